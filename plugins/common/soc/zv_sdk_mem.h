/* The plug-in's door to the chip's media memory, and the NPU bring-up with its shared work
 * buffer. Status 0 or -1 unless said otherwise. */
#ifndef ZV_SDK_MEM_H
#define ZV_SDK_MEM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int ZV_SDK_memAlloc(uint64_t* phys, void** virt, uint32_t size, uint32_t cacheEn, const char* name);
int ZV_SDK_memFree(uint64_t phys, void* virt);
int ZV_SDK_memFlush(uint64_t phys, void* virt, uint32_t size);
/* Physical address of that very byte and the block's cache attribute. */
int ZV_SDK_memGetVirtInfo(void* virt, uint64_t* phys, int32_t* isCached);
void* ZV_SDK_memMap(uint64_t phys, uint32_t size);
int ZV_SDK_memUnMap(void* virt, uint32_t size);
int ZV_SDK_memFreeVa(void* virt);

/* NPU runtime bring-up shared by every plug-in of the process; `workSizes` points to two 32-bit
 * sizes (the first is the work-buffer size) or is null. */
int ZV_SDK_Init(int32_t* workSizes);
int ZV_SDK_DeInit(void);
/* The shared NPU work buffer for a model that needs `size` bytes on NPU `npuIndex` (0). */
int ZVACL_getGlobalWorkBuf(uint64_t* phys, void** virt, uint32_t size, uint32_t npuIndex);

/* Version texts of the SoC layer. */
int32_t zvivs_npu_get_version(const char** text);
int32_t npu_get_version(const char** text);
void zvop_get_platform_sdk_version(int32_t* version, const char** text, int32_t* innerCheck);

#define ZV_NPU_DEFAULT_WORKSIZE 0x6400000u
#define ZV_NPU_MAX_NUM 1
#define ZV_NPU_LOCK_FILE "/var/tmp/zvop_file.lock"

#ifdef __cplusplus
}
#endif

#endif
