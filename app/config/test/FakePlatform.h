// Test doubles of the platform components, kept in memory.
#pragma once

#include "app/config/JsonAccess.h"
#include "platform/components/DevInfoMgr.h"
#include "platform/components/ExtConfigMgr.h"
#include "platform/components/PdService.h"
#include "shared/base/Version.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace configtest {

inline Json::Value parse(const std::string& text) {
    Json::Value v;
    EXPECT_TRUE(Zorvan::Intelli::jsonParse(text, v, nullptr)) << text;
    return v;
}

// What every component answers besides its own operations.
#define CONFIGTEST_COMPONENT                                                \
    void destroy() override {}                                              \
    Zorvan::Infra::CVersion getVersion() override {                         \
        return Zorvan::Infra::CVersion("Fake", 1, 0, 0, "", "Jan  1 2026"); \
    }

// Registers a factory that hands out the object (null: the factory goes again).
template <class T>
class FakeFactory : public Zorvan::Component::TLocalFactory<typename T::IFactory> {
public:
    explicit FakeFactory(std::shared_ptr<T> object) : m_object(std::move(object)) {
        m_object->addRef();  // the test keeps the object: the registry never destroys it
    }
    T* create() override { return m_object.get(); }

private:
    std::shared_ptr<T> m_object;
};

template <class T>
void provide(std::shared_ptr<T> object) {
    static std::unique_ptr<FakeFactory<T>> factory;
    factory.reset();
    if (object) factory.reset(new FakeFactory<T>(std::move(object)));
}

using Zorvan::Intelli::IExtConfigMgr;

class FakePdService : public Zorvan::Intelli::IPdService {
public:
    CONFIGTEST_COMPONENT
    std::map<std::string, Json::Value> replies;  // the whole reply per item name
    std::map<std::string, Json::Value> stored;
    std::vector<std::string> asked;  // the item names asked for, in order
    Json::Value version;
    bool carryOut = true;

    bool getProductDefinition(const std::string& name, Json::Value& reply) override {
        asked.push_back(name);
        if (!carryOut) return false;
        auto it = replies.find(name);
        if (it != replies.end()) reply = it->second;
        return true;
    }
    bool setProductDefinition(const std::string& name, const Json::Value& item) override {
        stored[name] = item;
        return true;
    }
    bool getVersionInfo(Json::Value& info) override {
        info = version;
        return carryOut;
    }
};

class FakeConfigMgr : public IExtConfigMgr {
public:
    CONFIGTEST_COMPONENT
    struct SetCall {
        std::string name;
        Json::Value defaultValue;
        Json::Value config;
    };
    struct Attached {
        std::string name;
        Proc proc;
        void* owner;
    };
    std::map<std::string, Json::Value> configs;   // current configurations
    std::map<std::string, Json::Value> defaults;  // the component's own values
    std::vector<SetCall> setCalls;
    std::vector<Attached> configProcs;
    std::map<std::string, std::map<const void*, VerifyProc>> verifyProcs;
    // Registrations may come from several threads at once.
    std::mutex mutex;

    int attach(const char* name, const Proc& proc, void* owner) override {
        std::lock_guard<std::mutex> guard(mutex);
        configProcs.push_back({name, proc, owner});
        return 0;
    }
    int detach(const char* name, const Proc& proc, void* owner) override {
        std::lock_guard<std::mutex> guard(mutex);
        for (auto it = configProcs.begin(); it != configProcs.end(); ++it) {
            if (it->name == name && it->proc == proc && it->owner == owner) {
                configProcs.erase(it);
                return 0;
            }
        }
        return -1;
    }
    bool get(const char* name, std::shared_ptr<Json::Value>& config) override {
        std::lock_guard<std::mutex> guard(mutex);
        auto it = configs.find(name);
        if (it == configs.end()) return false;
        config = std::make_shared<Json::Value>(it->second);
        return true;
    }
    bool getConfigValue(const std::string& name, Json::Value& value) override {
        std::lock_guard<std::mutex> guard(mutex);
        auto it = defaults.find(name);
        if (it != defaults.end()) value = it->second;
        return true;
    }
    bool setDefaultAndConfig(const std::string& name, const Json::Value& defaultValue,
                             const Json::Value& config) override {
        std::lock_guard<std::mutex> guard(mutex);
        setCalls.push_back({name, defaultValue, config});
        if (!defaultValue.isNull()) defaults[name] = defaultValue;
        if (!config.isNull()) configs[name] = config;
        return true;
    }
    bool attachVerifyProc(const std::string& name, VerifyProc proc, const void* owner) override {
        verifyProcs[name][owner] = std::move(proc);
        return true;
    }
    bool detachVerifyProc(const std::string& name, const void* owner) override {
        return verifyProcs[name].erase(owner) > 0;
    }

    size_t configProcCount(const std::string& name) const {
        size_t n = 0;
        for (const Attached& a : configProcs) n += a.name == name ? 1 : 0;
        return n;
    }

    // What the component does when a configuration is proposed: verify, then publish.
    int propose(const std::string& name, const Json::Value& config) {
        int result = 0;
        for (auto& entry : verifyProcs[name]) entry.second(config, result);
        if ((result & 0x20) == 0) {
            configs[name] = config;
            auto value = std::make_shared<Json::Value>(config);
            std::vector<Attached> procs = configProcs;
            for (const Attached& a : procs)
                if (a.name == name) a.proc(name.c_str(), value);
        }
        return result;
    }
};

class FakeDevInfo : public Zorvan::Intelli::IDevInfoMgr {
public:
    CONFIGTEST_COMPONENT
    explicit FakeDevInfo(int channels) : channels(channels) {}
    int getVideoChannelCount() override { return channels; }
    int channels;
};

}  // namespace configtest
