// Nodes: a receive queue, a receive thread and a handler each. A message is copied into one pool
// block per destination, routed to the destination's queue and handed to its handler on its
// thread; when the sender waits, the same block travels back as the answer.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

#include "app/dsp/DspThread.h"
#include "app/dsp/IvfInternal.h"
#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/dsp/ivf_cfg.h"

struct IVF_NODE {
    uint32_t marker;
    char name[40];
    uint32_t id;
    uint8_t queDepth;
    uint8_t bindMaxNum;
    uint64_t createVal;
    void* user;
    IVF_EvtHandler OpEvtHandler;
    OSA_MutexHndl lock;
    std::atomic<uint32_t> receiving;
    OSA_ThrHndl recvThr;
    OSA_ThrHndl spareThr;  // never started
    uint32_t nBindNum;
    uint32_t bind[4];
    OSA_QueHndl que;
    void* replyBuf;
    OSA_SemHndl ackSem;
    // The block of the command whose answer the sender waits for, and the blocks of commands
    // whose sender gave up waiting: their answers, when they come, are dropped instead of being
    // copied over a payload that is gone (or belongs to a later command). Under replyMutex.
    std::mutex replyMutex;
    void* awaited;
    std::deque<void*> abandoned;
    uint32_t answerWaitMs;
    // Threads between finding the node and taking its lock, and sends into its queue: the
    // node's memory stays until they have left. No new one comes once the node is out of the
    // registry and the table.
    std::atomic<uint32_t> lockWaiters;
    std::atomic<bool> deleted;
    // The command the receive thread is handling (its tag) and since when (steady ms, 0 while it
    // waits for a message): what a stop tells a slow handler from one that never returns by.
    std::atomic<uint32_t> handlingTag;
    std::atomic<int64_t> handlingSince;
    // Set at a stop once its handler was found in one call for longer than a handler may take:
    // messages to it fail at once (the first refusal is logged), waits for it give up.
    std::atomic<bool> stuck;
    std::atomic<bool> refusalLogged;
    std::atomic<bool> recvEnded;
    bool stopQueued;  // the stop element is in the queue (under the node's lock)
};

