#include "app/business/crowddistrimap/CrowdDistriMapManager.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/analyser/FrameworkLog.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/config/AppDefinition.h"
#include "app/config/ExtConfigAccess.h"
#include "app/config/JsonAccess.h"
#include "shared/base/LastError.h"

namespace Zorvan {
namespace Intelli {

namespace {

const char* const kScene = "CrowdDistriMap";
const uint8_t kCrowdEventType = 157;
const unsigned kMaxCrowds = 5;
// Member names of the crowd document: static keys cost no allocation per result.
const Json::StaticString kChannel("Channel");
const Json::StaticString kGloabalPeopleNum("GloabalPeopleNum");
const Json::StaticString kRegionNum("RegionNum");
const Json::StaticString kRegionPeopleList("RegionPeopleList");
const Json::StaticString kRegionID("RegionID");
const Json::StaticString kRegion("Region");
const Json::StaticString kRegionPeopleNum("RegionPeopleNum");
const Json::StaticString kCrowdEventNum("CrowdEventNum");
const Json::StaticString kCrowdList("CrowdList");
const Json::StaticString kCenter("Center");
const Json::StaticString kRadius("Radius");
const Json::StaticString kRegionEventNum("RegionEventNum");
const Json::StaticString kRegionList("RegionList");
const Json::StaticString kPeopleNum("PeopleNum");

std::time_t systemClock() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return now + local.tm_gmtoff;  // local wall-clock seconds, counted as if they were UTC
}

class CZV3CrowDistriMapFactory : public Component::TLocalFactory<ICrowdDistriMap::IFactory> {
public:
    ICrowdDistriMap* create() override { return CCrowdDistriMapManager::instance(); }
};

bool sceneRunsCrowdMap(const Json::Value& scene) {
    if (jsonText(jsonMember(scene, "Type")) == kScene) return true;
    for (const Json::Value& type : jsonMember(scene, "TypeList"))
        if (jsonText(type) == kScene) return true;
    return false;
}

}  // namespace

int ICrowdDistriMap::reservedOperation() {
    Infra::setLastError(0x10030010);
    return 0;
}

void registerCrowdDistriMapFactory() {
    static std::mutex mutex;
    std::lock_guard<std::mutex> guard(mutex);
    static CZV3CrowDistriMapFactory* factory = new CZV3CrowDistriMapFactory;  // process lifetime
    (void)factory;
}

// ---- the crowd data of a channel ----------------------------------------------------------------

CCrowdDistriMap::CCrowdDistriMap(int channel,
                                 const Component::TComPtr<AppIntelli::IExtConfigMgr>& cfgMgr)
    : m_channel(channel), m_cfgMgrPtr(cfgMgr) {
    if (!m_cfgMgrPtr) {
        APP_WARN("m_cfgMgrPtr is NULL, CCrowdDistriMap construct return\n");
        return;
    }
    m_cfgMgrPtr->attach("VideoAnalyseGlobal",
                        AppIntelli::IExtConfigMgr::Proc(&CCrowdDistriMap::onConfigSceneType, this),
                        this);
    m_cfgMgrPtr->attach("VideoAnalyseRule",
                        AppIntelli::IExtConfigMgr::Proc(&CCrowdDistriMap::upDateRegionMap, this),
                        this);
}

CCrowdDistriMap::~CCrowdDistriMap() {
    if (!m_cfgMgrPtr) return;
    m_cfgMgrPtr->detach("VideoAnalyseGlobal",
                        AppIntelli::IExtConfigMgr::Proc(&CCrowdDistriMap::onConfigSceneType, this),
                        this);
    m_cfgMgrPtr->detach("VideoAnalyseRule",
                        AppIntelli::IExtConfigMgr::Proc(&CCrowdDistriMap::upDateRegionMap, this),
                        this);
}

bool CCrowdDistriMap::attach(const ICrowdDistriMap::CrowdProc& proc) {
    std::lock_guard<std::mutex> guard(m_attachMutex);
    if (proc.empty()) {
        APP_WARN("CCrowdDistriMap::attach, the CrowdProc is NULL\n");
        return false;
    }
    if (m_realTime.has(proc)) {
        APP_WARN("attach, isAttached\n");
        return false;
    }
    APP_INFO("CCrowdDistriMap::attach, channel = %d\n", m_channel);
    return m_realTime.attach(proc) > 0;
}

bool CCrowdDistriMap::detach(const ICrowdDistriMap::CrowdProc& proc) {
    std::lock_guard<std::mutex> guard(m_attachMutex);
    if (proc.empty()) {
        APP_WARN("CCrowdDistriMap::detach, the CrowdProc is NULL\n");
        return false;
    }
    if (!m_realTime.has(proc)) {
        APP_WARN("attach, isAttached\n");
        return false;
    }
    APP_INFO("CCrowdDistriMap::detach, channel = %d\n", m_channel);
    return m_realTime.detach(proc) >= 0;
}

Json::Value CCrowdDistriMap::statData() {
    std::shared_ptr<const Json::Value> data;
    {
        std::lock_guard<std::mutex> guard(m_dataMutex);
        data = m_statData;
    }
    return data ? *data : Json::Value(Json::nullValue);
}

Json::Value CCrowdDistriMap::regionMap() {
    std::shared_ptr<const Json::Value> map;
    {
        std::lock_guard<std::mutex> guard(m_regionMutex);
        map = m_regionMap;
    }
    return map ? *map : Json::Value(Json::nullValue);
}

void CCrowdDistriMap::onConfigSceneType(const char*, const std::shared_ptr<Json::Value>& config) {
    const Json::Value& global = config ? *config : Json::Value::nullSingleton();
    if (sceneRunsCrowdMap(
            jsonMember(jsonElement(global, static_cast<Json::ArrayIndex>(m_channel)), "Scene")))
        return;
    std::lock_guard<std::mutex> guard(m_dataMutex);
    m_statData.reset();
}

void CCrowdDistriMap::upDateRegionMap(const char*, const std::shared_ptr<Json::Value>& config) {
    const Json::Value& all = config ? *config : Json::Value::nullSingleton();
    const Json::Value& rules = jsonElement(all, static_cast<Json::ArrayIndex>(m_channel));
    if (!rules.isArray()) return;
    for (const Json::Value& rule : rules) {
        const Json::Value& ruleConfig = jsonMember(rule, "Config");
        if (jsonText(jsonMember(rule, "Type")) != kScene || !ruleConfig.isObject()) continue;
        Json::Value next(Json::objectValue);
        Json::Value& list = next["RegionPeopleList"] = Json::Value(Json::arrayValue);
        const Json::Value& regions = jsonMember(ruleConfig, "PeopleStatRegions");
        for (Json::ArrayIndex j = 0; regions.isArray() && j < regions.size(); ++j) {
            Json::Value& entry = list.append(Json::Value(Json::objectValue));
            entry["Region"] = jsonMember(regions[j], "Region");
            entry["Name"] = jsonMember(regions[j], "Name");
            APP_INFO("channel = %d , afterCopy: regionConfig[RegionPeopleList][%d][Region] = %s\n",
                     m_channel, static_cast<int>(j), jsonCompact(entry["Region"]).c_str());
        }
        auto shared = std::make_shared<const Json::Value>(std::move(next));
        std::lock_guard<std::mutex> guard(m_regionMutex);
        m_regionMap = shared;
        return;
    }
}

void CCrowdDistriMap::update(const VideoAnalysePacket* packet) {
    APP_INFO("CCrowdDistriMap::update\n");
    Json::Value data(Json::arrayValue);
    Json::Value& item = data.append(Json::Value(Json::objectValue));
    item[kChannel] = static_cast<Json::UInt>(m_channel);
    updatePeopleNum(packet, item);
    fillCrowdEvents(packet, item);
    APP_DEBUG("statData = %sd", jsonStyled(data).c_str());
    auto shared = std::make_shared<const Json::Value>(std::move(data));
    {
        std::lock_guard<std::mutex> guard(m_dataMutex);
        m_statData = shared;
    }
    m_realTime(m_channel, *shared);
}

void CCrowdDistriMap::updatePeopleNum(const VideoAnalysePacket* packet, Json::Value& item) {
    APP_INFO("CCrowdDistriMap::updatePeopleNum\n");
    const VideoAnalyseVarBlock* block = packet != nullptr ? packet->varBlock : nullptr;
    const uint16_t* words = block != nullptr ? static_cast<const uint16_t*>(block->data) : nullptr;
    // The buffer's length bounds every read: a short buffer gives fewer regions, never a read
    // past its end.
    const uint32_t available = words != nullptr ? block->length / 2 : 0;
    const unsigned global = available > 0 ? words[0] : 0;
    unsigned regions = available > 1 ? words[1] : 0;
    if (regions > available - std::min<uint32_t>(available, 2))
        regions = available - std::min<uint32_t>(available, 2);
    item[kGloabalPeopleNum] = global;
    item[kRegionNum] = regions;
    if (regions == 0) return;
    std::shared_ptr<const Json::Value> map;
    {
        std::unique_lock<std::mutex> lock(m_regionMutex);
        if (!m_regionMap) {
            lock.unlock();
            upDateRegionMap("VideoAnalyseRule",
                            AppIntelli::getCurrentConfig(m_cfgMgrPtr, "VideoAnalyseRule"));
            lock.lock();
        }
        map = m_regionMap;
    }
    const Json::Value& names =
        map ? jsonMember(*map, "RegionPeopleList") : Json::Value::nullSingleton();
    Json::Value& list = item[kRegionPeopleList] = Json::Value(Json::arrayValue);
    for (unsigned i = 0; i < regions; ++i) {
        Json::Value& entry = list.append(Json::Value(Json::objectValue));
        entry[kRegionID] = static_cast<int>(i);
        entry[kRegion] = jsonMember(jsonElement(names, i), "Region");
        entry[kRegionPeopleNum] = static_cast<unsigned>(words[i + 2]);
    }
}

void CCrowdDistriMap::fillCrowdEvents(const VideoAnalysePacket* packet, Json::Value& item) {
    if (packet == nullptr || packet->events == nullptr) return;
    for (uint32_t k = 0; k < packet->eventNum; ++k) {
        const uint8_t* e = reinterpret_cast<const uint8_t*>(&packet->events[k]);
        if (e[1] != kCrowdEventType) continue;
        // A count above the record's room is cut to it: the record holds five crowds.
        const unsigned crowds = std::min<unsigned>(e[40], kMaxCrowds);
        const unsigned regions = e[41];
        item[kCrowdEventNum] = static_cast<int>(crowds);
        Json::Value& list = item[kCrowdList] = Json::Value(Json::arrayValue);
        for (unsigned c = 0; c < crowds; ++c) {
            int32_t x = 0, y = 0;
            uint32_t radius = 0;
            std::memcpy(&x, e + 44 + 12 * c, 4);
            std::memcpy(&y, e + 48 + 12 * c, 4);
            std::memcpy(&radius, e + 52 + 12 * c, 4);
            Json::Value& crowd = list.append(Json::Value(Json::objectValue));
            Json::Value& centre = crowd[kCenter] = Json::Value(Json::arrayValue);
            centre.append(x);
            centre.append(y);
            crowd[kRadius] = radius;
        }
        item[kRegionEventNum] = static_cast<int>(regions);
        const uint8_t* entries = nullptr;
        std::memcpy(&entries, e + 104, sizeof(entries));
        if (entries != nullptr) {
            Json::Value& out = item[kRegionList] = Json::Value(Json::arrayValue);
            for (unsigned r = 0; r < regions; ++r) {
                uint16_t people = 0;
                std::memcpy(&people, entries + 4 * r + 2, 2);
                Json::Value& entry = out.append(Json::Value(Json::objectValue));
                entry[kRegionID] = static_cast<int>(entries[4 * r]);
                entry[kPeopleNum] = static_cast<int>(people);
            }
        }
        return;
    }
}

// ---- the manager --------------------------------------------------------------------------------

CCrowdDistriMapManager* CCrowdDistriMapManager::instance() {
    static std::mutex mutex;
    static CCrowdDistriMapManager* object = nullptr;
    std::lock_guard<std::mutex> guard(mutex);
    if (object == nullptr)
        object = new CCrowdDistriMapManager(CCrowdDistriDBOpt::instance(), nullptr);
    return object;
}

CCrowdDistriMapManager::CCrowdDistriMapManager(CCrowdDistriDBOpt* tables, Clock clock)
    : m_crowdCaps(Json::objectValue),
      m_timer("NoNamed"),
      m_ruleConfig(Json::nullValue),
      m_tables(tables),
      m_clock(clock ? std::move(clock) : Clock(&systemClock)) {
    m_cfgMgrPtr = AppIntelli::getExtConfigMgr();
    if (!m_cfgMgrPtr) {
        APP_WARN("m_cfgMgrPtr is NULL, CCrowdDistriMapManager construct return\n");
        return;
    }
    initCrowdCaps();
    const Json::Value& caps = jsonMember(m_crowdCaps, "CrowdCapsList");
    for (Json::ArrayIndex i = 0; caps.isArray() && i < caps.size() && i < crowdDistriChannels;
         ++i) {
        if (!jsonBool(jsonMember(caps[i], "Support"))) continue;
        m_holders[i].reset(new CCrowdDistriMap(static_cast<int>(i), m_cfgMgrPtr));
        m_summary[static_cast<int>(i)].reset(new TProcList<SummaryProc>);
    }
    setUpRecording();
}

CCrowdDistriMapManager::~CCrowdDistriMapManager() {
    m_timer.StopAndWait();
    if (m_cfgMgrPtr) {
        m_cfgMgrPtr->detach("VideoAnalyseRule",
                            AppIntelli::IExtConfigMgr::Proc(
                                &CCrowdDistriMapManager::onConfigVideoAnalyseRule, this),
                            this);
        m_cfgMgrPtr->detach("VideoAnalyseGlobal",
                            AppIntelli::IExtConfigMgr::Proc(
                                &CCrowdDistriMapManager::onConfigVideoAnalyseGlobal, this),
                            this);
    }
    for (auto& holder : m_holders) holder.reset();
}

Infra::CVersion CCrowdDistriMapManager::getVersion() {
    return Infra::CVersion("", 1, 0, 0, "", "");
}

void CCrowdDistriMapManager::initCrowdCaps() {
    Json::Value& list = m_crowdCaps["CrowdCapsList"] = Json::Value(Json::arrayValue);
    auto supports = [](const Json::Value& analyse) {
        for (const Json::Value& name : jsonMember(analyse, "SupportedScene"))
            if (jsonText(name) == kScene) return true;
        return false;
    };
    Json::Value multi;
    CAppDefinition::instance()->getValue("MultiVideoAnalyse", multi);
    if (multi.isNull()) {
        Json::Value single;
        CAppDefinition::instance()->getValue("VideoAnalyse", single);
        if (jsonBool(jsonMember(single, "Support")) && jsonHas(single, "SupportedScene")) {
            list[0]["channel"] = 0;
            list[0]["Support"] = supports(single);
        }
    } else {
        const Json::Value& entries = jsonMember(multi, "VideoAnalyse");
        for (Json::ArrayIndex i = 0; entries.isArray() && i < entries.size(); ++i) {
            if (!jsonHas(entries[i], "SupportedScene")) continue;
            list[i]["channel"] = static_cast<int>(i);
            list[i]["Support"] = supports(entries[i]);
        }
    }
    // A product that names no analysis has no list at all, as it is asked for.
    if (list.empty()) m_crowdCaps.removeMember("CrowdCapsList");
    printCrowdCaps();
}

void CCrowdDistriMapManager::printCrowdCaps() {
    const Json::Value& list = jsonMember(m_crowdCaps, "CrowdCapsList");
    if (list.isNull()) {
        APP_WARN("m_crowdCapsList is Json::nullValue\n");
        return;
    }
    for (const Json::Value& entry : list)
        APP_INFO("CrowdCaps: channel = %d,  isSupport = %d \n",
                 jsonInt(jsonMember(entry, "channel")),
                 jsonBool(jsonMember(entry, "Support")) ? 1 : 0);
}

bool CCrowdDistriMapManager::attach(int channel, const CrowdProc& proc) {
    if (!validChannel(channel) || !m_holders[channel]) return false;
    return m_holders[channel]->attach(proc);
}

bool CCrowdDistriMapManager::detach(int channel, const CrowdProc& proc) {
    if (!validChannel(channel)) return false;
    if (!m_holders[channel]) {
        APP_WARN("attach,m_CCrowdDistriMap[%d] is NULL\n", channel);
        return false;
    }
    return m_holders[channel]->detach(proc);
}

bool CCrowdDistriMapManager::getCrowdStatData(int channel, Json::Value& out) {
    if (!validChannel(channel) || !m_holders[channel]) return false;
    out = m_holders[channel]->statData();
    return true;
}

bool CCrowdDistriMapManager::getCrowdCaps(Json::Value& out) {
    out = m_crowdCaps;
    return true;
}

bool CCrowdDistriMapManager::attachSummaryProc(int channel, const SummaryProc& proc) {
    if (!validChannel(channel)) return false;
    std::lock_guard<std::mutex> guard(m_summaryMutex);
    if (proc.empty()) {
        APP_WARN("attach, the CrowdProc is NULL\n");
        return false;
    }
    auto found = m_summary.find(channel);
    if (found == m_summary.end()) {
        APP_WARN("attach,m_vsignalMap[%d] is NULL\n", channel);
        return false;
    }
    const int n = found->second->attach(proc);
    if (n < 0) {
        APP_WARN("attach isAttached\n");
        return false;
    }
    return n > 0;
}

bool CCrowdDistriMapManager::detachSummaryProc(int channel, const SummaryProc& proc) {
    if (!validChannel(channel)) return false;
    if (proc.empty()) {
        APP_WARN("CCrowdDistriMap::detach, the CrowdProc is NULL\n");
        return false;
    }
    std::lock_guard<std::mutex> guard(m_summaryMutex);
    auto found = m_summary.find(channel);
    if (found == m_summary.end()) return false;
    if (!found->second->has(proc)) {
        APP_WARN("detach not isAttached\n");
        return false;
    }
    APP_INFO("detach, channel = %d\n", channel);
    return found->second->detach(proc) >= 0;
}

void CCrowdDistriMapManager::updateCrowdData(int channel, const VideoAnalysePacket* packet) {
    if (!validChannel(channel) || !m_holders[channel]) return;
    m_holders[channel]->update(packet);
}

}  // namespace Intelli
}  // namespace Zorvan
