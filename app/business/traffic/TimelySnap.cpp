#include "app/business/traffic/TimelySnap.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "app/analyser/Analyser.h"
#include "app/analyser/AnalyserCommon.h"
#include "app/analyser/DevAnalyserResourceMgr.h"
#include "app/analyser/FrameworkLog.h"
#include "app/analyser/TaskMgr.h"
#include "app/business/traffic/SplitGroup.h"
#include "app/config/ExtConfigAccess.h"
#include "app/config/JsonAccess.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

namespace {

const char* const kSnapModeConfig = "TrafficIllegalSnapMode";
const char* const kTrafficIllegal = "TrafficIllegal";

bool isTimedElement(const Json::Value& element) {
    const Json::Value& mode = jsonMember(element, "SnapMode");
    return mode.isInt() && mode.asInt() == 2;
}

}  // namespace

CTimelySnap* CTimelySnap::instance() {
    static std::mutex* mutex = new std::mutex;
    // Looked at once without the mutex: an atomic, so the first look never races the creation.
    static std::atomic<CTimelySnap*> snap{nullptr};
    if (snap != nullptr) return snap;
    std::lock_guard<std::mutex> guard(*mutex);
    if (snap == nullptr) snap = new CTimelySnap;  // lives until the process ends
    return snap;
}

CTimelySnap::CTimelySnap()
    : m_thread(new Infra::CThreadLite(Infra::CThreadLite::ThreadProc(&CTimelySnap::runThread, this),
                                      "TimelySnap", 64, Infra::CThread::policyNormal, 0)),
      m_configMgr(AppIntelli::getExtConfigMgr()),
      m_snapTimeout(30) {
    if (!m_configMgr) return;
    // The configuration in force at start is only taken over: no task belonged to a timed
    // channel before.
    applySnapModeCfg(AppIntelli::getCurrentConfig(m_configMgr, kSnapModeConfig), false);
    m_configMgr->attach(kSnapModeConfig,
                        AppIntelli::IExtConfigMgr::Proc(&CTimelySnap::onSnapModeCfg, this), this);
}

CTimelySnap::~CTimelySnap() {
    if (m_configMgr)
        m_configMgr->detach(kSnapModeConfig,
                            AppIntelli::IExtConfigMgr::Proc(&CTimelySnap::onSnapModeCfg, this),
                            this);
    m_configMgr = Component::TComPtr<AppIntelli::IExtConfigMgr>();
    m_thread.reset();
}

bool CTimelySnap::isTimelySnapRule(int channel, const std::string& ruleType) {
    return ruleType.compare(0, 14, "TrafficParking") == 0 && isTimelyChannel(channel);
}

bool CTimelySnap::isTimelyChannel(int channel) {
    Infra::CGuard guard(m_cfgMutex);
    if (channel < 0) return false;
    return isTimedElement(jsonElement(m_snapModeCfg, static_cast<Json::ArrayIndex>(channel)));
}

void CTimelySnap::onSnapModeCfg(const char*, const std::shared_ptr<Json::Value>& config) {
    applySnapModeCfg(config, true);
}

void CTimelySnap::applySnapModeCfg(const std::shared_ptr<Json::Value>& config, bool drop) {
    static const Json::Value null;
    const Json::Value& value = config ? *config : null;
    APP_WARN("onSnapModeCfg %s\n", jsonStyled(value).c_str());
    if (value.isArray()) {
        {
            Infra::CGuard guard(m_cfgMutex);
            m_snapModeCfg = value;
        }
        for (const Json::Value& element : value) {
            if (isTimedElement(element)) {
                startThread();
                return;
            }
        }
    }
    stopThread();
    if (!drop) return;
    eraseAllSnapTasks();
    CSplitGroup::instance()->clear();
}

void CTimelySnap::startThread() {
    APP_INFO("start timely snap thread\n");
    if (m_thread->isThreadOver()) m_thread->createThread();
}

