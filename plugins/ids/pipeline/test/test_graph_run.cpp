#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/pipeline/CalculatorGraph.h"
#include "plugins/ids/pipeline/CustomizeOp.h"
#include "plugins/ids/pipeline/OpIOLog.h"
#include "plugins/ids/pipeline/test/GraphTestUtil.h"
#include "plugins/ids/pipeline/test/LogCapture.h"
#include "plugins/ids/pipeline/test/TestPolicies.h"

using namespace zvpipe;

namespace {

// What the test calculators share with the case that runs them; reset by every case.
struct Probe {
    std::mutex mutex;
    std::condition_variable cv;
    bool gate_open = true;
    int sleep_ms = 0;
    int fail_at = -1;
    int source_count = 0;
    std::atomic<int> processed{0};
    std::atomic<int> in_flight{0};
    std::atomic<int> max_in_flight{0};
    std::atomic<int> max_queue{0};
    std::set<std::thread::id> threads;
    CalculatorGraph* graph = nullptr;
    void Reset() {
        std::lock_guard<std::mutex> lock(mutex);
        gate_open = true;
        sleep_ms = 0;
        fail_at = -1;
        source_count = 0;
        processed = in_flight = max_in_flight = max_queue = 0;
        threads.clear();
        graph = nullptr;
    }
};
Probe g_probe;

class PassCalculator : public CalculatorBase {
public:
    static Status GetContract(CalculatorContract* cc) { return test::AnySides(cc); }
    Status Process(CalculatorContext* cc) override {
        ++g_probe.in_flight;
        const int now = ++mine_;  // invocations of this node at once
        int seen = g_probe.max_in_flight.load();
        while (now > seen && !g_probe.max_in_flight.compare_exchange_weak(seen, now)) {
        }
        {
            std::unique_lock<std::mutex> lock(g_probe.mutex);
            g_probe.threads.insert(std::this_thread::get_id());
            g_probe.cv.wait_for(lock, std::chrono::seconds(10), [] { return g_probe.gate_open; });
        }
        if (g_probe.graph) {
            for (size_t i = 0; i < g_probe.graph->NumInputManagers(); ++i) {
                const int q = g_probe.graph->InputManagers()[i].QueueSize();
                int m = g_probe.max_queue.load();
                while (q > m && !g_probe.max_queue.compare_exchange_weak(m, q)) {
                }
            }
        }
        if (g_probe.sleep_ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(g_probe.sleep_ms));
        const int n = ++g_probe.processed;
        --mine_;
        --g_probe.in_flight;
        if (n == g_probe.fail_at) return Status(kInternal, "packet 10 refused");
        for (int32_t i = 0; i < cc->Outputs().NumEntries(); ++i)
            cc->Outputs().Get(i).AddPacket(cc->Inputs().Get(0).Value());
        return Status();
    }

private:
    std::atomic<int> mine_{0};
};

class CountingSource : public CalculatorBase {
public:
    static Status GetContract(CalculatorContract* cc) { return test::AnySides(cc); }
    Status Process(CalculatorContext* cc) override {
        if (emitted_ == g_probe.source_count) return tool::StatusStop();
        cc->Outputs().Get(0).AddPacket(Adopt(new OperatorIO())
                                           .SetTimestamp(Timestamp::NextUnique())
                                           .SetFrameId(static_cast<uint32_t>(emitted_)));
        ++emitted_;
        return Status();
    }

private:
    int emitted_ = 0;
};

// Emits all its packets in one go and stops in the same call: it is closed while the queue it
// filled is still full.
class BurstSource : public CalculatorBase {
public:
    static Status GetContract(CalculatorContract* cc) { return test::AnySides(cc); }
    Status Process(CalculatorContext* cc) override {
        for (int i = 0; i < g_probe.source_count; ++i)
            cc->Outputs().Get(0).AddPacket(Adopt(new OperatorIO())
                                               .SetTimestamp(Timestamp::NextUnique())
                                               .SetFrameId(static_cast<uint32_t>(i)));
        return tool::StatusStop();
    }
};

// Ends the data after its fifth packet by answering the stop status.
class StopAfterFive : public CalculatorBase {
public:
    static Status GetContract(CalculatorContract* cc) { return test::AnySides(cc); }
    Status Process(CalculatorContext* cc) override {
        if (++seen_ == 5) return tool::StatusStop();
        cc->Outputs().Get(0).AddPacket(cc->Inputs().Get(0).Value());
        return Status();
    }

private:
    int seen_ = 0;
};

void RegisterRuntimeDoubles() {
    static const bool once = [] {
        auto policy = [](std::shared_ptr<tool::TagMap> m, CalculatorContextManager* c,
                         const ZvPipeOptions& o, bool p) {
            return std::shared_ptr<InputStreamHandler>(new test::SyncAllPolicy(m, c, o, p));
        };
        for (const char* name :
             {"IntraFrameSyncSet", "ImmediateInputStreamHandler", "DefaultInputStreamHandler"})
            InputStreamHandlerRegistry::Global()->Register(name, policy);
        OutputStreamHandlerRegistry::Global()->Register(
            "InOrderOutputStreamHandler",
            [](std::shared_ptr<tool::TagMap> m, CalculatorContextManager* c, const ZvPipeOptions& o,
               bool p) {
                return std::shared_ptr<OutputStreamHandler>(new test::InOrderPolicy(m, c, o, p));
            });
        static CalculatorRegistration<PassCalculator> pass("TestPass");
        static CalculatorRegistration<CountingSource> source("TestSource");
        static CalculatorRegistration<BurstSource> burst("TestBurstSource");
        static CalculatorRegistration<StopAfterFive> stopper("TestStopAfterFive");
        return true;
    }();
    (void)once;
}

// A chain in -> p0 -> ... -> out.
std::string Chain(int k, const std::string& extra = "") {
    std::string nodes;
    for (int i = 0; i < k; ++i) {
        const std::string in = i == 0 ? "in" : "s" + std::to_string(i - 1);
        const std::string out = i == k - 1 ? "out" : "s" + std::to_string(i);
        nodes += std::string(i ? "," : "") + R"({"name": "p)" + std::to_string(i) +
                 R"(", "calculator": "TestPass", "input_stream": [")" + in +
                 R"("], "output_stream": [")" + out + R"("]})";
    }
    return R"({"graph": [{"graph_name": "chain", "business_op_name": "b", )" + extra +
           R"( "input_stream": ["in"], "output_stream": ["out"], "node": [)" + nodes + "]}]}";
}

void RegisterTestOperator();

class PipelineGraphRun : public testing::Test {
protected:
    void SetUp() override {
        testing::internal::CaptureStderr();
        ASSERT_EQ(0, ZVIVS_SDK_Init());
        testing::internal::GetCapturedStderr();
        g_probe.Reset();
        RegisterRuntimeDoubles();
    }
    void TearDown() override {
        g_probe.Reset();
        testing::internal::CaptureStderr();
        ZVIVS_SDK_DeInit();
        testing::internal::GetCapturedStderr();
    }
    // Initialises the graph and observes "out" into `outputs`.
    Status Make(CalculatorGraph* graph, const std::string& text) {
        return Make(graph, test::GraphFromText(text));
    }
    Status Make(CalculatorGraph* graph, const GraphConfig& config) {
        ZVPIPE_RETURN_IF_ERROR(graph->Initialize(config, CustomParam()));
        return graph->ObserveOutputStream("out", [this](const Packet& p) {
            std::lock_guard<std::mutex> lock(outputs_mutex);
            outputs.push_back(p);
            return Status();
        });
    }
    // A one-camera graph of the test operator (registered as "CustomizeOp"), made as Make makes
    // it: `head` names the graph and holds its streams and settings, `nodes` lists its nodes.
    Status MakeOperatorGraph(CalculatorGraph* graph, const std::string& head,
                             const std::string& nodes) {
        RegisterTestOperator();
        return Make(graph, R"({"graph": [{"business_op_name": "b", "max_camera_count": 1, )" +
                               head + R"(, "node": [)" + nodes + "]}]}");
    }
    // Makes and starts the graph `head` of two operators, "det" and "trk", with the plain node
    // "mid" between them, and finds the three nodes.
    void StartDetMidTrk(CalculatorGraph* graph, const std::string& head, CalculatorNode** det,
                        CalculatorNode** mid, CalculatorNode** trk) {
        ASSERT_TRUE(
            MakeOperatorGraph(
                graph, head,
                R"({"name": "det", "calculator": "CustomizeOp", "input_stream": ["in"], "output_stream": ["d"],
             "operator_options": {"type": "od", "support_multicam": true, "input_name": ["in.x"],
                                  "op_category": "c"}},
            {"name": "mid", "calculator": "TestPass", "input_stream": ["d"], "output_stream": ["m"]},
            {"name": "trk", "calculator": "CustomizeOp", "input_stream": ["m"], "output_stream": ["out"],
             "operator_options": {"type": "ot", "support_multicam": true, "input_name": ["m.x"],
                                  "op_category": "c"}})")
                .ok());
        *det = graph->FindNode("det");
        *mid = graph->FindNode("mid");
        *trk = graph->FindNode("trk");
        ASSERT_TRUE(*det && *mid && *trk);
        ASSERT_TRUE(graph->StartRun({}).ok());
    }
    Packet Frame(int32_t frame, int32_t priority = 0) {
        return Adopt(new OperatorIO())
            .SetTimestamp(Timestamp::NextUnique())
            .SetFrameId(static_cast<uint32_t>(frame))
            .SetPriority(priority);
    }
    std::vector<int32_t> Frames() {
        std::lock_guard<std::mutex> lock(outputs_mutex);
        std::vector<int32_t> f;
        for (const auto& p : outputs) f.push_back(static_cast<int32_t>(p.frame_id()));
        return f;
    }
    // Feeds one frame and waits (10 s at most) for it: true when every frame fed so far came out,
    // in order.
    bool FeedOne(CalculatorGraph& graph, int32_t frame, std::vector<int32_t>* fed) {
        if (!graph.AddPacketToInputStream("in", Frame(frame)).ok()) return false;
        fed->push_back(frame);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Frames().size() < fed->size() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        return Frames() == *fed;
    }
    std::mutex outputs_mutex;
    std::vector<Packet> outputs;
};

TEST_F(PipelineGraphRun, BackPressureBlocksTheFeederAndKeepsOrder) {
    CalculatorGraph graph;
    ASSERT_TRUE(Make(&graph, Chain(2)).ok());
    g_probe.graph = &graph;
    g_probe.sleep_ms = 3;
    ASSERT_TRUE(graph.StartRun({}).ok());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(graph.AddPacketToInputStream("in", Frame(i)).ok());
    const auto fed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(graph.CloseAllInputStreams().ok());
    ASSERT_TRUE(graph.WaitUntilDone().ok());
    std::vector<int32_t> expect(300);
    for (int i = 0; i < 300; ++i) expect[static_cast<size_t>(i)] = i;
    EXPECT_EQ(Frames(), expect);
    EXPECT_LE(g_probe.max_queue.load(), 100);
    EXPECT_EQ(g_probe.max_in_flight.load(), 1);  // max_in_flight 1: never two invocations at once
    // The feeder could queue only about 100 ahead of a 3 ms stage: it waited for the rest.
    EXPECT_GT(std::chrono::duration_cast<std::chrono::milliseconds>(fed).count(), 300);
    outputs.clear();
}

// Graph input streams are numbered after the calculators, in their order: a full queue behind the
// second of two inputs of a two-node graph holds back node id 3, and no calculator; a feeder of
// that input waits for room while the other input takes frames.
TEST_F(PipelineGraphRun, AFullQueueHoldsBackTheGraphInputThatFeedsIt) {
    const std::string text =
        R"({"graph": [{"graph_name": "two", "business_op_name": "b", "num_threads": 2,
            "input_stream": ["in", "in2"], "output_stream": ["out"], "node": [
            {"name": "p0", "calculator": "TestPass", "input_stream": ["in"], "output_stream": ["out"]},
            {"name": "p1", "calculator": "TestPass", "input_stream": ["in2"], "output_stream": ["o2"]}]}]})";
    GraphConfig g = test::GraphFromText(text);
    g.max_queue_size = 1;
    CalculatorGraph graph;
    ASSERT_TRUE(Make(&graph, g).ok());
    {
        std::lock_guard<std::mutex> lock(g_probe.mutex);
        g_probe.gate_open = false;
    }
    ASSERT_TRUE(graph.StartRun({}).ok());
    ASSERT_TRUE(graph.AddPacketToInputStream("in2", Frame(0)).ok());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_probe.in_flight.load() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_EQ(g_probe.in_flight.load(), 1);  // p1 holds frame 0 behind the gate
    ASSERT_TRUE(graph.AddPacketToInputStream("in2", Frame(1)).ok());  // fills p1's queue
    EXPECT_TRUE(graph.IsNodeThrottled(3));
    for (int32_t id : {0, 1, 2}) EXPECT_FALSE(graph.IsNodeThrottled(id)) << id;
    // A third frame for "in2" waits for room; "in" is not held back.
    std::atomic<bool> third_added{false};
    std::thread feeder([&] {
        EXPECT_TRUE(graph.AddPacketToInputStream("in2", Frame(2)).ok());
        third_added = true;
    });
    ASSERT_TRUE(graph.AddPacketToInputStream("in", Frame(3)).ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const bool added_while_full = third_added.load();
    {
        std::lock_guard<std::mutex> lock(g_probe.mutex);
        g_probe.gate_open = true;
    }
    g_probe.cv.notify_all();
    feeder.join();
    EXPECT_FALSE(added_while_full);
    graph.CloseAllInputStreams();
    EXPECT_TRUE(graph.WaitUntilDone().ok());
    EXPECT_EQ(g_probe.processed.load(), 4);
    outputs.clear();
}

