// The snapshot rule registry: rules by (scene type, rule name), and which rule composes the
// snapshots of each (scene type, rule type). Business lines fill it when they load; a scene asks
// it for the rule of each non-real-time event. Entries are only added or replaced.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "app/analyser/IntelliSnap.h"
#include "shared/base/Mutex.h"

namespace Zorvan {
namespace Intelli {

class CIntelliSnapMgr {
public:
    // Created on first use; never destroyed.
    static CIntelliSnapMgr* instance();

    CIntelliSnapMgr();
    virtual ~CIntelliSnapMgr();
    CIntelliSnapMgr(const CIntelliSnapMgr&) = delete;
    CIntelliSnapMgr& operator=(const CIntelliSnapMgr&) = delete;

    // Also maps (scene type, rule name) to itself.
    virtual void registerSnapRule(const std::string& sceneType, const std::string& ruleName,
                                  const SnapRulePtr& rule);
    virtual void mappingSnapRule(const std::string& sceneType, const std::string& ruleType,
                                 const std::string& ruleName);
    // Empty when the pair is not mapped or its rule is not registered.
    virtual SnapRulePtr getSnapRule(const std::string& sceneType, const std::string& ruleType);

private:
    typedef std::pair<std::string, std::string> Key;
    std::map<Key, SnapRulePtr> m_rules;
    std::map<Key, Key> m_mappings;
    Infra::CMutex m_mutex;
};

}  // namespace Intelli
}  // namespace Zorvan
