// YOLO decoding through the operator's public entry on a portable-only handle: planted logits in
// each family's layout decode to the published formulas after the letterbox correction; the
// thresholds, groups, row limits and the suppression's pair rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "plugins/common/data/test/LogCapture.h"
#include "plugins/common/imgproc/src/YoloInner.h"
#include "plugins/common/imgproc/test/YoloTestUtil.h"

using kvyolotest::Decode;
using kvyolotest::Layer;
using kvyolotest::sig;

namespace {

constexpr float kTol = 1e-4f;

// A v5 layer of 3 anchors and 80 classes with one planted box at anchor 1, row 7, column 11.
void plantV5(Layer& L, int b = 0, float obj = 3.0f, int row = 7, int col = 11, int klass = 5) {
    const int base = 85;
    L.set(b, base + 0, row, col, 0.3f);
    L.set(b, base + 1, row, col, -0.2f);
    L.set(b, base + 2, row, col, 0.5f);
    L.set(b, base + 3, row, col, -0.4f);
    L.set(b, base + 4, row, col, obj);
    L.set(b, base + 5 + klass, row, col, 2.0f);
}

// The class logit of a v8 cell; its four sides put weight on one bin each.
void plantV8(Layer& L, int row, int col, int klass, float logit, int regMax, const int* bins) {
    for (int s = 0; s < 4; ++s) L.set(0, s * regMax + bins[s], row, col, 6.0f);
    L.set(0, 4 * regMax + klass, row, col, logit);
}

double expectation(int regMax, int bin) {
    double sum = 0, ex = 0;
    for (int j = 0; j < regMax; ++j) {
        const double p = std::exp(j == bin ? 6.0 : 0.0);
        sum += p;
        ex += j * p;
    }
    return ex / sum;
}

}  // namespace

TEST(Yolo_V5, plantedBoxDecodesAfterTheLetterbox) {
    for (bool nhwc : {false, true}) {
        SCOPED_TRACE(nhwc ? "NHWC" : "NCHW");
        Layer L(1, 3 * 85, 20, 20, -20.0f, nhwc);
        plantV5(L);
        Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 80);
        d.cfg.activate_type = ZVIVS_ALG_UTILS_YOLOPOST_ACT_SMOOTH_LOGISTIC;
        d.cfg.orig_width = 1920;
        d.cfg.orig_height = 1080;
        d.cfg.fixed_scale = 1;
        d.numboxes = {3};
        d.anchors = {{10, 13, 62, 45, 33, 23}};
        ASSERT_EQ(d.run({&L}), 0);
        ASSERT_EQ(d.rows(), 1);
        const auto r = d.row(0);
        const double yNet = (2 * sig(-0.2) - 0.5 + 7) / 20;
        EXPECT_NEAR(r.x, (2 * sig(0.3) - 0.5 + 11) / 20, kTol);
        EXPECT_NEAR(r.y, (yNet * 640 - 140) / 360, kTol);
        EXPECT_NEAR(r.w, 62 * std::pow(2 * sig(0.5), 2) / 640, kTol);
        EXPECT_NEAR(r.h, 45 * std::pow(2 * sig(-0.4), 2) / 360, kTol);
        EXPECT_NEAR(r.score, sig(3.0) * sig(2.0), kTol);
        EXPECT_EQ(r.cls, 5);
        EXPECT_EQ(r.layer, 0);
        EXPECT_EQ(r.cell, 11 + 7 * 20);
        EXPECT_EQ(r.anchor, 1);
        EXPECT_EQ(r.offset, 0);
    }
}

// A portrait picture with fixed_scale 3 sits at the left edge: no padding before x.
TEST(Yolo_V5, portraitAtTheLeftEdgeWithFixedScale3) {
    Layer L(1, 3 * 85, 20, 20, -20.0f);
    plantV5(L);
    Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 80);
    d.cfg.activate_type = ZVIVS_ALG_UTILS_YOLOPOST_ACT_SMOOTH_LOGISTIC;
    d.cfg.orig_width = 1080;
    d.cfg.orig_height = 1920;
    d.cfg.fixed_scale = 3;
    d.numboxes = {3};
    d.anchors = {{10, 13, 62, 45, 33, 23}};
    ASSERT_EQ(d.run({&L}), 0);
    ASSERT_EQ(d.rows(), 1);
    const auto r = d.row(0);
    const double xNet = (2 * sig(0.3) - 0.5 + 11) / 20;  // scaled width 640 x 1080 / 1920 = 360
    EXPECT_NEAR(r.x, xNet * 640 / 360, kTol);
    EXPECT_NEAR(r.y, (2 * sig(-0.2) - 0.5 + 7) / 20, kTol);
    EXPECT_NEAR(r.w, 62 * std::pow(2 * sig(0.5), 2) / 360, kTol);
}

TEST(Yolo_V5, logisticCentresAndV3Sizes) {
    Layer L(1, 3 * 85, 20, 20, -20.0f);
    plantV5(L);
    Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV3, 80);
    d.numboxes = {3};
    d.anchors = {{10, 13, 62, 45, 33, 23}};
    ASSERT_EQ(d.run({&L}), 0);
    ASSERT_EQ(d.rows(), 1);
    const auto r = d.row(0);
    EXPECT_NEAR(r.x, (sig(0.3) + 11) / 20, kTol);
    EXPECT_NEAR(r.y, (sig(-0.2) + 7) / 20, kTol);
    EXPECT_NEAR(r.w, 62 * std::exp(0.5) / 640, kTol);
    EXPECT_NEAR(r.h, 45 * std::exp(-0.4) / 640, kTol);
}

TEST(Yolo_V8, distancesFromTheCellCentre) {
    const int regMax = 16, classes = 80;
    Layer L(1, classes + 4 * regMax, 20, 20, 0.0f);
    for (int k = 0; k < classes; ++k)
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) L.set(0, 4 * regMax + k, y, x, -20.0f);
    const int bins[4] = {2, 3, 5, 1};
    plantV8(L, 5, 9, 3, 4.0f, regMax, bins);
    Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV8, classes);
    d.cfg.orig_width = 1280;
    d.cfg.orig_height = 720;
    d.cfg.fixed_scale = 1;
    ASSERT_EQ(d.run({&L}), 0);
    ASSERT_EQ(d.rows(), 1);
    const auto r = d.row(0);
    double dist[4];
    for (int s = 0; s < 4; ++s) dist[s] = expectation(regMax, bins[s]);
    const double x1 = 9.5 - dist[0], y1 = 5.5 - dist[1], x2 = 9.5 + dist[2], y2 = 5.5 + dist[3];
    const double yNet = (y1 + y2) / 2 / 20;
    EXPECT_NEAR(r.x, (x1 + x2) / 2 / 20, kTol);
    EXPECT_NEAR(r.y, (yNet * 640 - 140) / 360, kTol);
    EXPECT_NEAR(r.w, (x2 - x1) / 20, kTol);
    EXPECT_NEAR(r.h, (y2 - y1) * 32 / 360, kTol);
    EXPECT_NEAR(r.score, sig(4.0), kTol);
    EXPECT_EQ(r.cls, 3);
    EXPECT_EQ(r.offset, 0);
}

TEST(Yolo_V8, obbAngleAndActiveClasses) {
    // V8_OBB with reg_max 1: the angle channel after the classes turns the distance offsets.
    const int classes = 5;
    Layer L(1, classes + 4 + 1, 8, 8, -20.0f);
    const float dist[4] = {1.0f, 2.0f, 3.0f, 5.0f};
    for (int s = 0; s < 4; ++s) L.set(0, s, 3, 4, dist[s]);
    L.set(0, 4 + 1, 3, 4, 3.0f);
    L.set(0, 4 + classes, 3, 4, 0.75f);  // theta = pi / 2
    Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV8_OBB, classes);
    ASSERT_EQ(d.run({&L}), 0);
    ASSERT_EQ(d.rows(), 1);
    auto r = d.row(0);
    const double dx = (3 - 1) / 2.0, dy = (5 - 2) / 2.0;
    EXPECT_NEAR(r.x, (4 - dy + 0.5) / 8, kTol) << "sin(theta) moves x by the vertical offset";
    EXPECT_NEAR(r.y, (3 + dx + 0.5) / 8, kTol);
    EXPECT_NEAR(r.w, 4.0 * 80 / 640, kTol);
    EXPECT_NEAR(r.angle, 90.0, 1e-3);
    // Only the first two classes are scored when active_class_num is 2.
    Layer M(1, classes + 4, 8, 8, -20.0f);
    M.set(0, 4 + 3, 2, 2, 5.0f);
    M.set(0, 4 + 1, 6, 6, 1.0f);
    Decode e(ZVIVS_ALG_UTILS_YOLOPOST_YoloV8, classes);
    e.cfg.active_class_num = 2;
    ASSERT_EQ(e.run({&M}), 0);
    ASSERT_EQ(e.rows(), 1);
    EXPECT_EQ(e.row(0).cls, 1);
}

TEST(Yolo_V8, v26TakesRawDistancesAndOneBinOnly) {
    const int classes = 4;
    Layer L(1, classes + 4, 8, 8, -20.0f);
    const float dist[4] = {0.5f, 1.0f, 1.5f, 2.0f};
    for (int s = 0; s < 4; ++s) L.set(0, s, 2, 6, dist[s]);
    L.set(0, 4 + 3, 2, 6, 2.0f);
    Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV26, classes);
    ASSERT_EQ(d.run({&L}), 0);
    ASSERT_EQ(d.rows(), 1);
    EXPECT_NEAR(d.row(0).x, (6.5 + (1.5 - 0.5) / 2) / 8, kTol);
    EXPECT_NEAR(d.row(0).h, 3.0 / 8, kTol);
    Layer two(1, classes + 8, 8, 8, -20.0f);
    LogCapture log;
    EXPECT_EQ(d.run({&two}), -1);
    EXPECT_TRUE(log.has("yolov26 only support reg_max is 1, now c:12 classNum:4 reg_max:2"));
}

// A cell's best class must pass its own threshold, not only the smallest one; multi-label cells
// score every active class that passes, the record taking the last one; rows and columns of a
// grid that is not square normalise by their own counts.
TEST(Yolo_V8, classThresholdsMultiLabelAndNonSquareGrids) {
    const int classes = 3;
    Layer L(1, classes + 4, 4, 8, -20.0f);  // 4 rows of 8 cells
    const float dist[4] = {0.5f, 1.0f, 1.5f, 2.0f};
    for (int s = 0; s < 4; ++s) {
        L.set(0, s, 1, 2, dist[s]);
        L.set(0, s, 3, 6, dist[s]);
    }
    L.set(0, 4 + 0, 1, 2, 1.0f);  // class 0 at 1.0: above class 1's threshold, below its own
    L.set(0, 4 + 0, 3, 6, 3.0f);
    L.set(0, 4 + 1, 3, 6, 2.0f);
    L.set(0, 4 + 2, 3, 6, 4.0f);  // beyond the two active classes
    Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV8, classes);
    d.thresh = {0.9f, 0.1f, 0.1f};
    d.cfg.thresh = d.thresh.data();
    d.cfg.active_class_num = 2;
    ASSERT_EQ(d.run({&L}), 0);
    ASSERT_EQ(d.rows(), 1);
    EXPECT_EQ(d.row(0).cell, 3 * 8 + 6);
    EXPECT_EQ(d.row(0).cls, 0);
    EXPECT_NEAR(d.row(0).score, sig(3.0), kTol);
    EXPECT_NEAR(d.row(0).x, (6.5 + (1.5 - 0.5) / 2) / 8, kTol);
    EXPECT_NEAR(d.row(0).y, (3.5 + (2.0 - 1.0) / 2) / 4, kTol);
    EXPECT_NEAR(d.row(0).h, 3.0 / 4, kTol);
    EXPECT_NEAR(d.row(0).w, 2.0 / 8, kTol) << "the width by the number of columns";
    // Multi-label: the first cell gives nothing, the second its two active classes.
    const std::vector<float> nmsClass = {0.5f, 0.5f, 0.5f};
    d.cfg.nms_class = nmsClass.data();
    d.cfg.multi_objects = 1;
    d.cfg.nms_all = 1.0f;
    ASSERT_EQ(d.run({&L}), 0);
    ASSERT_EQ(d.rows(), 2);
    EXPECT_EQ(d.row(0).cls, 0);
    EXPECT_NEAR(d.row(0).score, sig(3.0), kTol);
    EXPECT_EQ(d.row(1).cls, 1);
    EXPECT_NEAR(d.row(1).score, sig(2.0), kTol);
    // With nms_all below 1 the box keeps its best class only.
    d.cfg.nms_all = 0.9f;
    ASSERT_EQ(d.run({&L}), 0);
    ASSERT_EQ(d.rows(), 1);
    EXPECT_EQ(d.row(0).cls, 0) << "the best class stays";
}

