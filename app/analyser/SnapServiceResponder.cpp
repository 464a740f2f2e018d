#include "app/analyser/SnapServiceResponder.h"

#include <ctime>
#include <list>
#include <mutex>

#include "app/analyser/AnalyserCommon.h"
#include "app/analyser/RecordServices.h"
#include "app/config/JsonAccess.h"
#include "platform/components/PlatformInterfaces.h"
#include "shared/base/Guard.h"
#include "shared/base/Thread.h"

namespace Zorvan {
namespace Intelli {

namespace {
// Calls of result procedures in progress on this thread: a rule that detaches itself from
// inside its own procedure must not wait for that call.
thread_local int t_signalDepth = 0;

uint32_t utcNow() {
    return static_cast<uint32_t>(std::time(nullptr));
}
}  // namespace

// ---- CSnapResultSignal ----

CSnapResultSignal::CSnapResultSignal() : m_active(false), m_calls(0) {}

CSnapResultSignal::~CSnapResultSignal() {}

bool CSnapResultSignal::attach(const Proc& proc) {
    Infra::CGuard guard(m_mutex);
    if (m_active || proc.empty()) return false;
    m_proc = proc;
    m_active = true;
    return true;
}

bool CSnapResultSignal::detach(const Proc& proc, bool wait) {
    m_mutex.enter();
    if (!m_active || !(m_proc == proc)) {
        m_mutex.leave();
        return false;
    }
    m_active = false;
    m_proc = Proc();
    // A procedure whose object goes away must not be running on another thread.
    while (wait && m_calls > t_signalDepth) {
        m_mutex.leave();
        Infra::CThread::sleep(10);
        m_mutex.enter();
    }
    m_mutex.leave();
    return true;
}

void CSnapResultSignal::operator()(const Json::Value& group, const Json::Value& result) {
    Proc proc;
    {
        Infra::CGuard guard(m_mutex);
        if (!m_active) return;
        proc = m_proc;
        ++m_calls;
    }
    ++t_signalDepth;
    proc(group, result);
    --t_signalDepth;
    Infra::CGuard guard(m_mutex);
    --m_calls;
}

// ---- CSnapServiceResponder ----

CSnapServiceResponder* CSnapServiceResponder::instance() {
    static CSnapServiceResponder* responder = nullptr;
    static std::once_flag once;
    std::call_once(once, [] { responder = create(); });
    return responder;
}

CSnapServiceResponder* CSnapServiceResponder::create() {
    CSnapServiceResponder* responder = new CSnapServiceResponder;
    // The platform's services answer asynchronously; without one of them its results never come,
    // and the program runs on without them.
    if (auto snap = localComponent<AppIntelli::ISnapService>()) {
        responder->m_snapAttached = snap->attachResultProc(
            AppIntelli::ISnapService::ResultProc(&CSnapServiceResponder::onSnapResult, responder));
    } else {
        APP_ERROR("apperror ISnapService is missing, snapshot results are not received\n");
    }
    if (auto record = localComponent<AppIntelli::IIntelliRecordSvr>()) {
        responder->m_recordAttached =
            record->attachRecordResultProc(AppIntelli::IIntelliRecordSvr::ResultProc(
                &CSnapServiceResponder::onRecordResult, responder));
    } else {
        APP_ERROR("apperror IIntelliRecordSvr is missing, record results are not received\n");
    }
    return responder;
}

CSnapServiceResponder::CSnapServiceResponder()
    : m_timer("CSnapServiceResponder"), m_snapAttached(false), m_recordAttached(false) {}

CSnapServiceResponder::~CSnapServiceResponder() {
    detachServices();
    m_timer.stopAndWait();
}

void CSnapServiceResponder::detachServices() {
    if (m_snapAttached) {
        if (auto snap = localComponent<AppIntelli::ISnapService>())
            snap->detachResultProc(
                AppIntelli::ISnapService::ResultProc(&CSnapServiceResponder::onSnapResult, this));
        m_snapAttached = false;
    }
    if (m_recordAttached) {
        if (auto record = localComponent<AppIntelli::IIntelliRecordSvr>())
            record->detachRecordResultProc(AppIntelli::IIntelliRecordSvr::ResultProc(
                &CSnapServiceResponder::onRecordResult, this));
        m_recordAttached = false;
    }
}

bool CSnapServiceResponder::attachSnapRule(const std::string& name, const Proc& proc) {
    Infra::CGuard guard(m_signalMutex);
    if (m_signals.count(name) != 0) return false;
    SignalPtr signal = std::make_shared<CSnapResultSignal>();
    signal->attach(proc);
    m_signals[name] = signal;
    return true;
}

void CSnapServiceResponder::detachSnapRule(const std::string& name, const Proc& proc) {
    SignalPtr signal;
    {
        Infra::CGuard guard(m_signalMutex);
        auto it = m_signals.find(name);
        if (it == m_signals.end()) return;
        signal = it->second;
        m_signals.erase(it);
    }
    signal->detach(proc, true);
}

CSnapServiceResponder::SignalPtr CSnapServiceResponder::findSignal(const std::string& name) {
    Infra::CGuard guard(m_signalMutex);
    auto it = m_signals.find(name);
    return it == m_signals.end() ? SignalPtr() : it->second;
}

void CSnapServiceResponder::enableWaitTimer(size_t count) {
    if (count == 0) {
        if (m_timer.isStarted()) m_timer.stop();
    } else if (!m_timer.isStarted()) {
        m_timer.start(Infra::CTimer::Proc(&CSnapServiceResponder::onWaitTimer, this), 600000,
                      600000, 0, 60000);
    }
}

bool CSnapServiceResponder::addWaitGroup(uint32_t group, const std::string& ruleType,
                                         uint32_t timeOutSeconds) {
    GroupPtr record = std::make_shared<Json::Value>(Json::objectValue);
    (*record)["GroupID"] = group;
    (*record)["RuleType"] = ruleType;
    (*record)["TimeOut"] = timeOutSeconds;
    (*record)["UTC"] = utcNow();
    Infra::CGuard guard(m_waitMutex);
    m_waitGroups[group] = record;
    enableWaitTimer(m_waitGroups.size());
    return true;
}

void CSnapServiceResponder::releaseWaitGroup(uint32_t group) {
    Infra::CGuard guard(m_waitMutex);
    auto it = m_waitGroups.find(group);
    if (it == m_waitGroups.end()) return;
    m_waitGroups.erase(it);
    enableWaitTimer(m_waitGroups.size());
}

CSnapServiceResponder::GroupPtr CSnapServiceResponder::takeWaitGroup(const Json::Value& result) {
    const Json::Value& data = jsonMember(result, "Data");
    uint32_t group = jsonUInt(jsonMember(data, "GroupID"));
    const Json::Value& splitValue = jsonMember(data, "SplitRecord");
    bool split = splitValue.isBool() && splitValue.asBool();
    Infra::CGuard guard(m_waitMutex);
    auto it = m_waitGroups.find(group);
    if (it == m_waitGroups.end()) return GroupPtr();
    GroupPtr record = it->second;
    if (!split) m_waitGroups.erase(it);
    return record;
}

void CSnapServiceResponder::onSnapResult(const Json::Value& result) {
    GroupPtr record = takeWaitGroup(result);
    if (record && jsonHas(*record, "RuleType")) {
        std::string ruleType = jsonText(jsonMember(*record, "RuleType"));
        if (SignalPtr signal = findSignal(ruleType))
            (*signal)(*record, result);
        else
            APP_WARN("unexpected error, %s no signal\n", ruleType.c_str());
        return;
    }
    APP_WARN("unexpected error,infoPtr %s null\n", record ? "not" : "is");
}

void CSnapServiceResponder::onRecordResult(const Json::Value& result) {
    GroupPtr record = takeWaitGroup(result);
    if (record && jsonHas(*record, "RuleType")) {
        if (IRecordServices* records = recordServices())
            records->insertRecord(jsonText(jsonMember(*record, "RuleType")), result);
        return;
    }
    APP_WARN("unexpected error,infoPtr %s null\n", record ? "not" : "is");
}

void CSnapServiceResponder::onWaitTimer(unsigned long) {
    sweep(utcNow());
}

void CSnapServiceResponder::sweep(uint32_t nowUtc) {
    std::list<GroupPtr> expired;
    {
        Infra::CGuard guard(m_waitMutex);
        for (auto it = m_waitGroups.begin(); it != m_waitGroups.end();) {
            const Json::Value& record = *it->second;
            if (jsonHas(record, "TimeOut") && jsonHas(record, "UTC") &&
                static_cast<uint32_t>(jsonUInt(jsonMember(record, "UTC")) +
                                      jsonUInt(jsonMember(record, "TimeOut"))) < nowUtc) {
                APP_INFO("responder info: %u timeout\n", it->first);
                expired.push_back(it->second);
                it = m_waitGroups.erase(it);
            } else {
                ++it;
            }
        }
        if (!expired.empty()) enableWaitTimer(m_waitGroups.size());
    }
    for (const GroupPtr& record : expired) {
        std::string ruleType = jsonText(jsonMember(*record, "RuleType"));
        if (SignalPtr signal = findSignal(ruleType))
            (*signal)(*record, Json::Value());
        else
            APP_WARN("unexpected error, %s no signal\n", ruleType.c_str());
    }
}

size_t CSnapServiceResponder::waitGroupCount() {
    Infra::CGuard guard(m_waitMutex);
    return m_waitGroups.size();
}

}  // namespace Intelli
}  // namespace Zorvan
