// The intrusion/behaviour (IVS) workflow, row 1 of the workflow table: creation with the
// plug-in's bring-up, deletion, the configuration commands and the debug command, frame
// processing with user snapshots and the PTZ conversion, and the plug-in's callbacks.
#include "app/workflows/workflow_ivs.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/dsp/ivf_fmm.h"
#include "app/workflows/wkfl_body.h"
#include "app/workflows/wkfl_bytes.h"
#include "app/workflows/wkfl_table.h"
#include "platform/ptz/ptz.h"
#include "platform/sdk/zvop_yuv.h"

#ifndef KV_GIT_HASH
// Fallback for builds that define no hash on the compiler's command line; help() prints it beside
// the build date and time.
#define KV_GIT_HASH "unknown"
#endif

#define IVS_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

namespace {

constexpr uint32_t kTagPara = IVF_TAG('P', 'A', 'R', 'A');
constexpr uint32_t kTagStmd = IVF_TAG('S', 'T', 'M', 'D');
constexpr uint32_t kTagIven = IVF_TAG('I', 'V', 'E', 'N');
constexpr uint32_t kTagScal = IVF_TAG('S', 'C', 'A', 'L');
constexpr uint32_t kTagTcal = IVF_TAG('T', 'C', 'A', 'L');
constexpr uint32_t kTagGnrl = IVF_TAG('G', 'N', 'R', 'L');
constexpr uint32_t kTagIscn = IVF_TAG('I', 'S', 'C', 'N');
constexpr uint32_t kTagSnpo = IVF_TAG('S', 'N', 'P', 'O');
constexpr uint32_t kTagIcls = IVF_TAG('I', 'C', 'L', 'S');
constexpr uint32_t kTagIset = IVF_TAG('I', 'S', 'E', 'T');
constexpr uint32_t kTagSfmt = IVF_TAG('S', 'F', 'M', 'T');
constexpr uint32_t kTagIcex = IVF_TAG('I', 'C', 'E', 'X');

// Stores a pointer into a command's raw payload bytes. Callers pick the byte offset themselves:
// cfgScal writes one at 0, applyAlgMode a callback at 0 and its user pointer at 8, so the layout
// assumes 8-byte pointers.
void wrPtr(uint8_t* p, const void* v) {
    WKFL_wrPtr(p, v);
}
using wkfl::bodyOf;

int chnOf(const IvsWorkflow* w) {
    return w->f.chn;
}
// Pour mode changes several things at once: it selects its own sub_solu_type, adds three buffers
// in startTrace, lets feed hand frames in without any rule enabled, and lets cfgSfmt change the
// video format whatever snapModeMask says.
bool pourMode(const IvsWorkflow* w) {
    return w->f.svcCfg.viGrpCfg.mode == SI_DATA_CAP_METHOD_POUR;
}
uint16_t fpsOf(const IvsWorkflow* w) {
    return w->f.svcCfg.viGrpCfg.fixedFps;
}

// Asks the plug-in to flush. The command carries no arguments, so the payload stays zero from the
// initialiser. It is sent when analysis is switched off, by cfgIven after the disable and by
// cfgStmd after vdsEnable is cleared.
int flush(IvsWorkflow* w) {
    zvivs_vds_algorithm_cmd_t rec{};
    rec.head.byte_size = 64;
    rec.head.type = ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_FLUSH;
    return WKFL_frameAlgCmd(w->f.handle, &rec);
}

// ---- the default rule ----------------------------------------------------------------------
void linkRule(IvsWorkflow* w, int n) {
    // Row n of the rule table holds no data of its own for region and function: it points at row n
    // of two parallel arrays. clearRules wipes these pointers with the rest, so each row must be
    // linked again after a clear and before the table is passed to the plug-in.
    zvivs_rule_cfg_t& r = w->ruleCfg[n];
    r.byte_size = sizeof r;
    r.base_info = &w->ruleBase[n];
    r.function_nr = 1;
    r.function_info_ptr[0] = &w->ruleFunc[n];
}

// Zeroes the five parallel arrays over their full capacity, not just the rows in use, so it needs
// the rulesMax they were allocated with. It leaves ruleNum alone; both callers set that
// themselves.
void clearRules(IvsWorkflow* w) {
    std::memset(w->ruleCfg, 0, sizeof(zvivs_rule_cfg_t) * w->rulesMax);
    std::memset(w->ruleBase, 0, sizeof(zvivs_iaa_alert_fense_info_t) * w->rulesMax);
    std::memset(w->ruleFunc, 0, sizeof(IvsRuleFunc) * w->rulesMax);
    std::memset(w->ruleSel, 0, sizeof(IvsRuleVehicles) * w->rulesMax);
    std::memset(w->ruleInfo, 0, sizeof(IvsRuleIndex) * w->rulesMax);
}

// Leaves one rule in the table, with rule_en 0, or none when the capacity is zero. It fills the
// arrays only; ready() passes them on with UpdateRuleInfo afterwards.
void setDefaultRule(IvsWorkflow* w) {
    clearRules(w);
    if (w->rulesMax == 0) {
        w->ruleNum = 0;
        return;
    }
    linkRule(w, 0);
    zvivs_rule_cfg_t& r = w->ruleCfg[0];
    r.rule_id = 0;
    r.base_type = 0;
    r.rule_en = 0;
    zvivs_iaa_alert_fense_info_t& g = w->ruleBase[0];
    g.word0 = 160;
    // Only the second point is written: the first keeps the (0, 0) left by clearRules, so the line
    // runs from (0, 0) to (1024, 1024).
    g.above_line.point_num = 2;
    g.above_line.points[1].x = 1024;
    g.above_line.points[1].y = 1024;
    // Line crossing of people, both directions.
    zvivs_iaa_std_func_head_t fh{};
    fh.head = zvivs_iaa_func_head_t{292, ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION, 0, 0, 5};
    fh.iaa_type = 1;
    // The standard head is copied over the front of the larger function record and the bytes
    // behind it stay zero from clearRules. The assertion stops the build if the head ever outgrows
    // the record, where the copy would run into the next rule.
    static_assert(sizeof fh <= sizeof(IvsRuleFunc), "the default rule's function record");
    std::memcpy(&w->ruleFunc[0], &fh, sizeof fh);
    w->ruleNum = 1;
}

// ---- memory --------------------------------------------------------------------------------
template <typename T>
T* calloc(size_t count) {
    // Takes an element count, unlike the C function of the same name. A count of 0 still allocates
    // one element, so a configuration with rulesMaxNum or detectMaxNum 0 gets a real pointer and
    // callers can treat null as plain failure.
    return static_cast<T*>(OSA_memUCallocAlign(sizeof(T) * (count == 0 ? 1 : count), 0));
}

void freeMem(void* p) {
    if (p != nullptr) OSA_memUFree(p);
}

// Allocates the five arrays that share one row index. The chain stops at the first failure and
// names that array in the log; what was already obtained stays in the object, and memDelete later
// frees whichever pointers are set.
int allocRules(IvsWorkflow* w) {
    uint32_t n = w->rulesMax;
    const char* what = nullptr;
    if ((w->ruleCfg = calloc<zvivs_rule_cfg_t>(n)) == nullptr) {
        IVS_LOG(OSA_LOG_ERR, "[%d] pObj->pRuleCfg is null, return fail.\n", chnOf(w));
        return -1;
    }
    if ((w->ruleBase = calloc<zvivs_iaa_alert_fense_info_t>(n)) == nullptr)
        what = "pRuleBase";
    else if ((w->ruleFunc = calloc<IvsRuleFunc>(n)) == nullptr)
        what = "pRuleFunc";
    else if ((w->ruleSel = calloc<IvsRuleVehicles>(n)) == nullptr)
        what = "pAdditionRuleInfo";
    else if ((w->ruleInfo = calloc<IvsRuleIndex>(n)) == nullptr)
        what = "pRuleInfo";
    if (what != nullptr) {
        IVS_LOG(OSA_LOG_ERR, "[%d] pObj->%s is null, return fail.\n", chnOf(w), what);
        return -1;
    }
    return 0;
}

// Copes with a half-built object, since each pointer is tested before it is freed or destroyed,
// and sets each to null afterwards, so a second call finds nothing to do. A failure to delete the
// location service is logged and the pointer is dropped all the same.
void memDelete(IvsWorkflow* w) {
    freeMem(w->ruleCfg), freeMem(w->ruleBase), freeMem(w->ruleFunc), freeMem(w->ruleSel),
        freeMem(w->ruleInfo);
    w->ruleCfg = nullptr, w->ruleBase = nullptr, w->ruleFunc = nullptr, w->ruleSel = nullptr,
    w->ruleInfo = nullptr;
    freeMem(w->baseInfo), freeMem(w->featureBuf), freeMem(w->traceBuf);
    w->baseInfo = nullptr, w->featureBuf = nullptr, w->traceBuf = nullptr;
    if (w->sot != nullptr) SOT_traceDestroy(w->sot);
    w->sot = nullptr;
    if (w->ls != nullptr) {
        int st = LS_locDel(w->ls);
        if (st != 0) {
            IVS_LOG(OSA_LOG_ERR, "IVS[chn:%d] LS_locDel fail! ret:%d\n", chnOf(w), st);
            IVS_LOG(OSA_LOG_ERR, "ivs_vds_memDelete failed:%d\n", st);
        }
        w->ls = nullptr;
    }
    freeMem(w->pourMotion), freeMem(w->pourOt), freeMem(w->pourOd);
    w->pourMotion = nullptr, w->pourOt = nullptr, w->pourOd = nullptr;
}

// Reads the configuration through w->pd, so setup() must set that pointer before the call. The
// three main paths may be null and are then printed as empty text.
void logConfig(IvsWorkflow* w) {
    const ANLS_PD_IVS_CFG& c = *w->pd;
    IVS_LOG(OSA_LOG_INFO,
            "[%d] ANLS_pdCfgGetInfo (algType:%d) = { \n"
            "    rulesMaxNum:%u alertMaxNum:%u snapModeMask:%u snapWaitFrames:%u algCfgSetEn:%u\n"
            "    dlopenAlgLibEn:%u pAlgLibPath:%s pCfgFilePath:%s pModelFilePath:%s\n"
            "    detectMaxNum:%u algSolution:%u motionStatusEn:%u linkedEventEn:%u "
            "linkedEventUpMode:%u\n"
            "    isSetDefaultRule:%u isAlgDefaultEnable:%u truckStragy:%u vlmAlgCfgPath:%s "
            "vlmAlgLibPath:%s vlmNotInit:%u\n"
            "}\n",
            chnOf(w), static_cast<int>(w->f.pdCfg.algType), c.rulesMaxNum, c.alertMaxNum,
            c.snapModeMask, c.snapWaitFrames, c.algCfgSetEn, c.dlopenAlgLibEn,
            c.pAlgLibPath ? c.pAlgLibPath : "", c.pCfgFilePath ? c.pCfgFilePath : "",
            c.pModelFilePath ? c.pModelFilePath : "", c.detectMaxNum, c.algSolution,
            c.motionStatusEn, c.linkedEventEn, c.linkedEventUpMode, c.isSetDefaultRule,
            c.isAlgDefaultEnable, c.truckTypeStrategy, c.vlmAlgCfgPath, c.vlmAlgLibPath,
            c.vlmAlgNotInit);
}

// ---- callbacks -----------------------------------------------------------------------------
int processDoneCb(void* user) {
    // The plug-in's callback for a processed frame. It fetches nothing itself: it checks the
    // object and posts the semaphore, which leaves the work on the result to the result thread and
    // keeps the plug-in's thread free.
    auto* w = static_cast<IvsWorkflow*>(user);
    if (WKFL_frameCheck(w, &w->f.mod->k) != 0) return -1;
    if (WKFL_framePostDone(&w->f) != 0) {
        IVS_LOG(OSA_LOG_ERR, "[%d] OSA_semPost failed !!!\n", chnOf(w));
        return -1;
    }
    return 0;
}

// ---- PTZ conversion (code 0x2039) ----------------------------------------------------------
struct PtzView {
    // Pan and tilt are in degrees, as ptzConvertCb multiplies them by pi/180. The plug-in passes
    // these records as a bare void pointer, so field order and sizes have to match its own.
    float pan, tilt, zoom;
    // Two corners as x, y, x, y on a 1024 by 1024 grid: entries 0 and 2 scale with the picture's
    // width, 1 and 3 with its height.
    int16_t box[4];
};
struct PtzConvert {
    // Only 1 is accepted; ptzConvertCb refuses other values before it looks at the views.
    uint32_t mode;
    PtzView* src;
    // Carries input and output: pan, tilt and zoom are read as the target view, and the box is
    // overwritten with the converted corners, on success only.
    PtzView* dst;
};

// Moves a box seen from one camera view into another. It turns the corners into 1920 by 1080
// pixels and the angles into radians, lets the location service compute, and scales the answer
// back to the 1024 grid. applyAlgMode registers it with the workflow object as user pointer, which
// is why the magic number is checked first.
int ptzConvertCb(void* user, void* data) {
    auto* w = static_cast<IvsWorkflow*>(user);
    auto* c = static_cast<PtzConvert*>(data);
    if (w == nullptr || c == nullptr || w->f.magic != IVS_MAGIC) {
        IVS_LOG(OSA_LOG_ERR, "Invalid input data!\n");
        return -1;
    }
    if (c->mode != 1) {
        IVS_LOG(OSA_LOG_ERR, "IVS[chn:%d] The transMode isn't ZVIVS_TRANS_MODE_DATA_3D_LOCATION.\n",
                chnOf(w));
        return -1;
    }
    if (c->src == nullptr || c->dst == nullptr || w->ls == nullptr) {
        IVS_LOG(OSA_LOG_ERR, "IVS[chn:%d] invalid convert data!\n", chnOf(w));
        return -1;
    }
    // The request is owned here and freed on both ways out below, after a failed conversion and
    // after the corners have been copied.
    auto* req = static_cast<zvivs_multicam_ptz_batch_t*>(
        OSA_memUCallocAlign(sizeof(zvivs_multicam_ptz_batch_t), 0));
    if (req == nullptr) return -1;
    req->group_num = 1;
    // Each pair is one corner, x then y, although the two corners sit in members named x and y. A
    // corner at (512, 512) becomes 512 * 1920 / 1024 = 960 and 512 * 1080 / 1024 = 540. The
    // products are computed as int, so a 16-bit coordinate cannot overflow them.
    req->x[0].pair[0] = c->src->box[0] * 1920 / 1024;
    req->x[0].pair[1] = c->src->box[1] * 1080 / 1024;
    req->y[0].pair[0] = c->src->box[2] * 1920 / 1024;
    req->y[0].pair[1] = c->src->box[3] * 1080 / 1024;
    const double k = 3.14159 / 180;
    double sp = c->src->pan * k, st = c->src->tilt * k, dp = c->dst->pan * k, dt = c->dst->tilt * k;
    // Exchanges the angles of the two views when the last SFMT command had realView set. Zoom
    // values and the box are not exchanged.
    if (w->ptzSwap) {
        std::swap(sp, dp);
        std::swap(st, dt);
    }
    req->pan[0] = sp, req->tilt[0] = st, req->zoom[0] = c->src->zoom;
    req->target_pan = dp, req->target_tilt = dt, req->target_zoom = c->dst->zoom;
    int rc = LS_privacyMask(w->ls, req);
    if (rc != 0) {
        IVS_LOG(OSA_LOG_ERR, "IVS[chn:%d] Ptz Convert failed!\n", chnOf(w));
        OSA_memUFree(req);
        return -1;
    }
    // A corner the conversion could not carry comes back as INT_MIN or INT_MAX: kept within
    // the box's 16 bits instead of wrapping.
    auto back = [](int32_t v, int32_t size) {
        // The product needs 64 bits: INT_MAX * 1024 no longer fits in 32. For a width of 1920,
        // INT_MAX gives about 1145 million and is held at 32767, while an ordinary 960 gives 512,
        // undoing the scaling above.
        int64_t b = static_cast<int64_t>(v) * 1024 / size;
        return static_cast<int16_t>(b < INT16_MIN ? INT16_MIN : (b > INT16_MAX ? INT16_MAX : b));
    };
    c->dst->box[0] = back(req->out_x[0].pair[0], 1920);
    c->dst->box[1] = back(req->out_x[0].pair[1], 1080);
    c->dst->box[2] = back(req->out_y[0].pair[0], 1920);
    c->dst->box[3] = back(req->out_y[0].pair[1], 1080);
    OSA_memUFree(req);
    return 0;
}

// ---- plug-in bring-up ------------------------------------------------------------------------
int checkVersion(IvsWorkflow* w) {
    // A plug-in without GetVersion is let through with a warning; one whose call fails, or that
    // reports another interface version, stops the bring-up.
    ivs_handle_t* h = w->f.handle;
    if (h->common.GetVersion == nullptr) {
        IVS_LOG(OSA_LOG_WARN, "Alg GetVersion fail! common_interface.GetVersion is NULL.\n");
        return 0;
    }
    zvivs_interface_version_t v{};
    v.byte_size = sizeof v;
    int rc = h->common.GetVersion((&(h)->common), &v);
    if (rc != 0) {
        IVS_LOG(OSA_LOG_ERR, "Alg GetVersion fail! ret:%d\n", rc);
        return rc;
    }
    // The version packs major, minor and third number in the top three bytes: 0x02010000 reads as
    // 2.1.0. The lowest byte is neither shown nor compared.
    int major = static_cast<int>(v.api_version >> 24),
        minor = static_cast<int>((v.api_version >> 16) & 0xff),
        third = static_cast<int>((v.api_version >> 8) & 0xff);
    IVS_LOG(OSA_LOG_INFO, "ALG GetVersion: api_veraion<v%d.%d.%d>, sdk_version<%s>\n", major, minor,
            third, v.sdk_version != nullptr ? v.sdk_version : "");
    // Accepts 2.0.0, 2.1.0 and 2.2.0, whatever the lowest byte holds. So 2.3.0 and 2.1.1 are both
    // refused, the first for its minor and the second for its third number.
    if (major != 2 || minor > 2 || third != 0) {
        IVS_LOG(OSA_LOG_ERR,
                "Alg GetVersion api_veraion is different !!! Please update alg_include version.\n");
        return -1;
    }
    return 0;
}

// Tells the shared bring-up what to load. With algCfgSetEn set the configuration file travels in
// the capability record; otherwise it goes through the plug-in's separate call, where there is
// one.
wkfl::Files files(const WKFL_FRAME* f) {
    const ANLS_PD_IVS_CFG& c = f->pdCfg.u.ivs;
    return {c.pAlgLibPath, c.pCfgFilePath, c.dlopenAlgLibEn != 0,
            c.algCfgSetEn ? wkfl::CfgMode::InCaps : wkfl::CfgMode::CallOrAbsent};
}

// Adjusts the capability record during the bring-up. Pour mode is tested first and so wins over
// the VLM scene; with neither, sub_solu_type keeps the value it came with. It needs w->pd, so
// setup() must have run.
int amendCaps(WKFL_FRAME* f) {
    auto* w = wkfl::as<IvsWorkflow>(f);
    zvivs_caps_t& caps = f->caps;
    caps.max_alert_nr = w->pd->alertMaxNum;
    if (pourMode(w)) {
        caps.sub_solu_type = 0x1013;
    } else if (f->param.sceneMask == IVS_SCENE_PARAM_VLM) {
        caps.sub_solu_type = 0x1012;
        IVS_LOG(OSA_LOG_INFO, "config sub_solu_type distance\n");
    }
    return 0;
}

// After the callbacks: the console parameter, the algorithm parameters, the version, the rules,
// the whole picture as detection region, the enable, and the second stage.
int ready(WKFL_FRAME* f) {
    // The first step that fails ends the sequence and its code is returned; whatever was allocated
    // by then stays in the object for memDelete.
    auto* w = wkfl::as<IvsWorkflow>(f);
    const ANLS_PD_IVS_CFG& c = *w->pd;
    const int chn = chnOf(w);
    zvivs_caps_t& caps = f->caps;
    IVS_LOG(OSA_LOG_INFO,
            "[%d] ZVIVS_VDS_GetCap = { \n    max_channel_nr:%u\n    max_rule_nr:%u\n    "
            "max_alert_nr:%u\n"
            "    max_image_width:%u\n    max_image_height:%u\n}\n",
            chn, caps.max_channel_nr, caps.max_rule_nr, caps.max_alert_nr, caps.max_image_width,
            caps.max_image_height);
    ivs_handle_t* h = f->handle;
    // A missing function counts as failure -1 here, as it does below for UpdateRuleInfo and
    // SetEnable. Only GetVersion may be absent.
    int rc =
        h->common.SetParamConsole != nullptr ? h->common.SetParamConsole((&(h)->common), "0") : -1;
    if (rc != 0) {
        IVS_LOG(OSA_LOG_ERR, "[%d] SetParamConsole fail! ret:%d\n", chn, rc);
        return rc;
    }
    // Algorithm parameters: {64, 0, detectMaxNum}, a word 1 and the model file when there is one.
    IvsInitCmd& ap = w->algParamCmd;
    // The command and the parameter record it points to are members of the workflow object, not
    // locals, so the pointers stay good after this function has returned.
    ap.head.byte_size = sizeof ap;
    ap.head.type = ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT;
    w->algParam.size = sizeof w->algParam;
    w->algParam.detectMax = c.detectMaxNum;
    ap.param = &w->algParam;
    ap.one = 1;
    if (c.pModelFilePath != nullptr && c.pModelFilePath[0] != '\0') {
        ap.modelPath = c.pModelFilePath;
        IVS_LOG(OSA_LOG_INFO, "[%d] pInterface->UpdateAlgorithmInfo set model file path <%s>.\n",
                chn, c.pModelFilePath);
    } else {
        IVS_LOG(OSA_LOG_INFO, "[%d] Setting model file path is not supported.\n", chn);
    }
    if ((rc = WKFL_frameAlgCmd(w->f.handle, &ap)) != 0) {
        IVS_LOG(OSA_LOG_ERR, "[%d] UpdateAlgorithmInfo algParam fail! ret:%d\n", chn, rc);
        return rc;
    }
    if ((rc = checkVersion(w)) != 0) {
        IVS_LOG(OSA_LOG_ERR, "[%d] ivs_vds_checkAlgVersion fail! ret:%d\n", chn, rc);
        return rc;
    }
    // Both limits take the configured maximum: cfgIset checks a message's rule count against
    // caps.max_rule_nr, while rulesMax sizes the arrays. rulesMax has to be set before allocRules
    // and setDefaultRule, which both read it.
    caps.max_rule_nr = c.rulesMaxNum;
    w->rulesMax = c.rulesMaxNum;
    if ((rc = allocRules(w)) != 0) return rc;
    if (c.isSetDefaultRule) setDefaultRule(w);
    rc = h->common.UpdateRuleInfo != nullptr
             ? h->common.UpdateRuleInfo((&(h)->common), w->ruleNum, w->ruleCfg)
             : -1;
    if (rc != 0) {
        IVS_LOG(OSA_LOG_ERR, "[%d] UpdateRuleInfo fail! ret:%d\n", chn, rc);
        return rc;
    }
    // The whole picture as the detection region.
    w->detectRegion = IvsRegionList{};
    // The filter command refers to w->detectRegion, so the region is filled before the command is
    // built. Null stands for no mask regions; a later ISCN command replaces region and mask
    // together.
    WKFL_frameWholeRegion(&w->detectRegion);
    WKFL_frameRegionFilter(&w->filterCmd, &w->detectRegion, nullptr);
    if ((rc = WKFL_frameAlgCmd(w->f.handle, &w->filterCmd)) != 0) {
        IVS_LOG(OSA_LOG_ERR, "[%d] UpdateAlgorithmInfo filter fail! ret:%d\n", chn, rc);
        return rc;
    }
    rc = h->common.SetEnable != nullptr ? h->common.SetEnable((&(h)->common), c.isAlgDefaultEnable)
                                        : -1;
    if (rc != 0) {
        IVS_LOG(OSA_LOG_ERR, "[%d] SetEnable fail! ret:%d\n", chn, rc);
        return rc;
    }
    // The second stage starts last, after the plug-in is configured and enabled. How it went does
    // not affect the value returned here.
    if (f->param.sceneMask == IVS_SCENE_PARAM_VLM && c.vlmAlgNotInit == 0) ivs_vlm_init(w);
    return 0;
}

// Picks the analysis picture size: the channel's largest size, shrunk evenly until its area
// matches the input's. The channel's aspect ratio is kept, not the input's, and the picture is
// never scaled above the channel's maximum.
int setDefaultFormat(IvsWorkflow* w) {
    ZVOP_YUV_CHN_CAPS caps{};
    int st = ZVOP_YUV_getChnCaps(chnOf(w), &caps);
    if (st != 0) {
        IVS_LOG(OSA_LOG_ERR, "[%d] ZVOP_YUV_getChnCaps fail, status:%d\n", chnOf(w), st);
        return st;
    }
    const ANLS_DATA_FMT& fmt = w->f.svcCfg.viGrpCfg.fmt[0];
    double maxArea = static_cast<double>(caps.maxWidth) * caps.maxHeight;
    double area = static_cast<double>(fmt.imgWidth) * fmt.imgHeight;
    // The square root turns an area ratio into a ratio of sides. An input of 1920 by 1080 on a
    // channel of 3840 by 2160 has a quarter of the area, so both sides are halved. A larger input,
    // or a channel reporting no area, gives 1.0.
    double scale = area < maxArea && maxArea > 0 ? std::sqrt(area / maxArea) : 1.0;
    // Width is rounded down to a multiple of 32 and height to a multiple of 8. For a 704 by 576
    // input on a 1920 by 1080 channel the scale is about 0.4422, which gives 849 by 477 and then
    // 832 by 472.
    auto width = static_cast<uint16_t>(static_cast<uint32_t>(caps.maxWidth * scale) & ~31u);
    auto height = static_cast<uint16_t>(static_cast<uint32_t>(caps.maxHeight * scale) & ~7u);
    IVS_LOG(OSA_LOG_INFO, "[%d] setformat(%u,%u)\n", chnOf(w), width, height);
    st = WKFL_frameSetFormat(&w->f, fmt.imgFormat, fpsOf(w), width, height);
    if (st != 0) IVS_LOG(OSA_LOG_ERR, "[%d] SetFormat fail! ret:%d\n", chnOf(w), st);
    return st;
}

// ---- set-up and teardown ---------------------------------------------------------------------
// The delayed snapshots, the object trace, the pour-mode buffers and the cascade.
int startTrace(WKFL_FRAME* f) {
    // The last part of setup(). On failure nothing is undone here: the members hold what was
    // created so far, or null, and release() and memDelete test them.
    auto* w = wkfl::as<IvsWorkflow>(f);
    const int chn = chnOf(w);
    const ANLS_PD_IVS_CFG& c = *w->pd;
    // An exact comparison, not a bit test: a mask of 4 combined with other bits does not start the
    // delayed snapshots.
    if (c.snapModeMask == 4)
        ivs_vds_nrSnapInit(w);
    else
        IVS_LOG(OSA_LOG_INFO, "[%d] nrSnapInit maybe snapMask not 4\n", chn);
    uint16_t fps = fpsOf(w);
    SOT_TRACE_PARAM tp{};
    tp.expiryMs = 5000;
    // The trace covers as many frames as the video has in one second, held to 1..255 because the
    // field is 8 bits wide: 25 stays 25, 0 becomes 1 and 300 becomes 255.
    tp.traceLen = static_cast<uint8_t>(fps == 0 ? 1 : (fps > 255 ? 255 : fps));
    // Room for twice the objects one frame can hold: 128 detections give 256 entries, and 0 is
    // treated as 1 and gives 2. The field is 16 bits wide, so detectMaxNum has to stay at or below
    // 32767.
    tp.objCapacity = static_cast<uint16_t>(2u * (c.detectMaxNum == 0 ? 1 : c.detectMaxNum));
    tp.hysteresis = fps;
    if (SOT_traceCreate(&tp, &w->sot) != 0) {
        w->sot = nullptr;
        IVS_LOG(OSA_LOG_ERR, "[%d] SOT_traceCreate fail!\n", chn);
        return -1;
    }
    if ((w->traceBuf = calloc<SOT_TRACE_OBJ>(c.detectMaxNum)) == nullptr) {
        IVS_LOG(OSA_LOG_ERR, "[%d] alloc pTraceObjBuf fail!\n", chn);
        return -1;
    }
    // These three buffers exist in pour mode only, with one entry per object a frame can hold;
    // code that uses them elsewhere has to expect null.
    if (pourMode(w)) {
        if ((w->pourMotion = calloc<uint8_t>(c.detectMaxNum)) == nullptr) {
            IVS_LOG(OSA_LOG_ERR, "[%d] alloc pTrovixMotion fail\n", chn);
            return -1;
        }
        if ((w->pourOt = calloc<zvivs_pub_obj_info_t>(c.detectMaxNum)) == nullptr) {
            IVS_LOG(OSA_LOG_ERR, "[%d] alloc pTrovixOtInfo fail\n", chn);
            return -1;
        }
        if ((w->pourOd = calloc<zvivs_pub_obj_info_t>(c.detectMaxNum)) == nullptr) {
            IVS_LOG(OSA_LOG_ERR, "[%d] alloc pTrovixOdInfo fail\n", chn);
            return -1;
        }
    }
    // The cascade comes last because its receive callback gets this object as user pointer: by the
    // time a message can arrive, the trace and the buffers are in place.
    UTILS_CASCADE_PARAM cp{};
    cp.name.chn = static_cast<uint16_t>(chn);
    cp.name.scene = static_cast<uint16_t>(f->svcCfg.sceneType);
    cp.recvCb = ivs_vds_transCallback;
    cp.recvUser = w;
    if (UTILS_CascadeCreate(&cp, &w->cascade) != 0) {
        w->cascade = nullptr;
        IVS_LOG(OSA_LOG_ERR, "UTILS_CascadeCreate error\n");
        IVS_LOG(OSA_LOG_ERR, "ivs_vds_transInit fail\n");
        return -1;
    }
    return 0;
}

int setup(WKFL_FRAME* f) {
    auto* w = wkfl::as<IvsWorkflow>(f);
    // Must come first: logConfig, ivs_vds_resultSize and startTrace all read the configuration
    // through this pointer. It points into the frame object itself, so it is not freed.
    w->pd = &f->pdCfg.u.ivs;
    const int chn = chnOf(w);
    logConfig(w);
    const ANLS_PD_IVS_CFG& c = *w->pd;
    w->hiddenFrame = 0, w->vdsEnable = 0, w->printFlags = 0, w->ruleEnable = 0;
    // Worked out once, here. The result blocks are allocated, cleared and reported to the core
    // with this one size, so it must not change while slots hold blocks.
    w->resultSize = ivs_vds_resultSize(w);
    w->baseInfo = calloc<ZVOP_INTER_AI_ENTRY>(c.detectMaxNum);
    // The cast widens detectMaxNum before the multiplication, so a large object count does not
    // wrap in 32 bits.
    w->featureBuf = calloc<uint8_t>(static_cast<size_t>(c.detectMaxNum) * IVS_FEATURE_SLOT);
    if (w->baseInfo == nullptr || w->featureBuf == nullptr) {
        IVS_LOG(OSA_LOG_ERR, "[%d] malloc pBaseInfo or pFeatureBuf failed!\n", chn);
        return -1;
    }
    return startTrace(f);
}

int start(WKFL_FRAME* f) {
    if (setDefaultFormat(wkfl::as<IvsWorkflow>(f)) == 0) return 0;
    IVS_LOG(OSA_LOG_ERR, "[%d] WKFL_vdsSetDefaultFormat fail!\n", f->chn);
    return -1;
}

// Pauses the video source ahead of the teardown. A failure is logged but 0 is returned, so it does
// not hold up the steps that follow.
int stop(WKFL_FRAME* f) {
    const int chn = f->chn;
    IVS_LOG(OSA_LOG_WARN, "[%d] stop yuv!\n", chn);
    const int st = WKFL_frameVideo(f, SI_CTRL_PAUSE);
    if (st != 0) {
        IVS_LOG(OSA_LOG_ERR, "[%d] OpControl <STOP> err !!!\n", chn);
        IVS_LOG(OSA_LOG_ERR, "[%d] stop vsf videoData fail! ret:%d\n", chn, st);
    }
    return 0;
}

// The second stage goes before the plug-in; when it cannot, the object stays for both.
int detach(WKFL_FRAME* f) {
    auto* w = wkfl::as<IvsWorkflow>(f);
    return w->vlmEnable && ivs_vlm_deinit(w) != 0 ? -1 : 0;
}

void release(WKFL_FRAME* f) {
    auto* w = wkfl::as<IvsWorkflow>(f);
    // The cascade goes first because its callback still carries this object: it is closed, then
    // deleted, and only then are the snapshot state and the buffers taken down.
    if (w->cascade != nullptr) {
        ivs_vds_cascadeClose(w);
        if (UTILS_CascadeDelete(w->cascade) != 0)
            IVS_LOG(OSA_LOG_ERR, "[%d] UTILS_CascadeDelete error\n", chnOf(w));
        w->cascade = nullptr;
    }
    ivs_vds_nrSnapDeInit(w);
    memDelete(w);
}

// ---- debug command -------------------------------------------------------------------------
void padded(const char* text) {
    IVS_LOG(OSA_LOG_INFO, "%-71s\n", text);
}

void help() {
    IVS_LOG(OSA_LOG_INFO, "Build on %s at %s GIT HASH: %s\n", __DATE__, __TIME__, KV_GIT_HASH);
    static const char* const lines[] = {
        "help info:",
        "-----------------------------------------------------------------------",
        "print [off|proc|cost|result|alarm|track|snap]on/off:",
        "    off   : close all debug print info.",
        "    proc  : WKFL_Process video info, process time.",
        "    cost  : getResultFunc Thr process, cost, state.",
        "    result: WKFL_GetResult frame hook, free, report.",
        "    alarm : alarm obj info  for each frame.",
        "    track : datect track obj info for each frame.",
        "    snap  : ivs snap info for each frame.",
        "    motion: static object fileter for each frame.",
        "    information: get current device state information.",
        "setwork  sendyuv  droprzlt [0|1]",
        "alg      [cmd]   : alg (*Debug), cmd[help, que, mem, sys, pl, logView]",
        "algParam [param] : alg (*SetParamConsole), param[DebugApp/DebugOD...]",
        "-----------------------------------------------------------------------",
    };
    for (const char* l : lines) padded(l);
}

void printStatus(IvsWorkflow* w) {
    const ANLS_PD_IVS_CFG& c = *w->pd;
    // The atomic members are read with load() because an atomic object cannot be copied into a
    // variadic call.
    IVS_LOG(OSA_LOG_INFO,
            "[%d] algEnable:%u ruleEnable:%u hiddenFrame:%u vlmEnable:%u scene:%u sceneMask:%llu "
            "vlmNotInit:%u\n"
            "    rulesMaxNum:%u alertMaxNum:%u detectMaxNum:%u snapModeMask:%u snapWaitFrames:%u "
            "linkedEventEn:%u\n"
            "    algSolution:%u truckStragy:%u motionStatusEn:%u linkEventUpMode:%u "
            "vigrp.inDataNum:%u vigrp.fixedFps:%u\n"
            "    service:%u scene:%u yuvDepth:%u smdSendFlag:%u\n",
            chnOf(w), w->vdsEnable.load(), w->ruleEnable.load(), w->hiddenFrame.load(),
            w->vlmEnable.load(), w->f.param.sceneType,
            static_cast<unsigned long long>(w->f.param.sceneMask), c.vlmAlgNotInit, c.rulesMaxNum,
            c.alertMaxNum, c.detectMaxNum, c.snapModeMask, c.snapWaitFrames, c.linkedEventEn,
            c.algSolution, c.truckTypeStrategy, c.motionStatusEn, c.linkedEventUpMode,
            w->f.svcCfg.viGrpCfg.inDataNum, fpsOf(w), w->f.param.srvId, w->f.svcCfg.sceneType,
            w->f.param.bufDepth, w->smdSendFlag.load());
}

// Returns the flag for a print word, or 0 for an unknown one. debugCallback takes 0 as
// unsupported, so a new entry needs a nonzero bit.
uint32_t printBit(const char* word) {
    static const struct {
        const char* name;
        uint32_t bit;
    } kBits[] = {{"proc", IVS_PRINT_PROC},     {"cost", IVS_PRINT_COST},
                 {"result", IVS_PRINT_RESULT}, {"alarm", IVS_PRINT_ALARM},
                 {"track", IVS_PRINT_TRACK},   {"config", IVS_PRINT_CONFIG},
                 {"motion", IVS_PRINT_MOTION}, {"scan", IVS_PRINT_SCAN}};
    for (const auto& b : kBits)
        if (std::strcmp(word, b.name) == 0) return b.bit;
    return 0;
}

// Joins the arguments from index from onwards with single spaces: alg help mem with from 1 gives
// "help mem". It stops at a null entry, and the text is cut at 1022 characters.
std::string joined(int argc, char** argv, int from) {
    std::string s;
    for (int i = from; i < argc && argv[i] != nullptr; ++i) {
        if (!s.empty()) s += ' ';
        s += argv[i];
        if (s.size() > 1022) {
            s.resize(1022);
            break;
        }
    }
    return s;
}

// The console's entry point: argv[0] is the command and argv[1] its first argument. An unknown
// command prints the help and returns 0; -1 stands for bad input, and the commands passed to the
// plug-in return its code.
int debugCallback(int argc, char** argv, void* user) {
    auto* w = static_cast<IvsWorkflow*>(user);
    if (argv == nullptr || w == nullptr || w->f.magic != IVS_MAGIC || w->f.handle == nullptr) {
        IVS_LOG(OSA_LOG_ERR, "%s, input param is NULL\n", "ivs_vds_debugCallback");
        return -1;
    }
    // All entries are checked up front, because the code below builds strings from them, and a
    // std::string made from a null pointer is undefined behaviour.
    for (int i = 0; i < argc; ++i)
        if (argv[i] == nullptr) return -1;
    // Past this point argc is at least 2, which is what lets each command below read argv[1]
    // without a test of its own.
    if (argc <= 1) {
        help();
        return 0;
    }
    const int chn = chnOf(w);
    ivs_handle_t* h = w->f.handle;
    std::string cmd = argv[0];
    if (cmd == "print") {
        std::string word = argv[1];
        if (word == "off") {
            w->printFlags = 0;
        } else if (word == "all") {
            w->printFlags = 0xffffffffu;
        } else if (word == "information") {
            printStatus(w);
            return 0;
        } else if (argc >= 3 && printBit(word.c_str()) != 0) {
            // Exactly "on" sets the bit; any other third word clears it. The other print flags
            // keep their state.
            if (std::strcmp(argv[2], "on") == 0)
                w->printFlags |= printBit(word.c_str());
            else
                w->printFlags &= ~printBit(word.c_str());
        } else {
            IVS_LOG(OSA_LOG_INFO, "[%d] Unsupport print cmd[%s]\n", chn, word.c_str());
            return 0;
        }
        IVS_LOG(OSA_LOG_INFO, "[%d] set print %s.\n", chn, word.c_str());
        return 0;
    }
    if (cmd == "sendyuv") {
        // Changes only the workflow's own switch, which feed tests for each frame: neither the
        // plug-in nor the video source is told, unlike with IVEN. Base 0 lets the number be
        // decimal, octal or hexadecimal.
        w->vdsEnable = static_cast<uint8_t>(std::strtoul(argv[1], nullptr, 0));
        IVS_LOG(OSA_LOG_INFO, "[%d] set sendyuv %u\n", chn, w->vdsEnable.load());
        return 0;
    }
    if (cmd == "droprzlt") {
        w->droprzlt = static_cast<uint8_t>(std::strtoul(argv[1], nullptr, 0));
        IVS_LOG(OSA_LOG_INFO, "[%d] set droprzlt %u\n", chn, w->droprzlt.load());
        return 0;
    }
    if (cmd == "alg") {
        // The joined text is for the log only; the plug-in's Debug gets the original argument
        // array, one place on.
        std::string text = joined(argc, argv, 1);
        IVS_LOG(OSA_LOG_INFO, "[%d] SetParamConsole debug executed param: %s\n", chn, text.c_str());
        int rc =
            h->common.Debug != nullptr ? h->common.Debug((&(h)->common), argc - 1, argv + 1) : -1;
        if (rc != 0)
            IVS_LOG(OSA_LOG_ERR, "[%d] alg Debug [%s] fail! ret:%d\n", chn, text.c_str(), rc);
        return rc;
    }
    if (cmd == "vlm_alg") return ivs_vlm_debug(w, argc - 1, argv + 1);
    if (cmd == "algParam") {
        // Here the joined text is the argument itself, since SetParamConsole takes one string: the
        // words after the command reach it separated by single spaces.
        std::string text = joined(argc, argv, 1);
        int rc = h->common.SetParamConsole != nullptr
                     ? h->common.SetParamConsole((&(h)->common), text.c_str())
                     : -1;
        if (rc != 0)
            IVS_LOG(OSA_LOG_ERR, "[%d] alg SetParamConsole [%s] fail! ret:%d\n", chn, text.c_str(),
                    rc);
        return rc;
    }
    help();
    return 0;
}

// ---- configuration ---------------------------------------------------------------------------
int cfgIven(IvsWorkflow* w, const uint8_t* b) {
    // Turns the whole analysis on or off: the workflow's switch, the plug-in and the video source.
    // The order of the last two depends on the direction. The code returned is the source start's
    // when enabling and the flush's when disabling.
    const int chn = chnOf(w);
    uint8_t en = b[0];
    // Set before anything else, so that on a disable feed stops handing new frames to the plug-in
    // while the remaining steps run.
    w->vdsEnable = en;
    IVS_LOG(OSA_LOG_INFO, "[%d] vdsEnable:%d\n", chn, en);
    ivs_handle_t* h = w->f.handle;
    auto control = [&] {
        int st = w->f.param.OpControl != nullptr
                     ? w->f.param.OpControl(w->f.param.service, en ? SI_CTRL_START : SI_CTRL_PAUSE)
                     : -1;
        if (st != 0) IVS_LOG(OSA_LOG_ERR, "[%d] OpControl fail! ret:%d\n", chn, st);
        return st;
    };
    // The video source is paused before the plug-in is disabled: the disable waits until the
    // frames in flight are back, and each goes back to the source from the result thread. A data
    // thread that went on taking frames, only to drop them at once, would keep the source's
    // channel busy against those releases (seconds on a loaded machine, past the plug-in's wait).
    // Enabling starts the source after the plug-in, so that no frame meets it disabled.
    if (!en) control();
    int rc = h->common.SetEnable != nullptr ? h->common.SetEnable((&(h)->common), en) : -1;
    if (rc != 0)
        IVS_LOG(OSA_LOG_ERR, "[%d] update (IVEN) fail! Enable:%d, ret:%d\n", chn, en, rc);
    else
        IVS_LOG(OSA_LOG_INFO, "[%d] update ivs_vds (IVEN) success. Enable:%d\n", chn, en);
    if (en) rc = control();
    if (!en) {
        // Runs once the plug-in is disabled, so the flush is not followed by new frames; the
        // workflow's own delayed snapshots are flushed right after.
        rc = flush(w);
        if (rc != 0) IVS_LOG(OSA_LOG_ERR, "[%d] [UpdateAlgorithmInfo]:fail![%d]\n", chn, rc);
        ivs_vds_nrSnapFlush(w);
    }
    // Cancels a user snapshot that is still waiting, in both directions. Without this, cfgSnpo
    // would go on answering busy.
    w->usrReq = 0;
    return rc;
}

int cfgScal(IvsWorkflow* w, const uint8_t* b) {
    // The body is copied into the object for two reasons: the command below carries a pointer to
    // it, and cfgTcal computes from it when the plug-in gives no length.
    w->staff = bodyOf<ivsVdsStaffCfg>(b, sizeof w->staff);
    zvivs_vds_algorithm_cmd_t rec{};
    rec.head.byte_size = 64;
    rec.head.type = ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_CALIBRATE;
    wrPtr(rec.payload, &w->staff);
    int rc = WKFL_frameAlgCmd(w->f.handle, &rec);
    if (rc != 0)
        IVS_LOG(OSA_LOG_ERR, "[%d] update (SCAL) fail! ret:%d\n", chnOf(w), rc);
    else
        IVS_LOG(OSA_LOG_INFO, "[%d] update (SCAL) success.\n", chnOf(w));
    return rc;
}

// Measures the line between two points against the calibration and writes the length into the
// command's own body. The plug-in is asked first; if it gives nothing, an estimate from the stored
// staffs takes its place. It answers only while analysis is on.
int cfgTcal(IvsWorkflow* w, uint8_t* b) {
    const int chn = chnOf(w);
    if (!w->vdsEnable) {
        IVS_LOG(OSA_LOG_ERR, "[%d] vdsEnable is off!\n", chn);
        return -1;
    }
    ivsVdsStaffCfg t = bodyOf<ivsVdsStaffCfg>(b, sizeof t);
    const uint16_t mode = t.testMode, type = t.testType;
    const int x1 = t.sx, y1 = t.sy, x2 = t.ex, y2 = t.ey;
    IVS_LOG(OSA_LOG_INFO,
            "[%d] vds_taffVerify(start[x:%d,y:%d] end[x:%d,y:%d], mode:%d, type=%d)\n", chn, x1, y1,
            x2, y2, mode, type);
    uint32_t length = 0;
    int direction = 0;
    // Mode 1 measures along x and becomes direction 1, mode 2 along y and becomes direction 0.
    // Other modes skip the plug-in and leave direction at 0, so the estimate below uses the
    // vertical formula for them.
    if (mode == 1 || mode == 2) {
        direction = mode == 1 ? 1 : 0;
        IvsStaffTestCmd rec{};
        rec.head.byte_size = 64;
        rec.head.type = ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_TEST_CALIBRATE;
        rec.sx = t.sx, rec.sy = t.sy, rec.ex = t.ex, rec.ey = t.ey;
        rec.direction = static_cast<uint32_t>(direction);
        if (WKFL_frameAlgCmd(w->f.handle, &rec) == 0) length = rec.length;
    } else if (mode == 0) {
        IVS_LOG(OSA_LOG_WARN, "[%d] unsupport test mode:%d\n", chn, mode);
    } else {
        IVS_LOG(OSA_LOG_ERR, "[%d] Invalid staff test mode(%d)!\n", chn, mode);
    }
    // A length of 0 stands for no answer, whether the mode was not sent to the plug-in, the
    // command failed, or the plug-in itself returned 0.
    if (length == 0) {
        // From the first staff set: the vertical staffs' mean and the horizontal staff.
        uint32_t v = 100, hz = 100;
        if (w->staff.staff.setNum > 0) {
            const IvsStaffSet& set = w->staff.staff.sets[0];
            uint32_t n = set.vertNum, sum = 0;
            // The count comes from the command body, so it is held to the array's size before the
            // loop. Two vertical staffs of 160 and 180 give a mean of 170; with none the mean is
            // 0, which also avoids a division by zero.
            if (n > IVS_VERT_STAFFS) n = IVS_VERT_STAFFS;
            for (uint32_t i = 0; i < n; ++i) sum += set.vertLen[i];
            v = n > 0 ? sum / n : 0;
            hz = set.horizLen;
        }
        IVS_LOG(OSA_LOG_INFO, "[%d] vds_taffVerify start[x:%d,y:%d] end[x:%d,y:%d], type=%d)\n",
                chn, x1, y1, x2, y2, type);
        // Lengths scale with the distance on the grid: with a horizontal staff of 100, x from 200
        // to 420 gives 100 * 220 / 110 = 200. With a vertical mean of 170, y from 300 to 640 gives
        // 170 * 340 / 170 = 340.
        if (direction == 1)
            length = hz * static_cast<uint32_t>(std::abs(x2 - x1)) / 110;
        else
            length = v * static_cast<uint32_t>(std::abs(y2 - y1)) / 170;
    }
    // The answer goes back in the command's body.
    t.lengthCm = length;
    std::memcpy(b + offsetof(ivsVdsStaffCfg, lengthCm), &t.lengthCm, sizeof t.lengthCm);
    IVS_LOG(OSA_LOG_INFO, "[%d] vds_taffVerify length:%d\n", chn, static_cast<int>(length));
    return 0;
}

int cfgIscn(IvsWorkflow* w, const uint8_t* body, uint32_t len) {
    const int chn = chnOf(w);
    // Works on a copy of the body. All counts are checked before the object is touched, so a
    // refused command leaves the earlier regions and sensitivity in force.
    const auto b = bodyOf<ivsVdsSceneCfg>(body, len);
    const uint32_t pts = b.detect.num, masks = b.maskNum, sens = b.param[0];
    IVS_LOG(OSA_LOG_INFO,
            "[%d] ivs_vds_moduleConfig sensitivity:%d detect point_num:%d mask region_num:%d\n",
            chn, static_cast<int>(sens), static_cast<int>(pts), static_cast<int>(masks));
    int rc = 0;
    if (pts > 30) {
        IVS_LOG(OSA_LOG_ERR, "[%d] Invalid detect region point num(%d)\n", chn,
                static_cast<int>(pts));
        rc = -1;
    } else if (masks > 10) {
        IVS_LOG(OSA_LOG_ERR, "[%d] Invalid mask region number(%d)!\n", chn,
                static_cast<int>(masks));
        rc = -1;
    }
    // Each mask's point count is checked too, because the regions are later copied into the object
    // whole, with their counts. The loop ends at the first bad one through rc.
    for (uint32_t i = 0; rc == 0 && i < masks; ++i)
        if (b.masks[i].num > IVS_REGION_POINTS) {
            IVS_LOG(OSA_LOG_ERR, "[%d] Invalid detect region point num(%d)\n", chn,
                    static_cast<int>(b.masks[i].num));
            rc = -1;
        }
    if (rc == 0) {
        // The stored records are cleared first, so points and masks of a longer earlier
        // configuration do not linger. The regions are filled before the filter command is built,
        // as it refers to both of them.
        std::memset(&w->filterCmd, 0, sizeof w->filterCmd);
        w->detectRegion = IvsRegionList{};
        w->maskRegion = IvsRegionList{};
        w->detectRegion.num = 1;
        w->detectRegion.regions[0].num = pts;
        for (uint32_t i = 0; i < pts; ++i) w->detectRegion.regions[0].pts[i] = b.detect.pts[i];
        w->maskRegion.num = masks;
        for (uint32_t i = 0; i < masks; ++i) w->maskRegion.regions[i] = b.masks[i];
        WKFL_frameRegionFilter(&w->filterCmd, &w->detectRegion, &w->maskRegion);
        int st = WKFL_frameAlgCmd(w->f.handle, &w->filterCmd);
        if (st != 0)
            IVS_LOG(OSA_LOG_ERR, "[%d] UpdateAlgorithmInfo filter fail! ret:%d\n", chn, st);
        w->sensCmd = IvsWordsCmd{};
        w->sensCmd.head.byte_size = sizeof w->sensCmd;
        w->sensCmd.head.type = ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_SENSITIVITY;
        w->sensCmd.word[0] = sens;
        rc = WKFL_frameAlgCmd(w->f.handle, &w->sensCmd);
        if (rc != 0)
            IVS_LOG(OSA_LOG_ERR, "[%d] UpdateAlgorithmInfo sensitivity fail! ret:%d\n", chn, rc);
    }
    if (rc != 0)
        IVS_LOG(OSA_LOG_ERR, "[%d] update (ISCN) fail! ret:%d\n", chn, rc);
    else
        IVS_LOG(OSA_LOG_INFO, "[%d] update (ISCN) success.\n", chn);
    return rc;
}

int cfgSnpo(IvsWorkflow* w, const uint8_t* b) {
    // One user snapshot at a time: a second request is refused until usrSnapProcess has taken the
    // first or IVEN has dropped it.
    if (w->usrReq) {
        IVS_LOG(OSA_LOG_WARN, "[%d] usr snap is busy\n", chnOf(w));
        return -1;
    }
    const auto o = bodyOf<IvsUserObject>(b, sizeof(IvsUserObject));
    w->usrRuleId = o.ruleId;
    w->usrIndex = o.indexInGroup;
    static_assert(sizeof w->usrUuid == sizeof o.uuid, "uuid");
    std::memcpy(w->usrUuid, o.uuid, sizeof w->usrUuid);
    // Ends the text even when the sender filled the whole field, at the cost of its last
    // character.
    w->usrUuid[sizeof w->usrUuid - 1] = '\0';
    w->minZoom = static_cast<int32_t>(o.minZoom);
    // Starting values for usrSnapProcess, which compares each frame's focus and zoom with those of
    // the frame before; its first full pass replaces them with real readings.
    w->lastFocus = 3;
    w->lastZoom = 0;
    w->sameZoomCnt = 0;
    // Raised last: feed looks at this flag alone before it calls usrSnapProcess, which then relies
    // on the fields above.
    w->usrReq = 1;
    return 0;
}

// The scan mode's solution function (4097, 5) switched on or off; a failure is logged.
int solutionFunction(IvsWorkflow* w, uint32_t enable) {
    IvsWordsCmd rec{};
    rec.head.byte_size = 64;
    rec.head.type = ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_SOLUTION_FUNCTION;
    rec.word[0] = 4097, rec.word[1] = 5, rec.word[2] = enable;
    const int rc = WKFL_frameAlgCmd(w->f.handle, &rec);
    if (rc != 0)
        IVS_LOG(OSA_LOG_ERR,
                "IVS[chn:%d] UpdateAlgorithmInfo (SOLUTION_FUNCTION) fail! ret:%d, enable = %d\n",
                chnOf(w), rc, static_cast<int>(enable));
    return rc;
}

int applyAlgMode(IvsWorkflow* w) {
    // Brings the plug-in into the mode the rule messages asked for. cfgIset calls it with the last
    // message of a set and copies algMode to algModeApplied on success, so the two differ here
    // exactly when the mode is changing.
    const int chn = chnOf(w);
    int rc = 0;
    if (w->algMode == 0) {
        // The scan function is switched off only if it was on; otherwise mode 0 has nothing to
        // send. The location service is kept for a later return to mode 1.
        if (w->algModeApplied == 1) rc = solutionFunction(w, 0);
    } else if (w->algMode == 1) {
        if (w->ls.load() == nullptr) {
            LS_CREATE_PARAM p{};
            p.ptzChn = static_cast<uint32_t>(chn);
            LS_SERVICE* ls = nullptr;
            if (LS_locCreate(&p, &ls) != 0) {
                IVS_LOG(OSA_LOG_ERR, "IVS[chn:%d] create location service failed!\n", chn);
                rc = -1;
            } else {
                // Stored only after a successful create, so code that finds ls set has a complete
                // service. It is created once and lives until memDelete.
                w->ls.store(ls);
                IVS_LOG(OSA_LOG_INFO, "IVS[chn:%d] created location service\n", chn);
            }
        }
        if (rc == 0) {
            // The callback is registered after the service exists, because ptzConvertCb refuses to
            // work without one, and before the scan function that makes use of it is switched on
            // below.
            zvivs_vds_algorithm_cmd_t rec{};
            rec.head.byte_size = 64;
            rec.head.type = ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_TRANS_DATA_CALLBACK;
            // The payload holds the callback's address in its first 8 bytes and the user pointer
            // in the next 8; ptzConvertCb gets that pointer back as its first argument.
            wrPtr(rec.payload, reinterpret_cast<void*>(ptzConvertCb));
            wrPtr(rec.payload + 8, w);
            rc = WKFL_frameAlgCmd(w->f.handle, &rec);
            if (rc != 0)
                IVS_LOG(OSA_LOG_ERR, "IVS[chn:%d] Set RegPtztConvertDataCb failed, ret=%d\n", chn,
                        rc);
            else if (w->printFlags & IVS_PRINT_SCAN)
                IVS_LOG(OSA_LOG_INFO, "IVS[chn:%d] Set RegPtztConvertDataCb success\n", chn);
        }
        if (rc == 0) {
            rc = solutionFunction(w, 1);
            if (rc == 0 && (w->printFlags & IVS_PRINT_SCAN))
                IVS_LOG(OSA_LOG_INFO, "IVS[chn:%d] set smd mode:%d\n", chn, 1);
        }
    } else {
        IVS_LOG(OSA_LOG_ERR, "IVS[chn:%d] unsupport alg mode:%d!\n", chn,
                static_cast<int>(w->algMode));
        rc = -1;
    }
    if (rc != 0) IVS_LOG(OSA_LOG_ERR, "IVS[chn:%d] setAlgMode fail! ret=%d\n", chn, rc);
    return rc;
}

int cfgIset(IvsWorkflow* w, const uint8_t* body) {
    // Rules arrive one per message, numbered index of count. Index 0 empties the table, each
    // message adds a row, and the last one applies the mode and passes the whole table to the
    // plug-in: with count 3, UpdateRuleInfo runs only at index 2. The module lock is what keeps
    // the result thread from reading a half-filled table.
    const int chn = chnOf(w);
    const auto m = bodyOf<ivsVdsRuleMsg>(body, sizeof(ivsVdsRuleMsg));
    const uint8_t index = m.index, count = m.count, ruleId = m.ruleId, enable = m.enable,
                  track = m.trackEnable, appType = m.ruleType, patrol = m.patrolEnable;
    if (count == 0) {
        w->ruleEnable = 0;
        IVS_LOG(OSA_LOG_INFO, "[%d] IVS clear rule configuration\n", chn);
        setDefaultRule(w);
        return 0;
    }
    int rc = 0;
    // Runs once; the loop is there so that break leads from any failure to the shared handling at
    // the end.
    do {
        if (index >= count || count > w->f.caps.max_rule_nr) {
            IVS_LOG(OSA_LOG_ERR, "[%d] Invalid parameters(%u,%u,%d)!\n", chn, index, count,
                    static_cast<int>(w->f.caps.max_rule_nr));
            rc = -1;
            break;
        }
        // The first message starts a new set: the old rows and the object trace go, and the mode
        // falls back to 0. hiddenFrame starts at 1 and stays so unless a later rule of the set
        // clears it.
        if (index == 0) {
            w->ruleNum = 0;
            w->algMode = 0;
            clearRules(w);
            w->hiddenFrame = 1;
            SOT_traceReset(w->sot);
        }
        // The row written is ruleNum, not index, so a message that is sent twice takes another
        // row. This test is what keeps the writes below within the arrays.
        if (static_cast<uint32_t>(w->ruleNum) >= w->rulesMax) {
            IVS_LOG(OSA_LOG_ERR, "[%d] the ruleId beyond %d. now ruleId(%u) fail\n", chn,
                    static_cast<int>(w->rulesMax), ruleId);
            rc = -1;
            break;
        }
        // The first enabled rule with a nonzero mode decides for the whole set; disabled rules
        // have no say.
        if (w->algMode == 0 && enable) w->algMode = m.algMode;
        int n = w->ruleNum;
        linkRule(w, n);
        zvivs_rule_cfg_t& r = w->ruleCfg[n];
        r.rule_id = ruleId;
        r.base_type = m.regionKind;
        r.rule_en = enable;
        r.alarm_pos = m.alarmPos;
        static_assert(sizeof w->ruleBase[n] >= sizeof m.region, "the rule's region block");
        std::memcpy(&w->ruleBase[n], &m.region, sizeof m.region);
        IvsRuleFunc& func = w->ruleFunc[n];
        func = m.func;
        w->ruleSel[n] = m.vehicles;
        const uint32_t objMask = m.func.objMask;
        // The person-only application types look for people alone.
        if ((appType == 0 || appType == 1 || appType == 5 || appType == 7) && (objMask & 1u))
            func.objMask = 1;
        // Keeps the mask as it was sent, before the narrowing above, next to the rule's id;
        // ivs_vds_getRuleIndex searches these rows.
        w->ruleInfo[n] = IvsRuleIndex{ruleId, objMask, track, patrol, {0, 0}};
        w->ruleNum = n + 1;
        if (ruleId > w->rulesMax) {
            IVS_LOG(OSA_LOG_ERR, "[%d] the ruleId beyond %d. now ruleId(%u) fail\n", chn,
                    static_cast<int>(w->rulesMax), ruleId);
            rc = -1;
            break;
        }
        // One enabled rule of another kind than SMD is enough to clear hiddenFrame for the whole
        // set.
        if (m.funcType != IVS_FUNC_SMD && enable) w->hiddenFrame = 0;
        if (index + 1 == count) {
            // The mode is settled before the rules are sent, and algModeApplied is updated only on
            // success: handIn uses it to decide whether frames carry the camera position.
            if ((rc = applyAlgMode(w)) != 0) break;
            w->algModeApplied = w->algMode;
            ivs_handle_t* h = w->f.handle;
            rc = h->common.UpdateRuleInfo != nullptr
                     ? h->common.UpdateRuleInfo((&(h)->common), w->ruleNum, w->ruleCfg)
                     : -1;
            if (rc != 0) {
                IVS_LOG(OSA_LOG_ERR, "[%d] UpdateRuleInfo fail! ret=%d\n", chn, rc);
                break;
            }
            IVS_LOG(OSA_LOG_INFO, "[%d] update (ISET) success ruleNum(%d) hiddenFrame(%u) \n", chn,
                    w->ruleNum, w->hiddenFrame.load());
        }
        w->ruleEnable = 1;
    } while (false);
    // Any failure turns the rules off as a whole, after which feed gives frames straight back to
    // the source unless pour mode is on.
    if (rc != 0) {
        IVS_LOG(OSA_LOG_ERR, "[%d] update (ISET) fail! ret:%d\n", chn, rc);
        w->ruleEnable = 0;
    }
    return rc;
}

int cfgSfmt(IvsWorkflow* w, const uint8_t* body) {
    const int chn = chnOf(w);
    // Asks for the bytes up to and including realView and no more, so a shorter body without the
    // fields behind it is still accepted.
    const auto b = bodyOf<WKFL_SFMT_BODY>(body, offsetof(WKFL_SFMT_BODY, realView) + 1);
    const uint32_t width = b.width, height = b.height;
    // The requested size matters only in pour mode or with snapModeMask exactly 2 or 4. A size
    // that cannot be set is logged and the command still returns 0, so that realView below takes
    // effect either way.
    if (pourMode(w) || w->pd->snapModeMask == 2 || w->pd->snapModeMask == 4) {
        bool ok = false;
        ZVOP_YUV_CHN_CAPS caps{};
        int st = ZVOP_YUV_getChnCaps(chn, &caps);
        if (st != 0) {
            IVS_LOG(OSA_LOG_ERR, "[%d] ZVOP_YUV_getChnCaps fail, status:%d\n", chn, st);
        } else if (width > caps.maxWidth || height > caps.maxHeight) {
            IVS_LOG(OSA_LOG_ERR, "[%d] setformat(%u,%u), w or h > (%u,%u)\n", chn, width, height,
                    caps.maxWidth, caps.maxHeight);
        } else {
            // Rounded down like the default format: 1930 by 1085 becomes 1920 by 1080. The
            // comparison with the channel's maximum is made before the rounding, so 1930 is
            // refused on a channel 1920 wide.
            auto w32 = static_cast<uint16_t>(width & ~31u),
                 h8 = static_cast<uint16_t>(height & ~7u);
            IVS_LOG(OSA_LOG_INFO, "[%d] setformat(%u,%u)\n", chn, w32, h8);
            st = WKFL_frameSetFormat(&w->f, w->f.svcCfg.viGrpCfg.fmt[0].imgFormat, fpsOf(w), w32,
                                     h8);
            if (st != 0) IVS_LOG(OSA_LOG_ERR, "[%d] SetFormat fail! ret:%d\n", chn, st);
            ok = st == 0;
        }
        if (!ok) IVS_LOG(OSA_LOG_WARN, "[%d] ivs:set video format failed.\n", chn);
    }
    // ptzConvertCb only tests this for nonzero, to exchange the angles of the two views.
    w->ptzSwap = b.realView != 0 ? 3 : 0;
    return 0;
}

int cfgPara(IvsWorkflow* w, const uint8_t* b) {
    w->hiddenFrame = static_cast<uint8_t>(~bodyOf<uint32_t>(b, 4) & 0xff);
    IVS_LOG(OSA_LOG_INFO, "[%d] update (PARA) %u success.\n", chnOf(w), w->hiddenFrame.load());
    return 0;
}

int cfgStmd(IvsWorkflow* w, const uint8_t* b) {
    // The lighter switch compared with IVEN: it changes only whether feed hands frames in, while
    // the plug-in stays enabled and the source keeps running. Switching off also flushes; a failed
    // flush is logged and does not fail the command.
    if (bodyOf<uint32_t>(b, 4) != 0) {
        w->vdsEnable = 1;
        return 0;
    }
    w->vdsEnable = 0;
    const int rc = flush(w);
    if (rc != 0) IVS_LOG(OSA_LOG_ERR, "[%d] [UpdateAlgorithmInfo]:fail![%d]\n", chnOf(w), rc);
    return 0;
}

int cfgGnrl(WKFL_FRAME* f, uint8_t* b, uint32_t len) {
    const int rc = WKFL_moduleConsole(f, b, len);
    if (rc != 0)
        IVS_LOG(OSA_LOG_ERR, "[%d] update (GNRL) fail! ret:%d\n", f->chn, rc);
    else
        IVS_LOG(OSA_LOG_INFO, "[%d] update (GNRL) success.\n", f->chn);
    return rc;
}

int cfgIcls(IvsWorkflow* w, const uint8_t* b) {
    // The class type is logged and nothing is stored or sent on.
    IVS_LOG(OSA_LOG_INFO, "[%d] update (ICLS) success. classType:%d\n", chnOf(w),
            static_cast<int>(bodyOf<uint32_t>(b, 4)));
    return 0;
}

int cfgIcex(IvsWorkflow* w, const uint8_t* b) {
    // The privacy enable byte and the type mask (with the three bytes between) as one word.
    static_assert(
        offsetof(ivsVdsSceneCfg, privacyTypeMask) == offsetof(ivsVdsSceneCfg, privacyEnable) + 4,
        "privacy word");
    // On a little-endian machine the enable byte lands in the lowest 8 bits and the type mask in
    // the upper 32, which is how the log line takes them apart. Enable 1 with mask 6 reads
    // 0x0000000600000001 when the bytes between are zero.
    uint64_t v;
    std::memcpy(&v, b + offsetof(ivsVdsSceneCfg, privacyEnable), 8);
    w->privacy = v;
    IVS_LOG(OSA_LOG_INFO, "[%d] set privacyMaskParam enable:%d typeMask:%#x\n", chnOf(w),
            static_cast<int>(v & 0xff), static_cast<unsigned>(v >> 32));
    return 0;
}

// Disabling waits in the plug-in until its frames in flight are back, and they come back through
// the result thread, which reads the rules under the module lock: "IVEN" touches nothing that
// lock guards, so it runs without it. Commands still never interleave, as they all arrive on the
// service node's one thread.
const wkfl::Cmd kCmds[] = {
    {IVF_TAG('P', 'A', 'R', 'A'), 4, wkfl::cmd<cfgPara>},
    {IVF_TAG('S', 'T', 'M', 'D'), 4, wkfl::cmd<cfgStmd>},
    {IVF_TAG('I', 'V', 'E', 'N'), 1, wkfl::cmd<cfgIven>, true},
    {IVF_TAG('S', 'C', 'A', 'L'), IVS_STAFF_SIZE, wkfl::cmd<cfgScal>},
    {IVF_TAG('T', 'C', 'A', 'L'), IVS_STAFF_SIZE, wkfl::cmd<cfgTcal>},
    {IVF_TAG('G', 'N', 'R', 'L'), 0, cfgGnrl},
    {IVF_TAG('I', 'S', 'C', 'N'), 2072, wkfl::cmd<cfgIscn>},
    {IVF_TAG('S', 'N', 'P', 'O'), 36, wkfl::cmd<cfgSnpo>},
    {IVF_TAG('I', 'C', 'L', 'S'), 4, wkfl::cmd<cfgIcls>},
    {IVF_TAG('I', 'S', 'E', 'T'), 852, wkfl::cmd<cfgIset>},
    {IVF_TAG('S', 'F', 'M', 'T'), 10, wkfl::cmd<cfgSfmt>},
    {IVF_TAG('I', 'C', 'E', 'X'), 2400, wkfl::cmd<cfgIcex>},
};

// ---- frames ------------------------------------------------------------------------------
void releaseFrame(IvsWorkflow* w, uint32_t seq) {
    // Returns a frame to the video source by its sequence number. It is for frames the plug-in did
    // not take; those it took go back through ivs_vds_releaseImgCallback, and doing both would
    // release a frame twice.
    int st = w->f.param.OpReleaseData != nullptr ? w->f.param.OpReleaseData(w->f.param.service, seq)
                                                 : -1;
    if (st != 0) {
        IVS_LOG(OSA_LOG_ERR, "[%d] OpReleaseData: %d\n", chnOf(w), st);
        IVS_LOG(OSA_LOG_ERR, "[%d] ivs_vds_releaseVideoData err !!!\n", chnOf(w));
    }
}

void usrSnapProcess(IvsWorkflow* w, const WKFL_FRAME_REC* d) {
    // Called for each frame while a request is waiting, until the camera has come to rest; then it
    // builds a result with one alert and no objects and queues it like any other. The early
    // returns before fire leave the request waiting for the next frame.
    const int chn = chnOf(w);
    int32_t zoom = 0;
    int st = getZoomValue(chn, &zoom);
    if (st != 0) {
        IVS_LOG(OSA_LOG_WARN, "getZoomValue fail, status:%d\n", st);
        return;
    }
    // A minimum of 0 or less switches this test off. Below the minimum the frame is skipped whole,
    // so it neither counts as a steady frame nor updates the last focus and zoom.
    if (w->minZoom > 0 && zoom < w->minZoom) return;
    uint8_t focus = 0;
    st = getFocusstatus(chn, &focus);
    if (st != 0) {
        IVS_LOG(OSA_LOG_WARN, "getFocusstatus fail, status:%d\n", st);
        return;
    }
    if (w->printFlags & IVS_PRINT_PROC)
        IVS_LOG(OSA_LOG_INFO, "[%d] usrSnapProcess, focusStatus:%d, zoomValue:%d keepFrame:%d\n",
                chn, focus, zoom, w->sameZoomCnt);
    w->sameZoomCnt = static_cast<uint16_t>(zoom == w->lastZoom ? w->sameZoomCnt + 1 : 0);
    // Fires when the focus changes to settled, or, for a camera that was settled all along, when
    // the zoom has repeated for three seconds' worth of frames: 75 repeats at 25 frames per
    // second. A rate of 0 makes the limit 0 and fires at once.
    bool fire = (w->lastFocus != PTZ_FOCUS_SETTLED && focus == PTZ_FOCUS_SETTLED) ||
                w->sameZoomCnt >= 3u * fpsOf(w);
    w->lastFocus = focus;
    w->lastZoom = static_cast<uint16_t>(zoom);
    if (!fire) return;
    // The request ends here whatever happens next: a snapshot that fails below is logged and not
    // tried again, and cfgSnpo accepts a new one.
    w->usrReq = 0;
    WKFL_SLOT* s = ivs_vds_dataQueGet(w);
    if (s == nullptr) {
        IVS_LOG(OSA_LOG_ERR, "[%d] ivs_vds_dataQueGet faild\n", chn);
        return;
    }
    int idx = -1;
    bool ok = false;
    IVF_FMM_HANDLE fmm = nullptr;
    OSA_mutexLock(w->f.lock);  // the rule's function record is Config's
    do {
        if (ivs_vds_getRuleIndex(w, w->usrRuleId, &idx) == nullptr) {
            IVS_LOG(OSA_LOG_ERR, "[%d] ivs_vds_getRuleIndex faild\n", chn);
            break;
        }
        // Marks the slot as a user snapshot, where handIn writes 0, and copies the frame's record
        // so that the slot describes this frame by itself.
        s->rztFlags = 2;
        std::memcpy(s->desc, d, WKFL_FRAME_REC_SIZE);
        if (WKFL_comm_fmmBind(&fmm, s->result, w->resultSize, IVS_RZT_SECTIONS,
                              IVS_RZT_AREA_TYPE) != 0) {
            IVS_LOG(OSA_LOG_ERR, "[%d] WKFL_comm_fmmBind faild\n", chn);
            // Cleared so that the unbind after the lock runs only for a bind that succeeded.
            fmm = nullptr;
            break;
        }
        auto* sec =
            static_cast<uint8_t*>(WKFL_comm_fmmGet(fmm, IVS_RZT_SINGLE_SIZE, IVS_RZT_SEC_ANALYSE));
        if (sec == nullptr) {
            IVS_LOG(OSA_LOG_ERR, "[%d] WKFL_comm_fmmGet faild\n", chn);
            break;
        }
        auto* hdr = reinterpret_cast<IVS_RZT_HEADER*>(sec);
        // The alert follows the header directly within the section, so the two sizes together must
        // fit in IVS_RZT_SINGLE_SIZE. Fields not set here are zero, since ivs_vds_dataQueGet
        // clears the block.
        auto* rec = reinterpret_cast<IVS_RZT_ALERT*>(sec + sizeof(IVS_RZT_HEADER));
        hdr->total = IVS_RZT_SINGLE_SIZE;
        hdr->alertNum = 1;
        hdr->timeMs = static_cast<uint32_t>(WKFL_frameNowMs());
        hdr->frmSeq = d->frmSeq;
        const IvsRuleFunc& func = w->ruleFunc[idx];
        rec->ruleId = static_cast<uint16_t>(w->usrRuleId);
        rec->objNum = 0;
        rec->funcType = static_cast<uint16_t>(func.funcType & 0xffff);
        rec->cause = func.alarmMask;
        ivs_vds_nonRtResultHook(w, s, hdr);
        // The length counts from the start of the block to the memory the container reports, plus
        // its tail. It has to be taken while the block is still bound, as both calls need the
        // handle.
        s->resultLen = static_cast<uint32_t>(static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, 0)) -
                                             static_cast<uint8_t*>(s->result)) +
                       IVF_fmmGetTailSize(fmm);
        ok = true;
    } while (false);
    OSA_mutexUnlock(w->f.lock);
    if (fmm != nullptr) WKFL_comm_fmmUnBind(fmm);
    // The slot ends up in exactly one queue: the full queue on success, where getResult picks it
    // up, or the free one after any failure. Losing it would leave one slot fewer for good.
    if (ok && OSA_quePut(w->f.comm.hFrameQueFull, s, OSA_TIMEOUT_NONE) != 0) {
        IVS_LOG(OSA_LOG_ERR, "[%d] [OSA_quePut]:fail!\n", chn);
        ok = false;
    }
    if (!ok && WKFL_frameSlotGive(&w->f, s) != 0)
        IVS_LOG(OSA_LOG_ERR, "[%d] ivs_vds_dataQuePut hQueResFree fail!\n", chn);
}

