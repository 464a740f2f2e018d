// The parking-detection service object: PTZ calibration, plate pixel, module thresholds, parking
// rules with regions, snapshot settings, snapshot and location control, linked tracking, user
// targets and work state as commands; alarm records with PTZ positions and uuids, and linked
// tracks, into events.
#include "app/anls/park_service.h"

#include <cstring>

#include "app/anls/AnlsLog.h"
#include "app/anls/ModuleRecords.h"
#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/dsp/utils_conv.h"

namespace anls {

int ptzCalibrate(IVF_NODE* node, uint32_t count, const void* areas, const char* logName) {
    const auto* a = static_cast<const Zorvan::Intelli::CalibrateAreaStruct*>(areas);
    if (a == nullptr || count == 0 || a->extra == nullptr) {
        ANLS_ERR("setCalibrateArea(area=0x%p, count=%d): wrong parameter!\n", areas,
                 static_cast<int>(count));
        return -1;
    }
    const auto* ptz = static_cast<const TrafficPtzCalibration*>(a->extra);
    Cmd<TrafficPtzCaliBody> msg;
    TrafficPtzCaliBody& b = msg.body;
    b.defaultWidth = ptz->defaultWidth;
    b.defaultHeight = ptz->defaultHeight;
    if (a->method == 0) {
        b.panOrScale = ptz->pan, b.tilt = ptz->tilt, b.zoom = ptz->zoom;
        ANLS_INFO("methodType:%d, pan:%d, tile:%d, zoom:%d\n", 0, b.panOrScale, b.tilt, b.zoom);
    } else if (a->method == 1) {
        b.method = 1;
        b.panOrScale = static_cast<int32_t>(ptz->objScale);
        ANLS_INFO("methodType:%d, objScale:%d\n", 1, b.panOrScale);
    } else {
        ANLS_ERR("anlyzSetStaffs staff type error : %d \n", a->method);
    }
    ANLS_INFO("%s dfltImgWH(%d, %d)\n", logName, static_cast<int>(b.defaultWidth),
              static_cast<int>(b.defaultHeight));
    int rc = cmdPost(node, IVF_TAG('S', 'C', 'A', 'L'), &msg, sizeof msg.body);
    if (rc != 0) {
        ANLS_ERR("IVF_nodeExecute(SCAL) failed!\n");
        return rc;
    }
    ANLS_INFO("%s succeed\n", logName);
    return 0;
}

bool trackRequestOk(const TrafficTrackRequest& r, uint32_t maxState, const char* word) {
    if (r.indexInGroup == 0 || r.objId == 0 || r.ruleId == 0) {
        ANLS_ERR("%s, invalid trackState info.\n", word);
        return false;
    }
    if (r.trackState < 1 || r.trackState > maxState) {
        ANLS_ERR("%s,set Track State, invalid state.\n!", word);
        return false;
    }
    return true;
}

uint8_t shotType(uint32_t t, const char* errText) {
    if (t <= 2) return static_cast<uint8_t>(t + 1);
    ANLS_ERR(errText, static_cast<int>(t));
    return 0;
}

const ParkResultHead* beginParkSection(SvcCore& c, const void* body, CSection& s, uint8_t* extra,
                                       VideoAnalyseObject* objects, VideoAnalyseEvent* events) {
    const ParkResultHead* h = nullptr;
    if (!trafficSection0(body, s) || (h = s.at<ParkResultHead>(0)) == nullptr) return nullptr;
    VideoAnalysePacket& pk = c.packet;
    beginPacket(pk, h->frameSeq, platformJiffies());
    pk.dataA = extra;
    pk.dataALen = trafficExtra(s, PARK_ALARMS_AT, h->dataLen, h->extraLen, extra);
    pk.objects = objects;
    pk.events = events;
    return h;
}

uint32_t parkAlarmCount(const CSection& s, const ParkResultHead& h, uint32_t alarmBytes) {
    return cutCount(h.alarmNum, s.fit(PARK_ALARMS_AT, alarmBytes, h.alarmNum),
                    "traffic alarms in the section");
}

uint32_t parkLinkCount(const CSection& s, const ParkResultHead& h, uint32_t alarmBytes) {
    if (s.fit(PARK_ALARMS_AT, alarmBytes, h.alarmNum) < h.alarmNum) return 0;
    uint32_t at = PARK_ALARMS_AT + alarmBytes * h.alarmNum;
    return cutCount(h.linkNum, s.fit(at, PARK_LINK_BYTES, h.linkNum),
                    "linked tracks in the section");
}

void setUuid(VideoAnalyseObject& o, VideoAnalyseTrack& rec, const char* uuid, size_t room) {
    if (uuid == nullptr || room == 0 || uuid[0] == '\0') return;
    std::memset(&rec, 0, sizeof rec);
    size_t n = strnlen(uuid, room < 21 ? room : 21);
    std::memcpy(rec.uuid, uuid, n);
    o.track = &rec;
}

}  // namespace anls

