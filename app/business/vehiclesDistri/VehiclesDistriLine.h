// The vehicle distribution line ("VehiclesDistri"): its component, the per-channel scene that
// sends each real-time packet's vehicle-count frames to the stream and its per-rule counts to
// the distribution manager, and the congestion and vehicle-limit rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/config/AlgRecords.h"
#include "app/framework/IntelliComponent.h"
#include "app/framework/IntelliRule.h"
#include "app/framework/IntelliScene.h"

namespace Zorvan {
namespace Intelli {

namespace Frame {
class CIntelliFrameHandler;
}
struct RuleKeys;

extern const char* const g_vehiclesDistriSceneName;

enum { congestionRuleType = 197, vehicleLimitRuleType = 198, vehiclesDistriSceneType = 69 };

// Fields of the rule block behind the common head.
enum : size_t {
    vdBlockPointCount = 48,
    vdBlockPoints = 56,
    vdBlockAlarmEnable = 72,
    // congestion detection
    vdBlockCongestionDuration = 74,
    vdBlockCongestionThreshold = 76,
    vdBlockQueueAlarmEnable = 78,
    vdBlockQueueThreshold = 80,
    vdBlockCongestionInterval = 84,
    // vehicle limit detection
    vdBlockVehicleThreshold = 74,
    vdBlockLimitInterval = 76,
};

// The vehicle-count detail of an event record.
enum : size_t {
    vdEventFlag = 40,
    vdEventQueueFlag = 41,
    vdEventVehicles = 44,
    vdEventQueueLength = 48
};

class CVehiclesDistributionComponent : public IIntelliComponent {
public:
    explicit CVehiclesDistributionComponent(const std::string& name);
    IIntelliScene* createScene() override;
    void destroyScene(IIntelliScene* scene) override;
    std::string getSceneTypeName() override;
    void initSceneCapSetting(CSceneCapSetting& cap) override;
    void initInternal() override;
    void regRules() override;
    void regExtConfigs() override {}
};

class CVehiclesDistributionScene : public IIntelliScene {
public:
    explicit CVehiclesDistributionScene(IIntelliComponent* owner);
    void handlePacket(const VideoAnalysePacket* result, bool realTime, int reserved) override;
    int getSceneType() override { return vehiclesDistriSceneType; }
    bool fillDetailSceneStruct(const Json::Value&) override { return true; }
    // Makes sure the channel's video statistics finder, which searches this line's rows, exists.
    void beforeStartSettingInter() override;
    void afterStartSettingInter() override {}
    void deinitInter() override {}

    // The packet's vehicle-count frames into the channel's stream; the number sent.
    int sendVehiclesDistriFrame(const VideoAnalysePacket* packet);

private:
    Frame::CIntelliFrameHandler* m_frameHandler;
};

// The region, enables, thresholds and interval both rules share the filling of.
class CVehiclesDistriRule : public IIntelliRule {
public:
    ~CVehiclesDistriRule() override;
    bool fillDetailRuleStruct(const Json::Value& config, VideoAnalyseRuleConfig& block) override;
    const AlgPoint* regionPoints() const { return m_points; }

protected:
    virtual void fillFields(const RuleKeys& cfg, uint8_t* block) = 0;
    AlgPoint* m_points = nullptr;
};

class CCongestionDetectionRule : public CVehiclesDistriRule {
public:
    static IIntelliRule* create();
    static bool getDefaultConfig(void* data, Json::Value& doc);
    int getAlgRuleType() override { return congestionRuleType; }
    void packetDetailInfo(const CEventRef& event, Json::Value& doc) override;

protected:
    void fillFields(const RuleKeys& cfg, uint8_t* block) override;
};

class CVehicleLimitDetectionRule : public CVehiclesDistriRule {
public:
    static IIntelliRule* create();
    static bool getDefaultConfig(void* data, Json::Value& doc);
    int getAlgRuleType() override { return vehicleLimitRuleType; }
    void packetDetailInfo(const CEventRef& event, Json::Value& doc) override;

protected:
    void fillFields(const RuleKeys& cfg, uint8_t* block) override;
};

}  // namespace Intelli
}  // namespace Zorvan
