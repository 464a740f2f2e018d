/* First-fit region pool with alignment, splitting and merging: the "pool" memory back-end. */
#ifndef ZVU_MEMPOOL_H
#define ZVU_MEMPOOL_H

#include <stdint.h>

#include "plugins/common/os/zvivs_utils_mem.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZvuMemPool ZvuMemPool;

int32_t zvu_mempool_create(ZvuMemPool** out, void* virtBase, uint64_t physBase, int32_t size);
int32_t zvu_mempool_destroy(ZvuMemPool* pool);
/* 0 done (or would fit when probing), -1 no room / failed wait, -2 timed out. */
int32_t zvu_mempool_alloc(ZvuMemPool* pool, ZVIVS_SDK_Utils_MemAllocPrm* req);
int32_t zvu_mempool_free(ZvuMemPool* pool, void* virt, uint64_t phys);
int32_t zvu_mempool_max_free(ZvuMemPool* pool);

#ifdef __cplusplus
}
#endif

#endif
