#include <cmath>
#include <cstring>
#include <tuple>

#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/test/KernelTestUtil.h"

using kvkt::Handle;
using kvkt::Mat;

namespace {

struct Query {
    int32_t cls;
    float score, x1, y1, x2, y2;
};

struct DetrCase {
    Mat cls, box, score, thresh, result;
    zvivs_alg_utils_detr_config_t cfg{};
    DetrCase(const std::vector<Query>& q, int classes, int maxObjects, int rows = 8)
        : cls(kvkt::nd, {1, static_cast<int32_t>(q.size())}, ZVOP_MATRIX_32S),
          box(kvkt::nd, {1, static_cast<int32_t>(q.size()), 4}, ZVOP_MATRIX_32F),
          score(kvkt::nd, {1, static_cast<int32_t>(q.size())}, ZVOP_MATRIX_32F),
          thresh(kvkt::nd, {1, classes}, ZVOP_MATRIX_32F),
          result(rows, 7, ZVOP_MATRIX_32F) {
        for (size_t i = 0; i < q.size(); ++i) {
            cls.data<int32_t>()[i] = q[i].cls;
            score.data<float>()[i] = q[i].score;
            float* b = box.data<float>() + 4 * i;
            b[0] = q[i].x1, b[1] = q[i].y1, b[2] = q[i].x2, b[3] = q[i].y2;
        }
        for (int c = 0; c < classes; ++c) thresh.data<float>()[c] = 0.3f;
        cfg.classes = classes;
        cfg.nms_all = 1.0f;
        cfg.thresh = thresh.get();
        cfg.orig_width = cfg.orig_height = cfg.net_width = cfg.net_height = 640;
        cfg.maxObjectNum = maxObjects;
    }
    int run(Handle& h) {
        return ZVIVS_ALG_Utils_Detr(h.h, &cfg, cls.get(), box.get(), score.get(), result.get());
    }
    int rows() const {
        int32_t s = 0, l = -1;
        ZVOP_Matrix_GetActiveRange(result.get(), 0, &s, &l);
        return l;
    }
    const float* row(int r) const {
        return static_cast<const float*>(ZVOP_Matrix_Ptr(result.get(), r, 0));
    }
    int32_t id(int r, int k) const {
        int32_t v;
        std::memcpy(&v, row(r) + 5 + k, 4);
        return v;
    }
};

}  // namespace

TEST(Kernels_Detr, thresholdsNormalisationAndLetterboxes) {
    Handle h;
    {
        DetrCase d({{0, 0.9f, 0.25f, 0.1f, 0.75f, 0.3f}, {1, 0.2f, 0, 0, 1, 1}}, 2, 4);
        ASSERT_EQ(d.run(h), 0);
        ASSERT_EQ(d.rows(), 1);
        EXPECT_FLOAT_EQ(d.row(0)[0], 0.5f);
        EXPECT_FLOAT_EQ(d.row(0)[2], 0.5f);
        EXPECT_FLOAT_EQ(d.row(0)[1], 0.2f);
        EXPECT_EQ(d.id(0, 0), 0);
        EXPECT_EQ(d.id(0, 1), 0);
    }
    {
        // 1920 x 1080 into 640 x 640: content 360 rows, offset 0.21875; cy 320 px maps to 0.5.
        DetrCase d({{0, 0.9f, 0.4f, 0.45f, 0.6f, 0.55f}}, 1, 4);
        d.cfg.orig_width = 1920, d.cfg.orig_height = 1080, d.cfg.scale_mode = 1;
        ASSERT_EQ(d.run(h), 0);
        EXPECT_NEAR(d.row(0)[1], 0.5f, 1e-6);
        EXPECT_NEAR(d.row(0)[3], 0.1f * 640 / 360, 1e-6);
        // An odd content size (361 rows) rounded down to even with correct_align_size 2.
        d.cfg.orig_height = 1083, d.cfg.correct_align_size = 2;
        ASSERT_EQ(d.run(h), 0);
        EXPECT_NEAR(d.row(0)[3], 0.1f * 640 / 360, 1e-6);
        EXPECT_NEAR(d.row(0)[1], (640.0f / 360) * (0.5f - 140.0f / 640), 1e-6);
    }
    {
        // The content fills the height: offsets along x, none with scale_mode 3.
        DetrCase d({{0, 0.9f, 0.5f, 0.4f, 0.6f, 0.6f}}, 1, 4);
        d.cfg.orig_width = 1080, d.cfg.orig_height = 1920, d.cfg.scale_mode = 3;
        ASSERT_EQ(d.run(h), 0);
        EXPECT_NEAR(d.row(0)[0], (640.0f / 360) * 0.55f, 1e-6);
    }
}

// Groups of batch entries from batch_start: each group keeps its own best rows, the groups' rows
// follow each other, and every row carries its query's box, score, class and batch entry.
TEST(Kernels_Detr, groupsOfBatchEntries) {
    Handle h;
    const int B = 4, Q = 3;
    Mat cls(kvkt::nd, {B, Q}, ZVOP_MATRIX_32S), box(kvkt::nd, {B, Q, 4}, ZVOP_MATRIX_32F),
        score(kvkt::nd, {B, Q}, ZVOP_MATRIX_32F), thresh(kvkt::nd, {1, 2}, ZVOP_MATRIX_32F),
        result(8, 7, ZVOP_MATRIX_32F);
    auto scoreOf = [](int b, int j) { return 0.4f + 0.1f * b + 0.01f * j; };
    for (int b = 0; b < B; ++b)
        for (int j = 0; j < Q; ++j) {
            cls.data<int32_t>()[b * Q + j] = j % 2;
            score.data<float>()[b * Q + j] = scoreOf(b, j);
            float* q = box.data<float>() + 4 * (b * Q + j);
            q[0] = 0.1f * j, q[1] = 0.05f * b, q[2] = q[0] + 0.2f, q[3] = q[1] + 0.2f;
        }
    thresh.data<float>()[0] = thresh.data<float>()[1] = 0.3f;
    zvivs_alg_utils_detr_config_t cfg{};
    cfg.classes = 2;
    cfg.nms_all = 1.0f;
    cfg.thresh = thresh.get();
    cfg.orig_width = cfg.orig_height = cfg.net_width = cfg.net_height = 640;
    cfg.maxObjectNum = 2;
    cfg.batch_group_size = 2;
    cfg.batch_current = 3;
    cfg.batch_start = 1;
    ASSERT_EQ(ZVIVS_ALG_Utils_Detr(h.h, &cfg, cls.get(), box.get(), score.get(), result.get()), 0);
    int32_t start = -1, len = -1;
    ZVOP_Matrix_GetActiveRange(result.get(), 0, &start, &len);
    ASSERT_EQ(len, 4);
    // Group [1, 3): the best two of six, each replacing the lowest row; group [3, 4): of three.
    const int want[4][2] = {{2, 1}, {2, 2}, {3, 2}, {3, 1}};
    for (int r = 0; r < 4; ++r) {
        const auto* row = static_cast<const float*>(ZVOP_Matrix_Ptr(result.get(), r, 0));
        const int b = want[r][0], j = want[r][1];
        EXPECT_FLOAT_EQ(row[4], scoreOf(b, j)) << r;
        EXPECT_NEAR(row[0], 0.1f * j + 0.1f, 1e-6) << r;
        EXPECT_NEAR(row[1], 0.05f * b + 0.1f, 1e-6) << r;
        EXPECT_NEAR(row[2], 0.2f, 1e-6) << r;
        int32_t ids[2];
        std::memcpy(ids, row + 5, sizeof ids);
        EXPECT_EQ(ids[0], j % 2) << r;
        EXPECT_EQ(ids[1], b) << r;
    }
}

TEST(Kernels_Detr, bestRowsClassesOutOfRangeAndSuppression) {
    Handle h;
    LogCapture log;
    DetrCase d({{0, 0.5f, 0, 0, 0.1f, 0.1f},
                {0, 0.9f, 0.2f, 0.2f, 0.3f, 0.3f},
                {2, 0.99f, 0, 0, 1, 1},
                {-1, 0.99f, 0, 0, 1, 1},
                {1, 0.7f, 0.5f, 0.5f, 0.6f, 0.6f},
                {1, 0.4f, 0.7f, 0.7f, 0.8f, 0.8f}},
               2, 2);
    ASSERT_EQ(d.run(h), 0);
    ASSERT_EQ(d.rows(), 2);
    // Rows 0.5 and 0.9 placed first; 0.7 replaces the lowest (0.5), 0.4 is dropped.
    EXPECT_FLOAT_EQ(d.row(0)[4], 0.7f);
    EXPECT_FLOAT_EQ(d.row(1)[4], 0.9f);
    EXPECT_TRUE(log.has("tmp_cls:2 is >= class_num:2"));
    EXPECT_TRUE(log.has("tmp_cls:-1 is >= class_num:2"));

    // Overlapping boxes of one class: without per-class thresholds nothing is suppressed.
    DetrCase o({{0, 0.9f, 0.1f, 0.1f, 0.5f, 0.5f}, {0, 0.8f, 0.12f, 0.1f, 0.52f, 0.5f}}, 1, 4);
    o.cfg.nms_all = 0.1f;
    ASSERT_EQ(o.run(h), 0);
    EXPECT_EQ(o.rows(), 2);
    Mat nms(kvkt::nd, {1, 1}, ZVOP_MATRIX_32F);
    nms.data<float>()[0] = 0.5f;
    o.cfg.nms_class = nms.get();
    o.cfg.nms_all = 1.0f;
    ASSERT_EQ(o.run(h), 0);
    ASSERT_EQ(o.rows(), 1);
    EXPECT_FLOAT_EQ(o.row(0)[4], 0.9f);

    DetrCase none({{0, 0.1f, 0, 0, 1, 1}}, 1, 4);
    ASSERT_EQ(none.run(h), 0);
    EXPECT_EQ(none.rows(), 0);

    // Per-class overlap limits in one dimension, as the network node makes them: each class reads
    // its own limit, so of two pairs overlapping by 0.78 the class-0 pair (limit 0.9) stays and the
    // class-1 pair (limit 0.3) loses its weaker box.
    DetrCase pc({{0, 0.9f, 0.1f, 0.1f, 0.5f, 0.5f},
                 {0, 0.8f, 0.15f, 0.1f, 0.55f, 0.5f},
                 {1, 0.9f, 0.1f, 0.1f, 0.5f, 0.5f},
                 {1, 0.8f, 0.15f, 0.1f, 0.55f, 0.5f}},
                2, 8);
    Mat perClass(kvkt::nd, {2}, ZVOP_MATRIX_32F);
    perClass.data<float>()[0] = 0.9f;
    perClass.data<float>()[1] = 0.3f;
    pc.cfg.nms_class = perClass.get();
    ASSERT_EQ(pc.run(h), 0);
    ASSERT_EQ(pc.rows(), 3);
    EXPECT_EQ(std::make_tuple(pc.id(0, 0), pc.id(1, 0), pc.id(2, 0)), std::make_tuple(0, 0, 1));
    EXPECT_FLOAT_EQ(pc.row(1)[4], 0.8f);
    EXPECT_FLOAT_EQ(pc.row(2)[4], 0.9f);
    // the rows are handed over as the CPU's writes: a later read on the hardware side sees them
    ZVOP_Matrix_Read_HW(pc.result.get());
    const auto* hw = static_cast<const float*>(ZVOP_Matrix_Ptr_HW(pc.result.get(), 2, 0));
    ASSERT_NE(hw, nullptr);
    EXPECT_FLOAT_EQ(hw[4], 0.9f);
}

