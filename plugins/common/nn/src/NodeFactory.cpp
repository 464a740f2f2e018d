#define KV_SOURCE_NAME "src/node/NodeFactory"

#include "plugins/common/nn/NodeFactory.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/NodeDef.h"

// The rows of src/node/*.cpp, collected by the build (see NodeFactory.h).
#define KV_NNX_LIST_NODE_ROW(cls) extern const ::ZVOP::NNX::NodeFactoryRow kv_nnx_node_row_##cls;
#define KV_NNX_LIST_OP_ROW(filler) extern const ::ZVOP::NNX::RegisterOpRow kv_nnx_op_row_##filler;
#include "NodeRows.inc"
#undef KV_NNX_LIST_NODE_ROW
#undef KV_NNX_LIST_OP_ROW

namespace ZVOP {
namespace NNX {

namespace {

const NodeFactoryRow* const kNodeRows[] = {
#define KV_NNX_LIST_NODE_ROW(cls) &kv_nnx_node_row_##cls,
#define KV_NNX_LIST_OP_ROW(filler)
#include "NodeRows.inc"
#undef KV_NNX_LIST_NODE_ROW
#undef KV_NNX_LIST_OP_ROW
    nullptr};

const RegisterOpRow* const kOpRows[] = {
#define KV_NNX_LIST_NODE_ROW(cls)
#define KV_NNX_LIST_OP_ROW(filler) &kv_nnx_op_row_##filler,
#include "NodeRows.inc"
#undef KV_NNX_LIST_NODE_ROW
#undef KV_NNX_LIST_OP_ROW
    nullptr};

struct ExtraRows {
    std::mutex lock;
    std::vector<const NodeFactoryRow*> nodes;
    std::vector<const RegisterOpRow*> ops;
};

ExtraRows& extraRows() {
    static ExtraRows rows;  // freed when the plug-in is unloaded
    return rows;
}

template <class Row>
void dropRow(std::vector<const Row*>& list, const Row* row) {
    list.erase(std::remove(list.begin(), list.end(), row), list.end());
}

}  // namespace

INode* ConstructNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws) {
    if (!def) return nullptr;
    const int32_t type = static_cast<int32_t>(def->m_type);
    NodeConstructFn construct = nullptr;
    {
        ExtraRows& extra = extraRows();
        std::lock_guard<std::mutex> guard(extra.lock);
        for (auto it = extra.nodes.rbegin(); it != extra.nodes.rend() && !construct; ++it)
            if ((*it)->type == type) construct = (*it)->construct;
    }
    for (const NodeFactoryRow* const* row = kNodeRows; *row && !construct; ++row)
        if ((*row)->type == type) construct = (*row)->construct;
    if (!construct) {
        NNX_LOGE_FN("ConstructNode", "Unsupported node type:%d\n", type);
        return nullptr;
    }
    try {
        return construct(def, graph, ctx, ws);
    } catch (...) {
        // A constructor that throws (allocation) gets no node; the net fails its construction.
        // Letting the exception pass would unwind out of the net's constructor, whose destructor
        // then never runs: the nodes it made so far would not be deleted.
        NNX_LOGE_FN("ConstructNode", "constructing node %s failed\n", def->m_name.c_str());
        return nullptr;
    }
}

RegisterOpFiller findRegisterOpFiller(int32_t type) {
    {
        ExtraRows& extra = extraRows();
        std::lock_guard<std::mutex> guard(extra.lock);
        for (auto it = extra.ops.rbegin(); it != extra.ops.rend(); ++it)
            if ((*it)->type == type) return (*it)->fill;
    }
    for (const RegisterOpRow* const* row = kOpRows; *row; ++row)
        if ((*row)->type == type) return (*row)->fill;
    NNX_LOGE_FN("findRegisterOpFiller", "Unsupported node type:%d\n", type);
    return nullptr;
}

ScopedNodeRow::ScopedNodeRow(int32_t type, NodeConstructFn construct)
    : m_row{type, "scoped", construct} {
    ExtraRows& extra = extraRows();
    std::lock_guard<std::mutex> guard(extra.lock);
    extra.nodes.push_back(&m_row);
}

ScopedNodeRow::~ScopedNodeRow() {
    ExtraRows& extra = extraRows();
    std::lock_guard<std::mutex> guard(extra.lock);
    dropRow(extra.nodes, &m_row);
}

ScopedRegisterOpRow::ScopedRegisterOpRow(int32_t type, RegisterOpFiller fill)
    : m_row{type, "scoped", fill} {
    ExtraRows& extra = extraRows();
    std::lock_guard<std::mutex> guard(extra.lock);
    extra.ops.push_back(&m_row);
}

ScopedRegisterOpRow::~ScopedRegisterOpRow() {
    ExtraRows& extra = extraRows();
    std::lock_guard<std::mutex> guard(extra.lock);
    dropRow(extra.ops, &m_row);
}

}  // namespace NNX
}  // namespace ZVOP
