// Connects the people-counting line to the framework. Start-up calls loadNumberStat, which hands
// one shared component to the component manager; the component then serves as factory for the
// line's scenes and businesses. Rules are declared twice: initInternal ties rule type numbers to
// the task handlers that process events, and regRules ties rule names to the classes that hold
// their configuration. A new rule kind needs an entry in both.
#define KV_SOURCE_NAME "Src/business/numberStat/NumberStat"

#include "app/business/numberstat/NumberStatComponent.h"

#include <memory>

#include "app/analyser/FrameworkLog.h"
#include "app/business/numberstat/NumberStatBusiness.h"
#include "app/business/numberstat/NumberStatScene.h"
#include "app/business/numberstat/NumberStatTaskHandlers.h"
#include "app/config/JsonAccess.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/IntelliScene.h"
#include "app/framework/RuleManager.h"
#include "app/rules/CountingRules.h"

namespace Zorvan {
namespace Intelli {

namespace {

// The framework reads scene capability 5 of the people-counting line.
const int kNumberStatSceneCap = 5;

}  // namespace

// m_name is inherited, so it can't be set in a member initialiser list. It serves as scene type
// name and is passed on to the businesses.
CNumberStatComponent::CNumberStatComponent(const std::string& name) {
    m_name = name;
}

CNumberStatComponent::~CNumberStatComponent() {}

IIntelliScene* CNumberStatComponent::createScene() {
    return new CNumberStatScene(this);
}

void CNumberStatComponent::destroyScene(IIntelliScene* scene) {
    // Counterpart of the new in createScene. It can block, because the scene's destructor waits
    // for a running send.
    delete scene;
}

std::string CNumberStatComponent::getSceneTypeName() {
    return m_name;
}

// The people-counting business, so that the line's global analysis setting reaches the analyser.
AppIntelli::IIntelliBusinessPrototype* CNumberStatComponent::createBusiness(int channel) {
    return createNumberStatBusiness(channel);
}

AppIntelli::IIntelliBusinessPrototype* CNumberStatComponent::createNumberStatBusiness(int channel) {
    return new CNumberStatBusiness(channel, m_name);
}

void CNumberStatComponent::initSceneCapSetting(CSceneCapSetting& cap) {
    cap.set(kNumberStatSceneCap, true);
}

void CNumberStatComponent::initInternal() {
    // One capability set serves the three rule types. The notify and frame-event bits are what
    // splitNotifyEvents tests later; without them the events of these rules would reach neither
    // the notify list nor the frame document.
    CRuleCapSetting cap;
    cap.set(ruleCapNotify, true);
    cap.set(ruleCapFrameEvent, true);
    cap.set(ruleCapDefault, true);
    // This is the one registration with a document check; the other two pass nullptr.
    registerRule(numberStatRuleType, &HandlerFunctions<CNumberStatTaskHandler>::create,
                 &HandlerFunctions<CNumberStatTaskHandler>::release, cap,
                 &CNumberStatComponent::onVerifyRuleNumberStat);
    registerRule(manNumRuleType, &HandlerFunctions<CAreaManNumStatTaskHandler>::create,
                 &HandlerFunctions<CAreaManNumStatTaskHandler>::release, cap, nullptr);
    registerRule(queueRuleType, &HandlerFunctions<CQueueDetectionTaskHandler>::create,
                 &HandlerFunctions<CQueueDetectionTaskHandler>::release, cap, nullptr);
}

void CNumberStatComponent::regRules() {
    CRuleManager* manager = CRuleManager::instance();
    // These names recur as plain strings elsewhere: startNumberStat looks for "NumberStat" in a
    // rule's Type, and the handlers write the three names into their statistics records. Rename
    // them together.
    manager->regRule("NumberStat", &CNumberStatRule::create, nullptr,
                     &CNumberStatRule::getDefaultConfig);
    manager->regRule("ManNumDetection", &CAreaManNumStatRule::create, nullptr,
                     &CAreaManNumStatRule::getDefaultConfig);
    manager->regRule("QueueDetection", &CQueueDetectionRule::create, nullptr,
                     &CQueueDetectionRule::getDefaultConfig);
}

bool CNumberStatComponent::onVerifyRuleNumberStat(const Json::Value& rule) {
    // Config is tested first because the two arrays are looked up inside it. Just the kind of
    // value is checked, so an empty array passes.
    const Json::Value& config = jsonMember(rule, "Config");
    if (!config.isObject()) {
        APP_INFO("appinfo Required Config\n");
        return false;
    }
    if (!jsonMember(config, "DetectRegion").isArray()) {
        APP_INFO("appinfo Required DetectRegion\n");
        return false;
    }
    if (!jsonMember(config, "DetectLine").isArray()) {
        APP_INFO("appinfo Required DetectLine\n");
        return false;
    }
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan

// The business-line loader of the start-up.
void loadNumberStat() {
    using namespace Zorvan::Intelli;
    CIntelliComponentManager::instance()->registerComponent(
        std::make_shared<CNumberStatComponent>("NumberStat"));
    APP_INFO("appinfo libIntelli: loadNumberStat success!\n");
}
