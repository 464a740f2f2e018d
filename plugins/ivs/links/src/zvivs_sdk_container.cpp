// Container: attach, channels, frames in and out, drains, configuration and teardown.
#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/common/os/zvivs_osa_system.h"
#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/os/zvivs_utils_thrpool.h"
#include "plugins/ivs/links/src/zvivs_container_inner.h"
#include "shared/vds/zvivs_vds_api.h"

#include <sched.h>

namespace zvivs {

namespace {

// Feeds frames through a chain of base links that ends in one host link, and counts what goes in
// and comes out per channel and, with multi-camera links, per camera. Create builds the host link
// and fills the ops table; attach appends base links, add-channel registers a handle, and put-data
// counts frames before it queues them on the first link. The out callback raises the matching out
// counts, and flush, delete and camera changes wait in drain until the counts meet. The channel
// table is guarded by chnMutex, a channel's cameras by its cameraMutex, link ids by
// s_containerLock. Links must be attached before channels are added.
struct CameraNode {
    uint32_t cameraId;
    // Both counters are changed through add32 and read through ld32, because the feeding thread,
    // the out callback and a draining thread touch them at the same time. framesIn goes up before
    // the frame is queued, so a waiter that compares the two also sees frames still on their way.
    uint32_t framesIn;
    uint32_t framesOut;
    // Copy of the caller's camera data, owned by this node and allocated from the container's
    // allocator. It stays null until CheckCameraInfo stores a first copy, and infoLen then fixes
    // the size for later updates.
    void* info;
    uint32_t infoLen;
};

// One record per channel handle, stored by pointer value in the container's chnTable. It must
// leave that table before it is freed, since the out callback finds it there by handle.
struct ChnNode {
    void* chnHandle;
    uint32_t framesIn;
    uint32_t framesOut;
    ZVIVS_SDK_Utils_RbTreeHndl cameras;
    // Guards the cameras tree and the info buffers in it. Where both locks are needed, chnMutex is
    // taken first, as the out callback does, so code holding this one must not ask for chnMutex.
    ZVIVS_SDK_Osa_MutexHndl cameraMutex;
};

CoreModule s_mod;
pthread_mutex_t s_containerLock =
    PTHREAD_MUTEX_INITIALIZER;  // link ids, module set-up and teardown
// Bitmap of link ids in use, a set bit meaning taken. Four words cover ids 0 to 255; id 70 is bit
// 6 of word 1.
uint64_t s_linkIds[4];
uint32_t s_created;

// The acquire load pairs with the release add in add32: a thread that sees a raised counter also
// sees what the counting thread wrote before raising it.
uint32_t ld32(const uint32_t* p) {
    return __atomic_load_n(p, __ATOMIC_ACQUIRE);
}
void add32(uint32_t* p, int32_t n) {
    // A negative n works through unsigned wraparound: -1 becomes 0xFFFFFFFF, and adding that
    // lowers the counter by one. Checkdata relies on this to take counts back.
    __atomic_fetch_add(p, (uint32_t)n, __ATOMIC_RELEASE);
}

// Turns the public ops table back into its container through the pointer that Create stored. A
// null table or pointer is a programming error and hits the assert instead of returning a code.
Container* self(zvivs_sdk_container_ops_t* ops) {
    ZVIVS_CORE_ASSERT(ops != nullptr && ops->container != nullptr);
    return static_cast<Container*>(ops->container);
}

// Hands out the lowest free id, or -1 when none is left. It takes s_containerLock itself, so a
// caller must not already hold that lock.
int32_t ZVIVS_Container_allocLinkId() {
    PlainGuard g(&s_containerLock);
    for (uint32_t i = 0; i < ZVIVS_SDK_LINK_MAX; ++i)
        if (!(s_linkIds[i / 64] >> (i % 64) & 1u)) {
            s_linkIds[i / 64] |= 1ull << (i % 64);
            return (int32_t)i;
        }
    ZVIVS_CORE_ERR("No linkId can be used!\n");
    return -1;
}

// The caller holds s_containerLock. The mask keeps the word index within 0 to 3, and the bit index
// agrees with it because 256 is a multiple of 64: id 0x105 clears the same bit as id 5.
void freeLinkIdLocked(uint32_t id) {
    s_linkIds[(id & 0xFF) / 64] &= ~(1ull << (id % 64));
}

// For callers that don't hold s_containerLock. Code that must destroy a link and release its id as
// one step takes the lock and uses freeLinkIdLocked instead, because the plain mutex can't be
// locked twice by one thread.
void freeLinkId(uint32_t id) {
    PlainGuard g(&s_containerLock);
    freeLinkIdLocked(id);
}

const char* containerName(ListNode* n) {
    return containerOfNode(n)->name;
}

// Sends a command in waiting mode, which lets callers pass stack records and free heap messages
// straight after the call. Switching this to a non-waiting mode would break those callers.
int32_t control(uint32_t linkId, uint32_t cmd, void* prm, uint32_t size) {
    return ZVIVS_SDK_Link_Control(linkId, cmd, prm, size, ZVIVS_SDK_LINK_WAIT);
}

// The first call brings up the core, meta buffers, their debug part, links and console commands in
// that order. Later calls find the module set up and just add a reference, so each call needs its
// own containerDeInit.
int32_t containerInit() {
    PlainGuard g(&s_containerLock);
    if (s_mod.inited) {
        ZVIVS_SDK_Osa_MutexLock(s_mod.mutex);
        uint32_t cnt = ++s_mod.refCnt;
        ZVIVS_SDK_Osa_MutexUnlock(s_mod.mutex);
        ZVIVS_SDK_Utils_LogPrint(2, 2, "[ZVIVS_SDK_CORE] (%s):Module refCnt:%d\n",
                                 "ZVIVS_SDK_Container_Init", (int)cnt);
        return 0;
    }
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Init() == 0);
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_MetaBufInit() == 0);
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_MetabufDebug_Init() == 0);
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Link_Init() == 0);
    ZVIVS_SDK_Container_CmdInit();
    return moduleInit(&s_mod, "Module_Container", "ZVIVS_SDK_Container_Init");
}

// Drops one reference and tears the shared modules down only if it was the last one and
// moduleDeInit really ended the module.
int32_t containerDeInit() {
    int32_t ret = 0;
    {
        PlainGuard g(&s_containerLock);
        // Read before moduleDeInit changes it: a value of 1 means this call gives up the last
        // reference, while with 3 containers the first two calls return early.
        uint32_t before = s_mod.refCnt;
        ret = moduleDeInit(&s_mod, containerName, "ZVIVS_SDK_Container_DeInit");
        if (ret != 0 || before != 1 || s_mod.inited) return ret;
        // Goes first because it can refuse while buffers are live; at that point nothing below it
        // has been taken down yet, and the early return leaves those modules usable.
        ret = ZVIVS_SDK_Utils_MetaBufDeInit();
        if (ret != 0) {
            // Meta buffers still live: the modules under them stay for their owners.
            ZVIVS_CORE_ERR("%s return error! code:%d\n", "ZVIVS_SDK_Utils_MetaBufDeInit()", ret);
            return ret;
        }
        ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_MetabufDebugDeInit() == 0);
        ZVIVS_CORE_ASSERT(ZVIVS_SDK_Link_DeInit() == 0);
        ZVIVS_CORE_INFO("Module Link Deinited!\n");
        ZVIVS_SDK_Container_CmdDeInit();
    }
    ZVIVS_SDK_DeInit();
    return ret;
}

// The caller holds chnMutex. Handles are the tree keys as integers, and the stored value is the
// node's address.
ChnNode* findChnNode(Container* c, void* handle) {
    ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFind(c->chnTable, (uintptr_t)handle);
    return n ? reinterpret_cast<ChnNode*>(n->value) : nullptr;
}

// The mutex covers the search only, not the use of the node afterwards. A caller that keeps
// working with the result depends on the channel not being deleted meanwhile.
ChnNode* lookupChn(Container* c, void* handle) {
    MutexGuard g(c->chnMutex);
    return findChnNode(c, handle);
}

// The caller holds the channel's cameraMutex. Returns null for a camera the channel doesn't know.
CameraNode* findCamera(ChnNode* chn, uint32_t cam) {
    ZVIVS_SDK_Utils_RbTreeNode* n = ZVIVS_SDK_Utils_RbTreeFind(chn->cameras, cam);
    return n ? reinterpret_cast<CameraNode*>(n->value) : nullptr;
}

// Builds a complete node, with an empty camera tree and its own mutex, but doesn't enter it in the
// channel table. Until the caller inserts it the caller owns it and must hand it to freeChnNode on
// failure.
ChnNode* newChnNode(Container* c, void* handle) {
    auto* n = static_cast<ChnNode*>(ZVIVS_SDK_Utils_Mem_CallocCpu(c->mem, sizeof(ChnNode)));
    ZVIVS_CORE_ASSERT(n != nullptr);
    n->chnHandle = handle;
    ZVIVS_SDK_Utils_RbTreePrm tp;
    memset(&tp, 0, sizeof(tp));
    tp.flag = 1;
    copyName(tp.name, sizeof(tp.name), "Container_cameraKvMap");
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_RbTreeCreate(&n->cameras, &tp) == 0);
    char name[64];
    // The handle goes into the name so that the mutexes of different channels can be told apart.
    snprintf(name, sizeof(name), "Mutex_camera_%p", handle);
    n->cameraMutex = createMutex(name, (int32_t)c->debug);
    return n;
}

