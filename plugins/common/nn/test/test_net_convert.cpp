// Conversion nodes inserted by the net: an input transpose for an inference input whose declared
// type differs from the network's, an output transpose for inference outputs, and a data-convert
// node after a producer whose output a consumer holds apart.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "plugins/common/nn/Context.h"
#include "plugins/common/nn/Graph.h"
#include "plugins/common/nn/Net.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/nn/Workspace.h"
#include "plugins/common/nn/test/NnTest.h"
#include "plugins/common/nn/test/TestNodes.h"

using namespace ZVOP::NNX;

namespace {

const std::string kSuffix = "_transpose89757";

class Nn_NetConvert : public nntest::NnTest {
protected:
    void TearDown() override {
        release();
        NnTest::TearDown();
    }
    // Frees the net, its workspace and the graph, so that a case of a loop starts from nothing.
    void release() {
        delete m_net;
        m_net = nullptr;
        m_ws.reset();
        if (m_graph) ZVOP_NNX_Graph_Destroy(m_graph);
        m_graph = nullptr;
    }
    IGraph* graph(const char* package) {
        EXPECT_EQ(0, ZVOP_NNX_Graph_Create(&m_graph, nntest::packagePath(package).c_str(),
                                           nntest::modelKey().c_str()));
        return static_cast<IGraph*>(m_graph);
    }
    CSerialNet* build(IGraph* g) {
        m_ws.reset(new CWorkspace(g->algName(), &m_ctx));
        m_net = CreateNet(g, &m_ctx, m_ws.get());
        return m_net;
    }
    template <class T>
    T* node(const std::string& name) {
        for (INode* n : m_net->m_nodes)
            if (n->m_name == name) return dynamic_cast<T*>(n);
        return nullptr;
    }

    nntest::TestRows m_rows;
    sdxxDevice m_ctx;
    zvop_graph_t m_graph = nullptr;
    std::unique_ptr<CWorkspace> m_ws;
    CSerialNet* m_net = nullptr;
};

// A transpose node that refuses the network's input types.
using RefusingTranspose =
    nntest::RefusingCmd<nntest::TestTransposeNode, NODE_CMD_INFER_SET_BOTTOM_DATA_NAME_AND_TYPE>;

// An inference node that refuses one of the queries the insertion asks.
template <uint32_t Refused>
using RefusingInfer = nntest::RefusingCmd<nntest::TestInferNode, Refused>;

// A conversion node whose create fails.
template <class Base>
class RefusingCreate : public Base {
public:
    using Base::Base;
    int32_t create() override { return -1; }
};

// A Split node that is ready as soon as it is created.
class ReadySplit : public nntest::TestNode {
public:
    using TestNode::TestNode;
    int32_t create() override {
        m_created = 1;
        return 0;
    }
};

// An output transpose whose create fails; input transposes are created.
class RefusingOutputTranspose : public nntest::TestTransposeNode {
public:
    using TestTransposeNode::TestTransposeNode;
    int32_t create() override { return m_is_output_transpose ? -1 : TestTransposeNode::create(); }
};

// A transpose node that publishes every blob under its own name.
class KeepingTranspose : public nntest::TestTransposeNode {
public:
    using TestTransposeNode::TestTransposeNode;
    int32_t control(uint32_t cmd, void* param) override {
        const int32_t rc = TestTransposeNode::control(cmd, param);
        if (cmd == NODE_CMD_TRANSPOSE_GET_BLOB_NAME && param) {
            BlobRenameRecord* r = static_cast<BlobRenameRecord*>(param);
            r->found = 0;
            std::snprintf(r->name, sizeof r->name, "%s", "ignored");
        }
        return rc;
    }
};

// An inference node whose answer to one query holds no record at all.
template <uint32_t Empty>
class SilentInfer : public nntest::TestInferNode {
public:
    using TestInferNode::TestInferNode;
    int32_t control(uint32_t cmd, void* param) override {
        if (cmd == Empty && param) {
            static_cast<NameValueList*>(param)->num = 0;
            return 0;
        }
        return TestInferNode::control(cmd, param);
    }
};

// A transpose node that refuses one command.
template <uint32_t Refused>
using RefusingTransposeCmd = nntest::RefusingCmd<nntest::TestTransposeNode, Refused>;

// An output transpose that refuses the rename query; input transposes answer it.
class RefusingOutputName : public nntest::TestTransposeNode {
public:
    using TestTransposeNode::TestTransposeNode;
    int32_t control(uint32_t cmd, void* param) override {
        if (cmd == NODE_CMD_TRANSPOSE_GET_BLOB_NAME && m_is_output_transpose) return -1;
        return TestTransposeNode::control(cmd, param);
    }
};

// An inference node that, once created, names an output the workspace holds no buffer for.
class GhostTopInfer : public nntest::TestInferNode {
public:
    using TestInferNode::TestInferNode;
    int32_t create() override {
        const int32_t rc = TestInferNode::create();
        m_top_name.push_back("ghost");
        return rc;
    }
};

}  // namespace

