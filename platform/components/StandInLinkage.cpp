// The stand-in adapter's linkage operations and "Intelli::DevVideoAnalyse2" (StandInLinkage.h).
//
// The slave heads: a command's rectangle (1024 grid of the master picture) points the slave head
// at its centre, pan over a 60-degree field and tilt over a 34-degree field around the head's
// zero position, zoomed so that the target fills the command's zoom ratio (percent) of the
// picture. A locate is reported done (state 5) "locateStayMs" after the head arrived; a relay
// start is answered with state 1, an end command with state 2; a track the program started
// with a "MaxTrackTime" is ended by the platform (state 3) when that time has passed, unless the
// program stopped or restarted it first.
#include "platform/components/StandInLinkage.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/components/DevVideoAnalyse.h"
#include "platform/components/JsonMember.h"
#include "platform/components/StandInPlatform.h"
#include "platform/ptz/ptz.h"

namespace kv {
namespace platform {

namespace {

using namespace Zorvan::AppIntelli;
using Clock = std::chrono::steady_clock;

const Json::Value& adapterScenario() {
    return memberOf(platformScenario(), "appAdapter");
}

// The scenario's "appAdapter"."refuse" lists the operations the platform refuses.
bool refused(const char* operation) {
    for (const Json::Value& name : memberOf(adapterScenario(), "refuse"))
        if (name.isString() && name.asString() == operation) return true;
    return false;
}

unsigned scenarioUInt(const Json::Value& v, unsigned fallback) {
    return v.isUInt() ? v.asUInt() : fallback;
}

void record(const Json::Value& line) {
    appendOutputLine("platform.jsonl", line);
}

Json::Value eventLine(const char* event) {
    Json::Value l(Json::objectValue);
    l["event"] = event;
    return l;
}

template <class T>
Json::Value listOf(const T* values, size_t n) {
    Json::Value list(Json::arrayValue);
    for (size_t i = 0; i < n; ++i) list.append(static_cast<Json::Int64>(values[i]));
    return list;
}

// ---- the stand-in's thread: timed tasks, each done or polled again 20 ms later ----------

class CWorker {
public:
    typedef std::function<bool()> Task;

    void post(unsigned delayMs, Task task) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started) {
            m_started = true;
            m_thread = std::thread(&CWorker::run, this);
            std::atexit(&CWorker::stopAtExit);
        }
        m_tasks.emplace(Clock::now() + std::chrono::milliseconds(delayMs), std::move(task));
        m_wake.notify_all();
    }
    bool waitIdle(int timeoutMs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return m_tasks.empty() && !m_busy; });
    }
    void clear() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_tasks.clear();
        if (!onWorker()) m_idle.wait_for(lock, std::chrono::seconds(5), [&] { return !m_busy; });
    }
    bool onWorker() const { return std::this_thread::get_id() == m_workerId.load(); }

    static CWorker& instance() {
        static CWorker* worker = new CWorker;
        return *worker;
    }

private:
    static void stopAtExit() {
        CWorker& w = instance();
        {
            std::lock_guard<std::mutex> lock(w.m_mutex);
            w.m_stopping = true;
            w.m_tasks.clear();
        }
        w.m_wake.notify_all();
        if (w.m_thread.joinable()) w.m_thread.join();
    }
    void run() {
        m_workerId = std::this_thread::get_id();
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stopping) {
            if (m_tasks.empty()) {
                m_idle.notify_all();
                m_wake.wait(lock);
                continue;
            }
            auto first = m_tasks.begin();
            const Clock::time_point due = first->first;  // the task may go while we wait
            if (due > Clock::now()) {
                m_wake.wait_until(lock, due);
                continue;
            }
            Task task = std::move(first->second);
            m_tasks.erase(first);
            m_busy = true;
            lock.unlock();
            bool done = task();
            lock.lock();
            m_busy = false;
            if (!done && !m_stopping)
                m_tasks.emplace(Clock::now() + std::chrono::milliseconds(20), std::move(task));
            if (m_tasks.empty()) m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::multimap<Clock::time_point, Task> m_tasks;
    bool m_started = false;
    bool m_stopping = false;
    bool m_busy = false;
    std::thread m_thread;
    std::atomic<std::thread::id> m_workerId{};
};

// ---- what the platform keeps: instances, attachments, handles ---------------------------

struct TrackInstance {
    int scene;
    bool open;
};

