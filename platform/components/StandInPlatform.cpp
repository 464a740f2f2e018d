// The stand-in platform component libraries. What they serve comes from the scenario's
// "platform.json" (README.md); what leaves the program lands in "<scenario>/out".
#include "platform/components/StandInPlatform.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/components/AppIntelliMgrPrototype.h"
#include "platform/components/DevInfoMgr.h"
#include "platform/components/EventLog.h"
#include "platform/components/ExtConfigMgr.h"
#include "platform/components/PdService.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/components/RpcServerRelay.h"
#include "platform/components/StandInServices.h"
#include "platform/path/CameraPath.h"
#include "platform/scenario/OutputFiles.h"
#include "platform/scenario/ScenarioKeys.h"
#include "platform/sdk/zvop_scene.h"
#include "platform/sdk/zvop_yuv.h"
#include "shared/base/Base64.h"
#include "shared/base/JsonParse.h"
#include "shared/base/Log.h"

namespace kv {
namespace platform {

namespace {

using Zorvan::AppIntelli::IAppIntelliMgrPrototype;
using Zorvan::AppIntelli::IIntelliBusinessPrototype;

// A platform component lives as long as the process; its factory hands out the one instance.
template <class I>
class TSingletonFactory : public Zorvan::Component::TLocalFactory<typename I::IFactory> {
public:
    explicit TSingletonFactory(I* object) : m_object(object) {}
    I* create() override { return m_object; }

private:
    I* m_object;
};

#define KV_STANDIN_COMPONENT(name)                                   \
    void destroy() override {}                                       \
    Zorvan::Infra::CVersion getVersion() override {                  \
        return Zorvan::Infra::CVersion(name, 1, 0, 0, "", __DATE__); \
    }

// Channels a simulated device may have (as the stand-in SDK's system side allows).
const unsigned kMaxVideoChannels = 64;

// How long the platform's stop waits for a request in progress (a configuration change) that
// shows no progress before it stops the application beside it: longer than any one step of a
// change takes when nothing is stuck (a disable may wait 3 s for its frames). A change that goes
// on making progress (the application takes and gives back frames, holds other blocks) is
// waited for longer, until the longest wait: the watchdog's budget (9.5 s on a camera) less the
// room the application's stop and the exit report need after it. After the application's stop
// callback (which makes the program give up on a plug-in call that never returned) the request
// has had its chance: the exit report waits less.
constexpr std::chrono::milliseconds kCallWaitAtStop(4000);
constexpr std::chrono::milliseconds kRoomAfterBusinessStop(3000);
constexpr std::chrono::milliseconds kCallWaitAtExit(2000);

const Json::Value& member(const Json::Value& v, const char* name) {
    static const Json::Value null;
    return v.isObject() && v.isMember(name) ? v[name] : null;
}

// A component the scenario's platform does not offer ("missingComponents": [interface ids]).
bool isMissing(const Json::Value& scenario, const char* iid) {
    for (const Json::Value& name : member(scenario, "missingComponents"))
        if (name.isString() && name.asString() == iid) return true;
    return false;
}

std::string compact(const Json::Value& v) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, v);
}

struct Scenario {
    std::mutex mutex;
    bool loaded = false;
    Json::Value doc;
    bool refused = false;  // platform.json could not be taken: the platform serves none of it
};

Scenario& scenarioState() {
    static Scenario* s = new Scenario;
    return *s;
}

std::mutex& outputMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

// ---- configuration component -------------------------------------------------------------

// The configuration component: current configurations by name, their defaults, change and
// verify procedures.
class CConfigMgr : public Zorvan::Intelli::IExtConfigMgr {
public:
    typedef Zorvan::AppIntelli::IExtConfigMgr::Proc Proc;

    explicit CConfigMgr(const Json::Value& configs) {
        if (configs.isObject())
            for (const auto& name : configs.getMemberNames()) m_configs[name] = configs[name];
    }
    KV_STANDIN_COMPONENT("ExtConfigMgr")

    int attach(const char* name, const Proc& proc, void* owner) override {
        if (name == nullptr || proc.empty()) return -1;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_procs[name].push_back({proc, owner, std::make_shared<Slot>()});
        return 0;
    }
    size_t attached(const std::string& name) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_procs.find(name);
        return found == m_procs.end() ? 0 : found->second.size();
    }
    // As the platform's signals do, a detached procedure is not called again, and a call in
    // progress on another thread is waited for: its owner may go right afterwards.
    int detach(const char* name, const Proc& proc, void* owner) override {
        if (name == nullptr) return -1;
        std::shared_ptr<Slot> slot;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto& list = m_procs[name];
            for (auto it = list.begin(); it != list.end(); ++it)
                if (it->proc == proc && it->owner == owner) {
                    slot = it->slot;
                    list.erase(it);
                    break;
                }
        }
        if (!slot) return -1;
        slot->active = false;
        int own = 0;
        for (const Slot* s : callingSlots()) own += s == slot.get() ? 1 : 0;
        while (slot->calls.load() > own) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    }
    bool get(const char* name, std::shared_ptr<Json::Value>& value) override {
        if (name == nullptr) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_configs.find(name);
        if (it == m_configs.end()) {
            value.reset();
            return false;
        }
        value = std::make_shared<Json::Value>(it->second);
        return true;
    }
    // A new scenario: its configurations replace every value and default (procedures stay).
    void reload(const Json::Value& configs) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_configs.clear();
        m_defaults.clear();
        if (configs.isObject())
            for (const auto& name : configs.getMemberNames()) m_configs[name] = configs[name];
    }
    bool getConfigValue(const std::string& name, Json::Value& value) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_defaults.find(name);
        if (it == m_defaults.end()) return false;
        value = it->second;
        return true;
    }
    bool setDefaultAndConfig(const std::string& name, const Json::Value& defaultValue,
                             const Json::Value& config) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!defaultValue.isNull()) m_defaults[name] = defaultValue;
        if (!config.isNull())
            m_configs[name] = config;
        else if (!defaultValue.isNull() && m_configs.count(name) == 0)
            m_configs[name] = defaultValue;
        return true;
    }
    bool attachVerifyProc(const std::string& name, VerifyProc proc, const void* owner) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_verify[name][owner] = std::move(proc);
        return true;
    }
    bool detachVerifyProc(const std::string& name, const void* owner) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_verify[name].erase(owner) > 0;
    }

    // Verify, keep, then tell every attached procedure (outside the lock: they may call back).
    void push(const std::string& name, const Json::Value& value) {
        std::vector<VerifyProc> verify;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto& e : m_verify[name]) verify.push_back(e.second);
        }
        int result = 0;
        for (auto& v : verify) v(value, result);
        if (result & 0x20) return;
        std::vector<Attached> procs;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_configs[name] = value;
            procs = m_procs[name];
        }
        auto shared = std::make_shared<Json::Value>(value);
        for (auto& p : procs) {
            // Counted before the test, so a detach either sees the call or the call sees it.
            ++p.slot->calls;
            if (p.slot->active) {
                callingSlots().push_back(p.slot.get());
                p.proc(name.c_str(), shared);
                callingSlots().pop_back();
            }
            --p.slot->calls;
        }
    }

private:
    struct Slot {
        std::atomic<bool> active{true};
        std::atomic<int> calls{0};
    };
    struct Attached {
        Proc proc;
        void* owner;
        std::shared_ptr<Slot> slot;
    };
    // The slots whose procedures the calling thread is running.
    static std::vector<const Slot*>& callingSlots() {
        thread_local std::vector<const Slot*> slots;
        return slots;
    }
    std::mutex m_mutex;
    std::map<std::string, Json::Value> m_configs;
    std::map<std::string, Json::Value> m_defaults;
    std::map<std::string, std::vector<Attached>> m_procs;
    std::map<std::string, std::map<const void*, VerifyProc>> m_verify;
};

