/*
 * Plugs road-damage detection into the analysis framework and completes its event documents.
 * loadRoadDamage registers one component, through which the framework obtains the scene, the
 * business, the event handler, the detection rule and the snapshot rule. The scene keeps a
 * mutex-guarded table of picture counts indexed by rule type. CRoadDamageConfigToSystem refills
 * that table just before the rules go to the system, and CRoadDamageHandler reads it to set
 * CountInGroup. An event whose scene has not been refilled yet gets a count of 0.
 */
#include "app/business/roadDamage/RoadDamageLine.h"

#include <memory>

#include "app/analyser/EventRef.h"
#include "app/analyser/FrameworkLog.h"
#include "app/analyser/IntelliSnapMgr.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/business/roadDamage/RoadDamageSnap.h"
#include "app/config/EventObject.h"
#include "app/config/JsonAccess.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/RuleManager.h"
#include "app/rules/RoadDamageDetectionRule.h"
#include "app/rules/RuleEvent.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

const char* const g_roadDamageSceneName = "RoadDamage";

// ---- component ----------------------------------------------------------------------------------

CRoadDamageComponent::CRoadDamageComponent(const std::string& name) {
    m_name = name;
    APP_INFO("appinfo construct CRoadDamageComponent\n");
}

IIntelliScene* CRoadDamageComponent::createScene() {
    // The raw pointer is owned by whoever asked for the scene and goes back through destroyScene,
    // whose plain delete has to keep matching this new.
    return new CRoadDamageScene(this);
}

void CRoadDamageComponent::destroyScene(IIntelliScene* scene) {
    delete scene;
}

std::string CRoadDamageComponent::getSceneTypeName() {
    return m_name;
}

AppIntelli::IIntelliBusinessPrototype* CRoadDamageComponent::createBusiness(int channel) {
    APP_INFO("appinfo CRoadDamageComponent::createBusiness!\n");
    return new CRoadDamageBusiness(channel, g_roadDamageSceneName);
}

void CRoadDamageComponent::initSceneCapSetting(CSceneCapSetting& cap) {
    cap.set(sceneCapNoEventsHandled, false);
    cap.set(sceneCapNoRealTime, false);
    cap.set(sceneCapNullAnalyseConfig, false);
    cap.set(sceneCapCalibrateArea, true);
    cap.set(sceneCapVideoFormat, true);
}

void CRoadDamageComponent::initInternal() {
    APP_INFO("appinfo CRoadDamageComponent::initInternal\n");
    CRuleCapSetting cap;
    cap.set(ruleCapNotify, false);
    cap.set(ruleCapFrameEvent, false);
    cap.set(ruleCapDefault, false);
    // create and release are handed over as a pair because release frees with delete what create
    // made with new.
    registerRule(roadDamageRuleType, &CRoadDamageHandler::create, &CRoadDamageHandler::release, cap,
                 nullptr);
}

void CRoadDamageComponent::regRules() {
    // regSnapRules maps this same rule name to the snapshot rule, so the two strings have to
    // change together.
    CRuleManager::instance()->regRule("RoadDamageDetection", &CRoadDamageDetectionRule::create,
                                      nullptr, &CRoadDamageDetectionRule::getDefaultConfig);
}

void CRoadDamageComponent::regSnapRules() {
    auto snap = std::make_shared<CRoadDamageSnap>(g_roadDamageSceneName);
    // init runs before the snapshot manager learns of the object, so the manager is not given a
    // rule that is still uninitialised.
    snap->init();
    CIntelliSnapMgr* snaps = CIntelliSnapMgr::instance();
    snaps->registerSnapRule(g_roadDamageSceneName, g_roadDamageSceneName, snap);
    snaps->mappingSnapRule(g_roadDamageSceneName, "RoadDamageDetection", g_roadDamageSceneName);
}

// ---- scene --------------------------------------------------------------------------------------

