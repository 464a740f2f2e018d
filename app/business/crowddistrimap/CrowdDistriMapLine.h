// The crowd distribution map line ("CrowdDistriMap", scene value 37): its component, the
// per-channel scene that sends crowd frames and feeds the crowd map manager, the configuration
// pusher that switches the large model, the business that passes events to the master/slave
// linkage, the crowd and crowd-posture rules, the shared staff calibration and the module.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/config/AlgRecords.h"
#include "app/config/NorShareCfg.h"
#include "app/framework/ConfigToSystemSingle.h"
#include "app/framework/IntelliBusiness.h"
#include "app/framework/IntelliComponent.h"
#include "app/framework/IntelliModule.h"
#include "app/framework/IntelliRule.h"
#include "app/framework/IntelliScene.h"
#include "platform/components/ExtConfigMgr.h"

namespace Zorvan {
namespace Intelli {

class CZvopLinkageMgr;

extern const char* const g_crowdDistriMapSceneName;

enum { crowdDistriMapSceneType = 37, crowdDistriRuleType = 157, crowdPostureRuleType = 517 };

class CCrowdDistriMapComponent : public IIntelliComponent {
public:
    explicit CCrowdDistriMapComponent(const std::string& name);
    IIntelliScene* createScene() override;
    void destroyScene(IIntelliScene* scene) override;
    std::string getSceneTypeName() override;
    IIntelliModule* createModule() override;
    bool adjustRuleConfig(int index, void* unused, Json::Value& rules) override;
    AppIntelli::IIntelliBusinessPrototype* createBusiness(int channel) override;
    void initSceneCapSetting(CSceneCapSetting& cap) override;
    void initInternal() override;
    void regRules() override;
    void regSnapRules() override;
    void regExtConfigs() override;

    // The rule check of the crowd posture rule: rising counts within their bounds.
    static bool verifyCrowdPostureRuleConfig(const Json::Value& rule);
    // Whether a channel runs the crowd map with the large model (snapshots then).
    static bool needSnap();
};

class CCrowdDistriMapBusiness : public CIntelliBasicBusiness {
public:
    CCrowdDistriMapBusiness(int channel, const std::string& name);
    void stop() override;
    void onNotRealTimeAnalyseData(int, int, Memory::CPacket&, const Json::Value&) override {}
    void onRealTimeAnalyseData(int channel, int sceneCode, Memory::CPacket& packet,
                               const Json::Value& doc) override;
    void onRuleUpdate(const Json::Value& rules) override;

private:
    CZvopLinkageMgr* m_linkage;
};

class CCrowdDistriMapScene : public IIntelliScene {
public:
    explicit CCrowdDistriMapScene(IIntelliComponent* owner);
    void handlePacket(const VideoAnalysePacket* result, bool realTime, int reserved) override;
    bool getStructCalibrateArea(CalibrateAreaStruct*& areas, uint32_t& count) override;
    int getSceneType() override { return crowdDistriMapSceneType; }
    bool fillDetailSceneStruct(const Json::Value& scene) override;
    std::vector<std::string> (*detailMembers() const)(const std::string& level) override;
    void proccessEventPacket(const AnalyseResultItem* item, Json::Value& eventList,
                             CallbackDocs& docs, Json::Value& extraList, bool realTime) override;
    std::shared_ptr<IConfigToSystemSingle> createConfigToSystemSingle() override;
    void beforeStartSettingInter() override;
    void afterStartSettingInter() override {}
    void deinitInter() override;

    // The crowd frame of a result to the channel's stream; false when none is sent.
    bool sendCrowdDistriMapFrame(const VideoAnalysePacket* result);
    uint32_t cameraHeight() const { return m_cameraHeight; }
    const uint8_t* largeModelBlock() const { return m_largeModel.data(); }

private:
    void onCalibrateChanged(const std::shared_ptr<Json::Value>& value);

    uint32_t m_cameraHeight;
    // The large-model settings the scene record points at: one block per scene, rewritten at
    // every fill.
    std::array<uint8_t, 24> m_largeModel;
};

class CCrowdDistriMapConfigToSystem : public IConfigToSystemSingle {
public:
    explicit CCrowdDistriMapConfigToSystem(IIntelliScene* scene);
    bool setSceneToSystem() override;
    bool setRuleToSystem() override;
    // Sends the empty scene (255) when the large-model setting changed; true when sent.
    bool isRealseAnalyser();
    bool largeModel() const { return m_largeModel; }
    // The last large-model state sent to an analyser (process-wide; true at start).
    static bool& lastLargeModelState();

private:
    bool m_largeModel;
};

class CCrowdDistriMapRule : public IIntelliRule {
public:
    ~CCrowdDistriMapRule() override;
    static IIntelliRule* create();
    static bool getDefaultConfig(void* data, Json::Value& doc);
    bool isValidRuleFrame() override { return true; }
    int getAlgRuleType() override { return crowdDistriRuleType; }
    bool fillDetailRuleStruct(const Json::Value& config, VideoAnalyseRuleConfig& block) override;
    void packetDetailInfo(const CEventRef& event, Json::Value& doc) override;

private:
    struct Region {
        uint8_t valid;
        uint8_t pad1;
        uint16_t peopleNumLimit;
        uint8_t pad4[4];
        uint32_t pointCount;
        uint8_t pad12[4];
        AlgPoint* points;
    };
    static_assert(sizeof(Region) == 24, "region record");
    void release();
    std::vector<Region> m_regions;
    std::vector<std::vector<AlgPoint>> m_points;
};

class CCrowdPostureDetectionRule : public IIntelliRule {
public:
    ~CCrowdPostureDetectionRule() override;
    static IIntelliRule* create();
    static bool getDefaultConfig(void* data, Json::Value& doc);
    bool isValidRuleFrame() override { return true; }
    int getAlgRuleType() override { return crowdPostureRuleType; }
    bool fillDetailRuleStruct(const Json::Value& config, VideoAnalyseRuleConfig& block) override;
    void packetDetailInfo(const CEventRef& event, Json::Value& doc) override;

private:
    AlgPointArray m_points{0, nullptr};
};

// The shared staff calibration "CrowdDistriMapCalibrate".
class CCrowdDistriMapCalibrate : public INorShareCfg, public NorShareCfgBaseSignal {
public:
    static INorShareCfg* create();
    CCrowdDistriMapCalibrate();
    ~CCrowdDistriMapCalibrate() override;
    void* getInterface(int id, unsigned index) override;
    void init() override;
    void start() override;
    void stop() override;
    void onConfigCrowdDistriMapCalibrate(const char* name,
                                         const std::shared_ptr<Json::Value>& value);
    // The default: two staffs of length 1 per channel.
    Json::Value defaultValue() const;

private:
    std::shared_ptr<IExtConfigMgr> m_configMgr;
    int m_channelNum;
};

// The line's module: region points unscaled.
class CCrowdDistriMapModule : public IIntelliModule {
public:
    void resetCoordinateMode() override { m_coordinateMode = 1; }
    bool reloadDetectRegion(std::vector<AlgPoint>& points, const Json::Value& region) override;
};

}  // namespace Intelli
}  // namespace Zorvan