// ---- product-definition service, device information -------------------------------------

class CPdService : public Zorvan::Intelli::IPdService {
public:
    explicit CPdService(const Json::Value& items) : m_items(items) {}
    KV_STANDIN_COMPONENT("PdService")
    bool getProductDefinition(const std::string& name, Json::Value& reply) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        reply = Json::Value(Json::objectValue);
        bool found = m_items.isObject() && m_items.isMember(name);
        reply["Result"] = found;
        if (found) reply["PdValue"] = m_items[name];
        return true;
    }
    bool setProductDefinition(const std::string& name, const Json::Value& item) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_items.isObject()) m_items = Json::Value(Json::objectValue);
        m_items[name] = item;
        return true;
    }
    void reset(const Json::Value& items) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items = items;
    }
    bool getVersionInfo(Json::Value& info) override {
        info["SoftwareVersion"]["Version"] = "1.0.0";
        return true;
    }

private:
    std::mutex m_mutex;
    Json::Value m_items;
};

class CDevInfoMgr : public Zorvan::Intelli::IDevInfoMgr {
public:
    KV_STANDIN_COMPONENT("DevInfoMgr")
    int getVideoChannelCount() override { return m_channels.load(); }
    // The scenario's channel count: a platform started again (tests do) has its own.
    void setChannels(int channels) { m_channels.store(channels); }

private:
    std::atomic<int> m_channels{1};
};

// ---- business client, app adapter, scene broker ------------------------------------------

class CBCPClient : public Zorvan::BCP_CLIENT::IBCPClient {
public:
    KV_STANDIN_COMPONENT("BCPClient")
    int announce(const std::string& appName, int flags, const std::string& runupInfo) override {
        Json::Value line(Json::objectValue);
        line["event"] = "announce";
        line["app"] = appName;
        line["flags"] = flags;
        Json::Value runup;
        if (Zorvan::Infra::parseJson(runupInfo, runup, nullptr)) line["runup"] = runup;
        appendOutputLine("platform.jsonl", line);
        return 0;
    }
    int leave() override {
        Json::Value line(Json::objectValue);
        line["event"] = "leave";
        appendOutputLine("platform.jsonl", line);
        return 0;
    }
};

void noteRefusal(const std::string& business, const std::string& reason);

class CSceneBroker : public Zorvan::AppIntelli::IIntelliSceneBroker {
public:
    CSceneBroker(unsigned channel, std::string sceneType)
        : m_channel(channel), m_sceneType(std::move(sceneType)) {}
    void reportConfig(const Json::Value& config) override {
        Json::Value line(Json::objectValue);
        line["event"] = "analyseConfig";
        line["channel"] = m_channel;
        line["sceneType"] = m_sceneType;
        line["config"] = config;
        appendOutputLine("platform.jsonl", line);
    }
    void reportRules(const Json::Value& rules) override { report("reportRules", rules); }
    void reportModules(const Json::Value& modules) override { report("reportModules", modules); }
    void stopRuleFrame(const Json::Value& doc) override { report("stopRuleFrame", doc); }
    // A configuration may be refused for more than one reason (each rule it cannot take).
    void reportRefusal(const std::string& reason) override {
        report("configRefused", Json::Value(reason));
        noteRefusal(name(), reason);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_refusal.find(reason) == std::string::npos)
            m_refusal += (m_refusal.empty() ? "" : "; ") + reason;
    }
    // "Normal of channel 0".
    std::string name() const { return m_sceneType + " of channel " + std::to_string(m_channel); }
    // Why the business refused the configuration it was last handed, or a part of it ("; "
    // between the reasons), empty when it did not; the next configuration starts afresh.
    std::string takeRefusal() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string reason;
        reason.swap(m_refusal);
        return reason;
    }

private:
    void report(const char* event, const Json::Value& doc) {
        Json::Value line(Json::objectValue);
        line["event"] = event;
        line["channel"] = m_channel;
        line["sceneType"] = m_sceneType;
        line["doc"] = doc;
        appendOutputLine("platform.jsonl", line);
    }
    unsigned m_channel;
    std::string m_sceneType;
    std::mutex m_mutex;
    std::string m_refusal;
};

// ---- event frames and snapshots: what leaves the camera ------------------------------------

void noteEventCodes(const Json::Value& doc);

class CEventFrameMgr : public Zorvan::AppIntelli::IEventFrameMgr {
public:
    KV_STANDIN_COMPONENT("EventFrameMgr")
    int realTimeData(unsigned channel, const Json::Value& doc,
                     const BPTool::CBinaryData& raw) override {
        Json::Value line(Json::objectValue);
        line["channel"] = channel;
        line["doc"] = doc;
        line["rawBytes"] = static_cast<Json::UInt64>(raw.len());
        line["raw"] = raw.data() != nullptr ? Zorvan::Infra::base64Encode(raw.data(), raw.len())
                                            : std::string();
        appendOutputLine("realtime.jsonl", line);
        return 0;
    }
    int frameEvents(unsigned channel, const Json::Value& doc) override {
        Json::Value line(Json::objectValue);
        line["channel"] = channel;
        line["doc"] = doc;
        appendOutputLine("frames.jsonl", line);
        return 0;
    }
    int event(unsigned channel, const Json::Value& doc) override {
        Json::Value line(Json::objectValue);
        line["channel"] = channel;
        line["doc"] = doc;
        appendOutputLine("events.jsonl", line);
        logNotifiedEvents(channel, doc);
        noteEventCodes(doc);
        return 0;
    }
    // One line per inserted frame, with the bytes that go into the stream as base64. Track
    // frames ({extra length, extra, data length, data}) get the lengths the block declares and
    // their data (a piece of an intelligent-data frame) in "raw"; one too short for what it
    // declares is refused. A frame of another track type (a crowd frame carries the raw crowd
    // buffer) gets its length and its bytes in "block".
    int insertFrame(unsigned channel, const Json::Value& doc, BPTool::CBinaryData block) override {
        const size_t len = block.len();
        if (block.data() == nullptr || len == 0) return -1;
        Json::Value line(Json::objectValue);
        line["channel"] = channel;
        line["doc"] = doc;
        line["blockBytes"] = static_cast<Json::UInt64>(len);
        const Json::Value* type = doc.isObject() ? doc.find("TrackType", "TrackType" + 9) : nullptr;
        if (type != nullptr && type->isString() && type->asString() == "CrowdDistriMapTrack") {
            line["block"] = Zorvan::Infra::base64Encode(block.data(), len);
            appendOutputLine("insertedFrames.jsonl", line);
            return 0;
        }
        uint32_t extra = 0, data = 0;
        if (len < 8) return -1;
        std::memcpy(&extra, block.data(), 4);
        if (len - 8 < extra) return -1;
        std::memcpy(&data, block.data() + 4 + extra, 4);
        if (len - 8 - extra != data) return -1;
        line["extraBytes"] = extra;
        line["dataBytes"] = data;
        line["raw"] = Zorvan::Infra::base64Encode(block.data() + 8 + extra, data);
        appendOutputLine("insertedFrames.jsonl", line);
        return 0;
    }
};

