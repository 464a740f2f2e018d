// A graph configuration checked, expanded, given its defaults, with one validated contract per
// node, every input tied to its producer and the nodes in producer-before-consumer order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "plugins/ids/pipeline/CalculatorContract.h"
#include "plugins/ids/pipeline/Config.h"
#include "plugins/ids/pipeline/Expansion.h"
#include "plugins/ids/pipeline/PacketType.h"
#include "plugins/ids/pipeline/Status.h"

namespace zvpipe {

class ValidatedGraphConfig;

struct ExecutorThreadSettings {
    ExecutorThreadSettings();
    std::string thread_policy = "DEFAULT";
    std::string threadpool_policy = "Default";
    int64_t thread_priority;
    int64_t num_threads = 0;
    int64_t num_threads_per_cpu = 0;
};

class NodeTypeInfo {
public:
    enum class NodeType : int32_t { UNKNOWN = 0, CALCULATOR = 1, GRAPH_INPUT_STREAM = 2 };
    struct NodeId {
        NodeType type = NodeType::UNKNOWN;
        int32_t index = -1;
    };

    NodeTypeInfo() = default;
    NodeTypeInfo(NodeTypeInfo&&) = default;
    NodeTypeInfo& operator=(NodeTypeInfo&&) = default;

    Status Initialize(const ValidatedGraphConfig& validated, const GraphConfig_Node& node,
                      int32_t node_index);

    const NodeId& Node() const { return node_; }
    void SetNodeIndex(int32_t index) { node_.index = index; }
    CalculatorContract& Contract() { return contract_; }
    const CalculatorContract& Contract() const { return contract_; }
    int32_t InputStreamBaseIndex() const { return first_input_edge; }
    int32_t OutputStreamBaseIndex() const { return first_output_edge; }
    const std::unordered_set<int32_t>& AncestorSources() const { return source_ancestors; }

    int32_t first_input_edge = -1;
    int32_t first_output_edge = -1;
    std::unordered_set<int32_t> source_ancestors;

private:
    CalculatorContract contract_;
    NodeId node_;
};

struct EdgeInfo {
    int32_t upstream = -1;
    NodeTypeInfo::NodeId parent_node;
    std::string name;
    PacketType* packet_type = nullptr;
    bool back_edge = false;
};

class ValidatedGraphConfig {
public:
    ValidatedGraphConfig() = default;
    ValidatedGraphConfig(const ValidatedGraphConfig&) = delete;
    ValidatedGraphConfig& operator=(const ValidatedGraphConfig&) = delete;

    // Once per object; a failed object is discarded by its owner.
    Status Initialize(const GraphConfig& input, const CustomParam& custom);

    bool Initialized() const { return initialized_; }
    const GraphConfig& Config() const { return config_; }
    const std::vector<NodeTypeInfo>& CalculatorInfos() const { return calculators_; }
    const std::vector<NodeTypeInfo*>& SortedNodes() const { return sorted_nodes_; }
    const std::set<std::set<int32_t>>& CpuIdSets() const { return cpu_id_sets_; }
    const ExecutorThreadSettings& ThreadSettings() const { return thread_settings_; }
    const std::vector<EdgeInfo>& InputStreamInfos() const { return input_streams_; }
    const std::vector<EdgeInfo>& OutputStreamInfos() const { return output_streams_; }
    // Position of the producing output edge, or -1.
    int32_t OutputStreamIndex(const std::string& name) const;

    static std::string UniqueNodeName(const GraphConfig& config, int32_t node_index);
    static bool ExecutorNameIsReserved(const std::string& name);
    static std::string DescribeStreamList(const std::string& kind,
                                          const std::vector<std::string>& names);

private:
    void CollectCpuIdSets(const GraphConfig& input);
    void TakeThreadSettings(const GraphConfig& expanded);
    Status ApplyConfigDefaults();
    Status AddPredefinedExecutorConfigs();
    Status InitializeNodeTypeInfos();
    Status InitializeStreamEdges(bool* need_sorting);
    Status AddInputStreamsForNode(NodeTypeInfo& info, bool* need_sorting);
    Status RegisterNodeOutputs(NodeTypeInfo& info);
    Status RegisterOutputStream(const NodeTypeInfo::NodeId& owner, const std::string& name,
                                PacketType* type);
    Status TopologicalSortNodes();
    // The sorter numbers only calculator nodes; graph inputs never reach it.
    static int32_t SorterIndexForNode(const NodeTypeInfo::NodeId& id);
    Status ResolveBackEdgeUpstreams();
    Status ResolveAnyTypes();
    Status CheckConnectedStreamTypes();
    Status CollectSourceAncestors();
    Status CheckExecutorNames();

    std::set<std::set<int32_t>> cpu_id_sets_;
    ExecutorThreadSettings thread_settings_;
    bool initialized_ = false;
    GraphConfig config_;
    std::vector<NodeTypeInfo> calculators_;
    std::vector<NodeTypeInfo*> sorted_nodes_;
    std::map<std::string, int32_t> stream_to_producer_;
    std::vector<std::unique_ptr<PacketType>> graph_input_packet_types_;
    std::vector<EdgeInfo> input_streams_;
    std::vector<EdgeInfo> output_streams_;
};

}  // namespace zvpipe
