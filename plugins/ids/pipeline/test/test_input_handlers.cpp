// The built-in input policies driven directly over small stream managers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "plugins/ids/pipeline/CalculatorContext.h"
#include "plugins/ids/pipeline/CalculatorState.h"
#include "plugins/ids/pipeline/DefaultInputStreamHandler.h"
#include "plugins/ids/pipeline/ImmediateInputStreamHandler.h"
#include "plugins/ids/pipeline/IntraFrameSyncSet.h"
#include "plugins/ids/pipeline/Packet.h"
#include "plugins/ids/pipeline/test/LogCapture.h"

namespace zvpipe {
namespace {

Packet P(int64_t ts, uint64_t batch_id = 0, uint32_t batch_num = 1) {
    return Adopt(new OperatorIO()).SetTimestamp(ts, 0).SetBatchId(batch_id).SetBatchNum(batch_num);
}

// Opens the policy operations the base's scheduling pass calls.
template <typename H>
struct Probe : H {
    using H::FillInputSet;
    using H::GetNodeReadiness;
    using H::H;
    using H::PrepareSchedule;
    using H::RestoreInputSet;
    int32_t BatchNum() const { return this->batch_num_; }
    int32_t MaxBatchSize() const { return this->max_batch_size_; }
};

enum class Action { kNone, kProcess, kDiscard, kBypass };

// One node's input side: managers named a, b, c ..., the contexts and one prepared input set.
template <typename H>
struct Node {
    GraphConfig_Node config;
    CalculatorState state{"n", 0, "Calc", config};
    CalculatorContextManager contexts;
    InputStreamManager managers[20];
    std::unique_ptr<Probe<H>> handler;
    std::vector<Packet> bypassed;
    std::vector<Status> errors;
    InputStreamManager::PacketAction answer = InputStreamManager::kProcess;