// The node must already be out of chnTable, or never have been in it, and no thread may still wait
// on its counters. It frees the camera records, the tree, the mutex and last the node that held
// them.
void freeChnNode(Container* c, ChnNode* n) {
    // The walk steps through the tree's own nodes, which stay intact while the camera records they
    // point to are freed. Deleting the tree before this loop would lose the addresses of those
    // records.
    for (ZVIVS_SDK_Utils_RbTreeNode* x = ZVIVS_SDK_Utils_RbTreeFirst(n->cameras); x;
         x = ZVIVS_SDK_Utils_RbTreeNext(n->cameras, x)) {
        CameraNode* cam = reinterpret_cast<CameraNode*>(x->value);
        if (cam->info) ZVIVS_SDK_Utils_Mem_FreeCpu(c->mem, cam->info);
        ZVIVS_SDK_Utils_Mem_FreeCpu(c->mem, cam);
    }
    ZVIVS_SDK_Utils_RbTreeDelete(n->cameras);
    deleteMutex(n->cameraMutex);
    ZVIVS_SDK_Utils_Mem_FreeCpu(c->mem, n);
}

int32_t addCameraNode(Container* c, ChnNode* chn, uint32_t cam) {
    MutexGuard g(chn->cameraMutex);
    // A camera that is already known counts as success and keeps its counters and info. Two
    // entries of one channel may therefore name the same camera.
    if (findCamera(chn, cam)) return 0;
    auto* node =
        static_cast<CameraNode*>(ZVIVS_SDK_Utils_Mem_CallocCpu(c->mem, sizeof(CameraNode)));
    ZVIVS_CORE_ASSERT(node != nullptr);
    node->cameraId = cam;
    if (ZVIVS_SDK_Utils_RbTreeInsert(chn->cameras, cam, (uintptr_t)node) != 0) {
        // The tree didn't take the record, so nothing else would free it.
        ZVIVS_SDK_Utils_Mem_FreeCpu(c->mem, node);
        return ZVIVS_VDS_EFAIL;
    }
    return 0;
}

// Visits the links from first to last. The step to the next node is read after the callback
// returns, so the callback must not unlink or free its node; a return inside it skips one link and
// doesn't end the walk.
template <typename F>
void forEachLink(Container* c, F f) {
    for (ListNode* n = c->links.next; n != &c->links; n = n->next) f(linkNodeOf(n));
}

// Same rules as the forward walk, but from the link nearest the host link back to the first.
template <typename F>
void forEachLinkReverse(Container* c, F f) {
    for (ListNode* n = c->links.prev; n != &c->links; n = n->prev) f(linkNodeOf(n));
}

// Blocks until the out count has caught up with the in count. There is no time limit, so callers
// first send whatever flush makes the links let go of held frames, and the counters must stay
// allocated during the wait.
void drain(Container* c, const uint32_t* in, const uint32_t* out, bool camera, bool stats) {
    uint32_t loops = 0;
    while (ld32(out) < ld32(in)) {
        ZVIVS_SDK_Osa_Msleep(10);
        // With a 10 ms sleep per round, round 100 comes after about one second. From then on each
        // further second logs a warning per link, and asks the links for statistics if the caller
        // wanted them.
        if (++loops % 100 != 0) continue;
        forEachLink(c, [&](LinkNode* ln) {
            if (camera)
                ZVIVS_CORE_WARN("loopcount:%d, camFrameOutNum:%u, camFrameInNum:%u\n", (int)loops,
                                ld32(out), ld32(in));
            else
                ZVIVS_CORE_WARN("loopcount:%d, chnFrameOutNum:%u, chnFrameInNum:%u\n", (int)loops,
                                ld32(out), ld32(in));
            if (stats) control(ln->link->link.linkId, ZVIVS_SDK_LINK_CMD_PRINT_STATS, nullptr, 0);
        });
    }
}

void printStatsAll(Container* c) {
    forEachLink(c, [&](LinkNode* ln) {
        control(ln->link->link.linkId, ZVIVS_SDK_LINK_CMD_PRINT_STATS, nullptr, 0);
    });
}

// Sends one flush command about a channel to one link. Camera -1 stands for no particular camera,
// and releaseFlag may be null in modes that don't carry it.
int32_t flushMsg(Container* c, LinkNode* ln, void* handle, int32_t mode, int32_t camera,
                 uint32_t* releaseFlag) {
    zvivs_sdk_chn_prm_t* prm =
        static_cast<zvivs_sdk_chn_prm_t*>(ZVIVS_SDK_MemCalloc(sizeof(zvivs_sdk_chn_prm_t)));
    ZVIVS_CORE_ASSERT(prm != nullptr);
    prm->chnHandle = handle;
    // For a flush the count field carries the flush mode and not a number of entries; just entry 0
    // is filled in.
    prm->count = mode;
    prm->entries[0].byteSize = sizeof(zvivs_sdk_chn_alg_t);
    prm->entries[0].algId = ln->algIds[0];
    prm->entries[0].cameraId = camera;
    prm->entries[0].prevCameraId = -1;
    // Points at a variable on the caller's stack. This holds because the command is waited for
    // before that variable goes out of scope.
    prm->entries[0].data = releaseFlag;
    int32_t r = control(ln->link->link.linkId, ZVIVS_SDK_LINK_CMD_CHN_FLUSH, prm, sizeof(*prm));
    ZVIVS_SDK_MemFree(prm);
    (void)c;
    return r;
}

// Removes a camera from a channel in three steps: ask the links to flush it, wait until its frames
// are out, then unlink and free the node. The order matters, because the out callback needs the
// node to count those last frames.
int32_t ZVIVS_Container_EraseCameraNode(Container* c, ChnNode* chn, uint32_t cam,
                                        uint32_t release) {
    CameraNode* node;
    {
        MutexGuard g(chn->cameraMutex);
        node = findCamera(chn, cam);
    }
    // An unknown camera gives an error without any command being sent. Updatechannel ignores this
    // result, so a camera that appears for the first time is no obstacle there.
    if (!node) return ZVIVS_VDS_EFAIL;
    int32_t ret = 0;
    forEachLink(c, [&](LinkNode* ln) {
        // After a failure the walk goes on but does nothing for the remaining links. Links without
        // the in/out-difference flag get no camera flush at all.
        if (ret != 0 || !(ln->runFlags & ZVIVS_SDK_RUN_INOUT_DIFF)) return;
        uint32_t flag = release;
        if (flushMsg(c, ln, chn->chnHandle, ZVIVS_SDK_FLUSH_HANDLE, (int32_t)cam, &flag) != 0) {
            ZVIVS_CORE_ERR("Flush failed for alg %u cameraId %u chn %p.\n", ln->algIds[0], cam,
                           chn->chnHandle);
            ret = ZVIVS_VDS_EFAIL;
        }
    });
    // The node stays in the tree after a failed flush, so frames still under way can be counted
    // later.
    if (ret != 0) return ret;
    // Waits without cameraMutex, since the out callback needs that mutex to raise framesOut;
    // holding it here would make the wait endless.
    drain(c, &node->framesIn, &node->framesOut, true, true);
    // Taking the mutex again also waits for a callback that has just raised the last count but
    // hasn't left its locked section, so the node is not freed under it.
    MutexGuard g(chn->cameraMutex);
    ZVIVS_SDK_Utils_RbTreeNode* x = ZVIVS_SDK_Utils_RbTreeFind(chn->cameras, cam);
    if (x) ZVIVS_SDK_Utils_RbTreeErase(chn->cameras, x);
    if (node->info) ZVIVS_SDK_Utils_Mem_FreeCpu(c->mem, node->info);
    ZVIVS_SDK_Utils_Mem_FreeCpu(c->mem, node);
    return 0;
}

// Counts n frames in; on an unknown camera the counts already taken are given back.
int32_t ZVIVS_Container_Checkdata(Container* c, ChnNode* chn, uint32_t n,
                                  const zvivs_sdk_frame_desc_t* frames) {
    // Cameras are counted only if a multi-camera link is attached and this channel has at least
    // one camera. Otherwise frames with any camera id are accepted and only the channel count
    // moves.
    bool perCamera = c->multiCam && ZVIVS_SDK_Utils_RbTreeGetCount(chn->cameras) > 0;
    if (perCamera) {
        MutexGuard g(chn->cameraMutex);
        for (uint32_t i = 0; i < n; ++i) {
            CameraNode* cam = findCamera(chn, frames[i].cameraId);
            if (!cam) {
                ZVIVS_CORE_ERR("Wrong frame camera %u[frameId %u], No node found.\n",
                               frames[i].cameraId, frames[i].frameIdx);
                // The mutex has been held since the first lookup, so these cameras are still
                // there. For frames of cameras 3, 3 and 9 with 9 unknown, camera 3 goes up by two
                // and back down by two, and the channel count was not touched yet.
                for (uint32_t k = 0; k < i; ++k)
                    add32(&findCamera(chn, frames[k].cameraId)->framesIn, -1);
                return ZVIVS_VDS_EFAIL;
            }
            add32(&cam->framesIn, 1);
        }
    }
    add32(&chn->framesIn, (int32_t)n);
    return 0;
}

