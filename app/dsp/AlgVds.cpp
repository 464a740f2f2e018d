// The shared VDS service. One lock per kind covers its handle list, handle and channel set-up and
// service creation and destruction; each channel's lock covers its counters and those of its
// services. Results travel from the plug-in's process-done callback through the submitting
// service's queue to that service's result thread.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "app/dsp/DspThread.h"
#include "app/dsp/adl.h"
#include "app/dsp/alg_vds.h"
#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "platform/path/CameraPath.h"

namespace {

struct VdsKind;

struct ALG_VDS_CHANNEL;

struct ImagePriv {
    struct ::ALG_VDS_PRIV* priv;
    void* prevHostPriv;
    // The channel the image was counted on; null once that channel is gone, so a late release is
    // not counted on a channel that took over its slot.
    ALG_VDS_CHANNEL* chn;
    ImagePriv* next;  // the service's images the plug-in holds, under the channel lock
    ImagePriv* prev;
};

void linkUnlist(ImagePriv* l) {
    l->prev->next = l->next;
    l->next->prev = l->prev;
    l->next = l->prev = l;
}

struct ALG_VDS_HANDLE {
    ALG_VDS_HANDLE* next;
    VdsKind* kind;
    uint8_t chnLimit;
    uint8_t chnUsed;
    ALG_VDS_CHANNEL* chns[4];
    void* plugin;
    alignas(8) uint8_t caps[ZVIVS_CAPS_SIZE];
    ADL_VDS_OPS ops;
    char libPath[128];
    char cfgPath[128];
    std::string cfgResolved;  // the path the plug-in was given (it may keep the pointer)
    bool inited;
    // Images the plug-in still held when their service was destroyed; freed with the plug-in
    // handle.
    std::mutex orphanLock;
    ImagePriv orphans;
};

struct ALG_VDS_CHANNEL {
    ALG_VDS_HANDLE* owner;
    uint8_t index;
    uint8_t refs;
    OSA_MutexHndl lock;
    uint32_t submitted, released, received;
    void* selCtx;
    ALG_VDS_SELECT_PIC_CB selCb;
};

}  // namespace

struct ALG_VDS_PRIV {
    ALG_VDS_CHANNEL* chn;
    void* userCtx;
    std::atomic<uint8_t> stop;
    std::atomic<uint8_t> running;
    OSA_QueHndl que;
    OSA_ThrHndl thr;
    uint32_t submitted, released, received;
    ALG_VDS_RESULT_CB resultCb;
    ALG_VDS_IMAGE_RELEASE_CB imageReleaseCb;
    // List head of the images the plug-in holds (an ImagePriv).
    void* heldHead[sizeof(ImagePriv) / sizeof(void*)];
};

static_assert(sizeof(ImagePriv) % sizeof(void*) == 0, "the list head is an ImagePriv");

