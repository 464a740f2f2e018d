/*
 * Checks the utility handle's operators that work on the CPU: page-wise growth of a unit's work
 * and scratch memory, the four-dimension transpose and the scaling from 16 to 8 bits. The tests
 * build a Handle, reach the unit or operator through it, fill sources through their CPU pointer
 * and compare the outcome with values worked out by hand. A matrix is handed over with
 * ZVOP_Matrix_Write before its bytes are set directly. Two helpers near the end put matrices into
 * the state a hardware operator leaves, which shows whether the CPU operators fetch their data
 * first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plugins/common/data/AlgUtilsPlatform.h"
#include "plugins/common/data/test/LogCapture.h"
#include "plugins/common/data/test/MemStats.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_buffer.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"

namespace {

// Owns one operator handle for the length of a test. The creation parameters are a local of the
// constructor, but platform_config points at the member cfg, so the configuration lives as long as
// the handle does.
struct Handle {
    explicit Handle(uint32_t platformType = 0, const char* name = nullptr) {
        cfg.byte_size = sizeof cfg;
        cfg.platform_type = platformType;
        ZVIVS_ALG_Utils_CreatePrm prm{};
        prm.platform_config = &cfg;
        prm.handle_name = name;
        ZVIVS_ALG_Utils_Create(&h, &prm);
    }
    ~Handle() { ZVIVS_ALG_Utils_Destroy(h); }
    AlgUtilsPlatform* p() const { return algUtilsPlatformOf(h); }
    zvivs_platform_config_t cfg{};
    ZVIVS_ALG_UTILS_HANDLE h = nullptr;
};

// Makes a two-dimensional matrix without caller memory and hands it to the CPU for writing, so a
// test can fill it through ZVOP_Matrix_Ptr straight away. The caller destroys it.
zvop_matrix_t matrix2(int rows, int cols, uint32_t type) {
    zvop_matrix_t m = nullptr;
    ZVOP_Matrix_Create(&m, rows, cols, 0, type, nullptr, nullptr, 4);
    ZVOP_Matrix_Write(m);
    return m;
}

}  // namespace

TEST(PortableUnit_WorkMemory, growsInPagesAndIsReused) {
    Handle h;
    AlgUtilsACCUnit* c = h.p()->accunits[0];
    // Requests are rounded up to whole pages of 4096 bytes: 1 and 4096 both give one page, 4097
    // gives two, which is 8192.
    zvop_buffer_t b = c->update_zvop_buffer(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ZVOP_Buffer_Size(b), 4096u);
    EXPECT_EQ(c->update_zvop_buffer(4096), b);
    EXPECT_EQ(ZVOP_Buffer_Size(c->work_buffer), 4096u) << "a request of one page keeps one page";
    zvop_buffer_t bigger = c->update_zvop_buffer(4097);
    EXPECT_EQ(ZVOP_Buffer_Size(bigger), 8192u);
    // The start value of 1 differs from the expected 0, so the check below passes only if the call
    // really wrote it.
    uint64_t start = 1, length = 0;
    EXPECT_EQ(c->update_zvop_buffer(10), bigger) << "a smaller request keeps the larger buffer";
    EXPECT_EQ(ZVOP_Buffer_Size(c->work_buffer), 8192u) << "the work buffer never shrinks";
    ZVOP_Buffer_GetActiveRange(c->work_buffer, &start, &length);
    EXPECT_EQ(start, 0u);
    // The window follows the rounded request, not the raw one: 10 bytes become one page, hence
    // 4096 inside a buffer of 8192.
    EXPECT_EQ(length, 4096u) << "a smaller request narrows the window of the kept buffer";
    // The two arguments may be evaluated in either order. Both sizes round to one page, so
    // whichever call comes second finds enough room and returns the same memory.
    EXPECT_EQ(c->update_scratch(5), c->update_scratch(4096));
    EXPECT_EQ(c->scratch.size(), 4096u);
    c->update_scratch(4097);
    EXPECT_EQ(c->scratch.size(), 8192u) << "scratch grows in whole pages too";

    // A request the kept buffer can hold keeps the buffer and what the last call left in it.
    zvop_buffer_t kept = c->update_zvop_buffer(8192);
    ZVOP_Buffer_Write(kept);
    // Marks the whole buffer with a pattern. Looking at the first and the last byte afterwards
    // shows that the equal-sized request neither replaced nor cleared the memory.
    std::memset(ZVOP_Buffer_Ptr(kept), 0xA5, 8192);
    ASSERT_EQ(c->update_zvop_buffer(8192), kept);
    ZVOP_Buffer_Read(kept);
    const auto* bytes = static_cast<const uint8_t*>(ZVOP_Buffer_Ptr(kept));
    EXPECT_EQ(bytes[0], 0xA5);
    EXPECT_EQ(bytes[8191], 0xA5) << "a request of exactly the kept size reuses it";

    // The work buffer goes with its unit.
    AlgUtilsACCUnit* own = AlgUtilsACCUnit::create(0, nullptr);
    // This unit is created directly, not taken from a handle, so that the test can end its life
    // with delete and then ask about the buffer it owned.
    ASSERT_NE(own, nullptr);
    zvop_buffer_t work = own->update_zvop_buffer(64);
    ASSERT_EQ(ZVOP_Buffer_Is_Valid(work), 1);
    delete own;
    EXPECT_EQ(ZVOP_Buffer_Is_Valid(work), 0);
}

TEST(PortableUnit_WorkMemory, comesFromTheHandlesMemory) {
    Handle h(0, "x1 work memory");
    // The accounting name is the handle name with a prefix and with its spaces turned into
    // underscores.
    const std::string name = "AlgUtilsHndl_x1_work_memory";
    const long before = memInUse(name);
    ASSERT_GE(before, 0);
    zvop_buffer_t b = h.p()->accunits[0]->update_zvop_buffer(1 << 20);
    ASSERT_NE(b, nullptr);
    // The buffer is handed over and its pointer fetched before the accounting is read, so the
    // memory must exist by then. The request of 1 << 20 bytes is exactly 256 pages, so rounding
    // adds nothing to it.
    ASSERT_EQ(ZVOP_Buffer_Write(b), 0);
    ASSERT_NE(ZVOP_Buffer_Ptr(b), nullptr);
    EXPECT_GE(memInUse(name) - before, 1L << 20) << "the operator handle's memory is used";
}

TEST(PortableUnit_Transpose, permutesFourDimensionsAndSetsRanges) {
    Handle h(1);
    zvop_matrix_t src = nullptr, dst = nullptr, src3 = nullptr, dst3 = nullptr;
    // The destination's last dimension has room to spare: the active range says what was written.
    const int32_t ss[4] = {1, 3, 4, 5}, ds[4] = {1, 4, 5, 4}, s3[3] = {3, 4, 5};
    ASSERT_EQ(ZVOP_Matrix_Create2(&src, 4, ss, nullptr, ZVOP_MATRIX_32FC1, nullptr, nullptr, 4), 0);
    ASSERT_EQ(ZVOP_Matrix_Create2(&dst, 4, ds, nullptr, ZVOP_MATRIX_32FC1, nullptr, nullptr, 4), 0);
    ZVOP_Matrix_Write(src);
    auto* in = static_cast<float*>(ZVOP_Matrix_Ptr2(src, nullptr));
    // Each element holds its own linear index, so a value found in the destination tells which
    // source element it came from.
    for (int i = 0; i < 60; ++i) in[i] = static_cast<float>(i);
    // axis[i] names the source dimension that becomes destination dimension i. Source sizes {1, 3,
    // 4, 5} therefore come out as {1, 4, 5, 3}.
    const uint32_t axis[4] = {0, 2, 3, 1};
    ASSERT_EQ(h.p()->Transpose(&src, 1, &dst, axis), 0);
    ZVOP_Matrix_Read(dst);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                // Source element {0, c, y, x} has to arrive here. For c = 1, y = 2, x = 3 the
                // position is {0, 2, 3, 1} and the value 20 + 10 + 3 = 33.
                const int32_t at[4] = {0, y, x, c};
                EXPECT_EQ(*static_cast<float*>(ZVOP_Matrix_Ptr2(dst, at)),
                          static_cast<float>(c * 20 + y * 5 + x));
            }
    int32_t start = -1, length = -1;
    // Destination dimension 3 has size 4, but source dimension 1 supplies 3 entries, so the range
    // is 0 to 2 and the fourth entry stays outside it.
    ZVOP_Matrix_GetActiveRange(dst, 3, &start, &length);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 3);

    ASSERT_EQ(ZVOP_Matrix_Create2(&src3, 3, s3, nullptr, ZVOP_MATRIX_32FC1, nullptr, nullptr, 4),
              0);
    ASSERT_EQ(ZVOP_Matrix_Create2(&dst3, 3, s3, nullptr, ZVOP_MATRIX_32FC1, nullptr, nullptr, 4),
              0);
    // Level and capture are set up before the refused calls, because the checks look for the lines
    // those calls log.
    alg_log_set_level("alg_basefunc", 3);
    LogCapture log;
    const uint32_t axis3[3] = {0, 1, 2};
    EXPECT_EQ(h.p()->Transpose(&src3, 1, &dst3, axis3), -1);
    EXPECT_TRUE(log.has("ndims != 4, ndims = 3"));
    // Dimension 1 appears twice and dimension 0 not at all. The sizes would not fit either, since
    // 3 entries would go into a destination dimension of 1, so the logged text is what shows that
    // the axis check decided.
    const uint32_t twice[4] = {1, 1, 2, 3};
    EXPECT_EQ(h.p()->Transpose(&src, 1, &dst, twice), -1) << "an axis named twice";
    EXPECT_TRUE(log.has("axis is not a permutation of the 4 dimensions")) << log.text();
    for (zvop_matrix_t m : {src, dst, src3, dst3}) ZVOP_Matrix_Destroy(m);
}

// Pairs the transpose refuses before it writes: a destination too small for what it would take,
// and a source whose active range does not start at the first element.
TEST(PortableUnit_Transpose, refusesPairsItCannotFillWithinBounds) {
    Handle h(1);
    const int32_t ss[4] = {1, 3, 4, 5}, twoFirst[4] = {2, 3, 4, 5};
    const int32_t shortLast[4] = {1, 4, 5, 2}, fits[4] = {1, 4, 5, 3};
    const uint32_t axis[4] = {0, 2, 3, 1};
    // One refused pair and a part of the log line that proves the reason. With axis {0, 2, 3, 1},
    // source dimension 1 with its 3 entries meets a last destination dimension of 2 in the first
    // case. In the second, source dimension 0 with 2 entries meets a destination of 1. In the
    // third the sizes fit, but the range covers 2 of the 3 entries.
    struct Case {
        const char* what;
        const int32_t* srcSizes;
        const int32_t* dstSizes;
        int32_t srcStart;  // active range of source dimension 1
        const char* line;
    } cases[] = {
        {"destination dimension 3 holds 2 of 3", ss, shortLast, 0,
         "Matrix_Size failed .dst matrix"},
        {"destination dimension 0 holds 1 of 2", twoFirst, fits, 0,
         "Matrix_Size failed .dst matrix size = 1< sizes[axis[i] = 2"},
        {"source range from 1", ss, fits, 1, "i = 1, src_sizes[i]=3, sizes[i]=2"},
    };
    alg_log_set_level("alg_basefunc", 3);
    for (const Case& c : cases) {
        zvop_matrix_t src = nullptr, dst = nullptr;
        ASSERT_EQ(ZVOP_Matrix_Create2(&src, 4, c.srcSizes, nullptr, ZVOP_MATRIX_32FC1, nullptr,
                                      nullptr, 4),
                  0);
        ASSERT_EQ(ZVOP_Matrix_Create2(&dst, 4, c.dstSizes, nullptr, ZVOP_MATRIX_32FC1, nullptr,
                                      nullptr, 4),
                  0);
        ZVOP_Matrix_Write(src);
        // One step of the first dimension is 3 * 4 * 5 = 60 floats of 4 bytes, so this clears 240
        // bytes, or 480 when the first dimension is 2.
        std::memset(ZVOP_Matrix_Ptr2(src, nullptr), 0, 60 * 4 * c.srcSizes[0]);
        // The range always ends at the last entry: start 0 gives length 3, start 1 gives length 2.
        ZVOP_Matrix_SetActiveRange(src, 1, c.srcStart, 3 - c.srcStart);
        // A new capture for each case keeps a line logged by an earlier one from satisfying this
        // check.
        LogCapture log;
        EXPECT_EQ(ZVIVS_ALG_Utils_TransPose(h.h, &src, 1, &dst, axis), -1) << c.what;
        EXPECT_TRUE(log.has(c.line)) << c.what << "\n" << log.text();
        ZVOP_Matrix_Destroy(src);
        ZVOP_Matrix_Destroy(dst);
    }
}

TEST(PortableUnit_Bit16ToBit8, scalesAndSaturates) {
    Handle h;
    zvop_matrix_t src = matrix2(1, 4, ZVOP_MATRIX_16UC1), dst = matrix2(1, 4, ZVOP_MATRIX_8UC1);
    const uint16_t values[4] = {1020, 510, 0, 4000};
    std::memcpy(ZVOP_Matrix_Ptr(src, 0, 0), values, sizeof values);
    // The factor is 255 / 1020, a quarter. 510 gives 127.5 and rounds up to 128; 4000 gives 1000
    // and is held at 255.
    ASSERT_EQ(h.p()->Bit16ToBit8(&src, 1, &dst, 1020, 255, 0), 0);
    auto* out = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(dst, 0, 0));
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 128);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 255);
    ZVOP_Matrix_Destroy(src);
    ZVOP_Matrix_Destroy(dst);
}

TEST(PortableUnit_Bit16ToBit8, theBiasAppliesOnlyToSignedSourcesOntoBytes) {
    Handle h;
    // All cases scale by 1 / 4. The signed pair with bias 50 turns 100 into 25 + 50 = 75, and -400
    // into -100 + 50 = -50, which is clamped to 0. Onto signed bytes, adding 0.5 and truncating
    // explains both halves: 25.5 gives 26 and -25.5 gives -25.
    struct Case {
        uint32_t srcType, dstType;
        int32_t bias;
        // Also holds the input of the unsigned sources. Its two bytes are copied as they are,
        // which keeps the value because those inputs are not negative.
        int16_t in;
        int out;
    } cases[] = {
        {ZVOP_MATRIX_16UC1, ZVOP_MATRIX_8UC1, 50, 100, 25},    // no bias for unsigned sources
        {ZVOP_MATRIX_16SC1, ZVOP_MATRIX_8UC1, 50, 100, 75},    // bias added
        {ZVOP_MATRIX_16SC1, ZVOP_MATRIX_8UC1, 50, -400, 0},    // and clamped at 0
        {ZVOP_MATRIX_16SC1, ZVOP_MATRIX_8UC1, 0, -100, 25},    // no bias: the magnitude
        {ZVOP_MATRIX_16SC1, ZVOP_MATRIX_8SC1, 50, -102, -25},  // rounded toward zero, no bias
        {ZVOP_MATRIX_16SC1, ZVOP_MATRIX_8SC1, 0, 102, 26},     // a positive half rounds up
        {ZVOP_MATRIX_16SC1, ZVOP_MATRIX_8SC1, 0, -1000, -128},
        {ZVOP_MATRIX_16SC1, ZVOP_MATRIX_8SC1, 0, 511, 127},   // 127.75 saturates, no wrap
        {ZVOP_MATRIX_16UC1, ZVOP_MATRIX_8UC1, 0, 2, 1},       // 0.5 rounds up to 1
        {ZVOP_MATRIX_16UC1, ZVOP_MATRIX_8SC1, 0, 100, 0x5A},  // no mapping: left as it was
    };
    for (const Case& c : cases) {
        zvop_matrix_t src = matrix2(1, 1, c.srcType), dst = matrix2(1, 1, c.dstType);
        std::memcpy(ZVOP_Matrix_Ptr(src, 0, 0), &c.in, sizeof c.in);
        // The pattern shows whether the operator wrote at all. For the pair without a mapping the
        // call still returns 0, and 0x5A must survive where a quarter of 100 would have been 25.
        std::memset(ZVOP_Matrix_Ptr(dst, 0, 0), 0x5A, 1);
        ASSERT_EQ(h.p()->Bit16ToBit8(&src, 1, &dst, 4, 1, c.bias), 0);
        const void* out = ZVOP_Matrix_Ptr(dst, 0, 0);
        // The byte is read with the signedness of the destination type; read as unsigned, -25
        // would appear as 231.
        const int got = c.dstType == ZVOP_MATRIX_8SC1 ? *static_cast<const int8_t*>(out)
                                                      : *static_cast<const uint8_t*>(out);
        EXPECT_EQ(got, c.out) << "in " << c.in << " bias " << c.bias << " dst " << c.dstType;
        ZVOP_Matrix_Destroy(src);
        ZVOP_Matrix_Destroy(dst);
    }
}

namespace {

// A matrix whose current contents the hardware left: they sit in the hardware view, the CPU view
// holds stale bytes. An operator that works on the CPU must hand its matrices over first.
void leaveOnHardware(zvop_matrix_t m, uint8_t stale) {
    // This has to come before the fill: it moves the current contents to the hardware view. Stale
    // bytes written earlier would be carried over with them.
    ZVOP_Matrix_Write_HW(m);
    const size_t bytes = static_cast<size_t>(ZVOP_Matrix_Size(m, 0)) * ZVOP_Matrix_Steps(m)[0];
    std::memset(ZVOP_Matrix_Ptr2(m, nullptr), stale, bytes);
}

// Prepares a destination: the hardware view counts as newer and holds junk. Unless the operator
// takes the matrix over for the CPU, a later read brings that junk over the result.
void scribbleOnHardware(zvop_matrix_t m, uint8_t junk) {
    ZVOP_Matrix_Write_HW(m);
    const size_t bytes = static_cast<size_t>(ZVOP_Matrix_Size(m, 0)) * ZVOP_Matrix_Steps(m)[0];
    std::memset(ZVOP_Matrix_Ptr2_HW(m, nullptr), junk, bytes);
}

}  // namespace

TEST(PortableUnit_HandOver, sourcesAndDestinationsLastHeldByTheHardware) {
    Handle h;
    // Transpose of a 1 x 2 x 3 x 1 tensor into 1 x 3 x 2 x 1.
    zvop_matrix_t src = nullptr, dst = nullptr;
    const int32_t ss[4] = {1, 2, 3, 1}, ds[4] = {1, 3, 2, 1};
    ASSERT_EQ(ZVOP_Matrix_Create2(&src, 4, ss, nullptr, ZVOP_MATRIX_32FC1, nullptr, nullptr, 4), 0);
    ASSERT_EQ(ZVOP_Matrix_Create2(&dst, 4, ds, nullptr, ZVOP_MATRIX_32FC1, nullptr, nullptr, 4), 0);
    ZVOP_Matrix_Write(src);
    auto* in = static_cast<float*>(ZVOP_Matrix_Ptr2(src, nullptr));
    for (int i = 0; i < 6; ++i) in[i] = static_cast<float>(i + 1);
    leaveOnHardware(src, 0xEE);
    scribbleOnHardware(dst, 0x33);
    // Swaps the two middle dimensions: the rows {1, 2, 3} and {4, 5, 6} become {1, 4}, {2, 5} and
    // {3, 6}.
    const uint32_t axis[4] = {0, 2, 1, 3};
    ASSERT_EQ(h.p()->Transpose(&src, 1, &dst, axis), 0);
    // If the operator had left the hardware marked as newer, this read would overwrite the result
    // with 0x33 bytes.
    ZVOP_Matrix_Read(dst);
    const auto* out = static_cast<const float*>(ZVOP_Matrix_Ptr2(dst, nullptr));
    const float want[6] = {1, 4, 2, 5, 3, 6};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], want[i]) << "transpose element " << i;
    ZVOP_Matrix_Destroy(src);
    ZVOP_Matrix_Destroy(dst);

    // The same check for the conversion, where 1020 and 510 must again give 255 and 128 rather
    // than results of the stale 0xEE bytes.
    zvop_matrix_t wide = matrix2(1, 2, ZVOP_MATRIX_16UC1), bytes = matrix2(1, 2, ZVOP_MATRIX_8UC1);
    const uint16_t values[2] = {1020, 510};
    std::memcpy(ZVOP_Matrix_Ptr(wide, 0, 0), values, sizeof values);
    leaveOnHardware(wide, 0xEE);
    scribbleOnHardware(bytes, 0x33);
    ASSERT_EQ(h.p()->Bit16ToBit8(&wide, 1, &bytes, 1020, 255, 0), 0);
    ZVOP_Matrix_Read(bytes);
    const auto* b = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr(bytes, 0, 0));
    EXPECT_EQ(b[0], 255);
    EXPECT_EQ(b[1], 128);
    ZVOP_Matrix_Destroy(wide);
    ZVOP_Matrix_Destroy(bytes);
}
