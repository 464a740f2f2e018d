// Link manager: registry of link records and command delivery through their tasks' mailboxes.
#include "plugins/ivs/links/zvivs_sdk_link.h"

#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/ivs/links/src/zvivs_core_util.h"
#include "shared/vds/zvivs_vds_api.h"

namespace {

// Shared by all calls here: registration fills slots, look-ups read them with atomic loads, and
// commands go out through the mailbox of the slot's task. mutex covers changes to the slots,
// repeated Init and DeInit counts, and sends that wait. count is the number of filled slots, while
// refCnt is the number of Init calls not yet matched by DeInit.
struct LinkManager {
    uint32_t inited;
    uint32_t count;
    ZVIVS_SDK_Osa_MutexHndl mutex;
    ZVIVS_SDK_Osa_MbxHndl mbx;
    zvivs_sdk_link_obj_t* slots[ZVIVS_SDK_LINK_MAX];
    uint32_t refCnt;
};

LinkManager s_mgr;

// Drops the processor bits and keeps the slot index. The result still has to be checked against
// ZVIVS_SDK_LINK_MAX before it is used.
uint32_t localOf(uint32_t id) {
    return id & ZVIVS_SDK_LINK_LOCAL_MASK;
}

// The acquire load pairs with the release stores in Register and UnRegister: whoever sees the
// pointer also sees the fields written before it was published. No lock or reference is held on
// return, so the record must stay alive while callers use it. An empty slot gives null; an index
// out of range asserts.
zvivs_sdk_link_obj_t* slotOf(uint32_t linkId) {
    uint32_t local = localOf(linkId);
    ZVIVS_CORE_ASSERT(local < ZVIVS_SDK_LINK_MAX);
    return __atomic_load_n(&s_mgr.slots[local], __ATOMIC_ACQUIRE);
}

}  // namespace

extern "C" {

int32_t ZVIVS_SDK_Link_Init(void) {
    // A repeated Init only raises the count: after two Inits and one DeInit, refCnt is 1 and the
    // mutex, mailbox and slots are all still there.
    if (s_mgr.inited) {
        ZVIVS_SDK_Osa_MutexLock(s_mgr.mutex);
        uint32_t cnt = ++s_mgr.refCnt;
        ZVIVS_SDK_Osa_MutexUnlock(s_mgr.mutex);
        ZVIVS_CORE_INFO("Module refCnt:%d\n", (int)cnt);
        return 0;
    }
    memset(&s_mgr, 0, sizeof(s_mgr));
    s_mgr.mutex = zvivs::createMutex("LinkManager", 1);
    ZVIVS_SDK_Osa_MbxAttr ma;
    memset(&ma, 0, sizeof(ma));
    zvivs::copyName(ma.name, sizeof(ma.name), "LinkManager");
    ma.depth = 256;
    ma.debug = 1;
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Osa_MbxCreate(&s_mgr.mbx, &ma) == 0);
    // Set only after the mutex and mailbox exist, because a later Init locks the mutex on the
    // strength of this flag.
    s_mgr.inited = 1;
    s_mgr.refCnt = 1;
    ZVIVS_CORE_INFO("Moduel inited!\n");
    return 0;
}

int32_t ZVIVS_SDK_Link_DeInit(void) {
    // A surplus DeInit is logged but still returns 0. It has to leave before the lock, since no
    // mutex exists while the count is zero.
    if (s_mgr.refCnt == 0) {
        ZVIVS_CORE_WARN("invalid refCnt:%d\n", (int)s_mgr.refCnt);
        return 0;
    }
    ZVIVS_SDK_Osa_MutexLock(s_mgr.mutex);
    uint32_t cnt = --s_mgr.refCnt;
    ZVIVS_SDK_Osa_MutexUnlock(s_mgr.mutex);
    if (cnt > 0) {
        ZVIVS_CORE_WARN("pModule->refCnt:%u\n", cnt);
        return 0;
    }
    // Reached only by the call that brings the count to zero. The memset below also clears inited,
    // so the next Init builds everything anew; records still in slots are forgotten, not freed.
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Osa_MbxDelete(s_mgr.mbx) == 0);
    zvivs::deleteMutex(s_mgr.mutex);
    memset(&s_mgr, 0, sizeof(s_mgr));
    ZVIVS_CORE_INFO("Module Deinited!\n");
    return 0;
}

