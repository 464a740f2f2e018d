// The gate design: scene, calibration, module, rule, snapshot, test-line, class and console
// commands, and the conversion of result section 0 into the packet with its lane records, events,
// vehicles, other objects and plates.
#include "app/anls/GateDesign.h"

#include <cstring>

#include "app/anls/AnlsLog.h"
#include "app/anls/ModuleRecords.h"
#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/dsp/utils_conv.h"

namespace anls {
namespace {

using Zorvan::Intelli::SceneStruct;
using Zorvan::Intelli::SceneTrafficDetail;

// Application type, then the gate and the ep algorithm type; 0 means that the variant does not
// take the rule. Type 37 is algorithm 23 for gate and refused for ep, type 38 is algorithm 20 for
// ep and refused for gate. A new row also needs a case in fillRule and a row in kGateResults, or
// its rules are refused and its results fall back to type 34.
const GateTypeRow kGateTypes[] = {
    {34, 5, 5},   {37, 23, 0},  {38, 0, 20},  {39, 9, 9},   {41, 7, 7},   {42, 8, 8},
    {43, 10, 10}, {46, 0, 6},   {48, 15, 15}, {49, 16, 16}, {50, 13, 13}, {52, 12, 12},
    {54, 17, 17}, {57, 11, 11}, {58, 0, 14},  {70, 21, 0},  {79, 19, 19}, {86, 22, 22},
};

// Result algorithm type -> application type; gate and ep columns (0: the service has no row).
struct GateResultRow {
    uint8_t alg;
    uint16_t gateApp, epApp;
};
// This is not the plain inverse of kGateTypes: algorithm 24 gives 33 for both variants and
// algorithm 18 gives 65 for gate, while neither 33 nor 65 can be set as a rule.
const GateResultRow kGateResults[] = {
    {5, 34, 34},  {6, 0, 46},   {7, 41, 41}, {8, 42, 42},  {9, 39, 39},  {10, 43, 43}, {11, 57, 57},
    {12, 52, 52}, {13, 50, 50}, {14, 0, 58}, {15, 48, 48}, {16, 49, 49}, {17, 54, 54}, {18, 65, 0},
    {19, 79, 79}, {20, 0, 38},  {21, 70, 0}, {22, 86, 86}, {23, 37, 0},  {24, 33, 33},
};

// kObjects must stay at least twice kEvents, since one event can take two object slots, the
// vehicle and its plate, and nextObject does not check the bound.
enum { kLanes = 4, kEvents = 32, kObjects = 64, kIdsPerEvent = ANLS_EVENT_OBJ_IDS, kParts = 8 };

// Storage behind the packet: the packet, its events and its objects point into these arrays, and
// the next accepted result overwrites them under the lock. objects, extras, country and plateText
// are indexed by object, while events, idLists and parts are indexed by event.
struct GatePriv : SvcCore {
    const GateVariant* v = nullptr;
    uint8_t lanes[kLanes][ANLS_LIST_B_SIZE];
    VideoAnalyseEvent events[kEvents];
    VideoAnalyseObject objects[kObjects];
    uint32_t idLists[kEvents][kIdsPerEvent];
    uint8_t extras[kObjects][ANLS_ATTR_SIZE];
    uint8_t parts[kEvents][kParts][64];
    uint8_t country[kObjects][12];
    char plateText[kObjects][64];
    uint8_t extra[TRAFFIC_EXTRA_BYTES];
};

GatePriv* privOf(VideoAnalyser* t) {
    return privAs<GatePriv>(t);
}

// The private record or null after the variant's wrong-parameter or private-record text.
template <typename... A>
GatePriv* checked(VideoAnalyser* thiz, bool argsOk, const char* wrong, const char* privNull,
                  A... args) {
    GatePriv* p = privOf(thiz);
    // A wrong argument is reported before a missing private record. The text in wrong is a printf
    // format that receives the variant's word, thiz and then args, so a caller's extra arguments
    // must match the remaining conversions in number, order and type; privNull takes a single
    // word.
    if (thiz == nullptr || !argsOk) {
        // The word lives behind the private record, which may be missing at this point, hence the
        // fixed fallback.
        const char* w = p != nullptr ? p->v->word : "gate";
        ANLS_ERR(wrong, w, static_cast<void*>(thiz), args...);
        return nullptr;
    }
    if (p == nullptr) {
        ANLS_ERR(privNull, "gate");
        return nullptr;
    }
    return p;
}

template <typename Body>
int send(GatePriv* p, uint32_t tag, Cmd<Body>& msg, const char* op) {
    // The length handed over is that of the body alone, without the header in front of it. A
    // failed post returns the code of cmdPost unchanged, so the setters built on this can return
    // non-zero values other than -1.
    int rc = cmdPost(p->node, tag, &msg, sizeof msg.body);
    if (rc != 0) {
        ANLS_ERR("IVF_nodeExecute(%s) failed!\n", TagText(tag).text);
        return rc;
    }
    ANLS_INFO("ANLS_%s%s succeed\n", p->v->word, op);
    return 0;
}

// ---- setScene -----------------------------------------------------------------------------------

bool laneLine(TrafficLine16& out, const Zorvan::Intelli::ScenePolyline& l, bool required,
              const char* text) {
    // A line that cannot be copied ends setScene when it is required; otherwise it is replaced by
    // an all-zero line and the scene goes on. Left, right and detect lines are required for both
    // variants, pre, post and stop lines for ep alone.
    if (copyLine(out, &l)) return true;
    if (required) {
        ANLS_ERR("%s", text);
        return false;
    }
    ANLS_WARN("%s", text);
    // Cleared so that nothing copyLine may have left in the line goes out as if it were valid.
    out = TrafficLine16{};
    return true;
}

// Fills one complete scene body and posts it at the very end, so a scene refused on the way has
// posted nothing. Lane lines and, for ep, the two boundaries can refuse it; missing speed limits
// or people areas are logged and left out.
int ANLS_gateSetScene(VideoAnalyser* thiz, const void* scene) {
    GatePriv* p =
        checked(thiz, scene != nullptr, "ANLS_%sSetScene thiz:%p, scene:%p: wrong parameter!\n",
                "ANLS_%sSetScene thiz->priv is NULL!\n", scene);
    if (p == nullptr) return -1;
    const GateVariant& v = *p->v;
    const auto* s = static_cast<const SceneStruct*>(scene);
    const SceneTrafficDetail& t = s->detail.traffic;
    if (t.type >= 2) {
        ANLS_WARN("nonSupport secene!");
        return -1;
    }
    ANLS_INFO("trackFrameMode:%d, sceneType:%d.\n", s->trackFrameMode, t.type);
    // A lane count without a lane array is refused, but zero lanes with a null array is accepted,
    // as the loops over lanes then do not run.
    if (t.laneNumber != 0 && t.lanes == nullptr) {
        ANLS_ERR("ANLS_%sSetScene: traffic lane is NULL!\n", v.word);
        return -1;
    }
    uint32_t lanes = t.laneNumber;
    // Surplus lanes are dropped, not refused: six lanes give laneNum 4 with the first four. The
    // cut count also bounds the speed-limit loop further down.
    if (lanes > kLanes) {
        ANLS_WARN("numoflane:%d, over range.", static_cast<int>(lanes));
        lanes = kLanes;
    }
    Cmd<GateSceneBody> msg;
    GateSceneBody& b = msg.body;
    b.laneNum = static_cast<uint16_t>(lanes);
    for (uint32_t i = 0; i < lanes; ++i) {
        const Zorvan::Intelli::SceneLane& l = t.lanes[i];
        TrafficLane& w = b.lanes[i];
        w.laneNumber = static_cast<uint8_t>(l.laneNumber);
        w.afterDetectLine = l.afterDetectLine;
        w.leftType = l.leftLineType;
        w.rightType = l.rightLineType;
        if (!laneLine(w.left, l.leftLine, true, "Copy left line faild.\n") ||
            !laneLine(w.right, l.rightLine, true, "Copy right line faild.\n") ||
            !laneLine(w.pre, l.preLine, v.ep, "Copy preline faild.\n") ||
            !laneLine(w.post, l.postLine, v.ep, "Copy postline failed.\n") ||
            !laneLine(w.detect, l.detectLine, true, "Copy detectline faild.\n") ||
            !laneLine(w.stop, l.stopLine, v.ep, "Copy stopline faild.\n"))
            return -1;
        w.directionMask = static_cast<uint8_t>(l.directionMask);
        // Derived from the copied left line, so it has to follow the laneLine calls. A line from
        // y1 = 900 to y2 = 200 gives mode 1, one from 200 to 900 gives 0, and equal heights give
        // 1.
        w.mode = w.left.y2 <= w.left.y1 ? 1 : 0;
        ANLS_INFO(
            "laneNumber:%d{\nleftType: %d, start(%d, %d), end(%d, %d)\nrightType:%d, start(%d, "
            "%d), end(%d, %d)\n"
            "directionMask:%d, mode:%d} \n",
            w.laneNumber, w.leftType, w.left.x1, w.left.y1, w.left.x2, w.left.y2, w.rightType,
            w.right.x1, w.right.y1, w.right.x2, w.right.y2, w.directionMask, w.mode);
    }
    if (v.ep) {
        if (!copyLine(b.leftBoundary, t.leftBoundary)) {
            ANLS_ERR("Copy leftBoundary failed.\n");
            return -1;
        }
        if (!copyLine(b.rightBoundary, t.rightBoundary)) {
            ANLS_ERR("Copy rightBoundary failed.\n");
            return -1;
        }
    }
    if (t.speedLimits == nullptr) {
        ANLS_WARN("pSpeedLimit is Null.\n");
    } else {
        // The array comes without a count of its own: the caller must supply at least as many
        // speed limits as there are lanes after the cut to four.
        for (uint32_t i = 0; i < lanes; ++i) {
            const Zorvan::Intelli::SceneSpeedLimit& sl = t.speedLimits[i];
            TrafficSpeedLimit& w = b.speeds[i];
            w.laneNumber = sl.laneNumber;
            w.differCarSize = sl.differCarSize;
            // With separate limits the small-car values take the main fields and the general
            // values move to the big-car fields. A maxSpeed of 80 with smallCarMaxSpeed 100
            // becomes maxSpeed 100 and bigMaxSpeed 80; without the flag, 80 goes to maxSpeed.
            if (sl.differCarSize != 0) {
                w.maxSpeed = sl.smallCarMaxSpeed, w.minSpeed = sl.smallCarMinSpeed;
                w.bigMaxSpeed = sl.maxSpeed, w.bigMinSpeed = sl.minSpeed;
            } else {
                w.maxSpeed = sl.maxSpeed, w.minSpeed = sl.minSpeed;
            }
            // A 0 in the main field stands for no limit given and is replaced by defaults, 180 and
            // 160 at the top, 1 and 1 at the bottom. The main field alone is tested, so the
            // big-car value is set along with it.
            if (w.maxSpeed == 0) w.maxSpeed = 180, w.bigMaxSpeed = 160;
            if (w.minSpeed == 0) w.minSpeed = 1, w.bigMinSpeed = 1;
            ANLS_INFO("i:%u,laneNumber:%u,differCarSize:%u,Speed(%u,%u),bigCarSpeed(%u,%u)\n", i,
                      w.laneNumber, w.differCarSize, w.maxSpeed, w.minSpeed, w.bigMaxSpeed,
                      w.bigMinSpeed);
        }
    }
    uint32_t areas = t.peopleDetectAreaNumber;
    if (areas > 4) {
        ANLS_WARN("peopleDetectAreaNumber:%d, over range.", static_cast<int>(areas));
        areas = 4;
    }
    // Unlike a missing lane array, a missing area array does not refuse the scene: the count drops
    // to 0, which also keeps the loop below off the null pointer.
    if (areas != 0 && t.peopleDetectArea == nullptr) {
        ANLS_WARN("pPedestrainDetectArea is Null.\n");
        areas = 0;
    }
    b.peopleAreaNum = areas;
    for (uint32_t i = 0; i < areas; ++i) {
        cutRegion30(b.peopleAreas[i], t.peopleDetectArea[i].count, t.peopleDetectArea[i].points);
        for (uint32_t k = 0; k < b.peopleAreas[i].num; ++k)
            ANLS_DBG("peopleDetectArea[%d].points[%d] = (%d, %d)\n", static_cast<int>(i),
                     static_cast<int>(k), b.peopleAreas[i].pts[k].x, b.peopleAreas[i].pts[k].y);
    }
    b.cameraHeight = t.cameraHeight;
    b.cameraDistance = t.cameraDistance;
    b.nearPoint = t.nearPoint;
    b.farPoint = t.farPoint;
    // Distances are sent multiplied by 100, and the cast cuts a remaining fraction instead of
    // rounding it: 12 is sent as 1200.
    b.nearDistance = static_cast<uint32_t>(t.nearDistance * 100);
    b.farDistance = static_cast<uint32_t>(t.farDistance * 100);
    b.sceneFlags = plateSceneFlags(t);
    b.trackFrameMode = s->trackFrameMode;
    b.sceneType = t.type;
    if (t.provincePrefix != nullptr) {
        b.provNum = copyProvince(b.provPrefix, t.provincePrefix);
        ANLS_INFO("ANLS_%sSetScene numOfProv:%d, provPrefix:%s.\n", v.word, b.provNum,
                  b.provPrefix);
    }
    // The body's field has four bytes and no room for a terminator, so the text is first put into
    // a zeroed five-byte buffer. A two-letter code is thereby padded with two zeros, a four-letter
    // code fills the field, and the log below still prints a terminated string.
    char country[5] = {};
    if (t.countryArea != nullptr) std::memcpy(country, t.countryArea, strnlen(t.countryArea, 4));
    std::memcpy(b.countryArea, country, 4);
    ANLS_INFO(
        "sceneCfg: cameraHeight:%u, cameraDistance:%u, nearPoint:%u.\nnearDistance:%u, "
        "farPoint:%u, "
        "farDistance:%u.\n",
        b.cameraHeight, b.cameraDistance, b.nearPoint, b.nearDistance, b.farPoint, b.farDistance);
    ANLS_INFO("sceneCfg: sceneflag:0x%x, countryArea:%s\n", b.sceneFlags, country);
    return send(p, IVF_TAG('I', 'S', 'C', 'E'), msg, "SetScene");
}

// ---- setCalibrateArea, setModuleConfig ----------------------------------------------------------

int ANLS_gateSetCalibrateArea(VideoAnalyser* thiz, uint32_t count, const void* areas) {
    // Exactly one area is accepted, so a count of 0 is an error here and not a way to clear the
    // calibration.
    GatePriv* p =
        checked(thiz, count == 1 && areas != nullptr,
                "ANLS_%sSetCalibrateArea thiz:%p, area:%p: count:%d, wrong parameter!\n",
                "ANLS_%sSetCalibrateArea thiz->priv is NULL!\n", areas, static_cast<int>(count));
    if (p == nullptr) return -1;
    const auto* a = static_cast<const Zorvan::Intelli::CalibrateAreaStruct*>(areas);
    Cmd<TrafficCaliBody> msg;
    TrafficCaliBody& b = msg.body;
    cutRegion30(b.area, a->pointNumber, a->points);
    for (uint32_t i = 0; i < b.area.num; ++i)
        ANLS_INFO("calibrate:Point[%u]:(%d,%d).\n", i, b.area.pts[i].x, b.area.pts[i].y);
    // At most two calibration lines are sent: five staffs give the first two, and a null list
    // gives 0 whatever its count says, so the loop below cannot follow a null pointer.
    b.lineNum = a->staffs == nullptr ? 0 : (a->staffNumber > 2 ? 2 : a->staffNumber);
    for (uint32_t i = 0; i < b.lineNum; ++i) {
        const auto& s = a->staffs[i];
        GateCaliLine& l = b.lines.gate[i];
        l.type = s.type;
        l.x1 = static_cast<int16_t>(s.startX), l.y1 = static_cast<int16_t>(s.startY);
        l.x2 = static_cast<int16_t>(s.endX), l.y2 = static_cast<int16_t>(s.endY);
        l.length = static_cast<uint32_t>(s.length);
        ANLS_INFO("CalibrateLine[%u]: type:%d, start(%d,%d),end(%d,%d), length:%u.\n", i,
                  static_cast<int>(l.type), l.x1, l.y1, l.x2, l.y2, l.length);
    }
    return send(p, IVF_TAG('S', 'C', 'A', 'L'), msg, "SetCalibrateArea");
}

// Packs module settings into 16 bits; bits 1 and 2 stay 0. Example: attributes 0x11, categoryMask
// 0, plateAnalyseMode 2 and diffZeroOrD 1 set bits 12 and 0 from the attributes, bit 3, bit 6 and
// bit 8, which makes 0x1149.
uint16_t gateEpFlags(const Zorvan::Intelli::ModuleStruct& m) {
    auto bit = [](uint32_t v, int n) { return (v >> n) & 1u; };
    uint32_t a = m.attributes, f = 0;
    f |= bit(a, 4) << 0;
    // This bit is inverted: it is set when bit 2 of categoryMask is clear.
    f |= (bit(m.categoryMask, 2) == 0 ? 1u : 0u) << 3;
    // The mode becomes one bit out of four: modes 0 to 3 set bit 4, 5, 6 or 7, and a larger mode
    // sets none of them.
    if (m.plateAnalyseMode <= 3) f |= 1u << (4 + m.plateAnalyseMode);
    f |= (m.diffZeroOrD == 1 ? 1u : 0u) << 8;
    f |= bit(a, 6) << 9;
    f |= bit(a, 7) << 10;
    f |= bit(a, 8) << 11;
    f |= bit(a, 0) << 12;
    f |= bit(a, 1) << 13;
    f |= bit(a, 9) << 14;
    f |= bit(a, 10) << 15;
    return static_cast<uint16_t>(f);
}

// One module record is used: count has to be non-zero, but records after the first are not read.
// The record's type must be 2 or 5.
int ANLS_gateSetModuleConfig(VideoAnalyser* thiz, uint32_t count, const void* configs) {
    GatePriv* p = privOf(thiz);
    if (thiz == nullptr || configs == nullptr || count == 0) {
        ANLS_ERR("ANLS_%sSetModuleConfig, wrong param,thiz:%p, config:%p.\n",
                 p != nullptr ? p->v->word : "gate", static_cast<void*>(thiz), configs);
        return -1;
    }
    if (p == nullptr) {
        ANLS_ERR("ANLS_gateSetModuleConfig thiz->priv is NULL!\n");
        return -1;
    }
    const auto* m = static_cast<const Zorvan::Intelli::ModuleStruct*>(configs);
    if (m->type != 2 && m->type != 5) {
        ANLS_ERR("%s SetMoudleConfig ,config->type(%d) wrong,\n", p->v->word, m->type);
        return -1;
    }
    Cmd<GateModuleBody> msg;
    GateModuleBody& b = msg.body;
    b.preset[0] = 60, b.preset[1] = 20, b.preset[2] = 200, b.preset[3] = 100;
    uint32_t n = m->detectRegionPoints == nullptr ? 0 : m->detectRegionPointNumber;
    // The region is reduced to its bounding box, so the shape of the polygon is lost. Points
    // (100,200), (900,150) and (500,800) give left 100, top 150, right 900, bottom 800. With fewer
    // than two points, or a null list, the box spans 0 to 1023 on both axes.
    if (n < 2) {
        ANLS_WARN("detectRegion pointNumber:%d.\n", static_cast<int>(n));
        b.left = 0, b.top = 0, b.right = 1023, b.bottom = 1023;
    } else {
        int32_t l = m->detectRegionPoints[0].x, r = l, tp = m->detectRegionPoints[0].y, bt = tp;
        for (uint32_t i = 1; i < n; ++i) {
            const auto& pt = m->detectRegionPoints[i];
            l = pt.x < l ? pt.x : l, r = pt.x > r ? pt.x : r;
            tp = pt.y < tp ? pt.y : tp, bt = pt.y > bt ? pt.y : bt;
        }
        b.left = static_cast<int16_t>(l), b.top = static_cast<int16_t>(tp);
        b.right = static_cast<int16_t>(r), b.bottom = static_cast<int16_t>(bt);
    }
    b.gateEpFlags = gateEpFlags(*m);
    b.categoryBit6 = static_cast<uint8_t>((m->categoryMask >> 6) & 1u);
    ANLS_INFO(
        "Pass,categoryMask:0x%x,\nattributes:0x%x,\nactionMask:0x%x,\nplateAnalyseMode:%d,"
        "\ndiffZeroOrD:%d.\n"
        "gateEpFlags:%d.\n",
        m->categoryMask, m->attributes, m->actionMask, m->plateAnalyseMode, m->diffZeroOrD,
        b.gateEpFlags);
    return send(p, IVF_TAG('I', 'S', 'C', 'N'), msg, "SetModuleConfig");
}

// ---- setRuleConfig ------------------------------------------------------------------------------

// The type-specific part of an entry; false for a type the variant does not take.
bool fillRule(const GateVariant& v, const uint8_t* r, GateRuleEntry& e) {
    // r is a raw rule record whose layout depends on the type in byte 2; snapMotorcycle, for one,
    // is at byte 61 for type 34 and at byte 76 for type 39. The table is asked first, so a type
    // the variant lacks is refused before its bytes are interpreted. Fields that a case does not
    // set keep the zero given by the caller's memset.
    uint32_t type = r[2];
    int alg = gateAlgType(v, type);
    if (alg == 0) return false;
    e.algType = static_cast<uint8_t>(alg);
    uint8_t* q = e.params;
    switch (type) {
        case 34:
            e.snapMotorcycle = r[61];
            q[0] = r[56];
            break;
        case 37: {
            e.snapMotorcycle = r[60];
            uint16_t delay = readAt<uint16_t>(r, 34), interval = readAt<uint16_t>(r, 36);
            writeAt<uint16_t>(q, 0, delay);
            writeAt<uint16_t>(q, 2, interval);
            q[4] = r[56], q[5] = r[57];
            ANLS_INFO("TrafficJam delay:%d, interval:%d, lineMargin:%d ,lineMarginEnd:%d.\n", delay,
                      interval, r[56], r[57]);
            break;
        }
        case 38:
        case 58:
        case 50:
        case 52:
            e.snapMotorcycle = r[76];
            break;
        case 39:
            // The scale is reversed for the algorithm: 0 becomes 10, 3 becomes 7 and 10 becomes 0.
            // A value above 10 would wrap in the byte, so it is logged and replaced by 5, and the
            // rule is still taken.
            if (r[56] <= 10) {
                e.sensitivity = static_cast<uint8_t>(10 - r[56]);
            } else {
                e.sensitivity = 5;
                ANLS_ERR("invalid trafficCrossLane sensitivity:%d.\n", r[56]);
            }
            e.snapMotorcycle = r[76];
            break;
        case 41:
        case 42:
            e.sensitivity = r[33];
            e.snapMotorcycle = r[56];
            break;
        case 43:
            // For ep the byte is not read and sensitivity stays 0.
            if (!v.ep) {
                e.sensitivity = r[77];
                ANLS_INFO("videoAnalyseTrafficRetrograde sensitivity:%d\n", r[77]);
            }
            e.snapMotorcycle = r[78];
            break;
        case 46: {
            e.snapMotorcycle = r[76];
            AnlsRegion30 region;
            // The record holds a count at byte 40 and a pointer at byte 48, so the caller's point
            // array must still be valid during this call. The region is built in a properly
            // aligned local and then copied, because params is addressed as plain bytes; params
            // must be at least as large as the region.
            cutRegion30(region, readAt<uint32_t>(r, 40), readAt<const void*>(r, 48));
            std::memcpy(q, &region, sizeof region);
            break;
        }
        case 48:
            e.snapMotorcycle = r[43];
            q[0] = r[33], q[1] = r[35], q[2] = r[36];
            break;
        case 49:
            e.snapMotorcycle = r[43];
            q[0] = r[34], q[1] = r[35], q[2] = r[37];
            break;
        case 54: {
            e.snapMotorcycle = r[47];
            uint16_t follow = readAt<uint16_t>(r, 34);
            // The limit is one byte in the record but a 16-bit word in params. The two groups of
            // four bytes that follow come from bytes 39 to 42 and 43 to 46 and land at offsets 4
            // and 8.
            writeAt<uint16_t>(q, 0, r[33]);
            writeAt<uint16_t>(q, 2, follow);
            std::memcpy(q + 4, r + 39, 4);
            std::memcpy(q + 8, r + 43, 4);
            ANLS_INFO("pedestrainFirst: speed_limit:%d follow_time:%d.\n", r[33], follow);
            for (int i = 0; i < 4; ++i) {
                ANLS_DBG("pedestrainDirMask[%d]=0x%x\n", i, r[39 + i]);
                ANLS_DBG("pedestrainTrigTargets[%d]=0x%x\n", i, r[43 + i]);
            }
            break;
        }
        case 57:
            e.snapMotorcycle = r[63];
            break;
        case 70:
            e.snapMotorcycle = r[60];
            q[0] = r[56];
            break;
        case 79:
            e.sensitivity = r[67];
            e.snapMotorcycle = r[66];
            break;
        case 86: {
            writeAt<uint16_t>(q, 0, r[99]);
            uint16_t n = readAt<uint16_t>(r, 112);
            const auto* types = readAt<const uint32_t*>(r, 104);
            // A null list counts as empty and a long one is cut to 24 types. With the types
            // starting at offset 4 and two bytes each, 24 of them end at byte 52 of params. The
            // list is read through the caller's pointer, so it must be valid during the call.
            if (types == nullptr) n = 0;
            if (n > 24) n = 24;
            writeAt<uint16_t>(q, 2, n);
            for (uint16_t i = 0; i < n; ++i)
                writeAt<uint16_t>(q, 4 + 2 * i,
                                  static_cast<uint16_t>(UTILS_convVehicleTypeBack(types[i])));
            break;
        }
        default:
            return false;
    }
    return true;
}

int ANLS_gateSetRuleConfig(VideoAnalyser* thiz, uint32_t count, const void* rules) {
    GatePriv* p = privOf(thiz);
    // A count of 0 is valid, even with a null pointer, and posts a rule set with count 0. The
    // upper bound protects the fixed rules array of the message.
    if (thiz == nullptr || count > GATE_MAX_RULES || (count >= 1 && rules == nullptr)) {
        ANLS_ERR("ANLS_%sSetRuleConfig thiz:%p, config:%p, count: %d: wrong parameter!\n",
                 p != nullptr ? p->v->word : "gate", static_cast<void*>(thiz), rules,
                 static_cast<int>(count));
        return -1;
    }
    if (p == nullptr) {
        ANLS_ERR("ANLS_gateSetShot thiz->priv is NULL!\n");
        return -1;
    }
    Cmd<GateRuleBody> msg;
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const auto* r = static_cast<const uint8_t*>(rules) + 512 * i;
        // The slot is chosen by n, not by i, so refused rules leave no gaps: if the second of
        // three is refused, the first and third go to slots 0 and 1. As n never passes i, the
        // index stays below the checked count.
        GateRuleEntry& e = msg.body.rules[n];
        std::memset(&e, 0, sizeof e);
        e.enable = r[1];
        e.ruleId = r[0];
        e.param5 = r[12];
        e.laneNumber = r[32];
        ANLS_INFO("ruleType:%d\n", r[2]);
        if (!fillRule(*p->v, r, e)) {
            ANLS_WARN("Wrong rule type(%d)\n", r[2]);
            // The whole body is posted, including slots past count, so a refused rule that was the
            // last one would otherwise travel along half filled.
            std::memset(&e, 0, sizeof e);
            continue;
        }
        ANLS_INFO(
            "ruleType         = %d\nenable           = %d\nruleId           = %d\nsensitivity      "
            "= %d\n"
            "snapMotorcycle   = %d\nlaneNumber       = %d\n",
            e.algType, e.enable, e.ruleId, e.sensitivity, e.snapMotorcycle, e.laneNumber);
        ++n;
    }
    // If all rules were refused, the message still goes out with count 0 and the call can succeed;
    // the snapshot setters return -1 in the same case.
    msg.body.count = n;
    return send(p, IVF_TAG('I', 'S', 'E', 'T'), msg, "SetRuleConfig");
}

// ---- snapshot settings --------------------------------------------------------------------------

int gateSetSnapTimes(VideoAnalyser* thiz, uint32_t count, const void* times) {
    GatePriv* p = checked(thiz, times != nullptr || count == 0,
                          "ANLS_%sSetShot thiz:%p, config:%p: wrong parameter!\n",
                          "ANLS_%sSetShot thiz->priv is NULL!\n", times);
    if (p == nullptr) return -1;
    Cmd<GateShotBody> msg;
    // The callback translates application types for the shared filler with the snapshot variant of
    // the lookup, and gives 0 after logging when the type is not supported.
    uint32_t n = fillSnapTimes(msg.body.entries, GATE_MAX_RULES, times, count, [p](uint32_t type) {
        int alg = gateSnapAlgType(*p->v, type);
        if (alg == 0) ANLS_ERR("Not Support snapParam of RuleType(%d)!\n", static_cast<int>(type));
        return alg;
    });
    // An empty result is an error and posts nothing, so this call cannot be used to clear earlier
    // settings, even though count 0 passes the parameter check.
    if (n == 0) {
        ANLS_WARN("Shot Param Sets Num 0!\n");
        return -1;
    }
    msg.body.count = n;
    return send(p, IVF_TAG('S', 'H', 'O', 'T'), msg, "SetShot");
}

int gateSetSnapShotConfig(VideoAnalyser* thiz, uint32_t count, const void* configs) {
    // Entries are written without a further bound check below, so the limit on count is what keeps
    // them inside the message. This path fills the same body as gateSetSnapTimes and posts it
    // under the same tag.
    GatePriv* p = checked(thiz, count <= GATE_MAX_RULES && (configs != nullptr || count == 0),
                          "ANLS_%sSetShot thiz:%p, config:%p, count: %d: wrong parameter!\n",
                          "ANLS_%sSetShot thiz->priv is NULL!\n", configs, static_cast<int>(count));
    if (p == nullptr) return -1;
    const auto* rec = static_cast<const Zorvan::Intelli::SnapShotConfigRecord*>(configs);
    Cmd<GateShotBody> msg;
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const auto& c = rec[i];
        ANLS_INFO("ruleId:%d, ruleType:%d, total:%d, percent:%d\n", c.ruleId,
                  static_cast<int>(c.ruleType), static_cast<int>(c.total), c.percent);
        int alg = gateSnapAlgType(*p->v, c.ruleType);
        if (alg == 0) {
            ANLS_ERR("Not Support snapParam of RuleType(%d)!\n", static_cast<int>(c.ruleType));
            continue;
        }
        // n advances here alone, after the type was accepted, so the entries sent are contiguous
        // and n ends as their count.
        TrafficShotEntry& e = msg.body.entries[n++];
        e.total = static_cast<int32_t>(c.total);
        e.ruleId = c.ruleId;
        e.algType = static_cast<uint8_t>(alg);
    }
    if (n == 0) {
        ANLS_WARN("Shot Param Sets Num 0!\n");
        return -1;
    }
    msg.body.count = n;
    return send(p, IVF_TAG('S', 'H', 'O', 'T'), msg, "SetShot");
}