TEST_F(Nn_NetConvert, aRefusedQueryFailsTheNet) {
    const std::pair<const char*, INode* (*)(INodeDef*, IGraph*, Context*, CWorkspace*)> rows[] = {
        {"declared inputs",
         &constructNodeOf<RefusingInfer<NODE_CMD_INFER_GET_NODE_NAME_AND_JSON_BOTTOM_DATA_TYPE>>},
        {"network inputs",
         &constructNodeOf<RefusingInfer<NODE_CMD_INFER_GET_BOTTOM_DATA_NAME_AND_TYPE>>},
        {"declared outputs",
         &constructNodeOf<RefusingInfer<NODE_CMD_INFER_GET_NODE_NAME_AND_JSON_TOP_DATA_TYPE>>},
        {"colour space", &constructNodeOf<RefusingInfer<NODE_CMD_INFER_GET_INPUT_CS_BY_NAME>>},
    };
    for (const auto& [what, row] : rows) {
        IGraph* g = graph("convert.nnx");
        {
            ScopedNodeRow refusing(NodeTypeInference, row);
            EXPECT_EQ(build(g), nullptr) << what;
        }
        EXPECT_TRUE(m_log.has("new CSerialNet failed!!!!")) << what;
        release();
    }
}

TEST_F(Nn_NetConvert, insertsTransposesAndDataConverts) {
    IGraph* g = graph("convert.nnx");
    ASSERT_NE(g, nullptr);
    ASSERT_NE(build(g), nullptr) << m_log.text();
    EXPECT_EQ(m_net->m_node_names,
              (std::vector<std::string>{"data_in" + kSuffix, "net", "fan", "dataConvert_2", "c1",
                                        "c2", "net_out" + kSuffix}));
    // The profile keeps a wall and a CPU time per node, the inserted ones in front too.
    ASSERT_EQ(m_net->m_node_time.size(), m_net->m_nodes.size());
    ASSERT_EQ(m_net->m_node_cpu_time.size(), m_net->m_nodes.size());
    for (size_t k = 0; k < m_net->m_nodes.size(); ++k) {
        EXPECT_EQ(m_net->m_node_time[k], 0) << m_net->m_node_names[k];
        EXPECT_EQ(m_net->m_node_cpu_time[k], 0) << m_net->m_node_names[k];
    }
    EXPECT_EQ(m_net->m_output_rename.at("side"), "side" + kSuffix);
    EXPECT_EQ(m_net->m_input_rename.at("data"), "data" + kSuffix);
    EXPECT_EQ(m_net->m_input_rename.count("aux"), 0u) << "its colour space is set";
    EXPECT_EQ(g->get_blob_node("side", false, false), "net_out" + kSuffix);
    EXPECT_EQ(g->get_blob_node("data", true, false), "data_in" + kSuffix);

    nntest::TestTransposeNode* in = node<nntest::TestTransposeNode>("data_in" + kSuffix);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->m_is_output_transpose, 0);
    EXPECT_EQ(in->m_bottom_name, std::vector<std::string>{"data"});
    EXPECT_EQ(in->m_set_types["7:data"], 5) << "declared fp32";
    EXPECT_EQ(in->m_set_types["5:data"], 0) << "the network's uint8";
    nntest::TestTransposeNode* out = node<nntest::TestTransposeNode>("net_out" + kSuffix);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->m_is_output_transpose, 1);
    EXPECT_EQ(out->m_bottom_name, std::vector<std::string>{"side"});
    EXPECT_EQ(out->m_set_types["9:side"], 1) << "the declared int8 of the output";
    nntest::TestNode* dc = node<nntest::TestNode>("dataConvert_2");
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->m_node_type, NodeTypeDataConvert);
    EXPECT_EQ(dc->m_bottom_name, std::vector<std::string>{"y"});
    EXPECT_EQ(dc->m_created, 0) << "inserted nodes are not marked by the net";
}

