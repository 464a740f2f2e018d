// The face-quality filter over a hand-made tracker output, with the test network "qaf_face"
// (score = a crop's mean brightness / 255).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/soc/zv_sdk_mem.h"
#include "plugins/ivs/tracker/src/mot_qaf.h"
#include "plugins/ivs/tracker/test/mot_scene.h"
#include "shared/vds/zvivs_pic.h"

namespace zvmot {
namespace {

class MotQaf : public ::testing::Test {
protected:
    static constexpr int W = 640, H = 360;
    void SetUp() override {
        static int (*volatile soc_init)(int32_t*) = &ZV_SDK_Init;
        ASSERT_NE(soc_init, nullptr);
        const std::string ini = ini_.write("platform.ini", "[3516dv500]\nwork_size = 0x10000\n");
        ASSERT_EQ(0, ZVIVS_SDK_PlatformInit(ini.c_str()));
        std::ifstream f(std::string(KV_MOT_TEST_MODELS_DIR) + "/model.key");
        std::getline(f, key_);
        std::memset(&platform_, 0, sizeof(platform_));
        platform_.byte_size = sizeof(platform_);
        platform_.platform_type = 75;
        plane_.assign(static_cast<size_t>(W * H), 128);
        std::memset(&pic_, 0, sizeof(pic_));
        pic_.image_info.width = W;
        pic_.image_info.height = H;
        pic_.image_info.stride = W;
        pic_.image_info.color_space = ZVIVS_COLORSPACE_GRAY;
        pic_.buffer_addr1.addr1 = plane_.data();
    }
    void TearDown() override {
        if (h_) {
            EXPECT_EQ(0, QAF_Release(h_));
        }
        ZVIVS_SDK_PlatformDeinit();
    }
    int32_t create(const std::string& dir) {
        std::memset(&c_, 0, sizeof(c_));
        c_.size = 128;
        c_.platform = &platform_;
        dir_ = dir;
        c_.model_path = dir_.c_str();
        c_.is_mot_input = 1;
        c_.model_key = key_.c_str();
        return QAF_Create(&h_, &c_);
    }
    // One entry per face: a body major object and the face as its minor object.
    void addFace(int id, int x, int y, uint8_t grey, int state = 2, bool detected = true) {
        for (int r = y - 20; r < y + 40; ++r)
            for (int c = x - 20; c < x + 40; ++c)
                if (r >= 0 && c >= 0 && r < H && c < W)
                    plane_[static_cast<size_t>(r * W + c)] = grey;
        faces_.push_back(mot_output_obj_t{});
        mot_output_obj_t& o = faces_.back();
        o.obj_id = id;
        o.type = 6;
        o.state = state;
        o.rect[0] = static_cast<int16_t>(x);
        o.rect[1] = static_cast<int16_t>(y);
        o.rect[2] = static_cast<int16_t>(x + 20);
        o.rect[3] = static_cast<int16_t>(y + 20);
        o.userdata = detected ? &plane_ : nullptr;
    }
    void run() {
        slots_.assign(faces_.size(), mot_output_slot_t{});
        bodies_.assign(faces_.size(), mot_output_obj_t{});
        for (size_t i = 0; i < faces_.size(); ++i) {
            bodies_[i].obj_id = faces_[i].obj_id;
            bodies_[i].type = 1;
            slots_[i].major_obj = &bodies_[i];
            slots_[i].sec_obj_num = 1;
            slots_[i].sec_objs = &faces_[i];
        }
        mot_output_t out;
        std::memset(&out, 0, sizeof(out));
        out.obj_trk_num = static_cast<int32_t>(slots_.size());
        out.obj_trk = slots_.data();
        qaf_process_in_t in;
        std::memset(&in, 0, sizeof(in));
        in.size = 128;
        in.image = &pic_;
        in.vds_mot_output = &out;
        ASSERT_EQ(0, QAF_Process(h_, &in, nullptr, &pic_));
        EXPECT_EQ(-2, QAF_Process(h_, &in, &out, &pic_));  // an output record is not taken
    }
    mottest::TempDir ini_;
    std::string key_, dir_;
    zvivs_platform_config_t platform_;
    std::vector<uint8_t> plane_;
    zvivs_pic_t pic_;
    qaf_create_t c_;
    void* h_ = nullptr;
    std::vector<mot_output_obj_t> faces_, bodies_;
    std::vector<mot_output_slot_t> slots_;
};

TEST_F(MotQaf, darkFacesLoseTheirDetection) {
    ASSERT_EQ(0, create(KV_MOT_TEST_MODELS_DIR));
    addFace(1, 40, 40, 99);             // 0.388: demoted
    addFace(2, 140, 40, 103);           // 0.404: kept
    addFace(3, 240, 40, 20, 1);         // a new track: not judged
    addFace(4, 340, 40, 20, 2, false);  // no detection this frame: not judged
    addFace(5, 440, 40, 102);           // 0.400: kept
    run();
    EXPECT_EQ(3, faces_[0].state);
    EXPECT_EQ(nullptr, faces_[0].userdata);
    EXPECT_EQ(2, faces_[1].state);
    EXPECT_NE(nullptr, faces_[1].userdata);
    EXPECT_EQ(1, faces_[2].state);
    EXPECT_EQ(2, faces_[3].state);
    EXPECT_EQ(2, faces_[4].state);
    EXPECT_NE(nullptr, faces_[4].userdata);
}

// The combined tracker runs the filter on each frame's output after the core, on the frame's own
// picture: a person's face confirmed in a dark patch loses its detection and gets state 3, one
// in a bright patch keeps both.
TEST_F(MotQaf, theCombinedTrackerJudgesTheFacesOfEachFrame) {
    for (const uint8_t grey : {uint8_t{20}, uint8_t{200}}) {
        SCOPED_TRACE(static_cast<int>(grey));
        mot_create_ext_t ext;
        std::memset(&ext, 0, sizeof(ext));
        ext.model_key = key_.c_str();
        mottest::Tracker::Options o;
        o.fuse = o.relation = o.luma = true;
        o.qaf = 1;
        o.model_path = KV_MOT_TEST_MODELS_DIR;
        o.ext = &ext;
        o.platform = &platform_;
        mottest::Tracker t(o);
        ASSERT_TRUE(t.ok()) << t.createResult();
        for (int r = 300; r < 370; ++r) std::memset(t.plane() + r * 1920 + 630, grey, 120);
        const mot_output_obj_t* face = nullptr;
        for (int f = 0; f < 8; ++f) {
            const float x = 600.0f + 3.0f * f;
            const std::vector<mottest::Det> d = {{{x, 300, x + 120, 620}, 0.9f, 1, 1, 0},
                                                 {{x + 40, 310, x + 80, 360}, 0.9f, 1, 6, 0}};
            mot_output_t* out = nullptr;
            ASSERT_EQ(0, t.process(d, &out)) << "frame " << f;
            face = nullptr;
            for (int i = 0; out && i < out->obj_trk_num; ++i)
                for (int k = 0; k < out->obj_trk[i].sec_obj_num; ++k)
                    if (out->obj_trk[i].sec_objs[k].type == 6) face = &out->obj_trk[i].sec_objs[k];
        }
        ASSERT_NE(nullptr, face);
        EXPECT_EQ(grey < 100 ? 3 : 2, face->state);
        EXPECT_EQ(grey < 100, face->userdata == nullptr);
    }
}

TEST_F(MotQaf, atMostTenFacesAFrame) {
    ASSERT_EQ(0, create(KV_MOT_TEST_MODELS_DIR));
    for (int i = 0; i < 11; ++i) addFace(i + 1, 30 + 55 * i, 200, 10);
    run();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(3, faces_[static_cast<size_t>(i)].state) << i;
    EXPECT_EQ(2, faces_[10].state);
}

// Only faces take places in the frame's ten: a dark minor object of another type before them is
// neither judged nor counted, and a face wholly outside the picture is not listed either, so the
// ten dark faces after them are all judged.
TEST_F(MotQaf, onlyFacesInsideThePictureTakeTheTenPlaces) {
    ASSERT_EQ(0, create(KV_MOT_TEST_MODELS_DIR));
    std::fill(plane_.begin(), plane_.end(), uint8_t{10});
    addFace(1, 20, 200, 10);
    faces_.back().type = 1;  // a body part, not a face
    addFace(2, 20, 200, 10);
    faces_.back().rect[0] = W + 40;  // right of the picture
    faces_.back().rect[2] = W + 60;
    for (int i = 0; i < 10; ++i) addFace(i + 3, 30 + 55 * i, 100, 10);
    run();
    EXPECT_EQ(2, faces_[0].state);
    EXPECT_NE(nullptr, faces_[0].userdata);
    EXPECT_EQ(2, faces_[1].state);
    EXPECT_NE(nullptr, faces_[1].userdata);
    for (size_t i = 2; i < faces_.size(); ++i) {
        EXPECT_EQ(3, faces_[i].state) << faces_[i].obj_id;
        EXPECT_EQ(nullptr, faces_[i].userdata) << faces_[i].obj_id;
    }
}

// The face list is the frame's own: ten bright faces of one frame leave the next frame's dark face
// room to be judged.
TEST_F(MotQaf, eachFrameListsItsOwnFaces) {
    ASSERT_EQ(0, create(KV_MOT_TEST_MODELS_DIR));
    for (int i = 0; i < 10; ++i) addFace(i + 1, 30 + 55 * i, 200, 200);
    run();
    for (const mot_output_obj_t& f : faces_) EXPECT_EQ(2, f.state) << f.obj_id;
    faces_.clear();
    addFace(20, 100, 40, 10);
    run();
    EXPECT_EQ(3, faces_[0].state);
    EXPECT_EQ(nullptr, faces_[0].userdata);
}

// A process call without a tracker output or without an input is refused and judges nothing.
TEST_F(MotQaf, aProcessCallWithoutItsRecordsIsRefused) {
    ASSERT_EQ(0, create(KV_MOT_TEST_MODELS_DIR));
    qaf_process_in_t in;
    std::memset(&in, 0, sizeof(in));
    in.size = 128;
    in.image = &pic_;
    EXPECT_EQ(-2, QAF_Process(h_, &in, nullptr, &pic_));
    EXPECT_EQ(-2, QAF_Process(h_, nullptr, nullptr, &pic_));
    EXPECT_EQ(-2, QAF_Process(nullptr, &in, nullptr, &pic_));
}

// The network judges the face's box enlarged 1.5 times about its centre: a bright face in a dark
// ring keeps its detection only while the ring is no wider than that (the bright share of the
// crop stays above 0.4); a duller face passes alone but fails once that ring is judged with it.
TEST_F(MotQaf, theFaceIsJudgedWithAMarginOfAHalf) {
    ASSERT_EQ(0, create(KV_MOT_TEST_MODELS_DIR));
    addFace(1, 60, 60, 0);
    addFace(2, 200, 60, 0);
    addFace(3, 340, 60, 190);  // the same face on its own grey: judged by itself
    const struct {
        int x;
        uint8_t grey;
    } bright[] = {{60, 240}, {200, 190}};
    for (const auto& b : bright)
        for (int r = 60; r <= 80; ++r)
            std::memset(&plane_[static_cast<size_t>(r * W + b.x)], b.grey, 21);
    // A face in a grey column just as wide as the enlarged box: judged by the grey alone.
    addFace(4, 480, 60, 0);
    for (int r = 40; r < 100; ++r) std::memset(&plane_[static_cast<size_t>(r * W + 475)], 110, 31);
    run();
    EXPECT_EQ(2, faces_[0].state);
    EXPECT_NE(nullptr, faces_[0].userdata);
    EXPECT_EQ(3, faces_[1].state);
    EXPECT_EQ(nullptr, faces_[1].userdata);
    EXPECT_EQ(2, faces_[2].state);
    EXPECT_EQ(2, faces_[3].state);
}

// Faces at the picture's edges are judged too: their enlarged box is cut to the picture on every
// side.
TEST_F(MotQaf, facesAtThePicturesEdgesAreJudged) {
    ASSERT_EQ(0, create(KV_MOT_TEST_MODELS_DIR));
    addFace(1, 0, 100, 20);    // left edge
    addFace(2, 619, 100, 20);  // right edge
    addFace(3, 300, 0, 20);    // top edge
    addFace(4, 300, 339, 20);  // bottom edge
    run();
    for (const mot_output_obj_t& f : faces_) {
        EXPECT_EQ(3, f.state) << f.obj_id;
        EXPECT_EQ(nullptr, f.userdata) << f.obj_id;
    }
}

// The enlarged box reaches the picture's first and last column and row: a narrow face on the
// border (its box overhangs by one line) is judged with the dark border line included, which pulls
// a middling grey below the threshold; a box cut one line short would keep the detection.
TEST_F(MotQaf, theEnlargedBoxEndsOnThePicturesBorderLines) {
    ASSERT_EQ(0, create(KV_MOT_TEST_MODELS_DIR));
    const struct {
        const char* side;
        int16_t rect[4];
        bool column;  // the dark line is a column (else a row)
        int line;
    } cases[] = {
        {"left", {0, 100, 4, 120}, true, 0},
        {"right", {635, 100, 639, 120}, true, W - 1},
        {"top", {100, 0, 120, 4}, false, 0},
        {"bottom", {100, 355, 120, 359}, false, H - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        std::fill(plane_.begin(), plane_.end(), uint8_t{115});  // 0.45 alone
        for (int i = 0; i < (c.column ? H : W); ++i)
            plane_[static_cast<size_t>(c.column ? i * W + c.line : c.line * W + i)] = 0;
        faces_.assign(1, mot_output_obj_t{});
        faces_[0].obj_id = 1;
        faces_[0].type = 6;
        faces_[0].state = 2;
        std::memcpy(faces_[0].rect, c.rect, sizeof(c.rect));
        faces_[0].userdata = &plane_;
        run();
        EXPECT_EQ(3, faces_[0].state);
        EXPECT_EQ(nullptr, faces_[0].userdata);
    }
}

// Only the minor objects of an entry are judged: a dark face that is itself an entry's major
// object keeps its state and detection, while the same face as a minor object is demoted.
TEST_F(MotQaf, aFaceThatIsTheMajorObjectIsNotJudged) {
    ASSERT_EQ(0, create(KV_MOT_TEST_MODELS_DIR));
    addFace(1, 40, 40, 10);
    addFace(2, 200, 40, 10);
    mot_output_slot_t slots[2] = {};
    slots[0].major_obj = &faces_[0];  // the face alone, as the entry's major object
    mot_output_obj_t body{};
    body.obj_id = 2;
    body.type = 1;
    slots[1].major_obj = &body;
    slots[1].sec_obj_num = 1;
    slots[1].sec_objs = &faces_[1];
    mot_output_t out;
    std::memset(&out, 0, sizeof(out));
    out.obj_trk_num = 2;
    out.obj_trk = slots;
    qaf_process_in_t in;
    std::memset(&in, 0, sizeof(in));
    in.size = 128;
    in.image = &pic_;
    in.vds_mot_output = &out;
    ASSERT_EQ(0, QAF_Process(h_, &in, nullptr, &pic_));
    EXPECT_EQ(2, faces_[0].state);
    EXPECT_NE(nullptr, faces_[0].userdata);
    EXPECT_EQ(3, faces_[1].state);
    EXPECT_EQ(nullptr, faces_[1].userdata);
}

// A frame the filter cannot judge still goes out as it came: without a picture, or with one the
// network cannot read, the step answers 0 and the faces keep their detections.
TEST_F(MotQaf, aFrameThatCannotBeJudgedGoesOutUnchanged) {
    ASSERT_EQ(0, create(KV_MOT_TEST_MODELS_DIR));
    for (const bool picture : {false, true}) {
        SCOPED_TRACE(picture ? "a picture without pixels" : "no picture");
        faces_.clear();
        addFace(1, 40, 40, 10);
        slots_.assign(1, mot_output_slot_t{});
        bodies_.assign(1, mot_output_obj_t{});
        bodies_[0].obj_id = 1;
        bodies_[0].type = 1;
        slots_[0].major_obj = &bodies_[0];
        slots_[0].sec_obj_num = 1;
        slots_[0].sec_objs = &faces_[0];
        mot_output_t out;
        std::memset(&out, 0, sizeof(out));
        out.obj_trk_num = 1;
        out.obj_trk = slots_.data();
        zvivs_pic_t empty = pic_;
        empty.buffer_addr1.addr1 = nullptr;
        qaf_process_in_t in;
        std::memset(&in, 0, sizeof(in));
        in.size = 128;
        in.image = picture ? &empty : nullptr;
        in.vds_mot_output = &out;
        EXPECT_EQ(0, QAF_Process(h_, &in, nullptr, &pic_));
        EXPECT_EQ(2, faces_[0].state);
        EXPECT_NE(nullptr, faces_[0].userdata);
    }
}

// Command 5 hands out the model's parsed settings (version text of 128 characters, class count,
// labels), command 3 clears the three words of the caller's result record.
TEST_F(MotQaf, controlGivesTheModelSettingsAndClearsAResult) {
    ASSERT_EQ(0, create(KV_MOT_TEST_MODELS_DIR));
    void* prm[2] = {nullptr, nullptr};
    ASSERT_EQ(0, QAF_Control(h_, 5, prm));
    ASSERT_NE(nullptr, prm[1]);
    const auto* cfg = static_cast<const char*>(prm[1]);
    EXPECT_STREQ("qaf-test-1", cfg);
    int32_t classes = 0;
    std::memcpy(&classes, cfg + 128, sizeof(classes));
    EXPECT_EQ(1, classes);
    EXPECT_EQ(-2, QAF_Control(nullptr, 5, prm));
    int32_t result[4] = {7, 8, 9, 10};
    void* rec[1] = {result};
    EXPECT_EQ(0, QAF_Control(h_, 3, rec));
    EXPECT_EQ(0, result[0] | result[1] | result[2]);
    EXPECT_EQ(10, result[3]);
    EXPECT_EQ(-2, QAF_Control(h_, 3, nullptr));
    EXPECT_EQ(-3, QAF_Control(h_, 4, rec));
}

TEST_F(MotQaf, tooManyLabelsRefuseTheModel) {
    EXPECT_EQ(-1, create(std::string(KV_MOT_TEST_MODELS_DIR) + "/bad_labels"));
    EXPECT_EQ(nullptr, h_);
    // Settings of the wrong kind refuse the model too.
    for (const char* dir : {"/bad_version", "/bad_label_type"}) {
        EXPECT_EQ(-1, create(std::string(KV_MOT_TEST_MODELS_DIR) + dir)) << dir;
        EXPECT_EQ(nullptr, h_) << dir;
    }
    // As many labels as there is room for are taken.
    ASSERT_EQ(0, create(std::string(KV_MOT_TEST_MODELS_DIR) + "/max_labels"));
    void* prm[2] = {nullptr, nullptr};
    ASSERT_EQ(0, QAF_Control(h_, 5, prm));
    ASSERT_NE(nullptr, prm[1]);
    int32_t labels[33] = {};
    std::memcpy(labels, static_cast<const char*>(prm[1]) + 128, sizeof labels);
    EXPECT_EQ(32, labels[0]) << "class count";
    EXPECT_EQ(31, labels[32]) << "last label";
    EXPECT_EQ(0, QAF_Release(h_));
    h_ = nullptr;
    // A missing platform record is refused before anything is made.
    c_.platform = nullptr;
    EXPECT_EQ(-2, QAF_Create(&h_, &c_));
    EXPECT_EQ(nullptr, h_);
    EXPECT_EQ(-2, QAF_Create(nullptr, &c_));
    EXPECT_EQ(-2, QAF_Release(nullptr));
    EXPECT_EQ(-3, QAF_Control(nullptr, 7, &c_));
}

// A model whose settings name neither a version nor labels is taken with an empty version and
// no classes, and it judges faces as any other.
TEST_F(MotQaf, aModelWithoutVersionOrLabelsIsAccepted) {
    ASSERT_EQ(0, create(std::string(KV_MOT_TEST_MODELS_DIR) + "/bare_cfg"));
    void* prm[2] = {nullptr, nullptr};
    ASSERT_EQ(0, QAF_Control(h_, 5, prm));
    ASSERT_NE(nullptr, prm[1]);
    const auto* cfg = static_cast<const char*>(prm[1]);
    EXPECT_STREQ("", cfg);
    int32_t classes = -1;
    std::memcpy(&classes, cfg + 128, sizeof(classes));
    EXPECT_EQ(0, classes);
    addFace(1, 40, 40, 20);
    run();
    EXPECT_EQ(3, faces_[0].state);
}

// A directory without the face-quality model file: creation fails with the filter's lines (the
// model lookup at info level, the graph, the network, then the filter's own failure, once) and
// leaves no handle.
namespace qaflog {
std::string text;
int write(void*, int, const char* format, va_list* args) {
    char buf[1024];
    va_list copy;
    va_copy(copy, *args);
    std::vsnprintf(buf, sizeof buf, format, copy);
    va_end(copy);
    text += buf;
    return 0;
}
}  // namespace qaflog

TEST_F(MotQaf, aMissingModelIsReportedByTheFilter) {
    mottest::TempDir empty;
    const int32_t level = alg_log_get_level("mot");
    alg_log_set_level("mot", 5);
    qaflog::text.clear();
    alg_log_writer_t hook{&qaflog::write, nullptr};
    alg_log_set_output(&hook);
    const int32_t rc = create(empty.path());
    alg_log_set_output(nullptr);
    alg_log_set_level("mot", level);
    EXPECT_EQ(-1, rc);
    EXPECT_EQ(nullptr, h_);
    const std::string& t = qaflog::text;
    const std::string failed = "create_cnn_engine failed, ret_code is -1\n";
    const size_t look = t.find("QAF load model_dir:" + empty.path() + " model_name:qaf_face, ");
    const size_t graph = t.find("create graph failed!\n");
    const size_t net = t.find("create net failed!!!\n");
    const size_t end = t.find(failed);
    ASSERT_NE(std::string::npos, look) << t;
    ASSERT_NE(std::string::npos, graph) << t;
    ASSERT_NE(std::string::npos, net) << t;
    ASSERT_NE(std::string::npos, end) << t;
    EXPECT_LT(look, graph);
    EXPECT_LT(graph, net);
    EXPECT_LT(net, end);
    EXPECT_EQ(std::string::npos, t.find(failed, end + 1)) << t;
}

}  // namespace
}  // namespace zvmot