// The anchor-free families refuse, before any row, user-data channels, integer layers and a
// channel count that is not the families' layout (the oriented family with its own line).
TEST(Yolo_V8, refusalsBeforeAnyRow) {
    const int classes = 3;
    struct Case {
        const char* name;
        uint32_t family;
        int user;
        bool integer;
        int channels;
        const char* line;
    } cases[] = {
        {"V8 user data", ZVIVS_ALG_UTILS_YOLOPOST_YoloV8, 1, false, classes + 5,
         "userNum = 1  is not supported"},
        {"V10 user data", ZVIVS_ALG_UTILS_YOLOPOST_YoloV10, 2, false, classes + 6,
         "userNum = 2  is not supported"},
        {"V8 integer layer", ZVIVS_ALG_UTILS_YOLOPOST_YoloV8, 0, true, classes + 4, "data_type = "},
        {"V10 integer layer", ZVIVS_ALG_UTILS_YOLOPOST_YoloV10, 0, true, classes + 4,
         "data_type = "},
        {"OBB with one channel too many", ZVIVS_ALG_UTILS_YOLOPOST_YoloV8_OBB, 0, false,
         classes + 4 + 2,
         "[v8_obb] layer(0): reg_max|channel|coords|classes(1_9_4_3) is not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer F(1, c.channels, 4, 4, -20.0f);
        Layer Q(1, c.channels, 4, 4, ZVOP_MATRIX_32S_Q12, 4096 * 3);
        for (int k = 0; k < 4; ++k) F.set(0, k, 1, 1, 1.0f);
        F.set(0, 4, 1, 1, 3.0f);
        Decode d(c.family, classes);
        d.cfg.user_data_chn_num = c.user;
        d.resultFill = 0x7F;
        LogCapture log;
        EXPECT_EQ(d.run({c.integer ? &Q : &F}), -1);
        EXPECT_TRUE(log.has(c.line)) << log.text();
        EXPECT_EQ(d.raw(0)[0], 0x7F) << "no row is written";
    }
    // The layer holds one block of channels per cell: a second anchor would be read past it.
    Layer L(1, classes + 4, 4, 4, -20.0f);
    Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV8, classes);
    d.numboxes = {2};
    LogCapture log;
    EXPECT_EQ(d.run({&L}), -1);
    EXPECT_TRUE(log.has("layer(0): reg_max|channel|coords|classes(1_7_4_3) is not supported"))
        << log.text();
}

// Oriented boxes at three angles: the centre offset turns by theta, the sizes take the network's
// own width and height, and the angle word carries theta in degrees.
TEST(Yolo_V8, obbCentreTurnsWithTheAngle) {
    const int classes = 2;
    const float dist[4] = {1.0f, 2.0f, 3.0f, 5.0f};
    for (float a : {0.25f, 0.5f, 0.75f}) {
        SCOPED_TRACE(a);
        Layer L(1, classes + 4 + 1, 8, 8, -20.0f);
        for (int s = 0; s < 4; ++s) L.set(0, s, 3, 4, dist[s]);
        L.set(0, 4 + 1, 3, 4, 3.0f);
        L.set(0, 4 + classes, 3, 4, a);
        Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV8_OBB, classes);
        d.cfg.net_height = d.cfg.orig_height = 480;
        d.resultFill = 0x7F;
        ASSERT_EQ(d.run({&L}), 0);
        ASSERT_EQ(d.rows(), 1);
        const auto r = d.row(0);
        const double theta = (a - 0.25) * 3.1415927410125732;
        const double dx = (3 - 1) / 2.0, dy = (5 - 2) / 2.0;
        EXPECT_NEAR(r.x, (4 + std::cos(theta) * dx - std::sin(theta) * dy + 0.5) / 8, kTol);
        EXPECT_NEAR(r.y, (3 + std::sin(theta) * dx + std::cos(theta) * dy + 0.5) / 8, kTol);
        EXPECT_NEAR(r.w, (1 + 3) / 8.0, kTol);
        EXPECT_NEAR(r.h, (2 + 5) / 8.0, kTol);
        EXPECT_NEAR(r.angle, theta * 180 / 3.1415927410125732, 1e-3);
        EXPECT_EQ(r.cls, 1);
        EXPECT_EQ(r.offset, 0);
    }
}

// Single-label cells: a best class exactly at its threshold is no candidate, the first of two
// equal classes names the box, and classes beyond the active ones never count, in both orders.
TEST(Yolo_V8, singleLabelTiesThresholdsAndActiveClasses) {
    const int classes = 4;
    for (bool nhwc : {false, true}) {
        SCOPED_TRACE(nhwc ? "NHWC" : "NCHW");
        Layer L(1, classes + 4, 8, 8, -20.0f, nhwc);
        for (int p : {1, 3, 5, 7})
            for (int s = 0; s < 4; ++s) L.set(0, s, p, p, 0.5f);
        L.set(0, 4 + 1, 1, 1, 0.0f);  // threshold 0.5 is logit 0: not above it
        L.set(0, 4 + 0, 3, 3, 3.0f);  // a tie of classes 0 and 1
        L.set(0, 4 + 1, 3, 3, 3.0f);
        L.set(0, 4 + 3, 5, 5, 5.0f);  // an inactive class above the active one
        L.set(0, 4 + 1, 5, 5, 1.0f);
        L.set(0, 4 + 2, 7, 7, 6.0f);  // only an inactive class
        Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV8, classes);
        d.cfg.active_class_num = 2;
        d.resultFill = 0x7F;
        ASSERT_EQ(d.run({&L}), 0);
        ASSERT_EQ(d.rows(), 2);
        for (int i = 0; i < 2; ++i) {
            const auto r = d.row(i);
            EXPECT_EQ(r.offset, 0);
            if (r.cell == 3 * 8 + 3) {
                EXPECT_EQ(r.cls, 0);
                EXPECT_NEAR(r.score, sig(3.0), kTol);
            } else {
                EXPECT_EQ(r.cell, 5 * 8 + 5);
                EXPECT_EQ(r.cls, 1);
                EXPECT_NEAR(r.score, sig(1.0), kTol);
            }
        }
    }
}

// Cells in the first and the last column of the grid are found in either storage order.
TEST(Yolo_V8, cellsAtTheEdgesOfTheGrid) {
    const int classes = 2;
    for (bool nhwc : {false, true}) {
        SCOPED_TRACE(nhwc ? "NHWC" : "NCHW");
        Layer L(1, classes + 4, 6, 8, -20.0f, nhwc);
        const struct { int y, x; } cells[] = {{0, 0}, {3, 0}, {5, 7}};
        for (const auto& c : cells) {
            for (int s = 0; s < 4; ++s) L.set(0, s, c.y, c.x, 0.5f);
            L.set(0, 4 + 1, c.y, c.x, 2.0f);
        }
        Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV8, classes);
        ASSERT_EQ(d.run({&L}), 0);
        std::set<int> got;
        for (int i = 0; i < d.rows(); ++i) got.insert(d.row(i).cell);
        EXPECT_EQ(got, (std::set<int>{0, 3 * 8, 5 * 8 + 7}));
    }
}

// V10 lists: the first of equally weak entries is the one replaced, the first of two equal
// classes names the cell, only the active classes rank it, and the anchor counts play no part.
TEST(Yolo_V10, firstOccurrencesActiveClassesAndAnchorCounts) {
    const int classes = 3;
    Layer L(1, classes + 4, 10, 10, -20.0f);
    auto cell = [&](int p, int klass, float v) {
        for (int s = 0; s < 4; ++s) L.set(0, s, p, p, 0.5f);
        L.set(0, 4 + klass, p, p, v);
    };
    cell(1, 0, 1.0f);
    cell(2, 0, 1.0f);
    cell(3, 0, 2.0f);  // replaces the first of the two weakest, (1, 1)
    Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV10, classes);
    d.cfg.maxObjectNum = 2;
    d.resultFill = 0x7F;
    ASSERT_EQ(d.run({&L}), 0);
    ASSERT_EQ(d.rows(), 2);
    std::set<int> cells{d.row(0).cell, d.row(1).cell};
    EXPECT_EQ(cells, (std::set<int>{22, 33}));
    EXPECT_EQ(d.row(0).offset, 0);
    EXPECT_EQ(d.row(1).offset, 0);
    // A tie of classes 1 and 2, and an inactive class 2 above the active class 1.
    Layer M(1, classes + 4, 10, 10, -20.0f);
    for (int s = 0; s < 4; ++s) {
        M.set(0, s, 2, 2, 0.5f);
        M.set(0, s, 6, 6, 0.5f);
    }
    M.set(0, 4 + 1, 2, 2, 3.0f);
    M.set(0, 4 + 2, 2, 2, 3.0f);
    Decode e(ZVIVS_ALG_UTILS_YOLOPOST_YoloV10, classes);
    e.numboxes = {3};
    ASSERT_EQ(e.run({&M}), 0);
    ASSERT_EQ(e.rows(), 1);
    EXPECT_EQ(e.row(0).cls, 1);
    M.set(0, 4 + 1, 2, 2, -20.0f);
    M.set(0, 4 + 2, 2, 2, -20.0f);
    M.set(0, 4 + 2, 6, 6, 5.0f);
    M.set(0, 4 + 1, 6, 6, 1.0f);
    e.cfg.active_class_num = 2;
    ASSERT_EQ(e.run({&M}), 0);
    ASSERT_EQ(e.rows(), 1);
    EXPECT_EQ(e.row(0).cls, 1);
    EXPECT_NEAR(e.row(0).score, sig(1.0), kTol);
    EXPECT_EQ(e.row(0).cell, 66);
}

TEST(Yolo_V10, twoStageTopKWithoutSuppression) {
    const int classes = 3;
    Layer L(1, classes + 4, 10, 10, -20.0f);
    // Cells in scan order with class scores 3, 4, 3, 3, 1; the boxes of (2, 2) and (3, 3) overlap.
    const struct {
        int y, x;
        float s;
    } cells[] = {{1, 1, 3.0f}, {2, 2, 4.0f}, {3, 3, 3.0f}, {3, 4, 3.0f}, {9, 9, 1.0f}};
    for (const auto& c : cells) {
        for (int s = 0; s < 4; ++s) L.set(0, s, c.y, c.x, 2.0f);
        L.set(0, 4 + 2, c.y, c.x, c.s);
    }
    Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV10, classes);
    d.cfg.maxObjectNum = 3;
    ASSERT_EQ(d.run({&L}), 0);
    ASSERT_EQ(d.rows(), 3);
    std::vector<int> got;
    for (int i = 0; i < 3; ++i) {
        got.push_back(d.row(i).cell);
        EXPECT_EQ(d.row(i).cls, 2);
        EXPECT_NEAR(d.row(i).w, 4.0f / 10, kTol);
    }
    std::sort(got.begin(), got.end());
    // (3, 4) ties with the weakest kept cell and does not replace it; nothing is suppressed.
    EXPECT_EQ(got, std::vector<int>({11, 22, 33}));
    // Stage 2 wants more than the class's own logit: a best class of exactly 0 at threshold 0.5
    // (logit 0) passes stage 1 and not stage 2.
    Layer Z(1, classes + 4, 10, 10, -20.0f);
    for (int s = 0; s < 4; ++s) Z.set(0, s, 4, 4, 2.0f);
    Z.set(0, 4 + 1, 4, 4, 0.0f);
    ASSERT_EQ(d.run({&Z}), 0);
    EXPECT_EQ(d.rows(), 0);
    // A cell at exactly the threshold takes a place in the first list: of the two stronger cells
    // after it, the first fills the second place and the second takes the threshold cell's.
    Layer P(1, classes + 4, 10, 10, -20.0f);
    const struct {
        int p;
        float s;
    } inOrder[] = {{1, 0.0f}, {2, 3.0f}, {3, 4.0f}};
    for (const auto& c : inOrder) {
        for (int s = 0; s < 4; ++s) P.set(0, s, c.p, c.p, 2.0f);
        P.set(0, 4 + 1, c.p, c.p, c.s);
    }
    d.cfg.maxObjectNum = 2;
    ASSERT_EQ(d.run({&P}), 0);
    ASSERT_EQ(d.rows(), 2);
    EXPECT_EQ(d.row(0).cell, 33) << "the place the threshold cell held";
    EXPECT_EQ(d.row(1).cell, 22);
    d.cfg.maxObjectNum = 3;
    // Multi-label: each passing class is ranked and scored by its own value.
    Z.set(0, 4 + 0, 4, 4, 3.0f);
    Z.set(0, 4 + 2, 4, 4, 1.0f);
    const std::vector<float> nmsClass = {0.5f, 0.5f, 0.5f};
    d.cfg.nms_class = nmsClass.data();
    d.cfg.multi_objects = 1;
    ASSERT_EQ(d.run({&Z}), 0);
    ASSERT_EQ(d.rows(), 2);
    EXPECT_EQ(d.row(0).cls, 0);
    EXPECT_NEAR(d.row(0).score, sig(3.0), kTol);
    EXPECT_EQ(d.row(1).cls, 2);
    EXPECT_NEAR(d.row(1).score, sig(1.0), kTol);
    EXPECT_EQ(d.row(1).cell, 44);
    d.cfg.nms_class = nullptr;
    d.cfg.multi_objects = 0;
    LogCapture log;
    Layer N(1, classes + 4, 10, 10, -20.0f, true);
    EXPECT_EQ(d.run({&N}), -1);
    EXPECT_TRUE(log.has("data_order = 2 is not supported"));
}

// Pico boxes normalise by the network's own width and height; the row takes the batch index,
// the class and a zero user-data offset whatever the rows held.
TEST(Yolo_Pico, networkSizesAndRowWords) {
    Layer counts(1, 1, 1, 1, 1.0f), boxes(1, 1, 6, 1, 0.0f);
    const float row[6] = {100, 200, 300, 260, 0.9f, 2.0f};
    for (int k = 0; k < 6; ++k) boxes.set(0, 0, k, 0, row[k]);
    Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV3, 3);
    d.cfg.input_protocol = 1;
    d.cfg.net_height = d.cfg.orig_height = 480;
    d.resultFill = 0x7F;
    ASSERT_EQ(d.run({&counts, &boxes}), 0);
    ASSERT_EQ(d.rows(), 1);
    const auto r = d.row(0);
    EXPECT_NEAR(r.x, 200.0 / 640, kTol);
    EXPECT_NEAR(r.y, 230.0 / 480, kTol);
    EXPECT_NEAR(r.w, 200.0 / 640, kTol);
    EXPECT_NEAR(r.h, 60.0 / 480, kTol);
    EXPECT_EQ(r.cls, 2);
    EXPECT_EQ(r.batch, 0);
    EXPECT_EQ(r.offset, 0);
}