CRoadDamageScene::CRoadDamageScene(IIntelliComponent* owner)
    : IIntelliScene(owner), m_configMgr(AppIntelli::getExtConfigMgr()) {
    // A std::array of bytes has no defined content until it is filled. Zero is what getSnapCase
    // returns for a valid type that has no configured count.
    m_snapCase.fill(0);
}

std::shared_ptr<IConfigToSystemSingle> CRoadDamageScene::createConfigToSystemSingle() {
    // The new object keeps a plain pointer to this scene, so it must not be used after the scene
    // is destroyed.
    return std::make_shared<CRoadDamageConfigToSystem>(this);
}

uint8_t CRoadDamageScene::getSnapCase(int ruleType) {
    Infra::CGuard guard(m_mutex);
    // Valid indexes run from 0 to 548. Anything else is logged and answered with 0, the same value
    // as a type without a count.
    if (ruleType >= 0 && ruleType < roadDamageRuleTypes)
        return m_snapCase[static_cast<size_t>(ruleType)];
    APP_WARN("appwarn CRoadDamageScene::getSnapCase, unknow ruleType:%d\n", ruleType);
    return 0;
}

bool CRoadDamageScene::setSnapCase(int ruleType, unsigned count) {
    Infra::CGuard guard(m_mutex);
    if (ruleType < 0 || ruleType >= roadDamageRuleTypes) {
        APP_WARN("appwarn CRoadDamageScene::setSnapCase, unknow ruleType:%d\n", ruleType);
        return false;
    }
    // Table entries are one byte, so only the low eight bits are kept: 3 stays 3, while 300 would
    // be stored as 44.
    m_snapCase[static_cast<size_t>(ruleType)] = static_cast<uint8_t>(count & 0xFF);
    return true;
}

bool CRoadDamageScene::setSnapTimes() {
    Json::Value filter(Json::objectValue);
    filter["Channel"] = static_cast<Json::UInt>(getChannel());
    // A negative preset is raised to 0 first, because the cast to unsigned would turn -1 into
    // 4294967295.
    filter["PtzPresetId"] = static_cast<Json::UInt>(std::max(0, getBusinessConfig().getPresetId()));
    const Json::Value& rules = getBusinessConfig().getRuleConfig();
    if (!rules.isArray()) return false;
    bool entered = false;
    for (const Json::Value& rule : rules) {
        const Json::Value& id = jsonMember(rule, "Id");
        // One filter object serves the whole loop and only RuleId changes between passes. An Id
        // that is not an unsigned integer asks for rule 0.
        filter["RuleId"] = id.isUInt() ? id.asUInt() : 0u;
        Json::Value snap;
        // A rule without snapshot configuration is skipped, and its type keeps the count from an
        // earlier call, since the table is not cleared first.
        if (!AppIntelli::getSplitConfig(m_configMgr, "SceneSnapShotWithRule2", filter, snap))
            continue;
        const std::string type = jsonText(jsonMember(rule, "Type"));
        const int code = getAlgRuleTypeByName(type.c_str());
        if (code < 0) {
            APP_WARN("appwarn unknown rule type %s\n", type.c_str());
            continue;
        }
        const Json::Value& types = jsonMember(snap, "SnapShotType");
        // The count is the number of SnapShotType entries, so an array of three gives 3 and a
        // value that is not an array gives 0. The lock is taken inside setSnapCase for one entry
        // at a time, so a reader may meet a partly refreshed table.
        setSnapCase(code, types.isArray() ? types.size() : 0);
        entered = true;
    }
    return entered;
}

CRoadDamageConfigToSystem::CRoadDamageConfigToSystem(IIntelliScene* scene)
    : IConfigToSystemSingle(scene), m_boundScene(scene) {}

// Refreshes the picture counts before the base class passes the rules on, so events raised under
// the new rules find the new counts. Neither a failed cast nor a false result from setSnapTimes
// stops the base call.
bool CRoadDamageConfigToSystem::setRuleToSystem() {
    if (auto* scene = dynamic_cast<CRoadDamageScene*>(m_boundScene))
        scene->setSnapTimes();
    else
        APP_ERROR("apperror roadDamageScene is NULL!\n");
    return IConfigToSystemSingle::setRuleToSystem();
}