// ---- test line, class, console, release ---------------------------------------------------------

int ANLS_gateGetCalibrateLineLength(VideoAnalyser* thiz, uint32_t type, uint64_t start,
                                    uint64_t end, float* length, uint32_t) {
    GatePriv* p =
        checked(thiz, length != nullptr,
                "ANLS_%sGetCalibrateLineLength thiz:%p, length:%p, wrong parameter!\n",
                "ANLS_%sGetCalibrateLineLength thiz->priv is NULL!\n", static_cast<void*>(length));
    return p == nullptr ? -1 : trafficTestLine(p->node, p->v->word, type, start, end, length);
}

int ANLS_gateSetClass(VideoAnalyser* thiz, const void* cls) {
    GatePriv* p =
        checked(thiz, cls != nullptr, "ANLS_%sSetClass thiz:%p, config:%p: wrong parameter!\n",
                "ANLS_%sSetClass thiz->priv is NULL!\n", cls);
    return p == nullptr ? -1 : trafficSetClass(p->node, p->v->word, cls);
}

const char* const kGateHelp[] = {"dsp help                         :get help info."};

int gateConsole(VideoAnalyser* thiz, int argc, char** argv) {
    // Nothing is refused here: the error texts are chosen for the variant and handed to
    // trafficConsole together with thiz and a node that may be null. Without a private record the
    // gate texts are used.
    GatePriv* p = privOf(thiz);
    const bool ep = p != nullptr && p->v->ep;
    ConsoleTexts t{
        ep ? "ANLS_epConsole thiz:%p, argv:%p: wrong parameter!\n"
           : "ANLS_gateConsole thiz:%p, argv:%p: wrong parameter!\n",
        ep ? "ANLS_epDebug thiz->priv is NULL!\n" : "ANLS_gateDebug thiz->priv is NULL!\n",
        ep ? "ANLS_epDebug succeed\n" : "ANLS_gateDebug succeed\n",
        kGateHelp,
        1,
        false};
    return trafficConsole(thiz, p != nullptr ? p->node : nullptr, argc, argv, t);
}