TEST(Yolo_Pico, countsSumAndDecodedBoxes) {
    Layer counts(1, 1, 1, 2, 0.0f), boxes(1, 1, 6, 4, 0.0f);
    counts.set(0, 0, 0, 0, 2.9f);
    counts.set(0, 0, 0, 1, 1.2f);
    const float rows[4][6] = {{100, 200, 300, 260, 0.9f, 2.7f},
                              {10, 10, 50, 50, 0.0f, 1.0f},
                              {400, 100, 600, 300, 0.6f, 1.0f},
                              {0, 0, 640, 640, 0.99f, 0.0f}};
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 6; ++k) boxes.set(0, 0, k, j, rows[j][k]);
    Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV3, 3);
    d.cfg.input_protocol = 1;
    ASSERT_EQ(d.run({&counts, &boxes}), 0);
    ASSERT_EQ(d.rows(), 2) << "three boxes are read, one without a score";
    const auto r = d.row(0);
    EXPECT_NEAR(r.x, 200.0 / 640, kTol);
    EXPECT_NEAR(r.y, 230.0 / 640, kTol);
    EXPECT_NEAR(r.w, 200.0 / 640, kTol);
    EXPECT_NEAR(r.h, 60.0 / 640, kTol);
    EXPECT_EQ(r.cls, 2);
    EXPECT_EQ(d.row(1).cls, 1);
    LogCapture log;
    d.cfg.proc_type = ZVIVS_ALG_UTILS_YOLOPOST_YoloV5;
    EXPECT_EQ(d.run({&counts, &boxes}), -1);
    EXPECT_TRUE(log.has("pico yolov5 not support activation type:0"));
    d.cfg.proc_type = ZVIVS_ALG_UTILS_YOLOPOST_YoloX;
    EXPECT_EQ(d.run({&counts, &boxes}), -1);
    EXPECT_TRUE(log.has("pico yolo proc_type:11 not supported"));
    // The count layer alone is no pico output.
    d.cfg.proc_type = ZVIVS_ALG_UTILS_YOLOPOST_YoloV3;
    EXPECT_EQ(d.run({&counts}), -1);
    // Every family of the protocol takes the same boxes (V5 with the smooth logistic).
    for (uint32_t f : {ZVIVS_ALG_UTILS_YOLOPOST_YoloV4, ZVIVS_ALG_UTILS_YOLOPOST_YoloV5,
                       ZVIVS_ALG_UTILS_YOLOPOST_YoloV7, ZVIVS_ALG_UTILS_YOLOPOST_YoloV8}) {
        SCOPED_TRACE(f);
        d.cfg.proc_type = f;
        d.cfg.activate_type = f == ZVIVS_ALG_UTILS_YOLOPOST_YoloV5
                                  ? ZVIVS_ALG_UTILS_YOLOPOST_ACT_SMOOTH_LOGISTIC
                                  : ZVIVS_ALG_UTILS_YOLOPOST_ACT_LOGISTIC;
        ASSERT_EQ(d.run({&counts, &boxes}), 0);
        EXPECT_EQ(d.rows(), 2);
    }
}

// The counts of the batch index read decide how many box columns are read (none for zero counts,
// never more than the layer holds); once the rows are full a better box replaces the weakest row.
TEST(Yolo_Pico, countsOfTheBatchAndTheRowLimit) {
    struct Case {
        const char* name;
        float count0, count1;
        int maxRows;
        std::vector<float> scores;  // of the rows, in row order
    };
    const Case cases[] = {
        {"zero counts read no box", 0.0f, 0.0f, 16, {}},
        {"counts beyond the columns", 9.0f, 0.0f, 16, {0.9f, 0.5f, 0.7f, 0.6f}},
        {"the weakest row is the second", 2.9f, 1.2f, 2, {0.9f, 0.7f}},
        {"a replaced row can be replaced again", 4.0f, 0.0f, 3, {0.9f, 0.6f, 0.7f}},
    };
    const float boxScores[4] = {0.9f, 0.5f, 0.7f, 0.6f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Batch 0 holds other counts and boxes: only batch 1 is read.
        Layer counts(2, 1, 1, 2, 3.0f), boxes(2, 1, 6, 4, 0.95f);
        counts.set(1, 0, 0, 0, c.count0);
        counts.set(1, 0, 0, 1, c.count1);
        for (int j = 0; j < 4; ++j) {
            const float row[6] = {100.0f + j, 100, 200, 200, boxScores[j], 1.0f};
            for (int k = 0; k < 6; ++k) boxes.set(1, 0, k, j, row[k]);
        }
        Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV3, 3);
        d.cfg.input_protocol = 1;
        d.cfg.batch_start = 1;
        d.cfg.batch_current = 1;
        d.cfg.maxObjectNum = c.maxRows;
        ASSERT_EQ(d.run({&counts, &boxes}), 0);
        std::vector<float> got;
        for (int i = 0; i < d.rows(); ++i) {
            got.push_back(d.row(i).score);
            EXPECT_EQ(d.row(i).batch, 1);
        }
        EXPECT_EQ(got, c.scores);
    }
    // A box only as good as the weakest row does not replace it.
    Layer counts(1, 1, 1, 1, 3.0f), boxes(1, 1, 6, 3, 0.0f);
    const float tied[3] = {0.5f, 0.9f, 0.5f};
    for (int j = 0; j < 3; ++j) {
        const float row[6] = {100.0f + 20 * j, 100, 200 + 20.0f * j, 200, tied[j], 1.0f};
        for (int k = 0; k < 6; ++k) boxes.set(0, 0, k, j, row[k]);
    }
    Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV3, 3);
    d.cfg.input_protocol = 1;
    d.cfg.maxObjectNum = 2;
    ASSERT_EQ(d.run({&counts, &boxes}), 0);
    ASSERT_EQ(d.rows(), 2);
    EXPECT_NEAR(d.row(0).x, 150.0 / 640, kTol) << "the first box keeps its row";
}

// The letterbox correction of the corner family moves every corner along the padded axis only and
// leaves the other axis and the score alone; the padding of fixed_scale 2 is the whole gap.
TEST(Yolo_Correction, cornersAndPaddingByOrientation) {
    struct Case {
        const char* name;
        uint32_t family;
        int origW, origH, fixedScale, alignSize;
        bool xPadded;  // else the height is padded
        float pad, scaled;
    };
    const Case cases[] = {
        {"corners, portrait", kvyolo::Poly, 720, 1280, 0, 0, true, 140, 360},
        {"corners, landscape", kvyolo::Poly, 1280, 720, 0, 0, false, 140, 360},
        {"corners, landscape, fixed_scale 2", kvyolo::Poly, 1280, 720, 2, 0, false, 280, 360},
        {"box, landscape, fixed_scale 2", kvyolo::V5, 1280, 720, 2, 0, false, 280, 360},
        {"box, landscape, fixed_scale 2, whole pixels", kvyolo::V5, 1280, 723, 2, 1, false, 279,
         361},
        {"box, portrait, fixed_scale 3", kvyolo::V5, 720, 1280, 3, 0, true, 0, 360},
    };
    const float in[8] = {0.3f, 0.4f, 0.5f, 0.45f, 0.55f, 0.6f, 0.35f, 0.65f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zvivs_alg_utils_yolopost_config_tag cfg{};
        cfg.net_width = cfg.net_height = 640;
        cfg.orig_width = c.origW;
        cfg.orig_height = c.origH;
        cfg.fixed_scale = c.fixedScale;
        cfg.correct_align_size = c.alignSize;
        kvyolo::Ctx ctx;
        ctx.cfg = &cfg;
        ctx.family = c.family;
        kvyolo::Cand r{};
        std::memcpy(r.c, in, sizeof in);
        r.score = 0.77f;
        kvyolo::correct_boxes(ctx, &r, 1);
        auto moved = [&](float v) { return (v - c.pad / 640) * 640 / c.scaled; };
        EXPECT_FLOAT_EQ(r.score, 0.77f);
        if (c.family == kvyolo::Poly) {
            for (int k = 0; k < 8; ++k) {
                const bool padded = (k % 2 == 0) == c.xPadded;
                EXPECT_NEAR(r.c[k], padded ? moved(in[k]) : in[k], 1e-5) << k;
            }
        } else {
            EXPECT_NEAR(r.c[0], c.xPadded ? moved(in[0]) : in[0], 1e-5);
            EXPECT_NEAR(r.c[1], c.xPadded ? in[1] : moved(in[1]), 1e-5);
            EXPECT_NEAR(r.c[4], in[4] / (c.xPadded ? c.scaled : 640), 1e-7);
            EXPECT_NEAR(r.c[5], in[5] / (c.xPadded ? 640 : c.scaled), 1e-7);
        }
    }
}

// V2 sizes are already normalised to the network input: the padded axis scales by net / scaled.
// V5_Rot180 boxes are in network pixels: the padding is taken off in pixels.
TEST(Yolo_Correction, v2AndRot180Geometry) {
    struct Case {
        int origW, origH;
        bool xPadded;
    } cases[] = {{1280, 720, false}, {720, 1280, true}};
    const float in[8] = {0.3f, 0.4f, 0.0f, 0.0f, 0.5f, 0.45f, 0.0f, 0.0f};
    const float px[8] = {200.0f, 300.0f, 17.0f, 0.0f, 64.0f, 48.0f, 0.0f, 0.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xPadded);
        zvivs_alg_utils_yolopost_config_tag cfg{};
        cfg.net_width = cfg.net_height = 640;
        cfg.orig_width = c.origW;
        cfg.orig_height = c.origH;
        cfg.fixed_scale = 2;  // not used by either: the padding is centred
        kvyolo::Ctx ctx;
        ctx.cfg = &cfg;
        ctx.family = kvyolo::V2;
        kvyolo::Cand r{};
        std::memcpy(r.c, in, sizeof in);
        kvyolo::correct_boxes_v2(ctx, &r, 1);
        const float pad = 140, scaled = 360;
        const int moved = c.xPadded ? 0 : 1, kept = 1 - moved;
        EXPECT_NEAR(r.c[moved], (in[moved] - pad / 640) * 640 / scaled, 1e-5);
        EXPECT_NEAR(r.c[kept], in[kept], 1e-6);
        EXPECT_NEAR(r.c[4 + moved], in[4 + moved] * 640 / scaled, 1e-5);
        EXPECT_NEAR(r.c[4 + kept], in[4 + kept], 1e-6);

        ctx.family = kvyolo::V5R;
        std::memcpy(r.c, px, sizeof px);
        kvyolo::correct_boxes_rot180(ctx, &r, 1);
        EXPECT_NEAR(r.c[moved], (px[moved] - pad) / scaled, 1e-5);
        EXPECT_NEAR(r.c[kept], px[kept] / 640, 1e-6);
        EXPECT_NEAR(r.c[4 + moved], px[4 + moved] / scaled, 1e-6);
        EXPECT_NEAR(r.c[4 + kept], px[4 + kept] / 640, 1e-6);
        EXPECT_EQ(r.c[2], 17.0f) << "the angle stays";
    }
}

TEST(Yolo_Thresholds, logitLimitsAndLayerCount) {
    Layer L(1, 3 * 85, 4, 4, -20.0f);
    Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 80);
    d.numboxes = {3};
    d.cfg.maxObjectNum = 64;
    d.cfg.nms_all = 1.0f;  // with no per-class thresholds: no suppression
    for (float& t : d.thresh) t = 0.0f;
    ASSERT_EQ(d.run({&L}), 0);
    EXPECT_EQ(d.rows(), 48) << "a threshold of 0 makes every position a candidate";
    for (float& t : d.thresh) t = 1.0f;
    plantV5(L, 0, 9.0f, 1, 1);
    ASSERT_EQ(d.run({&L}), 0);
    EXPECT_EQ(d.rows(), 0) << "a threshold of 1 lets no class pass";
    // Ten layers pass, eleven are refused.
    std::vector<Layer*> many;
    for (int i = 0; i < 11; ++i) many.push_back(new Layer(1, 3 * 85, 2, 2, -20.0f));
    d.numboxes.assign(11, 3);
    LogCapture log;
    EXPECT_EQ(d.run(std::vector<Layer*>(many.begin(), many.begin() + 10)), 0);
    EXPECT_EQ(d.run(many), -1);
    EXPECT_TRUE(log.has("layer_num = 11 > MAX_YOLO_LAYER_NUM = 10 ,is not supported."));
    for (Layer* l : many) delete l;
}

// Both activation types turn the score thresholds into logits: an objectness below 0 whose
// probability clears the threshold is a candidate; one whose probability does not is none.
TEST(Yolo_Thresholds, bothActivationTypesCompareWithTheLogit) {
    const struct {
        uint32_t activate;
        float obj;
        int rows;
    } cases[] = {{0, -0.5f, 1}, {1, -0.5f, 1}, {0, -1.2f, 0}, {1, -1.2f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.activate << " " << c.obj);
        Layer L(1, 3 * 85, 20, 20, -20.0f);
        plantV5(L, 0, c.obj);  // class logit 2: probability 0.88
        Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 80);
        d.numboxes = {3};
        d.cfg.activate_type = c.activate;
        for (float& t : d.thresh) t = 0.3f;  // logit -0.85
        ASSERT_EQ(d.run({&L}), 0);
        EXPECT_EQ(d.rows(), c.rows);
    }
}