namespace {

using anls::Cmd;

// Parking rule types: application type <-> algorithm type 1..9.
const anls::CodePair kParkTypes[] = {{36, 1}, {83, 2}, {84, 3}, {85, 4}, {155, 5},
                                     {98, 6}, {99, 7}, {65, 8}, {33, 9}};

struct ParkPriv : anls::SvcCore {
    char plateText[PARK_MAX_OBJECTS][64];
    VideoAnalyseEvent events[PARK_MAX_EVENTS];
    VideoAnalyseObject objects[PARK_MAX_OBJECTS];
    uint32_t idLists[PARK_MAX_EVENTS][ANLS_EVENT_OBJ_IDS];
    uint8_t extras[PARK_MAX_OBJECTS][ANLS_ATTR_SIZE];
    uint8_t eventExt[PARK_MAX_EVENTS][256];
    uint8_t country[PARK_MAX_OBJECTS][30];
    VideoAnalyseTrack uuids[PARK_MAX_OBJECTS];
    uint8_t extra[TRAFFIC_EXTRA_BYTES];
};

ParkPriv* privOf(VideoAnalyser* t) {
    return anls::privAs<ParkPriv>(t);
}

ParkPriv* need(VideoAnalyser* thiz, bool ok, const char* text) {
    ParkPriv* p = privOf(thiz);
    if (thiz == nullptr || p == nullptr || !ok) {
        ANLS_ERR("%s", text);
        return nullptr;
    }
    return p;
}

template <typename Body>
int post(ParkPriv* p, uint32_t tag, Cmd<Body>& msg, const char* okText, const char* failText) {
    return anls::postLogged(p->node, tag, msg, okText, failText);
}

int parkSetScene(VideoAnalyser* thiz, const void* scene) {
    ParkPriv* p = need(thiz, scene != nullptr, "ANLS_parkSetScene: wrong parameter!\n");
    if (p == nullptr) return -1;
    const auto* s = static_cast<const Zorvan::Intelli::SceneStruct*>(scene);
    const auto& t = s->detail.traffic;
    ANLS_INFO("trackFrameMode:%d, sceneType:%d.\n", s->trackFrameMode, t.type);
    if (t.type >= 2) {
        ANLS_WARN("nonSupport secene!");
        return -1;
    }
    Cmd<ParkSceneBody> msg;
    ParkSceneBody& b = msg.body;
    b.sceneFlags = anls::plateSceneFlags(t);
    b.trackFrameMode = s->trackFrameMode;
    b.sceneType = t.type;
    if (t.countryArea != nullptr)
        std::memcpy(b.countryArea, t.countryArea, strnlen(t.countryArea, 3));
    char country[4] = {};
    std::memcpy(country, b.countryArea, 3);
    ANLS_INFO("param.detail.sceneflag:%u. countryArea %s\n", b.sceneFlags, country);
    if (t.provincePrefix != nullptr) {
        b.provNum = anls::copyProvince(b.provPrefix, t.provincePrefix);
        ANLS_INFO("ANLS_parkSetScene numOfProv:%d, provPrefix:%s.\n", b.provNum, b.provPrefix);
    }
    int rc = anls::cmdExecute(p->node, IVF_TAG('I', 'S', 'C', 'E'), &msg, sizeof msg.body);
    if (rc != 0) {
        ANLS_ERR("IVF_nodeExecute(ISCE) failed!\n");
        return rc;
    }
    ANLS_INFO("ANLS_parkSetScene succeed\n");
    return 0;
}

int parkSetCalibrateArea(VideoAnalyser* thiz, uint32_t count, const void* areas) {
    ParkPriv* p = need(thiz, true, "ANLS_parkSetCalibrateArea thiz->priv is NULL!\n");
    return p == nullptr ? -1 : anls::ptzCalibrate(p->node, count, areas, "ANLS_parkSetStaffs");
}

int parkSetCalibratePixel(VideoAnalyser* thiz, uint32_t pixel) {
    ParkPriv* p = need(thiz, true, "ANLS_parkSetCalibratePixel thiz->priv is NULL!\n");
    if (p == nullptr) return -1;
    Cmd<uint32_t> msg;
    msg.body = pixel;
    ANLS_INFO("goal plate pixel:%d\n", static_cast<int>(pixel));
    return post(p, IVF_TAG('P', 'C', 'A', 'L'), msg, "ANLS_parkSetStaffs succeed\n",
                "IVF_nodeExecute(PCAL) failed!\n");
}

int parkSetModuleConfig(VideoAnalyser* thiz, uint32_t count, const void* configs) {
    ParkPriv* p =
        need(thiz, count != 0 && configs != nullptr, "ANLS_parkSetModuleConfig, wrong param\n");
    if (p == nullptr) return -1;
    Cmd<uint32_t> msg;
    msg.body = static_cast<const uint8_t*>(configs)[PARK_MODULE_BIG_TRUCK];
    ANLS_INFO("bigTruckSnapMode %d\n", static_cast<int>(msg.body));
    int rc = anls::cmdExecute(p->node, IVF_TAG('I', 'S', 'C', 'N'), &msg, sizeof msg.body);
    if (rc != 0) ANLS_ERR("IVF_nodeExecute(ISCN) failed!\n");
    return rc;
}

// A threshold in percent as the workflow's 0..19 scale, at least 1.
uint8_t confidence19(uint8_t percent) {
    uint32_t v = percent * 19u / 100u;
    return static_cast<uint8_t>(v == 0 ? 1 : v);
}

int parkSetModuleConfigEx(VideoAnalyser* thiz, uint32_t count, const void* configs) {
    ParkPriv* p = privOf(thiz);
    if (p == nullptr || count == 0 || configs == nullptr) {
        ANLS_WARN("no config param\n");
        return -1;
    }
    const auto* m = static_cast<const Zorvan::Intelli::ModuleExStruct*>(configs);
    Cmd<uint8_t[4]> msg;
    uint8_t filter = m->filterYellowPlateSmallCar;
    msg.body[0] = m->plateConfidenceThresh == 0 ? 9 : confidence19(m->plateConfidenceThresh);
    msg.body[1] = filter != 0 ? confidence19(m->vehTypeConfidenceThresh) : 0;
    msg.body[2] = filter;
    ANLS_INFO("set module cfg:plateConfThr:%d, vehicleTypeConfThr:%d, filterSmallVehicle:%d\n",
              msg.body[0], msg.body[1], msg.body[2]);
    return post(p, IVF_TAG('M', 'O', 'D', 'E'), msg, "ANLS_parkSetModuleConfigEx succeed\n",
                "IVF_nodeExecute(MODE) failed!\n");
}

int parkSetRuleConfig(VideoAnalyser* thiz, uint32_t count, const void* rules) {
    ParkPriv* p = privOf(thiz);
    if (thiz == nullptr || p == nullptr || count > PARK_MAX_RULES ||
        (count >= 1 && rules == nullptr)) {
        ANLS_ERR("ANLS_parkSetRuleConfig thiz:%p, config:%p, count: %d: wrong parameter!\n",
                 static_cast<void*>(thiz), rules, static_cast<int>(count));
        return -1;
    }
    Cmd<ParkRuleBody> msg;
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const auto* r = static_cast<const uint8_t*>(rules) + 512 * i;
        int32_t alg = anls::codeAtoB(kParkTypes, r[2], 0);
        if (alg < 1 || alg > 5) {
            ANLS_WARN("Wrong rule type(%d)\n", r[2]);
            continue;
        }
        ParkRuleEntry& e = msg.body.rules[n];
        std::memset(&e, 0, sizeof e);
        e.enable = r[1];
        e.ruleId = r[0];
        e.algType = static_cast<uint8_t>(alg);
        e.sensitivity = r[PARK_RULE_SENSITIVITY];
        e.noZoomFlag = r[PARK_RULE_NO_ZOOM];
        e.param5 = r[12];
        e.enOcclusionCapture = r[PARK_RULE_OCCLUSION];
        if (alg != 5) {
            uint32_t pts = anls::readAt<uint32_t>(r, PARK_RULE_REGION_NUM);
            if (!anls::copyRegion30(e.region, pts,
                                    anls::readAt<const void*>(r, PARK_RULE_REGION_PTS))) {
                ANLS_ERR("pointNumber %d\n", static_cast<int>(pts));
                return -1;
            }
            if (alg == 1) {
                ANLS_INFO("test : videoAnalyseTrafficParking  sensitivity:%d, pointNum %d\n",
                          e.sensitivity, static_cast<int>(e.region.num));
                for (uint32_t j = 0; j < e.region.num; ++j)
                    ANLS_DBG("ANLS_parkSetRuleConfig x,y(%d, %d), j %d\n", e.region.pts[j].x,
                             e.region.pts[j].y, static_cast<int>(j));
            } else {
                ANLS_INFO("test : videoAnalyseTrafficParking  sensitivity:%d\n", e.sensitivity);
            }
        } else {
            ANLS_INFO("this is ManualTrafficParking sensitivity:%d\n", e.sensitivity);
        }
        ANLS_INFO(
            "ruleType         = %d\nenable           = %d\nruleId           = %d\nsensitivity      "
            "= %d\n"
            "noZoomFlag       = %d\nsnapMotorcycle   = %d\nlaneNumber       = "
            "%d\nenOcclusionCapture = %d.\n",
            e.algType, e.enable, e.ruleId, e.sensitivity, e.noZoomFlag, e.snapMotorcycle,
            e.laneNumber, e.enOcclusionCapture);
        ++n;
    }
    msg.body.count = n;
    return post(p, IVF_TAG('I', 'S', 'E', 'T'), msg, "ANLS_parkSetRuleConfig succeed\n",
                "IVF_nodeExecute(ISET) failed!\n");
}

