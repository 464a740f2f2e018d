#define KV_SOURCE_NAME "Src/business/zvopLinkage/linkageStrategy/CrowdDistriMapLinkageStrategy"

#include "app/business/linkage/CrowdDistriMapLinkageStrategy.h"

#include <algorithm>
#include <cstring>

#include "app/analyser/AnalyserCommon.h"
#include "app/config/ExtConfigAccess.h"
#include "app/config/JsonAccess.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

namespace {

using AppIntelli::LocateCommand;
using AppIntelli::TrackResult;

// How long the slave stays on a located area before the locate ends.
enum { locateHoldMs = 5000 };

// An event whose "Data" marks it as shown for review only takes no part in linkage.
bool reviewOnly(const Json::Value& event) {
    const Json::Value& flag = jsonMember(jsonMember(event, "Data"), "EventOnlyForReview");
    if (!(flag.isBool() && flag.asBool())) return false;
    APP_DEBUG("event only for review not need linkage\n");
    return true;
}

// Points 0 and 2 of a polygon as the top-left and bottom-right corners.
void cornersOf(const Json::Value& polygon, int rect[4]) {
    rect[0] = jsonInt(jsonElement(jsonElement(polygon, 0), 0));
    rect[1] = jsonInt(jsonElement(jsonElement(polygon, 0), 1));
    rect[2] = jsonInt(jsonElement(jsonElement(polygon, 2), 0));
    rect[3] = jsonInt(jsonElement(jsonElement(polygon, 2), 1));
}

}  // namespace

CCrowdDistriMapLinkageStrategy::CCrowdDistriMapLinkageStrategy(int mainChannel, int sceneType)
    : ILinkageStrategy(mainChannel, sceneType),
      m_locked(0),
      m_regionID(-1),
      m_ruleID(-1),
      m_trackOutTimer("TrackOutTimer"),
      m_lockTimer("appLockTimer"),
      m_attached(false) {
    m_intelliAppAdapter = localComponent<AppIntelli::IIntelliAppAdapter>();
    if (m_intelliAppAdapter && openTrackInstance()) {
        APP_DEBUG("appdebug3 interTrackAttach\n");
        m_attached = m_intelliAppAdapter->interTrackAttach(
            &CCrowdDistriMapLinkageStrategy::zvopInterCrowdDistriMapLocateOnResult, this,
            m_sceneType);
    }
}

CCrowdDistriMapLinkageStrategy::~CCrowdDistriMapLinkageStrategy() {
    // Results and timers reach this object no more before it goes.
    if (m_attached)
        m_intelliAppAdapter->interTrackDetach(
            &CCrowdDistriMapLinkageStrategy::zvopInterCrowdDistriMapLocateOnResult, m_sceneType);
    m_lockTimer.stopAndWait();
    m_trackOutTimer.stopAndWait();
    closeTrackInstance();
}

bool CCrowdDistriMapLinkageStrategy::openTrackInstance() {
    APP_DEBUG("appdebug3 CCrowdDistriMapLinkageStrategy::openTrackInstance\n");
    if (m_intelliAppAdapter) {
        AppIntelli::TrackOpenRecord record{};
        record.size = sizeof(record);
        if (m_intelliAppAdapter->interTrackOpen(&record, m_sceneType)) return true;
    }
    APP_WARN("interTrackOpen fail\n");
    return false;
}

bool CCrowdDistriMapLinkageStrategy::closeTrackInstance() {
    APP_DEBUG("appdebug3 CCrowdDistriMapLinkageStrategy::closeTrackInstance\n");
    if (m_intelliAppAdapter && m_intelliAppAdapter->interTrackClose(m_sceneType)) return true;
    APP_WARN("closeTrackInstance fail\n");
    return false;
}

bool CCrowdDistriMapLinkageStrategy::stop() {
    APP_DEBUG("appdebug3 CCrowdDistriMapLinkageStrategy::stop\n");
    return true;
}

void CCrowdDistriMapLinkageStrategy::onIntelliData(const Json::Value& data, Memory::CPacket*) {
    startNewTrack(data);
}

bool CCrowdDistriMapLinkageStrategy::manualTrack(int, uint32_t) {
    return true;
}

void CCrowdDistriMapLinkageStrategy::initSupportRules() {}

void CCrowdDistriMapLinkageStrategy::setGroupInfoCaps(const Json::Value& group) {
    APP_DEBUG("appdebug3 CCrowdDistriMapLinkageStrategy::setGroupInfoCaps groupInfo:%s\n",
              jsonStyled(group).c_str());
    m_groupInfo = group;
}