int gateRelease(VideoAnalyser* thiz) {
    ANLS_INFO("ANLS_gateRelease \n");
    return releaseSvc<GatePriv>(thiz, "thiz is NULL!\n", "thiz->priv is NULL!\n");
}

// ---- result conversion --------------------------------------------------------------------------

// The records of a result are cleared once, for the events it holds, before they are filled.
VideoAnalyseObject& nextObject(GatePriv* p, uint32_t& idx) {
    // Takes the next slot by counting up objectNum and returns its index through idx. There is no
    // bound check: the limit holds because a result is cut to 32 events, each taking at most two
    // of the 64 slots.
    idx = p->packet.objectNum++;
    return p->objects[idx];
}

uint8_t* nextExtra(GatePriv* p, VideoAnalyseObject& o, uint32_t idx) {
    // The attribute block has the same index as its object, so two objects never share one. An
    // object that does not pass through here keeps the null attr left by the clearing of the
    // records.
    uint8_t* ex = p->extras[idx];
    o.attr = reinterpret_cast<VideoAnalyseAttr*>(ex);
    return ex;
}

uint8_t packedBits(const GateAlarm& a) {
    // Four two-bit fields in one byte, smoke below and call above. smokeValid 3, smokeMask 1,
    // callValid 2 and callMask 0 give 3 + 4 + 32 + 0 = 39. The masking with 3 keeps a larger value
    // from spilling into its neighbour.
    return static_cast<uint8_t>((a.smokeValid & 3) | ((a.smokeMask & 3) << 2) |
                                ((a.callValid & 3) << 4) | ((a.callMask & 3) << 6));
}

