// The body and vehicle detection service object: creator, commands, console and release. The
// result intake is BmdResult.cpp.
#include "app/anls/bmd_service.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "app/anls/AnlsLog.h"
#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/dsp/anls_cfg.h"

namespace {

using anls::Cmd;
using Zorvan::Intelli::AlgPoint;
using Zorvan::Intelli::RulePointList;
using Zorvan::Intelli::RuleSizeFilter;
using Zorvan::Intelli::VideoAnalyseRuleConfig;

bmdPriv* privOf(VideoAnalyser* thiz, const char* what) {
    return anls::privLogged<bmdPriv>(thiz, "[%s] thiz is NULL!\n", "[%s] thiz->priv is NULL!\n",
                                     what);
}

template <typename Body>
int post(bmdPriv* p, uint32_t t, Cmd<Body>& msg, const char* failText) {
    int rc = anls::cmdPost(p->node, t, &msg, sizeof msg.body);
    if (rc != 0) ANLS_ERR("%s", failText);
    return rc;
}

int bmdRelease(VideoAnalyser* thiz) {
    if (thiz == nullptr) return -1;
    auto* p = static_cast<bmdPriv*>(thiz->priv);
    if (p != nullptr) {
        if (p->lock != nullptr) OSA_mutexDelete(p->lock);
        OSA_memUFree(p->events);
        OSA_memUFree(p->objects);
        OSA_memUFree(p->faceQuality);
        OSA_memUFree(p->attrs);
        OSA_memUFree(p->features);
        OSA_memUFree(p->extraData);
        OSA_memUFree(p->decorations);
        OSA_memUFree(p->plateTexts);
        OSA_memUFree(p);
    }
    anls::freeServiceTable(thiz);
    return 0;
}

int bmdSetScene(VideoAnalyser* thiz, const void* scene) {
    bmdPriv* p = privOf(thiz, "ANLS_bmdSetScene");
    if (p == nullptr) return -1;
    if (scene == nullptr) {
        ANLS_ERR("Parameter is NULL!\n");
        return -1;
    }
    Cmd<BmdSceneBody> msg;
    BmdSceneBody& b = msg.body;
    const char* province = anls::readAt<const char*>(scene, ANLS_OBJ_SCENE_PROVINCE);
    if (province != nullptr) {
        size_t len = strnlen(province, sizeof b.province);
        std::memcpy(b.province, province, len);
        b.provinceNum = static_cast<uint8_t>(len / 2);
    }
    b.depth = anls::readAt<uint8_t>(scene, ANLS_OBJ_SCENE_DEPTH);
    b.byteValue = anls::readAt<uint8_t>(scene, ANLS_OBJ_SCENE_BYTE);
    b.wordValue = anls::readAt<uint32_t>(scene, ANLS_OBJ_SCENE_WORD);
    const auto* dedup = anls::readAt<const AnlsDedupRecord*>(scene, ANLS_OBJ_SCENE_DEDUP);
    if (dedup != nullptr) {
        b.fdrEnable = b.dedupEnable = dedup->enable;
        b.fdrRemoveTime = b.dedupRemoveTime = dedup->removeTime;
        b.fdrThreshold = b.dedupThreshold = dedup->threshold;
        ANLS_DBG("fdrParam enable:%d removeTime:%u threshold:%u\n", dedup->enable,
                 dedup->removeTime, dedup->threshold);
    }
    std::memcpy(b.rectEnable, static_cast<const uint8_t*>(scene) + ANLS_OBJ_SCENE_RECT_EN, 4);
    std::memcpy(b.country, static_cast<const uint8_t*>(scene) + ANLS_OBJ_SCENE_COUNTRY, 4);
    std::memcpy(b.trackEnable, static_cast<const uint8_t*>(scene) + ANLS_OBJ_SCENE_TRACK_EN, 3);
    b.beautyEnable = anls::readAt<uint8_t>(scene, ANLS_OBJ_SCENE_BEAUTY);
    b.beautyLevel = anls::readAt<uint8_t>(scene, ANLS_OBJ_SCENE_BEAUTY + 1);
    const uint8_t* holder = anls::readAt<const uint8_t*>(scene, ANLS_OBJ_SCENE_FILTER_HOLDER);
    const auto* filter =
        holder == nullptr ? nullptr
                          : anls::readAt<const AnlsFaceFilter*>(holder, ANLS_OBJ_FILTER_IN_HOLDER);
    if (filter != nullptr) {
        b.faceFilterEnable = filter->enable;
        b.maxYaw = filter->maxYaw;
        b.minFaceSize = filter->minFaceSize;
        b.minQuality = filter->minQuality;
    }
    post(p, IVF_TAG('I', 'S', 'C', 'E'), msg, "IVF_nodeExecute(ISCE) failed!\n");
    return 0;
}

int bmdSetModuleConfig(VideoAnalyser* thiz, uint32_t count, const void* configs) {
    bmdPriv* p = privOf(thiz, "ANLS_bmdSetModuleConfig");
    if (p == nullptr) return -1;
    if (count < 1 || configs == nullptr) {
        ANLS_ERR("Parameter is NULL!\n");
        return -1;
    }
    Cmd<BmdModuleBody> msg;
    BmdModuleBody& b = msg.body;
    b.detectNum = 1;
    uint32_t n = anls::readAt<uint32_t>(configs, 8);
    const void* pts = anls::readAt<const void*>(configs, 16);
    if (n > ANLS_REGION_POINTS) {
        ANLS_ERR("Invalid detect region point num(%u)\n", n);
        return -1;
    }
    b.detect.num = n;
    if (n > 2) anls::copyRegion30(b.detect, n, pts);  // a region needs three points
    uint32_t masks = anls::readAt<uint32_t>(configs, 24);
    const uint8_t* mr = anls::readAt<const uint8_t*>(configs, 32);
    if (masks > BMD_MASKS_MAX) {
        ANLS_ERR("Invalid maskRegionNumber %d\n", static_cast<int>(masks));
        return -1;
    }
    for (uint32_t r = 0; mr != nullptr && r < masks; ++r) {
        uint32_t pn = anls::readAt<uint32_t>(mr, r * 16);
        if (pn > ANLS_REGION_POINTS) {
            ANLS_WARN("Invalid pstPoints number [%d] of maskRegions [%d].\n", static_cast<int>(pn),
                      static_cast<int>(r));
            continue;
        }
        anls::copyRegion30(b.masks[b.maskNum++], pn, anls::readAt<const void*>(mr, r * 16 + 8));
    }
    b.featureEnable = anls::readAt<uint8_t>(configs, 188);
    return post(p, IVF_TAG('I', 'S', 'C', 'N'), msg, "IVF_nodeExecute(ISCN) failed!\n");
}

void sizeFilterOf(uint32_t out[5], const RuleSizeFilter* f) {
    if (f == nullptr) {
        out[0] = out[1] = out[2] = 0;
        out[3] = out[4] = 1023;
        return;
    }
    out[0] = f->type;
    out[1] = static_cast<uint32_t>(f->minSize.w);
    out[2] = static_cast<uint32_t>(f->minSize.h);
    out[3] = static_cast<uint32_t>(f->maxSize.w);
    out[4] = static_cast<uint32_t>(f->maxSize.h);
}

// The snap line left to right: swapped ends invert a one-way direction.
void snapLine(BmdRuleBody& b, const RulePointList& line, uint8_t direction) {
    b.direction = direction;
    if (line.points == nullptr || line.count < 2) return;
    AlgPoint s = line.points[0], e = line.points[1];
    if (s.x > e.x) {
        std::swap(s, e);
        if (direction == 0)
            b.direction = 1;
        else if (direction == 1)
            b.direction = 0;
    }
    b.line[0] = static_cast<int16_t>(s.x);
    b.line[1] = static_cast<int16_t>(s.y);
    b.line[2] = static_cast<int16_t>(e.x);
    b.line[3] = static_cast<int16_t>(e.y);
}

bool regions(BmdRuleBody& b, const RulePointList& detect, const RulePointList* masks,
             uint32_t maskNum) {
    b.detectNum = 1;
    if (!anls::copyRegion30(b.detect[0], detect.count, detect.points)) {
        ANLS_ERR("Invalid detect region point num(%u)\n", detect.count);
        return false;
    }
    if (maskNum > BMD_MASKS_MAX) {
        ANLS_ERR("Invalid maskRegionNumber %d\n", static_cast<int>(maskNum));
        return false;
    }
    b.maskNum = masks == nullptr ? 0 : maskNum;
    for (uint32_t r = 0; r < b.maskNum; ++r) {
        if (!anls::copyRegion30(b.masks[r], masks[r].count, masks[r].points)) {
            ANLS_ERR("Invalid mask region point num(%u)\n", masks[r].count);
            return false;
        }
    }
    return true;
}

bool fillRule(const bmdPriv* p, const VideoAnalyseRuleConfig& r, BmdRuleBody& b) {
    b.enable = r.enable;
    b.ruleId = r.id;
    b.ruleType = r.getRuleType();
    const auto& d = r.detail;
    switch (b.ruleType) {
        case 151: {
            const auto& h = d.humanTrait;
            sizeFilterOf(b.sizeFilter, h.sizeFilter);
            b.integrityFilter = h.integrityFilter;
            b.snapThreshold = h.snapThreshold;
            b.faceFeatureEnable = h.faceFeatureExtractEnable;
            b.nonFaceFeatureEnable = h.featureExtractEnable;
            b.faceSnapFilter = p->resultSnapDebugEn ? static_cast<uint8_t>(p->humanFaceSnapFilter)
                                                    : h.faceSnapEnable;
            b.bodySnapFilter =
                p->resultSnapDebugEn ? static_cast<uint8_t>(p->bodySnapFilter) : h.bodySnapEnable;
            b.snapMode = h.snapMode;
            snapLine(b, h.detectLine, h.direction);
            b.directionStatModelEnable = h.directionStats;
            return regions(b, h.detectRegion, h.excludeRegions, h.excludeRegionNum);
        }
        case 152: {
            const auto& v = d.vehicle;
            b.snapThreshold = v.snapThreshold;
            b.vehWithPlate = v.vehWithPlate;
            b.invalidPlate = v.invalidPlate;
            sizeFilterOf(b.sizeFilter, v.sizeFilter);
            b.integrityFilter = v.integrityFilter;
            b.nonFaceFeatureEnable = v.featureExtractEnable;
            b.snapMode = v.snapMode;
            snapLine(b, v.detectLine, v.direction);
            b.directionStatModelEnable = v.directionStats;
            b.trackEnable = v.vehicleTrack;
            b.trackScale = v.trackScale;
            b.trackDuration = static_cast<uint8_t>(v.trackDuration);
            b.plateRecordType = v.plateList;
            return regions(b, v.detectRegion, v.excludeRegions, v.excludeRegionNum);
        }
        case 153: {
            const auto& n = d.nonMotor;
            sizeFilterOf(b.sizeFilter, n.sizeFilter);
            b.integrityFilter = n.integrityFilter;
            b.snapThreshold = n.snapThreshold;
            b.faceFeatureEnable = n.faceFeatureExtractEnable;
            b.nonFaceFeatureEnable = n.featureExtractEnable;
            b.faceSnapFilter = p->resultSnapDebugEn ? static_cast<uint8_t>(p->nomotorFaceSnapFilter)
                                                    : n.faceSnapEnable;
            if (p->resultSnapDebugEn)
                b.nonMotorSnapFilter = static_cast<uint8_t>(p->nonmotorSnapFilter);
            b.snapMode = n.snapMode;
            snapLine(b, n.detectLine, n.direction);
            b.directionStatModelEnable = n.directionStats;
            b.dicoriaObjSnapSpeedAdpEnable = n.snapSpeedAdaptation;
            return regions(b, n.detectRegion, n.excludeRegions, n.excludeRegionNum);
        }
        default:
            ANLS_WARN("bmd rule type %u not supported\n", b.ruleType);
            return true;
    }
}

int bmdSetRuleConfig(VideoAnalyser* thiz, uint32_t count, const void* rules) {
    bmdPriv* p = privOf(thiz, "ANLS_bmdSetRuleConfig");
    if (p == nullptr) return -1;
    if (count != 0 && rules == nullptr) {
        ANLS_ERR("Parameter is NULL!\n");
        return -1;
    }
    uint32_t n = count;
    if (n > BMD_RULES_MAX) {
        ANLS_WARN("count is error.\n");
        n = BMD_RULES_MAX;
    }
    auto msg = std::unique_ptr<Cmd<BmdRulesBody>>(new (std::nothrow) Cmd<BmdRulesBody>());
    if (!msg) {
        ANLS_ASSERT_LOG();
        return -1;
    }
    msg->body.count = n;
    const auto* r = static_cast<const VideoAnalyseRuleConfig*>(rules);
    for (uint32_t i = 0; i < n; ++i)
        if (!fillRule(p, r[i], msg->body.rules[i])) return -1;
    if (anls::cmdPost(p->node, IVF_TAG('I', 'S', 'E', 'T'), msg.get(), sizeof msg->body) != 0)
        ANLS_ERR("IVF_nodeTransmit(ISET) failed!\n");
    return 0;
}

int bmdSetSnapStrategy(VideoAnalyser* thiz, const void* s) {
    bmdPriv* p = privOf(thiz, "ANLS_bmdSetSnapStrategy");
    if (p == nullptr) return -1;
    if (s == nullptr) {
        ANLS_ERR("Parameter is NULL!\n");
        return -1;
    }
    Cmd<BmdStrategyBody> msg;
    for (int i = 0; i < 4; ++i)
        msg.body.word[i] = anls::readAt<uint8_t>(s, static_cast<uint32_t>(i));
    msg.body.objTypeMask = anls::readAt<uint32_t>(s, ANLS_STRATEGY_TYPE_MASK_OFFSET);
    float w = anls::readAt<float>(s, ANLS_STRATEGY_WIDTH_TIMES_OFFSET),
          h = anls::readAt<float>(s, ANLS_STRATEGY_FACE_HEIGHT_OFFSET),
          body = anls::readAt<float>(s, ANLS_STRATEGY_BODY_HEIGHT_OFFSET);
    msg.body.widthRatio = w < 1.0f ? 1.0f : w;
    msg.body.heightRatio = h < 1.0f ? 1.0f : h;
    msg.body.bodyRatio = body < 0.0f ? 0.0f : body;
    return post(p, IVF_TAG('S', 'P', 'S', 'G'), msg, "IVF_nodeExecute(SPSG) failed!\n") == 0 ? 0
                                                                                             : -1;
}

int bmdSetWorkState(VideoAnalyser* thiz, uint32_t state) {
    bmdPriv* p = privOf(thiz, "ANLS_bmdsetWorkState");
    if (p == nullptr) return -1;
    Cmd<uint32_t> msg;
    msg.body = state;
    return post(p, IVF_TAG('S', 'W', 'S', 'T'), msg, "IVF_nodeExecute(SWST) failed!\n") == 0 ? 0
                                                                                             : -1;
}

int bmdGetState(VideoAnalyser* thiz, uint32_t* state) {
    bmdPriv* p = privOf(thiz, "ANLS_bmdGetState");
    return p == nullptr ? -1 : anls::stateByStat(p->node, state);
}

int ANLS_setRecordPlate(VideoAnalyser* thiz, uint32_t, const void* req) {
    bmdPriv* p = privOf(thiz, "ANLS_setRecordPlate");
    if (p == nullptr) return -1;
    if (req == nullptr) {
        ANLS_ERR("Parameter is NULL!\n");
        return -1;
    }
    uint8_t type = anls::readAt<uint8_t>(req, 0), op = anls::readAt<uint8_t>(req, 1);
    uint32_t num = anls::readAt<uint32_t>(req, 4);
    const uint8_t* plates = anls::readAt<const uint8_t*>(req, 8);
    if ((num == 0 || plates == nullptr) && op != 4) {
        ANLS_ERR("recordOp = %d, plateNum = %d, or plateInfoList is Null\n", op,
                 static_cast<int>(num));
        return -1;
    }
    if (num > BMD_PLATES_MAX) {
        ANLS_ERR("plateNum %u above %u refused\n", num, BMD_PLATES_MAX);
        return -1;
    }
    auto msg =
        std::unique_ptr<Cmd<BmdRecordPlateBody>>(new (std::nothrow) Cmd<BmdRecordPlateBody>());
    if (!msg) {
        ANLS_ASSERT_LOG();
        return -1;
    }
    msg->body.recordType = type;
    msg->body.recordOp = op;
    msg->body.plateNum = plates == nullptr ? 0 : num;
    if (msg->body.plateNum != 0) std::memcpy(msg->body.plates, plates, 80ull * num);
    return anls::cmdExecute(p->node, IVF_TAG('S', 'R', 'P', 'C'), msg.get(), sizeof msg->body);
}

int bmdSetVideoSource(VideoAnalyser* thiz, uint32_t v) {
    bmdPriv* p = privOf(thiz, "ANLS_bmdSetVideoSource");
    if (p == nullptr) return -1;
    p->videoSource = v;
    return 0;
}

void bmdStats(bmdPriv* p) {
    ANLS_INFO("Bmd stat count:\n");
    ANLS_INFO(
        "bmdRztObjCnt:%u, bmdRztVechCnt:%u, bmdRztHumanCnt:%u, bmdRztNonVechCnt:%u, "
        "bmdRztFaceCnt:%u\n",
        p->objCnt, p->vechCnt, p->humanCnt, p->nonVechCnt, p->faceCnt);
}

int bmdConsole(VideoAnalyser* thiz, int argc, char** argv) {
    bmdPriv* p = privOf(thiz, "ANLS_bmdConsole");
    if (p == nullptr) return -1;
    if (argc < 1 || argv == nullptr || argv[0] == nullptr) return -1;
    ANLS_INFO("ANLS_bmdConsole debug .first para is <%s>....\n", argv[0]);
    std::string w = argv[0];
    int rc = 0;
    if (w == "wkfl") {
        Cmd<anls::GnrlBody> msg;
        if (argc < 2) {
            ANLS_ERR("Param is wrong, thiz:%p, argc:%d, argv:%p!\n", static_cast<void*>(thiz), argc,
                     static_cast<void*>(argv));
            rc = -1;
        } else if (!anls::fillGnrl(msg.body, argc - 1, argv + 1)) {
            ANLS_ERR("Parameter exceed %d\n", 10);
            rc = -1;
        } else {
            post(p, IVF_TAG('G', 'N', 'R', 'L'), msg, "IVF_nodeExecute(GNRL) failed!\n");
        }
    } else if (w == "statcount") {
        bmdStats(p);
    } else if (w == "print" && argc >= 2 &&
               (std::string(argv[1]) == "on" || std::string(argv[1]) == "off")) {
        p->isPrintIvaDebug = std::string(argv[1]) == "on" ? 1 : 0;
        ANLS_INFO("<%s> isPrintIvaDebug = %d\n", "ANLS_bmdConsole", p->isPrintIvaDebug);
    } else if (w == "snapFilter" && argc >= 3) {
        unsigned long bits = std::strtoul(argv[1], nullptr, 0);
        p->humanFaceSnapFilter = bits & 1u;
        p->bodySnapFilter = (bits >> 1) & 1u;
        p->nomotorFaceSnapFilter = (bits >> 2) & 1u;
        p->nonmotorSnapFilter = (bits >> 3) & 1u;
        p->resultSnapDebugEn = std::string(argv[argc - 1]) == "on" ? 1 : 0;
        ANLS_INFO(
            "[%s] resultSnapDebugEn:%u, humanFaceSnapFilter %u, bodySnapFilter %u, "
            "nomotorFaceSnapFilter %u, "
            "nonmotorSnapFilter %u\n",
            "ANLS_bmdConsole", p->resultSnapDebugEn, p->humanFaceSnapFilter, p->bodySnapFilter,
            p->nomotorFaceSnapFilter, p->nonmotorSnapFilter);
    } else {
        static const char* const kLines[] = {
            "---------------------------------------------",
            "this level cmd support list:",
            "wkfl      [args]    : workflow debug command",
            "statcount           : result statistics",
            "print     [on/off]",
            "snapFilter [bits] [on/off]",
            "-----------------------------------------------",
        };
        anls::printHelp(kLines, sizeof kLines / sizeof kLines[0], 0);
    }
    ANLS_INFO("%s end\n", "ANLS_bmdConsole");
    return rc;
}

template <typename T>
T* calloc0(size_t n, const char* what) {
    auto* v = static_cast<T*>(OSA_memUCallocAlign(sizeof(T) * n, 0));
    if (v == nullptr) ANLS_ERR("[%s] malloc %s failed!\n", "ANLS_bmdVdsCreate", what);
    return v;
}

}  // namespace