TEST_F(PipelineGraphRun, PriorityOrderBehindAGate) {
    CalculatorGraph graph;
    ASSERT_TRUE(Make(&graph, Chain(1)).ok());
    ASSERT_TRUE(graph.StartRun({}).ok());
    {
        std::lock_guard<std::mutex> lock(g_probe.mutex);
        g_probe.gate_open = false;
    }
    ASSERT_TRUE(graph.AddPacketToInputStream("in", Frame(100)).ok());
    for (int i = 0; i < 200 && g_probe.in_flight.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(g_probe.in_flight.load(), 1);  // the gate holds the first packet
    const int32_t priorities[] = {0, 5, 0, 5, 9, 0, 5, 0};
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(graph.AddPacketToInputStream("in", Frame(i, priorities[i])).ok());
    {
        std::lock_guard<std::mutex> lock(g_probe.mutex);
        g_probe.gate_open = true;
    }
    g_probe.cv.notify_all();
    ASSERT_TRUE(graph.CloseAllInputStreams().ok());
    ASSERT_TRUE(graph.WaitUntilDone().ok());
    EXPECT_EQ(Frames(), (std::vector<int32_t>{100, 4, 1, 3, 6, 0, 2, 5, 7}));
    outputs.clear();
}

TEST_F(PipelineGraphRun, ErrorsReachCallbackFeederAndWait) {
    CalculatorGraph graph;
    ASSERT_TRUE(Make(&graph, Chain(1)).ok());
    std::mutex m;
    std::vector<std::string> texts;
    ASSERT_TRUE(graph
                    .SetErrorCallback([&](const std::string& t) {
                        std::lock_guard<std::mutex> lock(m);
                        texts.push_back(t);
                    })
                    .ok());
    EXPECT_EQ(graph.SetErrorCallback(nullptr).ToString(),
              "Invalid argument: ;  error_callback is null!\n\n");
    g_probe.fail_at = 10;
    test::LogCapture log;
    ASSERT_TRUE(graph.StartRun({}).ok());
    Status refused;
    for (int i = 0; i < 200 && refused.ok(); ++i) {
        refused = graph.AddPacketToInputStream("in", Frame(i));
        if (i >= 10 && refused.ok()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_NE(refused.message().find("Graph has errors: "), std::string::npos)
        << refused.ToString();
    EXPECT_NE(refused.message().find("packet 10 refused"), std::string::npos);
    EXPECT_EQ(graph.AddPacketToInputStream("nope", Frame(0)).code(), kInternal);
    graph.CloseAllInputStreams();
    const Status done = graph.WaitUntilDone();
    EXPECT_EQ(done.message().rfind("CalculatorGraph::Run() failed in Run: \n", 0), 0u)
        << done.ToString();
    // The run ends because of the error, and the trace says so.
    EXPECT_TRUE(log.Contains("HandleIdle: quitting   last state_:  1  shared_.has_error:  1"))
        << log.text().substr(0, 2000);
    {
        std::lock_guard<std::mutex> lock(m);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find("Calculator::Process() for node \"[p0, TestPass with output "
                                "stream: out]\" failed: "),
                  std::string::npos);
        // The callback gets the error's whole text, its code's name first.
        EXPECT_EQ(texts[0].rfind("Internal: ", 0), 0u) << texts[0];
    }
    // The next run starts without the errors of the last one.
    outputs.clear();
    g_probe.fail_at = -1;
    ASSERT_TRUE(graph.StartRun({}).ok());
    std::vector<int32_t> fed;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(FeedOne(graph, i, &fed)) << i;
    graph.CloseAllInputStreams();
    EXPECT_TRUE(graph.WaitUntilDone().ok());
    outputs.clear();
}

// An observer that refuses a packet is an error of the run: the run ends with it.
TEST_F(PipelineGraphRun, AnObserverThatRefusesAPacketFailsTheRun) {
    test::LogCapture log;
    CalculatorGraph graph;
    ASSERT_TRUE(graph.Initialize(test::GraphFromText(Chain(1)), CustomParam()).ok());
    std::atomic<int> seen{0};
    ASSERT_TRUE(graph
                    .ObserveOutputStream("out",
                                         [&](const Packet&) {
                                             ++seen;
                                             return Status(kInternal, "observer refused");
                                         })
                    .ok());
    ASSERT_TRUE(graph.StartRun({}).ok());
    ASSERT_TRUE(graph.AddPacketToInputStream("in", Frame(0)).ok());
    graph.CloseAllInputStreams();
    const Status done = graph.WaitUntilDone();
    EXPECT_EQ(seen.load(), 1);
    EXPECT_NE(done.message().find("observer refused"), std::string::npos) << done;
}

TEST_F(PipelineGraphRun, SourceStopEndsTheRunOk) {
    CalculatorGraph graph;
    const std::string text =
        R"({"graph": [{"graph_name": "src", "business_op_name": "b", "num_threads": 2, "input_stream": [],
            "output_stream": ["out"], "node": [
            {"name": "s", "calculator": "TestSource", "input_stream": [], "output_stream": ["a"]},
            {"name": "p", "calculator": "TestPass", "input_stream": ["a"], "output_stream": ["out"]}]}]})";
    ASSERT_TRUE(Make(&graph, text).ok());
    g_probe.source_count = 5;
    const Status st = graph.Run();
    EXPECT_TRUE(st.ok()) << st.ToString();
    EXPECT_EQ(Frames(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    outputs.clear();
}

// A source closed while the queue below it is full is not run again when that queue drains.
TEST_F(PipelineGraphRun, SourceClosedWhileThrottledIsNotRescheduled) {
    const std::string text =
        R"({"graph": [{"graph_name": "src", "business_op_name": "b", "input_stream": [],
            "output_stream": ["out"], "node": [
            {"name": "s", "calculator": "TestBurstSource", "input_stream": [], "output_stream": ["a"]},
            {"name": "p", "calculator": "TestPass", "input_stream": ["a"], "output_stream": ["out"]}]}]})";
    for (const char* executor : {"ApplicationThreadExecutor", ""}) {
        SCOPED_TRACE(executor);
        GraphConfig g = test::GraphFromText(text);
        g.max_queue_size = 1;
        if (*executor) {
            g.executor.emplace_back();
            g.executor.back().type = executor;
        }
        CalculatorGraph graph;
        ASSERT_TRUE(Make(&graph, g).ok());
        g_probe.source_count = 6;
        const Status st = graph.Run();
        EXPECT_TRUE(st.ok()) << st.ToString();
        EXPECT_EQ(Frames(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
        outputs.clear();
    }
}

// A source is held back while the queue below it is full and runs again as soon as that queue
// drains: the run ends with every packet, and no deadlock resolution ever grows the queue.
TEST_F(PipelineGraphRun, AThrottledSourceRunsAgainWhenItsQueueDrains) {
    const std::string text =
        R"({"graph": [{"graph_name": "src", "business_op_name": "b", "num_threads": 2, "input_stream": [],
            "output_stream": ["out"], "node": [
            {"name": "s", "calculator": "TestSource", "input_stream": [], "output_stream": ["a"]},
            {"name": "p", "calculator": "TestPass", "input_stream": ["a"], "output_stream": ["out"]}]}]})";
    GraphConfig g = test::GraphFromText(text);
    g.max_queue_size = 1;
    CalculatorGraph graph;
    ASSERT_TRUE(Make(&graph, g).ok());
    g_probe.source_count = 20;
    g_probe.sleep_ms = 2;  // a consumer slower than its source
    g_probe.graph = &graph;
    test::LogCapture log;
    ASSERT_TRUE(graph.StartRun({}).ok());
    // Waited for with a limit: a source that is never run again leaves the run going, and the
    // graph's destruction then stops it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Frames().size() < 20 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(Frames().size(), 20u);
    const Status st = graph.WaitUntilDone();
    EXPECT_TRUE(st.ok()) << st.ToString();
    std::vector<int32_t> all(20);
    for (int i = 0; i < 20; ++i) all[static_cast<size_t>(i)] = i;
    EXPECT_EQ(Frames(), all);
    ASSERT_EQ(graph.NumInputManagers(), 1u);
    EXPECT_EQ(graph.InputManagers()[0].MaxQueueSize(), 1);
    EXPECT_LE(g_probe.max_queue.load(), 1) << "the source is held back while its queue is full";
    EXPECT_FALSE(log.Contains("Resolved a deadlock"));
    outputs.clear();
}

// A node downstream that answers the stop status ends the data: the source is closed the next
// time it comes to run instead of being run, and the run ends without an error.
TEST_F(PipelineGraphRun, StopFromADownstreamNodeClosesTheSource) {
    CalculatorGraph graph;
    const std::string text =
        R"({"graph": [{"graph_name": "src", "business_op_name": "b", "num_threads": 1, "input_stream": [],
            "output_stream": ["out"], "node": [
            {"name": "s", "calculator": "TestSource", "input_stream": [], "output_stream": ["a"]},
            {"name": "p", "calculator": "TestStopAfterFive", "input_stream": ["a"], "output_stream": ["out"]}]}]})";
    ASSERT_TRUE(Make(&graph, text).ok());
    g_probe.source_count = 100000;
    test::LogCapture log;
    const Status st = graph.Run();
    EXPECT_TRUE(st.ok()) << st.ToString();
    EXPECT_TRUE(log.Contains("due to StatusStop()."));
    EXPECT_FALSE(log.Contains("had an error"));
    EXPECT_LT(Frames().size(), 4000u);
    outputs.clear();
}

// A source that fails to close when a downstream node has ended the data: the failure is the
// run's error.
class SourceFailingToClose : public CountingSource {
public:
    Status Close(CalculatorContext*) override { return Status(kDataLoss, "source close failed"); }
};

TEST_F(PipelineGraphRun, ASourceFailingToCloseOnAStopFailsTheRun) {
    static CalculatorRegistration<SourceFailingToClose> failing("TestSourceFailingToClose");
    CalculatorGraph graph;
    const std::string text =
        R"({"graph": [{"graph_name": "src", "business_op_name": "b", "num_threads": 1, "input_stream": [],
            "output_stream": ["out"], "node": [
            {"name": "s", "calculator": "TestSourceFailingToClose", "input_stream": [], "output_stream": ["a"]},
            {"name": "p", "calculator": "TestStopAfterFive", "input_stream": ["a"], "output_stream": ["out"]}]}]})";
    ASSERT_TRUE(Make(&graph, text).ok());
    g_probe.source_count = 100000;
    const Status st = graph.Run();
    EXPECT_FALSE(st.ok());
    EXPECT_NE(st.ToString().find("source close failed"), std::string::npos) << st.ToString();
    outputs.clear();
}

// Initialisation: "no_thread" makes no executor, the queue size defaults to 100, a graph is
// initialised once, a graph input named twice is refused and exclusive threads name each node's
// executor after the node.
TEST_F(PipelineGraphRun, InitializationEdges) {
    testing::internal::CaptureStderr();
    {
        CalculatorGraph graph;
        ASSERT_TRUE(Make(&graph, Chain(2, R"("exec_mode": "no_thread",)")).ok());
        EXPECT_TRUE(graph.Executors().empty());
        EXPECT_EQ(graph.MaxQueueSize(), 100);
        // Look-ups by whole names only; the lists as configured and in node order.
        EXPECT_EQ(graph.FindNode("p"), nullptr);
        ASSERT_NE(graph.FindNode("p1"), nullptr);
        EXPECT_EQ(graph.FindNode("p1")->Name(), "p1");
        EXPECT_EQ(graph.GetNodeNames(), (std::vector<std::string>{"p0", "p1"}));
        EXPECT_EQ(graph.GetGraphOutputStreamNames(), std::vector<std::string>{"out"});
        EXPECT_EQ(graph.GetGraphInputStreamNames(), std::vector<std::string>{"in"});
        const Status again = graph.Initialize(test::GraphFromText(Chain(2)), CustomParam());
        EXPECT_NE(again.message().find("CalculatorGraph can be initialized only once."),
                  std::string::npos)
            << again;
    }
    {
        CalculatorGraph graph;
        GraphConfig twice = test::GraphFromText(Chain(1));
        twice.input_stream.push_back("in");
        const Status st = graph.Initialize(twice, CustomParam());
        EXPECT_FALSE(st.ok());
        // The validation refuses the second producer of "in" before the graph's own check.
        EXPECT_NE(st.message().find("\"in\" defined twice."), std::string::npos) << st;
    }
    {
        CalculatorGraph graph;
        ASSERT_TRUE(Make(&graph, Chain(2, R"("exclusive_thread": true,)")).ok());
        for (const char* name : {"p0", "p1"}) {
            ASSERT_NE(graph.FindNode(name), nullptr) << name;
            EXPECT_EQ(graph.FindNode(name)->Executor(), name);
        }
        graph.DeInitExecutor();
    }
    testing::internal::GetCapturedStderr();
}

// The queue size of every node input: the configured one, 100 when none is configured; a node's
// hint never lowers it (the validated copy of a node keeps no hint, so none can raise it either).
TEST_F(PipelineGraphRun, QueueSizeFromTheConfiguration) {
    struct Case {
        int32_t configured;
        int32_t hint0, hint1;
        int expected;
    };
    const Case cases[] = {
        {0, 0, 0, 100},
        {0, -5, 50, 100},
        {7, 3, 0, 7},
        {250, 0, 0, 250},
    };
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        CalculatorGraph graph;
        GraphConfig config = test::GraphFromText(Chain(2, R"("exec_mode": "no_thread",)"));
        config.max_queue_size = c.configured;
        config.node[0].buffer_size_hint = c.hint0;
        config.node[1].buffer_size_hint = c.hint1;
        ASSERT_TRUE(Make(&graph, config).ok());
        EXPECT_EQ(graph.MaxQueueSize(), c.expected)
            << c.configured << " " << c.hint0 << " " << c.hint1;
    }
    testing::internal::GetCapturedStderr();
}

// A node that cannot be set up does not keep the next one from being set up: every failure is
// answered, in node order, the graph stays uninitialised, and with exclusive threads each node
// still has its own executor name.
TEST_F(PipelineGraphRun, EveryNodeSetUpFailureIsAnswered) {
    testing::internal::CaptureStderr();
    {
        CalculatorGraph graph;
        GraphConfig config = test::GraphFromText(Chain(2, R"("exclusive_thread": true,)"));
        for (size_t i = 0; i < 2; ++i) {
            config.node[i].output_stream_handler = std::make_shared<OutputStreamHandlerConfig>();
            config.node[i].output_stream_handler->output_stream_handler =
                "NoSuchHandler" + std::to_string(i);
        }
        const Status st = graph.Initialize(config, CustomParam());
        ASSERT_FALSE(st.ok());
        const std::string& m = st.message();
        const size_t first = m.find("\"NoSuchHandler0\" is not a registered output stream handler");
        const size_t second =
            m.find("\"NoSuchHandler1\" is not a registered output stream handler");
        EXPECT_NE(m.find("CalculatorGraph::InitializeCalculatorNodes failed: "), std::string::npos)
            << m;
        ASSERT_NE(first, std::string::npos) << m;
        ASSERT_NE(second, std::string::npos) << m;
        EXPECT_LT(first, second);
        for (const char* name : {"p0", "p1"}) {
            ASSERT_NE(graph.FindNode(name), nullptr) << name;
            EXPECT_EQ(graph.FindNode(name)->Executor(), name);
        }
        EXPECT_FALSE(graph.StartRun({}).ok());
        graph.DeInitExecutor();
    }
    testing::internal::GetCapturedStderr();
}

// The sorted sync-set policy names a handler that nothing registers: a node asking for it is
// refused when the graph is set up, instead of running with another handler.
TEST_F(PipelineGraphRun, SortedSyncSetPolicyFindsNoHandler) {
    testing::internal::CaptureStderr();
    {
        CalculatorGraph graph;
        GraphConfig config = test::GraphFromText(Chain(2));
        config.node[1].input_stream_handler = std::make_shared<InputStreamHandlerConfig>();
        config.node[1].input_stream_handler->input_stream_sync_policy = "sync_set_sort";
        const Status st = graph.Initialize(config, CustomParam());
        EXPECT_FALSE(st.ok());
        EXPECT_NE(
            st.message().find("\"IntraFrameSyncSetSort\" is not a registered input stream handler"),
            std::string::npos)
            << st.message();
        graph.DeInitExecutor();
    }
    testing::internal::GetCapturedStderr();
}

