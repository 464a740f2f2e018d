/*
 * Keeps the running threads in a doubly linked list that runs through their own records, and
 * reports on them. A thread links itself in before its threadProc and out after it, so the reports
 * can read a listed record. The list is guarded by m_mutex; the reports take it first and then
 * each record's own lock, so code that holds a record's lock must not add or remove threads. The
 * manager is made on first use.
 */
#include "shared/base/ThreadManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shared/base/Guard.h"
#include "shared/base/InfraLog.h"
#include "shared/base/Thread.h"
#include "shared/base/ThreadInternal.h"
#include "shared/base/Time.h"
#include "shared/base/Version.h"

namespace Zorvan {
namespace Infra {

namespace {
ThreadManagerInternal* g_threadManager = nullptr;
ThreadManagerInternal* volatile g_retiredThreadManager =
    nullptr;  // kept for threads still ending at exit

CMutex& threadManagerCreationLock() {
    static CMutex* lock = new CMutex();  // outlives every thread that may still ask
    return *lock;
}
}  // namespace

ThreadManagerInternal* ThreadManagerInternal::instance() {
    if (g_threadManager == nullptr) {
        CGuard guard(threadManagerCreationLock());
        // Tested again under the lock, since another thread may have made the manager between the
        // first test and the lock.
        if (g_threadManager == nullptr) {
            g_threadManager = new ThreadManagerInternal();
            if (std::atexit(&ThreadManagerInternal::destroyAtExit) != 0)
                INFRA_INFO("atexit failed!\n");
        }
    }
    return g_threadManager;
}

void ThreadManagerInternal::destroyAtExit() {
    // Detached threads may still be running at exit and touch the manager: it stays (its memory
    // goes with the process), only the pointer is dropped so that nothing new registers.
    g_retiredThreadManager = g_threadManager;
    g_threadManager = nullptr;
}

ThreadManagerInternal::ThreadManagerInternal() : m_head(nullptr), m_mainThreadId(-1) {
    logLibName(5, "Infra", "this:%p CThreadManager::CThreadManager()>>>>>>>>>\n",
               static_cast<void*>(this));
    infraVersion().print();
}

ThreadManagerInternal::~ThreadManagerInternal() {}

// Records the id of the calling thread, so the main thread itself has to call it; until then the
// dump shows -1.
void ThreadManagerInternal::registerMainThread() {
    CGuard guard(m_mutex);
    m_mainThreadId = CThread::getCurrentThreadID();
}

void ThreadManagerInternal::addThread(ThreadInternal* thread) {
    CGuard guard(m_mutex);
    thread->m_prev = nullptr;
    thread->m_next = m_head;
    if (m_head != nullptr) m_head->m_prev = thread;
    m_head = thread;
}

void ThreadManagerInternal::removeThread(ThreadInternal* thread) {
    CGuard guard(m_mutex);
    // Without a predecessor the record is either the head or not listed; testing m_head keeps an
    // unlisted record from emptying the list.
    if (thread->m_prev != nullptr)
        thread->m_prev->m_next = thread->m_next;
    else if (m_head == thread)
        m_head = thread->m_next;
    if (thread->m_next != nullptr) thread->m_next->m_prev = thread->m_prev;
    thread->m_prev = thread->m_next = nullptr;
}

void ThreadManagerInternal::dumpThreads() {
    struct Row {
        char name[32];
        int id;
        int priority;
        bool timeout;
    };
    INFRA_INFO("Threads:\n");
    INFRA_INFO("               Name            TID  Prior State\n");
    INFRA_INFO("_______________________________________________________\n");
    // The thread rows are copied under the locks and logged after their release, so that threads
    // starting or ending are not held up by that output.
    std::vector<Row> rows;
    {
        CGuard guard(m_mutex);
        INFRA_INFO("%24s   %8d  %3d  %s\n", "Main", m_mainThreadId, 64, "Normal");
        uint64_t now = getCurrentMilliSecond();
        for (ThreadInternal* t = m_head; t != nullptr; t = t->m_next) {
            Row row;
            CGuard threadGuard(t->m_mutex);
            std::memcpy(row.name, t->m_name, sizeof row.name);
            row.id = t->m_threadId;
            row.priority = t->m_priority;
            // 0 means no deadline; a deadline of 1000 counts as passed from 1001 on.
            row.timeout = t->m_timeout != 0 && t->m_timeout < now;
            rows.push_back(row);
        }
    }
    for (const Row& row : rows)
        INFRA_INFO("%24s   %8u  %3u  %s\n", row.name, static_cast<unsigned>(row.id),
                   static_cast<unsigned>(row.priority), row.timeout ? "Timeout" : "Normal");
    INFRA_INFO("\n");
}

bool ThreadManagerInternal::getTimeoutThreads(std::string& text) {
    text.clear();
    bool found = false;
    CGuard guard(m_mutex);
    uint64_t now = getCurrentMilliSecond();
    for (ThreadInternal* t = m_head; t != nullptr; t = t->m_next) {
        CGuard threadGuard(t->m_mutex);
        if (t->m_timeout != 0 && t->m_timeout < now) {
            // Holds any int with its brackets: at most 13 characters and the NUL. Entries follow
            // each other without a separator, as in worker(1234)timer(1235).
            char id[16];
            std::snprintf(id, sizeof id, "(%d)", t->m_threadId.load());
            text += t->m_name;
            text += id;
            found = true;
        }
    }
    return found;
}

}  // namespace Infra
}  // namespace Zorvan
