// The worker threads of a statistics service: each runs its pass, then waits its interval or
// until a stop. A stop wakes the workers and joins them (a worker that stops its own service only
// asks: the next start or the owner's destruction joins it), so that no ended thread is left
// behind when the program ends without destroying its services.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Zorvan {
namespace Intelli {

class CStatThreads {
public:
    struct Worker {
        std::function<void()> pass;
        std::function<int()> intervalSeconds;
        const char* name = nullptr;       // the thread's name (the kernel keeps 15 characters)
        const char* startLine = nullptr;  // logged as the thread is created
        const char* endLine = nullptr;    // logged as it leaves at a stop
        const char* failLine = nullptr;   // logged (error) when the thread cannot be created
    };
    // Every worker runs with real-time scheduling at the foundation's priority 64 (of 1..127,
    // 1 the highest); a process without the privilege runs it with normal scheduling.
    static const int priority = 64;

    explicit CStatThreads(std::vector<Worker> workers);
    ~CStatThreads();
    CStatThreads(const CStatThreads&) = delete;
    CStatThreads& operator=(const CStatThreads&) = delete;

    // Starts the workers that do not run (joining those that were asked to stop).
    void start();
    // Asks every worker to leave; returns at once.
    void requestStop();
    // Asks and joins (only asks on a worker's own thread).
    void stopAndJoin();

private:
    void loop(size_t index);

    std::vector<Worker> m_workers;
    std::vector<std::thread> m_threads;
    std::mutex m_lifeMutex;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};

}  // namespace Intelli
}  // namespace Zorvan