struct TrackAttachment {
    TrackResultProc proc;
    void* owner;
    int scene;
};

struct PatrolAttachment {
    PatrolEventProc proc;
    void* owner;
};

struct PtzHandle {
    unsigned channel;
};

struct LinkageState {
    std::mutex mutex;
    std::condition_variable delivered;
    std::map<int, std::unique_ptr<TrackInstance>> instances;
    std::vector<TrackAttachment> track;
    std::map<unsigned, PatrolAttachment> patrol;
    std::map<unsigned, uint64_t> patrolGeneration;  // a new patrol or a stop drops older events
    std::map<int, uint64_t> headGeneration;         // a new move drops the older arrival watch
    std::map<int, uint64_t> trackGeneration;        // a new start or a stop drops the older end
    std::map<void*, std::unique_ptr<PtzHandle>> ptz;
    int inFlight = 0;
};

LinkageState& state() {
    static LinkageState* s = new LinkageState;
    return *s;
}

TrackInstance* instanceOf(LinkageState& s, int scene) {
    std::unique_ptr<TrackInstance>& slot = s.instances[scene];
    if (!slot) slot.reset(new TrackInstance{scene, false});
    return slot.get();
}

bool isOpen(int scene) {
    LinkageState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.instances.find(scene);
    return it != s.instances.end() && it->second->open;
}

// Waits for a delivery in flight on the stand-in's thread, unless this is that thread.
void waitDeliveries(std::unique_lock<std::mutex>& lock) {
    if (CWorker::instance().onWorker()) return;
    state().delivered.wait_for(lock, std::chrono::seconds(5), [] { return state().inFlight == 0; });
}

// Calls the callbacks attached to the scene (on the stand-in's thread); how many there were.
int deliverTrack(int scene, TrackResult result) {
    LinkageState& s = state();
    std::vector<TrackAttachment> targets;
    void* handler;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (const TrackAttachment& a : s.track)
            if (a.scene == scene) targets.push_back(a);
        handler = instanceOf(s, scene);
        s.inFlight += targets.empty() ? 0 : 1;
    }
    if (targets.empty()) return 0;
    result.size = sizeof(TrackResult);
    Json::Value l = eventLine("trackResult");
    l["scene"] = scene;
    l["state"] = result.state;
    l["abnormalReason"] = result.abnormalReason;
    l["objectId"] = result.objectId;
    l["receivers"] = static_cast<int>(targets.size());
    record(l);
    for (const TrackAttachment& a : targets) a.proc(handler, &result, a.owner);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        --s.inFlight;
    }
    s.delivered.notify_all();
    return static_cast<int>(targets.size());
}

void postTrackResult(unsigned delayMs, int scene, uint8_t stateValue, uint8_t reason,
                     uint32_t objectId) {
    CWorker::instance().post(delayMs, [=] {
        TrackResult r{};
        r.state = stateValue;
        r.abnormalReason = reason;
        r.objectId = objectId;
        deliverTrack(scene, r);
        return true;
    });
}

// Calls the channel's patrol callback when the patrol of that generation is still current.
int deliverPatrol(unsigned channel, uint64_t generation, unsigned type, const std::string& text) {
    LinkageState& s = state();
    PatrolAttachment target{nullptr, nullptr};
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (generation != 0 && s.patrolGeneration[channel] != generation) return 0;
        auto it = s.patrol.find(channel);
        if (it == s.patrol.end()) return 0;
        target = it->second;
        ++s.inFlight;
    }
    Json::Value l = eventLine("patrolEvent");
    l["channel"] = channel;
    l["type"] = type;
    l["text"] = text;
    record(l);
    target.proc(type, text.data(), static_cast<unsigned>(text.size()), target.owner);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        --s.inFlight;
    }
    s.delivered.notify_all();
    return 1;
}

// Runs a delivery on the stand-in's thread and waits for it (at most 5 s).
bool deliverAndWait(std::function<int()> delivery) {
    auto done = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    auto result = std::make_shared<int>(-1);
    CWorker::instance().post(0, [=] {
        int n = delivery();
        std::lock_guard<std::mutex> lock(done->first);
        *result = n;
        done->second.notify_all();
        return true;
    });
    std::unique_lock<std::mutex> lock(done->first);
    done->second.wait_for(lock, std::chrono::seconds(5), [&] { return *result >= 0; });
    return *result > 0;
}

// ---- the simulated heads -------------------------------------------------------------