// Each snapshot lands as one line of "snapshots.jsonl" and its pictures as "snap_<n>_<i>.jpg":
// those the program sends, then those of the frames its "SnapEncodeInfo" names; the result
// ({"Data": {"GroupID": ...}, "Result": true}) is then handed to the attached result procedures.
// What the program sends that is no JPEG picture (a feature block, a redundant-info record) lands
// as "snap_<n>_<i>.bin", listed in "attachments".
class CSnapService : public Zorvan::AppIntelli::ISnapService {
public:
    KV_STANDIN_COMPONENT("SnapService")
    bool sendSnap(const Json::Value& doc,
                  const std::vector<BPTool::CBinaryData>& pictures) override {
        unsigned number;
        std::vector<ResultProc> procs;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            number = ++m_count;
            procs = m_procs;
        }
        Json::Value line(Json::objectValue);
        line["number"] = number;
        line["doc"] = doc;
        Json::Value files(Json::arrayValue), attachments(Json::arrayValue);
        // A picture that could not be written whole is left out (and said), never left truncated.
        Json::Value unwritten(Json::arrayValue);
        size_t place = 0;  // of the next picture in the snapshot: its file's number
        auto write = [&unwritten](const std::string& name, const void* data, size_t size) {
            const bool ok = kv::scenario::writeWholeFileOrSay("stand-in platform",
                                                              outputDir() + "/" + name, data, size);
            if (!ok) unwritten.append(name);
            return ok;
        };
        for (size_t i = 0; i < pictures.size(); ++i) {
            const uint8_t* data = pictures[i].data();
            const bool jpeg =
                data != nullptr && pictures[i].len() >= 2 && data[0] == 0xFF && data[1] == 0xD8;
            std::string name = "snap_" + std::to_string(number) + "_" + std::to_string(place++) +
                               (jpeg ? ".jpg" : ".bin");
            if (write(name, data, data != nullptr ? pictures[i].len() : 0))
                (jpeg ? files : attachments).append(name);
        }
        // The frames the document names, as the platform encodes them from the held video.
        Json::Value missing(Json::arrayValue);
        const std::vector<HeldPicture> heldPictures =
            encodeHeldPictures(doc, snapOverlayOptions(platformScenario()));
        Json::Value clean(Json::arrayValue), overlays(Json::arrayValue);
        for (const HeldPicture& held : heldPictures) {
            if (held.jpeg.empty()) {
                Json::Value entry(Json::objectValue);
                entry["Channel"] = held.channel;
                entry["Sequence"] = held.sequence;
                entry["reason"] = held.reason;
                missing.append(entry);
                continue;
            }
            const std::string stem =
                "snap_" + std::to_string(number) + "_" + std::to_string(place++);
            if (!write(stem + ".jpg", held.jpeg.data(), held.jpeg.size())) continue;
            if (held.overlayItems > 0) overlays.append(stem + ".jpg");
            if (!held.clean.empty() &&
                write(stem + "_clean.jpg", held.clean.data(), held.clean.size()))
                clean.append(stem + "_clean.jpg");
            files.append(stem + ".jpg");
        }
        line["pictures"] = files;
        if (!attachments.empty()) line["attachments"] = attachments;
        if (!overlays.empty()) line["overlaid"] = overlays;
        if (!clean.empty()) line["clean"] = clean;
        if (!missing.empty()) line["missing"] = missing;
        if (!unwritten.empty()) line["unwritten"] = unwritten;
        appendOutputLine("snapshots.jsonl", line);
        std::string names;
        for (const Json::Value& name : files) names += (names.empty() ? "" : " ") + name.asString();
        logSnapshotEvents(doc, names);
        answerSnapshot(doc, procs, &heldPictures);
        return true;
    }
    bool attachResultProc(const ResultProc& proc) override {
        if (proc.empty()) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_procs.push_back(proc);
        return true;
    }
    // A new scenario numbers its snapshots from 1 again.
    void resetCount() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_count = 0;
    }
    bool detachResultProc(const ResultProc& proc) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_procs.begin(); it != m_procs.end(); ++it)
            if (*it == proc) {
                m_procs.erase(it);
                return true;
            }
        return false;
    }

private:
    std::mutex m_mutex;
    unsigned m_count = 0;
    std::vector<ResultProc> m_procs;
};

// ---- the application SDK: businesses and configuration pushes ----------------------------

struct RunningBusiness {
    Zorvan::Component::TComPtr<IAppIntelliMgrPrototype> manager;
    IIntelliBusinessPrototype* business = nullptr;
    unsigned channel = 0;
    std::string sceneType;
    std::unique_ptr<CSceneBroker> broker;
    bool started = false;
};

struct AppSdk {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::vector<RunningBusiness> businesses;
    std::thread pusher;
    CConfigMgr* config = nullptr;
    // A new scenario that lists "configs" replaces the configurations at the next use.
    bool configStale = false;
    CSnapService* snaps = nullptr;
    CRpcServerRelay* relay = nullptr;
    bool relayBound = false;  // the relay serves "platform" "updateConfig"
    // A configuration change runs (one at a time; under mutex, told by wake).
    bool changing = false;
    bool pusherDone = true;  // the timeline thread has nothing left to do
    std::string starting;    // the business whose creation and start run ("start of ...")
    // Requests (over the relay, as "service.method") that had not returned when the platform
    // stopped the application, which then went on beside them; whether they have returned since.
    std::vector<std::string> callsNotEnded;
    bool callsReturned = false;
    // The businesses that the stopper thread stops and hands back; the ones ("Normal of channel
    // 0") whose stop or hand-back had not returned in time, and whether it has since.
    std::vector<RunningBusiness> beingStopped;
    std::thread stopper;
    bool stopperDone = true;
    std::string stopsNotEnded;
    bool stopsReturned = false;
    bool exitHandler = false;
    // Businesses the scenario asked for that the program did not create or start.
    unsigned failedBusinesses = 0;
    // What each business ("Normal of channel 0") refused of the configuration it was last handed:
    // the whole configuration, or a rule it left out while the others run.
    std::map<std::string, std::vector<std::string>> refusals;
    // The codes of the events the event-frame manager received (for "startRequests").
    std::vector<std::string> eventCodes;
    // startIntelliAppSdk has returned; the run failed at its start (platform.json refused, a
    // business not created or not started): the platform ends it at once.
    bool started = false;
    bool failedAtStart = false;
    // For the end of a run that plays its video once: since when every channel has played its
    // source and handed every frame back, and when something last left the camera.
    std::chrono::steady_clock::time_point endedSince{}, lastOutput{};
};

AppSdk& appSdk() {
    static AppSdk* s = new AppSdk;
    return *s;
}

// Sets what the platform's waiters wait for (under its lock) and wakes them when the scope is
// left, however it is left.
class WhenLeft {
public:
    WhenLeft(AppSdk& sdk, std::function<void()> set) : m_sdk(sdk), m_set(std::move(set)) {}
    ~WhenLeft() {
        std::lock_guard<std::mutex> lock(m_sdk.mutex);
        m_set();
        m_sdk.wake.notify_all();
    }
    WhenLeft(const WhenLeft&) = delete;
    WhenLeft& operator=(const WhenLeft&) = delete;

private:
    AppSdk& m_sdk;
    std::function<void()> m_set;
};

void noteRefusal(const std::string& business, const std::string& reason) {
    AppSdk& sdk = appSdk();
    std::lock_guard<std::mutex> lock(sdk.mutex);
    std::vector<std::string>& list = sdk.refusals[business];
    if (std::find(list.begin(), list.end(), reason) == list.end()) list.push_back(reason);
}