namespace {

constexpr uint32_t kFree = 0xffffffffu;

// How long a sender waits for the answer to a command, holding the node: long enough for the
// slowest command (a scene's creation loads its models), short enough that a handler that never
// returns cannot hold the node, and every caller queued behind its lock, for good.
constexpr uint32_t kAnswerWaitMs = 60000;
// Commands given up on whose answers may still come: more are forgotten (an answer that never
// came, its destination gone).
constexpr size_t kAbandonedKept = 16;
// Once the program stops, a handler still in one call after this long is taken as one that will
// not return (the slowest legitimate one, a disable waiting for its frames, takes 3 s): waits for
// it give up, and its node is left parked instead of deleted under the thread.
constexpr uint32_t kStuckAfterMs = 4000;
// Waits that a stop may cut short look at it this often.
constexpr int32_t kStopSliceMs = 50;

std::atomic<bool> g_stopRequested{false};
std::atomic<uint32_t> g_stuckAfterMs{kStuckAfterMs};

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A tag as four printable characters.
struct TagName {
    char text[5];
    explicit TagName(uint32_t tag) {
        for (int i = 0; i < 4; ++i) {
            char c = static_cast<char>(tag >> (8 * i));
            text[i] = c >= 0x20 && c <= 0x7e ? c : '?';
        }
        text[4] = '\0';
    }
};

// How long the node's handler has been in its current call, 0 when it is not in one.
int64_t handlingFor(const IVF_NODE* n) {
    int64_t since = n->handlingSince.load();
    return since == 0 ? 0 : nowMs() - since;
}

// True once a stop was requested and the node's handler has been in one call for longer than a
// handler may take; marks the node stuck then.
bool stuckAtStop(IVF_NODE* n) {
    if (!g_stopRequested.load()) return false;
    if (n->stuck.load()) return true;
    if (handlingFor(n) < static_cast<int64_t>(g_stuckAfterMs.load())) return false;
    n->stuck.store(true);
    return true;
}

struct NodeModule {
    bool started = false;
    uint8_t a = 0, b = 0, c = 0;
    uint32_t maxNodes = 0;
    OSA_MutexHndl registryLock = nullptr;
    OSA_MutexHndl tableLock = nullptr;
    IVF_NODE** table = nullptr;
    uint32_t cursor = 0;
    // Nodes whose deletion found their handler stuck at a stop: out of the table, their memory
    // kept for the thread that may still come back into it. Under parkedMutex.
    std::mutex parkedMutex;
    std::vector<IVF_NODE*> parked;
} g_mod;

bool g_ivfStarted = false;

uint32_t coordBits() {
    return 0x10000000u | (static_cast<uint32_t>(g_mod.a & 0xf) << 24) |
           (static_cast<uint32_t>(g_mod.b & 0xf) << 20) |
           (static_cast<uint32_t>(g_mod.c & 0xf) << 16);
}

uint32_t sysNodeOf(uint32_t id) {
    return (id & 0x0fff0000u) | 0x1000ffffu;
}

#define ID4(id)                                                                      \
    (int)(((id) >> 24) & 0xf), (int)(((id) >> 20) & 0xf), (int)(((id) >> 16) & 0xf), \
        (int)((id)&0xffff)

uint32_t slotOf(uint32_t id) {
    return (id & 0xffffu) == IVF_SYS_NODE_INDEX ? 0 : (id & 0xffffu);
}

// Under the table lock. Returns the node or null; a slot beyond the table is an invariant.
IVF_NODE* findLocked(uint32_t id, bool* broken) {
    *broken = false;
    if ((id & 0x0fff0000u) != (coordBits() & 0x0fff0000u)) {
        IVF_LOG(OSA_LOG_ERR, "Can't find in (%d,%d,%d) !!!\n", g_mod.a, g_mod.b, g_mod.c);
        return nullptr;
    }
    uint32_t slot = slotOf(id);
    if (slot >= g_mod.maxNodes) {
        DSP_ASSERT_LOG(DSP_MOD_IVF);
        *broken = true;
        return nullptr;
    }
    return g_mod.table[slot];
}

IVF_NODE* IVF_nodeFind(uint32_t id) {
    bool broken;
    OSA_mutexLock(g_mod.tableLock);
    IVF_NODE* n = findLocked(id, &broken);
    OSA_mutexUnlock(g_mod.tableLock);
    return n;
}

// Routes one block; on success the block belongs to the destination.
int IVF_nodeSend(IVF_MSG_HDR* hdr) {
    if (hdr->magic != IVF_MSG_MARKER) {
        DSP_ASSERT_LOG(DSP_MOD_IVF);
        return -1;
    }
    IVF_NODE* src = IVF_nodeFind(hdr->srcId);
    if (src == nullptr) {
        IVF_LOG(OSA_LOG_ERR, "Can't find the node !!!\n");
        return -1;
    }
    IVF_LOG(OSA_LOG_TRACE, "[%s]Send from:(%d %d %d %d) to:(%d %d %d %d)!!!\n", src->name,
            ID4(hdr->srcId), ID4(hdr->dstId));
    if ((hdr->dstId & 0x0fff0000u) != (hdr->srcId & 0x0fff0000u))
        return -1;  // no routing between coordinates
    uint32_t slot = slotOf(hdr->dstId);
    if (slot >= g_mod.maxNodes) {
        DSP_ASSERT_LOG(DSP_MOD_IVF);
        return -1;
    }
    OSA_mutexLock(g_mod.tableLock);
    IVF_NODE* dst = g_mod.table[slot];
    // Counted among the node's users until the send is done: a deletion takes the node out of
    // the table first and frees it only once no user is left, so a send that found it never
    // reaches a queue that is gone.
    if (dst != nullptr) dst->lockWaiters.fetch_add(1);
    OSA_mutexUnlock(g_mod.tableLock);
    if (dst == nullptr) {
        IVF_LOG(OSA_LOG_ERR, "node[%d] not exit!!!", static_cast<int>(slot));
        return -1;
    }
    struct Leave {
        IVF_NODE* n;
        ~Leave() { n->lockWaiters.fetch_sub(1); }
    } leave{dst};
    if (dst->marker != IVF_MSG_MARKER) {
        DSP_ASSERT_LOG(DSP_MOD_IVF);
        return -1;
    }
    if (!dst->receiving.load()) {
        IVF_LOG(OSA_LOG_ERR, "node[%d] can not recv!!!\n", static_cast<int>(slot));
        return -1;
    }
    if (dst->stuck.load()) {
        if (!dst->refusalLogged.exchange(true))
            IVF_LOG(OSA_LOG_ERR,
                    "[%s]messages refused from now on: the program stops and its handler has not "
                    "returned from command %s\n",
                    dst->name, TagName(dst->handlingTag.load()).text);
        return -1;
    }
    // A destination whose thread does not take its messages fills its queue: the sender (which
    // may hold its node's lock) waits as long as for an answer, not for good, and not at all
    // once the program stops with that thread stuck in its handler.
    const int64_t due = nowMs() + src->answerWaitMs;
    for (;;) {
        const int64_t left = due - nowMs();
        const int32_t slice =
            static_cast<int32_t>(left < kStopSliceMs ? (left < 0 ? 0 : left) : kStopSliceMs);
        if (OSA_quePut(dst->que, hdr, slice) == 0) return 0;
        // A node being deleted takes no more: its deletion waits for this send to leave.
        if (left <= kStopSliceMs || stuckAtStop(dst) || !dst->receiving.load()) break;
    }
    IVF_LOG(OSA_LOG_ERR, "[%s]put que err!!!\n", dst->name);
    return -1;
}

int recvThread(void* arg) {
    auto* node = static_cast<IVF_NODE*>(arg);
    for (;;) {
        void* e = nullptr;
        if (OSA_queGet(node->que, &e, OSA_TIMEOUT_FOREVER) != 0) {
            IVF_LOG(OSA_LOG_ERR, "[%s]get que err!!!\n", node->name);
            node->recvEnded.store(true);
            OSA_semPost(node->ackSem);
            return -1;
        }
        if (e == nullptr) {
            IVF_LOG(OSA_LOG_INFO, "[%s]Node is dying!!!\n", node->name);
            node->recvEnded.store(true);
            OSA_semPost(node->ackSem);
            return 0;
        }
        auto* hdr = static_cast<IVF_MSG_HDR*>(e);
        IVF_LOG(OSA_LOG_TRACE, "[%s]get que from:(%d %d %d %d) to:(%d %d %d %d)!!!\n", node->name,
                ID4(hdr->srcId), ID4(hdr->dstId));
        IVF_LOG(OSA_LOG_TRACE, "[%s]bNeedAck:%d\n", node->name, hdr->bNeedAck);
        IVF_LOG(OSA_LOG_TRACE, "[%s]bIsAck:%d\n", node->name, hdr->bIsAck);
        void* payload = hdr + 1;
        if (hdr->bIsAck == 1) {
            bool answered = false, late = false;
            {
                std::lock_guard<std::mutex> reply(node->replyMutex);
                if (node->replyBuf != nullptr && node->awaited == hdr) {
                    std::memcpy(node->replyBuf, payload, hdr->length);
                    node->awaited = nullptr;
                    answered = true;
                    OSA_semPost(node->ackSem);
                } else {
                    auto it = std::find(node->abandoned.begin(), node->abandoned.end(), e);
                    late = it != node->abandoned.end();
                    if (late) node->abandoned.erase(it);
                }
            }
            if (answered || late) {
                if (late)
                    IVF_LOG(OSA_LOG_WARN, "[%s]late answer dropped: its sender gave up waiting\n",
                            node->name);
                IVF_memFree(hdr);
                continue;
            }
        }
        uint32_t tag = 0;
        if (hdr->length >= sizeof tag) std::memcpy(&tag, payload, sizeof tag);
        node->handlingTag.store(tag);
        node->handlingSince.store(nowMs());
        const int handled = node->OpEvtHandler != nullptr
                                ? node->OpEvtHandler(hdr->srcId, node->user, payload, hdr)
                                : 0;
        node->handlingSince.store(0);
        if (handled != 0) IVF_LOG(OSA_LOG_ERR, "[%s]OpEvtHandler err!!!\n", node->name);
        if (hdr->bNeedAck == 1) {
            uint32_t from = hdr->srcId;
            hdr->dstId = from;
            hdr->srcId = node->id;
            hdr->bNeedAck = 0;
            hdr->bIsAck = 1;
            if (IVF_nodeSend(hdr) != 0) {
                IVF_LOG(OSA_LOG_ERR, "[%s]transmit err!!!\n", node->name);
                IVF_memFree(hdr);
            }
        } else {
            IVF_memFree(hdr);
        }
    }
}

bool checkStarted() {
    if (g_mod.started) return true;
    IVF_LOG(OSA_LOG_WARN, "never init !!!\n");
    return false;
}

// Finds a live node by its own id under the registry lock and takes its node lock. The registry
// lock is not held while waiting for the node lock: a node's lock is held across a send that
// waits for its answer, and the answering thread may itself need the registry (a result thread
// looking up its node while the system node stops its service waited for a stop that way).
// The node is pinned meanwhile, so its deletion waits for this thread to leave.
bool lockNode(IVF_NODE* node) {
    if (node->marker != IVF_MSG_MARKER) {
        DSP_ASSERT_LOG(DSP_MOD_IVF);
        return false;
    }
    OSA_mutexLock(g_mod.registryLock);
    IVF_NODE* found = IVF_nodeFind(node->id);
    if (found != node || node->deleted.load()) {
        OSA_mutexUnlock(g_mod.registryLock);
        return false;
    }
    node->lockWaiters.fetch_add(1);
    OSA_mutexUnlock(g_mod.registryLock);
    OSA_mutexLock(node->lock);
    if (node->deleted.load()) {
        OSA_mutexUnlock(node->lock);
        node->lockWaiters.fetch_sub(1);
        return false;
    }
    node->lockWaiters.fetch_sub(1);
    return true;
}

// False when the program stops and the node's handler is stuck: its queue is never emptied.
bool drainQueue(IVF_NODE* node) {
    for (int looks = 0; OSA_queGetCount(node->que) > 0; ++looks) {
        if (stuckAtStop(node)) return false;
        if (looks % 2 == 0) IVF_LOG(OSA_LOG_INFO, "[%s]waiting for clear que...\n", node->name);
        OSA_msleep(kStopSliceMs);
    }
    return true;
}

void releaseNode(IVF_NODE* node) {
    if (node->recvThr) OSA_thrDelete(node->recvThr);
    if (node->spareThr) OSA_thrDelete(node->spareThr);
    if (node->que) {
        // A block routed after the drain but before the stop element is still the node's.
        void* e = nullptr;
        while (OSA_queGet(node->que, &e, 0) == 0)
            if (e != nullptr) IVF_memFree(e);
        OSA_queDelete(node->que);
    }
    if (node->ackSem) OSA_semDelete(node->ackSem);
    OSA_MutexHndl lock = node->lock;
    node->marker = 0;
    node->~IVF_NODE();
    OSA_memUFree(node);
    if (lock) OSA_mutexDelete(lock);
}

// Under the node's lock, with receiving off: lets the receive thread handle what is queued and
// end. False when the program stops with the thread stuck in its handler: it is left as it is.
bool endReceiving(IVF_NODE* node) {
    if (!drainQueue(node)) return false;
    if (!node->stopQueued) {
        for (;;) {
            if (OSA_quePut(node->que, nullptr, kStopSliceMs) == 0) break;
            if (stuckAtStop(node)) {
                IVF_LOG(OSA_LOG_ERR, "que put err!!!\n");
                return false;
            }
        }
        node->stopQueued = true;
    }
    for (;;) {
        if (OSA_semPend(node->ackSem, kStopSliceMs) == 0) return true;
        if (stuckAtStop(node)) return false;
    }
}

// A node whose handler never returned: out of the table already, its memory and thread stay for
// as long as the process (or until IVF_deInit finds the thread ended), as a camera's watchdog
// leaves a hung task.
void park(IVF_NODE* node) {
    IVF_LOG(OSA_LOG_ERR,
            "[%s]left parked at the stop: its handler did not return from command %s (in it for "
            "%lld ms)\n",
            node->name, TagName(node->handlingTag.load()).text,
            static_cast<long long>(handlingFor(node)));
    std::lock_guard<std::mutex> lock(g_mod.parkedMutex);
    g_mod.parked.push_back(node);
}

// Parked nodes whose receive thread has come back and ended are deleted now; the number still
// parked.
size_t releaseParked() {
    std::lock_guard<std::mutex> lock(g_mod.parkedMutex);
    auto& list = g_mod.parked;
    for (auto it = list.begin(); it != list.end();) {
        // Nobody else reaches a parked node (it is out of the table): its lock, which the stuck
        // thread may hold, is not needed for its stop element.
        IVF_NODE* n = *it;
        if (!n->stopQueued && OSA_quePut(n->que, nullptr, 0) == 0) n->stopQueued = true;
        const bool ended =
            n->stopQueued && (n->recvEnded.load() || OSA_semPend(n->ackSem, 4 * kStopSliceMs) == 0);
        if (!ended) {
            ++it;
            continue;
        }
        while (n->lockWaiters.load() != 0) OSA_msleep(1);
        releaseNode(n);
        it = list.erase(it);
    }
    return list.size();
}

}  // namespace

