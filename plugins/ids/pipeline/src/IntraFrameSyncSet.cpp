/*
 * Groups the input streams of a node into sets and reports the node ready as soon as one set has
 * packets of the same timestamp at the head of all its streams, without waiting for the other
 * sets. PrepareForRun builds the sets, GetNodeReadiness selects one and stores its position, and
 * FillInputSet consumes that selection, so it must come after a kReady answer. The streams of a
 * set are treated as carrying the same packet: the content is taken from the first stream and the
 * others serve as proof of arrival. Fills are recorded by set position, which lets RestoreInputSet
 * undo the latest one until PrepareSchedule forgets them.
 */
#include "plugins/ids/pipeline/IntraFrameSyncSet.h"

#include <algorithm>
#include <set>
#include <utility>

#include "plugins/ids/pipeline/InputStreamManager.h"
#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {

IntraFrameSyncSet::IntraFrameSyncSet(std::shared_ptr<tool::TagMap> tag_map,
                                     CalculatorContextManager* context_manager,
                                     const ZvPipeOptions& options, bool calculator_run_in_parallel)
    : InputPolicyBase(std::move(tag_map), context_manager, options, calculator_run_in_parallel) {}

// Builds the sets even when the configuration is faulty: the first error text is kept, the
// offending name is skipped and the rest is still grouped. With streams a, b, c, d and configured
// sets {a, b} and {b, c}, the result is {0, 1}, {2}, {3} plus an error for b.
void IntraFrameSyncSet::PrepareForRun(std::function<void()> headers_ready,
                                      std::function<void()> notification,
                                      std::function<void(CalculatorContext*)> schedule,
                                      std::function<void(Status)> error,
                                      PacketActionCallback packet_action, PacketCallback packet) {
    const SyncSetInputStreamHandlerDefaultOptions& configured =
        *options_.MutableExtensionSyncSet(kSyncSetInputStreamHandlerDefaultOptionsExt);
    // The sets come from the graph file: a set that names no stream, an unknown stream or one
    // stream twice is a configuration error of the run, reported through the error callback.
    std::string config_error;
    {
        std::lock_guard<AdaptiveMutex> lock(mutex_);
        sync_sets_.clear();
        // Shared by all the entries, so a stream stays in the first set that names it and can't be
        // waited for by two sets.
        std::set<int32_t> used_ids;
        for (const auto& entry : configured.sync_set) {
            sync_sets_.emplace_back();
            if (entry.input_stream.empty() && config_error.empty())
                config_error = "Check failed: (0)<(sync_set.input_stream_size()) ";
            for (const std::string& name : entry.input_stream) {
                int32_t id = -1;
                for (int32_t i = 0; i < NumInputStreams(); ++i) {
                    if (Manager(i)->Name() == name) {
                        id = i;
                        break;
                    }
                }
                if (id < 0) {
                    if (config_error.empty())
                        config_error =
                            "Check failed: id.IsValid() stream \"" + name + "\" is not found.";
                    continue;
                }
                ZVPIPE_LOG(DEBUG) << "input_stream:" << name << ",id:" << id;
                if (used_ids.count(id)) {
                    if (config_error.empty())
                        config_error =
                            "Check failed: !::zvpipe::ContainsKey(used_ids, id) stream \"" + name +
                            "\" is in more than one sync set.";
                    continue;
                }
                used_ids.insert(id);
                sync_sets_.back().push_back(id);
            }
            // GetNodeReadiness ends fatally on an empty set and FillInputSet reads element 0
            // unchecked, so a set whose names were all rejected is removed again.
            if (sync_sets_.back().empty()) sync_sets_.pop_back();
        }
        std::vector<int32_t> rest;
        for (int32_t id = 0; id < NumInputStreams(); ++id)
            if (!used_ids.count(id)) rest.push_back(id);
        // The streams no entry names form one further set together, so they wait for each other.
        // Without any configured entry this is the single set of all streams.
        if (!rest.empty()) sync_sets_.push_back(std::move(rest));
        if (!IsLogLevelOff("PIPE", kLogDebug)) {
            ZVPIPE_LOG(DEBUG) << "sync_sets_.size=" << sync_sets_.size();
            for (size_t k = 0; k < sync_sets_.size(); ++k) {
                ZVPIPE_LOG(DEBUG) << "SyncSet: " << k;
                for (int32_t id : sync_sets_[k]) ZVPIPE_LOG(DEBUG) << "id: " << id;
            }
        }
        ready_sync_set_index_ = -1;
        backup_ready_sync_set_index_.clear();
    }
    // mutex_ is released before the base class runs.
    InputStreamHandler::PrepareForRun(std::move(headers_ready), std::move(notification),
                                      std::move(schedule), std::move(error),
                                      std::move(packet_action), std::move(packet));
    // Reported only now because the callback was handed to the base call above and is read back
    // here through error_callback_.
    if (!config_error.empty()) {
        ZVPIPE_LOG(ERROR) << node_name_ << config_error;
        if (error_callback_)
            error_callback_(Status(kInvalidArgument, node_name_ + ": " + config_error));
    }
}

