// The AI host instance of the IDS plug-in and its handle. An instance owns one pipeline and one
// business operator; the application reaches it through the entry table of its handle. This
// header holds the instance's support operations: its memory pool and camera set, the process-done
// thread with the two wake-up semaphores, the application's callbacks and log routing, the
// background tasks, parallel task runs, operator control and the version checks.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "plugins/common/os/zvivs_osa_sem.h"
#include "plugins/common/os/zvivs_osa_thr.h"
#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ids/host/BusinessOp.h"
#include "plugins/ids/host/ThreadPool.h"
#include "plugins/ids/host/zvai_records.h"
#include "plugins/ids/pipeline/Config.h"
#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/Options.h"
#include "plugins/ids/pipeline/Packet.h"
#include "plugins/ids/pipeline/Status.h"
#include "plugins/ids/pipeline/ThreadMonitor.h"
#include "plugins/ids/pipeline/ThreadPool.h"
#include "plugins/ids/pipeline/ZvPipe.h"

namespace zvai {
class ZVAI;
class BusinessUtils;
class AlgOutDebug;
}  // namespace zvai

// The handle of one instance: word 0 the holder (the instance's only strong owner), then the
// entries in their fixed order, then reserved words.
struct zvai_interface_tag {
    std::shared_ptr<zvai::ZVAI>* holder;
    void (*ProcessImage)(zvai_interface_tag* handle);
    int32_t (*PutImage)(zvai_interface_tag* handle, const zvvis_pic_v2_tag* picture);
    int32_t (*PutMultiImage)(zvai_interface_tag* handle, uint32_t count,
                             const zvvis_pic_v2_tag** pictures);
    int32_t (*PutData)(zvai_interface_tag* handle, const void* data);
    int32_t (*GetZvaiResult)(zvai_interface_tag* handle, uint32_t* count, void** results,
                             int32_t* all_taken);
    int32_t (*ReleaseZvaiResult)(zvai_interface_tag* handle, uint32_t count, void** results);
    int32_t (*RegResultCallBack)(zvai_interface_tag* handle, const zvai_result_cb_t* record);
    int32_t (*RegReleaseFrameCallBack)(zvai_interface_tag* handle, const zvai_release_cb_t* record);
    int32_t (*Debug)(zvai_interface_tag* handle, int32_t argc, char** argv);
    int32_t (*GetDetectResult)(zvai_interface_tag* handle, uint32_t* count, void** results,
                               int32_t* all_taken);
    int32_t (*ReleaseDetectResult)(zvai_interface_tag* handle, uint32_t count, void** results);
    int32_t (*RegisterLogWriteCb)(zvai_interface_tag* handle, const zvpipe::LogWriter* writer);
    int32_t (*RegisterExceptionCb)(zvai_interface_tag* handle, zvai_except_cb_t* const* info);
    int32_t (*GetCustomResult)(zvai_interface_tag* handle, uint32_t* count, void** results,
                               int32_t* all_taken);
    int32_t (*ReleaseCustomResult)(zvai_interface_tag* handle, uint32_t count, void** results);
    int32_t (*PutMultiData)(zvai_interface_tag* handle, uint32_t count, const void** data);
    int32_t (*ProcessData)(zvai_interface_tag* handle, uint32_t* count, const void** data,
                           void** results);
    int32_t (*RegMaskAlgFuncCallBack)(zvai_interface_tag* handle,
                                      void (*func)(zvai_interface_tag*, void*));
    int32_t (*AsyncProcessTaskFunc)(zvai_interface_tag* handle,
                                    const zvai_async_task_func_info_t* task);
    void* reserved[44];
};
static_assert(sizeof(zvai_interface_tag) == 64 * sizeof(void*), "the handle is 64 words");

extern "C" {
int32_t ZVAI_Control(zvai_interface_tag* handle, int32_t cmd, void* param);
int32_t ZVAI_Init();
int32_t ZVAI_DeInit();
int32_t ZVAI_Create(zvai_interface_tag** handle, const zvai_create_t* create);
int32_t ZVAI_Destroy(zvai_interface_tag* handle);
}

