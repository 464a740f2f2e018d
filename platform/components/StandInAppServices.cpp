// The stand-in application adapter ("IIntelliAppAdapter") and function service
// ("IIntelliFunctionSvr"). Every call lands as one line of "platform.jsonl"; the scenario's
// "appAdapter"."refuse" lists the adapter operations that the platform refuses (README.md).
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/components/JsonMember.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/components/StandInLinkage.h"
#include "platform/components/StandInPlatform.h"
#include "platform/components/StandInServices.h"

namespace kv {
namespace platform {

namespace {

using Zorvan::AppIntelli::IIntelliAppAdapter;
using Zorvan::AppIntelli::IIntelliFunctionSvr;
using Zorvan::AppIntelli::IRPCServerRelay;
using Zorvan::AppIntelli::LightModeParam;

// The scenario of the moment: tests change it between their cases.
bool refused(const char* operation) {
    for (const Json::Value& name : memberOf(memberOf(platformScenario(), "appAdapter"), "refuse"))
        if (name.isString() && name.asString() == operation) return true;
    return false;
}

Json::Value line(const char* event, unsigned channel) {
    Json::Value l(Json::objectValue);
    l["event"] = event;
    l["channel"] = channel;
    return l;
}

Json::Value bytesOf(const uint8_t* data, size_t n) {
    Json::Value list(Json::arrayValue);
    for (size_t i = 0; i < n; ++i) list.append(data[i]);
    return list;
}

template <class T>
T readAt(const uint8_t* base, size_t offset) {
    T value;
    std::memcpy(&value, base + offset, sizeof value);
    return value;
}

class CAppAdapter : public TLinkageAdapter<IIntelliAppAdapter> {
public:
    explicit CAppAdapter(std::string name) : m_name(std::move(name)) {}
    void destroy() override {}
    Zorvan::Infra::CVersion getVersion() override {
        return Zorvan::Infra::CVersion("IntelliAppAdapter", 1, 0, 0, "", __DATE__);
    }

    // Alarm outputs: the scenario's "alarmOutputs" (0 when absent); every switch is a line.
    bool getIOCount(int ioType, uint32_t& count) override {
        const Json::Value& outputs = memberOf(platformScenario(), "alarmOutputs");
        count = ioType == 4 && outputs.isUInt() ? outputs.asUInt() : 0;
        return true;
    }
    bool prepareIO(int ioType, uint32_t index) override {
        uint32_t count = 0;
        getIOCount(ioType, count);
        return index < count;
    }
    bool releaseIO(int ioType, uint32_t index) override { return prepareIO(ioType, index); }
    bool deviceControl(uint32_t output, uint32_t size, const uint8_t* block) override {
        if (block == nullptr || size < 4) return false;
        uint32_t count = 0;
        getIOCount(4, count);
        Json::Value l(Json::objectValue);
        l["call"] = "deviceControl";
        l["output"] = output;
        l["on"] = readAt<uint32_t>(block, 0) != 0;
        appendOutputLine("platform.jsonl", l);
        return output < count;
    }

    bool getAppName(char* name, int& len) override {
        if (name == nullptr || len <= 0) return false;
        std::snprintf(name, static_cast<size_t>(len), "%s", m_name.c_str());
        len = static_cast<int>(std::strlen(name));
        return true;
    }
    bool setSnapSceneType(unsigned channel, int sceneType) override {
        Json::Value l = line("snapSceneType", channel);
        l["sceneType"] = sceneType;
        appendOutputLine("platform.jsonl", l);
        return true;
    }
    bool setPrivacy(unsigned channel, const uint8_t record[16]) override {
        Json::Value l = line("privacy", channel);
        l["enable"] = record[2];
        l["classMask"] = readAt<uint32_t>(record, 4);
        appendOutputLine("platform.jsonl", l);
        return true;
    }