void noteEventCodes(const Json::Value& doc) {
    const Json::Value& events = member(doc, "Event");
    if (!events.isArray()) return;
    AppSdk& sdk = appSdk();
    std::lock_guard<std::mutex> lock(sdk.mutex);
    for (const Json::Value& e : events)
        if (member(e, "Code").isString() && sdk.eventCodes.size() < 4096)
            sdk.eventCodes.push_back(e["Code"].asString());
    sdk.wake.notify_all();
}

// "startRequests": requests the platform sends through the request relay once the businesses are
// started and before the video starts, as a client sets a camera up before it watches (a face
// library filled before the faces come); then it waits for the event "untilEvent" (at most
// "timeoutMs", default 20000) and lets the video go. Each answer is a "startRequest" line of
// platform.jsonl. A request's "dataFile" (a file of the scenario) is its binary data.
void sendStartRequests(const Json::Value& spec) {
    AppSdk& sdk = appSdk();
    CRpcServerRelay* relay = nullptr;
    {
        std::lock_guard<std::mutex> lock(sdk.mutex);
        relay = sdk.relay;
    }
    for (const Json::Value& r : member(spec, "requests")) {
        Json::Value request(Json::objectValue);
        request["service"] = member(r, "service");
        request["method"] = member(r, "method");
        request["params"] =
            member(r, "params").isObject() ? r["params"] : Json::Value(Json::objectValue);
        Json::Value line(Json::objectValue);
        line["event"] = "startRequest";
        line["service"] = request["service"];
        line["method"] = request["method"];
        const Json::Value& file = member(r, "dataFile");
        if (file.isString()) {
            std::ifstream in(scenarioDir() + "/" + file.asString(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            if (!in) line["error"] = "the data file " + file.asString() + " cannot be read";
            const std::string data = bytes.str();
            request["data"] = Zorvan::Infra::base64Encode(
                reinterpret_cast<const uint8_t*>(data.data()), data.size());
        }
        if (relay == nullptr) {
            line["error"] = "no request relay";
        } else if (!line.isMember("error")) {
            Json::Value answer;
            if (Zorvan::Infra::parseJson(relay->call(compact(request)), answer, nullptr)) {
                answer.removeMember("data");
                line["answer"] = answer;
            }
        }
        appendOutputLine("platform.jsonl", line);
    }
    const Json::Value& code = member(spec, "untilEvent");
    if (!code.isString()) return;
    const Json::Value& timeout = member(spec, "timeoutMs");
    const auto due = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(timeout.isUInt() ? timeout.asUInt() : 20000);
    std::unique_lock<std::mutex> lock(sdk.mutex);
    const bool came = sdk.wake.wait_until(lock, due, [&] {
        return sdk.stopping || std::find(sdk.eventCodes.begin(), sdk.eventCodes.end(),
                                         code.asString()) != sdk.eventCodes.end();
    });
    if (!came)
        std::fprintf(stderr,
                     "stand-in platform: error: the event %s after the start requests never came\n",
                     code.asCString());
}

CConfigMgr* configComponent() {
    AppSdk& sdk = appSdk();
    std::lock_guard<std::mutex> lock(sdk.mutex);
    if (sdk.config == nullptr) {
        sdk.config = new CConfigMgr(member(platformScenario(), "configs"));
        static TSingletonFactory<Zorvan::Intelli::IExtConfigMgr> factory(sdk.config);
    } else if (sdk.configStale && member(platformScenario(), "configs").isObject()) {
        sdk.config->reload(member(platformScenario(), "configs"));
    }
    sdk.configStale = false;
    return sdk.config;
}

// One step of the scenario's timeline: a configuration push, a call of a registered function or
// a request over the relay, as a client on the socket would send it.
struct TimedStep {
    enum Kind { push, function, request };
    unsigned afterMs;
    Kind kind;
    Json::Value entry;
};

std::vector<TimedStep> timelineOf(const Json::Value& scenario) {
    std::vector<TimedStep> steps;
    const std::pair<const char*, TimedStep::Kind> lists[] = {{"pushes", TimedStep::push},
                                                             {"functionCalls", TimedStep::function},
                                                             {"requests", TimedStep::request}};
    for (const auto& list : lists)
        for (const Json::Value& entry : member(scenario, list.first)) {
            const Json::Value& after = member(entry, "afterMs");
            const char* key = list.second == TimedStep::request ? "service" : "name";
            if (!member(entry, key).isString()) continue;
            steps.push_back({after.isUInt() ? after.asUInt() : 0, list.second, entry});
        }
    std::stable_sort(steps.begin(), steps.end(),
                     [](const TimedStep& a, const TimedStep& b) { return a.afterMs < b.afterMs; });
    return steps;
}

// A timed request goes through the relay like a socket line; its answer is a "request" line of
// platform.jsonl.
void timedRequest(const Json::Value& entry) {
    CRpcServerRelay* relay = nullptr;
    {
        AppSdk& sdk = appSdk();
        std::lock_guard<std::mutex> lock(sdk.mutex);
        relay = sdk.relay;
    }
    Json::Value line(Json::objectValue);
    line["event"] = "request";
    line["service"] = member(entry, "service");
    line["method"] = member(entry, "method");
    if (relay == nullptr) {
        line["answer"]["result"] = false;
        line["answer"]["error"] = "the platform offers no request relay";
    } else {
        Json::Value request(Json::objectValue);
        for (const char* key : {"service", "method", "object", "params", "channel", "data"})
            if (entry.isMember(key)) request[key] = entry[key];
        std::string errors;
        if (!Zorvan::Infra::parseJson(relay->call(compact(request)), line["answer"], &errors))
            line["answer"] = Json::Value();
    }
    appendOutputLine("platform.jsonl", line);
}

void runTimeline(std::vector<TimedStep> steps) {
    AppSdk& sdk = appSdk();
    WhenLeft done(sdk, [&sdk] { sdk.pusherDone = true; });
    auto begin = std::chrono::steady_clock::now();
    for (const TimedStep& step : steps) {
        auto due = begin + std::chrono::milliseconds(step.afterMs);
        {
            std::unique_lock<std::mutex> lock(sdk.mutex);
            if (sdk.wake.wait_until(lock, due, [&] { return sdk.stopping; })) return;
        }
        const std::string name = member(step.entry, "name").asString();
        if (step.kind == TimedStep::function)
            callStandInFunction(name, member(step.entry, "request"), "scenario");
        else if (step.kind == TimedStep::request)
            timedRequest(step.entry);
        else
            pushConfig(name, member(step.entry, "value"));
    }
}

void onExit() {
    shutdownStandInPlatform();
}

// A business the scenario asked for and did not get: an error line, a record with the reason,
// and the run's exit status says so.
void businessFailed(const Json::Value& channel, const Json::Value& sceneType, const char* reason) {
    std::fprintf(stderr, "stand-in platform: error: business %s of channel %u %s\n",
                 sceneType.asCString(), channel.asUInt(), reason);
    Json::Value line(Json::objectValue);
    line["event"] = "businessFailed";
    line["channel"] = channel;
    line["sceneType"] = sceneType;
    line["reason"] = reason;
    appendOutputLine("platform.jsonl", line);
    AppSdk& sdk = appSdk();
    std::lock_guard<std::mutex> lock(sdk.mutex);
    ++sdk.failedBusinesses;
}

}  // namespace

std::string scenarioDir() {
    const char* dir = std::getenv("KESTRAVO_SCENARIO");
    if (dir != nullptr && *dir != '\0') return dir;
    std::string root = kv::cameraRoot();
    return root.empty() ? std::string() : root + "/scenario";
}

std::string outputDir() {
    std::string dir = scenarioDir();
    if (dir.empty()) dir = ".";
    dir += "/out";
    ::mkdir(dir.c_str(), 0755);
    return dir;
}

void appendOutputLine(const std::string& file, const Json::Value& line) {
    std::string path = outputDir() + "/" + file;
    {
        std::lock_guard<std::mutex> lock(outputMutex());
        kv::scenario::appendLineOrSay("stand-in platform", path, compact(line) + "\n");
    }
    AppSdk& sdk = appSdk();
    std::lock_guard<std::mutex> lock(sdk.mutex);
    sdk.lastOutput = std::chrono::steady_clock::now();
}

// A platform.json that cannot be read, does not parse or holds what its table refuses (an unknown
// key, a value of the wrong kind or out of its range) fails the run, each problem on a line of its
// own: the platform serves none of it, rather than a run of a scenario other than the one written.
const Json::Value& platformScenario() {
    Scenario& s = scenarioState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.loaded) {
        s.loaded = true;
        std::string dir = scenarioDir();
        std::vector<std::string> problems;
        if (!dir.empty() && kv::scenario::readFile(dir, kv::scenario::platformFile(), s.doc,
                                                   problems) == kv::scenario::Read::Refused) {
            for (const std::string& p : problems)
                std::fprintf(stderr, "stand-in platform: error: %s\n", p.c_str());
            std::fprintf(stderr,
                         "stand-in platform: error: platform.json is refused: the platform "
                         "serves none of it and the run fails\n");
            s.doc = Json::Value();
            s.refused = true;
        }
    }
    return s.doc;
}

