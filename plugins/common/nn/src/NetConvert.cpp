// Conversion nodes that the net inserts once its nodes are created: data-convert nodes after
// producers whose outputs are held as one matrix per consumer, and transpose nodes in front of
// inference inputs and after inference outputs, which convert between the engine's layout and
// type and the declared ones.
#define KV_SOURCE_NAME "src/core/Net"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "plugins/common/nn/Graph.h"
#include "plugins/common/nn/Net.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/Node.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/NodeFactory.h"
#include "plugins/common/nn/Workspace.h"

namespace ZVOP {
namespace NNX {

namespace {

constexpr uint32_t kQueryItems = 80;
const char* const kFn = "insert_data_convert_node";

struct Answer {
    std::vector<NameValueItem> items;
    uint32_t num = 0;
};

int32_t query(INode* node, uint32_t cmd, Answer* out) {
    out->items.assign(kQueryItems, NameValueItem{});
    NameValueList list{out->items.data(), kQueryItems};
    if (node->control(cmd, &list) != ZVOP_NNX_SOK) return ZVOP_NNX_EFAIL;
    out->num = std::min(list.num, kQueryItems);
    return 0;
}

int32_t lookup(const Answer& a, const std::string& name) {
    for (uint32_t k = 0; k < a.num; ++k)
        if (name == std::string(a.items[k].name, strnlen(a.items[k].name, 128)))
            return a.items[k].value;
    return -1;
}

int32_t sendOne(INode* node, uint32_t cmd, const std::string& name, int32_t value) {
    NameValueItem item{};
    std::snprintf(item.name, sizeof item.name, "%s", name.c_str());
    item.value = value;
    NameValueList list{&item, 1};
    return node->control(cmd, &list);
}

// The name under which the transpose node publishes the blob, or "" when it keeps it.
int32_t renamed(INode* node, const std::string& blob, std::string* out) {
    BlobRenameRecord r{};
    std::snprintf(r.name, sizeof r.name, "%s", blob.c_str());
    if (node->control(NODE_CMD_TRANSPOSE_GET_BLOB_NAME, &r) != ZVOP_NNX_SOK) return ZVOP_NNX_EFAIL;
    out->clear();
    if (r.found) out->assign(r.name, strnlen(r.name, sizeof r.name));
    return 0;
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

struct InputNeed {
    std::string blob;
    int32_t declared;
    int32_t network;
};

}  // namespace

int32_t insert_data_convert_node(CSerialNet* net, IGraph* graph, Context* ctx, CWorkspace* ws,
                                 const std::vector<INode*>& nodes, std::vector<INode*>& new_nodes,
                                 std::vector<std::string>& new_names) {
    new_nodes.clear();
    new_names.clear();
    net->m_node_time.clear();
    net->m_node_cpu_time.clear();
    const std::vector<std::string>& outputs = graph->outputBlobs();
    const std::vector<std::string>& inputs = graph->inputBlobs();
    const std::string& suffix = graph->transposeSuffix();
    const std::vector<int32_t>& options = graph->options();
    const bool close_out_transpose =
        std::find(options.begin(), options.end(), ZVOP_NNX_GRAPH_OPT_SET_CLOSE_OUTBLOB_TRANSPOSE) !=
        options.end();

    std::vector<size_t> split_outputs;
    for (INode* n : nodes)
        if (n->m_node_type == NodeTypeSplit)
            for (const std::string& t : n->m_top_name)
                for (size_t p = 0; p < outputs.size(); ++p)
                    if (outputs[p] == t) split_outputs.push_back(p);

    auto append = [&](INode* n, bool front) {
        if (front) {
            new_nodes.insert(new_nodes.begin(), n);
            new_names.insert(new_names.begin(), n->m_name);
            net->m_node_time.insert(net->m_node_time.begin(), 0);
            net->m_node_cpu_time.insert(net->m_node_cpu_time.begin(), 0);
        } else {
            new_nodes.push_back(n);
            new_names.push_back(n->m_name);
            net->m_node_time.push_back(0);
            net->m_node_cpu_time.push_back(0);
        }
    };
    auto construct = [&](INodeDef* def) -> INode* {
        net->m_inserted_defs.emplace_back(def);
        INode* n = ConstructNode(def, graph, ctx, ws);
        if (!n) NNX_LOGE_FN(kFn, "%s\n", "(NULL != (pnode))");
        return n;
    };
    auto failed = [](const char* text) {
        NNX_LOGE_FN(kFn, "%s\n", text);
        return ZVOP_NNX_EFAIL;
    };

    std::vector<std::string> output_list;
    std::string output_base;
    std::vector<std::pair<std::string, int32_t>> declared_out;
    std::vector<InputNeed> input_list;

    for (INode* n : nodes) {
        const size_t c = new_nodes.size();
        append(n, false);
        if (n->m_node_type == NodeTypeInference) {
            Answer json_bottom, net_bottom, json_top;
            if (query(n, NODE_CMD_INFER_GET_NODE_NAME_AND_JSON_BOTTOM_DATA_TYPE, &json_bottom) !=
                    0 ||
                query(n, NODE_CMD_INFER_GET_BOTTOM_DATA_NAME_AND_TYPE, &net_bottom) != 0 ||
                query(n, NODE_CMD_INFER_GET_NODE_NAME_AND_JSON_TOP_DATA_TYPE, &json_top) != 0)
                return failed("ZVOP_NNX_SOK == ret");
            const CInferenceNodeDef* def = dynamic_cast<const CInferenceNodeDef*>(n->m_node_def);
            const std::vector<std::string> keep =
                def ? def->m_top_origin : std::vector<std::string>();
            if (!close_out_transpose) {
                for (const std::string& t : n->m_top_name) {
                    if (contains(keep, t)) continue;
                    for (size_t p = 0; p < outputs.size(); ++p) {
                        if (outputs[p] != t || std::find(split_outputs.begin(), split_outputs.end(),
                                                         p) != split_outputs.end())
                            continue;
                        output_list.push_back(t);
                        output_base = n->m_name;
                    }
                }
            }
            for (const std::string& b : n->m_bottom_name) {
                const int32_t declared = lookup(json_bottom, b);
                const int32_t network = lookup(net_bottom, b);
                if (declared < 0 || network < 0) continue;
                Answer cs;
                if (query(n, NODE_CMD_INFER_GET_INPUT_CS_BY_NAME, &cs) != 0)
                    return failed("ZVOP_NNX_SOK == ret");
                // Only an input whose colour space is not set (value non-zero) is transposed.
                bool named = false;
                for (uint32_t k = 0; k < cs.num && !named; ++k)
                    named = b == std::string(cs.items[k].name, strnlen(cs.items[k].name, 128));
                if (!named || lookup(cs, b) == 0) continue;
                for (const std::string& in : inputs)
                    if (in == b) input_list.push_back({b, declared, network});
            }
            for (const std::string& t : n->m_top_name) {
                if (contains(keep, t)) continue;
                const int32_t type = lookup(json_top, t);
                for (const std::string& o : outputs)
                    if (o == t) declared_out.emplace_back(t, type);
            }
        }
        if (graph->get_next_nodes(n->m_name, NodeTypeInvaild).empty()) continue;
        std::vector<std::string> convert;
        for (const std::string& t : n->m_top_name) {
            BufferInfo info;
            if (ws->get_buffer_info(t, &info) != 0) return failed("0 == ret");
            if (info.node_names.size() > 1) convert.push_back(t);
        }
        if (convert.empty()) continue;
        const std::string name = "dataConvert_" + std::to_string(c + 1);
        INode* dc = construct(new (std::nothrow)
                                  CInsertedNodeDef(name, NodeTypeDataConvert, convert, convert));
        if (!dc) return ZVOP_NNX_EFAIL;
        append(dc, false);
        if (dc->create() != ZVOP_NNX_SOK) return failed("ZVOP_NNX_SOK == ret");
    }

    if (!output_list.empty()) {
        for (const std::string& o : output_list)
            if (!ws->has_buffer(o + suffix)) ws->init_buffer(o + suffix);
        const std::string name = output_base + "_out" + suffix;
        for (const std::string& o : output_list) graph->add_top_blob(o + suffix, name);
        INode* t = construct(new (std::nothrow) CTransposeNodeDef(name, output_list, output_list));
        if (!t) return ZVOP_NNX_EFAIL;
        append(t, false);
        for (const auto& d : declared_out)
            if (contains(output_list, d.first) &&
                sendOne(t, NODE_CMD_INFER_SET_NODE_NAME_AND_JSON_TOP_DATA_TYPE, d.first,
                        d.second) != ZVOP_NNX_SOK)
                return failed("ZVOP_NNX_SOK == ret");
        if (t->create() != ZVOP_NNX_SOK) return failed("ZVOP_NNX_SOK == ret");
        for (const std::string& o : output_list) {
            std::string as;
            if (renamed(t, o, &as) != 0) return failed("ZVOP_NNX_SOK == ret");
            if (!as.empty()) net->m_output_rename[o] = as;
        }
    }

    for (const InputNeed& need : input_list) {
        const std::string& b = need.blob;
        if (!ws->has_buffer(b + suffix)) ws->init_buffer(b + suffix);
        const std::string name = b + "_in" + suffix;
        graph->add_bottom_blob(b + suffix, name);
        INode* t = construct(new (std::nothrow) CTransposeNodeDef(name, {b}, {b}));
        if (!t) return ZVOP_NNX_EFAIL;
        append(t, true);
        t->m_is_output_transpose = 0;
        if (sendOne(t, NODE_CMD_INFER_SET_NODE_NAME_AND_JSON_BOTTOM_DATA_TYPE, b, need.declared) !=
            ZVOP_NNX_SOK)
            return failed("ZVOP_NNX_SOK == ret");
        if (sendOne(t, NODE_CMD_INFER_SET_BOTTOM_DATA_NAME_AND_TYPE, b, need.network) !=
            ZVOP_NNX_SOK)
            NNX_LOGW_FN(kFn, "%s\n", "ZVOP_NNX_SOK == ret");
        if (t->create() != ZVOP_NNX_SOK) return failed("ZVOP_NNX_SOK == ret");
        std::string as;
        if (renamed(t, b, &as) != 0) return failed("ZVOP_NNX_SOK == ret");
        if (!as.empty()) net->m_input_rename[b] = as;
    }
    return 0;
}

}  // namespace NNX
}  // namespace ZVOP
