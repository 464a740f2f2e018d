#include "app/config/PlatformComponents.h"

#include <mutex>

namespace Zorvan {
namespace Intelli {
namespace Platform {

namespace {

struct Components {
    std::mutex mutex;
    std::shared_ptr<IPdService> pd;
    std::shared_ptr<IExtConfigMgr> config;
    std::shared_ptr<IDevInfoMgr> devInfo;
    std::shared_ptr<IIntelliAppAdapter> app;
};

Components& components() {
    static Components* all = new Components;  // lives to the end of the process
    return *all;
}

template <class T>
std::shared_ptr<T> get(std::shared_ptr<T> Components::*member) {
    Components& c = components();
    std::lock_guard<std::mutex> guard(c.mutex);
    return c.*member;
}

template <class T>
void set(std::shared_ptr<T> Components::*member, std::shared_ptr<T> value) {
    Components& c = components();
    std::lock_guard<std::mutex> guard(c.mutex);
    c.*member = std::move(value);
}

}  // namespace

std::shared_ptr<IPdService> pdService() { return get(&Components::pd); }
std::shared_ptr<IExtConfigMgr> configMgr() { return get(&Components::config); }
std::shared_ptr<IDevInfoMgr> devInfoMgr() { return get(&Components::devInfo); }
std::shared_ptr<IIntelliAppAdapter> appAdapter() { return get(&Components::app); }

void setPdService(std::shared_ptr<IPdService> s) { set(&Components::pd, std::move(s)); }
void setConfigMgr(std::shared_ptr<IExtConfigMgr> m) { set(&Components::config, std::move(m)); }
void setDevInfoMgr(std::shared_ptr<IDevInfoMgr> m) { set(&Components::devInfo, std::move(m)); }
void setAppAdapter(std::shared_ptr<IIntelliAppAdapter> a) { set(&Components::app, std::move(a)); }

int videoChannelCount() {
    std::shared_ptr<IDevInfoMgr> info = devInfoMgr();
    if (!info) return 0;
    int count = info->getVideoChannelCount();
    return count > 0 ? count : 0;
}

}  // namespace Platform
}  // namespace Intelli
}  // namespace Zorvan