// A score equal to its class's threshold is kept; scale_mode 2 puts all the padding above the
// content; suppression is switched on by nms_all or by any class's limit once per-class limits
// are given; thresholds of another row count refuse the call before the result is touched.
TEST(Kernels_Detr, thresholdEqualityBottomPaddingSwitchAndRefusals) {
    Handle h;
    {
        DetrCase d({{0, 0.3f, 0, 0, 0.5f, 0.5f}}, 1, 4);
        ASSERT_EQ(d.run(h), 0);
        EXPECT_EQ(d.rows(), 1);
    }
    for (const int align : {0, 1}) {
        // Content 360 rows below 280 padding rows: cy 460 network pixels is the middle (the
        // whole padding above it, also as an integer offset).
        DetrCase d({{0, 0.9f, 0.4f, 0.6875f, 0.6f, 0.75f}}, 1, 4);
        d.cfg.orig_width = 1920, d.cfg.orig_height = 1080, d.cfg.scale_mode = 2;
        d.cfg.correct_align_size = align;
        ASSERT_EQ(d.run(h), 0);
        EXPECT_NEAR(d.row(0)[1], 0.5f, 1e-6) << "correct_align_size " << align;
    }
    {
        // Content 360 columns between 140 padding columns either side, the offset in integers.
        DetrCase d({{0, 0.9f, 0.45f, 0.4f, 0.55f, 0.6f}}, 1, 4);
        d.cfg.orig_width = 1080, d.cfg.orig_height = 1920, d.cfg.correct_align_size = 1;
        ASSERT_EQ(d.run(h), 0);
        EXPECT_NEAR(d.row(0)[0], 0.5f, 1e-6);
        EXPECT_NEAR(d.row(0)[2], 64.0f / 360, 1e-6);
    }
    struct Switch {
        float nmsAll, limit0, limit1;
        int rows;
    } switches[] = {
        {0.1f, 1.0f, 1.0f, 1},  // nms_all below 1 suppresses across classes
        {1.0f, 1.0f, 0.3f, 1},  // the second class's limit turns suppression on
        {1.0f, 1.0f, 1.0f, 2},  // every limit at 1 and nms_all 1: off
    };
    for (const Switch& k : switches) {
        DetrCase o({{1, 0.9f, 0.1f, 0.1f, 0.5f, 0.5f}, {1, 0.8f, 0.12f, 0.1f, 0.52f, 0.5f}}, 2, 4);
        Mat limits(kvkt::nd, {2}, ZVOP_MATRIX_32F);
        limits.data<float>()[0] = k.limit0;
        limits.data<float>()[1] = k.limit1;
        o.cfg.nms_class = limits.get();
        o.cfg.nms_all = k.nmsAll;
        ASSERT_EQ(o.run(h), 0);
        EXPECT_EQ(o.rows(), k.rows) << k.nmsAll << " " << k.limit1;
    }
    DetrCase d({{0, 0.9f, 0, 0, 0.5f, 0.5f}}, 2, 4);
    Mat twoRows(kvkt::nd, {2, 2}, ZVOP_MATRIX_32F);
    d.cfg.thresh = twoRows.get();
    ZVOP_Matrix_SetActiveRange(d.result.get(), 0, 0, 5);
    LogCapture log;
    EXPECT_EQ(Detr_c(h.unit(), &d.cfg, d.cls.get(), d.box.get(), d.score.get(), d.result.get()),
              -1);
    EXPECT_TRUE(log.has("thresh_size:2 is != 1 or 2"));
    EXPECT_EQ(d.rows(), 5);
    d.cfg.thresh = nullptr;
    EXPECT_EQ(Detr_c(h.unit(), &d.cfg, d.cls.get(), d.box.get(), d.score.get(), d.result.get()),
              -1);
    EXPECT_TRUE(log.has("thresh is NULL"));
    EXPECT_EQ(d.rows(), 5);
}

// correct_align_size 2 rounds the content size and the half padding down to even on either
// side; a full group keeps its first row of the lowest score when a better one comes and does
// not give a row to an equal score; a per-class limit of exactly 0.999 leaves suppression off.
TEST(Kernels_Detr, evenRoundingFullGroupTiesAndLimitBoundary) {
    Handle h;
    {
        // Content 362 rows, padding 278: the offset is 138 rows, not 139.
        DetrCase d({{0, 0.9f, 0.4f, 287.0f / 640, 0.6f, 351.0f / 640}}, 1, 4);
        d.cfg.orig_width = 640, d.cfg.orig_height = 362, d.cfg.correct_align_size = 2;
        ASSERT_EQ(d.run(h), 0);
        EXPECT_NEAR(d.row(0)[1], 0.5f, 1e-5);
        EXPECT_NEAR(d.row(0)[3], 64.0f / 362, 1e-5);
    }
    {
        // Content 363 columns rounded to 362, padding 278: offset 138 columns.
        DetrCase d({{0, 0.9f, 287.0f / 640, 0.4f, 351.0f / 640, 0.6f}}, 1, 4);
        d.cfg.orig_width = 363, d.cfg.orig_height = 640, d.cfg.correct_align_size = 2;
        ASSERT_EQ(d.run(h), 0);
        EXPECT_NEAR(d.row(0)[0], 0.5f, 1e-5);
        EXPECT_NEAR(d.row(0)[2], 64.0f / 362, 1e-5);
    }
    struct Full {
        float thirdScore;
        float cx0, cx1;
    } fulls[] = {
        {0.5f, 0.05f, 0.25f},  // equal to the lowest: dropped
        {0.7f, 0.45f, 0.25f},  // better: takes the first of the two lowest rows
    };
    for (const Full& k : fulls) {
        DetrCase d({{0, 0.5f, 0, 0, 0.1f, 0.1f},
                    {0, 0.5f, 0.2f, 0, 0.3f, 0.1f},
                    {0, k.thirdScore, 0.4f, 0, 0.5f, 0.1f}},
                   1, 2);
        ASSERT_EQ(d.run(h), 0);
        ASSERT_EQ(d.rows(), 2);
        EXPECT_NEAR(d.row(0)[0], k.cx0, 1e-6) << k.thirdScore;
        EXPECT_NEAR(d.row(1)[0], k.cx1, 1e-6) << k.thirdScore;
    }
    for (const float limit : {0.999f, 0.99f}) {
        DetrCase o({{0, 0.9f, 0.1f, 0.1f, 0.5f, 0.5f}, {0, 0.8f, 0.1f, 0.1f, 0.5f, 0.5f}}, 1, 4);
        Mat limits(kvkt::nd, {1}, ZVOP_MATRIX_32F);
        limits.data<float>()[0] = limit;
        o.cfg.nms_class = limits.get();
        ASSERT_EQ(o.run(h), 0);
        EXPECT_EQ(o.rows(), limit < 0.999f ? 1 : 2) << limit;
    }
}

namespace {

struct ProposalCase {
    Handle& h;
    ZVIVS_ALG_PROPOSAL_HANDLE p = nullptr;
    float ratio[2] = {1.0f, 1.0f}, scale[1] = {1.0f};
    int created = -1;
    // `anchors` anchors a cell (1 or 2), all of the ratio `anchorRatio`.
    ProposalCase(Handle& hh, int pre, int post, float nms, int itemW, int itemH,
                 float anchorRatio = 1.0f, uint32_t minSize = 4, uint32_t anchors = 1)
        : h(hh) {
        ratio[0] = ratio[1] = anchorRatio;
        ZVIVS_ALG_Proposal_Param prm{};
        prm.ratio_size = anchors;
        prm.scale_size = 1;
        prm.ratio = ratio;
        prm.scale = scale;
        prm.feat_stride = 16;
        prm.base_size = 16;
        prm.min_size = minSize;
        prm.pre_nms_topn = pre;
        prm.post_nms_topn = post;
        prm.nms_thresh = nms;
        prm.only_positive = 1;
        prm.bottom_item_w = itemW;
        prm.bottom_item_h = itemH;
        created = ZVIVS_ALG_Proposal_Create(h.h, &p, &prm);
        EXPECT_EQ(created, 0);
    }
    ~ProposalCase() { ZVIVS_ALG_Proposal_Destroy(p); }
    int process(Mat& score, Mat& delta, Mat& info, Mat& roi, Mat* out = nullptr) {
        return ZVIVS_ALG_Proposal_Process(h.h, p, score.get(), delta.get(), info.get(), roi.get(),
                                          out ? out->get() : nullptr);
    }
};

// The rows the proposal layer left in `roi`.
int32_t roiRows(Mat& roi) {
    int32_t st = 0, len = 0;
    ZVOP_Matrix_GetActiveRange(roi.get(), 0, &st, &len);
    return len;
}

}  // namespace

TEST(Kernels_Proposal, decodeOrderSuppressAndRows) {
    Handle h;
    const int N = 2, H = 2, W = 3;
    Mat score(kvkt::nd, {N, 1, H, W}, ZVOP_MATRIX_32F),
        delta(kvkt::nd, {N, 4, H, W}, ZVOP_MATRIX_32F);
    Mat info(kvkt::nd, {N, 3}, ZVOP_MATRIX_32F), roi(kvkt::nd, {16, 5}, ZVOP_MATRIX_32F),
        outScore(kvkt::nd, {16}, ZVOP_MATRIX_32F);
    std::memset(delta.data<float>(), 0, N * 4 * H * W * 4);
    const float s[12] = {0.1f, 0.9f, 0.3f, 0.8f, 0.2f, 0.7f, 0.5f, 0.5f, 0.4f, 0.6f, 0.3f, 0.2f};
    std::memcpy(score.data<float>(), s, sizeof s);
    for (int i = 0; i < N; ++i) {
        info.data<float>()[3 * i] = 40;      // height
        info.data<float>()[3 * i + 1] = 40;  // width
        info.data<float>()[3 * i + 2] = 1;
    }
    {
        ProposalCase pc(h, 100, 3, 0.7f, W, H);
        ASSERT_EQ(pc.process(score, delta, info, roi, &outScore), 0);
        int32_t len = roiRows(roi);
        EXPECT_EQ(len, 6);
        // Image 0: scores 0.9 (x 1, y 0), 0.8 (x 0, y 1), 0.7 (x 2, y 1). The anchor 0..15
        // shifted by 16 decodes to x 16..32: its centre plus and minus half its 16 pixels.
        const float* r = roi.data<float>();
        EXPECT_EQ(r[0], 0.0f);
        EXPECT_EQ(r[1], 16.0f);
        EXPECT_EQ(r[3], 32.0f);
        EXPECT_EQ(outScore.data<float>()[0], 0.9f);
        EXPECT_EQ(outScore.data<float>()[2], 0.7f);
        EXPECT_EQ(r[5 * 3], 1.0f) << "the second image's rows follow";
        EXPECT_EQ(outScore.data<float>()[3], 0.6f);
        // A box reaching beyond the image is clipped to its last column (x 2: 32..47 -> 39).
        EXPECT_EQ(r[5 * 2 + 3], 39.0f);
    }
    {
        ProposalCase pc(h, 100, 1, 0.7f, W, H);
        ASSERT_EQ(pc.process(score, delta, info, roi, &outScore), 0);
        int32_t st = 0, len = 0;
        ZVOP_Matrix_GetActiveRange(roi.get(), 0, &st, &len);
        EXPECT_EQ(len, 2) << "post_nms_topn 1: the best of each image";
        EXPECT_EQ(outScore.data<float>()[0], 0.9f);
        EXPECT_EQ(outScore.data<float>()[1], 0.6f);
        // One image keeping one proposal: both outputs hold exactly that row.
        for (Mat* m : {&score, &delta, &info}) ZVOP_Matrix_SetActiveRange(m->get(), 0, 0, 1);
        ASSERT_EQ(pc.process(score, delta, info, roi, &outScore), 0);
        ZVOP_Matrix_GetActiveRange(roi.get(), 0, &st, &len);
        EXPECT_EQ(len, 1);
        ZVOP_Matrix_GetActiveRange(outScore.get(), 0, &st, &len);
        EXPECT_EQ(len, 1);
        for (Mat* m : {&score, &delta, &info}) ZVOP_Matrix_SetActiveRange(m->get(), 0, 0, N);
    }
    {
        // No image, so no proposal: the rows keep their range, the scores are emptied.
        ProposalCase pc(h, 100, 3, 0.7f, W, H);
        ZVOP_Matrix_SetActiveRange(roi.get(), 0, 0, 5);
        for (Mat* m : {&score, &delta, &info}) ZVOP_Matrix_SetActiveRange(m->get(), 0, 0, 0);
        ASSERT_EQ(pc.process(score, delta, info, roi, &outScore), 0);
        int32_t st = 0, len = 0;
        ZVOP_Matrix_GetActiveRange(roi.get(), 0, &st, &len);
        EXPECT_EQ(len, 5);
        ZVOP_Matrix_GetActiveRange(outScore.get(), 0, &st, &len);
        EXPECT_EQ(len, 0);
        for (Mat* m : {&score, &delta, &info}) ZVOP_Matrix_SetActiveRange(m->get(), 0, 0, N);
    }
    {
        // More proposals than the output has rows: refused rather than written past its end.
        ProposalCase pc(h, 100, 3, 0.7f, W, H);
        Mat small(kvkt::nd, {4, 5}, ZVOP_MATRIX_32F);
        LogCapture log;
        EXPECT_EQ(ZVIVS_ALG_Proposal_Process(h.h, pc.p, score.get(), delta.get(), info.get(),
                                             small.get(), nullptr),
                  -1);
    }
    for (int channel : {2, 3}) {
        // The best box of image 0 made narrower or lower than min_size 4: it scores 0 and is
        // dropped, whichever of its sides is short.
        float* d = delta.data<float>() + (channel * H + 0) * W + 1;
        *d = std::log(0.1f);
        ProposalCase pc(h, 100, 3, 0.7f, W, H);
        ASSERT_EQ(pc.process(score, delta, info, roi, &outScore), 0);
        EXPECT_EQ(outScore.data<float>()[0], 0.8f) << "channel " << channel;
        *d = 0;
    }
    {
        // A feature map larger than the handle's table is refused.
        ProposalCase pc(h, 100, 3, 0.7f, 2, 2);
        LogCapture log;
        EXPECT_EQ(pc.process(score, delta, info, roi, &outScore), -1);
    }
}