extern "C" void ANLS_bmdVdsStats(bmdPriv* p) {
    bmdStats(p);
}

extern "C" int ANLS_bmdVdsCreate(void* node, void** object, void* params) {
    if (node == nullptr || object == nullptr || params == nullptr) {
        ANLS_ERR("Param is wrong, pNode:%p, ppAnalyser:%p, pParams:%p\n", node,
                 static_cast<void*>(object), params);
        return -1;
    }
    ANLS_PD_INFO info{};
    ANLS_PD_ALG_CFG alg{};
    alg.algType = 29;
    if (ANLS_pdCfgGetInfo(&info, &alg) != 0) {
        ANLS_ERR("ANLS_pdCfgGetInfo failed!\n");
        return -1;
    }
    uint32_t n = alg.u.bmd.attrRstNumPerFrame == 0 ? BMD_N_DEFAULT : alg.u.bmd.attrRstNumPerFrame;
    ANLS_INFO("pd control attrRstNumPerFrame = %u\n", n);
    auto* p = calloc0<bmdPriv>(1, "pPriv");
    if (p == nullptr) return -1;
    VideoAnalyser* t =
        anls::newServiceTable("[ANLS_bmdVdsCreate] malloc anlyz failed!\n",
                              "[ANLS_bmdVdsCreate] malloc anlyz->videoanalyserEx failed!\n");
    if (t == nullptr) {
        OSA_memUFree(p);
        return -1;
    }
    t->priv = p;
    bool ok = (p->events = calloc0<VideoAnalyseEvent>(n, "pEvent")) != nullptr &&
              (p->objects = calloc0<VideoAnalyseObject>(n, "pObj")) != nullptr &&
              (p->faceQuality = calloc0<uint8_t>(32ull * n, "pFaceQe")) != nullptr &&
              (p->attrs = calloc0<VideoAnalyseAttr>(n, "pExtraInfo")) != nullptr &&
              (p->features = calloc0<uint8_t>(static_cast<size_t>(BMD_FEATURE_BYTES) * n,
                                              "pFeatureVector")) != nullptr &&
              (p->extraData = calloc0<uint8_t>(BMD_EXTRA_BYTES, "pExtraData")) != nullptr &&
              (p->decorations = calloc0<uint8_t>(64 * BMD_DECO_MAX, "pDecoration")) != nullptr &&
              (p->plateTexts = calloc0<char>(65ull * n, "pPlateText")) != nullptr;
    if (ok && OSA_mutexCreate(0, &p->lock) != 0) {
        p->lock = nullptr;
        ANLS_ERR("OSA_mutexCreate failed.\n");
        ok = false;
    }
    if (!ok) {
        bmdRelease(t);
        return -1;
    }
    p->head.onResult = ANLS_bmdVdsResult;
    p->node = static_cast<IVF_NODE*>(node);
    p->n = n;
    p->isPrintIvaDebug = 1;
    p->table = t;
    t->priv = p;
    t->release = bmdRelease;
    t->setScene = bmdSetScene;
    t->setModuleConfig = bmdSetModuleConfig;
    t->getPacket = ANLS_bmdVdsGetPacket;
    t->console = bmdConsole;
    t->setRuleConfig = bmdSetRuleConfig;
    t->setVideoSource = bmdSetVideoSource;
    t->setSnapStrategy = bmdSetSnapStrategy;
    t->setWorkState = bmdSetWorkState;
    t->getVideoAnalyseState = bmdGetState;
    t->videoanalyserEx->setRecordPlate = ANLS_setRecordPlate;
    ANLS_INFO("Bmd create OK!!!\n");
    *object = t;
    return 0;
}
