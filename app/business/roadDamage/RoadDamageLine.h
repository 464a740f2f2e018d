// The road-damage line ("RoadDamage"): its component, the per-channel business and scene, the
// scene's pictures-per-event table filled from "SceneSnapShotWithRule2" whenever the rules go to
// the analyser, and the task handler that completes each event on the non-real-time path.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/framework/ConfigToSystemSingle.h"
#include "app/framework/IntelliBusiness.h"
#include "app/framework/IntelliComponent.h"
#include "app/framework/IntelliHandler.h"
#include "app/framework/IntelliScene.h"
#include "platform/components/ExtConfigMgr.h"
#include "shared/base/Mutex.h"

namespace Zorvan {
namespace Intelli {

extern const char* const g_roadDamageSceneName;

enum { roadDamageSceneType = 131, roadDamageRuleType = 285, roadDamageRuleTypes = 549 };

class CRoadDamageComponent : public IIntelliComponent {
public:
    explicit CRoadDamageComponent(const std::string& name);
    IIntelliScene* createScene() override;
    void destroyScene(IIntelliScene* scene) override;
    std::string getSceneTypeName() override;
    AppIntelli::IIntelliBusinessPrototype* createBusiness(int channel) override;
    void initSceneCapSetting(CSceneCapSetting& cap) override;
    void initInternal() override;
    void regRules() override;
    void regSnapRules() override;
};

class CRoadDamageBusiness : public CIntelliBasicBusiness {
public:
    CRoadDamageBusiness(int channel, const std::string& name)
        : CIntelliBasicBusiness(channel, name) {}
};

class CRoadDamageScene : public IIntelliScene {
public:
    explicit CRoadDamageScene(IIntelliComponent* owner);
    int getSceneType() override { return roadDamageSceneType; }
    bool fillDetailSceneStruct(const Json::Value&) override { return true; }
    std::shared_ptr<IConfigToSystemSingle> createConfigToSystemSingle() override;
    void beforeStartSettingInter() override {}

    // Pictures per event of an algorithm rule type (0-548).
    uint8_t getSnapCase(int ruleType);
    bool setSnapCase(int ruleType, unsigned count);
    // Fills the table from the rules' snapshot configuration; true when some rule had one.
    bool setSnapTimes();

private:
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_configMgr;
    Infra::CMutex m_mutex;
    std::array<uint8_t, roadDamageRuleTypes> m_snapCase;
};

class CRoadDamageConfigToSystem : public IConfigToSystemSingle {
public:
    explicit CRoadDamageConfigToSystem(IIntelliScene* scene);
    bool setRuleToSystem() override;

private:
    IIntelliScene* m_boundScene;
};

class CRoadDamageHandler : public IIntelliHandler {
public:
    CRoadDamageHandler(IIntelliComponent* owner, const CRuleCapSetting* cap, int ruleType)
        : IIntelliHandler(owner, cap, ruleType) {}
    void doBusiness(const CEventRef& event, bool realTime, Json::Value& doc) override;

    static IIntelliHandler* create(IIntelliComponent* owner, CRuleCapSetting* cap, int ruleType);
    static void release(IIntelliHandler* handler);
};

// The algorithm rule type of an event record: the 8-bit type, with the first byte of the
// record's extension block (when it has one) as the high byte.
int roadDamageEventRuleType(const VideoAnalyseEvent& event);

}  // namespace Intelli
}  // namespace Zorvan
