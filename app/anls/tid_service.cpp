// The traffic-incident service object: lanes with their polylines, the four-point calibration,
// incident rules by their 16-bit types, snapshot settings; the one result record into lane
// records, events with extension bytes and their objects.
#include "app/anls/tid_service.h"

#include <cstring>

#include "app/anls/AnlsLog.h"
#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/dsp/utils_conv.h"

namespace {

using anls::Cmd;
using anls::readAt;
using anls::writeAt;

// Algorithm incident type <-> 16-bit application rule type.
const anls::CodePair kTidTypes[] = {{1, 21},   {2, 33},  {3, 65},  {4, 43},  {5, 37},
                                    {6, 196},  {7, 67},  {8, 64},  {9, 11},  {10, 10},
                                    {11, 285}, {12, 98}, {13, 99}, {14, 460}};

// Storage behind the packet that ANLS_tidRestructResult builds; the packet holds pointers into it,
// and the next result overwrites it. eventEx and idLists are indexed like events, and extras like
// objects, so an object and its attribute bytes share one index.
struct TidPriv : anls::SvcCore {
    uint8_t lanes[TID_MAX_LANES][ANLS_LIST_B_SIZE];
    VideoAnalyseEvent events[TID_MAX_EVENTS];
    VideoAnalyseEventExtra eventEx[TID_MAX_EVENTS];
    VideoAnalyseObject objects[TID_MAX_OBJECTS];
    uint8_t extras[TID_MAX_OBJECTS][ANLS_ATTR_SIZE];
    uint32_t idLists[TID_MAX_EVENTS][TID_EVENT_OBJECTS];
    uint8_t extra[TRAFFIC_EXTRA_BYTES];
};

TidPriv* privOf(VideoAnalyser* t) {
    return anls::privAs<TidPriv>(t);
}

// Shared argument check. The caller passes its own condition as ok, and a format that must take
// two pointers: the service and the argument in question. A null return means the error has been
// logged, so callers just return -1.
TidPriv* need(VideoAnalyser* thiz, bool ok, const char* wrong, const void* arg) {
    TidPriv* p = privOf(thiz);
    if (thiz == nullptr || !ok) {
        ANLS_ERR(wrong, static_cast<void*>(thiz), arg);
        return nullptr;
    }
    if (p == nullptr) ANLS_ERR("tid thiz->priv is NULL!\n");
    return p;
}

// The body type is deduced from the message, so postLogged receives the typed command and no
// caller has to pass a size.
template <typename Body>
int post(TidPriv* p, uint32_t tag, Cmd<Body>& msg, const char* okText) {
    return anls::postLogged(p->node, tag, msg, okText);
}

// Accepts any module configuration and does nothing with it, so callers see success.
int tidSetModuleConfig(VideoAnalyser*, uint32_t, const void*) {
    return 0;
}

// The scene command as posted: the lane body followed by 8 more bytes, which ANLS_tidSetScene does
// not write. Posting TidSceneBody alone would shorten the command.
struct TidScene {
    TidSceneBody b;
    uint8_t tail[8];
};

// Converts the lanes of a scene into one command. Too many lanes are cut with a warning, but one
// lane with a bad detect line refuses the whole scene.
int ANLS_tidSetScene(VideoAnalyser* thiz, const void* scene) {
    TidPriv* p = need(thiz, scene != nullptr,
                      "ANLS_tidSetScene thiz:%p, scene:%p: wrong parameter!\n", scene);
    if (p == nullptr) return -1;
    const auto* s = static_cast<const Zorvan::Intelli::SceneStruct*>(scene);
    const auto& t = s->detail.traffic;
    ANLS_INFO("trackFrameMode:%d, sceneType:%d.\n", s->trackFrameMode, t.type);
    // A null lane array is accepted as long as the lane number is 0; the scene is then posted
    // without lanes.
    if (t.laneNumber != 0 && t.lanes == nullptr) {
        ANLS_ERR("ANLS_tidSetScene: traffic lane is NULL!\n");
        return -1;
    }
    uint32_t lanes = t.laneNumber;
    if (lanes > TID_MAX_LANES) {
        ANLS_WARN("numoflane:%d, over range.", static_cast<int>(lanes));
        lanes = TID_MAX_LANES;
    }
    Cmd<TidScene> msg;
    TidSceneBody& b = msg.body.b;
    b.laneNum = lanes;
    for (uint32_t i = 0; i < lanes; ++i) {
        const auto& l = t.lanes[i];
        TidLane& w = b.lanes[i];
        w.laneNumber = static_cast<uint8_t>(l.laneNumber);
        w.afterDetectLine = l.afterDetectLine;
        w.leftType = l.leftLineType;
        w.rightType = l.rightLineType;
        w.directionMask = static_cast<uint8_t>(l.directionMask);
        // A detect line needs exactly two points. The return comes before the post, so the lanes
        // already converted are dropped with the local message and nothing is sent.
        if (l.detectLine.count != 2 || l.detectLine.points == nullptr) {
            ANLS_ERR("pBoundary is null or point number wrong\n");
            ANLS_ERR("Copy detect line faild.\n");
            return -1;
        }
        anls::copyLine(w.detect, &l.detectLine);
        // Unlike the detect line, the side lines may have a varying number of points. They go
        // through cutRegion30, and the log loops below run to the resulting num rather than to the
        // count passed in.
        anls::cutRegion30(w.left, l.leftLine.count, l.leftLine.points);
        anls::cutRegion30(w.right, l.rightLine.count, l.rightLine.points);
        ANLS_INFO("laneNumber:%d leftLineType:%d, rightLineType:%d directionMask:%d\n",
                  w.laneNumber, w.leftType, w.rightType, w.directionMask);
        for (uint32_t k = 0; k < w.left.num; ++k)
            ANLS_DBG("leftline p[%d]:(%d, %d)\n", static_cast<int>(k), w.left.pts[k].x,
                     w.left.pts[k].y);
        for (uint32_t k = 0; k < w.right.num; ++k)
            ANLS_DBG("rightline p[%d]:(%d, %d)\n", static_cast<int>(k), w.right.pts[k].x,
                     w.right.pts[k].y);
    }
    return post(p, IVF_TAG('I', 'S', 'C', 'E'), msg, "ANLS_tidSetScene succeed\n");
}

// Takes exactly one area with exactly four points, plus up to two measured lines. Any other count
// of areas or points is refused before a message is built.
int ANLS_tidSetCalibrateArea(VideoAnalyser* thiz, uint32_t count, const void* areas) {
    TidPriv* p = need(thiz, count == 1 && areas != nullptr,
                      "ANLS_tidSetCalibrateArea thiz:%p, area:%p: wrong parameter!\n", areas);
    if (p == nullptr) return -1;
    const auto* a = static_cast<const Zorvan::Intelli::CalibrateAreaStruct*>(areas);
    if (a->pointNumber != 4 || a->points == nullptr) {
        ANLS_ERR("ANLS_tidSetCalibrateArea area.pointNumber is:%d, must be 4.\n",
                 static_cast<int>(a->pointNumber));
        return -1;
    }
    Cmd<TrafficCaliBody> msg;
    TrafficCaliBody& b = msg.body;
    anls::copyRegion30(b.area, 4, a->points);
    // The lines are optional: a null array gives 0 whatever staffNumber says, and a staffNumber of
    // 3 is cut to 2. The loops below depend on this limit.
    b.lineNum = a->staffs == nullptr ? 0 : (a->staffNumber > 2 ? 2 : a->staffNumber);
    for (uint32_t i = 0; i < b.lineNum; ++i) {
        const auto& s = a->staffs[i];
        TidCaliLine& l = b.lines.tid[i];
        l.type = s.type;
        l.length = static_cast<uint32_t>(s.length);
        l.x1 = static_cast<int16_t>(s.startX), l.y1 = static_cast<int16_t>(s.startY);
        l.x2 = static_cast<int16_t>(s.endX), l.y2 = static_cast<int16_t>(s.endY);
    }
    // With two lines, one of type 0 must not stay first when the other has another type: types 0,
    // 1 are sent as 1, 0, while 1, 0 stays as it is. Two lines of type 0 change places as well,
    // and a single line is left alone.
    if (b.lineNum == 2 && b.lines.tid[0].type == 0) std::swap(b.lines.tid[0], b.lines.tid[1]);
    for (uint32_t i = 0; i < b.lineNum; ++i) {
        const TidCaliLine& l = b.lines.tid[i];
        ANLS_INFO("use calibrateLine[%u]: start(%d,%d),end(%d,%d), length:%u.\n", i, l.x1, l.y1,
                  l.x2, l.y2, l.length);
    }
    return post(p, IVF_TAG('S', 'C', 'A', 'L'), msg, "ANLS_tidSetCalibrateArea succeed\n");
}

// Scales a sensitivity by ten and keeps the low byte: 5 gives 50 and 25 gives 250, the largest
// input whose product still fits; 26 gives 260, which is kept as 4.
uint8_t sens10(uint32_t v) {
    return static_cast<uint8_t>((v * 10u) & 0xffu);
}

// Fills the entry of an incident rule of algorithm type alg.
void fillRule(const uint8_t* r, int alg, TidRuleEntry& e) {
    uint8_t* w = e.words;  // entry offset 132 is w[0]
    // Takes the record offsets of a point count and of a point pointer. The record holds the
    // pointer and not the points, so the caller's point array must stay valid during the call.
    auto region = [&](uint32_t numAt, uint32_t ptsAt) {
        anls::cutRegion30(e.region, readAt<uint32_t>(r, numAt), readAt<const void*>(r, ptsAt));
    };
    // The first argument is an offset in the whole entry, the second one in the 512-byte rule
    // record. u16(144, 54) therefore reads bytes 54 and 55 of the record and writes w[12] and
    // w[13].
    auto u16 = [&](uint32_t entryAt, uint32_t ruleAt) {
        writeAt<uint16_t>(w, entryAt - 132, readAt<uint16_t>(r, ruleAt));
    };
    auto u32 = [&](uint32_t entryAt, uint32_t ruleAt) {
        writeAt<uint32_t>(w, entryAt - 132, readAt<uint32_t>(r, ruleAt));
    };
    // alg comes from tidAlgType with 0 already filtered out, so it is one of the types in
    // kTidTypes. A type added to that table without a case here would be filled as fog. Fields
    // that a case does not set keep the value they had in the new message.
    switch (alg) {
        case 1:
            e.sensitivity = sens10(r[86]);
            region(32, 40);
            u16(132, 48);
            u16(136, 136);
            // The four control bytes change order on the way: record bytes 131, 134, 132, 133 go
            // to entry bytes 140 to 143. Copying them as one block would swap their meanings.
            w[140 - 132] = r[131], w[141 - 132] = r[134], w[142 - 132] = r[132],
                    w[143 - 132] = r[133];
            u16(144, 138);
            ANLS_INFO(
                "parking:alarmThreshold:%d,jamParkingNr:%d,ctrlRepetitiveAlarm:%d,ctrlOmission:%d,"
                "\n"
                "filterMotionlessCar:%d,repeatAlarm:%d,disappearTime:%d\n",
                readAt<uint16_t>(r, 48), readAt<uint16_t>(r, 136), r[131], r[134], r[132], r[133],
                readAt<uint16_t>(r, 138));
            break;
        case 2:
            region(32, 40);
            u32(132, 56);
            u32(136, 60);
            u32(140, 64);
            // The 16-bit value comes last in the entry, after the three 32-bit ones, although it
            // precedes them in the record.
            u16(144, 54);
            ANLS_INFO(
                "accident:vehicleStayTime:%d,humanStayTime:%d,jamStoppedVehicleNr:%d,alarmInterval:"
                "%d,\n",
                readAt<int32_t>(r, 56), readAt<int32_t>(r, 60), readAt<uint16_t>(r, 54),
                readAt<int32_t>(r, 64));
            break;
        case 3:
            region(40, 48);
            u16(132, 56);
            // One record byte becomes a 32-bit word at entry offset 136: any nonzero value gives
            // 0x20000, and zero gives 0.
            writeAt<uint32_t>(w, 4, r[33] != 0 ? 0x20000u : 0u);
            ANLS_INFO("pedestrian:alarmThreshold:%d, snapObjType:%d\n", readAt<uint16_t>(r, 56),
                      static_cast<int>(readAt<uint32_t>(w, 4)));
            break;
        case 4:
            region(40, 48);
            u16(132, 72);
            u16(136, 34);
            // The direction's start and end are four 32-bit numbers in the record and four 16-bit
            // ones in the entry. For i = 3 the number at record offset 68 goes to w[18], which is
            // entry offset 150.
            for (int i = 0; i < 4; ++i)
                writeAt<int16_t>(w, 12 + 2 * i,
                                 static_cast<int16_t>(readAt<int32_t>(r, 56 + 4 * i)));
            ANLS_INFO(
                "retrograde:alarmThreshold:%d, displacement:%d, dir start(%d,%d)->end(%d,%d).\n",
                readAt<uint16_t>(r, 72), readAt<uint16_t>(r, 34), readAt<int32_t>(r, 56),
                readAt<int32_t>(r, 60), readAt<int32_t>(r, 64), readAt<int32_t>(r, 68));
            break;
        case 5:
            e.sensitivity = sens10(r[61]);
            // A jam rule names a lane instead of a region, so no region is filled; case 7 does the
            // same and sets nothing else.
            e.laneNumber = r[32];
            // The record holds this rate in a single byte, which is widened to fill the 16-bit
            // place; u16 would also pull in the byte after it.
            writeAt<uint16_t>(w, 0, r[56]);
            u16(134, 34);
            u16(136, 36);
            u16(138, 72);
            ANLS_INFO(
                "trafficJam:sensitivity:%d, rate:%d, alarmThreshold:%d, alarmInterval:%d, "
                "discontinuousTime:%d\n",
                e.sensitivity, r[56], readAt<uint16_t>(r, 34), readAt<uint16_t>(r, 36),
                readAt<uint16_t>(r, 72));
            break;
        case 6:
            region(32, 40);
            u32(132, 76);
            w[136 - 132] = r[88];
            ANLS_INFO("animal:alarmThreshold:%d, ctrlRepetitiveAlarm:%d.\n", readAt<int32_t>(r, 76),
                      r[88]);
            break;
        case 7:
            e.laneNumber = r[32];
            break;
        case 8:
            e.sensitivity = sens10(r[64]);
            region(40, 48);
            u16(132, 60);
            u16(134, 56);
            ANLS_INFO("trafficThrow:sensitivity:%d, alarmThreshold:%d, alarmInterval:%d\n.",
                      e.sensitivity, readAt<uint16_t>(r, 60), readAt<uint16_t>(r, 56));
            break;
        case 9:
            // Smoke and fire take the sensitivity as it stands, whereas the other cases that set
            // one multiply it by ten through sens10.
            e.sensitivity = r[68];
            region(32, 40);
            u16(132, 64);
            u16(134, 66);
            u16(136, 76);
            u16(138, 72);
            ANLS_INFO(
                "smoke:sensitivity:%d, alarmThreshold:%d, alarmInterval:%d\nrepeatAlarm:%d, "
                "overlapRate:%d\n",
                e.sensitivity, readAt<uint16_t>(r, 64), readAt<uint16_t>(r, 66),
                readAt<uint16_t>(r, 76), readAt<uint16_t>(r, 72));
            break;
        case 10:
            e.sensitivity = r[56];
            region(32, 40);
            // Fire fills the same entry places as smoke, 132 to 138, but from other record
            // offsets: 48, 52, 72 and 60 instead of 64, 66, 76 and 72.
            u16(132, 48);
            u16(134, 52);
            u16(136, 72);
            u16(138, 60);
            ANLS_INFO(
                "fire:sensitivity:%d, alarmThreshold:%d, alarmInterval:%d\nrepeatAlarm:%d, "
                "overlapRate:%d\n",
                e.sensitivity, readAt<uint16_t>(r, 48), readAt<uint16_t>(r, 52),
                readAt<uint16_t>(r, 72), readAt<uint16_t>(r, 60));
            break;
        case 11:
            e.sensitivity = sens10(r[52]);
            region(32, 40);
            u16(132, 48);
            u16(134, 50);
            // Types 11, 12 and 13 share one entry layout: 16-bit values at 132 and 134, and a
            // 32-bit one at 140. Entry bytes 136 to 139 are not written. The record offsets differ
            // between the three, so the cases cannot simply be merged.
            u32(140, 64);
            ANLS_INFO(
                "roadDamage:sensitivity:%d, alarmThreshold:%d, "
                "repeatAlarmTime:%d,\nobjTypeMask:%d, disappearTime:%d",
                e.sensitivity, readAt<uint16_t>(r, 48), readAt<uint16_t>(r, 50),
                readAt<int32_t>(r, 64), 0);
            break;
        case 12:
            e.sensitivity = sens10(r[33]);
            region(40, 48);
            u16(132, 56);
            u16(134, 60);
            u32(140, 64);
            ANLS_INFO("roadBlock:alarmThreshold:%d, repeatAlarmTime:%d, disappearTime:%d\n",
                      readAt<uint16_t>(r, 56), readAt<uint16_t>(r, 60), readAt<int32_t>(r, 64));
            break;
        case 13:
            e.sensitivity = sens10(r[64]);
            region(40, 48);
            u16(132, 56);
            u16(134, 60);
            u32(140, 68);
            ANLS_INFO("roadConstruction:alarmThreshold:%d, repeatAlarmTime:%d, disappearTime:%d\n",
                      readAt<uint16_t>(r, 56), readAt<uint16_t>(r, 60), readAt<int32_t>(r, 68));
            break;
        // Serves fog alone as long as every other type in the table has its own case. The
        // confidence threshold is a single byte, written to w[4].
        default:  // 14, fog
            e.sensitivity = sens10(r[60]);
            region(32, 40);
            u16(132, 52);
            u16(134, 56);
            w[136 - 132] = r[48];
            ANLS_INFO("fog:alarmThreshold:%d, repeatAlarmTime:%d, fogConfThreshold:%d\n",
                      readAt<uint16_t>(r, 52), readAt<uint16_t>(r, 56), r[48]);
            break;
    }
}

// Sends the accepted rules as one command. Too many rules refuse the whole call, an unknown type
// drops just that rule, and a count of 0 posts an empty set.
int ANLS_tidSetRuleConfig(VideoAnalyser* thiz, uint32_t count, const void* rules) {
    TidPriv* p = privOf(thiz);
    if (thiz == nullptr || count > TID_MAX_RULES || (count >= 1 && rules == nullptr)) {
        ANLS_ERR("ANLS_tidSetRuleConfig thiz:%p, config:%p, count: %d: wrong parameter!\n",
                 static_cast<void*>(thiz), rules, static_cast<int>(count));
        return -1;
    }
    if (p == nullptr) {
        ANLS_ERR("ANLS_tidSetShot thiz->priv is NULL!\n");
        return -1;
    }
    ANLS_INFO("Tid ruleCounts:%d\n", static_cast<int>(count));
    Cmd<TidRuleBody> msg;
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const auto* r = static_cast<const uint8_t*>(rules) + 512 * i;
        // Joins the low byte at 2 with the extension byte at 17: 204 and 1 give 460, which
        // tidAlgType turns into 14.
        uint32_t type = static_cast<uint32_t>(r[17] << 8 | r[2]);
        int alg = anls::tidAlgType(type);
        if (alg == 0) {
            ANLS_WARN("Wrong rule type(%d)\n", static_cast<int>(type));
            continue;
        }
        // An entry is claimed only once the type is known, so the entries stay contiguous and n is
        // the count to send.
        TidRuleEntry& e = msg.body.rules[n++];
        e.enable = r[1];
        e.ruleId = r[0];
        e.algType = static_cast<uint8_t>(alg);
        e.param5 = r[12];
        // The summary log has to follow this call, since sensitivity and laneNumber are set in
        // here.
        fillRule(r, alg, e);
        ANLS_INFO(
            "ruleType         = %d\nenable           = %d\nruleId           = %d\nsensitivity      "
            "= %d\n"
            "snapMotorcycle   = %d\nlaneNumber       = %d\n",
            e.algType, e.enable, e.ruleId, e.sensitivity, 0, e.laneNumber);
    }
    msg.body.count = n;
    return post(p, IVF_TAG('I', 'S', 'E', 'T'), msg, "ANLS_tidSetRuleConfig succeed\n");
}