// Clears the whole message first, so one buffer can be reused in a loop without leftovers from the
// previous entry.
void chnOneEntryMsg(zvivs_sdk_chn_prm_t* msg, void* handle, const zvivs_sdk_chn_alg_t& entry) {
    memset(msg, 0, sizeof(*msg));
    msg->chnHandle = handle;
    msg->count = 1;
    msg->entries[0] = entry;
}

// Takes a channel out completely: flush, drain, remove the node, then tell the links to delete it.
// prm may be null, as in the teardown of the container. Afterwards chn is freed and must not be
// used.
int32_t delChannelNode(Container* c, zvivs_sdk_chn_prm_t* prm, ChnNode* chn) {
    // Copied now because the later delete commands and log lines need the handle after the node is
    // gone.
    void* handle = chn->chnHandle;
    forEachLink(c, [&](LinkNode* ln) {
        if (flushMsg(c, ln, handle, ZVIVS_SDK_FLUSH_BEGIN, -1, nullptr) != 0)
            ZVIVS_CORE_ERR("Flush failed for alg %u chn %p.\n", ln->algIds[0], handle);
        if (ln->runFlags & ZVIVS_SDK_RUN_INOUT_DIFF) {
            // Value 1 goes with a channel that is being deleted; Flushchannel sends 0 in the same
            // place because the channel lives on.
            uint32_t flag = 1;
            if (flushMsg(c, ln, handle, ZVIVS_SDK_FLUSH_HANDLE, -1, &flag) != 0)
                ZVIVS_CORE_ERR("Flush failed for alg %u chn %p.\n", ln->algIds[0], handle);
        }
    });
    // A failed flush above is only logged, and the wait starts all the same.
    drain(c, &chn->framesIn, &chn->framesOut, false, true);
    printStatsAll(c);
    {
        // The out callback keeps chnMutex until it is done with the node. Once this lock is
        // obtained and the entry erased, no callback can still hold the node or find it, and it
        // can be freed.
        MutexGuard g(c->chnMutex);
        ZVIVS_SDK_Utils_RbTreeNode* x = ZVIVS_SDK_Utils_RbTreeFind(c->chnTable, (uintptr_t)handle);
        if (x) ZVIVS_SDK_Utils_RbTreeErase(c->chnTable, x);
    }
    freeChnNode(c, chn);
    // The caller's record is passed on when there is one, so the links also see its entries.
    // Without one, a zeroed record with just the handle does the job.
    zvivs_sdk_chn_prm_t* msg = prm;
    zvivs_sdk_chn_prm_t local;
    if (!msg) {
        memset(&local, 0, sizeof(local));
        local.chnHandle = handle;
        msg = &local;
    }
    for (ListNode* n = c->links.next; n != &c->links; n = n->next) {
        LinkNode* ln = linkNodeOf(n);
        if (control(ln->link->link.linkId, ZVIVS_SDK_LINK_CMD_CHN_DELETE, msg, sizeof(*msg)) != 0) {
            ZVIVS_CORE_ERR("Link %d delete channel[%p] failed!\n", (int)ln->link->link.linkId,
                           handle);
            return ZVIVS_VDS_EFAIL;
        }
    }
    return 0;
}

// Appends an algorithm to the chain, either by joining the last link or by making a new one behind
// it. Parameter errors are refused before anything is allocated or changed.
int32_t ZVIVS_Container_Alg_Attach(zvivs_sdk_container_ops_t* ops, const zvivs_sdk_alg_desc_t* desc,
                                   const zvivs_sdk_alg_attach_prm_t* prm) {
    Container* c = self(ops);
    ZVIVS_CORE_ASSERT(desc != nullptr && prm != nullptr);
    if (prm->linkMode < 0 || prm->linkMode > 1) {
        // The attach record comes from a pipeline file: an unknown mode is refused, not fatal.
        ZVIVS_CORE_ERR("Invalid linkmode %d (Range: 0-1).\n", prm->linkMode);
        return ZVIVS_VDS_EFAIL;
    }
    uint32_t flags = (uint32_t)prm->runFlags;
    if (c->algCount >= ZVIVS_SDK_CONTAINER_MAX_ALGS) {
        ZVIVS_CORE_ERR("Container total algs count is over limits.\n");
        return ZVIVS_VDS_EFAIL;
    }
    if (desc->algId == 0 || desc->algId > 255) {
        ZVIVS_CORE_ERR("algId[%u] is over limits[%u] or invalid.\n", desc->algId, 256u);
        return ZVIVS_VDS_EFAIL;
    }
    // Mode 1 is the parallel mode, in which several algorithms may share a link. The multi-camera
    // and in/out-difference flags need a link with one algorithm, and other code relies on that by
    // looking at algIds[0] alone.
    if (prm->linkMode == 1 && (flags & (ZVIVS_SDK_RUN_MULTI_CAMERA | ZVIVS_SDK_RUN_INOUT_DIFF))) {
        ZVIVS_CORE_ERR("Only single alg can support this runmode.\n");
        return ZVIVS_VDS_EFAIL;
    }
    // The unified post step needs both the parallel mode and a PostProcess function in the
    // descriptor; either one missing is refused.
    if ((flags & ZVIVS_SDK_RUN_UNIFIED_POST) && !(prm->linkMode == 1 && desc->PostProcess)) {
        ZVIVS_CORE_ERR(
            "Only parrallel mode use unified post process and postprocess must be not NULL.\n");
        return ZVIVS_VDS_EFAIL;
    }
    int32_t cpus = ZVIVS_SDK_Osa_System_GetCpuNum();
    // At most 15 CPUs are selectable. With 8 CPUs the valid ids are 0 to 7, with 32 they are 0 to
    // 14, and -1 is accepted on any machine.
    int32_t limit = cpus < 15 ? cpus : 15;
    if (prm->cpuId != -1 && (prm->cpuId < 0 || prm->cpuId >= limit)) {
        ZVIVS_CORE_ERR("Invalid cpuId %d(Range: 0-%d or 0xFFFFFFFFUL).\n", prm->cpuId, limit - 1);
        return ZVIVS_VDS_EFAIL;
    }
    if (desc->resCount > ZVIVS_SDK_METABUF_MAX_ELEMS) {
        ZVIVS_CORE_ERR("alg %u resCount %u is over limits[%u].\n", desc->algId, desc->resCount,
                       (uint32_t)ZVIVS_SDK_METABUF_MAX_ELEMS);
        return ZVIVS_VDS_EFAIL;
    }
    LinkNode* last = listEmpty(&c->links) ? nullptr : linkNodeOf(c->links.prev);
    // Only the last link can be joined, and only if it is parallel as well and the caller didn't
    // ask for a new link. Two parallel algorithms with a single one between them therefore end up
    // on separate links.
    if (prm->linkMode == 1 && last && last->linkMode == 1 && !(flags & ZVIVS_SDK_RUN_NEW_LINK)) {
        if (last->algCount >= ZVIVS_SDK_CONTAINER_MAX_ALGS) {
            ZVIVS_CORE_ERR("Link total algs count is over limits.\n");
            return ZVIVS_VDS_EFAIL;
        }
        if (last->link->AlgAttach(last->link, desc, prm) != 0) return ZVIVS_VDS_EFAIL;
        // A unified post step that joins an existing link takes no slot in algIds and doesn't
        // count towards the limits, so FindLink won't find it by its id.
        if (!(flags & ZVIVS_SDK_RUN_UNIFIED_POST)) {
            last->algIds[last->algCount++] = desc->algId;
            c->algCount++;
        }
        return 0;
    }
    int32_t id = ZVIVS_Container_allocLinkId();
    if (id < 0) return ZVIVS_VDS_EFAIL;
    zvivs_sdk_baselink_create_prm_t bp;
    memset(&bp, 0, sizeof(bp));
    bp.linkId = (uint32_t)id;
    snprintf(bp.name, sizeof(bp.name), "Baselink[%.40s]_%s_%.64s", c->name,
             prm->linkMode ? "Parallel" : "Single", desc->name);
    bp.bufFactorA = c->bufFactorA;
    // The separate sync factor applies only to links with the in/out-difference flag, and only if
    // it is set; zero falls back to the general factor.
    bp.bufFactorB = ((flags & ZVIVS_SDK_RUN_INOUT_DIFF) && c->bufFactorBSync) ? c->bufFactorBSync
                                                                              : c->bufFactorB;
    bp.poolThreads = c->poolThreads;
    bp.perCpuThreads = c->perCpuThreads;
    bp.poolPolicy = c->poolPolicy;
    bp.poolPriority = c->poolPriority;
    // Zero in the attach record means that the container's value is used. The same goes for
    // minBatch.
    bp.maxBatch = prm->maxBatch ? (uint32_t)prm->maxBatch : c->maxBatch;
    bp.minBatch = prm->minBatch ? (uint32_t)prm->minBatch : c->minBatch;
    bp.perHandleTracking = c->perHandleTracking;
    bp.debug = c->debug;
    bp.linkTskPolicy = c->linkTskPolicy;
    bp.linkTskPriority = c->linkTskPriority;
    bp.poolQueAttr = prm->poolQueAttr;
    bp.thrMonitor = c->thrMonitor;
    zvivs_sdk_baselink_obj_t* link = nullptr;
    if (ZVIVS_SDK_BaseLink_Create(&bp, &link) != 0 || !link) {
        freeLinkId((uint32_t)id);
        return ZVIVS_VDS_EFAIL;
    }
    if (link->AlgAttach(link, desc, prm) != 0) {
        // Id and link go under one lock. An id released earlier could be given to a new link while
        // the old one still exists.
        PlainGuard g(&s_containerLock);
        freeLinkIdLocked((uint32_t)id);
        ZVIVS_SDK_BaseLink_Destroy(link);
        return ZVIVS_VDS_EFAIL;
    }
    if (!last) {
        link->prevLinkId = -1;
    } else {
        // The former tail now passes its output to the new link and no longer to the host link, so
        // its hostNext is cleared. The new link takes over both roles below.
        last->link->nextLinkId = (int32_t)link->link.linkId;
        last->link->hostNext = 0;
        link->prevLinkId = (int32_t)last->link->link.linkId;
    }
    link->nextLinkId = (int32_t)c->hostLinkId;
    link->hostNext = 1;
    // Sent after the neighbour ids and hostNext are set, so the link is created with its place in
    // the chain already known.
    ZVIVS_CORE_ASSERT(control(link->link.linkId, ZVIVS_SDK_LINK_CMD_CREATE, nullptr, 0) == 0);
    auto* ln = static_cast<LinkNode*>(ZVIVS_SDK_Utils_Mem_CallocCpu(c->mem, sizeof(LinkNode)));
    ZVIVS_CORE_ASSERT(ln != nullptr);
    ln->linkMode = (uint32_t)prm->linkMode;
    ln->runFlags = flags;
    ln->link = link;
    ln->algCount = 1;
    ln->algIds[0] = desc->algId;
    listAddTail(&c->links, &ln->node);
    c->linkCount++;
    c->algCount++;
    // Stays set until the links are destroyed, and switches on the per-camera paths for the whole
    // container.
    if (flags & ZVIVS_SDK_RUN_MULTI_CAMERA) c->multiCam = 1;
    // Comes last, when the new tail exists and is in the list, so the host link isn't pointed at a
    // link that is still being set up.
    ZVIVS_SDK_HostLink_SetPrevLinkId(c->hostLink, (int32_t)link->link.linkId);
    return 0;
}

