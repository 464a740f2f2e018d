#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <nlohmann/json.hpp>

#include "plugins/ids/business/IdsFrameSkip.h"
#include "plugins/ids/business/test/IdsLog.h"

namespace {

zvai::IdsBusinessCfg Cfg(const char* text) {
    zvai::IdsBusinessCfg cfg;
    EXPECT_EQ(0, zvai::ReadIdsBusinessCfg(nlohmann::json::parse(text), cfg)) << text;
    return cfg;
}

bool Skips(const zvpipe::OperatorIO& io, const std::string& type) {
    return io.bypass_op_types.count(type) != 0;
}

TEST(IdsFrameSkip, EveryNthFrameOfEachCameraReachesTheType) {
    idstest::IdsLog log;
    zvai::IdsFrameSkip skip;
    skip.Init(Cfg(R"({"skip_op_conf": {"oc": 3, "od": 1}})"));
    ASSERT_TRUE(skip.PerTypeActive());
    std::map<int32_t, std::vector<int32_t>> reached;
    for (int32_t frame = 1; frame <= 9; ++frame) {
        for (int32_t cam : {1, 2}) {
            zvpipe::OperatorIO io;
            io.camera_id = cam;
            io.frame_id = frame;
            skip.SetTheSkipOpType(io);
            EXPECT_FALSE(Skips(io, "od"));
            EXPECT_FALSE(Skips(io, "tba"));
            if (!Skips(io, "oc")) reached[cam].push_back(frame);
        }
    }
    EXPECT_EQ((std::vector<int32_t>{3, 6, 9}), reached[1]);
    EXPECT_EQ((std::vector<int32_t>{3, 6, 9}), reached[2]);
    // Counters are reset, not grown: two types by two cameras.
    EXPECT_EQ(4u, skip.CounterCount());
    EXPECT_EQ(0u, skip.FrameCount("oc", 1));
    EXPECT_TRUE(log.Contains("opType: oc skip the current cam:2 frameId:8"));
    EXPECT_EQ(12u, log.Count("skip the current cam:"));
}

TEST(IdsFrameSkip, IllegalIntervalIsLoggedAndNotApplied) {
    idstest::IdsLog log;
    zvai::IdsFrameSkip skip;
    skip.Init(Cfg(R"({"skip_op_conf": {"oc": 0}})"));
    EXPECT_TRUE(log.Contains("opType:oc 's skipFrame:0 is illegal!!!"));
    EXPECT_FALSE(skip.PerTypeActive());
    // Nor is one that a record made in code carries: it would divide by zero.
    zvai::IdsBusinessCfg cfg;
    cfg.skip_op_conf = {{"oc", 0}, {"od", -2}};
    skip.Init(cfg);
    EXPECT_FALSE(skip.PerTypeActive());
    zvpipe::OperatorIO io;
    skip.SetTheSkipOpType(io);
    EXPECT_TRUE(io.bypass_op_types.empty());
}

TEST(IdsFrameSkip, PolicyOneNeedsAnEntryAndRepairsCounts) {
    zvai::IdsFrameSkip skip;
    skip.Init(Cfg(R"({"extract_policy": 1})"));
    EXPECT_EQ(0, skip.ExtractPolicy());
    skip.Init(Cfg(R"({"extract_policy": 1, "skip_op_conf": {"oc": 2},
      "extract_frame": [{"op_types": ["vlm"], "in_cnt": 0, "out_cnt": 5, "camera_ids": []}]})"));
    EXPECT_EQ(1, skip.ExtractPolicy());
    EXPECT_FALSE(skip.PerTypeActive());
    // in_cnt repaired to 1 with out_cnt: every call lets one camera through.
    std::vector<zvpipe::OperatorIO> ios(2);
    ios[0].camera_id = 1;
    ios[1].camera_id = 2;
    skip.BeginDistribution();
    for (auto& io : ios) skip.UpdateSkipFrameCount(io.camera_id);
    skip.SkipFramePolicy1Impl({&ios[0], &ios[1]});
    EXPECT_EQ(1, Skips(ios[0], "vlm") + Skips(ios[1], "vlm"));
}

// One call per round with a frame of cameras 1 and 2; vlm every third call for one camera.
TEST(IdsFrameSkip, PolicyOneServesTheLongestWaitingCameras) {
    zvai::IdsFrameSkip skip;
    skip.Init(Cfg(R"({"extract_policy": 1, "extract_frame": [
      {"op_types": ["vlm"], "in_cnt": 3, "out_cnt": 1, "camera_ids": [1, 2]}]})"));
    std::vector<int32_t> served;
    for (int call = 1; call <= 6; ++call) {
        std::vector<zvpipe::OperatorIO> ios(2);
        ios[0].camera_id = 1;
        ios[1].camera_id = 2;
        skip.BeginDistribution();
        for (auto& io : ios) skip.UpdateSkipFrameCount(io.camera_id);
        skip.SkipFramePolicy1Impl({&ios[0], &ios[1]});
        int passed = 0;
        for (auto& io : ios) {
            if (!Skips(io, "vlm")) {
                served.push_back(io.camera_id);
                ++passed;
            }
        }
        EXPECT_EQ(call % 3 == 0 ? 1 : 0, passed) << call;
    }
    ASSERT_EQ(2u, served.size());
    EXPECT_NE(served[0], served[1]);  // the other camera waited longer in call 6
    EXPECT_EQ(6u, skip.DistributeInputCount());
}

