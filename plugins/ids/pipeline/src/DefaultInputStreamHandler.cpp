/*
 * Decides when a node may run from the timestamps of its input streams, then moves the packets of
 * one timestamp from the stream queues into the node's input set. GetNodeReadiness reports the
 * smallest timestamp over the streams, and FillInputSet pops each stream at the timestamp it is
 * given. Each fill pushes one record of the stream ids that delivered a packet, so RestoreInputSet
 * can undo the latest fill by putting those packets back at the head of their queues.
 * PrepareSchedule forgets the records.
 */
#include "plugins/ids/pipeline/DefaultInputStreamHandler.h"

#include "plugins/ids/pipeline/InputStreamManager.h"
#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {

DefaultInputStreamHandler::DefaultInputStreamHandler(std::shared_ptr<tool::TagMap> tag_map,
                                                     CalculatorContextManager* context_manager,
                                                     const ZvPipeOptions& options,
                                                     bool calculator_run_in_parallel)
    : InputPolicyBase(std::move(tag_map), context_manager, options, calculator_run_in_parallel) {
    if (options_.HasExtension(kDefaultInputStreamHandlerOptionsExt)) {
        auto ext = options_.GetExtensionISHDefault(kDefaultInputStreamHandlerOptionsExt);
        if (ext) SetMaxBatchSize(ext->batch_size);
    }
}

// The NoBatchOption argument only selects this overload, which leaves the batch size as the base
// class set it, even when the options carry the extension.
DefaultInputStreamHandler::DefaultInputStreamHandler(std::shared_ptr<tool::TagMap> tag_map,
                                                     CalculatorContextManager* context_manager,
                                                     const ZvPipeOptions& options,
                                                     bool calculator_run_in_parallel, NoBatchOption)
    : InputPolicyBase(std::move(tag_map), context_manager, options, calculator_run_in_parallel) {}

NodeReadiness DefaultInputStreamHandler::GetNodeReadiness(Timestamp* min_stream_timestamp) {
    if (!min_stream_timestamp) ZVPIPE_LOG_FATAL() << "Check failed: min_stream_timestamp ";
    *min_stream_timestamp = DoneInCurrentEpoch();
    // Lowest bound among the empty streams alone, while *min_stream_timestamp covers all streams.
    // It can therefore never be below that overall minimum.
    Timestamp min_bound = DoneInCurrentEpoch();
    bool stream_empty = false;
    for (int32_t id = 0; id < NumInputStreams(); ++id) {
        bool empty = false;
        const Timestamp ts = Manager(id)->MinTimestampOrBound(&empty);
        if (empty) {
            ZVPIPE_LOG(TRACE) << " empty: " << 1 << " Done? " << (IsDoneValue(ts) ? 1 : 0);
            stream_empty = true;
            if (TimestampBefore(ts, min_bound)) min_bound = ts;
        }
        if (TimestampBefore(ts, *min_stream_timestamp)) *min_stream_timestamp = ts;
    }
    if (IsDoneValue(*min_stream_timestamp)) {
        ZVPIPE_LOG(TRACE) << DebugStreamNames() << "closeing...";
        return NodeReadiness::kReadyForClose;
    }
    // A timestamp is settled once no empty stream can still deliver a packet for it. With a packet
    // at 10 on one stream and an empty stream bound at 11, 10 < 11 gives kReady. With the bound at
    // 10, a packet for 10 may still come, so the node waits.
    if (!stream_empty || TimestampBefore(*min_stream_timestamp, min_bound))
        return NodeReadiness::kReady;
    if (min_bound.Value() == min_stream_timestamp->Value()) return NodeReadiness::kNotReady;
    ZVPIPE_LOG_FATAL() << "Check failed: (min_bound)==(*min_stream_timestamp) ";
    return NodeReadiness::kNotReady;
}

void DefaultInputStreamHandler::FillFromStream(int32_t id, Timestamp input_timestamp,
                                               InputStreamShardSet* input_set,
                                               std::set<int32_t>* record, bool* filled,
                                               bool* popped) {
    InputStreamManager* manager = Manager(id);
    int dropped = 0;
    bool stream_done = false;
    Packet packet = manager->PopPacketAtTimestamp(input_timestamp, &dropped, &stream_done);
    *popped = true;
    if (dropped != 0) {
        ZVPIPE_LOG_FATAL() << "Check failed: (num_packets_dropped)==(0) "
                           << StrCat("Dropped ", dropped, " packet(s) on input stream \"",
                                     manager->Name(), "\".");
    }
    // The stream counts as popped even when nothing goes in. Returning before the insert keeps the
    // id out of the record, so a restore won't look for a packet of this stream.
    if (!PacketGoesIn(id, packet)) return;
    *filled = true;
    input_set->Get(id).AddPacket(std::move(packet), stream_done);
    record->insert(id);
}

void DefaultInputStreamHandler::FillInputSet(Timestamp input_timestamp,
                                             InputStreamShardSet* input_set, bool* filled,
                                             bool* popped, bool*) {
    CheckFillArguments(input_timestamp, input_set);
    std::set<int32_t> record;
    for (int32_t id = 0; id < NumInputStreams(); ++id)
        FillFromStream(id, input_timestamp, input_set, &record, filled, popped);
    // Pushed even when empty, so that every fill has exactly one record for RestoreInputSet to
    // take off.
    restore_records_.push_back(std::move(record));
}

void DefaultInputStreamHandler::RestoreInputSet(InputStreamShardSet* input_set) {
    if (!input_set) ZVPIPE_LOG_FATAL() << "Check failed: input_set ";
    if (restore_records_.empty()) return;
    for (int32_t id : restore_records_.back()) {
        Packet packet = input_set->Get(id).TakeLastPacket();
        // An empty packet has nothing to requeue, so the stream's counter must stay as it is too.
        if (packet.IsEmpty()) continue;
        Manager(id)->AddProcessed(~uint64_t{0});  // one less: wraps like the counter itself
        Manager(id)->PushQueueHead(std::move(packet));
    }
    restore_records_.pop_back();
}

void DefaultInputStreamHandler::PrepareSchedule() {
    restore_records_.clear();
}

}  // namespace zvpipe
