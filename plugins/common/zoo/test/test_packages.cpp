// The detector packages a simulated camera ships (tools/make_zoo_packages.py): each loads under
// the selection tables' name with its own key, finds what its detector finds in picture pixels
// and exports its detection layers.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "plugins/common/zoo/ModelKeys.h"
#include "plugins/common/zoo/test/ZooTest.h"

namespace {

using namespace zootest;

std::string packages(const std::string& folder) {
    return std::string(KV_ZOO_DETECTOR_PACKAGES_DIR) + "/" + folder;
}

std::string shippedKey() {
    std::ifstream f(packages("model.key"));
    std::string key;
    std::getline(f, key);
    return key;
}

class Zoo_Packages : public ZooTest {
protected:
    void SetUp() override {
        ZooTest::SetUp();
        ASSERT_EQ(0, balg_ox_set_model_key(BALG_KEY_OD, shippedKey().c_str()));
        ASSERT_EQ(0, balg_ox_set_model_key(BALG_KEY_CNNMD, shippedKey().c_str()));
    }
    // A handle of the intrusion function's universal visible-light detector from one folder.
    void* open(const char* folder, int sub_func = 1) {
        m_rec = odRecord(packages(folder), 8, sub_func, 0, 0);
        return create(*m_rec);
    }
    // The HOG package's boxes on one picture, from a handle of its own.
    ::testing::AssertionResult hogBoxes(Picture& pic, zvivs_od_result_v1_t& r) {
        void* h = open("hog");
        if (h == nullptr) return ::testing::AssertionFailure() << "no handle: " << m_log.text();
        const int rc = ZV_OD_IVS_CNN_ProcessV1(h, &pic.pic, &r, 1);
        destroy(h);
        if (rc != 0) return ::testing::AssertionFailure() << "process: " << rc << m_log.text();
        return ::testing::AssertionSuccess();
    }
    std::unique_ptr<CreateRecord> m_rec;
};

// A frame's objects that hold the point.
int objectsAt(const zvivs_od_result_v1_t& r, int x, int y) {
    int n = 0;
    for (int i = 0; i < r.num; ++i) {
        const zvivs_rect_tag& b = r.objects[i].rect;
        if (b.ul.x <= x && x <= b.lr.x && b.ul.y <= y && y <= b.lr.y) ++n;
    }
    return n;
}

TEST_F(Zoo_Packages, eachDetectorFindsWhatItLooksFor) {
    auto squares = nv12(640, 360, {{40, 60, 48, 64}, {400, 200, 40, 40}}, 0, 64);
    auto people = nv12(1280, 720, {}, 0, 120);  // no shape is bright
    drawPerson(*people, 200, 150, 400, 40);
    drawPerson(*people, 800, 250, 400, 40);
    struct Case {
        const char* folder;
        int squares, people;
    };
    for (const Case& c : {Case{"bright_square", 2, 0}, Case{"empty", 0, 0}, Case{"hog", 0, 2}}) {
        SCOPED_TRACE(c.folder);
        void* h = open(c.folder);
        ASSERT_NE(h, nullptr) << m_log.text();
        zvivs_pic_t pics[2] = {squares->pic, people->pic};
        zvivs_od_result_v1_t r[2];
        ASSERT_EQ(0, ZV_OD_IVS_CNN_ProcessV1(h, pics, r, 2)) << m_log.text();
        EXPECT_EQ(r[0].num, c.squares);
        EXPECT_EQ(r[1].num, c.people);
        if (c.squares) {
            EXPECT_EQ(objectsAt(r[0], 64, 92), 1);
            EXPECT_EQ(objectsAt(r[0], 420, 220), 1);
        }
        if (c.people) {
            EXPECT_EQ(objectsAt(r[1], 300, 350), 1);
            EXPECT_EQ(objectsAt(r[1], 900, 450), 1);
        }
        for (int f = 0; f < 2; ++f)
            for (int i = 0; i < r[f].num; ++i) EXPECT_EQ(r[f].objects[i].bold_type, 1);
        // The three detection layers, exported for the frames of the call.
        zvivs_od_get_feature_size_t size{};
        size.byte_size = 128;
        ASSERT_EQ(0, ZVIVS_OD_Control(h, ZVIVS_OD_CMD_GET_FEATURE_SIZE, &size)) << m_log.text();
        ASSERT_EQ(size.block[0].layer_num, 3);
        std::vector<float> data(size.block[1].total), feat(size.block[0].total);
        zvivs_meta_anchor_data_t anchors{};
        zvivs_od_feature_t rec{};
        rec.feat = feat.data();
        rec.feat_len = size.block[0].total;
        rec.data = data.data();
        rec.data_len = size.block[1].total;
        rec.meta_anchor_data = &anchors;
        rec.anchors_len = 128;
        zvivs_od_feature_t* one[1] = {&rec};
        ASSERT_EQ(0, ZV_OD_IVS_CNN_GetFeatureByLayerid(h, 0, one, 1)) << m_log.text();
        EXPECT_EQ(anchors.magic, 512);
        EXPECT_EQ(anchors.version, 519);
        EXPECT_EQ(anchors.class_num, 1);
        EXPECT_EQ(anchors.bold_type[0], 1);
        EXPECT_EQ(rec.net_width, 640);
        EXPECT_EQ(rec.data_len, size.block[1].total);
        destroy(h);
    }
}

// A 16:9 picture whose letterbox the pre-processing rounds to bands of 136 and 138 rows: its
// people are found where they stand, in the picture's pixels.
TEST_F(Zoo_Packages, theHogPackageFindsPeopleOnASixteenByNinePicture) {
    auto people = nv12(864, 496, {}, 0, 120);
    drawPerson(*people, 130, 100, 270, 40);
    drawPerson(*people, 560, 180, 270, 40);
    zvivs_od_result_v1_t r;
    ASSERT_TRUE(hogBoxes(*people, r));
    EXPECT_EQ(r.num, 2);
    EXPECT_EQ(objectsAt(r, 197, 235), 1);
    EXPECT_EQ(objectsAt(r, 627, 315), 1);
    for (int i = 0; i < r.num; ++i) {
        EXPECT_GE(r.objects[i].rect.ul.y, 0);
        EXPECT_LE(r.objects[i].rect.lr.y, 496);
    }
}

// Two people whom the picture's left and right edges cut through the middle, half of each
// outside: each is found, as the part of them inside the picture.
TEST_F(Zoo_Packages, theHogPackageFindsPeopleThePicturesEdgeCuts) {
    auto people = nv12(1280, 720, {}, 0, 120);
    drawPerson(*people, -100, 150, 400, 40);  // the figure's body spans 50 to 150 of its 200
    drawPerson(*people, 1180, 100, 400, 40);
    zvivs_od_result_v1_t r;
    ASSERT_TRUE(hogBoxes(*people, r));
    EXPECT_EQ(r.num, 2);
    EXPECT_EQ(objectsAt(r, 20, 350), 1);
    EXPECT_EQ(objectsAt(r, 1260, 300), 1);
    for (int i = 0; i < r.num; ++i) {
        const zvivs_rect_tag& b = r.objects[i].rect;
        EXPECT_GE(b.ul.x, 0);
        EXPECT_LE(b.lr.x, 1280);
        EXPECT_LT(b.lr.x - b.ul.x, 100);  // no more than the half inside
    }
}

TEST_F(Zoo_Packages, theCnnMotionDetectionFunctionRunsWithTheShippedMotionModel) {
    void* h = open("bright_square", 18);
    ASSERT_NE(h, nullptr) << m_log.text();
    auto squares = nv12(640, 360, {{40, 60, 48, 64}}, 3, 64);
    zvivs_od_result_v1_t r;
    for (int frame = 0; frame < 8; ++frame) {
        ASSERT_EQ(0, ZV_OD_IVS_CNN_ProcessV1(h, &squares->pic, &r, 1)) << m_log.text();
        ASSERT_EQ(r.num, 1) << "frame " << frame;  // the square, never a motion object
        EXPECT_EQ(r.objects[0].det_type, 0);
    }
}

TEST_F(Zoo_Packages, theKeyBesideThePackageServesWithoutTheKeySetting) {
    ASSERT_EQ(0, balg_ox_set_model_key(BALG_KEY_OD, nullptr));
    int32_t status = 0;
    m_rec = odRecord(packages("bright_square"), 8, 1, 0, 0);
    EXPECT_EQ(create(*m_rec, &status), nullptr);
    EXPECT_LT(status, 0);
    m_env.set("KEY_FILE", "1");
    EXPECT_NE(create(*m_rec), nullptr) << m_log.text();
    EXPECT_FALSE(m_log.has(shippedKey()));
}

// People drawn by eye on 66 frames of Debian's vtest.avi, every 20th and every 60th from the 10th
// and from the 30th (768 x 576, a plaza seen from a first floor: walkers 30 to 190 pixels tall,
// alone and in groups, partly hidden by a sign post or by each other, cut by the picture's edge),
// as the analysis hands the frames to the detector. Three groups are held out: no tuning of the
// detector looks at them. The second ("fresh", every 60th from the 10th) was boxed after the first
// had been looked at while settings were chosen; both were then looked at while detector
// candidates were chosen, so the third (every 60th from the 30th), boxed after that and before the
// detector had been run on it, is the check that nothing was fitted to.
enum class Group { tuning, heldOut, fresh, third };

const char* nameOf(Group g) {
    return g == Group::tuning    ? "tuning"
           : g == Group::heldOut ? "held-out"
           : g == Group::fresh   ? "fresh held-out"
                                 : "third held-out";
}

struct PeopleFrame {
    int frame = 0;
    Group group = Group::tuning;
    cv::Mat nv12;
    std::vector<cv::Rect> people;
};

std::vector<PeopleFrame> plazaFixture(std::string& why) {
    std::vector<PeopleFrame> out;
    cv::FileStorage fs(KV_ZOO_PEOPLE_FIXTURE, cv::FileStorage::READ | cv::FileStorage::FORMAT_JSON);
    if (!fs.isOpened()) {
        why = "cannot read " KV_ZOO_PEOPLE_FIXTURE;
        return out;
    }
    for (const cv::FileNode& f : fs["frames"]) {
        PeopleFrame p;
        p.frame = int(f["frame"]);
        if (!f["held_out"].empty() && int(f["held_out"]) != 0) {
            const std::string group = f["group"].empty() ? "" : std::string(f["group"]);
            p.group = group == "fresh"   ? Group::fresh
                      : group == "third" ? Group::third
                                         : Group::heldOut;
        }
        for (const cv::FileNode& b : f["people"])
            p.people.emplace_back(cv::Point(int(b[0]), int(b[1])), cv::Point(int(b[2]), int(b[3])));
        out.push_back(p);
    }
    cv::VideoCapture video(KV_VTEST_VIDEO, cv::CAP_FFMPEG);
    cv::Mat bgr, i420;
    size_t next = 0;
    for (int n = 1; next < out.size() && video.read(bgr); ++n) {
        if (n != out[next].frame) continue;
        cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
        const int w = bgr.cols, h = bgr.rows, q = w * h / 4;
        cv::Mat& nv = out[next++].nv12;
        nv.create(h * 3 / 2, w, CV_8UC1);
        std::memcpy(nv.data, i420.data, size_t(w) * h);
        for (int i = 0; i < q; ++i) {
            nv.data[w * h + 2 * i] = i420.data[w * h + i];
            nv.data[w * h + 2 * i + 1] = i420.data[w * h + q + i];
        }
    }
    if (next < out.size()) why = "cannot decode the fixture's frames of " KV_VTEST_VIDEO;
    return out;
}

double iou(const cv::Rect& a, const cv::Rect& b) {
    const double i = (a & b).area(), u = a.area() + b.area() - i;
    return u > 0 ? i / u : 0.0;
}

// What the boxes of one score threshold found on one set of frames: people 48 pixels or taller
// matched (a box of IoU 0.3 or more, each box one person, best overlap first) and boxes that
// match nobody (a person under 48 pixels that a box matches makes no false box).
struct Tally {
    float score;
    Group group;
    int found = 0, people = 0, wrong = 0, frames = 0;
    double recall() const { return people ? double(found) / people : 0.0; }
    double wrongPerFrame() const { return frames ? double(wrong) / frames : 0.0; }
};

void count(Tally& t, const std::vector<cv::Rect>& people, const zvivs_od_result_v1_t& r) {
    std::vector<cv::Rect> boxes;
    for (int i = 0; i < r.num; ++i)
        if (r.objects[i].confidence >= t.score)
            boxes.emplace_back(cv::Point(r.objects[i].rect.ul.x, r.objects[i].rect.ul.y),
                               cv::Point(r.objects[i].rect.lr.x, r.objects[i].rect.lr.y));
    std::vector<std::tuple<double, size_t, size_t>> pairs;
    for (size_t a = 0; a < people.size(); ++a)
        for (size_t b = 0; b < boxes.size(); ++b)
            if (iou(people[a], boxes[b]) >= 0.3) pairs.emplace_back(iou(people[a], boxes[b]), a, b);
    std::sort(pairs.rbegin(), pairs.rend());
    std::vector<bool> person(people.size()), box(boxes.size());
    for (const auto& [v, a, b] : pairs)
        if (!person[a] && !box[b]) person[a] = box[b] = true;
    for (size_t a = 0; a < people.size(); ++a)
        if (people[a].height >= 48) t.people++, t.found += person[a] ? 1 : 0;
    for (bool b : box) t.wrong += b ? 0 : 1;
    t.frames++;
}

// The shipped HOG package on the plaza, each group of frames apart: at the score of a middle
// sensitivity it finds at least 93 % of the tuning frames' people 48 pixels or taller, 87 % of the
// first held-out group's, 89 % of the fresh group's and 87 % of the third's, with at most 0.1
// boxes per frame where nobody is on the tuning and first held-out frames and 0.2 on the fresh and
// third ones; more sensitive (lower scores) finds more.
TEST_F(Zoo_Packages, theHogPackageFindsThePlazasPeople) {
    std::string why;
    std::vector<PeopleFrame> frames = plazaFixture(why);
    ASSERT_TRUE(why.empty()) << why;
    void* h = open("hog");
    ASSERT_NE(h, nullptr) << m_log.text();
    std::vector<Tally> tallies;
    for (Group g : {Group::tuning, Group::heldOut, Group::fresh, Group::third})
        for (float score : {0.5f, 0.3f}) tallies.push_back({score, g});
    for (PeopleFrame& f : frames) {
        Picture p;
        p.pic.image_info.width = f.nv12.cols;
        p.pic.image_info.height = f.nv12.rows * 2 / 3;
        p.pic.image_info.stride = f.nv12.cols;
        p.pic.image_info.uv_stride = f.nv12.cols;
        p.pic.image_info.color_space = ZVIVS_COLORSPACE_NV12;
        p.pic.buffer_addr1.addr1 = f.nv12.data;
        p.pic.buffer_addr1.addr2 = f.nv12.data + size_t(f.nv12.cols) * p.pic.image_info.height;
        zvivs_od_result_v1_t r;
        ASSERT_EQ(0, ZV_OD_IVS_CNN_ProcessV1(h, &p.pic, &r, 1)) << m_log.text();
        for (Tally& t : tallies)
            if (t.group == f.group) count(t, f.people, r);
    }
    for (const Tally& t : tallies)
        std::cout << nameOf(t.group) << " frames (" << t.frames << "), score " << t.score
                  << ": recall " << t.recall() << " (" << t.found << " of " << t.people
                  << "), false boxes per frame " << t.wrongPerFrame() << "\n";
    for (size_t i = 0; i < tallies.size(); ++i) {
        const Tally& t = tallies[i];
        SCOPED_TRACE(std::string(nameOf(t.group)) + " frames, score " + std::to_string(t.score));
        ASSERT_GT(t.frames, 10);
        if (t.score != 0.5f) {
            EXPECT_GE(t.found, tallies[i - 1].found);
            continue;
        }
        const bool boxedLater = t.group == Group::fresh || t.group == Group::third;
        EXPECT_GE(t.recall(), t.group == Group::tuning  ? 0.93
                              : t.group == Group::fresh ? 0.89
                                                        : 0.87);
        EXPECT_LE(t.wrongPerFrame(), boxedLater ? 0.2 : 0.1);
    }
}

}  // namespace
