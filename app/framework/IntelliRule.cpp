#define KV_SOURCE_NAME "Src/public/IntelliRule"

#include "app/framework/IntelliRule.h"

#include <atomic>
#include <cstring>

#include "app/analyser/FrameworkLog.h"
#include "app/config/JsonAccess.h"
#include "app/config/SceneTypeTables.h"
#include "app/config/SpecialConfigTool.h"
#include "app/config/ValueTables.h"

namespace Zorvan {
namespace Intelli {

const Infra::NameValue g_eventCodeTable[] = {{"TrafficControl", 32},
                                             {"TrafficAccident", 33},
                                             {"TrafficJunction", 34},
                                             {"TrafficVirtualJunction", 100},
                                             {"PedestrianJunction", 87},
                                             {"TrafficRunRedLight", 40},
                                             {"TrafficRunYellowLight", 60},
                                             {"TrafficOverLine", 41},
                                             {"TrafficOverYellowLine", 42},
                                             {"TrafficRetrograde", 43},
                                             {"TrafficTurnLeft", 44},
                                             {"TrafficTurnRight", 45},
                                             {"TrafficU-Turn", 46},
                                             {"TrafficOverStopLine", 59},
                                             {"TrafficTurnLeftAfterStraight", 77},
                                             {"TrafficBigBendSmallTurn", 78},
                                             {"TrafficTurnRightAfterStraight", 80},
                                             {"TrafficTurnRightAfterPeople", 81},
                                             {"TrafficHighBeam", 82},
                                             {"TrafficTruckforbid", 86},
                                             {"TrafficMotorcycleForbid", 136},
                                             {"TrafficPlateOcclusion", 103},
                                             {"TrafficParkingOnYellowBox", 61},
                                             {"TrafficOverSpeed", 48},
                                             {"TrafficUnderSpeed", 49},
                                             {"TrafficParking", 36},
                                             {"TrafficParkingManual", 155},
                                             {"TrafficParkingB", 83},
                                             {"TrafficParkingC", 84},
                                             {"TrafficParkingD", 85},
                                             {"TrafficJam", 37},
                                             {"TrafficWrongRoute", 38},
                                             {"TrafficYellowPlateInLane", 50},
                                             {"TrafficVehicleInRoute", 52},
                                             {"TrafficStay", 53},
                                             {"TrafficCrossLane", 39},
                                             {"TrafficFlowStat", 56},
                                             {"TrafficFlowStat", 55},
                                             {"TrafficPedestrainPriority", 54},
                                             {"TrafficPedestrianRunRedLight", 73},
                                             {"TrafficGate", 34},
                                             {"TrafficVehicleInBusRoute", 57},
                                             {"TrafficBacking", 58},
                                             {"CrossLineDetection", 0},
                                             {"PasteDetection", 2},
                                             {"CrossRegionDetection", 1},
                                             {"LeftDetection", 3},
                                             {"WanderDetection", 6},
                                             {"MoveDetection", 7},
                                             {"VideoAbnormalDetection", 17},
                                             {"CrossFenceDetection", 19},
                                             {"TakenAwayDetection", 20},
                                             {"ParkingDetection", 21},
                                             {"FaceDetection", 23},
                                             {"FaceRecognition", 127},
                                             {"FightDetection", 12},
                                             {"RioterDetection", 9},
                                             {"NumberStat", 14},
                                             {"RetrogradeDetection", 22},
                                             {"VehicleAnalyse", 25},
                                             {"ObjectDetection", 26},
                                             {"TrafficFlowStat", 67},
                                             {"TrafficWithoutSafeBelt", 70},
                                             {"TrafficAssistantWithoutSafeBelt", 113},
                                             {"TrafficDriverSmoking", 71},
                                             {"TrafficDriverCalling", 72},
                                             {"TrafficThrow", 64},
                                             {"TrafficPedestrain", 65},
                                             {"TrafficJunction", 238},
                                             {"TrafficVehicleInEmergencyLane", 106},
                                             {"SmokeDetection", 11},
                                             {"HeatMap", 27},
                                             {"TrafficQueueJump", 79},
                                             {"TrafficNonMotorOverload", 94},
                                             {"TrafficNonMotorWithoutSafehat", 95},
                                             {"TrafficNonMotorInMotorRoute", 89},
                                             {"TrafficNonMotorHoldUmbrella", 97},
                                             {"StandUpDetection", 129},
                                             {"TeacherTrackDetection", 130},
                                             {"SitDownDetection", 131},
                                             {"ShootingScoreRecognition", 28},
                                             {"ManNumDetection", 142},
                                             {"ManStandDetection", 144},
                                             {"NumberStat", 145},
                                             {"TrafficManualSnap", 201},
                                             {"TrafficNonMotorRunRedLight", 105},
                                             {"TrafficWrongTurnLight", 108},
                                             {"ClimbDetection", 121},
                                             {"PrisonerRiseDetection", 122},
                                             {"LeaveDetection", 123},
                                             {"StayAloneDetection", 209},
                                             {"HumanTrait", 151},
                                             {"TrafficJunction", 152},
                                             {"NonMotorDetect", 153},
                                             {"CrowdDetection", 157},
                                             {"CrowdPostureDetection", 517},
                                             {"FireDetection", 10},
                                             {"TrafficParkingSpaceParking", 62},
                                             {"TrafficParkingSpaceNoParking", 63},
                                             {"ParkingLotStatusDetection", 213},
                                             {"FightDetection", 91},
                                             {"BannerDetection", 90},
                                             {"VehicleDetect", 152},
                                             {"TailDetection", 141},
                                             {"TumbleDetection", 143},
                                             {"StayDetection", 146},
                                             {"FightDetection", 147},
                                             {"DistanceDetection", 148},
                                             {"ManNumDetection", 149},
                                             {"QueueDetection", 29},
                                             {"GenerateGraphDetection", 169},
                                             {"WaterLevelDetection", 165},
                                             {"FloatingObjectDetection", 171},
                                             {"WaterLevelDetection", 264},
                                             {"SewageDetection", 263},
                                             {"BubbleDetection", 422},
                                             {"CityMotorParking", 160},
                                             {"CityNonMotorParking", 161},
                                             {"FlowBusiness", 163},
                                             {"ShopPresence", 162},
                                             {"DoorFrontDirty", 175},
                                             {"DustbinOverflow", 174},
                                             {"GarbageExposure", 173},
                                             {"HoldUmbrella", 172},
                                             {"ShopSignAbnormal", 199},
                                             {"ShopWindowPost", 200},
                                             {"WorkClothesDetection", 182},
                                             {"StayDetection", 5},
                                             {"RunDetection", 31},
                                             {"WalkDetection", 215},
                                             {"BackToDetection", 216},
                                             {"WriteOnTheBoardDetection", 217},
                                             {"ActivityAnalyse", 218},
                                             {"ClassroomBehavior", 180},
                                             {"TrafficRoadBlock", 98},
                                             {"TrafficRoadConstruction", 99},
                                             {"ViolateParkingDetection", 181},
                                             {"CongestionDetection", 197},
                                             {"VehicleLimitDetection", 198},
                                             {"AnimalDetection", 196},
                                             {"FogDetection", 194},
                                             {"IntelliShelf", 183},
                                             {"SmartKitchenClothesDetection", 212},
                                             {"ManNumDetection", 210},
                                             {"SmokingDetect", 170},
                                             {"PhoneCallDetect", 168},
                                             {"WorkStatDetection", 184},
                                             {"RelayTrack", 228},
                                             {"PowerLineForeignDetection", 233},
                                             {"HumanTrait", 234},
                                             {"TrafficJam", 114},
                                             {"ParkingDetection", 115},
                                             {"TrafficAccident", 116},
                                             {"TrafficFlowStat", 119},
                                             {"TruckNotCleanForPRMA", 120},
                                             {"RoadOccupationByForeignObject", 124},
                                             {"TrafficNonMotorRetrograde", 117},
                                             {"TrafficNonMotorOverStopLine", 118},
                                             {"ObjectPlacementDetection", 236},
                                             {"ObjectRemovalDetection", 237},
                                             {"PlayMobilephone", 221},
                                             {"SleepDetect", 220},
                                             {"BreakRuleBuildingDetection", 227},
                                             {"PowerObjectDetection", 498},
                                             {"RoadDamage", 285},
                                             {"TrafficFacilitiesAbnormal", 499},
                                             {"ParkingStatusChangeDetection", 245},
                                             {"ParkingLimitDetection", 246},
                                             {"RoadSurfaceCollapse", 514},
                                             {"TrafficVisibilityDetect", 460},
                                             {"SmartMotionDetection", 186},
                                             {nullptr, 0}};

namespace {

// Shared by the rules of all channels; the first event gets 1.
std::atomic<uint32_t> g_eventCounter{0};

}  // namespace

IIntelliRule::IIntelliRule()
    : m_ruleIndex(0),
      m_ruleId(0),
      m_enable(false),
      m_objectTypeMask(0),
      m_priority(0),
      m_trackEnable(false),
      m_groupCounter(0),
      m_zoomOff(true),
      m_channel(0),
      m_configMgr(AppIntelli::getExtConfigMgr()),
      m_eventRuleType(549),
      m_linkClass(nullptr) {
    std::memset(&m_ruleBlock, 0, sizeof m_ruleBlock);
}

IIntelliRule::~IIntelliRule() {
    freeLinkClass();
}

void IIntelliRule::freeLinkClass() {
    if (m_linkClass == nullptr) return;
    delete[] m_linkClass->entries;
    delete m_linkClass;
    m_linkClass = nullptr;
}

uint8_t* IIntelliRule::getRuleBlock() {
    return reinterpret_cast<uint8_t*>(&m_ruleBlock);
}
bool IIntelliRule::isValidRuleFrame() {
    return true;
}
bool IIntelliRule::fillDetailRuleStruct(const Json::Value&, VideoAnalyseRuleConfig&) {
    return true;
}
void IIntelliRule::packetDetailInfo(const CEventRef&, Json::Value&) {}
bool IIntelliRule::isSupportTrack() {
    return false;
}
void IIntelliRule::reloadObjectTypes(const Json::Value&) {}
bool IIntelliRule::hasObjectTypeFilter() {
    return false;
}

bool IIntelliRule::setObjectTypeMask(const Json::Value& objectTypes) {
    if (objectTypes.isNull() || !objectTypes.isArray()) {
        APP_LOG(Infra::logLevelDebug, "appdebug2 params error=%s\n",
                jsonStyled(objectTypes).c_str());
        return false;
    }
    for (const Json::Value& type : objectTypes) {
        if (type.isNull() || !type.isString()) continue;
        int i = Infra::getIndex(sg_cfgObjectType, type.asCString());
        if (i < 0) {
            APP_WARN("appwarn ObjectTypes error\n");
            return false;
        }
        m_objectTypeMask |= 1u << (static_cast<unsigned>(sg_cfgObjectType[i].value) % 32);
    }
    return true;
}

namespace {

// An entry of "ObjectTypes" that is no name of the object-type table ends the mask there, or is
// passed over: the rule watched the types before it only (["Person"]: none) in a run that
// counted as configured. Such a list refuses the rule, naming the entry.
void checkObjectTypes(const Json::Value& types, CValueRefusal& refusal) {
    if (types.isNull()) return;
    if (!types.isArray()) {
        refusal.refuse("ObjectTypes", types, "a list of names of the object-type table");
        return;
    }
    for (Json::ArrayIndex at = 0; at < types.size(); ++at)
        if (!types[at].isString() || Infra::getIndex(sg_cfgObjectType, types[at].asCString()) < 0)
            refusal.refuse(memberPath("ObjectTypes", at), types[at],
                           "a name of the object-type table");
}

}  // namespace

void IIntelliRule::updateConfig(const Json::Value& config) {
    m_refusal.clear();
    m_config = config;
    m_type = jsonText(jsonMember(config, "Type"));
    // The events name the rule by it, in 16 bits: a text or a fraction read as 0, or 65537 kept
    // as 1, named another rule.
    checkFits<uint16_t>(jsonMember(config, "Id"), "Id", m_refusal);
    m_ruleId = static_cast<uint16_t>(jsonInt(jsonMember(m_config, "Id")));
    if (jsonHas(config, "priority")) {
        checkFits<uint8_t>(jsonMember(config, "priority"), "priority", m_refusal);
        m_priority = jsonInt(jsonMember(config, "priority"));
    }
    m_enable = jsonBool(jsonMember(config, "Enable"));
    m_name = jsonText(jsonMember(config, "Name"));
    if (jsonHas(config, "Class")) m_class = jsonText(jsonMember(config, "Class"));
    reloadObjectTypes(config);
    checkObjectTypes(jsonMember(config, "ObjectTypes"), m_refusal);
    setObjectTypeMask(jsonMember(config, "ObjectTypes"));
    const Json::Value& track = jsonMember(config, "TrackEnable");
    m_trackEnable = isSupportTrack() && track.isBool() && track.asBool();
    const Json::Value& snap = jsonMember(jsonMember(config, "EventHandler"), "SnapshotEnable");
    bool snapEnable = snap.isBool() && snap.asBool();
    const Json::Value& zoom = jsonMember(jsonMember(config, "Config"), "ZoomEnable");
    if (zoom.isBool()) m_zoomOff = !zoom.asBool();

    freeLinkClass();
    const Json::Value& links = jsonMember(config, "LinkClassType");
    if (links.isArray() && links.size() > 0) {
        m_linkClass = new LinkClassRecord();
        std::memset(m_linkClass, 0, sizeof *m_linkClass);
        m_linkClass->count = links.size();
        m_linkClass->entries = new LinkClassEntry[links.size()]();
        for (Json::ArrayIndex i = 0; i < links.size(); ++i) {
            const Json::Value& link = links[i];
            if (!jsonHas(link, "Channel") || !jsonHas(link, "Type")) continue;
            std::string type = jsonText(jsonMember(link, "Type"));
            int code = Infra::getIndex(g_sceneTypeTable, type.c_str());
            if (code < 0) continue;
            checkFits<int32_t>(jsonMember(link, "Channel"),
                               memberPath(memberPath("LinkClassType", i), "Channel"), m_refusal);
            m_linkClass->entries[i].channel = jsonInt(jsonMember(link, "Channel"));
            m_linkClass->entries[i].sceneCode = g_sceneTypeTable[code].value;
        }
    }

    int ruleType = getAlgRuleType();
    m_ruleBlock.id = static_cast<uint8_t>(m_ruleIndex);
    m_ruleBlock.enable = m_enable ? 1 : 0;
    m_ruleBlock.ruleType = static_cast<uint8_t>(ruleType);
    m_ruleBlock.objectTypeMask = m_objectTypeMask;
    m_ruleBlock.priority = static_cast<uint8_t>(m_priority);
    m_ruleBlock.trackEnable = m_trackEnable ? 1 : 0;
    m_ruleBlock.snapEnable = snapEnable ? 1 : 0;
    m_ruleBlock.ruleTypeHigh = static_cast<uint8_t>(ruleType >> 8);
    m_ruleBlock.linkClass = m_linkClass;
    APP_LOG(Infra::logLevelDebug, "appdebug3 m_ruleStruct.id[%u] \n",
            static_cast<unsigned>(m_ruleBlock.id));
    fillDetailRuleStruct(config, m_ruleBlock);
}

void IIntelliRule::packCommData(const CEventRef& event, Json::Value& doc) {
    const VideoAnalyseEvent* record = event.getEvent();
    const VideoAnalysePacket* result = event.getAnalyseResult();
    if (record == nullptr || result == nullptr) return;
    unsigned type = eventRuleType(*record);
    m_eventRuleType = static_cast<uint16_t>(type);
    int code = Infra::getIndex(g_eventCodeTable, static_cast<int>(type));
    if (code >= 0)
        doc["Code"] = g_eventCodeTable[code].name;
    else
        APP_WARN("appwarn ruleType: %d isn't support\n", static_cast<int>(record->ruleType));
    doc["Index"] = static_cast<unsigned>(packetIndex(*result));
    doc["Action"] = "Pulse";
    Json::Value& data = doc["Data"];
    data["Name"] = m_name;
    data["Class"] = m_class;
    data["RuleId"] = m_ruleIndex;
    data["PTS"] = static_cast<double>(packetPts(*result));
    data["UTC"] = packetUtc(*result);
    data["UTCMS"] = static_cast<unsigned>(packetUtcMs(*result));
    data["FrameSequence"] = packetFrameSequence(*result);
    data["Source"] = static_cast<Json::UInt64>(packetSource(*result));
    data["Mark"] = static_cast<int>(packetMark(*result));
    data["GroupID"] = m_groupCounter++;
    data["RuleType"] = m_type;
    data["RuleID"] = static_cast<int>(m_ruleId);
    data["Priority"] = static_cast<unsigned>(m_priority);
    data["EventID"] = ++g_eventCounter;
    if (m_type == "WorkClothesDetection") data["EventID"] = data["FrameSequence"];
    uint32_t utc = packetUtc(*result);
    data["RealUTC"] = SpecialConfigTool::instance()->toRealUTC(utc);
}

void IIntelliRule::packetEvent(const CEventRef& event, Json::Value& doc) {
    if (event.getAnalyseResult() == nullptr) return;
    packCommData(event, doc);
    packetDetailInfo(event, doc);
    if (!jsonHas(doc, "Parameter") && !jsonHas(doc, "Paramter"))
        doc["Paramter"] = jsonMember(m_config, "EventHandler");
}

void IIntelliRule::fillDefaultSizeFilter(Json::Value& v) {
    v["Type"] = "ByLength";
    v["MaxSize"][0] = 8191;
    v["MaxSize"][1] = 8191;
    v["MinSize"][0] = 0;
    v["MinSize"][1] = 0;
    v["CalibrateBoxs"][0]["Ratio"] = 1.0;
    v["CalibrateBoxs"][0]["CenterPoint"][0] = 4096;
    v["CalibrateBoxs"][0]["CenterPoint"][1] = 4096;
}

void IIntelliRule::fillDefaultEventHandler(Json::Value& v) {
    Json::Value zero(Json::arrayValue);
    zero.append(0);
    v["RecordChannels"] = zero;
    v["RecordEnable"] = false;
    v["RecordLatch"] = 10;
    v["AlarmOutEnable"] = false;
    v["AlarmOutChannels"] = zero;
    v["AlarmOutLatch"] = 10;
    v["ExAlarmOutEnable"] = false;
    v["ExAlarmOutChannels"] = zero;
    Json::Value link(Json::arrayValue);
    link.append("None");
    for (int i = 0; i < 4; ++i) link.append(0);
    v["PtzLink"] = Json::Value(Json::arrayValue);
    v["PtzLink"].append(link);
    v["PtzLinkEnable"] = false;
    v["SnapshotEnable"] = true;
    v["SnapshotTitleEnable"] = true;
    v["SnapshotChannels"] = zero;
    v["SnapshotPeriod"] = 0;
    v["SnapshotTimes"] = 1;
    v["MailEnable"] = false;
    v["MessageEnable"] = false;
    v["BeepEnable"] = false;
    v["VoiceEnable"] = false;
    v["MatrixEnable"] = false;
    v["MatrixChannels"] = zero;
    v["Dejitter"] = 0;
    v["LogEnable"] = false;
    v["Delay"] = 30;
    v["MMSEnable"] = false;
    Json::Value week(Json::arrayValue);
    for (int day = 0; day < 7; ++day) {
        Json::Value periods(Json::arrayValue);
        periods.append("1 00:00:00-23:59:59");
        for (int p = 0; p < 5; ++p) periods.append("0 00:00:00-23:59:59");
        week.append(periods);
    }
    v["TimeSection"] = week;
}

}  // namespace Intelli
}  // namespace Zorvan
