#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plugins/common/data/AlgUtilsPlatform.h"
#include "plugins/common/data/alg_utils_inner.h"
#include "plugins/common/data/test/LogCapture.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_matrix.h"

namespace {

// Both globals hold what the last kernel call received. They are not reset between calls, so they
// say something about a call only when read right after it; -1 cannot be mistaken for a pair
// count.
int g_kernelPairs = -1;
uint32_t g_kernelType = 99;

// Returns the first pair's width so that the caller can prove the kernel's result is passed back:
// the 3 x 5 matrices of the tests give 5. With no pairs, w is not read.
int recordKernel(void* const*, void* const*, const uintptr_t*, const uintptr_t*, const int32_t* w,
                 const int32_t*, const int32_t*, const int32_t*, const int32_t*, const int32_t*,
                 int32_t num, const zvivs_alg_utils_thresh_block_t* param) {
    g_kernelPairs = num;
    g_kernelType = param->src_type;
    return num > 0 ? w[0] : 0;
}

// Takes the high threshold before the low one. The fields not named here, src_type among them,
// stay zero through the value initialisation.
zvivs_alg_utils_thresh_block_t block(uint32_t mode, float high, float low, float minv, float maxv) {
    zvivs_alg_utils_thresh_block_t b{};
    b.base_param.mode = mode;
    b.base_param.thresh_high = high;
    b.base_param.thresh_low = low;
    b.base_param.min_value = minv;
    b.base_param.max_value = maxv;
    return b;
}

}  // namespace

TEST(Thresh_Executor, collectsPairsAndPicksTheKernelOfTheType) {
    // One pair more than the executor takes: the same arrays are refused with a count of 33 and
    // accepted with 32.
    std::vector<zvop_matrix_t> src(33), dst(33);
    for (int i = 0; i < 33; ++i) {
        ZVOP_Matrix_Create(&src[i], 3, 5, 0, ZVOP_MATRIX_16UC1, nullptr, nullptr, 4);
        ZVOP_Matrix_Create(&dst[i], 3, 5, 0, ZVOP_MATRIX_16UC1, nullptr, nullptr, 4);
    }
    // The kernel sits at index 2, the entry that 16U matrices reach. Its neighbours are null, so a
    // wrong choice of entry could not return the 5 expected below.
    img_thresh_kernel_table_t table = {nullptr, nullptr, &recordKernel, nullptr, nullptr, nullptr};
    auto b = block(0, 65535, 0, 0, 1000);
    // The pair limit is reported on stdout, not through LogCapture. GoogleTest allows one stdout
    // capture at a time, so each CaptureStdout needs its GetCapturedStdout before the next one
    // starts.
    testing::internal::CaptureStdout();
    EXPECT_EQ(img_thresh(src.data(), dst.data(), 33, &b, table, 0), -2);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("too many num 33"), std::string::npos);
    EXPECT_EQ(img_thresh(src.data(), dst.data(), 32, &b, table, 0), 5)
        << "the kernel's result comes back";
    EXPECT_EQ(g_kernelPairs, 32);
    EXPECT_EQ(g_kernelType, static_cast<uint32_t>(ZVOP_MATRIX_16U));
    img_thresh_kernel_table_t empty = {};
    EXPECT_EQ(img_thresh(src.data(), dst.data(), 1, &b, empty, 0), -1) << "no kernel for the type";

    LogCapture log;
    zvop_matrix_t other = nullptr;
    ZVOP_Matrix_Create(&other, 3, 5, 0, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4);
    // Source and destination agree within each pair; the type differs only between the first pair
    // and the second. That leaves the check across pairs as the one to fail.
    zvop_matrix_t mixed[2] = {src[0], other}, mixedDst[2] = {dst[0], other};
    EXPECT_EQ(img_thresh(mixed, mixedDst, 2, &b, table, 0), -2);
    EXPECT_TRUE(log.has(checkText("flag_type == src_type")));
    // Mode 8 is no threshold mode.
    auto noMode = block(8, 65535, 0, 0, 1000);
    testing::internal::CaptureStdout();
    EXPECT_EQ(img_thresh(&src[0], &dst[0], 1, &noMode, table, 0), -2);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("not support thresh mode 8"),
              std::string::npos);
    ZVOP_Matrix_Destroy(other);

    // The value range follows the source type: 8S ends at -127, and the pairs' heights agree.
    zvop_matrix_t s8 = nullptr, d8 = nullptr, tall = nullptr;
    ZVOP_Matrix_Create(&s8, 3, 5, 0, ZVOP_MATRIX_8SC1, nullptr, nullptr, 4);
    ZVOP_Matrix_Create(&d8, 3, 5, 0, ZVOP_MATRIX_8SC1, nullptr, nullptr, 4);
    ZVOP_Matrix_Create(&tall, 4, 5, 0, ZVOP_MATRIX_16UC1, nullptr, nullptr, 4);
    // Index 1 is the entry for 8S; the entries not listed are null.
    img_thresh_kernel_table_t signedTable = {nullptr, &recordKernel};
    testing::internal::CaptureStdout();
    // Only the high threshold, -128, lies outside the range; the low threshold and the minimum
    // stand on its end at -127. The edge block below moves that one value to -127 and passes.
    auto low = block(0, -128, -127, -127, 0);
    log.clear();
    EXPECT_EQ(img_thresh(&s8, &d8, 1, &low, signedTable, 0), -2);
    EXPECT_TRUE(log.has(checkText("check_thresh_param(&(param.base_param), src_type) == 0")));
    auto edge = block(0, -127, -127, -127, 0);
    EXPECT_EQ(img_thresh(&s8, &d8, 1, &edge, signedTable, 0), 5);
    // The text is dropped, but the call is still needed to end the capture.
    testing::internal::GetCapturedStdout();
    log.clear();
    EXPECT_EQ(img_thresh(&src[0], &tall, 1, &b, table, 0), -2);
    EXPECT_TRUE(log.has(checkText("src.img_h == dst.img_h")));
    for (zvop_matrix_t m : {s8, d8, tall}) ZVOP_Matrix_Destroy(m);
    for (int i = 0; i < 33; ++i) {
        ZVOP_Matrix_Destroy(src[i]);
        ZVOP_Matrix_Destroy(dst[i]);
    }
}

