#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "plugins/common/data/test/LogCapture.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_matrix.h"

namespace {

struct Handle {
    Handle() {
        ZVIVS_ALG_Utils_CreatePrm prm{};
        prm.platform_config = &cfg;
        ZVIVS_ALG_Utils_Create(&h, &prm);
    }
    ~Handle() { ZVIVS_ALG_Utils_Destroy(h); }
    zvivs_platform_config_t cfg{};
    ZVIVS_ALG_UTILS_HANDLE h = nullptr;
};

struct Mats {
    ~Mats() {
        for (zvop_matrix_t m : all) ZVOP_Matrix_Destroy(m);
    }
    zvop_matrix_t make(std::vector<int32_t> sizes, uint32_t type = ZVOP_MATRIX_32FC1) {
        zvop_matrix_t m = nullptr;
        EXPECT_EQ(ZVOP_Matrix_Create2(&m, static_cast<int32_t>(sizes.size()), sizes.data(), nullptr,
                                      type, nullptr, nullptr, 4),
                  0);
        all.push_back(m);
        return m;
    }
    std::vector<zvop_matrix_t> all;
};

struct MatMulRecord {
    uint32_t transA, transB, words[2], reserved[4];
};
struct ReduceRecord {
    uint32_t mode;
    int32_t axis;
    uint32_t use_multi_axis, select_last_index;
};
struct RoiRecord {
    uint32_t pooled_h, pooled_w;
    float spatial_scale;
    uint32_t sampling_ratio;
};

}  // namespace

TEST(TensorOperators_MatrixMultiply, broadcastingAndActiveRanges) {
    Handle h;
    Mats m;
    zvop_matrix_t a[3] = {m.make({4, 3}), m.make({4, 3}), m.make({4, 3})};
    zvop_matrix_t b[3] = {m.make({3, 5}), m.make({3, 5}), m.make({3, 5})};
    zvop_matrix_t c[3] = {m.make({4, 5}), m.make({4, 5}), m.make({4, 5})};
    MatMulRecord rec{};
    auto* ctrl = reinterpret_cast<const zvivs_alg_utils_matrix_multiply_param_tag*>(&rec);
    LogCapture log;
    EXPECT_EQ(ZVIVS_ALG_Utils_MatrixMultiply(h.h, a, 3, b, 1, c, ctrl), -1)
        << "checks pass; no unit yet";
    EXPECT_EQ(ZVIVS_ALG_Utils_MatrixMultiply(h.h, a, 2, b, 3, c, ctrl), -2);
    EXPECT_TRUE(log.has(checkText("numA == 1 || numB == 1 || numA == numB")));
    // A batch of A rows is fine when C's rows follow it; a partial B is not.
    ZVOP_Matrix_SetActiveRange(a[0], 0, 1, 2);
    ZVOP_Matrix_SetActiveRange(c[0], 0, 1, 2);
    EXPECT_EQ(ZVIVS_ALG_Utils_MatrixMultiply(h.h, a, 1, b, 1, c, ctrl), -1);
    ZVOP_Matrix_SetActiveRange(b[0], 1, 0, 4);
    EXPECT_EQ(ZVIVS_ALG_Utils_MatrixMultiply(h.h, a, 1, b, 1, c, ctrl), -2);
    EXPECT_TRUE(log.has(checkText("length == colB")));
    rec.transA = 2;
    EXPECT_EQ(ZVIVS_ALG_Utils_MatrixMultiply(h.h, a, 1, b, 1, c, ctrl), -2);
}

