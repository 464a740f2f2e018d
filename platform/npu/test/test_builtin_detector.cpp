// The built-in detectors: the search area (a letterbox of the pre-processing's keep-ratio resize
// is left out, whatever rounding placed the picture in it; flat rows of the picture itself are
// not) and the people detector's record checks.
#include "platform/npu/builtin_detector.h"
#include "platform/npu/svp_acl.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <cstring>
#include <limits>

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

}  // namespace
