#define KV_SOURCE_NAME "src/graph/multicam_expansion"

#include "plugins/ids/pipeline/Expansion.h"

#include <algorithm>
#include <memory>
#include <set>

#include <nlohmann/json.hpp>

#include "plugins/ids/pipeline/ConfigPrinter.h"
#include "plugins/ids/pipeline/GraphCheck.h"
#include "plugins/ids/pipeline/GraphConfigCopy.h"
#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/TagMap.h"

namespace zvpipe {
namespace expansion {
namespace {

#define EXP_TRY(expr)              \
    do {                           \
        const Status _st = (expr); \
        if (!_st.ok()) return _st; \
    } while (0)

const char kCustomizeOp[] = "CustomizeOp";
const char kDistribution[] = "DistributionCalculator";
const char kMerge[] = "MergeCalculator";

using Node = GraphConfig_Node;
using ExpandList = std::vector<std::pair<std::string, int32_t>>;

// A broken expectation of the expansion stops it: the check's words in a FATAL line, written
// whatever the levels switched on, naming the operation that failed, and in the status; never an
// abort (the graph file is outside input).
Status ExpansionFailed(const std::string& text, const char* file, const char* func, int line) {
    internal::LogLine("PIPE", kLogFatal, file, func, line).msg << text;
    return Status(kInternal, text);
}
#define Failed(text) ExpansionFailed((text), KV_SOURCE_FILE_NAME, __func__, __LINE__)

std::string NodeJson(const Node& n) {
    return DumpConfigJson(NodeToJson(n));
}
std::string GraphJson(const GraphConfig& g) {
    return DumpConfigJson(GraphConfigToJson(g));
}

OperatorOptions& Op(Node& n) {
    if (!n.operator_options) n.operator_options = std::make_shared<OperatorOptions>();
    return *n.operator_options;
}
InputStreamHandlerConfig& Ish(Node& n) {
    if (!n.input_stream_handler)
        n.input_stream_handler = std::make_shared<InputStreamHandlerConfig>();
    return *n.input_stream_handler;
}
ZvPipeOptions& IshOptions(Node& n) {
    InputStreamHandlerConfig& h = Ish(n);
    if (!h.options) h.options = std::make_shared<ZvPipeOptions>();
    return *h.options;
}
SyncSetInputStreamHandlerDefaultOptions& SyncSets(Node& n) {
    return *IshOptions(n).MutableExtensionSyncSet(kSyncSetInputStreamHandlerDefaultOptionsExt);
}
OperatorOptions_camera_set& CameraSet(OperatorOptions& op) {
    if (!op.camera_id_set) op.camera_id_set = std::make_shared<OperatorOptions_camera_set>();
    return *op.camera_id_set;
}
OperatorOptions_camera_expand& ExpandSet(OperatorOptions& op) {
    if (!op.camera_expand_set)
        op.camera_expand_set = std::make_shared<OperatorOptions_camera_expand>();
    return *op.camera_expand_set;
}
bool HasExpandSet(Node& n) {
    return Op(n).camera_expand_set != nullptr;
}

// Sync-set options: a handler with options holding the thread-pool extension or a sync set.
bool CarriesSyncSetOptions(const Node& n) {
    const auto& h = n.input_stream_handler;
    if (!h || !h->options) return false;
    return h->options->HasExtension(kThreadPoolExecutorOptionsExt) ||
           h->options->HasExtension(kSyncSetInputStreamHandlerDefaultOptionsExt);
}

Status FirstOutput(const Node& n, std::string* o) {
    if (n.output_stream.empty()) return Failed("Check failed: index < output_stream_.size() ");
    *o = n.output_stream[0];
    return Status();
}

bool InList(const ExpandList& list, const std::string& name, int32_t* count) {
    for (const auto& e : list) {
        if (e.first == name) {
            if (count) *count = e.second;
            return true;
        }
    }
    return false;
}

// "<head>_<i>.<tail>"; a name without a dot has no place for the suffix and is refused.
Status InsertBeforeLastDot(const std::string& name, int32_t index, const std::string& node,
                           std::string* out) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return Status(kInvalidArgument, "node:" + node + " operator name \"" + name +
                                            "\" has no \".\" before which the instance index " +
                                            std::to_string(index) + " can go");
    *out = name.substr(0, dot) + "_" + std::to_string(index) + name.substr(dot);
    return Status();
}

}  // namespace

// ---- Graph queries ----

Status FindNodeByOutputStream(GraphConfig& c, const std::string& stream, Node** found) {
    *found = nullptr;
    for (Node& n : c.node) {
        std::string o;
        EXP_TRY(FirstOutput(n, &o));
        if (o == stream) {
            *found = &n;
            return Status();
        }
    }
    return Status();
}

Status GetUpstreamNodes(GraphConfig& c, const Node& node, std::vector<Node*>* ups) {
    ups->clear();
    for (const std::string& s : node.input_stream) {
        Node* up = nullptr;
        EXP_TRY(FindNodeByOutputStream(c, s, &up));
        if (up) ups->push_back(up);
    }
    return Status();
}

std::vector<Node*> GetDownstreamNodes(GraphConfig& c, const std::string& stream) {
    std::vector<Node*> out;
    for (Node& n : c.node)
        if (std::find(n.input_stream.begin(), n.input_stream.end(), stream) != n.input_stream.end())
            out.push_back(&n);
    return out;
}

Status HasNonMulticamMultiInstanceUpstream(GraphConfig& c, const Node& node, bool* result) {
    std::vector<Node*> ups;
    EXP_TRY(GetUpstreamNodes(c, node, &ups));
    *result = false;
    for (Node* u : ups)
        if (!Op(*u).support_multicam && Op(*u).instance_cnt > 1) *result = true;
    return Status();
}

Node* FindNodeByOutputName(GraphConfig& c, const std::string& name) {
    for (Node& n : c.node) {
        if (!n.operator_options) continue;
        const auto& names = n.operator_options->output_name;
        if (std::find(names.begin(), names.end(), name) != names.end()) return &n;
    }
    return nullptr;
}

// ---- Adjustment (AdjustOrigin and its steps) ----

Status AdjustNonMultiCamInstanceCnt(GraphConfig& c) {
    const int32_t m = c.max_camera_count;
    for (Node& n : c.node) {
        if (n.calculator != kCustomizeOp) continue;
        OperatorOptions& op = Op(n);
        if (op.support_multicam) continue;
        op.instance_cnt = m;
        ZVPIPE_LOG(INFO) << "Force node:" << n.name << " instance_cnt to" << m;
    }
    return Status();
}

Status AdjustMultiCamInstanceCnt(GraphConfig& c, const std::map<std::string, int32_t>& map) {
    for (Node& n : c.node) {
        if (n.calculator != kCustomizeOp) continue;
        OperatorOptions& op = Op(n);
        if (!op.support_multicam) continue;
        if (!map.empty()) {
            auto it = map.find(op.type);
            if (it == map.end()) continue;
            if (op.camera_expand_set)
                return Failed("Check failed: !node.operator_options().has_camera_expand_set() ");
            op.instance_cnt = it->second;
            ZVPIPE_LOG(INFO) << " node:" << n.name << " set_instance_int:" << it->second
                             << " by customize param\n"
                             << NodeJson(n);
        } else if (op.camera_expand_set) {
            OperatorOptions_camera_expand& ex = *op.camera_expand_set;
            const int32_t m = c.max_camera_count;
            if (m < ex.expand_cnt) {
                ZVPIPE_LOG(WARN) << "node:" << n.name << " ori expand_cnt:" << ex.expand_cnt
                                 << " > "
                                 << "max_camera_cnt:" << m << "reset expand_cnt to " << m
                                 << " unenable the group_set";
                ex.expand_cnt = m;
                ex.group_set.clear();
            }
            op.instance_cnt = ex.expand_cnt;
            ZVPIPE_LOG(INFO) << " node:" << n.name << " set_instance_int:" << ex.expand_cnt
                             << " by camera_expand_set";
        } else {
            op.instance_cnt = 1;
        }
    }
    return Status();
}

Status AdjustCustomParam(GraphConfig& c, const CustomParam& custom) {
    if (custom.max_camera_count > 0) {
        c.max_camera_count = custom.max_camera_count;
        ZVPIPE_LOG(INFO) << "reset max_camera_count to " << custom.max_camera_count;
    }
    if (custom.async_depth > 0) {
        c.async_depth = custom.async_depth;
        ZVPIPE_LOG(INFO) << "reset async_depth to " << custom.async_depth;
    }
    EXP_TRY(AdjustNonMultiCamInstanceCnt(c));
    return AdjustMultiCamInstanceCnt(c, custom.op_instance_cnt);
}

Status SetExpandMode(GraphConfig& c) {
    for (Node& n : c.node) {
        if (n.calculator != kCustomizeOp) continue;
        OperatorOptions& op = Op(n);
        if (op.support_multicam) {
            if (op.instance_cnt == 1)
                op.expand_mode = 1;
            else if (op.instance_cnt > 1)
                op.expand_mode = op.camera_expand_set ? 2 : 1;
        } else {
            CameraSet(op).id.push_back(0);
            op.expand_mode = 3;
        }
    }
    return Status();
}

Status AdjustNoThreadMode(GraphConfig& c) {
    if (c.exec_mode != "no_thread") return Status();
    for (Node& n : c.node)
        if (n.operator_options) n.operator_options->related = true;
    return Status();
}

Status AdjustOrigin(GraphConfig& config, const CustomParam& custom) {
    if (config.async_depth == 0) config.async_depth = 1;
    EXP_TRY(AdjustCustomParam(config, custom));
    EXP_TRY(AdjustFrameSize(config));
    EXP_TRY(SetExpandMode(config));
    return AdjustNoThreadMode(config);
}

Status GetAssignCameraId(int32_t camera_cnt, const Node& node,
                         std::vector<std::vector<int32_t>>* groups) {
    groups->clear();
    if (!node.operator_options || !node.operator_options->camera_expand_set)
        return Failed("Check failed: camera_expand_set_ ");
    const OperatorOptions_camera_expand& ex = *node.operator_options->camera_expand_set;
    const int32_t group_cnt = ex.expand_cnt;
    if (!(group_cnt > 1)) return Failed("Check failed: group_cnt > 1 ");
    if (!(group_cnt <= camera_cnt)) return Failed("Check failed: group_cnt <= camera_cnt ");
    const std::vector<int32_t> caps = ex.group_set;
    if (!caps.empty() && caps.size() != static_cast<size_t>(group_cnt))
        return Failed("Check failed: group_cnt == camera_cnt_per_group.size()  " + node.name +
                      "  group_set_size must be expand_cnt");
    groups->assign(static_cast<size_t>(group_cnt), {});
    if (caps.empty()) {
        for (int32_t cam = 0; cam < camera_cnt; ++cam)
            (*groups)[static_cast<size_t>(cam % group_cnt)].push_back(cam);
    } else {
        std::vector<int32_t> counts(static_cast<size_t>(group_cnt), 0);
        int64_t s = 0;
        for (int32_t cam = 0; cam < camera_cnt; ++cam) {
            for (int32_t k = 0; k < group_cnt; ++k) {
                const size_t g = static_cast<size_t>((s + k) % group_cnt);
                if (counts[g] < caps[g]) {
                    (*groups)[g].push_back(cam);
                    ++counts[g];
                    ++s;
                    break;
                }
            }
        }
    }
    for (const auto& g : *groups) {
        if (IsLogLevelOff("PIPE", kLogTrace)) break;
        std::string ids;
        for (size_t i = 0; i < g.size(); ++i) ids += (i ? " " : "") + std::to_string(g[i]);
        ZVPIPE_LOG(TRACE) << node.name << "assign camera_id_set" << ids;
    }
    return Status();
}

Status ExpandNodeSetCameraIdSet(GraphConfig& c, Node& src, Node& inst, int32_t index) {
    OperatorOptions& op = Op(inst);
    if (op.camera_id_set) op.camera_id_set->id.clear();
    if (Op(src).expand_mode == 3) CameraSet(op).id.push_back(index);
    if (Op(src).camera_expand_set) {
        std::vector<std::vector<int32_t>> groups;
        EXP_TRY(GetAssignCameraId(c.max_camera_count, src, &groups));
        op.camera_expand_set.reset();
        if (groups.empty()) return Failed("Check failed: !camera_id_set.empty() ");
        if (!(static_cast<size_t>(index) < groups.size()))
            return Failed("Check failed: expand_idx < camera_id_set.size() ");
        CameraSet(op).id = groups[static_cast<size_t>(index)];
    }
    return Status();
}

Status CheckCustomizeOpNode(const Node* node) {
    ZVPIPE_RET_CHECK(node);
    if (node->calculator != "CustomizeOp")
        return RetCheckFailSlowPath(__LINE__, KV_SOURCE_FILE_NAME,
                                    "node->calculator() == \"CustomizeOp\"")
               << " Only Support CustomizeOp which below after DistributionCalculator\n";
    if (!node->operator_options)
        return RetCheckFailSlowPath(__LINE__, KV_SOURCE_FILE_NAME, "node->has_operator_options()")
               << " CustomizeOp must set operator_options\n ";
    if (node->operator_options->instance_cnt == 0)
        return RetCheckFailSlowPath(__LINE__, KV_SOURCE_FILE_NAME,
                                    "node->operator_options().has_instance_cnt()")
               << "operator_options must have instance_cnt\n";
    return Status();
}

// ---- Distribution and merge nodes ----

Status NeedAddDistributionNode(GraphConfig& c, Node& node, const std::string& stream, bool* need) {
    if (!(node.calculator == kCustomizeOp && Op(node).instance_cnt > 1))
        return Failed(
            "Check failed: src_node.calculator() == \"CustomizeOp\" && "
            "src_node.operator_options().instance_cnt()>1 ");
    if (Op(node).support_multicam) {
        *need = HasExpandSet(node);
        return Status();
    }
    Node* up = nullptr;
    EXP_TRY(FindNodeByOutputStream(c, stream, &up));
    if (up) {
        *need = Op(*up).support_multicam;
    } else {
        ZVPIPE_LOG(TRACE) << "node: " << node.name << " of input_stream:" << stream
                          << " is first node[non-multicam]";
        *need = true;
    }
    return Status();
}

Status AddDistributionNode(const std::string& stream, int32_t count, GraphConfig& dest,
                           int32_t frame_size, bool* added = nullptr) {
    const std::string name = "distribution_of_" + stream;
    if (added) *added = false;
    for (const Node& n : dest.node) {
        if (n.name == name) {
            ZVPIPE_LOG(INFO) << "distribution node:" << name << "which is already exist";
            return Status();
        }
    }
    dest.node.emplace_back();
    Node& d = dest.node.back();
    d.name = name;
    d.calculator = kDistribution;
    d.input_stream = {stream};
    for (int32_t i = 0; i < count; ++i) d.output_stream.push_back(stream + "_" + std::to_string(i));
    Op(d).frame_size = frame_size;
    if (dest.exec_mode == "no_thread") Op(d).related = true;
    ZVPIPE_LOG(TRACE) << "destGraph ADD Distribution Node:\n" << NodeJson(d);
    if (added) *added = true;
    return Status();
}

namespace {
// The camera-group settings a distribution node gets for a node with camera groups.
Status SetUpCameraGroupDistribution(GraphConfig& c, Node& node, const std::string& s, Node& d) {
    Node* up = nullptr;
    EXP_TRY(FindNodeByOutputStream(c, s, &up));
    if (!d.calculator_options) d.calculator_options = std::make_shared<CalculatorOptions>();
    d.calculator_options->MutableExtension(kDistributionOptionsExt)->policy = "ByBalance";
    OperatorOptions_camera_expand& ex = ExpandSet(Op(d));
    ex.expand_cnt = Op(node).camera_expand_set->expand_cnt;
    ex.group_set.clear();
    std::vector<std::vector<int32_t>> groups;
    EXP_TRY(GetAssignCameraId(c.max_camera_count, node, &groups));
    for (const auto& g : groups) ex.group_set.push_back(static_cast<int32_t>(g.size()));
    for (size_t i = 0; i < d.output_stream.size(); ++i)
        d.output_stream[i] = s + "_expand_out_" + std::to_string(i);
    if (up && !Op(*up).support_multicam) {
        d.input_stream.clear();
        for (int32_t k = 0; k < Op(*up).instance_cnt; ++k)
            d.input_stream.push_back(s + "_" + std::to_string(k));
    }
    Ish(d).input_stream_sync_policy = "async";
    return Status();
}

bool SameCameraGroups(Node& d, Node& node, int32_t camera_cnt, const std::string& s) {
    if (!d.calculator_options || !d.calculator_options->distribution ||
        d.calculator_options->distribution->policy != "ByBalance" || !Op(d).camera_expand_set)
        return false;
    std::vector<std::vector<int32_t>> groups;
    if (!GetAssignCameraId(camera_cnt, node, &groups).ok()) return false;
    std::vector<int32_t> sizes;
    for (const auto& g : groups) sizes.push_back(static_cast<int32_t>(g.size()));
    return Op(d).camera_expand_set->expand_cnt == Op(node).camera_expand_set->expand_cnt &&
           Op(d).camera_expand_set->group_set == sizes && !d.output_stream.empty() &&
           d.output_stream[0] == s + "_expand_out_0";
}
}  // namespace

Status AddUpStreamNode(GraphConfig& c, Node& node, GraphConfig& dest) {
    if (!(Op(node).instance_cnt > 1))
        return Failed("Check failed: src_node.operator_options().instance_cnt() > 1 ");
    for (const std::string& s : node.input_stream) {
        bool need = false;
        EXP_TRY(NeedAddDistributionNode(c, node, s, &need));
        if (!need) continue;
        ZVPIPE_LOG(TRACE) << " add distribution before node:" << node.name;
        bool added = false;
        EXP_TRY(AddDistributionNode(s, Op(node).instance_cnt, dest, 64, &added));
        if (!HasExpandSet(node)) continue;
        if (added) {
            EXP_TRY(SetUpCameraGroupDistribution(c, node, s, dest.node.back()));
            continue;
        }
        // The stream already has a distribution node: a second camera-group consumer may share
        // it only when it splits the cameras the same way.
        Node* existing = nullptr;
        for (Node& n : dest.node)
            if (n.name == "distribution_of_" + s) existing = &n;
        if (!existing || !SameCameraGroups(*existing, node, c.max_camera_count, s))
            return Status(kInvalidArgument,
                          "node:" + node.name + " with camera_expand_set reads input_stream:" + s +
                              " whose distribution node is already set up for other consumers");
    }
    return Status();
}

Status NeedAddMergeDistributionNode(GraphConfig& c, Node& node, bool* need) {
    if (!(Op(node).instance_cnt > 1))
        return Failed("Check failed: src_node.operator_options().instance_cnt() > 1 ");
    std::string o;
    EXP_TRY(FirstOutput(node, &o));
    std::vector<Node*> consumers = GetDownstreamNodes(c, o);
    *need = false;
    if (Op(node).support_multicam) {
        for (Node* n : consumers)
            if (!Op(*n).support_multicam) *need = true;
    } else if (consumers.size() >= 2) {
        for (Node* n : consumers)
            if (Op(*n).support_multicam) *need = true;
    }
    return Status();
}

Status AddMergeNode(const std::string& stream, int32_t count, bool batch, GraphConfig& dest) {
    const std::string name = "merge_of_" + stream;
    for (const Node& n : dest.node) {
        if (n.name == name) {
            ZVPIPE_LOG(INFO) << "merge node:" << name << "is exist";
            return Status();
        }
    }
    dest.node.emplace_back();
    Node& m = dest.node.back();
    m.name = name;
    m.calculator = kMerge;
    for (int32_t i = 0; i < count; ++i)
        m.input_stream.push_back(stream + "_expand_" + std::to_string(i));
    m.output_stream = {stream};
    Ish(m).input_stream_sync_policy = "async";
    ZVPIPE_LOG(TRACE) << "AddMergeNode input_stream_sync_policy:"
                      << Ish(m).input_stream_sync_policy;
    OperatorOptions& op = Op(m);
    op.min_frame_size = 1;
    if (batch) op.frame_size = 64;
    op.input_batch = batch;
    op.output_batch = false;
    ZVPIPE_LOG(TRACE) << "destGraph ADD Merge Node:\n" << NodeJson(m);
    return Status();
}

Status AddDownStreamNode(GraphConfig& c, Node& node, GraphConfig& dest, std::string* suffix) {
    std::string o;
    EXP_TRY(FirstOutput(node, &o));
    if (HasExpandSet(node)) {
        *suffix = "expand";
        const int32_t instance_cnt = Op(node).camera_expand_set->expand_cnt;
        if (!(instance_cnt > 1)) return Failed("Check failed: instance_cnt > 1 ");
        return AddMergeNode(o, instance_cnt, Op(node).output_batch, dest);
    }
    bool need = false;
    EXP_TRY(NeedAddMergeDistributionNode(c, node, &need));
    if (!need) return Status();
    *suffix = "expand";
    EXP_TRY(AddMergeNode(o, Op(node).instance_cnt, Op(node).output_batch, dest));
    return AddDistributionNode(o, c.max_camera_count, dest, 1);
}

Status ExpandDistributionNode(GraphConfig& c, Node& node, GraphConfig& dest) {
    dest.node.push_back(CopyNodeFresh(node));
    if (node.output_stream.size() != 1) return Status();
    const std::string o = node.output_stream[0];
    std::vector<Node*> vec_node = GetDownstreamNodes(c, o);
    if (vec_node.size() != 1) return Failed("Check failed: vec_node.size() == 1 ");
    EXP_TRY(CheckCustomizeOpNode(vec_node[0]));
    const int32_t a = Op(*vec_node[0]).instance_cnt;
    Node& copy = dest.node.back();
    if (a > 1) {
        copy.output_stream.clear();
        for (int32_t i = 0; i < a; ++i) copy.output_stream.push_back(o + "_" + std::to_string(i));
    }
    ZVPIPE_LOG(TRACE) << "DistributionNode expand before:" << NodeJson(node);
    ZVPIPE_LOG(TRACE) << "DistributionNode expand after:" << NodeJson(copy);
    return Status();
}

Status ExpandMergeNode(GraphConfig& c, Node& node, GraphConfig& dest) {
    dest.node.push_back(CopyNodeFresh(node));
    if (node.input_stream.size() == 1) {
        const std::string s = node.input_stream[0];
        Node* p = nullptr;
        EXP_TRY(FindNodeByOutputStream(c, s, &p));
        EXP_TRY(CheckCustomizeOpNode(p));
        const int32_t a = Op(*p).instance_cnt;
        if (a > 1) {
            Node& copy = dest.node.back();
            copy.input_stream.clear();
            for (int32_t i = 0; i < a; ++i)
                copy.input_stream.push_back(s + "_" + std::to_string(i));
        }
    }
    ZVPIPE_LOG(TRACE) << "MergeNode expand before:" << NodeJson(node);
    ZVPIPE_LOG(TRACE) << "MergeNode expand after:" << NodeJson(dest.node.back());
    return Status();
}

Status MergeOperatorNodeOutPutStream(GraphConfig& config) {
    for (Node& node : config.node) {
        if (node.calculator != kCustomizeOp || node.output_stream.size() < 2) continue;
        const std::string merged = node.name + "_out";
        const std::set<std::string> s(node.output_stream.begin(), node.output_stream.end());
        node.output_stream = {merged};
        for (Node& n : config.node)
            for (std::string& in : n.input_stream)
                if (s.count(in)) in = merged;
        ZVPIPE_LOG(TRACE) << "node:" << node.name << "change all output_stream to " << merged;
    }
    return Status();
}

// ---- Input streams, operator names and sync sets ----

bool NeedAdjustNodeOutputName(Node& node) {
    OperatorOptions& op = Op(node);
    const bool need = op.support_multicam && op.instance_cnt >= 2 && !op.camera_expand_set;
    if (need) ZVPIPE_LOG(TRACE) << "node:" << node.name << " need adjust output_name";
    return need;
}

Status NeedExpandStream(GraphConfig& c, const std::string& stream, bool* need, int32_t* count) {
    Node* up = nullptr;
    EXP_TRY(FindNodeByOutputStream(c, stream, &up));
    if (!up) {
        ZVPIPE_LOG(TRACE) << "input_stream:" << stream << " have not a front node";
        *need = false;
        *count = 0;
    } else if (Op(*up).camera_expand_set && Op(*up).camera_expand_set->expand_cnt > 1) {
        ZVPIPE_LOG(TRACE) << "input_stream:" << stream
                          << "has a front node which is expand merge node";
        *need = false;
        *count = 1;
    } else {
        ZVPIPE_LOG(TRACE) << "input_stream:" << stream << " has a front node:" << up->name;
        *need = Op(*up).instance_cnt > 1;
        *count = Op(*up).instance_cnt;
    }
    return Status();
}

Status NeedExpandNodeInputStream(GraphConfig& c, Node& node, bool* need) {
    if (Op(node).instance_cnt != 1)
        return Failed("Check failed: (src_node.operator_options().instance_cnt() == 1) ");
    *need = false;
    for (const std::string& s : node.input_stream) {
        int32_t count = 0;
        EXP_TRY(NeedExpandStream(c, s, need, &count));
        if (*need) return Status();
    }
    return Status();
}

Status GetExpandInputStream(GraphConfig& c, Node& node, ExpandList* list) {
    list->clear();
    if (!Op(node).support_multicam) {
        ZVPIPE_LOG(TRACE) << " node:" << node.name << " no need expend InputStream";
        return Status();
    }
    const bool sync = CarriesSyncSetOptions(node);
    ZVPIPE_LOG(TRACE) << "node:" << node.name << " have sync_set:" << (sync ? 1 : 0);
    if (!sync) {
        bool non_multicam = false;
        EXP_TRY(HasNonMulticamMultiInstanceUpstream(c, node, &non_multicam));
        for (const std::string& s : node.input_stream) {
            if (non_multicam) {
                list->emplace_back(s, c.max_camera_count);
                continue;
            }
            bool need = false;
            int32_t count = 0;
            EXP_TRY(NeedExpandStream(c, s, &need, &count));
            if (need) list->emplace_back(s, count);
        }
        return Status();
    }
    std::set<std::string> names;
    for (const auto& set : SyncSets(node).sync_set) {
        for (const std::string& s : set.input_stream) {
            list->emplace_back(s, c.max_camera_count);
            names.insert(s);
            ZVPIPE_LOG(TRACE) << "node:" << node.name << " expand " << c.max_camera_count << " "
                              << s;
        }
    }
    bool any = false;
    for (const std::string& s : names) {
        bool need = false;
        int32_t count = 0;
        EXP_TRY(NeedExpandStream(c, s, &need, &count));
        if (need) {
            any = true;
            break;
        }
    }
    if (!any) list->clear();
    return Status();
}

Status ExpandNodeInputStreamInfo(Node& src, Node& node, int32_t index) {
    const std::string suffix = "_" + std::to_string(index);
    if (Op(node).support_multicam) {
        for (const auto& e : src.input_stream_info) {
            InputStreamInfo info;
            info.input_stream = e.input_stream + suffix;
            info.back_edge = true;
            node.input_stream_info.push_back(info);
        }
        return Status();
    }
    for (size_t j = 0; j < src.input_stream_info.size(); ++j) {
        if (j >= node.input_stream_info.size())
            return Failed("Check failed: index < input_stream_info_.size() ");
        node.input_stream_info[j].input_stream = src.input_stream_info[j].input_stream + suffix;
    }
    return Status();
}

Status NeedNodeAddSyncSet(GraphConfig& c, Node& node, bool* need) {
    *need = false;
    if (CarriesSyncSetOptions(node)) {
        ZVPIPE_LOG(TRACE) << "node:" << node.name << " no need add syncset:\n" << NodeJson(node);
        return Status();
    }
    if (!Op(node).support_multicam) return Status();
    return HasNonMulticamMultiInstanceUpstream(c, node, need);
}

Status AddNodeSyncSet(GraphConfig& c, Node& src, Node& node) {
    bool need = false;
    EXP_TRY(NeedNodeAddSyncSet(c, src, &need));
    if (!need) {
        ZVPIPE_LOG(TRACE) << "node:" << node.name << " no need add syncset";
        return Status();
    }
    Ish(node).input_stream_sync_policy = "sync_set";
    ExpandList e;
    EXP_TRY(GetExpandInputStream(c, src, &e));
    if (e.empty()) return Failed("Check failed: !expand_stream.empty() ");
    auto& sets = SyncSets(node).sync_set;
    sets.clear();
    for (int32_t t = 0; t < c.max_camera_count; ++t) {
        SyncSetInputStreamHandlerDefaultOptions_SyncSet set;
        for (const std::string& s : src.input_stream)
            set.input_stream.push_back(InList(e, s, nullptr) ? s + "_" + std::to_string(t) : s);
        set.input_name = Op(src).input_name;
        sets.push_back(set);
    }
    ZVPIPE_LOG(TRACE) << "node:" << node.name << " after add syncset:\n" << NodeJson(node);
    return Status();
}

Status ExpandNodeInputStream(GraphConfig& c, Node& src, GraphConfig& dest, Node& node) {
    if (Op(src).instance_cnt != 1)
        return Failed("Check failed: src_node.operator_options().instance_cnt() == 1 ");
    bool need = false;
    EXP_TRY(NeedExpandNodeInputStream(c, src, &need));
    if (!need) {
        ZVPIPE_LOG(TRACE) << "node:" << node.name << " no need expand inputstream";
        return Status();
    }
    node.input_stream.clear();
    ExpandList e;
    EXP_TRY(GetExpandInputStream(c, src, &e));
    int32_t last = 0;
    for (const std::string& s : src.input_stream) {
        int32_t o = 0;
        if (!InList(e, s, &o)) {
            node.input_stream.push_back(s);
            continue;
        }
        for (int32_t t = 0; t < o; ++t) {
            const std::string renamed = s + "_" + std::to_string(t);
            node.input_stream.push_back(renamed);
            ZVPIPE_LOG(TRACE) << "node:" << node.name << " instance_cnt:" << o
                              << " change input_stream:" << s << "  to " << renamed;
        }
        Node* p = nullptr;
        EXP_TRY(FindNodeByOutputStream(c, s, &p));
        if (p && Op(*p).support_multicam && Op(*p).instance_cnt == 1)
            EXP_TRY(AddDistributionNode(s, c.max_camera_count, dest, 64));
        last = o;
    }
    if (last != 0) {
        node.input_stream_info.clear();
        for (int32_t i = 0; i < last; ++i) EXP_TRY(ExpandNodeInputStreamInfo(src, node, i));
    }
    if (CarriesSyncSetOptions(src)) return Status();
    return AddNodeSyncSet(c, src, node);
}

Status ExpandNodeOutputName(Node& src, Node& node, int32_t index) {
    if (!NeedAdjustNodeOutputName(src)) return Status();
    std::vector<std::string> names;
    for (const std::string& n : Op(src).output_name) {
        std::string renamed;
        EXP_TRY(InsertBeforeLastDot(n, index, src.name, &renamed));
        names.push_back(renamed);
    }
    Op(node).output_name = names;
    return Status();
}

Status ExpandNodeInputName(GraphConfig& c, Node& src, Node& node) {
    std::vector<Node*> ups;
    EXP_TRY(GetUpstreamNodes(c, src, &ups));
    if (ups.empty()) {
        ZVPIPE_LOG(TRACE) << "node:" << src.name
                          << " upstream node is null, so do not expand input_name";
        return Status();
    }
    bool need = false;
    for (Node* u : ups)
        if (!need && NeedAdjustNodeOutputName(*u)) need = true;
    if (!need) return Status();
    ZVPIPE_LOG(TRACE) << " node " << node.name << "expand input_name:";
    ExpandList list;
    for (const std::string& n : Op(src).input_name) {
        Node* s = FindNodeByOutputName(c, n);
        if (s && NeedAdjustNodeOutputName(*s))
            list.emplace_back(n, Op(*s).instance_cnt);
        else
            ZVPIPE_LOG(TRACE) << "node:" << src.name << " input";
    }
    ZVPIPE_LOG(TRACE) << "node:" << src.name << " need expand input_stream size:" << list.size()
                      << " which input_stream.size:" << Op(src).input_name.size();
    if (list.empty()) {
        ZVPIPE_LOG(ERROR) << "error node:" << node.name << " can't get expanded input_name";
        return Status();
    }
    std::vector<std::string> names;
    for (const std::string& n : Op(src).input_name) {
        int32_t f = 0;
        if (!InList(list, n, &f)) {
            names.push_back(n);
            continue;
        }
        for (int32_t g = 0; g < f; ++g) {
            std::string renamed;
            EXP_TRY(InsertBeforeLastDot(n, g, src.name, &renamed));
            names.push_back(renamed);
        }
    }
    Op(node).input_name = names;
    return Status();
}

Status RenameSyncSetStream(Node& node, const std::string& old_name, const std::string& new_name) {
    for (auto& set : SyncSets(node).sync_set)
        for (std::string& s : set.input_stream)
            if (s == old_name) s = new_name;
    return Status();
}

Status ExpandSyncSetStream(GraphConfig& c, Node& src, Node& node) {
    ExpandList e;
    EXP_TRY(GetExpandInputStream(c, src, &e));
    if (e.empty()) {
        ZVPIPE_LOG(TRACE) << "no need expand syncset of node:" << node.name;
        return Status();
    }
    if (!IshOptions(src).HasExtension(kSyncSetInputStreamHandlerDefaultOptionsExt))
        return Failed("Check failed: sync_set_input_stream_handler_default_options_ ");
    const auto source_sets = SyncSets(src).sync_set;
    auto& sets = SyncSets(node).sync_set;
    sets.clear();
    for (const auto& s : source_sets) {
        bool touched = false;
        for (const std::string& name : s.input_stream)
            touched = touched || InList(e, name, nullptr);
        if (!touched) {
            sets.push_back(s);
            continue;
        }
        for (int32_t t = 0; t < c.max_camera_count; ++t) {
            SyncSetInputStreamHandlerDefaultOptions_SyncSet copy;
            for (const std::string& name : s.input_stream)
                copy.input_stream.push_back(
                    InList(e, name, nullptr) ? name + "_" + std::to_string(t) : name);
            copy.input_name = s.input_name;
            sets.push_back(copy);
        }
    }
    ZVPIPE_LOG(TRACE) << "node:" << node.name << " after expand syncset:\n" << NodeJson(node);
    return Status();
}

Status ExpandNodeSyncSet(GraphConfig& c, Node& src, Node& node) {
    if (CarriesSyncSetOptions(src)) {
        ZVPIPE_LOG(TRACE) << "node:" << node.name << " need expand syncset:\n" << NodeJson(src);
        return ExpandSyncSetStream(c, src, node);
    }
    ZVPIPE_LOG(TRACE) << "no need expand syncset for node " << node.name << " :\n" << NodeJson(src);
    return Status();
}

// ---- Operator instances and the driver ----

Status NeedAdjustInputStream(Node& node, bool* need) {
    if (!(node.calculator == kCustomizeOp && Op(node).instance_cnt > 1))
        return Failed(
            "Check failed: (src_node.calculator() == \"CustomizeOp\") && "
            "(src_node.operator_options().instance_cnt() > 1) ");
    *need = !Op(node).support_multicam || HasExpandSet(node);
    return Status();
}

Status ExpandCurNode(GraphConfig& c, GraphConfig& dest, Node& node, const std::string& suffix) {
    const int32_t n = Op(node).instance_cnt;
    if (!(n > 1)) return Failed("Check failed: op_options.instance_cnt() > 1 ");
    std::string o;
    EXP_TRY(FirstOutput(node, &o));
    bool adjust = false;
    EXP_TRY(NeedAdjustInputStream(node, &adjust));
    for (int32_t i = 0; i < n; ++i) {
        dest.node.push_back(CopyNodeFresh(node));
        Node& copy = dest.node.back();
        const std::string idx = std::to_string(i);
        copy.name = node.name + "_" + idx;
        if (adjust) {
            for (size_t k = 0; k < node.input_stream.size(); ++k) {
                const std::string renamed =
                    node.input_stream[k] +
                    (Op(node).support_multicam ? "_expand_out_" + idx : "_" + idx);
                copy.input_stream[k] = renamed;
                EXP_TRY(RenameSyncSetStream(copy, node.input_stream[k], renamed));
            }
        }
        copy.output_stream[0] = suffix.empty() ? o + "_" + idx : o + "_" + suffix + "_" + idx;
        Op(copy).instance_cnt = 1;
        EXP_TRY(ExpandNodeSetCameraIdSet(c, node, copy, i));
        EXP_TRY(ExpandNodeSyncSet(c, node, copy));
        EXP_TRY(ExpandNodeInputStreamInfo(node, copy, i));
        EXP_TRY(ExpandNodeOutputName(node, copy, i));
        ZVPIPE_LOG(TRACE) << "destGraph ADD Expand Operator Node:\n" << NodeJson(copy);
    }
    return Status();
}

Status ExpandMultiInstanceNode(GraphConfig& c, Node& node, GraphConfig& dest) {
    EXP_TRY(AddUpStreamNode(c, node, dest));
    std::string suffix;
    EXP_TRY(AddDownStreamNode(c, node, dest, &suffix));
    return ExpandCurNode(c, dest, node, suffix);
}

Status UpdateOperatorNode(GraphConfig& c, Node& node, GraphConfig& dest) {
    Node copy = CopyNodeFresh(node);
    if (!Op(copy).support_multicam) {
        OperatorOptions_camera_set& set = CameraSet(Op(copy));
        if (set.id.empty()) return Failed("Check failed: index < id_.size() ");
        set.id[0] = 0;
    }
    EXP_TRY(ExpandNodeInputStream(c, node, dest, copy));
    EXP_TRY(ExpandNodeInputName(c, node, copy));
    EXP_TRY(ExpandNodeSyncSet(c, node, copy));
    dest.node.push_back(CopyNodeFresh(copy));
    ZVPIPE_LOG(TRACE) << "destGraph ADD Operator Node:\n" << NodeJson(copy);
    return Status();
}

Status ExpandOperatorNode(GraphConfig& c, Node& node, GraphConfig& dest) {
    EXP_TRY(CheckCustomizeOpNode(&node));
    if (Op(node).instance_cnt < 2) return UpdateOperatorNode(c, node, dest);
    return ExpandMultiInstanceNode(c, node, dest);
}

Status FillInputStreamHandler(GraphConfig& dest) {
    for (Node& n : dest.node) {
        InputStreamHandlerConfig& h = Ish(n);
        auto name = tool::GetIshNameFromSyncPolicy(h.input_stream_sync_policy);
        if (!name.ok())
            return Status(kInvalidArgument, "node:" + n.name + " " + name.status().message());
        h.input_stream_handler = name.value();
        ZVPIPE_LOG(TRACE) << "node:" << n.name << " input_stream_handler:\n"
                          << DumpConfigJson(InputStreamHandlerConfigToJson(h));
    }
    return Status();
}

}  // namespace expansion

