// The output policy of every node. Invocations of a node that runs in parallel may finish in any
// order; their outputs leave strictly in input-timestamp order, one invocation after the other,
// passed on by whichever thread found the policy idle. Outputs of a node that does not run in
// parallel leave at once (the base does that).
#pragma once

#include <memory>
#include <mutex>

#include "plugins/ids/pipeline/OutputStreamManager.h"

namespace zvpipe {

class InOrderOutputStreamHandler : public OutputStreamHandler {
public:
    using OutputStreamHandler::OutputStreamHandler;

protected:
    void PropagationLoop(std::unique_lock<std::mutex>& lock) override;

private:
    void PropagationBound(std::unique_lock<std::mutex>& lock, CalculatorContext** context,
                          Timestamp* context_timestamp);
    void PropagationPackets(std::unique_lock<std::mutex>& lock, CalculatorContext** context,
                            Timestamp* context_timestamp);
};

}  // namespace zvpipe