    int openIspHandle(unsigned channel, void** handle) override {
        if (handle == nullptr) return -1;
        *handle = nullptr;
        int result = -1;
        if (!refused("openIspHandle")) {
            std::lock_guard<std::mutex> lock(m_mutex);
            std::unique_ptr<IspHandle> isp(new IspHandle{channel});
            *handle = isp.get();
            m_isp[isp.get()] = std::move(isp);
            result = 0;
        }
        Json::Value l = line("openIspHandle", channel);
        l["result"] = result;
        appendOutputLine("platform.jsonl", l);
        return result;
    }
    int closeIspHandle(unsigned channel, void** handle) override {
        bool known = false;
        if (handle != nullptr) {
            std::lock_guard<std::mutex> lock(m_mutex);
            known = m_isp.erase(*handle) > 0;
            *handle = nullptr;
        }
        Json::Value l = line("closeIspHandle", channel);
        l["known"] = known;
        appendOutputLine("platform.jsonl", l);
        return known ? 0 : -1;
    }
    bool setLightParams(void* ispHandle, unsigned channel, uint32_t count,
                        const LightModeParam* records) override {
        bool open;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_isp.find(ispHandle);
            open = it != m_isp.end() && it->second->channel == channel;
        }
        bool accepted = open && records != nullptr && count > 0 && !refused("setLightParams");
        Json::Value l = line("setLightParams", channel);
        l["count"] = count;
        Json::Value list(Json::arrayValue);
        for (uint32_t i = 0; records != nullptr && i < count && i < 16; ++i) {
            Json::Value r(Json::objectValue);
            r["type"] = records[i].type;
            r["mode"] = records[i].mode;
            list.append(r);
        }
        l["records"] = list;
        l["accepted"] = accepted;
        appendOutputLine("platform.jsonl", l);
        return accepted;
    }
    bool setFaceBeautification(unsigned channel, const uint8_t* record) override {
        Json::Value l = line("faceBeautification", channel);
        if (record != nullptr)
            l["record"] = bytesOf(record, Zorvan::AppIntelli::faceBeautyRecordSize);
        appendOutputLine("platform.jsonl", l);
        return record != nullptr && !refused("setFaceBeautification");
    }
    bool setSnapSceneMode(unsigned channel, int mode) override {
        Json::Value l = line("snapSceneMode", channel);
        l["mode"] = mode;
        appendOutputLine("platform.jsonl", l);
        return mode >= 0 && mode <= 4 && !refused("setSnapSceneMode");
    }
    bool releaseChannel(unsigned channel) override {
        appendOutputLine("platform.jsonl", line("releaseChannel", channel));
        return !refused("releaseChannel");
    }
    bool reportPerson(const uint8_t* record, int sceneType) override {
        Json::Value l(Json::objectValue);
        l["event"] = "personReport";
        l["sceneType"] = sceneType;
        if (record != nullptr) {
            l["size"] = readAt<uint16_t>(record, 0);
            l["featureLength"] = readAt<uint32_t>(record, 4);
            // The object record the report points to: its four attribute values (16 bits each
            // from 8), its time stamp (64 bits at 16) and its object id (16 bits at 24).
            const uint8_t* object = readAt<const uint8_t*>(record, 8);
            if (object != nullptr) {
                for (size_t i = 0; i < 4; ++i)
                    l["attr"].append(readAt<uint16_t>(object, 8 + 2 * i));
                l["pts"] = static_cast<Json::UInt64>(readAt<uint64_t>(object, 16));
                l["objectId"] = readAt<uint16_t>(object, 24);
            }
            l["hasFeature"] = readAt<const void*>(record, 16) != nullptr;
        }
        appendOutputLine("platform.jsonl", l);
        return record != nullptr && !refused("reportPerson");
    }
    bool setOverlayText(unsigned channel, int kind, const Json::Value& widget,
                        const Json::Value& text) override {
        Json::Value l = line("overlayText", channel);
        l["kind"] = kind;
        l["widget"] = widget;
        l["text"] = text;
        appendOutputLine("platform.jsonl", l);
        return !refused("setOverlayText");
    }

private:
    struct IspHandle {
        unsigned channel;
    };
    std::string m_name;
    std::mutex m_mutex;
    std::map<void*, std::unique_ptr<IspHandle>> m_isp;
};

class CFunctionSvr : public IIntelliFunctionSvr {
public:
    void destroy() override {}
    Zorvan::Infra::CVersion getVersion() override {
        return Zorvan::Infra::CVersion("IntelliFunctionSvr", 1, 0, 0, "", __DATE__);
    }

