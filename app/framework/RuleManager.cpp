#include "app/framework/RuleManager.h"

#include "app/analyser/FrameworkLog.h"
#include "app/framework/IntelliRule.h"
#include "shared/base/Guard.h"
#include "shared/base/Mutex.h"

namespace Zorvan {
namespace Intelli {

namespace {
Infra::CMutex g_ruleManagerLock;
CRuleManager* g_ruleManager = nullptr;
}  // namespace

CRuleManager::CRuleManager() {
    APP_INFO("appinfo CRuleManager constuct\n");
}

void CRuleManager::init() {
    APP_DEBUG("appdebug2 enter\n");
}

CRuleManager* CRuleManager::instance() {
    Infra::CGuard guard(g_ruleManagerLock);
    if (g_ruleManager == nullptr) {
        g_ruleManager = new CRuleManager();
        g_ruleManager->init();
    }
    return g_ruleManager;
}

bool CRuleManager::regRule(const std::string& name, CreateFunction create, void* data,
                           DefaultConfigFunction defaultConfig) {
    if (m_rules.count(name) != 0) return true;
    m_rules[name] = Entry{create, data, defaultConfig};
    APP_DEBUG("appdebug2 rule: %s has reg\n", name.c_str());
    return true;
}

IIntelliRule* CRuleManager::createRule(const std::string& name, unsigned channel) {
    auto it = m_rules.find(name);
    if (it == m_rules.end() || it->second.create == nullptr) return nullptr;
    IIntelliRule* rule = it->second.create();
    if (rule != nullptr) rule->setChannel(channel);
    return rule;
}

CRuleManager::DefaultConfigFunction CRuleManager::getDefaultConfigFunction(
    const std::string& name) const {
    auto it = m_rules.find(name);
    return it == m_rules.end() ? nullptr : it->second.defaultConfig;
}

namespace {

void fillIn(Json::Value& target, const Json::Value& source) {
    // A member given as null is given no value: it keeps the default as one left out does.
    if (source.isNull() && !target.isNull()) return;
    if (!target.isObject() || !source.isObject()) {
        target = source;
        return;
    }
    for (const std::string& name : source.getMemberNames()) fillIn(target[name], source[name]);
}

}  // namespace

Json::Value CRuleManager::withDefaults(const std::string& name, const Json::Value& rule) const {
    auto it = m_rules.find(name);
    if (it == m_rules.end() || it->second.defaultConfig == nullptr || !rule.isObject()) return rule;
    Json::Value merged;
    if (!it->second.defaultConfig(it->second.data, merged) || !merged.isObject()) return rule;
    fillIn(merged, rule);
    return merged;
}

}  // namespace Intelli
}  // namespace Zorvan
