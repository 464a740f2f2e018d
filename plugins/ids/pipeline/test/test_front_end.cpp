// Camera slots, the operator registry and the graph file reader.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <regex>
#include <thread>

#include "platform/path/TestRoot.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ids/pipeline/Config.h"
#include "plugins/ids/pipeline/GraphFile.h"
#include "plugins/ids/pipeline/OperatorRegistry.h"
#include "plugins/ids/pipeline/ZvpipeUtil.h"
#include "plugins/ids/pipeline/test/LogCapture.h"

namespace zvpipe {
namespace {

// Fills only the name and the camera count; the other fields keep their defaults. The graph file
// tests also use it as a marker value, to show that a failed read leaves the caller's config
// alone.
GraphConfig Graph(const std::string& name, int32_t cameras) {
    GraphConfig g;
    g.graph_name = name;
    g.max_camera_count = cameras;
    return g;
}

// Two slots are handed out in order of asking, not by camera id: camera 7 gets 0, camera 3 gets 1,
// and camera 9 is refused until a slot is freed.
TEST(ZvpipeUtil, slotsFirstComeFirstServedAndFreedByRemove) {
    test::LogCapture log;
    ZvpipeUtil util;
    util.Init(Graph("main", 2));
    EXPECT_TRUE(log.Contains("Init zvpipe_util ok graph_name: main"));
    // With two slots the ids can only be 0 and 1, so 55 shows whether a call wrote to its output.
    int32_t inner = 55;
    ASSERT_EQ(0, util.GetInnerCameraId(7, &inner));
    EXPECT_EQ(0, inner);
    ASSERT_EQ(0, util.GetInnerCameraId(3, &inner));
    EXPECT_EQ(1, inner);
    // Set back to the marker, since the call before left 1 here. Both slots are now held by 7 and
    // 3, so the request for camera 9 must return -1 and not touch the output.
    inner = 55;
    EXPECT_EQ(-1, util.GetInnerCameraId(9, &inner));
    EXPECT_EQ(55, inner);
    EXPECT_TRUE(
        log.Contains("input camera_id num more than max_camera_count in graph!!! reutrn -1"));
    // The line prints the caller's own value, here the untouched 55, next to the refused camera.
    EXPECT_TRUE(log.Contains("default camera_id: 9 inner_camera_id 55"));
    // Asking again keeps the slot and adds nothing.
    const std::string before = log.text();
    ASSERT_EQ(0, util.GetInnerCameraId(3, &inner));
    EXPECT_EQ(1, inner);
    // The search starts where the log ended before the repeated request, so the line from camera
    // 3's first request is not found again.
    EXPECT_EQ(std::string::npos, log.text().find("add camera_id: 3", before.size()));
    // Removing camera 7 empties slot 0 without moving camera 3 from slot 1. Camera 9, refused
    // above, now gets 0.
    EXPECT_TRUE(util.RemoveCamera(7).ok());
    ASSERT_EQ(0, util.GetInnerCameraId(9, &inner));
    EXPECT_EQ(0, inner);
    // Removing a camera that holds no slot is also ok, so a caller need not check first.
    EXPECT_TRUE(util.RemoveCamera(12345).ok());
    // The map goes from slot to camera, the reverse of the lookup: slot 0 holds camera 9 and slot
    // 1 holds camera 3.
    EXPECT_EQ((std::map<int32_t, int32_t>{{0, 9}, {1, 3}}), util.CameraSlots());
}

TEST(ZvpipeUtil, countZeroAndSecondInit) {
    ZvpipeUtil none;
    // With a count of 0 even the first camera is refused, and the output keeps its -7.
    none.Init(Graph("g", 0));
    int32_t inner = -7;
    EXPECT_EQ(-1, none.GetInnerCameraId(1, &inner));
    EXPECT_EQ(-7, inner);

    ZvpipeUtil util;
    util.Init(Graph("g", 3));
    // Cameras 10, 11 and 12 take slots 0, 1 and 2, which fills all three.
    for (int32_t camera : {10, 11, 12}) ASSERT_EQ(0, util.GetInnerCameraId(camera, &inner));
    util.Init(Graph("g", 2));  // frees 0 and 1, keeps 2
    // A free slot stays in the map with camera -1. The smaller second count resets only the slots
    // below it, so slot 2 still maps to camera 12 although the new count is 2.
    EXPECT_EQ((std::map<int32_t, int32_t>{{0, -1}, {1, -1}, {2, 12}}), util.CameraSlots());
}

TEST(ZvpipeUtil, unoperatedStreamSets) {
    test::LogCapture log;
    ZvpipeUtil util;
    // The 99 tells a call that leaves the output alone from one that empties it. A camera without
    // a stored set gives -1 and keeps the 99.
    std::set<int32_t> out{99};
    EXPECT_EQ(-1, util.GetUnoperatedSteamIndexSet(4, &out));
    EXPECT_EQ(std::set<int32_t>{99}, out);
    // An empty set that was stored differs from no set: the next read returns 0 and clears the
    // output, where the read above returned -1.
    EXPECT_EQ(0, util.SetUnoperatedSteamIndexSet(4, {}));
    EXPECT_EQ(0, util.GetUnoperatedSteamIndexSet(4, &out));
    EXPECT_TRUE(out.empty());
    util.SetUnoperatedSteamIndexSet(2, {5, 1});
    // One line is logged per stream of the set, so both 1 and 5 must appear with camera 2.
    EXPECT_TRUE(log.Contains("camera_id:  2   stream_index:  1") &&
                log.Contains("camera_id:  2   stream_index:  5") &&
                log.Contains("SetUnoperatedSteamIndexSet Info:"));
    // Removing a camera drops its stream set too, even though camera 4 never asked for a slot.
    // Camera 2's set is not affected, as the next read shows.
    util.RemoveCamera(4);
    EXPECT_EQ(-1, util.GetUnoperatedSteamIndexSet(4, &out));
    EXPECT_EQ(0, util.GetUnoperatedStreams(2, &out));
    EXPECT_EQ((std::set<int32_t>{1, 5}), out);
    // A new set replaces the camera's old one: streams taken out of it are operated again.
    util.SetUnoperatedSteamIndexSet(2, {3});
    EXPECT_EQ(0, util.GetUnoperatedSteamIndexSet(2, &out));
    EXPECT_EQ(std::set<int32_t>{3}, out);
    // Storing an empty set does not erase the camera's entry: the read still returns 0, with an
    // empty result, and not -1.
    util.SetUnoperatedSteamIndexSet(2, {});
    EXPECT_EQ(0, util.GetUnoperatedSteamIndexSet(2, &out));
    EXPECT_TRUE(out.empty());
}

// The set's answer does not hang on its INFO lines: with them off the set is still kept and 0.
TEST(ZvpipeUtil, setAnswersZeroAlsoWithItsLinesOff) {
    test::LogCapture quiet(3);  // errors and warnings only
    ZvpipeUtil util;
    EXPECT_EQ(0, util.SetUnoperatedSteamIndexSet(6, {2, 4}));
    // Shows that the INFO lines really are off here; otherwise the test would repeat the one
    // above.
    EXPECT_FALSE(quiet.Contains("SetUnoperatedSteamIndexSet Info:"));
    std::set<int32_t> out;
    EXPECT_EQ(0, util.GetUnoperatedSteamIndexSet(6, &out));
    EXPECT_EQ((std::set<int32_t>{2, 4}), out);
}

// Operator tables of the registry tests: each test uses its own type names.
std::atomic<int> init_calls{0};
// Both counters are shared by all tests that use CountingTable, so a test that checks them must
// set them to 0 first.
std::atomic<int> deinit_calls{0};
int32_t CountInit() {
    ++init_calls;
    return 0;
}
int32_t CountDeInit() {
    ++deinit_calls;
    return 0;
}
int32_t ProcessA(void*, const OperatorFrameList&, OperatorFrameList&) {
    return 0;
}
// Its body differs from ProcessA's, so a linker that folds identical functions cannot give both
// one address. The tests tell tables apart by these addresses.
int32_t ProcessB(void*, const OperatorFrameList&, OperatorFrameList&) {
    return 1;
}

// Create, Control, Destroy and the reserved slots keep their defaults, so a test can change one
// entry at a time and compare with this table.
OperatorFunc CountingTable() {
    OperatorFunc f;
    f.Init = &CountInit;
    f.DeInit = &CountDeInit;
    f.Process = &ProcessA;
    return f;
}

// Two pipelines holding one type, as the front end's registration and release loops do.
void PipelineRegisters(const std::string& type, const OperatorFunc& table) {
    // The call with the type alone adds a holder; the second call brings the table. An ASSERT here
    // leaves only this helper, not the calling test, which goes on with its next line.
    ASSERT_TRUE(OperatorRegistry::Register(type).ok());
    ASSERT_TRUE(OperatorRegistry::Register(type, table).ok());
}
// GetFuncCount does more than read: it takes one holder off and returns how many are left. With
// two holders the first call leaves the table in place, the second reaches 0 and unregisters. An
// unknown type gives -1, which is not 0, so nothing is unregistered. Counting and unregistering
// are two separate steps here, so the test with two threads calls Release instead.
void PipelineReleases(const std::string& type) {
    if (OperatorRegistry::GetFuncCount(type) == 0) OperatorRegistry::UnRegister(type);
}

TEST(OperatorRegistry, twoPipelinesShareOneTable) {
    test::LogCapture log;
    init_calls = deinit_calls = 0;
    PipelineRegisters("reg_shared", CountingTable());
    PipelineRegisters("reg_shared", CountingTable());
    // The second pipeline brings an equal table, so it only adds a holder and Init does not run
    // again.
    EXPECT_EQ(1, init_calls.load());
    EXPECT_TRUE(log.Contains("reg type:  reg_shared   count=== 2")) << log.text();
    EXPECT_TRUE(log.Contains("operator type : reg_shared  has been registered!"));
    const OperatorFunc* found = OperatorRegistry::FindOperatorFunc("reg_shared");
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(&ProcessA, found->Process);
    PipelineReleases("reg_shared");
    EXPECT_EQ(0, deinit_calls.load());
    // The address is the same as before the first release, so the remaining holder can go on using
    // the pointer it looked up.
    EXPECT_EQ(found, OperatorRegistry::FindOperatorFunc("reg_shared"));
    PipelineReleases("reg_shared");
    EXPECT_EQ(1, deinit_calls.load());
    EXPECT_EQ(nullptr, OperatorRegistry::FindOperatorFunc("reg_shared"));
    // Once the type is gone, the count is -1 and not 0, so "no such type" differs from "last
    // holder just left".
    EXPECT_EQ(-1, OperatorRegistry::GetFuncCount("reg_shared"));
    EXPECT_TRUE(log.Contains("UnRegister Operator type:  reg_shared  OK!"));
}

TEST(OperatorRegistry, differentTablesAndUnknownTypes) {
    test::LogCapture log;
    OperatorFunc a = CountingTable();
    ASSERT_TRUE(OperatorRegistry::Register("reg_diff", a).ok());
    OperatorFunc reserved_only = a;
    // The reserved slots are not part of the comparison: a table that differs only there counts as
    // the same and is accepted.
    reserved_only.reserved[3] = &init_calls;
    EXPECT_TRUE(OperatorRegistry::Register("reg_diff", reserved_only).ok());
    // A difference in any of the six entries is another table.
    const std::function<void(OperatorFunc&)> changes[] = {
        [](OperatorFunc& f) { f.Process = &ProcessB; },
        [](OperatorFunc& f) { f.Init = nullptr; },
        [](OperatorFunc& f) { f.DeInit = nullptr; },
        [](OperatorFunc& f) { f.Create = [](void**, void*) { return 0; }; },
        [](OperatorFunc& f) { f.Control = [](void*, int32_t, void*) { return 0; }; },
        [](OperatorFunc& f) { f.Destroy = [](void*) { return 0; }; },
    };
    // Declared outside the loop because the message check below it reads the status of the last
    // change, the one to Destroy.
    Status st;
    for (size_t i = 0; i < sizeof(changes) / sizeof(changes[0]); ++i) {
        SCOPED_TRACE(i);
        // Each round starts from a fresh copy of the registered table, so exactly one entry
        // differs and a missed comparison shows up under its own index.
        OperatorFunc b = a;
        changes[i](b);
        st = OperatorRegistry::Register("reg_diff", b);
        EXPECT_EQ(kAlreadyExists, st.code());
    }
    EXPECT_NE(std::string::npos,
              st.message().find(" operator reg_diff already registed! but the func not same\n"));
    EXPECT_TRUE(
        log.Contains("operator type : reg_diff  has been registered, but the func not same!"));
    // The refused registrations did not replace anything: the table that came first is still the
    // one found.
    EXPECT_EQ(&ProcessA, OperatorRegistry::FindOperatorFunc("reg_diff")->Process);
    // One UnRegister removes the type although two table registrations succeeded, since both share
    // one entry. The second call therefore finds nothing.
    EXPECT_TRUE(OperatorRegistry::UnRegister("reg_diff").ok());
    const Status missing = OperatorRegistry::UnRegister("reg_diff");
    EXPECT_EQ(kNotFound, missing.code());
    EXPECT_NE(std::string::npos, missing.message().find(" operator reg_diff  is not registed!\n"));
    EXPECT_EQ(nullptr, OperatorRegistry::FindOperatorFunc("reg_never"));
}

// A slow Init (a model load) holds neither the registry nor another type's lookups; a second
// registration of the same type returns only once the type is ready.
std::promise<void>* slow_init_entered = nullptr;
// Both pointers refer to locals of the running test. They must be set before the call that runs
// SlowInit, and the locals must outlive it.
std::shared_future<void>* slow_init_release = nullptr;
// Reports that it was entered, then blocks until the test lets it go. The wait ends after ten
// seconds, so a failing test finishes instead of hanging. A promise can be set only once and a
// second set_value throws, so each run of this function needs a new promise.
int32_t SlowInit() {
    slow_init_entered->set_value();
    slow_init_release->wait_for(std::chrono::seconds(10));
    // Logging inside Init must not deadlock.
    ZVPIPE_LOG(INFO) << "slow init done";
    return 0;
}

TEST(OperatorRegistry, slowInitBlocksNoOtherPipeline) {
    std::promise<void> entered;
    std::promise<void> release;
    // A shared future can be waited on more than once, and once it is ready each later wait
    // returns at once.
    std::shared_future<void> released = release.get_future().share();
    slow_init_entered = &entered;
    slow_init_release = &released;
    OperatorFunc slow;
    slow.Init = &SlowInit;
    ASSERT_TRUE(OperatorRegistry::Register("reg_other", CountingTable()).ok());
    // The async policy is needed: a deferred call would start only when its result is asked for,
    // and Init would never be entered. The future's destructor waits for the thread, and as it is
    // declared after the promises, it goes first. So even an early ASSERT exit does not leave the
    // thread with dead locals.
    auto first = std::async(std::launch::async,
                            [&] { return OperatorRegistry::Register("reg_slow", slow).ok(); });
    // From here on the other thread is known to be inside Init, so the lookups below really run
    // during it.
    ASSERT_EQ(std::future_status::ready, entered.get_future().wait_for(std::chrono::seconds(10)));
    // Another pipeline opens its nodes meanwhile.
    EXPECT_NE(nullptr, OperatorRegistry::FindOperatorFunc("reg_other"));
    // A type whose Init is still running is not found yet, so no pipeline can get a table that is
    // not ready.
    EXPECT_EQ(nullptr, OperatorRegistry::FindOperatorFunc("reg_slow"));
    auto second = std::async(std::launch::async,
                             [&] { return OperatorRegistry::Register("reg_slow", slow).ok(); });
    // Still being blocked after 50 ms is the expected result. A registration that returned early
    // would give ready here.
    EXPECT_EQ(std::future_status::timeout, second.wait_for(std::chrono::milliseconds(50)));
    // Must come before the waits below, as both registrations depend on Init returning.
    release.set_value();
    ASSERT_EQ(std::future_status::ready, first.wait_for(std::chrono::seconds(10)));
    ASSERT_EQ(std::future_status::ready, second.wait_for(std::chrono::seconds(10)));
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    EXPECT_NE(nullptr, OperatorRegistry::FindOperatorFunc("reg_slow"));
    EXPECT_TRUE(OperatorRegistry::UnRegister("reg_slow").ok());
    EXPECT_TRUE(OperatorRegistry::UnRegister("reg_other").ok());
}

// A pipeline that registers a type while another releases it waits for the release to end.
TEST(OperatorRegistry, registerWaitsForASlowRelease) {
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    slow_init_entered = &entered;
    slow_init_release = &released;
    OperatorFunc slow;
    // SlowInit has the signature of DeInit as well. Init stays unset, so the registration below
    // returns at once and only the release blocks.
    slow.DeInit = &SlowInit;
    ASSERT_TRUE(OperatorRegistry::Register("reg_slow_release", slow).ok());
    auto gone = std::async(std::launch::async,
                           [] { return OperatorRegistry::UnRegister("reg_slow_release").ok(); });
    ASSERT_EQ(std::future_status::ready, entered.get_future().wait_for(std::chrono::seconds(10)));
    auto again = std::async(std::launch::async, [&] {
        return OperatorRegistry::Register("reg_slow_release", slow).ok();
    });
    // The type is still being de-initialised, so the new registration must wait; otherwise DeInit
    // could run beside a new holder.
    EXPECT_EQ(std::future_status::timeout, again.wait_for(std::chrono::milliseconds(50)));
    release.set_value();
    ASSERT_EQ(std::future_status::ready, gone.wait_for(std::chrono::seconds(10)));
    ASSERT_EQ(std::future_status::ready, again.wait_for(std::chrono::seconds(10)));
    EXPECT_TRUE(gone.get());
    EXPECT_TRUE(again.get());
    EXPECT_NE(nullptr, OperatorRegistry::FindOperatorFunc("reg_slow_release"));
    // The release of the second registration runs the deinit again, already let go.
    std::promise<void> entered_again;
    // The first promise is already set, so the second DeInit needs a new one. The release future
    // stays ready from before, so this run does not block.
    slow_init_entered = &entered_again;
    EXPECT_TRUE(OperatorRegistry::UnRegister("reg_slow_release").ok());
}

// Two pipelines set up and torn down on two threads, over and over, with one type: while a
// pipeline holds the type its table is registered and initialised exactly once; the last release
// de-initialises it, whoever registers next initialises it again.
std::atomic<int> race_live{0};
// Counts Init runs and only rises, while race_live goes down again with each DeInit and so shows
// how many initialisations are open at the moment.
std::atomic<int> race_inits{0};
int32_t RaceInit() {
    ++race_live;
    ++race_inits;
    return 0;
}
int32_t RaceDeInit() {
    --race_live;
    return 0;
}

TEST(OperatorRegistry, aReleaseAndARegistrationOnTwoThreadsKeepTheTableOfTheHolder) {
    race_live = 0;
    race_inits = 0;
    OperatorFunc table;
    table.Init = &RaceInit;
    table.DeInit = &RaceDeInit;
    table.Process = &ProcessA;
    constexpr int kRounds = 2000;
    // The threads only count what went wrong. The checks follow after the joins, so a fault that
    // repeats over thousands of rounds gives one message.
    std::atomic<int> lost{0}, wrong_live{0};
    auto pipeline = [&] {
        for (int i = 0; i < kRounds; ++i) {
            if (!OperatorRegistry::Register("reg_race").ok() ||
                !OperatorRegistry::Register("reg_race", table).ok())
                ++lost;
            const OperatorFunc* found = OperatorRegistry::FindOperatorFunc("reg_race");
            if (!found || found->Process != &ProcessA) ++lost;
            // Read while this thread still holds the type, so it must be 1 whatever the other
            // thread does. A 0 would mean the type was torn down under its holder, a 2 that it was
            // initialised twice.
            const int live = race_live.load();
            if (live != 1) ++wrong_live;
            // Counts down and unregisters in one step, so the other thread cannot register between
            // the two.
            OperatorRegistry::Release("reg_race");
        }
    };
    std::thread a(pipeline), b(pipeline);
    a.join();
    b.join();
    EXPECT_EQ(0, lost.load()) << "a holder found no table";
    EXPECT_EQ(0, wrong_live.load()) << "a holder's type was not initialised exactly once";
    EXPECT_EQ(0, race_live.load()) << "the last release de-initialised the type";
    // The exact number depends on how the threads overlap: it can be anything from 1, if the type
    // is held throughout, to 4000, if each of the 2 x 2000 rounds runs alone.
    EXPECT_GE(race_inits.load(), 1);
    EXPECT_EQ(nullptr, OperatorRegistry::FindOperatorFunc("reg_race"));
    EXPECT_EQ(-1, OperatorRegistry::Release("reg_race"));
}

// The last holder's release counts down and unregisters in one: the type is gone with its count;
// one holder of two keeps it.
TEST(OperatorRegistry, releaseUnregistersWithTheLastHolderOnly) {
    test::LogCapture log;
    init_calls = deinit_calls = 0;
    PipelineRegisters("reg_release", CountingTable());
    PipelineRegisters("reg_release", CountingTable());
    // Release returns the holders that remain: 1 after the first of two, then 0, then -1 once the
    // type is unknown.
    EXPECT_EQ(1, OperatorRegistry::Release("reg_release"));
    EXPECT_EQ(0, deinit_calls.load());
    EXPECT_NE(nullptr, OperatorRegistry::FindOperatorFunc("reg_release"));
    EXPECT_EQ(0, OperatorRegistry::Release("reg_release"));
    EXPECT_EQ(1, deinit_calls.load());
    EXPECT_EQ(nullptr, OperatorRegistry::FindOperatorFunc("reg_release"));
    EXPECT_TRUE(log.Contains("UnRegister Operator type:  reg_release  OK!")) << log.text();
    EXPECT_EQ(-1, OperatorRegistry::Release("reg_release"));
    EXPECT_EQ(-1, OperatorRegistry::GetFuncCount("reg_release"));
    // A count without a table (its registration failed) goes without a DeInit.
    ASSERT_TRUE(OperatorRegistry::Register("reg_count_only").ok());
    EXPECT_EQ(0, OperatorRegistry::Release("reg_count_only"));
    // Still the 1 from reg_release: letting go of the type without a table added no DeInit call.
    EXPECT_EQ(1, deinit_calls.load());
}

// Graph files are written into the test's own directory.
class GraphFileTest : public ::testing::Test {
protected:
    // The "already applied" mark belongs to the process, not to the fixture. Without this reset,
    // an earlier test's file could keep this test's log settings from being applied.
    void SetUp() override { graph_file_internal::ResetLogSettingsApplied(); }
    void TearDown() override {
        // Log levels also outlive the test, so both the mark and the module levels are put back
        // for the tests that follow.
        graph_file_internal::ResetLogSettingsApplied();
        SetModuleLogLevel("all", 3);
    }
    // The stream is a temporary that closes at the end of its statement, so the text is completely
    // on disk before the path is returned. Writing the same name again replaces the content, which
    // the loops over cases rely on.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = root_.path() + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    kv::test::ScopedCameraRoot root_;
};

// Two graphs share the name "main" but have camera counts 4 and 9, so a lookup shows which one it
// took. The first graph carries the extension name that is replaced on reading, and there is no
// "config" key.
const char* const kTwoGraphs = R"({
  "graph": [
    {"graph_name": "main", "max_camera_count": 4, "business_op_name": "b", "input_stream": [], "output_stream": [],
     "input_stream_handler": {"options": {"pelk.SyncSetOptions.ext": {"sync_set": [{"input_stream": ["a"]}]}}}},
    {"graph_name": "aux", "business_op_name": "b", "input_stream": [], "output_stream": []},
    {"graph_name": "main", "max_camera_count": 9, "business_op_name": "b", "input_stream": [], "output_stream": []}
  ],
  "model": [{"path": "m.bin", "type": "det"}]
})";