void CCrowdDistriMapLinkageStrategy::onActiveChanged() {
    if (!m_active) stopLastTrcak();
}

bool CCrowdDistriMapLinkageStrategy::startNewTrack(const Json::Value& data) {
    if (m_locked != 0) return true;
    TrackTargetInfo target{};
    if (!getTargetObj(data, target)) {
        APP_WARN("appwarn getTargetObj fail\n");
        return false;
    }
    updateSubTrackObject(target);
    if (!sendLocateCommand(AppIntelli::locateActionLocate, target)) {
        APP_WARN("one track start id:%u fail\n", target.objectId);
        return false;
    }
    m_locked = 1;
    APP_DEBUG("appdebug3 one track start id:%u\n", target.objectId);
    startTrackOutTimer();
    return true;
}

bool CCrowdDistriMapLinkageStrategy::getTargetObj(const Json::Value& data,
                                                  TrackTargetInfo& target) {
    APP_DEBUG("appdebug3 getTargetObj enter\n");
    const Json::Value& list = jsonMember(data, "EventList");
    Json::Value crowd;
    Json::Value postures(Json::arrayValue);
    for (Json::ArrayIndex i = 0; list.isArray() && i < list.size(); ++i) {
        const std::string code = jsonText(jsonMember(list[i], "Code"));
        if (code != "CrowdDetection" && code != "CrowdPostureDetection") continue;
        if (reviewOnly(list[i])) continue;
        if (code == "CrowdPostureDetection")
            postures.append(list[i]);
        else if (crowd.isNull())
            crowd = list[i];
    }
    const Json::Value& crowdData = jsonMember(crowd, "Data");
    const Json::Value& maskValue = jsonMember(crowdData, "AlarmMask");
    const int mask = maskValue.isIntegral() ? jsonInt(maskValue) : 0;

    int rect[4] = {0, 0, 0, 0};
    int number;
    if (processCrowdPosture(postures, rect)) {
        number = m_ruleID + 1;
    } else if ((mask & 2) != 0 && jsonHas(crowdData, "RegionList")) {
        if (!processRegionEvent(jsonMember(crowdData, "RegionList"), rect)) {
            APP_WARN("getTargetObj track Rect no finded\n");
            return false;
        }
        number = m_regionID + 1;
    } else {
        const Json::Value& crowds = jsonMember(crowdData, "CrowdList");
        if ((mask & 1) == 0 || !crowds.isArray() || crowds.empty()) {
            APP_ERROR("getTargetObj mask=%d, data=%s \n", mask, jsonStyled(crowdData).c_str());
            APP_WARN("getTargetObj track Rect no finded\n");
            return false;
        }
        const int64_t r = jsonInt(jsonMember(crowds[0], "Radius"));
        const Json::Value& center = jsonMember(crowds[0], "Center");
        const int64_t cx = jsonInt(jsonElement(center, 0)), cy = jsonInt(jsonElement(center, 1));
        rect[0] = static_cast<int>(std::max<int64_t>(cx - r, 0));
        rect[1] = static_cast<int>(std::max<int64_t>(cy - r, 0));
        rect[2] = static_cast<int>(cx + r >= 8192 ? 8191 : cx + r);
        rect[3] = static_cast<int>(cy + r >= 8192 ? 8191 : cy + r);
        m_regionID = -1;
        number = m_regionID + 1;
    }

    target = TrackTargetInfo{};
    target.objectId = static_cast<uint32_t>(number);
    target.state = 1;
    for (int i = 0; i < 4; ++i) target.rect[i] = toLinkageGrid(rect[i]);
    APP_DEBUG("appdebug3 getTargetObj id:%u (%d %d) (%d %d)\n", target.objectId, target.rect[0],
              target.rect[1], target.rect[2], target.rect[3]);
    return true;
}

