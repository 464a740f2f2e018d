#include "app/workflows/wkfl_frame.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "platform/path/CameraPath.h"

static_assert(sizeof(WKFL_FRAME_REC) == WKFL_FRAME_REC_SIZE, "frame descriptor is 112 bytes");
static_assert(sizeof(SubIliParam) == 80, "creation parameters are 80 bytes");

namespace kv::wkfl {
// The program's own entries of the plug-in's names (WkflBuiltin.cpp).
int builtinSetCfgFile(const char* path);
int builtinInit(void);
int builtinGetCap(void* caps);
int builtinCreateHandle(void** h, void* caps);
int builtinUnInit(void);
}  // namespace kv::wkfl

#ifndef KV_GIT_HASH
#define KV_GIT_HASH "unknown"
#endif

namespace {

using namespace kv::wkfl;

template <typename T>
T slotAt(const void* h, size_t off) {
    T fn;
    std::memcpy(&fn, reinterpret_cast<const uint8_t*>(h) + off, sizeof fn);
    return fn;
}

}  // namespace

extern "C" {

int WKFL_frameCheck(const void* obj, const WKFL_FRAME_CONST* k) {
    if (obj == nullptr) {
        if (k->txtNullObj != nullptr) DSP_LOG(OSA_LOG_ERR, "%s", k->txtNullObj);
        return -1;
    }
    const auto* f = static_cast<const WKFL_FRAME*>(obj);
    if (f->magic != k->magic || f->k != k) {
        if (k->txtMagic != nullptr) DSP_LOG(OSA_LOG_ERR, k->txtMagic, static_cast<int>(f->chn));
        return -1;
    }
    return 0;
}

void WKFL_frameInit(WKFL_FRAME* f, const WKFL_FRAME_CONST* k, const SubIliParam* param) {
    f->magic = k->magic;
    f->k = k;
    f->param = *param;
    f->comm.OpControl = reinterpret_cast<int (*)(void*, uint32_t)>(param->OpControl);
    f->comm.ctrlUser = param->service;
}

int WKFL_frameReadCfg(WKFL_FRAME* f) {
    // the service's channel first: the product entry is looked up by type and channel
    if (ANLS_svcCfgGet(f->param.srvId, &f->svcCfg) != 0) return -2;
    f->chn = static_cast<uint16_t>(f->svcCfg.chnId);
    std::memset(&f->pdCfg, 0, sizeof f->pdCfg);
    f->pdCfg.algType = f->param.sceneType;
    f->pdCfg.chnId = f->svcCfg.chnId;
    if (ANLS_pdCfgGetInfo(&f->pdInfo, &f->pdCfg) != 0) return -1;
    return 0;
}

void WKFL_frameFindPush(WKFL_FRAME* f) {
    f->pushResult =
        reinterpret_cast<ZVOP_INTER_AI_pushResultFn>(DSP_tryToGetSDK("ZVOP_INTER_AI_pushResult"));
}

// ---- plug-in ------------------------------------------------------------------------------------
int WKFL_vdsOpen(WKFL_FRAME* f, const char* libPath, int dlopen) {
    std::memset(&f->ops, 0, sizeof f->ops);
    if (!dlopen) {
        f->ops.SetCfgFile = builtinSetCfgFile;
        f->ops.Init = builtinInit;
        f->ops.GetCap = builtinGetCap;
        f->ops.CreateHandle = builtinCreateHandle;
        f->ops.UnInit = builtinUnInit;
        return 0;
    }
    if (libPath == nullptr || std::strlen(libPath) >= sizeof f->libPath) return -1;
    if (ADL_vdsOpen(libPath, &f->ops) != 0) return -1;
    std::snprintf(f->libPath, sizeof f->libPath, "%s", libPath);
    f->libOpen = 1;
    // A file without one of the entries the bring-up calls is refused like a failing call.
    if (f->ops.SetCfgFile == nullptr || f->ops.Init == nullptr || f->ops.GetCap == nullptr ||
        f->ops.CreateHandle == nullptr || f->ops.UnInit == nullptr) {
        ADL_vdsClose(f->libPath);
        f->libOpen = 0;
        std::memset(&f->ops, 0, sizeof f->ops);
        return -1;
    }
    return 0;
}

int WKFL_vdsSetCfgFile(WKFL_FRAME* f, const char* path) {
    if (f->ops.SetCfgFile == nullptr) return -1;
    std::string resolved = path != nullptr ? kv::cameraPath(path) : std::string();
    return f->ops.SetCfgFile(path != nullptr ? resolved.c_str() : nullptr);
}

int WKFL_vdsCfgInCaps(WKFL_FRAME* f, const char* path) {
    std::string resolved = kv::cameraPath(path != nullptr ? path : "");
    if (resolved.size() >= sizeof f->cfgPath) return -1;
    std::memcpy(f->cfgPath, resolved.c_str(), resolved.size() + 1);
    f->caps.pcfg_file = f->cfgPath;
    return 0;
}

int WKFL_vdsInit(WKFL_FRAME* f) {
    if (f->ops.Init == nullptr) return -1;
    int rc = f->ops.Init();
    if (rc == 0) f->inited = 1;
    return rc;
}

int WKFL_vdsGetCap(WKFL_FRAME* f) {
    if (f->ops.GetCap == nullptr) return -1;
    const char* cfg = f->caps.pcfg_file;
    std::memset(&f->caps, 0, sizeof f->caps);
    f->caps.pcfg_file = cfg;
    f->caps.byte_size = sizeof f->caps;
    return f->ops.GetCap(&f->caps);
}

int WKFL_vdsCreateHandle(WKFL_FRAME* f) {
    if (f->ops.CreateHandle == nullptr) return -1;
    void* h = nullptr;
    int rc = f->ops.CreateHandle(&h, &f->caps);
    if (rc == 0) f->handle = static_cast<ivs_handle_t*>(h);
    return rc;
}

int WKFL_vdsRegister(WKFL_FRAME* f, size_t slot, void* fn) {
    if (f->handle == nullptr) return -1;
    auto reg = slotAt<int (*)(void*, const zvivs_cb_info_t*)>(f->handle, slot);
    if (reg == nullptr) return -1;
    zvivs_cb_info_t cb{fn, f};
    return reg(f->handle, &cb);
}

int WKFL_vdsHasSlots(const WKFL_FRAME* f, const size_t* slots, size_t count) {
    return wkfl::hasSlots(f->handle, slots, count) ? 1 : 0;
}

int WKFL_vdsDestroy(WKFL_FRAME* f) {
    if (f->handle == nullptr) return 0;
    if (f->handle->common.Destroy == nullptr) return -1;  // nothing can end the handle's threads
    int rc = f->handle->common.Destroy((&(f->handle)->common));
    if (rc == 0) f->handle = nullptr;
    return rc;
}

int WKFL_vdsUnInit(WKFL_FRAME* f) {
    int rc = 0;
    if (f->inited && f->ops.UnInit != nullptr) rc = f->ops.UnInit();
    f->inited = 0;
    if (f->libOpen) {
        ADL_vdsClose(f->libPath);
        f->libOpen = 0;
    }
    return rc;
}

// ---- slots
// ----------------------------------------------------------------------------------------
int WKFL_frameSlotsInit(WKFL_FRAME* f, uint32_t descBytes, uint32_t resultBytes) {
    const uint16_t n = f->k->slotNum;
    if (WKFL_comm_frameQueInit(&f->comm, n) != 0) return -2;
    f->slots = static_cast<WKFL_SLOT*>(OSA_memUCallocAlign(sizeof(WKFL_SLOT) * n, 0));
    if (f->slots == nullptr) {
        WKFL_comm_frameQueDeinit(&f->comm);
        return -1;
    }
    f->slotNum = n;
    for (uint16_t i = 0; i < n; ++i) {
        WKFL_SLOT& s = f->slots[i];
        s.index = i;
        s.desc = static_cast<uint8_t*>(OSA_memUCallocAlign(descBytes, 0));
        if (s.desc == nullptr) break;
        if (resultBytes > 0) {
            s.result = IVF_memAlloc(resultBytes);
            if (s.result == nullptr) break;
            s.preallocated = 1;
        }
        if (OSA_quePut(f->comm.hFrameQueFree, &s, OSA_TIMEOUT_NONE) != 0) break;
        if (i + 1 == n) return 0;
    }
    WKFL_frameSlotsFree(f);
    return -1;
}

void WKFL_frameSlotsFree(WKFL_FRAME* f) {
    WKFL_comm_frameQueDeinit(&f->comm);
    if (f->slots == nullptr) return;
    for (uint16_t i = 0; i < f->slotNum; ++i) {
        WKFL_SLOT& s = f->slots[i];
        if (s.result != nullptr) IVF_memFree(s.result);
        if (s.desc != nullptr) OSA_memUFree(s.desc);
    }
    OSA_memUFree(f->slots);
    f->slots = nullptr;
    f->slotNum = 0;
}

WKFL_SLOT* WKFL_frameSlotTake(WKFL_FRAME* f, uint32_t resultBytes) {
    void* e = nullptr;
    if (OSA_queGet(f->comm.hFrameQueFree, &e, OSA_TIMEOUT_NONE) != 0 || e == nullptr)
        return nullptr;
    auto* s = static_cast<WKFL_SLOT*>(e);
    if (resultBytes > 0) {
        if (s->result == nullptr) s->result = IVF_memAlloc(resultBytes);
        if (s->result == nullptr) {
            OSA_quePut(f->comm.hFrameQueFree, s, OSA_TIMEOUT_FOREVER);
            return nullptr;
        }
        std::memset(s->result, 0, resultBytes);
    }
    s->resultLen = 0;
    return s;
}

int WKFL_frameSlotGive(WKFL_FRAME* f, WKFL_SLOT* s) {
    if (s == nullptr) return -1;
    if (s->result != nullptr && !s->preallocated) {
        IVF_memFree(s->result);
        s->result = nullptr;
    }
    s->resultLen = 0;
    return OSA_quePut(f->comm.hFrameQueFree, s, OSA_TIMEOUT_FOREVER);
}

WKFL_SLOT* WKFL_frameSlotOf(const WKFL_FRAME* f, const void* priv) {
    if (priv == nullptr || f->slots == nullptr) return nullptr;
    auto p = reinterpret_cast<uintptr_t>(priv), base = reinterpret_cast<uintptr_t>(f->slots);
    if (p < base || p >= base + sizeof(WKFL_SLOT) * f->slotNum ||
        (p - base) % sizeof(WKFL_SLOT) != 0)
        return nullptr;
    return static_cast<WKFL_SLOT*>(const_cast<void*>(priv));
}

int WKFL_frameHold(WKFL_FRAME* f, WKFL_SLOT* s) {
    OSA_mutexLock(f->relMutex);
    int rc = -1;
    if (s->holders > 0) {
        s->holders++;
        rc = 0;
    }
    OSA_mutexUnlock(f->relMutex);
    return rc;
}

int WKFL_frameUnhold(WKFL_FRAME* f, WKFL_SLOT* s, int* releaseRc, int* putRc) {
    *releaseRc = 0;
    *putRc = 0;
    OSA_mutexLock(f->relMutex);
    if (s->holders == 0) {
        OSA_mutexUnlock(f->relMutex);
        return -1;
    }
    if (--s->holders > 0) {
        OSA_mutexUnlock(f->relMutex);
        return 0;
    }
    uint32_t seq;
    std::memcpy(&seq, s->desc + 16, 4);
    if (f->param.OpReleaseData != nullptr)
        *releaseRc = f->param.OpReleaseData(f->param.service, seq);
    s->rztFlags &= ~1u;
    *putRc = WKFL_frameSlotGive(f, s);
    OSA_mutexUnlock(f->relMutex);
    return 1;
}

void WKFL_frameResultHead(void* out, uint32_t length) {
    const WKFL_RESULT_HEAD head{length + 8, 0};
    std::memcpy(out, &head, sizeof head);
}

void WKFL_frameResultOut(void* out, const void* block, uint32_t length) {
    WKFL_frameResultHead(out, length);
    if (block != nullptr && length > 0)
        std::memcpy(static_cast<uint8_t*>(out) + sizeof(WKFL_RESULT_HEAD), block, length);
}

void WKFL_frameNoResult(void* out) {
    const WKFL_RESULT_HEAD head{0, 0};
    std::memcpy(out, &head, sizeof head);
}

int WKFL_frameGetResult(WKFL_FRAME* f, void* out, int32_t waitMs) {
    void* e = nullptr;
    if (OSA_queGet(f->comm.hFrameQueFull, &e, waitMs) != 0 || e == nullptr) return -1;
    auto* s = static_cast<WKFL_SLOT*>(e);
    WKFL_frameResultOut(out, s->result, s->result != nullptr ? s->resultLen : 0);
    return WKFL_frameSlotGive(f, s) == 0 ? 0 : -1;
}

// ---- result thread
// --------------------------------------------------------------------------------
int WKFL_frameThread(OSA_ThrEntry entry, void* arg, const char* name, OSA_ThrHndl* out) {
    int lo = OSA_thrGetMinPri(OSA_SCHED_FIFO), hi = OSA_thrGetMaxPri(OSA_SCHED_FIFO);
    OSA_ThrCreate ta{};
    ta.entry = entry;
    ta.policy = OSA_SCHED_FIFO;
    ta.priority = static_cast<uint16_t>(lo + (hi - lo) / 2);
    ta.user = arg;
    ta.name = name;
    return OSA_thrCreateEx(&ta, out);
}

int WKFL_frameStartThread(WKFL_FRAME* f, OSA_ThrEntry entry, void* arg) {
    if (f->comm.resultTask.hSem == nullptr && OSA_semCreate(0, &f->comm.resultTask.hSem) != 0) {
        f->comm.resultTask.hSem = nullptr;
        return -2;
    }
    __atomic_store_n(&f->comm.resultTask.quit, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&f->comm.resultTask.running, 1, __ATOMIC_RELEASE);
    // A name with a format ("WAS_GetResult_%u") gets the channel.
    const char* name = f->k->resultThread;
    char named[32];
    if (name != nullptr && std::strchr(name, '%') != nullptr) {
        std::snprintf(named, sizeof named, name, static_cast<unsigned>(f->svcCfg.chnId));
        name = named;
    }
    int rc = WKFL_frameThread(entry, arg, name, &f->comm.resultTask.hThr);
    if (rc != 0) {
        f->comm.resultTask.hThr = nullptr;
        __atomic_store_n(&f->comm.resultTask.running, 0, __ATOMIC_RELEASE);
        return rc;
    }
    f->threadStarted = 1;
    return 0;
}

int WKFL_frameStopThread(WKFL_FRAME* f, int* deleteRc) {
    if (deleteRc != nullptr) *deleteRc = 0;
    if (!f->threadStarted) return 0;
    __atomic_store_n(&f->comm.resultTask.quit, 1, __ATOMIC_RELEASE);
    int rc = OSA_semPost(f->comm.resultTask.hSem);
    if (rc != 0) return rc;
    const WKFL_MODULE* m = f->mod;
    if (m != nullptr && m->threadWait.fmt != nullptr) {
        for (int i = 0; i < 10 && __atomic_load_n(&f->comm.resultTask.running, __ATOMIC_ACQUIRE);
             ++i) {
            wkfl::say(f, m->threadWait, 0, m->deleteName);
            OSA_msleep(50);
        }
    }
    const int del = OSA_thrDelete(f->comm.resultTask.hThr);  // waits until the thread has ended
    if (deleteRc != nullptr) *deleteRc = del;
    f->comm.resultTask.hThr = nullptr;
    f->threadStarted = 0;
    return 0;
}

int WKFL_frameQuitting(const WKFL_FRAME* f) {
    return __atomic_load_n(&f->comm.resultTask.quit, __ATOMIC_ACQUIRE);
}

int WKFL_frameDeleteSem(WKFL_FRAME* f) {
    const int rc = f->comm.resultTask.hSem != nullptr ? OSA_semDelete(f->comm.resultTask.hSem) : 0;
    f->comm.resultTask.hSem = nullptr;
    return rc;
}

int WKFL_framePostDone(WKFL_FRAME* f) {
    return f->comm.resultTask.hSem != nullptr ? OSA_semPost(f->comm.resultTask.hSem) : -1;
}

// ---- pictures and per-frame records -------------------------------------------------------------
// ------------------------------------------------------------
uint32_t WKFL_framePicture(const WKFL_FRAME_REC* d, int32_t planes, uint32_t rate, void* priv,
                           void* perFrame, zvivs_pic_v2_t* img) {
    std::memset(img, 0, sizeof *img);
    const uint32_t colour = d->format == 3 ? 12u : d->format == 4 ? 15u : 0u;
    img->width = d->width, img->height = d->height, img->stride = d->stride;
    img->channel = planes;
    img->color_space = static_cast<int32_t>(colour);
    img->uv_stride = d->stride;
    img->fps = static_cast<int32_t>(rate);
    if (colour != 0) {
        const uint64_t plane = static_cast<uint64_t>(d->stride) * d->height;
        img->buffer_addr1.addr1 = reinterpret_cast<void*>(static_cast<uintptr_t>(d->virAddr));
        img->buffer_addr1.addr2 =
            reinterpret_cast<void*>(static_cast<uintptr_t>(d->virAddr + plane));
        img->buffer_addr2.addr1 = static_cast<uintptr_t>(d->phyAddr);
        img->buffer_addr2.addr2 = d->phyAddr != 0 ? static_cast<uintptr_t>(d->phyAddr + plane) : 0;
    }
    img->priv = priv;
    img->per_frame_cfg = perFrame;
    img->byte_size = sizeof *img;
    img->index = d->frmSeq;
    return colour;
}

void WKFL_frameFuncMask(WKFL_FUNC_MASK* m, uint64_t mask) {
    std::memset(m, 0, sizeof *m);
    m->byte_size = sizeof *m;
    m->mask = mask;
}

void WKFL_framePerFrame(zvivs_vds_per_frame_cfg_t* c, WKFL_FUNC_MASK* m) {
    std::memset(c, 0, sizeof *c);
    c->byte_size = sizeof *c;
    c->type = ZVIVS_PFC_KIND_OBJECTS;
    c->func_mask = m;
}

void WKFL_frameRule(zvivs_rule_cfg_t* r, uint32_t id, uint32_t type, uint32_t enable,
                    void* geometry, void* function) {
    r->byte_size = sizeof *r;
    r->rule_id = id;
    r->base_type = type;
    r->rule_en = enable;
    r->base_info = geometry;
    r->function_nr = 1;
    r->function_info_ptr[0] = function;
}

void WKFL_frameRegion(zvivs_alert_region_info_t* g, const void* polyline) {
    g->word0 = sizeof *g;
    std::memcpy(&g->alert_region, polyline, sizeof g->alert_region);
}

void WKFL_frameAlgHead(void* rec, uint32_t size, uint32_t type) {
    const zvivs_vds_algorithm_t head{size, type};
    std::memcpy(rec, &head, sizeof head);
}

void WKFL_frameRegionFilter(WKFL_REGION_FILTER* r, const void* regions, const void* masks) {
    std::memset(r, 0, sizeof *r);
    WKFL_frameAlgHead(r, sizeof *r, ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_REGION_FILTER);
    r->regions = regions;
    r->masks = masks;
}

void WKFL_frameWholeRegion(void* list) {
    const uint32_t head[2] = {1, 4};
    const int16_t pts[8] = {0, 0, 1023, 0, 1023, 1023, 0, 1023};
    auto* b = static_cast<uint8_t*>(list);
    std::memcpy(b, head, sizeof head);
    std::memcpy(b + sizeof head, pts, sizeof pts);
}

int WKFL_frameAlgCmd(ivs_handle_t* h, void* rec) {
    if (h == nullptr || h->common.UpdateAlgorithmInfo == nullptr) return -1;
    return h->common.UpdateAlgorithmInfo(&h->common, static_cast<zvivs_vds_algorithm_t*>(rec));
}

int WKFL_frameAlgWord(ivs_handle_t* h, uint32_t type, uint32_t value) {
    WKFL_ALG_WORD cmd{};
    cmd.head = zvivs_vds_algorithm_t{sizeof cmd, type};
    cmd.value = value;
    return WKFL_frameAlgCmd(h, &cmd);
}

void WKFL_frameVideoMax(WKFL_VIDEO_INFO* v, uint16_t format, uint32_t rate) {
    std::memset(v, 0, sizeof *v);
    v->width = v->stride = v->uvStride = 3840;
    v->height = 2160;
    v->planes = 2;
    v->colour = format == 3 ? 12 : 15;
    v->rate = rate;
}

int WKFL_frameVideoInfo(ivs_handle_t* h, WKFL_VIDEO_INFO* v) {
    if (h == nullptr || h->common.UpdateVideoInfo == nullptr) return -1;
    return h->common.UpdateVideoInfo(&h->common, v);
}

// ---- formats, console, dumps -------------------------------------------------------------------
int WKFL_frameSetFormat(WKFL_FRAME* f, uint16_t format, uint16_t fps, uint16_t width,
                        uint16_t height) {
    if (f->param.OpSetFormat == nullptr) return -1;
    SI_FORMAT_REQ req{0, format, fps, width, height};
    return f->param.OpSetFormat(f->param.service, &req);
}

int WKFL_frameSetSvcFormat(WKFL_FRAME* f) {
    const ANLS_DATA_FMT& fm = f->svcCfg.viGrpCfg.fmt[0];
    return WKFL_frameSetFormat(f, fm.imgFormat, f->svcCfg.viGrpCfg.fixedFps, fm.imgWidth,
                               fm.imgHeight);
}

void WKFL_frameTagText(uint32_t tag, char out[5]) {
    for (int i = 0; i < 4; ++i) {
        char c = static_cast<char>((tag >> (8 * i)) & 0xff);
        out[i] = c >= 0x20 && c < 0x7f ? c : '?';
    }
    out[4] = '\0';
}

int WKFL_frameWords(const void* body, uint32_t bodyLen, char words[WKFL_WORDS_MAX][WKFL_WORD_LEN],
                    char* argv[WKFL_WORDS_MAX]) {
    if (body == nullptr || bodyLen < 4) return -1;
    uint32_t n;
    std::memcpy(&n, body, 4);
    uint32_t room = (bodyLen - 4) / WKFL_WORD_LEN;
    if (n > WKFL_WORDS_MAX) n = WKFL_WORDS_MAX;
    if (n > room) n = room;
    for (uint32_t i = 0; i < n; ++i) {
        std::memcpy(words[i], static_cast<const uint8_t*>(body) + 4 + i * WKFL_WORD_LEN,
                    WKFL_WORD_LEN);
        words[i][WKFL_WORD_LEN - 1] = '\0';  // a word the sender did not end is cut, never run over
        argv[i] = words[i];
    }
    return static_cast<int>(n);
}

int WKFL_frameDebugRegister(WKFL_FRAME* f, IVF_DebugCmdFunc fn) {
    IVF_DEBUG_ITEM item{};
    std::snprintf(item.dbgName, sizeof item.dbgName, f->k->debugNameFmt, f->k->module, f->chn);
    std::snprintf(f->dbgName, sizeof f->dbgName, "%s", item.dbgName);
    item.user = f;
    item.dbgType = 1;
    item.debugCmdFunc = fn;
    int rc = IVF_debugRegister(&item);
    f->dbgRegistered = rc == 0;
    return rc;
}

int WKFL_frameDebugUnRegister(WKFL_FRAME* f) {
    if (!f->dbgRegistered) return 0;
    f->dbgRegistered = 0;
    return IVF_debugUnRegister(f->dbgName);
}

int WKFL_frameDumpPath(const char* dir, const char* name, char* out, size_t cap) {
    if (dir == nullptr || name == nullptr || out == nullptr || *name == '\0' ||
        std::strchr(name, '/') != nullptr || std::strcmp(name, ".") == 0 ||
        std::strcmp(name, "..") == 0 || dir[0] != '/')
        return -1;
    // Resolve "." and ".." by the words, then require the appdata tree.
    std::vector<std::string> parts;
    std::string word;
    std::string d = std::string(dir) + "/";
    for (char c : d) {
        if (c != '/') {
            word += c;
            continue;
        }
        if (word == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!word.empty() && word != ".") {
            parts.push_back(word);
        }
        word.clear();
    }
    if (parts.size() < 2 || parts[0] != "mnt" || parts[1] != "appdata") return -1;
    std::string logical;
    for (const std::string& p : parts) logical += "/" + p;
    const std::string path = kv::cameraPath(logical) + "/" + name;
    std::string resolved = path;  // without the tree nothing under it exists: by its words
    char top[PATH_MAX];
    const bool tree = ::realpath(kv::cameraPath("/mnt/appdata").c_str(), top) != nullptr;
    const size_t topLen = tree ? std::strlen(top) : 0;
    auto inside = [&](const char* real) {
        return std::strncmp(real, top, topLen) == 0 &&
               (real[topLen] == '\0' || real[topLen] == '/');
    };
    // Every link on the way, the file itself included, is followed before the path is judged: the
    // deepest part that exists must lie inside the tree once resolved, and what follows it does
    // not exist yet, so it holds no link. A part that exists but does not resolve (a link to
    // nowhere) is refused: whatever it is made to point at later would be written through.
    for (size_t end = path.size(); tree; end = path.rfind('/', end - 1)) {
        if (end == std::string::npos || end == 0) return -1;
        const std::string head = path.substr(0, end);
        struct stat st;
        if (::lstat(head.c_str(), &st) != 0) continue;
        char real[PATH_MAX];
        if (::realpath(head.c_str(), real) == nullptr || !inside(real)) return -1;
        resolved = std::string(real) + path.substr(end);
        break;
    }
    if (resolved.size() + 1 > cap) return -1;
    std::memcpy(out, resolved.c_str(), resolved.size() + 1);
    return 0;
}

uint64_t WKFL_frameNowMs(void) {
    return OSA_getTimeOfJiffies();
}

void WKFL_frameHelp(const char* const* lines, size_t count) {
    DSP_LOG(OSA_LOG_INFO, "Build on %s at %s GIT HASH: %s\n", __DATE__, __TIME__, KV_GIT_HASH);
    for (size_t i = 0; i < count; ++i) DSP_LOG(OSA_LOG_INFO, "%s", lines[i]);
}

WkfBox WKFL_frameRow(int (*create)(const SubIliParam*, void**), int (*del)(void*),
                     int (*config)(void*, void*), int (*size)(void*), int (*process)(void*, void*),
                     int (*result)(void*, void*, int32_t), uint16_t cpuMask) {
    WkfBox r{};
    r.OpCreate = create;
    r.OpDelete = del;
    r.OpConfig = config;
    r.OpGetResultSize = size;
    r.OpProcess = process;
    r.OpGetResult = result;
    r.dataThrAttr = SI_THR_ATTR{1, 0, 0, cpuMask, {}};
    r.resultThrAttr = SI_THR_ATTR{1, 0, 0, 0, {}};
    r.viGrp.inDataNum = 1;
    return r;
}

}  // extern "C"