int parkSetShot(VideoAnalyser* thiz, uint32_t count, const void* configs) {
    ParkPriv* p = privOf(thiz);
    if (thiz == nullptr || p == nullptr || count > PARK_MAX_RULES ||
        (count >= 1 && configs == nullptr)) {
        ANLS_ERR("ANLS_parkSetShot thiz:%p, config:%p, count: %d: wrong parameter!\n",
                 static_cast<void*>(thiz), configs, static_cast<int>(count));
        return -1;
    }
    const auto* rec = static_cast<const Zorvan::Intelli::SnapShotConfigRecord*>(configs);
    Cmd<ParkShotBody> msg;
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const auto& c = rec[i];
        ANLS_INFO("ruleId:%d, ruleType:%d, total:%d, percent:%d\n", c.ruleId,
                  static_cast<int>(c.ruleType), static_cast<int>(c.total), c.percent);
        int32_t alg = anls::codeAtoB(kParkTypes, static_cast<int32_t>(c.ruleType), 0);
        if (alg < 1 || alg > 5) {
            ANLS_ERR("Not Support snapParam of RuleType(%d)!\n", static_cast<int>(c.ruleType));
            continue;
        }
        ParkShotEntry& e = msg.body.entries[n++];
        anls::shotTimes(e, c, "parking shots of a rule", "PDS:setType %d\n");
        e.snapMode = c.snapMode;
        e.numerator = static_cast<uint8_t>(c.percent / 10);
        e.denominator = 10;
        e.ruleId = c.ruleId;
        e.algType = static_cast<uint8_t>(alg);
        e.mediumMultiply = c.extra;
        ANLS_INFO("PDS: setShot total %d, digOutNumeratrotr %d, mediumMultiply %d\n",
                  static_cast<int>(c.total), e.numerator, e.mediumMultiply);
        ANLS_INFO("PDS: SetShot, snapMode:%d.\n", e.snapMode);
    }
    if (n == 0) {
        ANLS_WARN("Shot Param Sets Num 0!\n");
        return -1;
    }
    msg.body.count = n;
    return post(p, IVF_TAG('S', 'H', 'O', 'T'), msg, "ANLS_parkSetShot succeed\n",
                "IVF_nodeExecute(SHOT) failed!\n");
}