TEST(TensorOperators_MatrixMultiply, firstFailureIsNamedInOrder) {
    // Both first operands' shapes come before either one's active ranges; later operands name
    // themselves by their running index.
    Handle h;
    Mats m;
    MatMulRecord rec{};
    auto* ctrl = reinterpret_cast<const zvivs_alg_utils_matrix_multiply_param_tag*>(&rec);
    struct Case {
        const char* failed;
        int numA, numB;
        bool partialAInner, badB0, cubeA0, partialBRows, badA1;
    } cases[] = {
        {"ZVOP_Matrix_Is_Valid(matB[0])", 1, 1, true, true, false, false, false},
        {"ZVOP_Matrix_Ndims(matA[0]) == 2", 1, 1, false, true, true, false, false},
        {"length == colA", 1, 1, true, false, false, false, false},
        {"lenB == rowB", 1, 1, false, false, false, true, false},
        {"ZVOP_Matrix_Is_Valid(matA[ia])", 2, 2, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        zvop_matrix_t a[2] = {c.cubeA0 ? m.make({2, 4, 3}) : m.make({4, 3}),
                              c.badA1 ? nullptr : m.make({4, 3})};
        zvop_matrix_t b[2] = {c.badB0 ? nullptr : m.make({3, 5}), m.make({3, 5})};
        zvop_matrix_t cm[2] = {m.make({4, 5}), m.make({4, 5})};
        if (c.partialAInner) ZVOP_Matrix_SetActiveRange(a[0], 1, 0, 2);
        if (c.partialBRows) ZVOP_Matrix_SetActiveRange(b[0], 0, 1, 2);
        LogCapture log;
        EXPECT_EQ(ZVIVS_ALG_Utils_MatrixMultiply(h.h, a, c.numA, b, c.numB, cm, ctrl), -2)
            << c.failed;
        EXPECT_TRUE(log.has(checkText(c.failed))) << c.failed << "\n" << log.text();
    }
    // A single first operand against no second operands, or too many of them.
    zvop_matrix_t a = m.make({4, 3}), b = m.make({3, 5}), cm = m.make({4, 5});
    for (int numB : {0, 1025}) {
        LogCapture log;
        EXPECT_EQ(ZVIVS_ALG_Utils_MatrixMultiply(h.h, &a, 1, &b, numB, &cm, ctrl), -2) << numB;
        EXPECT_TRUE(log.has(checkText("numB > 0 && numB <= 1024"))) << numB << log.text();
    }
}

TEST(TensorOperators_TopN, resultRowsAndLookups) {
    Handle h;
    Mats m;
    zvop_matrix_t in = m.make({2, 8, 1, 1});
    const uint32_t top[1] = {3};
    zvop_matrix_t tooSmall = m.make({2, 39}, ZVOP_MATRIX_8UC1),
                  enough = m.make({2, 40}, ZVOP_MATRIX_8UC1);
    LogCapture log;
    EXPECT_EQ(ZVIVS_ALG_Utils_TopN_process(h.h, &in, 1, 0, nullptr, top, nullptr, tooSmall), -2);
    EXPECT_EQ(ZVIVS_ALG_Utils_TopN_process(h.h, &in, 1, 0, nullptr, top, nullptr, enough), -1)
        << "checks pass";
    const uint32_t one[1] = {1};
    EXPECT_EQ(ZVIVS_ALG_Utils_TopN_process(h.h, &in, 1, 0, nullptr, one, nullptr, enough), -1)
        << "a single best value is a top number";
    const uint32_t zero[1] = {0};
    EXPECT_EQ(ZVIVS_ALG_Utils_TopN_process(h.h, &in, 1, 0, nullptr, zero, nullptr, enough), -2);
    EXPECT_TRUE(log.has(checkText("top_number[i] > 0")));

    zvop_matrix_t rows = m.make({2, 10}, ZVOP_MATRIX_32S);
    ZVOP_Matrix_Write(rows);
    int32_t* r0 = static_cast<int32_t*>(ZVOP_Matrix_Ptr(rows, 0, 0));
    int32_t* r1 = static_cast<int32_t*>(ZVOP_Matrix_Ptr(rows, 1, 0));
    const int32_t row0[10] = {0, 0, 2, 0, 7, 9}, row1[10] = {1, 0, 1, 0, 4};
    std::memcpy(r0, row0, sizeof row0);
    std::memcpy(r1, row1, sizeof row1);
    int32_t n = 0;
    const float* values = nullptr;
    const int32_t* index = nullptr;
    ASSERT_EQ(ZVIVS_ALG_Utils_TopN_result(rows, 1, 0, &n, &values, &index), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(index[0], 4);
    EXPECT_EQ(ZVIVS_ALG_Utils_TopN_result(rows, 0, 0, &n, &values, &index), 0);
    EXPECT_EQ(index[1], 9);
    EXPECT_EQ(reinterpret_cast<const int32_t*>(values), r0 + 6);
    EXPECT_EQ(ZVIVS_ALG_Utils_TopN_result(rows, 0, 1, &n, &values, &index), -1)
        << "the batch matches but no row carries the split";
    EXPECT_EQ(ZVIVS_ALG_Utils_TopN_result(rows, 5, 0, &n, &values, &index), -1);
    EXPECT_TRUE(log.has("can't find the batchIndex:5 splitIndex:0"));
}

TEST(TensorOperators_Reduce, destinationTypeMustHoldEveryIndex) {
    Handle h;
    Mats m;
    struct Case {
        int32_t len;
        uint32_t dstType;
        int rc;
    } cases[] = {{256, ZVOP_MATRIX_8UC1, -2},    {255, ZVOP_MATRIX_8UC1, -1},
                 {32768, ZVOP_MATRIX_16SC1, -1}, {32769, ZVOP_MATRIX_16SC1, -2},
                 {127, ZVOP_MATRIX_8SC1, -1},    {128, ZVOP_MATRIX_8SC1, -2},
                 {65535, ZVOP_MATRIX_16UC1, -1}, {65536, ZVOP_MATRIX_16UC1, -2},
                 {40000, ZVOP_MATRIX_32S, -1}};
    ReduceRecord rec{0, 1, 0, 0};
    auto* ctrl = reinterpret_cast<const zvivs_alg_utils_reduce_param_tag*>(&rec);
    LogCapture log;
    for (const Case& c : cases) {
        zvop_matrix_t src = m.make({2, c.len}), dst = m.make({2}, c.dstType);
        EXPECT_EQ(ZVIVS_ALG_Utils_Reduce(h.h, &src, 1, &dst, ctrl), c.rc) << c.len;
    }
    EXPECT_TRUE(log.has(checkText("sum_size <= 255")));
    EXPECT_TRUE(log.has(checkText("sum_size <= 32768")));
    EXPECT_TRUE(log.has(checkText("sum_size <= 127")));
    EXPECT_TRUE(log.has(checkText("sum_size <= 65535")));

    // A destination of more than one dimension is written from its first row.
    // Gaps after both outer dimensions: the inner one at the reduced axis 1, the outer one where
    // j + axis is 1.
    zvop_matrix_t gapped = nullptr, ontoGapped = m.make({2, 4});
    const int32_t gapSizes[3] = {2, 3, 4}, gapSteps[3] = {128, 32, 4};
    ASSERT_EQ(
        ZVOP_Matrix_Create2(&gapped, 3, gapSizes, gapSteps, ZVOP_MATRIX_32FC1, nullptr, nullptr, 4),
        0);
    m.all.push_back(gapped);
    log.clear();
    EXPECT_EQ(ZVIVS_ALG_Utils_Reduce(h.h, &gapped, 1, &ontoGapped, ctrl), -1) << log.text();

    zvop_matrix_t src = m.make({2, 8, 4}), dst = m.make({2, 4}, ZVOP_MATRIX_32S);
    log.clear();
    EXPECT_EQ(ZVIVS_ALG_Utils_Reduce(h.h, &src, 1, &dst, ctrl), -1) << log.text();
    ZVOP_Matrix_SetActiveRange(dst, 0, 1, 1);
    EXPECT_EQ(ZVIVS_ALG_Utils_Reduce(h.h, &src, 1, &dst, ctrl), -2);
    EXPECT_TRUE(log.has(checkText("start == 0"))) << log.text();
}

TEST(TensorOperators_RoiAlignAndSoftmax, parameterRanges) {
    Handle h;
    Mats m;
    zvop_matrix_t src[2] = {m.make({1, 4, 8, 8}), m.make({3, 5})};
    zvop_matrix_t dst = m.make({3, 4, 7, 7});
    struct Case {
        RoiRecord rec;
        int rc;
    } cases[] = {{{56, 7, 0.5f, 2}, -1},  {{57, 7, 0.5f, 2}, -2}, {{7, 7, 1.0f, 2}, -2},
                 {{7, 7, 0.25f, 10}, -2}, {{7, 7, 0.25f, 9}, -1}, {{0, 7, 0.5f, 2}, -2},
                 {{7, 57, 0.5f, 2}, -2},  {{7, 0, 0.5f, 2}, -2},  {{7, 7, 0.0f, 2}, -2},
                 {{1, 1, 0.5f, 0}, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(
            ZVIVS_ALG_Utils_RoiAlign(
                h.h, src, dst, reinterpret_cast<const zvivs_alg_utils_roialign_param_tag*>(&c.rec)),
            c.rc)
            << c.rec.pooled_h << " " << c.rec.pooled_w << " " << c.rec.spatial_scale << " "
            << c.rec.sampling_ratio;

    zvop_matrix_t a = m.make({2, 3}), b = m.make({2, 3}), other = m.make({2, 4});
    EXPECT_EQ(ZVIVS_ALG_Utils_Approximate_SoftMax(h.h, &a, 1, &b, 1, 0), -1) << "checks pass";
    EXPECT_EQ(ZVIVS_ALG_Utils_Approximate_SoftMax(h.h, &a, 1, &b, 2, 0), -2);
    EXPECT_EQ(ZVIVS_ALG_Utils_Approximate_SoftMax(h.h, &a, 1, &other, 1, 0), -2);
    EXPECT_EQ(ZVIVS_ALG_Utils_Approximate_SoftMax(h.h, &a, 1, &b, 1, 3), -2);
}

TEST(TensorOperators_Transpose, axisIsNotCheckedForPermutation) {
    Handle h;
    Mats m;
    zvop_matrix_t src = m.make({2, 2, 2, 2}), dst = m.make({2, 2, 2, 2});
    const uint32_t axis[4] = {0, 0, 1, 2};
    EXPECT_EQ(ZVIVS_ALG_Utils_TransPose(h.h, &src, 1, &dst, axis), -1)
        << "the checks let it through; the transpose itself refuses to read past the source";
    zvop_matrix_t bytes = m.make({2, 2, 2, 2}, ZVOP_MATRIX_8UC1);
    EXPECT_EQ(ZVIVS_ALG_Utils_TransPose(h.h, &bytes, 1, &bytes, axis), -2);
}

namespace {

struct YoloRecord {
    int32_t proc_type;
    uint32_t activate_type, multi_objects;
    int32_t coords, classes;
    float nms_all;
    int32_t words[2];
    const float* thresh;
    int32_t orig_width, orig_height, net_width, net_height, maxObjectNum, batch_group_size,
        batch_current, batch_start;
    int32_t word3, user_data_chn_num, word4;
    uint32_t numboxes_mode;
    int32_t active_class_num, word5, reserved[3];
};

}  // namespace

TEST(TensorOperators_Yolo, variantsClassesAndResultRows) {
    Handle h;
    Mats m;
    const float thresh[80] = {};
    zvop_matrix_t layer = m.make({1, 255, 20, 20});
    const float bias[6] = {};
    const void* biases[1] = {bias};
    const uint32_t boxes[1] = {3};
    struct Case {
        int32_t proc;
        int32_t active;
        int32_t step;
        int rc;
    } cases[] = {
        {12, 3, 76, -1},  // anchor-free with active classes: checks pass, no decoding unit yet
        {13, 3, 76, -1},  // every anchor-free variant takes active classes
        {15, 3, 76, -1}, {16, 3, 76, -1}, {3, 3, 76, -2},  // anchor-based with active classes
        {3, 0, 76, -1},  {3, 0, 80, -2},                   // wrong row step
    };
    LogCapture log;
    for (const Case& c : cases) {
        YoloRecord rec{};
        rec.proc_type = c.proc;
        rec.coords = 4;
        rec.classes = 80;
        rec.thresh = thresh;
        rec.orig_width = rec.orig_height = rec.net_width = rec.net_height = 640;
        rec.maxObjectNum = 10;
        rec.active_class_num = c.active;
        zvop_matrix_t result = nullptr;
        ASSERT_EQ(ZVOP_Matrix_Create(&result, 10, c.step, 0, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4),
                  0);
        EXPECT_EQ(ZVIVS_ALG_Utils_YoloPostProcess(
                      h.h, reinterpret_cast<const zvivs_alg_utils_yolopost_config_tag*>(&rec),
                      &layer, biases, 1, boxes, result),
                  c.rc)
            << c.proc << " " << c.active << " " << c.step;
        ZVOP_Matrix_Destroy(result);
    }
    EXPECT_TRUE(
        log.has("config->active_class_num >= 0 && config->active_class_num <= config->classes") ||
        log.has("ZVIVS_ALG_UTILS_YOLOPOST_YoloV26\" failed"));
}

// One field wrong in an otherwise acceptable decoding call: -2, and the line names it.
TEST(TensorOperators_Yolo, eachRefusedFieldNamesItsCondition) {
    Handle h;
    Mats m;
    const float thresh[80] = {};
    zvop_matrix_t layer = m.make({1, 255, 20, 20}), flat = m.make({255, 20, 20}),
                  rows3 = m.make({10, 76, 1}), nhwc = nullptr;
    const int32_t nhwcSizes[4] = {1, 255, 20, 20},
                  nhwcSteps[4] = {255 * 400 * 4, 4, 20 * 255 * 4, 255 * 4};
    ASSERT_EQ(
        ZVOP_Matrix_Create2(&nhwc, 4, nhwcSizes, nhwcSteps, ZVOP_MATRIX_32FC1, nullptr, nullptr, 4),
        0);
    m.all.push_back(nhwc);
    zvop_matrix_t narrowLayer = m.make({1, 254, 20, 20}), freeLayer = m.make({1, 80, 20, 20});
    const float bias[6] = {};
    const void* biases[2] = {bias, bias};
    const uint32_t boxes[2] = {3, 3};
    struct Row {
        const char* text;
        std::function<void(YoloRecord&)> change;
        std::vector<zvop_matrix_t> layers;
        zvop_matrix_t result;
    };
    zvop_matrix_t result = nullptr;
    ASSERT_EQ(ZVOP_Matrix_Create(&result, 10, 76, 0, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4), 0);
    const std::vector<Row> rows = {
        {"(config->activate_type == ZVIVS_ALG_UTILS_YOLOPOST_ACT_LOGISTIC) || "
         "(config->activate_type == ZVIVS_ALG_UTILS_YOLOPOST_ACT_SMOOTH_LOGISTIC)",
         [](YoloRecord& r) { r.activate_type = 2; },
         {layer},
         result},
        {"config->multi_objects == 0 || config->multi_objects == 1",
         [](YoloRecord& r) { r.multi_objects = 2; },
         {layer},
         result},
        {"config->proc_type != ZVIVS_ALG_UTILS_YOLOPOST_Yolo_Poly || config->activate_type == "
         "ZVIVS_ALG_UTILS_YOLOPOST_ACT_LOGISTIC",
         [](YoloRecord& r) {
             r.proc_type = 9;
             r.coords = 8;
             r.activate_type = 1;
             r.numboxes_mode = 1;
         },
         {layer},
         result},
        {"config->nms_all >= 0.0f", [](YoloRecord& r) { r.nms_all = -1.0f; }, {layer}, result},
        {"config->classes >= 1",
         [](YoloRecord& r) {
             r.classes = 0;
             r.numboxes_mode = 1;
         },
         {layer},
         result},
        {"config->thresh != NULL", [](YoloRecord& r) { r.thresh = nullptr; }, {layer}, result},
        {"config->maxObjectNum >= 1", [](YoloRecord& r) { r.maxObjectNum = 0; }, {layer}, result},
        {"config->reserved[i] == 0", [](YoloRecord& r) { r.reserved[1] = 1; }, {layer}, result},
        {"ZVOP_Matrix_Ndims(result) == 2", [](YoloRecord&) {}, {layer}, rows3},
        {"ZVOP_Matrix_Ndims(layer_data[i]) == 4", [](YoloRecord&) {}, {flat}, result},
        {"ZVOP_Matrix_CheckStorageOrder(layer_data[i], order_NCHW)",
         [](YoloRecord&) {},
         {layer, nhwc},
         result},
        {"ZVOP_Matrix_CheckStorageOrder(layer_data[i], order_NHWC)",
         [](YoloRecord&) {},
         {nhwc, layer},
         result},
        {"(ivs_uint32_t)channel >= numboxes[i] * (config->coords + 1 + config->classes + "
         "config->user_data_chn_num)",
         [](YoloRecord&) {},
         {narrowLayer},
         result},
        {"channel >= config->coords + config->classes + config->user_data_chn_num",
         [](YoloRecord& r) { r.proc_type = 12; },
         {freeLayer},
         result},
        {"(ivs_uint32_t)channel == numboxes[i] * (config->coords + 1 + config->classes + 180)",
         [](YoloRecord& r) { r.proc_type = 8; },
         {layer},
         result},
        {"ZVOP_Matrix_Is_Valid(result)", [](YoloRecord&) {}, {layer}, nullptr},
        {"config->coords == 4 || config->coords == 8",
         [](YoloRecord& r) {
             r.coords = 6;
             r.numboxes_mode = 1;
         },
         {layer},
         result},
    };
    for (const Row& row : rows) {
        YoloRecord rec{};
        rec.proc_type = 3;
        rec.coords = 4;
        rec.classes = 80;
        rec.thresh = thresh;
        rec.orig_width = rec.orig_height = rec.net_width = rec.net_height = 640;
        rec.maxObjectNum = 10;
        row.change(rec);
        LogCapture log;
        EXPECT_EQ(ZVIVS_ALG_Utils_YoloPostProcess(
                      h.h, reinterpret_cast<const zvivs_alg_utils_yolopost_config_tag*>(&rec),
                      const_cast<zvop_matrix_t*>(row.layers.data()), biases,
                      static_cast<uint32_t>(row.layers.size()), boxes, row.result),
                  -2)
            << row.text;
        EXPECT_TRUE(log.has(checkText(row.text))) << row.text << "\n" << log.text();
    }
    // Without biases, and a Gaussian variant given four coordinates.
    YoloRecord rec{};
    rec.proc_type = 3;
    rec.coords = 4;
    rec.classes = 80;
    rec.thresh = thresh;
    rec.orig_width = rec.orig_height = rec.net_width = rec.net_height = 640;
    rec.maxObjectNum = 10;
    auto* cfg = reinterpret_cast<const zvivs_alg_utils_yolopost_config_tag*>(&rec);
    LogCapture log;
    EXPECT_EQ(ZVIVS_ALG_Utils_YoloPostProcess(h.h, cfg, &layer, nullptr, 1, boxes, result), -2);
    EXPECT_TRUE(log.has(checkText("layer_bias != NULL")));
    rec.proc_type = 4;
    rec.numboxes_mode = 1;
    log.clear();
    EXPECT_EQ(ZVIVS_ALG_Utils_YoloPostProcess(h.h, cfg, &layer, biases, 1, boxes, result), -2);
    EXPECT_TRUE(
        log.has("check parameter \"config->proc_type == ZVIVS_ALG_UTILS_YOLOPOST_YoloV2 || "))
        << log.text();
    rec.proc_type = 3;
    rec.coords = 8;
    log.clear();
    EXPECT_EQ(ZVIVS_ALG_Utils_YoloPostProcess(h.h, cfg, &layer, biases, 1, boxes, result), -2);
    EXPECT_TRUE(
        log.has("check parameter \"config->proc_type == "
                "ZVIVS_ALG_UTILS_YOLOPOST_YoloV2_Gaussian || "))
        << log.text();
    rec.coords = 4;
    log.clear();
    EXPECT_EQ(ZVIVS_ALG_Utils_YoloPostProcess(h.h, cfg, &layer, biases, 0, boxes, result), -2);
    EXPECT_TRUE(log.has(checkText("layer_num > 0 && layer_num <= 32")));
    log.clear();
    EXPECT_EQ(ZVIVS_ALG_Utils_YoloPostProcess(h.h, cfg, nullptr, biases, 1, boxes, result), -2);
    EXPECT_TRUE(log.has(checkText("layer_data != NULL")));
    ZVOP_Matrix_Destroy(result);
}

// One argument wrong in an otherwise acceptable call: -2, and the line names that condition.
TEST(TensorOperators_Checks, eachRefusedArgumentNamesItsCondition) {
    Handle h;
    Mats m;
    zvop_matrix_t a = m.make({4, 3}), b = m.make({3, 5}), c = m.make({4, 5}), b4 = m.make({4, 5});
    MatMulRecord plain{}, transposedTwice{};
    transposedTwice.transA = 2;
    auto mm = [](const MatMulRecord& r) {
        return reinterpret_cast<const zvivs_alg_utils_matrix_multiply_param_tag*>(&r);
    };
    zvop_matrix_t in = m.make({2, 8, 1, 1}), other = m.make({2, 8, 1, 2}),
                  result = m.make({2, 40}, ZVOP_MATRIX_8UC1);
    zvop_matrix_t pair[2] = {in, other};
    const uint32_t top[2] = {3, 3};
    int32_t number = 0;
    const float* values = nullptr;
    ReduceRecord multiOne{0, 1, 1, 0}, multiZero{0, 0, 1, 0};
    auto rd = [](const ReduceRecord& r) {
        return reinterpret_cast<const zvivs_alg_utils_reduce_param_tag*>(&r);
    };
    zvop_matrix_t partial = m.make({2, 3, 4}), reduced = m.make({2});
    ZVOP_Matrix_SetActiveRange(partial, 1, 0, 2);
    zvop_matrix_t padded = nullptr, single = m.make({1}), rows4 = m.make({4, 3}), two = m.make({2});
    const int32_t paddedSizes[2] = {2, 3}, paddedSteps[2] = {16, 4};
    ASSERT_EQ(ZVOP_Matrix_Create2(&padded, 2, paddedSizes, paddedSteps, ZVOP_MATRIX_32FC1, nullptr,
                                  nullptr, 4),
              0);
    m.all.push_back(padded);
    const uint8_t vlRecord[256] = {};
    const void* vl = vlRecord;
    zvop_matrix_t logits = m.make({1, 8, 4}), boxes = m.make({1, 4, 2, 2}),
                  anchors = m.make({4, 4}), threeRows = m.make({3, 4});
    MatMulRecord transB{};
    transB.transB = 1;
    zvop_matrix_t bT = m.make({5, 3}), aTop = m.make({4, 3}), cLate = m.make({4, 6}),
                  cube = m.make({2, 40, 1}), emptyRows = m.make({2, 40}, ZVOP_MATRIX_8UC1),
                  none = nullptr, deep = m.make({4, 3, 2}), wide = m.make({4, 5});
    ZVOP_Matrix_SetActiveRange(bT, 0, 0, 4);
    ZVOP_Matrix_SetActiveRange(aTop, 0, 0, 2);
    ZVOP_Matrix_SetActiveRange(cLate, 1, 1, 5);
    ZVOP_Matrix_SetActiveRange(emptyRows, 0, 0, 0);
    const int32_t* index = nullptr;
    zvop_matrix_t roiSrc[2] = {m.make({1, 2, 4, 4}, ZVOP_MATRIX_8UC1), m.make({1, 5})};
    RoiRecord roi{2, 2, 0.5f, 0};
    auto* roiCtrl = reinterpret_cast<const zvivs_alg_utils_roialign_param_tag*>(&roi);
    const uint32_t axes[2] = {1, 0};
    ReduceRecord singleOne{0, 1, 0, 0}, multiTwo{0, 2, 1, 0};
    zvop_matrix_t byteLogits = m.make({1, 8, 4}, ZVOP_MATRIX_8UC1), five = m.make({1, 1, 1, 2, 2}),
                  clsIds = m.make({1, 4}, ZVOP_MATRIX_32S),
                  byteBoxes = m.make({1, 4, 4}, ZVOP_MATRIX_8UC1),
                  oneRow = m.make({1, 40}, ZVOP_MATRIX_8UC1);
    zvop_matrix_t cTall = m.make({5, 5}), cWide = m.make({4, 6}), cNarrow = m.make({4, 5}),
                  bTHalf = m.make({5, 3});
    ZVOP_Matrix_SetActiveRange(cTall, 0, 0, 4);
    ZVOP_Matrix_SetActiveRange(cNarrow, 1, 0, 4);
    ZVOP_Matrix_SetActiveRange(bTHalf, 1, 0, 2);
    zvop_matrix_t late = m.make({2, 8, 1, 1}), shortBatch = m.make({2, 8, 1, 1}),
                  deeper = m.make({2, 8, 2, 1}), flat1 = m.make({8}),
                  wideRows = m.make({4, 55}, ZVOP_MATRIX_8UC1);
    ZVOP_Matrix_SetActiveRange(late, 0, 1, 1);
    ZVOP_Matrix_SetActiveRange(shortBatch, 0, 0, 1);
    zvop_matrix_t lateSecond[2] = {in, late}, shortSecond[2] = {in, shortBatch},
                  deepSecond[2] = {in, deeper}, noneSecond[2] = {in, nullptr};
    const uint32_t zeroSplit[2] = {1, 0}, unevenSplit[2] = {1, 2}, evenSplit[2] = {1, 1},
                   smallThenLarge[2] = {1, 5};
    const uint32_t badAxis[4] = {0, 1, 2, 4};
    zvop_matrix_t ints = m.make({4, 5}, ZVOP_MATRIX_32S), cube4 = m.make({2, 2, 2, 2}),
                  roiFlat[2] = {m.make({2, 4, 4}), m.make({1, 5})},
                  roiOneDim[2] = {m.make({1, 2, 4, 4}), m.make({5})},
                  roiIntRegions[2] = {m.make({1, 2, 4, 4}), m.make({1, 5}, ZVOP_MATRIX_32S)},
                  roiGood[2] = {m.make({1, 2, 4, 4}), m.make({1, 5})};
    // Later entries of the operand arrays, and the record fields, are checked as the first ones.
    MatMulRecord transB2{}, reservedLast{};
    transB2.transB = 2;
    reservedLast.reserved[3] = 1;
    zvop_matrix_t aPair[2] = {a, a}, bPair[2] = {b, nullptr}, bGood[2] = {b, b},
                  cPair[2] = {c, nullptr}, cGood[2] = {c, c};
    zvop_matrix_t six = m.make({2, 6, 1, 1}), eightAndSix[2] = {in, six},
                  rows3 = m.make({3, 40}, ZVOP_MATRIX_8UC1);
    zvop_matrix_t sm = m.make({2, 3}), smOther = m.make({2, 4}), smSrc[2] = {sm, sm},
                  smDst[2] = {sm, smOther};
    zvop_matrix_t tSrc[2] = {c, c}, tDst[2] = {c, ints};
    zvop_matrix_t roiNoRegions[2] = {roiGood[0], nullptr};
    ReduceRecord mode4{4, 1, 0, 0}, lastIndex2{0, 1, 0, 2}, multi2{2, 1, 2, 0};
    zvop_matrix_t dense3 = m.make({2, 3, 4}), one = m.make({2}), onto = m.make({2, 5});
    zvop_matrix_t gapped = nullptr, stepped = nullptr, src253 = m.make({2, 5, 3});
    const int32_t gapSizes[3] = {2, 3, 4}, gapSteps[3] = {64, 16, 4};
    ASSERT_EQ(
        ZVOP_Matrix_Create2(&gapped, 3, gapSizes, gapSteps, ZVOP_MATRIX_32FC1, nullptr, nullptr, 4),
        0);
    m.all.push_back(gapped);
    const int32_t stepSizes[2] = {2, 3}, stepSteps[2] = {24, 8};
    ASSERT_EQ(ZVOP_Matrix_Create2(&stepped, 2, stepSizes, stepSteps, ZVOP_MATRIX_32FC1, nullptr,
                                  nullptr, 4),
              0);
    m.all.push_back(stepped);
    zvop_matrix_t logits2 = m.make({2, 8, 4}), lateBatch = m.make({2, 8, 4}),
                  logitsPair[2] = {logits, logits2}, batchPair[2] = {logits2, lateBatch},
                  boxPair[2] = {m.make({1, 4, 2, 2}), m.make({1, 4, 2, 2})},
                  anchorPair[2] = {anchors, anchors},
                  boxPair2[2] = {m.make({2, 4, 2, 2}), m.make({2, 4, 2, 2})};
    ZVOP_Matrix_SetActiveRange(lateBatch, 0, 1, 1);
    zvop_matrix_t box3 = m.make({1, 4, 4});
    struct Row {
        const char* text;
        std::function<int()> call;
    };
    const std::vector<Row> rows = {
        {"ZVOP_Matrix_Is_Valid(matB[ib])",
         [&] { return ZVIVS_ALG_Utils_MatrixMultiply(h.h, aPair, 2, bPair, 2, cGood, mm(plain)); }},
        {"ZVOP_Matrix_Is_Valid(matC[i])",
         [&] { return ZVIVS_ALG_Utils_MatrixMultiply(h.h, aPair, 2, bGood, 2, cPair, mm(plain)); }},
        {"ctrl->transB == 0 || ctrl->transB == 1",
         [&] { return ZVIVS_ALG_Utils_MatrixMultiply(h.h, &a, 1, &b, 1, &c, mm(transB2)); }},
        {"ctrl->reserved[i] == 0",
         [&] { return ZVIVS_ALG_Utils_MatrixMultiply(h.h, &a, 1, &b, 1, &c, mm(reservedLast)); }},
        // 8 + 6 rows do not split 1:2, though the last input's 6 alone would.
        {"total_s1 % total_split == 0",
         [&] {
             return ZVIVS_ALG_Utils_TopN_process(h.h, eightAndSix, 2, 2, unevenSplit, top, nullptr,
                                                 result);
         }},
        // Two parts of two batch rows need four result rows.
        {"(unsigned)ZVOP_Matrix_Size(result_mat, 0) >= s0 * split_num",
         [&] {
             return ZVIVS_ALG_Utils_TopN_process(h.h, &in, 1, 2, evenSplit, top, nullptr, rows3);
         }},
        {"num > 0 && num <= 1024",
         [&] { return ZVIVS_ALG_Utils_Approximate_SoftMax(h.h, &c, 1025, &c, 0, 0); }},
        {"ZVOP_Matrix_Size(src[i], j) == ZVOP_Matrix_Size(dst[i], j)",
         [&] { return ZVIVS_ALG_Utils_Approximate_SoftMax(h.h, smSrc, 2, smDst, 1, 0); }},
        {"ZVOP_Matrix_Is_Valid(src[1])",
         [&] { return ZVIVS_ALG_Utils_RoiAlign(h.h, roiNoRegions, c, roiCtrl); }},
        {"ZVOP_Matrix_Type(dst[i]) == ZVOP_Matrix_Type(src[i])",
         [&] { return ZVIVS_ALG_Utils_TransPose(h.h, tSrc, 2, tDst, axes); }},
        {"ctrl->mode == ZVIVS_ALG_UTILS_REDUCE_ARG_MAX || ctrl->mode == "
         "ZVIVS_ALG_UTILS_REDUCE_ARG_MIN || ctrl->mode == ZVIVS_ALG_UTILS_REDUCE_MAX || "
         "ctrl->mode == ZVIVS_ALG_UTILS_REDUCE_MIN",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &rows4, 1, &two, rd(mode4)); }},
        {"ctrl->select_last_index == 0 || ctrl->select_last_index == 1",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &rows4, 1, &two, rd(lastIndex2)); }},
        {"ctrl->use_multi_axis == 0 || ctrl->use_multi_axis == 1",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &rows4, 1, &two, rd(multi2)); }},
        {"num > 0 && num <= 1024",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &rows4, 1025, &two, rd(singleOne)); }},
        {"num > 0 && num <= 1024",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &rows4, 0, &two, rd(singleOne)); }},
        {"src_ndim == dst_ndim + 1",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &rows4, 1, &wide, rd(singleOne)); }},
        {"dst_ndim == ctrl->axis",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &dense3, 1, &one, rd(multiTwo)); }},
        {"src_sizes[j + (j >= ctrl->axis)] == dst_sizes[j]",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &dense3, 1, &onto, rd(singleOne)); }},
        {"ZVOP_Matrix_ElementSize(dst[i]) == dst_steps[j]",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &src253, 1, &stepped, rd(singleOne)); }},
        // A gap between rows is allowed only at the reduced axis; a multi-axis source is dense.
        {"src_sizes[j + 1] * src_steps[j + 1] == src_steps[j]",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &gapped, 1, &onto, rd(singleOne)); }},
        {"src_sizes[j + 1] * src_steps[j + 1] == src_steps[j]",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &gapped, 1, &two, rd(multiOne)); }},
        {"ZVOP_Matrix_Size(dot_product_logits[i], 0) == batch",
         [&] {
             return ZVIVS_ALG_Utils_VL_Fusion_Head(h.h, vl, logitsPair, nullptr, boxPair, nullptr,
                                                   anchorPair, 2, result);
         }},
        {"act_start == act_start_1 && act_length == act_length_1",
         [&] {
             return ZVIVS_ALG_Utils_VL_Fusion_Head(h.h, vl, batchPair, nullptr, boxPair2, nullptr,
                                                   anchorPair, 2, result);
         }},
        {"cls_data_type == ZVOP_MATRIX_32S",
         [&] { return ZVIVS_ALG_Utils_Detr(h.h, vl, c, box3, c, result); }},
        {"cls_score_data_type == ZVOP_MATRIX_32F",
         [&] { return ZVIVS_ALG_Utils_Detr(h.h, vl, clsIds, box3, clsIds, result); }},
        {"(ctrl->transA == 0 ? rowA : colA) == rowC",
         [&] { return ZVIVS_ALG_Utils_MatrixMultiply(h.h, &a, 1, &b, 1, &cTall, mm(plain)); }},
        {"(ctrl->transB == 0 ? colB : rowB) == colC",
         [&] { return ZVIVS_ALG_Utils_MatrixMultiply(h.h, &a, 1, &b, 1, &cWide, mm(plain)); }},
        {"lenC == colC",
         [&] { return ZVIVS_ALG_Utils_MatrixMultiply(h.h, &a, 1, &b, 1, &cNarrow, mm(plain)); }},
        {"lenB == colB",
         [&] { return ZVIVS_ALG_Utils_MatrixMultiply(h.h, &a, 1, &bTHalf, 1, &c, mm(transB)); }},
        {"in_num > 0 && in_num <= 1024",
         [&] {
             return ZVIVS_ALG_Utils_TopN_process(h.h, &in, 1025, 0, nullptr, top, nullptr, result);
         }},
        {"split_num <= 1024",
         [&] {
             return ZVIVS_ALG_Utils_TopN_process(h.h, &in, 1, 1025, evenSplit, top, nullptr,
                                                 result);
         }},
        {"in_data != NULL",
         [&] {
             return ZVIVS_ALG_Utils_TopN_process(h.h, nullptr, 1, 0, nullptr, top, nullptr, result);
         }},
        {"ZVOP_Matrix_Is_Valid(in_data[i])",
         [&] {
             return ZVIVS_ALG_Utils_TopN_process(h.h, noneSecond, 2, 0, nullptr, top, nullptr,
                                                 result);
         }},
        {"ZVOP_Matrix_Ndims(in_data[i]) <= 4 && ZVOP_Matrix_Ndims(in_data[i]) >= 2",
         [&] {
             return ZVIVS_ALG_Utils_TopN_process(h.h, &flat1, 1, 0, nullptr, top, nullptr, result);
         }},
        {"start == 0",
         [&] {
             return ZVIVS_ALG_Utils_TopN_process(h.h, lateSecond, 2, 0, nullptr, top, nullptr,
                                                 result);
         }},
        {"s0 == h",
         [&] {
             return ZVIVS_ALG_Utils_TopN_process(h.h, shortSecond, 2, 0, nullptr, top, nullptr,
                                                 result);
         }},
        {"s2 == ZVOP_Matrix_Size(in_data[i], 2)",
         [&] {
             return ZVIVS_ALG_Utils_TopN_process(h.h, deepSecond, 2, 0, nullptr, top, nullptr,
                                                 result);
         }},
        {"split_array[i] > 0",
         [&] {
             return ZVIVS_ALG_Utils_TopN_process(h.h, &in, 1, 2, zeroSplit, top, nullptr, result);
         }},
        {"total_s1 % total_split == 0",
         [&] {
             return ZVIVS_ALG_Utils_TopN_process(h.h, &in, 1, 2, unevenSplit, top, nullptr, result);
         }},
        // The row must hold the largest top number of all the parts, not the first one's.
        {"(unsigned)ZVOP_Matrix_Size(result_mat, 1) * ZVOP_Matrix_ElementSize(result_mat) >= "
         "max_top_num * (sizeof(int) + sizeof(float)) + 4 * sizeof(int)",
         [&] {
             return ZVIVS_ALG_Utils_TopN_process(h.h, &in, 1, 2, evenSplit, smallThenLarge, nullptr,
                                                 wideRows);
         }},
        {"src != NULL",
         [&] { return ZVIVS_ALG_Utils_Approximate_SoftMax(h.h, nullptr, 1, &c, 0, 0); }},
        {"num > 0 && num <= 1024",
         [&] { return ZVIVS_ALG_Utils_Approximate_SoftMax(h.h, &c, 0, &c, 0, 0); }},
        {"ndim <= 4",
         [&] { return ZVIVS_ALG_Utils_Approximate_SoftMax(h.h, &five, 1, &five, 0, 0); }},
        {"mode == ZVIVS_ALG_UTILS_SOFTMAX_EXACT_EXPF || mode == "
         "ZVIVS_ALG_UTILS_SOFTMAX_APPRO_N256 || mode == ZVIVS_ALG_UTILS_SOFTMAX_APPRO_POW2",
         [&] { return ZVIVS_ALG_Utils_Approximate_SoftMax(h.h, &c, 1, &c, 0, -1); }},
        {"4 == ZVOP_Matrix_Ndims(src[0])",
         [&] { return ZVIVS_ALG_Utils_RoiAlign(h.h, roiFlat, c, roiCtrl); }},
        {"2 <= ZVOP_Matrix_Ndims(src[1])",
         [&] { return ZVIVS_ALG_Utils_RoiAlign(h.h, roiOneDim, c, roiCtrl); }},
        {"ZVOP_MATRIX_32F == ZVOP_Matrix_Type(src[1])",
         [&] { return ZVIVS_ALG_Utils_RoiAlign(h.h, roiIntRegions, c, roiCtrl); }},
        {"ZVOP_MATRIX_32F == ZVOP_Matrix_Type(dst)",
         [&] { return ZVIVS_ALG_Utils_RoiAlign(h.h, roiGood, ints, roiCtrl); }},
        {"axis[j] < (ivs_uint32_t)ndim",
         [&] { return ZVIVS_ALG_Utils_TransPose(h.h, &cube4, 1, &cube4, badAxis); }},
        {"ZVOP_Matrix_Ndims(dst[i]) == ndim",
         [&] { return ZVIVS_ALG_Utils_TransPose(h.h, &c, 1, &cube4, axes); }},
        {"ZVOP_Matrix_Type(dst[i]) == ZVOP_Matrix_Type(src[i])",
         [&] { return ZVIVS_ALG_Utils_TransPose(h.h, &c, 1, &ints, axes); }},
        {"num > 0 && num <= 1024",
         [&] { return ZVIVS_ALG_Utils_TransPose(h.h, &c, 1025, &c, axes); }},
        {"ctrl != NULL",
         [&] { return ZVIVS_ALG_Utils_MatrixMultiply(h.h, &a, 1, &b, 1, &c, nullptr); }},
        {"ctrl->transA == 0 || ctrl->transA == 1",
         [&] {
             return ZVIVS_ALG_Utils_MatrixMultiply(h.h, &a, 1, &b, 1, &c, mm(transposedTwice));
         }},
        {"(ctrl->transA == 0 ? colA : rowA) == (ctrl->transB == 0 ? rowB : colB)",
         [&] { return ZVIVS_ALG_Utils_MatrixMultiply(h.h, &a, 1, &b4, 1, &c, mm(plain)); }},
        {"in_num > 0 && in_num <= 1024",
         [&] {
             return ZVIVS_ALG_Utils_TopN_process(h.h, &in, 0, 0, nullptr, top, nullptr, result);
         }},
        {"s3 == ZVOP_Matrix_Size(in_data[i], 3)",
         [&] {
             return ZVIVS_ALG_Utils_TopN_process(h.h, pair, 2, 0, nullptr, top, nullptr, result);
         }},
        {"split_array != NULL",
         [&] {
             return ZVIVS_ALG_Utils_TopN_process(h.h, &in, 1, 2, nullptr, top, nullptr, result);
         }},
        {"top_number != NULL",
         [&] {
             return ZVIVS_ALG_Utils_TopN_process(h.h, &in, 1, 0, nullptr, nullptr, nullptr, result);
         }},
        {"topIndex != NULL",
         [&] { return ZVIVS_ALG_Utils_TopN_result(result, 0, 0, &number, &values, nullptr); }},
        {"length == src_sizes[j]",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &partial, 1, &reduced, rd(multiOne)); }},
        {"src_sizes[1] * src_steps[1] == src_steps[0]",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &padded, 1, &single, rd(multiZero)); }},
        {"dst_sizes[0] >= src_length",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &rows4, 1, &two, rd(multiOne)); }},
        {"layer_num > 0 && layer_num <= 32",
         [&] {
             return ZVIVS_ALG_Utils_VL_Fusion_Head(h.h, vl, &logits, nullptr, &boxes, nullptr,
                                                   &anchors, 0, result);
         }},
        {"ZVOP_Matrix_Ndims(box_regression[i]) == 4",
         [&] {
             return ZVIVS_ALG_Utils_VL_Fusion_Head(h.h, vl, &logits, nullptr, &logits, nullptr,
                                                   &anchors, 1, result);
         }},
        {"matB != NULL",
         [&] { return ZVIVS_ALG_Utils_MatrixMultiply(h.h, &a, 1, nullptr, 1, &c, mm(plain)); }},
        {"length == rowB",
         [&] { return ZVIVS_ALG_Utils_MatrixMultiply(h.h, &a, 1, &bT, 1, &c, mm(transB)); }},
        {"lenC == lenA",
         [&] { return ZVIVS_ALG_Utils_MatrixMultiply(h.h, &aTop, 1, &b, 1, &c, mm(plain)); }},
        {"startC == 0",
         [&] { return ZVIVS_ALG_Utils_MatrixMultiply(h.h, &a, 1, &b, 1, &cLate, mm(plain)); }},
        {"ZVOP_Matrix_Ndims(result_mat) == 2",
         [&] { return ZVIVS_ALG_Utils_TopN_process(h.h, &in, 1, 0, nullptr, top, nullptr, cube); }},
        {"s32Ret == 0 && num > 0",
         [&] { return ZVIVS_ALG_Utils_TopN_result(emptyRows, 0, 0, &number, &values, &index); }},
        {"ZVOP_Matrix_Is_Valid(src[i])",
         [&] { return ZVIVS_ALG_Utils_Approximate_SoftMax(h.h, &none, 1, &c, 0, 0); }},
        {"ZVOP_Matrix_Ndims(dst[i]) == ndim",
         [&] { return ZVIVS_ALG_Utils_Approximate_SoftMax(h.h, &c, 1, &cube, 0, 0); }},
        {"ZVOP_MATRIX_32F == ZVOP_Matrix_Type(src[0])",
         [&] { return ZVIVS_ALG_Utils_RoiAlign(h.h, roiSrc, c, roiCtrl); }},
        {"ZVOP_Matrix_Is_Valid(dst[i])",
         [&] { return ZVIVS_ALG_Utils_TransPose(h.h, &c, 1, &none, axes); }},
        {"ZVOP_Matrix_Is_Valid(dst[i])",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &rows4, 1, &none, rd(multiOne)); }},
        {"length <= dst_sizes[0]",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &rows4, 1, &two, rd(singleOne)); }},
        {"src_sizes[j] == dst_sizes[j]",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &deep, 1, &wide, rd(multiTwo)); }},
        {"config != NULL", [&] { return ZVIVS_ALG_Utils_Detr(h.h, nullptr, c, c, c, result); }},
        {"ZVOP_Matrix_Ndims(cls) >= 2",
         [&] { return ZVIVS_ALG_Utils_Detr(h.h, vl, two, cube, c, result); }},
        {"dst != NULL",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &rows4, 1, nullptr, rd(multiOne)); }},
        {"ZVOP_Matrix_Is_Valid(ssrc[i])",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &none, 1, &two, rd(multiOne)); }},
        {"data_type == ZVOP_MATRIX_32F",
         [&] {
             return ZVIVS_ALG_Utils_VL_Fusion_Head(h.h, vl, &byteLogits, nullptr, &boxes, nullptr,
                                                   &anchors, 1, result);
         }},
        {"dst != NULL", [&] { return ZVIVS_ALG_Utils_TransPose(h.h, &c, 1, nullptr, axes); }},
        {"axis != NULL", [&] { return ZVIVS_ALG_Utils_TransPose(h.h, &c, 1, &c, nullptr); }},
        {"ndim > 0 && ndim <= 4",
         [&] { return ZVIVS_ALG_Utils_TransPose(h.h, &five, 1, &five, axes); }},
        {"roi_align_param != NULL",
         [&] { return ZVIVS_ALG_Utils_RoiAlign(h.h, roiSrc, c, nullptr); }},
        {"box_data_type == ZVOP_MATRIX_32F",
         [&] { return ZVIVS_ALG_Utils_Detr(h.h, vl, clsIds, byteBoxes, c, result); }},
        {"(unsigned)ZVOP_Matrix_Size(result_mat, 0) >= s0 * split_num",
         [&] {
             return ZVIVS_ALG_Utils_TopN_process(h.h, &in, 1, 0, nullptr, top, nullptr, oneRow);
         }},
        {"ZVOP_Matrix_Size(anchor[i], 0) % 4 == 0",
         [&] {
             return ZVIVS_ALG_Utils_VL_Fusion_Head(h.h, vl, &logits, nullptr, &boxes, nullptr,
                                                   &threeRows, 1, result);
         }},
    };
    for (const Row& row : rows) {
        LogCapture log;
        EXPECT_EQ(row.call(), -2) << row.text;
        EXPECT_TRUE(log.has(checkText(row.text))) << row.text << "\n" << log.text();
    }
}