namespace {

struct VdsKind {
    std::mutex lock;
    ALG_VDS_HANDLE* list = nullptr;
    const char* name;
    bool ptd;
};

VdsKind g_bmd{{}, nullptr, "bmd", false};
VdsKind g_ptd{{}, nullptr, "ptd", true};

template <typename T>
T capsField(const ALG_VDS_HANDLE* h, size_t off) {
    T v;
    std::memcpy(&v, h->caps + off, sizeof v);
    return v;
}

template <typename T>
void setCaps(ALG_VDS_HANDLE* h, size_t off, T v) {
    std::memcpy(h->caps + off, &v, sizeof v);
}

int updateAlgInfo(ALG_VDS_HANDLE* h, void* cmd) {
    auto fn = ZVIVS_SLOT(ZVIVS_UpdateAlgInfoFn, h->plugin, ZVIVS_SLOT_UPDATE_ALG_INFO);
    return fn != nullptr ? fn(ZVIVS_CI(h->plugin), cmd) : -1;
}

int sendCmd(ALG_VDS_HANDLE* h, uint32_t size, uint32_t code,
            std::initializer_list<std::pair<size_t, uint64_t>> words, size_t wordSize = 4) {
    alignas(8) uint8_t cmd[128] = {};
    std::memcpy(cmd, &size, 4);
    std::memcpy(cmd + 4, &code, 4);
    for (auto& w : words)
        std::memcpy(cmd + w.first, &w.second, wordSize == 8 && w.first == 8 ? 8 : 4);
    return updateAlgInfo(h, cmd);
}

void destroyPluginHandle(ALG_VDS_HANDLE* h) {
    if (h->plugin == nullptr) return;
    auto fn = ZVIVS_SLOT(ZVIVS_DestroyFn, h->plugin, ZVIVS_SLOT_DESTROY);
    if (fn != nullptr) fn(ZVIVS_CI(h->plugin));
    h->plugin = nullptr;
}

void freeHandle(ALG_VDS_HANDLE* h) {
    h->~ALG_VDS_HANDLE();
    OSA_memUFree(h);
}

// Starts the plug-in of a new handle; on failure everything it did is undone.
int initVdsHandle(ALG_VDS_HANDLE* h, const ALG_VDS_CREATE_PARAM* p) {
    auto fail = [&](const char* msg, int st) {
        if (msg != nullptr) DSP_LOG(OSA_LOG_ERR, msg, st);
        DSP_LOG(OSA_LOG_ERR, "initVdsHandle fail\n");
        destroyPluginHandle(h);
        if (h->inited && h->ops.UnInit != nullptr) h->ops.UnInit();
        h->inited = false;
        ADL_vdsClose(h->libPath);
        std::memset(&h->ops, 0, sizeof h->ops);
        return -1;
    };
    if (ADL_vdsOpen(p->algLibPath, &h->ops) != 0) {
        DSP_LOG(OSA_LOG_ERR, "ADL_vdsOpen fail\n");
        DSP_LOG(OSA_LOG_ERR, "initVdsHandle fail\n");
        return -1;
    }
    std::snprintf(h->libPath, sizeof h->libPath, "%s", p->algLibPath);
    std::snprintf(h->cfgPath, sizeof h->cfgPath, "%s",
                  p->cfgFilePath != nullptr ? p->cfgFilePath : "");
    h->cfgResolved = p->cfgFilePath != nullptr ? kv::cameraPath(p->cfgFilePath) : std::string();
    if (h->ops.SetCfgFile == nullptr || h->ops.Init == nullptr || h->ops.GetCap == nullptr ||
        h->ops.CreateHandle == nullptr || h->ops.UnInit == nullptr)
        return fail("VDS_SetCfgFile fail, status:%d\n", -1);
    int st = h->ops.SetCfgFile(h->cfgResolved.c_str());
    if (st != 0 && st != -2) return fail("VDS_SetCfgFile fail, status:%d\n", st);
    if (h->ops.Init() != 0) return fail("VDS_Init fail\n", 0);
    h->inited = true;
    std::memset(h->caps, 0, sizeof h->caps);
    if (h->ops.GetCap(h->caps) != 0) return fail("VDS_GetCap fail\n", 0);
    DSP_LOG(
        OSA_LOG_INFO, "get caps func_mask:%#x schedule_mode:%d max_channel_nr:%d max_rule_nr:%d\n",
        static_cast<unsigned>(capsField<uint64_t>(h, ZVIVS_CAPS_FUNC_MASK)),
        capsField<int32_t>(h, ZVIVS_CAPS_SCHEDULE_MODE),
        capsField<int32_t>(h, ZVIVS_CAPS_MAX_CHANNEL), capsField<int32_t>(h, ZVIVS_CAPS_MAX_RULE));
    if (!h->kind->ptd) {
        setCaps<const char*>(h, ZVIVS_CAPS_CFG_PATH, h->cfgResolved.c_str());
        setCaps<uint64_t>(h, ZVIVS_CAPS_FUNC_MASK, p->funcMask);
        setCaps<uint32_t>(h, ZVIVS_CAPS_PIPELINE_TYPE, p->pipelineType);
        setCaps<uint32_t>(h, ZVIVS_CAPS_SOURCE_MODE, p->sourceMode);
        setCaps<uint32_t>(h, ZVIVS_CAPS_SCHEDULE_MODE, p->scheduleMode);
        setCaps<uint32_t>(h, ZVIVS_CAPS_MAX_CHANNEL, p->maxChnNum);
        setCaps<uint32_t>(h, ZVIVS_CAPS_BATCH_SIZE, 1);
    } else {
        setCaps<uint32_t>(h, ZVIVS_CAPS_PIPELINE_TYPE, 16);
        setCaps<uint32_t>(h, ZVIVS_CAPS_SOURCE_MODE, 1);
        setCaps<uint64_t>(h, ZVIVS_CAPS_FUNC_MASK, 0x4000000000001ull);
        setCaps<uint32_t>(h, ZVIVS_CAPS_WORD_720, 0);
    }
    if (h->ops.CreateHandle(&h->plugin, h->caps) != 0 || h->plugin == nullptr) {
        h->plugin = nullptr;
        return fail("VDS_CreateHandle fail\n", 0);
    }
    if (!h->kind->ptd) {
        st = sendCmd(h, 128, ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT, {{20, p->cameraWord}});
        if (st != 0) return fail("UpdateAlgorithmInfo fail, status:%d\n", st);
    } else {
        st = sendCmd(h, 128, ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT, {});
        if (st != 0) return fail("UpdateAlgorithmInfo fail, status:%d\n", st);
        alignas(8) uint8_t region[1244] = {};
        uint32_t one = 1, four = 4;
        std::memcpy(region, &one, 4);
        std::memcpy(region + 4, &four, 4);
        const int16_t pts[8] = {0, 0, 1023, 0, 1023, 1023, 0, 1023};
        std::memcpy(region + 8, pts, sizeof pts);
        alignas(8) uint8_t cmd[128] = {};
        uint32_t size = 128, code = ZVIVS_VDS_ALG_REGION;
        std::memcpy(cmd, &size, 4);
        std::memcpy(cmd + 4, &code, 4);
        void* rp = region;
        std::memcpy(cmd + 8, &rp, sizeof rp);
        st = updateAlgInfo(h, cmd);
        if (st != 0) return fail("UpdateAlgorithmInfo fail, status:%d\n", st);
        auto en = ZVIVS_SLOT(ZVIVS_SetEnableFn, h->plugin, ZVIVS_SLOT_SET_ENABLE);
        st = en != nullptr ? en(ZVIVS_CI(h->plugin), 1) : -1;
        if (st != 0) return fail("SetEnable fail, status:%d\n", st);
    }
    return 0;
}

void teardownHandle(ALG_VDS_HANDLE* h) {
    VdsKind* k = h->kind;
    for (ALG_VDS_HANDLE** l = &k->list; *l != nullptr; l = &(*l)->next)
        if (*l == h) {
            *l = h->next;
            break;
        }
    if (h->plugin != nullptr) {
        DSP_LOG(OSA_LOG_INFO, k->ptd ? "deinit ptd handle\n" : "deinit bmd handle\n");
        if (k->ptd) {
            auto en = ZVIVS_SLOT(ZVIVS_SetEnableFn, h->plugin, ZVIVS_SLOT_SET_ENABLE);
            if (en != nullptr) en(ZVIVS_CI(h->plugin), 0);
        }
        destroyPluginHandle(h);
    }
    {
        std::lock_guard<std::mutex> ol(h->orphanLock);  // the plug-in can no longer give them back
        for (ImagePriv* l = h->orphans.next; l != &h->orphans;) {
            ImagePriv* n = l->next;
            IVF_memFree(l);
            l = n;
        }
        h->orphans.next = h->orphans.prev = &h->orphans;
    }
    if (h->inited && h->ops.UnInit != nullptr) h->ops.UnInit();
    ADL_soClose(h->libPath);
    std::memset(&h->ops, 0, sizeof h->ops);
    freeHandle(h);
}

ALG_VDS_CHANNEL* newChannel(ALG_VDS_HANDLE* h) {
    auto* c = static_cast<ALG_VDS_CHANNEL*>(OSA_memUCallocAlign(sizeof(ALG_VDS_CHANNEL), 0));
    if (c == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "alloc pChannel fail\n");
        return nullptr;
    }
    c->index = 0xFF;
    if (OSA_mutexCreate(0, &c->lock) != 0) {
        DSP_LOG(OSA_LOG_ERR, "OSA_mutexCreate fail\n");
        OSA_memUFree(c);
        return nullptr;
    }
    for (uint8_t i = 0; i < h->chnLimit; ++i)
        if (h->chns[i] == nullptr) {
            c->index = i;
            h->chns[i] = c;
            h->chnUsed++;
            break;
        }
    if (c->index == 0xFF) {
        OSA_mutexDelete(c->lock);
        OSA_memUFree(c);
        return nullptr;
    }
    c->owner = h;
    return c;
}

