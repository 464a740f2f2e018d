// Platform memory blocks (ZVOP_MEM_*): physically contiguous on a camera, plain aligned memory
// here (the physical address is the virtual one).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int ZVOP_MEM_blockAlloc(uint32_t size, uint32_t align, uint32_t flags, uint64_t* phyAddr,
                        void** virAddr);
int ZVOP_MEM_blockFree(uint64_t phyAddr, void* virAddr);

#ifdef __cplusplus
}
#endif
