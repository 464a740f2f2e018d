/* Tasks: a thread that owns a mailbox and hands its messages to a handler. */
#ifndef ZVIVS_OSA_TSK_H
#define ZVIVS_OSA_TSK_H

#include <stdint.h>

#include "plugins/common/os/zvivs_osa_msgq.h"
#include "plugins/common/os/zvivs_osa_mutex.h"
#include "plugins/common/os/zvivs_osa_thr.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZVIVS_SDK_Osa_TskObj* ZVIVS_SDK_Osa_TskHndl;
/* The handler gets the task as well as the message, so one function can serve several tasks and
   reach each one's own data through ZVIVS_SDK_Osa_TskGetUserData. */
typedef int32_t (*ZVIVS_SDK_Osa_TskHandler)(ZVIVS_SDK_Osa_TskHndl tsk, ZVIVS_SDK_Osa_MsgHndl msg);

typedef struct {
    ZVIVS_SDK_Osa_TskHandler handler;
    uint32_t priority;
    uint32_t stackSize;
    uint32_t reserved;
    void* userData;
    char name[ZVIVS_SDK_NAME_LEN];
    uint32_t debug;
} ZVIVS_SDK_Osa_TskAttr;

/* Not an extension of ZVIVS_SDK_Osa_TskAttr that can be cast to it: the word after handler is
   policy here and priority there, and debug comes before the name instead of after it. Pass each
   structure only to its own create call. */
typedef struct {
    ZVIVS_SDK_Osa_TskHandler handler;
    uint32_t policy;
    uint32_t priority;
    uint32_t stackSize;
    uint32_t debug;
    void* userData;
    char name[ZVIVS_SDK_NAME_LEN];
} ZVIVS_SDK_Osa_TskAttrEx;

int32_t ZVIVS_SDK_Osa_TskInit(void);
int32_t ZVIVS_SDK_Osa_TskDeInit(void);
/* The attributes are const, so a caller does not get an adjusted priority back as it does from
   ZVIVS_SDK_Osa_ThrCreate. */
int32_t ZVIVS_SDK_Osa_TskCreate(ZVIVS_SDK_Osa_TskHndl* out, const ZVIVS_SDK_Osa_TskAttr* attr);
int32_t ZVIVS_SDK_Osa_TskCreateEx(ZVIVS_SDK_Osa_TskHndl* out, const ZVIVS_SDK_Osa_TskAttrEx* attr);
int32_t ZVIVS_SDK_Osa_TskDelete(ZVIVS_SDK_Osa_TskHndl tsk);
int32_t ZVIVS_SDK_Osa_TskRecvMsg(ZVIVS_SDK_Osa_TskHndl tsk, ZVIVS_SDK_Osa_MsgHndl* msg);
int32_t ZVIVS_SDK_Osa_TskAckOrFreeMsg(ZVIVS_SDK_Osa_MsgHndl msg, int32_t status);
/* This mailbox is what a sender passes as the target of ZVIVS_SDK_Osa_MbxSendMsg to reach the
   task; it belongs to the task, so do not delete it separately. */
ZVIVS_SDK_Osa_MbxHndl ZVIVS_SDK_Osa_TskGetMbx(ZVIVS_SDK_Osa_TskHndl tsk);
ZVIVS_SDK_Osa_MutexHndl ZVIVS_SDK_Osa_TskGetMutex(ZVIVS_SDK_Osa_TskHndl tsk);
ZVIVS_SDK_Osa_ThrHndl ZVIVS_SDK_Osa_TskGetThr(ZVIVS_SDK_Osa_TskHndl tsk);
void* ZVIVS_SDK_Osa_TskGetUserData(ZVIVS_SDK_Osa_TskHndl tsk);
void ZVIVS_SDK_Osa_TskRunCntInc(ZVIVS_SDK_Osa_TskHndl tsk);
int32_t ZVIVS_SDK_Osa_TskGetRunCnt(ZVIVS_SDK_Osa_TskHndl tsk);

#ifdef __cplusplus
}
#endif

#endif
