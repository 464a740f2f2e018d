#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/ids/pipeline/CalculatorBase.h"
#include "plugins/ids/pipeline/CalculatorContext.h"
#include "plugins/ids/pipeline/GraphOutputStream.h"
#include "plugins/ids/pipeline/InOrderOutputStreamHandler.h"
#include "plugins/ids/pipeline/test/LogCapture.h"
#include "plugins/ids/pipeline/test/TestPolicies.h"

using namespace zvpipe;

namespace {

Packet P(int64_t ts, uint64_t batch_id = 0, uint32_t batch_num = 1) {
    return Adopt(new OperatorIO()).SetTimestamp(ts, 0).SetBatchId(batch_id).SetBatchNum(batch_num);
}

std::shared_ptr<tool::TagMap> Map(std::vector<std::string> names) {
    return tool::TagMap::Create(names).value();
}

// One node: producer output manager -> node handler (one input "a") with its contexts.
struct Node {
    GraphConfig_Node config;
    CalculatorState state{"n", 0, "Calc", config};
    CalculatorContextManager contexts;
    InputStreamManager managers[2];
    std::unique_ptr<test::SyncAllPolicy> in;
    std::vector<CalculatorContext*> scheduled;
    std::vector<Status> errors;
    int notified = 0;

    explicit Node(std::vector<std::string> inputs, bool parallel = false) {
        auto map = Map(inputs);
        contexts.Initialize(&state, map, Map({}), parallel);
        in.reset(new test::SyncAllPolicy(map, &contexts, ZvPipeOptions(), parallel));
        for (size_t i = 0; i < inputs.size(); ++i)
            managers[i].Initialize(inputs[i], nullptr, false);
        in->InitializeInputStreamManagers(managers);
        EXPECT_TRUE(contexts
                        .PrepareForRun([this](CalculatorContext* c) {
                            return in->SetupInputShards(&c->Inputs());
                        })
                        .ok());
        in->SetNodeName("n");
        in->PrepareForRun(
            nullptr, [this] { ++notified; },
            [this](CalculatorContext* c) { scheduled.push_back(c); },
            [this](Status s) { errors.push_back(s); });
        in->SetQueueSizeCallbacks([](InputStreamManager*, bool*) {},
                                  [](InputStreamManager*, bool*) {});
    }
    void Sizes(int min, int max) {
        auto& op = contexts.GetDefaultCalculatorContext()->GetOperatorOptions();
        op->min_frame_size = min;
        op->frame_size = max;
    }
};

TEST(InputStreamHandler, SchedulesWithinAllowanceAndClosesOnce) {
    Node node({"a", "b"});
    EXPECT_EQ(node.in->DebugStreamNames(), "input streams: <a,b>");
    Timestamp bound;
    EXPECT_FALSE(node.in->ScheduleInvocations(0, &bound));
    for (int t = 1; t <= 3; ++t) {
        node.in->AddPackets(0, {P(t)}, -1);
        node.in->AddPackets(1, {P(t)}, -1);
    }
    EXPECT_EQ(node.notified, 6);
    EXPECT_TRUE(node.in->ScheduleInvocations(1, &bound));
    EXPECT_EQ(bound.Value(), 0);
    ASSERT_EQ(node.scheduled.size(), 1u);
    CalculatorContext* ctx = node.scheduled[0];
    EXPECT_EQ(ctx->InputTimestamp().Value(), 1);
    EXPECT_EQ(ctx->Inputs().Get(1).Value().stamp().Value(), 1);
    // Each shard of the set is named after its own stream, as the shard tables print it.
    EXPECT_EQ(ctx->Inputs().Get(0).Name(), "a");
    EXPECT_EQ(ctx->Inputs().Get(1).Name(), "b");
    node.in->ClearCurrentInputs(ctx);
    EXPECT_EQ(ctx->NumberOfTimestamps(), 0u);
    EXPECT_FALSE(ctx->Inputs().Get(0).Value().HasPayload());
    EXPECT_EQ(ctx->Inputs().Get(0).ClearCount(), 1);
    // Allowance 2 with two sets left: two invocations, no third pass.
    EXPECT_TRUE(node.in->ScheduleInvocations(2, &bound));
    EXPECT_EQ(node.scheduled.size(), 3u);
    EXPECT_EQ(node.in->Counters().schedule_count, 3u);
    ctx->ClearInputTimestamp();
    node.in->CloseInputStreams();
    for (auto& s : ctx->Inputs()) {
        s.ClearFrontPacket();
        s.ClearFrontPacket();
    }
    EXPECT_TRUE(node.in->ScheduleInvocations(1, &bound));
    EXPECT_FALSE(node.in->ScheduleInvocations(1, &bound));  // closing is scheduled once per run
    EXPECT_EQ(node.scheduled.back()->InputTimestamp().DebugString(), "Timestamp::Done()");
    EXPECT_EQ(node.in->Counters().close_count, 2u);
}

// A node without inputs runs its default context on every call, whatever the allowance.
TEST(InputStreamHandler, ASourceRunsItsDefaultContextOnEveryCall) {
    Node node({});
    EXPECT_EQ(node.in->DebugStreamNames(), "no input streams");
    Timestamp bound(5, 0);
    EXPECT_TRUE(node.in->ScheduleInvocations(0, &bound));
    EXPECT_EQ(bound.Value(), 0);
    EXPECT_TRUE(node.in->ScheduleInvocations(3, &bound));
    ASSERT_EQ(node.scheduled.size(), 2u);
    EXPECT_EQ(node.scheduled[0], node.contexts.GetDefaultCalculatorContext());
    EXPECT_EQ(node.scheduled[1], node.contexts.GetDefaultCalculatorContext());
    const ScheduleCounters c = node.in->Counters();
    EXPECT_EQ(c.callback_count, 2u);
    EXPECT_EQ(c.schedule_count + c.ready_count + c.not_ready_count, 0u);
}

// Batch counting is switched on in the managers by the node's "input_batch"; a node without it
// leaves the managers as they are.
TEST(InputStreamHandler, InputBatchSwitchesBatchCountingOnOnly) {
    Node node({"a"});
    node.in->SetInputBatch(false);
    node.in->AddPackets(0, {P(1, 7)}, -1);
    EXPECT_EQ(node.managers[0].BatchTimestamp(7).Value(), Timestamp::Done().Value());
    node.in->SetInputBatch(true);
    node.in->AddPackets(0, {P(2, 8)}, -1);
    EXPECT_EQ(node.managers[0].BatchTimestamp(8).Value(), 2);
    node.in->SetInputBatch(false);  // stays on
    node.in->AddPackets(0, {P(3, 9)}, -1);
    EXPECT_EQ(node.managers[0].BatchTimestamp(9).Value(), 3);
}

// The console's queue rows: the queued count in the high word, the limit in the low one.
TEST(InputStreamHandler, QueueSizeRowsPackTheCountAboveTheLimit) {
    Node node({"a", "b"});
    node.in->SetQueueSizes(5);
    node.in->SetQueueSize(1, 7);
    node.in->AddPackets(0, {P(1), P(2), P(3)}, -1);
    const auto rows = node.in->QueueSizeInfo();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, "n_a");
    EXPECT_EQ(rows[0].second, (std::vector<uint64_t>{(uint64_t{3} << 32) | 5u}));
    EXPECT_EQ(rows[1].first, "n_b");
    EXPECT_EQ(rows[1].second, (std::vector<uint64_t>{7u}));
}