// With background planes first the object scores are read from the second half; a fourth
// column of the image information is the width scale unless it is negative, when the height
// scale serves for the width too. The boxes are 16 pixels wide and over 20 high.
TEST(Kernels_Proposal, backgroundPlanesAndTheWidthScale) {
    Handle h;
    struct Case {
        int infoColumns;
        float heightScale, widthScale, best;
    } cases[] = {{3, 1, 0, 0.6f},     {4, 1, 1.0f, 0.6f},  {4, 1, 5.0f, 0.0f},
                 {4, 5, -1.0f, 0.0f}, {4, 1, 4.25f, 0.6f},  // 4.25: 17 wide, as wide as needed
                 {4, 5, 0.0f, 0.6f}};  // a width scale of 0 is not negative: it holds
    for (const Case& k : cases) {
        Mat score(kvkt::nd, {1, 2, 1, 2}, ZVOP_MATRIX_32F),
            delta(kvkt::nd, {1, 4, 1, 2}, ZVOP_MATRIX_32F);
        Mat info(kvkt::nd, {1, k.infoColumns}, ZVOP_MATRIX_32F),
            roi(kvkt::nd, {4, 5}, ZVOP_MATRIX_32F), outScore(kvkt::nd, {4}, ZVOP_MATRIX_32F);
        std::memset(delta.data<float>(), 0, 8 * 4);
        delta.data<float>()[6] = delta.data<float>()[7] = std::log(2.0f);  // th: twice as high
        const float s[4] = {0.99f, 0.99f, 0.3f, 0.6f};  // background, then object scores
        std::memcpy(score.data<float>(), s, sizeof s);
        const float im[4] = {40, 40, k.heightScale, k.widthScale};
        std::memcpy(info.data<float>(), im, sizeof(float) * k.infoColumns);
        float ratios[1] = {1.0f}, scales[1] = {1.0f};
        ZVIVS_ALG_Proposal_Param prm{};
        prm.ratio_size = prm.scale_size = 1;
        prm.ratio = ratios;
        prm.scale = scales;
        prm.feat_stride = 16;
        prm.base_size = 16;
        prm.min_size = 4;  // times a scale of 5: wider than the 16-pixel boxes
        prm.pre_nms_topn = 10;
        prm.post_nms_topn = 3;
        prm.nms_thresh = 0.7f;
        prm.only_positive = 0;
        prm.bottom_item_w = 2;
        prm.bottom_item_h = 1;
        ZVIVS_ALG_PROPOSAL_HANDLE p = nullptr;
        ASSERT_EQ(ZVIVS_ALG_Proposal_Create(h.h, &p, &prm), 0);
        ASSERT_EQ(ZVIVS_ALG_Proposal_Process(h.h, p, score.get(), delta.get(), info.get(),
                                             roi.get(), outScore.get()),
                  0);
        EXPECT_EQ(outScore.data<float>()[0], k.best)
            << k.infoColumns << " " << k.heightScale << " " << k.widthScale;
        ZVIVS_ALG_Proposal_Destroy(p);
    }
}

// Equal scores are ordered as the partial quicksort leaves them (scores 0.5 0.5 0.9 come out as
// positions 2 1 0), and a box starting beyond the image is clipped to its last column (one pixel
// wide, its score is zeroed, yet it is kept as the fourth row).
TEST(Kernels_Proposal, equalScoresInTheSortsOrderAndClippedStarts) {
    Handle h;
    const int W = 4;
    Mat score(kvkt::nd, {1, 1, 1, W}, ZVOP_MATRIX_32F),
        delta(kvkt::nd, {1, 4, 1, W}, ZVOP_MATRIX_32F);
    Mat info(kvkt::nd, {1, 3}, ZVOP_MATRIX_32F), roi(kvkt::nd, {8, 5}, ZVOP_MATRIX_32F);
    std::memset(delta.data<float>(), 0, 4 * W * 4);
    const float s[W] = {0.5f, 0.5f, 0.9f, 0.5f};
    std::memcpy(score.data<float>(), s, sizeof s);
    const float im[3] = {40, 40, 1};
    std::memcpy(info.data<float>(), im, sizeof im);
    ProposalCase pc(h, 10, 8, 0.7f, W, 1);
    ASSERT_EQ(pc.process(score, delta, info, roi), 0);
    int32_t len = roiRows(roi);
    ASSERT_EQ(len, 4);
    const float* r = roi.data<float>();
    // Anchors 16 wide at x 0, 16, 32 and 48; the last lies beyond the 40-pixel image.
    const float x1[4] = {32, 16, 0, 39};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r[5 * k + 1], x1[k]) << k;
}

TEST(Kernels_Proposal, identicalBoxesAndTheThreshold) {
    Handle h;
    Mat score(kvkt::nd, {1, 2, 1, 1}, ZVOP_MATRIX_32F),
        delta(kvkt::nd, {1, 8, 1, 1}, ZVOP_MATRIX_32F), info(kvkt::nd, {1, 3}, ZVOP_MATRIX_32F),
        roi(kvkt::nd, {4, 5}, ZVOP_MATRIX_32F);
    std::memset(delta.data<float>(), 0, 32);
    score.data<float>()[0] = 0.4f;
    score.data<float>()[1] = 0.8f;
    const float im[3] = {100, 100, 1};
    std::memcpy(info.data<float>(), im, sizeof im);
    for (float nms : {0.7f, 0.999f, 1.0f}) {
        ProposalCase pc(h, 10, 4, nms, 1, 1, 1.0f, 0, 2);
        ASSERT_EQ(pc.created, 0);
        ASSERT_EQ(pc.process(score, delta, info, roi), 0);
        EXPECT_EQ(roiRows(roi), nms < 1.0f ? 1 : 2) << nms;
    }
}

// The centre moves by tx times the anchor's width and ty times its height (a ratio-0.5 anchor,
// -3.5..18.5 x 2..13, is 23 wide and 12 high); the second row's anchor is shifted down by one
// stride and its box, moved below the 40-pixel image, is clipped to row 39.
TEST(Kernels_Proposal, deltasMoveByTheAnchorsSidesAndRowsClipToTheLastLine) {
    Handle h;
    Mat score(kvkt::nd, {1, 1, 2, 1}, ZVOP_MATRIX_32F),
        delta(kvkt::nd, {1, 4, 2, 1}, ZVOP_MATRIX_32F), info(kvkt::nd, {1, 3}, ZVOP_MATRIX_32F),
        roi(kvkt::nd, {4, 5}, ZVOP_MATRIX_32F);
    std::memset(delta.data<float>(), 0, 8 * 4);
    float* d = delta.data<float>();  // plane-major: tx (y 0, y 1), ty (y 0, y 1), tw, th
    d[0] = 1.0f;                     // cell y 0: tx 1
    d[1] = 1.0f;                     // cell y 1: tx 1
    d[3] = 2.0f;                     // cell y 1: ty 2
    score.data<float>()[0] = 0.9f;
    score.data<float>()[1] = 0.8f;
    const float im[3] = {40, 100, 1};
    std::memcpy(info.data<float>(), im, sizeof im);
    ProposalCase pc(h, 10, 4, 0.7f, 1, 2, 0.5f, 0);
    ASSERT_EQ(pc.process(score, delta, info, roi), 0);
    int32_t len = roiRows(roi);
    ASSERT_EQ(len, 2);
    const float* r = roi.data<float>();
    // Centre x 23 * 1 + (-3.5 + 11.5) = 31, y 2 + 6 = 8: the box 19.5..42.5 x 2..14.
    const float first[4] = {19.5f, 2, 42.5f, 14};
    // Centre y 12 * 2 + (18 + 6) = 48: rows 42..54, both clipped to 39.
    const float second[4] = {19.5f, 39, 42.5f, 39};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(r[1 + k], first[k]) << k;
        EXPECT_EQ(r[5 + 1 + k], second[k]) << k;
    }
    // With two anchors, the second one's deltas are planes 4..7: ty 1 moves its box down 16.
    Mat score2(kvkt::nd, {1, 2, 1, 1}, ZVOP_MATRIX_32F),
        delta2(kvkt::nd, {1, 8, 1, 1}, ZVOP_MATRIX_32F);
    std::memset(delta2.data<float>(), 0, 8 * 4);
    delta2.data<float>()[5] = 1.0f;
    score2.data<float>()[0] = 0.4f;
    score2.data<float>()[1] = 0.8f;
    ProposalCase pc2(h, 10, 4, 0.7f, 1, 1, 1.0f, 0, 2);
    ASSERT_EQ(pc2.created, 0);
    ASSERT_EQ(pc2.process(score2, delta2, info, roi), 0);
    len = roiRows(roi);
    ASSERT_EQ(len, 2);
    EXPECT_EQ(r[2], 16.0f) << "the second anchor's box, moved down";
    EXPECT_EQ(r[4], 32.0f);
    EXPECT_EQ(r[5 + 2], 0.0f) << "the first anchor's box, in place";
}

// Only the pre_nms_topn best enter suppression, and the partial sort settles all of those: with
// scores 0.9 0.1 0.5 0.3 and a limit of 2 the rows are 0.9 and 0.5. Boxes of 17 columns at a
// stride of 16 share one column: the better one on the right suppresses its left neighbour once
// the one-column overlap (17 / 561) exceeds the threshold.
TEST(Kernels_Proposal, thePreSuppressionCutAndBoxesSharingOneColumn) {
    Handle h;
    const float im[3] = {40, 100, 1};
    {
        const int W = 4;
        Mat score(kvkt::nd, {1, 1, 1, W}, ZVOP_MATRIX_32F),
            delta(kvkt::nd, {1, 4, 1, W}, ZVOP_MATRIX_32F), info(kvkt::nd, {1, 3}, ZVOP_MATRIX_32F),
            roi(kvkt::nd, {8, 5}, ZVOP_MATRIX_32F), out(kvkt::nd, {8}, ZVOP_MATRIX_32F);
        std::memset(delta.data<float>(), 0, 4 * W * 4);
        const float s[W] = {0.9f, 0.1f, 0.5f, 0.3f};
        std::memcpy(score.data<float>(), s, sizeof s);
        std::memcpy(info.data<float>(), im, sizeof im);
        ProposalCase pc(h, 2, 8, 0.7f, W, 1);
        ASSERT_EQ(pc.process(score, delta, info, roi, &out), 0);
        int32_t len = roiRows(roi);
        ASSERT_EQ(len, 2);
        EXPECT_EQ(out.data<float>()[0], 0.9f);
        EXPECT_EQ(out.data<float>()[1], 0.5f);
        EXPECT_EQ(roi.data<float>()[5 + 1], 32.0f);
    }
    struct Case {
        float nms;
        int rows;
    } cases[] = {{0.03f, 1}, {0.031f, 2}};
    for (const Case& k : cases) {
        Mat score(kvkt::nd, {1, 1, 1, 2}, ZVOP_MATRIX_32F),
            delta(kvkt::nd, {1, 4, 1, 2}, ZVOP_MATRIX_32F), info(kvkt::nd, {1, 3}, ZVOP_MATRIX_32F),
            roi(kvkt::nd, {4, 5}, ZVOP_MATRIX_32F);
        std::memset(delta.data<float>(), 0, 8 * 4);
        score.data<float>()[0] = 0.5f;  // x 0..16
        score.data<float>()[1] = 0.9f;  // x 16..32
        std::memcpy(info.data<float>(), im, sizeof im);
        ProposalCase pc(h, 10, 4, k.nms, 2, 1);
        ASSERT_EQ(pc.process(score, delta, info, roi), 0);
        int32_t len = roiRows(roi);
        EXPECT_EQ(len, k.rows) << k.nms;
        EXPECT_EQ(roi.data<float>()[1], 16.0f) << k.nms;
    }
}