bool platformScenarioRefused() {
    platformScenario();
    Scenario& s = scenarioState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.refused;
}

size_t configObservers(const std::string& name) {
    return configComponent()->attached(name);
}

void pushConfig(const std::string& name, const Json::Value& value) {
    Json::Value line(Json::objectValue);
    line["event"] = "configPush";
    line["name"] = name;
    appendOutputLine("platform.jsonl", line);
    configComponent()->push(name, value);
}

// {"service": "platform", "method": "updateConfig", "params": {"channel", "sceneType",
// "config"}}: the platform hands a running business a new configuration, as when a user changes
// its rules while it runs.
namespace {
std::string businessNames(const std::vector<RunningBusiness>& list) {
    std::string names;
    for (const RunningBusiness& b : list)
        names +=
            (names.empty() ? "" : ", ") + b.sceneType + " of channel " + std::to_string(b.channel);
    return names;
}

// A refused change says why on the relay's thread: the relay answers the client with it.
void refuseConfigChange(const std::string& why) {
    KV_LOG(Zorvan::Infra::logLevelWarn, "Platform", "platform updateConfig refused: %s\n",
           why.c_str());
}

bool updateBusinessConfig(const Json::Value& params, Json::Value& reply) {
    AppSdk& sdk = appSdk();
    const Json::Value& ch = member(params, "channel");
    const Json::Value& type = member(params, "sceneType");
    const Json::Value& config = member(params, "config");
    IIntelliBusinessPrototype* business = nullptr;
    CSceneBroker* broker = nullptr;
    {
        std::unique_lock<std::mutex> lock(sdk.mutex);
        sdk.wake.wait(lock, [&] { return !sdk.changing || sdk.stopping; });
        for (const RunningBusiness& b : sdk.businesses)
            if (!sdk.stopping && ch.isUInt() && type.isString() && b.channel == ch.asUInt() &&
                b.sceneType == type.asString()) {
                business = b.business;
                broker = b.broker.get();
            }
        sdk.changing = business != nullptr && config.isObject();
    }
    if (business == nullptr || !config.isObject()) {
        reply["error"] = business == nullptr ? "no such business running" : "no configuration";
        std::string running;
        {
            std::lock_guard<std::mutex> lock(sdk.mutex);
            running = sdk.stopping ? std::string("none: the platform is stopping")
                                   : businessNames(sdk.businesses);
        }
        if (running.empty()) running = "none";
        if (!ch.isUInt())
            refuseConfigChange(
                "\"channel\" must be the channel number of a running business, not " + compact(ch) +
                " (running: " + running + ")");
        else if (!type.isString())
            refuseConfigChange("\"sceneType\" must be the scene type of a running business, not " +
                               compact(type) + " (running: " + running + ")");
        else if (business == nullptr)
            refuseConfigChange("no business \"" + type.asString() + "\" runs on channel " +
                               std::to_string(ch.asUInt()) + " (running: " + running + ")");
        else
            refuseConfigChange("\"config\" must be the business's configuration, an object, not " +
                               compact(config));
        return false;
    }
    WhenLeft ended(sdk, [&sdk] { sdk.changing = false; });
    Json::Value line(Json::objectValue);
    line["event"] = "businessConfig";
    line["channel"] = ch;
    line["sceneType"] = type;
    appendOutputLine("platform.jsonl", line);
    if (broker != nullptr) {
        broker->takeRefusal();
        std::lock_guard<std::mutex> lock(sdk.mutex);
        sdk.refusals.erase(broker->name());
    }
    business->updateConfig(config);
    // The business tells its broker when it cannot take the configuration: the change failed.
    const std::string refusal = broker != nullptr ? broker->takeRefusal() : std::string();
    // A business that leaves a rule out goes on with the others and logs on: the reason is said
    // last.
    if (!refusal.empty()) refuseConfigChange(refusal);
    reply["updated"] = refusal.empty();
    if (!refusal.empty()) reply["refused"] = refusal;
    return refusal.empty();
}
}  // namespace

namespace {

// What the application does with what the platform lends it: the frames it takes and gives back
// on every channel, the memory and media blocks it holds. A change shows the application at work.
struct Activity {
    uint64_t frames = 0;
    int memBlocks = 0;
    uint32_t socBlocks = 0;
    // A plug-in that waits for the frames it holds while its network still runs on them is not
    // stuck: the simulated chip's work goes on (on a loaded host one frame may take seconds).
    uint64_t npuStripes = 0;
    bool operator==(const Activity& o) const {
        return frames == o.frames && memBlocks == o.memBlocks && socBlocks == o.socBlocks &&
               npuStripes == o.npuStripes;
    }
};

Activity activityNow() {
    Activity a;
    const Json::Value& count = member(platformScenario(), "videoChannels");
    const unsigned channels = count.isUInt() ? count.asUInt() : 1;
    for (unsigned c = 0; c < channels; ++c) {
        ZVOP_SCENE_STATS st{};
        if (ZVOP_SCENE_stats(static_cast<int>(c), &st) == 0) a.frames += st.delivered + st.released;
    }
    a.memBlocks = ZVOP_SCENE_liveMemBlocks();
    using LiveBlocks = uint32_t (*)(void);
    if (auto live = reinterpret_cast<LiveBlocks>(::dlsym(RTLD_DEFAULT, "kv_soc_live_blocks")))
        a.socBlocks = live();
    using StripesRun = uint64_t (*)(void);
    if (auto run = reinterpret_cast<StripesRun>(::dlsym(RTLD_DEFAULT, "kv_npu_stripes_run")))
        a.npuStripes = run();
    return a;
}

// The stop's wait for what is in progress (the timeline's request, requests over the relay, a
// business start, the businesses' stops), one for all of them: over once the application has
// shown no activity for `quiet`, at the latest `longest` after it began. A slow change that makes
// progress (its plug-in handing its frames back one by one) is waited for; a call stuck in the
// program shows none.
class StopWait {
public:
    using Clock = std::chrono::steady_clock;
    StopWait(std::chrono::milliseconds quiet, std::chrono::milliseconds longest)
        : m_begin(Clock::now()),
          m_quiet(quiet),
          m_end(m_begin + std::max(quiet, longest)),
          m_due(m_begin + quiet),
          m_seen(activityNow()) {}
    // When to look again: the end of the wait, or sooner to look at the activity.
    Clock::time_point next() const { return std::min(m_due, Clock::now() + kLook); }
    // False once the wait is over. Looks at the activity: call it outside the platform's lock.
    bool goOn() {
        const Clock::time_point now = Clock::now();
        if (now >= m_due) return false;
        const Activity seen = activityNow();
        if (!(seen == m_seen)) {
            m_seen = seen;
            m_due = std::min(now + m_quiet, m_end);
        }
        return true;
    }
    long long waitedMs() const {
        return static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_begin).count());
    }