namespace zvai {

// The instance of a handle, or null.
ZVAI* InstanceOf(zvai_interface_tag* handle);

using MaskAlgFunc = void (*)(zvai_interface_tag* handle, void* info);

// The input kinds of the entries, each with its own business-operator overloads.
enum class InputKind { kData, kMultiData, kImage, kMultiImage };
// One input of an entry: a single pointer or an ordered list, by kind.
struct HostInput {
    InputKind kind;
    const void* one = nullptr;
    std::vector<const void*> many;
};

// Frame extraction state of one camera.
struct ExtractFrameCameraInfo {
    int32_t frame_count = 0;
    std::map<std::string, zvpipe::ExtractFrameConfig> op_type_configs;  // "" = every type
};

// One element of "expand.json".
struct ExpandModelEntry {
    int32_t key = 0;
    std::string value;
    int32_t device_id = 0;
};
struct ExpandNodeInfo {
    std::string op_type;
    int32_t instance_cnt = 0;
    std::vector<ExpandModelEntry> model_map;
};

// The results road's counters; only ever incremented.
struct ResultCounters {
    std::atomic<int32_t> result_from_pipe{0};
    std::atomic<int32_t> result_to_app{0};
    std::atomic<int32_t> release_from_app{0};
    std::atomic<int32_t> result_from_pipe_skip{0};
    std::atomic<int32_t> result_release_invalid{0};
    // Packets that lacked the output asked for: failed and dropped.
    std::atomic<int32_t> result_missing{0};
};

// Packets in arrival order; grows by doubling, so a warm queue allocates nothing.
class PacketRing {
public:
    void push_back(const zvpipe::Packet& p);
    zvpipe::Packet pop_front();
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const zvpipe::Packet& at(size_t i) const { return slots_[(head_ + i) & (slots_.size() - 1)]; }
    void clear();
    // Keeps the packets for which keep() holds, in order.
    template <typename F>
    size_t retain(F keep) {
        size_t w = 0, n = size_, mask = slots_.size() - 1;
        for (size_t r = 0; r < n; ++r) {
            zvpipe::Packet& p = slots_[(head_ + r) & mask];
            if (keep(p)) {
                if (w != r) slots_[(head_ + w) & mask] = std::move(p);
                ++w;
            } else {
                p = zvpipe::Packet();
            }
        }
        for (size_t r = w; r < n; ++r) slots_[(head_ + r) & mask] = zvpipe::Packet();
        size_ = w;
        return n - w;
    }

private:
    std::vector<zvpipe::Packet> slots_;  // power-of-two size
    size_t head_ = 0, size_ = 0;
};

// Result pointer -> the packet that keeps it alive; open addressing, grows by doubling only.
class LentMap {
public:
    // false when the pointer is lent already (the map keeps its entry).
    bool insert(void* key, const zvpipe::Packet& packet);
    bool erase(void* key);
    size_t size() const { return size_; }
    void clear();

private:
    struct Slot {
        void* key = nullptr;
        zvpipe::Packet packet;
    };
    size_t find(void* key) const;
    void grow();
    std::vector<Slot> slots_;
    size_t size_ = 0;
};

class ZVAI : public std::enable_shared_from_this<ZVAI> {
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
    // One row of the fault version table's layout, at DEBUG.
    zvpipe::Status PrintVersionInfo(const std::string& header, const std::string& participant,
                                    uint32_t version);
    static std::string CheckAlgCategory(uint32_t category);

    // ---- background tasks, parallel runs, operator control ----
    int32_t AsyncProcessTaskFunc(const zvai_async_task_func_info_t* task);
    int32_t StopAsyncProcessTaskFunc();
    // 0 when every task ended within parallel_limit_ms_, else -1 (tasks not started are dropped).
    int32_t ParallelTaskRun(const std::vector<ThreadPool::Task>& tasks);
    // Workers of a parallel run of n tasks: n, at most twice the processors.
    static int ParallelWorkerCount(size_t n, long cpus);
    zvpipe::Status ProcessOpCtrl(const zvpipe::NodeCtrlParam& record);
    zvpipe::Status PreDestroy(const std::string& op_name);
    zvpipe::Status DestroyBusinessOp();

