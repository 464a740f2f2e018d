// The gate and electronic-police workflows: the table of their differences, creation with the
// plug-in's two handles and the calibration handle, frame input, get-result and deletion. The
// commands are gate_cmd.cpp, the result side gate_result.cpp.
#include <cstdio>
#include <cstring>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf_fmm.h"
#include "app/workflows/gate_ep.h"
#include "app/workflows/traffic_country_map.h"
#include "app/workflows/wkfl_body.h"
#include "app/workflows/wkfl_bytes.h"
#include "app/workflows/wkfl_traffic.h"
#include "platform/path/CameraPath.h"

#define GLOG(level, ...) DSP_LOG(level, __VA_ARGS__)

namespace gate {

constexpr uint32_t bits(std::initializer_list<int> l) {
    uint32_t m = 0;
    for (int b : l) m |= 1u << b;
    return m;
}

// The differences of the two workflows, side by side.
const GateVariant kGateVariant = {
    "gate",
    "Gate",
    "GATE",
    0x50415353u,
    6,
    {"GATE_getMainResultFunc", "GATE_getExtResultFunc"},
    0x103381u,  // extension create field
    1,          // module word 204
    'B',        // track tag
    0,          // no lane bytes at 72
    1,          // an empty snapshot table serves rule type 5
    0,          // a missing overseas file: the base path with "_overseas"
    0,          // no word 40 in the pedestrian rule
    1,          // underspeed keeps the lowest speed
    1,          // driver, seat belt, phone and smoking from recognition
    0,          // no backing check
    0,          // "alg" answers 0
    8,
    15,  // mode block: 6 at 8, detection mode 15
    bits({5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 19, 21, 22, 23}),
    bits({11, 21, 22}),
    "GATE_EP_:rules Out of range:%d.\n",
    "GATE_EP_DebugCallBack, input param is NULL\n",
};

const GateVariant kEpVariant = {
    "ep",
    "Ep",
    "EP",
    0x53444550u,
    34,
    {"EP_getMainResultFunc", "EP_getExtResultFunc"},
    0x100381u,  // extension create field (1049473)
    2,          // module word 204
    'C',        // track tag
    1,          // byte 72 + lane = 1
    0,          // "ISET" needs a "SHOT" entry of every rule type
    1,          // a missing overseas file: the built-in base with "_overseas"
    1,          // word 40 = 1 in the pedestrian rule
    0,          // no underspeed tracking
    0,          // posture and widgets from recognition
    1,          // backing checked by posture
    1,          // "alg" answers the plug-in's code
    4,
    0,  // mode block: 6 at 4, detection mode 0
    bits({5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 20, 22}),
    bits({11, 22}),
    "EP:rules Out of range:%d.\n",
    "EP_DebugCallBack, input param is NULL\n",
};

namespace {

constexpr const char* kBaseCfg = "./alg/pdsConfig/cfg/ivs_model_cfg_ds_its";
constexpr const char* kLibMain = "libzvivs_sdk_vds_traffic.so";
constexpr const char* kLibOverseas = "libzvivs_sdk_vds_traffic_overseas.so";

void createFields(zvivs_caps_t& caps, uint32_t batch, uint32_t scene, uint32_t source,
                  uint64_t mask) {
    caps.batch_size = static_cast<int32_t>(batch);
    caps.scene_mask = scene;
    caps.source_mode = static_cast<int32_t>(source);
    caps.func_mask = static_cast<int64_t>(mask);
}

int mainFields(WKFL_FRAME* f) {
    createFields(f->caps, 1, 256, 1, 0xC01);
    return 0;
}
int extFields(WKFL_FRAME* f) {
    createFields(f->caps, 1, 64, 2, wkfl::as<Gate>(f)->v->extFuncMask);
    return 0;
}
ivs_handle_t** extAt(WKFL_FRAME* f) {
    return &wkfl::as<Gate>(f)->ext;
}

const size_t kMainNeeds[] = {
    ZVIVS_SLOT_GET_RESULTS,       ZVIVS_SLOT_RELEASE_RESULTS,   ZVIVS_SLOT_PROCESS_IMAGE_MULTI,
    ZVIVS_SLOT_REG_PROCESS_DONE,  ZVIVS_SLOT_REG_RELEASE_IMAGE, ZVIVS_SLOT_REG_INPUT_SIGNAL,
    ZVIVS_SLOT_UPDATE_ALG_INFO,   ZVIVS_SLOT_UPDATE_RULE_INFO,  ZVIVS_SLOT_UPDATE_SCENE_INFO,
    ZVIVS_SLOT_UPDATE_VIDEO_INFO, ZVIVS_SLOT_SET_ENABLE};
const size_t kExtNeeds[] = {
    ZVIVS_SLOT_GET_RESULTS,      ZVIVS_SLOT_RELEASE_RESULTS,   ZVIVS_SLOT_PROCESS_IMAGE_MULTI,
    ZVIVS_SLOT_REG_PROCESS_DONE, ZVIVS_SLOT_REG_RELEASE_IMAGE, ZVIVS_SLOT_REG_INPUT_SIGNAL,
    ZVIVS_SLOT_UPDATE_ALG_INFO,  ZVIVS_SLOT_UPDATE_VIDEO_INFO, ZVIVS_SLOT_SET_ENABLE};

// The three callbacks of a handle, its process-done one its own; the first refusal fails.
#define GATE_CALLBACKS(NAME, DONE)                                                 \
    {                                                                              \
        {ZVIVS_SLOT_REG_RELEASE_IMAGE, reinterpret_cast<void*>(releaseImgCb),      \
         wkfl::warn(NAME ",RegReleaseImageCallBack Failed, ErrorCode=%d!\n")},     \
            {ZVIVS_SLOT_REG_PROCESS_DONE, reinterpret_cast<void*>(DONE),           \
             wkfl::warn(NAME ",RegProcessDoneCallBack Failed, ErrorCode=%d!\n")},  \
        {                                                                          \
            ZVIVS_SLOT_REG_INPUT_SIGNAL, reinterpret_cast<void*>(signalCb),        \
                wkfl::warn(NAME ",RegInputSignalCallback Failed, ErrorCode=%d!\n") \
        }                                                                          \
    }
int32_t gateMainDone(void* user) {
    return doneCb(user, false, "gate,ReleaseImgCallBack, pObj is NULL.\n");
}
int32_t gateExtDone(void* user) {
    return doneCb(user, true, "gate,Ext ReleaseImgCallBack, pObj is NULL.\n");
}
int32_t epMainDone(void* user) {
    return doneCb(user, false, "ep,ReleaseImgCallBack, pObj is NULL.\n");
}
int32_t epExtDone(void* user) {
    return doneCb(user, true, "ep,Ext ReleaseImgCallBack, pObj is NULL.\n");
}
const wkfl::Callback kGateMain[] = GATE_CALLBACKS("gate", gateMainDone);
const wkfl::Callback kGateExt[] = GATE_CALLBACKS("gate", gateExtDone);
const wkfl::Callback kEpMain[] = GATE_CALLBACKS("ep", epMainDone);
const wkfl::Callback kEpExt[] = GATE_CALLBACKS("ep", epExtDone);

// Both handles are made while "IVS_CFG_FILE" holds the variant's file: the main one, then the
// extension one from the same record with the extension's fields.
#define GATE_PLUGIN(NAME, FN, MAIN, EXT)                                                         \
    {                                                                                            \
        .open = wkfl::err("ALG DLOpen fail status:%d\n"),                                        \
        .init = wkfl::err("ZVIVS_VDS_Init failed. status:%d\n"),                                 \
        .getCap = wkfl::err("ZVIVS_VDS_GetCap failed. status:%d\n"),                             \
        .create = wkfl::warn("ZVIVS_VDS_Create Main Handle Failed, ErrorCode=%d!\n"),            \
        .missing = wkfl::err("ZVIVS_VDS_CreateHandle Main Handle is NULL!\n"),                   \
        .cfgEnv = wkfl::err("Setting IVS_CFG_FILE failed!\n"),                                   \
        .handleFailed = wkfl::err(FN "_vdsCreateMainHandle failed.\n"),                          \
        .made = wkfl::info(NAME ",Create Main Handle Success.\n"), .more = MAIN,                 \
        .moreNum = sizeof MAIN / sizeof MAIN[0], .needs = kMainNeeds,                            \
        .needNum = sizeof kMainNeeds / sizeof kMainNeeds[0], .caps = mainFields, .second = &EXT, \
    }
#define GATE_SECOND(NAME, FN, EXT)                                                    \
    {                                                                                 \
        .at = extAt, .caps = extFields,                                               \
        .create = wkfl::err("ZVIVS_VDS_Create Ext Handle Failed, ErrorCode=%d!\n"),   \
        .missing = wkfl::err("ZVIVS_VDS_CreateHandle ExtHandle is NULL!\n"),          \
        .failed = wkfl::err(FN "_vdsCreateExtHandle failed.\n"),                      \
        .made = wkfl::info(NAME ",Create Ext Handle Success.\n"), .needs = kExtNeeds, \
        .needNum = sizeof kExtNeeds / sizeof kExtNeeds[0], .cbs = EXT,                \
        .cbNum = sizeof EXT / sizeof EXT[0],                                          \
    }
const wkfl::Second kGateSecond = GATE_SECOND("gate", "GATE", kGateExt);
const wkfl::Second kEpSecond = GATE_SECOND("ep", "EP", kEpExt);
const wkfl::Plugin kGatePlugin = GATE_PLUGIN("gate", "GATE", kGateMain, kGateSecond);
const wkfl::Plugin kEpPlugin = GATE_PLUGIN("ep", "EP", kEpMain, kEpSecond);

int preInit(Gate* g) {
    const GateVariant* v = g->v;
    const ANLS_PD_GATEP_CFG& pd = g->f.pdCfg.u.gatep;
    char base[ANLS_TEXT_MAX + 1] = {}, lib[ANLS_TEXT_MAX + 1] = {};
    std::memcpy(base, pd.cfgFilePath, ANLS_TEXT_MAX);
    std::memcpy(lib, pd.algFilePath, ANLS_TEXT_MAX);
    if (base[0] != '\0')
        GLOG(OSA_LOG_INFO, "%s use specified config file path\n", v->tag);
    else
        std::snprintf(base, sizeof base, "%s", kBaseCfg);
    const bool overseas = g->countryArea != TRAFFIC_AREA_CN;
    int n = overseas ? std::snprintf(g->cfgFile, sizeof g->cfgFile, "%s_%s", base, "overseas")
                     : std::snprintf(g->cfgFile, sizeof g->cfgFile, "%s", base);
    const char* chosen = lib[0] != '\0' ? lib : (overseas ? kLibOverseas : kLibMain);
    if (n < 0 || static_cast<size_t>(n) >= sizeof g->cfgFile ||
        std::strlen(chosen) >= sizeof g->libFile) {
        GLOG(OSA_LOG_ERR, "%s alg file path too long.\n", v->tag);
        return -1;
    }
    std::snprintf(g->libFile, sizeof g->libFile, "%s", chosen);
    if (overseas && OSA_fileAccess(kv::cameraPath(g->cfgFile).c_str(), 5) != 0) {
        GLOG(OSA_LOG_WARN, "%s alg cfg file not exist, use default cfg.\n", v->tag);
        n = std::snprintf(g->cfgFile, sizeof g->cfgFile, "%s_%s",
                          v->fallbackDefault ? kBaseCfg : base, "overseas");
        if (n < 0 || static_cast<size_t>(n) >= sizeof g->cfgFile) return -1;
    }
    GLOG(OSA_LOG_INFO, "%s countryArea:%d, algFilePath:%s, cfgFilePath:%s\n", v->tag,
         static_cast<int>(g->countryArea), g->libFile, g->cfgFile);
    const std::string resolved = kv::cameraPath(g->cfgFile);
    if (resolved.size() >= sizeof g->cfgFile) {
        GLOG(OSA_LOG_ERR, "%s alg file path too long.\n", v->tag);
        return -1;
    }
    const wkfl::Plugin& plugin = v == &kGateVariant ? kGatePlugin : kEpPlugin;
    if (wkfl::plugin(&g->f, plugin, {g->libFile, g->cfgFile, true, wkfl::CfgMode::Env}) != 0)
        return -1;
    ivs_handle_t* h = g->f.handle;
    ivs_handle_t* x = g->ext;
    auto algFail = [&]() {
        GLOG(OSA_LOG_ERR, "%s,Alg Init failed.\n", v->tag);
        return -1;
    };
    int st;
    std::memset(g->algCmd, 0, sizeof g->algCmd);
    WKFL_frameAlgHead(g->algCmd, 128, 0x2000);
    if ((st = WKFL_frameAlgCmd(h, g->algCmd)) != 0) {
        GLOG(OSA_LOG_ERR, "%s,UpdateAlgorithmInfo Failed, ErrorCode:%d.\n", v->tag, st);
        return algFail();
    }
    GLOG(OSA_LOG_INFO, "%s,Vds Alg Init Success.\n", v->tag);
    if ((st = WKFL_frameAlgCmd(h, g->rc.module)) != 0) {
        GLOG(OSA_LOG_ERR, "%s,UpdateAlgorithmInfo Failed, ErrorCode:%d.\n", v->tag, st);
        return algFail();
    }
    GLOG(OSA_LOG_INFO, "%s,Update GateEp Alg info Success.\n", v->tag);
    defaultScene(g->scene);
    if ((st = h->common.UpdateSceneInfo(&h->common, g->scene)) != 0) {
        GLOG(OSA_LOG_ERR, "%s,UpdateSceneInfo failed,ErrorCode:%d.\n", v->tag, st);
        return algFail();
    }
    GLOG(OSA_LOG_INFO, "%s,Update GateEp SceneInfo Success.\n", v->tag);
    if ((st = h->common.SetEnable(&h->common, 1)) != 0) {
        GLOG(OSA_LOG_ERR, "%s,Enable Alg failed, ErrorCode:%d!\n", v->tag, st);
        return algFail();
    }
    if ((st = WKFL_frameAlgWord(h, 0x2008, 1)) != 0) {
        GLOG(OSA_LOG_WARN, "%s_vdsSetSnapMatchMode Failed, Errcode=%d\n", v->fnTag, st);
        GLOG(OSA_LOG_ERR, "%s,set Snap match mode failed.\n", v->tag);
        return algFail();
    }
    GLOG(OSA_LOG_INFO, "%s_vdsSetSnapMatchMode success.\n", v->fnTag);
    if ((st = WKFL_frameAlgCmd(x, g->algCmd)) != 0) {
        GLOG(OSA_LOG_ERR, "UpdateAlgorithmInfo algParam fail! ErrorCode:%d\n", st);
        return algFail();
    }
    if ((st = x->common.SetEnable(&x->common, 1)) != 0) {
        GLOG(OSA_LOG_ERR, "SetEnable fail! ErrorCode:%d\n", st);
        return algFail();
    }
    GLOG(OSA_LOG_INFO, "%s,Vds AlgInfo Init Success.\n", v->tag);
    const char* videoInitFail =
        v == &kEpVariant ? "EP_VideoInit failed.\n" : "GATE_vdsVideoInfoInit failed.\n";
    WKFL_VIDEO_INFO* vi = &g->video;
    WKFL_frameVideoMax(vi, g->f.svcCfg.viGrpCfg.fmt[0].imgFormat,
                       static_cast<uint32_t>(g->f.svcCfg.viGrpCfg.fixedFps) * 100u);
    if ((st = WKFL_frameVideoInfo(h, vi)) != 0) {
        GLOG(OSA_LOG_ERR, "%s,Update Main VideoInfo falied,ErrorCode:%d.\n", v->tag, st);
        GLOG(OSA_LOG_ERR, "%s", videoInitFail);
        return -1;
    }
    if ((st = g->cali->UpdateVideoInfo(reinterpret_cast<uint8_t*>(g->cali) + 8, vi)) != 0) {
        GLOG(OSA_LOG_ERR, "%s Update Cali VideoInfo failed, ErrorCode:%d.\n", v->tag, st);
        GLOG(OSA_LOG_ERR, "%s", videoInitFail);
        return -1;
    }
    GLOG(OSA_LOG_INFO, "%s,UpdateVideoInfo Success.\n", v->tag);
    uint8_t cmd[128] = {};
    WKFL_frameAlgHead(cmd, 128, 0x2009);
    if ((st = WKFL_frameAlgCmd(h, cmd)) != 0) {
        // the gate's lines name its functions "Gate_...", electronic police's "EP_..."
        const char* fn = v == &kEpVariant ? v->fnTag : v->Tag;
        GLOG(OSA_LOG_ERR, " %s_vdsSetCaliSpeedMode failed, ErrCode:%d\n", fn, st);
        GLOG(OSA_LOG_ERR, "%s_vdsSetCaliSpeedSource failed.\n", fn);
        return -1;
    }
    GLOG(OSA_LOG_INFO, "Set Cali Speed Source Success.\n");
    std::memset(cmd, 0, sizeof cmd);
    WKFL_frameAlgHead(cmd, 64, 0x2007);
    WKFL_wrPtr(cmd + 8, g->cali);
    if ((st = WKFL_frameAlgCmd(h, cmd)) != 0) {
        GLOG(OSA_LOG_ERR, "RegItsCalibrateHandle Failed, errorCode:%d.\n", st);
        GLOG(OSA_LOG_ERR, "%s_regCalibrateHandle failed.\n", v->fnTag);
        return -1;
    }
    GLOG(OSA_LOG_INFO, "Set reg Calibrate Handle Success.\n");
    GLOG(OSA_LOG_INFO, "%s Preinit done.\n", v->tag);
    return 0;
}

int createCali(Gate* g) {
    int st;
    std::memset(&g->caliCap, 0, sizeof g->caliCap);
    std::memset(&g->caliInfo, 0, sizeof g->caliInfo);
    if ((st = ZVIVS_CALI_Init()) != 0) {
        GLOG(OSA_LOG_ERR, "ZVIVS_CALI_Init failed, errorCode:%d.\n", st);
        return -1;
    }
    g->caliInited = 1;
    if ((st = ZVIVS_CALI_GetCap(&g->caliCap)) != 0) {
        GLOG(OSA_LOG_ERR, "ZVIVS_CALI_GetCap failed, errorCode:%d.\n", st);
        return -1;
    }
    g->caliCap.handle_type = ZVIVS_CALI_HANDLE_TYPE;
    if ((st = ZVIVS_CALI_CreateHandle(&g->cali, &g->caliCap, nullptr)) != 0) {
        GLOG(OSA_LOG_ERR, "ZVIVS_CALI_CreateHandle failed, errorCode:%d.\n", st);
        return -1;
    }
    if (g->cali == nullptr || g->cali->UpdateVideoInfo == nullptr ||
        g->cali->UpdateAlgorithmInfo == nullptr) {
        GLOG(OSA_LOG_ERR, "ZVIVS_CALI_CreateHandle CaliHandle is NULL.\n");
        return -1;
    }
    GLOG(OSA_LOG_INFO, "Create Calibrate Handle Success.\n");
    return 0;
}

int startThread(Gate* g, Task& t, OSA_ThrEntry entry, const char* name) {
    __atomic_store_n(&t.exitRequest, 0u, __ATOMIC_RELEASE);
    __atomic_store_n(&t.exitDone, 2u, __ATOMIC_RELEASE);
    const int st = WKFL_frameThread(entry, g, name, &t.thr);
    if (st != 0) {
        t.thr = nullptr;
        t.exitDone = 0;
        GLOG(OSA_LOG_ERR, "OSA_thrCreateEx failed, status=%d!\n", st);
        return -1;
    }
    return 0;
}

// Ends both result threads and waits until each has left: the main one first, then the
// extension one, woken by its semaphore and an empty entry in the recognition queue.
void stopThreads(Gate* g) {
    const char* tag = g->v->tag;
    if (g->mainTask.thr != nullptr) {
        __atomic_store_n(&g->mainTask.exitRequest, 1u, __ATOMIC_RELEASE);
        if (OSA_semPost(g->mainTask.sem) != 0) GLOG(OSA_LOG_ERR, "%s, OSA_semPost failed.\n", tag);
        OSA_thrDelete(g->mainTask.thr);
        g->mainTask.thr = nullptr;
        GLOG(OSA_LOG_INFO, "%s get Main result task exit successful.\n", tag);
    }
    if (g->extTask.thr != nullptr) {
        __atomic_store_n(&g->extTask.exitRequest, 1u, __ATOMIC_RELEASE);
        // the thread drains the queue meanwhile, so the empty entry finds room at a later try
        for (int i = 0; OSA_quePut(g->hQueRecognition, nullptr, 1000) != 0; ++i) {
            GLOG(OSA_LOG_ERR, "%s, put null to hQueRecognition failed.\n", tag);
            if (OSA_semPost(g->extTask.sem) != 0 || i >= 20) break;
        }
        if (OSA_semPost(g->extTask.sem) != 0) GLOG(OSA_LOG_ERR, "%s, OSA_semPost failed.\n", tag);
        OSA_thrDelete(g->extTask.thr);
        g->extTask.thr = nullptr;
        GLOG(OSA_LOG_INFO, "%s get OA result task exit successful.\n", tag);
    }
}

// ---- the hooks of both modules
// --------------------------------------------------------------------
const GateVariant* variantOf(const WKFL_FRAME* f) {
    return f->mod == &kGateModule ? &kGateVariant : &kEpVariant;
}

// The slots and their queues, the result records, the rules, the calibration handle, both plug-in
// handles (chosen by the country area), the first format and both result threads.
int setup(WKFL_FRAME* f) {
    auto* g = wkfl::as<Gate>(f);
    const GateVariant* v = g->v = variantOf(f);
    g->resultSize = IVF_fmmCalcSize(1) + GATE_RESULT_BYTES;
    auto fail = [&](const char* text) {
        if (text != nullptr) GLOG(OSA_LOG_ERR, "%s", text);
        return -1;
    };
    OSA_QueAttrs qa{};
    qa.maxElems = kSlots;
    if (OSA_queCreate(&qa, &g->hQueBuffer) != 0) {
        g->hQueBuffer = nullptr;
        return fail("create QueBuffer failed!\n");
    }
    if (OSA_queCreate(&qa, &g->hQueRecognition) != 0) {
        g->hQueRecognition = nullptr;
        return fail("Create QueRecognition failed.\n");
    }
    if (OSA_queCreate(&qa, &g->hQueResult) != 0) {
        g->hQueResult = nullptr;
        return fail("create QueResult failed!\n");
    }
    g->slots = static_cast<Slot*>(OSA_memUCallocAlign(sizeof(Slot) * kSlots, 0));
    if (g->slots == nullptr) return fail("OSA_memAlloc:fail!\n");
    for (uint32_t i = 0; i < kSlots; ++i) {
        Slot& s = g->slots[i];
        s.index = i;
        s.resultLen = GATE_RESULT_BYTES;
        s.result = static_cast<uint8_t*>(OSA_memUCallocAlign(GATE_RESULT_BYTES, 0));
        if (s.result == nullptr) return fail("malloc fail\n");
        if (OSA_quePut(g->hQueBuffer, &s, OSA_TIMEOUT_NONE) != 0) return fail("OSA_quePut:fail!\n");
    }
    if (coreInit(&g->rc, v, f->chn) != 0) return fail(nullptr);
    g->rules =
        static_cast<zvivs_rule_cfg_t*>(OSA_memUCallocAlign(sizeof *g->rules * GATE_RULES_MAX, 0));
    g->regions = static_cast<uint8_t*>(OSA_memUCallocAlign(72 * GATE_RULES_MAX, 0));
    g->funcs = static_cast<uint8_t*>(OSA_memUCallocAlign(256 * GATE_RULES_MAX, 0));
    if (g->rules == nullptr || g->regions == nullptr || g->funcs == nullptr) {
        GLOG(OSA_LOG_ERR, "%s,GateEp rule memalloc failed.\n", v->tag);
        return -1;
    }
    if (createCali(g) != 0) {
        GLOG(OSA_LOG_ERR, "%s_vdsCreateCalibrateHandle failed.\n", v->fnTag);
        return -1;
    }
    char code[sizeof f->pdInfo.countryCode + 1] = {};
    std::memcpy(code, f->pdInfo.countryCode, sizeof f->pdInfo.countryCode);
    g->countryArea = Traffic_getCountryArea(code);
    if (preInit(g) != 0) {
        GLOG(OSA_LOG_ERR, "%s PreInit failed\n", v->tag);
        return -1;
    }
    if (setDefaultFormat(g) != 0) {
        GLOG(OSA_LOG_ERR, "%s SetFormat failed\n", v->tag);
        return -1;
    }
    if (OSA_semCreate(0, &g->mainTask.sem) != 0 || OSA_semCreate(0, &g->extTask.sem) != 0) {
        GLOG(OSA_LOG_WARN, "OSA_semCreate failed!\n");
        return -1;
    }
    if (startThread(g, g->mainTask, mainResultThread, v->threads[0]) != 0 ||
        startThread(g, g->extTask, extResultThread, v->threads[1]) != 0)
        return -1;
    return 0;
}

int stop(WKFL_FRAME* f) {
    GLOG(OSA_LOG_INFO, "%s_stopVideoData stop yuv!\n", wkfl::as<Gate>(f)->v->fnTag);
    if (WKFL_frameVideo(f, SI_CTRL_PAUSE) != 0) {
        GLOG(OSA_LOG_ERR, "OpControl <STOP> err !!!\n");
        GLOG(OSA_LOG_ERR, "stop vsf videoData fail! ret:%d\n", -1);
    }
    return 0;
}

// Both result threads, then the main handle and the extension handle; a handle that refuses to
// end keeps everything it can still reach.
int detach(WKFL_FRAME* f) {
    auto* g = wkfl::as<Gate>(f);
    // A creation may end before its set-up named the variant; once it did, the result threads
    // read it until stopThreads joins them, so it is only written when still unset.
    if (g->v == nullptr) g->v = variantOf(f);
    stopThreads(g);
    GLOG(OSA_LOG_INFO, "%s Alg Vds Deinit.\n", g->v->Tag);
    if (f->handle != nullptr) {
        const int st = WKFL_vdsDestroy(f);
        if (st != 0) {
            GLOG(OSA_LOG_ERR, "Vds Main Alg Destroy failed, status:%d!\n", st);
            return -1;
        }
        GLOG(OSA_LOG_INFO, "%s VdsMainHandle Destory Success.\n ", g->v->Tag);
    }
    if (g->ext != nullptr) {
        const int st =
            g->ext->common.Destroy != nullptr ? g->ext->common.Destroy(&g->ext->common) : -1;
        if (st != 0) {
            GLOG(OSA_LOG_ERR, "Vds Ext Alg Destroy failed, status:%d!\n", st);
            return -1;
        }
        g->ext = nullptr;
        GLOG(OSA_LOG_INFO, "%s VdsExtHandle Destory Success.\n ", g->v->Tag);
    }
    return 0;
}

// The calibration handle; results still waiting for the second stage hold their frames, and
// finished results nobody fetched the reference their picture request added: both go back.
void release(WKFL_FRAME* f) {
    auto* g = wkfl::as<Gate>(f);
    if (g->cali != nullptr) {
        GLOG(OSA_LOG_INFO, "%s Alg Cali Deinit.\n", g->v->Tag);
        if (g->cali->DestoryHandle == nullptr ||
            g->cali->DestoryHandle(reinterpret_cast<uint8_t*>(g->cali) + 8) != 0)
            GLOG(OSA_LOG_ERR, "Vds calibrate Alg Destroy failed, status:%d!\n", -1);
        g->cali = nullptr;
        GLOG(OSA_LOG_INFO, "%s CaliHandle Destory Success.\n ", g->v->Tag);
    }
    if (g->caliInited) {
        const int st = ZVIVS_CALI_Deinit();
        if (st != 0) GLOG(OSA_LOG_ERR, "ZVIVS_CALI_Deinit fail! status:%d\n", st);
        g->caliInited = 0;
        GLOG(OSA_LOG_INFO, "%s Alg Cali Deinit Success.\n", g->v->Tag);
    }
    if (g->hQueRecognition != nullptr) {
        void* e = nullptr;
        while (OSA_queGet(g->hQueRecognition, &e, OSA_TIMEOUT_NONE) == 0)
            if (e != nullptr) releaseVideo(g, static_cast<Slot*>(e)->desc);
    }
    if (g->hQueResult != nullptr) {
        void* e = nullptr;
        while (OSA_queGet(g->hQueResult, &e, OSA_TIMEOUT_NONE) == 0)
            if (e != nullptr && static_cast<Slot*>(e)->snapRef)
                releaseVideo(g, static_cast<Slot*>(e)->desc);
    }
    if (g->mainTask.sem != nullptr && OSA_semDelete(g->mainTask.sem) != 0)
        GLOG(OSA_LOG_ERR, "OSA_semDelete fail! \n");
    if (g->extTask.sem != nullptr && OSA_semDelete(g->extTask.sem) != 0)
        GLOG(OSA_LOG_ERR, "OSA_semDelete fail! \n");
    g->mainTask.sem = g->extTask.sem = nullptr;
    const struct {
        OSA_QueHndl* q;
        const char* text;
    } kQues[] = {{&g->hQueBuffer, "delete hQueBuffer failed.\n"},
                 {&g->hQueRecognition, "delete hQueRecognition failed.\n"},
                 {&g->hQueResult, "delete hQueResult failed.\n"}};
    for (const auto& q : kQues) {
        if (*q.q != nullptr && OSA_queDelete(*q.q) != 0) GLOG(OSA_LOG_ERR, "%s", q.text);
        *q.q = nullptr;
    }
    if (g->slots != nullptr) {
        for (uint32_t i = 0; i < kSlots; ++i)
            if (g->slots[i].result != nullptr) OSA_memUFree(g->slots[i].result);
        OSA_memUFree(g->slots);
        g->slots = nullptr;
    }
    if (g->rules != nullptr) OSA_memUFree(g->rules);
    g->rules = nullptr;
    for (uint8_t** p : {&g->regions, &g->funcs}) {
        if (*p != nullptr) OSA_memUFree(*p);
        *p = nullptr;
    }
    coreFree(&g->rc);
}

int command(WKFL_FRAME* f, IVF_CMD_HDR* hdr) {
    return configure(wkfl::as<Gate>(f), hdr);
}

int resultSizeOf(WKFL_FRAME* f) {
    return static_cast<int>(wkfl::as<Gate>(f)->resultSize);
}

int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    auto* g = wkfl::as<Gate>(f);
    const GateVariant* v = g->v;
    if (__atomic_load_n(&g->enable, __ATOMIC_ACQUIRE) == 0) {
        releaseVideo(g, *d);
        return 0;
    }
    void* e = nullptr;
    const int qs = OSA_queGet(g->hQueBuffer, &e, OSA_TIMEOUT_NONE);
    if (qs != 0 || e == nullptr) {
        GLOG(OSA_LOG_ERR, "%s,get free framebuffer failed.\n", v->tag);
        releaseVideo(g, *d);
        return qs != 0 ? qs : -1;
    }
    auto* s = static_cast<Slot*>(e);
    s->kind = 0;
    __atomic_store_n(&s->mark, 0u, __ATOMIC_RELEASE);
    std::memcpy(&s->desc, d, sizeof s->desc);
    s->resultLen = GATE_RESULT_BYTES;
    std::memset(s->result, 0, GATE_RESULT_BYTES);
    int st = fillImage(g, s, -1, nullptr);
    if (st == 0) {
        const uint32_t colour = d->format == 3 ? 12u : 15u;
        WKFL_VIDEO_INFO* vi = &g->video;
        if (vi->width != d->width || vi->height != d->height || vi->colour != colour) {
            vi->width = d->width;
            vi->height = d->height;
            vi->stride = vi->uvStride = d->stride;
            vi->colour = colour;
            if ((st = WKFL_frameVideoInfo(f->handle, vi)) != 0) {
                GLOG(OSA_LOG_ERR, "%s,Update Main VideoInfo failed, status:%d.\n", v->tag, st);
            } else if ((st = g->cali->UpdateVideoInfo(reinterpret_cast<uint8_t*>(g->cali) + 8,
                                                      vi)) != 0) {
                GLOG(OSA_LOG_ERR, "%s Update Cali VideoInfo failed, ErrorCode:%d.\n", v->tag, st);
            }
            if (st != 0) GLOG(OSA_LOG_ERR, "%s,Update Alg Video Info failed.\n", v->tag);
        }
    }
    if (st == 0) {
        const uint32_t in = __atomic_add_fetch(&g->algInputCnt, 1u, __ATOMIC_RELAXED);
        if (g->printAlgCost) {
            s->desc.timeStamp = OSA_getTimeOfJiffies();
            GLOG(OSA_LOG_INFO, "InputframeSeq:%d, CurTime:%llu, pObj->algInputCnt:%u.\n",
                 static_cast<int>(d->frmSeq), static_cast<unsigned long long>(s->desc.timeStamp),
                 in);
        }
        zvivs_pic_v2_t* l[1] = {reinterpret_cast<zvivs_pic_v2_t*>(s->image)};
        st = f->handle->ProcessImageMulti(f->handle, 1, l, nullptr);
        if (st == 0) return 0;
        GLOG(OSA_LOG_ERR, "%s: Input Image failed,ErrCode:%d.\n", v->tag, st);
    }
    GLOG(OSA_LOG_ERR, "%s,Detect Process failed.\n", v->tag);
    if (OSA_quePut(g->hQueBuffer, s, OSA_TIMEOUT_NONE) != 0)
        GLOG(OSA_LOG_ERR, "[OSA_quePut]:fail!\n");
    releaseVideo(g, *d);
    return st != 0 ? st : -1;
}

// The result record of a slot as the one section of an fmm block.
int result(WKFL_FRAME* f, void* out, int32_t waitMs) {
    auto* g = wkfl::as<Gate>(f);
    const GateVariant* v = g->v;
    void* e = nullptr;
    if (OSA_queGet(g->hQueResult, &e, waitMs) != 0 || e == nullptr) return -1;
    auto* s = static_cast<Slot*>(e);
    auto* o = static_cast<uint8_t*>(out);
    if ((s->kind & 2u) != 0) {
        WKFL_frameNoResult(o);
        uint32_t data = wkfl::bodyOf<gate::ResultHead>(s->result, sizeof(gate::ResultHead)).dataLen;
        if (data > GATE_RESULT_BYTES - GATE_HEAD_BYTES) data = GATE_RESULT_BYTES - GATE_HEAD_BYTES;
        const uint32_t len = GATE_HEAD_BYTES + data;
        IVF_FMM_DESC fd{o + 8, g->resultSize};
        IVF_FMM_HANDLE fmm = nullptr;
        if (IVF_fmmCreate(&fd, &fmm) != 0) {
            fmm = nullptr;
            GLOG(OSA_LOG_ERR, "%s, IVF_fmmCreate failed.\n", v->tag);
        } else {
            IVF_FMM_AHDR_INFO a{GATE_AREA_TYPE, 0, 1};
            const bool area = IVF_fmmAddAhdr(fmm, &a) == 0;
            if (!area) GLOG(OSA_LOG_ERR, "%s, IVF_fmmCreate failed.\n", v->tag);
            auto* mem = area ? static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, len)) : nullptr;
            if (area && mem == nullptr) {
                GLOG(OSA_LOG_ERR, "%s,pUploadRzt is Null,IVF_fmmGetShdrMem failed.\n", v->tag);
            } else if (mem != nullptr) {
                std::memcpy(mem, s->result, len);
                IVF_FMM_SHDR_INFO sh{0, mem, len};
                if (IVF_fmmAddShdr(fmm, &sh) != 0) {
                    GLOG(OSA_LOG_ERR, "%s,IVF_fmmAddShdr failed.\n", v->tag);
                } else {
                    const auto used = static_cast<uint32_t>(
                        static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, 0)) - (o + 8));
                    WKFL_frameResultHead(o, used + IVF_fmmGetTailSize(fmm));
                }
            }
        }
        if (fmm != nullptr && IVF_fmmDelete(fmm) != 0)
            GLOG(OSA_LOG_ERR, "%s,IVF_fmmDelete failed.\n", v->tag);
    }
    if (OSA_quePut(g->hQueBuffer, s, OSA_TIMEOUT_NONE) != 0) {
        GLOG(OSA_LOG_ERR, "[%s] QUE Put failed \n",
             v == &kGateVariant ? "WKFL_gateGetResult" : "WKFL_epGetResult");
        return -1;
    }
    return 0;
}

}  // namespace

