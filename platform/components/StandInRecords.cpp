#include "platform/components/StandInRecords.h"

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/components/FileFind.h"
#include "platform/components/FileToFile.h"
#include "platform/components/JsonMember.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/components/PtzIntelliAppMgr.h"
#include "platform/components/StandInPlatform.h"
#include "platform/path/CameraPath.h"
#include "shared/base/Log.h"

namespace kv {
namespace platform {

namespace {

using Zorvan::AppIntelli::IFileFind;
using Zorvan::PTZ::IPtzIntelliAppMgr;
using Zorvan::StreamConvertor::IFileToFile;

bool missing(const Json::Value& scenario, const char* iid) {
    for (const Json::Value& name : memberOf(scenario, "missingComponents"))
        if (name.isString() && name.asString() == iid) return true;
    return false;
}

const Json::Value& setting(const char* section, const char* name) {
    return memberOf(memberOf(platformScenario(), section), name);
}

void record(const char* event, const Json::Value& doc) {
    Json::Value line(Json::objectValue);
    line["event"] = event;
    line["doc"] = doc;
    appendOutputLine("platform.jsonl", line);
}

// ---- file find ----

const char* const kFindMethods[] = {"FindFile", "FindNextFile", "GetCount", "SetOptions"};

class CFileFind : public IFileFind {
public:
    void destroy() override {}
    Zorvan::Infra::CVersion getVersion() override {
        return Zorvan::Infra::CVersion("FileFind", 1, 0, 0, "", __DATE__);
    }
    int attach(const std::string& scene, const FindProc& proc, void* owner) override {
        if (proc.empty()) return 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_handlers.count(scene) != 0) return 0;
            m_handlers[scene] = Handler{proc, owner};
        }
        bindRelay();
        return 1;
    }
    int detach(const std::string& scene, const FindProc& proc, void* owner) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto it = m_handlers.find(scene);
        if (it == m_handlers.end() || !(it->second.proc == proc) || it->second.owner != owner)
            return 0;
        m_handlers.erase(it);
        m_idle.wait(lock, [this] { return m_calls == 0; });
        return 1;
    }
    bool call(const std::string& scene, const std::string& method, const Json::Value& request,
              Json::Value& reply) {
        FindProc proc;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_handlers.find(scene);
            if (it == m_handlers.end()) {
                KV_LOG(Zorvan::Infra::logLevelWarn, "Platform",
                       "fileFind %s: no record search of the scene \"%s\" is attached (%s)\n",
                       method.c_str(), scene.c_str(), attachedScenes().c_str());
                return false;
            }
            proc = it->second.proc;
            ++m_calls;
        }
        proc(scene, method, request, reply);
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_calls;
        m_idle.notify_all();
        return true;
    }

private:
    struct Handler {
        FindProc proc;
        void* owner;
    };

    // The relay's "fileFind" service reaches the handlers; bound once a relay exists.
    void bindRelay() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_relayBound) return;
        auto relay = Zorvan::Component::getComponentInstance<Zorvan::AppIntelli::IRPCServerRelay>(
            Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none);
        if (!relay) return;
        for (const char* method : kFindMethods)
            relay->setFunctionProc(
                "fileFind", method,
                [this](int, const std::string&, const std::string& name, const Json::Value& request,
                       const BPTool::CBinaryData&, Json::Value& reply, BPTool::CBinaryData&) {
                    const Json::Value& scene = memberOf(request, "Scene");
                    if (!scene.isString()) {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        KV_LOG(Zorvan::Infra::logLevelWarn, "Platform",
                               "fileFind %s needs \"Scene\": the scene of a record search (%s)\n",
                               name.c_str(), attachedScenes().c_str());
                        return false;
                    }
                    return call(scene.asString(), name, request, reply);
                });
        m_relayBound = true;
    }

    // Under the lock.
    std::string attachedScenes() const {
        std::string names;
        for (const auto& h : m_handlers) names += (names.empty() ? "" : ", ") + h.first;
        return names.empty() ? "none is attached" : "attached: " + names;
    }

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::map<std::string, Handler> m_handlers;
    int m_calls = 0;
    bool m_relayBound = false;
};