// ---- handler ------------------------------------------------------------------------------------

IIntelliHandler* CRoadDamageHandler::create(IIntelliComponent* owner, CRuleCapSetting* cap,
                                            int ruleType) {
    return new CRoadDamageHandler(owner, cap, ruleType);
}

void CRoadDamageHandler::release(IIntelliHandler* handler) {
    delete handler;
}

int roadDamageEventRuleType(const VideoAnalyseEvent& event) {
    int type = event.ruleType;
    // With a low byte of 29 and a first extension byte of 1 the result is 29 | 256 = 285, which is
    // roadDamageRuleType. Without the extension block the type stays within the low byte.
    if (event.extra != nullptr) type |= static_cast<int>(event.extra->svc0[0]) << 8;
    return type;
}

void CRoadDamageHandler::doBusiness(const CEventRef& event, bool realTime, Json::Value& doc) {
    if (realTime) return;
    const VideoAnalyseEvent* e = event.getEvent();
    if (e == nullptr || !doc.isObject()) return;
    Json::Value& data = doc["Data"];
    // A missing Data arrives here as null and becomes an object with the first assignment below.
    // Other kinds are left alone, because JsonCpp cannot index them by name.
    if (!data.isObject() && !data.isNull()) return;
    data["Code"] = jsonMember(doc, "Code");
    data["Mark"] = static_cast<Json::UInt>(e->eventKind);
    doc["Mark"] = static_cast<Json::UInt>(e->eventKind);
    data["Attribute"] = static_cast<Json::UInt>(e->attribute);
    const int ruleType = roadDamageEventRuleType(*e);
    auto* scene = dynamic_cast<CRoadDamageScene*>(m_scene);
    // Without a road-damage scene the group is taken to be a single picture. With one, the table
    // decides, and a type outside it gives 0.
    data["CountInGroup"] =
        scene != nullptr ? static_cast<Json::UInt>(scene->getSnapCase(ruleType)) : 1u;
    data["IndexInGroup"] = static_cast<int>(e->indexInGroup);
    // The byte is read as signed, so 0xFF becomes -1. CRoadDamageSnap::fillTaskInfo later stores a
    // frame only when this value is not 0.
    data["Sequence"] = static_cast<int>(static_cast<int8_t>(e->svc3));
    RuleEvent re(event);
    const uint32_t* ids = e->objIds;
    // Every object found overwrites Object, so the last one before the end of the list or before
    // the first unknown id remains. With ids 5, 6 and 7 where 6 is unknown, the loop stops and 5
    // is kept.
    for (uint16_t i = 0; ids != nullptr && i < e->objNumOfEvent; ++i) {
        const AlgObjectRecord* object = re.findObject(ids[i]);
        if (object == nullptr) {
            APP_INFO("appinfo not find object:%d\n", static_cast<int>(ids[i]));
            break;
        }
        Json::Value json(Json::objectValue);
        getJsonObject(nullptr, json, *object);
        data["Object"] = json;
        // Only events of kind 1 get a DetectionBox. Index 0 turns it into an array, the form that
        // fillNormalInfo checks for.
        if (e->eventKind == 1) data["DetectionBox"][0] = data["Object"]["BoundingBox"];
    }
}

}  // namespace Intelli
}  // namespace Zorvan

// The start-up hook of the line.
void loadRoadDamage() {
    using namespace Zorvan::Intelli;
    APP_INFO("appinfo loadRoadDamage\n");
    // The name given here becomes m_name, which getSceneTypeName reports to the framework.
    CIntelliComponentManager::instance()->registerComponent(
        std::make_shared<CRoadDamageComponent>(g_roadDamageSceneName));
    APP_INFO("appinfo libIntelli: loadRoadDamage success!\n");
}