    explicit Node(int streams, Action action = Action::kProcess, bool input_batch = false,
                  ZvPipeOptions options = ZvPipeOptions()) {
        std::vector<std::string> names;
        for (int i = 0; i < streams; ++i)
            names.push_back(std::string(1, static_cast<char>('a' + i)));
        auto map = tool::TagMap::Create(names).value();
        contexts.Initialize(&state, map, tool::TagMap::Create({}).value(), false);
        handler.reset(new Probe<H>(map, &contexts, options, false));
        for (int i = 0; i < streams; ++i)
            managers[i].Initialize(names[static_cast<size_t>(i)], nullptr, false);
        handler->InitializeInputStreamManagers(managers);
        EXPECT_TRUE(contexts
                        .PrepareForRun([this](CalculatorContext* c) {
                            return handler->SetupInputShards(&c->Inputs());
                        })
                        .ok());
        handler->SetNodeName("n");
        handler->SetInputBatch(input_batch);
        auto notify = [] {};
        auto schedule = [](CalculatorContext*) {};
        auto error = [this](Status s) { errors.push_back(s); };
        if (action == Action::kNone) {
            handler->PrepareForRun(nullptr, notify, schedule, error, nullptr, nullptr);
        } else {
            answer = action == Action::kDiscard  ? InputStreamManager::kDiscard
                     : action == Action::kBypass ? InputStreamManager::kBypass
                                                 : InputStreamManager::kProcess;
            handler->PrepareForRun(
                nullptr, notify, schedule, error,
                [this](const Packet&, InputStreamManager::PacketAction& a) {
                    a = answer;
                    return Status();
                },
                [this](const Packet& p) { bypassed.push_back(p); });
        }
        handler->SetQueueSizeCallbacks([](InputStreamManager*, bool*) {},
                                       [](InputStreamManager*, bool*) {});
    }
    InputStreamShardSet& Set() { return contexts.GetDefaultCalculatorContext()->Inputs(); }
    void Add(int id, std::vector<Packet> packets) { handler->AddPackets(id, packets, -1); }
    void Bound(int id, Timestamp t) { handler->SetNextTimestampBound(id, t); }
    NodeReadiness Ready(Timestamp* t) { return handler->GetNodeReadiness(t); }
    struct Fill {
        bool filled = false, popped = false, complete = false;
    };
    Fill FillAt(int64_t ts) {
        Fill f;
        handler->FillInputSet(Timestamp(ts), &Set(), &f.filled, &f.popped, &f.complete);
        return f;
    }
    // The packets and counters of the shard of stream id: (timestamp or -1 for an empty packet).
    std::vector<int64_t> Shard(int id) {
        std::vector<int64_t> out;
        while (Set().Get(id).QueueSize() > 0) {
            const Packet p = Set().Get(id).TakeLastPacket();
            out.insert(out.begin(), p.IsEmpty() ? -1 : p.stamp().Value());
        }
        return out;
    }
    // (received, bypassed, discarded, processed)
    std::vector<uint64_t> Counts(int id) { return managers[id].PacketCounts(false).second; }
};

constexpr int64_t kDone = INT64_MAX;

// Heads and bounds of two streams: -1 leaves a stream empty.
struct ReadinessCase {
    const char* name;
    int64_t a_packet, b_packet, a_bound, b_bound;
    NodeReadiness def, immediate, sync;
    int64_t def_ts, immediate_ts;
    int64_t sync_ts;  // when not ready: the running minimum of the set scanned
};

TEST(InputPolicies, readinessOfTwoStreams) {
    const ReadinessCase cases[] = {
        {"a10 b empty bound 11", 10, -1, 0, 11, NodeReadiness::kReady, NodeReadiness::kReady,
         NodeReadiness::kNotReady, 10, 10, 10},
        {"a10 b bound 10", 10, -1, 0, 10, NodeReadiness::kNotReady, NodeReadiness::kReady,
         NodeReadiness::kNotReady, 10, 10, 10},
        {"a10 b bound 5", 10, -1, 0, 5, NodeReadiness::kNotReady, NodeReadiness::kReady,
         NodeReadiness::kNotReady, 5, 10, 5},
        {"a10 b20", 10, 20, 0, 0, NodeReadiness::kReady, NodeReadiness::kReady,
         NodeReadiness::kNotReady, 10, 10, 10},
        {"a20 b10", 20, 10, 0, 0, NodeReadiness::kReady, NodeReadiness::kReady,
         NodeReadiness::kNotReady, 10, 10, 20},
        {"a5 b5", 5, 5, 0, 0, NodeReadiness::kReady, NodeReadiness::kReady, NodeReadiness::kReady,
         5, 5, 5},
        {"a bound 5, b5", -1, 5, 5, 0, NodeReadiness::kNotReady, NodeReadiness::kReady,
         NodeReadiness::kNotReady, 5, 5, 5},
        {"both empty, bounds done and 7", -1, -1, kDone, 7, NodeReadiness::kNotReady,
         NodeReadiness::kNotReady, NodeReadiness::kNotReady, 7, 7, 7},
        {"both done", -1, -1, kDone, kDone, NodeReadiness::kReadyForClose,
         NodeReadiness::kReadyForClose, NodeReadiness::kReadyForClose, kDone, kDone, kDone},
    };
    for (const ReadinessCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto setup = [&c](auto& node) {
            if (c.a_bound) node.Bound(0, Timestamp(c.a_bound));
            if (c.b_bound) node.Bound(1, Timestamp(c.b_bound));
            if (c.a_packet >= 0) node.Add(0, {P(c.a_packet)});
            if (c.b_packet >= 0) node.Add(1, {P(c.b_packet)});
        };
        Node<DefaultInputStreamHandler> def(2);
        Node<ImmediateInputStreamHandler> imm(2);
        Node<IntraFrameSyncSet> sync(2);
        setup(def);
        setup(imm);
        setup(sync);
        Timestamp t;
        EXPECT_EQ(c.def, def.Ready(&t));
        EXPECT_EQ(c.def_ts, t.Value());
        EXPECT_EQ(c.immediate, imm.Ready(&t));
        EXPECT_EQ(c.immediate_ts, t.Value());
        EXPECT_EQ(c.sync, sync.Ready(&t));
        EXPECT_EQ(c.sync_ts, t.Value());
    }
    Timestamp t;
    Node<DefaultInputStreamHandler> none(0);
    EXPECT_EQ(NodeReadiness::kReadyForClose, none.Ready(&t));
    Node<ImmediateInputStreamHandler> none_immediate(0);
    EXPECT_EQ(NodeReadiness::kReadyForClose, none_immediate.Ready(&t));
    Node<IntraFrameSyncSet> none_sync(0);
    EXPECT_EQ(NodeReadiness::kReadyForClose, none_sync.Ready(&t));
}

TEST(InputPolicies, defaultFillActionsAndRestore) {
    {
        Node<DefaultInputStreamHandler> node(2);
        node.Add(0, {P(10)});
        node.Add(1, {P(20)});
        auto f = node.FillAt(10);
        EXPECT_TRUE(f.filled && f.popped);
        EXPECT_EQ(1u, node.Set().Get(0).QueueSize());
        EXPECT_EQ(0u, node.Set().Get(1).QueueSize());  // b's empty answer does not go in
        EXPECT_EQ(1, node.managers[1].QueueSize());
        EXPECT_EQ(1u, node.Counts(0)[3]);
        node.handler->RestoreInputSet(&node.Set());
        EXPECT_EQ(0u, node.Counts(0)[3]);
        EXPECT_EQ(1, node.managers[0].QueueSize());
        EXPECT_EQ(0u, node.Set().Get(0).QueueSize());
    }
    {
        Node<DefaultInputStreamHandler> node(1, Action::kDiscard);
        node.Add(0, {P(3)});
        auto f = node.FillAt(3);
        EXPECT_FALSE(f.filled);
        EXPECT_TRUE(f.popped);
        EXPECT_EQ(0, node.managers[0].QueueSize());
        EXPECT_EQ(1u, node.Counts(0)[2]);
        node.handler->RestoreInputSet(&node.Set());  // the empty record restores nothing
        EXPECT_EQ(0, node.managers[0].QueueSize());
    }
    {
        Node<DefaultInputStreamHandler> node(1, Action::kBypass);
        node.Add(0, {P(4)});
        EXPECT_FALSE(node.FillAt(4).filled);
        ASSERT_EQ(1u, node.bypassed.size());
        EXPECT_EQ(4, node.bypassed[0].stamp().Value());
        EXPECT_EQ(1u, node.Counts(0)[1]);
    }
    {
        // Two fills, one restore: only the most recent fill goes back to its queue.
        Node<DefaultInputStreamHandler> node(2);
        node.Add(0, {P(10)});
        node.Add(1, {P(20)});
        node.FillAt(10);
        node.FillAt(20);
        node.handler->RestoreInputSet(&node.Set());
        EXPECT_EQ(0, node.managers[0].QueueSize());
        EXPECT_EQ(1, node.managers[1].QueueSize());
        EXPECT_EQ(1u, node.Counts(0)[3]);
        EXPECT_EQ(0u, node.Counts(1)[3]);
        node.handler->RestoreInputSet(&node.Set());
        EXPECT_EQ(1, node.managers[0].QueueSize());
        EXPECT_EQ(0u, node.Counts(0)[3]);
    }
    {
        // An action the callback left at the preset value drops the packet without counting it.
        Node<DefaultInputStreamHandler> node(1);
        node.answer = static_cast<InputStreamManager::PacketAction>(10);
        node.Add(0, {P(5)});
        const auto f = node.FillAt(5);
        EXPECT_FALSE(f.filled);
        EXPECT_TRUE(f.popped);
        EXPECT_EQ(0, node.managers[0].QueueSize());
        EXPECT_EQ(0u, node.Set().Get(0).QueueSize());
        EXPECT_EQ((std::vector<uint64_t>{1, 0, 0, 0}), node.Counts(0));
        EXPECT_TRUE(node.bypassed.empty());
    }
    {
        // Without an action callback every popped packet goes in, empty ones too.
        Node<DefaultInputStreamHandler> node(2, Action::kNone);
        node.Add(0, {P(6)});
        EXPECT_TRUE(node.FillAt(6).filled);
        EXPECT_EQ(1u, node.Set().Get(1).QueueSize());
        node.handler->PrepareSchedule();
        node.handler->PrepareSchedule();
    }
}

// Both streams hold a packet, b's from the epoch before the current one: the larger value of
// the other epoch is the earlier, and the invocation takes only the packet of that value.
TEST(InputPolicies, defaultReadinessFollowsTheEpochOrder) {
    Node<DefaultInputStreamHandler> node(2);
    node.Add(0, {P(10)});
    node.Add(1, {Adopt(new OperatorIO()).SetTimestamp(20, 1)});
    Timestamp t;
    ASSERT_EQ(NodeReadiness::kReady, node.Ready(&t));
    EXPECT_EQ(20, t.Value());
    EXPECT_EQ(1u, t.epoch());
    node.FillAt(20);
    EXPECT_EQ(std::vector<int64_t>{20}, node.Shard(1));
    EXPECT_EQ(std::vector<int64_t>{}, node.Shard(0));
    EXPECT_EQ(1, node.managers[0].QueueSize());
}

// Once the invocation is handed on its fills are forgotten: a later restore takes nothing back.
TEST(InputPolicies, defaultScheduleForgetsTheFills) {
    Node<DefaultInputStreamHandler> node(2);
    node.Add(0, {P(3)});
    node.Add(1, {P(3)});
    node.FillAt(3);
    node.handler->PrepareSchedule();
    node.handler->RestoreInputSet(&node.Set());
    for (int id = 0; id < 2; ++id) {
        EXPECT_EQ(0, node.managers[id].QueueSize()) << id;
        EXPECT_EQ(1u, node.Counts(id)[3]) << id;
        EXPECT_EQ(std::vector<int64_t>{3}, node.Shard(id)) << id;
    }
}

// Restores answer the fills one for one, the empty fill of a discarded packet included; a
// restore puts back only real packets (without an action callback the empty answer of a stream
// went in too) and the done answer of the stream reaches the input set.
TEST(InputPolicies, defaultRestoresAnswerTheirFillsOneForOne) {
    {
        Node<DefaultInputStreamHandler> node(1);
        node.Add(0, {P(3), P(4)});
        node.FillAt(3);
        node.answer = InputStreamManager::kDiscard;
        node.FillAt(4);
        node.handler->RestoreInputSet(&node.Set());  // the discard's fill: nothing comes back
        EXPECT_EQ(0, node.managers[0].QueueSize());
        EXPECT_EQ(1u, node.Set().Get(0).QueueSize());
        EXPECT_EQ((std::vector<uint64_t>{2, 0, 1, 1}), node.Counts(0));
        node.handler->RestoreInputSet(&node.Set());  // the first fill: 3 goes back
        EXPECT_EQ(1, node.managers[0].QueueSize());
        EXPECT_EQ(0u, node.Set().Get(0).QueueSize());
        EXPECT_EQ((std::vector<uint64_t>{2, 0, 1, 0}), node.Counts(0));
    }
    {
        Node<DefaultInputStreamHandler> node(2, Action::kNone);
        node.Add(0, {P(6)});
        node.FillAt(6);
        ASSERT_EQ(1u, node.Set().Get(1).QueueSize());  // b's empty answer went in
        node.handler->RestoreInputSet(&node.Set());
        EXPECT_EQ(1, node.managers[0].QueueSize());
        EXPECT_EQ(0, node.managers[1].QueueSize());
        EXPECT_EQ(0u, node.Counts(1)[3]);
    }
    for (const bool closed : {false, true}) {
        Node<DefaultInputStreamHandler> node(1);
        node.Add(0, {P(5)});
        if (closed) node.Bound(0, Timestamp::Done());
        node.FillAt(5);
        EXPECT_EQ(closed, node.Set().Get(0).IsDone()) << closed;
    }
}

// Equal values of two epochs are a tie: the stream met first gives the timestamp. A bound with
// the value of Done in another epoch still closes the node (the answer keeps the current epoch).
TEST(InputPolicies, defaultTiesAndDoneOfAnotherEpoch) {
    {
        Node<DefaultInputStreamHandler> node(2);
        node.Add(0, {P(10)});
        node.Add(1, {Adopt(new OperatorIO()).SetTimestamp(10, 1)});
        Timestamp t;
        ASSERT_EQ(NodeReadiness::kReady, node.Ready(&t));
        EXPECT_EQ(10, t.Value());
        EXPECT_EQ(0u, t.epoch());
    }
    {
        Node<DefaultInputStreamHandler> node(1);
        // A bound enters the other epoch below a larger value of the current one.
        node.Bound(0, Timestamp(100));
        node.Bound(0, Timestamp(5, 1));
        node.Bound(0, Timestamp(kDone, 1));
        Timestamp t;
        EXPECT_EQ(NodeReadiness::kReadyForClose, node.Ready(&t));
        EXPECT_EQ(kDone, t.Value());
        EXPECT_EQ(Timestamp::CurrentEpoch(), t.epoch());
    }
}

// A timestamp that may not appear in a stream, or a missing input set, ends the process.
void FillAtDone() {
    Node<DefaultInputStreamHandler> node(1);
    node.FillAt(kDone);
}
void FillWithoutInputSet() {
    Node<DefaultInputStreamHandler> node(1);
    bool filled = false, popped = false, complete = false;
    node.handler->FillInputSet(Timestamp(1), nullptr, &filled, &popped, &complete);
}

TEST(InputPoliciesDeathTest, defaultFillRefusesWhatTheContractForbids) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(FillAtDone(), "Check failed: input_timestamp.IsAllowedInStream\\(\\) ");
    EXPECT_DEATH(FillWithoutInputSet(), "Check failed: input_set ");
}

// The default handler takes its batch size from its own options; the immediate one does not.
TEST(InputPolicies, defaultBatchSizeFromItsOptions) {
    ZvPipeOptions options;
    options.MutableExtensionISHDefault()->batch_size = 3;
    EXPECT_EQ(3, Node<DefaultInputStreamHandler>(1, Action::kProcess, false, options)
                     .handler->MaxBatchSize());
    EXPECT_EQ(1, Node<ImmediateInputStreamHandler>(1, Action::kProcess, false, options)
                     .handler->MaxBatchSize());
    EXPECT_EQ(1, Node<DefaultInputStreamHandler>(1).handler->MaxBatchSize());
}

TEST(InputPolicies, immediateTakesOnlyThatTimestamp) {
    Node<ImmediateInputStreamHandler> node(2);
    node.Add(0, {P(20)});
    node.Add(1, {P(10)});
    Timestamp t;
    ASSERT_EQ(NodeReadiness::kReady, node.Ready(&t));
    ASSERT_EQ(10, t.Value());
    EXPECT_TRUE(node.FillAt(10).filled);
    EXPECT_EQ(0u, node.Set().Get(0).QueueSize());
    EXPECT_EQ(1u, node.Set().Get(1).QueueSize());
    EXPECT_EQ(1, node.managers[0].QueueSize());
    node.handler->RestoreInputSet(&node.Set());
    EXPECT_EQ(1, node.managers[1].QueueSize());

    Node<ImmediateInputStreamHandler> discard(1, Action::kDiscard);
    discard.Add(0, {P(1)});
    discard.FillAt(1);
    discard.Add(0, {P(2)});
    discard.handler->RestoreInputSet(&discard.Set());  // no record was pushed: nothing to undo
    EXPECT_EQ(1, discard.managers[0].QueueSize());

    // A fill that adds nothing leaves the record of the fill before it on top.
    Node<ImmediateInputStreamHandler> stacked(1);
    stacked.Add(0, {P(1), P(2)});
    EXPECT_TRUE(stacked.FillAt(1).filled);
    stacked.answer = InputStreamManager::kDiscard;
    EXPECT_FALSE(stacked.FillAt(2).filled);
    EXPECT_EQ(0, stacked.managers[0].QueueSize());
    stacked.handler->RestoreInputSet(&stacked.Set());
    EXPECT_EQ(1, stacked.managers[0].QueueSize());  // the packet at 1 is back
    EXPECT_EQ(0u, stacked.Set().Get(0).QueueSize());
}

TEST(InputPolicies, immediateBatches) {
    Node<ImmediateInputStreamHandler> node(2, Action::kProcess, /*input_batch=*/true);
    const uint64_t batch = NextBatchId();
    node.Add(0, {P(5, batch, 3), P(7, batch, 3)});
    Timestamp t;
    EXPECT_EQ(NodeReadiness::kNotReady, node.Ready(&t));
    node.Add(0, {P(9, batch, 3)});
    ASSERT_EQ(NodeReadiness::kReady, node.Ready(&t));
    EXPECT_EQ(5, t.Value());
    EXPECT_EQ(3, node.handler->BatchNum());
    const auto first = node.FillAt(5);
    EXPECT_TRUE(first.filled && first.popped && !first.complete);
    EXPECT_EQ(std::vector<int64_t>{5}, node.Shard(0));
    node.Add(1, {P(1)});  // an earlier packet elsewhere does not interrupt the batch
    ASSERT_EQ(NodeReadiness::kReady, node.Ready(&t));
    EXPECT_EQ(7, t.Value());
    EXPECT_FALSE(node.FillAt(7).complete);
    ASSERT_EQ(NodeReadiness::kReady, node.Ready(&t));
    EXPECT_EQ(9, t.Value());
    EXPECT_TRUE(node.FillAt(9).complete);
    EXPECT_EQ(1, node.managers[1].QueueSize());
}

// The batch stream is whichever holds the earliest packet (the lower id on a tie), and a batch
// fill takes only that stream's packet: another stream's packet at the same time stays queued.
TEST(InputPolicies, immediateBatchOnTheSecondStream) {
    Timestamp t;
    {
        Node<ImmediateInputStreamHandler> tie(2, Action::kProcess, /*input_batch=*/true);
        tie.Add(0, {P(7, NextBatchId(), 2)});  // half a batch
        tie.Add(1, {P(7, NextBatchId(), 1)});  // a whole one
        EXPECT_EQ(NodeReadiness::kNotReady, tie.Ready(&t));
    }
    Node<ImmediateInputStreamHandler> node(2, Action::kProcess, /*input_batch=*/true);
    const uint64_t batch = NextBatchId();
    node.Add(1, {P(5, batch, 2), P(8, batch, 2)});
    ASSERT_EQ(NodeReadiness::kReady, node.Ready(&t));
    EXPECT_EQ(5, t.Value());
    EXPECT_TRUE(node.FillAt(5).filled);
    EXPECT_EQ(std::vector<int64_t>{5}, node.Shard(1));
    node.Add(0, {P(8)});
    ASSERT_EQ(NodeReadiness::kReady, node.Ready(&t));
    EXPECT_EQ(8, t.Value());
    const auto last = node.FillAt(8);
    EXPECT_TRUE(last.filled && last.complete);
    EXPECT_EQ(std::vector<int64_t>{8}, node.Shard(1));
    EXPECT_EQ(std::vector<int64_t>{}, node.Shard(0));
    EXPECT_EQ(1, node.managers[0].QueueSize());
}

// A one-stream node whose batch loses its rest (a flush) waits for the next batch instead of
// closing while its stream still runs.
TEST(InputPolicies, immediateOneStreamBatchEndDoesNotClose) {
    Node<ImmediateInputStreamHandler> node(1, Action::kProcess, /*input_batch=*/true);
    const uint64_t batch = NextBatchId();
    node.Add(0, {P(5, batch, 2), P(6, batch, 2)});
    Timestamp t;
    ASSERT_EQ(NodeReadiness::kReady, node.Ready(&t));
    node.FillAt(5);
    FlushRequest flush;
    flush.discard = true;
    node.managers[0].Flush(flush);
    EXPECT_EQ(NodeReadiness::kNotReady, node.Ready(&t));
    EXPECT_EQ(0, node.handler->BatchNum());
    node.Bound(0, Timestamp::Done());
    EXPECT_EQ(NodeReadiness::kReadyForClose, node.Ready(&t));
}

ZvPipeOptions SyncSets(std::vector<std::vector<std::string>> sets) {
    ZvPipeOptions options;
    auto* ext = options.MutableExtensionSyncSet(kSyncSetInputStreamHandlerDefaultOptionsExt);
    for (auto& names : sets) {
        SyncSetInputStreamHandlerDefaultOptions_SyncSet s;
        s.input_stream = names;
        ext->sync_set.push_back(s);
    }
    return options;
}

TEST(IntraFrameSyncSet, oneSetTakesTheFirstStreamsPacketAndDropsTheOthers) {
    Node<IntraFrameSyncSet> node(2, Action::kNone);
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{0, 1}}), node.handler->SyncSets());
    node.Add(0, {P(5)});
    node.Add(1, {P(5)});
    Timestamp t;
    ASSERT_EQ(NodeReadiness::kReady, node.Ready(&t));
    auto f = node.FillAt(5);
    EXPECT_TRUE(f.filled && f.popped && !f.complete);
    EXPECT_EQ(std::vector<int64_t>{5}, node.Shard(0));
    EXPECT_EQ(std::vector<int64_t>{-1}, node.Shard(1));
    EXPECT_EQ(0, node.managers[1].QueueSize());

    // With the node's action callback the other streams get nothing.
    Node<IntraFrameSyncSet> with_cb(2);
    with_cb.Add(0, {P(5)});
    with_cb.Add(1, {P(5)});
    ASSERT_EQ(NodeReadiness::kReady, with_cb.Ready(&t));
    with_cb.FillAt(5);
    EXPECT_EQ(1u, with_cb.Set().Get(0).QueueSize());
    EXPECT_EQ(0u, with_cb.Set().Get(1).QueueSize());
    EXPECT_EQ(1u, with_cb.Counts(1)[3]);
    // Restoring puts a copy back on every stream of the set: ready again at 5.
    with_cb.handler->RestoreInputSet(&with_cb.Set());
    EXPECT_EQ(0u, with_cb.Counts(0)[3]);
    ASSERT_EQ(NodeReadiness::kReady, with_cb.Ready(&t));
    EXPECT_EQ(5, t.Value());

    Node<IntraFrameSyncSet> discard(1, Action::kDiscard);
    discard.Add(0, {P(2)});
    ASSERT_EQ(NodeReadiness::kReady, discard.Ready(&t));
    EXPECT_FALSE(discard.FillAt(2).filled);
    EXPECT_EQ(1u, discard.Counts(0)[2]);
    EXPECT_EQ(NodeReadiness::kNotReady, discard.Ready(&t));
}

