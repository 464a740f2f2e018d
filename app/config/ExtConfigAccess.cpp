#include "app/config/ExtConfigAccess.h"

#include "app/config/ConfigSplitFuncMgr.h"
#include "shared/base/Mutex.h"

namespace Zorvan {
namespace AppIntelli {

Component::TComPtr<IExtConfigMgr> getExtConfigMgr() {
    return Component::getComponentInstance<IExtConfigMgr>(Component::ClassID::local,
                                                          Component::ServerInfo::none);
}

std::shared_ptr<Json::Value> getCurrentConfig(const Component::TComPtr<IExtConfigMgr>& manager,
                                              const char* name) {
    std::shared_ptr<Json::Value> value;
    if (!manager || !manager->get(name, value)) return nullptr;
    return value;
}

bool getSplitConfig(const Component::TComPtr<IExtConfigMgr>& manager, const char* name,
                    const Json::Value& selector, Json::Value& out) {
    if (name == nullptr) return false;
    const Intelli::ConfigSplitFuncMgr::SplitFunc& split =
        Intelli::ConfigSplitFuncMgr::getSplitFunc(name);
    if (split.empty()) return false;
    std::shared_ptr<Json::Value> whole = getCurrentConfig(manager, name);
    if (!whole || whole->isNull()) return false;
    // The component hands out a copy of its document: this call is the copy's only user.
    Infra::CMutex lock;
    return split(whole, selector, lock, out);
}

}  // namespace AppIntelli
}  // namespace Zorvan