// A graph without threads whose nodes carry no operator options (so none is marked related):
// their queue has no executor, the error says so, and every invocation runs in the feeding thread
// before its put returns.
TEST_F(PipelineGraphRun, NoThreadGraphRunsUnrelatedNodesInTheFeedingThread) {
    test::LogCapture log;
    CalculatorGraph graph;
    ASSERT_TRUE(Make(&graph, Chain(2, R"("exec_mode": "no_thread",)")).ok());
    ASSERT_TRUE(graph.Executors().empty());
    ASSERT_TRUE(graph.StartRun({}).ok());
    EXPECT_TRUE(log.Contains("Node Executor config error! no any executors!"));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(graph.AddPacketToInputStream("in", Frame(i)).ok());
        EXPECT_EQ(Frames().size(), static_cast<size_t>(i + 1));  // done within the put
    }
    ASSERT_TRUE(graph.CloseAllInputStreams().ok());
    ASSERT_TRUE(graph.WaitUntilDone().ok());
    EXPECT_EQ(Frames(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(g_probe.threads, std::set<std::thread::id>{std::this_thread::get_id()});
    outputs.clear();
}

// Executors by the nodes' processor lists: one pool per distinct list, named by its numbers, with
// 2 x size + 1 threads; no default pool when every node has a list; two lists whose names agree
// collide. A self-adapting default pool has no more threads than nodes.
TEST_F(PipelineGraphRun, ExecutorsByProcessorList) {
    testing::internal::CaptureStderr();
    auto two = [](const std::string& cpus0, const std::string& cpus1, const std::string& extra) {
        return R"({"graph": [{"graph_name": "cpus", "business_op_name": "b", )" + extra +
               R"( "input_stream": ["in"], "output_stream": ["out"], "node": [)"
               R"({"name": "p0", "calculator": "TestPass", "input_stream": ["in"], )"
               R"("output_stream": ["s0"], "operator_options": {"cpu_id": )" +
               cpus0 +
               R"(}}, {"name": "p1", "calculator": "TestPass", "input_stream": ["s0"], )"
               R"("output_stream": ["out"], "operator_options": {"cpu_id": )" +
               cpus1 + "}}]}]}";
    };
    {
        CalculatorGraph graph;
        ASSERT_TRUE(Make(&graph, two("[2, 0]", "[0, 2]", "")).ok());
        ASSERT_EQ(graph.Executors().size(), 1u);
        auto* pool = static_cast<ThreadPoolExecutor*>(graph.Executors().at("02").get());
        EXPECT_EQ(pool->NumThreads(), 5);
        EXPECT_EQ(pool->Pool().GetThreadOptions().cpu_ids, (std::set<int32_t>{0, 2}));
        // Each node runs on the pool of its own list: distinct numbers in ascending order.
        for (const char* name : {"p0", "p1"}) EXPECT_EQ(graph.FindNode(name)->Executor(), "02");
        graph.DeInitExecutor();
    }
    for (const auto& per_cpu : {std::make_pair(4, 4), std::make_pair(-1, 5)}) {
        // Threads per processor, when set, give a list's pool its size; -1 counts as unset.
        CalculatorGraph graph;
        ASSERT_TRUE(
            Make(&graph, two("[2, 0]", "[0, 2]",
                             R"("num_threads_per_cpu": )" + std::to_string(per_cpu.first) + ","))
                .ok());
        auto* pool = static_cast<ThreadPoolExecutor*>(graph.Executors().at("02").get());
        EXPECT_EQ(pool->NumThreads(), per_cpu.second) << per_cpu.first;
        graph.DeInitExecutor();
    }
    {
        // A node without a list runs on the default pool, which then exists beside the list's.
        CalculatorGraph graph;
        ASSERT_TRUE(Make(&graph, two("[2, 0]", "[]", "")).ok());
        EXPECT_EQ(graph.Executors().size(), 2u);
        EXPECT_EQ(graph.Executors().count("02"), 1u);
        EXPECT_EQ(graph.Executors().count("cpus"), 1u);  // the default pool, by graph name
        EXPECT_EQ(graph.FindNode("p1")->Executor(), "");
        graph.DeInitExecutor();
    }
    {
        CalculatorGraph graph;
        const Status st =
            graph.Initialize(test::GraphFromText(two("[1, 2, 3]", "[1, 23]", "")), CustomParam());
        EXPECT_EQ(st.code(), kAlreadyExists) << st;
        EXPECT_NE(st.message().find("\"123\""), std::string::npos) << st;
        graph.DeInitExecutor();
    }
    {
        // A node without a list that runs on an executor of its own still calls for the default
        // pool.
        CalculatorGraph graph;
        GraphConfig config = test::GraphFromText(two("[2, 0]", "[]", ""));
        config.node[1].executor = "own";
        config.executor.emplace_back();
        config.executor.back().name = "own";
        config.executor.back().options = std::make_shared<ZvPipeOptions>();
        config.executor.back()
            .options->MutableExtension(kThreadPoolExecutorOptionsExt)
            ->num_threads = 1;
        const Status made = Make(&graph, config);
        ASSERT_TRUE(made.ok()) << made;
        EXPECT_EQ(graph.Executors().size(), 3u);
        EXPECT_EQ(graph.Executors().count("cpus"), 1u);
        EXPECT_EQ(graph.FindNode("p1")->Executor(), "own");
        graph.DeInitExecutor();
    }
    {
        CalculatorGraph graph;
        ASSERT_TRUE(Make(&graph, Chain(2, R"("threadpool_policy": "SelfAdaption",)")).ok());
        auto* pool = static_cast<ThreadPoolExecutor*>(graph.Executors().at("chain").get());
        EXPECT_EQ(pool->NumThreads(), 2);
        EXPECT_EQ(pool->Pool().GetThreadOptions().self_adaption, 1);
        graph.DeInitExecutor();
    }
    testing::internal::GetCapturedStderr();
}

// The run entries refuse a graph that is not initialised, an observer of a stream the graph does
// not have and a packet for a stream that is no graph input.
TEST_F(PipelineGraphRun, RunEntriesRefuseWhatTheGraphDoesNotHave) {
    testing::internal::CaptureStderr();
    {
        CalculatorGraph graph;
        const Status run = graph.StartRun({});
        EXPECT_NE(run.message().find("CalculatorGraph is not initialized."), std::string::npos)
            << run;
        const Status observe =
            graph.ObserveOutputStream("out", [](const Packet&) { return Status(); });
        EXPECT_NE(observe.message().find("CalculatorGraph is not initialized."), std::string::npos)
            << observe;
    }
    {
        CalculatorGraph graph;
        ASSERT_TRUE(Make(&graph, Chain(1)).ok());
        const Status observe =
            graph.ObserveOutputStream("nowhere", [](const Packet&) { return Status(); });
        EXPECT_EQ(observe.code(), kNotFound);
        EXPECT_NE(observe.message().find("Unable to attach observer to output stream "
                                         "\"nowhere\" because it doesn't exist."),
                  std::string::npos)
            << observe;
        // A graph fed from outside cannot run by itself: nothing is started.
        const Status run = graph.Run();
        EXPECT_NE(run.message().find("When using graph input streams, call StartRun() instead of "
                                     "Run() so that AddPacketToInputStream() and "
                                     "CloseInputStream() can be called."),
                  std::string::npos)
            << run;
        ASSERT_TRUE(graph.StartRun({}).ok());
        const Status add = graph.AddPacketToInputStream("nowhere", Frame(0));
        EXPECT_NE(add.message().find("AddPacketToInputStream called on input stream "
                                     "\"nowhere\" which is not a graph input stream."),
                  std::string::npos)
            << add;
        graph.CloseAllInputStreams();
        EXPECT_TRUE(graph.WaitUntilDone().ok());
        graph.DeInitExecutor();
    }
    testing::internal::GetCapturedStderr();
    outputs.clear();
}

// A thousand errors are kept and combined in order; the next one is a runaway, reported with a
// FATAL line, after which no error is kept.
TEST_F(PipelineGraphRun, RunawayErrorsEndTheRecord) {
    testing::internal::CaptureStderr();
    CalculatorGraph graph;
    ASSERT_TRUE(Make(&graph, Chain(1)).ok());
    Status untouched(kInternal, "untouched");
    EXPECT_FALSE(graph.GetCombinedErrors("p: ", &untouched));
    EXPECT_EQ(untouched.message(), "untouched");
    for (int i = 0; i < 1000; ++i) graph.RecordError(Status(kInternal, "e" + std::to_string(i)));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("Forcefully aborting"), std::string::npos);
    Status combined;
    ASSERT_TRUE(graph.GetCombinedErrors("p: ", &combined));
    EXPECT_LT(combined.message().find("e0"), combined.message().find("e999"));
    testing::internal::CaptureStderr();
    graph.RecordError(Status(kInternal, "e1000"));
    graph.RecordError(Status(kInternal, "e1001"));
    log = testing::internal::GetCapturedStderr();
    const size_t fatal = log.find("[FATAL ");
    ASSERT_NE(fatal, std::string::npos) << log;
    EXPECT_NE(
        log.find("Forcefully aborting to prevent the framework running out of memory.", fatal),
        std::string::npos);
    // Before that line every recorded error is said at ERROR, in recording order.
    const size_t first = log.find("Internal: e0");
    const size_t last = log.find("Internal: e1000");
    ASSERT_NE(first, std::string::npos) << log.substr(0, 2000);
    ASSERT_NE(last, std::string::npos);
    EXPECT_LT(first, log.find("Internal: e999"));
    EXPECT_LT(log.find("Internal: e999"), last);
    EXPECT_LT(last, fatal);
    EXPECT_NE(log.rfind("[ERROR ", first), std::string::npos) << log.substr(0, 400);
    ASSERT_TRUE(graph.GetCombinedErrors("p: ", &combined));
    EXPECT_EQ(combined.message().find("e1001"), std::string::npos);
    // The next run records its errors again.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(graph.StartRun({}).ok());
    graph.RecordError(Status(kInternal, "next run"));
    graph.CloseAllInputStreams();
    const Status next = graph.WaitUntilDone();
    testing::internal::GetCapturedStderr();
    EXPECT_NE(next.message().find("next run"), std::string::npos) << next.ToString();
    graph.DeInitExecutor();
}

TEST_F(PipelineGraphRun, DefaultPoolSharedByGraphsAndGoneAfterBoth) {
    const size_t before = CalculatorGraph::DefaultPoolSizeForTest();
    {
        CalculatorGraph a, b;
        ASSERT_TRUE(Make(&a, Chain(1, R"("num_threads": 3,)")).ok());
        ASSERT_TRUE(
            b.Initialize(test::GraphFromText(Chain(1, R"("num_threads": 3,)")), CustomParam())
                .ok());
        auto* pa = static_cast<ThreadPoolExecutor*>(a.Executors().at("chain").get());
        EXPECT_EQ(pa->NumThreads(), 3);
        EXPECT_EQ(a.Executors().at("chain"), b.Executors().at("chain"));
        EXPECT_EQ(CalculatorGraph::DefaultPoolSizeForTest(), before + 1);
        // The same size at another priority, or with another thread policy, is a pool of its
        // own.
        for (const char* other : {R"("num_threads": 3, "thread_priority": 7,)",
                                  R"("num_threads": 3, "thread_policy": "SCHED_OTHER",)"}) {
            CalculatorGraph c;
            ASSERT_TRUE(c.Initialize(test::GraphFromText(Chain(1, other)), CustomParam()).ok())
                << other;
            EXPECT_NE(c.Executors().at("chain"), a.Executors().at("chain")) << other;
            EXPECT_EQ(CalculatorGraph::DefaultPoolSizeForTest(), before + 2) << other;
            c.DeInitExecutor();
        }
        EXPECT_EQ(CalculatorGraph::DefaultPoolSizeForTest(), before + 1);
        ASSERT_TRUE(a.StartRun({}).ok());
        for (int i = 0; i < 30; ++i) ASSERT_TRUE(a.AddPacketToInputStream("in", Frame(i)).ok());
        a.CloseAllInputStreams();
        ASSERT_TRUE(a.WaitUntilDone().ok());
        EXPECT_EQ(Frames().size(), 30u);
        a.DeInitExecutor();
        EXPECT_EQ(CalculatorGraph::DefaultPoolSizeForTest(), before + 1);
        b.DeInitExecutor();
        EXPECT_EQ(CalculatorGraph::DefaultPoolSizeForTest(), before);
    }
    outputs.clear();
}

// With exclusive threads every node has a one-thread pool of its own, named after the node, and
// there is no default pool. A self-adapting default pool is pooled like any other: a later graph
// of the default policy that wants the same size, policy and priority takes it.
TEST_F(PipelineGraphRun, ExclusivePoolsAndAPooledSelfAdaptingPool) {
    testing::internal::CaptureStderr();
    {
        CalculatorGraph graph;
        ASSERT_TRUE(Make(&graph, Chain(2, R"("exclusive_thread": true,)")).ok());
        EXPECT_EQ(graph.Executors().size(), 2u);
        for (const char* name : {"p0", "p1"}) {
            ASSERT_EQ(graph.Executors().count(name), 1u) << name;
            auto* pool = static_cast<ThreadPoolExecutor*>(graph.Executors().at(name).get());
            EXPECT_EQ(pool->NumThreads(), 1) << name;
            EXPECT_EQ(pool->Pool().GetThreadOptions().name_prefix, name);
        }
        graph.DeInitExecutor();
    }
    const size_t before = CalculatorGraph::DefaultPoolSizeForTest();
    {
        CalculatorGraph adapting, plain;
        ASSERT_TRUE(Make(&adapting, Chain(2, R"("threadpool_policy": "SelfAdaption",)")).ok());
        EXPECT_EQ(CalculatorGraph::DefaultPoolSizeForTest(), before + 1);
        ASSERT_TRUE(
            plain.Initialize(test::GraphFromText(Chain(2, R"("num_threads": 2,)")), CustomParam())
                .ok());
        EXPECT_EQ(plain.Executors().at("chain"), adapting.Executors().at("chain"));
        EXPECT_EQ(CalculatorGraph::DefaultPoolSizeForTest(), before + 1);
        adapting.DeInitExecutor();
        EXPECT_EQ(CalculatorGraph::DefaultPoolSizeForTest(), before + 1);
        plain.DeInitExecutor();
        EXPECT_EQ(CalculatorGraph::DefaultPoolSizeForTest(), before);
    }
    testing::internal::GetCapturedStderr();
    outputs.clear();
}

// The default pool's size: the configured count, else two threads per processor and one more, at
// most 64; a self-adapting pool starts with no more threads than the graph has nodes, nor than
// the processors give.
TEST_F(PipelineGraphRun, DefaultPoolSizeFromTheGraph) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    const int per_cpu = std::min(2 * static_cast<int>(online > 0 ? online : 1) + 1, 64);
    const struct {
        const char* extra;
        int nodes;
        int threads;
    } cases[] = {
        {R"("num_threads": 3,)", 1, 3},
        {"", 1, per_cpu},
        {R"("num_threads": -1,)", 1, per_cpu},
        {R"("threadpool_policy": "SelfAdaption",)", 1, 1},
        {R"("threadpool_policy": "SelfAdaption",)", per_cpu + 1, per_cpu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.extra) + " nodes " + std::to_string(c.nodes));
        CalculatorGraph graph;
        ASSERT_TRUE(Make(&graph, Chain(c.nodes, c.extra)).ok());
        auto* exec = static_cast<ThreadPoolExecutor*>(graph.Executors().at("chain").get());
        EXPECT_EQ(exec->NumThreads(), c.threads);
        graph.DeInitExecutor();
    }
    outputs.clear();
}