// Registers the handle, fills in its cameras, then creates the channel on each link. If a later
// step fails, the earlier ones are undone and the handle can be added again.
int32_t ZVIVS_Container_Addchannel(zvivs_sdk_container_ops_t* ops, zvivs_sdk_chn_prm_t* prm) {
    if (!prm || !prm->chnHandle) return ZVIVS_VDS_EFAIL;
    Container* c = self(ops);
    ZVIVS_CORE_ASSERT(prm->count >= 0 && prm->count <= ZVIVS_SDK_CONTAINER_MAX_CHN_ALGS);
    if (listEmpty(&c->links)) {
        ZVIVS_CORE_ERR("Container not ready!\n");
        return ZVIVS_VDS_EFAIL;
    }
    if (lookupChn(c, prm->chnHandle)) {
        ZVIVS_CORE_ERR("Channel %p has already exist.\n", prm->chnHandle);
        return ZVIVS_VDS_EFAIL;
    }
    ChnNode* chn = newChnNode(c, prm->chnHandle);
    {
        MutexGuard g(c->chnMutex);
        if (ZVIVS_SDK_Utils_RbTreeInsert(c->chnTable, (uintptr_t)prm->chnHandle, (uintptr_t)chn) !=
            0) {
            // The node never got into the table, so it can be freed directly while the lock is
            // held.
            freeChnNode(c, chn);
            return ZVIVS_VDS_EFAIL;
        }
    }
    int32_t ret = 0;
    for (ListNode* n = c->links.next; n != &c->links; n = n->next) {
        LinkNode* ln = linkNodeOf(n);
        // The camera list is taken from the entries for the first multi-camera link in the chain;
        // the loop ends after that link.
        if (!(ln->runFlags & ZVIVS_SDK_RUN_MULTI_CAMERA)) continue;
        for (int32_t i = 0; i < prm->count && ret == 0; ++i) {
            if (prm->entries[i].algId != ln->algIds[0]) continue;
            // An algorithm on a multi-camera link needs a real camera, so -1, meaning none, fails
            // the whole call.
            if (prm->entries[i].cameraId == -1) {
                ZVIVS_CORE_ERR("Wrong Camera ID for alg %d[%d].\n", (int)prm->entries[i].algId,
                               (int)i);
                ret = ZVIVS_VDS_EFAIL;
            } else if (addCameraNode(c, chn, (uint32_t)prm->entries[i].cameraId) != 0) {
                ret = ZVIVS_VDS_EFAIL;
            }
        }
        break;
    }
    for (ListNode* n = c->links.next; n != &c->links && ret == 0; n = n->next) {
        LinkNode* ln = linkNodeOf(n);
        if (control(ln->link->link.linkId, ZVIVS_SDK_LINK_CMD_CHN_CREATE, prm, sizeof(*prm)) != 0) {
            ZVIVS_CORE_ERR("Create alg handle failed for alg %d[%d].\n", (int)ln->algIds[0],
                           (int)ln->algCount);
            ret = ZVIVS_VDS_EFAIL;
        }
    }
    if (ret != 0) {
        {
            MutexGuard g(c->chnMutex);
            ZVIVS_SDK_Utils_RbTreeNode* x =
                ZVIVS_SDK_Utils_RbTreeFind(c->chnTable, (uintptr_t)prm->chnHandle);
            if (x) ZVIVS_SDK_Utils_RbTreeErase(c->chnTable, x);
        }
        // The node was removed from the table just before, under chnMutex, so the out callback
        // can't reach it any more.
        freeChnNode(c, chn);
        // Links that accepted the channel drop it again, so a later AddChannel can succeed.
        zvivs_sdk_chn_prm_t local;
        memset(&local, 0, sizeof(local));
        local.chnHandle = prm->chnHandle;
        // Goes to all links, including those that never got the channel, which is why the results
        // are not looked at.
        forEachLink(c, [&](LinkNode* ln) {
            control(ln->link->link.linkId, ZVIVS_SDK_LINK_CMD_CHN_DELETE, &local, sizeof(local));
        });
        return ZVIVS_VDS_EFAIL;
    }
    return 0;
}

// The channel of a record once the container has links; null (logged) otherwise.
ChnNode* readyChannel(Container* c, void* handle) {
    if (listEmpty(&c->links)) {
        ZVIVS_CORE_ERR("Container not ready!\n");
        return nullptr;
    }
    ChnNode* chn = lookupChn(c, handle);
    if (!chn) ZVIVS_CORE_ERR("Channel %p don't exist.\n", handle);
    return chn;
}

int32_t ZVIVS_Container_Delchannel(zvivs_sdk_container_ops_t* ops, zvivs_sdk_chn_prm_t* prm) {
    if (!prm || !prm->chnHandle) return ZVIVS_VDS_EFAIL;
    Container* c = self(ops);
    ChnNode* chn = readyChannel(c, prm->chnHandle);
    return chn ? delChannelNode(c, prm, chn) : ZVIVS_VDS_EFAIL;
}

// Pushes out what the links hold for a channel and keeps the channel. The begin step runs from the
// last link to the first, then the counts are drained, and the end step runs from first to last.
int32_t ZVIVS_Container_Flushchannel(zvivs_sdk_container_ops_t* ops, zvivs_sdk_chn_prm_t* prm) {
    if (!prm || !prm->chnHandle) return ZVIVS_VDS_EFAIL;
    Container* c = self(ops);
    ChnNode* chn = readyChannel(c, prm->chnHandle);
    if (!chn) return ZVIVS_VDS_EFAIL;
    void* handle = prm->chnHandle;
    forEachLinkReverse(c, [&](LinkNode* ln) {
        if (flushMsg(c, ln, handle, ZVIVS_SDK_FLUSH_BEGIN, -1, nullptr) != 0)
            ZVIVS_CORE_ERR("Flush failed for alg %u chn %p.\n", ln->algIds[0], handle);
        if (ln->runFlags & ZVIVS_SDK_RUN_INOUT_DIFF) {
            uint32_t flag = 0;
            if (flushMsg(c, ln, handle, ZVIVS_SDK_FLUSH_HANDLE, -1, &flag) != 0)
                ZVIVS_CORE_ERR("Flush failed for alg %u chn %p.\n", ln->algIds[0], handle);
        }
    });
    drain(c, &chn->framesIn, &chn->framesOut, false, true);
    // The end step must wait for the drain: it closes the flush that the first loop opened, and
    // frames were still moving until the counts met.
    forEachLink(c, [&](LinkNode* ln) {
        if (flushMsg(c, ln, handle, ZVIVS_SDK_FLUSH_END, -1, nullptr) != 0)
            ZVIVS_CORE_ERR("Flush failed for alg %u chn %p.\n", ln->algIds[0], handle);
        control(ln->link->link.linkId, ZVIVS_SDK_LINK_CMD_PRINT_STATS, nullptr, 0);
    });
    return 0;
}

