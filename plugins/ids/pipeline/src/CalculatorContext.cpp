#include "plugins/ids/pipeline/CalculatorContext.h"

#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {

CalculatorContext::CalculatorContext(CalculatorState* state, std::shared_ptr<tool::TagMap> inputs,
                                     std::shared_ptr<tool::TagMap> outputs)
    : calculator_state_(state), inputs_(std::move(inputs)), outputs_(std::move(outputs)) {}

const std::string& CalculatorContext::NodeName() const {
    if (!calculator_state_) ZVPIPE_LOG_FATAL() << "Check failed: calculator_state_ ";
    return calculator_state_->NodeName();
}

CalculatorOptions& CalculatorContext::Options() {
    if (!calculator_state_) ZVPIPE_LOG_FATAL() << "Check failed: calculator_state_ ";
    auto& options = calculator_state_->MutableNodeConfig().calculator_options;
    if (!options) options = std::make_shared<CalculatorOptions>();
    return *options;
}

std::shared_ptr<OperatorOptions>& CalculatorContext::GetOperatorOptions() {
    if (!operator_options_) operator_options_ = std::make_shared<OperatorOptions>();
    return operator_options_;
}

Timestamp CalculatorContext::InputTimestamp() const {
    return input_timestamps_.empty() ? Timestamp::Unset() : input_timestamps_.front();
}

void CalculatorContext::PopInputTimestamp() {
    if (input_timestamps_.empty())
        ZVPIPE_LOG_FATAL() << "Check failed: !input_timestamps_.empty() ";
    input_timestamps_.pop_front();
}

void CalculatorContext::ClearInputTimestamp() {
    if (input_timestamps_.empty())
        ZVPIPE_LOG_FATAL() << "Check failed: !input_timestamps_.empty() ";
    input_timestamps_.clear();
}

void CalculatorContext::SetOutputsOffset(int64_t offset) {
    for (auto& shard : outputs_) shard.SetOffset(offset);
}

void CalculatorContextManager::Initialize(CalculatorState* state,
                                          std::shared_ptr<tool::TagMap> input_tag_map,
                                          std::shared_ptr<tool::TagMap> output_tag_map,
                                          bool calculator_run_in_parallel) {
    if (!state) ZVPIPE_LOG_FATAL() << "Check failed: calculator_state ";
    calculator_state_ = state;
    input_tag_map_ = std::move(input_tag_map);
    output_tag_map_ = std::move(output_tag_map);
    calculator_run_in_parallel_ = calculator_run_in_parallel;
}

std::unique_ptr<CalculatorContext> CalculatorContextManager::MakeContext() const {
    return std::unique_ptr<CalculatorContext>(
        new CalculatorContext(calculator_state_, input_tag_map_, output_tag_map_));
}

Status CalculatorContextManager::PrepareForRun(SetupShardsCallback callback) {
    setup_shards_callback_ = std::move(callback);
    default_context_ = MakeContext();
    return setup_shards_callback_(default_context_.get());
}

CalculatorContext* CalculatorContextManager::GetDefaultCalculatorContext() const {
    if (!default_context_) ZVPIPE_LOG_FATAL() << "Check failed: default_context_.get() ";
    return default_context_.get();
}

CalculatorContext* CalculatorContextManager::PrepareCalculatorContext(const Timestamp& t) {
    if (!calculator_run_in_parallel_) return GetDefaultCalculatorContext();
    std::lock_guard<std::mutex> lock(contexts_mutex_);
    if (active_contexts_.count(t))
        ZVPIPE_LOG_FATAL()
            << "Check failed: !::zvpipe::ContainsKey(active_contexts_, input_timestamp) "
            << "Multiple invocations with the same timestamps are not allowed with "
               "parallel execution, input_timestamp = "
            << TimestampText(t);
    std::unique_ptr<CalculatorContext> ctx;
    if (idle_contexts_.empty()) {
        ctx = MakeContext();
        const Status st = setup_shards_callback_(ctx.get());
        if (!st.ok())
            ZVPIPE_LOG_FATAL()
                << "Non-OK-status: setup_shards_callback_(new_context.get()) status: "
                << st.ToString();
    } else {
        ctx = std::move(idle_contexts_.front());
        idle_contexts_.pop_front();
    }
    CalculatorContext* raw = ctx.get();
    active_contexts_.emplace(t, std::move(ctx));
    return raw;
}

CalculatorContext* CalculatorContextManager::GetFrontCalculatorContext(Timestamp* front) {
    if (!calculator_run_in_parallel_)
        ZVPIPE_LOG_FATAL() << "Check failed: calculator_run_in_parallel_ ";
    std::lock_guard<std::mutex> lock(contexts_mutex_);
    if (active_contexts_.empty()) ZVPIPE_LOG_FATAL() << "Check failed: !active_contexts_.empty() ";
    *front = active_contexts_.begin()->first;
    return active_contexts_.begin()->second.get();
}

void CalculatorContextManager::RetireFrontContext() {
    std::lock_guard<std::mutex> lock(contexts_mutex_);
    if (active_contexts_.empty()) ZVPIPE_LOG_FATAL() << "Check failed: !active_contexts_.empty() ";
    idle_contexts_.push_back(std::move(active_contexts_.begin()->second));
    active_contexts_.erase(active_contexts_.begin());
}

bool CalculatorContextManager::HasActiveContexts() const {
    if (!calculator_run_in_parallel_) return false;
    std::lock_guard<std::mutex> lock(contexts_mutex_);
    return !active_contexts_.empty();
}

void CalculatorContextManager::ReleaseAllContexts() {
    default_context_.reset();
    std::lock_guard<std::mutex> lock(contexts_mutex_);
    active_contexts_.clear();
    idle_contexts_.clear();
}

void CalculatorContextManager::PushInputTimestampToContext(CalculatorContext* ctx,
                                                           const Timestamp& t) {
    if (!ctx) ZVPIPE_LOG_FATAL() << "Check failed: calculator_context ";
    ctx->PushInputTimestamp(t);
}

void CalculatorContextManager::PopInputTimestampFromContext(CalculatorContext* ctx) {
    if (!ctx) ZVPIPE_LOG_FATAL() << "Check failed: calculator_context ";
    ctx->PopInputTimestamp();
}

void CalculatorContextManager::SetGraphStatusInContext(CalculatorContext* ctx,
                                                       const Status& status) {
    if (!ctx) ZVPIPE_LOG_FATAL() << "Check failed: calculator_context ";
    if (ctx->GraphStatus() != status) ctx->SetGraphStatus(status);
}

}  // namespace zvpipe
