// The runtime of one pipeline graph: validated configuration, stream managers, nodes, executors,
// graph input streams, observers of graph outputs, throttling, the error record and the scheduler.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "plugins/ids/pipeline/CalculatorNode.h"
#include "plugins/ids/pipeline/Counter.h"
#include "plugins/ids/pipeline/Executor.h"
#include "plugins/ids/pipeline/Expansion.h"
#include "plugins/ids/pipeline/GraphOutputStream.h"
#include "plugins/ids/pipeline/Scheduler.h"
#include "plugins/ids/pipeline/ValidatedGraphConfig.h"

namespace zvpipe {

struct IOLogParam;

class CalculatorGraph {
public:
    // What AddPacketToInputStream does while its stream is throttled.
    enum class GraphInputStreamAddMode { WAIT_TILL_NOT_FULL, ADD_IF_NOT_FULL };

    CalculatorGraph();
    virtual ~CalculatorGraph();
    CalculatorGraph(const CalculatorGraph&) = delete;
    CalculatorGraph& operator=(const CalculatorGraph&) = delete;

    Status Initialize(const GraphConfig& config, const CustomParam& custom_param);
    Status Initialize(std::unique_ptr<ValidatedGraphConfig> validated_graph);

    // The callback runs on the thread that delivers the stream's packets: a slow callback holds
    // the producing node back and, through the queue limits, throttles the graph.
    Status ObserveOutputStream(const std::string& stream_name,
                               std::function<Status(const Packet&)> packet_callback);
    Status SetErrorCallback(std::function<void(const std::string&)> callback);
    void SetGraphInputStreamAddMode(GraphInputStreamAddMode mode) { add_mode_ = mode; }

    Status StartRun(const std::map<std::string, Packet>& stream_headers);
    // When the graph has errors the packet is not kept: the call fails with "Graph has errors: ".
    Status AddPacketToInputStream(const std::string& stream_name, const Packet& packet);
    Status CloseAllInputStreams();
    Status WaitUntilDone();
    virtual Status Run();
    Status DeInitExecutor();

    void RecordError(const Status& error);
    bool GetCombinedErrors(const std::string& prefix, Status* error_status);
    bool HasError() const { return has_error_.load(); }
    // Whether an AddPacketToInputStream waits for room in a throttled graph.
    bool HasFeederWaiting() const { return scheduler_.HasFeederWaiting(); }

    // Scheduler side.
    bool IsNodeThrottled(int32_t node_id);
    bool UnthrottleSources();
    int32_t NumGraphInputStreams() const {
        return static_cast<int32_t>(graph_input_streams_.size());
    }
    int32_t NumClosedGraphInputStreams() const { return num_closed_graph_input_streams_.load(); }

    CalculatorNode* FindNode(const std::string& name);
    std::vector<std::string> GetGraphInputStreamNames() const;
    std::vector<std::string> GetGraphOutputStreamNames() const;
    std::vector<std::string> GetNodeNames() const;
    Status FlushNodes(const FlushRequest& request);
    // Every node prints its operator's call counts; the first failure ends the walk.
    Status PrintCallAlgApiCnt(const std::string& file, int32_t size);
    // The first node whose name holds op_name (every node when it is empty) switches its
    // operator's profiler; then the graph's own profiling switch follows enable.
    Status EnableProfiler(bool enable, const std::string& op_name, int32_t epoch,
                          bool print_each_epoch, const std::string& log_file, int32_t size);
    // Every node whose name holds the request's operator name (all when it is empty) gets the
    // request as its operator input and output log switch.
    Status SetIOLog(const IOLogParam& request);
    bool ProfilerEnabled() const { return profiler_enabled_.load(); }
    // The operators' creation and run times as one JSON line in "<dir>/Alg_Time.json"; a graph
    // whose operators have no timed run writes nothing.
    Status SavePerformanceReport(const std::string& dir, const std::string& graph_name,
                                 int32_t limit_kb);
    // A node-state sample into "<prefix>.json" every interval while profiling is on; returns once
    // it is off, or when no operator has profiler data.
    Status SampleNodeInfos(const std::string& prefix, const std::string& graph_name,
                           int32_t interval_ms, int32_t limit_kb);
    // A running sampler paces its next wait by the new interval.
    Status SetNodeInfoInterval(int32_t interval_ms);
    // Profiling off: a running sampler ends after its current step.
    void StopNodeInfos();
    const ValidatedGraphConfig* Config() const { return validated_graph_.get(); }
    BasicCounterFactory* GetCounterFactory() { return &counter_factory_; }
    const std::map<std::string, std::shared_ptr<Executor>>& Executors() const { return executors_; }
    int MaxQueueSize() const { return max_queue_size_; }
    // Stream managers of node inputs (tests and the debug tables read them).
    InputStreamManager* InputManagers() { return input_stream_managers_.get(); }
    size_t NumInputManagers() const { return num_input_managers_; }