int IVF_nodeStart(uint8_t a, uint8_t b, uint8_t c, uint32_t maxNodes) {
    if (g_mod.started) {
        IVF_LOG(OSA_LOG_WARN, "already init !!!\n");
        return 0;
    }
    if (maxNodes == 0 || maxNodes > 0xffff) return -1;
    g_mod.a = a, g_mod.b = b, g_mod.c = c, g_mod.maxNodes = maxNodes;
    g_mod.cursor = 0;
    if (OSA_mutexCreate(0, &g_mod.registryLock) != 0 || OSA_mutexCreate(0, &g_mod.tableLock) != 0) {
        DSP_ASSERT_LOG(DSP_MOD_IVF);
        return -1;
    }
    g_mod.table = static_cast<IVF_NODE**>(OSA_memUCallocAlign(sizeof(IVF_NODE*) * maxNodes, 0));
    if (g_mod.table == nullptr) {
        DSP_ASSERT_LOG(DSP_MOD_IVF);
        return -1;
    }
    g_mod.started = true;
    return 0;
}

int IVF_nodeStop() {
    if (!g_mod.started) return 0;
    for (uint32_t i = 0; i < g_mod.maxNodes; ++i) {
        IVF_NODE* n = g_mod.table[i];
        if (n != nullptr && IVF_nodeDelete(n) != 0) DSP_ASSERT_LOG(DSP_MOD_IVF);
    }
    // A parked node's thread may still come back into the node, its locks and its pool blocks:
    // the module stays as it is while one is left.
    if (size_t left = releaseParked()) {
        IVF_LOG(OSA_LOG_ERR, "%zu node(s) left parked: the node module stays up for them\n", left);
        return IVF_NODE_PARKED;
    }
    g_mod.started = false;
    OSA_memUFree(g_mod.table);
    g_mod.table = nullptr;
    OSA_mutexDelete(g_mod.registryLock);
    OSA_mutexDelete(g_mod.tableLock);
    g_mod.registryLock = g_mod.tableLock = nullptr;
    return 0;
}