int handIn(IvsWorkflow* w, const WKFL_FRAME_REC* d) {
    // Hands one frame to the plug-in. On 0 the plug-in holds frame and slot until
    // ivs_vds_releaseImgCallback; on -1 the slot is already back in the free queue, but the frame
    // is not released, which is left to feed.
    const int chn = chnOf(w);
    WKFL_SLOT* s = WKFL_frameSlotTake(&w->f, 0);
    if (s == nullptr) {
        IVS_LOG(OSA_LOG_ERR, "[%d] OSA_queGet fail! ret:%d\n", chn, -1);
        return -1;
    }
    s->rztFlags = 0;
    std::memcpy(s->desc, d, WKFL_FRAME_REC_SIZE);
    // The plug-in's hold on the frame. It is set before the call, because the release callback
    // counts it down and may come as soon as the plug-in has the image.
    s->holders = 1;
    zvivs_pic_v2_t img{};
    // Zero marks a format the plug-in cannot take; NV21 and NV12 are the two that pass.
    uint32_t fmt = d->format == ZVOP_YUV_FMT_NV21
                       ? ZVIVS_PIX_NV21
                       : (d->format == ZVOP_YUV_FMT_NV12 ? ZVIVS_PIX_NV12 : 0);
    int rc = 0;
    if (fmt == 0) {
        IVS_LOG(OSA_LOG_ERR,
                "[%d] ### ivs_vds's algorithm capture don't support this format[%u]!\n", chn,
                d->format);
        rc = -1;
    } else if (d->virAddr == 0) {
        IVS_LOG(OSA_LOG_ERR, "[%d] input null!\n", chn);
        rc = -1;
    }
    if (rc != 0) {
        IVS_LOG(OSA_LOG_ERR, "[%d] ivs_vds_assignAlgProcPrms fail! ret:%d\n", chn, rc);
    } else {
        // The colour plane of both formats follows the brightness plane, so it starts stride *
        // height bytes in: 1920 * 1080 = 2073600. The product is made in 64 bits, as it is added
        // to an address. A physical address of 0 means none, and then the second one stays 0 too.
        const uint64_t plane = static_cast<uint64_t>(d->stride) * d->height;
        img.width = d->width, img.height = d->height, img.stride = d->stride, img.channel = 1;
        img.color_space = fmt, img.uv_stride = d->stride;
        img.fps = static_cast<int32_t>(fpsOf(w));
        img.buffer_addr1.addr1 = reinterpret_cast<void*>(static_cast<uintptr_t>(d->virAddr));
        img.buffer_addr1.addr2 =
            reinterpret_cast<void*>(static_cast<uintptr_t>(d->virAddr + plane));
        img.buffer_addr2.addr1 = static_cast<uintptr_t>(d->phyAddr);
        img.buffer_addr2.addr2 = d->phyAddr != 0 ? static_cast<uintptr_t>(d->phyAddr + plane) : 0;
        // The way back: the release callback receives the image and finds the slot through this
        // pointer.
        img.priv = s;
        img.byte_size = sizeof img;
        img.index = d->frmSeq;
        // Replaces the time that came with the frame by the moment of the hand-over, so the
        // difference logged in getResult is the processing time.
        reinterpret_cast<WKFL_FRAME_REC*>(s->desc)->timeStamp = WKFL_frameNowMs();
    }
    // PTZ 3-D location: the camera position goes with the frame.
    zvivs_vds_per_frame_cfg_t pfc{};
    IvsImageExt posRec{};
    IvsPtzPosition pos{};
    // Done only once cfgIset has applied the scan mode. If the position cannot be read the frame
    // is not handed in at all, rather than being analysed without it. The zoom passed on is the
    // field-of-view value, not the zoom position.
    if (rc == 0 && w->algModeApplied == 1 && w->ls != nullptr) {
        LS_PTZ ptz{};
        ptz.zoomType = 1;
        int32_t fov = 0;
        if (LS_getPtz(w->ls, &ptz) != 0) {
            IVS_LOG(OSA_LOG_ERR, "IVS[%d] Get PTZ Info failed!\n", chn);
            rc = -1;
        } else if (LS_getCurrentFovVal(chn, ptz.zoom, &fov) != 0) {
            IVS_LOG(OSA_LOG_ERR, "IVS[%d] Get fovVal Info failed!\n", chn);
            rc = -1;
        } else {
            float p = static_cast<float>(ptz.pan), t = static_cast<float>(ptz.tilt),
                  z = static_cast<float>(fov);
            pos.size = sizeof pos;
            pos.pan = p, pos.tilt = t, pos.zoom = z;
            posRec.size = sizeof posRec;
            posRec.position = &pos;
            pfc.byte_size = sizeof pfc;
            pfc.type = ZVIVS_PFC_KIND_OBJECTS;
            pfc.image_ext = &posRec;
            img.per_frame_cfg = &pfc;
            if (w->printFlags & IVS_PRINT_SCAN)
                IVS_LOG(OSA_LOG_INFO, "IVS[%d] Filled PTZ info: P:%f, T:%f, Z:%f\n", chn, p, t, z);
        }
    }
    if (rc == 0) {
        ivs_handle_t* h = w->f.handle;
        zvivs_pic_v2_t* list[1] = {&img};
        rc = h->ProcessImageMulti != nullptr ? h->ProcessImageMulti(h, 1, list, nullptr) : -1;
        if (rc == 0) {
            if (w->printFlags & IVS_PRINT_PROC)
                IVS_LOG(OSA_LOG_INFO,
                        "[%d] [%d]WKFL_ivsVdsProcess -  width:%d height:%d stride:%d\n", chn,
                        static_cast<int>(d->frmSeq), d->width, d->height, d->stride);
            return 0;
        }
        IVS_LOG(OSA_LOG_ERR, "[%d] ProcessImageMulti fail! ret:%d\n", chn, rc);
    }
    // The plug-in did not take the frame, so its hold is withdrawn under the mutex that guards the
    // releases before the slot returns to the free queue.
    OSA_mutexLock(w->f.relMutex);
    s->holders = 0;
    OSA_mutexUnlock(w->f.relMutex);
    int st = WKFL_frameSlotGive(&w->f, s);
    if (st != 0) IVS_LOG(OSA_LOG_ERR, "[%d] OSA_quePut fail! ret:%d\n", chn, st);
    return -1;
}

}  // namespace

