#include "platform/npu/core_pool.h"

#include <pthread.h>

#include <opencv2/core.hpp>
#include <opencv2/core/parallel/parallel_backend.hpp>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <system_error>

namespace kv::npu {

namespace {

constexpr int kDefaultCores = 2;
constexpr int kMaxCores = 64;

thread_local CorePool* t_pool = nullptr;
thread_local int t_index = 0;  // 0: the thread that started the loop, else 1 + the worker's index
int g_coresPerModel = kDefaultCores;

// OpenCV's parallel loops, sent to the pool of the model that is executing on this thread.
class Backend : public cv::parallel::ParallelForAPI {
public:
    void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override {
        CorePool* pool = t_pool;
        if (pool == nullptr || t_index != 0) {
            body(0, tasks, data);
            return;
        }
        pool->run(tasks, body, data);
    }
    int getThreadNum() const override { return t_index; }
    int getNumThreads() const override { return t_pool != nullptr ? t_pool->cores() : 1; }
    // The chip's cores are fixed: a host's cv::setNumThreads(1) still makes OpenCV run its loops
    // on the calling thread (OpenCV checks that before it calls the backend).
    int setNumThreads(int) override { return getNumThreads(); }
    const char* getName() const override { return "kestravo-npu"; }
};

// At load, before the host has threads of its own that could be in an OpenCV loop (OpenCV asks
// for the backend to be replaced before any other thread uses it). The variable is read here
// for the same reason: no other thread can be changing the environment yet.
const bool g_installed = [] {
    // The networks are OpenCV's: without a count of the stand-in's own, OpenCV's thread count
    // setting is theirs.
    for (const char* name : {"KESTRAVO_NPU_CORES", "OPENCV_FOR_THREADS_NUM"}) {
        const char* v = std::getenv(name);
        if (v == nullptr) continue;
        char* end = nullptr;
        const long n = std::strtol(v, &end, 10);
        if (end != v && *end == '\0' && n >= 1 && n <= kMaxCores) {
            g_coresPerModel = int(n);
            break;
        }
    }
    cv::parallel::setParallelForBackend(std::make_shared<Backend>(), false);
    return true;
}();

}  // namespace

CorePool::CorePool(int cores) : m_cores(std::clamp(cores, 1, kMaxCores)) {}

CorePool::~CorePool() {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_workers) t.join();
}

int CorePool::coresPerModel() {
    return g_installed ? g_coresPerModel : kDefaultCores;
}

void CorePool::start() {
    m_started = true;
    for (int i = 1; i < m_cores; ++i) {
        try {
            m_workers.emplace_back([this, i] { work(i); });
        } catch (const std::system_error&) {
            break;  // no more threads: the loops run on the workers there are
        }
        pthread_setname_np(m_workers.back().native_handle(), "npu_core");
    }
}

void CorePool::run(int tasks, Body body, void* data) {
    std::unique_lock<std::mutex> running(m_runMutex, std::try_to_lock);
    if (!running.owns_lock() || m_cores <= 1 || tasks <= 1) {
        body(0, tasks, data);
        return;
    }
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (!m_started) start();
        m_body = body;
        m_data = data;
        m_tasks = tasks;
        m_next.store(0, std::memory_order_relaxed);
        m_active = std::min(int(m_workers.size()), tasks - 1);
        m_pending = m_active;
        ++m_generation;
    }
    if (m_active > 0) m_wake.notify_all();
    drain();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_pending == 0; });
}

void CorePool::drain() {
    for (;;) {
        const int i = m_next.fetch_add(1, std::memory_order_relaxed);
        if (i >= m_tasks) return;
        m_body(i, i + 1, m_data);
    }
}

void CorePool::work(int index) {
    t_pool = this;
    t_index = index;
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
        if (m_stop) return;
        seen = m_generation;
        if (index > m_active) continue;  // the loop has fewer tasks than there are workers
        lock.unlock();
        drain();
        lock.lock();
        if (--m_pending == 0) m_done.notify_one();
    }
}

CorePool::Scope::Scope(CorePool* pool) : m_previous(t_pool) {
    t_pool = pool;
}

CorePool::Scope::~Scope() {
    t_pool = m_previous;
}

}  // namespace kv::npu