namespace {

// One layer of 2 x 3 positions, anchors of 10 x 10 pixels at (10 x, 10 y), zero deltas, four
// tokens; class id 1 is token 0, class id 2 is tokens 1 and 2 with a second list of token 3.
struct VlCase {
    static constexpr int H = 2, W = 3, T = 4;
    Mat logits{kvkt::nd, {1, H* W, T}, ZVOP_MATRIX_32F};
    Mat box{kvkt::nd, {1, 4, H, W}, ZVOP_MATRIX_32F};
    Mat anchor{kvkt::nd, {4, H* W}, ZVOP_MATRIX_32F};
    Mat ids{kvkt::nd, {2}, ZVOP_MATRIX_32S};
    Mat lists{kvkt::nd, {3, 2, 3}, ZVOP_MATRIX_32S};
    Mat thresh{kvkt::nd, {1, 2}, ZVOP_MATRIX_32F};
    Mat result{10, 16, ZVOP_MATRIX_32F};
    zvop_matrix_t tokenMap[2];
    zvivs_alg_utils_vl_fusion_head_config_t cfg{};

    VlCase() {
        std::memset(box.data<float>(), 0, 4 * H * W * 4);
        float* a = anchor.data<float>();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int p = y * W + x;
                a[p] = 10.0f * x, a[H * W + p] = 10.0f * y;
                a[2 * H * W + p] = 10.0f * x + 9, a[3 * H * W + p] = 10.0f * y + 9;
            }
        ids.data<int32_t>()[0] = 1;
        ids.data<int32_t>()[1] = 2;
        const int32_t t[18] = {-5555, -5555, -5555, -5555, -5555, -5555,   // id 0: unused
                               0,     -5555, -5555, -5555, -5555, -5555,   // id 1
                               1,     2,     -5555, 3,     -5555, -5555};  // id 2
        std::memcpy(lists.data<int32_t>(), t, sizeof t);
        tokenMap[0] = ids.get();
        tokenMap[1] = lists.get();
        thresh.data<float>()[0] = thresh.data<float>()[1] = 0.5f;
        cfg.score_agg = ZVIVS_ALG_UTILS_VL_SCORE_AGG_MEAN;
        cfg.classes = 2;
        cfg.candidates_per_layer = 10;
        cfg.token_map = tokenMap;
        cfg.nms_all = 0.5f;
        cfg.thresh = thresh.get();
        cfg.orig_width = cfg.orig_height = cfg.net_width = cfg.net_height = 100;
        cfg.maxObjectNum = 10;
        setLogits(-10.0f);
    }
    void setLogits(float v) {
        for (int i = 0; i < H * W * T; ++i) logits.data<float>()[i] = v;
    }
    float& logit(int x, int y, int t) { return logits.data<float>()[(y * W + x) * T + t]; }
    int run(Handle& h) {
        zvop_matrix_t l = logits.get(), b = box.get(), an = anchor.get();
        return ZVIVS_ALG_Utils_VL_Fusion_Head(h.h, &cfg, &l, nullptr, &b, nullptr, &an, 1,
                                              result.get());
    }
    int rows() const {
        int32_t s = 0, l = -1;
        ZVOP_Matrix_GetActiveRange(result.get(), 0, &s, &l);
        return l;
    }
    const float* row(int r) const {
        return static_cast<const float*>(ZVOP_Matrix_Ptr(result.get(), r, 0));
    }
    int32_t id(int r) const {
        int32_t v;
        std::memcpy(&v, row(r) + 5, 4);
        return v;
    }
};

float sigmoid(float v) {
    return 1.0f / (1.0f + std::exp(-v));
}

}  // namespace

TEST(Kernels_VLFusionHead, aggregationBoxesAndNormalisation) {
    Handle h;
    VlCase v;
    v.logit(1, 0, 0) = 2.0f;                           // class id 1 at (1, 0)
    v.logit(2, 1, 1) = 3.0f, v.logit(2, 1, 2) = 1.0f;  // class id 2 at (2, 1), mean of two tokens
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 2);
    EXPECT_EQ(v.id(0), 1);
    EXPECT_FLOAT_EQ(v.row(0)[4], std::sqrt(sigmoid(2.0f)));
    EXPECT_FLOAT_EQ(v.row(0)[0], 14.5f / 100);
    EXPECT_FLOAT_EQ(v.row(0)[1], 4.5f / 100);
    EXPECT_FLOAT_EQ(v.row(0)[2], 10.0f / 100);
    EXPECT_EQ(v.id(1), 2);
    EXPECT_FLOAT_EQ(v.row(1)[4], std::sqrt((sigmoid(3.0f) + sigmoid(1.0f)) / 2));

    // A box whose decoded corners cross (a one-pixel anchor shrunk by its delta) is dropped too.
    v.anchor.data<float>()[2 * VlCase::H * VlCase::W + 1] = 10.0f;  // x2 = x1 at (1, 0)
    v.box.data<float>()[2 * VlCase::H * VlCase::W + 1] = -20.0f;    // tw
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 1);
    EXPECT_EQ(v.id(0), 2);
    v.anchor.data<float>()[2 * VlCase::H * VlCase::W + 1] = 19.0f;
    v.box.data<float>()[2 * VlCase::H * VlCase::W + 1] = 0.0f;

    // A decoded box narrower than min_box_width is dropped before suppression.
    v.cfg.min_box_width = 11;
    ASSERT_EQ(v.run(h), 0);
    EXPECT_EQ(v.rows(), 0);
    v.cfg.min_box_width = 0;

    // POWER2 with a probability threshold of 0 admits every single-token position (logit
    // threshold -1000000); its score is the probability itself.
    v.cfg.score_agg = ZVIVS_ALG_UTILS_VL_SCORE_AGG_POWER2;
    v.thresh.data<float>()[0] = 0.0f;
    v.thresh.data<float>()[1] = 1.0f;
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 6);
    EXPECT_FLOAT_EQ(v.row(1)[4], sigmoid(2.0f));
    // Only the best candidates_per_layer stay, whatever their order of visit.
    v.cfg.candidates_per_layer = 2;
    v.logit(0, 1, 0) = 5.0f;
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 2);
    EXPECT_FLOAT_EQ(std::max(v.row(0)[4], v.row(1)[4]), sigmoid(5.0f));
    EXPECT_FLOAT_EQ(std::min(v.row(0)[4], v.row(1)[4]), sigmoid(2.0f));

    // A probability threshold of 1 (logit threshold 1000000) admits a single token's logit of
    // 1000000 and none below it.
    v.cfg.candidates_per_layer = 10;
    v.setLogits(-10.0f);
    v.thresh.data<float>()[0] = 1.0f;
    v.logit(1, 0, 0) = 1000000.0f;
    v.logit(2, 0, 0) = 999999.0f;
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 1);
    EXPECT_EQ(v.id(0), 1);
    EXPECT_FLOAT_EQ(v.row(0)[0], 14.5f / 100);
    EXPECT_FLOAT_EQ(v.row(0)[4], 1.0f);
}

// A threshold of 0 admits even a single token far below any probability threshold a logit could
// give (-60, probability about 1e-26); with candidates_per_layer full an equal score does not
// replace a kept one, and a stronger one replaces the first of the equal weakest, in its place.
TEST(Kernels_VLFusionHead, zeroThresholdAndTheCandidatesKeptPerLayer) {
    Handle h;
    VlCase v;
    v.cfg.score_agg = ZVIVS_ALG_UTILS_VL_SCORE_AGG_POWER2;
    v.thresh.data<float>()[0] = 0.0f;
    v.thresh.data<float>()[1] = 1.0f;  // class id 2 never
    v.setLogits(-60.0f);
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 6);
    EXPECT_GT(v.row(0)[4], 0.0f);

    v.cfg.score_agg = ZVIVS_ALG_UTILS_VL_SCORE_AGG_MEAN;
    v.thresh.data<float>()[0] = 0.5f;
    v.setLogits(-10.0f);
    v.cfg.candidates_per_layer = 1;
    v.logit(0, 0, 0) = 2.0f;  // visited first
    v.logit(2, 1, 0) = 2.0f;  // the same score, later
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 1);
    EXPECT_FLOAT_EQ(v.row(0)[0], 4.5f / 100);

    v.setLogits(-10.0f);
    v.cfg.candidates_per_layer = 2;
    v.logit(0, 0, 0) = 2.0f;
    v.logit(1, 0, 0) = 2.0f;
    v.logit(2, 0, 0) = 3.0f;  // takes the place of (0, 0)
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 2);
    EXPECT_FLOAT_EQ(v.row(0)[0], 24.5f / 100);
    EXPECT_FLOAT_EQ(v.row(1)[0], 14.5f / 100);
}

// A decoded box of a single column (x1 = x2) is a box one pixel wide; with zero-based class ids
// the id 0 is a class like any other; a per-class overlap limit suppresses within its class only
// above its own value.
TEST(Kernels_VLFusionHead, singleColumnBoxesClassZeroAndPerClassOverlap) {
    Handle h;
    VlCase v;
    constexpr int P = VlCase::H * VlCase::W;
    v.logit(1, 0, 0) = 2.0f;
    v.anchor.data<float>()[2 * P + 1] = 10.0f;  // x2 = x1 at (1, 0): one column wide
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 1);
    EXPECT_FLOAT_EQ(v.row(0)[2], 1.0f / 100);
    EXPECT_FLOAT_EQ(v.row(0)[0], 10.0f / 100);
    v.anchor.data<float>()[2 * P + 1] = 19.0f;

    v.cfg.zero_based_class_id = 1;
    v.ids.data<int32_t>()[0] = 0;  // class index 0
    v.ids.data<int32_t>()[1] = 5;  // outside the classes: skipped
    v.lists.data<int32_t>()[0] = 0;
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 1);
    EXPECT_EQ(v.id(0), 0);
    EXPECT_FLOAT_EQ(v.row(0)[4], std::sqrt(sigmoid(2.0f)));

    // (0, 0) and (1, 0) of one class, the second anchor moved to overlap the first by 7 of 10
    // columns: an iou of 70 / 130.
    v.logit(0, 0, 0) = 2.0f;
    v.anchor.data<float>()[1] = 3.0f, v.anchor.data<float>()[2 * P + 1] = 12.0f;
    v.cfg.nms_all = 0.9f;
    Mat perClass(kvkt::nd, {1, 2}, ZVOP_MATRIX_32F);
    v.cfg.nms_class = perClass.get();
    for (const float limit : {0.9f, 0.5f}) {
        SCOPED_TRACE(limit);
        perClass.data<float>()[0] = perClass.data<float>()[1] = limit;
        ASSERT_EQ(v.run(h), 0);
        EXPECT_EQ(v.rows(), limit > 0.6f ? 2 : 1);
    }
}