void writeBoxes(uint8_t* at, const GateAlarm& a) {
    // Eight 32-bit values, 32 bytes in all; takePlate copies the same 32 bytes from the vehicle's
    // block, so the two sizes must change together.
    for (int i = 0; i < 8; ++i) writeAt<int32_t>(at, 4 * i, a.boxes[i]);
}

// Fills the object and its attribute block from one alarm. Parts, boxes, belt, smoke, call and
// shade data are written for gate alone; for ep those bytes stay 0 from the clearing at the start
// of the conversion.
void takeVehicle(GatePriv* p, const GateAlarm& a, uint32_t ev, VideoAnalyseObject& o,
                 uint32_t idx) {
    const bool gate = !p->v->ep;
    o.kind = ANLS_OBJ_VEHICLE;
    o.id = o.relatedId = a.objId;
    o.x1 = a.left, o.y1 = a.top, o.x2 = a.right, o.y2 = a.bottom;
    o.cx = a.cx, o.cy = a.cy;
    writeAt<uint8_t>(&o, kObjSpeed, a.speed);
    setObjColour(o, a.colour);
    o.released = trafficState(a.state);
    uint8_t* ex = nextExtra(p, o, idx);
    writeAt<uint32_t>(ex, kExVehType, UTILS_convVehicleType(static_cast<uint32_t>(a.vehicleType)));
    writeAt<uint16_t>(ex, kExLogo, a.logo);
    writeAt<uint16_t>(ex, kExSeries, a.series);
    writeAt<uint16_t>(ex, kExModelYear, a.modelYear);
    if (gate) {
        uint32_t parts = cutCount(a.partNum, kParts, "vehicle parts");
        for (uint32_t i = 0; i < parts; ++i) {
            uint8_t* it = p->parts[ev][i];
            // Only the first 20 bytes of an item are ever written: the rest stays zero from
            // creation.
            const GatePart& gp = a.parts[i];
            writeAt<int32_t>(it, 0, gp.left);
            writeAt<int32_t>(it, 4, gp.top);
            writeAt<int32_t>(it, 8, gp.right);
            writeAt<int32_t>(it, 12, gp.bottom);
            writeAt<uint32_t>(it, 16, UTILS_convPosType(gp.position));
        }
        ex[kExPartNum] = static_cast<uint8_t>(parts);
        // The event's row of parts is not cleared between results, so items past the count in
        // kExPartNum can hold values of an earlier one. A reader must stop at that count. The
        // pointer is set even when the count is 0.
        writeAt<void*>(ex, kExParts, p->parts[ev]);
        writeBoxes(ex + kExBoxes, a);
        ex[kExBelt] = a.beltValid;
        ex[kExBelt + 1] = a.beltMask;
        ex[kExPacked] = packedBits(a);
        ex[kExShadeValid] = a.shadeValid & 3;
        ex[kExShadeMask] = a.shadeMask & 3;
        ANLS_DBG(
            "safeBletValid:%d, safeBletMask:%d,smokeValid:%d, smokeMask:%d,PhoneCallValid:%d, "
            "PhoneCallMask:%d,"
            "sunShadeValid:%d, sunShadeMask:%d.\n",
            a.beltValid, a.beltMask, a.smokeValid, a.smokeMask, a.callValid, a.callMask,
            a.shadeValid, a.shadeMask);
    }
    ANLS_DBG(
        "[alarm_vehicle]vehicleId:%d, state:%d, mainColor(b[%d]g[%d]r[%d])\ncategory:%d, "
        "vehicleCentroid(%d, %d), "
        "boundingBox left:%d, right:%d, top:%d, bottom:%d\nvehicleLogoIndex:%u, vehicletype:%u, "
        "vehicleSerIndex:%u, vehicleSerModelYearIndex:%u, speed:%u.\n",
        static_cast<int>(a.objId), o.released, a.colour & 0xff, (a.colour >> 8) & 0xff,
        (a.colour >> 16) & 0xff, o.objClass, o.cx, o.cy, o.x1, o.x2, o.y1, o.y2, a.logo,
        readAt<uint32_t>(ex, kExVehType), a.series, a.modelYear, a.speed);
}

