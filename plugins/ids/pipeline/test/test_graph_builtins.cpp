// Graphs built from the registered calculators and policies: an operator node chain, and parallel
// invocations of one node leaving in timestamp order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/pipeline/BuiltinCalculators.h"
#include "plugins/ids/pipeline/CalculatorGraph.h"
#include "plugins/ids/pipeline/DefaultInputStreamHandler.h"
#include "plugins/ids/pipeline/ImmediateInputStreamHandler.h"
#include "plugins/ids/pipeline/OperatorRegistry.h"
#include "plugins/ids/pipeline/ZvpipeUtil.h"
#include "plugins/ids/pipeline/test/GraphTestUtil.h"

namespace zvpipe {
namespace {

// Later frames finish sooner.
class CalcTestReverse : public CalculatorBase {
public:
    static Status GetContract(CalculatorContract* cc) { return test::AnySides(cc); }
    Status Process(CalculatorContext* cc) override {
        const Packet& p = cc->Inputs().Get(0).Value();
        std::this_thread::sleep_for(
            std::chrono::milliseconds(8 - static_cast<int>(p.frame_id() % 8)));
        cc->Outputs().Get(0).AddPacket(p);
        return Status();
    }
};

// Asks for an input stream handler of its own, with one sync set in the handler's options.
class CalcTestAsksHandler : public CalculatorBase {
public:
    static Status GetContract(CalculatorContract* cc) {
        cc->SetInputStreamHandler("TestRecordingHandler");
        ZvPipeOptions options;
        options.sync_set = std::make_shared<SyncSetInputStreamHandlerDefaultOptions>();
        options.sync_set->sync_set.emplace_back();
        options.sync_set->sync_set.back().input_stream = {"in"};
        cc->SetInputStreamHandlerOptions(options);
        return test::AnySides(cc);
    }
    Status Process(CalculatorContext* cc) override {
        cc->Outputs().Get(0).AddPacket(cc->Inputs().Get(0).Value());
        return Status();
    }
};

// The handler that contract names: an immediate one that keeps how many sync sets it was given.
std::atomic<int> g_recordedSyncSets{-1};
std::shared_ptr<InputStreamHandler> MakeRecordingHandler(std::shared_ptr<tool::TagMap> map,
                                                         CalculatorContextManager* contexts,
                                                         const ZvPipeOptions& options,
                                                         bool parallel) {
    g_recordedSyncSets = options.sync_set ? static_cast<int>(options.sync_set->sync_set.size()) : 0;
    return std::make_shared<ImmediateInputStreamHandler>(std::move(map), contexts, options,
                                                         parallel);
}

int g_handle = 0;
int32_t PassCreate(void** handle, void*) {
    *handle = &g_handle;
    return 0;
}
int32_t PassProcess(void*, const OperatorFrameList&, OperatorFrameList& outputs) {
    for (auto& frame : outputs)
        for (auto& item : frame) item.second = std::make_shared<int>(1);
    return 0;
}
int32_t PassDestroy(void*) {
    return 0;
}

class BuiltinGraph : public ::testing::Test {
protected:
    void SetUp() override {
        testing::internal::CaptureStderr();
        ASSERT_EQ(0, ZVIVS_SDK_Init());
        testing::internal::GetCapturedStderr();
        RegisterBuiltinCalculators();
        static CalculatorRegistration<CalcTestReverse> reverse("CalcTestReverse");
        static CalculatorRegistration<CalcTestAsksHandler> asks("CalcTestAsksHandler");
        static const bool recording = [] {
            InputStreamHandlerRegistry::Global()->Register("TestRecordingHandler",
                                                           &MakeRecordingHandler);
            return true;
        }();
        (void)recording;
        static const bool op = [] {
            OperatorFunc f;
            f.Create = &PassCreate;
            f.Process = &PassProcess;
            f.Destroy = &PassDestroy;
            return OperatorRegistry::Register("graph_pass_op", f).ok();
        }();
        ASSERT_TRUE(op);
    }
    void TearDown() override {
        testing::internal::CaptureStderr();
        ZVIVS_SDK_DeInit();
        testing::internal::GetCapturedStderr();
    }
    Status Observe(CalculatorGraph* graph) {
        return graph->ObserveOutputStream("out", [this](const Packet& p) {
            std::lock_guard<std::mutex> lock(mutex_);
            frames_.push_back(static_cast<int32_t>(p.frame_id()));
            outputs_.push_back(p);
            return Status();
        });
    }
    Packet Frame(int32_t frame) {
        auto* io = new OperatorIO();
        io->frame_id = frame;
        io->inputs.push_back(MetaBufEntry{"img", std::make_shared<int>(frame)});
        return Adopt(io)
            .SetTimestamp(Timestamp::NextUnique())
            .SetFrameId(static_cast<uint32_t>(frame));
    }
    std::mutex mutex_;
    std::vector<int32_t> frames_;
    std::vector<Packet> outputs_;
};

TEST_F(BuiltinGraph, operatorChainThenParallelNodeLeaveInOrder) {
    GraphConfig g = test::GraphFromText(
        R"({"graph": [{"graph_name": "chain", "business_op_name": "b", "num_threads": 4,
            "max_camera_count": 1, "input_stream": ["in"], "output_stream": ["out"], "node": [
            {"name": "op", "calculator": "CustomizeOp", "input_stream": ["in"], "output_stream": ["s"],
             "operator_options": {"type": "graph_pass_op", "op_category": "c",
                                  "input_name": ["img"], "output_name": ["res"]}},
            {"name": "r", "calculator": "CalcTestReverse", "input_stream": ["s"],
             "output_stream": ["out"]}]}]})");
    ASSERT_EQ(2u, g.node.size());
    g.node[1].max_in_flight = 3;
    CalculatorGraph graph;
    ASSERT_TRUE(graph.Initialize(g, CustomParam()).ok());
    ASSERT_TRUE(Observe(&graph).ok());
    ASSERT_TRUE(graph.StartRun({}).ok());
    CalculatorNode* op = graph.FindNode("op");
    ASSERT_NE(nullptr, op);
    ASSERT_TRUE(op->CreateOperator(nullptr).ok());
    constexpr int kFrames = 24;
    for (int i = 0; i < kFrames; ++i)
        ASSERT_TRUE(graph.AddPacketToInputStream("in", Frame(i)).ok());
    ASSERT_TRUE(graph.CloseAllInputStreams().ok());
    const Status st = graph.WaitUntilDone();
    EXPECT_TRUE(st.ok()) << st.ToString();
    std::vector<int32_t> expect(kFrames);
    for (int i = 0; i < kFrames; ++i) expect[static_cast<size_t>(i)] = i;
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(expect, frames_);
    ASSERT_FALSE(outputs_.empty());
    const OperatorIO& io = outputs_[0].Get();
    ASSERT_EQ(1u, io.outputs.size());
    EXPECT_EQ("res", io.outputs[0].name);
}

