// The road-events service object: lanes, PTZ calibration, road-event rules, snapshot settings,
// linked tracking, class and console as commands; alarms (fog alarms without an object) and linked
// tracks into events.
#include "app/anls/roadevents_service.h"

#include <cstring>

#include "app/anls/AnlsLog.h"
#include "app/anls/VideoAnalyseRuleConfig.h"

namespace {

using anls::Cmd;
using anls::readAt;

// Road-event types: algorithm type 1..6 <-> application rule type.
const anls::CodePair kTredTypes[] = {{1, 98}, {2, 99}, {3, 65}, {4, 33}, {5, 64}, {6, 194}};

// Storage behind one outgoing packet. events, idLists and uuids share the event index, while
// objects has its own counter, because a fog alarm takes an event but no object. Events hold
// pointers into idLists, so this block must stay at one address while a packet built from it is in
// use.
struct TredPriv : anls::SvcCore {
    VideoAnalyseEvent events[TRED_MAX_EVENTS];
    VideoAnalyseObject objects[TRED_MAX_OBJECTS];
    uint32_t idLists[TRED_MAX_EVENTS][ANLS_EVENT_OBJ_IDS];
    VideoAnalyseTrack uuids[TRED_MAX_EVENTS];
    uint8_t extra[TRAFFIC_EXTRA_BYTES];
};

TredPriv* privOf(VideoAnalyser* t) {
    return anls::privAs<TredPriv>(t);
}

// `wrong` formats the analyser, `arg` and, where it names one, the count (extra arguments are
// ignored by the texts that do not).
TredPriv* need(VideoAnalyser* thiz, bool ok, const char* wrong, const void* arg,
               const char* privText, uint32_t count = 0) {
    // Folds two failures into one null result: a bad argument logs the caller's text, a missing
    // private block logs privText. Callers therefore test the returned pointer once and give up
    // with -1, their message already logged.
    TredPriv* p = privOf(thiz);
    if (thiz == nullptr || !ok) {
        ANLS_ERR(wrong, static_cast<void*>(thiz), arg, static_cast<int>(count));
        return nullptr;
    }
    if (p == nullptr) ANLS_ERR("%s", privText);
    return p;
}

// Shared last step of the setters that build a Cmd: the body type is deduced from the message, and
// the value from postLogged becomes the setter's own return value.
template <typename Body>
int post(TredPriv* p, uint32_t tag, Cmd<Body>& msg, const char* okText) {
    return anls::postLogged(p->node, tag, msg, okText);
}

// Accepts any module configuration, null included, and reports success without reading it or
// sending anything to the node.
int tredSetModuleConfig(VideoAnalyser*, uint32_t, const void*) {
    return 0;
}

// Builds the complete lane message on the stack and posts it only after the last lane has been
// copied. An early return therefore leaves the node with the scene it had before.
int tredSetScene(VideoAnalyser* thiz, const void* scene) {
    TredPriv* p =
        need(thiz, scene != nullptr, "ANLS_gateSetScene thiz:%p, scene:%p: wrong parameter!\n",
             scene, "ANLS_gateSetScene thiz->priv is NULL!\n");
    if (p == nullptr) return -1;
    const auto* s = static_cast<const Zorvan::Intelli::SceneStruct*>(scene);
    const auto& t = s->detail.traffic;
    if (t.type >= 2) {
        ANLS_WARN("nonSupport secene!");
        return -1;
    }
    // A null lane array is refused only when lanes are announced. With laneNumber 0 the loop below
    // does not run and a message with laneNum 0 is still posted.
    if (t.laneNumber != 0 && t.lanes == nullptr) {
        ANLS_ERR("ANLS_gateSetScene: traffic lane is NULL!\n");
        return -1;
    }
    uint32_t lanes = t.laneNumber;
    // Too many lanes are cut, not refused: with laneNumber 6 a warning is logged and lanes 0 to 3
    // are sent.
    if (lanes > 4) {
        ANLS_WARN("numoflane:%d, over range.", static_cast<int>(lanes));
        lanes = 4;
    }
    Cmd<TredSceneBody> msg;
    TredSceneBody& b = msg.body;
    b.laneNum = static_cast<uint16_t>(lanes);
    for (uint32_t i = 0; i < lanes; ++i) {
        const auto& l = t.lanes[i];
        // Value-initialised, so any lane field not assigned below goes out as zero rather than as
        // stack contents.
        TrafficLane w{};
        w.laneNumber = static_cast<uint8_t>(l.laneNumber);
        w.afterDetectLine = l.afterDetectLine;
        w.leftType = l.leftLineType;
        w.rightType = l.rightLineType;
        if (!anls::copyLine(w.left, &l.leftLine)) {
            ANLS_ERR("Copy left line faild.\n");
            return -1;
        }
        if (!anls::copyLine(w.right, &l.rightLine)) {
            ANLS_ERR("Copy right line faild.\n");
            return -1;
        }
        std::memcpy(&b.lanes[i], &w, sizeof w);
        // The directionMask and mode shown in this log are constant zeros passed as arguments, not
        // values read from the lane.
        ANLS_INFO(
            "laneNumber:%d{\nleftType: %d, start(%d, %d), end(%d, %d)\nrightType:%d, start(%d, "
            "%d), end(%d, %d)\n"
            "directionMask:%d, mode:%d} \n",
            w.laneNumber, w.leftType, w.left.x1, w.left.y1, w.left.x2, w.left.y2, w.rightType,
            w.right.x1, w.right.y1, w.right.x2, w.right.y2, 0, 0);
    }
    return post(p, IVF_TAG('I', 'S', 'C', 'E'), msg, "ANLS_gateSetScene succeed\n");
}

// Needs no more than the private block here; count and areas are passed on unexamined, and the
// result of ptzCalibrate is returned as it is.
int tredSetCalibrateArea(VideoAnalyser* thiz, uint32_t count, const void* areas) {
    TredPriv* p = privOf(thiz);
    if (p == nullptr) {
        ANLS_ERR("tred thiz->priv is NULL!\n");
        return -1;
    }
    return anls::ptzCalibrate(p->node, count, areas, "ANLS_tredSetStaffs");
}

// numAt and ptsAt are byte offsets into the application's rule record, for a 32-bit point count
// and a pointer to the points. They are parameters because the layout depends on the rule type: 32
// and 40 for accidents, 40 and 48 for the other types with a region.
void region(TredRuleEntry& e, const uint8_t* r, uint32_t numAt, uint32_t ptsAt,
            const char* pointLog) {
    uint32_t n = readAt<uint32_t>(r, numAt);
    if (n > ANLS_REGION_POINTS)
        ANLS_WARN("road events region of %u points, the first %d are sent\n", n,
                  ANLS_REGION_POINTS);
    anls::cutRegion30(e.region, n, readAt<const void*>(r, ptsAt));
    // Runs to the count stored in the entry, not to n, so the log shows the points that will be
    // sent even when the application gave more.
    for (uint32_t i = 0; i < e.region.num; ++i)
        ANLS_DBG(pointLog, i, e.region.pts[i].x, e.region.pts[i].y);
}

// Translates application rule records into one message. Records of unknown type are skipped with a
// warning and the rest are packed without gaps. The message is posted even if nothing remains,
// unlike in tredSetShot, so a count of 0 with null rules sends an empty rule set.
int tredSetRuleConfig(VideoAnalyser* thiz, uint32_t count, const void* rules) {
    TredPriv* p = need(thiz, count <= TRED_MAX_RULES && (count < 1 || rules != nullptr),
                       "ANLS_tredSetRuleConfig thiz:%p, config:%p, count: %d: wrong parameter!\n",
                       rules, "tred thiz->priv is NULL!\n", count);
    if (p == nullptr) return -1;
    Cmd<TredRuleBody> msg;
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Records are addressed by raw bytes with a stride of 512, so record 2 starts at byte
        // 1024. The numeric offsets below are positions inside that record and must follow the
        // application's layout.
        const auto* r = static_cast<const uint8_t*>(rules) + 512 * i;
        // Byte 2 holds the application type; 65, for example, becomes algorithm type 3. Zero can
        // serve as the "not found" value because the table's algorithm types start at 1.
        int32_t alg = anls::codeBtoA(kTredTypes, r[2], 0);
        if (alg == 0) {
            ANLS_WARN("Wrong rule type(%d)\n", r[2]);
            continue;
        }
        // n advances only for accepted records. Application types 98, 7 and 33 in that order fill
        // entries 0 and 1 and leave n at 2.
        TredRuleEntry& e = msg.body.rules[n++];
        e.enable = r[1];
        e.ruleId = r[0];
        e.algType = static_cast<uint8_t>(alg);
        e.param5 = r[12];
        switch (alg) {
            case 1:
            case 2:
                e.noZoomFlag = r[33];
                region(e, r, 40, 48,
                       alg == 1 ? "roadBlock detectRegion,point[%u]:(%d,%d).\n"
                                : "roadConstruction detectRegion,point[%u]:(%d,%d).\n");
                // The 16-bit time is scaled by 1000, so 5 is sent as 5000. Even 65535 gives
                // 65,535,000, which fits in 32 bits.
                e.word132 = readAt<uint16_t>(r, 56) * 1000u;
                ANLS_INFO(alg == 1 ? "roadBlock, triggerTime:%d.\n"
                                   : "roadConstruction, triggerTime:%d.\n",
                          static_cast<int>(e.word132));
                break;
            case 3:
                // Same region and time positions as types 1 and 2, but the flag is a 16-bit field
                // at byte 34 instead of a single byte at 33.
                e.noZoomFlag = static_cast<uint8_t>(readAt<uint16_t>(r, 34));
                region(e, r, 40, 48, "pedestrainAlarm detectRegion,point[%u]:(%d,%d).\n");
                e.word132 = readAt<uint16_t>(r, 56) * 1000u;
                ANLS_INFO("pedestrainAlarm, triggerTime:%d.\n", static_cast<int>(e.word132));
                break;
            case 4:
                // In this layout the region comes 8 bytes earlier, with its pointer in bytes 40 to
                // 47, and the flag follows it at byte 49. Reusing the offsets of the cases above
                // would read the pointer as a point count.
                e.noZoomFlag = r[49];
                region(e, r, 32, 40, "accident detectRegion,point[%u]:(%d,%d).\n");
                e.word132 = readAt<uint32_t>(r, 56) * 1000u;
                e.word136 = readAt<uint32_t>(r, 60);
                ANLS_INFO("traffic accident, vehicleTriggerTime:%d, humanTriggerTime:%d.\n",
                          static_cast<int>(e.word132), static_cast<int>(e.word136));
                break;
            case 5:
                e.sensitivity = static_cast<uint8_t>(readAt<uint32_t>(r, 64));
                region(e, r, 40, 48, "trafficThrow detectRegion,point[%u]:(%d,%d).\n");
                // The two words are stored in the opposite order to the record: the trigger time
                // comes from byte 60 and the alarm interval from byte 56. Both are sent unscaled.
                e.word132 = readAt<uint32_t>(r, 60);
                e.word136 = readAt<uint32_t>(r, 56);
                ANLS_INFO("traffic throw, sensitivity:%d, triggerTime:%d, alarmInterval:%d\n.",
                          e.sensitivity, static_cast<int>(e.word132), static_cast<int>(e.word136));
                break;
            // Reached only by algorithm type 6, application type 194, since 0 was skipped above
            // and 1 to 5 have their own cases. This type carries no region.
            default:
                e.word132 = readAt<uint32_t>(r, 32);
                e.word136 = readAt<uint32_t>(r, 36);
                ANLS_INFO("traffic fog: alarmThreshold:%d, alarmInterval:%d.\n",
                          static_cast<int>(e.word132), static_cast<int>(e.word136));
                break;
        }
        // snapMotorcycle and laneNumber are not filled from the record; the log shows what the
        // newly built message holds for them.
        ANLS_INFO(
            "ruleType         = %d\nenable           = %d\nruleId           = %d\nsensitivity      "
            "= %d\n"
            "noZoomFlag       = %d\nsnapMotorcycle   = %d\nlaneNumber       = %d\n",
            e.algType, e.enable, e.ruleId, e.sensitivity, e.noZoomFlag, e.snapMotorcycle,
            e.laneNumber);
    }
    msg.body.count = n;
    return post(p, IVF_TAG('I', 'S', 'E', 'T'), msg, "ANLS_tredSetRuleConfig succeed\n");
}

