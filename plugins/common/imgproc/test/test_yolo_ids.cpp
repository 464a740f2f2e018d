// The IDS plug-in's older form of the YOLO decoding: V8 decodes as everywhere, the oriented and
// V26 families are refused instead of being read as anchor-based layers.
#include <gtest/gtest.h>

#include "plugins/common/data/test/LogCapture.h"
#include "plugins/common/imgproc/test/YoloTestUtil.h"

using kvyolotest::Decode;
using kvyolotest::Layer;

TEST(YoloIds, onlyV8TakesTheAnchorFreePath) {
    const int classes = 5;
    Layer v8(1, classes + 4, 8, 8, -20.0f);
    for (int s = 0; s < 4; ++s) v8.set(0, s, 3, 4, 1.0f);
    v8.set(0, 4 + 2, 3, 4, 3.0f);
    Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV8, classes);
    ASSERT_EQ(d.run({&v8}), 0);
    ASSERT_EQ(d.rows(), 1);
    EXPECT_EQ(d.row(0).cls, 2);
    EXPECT_NEAR(d.row(0).x, 4.5f / 8, 1e-4f);
    Layer obb(1, classes + 4 + 1, 8, 8, -20.0f);
    for (uint32_t family :
         {ZVIVS_ALG_UTILS_YOLOPOST_YoloV8_OBB, ZVIVS_ALG_UTILS_YOLOPOST_YoloV26}) {
        Decode e(family, classes);
        LogCapture log;
        EXPECT_EQ(e.run({family == ZVIVS_ALG_UTILS_YOLOPOST_YoloV26 ? &v8 : &obb}), -1) << family;
        EXPECT_TRUE(log.has("is not supported in this build")) << family;
    }
}