private:
    static constexpr std::chrono::milliseconds kLook{100};
    Clock::time_point m_begin;
    std::chrono::milliseconds m_quiet;
    Clock::time_point m_end;
    Clock::time_point m_due;
    Activity m_seen;
};

// Waits under the platform's lock until done() or the wait is over; done()'s last answer.
template <class Done>
bool waitFor(std::unique_lock<std::mutex>& lock, StopWait& wait, Done done) {
    AppSdk& sdk = appSdk();
    for (;;) {
        if (sdk.wake.wait_until(lock, wait.next(), done)) return true;
        lock.unlock();
        const bool goOn = wait.goOn();
        lock.lock();
        if (done()) return true;
        if (!goOn) return false;
    }
}

}  // namespace

void shutdownStandInPlatform(std::chrono::milliseconds callWait) {
    shutdownStandInPlatform(callWait, callWait);
}

void shutdownStandInPlatform(std::chrono::milliseconds callWait,
                             std::chrono::milliseconds longestWait) {
    AppSdk& sdk = appSdk();
    std::vector<RunningBusiness> fresh;
    std::thread pusher;
    CRpcServerRelay* relay = nullptr;
    StopWait wait(callWait, longestWait);
    bool pusherDone;
    {
        std::unique_lock<std::mutex> lock(sdk.mutex);
        sdk.stopping = true;
        fresh.swap(sdk.businesses);
        pusher = std::move(sdk.pusher);
        relay = sdk.relay;
        sdk.wake.notify_all();
        // The timeline ends at its next step; one in a request waits for the program's answer.
        pusherDone = waitFor(lock, wait, [&] { return sdk.pusherDone; });
    }
    if (pusher.joinable()) {
        if (pusherDone)
            pusher.join();
        else
            pusher.detach();  // it holds nothing the rest of the stop frees
    }
    // A request in progress (a configuration change, a PTZ track) is inside a business: none is
    // stopped and handed back under it. One the program has not returned from by now (stuck in
    // it) makes the platform stop the application beside it; the businesses and the relay (its
    // thread may be the one in the request) wait for a later call, after the stop callback.
    // The same for a business start in progress: that business is not even handed over yet.
    std::vector<std::string> calls;
    while (relay != nullptr && !(calls = relay->callsInProgress(wait.next())).empty() &&
           wait.goOn()) {
    }
    std::unique_lock<std::mutex> lock(sdk.mutex);
    if (!waitFor(lock, wait, [&] { return sdk.starting.empty(); })) calls.push_back(sdk.starting);
    for (auto& b : sdk.businesses) fresh.push_back(std::move(b));  // handed over meanwhile
    sdk.businesses.clear();
    if (!calls.empty()) {
        if (sdk.callsNotEnded.empty()) {
            std::string names;
            for (const std::string& c : calls)
                names += std::string(names.empty() ? "" : ", ") +
                         (c.rfind("start of ", 0) == 0 ? "the " : "the request ") + c;
            std::fprintf(stderr,
                         "stand-in platform: error: %s has not returned %lld ms after the stop "
                         "(%lld ms without progress): the platform stops the application beside "
                         "it and hands the businesses back only once it has returned\n",
                         names.c_str(), wait.waitedMs(), static_cast<long long>(callWait.count()));
            sdk.callsNotEnded = calls;
        }
        for (auto& b : fresh) sdk.businesses.push_back(std::move(b));
        return;
    }
    sdk.callsReturned = true;
    // The stops and hand-backs run on a thread of their own: one the program does not return from
    // (stuck in a plug-in call) makes the platform stop the application beside it, as for a
    // request; the thread goes on with the rest once it has returned.
    if (!fresh.empty()) {
        if (!sdk.stopperDone) {
            for (auto& b : fresh) sdk.businesses.push_back(std::move(b));  // the next call's
        } else {
            if (sdk.stopper.joinable()) sdk.stopper.join();  // it has ended
            sdk.beingStopped = std::move(fresh);
            sdk.stopperDone = false;
            sdk.stopper = std::thread([&sdk] {
                for (RunningBusiness& b : sdk.beingStopped) {
                    if (b.started) b.business->stop();
                    b.manager->onBusinessDestory(b.business);
                }
                std::lock_guard<std::mutex> done(sdk.mutex);
                sdk.stopperDone = true;
                sdk.wake.notify_all();
            });
        }
    }
    if (!waitFor(lock, wait, [&] { return sdk.stopperDone; })) {
        if (sdk.stopsNotEnded.empty()) {
            sdk.stopsNotEnded = businessNames(sdk.beingStopped);
            std::fprintf(stderr,
                         "stand-in platform: error: the stop of business %s has not returned "
                         "%lld ms after the stop (%lld ms without progress): the platform stops "
                         "the application beside it\n",
                         sdk.stopsNotEnded.c_str(), wait.waitedMs(),
                         static_cast<long long>(callWait.count()));
        }
        return;
    }
    sdk.beingStopped.clear();
    std::thread stopper = std::move(sdk.stopper);
    const bool kept = !sdk.businesses.empty();
    if (!sdk.stopsNotEnded.empty()) sdk.stopsReturned = true;
    lock.unlock();
    if (stopper.joinable()) stopper.join();
    if (relay != nullptr && !kept) relay->close();
}

void shutdownStandInPlatform() {
    shutdownStandInPlatform(std::chrono::minutes(2));
}

void resetStandInPlatform() {
    shutdownStandInPlatform();
    stopSnapshotAnswers();
    AppSdk& sdk = appSdk();
    {
        std::lock_guard<std::mutex> lock(sdk.mutex);
        sdk.stopping = false;
        sdk.callsNotEnded.clear();
        sdk.callsReturned = false;
        sdk.stopsNotEnded.clear();
        sdk.stopsReturned = false;
        sdk.configStale = true;
        sdk.refusals.clear();
        if (sdk.snaps != nullptr) sdk.snaps->resetCount();
    }
    kv::scenario::forgetUnwrittenFiles();
    Scenario& s = scenarioState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.loaded = false;
    s.refused = false;
    s.doc = Json::Value();
}

}  // namespace platform
}  // namespace kv

using namespace kv::platform;