// Returns a copy made under the lock. Sets that GetNodeReadiness has erased as finished no longer
// appear, so a position may name another set than it did at the start.
std::vector<std::vector<int32_t>> IntraFrameSyncSet::SyncSets() const {
    std::lock_guard<AdaptiveMutex> lock(mutex_);
    return sync_sets_;
}

// Tells whether a recorded fill still refers to the set at this position. GetNodeReadiness must
// not erase such a set, since RestoreInputSet would then index the wrong one.
bool IntraFrameSyncSet::FillPending(int32_t position) const {
    return std::find(backup_ready_sync_set_index_.begin(), backup_ready_sync_set_index_.end(),
                     position) != backup_ready_sync_set_index_.end();
}

// Visits the sets in turn, starting after the one served last, and selects the set with the
// earliest common timestamp. Sets that are finished on all streams are dropped on the way; once
// none is left the node may close.
NodeReadiness IntraFrameSyncSet::GetNodeReadiness(Timestamp* min_stream_timestamp) {
    if (!min_stream_timestamp) ZVPIPE_LOG_FATAL() << "Check failed: min_stream_timestamp ";
    if (ready_sync_set_index_ >= 0) {
        // While a batch is being served the selection stays, and the other sets are not examined.
        // The timestamp is that of the batch on the set's first stream; a done value ends the
        // batch early.
        if (input_batch_ && batch_stream_id_ >= 0) {
            const Timestamp ts = Manager(batch_stream_id_)->BatchTimestamp(batch_id_);
            if (IsDoneValue(ts)) {
                batch_num_ = 0;
                ready_sync_set_index_ = -1;
                return NodeReadiness::kNotReady;
            }
            *min_stream_timestamp = ts;
            return NodeReadiness::kReady;
        }
        ready_sync_set_index_ = -1;  // a selection without a batch is not carried over
    }
    // Sets ready at a timestamp, the first met keeping it; at most one entry per set.
    struct Ready {
        Timestamp stamp;
        int position;
    };
    // The first 16 distinct timestamps need no heap allocation; further ones go to the vector.
    Ready ready[16];
    std::vector<Ready> more;
    int ready_count = 0;
    auto find_ready = [&](const Timestamp& t) -> Ready* {
        for (int i = 0; i < ready_count && i < 16; ++i)
            if (ready[i].stamp.Value() == t.Value()) return &ready[i];
        for (auto& r : more)
            if (r.stamp.Value() == t.Value()) return &r;
        return nullptr;
    };
    auto for_each_ready = [&](auto fn) {
        for (int i = 0; i < ready_count && i < 16; ++i) fn(ready[i]);
        for (auto& r : more) fn(r);
    };
    // The done value stands for "nothing found yet": real timestamps come before it and replace
    // it.
    Timestamp overall = DoneInCurrentEpoch();
    Timestamp pointed = DoneInCurrentEpoch();
    int n_sets = static_cast<int>(sync_sets_.size());
    // Starting behind the last served set keeps sets with equal timestamps from starving each
    // other. With three sets and set 1 served last, the order is 2, 0, 1, and if 2 and 0 are both
    // ready at 100, set 2 is selected.
    const int start = last_sync_set_index_ + 1;
    int step = 0;
    while (step < n_sets) {
        int p = start + step;
        if (p >= n_sets) p %= n_sets;
        pointed = DoneInCurrentEpoch();
        const std::vector<int32_t>& set = sync_sets_[static_cast<size_t>(p)];
        if (set.empty()) ZVPIPE_LOG_FATAL() << "Check failed: sync_set.size() > 0 ";
        size_t ready_ids = 0, done_ids = 0;
        for (int32_t id : set) {
            InputStreamManager* manager = Manager(id);
            bool empty = false;
            const Timestamp ts = manager->MinTimestampOrBound(&empty);
            // For an empty queue ts is only the stream's bound. The loop goes on so that finished
            // streams are counted, but the set can't become ready in this pass because ready_ids
            // stays below its size.
            if (empty) {
                ZVPIPE_LOG(TRACE) << DebugStreamNames() << "sync_set_index:" << p << " id:" << id
                                  << " empty"
                                  << " size:" << manager->QueueSize();
                if (IsDoneValue(ts)) ++done_ids;
                if (TimestampBefore(ts, pointed)) pointed = ts;
                continue;
            }
            // All streams must show the same timestamp. With the first at 100 and the second at
            // 200 the loop stops here with ready_ids 1 of 2, and the set is not ready.
            if (!IsDoneValue(pointed) && pointed.Value() != ts.Value()) break;
            if (input_batch_ && !manager->CheckBatchReady(manager->GetPacketAtTimestamp(ts)).first)
                break;
            ++ready_ids;
            ZVPIPE_LOG(TRACE) << DebugStreamNames() << "sync_set_index:" << p << " id:" << id
                              << " not empty"
                              << " size:" << manager->QueueSize();
            if (TimestampBefore(ts, pointed)) pointed = ts;
        }
        if (ready_ids == set.size()) {
            // A later set with a timestamp already listed is not added, which is how the visiting
            // order decides between equals.
            if (!find_ready(pointed)) {
                if (ready_count < 16)
                    ready[ready_count++] = Ready{pointed, p};
                else
                    more.push_back(Ready{pointed, p});
            }
            if (TimestampBefore(pointed, overall)) overall = pointed;
        }
        // A finished set goes, unless a fill of it may still be undone: the recorded positions
        // then keep naming the sets they were made from.
        if (done_ids == set.size() && !FillPending(p)) {
            ZVPIPE_LOG(TRACE) << "erase sync_set_id: " << p;
            sync_sets_.erase(sync_sets_.begin() + p);
            --n_sets;
            // The erase moves the later sets down by one, so positions above p must follow: with
            // set 1 erased, position 3 becomes 2. The erased set has no entry of its own, since
            // its streams are all empty.
            for_each_ready([p](Ready& r) {
                if (r.position > p) --r.position;
            });
            for (int& b : backup_ready_sync_set_index_)
                if (b > p) --b;
            // step is left alone because another set has moved into the freed position.
            continue;
        }
        ++step;
    }
    if (!IsDoneValue(overall)) {
        *min_stream_timestamp = overall;
        // The lookup can't fail: overall is only taken from a timestamp that has an entry.
        ready_sync_set_index_ = find_ready(overall)->position;
        if (input_batch_) {
            // The batch id and the number of fills to serve are read from the packet of the set's
            // first stream, which GetNodeReadiness also asks for later timestamps of this batch.
            const int32_t first = sync_sets_[static_cast<size_t>(ready_sync_set_index_)][0];
            const Packet packet = Manager(first)->GetPacketAtTimestamp(overall);
            batch_id_ = packet.batch_id();
            batch_num_ = static_cast<int32_t>(packet.batch_num());
            batch_stream_id_ = first;
        }
        last_sync_set_index_ = ready_sync_set_index_;
        return NodeReadiness::kReady;
    }
    if (sync_sets_.empty()) {
        *min_stream_timestamp = DoneInCurrentEpoch();
        ZVPIPE_LOG(TRACE) << DebugStreamNames() << "closeing...";
        return NodeReadiness::kReadyForClose;
    }
    *min_stream_timestamp = pointed;
    ZVPIPE_LOG(TRACE) << DebugStreamNames() << " Not Ready!";
    return NodeReadiness::kNotReady;
}

