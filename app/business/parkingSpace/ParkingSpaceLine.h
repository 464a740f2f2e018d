// The parking-space line ("ParkingSpace", products with "IntelliParkingMulti"): its component,
// the scene with the object-detection extension record carrying the detection confidence, the
// rule updater that hands only parking-status rules to the algorithm, and the task handler that
// reports each parking-status event to the channel's parking statistics server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/business/parkingSpace/ParkingServer.h"
#include "app/framework/CapSetting.h"
#include "app/framework/IntelliComponent.h"
#include "app/framework/IntelliHandler.h"
#include "app/framework/IntelliModule.h"
#include "app/framework/IntelliScene.h"
#include "app/framework/UpdateSingleCfg.h"

namespace Zorvan {
namespace Intelli {

extern const char* const g_parkingSpaceSceneName;

enum {
    parkingSpaceSceneType = 64,
    parkingStatusRuleType = 245,
    parkingLotRuleType = 213,
    parkingLimitRuleType = 246,
};

// The extension record the algorithm reads through the scene record's detail (its pointer at
// byte 40 of the detail); the line writes only the confidence byte.
enum : size_t {
    parkingSceneExtensionSize = 128,
    parkingSceneExtensionPointer = 40,
    parkingSceneConfidence = 0
};

class CParingSpaceByIntelliParkingComponent : public IIntelliComponent {
public:
    explicit CParingSpaceByIntelliParkingComponent(const std::string& name);
    IIntelliScene* createScene() override;
    void destroyScene(IIntelliScene* scene) override;
    std::string getSceneTypeName() override;
    AppIntelli::IIntelliBusinessPrototype* createBusiness(int channel) override;
    void initInternal() override;
    void regRules() override;
    void regSnapRules() override;
    IIntelliModule* createModule() override;
};

// The line's module: the plug-in reads the detection region as a region of 30 points, so a
// longer "DetectRegion" is refused with the module's configuration instead of being cut.
class CParkingSpaceModule : public IIntelliModule {
public:
    static constexpr unsigned kDetectPointsMax = 30;

protected:
    void checkSceneValues(const Json::Value& config, CValueRefusal& refusal) override;
};

class CParkingSpaceScene : public IIntelliScene {
public:
    explicit CParkingSpaceScene(IIntelliComponent* owner);
    ~CParkingSpaceScene() override;
    CSceneCapSetting* getSceneCapSetting() override { return &m_cap; }
    int getSceneType() override { return parkingSpaceSceneType; }
    bool fillDetailSceneStruct(const Json::Value& config) override;
    bool isRealTimeEnabled() override { return false; }
    std::shared_ptr<IUpdateSingleCfg> createUpdateSingleCfg() override;
    void beforeStartSettingInter() override {}
    void deinitInter() override {}

    const uint8_t* extensionRecord() const { return m_extension; }

private:
    CSceneCapSetting m_cap;
    uint8_t* m_extension;
};

class CParkingSpaceUpdateSingleCfg : public IUpdateSingleCfg {
public:
    CParkingSpaceUpdateSingleCfg(IIntelliComponent* owner, IIntelliScene* scene)
        : IUpdateSingleCfg(owner, scene) {}
    void modifyRuleFrame(Json::Value& ruleFrame) override;
};

class CParkingSpaceTaskHandler : public IIntelliHandler {
public:
    CParkingSpaceTaskHandler(IIntelliComponent* owner, const CRuleCapSetting* cap, int ruleType);
    void bindRule(IIntelliScene* scene, IIntelliRule* rule) override;
    void doBusiness(const CEventRef& event, bool realTime, Json::Value& doc) override;

    static IIntelliHandler* create(IIntelliComponent* owner, CRuleCapSetting* cap, int ruleType);
    static void release(IIntelliHandler* handler);

    // The record of one event; false when the rule's parking type is neither 1 nor 2.
    static bool buildParkingInfo(const Json::Value& rule, const Json::Value& event,
                                 ParkingSpaceInfo& info);

    int channel() const { return m_channelid; }
    int planId() const { return m_planid; }
    VideoIntelliParkingServer* server() const { return m_server; }

private:
    int32_t m_channelid;
    int32_t m_planid;
    VideoIntelliParkingServer* m_server;
    Json::Value m_ruleConfig;
};

}  // namespace Intelli
}  // namespace Zorvan