// The business client, the configuration component, the product-definition service and the
// request relay; the relay listens on "<scenario>/rpc.sock" when there is a scenario folder.
void initBCPClientComponentLibrary() {
    const Json::Value& sc = platformScenario();
    if (!isMissing(sc, "BCPClient"))
        static TSingletonFactory<Zorvan::BCP_CLIENT::IBCPClient> client(new CBCPClient);
    if (!isMissing(sc, "IEventFrameMgr"))
        static TSingletonFactory<Zorvan::AppIntelli::IEventFrameMgr> frames(new CEventFrameMgr);
    if (!isMissing(sc, "ISnapService")) {
        static CSnapService* snapService = new CSnapService;
        static TSingletonFactory<Zorvan::AppIntelli::ISnapService> snaps(snapService);
        AppSdk& sdk = appSdk();
        std::lock_guard<std::mutex> lock(sdk.mutex);
        sdk.snaps = snapService;
    }
    registerStandInRecordSvr(sc);
    configComponent();
    // Made once; a later start (a test's new scenario) serves that scenario's items.
    static CPdService* pdService = new CPdService(member(sc, "productDefinition"));
    static TSingletonFactory<Zorvan::Intelli::IPdService> pd(pdService);
    pdService->reset(member(sc, "productDefinition"));
    if (isMissing(sc, "IRPCServerRelay")) return;
    static CRpcServerRelay* relay = new CRpcServerRelay;
    static TSingletonFactory<Zorvan::AppIntelli::IRPCServerRelay> relayFactory(relay);
    std::string dir = scenarioDir();
    if (!dir.empty() && !relay->listen(dir + "/rpc.sock"))
        std::fprintf(stderr, "stand-in platform: cannot listen on %s/rpc.sock\n", dir.c_str());
    AppSdk& sdk = appSdk();
    std::lock_guard<std::mutex> lock(sdk.mutex);
    sdk.relay = relay;
    if (!sdk.exitHandler) {
        sdk.exitHandler = true;
        std::atexit(onExit);
    }
}

// The application adapter and the function service.
void initIntelliAppAdapterFactory() {
    registerStandInAppServices(platformScenario());
}

void initIntelliAppDevInfo(const std::string&) {
    if (isMissing(platformScenario(), "IDevInfoMgr")) return;
    const Json::Value& channels = member(platformScenario(), "videoChannels");
    static CDevInfoMgr* info = new CDevInfoMgr;  // process lifetime, as the registry's entry
    static TSingletonFactory<Zorvan::Intelli::IDevInfoMgr> factory(info);
    info->setChannels(channels.isUInt() ? static_cast<int>(channels.asUInt()) : 1);  // checked
}

// The platform now creates the businesses of the scenario, one per entry of "businesses", and
// drives each through init, updateConfig and start; then the timeline of configuration pushes and
// function calls follows.
void startIntelliAppSdk(const std::string&) {
    const Json::Value& sc = platformScenario();
    auto manager = Zorvan::Component::getComponentInstance<IAppIntelliMgrPrototype>(
        Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none);
    AppSdk& sdk = appSdk();
    const bool refused = platformScenarioRefused();
    unsigned failedBefore;
    {
        std::lock_guard<std::mutex> lock(sdk.mutex);
        failedBefore = sdk.failedBusinesses;
        sdk.stopping = false;
        sdk.started = false;
        sdk.failedAtStart = false;
        if (!sdk.exitHandler) {
            sdk.exitHandler = true;
            std::atexit(onExit);
        }
    }
    // The video waits while the platform sets the camera up with the start requests. An unpaced
    // video, which has no clock of its own, waits until the businesses have started: otherwise
    // what their analysis sees of it would depend on how fast the program starts them.
    const bool setUp = member(sc, "startRequests").isObject();
    ZVOP_SCENE_holdStart(setUp ? 1 : 2);
    const Json::Value& list = member(sc, "businesses");
    if (manager && list.isArray()) {
        for (const Json::Value& entry : list) {
            const Json::Value& ch = member(entry, "channel");
            const Json::Value& type = member(entry, "sceneType");
            if (!ch.isUInt() || !type.isString()) continue;
            const Json::Value& config = member(entry, "config");
            const std::string name = "start of business " + type.asString() + " of channel " +
                                     std::to_string(ch.asUInt());
            {
                // The platform's stop has begun: it starts nothing more.
                std::lock_guard<std::mutex> lock(sdk.mutex);
                if (sdk.stopping) break;
                sdk.starting = name;
            }
            WhenLeft started(sdk, [&sdk] { sdk.starting.clear(); });
            RunningBusiness b;
            b.manager = manager;
            b.channel = ch.asUInt();
            b.sceneType = type.asString();
            b.business = manager->onBusinessCreate(ch.asUInt(), config, type.asString());
            Json::Value line(Json::objectValue);
            line["event"] = "businessCreate";
            line["channel"] = ch;
            line["sceneType"] = type;
            line["created"] = b.business != nullptr;
            appendOutputLine("platform.jsonl", line);
            if (b.business == nullptr) {
                businessFailed(ch, type, "was not created (onBusinessCreate gave no business)");
                continue;
            }
            b.broker.reset(new CSceneBroker(ch.asUInt(), type.asString()));
            b.business->init(b.broker.get(), member(entry, "status"));
            b.business->updateConfig(config);
            b.started = b.business->start();
            line["event"] = "businessStart";
            line["started"] = b.started;
            appendOutputLine("platform.jsonl", line);
            if (!b.started) businessFailed(ch, type, "was not started (start answered false)");
            std::lock_guard<std::mutex> lock(sdk.mutex);
            sdk.businesses.push_back(std::move(b));
        }
    }
    bool failed;
    {
        std::lock_guard<std::mutex> lock(sdk.mutex);
        failed = refused || sdk.failedBusinesses > failedBefore;
    }
    // A camera set up for a business that did not start watches nothing: no start requests then.
    if (setUp && !failed) sendStartRequests(member(sc, "startRequests"));
    ZVOP_SCENE_holdStart(0);
    CRpcServerRelay* relay = nullptr;
    {
        std::lock_guard<std::mutex> lock(sdk.mutex);
        if (!sdk.relayBound) relay = sdk.relay;
        sdk.relayBound = sdk.relayBound || relay != nullptr;
    }
    if (relay != nullptr)
        relay->setFunctionProc(
            "platform", "updateConfig",
            [](int, const std::string&, const std::string&, const Json::Value& params,
               const BPTool::CBinaryData&, Json::Value& reply,
               BPTool::CBinaryData&) { return updateBusinessConfig(params, reply); });
    std::vector<TimedStep> steps = timelineOf(sc);
    std::lock_guard<std::mutex> lock(sdk.mutex);
    if (!steps.empty() && !failed && !sdk.pusher.joinable()) {
        sdk.pusherDone = false;
        sdk.pusher = std::thread(runTimeline, std::move(steps));
    }
    // What the scenario asks for cannot be run: the platform ends the run now (the platform SDK
    // asks kv_platform_runState) instead of a run that shows nothing until its time is over.
    if (failed)
        std::fprintf(stderr,
                     "stand-in platform: error: the run has failed at its start: the "
                     "platform ends it now\n");
    sdk.failedAtStart = failed;
    sdk.started = true;
}

namespace {
// How long nothing may have left the camera before a run whose video has played is over (the
// analysis of the last frames is then done), and how long a channel may keep frames after its
// end.
constexpr std::chrono::milliseconds kPlayedQuiet(2000), kFramesBackAfterEnd(5000);
}  // namespace

