// Input and output policies of the runtime tests, written to the interface the built-in policies
// implement: ready when every input has a packet at the smallest head timestamp (or when all are
// done), one packet per input per set.
#pragma once

#include <memory>

#include "plugins/ids/pipeline/InputStreamHandler.h"
#include "plugins/ids/pipeline/OutputStreamManager.h"

namespace zvpipe {
namespace test {

class SyncAllPolicy : public InputStreamHandler {
public:
    using InputStreamHandler::InputStreamHandler;
    // When false, sets are filled without being declared complete: the base gathers batches.
    bool complete_sets = true;

protected:
    NodeReadiness GetNodeReadiness(Timestamp* ts) override {
        bool all_done = true, any_empty = false;
        Timestamp min = Timestamp::Done();
        for (int32_t id = 0; id < NumInputStreams(); ++id) {
            bool empty = true;
            const Timestamp t = Manager(id)->MinTimestampOrBound(&empty);
            if (empty) {
                any_empty = true;
                if (t.Value() != Timestamp::Done().Value()) all_done = false;
            } else {
                all_done = false;
                if (t.Value() < min.Value()) min = t;
            }
        }
        if (all_done) return NodeReadiness::kReadyForClose;
        if (any_empty) return NodeReadiness::kNotReady;
        *ts = min;
        return NodeReadiness::kReady;
    }
    void FillInputSet(Timestamp ts, InputStreamShardSet* set, bool* filled, bool* popped,
                      bool* complete) override {
        for (int32_t id = 0; id < NumInputStreams(); ++id) {
            int dropped = 0;
            bool done = false;
            Packet p = Manager(id)->PopPacketAtTimestamp(ts, &dropped, &done);
            *filled = *filled || p.HasPayload();
            Manager(id)->AddProcessed();
            set->Get(id).AddPacket(std::move(p), false);
        }
        *popped = true;
        *complete = complete_sets;
    }
    void RestoreInputSet(InputStreamShardSet* set) override {
        for (int32_t id = 0; id < NumInputStreams(); ++id)
            Manager(id)->PushQueueHead(set->Get(id).TakeLastPacket());
    }
    void PrepareSchedule() override {}
};

class InOrderPolicy : public OutputStreamHandler {
public:
    using OutputStreamHandler::OutputStreamHandler;

protected:
    void PropagationLoop(std::unique_lock<std::mutex>& lock) override {
        propagation_state_ = kPropagatingPackets;
        while (!completed_timestamps_.empty()) {
            Timestamp front;
            CalculatorContext* ctx = calculator_context_manager_->GetFrontCalculatorContext(&front);
            if (completed_timestamps_.begin()->Value() != front.Value()) break;
            completed_timestamps_.erase(completed_timestamps_.begin());
            lock.unlock();
            PropagateOutputPackets(front, &ctx->Outputs());
            calculator_context_manager_->RetireFrontContext();
            lock.lock();
        }
        propagation_state_ = kIdle;
    }
};

}  // namespace test
}  // namespace zvpipe
