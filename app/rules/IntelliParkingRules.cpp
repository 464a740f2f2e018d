/*
 * Turns the configured parking spaces into the analysis block of a rule, and analysis events back
 * into JSON documents. The rules share one base and differ by m_kind: a fill counts the spaces
 * with a region, allocates that many entries and copies polygons and ids into them. An event goes
 * the other way: the space record of an object carries an id, which is looked up in the
 * configuration for the space's name. The entries belong to the rule and are freed before a refill
 * and on destruction. The car-park rule also takes its time zone from "NTP" changes on another
 * thread, through an atomic.
 */
#include "app/rules/IntelliParkingRules.h"

#include <cstring>
#include <string>

#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/rules/RuleEvent.h"

namespace Zorvan {
namespace Intelli {

namespace {

// The space record an object's attribute reference leads to.
struct SpaceRecord {
    // The fields are read straight from the start of an object's attribute memory, so their order
    // and widths are a fixed layout: the id at byte 0, the parked number at 4 and the change
    // status at 8.
    uint32_t spaceId;
    uint32_t parkedNumber;
    uint8_t changeStatus;
};

}  // namespace

CIntelliParkingRule::CIntelliParkingRule(Kind kind, const char* className)
    : m_kind(kind), m_className(className) {
    APP_DEBUG("appdebug2 %s\n", className);
}

CIntelliParkingRule::~CIntelliParkingRule() {
    releaseSpaces();
}

// Frees the point list of each space before the array, because the lists are reached only through
// its entries. spaceCount must therefore match the array's real length.
void CIntelliParkingRule::releaseSpaces() {
    ParkingRuleDetail& d = ruleBlockOf(m_ruleBlock).detail.parking;
    if (m_kind != limit)
        APP_DEBUG("appdebug2 %s::~%s arNum is %u\n", m_className, m_className, d.spaceCount);
    if (d.spaces != nullptr) {
        for (uint32_t i = 0; i < d.spaceCount; ++i) {
            freePointList(d.spaces[i].region);
            APP_DEBUG("appdebug2 delete points %u \n", i);
        }
        delete[] d.spaces;
        if (m_kind == limit)
            APP_DEBUG("appdebug2 %s::~%s delete pParking, arNum is %u\n", m_className, m_className,
                      d.spaceCount);
        else
            APP_DEBUG("appdebug2 %s::~%s delete pParking\n", m_className, m_className);
    }
    // Leaves spaces null and spaceCount 0, so a second call, such as the destructor's after a fill
    // that allocated nothing, frees nothing twice.
    std::memset(&d, 0, sizeof d);
}

// Works in two passes: the first checks the groups and counts the spaces whose "Region" is an
// array, the second, getDetectRegion, copies them. Both must apply the same test, or the array
// would not fit. The count comes from rule and the copy from m_config, so the two have to hold the
// same groups.
bool CIntelliParkingRule::fillDetailRuleStruct(const Json::Value& rule,
                                               VideoAnalyseRuleConfig& block) {
    // Comes before anything is written: when block is the rule's own, assigning d.spaces below
    // would drop the only pointer to the spaces of the previous fill.
    releaseSpaces();
    VideoAnalyseRuleConfig& b = ruleBlockOf(block);
    ParkingRuleDetail& d = b.detail.parking;
    if (m_kind == statusChange)
        APP_WARN("fillDetailRuleStruct ENTER!cfgScene = %s! ruleId=%d\n", jsonStyled(rule).c_str(),
                 static_cast<int>(m_ruleIndex));
    else
        APP_DEBUG("appdebug2 fillDetailRuleStruct ENTER!cfgScene = %s!\n",
                  jsonStyled(rule).c_str());
    const RuleKeys cfg{jsonMember(rule, "Config"), std::string(), m_refusal};
    if (m_kind == lotStatus) setNumber(d.reportInterval, cfg, "ReportInterval");
    setNumber(d.sensitivity, cfg, "Sensitivity");
    // The plan the parking-space statistics file the events under.
    checkKeyFits<int32_t>(cfg, "PlanId", 0, INT32_MAX);

    uint32_t count = 0;
    const RuleKeys groups = cfg.member("ParkingGroup");
    if (groups.object.isArray()) {
        // The type, the real number and the thresholds of the block are taken from the first group
        // alone, while the spaces of all groups end up in one list.
        const RuleKeys first = groups.element(0);
        setNumber(d.parkingType, first, "ParkingType");
        setNumber(d.realParkingNum, first, "RealParkingNum");
        if (m_kind == limit) {
            setNumber(d.thresholdType, first, "ThresholdType");
            setNumber(d.thresholdVal, first, "ThresholdVal");
        }
        for (Json::ArrayIndex g = 0; g < groups.object.size(); ++g) {
            // The parking-space statistics count every group's spaces.
            checkKeyFits<uint32_t>(groups.element(g), "RealParkingNum", 0, UINT32_MAX);
            const RuleKeys spaces = groups.element(g).member("ParkingArray");
            for (Json::ArrayIndex i = 0; spaces.object.isArray() && i < spaces.object.size(); ++i) {
                const RuleKeys space = spaces.element(i);
                const Json::Value& region = space["Region"];
                if (region.isArray() && region.size() > kSpacePointsMax)
                    m_refusal.refuse(space.name("Region"), region,
                                     "a list of at most " + std::to_string(kSpacePointsMax) +
                                         " points [x, y] of the 0..8191 grid");
                checkGridPoints(region, space.name("Region"), m_refusal);
                // One or two points, or points all on one line, outline no space.
                if (region.isArray() && !region.empty())
                    checkShape(region, DrawnShape::region, space.name("Region"), m_refusal);
                checkKeyFits<uint32_t>(space, "ID", 0, UINT32_MAX);
                if (space["Region"].isArray()) ++count;
            }
        }
    }
    if (m_kind == limit)
        APP_DEBUG("appdebug2 CParkingLimitDetectionRule  parkingSize is %u\n", count);
    else
        APP_DEBUG("appdebug2 %s parkingSize is %u\n", m_className, count);
    if (m_kind == lotStatus) {
        APP_INFO("CParkingLotStatusDetectionRule::fillDetailRuleStruct cfgRule=%s.\n",
                 jsonStyled(rule).c_str());
        // Outside the "IntelliParking" class the car-park rule takes six spaces at most: with 9
        // configured, count becomes 6 and getDetectRegion stops after the sixth in configuration
        // order.
        if (jsonText(jsonMember(rule, "Class")) != "IntelliParking" && count > 6) count = 6;
        d.reserved46 = 0;
        d.reserved48 = 0;
    }
    // Too many spaces are not cut to the limit but dropped altogether, which leads into the branch
    // below and switches the rule off.
    if (count > rulePointListLimit) {
        APP_WARN("appwarn %u parking spaces, more than %u: ignored\n", count,
                 static_cast<unsigned>(rulePointListLimit));
        count = 0;
    }
    if (count == 0) {
        // A rule without spaces is disabled in the block yet reported as filled, so a result of
        // true does not mean that the rule is enabled.
        b.enable = 0;
        return true;
    }
    // The empty parentheses value-initialise the entries; without them an entry the copy leaves
    // unfilled would hold indeterminate data that releaseSpaces later passes to freePointList.
    d.spaces = new ParkingSpaceEntry[count]();
    getDetectRegion(d.spaces, count);
    d.spaceCount = count;
    return true;
}

// Needs a limit of at least 1, because the limit is tested only after an entry has been written;
// fillDetailRuleStruct returns earlier when the count is 0. Entries are packed across groups: two
// regions in the first group and one in the second land in entries 0, 1 and 2.
void CIntelliParkingRule::getDetectRegion(ParkingSpaceEntry* entries, uint32_t limit) {
    const Json::Value& groups = jsonMember(jsonMember(m_config, "Config"), "ParkingGroup");
    if (!groups.isArray()) return;
    APP_DEBUG("appdebug2 ParkingGroup is %u : \n", static_cast<unsigned>(groups.size()));
    uint32_t filled = 0;
    for (const Json::Value& group : groups) {
        const Json::Value& spaces = jsonMember(group, "ParkingArray");
        if (!spaces.isArray()) continue;
        APP_DEBUG("appdebug2 ParkingArray is %u : \n", static_cast<unsigned>(spaces.size()));
        for (const Json::Value& space : spaces) {
            const Json::Value& region = jsonMember(space, "Region");
            if (!region.isArray()) continue;
            fillPointList(entries[filled].region, region, "Region");
            setUnsigned(entries[filled].id, jsonMember(space, "ID"));
            // Ends both loops at once; leaving the inner one alone would let the next group write
            // past the array.
            if (++filled == limit) {
                APP_DEBUG("appdebug2 parkingCount is %u : %u, break\n", filled, limit);
                return;
            }
        }
        APP_DEBUG("appdebug2 \n");
    }
}

// Stops at the first match, so of two spaces with the same id the earlier one is reported. Without
// a match both documents stay as the caller passed them.
void CIntelliParkingRule::findParkingSpace(uint32_t id, Json::Value& idDoc,
                                           Json::Value& nameDoc) const {
    const Json::Value& groups = jsonMember(jsonMember(m_config, "Config"), "ParkingGroup");
    for (Json::ArrayIndex g = 0; groups.isArray() && g < groups.size(); ++g) {
        const Json::Value& spaces = jsonMember(groups[g], "ParkingArray");
        for (Json::ArrayIndex i = 0; spaces.isArray() && i < spaces.size(); ++i) {
            uint32_t spaceId;
            if (!unsignedValue(jsonMember(spaces[i], "ID"), spaceId) || spaceId != id) continue;
            nameDoc = jsonMember(spaces[i], "Name");
            idDoc = jsonMember(spaces[i], "ID");
            return;
        }
    }
}

// Objects with a null reference or without attributes are left out, so the list can be shorter
// than the event's object count. Without references it is an empty array, not null.
Json::Value CIntelliParkingRule::spaceStatusList(const CEventRef& event) const {
    RuleEvent e(event);
    Json::Value list(Json::arrayValue);
    const AlgObjectRecord* const* refs = e.objectRefs();
    for (uint16_t k = 0; refs != nullptr && k < e.objectCount(); ++k) {
        const AlgObjectRecord* object = refs[k];
        if (object == nullptr) {
            APP_DEBUG("appdebug3 pObject is NULL!\n");
            continue;
        }
        if (object->attributes == nullptr) {
            APP_DEBUG("appdebug3 extra is NULL!\n");
            continue;
        }
        const SpaceRecord space = readAt<SpaceRecord>(object->attributes, 0);
        if (m_kind == statusChange)
            APP_WARN("CParkingStatusChangeDetectionRule::packetDetailInfo carIdNum = %d.\n",
                     static_cast<int>(space.spaceId));
        else if (m_kind == lotStatus)
            APP_DEBUG("CParkingLotStatusDetectionRule::packetDetailInfo carIdNum = %d.\n",
                      static_cast<int>(space.spaceId));
        Json::Value entry;
        // Taking both references first creates the two members as null, so an unknown id still
        // yields an entry with "ID" and "Name" keys.
        findParkingSpace(space.spaceId, entry["ID"], entry["Name"]);
        entry["ParkedNumber"] = space.parkedNumber;
        entry["ChangeStatus"] = space.changeStatus;
        list.append(entry);
    }
    return list;
}

bool CIntelliParkingRule::packSpaces(const CEventRef& event, Json::Value& doc, const char* code) {
    RuleEvent e(event);
    if (code != nullptr) doc["Code"] = code;
    if (!e.hasRecord()) {
        APP_DEBUG("appdebug2 pEvent is NULL!\n");
        return false;
    }
    doc["CtrlMask"] = e.ctrlMask();
    Json::Value& data = doc["Data"];
    if (m_kind == lotStatus) {
        data["UTC"] = e.detailWord(0);
        // The cast relies on lotStatus being passed to the base constructor by
        // CParkingLotStatusDetectionRule alone; another rule using that kind would be read as the
        // wrong type.
        data["TimeZone"] = static_cast<CParkingLotStatusDetectionRule*>(this)->timeZone();
    } else if (e.hasResult()) {
        data["Sequence"] = e.frameSequence();
    }
    data["ParkingStatus"] = spaceStatusList(event);
    APP_DEBUG("appdebug2 %s::packetDetailInfo %s\n", m_className, jsonStyled(doc).c_str());
    return true;
}

void CIntelliParkingRule::fillDefault(Json::Value& doc, Kind kind) {
    doc["Enable"] = false;
    Json::Value& cfg = doc["Config"];
    if (kind == lotStatus) {
        cfg["ReportInterval"] = 30;
        cfg["ConfirmTime"] = 5;
        cfg["SubscribePicture"] = false;
    }
    cfg["Sensitivity"] = 5;
}

// ---- status change ----------------------------------------------------------------------------

CParkingStatusChangeDetectionRule::CParkingStatusChangeDetectionRule()
    : CIntelliParkingRule(statusChange, "CParkingStatusChangeDetectionRule") {
    CAppDefinition::instance()->getValue("IntelliParkingMulti", m_pdParkingMulti);
}

void CParkingStatusChangeDetectionRule::packetDetailInfo(const CEventRef& event, Json::Value& doc) {
    const Json::Value& version = jsonMember(jsonElement(m_pdParkingMulti, 0), "Version");
    if (version.isString() && version.asString() == "V2") {
        packetDetailInfoEx(event, doc);
        return;
    }
    doc["Action"] = "Start";
    packSpaces(event, doc, "ParkingStatusChangeDetection");
}

void CParkingStatusChangeDetectionRule::packetDetailInfoEx(const CEventRef& event,
                                                           Json::Value& doc) {
    doc["Action"] = "Pulse";
    doc["Code"] = "TrafficParkingStatistics";
    const Json::Value& groups = jsonMember(jsonMember(m_config, "Config"), "ParkingGroup");
    // Each group with a "ParkingType" overwrites the mode, so the last one decides: types 1 and
    // then 2 give "AreaMode". Without such a group "StatisticsMode" is not written.
    for (Json::ArrayIndex g = 0; groups.isArray() && g < groups.size(); ++g) {
        if (!jsonHas(groups[g], "ParkingType")) continue;
        const int type = jsonInt(jsonMember(groups[g], "ParkingType"), -1);
        if (type == 1) {
            doc["Data"]["StatisticsMode"] = "SpaceMode";
        } else if (type == 2) {
            doc["Data"]["StatisticsMode"] = "AreaMode";
        } else {
            APP_WARN("parkType[%d] is illegal\n", type);
            doc["Data"]["StatisticsMode"] = "Unknow";
        }
    }
    // A null code keeps the "TrafficParkingStatistics" set above. The call also has to come before
    // the loop below, which derives one "SpaceModeInfo" entry from each status it wrote.
    if (!packSpaces(event, doc, nullptr)) return;
    Json::Value& data = doc["Data"];
    for (Json::ArrayIndex i = 0; i < data["ParkingStatus"].size(); ++i) {
        const Json::Value& status = data["ParkingStatus"][i];
        Json::Value& info = data["SpaceModeInfo"][i];
        info["ParkNo"] = status["Name"];
        info["SpaceType"] = 0;
        info["Used"] = jsonUInt(status["ParkedNumber"]) != 0;
    }
}

bool CParkingStatusChangeDetectionRule::getDefaultConfig(void*, Json::Value& doc) {
    fillDefault(doc, statusChange);
    return true;
}

// ---- car-park status --------------------------------------------------------------------------

CParkingLotStatusDetectionRule::CParkingLotStatusDetectionRule()
    : CIntelliParkingRule(lotStatus, "CParkingLotStatusDetectionRule"),
      m_timeZone(13),
      m_configMgr(AppIntelli::getExtConfigMgr()),
      m_ntpProc(&CParkingLotStatusDetectionRule::onNtpConfig, this) {
    // The initial 13 is reported until an "NTP" configuration with a usable "TimeZone" arrives;
    // without a configuration manager it stays for the rule's life.
    if (!m_configMgr) {
        APP_ERROR("m_configMgr is NULL\n");
        return;
    }
    if (std::shared_ptr<Json::Value> ntp = AppIntelli::getCurrentConfig(m_configMgr, "NTP"))
        takeTimeZone(*ntp);
    // Started before attaching, so that a change delivered right after it finds the guard ready to
    // be entered.
    m_ntpGuard.start();
    m_configMgr->attach("NTP", m_ntpProc, this);
}

CParkingLotStatusDetectionRule::~CParkingLotStatusDetectionRule() {
    if (!m_configMgr) return;
    // Rules are rebuilt on every configuration change: no call may reach this one after it.
    m_configMgr->detach("NTP", m_ntpProc, this);
    m_ntpGuard.stop();
}

void CParkingLotStatusDetectionRule::onNtpConfig(const char*,
                                                 const std::shared_ptr<Json::Value>& value) {
    std::shared_ptr<ProtectRunning::_AutoFuncProtect> token;
    if (!m_ntpGuard.tryEnter(token) || !value) return;
    takeTimeZone(*value);
}

// Runs in the constructor and on the configuration thread. A value that integerValue turns down
// leaves the previous zone in force, and the release store pairs with the acquire load in
// timeZone().
void CParkingLotStatusDetectionRule::takeTimeZone(const Json::Value& ntp) {
    int32_t zone;
    if (integerValue(jsonMember(ntp, "TimeZone"), zone))
        m_timeZone.store(zone, std::memory_order_release);
}

void CParkingLotStatusDetectionRule::packetDetailInfo(const CEventRef& event, Json::Value& doc) {
    doc["Action"] = "Start";
    packSpaces(event, doc, "ParkingLotStatusDetection");
}

bool CParkingLotStatusDetectionRule::getDefaultConfig(void*, Json::Value& doc) {
    fillDefault(doc, lotStatus);
    return true;
}

// ---- limit --------------------------------------------------------------------------------------

CParkingLimitDetectionRule::CParkingLimitDetectionRule()
    : CIntelliParkingRule(limit, "CParkingLimitDetectionRule") {}

void CParkingLimitDetectionRule::packetDetailInfo(const CEventRef& event, Json::Value& doc) {
    doc["Action"] = "Start";
    packSpaces(event, doc, "ParkingLimitDetection");
}

bool CParkingLimitDetectionRule::getDefaultConfig(void*, Json::Value& doc) {
    fillDefault(doc, limit);
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