extern "C" {

int IVF_init(const IVF_INIT_PARAM* param) {
    if (g_ivfStarted) return 0;
    g_stopRequested.store(false);
    if (param == nullptr || param->maxNodes == 0) return -1;
    if (IVF_memStart() != 0) return -1;
    if (IVF_cfgInit() != 0) {
        IVF_memStop();
        return -1;
    }
    if (IVF_nodeStart(param->a, param->b, param->c, param->maxNodes) != 0) {
        IVF_cfgDeInit();
        IVF_memStop();
        return -1;
    }
    g_ivfStarted = true;
    return 0;
}

int IVF_deInit(void) {
    if (!g_ivfStarted) return 0;
    if (IVF_nodeStop() == IVF_NODE_PARKED) return IVF_NODE_PARKED;
    IVF_cfgDeInit();
    IVF_memStop();
    g_ivfStarted = false;
    g_stopRequested.store(false);
    return 0;
}

void IVF_requestStop(void) {
    if (!g_stopRequested.exchange(true))
        IVF_LOG(OSA_LOG_INFO,
                "stop requested: waits for a handler in one call for over %u ms give up\n",
                g_stuckAfterMs.load());
}

int IVF_nodeCreate(const IVF_NODE_PARAM* param, IVF_NODE** out) {
    if (!checkStarted()) return -1;
    if (param == nullptr || out == nullptr) {
        IVF_LOG(OSA_LOG_ERR, "param err!!!\n");
        return -1;
    }
    OSA_MutexHndl lock = nullptr;
    if (OSA_mutexCreate(0, &lock) != 0) {
        IVF_LOG(OSA_LOG_ERR, "mutex err!!!\n");
        return -1;
    }
    OSA_mutexLock(lock);
    void* mem = OSA_memUCallocAlign(sizeof(IVF_NODE), 0);
    if (mem == nullptr) {
        IVF_LOG(OSA_LOG_ERR, "malloc err!!!\n");
        OSA_mutexUnlock(lock);
        OSA_mutexDelete(lock);
        return -1;
    }
    auto* node = new (mem) IVF_NODE();
    node->lock = lock;
    node->queDepth = param->queDepth == 0 ? 8 : param->queDepth;
    node->bindMaxNum = param->bindMaxNum == 0 ? 1 : (param->bindMaxNum > 4 ? 4 : param->bindMaxNum);
    node->createVal = param->createVal;
    node->user = param->user;
    node->OpEvtHandler = param->OpEvtHandler;
    node->answerWaitMs = kAnswerWaitMs;
    for (uint32_t i = 0; i < 4; ++i) node->bind[i] = kFree;

    uint32_t slot = 0;
    bool haveSlot = false;
    OSA_mutexLock(g_mod.tableLock);
    if ((param->id & 0xffffu) == IVF_SYS_NODE_INDEX) {
        slot = 0;
        haveSlot = true;
    } else {
        for (uint32_t i = 0; i < g_mod.maxNodes; ++i) {
            uint32_t s = (g_mod.cursor + 1 + i) % g_mod.maxNodes;
            if (s != 0 && g_mod.table[s] == nullptr) {
                slot = s;
                g_mod.cursor = s;
                haveSlot = true;
                break;
            }
        }
    }
    if (haveSlot) g_mod.table[slot] = node;  // reserved; not receiving until complete
    OSA_mutexUnlock(g_mod.tableLock);
    if (!haveSlot) {
        IVF_LOG(OSA_LOG_ERR, "node index alloc err!!!\n");
        OSA_mutexUnlock(lock);
        releaseNode(node);
        return -1;
    }
    node->id = coordBits() | (slot == 0 ? IVF_SYS_NODE_INDEX : slot);
    auto fail = [&](const char* msg) {
        IVF_LOG(OSA_LOG_ERR, "%s", msg);
        OSA_mutexLock(g_mod.tableLock);
        if (g_mod.table[slot] == node) g_mod.table[slot] = nullptr;
        OSA_mutexUnlock(g_mod.tableLock);
        OSA_mutexUnlock(lock);
        releaseNode(node);
        return -1;
    };
    if (OSA_semCreate(0, &node->ackSem) != 0) return fail("sem err!!!\n");
    OSA_QueAttrs qa{};
    qa.maxElems = node->queDepth;
    if (OSA_queCreate(&qa, &node->que) != 0) return fail("que err!!!\n");
    std::snprintf(node->name, sizeof node->name, "node_%d_%d_%d_%x", g_mod.a, g_mod.b, g_mod.c,
                  slot);
    node->name[21] = '\0';
    node->receiving.store(1);
    if (DSP_thrCreateMid(recvThread, node, node->name, OSA_SCHED_FIFO, &node->recvThr) != 0) {
        node->recvThr = nullptr;
        return fail("thr err!!!\n");
    }
    node->nBindNum = 0;
    node->bind[0] = sysNodeOf(node->id);
    node->marker = IVF_MSG_MARKER;
    IVF_LOG(OSA_LOG_INFO, "Create Node %s OK\n", node->name);
    OSA_mutexUnlock(lock);
    *out = node;
    return 0;
}

int IVF_nodeDelete(IVF_NODE* node) {
    if (!checkStarted()) return -1;
    if (node == nullptr) {
        IVF_LOG(OSA_LOG_ERR, "param err!!!\n");
        return -1;
    }
    if (node->marker != IVF_MSG_MARKER) {
        DSP_ASSERT_LOG(DSP_MOD_IVF);
        return -1;
    }
    OSA_mutexLock(g_mod.registryLock);
    if (IVF_nodeFind(node->id) != node || node->deleted.load()) {
        OSA_mutexUnlock(g_mod.registryLock);
        return -1;
    }
    // Out of the registry first, then the node's own lock without the registry's (see lockNode).
    OSA_mutexLock(g_mod.tableLock);
    g_mod.table[slotOf(node->id)] = nullptr;
    OSA_mutexUnlock(g_mod.tableLock);
    node->deleted.store(true);
    OSA_mutexUnlock(g_mod.registryLock);
    OSA_mutexLock(node->lock);
    node->receiving.store(0);
    if (!endReceiving(node)) {
        OSA_mutexUnlock(node->lock);
        park(node);
        return IVF_NODE_PARKED;
    }
    OSA_mutexUnlock(node->lock);
    while (node->lockWaiters.load() != 0) OSA_msleep(1);
    releaseNode(node);
    return 0;
}

int IVF_nodeFlush(IVF_NODE* node) {
    if (!checkStarted() || node == nullptr) return -1;
    if (!lockNode(node)) return -1;
    node->receiving.store(0);
    const bool drained = drainQueue(node);
    node->receiving.store(1);
    OSA_mutexUnlock(node->lock);
    return drained ? 0 : -1;
}

namespace {

// True once a stop was requested and the node with that id is stuck in its handler (or was left
// parked for it). A node being deleted the normal way still answers what it drains.
bool destinationStuck(uint32_t id, uint32_t* tag, int64_t* forMs) {
    if (!g_stopRequested.load()) return false;
    bool broken = false, stuck = false;
    *tag = 0;
    *forMs = 0;
    auto note = [&](IVF_NODE* n) {
        stuck = stuckAtStop(n);
        *tag = n->handlingTag.load();
        *forMs = handlingFor(n);
    };
    OSA_mutexLock(g_mod.tableLock);
    IVF_NODE* n = findLocked(id, &broken);
    if (n != nullptr) note(n);
    OSA_mutexUnlock(g_mod.tableLock);
    if (n != nullptr) return stuck;
    std::lock_guard<std::mutex> lock(g_mod.parkedMutex);
    for (IVF_NODE* p : g_mod.parked)
        if (p->id == id) note(p);
    return stuck;
}

// Waits, under the node's lock, for the answer to the command sent in block hdr to dst. An
// answer that has not come within the node's answer wait, or at a stop from a destination stuck
// in its handler, is given up on: the command fails and its answer, should it come later, is
// dropped.
bool awaitAnswer(IVF_NODE* node, void* hdr, const void* payload, uint32_t dst) {
    const int64_t due = nowMs() + node->answerWaitMs;
    uint32_t stuckTag = 0;
    int64_t stuckFor = 0;
    bool atStop = false;
    for (;;) {
        const int64_t left = due - nowMs();
        const int32_t slice =
            static_cast<int32_t>(left < kStopSliceMs ? (left < 0 ? 0 : left) : kStopSliceMs);
        if (OSA_semPend(node->ackSem, slice) == 0) {
            std::lock_guard<std::mutex> reply(node->replyMutex);
            if (node->awaited == nullptr) return true;
            // Woken without the answer: the receive thread has ended.
            node->awaited = nullptr;
            IVF_LOG(OSA_LOG_ERR, "[%s]pend sem err!!!\n", node->name);
            return false;
        }
        if (left <= kStopSliceMs) break;
        if ((atStop = destinationStuck(dst, &stuckTag, &stuckFor))) break;
    }
    {
        std::lock_guard<std::mutex> reply(node->replyMutex);
        if (node->awaited == nullptr) {
            // It came between the time-out and the lock: the copy is done, its post is taken.
            OSA_semPend(node->ackSem, OSA_TIMEOUT_NONE);
            return true;
        }
        node->awaited = nullptr;
        node->abandoned.push_back(hdr);
        if (node->abandoned.size() > kAbandonedKept) node->abandoned.pop_front();
    }
    uint32_t tag = 0;
    std::memcpy(&tag, payload, sizeof tag);
    if (atStop)
        IVF_LOG(OSA_LOG_ERR,
                "[%s]command %s given up at the stop: the handler of node (%d %d %d %d) did not "
                "return from command %s (in it for %lld ms)\n",
                node->name, TagName(tag).text, ID4(dst), TagName(stuckTag).text,
                static_cast<long long>(stuckFor));
    else
        IVF_LOG(OSA_LOG_ERR, "[%s]command %s not answered within %u ms: given up\n", node->name,
                TagName(tag).text, node->answerWaitMs);
    return false;
}

}  // namespace

bool IVF_stopRequested() {
    return g_stopRequested.load();
}

uint32_t IVF_stuckAfterMs() {
    return g_stuckAfterMs.load();
}

void IVF_setStuckAfter(uint32_t ms) {
    g_stuckAfterMs.store(ms == 0 ? kStuckAfterMs : ms);
}

int IVF_nodeSetAnswerWait(IVF_NODE* node, uint32_t ms) {
    if (!checkStarted() || node == nullptr || ms == 0 || !lockNode(node)) return -1;
    node->answerWaitMs = ms;
    OSA_mutexUnlock(node->lock);
    return 0;
}

int IVF_nodeTransmit(IVF_NODE* node, void* payload, uint32_t len, const IVF_TRANS_OPT* opt) {
    if (!checkStarted()) return -1;
    if (node == nullptr || payload == nullptr || len == 0 || opt == nullptr) {
        IVF_LOG(OSA_LOG_ERR, "param err!!!\n");
        return -1;
    }
    if (!lockNode(node)) return -1;
    if (opt->needAck && node->nBindNum > 1) {
        IVF_LOG(OSA_LOG_ERR, "Don't support ack with multi binding!!!\n");
        OSA_mutexUnlock(node->lock);
        IVF_nodePrint();
        return -1;
    }
    if (opt->noCopyBack == 0) {
        std::lock_guard<std::mutex> reply(node->replyMutex);
        node->replyBuf = payload;
    }
    uint32_t bufSize = len >= sizeof(IVF_CMD_HDR) ? static_cast<IVF_CMD_HDR*>(payload)->bufSize : 0;
    uint32_t blk = (bufSize > len ? bufSize : len) + sizeof(IVF_MSG_HDR);
    uint32_t n = node->nBindNum == 0 ? 1 : node->bindMaxNum;
    int rc = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t dst = node->bind[i];
        if (dst == kFree) continue;
        auto* hdr = static_cast<IVF_MSG_HDR*>(IVF_memAlloc(blk));
        if (hdr == nullptr) {
            IVF_LOG(OSA_LOG_ERR, "node send err!!!\n");
            rc = -1;
            break;
        }
        *hdr = IVF_MSG_HDR{IVF_MSG_MARKER, node->id, dst, opt->needAck, 0, len};
        std::memcpy(hdr + 1, payload, len);
        const bool waits = opt->needAck && node->replyBuf != nullptr;
        if (waits) {
            std::lock_guard<std::mutex> reply(node->replyMutex);
            node->awaited = hdr;  // before the send: the answer may come before the send returns
        }
        if (IVF_nodeSend(hdr) != 0) {
            IVF_LOG(OSA_LOG_ERR, "node send err!!!\n");
            if (waits) {
                std::lock_guard<std::mutex> reply(node->replyMutex);
                node->awaited = nullptr;
            }
            IVF_memFree(hdr);
            rc = -1;
            break;
        }
        if (waits && !awaitAnswer(node, hdr, payload, dst)) {
            rc = -1;
            break;
        }
    }
    {
        std::lock_guard<std::mutex> reply(node->replyMutex);
        node->replyBuf = nullptr;
    }
    OSA_mutexUnlock(node->lock);
    return rc;
}

