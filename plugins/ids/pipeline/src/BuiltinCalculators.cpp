#include "plugins/ids/pipeline/BuiltinCalculators.h"

#include <memory>
#include <mutex>

#include "plugins/ids/pipeline/CalculatorBase.h"
#include "plugins/ids/pipeline/CustomizeOp.h"
#include "plugins/ids/pipeline/DefaultInputStreamHandler.h"
#include "plugins/ids/pipeline/DistributionCalculator.h"
#include "plugins/ids/pipeline/ImmediateInputStreamHandler.h"
#include "plugins/ids/pipeline/InOrderOutputStreamHandler.h"
#include "plugins/ids/pipeline/IntraFrameSyncSet.h"
#include "plugins/ids/pipeline/MergeCalculator.h"

namespace zvpipe {

namespace {

template <typename H>
std::shared_ptr<InputStreamHandler> MakeInput(std::shared_ptr<tool::TagMap> tag_map,
                                              CalculatorContextManager* contexts,
                                              const ZvPipeOptions& options, bool parallel) {
    return std::make_shared<H>(std::move(tag_map), contexts, options, parallel);
}

std::shared_ptr<OutputStreamHandler> MakeInOrder(std::shared_ptr<tool::TagMap> tag_map,
                                                 CalculatorContextManager* contexts,
                                                 const ZvPipeOptions& options, bool parallel) {
    return std::make_shared<InOrderOutputStreamHandler>(std::move(tag_map), contexts, options,
                                                        parallel);
}

void RegisterAll() {
    // The registrations last until the library is unloaded; they are made after the registries
    // they go into, so they are undone before those go.
    static const CalculatorRegistration<CustomizeOp> customize("CustomizeOp");
    static const CalculatorRegistration<MergeCalculator> merge("MergeCalculator");
    DistributionPolicyFuncRegistry::Register("ByCameraId", &DistributionPolicyFuncDefault);
    DistributionPolicyArgRegistry::Register("ByCameraId", &DistributionPolicyArgDefault);
    DistributionPolicyFuncRegistry::Register("ByBalance", &DistributionPolicyFuncByBalance);
    DistributionPolicyArgRegistry::Register("ByBalance", &DistributionPolicyArgByBalance);
    static const CalculatorRegistration<DistributionCalculator> distribution(
        "DistributionCalculator");
    InputStreamHandlerRegistry::Global()->Register("ImmediateInputStreamHandler",
                                                   &MakeInput<ImmediateInputStreamHandler>);
    InputStreamHandlerRegistry::Global()->Register("DefaultInputStreamHandler",
                                                   &MakeInput<DefaultInputStreamHandler>);
    OutputStreamHandlerRegistry::Global()->Register("InOrderOutputStreamHandler", &MakeInOrder);
    InputStreamHandlerRegistry::Global()->Register("IntraFrameSyncSet",
                                                   &MakeInput<IntraFrameSyncSet>);
    (void)customize;
    (void)merge;
    (void)distribution;
}

}  // namespace

void RegisterBuiltinCalculators() {
    static std::once_flag once;
    std::call_once(once, RegisterAll);
}

}  // namespace zvpipe
