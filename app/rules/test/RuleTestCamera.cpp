#include "app/rules/test/RuleTestCamera.h"

#include <filesystem>
#include <fstream>

#include "app/config/AppDefinition.h"
#include "app/config/PlatformComponents.h"
#include "app/framework/RuleManager.h"
#include "app/rules/AreaStayRules.h"
#include "app/rules/CountingRules.h"
#include "app/rules/CrossFenceDetectionRule.h"
#include "app/rules/CrossLineDetectionRule.h"
#include "app/rules/CrossRegionDetectionRule.h"
#include "app/rules/FaceRules.h"
#include "app/rules/HelmetDetectionRule.h"
#include "app/rules/IntelliParkingRules.h"
#include "app/rules/MoveDetectionRule.h"
#include "app/rules/ObjectDetectRule.h"
#include "app/rules/ObjectMonitorRules.h"
#include "app/rules/RioterDetectionRule.h"
#include "app/rules/RoadDamageDetectionRule.h"
#include "app/rules/SmartMotionDetectionRule.h"
#include "app/rules/WanderDetectionRule.h"
#include "app/rules/WorkStatRule.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/components/StandInPlatform.h"

using namespace Zorvan::Intelli;

namespace rulestest {

namespace {

void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// Items and configurations the rules read; each case starts with none of them.
const char* const kRemoteItems[] = {"IntelliTracker", "IntelliTrackerMulti",
                                    "SupportMultiEmailPicAttachsEvents"};
const char* const kConfigs[] = {"EmailAttachment", "NTP"};

}  // namespace

Json::Value parse(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &v, &errors)) << errors;
    return v;
}

std::string compact(const Json::Value& v) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, v);
}

void RuleCamera::SetUp() {
    m_root = std::make_unique<kv::test::ScopedCameraRoot>();
    writeText(m_root->path() + "/scenario/platform.json",
              R"({"missingComponents": ["IRPCServerRelay"]})");
    kv::platform::resetStandInPlatform();
    initBCPClientComponentLibrary();
    for (const char* name : kRemoteItems) setRemoteItem(name, Json::Value());
    for (const char* name : kConfigs) pushConfig(name, Json::Value());
    setProductDefinition("{}");
    registerAllRules();
}

void RuleCamera::TearDown() {
    CAppDefinition::destroyInstance();
    kv::platform::resetStandInPlatform();
    m_root.reset();
}

void RuleCamera::setProductDefinition(const std::string& text) {
    writeText(m_root->path() + "/app/pd/ProductDefinition", text);
    CAppDefinition::destroyInstance();
}

void RuleCamera::setRemoteItem(const std::string& name, const Json::Value& value) {
    std::shared_ptr<IPdService> service = Platform::pdService();
    ASSERT_TRUE(service);
    service->setProductDefinition(name, value);
}

void RuleCamera::pushConfig(const std::string& name, const Json::Value& value) {
    kv::platform::pushConfig(name, value);
}

void registerAllRules() {
    CRuleManager* m = CRuleManager::instance();
#define KV_REG(name, Class) m->regRule(name, &Class::create, nullptr, &Class::getDefaultConfig)
    KV_REG("CrossLineDetection", CCrossLineDetectionRule);
    KV_REG("CrossFenceDetection", CCrossFenceDetectionRule);
    KV_REG("CrossRegionDetection", CCrossRegionDetectionRule);
    KV_REG("LeftDetection", CLeftDetectionRule);
    KV_REG("TakenAwayDetection", CTakeAwayDetectionRule);
    KV_REG("ParkingDetection", CParkingDetectionRule);
    KV_REG("WanderDetection", CWanderDetectionRule);
    KV_REG("MoveDetection", CMoveDetectionRule);
    KV_REG("RioterDetection", CRioterDetectionRule);
    KV_REG("SmartMotionDetection", CSmartMotionDetectionRule);
    KV_REG("FaceDetection", CFaceDetectionRule);
    KV_REG("FaceAnalysis", CFaceAnalysisRule);
    KV_REG("NumberStat", CNumberStatRule);
    KV_REG("ManNumDetection", CAreaManNumStatRule);
    KV_REG("QueueDetection", CQueueDetectionRule);
    KV_REG("VehicleDetect", CVehicleDetectRule);
    KV_REG("HumanTrait", CHumanTraitRule);
    KV_REG("NonMotorDetect", CNonMotorDetectRule);
    KV_REG("RoadDamageDetection", CRoadDamageDetectionRule);
    KV_REG("ParkingStatusChangeDetection", CParkingStatusChangeDetectionRule);
    KV_REG("ParkingLotStatusDetection", CParkingLotStatusDetectionRule);
    KV_REG("ParkingLimitDetection", CParkingLimitDetectionRule);
    KV_REG("ObjectPlacement", CObjectPlacementRule);
    KV_REG("ObjectRemoval", CObjectRemovalRule);
    m->regRule("WorkStatDetection", &CWorkStatRule::create, nullptr,
               &CWorkStatRule::getDefaultConfig);
    m->regRule("WorkClothesDetection", &CHelmetDetectionRule::create, nullptr,
               &CWorkStatRule::getDefaultConfig);
#undef KV_REG
}

std::unique_ptr<IIntelliRule> makeRule(const Json::Value& doc, unsigned index, unsigned channel) {
    const std::string type = doc.isObject() && doc["Type"].isString() ? doc["Type"].asString() : "";
    std::unique_ptr<IIntelliRule> rule(CRuleManager::instance()->createRule(type, channel));
    if (!rule) {
        ADD_FAILURE() << "no rule type " << type;
        return rule;
    }
    rule->setRuleIndex(index);
    rule->updateConfig(doc);
    return rule;
}

EventBuilder::EventBuilder() {
    objects.reserve(64);
    std::memset(&event, 0, sizeof event);
    std::memset(&packet, 0, sizeof packet);
    event.ruleId = 1;
}

size_t EventBuilder::addObject(uint32_t id, uint8_t kind) {
    VideoAnalyseObject o;
    std::memset(&o, 0, sizeof o);
    o.id = id;
    o.kind = kind;
    o.x1 = 10;
    o.y1 = 20;
    o.x2 = 30;
    o.y2 = 40;
    objects.push_back(o);
    return objects.size() - 1;
}

void EventBuilder::eventObjects(const std::vector<uint32_t>& list, bool withList) {
    ids = list;
    event.objNumOfEvent = static_cast<uint16_t>(ids.size());
    event.objectId = ids.empty() ? 0 : ids[0];
    event.objIds = withList && !ids.empty() ? ids.data() : nullptr;
}

CEventRef EventBuilder::ref() {
    packet.objectNum = static_cast<uint32_t>(objects.size());
    packet.objects = objects.empty() ? nullptr : objects.data();
    packet.eventNum = 1;
    packet.events = &event;
    refs.clear();
    for (VideoAnalyseObject& o : objects) refs.push_back(&o);
    return CEventRef(&event, &packet);
}

Json::Value EventBuilder::pack(IIntelliRule& rule) {
    Json::Value doc;
    rule.packetEvent(ref(), doc);
    return doc;
}

Json::Value EventBuilder::packWithoutRecord(IIntelliRule& rule) {
    Json::Value doc;
    ref();
    rule.packetEvent(CEventRef(nullptr, &packet), doc);
    return doc;
}

}  // namespace rulestest