Status ExpandCalculatorNode(const GraphConfig& src, const CustomParam& custom, GraphConfig* dest) {
    using namespace expansion;
    ZVPIPE_LOG(TRACE) << "input: " << GraphJson(src);
    // The working copy owns its records, so the adjustment never shows through the source.
    GraphConfig w;
    DeepCopyGraphConfig(src, &w);
    EXP_TRY(AdjustOrigin(w, custom));
    ZVPIPE_LOG(TRACE) << "after AdjustOrigin GraphConfig\n" << GraphJson(w);
    EXP_TRY(MergeOperatorNodeOutPutStream(w));
    DeepCopyGraphConfig(w, dest);
    dest->node.clear();
    ZVPIPE_LOG(TRACE) << "before expand:\n" << GraphJson(*dest);
    for (Node& n : w.node) {
        if (n.calculator == kCustomizeOp)
            EXP_TRY(ExpandOperatorNode(w, n, *dest));
        else if (n.calculator == kDistribution)
            EXP_TRY(ExpandDistributionNode(w, n, *dest));
        else if (n.calculator == kMerge)
            EXP_TRY(ExpandMergeNode(w, n, *dest));
        else
            dest->node.push_back(CopyNodeFresh(n));
    }
    EXP_TRY(FillInputStreamHandler(*dest));
    ZVPIPE_LOG(TRACE) << "output: " << GraphJson(*dest);
    return Status();
}

int ReplaceStringUtil(std::string& text) {
    for (const auto& entry : ExtensionAliasTable()) {
        const std::string& key = entry.first;
        const std::string& value = entry.second;
        size_t p = text.find(key);
        while (p != std::string::npos) {
            ZVPIPE_LOG(INFO) << "replace:" << key << "to:" << value;
            text.replace(p, key.size(), value);
            p = text.find(key, p + value.size());
        }
    }
    return 0;
}

}  // namespace zvpipe