TEST(IntraFrameSyncSet, setsTakeTurnsAndFinishedSetsGo) {
    test::LogCapture log;
    Timestamp t;
    {
        // S0 and S1 ready at 9: a fresh handler starts after position 0.
        Node<IntraFrameSyncSet> node(2, Action::kProcess, false, SyncSets({{"a"}, {"b"}}));
        node.Add(0, {P(9)});
        node.Add(1, {P(9)});
        ASSERT_EQ(NodeReadiness::kReady, node.Ready(&t));
        node.FillAt(9);
        EXPECT_EQ(1u, node.Set().Get(1).QueueSize());
        ASSERT_EQ(NodeReadiness::kReady, node.Ready(&t));
        node.FillAt(9);
        EXPECT_EQ(1u, node.Set().Get(0).QueueSize());
    }
    {
        // S0 ready at 9, S1 at 4: the earliest wins whatever the order.
        Node<IntraFrameSyncSet> node(2, Action::kProcess, false, SyncSets({{"a"}, {"b"}}));
        node.Add(0, {P(9)});
        node.Add(1, {P(4)});
        ASSERT_EQ(NodeReadiness::kReady, node.Ready(&t));
        EXPECT_EQ(4, t.Value());
    }
    {
        // S0 finished, S2 ready at 9 after S1 was selected last: S2 is served at its new place.
        Node<IntraFrameSyncSet> node(3, Action::kProcess, false, SyncSets({{"a"}, {"b"}, {"c"}}));
        node.Add(1, {P(1)});
        ASSERT_EQ(NodeReadiness::kReady, node.Ready(&t));  // selects position 1
        node.FillAt(1);
        node.handler->PrepareSchedule();
        node.Bound(0, Timestamp::Done());
        node.Add(2, {P(9)});
        ASSERT_EQ(NodeReadiness::kReady, node.Ready(&t));
        EXPECT_EQ(9, t.Value());
        EXPECT_TRUE(log.Contains("erase sync_set_id:  0"));
        EXPECT_EQ((std::vector<std::vector<int32_t>>{{1}, {2}}), node.handler->SyncSets());
        node.FillAt(9);
        EXPECT_EQ(1u, node.Set().Get(2).QueueSize());
        node.handler->PrepareSchedule();
        node.Bound(1, Timestamp::Done());
        node.Bound(2, Timestamp::Done());
        EXPECT_EQ(NodeReadiness::kReadyForClose, node.Ready(&t));
        EXPECT_EQ(kDone, t.Value());
        EXPECT_EQ(Timestamp::CurrentEpoch(), t.epoch());
    }
}

