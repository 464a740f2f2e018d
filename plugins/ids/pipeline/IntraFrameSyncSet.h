// The default input policy of every node: the inputs are grouped in sync sets, streams that carry
// the same frame. A set is ready when each of its streams holds a packet of one timestamp value;
// the node then runs once with the packet of the set's first stream, and the same frame's packets
// on the set's other streams are dropped. The earliest ready set goes first; sets ready at the same
// timestamp take turns. With batch input a whole batch is handed out before the sets are looked at
// again.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "plugins/ids/pipeline/InputPolicyBase.h"

namespace zvpipe {

class IntraFrameSyncSet : public InputPolicyBase {
public:
    IntraFrameSyncSet(std::shared_ptr<tool::TagMap> tag_map,
                      CalculatorContextManager* context_manager, const ZvPipeOptions& options,
                      bool calculator_run_in_parallel);

    using InputStreamHandler::PrepareForRun;
    void PrepareForRun(std::function<void()> headers_ready, std::function<void()> notification,
                       std::function<void(CalculatorContext*)> schedule,
                       std::function<void(Status)> error, PacketActionCallback packet_action,
                       PacketCallback packet) override;

    // The sets as stream ids, for the console and the tests.
    std::vector<std::vector<int32_t>> SyncSets() const;

protected:
    NodeReadiness GetNodeReadiness(Timestamp* min_stream_timestamp) override;
    void FillInputSet(Timestamp input_timestamp, InputStreamShardSet* input_set, bool* filled,
                      bool* popped, bool* complete) override;
    void RestoreInputSet(InputStreamShardSet* input_set) override;
    void PrepareSchedule() override;

private:
    bool FillPending(int32_t position) const;

    // Under the handler's mutex: the policy operations run with it held, and the console's look
    // at the sets takes it.
    std::vector<std::vector<int32_t>> sync_sets_;
    int ready_sync_set_index_ = -1;
    int last_sync_set_index_ = 0;
    std::deque<int> backup_ready_sync_set_index_;
    int32_t batch_stream_id_ = -1;
};

}  // namespace zvpipe