// Sends snapshot settings under the same tag and in the same body as ANLS_tidSetShot, but from
// another input record. count has no upper check here; TID_MAX_SHOTS is handed to fillSnapTimes as
// the capacity of the entries.
int ANLS_tidSetSnapTimes(VideoAnalyser* thiz, uint32_t count, const void* times) {
    TidPriv* p = need(thiz, times != nullptr || count == 0,
                      "ANLS_tidSetSnapTimes thiz:%p, config:%p: wrong parameter!\n", times);
    if (p == nullptr) return -1;
    Cmd<TidShotBody> msg;
    uint32_t n =
        anls::fillSnapTimes(msg.body.entries, TID_MAX_SHOTS, times, count, [](uint32_t type) {
            // Only the low 16 bits of the given value hold the rule type; with the upper bits left
            // in, the table lookup would fail.
            int alg = anls::tidAlgType(type & 0xffffu);
            if (alg == 0) ANLS_WARN("not support ruleType:%d\n", static_cast<int>(type & 0xffffu));
            return alg;
        });
    // Unlike the rule command, an empty set is not posted: when no entry was filled the call
    // returns -1.
    if (n == 0) {
        ANLS_WARN("Shot Param Sets Num 0!\n");
        return -1;
    }
    msg.body.count = n;
    return post(p, IVF_TAG('S', 'H', 'O', 'T'), msg, "ANLS_tidSetSnapTimes succeed\n");
}