// Moves algorithms of a channel to other cameras. The old and new cameras are drained and dropped
// first, then the links are updated, and only then do the new cameras get nodes. Frames of a
// camera without a node are refused by Checkdata while the channel has other cameras.
int32_t ZVIVS_Container_Updatechannel(zvivs_sdk_container_ops_t* ops, zvivs_sdk_chn_prm_t* prm) {
    Container* c = self(ops);
    ZVIVS_CORE_ASSERT(prm != nullptr);
    if (listEmpty(&c->links)) {
        ZVIVS_CORE_ERR("Container not ready!\n");
        return ZVIVS_VDS_EFAIL;
    }
    if (!c->multiCam) {
        ZVIVS_CORE_ERR("Container don't support multi Camera.!\n");
        return ZVIVS_VDS_EFAIL;
    }
    ChnNode* chn = readyChannel(c, prm->chnHandle);
    if (!chn) return ZVIVS_VDS_EFAIL;
    // A count out of range is clamped to the size of the entry array here, whereas ConfigChannel
    // refuses it.
    int32_t count = prm->count < 0 ? 0
                                   : (prm->count > ZVIVS_SDK_CONTAINER_MAX_CHN_ALGS
                                          ? ZVIVS_SDK_CONTAINER_MAX_CHN_ALGS
                                          : prm->count);
    for (int32_t i = 0; i < count; ++i) {
        const zvivs_sdk_chn_alg_t& e = prm->entries[i];
        // For an entry going from camera 3 to 5, camera 3 is flushed with release 1 and camera 5
        // with release 0. If both ids are equal, a single flush with 0 is enough. Camera 5 gets a
        // fresh node at the end, with counters at zero.
        if (e.prevCameraId != -1 && e.prevCameraId != e.cameraId)
            ZVIVS_Container_EraseCameraNode(c, chn, (uint32_t)e.prevCameraId, 1);
        if (e.cameraId != -1) ZVIVS_Container_EraseCameraNode(c, chn, (uint32_t)e.cameraId, 0);
    }
    zvivs_sdk_chn_prm_t* msg =
        static_cast<zvivs_sdk_chn_prm_t*>(ZVIVS_SDK_MemCalloc(sizeof(zvivs_sdk_chn_prm_t)));
    ZVIVS_CORE_ASSERT(msg != nullptr);
    int32_t ret = 0;
    for (ListNode* n = c->links.next; n != &c->links && ret == 0; n = n->next) {
        LinkNode* ln = linkNodeOf(n);
        if (!(ln->runFlags & ZVIVS_SDK_RUN_MULTI_CAMERA)) continue;
        for (int32_t i = 0; i < count && ret == 0; ++i) {
            zvivs_sdk_chn_alg_t& e = prm->entries[i];
            if (e.algId != ln->algIds[0]) continue;
            chnOneEntryMsg(msg, prm->chnHandle, e);
            if (control(ln->link->link.linkId, ZVIVS_SDK_LINK_CMD_CHN_UPDATE, msg, sizeof(*msg)) ==
                0) {
                // The handle that the link reports goes back into the caller's record, and a
                // failed entry gets null. Entries after the failure keep what they had.
                e.algHandle = msg->entries[0].algHandle;
            } else {
                e.algHandle = nullptr;
                ZVIVS_CORE_ERR("Update camera %u failed for channel %p.\n", (uint32_t)e.cameraId,
                               prm->chnHandle);
                ret = ZVIVS_VDS_EFAIL;
            }
        }
        // Links with the in/out-difference flag get one more update after their entries. It names
        // no camera, with both ids at -1, and carries only the algorithm.
        if (ret == 0 && (ln->runFlags & ZVIVS_SDK_RUN_INOUT_DIFF)) {
            zvivs_sdk_chn_alg_t e;
            memset(&e, 0, sizeof(e));
            e.byteSize = sizeof(e);
            e.algId = ln->algIds[0];
            e.cameraId = -1;
            e.prevCameraId = -1;
            chnOneEntryMsg(msg, prm->chnHandle, e);
            if (control(ln->link->link.linkId, ZVIVS_SDK_LINK_CMD_CHN_UPDATE, msg, sizeof(*msg)) !=
                0) {
                ZVIVS_CORE_ERR("Update alg %u failed for channel %p.\n", ln->algIds[0],
                               prm->chnHandle);
                ret = ZVIVS_VDS_EFAIL;
            }
        }
    }
    ZVIVS_SDK_MemFree(msg);
    if (ret != 0) return ret;
    for (int32_t i = 0; i < count; ++i)
        if (prm->entries[i].cameraId != -1)
            ZVIVS_CORE_ASSERT(addCameraNode(c, chn, (uint32_t)prm->entries[i].cameraId) == 0);
    return 0;
}

// Copies frame descriptors into meta buffers of the first link and wakes it up. With null frames
// nothing is sent, and the call just tells whether the first link has at least n free buffers.
int32_t ZVIVS_Container_Putdata(zvivs_sdk_container_ops_t* ops, void* chnHandle, uint32_t n,
                                const zvivs_sdk_frame_desc_t* frames) {
    Container* c = self(ops);
    if (listEmpty(&c->links)) {
        ZVIVS_CORE_ERR("Container not ready!\n");
        return ZVIVS_VDS_EFAIL;
    }
    // Frames enter at the head of the chain only; the later links get their input from the link
    // before them.
    uint32_t first = linkNodeOf(c->links.next)->link->link.linkId;
    if (!frames) {
        uint32_t count = 0;
        if (ZVIVS_SDK_Link_InQueGetEmptyCount(first, 0, &count) != 0) return 0;
        return count >= n ? 0 : ZVIVS_VDS_EFAIL;
    }
    ChnNode* chn = lookupChn(c, chnHandle);
    if (!chn) {
        ZVIVS_CORE_ERR("Wrong chn Handle %p, No node found.\n", chnHandle);
        return ZVIVS_VDS_EFAIL;
    }
    // The business layer packs a fixed set of entries into every descriptor.
    for (uint32_t i = 0; i < n; ++i)
        ZVIVS_CORE_ASSERT(frames[i].entryNum <= ZVIVS_SDK_FRAME_MAX_ENTRIES);
    // Counting comes before queueing. The other way round, a frame could come out before it was
    // counted in, and a drain could end while frames were still inside.
    if (ZVIVS_Container_Checkdata(c, chn, n, frames) != 0) return ZVIVS_VDS_EFAIL;
    // Held over all rounds, so the batches of two feeding threads don't mix within the input
    // queue.
    MutexGuard g(c->outQMutex);
    // Read once per call, so that switching the timing on or off midway can't leave a call with
    // half-filled time stamps.
    bool timeOn = ld32(&c->timeSwitch) == 1;
    uint32_t recv = timeOn ? ZVIVS_SDK_Osa_GetCurMsTime32() : 0;
    uint32_t placed = 0;
    while (placed < n) {
        zvivs_sdk_metabuf_list_t list;
        memset(&list, 0, sizeof(list));
        // One list holds a limited number of buffers, so larger calls go in rounds: three frames
        // more than the limit give one full round and one of three.
        uint32_t want =
            n - placed < ZVIVS_SDK_METABUF_MAX_BUFS ? n - placed : ZVIVS_SDK_METABUF_MAX_BUFS;
        list.count = want;
        ZVIVS_CORE_ASSERT(ZVIVS_SDK_Link_InQueGetEmptyMetaBufs(first, 0, &list) == 0 &&
                          list.count == want);
        for (uint32_t i = 0; i < want; ++i) {
            const zvivs_sdk_frame_desc_t& f = frames[placed + i];
            zvivs_sdk_metabuf_t* b = list.bufs[i];
            b->chnHandle = chnHandle;
            b->frameId = f.frameIdx;
            b->skipMask0 = f.algMask0;
            memcpy(b->skipMask1, f.algMask1, sizeof(b->skipMask1));
            b->cameraId = f.cameraId;
            b->batchId = f.batchIdx;
            b->reserved = f.descNum;
            b->emptyQIdx = 0;
            for (uint32_t k = 0; k < f.entryNum; ++k) {
                b->elems[k].algType = f.entries[k].type;
                // Only the data pointer is passed along, not the data behind it, so that memory
                // must stay valid while the frame is in the chain.
                b->elems[k].data = f.entries[k].data;
                if (timeOn) b->time[k].recv = recv;
            }
            b->elemCount = f.entryNum;
            if (timeOn) {
                uint32_t now = ZVIVS_SDK_Osa_GetCurMsTime32();
                // Earlier buffers of the round are stamped again on each pass, so at the end the
                // whole round carries the entry time of its last frame.
                for (uint32_t j = 0; j <= i; ++j)
                    for (uint32_t k = 0; k < list.bufs[j]->elemCount; ++k) {
                        list.bufs[j]->time[k].valid = 1;
                        list.bufs[j]->time[k].frameIn = now;
                    }
            }
        }
        // The buffers are handed over before the command is sent, so the link finds them when it
        // wakes up. After this call they belong to the queue.
        ZVIVS_CORE_ASSERT(ZVIVS_SDK_Link_InQuePutFullMetaBufs(first, 0, &list) == 0);
        ZVIVS_SDK_Link_SendCmd(first, ZVIVS_SDK_LINK_CMD_NEW_DATA);
        placed += want;
    }
    return 0;
}