TEST(InputStreamHandler, BatchesGatherAndRollBack) {
    Node node({"a"});
    node.in->complete_sets = false;
    node.Sizes(2, 3);
    Timestamp bound;
    node.in->AddPackets(0, {P(1), P(2)}, -1);
    EXPECT_TRUE(node.in->ScheduleInvocations(1, &bound));
    ASSERT_EQ(node.scheduled.size(), 1u);
    EXPECT_EQ(node.scheduled[0]->NumberOfTimestamps(), 2u);
    // Two sets gathered while waiting, then not ready: the two go as one batch.
    const ScheduleCounters c = node.in->Counters();
    EXPECT_EQ(std::vector<uint64_t>({c.callback_count, c.not_ready_count, c.ready_count,
                                     c.close_count, c.wait_count, c.schedule_count}),
              std::vector<uint64_t>({1, 1, 2, 0, 2, 1}));
    EXPECT_EQ(std::make_pair(c.min_frame_size, c.max_frame_size), std::make_pair(2, 3));
    node.in->ClearCurrentInputs(node.scheduled[0]);
    node.scheduled[0]->Inputs().Get(0).ClearFrontPacket();

    node.in->AddPackets(0, {P(3)}, -1);
    EXPECT_FALSE(node.in->ScheduleInvocations(1, &bound));  // one below the minimum: handed back
    EXPECT_EQ(node.managers[0].QueueSize(), 1);
    EXPECT_EQ(node.scheduled[0]->NumberOfTimestamps(), 0u);
    node.in->AddPackets(0, {P(4), P(5)}, -1);
    EXPECT_TRUE(node.in->ScheduleInvocations(1, &bound));  // three: a full batch
    EXPECT_EQ(node.scheduled.back()->NumberOfTimestamps(), 3u);
}

// A new run starts its counts from zero and keeps the batch sizes in force; a single input is
// named on its own.
TEST(InputStreamHandler, NewRunResetsCountsButKeepsBatchSizes) {
    Node node({"a"});
    EXPECT_EQ(node.in->DebugStreamNames(), "input stream: <a>");
    EXPECT_FALSE(node.in->SetupInputShards(nullptr).ok());
    node.Sizes(2, 3);
    Timestamp bound;
    node.in->AddPackets(0, {P(1)}, -1);
    EXPECT_TRUE(node.in->ScheduleInvocations(1, &bound));
    node.in->PrepareForRun(
        nullptr, [] {}, [](CalculatorContext*) {}, [](Status) {});
    const ScheduleCounters c = node.in->Counters();
    EXPECT_EQ(c.callback_count + c.ready_count + c.not_ready_count + c.wait_count, 0u);
    EXPECT_EQ(std::make_pair(c.min_frame_size, c.max_frame_size), std::make_pair(2, 3));
}

// A node that runs in parallel closes only once none of its invocations is still in flight.
TEST(InputStreamHandler, CloseWaitsForTheContextsInFlight) {
    Node node({"a"}, /*parallel=*/true);
    Timestamp bound;
    node.in->AddPackets(0, {P(1)}, -1);
    ASSERT_TRUE(node.in->ScheduleInvocations(1, &bound));
    ASSERT_EQ(node.scheduled.size(), 1u);
    node.in->CloseInputStreams();
    EXPECT_FALSE(node.in->ScheduleInvocations(1, &bound));
    EXPECT_EQ(node.scheduled.size(), 1u);
    node.in->ClearCurrentInputs(node.scheduled[0]);
    node.contexts.RetireFrontContext();
    EXPECT_TRUE(node.in->ScheduleInvocations(1, &bound));
    ASSERT_EQ(node.scheduled.size(), 2u);
    EXPECT_EQ(node.scheduled[1]->InputTimestamp().DebugString(), "Timestamp::Done()");
}

TEST(InputStreamHandler, BatchSizeOutOfLimitsIsReportedNotFatal) {
    Node node({"a"}, /*parallel=*/true);
    EXPECT_FALSE(node.in->SetMaxBatchSize(2));
    EXPECT_TRUE(node.in->SetMinBatchSize(0));
    EXPECT_TRUE(node.in->SetMinBatchSize(1));
    EXPECT_FALSE(node.in->SetMinBatchSize(2));
    ASSERT_EQ(node.errors.size(), 2u);
    EXPECT_NE(node.errors[0].message().find("Batching cannot be combined with parallel execution."),
              std::string::npos);
    EXPECT_NE(
        node.errors[1].message().find("MinBatching cannot be combined with parallel execution."),
        std::string::npos);
    EXPECT_EQ(node.in->Counters().max_frame_size, 1);
    // A node that does not run in parallel takes any size within the limits.
    Node serial({"a"});
    EXPECT_TRUE(serial.in->SetMaxBatchSize(3));
    EXPECT_TRUE(serial.in->SetMinBatchSize(2));
    EXPECT_FALSE(serial.in->SetMaxBatchSize(0));
    EXPECT_FALSE(serial.in->SetMinBatchSize(-1));
    // The lowest sizes within the limits are taken back after larger ones.
    EXPECT_TRUE(serial.in->SetMaxBatchSize(1));
    EXPECT_TRUE(serial.in->SetMinBatchSize(0));
    ASSERT_EQ(serial.errors.size(), 2u);
    EXPECT_NE(serial.errors[0].message().find("Batch size has to be greater than or equal to 1."),
              std::string::npos);
    EXPECT_NE(
        serial.errors[1].message().find("Min Batch size has to be greater than or equal to 0."),
        std::string::npos);
}

// A policy that answers from a script, one step per pass (readiness and the three fill outputs),
// and is not ready once the script is spent.
class ScriptedPolicy : public InputStreamHandler {
public:
    using InputStreamHandler::InputStreamHandler;
    struct Step {
        NodeReadiness readiness;
        bool filled, popped, complete;
    };
    std::vector<Step> script;
    size_t asked = 0;
    int restored = 0;

protected:
    NodeReadiness GetNodeReadiness(Timestamp* ts) override {
        const size_t step = asked++;
        if (step >= script.size()) return NodeReadiness::kNotReady;
        *ts = Timestamp(static_cast<int64_t>(step + 1), 0);
        return script[step].readiness;
    }
    void FillInputSet(Timestamp, InputStreamShardSet*, bool* filled, bool* popped,
                      bool* complete) override {
        const Step& step = script[asked - 1];
        *filled = step.filled;
        *popped = step.popped;
        *complete = step.complete;
    }
    void RestoreInputSet(InputStreamShardSet*) override { ++restored; }
    void PrepareSchedule() override {}
};

