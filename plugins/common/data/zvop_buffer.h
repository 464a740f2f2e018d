/* Flat interface of plain byte buffers with the CPU/hardware hand-over of the matrices. */
#ifndef KV_PLUGIN_DATA_ZVOP_BUFFER_H
#define KV_PLUGIN_DATA_ZVOP_BUFFER_H

#include "plugins/common/data/zvop_types.h"

#ifdef __cplusplus
extern "C" {
#endif

int ZVOP_Buffer_Create(zvop_buffer_t* buffer, uint64_t size, void* ptr, void* ptr_HW,
                       uint32_t flags);
/* The handle comes by value, so the caller's variable still holds the old value after this call
   and has to be cleared or dropped there. */
int ZVOP_Buffer_Destroy(zvop_buffer_t buffer);
int ZVOP_Buffer_ReCreate(zvop_buffer_t buffer, uint64_t size, void* ptr, void* ptr_HW);
int ZVOP_Buffer_AddMemHandle(zvop_buffer_t buffer, void* mem_handle);
int ZVOP_Buffer_Is_Valid(zvop_buffer_t buffer);
int ZVOP_Buffer_SetActiveRange(zvop_buffer_t buffer, uint64_t start, uint64_t length);
int ZVOP_Buffer_GetActiveRange(zvop_buffer_t buffer, uint64_t* start, uint64_t* length);
/* The unsigned result has no room for a negative error code, unlike the calls around it that
   return int. */
uint64_t ZVOP_Buffer_Size(zvop_buffer_t buffer);
void* ZVOP_Buffer_Ptr(zvop_buffer_t buffer);
void* ZVOP_Buffer_Ptr_HW(zvop_buffer_t buffer);
int ZVOP_Buffer_Discard(zvop_buffer_t buffer);
int ZVOP_Buffer_Read(zvop_buffer_t buffer);
int ZVOP_Buffer_Write(zvop_buffer_t buffer);
int ZVOP_Buffer_ReadWrite(zvop_buffer_t buffer);
/* Buffers have no separate Read_HW and Write_HW as the matrices do; this call stands for both
   directions on the hardware side. */
int ZVOP_Buffer_ReadWrite_HW(zvop_buffer_t buffer);

#ifdef __cplusplus
}
#endif

#endif