bool CCrowdDistriMapLinkageStrategy::processCrowdPosture(const Json::Value& postures, int rect[4]) {
    if (!postures.isArray() || postures.empty()) {
        APP_ERROR("%s bad param eventList=%s", "processCrowdPosture", jsonStyled(postures).c_str());
        return false;
    }
    bool kept = false;
    for (const Json::Value& event : postures) {
        const Json::Value& ruleId = jsonMember(jsonMember(event, "Data"), "RuleID");
        if (ruleId.isIntegral() && jsonInt(ruleId) == m_ruleID) {
            APP_INFO("%s, RuleID = %d\n", "processCrowdPosture", m_ruleID);
            kept = true;
            break;
        }
    }
    if (!kept) {
        m_ruleID = jsonInt(jsonMember(jsonMember(postures[0], "Data"), "RuleID"));
        APP_DEBUG("appdebug3 m_ruleID [%d] , RuleID [%d]\n", m_ruleID, m_ruleID);
        APP_DEBUG("appdebug3 select rule is %s\n", jsonStyled(postures[0]).c_str());
    }
    for (const Json::Value& event : postures) {
        const Json::Value& eventData = jsonMember(event, "Data");
        const Json::Value& ruleId = jsonMember(eventData, "RuleID");
        if (jsonInt(ruleId) != m_ruleID) continue;
        cornersOf(jsonMember(eventData, "DetectRegion"), rect);
        break;
    }
    return true;
}

bool CCrowdDistriMapLinkageStrategy::processRegionEvent(const Json::Value& regions, int rect[4]) {
    if (!regions.isArray() || regions.empty()) {
        APP_ERROR("%s bad param regionList=%s", "processRegionEvent", jsonStyled(regions).c_str());
        return false;
    }
    bool kept = false;
    for (const Json::Value& region : regions) {
        const Json::Value& id = jsonMember(region, "RegionID");
        if (id.isIntegral() && jsonInt(id) == m_regionID) {
            APP_INFO("%s, regionID = %d\n", "processRegionEvent", m_regionID);
            kept = true;
            break;
        }
    }
    if (!kept) m_regionID = jsonInt(jsonMember(regions[0], "RegionID"));
    return getRegionInfoByID(m_regionID, rect);
}

bool CCrowdDistriMapLinkageStrategy::getRegionInfoByID(int id, int rect[4]) {
    std::shared_ptr<Json::Value> config =
        AppIntelli::getCurrentConfig(AppIntelli::getExtConfigMgr(), "VideoAnalyseRule");
    const Json::Value& all = config ? *config : Json::Value::nullSingleton();
    APP_INFO("videoAnalyseRule:%s\n", jsonStyled(all).c_str());
    const Json::Value& rules = jsonElement(all, static_cast<Json::ArrayIndex>(m_mainChannel));
    Json::Value regions;
    for (Json::ArrayIndex i = 0; rules.isArray() && i < rules.size(); ++i) {
        if (jsonText(jsonMember(rules[i], "Type")) != "CrowdDistriMap") continue;
        regions = jsonMember(jsonMember(rules[i], "Config"), "PeopleStatRegions");
        break;
    }
    if (id >= 0 && regions.isArray() && static_cast<Json::ArrayIndex>(id) < regions.size()) {
        const Json::Value& region =
            jsonMember(regions[static_cast<Json::ArrayIndex>(id)], "Region");
        if (region.isArray() && region.size() > 3) {
            cornersOf(region, rect);
            return true;
        }
    }
    APP_ERROR("%s bad param id=%d, regionCfgTable=%s", "getRegionInfoByID", id,
              jsonStyled(regions).c_str());
    return false;
}

void CCrowdDistriMapLinkageStrategy::updateSubTrackObject(const TrackTargetInfo& target) {
    Infra::CGuard guard(m_infoMutex);
    APP_DEBUG("appdebug3 --- start updateSubTrackObject\n");
    std::unique_ptr<MainSubLinkageInfo>& info =
        m_mainSubInfoMap[static_cast<unsigned>(m_subChannel)];
    if (!info) {
        APP_INFO("appinfo updateSubTrackObject objectID:%u m_subChannel:%d\n", target.objectId,
                 m_subChannel);
        info.reset(new MainSubLinkageInfo{});
    } else {
        APP_INFO("appinfo updateSubTrackObject objectID:%d m_subChannel:%d\n",
                 static_cast<int>(target.objectId), m_subChannel);
    }
    info->objectId = target.objectId;
    info->refEntry.left = target.rect[0];
    info->refEntry.top = target.rect[1];
    info->refEntry.right = target.rect[2];
    info->refEntry.bottom = target.rect[3];
}

bool CCrowdDistriMapLinkageStrategy::getLinkageSubrChannel(int subChannel,
                                                           MainSubLinkageInfo& out) {
    Infra::CGuard guard(m_infoMutex);
    auto it = m_mainSubInfoMap.find(static_cast<unsigned>(subChannel));
    if (it == m_mainSubInfoMap.end()) {
        APP_WARN("getLinkageSubrChannel failed! channel:%d\n", subChannel);
        return false;
    }
    out = *it->second;
    return true;
}

