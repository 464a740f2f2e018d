// The platform's product-definition service ("IPdService"): the product-definition items that
// the platform keeps. Registered under its interface name with the local class id.
#pragma once

#include <json/value.h>

#include <string>

#include "shared/base/Component.h"

namespace Zorvan {
namespace Intelli {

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

}  // namespace Intelli
}  // namespace Zorvan
