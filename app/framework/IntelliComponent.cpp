#define KV_SOURCE_NAME "Src/public/IntelliComponent"

#include "app/framework/IntelliComponent.h"

#include "app/analyser/FrameworkLog.h"
#include "app/config/JsonAccess.h"
#include "app/framework/IntelliBusiness.h"
#include "app/framework/IntelliHandler.h"
#include "app/framework/IntelliModule.h"

namespace Zorvan {
namespace Intelli {

const Infra::NameValue g_ruleTypeTable[] = {{"CrossLineDetection", 0},
                                            {"CrossRegionDetection", 1},
                                            {"PasteDetection", 2},
                                            {"LeftDetection", 3},
                                            {"Preservation", 4},
                                            {"StayDetection", 5},
                                            {"WanderDetection", 6},
                                            {"MoveDetection", 7},
                                            {"TailDetection", 8},
                                            {"RioterDetection", 9},
                                            {"FireDetection", 10},
                                            {"SmokeDetection", 11},
                                            {"FightDetection", 12},
                                            {"FlowStat", 13},
                                            {"NumberStat", 14},
                                            {"CameraCoverdDetection", 15},
                                            {"CameraMovedDetection", 16},
                                            {"VideoAbnormalDetection", 17},
                                            {"VideoBadDetection", 18},
                                            {"CrossFenceDetection", 19},
                                            {"TakenAwayDetection", 20},
                                            {"ParkingDetection", 21},
                                            {"RetrogradeDetection", 22},
                                            {"FaceDetection", 23},
                                            {"FaceAnalysis", 127},
                                            {"PortraitDetection", 234},
                                            {"VehicleAnalyse", 25},
                                            {"ObjectDetection", 26},
                                            {"HeatMap", 27},
                                            {"ShootingScoreRecognition", 28},
                                            {"CrowdDistriMap", 157},
                                            {"TrafficControl", 32},
                                            {"TrafficAccident", 33},
                                            {"TrafficTollGate", 34},
                                            {"TrafficGate", 35},
                                            {"TrafficVirtualJunction", 100},
                                            {"TrafficParking", 36},
                                            {"TrafficParkingB", 83},
                                            {"TrafficParkingC", 84},
                                            {"TrafficParkingD", 85},
                                            {"TrafficParkingManual", 155},
                                            {"TrafficJam", 37},
                                            {"TrafficWrongRoute", 38},
                                            {"TrafficCrossLane", 39},
                                            {"TrafficRunRedLight", 40},
                                            {"TrafficOverLine", 41},
                                            {"TrafficOverYellowLine", 42},
                                            {"TrafficRetrograde", 43},
                                            {"TrafficTurnLeft", 44},
                                            {"TrafficTurnRight", 45},
                                            {"TrafficU-Turn", 46},
                                            {"TrafficQueueJump", 79},
                                            {"TrafficOverStopLine", 59},
                                            {"TrafficTurnLeftAfterStraight", 77},
                                            {"TrafficBigBendSmallTurn", 78},
                                            {"TrafficHighBeam", 82},
                                            {"TrafficTurnRightAfterStraight", 80},
                                            {"TrafficTurnRightAfterPeople", 81},
                                            {"TrafficTruckforbid", 86},
                                            {"TrafficWaitingArea", 47},
                                            {"TrafficOverSpeed", 48},
                                            {"TrafficUnderSpeed", 49},
                                            {"TrafficYellowInRoute", 50},
                                            {"TrafficDriveOnShoulder", 51},
                                            {"TrafficVehicleInRoute", 52},
                                            {"TrafficVehicleInEmergencyLane", 106},
                                            {"TrafficStay", 53},
                                            {"TrafficPedestrainPriority", 54},
                                            {"TrafficPedestrianRunRedLight", 73},
                                            {"TrafficVehicleInBusRoute", 57},
                                            {"TrafficBacking", 58},
                                            {"TrafficRunYellowLight", 60},
                                            {"TrafficJunction", 34},
                                            {"TrafficFlowStat", 67},
                                            {"TrafficWithoutSafeBelt", 70},
                                            {"TrafficDriverSmoking", 71},
                                            {"TrafficDriverCalling", 72},
                                            {"TrafficThrow", 64},
                                            {"TrafficPedestrain", 65},
                                            {"TrafficPedestrianNonmotor", 238},
                                            {"PedestrianJunction", 87},
                                            {"TrafficNonMotorOverload", 94},
                                            {"TrafficNonMotorWithoutSafehat", 95},
                                            {"TrafficNonMotorInMotorRoute", 89},
                                            {"TrafficNonMotorHoldUmbrella", 97},
                                            {"TrafficRoadBlock", 98},
                                            {"TrafficRoadConstruction", 99},
                                            {"TrafficManualSnap", 201},
                                            {"TrafficNonMotorRunRedLight", 105},
                                            {"TrafficPlateOcclusion", 103},
                                            {"TrafficParkingOnYellowBox", 61},
                                            {"TrafficWrongTurnLight", 108},
                                            {"TrafficNonMotorRetrograde", 117},
                                            {"TrafficNonMotorOverStopLine", 118},
                                            {"TrafficVirtualJunction", 100},
                                            {"TrafficAssistantWithoutSafeBelt", 113},
                                            {"TrafficMotorcycleForbid", 136},
                                            {"StandUpDetection", 129},
                                            {"TeacherTrackDetection", 130},
                                            {"SitDownDetection", 131},
                                            {"ClimbDetection", 121},
                                            {"PrisonerRiseDetection", 122},
                                            {"LeaveDetection", 123},
                                            {"StayAloneDetection", 209},
                                            {"LeTrack", 137},
                                            {"LeHeadDetection", 139},
                                            {"ManNumDetection", 142},
                                            {"ManStandDetection", 144},
                                            {"StereoNumberStat", 145},
                                            {"VehicleDetect", 152},
                                            {"HumanDetect", 150},
                                            {"HumanTrait", 151},
                                            {"NonMotorDetect", 153},
                                            {"TrafficParkingSpaceParking", 62},
                                            {"TrafficParkingSpaceNoParking", 63},
                                            {"ParkingLotStatusDetection", 213},
                                            {"NormalFightDetection", 91},
                                            {"BannerDetection", 90},
                                            {"StereoTailDetection", 141},
                                            {"StereoFallDetection", 143},
                                            {"StereoStayDetection", 146},
                                            {"StereoFightDetection", 147},
                                            {"StereoDistanceDetection", 148},
                                            {"StereoManNumDetection", 149},
                                            {"QueueDetection", 29},
                                            {"GenerateGraphDetection", 169},
                                            {"RunDetection", 31},
                                            {"WalkDetection", 215},
                                            {"BackToDetection", 216},
                                            {"WriteOnTheBoardDetection", 217},
                                            {"ActivityAnalyse", 218},
                                            {"WaterLevelDetection", 165},
                                            {"FloatingObjectDetection", 171},
                                            {"SewageDetection", 263},
                                            {"NoRulerWaterLevelDetection", 264},
                                            {"BubbleDetection", 422},
                                            {"CityMotorParking", 160},
                                            {"CityNonMotorParking", 161},
                                            {"ShopPresence", 162},
                                            {"FlowBusiness", 163},
                                            {"DoorFrontDirty", 175},
                                            {"DustbinOverflow", 174},
                                            {"GarbageExposure", 173},
                                            {"HoldUmbrella", 172},
                                            {"ShopSignAbnormal", 199},
                                            {"ShopWindowPost", 200},
                                            {"WorkClothesDetection", 182},
                                            {"ClassroomBehavior", 180},
                                            {"ViolateParkingDetection", 181},
                                            {"CongestionDetection", 197},
                                            {"VehicleLimitDetection", 198},
                                            {"AnimalDetection", 196},
                                            {"TrafficJamForPRMA", 114},
                                            {"ParkingDetectionForPRMA", 115},
                                            {"TrafficAccidentForPRMA", 116},
                                            {"TrafficFlowForPRMA", 119},
                                            {"TruckNotCleanForPRMA", 120},
                                            {"RoadOccupationByForeignObject", 124},
                                            {"FogDetection", 194},
                                            {"IntelliShelf", 183},
                                            {"SmartKitchenClothesDetection", 212},
                                            {"AbnormalNumDetection", 210},
                                            {"SmokingDetect", 170},
                                            {"PhoneCallDetect", 168},
                                            {"SmartMotionDetection", 186},
                                            {"WorkStatDetection", 184},
                                            {"RelayTrack", 228},
                                            {"PowerLineForeignDetection", 233},
                                            {"ObjectPlacement", 236},
                                            {"ObjectRemoval", 237},
                                            {"PlayMobilephone", 221},
                                            {"SleepDetect", 220},
                                            {"BreakRuleBuildingDetection", 227},
                                            {"PowerObjectDetection", 498},
                                            {"RoadDamageDetection", 285},
                                            {"TrafficFacilitiesAbnormal", 499},
                                            {"RoadSurfaceCollapse", 514},
                                            {"ParkingStatusChangeDetection", 245},
                                            {"ParkingLimitDetection", 246},
                                            {"TrafficVisibilityDetect", 460},
                                            {"CrowdPostureDetection", 517},
                                            {nullptr, 0}};

int getAlgRuleTypeByName(const char* name) {
    int i = Infra::getIndex(g_ruleTypeTable, name);
    return i < 0 ? -1 : g_ruleTypeTable[i].value;
}

namespace {

IIntelliHandler* createPlainHandler(IIntelliComponent* owner, CRuleCapSetting* cap, int ruleType) {
    return new IIntelliHandler(owner, cap, ruleType);
}

void releasePlainHandler(IIntelliHandler* handler) {
    delete handler;
}

}  // namespace

IIntelliComponent::IIntelliComponent() : m_name("Unknow") {}

IIntelliComponent::~IIntelliComponent() {}

IIntelliModule* IIntelliComponent::createModule() {
    return new IIntelliModule();
}

void IIntelliComponent::destroyModule(IIntelliModule* module) {
    delete module;
}

bool IIntelliComponent::checkSupport() {
    return true;
}

bool IIntelliComponent::checkRuleCount(const Json::Value&, unsigned) {
    return true;
}

bool IIntelliComponent::adjustRuleConfig(int, void*, Json::Value&) {
    return false;
}

void IIntelliComponent::addDefaultConfigs(std::vector<std::string>&,
                                          std::map<std::string, std::shared_ptr<Json::Value>>&) {}

AppIntelli::IIntelliBusinessPrototype* IIntelliComponent::createBusiness(int channel) {
    return new CIntelliBasicBusiness(channel, m_name);
}

void IIntelliComponent::initSceneCapSetting(CSceneCapSetting&) {}
void IIntelliComponent::regRules() {}
void IIntelliComponent::regSnapRules() {}
void IIntelliComponent::regExtConfigs() {}

void IIntelliComponent::initComponent() {
    initSceneCapSetting(m_sceneCap);
    initInternal();
    regRules();
    regExtConfigs();
    regSnapRules();
}

bool IIntelliComponent::registerRule(int ruleType, CreateHandler create, ReleaseHandler release,
                                     const CCapSetting<RULE_CAPACITY>& cap, VerifyRule verify) {
    RuleTypeEntry entry{create, release, verify, CRuleCapSetting(cap)};
    m_ruleTypes.erase(ruleType);
    m_ruleTypes.emplace(ruleType, entry);
    return true;
}

bool IIntelliComponent::registerRule(int ruleType, const CCapSetting<RULE_CAPACITY>& cap,
                                     VerifyRule verify) {
    return registerRule(ruleType, createPlainHandler, releasePlainHandler, cap, verify);
}

IIntelliHandler* IIntelliComponent::createHandler(int ruleType) {
    auto it = m_ruleTypes.find(ruleType);
    if (it == m_ruleTypes.end() || it->second.create == nullptr) return nullptr;
    return it->second.create(this, &it->second.cap, ruleType);
}

void IIntelliComponent::releaseHandler(int ruleType, IIntelliHandler* handler) {
    auto it = m_ruleTypes.find(ruleType);
    if (it == m_ruleTypes.end() || it->second.release == nullptr) return;
    it->second.release(handler);
}

bool IIntelliComponent::isValidRuleType(int ruleType) {
    if (m_ruleTypes.count(ruleType) != 0) return true;
    APP_WARN("appwarn isValidRuleType failed!!\n");
    return false;
}

bool IIntelliComponent::isMatchConfig(const Json::Value& rules) {
    if (!rules.isArray()) return true;
    for (const Json::Value& rule : rules) {
        std::string type = jsonText(jsonMember(rule, "Type"));
        int number = getAlgRuleTypeByName(type.c_str());
        if (number < 0) continue;
        auto entry = m_ruleTypes.find(number);
        if (entry == m_ruleTypes.end()) {
            APP_WARN(
                "appwarn %s cfgVideoAnalyseRuleType %d, cfgRules[i][\"type\"].asCString() %s \n",
                getSceneTypeName().c_str(), number, type.c_str());
            return false;
        }
        // The line's own check has logged what the rule lacks.
        if (entry->second.verify != nullptr && !entry->second.verify(rule)) return false;
    }
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