// Builds the snapshot command from per-rule records with separate interval and type arrays. Rules
// of unknown type are skipped, and the call fails if none remains.
int ANLS_tidSetShot(VideoAnalyser* thiz, uint32_t count, const void* configs) {
    TidPriv* p = privOf(thiz);
    if (thiz == nullptr || count > TID_MAX_SHOTS || (count >= 1 && configs == nullptr)) {
        ANLS_ERR("ANLS_tidSetShot thiz:%p, config:%p, count: %d: wrong parameter!\n",
                 static_cast<void*>(thiz), configs, static_cast<int>(count));
        return -1;
    }
    if (p == nullptr) {
        ANLS_ERR("ANLS_tidSetShot thiz->priv is NULL!\n");
        return -1;
    }
    const auto* rec = static_cast<const Zorvan::Intelli::SnapShotConfigRecord*>(configs);
    Cmd<TidShotBody> msg;
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const auto& c = rec[i];
        int alg = anls::tidAlgType(c.ruleType & 0xffffu);
        if (alg == 0) {
            ANLS_WARN("not support ruleType:%d\n", static_cast<int>(c.ruleType & 0xffffu));
            continue;
        }
        TrafficShotEntry& e = msg.body.entries[n++];
        // total is passed on as given, while the slots filled below are cut to 10: a total of 12
        // is sent as 12 with ten intervals and types.
        e.total = static_cast<int32_t>(c.total);
        e.ruleId = c.ruleId;
        e.algType = static_cast<uint8_t>(alg);
        uint32_t shots = anls::cutCount(c.total, 10, "incident shots of a rule");
        for (uint32_t j = 0; j < shots; ++j) {
            // The two arrays are optional independently of each other: without intervals the types
            // are still filled, and the other way round.
            if (c.shotIntervals != nullptr) e.intervals[j] = c.shotIntervals[j];
            if (c.shotTypes == nullptr) continue;
            uint32_t t = c.shotTypes[j];
            // Shot types are sent one higher than they come in: 0 becomes 1 and 1 becomes 2. Any
            // other value is logged and its slot left unset, but the rule and its other shots are
            // kept.
            if (t <= 1) {
                e.shotTypes[j] = static_cast<uint8_t>(t + 1);
                ANLS_DBG("TID snapShotType: %d\n", e.shotTypes[j]);
            } else {
                ANLS_ERR("TID nonSupport Shot Type(%d)!\n", static_cast<int>(t));
            }
        }
    }
    if (n == 0) {
        ANLS_WARN("Shot Param Sets Num 0!\n");
        return -1;
    }
    msg.body.count = n;
    return post(p, IVF_TAG('S', 'H', 'O', 'T'), msg, "ANLS_tidSetShot succeed\n");
}