TEST(IdsFrameSkip, PolicyOneEdgeCases) {
    // A camera that stopped delivering keeps its rank and takes a place without a frame.
    zvai::IdsFrameSkip skip;
    skip.Init(Cfg(R"({"extract_policy": 1, "extract_frame": [
      {"op_types": ["vlm"], "in_cnt": 1, "out_cnt": 1, "camera_ids": []}]})"));
    zvpipe::OperatorIO a, b;
    a.camera_id = 1;
    b.camera_id = 2;
    skip.BeginDistribution();
    skip.UpdateSkipFrameCount(1);
    skip.UpdateSkipFrameCount(1);
    skip.UpdateSkipFrameCount(2);
    // Camera 1 has two counted frames but only b is in this list: camera 1 ranks first and
    // takes the single place, so b skips.
    skip.SkipFramePolicy1Impl({&b});
    EXPECT_TRUE(Skips(b, "vlm"));
    EXPECT_EQ(2u, skip.FrameCount("vlm", 1));
    // Two frames of one camera in one call, both counted: both reach the type.
    zvpipe::OperatorIO c, d;
    c.camera_id = d.camera_id = 1;
    skip.BeginDistribution();
    skip.UpdateSkipFrameCount(1);
    skip.UpdateSkipFrameCount(1);
    skip.SkipFramePolicy1Impl({&c, &d});
    EXPECT_FALSE(Skips(c, "vlm"));
    EXPECT_FALSE(Skips(d, "vlm"));
    EXPECT_EQ(0u, skip.FrameCount("vlm", 1));
    // An empty call advances the counter and marks nothing.
    skip.BeginDistribution();
    skip.SkipFramePolicy1Impl({});
    EXPECT_EQ(3u, skip.DistributeInputCount());
}

}  // namespace

namespace {

TEST(IdsFrameSkip, CountingStartsAtOneAndATypeInTwoEntriesCountsTwice) {
    zvai::IdsFrameSkip skip;
    skip.Init(Cfg(R"({"extract_policy": 1, "extract_frame": [
      {"op_types": ["vlm", "oc"], "in_cnt": 1, "out_cnt": 1, "camera_ids": []},
      {"op_types": ["vlm"], "in_cnt": 2, "out_cnt": 1, "camera_ids": []}]})"));
    skip.UpdateSkipFrameCount(4);
    EXPECT_EQ(1u, skip.FrameCount("oc", 4));
    EXPECT_EQ(2u, skip.FrameCount("vlm", 4));
    EXPECT_EQ(0u, skip.FrameCount("oc", 5));
    skip.UpdateSkipFrameCount(4);
    skip.UpdateSkipFrameCount(5);
    EXPECT_EQ(2u, skip.FrameCount("oc", 4));
    EXPECT_EQ(4u, skip.FrameCount("vlm", 4));
    EXPECT_EQ(2u, skip.FrameCount("vlm", 5));
    EXPECT_EQ(4u, skip.CounterCount());
}