// Sends each entry separately to the links that hold its algorithm. A failure is remembered but
// doesn't stop the others, and an entry whose algorithm is on no link is skipped silently.
int32_t ZVIVS_Container_ConfigChannel(zvivs_sdk_container_ops_t* ops, zvivs_sdk_chn_prm_t* prm) {
    Container* c = self(ops);
    ZVIVS_CORE_ASSERT(prm != nullptr);
    if (listEmpty(&c->links)) {
        ZVIVS_CORE_ERR("Container not ready!\n");
        return ZVIVS_VDS_EFAIL;
    }
    if (prm->count > ZVIVS_SDK_CONTAINER_MAX_CHN_ALGS || prm->count < 0) {
        ZVIVS_CORE_ERR("count[%d] overflow, must <= %d\n ", prm->count,
                       ZVIVS_SDK_CONTAINER_MAX_CHN_ALGS);
        return ZVIVS_VDS_EFAIL;
    }
    if (!lookupChn(c, prm->chnHandle)) {
        ZVIVS_CORE_ERR("Channel %p don't exist.\n", prm->chnHandle);
        return ZVIVS_VDS_EFAIL;
    }
    zvivs_sdk_chn_prm_t* msg =
        static_cast<zvivs_sdk_chn_prm_t*>(ZVIVS_SDK_MemCalloc(sizeof(zvivs_sdk_chn_prm_t)));
    ZVIVS_CORE_ASSERT(msg != nullptr);
    int32_t ret = 0;
    forEachLink(c, [&](LinkNode* ln) {
        ZVIVS_CORE_ASSERT(ln->algCount <= ZVIVS_SDK_CONTAINER_MAX_ALGS);
        for (int32_t i = 0; i < prm->count; ++i) {
            bool held = false;
            // Looks at all algorithms of the link and not just the first, because parallel links
            // hold several.
            for (uint32_t k = 0; k < ln->algCount && !held; ++k)
                held = ln->algIds[k] == prm->entries[i].algId;
            if (!held) continue;
            chnOneEntryMsg(msg, prm->chnHandle, prm->entries[i]);
            if (control(ln->link->link.linkId, ZVIVS_SDK_LINK_CMD_CHN_CONFIG, msg, sizeof(*msg)) !=
                0)
                ret = ZVIVS_VDS_EFAIL;
        }
    });
    ZVIVS_SDK_MemFree(msg);
    return ret;
}

// Compares the caller's camera data with the stored copy. State 1 means the camera is unknown or
// not bound, 2 means the data differed and the copy was replaced, and 0 means nothing to do, also
// when the first copy is stored.
int32_t ZVIVS_Container_CheckCameraInfo(zvivs_sdk_container_ops_t* ops, zvivs_sdk_chn_prm_t* prm,
                                        zvivs_sdk_cam_compare_fn cmp, uint32_t* state) {
    Container* c = self(ops);
    ZVIVS_CORE_ASSERT(prm != nullptr && prm->count == 1);
    const zvivs_sdk_chn_alg_t& e = prm->entries[0];
    if (e.cameraId == -1 || !prm->chnHandle || !state || !e.data || !cmp) {
        ZVIVS_CORE_ERR("Invalid params.!\n");
        return ZVIVS_VDS_EFAIL;
    }
    // Without a multi-camera link there is nothing to compare, and the caller's state is left as
    // it was.
    if (!c->multiCam) return 0;
    *state = 0;
    ChnNode* chn = lookupChn(c, prm->chnHandle);
    if (!chn) {
        ZVIVS_CORE_ERR("Channel %p don't exist.\n", prm->chnHandle);
        return ZVIVS_VDS_EFAIL;
    }
    CameraNode* cam;
    {
        MutexGuard g(chn->cameraMutex);
        cam = findCamera(chn, (uint32_t)e.cameraId);
    }
    if (!cam) {
        *state = 1;
        return 0;
    }
    bool unbound = false;
    forEachLink(c, [&](LinkNode* ln) {
        // Asks the links that carry the entry's algorithm until one reports the camera as unbound;
        // algorithm id 0 skips the question.
        if (unbound || e.algId == 0 || ln->algIds[0] != e.algId) return;
        zvivs_sdk_chn_prm_t* msg =
            static_cast<zvivs_sdk_chn_prm_t*>(ZVIVS_SDK_MemCalloc(sizeof(zvivs_sdk_chn_prm_t)));
        ZVIVS_CORE_ASSERT(msg != nullptr);
        chnOneEntryMsg(msg, prm->chnHandle, e);
        if (control(ln->link->link.linkId, ZVIVS_SDK_LINK_CMD_CHECK_CAMERA, msg, sizeof(*msg)) == 1)
            unbound = true;
        ZVIVS_SDK_MemFree(msg);
    });
    if (unbound) {
        *state = 1;
        return 0;
    }
    // A length of zero stands for 512, so the caller's buffer must have at least that many bytes
    // then.
    uint32_t len = e.dataLen ? e.dataLen : 512;
    MutexGuard g(chn->cameraMutex);
    if (!cam->info) {
        cam->info = ZVIVS_SDK_Utils_Mem_AllocCpu(c->mem, len);
        ZVIVS_CORE_ASSERT(cam->info != nullptr);
        memcpy(cam->info, e.data, len);
        cam->infoLen = len;
        *state = 0;
        return 0;
    }
    if (cmp(cam->info, e.data) >= 1) {
        // The stored buffer was allocated with the length of the first call, so a different length
        // now would not fit and is treated as a programming error.
        ZVIVS_CORE_ASSERT(cam->infoLen == len);
        memcpy(cam->info, e.data, len);
        *state = 2;
    } else {
        *state = 0;
    }
    return 0;
}

// Routes a configuration record to the link that holds its algorithm. The records have different
// layouts per command, so the algorithm id is found by a byte offset.
int32_t sendToAlgLink(Container* c, zvivs_sdk_container_cfg_t* cfg) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(cfg);
    uint32_t off;
    switch (cfg->cmd) {
        case 1:
            off = 24;
            break;
        case 2:
            off = 36;
            break;
        case 3:
            off = 48;
            break;
        case 4:
        case 6:
            off = 8;
            break;
        default:
            ZVIVS_CORE_WARN("UnSupport cmd:%d\n", (int)cfg->cmd);
            return ZVIVS_VDS_EFAIL;
    }
    // The record must reach past the id: command 3 reads four bytes at offset 48, so it needs at
    // least 52.
    ZVIVS_CORE_ASSERT(cfg->byteSize >= off + 4);
    uint32_t algId;
    // Copied as bytes, which makes the read independent of the record's type and alignment.
    memcpy(&algId, bytes + off, sizeof(algId));
    LinkNode* ln = ZVIVS_Container_FindLink(c, algId);
    if (!ln) {
        // The algorithm id comes with the command record: an unknown one is refused.
        ZVIVS_CORE_ERR("Config alg %u cmd:%d  Failed.\n", algId, (int)cfg->cmd);
        return ZVIVS_VDS_EFAIL;
    }
    int32_t r = control(ln->link->link.linkId, ZVIVS_SDK_LINK_CMD_ALG_CONFIG, cfg, cfg->byteSize);
    if (r != 0) ZVIVS_CORE_ERR("Config alg %u cmd:%d  Failed.\n", algId, (int)cfg->cmd);
    return r;
}

// Before an algorithm handle is deleted or replaced, waits until the frames of the camera bound to
// it are out. A record that adds a handle for the first time, with del 0 and no algHandle, has
// nothing to wait for.
int32_t ZVIVS_Container_WaitDataRelease(Container* c, zvivs_sdk_cfg_add_algchl_t* cfg) {
    if (!(cfg->del == 1 || (cfg->del == 0 && cfg->algHandle))) return 0;
    ChnNode* chn = lookupChn(c, cfg->chnHandle);
    if (!chn) {
        ZVIVS_CORE_ERR("Channel %p don't exist.\n", cfg->chnHandle);
        return ZVIVS_VDS_EFAIL;
    }
    LinkNode* ln = ZVIVS_Container_FindLink(c, cfg->algId);
    if (!ln) return ZVIVS_VDS_EFAIL;
    // The link writes the bound camera here through q.cameraIds. If it is still -1 afterwards, no
    // camera is bound and no wait is needed.
    int32_t cam = -1;
    zvivs_sdk_cfg_bind_camera_t q;
    memset(&q, 0, sizeof(q));
    q.byteSize = 128;
    q.cmd = ZVIVS_SDK_CONTAINER_CMD_GET_BIND_CAMERA;
    q.chnHandle = cfg->chnHandle;
    q.algHandle = cfg->algHandle;
    q.cameraIds = &cam;
    q.cameraCount = 1;
    q.algId = cfg->algId;
    ZVIVS_CORE_ASSERT(
        control(ln->link->link.linkId, ZVIVS_SDK_LINK_CMD_ALG_CONFIG, &q, q.byteSize) == 0);
    if (cam == -1) return 0;
    CameraNode* node;
    {
        MutexGuard g(chn->cameraMutex);
        node = findCamera(chn, (uint32_t)cam);
    }
    // The node stays in place after the wait; only its frames had to leave. A camera that has no
    // node has no counts to wait for either.
    if (node) drain(c, &node->framesIn, &node->framesOut, true, false);
    return 0;
}

