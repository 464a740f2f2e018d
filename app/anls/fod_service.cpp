// The power-line foreign-object service object: detect region, power-line rules and work state as
// commands; its result block into a packet with one event and one object per detection.
#include "app/anls/fod_service.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/anls/AnlsLog.h"
#include "app/anls/ModuleRecords.h"

namespace {

using anls::Cmd;

struct FodPriv : anls::SvcCore {
    VideoAnalyseEvent events[FOD_MAX_EVENTS];
    VideoAnalyseObject objects[FOD_MAX_EVENTS];
    uint8_t raw[FOD_RAW_BYTES];
};

FodPriv* privOf(VideoAnalyser* t) {
    return anls::privAs<FodPriv>(t);
}

int ANLS_fodSetScene(VideoAnalyser*, const void*) {
    ANLS_WARN("%s\n", "ANLS_fodSetScene");
    return 0;
}

int ANLS_fodSetClass(VideoAnalyser*, const void*) {
    ANLS_WARN("%s \n", "ANLS_fodSetClass");
    return 0;
}

int ANLS_fodSetModuleConfig(VideoAnalyser* thiz, uint32_t count, const void* configs) {
    ANLS_INFO("%s\n", "ANLS_fodSetModuleConfig");
    FodPriv* p = privOf(thiz);
    if (thiz == nullptr || p == nullptr || (count >= 1 && configs == nullptr)) {
        ANLS_ERR("invalid param thiz:%p count:%d config:%p\n", static_cast<void*>(thiz),
                 static_cast<int>(count), configs);
        return -1;
    }
    Cmd<FodRegionBody> msg;
    if (count >= 1) {
        const auto* m = static_cast<const Zorvan::Intelli::ModuleStruct*>(configs);
        uint32_t n = m->detectRegionPoints == nullptr
                         ? 0
                         : std::min<uint32_t>(m->detectRegionPointNumber, 30);
        msg.body.pointNum = static_cast<uint8_t>(n);
        ANLS_INFO("detectRegion pointNum:%d\n", static_cast<int>(n));
        for (uint32_t i = 0; i < n; ++i) {
            msg.body.points[i] = FodPoint{m->detectRegionPoints[i].x, m->detectRegionPoints[i].y};
            ANLS_DBG("detectRegion point[%d] (%d,%d)\n", static_cast<int>(i), msg.body.points[i].x,
                     msg.body.points[i].y);
        }
    }
    anls::postCmd(p->node, IVF_TAG('I', 'S', 'C', 'N'), msg, "IVF_nodeExecute(ISCN) failed!\n");
    return 0;
}

uint32_t clampU(uint32_t v, uint32_t lo, uint32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

int ANLS_fodSetRuleConfig(VideoAnalyser* thiz, uint32_t count, const void* rules) {
    ANLS_INFO("%s rule count:%d\n", "ANLS_fodSetRuleConfig", static_cast<int>(count));
    if (thiz == nullptr || (count != 0 && rules == nullptr)) {
        ANLS_ERR("invalid param!\n");
        return -1;
    }
    FodPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is NULL!\n");
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const auto* r = static_cast<const uint8_t*>(rules) + 512 * i;
        Cmd<FodRuleBody> msg;
        FodRuleBody& b = msg.body;
        b.index = static_cast<uint8_t>(i);
        b.count = static_cast<uint8_t>(count);
        b.enable = r[1];
        b.ruleId = r[0];
        if (r[2] == FOD_RULE_TYPE) {
            b.powerLine = 1;
            b.sensitivity = clampU(r[32], 1, 10);
            b.duration = clampU(anls::readAt<uint16_t>(r, 56), 1, 3600);
            b.repeatInterval = clampU(anls::readAt<uint16_t>(r, 58), 10, 3600);
            ANLS_INFO("powerLine sensitivity %d\n", static_cast<int>(b.sensitivity));
            ANLS_INFO("powerLine duration %d\n", static_cast<int>(b.duration));
            ANLS_INFO("powerLine repeatInterval %d\n", static_cast<int>(b.repeatInterval));
        } else {
            ANLS_WARN("unsupported ruletype %d\n", r[2]);
            ANLS_WARN("unsupported rule type(%d)\n", r[2]);
        }
        if (anls::cmdPost(p->node, IVF_TAG('I', 'S', 'E', 'T'), &msg, sizeof msg.body) != 0) {
            ANLS_ERR("IVF_nodeExecute(ISET) fail!\n");
            Cmd<FodRuleBody> none;
            anls::postCmd(p->node, IVF_TAG('I', 'S', 'E', 'T'), none,
                          "IVF_nodeExecute(ISET) failed!\n");
            break;
        }
        OSA_msleep(100);
    }
    return 0;
}

int ANLS_fodsetWorkState(VideoAnalyser* thiz, uint32_t state) {
    ANLS_INFO("%s, workstate = %u\n", "ANLS_fodsetWorkState", state);
    if (thiz == nullptr) {
        ANLS_ERR("thiz is NULL!\n");
        return -1;
    }
    FodPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is NULL!\n");
        return -1;
    }
    Cmd<uint32_t> msg;
    msg.body = state;
    return anls::postCmd(p->node, IVF_TAG('S', 'W', 'S', 'T'), msg,
                         "IVF_nodeExecute(SWST) failed!\n") == 0
               ? 0
               : -1;
}

