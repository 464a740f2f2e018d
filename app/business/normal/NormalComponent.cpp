/*
 * Plugs the perimeter line into the framework: loadNormal registers one component, through which
 * scenes, businesses, task handlers and rule classes are made. The constructor reads two product
 * settings that steer the later registrations, the snapshot mode and the warning notification. One
 * table drives both the rule classes and the snapshot mappings, while the task handlers are
 * declared from a list of type numbers with an order of its own. A scene made here is also
 * destroyed here, after the patrol has dropped its rules.
 */
#include "app/business/normal/NormalComponent.h"

#include <memory>
#include <new>

#include "app/analyser/FrameworkLog.h"
#include "app/analyser/IntelliSnapMgr.h"
#include "app/business/linkage/ZvopPatrol.h"
#include "app/business/normal/NormalBusiness.h"
#include "app/business/normal/NormalScene.h"
#include "app/business/normal/NormalSnapRule.h"
#include "app/business/normal/NormalTaskHandler.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/IntelliRule.h"
#include "app/framework/RuleManager.h"
#include "app/rules/AreaStayRules.h"
#include "app/rules/CrossFenceDetectionRule.h"
#include "app/rules/CrossLineDetectionRule.h"
#include "app/rules/CrossRegionDetectionRule.h"
#include "app/rules/MoveDetectionRule.h"
#include "app/rules/RioterDetectionRule.h"
#include "app/rules/SmartMotionDetectionRule.h"
#include "app/rules/WanderDetectionRule.h"