    // ---- set-up and teardown ----
    zvpipe::Status Initialize(const zvai_create_t* create);
    zvpipe::Status InitializePipe(const zvai_create_t* create);
    int32_t ProcExpandJson(const std::string& path);
    zvpipe::Status InitializeBusinessOp(const zvpipe::GraphConfig& graph);
    zvpipe::Status InitPipeInfo();
    zvpipe::Status CreateBusinessOP(const BusinessOpCreate& create);

    // ---- control and operator options ----
    zvpipe::Status Control(int32_t cmd, void* param);
    zvpipe::Status ProcessOpOption(std::vector<BusinessOpOption>& options);
    zvpipe::Status ProcessOpOption(const std::vector<BusinessOpOption>& options) {
        std::vector<BusinessOpOption> copy = options;
        return ProcessOpOption(copy);
    }
    zvpipe::Status ParallelProcessOpOption(const std::vector<BusinessOpOption>& options);
    zvpipe::Status CacheOut(const BusinessOpCtrl& ctrl);
    zvpipe::Status ProcessOpActive(BusinessOpActive& active);
    zvpipe::Status FillOpActiveList(const BusinessOpActive& active,
                                    std::vector<BusinessOpActive>& created,
                                    std::vector<BusinessOpActive>& destroyed);
    zvpipe::Status PostCreate(BusinessOpActive& active);
    zvpipe::Status ProcessPostCreateList(const std::vector<BusinessOpActive>& actives);
    zvpipe::Status ProcessPostDestroy(const BusinessOpActive& active);
    zvpipe::Status PreOpActiveDestroy(int32_t camera_id);
    zvpipe::Status DetachOpAndCamera(const std::set<std::string>& op_names, int32_t camera_id);
    zvpipe::Status ReleaseCameraSlot(int32_t camera_id);
    zvpipe::Status OpEnableAlgOp(int32_t camera_id, bool enable);
    zvpipe::Status SetOpEnableBypass(int32_t camera_id, bool enable);
    zvpipe::Status FlushData(int32_t camera_id);
    std::vector<std::string> CameraOpList(int32_t camera_id);
    zvpipe::Status RegisterCallbacks();

    // ---- console ----
    zvpipe::Status Debug(int argc, char** argv);
    zvpipe::Status DebugInit();
    zvpipe::Status PrintResultInfo(int argc, char** argv);
    zvpipe::Status PrintVersion(int argc, char** argv);
    zvpipe::Status DebugAlgVersion(int argc, char** argv);
    // Under the result-queue lock: the version table of one operator or of "all".
    void PrintAlgVersion(const std::string& op_name, const std::string& log_file, int size_limit);
    // Every node's print entry and the business operator's printer registration.
    zvpipe::Status SetAlgOutRegFunc();
    zvpipe::Status DebugPrintTrancerInfo(int argc, char** argv, int saved_mask);
    zvpipe::Status DebugAlgOut(int argc, char** argv);
    int32_t SavePerformanceReport(const std::string& graph_name, int argc, char** argv);
    zvpipe::Status PrintResultAlgOut(const zvpipe::OperatorIO& io);
    std::shared_ptr<AlgOutDebug> alg_out_;

    // ---- the host's own control commands ----
    zvpipe::Status ZvaiCtrlGetAsyncDepth(void* param);
    zvpipe::Status ZvaiCtrlSetFlush(void* param);
    // A full flush's first pipeline flush, run while the flush waits for the input lock and a
    // put holding it waits for room in the graph.
    void FlushAheadOfBlockedPut(const void* param);
    zvpipe::Status ZvaiCtrlGetGraphMaxCameraCnt(void* param);
    zvpipe::Status ZvaiCtrlRegOpPostProcessCb(void* param);
    zvpipe::Status ZvaiCtrlSetExtractFrameParam(void* param);
    zvpipe::Status DeInitialize();
    // Stops admissions of the entries; the teardown waits for those already inside.
    void StopAdmissions() { admitting_.store(false); }
    bool Admitting() const { return admitting_.load(); }

