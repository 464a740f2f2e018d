/* Message queues: a heap of pooled handles; nothing is allocated per message. */
#include "plugins/common/os/zvivs_osa_msgq.h"

#include <errno.h>

#include "plugins/common/os/src/zvu_heap.h"
#include "plugins/common/os/src/zvu_internal.h"
#include "plugins/common/os/src/zvu_wait.h"
#include "plugins/common/os/zvivs_osa_que.h"
#include "plugins/common/os/zvivs_osa_time.h"

struct ZVIVS_SDK_Osa_MsgObj {
    struct ZVIVS_SDK_Osa_MsgQObj* owner;
    struct ZVIVS_SDK_Osa_MsgQObj* reply;
    void* prm;
    int32_t status;
    uint32_t cmd;
    uint32_t flags;
};

struct ZVIVS_SDK_Osa_MsgQObj {
    uint32_t capacity;
    uint32_t count; /* written atomically under the mutex */
    ZvuHeapEntry* heap;
    ZVIVS_SDK_Osa_QueHndl pool;
    struct ZVIVS_SDK_Osa_MsgObj* handles;
    pthread_mutex_t mtx;
    ZvuWaitQ readers, writers; /* a receiver waits for a message, a sender for room */
    int32_t debug;
    int32_t id;
    char name[ZVIVS_SDK_NAME_LEN];
    ZvuQueStats st; /* put = send, get = receive */
    ZvuNode node;
};

static ZvuModule s_mod;

static const char* msgq_name(ZvuNode* n) {
    return ZVU_CONTAINER(n, struct ZVIVS_SDK_Osa_MsgQObj, node)->name;
}

static const ZvuModuleDesc s_desc = {"Module_MsgQ", "ZVIVS_SDK_Osa_MsgQInit",
                                     "ZVIVS_SDK_Osa_MsgQDeInit", "ZVIVS_SDK_Osa_MsgQPrintObjName",
                                     msgq_name};

int32_t ZVIVS_SDK_Osa_MsgQInit(void) {
    return zvu_module_init(&s_mod, &s_desc);
}
int32_t ZVIVS_SDK_Osa_MsgQDeInit(void) {
    return zvu_module_deinit(&s_mod, &s_desc);
}

int32_t ZVIVS_SDK_Osa_MsgQCreate(ZVIVS_SDK_Osa_MsgQHndl* out, const char* name, uint32_t depth,
                                 int32_t debug) {
    ZVU_ASSERT(out != NULL && depth > 0);
    struct ZVIVS_SDK_Osa_MsgQObj* q = ZVIVS_SDK_MemCalloc(sizeof(*q));
    if (!q) return ZVIVS_SDK_FAIL;
    zvu_module_require(&s_mod, __func__, 1);
    ZVU_ASSERT(zvu_queue_mutex_init(&q->mtx) == 0);
    q->capacity = depth;
    q->heap = ZVIVS_SDK_MemCalloc(sizeof(ZvuHeapEntry) * (depth + 1));
    ZVU_ASSERT(q->heap != NULL);
    ZVIVS_SDK_Osa_QueAttr qa;
    memset(&qa, 0, sizeof(qa));
    qa.capacity = depth;
    zvu_copy_name(qa.name, name);
    qa.debug = 1;
    ZVU_ASSERT(ZVIVS_SDK_Osa_QueCreate(&q->pool, &qa) == 0);
    q->handles = ZVIVS_SDK_MemCalloc(sizeof(struct ZVIVS_SDK_Osa_MsgObj) * depth);
    ZVU_ASSERT(q->handles != NULL);
    for (uint32_t i = 0; i < depth; ++i)
        ZVU_ASSERT(ZVIVS_SDK_Osa_QuePut(q->pool, &q->handles[i], ZVIVS_SDK_WAIT_FOREVER) == 0);
    q->debug = debug;
    zvu_copy_name(q->name, name);
    q->st.lastReport = ZVIVS_SDK_Osa_GetCurMsTime();
    *out = q;
    q->id = zvu_module_add(&s_mod, &q->node);
    return 0;
}

int32_t ZVIVS_SDK_Osa_MsgQDelete(ZVIVS_SDK_Osa_MsgQHndl q) {
    ZVU_ASSERT(q != NULL);
    int ret = pthread_mutex_destroy(&q->mtx);
    if (ret != 0) {
        ZVU_ERR("pthread_mutex_destroy failed:%d [EBUSY:%d EINVAL:%d]\n", ret, EBUSY, EINVAL);
        zvu_fatal(__func__, __LINE__);
    }
    ZVU_ASSERT(ZVIVS_SDK_Osa_QueDelete(q->pool) == 0);
    ZVIVS_SDK_MemFree(q->handles);
    zvu_module_remove(&s_mod, &q->node);
    ZVIVS_SDK_MemFree(q->heap);
    ZVIVS_SDK_MemFree(q);
    return 0;
}

