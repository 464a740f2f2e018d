// Running graphs whose routing comes from the registered policies: camera instances behind a
// distribution node, and sync sets.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/pipeline/BuiltinCalculators.h"
#include "plugins/ids/pipeline/CalculatorGraph.h"
#include "plugins/ids/pipeline/OperatorRegistry.h"
#include "plugins/ids/pipeline/ZvpipeUtil.h"
#include "plugins/ids/pipeline/test/GraphTestUtil.h"

namespace zvpipe {
namespace {

// One record per created instance: the cameras whose frames it processed.
struct Instance {
    std::string node;
    std::multiset<int32_t> cameras;
};
std::mutex g_mutex;
std::vector<std::unique_ptr<Instance>> g_instances;

// The node name comes as the create parameter.
int32_t RecCreate(void** handle, void* param) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_instances.push_back(std::make_unique<Instance>());
    if (param) g_instances.back()->node = static_cast<const char*>(param);
    *handle = g_instances.back().get();
    return 0;
}
int32_t RecProcess(void* handle, const OperatorFrameList& inputs, OperatorFrameList& outputs) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const auto& frame : inputs)
            for (const auto& item : frame)
                if (item.second) static_cast<Instance*>(handle)->cameras.insert(*static_cast<int*>(item.second.get()));
    }
    for (size_t i = 0; i < outputs.size(); ++i)
        for (auto& item : outputs[i]) {
            int camera = -1;
            if (i < inputs.size())
                for (const auto& in : inputs[i])
                    if (in.second) camera = *static_cast<int*>(in.second.get());
            item.second = std::make_shared<int>(camera);
        }
    return 0;
}
int32_t RecDestroy(void*) {
    return 0;
}

class PolicyGraph : public ::testing::Test {
protected:
    void SetUp() override {
        testing::internal::CaptureStderr();
        ASSERT_EQ(0, ZVIVS_SDK_Init());
        testing::internal::GetCapturedStderr();
        RegisterBuiltinCalculators();
        static const bool ops = [] {
            OperatorFunc f;
            f.Create = &RecCreate;
            f.Process = &RecProcess;
            f.Destroy = &RecDestroy;
            return OperatorRegistry::Register("rt_single", f).ok() &&
                   OperatorRegistry::Register("rt_multi", f).ok();
        }();
        ASSERT_TRUE(ops);
        std::lock_guard<std::mutex> lock(g_mutex);
        g_instances.clear();
    }
    void TearDown() override {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_instances.clear();
        }
        testing::internal::CaptureStderr();
        ZVIVS_SDK_DeInit();
        testing::internal::GetCapturedStderr();
    }
    // Starts the run the way the front end does: the camera table to every node, then every
    // operator node's instance created.
    void Start(CalculatorGraph* graph) {
        util_.Init(graph->Config()->Config());
        ASSERT_TRUE(graph->ObserveOutputStream("out", [this](const Packet& p) {
            std::lock_guard<std::mutex> lock(mutex_);
            outputs_.push_back(p);
            return Status();
        }).ok());
        ASSERT_TRUE(graph->StartRun({}).ok());
        for (const std::string& name : graph->GetNodeNames())
            ASSERT_TRUE(graph->FindNode(name)->ControlNode(5, &util_).ok()) << name;
        for (const std::string& name : graph->GetNodeNames()) {
            CalculatorNode* node = graph->FindNode(name);
            if (node->Kind() == CalculatorNode::kOperatorNode) {
                ASSERT_TRUE(node->CreateOperator(const_cast<char*>(name.c_str())).ok()) << name;
            }
        }
    }
    static Packet Frame(int64_t frame, int32_t camera, const std::string& item) {
        auto* io = new OperatorIO();
        io->frame_id = static_cast<int32_t>(frame);
        io->camera_id = camera;
        io->inputs.push_back(MetaBufEntry{item, std::make_shared<int>(camera)});
        return Adopt(io)
            .SetTimestamp(Timestamp::NextUnique())
            .SetFrameId(static_cast<uint32_t>(frame))
            .SetCameraId(camera);
    }
    ZvpipeUtil util_;
    std::mutex mutex_;
    std::vector<Packet> outputs_;
};

TEST_F(PolicyGraph, eachCameraInstanceSeesOnlyItsCameraOneOutputPerInput) {
    GraphConfig g = test::GraphFromText(
        R"({"graph": [{"graph_name": "multicam", "business_op_name": "b", "num_threads": 4,
            "max_camera_count": 2, "input_stream": ["frame"], "output_stream": ["out"], "node": [
            {"name": "det", "calculator": "CustomizeOp", "input_stream": ["frame"], "output_stream": ["det_out"],
             "operator_options": {"type": "rt_single", "support_multicam": false, "op_category": "detect",
                                  "input_name": ["img"], "output_name": ["box"]}},
            {"name": "trk", "calculator": "CustomizeOp", "input_stream": ["det_out"], "output_stream": ["out"],
             "operator_options": {"type": "rt_multi", "support_multicam": true, "op_category": "track",
                                  "input_name": ["box"], "output_name": ["obj"],
                                  "camera_expand_set": {"expand_cnt": 2}}}]}]})");
    ASSERT_EQ(2u, g.node.size());
    CalculatorGraph graph;
    const Status init = graph.Initialize(g, CustomParam());
    ASSERT_TRUE(init.ok()) << init.ToString();
    ASSERT_NO_FATAL_FAILURE(Start(&graph));
    constexpr int kPerCamera = 20;
    const int32_t cameras[] = {7, 3};
    for (int i = 0; i < kPerCamera; ++i)
        for (int32_t camera : cameras)
            ASSERT_TRUE(graph.AddPacketToInputStream("frame", Frame(i, camera, "img")).ok());
    ASSERT_TRUE(graph.CloseAllInputStreams().ok());
    const Status st = graph.WaitUntilDone();
    EXPECT_TRUE(st.ok()) << st.ToString();

    std::lock_guard<std::mutex> lock(mutex_);
    std::map<int32_t, int> per_camera;
    for (const Packet& p : outputs_) ++per_camera[p.camera_id()];
    EXPECT_EQ((std::map<int32_t, int>{{3, kPerCamera}, {7, kPerCamera}}), per_camera);
    // Cameras take the instance slots in arrival order: 7 is slot 0, 3 is slot 1.
    std::lock_guard<std::mutex> ops(g_mutex);
    std::map<std::string, std::multiset<int32_t>> seen;
    for (const auto& inst : g_instances) seen[inst->node] = inst->cameras;
    const std::vector<int32_t> all7(kPerCamera, 7), all3(kPerCamera, 3);
    const std::multiset<int32_t> seven(all7.begin(), all7.end()), three(all3.begin(), all3.end());
    EXPECT_EQ((std::map<std::string, std::multiset<int32_t>>{
                  {"det_0", seven}, {"det_1", three}, {"trk_0", seven}, {"trk_1", three}}),
              seen);
}

}  // namespace
}  // namespace zvpipe