// Many sets ready at as many timestamps: the earliest is served also when it is met last.
TEST(IntraFrameSyncSet, theEarliestOfManyReadySetsIsServed) {
    constexpr int kSets = 18;
    std::vector<std::vector<std::string>> sets;
    for (int i = 0; i < kSets; ++i) sets.push_back({std::string(1, static_cast<char>('a' + i))});
    Node<IntraFrameSyncSet> node(kSets, Action::kProcess, false, SyncSets(sets));
    for (int i = 1; i < kSets; ++i) node.Add(i, {P(100 + i)});
    node.Add(0, {P(1)});  // a fresh scan starts at set 1: set 0 comes last
    Timestamp t;
    ASSERT_EQ(NodeReadiness::kReady, node.Ready(&t));
    EXPECT_EQ(1, t.Value());
    EXPECT_TRUE(node.FillAt(1).filled);
    EXPECT_EQ(std::vector<int64_t>{1}, node.Shard(0));
}

// A fill recorded for a set, then an earlier set finishes: the record still names its own set.
TEST(IntraFrameSyncSet, savedFillPositionsStayValidWhenASetGoes) {
    Node<IntraFrameSyncSet> node(2, Action::kProcess, false, SyncSets({{"a"}, {"b"}}));
    node.Add(1, {P(5)});
    Timestamp t;
    ASSERT_EQ(NodeReadiness::kReady, node.Ready(&t));
    ASSERT_TRUE(node.FillAt(5).filled);
    node.Bound(0, Timestamp::Done());
    EXPECT_EQ(NodeReadiness::kNotReady, node.Ready(&t));  // removes the finished set a
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{1}}), node.handler->SyncSets());
    node.handler->RestoreInputSet(&node.Set());
    EXPECT_EQ(1, node.managers[1].QueueSize());
    EXPECT_EQ(0, node.managers[0].QueueSize());
    ASSERT_EQ(NodeReadiness::kReady, node.Ready(&t));
    EXPECT_EQ(5, t.Value());
}

