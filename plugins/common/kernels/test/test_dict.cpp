#include "plugins/common/kernels/test/KernelTestUtil.h"
#include "plugins/common/os/zvivs_utils_mem.h"

using kvkt::Handle;

namespace {

// A dictionary block as a unit holds it: its first word is the dictionary's matrix.
void* dictionaryBlock(void* memHandle, zvop_matrix_t* matrix) {
    void* block = ZVIVS_SDK_Utils_Mem_AllocCpu(static_cast<ZVIVS_SDK_Utils_MemHndl>(memHandle), 64);
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(ZVOP_Matrix_Create(matrix, 4, 4, 0, ZVOP_MATRIX_8U, nullptr, nullptr, 4), 0);
    *static_cast<zvop_matrix_t*>(block) = *matrix;
    return block;
}

}  // namespace

TEST(Kernels_DictDestroy, releasesOnceAndNeverDestroysTwice) {
    Handle h;
    AlgUtilsACCUnit* unit = h.unit();
    EXPECT_EQ(unit->DictDestroy(), -1) << "a unit without a dictionary";

    zvop_matrix_t matrix = nullptr;
    unit->dictionary = dictionaryBlock(unit->platform_ctx->mem_handle, &matrix);
    EXPECT_EQ(unit->DictDestroy(), 0);
    EXPECT_EQ(unit->dictionary, nullptr);
    EXPECT_EQ(ZVOP_Matrix_Is_Valid(matrix), 0);
    EXPECT_EQ(unit->DictDestroy(), -1);

    // A block the unit's memory handle did not hand out cannot be freed through it: the pointer
    // stays, and the retry frees again without destroying the matrix a second time.
    ZVIVS_SDK_Utils_MemHndl global = nullptr;
    ASSERT_EQ(ZVIVS_SDK_Utils_Mem_GetGlobalHdl(&global), 0);
    void* foreign = dictionaryBlock(global, &matrix);
    unit->dictionary = foreign;
    LogCapture log;
    EXPECT_NE(unit->DictDestroy(), 0);
    EXPECT_TRUE(log.has("nlp_dict free fail"));
    EXPECT_EQ(unit->dictionary, foreign);
    EXPECT_EQ(*static_cast<zvop_matrix_t*>(foreign), nullptr);
    EXPECT_EQ(ZVOP_Matrix_Is_Valid(matrix), 0);
    EXPECT_NE(unit->DictDestroy(), 0);
    unit->dictionary = nullptr;
    EXPECT_EQ(ZVIVS_SDK_Utils_Mem_FreeCpu(global, foreign), 0);
}