// Asked by the platform SDK's system side while it waits for the end of the run: 0 the platform
// has not started the businesses yet, 1 the run goes on, 2 its video has played once (every
// channel that opened has delivered the last frame of its source, every frame is back, or the end
// is 5 s old, nothing left the camera for 2 s, the timeline has run), 3 it failed at its start.
extern "C" int kv_platform_runState(void) {
    AppSdk& sdk = appSdk();
    {
        std::lock_guard<std::mutex> lock(sdk.mutex);
        if (!sdk.started) return 0;
        if (sdk.failedAtStart) return 3;
    }
    bool opened = false, ended = true, back = true;
    const int channels = ZVOP_YUV_getChannelNum();
    for (int c = 0; c < channels; ++c) {
        ZVOP_SCENE_STATS st{};
        if (ZVOP_SCENE_stats(c, &st) != 0 || st.opens == 0) continue;
        opened = true;
        ended = ended && st.playsOnce != 0 && st.ended != 0;
        back = back && st.delivered == st.released;
    }
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(sdk.mutex);
    if (!opened || !ended || !sdk.pusherDone || sdk.changing || sdk.stopping) {
        sdk.endedSince = {};
        return 1;
    }
    if (sdk.endedSince == std::chrono::steady_clock::time_point{}) sdk.endedSince = now;
    const bool settled = back || now - sdk.endedSince >= kFramesBackAfterEnd;
    return settled && now - sdk.lastOutput >= kPlayedQuiet ? 2 : 1;
}

// Called by the platform SDK's system side before the application's stop callback: the platform
// stops and hands back the businesses it runs before it tells the application to end.
// `stopBudgetMs`: the watchdog's time from the stop to the end of the process.
extern "C" void kv_platform_stopBusinesses(long long stopBudgetMs) {
    const auto longest = std::chrono::milliseconds(stopBudgetMs) - kRoomAfterBusinessStop;
    shutdownStandInPlatform(std::min(kCallWaitAtStop, longest), longest);
}

// The end of a run, called by the platform SDK's system side once the application's stop callback
// has returned and before the process ends: the businesses are handed back, then
// "<out>/exit.json" tells what the platform still holds (frames out, video channels open, memory
// blocks, the chip's media blocks), which businesses failed and which scenario files were
// refused (the platform's and the video input's, and `sdkRefused`: those of the platform SDK's
// system side, comma separated, or empty) and what the businesses refused of their configurations
// ("refusals"). The result is the process's exit status: 1 when a business the scenario asked for
// was not created or not started, refused its configuration or a rule of it, or a scenario file
// was refused, else 0. `applicationStatus` >= 0: the application ended its
// process itself with that status (its start failed), which is then the report's.
extern "C" int kv_platform_exitReport(int applicationStatus, const char* sdkRefused) {
    shutdownStandInPlatform(kCallWaitAtExit);
    Json::Value report(Json::objectValue);
    Json::Value channels(Json::arrayValue);
    const Json::Value& count = member(platformScenario(), "videoChannels");
    unsigned n = count.isUInt() ? count.asUInt() : 1;
    bool clean = true;
    for (unsigned c = 0; c < n; ++c) {
        ZVOP_SCENE_STATS st{};
        if (ZVOP_SCENE_stats(static_cast<int>(c), &st) != 0) continue;
        Json::Value ch(Json::objectValue);
        ch["channel"] = c;
        ch["opens"] = st.opens;
        ch["closes"] = st.closes;
        ch["delivered"] = st.delivered;
        ch["released"] = st.released;
        clean = clean && st.delivered == st.released && st.opens == st.closes;
        // A source that plays once and was cut short by the end of the run says by how much.
        if (st.playsOnce != 0 && st.opens > 0) {
            ch["played"] = st.ended != 0;
            if (st.length > 0) ch["length"] = st.length;
            if (st.ended == 0 && st.length > st.delivered) {
                ch["notPlayed"] = st.length - st.delivered;
                std::fprintf(stderr,
                             "stand-in platform: warning: channel %u's video was cut short by the "
                             "end of the run: %u of its %u frames were not played\n",
                             c, st.length - st.delivered, st.length);
            } else if (st.ended == 0) {
                std::fprintf(stderr,
                             "stand-in platform: warning: channel %u's video was cut short by the "
                             "end of the run after %u frames\n",
                             c, st.delivered);
            }
        }
        channels.append(ch);
    }
    report["channels"] = channels;
    report["liveMemBlocks"] = ZVOP_SCENE_liveMemBlocks();
    clean = clean && ZVOP_SCENE_liveMemBlocks() == 0;
    // The chip's stand-in is there when the program links it, as a camera program does.
    using LiveBlocks = uint32_t (*)(void);
    if (auto live = reinterpret_cast<LiveBlocks>(::dlsym(RTLD_DEFAULT, "kv_soc_live_blocks"))) {
        report["socLiveBlocks"] = live();
        clean = clean && live() == 0;
    }
    const bool leftOver = !clean;
    unsigned failed;
    bool overdue;
    // What the businesses refused of the configurations they were last handed: a business that
    // runs with a rule left out does not run as the scenario configured it.
    Json::Value refusals(Json::arrayValue);
    {
        AppSdk& sdk = appSdk();
        std::lock_guard<std::mutex> lock(sdk.mutex);
        failed = sdk.failedBusinesses;
        for (const auto& business : sdk.refusals)
            for (const std::string& reason : business.second) refusals.append(reason);
        overdue = !sdk.callsNotEnded.empty() || !sdk.stopsNotEnded.empty();
        if (!sdk.callsNotEnded.empty()) {
            for (const std::string& c : sdk.callsNotEnded) report["callsNotEnded"].append(c);
            report["callsReturned"] = sdk.callsReturned;
        }
        if (!sdk.stopsNotEnded.empty()) {
            report["stopsNotEnded"] = sdk.stopsNotEnded;
            report["stopsReturned"] = sdk.stopsReturned;
        }
    }
    // The scenario files refused: platform.json here, video.json by the video input, system.json
    // or camera.json by the SDK's system side.
    Json::Value refusedFiles(Json::arrayValue);
    if (platformScenarioRefused()) refusedFiles.append("platform.json");
    if (ZVOP_SCENE_videoRefused() != 0) refusedFiles.append("video.json");
    std::istringstream sdkFiles(sdkRefused != nullptr ? sdkRefused : "");
    for (std::string file; std::getline(sdkFiles, file, ',');)
        if (!file.empty()) refusedFiles.append(file);
    const bool refused = !refusedFiles.empty();
    if (refused) {
        report["scenarioRefused"] = true;
        report["refusedFiles"] = refusedFiles;
    }
    // What left the camera and could not be written (a full disk): the run lost it.
    const std::string out = outputDir();
    Json::Value notWritten(Json::objectValue);
    for (const auto& file : kv::scenario::unwrittenFiles())
        notWritten[file.first.rfind(out + "/", 0) == 0 ? file.first.substr(out.size() + 1)
                                                       : file.first] = file.second;
    if (!notWritten.empty()) report["notWritten"] = notWritten;
    if (!refusals.empty()) report["refusals"] = refusals;
    // 2: the application did not stop in order (a request it did not return from), 1: the run
    // failed (a business the scenario asked for, a scenario file, a configuration or a rule a
    // business refused, what it left that could not be written), 0: a clean run. An application
    // that ended the process itself gives its status.
    const bool failedRun = failed > 0 || refused || !refusals.empty() || !notWritten.empty();
    int status = overdue ? 2 : failedRun ? 1 : 0;
    if (applicationStatus >= 0) {
        status = applicationStatus;
        report["applicationEnded"] = true;
    }
    // Clean: nothing left with the platform, and a run that did not fail.
    clean = clean && status == 0;
    report["failedBusinesses"] = failed;
    report["clean"] = clean;
    report["status"] = status;
    const std::string text = compact(report) + "\n";
    if (!kv::scenario::writeWholeFileOrSay("stand-in platform", out + "/exit.json", text.data(),
                                           text.size()) &&
        status == 0)
        status = 1;
    std::fprintf(stdout, "stand-in platform: exit report %s", text.c_str());
    if (leftOver)
        std::fprintf(stderr,
                     "stand-in platform: warning: the program left frames, channels or "
                     "blocks with the platform\n");
    return status;
}
