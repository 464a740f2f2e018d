#include "platform/npu/core_pool.h"

#include "platform/npu/svp_acl.h"

#include <dlfcn.h>
#include <pthread.h>

#include <opencv2/core.hpp>
#include <opencv2/core/parallel/parallel_backend.hpp>

#include <algorithm>
#include <cstdlib>
#include <exception>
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
    // The chip's cores are fixed: a host's cv::setNumThreads(0 or 1) still makes OpenCV run its
    // loops on the calling thread (OpenCV checks that before it calls the backend; the loops of a
    // model's run below check the count recorded here).
    int setNumThreads(int n) override {
        g_hostThreads.store(n, std::memory_order_relaxed);
        return getNumThreads();
    }
    const char* getName() const override { return "kestravo-npu"; }

    static std::atomic<int> g_hostThreads;  // -1: never set
};

std::atomic<int> Backend::g_hostThreads{-1};

// One OpenCV loop of a model's run, cut into stripes as OpenCV cuts it (the same ranges, so a
// layer computes the same sums whichever way its loop runs).
struct Loop {
    const cv::ParallelLoopBody* body = nullptr;
    cv::Range whole;
    int stripes = 1;
    cv::RNG rng;  // the caller's, which each stripe starts from, as in OpenCV
    std::atomic<bool> rngUsed{false};
    std::mutex errorMutex;
    std::exception_ptr error;
};

thread_local bool t_inLoop = false;  // a loop inside a stripe runs on its thread

std::atomic<uint64_t> g_stripesRun{0};

void runStripes(int begin, int end, void* data) {
    Loop& loop = *static_cast<Loop*>(data);
    const bool outer = t_inLoop;
    t_inLoop = true;
    const uint64_t length = uint64_t(int64_t(loop.whole.end) - loop.whole.start);
    const uint64_t n = uint64_t(loop.stripes);
    for (int s = begin; s < end; ++s) {
        cv::theRNG() = loop.rng;
        const int first = int(loop.whole.start + (uint64_t(s) * length + n / 2) / n);
        const int last = uint64_t(s) + 1 >= n
                             ? loop.whole.end
                             : int(loop.whole.start + ((uint64_t(s) + 1) * length + n / 2) / n);
        try {
            (*loop.body)(cv::Range(first, last));
        } catch (...) {
            std::lock_guard<std::mutex> g(loop.errorMutex);
            if (!loop.error) loop.error = std::current_exception();
        }
        if (!(cv::theRNG() == loop.rng)) loop.rngUsed.store(true, std::memory_order_relaxed);
        g_stripesRun.fetch_add(1, std::memory_order_relaxed);
    }
    t_inLoop = outer;
}

using ParallelFor = void (*)(const cv::Range&, const cv::ParallelLoopBody&, double);

// OpenCV's own cv::parallel_for_, for the loops that are not a model's.
ParallelFor opencvParallelFor() {
    static const ParallelFor f = reinterpret_cast<ParallelFor>(
        dlsym(RTLD_NEXT, "_ZN2cv13parallel_for_ERKNS_5RangeERKNS_16ParallelLoopBodyEd"));
    return f;
}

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
    uint32_t generation = 0;
    int helpers = 0;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (!m_started) start();
        generation = ++m_generation;
        m_body = body;
        m_data = data;
        m_tasks = tasks;
        m_finished.store(0, std::memory_order_relaxed);
        m_claim.store(uint64_t(generation) << 32, std::memory_order_release);
        helpers = std::min(int(m_workers.size()), tasks - 1);
    }
    if (helpers == int(m_workers.size())) {
        m_wake.notify_all();
    } else {
        for (int i = 0; i < helpers; ++i) m_wake.notify_one();
    }
    // The caller waits only for tasks a worker has taken and not finished: a worker that has not
    // woken yet when the caller has taken every task is not waited for (on a busy machine its
    // wake-up can take longer than the loop).
    if (drain(generation, body, data, tasks)) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [&] { return m_finished.load(std::memory_order_acquire) == tasks; });
}

bool CorePool::drain(uint32_t generation, Body body, void* data, int tasks) {
    const uint64_t loop = uint64_t(generation) << 32;
    bool last = false;
    uint64_t claim = m_claim.load(std::memory_order_acquire);
    for (;;) {
        if ((claim & ~uint64_t(0xffffffff)) != loop) return last;
        const int i = int(uint32_t(claim));
        if (i >= tasks) return last;
        if (!m_claim.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel,
                                           std::memory_order_acquire))
            continue;
        body(i, i + 1, data);
        last = m_finished.fetch_add(1, std::memory_order_acq_rel) + 1 == tasks;
        claim = m_claim.load(std::memory_order_acquire);
    }
}

void CorePool::work(int index) {
    t_pool = this;
    t_index = index;
    uint32_t seen = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
        if (m_stop) return;
        seen = m_generation;
        const Body body = m_body;
        void* const data = m_data;
        const int tasks = m_tasks;
        lock.unlock();
        const bool last = drain(seen, body, data, tasks);
        lock.lock();
        // under the lock: the caller checks the count and goes to sleep under it
        if (last) m_done.notify_one();
    }
}

CorePool::Scope::Scope(CorePool* pool) : m_previous(t_pool) {
    t_pool = pool;
}

CorePool::Scope::~Scope() {
    t_pool = m_previous;
}

}  // namespace kv::npu

// OpenCV lets one parallel loop of the process at a time reach its backend: a loop that starts
// while another thread's loop runs is run on its calling thread, so models executing side by side
// (one per channel) would take turns at their cores. The stand-in library comes ahead of OpenCV in
// the program's symbol search order and takes OpenCV's loops here: a loop of a model's run goes to
// that model's pool, whatever other models do; any other loop is OpenCV's as before.
__attribute__((visibility("default"))) void cv::parallel_for_(const cv::Range& range,
                                                              const cv::ParallelLoopBody& body,
                                                              double nstripes) {
    using namespace kv::npu;
    CorePool* pool = t_pool;
    if (pool == nullptr || t_index != 0 || t_inLoop) {
        if (pool == nullptr) {
            if (ParallelFor opencv = opencvParallelFor()) {
                opencv(range, body, nstripes);
                return;
            }
        }
        if (!range.empty()) body(range);
        return;
    }
    if (range.empty()) return;
    const int hostThreads = Backend::g_hostThreads.load(std::memory_order_relaxed);
    const double length = double(int64_t(range.end) - range.start);
    const int stripes = cvRound(nstripes <= 0 ? length : std::min(std::max(nstripes, 1.0), length));
    if (hostThreads == 0 || hostThreads == 1 || stripes <= 1 || pool->cores() <= 1) {
        body(range);
        return;
    }
    Loop loop;
    loop.body = &body;
    loop.whole = range;
    loop.stripes = stripes;
    loop.rng = cv::theRNG();
    pool->run(stripes, runStripes, &loop);
    if (loop.rngUsed.load(std::memory_order_relaxed)) {
        cv::theRNG() = loop.rng;
        cv::theRNG().next();
    }
    if (loop.error) std::rethrow_exception(loop.error);
}

extern "C" uint64_t kv_npu_stripes_run(void) {
    return kv::npu::g_stripesRun.load(std::memory_order_relaxed);
}