// Pops one packet from each stream of the selected set and passes on only the first stream's. If
// any stream lacks the packet, those already popped go back and the flags stay as the caller set
// them.
void IntraFrameSyncSet::FillInputSet(Timestamp input_timestamp, InputStreamShardSet* input_set,
                                     bool* filled, bool* popped, bool* complete) {
    CheckFillArguments(input_timestamp, input_set);
    if (ready_sync_set_index_ < 0)
        ZVPIPE_LOG_FATAL() << "Check failed: (0)<=(ready_sync_set_index_) ";
    const std::vector<int32_t>& set = sync_sets_[static_cast<size_t>(ready_sync_set_index_)];
    const int32_t c = set[0];
    int dropped = 0;
    bool stream_done = false;
    Packet first = Manager(c)->PopPacketAtTimestamp(input_timestamp, &dropped, &stream_done);
    if (first.IsEmpty()) {
        ZVPIPE_LOG(ERROR) << "current_packet IsEmpty! TimeStamp===="
                          << input_timestamp.DebugString();
        last_sync_set_index_ = ready_sync_set_index_;
        ready_sync_set_index_ = -1;
        return;
    }
    for (size_t k = 1; k < set.size(); ++k) {
        const Packet same =
            Manager(set[k])->PopPacketAtTimestamp(first.stamp(), &dropped, &stream_done);
        if (same.IsEmpty()) {
            ZVPIPE_LOG(INFO) << "sync set packet ing!";
            // The streams before k have lost their packet and get it back. Stream c is done
            // separately, after them, and first stands for every copy because the set shares one
            // packet.
            for (size_t j = 1; j < k; ++j) Manager(set[j])->RequeuePacket(first);
            Manager(c)->RequeuePacket(first);
            return;
        }
    }
    *popped = true;
    bool skip = false;
    bool added = false;
    const bool has_callback = static_cast<bool>(packet_action_callback_);
    // A packet the callback rejects is consumed all the same: popped is set, but filled is not and
    // no undo position is recorded.
    if (!has_callback || DecidePacket(c, first) == InputStreamManager::kProcess) {
        added = true;
        input_set->Get(c).AddPacket(std::move(first), stream_done);
    } else {
        skip = true;
    }
    for (size_t k = 1; k < set.size(); ++k) {
        InputStreamManager* manager = Manager(set[k]);
        if (added) manager->AddProcessed();
        bool empty = false;
        const Timestamp bound = manager->MinTimestampOrBound(&empty);
        // With a callback the other streams get no shard entry; without one they get an empty
        // packet, together with whether the stream is done.
        if (has_callback) skip = true;
        if (!skip) {
            added = true;
            input_set->Get(set[k]).AddPacket(Packet(), IsDoneValue(bound));
        }
    }
    if (added) {
        *filled = true;
        backup_ready_sync_set_index_.push_back(ready_sync_set_index_);
    }
    last_sync_set_index_ = ready_sync_set_index_;
    if (input_batch_) {
        // A batch of 3 keeps the set selected for three fills; the third brings the count to 0,
        // sets complete and frees the selection.
        if (--batch_num_ == 0) {
            *complete = true;
            ready_sync_set_index_ = -1;
        }
        *popped = true;
    } else {
        ready_sync_set_index_ = -1;
    }
}

