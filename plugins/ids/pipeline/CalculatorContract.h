// What a node's calculator declares of its streams: the packet types of its inputs and outputs,
// over the tag maps of the node's stream names. Calculators are found by name in the contract
// registry.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "plugins/ids/pipeline/Config.h"
#include "plugins/ids/pipeline/FunctionRegistry.h"
#include "plugins/ids/pipeline/PacketType.h"
#include "plugins/ids/pipeline/Status.h"

namespace zvpipe {

class CalculatorContract {
public:
    struct ServiceRequest {
        bool optional = false;
        bool IsOptional() const { return optional; }
    };

    // Binds the contract to the node (kept by reference: it must outlive the contract) and
    // builds both stream sets from the node's stream names.
    Status Initialize(const GraphConfig_Node& node);

    const GraphConfig_Node& GetNodeConfig() const { return *node_config_; }
    // The node record moved (the node list was rebuilt in sorted order).
    void RebindNodeConfig(const GraphConfig_Node& node) { node_config_ = &node; }
    const std::shared_ptr<CalculatorOptions>& Options() const { return options_; }
    PacketTypeSet& Inputs() { return *inputs_; }
    PacketTypeSet& Outputs() { return *outputs_; }
    const PacketTypeSet& Inputs() const { return *inputs_; }
    const PacketTypeSet& Outputs() const { return *outputs_; }
    bool HasInputs() const { return inputs_ != nullptr; }
    void SetNodeName(const std::string& name) { node_name_ = name; }
    const std::string& GetNodeName() const { return node_name_; }
    std::map<std::string, ServiceRequest>& ServiceRequests() { return service_requests_; }
    const std::map<std::string, ServiceRequest>& ServiceRequests() const {
        return service_requests_;
    }
    // The input stream handler the calculator asks for (by registered name; empty: none) and
    // the options it asks for with it. A node uses them when its own handler name is empty.
    void SetInputStreamHandler(const std::string& name) { input_stream_handler_ = name; }
    void SetInputStreamHandlerOptions(const ZvPipeOptions& options) {
        input_stream_handler_options_ = std::make_shared<ZvPipeOptions>();
        input_stream_handler_options_->CopyFrom(options);
    }
    const std::string& GetInputStreamHandler() const { return input_stream_handler_; }
    // Null when the calculator gave no options.
    const std::shared_ptr<ZvPipeOptions>& GetInputStreamHandlerOptions() const {
        return input_stream_handler_options_;
    }

private:
    const GraphConfig_Node* node_config_ = nullptr;
    std::shared_ptr<CalculatorOptions> options_;
    std::unique_ptr<PacketTypeSet> inputs_;
    std::unique_ptr<PacketTypeSet> outputs_;
    std::string node_name_;
    std::map<std::string, ServiceRequest> service_requests_;
    std::string input_stream_handler_;
    std::shared_ptr<ZvPipeOptions> input_stream_handler_options_;
};

namespace internal {

// The static side of a calculator, registered next to it by the same name: the graph asks it for a
// node's contract before it creates the calculator itself.
class StaticAccessToCalculatorBase {
public:
    virtual ~StaticAccessToCalculatorBase() = default;
    virtual Status GetContract(CalculatorContract* cc) = 0;
};

template <typename T>
class StaticAccessToCalculatorBaseTyped : public StaticAccessToCalculatorBase {
public:
    Status GetContract(CalculatorContract* cc) override { return T::GetContract(cc); }
};

}  // namespace internal

// Registry by calculator name: each factory makes the static side of that calculator.
using StaticAccessToCalculatorRegistry =
    FunctionRegistry<std::shared_ptr<internal::StaticAccessToCalculatorBase>>;

}  // namespace zvpipe