// Logits of four dimensions give the same detections: (1, H, W, T) with the tokens in dimension 3,
// (1, positions, T, 1) in dimension 2; without a token map there is nothing to score.
TEST(Kernels_VLFusionHead, fourDimensionalLogitsAndNoTokenMap) {
    Handle h;
    VlCase v;
    constexpr int H = VlCase::H, W = VlCase::W, T = VlCase::T;
    v.logit(1, 0, 0) = 2.0f;
    v.logit(2, 1, 1) = 3.0f, v.logit(2, 1, 2) = 1.0f;
    Mat byRow(kvkt::nd, {1, H, W, T}, ZVOP_MATRIX_32F),
        byToken(kvkt::nd, {1, H * W, T, 1}, ZVOP_MATRIX_32F);
    std::memcpy(byRow.data<float>(), v.logits.data<float>(), H * W * T * 4);
    std::memcpy(byToken.data<float>(), v.logits.data<float>(), H * W * T * 4);
    for (Mat* m : {&byRow, &byToken}) {
        zvop_matrix_t l = m->get(), b = v.box.get(), an = v.anchor.get();
        ASSERT_EQ(0, ZVIVS_ALG_Utils_VL_Fusion_Head(h.h, &v.cfg, &l, nullptr, &b, nullptr, &an, 1,
                                                    v.result.get()));
        ASSERT_EQ(v.rows(), 2);
        EXPECT_EQ(v.id(0), 1);
        EXPECT_FLOAT_EQ(v.row(0)[4], std::sqrt(sigmoid(2.0f)));
        EXPECT_EQ(v.id(1), 2);
    }
    v.cfg.token_map = nullptr;
    ASSERT_EQ(v.run(h), 0);
    EXPECT_EQ(v.rows(), 0);
}

// Two images: batch_current 0 takes the whole batch, (batch_start, batch_current) a part of it;
// each group of batch_group_size images writes its own maxObjectNum rows after the last group's;
// a range beyond the images of the deltas or of the logits is refused.
TEST(Kernels_VLFusionHead, theBatchRangeAndItsGroups) {
    Handle h;
    VlCase v;
    constexpr int H = VlCase::H, W = VlCase::W, T = VlCase::T;
    Mat logits(kvkt::nd, {2, H * W, T}, ZVOP_MATRIX_32F);
    Mat box(kvkt::nd, {2, 4, H, W}, ZVOP_MATRIX_32F);
    std::memset(box.data<float>(), 0, 2 * 4 * H * W * 4);
    float* l = logits.data<float>();
    for (int i = 0; i < 2 * H * W * T; ++i) l[i] = -10.0f;
    l[(0 * W + 1) * T] = 2.0f;              // image 0: class id 1 at (1, 0)
    l[(1 * W + 2) * T] = 1.0f;              // and a weaker one at (2, 1)
    l[H * W * T + (1 * W + 0) * T] = 3.0f;  // image 1: at (0, 1)
    auto run = [&]() {
        zvop_matrix_t lm = logits.get(), bm = box.get(), an = v.anchor.get();
        return ZVIVS_ALG_Utils_VL_Fusion_Head(h.h, &v.cfg, &lm, nullptr, &bm, nullptr, &an, 1,
                                              v.result.get());
    };
    auto image = [&](int r) {
        int32_t b;
        std::memcpy(&b, v.row(r) + 6, 4);
        return b;
    };
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(v.rows(), 3);
    EXPECT_EQ(image(0), 0);
    EXPECT_EQ(image(2), 1);

    v.cfg.batch_start = 1;
    v.cfg.batch_current = 1;
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(v.rows(), 1);
    EXPECT_EQ(image(0), 1);
    EXPECT_FLOAT_EQ(v.row(0)[4], std::sqrt(sigmoid(3.0f)));

    v.cfg.batch_start = v.cfg.batch_current = 0;
    v.cfg.batch_group_size = 1;
    v.cfg.maxObjectNum = 1;
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(v.rows(), 2);
    EXPECT_EQ(image(0), 0);
    EXPECT_FLOAT_EQ(v.row(0)[4], std::sqrt(sigmoid(2.0f)));  // the stronger of image 0
    EXPECT_EQ(image(1), 1);

    // Deltas of one image against logits of two: a range of both is refused, nothing read past
    // the deltas.
    Mat oneBox(kvkt::nd, {1, 4, H, W}, ZVOP_MATRIX_32F);
    std::memset(oneBox.data<float>(), 0, 4 * H * W * 4);
    v.cfg.batch_group_size = 0;
    v.cfg.batch_current = 2;
    zvop_matrix_t lm = logits.get(), bm = oneBox.get(), an = v.anchor.get();
    EXPECT_NE(0, ZVIVS_ALG_Utils_VL_Fusion_Head(h.h, &v.cfg, &lm, nullptr, &bm, nullptr, &an, 1,
                                                v.result.get()));
    // The other way round, logits of one image against deltas of two with the deltas' range.
    Mat oneLogits(kvkt::nd, {1, H * W, T}, ZVOP_MATRIX_32F);
    std::memcpy(oneLogits.data<float>(), l, H * W * T * 4);
    v.cfg.batch_current = 0;
    lm = oneLogits.get(), bm = box.get();
    EXPECT_NE(0, ZVIVS_ALG_Utils_VL_Fusion_Head(h.h, &v.cfg, &lm, nullptr, &bm, nullptr, &an, 1,
                                                v.result.get()));
}

// Every layer must hold the images of the range, not only the first: a later layer's deltas or
// logits, or a centerness map, of fewer images refuse the call before the result is touched.
TEST(Kernels_VLFusionHead, aRangeBeyondAnyLayersImagesIsRefused) {
    Handle h;
    constexpr int H = VlCase::H, W = VlCase::W, T = VlCase::T;
    auto filled = [](std::vector<int32_t> sizes) {
        Mat m(kvkt::nd, sizes, ZVOP_MATRIX_32F);
        size_t n = 1;
        for (int32_t s : sizes) n *= static_cast<size_t>(s);
        for (size_t i = 0; i < n; ++i) m.data<float>()[i] = -10.0f;
        return m;
    };
    Mat l2 = filled({2, H * W, T}), l1 = filled({1, H * W, T});
    Mat b2 = filled({2, 4, H, W}), b1 = filled({1, 4, H, W});
    Mat c2 = filled({2, 1, H, W}), c1 = filled({1, 1, H, W});
    struct Case {
        const char* what;
        zvop_matrix_t logits1, boxes1, center;
        int expected;
    } cases[] = {
        {"all layers of two images", l2.get(), b2.get(), c2.get(), 0},
        {"second layer's deltas of one image", l2.get(), b1.get(), nullptr, -1},
        {"second layer's logits of one image", l1.get(), b2.get(), nullptr, -1},
        {"centerness of one image", l2.get(), b2.get(), c1.get(), -1},
    };
    for (const Case& k : cases) {
        VlCase v;
        zvop_matrix_t logits[2] = {l2.get(), k.logits1};
        zvop_matrix_t boxes[2] = {b2.get(), k.boxes1};
        zvop_matrix_t anchors[2] = {v.anchor.get(), v.anchor.get()};
        zvop_matrix_t centers[2] = {k.center, k.center};
        ZVOP_Matrix_SetActiveRange(v.result.get(), 0, 0, 7);
        EXPECT_EQ(VL_Fusion_Head_c(h.unit(), &v.cfg, logits, nullptr, boxes,
                                   k.center ? centers : nullptr, anchors, 2, v.result.get()),
                  k.expected)
            << k.what;
        EXPECT_EQ(v.rows(), k.expected == 0 ? 0 : 7) << k.what;
    }
}

// Logits, anchors or centerness of fewer positions than the layer's deltas would be read past
// their ends: such a call through the public entry is refused and the result left empty.
TEST(Kernels_VLFusionHead, inputsOfFewerPositionsThanTheDeltasAreRefused) {
    Handle h;
    constexpr int H = VlCase::H, W = VlCase::W, T = VlCase::T;
    Mat fewLogits(kvkt::nd, {1, H * W - 1, T}, ZVOP_MATRIX_32F);
    Mat fewByToken(kvkt::nd, {1, H * W - 1, T, 1}, ZVOP_MATRIX_32F);  // tokens in dimension 2
    Mat fewAnchors(kvkt::nd, {4, H * W - 1}, ZVOP_MATRIX_32F);
    Mat fewCenters(kvkt::nd, {1, 1, H * W - 1}, ZVOP_MATRIX_32F);
    for (Mat* m : {&fewLogits, &fewByToken, &fewAnchors, &fewCenters}) {
        int32_t n = 1;
        for (int d = 0; d < ZVOP_Matrix_Ndims(m->get()); ++d) n *= ZVOP_Matrix_Size(m->get(), d);
        float* p = m->data<float>();
        for (int32_t i = 0; i < n; ++i) p[i] = 5.0f;  // every position it has would be kept
    }
    Mat center(kvkt::nd, {1, 1, H, W}, ZVOP_MATRIX_32F);
    std::memset(center.data<float>(), 0, H * W * 4);
    struct Case {
        const char* what;
        Mat *logits, *anchor, *center;
        int expected;
    };
    VlCase base;
    const Case cases[] = {
        {"all of the deltas' positions", &base.logits, &base.anchor, &center, 0},
        {"logits of fewer positions", &fewLogits, &base.anchor, nullptr, -1},
        {"four-dimensional logits of fewer positions", &fewByToken, &base.anchor, nullptr, -1},
        {"anchors of fewer positions", &base.logits, &fewAnchors, nullptr, -1},
        {"centerness of fewer positions", &base.logits, &base.anchor, &fewCenters, -1},
    };
    for (const Case& k : cases) {
        VlCase v;
        v.logit(1, 0, 0) = 2.0f;
        std::memcpy(base.logits.data<float>(), v.logits.data<float>(), H * W * T * 4);
        zvop_matrix_t l = k.logits->get(), b = v.box.get(), an = k.anchor->get();
        zvop_matrix_t ce = k.center ? k.center->get() : nullptr;
        EXPECT_EQ(ZVIVS_ALG_Utils_VL_Fusion_Head(h.h, &v.cfg, &l, nullptr, &b, ce ? &ce : nullptr,
                                                 &an, 1, v.result.get()),
                  k.expected)
            << k.what;
        EXPECT_EQ(v.rows(), k.expected == 0 ? 1 : 0) << k.what;
    }
}