TEST(IntraFrameSyncSet, batchesAndAStreamRunningAhead) {
    test::LogCapture log;
    Timestamp t;
    Node<IntraFrameSyncSet> one(1, Action::kProcess, /*input_batch=*/true);
    const uint64_t batch = NextBatchId();
    one.Add(0, {P(1, batch, 3), P(2, batch, 3), P(3, batch, 3)});
    for (int64_t ts = 1; ts <= 3; ++ts) {
        ASSERT_EQ(NodeReadiness::kReady, one.Ready(&t));
        EXPECT_EQ(ts, t.Value());
        EXPECT_EQ(ts == 3, one.FillAt(ts).complete);
    }
    Node<IntraFrameSyncSet> two(2, Action::kProcess, /*input_batch=*/true);
    const uint64_t b2 = NextBatchId();
    two.Add(0, {P(1, b2, 2), P(2, b2, 2)});
    two.Add(1, {P(1, b2, 2)});
    ASSERT_EQ(NodeReadiness::kNotReady, two.Ready(&t));  // b's batch is not complete yet
    two.Add(1, {P(2, b2, 2)});
    ASSERT_EQ(NodeReadiness::kReady, two.Ready(&t));
    two.FillAt(1);
    int dropped = 0;
    bool done = false;
    two.managers[1].PopPacketAtTimestamp(Timestamp(2), &dropped, &done);
    ASSERT_EQ(NodeReadiness::kReady, two.Ready(&t));
    EXPECT_EQ(2, t.Value());
    EXPECT_FALSE(two.FillAt(2).filled);
    EXPECT_TRUE(log.Contains("sync set packet ing!"));
    EXPECT_EQ(1, two.managers[0].QueueSize());
    ASSERT_EQ(NodeReadiness::kReady, two.Ready(&t));
    EXPECT_EQ(2, t.Value());

    // The last of three streams lacks the packet: the middle one gets back what was taken from it.
    Node<IntraFrameSyncSet> three(3, Action::kProcess, /*input_batch=*/true);
    const uint64_t b3 = NextBatchId();
    for (int id = 0; id < 3; ++id) three.Add(id, {P(1, b3, 2), P(2, b3, 2)});
    ASSERT_EQ(NodeReadiness::kReady, three.Ready(&t));
    EXPECT_TRUE(three.FillAt(1).filled);
    three.managers[2].PopPacketAtTimestamp(Timestamp(2), &dropped, &done);
    ASSERT_EQ(NodeReadiness::kReady, three.Ready(&t));
    EXPECT_FALSE(three.FillAt(2).filled);
    EXPECT_EQ(1, three.managers[0].QueueSize());
    EXPECT_EQ(1, three.managers[1].QueueSize());
    three.Add(2, {P(2, b3, 2)});
    ASSERT_EQ(NodeReadiness::kReady, three.Ready(&t));
    EXPECT_EQ(2, t.Value());
    EXPECT_TRUE(three.FillAt(2).filled);
    EXPECT_EQ(0, three.managers[1].QueueSize());
}