TEST_F(GraphFileTest, graphsByNameWithTheReplacedExtension) {
    test::LogCapture log;
    const std::string path = Write("graph.proto", kTwoGraphs);
    Config pipelines;
    ASSERT_TRUE(GetPipelines(path, &pipelines).ok());
    // Reading keeps all three graphs, the repeated name included; only the lookup by name settles
    // on one.
    ASSERT_EQ(3u, pipelines.graph.size());
    ASSERT_EQ(1u, pipelines.model.size());
    EXPECT_EQ("det", pipelines.model[0].type);
    EXPECT_FALSE(pipelines.config);
    EXPECT_TRUE(
        log.Contains("replace: pelk.SyncSetOptions.ext to: "
                     "zvpipe.SyncSetInputStreamHandlerDefaultOptions.ext"));
    const auto& ish = pipelines.graph[0].input_stream_handler;
    ASSERT_TRUE(ish && ish->options);
    EXPECT_TRUE(ish->options->HasExtension(kSyncSetInputStreamHandlerDefaultOptionsExt));

    GraphConfig g;
    ASSERT_TRUE(GetGraphConfig(path, "main", &g).ok());
    EXPECT_EQ(4, g.max_camera_count);  // the first of two graphs with one name
    ASSERT_TRUE(GetGraphConfig(path, "aux", &g).ok());
    EXPECT_EQ("aux", g.graph_name);
    ASSERT_TRUE(GetGraphConfig(path, "", &g).ok());
    EXPECT_EQ("main", g.graph_name);

    // Names are compared with their case, so "Aux" does not match "aux". The failed lookup must
    // leave this config as it was.
    GraphConfig kept = Graph("kept", 1);
    const Status st = GetGraphConfig(path, "Aux", &kept);
    EXPECT_EQ(kNotFound, st.code());
    EXPECT_NE(std::string::npos, st.message().find("invalid graph_name:Aux"));
    EXPECT_EQ("kept", kept.graph_name);
    EXPECT_TRUE(log.Contains(" invalid graph_name:  Aux\n"));
    EXPECT_TRUE(log.Contains(" exist graph_name: main\n"));
    const std::string text = log.text();
    const size_t first = text.find("exist graph_name: main");
    const size_t second = text.find("exist graph_name: aux");
    const size_t third = text.find("exist graph_name: main", first + 1);
    // The names are logged in file order: main, aux, main. Searching from first + 1 finds the
    // second "main". A failed find gives npos, the largest value, which would pass the order
    // checks, so the last one is tested for it.
    EXPECT_TRUE(first < second && second < third && third != std::string::npos);
}

