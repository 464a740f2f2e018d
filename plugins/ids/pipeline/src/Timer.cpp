#include "plugins/ids/pipeline/Timer.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <chrono>
#include <cmath>
#include <new>

#include "plugins/common/os/zvivs_osa_thr.h"
#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/Rate.h"

namespace zvpipe {
namespace {

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t RoundNsToMs(int64_t ns) {
    return (int64_t)std::llround((double)ns / 1e6);
}

std::atomic<uint32_t> g_timer_ids{0};

// One wheel per process, made with the first TimerUtil and freed with the last.
struct WheelHolder {
    std::mutex mutex;
    std::unique_ptr<TimingWheel> wheel;
    int count = 0;
};
// In static storage and never destroyed, so a timer that goes late at exit still finds it; with
// no timer left it holds nothing on the heap, so unloading the library leaves nothing behind.
WheelHolder& Holder() {
    alignas(WheelHolder) static unsigned char storage[sizeof(WheelHolder)];
    static WheelHolder* holder = new (storage) WheelHolder();
    return *holder;
}

}  // namespace

TimingWheel::~TimingWheel() {
    Shutdown();
    ZVPIPE_LOG(INFO) << "TimingWheel destroy succeed ! ";
}

TimingWheel::Placement TimingWheel::Place(uint64_t delay_ms, uint64_t c,
                                          uint64_t assist_index) const {
    uint64_t ticks = (delay_ms + kTickMs - 1) / kTickMs;
    // A zero delay would target the slot being walked: the next tick is the soonest.
    if (ticks == 0) ticks = 1;
    const uint64_t d = c + ticks;
    if (d < kWorkSlots) return {false, d, 0};
    const uint64_t g = d % kWorkSlots;
    if (d / kWorkSlots == 1 && g < c) return {false, g, g};
    return {true, (assist_index + d / kWorkSlots) % kAssistSlots, g};
}

int TimingWheel::AddTask(const std::shared_ptr<TimerTask>& task, uint64_t current_index) {
    if (!running_) Start();
    std::unique_lock<std::mutex> assistLock(assist_index_mutex_);
    const Placement p = Place(task->next_fire_ms, current_index, assist_index_);
    if (!p.assistant) {
        assistLock.unlock();
        // Past the end of the work wheel, within its next turn: a slot below the current index.
        const bool wrapped = p.slot < current_index;
        if (wrapped) task->work_slot = p.work_slot;
        std::lock_guard<std::mutex> lock(work_[p.slot].mutex);
        work_[p.slot].entries.push_back({task, task.get()});
        if (wrapped)
            ZVPIPE_LOG(DEBUG) << "add task to work wheel. index :" << p.slot;
        else
            ZVPIPE_LOG(DEBUG) << "add task [" << task->id << "] to work wheel. index :" << p.slot;
        return 0;
    }
    task->work_slot = p.work_slot;
    std::lock_guard<std::mutex> lock(assist_[p.slot].mutex);
    assist_[p.slot].entries.push_back({task, task.get()});
    ZVPIPE_LOG(DEBUG) << "add task to assistant wheel. index : " << p.slot;
    return 0;
}

void TimingWheel::Start() {
    std::lock_guard<std::mutex> lock(wheel_mutex_);
    if (running_) return;
    ZVPIPE_LOG(DEBUG) << "TimeWheel start ok";
    running_ = true;
    tick_exited_ = false;
    char name[64];
    snprintf(name, sizeof name, "timer_%p", (void*)this);
    ZVIVS_SDK_Osa_ThrAttr attr;
    memset(&attr, 0, sizeof attr);
    attr.entry = &TimingWheel::TickEntry;
    attr.priority = 0;  // the OS layer raises it to the lowest round-robin priority
    attr.stackSize = 0;
    attr.arg = this;
    snprintf(attr.name, sizeof attr.name, "%s", name);
    attr.policy = 2;
    ZVIVS_SDK_Osa_ThrHndl thr = nullptr;
    const int32_t status = ZVIVS_SDK_Osa_ThrCreate(&thr, &attr);
    if (status != 0)
        ZVPIPE_LOG_FATAL() << "thread " << name << " create failed!, status = " << status;
    tick_thread_.store(thr);
}

void TimingWheel::Shutdown() {
    std::lock_guard<std::mutex> lock(wheel_mutex_);
    if (!running_) return;
    running_ = false;
    // The tick thread finishes the tick it is in (a callback may be running) before it leaves.
    ZVIVS_SDK_Osa_Msleep(100);
    while (!tick_exited_) {
        ZVIVS_SDK_Osa_Msleep(100);
        ZVPIPE_LOG(WARN) << "wait tick thread exit...";
    }
    ZVIVS_SDK_Osa_ThrDelete(tick_thread_.exchange(nullptr), 0);
}

void* TimingWheel::TickEntry(void* arg) {
    TimingWheel* self = static_cast<TimingWheel*>(arg);
    self->TickLoop();
    // Start stored the object before Shutdown, which it holds off, could end the loop.
    ZVIVS_SDK_Osa_ThrExit(self->tick_thread_.load(), nullptr);
}

void TimingWheel::TickLoop() {
    tick_thread_id_ = std::this_thread::get_id();
    char name[16];
    snprintf(name, sizeof name, "timer_%p", (void*)this);
    pthread_setname_np(pthread_self(), name);
    // A steady rate: the next tick is due a period after the last one was due, not after it ended.
    Rate rate(static_cast<int64_t>(kTickMs) * 1000000);
    while (running_) {
        Tick();
        ++tick_count_;
        rate.Sleep();
        uint64_t index;
        {
            std::lock_guard<std::mutex> lock(work_index_mutex_);
            index = (work_index_.load() + 1) % kWorkSlots;
            work_index_.store(index, std::memory_order_release);
        }
        if (index == 0) {
            uint64_t a;
            {
                std::lock_guard<std::mutex> lock(assist_index_mutex_);
                assist_index_ = (assist_index_ + 1) % kAssistSlots;
                a = assist_index_;
            }
            Cascade(a);
        }
    }
    tick_thread_id_ = std::thread::id();
    tick_exited_ = true;
}

void TimingWheel::Tick() {
    const uint64_t index = work_index_.load();
    // The entries leave the slot under its lock, and the callbacks run without it: a periodic body
    // takes its task's lock and puts the task back into a slot under that slot's lock, so a slot
    // lock held around the body would take the two kinds of lock in both orders.
    std::list<Entry> due;
    {
        std::lock_guard<std::mutex> lock(work_[index].mutex);
        due.swap(work_[index].entries);
    }
    for (Entry& e : due) {
        std::shared_ptr<TimerTask> task = e.task.lock();
        if (!task) continue;
        ZVPIPE_LOG(DEBUG) << "index: " << index << " timer id: " << task->id;
        if (running_ && task->callback) task->callback();
    }
}

void TimingWheel::Cascade(uint64_t a) {
    std::list<Entry> moving;
    {
        std::lock_guard<std::mutex> lock(assist_[a].mutex);
        moving.swap(assist_[a].entries);
    }
    for (Entry& e : moving) {
        std::shared_ptr<TimerTask> task = e.task.lock();
        if (!task) continue;
        std::lock_guard<std::mutex> lock(work_[task->work_slot].mutex);
        work_[task->work_slot].entries.push_back({task, task.get()});
    }
}

Timer::Timer(const TimerOptions& o)
    : id_(g_timer_ids.fetch_add(1)),
      wheel_(o.wheel),
      interval_ms_(o.interval_ms),
      callback_(o.callback),
      one_shot_(o.one_shot) {}

Timer::~Timer() {
    if (task_) Stop();
}

uint64_t Timer::NextFireMs(uint64_t interval_ms, int64_t exec_ms, int64_t accumulated_error_ns) {
    if (exec_ms >= (int64_t)interval_ms) return 2;
    const int64_t err_ms = RoundNsToMs(accumulated_error_ns);
    const int64_t room = (int64_t)interval_ms - exec_ms;
    if (err_ms <= room - 2) return (uint64_t)(room - err_ms);
    return 2;
}

void Timer::RecordRun(TimerTask& t, int64_t start, int64_t end) {
    const int64_t exec_ms = RoundNsToMs((int64_t)((uint64_t)end - (uint64_t)start));
    if (t.last_start_ns != 0)
        t.accumulated_error_ns += (start - t.last_start_ns) - (int64_t)t.interval_ms * 1000000;
    else
        t.last_start_ns = start;
    ZVPIPE_LOG(DEBUG) << "start: " << start << "\t last: " << t.last_start_ns
                      << "\t execut time:" << exec_ms
                      << "\t accumulated_error_ns: " << t.accumulated_error_ns;
    t.last_start_ns = start;
    t.next_fire_ms = NextFireMs(t.interval_ms, exec_ms, t.accumulated_error_ns);
    if (exec_ms < (int64_t)t.interval_ms)
        ZVPIPE_LOG(DEBUG) << "error ms: " << RoundNsToMs(t.accumulated_error_ns)
                          << "  execute time: " << exec_ms << " next fire: " << t.next_fire_ms
                          << " error ns: " << t.accumulated_error_ns;
}

bool Timer::InitTimerTask() {
    if (interval_ms_ == 0) {
        ZVPIPE_LOG(ERROR) << "Max interval must great than 0";
        return false;
    }
    if (interval_ms_ > 65535) {
        ZVPIPE_LOG(ERROR) << "Max interval must less than " << 65536;
        return false;
    }
    if (!wheel_) {
        ZVPIPE_LOG(ERROR) << "timing_wheel can not be nullptr!";
        return false;
    }
    task_ = std::make_shared<TimerTask>();
    task_->id = id_;
    task_->interval_ms = interval_ms_;
    task_->next_fire_ms = interval_ms_;
    std::weak_ptr<TimerTask> weak = task_;
    const std::function<void()> cb = callback_;
    TimingWheel* wheel = wheel_;
    if (one_shot_) {
        task_->callback = [weak, cb] {
            std::shared_ptr<TimerTask> t = weak.lock();
            if (!t || t->cancelled) return;
            std::lock_guard<std::mutex> lock(t->lock);
            if (t->cancelled) return;
            cb();
        };
    } else {
        task_->callback = [weak, cb, wheel] {
            std::shared_ptr<TimerTask> t = weak.lock();
            if (!t || t->cancelled) return;
            std::lock_guard<std::mutex> lock(t->lock);
            if (t->cancelled) return;
            const int64_t start = SteadyNs();
            cb();
            RecordRun(*t, start, SteadyNs());
            wheel->AddTask(t, wheel->work_index());
        };
    }
    return true;
}

void Timer::Start() {
    if (running_.exchange(true)) return;
    if (!InitTimerTask()) return;
    wheel_->AddTask(task_, wheel_->work_index());
    ZVPIPE_LOG(INFO) << "start timer [" << id_ << "]";
}

void Timer::Stop() {
    if (!running_.exchange(false) || !task_) return;
    ZVPIPE_LOG(INFO) << "stop timer, the timer_id: " << id_;
    std::shared_ptr<TimerTask> task = task_;
    task->cancelled = true;
    // Waits for a callback that is running to end.
    std::lock_guard<std::mutex> lock(task->lock);
    task_.reset();
}

TimerUtil::TimerUtil(uint32_t interval_ms, std::function<void()> callback, bool one_shot) {
    WheelHolder& h = Holder();
    std::lock_guard<std::mutex> lock(h.mutex);
    if (!h.wheel) h.wheel = std::make_unique<TimingWheel>();
    ++h.count;
    TimerOptions o;
    o.wheel = h.wheel.get();
    o.interval_ms = interval_ms;
    o.callback = std::move(callback);
    o.one_shot = one_shot;
    timer_ = std::make_unique<Timer>(o);
}

TimerUtil::~TimerUtil() {
    timer_.reset();
    WheelHolder& h = Holder();
    std::unique_ptr<TimingWheel> last;
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        if (--h.count == 0) {
            ZVPIPE_LOG(INFO) << "destory timer whell";
            last = std::move(h.wheel);
        }
    }
    // The tick thread cannot join itself: a last release from a callback leaves the wheel running.
    if (last && last->OnTickThread()) {
        ZVPIPE_LOG(WARN) << "last timer released on the tick thread; the wheel stays";
        (void)last.release();
    }
    last.reset();
    ZVPIPE_LOG(INFO) << "destory timer ok";
}

void TimerUtil::StartTimer() {
    if (!timer_) {
        ZVPIPE_LOG(WARN) << "timer is null";
        return;
    }
    if (!started_) {
        timer_->Start();
        started_ = true;
    }
}

void TimerUtil::StopTimer() {
    if (!timer_) {
        ZVPIPE_LOG(WARN) << "timer is null";
        return;
    }
    if (started_) {
        timer_->Stop();
        started_ = false;
    }
}

TimingWheel* TimerUtil::SharedWheel() {
    WheelHolder& h = Holder();
    std::lock_guard<std::mutex> lock(h.mutex);
    return h.wheel.get();
}

}  // namespace zvpipe