// The upstream query through a distribution node answers the asking node's own input from that
// distribution node, not the distribution node's input; an added distribution node is a node of
// its own kind, related in a graph without threads.
TEST_F(BuiltinGraph, upstreamQueryThroughADistributionNodeAnswersTheNodesOwnInput) {
    GraphConfig g = test::GraphFromText(
        R"({"graph": [{"graph_name": "up", "business_op_name": "b", "num_threads": 2,
            "max_camera_count": 2, "input_stream": ["in"], "output_stream": ["out"], "node": [
            {"name": "src", "calculator": "CustomizeOp", "input_stream": ["in"], "output_stream": ["s"],
             "operator_options": {"type": "graph_pass_op", "op_category": "c", "support_multicam": true,
                                  "input_name": ["img"], "output_name": ["res"]}},
            {"name": "det", "calculator": "CustomizeOp", "input_stream": ["s"], "output_stream": ["out"],
             "operator_options": {"type": "graph_pass_op", "op_category": "c", "support_multicam": false,
                                  "input_name": ["res"], "output_name": ["box"]}}]}]})");
    CalculatorGraph graph;
    const Status made = graph.Initialize(g, CustomParam());
    ASSERT_TRUE(made.ok()) << made;
    CalculatorNode* det = graph.FindNode("det_1");
    ASSERT_NE(nullptr, det);
    ASSERT_NE(nullptr, graph.FindNode("distribution_of_s"));
    int32_t own = -1, dist = -1;
    for (size_t f = 0; f < graph.NumInputManagers(); ++f) {
        if (graph.InputManagers()[f].Name() == "s_1") own = static_cast<int32_t>(f);
        if (graph.InputManagers()[f].Name() == "s") dist = static_cast<int32_t>(f);
    }
    ASSERT_GE(own, 0);
    ASSERT_GE(dist, 0);
    CalculatorNode::UpstreamIndexQuery q{"src", -7};
    ASSERT_TRUE(det->ControlNode(9, &q).ok());
    EXPECT_EQ(q.index, own);
    EXPECT_EQ(graph.FindNode("distribution_of_s")->Kind(), CalculatorNode::kDistributionNode);
    EXPECT_FALSE(graph.FindNode("distribution_of_s")->related());
    // While the graph runs, the distribution node hands the pipeline's utility on to its
    // calculator and answers OK.
    ASSERT_TRUE(graph.StartRun({}).ok());
    ZvpipeUtil util;
    EXPECT_TRUE(graph.FindNode("distribution_of_s")->ControlNode(5, &util).ok());
    EXPECT_EQ(graph.FindNode("distribution_of_s")->ControlNode(5, nullptr).code(), kInternal);
    ASSERT_TRUE(graph.CloseAllInputStreams().ok());
    EXPECT_TRUE(graph.WaitUntilDone().ok());
    graph.DeInitExecutor();
    // Without threads the added distribution node is related too, and its node says so.
    g.exec_mode = "no_thread";
    CalculatorGraph unthreaded;
    ASSERT_TRUE(unthreaded.Initialize(g, CustomParam()).ok());
    ASSERT_NE(nullptr, unthreaded.FindNode("distribution_of_s"));
    EXPECT_TRUE(unthreaded.FindNode("distribution_of_s")->related());
}