// A batch whose rest is flushed away ends: the node waits, and closes once its stream ends.
TEST(IntraFrameSyncSet, aBatchThatLosesItsRestEnds) {
    Node<IntraFrameSyncSet> node(1, Action::kProcess, /*input_batch=*/true);
    const uint64_t batch = NextBatchId();
    node.Add(0, {P(5, batch, 2), P(6, batch, 2)});
    Timestamp t;
    ASSERT_EQ(NodeReadiness::kReady, node.Ready(&t));
    EXPECT_TRUE(node.FillAt(5).filled);
    node.handler->PrepareSchedule();  // the fill is handed on
    FlushRequest flush;
    flush.discard = true;
    node.managers[0].Flush(flush);
    EXPECT_EQ(NodeReadiness::kNotReady, node.Ready(&t));
    EXPECT_EQ(0, node.handler->BatchNum());
    node.Bound(0, Timestamp::Done());
    EXPECT_EQ(NodeReadiness::kReadyForClose, node.Ready(&t));
}

TEST(IntraFrameSyncSet, badSetsAreAConfigurationErrorOfTheRun) {
    test::LogCapture log;
    struct Case {
        std::vector<std::vector<std::string>> sets;
        const char* piece;
    };
    const Case cases[] = {
        {{{"a"}, {"x"}}, "stream \"x\" is not found."},
        {{{"a", "b"}, {"a"}}, "stream \"a\" is in more than one sync set."},
        {{{}}, "Check failed: (0)<(sync_set.input_stream_size()) "},
    };
    for (const Case& c : cases) {
        Node<IntraFrameSyncSet> node(2, Action::kProcess, false, SyncSets(c.sets));
        ASSERT_EQ(1u, node.errors.size());
        EXPECT_EQ(kInvalidArgument, node.errors[0].code());
        EXPECT_NE(std::string::npos, node.errors[0].message().find(c.piece))
            << node.errors[0].message();
    }
}

