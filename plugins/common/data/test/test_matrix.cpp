/*
 * Exercises the C matrix interface through its opaque handles: creation with given or computed
 * steps, active ranges, hand-overs between the CPU and the hardware view, reshaping in place and
 * the refusal of foreign or destroyed handles. A test creates a matrix, compares the sizes, steps
 * and addresses it reports with numbers worked out by hand, and destroys it again. The buffer
 * below the matrix serves as a second witness: its active window must cover the bytes that sizes,
 * steps and ranges select. Where a call has to fail, a LogCapture opened beforehand is searched
 * for the text of the violated condition.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "plugins/common/data/SyncBuffer.h"
#include "plugins/common/data/test/LogCapture.h"
#include "plugins/common/data/zvop_buffer.h"
#include "plugins/common/data/zvop_matrix.h"

namespace {

// Byte length of the buffer's active window. Both values start at 0, so a query that writes
// nothing reads as an empty window.
uint64_t windowLength(zvop_matrix_t m) {
    uint64_t s = 0, l = 0;
    ZVOP_Buffer_GetActiveRange(ZVOP_Matrix_GetBuffer(m), &s, &l);
    return l;
}

uint64_t windowStart(zvop_matrix_t m) {
    uint64_t s = 0, l = 0;
    ZVOP_Buffer_GetActiveRange(ZVOP_Matrix_GetBuffer(m), &s, &l);
    return s;
}

}  // namespace

TEST(Matrix_Create, twoDimensionalShapes) {
    zvop_matrix_t m = nullptr;
    // A step of 0 asks for dense rows: 10 columns of 3 bytes give 30, and 4 rows give 120. Without
    // padding the window is as long as the whole buffer.
    ASSERT_EQ(ZVOP_Matrix_Create(&m, 4, 10, 0, ZVOP_MATRIX_8UC3, nullptr, nullptr, 0x04), 0);
    EXPECT_EQ(ZVOP_Matrix_Step(m), 30);
    EXPECT_EQ(ZVOP_Buffer_Size(ZVOP_Matrix_GetBuffer(m)), 120u);
    EXPECT_EQ(windowLength(m), 120u);
    EXPECT_EQ(ZVOP_Matrix_ElementSize(m), 3);
    ZVOP_Matrix_Destroy(m);

    // Rows of 10 bytes on a step of 32: the capacity counts three full steps (96), but the window
    // stops at the last element, 2 * 32 + 10 = 74.
    ASSERT_EQ(ZVOP_Matrix_Create(&m, 3, 10, 32, ZVOP_MATRIX_8UC1, nullptr, nullptr, 0x04), 0);
    EXPECT_EQ(ZVOP_Buffer_Size(ZVOP_Matrix_GetBuffer(m)), 96u);
    EXPECT_EQ(windowLength(m), 2u * 32 + 10);
    // Both start at values other than the expected 1 and 0, so the checks fail unless the call
    // writes them.
    float scale = 0, bias = 1;
    EXPECT_EQ(ZVOP_Matrix_GetScaleAndBias(m, &scale, &bias), 0);
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(bias, 0.0f);
    ZVOP_Matrix_Destroy(m);
}

TEST(Matrix_Create, refusesBadArgumentsWithTheirCondition) {
    // Has to exist before the case table, because the failing calls run while that table is being
    // initialised.
    LogCapture log;
    // Both arrays go in with ndims 6, one above the limit, and differ in the last size alone. The
    // second call must still have its zero size reported.
    int32_t sizes6[6] = {1, 1, 1, 1, 1, 1};
    int32_t sizes6Empty[6] = {1, 1, 1, 1, 1, 0};
    int32_t sizes2[2] = {2, 2};
    // Two dimensions of size 2 on one step of 8 overlap: the outer step would have to be at least
    // 8 * 2 = 16.
    int32_t sameSteps[2] = {8, 8};
    struct Case {
        const char* cond;
        int rc;
    };
    // A non-null start value, never dereferenced here, lets the check after the loop show that a
    // failing creation overwrites the handle.
    zvop_matrix_t m = reinterpret_cast<zvop_matrix_t>(0x1);
    // The calls run here, in the order of the entries, and their codes are stored; the loop below
    // only compares. In the step case, for instance, 4 one-byte columns need 4 bytes and 3 are
    // offered.
    Case cases[] = {
        {"rows > 0", ZVOP_Matrix_Create(&m, 0, 4, 0, 0, nullptr, nullptr, 4)},
        {"SyncMatrix::element_size(type) > 0",
         ZVOP_Matrix_Create(&m, 1, 4, 0, 9, nullptr, nullptr, 4)},
        {"step == 0 || step >= cols * SyncMatrix::element_size(type)",
         ZVOP_Matrix_Create(&m, 1, 4, 3, 0, nullptr, nullptr, 4)},
        {"(flag & mask) != mask", ZVOP_Matrix_Create(&m, 1, 4, 0, 0, nullptr, nullptr, 7)},
        {"ptr_HW != NULL", ZVOP_Matrix_Create(&m, 1, 4, 0, 0, nullptr, nullptr, 6)},
        {"ptr != NULL", ZVOP_Matrix_Create(&m, 1, 4, 0, 0, nullptr, nullptr, 5)},
        {"1 <= ndims && ndims <= SyncMatrix::max_dim",
         ZVOP_Matrix_Create2(&m, 6, sizes6, nullptr, 0, nullptr, nullptr, 4)},
        {"sizes[i] > 0", ZVOP_Matrix_Create2(&m, 6, sizes6Empty, nullptr, 0, nullptr, nullptr, 4)},
        {"steps[storage_order[d]] >= steps[d1] * sizes[d1]",
         ZVOP_Matrix_Create2(&m, 2, sizes2, sameSteps, 0, nullptr, nullptr, 4)},
        {"SyncMatrix::element_size(type) > 0",
         ZVOP_Matrix_Create2(&m, 2, sizes2, nullptr, 0x19, nullptr, nullptr, 4)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rc, -2) << c.cond;
        EXPECT_TRUE(log.has(checkText(c.cond))) << c.cond;
    }
    EXPECT_EQ(m, nullptr) << "a failed creation leaves the out handle null";
}

TEST(Matrix_Create, elementSizeOfEveryBaseType) {
    // Bytes per base type times the channels; base types 8 to 15 have no size and no matrix.
    const int bytes[16] = {1, 1, 2, 2, 4, 4, 8, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t base = 0; base < 16; ++base) {
        // 256 channels check that a large channel count survives being packed into the type: base
        // type 4 has to give 4 * 256 = 1024 bytes.
        for (uint32_t channels : {1u, 3u, 256u}) {
            const uint32_t type = ZVOP_MATRIX_MAKETYPE(base, channels);
            EXPECT_EQ(ZVOP_Matrix_TypeElementSize(type), bytes[base] * static_cast<int>(channels))
                << "base " << base << " channels " << channels;
        }
        zvop_matrix_t m = nullptr;
        // The bare base type is passed as the type here, so creation has to succeed exactly where
        // the table has a size.
        const int rc = ZVOP_Matrix_Create(&m, 1, 2, 0, base, nullptr, nullptr, 4);
        EXPECT_EQ(rc, bytes[base] ? 0 : -2) << "base " << base;
        if (m) ZVOP_Matrix_Destroy(m);
    }
    EXPECT_EQ(ZVOP_Matrix_TypeElementSize(ZVOP_MATRIX_32S_Q12), 4) << "the Q value adds no bytes";
}

TEST(Matrix_Create2, stepsAndStorageOrders) {
    zvop_matrix_t m = nullptr;
    int32_t sizes[2] = {3, 4}, steps[2] = {4, 1};
    ASSERT_EQ(ZVOP_Matrix_Create2(&m, 2, sizes, steps, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4), 0);
    EXPECT_EQ(ZVOP_Matrix_Rows(m), 3);
    EXPECT_EQ(ZVOP_Matrix_Cols(m), 4);
    EXPECT_EQ(ZVOP_Matrix_Step(m), 4);
    ZVOP_Matrix_Destroy(m);

    // Channels are innermost: 1 byte to the next channel, 3 to the next column, 2 * 3 = 6 to the
    // next row and 2 * 6 = 12 to the next batch entry.
    int32_t s4[4] = {1, 3, 2, 2}, st4[4] = {12, 1, 6, 3};
    ASSERT_EQ(ZVOP_Matrix_Create2(&m, 4, s4, st4, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4), 0);
    // Orders name the dimensions from the outermost to the innermost. Under nhwc the steps read
    // 12, 6, 3, 1 and fall; under nchw they read 12, 1, 6, 3 and do not.
    const int32_t nhwc[4] = {0, 2, 3, 1}, nchw[4] = {0, 1, 2, 3};
    EXPECT_EQ(ZVOP_Matrix_CheckStorageOrder(m, nhwc), 1);
    EXPECT_EQ(ZVOP_Matrix_CheckStorageOrder(m, nchw), 0);
    EXPECT_EQ(ZVOP_Matrix_CheckStorageOrder(m, nullptr), 0);
    EXPECT_EQ(ZVOP_Matrix_CheckStorageOrder(nullptr, nhwc), 0);
    EXPECT_EQ(ZVOP_Matrix_Rows(m), -1);
    EXPECT_EQ(ZVOP_Matrix_Size(m, 4), -1);
    EXPECT_EQ(ZVOP_Matrix_Stepi(m, 2), 6);
    EXPECT_EQ(ZVOP_Matrix_Ptr(m, 0, 0), nullptr) << "not a 2-D matrix";
    // Each index times its step: 0 * 12 + 2 * 1 + 1 * 6 + 1 * 3 = 11 bytes from the first element.
    int32_t at[4] = {0, 2, 1, 1};
    auto* base = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(m, nullptr));
    EXPECT_EQ(static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(m, at)), base + 2 + 6 + 3);
    // Index 3 lies one past the end of dimension 1, which has size 3; the answer is null instead
    // of an address in another element.
    int32_t outside[4] = {0, 3, 0, 0};
    EXPECT_EQ(ZVOP_Matrix_Ptr2(m, outside), nullptr);
    ZVOP_Matrix_Destroy(m);

    int32_t calc[4];
    // Steps grow from the innermost dimension outwards: dimension 1 gets the element size 4,
    // dimension 3 gets 4 * 3 = 12, dimension 2 gets 12 * 2 = 24 and dimension 0 gets 24 * 2 = 48.
    ASSERT_EQ(ZVOP_Matrix_CalcSteps(calc, s4, nhwc, ZVOP_MATRIX_32FC1, 4), 0);
    EXPECT_EQ(calc[1], 4);
    EXPECT_EQ(calc[3], 12);
    EXPECT_EQ(calc[2], 24);
    EXPECT_EQ(calc[0], 48);
    // Dimension 0 appears twice and dimension 1 is missing, so this is no permutation.
    const int32_t notPerm[4] = {0, 0, 2, 3};
    EXPECT_EQ(ZVOP_Matrix_CalcSteps(calc, s4, notPerm, ZVOP_MATRIX_32FC1, 4), -2);
    // Arrays of the maximal size with unused tail entries: only the first ndims count.
    const int32_t sizes5[5] = {2, 3, 0, 0, 0}, order5[5] = {1, 0, -1, -1, -1};
    int32_t calc5[5] = {};
    // The order puts dimension 1 outside dimension 0: step 0 is the element size 1, and step 1 is
    // 1 * 2 = 2.
    ASSERT_EQ(ZVOP_Matrix_CalcSteps(calc5, sizes5, order5, ZVOP_MATRIX_8UC1, 2), 0);
    EXPECT_EQ(calc5[0], 1);
    EXPECT_EQ(calc5[1], 2);
    EXPECT_EQ(calc5[2], 0) << "nothing written beyond ndims";
}

TEST(Matrix_Create2, sizeOneDimensionsMayShareTheirNeighboursStep) {
    // Equal steps: a later dimension of size 1 stays inside, any other later one is taken as the
    // inner dimension before the layout is checked.
    struct Case {
        int32_t ndims;
        int32_t sizes[3];
        int32_t steps[3];
        int rc;
    } cases[] = {
        {2, {1, 4}, {4, 4}, 0},  // the size-1 outer dimension shares the inner step
        {2, {4, 1}, {4, 4}, 0},  // the size-1 inner dimension shares the outer step
        {3, {2, 1, 4}, {4, 4, 1}, 0},
        {2, {2, 2}, {8, 8}, -2},        // two real dimensions on one step overlap
        {3, {2, 3, 4}, {1, 8, 2}, 0},   // a dense layout in another order
        {3, {2, 3, 4}, {1, 8, 3}, -2},  // dimension 1 overlaps dimension 2
    };
    // The last two rows, traced: ordered by step, {1, 8, 2} nests as 1 * 2 <= 2 and 2 * 4 <= 8.
    // With {1, 8, 3}, dimension 2 spans 3 * 4 = 12 bytes, more than the step of 8 around it.
    for (const Case& c : cases) {
        zvop_matrix_t m = nullptr;
        EXPECT_EQ(ZVOP_Matrix_Create2(&m, c.ndims, c.sizes, c.steps, ZVOP_MATRIX_8UC1, nullptr,
                                      nullptr, 4),
                  c.rc)
            << c.sizes[0] << "x" << c.sizes[1] << " steps " << c.steps[0] << "," << c.steps[1];
        // Rows that expect a refusal leave the handle null, so there is nothing to destroy.
        if (m) ZVOP_Matrix_Destroy(m);
    }
}

TEST(Matrix_Create2, stridedColumnsAndSharedStepsKeepTheirLayout) {
    // Columns two bytes apart: a 2-D matrix whose row step does not describe it.
    zvop_matrix_t m = nullptr;
    int32_t sizes[2] = {3, 4}, steps[2] = {8, 2};
    ASSERT_EQ(ZVOP_Matrix_Create2(&m, 2, sizes, steps, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4), 0);
    EXPECT_EQ(ZVOP_Matrix_Rows(m), 3);
    EXPECT_EQ(ZVOP_Matrix_Cols(m), 4);
    EXPECT_EQ(ZVOP_Matrix_Step(m), -1);
    auto* base = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(m, 0, 0));
    // The address uses the column step and not the element size: one row of 8 bytes plus two
    // columns of 2 bytes.
    EXPECT_EQ(static_cast<uint8_t*>(ZVOP_Matrix_Ptr(m, 1, 2)), base + 8 + 4);
    ZVOP_Matrix_Destroy(m);

    // A size-1 dimension on its outer neighbour's step is still in order.
    int32_t s3[3] = {2, 1, 4}, st3[3] = {4, 4, 1};
    ASSERT_EQ(ZVOP_Matrix_Create2(&m, 3, s3, st3, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4), 0);
    const int32_t order[3] = {0, 1, 2};
    EXPECT_EQ(ZVOP_Matrix_CheckStorageOrder(m, order), 1);
    ZVOP_Matrix_Destroy(m);
}

TEST(Matrix_ActiveRange, windowsFollowTheRanges) {
    LogCapture log;
    zvop_matrix_t m = nullptr;
    ASSERT_EQ(ZVOP_Matrix_Create(&m, 4, 8, 16, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4), 0);
    // Rows 1 and 2, columns 2 to 4: the window runs from 1 * 16 + 2 = 18 to the last element at 2
    // * 16 + 4 = 36, so 19 bytes. It is one contiguous stretch and includes the gap between the
    // rows.
    ASSERT_EQ(ZVOP_Matrix_SetActiveRange(m, 0, 1, 2), 0);
    ASSERT_EQ(ZVOP_Matrix_SetActiveRange(m, 1, 2, 3), 0);
    EXPECT_EQ(windowStart(m), 16u + 2);
    EXPECT_EQ(windowLength(m), 1u + 16 + 2);
    zvop_matrix_t list[1] = {m};
    EXPECT_EQ(ZVOP_Matrix_HasSubRange(list, 1), 1);
    {
        // A range from 0 that stops short is a sub-range too.
        zvop_matrix_t n = nullptr;
        ASSERT_EQ(ZVOP_Matrix_Create(&n, 4, 8, 16, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4), 0);
        zvop_matrix_t one[1] = {n};
        EXPECT_EQ(ZVOP_Matrix_HasSubRange(one, 1), 0);
        ASSERT_EQ(ZVOP_Matrix_SetActiveRange(n, 1, 0, 7), 0);
        EXPECT_EQ(ZVOP_Matrix_HasSubRange(one, 1), 1);
        ZVOP_Matrix_Destroy(n);
    }
    // 3 + 2 = 5 goes past the 4 rows. The negative start further down is refused with the same
    // code.
    EXPECT_EQ(ZVOP_Matrix_SetActiveRange(m, 0, 3, 2), -2);
    EXPECT_TRUE(log.has(checkText("start + length >= start && start + length <= dim_size")));
    EXPECT_EQ(ZVOP_Matrix_SetActiveRange(m, 0, -1, 1), -2);

    // An empty range: hand-overs copy nothing.
    ASSERT_EQ(ZVOP_Matrix_SetActiveRange(m, 0, 2, 0), 0);
    EXPECT_EQ(windowLength(m), 0u);
    ZVOP_Matrix_Write_HW(m);
    // The two views now differ, 9 in the hardware view and 0 in the CPU view, so a copy made by
    // the read would show. Byte 34 is row 2, column 2, the start of the narrowed range.
    std::memset(ZVOP_Matrix_Ptr_HW(m, 0, 0), 9, 64);
    auto* cpu = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(m, 0, 0));
    std::memset(cpu, 0, 64);
    ZVOP_Matrix_Read(m);
    EXPECT_EQ(cpu[34], 0);
    int32_t s = -1, l = -1;
    EXPECT_EQ(ZVOP_Matrix_GetActiveRange(m, 0, &s, &l), 0);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(l, 0);
    ZVOP_Matrix_Destroy(m);
}

TEST(Matrix_HandOver, onlyTheActiveRowsTravel) {
    zvop_matrix_t m = nullptr;
    ASSERT_EQ(ZVOP_Matrix_Create(&m, 4, 4, 0, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4), 0);
    ZVOP_Matrix_Write(m);
    std::memset(ZVOP_Matrix_Ptr(m, 0, 0), 1, 16);
    // Row 1 is bytes 4 to 7, whose two ends are checked below. The range has to be set before the
    // hardware read, since that hand-over does the copying.
    ZVOP_Matrix_SetActiveRange(m, 0, 1, 1);
    ZVOP_Matrix_Read_HW(m);
    auto* hw = static_cast<uint8_t*>(ZVOP_Matrix_Ptr_HW(m, 0, 0));
    EXPECT_EQ(hw[4], 1);
    EXPECT_EQ(hw[7], 1);
    EXPECT_EQ(ZVOP_Matrix_Has_Ptr_HW(m), 1);
    ZVOP_Matrix_Destroy(m);
}

TEST(Matrix_ReCreate, reshapesInPlaceAndKeepsTheHandle) {
    zvop_matrix_t m = nullptr;
    int32_t a[2] = {2, 8}, b[3] = {2, 3, 4};
    ASSERT_EQ(ZVOP_Matrix_SmartCreate2(&m, 2, a, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4),
              0);
    zvop_matrix_t first = m;
    // Narrowed on purpose, so that the reshape below has a range to reset. That reshape also grows
    // the data from 2 * 8 = 16 to 2 * 3 * 4 * 2 = 48 bytes.
    ZVOP_Matrix_SetActiveRange(m, 0, 1, 1);
    ASSERT_EQ(ZVOP_Matrix_SmartCreate2(&m, 3, b, nullptr, ZVOP_MATRIX_16UC1, nullptr, nullptr, 4),
              0);
    EXPECT_EQ(m, first);
    EXPECT_EQ(ZVOP_Matrix_Ndims(m), 3);
    EXPECT_EQ(ZVOP_Buffer_Size(ZVOP_Matrix_GetBuffer(m)), 48u);
    EXPECT_EQ(windowLength(m), 48u);
    zvop_matrix_t list[1] = {m};
    EXPECT_EQ(ZVOP_Matrix_HasSubRange(list, 1), 0) << "ranges are full again";
    const int32_t line[1] = {24};
    ASSERT_EQ(ZVOP_Matrix_ReCreate2(m, 1, line, nullptr, ZVOP_MATRIX_16UC1, nullptr, nullptr), 0)
        << "one dimension is a shape of its own";
    // Padded rows: the capacity holds every row step, the window ends at the last element.
    const int32_t padded[2] = {3, 10}, paddedSteps[2] = {32, 1};
    ASSERT_EQ(ZVOP_Matrix_ReCreate2(m, 2, padded, paddedSteps, ZVOP_MATRIX_8UC1, nullptr, nullptr),
              0);
    EXPECT_EQ(ZVOP_Buffer_Size(ZVOP_Matrix_GetBuffer(m)), 96u);
    EXPECT_EQ(windowLength(m), 2u * 32 + 10);
    ASSERT_EQ(ZVOP_Matrix_ReCreate2(m, 1, line, nullptr, ZVOP_MATRIX_16UC1, nullptr, nullptr), 0);
    EXPECT_EQ(ZVOP_Matrix_Ndims(m), 1);
    EXPECT_EQ(ZVOP_Matrix_Rows(m), -1);
    EXPECT_EQ(ZVOP_Matrix_Stepi(m, 0), 2);

    // Caller memory cannot replace the matrix's own memory.
    LogCapture log;
    ZVOP_Matrix_Read(m);
    // 48 bytes are just what shape b needs in 16-bit elements, so the refusal is not a matter of
    // size.
    uint8_t mine[48];
    EXPECT_EQ(ZVOP_Matrix_ReCreate2(m, 3, b, nullptr, ZVOP_MATRIX_16UC1, mine, nullptr), -1);
    EXPECT_TRUE(log.has("m_sync_buffer->re_create failed with ret = -1"));
    ZVOP_Matrix_Destroy(m);
}

TEST(Matrix_Handles, wrongAndDestroyedHandlesAreRefused) {
    LogCapture log;
    zvop_matrix_t m = nullptr, other = nullptr;
    ASSERT_EQ(ZVOP_Matrix_Create(&m, 2, 2, 0, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4), 0);
    ASSERT_EQ(ZVOP_Matrix_Create(&other, 2, 2, 0, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4), 0);
    int tag = 0, tag2 = 0;
    // Adding the same memory handle again is accepted; a different one is refused while the first
    // is held.
    EXPECT_EQ(ZVOP_Matrix_AddMemHandle(m, &tag), 0);
    EXPECT_EQ(ZVOP_Matrix_AddMemHandle(m, &tag), 0);
    EXPECT_EQ(ZVOP_Matrix_AddMemHandle(m, &tag2), -1);
    // The pointer value is kept after this and used below as a stale handle.
    ASSERT_EQ(ZVOP_Matrix_Destroy(m), 0);

    uint32_t fake[64] = {0x579C9A1Cu, 2};  // carries the magic, but is no matrix
    void* buffer = ZVOP_Matrix_GetBuffer(other);
    // The refusal takes the form of the return type: -2 for codes and counts, null for pointers, 0
    // for yes-or-no questions.
    for (void* bad : {static_cast<void*>(m), static_cast<void*>(fake), buffer}) {
        EXPECT_EQ(ZVOP_Matrix_Is_Valid(bad), 0);
        EXPECT_EQ(ZVOP_Matrix_Rows(bad), -2);
        EXPECT_EQ(ZVOP_Matrix_Read(bad), -2);
        EXPECT_EQ(ZVOP_Matrix_Destroy(bad), -2);
        EXPECT_EQ(ZVOP_Matrix_Ptr(bad, 0, 0), nullptr);
        EXPECT_EQ(ZVOP_Matrix_Sizes(bad), nullptr);
        EXPECT_EQ(ZVOP_Matrix_Has_Ptr(bad), 0);
    }
    EXPECT_TRUE(log.has(checkText("ZVOP_Matrix_Is_Valid(matrix) != 0")));
    EXPECT_EQ(ZVOP_Matrix_Type(nullptr), -2);
    EXPECT_TRUE(log.has(checkText("matrix != NULL")));
    ZVOP_Matrix_Destroy(other);
}

TEST(Matrix_CallerMemory, elementAddressesLieOnTheCallerBlock) {
    // Six rows of 8 bytes, filled exactly by 4 columns of 2 bytes. The block has to outlive the
    // matrix, which works directly on it.
    uint8_t mem[6 * 8];
    zvop_matrix_t m = nullptr;
    ASSERT_EQ(ZVOP_Matrix_Create(&m, 6, 4, 8, ZVOP_MATRIX_16UC1, mem, nullptr, 0x21), 0);
    EXPECT_EQ(ZVOP_Matrix_Ptr(m, 2, 3), mem + 2 * 8 + 3 * 2);
    EXPECT_EQ(ZVOP_Matrix_Ptr(m, 6, 0), nullptr);
    // The caller's block is the CPU view; no hardware view was asked for.
    EXPECT_EQ(ZVOP_Matrix_Has_Ptr(m), 1);
    EXPECT_EQ(ZVOP_Matrix_Has_Ptr_HW(m), 0);
    ZVOP_Matrix_Destroy(m);
}

TEST(Matrix_InnerAccessors, answerLikeTheFlatOnesWithTheirOwnTexts) {
    LogCapture log;
    zvop_matrix_t m = nullptr;
    ASSERT_EQ(ZVOP_Matrix_Create(&m, 3, 5, 0, ZVOP_MATRIX_16UC1, nullptr, nullptr, 4), 0);
    EXPECT_EQ(ZVIVS_ALG_SyncMatrix_Type(m), ZVOP_MATRIX_16UC1);
    EXPECT_EQ(ZVIVS_ALG_SyncMatrix_ElementSize(m), 2);
    EXPECT_EQ(ZVIVS_ALG_SyncMatrix_Step(m), 10);
    EXPECT_EQ(ZVIVS_ALG_SyncMatrix_Size(m, 1), 5);
    EXPECT_EQ(ZVIVS_ALG_SyncMatrix_Read(m), 0);
    EXPECT_NE(ZVIVS_ALG_SyncMatrix_Ptr2(m, nullptr), nullptr);
    // The destroyed handle is then passed to the inner accessors, whose log text names sync_matrix
    // where the flat functions name matrix.
    ZVOP_Matrix_Destroy(m);
    EXPECT_EQ(ZVIVS_ALG_SyncMatrix_Ndims(m), -2);
    EXPECT_TRUE(log.has(checkText("ZVIVS_ALG_SyncMatrix_Is_Valid(sync_matrix) != 0")));
    EXPECT_EQ(ZVIVS_ALG_SyncMatrix_Ptr2(m, nullptr), nullptr);
}
