// The object-detection workflow (Bmd_V2): the DS's filters, the configuration commands and the
// debug console.

#include <cstdio>
#include <string>

#include "app/dsp/ivf_debug.h"
#include "app/workflows/workflow_bmd_v2_ctx.h"

namespace wkfl_bmdv2 {

// ---- the DS's filters -------------------------------------------------------------------------
int DS_updateFilterParam(Ctx* c) {
    int rc = 0;
    const BMDV2_CFG_MODULE& mod = c->module;
    BMDV2_DETECT_REGION det{};
    uint32_t n = mod.pointNum;
    if (n > 30) n = 30;
    det.count = 1, det.region.pointNum = n;
    std::memcpy(det.region.points, mod.points, 4 * n);
    WKFL_BMD_REGIONS masks{};
    uint32_t m = mod.maskNum;
    if (m > 10) m = 10;
    masks.count = m;
    for (uint32_t j = 0; j < m; ++j) {
        uint32_t pn = mod.masks[j].pointNum;
        if (pn > 30) pn = 30;
        masks.regions[j].pointNum = pn;
        std::memcpy(masks.regions[j].points, mod.masks[j].points, 4 * pn);
    }
    WKFL_REGION_FILTER rec;
    WKFL_frameRegionFilter(&rec, &det, &masks);
    WKFL_BMD_REGION_MORE more{};
    more.camera = c->ds->chnIndex;
    std::memcpy(rec.more, &more, sizeof more);
    int st = c->ds->OpUpdateAlgorithmInfo(c->ds, &rec);
    if (st != 0) {
        OD_LOG(OSA_LOG_ERR, "[%d] set DS region filter fail, status:%d\n", chnOf(c), st);
        rc = -1;
    }
    WKFL_BMD_SIZE_ENTRY entries[5] = {};
    uint32_t ne = 0;
    const uint32_t types[3] = {T_HUMAN, T_VEHICLE, T_NONMOTOR};
    for (uint32_t r = 0; r < 3; ++r) {
        if (!ruleOn(c, r)) continue;
        const BMDV2_CFG_RULE rule = ruleAt(c, r);
        entries[ne++] = {types[r], static_cast<uint32_t>(rule.minW),
                         static_cast<uint32_t>(rule.maxW), static_cast<uint32_t>(rule.minH),
                         static_cast<uint32_t>(rule.maxH)};
    }
    const uint32_t faceSize = c->scene.minFaceSize;
    if (c->scene.faceFilter != 0 && faceSize > 0 && ne < 4)
        entries[ne++] = wkfl::bmd::faceSizeEntry(faceSize, c->gw, c->gh);
    if (ne == 0) return rc;
    WKFL_BMD_SIZE_FILTER size = wkfl::bmd::sizeFilter(entries, ne, c->ds->chnIndex);
    st = c->ds->OpUpdateAlgorithmInfo(c->ds, &size);
    if (st != 0) {
        OD_LOG(OSA_LOG_ERR, "[%d] set DS size filter fail, status:%d\n", chnOf(c), st);
        return -1;
    }
    return rc;
}

// ---- commands ----------------------------------------------------------------------------------
namespace {

// "ISET": at most three rules, each in its type's place; the face snap threshold from the human
// rule, else the non-motor rule; the statistics, pending snapshots and tracks start again and a
// ganged shot may come.
int cmdRules(Ctx* c, const uint8_t* b, uint32_t len) {
    OSA_mutexLock(c->f.lock);
    BMDV2_CFG_RULE rules[3] = {};
    c->ruleCount = wkfl::bmd::bodyAs<uint32_t>(b);
    uint32_t n = c->ruleCount < BMDV2_CFG_RULES_MAX ? c->ruleCount : BMDV2_CFG_RULES_MAX;
    constexpr uint32_t kRule = sizeof(BMDV2_CFG_RULE);
    for (uint32_t i = 0; i < n && len >= BMDV2_CFG_RULES_AT + kRule * (i + 1); ++i) {
        const auto r = wkfl::bmd::bodyAs<BMDV2_CFG_RULE>(b + BMDV2_CFG_RULES_AT + kRule * i);
        uint32_t which = ruleIndexOfType(r.type);
        if (which > 2) {
            OD_LOG(OSA_LOG_WARN, "[%d] not support rule type %d\n", chnOf(c), r.type);
            continue;
        }
        rules[which] = r;
    }
    c->filterDirty = 1;
    int from = -1;
    if (rules[RULE_HUMAN].enable != 0)
        from = RULE_HUMAN;
    else if (rules[RULE_NONMOTOR].enable != 0)
        from = RULE_NONMOTOR;
    const uint16_t threshold =
        from >= 0 ? static_cast<uint16_t>(rules[from].snapThr * 3 / 10) : uint16_t{15};
    {
        std::lock_guard<std::mutex> l(c->cfgLock);
        std::memcpy(c->rules, rules, sizeof c->rules);
        c->faceSnapThreshold = threshold;
    }
    if (from == RULE_HUMAN)
        OD_LOG(OSA_LOG_INFO, "[%d] bmd set faceSnapThreshold %u from human rule\n", chnOf(c),
               threshold);
    else if (from == RULE_NONMOTOR)
        OD_LOG(OSA_LOG_INFO, "[%d] bmd set faceSnapThreshold %u from nonmotor rule\n", chnOf(c),
               threshold);
    else
        OD_LOG(OSA_LOG_INFO, "[%d] bmd set faceSnapThreshold %u by default\n", chnOf(c), threshold);
    resetStats(c);
    OSA_mutexUnlock(c->f.lock);
    dropPending(c);
    OSA_mutexLock(c->recMutex);
    for (uint32_t i = 0; i < kTracks; ++i) c->tracks[i] = Track{};
    OSA_mutexUnlock(c->recMutex);
    uint32_t cnt = 1;
    OSA_semGetCnt(c->gangSem, &cnt);
    if (cnt == 0) OSA_semPost(c->gangSem);
    return 0;
}

// "ISCE": the scene (its face filter and face size); the local plate hint to the RS but in
// Australia.
int cmdScene(Ctx* c, const uint8_t* b, uint32_t len) {
    OSA_mutexLock(c->f.lock);
    {
        std::lock_guard<std::mutex> l(c->cfgLock);
        std::memcpy(&c->scene, b, len < sizeof c->scene ? len : sizeof c->scene);
    }
    c->filterDirty = 1;
    OSA_mutexUnlock(c->f.lock);
    if (notAu(c)) {
        const uint8_t* hint = b;  // the body leads with the plate hint
        WKFL_BMD_PLATE_HINT rec = wkfl::bmd::plateHint(c->rs->chnIndex, hint, 2);
        OD_LOG(OSA_LOG_INFO, "[%d] rs set plateHint %#x %#x\n", chnOf(c), hint[0], hint[1]);
        int st = c->rs->OpUpdateAlgorithmInfo(c->rs, &rec);
        if (st != 0)
            OD_LOG(OSA_LOG_ERR, "[%d] set local plate hint fail, status:%d\n", chnOf(c), st);
    }
    return 0;
}

}  // namespace

int config(WKFL_FRAME* f, IVF_CMD_HDR* hdr) {
    auto* c = wkfl::as<Ctx>(f);
    char t[5];
    WKFL_frameTagText(hdr->tag, t);
    OD_LOG(OSA_LOG_INFO, "[%d] bmd config receive cmd=%s\n", chnOf(c), t);
    auto* b = reinterpret_cast<uint8_t*>(hdr + 1);
    auto fits = [&](uint32_t need) {
        if (hdr->bodyLen >= need) return true;
        OD_LOG(OSA_LOG_ERR, "[%d] cmd %s body too short(%u < %u)\n", chnOf(c), t, hdr->bodyLen,
               need);
        return false;
    };
    switch (hdr->tag) {
        case IVF_TAG('I', 'V', 'E', 'N'): {
            if (!fits(4)) return -1;
            const auto e = wkfl::bmd::bodyAs<uint32_t>(b);
            OD_LOG(OSA_LOG_INFO, "[%d] bmd set enable %d\n", chnOf(c), static_cast<int>(e));
            if (c->dsMode == 1) setRunState(c, e != 0, 0);
            int st =
                c->f.param.OpControl != nullptr
                    ? c->f.param.OpControl(c->f.param.service, e ? SI_CTRL_START : SI_CTRL_PAUSE)
                    : -1;
            if (st != 0) {
                OD_LOG(OSA_LOG_ERR, "[%d] OpControl fail, status:%d\n", chnOf(c), st);
                return -1;
            }
            c->enable = e != 0;
            if (e == 0) flushDs(c);
            return 0;
        }
        case IVF_TAG('I', 'S', 'E', 'T'):
            return fits(8) ? cmdRules(c, b, hdr->bodyLen) : -1;
        case IVF_TAG('I', 'S', 'C', 'E'):
            return fits(92) ? cmdScene(c, b, hdr->bodyLen) : -1;
        case IVF_TAG('I', 'S', 'C', 'N'):
            if (!fits(16)) return -1;
            OSA_mutexLock(c->f.lock);
            std::memset(&c->module, 0, sizeof c->module);
            std::memcpy(&c->module, b,
                        hdr->bodyLen < sizeof c->module ? hdr->bodyLen : sizeof c->module);
            c->filterDirty = 1;
            OSA_mutexUnlock(c->f.lock);
            return 0;
        case IVF_TAG('S', 'P', 'S', 'G'):
            OSA_mutexLock(c->f.lock);
            std::memcpy(&c->strategy, b,
                        hdr->bodyLen < sizeof c->strategy ? hdr->bodyLen : sizeof c->strategy);
            OSA_mutexUnlock(c->f.lock);
            return -1;
        case IVF_TAG('D', 'S', 'P', 'P'): {
            if (!fits(4)) return -1;
            if (c->dsMode != 1) {
                OD_LOG(OSA_LOG_ERR, "[%d] ds is not in video mode\n", chnOf(c));
                return -1;
            }
            const auto d = wkfl::bmd::bodyAs<uint32_t>(b);
            OD_LOG(OSA_LOG_INFO, "[%d] dspp %d\n", chnOf(c), static_cast<int>(d));
            setRunState(c, d != 0 ? 1 : 0, 0);
            if (d == 0) flushDs(c);
            return 0;
        }
        case IVF_TAG('S', 'N', 'P', 'S'): {
            if (!fits(40)) return -1;
            if (c->dsMode != 2) {
                OD_LOG(OSA_LOG_ERR, "[%d] ds is not in pic mode\n", chnOf(c));
                return -1;
            }
            if (OSA_semPend(c->gangSem, OSA_TIMEOUT_NONE) != 0) {
                OD_LOG(OSA_LOG_ERR, "[%d] ganged shot is busy\n", chnOf(c));
                return -1;
            }
            std::memset(&c->snps, 0, sizeof c->snps);
            std::memcpy(&c->snps, b, hdr->bodyLen < sizeof c->snps ? hdr->bodyLen : sizeof c->snps);
            char uuid[23] = {};
            std::memcpy(uuid, c->snps.uuid, sizeof c->snps.uuid);
            OD_LOG(OSA_LOG_INFO, "[%d] %s chn:%d snapMask:%#x objType:%d uuid:%s\n", chnOf(c),
                   "Bmd_cmdSnpsFunc", c->snps.chn, c->snps.snapMask, c->snps.objType, uuid);
            setRunState(c, 2, 4);
            return 0;
        }
        case IVF_TAG('S', 'W', 'S', 'T'): {
            if (!fits(4)) return -1;
            const auto w = wkfl::bmd::bodyAs<uint32_t>(b);
            OD_LOG(OSA_LOG_INFO, "[%d] set workstate %d\n", chnOf(c), static_cast<int>(w));
            if (w == 1) {
                setRunState(c, 0, 0);
                return dsModeSwitch(c, 2);
            }
            if (w == 0) {
                int rc = dsModeSwitch(c, 1);
                setRunState(c, 1, 0);
                return rc;
            }
            return 0;
        }
        case IVF_TAG('S', 'F', 'M', 'T'): {
            if (!fits(8)) return -1;
            wkfl::bmd::takeFormat(&c->f, b);
            int rc = Bmd_setVideoFormat(c);
            if (rc != 0) OD_LOG(OSA_LOG_WARN, "[%d] Bmd_setVideoFormat fail\n", chnOf(c));
            return rc;
        }
        case IVF_TAG('I', 'C', 'E', 'X'): {
            if (!fits(8)) return -1;
            const auto p = wkfl::bmd::bodyAs<BMDV2_CFG_PRIVACY>(b);
            {
                std::lock_guard<std::mutex> l(c->cfgLock);
                c->privacyEnable = p.enable, c->privacyMask = p.typeMask;
            }
            OD_LOG(OSA_LOG_INFO, "[%d] set privacyMaskParam enble:%d type:%#x\n", chnOf(c),
                   p.enable, p.typeMask);
            return 0;
        }
        case IVF_TAG('G', 'N', 'R', 'L'):
        case IVF_TAG('D', 'S', 'N', 'P'):
        case IVF_TAG('I', 'C', 'F', 'G'):
        case IVF_TAG('G', 'T', 'F', 'T'):
        case IVF_TAG('F', 'T', 'C', 'P'):
        case IVF_TAG('R', 'C', 'C', 'G'):
            OD_LOG(OSA_LOG_WARN, "[%d] not support yet\n", chnOf(c));
            return -1;
        default:
            OD_LOG(OSA_LOG_WARN, "[%d] not support cmdType %d\n", chnOf(c),
                   static_cast<int>(hdr->tag));
            return 0;
    }
}

// ---- console
// -------------------------------------------------------------------------------------
int console(int argc, char** argv, void* user) {
    auto* c = static_cast<Ctx*>(user);
    if (!valid(c) || argc < 1 || argv == nullptr || argv[0] == nullptr) return -1;
    auto is = [&](int i, const char* w) {
        return i < argc && argv[i] != nullptr && std::strcmp(argv[i], w) == 0;
    };
    if (is(0, "show")) {
        if (is(1, "debug"))
            OD_LOG(OSA_LOG_INFO,
                   "[%d] debug.statistics frame info in:%u\nblkIn:%u blkOut:%u\nsnapIn:%u "
                   "snapOut:%u\ndsIn:%u "
                   "dsDone:%u dsOut:%u\nreal:%u select:%u\nrsIn:%u rsDone:%u rsOut:%u\n",
                   chnOf(c), c->in.load(), c->blkIn.load(), c->blkOut.load(), c->snapIn.load(),
                   c->snapOut.load(), c->dsIn.load(), c->dsDone.load(), c->dsOut.load(),
                   c->real.load(), c->select.load(), c->rsIn.load(), c->rsDone.load(),
                   c->rsOut.load());
        else if (is(1, "privacy")) {
            std::lock_guard<std::mutex> l(c->cfgLock);
            OD_LOG(OSA_LOG_INFO, "[%d] privacyMaskParam enable:%d typeMask:%#x\n", chnOf(c),
                   c->privacyEnable, c->privacyMask);
        }
        return 0;
    }
    if (is(0, "savepic")) {
        // The data thread takes the path under the frame lock.
        char path[sizeof c->savePath];
        std::snprintf(path, sizeof path, "%.127s",
                      argc > 1 && argv[1] != nullptr ? argv[1] : "/mnt/appdata/test.img");
        OSA_mutexLock(c->f.lock);
        std::memcpy(c->savePath, path, sizeof path);
        c->saveOnce = 1;
        OSA_mutexUnlock(c->f.lock);
        OD_LOG(OSA_LOG_INFO, "[%d] save pic to %s\n", chnOf(c), path);
        return 0;
    }
    if (is(0, "print") && argc == 3) {
        uint8_t on = is(2, "on");
        if (is(1, "proc") || is(1, "all")) c->printProc = on;
        if (is(1, "result") || is(1, "all")) c->printResult = on;
        if (is(1, "snap") || is(1, "all")) c->printSnap = on;
        if (is(1, "record") || is(1, "all")) c->printRecord = on;
        return 0;
    }
    if ((is(0, "alg") || is(0, "algParam")) && argc >= 2) {
        ALG_VDS_SERVICE* s = is(1, "ds") ? c->ds : is(1, "rs") ? c->rs : nullptr;
        if (s == nullptr) return 0;
        return is(0, "alg") ? s->OpDebug(s, argc - 2, argv + 2)
                            : s->OpConsole(s, argc - 2, argv + 2);
    }
    if (is(0, "debug") && argc == 3) {
        uint8_t on = is(2, "on");
        if (is(1, "hrffilter")) c->hrffilter = on;
        if (is(1, "nmbfilter")) c->nmbfilter = on;
        if (is(1, "nmhsenable")) c->nmhsenable = on;
        return 0;
    }
    static const char* const kHelp[] = {
        "show [debug|privacy] :",
        "    debug   : print debug.statistics",
        "    privacy : print privacy mask params",
        "savepic [path] : save 1 picture to path",
        "print [proc|result|record|all] on/off:",
        "    proc    : process of image from input to release",
        "    result  : print alg result and event",
        "    snap    : print snap process",
        "    record  : print obj record info",
        "    all     : set all flags",
        "alg [ds|rs] [cmd]: alg (*Debug), cmd[help, que, mem, sys, pl, logView]",
        "algParam [ds|rs] [param] : alg (*SetParamConsole), param[DebugApp/DebugOD...]",
        "debug : set debug param",
        "    hrffilter on/off : don't snap bodies without face",
        "    nmbfilter on/off : don't snap nonmotors with back side",
        "    nmhsenable on/off : snap head shoulder if nonmotor without face"};
    OD_LOG(OSA_LOG_INFO, "Build on %s at %s GIT HASH: %s\n", __DATE__, __TIME__, KV_GIT_HASH);
    OD_LOG(OSA_LOG_INFO, "help info:\n");
    const std::string dash(71, '-');
    OD_LOG(OSA_LOG_INFO, "%s\n", dash.c_str());
    for (const char* h : kHelp) OD_LOG(OSA_LOG_INFO, "%-72s\n", h);
    OD_LOG(OSA_LOG_INFO, "%s\n", dash.c_str());
    return 0;
}

}  // namespace wkfl_bmdv2
