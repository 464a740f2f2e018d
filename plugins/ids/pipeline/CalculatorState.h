// What a node's calculator and contexts know about the node and the current run. Owned by the
// node; its context manager and contexts refer to it without owning it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "plugins/ids/pipeline/Config.h"
#include "plugins/ids/pipeline/Counter.h"
#include "plugins/ids/pipeline/Packet.h"

namespace zvpipe {

class CalculatorState {
public:
    // The record is copied with the node copy that shares its option records.
    CalculatorState(const std::string& node_name, int32_t node_id,
                    const std::string& calculator_type, const GraphConfig_Node& node_config)
        : node_name_(node_name),
          node_id_(node_id),
          calculator_type_(calculator_type),
          node_config_(node_config) {}
    CalculatorState(const CalculatorState&) = delete;
    CalculatorState& operator=(const CalculatorState&) = delete;

    // Stores the packet under the key, replacing one stored there; the argument is moved from.
    void SetServicePacket(const std::string& key, Packet packet);

    const std::string& NodeName() const { return node_name_; }
    int32_t NodeId() const { return node_id_; }
    const std::string& CalculatorType() const { return calculator_type_; }
    const GraphConfig_Node& NodeConfig() const { return node_config_; }
    GraphConfig_Node& MutableNodeConfig() { return node_config_; }
    const std::map<std::string, Packet>& ServicePackets() const { return service_packets_; }
    BasicCounterFactory* GetCounterFactory() const { return counter_factory_; }
    void SetCounterFactory(BasicCounterFactory* factory) { counter_factory_ = factory; }
    // A run starts without the previous run's services and counter factory, so that a service
    // the new run does not provide is not seen with the old run's packet.
    void ResetBetweenRuns() {
        service_packets_.clear();
        counter_factory_ = nullptr;
    }

private:
    std::string node_name_;
    int32_t node_id_;
    std::string calculator_type_;
    GraphConfig_Node node_config_;
    std::map<std::string, Packet> service_packets_;
    BasicCounterFactory* counter_factory_ = nullptr;
};

}  // namespace zvpipe
