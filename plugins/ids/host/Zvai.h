// The AI host instance of the IDS plug-in and its handle. An instance owns one pipeline and one
// business operator; the application reaches it through the entry table of its handle. This
// header holds the instance's support operations: its memory pool and camera set, the process-done
// thread with the two wake-up semaphores, the application's callbacks and log routing, the
// background tasks, parallel task runs, operator control and the version checks.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "plugins/common/os/zvivs_osa_sem.h"
#include "plugins/common/os/zvivs_osa_thr.h"
#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ids/host/BusinessOp.h"
#include "plugins/ids/host/zvai_records.h"
#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/Status.h"
#include "plugins/ids/pipeline/ThreadMonitor.h"
#include "plugins/ids/pipeline/ThreadPool.h"
#include "plugins/ids/pipeline/ZvPipe.h"

namespace zvai {
class ZVAI;
}

// The handle of one instance: word 0 the holder (the instance's only strong owner), then the
// entries in their fixed order, then reserved words.
struct zvai_interface_tag {
    std::shared_ptr<zvai::ZVAI>* holder;
    void (*ProcessImage)(zvai_interface_tag* handle);
    void* PutImage;
    void* PutMultiImage;
    void* PutData;
    void* GetZvaiResult;
    void* ReleaseZvaiResult;
    int32_t (*RegResultCallBack)(zvai_interface_tag* handle, const zvai_result_cb_t* record);
    int32_t (*RegReleaseFrameCallBack)(zvai_interface_tag* handle, const zvai_release_cb_t* record);
    void* Debug;
    void* GetDetectResult;
    void* ReleaseDetectResult;
    int32_t (*RegisterLogWriteCb)(zvai_interface_tag* handle, const zvpipe::LogWriter* writer);
    int32_t (*RegisterExceptionCb)(zvai_interface_tag* handle, zvai_except_cb_t* const* info);
    void* GetCustomResult;
    void* ReleaseCustomResult;
    void* PutMultiData;
    void* ProcessData;
    int32_t (*RegMaskAlgFuncCallBack)(zvai_interface_tag* handle,
                                      void (*func)(zvai_interface_tag*, void*));
    int32_t (*AsyncProcessTaskFunc)(zvai_interface_tag* handle,
                                    const zvai_async_task_func_info_t* task);
    void* reserved[44];
};
static_assert(sizeof(zvai_interface_tag) == 64 * sizeof(void*), "the handle is 64 words");

extern "C" int32_t ZVAI_DeInit();

namespace zvai {

// The instance of a handle, or null.
ZVAI* InstanceOf(zvai_interface_tag* handle);

using MaskAlgFunc = void (*)(zvai_interface_tag* handle, void* info);
using DebugRegisterFunc = std::function<zvpipe::Status(
    const std::string& name, zvpipe::DebugCmdHandler handler, std::string usage, bool flag)>;

class ZVAI {
public:
    ZVAI() = default;
    ~ZVAI();
    ZVAI(const ZVAI&) = delete;
    ZVAI& operator=(const ZVAI&) = delete;

    // ---- memory pool and cameras ----
    // The instance's pool "ZVAI_mem"; a pool the SDK refuses fails the set-up (Internal).
    zvpipe::Status InitMemPool();
    // -1 empties the set; another id is removed when present.
    zvpipe::Status EraseCameraId(int32_t camera_id);
    // What the business operator gets to file its console commands with the instance's pipe.
    DebugRegisterFunc RegisterDebugCommand();

    // ---- process-done thread and the policy semaphore ----
    zvpipe::Status InitProcessPolicySem();
    zvpipe::Status DeInitProcessPolicySem();
    zvpipe::Status CreateProcessDoneThread();
    zvpipe::Status DestroyProcessDoneThread();
    static void* ProcessDoneThreadTask(void* instance);

    // ---- callbacks ----
    // Calls the application's release-frame function, then counts the released frame.
    int32_t ReleaseFrameWrapper(void* const* pictures, uint32_t count);

    // ---- version checks ----
    zvpipe::Status CheckZvpipeVersionOfBusiness(uint32_t version);
    static std::string CheckAlgCategory(uint32_t category);

