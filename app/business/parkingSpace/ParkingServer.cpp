#include "app/business/parkingSpace/ParkingServer.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "app/analyser/FrameworkLog.h"
#include "app/business/statistics/FlowStat.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"

namespace Zorvan {
namespace Intelli {

namespace {

const char* const kParkingRule = "ParkingStatusChangeDetection";

bool isParkingRule(const Json::Value& rule) {
    return jsonText(jsonMember(rule, "Type")) == kParkingRule;
}

uint32_t saturate16(int64_t v) {
    return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 0xFFFF));
}

}  // namespace

VideoIntelliParkingServer* VideoIntelliParkingServer::instance(int channel) {
    APP_DEBUG("appdebug3 VideoIntelliParkingServer instance channel = %d ...\n", channel);
    if (channel < 0 || channel >= parkingServerChannels) {
        APP_WARN("VideoIntelliParkingServer::instance() The channel[%d] is illegal! \n", channel);
        return nullptr;
    }
    static std::mutex mutex;
    static VideoIntelliParkingServer* servers[parkingServerChannels] = {};
    std::lock_guard<std::mutex> guard(mutex);
    if (servers[channel] == nullptr)
        servers[channel] = new VideoIntelliParkingServer(channel);  // process lifetime
    return servers[channel];
}

VideoIntelliParkingServer::VideoIntelliParkingServer(int channel)
    : m_channel(channel), m_ruleConfig(Json::nullValue), m_moduleConfig(Json::nullValue) {
    m_configMgr = Platform::configMgr();
    if (!m_configMgr) {
        APP_ERROR("m_configMgr is NULL\n");
    } else {
        Json::Value value;
        if (currentConfig(*m_configMgr, "VideoAnalyseRule", value))
            onConfigVideoAnalyseRule("VideoAnalyseRule", std::make_shared<Json::Value>(value));
        if (currentConfig(*m_configMgr, "VideoAnalyseModule", value))
            onConfigVideoAnalyseModule("VideoAnalyseModule", std::make_shared<Json::Value>(value));
        m_configMgr->attach("VideoAnalyseGlobal",
                            AppIntelli::IExtConfigMgr::Proc(
                                &VideoIntelliParkingServer::onConfigVideoAnalyseGlobal, this),
                            this);
        m_configMgr->attach("VideoAnalyseRule",
                            AppIntelli::IExtConfigMgr::Proc(
                                &VideoIntelliParkingServer::onConfigVideoAnalyseRule, this),
                            this);
        m_configMgr->attachVerifyProc(
            "VideoAnalyseRule",
            [this](const Json::Value& proposed, int& result) {
                onVerifyVideoAnalyseRule(proposed, result);
            },
            this);
        m_configMgr->attach("VideoAnalyseModule",
                            AppIntelli::IExtConfigMgr::Proc(
                                &VideoIntelliParkingServer::onConfigVideoAnalyseModule, this),
                            this);
    }
    APP_INFO("VideoIntelliParkingServer construction channel=%d\n", channel);
}

VideoIntelliParkingServer::~VideoIntelliParkingServer() {
    if (!m_configMgr) return;
    m_configMgr->detach("VideoAnalyseGlobal",
                        AppIntelli::IExtConfigMgr::Proc(
                            &VideoIntelliParkingServer::onConfigVideoAnalyseGlobal, this),
                        this);
    m_configMgr->detach(
        "VideoAnalyseRule",
        AppIntelli::IExtConfigMgr::Proc(&VideoIntelliParkingServer::onConfigVideoAnalyseRule, this),
        this);
    m_configMgr->detachVerifyProc("VideoAnalyseRule", this);
    m_configMgr->detach("VideoAnalyseModule",
                        AppIntelli::IExtConfigMgr::Proc(
                            &VideoIntelliParkingServer::onConfigVideoAnalyseModule, this),
                        this);
}

bool VideoIntelliParkingServer::attachSummaryProc(const Json::Value&, const SummaryProc& proc) {
    return m_summary.attach(proc) > 0;
}

bool VideoIntelliParkingServer::detachSummaryProc(const Json::Value&, const SummaryProc& proc) {
    return m_summary.detach(proc) >= 0;
}

