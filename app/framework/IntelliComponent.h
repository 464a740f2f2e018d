// The base of the one object per business line (scene type) that makes everything the business
// line needs (scene, businesses, modules, task handlers) and declares the algorithm rule types it
// accepts. Registered with the component manager under its scene-type name.
#pragma once

#include <json/json.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/framework/CapSetting.h"
#include "app/infra/NameValue.h"

namespace Zorvan {
namespace AppIntelli {
class IIntelliBusinessPrototype;
}

namespace Intelli {

class IIntelliHandler;
class IIntelliModule;
class IIntelliScene;
class IIntelliComponent;

// Rule "Type" texts to algorithm rule type numbers (looked up by name: the first row wins).
extern const Infra::NameValue g_ruleTypeTable[];
// The number of a rule type name, -1 when the table lacks it.
int getAlgRuleTypeByName(const char* name);

class IIntelliComponent {
public:
    typedef IIntelliHandler* (*CreateHandler)(IIntelliComponent* owner, CRuleCapSetting* cap,
                                              int ruleType);
    typedef void (*ReleaseHandler)(IIntelliHandler* handler);
    // A business line's check of one rule document of a registered type: false refuses the rule
    // list that holds it (isMatchConfig).
    typedef bool (*VerifyRule)(const Json::Value& rule);

    IIntelliComponent();
    virtual ~IIntelliComponent();
    IIntelliComponent(const IIntelliComponent&) = delete;
    IIntelliComponent& operator=(const IIntelliComponent&) = delete;

    virtual IIntelliScene* createScene() = 0;
    virtual void destroyScene(IIntelliScene* scene) = 0;
    virtual std::string getSceneTypeName() = 0;
    virtual IIntelliModule* createModule();
    virtual void destroyModule(IIntelliModule* module);
    virtual bool checkSupport();
    virtual bool checkRuleCount(const Json::Value& rules, unsigned channel);
    virtual bool adjustRuleConfig(int index, void* unused, Json::Value& rules);
    virtual void addDefaultConfigs(std::vector<std::string>& configNames,
                                   std::map<std::string, std::shared_ptr<Json::Value>>& defaults);
    virtual AppIntelli::IIntelliBusinessPrototype* createBusiness(int channel);
    virtual void initSceneCapSetting(CSceneCapSetting& cap);
    virtual void initInternal() = 0;
    virtual void regRules();
    virtual void regSnapRules();
    virtual void regExtConfigs();

    // initSceneCapSetting, initInternal, regRules, regExtConfigs, regSnapRules.
    void initComponent();
    // Enters (or replaces) the entry of ruleType, with its rule check or none; always true.
    bool registerRule(int ruleType, CreateHandler create, ReleaseHandler release,
                      const CCapSetting<RULE_CAPACITY>& cap, VerifyRule verify);
    // The same with a plain IIntelliHandler.
    bool registerRule(int ruleType, const CCapSetting<RULE_CAPACITY>& cap, VerifyRule verify);
    IIntelliHandler* createHandler(int ruleType);
    void releaseHandler(int ruleType, IIntelliHandler* handler);
    bool isValidRuleType(int ruleType);
    // Every known rule type of the list is registered here (unknown names are skipped), and
    // each rule passes its type's check when the type has one.
    bool isMatchConfig(const Json::Value& rules);
    CSceneCapSetting& getSceneCapSetting() { return m_sceneCap; }

protected:
    struct RuleTypeEntry {
        CreateHandler create;
        ReleaseHandler release;
        VerifyRule verify;
        CRuleCapSetting cap;
    };
    std::map<int, RuleTypeEntry> m_ruleTypes;
    std::string m_name;
    CSceneCapSetting m_sceneCap;
};

}  // namespace Intelli
}  // namespace Zorvan