// ---- shared with the other files ------------------------------------------------------------
uint32_t ivs_vds_resultSize(const IvsWorkflow* w) {
    // The size of one result block, from configuration that does not change afterwards. It must
    // cover the largest result, because the block is bound and cleared with this size.
    const ANLS_PD_IVS_CFG& c = *w->pd;
    // The delayed-snapshot mode can gather alerts over several frames, so it reserves at least 12
    // frames of at least one alert: 8 wait frames with 5 alerts each count as 12 * 5 = 60.
    // Otherwise alertMaxNum stands alone.
    uint64_t alerts = c.snapModeMask == 4
                          ? static_cast<uint64_t>(c.snapWaitFrames > 12 ? c.snapWaitFrames : 12) *
                                (c.alertMaxNum > 1 ? c.alertMaxNum : 1)
                          : c.alertMaxNum;
    // Rounds up to a whole 1024 with at least 116 bytes to spare, as 1139 is 1023 + 116: a sum of
    // 5000 gives 6139 / 1024 = 5, so 5120. The sum is made in 64 bits and narrowed at the end.
    uint64_t size = (alerts * sizeof(IVS_RZT_ALERT) + IVF_fmmCalcSize(IVS_RZT_SECTIONS) +
                     c.detectMaxNum * 120ull + 1139) /
                    1024 * 1024;
    return static_cast<uint32_t>(size);
}