int parkSetClass(VideoAnalyser* thiz, const void* cls) {
    ParkPriv* p = need(thiz, cls != nullptr, "ANLS_parkSetClass: wrong parameter!\n");
    return p == nullptr ? -1 : anls::trafficSetClass(p->node, "park", cls);
}

int parkSetSnapCtrl(VideoAnalyser* thiz, const void* ctrl) {
    ParkPriv* p = need(thiz, ctrl != nullptr, "ANLS_parkSetSnapCtrl: wrong parameter!\n");
    if (p == nullptr) return -1;
    const auto* c = static_cast<const ParkSnapCtrl*>(ctrl);
    if (c->cmd != 1 && c->cmd != 2) {
        ANLS_ERR("pSnapCtrl->cmd is %u\n", c->cmd);
        return -1;
    }
    if (c->type > 1) {
        ANLS_ERR("snapShotType error %u\n", c->type);
        return -1;
    }
    Cmd<ParkSnapCtrl> msg;
    msg.body = *c;
    msg.body.type = static_cast<uint16_t>(c->type + 1);
    return post(p, IVF_TAG('S', 'N', 'C', 'T'), msg, "ANLS_parkSetSnapCtrl succeed\n",
                "IVF_nodeExecute(SNCT) failed!\n");
}

int parkSetLocCtrl(VideoAnalyser* thiz, const void* ctrl) {
    ParkPriv* p = need(thiz, ctrl != nullptr, "ANLS_parkSetSDTrafficLocCtrl: wrong parameter!\n");
    if (p == nullptr) return -1;
    const auto* c = static_cast<const ParkLocCtrl*>(ctrl);
    Cmd<uint32_t[2]> msg;
    msg.body[0] = c->enable;
    msg.body[1] = c->id;
    ANLS_INFO("ANLS_parkSetSDTrafficLocCtrl id %u, enable %u\n", c->id,
              static_cast<unsigned>(c->enable));
    return post(p, IVF_TAG('S', 'E', 'L', 'C'), msg, "ANLS_parkSetStaffs succeed\n",
                "IVF_nodeExecute(SELC) failed!\n");
}