// Two streams of one set get the same 1000 frames with random delays of their own: the node runs
// once per frame, in order, and closes once both are finished.
TEST(IntraFrameSyncSet, twoDelayedStreamsGiveOneRunPerFrameInOrder) {
    Node<IntraFrameSyncSet> node(2);
    constexpr int kFrames = 1000;
    auto produce = [&node](int id, unsigned seed) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> delay(0, 40);
        for (int64_t ts = 1; ts <= kFrames; ++ts) {
            node.Add(id, {P(ts)});
            if (ts % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        }
        node.Bound(id, Timestamp::Done());
    };
    std::thread a(produce, 0, 1u);
    std::thread b(produce, 1, 2u);
    std::vector<int64_t> runs;
    bool closed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!closed && std::chrono::steady_clock::now() < deadline) {
        Timestamp t;
        const NodeReadiness r = node.Ready(&t);
        if (r == NodeReadiness::kReady) {
            node.FillAt(t.Value());
            node.handler->PrepareSchedule();
            runs.push_back(t.Value());
            node.Set().Get(0).TakeLastPacket();
        } else if (r == NodeReadiness::kReadyForClose) {
            closed = true;
        } else {
            std::this_thread::yield();
        }
    }
    a.join();
    b.join();
    EXPECT_TRUE(closed);
    ASSERT_EQ(static_cast<size_t>(kFrames), runs.size());
    for (int i = 0; i < kFrames; ++i) ASSERT_EQ(i + 1, runs[static_cast<size_t>(i)]);
    EXPECT_EQ(0, node.managers[0].QueueSize());
    EXPECT_EQ(0, node.managers[1].QueueSize());
}

}  // namespace
}  // namespace zvpipe