int32_t ZVIVS_SDK_Osa_MsgQSend(ZVIVS_SDK_Osa_MsgQHndl q, ZVIVS_SDK_Osa_MsgHndl msg, int32_t wait,
                               uint32_t prio) {
    ZVU_ASSERT(q != NULL && msg != NULL);
    int32_t result = 0;
    pthread_mutex_lock(&q->mtx);
    q->st.putTotal++;
    while (q->count >= q->capacity) {
        q->st.full++;
        if (!wait) {
            q->st.putFail++;
            result = ZVIVS_SDK_FAIL;
            break;
        }
        pthread_mutex_unlock(&q->mtx);
        ZVU_WARN("msgq is full!!!,cmd:%d to %s wait until ok! \n", (int)msg->cmd, q->name);
        pthread_mutex_lock(&q->mtx);
        if (q->count >= q->capacity) zvu_waitq_wait(&q->writers, &q->mtx, NULL);
    }
    uint32_t wake = 0;
    if (result == 0) {
        zvu_heap_push(q->heap, q->count + 1, prio, msg);
        __atomic_store_n(&q->count, q->count + 1, __ATOMIC_RELEASE);
        q->st.putOk++;
        wake = zvu_waitq_claim(&q->readers, 1);
    }
    uint32_t fails = q->st.putFail;
    pthread_mutex_unlock(&q->mtx);
    if (result != 0 && fails % 5000 == 0)
        ZVU_ERR("%s full, send msg[%d] failed!\n", q->name, (int)msg->cmd);
    /* Once the lock is free: a real-time receiver woken on this processor runs at once, and would
     * otherwise sleep again on the lock at once. A mailbox outlives its senders (a task's mailbox
     * goes after its thread, an acknowledgement queue with its waiting owner). */
    zvu_waitq_wake(&q->readers, wake);
    return result;
}

int32_t ZVIVS_SDK_Osa_MsgQRecv(ZVIVS_SDK_Osa_MsgQHndl q, ZVIVS_SDK_Osa_MsgHndl* msg, int32_t wait) {
    ZVU_ASSERT(q != NULL && msg != NULL);
    int32_t result = 0;
    pthread_mutex_lock(&q->mtx);
    q->st.getTotal++;
    while (q->count == 0) {
        q->st.empty++;
        if (!wait) {
            q->st.getFail++;
            result = ZVIVS_SDK_FAIL;
            break;
        }
        zvu_waitq_wait(&q->readers, &q->mtx, NULL);
    }
    uint32_t wake = 0;
    if (result == 0) {
        *msg = zvu_heap_pop(q->heap, q->count);
        __atomic_store_n(&q->count, q->count - 1, __ATOMIC_RELAXED);
        q->st.getOk++;
        wake = zvu_waitq_claim(&q->writers, 1);
    }
    pthread_mutex_unlock(&q->mtx);
    zvu_waitq_wake(&q->writers, wake);
    return result;
}

int32_t ZVIVS_SDK_Osa_MsgQAllocMsgHndl(ZVIVS_SDK_Osa_MsgQHndl to, ZVIVS_SDK_Osa_MsgQHndl reply,
                                       uint32_t cmd, void* prm, uint32_t flags,
                                       ZVIVS_SDK_Osa_MsgHndl* out, uint32_t prio) {
    ZVU_ASSERT(to != NULL);
    void* h = NULL;
    int waitAck = (flags & ZVIVS_SDK_OSA_MBX_WAIT_ACK) != 0;
    if (waitAck) {
        ZVU_ASSERT(ZVIVS_SDK_Osa_QueGet(to->pool, &h, ZVIVS_SDK_WAIT_FOREVER) == 0);
    } else if (ZVIVS_SDK_Osa_QueGet(to->pool, &h, 0) != 0) {
        return ZVIVS_SDK_FAIL;
    }
    struct ZVIVS_SDK_Osa_MsgObj* m = h;
    m->owner = to;
    m->reply = reply;
    m->prm = prm;
    m->status = 0;
    m->cmd = cmd & 0xFFFF;
    m->flags = flags & 0xFFFF;
    int32_t ret = ZVIVS_SDK_Osa_MsgQSend(to, m, waitAck, prio);
    if (ret != 0)
        ZVIVS_SDK_Osa_QuePut(to->pool, m, ZVIVS_SDK_WAIT_FOREVER);
    else if (out)
        *out = m;
    return ret;
}

int32_t ZVIVS_SDK_Osa_MsgQSendAck(ZVIVS_SDK_Osa_MsgHndl msg, int32_t status) {
    ZVU_ASSERT(msg != NULL && msg->reply != NULL);
    msg->status = status;
    return ZVIVS_SDK_Osa_MsgQSend(msg->reply, msg, 1, 0);
}

