#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/ids/pipeline/CalculatorNode.h"
#include "plugins/ids/pipeline/InputStreamManager.h"
#include "plugins/ids/pipeline/Profiler.h"
#include "plugins/ids/pipeline/test/LogCapture.h"

using namespace zvpipe;

namespace {

Packet P(int64_t ts, int32_t camera = 0, int32_t priority = 0, uint32_t batch_index = 0,
         uint64_t batch_id = 0, uint32_t batch_num = 1) {
    auto* io = new OperatorIO();
    io->camera_id = camera;
    io->frame_id = static_cast<int32_t>(ts);
    return Adopt(io)
        .SetTimestamp(ts, 0)
        .SetCameraId(camera)
        .SetPriority(priority)
        .SetBatchIndex(batch_index)
        .SetBatchId(batch_id)
        .SetBatchNum(batch_num);
}

// A manager with counting full / non-full callbacks.
struct Fixture {
    InputStreamManager m;
    int full = 0, non_full = 0;
    Fixture() {
        m.Initialize("s", nullptr, false);
        m.SetQueueSizeCallbacks([this](InputStreamManager*, bool*) { ++full; },
                                [this](InputStreamManager*, bool*) { ++non_full; });
    }
    bool Add(std::vector<Packet> packets, int index = -1) {
        bool notify = false;
        EXPECT_TRUE(m.MovePackets(&packets, &notify, index).ok());
        return notify;
    }
    std::vector<int64_t> Drain() {
        std::vector<int64_t> out;
        while (m.QueueSize() > 0) {
            bool empty = true;
            const Timestamp t = m.MinTimestampOrBound(&empty);
            int dropped = 0;
            bool done = false;
            out.push_back(m.PopPacketAtTimestamp(t, &dropped, &done).stamp().Value());
        }
        return out;
    }
};

TEST(InputStreamManager, LimitReportsWithoutRefusing) {
    Fixture f;
    f.m.SetMaxQueueSize(2);
    EXPECT_FALSE(f.Add({}));
    EXPECT_TRUE(f.Add({P(1), P(2), P(3)}));
    EXPECT_EQ(f.m.QueueSize(), 3);
    EXPECT_EQ(f.full, 1);
    EXPECT_TRUE(f.Add({}));  // a non-empty queue notifies even when nothing came
    int dropped = 0;
    bool done = false;
    f.m.PopPacketAtTimestamp(Timestamp(1), &dropped, &done);
    EXPECT_EQ(f.non_full, 0);  // 2 queued: still full
    f.m.PopPacketAtTimestamp(Timestamp(2), &dropped, &done);
    EXPECT_EQ(f.non_full, 1);
    f.m.SetMaxQueueSize(1);
    EXPECT_EQ(f.full, 2);
    f.m.SetMaxQueueSize(-1);
    EXPECT_EQ(f.non_full, 2);
}

TEST(InputStreamManager, QueueOrderAndTimestampPops) {
    Fixture f;
    f.Add({P(20), P(10, 0, 0, 1), P(10, 0, 0, 0), P(30, 0, 5)});
    // Priority first; at equal values batch index 0 before 1.
    const Packet a = f.m.GetPacketAtTimestamp(Timestamp(10));
    EXPECT_EQ(a.batch_index(), 0u);
    EXPECT_EQ(a.stamp().Value(), 10) << "the match, not the head";
    EXPECT_EQ(f.m.QueueSize(), 4);
    EXPECT_FALSE(f.m.GetPacketAtTimestamp(Timestamp(99)).HasPayload());
    test::LogCapture log;
    int dropped = 0;
    bool done = true;
    EXPECT_FALSE(f.m.PopPacketAtTimestamp(Timestamp(99), &dropped, &done).HasPayload());
    EXPECT_FALSE(done);
    EXPECT_TRUE(log.Contains(" que is empty:  1  and packet is empty!"));
    EXPECT_EQ(f.Drain(), (std::vector<int64_t>{30, 10, 10, 20}));
    // A value of the other epoch word matches.
    f.Add({P(7).SetTimestamp(7, 1)});
    EXPECT_TRUE(f.m.PopPacketAtTimestamp(Timestamp(7), &dropped, &done).HasPayload());
    f.m.Close();
    f.m.PopPacketAtTimestamp(Timestamp(7), &dropped, &done);
    EXPECT_TRUE(done);
}

// Taking any one packet out, whatever the queue's fill of its ring, leaves the others in order.
TEST(InputStreamManager, PopAtAnyPositionKeepsTheRest) {
    for (int n = 1; n <= 9; ++n) {
        for (int taken = 1; taken <= n; ++taken) {
            SCOPED_TRACE(std::to_string(n) + " queued, taking " + std::to_string(taken));
            Fixture f;
            std::vector<Packet> packets;
            std::vector<int64_t> rest;
            for (int ts = 1; ts <= n; ++ts) {
                packets.push_back(P(ts));
                if (ts != taken) rest.push_back(ts);
            }
            f.Add(std::move(packets));
            int dropped = 0;
            bool done = false;
            const Packet p = f.m.PopPacketAtTimestamp(Timestamp(taken), &dropped, &done);
            EXPECT_EQ(taken, p.stamp().Value());
            EXPECT_EQ(f.Drain(), rest);
        }
    }
}

// Packets that rank the same leave in the order they came, so one camera's frames of one
// timestamp keep their order; across the epoch word's flip the old epoch's larger value is first.
TEST(InputStreamManager, EqualRanksLeaveInArrivalOrder) {
    Fixture f;
    f.Add({P(10, 1), P(10, 2)});
    f.Add({P(10, 3), P(10, 4)});
    int dropped = 0;
    bool done = false;
    std::vector<int32_t> cameras;
    while (f.m.QueueSize() > 0)
        cameras.push_back(f.m.PopPacketAtTimestamp(Timestamp(10), &dropped, &done).camera_id());
    EXPECT_EQ(cameras, (std::vector<int32_t>{1, 2, 3, 4}));
    f.Add({P(5).SetTimestamp(5, 1), P(100)});
    EXPECT_EQ(f.Drain(), (std::vector<int64_t>{100, 5}));
}

TEST(InputStreamManager, BoundsAndClosedStream) {
    Fixture f;
    bool notify = false;
    EXPECT_TRUE(f.m.SetNextTimestampBound(Timestamp(5), &notify).ok());
    EXPECT_TRUE(notify);
    f.m.SetNextTimestampBound(Timestamp(3), &notify);
    EXPECT_FALSE(notify);
    EXPECT_EQ(f.m.NextTimestampBound().Value(), 5);
    // Across a wrap the pre-wrap value lies before the new epoch's small one.
    f.m.SetNextTimestampBound(Timestamp(2, 1), &notify);
    EXPECT_EQ(f.m.NextTimestampBound().Value(), 2);
    f.m.Close();
    EXPECT_EQ(f.m.NextTimestampBound().DebugString(), "Timestamp::Done()");
    // A closed stream keeps its end: not even a bound of the other epoch, which would lie after
    // it, moves it.
    EXPECT_TRUE(
        f.m.SetNextTimestampBound(Timestamp(5, 1 - Timestamp::CurrentEpoch()), &notify).ok());
    EXPECT_FALSE(notify);
    EXPECT_EQ(f.m.NextTimestampBound().DebugString(), "Timestamp::Done()");
    f.Add({P(1), P(2)});
    EXPECT_EQ(f.m.QueueSize(), 0);
    const auto counts = f.m.PacketCounts(true).second;
    EXPECT_EQ(counts[0], 2u);  // received
    EXPECT_EQ(counts[2], 2u);  // discarded
    f.m.PrepareForRun();
    EXPECT_FALSE(f.m.IsClosed());
    EXPECT_EQ(f.m.NextTimestampBound().DebugString(), "Timestamp::PreStream()");
}

// What the lock-free look shows follows each change: packets in and out, a bound, the close,
// a flush and a new run.
TEST(InputStreamManager, EmptyAndUnfinishedFollowsEveryChange) {
    Fixture f;
    EXPECT_TRUE(f.m.EmptyAndUnfinished());
    f.Add({P(1), P(2)});
    EXPECT_FALSE(f.m.EmptyAndUnfinished());
    EXPECT_EQ(f.Drain(), (std::vector<int64_t>{1, 2}));
    EXPECT_TRUE(f.m.EmptyAndUnfinished());
    bool notify = false;
    f.m.SetNextTimestampBound(Timestamp(7), &notify);
    EXPECT_TRUE(f.m.EmptyAndUnfinished());
    f.m.PushQueueHead(P(8));
    EXPECT_FALSE(f.m.EmptyAndUnfinished());
    f.m.Flush(FlushRequest{true, {}});
    EXPECT_TRUE(f.m.EmptyAndUnfinished());
    f.m.RequeuePacket(P(9));
    EXPECT_FALSE(f.m.EmptyAndUnfinished());
    f.m.Flush(FlushRequest{true, {0}});
    EXPECT_TRUE(f.m.EmptyAndUnfinished());
    f.m.SetNextTimestampBound(Timestamp::Done(), &notify);
    EXPECT_FALSE(f.m.EmptyAndUnfinished());  // finished
    f.m.PrepareForRun();
    EXPECT_TRUE(f.m.EmptyAndUnfinished());
    f.m.Close();
    EXPECT_FALSE(f.m.EmptyAndUnfinished());
}

TEST(InputStreamManager, CameraFilterFlushAndBatches) {
    Fixture f;
    ZvpipeUtil util;
    util.SetUnoperatedSteamIndexSet(3, {7});
    // The filter's source is the utility node control 5 gave the node.
    CalculatorNode node;
    ASSERT_TRUE(node.ControlNode(5, &util).ok());
    f.m.SetNode(&node);
    f.m.SetInputBatch(true);
    f.Add({P(1, 3, 0, 0, 11, 2), P(2, 4, 0, 0, 12, 1)}, 7);  // camera 3 is off for stream 7
    EXPECT_EQ(f.m.QueueSize(), 1);
    f.Add({P(3, 3, 0, 0, 11, 2), P(4, 3, 0, 1, 11, 2)}, -1);  // -1 skips the filter
    EXPECT_EQ(f.m.QueueSize(), 3);
    EXPECT_EQ(f.m.CheckBatchReady(P(3, 3, 0, 0, 11, 2)), std::make_pair(true, 2));
    EXPECT_EQ(f.m.BatchTimestamp(11).Value(), 3);
    EXPECT_EQ(f.m.BatchTimestamp(12).Value(), 2) << "a batch whose packet is the head";
    EXPECT_EQ(f.m.BatchTimestamp(99).Value(), Timestamp::Done().Value());
    {
        test::LogCapture log;
        EXPECT_EQ(f.m.CheckBatchReady(P(0, 0, 0, 0, 99)), std::make_pair(false, 0));
        EXPECT_TRUE(log.Contains("this packet batch id were not been recorded!!"));
    }
    FlushRequest keep;
    EXPECT_TRUE(f.m.Flush(keep).ok());
    EXPECT_EQ(f.m.QueueSize(), 3);
    FlushRequest cam3{true, {3}};
    f.m.Flush(cam3);
    EXPECT_EQ(f.Drain(), std::vector<int64_t>{2});
    EXPECT_EQ(f.m.BatchTimestamp(11).Value(), Timestamp::Done().Value());  // its count is gone
    EXPECT_EQ(f.m.CheckBatchReady(P(3, 3, 0, 0, 11, 2)), std::make_pair(false, 0));
    f.m.SetMaxQueueSize(1);
    f.Add({P(5, 4)});
    EXPECT_EQ(f.full, 1);
    EXPECT_EQ(f.m.CheckBatchReady(P(5, 4)), std::make_pair(true, 1));
    f.m.Flush(FlushRequest{true, {}});
    EXPECT_EQ(f.non_full, 1);
    EXPECT_EQ(f.m.CheckBatchReady(P(5, 4)), std::make_pair(false, 0));  // every count went too
    EXPECT_EQ(f.m.PacketCounts(false).first, "s_s");
    const std::string table = f.m.PrintRemainQueue("", 0);
    EXPECT_NE(table.find("InputStreamManager s RemainQueInfo"), std::string::npos);
}

// The graph's output observers (stream index -1) see every packet, whatever the camera's
// switched-off set holds.
TEST(InputStreamManager, IndexMinusOneBypassesTheCameraFilter) {
    Fixture f;
    ZvpipeUtil util;
    util.SetUnoperatedSteamIndexSet(3, {-1, 7});
    CalculatorNode node;
    ASSERT_TRUE(node.ControlNode(5, &util).ok());
    f.m.SetNode(&node);
    f.Add({P(1, 3)}, -1);
    EXPECT_EQ(f.m.QueueSize(), 1);
    f.Add({P(2, 3)}, 7);
    EXPECT_EQ(f.m.QueueSize(), 1);
    EXPECT_EQ(f.m.PacketCounts(true).second, (std::vector<uint64_t>{2, 0, 1, 0}));
}

// Every packet that does not reach the node is counted as discarded: refused by the camera
// filter, flushed for its camera or flushed with the whole queue.
TEST(InputStreamManager, DroppedPacketsAreCountedAsDiscarded) {
    Fixture f;
    ZvpipeUtil util;
    util.SetUnoperatedSteamIndexSet(3, {7});
    CalculatorNode node;
    ASSERT_TRUE(node.ControlNode(5, &util).ok());
    f.m.SetNode(&node);
    f.Add({P(1, 3), P(2, 4), P(3, 4), P(4, 3)}, 7);
    EXPECT_EQ(f.m.PacketCounts(true).second, (std::vector<uint64_t>{4, 0, 2, 0}));
    f.Add({P(5, 3), P(6, 3)}, -1);
    f.m.Flush(FlushRequest{true, {3}});
    EXPECT_EQ(f.m.PacketCounts(true).second, (std::vector<uint64_t>{6, 0, 4, 0}));
    EXPECT_EQ(f.m.QueueSize(), 2);
    f.m.Flush(FlushRequest{true, {}});
    EXPECT_EQ(f.m.PacketCounts(true).second, (std::vector<uint64_t>{6, 0, 6, 0}));
    EXPECT_EQ(f.m.QueueSize(), 0);
}

// A bound raised while packets wait wakes no one: the queued packets already do.
TEST(InputStreamManager, RaisedBoundNotifiesOnlyAnEmptyQueue) {
    Fixture f;
    f.Add({P(10)});
    bool notify = true;
    EXPECT_TRUE(f.m.SetNextTimestampBound(Timestamp(20), &notify).ok());
    EXPECT_FALSE(notify);
    EXPECT_EQ(f.m.NextTimestampBound().Value(), 20);
}

// A batch count taken below zero (a packet queued before batch counting was switched on leaves)
// is kept, and the packet put back balances it away.
TEST(InputStreamManager, BatchCountBelowZeroIsKeptUntilBalanced) {
    Fixture f;
    f.Add({P(3, 4, 0, 0, 13, 2)});
    f.m.SetInputBatch(true);
    int dropped = 0;
    bool done = false;
    const Packet p3 = f.m.PopPacketAtTimestamp(Timestamp(3), &dropped, &done);
    EXPECT_EQ(f.m.CheckBatchReady(p3), std::make_pair(false, -1));
    f.m.RequeuePacket(p3);
    {
        test::LogCapture log;
        EXPECT_EQ(f.m.CheckBatchReady(p3), std::make_pair(false, 0));
        EXPECT_TRUE(log.Contains("this packet batch id were not been recorded!!"));
    }
    f.m.RequeuePacket(p3);
    EXPECT_EQ(f.m.CheckBatchReady(p3), std::make_pair(false, 1));
    f.m.RequeuePacket(p3);
    EXPECT_EQ(f.m.CheckBatchReady(p3), std::make_pair(true, 2));
    f.m.RequeuePacket(p3);  // more than the batch holds: not ready
    EXPECT_EQ(f.m.CheckBatchReady(p3), std::make_pair(false, 3));
}

// The flag the queue-size callbacks keep belongs to the run: a new run starts with it cleared.
TEST(InputStreamManager, ANewRunClearsTheFullReport) {
    InputStreamManager m;
    m.Initialize("s", nullptr, false);
    std::vector<bool> seen;
    m.SetQueueSizeCallbacks(
        [&seen](InputStreamManager*, bool* reported) {
            seen.push_back(*reported);
            *reported = true;
        },
        [](InputStreamManager*, bool*) {});
    m.SetMaxQueueSize(1);
    std::vector<Packet> one = {P(1)};
    bool notify = false;
    m.MovePackets(&one, &notify, -1);
    m.PrepareForRun();
    one = {P(2)};
    m.MovePackets(&one, &notify, -1);
    EXPECT_EQ(seen, (std::vector<bool>{false, false}));
}

// The queue's own time points name the node (or the stream) and carry the queue's size: before
// the packet went in, and what stayed behind when it left.
TEST(InputStreamManager, TracePointsNameTheQueueAndItsSize) {
    auto prof = Profiler::Get();
    prof->SetTimeEnable(true);
    Fixture f;
    f.m.SetNodeName("det");
    f.m.PrepareForRun();
    std::vector<Packet> in = {P(1), P(2), P(3)};
    const Packet third = in[2];
    f.Add(in);
    int dropped = 0;
    bool done = false;
    const Packet first = f.m.PopPacketAtTimestamp(Timestamp(1), &dropped, &done);
    // A stream that belongs to no node names its points after itself.
    Fixture bare;
    bare.m.PrepareForRun();
    const Packet alone = P(4);
    bare.Add({alone});
    prof->SetTimeEnable(false);
    EXPECT_EQ(alone.Get().trace.count("s_inQ_in"), 1u);
    EXPECT_EQ(third.Get().trace.at("det_inQ_in").value, 2);
    EXPECT_EQ(first.Get().trace.at("det_inQ_in").value, 0);
    EXPECT_EQ(first.Get().trace.at("det_inQ_out").value, 2);
    EXPECT_EQ(f.m.PacketCounts(true).first, "det");
    EXPECT_EQ(f.m.PacketCounts(false).first, "det_s");
}

// The console's table lists the waiting packets in the order they leave, with their fields.
TEST(InputStreamManager, RemainQueueTableRowsInLeaveOrder) {
    Fixture f;
    Packet a = P(5, 2, 0, 1, 40, 3);
    a.Get().frame_id = 77;
    f.Add({P(9, 1, 0, 0, 30, 1), a});
    std::string table;
    {
        test::LogCapture log;
        table = f.m.PrintRemainQueue("", 0);
    }
    const size_t first = table.find(
        "| 0   | s                   | 2         | 77        | 5         | 40        | 3");
    const size_t second = table.find(
        "| 1   | s                   | 1         | 9         | 9         | 30        | 1");
    ASSERT_NE(first, std::string::npos) << table;
    ASSERT_NE(second, std::string::npos) << table;
    EXPECT_LT(first, second);
}

TEST(InputStreamManager, ConcurrentProducersKeepEveryPacket) {
    Fixture f;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&f, t] {
            for (int i = 0; i < 250; ++i) f.Add({P(t * 1000 + i)});
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(f.m.QueueSize(), 1000);
    const std::vector<int64_t> order = f.Drain();
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

}  // namespace
