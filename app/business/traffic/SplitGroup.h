// The process-wide holder of snapshot tasks whose record is split from their snapshot group: the
// tasks wait here per group key until they time out, and a task that times out has its event
// record stopped and deleted by its channel's record manager. The timer "SplitGroupTimer" (every
// five seconds) runs the expiry while any group is held. The whole holder is dropped when the
// snapshot configuration changes and when the timed-snapshot mode is switched off.
//
// The lock guards the group table and the timer's start and stop; the record managers are called
// and dropped tasks released after it is left.
#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "app/analyser/IntelliSnap.h"
#include "shared/base/Mutex.h"
#include "shared/base/Timer.h"

namespace Zorvan {
namespace Intelli {

class CSplitGroup {
public:
    typedef std::map<int32_t, std::list<SnapTaskPtr>> GroupTable;

    // Created on first use; lives until the process ends.
    static CSplitGroup* instance();

    CSplitGroup();
    ~CSplitGroup();
    CSplitGroup(const CSplitGroup&) = delete;
    CSplitGroup& operator=(const CSplitGroup&) = delete;

    // 0 stops the timer; any other count starts it when it does not run (5000 ms, every
    // 5000 ms).
    void updateTimer(size_t groupCount);
    // Drops every group and its tasks.
    void clear();
    // Holds the task under the group key (and starts the timer).
    void addTask(int32_t group, const SnapTaskPtr& task);
    void onTimer(unsigned long param);
    // The expiry at the given monotonic time in milliseconds.
    void expire(uint64_t nowMs);

    // Test views.
    size_t groupCount();
    size_t taskCount(int32_t group);
    bool isTimerRunning() const { return m_timer.isStarted(); }

private:
    Infra::CMutex m_mutex;
    Infra::CTimer m_timer;
    GroupTable m_groups;
};

}  // namespace Intelli
}  // namespace Zorvan