void takeOther(GatePriv* p, const GateAlarm& a, VideoAnalyseObject& o, uint32_t idx) {
    o.kind = static_cast<uint8_t>(UTILS_convAlgObjType(a.objType));
    o.id = o.relatedId = a.objId;
    o.x1 = a.left, o.y1 = a.top, o.x2 = a.right, o.y2 = a.bottom;
    // The centre is computed from the box here, whereas a vehicle brings its own. With left 100
    // and right 301 the integer division gives 200. The box has to be assigned first.
    o.cx = (o.x1 + o.x2) / 2, o.cy = (o.y1 + o.y2) / 2;
    o.released = trafficState(a.state);
    if (o.kind == ANLS_OBJ_NON_MOTOR) {
        uint8_t* ex = nextExtra(p, o, idx);
        writeAt<uint32_t>(ex, kExNmType, a.nonMotorType);
        ex[kExNmRiders] = static_cast<uint8_t>(a.riders);
        // The helmet value is taken over when there is at least one rider; with none, the hat
        // fields stay 0.
        if (a.riders != 0) {
            // The helmet field in the attribute word and the hat kind byte, where the
            // application's non-motor reader takes them.
            UTILS_NONMOTOR_HAT hat{readAt<uint16_t>(ex, kExNmHatWord), 0};
            // For a non-motor object the alarm's modelYear field carries the helmet value, while
            // takeVehicle reads the same field as a model year.
            UTILS_setNonMotorHat(a.modelYear, &hat);
            writeAt<uint16_t>(ex, kExNmHatWord, hat.attr);
            ex[kExNmHatKind] = hat.hatType;
        }
        // plateOrSpeed also depends on the object: here it is the speed, while for a vehicle the
        // value 3 announces a plate.
        writeAt<uint8_t>(&o, kObjSpeed, static_cast<uint8_t>(a.plateOrSpeed));
        ANLS_DBG("nonMotorType:%d,humanNum:%d,helmet:%d,speed:%d.\n", a.nonMotorType, a.riders,
                 a.modelYear, static_cast<int>(a.plateOrSpeed));
    }
    ANLS_DBG(
        "[alarmObj]objId:%d, state:%d, objType:%d, \nvehicleCentroid(%d, %d), boundingBox left:%d, "
        "right:%d, "
        "top:%d, bottom:%d\n",
        static_cast<int>(a.objId), o.released, o.kind, o.cx, o.cy, o.x1, o.x2, o.y1, o.y2);
}