// Outside input: every broken file is a status naming the file, never an abort or exception.
TEST_F(GraphFileTest, brokenFilesGiveAStatusNamingFileAndKey) {
    // Holds the file text, the code expected from GetGraphConfig and a part of the message that
    // tells the failures apart.
    struct Case {
        const char* text;
        int32_t graph_config_code;
        const char* message_piece;
    };
    // The keys every graph must have, so each row breaks one thing.
#define KV_GRAPH_KEYS R"("business_op_name": "b", "input_stream": [], "output_stream": [])"
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    // Opens a graph that already has its required keys but does not close it; each row adds one
    // bad value and the closing brackets.
    const std::string head = std::string(R"({"graph": [{"graph_name": "g", )") + KV_GRAPH_KEYS;
    // These texts are built at run time and the cases below keep only their c_str pointers, so
    // this array must stay alive and unchanged through the loop.
    const std::string numbers_and_nesting[] = {
        "1e999",
        head + R"(, "async_depth": 1e999}]})",
        head + R"(, "async_depth": )" + deep + "}]}",
        head + R"(, "num_threads": 4294967296}]})",
        head + R"(, "max_camera_count": -1e300}]})",
        head + R"(, "node": [{"name": "n", "calculator": "c", "input_stream": )" + deep +
            R"(, "output_stream": []}]}]})",
    };
    // Text that cannot be parsed, and readable text without the wanted graph, give kNotFound; a
    // key that is missing, mistyped or out of range gives kInternal. 1e999 is too large for a
    // double and already fails in parsing. 4294967296 is 2^32, a valid number that does not fit 32
    // bits, so it fails later as out of range. The 1000 nested arrays get through parsing and fail
    // only because the key wants another type.
    const Case cases[] = {
        {R"({"graph": [)", kNotFound, " parse error!"},
        {numbers_and_nesting[0].c_str(), kNotFound, " parse error!"},
        {numbers_and_nesting[1].c_str(), kNotFound, " parse error!"},
        {numbers_and_nesting[2].c_str(), kInternal, "type must be number"},
        {numbers_and_nesting[3].c_str(), kInternal, "out of range"},
        {numbers_and_nesting[4].c_str(), kInternal, "out of range"},
        {numbers_and_nesting[5].c_str(), kInternal, "input_stream"},
        {R"({"graph": [{"max_camera_count": 2, )" KV_GRAPH_KEYS "}]}", kInternal, "graph_name"},
        {R"({"graph": [{"graph_name": "g"}]})", kInternal, "business_op_name"},
        {R"({"graph": [{"graph_name": "g", "max_camera_count": "two", )" KV_GRAPH_KEYS "}]}",
         kInternal, "broken.proto"},
        {R"({"graph": [{"graph_name": "g", )" KV_GRAPH_KEYS R"(}], "model": [{"path": "p"}]})",
         kInternal, "type"},
        {R"({"graph": [{"graph_name": "g", )" KV_GRAPH_KEYS R"(, "node": [{"name": 3}]}]})",
         kInternal, "broken.proto"},
        {"[1, 2]", kNotFound, "invalid graph_name:g"},
        {R"({"model": []})", kNotFound, "invalid graph_name:g"},
    };
#undef KV_GRAPH_KEYS
    test::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = Write("broken.proto", c.text);
        GraphConfig g = Graph("untouched", 1);
        const Status st = GetGraphConfig(path, "g", &g);
        EXPECT_EQ(c.graph_config_code, st.code()) << st.message();
        EXPECT_NE(std::string::npos, st.message().find(c.message_piece)) << st.message();
        EXPECT_EQ("untouched", g.graph_name);
        // These failures come from the reading step, so the message must carry both the failed
        // call and the file's path.
        if (c.graph_config_code == kInternal) {
            EXPECT_NE(std::string::npos, st.message().find("GetPipelines(proto_file,pipelines_)"));
            EXPECT_NE(std::string::npos, st.message().find(path)) << st.message();
        }
        Config kept;
        kept.graph.push_back(Graph("kept", 1));
        const Status direct = GetPipelines(path, &kept);
        // Some rows can read well and fail only in the lookup by name, so the old content is
        // checked just for failed reads. Those must not have changed the caller's config.
        if (!direct.ok()) {
            ASSERT_EQ(1u, kept.graph.size());
            EXPECT_EQ("kept", kept.graph[0].graph_name);
        }
    }
    const std::string missing = root_.path() + "/none.proto";
    GraphConfig g;
    const Status open_failed = GetGraphConfig(missing, "g", &g);
    EXPECT_EQ(kNotFound, open_failed.code());
    EXPECT_NE(std::string::npos,
              open_failed.message().find("open proto_file:" + missing + " failed!"));
    Config pipelines;
    const Status direct = GetPipelines(missing, &pipelines);
    // The same missing file gives kInternal here but kNotFound through GetGraphConfig above, so a
    // caller that checks codes must know which of the two it called.
    EXPECT_EQ(kInternal, direct.code());
    EXPECT_NE(std::string::npos, direct.message().find("config_file.is_open()"))
        << direct.message();
    EXPECT_NE(std::string::npos, direct.message().find("file" + missing + " open failed!\n"));
}