TEST_F(PipelineGraphRun, ApplicationThreadExecutorRunsOnTheWaitingThread) {
    GraphConfig g = test::GraphFromText(Chain(2));
    g.executor.emplace_back();
    g.executor.back().type = "ApplicationThreadExecutor";
    CalculatorGraph graph;
    ASSERT_TRUE(Make(&graph, g).ok());
    ASSERT_TRUE(graph.StartRun({}).ok());
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(graph.AddPacketToInputStream("in", Frame(i)).ok());
    EXPECT_EQ(g_probe.processed.load(), 0);  // nothing runs until a thread waits on the graph
    graph.CloseAllInputStreams();
    ASSERT_TRUE(graph.WaitUntilDone().ok());
    EXPECT_EQ(g_probe.processed.load(), 10);
    EXPECT_EQ(g_probe.threads, std::set<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(Frames(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    outputs.clear();
}

// A feeder held back by full queues, on a graph whose tasks run on the waiting thread: it runs
// them itself while it waits, so the queues drain and every packet goes through, in order.
TEST_F(PipelineGraphRun, ThrottledFeederRunsTheApplicationThreadTasksWhileItWaits) {
    GraphConfig g = test::GraphFromText(Chain(2));
    g.max_queue_size = 2;
    g.executor.emplace_back();
    g.executor.back().type = "ApplicationThreadExecutor";
    CalculatorGraph graph;
    ASSERT_TRUE(Make(&graph, g).ok());
    ASSERT_TRUE(graph.StartRun({}).ok());
    std::thread::id feeder;
    auto fed = std::async(std::launch::async, [&] {
        feeder = std::this_thread::get_id();
        for (int i = 0; i < 20; ++i)
            if (!graph.AddPacketToInputStream("in", Frame(i)).ok()) return false;
        return true;
    });
    ASSERT_EQ(fed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(fed.get());
    EXPECT_GT(g_probe.processed.load(), 0);  // run by the feeder while it waited
    graph.CloseAllInputStreams();
    ASSERT_TRUE(graph.WaitUntilDone().ok());
    EXPECT_EQ(g_probe.processed.load(), 40);
    std::vector<int32_t> want;
    for (int i = 0; i < 20; ++i) want.push_back(i);
    EXPECT_EQ(Frames(), want);
    EXPECT_EQ(g_probe.threads.count(feeder), 1u);
    outputs.clear();
}

// A full first queue holds back the graph input stream that feeds it (node id 2: after the two
// calculators). A graph found idle while throttled grows each full queue by exactly one packet;
// with nothing full there is nothing to resolve. The warning comes once in every hundred
// resolutions of the process, whatever came before: every 100th one.
TEST_F(PipelineGraphRun, FullQueueThrottlesItsGraphInputAndAnIdleGraphGrowsItByOne) {
    GraphConfig g = test::GraphFromText(Chain(2));
    g.max_queue_size = 2;
    g.executor.emplace_back();
    g.executor.back().type = "ApplicationThreadExecutor";  // nothing drains until the wait below
    CalculatorGraph graph;
    ASSERT_TRUE(Make(&graph, g).ok());
    graph.SetGraphInputStreamAddMode(CalculatorGraph::GraphInputStreamAddMode::ADD_IF_NOT_FULL);
    ASSERT_TRUE(graph.StartRun({}).ok());
    InputStreamManager* first = nullptr;
    for (size_t i = 0; i < graph.NumInputManagers(); ++i)
        if (graph.InputManagers()[i].Name() == "in") first = &graph.InputManagers()[i];
    ASSERT_NE(first, nullptr);
    const int32_t in_id = 2;

    EXPECT_FALSE(graph.UnthrottleSources());
    // The first node may already hold a packet it took off its queue: feed until the queue holds
    // its two.
    int fed = 0;
    while (!graph.IsNodeThrottled(in_id) && fed < 5) {
        ASSERT_TRUE(graph.AddPacketToInputStream("in", Frame(fed++)).ok());
        EXPECT_EQ(graph.IsNodeThrottled(in_id), first->QueueSize() == 2) << fed;
    }
    ASSERT_TRUE(graph.IsNodeThrottled(in_id));
    EXPECT_FALSE(graph.IsNodeThrottled(0));  // a calculator fed by the stream, not its source
    const Status refused = graph.AddPacketToInputStream("in", Frame(1000));
    EXPECT_EQ(refused.code(), kUnavailable);
    EXPECT_EQ(refused.message(), "Graph is throttled.");

    const std::string line =
        "Resolved a deadlock by increasing max_queue_size of input stream: in to: ";
    std::vector<int> warned_at;  // resolutions that were logged
    {
        test::LogCapture log(3);
        size_t seen = 0;
        for (int k = 0; k < 201; ++k) {
            SCOPED_TRACE(k);
            ASSERT_TRUE(graph.UnthrottleSources());
            EXPECT_EQ(first->MaxQueueSize(), 3 + k);
            EXPECT_FALSE(graph.IsNodeThrottled(in_id));
            EXPECT_FALSE(graph.UnthrottleSources());
            ASSERT_TRUE(graph.AddPacketToInputStream("in", Frame(fed++)).ok());
            EXPECT_TRUE(graph.IsNodeThrottled(in_id));
            const std::string text = log.text();
            const size_t at = text.find(line, seen);
            if (at != std::string::npos) {
                warned_at.push_back(k);
                EXPECT_NE(text.find(line + std::to_string(3 + k) +
                                        ". Consider increasing max_queue_size for better "
                                        "performance.",
                                    seen),
                          std::string::npos)
                    << text;
                seen = at + 1;
            }
        }
    }
    ASSERT_GE(warned_at.size(), 2u);
    for (size_t i = 1; i < warned_at.size(); ++i) EXPECT_EQ(warned_at[i] - warned_at[i - 1], 100);

    graph.CloseAllInputStreams();
    ASSERT_TRUE(graph.WaitUntilDone().ok());
    std::vector<int32_t> want;
    for (int i = 0; i < fed; ++i) want.push_back(i);
    EXPECT_EQ(Frames(), want);  // the refused packet is not among them
    outputs.clear();
}

TEST_F(PipelineGraphRun, EveryPacketReleasedAtTheEnd) {
    std::atomic<int> released{0};
    {
        CalculatorGraph graph;
        ASSERT_TRUE(Make(&graph, Chain(3)).ok());
        ASSERT_TRUE(graph.StartRun({}).ok());
        for (int i = 0; i < 20; ++i) {
            Packet p = Frame(i);
            static_cast<packet_internal::Holder<OperatorIO>*>(
                const_cast<packet_internal::HolderBase*>(p.Holder()))
                ->SetRelease([&released](OperatorIO*) { ++released; });
            ASSERT_TRUE(graph.AddPacketToInputStream("in", p).ok());
        }
        graph.CloseAllInputStreams();
        ASSERT_TRUE(graph.WaitUntilDone().ok());
        EXPECT_EQ(Frames().size(), 20u);
        outputs.clear();
        EXPECT_EQ(released.load(), 20);
    }
}

// Each node writes one line end to the standard output when its inputs close, and only once: the
// close at the end of the run finds the node closed already. A second run of the graph does the
// same again.
TEST_F(PipelineGraphRun, ClosingANodesInputsWritesOneLineEnd) {
    CalculatorGraph graph;
    ASSERT_TRUE(Make(&graph, Chain(3)).ok());
    for (int run = 0; run < 2; ++run) {
        testing::internal::CaptureStdout();
        ASSERT_TRUE(graph.StartRun({}).ok());
        ASSERT_TRUE(graph.AddPacketToInputStream("in", Frame(run)).ok());
        graph.CloseAllInputStreams();
        const Status st = graph.WaitUntilDone();
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(st.ok()) << st;
        EXPECT_EQ(printed, "\n\n\n") << "run " << run;
    }
    EXPECT_EQ(Frames(), (std::vector<int32_t>{0, 1}));
    outputs.clear();
}

}  // namespace

namespace {

// Set by a case that wants the test operator to refuse its destroy and its controls.
bool g_operator_refuses = false;
// Set by a case that wants the controls to fail as a C-layer call does: a raw error, code 0.
int32_t g_operator_raw_error = 0;

class TestOperator : public CalculatorBase, public OperatorCalculator {
public:
    static Status GetContract(CalculatorContract* cc) { return test::AnySides(cc); }
    Status Process(CalculatorContext* cc) override {
        {
            std::lock_guard<std::mutex> lock(g_probe.mutex);
            g_probe.threads.insert(std::this_thread::get_id());
        }
        ++g_probe.processed;
        if (cc->Inputs().NumEntries() == 0) {  // a source: frames 0, 1, ... then the end
            if (emitted_ == g_probe.source_count) return tool::StatusStop();
            cc->Outputs().Get(0).AddPacket(Adopt(new OperatorIO())
                                               .SetTimestamp(Timestamp::NextUnique())
                                               .SetFrameId(static_cast<uint32_t>(emitted_++)));
            return Status();
        }
        for (int32_t i = 0; i < cc->Outputs().NumEntries(); ++i)
            cc->Outputs().Get(i).AddPacket(cc->Inputs().Get(0).Value());
        return Status();
    }
    Status Create(void*) override {
        ++create_calls;
        return Status();
    }
    Status Bypass() override { return Status(); }
    Status Destroy() override {
        return g_operator_refuses ? Status(kInternal, "destroy refused") : Status();
    }
    Status Open(CalculatorContext* cc) override {
        default_context_ = cc;
        return Status();
    }
    Status OpControl(int32_t command, void*) override {
        if (g_operator_refuses) return Status(kInternal, "control refused");
        if (g_operator_raw_error) return RawStatus(g_operator_raw_error, "control raw");
        // The flush of a cached output: one packet, frame 77, on the first output.
        if (command == 34 && default_context_ && default_context_->Outputs().NumEntries() > 0)
            default_context_->Outputs().Get(0).AddPacket(
                Adopt(new OperatorIO()).SetTimestamp(Timestamp::NextUnique()).SetFrameId(77u));
        return Status();
    }
    bool CheckPacket(const Packet&) override { return passes_around; }
    Status FillBypassOutputs(const Packet&) override {
        ++bypass_fills;
        return Status();
    }
    Status EnableProfiler(int32_t on, int32_t, bool, const std::string&, int32_t) override {
        if (refuses) return Status(kInternal, "profiler refused");
        ++profiler_calls;
        profiler_switch = on;
        return Status();
    }
    Status Control(int type, void*) override {
        if (g_operator_refuses || refuses) return Status(kInternal, "node control refused");
        if (g_operator_raw_error) return RawStatus(g_operator_raw_error, "node control raw");
        if (type == kOpCmdIOLogSet) ++io_log_calls;
        return Status();
    }
    Status PrintCallAlgApiCnt(const std::string&, int32_t) override {
        if (refuses) return Status(kInternal, "count print refused");
        ++print_calls;
        return Status();
    }
    // The reports of a created operator: one mark each, so that a caller sees they were asked.
    Status GetProfilerData(std::vector<int64_t>* out) const override {
        out->push_back(1);
        return Status();
    }
    Status GetAlgCreateInfo(std::vector<int64_t>* out) const override {
        out->push_back(2);
        return Status();
    }
    Status GetInputCheckFailInfo(std::unordered_map<std::string, int32_t>* out) const override {
        (*out)["op"] = 3;
        return Status();
    }
    void* Handle() const override { return const_cast<TestOperator*>(this); }
    int create_calls = 0;
    int profiler_calls = 0;
    int io_log_calls = 0;
    int print_calls = 0;
    int bypass_fills = 0;        // packets passed around this operator
    bool passes_around = false;  // its packet check says each packet went around it
    int profiler_switch = -1;    // the last switch handed in
    bool refuses = false;        // this one operator refuses the diagnostics

private:
    int emitted_ = 0;
    CalculatorContext* default_context_ = nullptr;
};

void RegisterTestOperator() {
    static CalculatorRegistration<TestOperator> op("CustomizeOp");
}

// What a node takes from its configuration: the operator options' priority and relation, the source
// layer, and for each producer of its inputs the flat index of the last input that producer feeds;
// a node without outputs names its id and inputs.
TEST_F(PipelineGraphRun, NodeSettingsFromItsConfiguration) {
    CalculatorGraph graph;
    const Status made = MakeOperatorGraph(
        &graph, R"("graph_name": "ops", "input_stream": ["in"], "output_stream": ["out"])",
        R"({"name": "det", "calculator": "CustomizeOp", "input_stream": ["in"], "output_stream": ["d"],
             "operator_options": {"type": "od", "support_multicam": true, "input_name": ["in.x"],
                                  "schedule_priority": 3, "related": true, "op_category": "c"}},
            {"name": "plain", "calculator": "TestPass", "input_stream": ["d"],
             "output_stream": ["a", "b"]},
            {"name": "both", "calculator": "TestPass", "input_stream": ["a", "b"], "output_stream": ["out"]})");
    ASSERT_TRUE(made.ok()) << made;
    CalculatorNode* det = graph.FindNode("det");
    CalculatorNode* plain = graph.FindNode("plain");
    CalculatorNode* both = graph.FindNode("both");
    ASSERT_TRUE(det && plain && both);
    EXPECT_EQ(det->Kind(), CalculatorNode::kOperatorNode);
    EXPECT_EQ(det->schedule_priority(), 3);
    EXPECT_TRUE(det->related());
    EXPECT_EQ(plain->Kind(), CalculatorNode::kOtherNode);
    EXPECT_EQ(plain->schedule_priority(), 0);
    EXPECT_FALSE(plain->related());
    ASSERT_EQ(both->UpstreamNodes().size(), 1u);
    const auto& entry = *both->UpstreamNodes().begin();
    EXPECT_EQ(entry.first, plain);
    int32_t flat_b = -1;  // only "both" reads "b"
    for (size_t f = 0; f < graph.NumInputManagers(); ++f)
        if (graph.InputManagers()[f].Name() == "b") flat_b = static_cast<int32_t>(f);
    EXPECT_EQ(entry.second, flat_b) << "the later of the two inputs from one producer";
    graph.DeInitExecutor();
}

TEST_F(PipelineGraphRun, OperatorLifeAndUpstreamQuery) {
    CalculatorGraph graph;
    CalculatorNode *det = nullptr, *mid = nullptr, *trk = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartDetMidTrk(
        &graph, R"("graph_name": "ops", "input_stream": ["in"], "output_stream": ["out"])", &det,
        &mid, &trk));
    EXPECT_NE(mid->CreateOperator(nullptr).message().find(" Only Operator Support !\n"),
              std::string::npos);
    EXPECT_NE(det->DestroyOperator().message().find(" invalid status: 0"), std::string::npos);
    // What a packet meets at the operator in each state: discarded before the create, passed
    // around it while bypassed, processed once created.
    auto validity = [&] {
        int32_t result = -1;
        EXPECT_TRUE(det->CheckValidity(Frame(0), &result).ok());
        return result;
    };
    {
        test::LogCapture log;
        EXPECT_EQ(validity(), 1);
        EXPECT_TRUE(log.Contains(" should be created first!"));
    }
    {
        // The operator's own packet check comes first, whatever the state.
        auto* checking = static_cast<TestOperator*>(det->GetNodeHandle());
        ASSERT_NE(checking, nullptr);
        checking->passes_around = true;
        EXPECT_EQ(validity(), 2);
        checking->passes_around = false;
    }
    {
        // Reports before the create: a warning, OK and the lists as they were.
        test::LogCapture log;
        std::vector<int64_t> kept{5};
        std::unordered_map<std::string, int32_t> misses{{"x", 1}};
        EXPECT_TRUE(det->GetProfilerData(&kept).ok());
        EXPECT_TRUE(det->GetAlgCreateInfo(&kept).ok());
        EXPECT_TRUE(det->GetInputCheckFailInfo(&misses).ok());
        EXPECT_EQ(kept, std::vector<int64_t>{5});
        EXPECT_EQ(misses.size(), 1u);
        // The profiler switch, too, waits for the create and leaves the operator alone.
        const auto* uncreated = static_cast<const TestOperator*>(det->GetNodeHandle());
        ASSERT_NE(uncreated, nullptr);
        EXPECT_TRUE(det->EnableProfiler(1, 0, false, "", 0).ok());
        EXPECT_EQ(uncreated->profiler_calls, 0);
        EXPECT_TRUE(log.Contains(" create first!"));
    }
    EXPECT_TRUE(det->CreateOperator(nullptr).ok());
    {
        test::LogCapture log;
        EXPECT_TRUE(det->CreateOperator(nullptr).ok());
        EXPECT_TRUE(log.Contains("falied! Operator has been created!"));
    }
    EXPECT_NE(det->BypassOperator().message().find(" invalid status: 1"), std::string::npos);
    EXPECT_TRUE(det->DestroyOperator().ok());
    EXPECT_TRUE(det->BypassOperator().ok());
    EXPECT_EQ(det->GetOperatorStatus(), CalculatorNode::BYPASS);
    auto* op = static_cast<TestOperator*>(det->GetNodeHandle());
    ASSERT_NE(op, nullptr);
    const int fills = op->bypass_fills;
    EXPECT_EQ(validity(), 2);
    EXPECT_EQ(op->bypass_fills, fills + 1) << "a packet passed around gets the bypass outputs";
    // Destroying a bypassed operator leaves it without an instance: packets are refused again.
    EXPECT_TRUE(det->DestroyOperator().ok());
    EXPECT_EQ(det->GetOperatorStatus(), CalculatorNode::INIT);
    {
        test::LogCapture log;
        EXPECT_EQ(validity(), 1);
    }
    EXPECT_TRUE(det->BypassOperator().ok());
    EXPECT_TRUE(det->CreateOperator(nullptr).ok());  // debug off: a bypassed operator is created
    EXPECT_EQ(validity(), 0);
    // An operator that refuses: the controls' failures are answered, a refused destroy leaves it
    // created.
    g_operator_refuses = true;
    const Status control = det->ControlOperator(3, nullptr);
    const Status node_control = det->ControlNode(6, nullptr);
    const Status destroy = det->DestroyOperator();
    g_operator_refuses = false;
    EXPECT_EQ(control.code(), kInternal);
    EXPECT_EQ(control.message(), "control refused ControlOperator failed!\n");
    EXPECT_EQ(node_control.code(), kInternal);
    EXPECT_EQ(node_control.message(), "node control refused ControlNode failed!\n");
    EXPECT_EQ(destroy.message(), "destroy refused");
    EXPECT_EQ(det->GetOperatorStatus(), CalculatorNode::CREATE);
    EXPECT_EQ(validity(), 0);
    // A control that fails with only a raw error (an operator's C call) is still a failure, with
    // its raw value, for every control path.
    g_operator_raw_error = 5;
    const Status raw_results[] = {det->ControlOperator(3, nullptr),
                                  det->ControlOperator(34, nullptr), det->ControlNode(6, nullptr)};
    g_operator_raw_error = 0;
    for (const Status& raw : raw_results) {
        EXPECT_FALSE(raw.ok()) << raw;
        EXPECT_EQ(raw.raw_error(), 5) << raw;
        EXPECT_NE(raw.message().find(" failed!\n"), std::string::npos) << raw;
    }
    EXPECT_NE(det->GetNodeHandle(), nullptr);
    EXPECT_EQ(mid->GetNodeHandle(), nullptr);
    EXPECT_EQ(mid->ControlOperator(3, nullptr).code(), kUnavailable);
    EXPECT_EQ(mid->ControlNode(5, nullptr).code(), kInternal);
    // trk reaches det through the non-operator node mid, on its input 0 (flat index of "m").
    CalculatorNode::UpstreamIndexQuery q{"det", -7};
    ASSERT_TRUE(trk->ControlNode(9, &q).ok());
    EXPECT_GE(q.index, 0);
    CalculatorNode::UpstreamIndexQuery none{"nobody", 3};
    ASSERT_TRUE(trk->ControlNode(9, &none).ok());
    EXPECT_EQ(none.index, -1);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(graph.AddPacketToInputStream("in", Frame(i)).ok());
    graph.CloseAllInputStreams();
    ASSERT_TRUE(graph.WaitUntilDone().ok());
    outputs.clear();
}

// In a debug graph a bypassed operator stays bypassed when asked to be created, and a created one
// is not created again; the upstream query through a plain node answers that node's input; the
// utility hand-over reaches the calculator of a distribution node only; the API-count print and the
// reports need an operator and reach it.
TEST_F(PipelineGraphRun, DebugGraphsKeepABypassAndNodeControlsReachOnlyTheirTarget) {
    CalculatorGraph graph;
    CalculatorNode *det = nullptr, *mid = nullptr, *trk = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartDetMidTrk(
        &graph,
        R"("graph_name": "dbg", "debug": true, "input_stream": ["in"], "output_stream": ["out"])",
        &det, &mid, &trk));
    ASSERT_TRUE(det->BypassOperator().ok());
    {
        test::LogCapture log;
        EXPECT_TRUE(det->CreateOperator(nullptr).ok());
        EXPECT_TRUE(log.Contains(" bypass status, invalid cmd:!")) << log.text();
        EXPECT_FALSE(log.Contains("ok!")) << log.text();
    }
    EXPECT_EQ(det->GetOperatorStatus(), CalculatorNode::BYPASS);
    {
        test::LogCapture log;
        EXPECT_TRUE(det->BypassOperator().ok());
        EXPECT_TRUE(log.Contains(" has bypass status!")) << log.text();
    }
    EXPECT_EQ(det->GetOperatorStatus(), CalculatorNode::BYPASS);
    EXPECT_TRUE(det->DestroyOperator().ok());
    EXPECT_EQ(det->GetOperatorStatus(), CalculatorNode::INIT);
    auto* op = dynamic_cast<TestOperator*>(det->GetCalculator());
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->create_calls, 0);
    EXPECT_TRUE(det->CreateOperator(nullptr).ok());
    EXPECT_EQ(det->GetOperatorStatus(), CalculatorNode::CREATE);
    EXPECT_EQ(op->create_calls, 1);
    // A second create only warns: the operator keeps its one instance.
    EXPECT_TRUE(det->CreateOperator(nullptr).ok());
    EXPECT_EQ(op->create_calls, 1);

    // trk reaches its own producer mid on its input "m", and det through mid, which is no
    // distribution node: the answer is mid's own input "d".
    int32_t flat_m = -1, flat_d = -1;
    for (size_t f = 0; f < graph.NumInputManagers(); ++f) {
        if (graph.InputManagers()[f].Name() == "m") flat_m = static_cast<int32_t>(f);
        if (graph.InputManagers()[f].Name() == "d") flat_d = static_cast<int32_t>(f);
    }
    ASSERT_GE(flat_m, 0);
    ASSERT_GE(flat_d, 0);
    ASSERT_NE(flat_m, flat_d);
    CalculatorNode::UpstreamIndexQuery q{"det", -7};
    ASSERT_TRUE(trk->ControlNode(9, &q).ok());
    EXPECT_EQ(q.index, flat_d);
    CalculatorNode::UpstreamIndexQuery near{"mid", -7};
    ASSERT_TRUE(trk->ControlNode(9, &near).ok());
    EXPECT_EQ(near.index, flat_m);

    // An operator whose controls all refuse: the utility hand-over to an operator node does not
    // ask its calculator.
    op->refuses = true;
    ZvpipeUtil util;
    EXPECT_TRUE(det->ControlNode(5, &util).ok());
    EXPECT_EQ(det->PrintCallAlgApiCnt("f", 1).message(), "count print refused");
    op->refuses = false;
    EXPECT_TRUE(det->PrintCallAlgApiCnt("f", 1).ok());
    EXPECT_EQ(op->print_calls, 1);
    // The reports reach a created operator; a node without one leaves the lists as they are.
    std::vector<int64_t> profile, created;
    std::unordered_map<std::string, int32_t> misses;
    EXPECT_TRUE(det->GetProfilerData(&profile).ok());
    EXPECT_TRUE(det->GetAlgCreateInfo(&created).ok());
    EXPECT_TRUE(det->GetInputCheckFailInfo(&misses).ok());
    EXPECT_EQ(profile, std::vector<int64_t>{1});
    EXPECT_EQ(created, std::vector<int64_t>{2});
    EXPECT_EQ(misses.count("op"), 1u);
    EXPECT_TRUE(mid->GetProfilerData(&profile).ok());
    EXPECT_TRUE(mid->GetAlgCreateInfo(&created).ok());
    EXPECT_TRUE(mid->GetInputCheckFailInfo(&misses).ok());
    EXPECT_EQ(profile.size(), 1u);
    EXPECT_EQ(created.size(), 1u);
    EXPECT_EQ(misses.size(), 1u);
    const Status plain = mid->PrintCallAlgApiCnt("f", 1);
    EXPECT_EQ(plain.code(), kUnavailable);
    EXPECT_EQ(plain.message(), mid->DebugName() + ": Node must be operator node!\n");
    graph.CloseAllInputStreams().IgnoreError();
    EXPECT_TRUE(graph.WaitUntilDone().ok());
    outputs.clear();
}