// Takes a free slot with a cleared result block. On null nothing is left with the caller; on
// success the caller owns the slot and must queue it or give it back.
WKFL_SLOT* ivs_vds_dataQueGet(IvsWorkflow* w) {
    WKFL_SLOT* s = WKFL_frameSlotTake(&w->f, 0);
    if (s == nullptr) {
        IVS_LOG(OSA_LOG_ERR, "[%d] OSA_queGet fail! ret:%d\n", chnOf(w), -1);
        return nullptr;
    }
    // The block may be no larger than GetResultSize tells the core: with no input format that
    // is 0, and a result written anyway would run past the core's buffer.
    const bool sized = w->f.svcCfg.viGrpCfg.inDataNum != 0;
    if (!sized) IVS_LOG(OSA_LOG_ERR, "[%d] ViGrp config error \n", chnOf(w));
    // Allocated on the slot's first use and kept with it for later rounds, which works because
    // resultSize stays the same.
    if (sized && s->result == nullptr) s->result = IVF_memAlloc(w->resultSize);
    if (!sized || s->result == nullptr) {
        IVS_LOG(OSA_LOG_WARN, "[%d] IVF_memAlloc result memory fail!\n", chnOf(w));
        WKFL_frameSlotGive(&w->f, s);
        return nullptr;
    }
    // A reused block still holds its previous result, and the writers set only some of the fields.
    std::memset(s->result, 0, w->resultSize);
    return s;
}