// Follows the rule setter in skipping unknown types and packing the rest, but posts only if at
// least one entry was accepted. A count of 0 passes the argument check and still ends in -1.
int tredSetShot(VideoAnalyser* thiz, uint32_t count, const void* configs) {
    TredPriv* p = need(thiz, count <= TRED_MAX_RULES && (count < 1 || configs != nullptr),
                       "ANLS_tredSetShot thiz:%p, config:%p, count: %d: wrong parameter!\n",
                       configs, "tred thiz->priv is NULL!\n", count);
    if (p == nullptr) return -1;
    const auto* rec = static_cast<const Zorvan::Intelli::SnapShotConfigRecord*>(configs);
    Cmd<TredShotBody> msg;
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const auto& c = rec[i];
        ANLS_INFO("ruleId:%d, ruleType:%d, total:%d, percent:%d\n", c.ruleId,
                  static_cast<int>(c.ruleType), static_cast<int>(c.total), c.percent);
        int32_t alg = anls::codeBtoA(kTredTypes, static_cast<int32_t>(c.ruleType), 0);
        if (alg == 0) {
            ANLS_ERR("Not Support snapParam of RuleType(%d)!\n", static_cast<int>(c.ruleType));
            continue;
        }
        TredShotEntry& e = msg.body.entries[n++];
        anls::shotTimes(e, c, "road events shots of a rule", "road events snapShotType: %d\n");
        e.ruleId = c.ruleId;
        e.algType = static_cast<uint8_t>(alg);
        e.extra = c.extra;
        ANLS_INFO("TRED: setShot total %d.\n", static_cast<int>(c.total));
    }
    if (n == 0) {
        ANLS_WARN("Shot Param Sets Num 0!\n");
        return -1;
    }
    msg.body.count = n;
    return post(p, IVF_TAG('S', 'H', 'O', 'T'), msg, "ANLS_tredSetShot succeed\n");
}

