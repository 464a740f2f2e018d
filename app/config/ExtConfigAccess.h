// The program's access to the platform's configuration component (platform/components/
// ExtConfigMgr.h): getExtConfigMgr() looks it up in the registry with ClassID::local and
// ServerInfo::none; the result is empty when the platform has not registered the component, so
// each caller tests it.
#pragma once

#include <json/value.h>

#include <memory>

#include "platform/components/ExtConfigMgr.h"
#include "shared/base/Component.h"

namespace Zorvan {
namespace AppIntelli {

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