int tidTestLine(VideoAnalyser* thiz, uint32_t type, uint64_t start, uint64_t end, float* length,
                uint32_t) {
    TidPriv* p =
        need(thiz, length != nullptr,
             "ANLS_tidGetCalibrateLineLength thiz:%p, length:%p, wrong parameter!\n", length);
    return p == nullptr ? -1 : anls::trafficTestLine(p->node, "tid", type, start, end, length);
}

int tidSetClass(VideoAnalyser* thiz, const void* cls) {
    TidPriv* p =
        need(thiz, cls != nullptr, "ANLS_tidSetClass thiz:%p, config:%p: wrong parameter!\n", cls);
    return p == nullptr ? -1 : anls::trafficSetClass(p->node, "tid", cls);
}

const char* const kTidHelp[] = {"dsp help                         :get help info."};

// Does no checking of its own: a missing private part is passed on as a null node, and
// trafficConsole gets thiz and the error texts along with it.
int tidConsole(VideoAnalyser* thiz, int argc, char** argv) {
    TidPriv* p = privOf(thiz);
    anls::ConsoleTexts t{"ANLS_tidConsole thiz:%p, argv:%p: wrong parameter!\n",
                         "ANLS_tidDebug thiz->priv is NULL!\n",
                         "ANLS_tidDebug succeed\n",
                         kTidHelp,
                         1,
                         false};
    return anls::trafficConsole(thiz, p != nullptr ? p->node : nullptr, argc, argv, t);
}