    // ---- input ----
    zvpipe::Status ProcessInputCheck(const HostInput& input);
    zvpipe::Status DistributeInput(const HostInput& input);
    zvpipe::Status DistributeOne(BusinessOpInput& input, uint64_t batch_id, uint32_t batch_num,
                                 uint32_t batch_index);
    zvpipe::Status MaskAlgFuncCallBack(BusinessOpInput& input);
    zvpipe::Status CreateMaskInfoMem();
    zvpipe::Status ExtractFrameProcess(BusinessOpInput& input);
    zvpipe::Status ConfigExtractFrameInfo(int32_t camera_id, int32_t conf_action);
    zvpipe::Status ProcessPostDestroyList(const std::vector<BusinessOpActive>& actives);
    int32_t PutInput(const HostInput& input);
    int32_t ProcessData(uint32_t* count, const void** data, void** results);

    // ---- results ----
    static void ResultCallback(std::shared_ptr<void> user, const zvpipe::Packet& packet);
    // The pipeline's run ended with an error: no further result comes, so a ProcessData call
    // that waits for one is woken to answer the failure.
    static void PipeErrorCallback(std::shared_ptr<void> user, const std::string& message);
    int32_t GetResult(const char* key, int kind, uint32_t* count, void** results,
                      int32_t* all_taken);
    int32_t ReleaseResult(uint32_t count, void** results);
    zvpipe::Status ClearZvaiResultQue(int32_t camera_id);
    // While a flush of the camera (-1: all) that emptied its results waits for its pictures (the
    // full flush command, the preparation of an operator's destroy), its results that reach the
    // queue after the clear are dropped on arrival: each would hold its picture, which only a
    // fetch gives back, and the wait would never end. Marks nest per camera.
    void DropResultsOfFlush(int32_t camera_id, bool drop);
    size_t QueuedResults();
    size_t LentResults();

    // ---- version checks ----
    zvpipe::Status CheckVersionCompatibility();
    zvpipe::Status GetAlgDependVersion(std::map<int32_t, std::map<std::string, uint32_t>>& v);
    zvpipe::Status CheckBusinessStaticInfo(const std::string& name,
                                           std::map<int32_t, std::map<std::string, uint32_t>>& v);
    zvpipe::Status GetDependAlgVersionOfBusiness(
        const std::string& name, const DependVersion& record,
        std::map<int32_t, std::map<std::string, uint32_t>>& v);
    zvpipe::Status CheckVersion(std::map<int32_t, std::map<std::string, uint32_t>>& v, bool& ok);
    zvpipe::Status CollectOperatorVersions();