bool CCrowdDistriMapLinkageStrategy::sendLocateCommand(int action, const TrackTargetInfo& target) {
    if (!m_intelliAppAdapter) return false;
    LocateCommand command;
    fillLocateCommand(command, action, target.objectId, target.rect, locateTimesMinimum);
    return m_intelliAppAdapter->interTrackLocate(&command, m_sceneType);
}

bool CCrowdDistriMapLinkageStrategy::stopLastTrcak() {
    APP_DEBUG("appdebug3 stopLastTrcak\n");
    MainSubLinkageInfo info{};
    {
        Infra::CGuard guard(m_infoMutex);
        auto it = m_mainSubInfoMap.find(static_cast<unsigned>(m_subChannel));
        if (it == m_mainSubInfoMap.end()) {
            APP_WARN("getLinkageSubrChannel failed! channel:%d\n", m_subChannel);
            APP_WARN("linkageInfo no finded\n");
            return false;
        }
        // The record is cleared at once: a later end finds nothing left to end.
        info = *it->second;
        *it->second = MainSubLinkageInfo{};
    }
    TrackTargetInfo target{};
    target.objectId = info.objectId;
    target.rect[0] = info.refEntry.left;
    target.rect[1] = info.refEntry.top;
    target.rect[2] = info.refEntry.right;
    target.rect[3] = info.refEntry.bottom;
    const bool ok = sendLocateCommand(AppIntelli::locateActionEnd, target);
    APP_DEBUG("appdebug3 one track disappear end:%d id:%u\n", ok ? 1 : 0, target.objectId);
    return ok;
}

void CCrowdDistriMapLinkageStrategy::startTrackOutTimer() {
    APP_INFO("appinfo startTrackOutTimer!\n");
    if (!m_trackOutTimer.isStarted())
        m_trackOutTimer.start(
            Infra::CTimer::Proc(&CCrowdDistriMapLinkageStrategy::onTrackOutTimer, this),
            locateHoldMs, 1000, 0, 60000);
}

void CCrowdDistriMapLinkageStrategy::onTrackOutTimer(unsigned long) {
    APP_INFO("appinfo CCrowdDistriMapLinkageStrategy::onTrackOutTimer\n");
    if (m_trackOutTimer.isStarted()) m_trackOutTimer.stop(false);
    stopLastTrcak();
    m_locked = 0;
}

void CCrowdDistriMapLinkageStrategy::onTrackLockTimer(unsigned long) {
    APP_INFO("appinfo --- onTrackLockTimer!\n");
    m_locked = 0;
    if (m_lockTimer.isStarted()) m_lockTimer.stop(false);
}

int CCrowdDistriMapLinkageStrategy::onLocateStatusResult(void*, const TrackResult* result) {
    if (result == nullptr) return 0;
    APP_DEBUG("appdebug3 onLocateStatusResult id:%u state:%u\n", result->objectId,
              static_cast<unsigned>(result->state));
    if (result->state != AppIntelli::trackStateRecover || result->abnormalReason != 1) return 0;
    APP_INFO("recover id[%u], abnormalReason[%d]\n", result->objectId, 1);
    m_locked = 1;
    if (!m_lockTimer.isStarted()) {
        m_lockTimer.start(
            Infra::CTimer::Proc(&CCrowdDistriMapLinkageStrategy::onTrackLockTimer, this),
            linkageDelayMs(m_trackLocateUnlockTime.load()), 1000, 0, 60000);
    }
    return 0;
}

int CCrowdDistriMapLinkageStrategy::zvopInterCrowdDistriMapLocateOnResult(void* handler,
                                                                          const TrackResult* result,
                                                                          void* owner) {
    APP_DEBUG(
        "appdebug3 zvopInterCrowdDistriMapLocateOnResult handler:%p priv:%p id:%d "
        "state:%d\n",
        handler, owner, result != nullptr ? static_cast<int>(result->objectId) : -1,
        result != nullptr ? result->state : -1);
    if (owner == nullptr) {
        APP_DEBUG("appdebug3 pCrowdDistriMapLinkageStrategy is null\n");
        return 0;
    }
    return static_cast<CCrowdDistriMapLinkageStrategy*>(owner)->onLocateStatusResult(handler,
                                                                                     result);
}

}  // namespace Intelli
}  // namespace Zorvan
