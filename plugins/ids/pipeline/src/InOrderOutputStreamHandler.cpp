#include "plugins/ids/pipeline/InOrderOutputStreamHandler.h"

#include "plugins/ids/pipeline/InputStreamManager.h"
#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {

void InOrderOutputStreamHandler::PropagationLoop(std::unique_lock<std::mutex>& lock) {
    if (propagation_state_ != kIdle)
        ZVPIPE_LOG_FATAL() << "Check failed: (propagation_state_)==(kIdle) "
                           << "Check failed"
                           << "propagation_state_"
                           << "=="
                           << "kIdle";
    Timestamp context_timestamp(0, 0);
    CalculatorContext* context = nullptr;
    if (!calculator_context_manager_->HasActiveContexts()) {
        propagation_state_ = kPropagatingBound;
    } else {
        context = calculator_context_manager_->GetFrontCalculatorContext(&context_timestamp);
        if (completed_timestamps_.empty()) return;
        const Timestamp completed = *completed_timestamps_.begin();
        if (completed.Value() != context_timestamp.Value()) {
            // The front invocation still runs: later ones wait for it.
            if (TimestampBefore(context_timestamp, completed)) return;
            ZVPIPE_LOG_FATAL() << "Check failed: (context_timestamp)<(completed_timestamp) "
                               << "Check failed"
                               << "context_timestamp"
                               << "<"
                               << "completed_timestamp";
        }
        propagation_state_ = kPropagatingPackets;
    }
    while (propagation_state_ != kIdle) {
        if (propagation_state_ == kPropagatingPackets) {
            PropagationPackets(lock, &context, &context_timestamp);
        } else if (propagation_state_ == kPropagatingBound) {
            PropagationBound(lock, &context, &context_timestamp);
        } else {
            ZVPIPE_LOG_FATAL() << "Check failed: (kPropagatingBound)==(propagation_state_) "
                               << "Check failed"
                               << "kPropagatingBound"
                               << "=="
                               << "propagation_state_";
        }
    }
}

void InOrderOutputStreamHandler::PropagationPackets(std::unique_lock<std::mutex>& lock,
                                                    CalculatorContext** context,
                                                    Timestamp* context_timestamp) {
    lock.unlock();
    PropagateOutputPackets(*context_timestamp, &(*context)->Outputs());
    calculator_context_manager_->RetireFrontContext();
    lock.lock();
    completed_timestamps_.erase(completed_timestamps_.begin());
    const bool active = calculator_context_manager_->HasActiveContexts();
    if (!completed_timestamps_.empty() || active) {
        if (active)
            *context = calculator_context_manager_->GetFrontCalculatorContext(context_timestamp);
        if (active && !completed_timestamps_.empty() &&
            completed_timestamps_.begin()->Value() == context_timestamp->Value())
            return;  // the next invocation has finished too
        propagation_state_ = kIdle;
        return;
    }
    if (context_timestamp->NextAllowedInStream().Value() < task_timestamp_bound_.Value())
        propagation_state_ = kPropagatingBound;
    else
        propagation_state_ = kIdle;
}

void InOrderOutputStreamHandler::PropagationBound(std::unique_lock<std::mutex>& lock,
                                                  CalculatorContext** context,
                                                  Timestamp* context_timestamp) {
    const Timestamp bound_to_propagate = task_timestamp_bound_;
    lock.unlock();
    PropagateTaskBound(bound_to_propagate);
    lock.lock();
    if (propagation_state_ == kPropagatingBound) {
        propagation_state_ = kIdle;
        return;
    }
    if (propagation_state_ != kPropagationPending)
        ZVPIPE_LOG_FATAL() << "Check failed: (propagation_state_)==(kPropagationPending) "
                           << "Check failed"
                           << "propagation_state_"
                           << "=="
                           << "kPropagationPending";
    if (calculator_context_manager_->HasActiveContexts()) {
        *context = calculator_context_manager_->GetFrontCalculatorContext(context_timestamp);
        propagation_state_ =
            !completed_timestamps_.empty() &&
                    completed_timestamps_.begin()->Value() == context_timestamp->Value()
                ? kPropagatingPackets
                : kIdle;
        return;
    }
    if (TimestampBefore(bound_to_propagate, task_timestamp_bound_)) {
        propagation_state_ = kPropagatingBound;
        return;
    }
    ZVPIPE_LOG_FATAL() << "Check failed: (bound_to_propagate)<(task_timestamp_bound_) "
                       << "Check failed"
                       << "bound_to_propagate"
                       << "<"
                       << "task_timestamp_bound_";
}

}  // namespace zvpipe
