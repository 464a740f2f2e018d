// The input policy of nodes that do not wait for their streams to line up: ready as soon as any
// stream holds a packet; a run takes only the packets of exactly that timestamp. With batch input
// the node waits for a whole batch on one stream and then takes it one timestamp per run.
#pragma once

#include "plugins/ids/pipeline/DefaultInputStreamHandler.h"

namespace zvpipe {

class ImmediateInputStreamHandler : public DefaultInputStreamHandler {
public:
    ImmediateInputStreamHandler(std::shared_ptr<tool::TagMap> tag_map,
                                CalculatorContextManager* context_manager,
                                const ZvPipeOptions& options, bool calculator_run_in_parallel);

protected:
    NodeReadiness GetNodeReadiness(Timestamp* min_stream_timestamp) override;
    void FillInputSet(Timestamp input_timestamp, InputStreamShardSet* input_set, bool* filled,
                      bool* popped, bool* complete) override;

private:
    int32_t batch_stream_id_ = -1;
};

}  // namespace zvpipe
