/* Controls of the counted allocator, owned by the memory module. */
#ifndef ZVU_ALLOC_H
#define ZVU_ALLOC_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

void zvu_alloc_set_tracking(int on);
void zvu_alloc_reset_stat(void);
void zvu_alloc_set_bt(int on, int toFile, const char* path);
int zvu_alloc_get_bt(void);
int64_t zvu_alloc_get_stamp(void);
void zvu_alloc_set_stamp(int64_t ms);
/* Backtrace record of an allocation (addrPhy may be 0) or a free, to `path` when it opens. */
void zvu_print_bt(int isAlloc, size_t size, const void* virt, uint64_t phy, int toFile,
                  const char* path);

#endif
