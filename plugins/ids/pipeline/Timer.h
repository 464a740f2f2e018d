// Timers on one process-wide two-level timing wheel (2 ms tick, 512 work slots, 64 assistant
// slots).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

struct ZVIVS_SDK_Osa_ThrObj;

namespace zvpipe {

struct TimerTask {
    uint64_t id = 0;
    std::function<void()> callback;
    uint64_t interval_ms = 0;
    uint64_t work_slot = 0;
    uint64_t next_fire_ms = 0;
    int64_t accumulated_error_ns = 0;
    int64_t last_start_ns = 0;
    std::mutex lock;
    // Set by Stop before it takes the lock: a body that sees it runs nothing and does not come
    // back, so a periodic timer whose slow callback keeps the lock busy lets Stop in at once.
    std::atomic<bool> cancelled{false};
};

class TimingWheel {
public:
    static constexpr uint64_t kWorkSlots = 512;
    static constexpr uint64_t kAssistSlots = 64;
    static constexpr uint64_t kTickMs = 2;

    TimingWheel() = default;
    ~TimingWheel();
    TimingWheel(const TimingWheel&) = delete;
    TimingWheel& operator=(const TimingWheel&) = delete;

    int AddTask(const std::shared_ptr<TimerTask>& task, uint64_t current_index);
    void Start();
    void Shutdown();
    uint64_t work_index() const { return work_index_.load(std::memory_order_acquire); }
    uint64_t tick_count() const { return tick_count_.load(); }
    bool OnTickThread() const { return std::this_thread::get_id() == tick_thread_id_.load(); }
    // The OS-layer thread object of the tick thread while the wheel runs.
    ZVIVS_SDK_Osa_ThrObj* tick_thread() const { return tick_thread_.load(); }

    // Where a task of the given delay goes from work index c: {assistant?, slot}.
    struct Placement {
        bool assistant;
        uint64_t slot;
        uint64_t work_slot;
    };
    Placement Place(uint64_t delay_ms, uint64_t c, uint64_t assist_index) const;

private:
    struct Entry {
        std::weak_ptr<TimerTask> task;
        TimerTask* address;
    };
    struct Slot {
        std::mutex mutex;
        std::list<Entry> entries;
    };
    static void* TickEntry(void* arg);
    void TickLoop();
    void Tick();
    void Cascade(uint64_t slot);

    std::atomic<bool> running_{false};
    std::atomic<uint64_t> tick_count_{0};
    std::mutex wheel_mutex_;
    Slot work_[kWorkSlots];
    Slot assist_[kAssistSlots];
    std::atomic<uint64_t> work_index_{0};
    std::mutex work_index_mutex_;
    uint64_t assist_index_ = 0;
    std::mutex assist_index_mutex_;
    std::atomic<ZVIVS_SDK_Osa_ThrObj*> tick_thread_{nullptr};
    std::atomic<std::thread::id> tick_thread_id_{};
    // Set by the tick thread as it leaves its loop.
    std::atomic<bool> tick_exited_{false};
};

struct TimerOptions {
    TimingWheel* wheel = nullptr;
    uint32_t interval_ms = 0;
    std::function<void()> callback;
    bool one_shot = false;
};

class Timer {
public:
    explicit Timer(const TimerOptions& options);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // No callback of this timer runs once Stop has returned. A callback must not stop its own
    // timer.
    void Start();
    void Stop();
    bool InitTimerTask();
    uint64_t id() const { return id_; }
    // The delay after a periodic run, from its duration and the lateness summed so far.
    static uint64_t NextFireMs(uint64_t interval_ms, int64_t exec_ms, int64_t accumulated_error_ns);
    // The books of one periodic run that started and ended at these steady-clock times (ns):
    // the lateness summed so far, the start kept for the next run and the next delay.
    static void RecordRun(TimerTask& task, int64_t start_ns, int64_t end_ns);

private:
    uint64_t id_;
    TimingWheel* wheel_;
    uint32_t interval_ms_;
    std::function<void()> callback_;
    bool one_shot_;
    std::shared_ptr<TimerTask> task_;
    std::atomic<bool> running_{false};
};

// A callback every so many milliseconds on the shared wheel; the wheel lives while any of these do.
class TimerUtil {
public:
    TimerUtil(uint32_t interval_ms, std::function<void()> callback, bool one_shot = false);
    ~TimerUtil();
    TimerUtil(const TimerUtil&) = delete;
    TimerUtil& operator=(const TimerUtil&) = delete;
    void StartTimer();
    void StopTimer();
    // The shared wheel, or none while no TimerUtil lives.
    static TimingWheel* SharedWheel();

private:
    std::unique_ptr<Timer> timer_;
    bool started_ = false;
};

}  // namespace zvpipe