// Finds a rule by id; with duplicates the first row wins, and index is left untouched when there
// is none. The pointer leads into an array that cfgIset clears and refills, so the module lock
// must be held while it is used, as usrSnapProcess does.
IvsRuleIndex* ivs_vds_getRuleIndex(IvsWorkflow* w, uint32_t ruleId, int* index) {
    for (int i = 0; i < w->ruleNum && static_cast<uint32_t>(i) < w->rulesMax; ++i)
        if (w->ruleInfo[i].ruleId == ruleId) {
            if (index != nullptr) *index = i;
            return &w->ruleInfo[i];
        }
    return nullptr;
}

int ivs_vds_releaseImgCallback(void* user, zvivs_pic_v2_t** images, int32_t count) {
    auto* w = static_cast<IvsWorkflow*>(user);
    if (w == nullptr) {
        IVS_LOG(OSA_LOG_ERR, "pObj is null, return fail.\n");
        return -1;
    }
    if (images == nullptr) {
        IVS_LOG(OSA_LOG_ERR, "[%d] image is null, return fail.\n", chnOf(w));
        return -1;
    }
    if (w->f.magic != IVS_MAGIC) {
        IVS_LOG(OSA_LOG_ERR, "[%d] magicNum error, return fail.\n", chnOf(w));
        return -1;
    }
    // A bad entry is logged and skipped, not treated as an error, so the remaining images of the
    // batch are still given back.
    for (int32_t i = 0; i < count; ++i) {
        zvivs_pic_v2_t* img = images[i];
        WKFL_SLOT* s = img != nullptr ? WKFL_frameSlotOf(&w->f, img->priv) : nullptr;
        if (s == nullptr) {
            IVS_LOG(OSA_LOG_ERR, "[%d] image is null, return fail.\n", chnOf(w));
            continue;
        }
        if (w->printFlags & IVS_PRINT_COST)
            IVS_LOG(OSA_LOG_INFO, "[%d] IVS release image: time[%u] seq[%u]\n", chnOf(w),
                    static_cast<unsigned>(reinterpret_cast<WKFL_FRAME_REC*>(s->desc)->timeStamp),
                    img->index);
        int releaseRc = 0, putRc = 0;
        // Takes one hold off the slot; when that was the last, the frame returns to the source and
        // the slot to the free queue, and the two outcomes come back separately. A negative value
        // means no hold was left, so a repeated callback for one image does not release it twice.
        int st = WKFL_frameUnhold(&w->f, s, &releaseRc, &putRc);
        if (st < 0) {
            IVS_LOG(OSA_LOG_WARN, "[%d] image seq[%u] has no holder left, not released again\n",
                    chnOf(w), img->index);
            continue;
        }
        if (releaseRc != 0) {
            IVS_LOG(OSA_LOG_ERR, "[%d] OpReleaseData: %d\n", chnOf(w), releaseRc);
            IVS_LOG(OSA_LOG_ERR, "[%d] ivs_vds_releaseVideoData\n", chnOf(w));
        }
        if (putRc != 0) {
            IVS_LOG(OSA_LOG_ERR, "[%d] OSA_quePut: %d\n", chnOf(w), putRc);
            IVS_LOG(OSA_LOG_ERR, "[%d] ivs_vds_releaseFrameData\n", chnOf(w));
        }
    }
    return 0;
}

