#include "app/business/flowstat/StatThreads.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <string>
#include <system_error>

#include "app/analyser/FrameworkLog.h"

namespace Zorvan {
namespace Intelli {

namespace {
thread_local const CStatThreads* t_running = nullptr;  // the threads a worker belongs to

// The foundation's real-time policy for a priority of 1..127 (1 the highest), on the calling
// thread; refused (no privilege) it keeps the normal policy.
void useRealTimePolicy(int priority) {
    const int most = sched_get_priority_max(SCHED_FIFO);
    const int least = sched_get_priority_min(SCHED_FIFO);
    sched_param param{};
    param.sched_priority = most + (priority - 1) * (most - least) / -126;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}
}  // namespace

CStatThreads::CStatThreads(std::vector<Worker> workers)
    : m_workers(std::move(workers)), m_threads(m_workers.size()) {}

CStatThreads::~CStatThreads() {
    stopAndJoin();
}

void CStatThreads::start() {
    std::lock_guard<std::mutex> life(m_lifeMutex);
    bool stopping;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        stopping = m_stop;
    }
    if (stopping) {
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            if (t.joinable()) t.join();
    }
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stop = false;
    }
    for (size_t i = 0; i < m_threads.size(); ++i) {
        if (m_threads[i].joinable()) continue;
        if (m_workers[i].startLine != nullptr) APP_INFO("%s\n", m_workers[i].startLine);
        try {
            m_threads[i] = std::thread(&CStatThreads::loop, this, i);
        } catch (const std::system_error&) {
            if (m_workers[i].failLine != nullptr) APP_ERROR("%s\n", m_workers[i].failLine);
        }
    }
}

void CStatThreads::requestStop() {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
}

void CStatThreads::stopAndJoin() {
    // A worker that stops its own service is left to the next start or the destruction.
    if (t_running == this) return requestStop();
    std::lock_guard<std::mutex> life(m_lifeMutex);
    requestStop();
    for (std::thread& t : m_threads)
        if (t.joinable()) t.join();
}

void CStatThreads::loop(size_t index) {
    t_running = this;
    useRealTimePolicy(priority);
    const Worker& worker = m_workers[index];
    if (worker.name != nullptr)
        pthread_setname_np(pthread_self(), std::string(worker.name).substr(0, 15).c_str());
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        lock.unlock();
        worker.pass();
        const int seconds = worker.intervalSeconds();
        lock.lock();
        m_wake.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_stop; });
    }
    if (worker.endLine != nullptr) APP_INFO("%s\n", worker.endLine);
}

}  // namespace Intelli
}  // namespace Zorvan
