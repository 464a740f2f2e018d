// Every open snapshot task of the process, by task number: rules find earlier tasks of an object
// or event group here, businesses drop their unfinished tasks, and a one-second timer
// ("CSnapOutTimeMgr") times out tasks that receive no further events while any task is held.
//
// Removed tasks are released after the manager mutex is left, so a task's destructor (which
// calls the responder and the snapshot service) never runs under it.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "app/analyser/IntelliSnap.h"
#include "shared/base/Function.h"
#include "shared/base/Mutex.h"
#include "shared/base/Timer.h"

namespace Zorvan {
namespace Intelli {

class CTaskMgr {
public:
    // Runs under the manager mutex; must not call back into the manager.
    typedef Infra::TFunction1<bool, const SnapTaskPtr&> Predicate;

    // The process-wide manager, created on first use and destroyed at exit.
    static CTaskMgr* instance();

    CTaskMgr();
    ~CTaskMgr();
    CTaskMgr(const CTaskMgr&) = delete;
    CTaskMgr& operator=(const CTaskMgr&) = delete;

    bool addTask(const SnapTaskPtr& task);
    void eraseTask(const SnapTaskPtr& task);
    // Leaves the timer to its next sweep.
    void eraseTask(uint32_t handler);
    void eraseTasks();
    void eraseTasks(const SnapContext& context);
    bool findTasks(const Predicate& predicate, std::vector<SnapTaskPtr>& out, bool erase);
    void printTaskinfo();
    // Timer procedure: sweep with the monotonic millisecond clock.
    void onTimer(unsigned long param);
    // The sweep at the given time: removes the timed-out tasks and winds down their recordings.
    void sweep(uint64_t nowMs);

    // Test views.
    size_t size();
    bool isTimerRunning() const { return m_timer.isStarted(); }

private:
    // Called with the mutex held.
    void enableTimeOutTimer(size_t count);

    std::map<uint32_t, SnapTaskPtr> m_tasks;
    Infra::CMutex m_mutex;
    Infra::CTimer m_timer;
};

// On the process-wide manager.
void eraseAllSnapTasks();
void eraseSnapTask(uint32_t handler);
void clearUnCompleteTask(const SnapContext& context);

}  // namespace Intelli
}  // namespace Zorvan