// An operator's flush of its cached output sends what it adds through the node's output streams at
// once, outside any invocation.
TEST_F(PipelineGraphRun, AnOperatorsCachedOutputFlushLeavesThroughItsOutputs) {
    CalculatorGraph graph;
    ASSERT_TRUE(
        MakeOperatorGraph(
            &graph, R"("graph_name": "flush", "input_stream": ["in"], "output_stream": ["out"])",
            R"({"name": "det", "calculator": "CustomizeOp", "input_stream": ["in"], "output_stream": ["out"],
             "operator_options": {"type": "od", "support_multicam": true, "input_name": ["in.x"],
                                  "op_category": "c"}})")
            .ok());
    ASSERT_TRUE(graph.StartRun({}).ok());
    CalculatorNode* det = graph.FindNode("det");
    ASSERT_TRUE(det->CreateOperator(nullptr).ok());
    ASSERT_TRUE(det->ControlOperator(34, nullptr).ok());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Frames().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(Frames(), std::vector<int32_t>{77});
    graph.CloseAllInputStreams();
    EXPECT_TRUE(graph.WaitUntilDone().ok());
    outputs.clear();
}

// An operator of category "sp", or one whose outputs differ from its inputs, gives its outputs new
// timestamps; any other keeps the input's.
TEST_F(PipelineGraphRun, SomeOperatorsRestampTheirOutputs) {
    const struct {
        const char* options;
        bool restamped;
    } cases[] = {
        {R"("op_category": "c")", false},
        {R"("op_category": "sp")", true},
        {R"("op_category": "c", "inout_different": true)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        CalculatorGraph graph;
        ASSERT_TRUE(
            MakeOperatorGraph(
                &graph,
                R"("graph_name": "stamp", "input_stream": ["in"], "output_stream": ["out"])",
                R"({"name": "det", "calculator": "CustomizeOp", "input_stream": ["in"], "output_stream": ["out"],
                 "operator_options": {"type": "od", "support_multicam": true, "input_name": ["in.x"], )" +
                    std::string(c.options) + "}}")
                .ok());
        ASSERT_TRUE(graph.StartRun({}).ok());
        ASSERT_TRUE(graph.FindNode("det")->CreateOperator(nullptr).ok());
        const Packet in = Frame(0);
        ASSERT_TRUE(graph.AddPacketToInputStream("in", in).ok());
        graph.CloseAllInputStreams();
        ASSERT_TRUE(graph.WaitUntilDone().ok());
        std::lock_guard<std::mutex> lock(outputs_mutex);
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_EQ(outputs[0].Stamp() != in.Stamp(), c.restamped)
            << outputs[0].Stamp().DebugString() << " for " << in.Stamp().DebugString();
        outputs.clear();
    }
}

// A related operator runs at once in the thread that made it ready, here the feeder's. Its first
// invocation leaves a second set ready behind it, which runs from the end of the first, in the
// same thread, once the node's run lock has been let go.
TEST_F(PipelineGraphRun, ARelatedOperatorRunsInTheThreadThatMadeItReady) {
    CalculatorGraph graph;
    ASSERT_TRUE(
        MakeOperatorGraph(
            &graph,
            R"("graph_name": "rel", "num_threads": 2,
            "input_stream": ["in", "in2"], "output_stream": ["out"])",
            R"({"name": "det", "calculator": "CustomizeOp", "input_stream": ["in", "in2"], "output_stream": ["out"],
             "operator_options": {"type": "od", "support_multicam": true, "input_name": ["in.x"],
                                  "op_category": "c", "related": true}})")
            .ok());
    CalculatorNode* det = graph.FindNode("det");
    ASSERT_TRUE(det);
    ASSERT_TRUE(det->related());
    ASSERT_TRUE(graph.StartRun({}).ok());
    ASSERT_TRUE(det->CreateOperator(nullptr).ok());
    const Packet f0 = Frame(0), f1 = Frame(1);
    ASSERT_TRUE(graph.AddPacketToInputStream("in", f0).ok());
    ASSERT_TRUE(graph.AddPacketToInputStream("in", f1).ok());
    EXPECT_EQ(g_probe.processed.load(), 0);  // "in2" holds nothing yet
    // Ready at f0's time (no partner on "in2"), and behind it the pair at f1's time.
    ASSERT_TRUE(graph.AddPacketToInputStream("in2", f1).ok());
    EXPECT_EQ(g_probe.processed.load(), 2);  // both ran within the call
    {
        std::lock_guard<std::mutex> lock(g_probe.mutex);
        EXPECT_EQ(g_probe.threads, std::set<std::thread::id>{std::this_thread::get_id()});
    }
    graph.CloseAllInputStreams();
    ASSERT_TRUE(graph.WaitUntilDone().ok());
    EXPECT_EQ(Frames(), (std::vector<int32_t>{0, 1}));
    outputs.clear();
}

// A related source runs in the thread that starts its layer, and each invocation's end runs the
// next one there at once: the node's run lock is let go before that, or the source would wait
// for itself.
TEST_F(PipelineGraphRun, ARelatedSourceRunsAgainFromTheEndOfItsOwnInvocation) {
    CalculatorGraph graph;
    const Status made = MakeOperatorGraph(
        &graph, R"("graph_name": "relsrc", "num_threads": 2,
            "input_stream": [], "output_stream": ["out"])",
        R"({"name": "src", "calculator": "CustomizeOp", "input_stream": [], "output_stream": ["out"],
             "operator_options": {"type": "od", "input_name": ["x"], "op_category": "c",
                                  "related": true}})");
    ASSERT_TRUE(made.ok()) << made.ToString();
    g_probe.source_count = 3;
    const Status st = graph.Run();
    ASSERT_TRUE(st.ok()) << st.ToString();
    EXPECT_EQ(Frames(), (std::vector<int32_t>{0, 1, 2}));
    std::lock_guard<std::mutex> lock(g_probe.mutex);
    EXPECT_EQ(g_probe.threads, std::set<std::thread::id>{std::this_thread::get_id()});
    outputs.clear();
}

// The graph's profiler and IO-log switches by operator name: the profiler goes to the first node
// whose name holds it, the IO log to every such node, either to all nodes for an empty name; each
// switch is logged and the graph's own profiling flag follows the profiler's.
TEST_F(PipelineGraphRun, ProfilerAndIOLogSwitchesByOperatorName) {
    CalculatorGraph graph;
    ASSERT_TRUE(
        MakeOperatorGraph(
            &graph, R"("graph_name": "ops", "input_stream": ["in"], "output_stream": ["out"])",
            R"({"name": "deta", "calculator": "CustomizeOp", "input_stream": ["in"], "output_stream": ["d"],
             "operator_options": {"type": "od", "support_multicam": true, "input_name": ["in.x"],
                                  "op_category": "c"}},
            {"name": "detb", "calculator": "CustomizeOp", "input_stream": ["d"], "output_stream": ["out"],
             "operator_options": {"type": "ot", "support_multicam": true, "input_name": ["d.x"],
                                  "op_category": "c"}})")
            .ok());
    ASSERT_TRUE(graph.StartRun({}).ok());
    auto op = [&](const char* name) {
        return dynamic_cast<TestOperator*>(graph.FindNode(name)->GetCalculator());
    };
    ASSERT_TRUE(op("deta") && op("detb"));
    ASSERT_TRUE(graph.FindNode("deta")->CreateOperator(nullptr).ok());
    ASSERT_TRUE(graph.FindNode("detb")->CreateOperator(nullptr).ok());
    struct Case {
        bool enable;
        const char* name;
        int deta, detb;  // profiler switches each operator has had so far
        const char* line;
    } cases[] = {
        {true, "det", 1, 0, "Profiler Set Op:det En:1 epoch:5 print_each epoch:1"},
        {false, "", 2, 1, "Profiler Set All Op: En:0 epoch:5 print_each epoch:1"},
        {true, "tb", 2, 2, "Profiler Set Op:tb En:1 epoch:5 print_each epoch:1"},
        {false, "nobody", 2, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        ASSERT_TRUE(graph.EnableProfiler(c.enable, c.name, 5, true, "", 0).ok());
        EXPECT_EQ(op("deta")->profiler_calls, c.deta);
        EXPECT_EQ(op("detb")->profiler_calls, c.detb);
        EXPECT_EQ(graph.ProfilerEnabled(), c.enable);
        if (c.line)
            EXPECT_TRUE(log.Contains(c.line)) << log.text();
        else
            EXPECT_FALSE(log.Contains("Profiler Set")) << log.text();
    }
    {
        test::LogCapture log;
        IOLogParam io;
        io.op_name = "det";
        io.en = true;
        io.log_file = "f";
        io.log_file_size = 3;
        ASSERT_TRUE(graph.SetIOLog(io).ok());
        EXPECT_EQ(op("deta")->io_log_calls, 1);
        EXPECT_EQ(op("detb")->io_log_calls, 1);
        const std::string line = "IO Log Set Op:det En:1 log_file:f log_file_size:3";
        const std::string t = log.text();
        const size_t first = t.find(line);
        ASSERT_NE(first, std::string::npos) << t;
        EXPECT_NE(t.find(line, first + 1), std::string::npos) << "one line per node: " << t;
        io.op_name.clear();
        ASSERT_TRUE(graph.SetIOLog(io).ok());
        EXPECT_EQ(op("deta")->io_log_calls, 2);
        EXPECT_EQ(op("detb")->io_log_calls, 2);
        EXPECT_TRUE(log.Contains("IO Log Set All Op: En:1 log_file:f log_file_size:3")) << t;
    }
    graph.CloseAllInputStreams().IgnoreError();
    EXPECT_TRUE(graph.WaitUntilDone().ok());
    outputs.clear();
}

