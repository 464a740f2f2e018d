// The run-time object of one node of a validated graph: its calculator, stream handlers,
// contexts and state, and its life within a run (prepare and open, schedule within the in-flight
// limit, process one timestamp per call, close).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "plugins/ids/pipeline/AdaptiveMutex.h"
#include "plugins/ids/pipeline/CalculatorBase.h"
#include "plugins/ids/pipeline/CalculatorContext.h"
#include "plugins/ids/pipeline/CalculatorState.h"
#include "plugins/ids/pipeline/Counter.h"
#include "plugins/ids/pipeline/InputStreamHandler.h"
#include "plugins/ids/pipeline/OutputStreamManager.h"
#include "plugins/ids/pipeline/ValidatedGraphConfig.h"

namespace zvpipe {

namespace internal {
class SchedulerQueue;
}

class CalculatorNode {
public:
    enum NodeStatus : int32_t {
        kStateUninitialized = 0,
        kStatePrepared = 1,
        kStateOpened = 2,
        kStateActive = 3,
        kStateClosed = 5
    };
    enum SchedulingState : int32_t {
        kSchedulingIdle = 0,
        kSchedulingRunning = 1,
        kSchedulingPending = 2
    };
    enum NodeKind : int32_t { kOperatorNode = 0, kDistributionNode = 1, kOtherNode = 2 };

    CalculatorNode() = default;
    CalculatorNode(const CalculatorNode&) = delete;
    CalculatorNode& operator=(const CalculatorNode&) = delete;
    ~CalculatorNode();

    Status Initialize(const ValidatedGraphConfig* validated_graph, int32_t node_id,
                      InputStreamManager* input_stream_managers,
                      OutputStreamManager* output_stream_managers, int32_t* buffer_size_hint);
    void SetExecutor(const std::string& name);
    void SetMaxInputStreamQueueSize(int max_queue_size);
    void SetQueueSizeCallbacks(InputStreamManager::QueueSizeCallback full,
                               InputStreamManager::QueueSizeCallback non_full);
    std::string DebugName() const;
    // The input stream handler configuration a node runs with: the one its calculator's contract
    // asks for, written into *asked, when the node's own record names no handler; otherwise the
    // node's own record, made with the defaults when the node has none.
    static InputStreamHandlerConfig* ChooseInputStreamHandler(const CalculatorContract& contract,
                                                              GraphConfig_Node* node,
                                                              InputStreamHandlerConfig* asked);
    bool IsSource() const;

    Status PrepareForRun(const std::map<std::string, Packet>& service_packets,
                         std::function<void()> ready_for_open_callback,
                         std::function<void()> source_node_opened_callback,
                         std::function<void(CalculatorContext*)> schedule_callback,
                         std::function<void(Status)> error_callback,
                         BasicCounterFactory* counter_factory);
    void ActivateNode();
    void NodeOpened();
    void CheckIfBecameReady();
    bool TryReserveInvocation();
    bool TryBeginScheduling() { return TryReserveInvocation(); }
    void EndScheduling();
    Status ProcessNode(CalculatorContext* calculator_context);
    Status CloseNode(const Status& graph_status, bool graph_run_ended);
    void CleanupAfterRun(const Status& graph_status);
    Timestamp SourceProcessOrder(CalculatorContext* cc) const;
    Status Flush(const FlushRequest& request);

    // Operator life, control and diagnostics.
    enum OperatorStatus : int32_t { INIT = 0, CREATE = 1, BYPASS = 2 };
    struct UpstreamIndexQuery {
        std::string node_name;
        int32_t index = -1;
    };
    // result: 0 process, 1 operator not created, 2 passed around the operator.
    Status CheckValidity(const Packet& packet, int32_t* result);
    Status CreateOperator(void* param);
    Status BypassOperator();
    Status DestroyOperator();
    Status ControlOperator(int32_t command, void* param);
    Status ControlNode(int32_t type, void* param);
    int32_t FindUpstreamInputIndex(const std::string& name, bool* found) const;
    Status EnableProfiler(int32_t on, int32_t epoch, bool print_each_epoch, const std::string& file,
                          int32_t size);
    Status PrintCallAlgApiCnt(const std::string& file, int32_t size);
    // The operator's report records; a node without an operator answers Unavailable.
    Status GetProfilerData(std::vector<int64_t>* out) const;
    Status GetAlgCreateInfo(std::vector<int64_t>* out) const;
    Status GetInputCheckFailInfo(std::unordered_map<std::string, int32_t>* out) const;
    void* GetNodeHandle() const;
    // The node's calculator while a run is prepared, else null.
    CalculatorBase* GetCalculator() const { return calculator_.get(); }
    int32_t GetOperatorStatus() const { return operator_status_.load(); }
    // The pipeline's camera utility given by node control 5; null before it.
    const ZvpipeUtil* GetCameraUtil() const { return zvpipe_util_; }