void VideoIntelliParkingServer::initRule(const Json::Value& rules, bool keepCounts) {
    std::lock_guard<std::mutex> guard(m_mutex);
    std::map<uint32_t, Count> old;
    old.swap(m_ruleCount);
    if (!rules.isArray()) return;
    for (Json::ArrayIndex i = 0; i < rules.size(); ++i) {
        const Json::Value& list = rules[i];
        if (!list.isArray()) continue;
        for (Json::ArrayIndex j = 0; j < list.size(); ++j) {
            const Json::Value& rule = list[j];
            if (!isParkingRule(rule) || !jsonBool(jsonMember(rule, "Enable"))) continue;
            const Json::Value& idValue = jsonMember(rule, "Id");
            if (!idValue.isUInt()) continue;
            const uint32_t id = idValue.asUInt();
            const Json::Value& real =
                jsonMember(jsonElement(jsonMember(jsonMember(rule, "Config"), "ParkingGroup"), 0),
                           "RealParkingNum");
            const int32_t spaces = real.isInt() ? real.asInt() : 0;
            int32_t occupied = 0;
            if (keepCounts) {
                auto found = old.find(id);
                if (found != old.end()) occupied = found->second.totalNum;
            }
            Count c{occupied, spaces < occupied ? 0 : spaces - occupied};
            m_ruleCount[id] = c;
            APP_INFO("initRule i = %d, j = %d, id = %d, info.totalRemainNum =%d. totalNum=%d\n",
                     static_cast<int>(i), static_cast<int>(j), static_cast<int>(id),
                     c.totalRemainNum, c.totalNum);
        }
    }
}

void VideoIntelliParkingServer::afterRuleChange() {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        APP_INFO("m_ruleCount.size=%zu.\n", m_ruleCount.size());
        for (const auto& e : m_ruleCount)
            APP_DEBUG("appdebug3 id[%d], totalNum[%d], totalRemainNum[%d].\n",
                      static_cast<int>(e.first), e.second.totalNum, e.second.totalRemainNum);
    }
    changeFlowStat(m_channel, static_cast<uint32_t>(std::time(nullptr)));
}

void VideoIntelliParkingServer::onConfigVideoAnalyseRule(
    const char*, const std::shared_ptr<Json::Value>& config) {
    const Json::Value next = config ? *config : Json::Value(Json::nullValue);
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (next == m_ruleConfig) return;
        m_ruleConfig = next;
    }
    initRule(next, true);
    afterRuleChange();
}

void VideoIntelliParkingServer::onConfigVideoAnalyseModule(
    const char*, const std::shared_ptr<Json::Value>& config) {
    const Json::Value next = config ? *config : Json::Value(Json::nullValue);
    Json::Value rules;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (next == m_moduleConfig) return;
        m_moduleConfig = next;
        rules = m_ruleConfig;
    }
    initRule(rules, false);
    afterRuleChange();
}

void VideoIntelliParkingServer::onConfigVideoAnalyseGlobal(
    const char*, const std::shared_ptr<Json::Value>& config) {
    // The counts are this channel's: they go when this channel's scene no longer parks, not when
    // another channel of the device runs something else.
    const int channels = Platform::videoChannelCount();
    if (!config || m_channel >= channels) return;
    const Json::Value& scene =
        jsonMember(jsonElement(*config, static_cast<Json::ArrayIndex>(m_channel)), "Scene");
    std::vector<std::string> types;
    if (!scene.empty())
        for (const Json::Value& t : jsonMember(scene, "TypeList"))
            if (t.isString()) types.push_back(t.asString());
    const std::string type = jsonText(jsonMember(scene, "Type"));
    if (!type.empty()) types.push_back(type);
    for (const std::string& t : types)
        if (t == "IntelliParking" || t == "ParkingSpace") return;
    std::lock_guard<std::mutex> guard(m_mutex);
    m_ruleCount.clear();
}

