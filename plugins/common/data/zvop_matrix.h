/* Flat interface of the n-dimensional typed matrices (up to five dimensions) over synchronised
 * buffers. Every call checks the handle; a wrong or destroyed handle gets -2 (or null / 0), never a
 * crash. */
#ifndef KV_PLUGIN_DATA_ZVOP_MATRIX_H
#define KV_PLUGIN_DATA_ZVOP_MATRIX_H

#include "plugins/common/data/zvop_types.h"

#ifdef __cplusplus
extern "C" {
#endif

int ZVOP_Matrix_Create(zvop_matrix_t* matrix, int32_t rows, int32_t cols, int32_t step,
                       uint32_t type, void* ptr, void* ptr_HW, uint32_t flags);
/* `sizes` carries no length of its own: `ndims` tells how many entries are meant, five at most. */
int ZVOP_Matrix_Create2(zvop_matrix_t* matrix, int32_t ndims, const int32_t* sizes,
                        const int32_t* steps, uint32_t type, void* ptr, void* ptr_HW,
                        uint32_t flags);
/* Takes the handle by value and no flags, so it cannot hand the caller a different handle;
   ZVOP_Matrix_SmartCreate2 takes a pointer to the handle and can. */
int ZVOP_Matrix_ReCreate2(zvop_matrix_t matrix, int32_t ndims, const int32_t* sizes,
                          const int32_t* steps, uint32_t type, void* ptr, void* ptr_HW);
int ZVOP_Matrix_SmartCreate2(zvop_matrix_t* matrix, int32_t ndims, const int32_t* sizes,
                             const int32_t* steps, uint32_t type, void* ptr, void* ptr_HW,
                             uint32_t flags);
int ZVOP_Matrix_Destroy(zvop_matrix_t matrix);
int ZVOP_Matrix_Is_Valid(zvop_matrix_t matrix);
zvop_buffer_t ZVOP_Matrix_GetBuffer(zvop_matrix_t matrix);
int ZVOP_Matrix_AddMemHandle(zvop_matrix_t matrix, void* mem_handle);

/* The code packs three fields, to be split with the ZVOP_MATRIX_TYPE_* macros: 0x25 gives base 5
   (32F) and 2 + 1 = 3 channels, 0xC004 gives base 4 (32S), one channel and Q 12. Comparing the
   whole code with a bare base therefore fails for several channels or a Q value. */
int ZVOP_Matrix_Type(zvop_matrix_t matrix);
int ZVOP_Matrix_ElementSize(zvop_matrix_t matrix);
int ZVOP_Matrix_Rows(zvop_matrix_t matrix);
int ZVOP_Matrix_Cols(zvop_matrix_t matrix);
int ZVOP_Matrix_Step(zvop_matrix_t matrix);
int ZVOP_Matrix_Ndims(zvop_matrix_t matrix);
int ZVOP_Matrix_Size(zvop_matrix_t matrix, int32_t i);
int ZVOP_Matrix_Stepi(zvop_matrix_t matrix, int32_t i);
const int32_t* ZVOP_Matrix_Sizes(zvop_matrix_t matrix);
const int32_t* ZVOP_Matrix_Steps(zvop_matrix_t matrix);
int ZVOP_Matrix_GetScaleAndBias(zvop_matrix_t matrix, float* scale, float* bias);
/* Works from a type code instead of a handle, so it can be asked before a matrix exists. */
int ZVOP_Matrix_TypeElementSize(uint32_t type);
int ZVOP_Matrix_Has_Ptr(zvop_matrix_t matrix);
int ZVOP_Matrix_Has_Ptr_HW(zvop_matrix_t matrix);

/* The range is a start and a length, not two ends: start 2 with length 3 covers 2, 3 and 4.
   ZVOP_Rect_t differs, as its corners are inclusive. */
int ZVOP_Matrix_SetActiveRange(zvop_matrix_t matrix, int32_t index, int32_t start, int32_t length);
int ZVOP_Matrix_GetActiveRange(zvop_matrix_t matrix, int32_t index, int32_t* start,
                               int32_t* length);
int ZVOP_Matrix_HasSubRange(const zvop_matrix_t* matrices, int32_t count);

void* ZVOP_Matrix_Ptr(zvop_matrix_t matrix, int32_t row, int32_t col);
/* The index array comes without a count, so it must hold an entry for each dimension of the
   matrix; the row and column form above has room for two indices. */
void* ZVOP_Matrix_Ptr2(zvop_matrix_t matrix, const int32_t* index);
void* ZVOP_Matrix_Ptr_HW(zvop_matrix_t matrix, int32_t row, int32_t col);
void* ZVOP_Matrix_Ptr2_HW(zvop_matrix_t matrix, const int32_t* index);

/* None of these hand-over calls takes a range; a narrower one is set beforehand with
   ZVOP_Matrix_SetActiveRange. */
int ZVOP_Matrix_Discard(zvop_matrix_t matrix);
int ZVOP_Matrix_Read(zvop_matrix_t matrix);
int ZVOP_Matrix_Write(zvop_matrix_t matrix);
int ZVOP_Matrix_ReadWrite(zvop_matrix_t matrix);
int ZVOP_Matrix_Read_HW(zvop_matrix_t matrix);
int ZVOP_Matrix_Write_HW(zvop_matrix_t matrix);
int ZVOP_Matrix_ReadWrite_HW(zvop_matrix_t matrix);

/* Needs no matrix: the caller provides `steps` with room for `ndims` entries, and can pass the
   result on to ZVOP_Matrix_Create2. */
int ZVOP_Matrix_CalcSteps(int32_t* steps, const int32_t* sizes, const int32_t* storage_order,
                          uint32_t type, int32_t ndims);
int ZVOP_Matrix_CheckStorageOrder(zvop_matrix_t matrix, const int32_t* storage_order);

/* Internal accessors of the operator library (same behaviour, their own check texts). */
int ZVIVS_ALG_SyncMatrix_Type(zvop_matrix_t sync_matrix);
int ZVIVS_ALG_SyncMatrix_ElementSize(zvop_matrix_t sync_matrix);
int ZVIVS_ALG_SyncMatrix_Step(zvop_matrix_t sync_matrix);
int ZVIVS_ALG_SyncMatrix_Ndims(zvop_matrix_t sync_matrix);
int ZVIVS_ALG_SyncMatrix_Size(zvop_matrix_t sync_matrix, int32_t i);
/* This set has no Discard or ReadWrite; code that needs them calls the ZVOP_Matrix_ functions with
   the same handle. */
int ZVIVS_ALG_SyncMatrix_Read(zvop_matrix_t sync_matrix);
int ZVIVS_ALG_SyncMatrix_Write(zvop_matrix_t sync_matrix);
int ZVIVS_ALG_SyncMatrix_Read_HW(zvop_matrix_t sync_matrix);
int ZVIVS_ALG_SyncMatrix_Write_HW(zvop_matrix_t sync_matrix);
void* ZVIVS_ALG_SyncMatrix_Ptr2(zvop_matrix_t sync_matrix, const int32_t* index);
void* ZVIVS_ALG_SyncMatrix_Ptr2_HW(zvop_matrix_t sync_matrix, const int32_t* index);

#ifdef __cplusplus
}
#endif

#endif