TEST(Thresh_Executor, valueRangesPerType) {
    // lo and hi go straight to check_thresh_param, so no matrix is needed. The codes tell the
    // causes apart: -1 below the range, -2 above it, -1000 for a binary maximum under the minimum,
    // -1001 for a band with high under low. Thresholds 10 and 20 give -1001 in modes 3 and 5 but 0
    // in mode 2.
    struct Case {
        uint32_t mode;
        float high, low, minv, maxv, lo, hi;
        int rc;
    } cases[] = {
        {0, -128, 0, 0, 0, -127, 127, -1},   // 8S threshold below its range
        {0, 65535, 0, 0, 0, 0, 65535, 0},    // 16U upper end passes
        {0, 10, 0, 255, 0, 0, 255, -1000},   // binary: max below min
        {5, 10, 20, 0, 0, 0, 255, -1001},    // band: high below low
        {3, 10, 20, 0, 0, 0, 255, -1001},    // the first band mode too
        {2, 10, 20, 0, 0, 0, 255, 0},        // a single-threshold mode has no band
        {0, 10, 0, 1, 0.5f, 0, 255, -1000},  // binary: max just below min
        {0, 300, 0, 0, 0, 0, 255, -2},       // above the range
    };
    testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        auto b = block(c.mode, c.high, c.low, c.minv, c.maxv);
        EXPECT_EQ(check_thresh_param(&b.base_param, c.lo, c.hi), c.rc) << c.high;
    }
    testing::internal::GetCapturedStdout();
}

