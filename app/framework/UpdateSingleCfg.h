// Turns one business configuration into a scene's working state: the scene record, the rules
// with their task handlers (ids 1..N), the created-rules list, the rule frame and the modules.
// Each scene creates one (createUpdateSingleCfg) and runs it once, from updateConfig, before its
// analyser starts. Business lines derive their own and override the hooks.
#pragma once

#include <json/json.h>

#include <memory>

namespace Zorvan {
namespace Intelli {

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