int parkSetWorkState(VideoAnalyser* thiz, uint32_t state) {
    ParkPriv* p = need(thiz, true, "ANLS_parkSetWorkState: wrong parameter!\n");
    if (p == nullptr) return -1;
    Cmd<uint32_t> msg;
    msg.body = state;
    ANLS_INFO("ANLS_parkSetWorkState:%d.\n", static_cast<int>(state));
    return post(p, IVF_TAG('S', 'W', 'S', 'T'), msg, "ANLS_parkSetWorkState succeed\n",
                "ANLS_parkSetWorkState failed!\n");
}

int parkEnableDetect(VideoAnalyser* thiz, uint32_t enable) {
    ParkPriv* p = need(thiz, true, "ANLS_parkEnableDetect: wrong parameter!\n");
    if (p == nullptr) return -1;
    Cmd<uint32_t> msg;
    msg.body = enable != 0 ? 1 : 0;
    ANLS_INFO("%s enable:%d\n", "ANLS_parkEnableDetect", static_cast<int>(msg.body));
    if (anls::cmdExecute(p->node, IVF_TAG('S', 'N', 'P', 'V'), &msg, sizeof msg.body) != 0)
        ANLS_ERR("IVF_nodeExecute(SNPV) failed!\n");
    return 0;
}

int parkSetTrackState(VideoAnalyser* thiz, const void* state) {
    ParkPriv* p = need(thiz, state != nullptr, "park thiz or state: wrong parameter!\n");
    if (p == nullptr) return -1;
    const auto* r = static_cast<const TrafficTrackRequest*>(state);
    if (!anls::trackRequestOk(*r, 10, "park")) return -1;
    Cmd<ParkTrackBody> msg;
    ParkTrackBody& b = msg.body;
    b.objId = r->objId, b.ruleId = r->ruleId, b.indexInGroup = r->indexInGroup,
    b.trackState = r->trackState;
    int32_t alg = anls::codeAtoB(kParkTypes, r->ruleType, 0);
    if (alg == 0) ANLS_ERR("Not Support snapParam of RuleType(%d)!\n", r->ruleType);
    b.algType = static_cast<uint32_t>(alg);
    std::memcpy(b.uuid, r->uuid, strnlen(r->uuid, 23));
    ANLS_INFO("park,Set TrackState,objId:%d, ruleId:%d, trackState:%d, indexInGroup:%d, uuid:%s.\n",
              static_cast<int>(b.objId), static_cast<int>(b.ruleId), static_cast<int>(b.trackState),
              static_cast<int>(b.indexInGroup), b.uuid);
    return post(p, IVF_TAG('S', 'G', 'T', 'S'), msg, "ANLS_parkSetTrackState succeed\n",
                "ANLS_parkSetTrackState failed!\n");
}

int parkSetFollowObject(VideoAnalyser* thiz, const void* objects, uint32_t count) {
    ParkPriv* p = privOf(thiz);
    if (thiz == nullptr || p == nullptr || count > PARK_MAX_TARGETS ||
        (count != 0 && objects == nullptr)) {
        ANLS_ERR("ANLS_parkSetFollowObject thiz:%p, obj:%p, count %d: wrong parameter!\n",
                 static_cast<void*>(thiz), objects, static_cast<int>(count));
        return -1;
    }
    const auto* rec = static_cast<const ParkTargetRecord*>(objects);
    auto* msg = new (std::nothrow) Cmd<ParkTargetBody>();
    if (msg == nullptr) {
        ANLS_ERR("user target message: no memory\n");
        return -1;
    }
    msg->body.count = count;
    for (uint32_t i = 0; i < count; ++i) {
        const ParkTargetRecord& r = rec[i];
        ParkTargetEntry& e = msg->body.entries[i];
        e.ruleId = r.ruleId;
        e.x1 = static_cast<int16_t>(r.x1), e.y1 = static_cast<int16_t>(r.y1);
        e.x2 = static_cast<int16_t>(r.x2), e.y2 = static_cast<int16_t>(r.y2);
        e.targetType = r.targetType;
        e.taskType = r.taskType;
        ANLS_INFO("set User target:type %d, taskType %d, ruleID = %d, SOBJ (%d, %d)(%d, %d)\n",
                  static_cast<int>(r.targetType), r.taskType, static_cast<int>(r.ruleId), e.x1,
                  e.y1, e.x2, e.y2);
        if (r.targetType == 2) {
            if (r.snapType <= 2) {
                e.snapType = static_cast<uint8_t>(r.snapType + 1);
            } else {
                ANLS_WARN("snap type %d err\n", r.snapType);
            }
            std::memcpy(e.uuid, r.uuid, strnlen(r.uuid, sizeof e.uuid));
            e.indexInGroup = r.indexInGroup;
            e.pan = r.pan, e.tilt = r.tilt, e.zoom = r.zoom;
            char uuid[23] = {};
            std::memcpy(uuid, e.uuid, sizeof e.uuid);
            ANLS_INFO("direct user target snapType:%d uuid:%s indexInGroup:%d ptz:(%d,%d,%d)\n",
                      e.snapType, uuid, static_cast<int>(e.indexInGroup), e.pan, e.tilt, e.zoom);
        }
    }
    int rc = anls::cmdExecute(p->node, IVF_TAG('S', 'N', 'P', 'O'), msg, sizeof msg->body);
    int result = msg->hdr.result;
    delete msg;
    if (rc != 0) {
        ANLS_ERR("IVF_nodeExecute(SNPO) failed!\n");
        return -1;
    }
    if (result == 0) {
        ANLS_INFO("ANLS_parkSetFollowObject succeed\n");
    } else {
        ANLS_WARN("ANLS_parkSetFollowObject fail\n");
    }
    return result;
}

