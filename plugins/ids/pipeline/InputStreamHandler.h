// A node's input policy: owns the node's input stream managers, receives what upstream outputs
// deliver, and decides through four policy operations when the node runs and with which packets.
// The base gathers batches, hands contexts to the scheduler and keeps the scheduling statistics.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "plugins/ids/pipeline/AdaptiveMutex.h"
#include "plugins/ids/pipeline/CalculatorContext.h"
#include "plugins/ids/pipeline/FunctionRegistry.h"
#include "plugins/ids/pipeline/InputStreamManager.h"
#include "plugins/ids/pipeline/Options.h"
#include "plugins/ids/pipeline/TagMap.h"

namespace zvpipe {

// Connects the packets arriving at a node's inputs with the invocations that consume them. Packets
// and bounds come in by stream id, and ScheduleInvocations turns them into contexts for the
// schedule callback. A concrete policy supplies the decisions: GetNodeReadiness answers with one
// of these three states and a timestamp, and FillInputSet puts the packets for a timestamp into an
// input set. Stream managers and callbacks have to be set up before packets flow.
enum class NodeReadiness : int32_t { kNotReady = 0, kReady = 1, kReadyForClose = 2 };

// Plain integers, unlike the atomic packet counts of InputStreamManager, so threads that share one
// instance need a lock around it. The frame sizes start at 1, matching the handler's initial batch
// sizes.
struct ScheduleCounters {
    uint64_t callback_count = 0;
    uint64_t not_ready_count = 0;
    uint64_t ready_count = 0;
    uint64_t close_count = 0;
    uint64_t wait_count = 0;
    uint64_t schedule_count = 0;
    int32_t max_frame_size = 1;
    int32_t min_frame_size = 1;
};

// Abstract: a policy has to implement the four pure virtual operations below, while queue access,
// callbacks and batch settings are common to all policies.
class InputStreamHandler {
public:
    using PacketActionCallback =
        std::function<Status(const Packet&, InputStreamManager::PacketAction&)>;
    using PacketCallback = std::function<void(const Packet&)>;

    // The same four arguments make up the InputStreamHandlerRegistry signature, so a policy
    // created by name needs a constructor that accepts them. The context manager is kept as a raw
    // pointer and must outlive the handler.
    InputStreamHandler(std::shared_ptr<tool::TagMap> tag_map,
                       CalculatorContextManager* context_manager, const ZvPipeOptions& options,
                       bool calculator_run_in_parallel);
    virtual ~InputStreamHandler() = default;
    // A copy would point at the same stream managers and take packets from the same queues.
    // Deleting the copy operations also leaves the class without move operations, so handlers are
    // passed around by pointer.
    InputStreamHandler(const InputStreamHandler&) = delete;
    InputStreamHandler& operator=(const InputStreamHandler&) = delete;

    // Takes a pointer to the managers, not ownership: the handler keeps raw pointers and its
    // defaulted destructor frees none of them.
    Status InitializeInputStreamManagers(InputStreamManager* flat_input_stream_managers);
    Status SetupInputShards(InputStreamShardSet* input_shards);
    void SetQueueSizeCallbacks(InputStreamManager::QueueSizeCallback full,
                               InputStreamManager::QueueSizeCallback non_full);
    void SetQueueSizes(int max_queue_size);
    void SetQueueSize(int32_t id, int max_queue_size);

    // Shorter form without the two packet callbacks. A policy that overrides the virtual overload
    // hides this one unless it adds a using declaration, as IntraFrameSyncSet does.
    void PrepareForRun(std::function<void()> headers_ready, std::function<void()> notification,
                       std::function<void(CalculatorContext*)> schedule,
                       std::function<void(Status)> error);
    // packet_action may be empty, in which case the built-in policies process every packet.
    virtual void PrepareForRun(std::function<void()> headers_ready,
                               std::function<void()> notification,
                               std::function<void(CalculatorContext*)> schedule,
                               std::function<void(Status)> error,
                               PacketActionCallback packet_action, PacketCallback packet);

    void SetNodeName(const std::string& name);
    void SetInputBatch(bool input_batch);
    void SetNode(CalculatorNode* node);

