// The built-in detectors: the search area (a letterbox of the pre-processing's keep-ratio resize
// is left out, whatever rounding placed the picture in it; flat rows of the picture itself are
// not), the people SVM's search against OpenCV's and the people detector's record checks.
#include "platform/npu/builtin_detector.h"
#include "platform/npu/svp_acl.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A network input of W x H with the picture (textured, no flat row or column) at `at` and the
// rest of it one fill value.
cv::Mat letterboxed(int W, int H, const cv::Rect& at) {
    cv::Mat m(H, W, CV_8UC1, cv::Scalar(128));
    cv::Mat picture(at.size(), CV_8UC1);
    cv::RNG rng(7);
    rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
    picture.copyTo(m(at));
    return m;
}

TEST(BuiltinDetector, searchesThePictureInsideTheLetterboxItWasGiven) {
    struct Case {
        const char* what;
        int W, H;
        cv::Rect picture, searched;
    } cases[] = {
        // 864 x 496 nv12 into 640 x 640: height 640 * 496 / 864 = 367 rounded to 366, offset
        // (640 - 366) / 2 = 137 rounded to 136, so the bands are 136 and 138 rows.
        {"16:9 with even rounding", 640, 640, {0, 136, 640, 366}, {0, 136, 640, 366}},
        {"1920 x 1080 into 640 x 640", 640, 640, {0, 140, 640, 360}, {0, 140, 640, 360}},
        // An odd remainder, as without even rounding: 24 and 25 rows.
        {"rgb24, no rounding", 99, 99, {0, 24, 99, 50}, {0, 24, 99, 50}},
        // An odd remainder with even rounding: 640 - 1 - 366 = 273 rows, 136 above, 137 below.
        {"odd height, even rounding", 640, 639, {0, 136, 640, 366}, {0, 136, 640, 366}},
        {"portrait, bands left and right", 640, 640, {138, 0, 364, 640}, {138, 0, 364, 640}},
        {"no letterbox", 640, 480, {0, 0, 640, 480}, {0, 0, 640, 480}},
        // Flat rows on one side only are the picture's own (a clear sky): searched.
        {"flat top rows", 640, 640, {0, 40, 640, 600}, {0, 0, 640, 640}},
        {"bands 4 rows apart", 640, 640, {0, 134, 640, 368}, {0, 0, 640, 640}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kv::npu::letterboxContent(letterboxed(c.W, c.H, c.picture)), c.searched);
    }
    EXPECT_TRUE(kv::npu::letterboxContent(cv::Mat(64, 64, CV_8UC1, cv::Scalar(128))).empty());
}

// A people detector's record for a 640 x 640 image and three YOLO layers, as the shipped package
// has it, with the blobs it is checked against.
struct PeopleRecord {
    PeopleRecord() {
        std::memcpy(rec.magic, KV_NPU_BUILTIN_MAGIC, 8);
        std::strcpy(rec.detector, "hog_people");
        rec.variant = 7;
        rec.activation = 1;
        rec.classes = 1;
        rec.layer_count = 3;
        rec.score_floor = 0.25f;
        rec.hit_threshold = -0.65f;
        rec.hog_cell = 4;
        rec.scale_step = 1.1f;
        rec.score_gain = 2.0f;
        rec.score_center = 2.8f;
        rec.confirm_weight = 1.5f;
        rec.support_weight = 1.0f;
        kv_npu_model_blob image{};
        image.kind = KV_NPU_KIND_IMAGE;
        image.format = SVP_ACL_FORMAT_NCHW;
        image.dim_count = 4;
        image.dims[0] = 1, image.dims[1] = 3, image.dims[2] = 640, image.dims[3] = 640;
        inputs.push_back(image);
        const int strides[3] = {8, 16, 32};
        for (int l = 0; l < 3; ++l) {
            rec.anchors_per_layer[l] = 1;
            rec.anchors[l][0][0] = 32.0f * float(1 << l);
            rec.anchors[l][0][1] = 64.0f * float(1 << l);
            kv_npu_model_blob o{};
            o.data_type = SVP_ACL_FLOAT;
            o.format = SVP_ACL_FORMAT_NCHW;
            o.dim_count = 4;
            o.dims[0] = 1, o.dims[1] = 6, o.dims[2] = 640 / strides[l],
            o.dims[3] = 640 / strides[l];
            outputs.push_back(o);
        }
    }
    bool parses() const {
        return kv::npu::BuiltinDetector::parse(reinterpret_cast<const uint8_t*>(&rec), sizeof rec,
                                               inputs, outputs) != nullptr;
    }
    kv_npu_builtin_detector rec{};
    std::vector<kv_npu_model_blob> inputs, outputs;
};

