/* Message queues of pooled handles and mailboxes (a receive and an acknowledgement queue). */
#ifndef ZVIVS_OSA_MSGQ_H
#define ZVIVS_OSA_MSGQ_H

#include <stdint.h>

#include "plugins/common/os/zvivs_sdk_debug.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The mailbox flags are separate bits and may be combined: 0x2 | 0x4 = 0x6 asks for a status and
   hands over the payload. With this bit set, the receiver has to answer the message, or the sender
   is left waiting. */
#define ZVIVS_SDK_OSA_MBX_WAIT_ACK (0x2u) /* the sender waits for the receiver's status */
/* With this bit the payload's lifetime ends with the message, so the sender must not free it again
   or pass memory on its stack. */
#define ZVIVS_SDK_OSA_MBX_FREE_PRM (0x4u) /* the payload is freed with the message */

typedef struct ZVIVS_SDK_Osa_MsgQObj* ZVIVS_SDK_Osa_MsgQHndl;
typedef struct ZVIVS_SDK_Osa_MsgObj* ZVIVS_SDK_Osa_MsgHndl;
typedef struct ZVIVS_SDK_Osa_MbxObj* ZVIVS_SDK_Osa_MbxHndl;

typedef struct {
    /* Holds 127 characters and the terminator. */
    char name[ZVIVS_SDK_NAME_LEN];
    uint32_t depth;
    uint32_t debug;
} ZVIVS_SDK_Osa_MbxAttr;

int32_t ZVIVS_SDK_Osa_MsgQInit(void);
int32_t ZVIVS_SDK_Osa_MsgQDeInit(void);
/* Takes name and depth as plain arguments, while a mailbox gets them through its attribute
   structure. */
int32_t ZVIVS_SDK_Osa_MsgQCreate(ZVIVS_SDK_Osa_MsgQHndl* out, const char* name, uint32_t depth,
                                 int32_t debug);
int32_t ZVIVS_SDK_Osa_MsgQDelete(ZVIVS_SDK_Osa_MsgQHndl q);
int32_t ZVIVS_SDK_Osa_MsgQSend(ZVIVS_SDK_Osa_MsgQHndl q, ZVIVS_SDK_Osa_MsgHndl msg, int32_t wait,
                               uint32_t prio);
/* The wait is signed here, so ZVIVS_SDK_WAIT_FOREVER (0xFFFFFFFF) arrives as -1 and
   ZVIVS_SDK_NO_WAIT as 0. */
int32_t ZVIVS_SDK_Osa_MsgQRecv(ZVIVS_SDK_Osa_MsgQHndl q, ZVIVS_SDK_Osa_MsgHndl* msg, int32_t wait);
/* The reply queue is fixed when the message is made, which is why ZVIVS_SDK_Osa_MsgQSendAck needs
   only the message and a status. */
int32_t ZVIVS_SDK_Osa_MsgQAllocMsgHndl(ZVIVS_SDK_Osa_MsgQHndl to, ZVIVS_SDK_Osa_MsgQHndl reply,
                                       uint32_t cmd, void* prm, uint32_t flags,
                                       ZVIVS_SDK_Osa_MsgHndl* out, uint32_t prio);
int32_t ZVIVS_SDK_Osa_MsgQSendAck(ZVIVS_SDK_Osa_MsgHndl msg, int32_t status);
int32_t ZVIVS_SDK_Osa_MsgQFreeMsgHndl(ZVIVS_SDK_Osa_MsgHndl msg);
int32_t ZVIVS_SDK_Osa_MsgQDebug(ZVIVS_SDK_Osa_MsgQHndl q, const ZVIVS_SDK_DebugPrm* prm);

uint32_t ZVIVS_SDK_Osa_MsgGetCmd(ZVIVS_SDK_Osa_MsgHndl msg);
void* ZVIVS_SDK_Osa_MsgGetPrm(ZVIVS_SDK_Osa_MsgHndl msg);
int32_t ZVIVS_SDK_Osa_MsgGetStatus(ZVIVS_SDK_Osa_MsgHndl msg);
uint32_t ZVIVS_SDK_Osa_MsgGetFlags(ZVIVS_SDK_Osa_MsgHndl msg);
int32_t ZVIVS_SDK_Osa_MsgFreePrm(ZVIVS_SDK_Osa_MsgHndl msg);

int32_t ZVIVS_SDK_Osa_MbxInit(void);
int32_t ZVIVS_SDK_Osa_MbxDeInit(void);
int32_t ZVIVS_SDK_Osa_MbxCreate(ZVIVS_SDK_Osa_MbxHndl* out, const ZVIVS_SDK_Osa_MbxAttr* attr);
int32_t ZVIVS_SDK_Osa_MbxDelete(ZVIVS_SDK_Osa_MbxHndl mbx);
int32_t ZVIVS_SDK_Osa_MbxSendMsg(ZVIVS_SDK_Osa_MbxHndl to, ZVIVS_SDK_Osa_MbxHndl from, uint32_t cmd,
                                 void* prm, uint32_t flags);
/* Has no wait argument, unlike ZVIVS_SDK_Osa_MsgQRecv, so a caller cannot set a time limit here. */
int32_t ZVIVS_SDK_Osa_MbxRecvMsg(ZVIVS_SDK_Osa_MbxHndl mbx, ZVIVS_SDK_Osa_MsgHndl* msg);
/* Closes a received message whether or not its sender waits; the handle must not be used after
   this call. */
int32_t ZVIVS_SDK_Osa_MbxAckOrFreeMsg(ZVIVS_SDK_Osa_MsgHndl msg, int32_t status);

#ifdef __cplusplus
}
#endif

#endif