TEST_F(GraphFileTest, logSettingsAppliedOncePerProcess) {
    // This mask belongs to the operator library's logger and is shared by the process. TearDown
    // does not restore it, so the test does so at its end.
    const uint32_t utility_mask = ZVIVS_SDK_Utils_LogGetMask();
    // The entry for all modules stands before the one for PIPE, so the checks below also show that
    // the named module ends up with its own level.
    const std::string first = Write(
        "first.proto",
        R"({"graph": [{"graph_name": "g", "business_op_name": "b", "input_stream": [], "output_stream": []}],
            "config": {"log": [{"module": "all", "level": 0, "prefix": {}},
                               {"module": "PIPE", "level": 7, "prefix": {"time": true}}]}})");
    const std::string second = Write(
        "second.proto",
        R"({"graph": [{"graph_name": "g", "business_op_name": "b", "input_stream": [], "output_stream": []}], "config": {"log": [{"module": "PIPE", "level": 1,
            "prefix": {}}]}})");
    const std::string plain = Write(
        "plain.proto",
        R"({"graph": [{"graph_name": "g", "business_op_name": "b", "input_stream": [], "output_stream": []}]})");
    Config pipelines;
    ASSERT_TRUE(GetPipelines(plain, &pipelines).ok());  // no "config": the flag stays off
    ASSERT_TRUE(GetPipelines(first, &pipelines).ok());
    ASSERT_TRUE(pipelines.config);
    ASSERT_EQ(2u, pipelines.config->size());
    EXPECT_EQ(15u, ZVIVS_SDK_Utils_LogGetMask());
    // IsLogLevelOff returns 0 for a level that is on. Mask 7 lets PIPE write errors, warnings and
    // info, but not debug.
    EXPECT_EQ(0, IsLogLevelOff("PIPE", kLogInfo));
    EXPECT_NE(0, IsLogLevelOff("PIPE", kLogDebug));
    ASSERT_TRUE(GetPipelines(second, &pipelines).ok());
    // Level 1 from the second file would have turned info off.
    EXPECT_EQ(0, IsLogLevelOff("PIPE", kLogInfo));  // the second file's settings are not applied
    // An empty "log" list is applied too: the settings of a later file stay unused.
    graph_file_internal::ResetLogSettingsApplied();
    const std::string empty = Write(
        "empty.proto",
        R"({"graph": [{"graph_name": "g", "business_op_name": "b", "input_stream": [], "output_stream": []}], "config": {"log": []}})");
    ASSERT_TRUE(GetPipelines(empty, &pipelines).ok());
    ASSERT_TRUE(GetPipelines(second, &pipelines).ok());
    // The reset above cleared only the mark, not the levels, so PIPE still has the 7 from the
    // first file.
    EXPECT_EQ(0, IsLogLevelOff("PIPE", kLogInfo));
    // The control struct takes a pointer to the mask, so the value needs a variable that lives
    // through the call.
    uint32_t restore = utility_mask;
    ZVIVS_SDK_Utils_LogCtrl ctrl{1, &restore};
    ZVIVS_SDK_Utils_Log2File_init(&ctrl);
}