int32_t ZVIVS_SDK_Osa_MsgQFreeMsgHndl(ZVIVS_SDK_Osa_MsgHndl msg) {
    ZVU_ASSERT(msg != NULL);
    ZVU_ASSERT(ZVIVS_SDK_Osa_QuePut(msg->owner->pool, msg, ZVIVS_SDK_WAIT_FOREVER) == 0);
    return 0;
}

uint32_t ZVIVS_SDK_Osa_MsgGetCmd(ZVIVS_SDK_Osa_MsgHndl msg) {
    return msg->cmd;
}
void* ZVIVS_SDK_Osa_MsgGetPrm(ZVIVS_SDK_Osa_MsgHndl msg) {
    return msg->prm;
}
int32_t ZVIVS_SDK_Osa_MsgGetStatus(ZVIVS_SDK_Osa_MsgHndl msg) {
    return msg->status;
}
uint32_t ZVIVS_SDK_Osa_MsgGetFlags(ZVIVS_SDK_Osa_MsgHndl msg) {
    return msg->flags;
}

int32_t ZVIVS_SDK_Osa_MsgFreePrm(ZVIVS_SDK_Osa_MsgHndl msg) {
    if ((msg->flags & ZVIVS_SDK_OSA_MBX_FREE_PRM) && msg->prm) {
        ZVIVS_SDK_MemFree(msg->prm);
        msg->prm = NULL;
    }
    return 0;
}

/* As a queue's row: read under the lock, printed after it. */
static void msgq_row(struct ZVIVS_SDK_Osa_MsgQObj* q) {
    ZvuQueStats st;
    pthread_mutex_lock(&q->mtx);
    uint32_t count = q->count;
    int64_t now = zvu_que_stats_take(&q->st, &st);
    pthread_mutex_unlock(&q->mtx);
    zvu_que_stats_row(3, q->id, q->name, q->capacity, count, count != 0, &st, now);
}

#define MSGQ_EACH(one, var)                                          \
    for (ZvuNode* var = (one) ? &(one)->node : s_mod.list.next;      \
         (one) ? var != NULL : (s_mod.inited && var != &s_mod.list); \
         var = (one) ? NULL : var->next)

int32_t ZVIVS_SDK_Osa_MsgQDebug(ZVIVS_SDK_Osa_MsgQHndl one, const ZVIVS_SDK_DebugPrm* prm) {
    ZVU_ASSERT(prm != NULL);
    switch (prm->cmd) {
        case 1:
            ZVU_REPORT("[Reset]MsgQ cnt:%d\n", s_mod.count);
            MSGQ_EACH(one, n) {
                struct ZVIVS_SDK_Osa_MsgQObj* q =
                    ZVU_CONTAINER(n, struct ZVIVS_SDK_Osa_MsgQObj, node);
                pthread_mutex_lock(&q->mtx);
                zvu_que_stats_reset(&q->st);
                pthread_mutex_unlock(&q->mtx);
            }
            return 0;
        case 2: {
            ZvuRedirect r;
            zvu_redirect_begin(&r, prm->path);
            ZVU_REPORT(
                "|---------------------------------------------------------------------------------"
                "-----------------------------------Osa Debug "
                "Start:msgq------------------------------------------------------------------------"
                "---------------|\n\n");
            ZVU_REPORT("MsgQ cnt:%d\n", s_mod.count);
            ZVU_REPORT(
                "| Id|                                                                             "
                "   |     |  Cur|                                  Put|                            "
                "      Get|      Full|     Empty|   Consume|\n");
            ZVU_REPORT(
                "|   |                                                                            "
                "Name| QLen|Count|     Total|        Ok|           Fail|     Total|        Ok|     "
                "      Fail|          |          |    (ms)  |\n");
            ZVU_REPORT(
                "| "
                "--|-------------------------------------------------------------------------------"
                "-|-----|-----|----------|----------|---------------|----------|----------|--------"
                "-------|----------|----------|----------|\n");
            MSGQ_EACH(one, n) msgq_row(ZVU_CONTAINER(n, struct ZVIVS_SDK_Osa_MsgQObj, node));
            ZVU_REPORT(
                "|---------------------------------------------------------------------------------"
                "-----------------------------------Osa Debug "
                "End:msgq--------------------------------------------------------------------------"
                "-------------|\n\n");
            zvu_redirect_end(&r);
            return 0;
        }
        case 0: {
            int32_t v = prm->param ? *(const int32_t*)prm->param : 0;
            ZVU_INFO_F("ZVIVS_SDK_Osa_MsgQDebugSetEn", "Total MsgQ cnt:%d\n", s_mod.count);
            int pos = 0;
            MSGQ_EACH(one, n) {
                struct ZVIVS_SDK_Osa_MsgQObj* q =
                    ZVU_CONTAINER(n, struct ZVIVS_SDK_Osa_MsgQObj, node);
                if (!one) printf("%d ", pos++);
                q->debug = v;
            }
            return 0;
        }
        default:
            ZVU_ERR("Invalid cmd:0x%x\n", prm->cmd);
            return ZVIVS_SDK_FAIL;
    }
}