// Stores the caller's pointer, not a copy, so ownership stays with the caller. Task handle, name
// and callbacks should be filled in beforehand, as other threads can use the record right after
// the store.
int32_t ZVIVS_SDK_Link_Register(uint32_t linkId, zvivs_sdk_link_obj_t* link) {
    uint32_t local = localOf(linkId);
    ZVIVS_CORE_ASSERT(local < ZVIVS_SDK_LINK_MAX && link != nullptr);
    zvivs::MutexGuard g(s_mgr.mutex);
    // A taken slot asserts even for the same record. Ids that differ only in their processor bits
    // share one slot.
    if (s_mgr.slots[local]) {
        ZVIVS_CORE_ERR("Already register Link:%d[0x%x] %s\n", (int)local, linkId,
                       s_mgr.slots[local]->name);
        ZVIVS_CORE_ASSERT(0);
    }
    ZVIVS_CORE_INFO("register Link:%d name:%s\n", (int)local, link->name);
    __atomic_store_n(&s_mgr.slots[local], link, __ATOMIC_RELEASE);
    s_mgr.count++;
    return 0;
}

int32_t ZVIVS_SDK_Link_UnRegister(uint32_t linkId, zvivs_sdk_link_obj_t* link) {
    uint32_t local = localOf(linkId);
    ZVIVS_CORE_ASSERT(link != nullptr && local < ZVIVS_SDK_LINK_MAX);
    zvivs::MutexGuard g(s_mgr.mutex);
    // Only the record that is registered can be removed. A second UnRegister finds null in the
    // slot, returns ZVIVS_VDS_EFAIL and leaves count unchanged.
    if (s_mgr.slots[local] != link) {
        ZVIVS_CORE_ERR("unmatch register Link:%d[0x%x] %s, regptr[%p] ptr[%p]\n", (int)local,
                       linkId, link->name, (void*)s_mgr.slots[local], (void*)link);
        return ZVIVS_VDS_EFAIL;
    }
    __atomic_store_n(&s_mgr.slots[local], (zvivs_sdk_link_obj_t*)nullptr, __ATOMIC_RELEASE);
    s_mgr.count--;
    ZVIVS_CORE_INFO("unregister Link:%d name:%s ptr:%p\n", (int)local, link->name, (void*)link);
    return 0;
}

// s_mgr.mbx is the sender mailbox for every caller, so a waiting send holds the manager mutex from
// look-up to acknowledgement, letting one such exchange run at a time. Registration is held up
// meanwhile. Without wait, no lock is taken.
int32_t ZVIVS_SDK_Link_Control_Local(uint32_t linkId, uint32_t cmd, void* prm, uint32_t prmSize,
                                     uint32_t wait) {
    (void)prmSize;
    ZVIVS_CORE_ASSERT(localOf(linkId) < ZVIVS_SDK_LINK_MAX);
    if (wait) ZVIVS_SDK_Osa_MutexLock(s_mgr.mutex);
    // Stays the result when the slot is empty or the record has no task.
    int32_t ret = ZVIVS_VDS_EFAIL;
    zvivs_sdk_link_obj_t* link = slotOf(linkId);
    if (link && link->tsk)
        ret = ZVIVS_SDK_Osa_MbxSendMsg(ZVIVS_SDK_Osa_TskGetMbx(link->tsk), s_mgr.mbx, cmd, prm,
                                       wait ? ZVIVS_SDK_OSA_MBX_WAIT_ACK : 0);
    if (wait) ZVIVS_SDK_Osa_MutexUnlock(s_mgr.mutex);
    return ret;
}