void dropChannel(ALG_VDS_CHANNEL* c) {
    ALG_VDS_HANDLE* h = c->owner;
    if (c->index < 4 && h->chns[c->index] == c) {
        h->chns[c->index] = nullptr;
        h->chnUsed--;
    }
    OSA_mutexDelete(c->lock);
    OSA_memUFree(c);
}

void teardownChannel(ALG_VDS_CHANNEL* c) {
    ALG_VDS_HANDLE* h = c->owner;
    if (h->plugin != nullptr &&
        sendCmd(h, 128, ZVIVS_VDS_ALG_CHN_REMOVE, {{12, c->index}, {16, 1}}) != 0)
        DSP_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo fail\n");
    DSP_LOG(OSA_LOG_INFO, h->kind->ptd ? "deinit ptd channel\n" : "deinit bmd channel\n");
    dropChannel(c);
}

void releaseResult(ALG_VDS_HANDLE* h, ZVIVS_RESULT_S* r) {
    auto fn = ZVIVS_SLOT(ZVIVS_ReleaseResultsFn, h->plugin, ZVIVS_SLOT_RELEASE_RESULTS);
    int st = fn != nullptr ? fn(h->plugin, 1, &r) : -1;
    if (st != 0) DSP_LOG(OSA_LOG_ERR, "ReleaseResults fail, status:%d\n", st);
}

int resultTask(void* arg) {
    auto* p = static_cast<ALG_VDS_PRIV*>(arg);
    DSP_LOG(OSA_LOG_INFO, "getResultFunc pid=%d tid=%d\n", OSA_thrGetPid(), OSA_thrGetTid());
    p->stop.store(0);
    p->running.store(1);
    while (!p->stop.load()) {
        void* e = nullptr;
        int st = OSA_queGet(p->que, &e, OSA_TIMEOUT_FOREVER);
        if (st != 0 || e == nullptr) {
            DSP_LOG(OSA_LOG_INFO, "OSA_queGet status:%d\n", st);
            break;
        }
        auto* r = static_cast<ZVIVS_RESULT_S*>(e);
        if (r->image == nullptr) {
            DSP_LOG(OSA_LOG_ERR, "pImage is null\n");
        } else if (r->image->hostPriv == nullptr) {
            DSP_LOG(OSA_LOG_ERR, "pImagePriv is null\n");
        } else if (p->resultCb != nullptr) {
            ZVIVS_RESULT_S rc = *r;
            ZVIVS_IMAGE_S ic = *r->image;
            ic.hostPriv = static_cast<ImagePriv*>(r->image->hostPriv)->prevHostPriv;
            rc.image = &ic;
            p->resultCb(p->userCtx, &rc);
        }
        releaseResult(p->chn->owner, r);
    }
    p->running.store(0);
    return 0;
}