void takePlate(GatePriv* p, const GateAlarm& a, const uint8_t* vehicleEx, VideoAnalyseObject& o,
               uint32_t idx) {
    o.kind = 5;
    // The plate refers back to its vehicle through relatedId and gets an id of its own by adding a
    // fixed base, so both can stand in the id list of one event.
    o.relatedId = a.objId;
    o.id = a.objId + TRAFFIC_PLATE_ID_BASE;
    o.cx = a.plateCx, o.cy = a.plateCy;
    // The box is rebuilt from centre and size, with integer halves: a centre of 500 and a width of
    // 101 give 450 to 550, so an odd size loses one unit.
    o.x1 = a.plateCx - a.plateW / 2, o.x2 = a.plateCx + a.plateW / 2;
    o.y1 = a.plateCy - a.plateH / 2, o.y2 = a.plateCy + a.plateH / 2;
    uint8_t rgb[3];
    UTILS_plateColorToRgb(a.plateColour, rgb);
    setObjColourRgb(o, rgb);
    o.subType = static_cast<uint8_t>(UTILS_convObjType(a.plateType));
    o.released = trafficState(a.state);
    // All 64 bytes are taken over, so a text that fills them has no terminator and a reader of
    // o.text must stop at 64. The 65-byte local further down adds the terminator for the log.
    std::memcpy(p->plateText[idx], a.plateText, 64);
    o.text = p->plateText[idx];
    writeAt<uint8_t>(&o, kObjEncoding, a.plateEncoding);
    uint8_t* ex = nextExtra(p, o, idx);
    // vehicleEx is the attribute block of the vehicle in the same event, so takeVehicle has to run
    // first; otherwise zeros would be copied.
    if (!p->v->ep && vehicleEx != nullptr) {
        std::memcpy(ex + kExPlateBoxes, vehicleEx + kExBoxes, 32);
        ex[kExPlateBelt] = vehicleEx[kExBelt];
        ex[kExPlateBelt + 1] = vehicleEx[kExBelt + 1];
        ex[kExPlatePacked] = vehicleEx[kExPacked];
    }
    std::memcpy(p->country[idx], a.plateCountry, 12);
    writeAt<void*>(ex, kExPlateCountry, p->country[idx]);
    char text[65] = {}, country[13] = {};
    std::memcpy(text, a.plateText, 64);
    std::memcpy(country, a.plateCountry, 12);
    ANLS_DBG("[text]encodingType:%d, plateNum = %s\n", a.plateEncoding, text);
    ANLS_DBG("countryOfPlate:%s\n", country);
    ANLS_DBG(p->v->ep ? "[alarm_plate]vehicleId:%d, state:%d, "
                        "mainColor(b[%d]g[%d]r[%d])\ncategory:%d, plateCentroid(%d, "
                        "%d), boundingBox left:%d, right:%d, top:%d, bottom:%d\n"
                      : "[alarm_plate]plateId:%d, state:%d, "
                        "mainColor(b[%d]g[%d]r[%d])\ncategory:%d, plateCentroid(%d, "
                        "%d), boundingBox left:%d, right:%d, top:%d, bottom:%d\n",
             static_cast<int>(o.id), o.released, rgb[2], rgb[1], rgb[0], o.subType, o.cx, o.cy,
             o.x1, o.x2, o.y1, o.y2);
}