int32_t ZVIVS_SDK_Link_Control(uint32_t linkId, uint32_t cmd, void* prm, uint32_t prmSize,
                               uint32_t wait) {
    // The bits above the shift are the processor number. Only 0 is accepted here, so every command
    // that passes is delivered locally.
    uint32_t proc = linkId >> ZVIVS_SDK_LINK_PROC_SHIFT;
    if (proc != 0) {
        ZVIVS_CORE_INFO(
            " ZVIVS_SDK_SYSTEM: Invalid proc ID ( procID = %d, linkID = 0x%08x, cmd = 0x%08x) \r\n",
            (int)proc, linkId, cmd);
        ZVIVS_CORE_ASSERT(0);
    }
    return ZVIVS_SDK_Link_Control_Local(linkId, cmd, prm, prmSize, wait);
}

int32_t ZVIVS_SDK_Link_SendCmd_Local(uint32_t linkId, uint32_t cmd) {
    return ZVIVS_SDK_Link_Control_Local(linkId, cmd, nullptr, 0, ZVIVS_SDK_LINK_NO_WAIT);
}

int32_t ZVIVS_SDK_Link_SendCmd(uint32_t linkId, uint32_t cmd) {
    ZVIVS_CORE_ASSERT((linkId >> ZVIVS_SDK_LINK_PROC_SHIFT) == 0);
    return ZVIVS_SDK_Link_SendCmd_Local(linkId, cmd);
}

// Here the sending side is the mailbox of the from link's own task, so a waiting send locks that
// task's mutex instead of the manager's. Waiting sends from different links therefore do not hold
// each other up at this point.
int32_t ZVIVS_SDK_Link_SendLinkCmd(uint32_t fromLinkId, uint32_t toLinkId, uint32_t cmd, void* prm,
                                   uint32_t wait) {
    ZVIVS_SDK_Osa_TskHndl from = ZVIVS_SDK_Link_GetTskHndl(fromLinkId);
    ZVIVS_SDK_Osa_TskHndl to = ZVIVS_SDK_Link_GetTskHndl(toLinkId);
    if (!from || !to) return ZVIVS_VDS_EFAIL;
    if (wait) ZVIVS_SDK_Osa_MutexLock(ZVIVS_SDK_Osa_TskGetMutex(from));
    int32_t ret =
        ZVIVS_SDK_Osa_MbxSendMsg(ZVIVS_SDK_Osa_TskGetMbx(to), ZVIVS_SDK_Osa_TskGetMbx(from), cmd,
                                 prm, wait ? ZVIVS_SDK_OSA_MBX_WAIT_ACK : 0);
    if (wait) ZVIVS_SDK_Osa_MutexUnlock(ZVIVS_SDK_Osa_TskGetMutex(from));
    return ret;
}

// Null means either an empty slot or a record without a task; callers cannot tell the two apart.
ZVIVS_SDK_Osa_TskHndl ZVIVS_SDK_Link_GetTskHndl(uint32_t linkId) {
    zvivs_sdk_link_obj_t* link = slotOf(linkId);
    return link ? link->tsk : nullptr;
}

int32_t ZVIVS_SDK_Link_InQueGetEmptyCount(uint32_t linkId, uint16_t queId, uint32_t* count) {
    zvivs_sdk_link_obj_t* link = slotOf(linkId);
    // On failure *count is left untouched.
    if (!link || !link->inGetEmptyCount || !count) return ZVIVS_VDS_EFAIL;
    *count = (uint32_t)link->inGetEmptyCount(link->tsk, queId);
    return 0;
}