void VideoIntelliParkingServer::onVerifyVideoAnalyseRule(const Json::Value& proposed, int& result) {
    Json::Value multi;
    CAppDefinition::instance()->getValue("IntelliParkingMulti", multi);
    if (!multi.isArray()) return;
    for (Json::ArrayIndex i = 0; i < multi.size(); ++i) {
        const Json::Value& maxValue = jsonMember(multi[i], "MaxRules");
        const uint32_t max = maxValue.isUInt() ? maxValue.asUInt() : 0;
        uint32_t n = 0;
        for (const Json::Value& rule : jsonElement(proposed, i))
            if (isParkingRule(rule)) ++n;
        APP_DEBUG("appdebug3 nMaxRule=%d nSize=%d\n", static_cast<int>(max), static_cast<int>(n));
        if (max != 0 && max < n) {
            APP_ERROR("not support rules num %d.\n",
                      proposed.isArray() ? static_cast<int>(proposed.size()) : 0);
            result |= 0x20;
            return;
        }
    }
}

void VideoIntelliParkingServer::updateParkingStat(const ParkingSpaceInfo& info) {
    Json::Value doc(Json::objectValue);
    doc["Type"] = 3;
    Json::Value& s = doc["VideoStatSummary"];
    s["Channel"] = info.channel;
    s["PtzPresetId"] = info.planId;
    s["Type"] = static_cast<int>(info.type) - 1;
    s["UTC"] = info.utc;
    if (info.type == 1) {
        Json::Value& list = s["PlanArea"]["IDInfoArray"] = Json::Value(Json::arrayValue);
        for (const ParkingPlanArea& p : info.planArea) {
            Json::Value& item = list.append(Json::Value(Json::objectValue));
            item["Id"] = p.id;
            item["IsUsed"] = p.isUsed;
        }
    } else if (info.type == 2 && !info.openArea.empty()) {
        s["OpenArea"]["Id"] = info.openArea[0].id;
        s["OpenArea"]["ParkingNum"] = info.openArea[0].parkingNum;
    }
    m_summary(doc);

    int64_t occupied = 0;
    if (info.type == 1)
        occupied = std::count_if(info.planArea.begin(), info.planArea.end(),
                                 [](const ParkingPlanArea& p) { return p.isUsed != 0; });
    else if (info.type == 2 && !info.openArea.empty())
        occupied = info.openArea[0].parkingNum;
    const int64_t free = std::max<int64_t>(0, static_cast<int64_t>(info.totalNum) - occupied);
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        Count c{static_cast<int32_t>(std::min<int64_t>(occupied, INT32_MAX)),
                static_cast<int32_t>(std::min<int64_t>(free, INT32_MAX))};
        m_ruleCount[info.ruleId] = c;
        APP_INFO("buildId2NumMap ruleId.insert id=%d, totalNum=%d, totalRemainNum=%d.type=%d\n",
                 static_cast<int>(info.ruleId), c.totalNum, c.totalRemainNum,
                 static_cast<int>(info.type));
        for (const auto& e : m_ruleCount)
            APP_DEBUG("appdebug3 id[%d], totalNum[%d], totalRemainNum[%d].\n",
                      static_cast<int>(e.first), e.second.totalNum, e.second.totalRemainNum);
    }
    changeFlowStat(info.channel, info.utc);
}

uint32_t VideoIntelliParkingServer::getParkingCount() {
    std::lock_guard<std::mutex> guard(m_mutex);
    int64_t occupied = 0, free = 0;
    for (const auto& e : m_ruleCount) {
        occupied += e.second.totalNum;
        free += e.second.totalRemainNum;
    }
    // Each half saturates: a sum above 16 bits must not carry into the other half.
    const uint32_t count = saturate16(occupied) | (saturate16(free) << 16);
    APP_INFO("cur param.count = %d[%d, %d].\n", static_cast<int>(count), static_cast<int>(occupied),
             static_cast<int>(free));
    return count;
}

std::map<uint32_t, VideoIntelliParkingServer::Count> VideoIntelliParkingServer::counts() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_ruleCount;
}

void VideoIntelliParkingServer::changeFlowStat(int channel, uint32_t utc) {
    Component::TComPtr<IFlowStat> flow = Component::getComponentInstance<IFlowStat>(
        Component::ClassID::local, Component::ServerInfo::none);
    if (!flow) {
        APP_WARN("pFlowStat == NULL.\n");
        return;
    }
    FlowStatChange change{};
    change.channel = channel;
    change.counts = getParkingCount();
    change.type = 1;
    change.value = utc;
    APP_INFO("changeFlowStat, \n");
    flow->changeFlowStat(change);
}

}  // namespace Intelli
}  // namespace Zorvan