// An explicit batch range of one index decodes that index only, whatever the layer's active range.
TEST(Yolo_Groups, anExplicitRangeOfOneIndex) {
    Layer L(3, 3 * 85, 10, 10, -20.0f);
    for (int b = 0; b < 3; ++b) plantV5(L, b, 3.0f, 2 + b, 2);
    Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 80);
    d.numboxes = {3};
    d.cfg.batch_start = 1;
    d.cfg.batch_current = 1;
    ASSERT_EQ(d.run({&L}), 0);
    ASSERT_EQ(d.rows(), 1);
    EXPECT_EQ(d.row(0).batch, 1);
}

// On both paths: the grid-indexed one lays out the slots of each group from its own first index.
TEST(Yolo_Groups, everyGroupHasItsOwnRows) {
    Layer L(7, 3 * 85, 10, 10, -20.0f);
    for (int b = 0; b < 7; ++b) plantV5(L, b, 1.0f + 0.5f * b, 2, 2);
    const std::vector<float> nmsClass(80, 0.5f);
    for (uint32_t opt : {0u, 1u, 2u, 3u}) {  // both paths, single-label then multi-label
        SCOPED_TRACE(opt);
        Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 80);
        d.numboxes = {3};
        d.cfg.multi_objects = opt / 2;
        d.cfg.nms_class = opt / 2 ? nmsClass.data() : nullptr;
        d.cfg.maxObjectNum = 1;
        d.cfg.opt_mode = opt % 2;
        d.cfg.batch_group_size = 3;
        ASSERT_EQ(d.run({&L}, 3), 0);
        ASSERT_EQ(d.rows(), 3);
        EXPECT_EQ(d.row(0).batch, 2);
        EXPECT_EQ(d.row(1).batch, 5);
        EXPECT_EQ(d.row(2).batch, 6);
        d.cfg.batch_group_size = 0;
        ASSERT_EQ(d.run({&L}), 0);
        ASSERT_EQ(d.rows(), 1);
        EXPECT_EQ(d.row(0).batch, 6);
    }
}

TEST(Yolo_Rows, theStrongestReplaceTheWeakest) {
    Layer L(1, 3 * 85, 10, 10, -20.0f);
    // Collected in the order (0, 0), (0, 4), (0, 8), (4, 0): scores 2, 3, 2, 5.
    plantV5(L, 0, 2.0f, 0, 0);
    plantV5(L, 0, 3.0f, 0, 4);
    plantV5(L, 0, 2.0f, 0, 8);
    plantV5(L, 0, 5.0f, 4, 0);
    Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 80);
    d.numboxes = {3};
    d.cfg.maxObjectNum = 2;
    ASSERT_EQ(d.run({&L}), 0);
    ASSERT_EQ(d.rows(), 2);
    EXPECT_EQ(d.row(0).cell, 40) << "the strongest took the weakest row";
    EXPECT_EQ(d.row(1).cell, 4) << "an equal score does not replace";
    // The last candidate only equals the weakest row: the rows stay as they are.
    Layer E(1, 3 * 85, 10, 10, -20.0f);
    plantV5(E, 0, 3.0f, 0, 0);
    plantV5(E, 0, 2.0f, 0, 4);
    plantV5(E, 0, 2.0f, 0, 8);
    Decode e(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 80);
    e.numboxes = {3};
    e.cfg.maxObjectNum = 2;
    ASSERT_EQ(e.run({&E}), 0);
    ASSERT_EQ(e.rows(), 2);
    EXPECT_EQ(e.row(0).cell, 0);
    EXPECT_EQ(e.row(1).cell, 4) << "an equal score does not replace";
    // Two rows of the same weakest score: the first of them is replaced.
    Layer T(1, 3 * 85, 10, 10, -20.0f);
    plantV5(T, 0, 2.0f, 0, 0);
    plantV5(T, 0, 2.0f, 0, 4);
    plantV5(T, 0, 5.0f, 4, 0);
    Decode t(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 80);
    t.numboxes = {3};
    t.cfg.maxObjectNum = 2;
    ASSERT_EQ(t.run({&T}), 0);
    ASSERT_EQ(t.rows(), 2);
    EXPECT_EQ(t.row(0).cell, 40);
    EXPECT_EQ(t.row(1).cell, 4);
    // maxObjectNum bounds the rows, also when the result matrix has room for more.
    t.cfg.maxObjectNum = 1;
    ASSERT_EQ(t.run({&T}, 3), 0);
    ASSERT_EQ(t.rows(), 1);
    EXPECT_EQ(t.row(0).cell, 40);
}

TEST(Yolo_UserData, channelsAfterTheClassesFollowTheRow) {
    Layer L(1, 3 * (85 + 2), 8, 8, -20.0f);
    const int base = 87;  // anchor 1
    L.set(0, base + 4, 3, 5, 4.0f);
    L.set(0, base + 5 + 7, 3, 5, 4.0f);
    L.set(0, base + 85, 3, 5, 1.25f);
    L.set(0, base + 86, 3, 5, -7.5f);
    Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 80);
    d.numboxes = {3};
    d.cfg.user_data_chn_num = 2;
    ASSERT_EQ(d.run({&L}), 0);
    ASSERT_EQ(d.rows(), 1);
    EXPECT_EQ(d.row(0).offset, 76);
    float u[2];
    std::memcpy(u, d.raw(0) + 76, 8);
    EXPECT_EQ(u[0], 1.25f);
    EXPECT_EQ(u[1], -7.5f);
}

TEST(Yolo_Protocol, matrixParametersDecodeAsArraysAndAreChecked) {
    // Input protocol 2: the thresholds, the suppression thresholds, the anchors and the anchor
    // counts come as matrices; their data decode like the plain arrays.
    Layer L(1, 3 * 85, 20, 20, -20.0f);
    plantV5(L);
    auto floats = [](const std::vector<float>& v) {
        zvop_matrix_t m = nullptr;
        const int32_t n = static_cast<int32_t>(v.size());
        ZVOP_Matrix_Create(&m, 1, n, 4 * n, ZVOP_MATRIX_32FC1, nullptr, nullptr,
                           ZVOP_SYNC_HOST_MEMORY);
        ZVOP_Matrix_Write(m);
        std::memcpy(ZVOP_Matrix_Ptr(m, 0, 0), v.data(), 4 * v.size());
        return m;
    };
    const std::vector<float> anchors = {10, 13, 62, 45, 33, 23};
    zvop_matrix_t bias = floats(anchors), thresh = floats(std::vector<float>(80, 0.5f)),
                  nms = floats(std::vector<float>(80, 0.45f)), small = floats({0.5f});
    zvop_matrix_t counts = nullptr;
    ZVOP_Matrix_Create(&counts, 1, 1, 4, ZVOP_MATRIX_32FC1, nullptr, nullptr,
                       ZVOP_SYNC_HOST_MEMORY);
    ZVOP_Matrix_Write(counts);
    const uint32_t three = 3;
    std::memcpy(ZVOP_Matrix_Ptr(counts, 0, 0), &three, 4);
    Decode plain(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 80);
    plain.numboxes = {3};
    plain.anchors = {anchors};
    std::vector<float> nmsPlain(80, 0.45f);
    plain.cfg.nms_class = nmsPlain.data();
    ASSERT_EQ(plain.run({&L}), 0);
    ASSERT_EQ(plain.rows(), 1);
    struct Case {
        const char* what;
        uint32_t opt;
        bool shortThresh, shortNms;
        const char* text;
    } cases[] = {
        {"common", 0, false, false, nullptr},
        {"fast", 1, false, false, nullptr},
        {"common, short thresholds", 0, true, false, "thresh is NULL"},
        {"fast, short thresholds", 1, true, false, "thresh ptr is NULL"},
        {"common, short suppression", 0, false, true, "nms_class is NULL"},
        {"fast, short suppression", 1, false, true, "nms_class ptr is NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 80);
        d.cfg.input_protocol = 2;
        d.cfg.opt_mode = c.opt;
        d.cfg.thresh = static_cast<const float*>(c.shortThresh ? small : thresh);
        d.cfg.nms_class = static_cast<const float*>(c.shortNms ? small : nms);
        const int step = 76;
        ZVOP_Matrix_Create(&d.result, d.cfg.maxObjectNum, step, step, ZVOP_MATRIX_8UC1, nullptr,
                           nullptr, ZVOP_SYNC_HOST_MEMORY);
        ZVOP_Matrix_Write(d.result);
        std::memset(ZVOP_Matrix_Ptr(d.result, 0, 0), 0, static_cast<size_t>(step) * 16);
        zvop_matrix_t layer = L.m;
        const void* biasList[1] = {bias};
        LogCapture log;
        const int rc = ZVIVS_ALG_Utils_YoloPostProcess(d.handle, &d.cfg, &layer, biasList, 1,
                                                       counts, d.result);
        if (!c.text) {
            ASSERT_EQ(rc, 0) << log.text();
            ASSERT_EQ(d.rows(), 1);
            EXPECT_EQ(std::memcmp(d.raw(0), plain.raw(0), 76), 0);
        } else {
            EXPECT_EQ(rc, -1);
            EXPECT_TRUE(log.has(std::string(c.text) + "\n")) << log.text();
            if (std::string(c.text).find("ptr") == std::string::npos) {
                EXPECT_FALSE(log.has("ptr is NULL"));
            }
        }
    }
    // An anchor matrix shorter than its anchor count is refused before any row.
    {
        Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 80);
        d.cfg.input_protocol = 2;
        d.cfg.thresh = static_cast<const float*>(thresh);
        d.cfg.nms_class = static_cast<const float*>(nms);
        ZVOP_Matrix_Create(&d.result, d.cfg.maxObjectNum, 76, 76, ZVOP_MATRIX_8UC1, nullptr,
                           nullptr, ZVOP_SYNC_HOST_MEMORY);
        zvop_matrix_t layer = L.m;
        const void* biasList[1] = {small};
        LogCapture log;
        EXPECT_EQ(ZVIVS_ALG_Utils_YoloPostProcess(d.handle, &d.cfg, &layer, biasList, 1, counts,
                                                  d.result),
                  -1);
        EXPECT_TRUE(log.has("layer_bias 0 is NULL\n")) << log.text();
        EXPECT_EQ(d.rows(), 0);
    }
    for (zvop_matrix_t m : {bias, thresh, nms, small, counts}) ZVOP_Matrix_Destroy(m);
}

TEST(Yolo_Fast, gridIndexedPathGivesTheSameRows) {
    // Two batch indices in one group: the second index has slots of its own after the first's.
    Layer L(2, 3 * 85, 16, 16, -20.0f);
    for (int i = 0; i < 12; ++i) plantV5(L, 0, 1.0f + i * 0.25f, (i * 5) % 16, (i * 7) % 16, i % 4);
    for (int i = 0; i < 5; ++i) plantV5(L, 1, 1.2f + i * 0.3f, (i * 3) % 16, (i * 11) % 16, i % 3);
    Decode a(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 80), b(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 80);
    a.numboxes = b.numboxes = {3};
    a.cfg.maxObjectNum = b.cfg.maxObjectNum = 32;
    b.cfg.opt_mode = 1;
    ASSERT_EQ(a.run({&L}), 0);
    ASSERT_EQ(b.run({&L}), 0);
    ASSERT_EQ(a.rows(), b.rows());
    ASSERT_GT(a.rows(), 12);
    for (int i = 0; i < a.rows(); ++i) EXPECT_EQ(std::memcmp(a.raw(i), b.raw(i), 76), 0) << i;
    EXPECT_EQ(b.row(b.rows() - 1).batch, 1);
    // V5_Rot180 on a letterboxed input: both paths normalise the pixel boxes after the
    // suppression, single-label and multi-label.
    Layer R(1, 3 * (4 + 1 + 2 + 180), 8, 8, -20.0f);
    for (int i = 0; i < 3; ++i) {
        const int base = 0, row = 1 + 2 * i, col = 6 - 2 * i;
        R.set(0, base + 0, row, col, 0.3f);
        R.set(0, base + 2, row, col, 0.1f);
        R.set(0, base + 4, row, col, 2.0f + i);
        R.set(0, base + 5, row, col, 3.0f);
        R.set(0, base + 6, row, col, 2.5f);
        R.set(0, base + 7 + 30 * i, row, col, 5.0f);
    }
    const std::vector<float> nmsClass = {0.5f, 0.5f};
    for (uint32_t multi : {0u, 1u}) {
        SCOPED_TRACE(multi);
        Decode c(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5_Rot180, 2),
            e(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5_Rot180, 2);
        for (Decode* d : {&c, &e}) {
            d->numboxes = {3};
            d->cfg.orig_width = 1280;
            d->cfg.orig_height = 720;
            d->cfg.multi_objects = multi;
            d->cfg.nms_class = nmsClass.data();
            d->cfg.nms_all = 1.0f;
        }
        e.cfg.opt_mode = 1;
        ASSERT_EQ(c.run({&R}), 0);
        ASSERT_EQ(e.run({&R}), 0);
        ASSERT_EQ(c.rows(), multi ? 6 : 3);
        ASSERT_EQ(e.rows(), c.rows());
        for (int i = 0; i < c.rows(); ++i) {
            EXPECT_EQ(std::memcmp(c.raw(i), e.raw(i), 76), 0) << i;
            EXPECT_LT(e.row(i).x, 1.0f) << "normalised, not network pixels";
        }
    }
}

