#include "app/config/NorShareCfg.h"

#include "app/config/ConfigLog.h"

namespace Zorvan {
namespace Intelli {

namespace {

// Registration, creation and start-up run on the start-up thread before any scene asks; the
// maps are only read afterwards.
struct Registry {
    std::map<std::string, NorShareCfgCreator> creators;
    NorShareCfgMap objects;
};

Registry& registry() {
    static Registry* all = new Registry;  // lives to the end of the process
    return *all;
}

}  // namespace

void registerNorShareCfg(const std::string& name, NorShareCfgCreator creator) {
    if (creator == nullptr) return;
    registry().creators.emplace(name, creator);
}

const NorShareCfgMap& getNorShareCfgMap() {
    return registry().objects;
}

void initNorShareCfgs() {
    Registry& r = registry();
    for (const auto& entry : r.creators) {
        r.objects[entry.first] = std::shared_ptr<INorShareCfg>(entry.second());
        CONFIG_DEBUG("regist extern config: %s\n", entry.first.c_str());
    }
    for (const auto& entry : r.objects)
        if (entry.second) entry.second->init();
}

void startNorShareCfgs() {
    for (const auto& entry : registry().objects)
        if (entry.second) entry.second->start();
}

void* getNorShareCfgInterface(const std::string& name, int id, unsigned index) {
    const NorShareCfgMap& objects = registry().objects;
    auto it = objects.find(name);
    if (it == objects.end() || !it->second) return nullptr;
    return it->second->getInterface(id, index);
}

NorShareCfgBaseSignal::NorShareCfgBaseSignal()
    : m_signal(32), m_config(std::make_shared<Json::Value>()) {}

int NorShareCfgBaseSignal::attach(const Proc& proc) {
    return m_signal.attach(proc);
}

int NorShareCfgBaseSignal::detach(const void* id, bool wait) {
    return m_signal.detach(id, wait);
}

std::shared_ptr<Json::Value> NorShareCfgBaseSignal::getSharedConfig() {
    std::lock_guard<std::mutex> guard(m_configLock);
    return m_config;
}

void NorShareCfgBaseSignal::updateConfig(const Json::Value& config) {
    std::shared_ptr<Json::Value> made = std::make_shared<Json::Value>(config);
    {
        std::lock_guard<std::mutex> guard(m_configLock);
        m_config = made;
    }
    m_signal(made);
}

}  // namespace Intelli
}  // namespace Zorvan