namespace {

// Five batch entries of four queries; the result has room for `rows` detections.
struct DetrHead {
    explicit DetrHead(Mats& m, int rows)
        : cls(m.make({5, 4}, ZVOP_MATRIX_32S)),
          box(m.make({5, 4, 4})),
          score(m.make({5, 4})),
          thresh(m.make({1, 2})),
          result(m.make({rows, 7})) {
        cfg.classes = 2;
        cfg.thresh = thresh;
        cfg.orig_width = cfg.orig_height = cfg.net_width = cfg.net_height = 640;
        cfg.maxObjectNum = 2;
    }
    zvop_matrix_t cls, box, score, thresh, result;
    zvivs_alg_utils_detr_config_t cfg{};
};

}  // namespace

// Each batch group needs maxObjectNum result rows; a refused call leaves the result's active rows
// as they were, an accepted one empties them before the decoding.
TEST(TensorOperators_Heads, batchGroupsAndRangesDecideTheResultRows) {
    Handle h;
    Mats m;
    const char* rowsText = "ZVOP_Matrix_Rows(result) >= config->maxObjectNum * group_num";
    const char* groupText = "config->batch_group_size >= 0 && config->batch_group_size <= batch";
    const char* rangeText =
        "(config->batch_current == 0 && config->batch_start == 0) || (config->batch_current > 0 && "
        "config->batch_start >= act_start && config->batch_start + config->batch_current <= "
        "act_start + act_length)";
    struct Case {
        int rows, group, current, start, activeStart, activeLength, reserved9;
        const char* refused;
    } cases[] = {
        {2, 0, 0, 0, 0, 5, 0, nullptr},   // one group for the whole batch
        {1, 0, 0, 0, 0, 5, 0, rowsText},  // not even one group's rows
        {6, 2, 0, 0, 0, 5, 0, nullptr},   // groups of 2, 2 and 1
        {5, 2, 0, 0, 0, 5, 0, rowsText},
        {4, 2, 0, 0, 0, 3, 0, nullptr},  // the active batch, not the size, makes the groups
        {10, 5, 0, 0, 0, 5, 0, nullptr},
        {10, 6, 0, 0, 0, 5, 0, groupText},
        {10, 4, 0, 0, 0, 3, 0, groupText},
        {10, -1, 0, 0, 0, 5, 0, groupText},
        {10, 0, 2, 3, 0, 5, 0, nullptr},  // the last two entries
        {10, 0, 3, 3, 0, 5, 0, rangeText},
        {10, 0, 0, 1, 0, 5, 0, rangeText},
        {10, 0, 1, 0, 1, 3, 0, rangeText},  // before the active batch
        {10, 0, 3, 1, 1, 3, 0, nullptr},
        {10, 0, 0, 0, 0, 5, 1, "config->reserved[i] == 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rows " << c.rows << " group " << c.group << " current "
                                        << c.current << " start " << c.start << " active "
                                        << c.activeStart << "+" << c.activeLength);
        DetrHead d(m, c.rows);
        d.cfg.batch_group_size = c.group;
        d.cfg.batch_current = c.current;
        d.cfg.batch_start = c.start;
        d.cfg.reserved[9] = c.reserved9;
        ZVOP_Matrix_SetActiveRange(d.cls, 0, c.activeStart, c.activeLength);
        ZVOP_Matrix_SetActiveRange(d.result, 0, 0, 1);
        LogCapture log;
        const int rc = ZVIVS_ALG_Utils_Detr(h.h, &d.cfg, d.cls, d.box, d.score, d.result);
        int32_t start = -1, length = -1;
        ZVOP_Matrix_GetActiveRange(d.result, 0, &start, &length);
        if (c.refused) {
            EXPECT_EQ(rc, -2);
            EXPECT_TRUE(log.has(checkText(c.refused))) << log.text();
            EXPECT_EQ(length, 1) << "a refused call writes nothing";
        } else {
            EXPECT_EQ(rc, -1) << "checks pass; no decoding unit here\n" << log.text();
            EXPECT_EQ(length, 0);
        }
    }

    // The fusion head counts its groups the same way, from its first layer's active batch.
    zvop_matrix_t logits = m.make({5, 8, 4}), boxes = m.make({5, 4, 2, 2}),
                  anchors = m.make({4, 4}), thresh = m.make({1, 2});
    zvivs_alg_utils_vl_fusion_head_config_t cfg{};
    cfg.classes = 2;
    cfg.thresh = thresh;
    cfg.orig_width = cfg.orig_height = cfg.net_width = cfg.net_height = 640;
    cfg.maxObjectNum = 2;
    cfg.batch_group_size = 2;
    // One configuration field out of range refuses either head with its condition.
    const char* sizesText =
        "config->orig_width > 0 && config->orig_height > 0 && config->net_width > 0 && "
        "config->net_height > 0";
    struct Field {
        const char* text;
        std::function<void(zvivs_alg_utils_detr_config_t&)> detr;
        std::function<void(zvivs_alg_utils_vl_fusion_head_config_t&)> vl;
    };
    const Field fields[] = {
        {"config->nms_all >= 0.0f", [](auto& c) { c.nms_all = -0.5f; },
         [](auto& c) { c.nms_all = -0.5f; }},
        {sizesText, [](auto& c) { c.orig_width = 0; }, [](auto& c) { c.orig_width = 0; }},
        {sizesText, [](auto& c) { c.orig_height = 0; }, [](auto& c) { c.orig_height = 0; }},
        {sizesText, [](auto& c) { c.net_width = 0; }, [](auto& c) { c.net_width = 0; }},
        {sizesText, [](auto& c) { c.net_height = 0; }, [](auto& c) { c.net_height = 0; }},
        {"config->classes >= 1", [](auto& c) { c.classes = 0; }, [](auto& c) { c.classes = 0; }},
        {"config->thresh != NULL", [](auto& c) { c.thresh = nullptr; },
         [](auto& c) { c.thresh = nullptr; }},
        {"config->maxObjectNum >= 1", [](auto& c) { c.maxObjectNum = 0; },
         [](auto& c) { c.maxObjectNum = 0; }},
    };
    for (const Field& f : fields) {
        DetrHead d(m, 10);
        f.detr(d.cfg);
        zvivs_alg_utils_vl_fusion_head_config_t vl = cfg;
        f.vl(vl);
        zvop_matrix_t result = m.make({10, 7});
        LogCapture log;
        EXPECT_EQ(ZVIVS_ALG_Utils_Detr(h.h, &d.cfg, d.cls, d.box, d.score, d.result), -2) << f.text;
        EXPECT_TRUE(log.has(checkText(f.text))) << f.text << "\n" << log.text();
        log.clear();
        EXPECT_EQ(ZVIVS_ALG_Utils_VL_Fusion_Head(h.h, &vl, &logits, nullptr, &boxes, nullptr,
                                                 &anchors, 1, result),
                  -2)
            << f.text;
        EXPECT_TRUE(log.has(checkText(f.text))) << f.text << "\n" << log.text();
    }

    // A result of three dimensions is refused by either head.
    {
        DetrHead d(m, 10);
        zvop_matrix_t deep = m.make({10, 7, 1});
        LogCapture log;
        EXPECT_EQ(ZVIVS_ALG_Utils_Detr(h.h, &d.cfg, d.cls, d.box, d.score, deep), -2);
        EXPECT_TRUE(log.has(checkText("ZVOP_Matrix_Ndims(result) == 2"))) << log.text();
        log.clear();
        EXPECT_EQ(ZVIVS_ALG_Utils_VL_Fusion_Head(h.h, &cfg, &logits, nullptr, &boxes, nullptr,
                                                 &anchors, 1, deep),
                  -2);
        EXPECT_TRUE(log.has(checkText("ZVOP_Matrix_Ndims(result) == 2"))) << log.text();
    }
    // Without a group size the whole active batch of five is one group: maxObjectNum rows.
    {
        zvivs_alg_utils_vl_fusion_head_config_t whole = cfg;
        whole.batch_group_size = 0;
        zvop_matrix_t two = m.make({2, 7}), one = m.make({1, 7});
        LogCapture log;
        EXPECT_EQ(ZVIVS_ALG_Utils_VL_Fusion_Head(h.h, &whole, &logits, nullptr, &boxes, nullptr,
                                                 &anchors, 1, two),
                  -1)
            << log.text();
        EXPECT_EQ(ZVIVS_ALG_Utils_VL_Fusion_Head(h.h, &whole, &logits, nullptr, &boxes, nullptr,
                                                 &anchors, 1, one),
                  -2);
        EXPECT_TRUE(log.has(checkText(rowsText))) << log.text();
    }
    // A second layer of the first one's batch, active range and storage order passes too.
    {
        zvop_matrix_t twoLogits[2] = {logits, logits}, twoBoxes[2] = {boxes, boxes},
                      twoAnchors[2] = {anchors, anchors};
        zvop_matrix_t result = m.make({6, 7});
        LogCapture log;
        EXPECT_EQ(ZVIVS_ALG_Utils_VL_Fusion_Head(h.h, &cfg, twoLogits, nullptr, twoBoxes, nullptr,
                                                 twoAnchors, 2, result),
                  -1)
            << log.text();
    }
    for (int rows : {6, 5}) {
        zvop_matrix_t result = m.make({rows, 7});
        ZVOP_Matrix_SetActiveRange(result, 0, 0, 1);
        LogCapture log;
        const int rc = ZVIVS_ALG_Utils_VL_Fusion_Head(h.h, &cfg, &logits, nullptr, &boxes, nullptr,
                                                      &anchors, 1, result);
        int32_t start = -1, length = -1;
        ZVOP_Matrix_GetActiveRange(result, 0, &start, &length);
        if (rows == 6) {
            EXPECT_EQ(rc, -1) << log.text();
            EXPECT_EQ(length, 0);
        } else {
            EXPECT_EQ(rc, -2);
            EXPECT_TRUE(log.has(checkText(rowsText))) << log.text();
            EXPECT_EQ(length, 1);
        }
    }
}

