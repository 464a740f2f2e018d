// The platform's file-find service ("IFileFind"): the camera's file search (its web pages and
// clients) reaches the program's per-scene databases through it. The program attaches one find
// handler per scene; the service calls it with the method ("FindFile", "FindNextFile",
// "GetCount", "SetOptions"), the request document and the reply document to fill.
#pragma once

#include <json/json.h>

#include <string>

#include "shared/base/Component.h"
#include "shared/base/Function.h"

namespace Zorvan {
namespace AppIntelli {

class IFileFind : public Component::IUnknown {
public:
    // (scene name, method name, request, reply).
    typedef Infra::TFunction4<void, const std::string&, const std::string&, const Json::Value&,
                              Json::Value&>
        FindProc;

    // 1 when the handler now serves the scene, 0 when the scene already has one or the handler is
    // empty.
    virtual int attach(const std::string& scene, const FindProc& proc, void* owner) = 0;
    // 1 when an equal handler and owner were attached for the scene (it is not called again
    // afterwards), 0 otherwise.
    virtual int detach(const std::string& scene, const FindProc& proc, void* owner) = 0;

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IFileFind* create() = 0;
        static const char* iid() { return "IFileFind"; }
    };
};

}  // namespace AppIntelli
}  // namespace Zorvan