    // ---- state ----
    std::timed_mutex input_mutex_;
    std::mutex result_mutex_;  // queue and accepting flag
    std::mutex lent_mutex_;
    std::string pipe_name_;
    std::shared_ptr<zvpipe::ZvPipe> pipe_;
    const zvpipe::GraphConfig* graph_config_ = nullptr;  // the running pipeline's
    std::shared_ptr<zvpipe::GraphConfig> graph_copy_;    // as read from the file
    std::shared_ptr<PipeInfo> pipe_info_;
    std::shared_ptr<BusinessUtils> business_utils_;
    zvpipe::ZvpipeUtil* pipe_util_ = nullptr;
    std::string model_dir_;
    std::vector<ExpandNodeInfo> expand_list_;
    bool nnruntime_ = false;
    PacketRing result_que_;
    bool accepting_ = true;
    std::multiset<int32_t> flushed_cameras_;  // of DropResultsOfFlush, under result_mutex_
    LentMap lent_;
    std::mutex policy_mutex_;
    bool process_data_used_ = false;
    std::atomic<bool> pipe_failed_{false};
    ResultCounters counters_;
    uint32_t empty_calls_[3] = {0, 0, 0};
    int32_t max_name_len_ = 0;
    std::shared_ptr<zvai_mask_alg_info_t> mask_alg_info_;
    std::vector<zvai_mask_input_t> mask_pairs_;  // reused per input
    std::map<int32_t, std::map<std::string, uint32_t>> fault_versions_;
    int32_t exec_mode_ = 0;  // 0 asynchronous, 1 synchronous
    std::atomic<int32_t> active_calls_{0};
    std::atomic<bool> admitting_{true};
    bool business_destroyed_ = false;
    std::map<std::string, std::pair<std::string, std::string>> business_version_;
    SolutionOperatorMap op_map_;
    std::set<int32_t> pre_destroy_camera_ids_;
    std::mutex pre_destroy_mutex_;  // parallel activations share the set
    int32_t parallel_create_ = 0;
    int32_t disable_lock_ = 0;
    std::set<std::string> all_op_types_;
    std::map<int32_t, ExtractFrameCameraInfo> extract_frame_info_;
    // How long the teardown waits for entries still running, in ms (twice: before and after the
    // pipeline flush that releases entries blocked in the pipeline).
    int64_t active_wait_ms_ = 5000;
    std::unique_ptr<BusinessBase> business_op_;
    zvai_interface_tag* handle_ = nullptr;

    std::shared_ptr<ZVIVS_SDK_Utils_MemHndlObj> mem_pool_;
    ZVIVS_SDK_Utils_MemHndl mem_hndl_ = nullptr;  // the pool, for quick use
    std::set<int32_t> input_camera_ids_;