// Bounds and orders that the tables above leave open: 1025 first operands, a transposed A whose
// rows are partly active, a first top-N input that does not start at row 0, a later input whose
// sizes of dimensions 2 or 3 are smaller than the first one's, and a lookup that meets two rows
// of the same pair (the first one answers).
TEST(TensorOperators_Checks, boundsOrdersAndTheFirstMatchingRow) {
    Handle h;
    Mats m;
    MatMulRecord plain{}, transA{};
    transA.transA = 1;
    auto mm = [](const MatMulRecord& r) {
        return reinterpret_cast<const zvivs_alg_utils_matrix_multiply_param_tag*>(&r);
    };
    zvop_matrix_t a = m.make({4, 3}), b = m.make({3, 5}), c = m.make({4, 5});
    std::vector<zvop_matrix_t> manyA(1025, a), manyC(1025, c);
    zvop_matrix_t aT = m.make({3, 4});
    ZVOP_Matrix_SetActiveRange(aT, 0, 0, 2);
    zvop_matrix_t first = m.make({2, 8, 1, 1}), wider2 = m.make({2, 8, 2, 1}),
                  wider3 = m.make({2, 8, 1, 2}), result = m.make({2, 40}, ZVOP_MATRIX_8UC1);
    zvop_matrix_t lateFirst = m.make({2, 8, 1, 1});
    ZVOP_Matrix_SetActiveRange(lateFirst, 0, 1, 1);
    zvop_matrix_t s2Pair[2] = {wider2, first}, s3Pair[2] = {wider3, first};
    const uint32_t top[1] = {3};
    struct Row {
        const char* text;
        std::function<int()> call;
    };
    const std::vector<Row> rows = {
        {"numA > 0 && numA <= 1024",
         [&] {
             return ZVIVS_ALG_Utils_MatrixMultiply(h.h, manyA.data(), 1025, &b, 1, manyC.data(),
                                                   mm(plain));
         }},
        {"length == rowA",
         [&] { return ZVIVS_ALG_Utils_MatrixMultiply(h.h, &aT, 1, &b, 1, &c, mm(transA)); }},
        {"start == 0",
         [&] {
             return ZVIVS_ALG_Utils_TopN_process(h.h, &lateFirst, 1, 0, nullptr, top, nullptr,
                                                 result);
         }},
        {"s2 == ZVOP_Matrix_Size(in_data[i], 2)",
         [&] {
             return ZVIVS_ALG_Utils_TopN_process(h.h, s2Pair, 2, 0, nullptr, top, nullptr, result);
         }},
        {"s3 == ZVOP_Matrix_Size(in_data[i], 3)",
         [&] {
             return ZVIVS_ALG_Utils_TopN_process(h.h, s3Pair, 2, 0, nullptr, top, nullptr, result);
         }},
    };
    for (const Row& row : rows) {
        LogCapture log;
        EXPECT_EQ(row.call(), -2) << row.text;
        EXPECT_TRUE(log.has(checkText(row.text))) << row.text << "\n" << log.text();
    }

    zvop_matrix_t twice = m.make({2, 10}, ZVOP_MATRIX_32S);
    ZVOP_Matrix_Write(twice);
    const int32_t row0[10] = {0, 1, 1, 0, 6}, row1[10] = {0, 1, 2, 0, 8, 9};
    std::memcpy(ZVOP_Matrix_Ptr(twice, 0, 0), row0, sizeof row0);
    std::memcpy(ZVOP_Matrix_Ptr(twice, 1, 0), row1, sizeof row1);
    int32_t n = 0;
    const float* values = nullptr;
    const int32_t* index = nullptr;
    ASSERT_EQ(ZVIVS_ALG_Utils_TopN_result(twice, 0, 1, &n, &values, &index), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(index[0], 6);
}

// The layout and axis refusals of softmax, transpose and reduce that the tables above leave open:
// each call is acceptable but for one condition, which its line names.
TEST(TensorOperators_Checks, layoutsAndAxesOfSoftmaxTransposeAndReduce) {
    Handle h;
    Mats m;
    auto strided = [&m](std::vector<int32_t> sizes, std::vector<int32_t> steps) {
        zvop_matrix_t x = nullptr;
        EXPECT_EQ(ZVOP_Matrix_Create2(&x, static_cast<int32_t>(sizes.size()), sizes.data(),
                                      steps.data(), ZVOP_MATRIX_32FC1, nullptr, nullptr, 4),
                  0);
        m.all.push_back(x);
        return x;
    };
    auto rd = [](const ReduceRecord& r) {
        return reinterpret_cast<const zvivs_alg_utils_reduce_param_tag*>(&r);
    };
    zvop_matrix_t sm23 = m.make({2, 3}), sm24 = m.make({2, 4});
    zvop_matrix_t d64 = m.make({2, 3}, ZVOP_MATRIX_64FC1), s64 = m.make({2, 3}, ZVOP_MATRIX_64FC1);
    const uint32_t swap[2] = {1, 0};
    zvop_matrix_t lateRows = m.make({3, 4}), lateCols = m.make({3, 4}), to3 = m.make({3});
    ZVOP_Matrix_SetActiveRange(lateRows, 0, 1, 2);
    ZVOP_Matrix_SetActiveRange(lateCols, 1, 1, 3);
    zvop_matrix_t gapInner = strided({2, 3, 4}, {96, 32, 4}), to34 = m.make({3, 4});
    zvop_matrix_t twoGaps = strided({2, 2, 2, 2}, {128, 32, 16, 4}), to222 = m.make({2, 2, 2});
    zvop_matrix_t dense3 = m.make({2, 3, 4}), partDst = m.make({2, 3});
    ZVOP_Matrix_SetActiveRange(partDst, 1, 0, 2);
    zvop_matrix_t dense4 = m.make({2, 3, 4, 5}), gapDst = strided({2, 3, 4}, {96, 32, 4});
    zvop_matrix_t src34 = m.make({3, 4}), wideStep = strided({3}, {8});
    zvop_matrix_t src23 = m.make({2, 3}), to13 = m.make({1, 3}), none1 = m.make({1});
    ZVOP_Matrix_SetActiveRange(none1, 0, 0, 0);
    zvop_matrix_t big = m.make({2, 16, 16}), to2bytes = m.make({2}, ZVOP_MATRIX_8UC1);
    const ReduceRecord axis0{0, 0, 0, 0}, axis1{0, 1, 0, 0}, axis2{0, 2, 0, 0}, axis3{0, 3, 0, 0},
        axisNeg{0, -1, 0, 0}, multi0{0, 0, 1, 0}, multi1{0, 1, 1, 0};
    struct Row {
        const char* text;
        std::function<int()> call;
    };
    const std::vector<Row> rows = {
        {"axis < ndim && axis >= 0",
         [&] { return ZVIVS_ALG_Utils_Approximate_SoftMax(h.h, &sm23, 1, &sm23, -1, 0); }},
        {"ZVOP_Matrix_Size(src[i], j) == ZVOP_Matrix_Size(dst[i], j)",
         [&] { return ZVIVS_ALG_Utils_Approximate_SoftMax(h.h, &sm24, 1, &sm23, 1, 0); }},
        {"4 == ZVOP_Matrix_ElementSize(src[i])",
         [&] { return ZVIVS_ALG_Utils_TransPose(h.h, &s64, 1, &d64, swap); }},
        {"start == 0", [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &lateRows, 1, &to3, rd(axis1)); }},
        {"start == 0", [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &lateCols, 1, &to3, rd(axis1)); }},
        {"src_sizes[j + 1] * src_steps[j + 1] == src_steps[j]",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &gapInner, 1, &to34, rd(axis0)); }},
        {"src_sizes[j + 1] * src_steps[j + 1] == src_steps[j]",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &twoGaps, 1, &to222, rd(axis2)); }},
        {"length == dst_sizes[j]",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &dense3, 1, &partDst, rd(axis2)); }},
        {"dst_sizes[j + 1] * dst_steps[j + 1] == dst_steps[j]",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &dense4, 1, &gapDst, rd(axis3)); }},
        {"ZVOP_Matrix_ElementSize(dst[i]) == dst_steps[0]",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &src34, 1, &wideStep, rd(axis1)); }},
        {"ctrl->axis >= 0 && ctrl->axis < src_ndim",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &src34, 1, &to3, rd(axis2)); }},
        {"ctrl->axis >= 0 && ctrl->axis < src_ndim",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &src34, 1, &to3, rd(axisNeg)); }},
        {"dst_ndim == 1",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &src23, 1, &to13, rd(multi0)); }},
        {"length >= 1", [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &src23, 1, &none1, rd(multi0)); }},
        {"sum_size <= 255",
         [&] { return ZVIVS_ALG_Utils_Reduce(h.h, &big, 1, &to2bytes, rd(multi1)); }},
    };
    for (const Row& row : rows) {
        LogCapture log;
        EXPECT_EQ(row.call(), -2) << row.text;
        EXPECT_TRUE(log.has(checkText(row.text))) << row.text << "\n" << log.text();
    }
}

