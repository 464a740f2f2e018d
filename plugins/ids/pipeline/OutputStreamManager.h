// The output side of the graph: one manager per output stream delivers what an invocation queued
// in its shard to every downstream input ("mirror"); one handler per node resets and propagates
// the node's output shards around each calculator call.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "plugins/ids/pipeline/AdaptiveMutex.h"
#include "plugins/ids/pipeline/CalculatorContext.h"
#include "plugins/ids/pipeline/FunctionRegistry.h"
#include "plugins/ids/pipeline/Options.h"
#include "plugins/ids/pipeline/StreamShard.h"

namespace zvpipe {

// Takes the packets and timestamp bounds that a calculator call leaves in its output shards and
// passes them to the input handlers downstream. A node's handler is first bound to its stream
// managers; then `PrepareOutputs` readies the shards before a call and `PropagateOutputPackets`
// sends on what the call produced. How finished timestamps are worked off is left to the
// subclass's `PropagationLoop`. Two locks are involved: `timestamp_mutex_` for the handler's
// propagation, `stream_mutex_` for the state of one stream.
class InputStreamHandler;
class CalculatorNode;

// The atomic member makes a manager neither copyable nor movable. Handlers keep plain pointers to
// managers, so the storage holding them must stay in place while a handler is in use.
class OutputStreamManager {
public:
    // A plain aggregate without defaults: fill in all three fields, since `Mirror m;` leaves them
    // indeterminate. The handler pointer owns nothing, so the handler must live as long as the
    // mirror is used.
    struct Mirror {
        InputStreamHandler* input_stream_handler;
        int32_t id;
        int32_t flat_index;  // -1 for a graph output stream
    };

    Status Initialize(const std::string& name, const PacketType* packet_type);
    void PrepareForRun(std::function<void(const Status&)> error_callback);
    void AddMirror(InputStreamHandler* input_stream_handler, int32_t id, int32_t flat_index);
    void SetMaxQueueSize(int max_queue_size);
    bool IsClosed() const;
    void Close();
    void PrepareShard(OutputStreamShard* shard);
    // Only computes: being const, it leaves the stored bound where it is. The new bound reaches
    // the mirrors as a separate argument of `PropagateUpdatesToMirrors`.
    Timestamp ComputeOutputBound(const OutputStreamShard& shard, Timestamp input_timestamp) const;
    void PropagateUpdatesToMirrors(Timestamp next_timestamp_bound, OutputStreamShard* shard);
    void ForwardPacketToMirrors(const Packet& packet);
    void HeaderReady() {}

    const std::string& Name() const { return spec_.name; }
    OutputStreamSpec* Spec() { return &spec_; }
    // Returns the live list without locking, so adding a mirror while someone iterates over it can
    // invalidate the iterators.
    const std::vector<Mirror>& Mirrors() const { return mirrors_; }
    // This setter and the two below write plain fields without a lock, so they belong to set-up,
    // before other threads use the manager.
    void SetNodeTypeName(const std::string& name) { node_type_name_ = name; }
    void EnableUniqueTimestamps(bool on) { unique_timestamps_ = on; }
    void SetProducerNode(CalculatorNode* node) { producer_node_ = node; }
    CalculatorNode* ProducerNode() const { return producer_node_; }
    Timestamp NextTimestampBound() const;

private:
    void Deliver(OutputStreamShard* shard);

    OutputStreamSpec spec_;
    std::vector<Mirror> mirrors_;
    mutable AdaptiveMutex stream_mutex_;
    Timestamp next_timestamp_bound_{0, 0};
    // Written under stream_mutex_; IsClosed, asked at every propagation, reads it without.
    std::atomic<bool> closed_{false};
    std::string node_type_name_;
    bool unique_timestamps_ = false;
    CalculatorNode* producer_node_ = nullptr;
};

class OutputStreamHandler {
public:
    // `PropagationLoop` may let go of the lock midway, so another thread that takes
    // `timestamp_mutex_` in between can find a state other than `kIdle`.
    enum PropagationState : int32_t {
        kIdle = 0,
        kPropagatingPackets = 1,
        kPropagatingBound = 2,
        kPropagationPending = 3
    };

    OutputStreamHandler(std::shared_ptr<tool::TagMap> tag_map,
                        CalculatorContextManager* context_manager, const ZvPipeOptions& options,
                        bool calculator_run_in_parallel);
    virtual ~OutputStreamHandler() = default;

    Status BindOutputStreamManagers(OutputStreamManager* managers);
    void SetProducerNode(CalculatorNode* node);
    void SetNodeTypeName(const std::string& name);
    void EnableUniqueTimestamps(bool flag);
    void PrepareForRun(const std::function<void(const Status&)>& error_callback);
    Status SetupOutputShards(OutputStreamShardSet* output_shards);
    void Open(OutputStreamShardSet* output_shards);
    void PrepareOutputs(Timestamp input_timestamp, OutputStreamShardSet* output_shards);
    void PropagateOutputPackets(Timestamp input_timestamp, OutputStreamShardSet* output_shards);
    void PostProcess(Timestamp input_timestamp);
    void UpdateTaskTimestampBound(Timestamp timestamp);
    // Does nothing and isn't virtual, so a subclass's version would not be reached by a call
    // through the base class.
    void PropagateTaskBound(Timestamp) {}
    void Close(OutputStreamShardSet* output_shards);
    void ForwardPacket(const Packet& packet);
    std::string FirstOutputName() const;
    // Counted from the tag map, not from the bound managers, so it already answers before
    // `BindOutputStreamManagers`; the tag map must not be null.
    int NumOutputStreams() const { return tag_map_->NumEntries(); }
    OutputStreamManager* Manager(int32_t id) const;

protected:
    // Entered with timestamp_mutex_ held (the lock passed in); may release and retake it.
    virtual void PropagationLoop(std::unique_lock<std::mutex>& lock) = 0;

    std::shared_ptr<tool::TagMap> tag_map_;
    std::vector<OutputStreamManager*> output_stream_managers_;
    CalculatorContextManager* calculator_context_manager_;
    ZvPipeOptions options_;
    bool calculator_run_in_parallel_;
    std::mutex timestamp_mutex_;
    // A set, so inserting a timestamp twice keeps one entry, and `begin()` is the first by
    // `TimestampOrder` whatever order parallel calls finish in.
    std::set<Timestamp, TimestampOrder> completed_timestamps_;
    Timestamp task_timestamp_bound_{0, 0};
    PropagationState propagation_state_ = kIdle;
};

using OutputStreamHandlerRegistry =
    FunctionRegistry<std::shared_ptr<OutputStreamHandler>, std::shared_ptr<tool::TagMap>,
                     CalculatorContextManager*, const ZvPipeOptions&, bool>;

}  // namespace zvpipe