const char* const kParkHelp[] = {
    "dsp help                         :get help info.",
    "Format: dsp   park   [cmd type] [[args1] [args2] ...].",
    "dsp stop                         : stop videoAnalyser.",
    "dsp start                        : start videoAnalyser.",
    "dsp park debug 0                 : display enable flag.",
    "dsp park debug 1                 : display algorithm cost time on ARM.",
    "dsp park debug 2   [0/1]         : analyse plate by tracking or not.0:not,1:by "
    "tracking,default is by tracking",
    "dsp park debug 3   [xxx]         : set fps to ITS_intelliCapRun.",
    "dsp park debug 4                 : only to recognize plate.",
    "----------------below commands is sent to Movidius----------------------",
    "dsp park debug 101 [xxx]         : set algorithm main process fps,xxx = real fps*100.",
    "dsp park debug 102 [xxx]         : set algorithm extra process fps,xxx = real fps*100.",
    "dsp park debug 103 [0/1]         : display algorithm log on Movidius or not.",
    "dsp park debug 104 [0/1]         : display algorithm time  cost on Movidius.",
    "dsp park debug 105               : get algorithm version.",
    "dsp park debug 106 [0/1]         : close or open plate recognization in main process.",
    "dsp park debug 107 [0/1]         : switch vehicle detection module.0:kakou,1:park",
};

int parkConsole(VideoAnalyser* thiz, int argc, char** argv) {
    ParkPriv* p = privOf(thiz);
    anls::ConsoleTexts t{"ANLS_ppsMstConsole thiz:%p, argv:%p: wrong parameter!\n",
                         "ANLS_parkDebug thiz->priv is NULL!\n",
                         "ANLS_parkDebug succeed\n",
                         kParkHelp,
                         sizeof kParkHelp / sizeof kParkHelp[0],
                         false};
    return anls::trafficConsole(thiz, p != nullptr ? p->node : nullptr, argc, argv, t);
}

int parkAppType(uint32_t alg) {
    int32_t app = anls::codeBtoA(kParkTypes, static_cast<int32_t>(alg), 0);
    if (app != 0) return app;
    ANLS_WARN("unknown inRuleType:%u ?\n", alg);
    return 36;
}

// A vehicle object of an alarm or a linked track.
void vehicleObject(VideoAnalyseObject& o, uint32_t id, int16_t l, int16_t t, int16_t r, int16_t b,
                   uint32_t state) {
    std::memset(&o, 0, sizeof o);
    o.kind = ANLS_OBJ_VEHICLE;
    o.id = o.relatedId = id;
    o.x1 = l, o.y1 = t, o.x2 = r, o.y2 = b;
    o.cx = (o.x1 + o.x2) >> 1, o.cy = (o.y1 + o.y2) >> 1;
    o.released = anls::trafficState(state);
}