// Equal boxes that overlap: the first one collected stays. An NCHW layer is collected anchor by
// anchor, an NHWC layer position by position, so the same content keeps another box.
TEST(Yolo_Order, theStorageOrderDecidesWhichOfTwoEqualBoxesStays) {
    struct Case {
        bool nhwc;
        int columns[2];  // of anchor 1 and anchor 0, both in row 1
        int anchorKept;
    } cases[] = {
        // Anchor 1 at (1, 1) comes first by position, anchor 0 at (1, 2) first by anchor.
        {false, {1, 2}, 0},
        {true, {1, 2}, 1},
        // In one cell both orders take the anchors in turn.
        {false, {1, 1}, 0},
        {true, {1, 1}, 0},
    };
    for (const Case& k : cases) {
        for (uint32_t opt : {0u, 1u}) {
            SCOPED_TRACE(std::to_string(k.nhwc) + " " + std::to_string(k.columns[1]) +
                         " opt_mode " + std::to_string(opt));
            Layer L(1, 2 * 6, 4, 4, -20.0f, k.nhwc);
            for (int a : {1, 0}) {
                const int col = k.columns[1 - a];
                for (int c = 0; c < 4; ++c) L.set(0, a * 6 + c, 1, col, 0.0f);
                L.set(0, a * 6 + 4, 1, col, 3.0f);
                L.set(0, a * 6 + 5, 1, col, 3.0f);
            }
            Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 1);
            d.numboxes = {2};
            d.anchors = {{600, 600, 600, 600}};  // equal sizes: overlap 0.58 or more
            d.cfg.opt_mode = opt;
            ASSERT_EQ(d.run({&L}), 0);
            ASSERT_EQ(d.rows(), 1);
            EXPECT_EQ(d.row(0).anchor, k.anchorKept);
        }
    }
}

// Both storage orders reach every grid position, the corners included, on both paths.
TEST(Yolo_Order, everyPositionOfBothOrders) {
    for (int order : {0, 1}) {
        for (uint32_t opt : {0u, 1u}) {
            SCOPED_TRACE(order * 10 + opt);
            Layer L(1, 2 * 6, 4, 5, -20.0f, order == 1);
            const int at[2][3] = {{0, 0, 0}, {1, 3, 4}};  // anchor, row, column
            for (const auto& p : at) {
                for (int k = 0; k < 4; ++k) L.set(0, p[0] * 6 + k, p[1], p[2], 0.0f);
                L.set(0, p[0] * 6 + 4, p[1], p[2], 3.0f);
                L.set(0, p[0] * 6 + 5, p[1], p[2], 3.0f);
            }
            Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 1);
            d.numboxes = {2};
            d.cfg.opt_mode = opt;
            ASSERT_EQ(d.run({&L}), 0);
            ASSERT_EQ(d.rows(), 2);
            std::vector<int> cells{d.row(0).cell, d.row(1).cell};
            std::sort(cells.begin(), cells.end());
            EXPECT_EQ(cells, (std::vector<int>{0, 19}));
            for (int i = 0; i < 2; ++i) {
                const auto r = d.row(i);
                EXPECT_NEAR(r.score, sig(3.0) * sig(3.0), kTol) << i;
                EXPECT_EQ(r.cls, 0) << i;
                const int col = r.cell % 5, row = r.cell / 5;
                EXPECT_NEAR(r.x, (2 * sig(0.0) - 0.5 + col) / 5, kTol) << i;
                EXPECT_NEAR(r.y, (2 * sig(0.0) - 0.5 + row) / 4, kTol) << i;
            }
        }
    }
}

TEST(Yolo_Checks, unsettledCombinationsAreRefused) {
    Layer L(1, 3 * (85 + 180), 4, 4, -20.0f);
    Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5_Rot180, 80);
    d.numboxes = {3};
    d.cfg.user_data_chn_num = 1;
    LogCapture log;
    EXPECT_EQ(d.run({&L}), -2);
    EXPECT_TRUE(log.has("config->user_data_chn_num == 0"));
    Layer P(1, 3 * (8 + 1 + 2), 4, 4, -20.0f);
    Decode e(ZVIVS_ALG_UTILS_YOLOPOST_Yolo_Poly, 2, 8);
    e.numboxes = {3};
    e.cfg.activate_type = ZVIVS_ALG_UTILS_YOLOPOST_ACT_SMOOTH_LOGISTIC;
    EXPECT_EQ(e.run({&P}), -2);
    EXPECT_TRUE(log.has("ZVIVS_ALG_UTILS_YOLOPOST_ACT_LOGISTIC"));
}

namespace {

kvyolo::Cand box(float x, float y, float w, float h, float score, int klass, float* cls) {
    kvyolo::Cand c{};
    c.c[0] = x;
    c.c[1] = y;
    c.c[4] = w;
    c.c[5] = h;
    c.score = score;
    c.klass = static_cast<int16_t>(klass);
    c.cls = cls;
    return c;
}

}  // namespace

TEST(Yolo_Suppression, pairRuleInCollectionOrder) {
    float ext[64];
    const float nmsClass[2] = {0.3f, 0.3f};
    // Equal scores: the earlier box survives.
    kvyolo::Cand eq[2] = {box(0.5f, 0.5f, 0.2f, 0.2f, 0.7f, 0, nullptr),
                          box(0.51f, 0.5f, 0.2f, 0.2f, 0.7f, 0, nullptr)};
    kvyolo::nms_single_class(eq, 2, nullptr, 2, 0, kvyolo::V5, 0.45f, ext);
    EXPECT_GT(eq[0].score, 0);
    EXPECT_EQ(eq[1].score, 0);
    // Overlap 0.4 lies between the class threshold and nms_all: other classes both stay.
    for (int k : {1, 0}) {
        kvyolo::Cand p[2] = {box(0.5f, 0.5f, 0.2f, 0.2f, 0.8f, 0, nullptr),
                             box(0.5857f, 0.5f, 0.2f, 0.2f, 0.6f, k, nullptr)};
        const float o = kvyolo::inner_rect_iou(p[0], p[1], 0, kvyolo::V5);
        ASSERT_GT(o, 0.3f);
        ASSERT_LT(o, 0.45f);
        kvyolo::nms_single_class(p, 2, nmsClass, 2, 0, kvyolo::V5, 0.45f, ext);
        EXPECT_EQ(p[1].score > 0, k == 1) << k;
    }
    // Same class 0, overlap 0.25 below its threshold 0.3 (above class 1's 0.1): both stay.
    {
        const float twoThresholds[2] = {0.3f, 0.1f};
        kvyolo::Cand p[2] = {box(0.5f, 0.5f, 0.2f, 0.2f, 0.8f, 0, nullptr),
                             box(0.62f, 0.5f, 0.2f, 0.2f, 0.6f, 0, nullptr)};
        const float o = kvyolo::inner_rect_iou(p[0], p[1], 0, kvyolo::V5);
        ASSERT_GT(o, 0.2f);
        ASSERT_LT(o, 0.3f);
        kvyolo::nms_single_class(p, 2, twoThresholds, 2, 0, kvyolo::V5, 0.45f, ext);
        EXPECT_GT(p[1].score, 0);
    }
    // A later, stronger box removes the earlier one that had removed a third: it stays removed.
    kvyolo::Cand chain[3] = {box(0.50f, 0.5f, 0.2f, 0.2f, 0.8f, 0, nullptr),
                             box(0.45f, 0.5f, 0.2f, 0.2f, 0.5f, 0, nullptr),
                             box(0.55f, 0.5f, 0.2f, 0.2f, 0.9f, 0, nullptr)};
    kvyolo::nms_single_class(chain, 3, nullptr, 2, 0, kvyolo::V5, 0.45f, ext);
    EXPECT_EQ(chain[0].score, 0);
    EXPECT_EQ(chain[1].score, 0);
    EXPECT_GT(chain[2].score, 0);
    // Nested boxes: the area ratio.
    EXPECT_NEAR(kvyolo::inner_rect_iou(box(0.5f, 0.5f, 0.4f, 0.4f, 1, 0, nullptr),
                                       box(0.5f, 0.5f, 0.2f, 0.2f, 1, 0, nullptr), 0, kvyolo::V5),
                0.25f, 1e-6f);
    // Identical oriented boxes of V8_OBB: just below 1.
    kvyolo::Cand o1 = box(0.5f, 0.5f, 0.2f, 0.1f, 1, 0, nullptr);
    o1.c[2] = 0.3f;
    EXPECT_NEAR(kvyolo::inner_rect_iou(o1, o1, 0, kvyolo::V8OBB),
                1.0 - std::sqrt(1.0 - std::exp(-0.0000001) + 0.0000001), 1e-6);
    // An axis-aligned pair shifted across: only the spread of the boxes along the shift counts
    // (the width terms a = w^2 / 12 here), by the Bhattacharyya distance of their Gaussians.
    kvyolo::Cand o2 = box(0.5f, 0.5f, 0.4f, 0.1f, 1, 0, nullptr), o3 = o2;
    o3.c[0] = 0.6f;
    const double a1 = 0.4 * 0.4 / 12, b1 = 0.1 * 0.1 / 12, A = 2 * a1, B = 2 * b1;
    const double dx = static_cast<double>(o2.c[0]) - o3.c[0];
    const double bd =
        B * dx * dx / (A * B + 1e-7) * 0.25 + 0.5 * std::log(A * B / (4 * a1 * b1 + 1e-7) + 1e-7);
    EXPECT_NEAR(kvyolo::inner_rect_iou(o2, o3, 0, kvyolo::V8OBB),
                1.0 - std::sqrt(1.0 - std::exp(-bd) + 1e-7), 1e-5);
}

// Extents: the corners of a quadrilateral, the four turned corners of an oriented box, the
// rotated rectangle's extent for angle range 180, centre and size otherwise; the quadrilateral
// overlap uses its four corners.
TEST(Yolo_Suppression, extentsAndQuadrilateralOverlapByFamily) {
    kvyolo::Cand quad{};
    const float corners[8] = {0.2f, 0.3f, 0.6f, 0.25f, 0.7f, 0.8f, 0.1f, 0.2f};
    std::memcpy(quad.c, corners, sizeof corners);
    quad.score = 0.9f;
    kvyolo::Cand obb = box(0.5f, 0.4f, 0.3f, 0.1f, 0.9f, 0, nullptr);
    obb.c[2] = 0.5f;
    kvyolo::Cand rot = box(100, 60, 40, 20, 0.9f, 0, nullptr);
    rot.c[2] = 30;
    kvyolo::Cand flat = box(0.5f, 0.4f, 0.3f, 0.1f, 0.9f, 0, nullptr);
    float e[4];
    kvyolo::inner_rect_extents(&quad, e, 1, 0, kvyolo::Poly);
    EXPECT_FLOAT_EQ(e[0], 0.1f);
    EXPECT_FLOAT_EQ(e[1], 0.7f);
    EXPECT_FLOAT_EQ(e[2], 0.2f);
    EXPECT_FLOAT_EQ(e[3], 0.8f);
    kvyolo::inner_rect_extents(&obb, e, 1, 0, kvyolo::V8OBB);
    const double c = std::cos(0.5), s = std::sin(0.5), ex = 0.15 * c + 0.05 * s,
                 ey = 0.15 * s + 0.05 * c;
    EXPECT_NEAR(e[0], 0.5 - ex, 1e-6);
    EXPECT_NEAR(e[1], 0.5 + ex, 1e-6);
    EXPECT_NEAR(e[2], 0.4 - ey, 1e-6);
    EXPECT_NEAR(e[3], 0.4 + ey, 1e-6);
    kvyolo::inner_rect_extents(&rot, e, 1, 180, kvyolo::V5R);
    float want[4];
    const float rr[5] = {100, 60, 40, 20, 30};
    rotated_rect_extents(rr, want);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(e[k], want[k]) << k;
    kvyolo::inner_rect_extents(&flat, e, 1, 0, kvyolo::V5);
    EXPECT_FLOAT_EQ(e[0], 0.35f);
    EXPECT_FLOAT_EQ(e[3], 0.45f);
    kvyolo::Cand moved = quad;
    for (int k = 0; k < 8; k += 2) moved.c[k] += 0.1f;
    EXPECT_FLOAT_EQ(kvyolo::inner_rect_iou(quad, moved, 0, kvyolo::Poly),
                    polygon_overlap(quad.c, moved.c, 4, 4, 0.0f, 0.0f));
    EXPECT_NEAR(kvyolo::inner_rect_iou(quad, quad, 0, kvyolo::Poly), 1.0f, 1e-6);
}

TEST(Yolo_Suppression, multiLabelKeepsOrDropsClasses) {
    for (float nmsAll : {1.0f, 0.9f}) {
        SCOPED_TRACE(nmsAll);
        float a[2] = {0.9f, 0.4f}, b[2] = {0.8f, 0.6f};
        const float nmsClass[2] = {0.5f, 0.95f};
        kvyolo::Cand p[2] = {box(0.5f, 0.5f, 0.2f, 0.2f, 0, 0, a),
                             box(0.52f, 0.5f, 0.2f, 0.2f, 0, 0, b)};
        p[0].alive = p[1].alive = 2;
        kvyolo::nms_multi_class(p, 2, nmsClass, 2, 0, kvyolo::V5, nmsAll);
        // Class 0 overlaps above its threshold: the second box loses it and keeps class 1.
        EXPECT_EQ(b[0], 0.0f);
        EXPECT_EQ(b[1], 0.6f);
        EXPECT_EQ(p[1].alive, 1);
        // With nms_all below 1 every box keeps only its best class.
        EXPECT_EQ(a[1], nmsAll < 1 ? 0.0f : 0.4f);
    }
    // Equal class scores: the earlier box keeps the class; equal best classes: the first wins.
    float a[2] = {0.7f, 0.7f}, b[2] = {0.7f, 0.2f};
    const float nmsClass[2] = {0.5f, 0.99f};
    kvyolo::Cand p[2] = {box(0.5f, 0.5f, 0.2f, 0.2f, 0, 0, a),
                         box(0.52f, 0.5f, 0.2f, 0.2f, 0, 0, b)};
    p[0].alive = p[1].alive = 2;
    kvyolo::nms_multi_class(p, 2, nmsClass, 2, 0, kvyolo::V5, 0.9f);
    EXPECT_EQ(p[0].klass, 0);
    EXPECT_EQ(a[0], 0.7f);
    EXPECT_EQ(a[1], 0.0f) << "reduced to its first best class";
    EXPECT_EQ(b[0], 0.0f) << "the later box loses the tie";
    EXPECT_EQ(p[1].alive, 1);
}

