// One process-wide watchdog ("TskMonitor") over the workers of every thread pool: a task that runs
// longer than the registered time-out is logged and reported through the registered callback.
#pragma once

#include <cstdint>

namespace zvpipe {

struct ThreadTimeoutInfo {
    uint32_t pid;
    uint32_t tid;
    uint64_t reserved0;
    const char* task_name;
    int32_t consumeMs;
    uint8_t reserved[136 - 28 - 4];
};
static_assert(sizeof(ThreadTimeoutInfo) == 136, "timeout report is 136 bytes");

struct ExceptCb {
    int32_t (*func)(void* cbCtx, ThreadTimeoutInfo* info);
    void* cbCtx;
    int32_t period_ms;
    int32_t timeout_ms;
    uint8_t reserved[136 - 24];
};
static_assert(sizeof(ExceptCb) == 136, "registration record is 136 bytes");

// Installs the callback (copied whole; period and time-out raised to at least 10 ms) and releases
// the monitor. Returns 0, or -1 for a null record.
int32_t RegisterExceptionCb(const ExceptCb* cb);

namespace internal {
struct MonitoredWorker;
void MonitorThreadInit();
// Under the monitor mutex: workers enter when their thread starts and leave before they are freed.
void MonitorAddWorker(void* worker);
void MonitorRemoveWorker(void* worker);
bool MonitorRunning();
}  // namespace internal

}  // namespace zvpipe