struct HandlerCase {
    const char* name;
    bool record;         // the node has a handler record of its own
    const char* named;   // the name in it
    bool contract_asks;  // the calculator's contract asks for "TestRecordingHandler"
    const char* expected;
    bool takes_contracts;  // the contract's configuration (and its options) is the one used
};

class HandlerChoice : public ::testing::TestWithParam<HandlerCase> {};

// The contract's handler serves a node whose own record names no handler; a node without a
// record has the default name, which counts as named, and a named handler is the node's choice.
TEST_P(HandlerChoice, theContractsHandlerServesANodeThatNamesNone) {
    const HandlerCase& c = GetParam();
    GraphConfig_Node node;
    if (c.record) {
        node.input_stream_handler = std::make_shared<InputStreamHandlerConfig>();
        node.input_stream_handler->input_stream_handler = c.named;
    }
    CalculatorContract contract;
    ZvPipeOptions options;
    options.sync_set = std::make_shared<SyncSetInputStreamHandlerDefaultOptions>();
    options.sync_set->sync_set.emplace_back();
    if (c.contract_asks) {
        contract.SetInputStreamHandler("TestRecordingHandler");
        contract.SetInputStreamHandlerOptions(options);
    }
    options.sync_set->sync_set.emplace_back();  // the contract keeps a copy of its own
    InputStreamHandlerConfig asked;
    InputStreamHandlerConfig* chosen =
        CalculatorNode::ChooseInputStreamHandler(contract, &node, &asked);
    ASSERT_NE(nullptr, chosen);
    EXPECT_EQ(c.expected, chosen->input_stream_handler);
    EXPECT_EQ("sync_set", chosen->input_stream_sync_policy);
    EXPECT_EQ(c.takes_contracts, chosen == &asked);
    if (c.takes_contracts) {
        ASSERT_TRUE(chosen->options && chosen->options->sync_set);
        EXPECT_EQ(1u, chosen->options->sync_set->sync_set.size());
    } else {
        EXPECT_EQ(node.input_stream_handler.get(), chosen);  // made where it was missing
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandlerChoice,
    ::testing::Values(HandlerCase{"emptyName", true, "", true, "TestRecordingHandler", true},
                      HandlerCase{"noRecord", false, "", true, "IntraFrameSyncSet", false},
                      HandlerCase{"ownName", true, "DefaultInputStreamHandler", true,
                                  "DefaultInputStreamHandler", false},
                      HandlerCase{"contractAsksNone", true, "", false, "", false}),
    [](const ::testing::TestParamInfo<HandlerCase>& i) { return std::string(i.param.name); });

// Through a graph every node's record is named by its sync policy, so a calculator's request does
// not displace the handler the configuration gives.
TEST_F(BuiltinGraph, aNodeNamedByItsPolicyKeepsItsHandlerOverTheContracts) {
    g_recordedSyncSets = -1;
    GraphConfig g = test::GraphFromText(
        R"({"graph": [{"graph_name": "asks", "business_op_name": "b", "num_threads": 1,
            "max_camera_count": 1, "input_stream": ["in"], "output_stream": ["out"], "node": [
            {"name": "r", "calculator": "CalcTestAsksHandler", "input_stream": ["in"],
             "output_stream": ["out"], "input_stream_handler": {"input_stream_sync_policy": "sync_all"}}]}]})");
    ASSERT_EQ(1u, g.node.size());
    CalculatorGraph graph;
    const Status st = graph.Initialize(g, CustomParam());
    ASSERT_TRUE(st.ok()) << st.ToString();
    CalculatorNode* node = graph.FindNode("r");
    ASSERT_NE(nullptr, node);
    InputStreamHandler* h = node->GetInputStreamHandler();
    // The immediate handler is a kind of the default one.
    EXPECT_NE(nullptr, dynamic_cast<DefaultInputStreamHandler*>(h));
    EXPECT_EQ(nullptr, dynamic_cast<ImmediateInputStreamHandler*>(h));
    EXPECT_EQ(-1, g_recordedSyncSets.load());
}

}  // namespace
}  // namespace zvpipe
