// The "Intelli" component: brings the intelligent application up on the platform (business
// client, app adapter, device information, the process-wide managers, the request handlers, the
// application SDK) and takes the platform side down again.
#pragma once

#include <json/json.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/components/PlatformInterfaces.h"
#include "shared/base/Component.h"
#include "shared/base/Mutex.h"
#include "shared/base/Timer.h"

namespace Zorvan {
namespace Intelli {

class IBusinessLineConfig;

class IIntelli : public Component::IUnknown {
public:
    // Defaults of start, stop and the reserved operations: last error 0x10030010, false.
    virtual bool start();
    virtual bool stop();
    virtual bool rev1();
    virtual bool rev2();
    virtual bool rev3();
    virtual bool rev4();
    virtual bool rev5();
    virtual bool rev6();
    virtual bool rev7();
    virtual bool rev8();
    virtual bool rev9();
    virtual bool rev10();
    virtual bool rev11();
    virtual bool rev12();
    virtual bool rev13();
    virtual bool rev14();
    virtual bool rev15();
    virtual bool rev16();
    virtual bool rev17();
    virtual bool rev18();
    virtual bool rev19();
    virtual bool rev20();
    virtual bool rev21();
    virtual bool rev22();
    virtual bool rev23();
    virtual bool rev24();
    virtual bool rev25();
    virtual bool rev26();
    virtual bool rev27();
    virtual bool rev28();
    virtual bool rev29();

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IIntelli* create() = 0;
        static const char* iid() { return "Intelli"; }
    };
};

class CIntelliManager : public IIntelli {
public:
    static CIntelliManager* instance();
    ~CIntelliManager() override;

    void destroy() override;
    Infra::CVersion getVersion() override;
    bool start() override;
    bool stop() override;
    bool rev5() override;

    void addBusinessLineConfig(const std::shared_ptr<IBusinessLineConfig>& config);
    void setBusinessLineDefaults();

    // The run-up information announced to the business client.
    static Json::Value makeRunupInfo();

    // Request handlers offered through the platform's request relay.
    bool updateOverlayPicture(int channel, const std::string& service, const std::string& method,
                              const Json::Value& request, const BPTool::CBinaryData& data,
                              Json::Value& reply, BPTool::CBinaryData& replyData);
    bool showOverlayPictureByChannel(int channel, const std::string& service,
                                     const std::string& method, const Json::Value& request,
                                     const BPTool::CBinaryData& data, Json::Value& reply,
                                     BPTool::CBinaryData& replyData);
    bool setLockDuration(int channel, const std::string& service, const std::string& method,
                         const Json::Value& request, const BPTool::CBinaryData& data,
                         Json::Value& reply, BPTool::CBinaryData& replyData);
    bool getWaterLevelCalibrateInfo(int channel, const std::string& service,
                                    const std::string& method, const Json::Value& request,
                                    const BPTool::CBinaryData& data, Json::Value& reply,
                                    BPTool::CBinaryData& replyData);
    // Sends the PTZ-lock control record to the channel's running smoke-fire analyser; false when
    // the channel runs none.
    bool setPtzLockCtrl(int channel, unsigned time);

private:
    CIntelliManager();
    void registerRequests(AppIntelli::IRPCServerRelay& relay);
    void onLockTimer(unsigned long channel);

    Component::TComPtr<BCP_CLIENT::IBCPClient> m_client;
    Infra::CMutex m_configsMutex;
    std::vector<std::shared_ptr<IBusinessLineConfig>> m_configs;
    Infra::CMutex m_lockTimersMutex;
    std::map<int, std::unique_ptr<Infra::CTimer>> m_lockTimers;  // "LockDuration", per channel
};

// The user-picture directory "/mnt/appdata/usrImage" (as a camera path).
std::string getUserImageDir();

// Registers "Intelli" and "IAppIntelliMgrPrototype" (start-up), each once per process.
void registerIntelliManagerFactory();
void registerAppIntelliMgrFactory();
// Registers "ISnapCallBackPrototype" once per process: the snapshot database of the record
// services (app/analyser/RecordServices.h), none without them.
void registerDataBaseManagerFactory();

// Adds a business line's service that is made when the manager starts, after the platform SDK
// (the camera linkage, the plate lists, when the product asks for them). The program adds its
// lines' hooks before it starts the manager, which runs them in the order added.
void addManagerStartHook(void (*hook)());

}  // namespace Intelli
}  // namespace Zorvan