void takeAlarm(ParkPriv* p, const ParkAlarm& a) {
    VideoAnalysePacket& pk = p->packet;
    uint32_t ev = pk.eventNum++;
    VideoAnalyseEvent& e = p->events[ev];
    std::memset(&e, 0, sizeof e);
    e.ruleId = static_cast<uint8_t>(a.ruleId);
    e.ruleType = static_cast<uint8_t>(parkAppType(a.algType));
    e.indexInGroup = static_cast<int8_t>(a.indexInGroup);
    e.eventKind = static_cast<uint8_t>(a.mark);
    e.attribute = static_cast<uint8_t>(a.byte29);
    char uuid[25] = {};
    std::memcpy(uuid, a.uuid, sizeof a.uuid);
    ANLS_INFO(
        "indexInGroup:%d, ruleId:%d, alrtEvt->ruleType:%d, mark:%u,typeMask:%u, alrtEvt->mark %u, "
        "PTZ(%d,%d,%d) uuid:%s\n",
        e.indexInGroup, e.ruleId, e.ruleType, a.mark, a.typeMask, e.eventKind, a.pan, a.tilt,
        a.zoom, uuid);
    uint32_t vi = pk.objectNum++;
    VideoAnalyseObject& v = p->objects[vi];
    vehicleObject(v, a.vehicleId, a.left, a.top, a.right, a.bottom, a.state);
    anls::setObjColour(v, a.colour);
    uint8_t* ex = p->extras[vi];
    std::memset(ex, 0, ANLS_ATTR_SIZE);
    v.attr = reinterpret_cast<VideoAnalyseAttr*>(ex);
    anls::writeAt<uint32_t>(ex, anls::kExVehType, UTILS_convVehicleType(a.vehicleType));
    anls::writeAt<uint16_t>(ex, anls::kExLogo, a.logo);
    anls::writeAt<uint16_t>(ex, anls::kExSeries, a.series);
    anls::writeAt<uint16_t>(ex, anls::kExModelYear, a.modelYear);
    anls::writeAt<int32_t>(ex, anls::kExPtz, a.pan);
    anls::writeAt<int32_t>(ex, anls::kExPtz + 4, a.tilt);
    anls::writeAt<int32_t>(ex, anls::kExPtz + 8, a.zoom);
    uint8_t* ext = p->eventExt[ev];
    std::memset(ext, 0, 256);
    anls::writeAt<uint32_t>(ext, 160, a.taskType);
    anls::writeAt<void*>(ex, anls::kExEventExt, ext);
    anls::setUuid(v, p->uuids[vi], a.uuid, sizeof a.uuid);
    ANLS_DBG(
        "[alarm_vehicle]vehicleId:%d, state:%d, mainColor(b[%d]g[%d]r[%d])\ncategory:%d, "
        "vehicleCentroid(%d, %d), "
        "boundingBox left:%d, right:%d, top:%d, bottom:%d\nvehicleLogoIndex%u, vehicletype:%u, "
        "vehicleSerIndex:%u, vehicleSerModelYearIndex:%u, taskType:%d\n",
        static_cast<int>(a.vehicleId), v.released, a.colour & 0xff, (a.colour >> 8) & 0xff,
        (a.colour >> 16) & 0xff, v.objClass, v.cx, v.cy, v.x1, v.x2, v.y1, v.y2, a.logo,
        anls::readAt<uint32_t>(ex, anls::kExVehType), a.series, a.modelYear, a.taskType);
    uint32_t* ids = p->idLists[ev];
    std::memset(ids, 0, sizeof p->idLists[ev]);
    ids[0] = a.vehicleId;
    e.objNumOfEvent = 1;
    if ((a.typeMask & 2u) != 0) {
        uint32_t pi = pk.objectNum++;
        VideoAnalyseObject& pl = p->objects[pi];
        vehicleObject(pl, a.vehicleId, a.pLeft, a.pTop, a.pRight, a.pBottom, a.state);
        pl.kind = 5;
        pl.id = a.vehicleId + TRAFFIC_PLATE_ID_BASE;
        uint8_t rgb[3];
        UTILS_plateColorToRgb(a.plateColour, rgb);
        anls::setObjColourRgb(pl, rgb);
        pl.subType = static_cast<uint8_t>(UTILS_convObjType(a.plateType));
        uint8_t* pex = p->extras[pi];
        std::memset(pex, 0, ANLS_ATTR_SIZE);
        pl.attr = reinterpret_cast<VideoAnalyseAttr*>(pex);
        std::memset(p->country[pi], 0, sizeof p->country[pi]);
        std::memcpy(p->country[pi], a.country, sizeof a.country);
        anls::writeAt<void*>(pex, anls::kExPlateCountry, p->country[pi]);
        std::memset(p->plateText[pi], 0, 64);
        std::memcpy(p->plateText[pi], a.plateText, 64);
        pl.text = p->plateText[pi];
        anls::writeAt<uint8_t>(&pl, anls::kObjEncoding, a.plateEncoding);
        anls::setUuid(pl, p->uuids[pi], a.uuid, sizeof a.uuid);
        char text[65] = {};
        std::memcpy(text, a.plateText, 64);
        ANLS_DBG("[text]encodingType:%d, plateNum = %s\n", a.plateEncoding, text);
        ANLS_DBG("countryOfPlate:%s\n", reinterpret_cast<const char*>(p->country[pi]));
        ANLS_DBG(
            "[alarm_plate]plateId:%d, state:%d, mainColor(b[%d]g[%d]r[%d])\ncategory:%d, "
            "plateCentroid(%d, %d), "
            "boundingBox left:%d, right:%d, top:%d, bottom:%d\n",
            static_cast<int>(pl.id), pl.released, rgb[2], rgb[1], rgb[0], pl.subType, pl.cx, pl.cy,
            pl.x1, pl.x2, pl.y1, pl.y2);
        ids[1] = pl.id;
        e.objNumOfEvent = 2;
    }
    e.objIds = ids;
    e.objectId = a.vehicleId;
}