// What one scheduling call makes of the policy's answers: which contexts go to the scheduler
// (by their number of timestamps), what is handed back, and where the call stops.
TEST(InputStreamHandler, ScheduleInvocationsFollowsThePolicysAnswers) {
    const auto kReady = NodeReadiness::kReady;
    const auto kNot = NodeReadiness::kNotReady;
    struct Case {
        const char* what;
        int min, max, allowance;
        std::vector<ScriptedPolicy::Step> script;
        std::vector<size_t> scheduled;  // timestamps of each scheduled context
        bool result;
        size_t asked;
        int restored;
    } cases[] = {
        {"a scheduled set is not handed over again when the node then is not ready",
         1,
         1,
         2,
         {{kReady, true, true, true}},
         {1},
         true,
         2,
         0},
        {"a complete set without packets is dropped and ends the call",
         1,
         1,
         2,
         {{kReady, false, true, true}, {kReady, true, true, true}},
         {},
         false,
         1,
         0},
        {"a set behind a gathered one that is neither complete nor popped runs it at once",
         1,
         3,
         2,
         {{kReady, true, true, false}, {kReady, false, false, false}},
         {1},
         true,
         3,
         0},
        {"a full batch goes at once",
         2,
         2,
         1,
         {{kReady, true, true, false}, {kReady, true, true, false}, {kReady, true, true, true}},
         {2},
         true,
         2,
         0},
        {"a batch below the minimum is handed back when the node is not ready",
         2,
         3,
         1,
         {{kReady, true, true, false}, {kNot, false, false, false}},
         {},
         false,
         2,
         1},
        {"a batch handed over when the node is not ready is not handed over again",
         1,
         3,
         2,
         {{kReady, true, true, false}},
         {1},
         true,
         3,
         0},
        {"a full batch handed over is not handed over again when the node is not ready",
         2,
         2,
         2,
         {{kReady, true, true, false}, {kReady, true, true, false}},
         {2},
         true,
         3,
         0},
        {"a batch run after a complete set without packets is not handed over again",
         1,
         3,
         2,
         {{kReady, true, true, false}, {kReady, false, true, true}},
         {1},
         true,
         3,
         0},
        {"not ready at once leaves nothing to do",
         1,
         1,
         3,
         {{kNot, false, false, false}},
         {},
         false,
         1,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GraphConfig_Node config;
        CalculatorState state{"n", 0, "Calc", config};
        CalculatorContextManager contexts;
        auto map = Map({"a"});
        contexts.Initialize(&state, map, Map({}), false);
        ScriptedPolicy policy(map, &contexts, ZvPipeOptions(), false);
        InputStreamManager manager;
        manager.Initialize("a", nullptr, false);
        policy.InitializeInputStreamManagers(&manager);
        ASSERT_TRUE(contexts
                        .PrepareForRun([&policy](CalculatorContext* cc) {
                            return policy.SetupInputShards(&cc->Inputs());
                        })
                        .ok());
        std::vector<size_t> scheduled;
        policy.PrepareForRun(
            nullptr, [] {},
            [&scheduled](CalculatorContext* cc) { scheduled.push_back(cc->NumberOfTimestamps()); },
            [](Status) {});
        auto& op = contexts.GetDefaultCalculatorContext()->GetOperatorOptions();
        op->min_frame_size = c.min;
        op->frame_size = c.max;
        policy.script = c.script;
        Timestamp bound;
        EXPECT_EQ(policy.ScheduleInvocations(c.allowance, &bound), c.result);
        EXPECT_EQ(scheduled, c.scheduled);
        EXPECT_EQ(policy.asked, c.asked);
        EXPECT_EQ(policy.restored, c.restored);
    }
}

TEST(OutputStreamManager, DeliversToMirrorsRestampsAndCloses) {
    Node a({"x"}), b({"x"});
    OutputStreamManager m;
    PacketType any;
    any.SetAny();
    m.Initialize("out", &any);
    m.AddMirror(a.in.get(), 0, 5);
    m.AddMirror(b.in.get(), 0, 6);
    m.SetMaxQueueSize(3);
    EXPECT_EQ(a.managers[0].MaxQueueSize(), 3);
    EXPECT_EQ(b.managers[0].MaxQueueSize(), 3);
    m.SetMaxQueueSize(-1);
    // A new run starts with the stream's flags off and no header.
    m.Spec()->locked_intro_data = true;
    m.Spec()->offset_enabled = true;
    m.Spec()->header = P(1);
    std::vector<Status> errors;
    m.PrepareForRun([&errors](const Status& s) { errors.push_back(s); });
    EXPECT_FALSE(m.Spec()->locked_intro_data);
    EXPECT_FALSE(m.Spec()->offset_enabled);
    EXPECT_FALSE(m.Spec()->header.HasPayload());
    OutputStreamShard shard;
    shard.SetSpec(m.Spec());
    m.PrepareShard(&shard);
    m.EnableUniqueTimestamps(true);
    Packet pa = P(1, 7, 2), pb = P(1), pc = P(1, 9, 3), pd = P(1, 5, 1);
    for (Packet* p : {&pa, &pb, &pc, &pd}) shard.AddPacket(*p);
    EXPECT_EQ(pa.UseCount(), 2);
    const Timestamp before = Timestamp::NextUnique();
    m.PropagateUpdatesToMirrors(Timestamp(0, 0), &shard);
    const Timestamp after = Timestamp::NextUnique();
    EXPECT_TRUE(shard.OutputQueue().empty());
    EXPECT_EQ(pa.UseCount(), 3);  // one copy per mirror, the shard's own released
    ASSERT_EQ(a.managers[0].QueueSize(), 4);
    // A and C share one stamp, B and D draw their own, in queue order.
    std::vector<Packet> got;
    while (a.managers[0].QueueSize() > 0) {
        bool empty;
        const Timestamp t = a.managers[0].MinTimestampOrBound(&empty);
        int d;
        bool done;
        got.push_back(a.managers[0].PopPacketAtTimestamp(t, &d, &done));
    }
    ASSERT_EQ(got.size(), 4u);
    // Drain order is by stamp; the two batched packets share theirs.
    int shared = 0;
    for (size_t i = 0; i + 1 < got.size(); ++i)
        if (got[i].stamp().Value() == got[i + 1].stamp().Value()) ++shared;
    EXPECT_EQ(shared, 1);
    // Every stamp is freshly drawn, the shared one first (A comes first in the queue).
    for (const Packet& p : got) {
        EXPECT_GT(p.stamp().Value(), before.Value());
        EXPECT_LT(p.stamp().Value(), after.Value());
    }
    EXPECT_EQ(got[0].stamp().Value(), got[1].stamp().Value());
    m.Close();
    m.Close();
    EXPECT_EQ(b.managers[0].NextTimestampBound().DebugString(), "Timestamp::Done()");
    EXPECT_TRUE(errors.empty());
}

// A downstream input that only records what a delivery hands it.
class DeliveryProbe : public test::SyncAllPolicy {
public:
    using test::SyncAllPolicy::SyncAllPolicy;
    struct Call {
        bool moved;
        int32_t id;
        int stream_index;
        size_t count;
        long use_count;  // references to the first packet while the call runs
    };
    std::vector<Call> calls;
    void AddPackets(int32_t id, const std::vector<Packet>& packets, int stream_index) override {
        calls.push_back({false, id, stream_index, packets.size(), packets[0].UseCount()});
    }
    void MovePackets(int32_t id, std::vector<Packet>* packets, int stream_index) override {
        calls.push_back({true, id, stream_index, packets->size(), (*packets)[0].UseCount()});
    }
};

// Every mirror, in the order added, gets the queue with its own input id and graph-wide index;
// only the last one takes the packets over, so the stream holds no reference of its own then.
TEST(OutputStreamManager, TheLastMirrorTakesThePacketsOverWithItsIndex) {
    Node host({"x"});
    DeliveryProbe first(Map({"x"}), &host.contexts, ZvPipeOptions(), false);
    DeliveryProbe last(Map({"x"}), &host.contexts, ZvPipeOptions(), false);
    OutputStreamManager m;
    ASSERT_TRUE(m.Initialize("out", nullptr).ok());
    m.AddMirror(&first, 2, 5);
    m.AddMirror(&last, 3, 6);
    OutputStreamShard shard;
    shard.SetSpec(m.Spec());
    m.PrepareForRun([](const Status&) {});
    m.PrepareShard(&shard);
    Packet a = P(1), b = P(2);
    shard.AddPacket(a);
    shard.AddPacket(b);
    m.PropagateUpdatesToMirrors(Timestamp(0, 0), &shard);
    ASSERT_EQ(first.calls.size(), 1u);
    ASSERT_EQ(last.calls.size(), 1u);
    EXPECT_FALSE(first.calls[0].moved);
    EXPECT_EQ(first.calls[0].id, 2);
    EXPECT_EQ(first.calls[0].stream_index, 5);
    EXPECT_EQ(first.calls[0].count, 2u);
    EXPECT_EQ(first.calls[0].use_count, 3);  // the test's, the shard's and the copy handed over
    EXPECT_TRUE(last.calls[0].moved);
    EXPECT_EQ(last.calls[0].id, 3);
    EXPECT_EQ(last.calls[0].stream_index, 6);
    EXPECT_EQ(last.calls[0].count, 2u);
    EXPECT_EQ(last.calls[0].use_count, 2);  // the test's and the one taken over
    EXPECT_EQ(a.UseCount(), 1);
}

// The node's debug name takes its first output's name: empty without outputs or before binding.
TEST(OutputStreamHandler, FirstOutputNameIsEmptyWithoutABoundOutput) {
    Node node({"a"});
    InOrderOutputStreamHandler none(Map({}), &node.contexts, ZvPipeOptions(), false);
    EXPECT_EQ(none.FirstOutputName(), "");
    OutputStreamManager managers[2];
    ASSERT_TRUE(managers[0].Initialize("x", nullptr).ok());
    ASSERT_TRUE(managers[1].Initialize("y", nullptr).ok());
    InOrderOutputStreamHandler two(Map({"x", "y"}), &node.contexts, ZvPipeOptions(), false);
    EXPECT_EQ(two.FirstOutputName(), "");
    ASSERT_TRUE(two.BindOutputStreamManagers(managers).ok());
    EXPECT_EQ(two.FirstOutputName(), "x");
}

// A node's output side through its invocations and into the next run: each output's packets
// reach the mirror of that output; an output the calculator closed closes its stream, so later
// invocations find its shard closed and the bypass path no longer reaches it; a new run opens it
// again, and the close at the end delivers what was left before it closes.
TEST(OutputStreamHandler, InvocationsDeliverCloseAndANewRunReopens) {
    Node down({"x", "y"});
    GraphConfig_Node config;
    CalculatorState state{"p", 0, "Calc", config};
    CalculatorContextManager contexts;
    contexts.Initialize(&state, Map({}), Map({"x", "y"}), false);
    InOrderOutputStreamHandler out(Map({"x", "y"}), &contexts, ZvPipeOptions(), false);
    OutputStreamManager managers[2];
    ASSERT_TRUE(managers[0].Initialize("x", nullptr).ok());
    ASSERT_TRUE(managers[1].Initialize("y", nullptr).ok());
    managers[0].AddMirror(down.in.get(), 0, 0);
    managers[1].AddMirror(down.in.get(), 1, 1);
    ASSERT_TRUE(out.BindOutputStreamManagers(managers).ok());
    ASSERT_TRUE(contexts
                    .PrepareForRun([&out](CalculatorContext* cc) {
                        return out.SetupOutputShards(&cc->Outputs());
                    })
                    .ok());
    std::vector<Status> errors;
    auto new_run = [&] { out.PrepareForRun([&errors](const Status& s) { errors.push_back(s); }); };
    auto queued = [&](int id) { return down.managers[id].QueueSize(); };
    OutputStreamShardSet& shards = contexts.GetDefaultCalculatorContext()->Outputs();

    new_run();
    out.PrepareOutputs(Timestamp(1, 0), &shards);
    shards.Get(0).AddPacket(P(1));
    shards.Get(1).AddPacket(P(1));
    shards.Get(1).AddPacket(P(2));
    shards.Get(0).Close();
    out.PostProcess(Timestamp(1, 0));
    EXPECT_EQ(queued(0), 1);
    EXPECT_EQ(queued(1), 2);
    EXPECT_TRUE(managers[0].IsClosed());
    EXPECT_FALSE(managers[1].IsClosed());
    EXPECT_EQ(down.managers[0].NextTimestampBound().DebugString(), "Timestamp::Done()");
    // An invocation's bound is always the timestamp 0: bounds do not travel downstream.
    EXPECT_EQ(managers[1].NextTimestampBound().Value(), 0);

    out.PrepareOutputs(Timestamp(2, 0), &shards);
    EXPECT_TRUE(shards.Get(0).IsClosed());
    EXPECT_FALSE(shards.Get(1).IsClosed());
    shards.Get(1).AddPacket(P(3));
    out.PostProcess(Timestamp(2, 0));
    out.ForwardPacket(P(4));
    EXPECT_EQ(queued(0), 1);
    EXPECT_EQ(queued(1), 4);
    // The closed output was skipped: its bound stays at the end.
    EXPECT_EQ(managers[0].NextTimestampBound().DebugString(), "Timestamp::Done()");
    EXPECT_TRUE(errors.empty());

    new_run();
    out.PrepareOutputs(Timestamp::Unstarted(), &shards);
    EXPECT_FALSE(shards.Get(0).IsClosed());
    shards.Get(0).AddPacket(P(5));
    EXPECT_TRUE(errors.empty());
    out.Close(&shards);
    EXPECT_EQ(queued(0), 2);
    EXPECT_TRUE(managers[0].IsClosed());
    EXPECT_TRUE(managers[1].IsClosed());
}

// An output policy that records what reaches its loop and plays a given state while it runs.
class ProbeOutputs : public OutputStreamHandler {
public:
    using OutputStreamHandler::OutputStreamHandler;
    int loops = 0;
    std::vector<int64_t> completed;
    Timestamp bound{0, 0};
    PropagationState leave_in = kIdle;
    PropagationState State() {
        std::lock_guard<std::mutex> lock(timestamp_mutex_);
        return propagation_state_;
    }
    void SetState(PropagationState s) {
        std::lock_guard<std::mutex> lock(timestamp_mutex_);
        propagation_state_ = s;
    }

protected:
    void PropagationLoop(std::unique_lock<std::mutex>&) override {
        ++loops;
        completed.clear();
        for (const auto& t : completed_timestamps_) completed.push_back(t.Value());
        bound = task_timestamp_bound_;
        propagation_state_ = leave_in;
    }
};

// A parallel node's finished invocations and task bounds start the loop only when it is idle,
// mark a bound-propagating loop for another turn, and are kept once per timestamp value.
TEST(OutputStreamHandler, ParallelCompletionsAndBoundsWakeTheLoop) {
    GraphConfig_Node config;
    CalculatorState state{"p", 0, "Calc", config};
    CalculatorContextManager contexts;
    contexts.Initialize(&state, Map({}), Map({"x"}), true);
    ProbeOutputs out(Map({"x"}), &contexts, ZvPipeOptions(), true);
    OutputStreamManager manager;
    ASSERT_TRUE(manager.Initialize("x", nullptr).ok());
    ASSERT_TRUE(out.BindOutputStreamManagers(&manager).ok());
    out.PrepareForRun([](const Status&) {});
    test::LogCapture log;
    out.PostProcess(Timestamp(4, 0));
    EXPECT_TRUE(log.Contains("Don't Support parallel of same node!"));
    out.PostProcess(Timestamp(4, 1));  // the same value of another epoch word is held once
    EXPECT_EQ(out.loops, 2);
    EXPECT_EQ(out.completed, (std::vector<int64_t>{4}));

    out.UpdateTaskTimestampBound(Timestamp(6, 0));
    EXPECT_EQ(out.loops, 3);
    EXPECT_EQ(out.bound.Value(), 6);
    out.UpdateTaskTimestampBound(Timestamp(6, 1));  // same value: ignored
    EXPECT_EQ(out.loops, 3);

    out.SetState(OutputStreamHandler::kPropagatingBound);
    out.PostProcess(Timestamp(7, 0));
    EXPECT_EQ(out.State(), OutputStreamHandler::kPropagationPending);
    out.SetState(OutputStreamHandler::kPropagatingBound);
    out.UpdateTaskTimestampBound(Timestamp(8, 0));
    EXPECT_EQ(out.State(), OutputStreamHandler::kPropagationPending);
    out.SetState(OutputStreamHandler::kPropagatingPackets);
    out.PostProcess(Timestamp(9, 0));
    out.UpdateTaskTimestampBound(Timestamp(10, 0));
    EXPECT_EQ(out.State(), OutputStreamHandler::kPropagatingPackets);
    EXPECT_EQ(out.loops, 3);

    out.PrepareForRun([](const Status&) {});
    EXPECT_EQ(out.State(), OutputStreamHandler::kIdle);
    out.UpdateTaskTimestampBound(Timestamp(1, 0));  // a new run's bound starts again at 0
    EXPECT_EQ(out.loops, 4);
    EXPECT_EQ(out.completed, std::vector<int64_t>{});
    // Past a wrap of the timestamp counter a smaller value of the new epoch word comes after.
    out.UpdateTaskTimestampBound(Timestamp(5, 0));
    out.UpdateTaskTimestampBound(Timestamp(2, 1));
    EXPECT_EQ(out.loops, 6);
    EXPECT_EQ(out.bound.Value(), 2);
    EXPECT_EQ(out.bound.epoch(), 1u);
}

TEST(OutputStreamHandlerDeathTest, ATaskBoundThatGoesBackEnds) {
    const auto style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GraphConfig_Node config;
    CalculatorState state{"p", 0, "Calc", config};
    CalculatorContextManager contexts;
    contexts.Initialize(&state, Map({}), Map({"x"}), true);
    ProbeOutputs out(Map({"x"}), &contexts, ZvPipeOptions(), true);
    OutputStreamManager manager;
    ASSERT_TRUE(manager.Initialize("x", nullptr).ok());
    ASSERT_TRUE(out.BindOutputStreamManagers(&manager).ok());
    out.PrepareForRun([](const Status&) {});
    out.UpdateTaskTimestampBound(Timestamp(6, 0));
    EXPECT_DEATH(out.UpdateTaskTimestampBound(Timestamp(5, 0)),
                 "Check failed: \\(timestamp\\)>\\(task_timestamp_bound_\\) ");
    // Of another epoch word a larger value lies before.
    EXPECT_DEATH(out.UpdateTaskTimestampBound(Timestamp(7, 1)),
                 "Check failed: \\(timestamp\\)>\\(task_timestamp_bound_\\) ");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(OutputStreamShard, ChecksReportThroughTheErrorCallback) {
    OutputStreamSpec spec;
    spec.name = "s";
    PacketType typed;
    typed.SetPayloadType();
    spec.packet_type = &typed;
    std::vector<Status> errors;
    spec.error_callback = [&errors](const Status& s) { errors.push_back(s); };
    OutputStreamShard shard;
    shard.SetSpec(&spec);
    EXPECT_EQ(shard.LastAddedPacketTimestamp().Value(), 0);
    struct Case {
        Packet packet;
        int32_t code;
        std::string message;
    } cases[] = {
        {Packet().SetTimestamp(Timestamp::Done()), kInvalidArgument,
         "Empty packet sent to stream \"s\"."},
        {P(0).SetTimestamp(Timestamp::OneOverPostStream()), kInvalidArgument,
         "In stream \"s\", timestamp not specified or set to illegal value: "
         "Timestamp::OneOverPostStream()"},
        {P(0).SetTimestamp(Timestamp::PostStream()), 0, ""},
        // The unset stamp has no text of its own in the timestamp's debug form; the message
        // names it all the same.
        {P(0).SetTimestamp(Timestamp::Unset()), kInvalidArgument,
         "In stream \"s\", timestamp not specified or set to illegal value: Timestamp::Unset()"},
        // Only the value decides: a legal value with a set epoch word is accepted.
        {P(0).SetTimestamp(5, 1), 0, ""},
    };
    for (auto& c : cases) {
        errors.clear();
        shard.AddPacket(c.packet);
        if (c.code == 0) {
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].code(), c.code);
            EXPECT_EQ(errors[0].message(), c.message);
        }
    }
    errors.clear();
    shard.SetNextTimestampBound(Timestamp::OneOverPostStream());
    shard.SetNextTimestampBound(Timestamp::Done());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].message().find("timestamp bound set to illegal value: Timestamp::Done()"),
              std::string::npos);
    spec.locked_intro_data = true;
    shard.SetOffset(3);
    EXPECT_FALSE(shard.OffsetEnabled());
    shard.Close();
    shard.AddPacket(P(1));
    EXPECT_EQ(errors.back().message(), "Packet sent to closed stream \"s\".");
    EXPECT_EQ(errors.back().code(), kFailedPrecondition);
    // The closed stream is reported first, even for a packet that is empty as well.
    errors.clear();
    shard.AddPacket(Packet());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message(), "Packet sent to closed stream \"s\".");
    EXPECT_EQ(errors[0].code(), kFailedPrecondition);
}