void CTimelySnap::stopThread() {
    if (!m_thread->isThreadOver()) m_thread->cancelThread();
    APP_INFO("stop timely snap thread\n");
    while (!m_thread->isThreadOver()) {
        APP_INFO("wait timely snap thread stop\n");
        Infra::CThread::sleep(50);
    }
    std::vector<uint32_t> ids;
    {
        Infra::CGuard guard(m_mutex);
        for (const auto& entry : m_objects) ids.push_back(entry.first);
        for (const auto& entry : m_objects2) ids.push_back(entry.first);
        m_objects.clear();
        m_objects2.clear();
        m_snapping.clear();
    }
    for (uint32_t id : ids) eraseSnapTask(id);
}

void CTimelySnap::addObject(const TimelyObject& object, bool second) {
    Infra::CGuard guard(m_mutex);
    (second ? m_objects2 : m_objects)[object.objectId] = object;
}

void CTimelySnap::tourCommand(const Component::TComPtr<PTZ::IPtzIntelliAppMgr>& ptz, int command) {
    if (ptz) ptz->intelliTourControl(0, command);
}

void CTimelySnap::runThread(Infra::CThreadLite& thread) {
    APP_INFO("thread run\n");
    auto ptz = localComponent<PTZ::IPtzIntelliAppMgr>();
    CycleState state;
    while (thread.looping()) {
        if (state.needReset) {
            state = CycleState();
            tourCommand(ptz, PTZ::INTELLI_TOUR_RESTOREPOS_AND_CONTINUE);
            APP_DEBUG("appdebug1 bNeedResetPtzStatus INTELLI_TOUR_RESTOREPOS_AND_CONTINUE\n");
        }
        Infra::CThread::sleep(500);
        if (!thread.looping()) break;
        runCycle(static_cast<uint64_t>(std::time(nullptr)), state, ptz);
    }
    if (state.pause) {
        state = CycleState();
        tourCommand(ptz, PTZ::INTELLI_TOUR_RESTOREPOS_AND_CONTINUE);
        APP_DEBUG(
            "appdebug1 bNeedResetPtzStatus INTELLI_TOUR_RESTOREPOS_AND_CONTINUE, thread exit, "
            "NeedResetPtzStatus\n");
    }
    APP_INFO("thread stop\n");
}

void CTimelySnap::runCycle(uint64_t now, CycleState& state,
                           const Component::TComPtr<PTZ::IPtzIntelliAppMgr>& ptz) {
    Infra::CGuard guard(m_mutex);
    if (m_objects.empty() && m_objects2.empty()) {
        state.needReset = state.pause;
        APP_DEBUG("appdebug1 bNeedResetPtzStatus %u,objects_size 0, bPause %d\n",
                  state.needReset ? 1u : 0u, state.pause ? 1 : 0);
        return;
    }
    if (!m_snapping.empty()) {
        auto first = m_snapping.begin();
        if (now > first->second && now - first->second > m_snapTimeout) {
            APP_WARN("snap time out, groupID[%u] currentUtc[%lu] snapTime[%lu]\n", first->first,
                     static_cast<unsigned long>(now), static_cast<unsigned long>(first->second));
            auto it = m_objects2.find(first->first);
            if (it != m_objects2.end()) {
                it->second.snapState = 0;
            } else {
                it = m_objects.find(first->first);
                if (it != m_objects.end()) it->second.snapState = 0;
            }
            m_snapping.erase(first);
        }
        APP_DEBUG("appdebug1 bNeedResetPtzStatus %u,m_bRunTimelySnap %zu, bPause %d\n",
                  state.needReset ? 1u : 0u, m_snapping.size(), state.pause ? 1 : 0);
        return;
    }
    state.needReset = state.pause;
    processTable(m_objects2, now, state, ptz);
    if (!state.pause) processTable(m_objects, now, state, ptz);
}

