// The built-in detectors' search area: a letterbox of the pre-processing's keep-ratio resize is
// left out, whatever rounding placed the picture in it; flat rows of the picture itself are not.
#include "platform/npu/builtin_detector.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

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

}  // namespace
