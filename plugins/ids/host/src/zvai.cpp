// The AI host instance: memory pool, camera set, console registration, the process-done thread
// with its semaphores, and the pipeline version check of a business class.
#include "plugins/ids/host/Zvai.h"

#include <pthread.h>
#include <sched.h>

#include <cstring>

#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/ids/host/HostUtils.h"

namespace zvai {

namespace {

constexpr uint32_t kZvpipeMajor = 9;

ZVIVS_SDK_Osa_SemAttr semAttr(const char* name) {
    ZVIVS_SDK_Osa_SemAttr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.debug = 1;
    attr.maxCount = 1024;
    attr.initCount = 0;
    std::strncpy(attr.name, name, sizeof attr.name - 1);
    return attr;
}

}  // namespace

ZVAI* InstanceOf(zvai_interface_tag* handle) {
    if (!handle || !handle->holder) return nullptr;
    return handle->holder->get();
}

int32_t StatusToResult(const zvpipe::Status& status) {
    if (status.ok()) return 0;
    return status.raw_error() != 0 ? status.raw_error() : status.code();
}

ZVAI::~ZVAI() {
    // Threads still running here would work on a freed instance: a teardown that stopped early
    // leaves them to the destructor.
    if (async_pool_) StopAsyncProcessTaskFunc();
    if (processdone_cc_.thr_handle) DestroyProcessDoneThread().IgnoreError();
    if (policy_sem_) DeInitProcessPolicySem().IgnoreError();
}

zvpipe::Status ZVAI::InitMemPool() {
    zvivs_mem_cfg_t cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.track = 1;
    std::strncpy(cfg.name, "ZVAI_mem", sizeof cfg.name - 1);
    mem_pool_ = CommCreateMemHndl(cfg);
    mem_hndl_ = mem_pool_.get();
    // Every later allocation and release of the instance goes through the pool.
    if (!mem_hndl_) {
        ZVAI_LOG(ERROR) << "create ZVAI_mem failed!";
        return zvpipe::Status(zvpipe::kInternal, "create ZVAI_mem failed!");
    }
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::EraseCameraId(int32_t camera_id) {
    if (camera_id == -1)
        input_camera_ids_.clear();
    else
        input_camera_ids_.erase(camera_id);
    return zvpipe::OkStatus;
}

DebugRegisterFunc ZVAI::RegisterDebugCommand() {
    return [this](const std::string& name, zvpipe::DebugCmdHandler handler, std::string usage,
                  bool flag) {
        if (!pipe_) return zvpipe::Status(zvpipe::kFailedPrecondition, "the instance has no pipe");
        return pipe_->DebugRegister(name, std::move(handler), std::move(usage), flag);
    };
}

zvpipe::Status ZVAI::InitProcessPolicySem() {
    const ZVIVS_SDK_Osa_SemAttr attr = semAttr("PolicySem");
    const int32_t r = ZVIVS_SDK_Osa_SemCreate(&policy_sem_, &attr);
    // The OS layer refuses only when the process has run out of resources.
    if (r != 0) ZVPIPE_LOG_FATAL_MOD("AI") << "Porcess Policy SemCreate failed!";
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::DeInitProcessPolicySem() {
    if (!policy_sem_) return zvpipe::OkStatus;
    const int32_t r = ZVIVS_SDK_Osa_SemDelete(policy_sem_);
    if (r != 0) ZVPIPE_LOG_FATAL_MOD("AI") << " Delete Monitor Sem failed: " << r;
    policy_sem_ = nullptr;
    return zvpipe::OkStatus;
}

zvpipe::Status ZVAI::CreateProcessDoneThread() {
    const ZVIVS_SDK_Osa_SemAttr sem = semAttr("processdone_sem");
    int32_t r = ZVIVS_SDK_Osa_SemCreate(&processdone_cc_.sem, &sem);
    if (r != 0) ZVPIPE_LOG_FATAL_MOD("AI") << "SemCreate failed!";
    const int min = sched_get_priority_min(SCHED_RR), max = sched_get_priority_max(SCHED_RR);
    ZVIVS_SDK_Osa_ThrAttr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.entry = &ZVAI::ProcessDoneThreadTask;
    attr.priority = static_cast<uint32_t>(min + (max - min) / 2);
    attr.stackSize = 0;
    attr.arg = this;
    std::strncpy(attr.name, "processdone_thread", sizeof attr.name - 1);
    attr.policy = 0;
    processdone_cc_.stop.store(0);
    processdone_cc_.exited.store(false);
    r = ZVIVS_SDK_Osa_ThrCreate(&processdone_cc_.thr_handle, &attr);
    if (r != 0) ZVPIPE_LOG_FATAL_MOD("AI") << "ThrCreate failed!";
    return zvpipe::OkStatus;
}

void* ZVAI::ProcessDoneThreadTask(void* arg) {
    auto* self = static_cast<ZVAI*>(arg);
    // The kernel keeps 15 characters of "processdone_thread".
    pthread_setname_np(pthread_self(), "processdone_thr");
    for (;;) {
        const int32_t r =
            ZVIVS_SDK_Osa_SemPend(self->processdone_cc_.sem, static_cast<uint32_t>(-1));
        // A pend without limit on a live semaphore only ends with a count: anything else is broken.
        if (r != 0) ZVPIPE_LOG_FATAL_MOD("AI") << "ProcessData SemPend failed!";
        if (self->processdone_cc_.stop.load(std::memory_order_acquire)) break;
        const zvai_result_cb_t& cb = self->result_cb_;
        if (!cb.callback) continue;
        self->callback_to_app_.fetch_add(1, std::memory_order_acq_rel);
        cb.callback(cb.user, 1);
    }
    self->processdone_cc_.exited.store(true, std::memory_order_release);
    ZVIVS_SDK_Osa_ThrExit(self->processdone_cc_.thr_handle, nullptr);
}

zvpipe::Status ZVAI::DestroyProcessDoneThread() {
    processdone_cc_.stop.store(1, std::memory_order_release);
    if (processdone_cc_.sem) ZVIVS_SDK_Osa_SemPost(processdone_cc_.sem);
    if (!processdone_cc_.thr_handle) {
        ZVAI_LOG(WARN) << "processdone_cc_.thr_handle is null!";
        return zvpipe::OkStatus;
    }
    while (!processdone_cc_.exited.load(std::memory_order_acquire)) {
        ZVAI_LOG(INFO) << "wait for processdone_ thread exit and sleep 10 ms";
        ZVIVS_SDK_Osa_Msleep(10);
        if (!processdone_cc_.thr_handle) {
            ZVAI_LOG(WARN) << "processdone_cc_.thr_handle is null!";
            return zvpipe::OkStatus;
        }
    }
    int32_t r = ZVIVS_SDK_Osa_ThrDelete(processdone_cc_.thr_handle, 1);
    if (r != 0) return zvpipe::RawStatus(r, "Delete ProcessDone thread failed");
    processdone_cc_.thr_handle = nullptr;
    r = ZVIVS_SDK_Osa_SemDelete(processdone_cc_.sem);
    if (r != 0) return zvpipe::RawStatus(r, "Delete ProcessDone thread Sem failed");
    processdone_cc_.sem = nullptr;
    ZVAI_LOG(INFO) << "ProcessDone thread delete ok!";
    return zvpipe::OkStatus;
}

void ProcessImage(zvai_interface_tag*) {
    // Synchronous single-image processing is not offered; no caller uses this entry.
    ZVAI_LOG(ERROR) << "fixme";
}

zvpipe::Status ZVAI::CheckZvpipeVersionOfBusiness(uint32_t version) {
    const uint32_t major = version >> 24;
    if (major == kZvpipeMajor) {
        ZVAI_LOG(INFO) << "zvpipe version check success!";
        return zvpipe::OkStatus;
    }
    ZVAI_LOG(ERROR) << "zvpipe version check failed!";
    ZVAI_LOG(INFO) << "Print zvpipe_major Version Info Start";
    PrintVersionInfo("zvpipe", "business", major).IgnoreError();
    PrintVersionInfo("zvpipe", "zvai", kZvpipeMajor).IgnoreError();
    return zvpipe::OkStatus;
}

std::string ZVAI::CheckAlgCategory(uint32_t category) {
    if (category >= 1 && category <= 52) return "null";
    const int32_t as_signed = static_cast<int32_t>(category);
    ZVAI_LOG(WARN) << "invalid alg category: " << as_signed;
    return std::to_string(as_signed);
}

}  // namespace zvai
