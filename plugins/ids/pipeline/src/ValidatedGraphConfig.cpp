// Turns a raw graph configuration into a checked one whose nodes stand in execution order and
// whose streams are linked by index. Initialize expands the input into config_, builds one
// NodeTypeInfo with its contract per node, then fills two flat edge lists, producers in
// output_streams_ and consumers in input_streams_, joined by name through stream_to_producer_. If
// a consumer comes before its producer, the nodes are sorted topologically and both lists are
// built again. Back edges, packet types and source ancestors are settled afterwards, because they
// use positions in the final lists. The steps share member state and rely on the ones before them,
// so their order in Initialize matters.
#define KV_SOURCE_NAME "src/graph/validated_graph_config"

#include "plugins/ids/pipeline/ValidatedGraphConfig.h"

#include <sched.h>

#include <nlohmann/json.hpp>

#include "plugins/ids/pipeline/CalculatorRegistryUtil.h"
#include "plugins/ids/pipeline/ConfigPrinter.h"
#include "plugins/ids/pipeline/GraphCheck.h"
#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/TopologicalSorter.h"

namespace zvpipe {
namespace {

// Asked before log lines whose text is a whole configuration or option set as JSON, so that the
// dump is not built when the trace level is off.
bool TraceOn() {
    return !IsLogLevelOff("PIPE", kLogTrace);
}

std::string GraphJson(const GraphConfig& g) {
    return DumpConfigJson(GraphConfigToJson(g));
}

// Gives a JSON null, not an empty object, when there are no options or no distribution part; only
// the policy is shown otherwise.
nlohmann::json CalculatorOptionsToJson(const std::shared_ptr<CalculatorOptions>& o) {
    if (!o || !o->distribution) return nullptr;
    nlohmann::json j;
    j["DistributionOptions"]["policy"] = o->distribution->policy;
    return j;
}

Status Unknown(const std::string& message) {
    return Status(kUnknown, message);
}

// Replaces one occurrence, the first from the start of the text, and leaves the text alone when
// there is none. CheckConnectedStreamTypes fills its numbered placeholders with it, one call each.
void ReplaceFirst(std::string& text, const std::string& what, const std::string& with) {
    const size_t pos = text.find(what);
    if (pos != std::string::npos) text.replace(pos, what.size(), with);
}

}  // namespace

ExecutorThreadSettings::ExecutorThreadSettings() {
    // The default priority is the middle of the round-robin range. On Linux the range is 1 to 99,
    // which gives 1 + 98 / 2 = 50. A non-zero thread_priority in the graph replaces it in
    // TakeThreadSettings.
    const int lo = sched_get_priority_min(SCHED_RR);
    const int hi = sched_get_priority_max(SCHED_RR);
    thread_priority = lo + (hi - lo) / 2;
}

// Gives a node its own name, or its calculator's name when it has none, and adds a number if
// several nodes share it. For nodes A, B, A the results are A_1, B and A_2. The number follows the
// position in the configuration passed in, so the same node may get another one after sorting. The
// index must lie inside config.node.
std::string ValidatedGraphConfig::UniqueNodeName(const GraphConfig& config, int32_t node_index) {
    auto base = [&config](size_t i) {
        const GraphConfig_Node& n = config.node[i];
        return n.name.empty() ? n.calculator : n.name;
    };
    const std::string name = base(static_cast<size_t>(node_index));
    int count = 0, before = 0;
    for (size_t i = 0; i < config.node.size(); ++i) {
        if (base(i) != name) continue;
        ++count;
        // Counts the namesakes in front of this node; the suffix is one more, so numbering starts
        // at 1.
        if (static_cast<int32_t>(i) < node_index) ++before;
    }
    if (count <= 1) return name;
    return name + "_" + std::to_string(1 + before);
}

// An empty name is not reserved: comparing its first two characters with the prefix finds a
// difference. That matters because an empty name stands for the default executor in
// CheckExecutorNames.
bool ValidatedGraphConfig::ExecutorNameIsReserved(const std::string& name) {
    return name == "default" || name == "gpu" || name.compare(0, 2, "__") == 0;
}

// Words the list for error messages. With kind "input stream" the results are "no input streams",
// "input stream: a" and "input streams: <a,b>".
std::string ValidatedGraphConfig::DescribeStreamList(const std::string& kind,
                                                     const std::vector<std::string>& names) {
    if (names.empty()) return "no " + kind + "s";
    if (names.size() == 1) return kind + ": " + names[0];
    return kind + "s: <" + StrJoin(names, ",") + ">";
}

// The answer is a position in output_streams_, or -1 if no graph input or node produces the
// stream. Positions change when Initialize sorts, so they hold only once it has finished.
int32_t ValidatedGraphConfig::OutputStreamIndex(const std::string& name) const {
    auto it = stream_to_producer_.find(name);
    return it == stream_to_producer_.end() ? -1 : it->second;
}

// Builds the contract from the node record, then has FillCalculatorContract complete it for the
// calculator found by name and namespace. The validated graph must already hold its expanded
// configuration, since the unique name is counted over all of its nodes.
Status NodeTypeInfo::Initialize(const ValidatedGraphConfig& validated, const GraphConfig_Node& node,
                                int32_t node_index) {
    node_.type = NodeType::CALCULATOR;
    node_.index = node_index;
    ZVPIPE_RETURN_IF_ERROR(contract_.Initialize(node));
    // Set before the checks below, because their messages quote the name from the contract.
    contract_.SetNodeName(ValidatedGraphConfig::UniqueNodeName(validated.Config(), node_index));
    // Each info entry must name one of the node's inputs, and an input may have one entry at most.
    // AddInputStreamsForNode relies on this when it turns the entries into back edge marks.
    if (!node.input_stream_info.empty()) {
        const auto& names = contract_.Inputs().TagMap()->flat_names();
        std::vector<bool> seen(names.size(), false);
        for (const auto& info : node.input_stream_info) {
            size_t k = 0;
            while (k < names.size() && names[k] != info.input_stream) ++k;
            if (k == names.size())
                return Status(kInvalidArgument, "Input stream info \"" + info.input_stream +
                                                    "\" names no input stream of node \"" +
                                                    contract_.GetNodeName() + "\".");
            ZVPIPE_LOG(INFO) << "input_stream:" << info.input_stream << ",id:" << k;
            if (seen[k])
                return Status(kInvalidArgument, "Input stream with tag_index \"" +
                                                    info.input_stream +
                                                    "\" has more than one InputStreamInfo.");
            seen[k] = true;
        }
    }
    if (TraceOn()) {
        ZVPIPE_LOG(TRACE) << "node[" + node.name + "] options"
                          << DumpConfigJson(CalculatorOptionsToJson(node.calculator_options));
        ZVPIPE_LOG(TRACE) << "contract options"
                          << DumpConfigJson(CalculatorOptionsToJson(contract_.Options()));
    }
    ZVPIPE_RETURN_IF_ERROR(
        FillCalculatorContract(validated.Config().registry_namespace, node.calculator, &contract_));
    // Both sides are checked before returning, so a node with bad inputs and bad outputs reports
    // the two together.
    std::vector<Status> failures;
    Status in = ValidatePacketTypeSet(contract_.Inputs());
    if (!in.ok()) failures.push_back(Status(in.code(), "For input streams " + in.message()));
    Status out = ValidatePacketTypeSet(contract_.Outputs());
    if (!out.ok()) failures.push_back(Status(out.code(), "For output streams " + out.message()));
    if (failures.empty()) return Status();
    return tool::CombinedStatus(node.calculator + "::GetContract" + " failed to validate: ",
                                failures);
}

// Runs the whole validation once per object. initialized_ is set at the very end, so it stays
// false if any step fails. The caller's configuration is read but not changed.
Status ValidatedGraphConfig::Initialize(const GraphConfig& input, const CustomParam& custom) {
    ZVPIPE_RET_CHECK(!initialized_) << "ValidatedGraphConfig can be initialized only once.";
    if (TraceOn()) ZVPIPE_LOG(TRACE) << " Input GraphConfig: \n" << GraphJson(input) << "\n";
    // Checked on a copy: the check may add empty camera sets, and the caller's record stays as
    // it was.
    GraphConfig checked;
    checked.CopyFrom(input);
    ZVPIPE_RETURN_IF_ERROR(CheckGraphConfig(checked));
    // Taken from the input as the caller wrote it, not from the expanded nodes below.
    CollectCpuIdSets(input);
    GraphConfig expanded;
    ZVPIPE_RETURN_IF_ERROR(ExpandCalculatorNode(input, custom, &expanded));
    TakeThreadSettings(expanded);
    config_.CopyFrom(expanded);
    ZVPIPE_RETURN_IF_ERROR(ApplyConfigDefaults());
    ZVPIPE_RETURN_IF_ERROR(InitializeNodeTypeInfos());
    // sorted_nodes_ holds plain pointers into calculators_. That vector must not grow from here
    // on; when sorting replaces its content, TopologicalSortNodes refills the pointers.
    sorted_nodes_.reserve(calculators_.size());
    for (size_t i = 0; i < calculators_.size(); ++i) {
        NodeTypeInfo* node_type_info = &calculators_[i];
        const int32_t index = static_cast<int32_t>(i);
        ZVPIPE_RET_CHECK(node_type_info->Node().type == NodeTypeInfo::NodeType::CALCULATOR);
        if (node_type_info->Node().index != index)
            return RetCheckFailSlowPath(__LINE__, KV_SOURCE_FILE_NAME,
                                        "(node_type_info->Node().index)==(index)");
        sorted_nodes_.push_back(node_type_info);
    }
    // The first pass runs with a flag to set, which makes an unknown input stream a reason to sort
    // and not yet an error. Take node 0 reading x and node 1 producing it: x is unknown at node 0,
    // the flag goes up, the sort puts the producer first, and the second pass finds x.
    bool need_sorting = false;
    ZVPIPE_RETURN_IF_ERROR(InitializeStreamEdges(&need_sorting));
    if (need_sorting) {
        ZVPIPE_RETURN_IF_ERROR(TopologicalSortNodes());
        // The sort reads the edges of the first pass, so they are dropped only now. They carry
        // node indexes of the old order and have to be rebuilt, not patched. The null argument
        // makes an input without a producer an error this time.
        stream_to_producer_.clear();
        input_streams_.clear();
        output_streams_.clear();
        graph_input_packet_types_.clear();
        ZVPIPE_RETURN_IF_ERROR(InitializeStreamEdges(nullptr));
    }
    // From here on the order is final. Back edges get their producer first, so that the type steps
    // and the ancestor step find an upstream index on each input.
    ZVPIPE_RETURN_IF_ERROR(ResolveBackEdgeUpstreams());
    ZVPIPE_RETURN_IF_ERROR(ResolveAnyTypes());
    ZVPIPE_RETURN_IF_ERROR(CheckConnectedStreamTypes());
    ZVPIPE_RETURN_IF_ERROR(CollectSourceAncestors());
    ZVPIPE_RETURN_IF_ERROR(CheckExecutorNames());
    if (TraceOn()) ZVPIPE_LOG(TRACE) << "output GraphConfig:\n" << GraphJson(config_);
    initialized_ = true;
    return Status();
}

void ValidatedGraphConfig::CollectCpuIdSets(const GraphConfig& input) {
    for (const auto& node : input.node) {
        if (!node.operator_options) continue;
        // A set removes repeated ids and their order, so nodes listing 1,2 and 2,1 share one entry
        // in cpu_id_sets_. A node with operator options but no ids adds the set {-1}; a node
        // without operator options adds nothing.
        std::set<int32_t> ids(node.operator_options->cpu_id.begin(),
                              node.operator_options->cpu_id.end());
        if (ids.empty()) ids.insert(-1);
        cpu_id_sets_.insert(ids);
    }
}

// Zero and empty mean "not given": such fields keep the value the settings already have. A graph
// can therefore not ask for priority 0 this way.
void ValidatedGraphConfig::TakeThreadSettings(const GraphConfig& g) {
    if (!g.thread_policy.empty()) thread_settings_.thread_policy = g.thread_policy;
    if (g.thread_priority != 0) thread_settings_.thread_priority = g.thread_priority;
    if (g.num_threads != 0) thread_settings_.num_threads = g.num_threads;
    if (g.num_threads_per_cpu != 0) thread_settings_.num_threads_per_cpu = g.num_threads_per_cpu;
    if (!g.threadpool_policy.empty()) thread_settings_.threadpool_policy = g.threadpool_policy;
}

// Makes sure one executor entry without a name exists, that being the default executor. The thread
// count may come from such an entry or from the graph's num_threads, but not from both. With
// num_threads 4 and no unnamed entry, one is added whose thread pool options say 4; with 0 the
// added entry has no options.
Status ValidatedGraphConfig::AddPredefinedExecutorConfigs() {
    bool has_default_executor_config = false;
    for (const auto& e : config_.executor) {
        if (!e.name.empty()) continue;
        if (config_.num_threads != 0)
            return Status(kInvalidArgument,
                          "ExecutorConfig for the default executor and the graph-level "
                          "num_threads field should not both be specified.");
        has_default_executor_config = true;
        break;
    }
    ZVPIPE_LOG(INFO) << "has_default_executor_config: "
                     << (has_default_executor_config ? "true" : "false");
    ZVPIPE_LOG(INFO) << "num_threads " << config_.num_threads;
    if (!has_default_executor_config) {
        config_.executor.emplace_back();
        if (config_.num_threads != 0) {
            ExecutorConfig& e = config_.executor.back();
            e.options = std::make_shared<ZvPipeOptions>();
            e.options->MutableExtension(kThreadPoolExecutorOptionsExt)->num_threads =
                config_.num_threads;
            ZVPIPE_LOG(TRACE) << "set_num_threads:" << config_.num_threads
                              << " to default ExecutorConfig";
        }
    }
    return Status();
}

// Completes config_ before the contracts are built: first the default executor, then the
// graph-level input stream handler for nodes without their own. A node that has a handler keeps it
// whole; nothing is merged into it.
Status ValidatedGraphConfig::ApplyConfigDefaults() {
    ZVPIPE_RETURN_IF_ERROR(AddPredefinedExecutorConfigs());
    const auto& graph_ish = config_.input_stream_handler;
    if (!graph_ish) return Status();
    for (auto& node : config_.node) {
        if (node.input_stream_handler) continue;
        auto ish = std::make_shared<InputStreamHandlerConfig>();
        ish->input_stream_sync_policy = graph_ish->input_stream_sync_policy;
        ish->input_stream_handler = graph_ish->input_stream_handler;
        // Options are copied just when they hold one of these two extensions; otherwise the node's
        // handler has none. Each node gets its own handler and options object, so changing one
        // later does not reach the others.
        if (graph_ish->options &&
            (graph_ish->options->HasExtension(kThreadPoolExecutorOptionsExt) ||
             graph_ish->options->HasExtension(kSyncSetInputStreamHandlerDefaultOptionsExt))) {
            ish->options = std::make_shared<ZvPipeOptions>();
            ish->options->CopyFrom(*graph_ish->options);
        }
        node.input_stream_handler = ish;
    }
    return Status();
}

Status ValidatedGraphConfig::InitializeNodeTypeInfos() {
    // Room for every node is taken first, so emplace_back does not move the entries already
    // initialized.
    calculators_.reserve(config_.node.size());
    std::vector<Status> failures;
    for (size_t p = 0; p < config_.node.size(); ++p) {
        calculators_.emplace_back();
        Status st = calculators_.back().Initialize(*this, config_.node[p], static_cast<int32_t>(p));
        // A failing node does not stop the loop: the errors of all nodes are gathered and reported
        // in one status.
        if (!st.ok()) failures.push_back(st);
    }
    return tool::CombinedStatus("ValidatedGraphConfig Initialization failed.", failures);
}

// Fills both edge lists in node order. Graph inputs are registered first, so that any node can
// find them, then each node adds its inputs and after them its outputs. A null need_sorting means
// the order is final and an unknown input is an error.
Status ValidatedGraphConfig::InitializeStreamEdges(bool* need_sorting) {
    auto inputs = tool::TagMap::Create(config_.input_stream);
    if (!inputs.ok()) return inputs.status();
    const auto& names = inputs.value()->flat_names();
    for (size_t i = 0; i < names.size(); ++i) {
        graph_input_packet_types_.emplace_back(new PacketType());
        graph_input_packet_types_.back()->SetAny();
        // Graph inputs are numbered after the nodes: with 3 nodes and 2 graph inputs they own the
        // indexes 3 and 4. CollectSourceAncestors puts these numbers in the same sets as node
        // indexes, so the ranges must not overlap.
        NodeTypeInfo::NodeId owner{NodeTypeInfo::NodeType::GRAPH_INPUT_STREAM,
                                   static_cast<int32_t>(config_.node.size() + i)};
        ZVPIPE_RETURN_IF_ERROR(
            RegisterOutputStream(owner, names[i], graph_input_packet_types_.back().get()));
    }
    for (NodeTypeInfo& node_type_info : calculators_) {
        ZVPIPE_RET_CHECK(node_type_info.Node().type == NodeTypeInfo::NodeType::CALCULATOR);
        ZVPIPE_RETURN_IF_ERROR(AddInputStreamsForNode(node_type_info, need_sorting));
        ZVPIPE_RETURN_IF_ERROR(RegisterNodeOutputs(node_type_info));
    }
    // Built only to check that the list of graph outputs is well formed; the map itself is not
    // kept.
    auto outputs = tool::TagMap::Create(config_.output_stream);
    if (!outputs.ok()) return outputs.status();
    return Status();
}

// Appends the producer and maps the stream name to its position. A stream has one producer across
// graph inputs and node outputs together, so a second one with the same name ends the
// initialization.
Status ValidatedGraphConfig::RegisterOutputStream(const NodeTypeInfo::NodeId& owner,
                                                  const std::string& name, PacketType* type) {
    EdgeInfo edge;
    edge.parent_node = owner;
    edge.name = name;
    edge.packet_type = type;
    output_streams_.push_back(edge);
    if (!stream_to_producer_.emplace(name, static_cast<int32_t>(output_streams_.size() - 1)).second)
        return Unknown("Output Stream \"" + name + "\" defined twice.");
    return Status();
}

Status ValidatedGraphConfig::RegisterNodeOutputs(NodeTypeInfo& info) {
    // The node's outputs lie next to each other, so output k of the node is at first_output_edge +
    // k. The edges point to the packet types inside the node's contract, which must stay where it
    // is.
    info.first_output_edge = static_cast<int32_t>(output_streams_.size());
    const auto& names = info.Contract().Outputs().TagMap()->flat_names();
    for (size_t k = 0; k < names.size(); ++k) {
        ZVPIPE_RETURN_IF_ERROR(RegisterOutputStream(
            info.Node(), names[k], &info.Contract().Outputs().Get(static_cast<int32_t>(k))));
    }
    return Status();
}

// Adds one consumer edge per input of the node, side by side from first_input_edge on, and links
// each to a producer already known. The node's own outputs are registered after this call, so a
// node that reads its own stream has to mark that input as a back edge.
Status ValidatedGraphConfig::AddInputStreamsForNode(NodeTypeInfo& info, bool* need_sorting) {
    info.first_input_edge = static_cast<int32_t>(input_streams_.size());
    const int32_t n = info.Node().index;
    const GraphConfig_Node& node = config_.node[static_cast<size_t>(n)];
    const auto& names = info.Contract().Inputs().TagMap()->flat_names();
    std::vector<bool> back(names.size(), false);
    for (const auto& entry : node.input_stream_info) {
        if (!entry.back_edge) continue;
        size_t k = 0;
        while (k < names.size() && names[k] != entry.input_stream) ++k;
        // Entries that name no input were refused when the node's contract was built.
        if (k == names.size()) continue;
        ZVPIPE_LOG(INFO) << "input_stream:" << entry.input_stream << ",id:" << k;
        back[k] = true;
    }
    for (size_t k = 0; k < names.size(); ++k) {
        const std::string& name = names[k];
        input_streams_.emplace_back();
        EdgeInfo& edge = input_streams_.back();
        auto it = stream_to_producer_.find(name);
        if (back[k]) {
            // The upstream index of a back edge stays unset even if the producer is known;
            // ResolveBackEdgeUpstreams fills it and checks that nobody did so before.
            edge.back_edge = true;
            if (it == stream_to_producer_.end()) {
                ZVPIPE_LOG(TRACE) << StrCat("Encountered expected behavior: the back edge \"", name,
                                            "\" for node with (possibly sorted) index ", n,
                                            " has an output stream which we have not yet seen.");
            } else if (!need_sorting) {
                ZVPIPE_LOG(WARN) << StrCat(
                    "Input Stream \"", name, "\" for node with sorted index ", n,
                    " is marked as a back edge, but its output stream is already available.  "
                    "This means it was not necessary to mark it as a back edge.");
            }
        } else if (it != stream_to_producer_.end()) {
            edge.upstream = it->second;
            ZVPIPE_LOG(TRACE) << "input_stream: " + name + " find upstream: " +
                                     output_streams_[static_cast<size_t>(it->second)].name;
        } else if (!need_sorting) {
            return Unknown(StrCat("Input Stream \"", name, "\" for node with sorted index ", n,
                                  " does not have a corresponding output stream."));
        } else {
            *need_sorting = true;
            ZVPIPE_LOG(TRACE) << "input_stream: " + name +
                                     " can't find upstream,need_sorting_ptr\n ";
        }
        edge.parent_node = info.Node();
        edge.name = name;
        edge.packet_type = &info.Contract().Inputs().Get(static_cast<int32_t>(k));
    }
    return Status();
}

// Graph inputs have no place in the sorter, whose size is the number of calculators. The caller
// skips them; one that arrives here ends the process.
int32_t ValidatedGraphConfig::SorterIndexForNode(const NodeTypeInfo::NodeId& id) {
    if (id.type != NodeTypeInfo::NodeType::CALCULATOR) ZVPIPE_LOG_FATAL() << "Check failed: false ";
    return id.index;
}

// Reorders nodes and their configuration records together so that producers come before consumers.
// It needs the edges of the first pass and moves the entries out of calculators_ one at a time as
// the sorter names them.
Status ValidatedGraphConfig::TopologicalSortNodes() {
    if (TraceOn()) ZVPIPE_LOG(TRACE) << "BEFORE TOPOLOGICAL SORT:\n" << GraphJson(config_);
    TopologicalSorter sorter(static_cast<int32_t>(calculators_.size()));
    for (const EdgeInfo& in : input_streams_) {
        auto it = stream_to_producer_.find(in.name);
        // Back edges are left out, which is what lets a marked loop be sorted at all. A stream
        // without a producer is passed over as well; the second pass over the edges reports it.
        if (it == stream_to_producer_.end() || in.back_edge) continue;
        const EdgeInfo& out = output_streams_[static_cast<size_t>(it->second)];
        if (out.parent_node.type == NodeTypeInfo::NodeType::GRAPH_INPUT_STREAM) continue;
        ZVPIPE_LOG(TRACE) << StrCat("Adding an edge for stream \"", in.name, "\" from ",
                                    out.parent_node.index, " to ", in.parent_node.index);
        sorter.AddEdge(SorterIndexForNode(out.parent_node), SorterIndexForNode(in.parent_node));
    }
    std::vector<NodeTypeInfo> sorted;
    std::vector<GraphConfig_Node> nodes;
    sorted.reserve(calculators_.size());
    nodes.reserve(calculators_.size());
    sorted_nodes_.clear();
    int32_t index = 0;
    bool cyclic = false;
    std::vector<int32_t> cycle;
    while (sorter.NextNode(&index, &cyclic, &cycle)) {
        ZVPIPE_LOG(TRACE) << StrCat("Taking calculator with index ", index,
                                    " in the original order");
        sorted.push_back(std::move(calculators_[static_cast<size_t>(index)]));
        // A node's index is its position in the list, so it is renumbered as it is placed.
        sorted.back().SetNodeIndex(static_cast<int32_t>(sorted.size() - 1));
        nodes.push_back(config_.node[static_cast<size_t>(index)]);
    }
    config_.node.swap(nodes);
    calculators_.swap(sorted);
    // The contracts refer to their node records, which now live in the new list.
    for (size_t i = 0; i < calculators_.size(); ++i) {
        calculators_[i].Contract().RebindNodeConfig(config_.node[i]);
        sorted_nodes_.push_back(&calculators_[i]);
    }
    // Reported after the lists are swapped, which then hold just the nodes the sorter gave out
    // before it met the cycle. The indexes in the message are those of the order before sorting.
    if (cyclic) {
        std::vector<std::string> parts;
        for (int32_t c : cycle) parts.push_back(std::to_string(c));
        return Unknown(
            "Generator side packet cycle or calculator stream cycle detected in graph.  Cycle "
            "indexes: " +
            StrJoin(parts, ", "));
    }
    if (TraceOn()) ZVPIPE_LOG(TRACE) << "AFTER TOPOLOGICAL SORT:\n" << GraphJson(config_);
    return Status();
}

// Links the inputs that close a loop, now that every producer is registered. An index that is
// already set would mean an earlier step treated the back edge as an ordinary input.
Status ValidatedGraphConfig::ResolveBackEdgeUpstreams() {
    for (EdgeInfo& input_stream : input_streams_) {
        if (!input_stream.back_edge) continue;
        if (input_stream.upstream != -1)
            return RetCheckFailSlowPath(__LINE__, KV_SOURCE_FILE_NAME,
                                        "(-1)==(input_stream.upstream)")
                   << "Shouldn't have been able to know the upstream index for back edge"
                   << input_stream.name << ".";
        auto iter = stream_to_producer_.find(input_stream.name);
        ZVPIPE_RET_CHECK(iter != stream_to_producer_.end())
            << "Unable to find upstream edge for back edge \"" << input_stream.name
            << "\" (shouldn't have passed validation).";
        input_stream.upstream = iter->second;
    }
    return Status();
}

// Gives open types a concrete meaning by linking them to the other end of the stream. An input
// that accepts anything takes its producer's type; failing that, an open producer takes the type
// of this input. Graph inputs start out open, so they can get their type from a consumer this way.
Status ValidatedGraphConfig::ResolveAnyTypes() {
    for (EdgeInfo& in : input_streams_) {
        if (in.upstream == -1) {
            ZVPIPE_LOG(TRACE) << "inputStream " << in.name << " upstream is -1\n";
            continue;
        }
        EdgeInfo& out = output_streams_[static_cast<size_t>(in.upstream)];
        PacketType* a = const_cast<PacketType*>(in.packet_type->LinkRoot());
        PacketType* b = const_cast<PacketType*>(out.packet_type->LinkRoot());
        if (a->AcceptsAnything()) {
            a->LinkTo(out.packet_type);
            ZVPIPE_LOG(TRACE) << "inputStream " << in.name << " PacketType is any!\n";
        } else if (b->AcceptsAnything()) {
            b->LinkTo(in.packet_type);
            ZVPIPE_LOG(TRACE) << "outputStream " << in.name << " PacketType is any!\n";
        }
    }
    return Status();
}

// Runs after the open types are linked, so both ends are compared in their resolved form. The
// first mismatch ends the check. A node without a name is described by its calculator and stream
// lists, as in "[Calc, input stream: a, and no output streams]".
Status ValidatedGraphConfig::CheckConnectedStreamTypes() {
    for (const EdgeInfo& stream : input_streams_) {
        if (stream.upstream == -1)
            return RetCheckFailSlowPath(__LINE__, KV_SOURCE_FILE_NAME, "(stream.upstream)!=(-1)");
        const EdgeInfo& out = output_streams_[static_cast<size_t>(stream.upstream)];
        if (stream.packet_type->CompatibleWith(*out.packet_type)) continue;
        const GraphConfig_Node& node = config_.node[static_cast<size_t>(stream.parent_node.index)];
        const std::string description =
            !node.name.empty()
                ? node.name
                : "[" + node.calculator + ", " +
                      DescribeStreamList("input stream", node.input_stream) + ", and " +
                      DescribeStreamList("output stream", node.output_stream) + "]";
        std::string msg =
            "Input stream \"$0\" of calculator \"$1\" expects packets of type \"$2\" but the "
            "connected output stream will contain packets of type \"$3\"";
        ReplaceFirst(msg, "$0", stream.name);
        ReplaceFirst(msg, "$1", description);
        ReplaceFirst(msg, "$2", stream.packet_type->DisplayName());
        ReplaceFirst(msg, "$3", out.packet_type->DisplayName());
        return Unknown(msg);
    }
    return Status();
}

// Collects for each node the sources its data comes from: node indexes for nodes without inputs,
// graph input numbers otherwise. One pass in sorted order is enough for forward edges, because a
// producer's set is filled before its consumers read it. Over a back edge a node gets what the
// producer has collected so far.
Status ValidatedGraphConfig::CollectSourceAncestors() {
    const size_t limit = calculators_.size() + config_.input_stream.size();
    for (size_t i = 0; i < calculators_.size(); ++i) {
        NodeTypeInfo& info = calculators_[i];
        const int32_t count = info.Contract().Inputs().NumEntries();
        if (count == 0) {
            info.source_ancestors.insert(static_cast<int32_t>(i));
            continue;
        }
        for (int32_t stream_index = info.first_input_edge;
             stream_index < info.first_input_edge + count; ++stream_index) {
            if (stream_index < 0 || stream_index >= static_cast<int32_t>(input_streams_.size()))
                return RetCheckFailSlowPath(__LINE__, KV_SOURCE_FILE_NAME,
                                            "stream_index >= 0 && stream_index < "
                                            "input_streams_.size()")
                       << "Unable to find input streams for non-source node with index " << i
                       << " tried to use " << stream_index;
            const EdgeInfo& input_edge_info = input_streams_[static_cast<size_t>(stream_index)];
            if (input_edge_info.upstream < 0)
                return RetCheckFailSlowPath(__LINE__, KV_SOURCE_FILE_NAME,
                                            "(0)<=(input_edge_info.upstream)")
                       << "input stream \"" << input_edge_info.name
                       << "\" is not connected to an output stream.";
            const EdgeInfo& output_edge_info =
                output_streams_[static_cast<size_t>(input_edge_info.upstream)];
            if (output_edge_info.parent_node.index < 0)
                return RetCheckFailSlowPath(__LINE__, KV_SOURCE_FILE_NAME,
                                            "(0)<=(output_edge_info.parent_node.index)")
                       << "output stream \"" << output_edge_info.name
                       << "\" does not have a valid node which owns it.";
            if (output_edge_info.parent_node.index > static_cast<int32_t>(limit))
                return RetCheckFailSlowPath(__LINE__, KV_SOURCE_FILE_NAME,
                                            "(output_edge_info.parent_node.index)<=(calculators_."
                                            "size() + config_.input_stream_size())")
                       << "output stream \"" << output_edge_info.name
                       << "\" does not have a valid node which owns it.";
            // A graph input is a source itself and adds its own number, while a node passes on the
            // sources it has. If graph input 3 feeds node 0 and node 0 feeds node 1, both nodes
            // end up with {3}.
            if (output_edge_info.parent_node.type == NodeTypeInfo::NodeType::GRAPH_INPUT_STREAM) {
                info.source_ancestors.insert(output_edge_info.parent_node.index);
            } else {
                const auto& theirs =
                    calculators_[static_cast<size_t>(output_edge_info.parent_node.index)]
                        .source_ancestors;
                // A node may feed itself through a back edge: copy before inserting.
                const std::vector<int32_t> copy(theirs.begin(), theirs.end());
                info.source_ancestors.insert(copy.begin(), copy.end());
            }
        }
    }
    return Status();
}

// Needs the default executor entry that AddPredefinedExecutorConfigs has put in. Names must be
// unique, the empty one included, and a node may name just a declared executor; a node that names
// none is left alone.
Status ValidatedGraphConfig::CheckExecutorNames() {
    std::set<std::string> declared;
    for (const auto& e : config_.executor) {
        if (ExecutorNameIsReserved(e.name))
            return Status(kInvalidArgument, "\"" + e.name + "\" is a reserved executor name.");
        if (!declared.insert(e.name).second) {
            if (!e.name.empty())
                return Status(kInvalidArgument,
                              "ExecutorConfig for \"" + e.name + "\" is duplicate.");
            return Status(kInvalidArgument,
                          "ExecutorConfig for the default executor is duplicate.");
        }
    }
    for (const auto& node : config_.node) {
        if (node.executor.empty()) continue;
        if (ExecutorNameIsReserved(node.executor))
            return Status(kInvalidArgument,
                          "\"" + node.executor + "\" is a reserved executor name.");
        if (!declared.count(node.executor))
            return Status(kInvalidArgument, "The executor \"" + node.executor +
                                                "\" is not declared in an ExecutorConfig.");
    }
    return Status();
}

}  // namespace zvpipe