    // ---- background tasks, parallel runs, operator control ----
    int32_t AsyncProcessTaskFunc(const zvai_async_task_func_info_t* task);
    int32_t StopAsyncProcessTaskFunc();
    // 0 when every task ended within parallel_limit_ms_, else -1 (tasks not started are dropped).
    int32_t ParallelTaskRun(const std::vector<zvpipe::ThreadPool::Task>& tasks);
    // Workers of a parallel run of n tasks: n, at most twice the processors.
    static int ParallelWorkerCount(size_t n, long cpus);
    zvpipe::Status ProcessOpCtrl(const zvpipe::NodeCtrlParam& record);
    zvpipe::Status PreDestroy(const std::string& op_name);
    zvpipe::Status DestroyBusinessOp();

    // ---- state ----
    std::shared_ptr<zvpipe::ZvPipe> pipe_;
    std::unique_ptr<BusinessBase> business_op_;
    zvai_interface_tag* handle_ = nullptr;

    std::shared_ptr<ZVIVS_SDK_Utils_MemHndlObj> mem_pool_;
    ZVIVS_SDK_Utils_MemHndl mem_hndl_ = nullptr;  // the pool, for quick use
    std::set<int32_t> input_camera_ids_;

    zvai_result_cb_t result_cb_{};
    zvai_release_cb_t release_cb_{};
    bool release_wrapper_ = false;
    MaskAlgFunc mask_alg_func_ = nullptr;
    zvai_interface_tag* mask_alg_user_ = nullptr;

    struct ProcessDoneCtrl {
        ZVIVS_SDK_Osa_SemHndl sem = nullptr;  // "processdone_sem"
        ZVIVS_SDK_Osa_ThrHndl thr_handle = nullptr;
        std::atomic<uint8_t> stop{0};
        std::atomic<bool> exited{false};  // set by the thread just before it ends
    } processdone_cc_;
    ZVIVS_SDK_Osa_SemHndl policy_sem_ = nullptr;  // "PolicySem"
    std::atomic<uint32_t> callback_to_app_{0};
    bool no_thread_mode_ = false;
    bool sync_flag_ = false;

    std::mutex async_mutex_;
    bool async_enable_ = true;
    std::unique_ptr<zvpipe::ThreadPool> async_pool_;
    // Queued background tasks check it: the pool's end drops what has not started.
    std::shared_ptr<std::atomic<bool>> async_discard_ = std::make_shared<std::atomic<bool>>(false);
    int64_t parallel_limit_ms_ = 60000;
};

// ---- entries of the handle and functions handed to other components ----
void ProcessImage(zvai_interface_tag* handle);
int32_t RegResultCallBack(zvai_interface_tag* handle, const zvai_result_cb_t* record);
int32_t RegisterLogWriteCb(zvai_interface_tag* handle, const zvpipe::LogWriter* writer);
int32_t RegMaskAlgFuncCallBack(zvai_interface_tag* handle, MaskAlgFunc func);
int32_t RegReleaseFrameCallBack(zvai_interface_tag* handle, const zvai_release_cb_t* record);
int32_t RegisterExceptionCb(zvai_interface_tag* handle, zvai_except_cb_t* const* info);
int32_t AsyncProcessTaskFunc(zvai_interface_tag* handle, const zvai_async_task_func_info_t* task);
int32_t ExternalUtilsLogWrite(int32_t level_bit, int32_t level, const char* format, va_list args);
void ErrorCallback(void* context, const std::string& text);
int32_t ExceptionCbFunc(void* context, zvpipe::ThreadTimeoutInfo* info);
// Drops the registration of a handle (the instance's teardown).
void UnregisterExceptionCb(zvai_interface_tag* handle);

namespace internal {
// Empties the process-wide writer slot of the SDK's lines (tests start from it).
void ResetUtilsLogWriterSlot();
}  // namespace internal

// The int an entry answers for a status: 0, the raw error when set, else the code.
int32_t StatusToResult(const zvpipe::Status& status);

}  // namespace zvai
