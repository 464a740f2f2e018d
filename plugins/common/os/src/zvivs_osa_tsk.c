/* Tasks: a mailbox of 256 messages served by one thread running the task's handler. */
#include "plugins/common/os/zvivs_osa_tsk.h"

#include "plugins/common/os/src/zvu_internal.h"

/* Runs a handler on its own thread for messages that arrive in a mailbox. Creation builds the
   mailbox, then a mutex, then the thread, and links the object into the module's list; the thread
   then loops, receiving a message and passing it to the handler. The task owns these three parts,
   and the getters lend them out without giving up ownership. Deletion ends the thread first,
   because it uses the other parts, and frees the object last. */
struct ZVIVS_SDK_Osa_TskObj {
    ZVIVS_SDK_Osa_MbxHndl mbx;
    ZVIVS_SDK_Osa_ThrHndl thr;
    ZVIVS_SDK_Osa_MutexHndl mutex;
    uint32_t reserved;
    ZVIVS_SDK_Osa_TskHandler handler;
    ZvuNode node;
    uint32_t debug;
    char name[ZVIVS_SDK_NAME_LEN];
    int32_t id;
};

static ZvuModule s_mod;

/* The list holds the embedded node, so the enclosing task is found from the node's address before
   its name can be read. */
static const char* tsk_name(ZvuNode* n) {
    return ZVU_CONTAINER(n, struct ZVIVS_SDK_Osa_TskObj, node)->name;
}

static const ZvuModuleDesc s_desc = {"Module_Tsk", "ZVIVS_SDK_Osa_TskInit",
                                     "ZVIVS_SDK_Osa_TskDeInit", "ZVIVS_SDK_Osa_TskPrintObjName",
                                     tsk_name};

int32_t ZVIVS_SDK_Osa_TskInit(void) {
    return zvu_module_init(&s_mod, &s_desc);
}
int32_t ZVIVS_SDK_Osa_TskDeInit(void) {
    return zvu_module_deinit(&s_mod, &s_desc);
}

/* Thread entry; arg is the task itself. It records its process and thread ids on the thread
   object, then serves messages in a loop that has no exit of its own, so the thread ends through
   ZVIVS_SDK_Osa_ThrDelete. */
static void* ZVIVS_SDK_Osa_TskThrMain(void* arg) {
    struct ZVIVS_SDK_Osa_TskObj* t = arg;
    ZVU_ASSERT(t != NULL);
    int32_t pid = ZVIVS_SDK_Osa_GetPid(), tid = ZVIVS_SDK_Osa_GetTid();
    ZVIVS_SDK_Osa_ThrSetPid(t->thr, pid);
    ZVIVS_SDK_Osa_ThrGetAttributes(t->thr, tid);
    ZVU_INFO("zvivs_sdk Thread:%s pid:%d tid:%d \n", t->name, pid, tid);
    for (;;) {
        /* Reset on each turn so that a message from the turn before can't reach the handler a
           second time. */
        ZVIVS_SDK_Osa_MsgHndl msg = NULL;
        ZVIVS_SDK_Osa_MbxRecvMsg(t->mbx, &msg);
        ZVU_ASSERT(t->handler != NULL);
        /* The loop doesn't acknowledge or free the message; that is left to the handler, for which
           ZVIVS_SDK_Osa_TskAckOrFreeMsg exists. */
        t->handler(t, msg);
    }
    return NULL;
}

static int32_t tsk_create(ZVIVS_SDK_Osa_TskHndl* out, ZVIVS_SDK_Osa_TskHandler handler,
                          uint32_t policy, uint32_t priority, uint32_t stackSize, uint32_t debug,
                          void* userData, const char* name, uint32_t reserved) {
    struct ZVIVS_SDK_Osa_TskObj* t = ZVIVS_SDK_MemCalloc(sizeof(*t));
    ZVU_ASSERT(t != NULL);
    ZVU_ASSERT(handler != NULL && out != NULL);
    t->handler = handler;
    t->debug = debug;
    t->reserved = reserved;
    /* Filled before the parts are made, since the mailbox, the mutex and the thread all derive
       their names from it. */
    zvu_copy_name(t->name, name);

    ZVIVS_SDK_Osa_MbxAttr ma;
    memset(&ma, 0, sizeof(ma));
    zvu_copy_name(ma.name, t->name);
    ma.depth = 256;
    ma.debug = debug;
    ZVU_ASSERT(ZVIVS_SDK_Osa_MbxCreate(&t->mbx, &ma) == 0);

    ZVIVS_SDK_Osa_MutexAttr mu;
    memset(&mu, 0, sizeof(mu));
    /* At most 123 characters of the name plus the 4 of the suffix make 127, or 128 with the
       terminator, so a long name loses its own tail and not the suffix. */
    snprintf(mu.name, sizeof(mu.name), "%.123s_tsk", t->name);
    mu.debug = (int32_t)debug;
    ZVU_ASSERT(ZVIVS_SDK_Osa_MutexCreate(&t->mutex, &mu) == 0);

    ZVIVS_SDK_Osa_ThrAttr ta;
    memset(&ta, 0, sizeof(ta));
    ta.entry = ZVIVS_SDK_Osa_TskThrMain;
    ta.arg = t;
    ta.userData = userData;
    ta.priority = priority;
    ta.stackSize = stackSize;
    zvu_copy_name(ta.name, t->name);
    ta.debug = debug;
    ta.policy = policy;
    /* Started after the handler, name and mailbox are in place, because the new thread may use
       them at once. */
    ZVU_ASSERT(ZVIVS_SDK_Osa_ThrCreate(&t->thr, &ta) == 0);
    t->id = zvu_module_add(&s_mod, &t->node);
    *out = t;
    return 0;
}

