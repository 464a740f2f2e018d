// The component of the object-detection line, registered under "ObjectDetect": it makes the
// channel's scene and businesses, declares the three rule types, registers their rule classes,
// the line's snapshot rule and the shared configurations "FaceSnapshot" and
// "ObjectDetectSnapshot". Beside it: the line's task handler (no business step of its own) and
// its configuration updater, which reduces the rule frame to what the overlay draws.
#pragma once

#include <json/json.h>

#include <string>

#include "app/framework/IntelliComponent.h"
#include "app/framework/IntelliHandler.h"
#include "app/framework/UpdateSingleCfg.h"

namespace Zorvan {
namespace Intelli {

class CObjectDetectScene;

class CObjectDetectComponent : public IIntelliComponent {
public:
    explicit CObjectDetectComponent(const std::string& name);
    ~CObjectDetectComponent() override;

    IIntelliScene* createScene() override;
    void destroyScene(IIntelliScene* scene) override;
    std::string getSceneTypeName() override;
    // "ObjectDetect"[channel]."MaxRules" against the rules of class "ObjectDetect".
    bool checkRuleCount(const Json::Value& rules, unsigned channel) override;
    AppIntelli::IIntelliBusinessPrototype* createBusiness(int channel) override;
    // Bit 7: video analyse format.
    void initSceneCapSetting(CSceneCapSetting& cap) override;
    void initInternal() override;
    void regRules() override;
    void regSnapRules() override;
    void regExtConfigs() override;

    CObjectDetectScene* getLastScene() const { return m_lastScene; }

private:
    CObjectDetectScene* m_lastScene;
};

class CObjectDetectTaskHandler : public IIntelliHandler {
public:
    CObjectDetectTaskHandler(IIntelliComponent* owner, const CRuleCapSetting* cap, int ruleType);
    void doBusiness(const CEventRef& event, bool realTime, Json::Value& doc) override;

    static IIntelliHandler* create(IIntelliComponent* owner, CRuleCapSetting* cap, int ruleType);
    static void release(IIntelliHandler* handler);
};

class CObjectDetectUpdateSingleCfg : public IUpdateSingleCfg {
public:
    CObjectDetectUpdateSingleCfg(IIntelliComponent* owner, IIntelliScene* scene);
    // Keeps the rules of class "ObjectDetect" with their regions, and the first enabled
    // direction statistic with its line and direction.
    void modifyRuleFrame(Json::Value& ruleFrame) override;
};

}  // namespace Intelli
}  // namespace Zorvan
