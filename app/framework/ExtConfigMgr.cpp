#include "app/framework/ExtConfigMgr.h"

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

}  // namespace AppIntelli
}  // namespace Zorvan