// The head refusals that the tables above leave open: logits of five dimensions, anchors whose
// rows are not a multiple of 4, box regressions in neither storage order or in another order than
// the first layer's, a later layer of another base type, and DETR operands of too few dimensions or
// the wrong element types.
TEST(TensorOperators_Heads, layerLayoutsAndDetrOperandsAreRefused) {
    Handle h;
    Mats m;
    const uint8_t vlRecord[256] = {};
    zvop_matrix_t logits = m.make({1, 8, 4}), boxes = m.make({1, 4, 2, 2}),
                  anchors = m.make({4, 4}), result = m.make({4, 7});
    zvop_matrix_t logits5 = m.make({1, 8, 4, 1, 1}), anchors6 = m.make({6, 4});
    zvop_matrix_t mixed = nullptr;
    const int32_t mixedSizes[4] = {1, 4, 2, 2}, mixedSteps[4] = {64, 16, 4, 8};
    ASSERT_EQ(ZVOP_Matrix_Create2(&mixed, 4, mixedSizes, mixedSteps, ZVOP_MATRIX_32FC1, nullptr,
                                  nullptr, 4),
              0);
    m.all.push_back(mixed);
    zvop_matrix_t nhwc = nullptr;
    const int32_t nhwcSteps[4] = {64, 4, 32, 16};
    ASSERT_EQ(ZVOP_Matrix_Create2(&nhwc, 4, mixedSizes, nhwcSteps, ZVOP_MATRIX_32FC1, nullptr,
                                  nullptr, 4),
              0);
    m.all.push_back(nhwc);
    zvop_matrix_t sameLogits[2] = {logits, logits}, nhwcThenNchw[2] = {nhwc, boxes};
    zvop_matrix_t byteLogits = m.make({1, 8, 4}, ZVOP_MATRIX_8UC1);
    zvop_matrix_t twoLogits[2] = {logits, byteLogits}, twoBoxes[2] = {boxes, boxes},
                  twoAnchors[2] = {anchors, anchors};
    auto vl = [&](zvop_matrix_t* l, zvop_matrix_t* b, zvop_matrix_t* a, uint32_t n) {
        return ZVIVS_ALG_Utils_VL_Fusion_Head(h.h, vlRecord, l, nullptr, b, nullptr, a, n, result);
    };
    DetrHead detr(m, 2);
    zvop_matrix_t box2 = m.make({5, 16}), score1 = m.make({20}), floatCls = m.make({5, 4}),
                  byteBox = m.make({5, 4, 4}, ZVOP_MATRIX_8UC1),
                  intScore = m.make({5, 4}, ZVOP_MATRIX_32S);
    auto dt = [&](zvop_matrix_t cls, zvop_matrix_t box, zvop_matrix_t score) {
        return ZVIVS_ALG_Utils_Detr(h.h, &detr.cfg, cls, box, score, detr.result);
    };
    struct Row {
        const char* text;
        std::function<int()> call;
    };
    const std::vector<Row> rows = {
        {"ZVOP_Matrix_Ndims(dot_product_logits[i]) == 3 || "
         "ZVOP_Matrix_Ndims(dot_product_logits[i]) == 4",
         [&] { return vl(&logits5, &boxes, &anchors, 1); }},
        {"ZVOP_Matrix_Size(anchor[i], 0) % 4 == 0",
         [&] { return vl(&logits, &boxes, &anchors6, 1); }},
        {"data_order == 1 || data_order == 2", [&] { return vl(&logits, &mixed, &anchors, 1); }},
        // The first layer's order (here NHWC) is the one every later layer must follow.
        {"ZVOP_Matrix_CheckStorageOrder(box_regression[i], order_NHWC)",
         [&] { return vl(sameLogits, nhwcThenNchw, twoAnchors, 2); }},
        {"ZVOP_MATRIX_TYPE_BASE(data_type) == "
         "ZVOP_MATRIX_TYPE_BASE(ZVOP_Matrix_Type(dot_product_logits[i]))",
         [&] { return vl(twoLogits, twoBoxes, twoAnchors, 2); }},
        {"ZVOP_Matrix_Ndims(box) >= 3", [&] { return dt(detr.cls, box2, detr.score); }},
        {"ZVOP_Matrix_Ndims(cls_score) >= 2", [&] { return dt(detr.cls, detr.box, score1); }},
        {"cls_data_type == ZVOP_MATRIX_32S", [&] { return dt(floatCls, detr.box, detr.score); }},
        {"box_data_type == ZVOP_MATRIX_32F", [&] { return dt(detr.cls, byteBox, detr.score); }},
        {"cls_score_data_type == ZVOP_MATRIX_32F",
         [&] { return dt(detr.cls, detr.box, intScore); }},
    };
    for (const Row& row : rows) {
        LogCapture log;
        EXPECT_EQ(row.call(), -2) << row.text;
        EXPECT_TRUE(log.has(checkText(row.text))) << row.text << "\n" << log.text();
    }
    EXPECT_EQ(dt(detr.cls, detr.box, detr.score), -1) << "the same DETR call passes its checks";
}