namespace {

// One v-family layer (3 anchors) with a box planted at anchor 0 of cell (2, 3): box channels,
// objectness and class logits as given.
struct Planted {
    Planted(int coords, int classes, int extra = 0)
        : S(coords + 1 + classes + extra), L(1, 3 * S, 6, 6, -20.0f), coords(coords) {}
    void box(std::initializer_list<float> values) {
        int k = 0;
        for (float v : values) L.set(0, k++, 2, 3, v);
    }
    void obj(float v) { L.set(0, coords, 2, 3, v); }
    void cls(int k, float v) { L.set(0, coords + 1 + k, 2, 3, v); }
    void extra(int k, float v) { L.set(0, S - (S - coords - 1) + k, 2, 3, v); }
    int S;
    Layer L;
    int coords;
};

}  // namespace

TEST(Yolo_Types, integerLayersCompareRawObjectnessWithTheFlooredThreshold) {
    // thresh 0.6 is the logit 0.405465: floor(u * 4096) = 1660 for Q12 and floor(u * 256) = 103
    // for a 16-bit layer with 8 fraction bits. The first raw value above it is a candidate
    // whose score, just above 0.6, is kept; the value at it is not a candidate.
    struct Case {
        uint32_t type;
        int32_t one;  // the raw value of 1.0
        int32_t objectness;
        int rows;
    } cases[] = {{ZVOP_MATRIX_32S_Q12, 4096, 1661, 1},
                 {ZVOP_MATRIX_32S_Q12, 4096, 1660, 0},
                 {ZVOP_MATRIX_16SC1 | (8u << 12), 256, 104, 1},
                 {ZVOP_MATRIX_16SC1 | (8u << 12), 256, 103, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " raw " + std::to_string(c.objectness));
        Layer L(1, 6, 2, 2, c.type, 0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) L.setRaw(0, 4, y, x, -10 * c.one);
        L.setRaw(0, 0, 1, 0, 2 * c.one);  // tx, dequantised before the logistic
        L.setRaw(0, 4, 1, 0, c.objectness);
        L.setRaw(0, 5, 1, 0, 30 * c.one);
        Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 1);
        d.thresh[0] = 0.6f;
        ASSERT_EQ(d.run({&L}), 0);
        ASSERT_EQ(d.rows(), c.rows);
        if (c.rows == 0) continue;
        const auto r = d.row(0);
        EXPECT_NEAR(r.score, sig(static_cast<double>(c.objectness) / c.one), kTol);
        EXPECT_GT(r.score, 0.6f);
        EXPECT_NEAR(r.x, sig(2.0) / 2, kTol);
        EXPECT_NEAR(r.y, 0.75, kTol);
    }
}

TEST(Yolo_Families, scoringAndDecodingRules) {
    // V7 with one class: the objectness alone, whatever the class channel says; one class is
    // single-label even when multi-label is asked with per-class thresholds.
    for (uint32_t multi : {0u, 1u}) {
        SCOPED_TRACE(multi);
        Planted p(4, 1);
        p.obj(2.0f);
        p.cls(0, -30.0f);
        Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV7, 1);
        d.numboxes = {3};
        std::vector<float> nmsClass = {0.5f};
        if (multi) d.cfg.nms_class = nmsClass.data();
        d.cfg.multi_objects = multi;
        ASSERT_EQ(d.run({&p.L}), 0);
        ASSERT_EQ(d.rows(), 1);
        EXPECT_NEAR(d.row(0).score, sig(2.0), kTol);
    }
    // Equal class logits: the lower class wins; V2 with the smooth logistic decodes as logistic.
    for (uint32_t act : {0u, 1u}) {
        Planted p(4, 3);
        p.box({0.2f, 0.4f, 0.1f, 0.3f});
        p.obj(4.0f);
        p.cls(1, 5.0f);
        p.cls(2, 5.0f);
        Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV2, 3);
        d.numboxes = {3};
        d.cfg.activate_type = act;
        for (float& t : d.thresh) t = 0.3f;
        ASSERT_EQ(d.run({&p.L}), 0);
        ASSERT_EQ(d.rows(), 1);
        const auto r = d.row(0);
        EXPECT_EQ(r.cls, 1);
        EXPECT_NEAR(r.x, (sig(0.2) + 3) / 6, kTol) << act;
        EXPECT_NEAR(r.w, std::exp(0.1) * 10 / 6, kTol) << "grid-cell anchors";
        EXPECT_NEAR(r.score, sig(4.0) / 2, kTol) << "softmax of two equal classes";
    }
    // V3_Gaussian: the uncertainty factor applies after the plain score passed, and can drop it.
    for (float u : {-8.0f, 3.0f}) {
        Planted p(8, 2);
        p.box({0, u, 0, u, 0, u, 0, u});
        p.obj(3.0f);
        p.cls(0, 3.0f);
        Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV3_Gaussian, 2, 8);
        d.numboxes = {3};
        ASSERT_EQ(d.run({&p.L}), 0);
        const double plain = sig(3.0) * sig(3.0);
        const double g = 1 - sig(u);
        if (plain * g > 0.5) {
            ASSERT_EQ(d.rows(), 1);
            EXPECT_NEAR(d.row(0).score, plain * g, kTol);
        } else {
            EXPECT_EQ(d.rows(), 0) << "a plain score that passes is still dropped by the factor";
        }
    }
    // V5_Rot180: the first of two equal angle bins, in the angle word.
    {
        Planted p(4, 2, 180);
        p.obj(3.0f);
        p.cls(0, 3.0f);
        p.L.set(0, 4 + 1 + 2 + 40, 2, 3, 9.0f);
        p.L.set(0, 4 + 1 + 2 + 70, 2, 3, 9.0f);
        p.L.set(0, p.S, 2, 3, 20.0f);  // the next anchor's first channel is no angle bin
        Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5_Rot180, 2);
        d.numboxes = {3};
        ASSERT_EQ(d.run({&p.L}), 0);
        ASSERT_EQ(d.rows(), 1);
        EXPECT_EQ(d.row(0).angle, 40.0f);
    }
    // correct_align_size 2 rounds the scaled size and the padding down to even.
    {
        Planted p(4, 1);
        p.box({0, 0, 0, 0});
        p.obj(3.0f);
        p.cls(0, 3.0f);
        Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 1);
        d.numboxes = {3};
        d.cfg.orig_width = 640;
        d.cfg.orig_height = 357;  // scaled height 357, odd: 356 with padding (284 / 2) & ~1 = 142
        d.cfg.correct_align_size = 2;
        ASSERT_EQ(d.run({&p.L}), 0);
        ASSERT_EQ(d.rows(), 1);
        const double yNet = (sig(0) + 2) / 6;
        EXPECT_NEAR(d.row(0).y, (yNet - 142.0 / 640) * 640 / 356, kTol);
    }
}

namespace {

// Plants one box, with the same objectness and class, in a rotated and a plain layer, so that the
// two families can be compared on the same input; the rotated layer also gets its value at
// channel 4 + 1 + 2 + 25.
void plantOneBox(Planted* rot, Planted* plain) {
    for (Planted* p : {rot, plain}) {
        p->box({0.3f, -0.6f, 0.4f, 0.2f});
        p->obj(3.0f);
        p->cls(1, 3.0f);
    }
    rot->L.set(0, 4 + 1 + 2 + 25, 2, 3, 9.0f);
}

}  // namespace

// A rotated box lands where the same box of the plain family does: both are undone from the
// letterbox, the rotated one from network pixels, on both paths.
TEST(Yolo_Families, rotatedBoxesLandWhereThePlainOnesDo) {
    Planted rot(4, 2, 180), plain(4, 2);
    plantOneBox(&rot, &plain);
    for (uint32_t opt : {0u, 1u}) {
        SCOPED_TRACE(opt);
        Decode r(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5_Rot180, 2), v(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 2);
        for (Decode* d : {&r, &v}) {
            d->numboxes = {3};
            d->cfg.orig_width = 1280;
            d->cfg.orig_height = 720;
            d->cfg.opt_mode = opt;
        }
        ASSERT_EQ(r.run({&rot.L}), 0);
        ASSERT_EQ(v.run({&plain.L}), 0);
        ASSERT_EQ(r.rows(), 1);
        ASSERT_EQ(v.rows(), 1);
        const auto a = r.row(0), b = v.row(0);
        EXPECT_NEAR(a.x, b.x, kTol);
        EXPECT_NEAR(a.y, b.y, kTol);
        EXPECT_NEAR(a.w, b.w, kTol);
        EXPECT_NEAR(a.h, b.h, kTol);
        EXPECT_NEAR(a.score, b.score, kTol);
        EXPECT_EQ(a.cls, 1);
        EXPECT_EQ(a.angle, 25.0f);
    }
}

// Each family's box rule on one planted box (anchor (10, 13) at row 2, column 3 of a 6 x 6 grid;
// the picture is the network input, so no letterbox): the channel words each family reads, its
// centre and size formulas and its score.
// Multi-label Gaussian families weigh every class score by the uncertainty factor (here 0.5: all
// four uncertainties 0); the softmax one keeps a class only above its threshold.
TEST(Yolo_Families, multiLabelGaussianScores) {
    const std::vector<float> nmsClass = {0.5f, 0.5f};
    struct Case {
        const char* name;
        uint32_t family;
        std::vector<double> scores;  // the rows' class scores, in class order
    } cases[] = {
        {"V3_Gaussian",
         ZVIVS_ALG_UTILS_YOLOPOST_YoloV3_Gaussian,
         {sig(3.0) * 0.5 * sig(3.0), sig(3.0) * 0.5 * sig(2.0)}},
        {"V2_Gaussian",
         ZVIVS_ALG_UTILS_YOLOPOST_YoloV2_Gaussian,
         {sig(3.0) * 0.5 * sig(1.0)}},  // class 1: 0.95 * 0.5 * 0.27 is below 0.3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Planted p(8, 2);
        p.box({0, 0, 0, 0, 0, 0, 0, 0});
        p.obj(3.0f);
        p.cls(0, 3.0f);
        p.cls(1, 2.0f);
        Decode d(c.family, 2, 8);
        d.numboxes = {3};
        for (float& t : d.thresh) t = 0.3f;
        d.cfg.nms_class = nmsClass.data();
        d.cfg.multi_objects = 1;
        d.cfg.nms_all = 1.0f;  // a box keeps every class that passed
        ASSERT_EQ(d.run({&p.L}), 0);
        ASSERT_EQ(d.rows(), static_cast<int>(c.scores.size()));
        for (int i = 0; i < d.rows(); ++i) {
            EXPECT_EQ(d.row(i).cls, i);
            EXPECT_NEAR(d.row(i).score, c.scores[i], kTol) << i;
        }
    }
}

// Sizes on a network input and a grid that are not square: X scales by the input's own width and
// height, V2 by the grid's own width and height.
TEST(Yolo_Families, nonSquareInputAndGrid) {
    {
        Planted p(4, 1);
        p.box({0.2f, 0.7f, 0.1f, 0.3f});
        p.obj(3.0f);
        p.cls(0, 3.0f);
        Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloX, 1);
        d.numboxes = {3};
        d.cfg.net_width = d.cfg.orig_width = 640;
        d.cfg.net_height = d.cfg.orig_height = 320;
        ASSERT_EQ(d.run({&p.L}), 0);
        ASSERT_EQ(d.rows(), 1);
        EXPECT_NEAR(d.row(0).w, std::exp(0.1) / 6, kTol);
        EXPECT_NEAR(d.row(0).h, std::exp(0.3) / 6, kTol);
    }
    Layer L(1, 3 * 6, 4, 6, -20.0f);  // 4 rows of 6 cells
    const float box[4] = {0.2f, 0.7f, 0.1f, 0.3f};
    for (int k = 0; k < 4; ++k) L.set(0, k, 2, 3, box[k]);
    L.set(0, 4, 2, 3, 3.0f);
    L.set(0, 5, 2, 3, 3.0f);
    Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV2, 1);
    d.numboxes = {3};
    ASSERT_EQ(d.run({&L}), 0);
    ASSERT_EQ(d.rows(), 1);
    EXPECT_NEAR(d.row(0).x, (sig(0.2) + 3) / 6, kTol);
    EXPECT_NEAR(d.row(0).y, (sig(0.7) + 2) / 4, kTol);
    EXPECT_NEAR(d.row(0).w, std::exp(0.1) * 10 / 6, kTol);
    EXPECT_NEAR(d.row(0).h, std::exp(0.3) * 13 / 4, kTol);
}

