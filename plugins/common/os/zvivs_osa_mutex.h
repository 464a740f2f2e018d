/* Named, registered mutexes with optional lock/unlock counting, and the process-wide lock. */
#ifndef ZVIVS_OSA_MUTEX_H
#define ZVIVS_OSA_MUTEX_H

#include <pthread.h>
#include <stdint.h>

#include "plugins/common/os/zvivs_sdk_debug.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    char name[ZVIVS_SDK_NAME_LEN];
    int32_t debug; /* non-zero: count locks and unlocks */
} ZVIVS_SDK_Osa_MutexAttr;

typedef struct ZVIVS_SDK_Osa_MutexObj* ZVIVS_SDK_Osa_MutexHndl;

int32_t ZVIVS_SDK_Osa_MutexInit(void);
int32_t ZVIVS_SDK_Osa_MutexDeInit(void);
int32_t ZVIVS_SDK_Osa_MutexCreate(ZVIVS_SDK_Osa_MutexHndl* out,
                                  const ZVIVS_SDK_Osa_MutexAttr* attr);
int32_t ZVIVS_SDK_Osa_MutexDelete(ZVIVS_SDK_Osa_MutexHndl mutex);
int32_t ZVIVS_SDK_Osa_MutexLock(ZVIVS_SDK_Osa_MutexHndl mutex);
int32_t ZVIVS_SDK_Osa_MutexUnlock(ZVIVS_SDK_Osa_MutexHndl mutex);
int32_t ZVIVS_SDK_Osa_MutexDebug(ZVIVS_SDK_Osa_MutexHndl mutex, const ZVIVS_SDK_DebugPrm* prm);
int32_t ZVIVS_SDK_Osa_GlobalLock(void);
int32_t ZVIVS_SDK_Osa_GlobalUnlock(void);
/* Cancellation clean-up handler of the layer's cancellable waits. */
void ZVIVS_SDK_Osa_MutexCleanupUnlock(void* pthreadMutex);

#ifdef __cplusplus
}
#endif

#endif
