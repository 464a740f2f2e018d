/* Named memory handles over the C heap, a region pool and the SoC's media memory, with
 * per-handle accounting, backtraces and leak refusal at teardown. */
#ifndef ZVIVS_UTILS_MEM_H
#define ZVIVS_UTILS_MEM_H

#include <stddef.h>
#include <stdint.h>

#include "plugins/common/os/zvivs_sdk_debug.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A wildcard, not an index: the types 0 to 3 can select an entry of the handle's inner array, but
   -1 would read before its start. */
#define ZVIVS_SDK_MEMORY_TYPE_ANY (-1)
#define ZVIVS_SDK_MEMORY_TYPE_HOST_CPU (0)
#define ZVIVS_SDK_MEMORY_TYPE_POOL (1)
#define ZVIVS_SDK_MEMORY_TYPE_HW_HOST (2)
#define ZVIVS_SDK_MEMORY_TYPE_HW_SUB (3)
/* Sizes the inner array of ZVIVS_SDK_Utils_MemHndlObj, so a new type needs this count raised with
   it. */
#define ZVIVS_SDK_MEMORY_TYPE_NUM (4)

#define ZVIVS_SDK_COPY_DIRECT_HTOH (0)

typedef struct {
    int32_t track;
    char name[ZVIVS_SDK_NAME_LEN];
    int32_t memType;
    /* The pool's region is described by its virtual base, its size and its physical base together.
       The size is an int32_t, which limits a region to just under 2 GiB. */
    void* poolVirtBase;
    int32_t poolSize;
    int32_t reserved; /* the global handle sets -1; nothing reads it */
    int32_t defaultOption;
    uint64_t poolPhysBase;
} zvivs_mem_cfg_t;

typedef struct {
    /* A 3 GiB request is 3221225472 bytes, beyond the int32_t limit of 2147483647, so it is made
       with size 0 and the amount in size64. */
    int32_t size; /* 0: the size is in size64 */
    uint32_t align;
    uint32_t cacheEn;
    /* Both addresses are results: the allocation call returns only a status and takes the
       structure as non-const to fill them in. Keep the pair, because ZVIVS_SDK_Utils_Mem_Free
       takes both. */
    void* virt;
    uint64_t phys;
    /* Holds 15 characters and the terminator, far fewer than a handle's name. */
    char name[16];
    int32_t memType;
    int32_t option;
    uint64_t size64;
    /* The field is unsigned, so -1 is stored as 0xFFFFFFFF, the value of ZVIVS_SDK_WAIT_FOREVER. */
    uint32_t waitMs; /* pool: 0 no wait, -1 forever */
    /* A successful probe reserves nothing, so the space may be gone by the time of the real
       request. */
    uint8_t probe;   /* pool: only answer whether it would fit */
} ZVIVS_SDK_Utils_MemAllocPrm;

typedef struct ZVIVS_SDK_Utils_MemInner ZVIVS_SDK_Utils_MemInner;

typedef struct {
    int32_t type;
    ZVIVS_SDK_Utils_MemInner* inner[ZVIVS_SDK_MEMORY_TYPE_NUM];
} ZVIVS_SDK_Utils_MemHndlObj;

typedef ZVIVS_SDK_Utils_MemHndlObj* ZVIVS_SDK_Utils_MemHndl;

typedef struct {
    /* A borrowed pointer, not a copy: do not free it, and do not rely on it once the handle it
       names is deleted. */
    const char* name;
    uint32_t track;
    uint32_t memType;
    int32_t allocBytes;
    int32_t freeBytes;
    int32_t usingBytes;
    uint32_t allocCnt;
    uint32_t freeCnt;
    uint32_t consumeMs;
} ZVIVS_SDK_Utils_MemStat;

int32_t ZVIVS_SDK_Utils_Mem_Init(void);
int32_t ZVIVS_SDK_Utils_Mem_Postinit(void);
int32_t ZVIVS_SDK_Utils_Mem_PreDeinit(void);
int32_t ZVIVS_SDK_Utils_Mem_DeInit(void);
int32_t ZVIVS_SDK_Utils_Mem_Create(ZVIVS_SDK_Utils_MemHndl* out, const zvivs_mem_cfg_t* cfg);
/* Free the handle's blocks first and check the result, since teardown refuses when there are
   leaks. */
int32_t ZVIVS_SDK_Utils_Mem_Delete(ZVIVS_SDK_Utils_MemHndl hndl);
int32_t ZVIVS_SDK_Utils_Mem_GetGlobalHdl(ZVIVS_SDK_Utils_MemHndl* out);
int32_t ZVIVS_SDK_Utils_Mem_Alloc(ZVIVS_SDK_Utils_MemHndl hndl, ZVIVS_SDK_Utils_MemAllocPrm* prm);
void* ZVIVS_SDK_Utils_Mem_AllocCpu(ZVIVS_SDK_Utils_MemHndl hndl, size_t size);
void* ZVIVS_SDK_Utils_Mem_CallocCpu(ZVIVS_SDK_Utils_MemHndl hndl, size_t size);
void* ZVIVS_SDK_Utils_Mem_CallocAllignCpu(ZVIVS_SDK_Utils_MemHndl hndl, size_t size,
                                          uint32_t align);
int32_t ZVIVS_SDK_Utils_Mem_Free(ZVIVS_SDK_Utils_MemHndl hndl, void* virt, uint64_t phys);
int32_t ZVIVS_SDK_Utils_Mem_FreeExt(ZVIVS_SDK_Utils_MemHndl hndl, void* virt, uint64_t phys,
                                    int32_t memType);
/* Needs no physical address, matching the Cpu allocation calls, which return just a virtual
   pointer. */
int32_t ZVIVS_SDK_Utils_Mem_FreeCpu(ZVIVS_SDK_Utils_MemHndl hndl, void* virt);
/* The source comes before the destination, the reverse of memcpy; both are void pointers, so the
   compiler does not notice a swap. */
int32_t ZVIVS_SDK_Utils_Mem_CopyExt(ZVIVS_SDK_Utils_MemHndl hndl, void* src, void* dst, size_t size,
                                    int32_t direction, int32_t memType);
int32_t ZVIVS_SDK_Utils_Mem_GetDebugStats(ZVIVS_SDK_Utils_MemStat* entries, uint32_t* count);
int32_t ZVIVS_SDK_Utils_Mem_Debug(void* object, const ZVIVS_SDK_DebugPrm* prm);
/* Baselines of the SDK start and stop, for the report's "Core" and "APP" lines. */
void ZVIVS_SDK_Utils_Mem_TakeCoreBaseline(void);
void ZVIVS_SDK_Utils_Mem_TakeAppDelta(void);

#ifdef __cplusplus
}
#endif

#endif
