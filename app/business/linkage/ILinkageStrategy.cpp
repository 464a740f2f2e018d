// Holds the settings that all linkage strategies share and turns a group's global configuration
// into atomics that the derived strategies read while they handle analysis data. setLinkGlobalCfg
// does this work: it consults the platform capabilities, kept in one process-wide cache, to choose
// which configuration keys count, and tells the derived class about the active and relay switches
// through virtual hooks. The test for a new target depends on updateLastTrackTime being called
// when a track starts. The free functions bound time values and check packets for the strategies.
#define KV_SOURCE_NAME "Src/business/zvopLinkage/linkageStrategy/ILinkageStrategy"

#include "app/business/linkage/ILinkageStrategy.h"

#include <cstring>
#include <mutex>

#include "app/analyser/FrameworkLog.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "platform/components/AppLinkage.h"
#include "shared/base/Packet.h"
#include "shared/base/Time.h"

namespace Zorvan {
namespace Intelli {

namespace {

// The mutex guards both fields. asked records that a query was made, not that it succeeded.
struct LinkageCaps {
    std::mutex mutex;
    bool asked = false;
    Json::Value value;
};

// Allocated once and never deleted, so the cache stays usable for code that still runs while
// static objects are destroyed at process exit.
LinkageCaps& linkageCaps() {
    static LinkageCaps* caps = new LinkageCaps;
    return *caps;
}

bool capSupport(const Json::Value& caps, const char* name) {
    return jsonBool(jsonMember(jsonMember(caps, name), "Support"));
}

}  // namespace

// 70000 becomes 65535; a plain cast would wrap it to 4464.
uint16_t linkageSeconds16(unsigned seconds) {
    return static_cast<uint16_t>(seconds > 0xffffu ? 0xffffu : seconds);
}

// The cap is 4294967 s, the last whole second whose milliseconds fit into 32 bits (4294967000).
// One second more would wrap to a delay of 704 ms.
unsigned linkageDelayMs(int64_t seconds) {
    const int64_t most = 0xffffffffLL / 1000;
    return static_cast<unsigned>((seconds < 0 ? 0 : seconds > most ? most : seconds) * 1000);
}

const VideoAnalysePacket* linkageResultOf(Memory::CPacket* packet) {
    // The length is checked before the cast so that the record's fields can be read. The returned
    // pointer leads into the packet's buffer and is valid only as long as that buffer.
    if (packet == nullptr || packet->getBuffer() == nullptr ||
        packet->getLength() < sizeof(VideoAnalysePacket))
        return nullptr;
    return reinterpret_cast<const VideoAnalysePacket*>(packet->getBuffer());
}

const char* linkageObjectTypeText(int objectType) {
    return objectType == 1 ? "Human" : objectType == 2 ? "Vehicle" : "Unknown";
}

void ILinkageStrategy::fillLocateCommand(AppIntelli::LocateCommand& command, int action,
                                         uint32_t objectId, const int32_t rect[4],
                                         LocateTimes times) const {
    // Assigning a fresh record clears whatever an earlier use left, so a null rect goes out as
    // zeros.
    command = AppIntelli::LocateCommand{};
    command.size = sizeof(command);
    command.action = static_cast<uint16_t>(action);
    command.objectId = objectId;
    if (rect != nullptr) std::memcpy(command.rect, rect, sizeof command.rect);
    command.masterChannel = static_cast<uint16_t>(m_mainChannel);
    command.slaveChannel = static_cast<uint16_t>(m_subChannel);
    command.zoomRatio = static_cast<uint16_t>(m_expectRatio.load());
    command.idleTime = linkageSeconds16(m_trackIdleTime);
    // With a minimum of 10 and a maximum of 60, locateTimesMinimum sends 10 and 10,
    // locateTimesMinMax sends 10 and 60, and locateTimesNone leaves both at 0.
    if (times != locateTimesNone) {
        command.minTrackTime = linkageSeconds16(m_autoTrackTimeMin);
        command.maxTrackTime = times == locateTimesMinMax ? linkageSeconds16(m_autoTrackTimeMax)
                                                          : command.minTrackTime;
    }
}

ILinkageStrategy::ILinkageStrategy(int mainChannel, int sceneType)
    : m_mainChannel(mainChannel),
      m_subChannel(1),
      m_sceneType(sceneType),
      m_active(false),
      m_enable(false),
      m_relayTrackEnable(false),
      m_trackIdleTime(0),
      m_autoTrackTimeMin(0),
      m_autoTrackTimeMax(0),
      m_expectRatio(45),
      m_trackLocateUnlockTime(0),
      m_priorityNewTargetEnable(false),
      m_priorityMinDuration(5),
      m_lastTrackTime(0) {}

ILinkageStrategy::~ILinkageStrategy() {}

bool ILinkageStrategy::init() {
    return true;
}

bool ILinkageStrategy::start() {
    return true;
}

bool ILinkageStrategy::stop() {
    return true;
}

int ILinkageStrategy::reservedQuery() {
    return 0;
}

void ILinkageStrategy::onIntelliData(const Json::Value&, Memory::CPacket*) {}

bool ILinkageStrategy::manualTrack(int, uint32_t) {
    return false;
}

void ILinkageStrategy::setLinkGroupCfg(const Json::Value&) {}

void ILinkageStrategy::setVideoAnalyseModuleCfg(const Json::Value&) {}

void ILinkageStrategy::initSupportRules() {
    m_supportRules.clear();
}

void ILinkageStrategy::setGroupInfoCaps(const Json::Value&) {}

void ILinkageStrategy::onActiveChanged() {}

void ILinkageStrategy::onRelayTrackEnableChanged() {}

Json::Value ILinkageStrategy::getLinkageCaps() {
    LinkageCaps& caps = linkageCaps();
    std::lock_guard<std::mutex> lock(caps.mutex);
    if (!caps.asked) {
        // Set before the query, so a failed one is not repeated by later calls. The query runs
        // under the mutex, which makes concurrent callers wait for the one answer.
        caps.asked = true;
        // The answer goes into a local first, so a failed query leaves the cached value null.
        Json::Value value;
        if (CAppDefinition::instance()->getProductDefinitionFromRemote("MasterSlaveGroup", value))
            caps.value = value;
        APP_INFO("MasterSlaveGroup: %s\n", jsonStyled(caps.value).c_str());
    }
    return caps.value;
}

void ILinkageStrategy::forgetLinkageCaps() {
    LinkageCaps& caps = linkageCaps();
    std::lock_guard<std::mutex> lock(caps.mutex);
    caps.asked = false;
    caps.value = Json::Value();
}

void ILinkageStrategy::setLinkGlobalCfg(const Json::Value& cfg) {
    const Json::Value caps = getLinkageCaps();
    APP_INFO("appinfo %s[%d]:%s\n", "setLinkGlobalCfg", __LINE__, jsonStyled(cfg).c_str());

    m_enable = jsonBool(jsonMember(cfg, "Enable"));
    if (m_enable) {
        // With HideAutoTrack in the capabilities there is no separate switch to read, and Enable
        // also decides whether tracking is active.
        const char* name = jsonBool(jsonMember(caps, "HideAutoTrack")) ? "Enable" : "AutoTrack";
        m_active = jsonBool(jsonMember(cfg, name));
    } else {
        m_active = false;
    }
    // The hook runs on every configuration, changed or not, and before the relay, time and
    // priority settings below are stored, so an override still sees their previous values.
    onActiveChanged();

    if (capSupport(caps, "TrackingMode"))
        m_relayTrackEnable = jsonText(jsonMember(cfg, "TrackingMode")) == "RelayTracking";
    else
        m_relayTrackEnable = jsonBool(jsonMember(cfg, "EnableRelayTrack"));
    onRelayTrackEnableChanged();

    const Json::Value& idle = jsonMember(cfg, "TrackIdleTime");
    // A missing or negative value keeps the previous setting.
    if (idle.isUInt()) m_trackIdleTime = idle.asUInt();

    Json::Value pair;
    const Json::Value& limit = jsonMember(cfg, "TrackingDurationLimit");
    // Where the capability and the key are both present, the limit replaces AutoTrackTime.
    // Switched off, it yields 0 and 0, which clears the times instead of keeping the previous
    // ones.
    if (capSupport(caps, "TrackingDurationLimit") && jsonHas(cfg, "TrackingDurationLimit")) {
        if (jsonBool(jsonMember(limit, "Enable"))) {
            pair = jsonMember(limit, "Duration");
        } else {
            pair = Json::Value(Json::arrayValue);
            pair.append(0);
            pair.append(0);
        }
    } else {
        pair = jsonMember(cfg, "AutoTrackTime");
    }
    if (pair.isArray() && pair.size() > 1) {
        m_autoTrackTimeMin = jsonUInt(pair[0]);
        m_autoTrackTimeMax = jsonUInt(pair[1]);
    }

    const Json::Value& ratio = jsonMember(cfg, "TrackZoomScale");
    if (ratio.isInt()) m_expectRatio = ratio.asInt();
    const Json::Value& unlock = jsonMember(cfg, "LocateUnlockTime");
    if (unlock.isInt()) m_trackLocateUnlockTime = unlock.asInt();

    // Unlike the times above, the priority pair falls back to off and 5 s when its keys are
    // missing.
    m_priorityNewTargetEnable = false;
    m_priorityMinDuration = 5;
    const Json::Value& priority = jsonMember(cfg, "PriorityNewTarget");
    if (jsonHas(cfg, "PriorityNewTarget")) {
        const Json::Value& enable = jsonMember(priority, "Enable");
        if (enable.isBool()) m_priorityNewTargetEnable = enable.asBool();
        const Json::Value& minimum = jsonMember(priority, "MinDuration");
        if (minimum.isUInt()) m_priorityMinDuration = minimum.asUInt();
    }

    APP_INFO(
        "%s[%d] active[%d] relayTrackEnable[%d] trackIdleTime[%u] autoTrackTime[%u-%u] "
        "expectRatio[%d]\t\t\ttrackLocateUnlockTime[%u] priorityNewTargetEnable[%d] "
        "priorityMinDuration[%u]\n",
        "setLinkGlobalCfg", __LINE__, m_active.load() ? 1 : 0, m_relayTrackEnable.load() ? 1 : 0,
        m_trackIdleTime.load(), m_autoTrackTimeMin.load(), m_autoTrackTimeMax.load(),
        m_expectRatio.load(), static_cast<unsigned>(m_trackLocateUnlockTime.load()),
        m_priorityNewTargetEnable.load() ? 1 : 0, m_priorityMinDuration.load());
}

bool ILinkageStrategy::allowPriorityNewTarget() {
    if (!m_priorityNewTargetEnable) return false;
    const uint64_t now = Infra::getCurrentMilliSecond();
    const uint64_t last = m_lastTrackTime.load();
    // The test below is strict: with a minimum of 5 s, 5000 ms is refused and 5001 ms allowed.
    // Before the first updateLastTrackTime the last time is 0, so the elapsed time is the whole
    // clock value.
    const uint64_t elapsed = now - last;
    const uint64_t minimum = static_cast<uint64_t>(m_priorityMinDuration.load()) * 1000;
    if (minimum < elapsed) {
        APP_DEBUG(
            "appdebug3 %s[%d] allowed,last track targe cost %lu ms, more than %d sec, "
            "cur[%lu], lastTrackTime[%lu]\n",
            "allowPriorityNewTarget", __LINE__, static_cast<unsigned long>(elapsed),
            static_cast<int>(m_priorityMinDuration.load()), static_cast<unsigned long>(now),
            static_cast<unsigned long>(last));
        return true;
    }
    APP_DEBUG(
        "appdebug3 %s[%d] not allowed,last track targe cost %lu ms, less than %d sec, "
        "cur[%lu], lastTrackTime[%lu]\n",
        "allowPriorityNewTarget", __LINE__, static_cast<unsigned long>(elapsed),
        static_cast<int>(m_priorityMinDuration.load()), static_cast<unsigned long>(now),
        static_cast<unsigned long>(last));
    return false;
}

void ILinkageStrategy::updateLastTrackTime() {
    m_lastTrackTime = Infra::getCurrentMilliSecond();
}

bool ILinkageStrategy::isSupportRule(const std::string& code) const {
    return m_supportRules.count(code) > 0;
}

bool ILinkageStrategy::isSupportSmdRule(const std::string& code) const {
    return m_supportSmdRules.count(code) > 0;
}

}  // namespace Intelli
}  // namespace Zorvan