// What one invocation's output shard keeps: accepted packets move the bound to just past their
// stamp, also backwards; rejected packets and refused calls go to the stream's error callback and
// leave the queue, the bound and the offset as they were; the manager's reset drops the packets.
TEST(OutputStreamShard, AcceptedPacketsMoveTheBoundAndRefusalsChangeNothing) {
    OutputStreamSpec spec;
    spec.name = "s";
    PacketType unset;
    spec.packet_type = &unset;
    std::vector<Status> errors;
    spec.error_callback = [&errors](const Status& s) { errors.push_back(s); };
    OutputStreamShard shard;
    shard.SetSpec(&spec);
    EXPECT_EQ(shard.Spec(), &spec);
    auto bound = [&shard] { return shard.NextTimestampBound().Value(); };

    shard.AddPacket(P(5));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code(), kInvalidArgument);
    EXPECT_EQ(errors[0].message(),
              "Packet type mismatch on calculator outputting to stream \"s\": Uninitialized "
              "PacketType was used for validation.");
    EXPECT_TRUE(shard.OutputQueue().empty());
    EXPECT_EQ(bound(), 0);

    PacketType any;
    any.SetAny();
    spec.packet_type = &any;
    errors.clear();
    Packet kept = P(5);
    shard.AddPacket(kept);
    EXPECT_EQ(kept.UseCount(), 2);  // the copy form leaves the caller's packet whole
    EXPECT_EQ(bound(), 6);
    Packet moved = P(2);
    shard.AddPacket(std::move(moved));
    EXPECT_FALSE(moved.HasPayload());
    EXPECT_EQ(bound(), 3);
    EXPECT_EQ(shard.LastAddedPacketTimestamp().Value(), 2);
    shard.AddPacket(Packet().SetTimestamp(9, 0));
    EXPECT_EQ(shard.OutputQueue().size(), 2u);
    EXPECT_EQ(bound(), 3);

    for (Timestamp t : {Timestamp::Unset(), Timestamp::Unstarted(), Timestamp::Done()})
        shard.SetNextTimestampBound(t);
    ASSERT_EQ(errors.size(), 4u);
    for (size_t i = 1; i < errors.size(); ++i) EXPECT_EQ(errors[i].code(), kInvalidArgument);
    EXPECT_EQ(errors[2].message(),
              "In stream \"s\", timestamp bound set to illegal value: Timestamp::Unstarted()");
    EXPECT_EQ(bound(), 3);
    shard.SetNextTimestampBound(Timestamp(1, 0));
    EXPECT_EQ(bound(), 1);

    shard.SetOffset(7);
    EXPECT_TRUE(shard.OffsetEnabled());
    EXPECT_EQ(shard.Offset(), 7);
    spec.locked_intro_data = true;
    shard.SetOffset(8);
    ASSERT_EQ(errors.size(), 5u);
    EXPECT_EQ(errors[4].code(), kFailedPrecondition);
    EXPECT_EQ(errors[4].message(),
              "SetOffset must be called from Calculator::Open(). Stream: \"s\".");
    EXPECT_EQ(shard.Offset(), 7);
    EXPECT_EQ(&shard.Header(), &spec.header);

    shard.Close();
    EXPECT_TRUE(shard.IsClosed());
    EXPECT_EQ(bound(), Timestamp::Done().Value());
    shard.AddPacket(P(10));
    EXPECT_EQ(shard.OutputQueue().size(), 2u);
    EXPECT_EQ(errors.size(), 6u);

    shard.Reset(Timestamp(4, 0), false);
    EXPECT_TRUE(shard.OutputQueue().empty());
    EXPECT_EQ(shard.LastAddedPacketTimestamp().Value(), 0);
    EXPECT_EQ(shard.LastAddedPacketTimestamp().epoch(), 0u);
    EXPECT_EQ(kept.UseCount(), 1);
    EXPECT_FALSE(shard.IsClosed());
    EXPECT_EQ(bound(), 4);
    shard.Reset(Timestamp(4, 0), true);
    EXPECT_TRUE(shard.IsClosed());
}

