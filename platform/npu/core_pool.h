// The cores of the stand-in NPU. A chip's runtime runs a model on the cores it was given and
// leaves the host's processors alone; here the network is OpenCV's, whose parallel loops would
// otherwise go to oneTBB's process-wide workers, which spin (sched_yield) between loops. The
// stand-in replaces OpenCV's parallel backend when the library loads: a loop that starts while
// a model executes runs on that model's pool (the calling thread and the pool's workers, which
// sleep on a condition variable while there is nothing to do); any other loop (the image and
// scaling engines, a test's own OpenCV calls) runs on its calling thread. OpenCV lets one loop
// of the process at a time reach the backend, so the library also takes cv::parallel_for_ itself
// (core_pool.cpp): the loops of models that execute side by side each go to their own pool.
#ifndef KV_PLATFORM_NPU_CORE_POOL_H
#define KV_PLATFORM_NPU_CORE_POOL_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace kv::npu {

class CorePool {
public:
    using Body = void (*)(int begin, int end, void* data);

    // cores: the calling thread and cores - 1 workers, started at the first loop.
    explicit CorePool(int cores);
    ~CorePool();
    CorePool(const CorePool&) = delete;
    CorePool& operator=(const CorePool&) = delete;

    int cores() const { return m_cores; }
    // body(i, i + 1, data) for every i in [0, tasks), on the calling thread and the workers;
    // returns when every task has run. A loop that finds the pool busy runs on its caller.
    void run(int tasks, Body body, void* data);

    // Loops started on this thread while the scope lives go to the pool.
    class Scope {
    public:
        explicit Scope(CorePool* pool);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CorePool* m_previous;
    };

    // The cores a model gets, as the environment was when the library loaded: KESTRAVO_NPU_CORES,
    // else OPENCV_FOR_THREADS_NUM (1 to 64), else 2.
    static int coresPerModel();

private:
    void start();  // under m_mutex
    void work(int index);
    // Runs the loop's tasks while there are any left in generation `generation`; true when this
    // thread finished the loop's last task.
    bool drain(uint32_t generation, Body body, void* data, int tasks);

    const int m_cores;
    std::mutex m_runMutex;  // one loop at a time
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::vector<std::thread> m_workers;
    bool m_started = false, m_stop = false;
    // The loop, written under m_mutex; a worker copies it there together with its generation.
    uint32_t m_generation = 0;
    Body m_body = nullptr;
    void* m_data = nullptr;
    int m_tasks = 0;
    // The generation (high half) and the next task (low half): a task is taken only by a thread
    // that knows the loop it belongs to, so a worker that wakes after its loop ended takes none.
    std::atomic<uint64_t> m_claim{0};
    std::atomic<int> m_finished{0};  // tasks of the current loop that have run
};

}  // namespace kv::npu

#endif
