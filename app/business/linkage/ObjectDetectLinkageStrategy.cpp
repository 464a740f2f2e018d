#define KV_SOURCE_NAME "Src/business/zvopLinkage/linkageStrategy/ObjectDetectLinkageStrategy"

#include "app/business/linkage/ObjectDetectLinkageStrategy.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/analyser/Analyser.h"
#include "app/analyser/AnalyserCommon.h"
#include "app/analyser/DevAnalyserResourceMgr.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/SceneTypeTables.h"
#include "platform/components/DevVideoAnalyse.h"
#include "shared/base/Guard.h"
#include "shared/base/Packet.h"

namespace Zorvan {
namespace Intelli {

namespace {

using AppIntelli::IntelliBlock;
using AppIntelli::LocateCommand;
using AppIntelli::TrackResult;

enum { missedResultsMax = 10 };
// A feature comparison above this score names the captured object.
enum { featureScoreMin = 750 };
// The master frame rate when the platform does not tell it.
enum { defaultMasterFps = 12 };

uint64_t extraOf(const VideoAnalyseObject& o) {
    uint64_t value = 0;
    if (o.extraData != nullptr)
        std::memcpy(&value, o.extraData, o.extraLen == 0 ? 8 : std::min<uint32_t>(o.extraLen, 8));
    return value;
}

}  // namespace

CObjectDetectLinkageStrategy::CObjectDetectLinkageStrategy(int mainChannel, int sceneType)
    : ILinkageStrategy(mainChannel, sceneType),
      m_masterFPS(0),
      m_selectThread(
          Infra::CThreadLite::ThreadProc(&CObjectDetectLinkageStrategy::selectObjThread, this),
          "selectObjThread", 64),
      m_controlRects{0, 0, 8192, 8192},
      m_curLinkageInfo(),
      m_snapBack(false),
      m_supportRemoveDuplication(false),
      m_lockTimer("appLockTimer") {
    RunEvent::init(&m_runEvent, true);
    APP_DEBUG("appdebug3 CObjectDetectLinkageStrategy::CObjectDetectLinkageStrategy enter\n");
    initSupportRules();
    m_intelliAppAdapter = localComponent<AppIntelli::IIntelliAppAdapter>();
    if (!m_intelliAppAdapter) {
        APP_WARN("m_intelliAppAdapter is null\n");
    } else {
        openTrackInstance();
        APP_DEBUG("appdebug3 interTrackAttach\n");
        m_intelliAppAdapter->interTrackAttach(
            &CObjectDetectLinkageStrategy::zvopInterLocateOnResult, this, m_sceneType);
    }
    m_selectThread.createThread();
}

CObjectDetectLinkageStrategy::~CObjectDetectLinkageStrategy() {
    if (m_intelliAppAdapter) {
        m_intelliAppAdapter->interTrackDetach(
            &CObjectDetectLinkageStrategy::zvopInterLocateOnResult, m_sceneType);
        closeLocateInstance();
    }
    if (!m_selectThread.isThreadOver()) {
        // The thread waits on the event: woken, it sees the request to end.
        m_quit = true;
        RunEvent::set(&m_runEvent);
        m_selectThread.destroyThread();
    }
    m_lockTimer.stopAndWait();
    {
        Infra::CGuard guard(m_infoMutex);
        m_linkageInfoMap.clear();
    }
    RunEvent::destroy(&m_runEvent);
}

bool CObjectDetectLinkageStrategy::openTrackInstance() {
    APP_DEBUG("appdebug3 CObjectDetectLinkageStrategy::openTrackInstance\n");
    AppIntelli::TrackOpenRecord record{};
    record.size = sizeof(record);
    if (m_intelliAppAdapter) m_intelliAppAdapter->interTrackOpen(&record, m_sceneType);
    return true;
}

bool CObjectDetectLinkageStrategy::closeLocateInstance() {
    APP_DEBUG("appdebug3 CObjectDetectLinkageStrategy::closeTrackInstance\n");
    if (m_intelliAppAdapter) m_intelliAppAdapter->interTrackClose(m_sceneType);
    return true;
}

bool CObjectDetectLinkageStrategy::stop() {
    APP_DEBUG("appdebug3 CObjectDetectLinkageStrategy::stop\n");
    return true;
}

void CObjectDetectLinkageStrategy::initSupportRules() {
    m_supportRules.insert("TrafficJunction");
    m_supportRules.insert("HumanTrait");
}

void CObjectDetectLinkageStrategy::onActiveChanged() {}

void CObjectDetectLinkageStrategy::setVideoAnalyseModuleCfg(const Json::Value& module) {
    APP_INFO("appinfo CObjectDetectLinkageStrategy::setVideoAnalyseModuleCfg:%s\n",
             jsonStyled(module).c_str());
    Json::Value caps;
    CAppDefinition::instance()->getValue("ObjectDetect", caps);
    const Json::Value& location =
        jsonMember(jsonMember(jsonElement(caps, static_cast<Json::ArrayIndex>(m_mainChannel)),
                              "ObjectDetectLinkLocation"),
                   "LocateDirection");
    const bool supportBack = jsonMember(location, "SupportBack").isBool() &&
                             jsonMember(location, "SupportBack").asBool();
    const bool supportDup = jsonMember(location, "SupportRemoveDuplication").isBool() &&
                            jsonMember(location, "SupportRemoveDuplication").asBool();
    const Json::Value& wanted =
        jsonMember(jsonMember(module, "ObjectDetectLinkLocation"), "LocateDirection");
    m_snapBack = supportBack && jsonBool(jsonMember(wanted, "Back"));
    m_supportRemoveDuplication = supportDup && jsonBool(jsonMember(wanted, "RemoveDuplication"));
    APP_INFO(
        "appinfo supportSnapBack : %d, m_snapBack : %d, supportRemoveDuplication : %d, "
        "m_supportRemoveDuplication: %d\n",
        supportBack ? 1 : 0, m_snapBack.load() ? 1 : 0, supportDup ? 1 : 0,
        m_supportRemoveDuplication.load() ? 1 : 0);
}

void CObjectDetectLinkageStrategy::setLinkGroupCfg(const Json::Value& group) {
    APP_INFO("appinfo CObjectDetectLinkageStrategy::setLinkGroupCfg:%s\n",
             jsonStyled(group).c_str());
    int rect[4] = {0, 0, 8192, 8192};
    const Json::Value& region = jsonMember(jsonElement(jsonMember(group, "Slaver"), 0), "Region");
    if (region.isArray() && region.size() > 1) {
        rect[0] = jsonInt(jsonElement(region[0], 0));
        rect[1] = jsonInt(jsonElement(region[0], 1));
        rect[2] = jsonInt(jsonElement(region[1], 0));
        rect[3] = jsonInt(jsonElement(region[1], 1));
    }
    APP_INFO("appinfo -- control rect[%d, %d, %d, %d]\n", rect[0], rect[1], rect[2], rect[3]);
    // The latest group configuration is the control rectangle in force.
    Infra::CGuard guard(m_infoMutex);
    std::memcpy(m_controlRects, rect, sizeof rect);
}

void CObjectDetectLinkageStrategy::controlRect(int out[4]) {
    Infra::CGuard guard(m_infoMutex);
    std::memcpy(out, m_controlRects, sizeof m_controlRects);
}

unsigned CObjectDetectLinkageStrategy::getMainFPS() {
    if (m_masterFPS != 0) return m_masterFPS;
    unsigned fps = defaultMasterFps;
    Component::TComPtr<AppIntelli::IDevVideoAnalyse2> info =
        AppIntelli::getDevVideoAnalyse2(m_mainChannel);
    uint8_t record[AppIntelli::algorithmInfoSize] = {};
    if (info && info->getAlgorithmInfo(m_sceneType, record)) {
        uint32_t value = 0;
        std::memcpy(&value, record, sizeof value);
        fps = value;
    }
    m_masterFPS = fps;
    APP_INFO("appinfo channel[%d] getAlgorithmInfo FPS = %d\n", m_mainChannel,
             static_cast<int>(fps));
    return fps;
}

void CObjectDetectLinkageStrategy::onIntelliData(const Json::Value& data, Memory::CPacket* packet) {
    getMainFPS();
    const VideoAnalysePacket* result = linkageResultOf(packet);
    if (result == nullptr || result->events == nullptr) {
        APP_WARN("data or data->events is null\n");
        return;
    }
    if (result->eventNum == 0 || result->events[0].attribute != ANLS_EVENT_ATTR_LINKED) return;
    int processed = 0;
    updateObject(data, packet, processed);
    APP_INFO("processNumber[%d]\n", processed);
    RunEvent::set(&m_runEvent);
}

bool CObjectDetectLinkageStrategy::getDetectTargetMask(const Json::Value& data, unsigned eventIndex,
                                                       int& mask) {
    const Json::Value& event = jsonElement(jsonMember(data, "EventList"), eventIndex);
    if (jsonText(jsonMember(event, "Code")) != "HumanTrait" || !jsonHas(event, "DetailCameraSnap"))
        return false;
    const Json::Value& targets = jsonMember(jsonMember(event, "DetailCameraSnap"), "DetectTarget");
    for (Json::ArrayIndex i = 0; targets.isArray() && i < targets.size(); ++i) {
        const std::string t = jsonText(targets[i]);
        if (t == "human") mask |= 1;
        if (t == "face") mask |= 2;
    }
    return true;
}

bool CObjectDetectLinkageStrategy::updateObject(const Json::Value& data, Memory::CPacket* packet,
                                                int& processed) {
    const VideoAnalysePacket* result = linkageResultOf(packet);
    if (result == nullptr) return false;
    const uint32_t objectNum = result->objects != nullptr ? result->objectNum : 0;
    Infra::CGuard guard(m_infoMutex);
    APP_INFO("appinfo --- ready to upudate object\n");

    // Ageing: an object missing from more than ten results, or gone, leaves the map.
    for (auto it = m_linkageInfoMap.begin(); it != m_linkageInfoMap.end();) {
        const uint32_t id = it->first;
        const VideoAnalyseObject* found = nullptr;
        for (uint32_t i = 0; i < objectNum; ++i) {
            APP_INFO("appinfo --- new packet No.%d obj id[%d]\n", static_cast<int>(i),
                     static_cast<int>(result->objects[i].id));
            if (result->objects[i].id == id) {
                found = &result->objects[i];
                break;
            }
        }
        APP_INFO("appinfo --- find[%d] obj id[%d], action[%d]\n", found != nullptr ? 1 : 0,
                 static_cast<int>(id), found != nullptr ? found->released : -1);
        if (found == nullptr || found->released == objectActionRemove) it->second->addMissCount(1);
        if (it->second->getMissCount() > missedResultsMax ||
            (found != nullptr && found->released == objectActionDisappear))
            it = m_linkageInfoMap.erase(it);
        else
            ++it;
    }

    // Intake of the people seen in this result.
    for (uint32_t i = 0; i < objectNum; ++i) {
        const VideoAnalyseObject& o = result->objects[i];
        APP_INFO("appinfo --- No.%d obj id[%d], type[%d]\n", static_cast<int>(i),
                 static_cast<int>(o.id), o.kind);
        if ((o.y1 + o.y2) / 2 < 0 || o.kind != ANLS_OBJ_HUMAN ||
            o.released == objectActionDisappear) {
            APP_INFO("appinfo --- obj is not good, id[%d]\n", static_cast<int>(o.id));
            continue;
        }
        const PositionEntry entry{o.x1, o.y1, o.x2, o.y2, result->utc, extraOf(o)};
        auto it = m_linkageInfoMap.find(o.id);
        if (it == m_linkageInfoMap.end()) {
            std::shared_ptr<CObjectInfo> info = std::make_shared<CObjectInfo>();
            info->setObjectId(o.id);
            info->addPosition(entry);
            info->setAction(o.released);
            info->setObjectType(o.kind);
            m_linkageInfoMap[o.id] = info;
            APP_INFO("appinfo --- new packet No.%d obj id[%d], add map\n", static_cast<int>(i),
                     static_cast<int>(o.id));
        } else {
            if (!it->second->getTrackFlag()) it->second->addPosition(entry);
            it->second->addMissCount(-1);
            it->second->setAction(o.released);
            APP_INFO("appinfo --- new packet No.%d obj id[%d], update map\n", static_cast<int>(i),
                     static_cast<int>(o.id));
        }
    }

    // What the events say of their objects.
    for (uint32_t e = 0; e < result->eventNum; ++e) {
        const VideoAnalyseEvent& event = result->events[e];
        std::vector<uint32_t> ids;
        if (event.objNumOfEvent > 1 && event.objIds != nullptr)
            ids.assign(event.objIds, event.objIds + event.objNumOfEvent);
        else if (event.objNumOfEvent == 1)
            ids.push_back(event.objectId);
        int mask = 0;
        getDetectTargetMask(data, e, mask);
        for (uint32_t id : ids) {
            auto it = m_linkageInfoMap.find(id);
            if (it == m_linkageInfoMap.end()) continue;
            it->second->setEventValue(event.ruleId, event.ruleType);
            it->second->setDetectMask(mask);
            it->second->setEnableSnap(mask != 0);
        }
    }
    processed = static_cast<int>(m_linkageInfoMap.size());
    return true;
}

void CObjectDetectLinkageStrategy::selectObjThread(Infra::CThreadLite& thread) {
    while (thread.looping() && !m_quit) {
        RunEvent::wait(&m_runEvent);
        if (!thread.looping() || m_quit) break;
        MainSubLinkageInfo cur{};
        getCurLinkageInfo(cur);
        if (cur.status == locateLocked) continue;
        if (cur.status == locateRunning) {
            const uint32_t t = cur.tickCount;
            if (t < 3 * m_masterFPS.load()) {
                cur.tickCount = t + 1;
                setCurLinkageInfo(cur);
                APP_INFO("appinfo linkageInfo status: %d, id: %d, tickCount: %d\n", cur.status,
                         static_cast<int>(cur.objectId), static_cast<int>(t + 1));
                continue;
            }
        }
        std::shared_ptr<CObjectInfo> goal = getLocateGoal();
        if (!goal) {
            getCurLinkageInfo(cur);
            cur.status = locateIdle;
            setCurLinkageInfo(cur);
            continue;
        }
        if (sendLocateCommand(AppIntelli::locateActionLocate)) {
            getCurLinkageInfo(cur);
            APP_DEBUG("appdebug3 one locate start id:%u\n", cur.objectId);
            cur.status = locateRunning;
            setCurLinkageInfo(cur);
        } else {
            getCurLinkageInfo(cur);
            cur.status = locateIdle;
            setCurLinkageInfo(cur);
            APP_WARN("appwarn one locate start id:%u fail\n", cur.objectId);
        }
    }
}

std::shared_ptr<CObjectInfo> CObjectDetectLinkageStrategy::getLocateGoal() {
    int region[4];
    controlRect(region);
    for (int& v : region) v = toLinkageGrid(v);
    APP_INFO("appinfo rect[%d, %d, %d, %d]\n", region[0], region[1], region[2], region[3]);
    std::shared_ptr<CObjectInfo> obj = selectLocateObject(region);
    if (!obj) {
        APP_ERROR("apperror no obj locate\n");
        return nullptr;
    }
    const unsigned n = m_masterFPS;
    std::vector<PositionEntry> positions(n);
    const size_t k = n == 0 ? 0 : obj->getLastPositions(positions.data(), n);
    if (n == 0 || k < n) {
        APP_ERROR("apperror obj id[%d] count[%d] is less than m_masterFPS[%d]\n",
                  static_cast<int>(obj->getObjectId()), static_cast<int>(k), static_cast<int>(n));
        return nullptr;
    }
    MainSubLinkageInfo cur{};
    getCurLinkageInfo(cur);
    cur.sceneType = linkageSceneObjectDetect;
    cur.status = locateChosen;
    cur.tickCount = 0;
    cur.objectId = obj->getObjectId();
    cur.objectType = obj->getObjectType();
    const PositionEntry& last = positions[k - 1];
    const PositionEntry& ref = positions[k - n];
    cur.lastEntry = LinkageEntry{last.left, last.top, last.right, last.bottom, last.time};
    cur.refEntry = LinkageEntry{ref.left, ref.top, ref.right, ref.bottom, ref.time};
    APP_INFO(
        "appinfo --- sub[%d] will locate main[%d] object[%d], rect[%d %d %d %d], "
        "lastRect[%d %d %d %d]\n",
        m_subChannel, m_mainChannel, static_cast<int>(cur.objectId), cur.lastEntry.left,
        cur.lastEntry.top, cur.lastEntry.right, cur.lastEntry.bottom, cur.refEntry.left,
        cur.refEntry.top, cur.refEntry.right, cur.refEntry.bottom);
    setCurLinkageInfo(cur);
    return obj;
}

std::shared_ptr<CObjectInfo> CObjectDetectLinkageStrategy::selectLocateObject(const int region[4]) {
    Infra::CGuard guard(m_infoMutex);
    const unsigned fps = m_masterFPS;
    std::shared_ptr<CObjectInfo> best[4];
    int bestDistance[4] = {0, 0, 0, 0};
    for (const auto& entry : m_linkageInfoMap) {
        const std::shared_ptr<CObjectInfo>& obj = entry.second;
        PositionEntry p{};
        if (obj->getLastPositions(&p, 1) == 0) continue;
        const int cx = p.left + (p.right - p.left) / 2, cy = p.top + (p.bottom - p.top) / 2;
        APP_INFO("appinfo object[%d] center[%d, %d], mainRegion[%d, %d, %d, %d]\n",
                 static_cast<int>(entry.first), cx, cy, region[0], region[1], region[2], region[3]);
        if (cx < region[0] || cx > region[2] || cy < region[1] || cy > region[3]) continue;
        const bool track = obj->getTrackFlag();
        const size_t count = obj->getPositionCount();
        const int action = obj->getAction();
        APP_INFO("appinfo --- enbaleSnap[%d], trackFlag[%d], rectCount[%d], action[%d]\n",
                 obj->getEnableSnap() ? 1 : 0, track ? 1 : 0, static_cast<int>(count), action);
        if (track || count < fps || action == objectActionRemove) continue;
        int move[2] = {0, 0};
        obj->getNearDistanceByMove(move, 1024, 1024);
        const int cls = move[0];
        if (cls < 1 || cls > 3) continue;
        if (!best[cls] || move[1] < bestDistance[cls]) {
            best[cls] = obj;
            bestDistance[cls] = move[1];
        }
    }
    std::shared_ptr<CObjectInfo> chosen = best[2] ? best[2] : best[1];
    if (!chosen && m_snapBack) chosen = best[3];
    if (chosen) chosen->setTrackFlag(true);
    return chosen;
}

bool CObjectDetectLinkageStrategy::sendLocateCommand(int action) {
    MainSubLinkageInfo cur{};
    getCurLinkageInfo(cur);
    if (!m_intelliAppAdapter) return false;
    const int32_t rect[4] = {cur.lastEntry.left, cur.lastEntry.top, cur.lastEntry.right,
                             cur.lastEntry.bottom};
    LocateCommand command;
    fillLocateCommand(command, action, cur.objectId, rect, locateTimesNone);
    IntelliBlock block{};
    if (action == AppIntelli::locateActionLocate) {
        block.size = sizeof(block);
        block.function = AppIntelli::intelliBlockObjectDetect;
        block.enable = 1;
        std::strncpy(block.objectType, linkageObjectTypeText(cur.objectType),
                     sizeof block.objectType - 1);
        block.refRect[0] = cur.refEntry.left;
        block.refRect[1] = cur.refEntry.top;
        block.refRect[2] = cur.refEntry.right;
        block.refRect[3] = cur.refEntry.bottom;
        block.lastTime = cur.lastEntry.time;
        block.refTime = cur.refEntry.time;
        command.blockCount = 1;
        command.blocks = &block;
    }
    return m_intelliAppAdapter->interTrackLocate(&command, m_sceneType);
}

void CObjectDetectLinkageStrategy::getCurLinkageInfo(MainSubLinkageInfo& out) {
    Infra::CGuard guard(m_infoMutex);
    out = m_curLinkageInfo;
}

void CObjectDetectLinkageStrategy::setCurLinkageInfo(const MainSubLinkageInfo& in) {
    Infra::CGuard guard(m_infoMutex);
    m_curLinkageInfo = in;
}

int CObjectDetectLinkageStrategy::onLocateStatusResult(void*, const TrackResult* result) {
    if (result == nullptr) return 0;
    APP_DEBUG("appdebug3 onLocateStatusResult id:%u state:%u\n", result->objectId,
              static_cast<unsigned>(result->state));
    MainSubLinkageInfo cur{};
    getCurLinkageInfo(cur);
    if (result->state == AppIntelli::trackStateRecover && result->objectId == cur.objectId) {
        APP_INFO("appinfo recover status[%d], id[%u]\n", cur.status, result->objectId);
        cur.status = locateIdle;
        if (result->abnormalReason == 1) {
            APP_INFO("appinfo recover status[%d], id[%u], abnormalReason[%d]\n", 0,
                     result->objectId, 1);
            cur.status = locateLocked;
            if (!m_lockTimer.isStarted()) {
                m_lockTimer.start(
                    Infra::CTimer::Proc(&CObjectDetectLinkageStrategy::onTrackLockTimer, this),
                    linkageDelayMs(m_trackLocateUnlockTime.load()), 1000, 0, 60000);
            }
        }
        setCurLinkageInfo(cur);
    } else if (result->state == AppIntelli::trackStateFeatures && !m_lockTimer.isStarted()) {
        isDuplicate(result);
    } else if (result->state == AppIntelli::trackStatePoints && !m_lockTimer.isStarted() &&
               m_supportRemoveDuplication) {
        APP_DEBUG("appdebug3 onLocateStatusResult id:%u state:%u, support Eigenvalue\n",
                  result->objectId, static_cast<unsigned>(result->state));
        int32_t points[8];
        for (int i = 0; i < 4; ++i) {
            points[2 * i] = result->points[i][0];
            points[2 * i + 1] = result->points[i][1];
            APP_DEBUG("appdebug3 onLocateStatusResult id:%u state:%u, no.%d, points[%d, %d]\n",
                      result->objectId, static_cast<unsigned>(result->state), i, points[2 * i],
                      points[2 * i + 1]);
        }
        FeatureRegion region{4, points};
        getEigenvalue(cur.sceneType, region);
    }
    return 0;
}

void CObjectDetectLinkageStrategy::onTrackLockTimer(unsigned long) {
    APP_INFO("appinfo --- onTrackLockTimer!\n");
    MainSubLinkageInfo cur{};
    getCurLinkageInfo(cur);
    cur.status = locateIdle;
    setCurLinkageInfo(cur);
    if (m_lockTimer.isStarted()) m_lockTimer.stop(false);
}

int CObjectDetectLinkageStrategy::zvopInterLocateOnResult(void* handler, const TrackResult* result,
                                                          void* owner) {
    APP_DEBUG("appdebug3 zvopInterLocateOnResult handler:%p priv:%p id:%d state:%d\n", handler,
              owner, result != nullptr ? static_cast<int>(result->objectId) : -1,
              result != nullptr ? result->state : -1);
    if (owner == nullptr) {
        APP_DEBUG("appdebug3 pObjectDetectLinkageStrategy is null\n");
        return 0;
    }
    return static_cast<CObjectDetectLinkageStrategy*>(owner)->onLocateStatusResult(handler, result);
}

namespace {

// The scene-class name of an analyser type (first match), or null.
const char* analyserName(int analyserType) {
    const int index = Infra::getIndex(g_sceneTypeTable, analyserType);
    return index < 0 ? nullptr : g_sceneTypeTable[index].name;
}

}  // namespace

void CObjectDetectLinkageStrategy::getEigenvalue(int analyserType, FeatureRegion& region) {
    const char* name = analyserName(analyserType);
    if (name == nullptr) {
        APP_WARN("analyserType[%d] undefined\n", analyserType);
        return;
    }
    CAnalyser* analyser =
        CDevAnalyserResourceMgr::instance()->getRunningAnalyserAndLock(name, m_mainChannel);
    if (analyser == nullptr) {
        APP_WARN("appwarn getFeature() return fail, pAnalyser is NULL\n");
        return;
    }
    const bool ret = analyser->getFeature(&region, nullptr);
    analyser->leave();
    APP_INFO("appinfo getFeature() return ret[%d]\n", ret ? 1 : 0);
}

bool CObjectDetectLinkageStrategy::compareFeature(int analyserType, FeatureItemList& items,
                                                  FeatureCompareResult& out) {
    const char* name = analyserName(analyserType);
    if (name == nullptr) {
        APP_WARN("analyserType[%d] undefined\n", analyserType);
        return false;
    }
    CAnalyser* analyser =
        CDevAnalyserResourceMgr::instance()->getRunningAnalyserAndLock(name, m_mainChannel);
    if (analyser == nullptr) {
        APP_WARN("pAnalyser is NULL!\n");
        return false;
    }
    const bool ret = analyser->ftCmpProcess(nullptr, &items, &out);
    analyser->leave();
    return ret;
}

bool CObjectDetectLinkageStrategy::isDuplicate(const TrackResult* result) {
    const AppIntelli::LocateFeatureData* data = result != nullptr ? result->features : nullptr;
    if (data == nullptr || data->entries == nullptr || data->entryCount == 0) {
        APP_ERROR("apperror params invalid\n");
        return false;
    }
    std::vector<FeatureItem> items;
    const AppIntelli::LocateFeatureEntry& lastEntry = data->entries[data->entryCount - 1];
    for (unsigned i = 0; i < data->entryCount; ++i) {
        const AppIntelli::LocateFeatureEntry& e = data->entries[i];
        if (data->dataArea == nullptr || e.featureLength == 0) continue;
        items.push_back(
            FeatureItem{e.featureKind, e.featureLength, data->dataArea + e.featureOffset});
    }
    const int located[4] = {lastEntry.rect[0], lastEntry.rect[1], lastEntry.rect[2],
                            lastEntry.rect[3]};
    const int64_t locatedTime = lastEntry.time;

    int64_t id = -1;
    if (!items.empty()) {
        FeatureItemList list{static_cast<uint32_t>(items.size()), items.data()};
        FeatureCompareResult out{0, nullptr};
        if (compareFeature(m_sceneType, list, out)) {
            const int32_t score = out.count != 0 && out.pairs != nullptr ? out.pairs[1] : 0;
            id = comparedObjectId(out);
            if (id != -1) {
                APP_DEBUG("appdebug3 isDuplicate,ftCmpProcess() success id[%d],ftCmpScore[%d]\n",
                          static_cast<int>(id), score);
            } else {
                APP_ERROR("isDuplicate,ftCmpProcess() fail ftNum[%d],id[%d],ftCmpScore[%d]\n",
                          static_cast<int>(out.count),
                          out.count != 0 && out.pairs != nullptr ? out.pairs[0] : -1, score);
            }
        }
    }

    Infra::CGuard guard(m_infoMutex);
    APP_DEBUG("appdebug3 m_linkageInfoMap size:%zu\n", m_linkageInfoMap.size());
    std::shared_ptr<CObjectInfo> match;
    for (const auto& entry : m_linkageInfoMap) {
        const std::shared_ptr<CObjectInfo>& obj = entry.second;
        APP_DEBUG("appdebug3 isDuplicate,singleObjinfo:id(%u)trackFlag(%d),snapFlag(%d)\n",
                  entry.first, obj->getTrackFlag() ? 1 : 0, obj->getSnapFlag() ? 1 : 0);
        if (id > 0) {
            if (entry.first == static_cast<uint32_t>(id)) {
                APP_DEBUG("appdebug3 isDuplicate success Eigenvalue objectID[%d]\n",
                          static_cast<int>(id));
                match = obj;
                break;
            }
            continue;
        }
        if (located[0] == 0 && located[1] == 0 && located[2] == 0) break;
        PositionEntry p{};
        if (!obj->findPositionByTime(p, locatedTime)) continue;
        APP_DEBUG("appdebug3 isDuplicate rectL[%d %d],rectR[%d %d]\n", p.left, p.top, p.right,
                  p.bottom);
        const int rect[4] = {p.left, p.top, p.right, p.bottom};
        if (getDuplicateRatio(rect, located) > 0.75f) {
            APP_DEBUG("appdebug3 isDuplicate success Position mainID[%d]\n",
                      static_cast<int>(entry.first));
            match = obj;
            break;
        }
    }
    if (match) {
        if (match->getSnapFlag()) {
            APP_DEBUG("appdebug1 isDuplicate,snapFlag is true.objid:%d\n",
                      static_cast<int>(match->getObjectId()));
        } else {
            APP_DEBUG("appdebug1 isDuplicate,set trackFlag true.objid:%d\n",
                      static_cast<int>(match->getObjectId()));
            match->setSnapFlag(true);
            match->setTrackFlag(true);
        }
    }
    return true;
}

int64_t CObjectDetectLinkageStrategy::comparedObjectId(const FeatureCompareResult& out) {
    if (out.count == 0 || out.pairs == nullptr || out.pairs[1] <= featureScoreMin) return -1;
    return out.pairs[0];
}

float CObjectDetectLinkageStrategy::getDuplicateRatio(const int a[4], const int b[4]) {
    const int wa = std::abs(a[0] - a[2]), wb = std::abs(b[0] - b[2]), ha = std::abs(a[1] - a[3]);
    const int acx = (a[0] + a[2]) / 2, bcx = (b[0] + b[2]) / 2;
    const int acy = (a[1] + a[3]) / 2, bcy = (b[1] + b[3]) / 2;
    float ratio = 0.0f;
    if (std::abs(acx - bcx) < ((wa + wb) >> 1) && std::abs(acy - bcy) < (ha << 1)) {
        const int iw = std::min(a[2], b[2]) - std::max(a[0], b[0]);
        const int ih = std::min(a[3], b[3]) - std::max(a[1], b[1]);
        const float inter = static_cast<float>(iw) * static_cast<float>(ih);
        const int areaA = (a[2] - a[0]) * (a[3] - a[1]);
        const int areaB = (b[2] - b[0]) * (b[3] - b[1]);
        const float uni = static_cast<float>(areaA) + static_cast<float>(areaB) - inter;
        ratio = uni != 0.0f ? inter / uni : 0.0f;
    }
    APP_DEBUG("appdebug3 getDuplicateRatio ratio:%f\n", static_cast<double>(ratio));
    return ratio;
}

size_t CObjectDetectLinkageStrategy::objectCount() {
    Infra::CGuard guard(m_infoMutex);
    return m_linkageInfoMap.size();
}

std::shared_ptr<CObjectInfo> CObjectDetectLinkageStrategy::findObject(uint32_t id) {
    Infra::CGuard guard(m_infoMutex);
    auto it = m_linkageInfoMap.find(id);
    return it == m_linkageInfoMap.end() ? nullptr : it->second;
}

}  // namespace Intelli
}  // namespace Zorvan