// Multi-label: a box whose every class was taken by a stronger box is gone, and so no longer
// suppresses a later box of another class that overlaps it above nms_all. Three anchors of one
// cell share their centre: A (20 x 20, class 0) loses its class to B (40 x 40, overlap 0.25 over
// the class limit 0.2); C (20 x 24, class 1, weaker objectness) overlaps A by 0.83 and B by 0.3.
TEST(Yolo_Families, aMultiLabelBoxWithoutClassesSuppressesNothing) {
    struct Anchor {
        float obj, cls0, cls1;
    } anchors[3] = {{3.0f, 5.0f, -5.0f}, {4.0f, 5.0f, -5.0f}, {2.0f, -5.0f, 5.0f}};
    const double soft = 1 / (1 + std::exp(-10.0));  // the softmax of 5 against -5
    struct Family {
        const char* name;
        uint32_t family;
        double classFactor;
    } families[] = {{"V5", ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, sig(5.0)},
                    {"V3_Softmax", ZVIVS_ALG_UTILS_YOLOPOST_YoloV3_Softmax, soft}};
    const std::vector<float> nmsClass = {0.2f, 0.2f};
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        Planted p(4, 2);
        for (int a = 0; a < 3; ++a) {
            for (int k = 0; k < 4; ++k) p.L.set(0, a * p.S + k, 2, 3, 0.0f);
            p.L.set(0, a * p.S + 4, 2, 3, anchors[a].obj);
            p.L.set(0, a * p.S + 5, 2, 3, anchors[a].cls0);
            p.L.set(0, a * p.S + 6, 2, 3, anchors[a].cls1);
        }
        Decode d(f.family, 2);
        d.numboxes = {3};
        d.anchors = {{20, 20, 40, 40, 20, 24}};
        d.cfg.multi_objects = 1;
        d.cfg.nms_class = nmsClass.data();
        d.cfg.nms_all = 0.6f;
        ASSERT_EQ(d.run({&p.L}), 0);
        ASSERT_EQ(d.rows(), 2);
        std::set<int> classes = {d.row(0).cls, d.row(1).cls};
        EXPECT_EQ(classes, (std::set<int>{0, 1}));
        for (int i = 0; i < 2; ++i) {
            const double obj = d.row(i).cls == 0 ? sig(4.0) : sig(2.0);
            EXPECT_NEAR(d.row(i).score, obj * f.classFactor, kTol) << i;
        }
    }
}

// Each class is judged by its own threshold: single-label by its probability threshold, multi-label
// first by its own logit limit; and a rotated box on an input that is not square is scaled to
// network pixels by the input's own width and height.
TEST(Yolo_Families, perClassThresholdsAndARotatedBoxOnANonSquareInput) {
    const double obj = sig(3.0);
    struct Case {
        uint32_t multi;
        std::vector<float> thresh;
        int rows;
        int cls;
        double score;
    } cases[] = {
        {0, {0.95f, 0.3f}, 1, 1, obj * sig(3.0)},  // class 1 passes its own 0.3
        {0, {0.3f, 0.95f}, 0, -1, 0},              // class 1 fails its own 0.95
        // Multi-label: class 0 (logit 3) is under its limit ln(0.99 / 0.01) = 4.6; class 1
        // (logit 2) is over its limit of -0.85 and keeps obj x sig(2).
        {1, {0.99f, 0.3f}, 1, 1, obj * sig(2.0)},
    };
    const std::vector<float> nmsClass = {0.5f, 0.5f};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "multi " << c.multi << " thresh " << c.thresh[0]);
        Planted p(4, 2);
        p.box({0, 0, 0, 0});
        p.obj(3.0f);
        p.cls(0, c.multi ? 3.0f : 1.0f);
        p.cls(1, c.multi ? 2.0f : 3.0f);
        Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 2);
        d.numboxes = {3};
        d.thresh = c.thresh;
        d.cfg.thresh = d.thresh.data();
        d.cfg.multi_objects = c.multi;
        if (c.multi) d.cfg.nms_class = nmsClass.data();
        ASSERT_EQ(d.run({&p.L}), 0);
        ASSERT_EQ(d.rows(), c.rows);
        if (c.rows == 0) continue;
        EXPECT_EQ(d.row(0).cls, c.cls);
        EXPECT_NEAR(d.row(0).score, c.score, kTol);
    }
    Planted rot(4, 2, 180), plain(4, 2);
    plantOneBox(&rot, &plain);
    Decode r(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5_Rot180, 2), v(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 2);
    for (Decode* d : {&r, &v}) {
        d->numboxes = {3};
        d->cfg.net_width = d->cfg.orig_width = 640;
        d->cfg.net_height = d->cfg.orig_height = 320;
    }
    ASSERT_EQ(r.run({&rot.L}), 0);
    ASSERT_EQ(v.run({&plain.L}), 0);
    ASSERT_EQ(r.rows(), 1);
    ASSERT_EQ(v.rows(), 1);
    EXPECT_NEAR(r.row(0).x, v.row(0).x, kTol);
    EXPECT_NEAR(r.row(0).y, v.row(0).y, kTol);
    EXPECT_NEAR(r.row(0).y, (sig(-0.6) + 2) / 6, kTol);
    EXPECT_NEAR(r.row(0).h, v.row(0).h, kTol);
}

TEST(Yolo_Families, boxRulesOfEveryAnchorFamily) {
    const double ux = -8, uy = -6, uw = -7, uh = -5;
    const double g = 1 - 0.25 * (sig(ux) + sig(uy) + sig(uw) + sig(uh));
    const double obj = sig(3.0), plain = obj * sig(3.0), soft = obj / (1 + std::exp(-3.0));
    const double lx = (sig(0.2) + 3) / 6, ly = (sig(0.7) + 2) / 6;
    struct Case {
        const char* name;
        uint32_t family;
        int coords;
        std::vector<float> box;
        std::vector<double> want;  // x, y, w, h; Poly its four corners
        double score;
    } cases[] = {
        {"X",
         ZVIVS_ALG_UTILS_YOLOPOST_YoloX,
         4,
         {0.2f, 0.7f, 0.1f, 0.3f},
         {(0.2 + 3) / 6, (0.7 + 2) / 6, std::exp(0.1) / 6, std::exp(0.3) / 6},
         plain},
        {"V4",
         ZVIVS_ALG_UTILS_YOLOPOST_YoloV4,
         4,
         {0.2f, 0.7f, 0.1f, 0.3f},
         {lx, ly, 10 * std::pow(2 * sig(0.1), 2) / 640, 13 * std::pow(2 * sig(0.3), 2) / 640},
         plain},
        {"V3_Softmax",
         ZVIVS_ALG_UTILS_YOLOPOST_YoloV3_Softmax,
         4,
         {0.2f, 0.7f, 0.1f, 0.3f},
         {lx, ly, 10 * std::exp(0.1) / 640, 13 * std::exp(0.3) / 640},
         soft},
        {"V2_Gaussian",
         ZVIVS_ALG_UTILS_YOLOPOST_YoloV2_Gaussian,
         8,
         {0.2f, float(ux), 0.7f, float(uy), 0.1f, float(uw), 0.3f, float(uh)},
         {lx, ly, std::exp(0.1) * 10 / 6, std::exp(0.3) * 13 / 6},
         soft * g},
        {"Poly",
         ZVIVS_ALG_UTILS_YOLOPOST_Yolo_Poly,
         8,
         {0.2f, 0.9f, -0.3f, 0.1f, 0.5f, -0.2f, 0.7f, 0.6f},
         {3.2 / 6, 2.9 / 6, 2.7 / 6, 2.1 / 6, 3.5 / 6, 1.8 / 6, 3.7 / 6, 2.6 / 6},
         plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Planted p(c.coords, 2);
        int k = 0;
        for (float v : c.box) p.L.set(0, k++, 2, 3, v);
        p.obj(3.0f);
        p.cls(0, 3.0f);
        p.cls(1, 0.0f);
        Decode d(c.family, 2, c.coords);
        d.numboxes = {3};
        ASSERT_EQ(d.run({&p.L}), 0);
        ASSERT_EQ(d.rows(), 1);
        const bool poly = c.family == ZVIVS_ALG_UTILS_YOLOPOST_Yolo_Poly;
        float got[9];
        std::memcpy(got, d.raw(0), sizeof got);
        const int n = static_cast<int>(c.want.size());
        for (int i = 0; i < n; ++i) EXPECT_NEAR(got[i], c.want[i], kTol) << "word " << i;
        EXPECT_NEAR(got[poly ? 8 : 4], c.score, kTol);
        int32_t klass;
        std::memcpy(&klass, d.raw(0) + (poly ? 36 : 20), 4);
        EXPECT_EQ(klass, 0);
    }
}

TEST(Yolo_Switches, suppressionSkipAndLabelMode) {
    // Two overlapping boxes of one class, and (in `same`) two identical boxes.
    Layer L(1, 3 * 7, 4, 4, -20.0f), same(1, 3 * 7, 4, 4, -20.0f);
    for (int c : {1, 2}) {
        for (int k = 0; k < 4; ++k) L.set(0, k, 1, c, 0.0f);
        L.set(0, 4, 1, c, 3.0f);
        L.set(0, 5, 1, c, 4.0f);
        L.set(0, 6, 1, c, 4.0f);
    }
    for (int a : {0, 1}) {
        for (int k = 0; k < 4; ++k) same.set(0, 7 * a + k, 1, 1, 0.0f);
        same.set(0, 7 * a + 4, 1, 1, 3.0f - a);
        same.set(0, 7 * a + 5, 1, 1, 4.0f);
        same.set(0, 7 * a + 6, 1, 1, 4.0f);
    }
    struct Case {
        float nmsAll;
        std::vector<float> nmsClass;
        uint32_t multi;
        int rows;
        Layer* layer = nullptr;
    } cases[] = {
        {1.0f, {0.999f, 0.999f}, 0, 2, &same},  // skipped even for identical boxes
        {1.0f, {0.99f, 0.999f}, 0, 1, &same},   // not skipped: the identical box goes
        {1.0f, {}, 1, 2},                       // no per-class thresholds: a row per box
        {1.0f, {0.999f, 0.999f}, 0, 2},         // skipped: both boxes stay
        {1.0f, {0.999f, 0.5f}, 0, 2},           // not skipped, but below the class-0 threshold
        {1.0f, {0.5f, 0.999f}, 0, 1},           // class 0's own threshold keeps the suppression on
        {1.0f, {0.2f, 0.2f}, 0, 1},             // one class threshold removes the weaker
        {1.0f, {0.2f, 0.2f}, 1, 1},             // multi-label: each class loses one box
        {0.2f, {}, 1, 1},                       // no per-class thresholds: single-label
        {1.0f, {0.999f, 0.999f}, 1, 2, &same},  // multi-label skipped: both classes of both stay
    };
    for (uint32_t opt : {0u, 1u})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.rows) + " opt_mode " + std::to_string(opt));
            Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 2);
            d.cfg.opt_mode = opt;
            d.numboxes = {3};
            d.anchors = {{600, 600, 600, 600, 600, 600}};  // overlap 0.58
            d.cfg.nms_all = c.nmsAll;
            std::vector<float> cls = c.nmsClass;
            d.cfg.nms_class = cls.empty() ? nullptr : cls.data();
            d.cfg.multi_objects = c.multi;
            ASSERT_EQ(d.run({c.layer ? c.layer : &L}), 0);
            EXPECT_EQ(d.rows(), c.rows * (c.multi && !cls.empty() ? 2 : 1));
        }
}

TEST(Yolo_Fast, denseSuppressionComparesOnlyWithinAQuarter) {
    // Every cell of a 16 x 16 grid is a candidate (dense), nearly all of them tiny boxes. Two
    // large boxes four cells apart overlap by 0.23, above nms_all 0.2, but their left edges lie in
    // different quarters of the picture: the neighbourhood suppression never compares them, the
    // suppression of all pairs does.
    Layer L(1, 7, 16, 16, 0.0f);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            L.set(0, 2, y, x, -10.0f);
            L.set(0, 3, y, x, -10.0f);
            L.set(0, 4, y, x, 2.0f);
            L.set(0, 5, y, x, 3.0f);
            L.set(0, 6, y, x, -9.0f);
        }
    for (int x : {3, 7}) {
        L.set(0, 2, 8, x, 0.0f);
        L.set(0, 3, 8, x, 0.0f);
        L.set(0, 4, 8, x, x == 3 ? 3.0f : 2.5f);
    }
    const std::vector<float> nmsClass = {0.9f, 0.9f};
    // The same scene at another input size: anchors of 0.4 of the input keep every box's shape.
    auto cellsKept = [&](uint32_t opt, int net = 64) {
        Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 2);
        d.cfg.net_width = d.cfg.net_height = d.cfg.orig_width = d.cfg.orig_height = net;
        d.numboxes = {1};
        d.anchors = {{0.4f * net, 0.4f * net}};
        d.cfg.nms_class = nmsClass.data();
        d.cfg.multi_objects = 1;
        d.cfg.nms_all = 0.2f;
        d.cfg.opt_mode = opt;
        d.cfg.maxObjectNum = 400;
        EXPECT_EQ(d.run({&L}), 0);
        std::vector<int> big;
        for (int i = 0; i < d.rows(); ++i)
            if (d.row(i).cell == 8 * 16 + 3 || d.row(i).cell == 8 * 16 + 7)
                big.push_back(d.row(i).cell);
        std::sort(big.begin(), big.end());
        return big;
    };
    EXPECT_EQ(cellsKept(1), std::vector<int>({8 * 16 + 3, 8 * 16 + 7}));
    EXPECT_EQ(cellsKept(0), std::vector<int>({8 * 16 + 3})) << "all pairs: the weaker one goes";
    // 256 candidates are exactly 1 % of a 160 x 160 input: already dense. One fewer and every
    // pair is compared.
    EXPECT_EQ(cellsKept(1, 160), std::vector<int>({8 * 16 + 3, 8 * 16 + 7}));
    L.set(0, 4, 0, 0, -10.0f);
    EXPECT_EQ(cellsKept(1, 160), std::vector<int>({8 * 16 + 3}));
}

