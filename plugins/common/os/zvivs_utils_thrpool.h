/* Thread pools for per-frame algorithm jobs, with per-CPU queues and one watching monitor. */
#ifndef ZVIVS_UTILS_THRPOOL_H
#define ZVIVS_UTILS_THRPOOL_H

#include <stdint.h>

#include "plugins/common/os/zvivs_sdk_debug.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZVIVS_SDK_Utils_ThrPoolJob ZVIVS_SDK_Utils_ThrPoolJob;
typedef void (*ZVIVS_SDK_Utils_ThrPoolFunc)(void* arg, ZVIVS_SDK_Utils_ThrPoolJob* chain);

/* A job record; records circulate between a pool's empty and full queues. */
struct ZVIVS_SDK_Utils_ThrPoolJob {
    ZVIVS_SDK_Utils_ThrPoolFunc func;
    void* arg;
    ZVIVS_SDK_Utils_ThrPoolJob* chain; /* next record of a multi-record job */
    uint64_t algId;                    /* low 32 bits are shown by the report */
    const char* algName;
    uint64_t extra; /* low 32 bits: queue priority */
};

typedef struct {
    uint64_t algId;
    const char* algName;
    uint64_t extra;
} ZVIVS_SDK_Utils_ThrPoolJobInfo;

typedef struct {
    uint32_t nThreads; /* general workers, at least 1 */
    uint32_t nJobs;    /* records of the general queue pair */
    uint32_t perCpu;   /* workers per CPU; 0 on 1 CPU or above 16 */
    int32_t priority;
    int32_t policy;
    char name[ZVIVS_SDK_NAME_LEN];
    int32_t queuePrio; /* number of priorities of the job queues, 0 = FIFO */
} ZVIVS_SDK_Utils_ThrPoolPrm;

typedef struct {
    int32_t pid;
    int32_t tid;
    int32_t algId;
    const char* algName;
    int32_t consumeMs;
} ZVIVS_SDK_Utils_ThrPoolTimeoutInfo;

typedef int32_t (*ZVIVS_SDK_Utils_ThrPoolTimeoutCb)(void* user,
                                                    ZVIVS_SDK_Utils_ThrPoolTimeoutInfo* info);

typedef struct {
    ZVIVS_SDK_Utils_ThrPoolTimeoutCb callback;
    void* user;
    int32_t periodMs;
    int32_t thresholdMs;
    uint8_t reserved[104];
} ZVIVS_SDK_Utils_ThrPoolExceptCb;

typedef struct ZVIVS_SDK_Utils_ThrPoolObj* ZVIVS_SDK_Utils_ThrPoolHndl;

int32_t ZVIVS_SDK_Utils_ThrPoolInit(void);
int32_t ZVIVS_SDK_Utils_ThrPoolDeInit(void);
int32_t ZVIVS_SDK_Utils_ThrPool_Create(ZVIVS_SDK_Utils_ThrPoolHndl* out,
                                       const ZVIVS_SDK_Utils_ThrPoolPrm* prm);
int32_t ZVIVS_SDK_Utils_ThrPool_AddWork(ZVIVS_SDK_Utils_ThrPoolHndl pool,
                                        ZVIVS_SDK_Utils_ThrPoolFunc func, void* arg, uint32_t count,
                                        const int32_t* cpuList,
                                        const ZVIVS_SDK_Utils_ThrPoolJobInfo* info);
int32_t ZVIVS_SDK_Utils_ThrPool_AddWorkWithOneJob(ZVIVS_SDK_Utils_ThrPoolHndl pool,
                                                  ZVIVS_SDK_Utils_ThrPoolFunc func, void* arg,
                                                  ZVIVS_SDK_Utils_ThrPoolJob* job, int32_t cpu,
                                                  const ZVIVS_SDK_Utils_ThrPoolJobInfo* info);
/* Gives a reserved record that a job does not use, and every record chained after it, back to
 * the pool that reserved them; a null record does nothing. */
int32_t ZVIVS_SDK_Utils_ThrPool_GiveBack(ZVIVS_SDK_Utils_ThrPoolHndl pool,
                                         ZVIVS_SDK_Utils_ThrPoolJob* job);
int32_t ZVIVS_SDK_Utils_ThrPool_Delete(ZVIVS_SDK_Utils_ThrPoolHndl pool);
int32_t ZVIVS_SDK_Utils_ThrPool_BindCpu(ZVIVS_SDK_Utils_ThrPoolHndl pool, uint32_t workerIndex,
                                        int32_t cpu);
int32_t ZVIVS_SDK_Utils_ThrPool_RegExceptCb(const ZVIVS_SDK_Utils_ThrPoolExceptCb* cb);
int32_t ZVIVS_SDK_Utils_ThrPoolDebug(ZVIVS_SDK_Utils_ThrPoolHndl pool,
                                     const ZVIVS_SDK_DebugPrm* prm);

#ifdef __cplusplus
}
#endif

#endif