    bool Activated() const;
    bool Closed() const;
    int32_t Id() const { return node_id_; }
    const std::string& Name() const { return name_; }
    const std::string& Executor() const { return executor_; }
    int32_t source_layer() const { return source_layer_; }
    int32_t schedule_priority() const { return schedule_priority_; }
    bool related() const { return related_; }
    NodeKind Kind() const { return node_kind_; }
    int32_t MaxInFlight() const { return max_in_flight_; }
    internal::SchedulerQueue* GetSchedulerQueue() const { return scheduler_queue_; }
    void SetSchedulerQueue(internal::SchedulerQueue* q) { scheduler_queue_ = q; }
    AdaptiveMutex& RunMutex() { return run_mutex_; }
    CalculatorContextManager& ContextManager() { return calculator_context_manager_; }
    InputStreamHandler* GetInputStreamHandler() const { return input_stream_handler_.get(); }
    OutputStreamHandler* GetOutputStreamHandler() const { return output_stream_handler_.get(); }
    const std::map<CalculatorNode*, int32_t>& UpstreamNodes() const { return upstream_nodes_; }

private:
    Status InitializeHandler(bool input, InputStreamHandlerConfig* in_cfg,
                             OutputStreamHandlerConfig* out_cfg,
                             const std::shared_ptr<tool::TagMap>& map);
    Status InitializeInputStreams(InputStreamManager* inputs, OutputStreamManager* outputs);
    Status SetupContextShards(CalculatorContext* cc);
    // The created operator for a report, or none after a warning; status_mutex_ is held.
    OperatorCalculator* ReportingOperator() const;
    Status OpenNode();
    void ScheduleReadyInvocations();
    void CloseInputStreams();
    void CloseOutputStreams(OutputStreamShardSet* outputs);
    const NodeTypeInfo& TypeInfo() const;
    OperatorCalculator* Operator() const;
    int32_t FindUpstreamInputIndex(const std::string& name, bool* found, int depth) const;

    std::shared_ptr<CalculatorBase> calculator_;
    bool is_operator_ = false;
    std::string op_type_;
    std::atomic<int32_t> operator_status_{0};
    std::unique_ptr<CalculatorState> calculator_state_;
    int32_t node_id_ = -1;
    int32_t schedule_priority_ = 0;
    std::string name_;
    bool related_ = false;
    bool input_batch_ = false;
    std::string op_category_;
    bool inout_different_ = false;
    std::string executor_;
    int32_t source_layer_ = 0;
    std::atomic<int32_t> status_{kStateUninitialized};
    int32_t max_in_flight_ = 1;
    int32_t current_in_flight_ = 0;
    int32_t scheduling_state_ = kSchedulingIdle;
    std::function<void()> ready_for_open_callback_;
    std::function<void()> source_node_opened_callback_;
    CalculatorContextManager calculator_context_manager_;
    mutable AdaptiveMutex status_mutex_;
    std::shared_ptr<InputStreamHandler> input_stream_handler_;
    std::shared_ptr<OutputStreamHandler> output_stream_handler_;
    bool needs_to_close_ = false;
    internal::SchedulerQueue* scheduler_queue_ = nullptr;
    const ValidatedGraphConfig* validated_graph_ = nullptr;
    std::map<CalculatorNode*, int32_t> upstream_nodes_;
    NodeKind node_kind_ = kOtherNode;
    AdaptiveMutex process_mutex_;
    AdaptiveMutex run_mutex_;
    const ZvpipeUtil* zvpipe_util_ = nullptr;
    uint8_t profiler_enabled_ = 0;
    // The node's own copy of its record (sharing its option records): handler configurations are
    // filled in here.
    std::optional<GraphConfig_Node> node_config_;
};

}  // namespace zvpipe
