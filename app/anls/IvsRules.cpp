// The IVS service's rule conversion: each perimeter rule block becomes one "ISET" message with
// the intrusion plug-in's region block and function record.
#include <cstring>

#include "app/anls/AnlsLog.h"
#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/anls/ivs_service.h"
#include "shared/vds/zvivs_vds_rule_info.h"

namespace {

using Zorvan::Intelli::RulePointList;
using Zorvan::Intelli::RuleTrackRecord;
using Zorvan::Intelli::VideoAnalyseRuleConfig;

constexpr uint32_t kIset = IVF_TAG('I', 'S', 'E', 'T');
// The pause after every posted rule, spent on the caller's thread: ten rules take at least a
// second, and the largest set of 255 over 25 seconds.
constexpr uint32_t kIsetSleepMs = 100;

// The rule's links to other channels' scenes (the extra entries): {uint32 count, pointer to
// 24-byte entries of two words and 16 zero bytes}, at byte 24 of the block.
struct LinkList {
    uint32_t count;
    // Fills the gap after the 32-bit count, so that the pointer sits at offset 8 where pointers
    // are 8 bytes.
    uint32_t pad;
    const IvsRuleExtra* entries;
};

// The stay rule (type 5) has no detail layout in the rule family yet; this is the one read here:
// the wander rule's fields, then its vehicle-type list.
struct StayVehicleType {
    uint32_t subType;
    uint8_t enable;
    // Keeps each list entry at 8 bytes. The list is walked as an array, so another size would
    // misread all entries after the first.
    uint8_t pad[3];
};
// This struct is laid over the raw detail bytes by a cast, so the order and types of its fields
// are the format itself. Adding, removing or moving a field shifts all that follow it.
struct StayRuleDetail {
    RulePointList region;
    uint16_t minDuration;
    uint16_t reportInterval;
    uint64_t triggerPositionMask;
    uint16_t triggerTargetsNumber;
    void* sizeFilter;
    void* newSizeFilter;
    uint16_t trackDuration;
    uint16_t regression;
    uint8_t sensitivity;
    const RuleTrackRecord* track;
    uint8_t patrolLinkage;
    uint8_t vehicleTypeNum;
    const StayVehicleType* vehicleTypes;
};
// Guards only against reading past the detail block; it does not notice fields at wrong offsets.
static_assert(sizeof(StayRuleDetail) <= Zorvan::Intelli::ruleBlockDetailSize, "stay rule detail");

// Tells the sending loop how to go on: Ok posts the message, TooManyPoints gives up the whole set,
// and Unsupported gives it up only while nothing has been posted.
enum class Fill { Ok, TooManyPoints, Unsupported };

// Copies a point list into one line of the region, cutting coordinates to 16 bits. It fails only
// on too many points, and then before num or out is written. A null list succeeds with 0 points.
// The count and target are passed in because a fence fills a second line the same way.
bool line(IvsRuleRegion& r, const RulePointList& pts, uint32_t& num, IvsPoint16* out) {
    if (pts.count > IVS_REGION_POINTS) return false;
    num = pts.points == nullptr ? 0 : pts.count;
    for (uint32_t i = 0; i < num; ++i)
        out[i] = IvsPoint16{static_cast<int16_t>(pts.points[i].x),
                            static_cast<int16_t>(pts.points[i].y)};
    (void)r;
    return true;
}

// Common start of the rules that take a region from the caller. The kind and size are set even
// when the points are refused, so callers must check the result and not post the message.
bool polygon(ivsVdsRuleMsg& m, const RulePointList& pts) {
    m.regionKind = 1;
    m.region.size = 160;
    return line(m.region, pts, m.region.num1, m.region.line1);
}

// Kind 0 takes all four values as a box, kind 1 only the first and third as a pair: 10, 20, 30, 40
// gives the pair 10 and 30. No record, or another kind, leaves the message's track fields
// untouched.
void track(IvsRuleFunc& f, const RuleTrackRecord* t) {
    if (t == nullptr) return;
    if (t->kind == 0) {
        f.trackEnable = 1;
        f.trackKind = 1;
        for (int i = 0; i < 4; ++i) f.trackBox[i] = static_cast<int16_t>(t->values[i]);
    } else if (t->kind == 1) {
        f.trackEnable = 1;
        f.trackKind = 2;
        f.trackPair[0] = static_cast<uint32_t>(t->values[0]);
        f.trackPair[1] = static_cast<uint32_t>(t->values[2]);
    }
}

// Writes the function type both in the message and in the function record, so that the two agree.
// The parameters p are left to the caller, since their meaning and positions differ from function
// to function.
void func(ivsVdsRuleMsg& m, uint32_t type, uint32_t size, uint32_t alarm, uint32_t objMask) {
    m.funcType = type;
    m.func.size = size;
    m.func.funcType = type;
    m.func.one = 1;
    m.func.alarmMask = alarm;
    m.func.objMask = objMask;
}

// The rule's "TriggerPosition" names (the block's mask: "Center" 1, "LeftCenter" 2, "TopCenter" 4,
// "RightCenter" 8, "BottomCenter" 16) in the plug-in's alarm-position code, which numbers the same
// points otherwise (centre 1, top 2, bottom 4, left 8, right 16) and takes one point per rule: a
// rule that names several is tested at the centre, which a warning says (the rule is not analysed
// as it reads). No name leaves 0, the plug-in's own choice.
uint32_t alarmPosition(uint64_t mask, int i) {
    switch (mask) {
        case 0:
            return 0;
        case 1:
            return ZVIVS_ALARM_TRIGGER_CENTER;
        case 2:
            return ZVIVS_ALARM_TRIGGER_LEFT;
        case 4:
            return ZVIVS_ALARM_TRIGGER_TOP;
        case 8:
            return ZVIVS_ALARM_TRIGGER_RIGHT;
        case 16:
            return ZVIVS_ALARM_TRIGGER_BOTTOM;
        // Besides masks with several names, a single bit outside the five, such as 32, also ends
        // here.
        default:
            ANLS_WARN("ANLS_ivsVdsSetRules|%d - trigger positions %#llx: the centre is tested\n", i,
                      static_cast<unsigned long long>(mask));
            return ZVIVS_ALARM_TRIGGER_CENTER;
    }
}

// Direction 2 means both ways and so joins the two single bits: 1 | 4 = 5. A value above 2 gives
// 0. The result intake reads the same bits back from the alert's cause.
uint32_t directionMask(uint8_t d) {
    return d == 0 ? 1 : d == 1 ? 4 : d == 2 ? 5 : 0;
}

// A line crossed in the rule's directions.
Fill fillCrossLine(const VideoAnalyseRuleConfig& r, ivsVdsRuleMsg& m, int i) {
    const uint32_t objMask = r.objectTypeMask;
    const auto& c = r.detail.crossLine;
    m.regionKind = 0;
    m.region.size = 160;
    if (!line(m.region, c.line, m.region.num1, m.region.line1)) {
        ANLS_ERR("Invalid detect region point num(%u)\n", c.line.count);
        return Fill::TooManyPoints;
    }
    uint32_t alarm = directionMask(c.direction);
    if (alarm == 0) ANLS_ERR("Invalid detect region direction(%d)\n", c.direction);
    func(m, 0x10001, 292, alarm, objMask);
    // The factor and the slot belong to the function and are not common to all rules. Line,
    // region, area, wander and smart-motion rules send ten times the sensitivity (5 becomes 50);
    // stay, move, gathering and fence rules send it as given.
    m.func.p[0] = c.sensitivity * 10u;
    track(m.func, c.track);
    m.patrolEnable = c.patrolLinkage;
    m.alarmPos = alarmPosition(c.triggerPositionMask, i);
    ANLS_INFO("ANLS_ivsVdsSetRules|%d - line direction:%d sens:%d\n", i, c.direction,
              c.sensitivity);
    return Fill::Ok;
}

// A region entered, left, crossed or stayed in by the rule's actions.
Fill fillCrossRegion(const VideoAnalyseRuleConfig& r, ivsVdsRuleMsg& m, int i) {
    const uint32_t objMask = r.objectTypeMask;
    const auto& c = r.detail.crossRegion;
    if (!polygon(m, c.region)) {
        ANLS_ERR("Invalid detect region point num(%u)\n", c.region.count);
        return Fill::TooManyPoints;
    }
    // Recodes the rule's action bits to alarm bits. Actions 1 and 8 with direction 2 give 0x20 |
    // 0xA = 0x2A. The direction counts only when action 8 is set. eventTypeOf in IvsResult.cpp
    // does the reverse on the alert's cause.
    uint32_t alarm = 0;
    if (c.actionMask & 1) alarm |= 0x20;
    if (c.actionMask & 2) alarm |= 0x40;
    if (c.actionMask & 4) alarm |= 0x10;
    if (c.actionMask & 8)
        alarm |= c.direction == 0 ? 0x2 : c.direction == 1 ? 0x8 : c.direction == 2 ? 0xA : 0;
    func(m, 0x10002, 308, alarm, objMask);
    // Times and target numbers belong to the stay action (4). Without it p[0] to p[3] are not
    // written, whatever the rule holds, while the sensitivity in p[4] is always sent.
    if (c.actionMask & 4) {
        m.func.p[0] = c.minDuration;
        m.func.p[1] = c.reportInterval;
        m.func.p[2] = c.minTargets;
        m.func.p[3] = c.maxTargets;
    }
    m.func.p[4] = c.sensitivity * 10u;
    // A rule without this record gets all three options switched on, not off.
    if (c.accuracySnap != nullptr) {
        m.regionOptions[0] = c.accuracySnap->normal;
        m.regionOptions[1] = c.accuracySnap->reserved;
        m.regionOptions[2] = c.accuracySnap->humanBody;
    } else {
        m.regionOptions[0] = m.regionOptions[1] = m.regionOptions[2] = 1;
    }
    track(m.func, c.track);
    m.patrolEnable = c.patrolLinkage;
    ANLS_INFO("ANLS_ivsVdsSetRules|%d - region action:%#x dir:%d\n", i,
              static_cast<unsigned>(c.actionMask), c.direction);
    return Fill::Ok;
}

// An object left in, taken from or parked in a region (rule types 3, 20, 21).
Fill fillAreaStay(const VideoAnalyseRuleConfig& r, ivsVdsRuleMsg& m, int i) {
    const uint32_t objMask = r.objectTypeMask;
    const auto& c = r.detail.areaStay;
    if (!polygon(m, c.region)) {
        ANLS_ERR("Invalid detect region point num(%u)\n", c.region.count);
        return Fill::TooManyPoints;
    }
    // The alarm bit is what tells the three rules apart, since they share function 0x10003, and
    // the result intake finds the rule type from it. The last value stands for type 21 because
    // fillRule sends only 3, 20 and 21 here.
    uint32_t alarm = r.ruleType == 3 ? 0x800 : r.ruleType == 20 ? 0x1000 : 0x4000;
    // A parking rule (21) always uses object mask 4; the rule's own object types count only for
    // the other two.
    func(m, 0x10003, 296, alarm, r.ruleType == 21 ? 4 : objMask);
    m.func.p[0] = c.minDuration;
    m.func.p[2] = c.sensitivity * 10u;
    track(m.func, c.track);
    m.patrolEnable = c.patrolLinkage;
    m.alarmPos = alarmPosition(c.triggerPositionMask, i);
    ANLS_INFO("ANLS_ivsVdsSetRules|%d - %s\n", i,
              r.ruleType == 3    ? "LeftDet"
              : r.ruleType == 20 ? "takeAway"
                                 : "parking");
    return Fill::Ok;
}

// A stay in a region, of the vehicle kinds the rule lists.
Fill fillStay(const VideoAnalyseRuleConfig& r, ivsVdsRuleMsg& m, int i) {
    const uint32_t objMask = r.objectTypeMask;
    // The rule family offers no member for this type, so the raw bytes are read through the layout
    // above.
    const auto& c = *reinterpret_cast<const StayRuleDetail*>(r.detail.raw);
    if (!polygon(m, c.region)) {
        ANLS_ERR("setRuleStayDetection point_num too large\n");
        return Fill::TooManyPoints;
    }
    // Same function as the wander rule, told apart by the alarm bit: 0x100 here, 0x80 there.
    func(m, 0x10006, 272, 0x100, objMask);
    m.func.p[0] = c.minDuration;
    m.func.p[1] = c.reportInterval;
    m.func.p[3] = c.sensitivity;
    track(m.func, c.track);
    m.patrolEnable = c.patrolLinkage;
    m.alarmPos = alarmPosition(c.triggerPositionMask, i);
    ANLS_INFO("ANLS_ivsVdsSetRules|%d - stayDetect\n", i);
    // A null list counts as empty, whatever number comes with it.
    uint32_t n = c.vehicleTypes == nullptr ? 0 : c.vehicleTypeNum;
    // The message has room for twelve kinds; later entries are neither copied nor looked at for
    // the filter.
    uint32_t kept = n < 12 ? n : 12;
    bool attrFilter = false;
    for (uint32_t k = 0; k < kept; ++k) {
        m.vehicles.enable[k] = c.vehicleTypes[k].enable;
        m.vehicles.subType[k] = static_cast<int32_t>(c.vehicleTypes[k].subType);
        // One entry of sub-type 214 or 106 is enough to switch on the fixed filter words below,
        // even if that entry's enable is 0.
        if (c.vehicleTypes[k].subType == 214 || c.vehicleTypes[k].subType == 106) attrFilter = true;
        ANLS_INFO("%d| vehicleSubType:%d En:%d\n", static_cast<int>(k), m.vehicles.subType[k],
                  m.vehicles.enable[k]);
    }
    m.vehicles.num = static_cast<uint8_t>(n);  // the number given, uncut
    if (attrFilter) {
        m.func.vehicleFilter[0] = 3;
        m.func.vehicleFilter[1] = 1;
        m.func.vehicleFilter[2] = 2;
        m.func.vehicleFilter[3] = 73;
    }
    return Fill::Ok;
}

// People wandering in a region.
Fill fillWander(const VideoAnalyseRuleConfig& r, ivsVdsRuleMsg& m, int i) {
    const auto& c = r.detail.wander;
    if (!polygon(m, c.region)) {
        ANLS_ERR("Invalid detect region point num(%u)\n", c.region.count);
        return Fill::TooManyPoints;
    }
    // The object mask is fixed at 2, so the rule's objectTypeMask has no effect on this rule.
    func(m, 0x10006, 272, 0x80, 2);
    m.func.p[0] = c.minDuration;
    m.func.p[1] = c.reportInterval;
    m.func.p[2] = c.triggerTargetsNumber;
    m.func.p[3] = c.sensitivity * 10u;
    track(m.func, c.track);
    m.patrolEnable = c.patrolLinkage;
    m.alarmPos = alarmPosition(c.triggerPositionMask, i);
    ANLS_INFO("ANLS_ivsVdsSetRules|%d - wander\n", i);
    return Fill::Ok;
}

// A fast move in a region.
Fill fillMove(const VideoAnalyseRuleConfig& r, ivsVdsRuleMsg& m, int i) {
    const uint32_t objMask = r.objectTypeMask;
    const auto& c = r.detail.move;
    if (!polygon(m, c.region)) return Fill::TooManyPoints;
    func(m, 0x10005, 308, 0x20000, objMask);
    m.func.p[0] = c.triggerSpeed;
    m.func.p[1] = c.minDuration;
    // A constant of the conversion, not taken from the rule.
    m.func.p[2] = 10;
    m.func.p[3] = c.sensitivity;
    track(m.func, c.track);
    m.patrolEnable = c.patrolLinkage;
    m.alarmPos = alarmPosition(c.triggerPositionMask, i);
    ANLS_INFO("ANLS_ivsVdsSetRules|%d - exceprun\n", i);
    return Fill::Ok;
}

// A crowd gathering in a region.
Fill fillRioter(const VideoAnalyseRuleConfig& r, ivsVdsRuleMsg& m, int i) {
    const auto& c = r.detail.rioter;
    if (!polygon(m, c.region)) return Fill::TooManyPoints;
    // This function has its own record, gather, in place of func. That is why the type is written
    // by hand in both places and the helpers func and track are not used.
    m.funcType = 0x10007;
    m.gather.size = 164;
    m.gather.funcType = 0x10007;
    m.gather.one = 1;
    m.gather.sensitivity = c.sensitivity;
    for (int k = 0; k < 4; ++k) m.gather.minRect[k] = static_cast<int16_t>(c.minDetectRect[k]);
    m.gather.alarmSeconds = c.minDuration;
    m.gather.repeatSeconds = c.reportInterval;
    m.patrolEnable = c.patrolLinkage;
    ANLS_INFO("ANLS_ivsVdsSetRules|%d - rioter\n", i);
    return Fill::Ok;
}

// A fence climbed over: its upstairs and downstairs lines.
Fill fillCrossFence(const VideoAnalyseRuleConfig& r, ivsVdsRuleMsg& m, int i) {
    const auto& c = r.detail.crossFence;
    // Kind 3 is the region with two lines and has a larger size than the one-line kinds. Upstairs
    // goes to line1 and downstairs to line2, each with its own count and its own point limit.
    m.regionKind = 3;
    m.region.size = 268;
    if (!line(m.region, c.upstairsLine, m.region.num1, m.region.line1)) {
        ANLS_ERR("setRuleCrossFenceDetection point_num :%d\n",
                 static_cast<int>(c.upstairsLine.count));
        return Fill::TooManyPoints;
    }
    if (!line(m.region, c.downstairsLine, m.region.num2, m.region.line2)) {
        ANLS_ERR("setRuleCrossFenceDetection point_num :%d\n",
                 static_cast<int>(c.downstairsLine.count));
        return Fill::TooManyPoints;
    }
    // The object mask is fixed at 2 here as well.
    func(m, 0x1000B, 292, directionMask(c.direction), 2);
    m.func.p[0] = c.sensitivity;
    track(m.func, c.track);
    m.patrolEnable = c.patrolLinkage;
    m.alarmPos = alarmPosition(c.triggerPositionMask, i);
    ANLS_INFO("ANLS_ivsVdsSetRules|%d - fense\n", i);
    return Fill::Ok;
}

// Smart motion over the whole picture.
Fill fillSmartMotion(const VideoAnalyseRuleConfig& r, ivsVdsRuleMsg& m, int i) {
    const uint32_t objMask = r.objectTypeMask;
    const auto& c = r.detail.smartMotion;
    m.regionKind = 1;
    m.region.size = 160;
    // The rule brings no region, so the full square from 0 to 1024 is written. The corners go
    // round the edge in order; swapping two of them would make the outline cross itself.
    m.region.num1 = 4;
    m.region.line1[0] = IvsPoint16{0, 0};
    m.region.line1[1] = IvsPoint16{0, 1024};
    m.region.line1[2] = IvsPoint16{1024, 1024};
    m.region.line1[3] = IvsPoint16{1024, 0};
    func(m, 0x10049, 320, 0x8000000, objMask);
    m.func.p[0] = c.minDuration;
    m.func.p[1] = c.reportInterval;
    m.func.p[2] = c.minTargets;
    // A maximum of 0 is replaced by 100 and so does not reach the plug-in as a limit of none.
    m.func.p[3] = c.maxTargets == 0 ? 100 : c.maxTargets;
    m.func.p[4] = c.sensitivity * 10u;
    m.algMode = c.mode;
    // The smart-motion track record carries flag bits in its kind.
    if (c.track != nullptr) {
        // The helper track cannot be used, as it compares the kind with 0 and 1 and would match
        // neither flag. If both flags are set, the box wins over the pair.
        if (c.track->kind & 0x10000u) {
            m.func.trackEnable = 1;
            m.func.trackKind = 1;
            for (int k = 0; k < 4; ++k)
                m.func.trackBox[k] = static_cast<int16_t>(c.track->values[k]);
        } else if (c.track->kind & 0x20000u) {
            m.func.trackEnable = 1;
            m.func.trackKind = 2;
            m.func.trackPair[0] = static_cast<uint32_t>(c.track->values[0]);
            m.func.trackPair[1] = static_cast<uint32_t>(c.track->values[2]);
        }
    }
    ANLS_INFO("ANLS_ivsVdsSetRules|%d - SMD\n", i);
    return Fill::Ok;
}

// Picks the fill by rule type. The numbers are those that eventTypeOf in IvsResult.cpp reports for
// events, so a type added here also needs its function handled there for its events to carry it.
Fill fillRule(const VideoAnalyseRuleConfig& r, ivsVdsRuleMsg& m, int i) {
    switch (r.ruleType) {
        case 0:
            return fillCrossLine(r, m, i);
        case 1:
            return fillCrossRegion(r, m, i);
        case 3:
        case 20:
        case 21:
            return fillAreaStay(r, m, i);
        case 5:
            return fillStay(r, m, i);
        case 6:
            return fillWander(r, m, i);
        case 7:
            return fillMove(r, m, i);
        case 9:
            return fillRioter(r, m, i);
        case 19:
            return fillCrossFence(r, m, i);
        case 186:
            return fillSmartMotion(r, m, i);
        default:
            ANLS_WARN("nonsupport rule type(%d)\n", r.ruleType);
            return Fill::Unsupported;
    }
}

// Sends one message to the service's node, giving the size of the body alone and not of the whole
// command object.
int postRule(ivsVdsPriv* p, anls::Cmd<ivsVdsRuleMsg>& msg) {
    if (anls::cmdPost(p->node, kIset, &msg, sizeof msg.body) != 0) {
        ANLS_ERR("IVF_nodeExecute(ISET) failed!\n");
        return -1;
    }
    return 0;
}

}  // namespace