int tredSetTrackState(VideoAnalyser* thiz, const void* state) {
    TredPriv* p = need(thiz, state != nullptr, "tred thiz:%p, state:%p: wrong parameter!\n", state,
                       "tred thiz->priv is NULL!\n");
    if (p == nullptr) return -1;
    const auto* r = static_cast<const TrafficTrackRequest*>(state);
    // The request is vetted before a message exists, so a refused one sends nothing.
    if (!anls::trackRequestOk(*r, 9, "tred")) return -1;
    Cmd<TredTrackBody> msg;
    TredTrackBody& b = msg.body;
    b.objId = r->objId, b.ruleId = r->ruleId, b.indexInGroup = r->indexInGroup,
    b.trackState = r->trackState;
    // Copies at most 23 characters and no terminator: a 30-character id is cut to its first 23.
    // strnlen also keeps the read within 23 bytes if the source has no terminator.
    std::memcpy(b.uuid, r->uuid, strnlen(r->uuid, 23));
    ANLS_INFO("tred,Set TrackState,objId:%d, ruleId:%d, trackState:%d, indexInGroup:%d.\n",
              static_cast<int>(b.objId), static_cast<int>(b.ruleId), static_cast<int>(b.trackState),
              static_cast<int>(b.indexInGroup));
    return post(p, IVF_TAG('S', 'G', 'T', 'S'), msg, "ANLS_tredSetTrackState succeed\n");
}

