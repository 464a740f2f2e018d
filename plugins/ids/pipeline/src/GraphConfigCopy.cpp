#include "plugins/ids/pipeline/GraphConfigCopy.h"

#include <memory>
#include <utility>

namespace zvpipe {
namespace {

void CopyCalculatorOptions(const GraphConfig_Node& src, GraphConfig_Node* dst) {
    if (!src.calculator_options) return;
    if (!dst->calculator_options) dst->calculator_options = std::make_shared<CalculatorOptions>();
    if (src.calculator_options->distribution)
        *dst->calculator_options->MutableExtension(kDistributionOptionsExt) =
            *src.calculator_options->distribution;
}

}  // namespace

GraphConfig_Node CopyNodeFresh(const GraphConfig_Node& src) {
    GraphConfig_Node fresh;
    fresh.CopyFrom(src);
    CopyCalculatorOptions(src, &fresh);
    return fresh;
}

void DeepCopyGraphConfig(const GraphConfig& src, GraphConfig* dst) {
    if (&src == dst) return;
    // The record copy shares the sub-records of nodes and executors it has to create; both lists
    // are copied here element by element instead.
    std::vector<GraphConfig_Node> nodes;
    std::vector<ExecutorConfig> executors;
    nodes.swap(dst->node);
    executors.swap(dst->executor);
    dst->CopyFrom(src);
    dst->node.swap(nodes);
    dst->executor.swap(executors);
    dst->executor.resize(src.executor.size());
    for (size_t i = 0; i < src.executor.size(); ++i) dst->executor[i].CopyFrom(src.executor[i]);
    dst->node.resize(src.node.size());
    for (size_t i = 0; i < src.node.size(); ++i) {
        dst->node[i].CopyFrom(src.node[i]);
        CopyCalculatorOptions(src.node[i], &dst->node[i]);
    }
}

}  // namespace zvpipe