// Alternative logits, when given, are read instead of the dot-product ones, image b of them
// starting b batch steps of the deltas in; ones too short for the last image of the range are
// refused rather than read past their end.
TEST(Kernels_VLFusionHead, alternativeLogitsAreReadInstead) {
    Handle h;
    constexpr int H = VlCase::H, W = VlCase::W, T = VlCase::T, P = H * W;
    // The deltas of two images have five planes: 30 values per image against 24 logits.
    Mat box1(kvkt::nd, {1, 4, H, W}, ZVOP_MATRIX_32F),
        box2(kvkt::nd, {2, 5, H, W}, ZVOP_MATRIX_32F);
    Mat dot1(kvkt::nd, {1, P, T}, ZVOP_MATRIX_32F), dot2(kvkt::nd, {2, P, T}, ZVOP_MATRIX_32F);
    Mat alt1(kvkt::nd, {1, P, T}, ZVOP_MATRIX_32F),
        short1(kvkt::nd, {1, P - 1, T}, ZVOP_MATRIX_32F);
    Mat alt2(kvkt::nd, {3, P, T}, ZVOP_MATRIX_32F), short2(kvkt::nd, {2, P, T}, ZVOP_MATRIX_32F);
    Mat short4(kvkt::nd, {1, P - 1, T, 1}, ZVOP_MATRIX_32F);  // T in dimension 2
    std::memset(box1.data<float>(), 0, 4 * P * 4);
    std::memset(box2.data<float>(), 0, 2 * 5 * P * 4);
    const struct {
        Mat* m;
        int values;
    } logitMats[] = {{&dot1, P * T},         {&dot2, 2 * P * T}, {&alt1, P * T},
                     {&short1, (P - 1) * T}, {&alt2, 3 * P * T}, {&short2, 2 * P * T},
                     {&short4, (P - 1) * T}};
    for (const auto& l : logitMats)
        for (int i = 0; i < l.values; ++i) l.m->data<float>()[i] = -10.0f;
    alt1.data<float>()[(0 * W + 1) * T] = 2.0f;       // image 0, x 1, y 0, token 0
    alt2.data<float>()[30 + (1 * W + 2) * T] = 2.0f;  // image 1, x 2, y 1, token 0
    struct Case {
        const char* what;
        Mat *box, *dot, *alt;
        int expected;
        int image;
        float cx, cy;
    };
    const Case cases[] = {
        {"one image", &box1, &dot1, &alt1, 0, 0, 0.145f, 0.045f},
        {"one image, a position short", &box1, &dot1, &short1, -1, 0, 0, 0},
        {"four dimensions, a position short", &box1, &dot1, &short4, -1, 0, 0, 0},
        {"the second image at the deltas' batch step", &box2, &dot2, &alt2, 0, 1, 0.245f, 0.145f},
        {"the second image short of the deltas' batch step", &box2, &dot2, &short2, -1, 0, 0, 0},
    };
    for (const Case& k : cases) {
        VlCase v;
        zvop_matrix_t l = k.dot->get(), b = k.box->get(), an = v.anchor.get(), a = k.alt->get();
        EXPECT_EQ(ZVIVS_ALG_Utils_VL_Fusion_Head(h.h, &v.cfg, &l, &a, &b, nullptr, &an, 1,
                                                 v.result.get()),
                  k.expected)
            << k.what;
        ASSERT_EQ(v.rows(), k.expected == 0 ? 1 : 0) << k.what;
        if (k.expected != 0) continue;
        EXPECT_EQ(v.id(0), 1) << k.what;
        int32_t image = -1;
        std::memcpy(&image, v.row(0) + 6, 4);
        EXPECT_EQ(image, k.image) << k.what;
        EXPECT_NEAR(v.row(0)[0], k.cx, 1e-5) << k.what;
        EXPECT_NEAR(v.row(0)[1], k.cy, 1e-5) << k.what;
    }
}

// A layer whose box deltas are stored channel-last is not decoded from plane offsets: its
// candidates are dropped with a line, the other layers' still come out.
TEST(Kernels_VLFusionHead, aLayerWithChannelLastDeltasIsDropped) {
    Handle h;
    VlCase v;
    v.logit(1, 0, 0) = 2.0f;
    v.cfg.nms_all = 1.0f;  // the two layers' equal boxes do not suppress each other
    const int32_t sizes[4] = {1, 4, VlCase::H, VlCase::W}, nhwc[4] = {0, 2, 3, 1};
    int32_t steps[4];
    ASSERT_EQ(ZVOP_Matrix_CalcSteps(steps, sizes, nhwc, ZVOP_MATRIX_32F, 4), 0);
    Mat channelLast(kvkt::nd, {1, 4, VlCase::H, VlCase::W}, ZVOP_MATRIX_32F,
                    std::vector<int32_t>(steps, steps + 4));
    std::memset(ZVOP_Matrix_Ptr2(channelLast.get(), nullptr), 0, 4 * VlCase::H * VlCase::W * 4);
    zvop_matrix_t logits[2] = {v.logits.get(), v.logits.get()};
    zvop_matrix_t boxes[2] = {v.box.get(), v.box.get()};
    zvop_matrix_t anchors[2] = {v.anchor.get(), v.anchor.get()};
    ASSERT_EQ(VL_Fusion_Head_c(h.unit(), &v.cfg, logits, nullptr, boxes, nullptr, anchors, 2,
                               v.result.get()),
              0);
    ASSERT_EQ(v.rows(), 2) << "both layers decode when both are plane by plane";

    boxes[1] = channelLast.get();
    LogCapture log;
    ASSERT_EQ(VL_Fusion_Head_c(h.unit(), &v.cfg, logits, nullptr, boxes, nullptr, anchors, 2,
                               v.result.get()),
              0);
    ASSERT_EQ(v.rows(), 1);
    int32_t layer = -1;
    std::memcpy(&layer, v.row(0) + 7, 4);
    EXPECT_EQ(layer, 0);
    EXPECT_TRUE(log.has("data_order = 2 is not supported."));
}

TEST(Kernels_VLFusionHead, equalScoresKeepTheFirstAndLetterboxes) {
    Handle h;
    VlCase v;
    // Both classes read token 0 alone: the same box and score; the one met first stays.
    const int32_t t[18] = {-5555, -5555, -5555, -5555, -5555, -5555, 0,     -5555, -5555,
                           -5555, -5555, -5555, 0,     -5555, -5555, -5555, -5555, -5555};
    std::memcpy(v.lists.data<int32_t>(), t, sizeof t);
    v.logit(0, 0, 0) = 4.0f;
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 1);
    EXPECT_EQ(v.id(0), 1);

    // A narrower source with fix_mode 3 lies at the left edge: no x offset.
    v.cfg.orig_width = 50;
    v.cfg.fix_mode = 3;
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 1);
    EXPECT_FLOAT_EQ(v.row(0)[0], (100.0f / 50) * (4.5f / 100));
    EXPECT_FLOAT_EQ(v.row(0)[2], 10.0f / 50);

    LogCapture log;
    zvop_matrix_t l = v.logits.get(), b = v.box.get(), an = v.anchor.get();
    std::vector<zvop_matrix_t> many(31, l), boxes(31, b), anchors(31, an);
    EXPECT_EQ(VL_Fusion_Head_c(h.unit(), &v.cfg, many.data(), nullptr, boxes.data(), nullptr,
                               anchors.data(), 31, v.result.get()),
              -1);
    EXPECT_TRUE(log.has("layer_num = 31 > MAX_DET_LAYER_NUM = 30 ,is not supported."));
}

// Inputs the kernel cannot read (threshold rows shorter than the class count included) refuse the
// call before the result is touched; a one-dimensional threshold list is one row.
TEST(Kernels_VLFusionHead, unreadableInputsRefuseTheCall) {
    Handle h;
    Mat threeAnchors(kvkt::nd, {3, VlCase::H * VlCase::W}, ZVOP_MATRIX_32F);
    Mat threeRows(kvkt::nd, {3, 2}, ZVOP_MATRIX_32F);
    Mat flatLogits(kvkt::nd, {VlCase::H * VlCase::W, VlCase::T}, ZVOP_MATRIX_32F);
    Mat oneClass(kvkt::nd, {1, 1}, ZVOP_MATRIX_32F);  // of the two classes
    oneClass.data<float>()[0] = 0.5f;
    struct Case {
        const char* line;
        zvop_matrix_t anchor, thresh, logits;
        zvop_matrix_t nmsClass = nullptr;
    } cases[] = {
        {"anchor c:3 != 4", threeAnchors.get(), nullptr, nullptr},
        {"thresh is NULL", nullptr, nullptr, nullptr},
        {"thresh_size:3 is != 1 or 2", nullptr, threeRows.get(), nullptr},
        {"dot_product ndims is err", nullptr, nullptr, flatLogits.get()},
        {"thresh holds 1 of 2 classes", nullptr, oneClass.get(), nullptr},
        {"nms_class holds 1 of 2 classes", nullptr, nullptr, nullptr, oneClass.get()},
    };
    for (const Case& k : cases) {
        VlCase v;
        const bool noThresh = std::string(k.line) == "thresh is NULL";
        v.cfg.thresh = noThresh ? nullptr : (k.thresh ? k.thresh : v.thresh.get());
        v.cfg.nms_class = k.nmsClass;
        zvop_matrix_t l = k.logits ? k.logits : v.logits.get(), b = v.box.get(),
                      an = k.anchor ? k.anchor : v.anchor.get();
        ZVOP_Matrix_SetActiveRange(v.result.get(), 0, 0, 7);
        LogCapture log;
        EXPECT_EQ(
            VL_Fusion_Head_c(h.unit(), &v.cfg, &l, nullptr, &b, nullptr, &an, 1, v.result.get()),
            -1)
            << k.line;
        EXPECT_TRUE(log.has(k.line)) << k.line;
        EXPECT_EQ(v.rows(), 7) << k.line;
    }
    // Thresholds as one dimension of class values work as one row.
    VlCase v;
    Mat flat(kvkt::nd, {2}, ZVOP_MATRIX_32F);
    flat.data<float>()[0] = flat.data<float>()[1] = 0.5f;
    v.cfg.thresh = flat.get();
    v.logit(1, 0, 0) = 3.0f;
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 1);
    EXPECT_EQ(v.id(0), 1);
}

// Every input the hardware side wrote last is taken over before it is read.
TEST(Kernels_VLFusionHead, readsInputsTheHardwareWroteLast) {
    Handle h;
    VlCase v;
    v.logit(1, 0, 0) = 3.0f;
    // The CPU side is left holding other bytes.
    auto toHardware = [](Mat& m, size_t bytes) {
        std::vector<uint8_t> copy(m.data<uint8_t>(), m.data<uint8_t>() + bytes);
        std::memset(m.data<uint8_t>(), 0xFF, bytes);
        ZVOP_Matrix_Write_HW(m.get());
        std::memcpy(ZVOP_Matrix_Ptr2_HW(m.get(), nullptr), copy.data(), bytes);
    };
    const size_t positions = VlCase::H * VlCase::W;
    toHardware(v.logits, positions * VlCase::T * 4);
    toHardware(v.box, 4 * positions * 4);
    toHardware(v.anchor, 4 * positions * 4);
    toHardware(v.ids, 2 * 4);
    toHardware(v.lists, 18 * 4);
    toHardware(v.thresh, 2 * 4);
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 1);
    EXPECT_EQ(v.id(0), 1);
    EXPECT_FLOAT_EQ(v.row(0)[0], 14.5f / 100);
}

// Class id 2 (tokens 1 and 2 with logits 3 and 1 at (2, 1)) under every aggregation; class id 1
// (token 0, logit 2 at (1, 0)) stays under its own, higher threshold. Row 1 of the thresholds
// holds the further lists' ones; the centerness weighs every score but NONZERO's.
// A token id that is no token of the logits (the token count itself) counts as probability 0:
// it reads neither the next position's first logit nor past the last position.
TEST(Kernels_VLFusionHead, aTokenIdOutsideTheLogitsCountsAsProbabilityZero) {
    Handle h;
    VlCase v;
    v.lists.data<int32_t>()[6] = VlCase::T;  // class id 1: the one token T
    v.logit(1, 0, 0) = 5.0f;                 // the first logit after position (0, 0)'s last
    ASSERT_EQ(v.run(h), 0);
    EXPECT_EQ(v.rows(), 0);
}