// Result callback, installed by ANLS_tidCreate. It turns one record into the service's packet:
// first the lanes, then the events, and within each event its objects. The checks come before the
// lock, so a refused record leaves the last packet untouched; from there to the end the lock is
// held, because the packet is partly filled.
int ANLS_tidRestructResult(VideoAnalyser* thiz, void* body) {
    TidPriv* p = privOf(thiz);
    if (thiz == nullptr || body == nullptr || p == nullptr) {
        ANLS_ERR("ANLS_tidRestructResult thiz:%p, pResult:%p: wrong parameter!\n",
                 static_cast<void*>(thiz), body);
        return -1;
    }
    anls::CSection s = anls::rawResult(body);
    const auto* h = s.at<TidResultHead>(0);
    if (h == nullptr) {
        ANLS_ERR("incident result of %u bytes refused\n", s.length());
        return -1;
    }
    OSA_mutexLock(p->lock);
    VideoAnalysePacket& pk = p->packet;
    // The event and object counts are raised in place further down, so they must be zero once this
    // call returns.
    anls::beginPacket(pk, h->frameSeq, anls::platformJiffies());
    pk.dataA = p->extra;
    pk.dataALen = anls::trafficExtra(s, TID_EVENTS_AT, h->dataLen, h->extraLen, p->extra);
    pk.objects = p->objects;
    pk.events = p->events;
    // Lane records are read from the head itself, so cutting their number is enough here; the
    // events lie behind it and need the fit check below as well.
    pk.listNum = anls::cutCount(h->laneNum, TID_MAX_LANES, "incident lane records");
    pk.listB = p->lanes;
    for (uint32_t i = 0; i < pk.listNum; ++i)
        anls::trafficLaneRecord(p->lanes[i], h->lanes[i], true);
    // The number of events is limited first by the event array and then by how many whole events
    // of TID_EVENT_BYTES the record holds from TID_EVENTS_AT on. Without the second step a large
    // eventNum would lead to reads past the data.
    uint32_t n = anls::cutCount(h->eventNum, TID_MAX_EVENTS, "incident events");
    n = anls::cutCount(n, s.fit(TID_EVENTS_AT, TID_EVENT_BYTES, n),
                       "incident events in the record");
    for (uint32_t ev = 0; ev < n; ++ev) {
        const uint8_t* se = s.data() + TID_EVENTS_AT + TID_EVENT_BYTES * ev;
        VideoAnalyseEvent& e = p->events[ev];
        std::memset(&e, 0, sizeof e);
        VideoAnalyseEventExtra& ex = p->eventEx[ev];
        std::memset(&ex, 0, sizeof ex);
        e.extra = &ex;
        e.ruleId = static_cast<uint8_t>(readAt<uint32_t>(se, 0));
        uint16_t alg = readAt<uint16_t>(se, 4);
        // An unknown algorithm type gives TID_UNKNOWN_TYPE, and the event is still delivered. The
        // result is split into two bytes as in the rule records: 285 becomes 29 and 1.
        int app = anls::tidAppType(alg);
        e.ruleType = static_cast<uint8_t>(app & 0xff);
        ex.svc0[0] = static_cast<uint8_t>(app >> 8);
        e.indexInGroup = static_cast<int8_t>(readAt<uint32_t>(se, 12));
        e.svc3 = static_cast<uint8_t>(readAt<uint32_t>(se, 16));
        e.eventKind = static_cast<uint8_t>(readAt<uint32_t>(se, 20));
        uint32_t state = readAt<uint32_t>(se, 24);
        ANLS_INFO(
            "indexInGroup:%d, ruleId:%d, alrtEvt->ruleType:%d, ruleTypeEx:%d, mark:%u, "
            "EventMark:%u.\n",
            e.indexInGroup, e.ruleId, e.ruleType, ex.svc0[0], readAt<uint32_t>(se, 20),
            e.eventKind);
        uint32_t* ids = p->idLists[ev];
        std::memset(ids, 0, sizeof p->idLists[ev]);
        uint32_t want = readAt<uint32_t>(se, 8), taken = 0;
        for (uint32_t k = 0; k < want; ++k) {
            // want is taken from the data as it is, so this test bounds the loop. It also protects
            // idLists, whose rows have exactly TID_EVENT_OBJECTS places. On reaching a limit the
            // event keeps the objects taken so far, and later events are still added.
            if (pk.objectNum >= TID_MAX_OBJECTS || taken >= TID_EVENT_OBJECTS) {
                ANLS_WARN("TID too much obj, packet objectNumber:%d, event objNum:%d.",
                          static_cast<int>(pk.objectNum), static_cast<int>(taken));
                break;
            }
            TidResultObject so;
            // The copy avoids any need for the object to be aligned inside the record.
            std::memcpy(&so, se + offsetof(TidResultEvent, objects) + sizeof so * k, sizeof so);
            uint32_t oi = pk.objectNum++;
            VideoAnalyseObject& o = p->objects[oi];
            std::memset(&o, 0, sizeof o);
            // Type 11, road damage, takes its kind from the sub type and brings width, height and
            // area as floats. They are stored at bytes 0, 4 and 8 of the extras row with the
            // object's index. Objects of other types keep the null attr from the memset, so old
            // bytes in their rows are not reachable through them.
            if (alg == 11) {
                o.kind = static_cast<uint8_t>(UTILS_convAlgSubType(so.subType));
                uint8_t* x = p->extras[oi];
                std::memset(x, 0, ANLS_ATTR_SIZE);
                writeAt<float>(x, 0, so.width);
                writeAt<float>(x, 4, so.height);
                writeAt<float>(x, 8, so.area);
                o.attr = reinterpret_cast<VideoAnalyseAttr*>(x);
                ANLS_DBG("roaddamage id:%d, width:%f, height:%f, area:%f\n",
                         static_cast<int>(so.id), static_cast<double>(so.width),
                         static_cast<double>(so.height), static_cast<double>(so.area));
            } else {
                o.kind = static_cast<uint8_t>(UTILS_convAlgObjType(so.type));
            }
            o.id = o.relatedId = so.id;
            o.x1 = so.left, o.y1 = so.top, o.x2 = so.right, o.y2 = so.bottom;
            o.cx = (o.x1 + o.x2) / 2, o.cy = (o.y1 + o.y2) / 2;
            // The state belongs to the event, so its objects all receive the same value.
            o.released = anls::trafficState(state);
            ids[taken++] = so.id;
            ANLS_DBG(
                "[alarmObj]objId:%d, state:%d, objType:%d, \nvehicleCentroid(%d, %d), boundingBox "
                "left:%d, "
                "right:%d, top:%d, bottom:%d\n",
                static_cast<int>(so.id), o.released, o.kind, o.cx, o.cy, o.x1, o.x2, o.y1, o.y2);
        }
        e.objNumOfEvent = static_cast<uint16_t>(taken);
        e.objIds = ids;
        // The id row was cleared before the loop, so this is the first object's id, or 0 for an
        // event without objects.
        e.objectId = ids[0];
        ++pk.eventNum;
    }
    OSA_mutexUnlock(p->lock);
    return 0;
}

