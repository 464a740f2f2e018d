/*
 * Keeps the open snapshot tasks in a map by task number and runs a timer to find those that time
 * out. The map is touched only under m_mutex, and the erase paths first move a removed task into a
 * holder declared outside the locked block, so that it is released after the mutex is left. The
 * timer calls onTimer, which passes the current time to sweep; sweep takes out the expired tasks
 * and then tells the record service about them. The free functions at the end act on the
 * process-wide instance.
 */
#include "app/analyser/TaskMgr.h"

#include <list>
#include <string>

#include "app/analyser/AnalyserCommon.h"
#include "app/analyser/RecordServices.h"
#include "shared/base/Guard.h"
#include "shared/base/Time.h"

namespace Zorvan {
namespace Intelli {

CTaskMgr* CTaskMgr::instance() {
    static CTaskMgr manager;
    return &manager;
}

CTaskMgr::CTaskMgr() : m_timer("CSnapOutTimeMgr") {}

CTaskMgr::~CTaskMgr() {
    // Waits for a running callback, so that onTimer cannot work on members that are being
    // destroyed. The erase that follows finds the timer already stopped.
    if (m_timer.isStarted()) m_timer.stopAndWait();
    eraseTasks();
}

size_t CTaskMgr::size() {
    Infra::CGuard guard(m_mutex);
    return m_tasks.size();
}

void CTaskMgr::enableTimeOutTimer(size_t count) {
    if (count == 0) {
        // Stops without waiting: the caller holds m_mutex, and a sweep in progress may be blocked
        // on that mutex or may itself be the caller, so waiting here could deadlock.
        if (m_timer.isStarted()) m_timer.stop();
    } else if (!m_timer.isStarted()) {
        m_timer.start(Infra::CTimer::Proc(&CTaskMgr::onTimer, this), 1000, 1000, 0, 60000);
    }
}

bool CTaskMgr::addTask(const SnapTaskPtr& task) {
    SnapTaskPtr replaced;
    {
        Infra::CGuard guard(m_mutex);
        if (task) {
            // For a new number operator[] makes an empty slot and replaced stays null; for a
            // number in use the older task moves into replaced.
            SnapTaskPtr& slot = m_tasks[task->getHandler()];
            replaced.swap(slot);
            slot = task;
            enableTimeOutTimer(m_tasks.size());
        }
        APP_DEBUG("appdebug3 task size: %zu\n", m_tasks.size());
    }
    return true;  // a replaced task is released here, outside the lock
}

void CTaskMgr::eraseTask(const SnapTaskPtr& task) {
    if (!task) return;
    SnapTaskPtr removed;
    {
        Infra::CGuard guard(m_mutex);
        // The lookup goes by number alone, not by comparing the task objects.
        auto it = m_tasks.find(task->getHandler());
        if (it != m_tasks.end()) {
            removed.swap(it->second);
            m_tasks.erase(it);
        }
        APP_DEBUG("appdebug3 task size: %zu\n", m_tasks.size());
        enableTimeOutTimer(m_tasks.size());
    }
}

void CTaskMgr::eraseTask(uint32_t handler) {
    SnapTaskPtr removed;
    {
        Infra::CGuard guard(m_mutex);
        auto it = m_tasks.find(handler);
        if (it != m_tasks.end()) {
            removed.swap(it->second);
            m_tasks.erase(it);
        }
        APP_DEBUG("appdebug3 task size: %zu\n", m_tasks.size());
    }
}

void CTaskMgr::eraseTasks() {
    std::map<uint32_t, SnapTaskPtr> removed;
    {
        Infra::CGuard guard(m_mutex);
        removed.swap(m_tasks);
        enableTimeOutTimer(0);
        APP_DEBUG("appdebug3 task size: %zu\n", m_tasks.size());
    }
}

void CTaskMgr::eraseTasks(const SnapContext& context) {
    APP_DEBUG("appdebug3 CTaskMgr::eraseTasks enter: presetid[%d] type[%s]\n", context.presetId,
              context.sceneType.c_str());
    std::list<SnapTaskPtr> removed;
    {
        Infra::CGuard guard(m_mutex);
        for (auto it = m_tasks.begin(); it != m_tasks.end();) {
            if (it->second->getSnapContext() == context) {
                // The list takes its reference before the map entry goes, so the erase cannot be
                // what destroys the task.
                removed.push_back(it->second);
                it = m_tasks.erase(it);
            } else {
                ++it;
            }
        }
        APP_DEBUG("appdebug3 task size: %zu\n", m_tasks.size());
        enableTimeOutTimer(m_tasks.size());
    }
    APP_DEBUG("appdebug3 CTaskMgr::eraseTasks leave: presetid[%d] type[%s] erease task size[%zu]\n",
              context.presetId, context.sceneType.c_str(), removed.size());
}

bool CTaskMgr::findTasks(const Predicate& predicate, std::vector<SnapTaskPtr>& out, bool erase) {
    // Whatever out held before is released ahead of the lock; matches erased below live on in out.
    out.clear();
    Infra::CGuard guard(m_mutex);
    for (auto it = m_tasks.begin(); it != m_tasks.end();) {
        // An empty predicate matches nothing, so the map stays as it is and the result is false.
        if (!predicate.empty() && predicate(it->second)) {
            out.push_back(it->second);
            if (erase) {
                it = m_tasks.erase(it);
                continue;
            }
        }
        ++it;
    }
    enableTimeOutTimer(m_tasks.size());
    return !out.empty();
}

void CTaskMgr::printTaskinfo() {
    std::string text;
    {
        Infra::CGuard guard(m_mutex);
        text = "total:" + std::to_string(m_tasks.size());
        for (const auto& entry : m_tasks) text += " | " + std::to_string(entry.first);
    }
    APP_DEBUG("appdebug1 taskMgr info:%s\n", text.c_str());
}

void CTaskMgr::onTimer(unsigned long) {
    sweep(Infra::getCurrentMilliSecond());
}

void CTaskMgr::sweep(uint64_t nowMs) {
    std::list<SnapTaskPtr> timedOut;
    {
        Infra::CGuard guard(m_mutex);
        for (auto it = m_tasks.begin(); it != m_tasks.end();) {
            if (it->second->isTimeOut(nowMs)) {
                APP_WARN("appwarn task handler: %u timeout\n", it->first);
                timedOut.push_back(it->second);
                it = m_tasks.erase(it);
            } else {
                ++it;
            }
        }
        APP_DEBUG("appdebug3 task size: %zu\n", m_tasks.size());
        enableTimeOutTimer(m_tasks.size());
    }
    // Runs with the mutex released, as the record service is outside code. Without a service the
    // expired tasks are still released when the list goes.
    IRecordServices* records = recordServices();
    if (records == nullptr) return;
    for (const SnapTaskPtr& task : timedOut)
        records->dropGroupRecord(task->getSnapContext().channel, task->getHandler());
}

void eraseAllSnapTasks() {
    CTaskMgr::instance()->eraseTasks();
}

void eraseSnapTask(uint32_t handler) {
    CTaskMgr::instance()->eraseTask(handler);
}

void clearUnCompleteTask(const SnapContext& context) {
    APP_DEBUG("appdebug3 clearUnCompleteTask: channel[%u] presetId[%d] scence[%s]\n",
              static_cast<unsigned>(context.channel), context.presetId, context.sceneType.c_str());
    CTaskMgr::instance()->eraseTasks(context);
}

}  // namespace Intelli
}  // namespace Zorvan