int ANLS_fodSetVideoSource(VideoAnalyser* thiz, uint32_t value) {
    ANLS_INFO("%s\n", "ANLS_fodSetVideoSource");
    if (thiz == nullptr) {
        ANLS_ERR("invalid param!\n");
        return -1;
    }
    FodPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is NULL!\n");
        return -1;
    }
    p->videoSource = value;
    return 0;
}

int ANLS_fodConsole(VideoAnalyser* thiz, int argc, char** argv) {
    if (argc < 1 || argv == nullptr || argv[0] == nullptr) return -1;
    ANLS_INFO("ANLS_fodConsole debug. First param is: %s\n", argv[0]);
    std::string w = argv[0];
    int rc = 0;
    if (w == "start" || w == "stop") {
        auto fn = thiz == nullptr ? nullptr : (w == "start" ? thiz->start : thiz->stop);
        if (fn != nullptr) rc = fn(thiz);
    } else if (w == "debug") {
        ANLS_INFO("<%s> debug .....\n", "ANLS_fodConsole");
        if (thiz == nullptr || argc < 2) {
            ANLS_ERR("Parameter is invalid!\n");
            return -1;
        }
        if (argc - 1 > 10) {
            ANLS_ERR("argc exceed %d\n", 10);
            return -1;
        }
        FodPriv* p = privOf(thiz);
        if (p == nullptr) {
            ANLS_ERR("thiz->priv is null!\n");
            return -1;
        }
        Cmd<anls::GnrlBody> msg;
        anls::fillGnrl(msg.body, argc - 1, argv + 1);
        anls::postCmd(p->node, IVF_TAG('G', 'N', 'R', 'L'), msg, "IVF_nodeExecute(GNRL) failed!\n");
    }
    ANLS_INFO("%s end\n", "ANLS_fodConsole");
    return rc;
}

int32_t clamp1024(int32_t v) {
    return v < 0 ? 0 : (v > 1024 ? 1024 : v);
}