int ALG_vdsProcessDoneCb(void* ctx) {
    auto* h = static_cast<ALG_VDS_HANDLE*>(ctx);
    auto get = ZVIVS_SLOT(ZVIVS_GetResultsV2Fn, h->plugin, ZVIVS_SLOT_GET_RESULTS_V2);
    if (get == nullptr) return -1;
    for (;;) {
        int count = 1, last = 1;
        ZVIVS_RESULT_S* r = nullptr;
        int st = get(h->plugin, &count, &r, &last);
        if (st != 0 || count != 1 || r == nullptr) {
            DSP_LOG(OSA_LOG_DBG, "GetResultsV2 fail, status:%d, imageNum:%d\n", st, count);
            return 0;
        }
        bool queued = false;
        uint32_t cam = r->image != nullptr ? r->image->cameraId : 0xffffffffu;
        ALG_VDS_CHANNEL* c = cam < 4 ? h->chns[cam] : nullptr;
        if (c == nullptr) {
            DSP_LOG(OSA_LOG_ERR, "cameraId[%d] is invalid\n", static_cast<int>(cam));
        } else if (r->image->hostPriv == nullptr) {
            DSP_LOG(OSA_LOG_ERR, "pImagePriv is null\n");
        } else {
            ALG_VDS_PRIV* p = static_cast<ImagePriv*>(r->image->hostPriv)->priv;
            if (p == nullptr) {
                DSP_LOG(OSA_LOG_ERR, "pService is null\n");
            } else {
                OSA_mutexLock(c->lock);
                c->received++;
                p->received++;
                OSA_mutexUnlock(c->lock);
                st = OSA_quePut(p->que, r, 100);
                if (st == 0)
                    queued = true;
                else
                    DSP_LOG(OSA_LOG_ERR, "put result fail cameraId:%d, status:%d\n", c->index, st);
            }
        }
        if (!queued) releaseResult(h, r);
        if (last != 0) return 0;
    }
}

int ALG_vdsReleaseImageCb(void* ctx, ZVIVS_IMAGE_S** images, int count) {
    auto* h = static_cast<ALG_VDS_HANDLE*>(ctx);
    for (int i = 0; i < count; ++i) {
        ZVIVS_IMAGE_S* img = images != nullptr ? images[i] : nullptr;
        if (img == nullptr) {
            DSP_LOG(OSA_LOG_ERR, "ppImage[%d] is null\n", i);
            continue;
        }
        ALG_VDS_CHANNEL* c = img->cameraId < 4 ? h->chns[img->cameraId] : nullptr;
        if (c == nullptr) {
            DSP_LOG(OSA_LOG_ERR, "cameraId[%d] is invalid\n", static_cast<int>(img->cameraId));
            continue;
        }
        auto* link = static_cast<ImagePriv*>(img->hostPriv);
        if (link == nullptr) {
            DSP_LOG(OSA_LOG_ERR, "pImagePriv is null\n");
            continue;
        }
        ALG_VDS_PRIV* p = link->priv;
        if (p != nullptr && p->imageReleaseCb != nullptr) {
            ZVIVS_IMAGE_S copy = *img;
            copy.hostPriv = link->prevHostPriv;
            p->imageReleaseCb(p->userCtx, &copy);
        }
        OSA_mutexLock(c->lock);
        if (p == nullptr) {
            std::lock_guard<std::mutex> ol(h->orphanLock);
            linkUnlist(link);
        } else {
            linkUnlist(link);
        }
        if (link->chn == c) c->released++;
        if (p != nullptr) p->released++;
        OSA_mutexUnlock(c->lock);
        IVF_memFree(link);
    }
    return 0;
}

int ALG_vdsInputSignalCb(void*, void*) {
    return 0;
}

int ALG_vdsSelectPicCb(void* ctx, void* rec, void* arg, int* flag) {
    auto* h = static_cast<ALG_VDS_HANDLE*>(ctx);
    if (flag != nullptr) *flag = 1;
    uint32_t idx = 0xffffffffu;
    if (rec != nullptr) std::memcpy(&idx, static_cast<uint8_t*>(rec) + 64, 4);
    ALG_VDS_CHANNEL* c = idx < 4 ? h->chns[idx] : nullptr;
    if (c == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "channel[%d] is invalid\n", static_cast<int>(idx));
        return -1;
    }
    OSA_mutexLock(c->lock);
    if (c->selCb != nullptr) c->selCb(c->selCtx, rec, arg, flag);
    OSA_mutexUnlock(c->lock);
    return 0;
}

// ---- service operations ---------------------------------------------------------------------

ALG_VDS_CHANNEL* liveChannel(ALG_VDS_SERVICE* s) {
    if (s == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid args, hService:%p\n", static_cast<void*>(s));
        return nullptr;
    }
    if (s->priv == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "pService is null\n");
        return nullptr;
    }
    ALG_VDS_CHANNEL* c = s->priv->chn;
    if (c == nullptr || c->owner == nullptr || c->owner->plugin == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "please check alg init\n");
        return nullptr;
    }
    return c;
}

int OpSetEnable(ALG_VDS_SERVICE* s, uint8_t enable) {
    ALG_VDS_CHANNEL* c = liveChannel(s);
    if (c == nullptr) return -1;
    auto fn = ZVIVS_SLOT(ZVIVS_SetEnableFn, c->owner->plugin, ZVIVS_SLOT_SET_ENABLE);
    int st = fn != nullptr ? fn(ZVIVS_CI(c->owner->plugin), enable) : -1;
    if (st != 0) DSP_LOG(OSA_LOG_ERR, "SetEnable fail, status:%d\n", st);
    return st == 0 ? 0 : -1;
}