namespace {

int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    // Decides what happens to an incoming frame. It returns 0 only when the plug-in took it; in
    // all other cases the frame is given back to the source here and -1 is returned.
    auto* w = wkfl::as<IvsWorkflow>(f);
    if (w->printFlags & IVS_PRINT_COST)
        IVS_LOG(OSA_LOG_INFO, "[%d] WKFL_ivsVdsProcess time[%u] seq[%u]\n", chnOf(w),
                static_cast<unsigned>(WKFL_frameNowMs()), d->frmSeq);
    // The snapshot comes first, while the frame is still held here: after handIn or releaseFrame
    // it may already be back with the source. It does not use the frame up, so normal analysis
    // follows.
    if (w->usrReq) usrSnapProcess(w, d);
    // Rules are needed except in pour mode. The order of the tests matters, as handIn takes a slot
    // and must run only when the others have passed.
    if (w->vdsEnable && (pourMode(w) || w->ruleEnable) && handIn(w, d) == 0) return 0;
    releaseFrame(w, d->frmSeq);
    return -1;
}

int resultSize(WKFL_FRAME* f) {
    // Without an input format the core is told 0, and ivs_vds_dataQueGet refuses to hand out
    // blocks under the same condition, so the two must stay in step.
    if (f->svcCfg.viGrpCfg.inDataNum == 0) {
        IVS_LOG(OSA_LOG_ERR, "[%d] ViGrp config error \n", f->chn);
        return 0;
    }
    return static_cast<int>(wkfl::as<IvsWorkflow>(f)->resultSize);
}

