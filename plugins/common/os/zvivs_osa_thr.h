/* Threads with policy and priority, a watchdog entry per thread and one monitor thread. */
#ifndef ZVIVS_OSA_THR_H
#define ZVIVS_OSA_THR_H

#include <stdint.h>

#include "plugins/common/os/zvivs_sdk_debug.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void* (*ZVIVS_SDK_Osa_ThrEntry)(void* arg);

typedef struct {
    ZVIVS_SDK_Osa_ThrEntry entry;
    uint32_t priority;  /* clamped and written back by create */
    uint32_t stackSize; /* 0 keeps the system default */
    void* arg;
    void* userData;
    char name[ZVIVS_SDK_NAME_LEN];
    uint32_t debug;
    uint32_t policy; /* 0 RR, 1 OTHER, 2 RR, 3 FIFO, above 3 RR */
} ZVIVS_SDK_Osa_ThrAttr;

typedef struct {
    uint32_t pid;
    uint32_t tid;
    const char* name;
    uint32_t elapsedMs;
} ZVIVS_SDK_Osa_ThrExceptInfo;

typedef void (*ZVIVS_SDK_Osa_ThrExceptCb)(void* arg, ZVIVS_SDK_Osa_ThrExceptInfo* info);

typedef struct {
    ZVIVS_SDK_Osa_ThrExceptCb callback;
    void* arg;
    uint32_t periodMs;
    uint32_t timeoutMs;
} ZVIVS_SDK_Osa_ThrMonitorAttr;

typedef struct ZVIVS_SDK_Osa_ThrObj* ZVIVS_SDK_Osa_ThrHndl;

int32_t ZVIVS_SDK_Osa_ThrInit(void);
int32_t ZVIVS_SDK_Osa_ThrDeInit(void);
int32_t ZVIVS_SDK_Osa_ThrCreate(ZVIVS_SDK_Osa_ThrHndl* out, ZVIVS_SDK_Osa_ThrAttr* attr);
int32_t ZVIVS_SDK_Osa_ThrDelete(ZVIVS_SDK_Osa_ThrHndl thr, int32_t cancel);
void ZVIVS_SDK_Osa_ThrExit(ZVIVS_SDK_Osa_ThrHndl thr, void* value) __attribute__((noreturn));
int32_t ZVIVS_SDK_Osa_ThrRegExceptCb(ZVIVS_SDK_Osa_ThrHndl thr,
                                     const ZVIVS_SDK_Osa_ThrMonitorAttr* attr);
int32_t ZVIVS_SDK_Osa_ThrWorkBegin(ZVIVS_SDK_Osa_ThrHndl thr);
int32_t ZVIVS_SDK_Osa_ThrWorkEnd(ZVIVS_SDK_Osa_ThrHndl thr);
int32_t ZVIVS_SDK_Osa_ThrBind(ZVIVS_SDK_Osa_ThrHndl thr, int32_t cpu);
int32_t ZVIVS_SDK_Osa_ThrChangePri(ZVIVS_SDK_Osa_ThrHndl thr, uint32_t priority);
int32_t ZVIVS_SDK_Osa_ThrGetAttributes(ZVIVS_SDK_Osa_ThrHndl thr, int32_t tid);
int32_t ZVIVS_SDK_Osa_ThrSetPid(ZVIVS_SDK_Osa_ThrHndl thr, int32_t pid);
const char* ZVIVS_SDK_Osa_ThrGetName(ZVIVS_SDK_Osa_ThrHndl thr);
void* ZVIVS_SDK_Osa_ThrGetUserData(ZVIVS_SDK_Osa_ThrHndl thr);
void ZVIVS_SDK_Osa_ThrRunCntInc(ZVIVS_SDK_Osa_ThrHndl thr);
int32_t ZVIVS_SDK_Osa_ThrGetRunCnt(ZVIVS_SDK_Osa_ThrHndl thr);
int32_t ZVIVS_SDK_Osa_GetPid(void);
int32_t ZVIVS_SDK_Osa_GetTid(void);
int32_t ZVIVS_SDK_Osa_GetCpuAffinityById(int32_t tid, uint32_t* mask, int32_t* allCpus);
int32_t ZVIVS_SDK_Osa_SetCpuAffinityByHdl(int32_t cpu, ZVIVS_SDK_Osa_ThrHndl thr);
int32_t ZVIVS_SDK_Osa_ThrDebug(ZVIVS_SDK_Osa_ThrHndl thr, const ZVIVS_SDK_DebugPrm* prm);
int32_t ZVIVS_SDK_Osa_ThrDebugCfg(const int32_t* tid, const int32_t* arg);

#ifdef KV_OSA_IDS_ADDITIONS
/* The IDS plug-in's build: wait for a thread that was told to finish, then release its handle
 * (ZVIVS_SDK_Osa_ThrDelete without cancelling). Never from the thread itself. */
int32_t ZVIVS_SDK_Osa_ThrJoin(ZVIVS_SDK_Osa_ThrHndl thr);
#endif

#ifdef __cplusplus
}
#endif

#endif
