// The process-wide registry of business-line components by scene-type name. Loaders register
// at start-up (main thread); init brings every component up and offers the calibration test
// request "devVideoAnalyse"."testCalibrateWithScreenPoints"; lookups afterwards take no lock.
#pragma once

#include <json/json.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/framework/IntelliComponent.h"
#include "platform/components/PlatformInterfaces.h"

namespace Zorvan {
namespace Intelli {

class CIntelliComponentManager {
public:
    static CIntelliComponentManager* instance();
    virtual ~CIntelliComponentManager();
    virtual void init();

    // A null pointer is ignored; a second component of the same name replaces the first.
    void registerComponent(const std::shared_ptr<IIntelliComponent>& component);
    IIntelliComponent* getComponent(const std::string& name);
    void addDefaultConfigs(std::vector<std::string>& configNames,
                           std::map<std::string, std::shared_ptr<Json::Value>>& defaults);

    bool ontestCalibrateWithScreenPoints(int channel, const std::string& service,
                                         const std::string& method, const Json::Value& request,
                                         const BPTool::CBinaryData& requestData, Json::Value& reply,
                                         BPTool::CBinaryData& replyData);

private:
    CIntelliComponentManager();

    std::map<std::string, std::shared_ptr<IIntelliComponent>> m_components;
    Component::TComPtr<AppIntelli::IRPCServerRelay> m_relay;
};

}  // namespace Intelli
}  // namespace Zorvan
