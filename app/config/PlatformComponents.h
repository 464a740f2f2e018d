// The platform components that configuration and tools call: the product-definition service,
// the configuration component and the device information. They live in
// the platform's component libraries and are registered in the component registry under their
// interface names ("IPdService", "IExtConfigMgr", "IDevInfoMgr") with the
// local class id. The getters below fetch them from the registry each time; an empty pointer
// means the platform offers no such component, and callers test it.
#pragma once

#include "app/framework/ExtConfigMgr.h"
#include "app/infra/Component.h"

#include <json/json.h>

#include <functional>
#include <memory>
#include <string>

namespace Zorvan {
namespace Intelli {

// Product-definition items kept by the platform ("IPdService").
class IPdService : public Component::IUnknown {
public:
    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IPdService* create() = 0;
        static const char* iid() { return "IPdService"; }
    };

    virtual ~IPdService() = default;
    // True when the request was carried out; reply may hold "Result" (bool) and "PdValue".
    virtual bool getProductDefinition(const std::string& name, Json::Value& reply) = 0;
    // Keeps item as the new value of name.
    virtual bool setProductDefinition(const std::string& name, const Json::Value& item) = 0;
    // Fills an object that may hold "SoftwareVersion" {"Version": text}.
    virtual bool getVersionInfo(Json::Value& info) = 0;
};

// The platform's configuration component ("IExtConfigMgr"): the framework's interface (current
// values and change procedures) with the operations that defaults, shared configurations and
// their checks need. One platform component implements the whole of it; its factory serves the
// framework's look-up and this one alike.
class IExtConfigMgr : public AppIntelli::IExtConfigMgr {
public:
    // A verify procedure refuses a proposed configuration by setting bit 0x20 in result.
    typedef std::function<void(const Json::Value&, int& result)> VerifyProc;

    class IFactory : public AppIntelli::IExtConfigMgr::IFactory {
    public:
        static const char* iid() { return "IExtConfigMgr"; }
    };

    // The component's own (default) value of name.
    virtual bool getConfigValue(const std::string& name, Json::Value& value) = 0;
    // Registers the default; a non-null config also replaces the configuration; a null default
    // leaves the default as it is.
    virtual bool setDefaultAndConfig(const std::string& name, const Json::Value& defaultValue,
                                     const Json::Value& config) = 0;
    virtual bool attachVerifyProc(const std::string& name, VerifyProc proc, const void* owner) = 0;
    virtual bool detachVerifyProc(const std::string& name, const void* owner) = 0;
};

// The current configuration of name (null document when there is none); false without one.
bool currentConfig(IExtConfigMgr& manager, const std::string& name, Json::Value& out);

// Device information ("IDevInfoMgr").
class IDevInfoMgr : public Component::IUnknown {
public:
    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IDevInfoMgr* create() = 0;
        static const char* iid() { return "IDevInfoMgr"; }
    };

    virtual ~IDevInfoMgr() = default;
    virtual int getVideoChannelCount() = 0;
};

namespace Platform {

// Each holds the component's reference for as long as the pointer lives.
std::shared_ptr<IPdService> pdService();
std::shared_ptr<IExtConfigMgr> configMgr();
std::shared_ptr<IDevInfoMgr> devInfoMgr();

// Number of video channels the device reports; 0 without device information.
int videoChannelCount();

}  // namespace Platform
}  // namespace Intelli
}  // namespace Zorvan
