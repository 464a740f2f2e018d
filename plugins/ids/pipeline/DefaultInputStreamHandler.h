// The default input policy: a node runs at the earliest pending timestamp once every input either
// holds a packet there or has promised by its bound never to carry one; each run takes the packets
// of exactly that timestamp, and the fills of a run not handed on can be undone.
#pragma once

#include <deque>
#include <memory>
#include <set>

#include "plugins/ids/pipeline/InputPolicyBase.h"

namespace zvpipe {

class DefaultInputStreamHandler : public InputPolicyBase {
public:
    DefaultInputStreamHandler(std::shared_ptr<tool::TagMap> tag_map,
                              CalculatorContextManager* context_manager,
                              const ZvPipeOptions& options, bool calculator_run_in_parallel);

protected:
    // For policies that share the fills but not the batch-size option.
    struct NoBatchOption {};
    DefaultInputStreamHandler(std::shared_ptr<tool::TagMap> tag_map,
                              CalculatorContextManager* context_manager,
                              const ZvPipeOptions& options, bool calculator_run_in_parallel,
                              NoBatchOption);

    NodeReadiness GetNodeReadiness(Timestamp* min_stream_timestamp) override;
    void FillInputSet(Timestamp input_timestamp, InputStreamShardSet* input_set, bool* filled,
                      bool* popped, bool* complete) override;
    void RestoreInputSet(InputStreamShardSet* input_set) override;
    void PrepareSchedule() override;

    // One stream of a fill: pops the packet of the timestamp and, when it goes in, adds it to the
    // stream's shard and the record. The stream's done answer is returned through stream_done.
    void FillFromStream(int32_t id, Timestamp input_timestamp, InputStreamShardSet* input_set,
                        std::set<int32_t>* record, bool* filled, bool* popped);

    // Stream ids each fill put into the input set, latest at the back.
    std::deque<std::set<int32_t>> restore_records_;
};

}  // namespace zvpipe