// Every link in order, up to the first that fails.
int32_t ZVIVS_SDK_Container_ConfigAllLink(Container* c, zvivs_sdk_container_cfg_t* cfg) {
    int32_t r = 0;
    for (ListNode* n = c->links.next; n != &c->links && r == 0; n = n->next)
        r = control(linkNodeOf(n)->link->link.linkId, ZVIVS_SDK_LINK_CMD_ALG_CONFIG, cfg,
                    cfg->byteSize);
    return r;
}

// Dispatches by command number: some go to the link of one algorithm, command 5 goes to all links,
// and unknown numbers are refused.
int32_t ZVIVS_Container_Config(zvivs_sdk_container_ops_t* ops, zvivs_sdk_container_cfg_t* cfg) {
    Container* c = self(ops);
    ZVIVS_CORE_ASSERT(cfg != nullptr);
    if (listEmpty(&c->links)) {
        ZVIVS_CORE_ERR("Container not ready!\n");
        return ZVIVS_VDS_EFAIL;
    }
    int32_t r;
    switch (cfg->cmd) {
        case 1:
        case 2:
        case 4:
        case 6:
            r = sendToAlgLink(c, cfg);
            break;
        case 3:
            ZVIVS_CORE_ASSERT(cfg->byteSize >= sizeof(zvivs_sdk_cfg_add_algchl_t) - 8);
            r = ZVIVS_Container_WaitDataRelease(c,
                                                reinterpret_cast<zvivs_sdk_cfg_add_algchl_t*>(cfg));
            // The record is sent only after the wait worked, since the link may drop the old
            // handle as soon as it receives it.
            if (r == 0) r = sendToAlgLink(c, cfg);
            break;
        case 5:
            r = ZVIVS_SDK_Container_ConfigAllLink(c, cfg);
            break;
        default:
            ZVIVS_CORE_WARN("Invalid prm,cmd:%d\n", (int)cfg->cmd);
            return ZVIVS_VDS_EFAIL;
    }
    if (r != 0) ZVIVS_CORE_ERR("Config cmd:%d failed:%d!\n", (int)cfg->cmd, r);
    return r;
}

// Takes the chain apart in stages: detach the host link, stop the links from last to first, then
// free them. The container itself stays usable, and new algorithms can be attached.
void destroyLinks(Container* c) {
    // The host link lets go of the last base link first: the waited command returns once a pass
    // it may be in has ended, and later passes find no previous link.
    ZVIVS_SDK_HostLink_SetPrevLinkId(c->hostLink, -1);
    control(c->hostLinkId, ZVIVS_SDK_LINK_CMD_CHN_FLUSH, nullptr, 0);
    // Last link first: a link reads its predecessor's queues until its own task has stopped, and
    // every task stops before any link is freed.
    forEachLinkReverse(c, [&](LinkNode* ln) {
        if (control(ln->link->link.linkId, ZVIVS_SDK_LINK_CMD_DELETE, nullptr, 0) != 0)
            ZVIVS_CORE_ERR("[%s] delete base link %d failed!", c->name, (int)ln->link->link.linkId);
    });
    // Unlinks each node before freeing it and always starts at the head again, because the list
    // walkers above would read a node that is already freed.
    while (!listEmpty(&c->links)) {
        LinkNode* ln = linkNodeOf(c->links.next);
        listDel(&ln->node);
        {
            // The id is free for others only when the lock is released, and by then the link that
            // used it is gone.
            PlainGuard g(&s_containerLock);
            freeLinkIdLocked(ln->link->link.linkId);
            ZVIVS_SDK_BaseLink_Destroy(ln->link);
        }
        ZVIVS_SDK_Utils_Mem_FreeCpu(c->mem, ln);
    }
    // Back to the state before the first attach, so limits and the camera mode don't carry over to
    // the next chain.
    c->linkCount = 0;
    c->algCount = 0;
    c->multiCam = 0;
    ZVIVS_SDK_HostLink_SetPrevLinkId(c->hostLink, -1);
}

void destroyHost(Container* c) {
    // The lock spans the release of the id, the delete command and the destruction, so no other
    // container can get this id while the host link still uses it.
    PlainGuard g(&s_containerLock);
    freeLinkIdLocked(c->hostLinkId);
    if (control(c->hostLinkId, ZVIVS_SDK_LINK_CMD_DELETE, nullptr, 0) != 0)
        ZVIVS_CORE_ERR("[%s] delete host link %d failed!", c->name, (int)c->hostLinkId);
    ZVIVS_SDK_HostLink_Destroy(c->hostLink);
    c->hostLink = nullptr;
}

}  // namespace

// Gives out the module record itself, not a copy, so users must respect the lock that goes with
// it.
CoreModule& containerModule() {
    return s_mod;
}

// Returns the first link in chain order that lists the algorithm, or null. If the same id is
// attached twice, the later link is not reached through this.
LinkNode* ZVIVS_Container_FindLink(Container* c, uint32_t algId) {
    for (ListNode* n = c->links.next; n != &c->links; n = n->next) {
        LinkNode* ln = linkNodeOf(n);
        for (uint32_t k = 0; k < ln->algCount; ++k)
            if (ln->algIds[k] == algId) return ln;
    }
    return nullptr;
}

}  // namespace zvivs

using namespace zvivs;

namespace {

void ZVIVS_SDK_Container_CheckVersion(uint32_t version) {
    // The version is packed one byte per part from the top: 0x04040000 gives 4.4.0. The lowest
    // byte is ignored, and only the major part decides whether to go on.
    uint32_t major = version >> 24, minor = (version >> 16) & 0xFF, patch = (version >> 8) & 0xFF;
    if (major != ZVIVS_SDK_CORE_VERSION_MAJOR) {
        // A caller built against another core lays its records out otherwise: nothing can go on.
        ZVIVS_CORE_WARN(
            "Check version compatibility failed! %d.%d.%d != %d.%d.%d, please map newer header "
            "file version of core,and fill zvivs_sdk_container_init_s::version ! \n",
            (int)major, (int)minor, (int)patch, 4, 4, 0);
        ZVIVS_CORE_ASSERT(0);
    }
    ZVIVS_CORE_WARN("App version%d.%d.%d  Core Version %d.%d.%d ! \n", (int)major, (int)minor,
                    (int)patch, 4, 4, 0);
}

}  // namespace

