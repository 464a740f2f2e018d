/* Mailboxes: commands in through the receive queue, answers back through the sender's
 * acknowledgement queue, matched by handle identity. */
#include "plugins/common/os/src/zvu_internal.h"
#include "plugins/common/os/zvivs_osa_msgq.h"

struct ZVIVS_SDK_Osa_MbxObj {
    ZVIVS_SDK_Osa_MsgQHndl recvQ;
    ZVIVS_SDK_Osa_MsgQHndl ackQ;
    ZvuNode node;
    uint32_t debug;
    int32_t id;
    char name[ZVIVS_SDK_NAME_LEN];
};

static ZvuModule s_mod;

static const char* mbx_name(ZvuNode* n) {
    return ZVU_CONTAINER(n, struct ZVIVS_SDK_Osa_MbxObj, node)->name;
}

static const ZvuModuleDesc s_desc = {"Module_Mbx", "ZVIVS_SDK_Osa_MbxInit",
                                     "ZVIVS_SDK_Osa_MbxDeInit", "ZVIVS_SDK_Osa_MbxPrintObjName",
                                     mbx_name};

int32_t ZVIVS_SDK_Osa_MbxInit(void) {
    return zvu_module_init(&s_mod, &s_desc);
}
int32_t ZVIVS_SDK_Osa_MbxDeInit(void) {
    return zvu_module_deinit(&s_mod, &s_desc);
}

int32_t ZVIVS_SDK_Osa_MbxCreate(ZVIVS_SDK_Osa_MbxHndl* out, const ZVIVS_SDK_Osa_MbxAttr* attr) {
    ZVU_ASSERT(out != NULL && attr != NULL);
    struct ZVIVS_SDK_Osa_MbxObj* m = ZVIVS_SDK_MemCalloc(sizeof(*m));
    if (!m) return ZVIVS_SDK_FAIL;
    zvu_module_require(&s_mod, __func__, 1);
    m->debug = attr->debug;
    zvu_copy_name(m->name, attr->name);
    char qname[ZVIVS_SDK_NAME_LEN];
    snprintf(qname, sizeof(qname), "%.122s_%s", m->name, "recv");
    ZVU_ASSERT(ZVIVS_SDK_Osa_MsgQCreate(&m->recvQ, qname, attr->depth, (int32_t)attr->debug) == 0);
    snprintf(qname, sizeof(qname), "%.122s_%s", m->name, "ack ");
    ZVU_ASSERT(ZVIVS_SDK_Osa_MsgQCreate(&m->ackQ, qname, attr->depth, (int32_t)attr->debug) == 0);
    *out = m;
    m->id = zvu_module_add(&s_mod, &m->node);
    return 0;
}

int32_t ZVIVS_SDK_Osa_MbxDelete(ZVIVS_SDK_Osa_MbxHndl m) {
    ZVU_ASSERT(m != NULL);
    ZVU_ASSERT(ZVIVS_SDK_Osa_MsgQDelete(m->recvQ) == 0);
    ZVU_ASSERT(ZVIVS_SDK_Osa_MsgQDelete(m->ackQ) == 0);
    zvu_module_remove(&s_mod, &m->node);
    ZVIVS_SDK_MemFree(m);
    return 0;
}

int32_t ZVIVS_SDK_Osa_MbxSendMsg(ZVIVS_SDK_Osa_MbxHndl to, ZVIVS_SDK_Osa_MbxHndl from, uint32_t cmd,
                                 void* prm, uint32_t flags) {
    if (!to) {
        ZVU_ERR(" pMbxTo is NULL!\n");
        zvu_fatal(__func__, __LINE__);
    }
    ZVIVS_SDK_Osa_MsgHndl sent = NULL;
    int32_t status;
    if (flags & ZVIVS_SDK_OSA_MBX_WAIT_ACK) {
        ZVU_ASSERT(from != NULL);
        status = ZVIVS_SDK_Osa_MsgQAllocMsgHndl(to->recvQ, from->ackQ, cmd, prm, flags, &sent, 2);
        if (status == 0) {
            ZVIVS_SDK_Osa_MsgHndl got = NULL;
            ZVU_ASSERT(ZVIVS_SDK_Osa_MsgQRecv(from->ackQ, &got, 1) == 0);
            if (got != sent) {
                ZVU_ERR(
                    "OSA_MBX:MSG RECEIVED OUT OF ORDER.SERIOUS ERROR!!! "
                    "Expected[%d]:Received[%d]\n",
                    (int)(cmd & 0xFFFF), (int)ZVIVS_SDK_Osa_MsgGetCmd(got));
                ZVU_ERR("Send From %s To %s\n", from->name, to->name);
                zvu_fatal(__func__, __LINE__);
            }
            status = ZVIVS_SDK_Osa_MsgGetStatus(got);
            if (status != 0) {
                ZVU_ERR("****************************************cmd %d, result %d\n", (int)cmd,
                        status);
                ZVU_ERR("Send From %s To %s\n", from->name, to->name);
            }
            ZVIVS_SDK_Osa_MsgFreePrm(got);
            ZVU_ASSERT(ZVIVS_SDK_Osa_MsgQFreeMsgHndl(got) == 0);
            if (status == 0) return 0;
        }
    } else {
        status = ZVIVS_SDK_Osa_MsgQAllocMsgHndl(to->recvQ, from ? from->ackQ : NULL, cmd, prm,
                                                flags, &sent, 0);
        if (status == 0) return 0;
    }
    if (cmd != 4)
        ZVU_ERR("****************************************cmd %d, result %d\n", (int)cmd, status);
    return status;
}

int32_t ZVIVS_SDK_Osa_MbxRecvMsg(ZVIVS_SDK_Osa_MbxHndl m, ZVIVS_SDK_Osa_MsgHndl* msg) {
    ZVU_ASSERT(m != NULL);
    ZVU_ASSERT(ZVIVS_SDK_Osa_MsgQRecv(m->recvQ, msg, 1) == 0);
    return 0;
}

int32_t ZVIVS_SDK_Osa_MbxAckOrFreeMsg(ZVIVS_SDK_Osa_MsgHndl msg, int32_t status) {
    if (!msg) return ZVIVS_SDK_FAIL;
    if (!(ZVIVS_SDK_Osa_MsgGetFlags(msg) & ZVIVS_SDK_OSA_MBX_WAIT_ACK)) {
        ZVIVS_SDK_Osa_MsgFreePrm(msg);
        ZVU_ASSERT(ZVIVS_SDK_Osa_MsgQFreeMsgHndl(msg) == 0);
    } else {
        ZVU_ASSERT(ZVIVS_SDK_Osa_MsgQSendAck(msg, status) == 0);
    }
    return 0;
}
