// The program's access to the platform components that configuration and tools call: the
// product-definition service, the configuration component and the device information
// (platform/components/PdService.h, ExtConfigMgr.h, DevInfoMgr.h). The getters below fetch them
// from the component registry each time; an empty pointer means the platform offers no such
// component, and callers test it.
#pragma once

#include "platform/components/DevInfoMgr.h"
#include "platform/components/ExtConfigMgr.h"
#include "platform/components/PdService.h"
#include "shared/base/Component.h"

#include <json/json.h>

#include <functional>
#include <memory>
#include <string>

namespace Zorvan {
namespace Intelli {

// The current configuration of name (null document when there is none); false without one.
bool currentConfig(IExtConfigMgr& manager, const std::string& name, Json::Value& out);

// The device's video channel count: 0, with an error line, without device information (the
// device information component is looked up once).
unsigned getVideoChannelNum();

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