extern "C" {

// Builds a container with its host link but no base links. Simple parameter errors return before
// the module reference is taken; a failure later undoes what was built and gives the reference
// back.
int32_t ZVIVS_SDK_Container_Create(const zvivs_sdk_container_init_t* prm,
                                   zvivs_sdk_container_ops_t** out) {
    ZVIVS_CORE_ASSERT(prm != nullptr && out != nullptr);
    if (!prm->outDataCb) {
        ZVIVS_CORE_ERR("No out data callback function.\n");
        return ZVIVS_VDS_EFAIL;
    }
    *out = nullptr;
    // Zero is let through with a warning, but a wrong number is refused, because the buffer list
    // has a fixed size that caller and core must share.
    if (prm->metabufMaxNum == 0) {
        ZVIVS_CORE_WARN(
            "please fill item of metabufMaxNum, Now Check ZVIVS_SDK_METABUF_MAX_BUFS used by app, "
            "which is must: %d\n",
            ZVIVS_SDK_METABUF_MAX_BUFS);
    } else if (prm->metabufMaxNum != ZVIVS_SDK_METABUF_MAX_BUFS) {
        ZVIVS_CORE_ERR(
            "ZVIVS_SDK_METABUF_MAX_BUFS used by app must be same as core(%d),but now is:%d\n",
            ZVIVS_SDK_METABUF_MAX_BUFS, (int)prm->metabufMaxNum);
        return ZVIVS_VDS_EFAIL;
    }
    // The thread count comes from the plug-in's configuration file: too many is refused, not
    // fatal.
    if (prm->poolThreads > 9999) {
        ZVIVS_CORE_ERR("pool threads %u is over limits[9999].\n", prm->poolThreads);
        return ZVIVS_VDS_EFAIL;
    }
    containerInit();
    ZVIVS_SDK_Container_CheckVersion(prm->version);
    auto* ops = static_cast<zvivs_sdk_container_ops_t*>(
        ZVIVS_SDK_MemCalloc(sizeof(zvivs_sdk_container_ops_t)));
    auto* c = static_cast<Container*>(ZVIVS_SDK_MemCalloc(sizeof(Container)));
    ZVIVS_CORE_ASSERT(ops != nullptr && c != nullptr);
    c->ops = ops;
    ops->container = c;
    copyName(c->name, sizeof(c->name), prm->name);
    c->bufFactorA = prm->bufFactorA;
    c->bufFactorB = prm->bufFactorB;
    c->bufFactorBSync = prm->bufFactorBSync;
    c->debug = prm->debug;
    c->poolThreads = prm->poolThreads;
    c->perCpuThreads = prm->perCpuThreads;
    c->poolPolicy = prm->poolPolicy;
    c->poolPriority = prm->poolPriority;
    // Policy 0 overrides the caller's priority with the middle of the round-robin range; on Linux,
    // with 1 to 99, that is 1 + 98 / 2 = 50.
    if (prm->poolPolicy == 0) {
        int lo = sched_get_priority_min(SCHED_RR), hi = sched_get_priority_max(SCHED_RR);
        c->poolPriority = (uint32_t)(lo + (hi - lo) / 2);
    }
    c->maxBatch = prm->maxBatch;
    c->minBatch = prm->minBatch;
    c->perHandleTracking = prm->perHandleTracking;
    c->linkTskPolicy = prm->linkTskPolicy;
    c->linkTskPriority = prm->linkTskPriority;
    c->outDataCb = prm->outDataCb;
    // Copied by value, so the caller's structure isn't needed after this call. Without one the
    // zeroed default remains.
    if (prm->thrMonitor) c->thrMonitor = *prm->thrMonitor;
    if (prm->poolBind == 1) {
        ZVIVS_SDK_DebugPrm dp;
        memset(&dp, 0, sizeof(dp));
        int32_t on = 1;
        dp.cmd = 5;
        dp.param = &on;
        dp.paramLen = sizeof(on);
        // A failure here is only logged, and the container is created without this setting.
        if (ZVIVS_SDK_Utils_ThrPoolDebug(nullptr, &dp) != 0)
            ZVIVS_CORE_ERR("pls check utils version if support this function");
    }
    // An empty list head points to itself, which is what the link loops test for to stop.
    listInit(&c->links);
    listInit(&c->node);
    zvivs_mem_cfg_t mc;
    memset(&mc, 0, sizeof(mc));
    mc.track = 1;
    copyName(mc.name, sizeof(mc.name), c->name);
    mc.memType = ZVIVS_SDK_MEMORY_TYPE_HOST_CPU;
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_Mem_Create(&c->mem, &mc) == 0);
    ZVIVS_SDK_Utils_RbTreePrm tp;
    memset(&tp, 0, sizeof(tp));
    tp.flag = 1;
    copyName(tp.name, sizeof(tp.name), "Container_chnKvMap");
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_RbTreeCreate(&c->chnTable, &tp) == 0);

    int32_t id = ZVIVS_Container_allocLinkId();
    bool ok = id >= 0;
    if (ok) {
        zvivs_sdk_hostlink_create_prm_t hp;
        memset(&hp, 0, sizeof(hp));
        hp.linkId = (uint32_t)id;
        snprintf(hp.name, sizeof(hp.name), "Hostlink[%.110s]", c->name);
        hp.bufFactorA = c->bufFactorA;
        hp.bufFactorB = c->bufFactorB;
        hp.debug = c->debug;
        hp.linkTskPolicy = c->linkTskPolicy;
        hp.linkTskPriority = c->linkTskPriority;
        ZVIVS_CORE_ASSERT(ZVIVS_SDK_HostLink_Create(&hp, &c->hostLink) == 0);
        c->hostLinkId = (uint32_t)id;
        zvivs_sdk_out_cb_t cb = {c, ZVIVS_SDK_Container_OutCallback, c->outDataCb};
        // The callback is set only if the host link was created. It passes this container back to
        // OutCallback, which needs it to find the channel.
        ok = control(c->hostLinkId, ZVIVS_SDK_LINK_CMD_CREATE, nullptr, 0) == 0 &&
             control(c->hostLinkId, ZVIVS_SDK_LINK_CMD_SET_OUT_CB, &cb, sizeof(cb)) == 0;
        if (!ok) destroyHost(c);
    }
    // The two mutexes don't exist yet at this point, so the cleanup leaves them out. The module
    // reference from containerInit is dropped last.
    if (!ok) {
        ZVIVS_SDK_Utils_RbTreeDelete(c->chnTable);
        ZVIVS_SDK_Utils_Mem_Delete(c->mem);
        ZVIVS_SDK_MemFree(c);
        ZVIVS_SDK_MemFree(ops);
        containerDeInit();
        return ZVIVS_VDS_EFAIL;
    }
    char name[192];
    snprintf(name, sizeof(name), "Mutex_OutQue_%s", c->name);
    c->outQMutex = createMutex(name, (int32_t)c->debug);
    snprintf(name, sizeof(name), "Mutex_Chn_%s", c->name);
    c->chnMutex = createMutex(name, (int32_t)c->debug);
    ops->AlgAttach = ZVIVS_Container_Alg_Attach;
    ops->AddChannel = ZVIVS_Container_Addchannel;
    ops->DelChannel = ZVIVS_Container_Delchannel;
    ops->UpdateChannel = ZVIVS_Container_Updatechannel;
    ops->PutData = ZVIVS_Container_Putdata;
    ops->ConfigChannel = ZVIVS_Container_ConfigChannel;
    ops->CheckCameraInfo = ZVIVS_Container_CheckCameraInfo;
    ops->FlushChannel = ZVIVS_Container_Flushchannel;
    ops->Config = ZVIVS_Container_Config;
    // Entered in the module list only when fully built, so that code walking the list doesn't meet
    // a half-made container.
    moduleAdd(&s_mod, &c->node, nullptr);
    {
        PlainGuard g(&s_containerLock);
        s_created++;
    }
    *out = ops;
    return 0;
}

// Frees the chain but keeps container and host link. Channels must be deleted first, because they
// exist on the links as well as in the table.
int32_t ZVIVS_SDK_Container_DetachAll(zvivs_sdk_container_ops_t* ops) {
    Container* c = self(ops);
    if (ZVIVS_SDK_Utils_RbTreeGetCount(c->chnTable) > 0) {
        ZVIVS_CORE_ERR("[%s] detach refused: channels exist.\n", c->name);
        return ZVIVS_VDS_EFAIL;
    }
    destroyLinks(c);
    return 0;
}

int32_t ZVIVS_SDK_Container_Destroy(zvivs_sdk_container_ops_t* ops) {
    Container* c = self(ops);
    // Unlinked first: console printers walk the container list under the module lock.
    moduleRemove(&s_mod, &c->node);
    // Takes the first channel anew each time, since deleting it changes the tree. The loop ends
    // even if a link refuses the delete, because the table entry is gone before the links are
    // asked.
    for (;;) {
        ZVIVS_SDK_Utils_RbTreeNode* n;
        {
            MutexGuard g(c->chnMutex);
            n = ZVIVS_SDK_Utils_RbTreeFirst(c->chnTable);
        }
        if (!n) break;
        ChnNode* chn = reinterpret_cast<ChnNode*>(n->value);
        void* handle = chn->chnHandle;
        if (delChannelNode(c, nullptr, chn) != 0)
            ZVIVS_CORE_WARN("[%s] delete channel %p failed!", c->name, handle);
    }
    ZVIVS_SDK_Utils_RbTreeDelete(c->chnTable);
    // The base links go before the host link, which is still needed to let go of the chain's tail
    // in an orderly way.
    destroyLinks(c);
    destroyHost(c);
    deleteMutex(c->chnMutex);
    deleteMutex(c->outQMutex);
    // Channel, camera and link nodes come from this allocator, so it can only go after they have
    // been freed. The container and the ops table come from another one and follow.
    ZVIVS_CORE_ASSERT(ZVIVS_SDK_Utils_Mem_Delete(c->mem) == 0);
    ZVIVS_SDK_MemFree(c);
    ZVIVS_SDK_MemFree(ops);
    containerDeInit();
    return 0;
}

// Counts one finished frame. The channel and camera counts raised here are what the drains wait
// for, so a frame that doesn't arrive here holds up flush and delete.
int32_t ZVIVS_SDK_Container_OutCallback(void* container, void* chnHandle, uint32_t cameraId) {
    Container* c = static_cast<Container*>(container);
    // Held to the end: the channel may be deleted as soon as its last frame is counted.
    MutexGuard g(c->chnMutex);
    ChnNode* chn = findChnNode(c, chnHandle);
    if (!chn) {
        ZVIVS_CORE_ERR("Wrong chn Handle %p, No node found.\n", chnHandle);
        return ZVIVS_VDS_EFAIL;
    }
    if (c->multiCam) {
        // Lies inside chnMutex, which sets the lock order for the whole container. The node can't
        // be freed between the lookup and the count while this is held.
        MutexGuard cg(chn->cameraMutex);
        CameraNode* cam = findCamera(chn, cameraId);
        // A camera without a node is passed over without an error, and the frame still counts for
        // the channel.
        if (cam) add32(&cam->framesOut, 1);
    }
    add32(&chn->framesOut, 1);
    return 0;
}

}  // extern "C"
