// Which node class the factory builds for each node type.
#include <gtest/gtest.h>

#include <functional>

#include "plugins/common/nn/src/node/DataConvertNode.h"
#include "plugins/common/nn/src/node/HeadNodes.h"
#include "plugins/common/nn/src/node/InferenceNode.h"
#include "plugins/common/nn/src/node/PreprocNode.h"
#include "plugins/common/nn/src/node/RegisterNode.h"
#include "plugins/common/nn/src/node/ShapeNodes.h"
#include "plugins/common/nn/src/node/VLFusionHeadNode.h"
#include "plugins/common/nn/src/node/YoloPostprocNode.h"
#include "plugins/common/nn/test/nodes/NodeTestKit.h"

using namespace ZVOP::NNX;

namespace {

// True for T and for classes derived from it, and false for a null pointer, because dynamic_cast
// passes null through as null.
template <class T>
bool is(INode* n) {
    return dynamic_cast<T*>(n) != nullptr;
}

// The DETR node's class is private to its source; it is the head node that is not the VL one.
bool isDetr(INode* n) {
    // The second cast keeps a VL fusion head from passing as the DETR node where it also counts as
    // a CDetHeadNode.
    return is<CDetHeadNode>(n) && !is<CVLFusionHeadNode>(n);
}

}  // namespace

class Nn_NodeFactory : public nodetest::NodeTest {};

TEST_F(Nn_NodeFactory, eachTypeGetsTheClassThatServesIt) {
    struct Row {
        uint32_t type;
        std::function<bool(INode*)> isClass;
    };
    // Five types share CRegisterNode, so for these rows the class alone does not tell which type
    // was built. The m_node_type check in the loop does that.
    const Row rows[] = {
        {NodeTypePreproc, is<CPreprocNode>},
        {NodeTypeInference, is<CInferenceNode>},
        {NodeTypeYolo, is<CYoloPostProcNode>},
        {NodeTypeDataConvert, is<CDataConvertNode>},
        {NodeTypeTopN, is<CRegisterNode>},
        {NodeTypeSplit, is<CSplitNode>},
        {NodeTypePermute, is<CPermuteNode>},
        {NodeTypeFlatten, is<CFlattenNode>},
        {NodeTypeSTN, is<CSTNNode>},
        {NodeTypeResultTransform, is<CResultTransformNode>},
        {NodeTypeCustom, is<CCustomNode>},
        {NodeTypeRegister, is<CRegisterNode>},
        {NodeTypeTranspose, is<CTransposeNode>},
        {NodeTypeProposal, is<CRegisterNode>},
        {NodeTypeROIAlign, is<CRegisterNode>},
        {NodeTypeAlgutils, is<CRegisterNode>},
        {NodeTypeVLFusionHead, is<CVLFusionHeadNode>},
        {NodeTypeDetr, isDetr},
    };
    for (const Row& r : rows) {
        // The number in the name keeps the nodes and their blobs apart within one test.
        const std::string name = "n" + std::to_string(r.type);
        INode* n = makeInserted<INode>(name, r.type, {name + "_blob"});
        // Must stop the test here: the m_node_type check below dereferences n.
        ASSERT_NE(n, nullptr) << r.type;
        EXPECT_TRUE(r.isClass(n)) << r.type;
        EXPECT_EQ(n->m_node_type, static_cast<int32_t>(r.type));
    }
    // Definitions without a node class, and numbers past the table.
    for (uint32_t type : {0u, 4u, 5u, 6u, 7u, 8u, 24u, 0xEFFFu}) {
        EXPECT_EQ(makeInserted<INode>("none" + std::to_string(type), type, {}), nullptr) << type;
        EXPECT_TRUE(m_log.has("Unsupported node type:" + std::to_string(type))) << type;
    }
}