// An output that the definition lists in "param/top_origin" keeps the network's layout: no
// transpose node after it, no new name.
TEST_F(Nn_NetConvert, outputsOfTheOriginListKeepTheirLayout) {
    IGraph* g = graph("convert_origin.nnx");
    ASSERT_NE(g, nullptr);
    ASSERT_NE(build(g), nullptr) << m_log.text();
    EXPECT_EQ(m_net->m_node_names.front(), "data_in" + kSuffix);
    EXPECT_EQ(m_net->m_node_names.back(), "c2");
    EXPECT_EQ(m_net->m_output_rename.count("side"), 0u);
}

TEST_F(Nn_NetConvert, closedOutputTransposeKeepsInputTransposes) {
    IGraph* g = graph("convert.nnx");
    ASSERT_EQ(0, ZVOP_NNX_Graph_SetOpt(g, ZVOP_NNX_GRAPH_OPT_SET_CLOSE_OUTBLOB_TRANSPOSE));
    ASSERT_NE(build(g), nullptr) << m_log.text();
    EXPECT_EQ(m_net->m_node_names.front(), "data_in" + kSuffix);
    EXPECT_EQ(m_net->m_node_names.back(), "c2");
    EXPECT_TRUE(m_net->m_output_rename.empty());
}

TEST_F(Nn_NetConvert, nothingToInsert) {
    IGraph* g = graph("diamond.nnx");
    ASSERT_NE(build(g), nullptr) << m_log.text();
    EXPECT_EQ(m_net->m_node_names, g->nodeNames());
    EXPECT_TRUE(m_net->m_input_rename.empty());
    EXPECT_TRUE(m_net->m_output_rename.empty());
}

// Nodes without successors get no data-convert node, however many matrices their outputs hold.
TEST_F(Nn_NetConvert, noConversionAfterTheLastNodes) {
    IGraph* g = graph("two_producers.nnx");
    ASSERT_NE(build(g), nullptr) << m_log.text();
    BufferInfo info;
    ASSERT_EQ(0, m_ws->get_buffer_info("z", &info));
    EXPECT_EQ(info.node_names.size(), 2u);
    EXPECT_EQ(m_net->m_node_names, g->nodeNames());
}

// An input the network reports no type for gets no input transpose, even without a colour space.
TEST_F(Nn_NetConvert, inputOfUnknownNetworkTypeIsNotTransposed) {
    IGraph* g = graph("convert_unknown_type.nnx");
    ASSERT_NE(build(g), nullptr) << m_log.text();
    EXPECT_EQ(m_net->m_node_names.front(), "data_in" + kSuffix);
    EXPECT_EQ(m_net->m_node_names.at(1), "net");
    EXPECT_EQ(m_net->m_input_rename.count("aux"), 0u);
}

TEST_F(Nn_NetConvert, refusedNetworkTypeIsOnlyAWarning) {
    ScopedNodeRow refusing(NodeTypeTranspose, &constructNodeOf<RefusingTranspose>);
    IGraph* g = graph("convert.nnx");
    ASSERT_NE(build(g), nullptr) << m_log.text();
    EXPECT_NE(dynamic_cast<RefusingTranspose*>(m_net->m_nodes.front()), nullptr);
    EXPECT_TRUE(m_log.has("Warning")) << m_log.text();
}