    // Debug tables of the running graph, logged at DEBUG and added to the dump file when one is
    // named. A file that cannot be written fails the call; the log still has the table.
    Status ExecutorsDebug(int argc, const char* const* argv);
    Status PrintTaskInfo(const std::string& path, int32_t limit_kb);
    Status PrintInputSteamQueInfo(const std::string& path, int32_t limit_kb);
    Status PrintOpProfiler(const std::string& path, int32_t limit_kb);
    Status PrintOpInputCheckFailInfo(const std::string& path, int32_t limit_kb);
    void PrintStreamRemainQueInfo(const std::string& path, int32_t limit_kb);
    void PrintStreamShardQueueInfo(const std::string& path, int32_t limit_kb);

    // Executors of the process-wide default pool (shared by graphs with the "Default" policy).
    static size_t DefaultPoolSizeForTest();

private:
    struct GraphInputStream {
        OutputStreamManager* manager = nullptr;
        OutputStreamShard shard;
        // Its place among the throttling sets (after the nodes'): the feeder's per-packet test
        // needs no second look-up by name.
        int32_t node_id = -1;
    };

    Status InitializeExecutors();
    Status MakeCpuSetExecutor(const std::string& name, const ThreadPoolExecutorOptions& tmpl,
                              const std::set<int32_t>& cpus);
    Status InitializeDefaultExecutor(const ThreadPoolExecutorOptions& options);
    Status SetExecutorInternal(const std::string& name, std::shared_ptr<Executor> executor);
    Status InitializeStreams();
    Status InitializeCalculatorNodes();
    Status PrepareForRun(const std::map<std::string, Packet>& stream_headers);
    void UpdateThrottledNodes(InputStreamManager* stream, bool* stream_was_full);
    std::vector<int32_t> UpstreamSources(InputStreamManager* stream) const;
    // The upstream sources of a stream, worked out once a run; the caller holds
    // full_input_streams_mutex_.
    const std::vector<int32_t>& CachedUpstreamSources(InputStreamManager* stream);
    void CleanupAfterRun(const Status& result);
    void PropagateGraphInput(GraphInputStream& in, Timestamp bound);

    bool initialized_ = false;
    PacketType any_packet_type_;
    std::unique_ptr<ValidatedGraphConfig> validated_graph_;
    std::unique_ptr<InputStreamManager[]> input_stream_managers_;
    size_t num_input_managers_ = 0;
    std::unique_ptr<OutputStreamManager[]> output_stream_managers_;
    std::vector<std::unique_ptr<CalculatorNode>> nodes_;
    std::vector<std::shared_ptr<internal::GraphOutputStream>> graph_output_streams_;
    int max_queue_size_ = -1;
    std::atomic<bool> profiler_enabled_{false};
    // The node-state sampler's pacing; the mutex guards the times and wakes a waiting sampler
    // when profiling goes off.
    std::mutex sample_mutex_;
    std::condition_variable sample_cv_;
    std::atomic<int32_t> profiler_interval_ms_{10};
    std::chrono::steady_clock::time_point profiler_start_time_{};
    std::chrono::steady_clock::time_point profiler_check_time_{};
    // Per node id, the full streams that hold it back. A node has one or two of them at most, so
    // a plain vector serves without allocating on each change.
    std::vector<std::vector<InputStreamManager*>> full_input_streams_;
    // Mirrors whether each set above is non-empty, so that the scheduler's test of every
    // invocation reads one flag instead of taking the graph's lock; written under that lock.
    std::unique_ptr<std::atomic<bool>[]> throttled_;
    size_t num_throttled_ = 0;
    std::unordered_map<InputStreamManager*, std::vector<int32_t>> upstream_sources_;
    std::unordered_map<std::string, std::unique_ptr<GraphInputStream>> graph_input_streams_;
    std::vector<std::string> graph_input_stream_order_;
    BasicCounterFactory counter_factory_;
    std::map<std::string, std::shared_ptr<Executor>> executors_;
    std::map<std::string, Packet> service_packets_;
    std::vector<Status> errors_;
    std::mutex error_mutex_;
    std::atomic<bool> has_error_{false};
    // Short sections, taken by feeders and workers at every throttling change.
    AdaptiveMutex full_input_streams_mutex_;
    std::atomic<int32_t> num_closed_graph_input_streams_{0};
    std::function<void(const std::string&)> error_callback_;
    GraphInputStreamAddMode add_mode_ = GraphInputStreamAddMode::WAIT_TILL_NOT_FULL;
    bool runaway_ = false;
    // Last: the scheduler refers to the members above while it winds down.
    internal::Scheduler scheduler_;
};

}  // namespace zvpipe