// A group starts from no candidate: the slots marked in the group before hold nothing of its own.
// Batch 0 has two boxes, batch 1 none; with one batch index per group the second group adds no
// row, in either label mode.
TEST(Yolo_Fast, aGroupSeesNoCandidateOfTheGroupBefore) {
    Layer L(2, 6, 4, 4, -20.0f);
    for (const auto& cell : {std::make_pair(0, 0), std::make_pair(2, 3)}) {
        for (int k = 0; k < 4; ++k) L.set(0, k, cell.first, cell.second, 0.0f);
        L.set(0, 4, cell.first, cell.second, 3.0f);
        L.set(0, 5, cell.first, cell.second, 9.0f);
    }
    const std::vector<float> nmsClass = {0.5f};
    for (uint32_t multi : {0u, 1u}) {
        SCOPED_TRACE(multi);
        Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 1);
        d.thresh[0] = 0.3f;
        d.cfg.multi_objects = multi;
        d.cfg.nms_class = multi ? nmsClass.data() : nullptr;
        d.cfg.opt_mode = 1;
        d.cfg.batch_group_size = 1;
        ASSERT_EQ(d.run({&L}, 2), 0);
        ASSERT_EQ(d.rows(), 2);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(d.row(i).batch, 0) << i;
    }
}

// A layer of an element type the decoding cannot read (plain 32-bit integers beside a Q12 layer:
// the same base type, so the entry lets it through) says so and adds nothing; the other layer
// still gives its row, on both paths.
TEST(Yolo_Types, aLayerOfAnotherTypeAddsNoCandidate) {
    const int32_t one = 4096;
    Layer Q(1, 6, 4, 4, ZVOP_MATRIX_32S_Q12, -10 * one);
    for (int k = 0; k < 4; ++k) Q.setRaw(0, k, 1, 2, 0);
    Q.setRaw(0, 4, 1, 2, 3 * one);
    Q.setRaw(0, 5, 1, 2, 9 * one);
    Layer U(1, 6, 2, 2, ZVOP_MATRIX_32S, 30000);  // every raw value far above any threshold
    for (uint32_t opt : {0u, 1u}) {
        SCOPED_TRACE(opt);
        Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 1);
        d.cfg.opt_mode = opt;
        LogCapture log;
        ASSERT_EQ(d.run({&Q, &U}), 0) << log.text();
        ASSERT_EQ(d.rows(), 1);
        EXPECT_EQ(d.row(0).layer, 0);
        EXPECT_EQ(d.row(0).cell, 1 * 4 + 2);
        EXPECT_TRUE(log.has("data_type = 4 is not supported.")) << log.text();
    }
}

TEST(Yolo_Fast, denseMultiLabelCandidatesUseTheNeighbourhood) {
    // 8 x 8 cells, 3 anchors, every slot a candidate: well above 1 % of a 64 x 64 input.
    Layer L(1, 3 * 7, 8, 8, 0.0f);
    for (int a = 0; a < 3; ++a)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                L.set(0, a * 7 + 4, y, x, 2.0f + 0.01f * ((x * 7 + y * 3 + a) % 11));
                L.set(0, a * 7 + 5, y, x, 3.0f);
                L.set(0, a * 7 + 6, y, x, (x + y) % 2 ? 3.0f : -9.0f);
            }
    Decode d(ZVIVS_ALG_UTILS_YOLOPOST_YoloV5, 2);
    d.cfg.net_width = d.cfg.net_height = d.cfg.orig_width = d.cfg.orig_height = 64;
    d.numboxes = {3};
    d.anchors = {{12, 12, 12, 12, 12, 12}};
    const std::vector<float> nmsClass = {0.3f, 0.3f};
    d.cfg.nms_class = nmsClass.data();
    d.cfg.multi_objects = 1;
    d.cfg.nms_all = 0.5f;
    d.cfg.opt_mode = 1;
    d.cfg.maxObjectNum = 400;
    ASSERT_EQ(d.run({&L}), 0);
    const int n = d.rows();
    EXPECT_GT(n, 0);
    EXPECT_LT(n, 3 * 64 + 32) << "the suppression removed boxes";
    // nms_all below 1: every surviving box keeps only its best class, so one row per box.
    std::set<std::pair<int, int>> boxes;
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE(boxes.insert({d.row(i).cell, d.row(i).anchor}).second) << "row " << i;
    // Survivors of the same class in neighbouring cells never overlap beyond their threshold.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const auto a = d.row(i), b = d.row(j);
            const int dx = std::abs(a.cell % 8 - b.cell % 8),
                      dy = std::abs(a.cell / 8 - b.cell / 8);
            if (a.cls != b.cls || dx > 1 || dy > 1 || a.batch != b.batch) continue;
            kvyolo::Cand p{}, q{};
            p.c[0] = a.x, p.c[1] = a.y, p.c[4] = a.w, p.c[5] = a.h;
            q.c[0] = b.x, q.c[1] = b.y, q.c[4] = b.w, q.c[5] = b.h;
            EXPECT_LE(kvyolo::inner_rect_iou(p, q, 0, kvyolo::V5), 0.3f) << i << " " << j;
        }
}

namespace {

// A grid of candidate slots as the grid-indexed path lays them out: blocks by layer, then by
// batch index, two batch indices per group. Layer 0 is 5 x 5 with two anchors; layer 1 has
// `coarseH` rows of 5 columns and one anchor (the coarsest layer unless its rows tie).
struct NearGrid {
    NearGrid(int order, int coarseH) {
        ctx.layerNum = 2;
        ctx.dataOrder = order;
        ctx.layers[0].H = 5;
        ctx.layers[0].W = 5;
        ctx.numboxes[0] = 2;
        ctx.layers[1].H = coarseH;
        ctx.layers[1].W = 5;
        ctx.numboxes[1] = 1;
        int slots = 0;
        for (int li = 0; li < 2; ++li) {
            blockStart[li] = slots;
            slots += 2 * static_cast<int>(ctx.numboxes[li]) * ctx.layers[li].H * ctx.layers[li].W;
        }
        blockStart[2] = slots;
        recs.assign(slots, kvyolo::Cand{});
        cls.assign(slots, 0.0f);
        marks.assign(slots, 0);
        ext.assign(4 * slots, 0.0f);
        for (int s = 0; s < slots; ++s) recs[s].cls = &cls[s];
    }
    // A 0.2 x 0.2 box centred at (x, 0.5) in anchor a, row r, column c of a batch block.
    void put(int layer, int block, int a, int r, int c, float x, float score) {
        const int H = ctx.layers[layer].H, W = ctx.layers[layer].W;
        const int A = static_cast<int>(ctx.numboxes[layer]);
        const int pos = r * W + c;
        const int s = blockStart[layer] + block * A * H * W +
                      (ctx.dataOrder == 1 ? pos + a * H * W : pos * A + a);
        kvyolo::Cand& q = recs[s];
        q.c[0] = x;
        q.c[1] = 0.5f;
        q.c[4] = q.c[5] = 0.2f;
        cls[s] = score;
        q.alive = 1;
        marks[s] = 1;
    }
    std::vector<float> run(float nmsAll = 0.3f, float nmsClass = 0.9f) {
        n = kvyolo::nms_near(recs.data(), static_cast<int>(recs.size()), &nmsClass, 1, 0,
                             kvyolo::V5, marks.data(), ctx, nmsAll, ext.data(), blockStart);
        std::vector<float> kept;  // centres of the boxes kept
        for (int i = 0; i < n; ++i)
            if (recs[i].score > 0) kept.push_back(recs[i].c[0]);
        std::sort(kept.begin(), kept.end());
        return kept;
    }
    kvyolo::Ctx ctx;
    int n = 0;  // the records nms_near kept
    int blockStart[3] = {};
    std::vector<kvyolo::Cand> recs;
    std::vector<float> cls;
    std::vector<uint8_t> marks;
    std::vector<float> ext;
};

}  // namespace

// A cell's record removed by a stronger neighbour ends the cell's turn: it takes no class from
// a later neighbour. R (0.30) is removed by N1 (0.26, overlap 0.67 > nms_all 0.6) before it
// meets N2 (0.40, overlap 0.33 > the class threshold 0.2); N1 and N2 overlap by only 0.18.
TEST(Yolo_Near, aRemovedRecordEndsItsCell) {
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        NearGrid g(order, 3);
        g.put(0, 0, 0, 2, 1, 0.30f, 0.5f);  // R
        g.put(0, 0, 0, 2, 3, 0.26f, 0.9f);  // N1: offset (0, 2), early in the 5 x 5 table
        g.put(0, 0, 0, 3, 2, 0.40f, 0.4f);  // N2: offset (1, 1), later
        EXPECT_EQ(g.run(0.6f, 0.2f), std::vector<float>({0.26f, 0.40f}));
        // The same with N2 in the cell's next anchor, met only in the turn of the next anchor.
        NearGrid h(order, 3);
        h.put(0, 0, 0, 2, 1, 0.30f, 0.5f);
        h.put(0, 0, 0, 2, 3, 0.26f, 0.9f);
        h.put(0, 0, 1, 3, 2, 0.40f, 0.4f);
        EXPECT_EQ(h.run(0.6f, 0.2f), std::vector<float>({0.26f, 0.40f}));
        EXPECT_EQ(2, h.n);
    }
}

// The fine layer's 5 x 5 table from the grid's two far corners: a weaker box in any cell at most
// two rows and two columns away is compared (and goes), one further away is not (their left edges
// lie in different quarters, so only the neighbourhood compares them).
TEST(Yolo_Near, theFiveByFiveTableReachesTwoCellsEveryWay) {
    for (int order : {1, 2}) {
        for (const int corner : {0, 4}) {
            for (int r = 0; r < 5; ++r) {
                for (int c = 0; c < 5; ++c) {
                    if (r == corner && c == corner) continue;
                    SCOPED_TRACE(std::to_string(order) + " from " + std::to_string(corner) +
                                 " to " + std::to_string(r) + "," + std::to_string(c));
                    NearGrid g(order, 3);
                    g.put(0, 0, 0, corner, corner, 0.3f, 0.9f);
                    g.put(0, 0, 0, r, c, 0.38f, 0.8f);
                    const bool near = std::abs(r - corner) <= 2 && std::abs(c - corner) <= 2;
                    EXPECT_EQ(g.run(), near ? std::vector<float>({0.3f})
                                            : std::vector<float>({0.3f, 0.38f}));
                }
            }
        }
    }
}

TEST(Yolo_Near, neighbourTablesPerLayerAndBlock) {
    // Two boxes overlapping by 0.43 (above nms_all 0.3) whose left edges lie in different quarters
    // (0.2 and 0.28), so only the neighbourhood pass can compare them: the weaker one (centred at
    // 0.38) goes exactly when their cells are neighbours by the layer's table.
    struct Put {
        int layer, block, a, r, c;
    };
    struct Case {
        const char* name;
        int coarseH;
        Put strong, weak;
        bool compared;
        bool tie = false;  // equal scores: the record of the cell visited first stays
    };
    const Case cases[] = {
        {"fine layer, two columns apart", 3, {0, 0, 0, 2, 2}, {0, 0, 0, 2, 4}, true},
        {"fine layer, far corner of 5x5", 3, {0, 0, 0, 2, 2}, {0, 0, 0, 0, 0}, true},
        {"fine layer, three columns apart", 3, {0, 0, 0, 2, 0}, {0, 0, 0, 2, 3}, false},
        {"fine layer, same cell", 3, {0, 0, 0, 2, 2}, {0, 0, 1, 2, 2}, true},
        {"fine layer, later anchor first", 3, {0, 0, 1, 2, 2}, {0, 0, 0, 2, 4}, true},
        {"fine layer, second batch block", 3, {0, 1, 0, 2, 2}, {0, 1, 1, 2, 4}, true},
        {"fine layer, cells of two blocks", 3, {0, 0, 0, 2, 2}, {0, 1, 0, 2, 3}, false},
        {"coarse layer, two columns apart", 3, {1, 0, 0, 1, 1}, {1, 0, 0, 1, 3}, false},
        {"coarse layer, diagonal", 3, {1, 0, 0, 1, 1}, {1, 0, 0, 2, 2}, true},
        {"coarse layer, upper left", 3, {1, 0, 0, 1, 1}, {1, 0, 0, 0, 0}, true},
        {"coarse layer, first row", 3, {1, 0, 0, 0, 4}, {1, 0, 0, 0, 3}, true},
        {"coarse layer, second batch block", 3, {1, 1, 0, 2, 4}, {1, 1, 0, 1, 3}, true},
        {"coarse layer, two rows apart", 3, {1, 1, 0, 0, 1}, {1, 1, 0, 2, 1}, false},
        {"fine layer, equal scores, first column", 3, {0, 0, 0, 2, 0}, {0, 0, 0, 2, 1}, true, true},
        {"coarse layer, equal scores, first row", 3, {1, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, true, true},
        {"rows tie: the first layer is coarsest", 5, {0, 0, 0, 2, 2}, {0, 0, 0, 2, 4}, false},
        {"rows tie: the second layer uses 5x5", 5, {1, 0, 0, 2, 2}, {1, 0, 0, 4, 2}, true},
    };
    for (int order : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (order == 1 ? " (NCHW)" : " (NHWC)"));
            NearGrid g(order, c.coarseH);
            g.put(c.strong.layer, c.strong.block, c.strong.a, c.strong.r, c.strong.c, 0.3f, 0.9f);
            g.put(c.weak.layer, c.weak.block, c.weak.a, c.weak.r, c.weak.c, 0.38f,
                  c.tie ? 0.9f : 0.8f);
            EXPECT_EQ(g.run(),
                      c.compared ? std::vector<float>({0.3f}) : std::vector<float>({0.3f, 0.38f}));
            EXPECT_EQ(c.compared ? 1 : 2, g.n) << "a removed record is not kept";
        }
    }
}
