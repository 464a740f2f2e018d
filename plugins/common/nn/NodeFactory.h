// The node factory: turns a node definition into the node object of the class that serves its
// type, and gives the register-type definitions the op filler of their type.
//
// How a node class joins the factory
// ----------------------------------
// Every node class lives in its own file under plugins/common/nn/src/node/ (it needs no CMake
// edit: the folder is globbed), and that file ends, at file scope after its namespaces close,
// with its factory row:
//
//     KV_NNX_NODE_ROW(NodeTypeSplit, CSplitNode)
//
// The class is ZVOP::NNX::<class> with the constructor (INodeDef*, IGraph*, Context*,
// CWorkspace*). A built-in register op (TopN, Proposal, RoiAlign, Algutils) ends its file with
//
//     KV_NNX_REGISTER_OP_ROW(NodeTypeTopN, topn_filler)
//
// where ZVOP::NNX::<filler>(RegisterNodeShare*, RegisterNodeParam*) fills the op table and
// returns 0. The build collects every row that begins a line in src/node/*.cpp into the factory's
// list (a generated NodeRows.inc), so no list is edited by hand. A type without a row gets
// "Unsupported node type:%d\n" and NULL. Tests add rows at run time with ScopedNodeRow and
// ScopedRegisterOpRow; while they live they take precedence over the built-in rows.
#ifndef KV_PLUGIN_NN_NODE_FACTORY_H
#define KV_PLUGIN_NN_NODE_FACTORY_H

#include <cstdint>

#include "plugins/common/nn/Node.h"
#include "plugins/common/nn/NodeTypes.h"

namespace ZVOP {
namespace NNX {

using NodeConstructFn = INode* (*)(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws);
using RegisterOpFiller = int32_t (*)(RegisterNodeShare* share, RegisterNodeParam* param);

struct NodeFactoryRow {
    int32_t type;
    const char* class_name;
    NodeConstructFn construct;
};

struct RegisterOpRow {
    int32_t type;
    const char* filler_name;
    RegisterOpFiller fill;
};

template <class T>
INode* constructNodeOf(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws) {
    return new T(def, graph, ctx, ws);
}

// The node for the definition's type, or NULL after "Unsupported node type:%d\n". The caller owns
// the node and deletes it.
INode* ConstructNode(INodeDef* def, IGraph* graph, Context* ctx, CWorkspace* ws);

// The filler of a built-in register op type (TopN, Proposal, RoiAlign, Algutils), or NULL.
RegisterOpFiller findRegisterOpFiller(int32_t type);

// A row added for the lifetime of the object (tests); it is consulted before the built-in rows.
class ScopedNodeRow {
public:
    ScopedNodeRow(int32_t type, NodeConstructFn construct);
    ~ScopedNodeRow();
    ScopedNodeRow(const ScopedNodeRow&) = delete;
    ScopedNodeRow& operator=(const ScopedNodeRow&) = delete;

private:
    NodeFactoryRow m_row;
};

class ScopedRegisterOpRow {
public:
    ScopedRegisterOpRow(int32_t type, RegisterOpFiller fill);
    ~ScopedRegisterOpRow();
    ScopedRegisterOpRow(const ScopedRegisterOpRow&) = delete;
    ScopedRegisterOpRow& operator=(const ScopedRegisterOpRow&) = delete;

private:
    RegisterOpRow m_row;
};

}  // namespace NNX
}  // namespace ZVOP

#define KV_NNX_NODE_ROW(type, cls)                                  \
    extern const ::ZVOP::NNX::NodeFactoryRow kv_nnx_node_row_##cls; \
    const ::ZVOP::NNX::NodeFactoryRow kv_nnx_node_row_##cls = {     \
        ::ZVOP::NNX::type, #cls, &::ZVOP::NNX::constructNodeOf<::ZVOP::NNX::cls>};

#define KV_NNX_REGISTER_OP_ROW(type, filler)                                               \
    extern const ::ZVOP::NNX::RegisterOpRow kv_nnx_op_row_##filler;                        \
    const ::ZVOP::NNX::RegisterOpRow kv_nnx_op_row_##filler = {::ZVOP::NNX::type, #filler, \
                                                               &::ZVOP::NNX::filler};

#endif
