/*
 * Connects vehicle counting to the framework: a component creates the scenes and registers two
 * rule kinds, the scene forwards real-time packets, and the rules translate between JSON and the
 * analysis records. On configuration, the shared rule base lets the concrete rule write its own
 * fields and then adds the detection region to the 512-byte block. On an event, the concrete rule
 * reads the count detail back and builds the JSON report. Block and event fields are reached by
 * byte offset, so the offsets in the header must match the records exactly. The region points
 * belong to the rule object while the block only points at them.
 */
#include "app/business/vehiclesDistri/VehiclesDistriLine.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "app/analyser/EventRef.h"
#include "app/analyser/FrameworkLog.h"
#include "app/analyser/IntelliFrameHandler.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/business/statistics/VideoStatisticsService.h"
#include "app/business/vehiclesDistri/VehiclesDistriManager.h"
#include "app/config/JsonAccess.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/RuleManager.h"
#include "app/rules/RuleTools.h"
#include "platform/components/PlatformInterfaces.h"
#include "shared/base/Packet.h"

namespace Zorvan {
namespace Intelli {

const char* const g_vehiclesDistriSceneName = "VehiclesDistri";

// The rule fields are written by byte offset, so a block of another size stops the build instead
// of shifting the layout unnoticed.
static_assert(sizeof(VideoAnalyseRuleConfig) == 512, "rule block of 512 bytes");

namespace {

// Copies the value bytewise, which works at any offset whatever its alignment. The width written
// is that of T, so callers name the type explicitly: put<uint16_t> with an int would otherwise
// write four bytes and run over the next field.
template <class T>
void put(uint8_t* block, size_t offset, T value) {
    std::memcpy(block + offset, &value, sizeof value);
}

// The thresholds and durations go into 16-bit fields and count from 0: another value is refused,
// naming the member, instead of being cut or read as 0.
uint16_t wordOf(const RuleKeys& cfg, const char* key) {
    checkKeyFits<uint16_t>(cfg, key, INT32_MIN, INT32_MAX);
    const Json::Value& v = cfg[key];
    // A missing member, or one that is no integer, is written as 0.
    return v.isInt() ? static_cast<uint16_t>(v.asInt()) : 0;
}

// The same scheme for 32-bit fields: a missing member or one that is no unsigned integer becomes
// 0.
uint32_t uintOf(const RuleKeys& cfg, const char* key) {
    checkKeyFits<uint32_t>(cfg, key, 0, UINT32_MAX);
    const Json::Value& v = cfg[key];
    return v.isUInt() ? v.asUInt() : 0;
}

uint16_t flagOf(const RuleKeys& cfg, const char* key) {
    return jsonBool(cfg[key]) ? 1 : 0;
}

void fillDefaultRule(Json::Value& doc, const char* type) {
    doc["Id"] = 0;
    doc["Enable"] = false;
    // The default name is the type followed by 0, for example "CongestionDetection0".
    doc["Name"] = std::string(type) + "0";
    doc["Type"] = type;
    doc["Class"] = g_vehiclesDistriSceneName;
    IIntelliRule::fillDefaultEventHandler(doc["EventHandler"]);
}

struct CountDetail {
    uint8_t flag;
    uint8_t queueFlag;
    uint32_t vehicles;
    uint32_t queueLength;
};

// Reads the count fields at their offsets in the raw event record. Returns false, leaving out as
// it was, when the event reference holds no event.
bool countDetail(const CEventRef& event, CountDetail& out) {
    const VideoAnalyseEvent* e = event.getEvent();
    if (e == nullptr) return false;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(e);
    out.flag = bytes[vdEventFlag];
    out.queueFlag = bytes[vdEventQueueFlag];
    std::memcpy(&out.vehicles, bytes + vdEventVehicles, 4);
    std::memcpy(&out.queueLength, bytes + vdEventQueueLength, 4);
    return true;
}

// The "Paramter" key is spelled this way in the output, so readers of the report have to look for
// exactly that spelling.
void writeHead(Json::Value& doc, const Json::Value& config) {
    doc["Action"] = "Start";
    if (jsonHas(config, "EventHandler")) doc["Paramter"] = jsonMember(config, "EventHandler");
}

}  // namespace

// ---- component ----------------------------------------------------------------------------------

CVehiclesDistributionComponent::CVehiclesDistributionComponent(const std::string& name) {
    m_name = name;
}

IIntelliScene* CVehiclesDistributionComponent::createScene() {
    return new CVehiclesDistributionScene(this);
}

// Pairs with the new in createScene; the scene must not be deleted anywhere else.
void CVehiclesDistributionComponent::destroyScene(IIntelliScene* scene) {
    delete scene;
}

std::string CVehiclesDistributionComponent::getSceneTypeName() {
    return m_name;
}

void CVehiclesDistributionComponent::initSceneCapSetting(CSceneCapSetting& cap) {
    cap.set(sceneCapNoEventsHandled, true);
    cap.set(sceneCapEmptyRules, true);
    cap.set(sceneCapCalibrateArea, true);
}

// Announces the two numeric rule types with the same capabilities. regRules registers the matching
// names and factories, so a new rule kind needs an entry in both methods.
void CVehiclesDistributionComponent::initInternal() {
    CRuleCapSetting cap;
    cap.set(ruleCapNotify, true);
    cap.set(ruleCapFrameEvent, true);
    registerRule(congestionRuleType, cap, nullptr);
    registerRule(vehicleLimitRuleType, cap, nullptr);
}

void CVehiclesDistributionComponent::regRules() {
    CRuleManager* manager = CRuleManager::instance();
    manager->regRule("CongestionDetection", &CCongestionDetectionRule::create, nullptr,
                     &CCongestionDetectionRule::getDefaultConfig);
    manager->regRule("VehicleLimitDetection", &CVehicleLimitDetectionRule::create, nullptr,
                     &CVehicleLimitDetectionRule::getDefaultConfig);
}

// ---- scene --------------------------------------------------------------------------------------

CVehiclesDistributionScene::CVehiclesDistributionScene(IIntelliComponent* owner)
    : IIntelliScene(owner), m_frameHandler(Frame::CIntelliFrameHandler::instance(0)) {
    // A missing handler only costs the count frames: sendVehiclesDistriFrame then returns 0, while
    // the statistics still receive each real-time packet.
    if (m_frameHandler == nullptr)
        APP_WARN("CVehiclesDistributionScene no frame handler: no count frames\n");
}

void CVehiclesDistributionScene::beforeStartSettingInter() {
    ensureVideoStatisticsService(static_cast<int>(getChannel()));
}

void CVehiclesDistributionScene::handlePacket(const VideoAnalysePacket* result, bool realTime,
                                              int reserved) {
    // Packets that are not real time stay out of the stream and the statistics, because the
    // manager stamps counts with the current clock. The base class still gets every packet, null
    // ones included.
    if (realTime && result != nullptr) {
        sendVehiclesDistriFrame(result);
        CVehiclesDistriManager::instance()->processRealTimeData(static_cast<int>(getChannel()),
                                                                m_rules, result);
    }
    IIntelliScene::handlePacket(result, realTime, reserved);
}

int CVehiclesDistributionScene::sendVehiclesDistriFrame(const VideoAnalysePacket* packet) {
    // Zero is returned when there is no frame handler, no event frame manager, or nothing in the
    // packet to make a frame of.
    if (m_frameHandler == nullptr || !m_eventFrameMgr) return 0;
    Frame::IntelliFrameResult frames;
    if (!m_frameHandler->makeRuleStatFrame(frames, packet)) return 0;
    return sendTrackFrames(frames.pieces);
}

// ---- rules --------------------------------------------------------------------------------------

CVehiclesDistriRule::~CVehiclesDistriRule() {
    // The points come from calloc, so they must go back through free and not delete.
    std::free(m_points);
}

bool CVehiclesDistriRule::fillDetailRuleStruct(const Json::Value& config,
                                               VideoAnalyseRuleConfig& ruleBlock) {
    const Json::Value& cfg = jsonMember(config, "Config");
    if (!cfg.isObject()) return false;
    const RuleKeys keys{cfg, std::string(), m_refusal};
    uint8_t* block = reinterpret_cast<uint8_t*>(&ruleBlock);
    // The concrete rule fills its enables, thresholds and interval first; the region code below is
    // the same for both rules.
    fillFields(keys, block);
    // A rule can be configured again, so the old points are released first. A block filled by an
    // earlier call still holds the old address and must not be used after this.
    std::free(m_points);
    m_points = nullptr;
    const Json::Value& region = jsonMember(cfg, "DetectRegion");
    checkGridPoints(region, "DetectRegion", m_refusal);
    // One or two points, or points all on one line, outline nothing to count in; the untouched
    // default of four zero points is no region.
    if (region.isArray() && !region.empty() && !isZeroPointList(region, 4))
        checkShape(region, DrawnShape::region, "DetectRegion", m_refusal);
    const uint32_t count = region.isArray() ? region.size() : 0;
    put<uint32_t>(block, vdBlockPointCount, count);
    if (count != 0) {
        m_points = static_cast<AlgPoint*>(std::calloc(count, sizeof(AlgPoint)));
        // Count and pointer are reset together, so the block never announces points that have no
        // memory behind them.
        if (m_points == nullptr) {
            put<uint32_t>(block, vdBlockPointCount, 0);
            put<AlgPoint*>(block, vdBlockPoints, nullptr);
            return false;
        }
        // Each point is a pair [x, y]: a region [[0,0],[8191,0],[8191,8191]] gives count 3 and
        // three AlgPoint entries.
        for (uint32_t i = 0; i < count; ++i) {
            const Json::Value& p = region[i];
            m_points[i].x = jsonInt(jsonElement(p, 0));
            m_points[i].y = jsonInt(jsonElement(p, 1));
        }
    }
    // The block gets the address and not a copy, so this rule object must outlive every use of the
    // block.
    put<AlgPoint*>(block, vdBlockPoints, m_points);
    // A rule without region points reports false, although its other fields have been written.
    return count != 0;
}

IIntelliRule* CCongestionDetectionRule::create() {
    // With nothrow, running out of memory gives a null rule instead of an exception, so the caller
    // has to test the result.
    return new (std::nothrow) CCongestionDetectionRule;
}

bool CCongestionDetectionRule::getDefaultConfig(void*, Json::Value& doc) {
    fillDefaultRule(doc, "CongestionDetection");
    Json::Value& cfg = doc["Config"];
    cfg["CongestionAlarmEnable"] = false;
    cfg["QueueAlarmEnable"] = false;
    cfg["CongestionThreshold"] = 50;
    cfg["QueueLengthThreshold"] = 30;
    cfg["CongestionDuration"] = 10;
    // The interval is stored as an unsigned JSON number, matching the unsigned read in uintOf.
    cfg["AlarmInterval"] = 0u;
    cfg["DetectRegion"] = zeroPoints(4);
    return true;
}

// The two alarms are independent: each has its own enable and threshold, while the interval is
// shared. The widths must stay as given, since the 16-bit fields lie directly next to each other
// from byte 72 to 81.
void CCongestionDetectionRule::fillFields(const RuleKeys& cfg, uint8_t* block) {
    put<uint16_t>(block, vdBlockAlarmEnable, flagOf(cfg, "CongestionAlarmEnable"));
    put<uint16_t>(block, vdBlockCongestionDuration, wordOf(cfg, "CongestionDuration"));
    put<uint16_t>(block, vdBlockCongestionThreshold, wordOf(cfg, "CongestionThreshold"));
    put<uint16_t>(block, vdBlockQueueAlarmEnable, flagOf(cfg, "QueueAlarmEnable"));
    put<uint16_t>(block, vdBlockQueueThreshold, wordOf(cfg, "QueueLengthThreshold"));
    put<uint32_t>(block, vdBlockCongestionInterval, uintOf(cfg, "AlarmInterval"));
}

// Reports an event only if at least one of its two alarm flags is set.
void CCongestionDetectionRule::packetDetailInfo(const CEventRef& event, Json::Value& doc) {
    writeHead(doc, m_config);
    CountDetail d{};
    if (!countDetail(event, d) || (d.flag == 0 && d.queueFlag == 0)) {
        // The head is already written at this point; clearing it leaves the caller an empty
        // document as the sign that there is nothing to report.
        doc.clear();
        return;
    }
    Json::Value& data = doc["Data"];
    // Bit 0 stands for the congestion flag and bit 1 for the queue flag: congestion alone gives 1,
    // queue alone 2, both together 3.
    data["AlarmMask"] = (d.flag != 0 ? 1 : 0) + (d.queueFlag != 0 ? 2 : 0);
    data["VehicleQuantity"] = d.vehicles;
    data["QueueLength"] = d.queueLength;
    // The region is taken from the rule's configuration, because the event detail read above
    // carries only flags and counts.
    data["DetectRegion"] = jsonMember(jsonMember(m_config, "Config"), "DetectRegion");
}

IIntelliRule* CVehicleLimitDetectionRule::create() {
    return new (std::nothrow) CVehicleLimitDetectionRule;
}

bool CVehicleLimitDetectionRule::getDefaultConfig(void*, Json::Value& doc) {
    fillDefaultRule(doc, "VehicleLimitDetection");
    Json::Value& cfg = doc["Config"];
    cfg["LimitAlarmEnable"] = false;
    cfg["VehicleThreshold"] = 50;
    cfg["AlarmInterval"] = 0u;
    cfg["DetectRegion"] = zeroPoints(4);
    return true;
}

// Bytes 74 to 79 have another meaning here than in a congestion rule: the threshold sits at 74,
// where the other has its duration, and the 32-bit interval at 76 covers the other's threshold and
// queue enable. The rule type tells which layout applies.
void CVehicleLimitDetectionRule::fillFields(const RuleKeys& cfg, uint8_t* block) {
    put<uint16_t>(block, vdBlockAlarmEnable, flagOf(cfg, "LimitAlarmEnable"));
    put<uint16_t>(block, vdBlockVehicleThreshold, wordOf(cfg, "VehicleThreshold"));
    put<uint32_t>(block, vdBlockLimitInterval, uintOf(cfg, "AlarmInterval"));
}

void CVehicleLimitDetectionRule::packetDetailInfo(const CEventRef& event, Json::Value& doc) {
    writeHead(doc, m_config);
    CountDetail d{};
    // This rule has a single alarm, so the queue flag is not considered and a record with only
    // that flag set gives an empty document.
    if (!countDetail(event, d) || d.flag == 0) {
        doc.clear();
        return;
    }
    Json::Value& data = doc["Data"];
    data["VehicleQuantity"] = d.vehicles;
    data["DetectRegion"] = jsonMember(jsonMember(m_config, "Config"), "DetectRegion");
}

}  // namespace Intelli
}  // namespace Zorvan

// The start-up hook of the line: its component and the distribution manager's factory.
void loadVehiclesDistribution() {
    using namespace Zorvan::Intelli;
    // The component gets the scene name as its own name, and getSceneTypeName returns it, so the
    // framework knows the line under "VehiclesDistri".
    CIntelliComponentManager::instance()->registerComponent(
        std::make_shared<CVehiclesDistributionComponent>(g_vehiclesDistriSceneName));
    APP_INFO("libIntelli: loadVehiclesDistribution success!\n");
    registerVehiclesDistriManagerFactory();
}
