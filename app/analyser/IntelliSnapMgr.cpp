/*
 * Resolves a scene type and rule type to a rule in two steps: the pair gives a rule key, and the
 * key gives the rule. One mutex covers both maps, so a lookup never sees half a registration. The
 * lookup hands out a shared pointer, so a rule replaced later stays alive for a caller still using
 * it.
 */
#include "app/analyser/IntelliSnapMgr.h"

#include <mutex>

#include "app/analyser/AnalyserCommon.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

CIntelliSnapMgr* CIntelliSnapMgr::instance() {
    static std::mutex mutex;
    static CIntelliSnapMgr* registry = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (registry == nullptr) registry = new CIntelliSnapMgr;
    return registry;
}

CIntelliSnapMgr::CIntelliSnapMgr() {}

CIntelliSnapMgr::~CIntelliSnapMgr() {}

void CIntelliSnapMgr::registerSnapRule(const std::string& sceneType, const std::string& ruleName,
                                       const SnapRulePtr& rule) {
    Infra::CGuard guard(m_mutex);
    Key key(sceneType, ruleName);
    m_rules[key] = rule;
    // Overwrites an earlier mapping of the same pair to another rule.
    m_mappings[key] = key;
}

void CIntelliSnapMgr::mappingSnapRule(const std::string& sceneType, const std::string& ruleType,
                                      const std::string& ruleName) {
    Infra::CGuard guard(m_mutex);
    APP_DEBUG("appdebug3 %s ===> %s \n", ruleType.c_str(), ruleName.c_str());
    // Only a key is stored, so the rule may be registered after its mapping.
    m_mappings[Key(sceneType, ruleType)] = Key(sceneType, ruleName);
}

SnapRulePtr CIntelliSnapMgr::getSnapRule(const std::string& sceneType,
                                         const std::string& ruleType) {
    Infra::CGuard guard(m_mutex);
    auto mapping = m_mappings.find(Key(sceneType, ruleType));
    if (mapping == m_mappings.end()) return SnapRulePtr();
    auto rule = m_rules.find(mapping->second);
    return rule == m_rules.end() ? SnapRulePtr() : rule->second;
}

}  // namespace Intelli
}  // namespace Zorvan