int tredSetClass(VideoAnalyser* thiz, const void* cls) {
    TredPriv* p =
        need(thiz, cls != nullptr, "ANLS_tredSetClass thiz:%p, config:%p: wrong parameter!\n", cls,
             "ANLS_tredSetClass thiz->priv is NULL!\n");
    return p == nullptr ? -1 : anls::trafficSetClass(p->node, "tred", cls);
}

// A missing private block is not rejected here. It is passed on as a null node, together with the
// text for that case, and trafficConsole decides the result.
int tredConsole(VideoAnalyser* thiz, int argc, char** argv) {
    TredPriv* p = privOf(thiz);
    anls::ConsoleTexts t{"ANLS_tredConsole thiz:%p, argv:%p: wrong parameter!\n",
                         "ANLS_tredDebug thiz->priv is NULL!\n",
                         "ANLS_tredDebug succeed\n",
                         nullptr,
                         0,
                         true};
    return anls::trafficConsole(thiz, p != nullptr ? p->node : nullptr, argc, argv, t);
}

// Reverse of the lookup used by the setters: 4 gives 33. An unknown type such as 9 is logged and
// reported as 98, which is also the value for type 1, so receivers cannot tell the two apart by
// type.
int tredAppType(uint32_t alg) {
    int32_t app = anls::codeAtoB(kTredTypes, static_cast<int32_t>(alg), 0);
    if (app != 0) return app;
    ANLS_WARN("unknown inRuleType:%u ?\n", alg);
    return 98;
}