int OpSetChnParam(ALG_VDS_SERVICE* s, uint32_t value) {
    ALG_VDS_CHANNEL* c = liveChannel(s);
    if (c == nullptr) return -1;
    alignas(8) uint8_t cmd[64] = {};
    uint32_t w[4] = {64, ZVIVS_VDS_ALG_CHN_VALUE, c->index, value};
    std::memcpy(cmd, w, sizeof w);
    int st = updateAlgInfo(c->owner, cmd);
    if (st != 0) DSP_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo fail, status:%d\n", st);
    return st == 0 ? 0 : -1;
}

int OpSetChnParamWait(ALG_VDS_SERVICE* s, uint32_t value, uint32_t timeoutMs) {
    if (OpSetChnParam(s, value) != 0) return -1;
    ALG_VDS_CHANNEL* c = s->priv->chn;
    uint32_t waited = 0;
    for (;;) {
        OSA_mutexLock(c->lock);
        bool idle = c->submitted == c->released;
        OSA_mutexUnlock(c->lock);
        if (idle) return 0;
        if (waited >= timeoutMs) return timeoutMs != 0 ? -2 : 0;
        OSA_msleep(50);
        waited += 50;
    }
}

int OpProcessImage(ALG_VDS_SERVICE* s, int count, ZVIVS_IMAGE_S** images, ZVIVS_RESULT_S* result) {
    if (s == nullptr || images == nullptr || count <= 0) {
        DSP_LOG(OSA_LOG_ERR, "invalid args, hService:%p ppImage:%p\n", static_cast<void*>(s),
                static_cast<void*>(images));
        return -1;
    }
    if (s->priv == nullptr || s->priv->chn == nullptr || s->priv->chn->owner->plugin == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "channel is invalid\n");
        return -1;
    }
    ALG_VDS_PRIV* p = s->priv;
    ALG_VDS_CHANNEL* c = p->chn;
    ALG_VDS_HANDLE* h = c->owner;
    auto proc = ZVIVS_SLOT(ZVIVS_ProcessImageMultiFn, h->plugin, ZVIVS_SLOT_PROCESS_IMAGE_MULTI);
    if (proc == nullptr) return -1;
    if (capsField<uint32_t>(h, ZVIVS_CAPS_SCHEDULE_MODE) == 2) {
        if (count != 1) {
            DSP_LOG(OSA_LOG_ERR, "imageNum:%d > %d, not support\n", count, 1);
            return -1;
        }
        auto* link = static_cast<ImagePriv*>(IVF_memAlloc(sizeof(ImagePriv)));
        if (link == nullptr) {
            DSP_LOG(OSA_LOG_ERR, "alloc image priv fail\n");
            return -1;
        }
        link->priv = p;
        link->chn = c;
        link->prevHostPriv = images[0]->hostPriv;
        images[0]->hostPriv = link;
        images[0]->cameraId = c->index;
        // Counted and listed before the call: the plug-in may release the image before it returns.
        auto* head = reinterpret_cast<ImagePriv*>(p->heldHead);
        OSA_mutexLock(c->lock);
        link->next = head;
        link->prev = head->prev;
        head->prev->next = link;
        head->prev = link;
        c->submitted++;
        p->submitted++;
        OSA_mutexUnlock(c->lock);
        int st = proc(h->plugin, 1, images, result);
        if (st != 0) {
            DSP_LOG(OSA_LOG_ERR, "ProcessImageMulti fail, status:%d\n", st);
            images[0]->hostPriv = link->prevHostPriv;
            OSA_mutexLock(c->lock);
            linkUnlist(link);
            c->submitted--;
            p->submitted--;
            OSA_mutexUnlock(c->lock);
            IVF_memFree(link);
            return -1;
        }
        return 0;
    }
    if (result == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "sync mode, pResult is null\n");
        return -1;
    }
    int st = proc(h->plugin, count, images, result);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "ProcessImageMulti fail, status:%d\n", st);
        return -1;
    }
    OSA_mutexLock(c->lock);
    c->submitted += count, c->released += count, c->received += count;
    p->submitted += count, p->released += count, p->received += count;
    OSA_mutexUnlock(c->lock);
    return 0;
}

int OpUpdateAlgorithmInfo(ALG_VDS_SERVICE* s, void* cmd) {
    if (s == nullptr || cmd == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid args, hService:%p pAlgInfo:%p\n", static_cast<void*>(s), cmd);
        return -1;
    }
    ALG_VDS_CHANNEL* c = liveChannel(s);
    if (c == nullptr) return -1;
    int st = updateAlgInfo(c->owner, cmd);
    if (st != 0) DSP_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo fail, status:%d\n", st);
    return st == 0 ? 0 : -1;
}

int OpGetVersion(ALG_VDS_SERVICE* s, void* version) {
    if (s == nullptr || version == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid args, hService:%p pVersion:%p\n", static_cast<void*>(s),
                version);
        return -1;
    }
    ALG_VDS_CHANNEL* c = liveChannel(s);
    if (c == nullptr) return -1;
    auto fn = ZVIVS_SLOT(ZVIVS_GetVersionFn, c->owner->plugin, ZVIVS_SLOT_GET_VERSION);
    int st = fn != nullptr ? fn(ZVIVS_CI(c->owner->plugin), version) : -1;
    if (st != 0) DSP_LOG(OSA_LOG_ERR, "GetVersion fail, status:%d\n", st);
    return st == 0 ? 0 : -1;
}

