/* Memory of the engine's modules: one zeroed block per module from a named memory handle, carved
 * with a calc-then-alloc pair per record (both round the running value up to 32 bytes first), and
 * a final check that the carve stayed inside the block. Beside it, the three per-object statistics
 * that the engine updates every frame from an object's trajectory. */
#ifndef KV_IVS_BEHAVIOUR_BASE_MEM_H
#define KV_IVS_BEHAVIOUR_BASE_MEM_H

#include <stddef.h>
#include <stdint.h>

#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ivs/behaviour/engine/base/balg_tba_obj.h"
#include "plugins/ivs/behaviour/engine/base/base_types.h"

/* One batch of detector output (128 bytes): its objects (128 bytes each) follow at `objs`. */
typedef struct {
    int32_t reserved0;
    int32_t obj_num; /* 4 */
    void* objs;      /* 8 */
    uint8_t reserved1[112];
} balg_od_output_t;

/* A new memory handle of that name and one zeroed block of `size` bytes from it (null on failure,
 * the handle then deleted). */
void* mem_handle_create_with_malloc(ZVIVS_SDK_Utils_MemHndl* out, const char* name, size_t size);
/* The same call under the name the engine's core knows it by. */
inline void* mem_handle_create_with_calloc(ZVIVS_SDK_Utils_MemHndl* out, const char* name,
                                           size_t size) {
    return mem_handle_create_with_malloc(out, name, size);
}
void* mem_malloc(ZVIVS_SDK_Utils_MemHndl hndl, size_t size);
int32_t mem_free(ZVIVS_SDK_Utils_MemHndl hndl, void* ptr);
int32_t mem_handle_destroy_with_free(ZVIVS_SDK_Utils_MemHndl hndl, void* p_sys_mem);
/* The memory handle, then an operator-framework handle over it (platform: 112-byte record). */
int32_t mem_two_handle_create(ZVIVS_SDK_Utils_MemHndl* pp_mem_handle, void** pp_alg_handle,
                              const char* name, const void* platform_config);
int32_t mem_two_handle_destroy(ZVIVS_SDK_Utils_MemHndl h_mem_handle, void* h_util_handle);
/* 0 when cursor - block <= size (also printed), else -1. */
int32_t mem_buffer_check(const void* cursor, const void* block, const char* name, int64_t size);

size_t balg_align_size(size_t size);
uint8_t* balg_align_ptr(uint8_t* p);

int32_t balg_sdk_od_alloc_output_memsize(void* unused, int32_t batch_size, int32_t max_obj_num,
                                         size_t* size);
int32_t balg_sdk_od_alloc_output_buffer(balg_od_output_t** out, int32_t batch_size,
                                        int32_t max_obj_num, uint8_t** cursor);
/* The tracker's create record and the areas it points to (path capacity `path_len`). */
int32_t mem_cal_mot_param(void* unused, int32_t path_len, size_t* size);
int32_t mem_alloc_mot_param(void** out, int32_t path_len, uint8_t** cursor);
/* The tracker's frame input for n detections. */
int32_t mem_cal_mot_inputv2(void* unused, int32_t n, size_t* size);
int32_t mem_alloc_mot_inputv2(void** out, int32_t n, uint8_t** cursor);
/* The tracker's output for n tracks. */
int32_t mem_cal_mot_outputfuse(void* unused, int32_t n, size_t* size);
int32_t mem_alloc_mot_outputfuse(void** out, int32_t n, uint8_t** cursor);
/* The extractor's per-frame detection configuration (n 1152-byte entries). */
int32_t mem_cal_vds_per_frame(void* unused, int32_t n, size_t* size);
int32_t mem_alloc_vds_per_frame(void** out, int32_t n, uint8_t** cursor);
/* The compare request with room for n databases. */
int32_t mem_cal_compare_feature(void* unused, int32_t n, size_t* size);
int32_t mem_alloc_compare_feature(void** out, int32_t n, uint8_t** cursor);

int32_t statistics_geometry_update(balg_geometry_stat_t* stat, const balg_base_info_t* base_info,
                                   balg_image_size_t image_size, int32_t max_count);
int32_t statistics_statu_update(const balg_base_info_t* base_info, balg_obj_statu_stat_t* stat);
int32_t statistics_type_update(const balg_base_info_t* base_info, balg_obj_type_stat_t* stat);

#endif
