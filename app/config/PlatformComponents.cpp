#include "app/config/PlatformComponents.h"

#include "app/config/ConfigLog.h"

namespace Zorvan {
namespace Intelli {

bool currentConfig(IExtConfigMgr& manager, const std::string& name, Json::Value& out) {
    std::shared_ptr<Json::Value> value;
    if (!manager.get(name.c_str(), value) || !value) {
        out = Json::Value();
        return false;
    }
    out = *value;
    return true;
}

unsigned getVideoChannelNum() {
    static const std::shared_ptr<IDevInfoMgr> devInfo = Platform::devInfoMgr();
    if (!devInfo) {
        CONFIG_ERROR("apperror getVideoChannelNum: no device information (m_ptr != NULL)\n");
        return 0;
    }
    int count = devInfo->getVideoChannelCount();
    return count < 0 ? 0u : static_cast<unsigned>(count);
}

namespace Platform {

namespace {

// The registry's pointer, kept alive by the shared pointer that aliases it.
template <class T>
std::shared_ptr<T> component() {
    Component::TComPtr<T> ptr =
        Component::getComponentInstance<T>(Component::ClassID::local, Component::ServerInfo::none);
    if (ptr.isEmpty()) return nullptr;
    auto holder = std::make_shared<Component::TComPtr<T>>(ptr);
    return std::shared_ptr<T>(holder, holder->get());
}

}  // namespace

std::shared_ptr<IPdService> pdService() {
    return component<IPdService>();
}
std::shared_ptr<IExtConfigMgr> configMgr() {
    return component<IExtConfigMgr>();
}
std::shared_ptr<IDevInfoMgr> devInfoMgr() {
    return component<IDevInfoMgr>();
}

int videoChannelCount() {
    std::shared_ptr<IDevInfoMgr> info = devInfoMgr();
    if (!info) return 0;
    int count = info->getVideoChannelCount();
    return count > 0 ? count : 0;
}

}  // namespace Platform
}  // namespace Intelli
}  // namespace Zorvan