int IVF_nodeExecute(IVF_NODE* node, void* payload, uint32_t len) {
    IVF_TRANS_OPT opt{0, 1};
    return IVF_nodeTransmit(node, payload, len, &opt);
}

int IVF_nodePost(IVF_NODE* node, void* payload, uint32_t len) {
    IVF_TRANS_OPT opt{1, 0};
    return IVF_nodeTransmit(node, payload, len, &opt);
}

int IVF_nodeBind(IVF_NODE* node, uint32_t dstId) {
    if (!checkStarted() || node == nullptr || !lockNode(node)) return -1;
    if (node->nBindNum >= node->bindMaxNum) {
        IVF_LOG(OSA_LOG_ERR, "[%s]nBindNum:%d nBindMaxNum:%d !!!\n", node->name, node->nBindNum,
                node->bindMaxNum);
        OSA_mutexUnlock(node->lock);
        return -1;
    }
    if (node->nBindNum == 0) node->bind[0] = kFree;
    for (uint32_t i = 0; i < node->bindMaxNum; ++i)
        if (node->bind[i] == kFree) {
            node->bind[i] = dstId;
            node->nBindNum++;
            IVF_LOG(OSA_LOG_INFO, "[%s]Bind (%d %d %d %d) to:(%d %d %d %d)\n", node->name,
                    ID4(node->id), ID4(dstId));
            break;
        }
    OSA_mutexUnlock(node->lock);
    return 0;
}

