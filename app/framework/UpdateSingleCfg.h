// Turns one business configuration into a scene's working state: the scene record, the rules
// with their task handlers (ids 1..N), the created-rules list, the rule frame and the modules.
// Each scene creates one (createUpdateSingleCfg) and runs it once, from updateConfig, before its
// analyser starts. Business lines derive their own and override the hooks.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

namespace Zorvan {
namespace Intelli {

// A member that nothing reads (a misspelt "DetectLnie", "Confg", "Lenght") leaves the member it
// was meant to be at its default: the warning line names it, where it stands (`where`, then
// `path` and the levels below) and the known member closest to it ("no <reader> reads it"). Each
// level whose members `known` gives (`level`: "" for the document, "Staffs[]" for each element
// of its list "Staffs", "Config.SizeFilter" for an object) is looked at, down from the document.
using KnownMembers = std::vector<std::string> (*)(const std::string& level);
void warnUnknownMembers(unsigned channel, const std::string& where, const char* reader,
                        KnownMembers known, const Json::Value& doc, const std::string& level,
                        const std::string& path);

class IIntelliComponent;
class IIntelliRule;
class IIntelliScene;

class IUpdateSingleCfg {
public:
    IUpdateSingleCfg(IIntelliComponent* owner, IIntelliScene* scene);
    virtual ~IUpdateSingleCfg();
    IUpdateSingleCfg(const IUpdateSingleCfg&) = delete;
    IUpdateSingleCfg& operator=(const IUpdateSingleCfg&) = delete;

    // Once, right after the scene created the updater; business lines adjust capacities here.
    virtual void updateCaps();
    virtual void updateSceneCfg();
    virtual void updateModuleCfg();
    virtual void updateRuleCfg(const std::shared_ptr<Json::Value>& rules);
    virtual void onRuleCreated(IIntelliRule* rule);
    // Once at the end of a completed rule step.
    virtual void modifyRuleFrame(Json::Value& ruleFrame);

    void setSceneId(int id) { m_sceneId = id; }
    int getSceneId() const { return m_sceneId; }

protected:
    IIntelliComponent* m_owner;
    IIntelliScene* m_scene;
    int m_sceneId;
};

}  // namespace Intelli
}  // namespace Zorvan
