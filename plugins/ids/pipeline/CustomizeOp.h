// The calculator that runs one registered business operator inside a graph node: it binds the
// operator type's entry points at Open, creates and destroys the operator instance on the node's
// request, turns the node's packets into the operator's frames and its results back into packets,
// and passes control commands on. Every entry-point call is counted, logged as "[ ALG_API ]" and
// bracketed by the host's operator-API callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "plugins/ids/pipeline/CalculatorBase.h"
#include "plugins/ids/pipeline/OpIOLog.h"
#include "plugins/ids/pipeline/OpProfiler.h"
#include "plugins/ids/pipeline/ZvPipe.h"

namespace zvpipe {

// Operator API codes reported to the operator-API callback.
enum OpApiCode : int32_t {
    OP_INIT = 0,
    OP_CREATE = 1,
    OP_PROCESS = 2,
    OP_CONTROL = 3,
    OP_DESTROY = 4,
    OP_DEINIT = 5
};

struct OpApiInfo {
    int32_t api = 0;
    int32_t phase = 0;  // 0 before the entry-point call, 1 after it
    std::string op_name;
    std::string op_type;
    std::string extra;
};

// The three callback kinds a host installs in an operator node.
using OpPreProcessCb = void (*)(std::shared_ptr<void> user, OperatorFrameList& inputs,
                                OperatorFrameList& replacement);
using OpPostProcessCb = void (*)(std::shared_ptr<void> user, const Packet& packet);
using OpApiCb = void (*)(std::shared_ptr<void> user, OpApiInfo* info);

// Parameter of operator command 34: the records the operator kept back, sent on as new packets.
struct OpCacheOutParam {
    std::vector<std::shared_ptr<OperatorIO>>* outputs = nullptr;
};

// Node commands of CustomizeOp::Control.
enum CustomizeOpCommand : int32_t {
    kOpCmdIOLogCallback = 1,  // OpIOLogCallback*
    kOpCmdIOLogSet = 2,       // IOLogParam*
    kOpCmdCameraOff = 3,      // int32_t* camera (-1 all)
    kOpCmdCameraOn = 4,       // int32_t* camera
    kOpCmdTracer = 6,         // first byte: on
    kOpCmdNnruntimeOnly = 7,  // first byte: on
    kOpCmdBypass = 10,        // {uint8 enable; int32 camera at 4}
};
constexpr int32_t kOpCmdFlushCacheOut = 34;

class CustomizeOp : public CalculatorBase, public OperatorCalculator {
public:
    enum State : int32_t { STATE_NONE = 0, STATE_OPEN = 1, STATE_CREATE = 2, STATE_CLOSE = 3 };

    CustomizeOp() = default;
    ~CustomizeOp() override;

    static Status GetContract(CalculatorContract* cc);
    Status Open(CalculatorContext* cc) override;
    Status Process(CalculatorContext* cc) override;
    Status Control(int command, void* param) override;
    Status Close(CalculatorContext* cc) override;

    // The operator's life and control, driven by the node.
    Status Create(void* param) override;
    Status Destroy() override;
    Status Bypass() override { return Status(); }
    Status OpControl(int32_t command, void* param) override;
    bool CheckPacket(const Packet& packet) override { return CheckBypass(packet); }
    Status FillBypassOutputs(const Packet& packet) override;
    Status EnableProfiler(int32_t on, int32_t epoch, bool print_each_epoch, const std::string& file,
                          int32_t size) override;
    Status PrintCallAlgApiCnt(const std::string& file, int32_t size) override;
    void* Handle() const override { return handle_; }

