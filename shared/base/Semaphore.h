// A counting semaphore (process-private).
#pragma once

namespace Zorvan {
namespace Infra {

struct SemaphoreInternal;

class CSemaphore {
public:
    explicit CSemaphore(int initialCount = 0);
    ~CSemaphore();
    CSemaphore(const CSemaphore&) = delete;
    CSemaphore& operator=(const CSemaphore&) = delete;

    // Waits until a count can be taken; 0.
    int pend();
    // Tries every 10 ms, (timeout + 9) / 10 waits in all; 0 when a count was taken, -1 on time-out.
    int pend(unsigned int timeoutMs);
    // Adds one; 0, or -1 when the system refuses.
    int post();
    // Takes one without waiting; 0, or -1 when the count is 0.
    int tryPend();

private:
    SemaphoreInternal* m_internal;
};

}  // namespace Infra
}  // namespace Zorvan
