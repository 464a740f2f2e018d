// Graphs built from the registered calculators and policies: an operator node chain, and parallel
// invocations of one node leaving in timestamp order.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/pipeline/BuiltinCalculators.h"
#include "plugins/ids/pipeline/CalculatorGraph.h"
#include "plugins/ids/pipeline/OperatorRegistry.h"
#include "plugins/ids/pipeline/test/GraphTestUtil.h"

namespace zvpipe {
namespace {

// Later frames finish sooner.
class CalcTestReverse : public CalculatorBase {
public:
    static Status GetContract(CalculatorContract* cc) { return test::AnySides(cc); }
    Status Process(CalculatorContext* cc) override {
        const Packet& p = cc->Inputs().Get(0).Value();
        std::this_thread::sleep_for(std::chrono::milliseconds(8 - static_cast<int>(p.frame_id() % 8)));
        cc->Outputs().Get(0).AddPacket(p);
        return Status();
    }
};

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
        return Adopt(io).SetTimestamp(Timestamp::NextUnique()).SetFrameId(static_cast<uint32_t>(frame));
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
    for (int i = 0; i < kFrames; ++i) ASSERT_TRUE(graph.AddPacketToInputStream("in", Frame(i)).ok());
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

}  // namespace
}  // namespace zvpipe
