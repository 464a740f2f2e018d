/* Memory blocks of the model zoo: every service handle and model class obtains one block at
 * creation and carves its records from it with a running pointer aligned to 32 bytes before each
 * area. Each carving function has a size twin that does the same arithmetic on a running size, so
 * that a handle computes its block size before obtaining it; nothing is allocated per frame. */
#ifndef KV_PLUGIN_ZOO_ZOO_MEM_H
#define KV_PLUGIN_ZOO_ZOO_MEM_H

#include <stdint.h>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/common/zoo/ZooRecords.h"

#ifdef __cplusplus
extern "C" {
#endif

/* p raised to the next multiple of 32. */
static inline uint64_t balg_align32(uint64_t p) {
    return (p + 31u) & ~(uint64_t)31u;
}

void* create_mem_handle_and_malloc(ZVIVS_SDK_Utils_MemHndl* h_mem_handle, const char* name,
                                   uint64_t size);
int32_t base_mem_destroy(ZVIVS_SDK_Utils_MemHndl h_mem_handle, void* p_sys_mem);
int32_t base_mem_check(uint64_t buf_tmp_use, const void* p_sys_mem, const char* name,
                       int32_t mem_size);
int32_t base_mem_alg_utils_create(ZVIVS_ALG_UTILS_HANDLE* pp_handle,
                                  ZVIVS_SDK_Utils_MemHndl p_mem_handle,
                                  const zvivs_platform_config_t* plat_config, const char* name);
int32_t base_mem_alg_utils_destory(ZVIVS_ALG_UTILS_HANDLE handle);

/* OD areas: `count` frames of `a` objects. The running value is an address (carving) or a size
 * (twins). */
int32_t base_mem_alloc_od_inputv2(zvivs_od_input_v2_t** out, int32_t count, int32_t a,
                                  uint64_t* running);
int32_t base_mem_cal_od_inputv2(int32_t count, int32_t a, uint64_t* running);
int32_t base_mem_alloc_od_outputv2(zvivs_od_output_v2_t** out, int32_t count, int32_t a,
                                   uint64_t* running);
int32_t base_mem_cal_od_outputv2(int32_t count, int32_t a, uint64_t* running);

/* OC areas. */
int32_t base_mem_alloc_oc_create(zvivs_alg_oc_create_t** out, uint64_t* running);
int32_t base_mem_alloc_oc_inputvx(zvivs_alg_oc_wrapper_t** out, int32_t max_obj_num,
                                  uint64_t* running);
int32_t base_mem_alloc_oc_outputvx(zvivs_alg_oc_wrapper_t** out, const balg_oc_output_mem_t* mem,
                                   int32_t count, uint64_t* running);

/* Capability corrections of the create records. */
int32_t base_cap_get_batch_size(int32_t batch_size);
int32_t base_cap_get_camera_num(int32_t channels);
int32_t max_od_num_check(int32_t valid, int32_t max_det_num);

#ifdef __cplusplus
}

/* The next area of `bytes` bytes at the running address p, aligned to 32; p moves past it. */
template <class T>
inline T* balg_carve(uint64_t& p, uint64_t bytes) {
    p = balg_align32(p);
    T* at = reinterpret_cast<T*>(static_cast<uintptr_t>(p));
    p += bytes;
    return at;
}
#endif

#endif
