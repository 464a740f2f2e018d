// The process-wide factory of rule objects by rule type name ("CrossLineDetection", ...). The
// business lines register their rule classes at start-up; scenes create one rule per configured
// rule afterwards (the map is read without a lock from then on).
#pragma once

#include <json/json.h>

#include <map>
#include <string>
#include <vector>

#include "shared/base/Mutex.h"

namespace Zorvan {
namespace Intelli {

class IIntelliRule;

class CRuleManager {
public:
    typedef IIntelliRule* (*CreateFunction)();
    // The rule classes' default documents: (registered data pointer, document) -> true.
    typedef bool (*DefaultConfigFunction)(void* data, Json::Value& doc);

    static CRuleManager* instance();

    // Always true; the first registration of a name wins.
    bool regRule(const std::string& name, CreateFunction create, void* data,
                 DefaultConfigFunction defaultConfig);
    // A new rule carrying the channel, or null for an unregistered name. The caller owns it.
    IIntelliRule* createRule(const std::string& name, unsigned channel);
    // What was registered under the name (null for an unregistered name).
    DefaultConfigFunction getDefaultConfigFunction(const std::string& name) const;
    // The rule document with every member it leaves out taken from the type's default
    // configuration, as a camera's configuration manager fills a new rule from its defaults:
    // objects are merged member by member, any other value the document has (a list of points,
    // a number) is its own; a member given as null counts as left out. The document as it is for
    // a type without a default.
    Json::Value withDefaults(const std::string& name, const Json::Value& rule) const;
    // Whether a rule's "Config" may hold the member: it is one that rules, their handlers or
    // their business lines read, or one of a registered rule type's default document. A member
    // outside them is read by no rule type.
    bool isConfigMember(const std::string& name) const;
    // All of them, sorted, each once.
    std::vector<std::string> configMembers() const;
    // The members a rule document may hold at a level: "" the rule itself, "Config", or an
    // object inside "Config" whose members the rules read ("Config.SizeFilter", an element of a
    // list as "Config.PeopleStatRegions[]"). Those that rules, their handlers or their business
    // lines read, and those of the registered types' default documents at that level; sorted,
    // each once. Empty for a level whose members nothing here can tell (the event handler's,
    // which the platform reads): such a level is not looked at.
    std::vector<std::string> knownMembers(const std::string& level) const;

private:
    CRuleManager();
    void init();

    struct Entry {
        CreateFunction create;
        void* data;
        DefaultConfigFunction defaultConfig;
    };
    std::map<std::string, Entry> m_rules;
    // The members of the default documents by level, gathered at the first need after a
    // registration.
    mutable Infra::CMutex m_defaultMembersLock;
    mutable std::map<std::string, std::vector<std::string>> m_defaultMembers;
    mutable bool m_defaultMembersKnown = false;
};

}  // namespace Intelli
}  // namespace Zorvan