// Object types 1, 2, 5 and 17 pass through unchanged. 27, 28 and 80 are expected and become 0
// silently, while anything else becomes 0 with a warning.
uint8_t tredObjType(uint32_t t) {
    switch (t) {
        case 1:
        case 2:
        case 5:
        case 17:
            return static_cast<uint8_t>(t);
        case 27:
        case 28:
        case 80:
            return 0;
        default:
            ANLS_WARN("unknown objType:%u ?\n", t);
            return 0;
    }
}

// Claims the next event slot and counts it in the packet at once. There is no bound check here, so
// eventNum must be below TRED_MAX_EVENTS on entry.
VideoAnalyseEvent& nextEvent(TredPriv* p, uint32_t& ev) {
    ev = p->packet.eventNum++;
    VideoAnalyseEvent& e = p->events[ev];
    std::memset(&e, 0, sizeof e);
    std::memset(p->idLists[ev], 0, sizeof p->idLists[ev]);
    // Must come after the memset of the event, which would otherwise wipe the pointer. It ties the
    // event to the id list of the same index.
    e.objIds = p->idLists[ev];
    return e;
}

// Gives an event its single object and records the id in the object, the event and the event's id
// list. The object index may trail the event index: after one fog alarm, event 1 uses object 0.
VideoAnalyseObject& addObject(TredPriv* p, VideoAnalyseEvent& e, uint32_t ev, uint32_t id,
                              int16_t l, int16_t t, int16_t r, int16_t b, uint32_t state) {
    VideoAnalyseObject& o = p->objects[p->packet.objectNum++];
    std::memset(&o, 0, sizeof o);
    o.id = o.relatedId = id;
    o.x1 = l, o.y1 = t, o.x2 = r, o.y2 = b;
    o.released = anls::trafficState(state);
    p->idLists[ev][0] = id;
    e.objNumOfEvent = 1;
    e.objectId = id;
    return o;
}

// Installed as the result callback by ANLS_tredCreate. It defines one converter for alarms and one
// for linked tracks and hands both to parkIntake with the event limit; tredGetPacket later gives
// out the packet they fill.
int ANLS_tredRestructResult(VideoAnalyser* thiz, void* body) {
    TredPriv* p = privOf(thiz);
    if (thiz == nullptr || body == nullptr || p == nullptr) {
        ANLS_ERR("ANLS_tredRestructResult thiz:%p, pResult:%p: wrong parameter!\n",
                 static_cast<void*>(thiz), body);
        return -1;
    }
    auto alarm = [p](const TredAlarm& a) {
        uint32_t ev = 0;
        VideoAnalyseEvent& e = nextEvent(p, ev);
        e.ruleId = static_cast<uint8_t>(a.ruleId);
        e.ruleType = static_cast<uint8_t>(tredAppType(a.algType));
        e.indexInGroup = static_cast<int8_t>(a.indexInGroup);
        e.svc3 = static_cast<uint8_t>(a.byte3);
        e.eventKind = static_cast<uint8_t>(a.mark);
        // Fog alarms put the level at byte 40 of the event and set byte 42 to 1, so these offsets
        // depend on the layout of VideoAnalyseEvent. The early return leaves the object count at
        // the 0 set by nextEvent.
        if (a.fogFlag != 0) {
            anls::writeAt<uint16_t>(&e, 40, a.fogLevel);
            anls::writeAt<uint8_t>(&e, 42, 1);
            ANLS_INFO(
                "TRED fog alarm: foglevel:%d, ruleId:%d, ruleType:%d, indexInGroup:%d, mark:%d.\n",
                a.fogLevel, e.ruleId, e.ruleType, e.indexInGroup, e.eventKind);
            return;
        }
        ANLS_INFO("indexInGroup:%d, ruleId:%d, alrtEvt->ruleType:%d, mark:%u, alrtEvt->mark %u\n",
                  e.indexInGroup, e.ruleId, e.ruleType, a.mark, e.eventKind);
        VideoAnalyseObject& o =
            addObject(p, e, ev, a.objId, a.left, a.top, a.right, a.bottom, a.state);
        o.kind = tredObjType(a.objType);
        // Integer midpoint of the box: left 100 and right 205 give 152.
        o.cx = (o.x1 + o.x2) / 2, o.cy = (o.y1 + o.y2) / 2;
        // Uses the uuid slot with the event's index, not the object's, so alarms in one packet do
        // not share a slot.
        anls::setUuid(o, p->uuids[ev], a.uuid, sizeof a.uuid);
        ANLS_DBG(
            "[alarmObj]objId:%d, state:%d, objType:%d, \nvehicleCentroid(%d, %d), boundingBox "
            "left:%d, right:%d, "
            "top:%d, bottom:%d\n",
            static_cast<int>(a.objId), o.released, o.kind, o.cx, o.cy, o.x1, o.x2, o.y1, o.y2);
    };
    // Linked tracks are told apart by the attribute value. They set no group index, event kind or
    // uuid, so those event fields stay zero from nextEvent, and the object kind is taken directly
    // without tredObjType.
    auto link = [p](const TrafficLinkTrack& lt) {
        uint32_t ev = 0;
        VideoAnalyseEvent& e = nextEvent(p, ev);
        e.ruleId = static_cast<uint8_t>(lt.ruleId);
        e.ruleType = static_cast<uint8_t>(tredAppType(lt.algType));
        e.attribute = ANLS_EVENT_ATTR_LINKED;
        VideoAnalyseObject& o =
            addObject(p, e, ev, lt.objId, lt.left, lt.top, lt.right, lt.bottom, lt.state);
        o.kind = static_cast<uint8_t>(lt.word12);
        o.cx = (o.x1 + o.x2) >> 1, o.cy = (o.y1 + o.y2) >> 1;
    };
    return anls::parkIntake<TredAlarm>(p, body, TRED_MAX_EVENTS, alarm, link);
}