    bool CheckBypass(const Packet& packet);
    Status RegOperatorCb(OpPreProcessCb cb, std::shared_ptr<void> user);
    Status RegOperatorCb(OpPostProcessCb cb, std::shared_ptr<void> user);
    Status RegOperatorCb(OpApiCb cb, std::shared_ptr<void> user);
    Status GetAlgCreateInfo(std::vector<int64_t>* out) const override;
    // Before the first Create there is no profiler: these answer Unavailable.
    Status GetProfilerData(std::vector<int64_t>* out) const override;
    Status GetInputCheckFailInfo(std::unordered_map<std::string, int32_t>* out) const override;
    std::pair<int32_t, int32_t> ApiCount(const std::string& api) const;
    int32_t state() const { return state_.load(); }
    int64_t camera_id() const { return camera_id_; }

    static const OperatorFunc* FindOperatorFunc(const std::string& type);
    // Removes the first item (inputs, then outputs) whose name contains text.
    static void FilterAlgResult(OperatorIO* io, const std::string& text);

private:
    Status CheckOutputName(const std::string& name) const;
    Status OpApiCallback(int32_t api, int32_t phase);
    Status FillSyncSetInfo(CalculatorContext* cc);
    Status FillBackEdge(CalculatorContext* cc);
    void GetInputNames(const std::string& stream, const std::set<std::string>** names) const;
    Status FillOperatorInputs(CalculatorContext* cc, std::vector<Packet>* packets,
                              OperatorFrameList* inputs, OperatorFrameList* outputs,
                              bool* back_edge);
    Status FillOperatorOutputs(CalculatorContext* cc, std::vector<Packet>* packets,
                               OperatorFrameList* outputs);
    Status FillSpOperatorOutputs(CalculatorContext* cc, OperatorFrameList* outputs);
    Status ProcessFlushCacheOutCtrl(void* param);
    Packet NewRecordPacket(const std::shared_ptr<OperatorIO>& record, uint64_t batch_id,
                           uint32_t batch_num, uint32_t batch_index);
    bool CameraDisabled(int32_t camera_id) const;
    void PrintOperatorIO(const OperatorIO& io) const;
    OpProfiler* Profiler() const { return profiler_raw_.load(); }
    void MakeProfiler();
    template <typename Call>
    int32_t CallApi(const char* func, const char* key, int32_t code, const char* call_item,
                    const void* entry, int level, Call call);

    std::atomic<int32_t> state_{STATE_NONE};
    std::mutex mutex_;
    std::string op_type_;
    std::string op_name_;
    std::string op_category_;
    int64_t camera_id_ = 0;
    int64_t create_time_ms_ = 0;
    std::unordered_set<int32_t> disabled_cameras_;
    mutable std::mutex disabled_mutex_;
    bool inout_different_ = false;
    std::set<std::string> input_name_;
    std::set<std::string> output_name_;
    std::unordered_map<int32_t, std::set<std::string>> sync_set_inputs_;
    std::unordered_map<std::string, int32_t> input_sync_set_;
    std::set<std::string> back_edge_inputs_;
    void* handle_ = nullptr;
    const OperatorFunc* op_func_ = nullptr;
    OpPostProcessCb post_process_cb_ = nullptr;
    std::shared_ptr<void> post_process_user_;
    OpApiCb op_api_cb_ = nullptr;
    std::shared_ptr<void> op_api_user_;
    OpPreProcessCb pre_process_cb_ = nullptr;
    std::shared_ptr<void> pre_process_user_;
    std::shared_ptr<OpProfiler> profiler_;
    std::atomic<OpProfiler*> profiler_raw_{nullptr};
    std::shared_ptr<OpIOLog> io_log_;
    int32_t input_mode_ = 0;
    std::atomic<bool> nnruntime_only_{false};
    std::mutex output_mutex_;
    int64_t running_count_ = 0;
    std::string operator_in_name_;
    std::string operator_out_name_;
    CalculatorContext* open_context_ = nullptr;
    mutable std::mutex bypass_mutex_;
    std::set<int32_t> bypass_cameras_;
    bool output_batch_ = false;
    bool result_operator_ = false;
};

}  // namespace zvpipe