int IVF_nodeUnBind(IVF_NODE* node, uint32_t dstId) {
    if (!checkStarted() || node == nullptr || !lockNode(node)) return -1;
    int rc = -1;
    if (node->nBindNum > 0) {
        for (uint32_t i = 0; i < node->bindMaxNum; ++i)
            if (node->bind[i] == dstId) {
                node->bind[i] = kFree;
                node->nBindNum--;
                IVF_LOG(OSA_LOG_INFO, "[%s]UnBind (%d %d %d %d) to:(%d %d %d %d)\n", node->name,
                        ID4(node->id), ID4(dstId));
                rc = 0;
                break;
            }
        if (node->nBindNum == 0) node->bind[0] = sysNodeOf(node->id);
    }
    OSA_mutexUnlock(node->lock);
    return rc;
}

int IVF_nodeUnBindAll(IVF_NODE* node) {
    if (!checkStarted() || node == nullptr || !lockNode(node)) return -1;
    // Every entry up to the capacity is logged, free ones included: the log shows the whole
    // binding table as it was.
    for (uint32_t i = 0; i < node->bindMaxNum; ++i) {
        IVF_LOG(OSA_LOG_INFO, "[%s]UnBind (%d %d %d %d) to:(%d %d %d %d)\n", node->name,
                ID4(node->id), ID4(node->bind[i]));
        node->bind[i] = kFree;
    }
    node->nBindNum = 0;
    node->bind[0] = sysNodeOf(node->id);
    OSA_mutexUnlock(node->lock);
    return 0;
}