TEST(Kernels_VLFusionHead, perClassThresholdsAggregationsAndCenterness) {
    Handle h;
    VlCase v;
    v.logit(1, 0, 0) = 2.0f;
    v.logit(2, 1, 1) = 3.0f, v.logit(2, 1, 2) = 1.0f, v.logit(2, 1, 3) = 2.0f;
    Mat thresh(kvkt::nd, {2, 2}, ZVOP_MATRIX_32F);
    float* t = thresh.data<float>();
    t[0] = 0.9f, t[1] = 0.8f;   // row 0: class index 0, class index 1
    t[2] = 0.5f, t[3] = 0.85f;  // row 1
    v.cfg.thresh = thresh.get();
    Mat center(kvkt::nd, {1, 1, VlCase::H, VlCase::W}, ZVOP_MATRIX_32F);
    std::memset(center.data<float>(), 0, VlCase::H * VlCase::W * 4);
    center.data<float>()[1 * VlCase::W + 2] = -1.0f;

    const float s1 = sigmoid(1.0f), s2 = sigmoid(2.0f), s3 = sigmoid(3.0f);
    const float mean = (s3 + s1) / 2;
    struct Row {
        int32_t agg;
        bool withCenter;
        int rows;
        float score;
    };
    const Row cases[] = {
        {ZVIVS_ALG_UTILS_VL_SCORE_AGG_MEAN, false, 1, std::sqrt(mean)},
        {ZVIVS_ALG_UTILS_VL_SCORE_AGG_SUM, false, 1, std::sqrt(s3 + s1)},
        {ZVIVS_ALG_UTILS_VL_SCORE_AGG_POWER, false, 1, std::sqrt(std::pow(s3 * s1, 0.5f))},
        {ZVIVS_ALG_UTILS_VL_SCORE_AGG_MAX, false, 1, std::sqrt(s3)},
        {ZVIVS_ALG_UTILS_VL_SCORE_AGG_NONZERO, false, 1, 1.0f},
        {ZVIVS_ALG_UTILS_VL_SCORE_AGG_INDEX_SELECT, false, 0, 0.0f},
        {ZVIVS_ALG_UTILS_VL_SCORE_AGG_POWER2, false, 1,
         static_cast<float>(std::sqrt(static_cast<double>(mean) * s2))},
        {ZVIVS_ALG_UTILS_VL_SCORE_AGG_MEAN, true, 1, std::sqrt(mean * sigmoid(-1.0f))},
        {ZVIVS_ALG_UTILS_VL_SCORE_AGG_NONZERO, true, 1, 1.0f},
        {ZVIVS_ALG_UTILS_VL_SCORE_AGG_POWER2, true, 1,
         static_cast<float>(std::sqrt(static_cast<double>(mean) * s2)) * sigmoid(-1.0f)},
    };
    for (const Row& c : cases) {
        v.cfg.score_agg = c.agg;
        zvop_matrix_t l = v.logits.get(), b = v.box.get(), an = v.anchor.get(), ce = center.get();
        ASSERT_EQ(
            ZVIVS_ALG_Utils_VL_Fusion_Head(h.h, &v.cfg, &l, nullptr, &b,
                                           c.withCenter ? &ce : nullptr, &an, 1, v.result.get()),
            0);
        ASSERT_EQ(v.rows(), c.rows) << "aggregation " << c.agg << " centerness " << c.withCenter;
        if (c.rows == 0) continue;
        EXPECT_EQ(v.id(0), 2) << c.agg;
        EXPECT_NEAR(v.row(0)[4], c.score, 1e-6f) << "aggregation " << c.agg;
    }

    // The further list under POWER2 must reach row 1's threshold of its class.
    v.cfg.score_agg = ZVIVS_ALG_UTILS_VL_SCORE_AGG_POWER2;
    t[3] = 0.9f;
    ASSERT_EQ(v.run(h), 0);
    EXPECT_EQ(v.rows(), 0);
    // With one row of thresholds, row 0 serves the further lists too.
    Mat one(kvkt::nd, {1, 2}, ZVOP_MATRIX_32F);
    one.data<float>()[0] = 0.9f, one.data<float>()[1] = 0.8f;
    v.cfg.thresh = one.get();
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 1);
    EXPECT_EQ(v.id(0), 2);
    // ... and a further list below row 0's threshold drops the position.
    v.logit(2, 1, 3) = 0.5f;
    ASSERT_EQ(v.run(h), 0);
    EXPECT_EQ(v.rows(), 0);
    v.logit(2, 1, 3) = 2.0f;
    // A score equal to its class's threshold reaches it.
    v.cfg.score_agg = ZVIVS_ALG_UTILS_VL_SCORE_AGG_MAX;
    one.data<float>()[1] = s3;
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 1);
    EXPECT_NEAR(v.row(0)[4], std::sqrt(s3), 1e-6f);
}

// The letterbox taken off: padding above and below (a wider source) by fix mode, padding left and
// right (a narrower one), the offsets in floating point or integers, and made even.
TEST(Kernels_VLFusionHead, letterboxOffsetsByFixModeAndAlignment) {
    Handle h;
    VlCase v;
    v.logit(2, 1, 1) = v.logit(2, 1, 2) = 3.0f;  // class id 2's box: centre (24.5, 14.5), 10 x 10
    struct Row {
        int32_t origW, origH, fix, align;
        float cx, cy, w, h;
    };
    const Row cases[] = {
        // wider: new height 49 (48 made even); cx and w over the net width
        {100, 49, 0, 0, 0.245f, (100.0f / 49) * (0.145f - 25.5f / 100), 0.1f, 10.0f / 49},
        {100, 49, 1, 0, 0.245f, (100.0f / 49) * (0.145f - 25.5f / 100), 0.1f, 10.0f / 49},
        {100, 49, 0, 1, 0.245f, (100.0f / 49) * (0.145f - 25.0f / 100), 0.1f, 10.0f / 49},
        {100, 49, 0, 2, 0.245f, (100.0f / 48) * (0.145f - 26.0f / 100), 0.1f, 10.0f / 48},
        {100, 49, 2, 0, 0.245f, (100.0f / 49) * (0.145f - 51.0f / 100), 0.1f, 10.0f / 49},
        {100, 49, 2, 2, 0.245f, (100.0f / 48) * (0.145f - 52.0f / 100), 0.1f, 10.0f / 48},
        {100, 49, 3, 0, 0.245f, (100.0f / 49) * 0.145f, 0.1f, 10.0f / 49},
        // narrower: new width 49 (48 made even); cy and h over the net height
        {49, 100, 0, 0, (100.0f / 49) * (0.245f - 25.5f / 100), 0.145f, 10.0f / 49, 0.1f},
        {49, 100, 2, 1, (100.0f / 49) * (0.245f - 25.0f / 100), 0.145f, 10.0f / 49, 0.1f},
        {49, 100, 1, 2, (100.0f / 48) * (0.245f - 26.0f / 100), 0.145f, 10.0f / 48, 0.1f},
    };
    for (const Row& c : cases) {
        v.cfg.orig_width = c.origW, v.cfg.orig_height = c.origH;
        v.cfg.fix_mode = c.fix, v.cfg.correct_align_size = c.align;
        ASSERT_EQ(v.run(h), 0);
        ASSERT_EQ(v.rows(), 1);
        const float* r = v.row(0);
        SCOPED_TRACE(testing::Message()
                     << c.origW << " x " << c.origH << " fix " << c.fix << " align " << c.align);
        EXPECT_NEAR(r[0], c.cx, 1e-5f);
        EXPECT_NEAR(r[1], c.cy, 1e-5f);
        EXPECT_NEAR(r[2], c.w, 1e-5f);
        EXPECT_NEAR(r[3], c.h, 1e-5f);
    }
}

// With room for one row, a later candidate of a higher score takes the row; a lower one does not.
TEST(Kernels_VLFusionHead, aFullGroupKeepsItsStrongestRows) {
    Handle h;
    VlCase v;
    v.cfg.maxObjectNum = 1;
    v.logit(1, 0, 0) = 1.5f;                           // class id 1, met first
    v.logit(2, 1, 1) = 3.0f, v.logit(2, 1, 2) = 1.0f;  // class id 2, higher
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 1);
    EXPECT_EQ(v.id(0), 2);
    v.logit(1, 0, 0) = 4.0f;
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 1);
    EXPECT_EQ(v.id(0), 1);
    // A later candidate of the same score as the full group's row does not take its place.
    VlCase tie;
    tie.cfg.maxObjectNum = 1;
    tie.logit(0, 0, 0) = 2.0f;
    tie.logit(2, 0, 0) = 2.0f;
    ASSERT_EQ(tie.run(h), 0);
    ASSERT_EQ(tie.rows(), 1);
    EXPECT_FLOAT_EQ(tie.row(0)[0], 4.5f / 100);
}

// A full group gives way at the first of its rows that share the lowest score.
TEST(Kernels_VLFusionHead, theFirstOfEqualLowestRowsGivesWay) {
    Handle h;
    VlCase v;
    v.cfg.maxObjectNum = 2;
    v.logit(0, 0, 0) = 2.0f;  // class id 1 twice with one score: rows 0 and 1
    v.logit(2, 0, 0) = 2.0f;
    v.logit(1, 1, 0) = 4.0f;  // a stronger one met after them
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 2);
    EXPECT_FLOAT_EQ(v.row(0)[0], 14.5f / 100);
    EXPECT_FLOAT_EQ(v.row(0)[1], 14.5f / 100);
    EXPECT_FLOAT_EQ(v.row(0)[4], std::sqrt(sigmoid(4.0f)));
    EXPECT_FLOAT_EQ(v.row(1)[0], 24.5f / 100);
    EXPECT_FLOAT_EQ(v.row(1)[1], 4.5f / 100);
}

// The full group's lowest row by score gives way, whatever the classes of the rows: here the
// second row (class id 2) is the weaker and takes the later, stronger candidate.
TEST(Kernels_VLFusionHead, theLowestRowByScoreGivesWay) {
    Handle h;
    VlCase v;
    v.cfg.maxObjectNum = 2;
    v.logit(0, 0, 0) = 4.0f;                           // class id 1: row 0, the stronger
    v.logit(2, 0, 1) = 2.0f, v.logit(2, 0, 2) = 2.0f;  // class id 2: row 1, the weaker
    v.logit(1, 1, 1) = 3.0f, v.logit(1, 1, 2) = 3.0f;  // class id 2 again, between the two
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 2);
    EXPECT_EQ(v.id(0), 1);
    EXPECT_FLOAT_EQ(v.row(0)[0], 4.5f / 100);
    EXPECT_EQ(v.id(1), 2);
    EXPECT_FLOAT_EQ(v.row(1)[0], 14.5f / 100);
    EXPECT_FLOAT_EQ(v.row(1)[4], std::sqrt(sigmoid(3.0f)));
}

// Box deltas move the anchor's centre by a tenth of its size per unit: x by tx, y by ty.
// Width and height deltas are limited to ln(1000 / 16) after their factor 0.2; a box lower than
// the smallest height is dropped as one narrower than the smallest width is.
TEST(Kernels_VLFusionHead, sizeDeltasAreLimitedAndLowBoxesDropped) {
    Handle h;
    VlCase v;
    v.cfg.orig_width = v.cfg.orig_height = v.cfg.net_width = v.cfg.net_height = 10000;
    v.logit(1, 0, 0) = 2.0f;
    const int planeSize = VlCase::H * VlCase::W, at = 1;  // position (1, 0), anchor x 10..19
    v.box.data<float>()[2 * planeSize + at] = 50.0f;      // tw: 10 after the factor, then limited
    v.box.data<float>()[3 * planeSize + at] = 60.0f;      // th: 12, limited alike
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 1);
    const float pw = std::exp(4.1351666f) * 10.0f - 1.0f;
    const float x2 = 14.5f + pw * 0.5f;  // x1 lies left of the image and is clipped to 0
    EXPECT_NEAR(v.row(0)[2], (x2 + 1.0f) / 10000, 1e-6);
    EXPECT_NEAR(v.row(0)[3], (4.5f + pw * 0.5f + 1.0f) / 10000, 1e-6);  // anchor y 0..9

    VlCase low;
    low.logit(1, 0, 0) = 2.0f;
    low.cfg.min_box_height = 11;  // the anchors are 10 pixels high
    ASSERT_EQ(low.run(h), 0);
    EXPECT_EQ(low.rows(), 0);
    low.cfg.min_box_height = 10;
    ASSERT_EQ(low.run(h), 0);
    EXPECT_EQ(low.rows(), 1);
    VlCase narrow;
    narrow.logit(1, 0, 0) = 2.0f;
    narrow.cfg.min_box_width = 11;  // and 10 pixels wide
    ASSERT_EQ(narrow.run(h), 0);
    EXPECT_EQ(narrow.rows(), 0);
    narrow.cfg.min_box_width = 10;
    ASSERT_EQ(narrow.run(h), 0);
    EXPECT_EQ(narrow.rows(), 1);
}

TEST(Kernels_VLFusionHead, deltasMoveTheAnchorsCentre) {
    Handle h;
    VlCase v;
    v.logit(1, 0, 0) = 2.0f;
    const int planeSize = VlCase::H * VlCase::W, at = 1;  // position (1, 0)
    v.box.data<float>()[0 * planeSize + at] = 2.0f;       // tx
    v.box.data<float>()[1 * planeSize + at] = 1.0f;       // ty
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 1);
    EXPECT_FLOAT_EQ(v.row(0)[0], 16.5f / 100);
    EXPECT_FLOAT_EQ(v.row(0)[1], 5.5f / 100);
    EXPECT_FLOAT_EQ(v.row(0)[2], 10.0f / 100);
    EXPECT_FLOAT_EQ(v.row(0)[3], 10.0f / 100);
}