TEST(Proposal_Anchors, areGeneratedOnceFromRatiosAndScales) {
    zvivs_platform_config_t cfg{};
    ZVIVS_ALG_Utils_CreatePrm prm{};
    prm.platform_config = &cfg;
    ZVIVS_ALG_UTILS_HANDLE h = nullptr;
    ASSERT_EQ(ZVIVS_ALG_Utils_Create(&h, &prm), 0);
    const float ratios[2] = {0.5f, 1.0f}, scales[3] = {8, 16, 32};
    // Filled by position, so the values follow the field order of ZVIVS_ALG_Proposal_Param: 2
    // ratios, 3 scales, stride, base size and minimum size 16, 100 and 10 proposals before and
    // after suppression, and a 4 x 3 grid. A field inserted in the record shifts them.
    ZVIVS_ALG_Proposal_Param p{2, 3, ratios, scales, 16, 16, 16, 100, 10, 0.7f, 0, 4, 3};
    ZVIVS_ALG_PROPOSAL_HANDLE ph = nullptr;
    ASSERT_EQ(ZVIVS_ALG_Proposal_Create(h, &ph, &p), 0);
    AlgUtilsPlatform* platform = algUtilsPlatformOf(h);
    EXPECT_NE(platform->m_slots.Proposal, nullptr) << "the slots are ready before the first call";
    EXPECT_NE(platform->accunits[0]->m_slots.Proposal, nullptr);
    // The anchors matrix is the handle's third; read it through the process call's view: rows of 4.
    struct View {
        // Must mirror the start of the real handle, since the cast below checks nothing. With
        // 8-byte pointers the first nine words take 36 bytes, padding brings the matrices to
        // offset 40, and anchors lies at 56. If the handle's layout changes, this has to change
        // with it, or the test follows a wrong pointer.
        int32_t ints[7];
        float nms;
        uint32_t pos;
        zvop_matrix_t ratios, scales, anchors, keep, work;
        int32_t mem;
    };
    auto* v = static_cast<View*>(ph);
    // The tests call ZVOP_Matrix_Read before they read elements through a pointer, and
    // ZVOP_Matrix_Write before they fill them.
    ZVOP_Matrix_Read(v->anchors);
    auto* a = static_cast<const float*>(ZVOP_Matrix_Ptr2(v->anchors, nullptr));
    // Rows run through the scales within each ratio, with inclusive corners around 7.5, the centre
    // of the 16 x 16 base box. For ratio 0.5 the base becomes 23 x 12, as 256 / 0.5 = 512 has a
    // root near 23 and half of 23 rounds to 12. Scale 8 makes it 184 x 96, hence x from -84 to 99
    // and y from -40 to 55.
    const float expected[6][4] = {{-84, -40, 99, 55},     {-176, -88, 191, 103},
                                  {-360, -184, 375, 199}, {-56, -56, 71, 71},
                                  {-120, -120, 135, 135}, {-248, -248, 263, 263}};
    for (int r = 0; r < 6; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(a[r * 4 + k], expected[r][k]) << r << "," << k;
    // Two ratios and three scales of 4 bytes, six anchors of four floats, and 20 bytes for each of
    // the six anchors in each of the 4 x 3 cells; with the last 40 bytes the sum is 1596.
    EXPECT_EQ(ZVIVS_ALG_Proposal_GetMemSize(ph), 8 + 12 + 6 * 16 + 4 * 3 * 6 * 20 + 40);

    LogCapture log;
    EXPECT_EQ(ZVIVS_ALG_Proposal_Process(h, ph, nullptr, nullptr, nullptr, nullptr, nullptr), -2);
    EXPECT_TRUE(log.has(checkText("bottom_score != NULL")));
    // Borrowed from the proposal handle merely as a non-null matrix to get past the argument
    // checks; it is not the test's to destroy.
    zvop_matrix_t m = v->keep;
    EXPECT_EQ(ZVIVS_ALG_Proposal_Process(h, ph, m, m, m, m, nullptr), -1)
        << "no unit decodes proposals yet";
    EXPECT_EQ(ZVIVS_ALG_Proposal_Destroy(ph), 0);
    // Destroy takes the handle by value, so ph still holds the old pointer here.
    EXPECT_EQ(ZVIVS_ALG_Proposal_Destroy(ph), -2) << "a destroyed proposal handle is recognised";
    // Every count must be at least 1; 1 itself is accepted.
    struct Count {
        // The member pointer lets one loop spoil a single count at a time in a fresh copy of the
        // valid record, so the logged condition can be tied to that field.
        int32_t ZVIVS_ALG_Proposal_Param::*field;
        const char* cond;
    } counts[] = {
        {&ZVIVS_ALG_Proposal_Param::base_size, "proposal_param.base_size > 0"},
        {&ZVIVS_ALG_Proposal_Param::feat_stride, "proposal_param.feat_stride > 0"},
        {&ZVIVS_ALG_Proposal_Param::pre_nms_topn, "proposal_param.pre_nms_topn > 0"},
        {&ZVIVS_ALG_Proposal_Param::post_nms_topn, "proposal_param.post_nms_topn > 0"},
        {&ZVIVS_ALG_Proposal_Param::bottom_item_w, "proposal_param.bottom_item_w > 0"},
        {&ZVIVS_ALG_Proposal_Param::bottom_item_h, "proposal_param.bottom_item_h > 0"},
        {&ZVIVS_ALG_Proposal_Param::ratio_size, "proposal_param.ratio_size > 0"},
        {&ZVIVS_ALG_Proposal_Param::scale_size, "proposal_param.scale_size > 0"},
    };
    for (const Count& c : counts) {
        ZVIVS_ALG_Proposal_Param q = p;
        // A negative count is refused like 0: it would otherwise size a matrix or reach the units.
        for (int32_t bad : {0, -1, -40}) {
            q.*c.field = bad;
            log.clear();
            // After an earlier successful round ph still holds a destroyed handle; without this
            // reset the null check below would fail.
            ph = nullptr;
            EXPECT_EQ(ZVIVS_ALG_Proposal_Create(h, &ph, &q), -2) << c.cond << " " << bad;
            EXPECT_TRUE(log.has(checkText(c.cond))) << c.cond << " " << bad;
            EXPECT_EQ(ph, nullptr);
        }
        // For ratio_size and scale_size, 1 is also within the arrays, which hold two and three
        // entries.
        q.*c.field = 1;
        ASSERT_EQ(ZVIVS_ALG_Proposal_Create(h, &ph, &q), 0) << c.cond;
        EXPECT_EQ(ZVIVS_ALG_Proposal_Destroy(ph), 0);
    }
    p.only_positive = 2;
    EXPECT_EQ(ZVIVS_ALG_Proposal_Create(h, &ph, &p), -2);
    EXPECT_TRUE(log.has(
        checkText("proposal_param.only_positive == 0 || proposal_param.only_positive == 1")));
    ZVIVS_ALG_Utils_Destroy(h);
}

// Missing handles and records are refused with the text of the first failed check, and no
// proposal handle is handed out.
TEST(Proposal_Anchors, missingArgumentsAreRefused) {
    zvivs_platform_config_t cfg{};
    ZVIVS_ALG_Utils_CreatePrm prm{};
    prm.platform_config = &cfg;
    ZVIVS_ALG_UTILS_HANDLE h = nullptr;
    ASSERT_EQ(ZVIVS_ALG_Utils_Create(&h, &prm), 0);
    const float ratios[1] = {1.0f}, scales[1] = {8};
    const ZVIVS_ALG_Proposal_Param p{1, 1, ratios, scales, 16, 16, 16, 100, 10, 0.7f, 0, 4, 3};
    ZVIVS_ALG_Proposal_Param noRatios = p;
    noRatios.ratio = nullptr;
    ZVIVS_ALG_PROPOSAL_HANDLE ph = nullptr;
    // Each row has one bad argument. A null output pointer is reported with the same text as a
    // null framework handle, "handle != NULL".
    struct Case {
        ZVIVS_ALG_UTILS_HANDLE handle;
        ZVIVS_ALG_PROPOSAL_HANDLE* out;
        const ZVIVS_ALG_Proposal_Param* param;
        const char* cond;
    } cases[] = {
        {nullptr, &ph, &p, "handle != NULL"},
        {h, nullptr, &p, "handle != NULL"},
        {h, &ph, nullptr, "param != NULL"},
        {h, &ph, &noRatios, "proposal_param.ratio != NULL && proposal_param.scale != NULL"},
    };
    LogCapture log;
    for (const Case& c : cases) {
        log.clear();
        EXPECT_EQ(ZVIVS_ALG_Proposal_Create(c.handle, c.out, c.param), -2) << c.cond;
        EXPECT_TRUE(log.has(checkText(c.cond))) << c.cond << "\n" << log.text();
        EXPECT_EQ(ph, nullptr) << c.cond;
    }
    ASSERT_EQ(ZVIVS_ALG_Proposal_Create(h, &ph, &p), 0);
    zvop_matrix_t m = nullptr;
    ASSERT_EQ(ZVOP_Matrix_Create(&m, 2, 2, 0, ZVOP_MATRIX_32FC1, nullptr, nullptr, 0), 0);
    // The log is cleared once for the three refusals that follow. "handle != NULL" is also the
    // tail of "proposal_handle != NULL", so it has to be looked for before the second call logs
    // the longer text.
    log.clear();
    EXPECT_EQ(ZVIVS_ALG_Proposal_Process(nullptr, ph, m, m, m, m, nullptr), -2);
    EXPECT_TRUE(log.has(checkText("handle != NULL")));
    EXPECT_EQ(ZVIVS_ALG_Proposal_Process(h, nullptr, m, m, m, m, nullptr), -2);
    EXPECT_TRUE(log.has(checkText("proposal_handle != NULL")));
    EXPECT_EQ(ZVIVS_ALG_Proposal_Process(h, ph, m, m, m, nullptr, nullptr), -2);
    EXPECT_TRUE(log.has(checkText("top_roi != NULL")));
    EXPECT_EQ(ZVIVS_ALG_Proposal_Destroy(nullptr), -2);
    EXPECT_EQ(ZVIVS_ALG_Proposal_Destroy(ph), 0);
    // A handle that is gone, or that never was one, reaches nothing.
    log.clear();
    // The remaining arguments are valid, so the refusal can only come from the stale proposal
    // handle. The log is cleared again before the next call because that one expects the same
    // text.
    EXPECT_EQ(ZVIVS_ALG_Proposal_Process(h, ph, m, m, m, m, nullptr), -2);
    EXPECT_TRUE(log.has(checkText("proposal_handle is a live proposal handle")));
    log.clear();
    // The address of a real object that was never made by ZVIVS_ALG_Proposal_Create.
    EXPECT_EQ(ZVIVS_ALG_Proposal_Process(h, reinterpret_cast<ZVIVS_ALG_PROPOSAL_HANDLE>(&cfg), m, m,
                                         m, m, nullptr),
              -2);
    EXPECT_TRUE(log.has(checkText("proposal_handle is a live proposal handle")));
    ZVOP_Matrix_Destroy(m);
    ZVIVS_ALG_Utils_Destroy(h);
}

TEST(Border_Interpolate, indexRules) {
    // Index -1 gives 0 under REFLECT, which repeats the edge, and 1 under REFLECT_101, which does
    // not. WRAP adds whole lengths: -7 + 10 = 3. A length of 1 leaves REFLECT_101 nothing to
    // mirror, so the answer is 0. The unknown mode 9 matters only outside, where it yields -1.
    struct Case {
        int p, len, type, expected;
    } cases[] = {
        {-1, 5, ZVIVS_ALG_BORDER_REFLECT, 0},
        {-1, 5, ZVIVS_ALG_BORDER_REFLECT_101, 1},
        {5, 5, ZVIVS_ALG_BORDER_WRAP, 0},
        {7, 5, ZVIVS_ALG_BORDER_REPLICATE, 4},
        {2, 5, 9, 2},
        {-1, 5, 9, -1},
        {-3, 1, ZVIVS_ALG_BORDER_REFLECT_101, 0},
        {-7, 5, ZVIVS_ALG_BORDER_WRAP, 3},
        // Both ends of the inside are answered as they are, whatever the mode.
        {0, 5, ZVIVS_ALG_BORDER_REPLICATE, 0},
        {0, 5, 9, 0},
        {4, 5, ZVIVS_ALG_BORDER_REPLICATE, 4},
        {4, 5, 9, 4},
        {5, 5, 9, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(borderInterpolate(c.p, c.len, c.type), c.expected) << c.p << " " << c.type;
    LogCapture log;
    // An empty length is refused with -2, which keeps it apart from the -1 of an outside index
    // without a source.
    EXPECT_EQ(borderInterpolate(0, 0, 1), -2);
    EXPECT_TRUE(log.has(checkText("len > 0")));
}

TEST(Border_CopyMakeBorder, padsByTheBorderMode) {
    zvop_matrix_t src = nullptr;
    ASSERT_EQ(ZVOP_Matrix_Create(&src, 2, 3, 0, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4), 0);
    ZVOP_Matrix_Write(src);
    const uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
    // Copied as one run of six bytes, which relies on the two rows of three lying back to back.
    std::memcpy(ZVOP_Matrix_Ptr(src, 0, 0), pixels, 6);
    // The expected bytes are listed row by row, (top + 2 + bottom) rows of (left + 3 + right). In
    // the REFLECT_101 case the two left columns mirror columns 2 and 1, so the first row is 3, 2,
    // 1, 2, 3, and the added bottom row mirrors row 0.
    struct Case {
        int top, bottom, left, right, type;
        std::vector<uint8_t> expected;
    } cases[] = {
        {0, 0, 0, 0, 1, {1, 2, 3, 4, 5, 6}},
        {1, 0, 1, 1, ZVIVS_ALG_BORDER_REPLICATE, {1, 1, 2, 3, 3, 1, 1, 2, 3, 3, 4, 4, 5, 6, 6}},
        {0, 1, 2, 0, ZVIVS_ALG_BORDER_REFLECT_101, {3, 2, 1, 2, 3, 6, 5, 4, 5, 6, 3, 2, 1, 2, 3}},
        {1, 0, 0, 1, ZVIVS_ALG_BORDER_CONSTANT, {9, 9, 9, 9, 1, 2, 3, 9, 4, 5, 6, 9}},
    };
    // Passed in every case, but visible only in the CONSTANT one.
    const uint8_t nine = 9;
    for (const Case& c : cases) {
        // Starts out null; copyMakeBorder makes the matrix, and the caller has to destroy it.
        zvop_matrix_t dst = nullptr;
        ASSERT_EQ(copyMakeBorder(&src, &dst, c.top, c.bottom, c.left, c.right, c.type, &nine), 0);
        ZVOP_Matrix_Read(dst);
        std::vector<uint8_t> got;
        for (int y = 0; y < ZVOP_Matrix_Rows(dst); ++y)
            for (int x = 0; x < ZVOP_Matrix_Cols(dst); ++x)
                got.push_back(*static_cast<uint8_t*>(ZVOP_Matrix_Ptr(dst, y, x)));
        EXPECT_EQ(got, c.expected) << "type " << c.type;
        ZVOP_Matrix_Destroy(dst);
    }
    // A one-dimensional source is one row.
    zvop_matrix_t line = nullptr;
    const int32_t four[1] = {4};
    ASSERT_EQ(ZVOP_Matrix_Create2(&line, 1, four, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr, 0),
              0);
    ZVOP_Matrix_Write(line);
    std::memcpy(ZVOP_Matrix_Ptr2(line, nullptr), pixels, 4);
    zvop_matrix_t padded = nullptr;
    // Four elements with margins 1 above, 1 left and 2 right become 1 + 1 = 2 rows of 1 + 4 + 2 =
    // 7 columns, both rows alike under REPLICATE.
    ASSERT_EQ(copyMakeBorder(&line, &padded, 1, 0, 1, 2, ZVIVS_ALG_BORDER_REPLICATE, &nine), 0);
    ZVOP_Matrix_Read(padded);
    ASSERT_EQ(ZVOP_Matrix_Rows(padded), 2);
    ASSERT_EQ(ZVOP_Matrix_Cols(padded), 7);
    std::vector<uint8_t> got;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 7; ++x)
            got.push_back(*static_cast<uint8_t*>(ZVOP_Matrix_Ptr(padded, y, x)));
    EXPECT_EQ(got, (std::vector<uint8_t>{1, 1, 2, 3, 4, 4, 4, 1, 1, 2, 3, 4, 4, 4}));
    ZVOP_Matrix_Destroy(padded);
    ZVOP_Matrix_Destroy(line);

    zvop_matrix_t dst = nullptr;
    EXPECT_EQ(copyMakeBorder(&src, &dst, -1, 0, 0, 0, 1, nullptr), -2);
    // Mode 9 comes with a left column to fill and gives -1, while the negative margin above gives
    // -2.
    EXPECT_EQ(copyMakeBorder(&src, &dst, 0, 0, 1, 0, 9, nullptr), -1);
    ZVOP_Matrix_Destroy(dst);
    ZVOP_Matrix_Destroy(src);
}