// A finished block to the core: {length + 8, 0, block}; the slot goes back to the free queue.
int getResult(WKFL_FRAME* f, void* out, int32_t waitMs) {
    auto* w = wkfl::as<IvsWorkflow>(f);
    void* e = nullptr;
    // Waits up to waitMs for a slot that the result thread or a user snapshot has queued; -1 means
    // that none came.
    if (OSA_queGet(f->comm.hFrameQueFull, &e, waitMs) != 0 || e == nullptr) return -1;
    auto* s = static_cast<WKFL_SLOT*>(e);
    if (w->printFlags & IVS_PRINT_RESULT) {
        const auto* d = reinterpret_cast<const WKFL_FRAME_REC*>(s->desc);
        IVS_LOG(OSA_LOG_INFO, "[%d] [%d]Process pts:%llu ms, rztFlags:%d\n", chnOf(w),
                static_cast<int>(d->frmSeq),
                static_cast<unsigned long long>(WKFL_frameNowMs() - d->timeStamp),
                static_cast<int>(s->rztFlags));
    }
    // Must come before the slot is given back: its next user clears the same block. A slot without
    // a block yields a length of 0.
    WKFL_frameResultOut(out, s->result, s->result != nullptr ? s->resultLen : 0);
    const int st = WKFL_frameSlotGive(f, s);
    if (st != 0) IVS_LOG(OSA_LOG_ERR, "[%d] ivs_vds_dataQuePut fail! ret:%d\n", chnOf(w), st);
    return 0;
}