// Turns section 0 of a result body into the service's packet: head and lanes first, then for each
// event one object and, for a vehicle with a plate, a second one. The lock is taken after the
// parameter checks and released on both ways out, so the packet is not seen half filled by code
// that takes the same lock.
int ANLS_gateRestructResult(VideoAnalyser* thiz, void* body) {
    GatePriv* p = privOf(thiz);
    if (thiz == nullptr || body == nullptr) {
        ANLS_ERR("ANLS_%sRestructResult thiz:%p, pResult:%p: wrong parameter!\n",
                 p != nullptr ? p->v->word : "gate", static_cast<void*>(thiz), body);
        return -1;
    }
    if (p == nullptr) {
        ANLS_ERR("ANLS_gateRestructResult thiz->priv is NULL!\n");
        return -1;
    }
    OSA_mutexLock(p->lock);
    CSection s;
    const GateResultHead* h = nullptr;
    if (!trafficSection0(body, s) || (h = s.at<GateResultHead>(0)) == nullptr) {
        // h is null both when the section could not be opened and when it is too short for the
        // head; the text is for the second case. Either way the packet has not been touched yet
        // and keeps the previous result.
        if (h == nullptr && s.valid())
            ANLS_ERR("traffic section 0 of %u bytes refused\n", s.length());
        OSA_mutexUnlock(p->lock);
        return -1;
    }
    VideoAnalysePacket& pk = p->packet;
    // Has to come before the loops, which count objectNum and eventNum upwards and rely on a fresh
    // start.
    beginPacket(pk, h->frameSeq, platformJiffies());
    std::memset(p->plateText, 0, sizeof p->plateText);
    pk.dataA = p->extra;
    pk.dataALen = trafficExtra(s, sizeof *h, h->dataLen, h->extraLen, p->extra);
    pk.snapFlag = h->mark;
    pk.objects = p->objects;
    pk.events = p->events;
    pk.listNum = cutCount(h->laneNum, kLanes, "traffic lane records");
    pk.listB = p->lanes;
    for (uint32_t i = 0; i < pk.listNum; ++i) trafficLaneRecord(p->lanes[i], h->lanes[i], false);
    // The count is cut twice, first to the 32 events there is storage for, then to the alarms that
    // lie completely in the section. An eventNum of 40 with room for 10 becomes 32 and then 10.
    uint32_t n = h->eventNum > uint32_t{kEvents} ? uint32_t{kEvents} : h->eventNum;
    n = cutCount(n, s.fit(sizeof *h, sizeof(GateAlarm), n), "traffic events in the section");
    std::memset(p->events, 0, sizeof p->events[0] * n);
    std::memset(p->idLists, 0, sizeof p->idLists[0] * n);
    // Objects and attribute blocks are cleared for two per event: three events clear six of each.
    // If an event could ever yield a third object, this factor and kObjects would have to grow, or
    // old values would show through.
    std::memset(p->objects, 0, sizeof p->objects[0] * 2 * n);
    std::memset(p->extras, 0, sizeof p->extras[0] * 2 * n);
    for (uint32_t ev = 0; ev < n; ++ev) {
        GateAlarm a;
        // Alarm ev starts at the head's size plus ev times the alarm's size. It is copied into a
        // local because the section is plain bytes with no promise of alignment.
        std::memcpy(&a, s.data() + sizeof *h + sizeof a * ev, sizeof a);
        VideoAnalyseEvent& e = p->events[ev];
        e.ruleId = static_cast<uint8_t>(a.ruleId);
        e.ruleType = static_cast<uint8_t>(gateAppType(*p->v, a.algType));
        e.indexInGroup = static_cast<int8_t>(a.indexInGroup);
        e.svc3 = static_cast<uint8_t>(a.byte3);
        e.eventKind = static_cast<uint8_t>(a.mark);
        ANLS_INFO("indexInGroup:%d, ruleId:%d, alrtEvt->ruleType:%d, mark:%u, EventMark:%u.\n",
                  e.indexInGroup, e.ruleId, e.ruleType, pk.snapFlag, e.eventKind);
        uint32_t idx = 0;
        VideoAnalyseObject& o = nextObject(p, idx);
        uint32_t* ids = p->idLists[ev];
        ids[0] = a.objId;
        e.objNumOfEvent = 1;
        if (a.objType == ANLS_OBJ_VEHICLE) {
            takeVehicle(p, a, ev, o, idx);
            // With vehicle 7 as the first event, the vehicle takes object 0 and the plate object
            // 1. The id list becomes 7 and 7 + TRAFFIC_PLATE_ID_BASE with a count of 2; without
            // the plate it holds just the 7. idx must stay the vehicle's index, as takePlate reads
            // that block.
            if (a.plateOrSpeed == 3) {
                uint32_t pidx = 0;
                VideoAnalyseObject& plate = nextObject(p, pidx);
                takePlate(p, a, p->extras[idx], plate, pidx);
                ids[1] = plate.id;
                e.objNumOfEvent = 2;
            }
        } else {
            takeOther(p, a, o, idx);
        }
        e.objIds = ids;
        e.objectId = a.objId;
        ++pk.eventNum;
    }
    OSA_mutexUnlock(p->lock);
    return 0;
}

