// The IDS plug-in's build of the framework: its node-type table ends with "VLFusionHead", so a
// model with a "Detr" node is refused there.
#include <gtest/gtest.h>

#include "plugins/common/nn/NodeTypes.h"
#include "plugins/common/nn/test/NnTest.h"
#include "plugins/common/nn/zvop_nnx.h"

using namespace ZVOP::NNX;

TEST(NnIds_NodeTypes, tableEndsBeforeDetr) {
    EXPECT_EQ(nodeTypeCount(), 23);
    EXPECT_STREQ(getNodeTypeName(22), "VLFusionHead");
    EXPECT_EQ(getNodeTypeName(23), nullptr);
    EXPECT_EQ(findNodeType("Detr"), NodeTypeInvaild);
}

class NnIds_Graph : public nntest::NnTest {};

TEST_F(NnIds_Graph, detrModelIsRefused) {
    zvop_graph_t graph = nullptr;
    EXPECT_EQ(-1, ZVOP_NNX_Graph_Create(&graph, nntest::packagePath("detr.nnx").c_str(),
                                        nntest::modelKey().c_str()));
    EXPECT_EQ(graph, nullptr);
    EXPECT_TRUE(m_log.has("this nodetype Detr is no support now")) << m_log.text();
    EXPECT_TRUE(m_log.has("creat NodeDef fail"));
}
