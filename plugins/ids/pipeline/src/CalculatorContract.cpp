#include "plugins/ids/pipeline/CalculatorContract.h"

#include <nlohmann/json.hpp>

#include "plugins/ids/pipeline/ConfigPrinter.h"

namespace zvpipe {

Status CalculatorContract::Initialize(const GraphConfig_Node& node) {
    std::vector<Status> failures;
    auto in = tool::TagMap::Create(node.input_stream);
    if (!in.ok()) failures.push_back(in.status());
    auto out = tool::TagMap::Create(node.output_stream);
    if (!out.ok()) failures.push_back(out.status());
    if (!failures.empty()) {
        std::string msg = "Unable to initialize TagMaps for node.";
        for (const Status& s : failures) msg += "\n" + s.message();
        msg += "\nFor calculator:\n" + DumpConfigJson(NodeToJson(node));
        return Status(kUnknown, msg);
    }
    node_config_ = &node;
    options_ = node.calculator_options;
    inputs_.reset(new PacketTypeSet(in.value()));
    outputs_.reset(new PacketTypeSet(out.value()));
    return Status();
}

}  // namespace zvpipe