int ANLS_gateGetPacket(VideoAnalyser* thiz, VideoAnalysePacket* packet) {
    GatePriv* p = privOf(thiz);
    if (thiz == nullptr || packet == nullptr) {
        ANLS_ERR("ANLS_%sGetPacket thiz:%p, packet:%p: wrong parameter!\n",
                 p != nullptr ? p->v->word : "gate", static_cast<void*>(thiz),
                 static_cast<void*>(packet));
        return -1;
    }
    if (p == nullptr) {
        ANLS_ERR("ANLS_gateGetPacket thiz->priv is NULL!\n");
        return -1;
    }
    // The result of handOutPacket decides on the trace line alone. The call returns 0 in both
    // cases, so a caller cannot tell from the return value which one it was.
    if (handOutPacket(*p, packet, false))
        OSA_logWriteV2(OSA_LOG_TRACE, ANLS_MOD, __FILE__, __LINE__, "%s Get Packet.\n", p->v->word);
    return 0;
}

}  // namespace

int gateAlgType(const GateVariant& v, uint32_t appType) {
    // 0 is returned both for a type without a row and for a row whose column is 0 for this
    // variant: type 46 gives 6 for ep and 0 for gate. Callers treat 0 as not supported.
    for (const GateTypeRow& r : kGateTypes)
        if (r.appType == appType) return v.ep ? r.epAlg : r.gateAlg;
    return 0;
}

int gateSnapAlgType(const GateVariant& v, uint32_t appType) {
    // setRuleConfig asks gateAlgType directly, so ep still accepts a rule of type 49 as algorithm
    // 16; just its snapshot settings are refused.
    if (v.ep && appType == 49) return 0;  // ep takes no snapshot settings for under-speed
    return gateAlgType(v, appType);
}

int gateAppType(const GateVariant& v, uint32_t algType) {
    // A row with 0 in the variant's column is treated like a missing one: algorithm 6 gives 46 for
    // ep, but for gate it ends in the warning and the fallback 34. An event is therefore never
    // dropped because of its type.
    for (const GateResultRow& r : kGateResults) {
        if (r.alg != algType) continue;
        int app = v.ep ? r.epApp : r.gateApp;
        if (app != 0) return app;
    }
    ANLS_WARN("unknown inRuleType:%u ?\n", algType);
    return 34;
}

int gateDesignCreate(const GateVariant& v, void* node, void** object) {
    if (object == nullptr) return -1;
    GatePriv* p = newSvc<GatePriv>(node, "traffic service: allocation failed\n", true);
    if (p == nullptr) return -1;
    // The variant is kept by address and read on later calls, so it must outlive the service. It
    // is set before the table is handed out, because the operations use p->v without a null check.
    p->v = &v;
    p->videoSource = 1;
    // Connects the result path: the conversion fills the packet that getPacket later hands out.
    p->head.onResult = ANLS_gateRestructResult;
    VideoAnalyser* t = p->table;
    t->release = gateRelease;
    t->setScene = ANLS_gateSetScene;
    t->setCalibrateArea = ANLS_gateSetCalibrateArea;
    t->setModuleConfig = ANLS_gateSetModuleConfig;
    t->getPacket = ANLS_gateGetPacket;
    t->console = gateConsole;
    t->setRuleConfig = ANLS_gateSetRuleConfig;
    t->setTrafficSnapTimes = gateSetSnapTimes;
    t->testCalibrateWithScreenPoints = ANLS_gateGetCalibrateLineLength;
    t->setSnapShotConfig = gateSetSnapShotConfig;
    t->setClass = ANLS_gateSetClass;
    ANLS_INFO("%s create OK!!!\n", v.word);
    *object = t;
    return 0;
}

}  // namespace anls