// A type in two entries is judged by both: the first lets the frame through and empties the
// camera's count, so the second finds nothing waiting and marks the frame, which stays marked.
TEST(IdsFrameSkip, ATypeInTwoEntriesIsMarkedByTheSecondAfterTheFirstServedIt) {
    zvai::IdsFrameSkip skip;
    skip.Init(Cfg(R"({"extract_policy": 1, "extract_frame": [
      {"op_types": ["vlm", "oc"], "in_cnt": 1, "out_cnt": 1, "camera_ids": []},
      {"op_types": ["vlm"], "in_cnt": 1, "out_cnt": 1, "camera_ids": []}]})"));
    for (int call = 1; call <= 2; ++call) {
        zvpipe::OperatorIO io;
        io.camera_id = 4;
        skip.BeginDistribution();
        skip.UpdateSkipFrameCount(io.camera_id);
        skip.SkipFramePolicy1Impl({&io});
        EXPECT_FALSE(Skips(io, "oc")) << call;
        EXPECT_TRUE(Skips(io, "vlm")) << call;
        EXPECT_EQ(0u, skip.FrameCount("vlm", 4)) << call;
        EXPECT_EQ(0u, skip.FrameCount("oc", 4)) << call;
    }
}

}  // namespace

namespace {

// Every call with enough places: each camera's frame reaches the type on every call, and an entry
// that needs no repair keeps its place count.
TEST(IdsFrameSkip, PolicyOneWithAPlaceForEveryCameraLetsEveryFrameThrough) {
    zvai::IdsFrameSkip skip;
    skip.Init(Cfg(R"({"extract_policy": 1, "extract_frame": [
      {"op_types": ["vlm"], "in_cnt": 1, "out_cnt": 3, "camera_ids": []}]})"));
    for (int call = 1; call <= 4; ++call) {
        std::vector<zvpipe::OperatorIO> ios(3);
        for (int i = 0; i < 3; ++i) ios[i].camera_id = 7 + i;
        skip.BeginDistribution();
        for (auto& io : ios) skip.UpdateSkipFrameCount(io.camera_id);
        skip.SkipFramePolicy1Impl({&ios[0], &ios[1], &ios[2]});
        for (const auto& io : ios) {
            EXPECT_FALSE(Skips(io, "vlm")) << call << " camera " << io.camera_id;
            EXPECT_EQ(0u, skip.FrameCount("vlm", io.camera_id)) << call;
        }
    }
}

}  // namespace

namespace {

// One host mode distributes from several threads without its instance lock: the counters stay
// whole when two threads bring in new cameras at once.
TEST(IdsFrameSkip, CountersStayWholeUnderConcurrentDistribution) {
    zvai::IdsFrameSkip skip;
    skip.Init(Cfg(R"({"skip_op_conf": {"oc": 2}})"));
    auto run = [&skip](int32_t first) {
        for (int32_t round = 0; round < 2; ++round) {
            for (int32_t cam = first; cam < first + 2000; ++cam) {
                zvpipe::OperatorIO io;
                io.camera_id = cam;
                skip.SetTheSkipOpType(io);
            }
        }
    };
    auto a = std::async(std::launch::async, run, 0);
    auto b = std::async(std::launch::async, run, 100000);
    ASSERT_EQ(std::future_status::ready, a.wait_for(std::chrono::seconds(60)));
    ASSERT_EQ(std::future_status::ready, b.wait_for(std::chrono::seconds(60)));
    EXPECT_EQ(4000u, skip.CounterCount());
    for (int32_t cam : {0, 1999, 100000, 101999})
        EXPECT_EQ(0u, skip.FrameCount("oc", cam)) << cam;  // two frames each: reset on the second
}

}  // namespace