int ANLS_fodResult(VideoAnalyser* thiz, void* body) {
    FodPriv* p = privOf(thiz);
    if (thiz == nullptr || p == nullptr || body == nullptr) {
        ANLS_ERR("invalid param!\n");
        return -1;
    }
    OSA_mutexLock(p->lock);
    anls::CFmmReader fmm;
    int rc = fmm.open(body);
    anls::CSection res = fmm.view(0), raw = fmm.view(1);
    fmm.close();
    const auto* h = res.at<FodResultHead>(0);
    if (rc != 0 || !raw.valid() || h == nullptr) {
        // The workflow always writes both sections: a block without them is broken.
        ANLS_ASSERT_LOG();
        OSA_mutexUnlock(p->lock);
        return -1;
    }
    VideoAnalysePacket& pk = p->packet;
    anls::beginPacket(pk, h->frameSeq, anls::nowMs());
    pk.events = p->events;
    pk.objects = p->objects;
    pk.videoSource = static_cast<uint8_t>(p->videoSource);
    pk.dataA = p->raw;
    uint32_t rawLen =
        anls::cutCount(h->rawLen, raw.length(), "foreign-object raw data in its section");
    pk.dataALen = anls::boundedCopy(p->raw, sizeof p->raw, raw.data(), rawLen);
    if (pk.dataALen < rawLen)
        ANLS_WARN("foreign-object raw data of %u bytes cut to %u\n", rawLen, pk.dataALen);
    uint32_t n = anls::cutCount(h->eventNum, FOD_MAX_EVENTS, "foreign-object events");
    n = anls::cutCount(n, res.fit(FOD_RESULT_HEAD, sizeof(FodEvent), n),
                       "foreign-object events in the section");
    for (uint32_t i = 0; i < n; ++i) {
        FodEvent se;
        std::memcpy(&se, res.data() + FOD_RESULT_HEAD + sizeof se * i, sizeof se);
        VideoAnalyseEvent& e = p->events[i];
        std::memset(&e, 0, sizeof e);
        e.ruleId = static_cast<uint8_t>(se.ruleId);
        if (se.ruleKind == 1) {
            e.ruleType = FOD_RULE_TYPE;
        } else {
            ANLS_WARN("unsupported ruletype %d\n", static_cast<int>(se.ruleKind));
        }
        e.indexInGroup = static_cast<int8_t>(se.indexInGroup);
        e.objectId = se.objId;
        e.objNumOfEvent = 1;
        e.snapMark = se.ctrlMask;
        VideoAnalyseObject& o = p->objects[i];
        std::memset(&o, 0, sizeof o);
        o.id = se.objId;
        o.kind = static_cast<uint8_t>(se.objType);
        o.x1 = clamp1024(se.left), o.y1 = clamp1024(se.top), o.x2 = clamp1024(se.right),
        o.y2 = clamp1024(se.bottom);
        o.frameId = h->frameSeq;
        ANLS_DBG("fod event indexInGroup:%d ruleId:%d ruleType:%d objId:%u seq:%u ctrlmask:%d\n",
                 static_cast<int>(se.indexInGroup), static_cast<int>(se.ruleId), e.ruleType,
                 se.objId, h->frameSeq, static_cast<int>(se.ctrlMask));
    }
    pk.eventNum = pk.objectNum = n;
    OSA_mutexUnlock(p->lock);
    return 0;
}

int ANLS_fodGetPacket(VideoAnalyser* thiz, VideoAnalysePacket* packet) {
    if (thiz == nullptr) {
        ANLS_ERR("thiz is NULL!\n");
        return -1;
    }
    FodPriv* p = privOf(thiz);
    if (p == nullptr || packet == nullptr) {
        ANLS_ERR("thiz->priv is NULL!\n");
        return -1;
    }
    return anls::handOutPacket(*p, packet, true) ? 0 : -1;
}

int ANLS_fodRelease(VideoAnalyser* thiz) {
    ANLS_INFO("%s\n", "ANLS_fodRelease");
    return anls::releaseSvc<FodPriv>(thiz, "invalid param!\n", "thiz->priv is NULL!\n");
}

}  // namespace

extern "C" int ANLS_fodCreate(void* node, void** object, void*) {
    if (object == nullptr) {
        ANLS_ERR("invalid param!\n");
        return -1;
    }
    ANLS_PD_INFO info{};
    ANLS_PD_ALG_CFG alg{};
    alg.algType = FOD_ALG_TYPE;
    alg.chnId = 0;
    if (ANLS_pdCfgGetInfo(&info, &alg) != 0) {
        ANLS_ERR("ANLS_pdCfgGetInfo failed!\n");
        return -1;
    }
    FodPriv* p = anls::newSvc<FodPriv>(node, "ANLS_fodCreate: allocation failed\n", true);
    if (p == nullptr) return -1;
    p->head.onResult = ANLS_fodResult;
    VideoAnalyser* t = p->table;
    t->release = ANLS_fodRelease;
    t->setScene = ANLS_fodSetScene;
    t->setModuleConfig = ANLS_fodSetModuleConfig;
    t->getPacket = ANLS_fodGetPacket;
    t->console = ANLS_fodConsole;
    t->setRuleConfig = ANLS_fodSetRuleConfig;
    t->setVideoSource = ANLS_fodSetVideoSource;
    t->setClass = ANLS_fodSetClass;
    t->setWorkState = ANLS_fodsetWorkState;
    ANLS_INFO("%s create OK!!!\n", "ANLS_fodCreate");
    *object = t;
    return 0;
}