// Returns 0 whether or not handOutPacket reports a packet; the difference shows only in the trace
// log.
int tidGetPacket(VideoAnalyser* thiz, VideoAnalysePacket* packet) {
    TidPriv* p = need(thiz, packet != nullptr,
                      "ANLS_tidGetPacket thiz:%p, packet:%p: wrong parameter!\n", packet);
    if (p == nullptr) return -1;
    if (anls::handOutPacket(*p, packet, false))
        OSA_logWriteV2(OSA_LOG_TRACE, ANLS_MOD, __FILE__, __LINE__, "tid Get Packet.\n");
    return 0;
}

int tidRelease(VideoAnalyser* thiz) {
    ANLS_INFO("ANLS_tidRelease \n");
    return anls::releaseSvc<TidPriv>(thiz, "thiz is NULL!\n", "thiz->priv is NULL!\n");
}

}  // namespace

namespace anls {

// Declared outside the unnamed namespace, so other sources can use the mapping too. Algorithm type
// 3 gives 65; a type not in the table gives TID_UNKNOWN_TYPE.
int tidAppType(uint32_t algType) {
    return codeAtoB(kTidTypes, static_cast<int32_t>(algType), TID_UNKNOWN_TYPE);
}
// The reverse lookup: 65 gives 3. 0 can stand for "not found" because no algorithm type in the
// table is 0, and the callers above rely on that to skip a record. The argument must be the joined
// 16-bit type, not the low byte alone.
int tidAlgType(uint32_t appType) {
    return codeBtoA(kTidTypes, static_cast<int32_t>(appType), 0);
}

}  // namespace anls

// Allocates the service, hooks up the result callback and fills in the supported calls. *object is
// set at the very end, so on a null pointer or a failed allocation the caller's variable stays as
// it was.
extern "C" int ANLS_tidCreate(void* node, void** object, void*) {
    if (object == nullptr) return -1;
    TidPriv* p = anls::newSvc<TidPriv>(node, "ANLS_tidCreate: allocation failed\n", false);
    if (p == nullptr) return -1;
    p->head.onResult = ANLS_tidRestructResult;
    p->videoSource = 1;
    VideoAnalyser* t = p->table;
    t->release = tidRelease;
    t->setScene = ANLS_tidSetScene;
    t->setCalibrateArea = ANLS_tidSetCalibrateArea;
    t->setModuleConfig = tidSetModuleConfig;
    t->getPacket = tidGetPacket;
    t->console = tidConsole;
    t->setRuleConfig = ANLS_tidSetRuleConfig;
    t->setTrafficSnapTimes = ANLS_tidSetSnapTimes;
    t->testCalibrateWithScreenPoints = tidTestLine;
    t->setSnapShotConfig = ANLS_tidSetShot;
    t->setClass = tidSetClass;
    ANLS_INFO("ANLS_tidCreate done!\n");
    *object = t;
    return 0;
}