// Undoes the most recent recorded fill, so repeated calls work backwards through the fills. If the
// shard yields no packet, the record is kept.
void IntraFrameSyncSet::RestoreInputSet(InputStreamShardSet* input_set) {
    if (!input_set) ZVPIPE_LOG_FATAL() << "Check failed: input_set ";
    if (backup_ready_sync_set_index_.empty()) return;
    const int a = backup_ready_sync_set_index_.back();
    ZVPIPE_LOG(TRACE) << DebugStreamNames() << "backup_ready_sync_set_index_.size : "
                      << backup_ready_sync_set_index_.size() << "ready_sync_set_index: " << a
                      << "sync_sets_.size : " << sync_sets_.size();
    const std::vector<int32_t>& set = sync_sets_[static_cast<size_t>(a)];
    Packet packet = input_set->Get(set[0]).TakeLastPacket();
    if (packet.IsEmpty()) return;
    // The all-ones argument equals minus one modulo 2^64, so added to an unsigned 64-bit count it
    // turns 5 into 4.
    Manager(set[0])->AddProcessed(~uint64_t{0});
    // Each stream of the set had its packet popped, so each gets a copy back at the head of its
    // queue, ahead of later packets.
    for (int32_t id : set) Manager(id)->PushQueueHead(Packet(packet));
    backup_ready_sync_set_index_.pop_back();
}

// Makes the fills so far final: RestoreInputSet has nothing left to undo, and GetNodeReadiness may
// erase finished sets it had to keep for them.
void IntraFrameSyncSet::PrepareSchedule() {
    backup_ready_sync_set_index_.clear();
}

}  // namespace zvpipe
