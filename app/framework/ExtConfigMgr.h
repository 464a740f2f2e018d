// The platform's configuration component ("IExtConfigMgr"): the device's named configurations
// (time zone, language, encoding, the business lines' own documents) live in the platform's
// component libraries; the program reads current values and subscribes to changes through it.
//
// Access: getExtConfigMgr() (the registry with ClassID::local and ServerInfo::none); the result
// is empty when the platform has not registered the component, so each caller tests it.
// Change procedures run on the platform's threads; each caller guards the state they write.
#pragma once

#include <json/value.h>

#include <memory>

#include "app/infra/Component.h"
#include "app/infra/Function.h"

namespace Zorvan {
namespace AppIntelli {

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

// The registered component, or an empty pointer.
Component::TComPtr<IExtConfigMgr> getExtConfigMgr();

// The current value of name through the component, or null when the component or the value is
// missing (callers treat both alike).
std::shared_ptr<Json::Value> getCurrentConfig(const Component::TComPtr<IExtConfigMgr>& manager,
                                              const char* name);

// The part of configuration name that the split function registered for that name
// (ConfigSplitFuncMgr) selects with selector: true with out filled; false when the component,
// the configuration or the split function is missing, or the split function found no part.
bool getSplitConfig(const Component::TComPtr<IExtConfigMgr>& manager, const char* name,
                    const Json::Value& selector, Json::Value& out);

}  // namespace AppIntelli
}  // namespace Zorvan
