/* Counted heap allocator for the utility library's own bookkeeping. */
#ifndef ZVIVS_MEM_ALLOC_H
#define ZVIVS_MEM_ALLOC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void* ZVIVS_SDK_MemAlloc(size_t size);
void* ZVIVS_SDK_MemCalloc(size_t size);
void ZVIVS_SDK_MemFree(void* ptr);

/* Figures of the "Default" row of the memory report. */
typedef struct {
    uint64_t allocBytes;
    uint64_t freeBytes;
    uint64_t allocCnt;
    uint64_t freeCnt;
} ZVIVS_SDK_MemAllocStat;

void ZVIVS_SDK_MemAllocGetStat(ZVIVS_SDK_MemAllocStat* out);

#ifdef __cplusplus
}
#endif

#endif