int tredGetPacket(VideoAnalyser* thiz, VideoAnalysePacket* packet) {
    TredPriv* p =
        need(thiz, packet != nullptr, "ANLS_tredGetPacket thiz:%p, packet:%p: wrong parameter!\n",
             packet, "ANLS_tredGetPacket thiz->priv is NULL!\n");
    if (p == nullptr) return -1;
    // The result of handOutPacket affects only the trace log. The function returns 0 either way,
    // so a return of 0 does not tell the caller that new data was handed out.
    if (anls::handOutPacket(*p, packet, false))
        OSA_logWriteV2(OSA_LOG_TRACE, ANLS_MOD, __FILE__, __LINE__, "TRED Get Packet.\n");
    return 0;
}

// Counterpart of ANLS_tredCreate. The template type must stay the one given to newSvc, since that
// is the object being released.
int tredRelease(VideoAnalyser* thiz) {
    ANLS_INFO("ANLS_tredRelease \n");
    return anls::releaseSvc<TredPriv>(thiz, "thiz is NULL!\n", "thiz->priv is NULL!\n");
}

}  // namespace

// Allocates the private block, hooks in the result callback and fills the function table. *object
// is written only at the end, so on failure the caller's pointer is untouched. The third parameter
// is ignored.
extern "C" int ANLS_tredCreate(void* node, void** object, void*) {
    if (object == nullptr) return -1;
    TredPriv* p = anls::newSvc<TredPriv>(node, "ANLS_tredCreate: allocation failed\n", true);
    if (p == nullptr) return -1;
    p->head.onResult = ANLS_tredRestructResult;
    p->videoSource = 1;
    // Callers receive this table, not the private block; the handlers get back to the block
    // through privOf. A new handler must be assigned here to be reachable through the table.
    VideoAnalyser* t = p->table;
    t->release = tredRelease;
    t->setScene = tredSetScene;
    t->setCalibrateArea = tredSetCalibrateArea;
    t->setModuleConfig = tredSetModuleConfig;
    t->getPacket = tredGetPacket;
    t->console = tredConsole;
    t->setRuleConfig = tredSetRuleConfig;
    t->setSnapShotConfig = tredSetShot;
    t->setClass = tredSetClass;
    t->setGangedTrackState = tredSetTrackState;
    ANLS_INFO("traffic road events service create OK!\n");
    *object = t;
    return 0;
}