int OpGetCap(ALG_VDS_SERVICE* s, void* caps) {
    if (s == nullptr || caps == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid args, hService:%p pCap:%p\n", static_cast<void*>(s), caps);
        return -1;
    }
    ALG_VDS_CHANNEL* c = liveChannel(s);
    if (c == nullptr) return -1;
    std::memcpy(caps, c->owner->caps, ZVIVS_CAPS_SIZE);
    return 0;
}

int OpRegCallback(ALG_VDS_SERVICE* s, uint32_t type, void* fn) {
    if (s == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid args, hService:%p\n", static_cast<void*>(s));
        return -1;
    }
    if (s->priv == nullptr || s->priv->chn == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "pService is null\n");
        return -1;
    }
    ALG_VDS_PRIV* p = s->priv;
    OSA_mutexLock(p->chn->lock);
    switch (type) {
        case ALG_VDS_CB_RESULT:
            p->resultCb = reinterpret_cast<ALG_VDS_RESULT_CB>(fn);
            break;
        case ALG_VDS_CB_IMAGE_RELEASE:
            p->imageReleaseCb = reinterpret_cast<ALG_VDS_IMAGE_RELEASE_CB>(fn);
            break;
        case ALG_VDS_CB_SELECT_PIC:
            p->chn->selCb = reinterpret_cast<ALG_VDS_SELECT_PIC_CB>(fn);
            p->chn->selCtx = p->userCtx;
            break;
        default:
            DSP_LOG(OSA_LOG_WARN, "not support cb type %d\n", static_cast<int>(type));
            break;
    }
    OSA_mutexUnlock(p->chn->lock);
    return 0;
}

int OpDebug(ALG_VDS_SERVICE* s, int argc, char** argv) {
    ALG_VDS_CHANNEL* c = liveChannel(s);
    if (c == nullptr) return -1;
    auto fn = ZVIVS_SLOT(ZVIVS_DebugFn, c->owner->plugin, ZVIVS_SLOT_DEBUG);
    int st = fn != nullptr ? fn(ZVIVS_CI(c->owner->plugin), argc, argv) : -1;
    if (st != 0) DSP_LOG(OSA_LOG_ERR, "Debug fail, status:%d\n", st);
    return st == 0 ? 0 : -1;
}

int OpConsole(ALG_VDS_SERVICE* s, int argc, char** argv) {
    if (s == nullptr || (argc > 0 && argv == nullptr)) {
        DSP_LOG(OSA_LOG_ERR, "invalid args, hService:%p argv:%p\n", static_cast<void*>(s),
                static_cast<void*>(argv));
        return -1;
    }
    ALG_VDS_CHANNEL* c = liveChannel(s);
    if (c == nullptr) return -1;
    char text[1024];
    size_t used = 0;
    text[0] = '\0';
    for (int i = 0; i < argc; ++i) {
        size_t n = argv[i] != nullptr ? std::strlen(argv[i]) : 0;
        size_t need = n + (i > 0 ? 1 : 0);
        if (n >= 1023 || used + need + 1 > sizeof text) {
            DSP_LOG(OSA_LOG_ERR, "command sting is too long\n");
            return -1;
        }
        if (i > 0) text[used++] = ' ';
        std::memcpy(text + used, argv[i], n);
        used += n;
        text[used] = '\0';
    }
    DSP_LOG(OSA_LOG_INFO, "%s %s\n", "console", text);
    auto fn = ZVIVS_SLOT(ZVIVS_SetParamConsoleFn, c->owner->plugin, ZVIVS_SLOT_SET_PARAM_CONSOLE);
    int st = fn != nullptr ? fn(ZVIVS_CI(c->owner->plugin), text) : -1;
    if (st != 0) DSP_LOG(OSA_LOG_ERR, "SetParamConsole fail, status:%d\n", st);
    return st == 0 ? 0 : -1;
}

// ---- service core ---------------------------------------------------------------------------

void ALG_vdsCoreDeInit(ALG_VDS_SERVICE* s) {
    ALG_VDS_PRIV* p = s->priv;
    if (p == nullptr) return;
    if (p->thr != nullptr) {
        p->stop.store(1);
        OSA_quePut(p->que, nullptr, OSA_TIMEOUT_FOREVER);
        int i = 0;
        for (; i < 100 && p->running.load(); ++i) OSA_msleep(10);
        if (i == 100) DSP_LOG(OSA_LOG_WARN, "getResultTask exit timeout\n");
        OSA_thrDelete(p->thr);
    }
    if (p->que != nullptr) {
        void* e = nullptr;
        while (OSA_queGet(p->que, &e, 0) == 0)  // results nobody took go back to the plug-in
            if (e != nullptr) releaseResult(p->chn->owner, static_cast<ZVIVS_RESULT_S*>(e));
        OSA_queDelete(p->que);
    }
    p->~ALG_VDS_PRIV();
    OSA_memUFree(p);
    s->priv = nullptr;
}

