/* The SoC layer's functions this library calls: media memory for "hw_host" handles and the
 * NPU bring-up. They are referenced weakly: without the SoC layer linked in, the hw_host type
 * is absent and the platform bring-up fails cleanly. */
#ifndef ZVU_SOC_MEM_H
#define ZVU_SOC_MEM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int ZV_SDK_memAlloc(uint64_t* phys, void** virt, uint32_t size, uint32_t cacheEn, const char* name);
int ZV_SDK_memFree(uint64_t phys, void* virt);
int ZV_SDK_memFlush(uint64_t phys, void* virt, uint32_t size);

/* NPU bring-up and teardown of the SoC layer; `workSizes` points to two 32-bit sizes or is null. */
int ZV_SDK_Init(int32_t* workSizes);
int ZV_SDK_DeInit(void);

#ifdef __cplusplus
}
#endif

#endif