// The file's prefix switches are kept in the record but not applied: an entry turns every switch
// of the line prefix on for its module, whatever its "prefix" object says.
TEST_F(GraphFileTest, fileLogEntriesTurnTheWholeLinePrefixOn) {
    // Level 1 keeps errors on, so the ERROR line below is written, while all three switches ask
    // for a shorter prefix.
    const std::string path = Write(
        "prefix.proto",
        R"({"graph": [{"graph_name": "g", "business_op_name": "b", "input_stream": [], "output_stream": []}],
            "config": {"log": [{"module": "PIPE", "level": 1,
                                "prefix": {"time": false, "pid": false, "line": false}}]}})");
    Config pipelines;
    // Takes away whatever the read itself writes, so the second capture holds just the one line.
    // Only one capture of stderr can be open at a time, and it is closed before the ASSERT so that
    // a failure does not leave stderr redirected.
    testing::internal::CaptureStderr();
    const Status read = GetPipelines(path, &pipelines);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(read.ok()) << read;
    ASSERT_TRUE(pipelines.config);
    ASSERT_EQ(1u, pipelines.config->size());
    testing::internal::CaptureStderr();
    ZVPIPE_LOG(ERROR) << "x";
    const std::string out = testing::internal::GetCapturedStderr();
    // TestBody is the function into which gtest puts a test's code, so the line must be logged
    // directly in the test and not in a lambda or helper. The pattern also contains this file's
    // name.
    const std::regex form(
        "\\s*\\[IVS_PIPE\\]\\s*\\[ERROR \\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\S* P:\\d+ T:\\d+ "
        "test_front_end\\.cpp:TestBody:\\d+\\]\\s*x\n");
    // regex_match must cover the whole output, so an extra line or a missing part of the prefix
    // fails.
    EXPECT_TRUE(std::regex_match(out, form)) << out;
}