// The graph-wide diagnostics walk the nodes in order and stop at the first one that refuses: the
// nodes before it keep the new setting, the ones after it are not reached, and the refusal is the
// answer. A node whose name does not match is passed over, not an end of the walk.
TEST_F(PipelineGraphRun, DiagnosticsStopAtTheFirstNodeThatRefuses) {
    CalculatorGraph graph;
    ASSERT_TRUE(
        MakeOperatorGraph(
            &graph, R"("graph_name": "ops", "input_stream": ["in"], "output_stream": ["out"])",
            R"({"name": "opa", "calculator": "CustomizeOp", "input_stream": ["in"], "output_stream": ["a"],
             "operator_options": {"type": "od", "support_multicam": true, "input_name": ["in.x"],
                                  "op_category": "c"}},
            {"name": "mid", "calculator": "TestPass", "input_stream": ["a"], "output_stream": ["m"]},
            {"name": "opb", "calculator": "CustomizeOp", "input_stream": ["m"], "output_stream": ["b"],
             "operator_options": {"type": "ot", "support_multicam": true, "input_name": ["m.x"],
                                  "op_category": "c"}},
            {"name": "opc", "calculator": "CustomizeOp", "input_stream": ["b"], "output_stream": ["out"],
             "operator_options": {"type": "oc", "support_multicam": true, "input_name": ["b.x"],
                                  "op_category": "c"}})")
            .ok());
    ASSERT_TRUE(graph.StartRun({}).ok());
    auto op = [&](const char* name) {
        return dynamic_cast<TestOperator*>(graph.FindNode(name)->GetCalculator());
    };
    ASSERT_TRUE(op("opa") && op("opb") && op("opc"));
    for (const char* name : {"opa", "opb", "opc"})
        ASSERT_TRUE(graph.FindNode(name)->CreateOperator(nullptr).ok());
    op("opb")->refuses = true;

    const Status all_on = graph.EnableProfiler(true, "", 5, false, "", 0);
    EXPECT_EQ(all_on.code(), kInternal) << all_on;
    EXPECT_EQ(op("opa")->profiler_calls, 1);
    EXPECT_EQ(op("opc")->profiler_calls, 0);
    EXPECT_FALSE(graph.ProfilerEnabled()) << "a refused switch leaves the graph's flag";
    const Status one_on = graph.EnableProfiler(true, "opb", 5, false, "", 0);
    EXPECT_EQ(one_on.code(), kInternal) << one_on;
    EXPECT_FALSE(graph.ProfilerEnabled());

    // The IO log reaches the plain node "mid" too, when its name matches: a calculator that takes
    // no commands answers Unimplemented, and that is the first refusal.
    IOLogParam io;
    io.en = true;
    const struct {
        const char* name;
        StatusCode refusal;
    } walks[] = {{"", kUnimplemented}, {"op", kInternal}};
    for (const auto& w : walks) {
        SCOPED_TRACE(w.name);
        io.op_name = w.name;
        const int before = op("opa")->io_log_calls;
        const Status st = graph.SetIOLog(io);
        EXPECT_EQ(st.code(), w.refusal) << st;
        EXPECT_EQ(op("opa")->io_log_calls, before + 1);
        EXPECT_EQ(op("opc")->io_log_calls, 0);
    }

    // The count print reaches the first operator; the plain node "mid" has no operator to ask.
    const Status printed = graph.PrintCallAlgApiCnt("", 0);
    EXPECT_FALSE(printed.ok());
    EXPECT_EQ(op("opa")->print_calls, 1);
    EXPECT_EQ(op("opc")->print_calls, 0);

    io.op_name = "opa";
    EXPECT_TRUE(graph.SetIOLog(io).ok()) << "a node whose name does not match is not asked";
    EXPECT_EQ(op("opc")->io_log_calls, 0);
    op("opb")->refuses = false;

    // Switching off hands the operator the off switch; the lines say what was set.
    {
        test::LogCapture log;
        ASSERT_TRUE(graph.EnableProfiler(true, "opa", 5, false, "", 0).ok());
        EXPECT_EQ(op("opa")->profiler_switch, 1);
        ASSERT_TRUE(graph.EnableProfiler(false, "opa", 5, false, "", 0).ok());
        EXPECT_EQ(op("opa")->profiler_switch, 0);
        EXPECT_TRUE(log.Contains("Profiler Set Op:opa En:0 epoch:5 print_each epoch:0"))
            << log.text();
        io.en = false;
        io.log_file = "f";
        io.log_file_size = 3;
        ASSERT_TRUE(graph.SetIOLog(io).ok());
        EXPECT_TRUE(log.Contains("IO Log Set Op:opa En:0 log_file:f log_file_size:3"))
            << log.text();
    }
    graph.CloseAllInputStreams().IgnoreError();
    EXPECT_TRUE(graph.WaitUntilDone().ok());
    outputs.clear();
}

// Waiting on a graph whose run was never started answers the scheduler's refusal at once and
// leaves the graph as it was: a run started afterwards goes as any other.
TEST_F(PipelineGraphRun, WaitingOnAGraphNeverStartedFailsAndCleansNothing) {
    CalculatorGraph graph;
    ASSERT_TRUE(Make(&graph, Chain(2)).ok());
    const Status early = graph.WaitUntilDone();
    EXPECT_FALSE(early.ok());
    ASSERT_TRUE(graph.StartRun({}).ok());
    std::vector<int32_t> fed;
    EXPECT_TRUE(FeedOne(graph, 4, &fed));
    graph.CloseAllInputStreams().IgnoreError();
    EXPECT_TRUE(graph.WaitUntilDone().ok());
    outputs.clear();
}

// The stop status belongs to a source's Process: answered from Open or Close it is a calculator's
// own fault and ends the process, as does a packet checked on an operator node that has no
// operator calculator.
class StopOnOpen : public CalculatorBase {
public:
    static Status GetContract(CalculatorContract* cc) { return test::AnySides(cc); }
    Status Open(CalculatorContext*) override { return tool::StatusStop(); }
    Status Process(CalculatorContext*) override { return Status(); }
};
class StopOnClose : public CalculatorBase {
public:
    static Status GetContract(CalculatorContract* cc) { return test::AnySides(cc); }
    Status Process(CalculatorContext*) override { return Status(); }
    Status Close(CalculatorContext*) override { return tool::StatusStop(); }
};

using PipelineGraphRunDeathTest = PipelineGraphRun;

TEST_F(PipelineGraphRunDeathTest, MisusedStopAndAMissingOperatorEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static CalculatorRegistration<StopOnOpen> onOpen("TestStopOnOpen");
    static CalculatorRegistration<StopOnClose> onClose("TestStopOnClose");
    const std::string misuse =
        " returned tool::StatusStop\\(\\) which should only be used to signal that a source node "
        "is done producing data\\.";
    auto chainOf = [](const std::string& calculator) {
        std::string text = Chain(1);
        text.replace(text.find("TestPass"), 8, calculator);
        return text;
    };
    EXPECT_DEATH(
        {
            CalculatorGraph graph;
            if (Make(&graph, chainOf("TestStopOnOpen")).ok()) graph.StartRun({}).IgnoreError();
        },
        "Open\\(\\) on node \".*p0.*\"" + misuse);
    EXPECT_DEATH(
        {
            CalculatorGraph graph;
            if (Make(&graph, chainOf("TestStopOnClose")).ok() && graph.StartRun({}).ok()) {
                graph.CloseAllInputStreams().IgnoreError();
                graph.WaitUntilDone().IgnoreError();
            }
        },
        "Close\\(\\) on node \".*p0.*\"" + misuse);
    CalculatorGraph graph;
    ASSERT_TRUE(
        MakeOperatorGraph(
            &graph, R"("graph_name": "ops", "input_stream": ["in"], "output_stream": ["out"])",
            R"({"name": "det", "calculator": "CustomizeOp", "input_stream": ["in"], "output_stream": ["out"],
             "operator_options": {"type": "od", "support_multicam": true, "input_name": ["in.x"],
                                  "op_category": "c"}})")
            .ok());
    CalculatorNode* det = graph.FindNode("det");
    ASSERT_TRUE(det);
    int32_t result = -1;
    // Before its run the node has made no calculator.
    EXPECT_DEATH(det->CheckValidity(Frame(0), &result).IgnoreError(),
                 "Check failed: op +invalid operator handle");
    outputs.clear();
}

}  // namespace

namespace {

// Later frames finish sooner; the in-order output policy still lets them leave by timestamp.
class ReverseDelay : public CalculatorBase {
public:
    static Status GetContract(CalculatorContract* cc) { return test::AnySides(cc); }
    Status Process(CalculatorContext* cc) override {
        const Packet& p = cc->Inputs().Get(0).Value();
        std::this_thread::sleep_for(
            std::chrono::milliseconds(10 - static_cast<int>(p.frame_id() % 10)));
        cc->Outputs().Get(0).AddPacket(p);
        return Status();
    }
};

TEST_F(PipelineGraphRun, ParallelContextsLeaveInTimestampOrder) {
    static CalculatorRegistration<ReverseDelay> reg("TestReverseDelay");
    GraphConfig g = test::GraphFromText(
        R"({"graph": [{"graph_name": "par", "business_op_name": "b", "num_threads": 4,
            "input_stream": ["in"], "output_stream": ["out"], "node": [
            {"name": "r", "calculator": "TestReverseDelay", "input_stream": ["in"], "output_stream": ["out"]}]}]})");
    g.node[0].max_in_flight = 3;
    CalculatorGraph graph;
    ASSERT_TRUE(Make(&graph, g).ok());
    ASSERT_TRUE(graph.StartRun({}).ok());
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(graph.AddPacketToInputStream("in", Frame(i)).ok());
    graph.CloseAllInputStreams();
    const Status st = graph.WaitUntilDone();
    EXPECT_TRUE(st.ok()) << st.ToString();
    std::vector<int32_t> expect(20);
    for (int i = 0; i < 20; ++i) expect[static_cast<size_t>(i)] = i;
    EXPECT_EQ(Frames(), expect);
    outputs.clear();
}

// Nodes that hold their worker until the case lets them go, by node name, and note the order in
// which they started.
struct Gates {
    std::mutex mutex;
    std::condition_variable cv;
    std::set<std::string> closed;
    std::vector<std::string> started;
    void Open(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex);
        closed.erase(name);
        cv.notify_all();
    }
    bool WaitStarted(const std::string& name) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::find(started.begin(), started.end(), name) != started.end();
        });
    }
};
Gates g_gates;

class GatedCalculator : public CalculatorBase {
public:
    static Status GetContract(CalculatorContract* cc) { return test::AnySides(cc); }
    Status Process(CalculatorContext* cc) override {
        const std::string& name = cc->State()->NodeName();
        {
            std::unique_lock<std::mutex> lock(g_gates.mutex);
            g_gates.started.push_back(name);
            g_gates.cv.notify_all();
            g_gates.cv.wait_for(lock, std::chrono::seconds(10),
                                [&] { return !g_gates.closed.count(name); });
        }
        for (int32_t i = 0; i < cc->Outputs().NumEntries(); ++i)
            cc->Outputs().Get(i).AddPacket(cc->Inputs().Get(0).Value());
        return Status();
    }
};

// All workers busy, two invocations wait: one made ready on a worker ("hi", the larger node id),
// one put in by the feeder ("lo"). The first worker to come free takes the more urgent one,
// whichever thread made it ready.
TEST_F(PipelineGraphRun, AFreedWorkerTakesTheMostUrgentInvocation) {
    static CalculatorRegistration<GatedCalculator> gated("TestGated");
    const std::string text =
        R"({"graph": [{"graph_name": "urgent", "business_op_name": "b", "num_threads": 2,
            "input_stream": ["a", "b", "c"], "output_stream": ["zo", "lo_o", "hi_o", "y_o"],
            "node": [
            {"name": "z", "calculator": "TestGated", "input_stream": ["c"], "output_stream": ["zo"]},
            {"name": "lo", "calculator": "TestGated", "input_stream": ["b"], "output_stream": ["lo_o"]},
            {"name": "x", "calculator": "TestGated", "input_stream": ["a"],
             "output_stream": ["h", "y"]},
            {"name": "hi", "calculator": "TestGated", "input_stream": ["h"], "output_stream": ["hi_o"]},
            {"name": "y", "calculator": "TestGated", "input_stream": ["y"], "output_stream": ["y_o"]}
            ]}]})";
    {
        std::lock_guard<std::mutex> lock(g_gates.mutex);
        g_gates.closed = {"z", "y"};
        g_gates.started.clear();
    }
    CalculatorGraph graph;
    ASSERT_TRUE(graph.Initialize(test::GraphFromText(text), CustomParam()).ok());
    ASSERT_LT(graph.FindNode("lo")->Id(), graph.FindNode("hi")->Id());
    ASSERT_LT(graph.FindNode("hi")->Id(), graph.FindNode("y")->Id());
    ASSERT_TRUE(graph.StartRun({}).ok());
    ASSERT_TRUE(graph.AddPacketToInputStream("c", Frame(0)).ok());
    ASSERT_TRUE(g_gates.WaitStarted("z"));
    ASSERT_TRUE(graph.AddPacketToInputStream("a", Frame(0)).ok());
    ASSERT_TRUE(g_gates.WaitStarted("y"));  // both workers held: hi waits
    ASSERT_TRUE(graph.AddPacketToInputStream("b", Frame(0)).ok());
    g_gates.Open("z");
    EXPECT_TRUE(g_gates.WaitStarted("lo"));
    g_gates.Open("y");
    graph.CloseAllInputStreams().IgnoreError();
    EXPECT_TRUE(graph.WaitUntilDone().ok());
    std::lock_guard<std::mutex> lock(g_gates.mutex);
    EXPECT_EQ(g_gates.started, (std::vector<std::string>{"z", "x", "y", "hi", "lo"}));
}

TEST_F(PipelineGraphRun, SchedulerQueueOrder) {
    CalculatorGraph graph;
    ASSERT_TRUE(Make(&graph, Chain(1)).ok());
    CalculatorNode* n = graph.FindNode("p0");
    ASSERT_TRUE(graph.StartRun({}).ok());
    CalculatorContext* cc = n->ContextManager().GetDefaultCalculatorContext();
    using Item = internal::SchedulerQueue::Item;
    auto make = [&](bool source, int32_t layer, int64_t order, int32_t id, int32_t priority) {
        Item item(n, cc);
        item.is_source = source;
        item.source_layer = layer;
        item.source_process_order = Timestamp(order, 0);
        item.id = id;
        item.schedule_priority = priority;
        return item;
    };
    internal::SchedulerQueue::ItemLess less;
    struct Case {
        Item first, second;  // first must run before second
    } cases[] = {
        {make(false, 0, 0, 3, 5), make(false, 0, 0, 9, 0)},   // priority 5 before 0, ids aside
        {make(false, 0, 0, 7, 0), make(false, 0, 0, 3, 0)},   // both 0: the larger id first
        {make(false, 0, 0, 1, -1), make(true, 0, 0, 0, 0)},   // non-source before source
        {make(false, 0, 0, 1, 0), make(false, 0, 0, 2, -1)},  // negative priority after 0
        {make(true, 0, 9, 5, 0), make(true, 1, 0, 0, 0)},     // lower layer first
        {make(true, 0, 3, 5, 0), make(true, 0, 4, 0, 0)},     // then smaller process order
        {make(true, 0, 3, 2, 0), make(true, 0, 3, 5, 0)},     // then smaller id
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(less(c.second, c.first));
        EXPECT_FALSE(less(c.first, c.second));
    }
    // Equal non-zero priorities rank equal: neither is below the other.
    EXPECT_FALSE(less(make(false, 0, 0, 1, 4), make(false, 0, 0, 2, 4)));
    EXPECT_FALSE(less(make(false, 0, 0, 2, 4), make(false, 0, 0, 1, 4)));
    graph.CloseAllInputStreams();
    ASSERT_TRUE(graph.WaitUntilDone().ok());
}

// A queue of its own (no executor, not running): after an error nothing is added and no
// scheduling begins; what waits when the run is cleaned up is dropped without running, so the
// next item finds the queue idle again.
TEST_F(PipelineGraphRun, SchedulerQueueDropsAfterAnErrorAndAtCleanup) {
    CalculatorGraph graph;
    ASSERT_TRUE(Make(&graph, Chain(1)).ok());
    CalculatorNode* n = graph.FindNode("p0");
    ASSERT_NE(n, nullptr);
    GraphConfig_Node config;
    CalculatorState state("p0", 0, "TestPass", config);
    CalculatorContext cc(&state, tool::TagMap::Create({"a"}).value(),
                         tool::TagMap::Create({"o"}).value());
    internal::SchedulerSharedState shared;
    internal::SchedulerQueue q(&shared);
    std::vector<bool> idle;
    q.SetIdleCallback([&idle](bool now) { idle.push_back(now); });

    shared.has_error = true;
    q.AddNode(n, &cc);
    EXPECT_TRUE(idle.empty());
    EXPECT_TRUE(n->TryBeginScheduling());  // the refused call reserved no invocation
    shared.has_error = false;

    q.AddItemToQueue(internal::SchedulerQueue::Item(n, &cc));
    q.AddItemToQueue(internal::SchedulerQueue::Item(n, &cc));
    EXPECT_EQ(idle, std::vector<bool>{false});  // busy once, not per item
    q.CleanupAfterRun();
    EXPECT_EQ(idle, (std::vector<bool>{false, true}));
    q.AddItemToQueue(internal::SchedulerQueue::Item(n, &cc));
    EXPECT_EQ(idle, (std::vector<bool>{false, true, false}));
    q.CleanupAfterRun();
    EXPECT_EQ(g_probe.processed.load(), 0);
}

}  // namespace