#define GATE_MODULE(NAME, TAG, MAGIC, SCENE, THREAD)                                              \
    {                                                                                             \
        .k = {NAME, "%s", MAGIC, kSlots, THREAD, -1, "ASSERT\r\n", "ASSERT\r\n"},                 \
        .alloc = wkfl::allocOf<Gate>, .free = wkfl::freeOf<Gate>,                                 \
        .enter = wkfl::info("WKFL_" NAME "Create\n"),                                             \
        .nullParam = wkfl::err("Param err: WKFL_" NAME "Create fail, pParam %p, phWkf %p\n",      \
                               wkfl::Args::Ptrs),                                                 \
        .nullHandle = wkfl::err("Param err: WKFL_" NAME "Create fail, pParam %p, phWkf %p\n",     \
                                wkfl::Args::Ptrs),                                                \
        .noObject = wkfl::err("Alloc err: create " NAME " object failed\n"),                      \
        .noLock = wkfl::err("create mutex fail! ret:-1\n"), .pdScene = SCENE,                     \
        .svcCfg = wkfl::err("Get svc config failed \n"), .setup = setup, .console = debugCmd,     \
        .consoleFail = wkfl::warn(NAME ", IVF_debugRegister failed!\n"), .consoleSoft = true,     \
        .createFailed = wkfl::err("WKFL_" NAME "Create fail!\n"), .stop = stop, .detach = detach, \
        .release = release,                                                                       \
        .uninitFail = wkfl::err("ZVIVS_VDS_UnInit fail! status:%d\n")                             \
                          .then(TAG " Alg Vds Deinit Success.\n"),                                \
        .uninitOk =                                                                               \
            wkfl::info(TAG " VDS UnInit Success.\n ").then(TAG " Alg Vds Deinit Success.\n"),     \
        .deleted = wkfl::info("WKFL_" NAME "Delete Successful.\n"),                               \
        .nullMsg = wkfl::err("param invaild\n"),                                                  \
        .received = wkfl::info(NAME ":config receive cmd=%s\n", wkfl::Args::Tag),                 \
        .configured = wkfl::info(NAME ":config done cmd=%s\n", wkfl::Args::Tag),                  \
        .command = command, .nullOut = wkfl::err(NAME ", pReportInfo is null\n"), .feed = feed,   \
        .result = result, .size = resultSizeOf, .badSize = -1, .cpuMask = WKFL_TRAFFIC_CPU_MASK,  \
        .modeWord = WKFL_TRAFFIC_MODE,                                                            \
    }

const WKFL_MODULE kGateModule =
    GATE_MODULE("gate", "Gate", 0x50415353u, 6, "GATE_getMainResultFunc");
const WKFL_MODULE kEpModule = GATE_MODULE("ep", "Ep", 0x53444550u, 34, "EP_getMainResultFunc");

}  // namespace gate

extern "C" const WkfBox* WKFL_gateRow(void) {
    return wkfl::rowOf<gate::kGateModule>();
}