    zvai_result_cb_t result_cb_{};
    zvai_release_cb_t release_cb_{};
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
    std::unique_ptr<ThreadPool> async_pool_;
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
int32_t ExternalUtilsLogWrite(int32_t level_bit, int32_t level_code, const char* format,
                              va_list args);
void ErrorCallback(void* context, const std::string& text);
int32_t ExceptionCbFunc(void* context, zvpipe::ThreadTimeoutInfo* info);
// Drops the registration of a handle (the instance's teardown).
void UnregisterExceptionCb(zvai_interface_tag* handle);

namespace internal {
// Empties the process-wide writer slot of the SDK's lines (tests start from it).
void ResetUtilsLogWriterSlot();
}  // namespace internal

// ---- entries of the table ----
int32_t PutImage(zvai_interface_tag* handle, const zvvis_pic_v2_tag* picture);
int32_t PutMultiImage(zvai_interface_tag* handle, uint32_t count,
                      const zvvis_pic_v2_tag** pictures);
int32_t PutData(zvai_interface_tag* handle, const void* data);
int32_t PutMultiData(zvai_interface_tag* handle, uint32_t count, const void** data);
int32_t ProcessData(zvai_interface_tag* handle, uint32_t* count, const void** data, void** results);
int32_t GetZvaiResult(zvai_interface_tag* handle, uint32_t* count, void** results, int32_t* all);
int32_t GetDetectResult(zvai_interface_tag* handle, uint32_t* count, void** results, int32_t* all);
int32_t GetCustomResult(zvai_interface_tag* handle, uint32_t* count, void** results, int32_t* all);
int32_t ReleaseResult(zvai_interface_tag* handle, uint32_t count, void** results);
int32_t Debug(zvai_interface_tag* handle, int32_t argc, char** argv);

// Counts an entry as running for its scope; the teardown waits for the count to fall to 0.
class ActiveCallGuard {
public:
    explicit ActiveCallGuard(ZVAI* ai) : ai_(ai) { ai_->active_calls_.fetch_add(1); }
    ~ActiveCallGuard() { ai_->active_calls_.fetch_sub(1); }
    ActiveCallGuard(const ActiveCallGuard&) = delete;
    ActiveCallGuard& operator=(const ActiveCallGuard&) = delete;

private:
    ZVAI* ai_;
};

// A console line written whatever the level masks say (level 6).
#define ZVAI_LOG_ALWAYS()                                                                   \
    ::zvpipe::internal::Voidify() & ::zvpipe::internal::LogLine("AI", ::zvpipe::kLogDebug2, \
                                                                KV_SOURCE_NAME, __func__,   \
                                                                __LINE__)                   \
                                        .msg

// Name of the op-type id, "" when the table has no row (row 52 appears with the version check).
std::string OpTypeName(int32_t id);
void AddOperatorIoRow();
// Structure name of an output key, "" when unknown.
std::string OutputStructName(const std::string& key);
bool IsNoInstanceCommand(int32_t cmd);
bool IsInstanceCommand(int32_t cmd);
bool IsHostOperatorCommand(int32_t cmd);

// The host's control commands and their records.
enum : int32_t {
    ZVAI_CTRL_GET_ASYNC_DEPTH = 0x8010,
    ZVAI_CTRL_SET_FLUSH = 0x8011,
    ZVAI_CTRL_SET_LOG_LEVEL = 0x8015,
    ZVAI_CTRL_GET_MAX_CAMERA_CNT = 0x8016,
    ZVAI_CTRL_GET_GRAPH_MAX_CAMERA_CNT = 0x8017,
    ZVAI_CTRL_REG_OP_POST_PROCESS_CB = 0x8018,
    ZVAI_CTRL_SET_EXTRACT_FRAME_PARAM = 0x8019,
    ZVAI_CTRL_GET_VERSION_STRING = 0x801A,
};
struct zvai_ctrl_flush_tag {
    uint32_t size;
    uint32_t reserved0;
    int32_t mode;  // 0 full flush, 1 data only
    int32_t camera_id;
    uint8_t reserved[48];
};
struct zvai_ctrl_log_level_tag {
    uint32_t size;
    uint32_t reserved0;
    int32_t level;
};
struct zvai_ctrl_max_camera_tag {
    uint32_t size;
    uint32_t reserved0;
    const char* graph_file;
    int32_t* max_camera_cnt;
};
struct zvai_ctrl_extract_frame_tag {
    uint32_t size;
    uint32_t reserved0;
    const char* op_type;
    int32_t camera_id;
    int32_t enable;
    int32_t in_cnt;
    int32_t out_cnt;
    uint8_t reserved[32];
};
struct zvai_ctrl_version_tag {
    uint32_t size;
    uint32_t reserved0;
    const char* version;
};
static_assert(sizeof(zvai_ctrl_flush_tag) == 64 && sizeof(zvai_ctrl_extract_frame_tag) == 64,
              "the adapter's records are 64 bytes");

int32_t ZvaiCtrlProcessNoInstance(int32_t cmd, void* param);
zvpipe::Status ZvaiCtrlProcess(ZVAI* instance, int32_t cmd, void* param);
int32_t SetLogLevel(int32_t level);
// The headers whose participants disagree, as a fixed-width table at WARN; width: the longest name.
zvpipe::Status PrintAlgDependVersionInfo(
    const std::map<int32_t, std::map<std::string, uint32_t>>& faults, int32_t width);

// The memory report of the console's "perf_rep": one item per named statistics entry, the sums
// by memory type (0 cpu, 1 pool, 2 host hardware, 3 slave hardware) and their total.
struct AlgMemItem {
    std::string name;
    int32_t type = 0;
    int32_t using_mem = 0;
};
struct AlgMemReport {
    std::string container;
    std::vector<AlgMemItem> items;
    int32_t total = 0, cpu = 0, pool = 0, host_hw = 0, slave_hw = 0;
};
int32_t AddAlgMem(std::map<int32_t, int32_t>& sums, int32_t type, int32_t bytes);
int32_t FillAlgMem(AlgMemReport& report, const std::string& container,
                   const ZVIVS_SDK_Utils_MemStat* entries, uint32_t count);

// The int an entry answers for a status: 0, the raw error when set, else the code.
int32_t StatusToResult(const zvpipe::Status& status);

}  // namespace zvai
