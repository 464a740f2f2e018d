/* Helpers shared inside the SoC layer (hidden). */
#ifndef ZV_SOC_INTERNAL_H
#define ZV_SOC_INTERNAL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint32_t strToHex(const char* s);
int32_t zv_env_read_int(const char* name);
void zv_npu_env_load(void);
int set_npu_worksize(uint32_t size);
int set_npu_work_init_cnt(int32_t cnt);
int set_npu_work_ptr(void* ptr);
int file_lock(void);
int file_unlock(int fd);

#ifdef __cplusplus
}
#endif

#endif
