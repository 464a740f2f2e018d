// The worker threads of a statistics service: each runs its pass, then waits its interval or
// until a stop. A stop only asks (the workers leave at once, woken); the next start joins them
// and starts new ones; the owner's destruction stops and joins.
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
    };

    explicit CStatThreads(std::vector<Worker> workers);
    ~CStatThreads();
    CStatThreads(const CStatThreads&) = delete;
    CStatThreads& operator=(const CStatThreads&) = delete;

    // Starts the workers that do not run (joining those that were asked to stop).
    void start();
    // Asks every worker to leave; returns at once.
    void requestStop();
    // Asks and joins.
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
