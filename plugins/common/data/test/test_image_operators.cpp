/*
 * Exercises the argument checks of the ZVIVS_ALG_Utils image operators, and in a few places their
 * results. A refused call returns -2 and logs the text of the condition that failed; a call that
 * gets past the checks returns 0 when it ran, or -1 when it failed later, for instance because no
 * unit can run it. Small owning wrappers create the handle, matrices and buffers, and plain
 * records with the operators' parameter layout are passed by reinterpret_cast, so a test can set
 * single words. LogCapture collects the log while it is in scope, and checkText turns a condition
 * into the form that is searched for. The larger tests put the calls into tables of lambdas over
 * shared locals, so those locals must outlive the loop that runs the table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "plugins/common/data/test/LogCapture.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_buffer.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"

namespace {

// Owns one operator handle for the length of a test. Use it in place and do not copy it, since a
// copy would destroy the same h a second time. The tests declare it before their wrapped matrices
// and buffers, so C++ destroys it after them.
struct Handle {
    Handle() {
        // byte_size has to be set before the create call below, which gets cfg through prm. The
        // rest of cfg stays zero from its member initialiser.
        cfg.byte_size = sizeof cfg;
        ZVIVS_ALG_Utils_CreatePrm prm{};
        prm.platform_config = &cfg;
        ZVIVS_ALG_Utils_Create(&h, &prm);
    }
    ~Handle() { ZVIVS_ALG_Utils_Destroy(h); }
    zvivs_platform_config_t cfg{};
    ZVIVS_ALG_UTILS_HANDLE h = nullptr;
};

// Owns one two-dimensional matrix. A test may destroy m and put another matrix in its place, as is
// done further down for unusual steps; the destructor then releases the replacement.
struct Mat {
    Mat(int rows, int cols, uint32_t type) {
        // The 0 after the column count is the step and leaves the row length to the library. For
        // one column of 8-bit samples that gives a step of 1, which a later test asserts.
        ZVOP_Matrix_Create(&m, rows, cols, 0, type, nullptr, nullptr, 4);
    }
    ~Mat() { ZVOP_Matrix_Destroy(m); }
    zvop_matrix_t m = nullptr;
};

// Owns one buffer of the given size in bytes. The CCL2 tests size it in label records of 32 bytes,
// so 8160 bytes hold 255 records.
struct Buf {
    explicit Buf(uint64_t size) { ZVOP_Buffer_Create(&b, size, nullptr, nullptr, 4); }
    ~Buf() { ZVOP_Buffer_Destroy(b); }
    zvop_buffer_t b = nullptr;
};

// Stands in memory for the CCL2 parameters: connectivity at byte 0, the two 16-bit fields at 4 and
// 6, the areas at 8 and 12, then eight more words, 48 bytes in all. Field order and widths are the
// contract here, because the operator reads the record through its own type.
struct Ccl2Record {
    uint32_t connectivity;
    uint16_t ccl_step, init_area;
    int32_t min_area, max_area;
    uint32_t more[8];
};

// Stands in memory for the linear mapping parameters, 32 bytes with the reserved words from byte
// 16. src_max also selects the mapping: the records for 16-bit sources set it to a nonzero value,
// those for 8-bit sources leave it 0.
struct LinearRecord {
    float scale, bias;
    uint32_t src_max, wrap_mode, reserved[4];
};

}  // namespace

// Walks one record through the limits of CCL2. The pointer ctrl refers to rec itself, so an
// assignment to rec is seen by the next call, and a field is put back before the next one is
// broken to keep a single cause per refusal.
TEST(ImageOperators_Ccl2, statisticsBufferLimitsFollowTheLabelType) {
    Handle h;
    Mat src(8, 8, ZVOP_MATRIX_8UC1), labels8(8, 8, ZVOP_MATRIX_8UC1),
        labels32(8, 8, ZVOP_MATRIX_32S);
    // With 32 bytes a record, 8160 is 255 * 32, the most that 8-bit labels allow, and 8192 is 256
    // * 32, one record too many.
    Buf small(8160), big(8192);
    // max_area 64 is the pixel count of the 8 x 8 source, the largest value accepted for it.
    Ccl2Record rec{8, 1, 1, 0, 64, {}};
    auto* ctrl = reinterpret_cast<const zvivs_alg_utils_ccl2_param_tag*>(&rec);
    LogCapture log;
    EXPECT_EQ(ZVIVS_ALG_Utils_CCL2(h.h, &src.m, 1, &labels8.m, &big.b, ctrl), -2);
    EXPECT_TRUE(
        log.has(checkText("buffer_size <= 255 * sizeof(zvivs_alg_utils_CCL_output_label_info_t)")));
    EXPECT_EQ(ZVIVS_ALG_Utils_CCL2(h.h, &src.m, 1, &labels8.m, &small.b, ctrl), -1)
        << "checks pass; no unit yet";
    // The same 8192 bytes that 8-bit labels refused are accepted with 32-bit labels, so the limit
    // of 255 records belongs to the label type and not to the buffer.
    EXPECT_EQ(ZVIVS_ALG_Utils_CCL2(h.h, &src.m, 1, &labels32.m, &big.b, ctrl), -1);
    // 65 is one more than the 64 pixels of the source.
    rec.max_area = 65;
    EXPECT_EQ(ZVIVS_ALG_Utils_CCL2(h.h, &src.m, 1, &labels32.m, &big.b, ctrl), -2);
    rec.max_area = 64;
    rec.connectivity = 6;
    EXPECT_EQ(ZVIVS_ALG_Utils_CCL2(h.h, &src.m, 1, &labels32.m, &big.b, ctrl), -2);
    EXPECT_TRUE(log.has(checkText("ctrl->connectivity == 4 || ctrl->connectivity == 8")));
    rec.connectivity = 4;
    // max_area is still 64, so max_area >= min_area holds and it is the second half of the
    // condition, min_area >= 0, that fails.
    rec.min_area = -1;
    EXPECT_EQ(ZVIVS_ALG_Utils_CCL2(h.h, &src.m, 1, &labels32.m, &big.b, ctrl), -2);
    EXPECT_TRUE(log.has(checkText("ctrl->max_area >= ctrl->min_area && ctrl->min_area >= 0")));
    rec.min_area = 0;
    // The vectors repeat one handle 1025 times and own nothing; src, labels32 and big still
    // release the objects. Every entry is acceptable by itself, which leaves the count, one above
    // 1024, as the thing refused.
    std::vector<zvop_matrix_t> many(1025, src.m), manyLabels(1025, labels32.m);
    std::vector<zvop_buffer_t> manyStats(1025, big.b);
    // Drops the lines of the earlier refusals, so the text found next was logged by the call with
    // 1025 entries.
    log.clear();
    EXPECT_EQ(
        ZVIVS_ALG_Utils_CCL2(h.h, many.data(), 1025, manyLabels.data(), manyStats.data(), ctrl),
        -2);
    EXPECT_TRUE(log.has(checkText("num > 0 && num <= 1024")));
}

// The 16-to-8-bit mapping hands the scale to the units as an unsigned integer: a caller's
// scale that has no such value, and a bias that has no int value, are refused before any unit runs.
TEST(ImageOperators_LinearMapping, sixteenBitModeRefusesScalesAndBiasesWithoutIntegerValue) {
    Handle h;
    Mat s16(2, 4, ZVOP_MATRIX_16UC1), d8(2, 4, ZVOP_MATRIX_8UC1);
    // Write is called before the samples are filled through Ptr, and further down Read is called
    // before a result is looked at. Keep that order around direct access to the samples.
    ZVOP_Matrix_Write(s16.m);
    // 16 bytes are the whole picture: 2 rows of 4 samples of 2 bytes, with no padding between the
    // rows.
    std::memset(ZVOP_Matrix_Ptr(s16.m, 0, 0), 0, 16);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One scale and bias with the condition expected to refuse them. In the accepted cases the
    // mapping really runs, so the loop asks for 0 there and not merely for something other than
    // -2.
    struct Case {
        float scale, bias;
        const char* cond;  // null: the checks pass
    } cases[] = {
        {255.0f, 0.0f, nullptr},
        {-3.0f, 0.0f, nullptr},          // a negative scale counts as 0
        {4294967040.0f, 0.0f, nullptr},  // the largest float below 2^32
        {nan, 0.0f, "ctrl->scale == ctrl->scale && ctrl->scale <= UINT32_MAX"},
        {inf, 0.0f, "ctrl->scale == ctrl->scale && ctrl->scale <= UINT32_MAX"},
        {4294967296.0f, 0.0f, "ctrl->scale == ctrl->scale && ctrl->scale <= UINT32_MAX"},
        {1e10f, 0.0f, "ctrl->scale == ctrl->scale && ctrl->scale <= UINT32_MAX"},
        {255.0f, nan, "(int)bias == bias && bias >= -128 && bias <= 127"},
        {255.0f, 3e9f, "(int)bias == bias && bias >= -128 && bias <= 127"},
        {255.0f, -inf, "(int)bias == bias && bias >= -128 && bias <= 127"},
    };
    for (const Case& c : cases) {
        // A src_max of 1020 is nonzero and so selects the 16-bit mapping, whose conditions the
        // table names.
        LinearRecord rec{c.scale, c.bias, 1020, 0, {}};
        // A new capture for each case, so a condition logged by an earlier case cannot satisfy
        // this one.
        LogCapture log;
        const int rc = ZVIVS_ALG_Utils_LinearMapping(
            h.h, &s16.m, 1, nullptr, 0, &d8.m,
            reinterpret_cast<const zvivs_alg_utils_linear_mapping_param_tag*>(&rec));
        if (c.cond) {
            EXPECT_EQ(rc, -2) << c.scale << " " << c.bias;
            EXPECT_TRUE(log.has(checkText(c.cond))) << c.scale << " " << c.bias;
        } else {
            EXPECT_EQ(rc, 0) << c.scale;
        }
    }
}

// Covers the bias range of the 16-bit mapping and the effect of the bias on a pixel, then turns to
// the 8-bit mapping: its mask count, its scale, its wider bias range and its masks. One record is
// rewritten throughout, and ctrl keeps pointing at it.
TEST(ImageOperators_LinearMapping, sixteenBitModeBiasAndEightBitMasks) {
    Handle h;
    Mat s16(2, 4, ZVOP_MATRIX_16UC1), d8(2, 4, ZVOP_MATRIX_8UC1);
    // 127 is the largest bias that the 16-bit mapping takes, and this first call must succeed with
    // it.
    LinearRecord rec{255, 127.0f, 1020, 0, {}};
    auto* ctrl = reinterpret_cast<const zvivs_alg_utils_linear_mapping_param_tag*>(&rec);
    ZVOP_Matrix_Write(s16.m);
    std::memset(ZVOP_Matrix_Ptr(s16.m, 0, 0), 0, 16);
    EXPECT_EQ(ZVIVS_ALG_Utils_LinearMapping(h.h, &s16.m, 1, nullptr, 0, &d8.m, ctrl), 0);
    LogCapture log;
    // 127.5 lies between whole numbers and 128 is one past the range, so the two values fail
    // different parts of the same condition.
    for (float bad : {127.5f, 128.0f}) {
        rec.bias = bad;
        EXPECT_EQ(ZVIVS_ALG_Utils_LinearMapping(h.h, &s16.m, 1, nullptr, 0, &d8.m, ctrl), -2)
            << bad;
    }
    EXPECT_TRUE(log.has(checkText("(int)bias == bias && bias >= -128 && bias <= 127")));
    // The unit gets the bias: a signed source of 100 mapped one to one comes out 110.
    {
        Mat signed16(2, 4, ZVOP_MATRIX_16SC1), out(2, 4, ZVOP_MATRIX_8UC1);
        // Scale and src_max are both 255, so they cancel: 100 * 255 / 255 + 10 gives 110.
        LinearRecord biased{255, 10.0f, 255, 0, {}};
        ZVOP_Matrix_Write(signed16.m);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                static_cast<int16_t*>(ZVOP_Matrix_Ptr(signed16.m, y, x))[0] = 100;
        ASSERT_EQ(ZVIVS_ALG_Utils_LinearMapping(
                      h.h, &signed16.m, 1, nullptr, 0, &out.m,
                      reinterpret_cast<const zvivs_alg_utils_linear_mapping_param_tag*>(&biased)),
                  0);
        ZVOP_Matrix_Read(out.m);
        // Row 1, column 3 is the last of the eight pixels, so the mapping has to have covered the
        // picture to its end.
        EXPECT_EQ(110, static_cast<uint8_t*>(ZVOP_Matrix_Ptr(out.m, 1, 3))[0]);
    }

    Mat a(2, 4, 0), b(2, 4, 0), c(2, 4, 0);
    // The destinations passed below are the src array itself, so these calls map in place.
    zvop_matrix_t src[3] = {a.m, b.m, c.m}, masks[2] = {a.m, b.m};
    // src_max becomes 0 here, which moves the remaining calls to the 8-bit mapping. Assigning to
    // rec as a whole also clears the bias of 128 left by the loop above.
    rec = LinearRecord{1.0f, 0, 0, 0, {}};
    // Two masks for three pairs is neither none, nor one shared mask, nor one for each pair.
    EXPECT_EQ(ZVIVS_ALG_Utils_LinearMapping(h.h, src, 3, masks, 2, src, ctrl), -2);
    EXPECT_TRUE(log.has(checkText("maskNum == 0 || maskNum == 1 || maskNum == num")));
    // The 8-bit mapping takes a scale of 1 or -1 and nothing else, so 2 is refused even though the
    // 16-bit mapping accepts far larger scales.
    rec.scale = 2.0f;
    EXPECT_EQ(ZVIVS_ALG_Utils_LinearMapping(h.h, src, 3, nullptr, 0, src, ctrl), -2);
    // The 8-bit mapping takes whole biases of [-255, 255].
    rec.scale = -1.0f;
    for (float bias : {255.0f, -255.0f, 256.0f, -256.0f, 254.5f}) {
        log.clear();
        rec.bias = bias;
        // Of the five values just the two ends of the range pass: 256 and -256 are one step
        // outside, and 254.5 is in range but not whole.
        const bool inside = bias == 255.0f || bias == -255.0f;
        const int rc = ZVIVS_ALG_Utils_LinearMapping(h.h, src, 3, nullptr, 0, src, ctrl);
        // Checked in both directions: the text must be absent for an accepted bias as well as
        // present for a refused one. For an accepted bias the return value is left open.
        EXPECT_EQ(log.has(checkText("(int)bias == bias && bias >= -255 && bias <= 255")), !inside)
            << bias;
        if (!inside) {
            EXPECT_EQ(rc, -2) << bias;
        }
    }
    // The loop ends with a bias of 254.5, which would refuse the mask cases below before they
    // could show anything.
    rec.bias = 0;

    // Masks of the 8-bit mapping: one for every pair, or one per pair, each 8U of its source's
    // size; the reserved words count from the first.
    rec.scale = 1.0f;
    // m8 fits the 2 x 4 sources, m16 has the right size but the wrong sample type, and wide has
    // one column too many.
    Mat m8(2, 4, 0), m16(2, 4, ZVOP_MATRIX_16UC1), wide(2, 5, 0);
    zvop_matrix_t two[2] = {a.m, b.m};
    // The masks for two pairs, the first reserved word, and the condition expected to fail. The
    // case with m16 puts it second behind a good mask, so the check has to look beyond the first
    // entry.
    struct Case {
        std::vector<zvop_matrix_t> masks;
        uint32_t reserved0;
        const char* cond;  // null: the checks pass
    } cases[] = {
        {{m8.m}, 0, nullptr},
        {{m8.m, m8.m}, 0, nullptr},
        {{m8.m, m16.m}, 0, "ZVOP_Matrix_Type(mask[i]) == ZVOP_MATRIX_8U"},
        {{wide.m}, 0, "mask_width == ZVOP_Matrix_Cols(src[i])"},
        {{}, 1, "ctrl->reserved[i] == 0"},
    };
    for (const Case& c : cases) {
        log.clear();
        // Written in every round, so the nonzero word of one case does not carry over into
        // another.
        rec.reserved[0] = c.reserved0;
        std::vector<zvop_matrix_t> masks = c.masks;
        // An empty list must go in as a null pointer with a count of 0, because a mask pointer
        // that is not null is refused when the count is 0.
        int rc = ZVIVS_ALG_Utils_LinearMapping(h.h, two, 2, masks.empty() ? nullptr : masks.data(),
                                               static_cast<uint32_t>(masks.size()), two, ctrl);
        if (c.cond) {
            EXPECT_EQ(rc, -2) << c.cond;
            EXPECT_TRUE(log.has(checkText(c.cond))) << c.cond;
        } else {
            // Reaching the units is enough here, so 0 and -1 are both accepted. The log check
            // below makes sure that no check complained.
            EXPECT_NE(rc, -2) << masks.size() << " masks";
            EXPECT_FALSE(log.has("check parameter")) << log.text();
        }
    }
}

// Shows how the flags decide which transform shape is wanted: two rows by three columns normally,
// three rows by four columns when bit 0x20 is set.
TEST(ImageOperators_Warp, flagsAndTransformShapes) {
    Handle h;
    Mat src(4, 4, 0), dst(4, 4, 0), m23(2, 3, ZVOP_MATRIX_32FC1), m34(3, 4, ZVOP_MATRIX_32FC1);
    zvivs_alg_utils_warp_param_tag w{};
    LogCapture log;
    // Bit 0x10 is the inverse-map flag. It is accepted with an ordinary 2 x 3 transform.
    w.flags = 0x10;
    EXPECT_EQ(ZVIVS_ALG_Utils_WarpAffine(h.h, &src.m, 1, &m23.m, &dst.m, &w), -1)
        << "checks pass; no unit yet";
    // 0x30 combines 0x10 with 0x20. The matrix already has the 3 x 4 shape that 0x20 asks for, so
    // what is refused is the combination.
    w.flags = 0x30;
    EXPECT_EQ(ZVIVS_ALG_Utils_WarpAffine(h.h, &src.m, 1, &m34.m, &dst.m, &w), -2);
    EXPECT_TRUE(log.has(checkText("(ctrl->flags & ZVIVS_ALG_UTILS_WARP_INVERSE_MAP) == 0")));
    // With 0x20 alone the 2 x 3 matrix is one row short; the 3 x 4 matrix in the last call then
    // passes under the same flags.
    w.flags = 0x20;
    EXPECT_EQ(ZVIVS_ALG_Utils_WarpAffine(h.h, &src.m, 1, &m23.m, &dst.m, &w), -2);
    EXPECT_TRUE(log.has(checkText("ZVOP_Matrix_Rows(M[i]) == 3")));
    EXPECT_EQ(ZVIVS_ALG_Utils_WarpAffine(h.h, &src.m, 1, &m34.m, &dst.m, &w), -1);
}

TEST(ImageOperators_Gmm2, modelCountMustBeSet) {
    Handle h;
    // Type 0 meets the ZVOP_MATRIX_8UC1 checks, as the second call below shows by getting past
    // them. The factor alone has to be 16-bit.
    Mat src(4, 4, 0), factor(4, 4, ZVOP_MATRIX_16UC1), fg(4, 4, 0), bg(4, 4, 0), mm(4, 4, 0);
    Buf model(64);
    // An all-zero record leaves model_num at 0, which fails both halves of the condition tested
    // first.
    uint8_t rec[64] = {};
    auto* ctrl = reinterpret_cast<const zvivs_alg_utils_gmm2_ive_param_tag*>(rec);
    LogCapture log;
    EXPECT_EQ(
        ZVIVS_ALG_Utils_GMM2_IVE(h.h, &src.m, &factor.m, 1, &fg.m, &bg.m, &mm.m, &model.b, ctrl),
        -2);
    EXPECT_TRUE(log.has(checkText("(ctrl->model_num >= 1 || ctrl->model_num >= 5)")));
    // One nonzero byte at offset 27 is enough to satisfy the model_num check, and ctrl sees it
    // because it points at this array. Other GMM2 records below set the same byte to get as far as
    // the matrix checks.
    rec[27] = 3;
    // Capture starts after the refused call, so the exact comparison below covers what the second
    // call prints and nothing else. GetCapturedStdout also ends the capture.
    testing::internal::CaptureStdout();
    EXPECT_EQ(
        ZVIVS_ALG_Utils_GMM2_IVE(h.h, &src.m, &factor.m, 1, &fg.m, &bg.m, &mm.m, &model.b, ctrl),
        -1)
        << "without an IVE unit the model cannot run";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "now not support!!!\n")
        << "the portable placeholder ran";
}

TEST(ImageOperators_Thresh, modeAndShapes) {
    Handle h;
    Mat src(4, 4, 0), dst(4, 5, 0);
    // The first word of the record is the mode; the remaining words are zero.
    uint32_t rec[12] = {8};
    auto* ctrl = reinterpret_cast<const zvivs_alg_utils_thresh_param_tag*>(rec);
    LogCapture log;
    EXPECT_EQ(ZVIVS_ALG_Utils_Thresh(h.h, &src.m, 1, &dst.m, ctrl), -2);
    // 7 is the last accepted mode and 8 the first refused one. With 7 the call gets on to the
    // shapes, where 4 source columns meet 5 destination columns.
    rec[0] = 7;
    EXPECT_EQ(ZVIVS_ALG_Utils_Thresh(h.h, &src.m, 1, &dst.m, ctrl), -2);
    EXPECT_TRUE(log.has(checkText("src_cols == dst_cols")));
}

TEST(ImageOperators_Thresh, rowsMustMatchUnderTheirOwnText) {
    Handle h;
    // The columns agree at 4, so the row check is the one that has to speak, 4 against 5.
    Mat src(4, 4, 0), dst(5, 4, 0);
    uint32_t rec[12] = {0};
    auto* ctrl = reinterpret_cast<const zvivs_alg_utils_thresh_param_tag*>(rec);
    LogCapture log;
    EXPECT_EQ(ZVIVS_ALG_Utils_Thresh(h.h, &src.m, 1, &dst.m, ctrl), -2);
    // The text is compared as the operator spells it, so this spelling must stay the same as the
    // one in the logged condition.
    EXPECT_TRUE(log.has(checkText("src_rols == dst_rols"))) << log.text();
}

// Goes through the colour spaces of PlateGrayEdge, which decide whether a source is required, how
// many planes the destination has and whether normalising is allowed. The first record word is the
// colour space, the second normalize_range.
TEST(ImageOperators_PlateGrayEdge, sourceAndPlaneRules) {
    Handle h;
    zvop_matrix_t dst4 = nullptr, dst1 = nullptr;
    // Sizes are in the order batch, planes, rows, columns, so the two destinations differ in
    // having four planes or one.
    const int32_t d4[4] = {1, 4, 8, 8}, d1[4] = {1, 1, 8, 8};
    ZVOP_Matrix_Create2(&dst4, 4, d4, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4);
    ZVOP_Matrix_Create2(&dst1, 4, d1, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4);
    uint32_t rec[8] = {ZVOP_IVS_COLORSPACE_Y, 0};
    auto* ctrl = reinterpret_cast<const zvivs_alg_utils_plate_gray_edge_param_tag*>(rec);
    LogCapture log;
    EXPECT_EQ(ZVIVS_ALG_Utils_PlateGrayEdge(h.h, nullptr, dst1, ctrl), -2);
    EXPECT_TRUE(log.has(checkText("src != NULL")));
    // For planar RGB a null source passes, where the Y colour space refused it just above.
    rec[0] = ZVOP_IVS_COLORSPACE_RGBP;
    EXPECT_EQ(ZVIVS_ALG_Utils_PlateGrayEdge(h.h, nullptr, dst4, ctrl), -1)
        << "checks pass; no unit yet";
    // The same call with the one-plane destination: without a source, planar RGB wants four
    // planes.
    EXPECT_EQ(ZVIVS_ALG_Utils_PlateGrayEdge(h.h, nullptr, dst1, ctrl), -2);
    EXPECT_TRUE(log.has(checkText("dst_sizes[1] == 4")));
    rec[1] = 1;
    EXPECT_EQ(ZVIVS_ALG_Utils_PlateGrayEdge(h.h, nullptr, dst4, ctrl), -1)
        << "planar colour may normalise";
    // 1 was accepted for this colour space just above, which makes 2 the first value outside the
    // allowed pair.
    rec[1] = 2;
    EXPECT_EQ(ZVIVS_ALG_Utils_PlateGrayEdge(h.h, nullptr, dst4, ctrl), -2);
    EXPECT_TRUE(log.has(checkText("ctrl->normalize_range == 0 || ctrl->normalize_range == 1")));
    // normalize_range goes back to 0, so the refusal that follows comes from the colour space
    // value.
    rec[1] = 0;
    rec[0] = 6;
    EXPECT_EQ(ZVIVS_ALG_Utils_PlateGrayEdge(h.h, nullptr, dst4, ctrl), -2);

    // Packed RGB: three planes of one channel or one plane of three channels.
    rec[0] = ZVOP_IVS_COLORSPACE_RGB;
    // Plane count and sample type of a packed RGB source. The channels must come to three in all:
    // 1 * 3 and 3 * 1 pass, 3 * 3 and 1 * 1 do not.
    struct Source {
        int32_t planes;
        uint32_t type;
        bool passes;
    } sources[] = {
        {1, ZVOP_MATRIX_8UC3, true},
        {3, ZVOP_MATRIX_8UC1, true},
        {3, ZVOP_MATRIX_8UC3, false},
        {1, ZVOP_MATRIX_8UC1, false},
    };
    for (const Source& s : sources) {
        zvop_matrix_t src = nullptr;
        const int32_t sizes[4] = {1, s.planes, 8, 8};
        ASSERT_EQ(ZVOP_Matrix_Create2(&src, 4, sizes, nullptr, s.type, nullptr, nullptr, 4), 0);
        log.clear();
        // dst1 has one plane of 8 x 8, matching the rows and columns of each source, so plane
        // count and type alone separate the cases.
        const int rc = ZVIVS_ALG_Utils_PlateGrayEdge(h.h, src, dst1, ctrl);
        if (s.passes) {
            EXPECT_FALSE(log.has("check parameter")) << s.planes << " " << log.text();
        } else {
            EXPECT_EQ(rc, -2) << s.planes;
            // The sample type decides which plane count is asked for, and so which text is logged:
            // three-channel samples need one plane, single-channel samples need three.
            EXPECT_TRUE(log.has(
                checkText(s.type == ZVOP_MATRIX_8UC3 ? "src_sizes[1] == 1" : "src_sizes[1] == 3")))
                << log.text();
        }
        ZVOP_Matrix_Destroy(src);
    }
    ZVOP_Matrix_Destroy(dst4);
    ZVOP_Matrix_Destroy(dst1);
}

namespace {

// Owns a matrix with more than two dimensions, for the checks on dimension counts. Create2 takes
// ndims sizes from the list, so the default 3 gives 2 x 4 x 4 and 4 gives 2 x 4 x 4 x 2.
struct Mat3 {
    explicit Mat3(uint32_t type, int ndims = 3) {
        const int32_t sizes[4] = {2, 4, 4, 2};
        ZVOP_Matrix_Create2(&m, ndims, sizes, nullptr, type, nullptr, nullptr, 4);
    }
    ~Mat3() { ZVOP_Matrix_Destroy(m); }
    zvop_matrix_t m = nullptr;
};

}  // namespace

// One argument wrong in an otherwise acceptable call: -2, and the line names that condition.
TEST(ImageOperators_Checks, eachRefusedArgumentNamesItsCondition) {
    Handle h;
    // a and b are the acceptable pair of 8 x 8 matrices. shortRows differs from them in rows alone
    // and narrow in columns alone, so a row can break one dimension at a time.
    Mat a(8, 8, ZVOP_MATRIX_8UC1), b(8, 8, ZVOP_MATRIX_8UC1), shortRows(4, 8, ZVOP_MATRIX_8UC1),
        narrow(8, 4, ZVOP_MATRIX_8UC1);
    // m23 is the transform that WarpAffine accepts by default. m33 has a row too many and m23u8
    // has the right shape with the wrong sample type.
    Mat f32(8, 8, ZVOP_MATRIX_32F), u16(8, 8, ZVOP_MATRIX_16UC1), m33(3, 3, ZVOP_MATRIX_32FC1),
        m23(2, 3, ZVOP_MATRIX_32FC1), m23u8(2, 3, ZVOP_MATRIX_8UC1);
    // Three matrices for dimension mismatches: the cubes have three dimensions, which sets them
    // against the two-dimensional f32 and the four-dimensional u16four.
    Mat3 f32cube(ZVOP_MATRIX_32F), u8cube(ZVOP_MATRIX_8UC1), u16four(ZVOP_MATRIX_16UC1, 4);
    // 64 bytes are two whole label records of 32 bytes, so this buffer passes the CCL2 size checks
    // for 8-bit labels.
    Buf info(64);
    zvivs_alg_utils_dilate_erode_param_tag de{};
    de.kernel_x = de.kernel_y = 3;
    zvivs_alg_utils_arithmetic_param_tag ar{};
    zvivs_alg_utils_warp_param_tag warp{};
    // The second value is ksize, and the last two are the flags for magnitude and angle, as the
    // faulty variants further down show.
    zvivs_alg_utils_mag_and_ang_param_tag ma{0, 3, 0, 0};
    zvivs_alg_utils_thresh_param_tag th{};
    uint8_t gmmRecord[64] = {};
    gmmRecord[27] = 3;
    auto* gmm = reinterpret_cast<const zvivs_alg_utils_gmm2_ive_param_tag*>(gmmRecord);
    Ccl2Record ccl{8, 1, 1, 0, 64, {}};
    auto* cclCtrl = reinterpret_cast<const zvivs_alg_utils_ccl2_param_tag*>(&ccl);
    // src_max 1 sends this record to the 16-bit mapping, while lin8 below has 0 and goes to the
    // 8-bit one. The two mappings have checks of their own with partly the same texts, so several
    // conditions are tested through both.
    LinearRecord lin{1.0f, 0.0f, 1, 0, {}};
    auto* linCtrl = reinterpret_cast<const zvivs_alg_utils_linear_mapping_param_tag*>(&lin);
    const float weights[1] = {1.0f};
    const uint32_t wsCtrl[8] = {};
    // Passing &none gives an array whose entry is null and should name the validity check of that
    // entry; passing nullptr for the array should name the "!= NULL" check instead.
    zvop_matrix_t none = nullptr;
    // A condition and a call that breaks it. std::function lets lambdas of different types share
    // one table.
    struct Row {
        const char* text;
        std::function<int()> call;
    };
    const std::vector<Row> rows = {
        {"dst != NULL", [&] { return ZVIVS_ALG_Utils_Dilate(h.h, &a.m, 1, nullptr, &de); }},
        {"ZVOP_Matrix_Rows(src1[i]) == ZVOP_Matrix_Rows(dst[i])",
         [&] { return ZVIVS_ALG_Utils_Arithmetic(h.h, &a.m, &b.m, 1, &shortRows.m, &ar); }},
        {"ZVOP_Matrix_Rows(M[i]) == 2",
         [&] { return ZVIVS_ALG_Utils_WarpAffine(h.h, &a.m, 1, &m33.m, &b.m, &warp); }},
        {"ZVOP_Matrix_Type(M[i]) == ZVOP_MATRIX_32FC1 || ZVOP_Matrix_Type(M[i]) == "
         "ZVOP_MATRIX_64FC1",
         [&] { return ZVIVS_ALG_Utils_WarpAffine(h.h, &a.m, 1, &m23u8.m, &b.m, &warp); }},
        {"dst != NULL",
         [&] { return ZVIVS_ALG_Utils_BilinearResize(h.h, &none, 1, nullptr, 0, 0); }},
        {"mag != NULL",
         [&] { return ZVIVS_ALG_Utils_MagAndAng(h.h, &a.m, 1, nullptr, nullptr, &ma); }},
        {"ndims == ZVOP_Matrix_Ndims(mag[i])",
         [&] { return ZVIVS_ALG_Utils_MagAndAng(h.h, &u8cube.m, 1, &u16four.m, nullptr, &ma); }},
        {"src_height == ZVOP_Matrix_Rows(ang[i])",
         [&] { return ZVIVS_ALG_Utils_MagAndAng(h.h, &a.m, 1, &u16.m, &shortRows.m, &ma); }},
        {"src != NULL", [&] { return ZVIVS_ALG_Utils_DataTypeConvert(h.h, nullptr, 1, &b.m); }},
        {"ZVOP_Matrix_Ndims(src[i]) == ndim",
         [&] { return ZVIVS_ALG_Utils_WeightedSum(h.h, &f32cube.m, 1, f32.m, weights, wsCtrl); }},
        {"dst != NULL", [&] { return ZVIVS_ALG_Utils_Thresh(h.h, &a.m, 1, nullptr, &th); }},
        {"labels != NULL",
         [&] { return ZVIVS_ALG_Utils_CCL2(h.h, &a.m, 1, nullptr, &info.b, cclCtrl); }},
        {"ZVOP_Matrix_Type(factor[i]) == ZVOP_MATRIX_16UC1",
         [&] {
             // The factor is b, an 8-bit matrix, where 16-bit samples are required.
             return ZVIVS_ALG_Utils_GMM2_IVE(h.h, &a.m, &b.m, 1, &b.m, &b.m, &b.m, &info.b, gmm);
         }},
        {"ZVOP_Matrix_Type(fg[i]) == ZVOP_MATRIX_8UC1",
         [&] {
             // The factor is right this time, and u16 in the place of fg carries the wrong type.
             return ZVIVS_ALG_Utils_GMM2_IVE(h.h, &a.m, &u16.m, 1, &u16.m, &b.m, &b.m, &info.b,
                                             gmm);
         }},
        {"ZVOP_Matrix_Cols(src[i]) == ZVOP_Matrix_Cols(dst[i])",
         [&] {
             return ZVIVS_ALG_Utils_LinearMapping(h.h, &u16.m, 1, nullptr, 0, &narrow.m, linCtrl);
         }},
    };
    // Four dimensions with 16-bit samples. Used as a destination without a source it is refused
    // under the name src_type, so the destination's type stands in when the source is null.
    zvop_matrix_t deep = nullptr;
    const int32_t deepSizes[4] = {1, 1, 8, 8};
    ASSERT_EQ(
        ZVOP_Matrix_Create2(&deep, 4, deepSizes, nullptr, ZVOP_MATRIX_16U, nullptr, nullptr, 4), 0);
    uint32_t plate[8] = {ZVOP_IVS_COLORSPACE_RGB, 0};
    auto* plateCtrl = reinterpret_cast<const zvivs_alg_utils_plate_gray_edge_param_tag*>(plate);
    LinearRecord lin8{1.0f, 0.0f, 0, 0, {}};
    auto* lin8Ctrl = reinterpret_cast<const zvivs_alg_utils_linear_mapping_param_tag*>(&lin8);
    zvivs_alg_utils_thresh_param_tag badMode{};
    badMode.mode = 8;
    const std::vector<Row> more = {
        {"ZVOP_Matrix_Type(dst[i]) == ZVOP_MATRIX_8SC1 || ZVOP_Matrix_Type(dst[i]) == "
         "ZVOP_MATRIX_8UC1",
         [&] {
             return ZVIVS_ALG_Utils_LinearMapping(h.h, &u16.m, 1, nullptr, 0, &u16.m, linCtrl);
         }},
        {"ZVOP_Matrix_Cols(src[i]) == ZVOP_Matrix_Cols(dst[i])",
         [&] {
             // The narrow destination again, now through the 8-bit mapping, which makes its own
             // column check.
             return ZVIVS_ALG_Utils_LinearMapping(h.h, &a.m, 1, nullptr, 0, &narrow.m, lin8Ctrl);
         }},
        {"ctrl->mode >= ZVIVS_ALG_UTILS_THRESH_MODE_BINARY && ctrl->mode <= "
         "ZVIVS_ALG_UTILS_THRESH_MODE_ORI_MID_ORI",
         [&] { return ZVIVS_ALG_Utils_Thresh(h.h, &a.m, 1, &b.m, &badMode); }},
        {"src_type == ZVOP_MATRIX_8U || src_type == ZVOP_MATRIX_8UC3",
         [&] { return ZVIVS_ALG_Utils_PlateGrayEdge(h.h, nullptr, deep, plateCtrl); }},
    };
    // Both sides have 8 rows. YUV420 asks for source rows * 2 to equal destination rows * 3, and
    // 16 is not 24; a source for 8 rows would need 12.
    zvop_matrix_t yuvSrc = nullptr, yuvDst = nullptr;
    const int32_t yuvSizes[4] = {1, 1, 8, 8};
    ASSERT_EQ(
        ZVOP_Matrix_Create2(&yuvSrc, 4, yuvSizes, nullptr, ZVOP_MATRIX_8U, nullptr, nullptr, 4), 0);
    ASSERT_EQ(
        ZVOP_Matrix_Create2(&yuvDst, 4, yuvSizes, nullptr, ZVOP_MATRIX_8U, nullptr, nullptr, 4), 0);
    uint32_t yuvPlate[8] = {ZVOP_IVS_COLORSPACE_YUV420, 0};
    uint32_t yuvNormalised[8] = {ZVOP_IVS_COLORSPACE_YUV420SP, 1};
    // Views a plain word array as plate parameters. It keeps the caller's pointer, so the array
    // must live until the row has run.
    auto plateOf = [](const uint32_t* r) {
        return reinterpret_cast<const zvivs_alg_utils_plate_gray_edge_param_tag*>(r);
    };
    // noStep and noArea each set one 16-bit field to 0, just below the lowest accepted value of 1,
    // and keep the rest of the record acceptable.
    Ccl2Record noStep{8, 0, 1, 0, 64, {}};
    auto* noStepCtrl = reinterpret_cast<const zvivs_alg_utils_ccl2_param_tag*>(&noStep);
    Ccl2Record noArea{8, 1, 0, 0, 64, {}};
    auto* noAreaCtrl = reinterpret_cast<const zvivs_alg_utils_ccl2_param_tag*>(&noArea);
    // The fourth word is wrap_mode, and 3 is none of the three named modes.
    LinearRecord wrap3{1.0f, 0.0f, 0, 3, {}};
    auto* wrap3Ctrl = reinterpret_cast<const zvivs_alg_utils_linear_mapping_param_tag*>(&wrap3);
    zvivs_alg_utils_find_contours_param_tag contours{};
    // Mode 4 is outside the accepted range, and one row depends on it. Another row that needs a
    // valid mode changes this record for its own call and then puts the 4 back.
    contours.mode = 4;
    contours.method = 1;
    zvivs_alg_utils_find_contours_result_tag found{};
    zvivs_alg_utils_warp_param_tag borderTwo{}, reservedSet{};
    borderTwo.borderType = 2;
    reservedSet.reserved[2] = 1;
    // The image operators accept integer samples, so a float image serves to fail their type
    // checks.
    zvop_image_t floatImage = nullptr;
    ASSERT_EQ(
        ZVOP_Image_Create(&floatImage, 8, 8, ZVOP_IVS_COLORSPACE_Y, ZVOP_MATRIX_32F, nullptr, 0, 0),
        0);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    const std::vector<Row> third = {
        {"ZVOP_Matrix_Ndims(dst[i]) == 2",
         [&] {
             return ZVIVS_ALG_Utils_LinearMapping(h.h, &a.m, 1, nullptr, 0, &u8cube.m, lin8Ctrl);
         }},
        {"ctrl->ccl_step >= 1 && ctrl->ccl_step <= 65535",
         [&] { return ZVIVS_ALG_Utils_CCL2(h.h, &a.m, 1, &b.m, &info.b, noStepCtrl); }},
        {"ctrl->init_area > 0 && ctrl->init_area <= 65535",
         [&] { return ZVIVS_ALG_Utils_CCL2(h.h, &a.m, 1, &b.m, &info.b, noAreaCtrl); }},
        {"wrap_mode == ZVIVS_ALG_UTILS_DATA_WRAP_MODE_SATURATE || wrap_mode == "
         "ZVIVS_ALG_UTILS_DATA_WRAP_MODE_TRUNCATE || wrap_mode == "
         "ZVIVS_ALG_UTILS_DATA_WRAP_MODE_ZIGZAG",
         [&] { return ZVIVS_ALG_Utils_LinearMapping(h.h, &a.m, 1, nullptr, 0, &b.m, wrap3Ctrl); }},
        {"src_sizes[2] * 2 == dst_sizes[2] * 3",
         [&] { return ZVIVS_ALG_Utils_PlateGrayEdge(h.h, yuvSrc, yuvDst, plateOf(yuvPlate)); }},
        {"ctrl->normalize_range == 0",
         [&] {
             return ZVIVS_ALG_Utils_PlateGrayEdge(h.h, yuvSrc, yuvDst, plateOf(yuvNormalised));
         }},
        {"mask == NULL",
         [&] { return ZVIVS_ALG_Utils_LinearMapping(h.h, &u16.m, 1, &a.m, 0, &b.m, linCtrl); }},
        {"src != NULL", [&] { return ZVIVS_ALG_Utils_Thresh(h.h, nullptr, 1, &b.m, &th); }},
        {"param->mode >= ZVIVS_ALG_UTILS_CONTOUR_RETR_EXTERNAL && param->mode < "
         "ZVIVS_ALG_UTILS_CONTOUR_RETR_FLOODFILL",
         [&] { return ZVIVS_ALG_Utils_FindContours(h.h, a.m, info.b, &contours, &found); }},
        {"ZVOP_Matrix_Rows(src[i]) == ZVOP_Matrix_Rows(dst[i])",
         [&] { return ZVIVS_ALG_Utils_Dilate(h.h, &a.m, 1, &shortRows.m, &de); }},
        {"src_type == ZVOP_MATRIX_8U || src_type == ZVOP_MATRIX_16U",
         [&] { return ZVIVS_ALG_Utils_ImageCopy(h.h, &floatImage, 1, &floatImage); }},
        {"ctrl->reserved[i] == 0",
         [&] { return ZVIVS_ALG_Utils_WarpAffine(h.h, &a.m, 1, &m23.m, &b.m, &reservedSet); }},
        {"handle != NULL", [&] { return ZVIVS_ALG_Utils_Dilate(nullptr, &a.m, 1, &b.m, &de); }},
        {"ctrl->borderType >= ZVIVS_ALG_UTILS_BORDER_CONSTANT && ctrl->borderType <= "
         "ZVIVS_ALG_UTILS_BORDER_REPLICATE",
         [&] { return ZVIVS_ALG_Utils_WarpAffine(h.h, &a.m, 1, &m23.m, &b.m, &borderTwo); }},
        {"crc != NULL", [&] { return ZVIVS_ALG_Utils_CRC32_u64(h.h, bytes, 4, nullptr); }},
    };
    zvop_image_t grey8 = nullptr, grey16 = nullptr;
    ASSERT_EQ(ZVOP_Image_Create(&grey8, 8, 8, ZVOP_IVS_COLORSPACE_Y, ZVOP_MATRIX_8U, nullptr, 0, 0),
              0);
    ASSERT_EQ(
        ZVOP_Image_Create(&grey16, 8, 8, ZVOP_IVS_COLORSPACE_Y, ZVOP_MATRIX_16U, nullptr, 0, 0), 0);
    Mat rgb(8, 8, ZVOP_MATRIX_8UC3), rgb2(8, 8, ZVOP_MATRIX_8UC3), oddStep(8, 8, ZVOP_MATRIX_16UC1);
    // Swaps the matrix inside the wrapper for one with an explicit step, so the destructor frees
    // the new one. A step of 17 leaves 17 % 2 = 1 for 2-byte samples, although it is long enough
    // for the 16 bytes of a row.
    ZVOP_Matrix_Destroy(oddStep.m);
    ASSERT_EQ(ZVOP_Matrix_Create(&oddStep.m, 8, 8, 17, ZVOP_MATRIX_16UC1, nullptr, nullptr, 4), 0);
    zvivs_alg_utils_dilate_erode_param_tag evenRows = de;
    // 4 & 1 is 0, so the kernel height is even and refused, while the width stays at the odd 3
    // copied from de.
    evenRows.kernel_y = 4;
    evenRows.point_x = evenRows.point_y = -1;
    Mat later(8, 8, ZVOP_MATRIX_8UC1);
    // Gives the matrix an active range on axis 0 that starts at row 1. DataTypeConvert refuses the
    // nonzero start on either side, and Dilate, WarpAffine and Thresh refuse a matrix with an
    // active range at all.
    ASSERT_EQ(ZVOP_Matrix_SetActiveRange(later.m, 0, 1, 7), 0);
    // Seven rows match the active length of later, so the length comparison does not get in the
    // way of the start check.
    Mat shortSrc(7, 8, ZVOP_MATRIX_8UC1);
    const std::vector<Row> fourth = {
        {"src != NULL", [&] { return ZVIVS_ALG_Utils_ImageCopy(h.h, nullptr, 1, &grey8); }},
        {"dst != NULL", [&] { return ZVIVS_ALG_Utils_ImageCopy(h.h, &grey8, 1, nullptr); }},
        {"src_type == dst_type",
         [&] { return ZVIVS_ALG_Utils_ImageCopy(h.h, &grey8, 1, &grey16); }},
        {"ZVOP_MATRIX_TYPE_CHANNEL(src_type) == 1",
         [&] { return ZVIVS_ALG_Utils_Dilate(h.h, &rgb.m, 1, &rgb2.m, &de); }},
        {"(ctrl->kernel_y & 1) == 1",
         [&] { return ZVIVS_ALG_Utils_Erode(h.h, &a.m, 1, &b.m, &evenRows); }},
        {"ZVOP_Matrix_Step(dst[i]) % ZVOP_Matrix_ElementSize(dst[i]) == 0",
         [&] { return ZVIVS_ALG_Utils_Dilate(h.h, &u16.m, 1, &oddStep.m, &de); }},
        {"start == 0",
         [&] { return ZVIVS_ALG_Utils_DataTypeConvert(h.h, &shortSrc.m, 1, &later.m); }},
        {"ZVOP_Matrix_Ndims(src[i]) == 2",
         [&] { return ZVIVS_ALG_Utils_WarpAffine(h.h, &u8cube.m, 1, &m23.m, &b.m, &warp); }},
        {"ZVOP_Matrix_Type(src1[i]) == ZVOP_Matrix_Type(src2[i])",
         [&] { return ZVIVS_ALG_Utils_Arithmetic(h.h, &a.m, &u16.m, 1, &b.m, &ar); }},
        {"buf != NULL", [&] { return ZVIVS_ALG_Utils_CRC32_u64(h.h, nullptr, 4, &plate[0]); }},
    };
    // Plate sources and destinations of four dimensions: N x C x H x W.
    auto tensor = [](int32_t c, int32_t rows, int32_t cols, uint32_t type) {
        zvop_matrix_t m = nullptr;
        const int32_t sizes[4] = {1, c, rows, cols};
        ZVOP_Matrix_Create2(&m, 4, sizes, nullptr, type, nullptr, nullptr, 4);
        return m;
    };
    // The pairs differ in a single size: 8 rows against 6 for planar and packed RGB, 10 columns
    // against 8 for grey.
    zvop_matrix_t planar = tensor(3, 8, 8, ZVOP_MATRIX_8U), planarShort = tensor(1, 6, 8, 0),
                  packedSrc = tensor(3, 8, 8, 0), packedDst = tensor(1, 6, 8, 0),
                  wide = tensor(1, 8, 10, 0), greyDst = tensor(1, 8, 8, 0);
    uint32_t csRgbp[8] = {ZVOP_IVS_COLORSPACE_RGBP, 0}, csRgb[8] = {ZVOP_IVS_COLORSPACE_RGB, 0},
             csGrey[8] = {ZVOP_IVS_COLORSPACE_Y, 0};
    // Passed by address with a count of 1, so the mask array exists and its entry is what fails.
    zvop_matrix_t badMask = nullptr;
    const std::vector<Row> fifth = {
        {"start == 0",
         [&] { return ZVIVS_ALG_Utils_DataTypeConvert(h.h, &later.m, 1, &shortSrc.m); }},
        {"src_sizes[2] == dst_sizes[2]",
         [&] { return ZVIVS_ALG_Utils_PlateGrayEdge(h.h, planar, planarShort, plateOf(csRgbp)); }},
        {"src_sizes[2] == dst_sizes[2]",
         [&] { return ZVIVS_ALG_Utils_PlateGrayEdge(h.h, packedSrc, packedDst, plateOf(csRgb)); }},
        {"src_sizes[3] == dst_sizes[3]",
         [&] { return ZVIVS_ALG_Utils_PlateGrayEdge(h.h, wide, greyDst, plateOf(csGrey)); }},
        {"ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_8U",
         [&] { return ZVIVS_ALG_Utils_LinearMapping(h.h, &u16.m, 1, nullptr, 0, &b.m, lin8Ctrl); }},
        {"ZVOP_Matrix_Is_Valid(mask[0])",
         [&] { return ZVIVS_ALG_Utils_LinearMapping(h.h, &a.m, 1, &badMask, 1, &b.m, lin8Ctrl); }},
    };
    uint32_t csArgb[8] = {ZVOP_IVS_COLORSPACE_ARGB, 0};
    // The address of a live object that is not a matrix. It is not null, so the validity check has
    // to tell it from a real matrix and cannot rely on a null test.
    auto* foreign = reinterpret_cast<zvop_matrix_t>(&found);
    zvivs_alg_utils_dilate_erode_param_tag reservedDe = de;
    reservedDe.reserved[3] = 1;
    zvivs_alg_utils_warp_param_tag nearest{};
    // An interpolation value of 1 is not the bilinear one, the single mode that WarpAffine
    // accepts.
    nearest.flags = 1;
    // mag3 has three dimensions like u8cube and passes, so the call gets on to ang4, whose four
    // dimensions are refused.
    Mat3 mag3(ZVOP_MATRIX_16UC1), ang4(ZVOP_MATRIX_8UC1, 4);
    const std::vector<Row> sixth = {
        {"ZVOP_Matrix_Is_Valid(dst)",
         [&] { return ZVIVS_ALG_Utils_PlateGrayEdge(h.h, nullptr, foreign, plateOf(csGrey)); }},
        {"ZVOP_Matrix_Is_Valid(fg[i])",
         [&] {
             return ZVIVS_ALG_Utils_GMM2_IVE(h.h, &a.m, &u16.m, 1, &none, &b.m, &b.m, &info.b, gmm);
         }},
        {"ZVOP_Matrix_Is_Valid(match_model[i])",
         [&] {
             return ZVIVS_ALG_Utils_GMM2_IVE(h.h, &a.m, &u16.m, 1, &b.m, &b.m, &none, &info.b, gmm);
         }},
        {"src_type == ZVOP_MATRIX_8U",
         [&] { return ZVIVS_ALG_Utils_PlateGrayEdge(h.h, deep, deep, plateOf(csGrey)); }},
        {"ZVOP_Matrix_Ndims(mask[0]) == 2",
         [&] { return ZVIVS_ALG_Utils_LinearMapping(h.h, &a.m, 1, &u8cube.m, 1, &b.m, lin8Ctrl); }},
        {"src != NULL",
         [&] { return ZVIVS_ALG_Utils_PlateGrayEdge(h.h, nullptr, yuvDst, plateOf(csArgb)); }},
        {"ctrl != NULL", [&] { return ZVIVS_ALG_Utils_Thresh(h.h, &a.m, 1, &b.m, nullptr); }},
        {"ZVOP_Matrix_Is_Valid(dst[i])",
         [&] { return ZVIVS_ALG_Utils_LinearMapping(h.h, &u16.m, 1, nullptr, 0, &none, linCtrl); }},
        {"ZVOP_Matrix_Is_Valid(dst[i])",
         [&] { return ZVIVS_ALG_Utils_LinearMapping(h.h, &a.m, 1, nullptr, 0, &none, lin8Ctrl); }},
        {"src != NULL",
         [&] { return ZVIVS_ALG_Utils_MagAndAng(h.h, nullptr, 1, &u16.m, nullptr, &ma); }},
        {"ctrl->reserved[i] == 0",
         [&] { return ZVIVS_ALG_Utils_Dilate(h.h, &a.m, 1, &b.m, &reservedDe); }},
        {"Matrix_Has_Active((zvop_matrix_t *)src, num) == false",
         [&] { return ZVIVS_ALG_Utils_Dilate(h.h, &later.m, 1, &b.m, &de); }},
        {"ndims == ZVOP_Matrix_Ndims(ang[i])",
         [&] { return ZVIVS_ALG_Utils_MagAndAng(h.h, &u8cube.m, 1, &mag3.m, &ang4.m, &ma); }},
        {"(ctrl->flags & ZVIVS_ALG_UTILS_WARP_INTER_MASK) == ZVIVS_ALG_UTILS_INTERP_MODE_BILINEAR",
         [&] { return ZVIVS_ALG_Utils_WarpAffine(h.h, &a.m, 1, &m23.m, &b.m, &nearest); }},
    };
    // alpha is fine at 0.5, but a beta of 1.5 lies outside 0 to 1.
    zvivs_alg_utils_arithmetic_param_tag heavyBeta{};
    heavyBeta.mode = 1;
    heavyBeta.alpha = 0.5f;
    heavyBeta.beta = 1.5f;
    // m24 has one column too many for an ordinary transform, and m33b one too few for point pairs,
    // which need four.
    Mat m24(2, 4, ZVOP_MATRIX_32FC1), m33b(3, 3, ZVOP_MATRIX_32FC1), padLabels(8, 8, 0);
    ZVOP_Matrix_Destroy(padLabels.m);
    // A step of 16 with 1-byte labels gives 16 / 1 = 16 labels a row, more than the 8 columns of
    // the source, so padded label rows are refused.
    ASSERT_EQ(ZVOP_Matrix_Create(&padLabels.m, 8, 8, 16, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4), 0);
    zvivs_alg_utils_warp_param_tag pairs{};
    pairs.flags = ZVIVS_ALG_UTILS_WARP_POINT_PAIRS;
    // Each record sets one flag to 2, the first value that is neither 0 nor 1.
    zvivs_alg_utils_mag_and_ang_param_tag badMag{0, 3, 2, 0}, badAng{0, 3, 0, 2};
    zvivs_alg_utils_thresh_param_tag th2{};
    const uint32_t wsReserved[8] = {0, 0, 0, 1};
    zvop_image_t noImage = nullptr;
    // Lets the create call have filled-in parameters, so the null handle pointer is what it is
    // refused for. The object is used again below as something that is not an operator handle.
    zvivs_platform_config_t cfg{};
    ZVIVS_ALG_Utils_CreatePrm prm{};
    prm.platform_config = &cfg;
    // Four planes are an accepted count for a planar destination, but the samples have three
    // channels. The base type of 8UC3 is 8U, which then differs from the destination's own 8UC3.
    zvop_matrix_t rgbTensor = tensor(4, 8, 8, ZVOP_MATRIX_8UC3);
    const std::vector<Row> seventh = {
        {"Matrix_Has_Active((zvop_matrix_t *)src, num) == false",
         [&] { return ZVIVS_ALG_Utils_WarpAffine(h.h, &later.m, 1, &m23.m, &b.m, &warp); }},
        {"ctrl->beta >= 0 && ctrl->beta <= 1",
         [&] { return ZVIVS_ALG_Utils_Arithmetic(h.h, &a.m, &b.m, 1, &b.m, &heavyBeta); }},
        {"active_src_length == active_dst_length",
         [&] { return ZVIVS_ALG_Utils_DataTypeConvert(h.h, &a.m, 1, &shortSrc.m); }},
        {"ZVOP_Matrix_Rows(src1[i]) == ZVOP_Matrix_Rows(src2[i])",
         [&] { return ZVIVS_ALG_Utils_Arithmetic(h.h, &a.m, &shortRows.m, 1, &b.m, &ar); }},
        {"ZVOP_Matrix_Type(src1[i]) == ZVOP_Matrix_Type(dst[i])",
         [&] { return ZVIVS_ALG_Utils_Arithmetic(h.h, &a.m, &b.m, 1, &u16.m, &ar); }},
        {"src != NULL",
         [&] { return ZVIVS_ALG_Utils_WarpAffine(h.h, nullptr, 1, &m23.m, &b.m, &warp); }},
        {"num > 0 && num <= 1024",
         [&] { return ZVIVS_ALG_Utils_ImageCopy(h.h, &grey8, 0, &grey8); }},
        {"ZVOP_Matrix_Cols(M[i]) == 3",
         [&] { return ZVIVS_ALG_Utils_WarpAffine(h.h, &a.m, 1, &m24.m, &b.m, &warp); }},
        {"ZVOP_Matrix_Cols(M[i]) == 4",
         [&] { return ZVIVS_ALG_Utils_WarpAffine(h.h, &a.m, 1, &m33b.m, &b.m, &pairs); }},
        {"ZVOP_Matrix_Ndims(src[i]) == 2",
         [&] { return ZVIVS_ALG_Utils_Dilate(h.h, &u8cube.m, 1, &b.m, &de); }},
        {"ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_8UC1",
         [&] { return ZVIVS_ALG_Utils_MagAndAng(h.h, &u16.m, 1, &u16.m, nullptr, &ma); }},
        {"ctrl->mag_calc_flag == 0 || ctrl->mag_calc_flag == 1",
         [&] { return ZVIVS_ALG_Utils_MagAndAng(h.h, &a.m, 1, &u16.m, nullptr, &badMag); }},
        {"ctrl->ang_calc_flag == 0 || ctrl->ang_calc_flag == 1",
         [&] { return ZVIVS_ALG_Utils_MagAndAng(h.h, &a.m, 1, &u16.m, nullptr, &badAng); }},
        {"ZVOP_Matrix_Is_Valid(ang[i])",
         [&] { return ZVIVS_ALG_Utils_MagAndAng(h.h, &a.m, 1, &u16.m, &none, &ma); }},
        {"num > 0 && num <= 1024",
         [&] { return ZVIVS_ALG_Utils_DataTypeConvert(h.h, &a.m, 0, &b.m); }},
        {"handle != NULL", [&] { return ZVIVS_ALG_Utils_Create(nullptr, &prm); }},
        {"ZVOP_Image_Is_Valid(dst[i])",
         [&] { return ZVIVS_ALG_Utils_ImageCopy(h.h, &grey8, 1, &noImage); }},
        {"ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_32F",
         [&] { return ZVIVS_ALG_Utils_WeightedSum(h.h, &a.m, 1, f32.m, weights, wsCtrl); }},
        {"ZVOP_Matrix_Type(dst) == ZVOP_MATRIX_32F",
         [&] { return ZVIVS_ALG_Utils_WeightedSum(h.h, &f32.m, 1, a.m, weights, wsCtrl); }},
        {"ZVOP_Matrix_Is_Valid(dst)",
         [&] { return ZVIVS_ALG_Utils_WeightedSum(h.h, &f32.m, 1, none, weights, wsCtrl); }},
        {"weights != NULL",
         [&] { return ZVIVS_ALG_Utils_WeightedSum(h.h, &f32.m, 1, f32.m, nullptr, wsCtrl); }},
        {"src != NULL",
         [&] { return ZVIVS_ALG_Utils_WeightedSum(h.h, nullptr, 1, f32.m, weights, wsCtrl); }},
        {"ctrl->reserved[i] == 0",
         [&] { return ZVIVS_ALG_Utils_WeightedSum(h.h, &f32.m, 1, f32.m, weights, wsReserved); }},
        {"src != NULL",
         [&] { return ZVIVS_ALG_Utils_FindContours(h.h, nullptr, info.b, &contours, &found); }},
        {"ZVOP_Matrix_Type(src) == ZVOP_MATRIX_8UC1",
         [&] {
             // Borrows the shared record: mode 0 is valid, so the call gets to the source type
             // check. Restoring 4 is needed because the row that expects the mode to be refused
             // runs after this one.
             contours.mode = 0;
             const int rc = ZVIVS_ALG_Utils_FindContours(h.h, u16.m, info.b, &contours, &found);
             contours.mode = 4;
             return rc;
         }},
        {"Matrix_Has_Active((zvop_matrix_t *)dst, num) == false",
         [&] { return ZVIVS_ALG_Utils_Thresh(h.h, &a.m, 1, &later.m, &th2); }},
        {"labels_type == ZVOP_MATRIX_32S || labels_type == ZVOP_MATRIX_16U || labels_type == "
         "ZVOP_MATRIX_8U",
         [&] { return ZVIVS_ALG_Utils_CCL2(h.h, &a.m, 1, &f32.m, &info.b, cclCtrl); }},
        {"((ZVOP_Matrix_Step(labels[i]) / ZVOP_Matrix_ElementSize(labels[i])) <= "
         "ZVOP_Matrix_Cols(src[i])) && (ZVOP_Matrix_Step(labels[i]) > 0)",
         [&] { return ZVIVS_ALG_Utils_CCL2(h.h, &a.m, 1, &padLabels.m, &info.b, cclCtrl); }},
        {"ZVOP_Matrix_Ndims(dst) == 4",
         [&] { return ZVIVS_ALG_Utils_PlateGrayEdge(h.h, nullptr, a.m, plateOf(csGrey)); }},
        {"ZVOP_MATRIX_TYPE_BASE(src_type) == dst_type",
         [&] { return ZVIVS_ALG_Utils_PlateGrayEdge(h.h, yuvSrc, deep, plateOf(csGrey)); }},
        {"ZVOP_MATRIX_TYPE_BASE(src_type) == dst_type",
         [&] { return ZVIVS_ALG_Utils_PlateGrayEdge(h.h, nullptr, rgbTensor, plateOf(csRgbp)); }},
        {"num > 0 && num <= 1024",
         [&] {
             return ZVIVS_ALG_Utils_GMM2_IVE(h.h, &a.m, &u16.m, 0, &b.m, &b.m, &b.m, &info.b, gmm);
         }},
        {"ctrl != NULL",
         [&] {
             return ZVIVS_ALG_Utils_GMM2_IVE(h.h, &a.m, &u16.m, 1, &b.m, &b.m, &b.m, &info.b,
                                             nullptr);
         }},
        {"src != NULL",
         [&] {
             return ZVIVS_ALG_Utils_GMM2_IVE(h.h, nullptr, &u16.m, 1, &b.m, &b.m, &b.m, &info.b,
                                             gmm);
         }},
    };
    zvop_image_t smallRoi = nullptr, tallRoi = nullptr;
    ASSERT_EQ(ZVOP_Image_Create(&smallRoi, 8, 8, ZVOP_IVS_COLORSPACE_Y, 0, nullptr, 0, 0), 0);
    ASSERT_EQ(ZVOP_Image_Create(&tallRoi, 8, 8, ZVOP_IVS_COLORSPACE_Y, 0, nullptr, 0, 0), 0);
    // The corners are inclusive and given as left, top, right, bottom. The first region is 5 - 0 +
    // 1 = 6 wide and 8 high, the second 8 wide and 6 high, so against a whole 8 x 8 image one
    // fails on width and the other on height.
    const int32_t narrowRoi[4] = {0, 0, 5, 7}, shortRoi[4] = {0, 0, 7, 5};
    ASSERT_EQ(ZVOP_Image_SetROI(smallRoi, narrowRoi), 0);
    ASSERT_EQ(ZVOP_Image_SetROI(tallRoi, shortRoi), 0);
    // Two pairs with one mask each. The masks have the right width but 4 rows instead of 8, so the
    // count passes and the height is refused.
    zvop_matrix_t pairSrc[2] = {a.m, a.m}, pairDst[2] = {b.m, b.m},
                  pairMask[2] = {shortRows.m, shortRows.m};
    Mat shifted(8, 8, ZVOP_MATRIX_32F);
    // The two ranges of WeightedSum begin at different rows, 1 in the source and 0 in the
    // destination, which is what src_start == dst_start refuses.
    ASSERT_EQ(ZVOP_Matrix_SetActiveRange(shifted.m, 0, 1, 7), 0);
    Mat shiftedDst(8, 8, ZVOP_MATRIX_32F);
    ASSERT_EQ(ZVOP_Matrix_SetActiveRange(shiftedDst.m, 0, 0, 7), 0);
    // 40 bytes leave 40 % 32 = 8 after one whole label record.
    Buf odd(40);
    zvivs_alg_utils_find_contours_param_tag contourReserved{};
    contourReserved.method = 1;
    contourReserved.reserved[1] = 1;
    // Mode 0 and method 1 with clear reserved words, so the call gets as far as the buffer check.
    zvivs_alg_utils_find_contours_param_tag plainContours{};
    plainContours.method = 1;
    // The fourth word is a reserved one; the first two are the colour space and normalize_range.
    uint32_t plateReserved[8] = {ZVOP_IVS_COLORSPACE_Y, 0, 0, 1};
    const std::vector<Row> eighth = {
        {"active_src_length == active_dst_length",
         [&] { return ZVIVS_ALG_Utils_DataTypeConvert(h.h, &a.m, 1, &narrow.m); }},
        {"src_rect_w == dst_rect_w",
         [&] { return ZVIVS_ALG_Utils_ImageCopy(h.h, &smallRoi, 1, &grey8); }},
        {"src_rect_h == dst_rect_h",
         [&] { return ZVIVS_ALG_Utils_ImageCopy(h.h, &tallRoi, 1, &grey8); }},
        {"ZVOP_Matrix_Is_Valid(dst[i])",
         [&] { return ZVIVS_ALG_Utils_Arithmetic(h.h, &a.m, &b.m, 1, &none, &ar); }},
        {"ZVOP_Matrix_Is_Valid(src1[i])",
         [&] { return ZVIVS_ALG_Utils_Arithmetic(h.h, &none, &b.m, 1, &b.m, &ar); }},
        {"dst != NULL",
         [&] { return ZVIVS_ALG_Utils_Arithmetic(h.h, &a.m, &b.m, 1, nullptr, &ar); }},
        {"ZVOP_Matrix_Cols(src[i]) == ZVOP_Matrix_Cols(dst[i])",
         [&] { return ZVIVS_ALG_Utils_Dilate(h.h, &a.m, 1, &narrow.m, &de); }},
        {"src_type == dst_type", [&] { return ZVIVS_ALG_Utils_Dilate(h.h, &a.m, 1, &u16.m, &de); }},
        {"src != NULL",
         [&] { return ZVIVS_ALG_Utils_BilinearResize(h.h, nullptr, 1, &grey8, 0, 0); }},
        {"ZVOP_Image_Type(dst[i]) == ZVOP_MATRIX_8U",
         [&] { return ZVIVS_ALG_Utils_BilinearResize(h.h, &grey8, 1, &grey16, 0, 0); }},
        {"src_width == ZVOP_Matrix_Cols(ang[i])",
         [&] { return ZVIVS_ALG_Utils_MagAndAng(h.h, &a.m, 1, &u16.m, &narrow.m, &ma); }},
        {"dst != NULL",
         [&] { return ZVIVS_ALG_Utils_WarpAffine(h.h, &a.m, 1, &m23.m, nullptr, &warp); }},
        {"ZVOP_Matrix_Ndims(M[i]) == 2",
         [&] { return ZVIVS_ALG_Utils_WarpAffine(h.h, &a.m, 1, &f32cube.m, &b.m, &warp); }},
        {"mask == NULL",
         [&] { return ZVIVS_ALG_Utils_LinearMapping(h.h, &a.m, 1, &a.m, 0, &b.m, lin8Ctrl); }},
        {"mask_height == ZVOP_Matrix_Rows(src[i])",
         [&] {
             return ZVIVS_ALG_Utils_LinearMapping(h.h, pairSrc, 2, pairMask, 2, pairDst, lin8Ctrl);
         }},
        {"num > 0 && num <= 1024",
         [&] { return ZVIVS_ALG_Utils_LinearMapping(h.h, &a.m, 0, nullptr, 0, &b.m, lin8Ctrl); }},
        {"ZVOP_Buffer_Is_Valid(stats[i])",
         [&] {
             // A null buffer handle passed by address: the stats array is there and its entry is
             // invalid.
             zvop_buffer_t gone = nullptr;
             return ZVIVS_ALG_Utils_CCL2(h.h, &a.m, 1, &b.m, &gone, cclCtrl);
         }},
        {"src != NULL",
         [&] { return ZVIVS_ALG_Utils_CCL2(h.h, nullptr, 1, &b.m, &info.b, cclCtrl); }},
        {"ZVOP_Matrix_Is_Valid(src[i])",
         [&] { return ZVIVS_ALG_Utils_CCL2(h.h, &none, 1, &b.m, &info.b, cclCtrl); }},
        {"ctrl != NULL",
         [&] { return ZVIVS_ALG_Utils_CCL2(h.h, &a.m, 1, &b.m, &info.b, nullptr); }},
        {"buffer_size % sizeof(zvivs_alg_utils_CCL_output_label_info_t) == 0",
         [&] { return ZVIVS_ALG_Utils_CCL2(h.h, &a.m, 1, &b.m, &odd.b, cclCtrl); }},
        {"ZVOP_Matrix_Type(bg[i]) == ZVOP_MATRIX_8UC1",
         [&] {
             return ZVIVS_ALG_Utils_GMM2_IVE(h.h, &a.m, &u16.m, 1, &b.m, &u16.m, &b.m, &info.b,
                                             gmm);
         }},
        {"match_model != NULL",
         [&] {
             return ZVIVS_ALG_Utils_GMM2_IVE(h.h, &a.m, &u16.m, 1, &b.m, &b.m, nullptr, &info.b,
                                             gmm);
         }},
        {"model_info != NULL",
         [&] {
             return ZVIVS_ALG_Utils_GMM2_IVE(h.h, &a.m, &u16.m, 1, &b.m, &b.m, &b.m, nullptr, gmm);
         }},
        {"ZVOP_Matrix_Is_Valid(factor[i])",
         [&] {
             return ZVIVS_ALG_Utils_GMM2_IVE(h.h, &a.m, &none, 1, &b.m, &b.m, &b.m, &info.b, gmm);
         }},
        {"src_start == dst_start",
         [&] {
             return ZVIVS_ALG_Utils_WeightedSum(h.h, &shifted.m, 1, shiftedDst.m, weights, wsCtrl);
         }},
        {"param->reserved[i] == 0",
         [&] { return ZVIVS_ALG_Utils_FindContours(h.h, a.m, info.b, &contourReserved, &found); }},
        {"ZVOP_Buffer_Is_Valid(buf)",
         [&] {
             // Like foreign above, this address is not null and belongs to a live object that is
             // not a buffer.
             return ZVIVS_ALG_Utils_FindContours(h.h, a.m, reinterpret_cast<zvop_buffer_t>(&found),
                                                 &plainContours, &found);
         }},
        {"ctrl->reserved[i] == 0",
         [&] { return ZVIVS_ALG_Utils_PlateGrayEdge(h.h, nullptr, deep, plateOf(plateReserved)); }},
        {"num > 0 && num <= 1024",
         [&] { return ZVIVS_ALG_Utils_Thresh(h.h, &a.m, 0, &b.m, &th2); }},
        {"src_sizes[1] == 1 && dst_sizes[1] == 1",
         [&] { return ZVIVS_ALG_Utils_PlateGrayEdge(h.h, planar, greyDst, plateOf(csGrey)); }},
    };
    // Points at the platform configuration and not at an operator. The text expected for it is a
    // sentence, not a C expression, and it is looked for through Dilate and WeightedSum.
    auto* foreignHandle = reinterpret_cast<ZVIVS_ALG_UTILS_HANDLE>(&cfg);
    Mat narrowDst(8, 8, ZVOP_MATRIX_8UC1);
    // The active range covers 4 of the 8 columns, and on this axis DataTypeConvert wants the
    // destination's range to span the full size.
    ASSERT_EQ(ZVOP_Matrix_SetActiveRange(narrowDst.m, 1, 0, 4), 0);
    // A second name for floatImage and not a new image, so it must not be destroyed as well.
    zvop_image_t floatSrc = floatImage;
    // 8 rows against 6 for packed RGB, and a destination of 2 planes where planar RGB allows 1 or
    // 4.
    zvop_matrix_t packedWide = tensor(3, 8, 8, 0), packedNarrow = tensor(1, 6, 8, 0),
                  planarTwo = tensor(2, 8, 8, 0);
    const std::vector<Row> ninth = {
        {"ZVOP_Matrix_Ndims(dst[i]) == 2",
         [&] { return ZVIVS_ALG_Utils_WarpAffine(h.h, &a.m, 1, &m23.m, &u8cube.m, &warp); }},
        {"num > 0 && num <= 1024",
         [&] { return ZVIVS_ALG_Utils_WarpAffine(h.h, &a.m, 0, &m23.m, &b.m, &warp); }},
        {"ZVOP_Image_Is_Valid(src[i])",
         [&] { return ZVIVS_ALG_Utils_BilinearResize(h.h, &noImage, 1, &grey8, 0, 0); }},
        {"ZVOP_Image_Is_Valid(dst[i])",
         [&] { return ZVIVS_ALG_Utils_BilinearResize(h.h, &grey8, 1, &noImage, 0, 0); }},
        {"ZVOP_Image_Type(src[i]) == ZVOP_MATRIX_8U",
         [&] { return ZVIVS_ALG_Utils_BilinearResize(h.h, &floatSrc, 1, &grey8, 0, 0); }},
        {"ZVOP_Matrix_Cols(src1[i]) == ZVOP_Matrix_Cols(src2[i])",
         [&] { return ZVIVS_ALG_Utils_Arithmetic(h.h, &a.m, &narrow.m, 1, &b.m, &ar); }},
        {"ZVOP_Matrix_Ndims(src2[i]) == 2",
         [&] { return ZVIVS_ALG_Utils_Arithmetic(h.h, &a.m, &u8cube.m, 1, &b.m, &ar); }},
        {"num > 0 && num <= 1024",
         [&] { return ZVIVS_ALG_Utils_Arithmetic(h.h, &a.m, &b.m, 0, &b.m, &ar); }},
        {"handle is a live operator handle",
         [&] { return ZVIVS_ALG_Utils_Dilate(foreignHandle, &a.m, 1, &b.m, &de); }},
        {"handle is a live operator handle",
         [&] {
             return ZVIVS_ALG_Utils_WeightedSum(foreignHandle, &f32.m, 1, f32.m, weights, wsCtrl);
         }},
        {"ZVOP_Matrix_Is_Valid(dst[i])",
         [&] { return ZVIVS_ALG_Utils_Dilate(h.h, &a.m, 1, &none, &de); }},
        {"active_dst_length == ZVOP_Matrix_Size(dst[i], dim)",
         [&] { return ZVIVS_ALG_Utils_DataTypeConvert(h.h, &a.m, 1, &narrowDst.m); }},
        {"fg != NULL",
         [&] {
             return ZVIVS_ALG_Utils_GMM2_IVE(h.h, &a.m, &u16.m, 1, nullptr, &b.m, &b.m, &info.b,
                                             gmm);
         }},
        {"ZVOP_Matrix_Type(match_model[i]) == ZVOP_MATRIX_8UC1",
         [&] {
             return ZVIVS_ALG_Utils_GMM2_IVE(h.h, &a.m, &u16.m, 1, &b.m, &b.m, &u16.m, &info.b,
                                             gmm);
         }},
        {"src_sizes[2] == dst_sizes[2]",
         [&] {
             return ZVIVS_ALG_Utils_PlateGrayEdge(h.h, packedWide, packedNarrow, plateOf(csRgb));
         }},
        {"dst_sizes[1] == 1 || dst_sizes[1] == 4",
         [&] { return ZVIVS_ALG_Utils_PlateGrayEdge(h.h, planar, planarTwo, plateOf(csRgbp)); }},
        {"param != NULL",
         [&] { return ZVIVS_ALG_Utils_FindContours(h.h, a.m, info.b, nullptr, &found); }},
        {"src != NULL",
         [&] {
             return ZVIVS_ALG_Utils_LinearMapping(h.h, nullptr, 1, nullptr, 0, &b.m, lin8Ctrl);
         }},
        {"src_num > 0 && src_num <= 32",
         [&] { return ZVIVS_ALG_Utils_WeightedSum(h.h, &f32.m, 0, f32.m, weights, wsCtrl); }},
        {"ctrl != NULL",
         [&] { return ZVIVS_ALG_Utils_WeightedSum(h.h, &f32.m, 1, f32.m, weights, nullptr); }},
        {"ZVOP_Matrix_Rows(src[i]) == ZVOP_Matrix_Rows(dst[i])",
         [&] {
             return ZVIVS_ALG_Utils_LinearMapping(h.h, &a.m, 1, nullptr, 0, &shortRows.m, lin8Ctrl);
         }},
        {"ZVOP_Matrix_Rows(src[i]) == ZVOP_Matrix_Rows(dst[i])",
         [&] {
             return ZVIVS_ALG_Utils_LinearMapping(h.h, &u16.m, 1, nullptr, 0, &shortRows.m,
                                                  linCtrl);
         }},
        {"ZVOP_Matrix_Ndims(src[i]) == 2",
         [&] { return ZVIVS_ALG_Utils_CCL2(h.h, &u8cube.m, 1, &b.m, &info.b, cclCtrl); }},
    };
    Mat u16b(8, 8, ZVOP_MATRIX_16UC1);
    zvivs_alg_utils_dilate_erode_param_tag binDe = de;
    // A nonzero binary_value restricts Dilate to 8-bit samples, so the 16-bit pair, which
    // otherwise matches in type and size, is refused.
    binDe.binary_value = 255;
    zvivs_alg_utils_mag_and_ang_param_tag wideKernel{0, 5, 0, 0};
    // 65536 records of 32 bytes, one more than 16-bit labels allow.
    Buf labels16Limit(65536ull * 32);
    LinearRecord halfScale{0.5f, 0.0f, 0, 0, {}};
    auto* halfScaleCtrl =
        reinterpret_cast<const zvivs_alg_utils_linear_mapping_param_tag*>(&halfScale);
    zvivs_alg_utils_arithmetic_param_tag nearlyOne{};
    nearlyOne.mode = 1;
    nearlyOne.alpha = 0.5f;
    // Both weights lie within 0 to 1, so the check on the sum is the one reached: 0.5 + 0.5001 is
    // 1.0001, and no tolerance is granted.
    nearlyOne.beta = 0.5001f;
    std::vector<zvop_matrix_t> srcs1025(1025, a.m), dsts1025(1025, b.m);
    // The right sample type for a factor with half the columns, so the type check passes and the
    // width check refuses it.
    Mat narrow16(8, 4, ZVOP_MATRIX_16UC1);
    const std::vector<Row> tenth = {
        {"src_roi == 0 || src_roi == 1",
         [&] { return ZVIVS_ALG_Utils_BilinearResize(h.h, &grey8, 1, &grey8, 2, 0); }},
        {"dst_roi == 0 || dst_roi == 1",
         [&] { return ZVIVS_ALG_Utils_BilinearResize(h.h, &grey8, 1, &grey8, 0, 2); }},
        {"src_width == ZVOP_Matrix_Cols(factor[i])",
         [&] {
             return ZVIVS_ALG_Utils_GMM2_IVE(h.h, &a.m, &narrow16.m, 1, &b.m, &b.m, &b.m, &info.b,
                                             gmm);
         }},
        {"src_type == ZVOP_MATRIX_8U",
         [&] { return ZVIVS_ALG_Utils_Dilate(h.h, &u16.m, 1, &u16b.m, &binDe); }},
        {"num > 0 && num <= 1024",
         [&] { return ZVIVS_ALG_Utils_Erode(h.h, srcs1025.data(), 1025, dsts1025.data(), &de); }},
        {"ctrl->ksize == 3",
         [&] { return ZVIVS_ALG_Utils_MagAndAng(h.h, &a.m, 1, &u16.m, nullptr, &wideKernel); }},
        {"buffer_size <= 65535 * sizeof(zvivs_alg_utils_CCL_output_label_info_t)",
         [&] { return ZVIVS_ALG_Utils_CCL2(h.h, &a.m, 1, &u16.m, &labels16Limit.b, cclCtrl); }},
        {"src_height == ZVOP_Matrix_Rows(match_model[i])",
         [&] {
             return ZVIVS_ALG_Utils_GMM2_IVE(h.h, &a.m, &u16.m, 1, &b.m, &b.m, &shortRows.m,
                                             &info.b, gmm);
         }},
        {"ctrl->scale == 1.0f || ctrl->scale == -1.0f",
         [&] {
             return ZVIVS_ALG_Utils_LinearMapping(h.h, &a.m, 1, nullptr, 0, &b.m, halfScaleCtrl);
         }},
        {"(ctrl->alpha + ctrl->beta) == 1",
         [&] { return ZVIVS_ALG_Utils_Arithmetic(h.h, &a.m, &b.m, 1, &b.m, &nearlyOne); }},
    };
    // Joins the ten tables into one list. The copied functions still refer to the same locals. A
    // new table must be inserted here, or its rows will not run. The order has no meaning so long
    // as a row leaves the shared records as it found them.
    std::vector<Row> all = rows;
    all.insert(all.end(), tenth.begin(), tenth.end());
    all.insert(all.end(), ninth.begin(), ninth.end());
    all.insert(all.end(), eighth.begin(), eighth.end());
    all.insert(all.end(), seventh.begin(), seventh.end());
    all.insert(all.end(), sixth.begin(), sixth.end());
    all.insert(all.end(), fifth.begin(), fifth.end());
    all.insert(all.end(), fourth.begin(), fourth.end());
    all.insert(all.end(), third.begin(), third.end());
    all.insert(all.end(), more.begin(), more.end());
    for (const Row& row : all) {
        // A capture for each row keeps a text logged by one row from satisfying another, which
        // matters because many rows expect the same condition.
        LogCapture log;
        EXPECT_EQ(row.call(), -2) << row.text;
        EXPECT_TRUE(log.has(checkText(row.text))) << row.text << "\n" << log.text();
    }
    // The bare handles are released after the loop, since the lambdas use them until then.
    // Matrices held by wrappers release themselves.
    ZVOP_Matrix_Destroy(deep);
    ZVOP_Matrix_Destroy(yuvSrc);
    ZVOP_Matrix_Destroy(yuvDst);
    ZVOP_Image_Destroy(floatImage);
    ZVOP_Image_Destroy(grey8);
    ZVOP_Image_Destroy(grey16);
    ZVOP_Image_Destroy(smallRoi);
    ZVOP_Image_Destroy(tallRoi);
    for (zvop_matrix_t m : {planar, planarShort, packedSrc, packedDst, wide, greyDst, rgbTensor,
                            packedWide, packedNarrow, planarTwo})
        ZVOP_Matrix_Destroy(m);
}

// Calls at the edge of what the checks take get past them to the units.
TEST(ImageOperators_Checks, callsAtTheEdgeOfTheChecksReachTheUnits) {
    Handle h;
    Mat a(8, 8, ZVOP_MATRIX_8UC1), b(8, 8, ZVOP_MATRIX_8UC1), u16(8, 8, ZVOP_MATRIX_16UC1),
        m23d(2, 3, ZVOP_MATRIX_64FC1);
    // 1024 is the highest accepted count; the tests above refuse 1025.
    std::vector<zvop_matrix_t> srcs(1024, a.m), dsts(1024, b.m);
    zvivs_alg_utils_dilate_erode_param_tag de{};
    de.kernel_x = de.kernel_y = 3;
    de.point_x = de.point_y = -1;
    zvivs_alg_utils_arithmetic_param_tag oneSource{};
    // Mode 10 works on one source, so a null second source is accepted, and so is a destination
    // whose type differs from the source's.
    oneSource.mode = 10;
    zvivs_alg_utils_warp_param_tag warp{};
    zvop_image_t yuv = nullptr, grey = nullptr;
    ASSERT_EQ(
        ZVOP_Image_Create(&yuv, 8, 8, ZVOP_IVS_COLORSPACE_YUV420SP, ZVOP_MATRIX_8U, nullptr, 0, 0),
        0);
    ASSERT_EQ(ZVOP_Image_Create(&grey, 8, 8, ZVOP_IVS_COLORSPACE_Y, ZVOP_MATRIX_8U, nullptr, 0, 0),
              0);
    Mat column(8, 1, ZVOP_MATRIX_8UC1), columnLabels(8, 1, ZVOP_MATRIX_8UC1);
    // The label step divided by the element size may not exceed the column count, here 1 / 1
    // against 1. Were such narrow rows padded, CCL2 would refuse the labels, so the assumption is
    // asserted first.
    ASSERT_EQ(ZVOP_Matrix_Step(columnLabels.m), 1);
    // Exactly one label record of 32 bytes.
    Buf stats(32);
    // The picture has 8 * 1 pixels, so max_area stops at 8.
    Ccl2Record ccl{8, 1, 1, 0, 8, {}};
    auto* cclCtrl = reinterpret_cast<const zvivs_alg_utils_ccl2_param_tag*>(&ccl);
    // The most that 16-bit labels allow: 65535 records, 2097120 bytes.
    Buf fullStats(65535ull * 32);
    Ccl2Record wide{8, 1, 1, 0, 64, {}};
    auto* wideCtrl = reinterpret_cast<const zvivs_alg_utils_ccl2_param_tag*>(&wide);
    auto tensor = [](int32_t c, uint32_t type) {
        zvop_matrix_t m = nullptr;
        const int32_t sizes[4] = {1, c, 8, 8};
        ZVOP_Matrix_Create2(&m, 4, sizes, nullptr, type, nullptr, nullptr, 4);
        return m;
    };
    // The two accepted layouts of a four-channel source: one plane of four-channel samples, or
    // four planes of single samples.
    zvop_matrix_t argbPacked = tensor(1, ZVOP_MATRIX_8UC4), argbPlanar = tensor(4, ZVOP_MATRIX_8U),
                  plateDst = tensor(1, ZVOP_MATRIX_8U);
    uint32_t argbRecord[8] = {ZVOP_IVS_COLORSPACE_ARGB, 0};
    auto* argb = reinterpret_cast<const zvivs_alg_utils_plate_gray_edge_param_tag*>(argbRecord);
    zvop_image_t topLeft = nullptr, bottomRight = nullptr;
    ASSERT_EQ(
        ZVOP_Image_Create(&topLeft, 8, 8, ZVOP_IVS_COLORSPACE_Y, ZVOP_MATRIX_8U, nullptr, 0, 0), 0);
    ASSERT_EQ(
        ZVOP_Image_Create(&bottomRight, 8, 8, ZVOP_IVS_COLORSPACE_Y, ZVOP_MATRIX_8U, nullptr, 0, 0),
        0);
    // Inclusive corners again, so both regions are 4 x 4 and the copy sees equal sizes although
    // the regions lie in different places.
    const int32_t firstQuarter[4] = {0, 0, 3, 3}, lastQuarter[4] = {4, 4, 7, 7};
    ASSERT_EQ(ZVOP_Image_SetROI(topLeft, firstQuarter), 0);
    ASSERT_EQ(ZVOP_Image_SetROI(bottomRight, lastQuarter), 0);
    zvop_image_t copy = nullptr;
    ASSERT_EQ(ZVOP_Image_Create(&copy, 8, 8, ZVOP_IVS_COLORSPACE_Y, ZVOP_MATRIX_8U, nullptr, 0, 0),
              0);
    const struct {
        const char* what;
        std::function<int()> call;
    } cases[] = {
        {"1024 pairs",
         [&] { return ZVIVS_ALG_Utils_Dilate(h.h, srcs.data(), 1024, dsts.data(), &de); }},
        {"one-source arithmetic into another type",
         [&] { return ZVIVS_ALG_Utils_Arithmetic(h.h, &a.m, nullptr, 1, &u16.m, &oneSource); }},
        {"double transform",
         [&] { return ZVIVS_ALG_Utils_WarpAffine(h.h, &a.m, 1, &m23d.m, &b.m, &warp); }},
        {"labels of a one-column picture",
         [&] {
             return ZVIVS_ALG_Utils_CCL2(h.h, &column.m, 1, &columnLabels.m, &stats.b, cclCtrl);
         }},
        {"copy of a corner into the opposite corner",
         [&] { return ZVIVS_ALG_Utils_ImageCopy(h.h, &topLeft, 1, &bottomRight); }},
        {"and back", [&] { return ZVIVS_ALG_Utils_ImageCopy(h.h, &bottomRight, 1, &topLeft); }},
        {"labels of 16 bits with 65535 records",
         [&] { return ZVIVS_ALG_Utils_CCL2(h.h, &a.m, 1, &u16.m, &fullStats.b, wideCtrl); }},
        {"a plate in one plane of four channels",
         [&] { return ZVIVS_ALG_Utils_PlateGrayEdge(h.h, argbPacked, plateDst, argb); }},
        {"a plate in four planes",
         [&] { return ZVIVS_ALG_Utils_PlateGrayEdge(h.h, argbPlanar, plateDst, argb); }},
        {"copy of a whole picture",
         [&] { return ZVIVS_ALG_Utils_ImageCopy(h.h, &grey, 1, &copy); }},
        {"regions of interest on both sides",
         [&] { return ZVIVS_ALG_Utils_BilinearResize(h.h, &yuv, 1, &grey, 1, 1); }},
        {"luminance of a semi-planar picture",
         [&] { return ZVIVS_ALG_Utils_BilinearResize(h.h, &yuv, 1, &grey, 0, 0); }},
    };
    for (const auto& c : cases) {
        LogCapture log;
        // 0 and -1 are both fine here. Because -1 can also come from a failure after the checks,
        // the two log searches below rule out a refused argument and a colour space mismatch.
        EXPECT_NE(c.call(), -2) << c.what;
        EXPECT_FALSE(log.has("check parameter")) << c.what << "\n" << log.text();
        EXPECT_FALSE(log.has("src_cs must be equal")) << c.what;
    }
    // A picture cannot gain the colour it lacks: its own failure, not an argument check.
    {
        LogCapture log;
        // Grey from a YUV picture passed above; the opposite direction does not. A missing unit
        // would also give -1, so it is the logged line that proves the reason.
        EXPECT_EQ(ZVIVS_ALG_Utils_BilinearResize(h.h, &grey, 1, &yuv, 0, 0), -1);
        // Matched letter by letter, including the spelling, and it fixes the values printed for
        // the two colour spaces.
        EXPECT_TRUE(log.has("src_cs must be equal dst_cs, curret src_cs is 1, dst_cs is 2"))
            << log.text();
    }
    ZVOP_Image_Destroy(yuv);
    ZVOP_Image_Destroy(grey);
    ZVOP_Image_Destroy(copy);
    ZVOP_Image_Destroy(topLeft);
    ZVOP_Image_Destroy(bottomRight);
    for (zvop_matrix_t m : {argbPacked, argbPlanar, plateDst}) ZVOP_Matrix_Destroy(m);
}