    // id is the stream's position within this node, whereas stream_index is the number that
    // InputStreamManager uses for its camera filter.
    virtual void AddPackets(int32_t id, const std::vector<Packet>& packets, int stream_index);
    virtual void MovePackets(int32_t id, std::vector<Packet>* packets, int stream_index);
    void SetNextTimestampBound(int32_t id, Timestamp bound);

    // max_allowance: how many more invocations may start. input_bound is always (0, 0).
    bool ScheduleInvocations(int max_allowance, Timestamp* input_bound);
    void ClearCurrentInputs(CalculatorContext* calculator_context);
    // Static, so it works on the context alone and can use neither the handler's queues nor its
    // mutex.
    static void PopInputTimestampFromContext(CalculatorContext* calculator_context);
    // Out of limits: reported through the error callback; the previous size stays.
    bool SetMinBatchSize(int batch_size);
    bool SetMaxBatchSize(int batch_size);

    void CloseInputStreams();
    Status Flush(const FlushRequest& request);
    // Counted from the tag map, so the number is right even before the stream managers are set up.
    int NumInputStreams() const { return tag_map_->NumEntries(); }
    std::string DebugStreamNames() const;
    std::vector<std::pair<std::string, std::vector<uint64_t>>> QueueSizeInfo() const;
    std::vector<std::pair<std::string, std::vector<uint64_t>>> PacketCountInfo() const;
    void PrintRemainQueue(const std::string& output, int output_flag) const;
    void PrintShardQueue(const std::string& output, int output_flag);
    // Returns a copy, so later scheduling does not change the values a caller holds.
    ScheduleCounters Counters() const;
    void ResetCounters();
    InputStreamManager* Manager(int32_t id) const;
    const std::shared_ptr<tool::TagMap>& TagMap() const { return tag_map_; }

protected:
    // Called with the handler's mutex held.
    virtual NodeReadiness GetNodeReadiness(Timestamp* min_stream_timestamp) = 0;
    // Policies may keep state between the readiness answer and this call, such as the chosen sync
    // set or batch stream, so an override of one usually has to be changed together with the
    // other.
    virtual void FillInputSet(Timestamp input_timestamp, InputStreamShardSet* input_set,
                              bool* filled, bool* popped, bool* complete) = 0;
    virtual void RestoreInputSet(InputStreamShardSet* input_set) = 0;
    virtual void PrepareSchedule() = 0;

    std::shared_ptr<tool::TagMap> tag_map_;
    // Non-owning pointers; their targets must stay valid for as long as the handler is used.
    std::vector<InputStreamManager*> input_stream_managers_;
    CalculatorContextManager* calculator_context_manager_;
    // Held by value, so the options passed to the constructor need not outlive it.
    ZvPipeOptions options_;
    bool calculator_run_in_parallel_;
    bool close_scheduled_ = false;
    std::function<void()> notification_;
    std::function<void(CalculatorContext*)> schedule_callback_;
    std::function<void(Status)> error_callback_;
    PacketActionCallback packet_action_callback_;
    PacketCallback packet_callback_;
    std::string node_name_;
    bool input_batch_ = false;
    uint64_t batch_id_ = 0;
    int32_t batch_num_ = 0;
    // Both sizes start at 1, which means one packet per batch until a setter changes them.
    int32_t max_batch_size_ = 1;
    int32_t min_batch_size_ = 1;
    std::function<void()> headers_ready_callback_;
    ScheduleCounters counters_;
    // Mutable so that const queries can lock it too. The policy operations already run with it
    // held and therefore must not call a method that takes it again.
    mutable AdaptiveMutex mutex_;

private:
    void Schedule(CalculatorContext* ctx, int* invocations);
    void ReportBatchError(const std::string& check, const std::string& message, int size);
    std::string reported_batch_error_;
};

// Input policies by registered name.
using InputStreamHandlerRegistry =
    FunctionRegistry<std::shared_ptr<InputStreamHandler>, std::shared_ptr<tool::TagMap>,
                     CalculatorContextManager*, const ZvPipeOptions&, bool>;

}  // namespace zvpipe