namespace {

// A node reading two graph inputs of which only one is fed: its queue fills and throttles the
// feeder while every calculator is idle.
std::string TwoInputs() {
    return std::string(R"({"graph": [{"graph_name": "dl", "business_op_name": "b", )") +
           R"("input_stream": ["a", "b"], "output_stream": ["out"], "node": [
            {"name": "j", "calculator": "TestPass", "input_stream": ["a", "b"], "output_stream": ["out"]}]}]})";
}

TEST_F(PipelineGraphRun, DeadlockResolvedByGrowingTheFullQueue) {
    GraphConfig g = test::GraphFromText(TwoInputs());
    CalculatorGraph graph;
    ASSERT_TRUE(graph.Initialize(g, CustomParam()).ok());
    ASSERT_TRUE(graph.StartRun({}).ok());
    std::atomic<int> fed{0};
    std::thread feeder([&] {
        for (int i = 0; i < 150; ++i) {
            if (!graph.AddPacketToInputStream("a", Frame(i)).ok()) return;
            ++fed;
        }
    });
    for (int i = 0; i < 1000 && fed.load() < 150; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(fed.load(), 150);
    if (fed.load() < 150) graph.CloseAllInputStreams();  // lets a blocked feeder leave on failure
    feeder.join();
    EXPECT_GE(graph.InputManagers()[0].MaxQueueSize(), 150);
    graph.CloseAllInputStreams();
    EXPECT_TRUE(graph.WaitUntilDone().ok());
}

TEST_F(PipelineGraphRun, DeadlockReportedWhenAsked) {
    GraphConfig g = test::GraphFromText(TwoInputs());
    g.report_deadlock = true;  // no key of the graph file sets it
    CalculatorGraph graph;
    ASSERT_TRUE(graph.Initialize(g, CustomParam()).ok());
    ASSERT_TRUE(graph.StartRun({}).ok());
    Status last;
    for (int i = 0; i < 150 && last.ok(); ++i) last = graph.AddPacketToInputStream("a", Frame(i));
    EXPECT_NE(last.message().find("Detected a deadlock due to input throttling for: \"a\""),
              std::string::npos)
        << last.ToString();
    graph.CloseAllInputStreams();
    EXPECT_EQ(graph.WaitUntilDone().code(), kUnavailable);
}

}  // namespace

namespace {

TEST_F(PipelineGraphRun, NodeStateFilledFromTheValidatedNode) {
    CalculatorGraph graph;
    ASSERT_TRUE(Make(&graph, Chain(2)).ok());
    EXPECT_EQ(graph.GetNodeNames(), (std::vector<std::string>{"p0", "p1"}));
    EXPECT_EQ(graph.FindNode("nobody"), nullptr);
    ASSERT_TRUE(graph.StartRun({}).ok());
    CalculatorNode* n = graph.FindNode("p1");
    CalculatorContext* cc = n->ContextManager().GetDefaultCalculatorContext();
    CalculatorState* state = cc->State();
    EXPECT_EQ(state->NodeName(), "p1");
    EXPECT_EQ(state->NodeId(), 1);
    EXPECT_EQ(state->CalculatorType(), "TestPass");
    EXPECT_EQ(state->NodeConfig().input_stream, std::vector<std::string>{"s0"});
    EXPECT_EQ(state->GetCounterFactory(), graph.GetCounterFactory());
    EXPECT_EQ(n->DebugName(), "[p1, TestPass with output stream: out]");
    EXPECT_FALSE(n->IsSource());
    graph.CloseAllInputStreams();
    EXPECT_TRUE(graph.WaitUntilDone().ok());
}

}  // namespace

namespace {

TEST_F(PipelineGraphRun, RefusedGraphInputIsNotKept) {
    CalculatorGraph graph;
    ASSERT_TRUE(Make(&graph, Chain(1)).ok());
    ASSERT_TRUE(graph.StartRun({}).ok());
    const Status st = graph.AddPacketToInputStream("in", Packet());
    EXPECT_NE(st.message().find("Graph has errors: "), std::string::npos) << st.ToString();
    EXPECT_NE(st.message().find("Empty packet sent to stream \"in\"."), std::string::npos);
    EXPECT_EQ(graph.AddPacketToInputStream("in", Frame(1)).message().find("Graph has errors: "),
              0u);
    graph.CloseAllInputStreams();
    EXPECT_FALSE(graph.WaitUntilDone().ok());
    EXPECT_TRUE(Frames().empty());
    EXPECT_EQ(g_probe.processed.load(), 0);
}

}  // namespace

namespace {

TEST_F(PipelineGraphRun, GraphDroppedMidRunStopsItsRun) {
    const size_t before = CalculatorGraph::DefaultPoolSizeForTest();
    {
        CalculatorGraph graph;
        ASSERT_TRUE(Make(&graph, Chain(3)).ok());
        g_probe.sleep_ms = 1;
        ASSERT_TRUE(graph.StartRun({}).ok());
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(graph.AddPacketToInputStream("in", Frame(i)).ok());
    }
    EXPECT_EQ(CalculatorGraph::DefaultPoolSizeForTest(), before);
    outputs.clear();
}

// One node of a prepared graph driven by hand: the admission count, the timestamps it refuses, a
// second close and the reset after the run.
TEST_F(PipelineGraphRun, NodeLifeDrivenByHand) {
    CalculatorGraph graph;
    ASSERT_TRUE(Make(&graph, Chain(1)).ok());
    CalculatorNode* node = graph.FindNode("p0");
    ASSERT_NE(node, nullptr);
    std::function<void()> open = [] {};
    std::function<void(CalculatorContext*)> schedule = [](CalculatorContext*) {};
    std::function<void(Status)> error = [](Status) {};
    const struct {
        bool open, schedule, error;
        const char* text;
    } missing[] = {{false, true, true, "ready_for_open_callback is NULL"},
                   {true, false, true, "schedule_callback is NULL"},
                   {true, true, false, "error_callback is NULL"}};
    for (const auto& m : missing) {
        const Status st =
            node->PrepareForRun({}, m.open ? open : nullptr, open, m.schedule ? schedule : nullptr,
                                m.error ? error : nullptr, nullptr);
        EXPECT_EQ(st.code(), kInternal) << m.text;
        EXPECT_NE(st.message().find(m.text), std::string::npos) << st;
        EXPECT_EQ(node->GetCalculator(), nullptr) << m.text;
    }

    // The graph prepares the node, and the streams it writes to, for the run.
    ASSERT_TRUE(graph.StartRun({}).ok());
    ASSERT_NE(node->GetCalculator(), nullptr);
    EXPECT_FALSE(node->Activated());
    EXPECT_FALSE(node->Closed());

    CalculatorContext* cc = node->ContextManager().GetDefaultCalculatorContext();
    for (const Timestamp t : {Timestamp::Unstarted(), Timestamp::OneOverPostStream()}) {
        CalculatorContextManager::PushInputTimestampToContext(cc, t);
        const Status st = node->ProcessNode(cc);
        CalculatorContextManager::PopInputTimestampFromContext(cc);
        EXPECT_EQ(st.code(), kInternal) << t.DebugString();
        EXPECT_NE(st.message().find("Invalid input timestamp in ProcessNode(). timestamp: " +
                                    t.DebugString()),
                  std::string::npos)
            << st;
    }
    EXPECT_FALSE(node->Closed());

    // One invocation at a time: the second is refused until the first ends.
    ASSERT_EQ(node->MaxInFlight(), 1);
    EXPECT_TRUE(node->TryReserveInvocation());
    EXPECT_FALSE(node->TryReserveInvocation());
    node->EndScheduling();
    EXPECT_TRUE(node->TryReserveInvocation());

    // The checks wait until standard output is given back, so that a failure is seen.
    testing::internal::CaptureStdout();
    CalculatorContextManager::PushInputTimestampToContext(cc, Timestamp::Done());
    const Status done = node->ProcessNode(cc);
    const bool closed = node->Closed(), activated = node->Activated();
    // A closed node's end of an invocation gives nothing back: the admission stays taken.
    node->EndScheduling();
    const bool admitted_after_close = node->TryReserveInvocation();
    const Status again = node->CloseNode(Status(), false);
    graph.CloseAllInputStreams();
    const Status run = graph.WaitUntilDone();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n") << "inputs closed once";
    EXPECT_TRUE(run.ok()) << run;
    EXPECT_TRUE(done.ok()) << done;
    EXPECT_TRUE(closed);
    EXPECT_TRUE(activated);
    EXPECT_FALSE(admitted_after_close);
    EXPECT_EQ(again.code(), kInternal);
    EXPECT_NE(again.message().find("CloseNode() must only be called once."), std::string::npos)
        << again;
    EXPECT_FALSE(node->Closed());
    EXPECT_FALSE(node->Activated());
    EXPECT_EQ(node->GetCalculator(), nullptr);
    EXPECT_TRUE(node->TryReserveInvocation()) << "the reset frees the admission";
}

// A notification that arrives while the node's scheduling pass runs is not lost: the pass runs
// once more and hands out the invocation that became ready meanwhile.
TEST_F(PipelineGraphRun, AWakeUpDuringASchedulingPassCostsOneMorePass) {
    CalculatorGraph graph;
    ASSERT_TRUE(Make(&graph, Chain(1)).ok());
    CalculatorNode* node = graph.FindNode("p0");
    ASSERT_NE(node, nullptr);
    int scheduled = 0;
    const Status prepared = node->PrepareForRun(
        {}, [] {}, nullptr,
        [&scheduled, node](CalculatorContext*) {
            ++scheduled;
            node->CheckIfBecameReady();  // as a packet arriving meanwhile would
        },
        [](Status) {}, nullptr);
    ASSERT_TRUE(prepared.ok()) << prepared;
    node->GetInputStreamHandler()->AddPackets(
        0, {Frame(1).SetTimestamp(10, 0), Frame(2).SetTimestamp(11, 0)}, -1);
    EXPECT_EQ(scheduled, 2) << "both packets handed out";
    node->CleanupAfterRun(Status());
}

// With one invocation at a time a context may hold several timestamps: one call processes the
// first of them and is not refused.
TEST_F(PipelineGraphRun, OneAtATimeAContextWithTwoTimestampsIsProcessedOnce) {
    CalculatorGraph graph;
    ASSERT_TRUE(Make(&graph, Chain(1)).ok());
    ASSERT_TRUE(graph.StartRun({}).ok());
    CalculatorNode* node = graph.FindNode("p0");
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->MaxInFlight(), 1);
    CalculatorContext* cc = node->ContextManager().GetDefaultCalculatorContext();
    CalculatorContextManager::PushInputTimestampToContext(cc, Timestamp(5, 0));
    CalculatorContextManager::PushInputTimestampToContext(cc, Timestamp(6, 0));
    const Status st = node->ProcessNode(cc);
    while (cc->NumberOfTimestamps() != 0)
        CalculatorContextManager::PopInputTimestampFromContext(cc);
    EXPECT_EQ(st.message().find("num_invocations"), std::string::npos) << st;
    EXPECT_EQ(g_probe.processed.load(), 1);
    EXPECT_FALSE(node->Closed());
    graph.CloseAllInputStreams();
    graph.WaitUntilDone().IgnoreError();
}

// Passes its packets on and records each Close with the graph status it was given.
std::mutex g_close_mutex;
std::vector<std::string> g_close_statuses;
class CloseRecorder : public CalculatorBase {
public:
    static Status GetContract(CalculatorContract* cc) { return test::AnySides(cc); }
    Status Process(CalculatorContext* cc) override {
        cc->Outputs().Get(0).AddPacket(cc->Inputs().Get(0).Value());
        return Status();
    }
    Status Close(CalculatorContext* cc) override {
        std::lock_guard<std::mutex> lock(g_close_mutex);
        g_close_statuses.push_back(cc->GraphStatus().ok() ? "OK" : cc->GraphStatus().message());
        return Status();
    }
};

// A run that ends on an error closes the nodes still open at its clean-up, once each, and tells
// them the run's error; a run that ends well closes them with an OK status.
TEST_F(PipelineGraphRun, NodesStillOpenAtTheEndAreClosedWithTheRunsStatus) {
    static CalculatorRegistration<CloseRecorder> recorder("TestCloseRecorder");
    const std::string text =
        R"({"graph": [{"graph_name": "close", "business_op_name": "b",
            "input_stream": ["in"], "output_stream": ["out"], "node": [
            {"name": "p0", "calculator": "TestPass", "input_stream": ["in"], "output_stream": ["s"]},
            {"name": "rec", "calculator": "TestCloseRecorder", "input_stream": ["s"],
             "output_stream": ["out"]}]}]})";
    for (const bool fail : {true, false}) {
        SCOPED_TRACE(fail);
        {
            std::lock_guard<std::mutex> lock(g_close_mutex);
            g_close_statuses.clear();
        }
        g_probe.Reset();
        g_probe.fail_at = fail ? 1 : -1;
        CalculatorGraph graph;
        ASSERT_TRUE(Make(&graph, text).ok());
        testing::internal::CaptureStdout();
        ASSERT_TRUE(graph.StartRun({}).ok());
        graph.AddPacketToInputStream("in", Frame(0)).IgnoreError();
        graph.CloseAllInputStreams();
        const Status run = graph.WaitUntilDone();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(run.ok(), !fail) << run;
        std::lock_guard<std::mutex> lock(g_close_mutex);
        ASSERT_EQ(g_close_statuses.size(), 1u);
        if (fail)
            EXPECT_NE(g_close_statuses[0].find("packet 10 refused"), std::string::npos)
                << g_close_statuses[0];
        else
            EXPECT_EQ(g_close_statuses[0], "OK");
        graph.DeInitExecutor();
    }
    outputs.clear();
}

// Refuses to open; as a sink (one input, no output) or as a source (no input, one output) it is
// still opened.
std::atomic<int> g_refusing_closes{0};
class RefusingToOpen : public CalculatorBase {
public:
    static Status GetContract(CalculatorContract* cc) { return test::AnySides(cc); }
    Status Open(CalculatorContext*) override { return Status(kInvalidArgument, "open refused"); }
    Status Process(CalculatorContext*) override { return tool::StatusStop(); }
    Status Close(CalculatorContext*) override {
        ++g_refusing_closes;
        return Status();
    }
};

TEST_F(PipelineGraphRun, ANodeThatRefusesToOpenFailsTheRun) {
    static CalculatorRegistration<RefusingToOpen> refusing("TestRefusingToOpen");
    const struct {
        const char* name;
        const char* streams;
    } cases[] = {{"sink", R"("input_stream": ["in"], "output_stream": [])"},
                 {"source", R"("input_stream": [], "output_stream": ["extra"])"}};
    for (const auto& c : cases) {
        std::string text = Chain(1);
        const std::string tail = "]}]}";
        ASSERT_EQ(text.substr(text.size() - tail.size()), tail);
        text.insert(text.size() - tail.size(), std::string(R"(, {"name": ")") + c.name +
                                                   R"(", "calculator": "TestRefusingToOpen", )" +
                                                   c.streams + "}");
        CalculatorGraph graph;
        ASSERT_TRUE(Make(&graph, text).ok()) << c.name;
        g_refusing_closes = 0;
        // The refusal is recorded while the run starts and ends the run.
        if (graph.StartRun({}).ok()) graph.CloseAllInputStreams();
        const Status st = graph.WaitUntilDone();
        EXPECT_FALSE(st.ok()) << c.name;
        EXPECT_NE(st.ToString().find("Calculator::Open() for node \""), std::string::npos) << st;
        EXPECT_NE(st.ToString().find("\" failed: open refused"), std::string::npos) << st;
        EXPECT_NE(st.ToString().find(std::string(" Open node: ") + c.name + " failed!\n"),
                  std::string::npos)
            << st;
        CalculatorNode* node = graph.FindNode(c.name);
        ASSERT_NE(node, nullptr) << c.name;
        EXPECT_FALSE(node->Closed()) << c.name;
        // A calculator that was never opened is not closed at the end of the run.
        EXPECT_EQ(g_refusing_closes.load(), 0) << c.name;
    }
}

// A sink of one input and no output is processed for every packet it is given.
std::atomic<int> g_sink_calls{0};
class CountingSink : public CalculatorBase {
public:
    static Status GetContract(CalculatorContract* cc) { return test::AnySides(cc); }
    Status Process(CalculatorContext*) override {
        ++g_sink_calls;
        return Status();
    }
};

