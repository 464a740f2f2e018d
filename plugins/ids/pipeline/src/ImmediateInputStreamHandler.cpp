#include "plugins/ids/pipeline/ImmediateInputStreamHandler.h"

#include <set>

#include "plugins/ids/pipeline/InputStreamManager.h"
#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {

ImmediateInputStreamHandler::ImmediateInputStreamHandler(std::shared_ptr<tool::TagMap> tag_map,
                                                         CalculatorContextManager* context_manager,
                                                         const ZvPipeOptions& options,
                                                         bool calculator_run_in_parallel)
    : DefaultInputStreamHandler(std::move(tag_map), context_manager, options,
                                calculator_run_in_parallel, NoBatchOption{}) {}

NodeReadiness ImmediateInputStreamHandler::GetNodeReadiness(Timestamp* min_stream_timestamp) {
    if (!min_stream_timestamp) ZVPIPE_LOG_FATAL() << "Check failed: min_stream_timestamp ";
    *min_stream_timestamp = DoneInCurrentEpoch();
    Timestamp candidate = DoneInCurrentEpoch();
    std::set<int32_t> finished;
    std::set<int32_t> ready;
    const int32_t n = NumInputStreams();
    if (!input_batch_) {
        for (int32_t id = 0; id < n; ++id) {
            bool empty = false;
            const Timestamp ts = Manager(id)->MinTimestampOrBound(&empty);
            if (!empty) {
                if (TimestampBefore(ts, candidate)) candidate = ts;
                ready.insert(id);
            }
            if (IsDoneValue(ts)) finished.insert(id);
            ZVPIPE_LOG(TRACE) << Manager(id)->Name() << " empty: " << (empty ? "true" : "false")
                              << " " << ts.DebugString();
            if (TimestampBefore(ts, *min_stream_timestamp)) *min_stream_timestamp = ts;
        }
    } else if (batch_num_ <= 0) {
        int32_t batch_candidate = -1;
        for (int32_t id = 0; id < n; ++id) {
            bool empty = false;
            const Timestamp ts = Manager(id)->MinTimestampOrBound(&empty);
            if (!empty && TimestampBefore(ts, *min_stream_timestamp)) {
                *min_stream_timestamp = ts;
                batch_candidate = id;
            }
            if (IsDoneValue(ts)) finished.insert(id);
            ZVPIPE_LOG(TRACE) << Manager(id)->Name() << " empty: " << (empty ? "true" : "false")
                              << " " << ts.DebugString();
        }
        if (batch_candidate >= 0 && !IsDoneValue(*min_stream_timestamp) &&
            min_stream_timestamp->epoch() == Timestamp::CurrentEpoch()) {
            InputStreamManager* manager = Manager(batch_candidate);
            const Packet packet = manager->GetPacketAtTimestamp(*min_stream_timestamp);
            if (manager->CheckBatchReady(packet).first) {
                ready.insert(batch_candidate);
                candidate = *min_stream_timestamp;
                batch_id_ = packet.batch_id();
                batch_num_ = static_cast<int32_t>(packet.batch_num());
                batch_stream_id_ = batch_candidate;
                ZVPIPE_LOG(TRACE) << "CheckBatchReady get ready batch_num_ == " << batch_num_
                                  << " batch_id_== " << batch_id_
                                  << "Camera_id==" << packet.camera_id();
            }
        }
    } else {
        const Timestamp ts = Manager(batch_stream_id_)->BatchTimestamp(batch_id_);
        if (!IsDoneValue(ts) && ts.epoch() == Timestamp::CurrentEpoch()) {
            ready.insert(batch_stream_id_);
            candidate = ts;
        } else if (IsDoneValue(ts)) {
            // The rest of the batch will not come: the batch ends, the node waits for the next
            // one. The stream itself is not finished, so a one-stream node does not close here.
            batch_num_ = 0;
        }
    }
    if (static_cast<int32_t>(finished.size()) == n) return NodeReadiness::kReadyForClose;
    if (!ready.empty()) {
        *min_stream_timestamp = candidate;
        return NodeReadiness::kReady;
    }
    return NodeReadiness::kNotReady;
}

void ImmediateInputStreamHandler::FillInputSet(Timestamp input_timestamp,
                                               InputStreamShardSet* input_set, bool* filled,
                                               bool* popped, bool* complete) {
    CheckFillArguments(input_timestamp, input_set);
    std::set<int32_t> record;
    if (!input_batch_) {
        for (int32_t id = 0; id < NumInputStreams(); ++id)
            FillFromStream(id, input_timestamp, input_set, &record, filled, popped);
    } else {
        const bool was_filled = *filled;
        *filled = false;
        // The batch count goes down with the pop, before the packet's action is known.
        FillFromStream(batch_stream_id_, input_timestamp, input_set, &record, filled, popped);
        if (--batch_num_ == 0) *complete = true;
        *filled = *filled || was_filled;
    }
    if (!record.empty()) restore_records_.push_back(std::move(record));
}

}  // namespace zvpipe
