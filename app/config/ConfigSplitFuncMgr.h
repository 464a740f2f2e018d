// Split functions, one per whole configuration: each picks one rule's (or preset's) part out of
// the configuration component's whole document, under the lock that guards that document.
#pragma once

#include "shared/base/Function.h"
#include "shared/base/Mutex.h"

#include <json/json.h>

#include <memory>
#include <string>

namespace Zorvan {
namespace Intelli {

class ConfigSplitFuncMgr {
public:
    // (whole document, key, the document's lock, out part) -> true when out was filled.
    typedef Infra::TFunction4<bool, const std::shared_ptr<Json::Value>&, const Json::Value&,
                              Infra::CMutex&, Json::Value&>
        SplitFunc;

    // The function of a configuration name; an empty function for a name without one.
    static const SplitFunc& getSplitFunc(const std::string& name);
};

}  // namespace Intelli
}  // namespace Zorvan
