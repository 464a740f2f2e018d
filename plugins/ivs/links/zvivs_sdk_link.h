/* Link manager: the process-wide registry of links (tasks with a mailbox that process meta
 * buffers), command delivery to a link's task, and forwarding of meta-buffer queue requests to a
 * link's own queue operations. */
#ifndef ZVIVS_SDK_LINK_H
#define ZVIVS_SDK_LINK_H

#include <stdint.h>

#include "plugins/common/os/zvivs_osa_tsk.h"
#include "plugins/common/os/zvivs_sdk_debug.h"
#include "plugins/ivs/links/zvivs_sdk_metabuf.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Link id: bits 0-27 local number (0..255), bits 28-31 processor id (only 0 exists). */
#define ZVIVS_SDK_LINK_MAX (256)
#define ZVIVS_SDK_LINK_PROC_SHIFT (28)
#define ZVIVS_SDK_LINK_LOCAL_MASK (0x0FFFFFFFu)

/* Command words of link messages; payloads stay the sender's. */
#define ZVIVS_SDK_LINK_CMD_CREATE (0)
#define ZVIVS_SDK_LINK_CMD_DELETE (3)
#define ZVIVS_SDK_LINK_CMD_NEW_DATA (4) /* never waited for */
#define ZVIVS_SDK_LINK_CMD_PRINT_STATS (6)
#define ZVIVS_SDK_LINK_CMD_CHN_CREATE (8)
#define ZVIVS_SDK_LINK_CMD_CHN_DELETE (9)
#define ZVIVS_SDK_LINK_CMD_CHN_UPDATE (10)
#define ZVIVS_SDK_LINK_CMD_SET_OUT_CB (11)
#define ZVIVS_SDK_LINK_CMD_CHN_FLUSH (12)
#define ZVIVS_SDK_LINK_CMD_CHN_CONFIG (13)
#define ZVIVS_SDK_LINK_CMD_CHECK_CAMERA (14)
#define ZVIVS_SDK_LINK_CMD_ALG_CONFIG (17)

#define ZVIVS_SDK_LINK_WAIT (1)
#define ZVIVS_SDK_LINK_NO_WAIT (0)

typedef int32_t (*zvivs_sdk_link_count_fn)(ZVIVS_SDK_Osa_TskHndl tsk, uint16_t queId);
typedef int32_t (*zvivs_sdk_link_que_fn)(ZVIVS_SDK_Osa_TskHndl tsk, uint16_t queId,
                                         zvivs_sdk_metabuf_list_t* list);

/* Owned by the link; the manager keeps only its address. */
typedef struct {
    uint32_t linkId;
    ZVIVS_SDK_Osa_TskHndl tsk;
    char name[128];
    zvivs_sdk_link_count_fn inGetEmptyCount; /* empty buffers of the link's input */
    zvivs_sdk_link_que_fn inGetEmptyBufs;    /* waits for all of them */
    zvivs_sdk_link_que_fn inPutFullBufs;
    zvivs_sdk_link_que_fn outGetFullBufs; /* never waits */
    zvivs_sdk_link_que_fn outPutEmptyBufs;
} zvivs_sdk_link_obj_t;

int32_t ZVIVS_SDK_Link_Init(void);
int32_t ZVIVS_SDK_Link_DeInit(void);
int32_t ZVIVS_SDK_Link_Register(uint32_t linkId, zvivs_sdk_link_obj_t* link);
int32_t ZVIVS_SDK_Link_UnRegister(uint32_t linkId, zvivs_sdk_link_obj_t* link);
/* Waited commands of the whole process reach their links one at a time. */
int32_t ZVIVS_SDK_Link_Control(uint32_t linkId, uint32_t cmd, void* prm, uint32_t prmSize,
                               uint32_t wait);
int32_t ZVIVS_SDK_Link_Control_Local(uint32_t linkId, uint32_t cmd, void* prm, uint32_t prmSize,
                                     uint32_t wait);
int32_t ZVIVS_SDK_Link_SendCmd(uint32_t linkId, uint32_t cmd);
int32_t ZVIVS_SDK_Link_SendCmd_Local(uint32_t linkId, uint32_t cmd);
int32_t ZVIVS_SDK_Link_SendLinkCmd(uint32_t fromLinkId, uint32_t toLinkId, uint32_t cmd, void* prm,
                                   uint32_t wait);
ZVIVS_SDK_Osa_TskHndl ZVIVS_SDK_Link_GetTskHndl(uint32_t linkId);
int32_t ZVIVS_SDK_Link_InQueGetEmptyCount(uint32_t linkId, uint16_t queId, uint32_t* count);
int32_t ZVIVS_SDK_Link_InQueGetEmptyMetaBufs(uint32_t linkId, uint16_t queId,
                                             zvivs_sdk_metabuf_list_t* list);
int32_t ZVIVS_SDK_Link_InQuePutFullMetaBufs(uint32_t linkId, uint16_t queId,
                                            zvivs_sdk_metabuf_list_t* list);
int32_t ZVIVS_SDK_Link_GetFullMetaBufs(uint32_t linkId, uint16_t queId,
                                       zvivs_sdk_metabuf_list_t* list);
int32_t ZVIVS_SDK_Link_PutEmptyMetaBufs(uint32_t linkId, uint16_t queId,
                                        zvivs_sdk_metabuf_list_t* list);
int32_t ZVIVS_SDK_Link_DebugObj(uint32_t linkId, const ZVIVS_SDK_DebugPrm* req);
/* linkId -1: every registered link, in slot order. */
int32_t ZVIVS_SDK_Link_Debug(uint32_t linkId, const ZVIVS_SDK_DebugPrm* req);

#ifdef __cplusplus
}
#endif

#endif
