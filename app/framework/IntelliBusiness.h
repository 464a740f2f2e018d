// The business of one video channel running one scene type: what the platform creates through
// the application manager and drives (init, updateConfig, start, ptzChanged, stop), and what the
// channel's scene hands its analysis results back to. Every business line derives from it.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>

#include "app/analyser/BusinessConfig.h"
#include "app/config/ExtConfigAccess.h"
#include "platform/components/IntelliBusinessPrototype.h"
#include "shared/base/Packet.h"

namespace Zorvan {
namespace Intelli {

class CAnalyserAdapter;

// The PTZ status the platform hands to a business.
struct PtzStatusInfo {
    uint32_t Status = 0;  // PTZ move status
    uint32_t Type = 0;
    uint32_t Value = 0;  // preset number
    std::string Name;

    // "Status", "Type", "Value" (unsigned) and "Name"; missing members read as 0 or "".
    static PtzStatusInfo fromJson(const Json::Value& v);
};

// Through it the scene hands analysis results back to its business.
class ISceneCallBack {
public:
    virtual ~ISceneCallBack();
    virtual void onHook(void* arg);
    virtual void onNotRealTimeData(int channel, int sceneCode, Memory::CPacket& packet,
                                   const Json::Value& doc) = 0;
    virtual void onRealTimeData(int channel, int sceneCode, Memory::CPacket& packet,
                                const Json::Value& doc) = 0;
    virtual bool dropPacket() = 0;
};

class CIntelliBasicBusiness : public AppIntelli::IIntelliBusinessPrototype, public ISceneCallBack {
public:
    CIntelliBasicBusiness(int channel, const std::string& sceneTypeName);
    ~CIntelliBasicBusiness() override;

    // The platform's operations.
    void init(AppIntelli::IIntelliSceneBroker* broker, const Json::Value& status) override;
    void updateConfig(const Json::Value& config) override;
    void ptzChanged(const Json::Value& status) override;
    bool start() override;
    void stop() override;
    bool isSupportedSubstatus() override;

    // The business's own operations.
    virtual void init(AppIntelli::IIntelliSceneBroker* broker, const PtzStatusInfo& status);
    virtual void setStatusInfo(const PtzStatusInfo& status);
    virtual void updateConfig(const CBusinessConfig& config, CBusinessConfig* dependent);
    virtual void setPtzStatus(const PtzStatusInfo& status);
    virtual std::string getSceneTypeName();
    virtual const Json::Value& getAnalyseConfig();
    virtual void afterInit();
    virtual CAnalyserAdapter* getAnalyserAdapter();
    virtual void onSnapConfigChanged(const std::shared_ptr<Json::Value>& config);
    virtual void onNotRealTimeAnalyseData(int channel, int sceneCode, Memory::CPacket& packet,
                                          const Json::Value& doc);
    virtual void onRealTimeAnalyseData(int channel, int sceneCode, Memory::CPacket& packet,
                                       const Json::Value& doc);
    virtual void onRuleUpdate(const Json::Value& rules);
    virtual bool needDropPacket();

    // ISceneCallBack, forwarded to the three operations above.
    void onNotRealTimeData(int channel, int sceneCode, Memory::CPacket& packet,
                           const Json::Value& doc) override;
    void onRealTimeData(int channel, int sceneCode, Memory::CPacket& packet,
                        const Json::Value& doc) override;
    bool dropPacket() override;

    // Change procedure of "SceneSnapShotWithRule2", bound to the business.
    void onSnapConfig(const char* name, const std::shared_ptr<Json::Value>& config);

    unsigned getChannel() const { return m_channel; }
    bool isStarted() const { return m_started; }
    const CBusinessConfig& getBusinessConfig() const { return m_config; }
    const PtzStatusInfo& getPtzStatus() const { return m_ptzStatus; }

protected:
    uint32_t m_channel;
    std::string m_sceneTypeName;
    CBusinessConfig m_config;
    CAnalyserAdapter* m_adapter;
    PtzStatusInfo m_ptzStatus;
    bool m_started;
    Json::Value m_nullConfig;
    AppIntelli::IIntelliSceneBroker* m_broker;
    PtzStatusInfo m_initStatus;
    std::shared_ptr<Json::Value> m_snapConfig;
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_configMgr;
    bool m_clearUnfinishedSnapTasks;

private:
    void stopBusiness();
    AppIntelli::IExtConfigMgr::Proc snapConfigProc();
};

}  // namespace Intelli
}  // namespace Zorvan
