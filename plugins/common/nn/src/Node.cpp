// Holds the state common to graph nodes: names and type copied from the definition, plus unowned
// pointers to definition, context and workspace. Data types are recorded per blob name, and batch
// queries are forwarded to the workspace.
#define KV_SOURCE_NAME "include/inner/core/Node"

#include "plugins/common/nn/Node.h"

#include <cstring>

#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/NodeDef.h"
#include "plugins/common/nn/Switches.h"
#include "plugins/common/nn/Workspace.h"

namespace ZVOP {
namespace NNX {

INodeBase::INodeBase(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws)
    : m_node_def(def), m_context(ctx), m_workspace(ws) {
    (void)graph;
    std::memset(&m_registerNodeParam, 0, sizeof m_registerNodeParam);
    // Without a definition, the type and names keep their initial values.
    if (def) {
        m_node_type = static_cast<int32_t>(def->m_type);
        m_bottom_name = def->m_bottom;
        m_top_name = def->m_top;
        m_name = def->m_name;
    }
    m_print_params = get_node_print_params_switch();
}

INodeBase::~INodeBase() = default;

int32_t INodeBase::set_input_data_type(const std::string& name, int32_t type) {
    // A blob's type can be set only once; a second call fails and keeps the first type.
    if (m_bottom_data_type.count(name)) {
        NNX_LOGE_FN("set_input_data_type", "%s\n", "0 == m_bottom_data_type.count(name)");
        return ZVOP_NNX_EFAIL;
    }
    m_bottom_data_type[name] = type;
    return 0;
}

int32_t INodeBase::set_output_data_type(const std::string& name, int32_t type) {
    if (m_top_data_type.count(name)) {
        NNX_LOGE_FN("set_output_data_type", "%s\n", "0 == m_top_data_type.count(name)");
        return ZVOP_NNX_EFAIL;
    }
    m_top_data_type[name] = type;
    return 0;
}

INode::INode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws)
    : INodeBase(def, graph, ctx, ws), m_hMem(ws ? ws->memHandle() : nullptr) {}

int32_t INode::get_bottom_batch(const std::unordered_map<std::string, std::string>* exempt) {
    // A node built without a workspace reports failure here.
    return m_workspace ? m_workspace->get_bottom_batch(this, exempt) : ZVOP_NNX_EFAIL;
}

// Splits both sizes into the word order that words64 joins again; record needs room for 16 bytes.
// A host size of 4294967301 gives 5 in word 0 and 1 in word 2.
void nodeMemInfo(uint64_t host, uint64_t dev, void* record) {
    uint32_t words[4] = {static_cast<uint32_t>(host), static_cast<uint32_t>(dev),
                         static_cast<uint32_t>(host >> 32), static_cast<uint32_t>(dev >> 32)};
    std::memcpy(record, words, sizeof words);
}

}  // namespace NNX
}  // namespace ZVOP
