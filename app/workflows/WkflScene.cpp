#include "app/workflows/wkfl_scene.h"

#include <cstring>

#include "app/dsp/ivf.h"
#include "app/workflows/wkfl_bytes.h"
#include "platform/sdk/zvop_yuv.h"

namespace {

// A scene module's lines carry its own source name when it has one.
const char* sourceOf(const WKFL_FRAME* f, const char* file) {
    return f != nullptr && f->mod != nullptr && f->mod->logSource != nullptr ? f->mod->logSource
                                                                             : file;
}

}  // namespace

#define SCENE_LOG(level, ...) \
    OSA_logWriteV2((level), DSP_MOD_DSP, sourceOf(f, __FILE__), __LINE__, __VA_ARGS__)

extern "C" {

uint32_t WKFL_sceneObjects(uint8_t tag, const WKFL_SCENE_OBJ* objs, uint32_t n, uint8_t* out) {
    std::memset(out, 0, 32);
    auto q = [](int v) { return static_cast<uint16_t>((v & 0x1FFF) * 8); };
    for (uint32_t i = 0; i < n; ++i) {
        const WKFL_SCENE_OBJ& c = objs[i];
        uint8_t* e = out + 32 + 36 * i;
        std::memset(e, 0, 36);
        e[4] = 1;
        e[8] = static_cast<uint8_t>(c.type);
        WKFL_wr16(e + 10, 28);
        WKFL_wr32(e + 12, c.id);
        e[16] = static_cast<uint8_t>(c.state);
        e[20] = 0x84, e[21] = 16, e[23] = 1;
        WKFL_wr16(e + 28, q(c.cx)), WKFL_wr16(e + 30, q(c.cy)), WKFL_wr16(e + 32, q(c.halfW)),
            WKFL_wr16(e + 34, q(c.halfH));
    }
    const uint32_t len = 32 + 36 * n;
    out[0] = tag;
    WKFL_wr16(out + 2, static_cast<uint16_t>(len));
    out[4] = static_cast<uint8_t>(n);
    return len;
}

}  // extern "C"