// Each use defines a queue call that runs the link's callback directly in the caller's thread,
// with no mailbox involved, and hands back its result unchanged. A missing link or callback gives
// ZVIVS_VDS_EFAIL.
#define ZVIVS_LINK_FORWARD(fn, op)                                                \
    int32_t fn(uint32_t linkId, uint16_t queId, zvivs_sdk_metabuf_list_t* list) { \
        zvivs_sdk_link_obj_t* link = slotOf(linkId);                              \
        if (!link || !link->op) return ZVIVS_VDS_EFAIL;                           \
        return link->op(link->tsk, queId, list);                                  \
    }

ZVIVS_LINK_FORWARD(ZVIVS_SDK_Link_InQueGetEmptyMetaBufs, inGetEmptyBufs)
ZVIVS_LINK_FORWARD(ZVIVS_SDK_Link_InQuePutFullMetaBufs, inPutFullBufs)
ZVIVS_LINK_FORWARD(ZVIVS_SDK_Link_GetFullMetaBufs, outGetFullBufs)
ZVIVS_LINK_FORWARD(ZVIVS_SDK_Link_PutEmptyMetaBufs, outPutEmptyBufs)

int32_t ZVIVS_SDK_Link_DebugObj(uint32_t linkId, const ZVIVS_SDK_DebugPrm* req) {
    ZVIVS_CORE_ASSERT(req != nullptr);
    ZVIVS_CORE_WARN("FixMe init prm::data!\n");
    // The link id and the command come from an engineer's request, not from the framework: a link
    // that is not there, or a command word that is a real link command (its payload would be read
    // as a channel or callback record), is refused instead of stopping the process.
    uint32_t local = localOf(linkId);
    zvivs_sdk_link_obj_t* link = nullptr;
    // Both tests come before slotOf, which would assert on a bad index, just as
    // ZVIVS_SDK_Link_Control would on a non-zero processor number.
    if ((linkId >> ZVIVS_SDK_LINK_PROC_SHIFT) == 0 && local < ZVIVS_SDK_LINK_MAX)
        link = slotOf(linkId);
    if (!link || !link->tsk) {
        ZVIVS_CORE_ERR("debug Link:0x%x is not exist\n", linkId);
        return ZVIVS_VDS_EFAIL;
    }
    if (req->cmd > 2) {
        ZVIVS_CORE_ERR("Invalid debug cmd:%u for Link:%u\n", req->cmd, local);
        return ZVIVS_VDS_EFAIL;
    }
    // Sent without waiting, so 0 means the message was posted, not that the link has handled it.
    int32_t r = ZVIVS_SDK_Link_Control(linkId, req->cmd, req->param, (uint32_t)req->paramLen,
                                       ZVIVS_SDK_LINK_NO_WAIT);
    if (r != 0) {
        // The link went away after the look-up, or its mailbox took no more messages.
        ZVIVS_CORE_ERR("debug cmd:%u to Link:%u failed:%d\n", req->cmd, local, (int)r);
        return ZVIVS_VDS_EFAIL;
    }
    return 0;
}

int32_t ZVIVS_SDK_Link_Debug(uint32_t linkId, const ZVIVS_SDK_DebugPrm* req) {
    ZVIVS_CORE_INFO("Svn:%d Complied at %s %s \n", 20170829, __DATE__, __TIME__);
    // The all-ones id addresses every registered link; any other value goes to that one link.
    if (linkId != 0xFFFFFFFFu) return ZVIVS_SDK_Link_DebugObj(linkId, req);
    int32_t ret = 0;
    for (uint32_t i = 0; i < ZVIVS_SDK_LINK_MAX; ++i) {
        zvivs_sdk_link_obj_t* link = slotOf(i);
        // A record that carries the all-links value as its own id names no single link and is
        // passed over, as are empty slots and records without a task.
        if (!link || !link->tsk || link->linkId == 0xFFFFFFFFu) continue;
        ret = ZVIVS_SDK_Link_DebugObj(link->linkId, req);
        // The commands are posted without waiting, so this pause is the only spacing between one
        // link's command and the next.
        ZVIVS_SDK_Osa_Msleep(10);
    }
    return ret;
}

}  // extern "C"