namespace Zorvan {
namespace Intelli {

namespace {

// Gives the rule the same kind of creator function as the other table rows. A failed allocation
// returns null and does not throw.
IIntelliRule* createSmartMotionRule() {
    return new (std::nothrow) CSmartMotionDetectionRule;
}

// One row per perimeter rule; regRules and regSnapRules walk the same table, so a rule added here
// reaches both. Its task handler is declared separately through kHandlerTypes.
struct PerimeterRule {
    const char* name;
    CRuleManager::CreateFunction create;
    CRuleManager::DefaultConfigFunction defaultConfig;
    int algType;
    // False keeps the rule out of the snapshot mapping; among the rows that is
    // "SmartMotionDetection" alone.
    bool snapshot;
};

// In the order the rule manager receives them.
const PerimeterRule kRules[] = {
    {"CrossFenceDetection", &CCrossFenceDetectionRule::create,
     &CCrossFenceDetectionRule::getDefaultConfig, 19, true},
    {"CrossLineDetection", &CCrossLineDetectionRule::create,
     &CCrossLineDetectionRule::getDefaultConfig, 0, true},
    {"CrossRegionDetection", &CCrossRegionDetectionRule::create,
     &CCrossRegionDetectionRule::getDefaultConfig, 1, true},
    {"LeftDetection", &CLeftDetectionRule::create, &CLeftDetectionRule::getDefaultConfig, 3, true},
    {"MoveDetection", &CMoveDetectionRule::create, &CMoveDetectionRule::getDefaultConfig, 7, true},
    {"ParkingDetection", &CParkingDetectionRule::create, &CParkingDetectionRule::getDefaultConfig,
     21, true},
    {"RioterDetection", &CRioterDetectionRule::create, &CRioterDetectionRule::getDefaultConfig, 9,
     true},
    {"TakenAwayDetection", &CTakeAwayDetectionRule::create,
     &CTakeAwayDetectionRule::getDefaultConfig, 20, true},
    {"WanderDetection", &CWanderDetectionRule::create, &CWanderDetectionRule::getDefaultConfig, 6,
     true},
    {"SmartMotionDetection", &createSmartMotionRule, &CSmartMotionDetectionRule::getDefaultConfig,
     186, false},
};

// The order the task handlers are declared in.
const int kHandlerTypes[] = {0, 19, 1, 3, 7, 21, 9, 20, 6, 186};

}  // namespace

CNormalComponent::CNormalComponent(const std::string& name)
    : m_snapMode(0), m_supportWarnEvent(false) {
    m_name = name;
    Json::Value normal;
    CAppDefinition::instance()->getValue("Normal", normal);
    const Json::Value& snapMode = jsonMember(normal, "SupportSnapMode");
    // Without an integer setting the mode stays 0, and regSnapRules then registers nothing.
    if (snapMode.isIntegral() && snapMode.isInt()) m_snapMode = snapMode.asInt();
    APP_INFO("m_snapMode:%d\n", m_snapMode);
    Json::Value multi;
    CAppDefinition::instance()->getValue("NormalMulti", multi);
    if (multi.isArray())
        for (const Json::Value& entry : multi) {
            const Json::Value& llm = jsonMember(entry, "LLM");
            if (!jsonBool(jsonMember(llm, "Support"))) continue;
            const Json::Value& warn = jsonMember(llm, "SupportWarnEventNotify");
            // One flag serves the whole component, and the last entry with LLM support and a
            // boolean here decides: true followed by false ends as false. Entries without support
            // are passed over.
            if (warn.isBool()) m_supportWarnEvent = warn.asBool();
        }
    APP_INFO("m_supportWarnEvent:%d\n", m_supportWarnEvent ? 1 : 0);
}

CNormalComponent::~CNormalComponent() {}

IIntelliScene* CNormalComponent::createScene() {
    return new CNormalScene(this);
}

void CNormalComponent::destroyScene(IIntelliScene* scene) {
    if (scene == nullptr) return;
    CZvopPatrol* patrol = CZvopPatrol::instance(scene->getChannel());
    if (patrol != nullptr && patrol->isPatrolEnabled()) {
        // The rule ids are read from the scene's own rules, so this has to happen before the scene
        // is deleted. Null rule entries are skipped.
        for (const auto& entry : scene->m_rules)
            if (entry.second != nullptr)
                patrol->cleanPatrolConfigByRuleId(entry.second->getRuleId());
        patrol->stopPatrolLinkage();
    } else {
        APP_DEBUG("appdebug3 CZvopPatrol::instance return NULL!\n");
    }
    delete scene;
}

std::string CNormalComponent::getSceneTypeName() {
    return m_name;
}

AppIntelli::IIntelliBusinessPrototype* CNormalComponent::createBusiness(int channel) {
    return new CNormalBusiness(channel, m_name);
}

// "Start without rules" is granted here for the component; each scene copies these settings and
// may withdraw that one for itself in CNormalScene::updateCaps.
void CNormalComponent::initSceneCapSetting(CSceneCapSetting& cap) {
    cap.set(sceneCapCalibrateArea, true);
    cap.set(sceneCapEmptyRules, true);
    cap.set(sceneCapVideoFormat, true);
}

void CNormalComponent::initInternal() {
    CRuleCapSetting cap;
    cap.set(ruleCapNotify, true);
    // The event id capability is added only with warning notification. All ten types share this
    // one set, so it must be complete before the loop.
    if (m_supportWarnEvent) cap.set(ruleCapEventId, true);
    for (int type : kHandlerTypes)
        registerRule(type, &CNormalTaskHandler::create, &CNormalTaskHandler::release, cap, nullptr);
}

void CNormalComponent::regRules() {
    CRuleManager* manager = CRuleManager::instance();
    for (const PerimeterRule& rule : kRules)
        manager->regRule(rule.name, rule.create, nullptr, rule.defaultConfig);
}

void CNormalComponent::regSnapRules() {
    // Modes 2 and 3 are the ones with perimeter snapshots; any other value leaves both the
    // snapshot rule and its mappings out.
    if (m_snapMode != 2 && m_snapMode != 3) return;
    CIntelliSnapMgr* snaps = CIntelliSnapMgr::instance();
    snaps->registerSnapRule(g_normalSceneName, "Normal",
                            std::make_shared<CNormalSnapRule>("Normal"));
    // Every mapped rule name leads to the one snapshot rule "Normal" registered just above.
    for (const PerimeterRule& rule : kRules)
        if (rule.snapshot) snaps->mappingSnapRule(g_normalSceneName, rule.name, "Normal");
}

}  // namespace Intelli
}  // namespace Zorvan

// The business-line loader of the start-up.
void loadNormal() {
    using namespace Zorvan::Intelli;
    // The scene name becomes the component's type name, which createBusiness passes on to each
    // business.
    CIntelliComponentManager::instance()->registerComponent(
        std::make_shared<CNormalComponent>(g_normalSceneName));
    APP_DEBUG("load Normal component success!\n");
}