TEST_F(PipelineGraphRun, ASinkIsProcessedForEachPacket) {
    static CalculatorRegistration<CountingSink> sink("TestCountingSink");
    g_sink_calls = 0;
    std::string text = Chain(1);
    const std::string tail = "]}]}";
    ASSERT_EQ(text.substr(text.size() - tail.size()), tail);
    text.insert(text.size() - tail.size(),
                R"(, {"name": "sink", "calculator": "TestCountingSink", "input_stream": ["in"],
                     "output_stream": []},
                     {"name": "lone", "calculator": "TestCountingSink", "input_stream": [],
                     "output_stream": []})");
    CalculatorGraph graph;
    ASSERT_TRUE(Make(&graph, text).ok());
    // A node with neither inputs nor outputs is no source: it is never run.
    ASSERT_NE(graph.FindNode("lone"), nullptr);
    EXPECT_FALSE(graph.FindNode("lone")->IsSource());
    // Without an output a node is named by its id and inputs.
    CalculatorNode* node = graph.FindNode("sink");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->DebugName(), "[sink, TestCountingSink with node ID: " +
                                     std::to_string(node->Id()) + " and input stream: <in>]");
    ASSERT_TRUE(graph.StartRun({}).ok());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(graph.AddPacketToInputStream("in", Frame(i)).ok());
    ASSERT_TRUE(graph.CloseAllInputStreams().ok());
    ASSERT_TRUE(graph.WaitUntilDone().ok());
    EXPECT_EQ(3, g_sink_calls.load());
}

// Records the input timestamp of its first call, then ends its data.
struct FirstStamp {
    int64_t value = -1;
    uint32_t epoch = 1;
    int calls = 0;
};
FirstStamp g_first_stamp;
class StampSource : public CalculatorBase {
public:
    static Status GetContract(CalculatorContract* cc) { return test::AnySides(cc); }
    Status Process(CalculatorContext* cc) override {
        if (g_first_stamp.calls++ == 0) {
            g_first_stamp.value = cc->InputTimestamp().Value();
            g_first_stamp.epoch = cc->InputTimestamp().epoch();
        }
        return tool::StatusStop();
    }
};

TEST_F(PipelineGraphRun, ASourceFirstSeesTimestampZero) {
    static CalculatorRegistration<StampSource> stamp("TestStampSource");
    g_first_stamp = FirstStamp();
    std::string text = Chain(1);
    text.insert(text.size() - 4,
                R"(, {"name": "stamp", "calculator": "TestStampSource", "input_stream": [], )"
                R"("output_stream": ["extra"]})");
    CalculatorGraph graph;
    ASSERT_TRUE(Make(&graph, text).ok());
    ASSERT_TRUE(graph.StartRun({}).ok());
    graph.CloseAllInputStreams();
    const Status st = graph.WaitUntilDone();
    EXPECT_TRUE(st.ok()) << st;
    EXPECT_EQ(g_first_stamp.calls, 1);
    EXPECT_EQ(g_first_stamp.value, 0);
    EXPECT_EQ(g_first_stamp.epoch, 0u);
}

// Asks for a required and an optional service; the graph provides neither.
class NeedsServices : public PassCalculator {
public:
    static Status GetContract(CalculatorContract* cc) {
        cc->ServiceRequests()["clock"].optional = false;
        cc->ServiceRequests()["spare"].optional = true;
        return test::AnySides(cc);
    }
};

TEST_F(PipelineGraphRun, AMissingRequiredServiceFailsTheRun) {
    static CalculatorRegistration<NeedsServices> needs("TestNeedsServices");
    std::string text = Chain(1);
    const std::string pass = R"("calculator": "TestPass")";
    const size_t at = text.find(pass);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, pass.size(), R"("calculator": "TestNeedsServices")");
    CalculatorGraph graph;
    ASSERT_TRUE(Make(&graph, text).ok());
    if (graph.StartRun({}).ok()) graph.CloseAllInputStreams();
    const Status st = graph.WaitUntilDone();
    EXPECT_EQ(st.code(), kInternal) << st;
    EXPECT_NE(st.ToString().find("required service 'clock' was not provided"), std::string::npos)
        << st;
    EXPECT_EQ(st.ToString().find("spare"), std::string::npos) << st;
}

// Asks only for an optional service, which the graph does not provide.
class WantsASpareService : public PassCalculator {
public:
    static Status GetContract(CalculatorContract* cc) {
        cc->ServiceRequests()["spare"].optional = true;
        return test::AnySides(cc);
    }
};

TEST_F(PipelineGraphRun, AMissingOptionalServiceLetsTheRunGoOn) {
    static CalculatorRegistration<WantsASpareService> wants("TestWantsASpareService");
    std::string text = Chain(1);
    const std::string pass = R"("calculator": "TestPass")";
    const size_t at = text.find(pass);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, pass.size(), R"("calculator": "TestWantsASpareService")");
    CalculatorGraph graph;
    ASSERT_TRUE(Make(&graph, text).ok());
    const Status started = graph.StartRun({});
    EXPECT_TRUE(started.ok()) << started;
    std::vector<int32_t> fed;
    if (started.ok()) {
        EXPECT_TRUE(FeedOne(graph, 1, &fed));
    }
    graph.CloseAllInputStreams();
    const Status st = graph.WaitUntilDone();
    EXPECT_TRUE(st.ok()) << st;
}

}  // namespace

namespace {

// A scheduler of its own, driven by hand for a graph that has one graph input stream and has not
// started a run: what the queues would report (busy, idle) is told to it directly.
class SchedulerByHand : public PipelineGraphRun {
protected:
    void SetUp() override {
        PipelineGraphRun::SetUp();
        ASSERT_TRUE(Make(&graph, Chain(1)).ok());
    }
    // The graph goes before the platform layer does.
    void TearDown() override {
        graph_.reset();
        PipelineGraphRun::TearDown();
    }
    std::unique_ptr<CalculatorGraph> graph_{new CalculatorGraph()};
    CalculatorGraph& graph = *graph_;
};

using State = internal::Scheduler;

TEST_F(SchedulerByHand, ARunEndsWhenTheInputsAreClosedAndEveryQueueIsIdle) {
    internal::Scheduler s(&graph);
    s.ResetForRun();
    Status st = s.WaitUntilDone();  // never started: fails at once
    EXPECT_FALSE(st.ok());
    EXPECT_NE(st.message().find("(state_)!=(STATE_NOT_STARTED)"), std::string::npos)
        << st.message();
    ASSERT_TRUE(s.SetNonDefaultExecutor("x", nullptr).ok());
    st = s.SetNonDefaultExecutor("x", nullptr);
    EXPECT_NE(
        st.message().find("SetNonDefaultExecutor must be called only once for the executor \"x\""),
        std::string::npos)
        << st.message();
    s.Start();
    EXPECT_EQ(s.GetState(), State::STATE_RUNNING);  // idle, but the graph input is open
    st = s.SetNonDefaultExecutor("y", nullptr);
    EXPECT_NE(st.message().find("must not be called after the scheduler has started"),
              std::string::npos)
        << st.message();
    s.QueueIdleStateChanged(false);  // two queues busy
    s.QueueIdleStateChanged(false);
    s.NoteAllGraphInputStreamsClosed();
    s.QueueIdleStateChanged(true);
    EXPECT_EQ(s.GetState(), State::STATE_RUNNING);  // one queue still busy
    s.QueueIdleStateChanged(true);
    EXPECT_EQ(s.GetState(), State::STATE_TERMINATED);
    EXPECT_TRUE(s.WaitUntilDone().ok());
    s.CleanupAfterRun();

    // The next run: an error recorded while a queue is busy ends it when that queue goes idle.
    s.ResetForRun();
    EXPECT_EQ(s.GetState(), State::STATE_NOT_STARTED);
    s.Start();
    s.QueueIdleStateChanged(false);
    s.Shared().has_error.store(true);
    s.NoteGraphInputPacketAdded();
    EXPECT_EQ(s.GetState(), State::STATE_RUNNING);
    test::LogCapture log;
    s.QueueIdleStateChanged(true);
    EXPECT_EQ(s.GetState(), State::STATE_TERMINATED);
    EXPECT_TRUE(
        log.Contains("HandleIdle: quitting   last state_:  1  shared_.has_error:  1  "
                     "sources_queue_.empty(): true  active_sources_.empty(): true"))
        << log.text();
    EXPECT_TRUE(s.WaitUntilDone().ok());
    s.CleanupAfterRun();
    EXPECT_FALSE(s.Shared().has_error.load());  // cleared for the next run
    // A run's start clears both flags itself, also when no clean-up ran before it.
    s.Shared().has_error.store(true);
    s.Shared().stopping.store(true);
    s.ResetForRun();
    EXPECT_FALSE(s.Shared().has_error.load());
    EXPECT_FALSE(s.Shared().stopping.load());
}

// An executor that only stands for itself: the queue it belongs to is what is looked at.
class IdleExecutor : public Executor {
public:
    void Schedule(Task) override {}
    Status Debug(int, const char* const*) override { return Status(); }
};

// A node that names no executor takes the default queue when that has one, else the queue of the
// smallest executor name; one that names an executor takes that queue.
TEST_F(SchedulerByHand, NodesWithoutAnExecutorNameTakeTheDefaultOrTheFirstNamedQueue) {
    IdleExecutor a, b, main;
    CalculatorNode plain;
    {
        internal::Scheduler s(&graph);
        ASSERT_TRUE(s.SetNonDefaultExecutor("b", &b).ok());
        ASSERT_TRUE(s.SetNonDefaultExecutor("a", &a).ok());
        s.AssignNodeToSchedulerQueue(&plain);
        ASSERT_NE(plain.GetSchedulerQueue(), nullptr);
        EXPECT_EQ(plain.GetSchedulerQueue()->GetExecutor(), &a);
    }
    {
        internal::Scheduler s(&graph);
        s.SetExecutor(&main);
        ASSERT_TRUE(s.SetNonDefaultExecutor("a", &a).ok());
        s.AssignNodeToSchedulerQueue(&plain);
        EXPECT_EQ(plain.GetSchedulerQueue()->GetExecutor(), &main);
    }
}

// Tasks for the application thread wait until a thread waits on the scheduler; they run in that
// thread, in their order, each with an empty name. A feeder waiting for an unthrottling runs them
// too, and goes on once a task has lifted the throttling.
TEST_F(SchedulerByHand, ApplicationThreadTasksRunInTheWaitingThreadInOrder) {
    internal::Scheduler s(&graph);
    s.ResetForRun();
    s.Start();
    std::vector<std::string> seen;
    std::set<std::thread::id> threads;
    auto note = [&](const std::string& what, TaskName& name) {
        seen.push_back(what + ":" + name.str());
        threads.insert(std::this_thread::get_id());
        name = "written";
    };
    s.NoteGraphInputStreamThrottled();
    s.AddApplicationThreadTask([&](TaskName& n) { note("a", n); });
    s.AddApplicationThreadTask([&](TaskName& n) {
        note("b", n);
        s.NoteGraphInputStreamUnthrottled();
        s.WakeGraphInputWaiters();
    });
    s.AddApplicationThreadTask([&](TaskName& n) { note("c", n); });
    EXPECT_TRUE(seen.empty());  // nobody waits yet
    std::mutex secondary;
    secondary.lock();
    s.WaitUntilGraphInputStreamUnthrottled(&secondary);
    EXPECT_FALSE(secondary.try_lock());  // held again on return
    secondary.unlock();
    EXPECT_EQ(seen, (std::vector<std::string>{"a:", "b:"}));
    s.AddApplicationThreadTask([&](TaskName& n) {
        note("d", n);
        s.NoteAllGraphInputStreamsClosed();
    });
    EXPECT_TRUE(s.WaitUntilDone().ok());
    EXPECT_EQ(seen, (std::vector<std::string>{"a:", "b:", "c:", "d:"}));
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    // A terminated scheduler keeps no feeder waiting.
    secondary.lock();
    s.NoteGraphInputStreamThrottled();
    s.WaitUntilGraphInputStreamUnthrottled(&secondary);
    secondary.unlock();
    s.CleanupAfterRun();
}

// A feeder asleep on a throttled graph input is woken by the unthrottling alone.
TEST_F(SchedulerByHand, AnUnthrottlingWakesTheFeederAsleepOnIt) {
    internal::Scheduler s(&graph);
    s.ResetForRun();
    s.Start();
    s.NoteGraphInputStreamThrottled();
    std::mutex secondary;
    auto feeder = std::async(std::launch::async, [&] {
        std::lock_guard<std::mutex> lock(secondary);
        s.WaitUntilGraphInputStreamUnthrottled(&secondary);
    });
    // Give the feeder time to fall asleep: one that comes later sees the new serial at once.
    EXPECT_EQ(std::future_status::timeout, feeder.wait_for(std::chrono::milliseconds(100)));
    s.NoteGraphInputStreamUnthrottled();
    s.WakeGraphInputWaiters();
    EXPECT_EQ(std::future_status::ready, feeder.wait_for(std::chrono::seconds(10)));
    s.NoteAllGraphInputStreamsClosed();  // ends the run, and with it any wait still going on
    feeder.wait();
    EXPECT_TRUE(s.WaitUntilDone().ok());
    s.CleanupAfterRun();
}

// A scheduler dropped while it runs cancels the run (a Cancelled error for its graph) and waits
// for the end, running the application thread's tasks meanwhile: here the task that ends it.
TEST_F(SchedulerByHand, DroppedWhileRunningItCancelsAndWaitsForTheEnd) {
    bool ended = false;
    {
        internal::Scheduler s(&graph);
        s.ResetForRun();
        s.Start();
        s.AddApplicationThreadTask([&](TaskName&) {
            EXPECT_EQ(s.GetState(), State::STATE_CANCELLING);
            s.NoteAllGraphInputStreamsClosed();
            ended = s.GetState() == State::STATE_TERMINATED;
        });
    }
    EXPECT_TRUE(ended);
    Status errors;
    ASSERT_TRUE(graph.GetCombinedErrors("run", &errors));
    EXPECT_EQ(errors.code(), kCancelled) << errors.ToString();
}

}  // namespace

namespace {

// Counts every call the node makes into it.
class CallCounter : public CalculatorBase {
public:
    static std::atomic<int> opens, processes, closes;
    static Status GetContract(CalculatorContract* cc) { return test::AnySides(cc); }
    Status Open(CalculatorContext*) override {
        ++opens;
        return Status();
    }
    Status Process(CalculatorContext*) override {
        ++processes;
        return Status(kInternal, "a node without streams has nothing to process");
    }
    Status Close(CalculatorContext*) override {
        ++closes;
        return Status();
    }
};
std::atomic<int> CallCounter::opens{0}, CallCounter::processes{0}, CallCounter::closes{0};

}  // namespace

// A node with neither inputs nor outputs is opened, processed and closed without its calculator,
// and every step answers OK.
TEST_F(PipelineGraphRun, ANodeWithoutStreamsNeverCallsItsCalculator) {
    static CalculatorRegistration<CallCounter> counter("TestCallCounter");
    CallCounter::opens = CallCounter::processes = CallCounter::closes = 0;
    CalculatorGraph graph;
    std::string text = Chain(1);
    text.insert(text.size() - 4,
                R"(, {"name": "idle", "calculator": "TestCallCounter", "input_stream": [], )"
                R"("output_stream": []})");
    const Status made = Make(&graph, text);
    ASSERT_TRUE(made.ok()) << made << "\n" << text;
    CalculatorNode* node = graph.FindNode("idle");
    ASSERT_NE(node, nullptr);
    ASSERT_FALSE(node->IsSource());
    ASSERT_TRUE(graph.StartRun({}).ok());
    CalculatorContext* cc = node->ContextManager().GetDefaultCalculatorContext();
    CalculatorContextManager::PushInputTimestampToContext(cc, Timestamp(5, 0));
    const Status processed = node->ProcessNode(cc);  // which also clears the invocation's inputs
    EXPECT_TRUE(processed.ok()) << processed;
    graph.CloseAllInputStreams();
    const Status run = graph.WaitUntilDone();
    EXPECT_TRUE(run.ok()) << run;
    EXPECT_EQ(CallCounter::opens, 0);
    EXPECT_EQ(CallCounter::processes, 0);
    EXPECT_EQ(CallCounter::closes, 0);
}