void CTimelySnap::processTable(std::map<uint32_t, TimelyObject>& table, uint64_t now,
                               CycleState& state,
                               const Component::TComPtr<PTZ::IPtzIntelliAppMgr>& ptz) {
    uint32_t due = 0;
    bool found = false;
    for (const auto& entry : table) {
        const TimelyObject& o = entry.second;
        const uint64_t age = now >= o.utc ? now - o.utc : 0;
        APP_DEBUG(
            "appdebug3 delay[%d], timeInterval[%u], currentUtc[%lu], object.utc[%u], u[%lu], "
            "time[%lu]\n",
            o.snapState, o.interval, static_cast<unsigned long>(now), o.utc,
            static_cast<unsigned long>(age), static_cast<unsigned long>(age));
        if (!found && o.snapState == 0 && now >= o.utc && age >= o.interval) {
            due = entry.first;
            found = true;
        }
    }
    if (found) {
        auto it = table.find(due);
        if (analyserRunning(it->second.channel)) {
            if (!state.pause) {
                m_mutex.leave();
                tourCommand(ptz, PTZ::INTELLI_TOUR_RECORDPOS_AND_PAUSE);
                m_mutex.enter();
                state.pause = true;
                APP_DEBUG("appdebug3 bNeedResetPtzStatus INTELLI_TOUR_RECORDPOS_AND_PAUSE\n");
                it = table.find(due);  // the table may have changed meanwhile
            }
            if (it != table.end()) {
                if (setSnap(it->second)) {
                    it->second.snapState = 1;
                    m_snapping[due] = now;
                    state.needReset = false;
                } else {
                    APP_WARN("CTimelySnap setSnap failed,ret[%d]\n", 0);
                    state.needReset = true;
                }
            }
        }
    }
    APP_DEBUG("appdebug3 bNeedResetPtzStatus %u,m_bRunTimelySnap %zu, bPause %d\n",
              state.needReset ? 1u : 0u, m_snapping.size(), state.pause ? 1 : 0);
}

bool CTimelySnap::analyserRunning(int channel) {
    CAnalyser* analyser =
        CDevAnalyserResourceMgr::instance()->getRunningAnalyserAndLock(kTrafficIllegal, channel);
    if (analyser == nullptr) return false;
    bool running = analyser->isRunning();
    analyser->leave();
    return running;
}

void CTimelySnap::ptzTarget(const TimelyObject& object, int32_t& pan, int32_t& tilt,
                            int32_t& zoom) {
    switch (object.mode) {
        case 1:
            pan = object.panB;
            tilt = object.tiltB;
            zoom = object.zoomB;
            break;
        case 2:
            pan = object.panA;
            tilt = object.tiltA;
            zoom = object.zoomB + object.zoomRatio * (object.zoomA - object.zoomB) / 10;
            break;
        default:
            pan = object.panA;
            tilt = object.tiltA;
            zoom = object.zoomA;
            break;
    }
}

bool CTimelySnap::setSnap(const TimelyObject& object) {
    CAnalyser* analyser = CDevAnalyserResourceMgr::instance()->getRunningAnalyserAndLock(
        kTrafficIllegal, object.channel);
    if (analyser == nullptr) {
        APP_ERROR("analyser is null!\n");
        return false;
    }
    if (!analyser->isRunning()) {
        APP_ERROR("analyser not running!\n");
        analyser->leave();
        return false;
    }
    AnalyseObjectCommand command;
    std::memset(&command, 0, sizeof command);
    command.count = 1;
    command.position[0] = object.position[0];
    command.position[1] = object.position[1];
    command.type = 2;
    command.mode = static_cast<uint8_t>(object.mode);
    std::memcpy(command.uuid, object.uuid, sizeof command.uuid);
    command.value0 = object.value0;
    command.value1 = object.value1;
    ptzTarget(object, command.pan, command.tilt, command.zoom);
    char uuid[sizeof object.uuid + 1] = {};
    std::memcpy(uuid, object.uuid, sizeof object.uuid);
    APP_DEBUG("appdebug3 setSnap object:%u uuid:%s ptz %d,%d,%d\n", object.objectId, uuid,
              command.pan, command.tilt, command.zoom);
    bool ok = analyser->setAnalyseObject(&command, 1);
    analyser->leave();
    return ok;
}

size_t CTimelySnap::objectCount() {
    Infra::CGuard guard(m_mutex);
    return m_objects.size() + m_objects2.size();
}

size_t CTimelySnap::snappingCount() {
    Infra::CGuard guard(m_mutex);
    return m_snapping.size();
}

bool CTimelySnap::isThreadRunning() {
    return !m_thread->isThreadOver();
}

}  // namespace Intelli
}  // namespace Zorvan
