// A stand-in of the platform's configuration component for tests, registered in the component
// registry under "IExtConfigMgr" while a FakeExtConfigMgr::Registration exists. Values set here
// are delivered to the attached procedures on the calling thread.
#pragma once

#include "platform/components/ExtConfigMgr.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kv::test {

class FakeExtConfigMgr : public Zorvan::AppIntelli::IExtConfigMgr {
public:
    // One process-wide object: the components that hold it live as long as the process.
    static FakeExtConfigMgr& instance() {
        static FakeExtConfigMgr fake;
        return fake;
    }

    void destroy() override {}
    Zorvan::Infra::CVersion getVersion() override {
        return Zorvan::Infra::CVersion("FakeExtConfigMgr", 1, 0, 0, "", "");
    }

    int attach(const char* name, const Proc& proc, void* owner) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_procs.push_back({name, proc, owner});
        return 0;
    }
    int detach(const char* name, const Proc& proc, void* owner) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (auto it = m_procs.begin(); it != m_procs.end(); ++it)
            if (it->name == name && it->proc == proc && it->owner == owner) {
                m_procs.erase(it);
                return 0;
            }
        return -1;
    }
    bool get(const char* name, std::shared_ptr<Json::Value>& value) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto found = m_values.find(name);
        if (found == m_values.end()) return false;
        value = std::make_shared<Json::Value>(*found->second);
        return true;
    }

    // Stores the value (without notifying).
    void preset(const std::string& name, const Json::Value& value) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_values[name] = std::make_shared<Json::Value>(value);
    }
    void forget(const std::string& name) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_values.erase(name);
    }
    // Stores the value and calls every procedure attached to the name.
    void change(const std::string& name, const Json::Value& value) {
        preset(name, value);
        deliver(name, std::make_shared<Json::Value>(value));
    }
    void deliver(const std::string& name, const std::shared_ptr<Json::Value>& value) {
        std::vector<Proc> procs;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            for (const Attached& a : m_procs)
                if (a.name == name) procs.push_back(a.proc);
        }
        for (const Proc& proc : procs) proc(name.c_str(), value);
    }
    size_t attachedCount(const std::string& name) {
        std::lock_guard<std::mutex> guard(m_mutex);
        size_t count = 0;
        for (const Attached& a : m_procs) count += a.name == name ? 1 : 0;
        return count;
    }

    class Factory : public Zorvan::Component::TLocalFactory<IExtConfigMgr::IFactory> {
        Zorvan::Component::IUnknown* create() override { return &FakeExtConfigMgr::instance(); }
    };
    // The component is registered while this exists.
    struct Registration {
        Factory factory;
    };

private:
    FakeExtConfigMgr() = default;

    struct Attached {
        std::string name;
        Proc proc;
        void* owner;
    };
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Json::Value>> m_values;
    std::vector<Attached> m_procs;
};

}  // namespace kv::test

namespace kv::test {
// Registers the fake for the rest of the process (components taken once keep it anyway).
inline FakeExtConfigMgr& registerFakeExtConfigMgr() {
    static FakeExtConfigMgr::Registration registration;
    return FakeExtConfigMgr::instance();
}
}  // namespace kv::test