// Only "all" and the default entry reach the operator library's logger, with the low four bits of
// their mask (0 standing for 15); a named module leaves it alone.
TEST_F(GraphFileTest, utilityLoggerTakesTheLowBitsOfAllAndTheDefault) {
    const uint32_t utility_mask = ZVIVS_SDK_Utils_LogGetMask();
    const int default_mask = GetDefaultLogLevel();
    struct Case {
        const char* entry;
        uint32_t expected;
        int stored_default;  // the pipeline's default mask afterwards
    };
    // Level 37 is 32 + 4 + 1, so its low four bits give 5 for the operator library's logger, while
    // the pipeline's default keeps all of 37. Level 0 becomes 15 in both. The PIPE row leaves both
    // at their starting 1.
    const Case cases[] = {
        {R"({"module": "all", "level": 0, "prefix": {}})", 15u, 15},  // "all" is every module's
        {R"({"module": "all", "level": 37, "prefix": {}})", 5u, 37},
        {R"({"level": 6, "prefix": {}})", 6u, 6},
        {R"({"level": 0, "prefix": {}})", 15u, 15},
        {R"({"module": "PIPE", "level": 2, "prefix": {}})", 1u, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Without this only the first row's settings would be applied, as the mark outlives each
        // read.
        graph_file_internal::ResetLogSettingsApplied();
        // Both masks start at 1, a value that no "all" or default row expects, so a match there
        // proves the entry was applied. For the named module, 1 proves that nothing changed.
        uint32_t start = 1;
        ZVIVS_SDK_Utils_LogCtrl set{1, &start};
        ZVIVS_SDK_Utils_Log2File_init(&set);
        SetDefaultLogLevel(1);
        const std::string path =
            Write("log.proto",
                  std::string(
                      R"({"graph": [{"graph_name": "g", "business_op_name": "b", "input_stream": [],
                "output_stream": []}], "config": {"log": [)") +
                      c.entry + "]}}");
        Config pipelines;
        ASSERT_TRUE(GetPipelines(path, &pipelines).ok());
        EXPECT_EQ(c.expected, ZVIVS_SDK_Utils_LogGetMask());
        EXPECT_EQ(c.stored_default, GetDefaultLogLevel());
    }
    // Both masks outlive the test, so the saved values go back for the tests that follow.
    SetDefaultLogLevel(default_mask);
    uint32_t restore = utility_mask;
    ZVIVS_SDK_Utils_LogCtrl ctrl{1, &restore};
    ZVIVS_SDK_Utils_Log2File_init(&ctrl);
}

}  // namespace
}  // namespace zvpipe
