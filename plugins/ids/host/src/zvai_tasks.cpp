// Work the instance runs beside its frame path: background tasks of the application on a pool of
// two workers, batches of per-operator jobs run in parallel with a time limit, control commands
// for one operator, and the teardown steps of operators and of the business operator.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ids/host/HostUtils.h"
#include "plugins/ids/host/Zvai.h"

namespace zvai {

namespace {

const char kNoName[] = "No_Name_Func";

// The instance's copy of one task, in its memory pool.
struct TaskCopy {
    // Not filled by AsyncProcessTaskFunc; with the reserved words it brings the record to the
    // asserted size: five fields of 8 bytes and three reserved words of 8 make 64.
    uint64_t word0;
    char* name;
    int32_t (*task_func)(void* user);
    void (*done_func)(void* user, const char* name);
    void* user;
    uint64_t reserved[3];
};
static_assert(sizeof(TaskCopy) == 64, "task copy of 64 bytes");

// Deleter of the shared copy. It runs on whichever thread drops the last reference, a worker or
// the one that clears the queue, so the memory pool must outlive every queued task. The name goes
// first because its only pointer lies in the record.
struct TaskRelease {
    ZVIVS_SDK_Utils_MemHndl mem;
    void operator()(TaskCopy* copy) const {
        ZVAI_LOG(INFO) << "zvai_async_task_func_info_t RELEASE";
        if (copy->name) {
            ZVIVS_SDK_Utils_Mem_FreeCpu(mem, copy->name);
            copy->name = nullptr;
        }
        ZVIVS_SDK_Utils_Mem_FreeCpu(mem, copy);
    }
};

}  // namespace

int32_t AsyncProcessTaskFunc(zvai_interface_tag* handle, const zvai_async_task_func_info_t* task) {
    ZVAI* ai = InstanceOf(handle);
    if (!ai) {
        ZVAI_LOG(ERROR) << "aihndl is null pls check!!";
        return ZVAI_EFAIL;
    }
    const int32_t r = ai->AsyncProcessTaskFunc(task);
    if (r != 0) ZVAI_LOG(ERROR) << "ai->AsyncProcessTaskFunc failed!";
    return r;
}

// The lock is held to the end, so StopAsyncProcessTaskFunc cannot take the pool away between its
// creation here and Schedule. A return of 0 does not prove that the task will run: it may also
// have been dropped.
int32_t ZVAI::AsyncProcessTaskFunc(const zvai_async_task_func_info_t* task) {
    std::lock_guard<std::mutex> lock(async_mutex_);
    // Tested before the argument checks: after a stop even a null task gets 0. Without this test a
    // late call would build a new pool after the teardown.
    if (!async_enable_) return 0;
    if (!task || !task->task_func) {
        ZVAI_LOG(ERROR) << "zvai_async_task_func_info_t or  task_func is null pls check!!";
        return ZVAI_EFAIL;
    }
    if (!mem_hndl_) {
        ZVAI_LOG(ERROR) << "the instance has no memory pool";
        return ZVAI_EFAIL;
    }
    if (!async_pool_) {
        auto pool = std::make_unique<ThreadPool>(2);
        pool->StartWorkers();
        async_pool_ = std::move(pool);
        ZVAI_LOG(INFO) << "Create async_thread_pool success!";
    }
    auto* raw = static_cast<TaskCopy*>(ZVIVS_SDK_Utils_Mem_CallocCpu(mem_hndl_, sizeof(TaskCopy)));
    // The name is copied into the instance's pool, the default name of a nameless task too.
    const char* name = task->name ? task->name : kNoName;
    char* name_copy = nullptr;
    if (raw) {
        const size_t len = std::strlen(name);
        name_copy = static_cast<char*>(ZVIVS_SDK_Utils_Mem_CallocCpu(mem_hndl_, len + 1));
        if (name_copy) std::memcpy(name_copy, name, len + 1);
    }
    if (!raw || !name_copy) {
        if (raw) ZVIVS_SDK_Utils_Mem_FreeCpu(mem_hndl_, raw);
        ZVAI_LOG(ERROR) << "no memory for the task record";
        return ZVAI_EFAIL;
    }
    raw->name = name_copy;
    raw->task_func = task->task_func;
    raw->done_func = task->done_func;
    raw->user = task->user;
    std::shared_ptr<TaskCopy> copy(raw, TaskRelease{mem_hndl_});
    // The closure holds the flag itself, not the instance, so a worker can read it while the
    // instance is taking its pool down.
    std::shared_ptr<std::atomic<bool>> discard = async_discard_;
    // The copy covers the record and the name but not what user points to, which the caller must
    // keep valid until the task is over. The result of task_func is ignored, and done_func runs on
    // the same worker right after it. A discarded task gets neither call.
    async_pool_->Schedule([copy, discard](std::string& task_name) {
        // The pool's end drops what has not started.
        if (discard->load(std::memory_order_acquire)) return;
        ZVAI_LOG(INFO) << "task_name : " << copy->name << " start!";
        task_name = copy->name;
        copy->task_func(copy->user);
        if (copy->done_func) copy->done_func(copy->user, copy->name);
    });
    return 0;
}

// The pool is moved out under the lock but destroyed after it is released: the destructor waits
// for running tasks, and one that calls AsyncProcessTaskFunc would otherwise wait for this lock
// forever. A second stop finds no pool and returns 0.
int32_t ZVAI::StopAsyncProcessTaskFunc() {
    std::unique_ptr<ThreadPool> pool;
    {
        std::lock_guard<std::mutex> lock(async_mutex_);
        async_enable_ = false;
        pool = std::move(async_pool_);
    }
    if (pool) {
        // Running tasks end; queued ones are released without running.
        async_discard_->store(true, std::memory_order_release);
        pool.reset();
    }
    ZVAI_LOG(INFO) << "Stop AsyncProcessTaskFunc success!";
    return 0;
}

// One worker for each task, up to twice the processors: with 4 processors, 3 tasks get 3 workers
// and 20 tasks get 8. If sysconf fails with -1, the cap is 2.
int ZVAI::ParallelWorkerCount(size_t n, long cpus) {
    const size_t cap = static_cast<size_t>(cpus > 0 ? 2 * cpus : 2);
    return static_cast<int>(n >= cap ? cap : n);
}

int32_t ZVAI::ParallelTaskRun(const std::vector<ThreadPool::Task>& tasks) {
    const size_t n = tasks.size();
    if (n == 0) return 0;
    ThreadPool pool(ParallelWorkerCount(n, sysconf(_SC_NPROCESSORS_ONLN)));
    pool.StartWorkers();
    for (const ThreadPool::Task& task : tasks) pool.Schedule(task);
    // The limit starts once the workers are up and all tasks are queued. It bounds the wait, not
    // the whole call, since a running task is still joined on return.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(parallel_limit_ms_);
    if (!pool.WaitCompleted(static_cast<int32_t>(n), deadline)) {
        ZVAI_LOG(ERROR) << "Parraller Task run timeout please check!!";
        return -1;  // the pool's end drops the tasks not started and waits for the running ones
    }
    return 0;
}

zvpipe::Status ZVAI::ProcessOpCtrl(const zvpipe::NodeCtrlParam& record) {
    // These three commands are handled by the instance itself and so work without a pipe.
    if (record.cmd == 0x8011 || record.cmd == 0x8015 || record.cmd == 0x8018)
        return ZvaiCtrlProc(this, record.cmd, record.param);
    // Control takes a pointer it may write through, so it gets a copy. The copy is shallow: param
    // still points to the caller's buffer, where an operator's answer arrives.
    zvpipe::NodeCtrlParam copy = record;
    ZVAI_LOG(INFO) << "Config_control.op_name:" << copy.node_name << "cmd:" << copy.cmd;
    if (!pipe_) return zvpipe::Status(zvpipe::kFailedPrecondition, "the instance has no pipe");
    const zvpipe::Status st = pipe_->Control(zvpipe::ZVPIPE_CTRL_OPERATOR, &copy);
    if (!st.ok()) return zvpipe::StatusBuilder(st, __FILE__, __LINE__);
    return zvpipe::OkStatus;
}

// A failed unregistering is only logged and the result is always OK, so that it cannot hold up the
// teardown.
zvpipe::Status ZVAI::PreDestroy(const std::string& op_name) {
    const zvpipe::Status st = DebugCmdUnRegFunc(pipe_.get(), op_name);
    if (!st.ok()) ZVAI_LOG(WARN) << st.ToString();
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::DestroyBusinessOp() {
    if (!business_op_) return zvpipe::OkStatus;
    const zvpipe::Status st = business_op_->Destroy();
    if (!st.ok()) return zvpipe::StatusBuilder(st, __FILE__, __LINE__);
    return zvpipe::OkStatus;
}

}  // namespace zvai
