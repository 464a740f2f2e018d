// The platform's configuration component ("IExtConfigMgr"): the device's named configurations
// (time zone, language, encoding, the business lines' own documents) live in the platform's
// component libraries; the program reads current values and subscribes to changes through it.
// It is registered under "IExtConfigMgr" with the local class id; an empty look-up means the
// platform has not registered it, and each caller tests that. Change procedures run on the
// platform's threads; each caller guards the state they write.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <string>

#include "shared/base/Component.h"
#include "shared/base/Function.h"

namespace Zorvan {
namespace AppIntelli {

// The framework's form: current values and change procedures.
class IExtConfigMgr : public Component::IUnknown {
public:
    // Called with (configuration name, new value) on every change of the name.
    typedef Infra::TFunction2<void, const char*, const std::shared_ptr<Json::Value>&> Proc;

    // Registers proc for name; the status is only logged by callers.
    virtual int attach(const char* name, const Proc& proc, void* owner) = 0;
    // Removes a registration made with an equal proc and owner; it is not called again afterwards.
    virtual int detach(const char* name, const Proc& proc, void* owner) = 0;
    // True with the current value of name; false (or an empty pointer) when there is none.
    virtual bool get(const char* name, std::shared_ptr<Json::Value>& value) = 0;

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual Component::IUnknown* create() = 0;
        static const char* iid() { return "IExtConfigMgr"; }
    };
};

}  // namespace AppIntelli

namespace Intelli {

// The whole component: the framework's form with the operations that defaults, shared
// configurations and their checks need. One platform component implements it; its factory
// serves the framework's look-up and this one alike.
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

}  // namespace Intelli
}  // namespace Zorvan