TEST_F(Nn_NetConvert, missingConversionClassFailsTheNet) {
    // Each kind of inserted node: data-convert, the output transpose, and an input transpose alone
    // (the origin package keeps its outputs' layout).
    struct Case {
        int32_t type;
        const char* package;
    } cases[] = {{NodeTypeDataConvert, "convert.nnx"},
                 {NodeTypeTranspose, "convert.nnx"},
                 {NodeTypeTranspose, "convert_origin.nnx"}};
    for (const Case& c : cases) {
        m_log.clear();
        IGraph* g = graph(c.package);
        ASSERT_NE(g, nullptr);
        {
            ScopedNodeRow none(c.type, [](INodeDef*, IGraph*, Context*, CWorkspace*) -> INode* {
                return nullptr;
            });
            EXPECT_EQ(build(g), nullptr) << c.package << " " << c.type;
        }
        EXPECT_TRUE(m_log.has("(NULL != (pnode))")) << c.package << " " << c.type;
        EXPECT_TRUE(m_log.has("new CSerialNet failed!!!!"));
        release();
    }
}

// Both inputs without colour space get a transpose, the one found later in front; the output
// transpose takes the name of the last inference node that adds an output, and leaves out the
// output that a Split node writes too, also from the declared types it is told.
TEST_F(Nn_NetConvert, twoInputsTwoInferenceNodesAndASplitOutput) {
    // A Split node that the net can build: only its type and its outputs matter here.
    ScopedNodeRow split(NodeTypeSplit, &constructNodeOf<ReadySplit>);
    IGraph* g = graph("convert_two_nets.nnx");
    ASSERT_NE(g, nullptr) << m_log.text();
    ASSERT_NE(build(g), nullptr) << m_log.text();
    EXPECT_EQ(m_net->m_node_names,
              (std::vector<std::string>{"aux_in" + kSuffix, "data_in" + kSuffix, "net", "fan",
                                        "net2", "s", "net2_out" + kSuffix}));
    EXPECT_EQ(m_net->m_input_rename.at("data"), "data" + kSuffix);
    EXPECT_EQ(m_net->m_input_rename.count("aux"), 0u) << "declared and network types are equal";
    nntest::TestTransposeNode* out = node<nntest::TestTransposeNode>("net2_out" + kSuffix);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->m_bottom_name, (std::vector<std::string>{"extra", "late"}));
    EXPECT_EQ(out->m_set_types.count("9:side"), 0u);
    EXPECT_EQ(out->m_set_types["9:late"], 3) << "the declared int16";
    EXPECT_EQ(m_net->m_output_rename.count("side"), 0u);
    EXPECT_EQ(m_net->m_output_rename.at("late"), "late" + kSuffix);
}

// A transpose node that keeps a blob's name adds no rename entry.
TEST_F(Nn_NetConvert, keptNamesAreNotRenamed) {
    ScopedNodeRow keeping(NodeTypeTranspose, &constructNodeOf<KeepingTranspose>);
    IGraph* g = graph("convert.nnx");
    ASSERT_NE(build(g), nullptr) << m_log.text();
    EXPECT_EQ(m_net->m_node_names.front(), "data_in" + kSuffix);
    EXPECT_EQ(m_net->m_node_names.back(), "net_out" + kSuffix);
    EXPECT_TRUE(m_net->m_input_rename.empty());
    EXPECT_TRUE(m_net->m_output_rename.empty());
}

TEST_F(Nn_NetConvert, aRefusedCreateFailsTheNet) {
    // The data-convert node, the output transpose, and an input transpose alone (the origin
    // package keeps its outputs' layout).
    struct Case {
        int32_t type;
        INode* (*row)(INodeDef*, IGraph*, Context*, CWorkspace*);
        const char* package;
    } cases[] = {
        {NodeTypeDataConvert, &constructNodeOf<RefusingCreate<nntest::TestDataConvertNode>>,
         "convert.nnx"},
        {NodeTypeTranspose, &constructNodeOf<RefusingOutputTranspose>, "convert.nnx"},
        {NodeTypeTranspose, &constructNodeOf<RefusingCreate<nntest::TestTransposeNode>>,
         "convert_origin.nnx"},
    };
    for (const Case& c : cases) {
        m_log.clear();
        IGraph* g = graph(c.package);
        ASSERT_NE(g, nullptr);
        {
            ScopedNodeRow refusing(c.type, c.row);
            EXPECT_EQ(build(g), nullptr) << c.package << " " << c.type;
        }
        EXPECT_TRUE(m_log.has("new CSerialNet failed!!!!")) << c.package << " " << c.type;
        release();
    }
}

