#include "app/business/numberstat/NumberStatComponent.h"

#include "app/config/JsonAccess.h"
#include "app/framework/FrameworkLog.h"
#include "app/framework/IntelliScene.h"
#include "app/framework/RuleManager.h"
#include "app/rules/CountingRules.h"

namespace Zorvan {
namespace Intelli {

namespace {

// The framework reads scene capability 5 of the people-counting line.
const int kNumberStatSceneCap = 5;

}  // namespace

CNumberStatComponent::CNumberStatComponent(const std::string& name) {
    m_name = name;
}

CNumberStatComponent::~CNumberStatComponent() {}

IIntelliScene* CNumberStatComponent::createScene() {
    // The line's scene is not part of this build yet: the framework gets no scene and starts
    // nothing on the channel.
    APP_ERROR("appinfo [%s] no people-counting scene\n", m_name.c_str());
    return nullptr;
}

void CNumberStatComponent::destroyScene(IIntelliScene* scene) {
    delete scene;
}

std::string CNumberStatComponent::getSceneTypeName() {
    return m_name;
}

void CNumberStatComponent::initSceneCapSetting(CSceneCapSetting& cap) {
    cap.set(kNumberStatSceneCap, true);
}

void CNumberStatComponent::initInternal() {
    CRuleCapSetting cap;
    cap.set(ruleCapNotify, true);
    cap.set(ruleCapFrameEvent, true);
    cap.set(ruleCapDefault, true);
    // The framework's rule-type entry has no verification slot; the rule document check is
    // onVerifyRuleNumberStat, called by whoever accepts a people-counting rule.
    registerRule(14, cap, nullptr);
    registerRule(142, cap, nullptr);
    registerRule(29, cap, nullptr);
}

void CNumberStatComponent::regRules() {
    CRuleManager* manager = CRuleManager::instance();
    manager->regRule("NumberStat", &CNumberStatRule::create, nullptr,
                     &CNumberStatRule::getDefaultConfig);
    manager->regRule("ManNumDetection", &CAreaManNumStatRule::create, nullptr,
                     &CAreaManNumStatRule::getDefaultConfig);
    manager->regRule("QueueDetection", &CQueueDetectionRule::create, nullptr,
                     &CQueueDetectionRule::getDefaultConfig);
}

bool CNumberStatComponent::onVerifyRuleNumberStat(const Json::Value& rule) {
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
