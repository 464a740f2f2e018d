// Node classes of the tests, registered as factory rows inside the tests (TestRows): small
// stand-ins of the pre-processing, inference, custom, split, transpose and data-convert nodes
// that answer the net's commands and record what they were sent.
#ifndef KV_PLUGIN_NN_TEST_TEST_NODES_H
#define KV_PLUGIN_NN_TEST_TEST_NODES_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugins/common/data/IInference.h"
#include "plugins/common/nn/Node.h"
#include "plugins/common/nn/NodeFactory.h"

namespace nntest {

// Control command of the test nodes: the int32 parameter becomes the result of every later run.
constexpr uint32_t kCmdSetRunResult = 0x7E57;

class TestNode : public ZVOP::NNX::INode {
public:
    TestNode(ZVOP::NNX::INodeDef* def, ZVOP::NNX::IGraph* graph, ZVOP::NNX::Context* ctx,
             ZVOP::NNX::CWorkspace* ws);
    ~TestNode() override;
    int32_t create() override { return 0; }
    int32_t destroy() override;
    int32_t run() override { return m_run_result; }
    int32_t control(uint32_t cmd, void* param) override;

    // An fp32 matrix of the node's own, published under `blob`.
    zvop_matrix_t ownMatrix(const std::string& blob, std::vector<int32_t> sizes, uint32_t type = 5);

    std::vector<uint32_t> m_commands;  // every command received, in order
    std::vector<zvop_matrix_t> m_own;
    int32_t m_run_result = 0;
    int32_t m_runs = 0;
    std::string m_engine_name;
    std::map<std::string, int32_t> m_set_types;  // values of the 0xF0000005/7/9 set commands
    std::vector<std::pair<int32_t, INode*>> m_listeners;
};

class TestPreprocNode : public TestNode {
public:
    using TestNode::TestNode;
    int32_t create() override;
    int32_t run() override;
    int32_t control(uint32_t cmd, void* param) override;
    zvop_matrix_t m_out = nullptr;
    std::vector<zvop_image_t> m_images;
};

class TestInferNode : public TestNode {
public:
    using TestNode::TestNode;
    ~TestInferNode() override;
    int32_t create() override;
    int32_t destroy() override;
    int32_t run() override;
    int32_t control(uint32_t cmd, void* param) override;
    iat::IInference* m_engine = nullptr;
    zvop_matrix_t m_in = nullptr;
    std::map<std::string, zvop_matrix_t> m_outputs;
    iat::ModelDesc m_desc{};
    iat::CreateInfo m_info{};
};

class TestCustomNode : public TestNode {
public:
    using TestNode::TestNode;
    int32_t create() override;
    int32_t run() override;
    std::string m_kind;
};

class NeverReadyNode : public TestNode {
public:
    using TestNode::TestNode;
    int32_t create() override {
        ++m_creates;
        return 0;
    }
    int m_creates = 0;
};

class TestTransposeNode : public TestNode {
public:
    using TestNode::TestNode;
    int32_t create() override;
    int32_t control(uint32_t cmd, void* param) override;
    std::map<std::string, std::string> m_renamed;
};

class TestDataConvertNode : public TestNode {
public:
    using TestNode::TestNode;
    int32_t create() override;
};

// A node of kind Base that refuses one command (-1) and answers the others as Base does, for the
// cases of a node whose query fails.
template <class Base, uint32_t Refused>
class RefusingCmd : public Base {
public:
    using Base::Base;
    int32_t control(uint32_t cmd, void* param) override {
        if (cmd == Refused) return -1;
        return Base::control(cmd, param);
    }
};

// The test rows of every node type the tests use, for the lifetime of the object.
struct TestRows {
    ZVOP::NNX::ScopedNodeRow pre{ZVOP::NNX::NodeTypePreproc,
                                 &ZVOP::NNX::constructNodeOf<TestPreprocNode>};
    ZVOP::NNX::ScopedNodeRow infer{ZVOP::NNX::NodeTypeInference,
                                   &ZVOP::NNX::constructNodeOf<TestInferNode>};
    ZVOP::NNX::ScopedNodeRow custom{ZVOP::NNX::NodeTypeCustom,
                                    &ZVOP::NNX::constructNodeOf<TestCustomNode>};
    ZVOP::NNX::ScopedNodeRow split{ZVOP::NNX::NodeTypeSplit,
                                   &ZVOP::NNX::constructNodeOf<NeverReadyNode>};
    ZVOP::NNX::ScopedNodeRow transpose{ZVOP::NNX::NodeTypeTranspose,
                                       &ZVOP::NNX::constructNodeOf<TestTransposeNode>};
    ZVOP::NNX::ScopedNodeRow convert{ZVOP::NNX::NodeTypeDataConvert,
                                     &ZVOP::NNX::constructNodeOf<TestDataConvertNode>};
};

}  // namespace nntest

#endif