// An input that the inference node reports no declared type for, or no colour-space record for,
// gets no input transpose; the rest of the insertion goes on.
TEST_F(Nn_NetConvert, inputsWithoutADeclaredTypeOrAColourSpaceRecordAreNotTransposed) {
    const std::pair<const char*, INode* (*)(INodeDef*, IGraph*, Context*, CWorkspace*)> rows[] = {
        {"no declared types",
         &constructNodeOf<SilentInfer<NODE_CMD_INFER_GET_NODE_NAME_AND_JSON_BOTTOM_DATA_TYPE>>},
        {"no colour-space records",
         &constructNodeOf<SilentInfer<NODE_CMD_INFER_GET_INPUT_CS_BY_NAME>>},
    };
    for (const auto& [what, row] : rows) {
        IGraph* g = graph("convert.nnx");
        {
            ScopedNodeRow silent(NodeTypeInference, row);
            ASSERT_NE(build(g), nullptr) << what << m_log.text();
        }
        EXPECT_EQ(m_net->m_node_names, (std::vector<std::string>{"net", "fan", "dataConvert_2",
                                                                 "c1", "c2", "net_out" + kSuffix}))
            << what;
        EXPECT_TRUE(m_net->m_input_rename.empty()) << what;
        EXPECT_EQ(m_net->m_output_rename.at("side"), "side" + kSuffix) << what;
        release();
    }
}

// A transpose node that refuses the declared input type or the rename query fails the net: the
// output transpose's query, and an input transpose's alone (the origin package keeps its outputs'
// layout).
TEST_F(Nn_NetConvert, aTransposeRefusingItsTypeOrItsNameFailsTheNet) {
    struct Case {
        const char* what;
        INode* (*row)(INodeDef*, IGraph*, Context*, CWorkspace*);
        const char* package;
    } cases[] = {
        {"declared input type",
         &constructNodeOf<
             RefusingTransposeCmd<NODE_CMD_INFER_SET_NODE_NAME_AND_JSON_BOTTOM_DATA_TYPE>>,
         "convert_origin.nnx"},
        {"output name", &constructNodeOf<RefusingOutputName>, "convert.nnx"},
        {"input name", &constructNodeOf<RefusingTransposeCmd<NODE_CMD_TRANSPOSE_GET_BLOB_NAME>>,
         "convert_origin.nnx"},
    };
    for (const Case& c : cases) {
        m_log.clear();
        IGraph* g = graph(c.package);
        ASSERT_NE(g, nullptr);
        {
            ScopedNodeRow refusing(NodeTypeTranspose, c.row);
            EXPECT_EQ(build(g), nullptr) << c.what;
        }
        EXPECT_TRUE(m_log.has("new CSerialNet failed!!!!")) << c.what;
        release();
    }
}

// An output of a node with successors that the workspace holds no buffer for fails the net.
TEST_F(Nn_NetConvert, anOutputWithoutABufferFailsTheNet) {
    IGraph* g = graph("convert.nnx");
    ASSERT_NE(g, nullptr);
    {
        ScopedNodeRow ghost(NodeTypeInference, &constructNodeOf<GhostTopInfer>);
        EXPECT_EQ(build(g), nullptr);
    }
    EXPECT_TRUE(m_log.has("Buffer for ghost does not exist.")) << m_log.text();
    EXPECT_TRUE(m_log.has("0 == ret")) << m_log.text();
    EXPECT_TRUE(m_log.has("new CSerialNet failed!!!!"));
}