// A shard without its stream's description, and an error with nobody to receive it, are broken
// set-ups of the graph's own code and end the process.
TEST(OutputStreamShardDeathTest, NoSpecOrNoErrorCallbackEnds) {
    const auto style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    OutputStreamShard shard;
    EXPECT_DEATH(shard.SetSpec(nullptr), "Check failed: output_stream_spec ");
    OutputStreamSpec spec;
    spec.name = "s";
    shard.SetSpec(&spec);
    EXPECT_DEATH(shard.AddPacket(Packet()), "Check failed: error_callback ");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(InputStreamShard, AddTakeClear) {
    InputStreamShard s;
    EXPECT_FALSE(s.Value().HasPayload());
    s.AddPacket(P(1), false);
    s.AddPacket(P(2), false);
    s.AddPacket(P(3), false);
    EXPECT_EQ(s.TakeLastPacket().stamp().Value(), 3);
    EXPECT_EQ(s.Value().stamp().Value(), 1);
    s.AddPacket(Packet(), true);
    EXPECT_TRUE(s.IsDone());
    EXPECT_EQ(s.AddCount(), 3);
    // The done state is the last packet's: a context reused for a later set opens again.
    s.AddPacket(Packet(), false);
    EXPECT_FALSE(s.IsDone());
    for (int i = 0; i < 5; ++i) s.ClearFrontPacket();
    EXPECT_EQ(s.ClearCount(), 2);
}

// A rolled-back batch hands every packet back, newest first, and the oldest stays the one read
// until the last is gone.
TEST(InputStreamShard, TakeLastHandsBackNewestFirstUntilEmpty) {
    InputStreamShard s;
    for (int t = 1; t <= 3; ++t) s.AddPacket(P(t), false);
    for (int t = 3; t >= 1; --t) {
        EXPECT_EQ(s.Value().stamp().Value(), 1) << t;
        const Packet back = s.TakeLastPacket();
        ASSERT_TRUE(back.HasPayload()) << t;
        EXPECT_EQ(back.stamp().Value(), t);
        EXPECT_EQ(s.QueueSize(), static_cast<size_t>(t - 1));
    }
    EXPECT_FALSE(s.Value().HasPayload());
    EXPECT_FALSE(s.TakeLastPacket().HasPayload());
    EXPECT_EQ(s.QueueSize(), 0u);
}

// The console's shard table: one row with the stream's name, the packets with payload added
// while the stream was open and those cleared after the run; empty packets count in neither.
TEST(InputStreamShard, CountsOnlyPayloadsAndPrintsThemInItsRow) {
    const std::string name = "frames";
    InputStreamShard s;
    s.SetName(&name);
    EXPECT_FALSE(s.TakeLastPacket().HasPayload());
    s.AddPacket(P(1), false);
    s.AddPacket(Packet(), false);
    s.AddPacket(P(2), false);
    s.AddPacket(Packet(), true);
    s.AddPacket(Packet(), true);  // still empty: accepted after the end
    EXPECT_TRUE(s.IsDone());
    EXPECT_EQ(s.QueueSize(), 5u);
    EXPECT_EQ(s.AddCount(), 2);
    for (int i = 0; i < 2; ++i) s.ClearFrontPacket();
    EXPECT_EQ(s.ClearCount(), 1);
    EXPECT_EQ(s.Value().stamp().Value(), 2);

    const std::string table = s.PrintShardQueue("", 0);
    EXPECT_NE(table.find("InputStreamShard frames ShardQueueInfo"), std::string::npos);
    std::string header, row;
    for (size_t at = 0; at < table.size();) {
        size_t end = table.find('\n', at);
        if (end == std::string::npos) end = table.size();
        std::string cells;
        for (size_t i = at; i < end; ++i)
            if (table[i] != ' ') cells += table[i];
        if (cells.compare(0, 3, "|id") == 0) header = cells;
        if (cells.compare(0, 3, "|0|") == 0) row = cells;
        at = end + 1;
    }
    EXPECT_EQ(header, "|id|streammanagername|add|clear|");
    EXPECT_EQ(row, "|0|frames|2|1|");
}

TEST(InputStreamShardDeathTest, APayloadAfterTheEndIsFatal) {
    const auto style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    InputStreamShard s;
    s.AddPacket(Packet(), true);
    EXPECT_DEATH(s.AddPacket(P(1), false), "Check failed: !is_done_ \\|\\| value.IsEmpty\\(\\) ");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(CalculatorContextManager, ParallelContextsByTimestampAndReuse) {
    GraphConfig_Node config;
    CalculatorState state("n", 0, "Calc", config);
    CalculatorContextManager m;
    m.Initialize(&state, Map({"a"}), Map({"o"}), true);
    int setups = 0;
    ASSERT_TRUE(m.PrepareForRun([&setups](CalculatorContext*) {
                     ++setups;
                     return Status();
                 }).ok());
    EXPECT_FALSE(m.HasActiveContexts());
    const int64_t near_max = INT64_MAX - 20;
    CalculatorContext* c1 = m.PrepareCalculatorContext(Timestamp(near_max, 0));
    CalculatorContext* c2 = m.PrepareCalculatorContext(Timestamp(3, 1));
    EXPECT_NE(c1, c2);
    Timestamp front;
    EXPECT_EQ(m.GetFrontCalculatorContext(&front), c1);  // pre-wrap value first
    EXPECT_EQ(front.Value(), near_max);
    m.RetireFrontContext();
    EXPECT_EQ(m.GetFrontCalculatorContext(&front), c2);
    EXPECT_EQ(m.PrepareCalculatorContext(Timestamp(4, 1)), c1);  // reused, no new set-up
    EXPECT_EQ(setups, 3);
    EXPECT_EQ(&c1->Options(), &c1->Options());
    // The record made on the first call is the state's: what one context writes, another reads.
    c1->Options().distribution = std::make_shared<DistributionOptions>();
    EXPECT_TRUE(c2->Options().HasDistribution());
    EXPECT_EQ(config.calculator_options, nullptr);
    EXPECT_EQ(c1->NodeName(), "n");
    EXPECT_EQ(c1->Outputs().NumEntries(), 1);
    // A context's input timestamps leave oldest first.
    CalculatorContextManager::PushInputTimestampToContext(c2, Timestamp(7, 1));
    CalculatorContextManager::PushInputTimestampToContext(c2, Timestamp(8, 1));
    EXPECT_EQ(c2->InputTimestamp().Value(), 7);
    CalculatorContextManager::PopInputTimestampFromContext(c2);
    EXPECT_EQ(c2->InputTimestamp().Value(), 8);
    CalculatorContextManager::PopInputTimestampFromContext(c2);
    EXPECT_EQ(c2->NumberOfTimestamps(), 0u);
    // The graph's status reaches the context at close.
    CalculatorContextManager::SetGraphStatusInContext(c1, Status(kCancelled, "run ended"));
    EXPECT_EQ(c1->GraphStatus().code(), kCancelled);
    EXPECT_EQ(c1->GraphStatus().message(), "run ended");
    // A later status of the same code with another text replaces it.
    CalculatorContextManager::SetGraphStatusInContext(c1, Status(kCancelled, "stopped by host"));
    EXPECT_EQ(c1->GraphStatus().message(), "stopped by host");
    m.RetireFrontContext();  // one idle, one active when the run ends
    m.ReleaseAllContexts();
    EXPECT_FALSE(m.HasActiveContexts());
    // Idle contexts go with the run too: the next run sets up every context anew.
    ASSERT_TRUE(m.PrepareForRun([&setups](CalculatorContext*) {
                     ++setups;
                     return Status();
                 }).ok());
    m.PrepareCalculatorContext(Timestamp(5, 1));
    EXPECT_EQ(setups, 5);
    m.ReleaseAllContexts();
}

// A failing set-up of the default context is answered, and that context stays installed; one
// context retired and taken again serves every later invocation of the run; the non-parallel
// manager hands out its default context whatever the timestamp.
TEST(CalculatorContextManager, SetUpAnswerReuseInOneRunAndTheDefaultContext) {
    GraphConfig_Node config;
    CalculatorState state("n", 0, "Calc", config);
    CalculatorContextManager m;
    m.Initialize(&state, Map({"a"}), Map({"o"}), true);
    std::vector<CalculatorContext*> set_up;
    const Status refused = m.PrepareForRun([&set_up](CalculatorContext* c) {
        set_up.push_back(c);
        return Status(kInternal, "no stream for shard a");
    });
    EXPECT_EQ(refused.code(), kInternal);
    EXPECT_EQ(refused.message(), "no stream for shard a");
    ASSERT_EQ(set_up.size(), 1u);
    EXPECT_EQ(m.GetDefaultCalculatorContext(), set_up[0]);

    ASSERT_TRUE(m.PrepareForRun([&set_up](CalculatorContext* c) {
                     set_up.push_back(c);
                     return Status();
                 }).ok());
    CalculatorContext* first = m.PrepareCalculatorContext(Timestamp(1, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, m.GetDefaultCalculatorContext());
    for (int64_t t = 2; t <= 4; ++t) {
        m.RetireFrontContext();
        EXPECT_FALSE(m.HasActiveContexts());
        EXPECT_EQ(m.PrepareCalculatorContext(Timestamp(t, 0)), first) << t;
        Timestamp front;
        EXPECT_EQ(m.GetFrontCalculatorContext(&front), first);
        EXPECT_EQ(front.Value(), t);
    }
    EXPECT_EQ(set_up.size(), 3u);  // two defaults and the one parallel context
    // Two idle contexts: the one retired first is taken first.
    CalculatorContext* second = m.PrepareCalculatorContext(Timestamp(5, 0));
    ASSERT_NE(second, first);
    m.RetireFrontContext();
    m.RetireFrontContext();
    EXPECT_EQ(m.PrepareCalculatorContext(Timestamp(6, 0)), first);
    EXPECT_EQ(m.PrepareCalculatorContext(Timestamp(7, 0)), second);
    EXPECT_EQ(set_up.size(), 4u);
    m.ReleaseAllContexts();

    CalculatorContextManager single;
    single.Initialize(&state, Map({"a"}), Map({}), false);
    ASSERT_TRUE(single.PrepareForRun([](CalculatorContext*) { return Status(); }).ok());
    CalculatorContext* d = single.GetDefaultCalculatorContext();
    EXPECT_EQ(single.PrepareCalculatorContext(Timestamp(1, 0)), d);
    EXPECT_EQ(single.PrepareCalculatorContext(Timestamp(1, 0)), d);
    EXPECT_FALSE(single.HasActiveContexts());
    single.ReleaseAllContexts();
}

// The manager's misuses end in their fatal checks; after the run's release there is no default
// context left to hand out.
TEST(CalculatorContextManagerDeathTest, MisusesEndInTheirChecks) {
    const auto style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GraphConfig_Node config;
    CalculatorState state("n", 0, "Calc", config);
    auto parallel = [&state](std::function<Status(CalculatorContext*)> setup) {
        auto m = std::make_unique<CalculatorContextManager>();
        m->Initialize(&state, Map({"a"}), Map({"o"}), true);
        m->PrepareForRun(std::move(setup)).IgnoreError();
        return m;
    };
    auto ok = [](CalculatorContext*) { return Status(); };
    {
        auto m = parallel(ok);
        m->ReleaseAllContexts();
        EXPECT_DEATH(m->GetDefaultCalculatorContext(), "Check failed: default_context_.get\\(\\) ");
    }
    {
        auto m = parallel(ok);
        m->PrepareCalculatorContext(Timestamp(7, 0));
        EXPECT_DEATH(m->PrepareCalculatorContext(Timestamp(7, 0)),
                     "Multiple invocations with the same timestamps are not allowed with parallel "
                     "execution, input_timestamp = ");
        m->ReleaseAllContexts();
    }
    {
        int calls = 0;
        auto m = parallel([&calls](CalculatorContext*) {
            return ++calls == 1 ? Status() : Status(kInternal, "no stream");
        });
        EXPECT_DEATH(m->PrepareCalculatorContext(Timestamp(1, 0)),
                     "setup_shards_callback_\\(new_context.get\\(\\)\\)");
        m->ReleaseAllContexts();
    }
    {
        CalculatorContextManager single;
        single.Initialize(&state, Map({"a"}), Map({}), false);
        ASSERT_TRUE(single.PrepareForRun(ok).ok());
        Timestamp front;
        EXPECT_DEATH(single.GetFrontCalculatorContext(&front),
                     "Check failed: calculator_run_in_parallel_ ");
        EXPECT_DEATH(single.GetDefaultCalculatorContext()->PopInputTimestamp(),
                     "Check failed: !input_timestamps_.empty\\(\\) ");
        single.ReleaseAllContexts();
    }
    GTEST_FLAG_SET(death_test_style, style);
}

// The base source order: the earliest next bound of the outputs, or the largest timestamp of the
// current epoch for a node without outputs.
TEST(CalculatorBase, SourceOrderIsTheEarliestOutputBound) {
    struct Source : CalculatorBase {
        Status Process(CalculatorContext*) override { return Status(); }
    } source;
    GraphConfig_Node config;
    CalculatorState state("n", 0, "Calc", config);
    CalculatorContext none(&state, Map({}), Map({}));
    const Timestamp lone = source.SourceProcessOrder(&none);
    EXPECT_EQ(lone.Value(), Timestamp::Max().Value());
    EXPECT_EQ(lone.epoch(), Timestamp::CurrentEpoch());
    CalculatorContext three(&state, Map({}), Map({"a", "b", "c"}));
    const uint32_t e = Timestamp::CurrentEpoch();
    three.Outputs().Get(0).SetNextTimestampBound(Timestamp(7, e));
    three.Outputs().Get(1).SetNextTimestampBound(Timestamp(4, e));
    three.Outputs().Get(2).SetNextTimestampBound(Timestamp(9, e));
    EXPECT_EQ(source.SourceProcessOrder(&three).Value(), 4);
    // A bound of the other epoch with a smaller value comes after the largest timestamp of the
    // current one.
    CalculatorContext other(&state, Map({}), Map({"a"}));
    other.Outputs().Get(0).SetNextTimestampBound(Timestamp(100, 1 - e));
    EXPECT_EQ(source.SourceProcessOrder(&other).Value(), Timestamp::Max().Value());

    // An offset reaches every output of the context.
    OutputStreamSpec specs[3];
    for (int i = 0; i < 3; ++i) three.Outputs().Get(i).SetSpec(&specs[i]);
    three.SetOutputsOffset(5);
    for (const OutputStreamSpec& spec : specs) {
        EXPECT_TRUE(spec.offset_enabled);
        EXPECT_EQ(spec.offset, 5);
    }
}

// An observer on one output stream whose callback fails on the timestamps listed in fail_at.
struct Observed {
    OutputStreamManager out;
    internal::OutputStreamObserver observer;
    std::vector<int64_t> delivered;
    std::set<int64_t> fail_at;
    int notified = 0;
    std::vector<Status> errors;

    Observed() {
        EXPECT_TRUE(out.Initialize("out", nullptr).ok());
        out.PrepareForRun([](const Status&) {});
        EXPECT_TRUE(observer
                        .Initialize(
                            "out", nullptr,
                            [this](const Packet& p) {
                                const int64_t ts = p.stamp().Value();
                                if (fail_at.count(ts) != 0) return Status(kUnknown, "refused");
                                delivered.push_back(ts);
                                return Status();
                            },
                            &out)
                        .ok());
        observer.PrepareForRun([this] { ++notified; }, [this](Status s) { errors.push_back(s); });
    }
};

TEST(OutputStreamObserver, RefusesANullManager) {
    internal::OutputStreamObserver observer;
    const Status st = observer.Initialize(
        "out", nullptr, [](const Packet&) { return Status(); }, nullptr);
    EXPECT_EQ(st.code(), kInternal);
    EXPECT_NE(st.message().find("output_stream_manager"), std::string::npos) << st.message();
}

TEST(OutputStreamObserver, IsOneMirrorOfTheStreamWithIdZeroAndNoFlatIndex) {
    Observed o;
    ASSERT_EQ(o.out.Mirrors().size(), 1u);
    EXPECT_EQ(o.out.Mirrors()[0].id, 0);
    EXPECT_EQ(o.out.Mirrors()[0].flat_index, -1);
    EXPECT_EQ(o.observer.input_stream()->Name(), "out");
    EXPECT_FALSE(o.observer.input_stream()->BackEdge());
}

TEST(OutputStreamObserver, HandsOutQueuedPacketsInOrderUntilTheCallbackFails) {
    Observed o;
    EXPECT_TRUE(o.observer.Notify().ok());  // nothing arrived yet
    EXPECT_TRUE(o.delivered.empty());

    for (int64_t ts : {3, 1, 2}) o.out.ForwardPacketToMirrors(P(ts));
    EXPECT_GT(o.notified, 0);
    EXPECT_EQ(o.observer.input_stream()->QueueSize(), 3);

    o.fail_at = {2};
    const Status st = o.observer.Notify();
    EXPECT_EQ(st.code(), kUnknown);
    EXPECT_EQ(o.delivered, (std::vector<int64_t>{1}));
    EXPECT_EQ(o.observer.input_stream()->QueueSize(), 1);  // the failed packet is gone, 3 waits

    o.observer.NotifyError();
    EXPECT_EQ(o.observer.input_stream()->QueueSize(), 1);
    EXPECT_TRUE(o.errors.empty());

    o.fail_at.clear();
    EXPECT_TRUE(o.observer.Notify().ok());
    EXPECT_EQ(o.delivered, (std::vector<int64_t>{1, 3}));
    EXPECT_EQ(o.observer.input_stream()->QueueSize(), 0);
}

// A policy whose readiness is none of the three values.
class OddReadinessPolicy : public test::SyncAllPolicy {
public:
    using test::SyncAllPolicy::SyncAllPolicy;

protected:
    NodeReadiness GetNodeReadiness(Timestamp*) override { return static_cast<NodeReadiness>(7); }
};

TEST(InputStreamHandlerDeathTest, AReadinessOutsideTheThreeValuesEnds) {
    const auto style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GraphConfig_Node config;
    CalculatorState state{"n", 0, "Calc", config};
    CalculatorContextManager contexts;
    auto map = Map({"a"});
    contexts.Initialize(&state, map, Map({}), false);
    OddReadinessPolicy policy(map, &contexts, ZvPipeOptions(), false);
    InputStreamManager manager;
    manager.Initialize("a", nullptr, false);
    policy.InitializeInputStreamManagers(&manager);
    ASSERT_TRUE(contexts
                    .PrepareForRun([&policy](CalculatorContext* c) {
                        return policy.SetupInputShards(&c->Inputs());
                    })
                    .ok());
    policy.PrepareForRun(
        nullptr, [] {}, [](CalculatorContext*) {}, [](Status) {});
    Timestamp bound;
    EXPECT_DEATH(policy.ScheduleInvocations(1, &bound),
                 "Check failed: node_readiness == NodeReadiness::kReadyForClose");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