int ALG_vdsCoreInit(const ALG_VDS_CREATE_PARAM* param, ALG_VDS_CHANNEL* c, ALG_VDS_SERVICE* s) {
    void* mem = OSA_memUCallocAlign(sizeof(ALG_VDS_PRIV), 0);
    if (mem == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "OSA_memCalloc fail\n");
        return -1;
    }
    auto* p = new (mem) ALG_VDS_PRIV();
    auto* head = reinterpret_cast<ImagePriv*>(p->heldHead);
    head->next = head->prev = head;
    p->chn = c;
    p->userCtx = param->userCtx;
    s->priv = p;
    OSA_QueAttrs qa{};
    qa.maxElems = 10;
    if (OSA_queCreate(&qa, &p->que) != 0) {
        DSP_LOG(OSA_LOG_ERR, "OSA_queCreate fail\n");
        p->que = nullptr;
        ALG_vdsCoreDeInit(s);
        return -1;
    }
    p->running.store(1);  // until the thread itself says otherwise
    if (DSP_thrCreateMid(resultTask, p, "alg_vds_core_get_result_task", OSA_SCHED_FIFO, &p->thr) !=
        0) {
        DSP_LOG(OSA_LOG_ERR, "OSA_thrCreateEx fail\n");
        p->thr = nullptr;
        p->running.store(0);
        ALG_vdsCoreDeInit(s);
        return -1;
    }
    s->chnIndex = c->index;
    s->OpSetEnable = OpSetEnable;
    s->OpSetChnParam = OpSetChnParam;
    s->OpSetChnParamWait = OpSetChnParamWait;
    s->OpProcessImage = OpProcessImage;
    s->OpUpdateAlgorithmInfo = OpUpdateAlgorithmInfo;
    s->OpGetVersion = OpGetVersion;
    s->OpGetCap = OpGetCap;
    s->OpRegCallback = OpRegCallback;
    s->OpDebug = OpDebug;
    s->OpConsole = OpConsole;
    ALG_VDS_HANDLE* h = c->owner;
    if (h->plugin == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "pHandle is null\n");
        return 0;
    }
    ZVIVS_CB_PAIR done{reinterpret_cast<void*>(ALG_vdsProcessDoneCb), h};
    ZVIVS_CB_PAIR rel{reinterpret_cast<void*>(ALG_vdsReleaseImageCb), h};
    ZVIVS_CB_PAIR sig{reinterpret_cast<void*>(ALG_vdsInputSignalCb), h};
    alignas(8) uint8_t sp[128] = {};
    ZVIVS_CB_PAIR sel{reinterpret_cast<void*>(ALG_vdsSelectPicCb), h};
    std::memcpy(sp, &sel, sizeof sel);
    auto regDone = ZVIVS_SLOT(ZVIVS_RegCbFn, h->plugin, ZVIVS_SLOT_REG_PROCESS_DONE);
    auto regRel = ZVIVS_SLOT(ZVIVS_RegCbFn, h->plugin, ZVIVS_SLOT_REG_RELEASE_IMAGE);
    auto regSig = ZVIVS_SLOT(ZVIVS_RegCbFn, h->plugin, ZVIVS_SLOT_REG_INPUT_SIGNAL);
    auto regSp = ZVIVS_SLOT(ZVIVS_RegInputSpFn, h->plugin, ZVIVS_SLOT_REG_INPUT_SP);
    if (regDone == nullptr || regDone(h->plugin, &done) != 0)
        DSP_LOG(OSA_LOG_ERR, "RegProcessDoneCallBack fail\n");
    if (regRel == nullptr || regRel(h->plugin, &rel) != 0)
        DSP_LOG(OSA_LOG_ERR, "RegReleaseImageCallBack fail\n");
    if (regSig == nullptr || regSig(h->plugin, &sig) != 0)
        DSP_LOG(OSA_LOG_ERR, "RegInputSignalCallback fail\n");
    if (regSp == nullptr || regSp(h->plugin, sp) != 0)
        DSP_LOG(OSA_LOG_ERR, "RegSelectPicCallback fail\n");
    return 0;
}

bool sameFiles(const ALG_VDS_HANDLE* h, const ALG_VDS_CREATE_PARAM* p) {
    return std::strncmp(h->libPath, p->algLibPath, 128) == 0 &&
           std::strncmp(h->cfgPath, p->cfgFilePath != nullptr ? p->cfgFilePath : "", 128) == 0;
}