int ANLS_parkRestructResult(VideoAnalyser* thiz, void* body) {
    ParkPriv* p = privOf(thiz);
    if (thiz == nullptr || body == nullptr || p == nullptr) {
        ANLS_ERR("ANLS_parkRestructResult thiz:%p, pResult:%p: wrong parameter!\n",
                 static_cast<void*>(thiz), body);
        return -1;
    }
    VideoAnalysePacket& pk = p->packet;
    auto alarm = [p](const ParkAlarm& a) { takeAlarm(p, a); };
    auto link = [p, &pk](const TrafficLinkTrack& lt) {
        uint32_t ev = pk.eventNum++;
        VideoAnalyseEvent& e = p->events[ev];
        std::memset(&e, 0, sizeof e);
        e.ruleId = static_cast<uint8_t>(lt.ruleId);
        e.ruleType = static_cast<uint8_t>(parkAppType(lt.algType));
        e.attribute = ANLS_EVENT_ATTR_LINKED;
        e.objNumOfEvent = 1;
        uint32_t oi = pk.objectNum++;
        vehicleObject(p->objects[oi], lt.objId, lt.left, lt.top, lt.right, lt.bottom, lt.state);
        std::memset(p->idLists[ev], 0, sizeof p->idLists[ev]);
        p->idLists[ev][0] = lt.objId;
        e.objIds = p->idLists[ev];
        e.objectId = lt.objId;
        ANLS_DBG("PDS linkTrack objId:%d, ul(%d, %d), lr(%d, %d).\n", static_cast<int>(lt.objId),
                 lt.left, lt.top, lt.right, lt.bottom);
    };
    return anls::parkIntake<ParkAlarm>(p, body, PARK_MAX_EVENTS, alarm, link);
}

int parkGetPacket(VideoAnalyser* thiz, VideoAnalysePacket* packet) {
    if (thiz == nullptr || packet == nullptr) {
        ANLS_ERR("ANLS_parkGetPacket thiz:%p, packet:%p: wrong parameter!\n",
                 static_cast<void*>(thiz), static_cast<void*>(packet));
        return -1;
    }
    ParkPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("ANLS_parkGetPacket thiz->priv is NULL!\n");
        return -1;
    }
    if (anls::handOutPacket(*p, packet, false))
        OSA_logWriteV2(OSA_LOG_TRACE, ANLS_MOD, __FILE__, __LINE__, "PDS Get Packet.\n");
    return 0;
}

int parkRelease(VideoAnalyser* thiz) {
    ANLS_INFO("ANLS_parkRelease \n");
    return anls::releaseSvc<ParkPriv>(thiz, "thiz is NULL!\n", "thiz->priv is NULL!\n");
}

}  // namespace

extern "C" int ANLS_parkCreate(void* node, void** object, void*) {
    if (object == nullptr) return -1;
    ParkPriv* p = anls::newSvc<ParkPriv>(node, "ANLS_parkCreate: allocation failed\n", true);
    if (p == nullptr) return -1;
    p->head.onResult = ANLS_parkRestructResult;
    p->videoSource = 1;
    VideoAnalyser* t = p->table;
    t->release = parkRelease;
    t->setScene = parkSetScene;
    t->setCalibrateArea = parkSetCalibrateArea;
    t->setModuleConfig = parkSetModuleConfig;
    t->getPacket = parkGetPacket;
    t->console = parkConsole;
    t->setRuleConfig = parkSetRuleConfig;
    t->setAnalyseObject = parkSetFollowObject;
    t->setSnapShotConfig = parkSetShot;
    t->setCalibratePixel = parkSetCalibratePixel;
    t->setClass = parkSetClass;
    t->setSDTrafficSnapCtrl = parkSetSnapCtrl;
    t->setGangedTrackState = parkSetTrackState;
    t->setWorkState = parkSetWorkState;
    t->setTrafficLocCtrl = parkSetLocCtrl;
    t->enableParkingDetect = parkEnableDetect;
    t->videoanalyserEx->setModuleConfigEx = parkSetModuleConfigEx;
    ANLS_INFO("PDS create OK!!!\n");
    *object = t;
    return 0;
}