// POWER2 tests a single-token first list on the raw logit against its own class's logit limit;
// candidates_per_layer bounds each layer's candidates separately: a full first layer does not keep
// the second from its own; a box is clipped to the last column of the picture; a network input of
// the picture's aspect ratio but not square divides by its own width and height.
TEST(Kernels_VLFusionHead, ownLogitLimitsAndCandidatesPerLayerAndImage) {
    Handle h;
    VlCase v;
    const int32_t single[18] = {-5555, -5555, -5555, -5555, -5555, -5555,   // id 0: unused
                                0,     -5555, -5555, -5555, -5555, -5555,   // id 1: token 0
                                1,     -5555, -5555, -5555, -5555, -5555};  // id 2: token 1
    std::memcpy(v.lists.data<int32_t>(), single, sizeof single);
    v.cfg.score_agg = ZVIVS_ALG_UTILS_VL_SCORE_AGG_POWER2;
    v.thresh.data<float>()[0] = 0.9f;  // id 1: logit limit 2.197
    v.thresh.data<float>()[1] = 0.3f;  // id 2: logit limit -0.847
    v.logit(1, 0, 0) = 2.0f;           // under id 1's limit
    v.logit(0, 1, 1) = 0.0f;           // over id 2's limit
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 1);
    EXPECT_EQ(v.id(0), 2);
    EXPECT_FLOAT_EQ(v.row(0)[4], 0.5f);

    // Two layers of one candidate each: both are kept and written, each with its layer.
    VlCase second;
    v.cfg.score_agg = second.cfg.score_agg;
    v.thresh.data<float>()[0] = v.thresh.data<float>()[1] = 0.5f;
    v.cfg.candidates_per_layer = 1;
    v.setLogits(-10.0f);
    v.logit(0, 0, 0) = 2.0f;
    second.logit(2, 1, 0) = 3.0f;
    zvop_matrix_t l[2] = {v.logits.get(), second.logits.get()},
                  b[2] = {v.box.get(), second.box.get()},
                  an[2] = {v.anchor.get(), second.anchor.get()};
    ASSERT_EQ(
        ZVIVS_ALG_Utils_VL_Fusion_Head(h.h, &v.cfg, l, nullptr, b, nullptr, an, 2, v.result.get()),
        0);
    ASSERT_EQ(v.rows(), 2);
    int32_t layers[2];
    for (int r = 0; r < 2; ++r) std::memcpy(&layers[r], v.row(r) + 7, 4);
    EXPECT_EQ(layers[0], 0);
    EXPECT_FLOAT_EQ(v.row(0)[4], std::sqrt(sigmoid(2.0f)));
    EXPECT_EQ(layers[1], 1);
    EXPECT_FLOAT_EQ(v.row(1)[4], std::sqrt(sigmoid(3.0f)));

    // Column 2 (anchor x 20..29) widened by e (tw 5 x 0.2 = 1): x 11.41..37.59, clipped to the
    // picture's last column 29 on a 30-pixel-wide picture.
    v.cfg.candidates_per_layer = 10;
    v.setLogits(-10.0f);
    v.logit(2, 0, 0) = 2.0f;
    constexpr int P = VlCase::H * VlCase::W;
    v.box.data<float>()[2 * P + 2] = 5.0f;
    v.cfg.orig_width = v.cfg.orig_height = v.cfg.net_width = v.cfg.net_height = 30;
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 1);
    const float pw = std::exp(1.0f) * 10 - 1, x1 = 24.5f - pw * 0.5f;
    EXPECT_NEAR(v.row(0)[2], (29 - x1 + 1) / 30, 1e-5);
    EXPECT_NEAR(v.row(0)[0], (x1 + 29) / 2 / 30, 1e-5);
    v.box.data<float>()[2 * P + 2] = 0.0f;

    // A 200 x 100 picture on a 100 x 50 input: no padding, x by 100 and y by 50.
    v.cfg.orig_width = 200;
    v.cfg.orig_height = 100;
    v.cfg.net_width = 100;
    v.cfg.net_height = 50;
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 1);
    EXPECT_FLOAT_EQ(v.row(0)[0], 24.5f / 100);
    EXPECT_FLOAT_EQ(v.row(0)[1], 4.5f / 50);
    EXPECT_FLOAT_EQ(v.row(0)[3], 10.0f / 50);
}

// Image b of the logits starts b steps of their own first dimension in (five tokens here, so not
// where the deltas' image starts), and of the centerness b steps of its own; a class whose first
// token list is empty gives nothing even with a second list; deltas of another type give nothing
// and an anchor of other than four planes is refused.
TEST(Kernels_VLFusionHead, imagesOfTheirOwnStepsEmptyFirstListsAndOtherInputs) {
    Handle h;
    VlCase v;
    constexpr int H = VlCase::H, W = VlCase::W, T = 5;
    Mat logits(kvkt::nd, {2, H * W, T}, ZVOP_MATRIX_32F);
    Mat box(kvkt::nd, {2, 4, H, W}, ZVOP_MATRIX_32F);
    Mat center(kvkt::nd, {2, 1, H, W}, ZVOP_MATRIX_32F);
    std::memset(box.data<float>(), 0, 2 * 4 * H * W * 4);
    float* l = logits.data<float>();
    for (int i = 0; i < 2 * H * W * T; ++i) l[i] = -10.0f;
    l[H * W * T + (1 * W + 0) * T] = 3.0f;  // image 1: class id 1 at (0, 1)
    float* c = center.data<float>();
    for (int i = 0; i < H * W; ++i) c[i] = 0.0f, c[H * W + i] = 2.0f;
    auto run = [&]() {
        zvop_matrix_t lm = logits.get(), bm = box.get(), cm = center.get(), anchor = v.anchor.get();
        return ZVIVS_ALG_Utils_VL_Fusion_Head(h.h, &v.cfg, &lm, nullptr, &bm, &cm, &anchor, 1,
                                              v.result.get());
    };
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(v.rows(), 1);
    int32_t image;
    std::memcpy(&image, v.row(0) + 6, 4);
    EXPECT_EQ(image, 1);
    EXPECT_FLOAT_EQ(v.row(0)[0], 4.5f / 100);
    EXPECT_FLOAT_EQ(v.row(0)[1], 14.5f / 100);
    EXPECT_FLOAT_EQ(v.row(0)[4], std::sqrt(sigmoid(3.0f) * sigmoid(2.0f)));

    // Class id 1's first list empty, its second list token 0: no candidate.
    const int32_t lists[18] = {-5555, -5555, -5555, -5555, -5555, -5555,   // id 0: unused
                               -5555, -5555, -5555, 0,     -5555, -5555,   // id 1
                               1,     2,     -5555, 3,     -5555, -5555};  // id 2
    std::memcpy(v.lists.data<int32_t>(), lists, sizeof lists);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(v.rows(), 0);

    // Deltas that are not 32-bit floats give no candidates (the call itself succeeds); an anchor
    // of eight planes is refused.
    VlCase w;
    w.logit(1, 0, 0) = 2.0f;
    Mat intBox(kvkt::nd, {1, 4, H, W}, ZVOP_MATRIX_32S);
    std::memset(intBox.data<int32_t>(), 0, 4 * H * W * 4);
    Mat eight(kvkt::nd, {8, H * W}, ZVOP_MATRIX_32F);
    std::memcpy(eight.data<float>(), w.anchor.data<float>(), 4 * H * W * 4);
    std::memcpy(eight.data<float>() + 4 * H * W, w.anchor.data<float>(), 4 * H * W * 4);
    zvop_matrix_t lm = w.logits.get(), bm = intBox.get(), an = w.anchor.get();
    ASSERT_EQ(ZVIVS_ALG_Utils_VL_Fusion_Head(h.h, &w.cfg, &lm, nullptr, &bm, nullptr, &an, 1,
                                             w.result.get()),
              0);
    EXPECT_EQ(w.rows(), 0);
    bm = w.box.get(), an = eight.get();
    EXPECT_EQ(ZVIVS_ALG_Utils_VL_Fusion_Head(h.h, &w.cfg, &lm, nullptr, &bm, nullptr, &an, 1,
                                             w.result.get()),
              -1);
}

namespace {

// "POWER2" on a first list of two tokens: their mean probability must reach row 0's threshold;
// the further lists are held to row 1 when the thresholds have two rows.
TEST(Kernels_VLFusionHead, power2ListsMeetTheirOwnThresholdRows) {
    Handle h;
    VlCase v;
    Mat twoRows{kvkt::nd, {2, 2}, ZVOP_MATRIX_32F};
    float* t = twoRows.data<float>();
    t[0] = t[1] = 0.5f;  // row 0: the first lists
    t[2] = t[3] = 0.9f;  // row 1: the further lists
    v.cfg.thresh = twoRows.get();
    v.cfg.score_agg = ZVIVS_ALG_UTILS_VL_SCORE_AGG_POWER2;
    struct Case {
        float first[2], further;
        bool kept;
    } cases[] = {
        {{1.0f, -3.0f}, 5.0f, false},  // first list's mean 0.389
        {{4.0f, -1.0f}, 1.0f, false},  // further list 0.731: passes row 0, not row 1
        {{4.0f, -1.0f}, 3.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first[0] << " " << c.first[1] << " " << c.further);
        v.setLogits(-10.0f);
        v.logit(0, 0, 1) = c.first[0];
        v.logit(0, 0, 2) = c.first[1];
        v.logit(0, 0, 3) = c.further;
        ASSERT_EQ(v.run(h), 0);
        ASSERT_EQ(v.rows(), c.kept ? 1 : 0);
        if (!c.kept) continue;
        EXPECT_EQ(v.id(0), 2);
        const float first = (sigmoid(c.first[0]) + sigmoid(c.first[1])) / 2;
        EXPECT_NEAR(v.row(0)[4], std::sqrt(first * sigmoid(c.further)), 1e-6);
    }
}

// A box is clipped to the image region on every side before its size is taken: the anchor of
// (1, 1) reaches 19, the region ends at 14.
TEST(Kernels_VLFusionHead, boxesAreClippedToTheImageRegion) {
    Handle h;
    VlCase v;
    v.cfg.orig_width = v.cfg.orig_height = v.cfg.net_width = v.cfg.net_height = 15;
    v.logit(1, 1, 0) = 2.0f;
    ASSERT_EQ(v.run(h), 0);
    ASSERT_EQ(v.rows(), 1);
    EXPECT_FLOAT_EQ(v.row(0)[0], 12.0f / 15);
    EXPECT_FLOAT_EQ(v.row(0)[1], 12.0f / 15);
    EXPECT_FLOAT_EQ(v.row(0)[2], 5.0f / 15);
    EXPECT_FLOAT_EQ(v.row(0)[3], 5.0f / 15);
}

// Two boxes of one class overlapping by a third: above nms_all the weaker goes, at or below it
// both stay.
TEST(Kernels_VLFusionHead, theOverlapLimitDecidesBetweenTwoBoxes) {
    const struct {
        float nms;
        int rows;
    } cases[] = {{0.3f, 1}, {0.34f, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nms);
        Handle h;
        VlCase v;
        v.box.data<float>()[0] = 5.0f;  // (0, 0) moved half a box right: x 5..14
        v.logit(0, 0, 0) = 2.0f;
        v.logit(1, 0, 0) = 3.0f;  // x 10..19
        v.cfg.nms_all = c.nms;
        ASSERT_EQ(v.run(h), 0);
        ASSERT_EQ(v.rows(), c.rows);
        EXPECT_FLOAT_EQ(v.row(0)[4],
                        c.rows == 1 ? std::sqrt(sigmoid(3.0f)) : std::sqrt(sigmoid(2.0f)));
    }
}

}  // namespace