TEST(BuiltinDetector, thePeopleDetectorsConfirmationWeightsAreChecked) {
    EXPECT_TRUE(PeopleRecord().parses());
    PeopleRecord grouping;  // no confirmation: the grouping levels
    grouping.rec.confirm_weight = grouping.rec.support_weight = 0.0f;
    EXPECT_TRUE(grouping.parses());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float bad : {-0.5f, 10.5f, nan}) {
        SCOPED_TRACE(bad);
        PeopleRecord confirm, support;
        confirm.rec.confirm_weight = bad;
        support.rec.support_weight = bad;
        EXPECT_FALSE(confirm.parses());
        EXPECT_FALSE(support.parses());
    }
}

// The detector's own search of one picture finds what OpenCV's people SVM finds there: the same
// windows in the same order with the same margins, to the bit, for every window (a margin floor
// far below any) and for those over the detector's floor, on cells of 4 to 8 pixels and on
// pictures whose sizes are no multiple of a cell, up to one window's size.
TEST(BuiltinDetector, thePeopleSearchGivesOpenCvsWindowsAndMarginsToTheBit) {
    cv::RNG rng(11);
    cv::Mat noise(300, 420, CV_8UC1);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::Mat picture;
    cv::GaussianBlur(noise, picture, cv::Size(0, 0), 2.0);
    for (int i = 0; i < 6; ++i)  // dark figures: windows with margins well above the floor
        cv::ellipse(picture, cv::Point(40 + 70 * i, 150), cv::Size(9 + i, 45 + 4 * i), 0, 0, 360,
                    cv::Scalar(20 + 10 * i), cv::FILLED);
    struct Case {
        int cell;
        cv::Size size;
    };
    for (const Case& c : {Case{4, {420, 300}}, Case{4, {203, 157}}, Case{4, {32, 64}},
                          Case{5, {211, 131}}, Case{8, {330, 281}}, Case{4, {31, 64}}}) {
        const cv::Mat part = picture(cv::Rect(cv::Point(0, 0), c.size));
        cv::HOGDescriptor hog(cv::Size(8 * c.cell, 16 * c.cell), cv::Size(2 * c.cell, 2 * c.cell),
                              cv::Size(c.cell, c.cell), cv::Size(c.cell, c.cell), 9);
        hog.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
        for (const double hit : {-100.0, -0.65}) {
            SCOPED_TRACE(testing::Message()
                         << "cell " << c.cell << ", " << c.size << ", floor " << hit);
            std::vector<cv::Point> want, got;
            std::vector<double> wantMargins, gotMargins;
            if (part.cols >= hog.winSize.width)
                hog.detect(part, want, wantMargins, hit, cv::Size(c.cell, c.cell), cv::Size(0, 0));
            kv::npu::peopleWindows(part, c.cell, hit, got, gotMargins);
            EXPECT_EQ(got, want);
            ASSERT_EQ(gotMargins.size(), wantMargins.size());
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(gotMargins[i], wantMargins[i]) << "window " << got[i];
            if (hit < -1.0) {
                EXPECT_EQ(got.size(), size_t((part.cols - 7 * c.cell) / c.cell) *
                                          size_t((part.rows - 15 * c.cell) / c.cell));
            }
        }
    }
}

}  // namespace
