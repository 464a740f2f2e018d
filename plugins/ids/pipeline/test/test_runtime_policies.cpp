// Running graphs whose routing comes from the registered policies: camera instances behind a
// distribution node, and sync sets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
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
                if (item.second)
                    static_cast<Instance*>(handle)->cameras.insert(
                        *static_cast<int*>(item.second.get()));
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
        ASSERT_TRUE(graph
                        ->ObserveOutputStream("out",
                                              [this](const Packet& p) {
                                                  std::lock_guard<std::mutex> lock(mutex_);
                                                  outputs_.push_back(p);
                                                  return Status();
                                              })
                        .ok());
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
    // The report records reach the front end through the node while it runs; a node without an
    // operator has none and leaves the lists as they are.
    CalculatorNode* det = graph.FindNode("det_0");
    std::vector<int64_t> create, prof;
    ASSERT_TRUE(det->GetAlgCreateInfo(&create).ok());
    EXPECT_EQ(2u, create.size());
    const Status prof_st = det->GetProfilerData(&prof);
    EXPECT_TRUE(prof_st.ok()) << prof_st.ToString();
    std::unordered_map<std::string, int32_t> fails;
    EXPECT_TRUE(det->GetInputCheckFailInfo(&fails).ok());
    EXPECT_TRUE(fails.empty());
    CalculatorNode* merge = graph.FindNode("merge_of_out");
    ASSERT_NE(nullptr, merge);
    const std::vector<int64_t> create_before = create, prof_before = prof;
    fails["kept"] = 3;
    for (const Status& none : {merge->GetAlgCreateInfo(&create), merge->GetProfilerData(&prof),
                               merge->GetInputCheckFailInfo(&fails)})
        EXPECT_TRUE(none.ok()) << none.ToString();
    EXPECT_EQ(create, create_before);
    EXPECT_EQ(prof, prof_before);
    EXPECT_EQ(fails, (std::unordered_map<std::string, int32_t>{{"kept", 3}}));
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

// Passes on whichever input the sync set handed over.
class RtPass : public CalculatorBase {
public:
    static Status GetContract(CalculatorContract* cc) { return test::AnySides(cc); }
    Status Process(CalculatorContext* cc) override {
        for (int32_t i = 0; i < cc->Inputs().NumEntries(); ++i)
            if (!cc->Inputs().Get(i).Value().IsEmpty())
                cc->Outputs().Get(0).AddPacket(cc->Inputs().Get(i).Value());
        return Status();
    }
};