int32_t ZVIVS_SDK_Osa_TskCreate(ZVIVS_SDK_Osa_TskHndl* out, const ZVIVS_SDK_Osa_TskAttr* attr) {
    zvu_module_require(&s_mod, __func__, 1);
    ZVU_ASSERT(attr != NULL);
    /* This form has no policy in its attributes and passes 0, whereas the Ex form passes its own
       policy and 0 for reserved. */
    return tsk_create(out, attr->handler, 0, attr->priority, attr->stackSize, attr->debug,
                      attr->userData, attr->name, attr->reserved);
}

int32_t ZVIVS_SDK_Osa_TskCreateEx(ZVIVS_SDK_Osa_TskHndl* out, const ZVIVS_SDK_Osa_TskAttrEx* attr) {
    zvu_module_require(&s_mod, __func__, 0);
    ZVU_ASSERT(attr != NULL);
    return tsk_create(out, attr->handler, attr->policy, attr->priority, attr->stackSize,
                      attr->debug, attr->userData, attr->name, 0);
}

int32_t ZVIVS_SDK_Osa_TskDelete(ZVIVS_SDK_Osa_TskHndl t) {
    ZVU_ASSERT(t != NULL);
    ZVU_INFO("%s:In progress...\n", __func__);
    /* Has to come first: the thread may be waiting in the mailbox or running the handler, both of
       which are taken away below. */
    ZVIVS_SDK_Osa_ThrDelete(t->thr, 1);
    ZVU_ASSERT(ZVIVS_SDK_Osa_MbxDelete(t->mbx) == 0);
    ZVU_ASSERT(ZVIVS_SDK_Osa_MutexDelete(t->mutex) == 0);
    t->reserved = 0;
    t->handler = NULL;
    /* Unlinked before the free, as the node lies inside the task's memory and the list would
       otherwise point into freed storage. */
    zvu_module_remove(&s_mod, &t->node);
    ZVU_INFO("%s:tsk delete down...\n", __func__);
    ZVIVS_SDK_MemFree(t);
    return 0;
}

int32_t ZVIVS_SDK_Osa_TskRecvMsg(ZVIVS_SDK_Osa_TskHndl t, ZVIVS_SDK_Osa_MsgHndl* msg) {
    ZVU_ASSERT(t != NULL);
    return ZVIVS_SDK_Osa_MbxRecvMsg(t->mbx, msg);
}

int32_t ZVIVS_SDK_Osa_TskAckOrFreeMsg(ZVIVS_SDK_Osa_MsgHndl msg, int32_t status) {
    return ZVIVS_SDK_Osa_MbxAckOrFreeMsg(msg, status);
}

ZVIVS_SDK_Osa_MbxHndl ZVIVS_SDK_Osa_TskGetMbx(ZVIVS_SDK_Osa_TskHndl t) {
    return t->mbx;
}
ZVIVS_SDK_Osa_MutexHndl ZVIVS_SDK_Osa_TskGetMutex(ZVIVS_SDK_Osa_TskHndl t) {
    return t->mutex;
}
ZVIVS_SDK_Osa_ThrHndl ZVIVS_SDK_Osa_TskGetThr(ZVIVS_SDK_Osa_TskHndl t) {
    return t->thr;
}
void* ZVIVS_SDK_Osa_TskGetUserData(ZVIVS_SDK_Osa_TskHndl t) {
    return ZVIVS_SDK_Osa_ThrGetUserData(t->thr);
}
void ZVIVS_SDK_Osa_TskRunCntInc(ZVIVS_SDK_Osa_TskHndl t) {
    ZVIVS_SDK_Osa_ThrRunCntInc(t->thr);
}
int32_t ZVIVS_SDK_Osa_TskGetRunCnt(ZVIVS_SDK_Osa_TskHndl t) {
    return ZVIVS_SDK_Osa_ThrGetRunCnt(t->thr);
}
