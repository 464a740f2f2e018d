// The input and output shards and input timestamps of one node invocation, and the manager that
// owns a node's contexts: one default context, or one per timestamp when invocations overlap.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "plugins/ids/pipeline/CalculatorState.h"
#include "plugins/ids/pipeline/Options.h"
#include "plugins/ids/pipeline/Status.h"
#include "plugins/ids/pipeline/StreamShard.h"
#include "plugins/ids/pipeline/TagMap.h"
#include "plugins/ids/pipeline/Timestamp.h"

namespace zvpipe {

class CalculatorContext {
public:
    CalculatorContext(CalculatorState* state, std::shared_ptr<tool::TagMap> inputs,
                      std::shared_ptr<tool::TagMap> outputs);
    CalculatorContext(const CalculatorContext&) = delete;
    CalculatorContext& operator=(const CalculatorContext&) = delete;

    InputStreamShardSet& Inputs() { return inputs_; }
    OutputStreamShardSet& Outputs() { return outputs_; }
    const std::string& NodeName() const;
    CalculatorOptions& Options();
    // The node's operator options for this context: frame sizes 1 until the node fills them.
    std::shared_ptr<OperatorOptions>& GetOperatorOptions();
    Timestamp InputTimestamp() const;
    size_t NumberOfTimestamps() const { return input_timestamps_.size(); }
    void PushInputTimestamp(const Timestamp& t) { input_timestamps_.push_back(t); }
    void PopInputTimestamp();
    void ClearInputTimestamp();
    void SetOutputsOffset(int64_t offset);
    const Status& GraphStatus() const { return graph_status_; }
    void SetGraphStatus(const Status& s) { graph_status_ = s; }
    CalculatorState* State() const { return calculator_state_; }

private:
    CalculatorState* calculator_state_;
    InputStreamShardSet inputs_;
    OutputStreamShardSet outputs_;
    std::deque<Timestamp> input_timestamps_;
    Status graph_status_;
    std::shared_ptr<OperatorOptions> operator_options_;
};

// Timestamp order of the active contexts: by value in one epoch, reversed across a wrap.
struct TimestampOrder {
    bool operator()(const Timestamp& a, const Timestamp& b) const {
        if (a.epoch() == b.epoch()) return a.Value() < b.Value();
        return a.Value() > b.Value();
    }
};

class CalculatorContextManager {
public:
    using SetupShardsCallback = std::function<Status(CalculatorContext*)>;

    void Initialize(CalculatorState* state, std::shared_ptr<tool::TagMap> input_tag_map,
                    std::shared_ptr<tool::TagMap> output_tag_map, bool calculator_run_in_parallel);
    Status PrepareForRun(SetupShardsCallback callback);
    CalculatorContext* GetDefaultCalculatorContext() const;
    CalculatorContext* PrepareCalculatorContext(const Timestamp& input_timestamp);
    CalculatorContext* GetFrontCalculatorContext(Timestamp* front_timestamp);
    void RetireFrontContext();
    bool HasActiveContexts() const;
    void ReleaseAllContexts();
    bool RunInParallel() const { return calculator_run_in_parallel_; }

    static void PushInputTimestampToContext(CalculatorContext* ctx, const Timestamp& t);
    static void PopInputTimestampFromContext(CalculatorContext* ctx);
    static void SetGraphStatusInContext(CalculatorContext* ctx, const Status& status);

private:
    std::unique_ptr<CalculatorContext> MakeContext() const;

    CalculatorState* calculator_state_ = nullptr;
    std::shared_ptr<tool::TagMap> input_tag_map_;
    std::shared_ptr<tool::TagMap> output_tag_map_;
    bool calculator_run_in_parallel_ = false;
    SetupShardsCallback setup_shards_callback_;
    std::unique_ptr<CalculatorContext> default_context_;
    mutable std::mutex contexts_mutex_;
    std::map<Timestamp, std::unique_ptr<CalculatorContext>, TimestampOrder> active_contexts_;
    std::deque<std::unique_ptr<CalculatorContext>> idle_contexts_;
};

}  // namespace zvpipe