int IVF_nodeBindSysNode(IVF_NODE* node, uint8_t a) {
    if (!checkStarted() || node == nullptr || !lockNode(node)) return -1;
    node->bind[0] = (static_cast<uint32_t>(a & 0xf) << 24) | 0x1000ffffu;
    OSA_mutexUnlock(node->lock);
    return 0;
}

int IVF_nodeGetId(IVF_NODE* node, uint32_t* id) {
    if (!checkStarted() || node == nullptr || id == nullptr || !lockNode(node)) return -1;
    *id = node->id;
    OSA_mutexUnlock(node->lock);
    return 0;
}

int IVF_nodeGetBindNum(IVF_NODE* node, uint32_t* num) {
    if (!checkStarted() || node == nullptr || num == nullptr || !lockNode(node)) return -1;
    *num = node->nBindNum;
    OSA_mutexUnlock(node->lock);
    return 0;
}

int IVF_nodePrint(void) {
    if (!checkStarted()) return -1;
    OSA_mutexLock(g_mod.tableLock);
    for (uint32_t i = 0; i < g_mod.maxNodes; ++i) {
        IVF_NODE* n = g_mod.table[i];
        if (n == nullptr) continue;
        IVF_LOG(OSA_LOG_INFO, "|%2d|%-16s|0x%8x|%4d|%4d\n", static_cast<int>(i), n->name, n->id,
                n->queDepth, OSA_queGetCount(n->que));
        uint32_t cnt = n->nBindNum == 0 ? 1 : n->nBindNum;
        for (uint32_t k = 0, shown = 0; k < n->bindMaxNum && shown < cnt; ++k)
            if (n->bind[k] != kFree) {
                IVF_LOG(OSA_LOG_INFO, "[%d]|0x%8x|\n", static_cast<int>(k), n->bind[k]);
                ++shown;
            }
    }
    OSA_mutexUnlock(g_mod.tableLock);
    return 0;
}

}  // extern "C"