std::string SyncGraph(const std::string& sets) {
    return std::string(
               R"({"graph": [{"graph_name": "sync", "business_op_name": "b", "num_threads": 2,
        "input_stream": ["a", "b"], "output_stream": ["out"], "node": [
        {"name": "s", "calculator": "RtPass", "input_stream": ["a", "b"], "output_stream": ["out"],
         "input_stream_handler": {"input_stream_sync_policy": "sync_set", "options":
             {"zvpipe.SyncSetInputStreamHandlerDefaultOptions.ext": {"sync_set": )") +
           sets + "}}}}]}]}";
}

Packet At(int64_t t, int32_t frame) {
    return Adopt(new OperatorIO())
        .SetTimestamp(Timestamp(t))
        .SetFrameId(static_cast<uint32_t>(frame));
}

class SyncSetGraph : public PolicyGraph {
protected:
    void SetUp() override {
        PolicyGraph::SetUp();
        static CalculatorRegistration<RtPass> pass("RtPass");
    }
    std::vector<uint32_t> Frames() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<uint32_t> f;
        for (const Packet& p : outputs_) f.push_back(p.frame_id());
        return f;
    }
};

// One set over both streams runs once per frame (b's copy dropped); a set per stream runs once per
// packet, the sets of one timestamp taking turns.
TEST_F(SyncSetGraph, setsDecideHowOftenTheNodeRuns) {
    struct Case {
        const char* sets;
        std::vector<uint32_t> expect;
    } cases[] = {
        {R"([{"input_stream": ["a", "b"]}])", {0, 2, 4, 6}},
        {R"([{"input_stream": ["a"]}, {"input_stream": ["b"]}])", {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sets);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            outputs_.clear();
        }
        CalculatorGraph graph;
        const Status init = graph.Initialize(test::GraphFromText(SyncGraph(c.sets)), CustomParam());
        ASSERT_TRUE(init.ok()) << init.ToString();
        ASSERT_NO_FATAL_FAILURE(Start(&graph));
        for (int32_t f = 0; f < 8; f += 2) {
            ASSERT_TRUE(graph.AddPacketToInputStream("a", At(f + 1, f)).ok());
            ASSERT_TRUE(graph.AddPacketToInputStream("b", At(f + 1, f + 1)).ok());
        }
        ASSERT_TRUE(graph.CloseAllInputStreams().ok());
        const Status st = graph.WaitUntilDone();
        EXPECT_TRUE(st.ok()) << st.ToString();
        EXPECT_EQ(c.expect, Frames());
    }
}

// A set whose second stream has no packet yet never gets ready: the first stream's queue fills
// and throttles its feeder; the idle graph grows that queue instead of stalling, and once the
// other stream's packets come every frame runs.
TEST_F(SyncSetGraph, setMissingAStreamGrowsTheFullQueue) {
    GraphConfig g = test::GraphFromText(SyncGraph(R"([{"input_stream": ["a", "b"]}])"));
    g.max_queue_size = 5;  // no key of the graph file sets it
    CalculatorGraph graph;
    ASSERT_TRUE(graph.Initialize(g, CustomParam()).ok());
    ASSERT_NO_FATAL_FAILURE(Start(&graph));
    constexpr int kFrames = 30;
    std::atomic<int> fed{0};
    std::thread feeder([&] {
        for (int i = 0; i < kFrames; ++i) {
            if (!graph.AddPacketToInputStream("a", At(i + 1, i)).ok()) return;
            ++fed;
        }
    });
    for (int i = 0; i < 1000 && fed.load() < kFrames; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(kFrames, fed.load());
    if (fed.load() < kFrames) graph.CloseAllInputStreams().IgnoreError();  // frees a blocked feeder
    feeder.join();
    EXPECT_TRUE(Frames().empty());
    ASSERT_EQ(2u, graph.NumInputManagers());
    EXPECT_GE(graph.InputManagers()[0].MaxQueueSize(), kFrames);  // stream a
    EXPECT_EQ(5, graph.InputManagers()[1].MaxQueueSize());
    for (int i = 0; i < kFrames; ++i)
        ASSERT_TRUE(graph.AddPacketToInputStream("b", At(i + 1, i)).ok());
    ASSERT_TRUE(graph.CloseAllInputStreams().ok());
    const Status st = graph.WaitUntilDone();
    EXPECT_TRUE(st.ok()) << st.ToString();
    std::vector<uint32_t> expect(kFrames);
    for (int i = 0; i < kFrames; ++i) expect[static_cast<size_t>(i)] = static_cast<uint32_t>(i);
    EXPECT_EQ(expect, Frames());
}

// A chain fed one packet at a time: every node ends its invocation with nothing waiting, so the
// scheduling pass it would make then is left out. Each later packet still runs the whole chain in
// order, the close still reaches every node, and the left-out passes count as passes that found
// the node not ready.
TEST_F(SyncSetGraph, aChainThatRunsDryStillTakesLaterPacketsAndCloses) {
    const std::string text = R"({"graph": [{"graph_name": "dry", "business_op_name": "b",
        "num_threads": 2, "input_stream": ["in"], "output_stream": ["out"], "node": [
        {"name": "n0", "calculator": "RtPass", "input_stream": ["in"], "output_stream": ["m0"]},
        {"name": "n1", "calculator": "RtPass", "input_stream": ["m0"], "output_stream": ["m1"]},
        {"name": "n2", "calculator": "RtPass", "input_stream": ["m1"], "output_stream": ["out"]}
        ]}]})";
    CalculatorGraph graph;
    ASSERT_TRUE(graph.Initialize(test::GraphFromText(text), CustomParam()).ok());
    ASSERT_NO_FATAL_FAILURE(Start(&graph));
    constexpr int kFrames = 40;
    auto seen = [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        return outputs_.size();
    };
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(graph.AddPacketToInputStream("in", At(i + 1, i)).ok());
        for (int k = 0; k < 2000 && seen() < static_cast<size_t>(i + 1); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(static_cast<size_t>(i + 1), seen()) << "frame " << i << " did not come out";
    }
    ASSERT_TRUE(graph.CloseAllInputStreams().ok());
    const Status st = graph.WaitUntilDone();
    EXPECT_TRUE(st.ok()) << st.ToString();
    std::vector<uint32_t> expect(kFrames);
    for (int i = 0; i < kFrames; ++i) expect[static_cast<size_t>(i)] = static_cast<uint32_t>(i);
    EXPECT_EQ(expect, Frames());
    for (const char* name : {"n0", "n1", "n2"}) {
        SCOPED_TRACE(name);
        const ScheduleCounters c = graph.FindNode(name)->GetInputStreamHandler()->Counters();
        EXPECT_EQ(static_cast<uint64_t>(kFrames + 1), c.schedule_count);  // each frame, the close
        EXPECT_EQ(1u, c.close_count);
        EXPECT_EQ(c.callback_count, c.ready_count + c.not_ready_count + c.close_count);
    }
}

}  // namespace
}  // namespace zvpipe