int create(VdsKind& k, const ALG_VDS_CREATE_PARAM* param, ALG_VDS_SERVICE** out) {
    if (param == nullptr || out == nullptr || param->algLibPath == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid args, pParam:%p ppService:%p\n",
                static_cast<const void*>(param), static_cast<void*>(out));
        return -1;
    }
    std::lock_guard<std::mutex> lock(k.lock);
    auto* s = static_cast<ALG_VDS_SERVICE*>(OSA_memUCallocAlign(sizeof(ALG_VDS_SERVICE), 0));
    if (s == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "alloc pService fail\n");
        return -1;
    }
    ALG_VDS_HANDLE* h = nullptr;
    if (param->share) {
        for (ALG_VDS_HANDLE* c = k.list; c != nullptr && h == nullptr; c = c->next) {
            if (!sameFiles(c, param)) continue;
            if (k.ptd) {
                h = c;
                break;
            }
            uint64_t fm = capsField<uint64_t>(c, ZVIVS_CAPS_FUNC_MASK);
            if (capsField<uint32_t>(c, ZVIVS_CAPS_PIPELINE_TYPE) == param->pipelineType &&
                capsField<uint32_t>(c, ZVIVS_CAPS_SCHEDULE_MODE) == param->scheduleMode &&
                capsField<uint32_t>(c, ZVIVS_CAPS_SOURCE_MODE) == param->sourceMode &&
                (fm & param->funcMask) == param->funcMask && c->chnUsed < c->chnLimit)
                h = c;
        }
    }
    bool newHandle = false;
    if (h == nullptr) {
        void* mem = OSA_memUCallocAlign(sizeof(ALG_VDS_HANDLE), 0);
        if (mem == nullptr) {
            DSP_LOG(OSA_LOG_ERR, "alloc pHandle fail\n");
            OSA_memUFree(s);
            return -1;
        }
        h = new (mem) ALG_VDS_HANDLE();
        h->orphans.next = h->orphans.prev = &h->orphans;
        h->kind = &k;
        h->chnLimit = param->chnLimit == 0 || param->chnLimit > 4 ? 4 : param->chnLimit;
        if (initVdsHandle(h, param) != 0) {
            freeHandle(h);
            OSA_memUFree(s);
            return -1;
        }
        h->next = nullptr;
        ALG_VDS_HANDLE** tail = &k.list;
        while (*tail != nullptr) tail = &(*tail)->next;
        *tail = h;
        newHandle = true;
    }
    ALG_VDS_CHANNEL* c = nullptr;
    if (k.ptd && h->chnUsed > 0) {
        for (ALG_VDS_CHANNEL* x : h->chns)
            if (x != nullptr) {
                c = x;
                break;
            }
    } else {
        c = newChannel(h);
        if (c != nullptr) {
            if (k.ptd) {
                DSP_LOG(OSA_LOG_INFO, "init ptd channel\n");
            } else if (sendCmd(h, 128, ZVIVS_VDS_ALG_CHN_ADD,
                               {{8, c->index}, {12, param->sourceMode}, {16, param->cameraWord}}) !=
                       0) {
                DSP_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo fail\n");
                DSP_LOG(OSA_LOG_ERR, "initVdsChannel fail\n");
                dropChannel(c);
                c = nullptr;
            } else {
                DSP_LOG(OSA_LOG_INFO, "init bmd channel\n");
            }
        }
    }
    if (c == nullptr) {
        if (newHandle) teardownHandle(h);
        OSA_memUFree(s);
        return -1;
    }
    c->refs++;
    if (ALG_vdsCoreInit(param, c, s) != 0) {
        if (--c->refs == 0) teardownChannel(c);
        if (newHandle || h->chnUsed == 0) teardownHandle(h);
        OSA_memUFree(s);
        return -1;
    }
    *out = s;
    return 0;
}

int destroy(VdsKind& k, ALG_VDS_SERVICE* s) {
    if (s == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid args, pService:%p\n", static_cast<void*>(s));
        return -1;
    }
    std::lock_guard<std::mutex> lock(k.lock);
    ALG_VDS_PRIV* p = s->priv;
    if (p != nullptr) {
        ALG_VDS_CHANNEL* c = p->chn;
        int i = 0;
        for (; i < 100; ++i) {
            OSA_mutexLock(c->lock);
            bool done = p->submitted == p->released;
            OSA_mutexUnlock(c->lock);
            if (done) break;
            OSA_msleep(10);
        }
        if (i == 100) DSP_LOG(OSA_LOG_WARN, "wait service exit timeout\n");
        // Images the plug-in still holds must not point at this service any more.
        auto* head = reinterpret_cast<ImagePriv*>(p->heldHead);
        OSA_mutexLock(c->lock);
        {
            ALG_VDS_HANDLE* oh = c->owner;
            std::lock_guard<std::mutex> ol(oh->orphanLock);
            for (ImagePriv* l = head->next; l != head;) {
                ImagePriv* n = l->next;
                l->priv = nullptr;
                if (c->refs == 1) l->chn = nullptr;  // the channel goes with this service
                l->next = &oh->orphans;
                l->prev = oh->orphans.prev;
                oh->orphans.prev->next = l;
                oh->orphans.prev = l;
                l = n;
            }
        }
        head->next = head->prev = head;
        OSA_mutexUnlock(c->lock);
        c->refs--;
        ALG_vdsCoreDeInit(s);
        ALG_VDS_HANDLE* h = c->owner;
        if (c->refs == 0) teardownChannel(c);
        if (h->chnUsed == 0) teardownHandle(h);
    }
    OSA_memUFree(s);
    return 0;
}

}  // namespace

extern "C" {

int ALG_vdsBmdCreate(const ALG_VDS_CREATE_PARAM* param, ALG_VDS_SERVICE** service) {
    return create(g_bmd, param, service);
}
int ALG_vdsBmdDestroy(ALG_VDS_SERVICE* service) {
    return destroy(g_bmd, service);
}
int ALG_vdsPtdCreate(const ALG_VDS_CREATE_PARAM* param, ALG_VDS_SERVICE** service) {
    return create(g_ptd, param, service);
}
int ALG_vdsPtdDestroy(ALG_VDS_SERVICE* service) {
    return destroy(g_ptd, service);
}

}  // extern "C"