// Sends a rule set as one message per rule. Null inputs return -1, except that null rules with a
// count of 0 are accepted as a request to clear. From the loop on it returns 0 in every case: a
// set that fails halfway shows in the log and in the rules being cleared.
extern "C" int ANLS_ivsVdsSetRules(VideoAnalyser* thiz, uint32_t count, const void* rules) {
    if (thiz == nullptr) {
        ANLS_ERR("Parameter is NULL!\n");
        return -1;
    }
    auto* p = static_cast<ivsVdsPriv*>(thiz->priv);
    if (p == nullptr) {
        ANLS_ERR("thiz->priv is null!\n");
        return -1;
    }
    if (count != 0 && rules == nullptr) {
        ANLS_ERR("Parameter is NULL!\n");
        return -1;
    }
    ANLS_INFO("%s count:%d\n", "ANLS_ivsVdsSetRules", static_cast<int>(count));
    const auto* r = static_cast<const VideoAnalyseRuleConfig*>(rules);
    int posted = 0;
    bool failed = false;
    // The body counts the rules in one byte.
    uint32_t n = count > 255 ? 255 : count;
    for (uint32_t i = 0; i < n && !failed; ++i) {
        // A new message for every rule, so that fields a fill does not write cannot carry over
        // from the rule before.
        anls::Cmd<ivsVdsRuleMsg> msg;
        ivsVdsRuleMsg& m = msg.body;
        m.index = static_cast<uint8_t>(i);
        m.count = static_cast<uint8_t>(n);
        m.ruleId = r[i].id;
        m.enable = r[i].enable;
        m.five = 5;
        m.trackEnable = r[i].trackEnable;
        m.ruleType = r[i].ruleType;
        // A missing link list is only warned about; the rule is sent without extras.
        const auto* lp = reinterpret_cast<const LinkList*>(r[i].linkClass);
        if (lp == nullptr) {
            ANLS_WARN("rules[%d].ruleConfigEx is NULL;\n", static_cast<int>(i));
        } else if (lp->entries != nullptr) {
            // The body holds five entries: a longer list is cut to them.
            uint32_t e = lp->count < 5 ? lp->count : 5;
            if (lp->count > 5)
                ANLS_WARN("rules[%d] %u extra entries, 5 are sent\n", static_cast<int>(i),
                          lp->count);
            for (uint32_t k = 0; k < e; ++k) {
                m.extras[k].a = lp->entries[k].a;
                m.extras[k].b = lp->entries[k].b;
            }
            m.extraNum = e;
        }
        Fill f = fillRule(r[i], m, static_cast<int>(i));
        // The set is kept whole or dropped whole. If the third of four rules has too many points,
        // the first two are already posted, and the clearing message after the loop removes them.
        if (f == Fill::TooManyPoints) {
            failed = true;
            break;
        }
        // As the first rule, an unsupported type ends the set. After a posted rule its message
        // still goes out, with index, id and type but no region or function, so the number of
        // messages matches the count they carry.
        if (f == Fill::Unsupported && posted == 0) {
            failed = true;
            break;
        }
        if (postRule(p, msg) != 0) {
            failed = true;
            break;
        }
        ++posted;
        OSA_msleep(kIsetSleepMs);
    }
    // An empty set posts nothing and so falls through to the clearing, as does a failed one.
    if (!failed && posted > 0) return 0;
    // Clearing: an all-zero rule set, on which the workflow drops its rules.
    anls::Cmd<ivsVdsRuleMsg> clear;
    // The return value is not used; postRule has already logged a failure.
    postRule(p, clear);
    return 0;
}
