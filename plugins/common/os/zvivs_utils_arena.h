/* Per-frame scratch arenas (bump allocation in 4 KiB pages, reused big blocks) and pools of them.
 */
#ifndef ZVIVS_UTILS_ARENA_H
#define ZVIVS_UTILS_ARENA_H

#include <stdint.h>

#include "plugins/common/os/zvivs_sdk_debug.h"
#include "plugins/common/os/zvivs_utils_mem.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    char name[ZVIVS_SDK_NAME_LEN];
    /* A handle given here must outlive the arena, whose memory comes from it. */
    ZVIVS_SDK_Utils_MemHndl memHdl; /* none: the arena makes its own tracked cpu handle */
    int32_t initSize;               /* bytes of a first page, 0 for none */
} ZVIVS_SDK_Utils_ArenaPrm;

/* Has no memory handle field, so a pool's creator cannot choose where its arenas get their memory,
   as ZVIVS_SDK_Utils_ArenaPrm allows. */
typedef struct {
    char name[ZVIVS_SDK_NAME_LEN];
    int32_t count;
    int32_t initSize;
} ZVIVS_SDK_Utils_ArenaPoolPrm;

/* Accumulator of the arena report's command 1, fields in this order. */
typedef struct {
    /* The sums are 64-bit although one request is a 32-bit size: three arenas of 1 GiB each add up
       to 3221225472, which an int32_t could not hold. */
    uint64_t totalAlloc;
    uint64_t totalUsing;
    uint64_t totalCnt;
} ZVIVS_SDK_Utils_ArenaTotals;

typedef struct ZVIVS_SDK_Utils_ArenaObj* ZVIVS_SDK_Utils_ArenaHndl;
typedef struct ZVIVS_SDK_Utils_ArenaPoolObj* ZVIVS_SDK_Utils_ArenaPoolHndl;

int32_t ZVIVS_SDK_Utils_Arena_Init(void);
int32_t ZVIVS_SDK_Utils_Arena_DeInit(void);
int32_t ZVIVS_SDK_Utils_Arena_Create(ZVIVS_SDK_Utils_ArenaHndl* out,
                                     const ZVIVS_SDK_Utils_ArenaPrm* prm);
/* There is no call to free a single block; memory comes back by reset or destroy of the whole
   arena. The size is signed and so ends at 2147483647 bytes. A request of 5000 bytes cannot fit a
   4096-byte page, which is the case for the big blocks. */
void* ZVIVS_SDK_Utils_Arena_Alloc(ZVIVS_SDK_Utils_ArenaHndl arena, int32_t size);
void* ZVIVS_SDK_Utils_Arena_Calloc(ZVIVS_SDK_Utils_ArenaHndl arena, int32_t size);
/* Ends the life of all blocks handed out so far, since their memory is used again for later
   requests; drop every pointer into the arena first. */
int32_t ZVIVS_SDK_Utils_Arena_Reset(ZVIVS_SDK_Utils_ArenaHndl arena);
int32_t ZVIVS_SDK_Utils_Arena_Destroy(ZVIVS_SDK_Utils_ArenaHndl arena);
int32_t ZVIVS_SDK_Utils_Arena_Debug(ZVIVS_SDK_Utils_ArenaHndl arena, const ZVIVS_SDK_DebugPrm* prm);

int32_t ZVIVS_SDK_Utils_ArenaPool_Init(void);
int32_t ZVIVS_SDK_Utils_ArenaPool_DeInit(void);
int32_t ZVIVS_SDK_Utils_ArenaPool_Create(ZVIVS_SDK_Utils_ArenaPoolHndl* out,
                                         const ZVIVS_SDK_Utils_ArenaPoolPrm* prm);
/* The arena is on loan: give it back to the same pool with ZVIVS_SDK_Utils_ArenaPool_Put, and keep
   no pointer into it afterwards, as the next borrower may reuse that memory. */
int32_t ZVIVS_SDK_Utils_ArenaPool_Get(ZVIVS_SDK_Utils_ArenaPoolHndl pool,
                                      ZVIVS_SDK_Utils_ArenaHndl* out);
int32_t ZVIVS_SDK_Utils_ArenaPool_Put(ZVIVS_SDK_Utils_ArenaPoolHndl pool,
                                      ZVIVS_SDK_Utils_ArenaHndl arena);
int32_t ZVIVS_SDK_Utils_ArenaPool_Destroy(ZVIVS_SDK_Utils_ArenaPoolHndl pool);
int32_t ZVIVS_SDK_Utils_ArenaPool_Debug(ZVIVS_SDK_Utils_ArenaPoolHndl pool,
                                        const ZVIVS_SDK_DebugPrm* prm);

#ifdef __cplusplus
}
#endif

#endif