int wkfl::callbacks(WKFL_FRAME* f, const Callback* cbs, size_t count, const char* text,
                    ivs_handle_t* h) {
    return callbacksOn(f, h != nullptr ? h : f->handle, cbs, count, text, f);
}

int wkfl::callbacksOn(WKFL_FRAME* f, const void* h, const Callback* cbs, size_t count,
                      const char* text, void* user) {
    for (size_t i = 0; i < count; ++i) {
        int rc = -1;
        if (h != nullptr) {
            auto reg = slotAt<int (*)(const void*, const zvivs_cb_info_t*)>(h, cbs[i].slot);
            zvivs_cb_info_t cb{cbs[i].fn, user};
            if (reg != nullptr) rc = reg(h, &cb);
        }
        if (rc == 0) continue;
        say(f, cbs[i].fail, rc, text);
        if (!cbs[i].soft) return rc;
    }
    return 0;
}

bool wkfl::hasSlots(const ivs_handle_t* h, const size_t* slots, size_t count) {
    return entriesSet(h, slots, count);
}

bool wkfl::entriesSet(const void* h, const size_t* slots, size_t count) {
    if (h == nullptr) return false;
    for (size_t i = 0; i < count; ++i)
        if (slotAt<void*>(h, slots[i]) == nullptr) return false;
    return true;
}