// The plug-in functions that have to be present before callbacks are registered; the missing
// message in kPlugin belongs to this check. needNum there is written by hand and has to follow a
// change in the number of entries.
const size_t kNeeds[] = {WKFL_HANDLE_SLOT(RegProcessDoneCallBack),
                         WKFL_HANDLE_SLOT(RegReleaseImageCallBack),
                         WKFL_HANDLE_SLOT(RegInputSignalCallback)};

// What the shared bring-up needs from this workflow: the log lines, the callbacks, and the two
// hooks amendCaps and ready. The callbacks are stored as void pointers, so the compiler does not
// notice if a signature no longer matches the plug-in's.
const wkfl::Plugin kPlugin = {
    .files = files,
    .open = wkfl::err("[%d] ALG_DLOpen fail![%d]\n", wkfl::kChn),
    .cfgCall = wkfl::info("[%d] pVdsSetCfgFile path:%s\n", wkfl::Args::ChnText),
    .cfgInCaps = wkfl::info("[%d] algHandle set cfgfile path, pObj->caps.pcfg_file:%s\n",
                            wkfl::Args::ChnText),
    .setCfg = wkfl::err("[%d] pVdsSetCfgFile <ZVIVS_VDS_SetCfgFile> fail! ret:%d\n", wkfl::kChn),
    .init = wkfl::err("[%d] ZVIVS_VDS_Init fail! ret:%d\n", wkfl::kChn),
    .getCap = wkfl::err("[%d] ZVIVS_VDS_GetCap fail! ret:%d\n", wkfl::kChn),
    .create = wkfl::err("[%d] ZVIVS_VDS_CreateHandle fail! ret:%d\n", wkfl::kChn),
    .missing = wkfl::err("[%d] vds's register call back function is null!\n", wkfl::kChn),
    .regRelease = wkfl::err("[%d] RegReleaseImageCallBack fail! ret:%d\n", wkfl::kChn),
    .regDone = wkfl::err("[%d] RegProcessDoneCallBack fail! ret:%d\n", wkfl::kChn),
    .regSignal = wkfl::err("[%d] RegInputSignalCallback fail! ret:%d\n", wkfl::kChn),
    .failed = wkfl::err("[%d] WKFL_vdsPreInit fail!\n", wkfl::kChn),
    .release = reinterpret_cast<void*>(ivs_vds_releaseImgCallback),
    .done = reinterpret_cast<void*>(processDoneCb),
    .signal = reinterpret_cast<void*>(WKFL_moduleSignalCb),
    .needs = kNeeds,
    .needNum = 3,
    .caps = amendCaps,
    .ready = ready,
};

// Ties the functions above to the shared frame core, which calls them through this table; hence
// most have no caller in sight. Designated initialisers must follow the order in which the members
// are declared, so a new entry goes in its declared place.
const WKFL_MODULE kIvs = {
    .k = {"ivs", "%s_%d", IVS_MAGIC, IVS_SLOTS, "vds_GetResultFunc", -1,
          "pObj is null, return fail.\n", "[%d] magicNum error, return fail.\n"},
    .alloc = wkfl::allocOf<IvsWorkflow>,
    .free = wkfl::freeOf<IvsWorkflow>,
    .nullParam = wkfl::err("input is null\n"),
    .nullHandle = wkfl::err("input is null\n"),
    .noObject = wkfl::err("malloc vds object fail!\n"),
    .noLock = wkfl::err("[%d] create mutex fail! ret:%d\n", wkfl::kChn),
    .svcCfg = wkfl::err("ANLS_svcCfgGet failed!\n"),
    .pdCfg = wkfl::err("ANLS_pdCfgGetInfo failed!\n"),
    .findPush = true,
    .noPush = wkfl::warn("[%d] ZVOP_INTER_AI_pushResult not found\n", wkfl::kChn),
    .setup = setup,
    .slots = wkfl::SlotsAt::BeforePlugin,
    .slotsQueFail = wkfl::err("[%d] WKFL_comm_frameQueInit failed\n", wkfl::kChn),
    .slotsFail = wkfl::err("[%d] OSA_memAlloc fail!\n", wkfl::kChn),
    .plugin = &kPlugin,
    .start = start,
    .resultLoop = ivs_vds_getResultFunc,
    .noSem = wkfl::warn("[%d] OSA_semCreate failed!\n", wkfl::kChn),
    .noThread = wkfl::err("[%d] OSA_thrCreateEx failed, status=%d!\n", wkfl::kChn),
    .console = debugCallback,
    .consoleFail = wkfl::err("[%d] IVF_debugRegister fail!\n", wkfl::kChn),
    .created = wkfl::info("[%d] WKFL_ivsVdsCreate success\n", wkfl::kChn),
    .stop = stop,
    .detach = detach,
    .release = release,
    .threadStop = wkfl::err("[%d] ivs_vds comm fini failed\n", wkfl::kChn),
    .unregisterFail = wkfl::err("[%d] IVF_debugUnRegister fail!\n", wkfl::kChn),
    .destroyFail = wkfl::err("[%d] Destroy fail! ret:%d\n", wkfl::kChn),
    .keptLine = wkfl::err("[%d] the workflow object is kept for the plug-in handle\n", wkfl::kChn),
    .uninitFail = wkfl::err("[%d] pVdsUnInit <ZVIVS_VDS_UnInit> fail! ret:%d\n", wkfl::kChn),
    .uninitOk = wkfl::info("[%d] IVS ZVIVS_VDS_UnInit ok.\n", wkfl::kChn),
    .thrDeleteFail = wkfl::err("[%d] OSA_thrDelete failed:%d\n", wkfl::kChn),
    .semDeleteFail = wkfl::err("[%d] OSA_semDelete failed:%d\n", wkfl::kChn),
    .nullMsg = wkfl::err("input is null\n"),
    .noPlugin = wkfl::warn("[%d] vds workflow has not init!\n", wkfl::kChn),
    .received = wkfl::info("[%d] vds receive cmd=%s\n", wkfl::Args::ChnTag),
    .shortBody = wkfl::err("[%d] cmd %s body too short(%u < %u)\n", wkfl::Args::ChnTagLen),
    .unknown = wkfl::err("[%d] Unsupport cmd type(%s) for IVE!\n", wkfl::Args::ChnTag),
    .cmds = kCmds,
    .cmdNum = sizeof kCmds / sizeof kCmds[0],
    .nullFrame = wkfl::err("[%d] input is null\n", wkfl::kChn),
    .nullOut = wkfl::err("[%d] pData is null, return fail.\n", wkfl::kChn),
    .feed = feed,
    .result = getResult,
    .size = resultSize,
    .cpuMask = 0x2,
};

}  // namespace

// The C-linkage entry by which the workflow table reaches this module; all it returns is the row
// built from kIvs.
extern "C" const WkfBox* WKFL_ivsRow(void) {
    return wkfl::rowOf<kIvs>();
}
