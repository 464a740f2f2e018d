#include "app/business/parkingSpace/ParkingSpaceLine.h"

#include <cstring>
#include <new>
#include <string>

#include "app/analyser/EventRef.h"
#include "app/analyser/FrameworkLog.h"
#include "app/analyser/IntelliSnapMgr.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/business/parkingSpace/ParkingSpaceSnapRule.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/ValueRefusal.h"
#include "app/framework/IntelliBusiness.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/IntelliRule.h"
#include "app/framework/RuleManager.h"
#include "app/rules/IntelliParkingRules.h"

namespace Zorvan {
namespace Intelli {

const char* const g_parkingSpaceSceneName = "ParkingSpace";

namespace {

IIntelliRule* createParkingLimitRule() {
    return new (std::nothrow) CParkingLimitDetectionRule;
}

IIntelliHandler* createPlainHandler(IIntelliComponent* owner, CRuleCapSetting* cap, int ruleType) {
    return new IIntelliHandler(owner, cap, ruleType);
}

void releasePlainHandler(IIntelliHandler* handler) {
    delete handler;
}

uint32_t unsignedOf(const Json::Value& v) {
    return v.isUInt() ? v.asUInt() : 0;
}

bool hasParkingDefinition() {
    Json::Value multi;
    CAppDefinition::instance()->getValue("IntelliParkingMulti", multi);
    return !multi.isNull();
}

}  // namespace

// ---- component ----------------------------------------------------------------------------------

CParingSpaceByIntelliParkingComponent::CParingSpaceByIntelliParkingComponent(
    const std::string& name) {
    m_name = name;
}

IIntelliScene* CParingSpaceByIntelliParkingComponent::createScene() {
    return new CParkingSpaceScene(this);
}

void CParingSpaceByIntelliParkingComponent::destroyScene(IIntelliScene* scene) {
    delete scene;
}

std::string CParingSpaceByIntelliParkingComponent::getSceneTypeName() {
    return m_name;
}

AppIntelli::IIntelliBusinessPrototype* CParingSpaceByIntelliParkingComponent::createBusiness(
    int channel) {
    return new CIntelliBasicBusiness(channel, g_parkingSpaceSceneName);
}

void CParingSpaceByIntelliParkingComponent::initInternal() {
    CRuleCapSetting status;
    status.set(ruleCapNotify, true);
    status.set(ruleCapFrameEvent, true);
    status.set(ruleCapDefault, true);
    registerRule(parkingStatusRuleType, &CParkingSpaceTaskHandler::create,
                 &CParkingSpaceTaskHandler::release, status, nullptr);
    CRuleCapSetting plain;
    plain.set(ruleCapNotify, true);
    plain.set(ruleCapFrameEvent, false);
    plain.set(ruleCapDefault, false);
    registerRule(parkingLotRuleType, &createPlainHandler, &releasePlainHandler, plain, nullptr);
    registerRule(parkingLimitRuleType, &createPlainHandler, &releasePlainHandler, plain, nullptr);
}

IIntelliModule* CParingSpaceByIntelliParkingComponent::createModule() {
    return new CParkingSpaceModule;
}

void CParkingSpaceModule::checkSceneValues(const Json::Value& config, CValueRefusal& refusal) {
    const Json::Value& region = jsonMember(config, "DetectRegion");
    if (region.isArray() && region.size() > kDetectPointsMax)
        refusal.refuse("DetectRegion", region,
                       "a list of at most " + std::to_string(kDetectPointsMax) +
                           " points [x, y] of the 0..8191 grid");
}

void CParingSpaceByIntelliParkingComponent::regRules() {
    CRuleManager* manager = CRuleManager::instance();
    manager->regRule("ParkingStatusChangeDetection", &CParkingStatusChangeDetectionRule::create,
                     nullptr, &CParkingStatusChangeDetectionRule::getDefaultConfig);
    manager->regRule("ParkingLotStatusDetection", &CParkingLotStatusDetectionRule::create, nullptr,
                     &CParkingLotStatusDetectionRule::getDefaultConfig);
    manager->regRule("ParkingLimitDetection", &createParkingLimitRule, nullptr,
                     &CParkingLimitDetectionRule::getDefaultConfig);
}

void CParingSpaceByIntelliParkingComponent::regSnapRules() {
    CIntelliSnapMgr* snaps = CIntelliSnapMgr::instance();
    snaps->registerSnapRule(g_parkingSpaceSceneName, g_parkingSpaceSceneName,
                            std::make_shared<CParkingSpaceSnapRule>(g_parkingSpaceSceneName));
    snaps->mappingSnapRule(g_parkingSpaceSceneName, "ParkingStatusChangeDetection",
                           g_parkingSpaceSceneName);
    snaps->mappingSnapRule(g_parkingSpaceSceneName, "ParkingLimitDetection",
                           g_parkingSpaceSceneName);
}

// ---- scene --------------------------------------------------------------------------------------

CParkingSpaceScene::CParkingSpaceScene(IIntelliComponent* owner)
    : IIntelliScene(owner), m_extension(nullptr) {
    if (owner != nullptr) m_cap = owner->getSceneCapSetting();
}

CParkingSpaceScene::~CParkingSpaceScene() {
    delete[] m_extension;
}

bool CParkingSpaceScene::fillDetailSceneStruct(const Json::Value& config) {
    const Json::Value& detail = jsonMember(config, "Detail");
    CValueRefusal refusal;
    checkFits<uint8_t>(jsonMember(detail, "Confidence"), "Detail.Confidence", refusal);
    refuseConfig("scene", refusal);
    uint8_t* record = new (std::nothrow) uint8_t[parkingSceneExtensionSize]();
    delete[] m_extension;
    m_extension = record;
    std::memcpy(reinterpret_cast<uint8_t*>(&m_sceneStruct.detail) + parkingSceneExtensionPointer,
                &m_extension, sizeof m_extension);
    const Json::Value& confidence = jsonMember(detail, "Confidence");
    if (m_extension != nullptr && confidence.isUInt()) {
        m_extension[parkingSceneConfidence] = static_cast<uint8_t>(confidence.asUInt() & 0xFF);
        APP_INFO("m_sceneStruct.detail.sceneObjectDetect.sceneObjDetectExt->confidence is %d\n",
                 static_cast<int>(m_extension[parkingSceneConfidence]));
    }
    APP_INFO("Global fillDetailSceneStruct cfgDetail = %s \n", jsonStyled(detail).c_str());
    return true;
}

std::shared_ptr<IUpdateSingleCfg> CParkingSpaceScene::createUpdateSingleCfg() {
    return std::make_shared<CParkingSpaceUpdateSingleCfg>(m_owner, this);
}

void CParkingSpaceUpdateSingleCfg::modifyRuleFrame(Json::Value& ruleFrame) {
    if (!hasParkingDefinition()) return;
    Json::Value kept(Json::arrayValue);
    if (ruleFrame.isArray())
        for (const Json::Value& rule : ruleFrame) {
            if (jsonText(jsonMember(rule, "Type")) != "ParkingStatusChangeDetection") continue;
            Json::Value copy = rule;
            if (!jsonHas(jsonMember(copy, "Config"), "BlinkDetectRegionEnable"))
                copy["Config"]["BlinkDetectRegionEnable"] = false;
            kept.append(copy);
        }
    if (!kept.empty()) ruleFrame = kept;
    APP_INFO("CParkingSpaceUpdateSingleCfg ruleFrame = %s\n", jsonStyled(ruleFrame).c_str());
}

// ---- handler ------------------------------------------------------------------------------------

CParkingSpaceTaskHandler::CParkingSpaceTaskHandler(IIntelliComponent* owner,
                                                   const CRuleCapSetting* cap, int ruleType)
    : IIntelliHandler(owner, cap, ruleType), m_channelid(0), m_planid(0), m_server(nullptr) {
    APP_INFO("[CParkingSpaceTaskHandler] construction ...\n");
}

IIntelliHandler* CParkingSpaceTaskHandler::create(IIntelliComponent* owner, CRuleCapSetting* cap,
                                                  int ruleType) {
    return new CParkingSpaceTaskHandler(owner, cap, ruleType);
}

void CParkingSpaceTaskHandler::release(IIntelliHandler* handler) {
    delete handler;
}

void CParkingSpaceTaskHandler::bindRule(IIntelliScene* scene, IIntelliRule* rule) {
    IIntelliHandler::bindRule(scene, rule);
    m_ruleConfig = rule != nullptr ? rule->getConfig() : Json::Value(Json::nullValue);
    const Json::Value& plan = jsonMember(jsonMember(m_ruleConfig, "Config"), "PlanId");
    if (plan.isUInt()) m_planid = static_cast<int32_t>(plan.asUInt());
    m_channelid = scene != nullptr ? static_cast<int32_t>(scene->getChannel()) : 0;
    m_server = VideoIntelliParkingServer::instance(m_channelid);
    if (m_server != nullptr)
        APP_INFO("CParkingSpaceTaskHandler [%s--%s--%d], m_planid = %d, m_channelid = %d\n",
                 "Src/business/parkingSpace/ParkingSpace", "initWithScene", __LINE__, m_planid,
                 m_channelid);
    else
        APP_WARN("can not get CVideoStatisticsService!\n");
}

bool CParkingSpaceTaskHandler::buildParkingInfo(const Json::Value& rule, const Json::Value& event,
                                                ParkingSpaceInfo& info) {
    const Json::Value& groups = jsonMember(jsonMember(rule, "Config"), "ParkingGroup");
    uint64_t total = 0;
    for (const Json::Value& g : groups) total += unsignedOf(jsonMember(g, "RealParkingNum"));
    info.totalNum = static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
    info.type = unsignedOf(jsonMember(jsonElement(groups, 0), "ParkingType"));
    info.ruleId = unsignedOf(jsonMember(rule, "Id"));
    const Json::Value& data = jsonMember(event, "Data");
    info.utc = unsignedOf(jsonMember(data, "UTC"));
    APP_WARN("doBusiness type = %d, totalNum=%d.\n", static_cast<int>(info.type),
             static_cast<int>(info.totalNum));
    const Json::Value& status = jsonMember(data, "ParkingStatus");
    if (info.type == 1) {
        for (const Json::Value& s : status) {
            ParkingPlanArea p{unsignedOf(jsonMember(s, "ID")),
                              unsignedOf(jsonMember(s, "ParkedNumber")) != 0 ? 1u : 0u};
            info.planArea.push_back(p);
            APP_INFO("Plan id = %d, isused = %d.\n", static_cast<int>(p.id),
                     static_cast<int>(p.isUsed));
        }
        return true;
    }
    if (info.type == 2) {
        APP_INFO("ParkingStatus = %d, %s.\n", static_cast<int>(status.size()),
                 jsonStyled(status).c_str());
        for (const Json::Value& s : status) {
            ParkingOpenArea o{unsignedOf(jsonMember(s, "ID")),
                              unsignedOf(jsonMember(s, "ParkedNumber"))};
            info.openArea.push_back(o);
            APP_INFO("Open id = %d, parkingNum = %d.\n", static_cast<int>(o.id),
                     static_cast<int>(o.parkingNum));
        }
        return true;
    }
    return false;
}

void CParkingSpaceTaskHandler::doBusiness(const CEventRef& event, bool, Json::Value& doc) {
    APP_INFO("CParkingSpaceTaskHandler doBusiness\n");
    APP_INFO("CParkingSpaceTaskHandler::doBusiness action = %s, code = %s.\n",
             jsonStyled(jsonMember(doc, "Action")).c_str(),
             jsonStyled(jsonMember(doc, "Code")).c_str());
    APP_INFO("CParkingSpaceTaskHandler::doBusiness result = %s.\n",
             jsonStyled(jsonMember(doc, "Data")).c_str());
    const VideoAnalysePacket* result = event.getAnalyseResult();
    // The frame's extended data is the parking data block that the parking-space service
    // attaches to every result (the 256-byte extension block is the face services' and is never
    // set here: testing it would leave the statistics unfed).
    if (result == nullptr || result->dataA == nullptr || m_server == nullptr) return;
    ParkingSpaceInfo info;
    info.channel = m_channelid;
    info.planId = m_planid;
    if (!buildParkingInfo(m_ruleConfig, doc, info)) return;
    APP_INFO(
        "[CParkingSpaceTaskHandler] doBusiness is coming [type=%d, openArea.size=%zu, "
        "planArea.size=%zu, "
        "totalNum=%d, ruleId=%d]...\n",
        static_cast<int>(info.type), info.openArea.size(), info.planArea.size(),
        static_cast<int>(info.totalNum), static_cast<int>(info.ruleId));
    m_server->updateParkingStat(info);
}

}  // namespace Intelli
}  // namespace Zorvan

// The start-up hook of the line: nothing on products without "IntelliParkingMulti".
void loadParkingSpace() {
    using namespace Zorvan::Intelli;
    if (!hasParkingDefinition()) {
        APP_WARN("libIntelli: loadParkingSpace intelliParkingMult failed!\n");
        return;
    }
    CIntelliComponentManager::instance()->registerComponent(
        std::make_shared<CParingSpaceByIntelliParkingComponent>(g_parkingSpaceSceneName));
    APP_INFO("libIntelli: loadParkingSpace intelliParkingMult success!\n");
}