namespace wkfl {

int sceneRelease(WKFL_FRAME* f, uint32_t seq, const SceneTexts& t) {
    const SubIliParam& sp = f->param;
    if (sp.OpReleaseData == nullptr) {
        SCENE_LOG(OSA_LOG_ERR, "Parameter [%s.OpReleaseData] is Null, return\n", t.param);
        return -1;
    }
    int st = sp.OpReleaseData(sp.service, seq);
    if (st != 0) SCENE_LOG(OSA_LOG_ERR, "OpReleaseData: Fail [%d], return\n", st);
    return st;
}

int sceneSetFormat(WKFL_FRAME* f, const SceneTexts& t) {
    if (f->param.OpSetFormat == nullptr) {
        SCENE_LOG(OSA_LOG_ERR, "Parameter [%s.OpSetFormat] is Null, return\n", t.param);
        return -1;
    }
    int st = WKFL_frameSetSvcFormat(f);
    if (st != 0) SCENE_LOG(OSA_LOG_ERR, "OpSetFormat: Fail [%d], print only\n", st);
    return 0;
}

int sceneCtrl(WKFL_FRAME* f, uint32_t code, const SceneTexts& t) {
    const SubIliParam& sp = f->param;
    if (sp.OpControl == nullptr) {
        SCENE_LOG(OSA_LOG_ERR, "Parameter [%s.OpControl] is Null, return\n", t.param);
        return -1;
    }
    SCENE_LOG(OSA_LOG_INFO, code == SI_CTRL_START ? "%s: start yuv\n" : "%s: stop yuv\n", t.ctrl);
    int st = sp.OpControl(sp.service, code);
    if (st != 0) SCENE_LOG(OSA_LOG_ERR, "OpControl: Fail [%d], return\n", st);
    return st;
}

int32_t sceneFramesBack(WKFL_FRAME* f, UTILS_MEMPOOL* pool, zvivs_pic_v2_t** images, int32_t count,
                        const SceneTexts& t) {
    const bool alien =
        f != nullptr && t.releaseChecksMagic && (f->k == nullptr || f->magic != f->k->magic);
    if (f == nullptr || images == nullptr || alien) {
        SCENE_LOG(OSA_LOG_ERR, "%s",
                  f == nullptr ? "Parameter [pObj] is Null, return\n"
                  : alien      ? "magic number error, return\n"
                               : t.noImages);
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        auto* fi = images[i] != nullptr ? static_cast<SceneFrame*>(images[i]->priv) : nullptr;
        if (fi == nullptr) continue;
        if (fi->refs > 1) {
            fi->refs--;
            continue;
        }
        fi->refs = 0;
        sceneRelease(f, fi->desc.frmSeq, t);
        if (UTILS_memPoolPut(pool, fi) != 0) SCENE_LOG(OSA_LOG_ERR, t.framePut, -1);
    }
    return 0;
}

WKFL_SLOT* sceneTakeResult(WKFL_FRAME* f, const WKFL_FRAME_REC& d, uint32_t size,
                           const SceneTexts& t) {
    WKFL_SLOT* s = WKFL_frameSlotTake(f, 0);
    if (s == nullptr) {
        SCENE_LOG(OSA_LOG_ERR, "OSA_queGet: Fail [%d], return\n", -1);
        SCENE_LOG(OSA_LOG_ERR, t.getBuffer, -1);
        return nullptr;
    }
    std::memcpy(s->desc, &d, WKFL_FRAME_REC_SIZE);
    s->resultLen = size;
    std::memset(s->result, 0, size);
    return s;
}

void sceneFinishResult(WKFL_FRAME* f, WKFL_SLOT* s, uint32_t headBytes, uint32_t alarmBytes,
                       uint32_t alarms, uint32_t flagOff, uint32_t objLen, uint32_t seq,
                       const SceneTexts& t) {
    auto* blk = static_cast<uint8_t*>(s->result);
    WKFL_wr32(blk, alarmBytes * alarms + objLen);
    WKFL_wr32(blk + 4, objLen);
    WKFL_wr32(blk + 8, alarms);
    WKFL_wr32(blk + 12, seq);
    for (uint32_t i = 0; i < alarms; ++i) {
        if (WKFL_rd32(blk + headBytes + alarmBytes * i + flagOff) != 1) continue;
        const SubIliParam& sp = f->param;
        if (sp.OpNonRtResultHook == nullptr) {
            SCENE_LOG(OSA_LOG_ERR, "Parameter [%s.OpNonRtResultHook] is Null, return\n", t.param);
        } else if (sp.OpNonRtResultHook(sp.service, seq) != 0) {
            SCENE_LOG(OSA_LOG_ERR, "OpNonRtResultHook: Fail [%d], return\n", -1);
        } else {
            SCENE_LOG(OSA_LOG_INFO, "%s, send snap, frmSeq: %d\n", t.hook, static_cast<int>(seq));
        }
        break;
    }
    if (OSA_quePut(f->comm.hFrameQueFull, s, 1000) != 0) {
        SCENE_LOG(OSA_LOG_ERR, "OSA_quePut: Fail [%d], return\n", -1);
        if (t.putFailed != nullptr) SCENE_LOG(OSA_LOG_WARN, t.putFailed, -1);
        WKFL_frameSlotGive(f, s);
    }
}

bool sceneFrameUsable(const WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    if (d->width == 0 || d->height == 0) {
        SCENE_LOG(OSA_LOG_WARN, "Invalid image, width: %d, height: %d\n", d->width, d->height);
        return false;
    }
    // Another pixel format leaves the picture without planes: the plane check refuses it.
    if (d->format != ZVOP_YUV_FMT_NV21) SCENE_LOG(OSA_LOG_WARN, "No supported image format\n");
    if (d->format != ZVOP_YUV_FMT_NV21 || d->virAddr == 0) {
        SCENE_LOG(OSA_LOG_ERR, "Parameter [img.buffer_addr1.addr1] is Null, return\n");
        return false;
    }
    if (d->virAddr + static_cast<uint64_t>(d->height) * d->stride == 0) {
        SCENE_LOG(OSA_LOG_ERR, "Parameter [img.buffer_addr1.addr2] is Null, return\n");
        return false;
    }
    return true;
}

int sceneProcessImage(WKFL_FRAME* f, const WKFL_FRAME_REC* d, void* priv) {
    zvivs_pic_v2_t img;
    WKFL_framePicture(d, 1, f->svcCfg.viGrpCfg.fixedFps * 100u, priv, nullptr, &img);
    zvivs_pic_v2_t* list[1] = {&img};
    ivs_handle_t* h = f->handle;
    int st = h->ProcessImageMulti(h, 1, list, nullptr);
    if (st != 0) SCENE_LOG(OSA_LOG_ERR, "ProcessImageMulti: Fail [%d], return\n", st);
    return st;
}

// The entries a scene module uses of its plug-in handle.
const size_t kSceneNeeds[] = {
    WKFL_HANDLE_SLOT(GetResults),
    WKFL_HANDLE_SLOT(ReleaseResults),
    WKFL_HANDLE_SLOT(ProcessImageMulti),
    WKFL_HANDLE_SLOT(RegProcessDoneCallBack),
    WKFL_HANDLE_SLOT(RegReleaseImageCallBack),
    WKFL_HANDLE_SLOT(RegInputSignalCallback),
    WKFL_HANDLE_SLOT(common.SetEnable),
    WKFL_HANDLE_SLOT(common.UpdateRuleInfo),
    WKFL_HANDLE_SLOT(common.UpdateAlgorithmInfo),
    WKFL_HANDLE_SLOT(common.Destroy),
};

Plugin scenePlugin(Files (*files)(const WKFL_FRAME*),
                   int32_t (*release)(void*, zvivs_pic_v2_t**, int32_t), int32_t (*done)(void*),
                   int (*ready)(WKFL_FRAME*), const ScenePluginLines& l) {
    Plugin p;
    p.files = files;
    p.open = l.open;
    p.setCfg = err("pVdsSetCfgFile: Fail [%d], return\n");
    p.init = err("pVdsInit: Fail [%d], return\n");
    p.getCap = err("pVdsGetCap: Fail [%d], return\n");
    p.create = err("pVdsCreateHandle: Fail [%d], return\n");
    p.missing = err("pVdsCreateHandle: Fail\n");
    p.regRelease = err("RegReleaseImageCallBack: Fail [%d], return\n");
    p.regDone = err("RegProcessDoneCallBack: Fail [%d], return\n");
    p.regSignal = err("RegInputSignalCallback: Fail [%d], return\n");
    p.handleFailed = l.handle;
    p.failed = l.failed;
    p.release = reinterpret_cast<void*>(release);
    p.done = reinterpret_cast<void*>(done);
    p.signal = reinterpret_cast<void*>(WKFL_moduleSignalCb);
    p.needs = kSceneNeeds;
    p.needNum = sizeof kSceneNeeds / sizeof kSceneNeeds[0];
    p.ready = ready;
    return p;
}

Results sceneResults(void (*batch)(WKFL_FRAME*, int32_t, zvivs_vds_result_t**)) {
    Results r;
    r.batch = batch;
    r.pendFail = err("OSA_semPend: Fail [%d], continue\n");
    r.leaving = info("%s: thread has exited\n", Args::Tag);
    r.getFail = dbg("GetResults: Fail [%d], continue\n");
    r.releaseFail = err("ReleaseResults: Fail [%d], print only\n");
    return r;
}

int sceneStartFormat(WKFL_FRAME* f, const SceneTexts& t) {
    if (sceneSetFormat(f, t) == 0) return 0;
    if (t.startFormat != nullptr)
        SCENE_LOG(OSA_LOG_ERR, t.startFormat, -1);
    else
        say(f, f->mod->pdCfg, 0);
    return -1;
}

int sceneEnable(WKFL_FRAME* f) {
    ivs_handle_t* h = f->handle;
    int st = h->common.SetEnable(&h->common, 1);
    if (st != 0) {
        SCENE_LOG(OSA_LOG_ERR, "SetEnable: Fail [%d], return\n", st);
        return -1;
    }
    return 0;
}

}  // namespace wkfl