    bool registerFunction(const std::string& name, FunctionProc proc, void* user) override {
        bool ok = !name.empty() && proc != nullptr;
        if (ok) {
            std::lock_guard<std::mutex> lock(m_mutex);
            ok = m_functions.emplace(name, std::make_shared<Entry>(proc, user)).second;
        }
        Json::Value l(Json::objectValue);
        l["event"] = "registerFunction";
        l["name"] = name;
        l["registered"] = ok;
        appendOutputLine("platform.jsonl", l);
        if (ok) exposeOnRelay(name);
        return ok;
    }
    bool unregisterFunction(const std::string& name) override {
        std::shared_ptr<Entry> entry;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_functions.find(name);
            if (it != m_functions.end()) {
                entry = it->second;
                m_functions.erase(it);
            }
        }
        Json::Value l(Json::objectValue);
        l["event"] = "unregisterFunction";
        l["name"] = name;
        l["found"] = entry != nullptr;
        appendOutputLine("platform.jsonl", l);
        if (!entry) return false;
        hideOnRelay(name);
        // A call running on this very thread (the function unregisters itself) is not waited for.
        int own = callingEntry() == entry.get() ? 1 : 0;
        while (entry->calls.load() > own) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }

    bool call(const std::string& name, const Json::Value& request, const char* source) {
        std::shared_ptr<Entry> entry;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_functions.find(name);
            if (it != m_functions.end()) {
                entry = it->second;
                ++entry->calls;
            }
        }
        Json::Value l(Json::objectValue);
        l["event"] = "functionCall";
        l["name"] = name;
        l["source"] = source;
        l["request"] = request;
        l["called"] = entry != nullptr;
        appendOutputLine("platform.jsonl", l);
        if (!entry) return false;
        const Entry* outer = callingEntry();
        callingEntry() = entry.get();
        entry->proc(request, entry->user);
        callingEntry() = outer;
        --entry->calls;
        return true;
    }

private:
    struct Entry {
        Entry(FunctionProc p, void* u) : proc(p), user(u) {}
        FunctionProc proc;
        void* user;
        std::atomic<int> calls{0};
    };
    static const Entry*& callingEntry() {
        thread_local const Entry* entry = nullptr;
        return entry;
    }
    // A registered function is also reachable over the request socket as
    // {"service": "intelliFunction", "method": <name>, "params": <request>}.
    void exposeOnRelay(const std::string& name) {
        auto relay = relayOf();
        if (!relay) return;
        relay->setFunctionProc(
            "intelliFunction", name,
            [this](int, const std::string&, const std::string& method, const Json::Value& params,
                   const BPTool::CBinaryData&, Json::Value& reply, BPTool::CBinaryData&) {
                bool called = call(method, params, "socket");
                reply["called"] = called;
                return called;
            });
    }
    void hideOnRelay(const std::string& name) {
        auto relay = relayOf();
        if (relay) relay->removeFunctionProc("intelliFunction", name);
    }
    static Zorvan::Component::TComPtr<IRPCServerRelay> relayOf() {
        return Zorvan::Component::getComponentInstance<IRPCServerRelay>(
            Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none);
    }

    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Entry>> m_functions;
};

template <class I>
class TOneFactory : public Zorvan::Component::TLocalFactory<typename I::IFactory> {
public:
    explicit TOneFactory(I* object) : m_object(object) {}
    I* create() override { return m_object; }

private:
    I* m_object;
};

CFunctionSvr* functionSvr() {
    static CFunctionSvr* svr = new CFunctionSvr;
    return svr;
}

}  // namespace

void registerStandInAppServices(const Json::Value& scenario) {
    bool missingAdapter = false, missingFunctions = false;
    for (const Json::Value& name : memberOf(scenario, "missingComponents")) {
        if (!name.isString()) continue;
        missingAdapter |= name.asString() == IIntelliAppAdapter::IFactory::iid();
        missingFunctions |= name.asString() == IIntelliFunctionSvr::IFactory::iid();
    }
    if (!missingAdapter) {
        const Json::Value& name = memberOf(scenario, "appName");
        static CAppAdapter* adapter =
            new CAppAdapter(name.isString() ? name.asString() : "Kestravo");
        static TOneFactory<IIntelliAppAdapter> factory(adapter);
    }
    if (!missingFunctions) static TOneFactory<IIntelliFunctionSvr> factory(functionSvr());
    registerStandInDevVideoAnalyse();
}

bool callStandInFunction(const std::string& name, const Json::Value& request, const char* source) {
    return functionSvr()->call(name, request, source);
}

}  // namespace platform
}  // namespace kv