struct HeadTarget {
    int32_t pan;
    int32_t tilt;
    int32_t zoom;
};

int32_t clampTo(int64_t v, int64_t lo, int64_t hi) {
    return static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : v));
}

// Where the head looks to see the rectangle (1024 grid) at the zoom ratio.
HeadTarget headTargetOf(const int32_t rect[4], unsigned zoomRatio) {
    int64_t cx = (static_cast<int64_t>(rect[0]) + rect[2]) / 2;
    int64_t cy = (static_cast<int64_t>(rect[1]) + rect[3]) / 2;
    int64_t size = std::max<int64_t>(
        {static_cast<int64_t>(rect[2]) - rect[0], static_cast<int64_t>(rect[3]) - rect[1], 1});
    int64_t pan = ((cx - 512) * 6000 / 1024 % 36000 + 36000) % 36000;
    int64_t tilt = (cy - 512) * 3400 / 1024;
    int64_t zoom = zoomRatio == 0
                       ? PTZ_ZOOM_MIN
                       : static_cast<int64_t>(PTZ_ZOOM_MIN) * zoomRatio * 1024 / (100 * size);
    return HeadTarget{static_cast<int32_t>(pan), clampTo(tilt, -9000, 9000),
                      clampTo(zoom, PTZ_ZOOM_MIN, PTZ_ZOOM_MAX)};
}

bool headAt(int channel, const HeadTarget& t) {
    int32_t pan = 0, tilt = 0, zoom = 0;
    if (getAbsolutelyPosition(channel, &pan, &tilt) != 0 || getZoomValue(channel, &zoom) != 0)
        return true;  // nothing to wait for on a channel without a head
    return pan == t.pan && tilt == t.tilt && zoom == t.zoom;
}

// Moves the channel's head; onArrival runs on the stand-in's thread when it got there (not when
// a later move of the same head came first, nor after 30 s). False when the channel has no head.
bool moveHead(int channel, const HeadTarget& t, std::function<void()> onArrival) {
    PTZ_ABS_MOVE_CMD cmd{};
    cmd.pan = t.pan;
    cmd.tilt = t.tilt;
    cmd.zoomType = PTZ_ZOOM_VALUE;
    cmd.zoom = t.zoom;
    if (moveAbsolutelyWithZoom(channel, &cmd, 0) != 0) return false;
    uint64_t generation;
    {
        LinkageState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        generation = ++s.headGeneration[channel];
    }
    auto deadline = Clock::now() + std::chrono::seconds(30);
    CWorker::instance().post(0, [=] {
        {
            LinkageState& s = state();
            std::lock_guard<std::mutex> lock(s.mutex);
            if (s.headGeneration[channel] != generation) return true;
        }
        if (!headAt(channel, t)) return Clock::now() > deadline;
        Json::Value l = eventLine("headArrived");
        l["channel"] = channel;
        l["pan"] = t.pan;
        l["tilt"] = t.tilt;
        l["zoom"] = t.zoom;
        record(l);
        if (onArrival) onArrival();
        return true;
    });
    return true;
}

Json::Value headLine(const HeadTarget& t) {
    Json::Value h(Json::objectValue);
    h["pan"] = t.pan;
    h["tilt"] = t.tilt;
    h["zoom"] = t.zoom;
    return h;
}

// ---- "Intelli::DevVideoAnalyse2" ---------------------------------------------------------

class CDevVideoAnalyse : public IDevVideoAnalyse2 {
public:
    explicit CDevVideoAnalyse(int channel) : m_channel(channel) {}
    void destroy() override { delete this; }
    Zorvan::Infra::CVersion getVersion() override {
        return Zorvan::Infra::CVersion("DevVideoAnalyse2", 1, 0, 0, "", __DATE__);
    }
    bool getAlgorithmInfo(int sceneType, uint8_t* info) override {
        const Json::Value& sc = memberOf(platformScenario(), "devVideoAnalyse");
        const Json::Value& refuse = memberOf(sc, "refuse");
        bool accepted = info != nullptr && !(refuse.isBool() && refuse.asBool());
        uint32_t fps = scenarioUInt(memberOf(sc, "fps"), 25);
        if (accepted) std::memcpy(info, &fps, sizeof fps);
        Json::Value l = eventLine("getAlgorithmInfo");
        l["channel"] = m_channel;
        l["sceneType"] = sceneType;
        l["fps"] = fps;
        l["accepted"] = accepted;
        record(l);
        return accepted;
    }

private:
    int m_channel;
};