CFileFind*& fileFind() {
    static CFileFind* find = nullptr;
    return find;
}

class CFileFindFactory : public Zorvan::Component::TLocalFactory<IFileFind::IFactory> {
public:
    IFileFind* create() override { return fileFind(); }
};

// ---- record container converter ----

// Copies the source at the start; "fileToFile" of the scenario: "fail" ("open", "start",
// "progress") makes that step fail, "stuck": true keeps the progress at 50.
class CFileToFile : public IFileToFile {
public:
    CFileToFile(const std::string& from, const std::string& to) : m_from(from), m_to(to) {}
    void destroy() override { delete this; }
    Zorvan::Infra::CVersion getVersion() override {
        return Zorvan::Infra::CVersion("FileToFile", 1, 0, 0, "", __DATE__);
    }
    bool open(const char* source, const char* destination) override {
        if (source == nullptr || destination == nullptr || failing("open")) return false;
        m_source = kv::cameraPath(source);
        m_destination = kv::cameraPath(destination);
        std::error_code ec;
        return std::filesystem::is_regular_file(m_source, ec);
    }
    bool startTransform(const ProgressProc&) override {
        if (m_source.empty() || failing("start")) return false;
        Json::Value doc(Json::objectValue);
        doc["from"] = m_from;
        doc["to"] = m_to;
        doc["source"] = m_source;
        doc["destination"] = m_destination;
        record("fileToFile", doc);
        std::error_code ec;
        std::filesystem::copy_file(m_source, m_destination,
                                   std::filesystem::copy_options::overwrite_existing, ec);
        return !ec;
    }
    bool getProgress(int& percent) override {
        if (failing("progress")) return false;
        percent = setting("fileToFile", "stuck").asBool() ? 50 : 100;
        return true;
    }
    bool stopTransform() override { return true; }

private:
    static bool failing(const char* step) {
        const Json::Value& fail = setting("fileToFile", "fail");
        return fail.isString() && fail.asString() == step;
    }

    std::string m_from;
    std::string m_to;
    std::string m_source;
    std::string m_destination;
};

class CFileToFileFactory : public Zorvan::Component::TLocalFactory<IFileToFile::IFactory> {
public:
    IFileToFile* create(const char* from, const char* to) override {
        if (from == nullptr || to == nullptr) return nullptr;
        return new CFileToFile(from, to);
    }
};

// ---- PTZ manager ----

class CPtzIntelliAppMgr : public IPtzIntelliAppMgr {
public:
    void destroy() override {}
    Zorvan::Infra::CVersion getVersion() override {
        return Zorvan::Infra::CVersion("PtzIntelliAppMgr", 1, 0, 0, "", __DATE__);
    }
    int intelliTourControl(int channel, int command) override {
        Json::Value doc(Json::objectValue);
        doc["channel"] = channel;
        doc["command"] = command;
        record("ptzTour", doc);
        return setting("ptz", "refuse").asBool() ? -1 : 0;
    }
};

class CPtzFactory : public Zorvan::Component::TLocalFactory<IPtzIntelliAppMgr::IFactory> {
public:
    IPtzIntelliAppMgr* create() override {
        static CPtzIntelliAppMgr* manager = new CPtzIntelliAppMgr;
        return manager;
    }
};

}  // namespace

void registerStandInRecordNeighbours(const Json::Value& scenario) {
    if (!missing(scenario, IFileFind::IFactory::iid())) {
        if (fileFind() == nullptr) fileFind() = new CFileFind;
        static CFileFindFactory factory;
    }
    if (!missing(scenario, IFileToFile::IFactory::iid())) static CFileToFileFactory factory;
    if (!missing(scenario, IPtzIntelliAppMgr::IFactory::iid())) static CPtzFactory factory;
}

bool callStandInFileFind(const std::string& scene, const std::string& method,
                         const Json::Value& request, Json::Value& reply) {
    return fileFind() != nullptr && fileFind()->call(scene, method, request, reply);
}

}  // namespace platform
}  // namespace kv
