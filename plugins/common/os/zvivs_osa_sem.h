/* Counting semaphores with a maximum, on the monotonic clock. */
#ifndef ZVIVS_OSA_SEM_H
#define ZVIVS_OSA_SEM_H

#include <stdint.h>

#include "plugins/common/os/zvivs_sdk_debug.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A maxCount of 0 stands for 1, so a caller that leaves it zeroed gets a binary semaphore. */
typedef struct {
    int32_t debug;
    int32_t maxCount; /* 0 means 1 */
    int32_t initCount;
    char name[ZVIVS_SDK_NAME_LEN];
} ZVIVS_SDK_Osa_SemAttr;

typedef struct ZVIVS_SDK_Osa_SemObj* ZVIVS_SDK_Osa_SemHndl;

int32_t ZVIVS_SDK_Osa_SemInit(void);
int32_t ZVIVS_SDK_Osa_SemDeInit(void);
int32_t ZVIVS_SDK_Osa_SemCreate(ZVIVS_SDK_Osa_SemHndl* out, const ZVIVS_SDK_Osa_SemAttr* attr);
/* The time-out is in milliseconds, with ZVIVS_SDK_NO_WAIT and ZVIVS_SDK_WAIT_FOREVER as its two
   ends. Check the result before touching what the semaphore guards, since a wait that ended early
   has taken no count. */
int32_t ZVIVS_SDK_Osa_SemPend(ZVIVS_SDK_Osa_SemHndl sem, uint32_t timeoutMs);
int32_t ZVIVS_SDK_Osa_SemPost(ZVIVS_SDK_Osa_SemHndl sem);
int32_t ZVIVS_SDK_Osa_SemDelete(ZVIVS_SDK_Osa_SemHndl sem);
int32_t ZVIVS_SDK_Osa_SemDebug(ZVIVS_SDK_Osa_SemHndl sem, const ZVIVS_SDK_DebugPrm* prm);

#ifdef __cplusplus
}
#endif

#endif