class CDevVideoAnalyseFactory
    : public Zorvan::Component::TLocalFactory<IDevVideoAnalyse2::IFactory> {
public:
    // The scenario of the moment: one that lists the component as missing gets none.
    IDevVideoAnalyse2* create(int channel) override {
        for (const Json::Value& name : memberOf(platformScenario(), "missingComponents"))
            if (name.isString() && name.asString() == IDevVideoAnalyse2::IFactory::iid())
                return nullptr;
        return new CDevVideoAnalyse(channel);
    }
};

}  // namespace

namespace linkage {

bool interTrackOpen(const TrackOpenRecord* record, int scene) {
    bool accepted =
        record != nullptr && record->size == sizeof(TrackOpenRecord) && !refused("interTrackOpen");
    if (accepted) {
        LinkageState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        instanceOf(s, scene)->open = true;
    }
    Json::Value l = eventLine("interTrackOpen");
    l["scene"] = scene;
    l["accepted"] = accepted;
    kv::platform::record(l);
    return accepted;
}

bool interTrackClose(int scene) {
    bool wasOpen;
    {
        LinkageState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        TrackInstance* instance = instanceOf(s, scene);
        wasOpen = instance->open;
        instance->open = false;
    }
    Json::Value l = eventLine("interTrackClose");
    l["scene"] = scene;
    l["wasOpen"] = wasOpen;
    record(l);
    return wasOpen;
}

bool interTrackLocate(const LocateCommand* c, int scene) {
    Json::Value l = eventLine("interTrackLocate");
    l["scene"] = scene;
    bool accepted = c != nullptr && c->size == sizeof(LocateCommand) && isOpen(scene) &&
                    !refused("interTrackLocate") &&
                    (c->action == locateActionEnd || c->action == locateActionStartRelay ||
                     c->action == locateActionLocate) &&
                    (c->blockCount == 0 || c->blocks != nullptr);
    if (c != nullptr) {
        l["action"] = c->action;
        l["objectId"] = c->objectId;
        l["rect"] = listOf(c->rect, 4);
        l["master"] = c->masterChannel;
        l["slave"] = c->slaveChannel;
        l["zoomRatio"] = c->zoomRatio;
        l["idleTime"] = c->idleTime;
        l["minTrackTime"] = c->minTrackTime;
        l["maxTrackTime"] = c->maxTrackTime;
        Json::Value blocks(Json::arrayValue);
        for (unsigned i = 0; c->blocks != nullptr && i < c->blockCount && i < 8; ++i) {
            const IntelliBlock& b = c->blocks[i];
            Json::Value block(Json::objectValue);
            block["size"] = b.size;
            block["function"] = b.function;
            block["enable"] = b.enable;
            block["objectType"] =
                std::string(b.objectType, strnlen(b.objectType, sizeof b.objectType));
            block["refRect"] = listOf(b.refRect, 4);
            block["lastTime"] = static_cast<Json::Int64>(b.lastTime);
            block["refTime"] = static_cast<Json::Int64>(b.refTime);
            blocks.append(block);
        }
        l["blocks"] = blocks;
    }
    l["accepted"] = accepted;
    if (accepted && c->action == locateActionLocate) {
        HeadTarget t = headTargetOf(c->rect, c->zoomRatio);
        l["head"] = headLine(t);
        const unsigned stay = scenarioUInt(memberOf(adapterScenario(), "locateStayMs"), 1000);
        const uint32_t id = c->objectId;
        l["moved"] = moveHead(c->slaveChannel, t,
                              [=] { postTrackResult(stay, scene, trackStateRecover, 0, id); });
    } else if (accepted && c->action == locateActionStartRelay) {
        postTrackResult(0, scene, trackStateRunning, 0, c->objectId);
    } else if (accepted) {
        postTrackResult(0, scene, trackStateRelayEnd, 0, c->objectId);
    }
    record(l);
    return accepted;
}

bool interTrackAttach(TrackResultProc proc, void* owner, int scene) {
    bool accepted = proc != nullptr;
    if (accepted) {
        LinkageState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.track.push_back({proc, owner, scene});
    }
    Json::Value l = eventLine("interTrackAttach");
    l["scene"] = scene;
    l["accepted"] = accepted;
    record(l);
    return accepted;
}

bool interTrackDetach(TrackResultProc proc, int scene) {
    bool found = false;
    {
        LinkageState& s = state();
        std::unique_lock<std::mutex> lock(s.mutex);
        for (auto it = s.track.begin(); it != s.track.end();) {
            if (it->proc == proc && it->scene == scene) {
                it = s.track.erase(it);
                found = true;
            } else {
                ++it;
            }
        }
        waitDeliveries(lock);
    }
    Json::Value l = eventLine("interTrackDetach");
    l["scene"] = scene;
    l["found"] = found;
    record(l);
    return found;
}

bool interTrackAction(const Json::Value& command, int scene) {
    const Json::Value& action = memberOf(command, "Action");
    const int a = action.isInt() ? action.asInt() : 0;
    bool accepted = isOpen(scene) && !refused("interTrackAction") && a >= 1 && a <= 3;
    Json::Value l = eventLine("interTrackAction");
    l["scene"] = scene;
    l["command"] = command;
    l["accepted"] = accepted;
    const Json::Value& id = memberOf(command, "Id");
    const uint32_t objectId = id.isUInt() ? id.asUInt() : 0;
    if (accepted && a != 3) {
        // A new start or a stop ends the track the platform was running for the scene.
        uint64_t generation;
        {
            LinkageState& s = state();
            std::lock_guard<std::mutex> lock(s.mutex);
            generation = ++s.trackGeneration[scene];
        }
        const unsigned maxSeconds =
            std::min(scenarioUInt(memberOf(command, "MaxTrackTime"), 0), 86400u);
        const Json::Value& ends = memberOf(adapterScenario(), "endTracksAtMax");
        if (a == 1 && maxSeconds > 0 && !(ends.isBool() && !ends.asBool()))
            CWorker::instance().post(maxSeconds * 1000, [=] {
                {
                    LinkageState& s = state();
                    std::lock_guard<std::mutex> lock(s.mutex);
                    if (s.trackGeneration[scene] != generation) return true;
                }
                TrackResult r{};
                r.state = trackStateEnd;
                r.objectId = objectId;
                deliverTrack(scene, r);
                return true;
            });
    }
    if (accepted && a != 2) {
        const Json::Value& r = memberOf(command, "Rect");
        int32_t rect[4] = {0, 0, 0, 0};
        for (Json::ArrayIndex i = 0; r.isArray() && i < 4 && i < r.size(); ++i)
            rect[i] = r[i].isInt() ? r[i].asInt() : 0;
        HeadTarget t = headTargetOf(rect, scenarioUInt(memberOf(command, "ScreenRatio"), 0));
        l["head"] = headLine(t);
        l["moved"] =
            moveHead(static_cast<int>(scenarioUInt(memberOf(command, "DstChn"), 0)), t, nullptr);
    }
    record(l);
    return accepted;
}

bool patrolInitChn(unsigned channel) {
    Json::Value l = eventLine("PATROL_initChn");
    l["channel"] = channel;
    record(l);
    return true;
}

bool patrolGetChnCaps(unsigned channel, PatrolChnCaps* caps) {
    bool accepted =
        caps != nullptr && caps->size == sizeof(PatrolChnCaps) && !refused("PATROL_getChnCaps");
    // One object for every channel, or an array with one per channel; a flag missing is true.
    const Json::Value& all = memberOf(adapterScenario(), "patrolCaps");
    const Json::Value& own =
        all.isArray() ? (channel < all.size() ? all[channel] : Json::Value()) : all;
    auto flag = [&](const char* name) {
        const Json::Value& v = memberOf(own, name);
        return static_cast<uint8_t>(v.isBool() ? v.asBool() : true);
    };
    if (accepted) {
        caps->trackSupport = flag("track");
        caps->presetSupport = flag("preset");
        caps->autoScanSupport = flag("autoScan");
    }
    Json::Value l = eventLine("PATROL_getChnCaps");
    l["channel"] = channel;
    l["accepted"] = accepted;
    if (accepted) {
        l["track"] = caps->trackSupport != 0;
        l["preset"] = caps->presetSupport != 0;
        l["autoScan"] = caps->autoScanSupport != 0;
    }
    record(l);
    return accepted;
}

bool patrolSetLinkage(unsigned channel, const PatrolLinkageRequest* r) {
    Json::Value l = eventLine("PATROL_setLinkage");
    l["channel"] = channel;
    bool accepted =
        r != nullptr && r->size == sizeof(PatrolLinkageRequest) && !refused("PATROL_setLinkage");
    if (r != nullptr) {
        l["trackEnable"] = r->trackEnable;
        l["patrolType"] = r->patrolType;
        if (r->patrolType == patrolTypePreset) {
            Json::Value presets(Json::arrayValue);
            for (unsigned i = 0; r->preset.list != nullptr && i < r->preset.count; ++i) {
                Json::Value item(Json::arrayValue);
                item.append(r->preset.list[i].preset);
                item.append(r->preset.list[i].stayTime);
                presets.append(item);
            }
            l["presets"] = presets;
            l["arriveTimeout"] = r->preset.arriveTimeout;
            accepted = accepted && r->preset.list != nullptr && r->preset.count > 0;
        } else if (r->patrolType == patrolTypeAutoScan) {
            l["scanIndex"] = r->autoScan.index;
            l["arriveTimeout"] = r->autoScan.arriveTimeout;
            accepted = accepted && r->autoScan.index >= 1 && r->autoScan.index <= 5;
        } else {
            accepted = false;
        }
    }
    l["accepted"] = accepted;
    record(l);
    if (!accepted) return false;
    if (r->patrolType == patrolTypePreset) {
        // The tour starts at its first preset: preset n looks at pan n x 45 degrees.
        HeadTarget t{static_cast<int32_t>(r->preset.list[0].preset * 4500 % 36000), 0,
                     PTZ_ZOOM_MIN};
        moveHead(static_cast<int>(channel), t, nullptr);
    }
    uint64_t generation;
    {
        LinkageState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        generation = ++s.patrolGeneration[channel];
    }
    // The scenario's patrol events follow every accepted patrol of the channel.
    for (const Json::Value& e : memberOf(adapterScenario(), "patrolEvents")) {
        const Json::Value& only = memberOf(e, "channel");
        if (only.isUInt() && only.asUInt() != channel) continue;
        const unsigned type = scenarioUInt(memberOf(e, "type"), 0);
        const Json::Value& doc = memberOf(e, "doc");
        const std::string text = doc.isNull() ? std::string() : Json::FastWriter().write(doc);
        CWorker::instance().post(scenarioUInt(memberOf(e, "afterMs"), 0), [=] {
            deliverPatrol(channel, generation, type, text);
            return true;
        });
    }
    return true;
}

bool patrolStopLinkage(unsigned channel) {
    {
        LinkageState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        ++s.patrolGeneration[channel];
    }
    Json::Value l = eventLine("PATROL_stopLinkage");
    l["channel"] = channel;
    record(l);
    return true;
}

bool patrolAttachEvent(unsigned channel, PatrolEventProc proc, void* owner) {
    bool accepted = proc != nullptr && !refused("PATROL_attachEvent");
    if (accepted) {
        LinkageState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.patrol[channel] = PatrolAttachment{proc, owner};
    }
    Json::Value l = eventLine("PATROL_attachEvent");
    l["channel"] = channel;
    l["accepted"] = accepted;
    record(l);
    return accepted;
}

bool patrolDetachEvent(unsigned channel) {
    bool found;
    {
        LinkageState& s = state();
        std::unique_lock<std::mutex> lock(s.mutex);
        found = s.patrol.erase(channel) > 0;
        ++s.patrolGeneration[channel];
        waitDeliveries(lock);
    }
    Json::Value l = eventLine("PATROL_detachEvent");
    l["channel"] = channel;
    l["found"] = found;
    record(l);
    return found;
}

bool callService(const std::string& service, const Json::Value& request, Json::Value& reply) {
    const std::string method = memberOf(request, "method").isString()
                                   ? memberOf(request, "method").asString()
                                   : std::string();
    const Json::Value& params = memberOf(request, "params");
    bool answered = false;
    if (service == "masterSlaveGroup" && method == "masterSlaveGroup.getGroupInfoByToken" &&
        !refused("callService")) {
        const Json::Value& token = memberOf(params, "token");
        const Json::Value& groups = memberOf(adapterScenario(), "groupsByToken");
        if (token.isIntegral() && groups.isObject()) {
            const std::string key = std::to_string(token.asLargestInt());
            if (groups.isMember(key)) {
                reply = Json::Value(Json::objectValue);
                reply["method"] = method;
                reply["params"] = groups[key];
                answered = true;
            }
        }
    }
    Json::Value l = eventLine("callService");
    l["service"] = service;
    l["method"] = method;
    l["params"] = params;
    l["answered"] = answered;
    record(l);
    return answered;
}

bool ptzOpen(const PtzOpenRecord* r, void** handle) {
    bool accepted =
        r != nullptr && handle != nullptr && !refused("PTZ_open") && r->channel < PTZ_MAX_CHANNELS;
    if (handle != nullptr) *handle = nullptr;
    if (accepted) {
        LinkageState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        std::unique_ptr<PtzHandle> h(new PtzHandle{r->channel});
        *handle = h.get();
        s.ptz[h.get()] = std::move(h);
    }
    Json::Value l = eventLine("PTZ_open");
    l["channel"] = r != nullptr ? r->channel : -1;
    l["accepted"] = accepted;
    record(l);
    return accepted;
}

bool ptzClose(void** handle) {
    bool known = false;
    if (handle != nullptr) {
        LinkageState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        known = s.ptz.erase(*handle) > 0;
        *handle = nullptr;
    }
    Json::Value l = eventLine("PTZ_close");
    l["known"] = known;
    record(l);
    return known;
}

namespace {

// The channel of an open handle, -1 for any other pointer.
int ptzChannel(void* handle) {
    LinkageState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.ptz.find(handle);
    return it == s.ptz.end() ? -1 : static_cast<int>(it->second->channel);
}

// Points the channel's own head at a box of the 8192 grid.
Json::Value trackWithHead(int channel, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    int32_t rect[4] = {clampTo(left / 8, 0, 1023), clampTo(top / 8, 0, 1023),
                       clampTo(right / 8, 0, 1023), clampTo(bottom / 8, 0, 1023)};
    HeadTarget t = headTargetOf(rect, 40);
    moveHead(channel, t, nullptr);
    return headLine(t);
}

}  // namespace

bool ptzTrackTarget(void* handle, const PtzTrackParam* p) {
    const int channel = ptzChannel(handle);
    bool accepted = channel >= 0 && p != nullptr && !refused("PTZ_trackTarget");
    Json::Value l = eventLine("PTZ_trackTarget");
    l["channel"] = channel;
    if (p != nullptr) {
        const PtzTargetBounding& b = p->nTargetBounding;
        Json::Value box(Json::arrayValue);
        for (int32_t v : {b.x, b.y, b.width, b.height}) box.append(v);
        l["box"] = box;
        l["objectType"] = b.objectType;
        l["trackTimeOut"] = p->trackTimeOut;
        l["staticTimeOut"] = p->staticTimeOut;
        if (accepted)
            l["head"] = trackWithHead(channel, b.x, b.y, static_cast<int64_t>(b.x) + b.width,
                                      static_cast<int64_t>(b.y) + b.height);
    }
    l["accepted"] = accepted;
    record(l);
    return accepted;
}

bool ptzTrackObject(void* handle, const Json::Value& target) {
    const int channel = ptzChannel(handle);
    const Json::Value& box = memberOf(target, "BoundingBox");
    bool accepted = channel >= 0 && box.isArray() && box.size() >= 4 && !refused("PTZ_trackObject");
    for (Json::ArrayIndex i = 0; accepted && i < 4; ++i) accepted = box[i].isInt();
    Json::Value l = eventLine("PTZ_trackObject");
    l["channel"] = channel;
    l["target"] = target;
    l["accepted"] = accepted;
    if (accepted)
        l["head"] =
            trackWithHead(channel, box[0].asInt(), box[1].asInt(), box[2].asInt(), box[3].asInt());
    record(l);
    return accepted;
}

}  // namespace linkage

void registerStandInDevVideoAnalyse() {
    static CDevVideoAnalyseFactory factory;
}

bool sendTrackResult(int scene, const TrackResult& result) {
    return deliverAndWait([=] { return deliverTrack(scene, result); });
}

bool sendPatrolEvent(unsigned channel, unsigned type, const std::string& text) {
    return deliverAndWait([=] { return deliverPatrol(channel, 0, type, text); });
}

bool waitLinkageIdle(int timeoutMs) {
    return CWorker::instance().waitIdle(timeoutMs);
}

void resetStandInLinkage() {
    CWorker::instance().clear();
    LinkageState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto& entry : s.instances) entry.second->open = false;
    for (auto& entry : s.patrolGeneration) ++entry.second;
    for (auto& entry : s.headGeneration) ++entry.second;
    for (auto& entry : s.trackGeneration) ++entry.second;
    s.ptz.clear();
}

}  // namespace platform
}  // namespace kv
