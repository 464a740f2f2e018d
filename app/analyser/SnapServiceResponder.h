// The program's single receiver of the platform's snapshot and record service results. It keeps
// the snapshot groups that rules announced (which rule waits for each and how long), routes each
// snapshot result to the rule registered under the group's rule type, hands record results to the
// database manager and tells a rule when one of its groups has waited too long ("onSnapFinished"
// with a null result). Expired groups are swept every ten minutes ("CSnapServiceResponder").
//
// The wait mutex and the signal mutex are never held together, and neither while a rule is called.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "shared/base/Function.h"
#include "shared/base/Mutex.h"
#include "shared/base/Timer.h"

namespace Zorvan {
namespace Intelli {

// A one-slot signal whose emit runs the procedure outside the signal's mutex; detach with wait
// blocks until a call on another thread has returned.
class CSnapResultSignal {
public:
    typedef Infra::TFunction2<void, const Json::Value&, const Json::Value&> Proc;

    CSnapResultSignal();
    ~CSnapResultSignal();
    CSnapResultSignal(const CSnapResultSignal&) = delete;
    CSnapResultSignal& operator=(const CSnapResultSignal&) = delete;

    // False when the slot is taken.
    bool attach(const Proc& proc);
    bool detach(const Proc& proc, bool wait);
    void operator()(const Json::Value& group, const Json::Value& result);

private:
    Infra::CMutex m_mutex;
    Proc m_proc;
    bool m_active;
    int m_calls;
};

class CSnapServiceResponder {
public:
    typedef CSnapResultSignal::Proc Proc;
    typedef std::shared_ptr<CSnapResultSignal> SignalPtr;
    typedef std::shared_ptr<Json::Value> GroupPtr;

    // Created on first use; lives until the process ends.
    static CSnapServiceResponder* instance();
    // Constructs one and attaches it to the snapshot and record services (when they exist).
    static CSnapServiceResponder* create();
    ~CSnapServiceResponder();
    CSnapServiceResponder(const CSnapServiceResponder&) = delete;
    CSnapServiceResponder& operator=(const CSnapServiceResponder&) = delete;

    bool attachSnapRule(const std::string& name, const Proc& proc);
    void detachSnapRule(const std::string& name, const Proc& proc);
    SignalPtr findSignal(const std::string& name);
    bool addWaitGroup(uint32_t group, const std::string& ruleType, uint32_t timeOutSeconds);
    void releaseWaitGroup(uint32_t group);
    // The pending record of the result's group, removed unless the result says "SplitRecord".
    GroupPtr takeWaitGroup(const Json::Value& result);
    void onSnapResult(const Json::Value& result);
    void onRecordResult(const Json::Value& result);
    void onWaitTimer(unsigned long param);
    // The expiry sweep at the given calendar time (seconds since 1970, UTC).
    void sweep(uint32_t nowUtc);

    // Test views.
    size_t waitGroupCount();
    bool isWaitTimerRunning() const { return m_timer.isStarted(); }

private:
    CSnapServiceResponder();
    // Called with the wait mutex held.
    void enableWaitTimer(size_t count);
    void detachServices();

    Infra::CTimer m_timer;
    Infra::CMutex m_waitMutex;
    std::map<uint32_t, GroupPtr> m_waitGroups;
    Infra::CMutex m_signalMutex;
    std::map<std::string, SignalPtr> m_signals;
    bool m_snapAttached;
    bool m_recordAttached;
};

}  // namespace Intelli
}  // namespace Zorvan
