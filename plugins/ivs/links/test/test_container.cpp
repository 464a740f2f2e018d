// Container: attach rules and stage order, channels, frames in and out with drains, batching,
// camera binding and scheduling by handle.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/os/zvivs_utils_thrpool.h"
#include "plugins/ivs/links/test/links_test_util.h"
#include "plugins/ivs/links/zvivs_sdk_link.h"

using namespace kvlinks;

namespace {

void* chn(uintptr_t n) {
    return reinterpret_cast<void*>(0x1000 * n);
}

int32_t put(zvivs_sdk_container_ops_t* ops, void* c, uint32_t first, uint32_t n,
            uint32_t camera = 0, uint64_t skip = 0) {
    std::vector<zvivs_sdk_frame_desc_t> f;
    for (uint32_t i = 0; i < n; ++i) f.push_back(frame(first + i, camera, skip));
    return ops->PutData(ops, c, n, f.data());
}

bool outReaches(int n) {
    return waitFor([n] { return outLog().total.load() >= n; });
}

}  // namespace

TEST_F(LinksTest, Container_Create_refusesWrongRecordsAndAcceptsMissingBufCount) {
    kvpos::LogCapture log;
    zvivs_sdk_container_ops_t* ops = nullptr;
    auto r = initRecord();
    r.metabufMaxNum = 8;
    EXPECT_EQ(-1, ZVIVS_SDK_Container_Create(&r, &ops));
    EXPECT_TRUE(log.has("must be same as core(16),but now is:8"));
    r = initRecord();
    r.outDataCb = nullptr;
    EXPECT_EQ(-1, ZVIVS_SDK_Container_Create(&r, &ops));
    EXPECT_TRUE(log.has("No out data callback function."));
    r = initRecord();
    r.poolThreads = 10000;  // from the plug-in's configuration file: refused, not fatal
    EXPECT_EQ(-1, ZVIVS_SDK_Container_Create(&r, &ops));
    EXPECT_TRUE(log.has("pool threads 10000 is over limits[9999]."));
    r = initRecord();
    r.metabufMaxNum = 0;
    ops = make(r);
    ASSERT_NE(nullptr, ops);
    EXPECT_TRUE(log.has("please fill item of metabufMaxNum"));
}

TEST_F(LinksTest, Container_Attach_joinsParallelLinksAndRefusesWhatLinksCannotRun) {
    kvpos::LogCapture log;
    auto* ops = make(initRecord());
    auto d1 = desc(1), d2 = desc(2), d3 = desc(3), d4 = desc(4);
    auto par = attach(1);
    EXPECT_EQ(-1, ops->AddChannel(ops, record(chn(1), {{1, -1}}))) << "not ready before an attach";
    EXPECT_EQ(0, ops->AlgAttach(ops, &d1, &par));
    EXPECT_EQ(0, ops->AlgAttach(ops, &d2, &par)) << "joins the parallel link";
    auto fresh = attach(1, ZVIVS_SDK_RUN_NEW_LINK);
    EXPECT_EQ(0, ops->AlgAttach(ops, &d3, &fresh)) << "run flag 16: a link of its own";
    auto single = attach(0);
    EXPECT_EQ(0, ops->AlgAttach(ops, &d4, &single));
    EXPECT_EQ(4, probe().inits.load());
    // One base link is registered per link node: the joined algorithm makes none.
    EXPECT_TRUE(log.has("_Parallel_alg_1"));
    EXPECT_FALSE(log.has("_Parallel_alg_2")) << "joined the link of alg_1";
    EXPECT_TRUE(log.has("_Parallel_alg_3")) << "run flag 16";
    EXPECT_TRUE(log.has("_Single_alg_4"));

    struct Case {
        uint32_t id;
        zvivs_sdk_alg_attach_prm_t prm;
        const char* text;
    } cases[] = {
        {0, attach(0), "is over limits[256] or invalid"},
        {256, attach(0), "is over limits[256] or invalid"},
        {5, attach(1, ZVIVS_SDK_RUN_MULTI_CAMERA), "Only single alg can support this runmode"},
        {5, attach(1, ZVIVS_SDK_RUN_INOUT_DIFF), "Only single alg can support this runmode"},
        {5, attach(0, ZVIVS_SDK_RUN_UNIFIED_POST), "Only parrallel mode use unified post process"},
        {5, attach(1, ZVIVS_SDK_RUN_UNIFIED_POST), "postprocess must be not NULL"},
        {5, attach(2), "Invalid linkmode 2"},
    };
    for (auto& c : cases) {
        auto d = desc(c.id);
        EXPECT_EQ(-1, ops->AlgAttach(ops, &d, &c.prm)) << c.text;
        EXPECT_TRUE(log.has(c.text)) << c.text;
    }
    auto cpu = attach(0);
    cpu.cpuId = 15;
    auto d5 = desc(5);
    EXPECT_EQ(-1, ops->AlgAttach(ops, &d5, &cpu));
    EXPECT_TRUE(log.has("Invalid cpuId 15"));

    // Frames pass the three links in attach order and each algorithm writes its own slot.
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}, {2, -1}, {3, -1}, {4, -1}})));
    ASSERT_EQ(0, put(ops, chn(1), 1, 40));
    ASSERT_TRUE(outReaches(40));
    std::lock_guard<std::mutex> g(probe().m);
    EXPECT_EQ(1, probe().slotOf[1]) << "parallel algorithms take slots 1 and 2 in id order";
    EXPECT_EQ(2, probe().slotOf[2]);
    EXPECT_EQ(3, probe().slotOf[3]);
    EXPECT_EQ(4, probe().slotOf[4]);
}

// A unified post-processing attach joins the parallel link as its output hook: every buffer
// that leaves the link passes it, and it takes no result slot of its own.
TEST_F(LinksTest, Container_Attach_unifiedPostProcessingSeesEveryBufferLeavingTheLink) {
    auto* ops = make(initRecord());
    auto d1 = desc(1), d2 = desc(2);
    d2.PostProcess = algPost;
    auto par = attach(1);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &par));
    auto post = attach(1, ZVIVS_SDK_RUN_UNIFIED_POST);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d2, &post));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}})));
    ASSERT_EQ(0, put(ops, chn(1), 1, 24));
    ASSERT_TRUE(outReaches(24));
    EXPECT_EQ(24, probe().postedBufs.load());
    std::lock_guard<std::mutex> g(probe().m);
    EXPECT_EQ(1, probe().slotOf[1]);
    EXPECT_EQ(0u, probe().slotOf.count(2));
}

// A container holds at most 64 algorithms, those that joined a parallel link counted too.
TEST_F(LinksTest, Container_Attach_countsEveryAlgorithmUpTo64) {
    kvpos::LogCapture log;
    auto* ops = make(initRecord());
    auto par = attach(1), single = attach(0);
    for (uint32_t id = 1; id <= 63; ++id) {
        auto d = desc(id);
        ASSERT_EQ(0, ops->AlgAttach(ops, &d, &par)) << id;
    }
    auto d64 = desc(64), d65 = desc(65);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d64, &single));
    EXPECT_EQ(-1, ops->AlgAttach(ops, &d65, &single));
    EXPECT_TRUE(log.has("Container total algs count is over limits."));
}

// A code without a handler: the host link acknowledges it with 0, a base link with -1; a base
// link acknowledges the statistics print with 0.
TEST_F(LinksTest, Container_Links_answerCommandsTheyHaveNoHandlerFor) {
    kvpos::LogCapture log;
    auto* ops = make(initRecord());
    auto d1 = desc(1);
    auto a = attach(0);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    std::vector<int32_t> answers, stats;
    for (uint32_t id = 0; id < ZVIVS_SDK_LINK_MAX; ++id) {
        if (!ZVIVS_SDK_Link_GetTskHndl(id)) continue;
        answers.push_back(ZVIVS_SDK_Link_Control(id, 77, nullptr, 0, ZVIVS_SDK_LINK_WAIT));
        if (answers.back() == -1)
            stats.push_back(ZVIVS_SDK_Link_Control(id, ZVIVS_SDK_LINK_CMD_PRINT_STATS, nullptr, 0,
                                                   ZVIVS_SDK_LINK_WAIT));
    }
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ((std::vector<int32_t>{-1, 0}), answers) << "one base link, one host link";
    EXPECT_EQ((std::vector<int32_t>{0}), stats);
    EXPECT_EQ(2u, log.count("Invalid cmd:77"));
}

TEST_F(LinksTest, Container_PutData_nullFramesAskForEmptyBuffersAndFramesKeepOrder) {
    auto* ops = make(initRecord());
    auto d1 = desc(1), d2 = desc(2);
    auto a = attach(0);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    ASSERT_EQ(0, ops->AlgAttach(ops, &d2, &a));
    EXPECT_EQ(0, ops->PutData(ops, chn(1), 16, nullptr));
    EXPECT_EQ(-1, ops->PutData(ops, chn(1), 17, nullptr));
    EXPECT_EQ(-1, put(ops, chn(9), 1, 1)) << "unknown channel";
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}, {2, -1}})));
    EXPECT_EQ(-1, ops->AddChannel(ops, record(chn(1), {{1, -1}})));
    ASSERT_EQ(0, put(ops, chn(1), 0, 300));
    ASSERT_TRUE(outReaches(300));
    std::lock_guard<std::mutex> g(outLog().m);
    const auto& ids = outLog().frames[chn(1)];
    ASSERT_EQ(300u, ids.size());
    for (uint32_t i = 0; i < 300; ++i) ASSERT_EQ(i, ids[i]);
}

// A link holds the product of the two buffer factors, at least 16 and at most 4096 buffers (a
// large configured factor must not take the camera's memory).
TEST_F(LinksTest, Container_Buffers_theFactorsProductAtLeast16AtMost4096) {
    struct Row {
        uint32_t a, b, buffers;
    };
    for (const Row& r : {Row{1, 4, 16}, Row{0, 7, 16}, Row{3, 5, 16}, Row{4, 4, 16}, Row{17, 1, 17},
                         Row{5, 4, 20}, Row{100, 100, 4096}}) {
        SCOPED_TRACE(testing::Message() << r.a << "x" << r.b);
        auto init = initRecord();
        init.bufFactorA = r.a;
        init.bufFactorB = r.b;
        zvivs_sdk_container_ops_t* ops = nullptr;
        ASSERT_EQ(0, ZVIVS_SDK_Container_Create(&init, &ops));
        auto d1 = desc(1);
        auto a = attach(0);
        ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
        EXPECT_EQ(0, ops->PutData(ops, chn(1), r.buffers, nullptr));
        EXPECT_EQ(-1, ops->PutData(ops, chn(1), r.buffers + 1, nullptr));
        EXPECT_EQ(0, ZVIVS_SDK_Container_Destroy(ops));
    }
}

TEST_F(LinksTest, Container_Skip_bypassesSkippedAlgorithmsAndSplitsBatchesOnAttachedBits) {
    auto* ops = make(initRecord());
    auto d1 = desc(1), d2 = desc(2);
    auto a = attach(0);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    ASSERT_EQ(0, ops->AlgAttach(ops, &d2, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}, {2, -1}})));
    ASSERT_EQ(0, put(ops, chn(1), 0, 10, 0, 1ull << 1)) << "algorithm 1 skipped";
    ASSERT_EQ(0, put(ops, chn(1), 10, 10, 0, 1ull << 40)) << "an unattached bit";
    ASSERT_TRUE(outReaches(20));
    std::lock_guard<std::mutex> g(probe().m);
    EXPECT_EQ(10u, probe().order[1].size());
    EXPECT_EQ(20u, probe().order[2].size());
}

// Algorithm ids from 64 on are skipped through the mask words 1 to 3.
TEST_F(LinksTest, Container_Skip_bitsAbove63ComeFromTheFurtherMaskWords) {
    auto* ops = make(initRecord());
    auto d70 = desc(70), d200 = desc(200);
    auto a = attach(0);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d70, &a));
    ASSERT_EQ(0, ops->AlgAttach(ops, &d200, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{70, -1}, {200, -1}})));
    std::vector<zvivs_sdk_frame_desc_t> f;
    for (uint32_t i = 0; i < 6; ++i) {
        f.push_back(frame(i));
        if (i < 4) f.back().algMask1[0] = 1ull << (70 - 64);
        if (i >= 2) f.back().algMask1[2] = 1ull << (200 - 192);
    }
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 6, f.data()));
    ASSERT_TRUE(outReaches(6));
    std::lock_guard<std::mutex> g(probe().m);
    EXPECT_EQ((std::vector<uint32_t>{4, 5}), probe().order[70]);
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), probe().order[200]);
}

// In one link, a batch ends where the skip masks of two frames differ in the bit of an attached
// algorithm (each batch then skips what its first frame skips); a bit of no attached algorithm
// does not split it.
TEST_F(LinksTest, Container_Skip_masksSplitABatchOnlyOnAttachedBits) {
    auto* ops = make(initRecord());
    auto d1 = desc(1), d2 = desc(2);
    auto a = attach(1);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    ASSERT_EQ(0, ops->AlgAttach(ops, &d2, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}, {2, -1}})));
    std::vector<zvivs_sdk_frame_desc_t> f = {frame(0, 0, 1ull << 1), frame(1, 0, 1ull << 1),
                                             frame(2), frame(3)};
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 4, f.data()));
    ASSERT_TRUE(outReaches(4));
    f = {frame(4, 0, 1ull << 40), frame(5, 0, 1ull << 40), frame(6), frame(7)};
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 4, f.data()));
    ASSERT_TRUE(outReaches(8));
    std::lock_guard<std::mutex> g(probe().m);
    EXPECT_EQ((std::vector<uint32_t>{2, 3, 4, 5, 6, 7}), probe().order[1]);
    EXPECT_EQ(2, probe().batchSizes[4]) << "frames 4-7 went as one batch through both";
}

TEST_F(LinksTest, Container_Batch_waitsForMinBatchAndCutsAtMaxBatch) {
    auto r = initRecord();
    auto* ops = make(r);
    auto d1 = desc(1);
    auto a = attach(0);
    a.maxBatch = 3;
    a.minBatch = 2;
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}})));
    probe().slowMs = 5;
    for (uint32_t i = 0; i < 60; i += 5) ASSERT_EQ(0, put(ops, chn(1), i, 5));
    ASSERT_TRUE(outReaches(60));
    std::lock_guard<std::mutex> g(probe().m);
    for (auto& kv : probe().batchSizes) EXPECT_LE(kv.first, 3u) << "batch of " << kv.first;
    EXPECT_GT(probe().batchSizes[3], 0);
}

// A link whose every buffer waits in its channel lists schedules with waiting until buffers
// leave, and goes on serving frames afterwards.
// In a multi-camera link a batch holds frames of one batch index only.
TEST_F(LinksTest, Container_Batch_aMultiCameraBatchKeepsToOneBatchIndex) {
    auto* ops = make(initRecord());
    auto dm = desc(10);
    auto multi = attach(0, ZVIVS_SDK_RUN_MULTI_CAMERA);
    multi.maxBatch = 8;
    multi.minBatch = 1;
    ASSERT_EQ(0, ops->AlgAttach(ops, &dm, &multi));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{10, 1}})));
    probe().slowMs = 30;
    ASSERT_EQ(0, put(ops, chn(1), 0, 1, 1));
    std::vector<zvivs_sdk_frame_desc_t> f;
    for (uint32_t i = 1; i <= 8; ++i) {
        f.push_back(frame(i, 1));
        f.back().batchIdx = (i + 1) / 2;
    }
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 8, f.data()));
    ASSERT_TRUE(outReaches(9));
    std::lock_guard<std::mutex> g(probe().m);
    for (auto& kv : probe().batchSizes)
        EXPECT_LE(kv.first, 2u) << "a batch of " << kv.first << " frames";
}

TEST_F(LinksTest, Container_Batch_aFullCacheIsScheduledUntilBuffersLeave) {
    kvpos::LogCapture log;
    auto* ops = make(initRecord());  // 16 buffers a link
    auto d1 = desc(1);
    auto a = attach(0);
    a.minBatch = 32;  // never reached: the channel waits its three passes each time
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}})));
    ASSERT_EQ(0, put(ops, chn(1), 0, 16));
    ASSERT_TRUE(waitFor([] { return outLog().total.load() >= 16; }, 10000));
    EXPECT_TRUE(log.has("Cached Frames[16] reach the limits.")) << log.text();
    ASSERT_EQ(0, put(ops, chn(1), 16, 1));
    EXPECT_TRUE(waitFor([] { return outLog().total.load() >= 17; }, 10000))
        << "the link serves new frames after the full cache";
}

TEST_F(LinksTest, Container_Failing_algorithmsStillHandFramesOn) {
    auto* ops = make(initRecord());
    auto d1 = desc(1);
    d1.Process = algFailProcess;
    auto a = attach(0);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}})));
    ASSERT_EQ(0, put(ops, chn(1), 0, 50));
    ASSERT_TRUE(outReaches(50));
    EXPECT_EQ(50, probe().processedBufs.load());
}

TEST_F(LinksTest, Container_Channel_createFailureDeletesTheHandlesItMade) {
    kvpos::LogCapture log;
    auto* ops = make(initRecord());
    auto d1 = desc(1), d2 = desc(2);
    auto a = attach(0);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    auto p = attach(1);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d2, &p));
    probe().failCreateAlg = 2;
    EXPECT_EQ(-1, ops->AddChannel(ops, record(chn(1), {{1, -1}, {2, -1}})));
    EXPECT_TRUE(log.has("alg 2 create failed"));
    EXPECT_EQ(probe().creates.load(), probe().deletes.load());
    probe().failCreateAlg = 0;
    EXPECT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}, {2, -1}})))
        << "nothing was left behind";
    EXPECT_EQ(-1, ops->DelChannel(ops, record(chn(7), {})));
    EXPECT_TRUE(log.has("don't exist"));
    EXPECT_EQ(-1, ops->DelChannel(ops, nullptr));
    auto* noHandle = record(nullptr, {{1, -1}});
    for (auto op : {ops->AddChannel, ops->DelChannel, ops->FlushChannel})
        EXPECT_EQ(-1, op(ops, noHandle)) << "a record without a channel handle";
}

// A camera handle the multi-camera algorithm refuses fails the channel instead of stopping the
// link, and leaves nothing behind.
TEST_F(LinksTest, Container_Channel_aRefusedCameraHandleFailsTheChannel) {
    kvpos::LogCapture log;
    auto* ops = make(initRecord());
    auto dm = desc(10);
    auto multi = attach(0, ZVIVS_SDK_RUN_MULTI_CAMERA);
    ASSERT_EQ(0, ops->AlgAttach(ops, &dm, &multi));
    probe().failCreateAlg = 10;
    EXPECT_EQ(-1, ops->AddChannel(ops, record(chn(1), {{10, 1}, {10, 2}})));
    EXPECT_TRUE(log.has("alg 10 create failed for cameraId 1"));
    EXPECT_EQ(probe().creates.load(), probe().deletes.load());
    probe().failCreateAlg = 0;
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{10, 1}, {10, 2}})));
    auto f = frame(0, 2);
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 1, &f));
    ASSERT_TRUE(outReaches(1));
    EXPECT_EQ(1, probe().processedBufs.load());
}

TEST_F(LinksTest, Container_Config_reachesTheAlgorithmsLinkAndRefusesUnknownIds) {
    kvpos::LogCapture log;
    auto* ops = make(initRecord());
    auto d1 = desc(1), d2 = desc(2);
    auto a = attach(0);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    ASSERT_EQ(0, ops->AlgAttach(ops, &d2, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}, {2, -1}})));
    int32_t answer = 7;
    zvivs_sdk_cfg_alg_ctrl_t c;
    memset(&c, 0, sizeof(c));
    c.byteSize = sizeof(c);
    c.cmd = ZVIVS_SDK_CONTAINER_CMD_CONFIG_ALGHDL;
    c.algId = 2;
    c.chnHandle = chn(1);
    c.ctrlPrm = &answer;
    EXPECT_EQ(7, ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&c)));
    c.algId = 9;
    EXPECT_EQ(-1, ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&c)));
    zvivs_sdk_cfg_alg_en_t en;
    memset(&en, 0, sizeof(en));
    en.byteSize = sizeof(en);
    en.cmd = ZVIVS_SDK_CONTAINER_CMD_SET_ALG_EN;
    en.algId = 1;
    en.enable = 0;
    en.chnHandle = chn(1);
    EXPECT_EQ(0, ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&en)));
    // Algorithm 0 is no algorithm of any link: refused, not handed to the first link.
    en.algId = 0;
    log.clear();
    EXPECT_EQ(-1, ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&en)));
    EXPECT_TRUE(log.has("Config alg 0 cmd:4  Failed.")) << log.text();
    EXPECT_FALSE(log.has("bypass[1] all alghdl of algId:0")) << "no link took it";
    auto* cc = record(chn(1), {{2, -1}});
    cc->entries[0].data = &answer;
    EXPECT_EQ(-1, ops->ConfigChannel(ops, cc)) << "a non-zero Control answer is a failure";
    int32_t ok = 0;
    cc->entries[0].data = &ok;
    int before = probe().controls.load();
    EXPECT_EQ(0, ops->ConfigChannel(ops, cc));
    EXPECT_EQ(before + 1, probe().controls.load());
    zvivs_sdk_container_cfg_t bad{8, 42};
    EXPECT_EQ(-1, ops->Config(ops, &bad));
    EXPECT_TRUE(log.has("Invalid prm,cmd:42"));
}

// A channel is added once; a configuration of more than 64 entries is refused; deleting a channel
// returns once every frame put in has come out.
TEST_F(LinksTest, Container_Channel_addedOnceConfiguredUpTo64AndDrainedOnDelete) {
    kvpos::LogCapture log;
    auto* ops = make(initRecord());
    auto d1 = desc(1);
    auto a = attach(0);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}})));
    EXPECT_EQ(-1, ops->AddChannel(ops, record(chn(1), {{1, -1}})));
    EXPECT_TRUE(log.has("has already exist."));
    EXPECT_EQ(1, probe().creates.load()) << "no second handle";
    auto* many = record(chn(1), {{1, -1}});
    many->count = 65;
    EXPECT_EQ(-1, ops->ConfigChannel(ops, many));
    EXPECT_TRUE(log.has("count[65] overflow, must <= 64"));
    probe().slowMs = 20;
    ASSERT_EQ(0, put(ops, chn(1), 0, 8));
    ASSERT_EQ(0, ops->DelChannel(ops, record(chn(1), {})));
    EXPECT_EQ(8, outLog().total.load()) << "the deletion came back before its frames";
    EXPECT_EQ(1, probe().deletes.load());
}

// The handle of a synchronous link's own algorithm is configured like any other: the link finds
// the algorithm in its own slot, not among the attached objects.
TEST_F(LinksTest, Container_Config_reachesTheOwnAlgorithmOfASynchronousLink) {
    auto* ops = make(initRecord());
    auto d1 = desc(1);
    auto a = attach(0, ZVIVS_SDK_RUN_INOUT_DIFF);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}})));
    int32_t answer = 7;
    zvivs_sdk_cfg_alg_ctrl_t c;
    memset(&c, 0, sizeof(c));
    c.byteSize = sizeof(c);
    c.cmd = ZVIVS_SDK_CONTAINER_CMD_CONFIG_ALGHDL;
    c.algId = 1;
    c.chnHandle = chn(1);
    c.ctrlPrm = &answer;
    EXPECT_EQ(7, ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&c)));
    EXPECT_EQ(1, probe().controls.load());
}

// The own algorithm of a multi-camera or in/out-differ link has no attached object: a command to
// add, delete or bind one of its handles is refused with a log line, its handles stay and the
// link goes on serving the channel.
TEST_F(LinksTest, Container_Handles_commandsForALinksOwnAlgorithmAreRefused) {
    enum Cmd { kAdd, kDeleteOwn, kRecreateOwn, kBindOwn };
    struct Case {
        uint32_t flags;
        Cmd cmd;
        const char* line;
    };
    const Case cases[] = {
        {ZVIVS_SDK_RUN_MULTI_CAMERA, kAdd, "algId:10 is not an attached algorithm, no algchl"},
        {ZVIVS_SDK_RUN_MULTI_CAMERA, kDeleteOwn, "is not an attached algorithm, no algchl"},
        {ZVIVS_SDK_RUN_MULTI_CAMERA, kRecreateOwn, "is not an attached algorithm, no algchl"},
        {ZVIVS_SDK_RUN_INOUT_DIFF, kAdd, "is not an attached algorithm, no algchl"},
        {ZVIVS_SDK_RUN_INOUT_DIFF, kDeleteOwn, "is not an attached algorithm, no algchl"},
        {ZVIVS_SDK_RUN_INOUT_DIFF, kBindOwn, "algId:10 is not an attached algorithm, no camera"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "flags " << k.flags << " cmd " << k.cmd);
        kvpos::LogCapture log;
        auto* ops = make(initRecord());
        auto d = desc(10);
        auto a = attach(0, (int32_t)k.flags);
        ASSERT_EQ(0, ops->AlgAttach(ops, &d, &a));
        const int32_t camera = (k.flags & ZVIVS_SDK_RUN_MULTI_CAMERA) ? 1 : -1;
        auto* r = record(chn(1), {{10, camera}});
        ASSERT_EQ(0, ops->AddChannel(ops, r));
        void* own = r->entries[0].algHandle;
        ASSERT_NE(nullptr, own);
        const int creates = probe().creates.load(), deletes = probe().deletes.load();
        uint32_t id = 10;
        int32_t cam = 1;
        zvivs_sdk_cfg_bind_camera_t bind;
        memset(&bind, 0, sizeof(bind));
        bind.byteSize = sizeof(bind);
        bind.cmd = ZVIVS_SDK_CONTAINER_CMD_BIND_CAMERA;
        bind.chnHandle = chn(1);
        bind.algHandle = own;
        bind.cameraIds = &cam;
        bind.cameraCount = 1;
        bind.algId = 10;
        bind.op = 1;
        zvivs_sdk_cfg_add_algchl_t add;
        memset(&add, 0, sizeof(add));
        add.byteSize = sizeof(add);
        add.cmd = ZVIVS_SDK_CONTAINER_CMD_ADD_ALGCHL;
        add.chnHandle = chn(1);
        add.createPrm = &id;
        add.algId = 10;
        add.algHandle = k.cmd == kAdd ? nullptr : own;
        add.del = k.cmd == kDeleteOwn ? 1 : 0;
        int32_t cam2 = 2;
        zvivs_sdk_cfg_bind_camera_t addBind = bind;
        addBind.cameraIds = &cam2;
        if (k.flags & ZVIVS_SDK_RUN_MULTI_CAMERA) add.bindCamera = &addBind;
        auto* cfg = k.cmd == kBindOwn ? reinterpret_cast<zvivs_sdk_container_cfg_t*>(&bind)
                                      : reinterpret_cast<zvivs_sdk_container_cfg_t*>(&add);
        EXPECT_EQ(-1, ops->Config(ops, cfg));
        EXPECT_TRUE(log.has(k.line)) << log.text();
        EXPECT_EQ(creates, probe().creates.load());
        EXPECT_EQ(deletes, probe().deletes.load()) << "the own handle stays";
        // The own handle still answers its configuration.
        int32_t answer = 7;
        zvivs_sdk_cfg_alg_ctrl_t c;
        memset(&c, 0, sizeof(c));
        c.byteSize = sizeof(c);
        c.cmd = ZVIVS_SDK_CONTAINER_CMD_CONFIG_ALGHDL;
        c.algId = 10;
        c.chnHandle = chn(1);
        c.algHandle = own;
        c.ctrlPrm = &answer;
        EXPECT_EQ(7, ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&c)));
        if (k.flags & ZVIVS_SDK_RUN_MULTI_CAMERA) {
            const int before = outLog().total.load();
            ASSERT_EQ(0, put(ops, chn(1), 0, 2, 1));
            EXPECT_TRUE(outReaches(before + 2)) << "the link still serves camera 1";
        }
        ASSERT_EQ(0, ops->DelChannel(ops, record(chn(1), {})));
        EXPECT_EQ(deletes + 1, probe().deletes.load());
        ASSERT_EQ(0, ZVIVS_SDK_Container_Destroy(ops));
        m_ops = nullptr;
    }
}

// Frames in equal frames out while channels are flushed, deleted and cameras erased in the middle.
TEST_F(LinksTest, Container_Stress_framesInEqualFramesOutAcrossFlushDeleteAndCameraErase) {
    auto* ops = make(initRecord("stress"));
    auto dm = desc(10, "multi"), db = desc(11, "single"), dc = desc(12, "par_a"),
         dd = desc(13, "par_b");
    auto multi = attach(0, ZVIVS_SDK_RUN_MULTI_CAMERA);
    auto single = attach(0);
    auto par = attach(1);
    ASSERT_EQ(0, ops->AlgAttach(ops, &dm, &multi));
    ASSERT_EQ(0, ops->AlgAttach(ops, &db, &single));
    ASSERT_EQ(0, ops->AlgAttach(ops, &dc, &par));
    ASSERT_EQ(0, ops->AlgAttach(ops, &dd, &par));
    const uint32_t kChannels = 4, kCams = 4;
    for (uint32_t c = 0; c < kChannels; ++c) {
        std::vector<std::pair<uint32_t, int32_t>> algs;
        for (uint32_t k = 0; k < kCams; ++k) algs.push_back({10, (int32_t)(c * kCams + k)});
        algs.push_back({11, -1});
        algs.push_back({12, -1});
        algs.push_back({13, -1});
        ASSERT_EQ(0, ops->AddChannel(ops, record(chn(c + 1), algs)));
    }
    int in = 0;
    int inOf[4] = {0, 0, 0, 0};
    std::vector<uint32_t> idsOf[4];
    bool deleted = false, erased = false;
    for (uint32_t i = 0; i < 10000;) {
        for (uint32_t c = 0; c < kChannels && i < 10000; ++c) {
            if (deleted && c == 2) continue;
            uint32_t n = 1 + (i % 7);
            std::vector<zvivs_sdk_frame_desc_t> f;
            for (uint32_t k = 0; k < n; ++k) {
                idsOf[c].push_back(i + k);
                uint32_t cam = c * kCams + (i + k) % kCams;
                if (erased && c == 1 && cam == c * kCams + 1) cam = c * kCams;
                f.push_back(frame(i + k, cam));
            }
            ASSERT_EQ(0, ops->PutData(ops, chn(c + 1), n, f.data()));
            in += (int)n;
            inOf[c] += (int)n;
            i += n;
        }
        if (i > 3000 && !erased) {
            auto* up = record(chn(2), {{10, -1}});
            up->entries[0].prevCameraId = (int32_t)(kCams + 1);
            ASSERT_EQ(0, ops->UpdateChannel(ops, up));
            erased = true;
            auto f = frame(1, kCams + 1);
            EXPECT_EQ(-1, ops->PutData(ops, chn(2), 1, &f)) << "the erased camera is gone";
        }
        if (i > 5000 && !deleted) {
            ASSERT_EQ(0, ops->FlushChannel(ops, record(chn(1), {})));
            ASSERT_EQ(0, ops->DelChannel(ops, record(chn(3), {})));
            std::lock_guard<std::mutex> g(outLog().m);
            EXPECT_EQ((size_t)inOf[2], outLog().frames[chn(3)].size())
                << "deletion waited for every frame";
            deleted = true;
        }
    }
    ASSERT_TRUE(outReaches(in)) << outLog().total.load() << " of " << in;
    EXPECT_EQ(in, outLog().total.load());
    std::lock_guard<std::mutex> g(outLog().m);
    // Every frame put in came out once (runs of one camera may finish in any order on the pool).
    for (uint32_t c = 0; c < kChannels; ++c) {
        std::vector<uint32_t> got = outLog().frames[chn(c + 1)];
        std::sort(got.begin(), got.end());
        std::sort(idsOf[c].begin(), idsOf[c].end());
        EXPECT_EQ(idsOf[c], got) << "channel " << c;
    }
}

// A flush returns once every frame put in has come out, and frames put after it are processed
// again.
TEST_F(LinksTest, Container_Flush_returnsOnlyWhenEveryFramePutInHasComeOut) {
    auto* ops = make(initRecord());
    auto d1 = desc(1), d2 = desc(2);
    auto a = attach(0);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    ASSERT_EQ(0, ops->AlgAttach(ops, &d2, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}, {2, -1}})));
    probe().slowMs = 20;
    ASSERT_EQ(0, put(ops, chn(1), 0, 8));
    ASSERT_EQ(0, ops->FlushChannel(ops, record(chn(1), {})));
    EXPECT_EQ(8, outLog().total.load()) << "the flush came back before its frames";
    probe().slowMs = 0;
    const int before = probe().processedBufs.load();
    ASSERT_EQ(0, put(ops, chn(1), 8, 4));
    ASSERT_TRUE(outReaches(12));
    EXPECT_EQ(before + 8, probe().processedBufs.load()) << "both algorithms run after the flush";
}

namespace {

// The algorithms whose handles were flushed, in the order the flushes came, and the release flag
// each flush carried.
std::vector<uint32_t> g_flushed, g_releases;

int32_t recordFlush(void* h, zvivs_sdk_metabuf_list_t* list, void*) {
    std::lock_guard<std::mutex> g(probe().m);
    g_flushed.push_back(static_cast<TestHandle*>(h)->algId);
    const auto* release = reinterpret_cast<const uint32_t*>(list->tag);
    g_releases.push_back(release ? *release : 99);
    return 0;
}

}  // namespace

// A flush begins at the last link and goes back to the first, so that a link never lets a frame
// pass that the links before it have not handled, and keeps the handles of synchronous links; a
// channel's deletion goes first to last and releases them.
TEST_F(LinksTest, Container_Flush_beginsAtTheLastLink) {
    auto* ops = make(initRecord());
    zvivs_sdk_alg_desc_t d[3] = {desc(1), desc(2), desc(3)};
    auto a = attach(0, ZVIVS_SDK_RUN_INOUT_DIFF);
    for (auto& x : d) {
        x.Flush = recordFlush;
        ASSERT_EQ(0, ops->AlgAttach(ops, &x, &a));
    }
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}, {2, -1}, {3, -1}})));
    auto clear = [] {
        std::lock_guard<std::mutex> g(probe().m);
        g_flushed.clear();
        g_releases.clear();
    };
    clear();
    ASSERT_EQ(0, ops->FlushChannel(ops, record(chn(1), {})));
    {
        std::lock_guard<std::mutex> g(probe().m);
        EXPECT_EQ(g_flushed, (std::vector<uint32_t>{3, 2, 1}));
        EXPECT_EQ(g_releases, (std::vector<uint32_t>{0, 0, 0})) << "the handles stay";
    }
    // Deleting the channel flushes first to last and releases the handles.
    clear();
    ASSERT_EQ(0, ops->DelChannel(ops, record(chn(1), {})));
    std::lock_guard<std::mutex> g(probe().m);
    EXPECT_EQ(g_flushed, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(g_releases, (std::vector<uint32_t>{1, 1, 1}));
}

TEST_F(LinksTest, Container_MultiCamera_camerasRunOnTheirOwnHandlesAndUnknownCamerasAreRefused) {
    kvpos::LogCapture log;
    auto* ops = make(initRecord());
    auto dm = desc(10);
    auto multi = attach(0, ZVIVS_SDK_RUN_MULTI_CAMERA);
    ASSERT_EQ(0, ops->AlgAttach(ops, &dm, &multi));
    EXPECT_EQ(-1, ops->AddChannel(ops, record(chn(1), {{10, -1}})));
    EXPECT_TRUE(log.has("Wrong Camera ID for alg 10"));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{10, 1}, {10, 2}})));
    EXPECT_EQ(2, probe().creates.load());
    std::vector<zvivs_sdk_frame_desc_t> f = {frame(0, 1), frame(1, 1), frame(2, 2), frame(3, 1)};
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 4, f.data()));
    ASSERT_TRUE(outReaches(4));
    auto bad = frame(9, 5);
    EXPECT_EQ(-1, ops->PutData(ops, chn(1), 1, &bad));
    EXPECT_TRUE(log.has("Wrong frame camera 5"));

    // Camera information: stored on first sight, unchanged, then changed.
    char info[512] = {1};
    auto* cam = record(chn(1), {{10, 1}});
    cam->entries[0].data = info;
    auto cmp = [](const void* a, const void* b) -> int32_t { return memcmp(a, b, 512) != 0; };
    uint32_t state = 9;
    EXPECT_EQ(0, ops->CheckCameraInfo(ops, cam, cmp, &state));
    EXPECT_EQ(0u, state);
    EXPECT_EQ(0, ops->CheckCameraInfo(ops, cam, cmp, &state));
    EXPECT_EQ(0u, state);
    info[3] = 7;
    EXPECT_EQ(0, ops->CheckCameraInfo(ops, cam, cmp, &state));
    EXPECT_EQ(2u, state);
    cam->entries[0].cameraId = 6;
    EXPECT_EQ(0, ops->CheckCameraInfo(ops, cam, cmp, &state));
    EXPECT_EQ(1u, state) << "a camera without a node must be bound";
}

// A later multi-camera link without a handle for a camera passes that camera's frames on
// unprocessed, between frames of the other cameras that it processes.
TEST_F(LinksTest, Container_MultiCamera_aCameraWithoutAHandleOnALaterLinkPassesUnprocessed) {
    kvpos::LogCapture log;
    auto* ops = make(initRecord());
    auto d10 = desc(10), d11 = desc(11);
    auto multi = attach(0, ZVIVS_SDK_RUN_MULTI_CAMERA);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d10, &multi));
    ASSERT_EQ(0, ops->AlgAttach(ops, &d11, &multi));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{10, 1}, {10, 2}, {11, 1}})));
    std::vector<zvivs_sdk_frame_desc_t> f = {frame(0, 1), frame(1, 2), frame(2, 1)};
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 3, f.data()));
    ASSERT_TRUE(outReaches(3));
    EXPECT_TRUE(log.has("Could not find algHdl, cameraIdx 2"));
    // Camera 2 is known to the channel but has no handle of algorithm 11: it must be bound.
    char info[512] = {1};
    auto* cam = record(chn(1), {{11, 2}});
    cam->entries[0].data = info;
    auto cmp = [](const void* a, const void* b) -> int32_t { return memcmp(a, b, 512) != 0; };
    uint32_t state = 9;
    EXPECT_EQ(0, ops->CheckCameraInfo(ops, cam, cmp, &state));
    EXPECT_EQ(1u, state);
    cam->entries[0].cameraId = 1;
    EXPECT_EQ(0, ops->CheckCameraInfo(ops, cam, cmp, &state));
    EXPECT_EQ(0u, state) << "camera 1 has its handle";
    // Runs of different cameras are jobs of their own: only the sets are fixed.
    std::lock_guard<std::mutex> g(probe().m);
    std::vector<uint32_t> all = probe().order[10], some = probe().order[11];
    std::sort(all.begin(), all.end());
    std::sort(some.begin(), some.end());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), all);
    EXPECT_EQ((std::vector<uint32_t>{0, 2}), some);
}

// Every handle of a multi-camera channel is one camera's, the first entry's too; a link attached
// after the channel does not know it and does not ask for the camera to be bound.
TEST_F(LinksTest, Container_MultiCamera_handlesAreOneCamerasAndALaterLinkAsksNoBinding) {
    kvpos::LogCapture log;
    auto* ops = make(initRecord());
    auto d10 = desc(10), d11 = desc(11);
    auto multi = attach(0, ZVIVS_SDK_RUN_MULTI_CAMERA);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d10, &multi));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{10, 1}, {10, 2}})));
    ASSERT_EQ(0, ops->AlgAttach(ops, &d11, &multi));
    char info[512] = {1};
    auto* cam = record(chn(1), {{11, 1}});
    cam->entries[0].data = info;
    auto cmp = [](const void* a, const void* b) -> int32_t { return memcmp(a, b, 512) != 0; };
    uint32_t state = 9;
    EXPECT_EQ(0, ops->CheckCameraInfo(ops, cam, cmp, &state));
    EXPECT_EQ(0u, state);
    char pl[] = "pl", df[] = "df";
    char* argv[] = {pl, df};
    EXPECT_EQ(0, ZVIVS_SDK_DebugRt(2, argv));
    EXPECT_TRUE(log.has("|   1                |")) << "entry 0 runs camera 1";
    EXPECT_TRUE(log.has("|   2                |"));
    EXPECT_FALSE(log.has("  all               |"));
}

TEST_F(LinksTest, Container_Update_isRefusedWithoutAMultiCameraLink) {
    kvpos::LogCapture log;
    auto* ops = make(initRecord());
    auto d1 = desc(1);
    auto a = attach(0);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}})));
    EXPECT_EQ(-1, ops->UpdateChannel(ops, record(chn(1), {{1, 2}})));
    EXPECT_TRUE(log.has("Container don't support multi Camera"));
    char info[512] = {1};
    auto* cam = record(chn(1), {{1, 2}});
    cam->entries[0].data = info;
    auto cmp = [](const void*, const void*) -> int32_t { return 1; };
    uint32_t state = 9;
    EXPECT_EQ(0, ops->CheckCameraInfo(ops, cam, cmp, &state));
    EXPECT_EQ(9u, state) << "a container without cameras leaves the state as it was";
}

// A camera moved to another one gets a handle of its own; a camera named again gets a fresh handle.
TEST_F(LinksTest, Container_Update_movesACameraToANewHandleAndRecreatesAKnownOne) {
    kvpos::LogCapture log;
    auto* ops = make(initRecord());
    auto dm = desc(10);
    auto multi = attach(0, ZVIVS_SDK_RUN_MULTI_CAMERA);
    ASSERT_EQ(0, ops->AlgAttach(ops, &dm, &multi));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{10, 1}, {10, 2}})));
    ASSERT_EQ(2, probe().creates.load());

    auto* move = record(chn(1), {{10, 3}});
    move->entries[0].prevCameraId = 1;
    ASSERT_EQ(0, ops->UpdateChannel(ops, move));
    EXPECT_NE(nullptr, move->entries[0].algHandle);
    EXPECT_EQ(1, probe().deletes.load()) << "camera 1's handle goes";
    EXPECT_EQ(3, probe().creates.load()) << "camera 3 gets one";
    std::vector<zvivs_sdk_frame_desc_t> f = {frame(0, 3), frame(1, 2), frame(2, 3)};
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 3, f.data()));
    ASSERT_TRUE(outReaches(3));
    EXPECT_EQ(3, probe().processedBufs.load()) << "every frame ran on its camera's handle";
    auto gone = frame(3, 1);
    EXPECT_EQ(-1, ops->PutData(ops, chn(1), 1, &gone));

    auto* again = record(chn(1), {{10, 2}});
    ASSERT_EQ(0, ops->UpdateChannel(ops, again));
    EXPECT_EQ(2, probe().deletes.load());
    EXPECT_EQ(4, probe().creates.load());
    auto two = frame(4, 2);
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 1, &two));
    ASSERT_TRUE(outReaches(4));
    EXPECT_EQ(4, probe().processedBufs.load());
    EXPECT_FALSE(log.has("Could not find algHdl"));
}

// Scheduled by handle, a channel whose handles are all still to be made passes its frames on.
// A synchronous multi-camera link re-enables every handle of its algorithm when an update names
// neither a camera nor a previous one (the container sends it after every update).
TEST_F(LinksTest, Container_Update_withoutCamerasReenablesTheHandlesOfASynchronousLink) {
    auto* ops = make(initRecord());
    auto dm = desc(10);
    auto a = attach(0, ZVIVS_SDK_RUN_MULTI_CAMERA | ZVIVS_SDK_RUN_INOUT_DIFF);
    ASSERT_EQ(0, ops->AlgAttach(ops, &dm, &a));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{10, 1}, {10, 2}})));
    zvivs_sdk_cfg_alg_en_t en;
    memset(&en, 0, sizeof(en));
    en.byteSize = sizeof(en);
    en.cmd = ZVIVS_SDK_CONTAINER_CMD_SET_ALG_EN;
    en.algId = 10;
    en.enable = 0;
    en.chnHandle = chn(1);
    ASSERT_EQ(0, ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&en)));
    std::vector<zvivs_sdk_frame_desc_t> f = {frame(0, 1), frame(1, 2)};
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 2, f.data()));
    ASSERT_TRUE(outReaches(2));
    EXPECT_EQ(0, probe().processCalls.load()) << "both handles are bypassed";
    ASSERT_EQ(0, ops->UpdateChannel(ops, record(chn(1), {{99, -1}})));
    f = {frame(2, 1), frame(3, 2)};
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 2, f.data()));
    ASSERT_TRUE(outReaches(4));
    EXPECT_EQ(2, probe().processCalls.load()) << "both handles run again";
}

// A known camera whose handle cannot be made again loses its entry: nothing of the old handle is
// left in it, and a later update gives the camera a fresh handle.
TEST_F(LinksTest, Container_Update_aFailedRecreationLeavesTheEntryEmpty) {
    kvpos::LogCapture log;
    auto* ops = make(initRecord());
    auto dm = desc(10);
    auto multi = attach(0, ZVIVS_SDK_RUN_MULTI_CAMERA);
    ASSERT_EQ(0, ops->AlgAttach(ops, &dm, &multi));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{10, 1}, {10, 2}})));
    probe().failCreateAlg = 10;
    auto* again = record(chn(1), {{10, 1}});
    EXPECT_EQ(-1, ops->UpdateChannel(ops, again));
    EXPECT_TRUE(log.has("alg 10 create failed for cameraId 1"));
    EXPECT_EQ(nullptr, again->entries[0].algHandle);
    EXPECT_EQ(1, probe().deletes.load()) << "the old handle went first";
    probe().failCreateAlg = 0;
    ASSERT_EQ(0, ops->UpdateChannel(ops, again));
    EXPECT_NE(nullptr, again->entries[0].algHandle);
    std::vector<zvivs_sdk_frame_desc_t> f = {frame(0, 1), frame(1, 2)};
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 2, f.data()));
    ASSERT_TRUE(outReaches(2));
    EXPECT_EQ(2, probe().processCalls.load());
    ASSERT_EQ(0, ops->DelChannel(ops, record(chn(1), {})));
    EXPECT_FALSE(log.has("Could not find algId[")) << "the emptied entry held nothing";
}

namespace {

// The number of thread pools of the process, as the pool module reports it.
int poolCount() {
    kvpos::LogCapture log;
    int32_t debug = 0;
    ZVIVS_SDK_DebugPrm p;
    memset(&p, 0, sizeof(p));
    p.param = &debug;
    ZVIVS_SDK_Utils_ThrPoolDebug(nullptr, &p);
    const std::string t = log.text();
    const size_t at = t.find("ThreadPool cnt:");
    return at == std::string::npos ? -1 : std::atoi(t.c_str() + at + 15);
}

}  // namespace

// A handle added as exclusive gets a pool of its own, which goes with the handle.
TEST_F(LinksTest, Container_Handles_anExclusiveHandleHasAPoolOfItsOwn) {
    auto* ops = makeDelayed(chn(1), desc(1));
    ASSERT_NE(nullptr, ops);
    const int pools = poolCount();
    ASSERT_GT(pools, 0);
    uint32_t id = 1;
    zvivs_sdk_cfg_add_algchl_t add;
    memset(&add, 0, sizeof(add));
    add.byteSize = sizeof(add);
    add.cmd = ZVIVS_SDK_CONTAINER_CMD_ADD_ALGCHL;
    add.chnHandle = chn(1);
    add.createPrm = &id;
    add.algId = 1;
    add.exclusive = 1;
    ASSERT_EQ(0, ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&add)));
    ASSERT_NE(nullptr, add.algHandle);
    EXPECT_EQ(pools + 1, poolCount());
    add.del = 1;
    ASSERT_EQ(0, ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&add)));
    EXPECT_EQ(pools, poolCount());
}

TEST_F(LinksTest, Container_Handles_aChannelWithoutHandlesPassesItsFramesOn) {
    auto* ops = makeDelayed(chn(1), desc(1));
    ASSERT_NE(nullptr, ops);
    ASSERT_NO_FATAL_FAILURE(scheduleByHandle(ops));
    ASSERT_EQ(0, put(ops, chn(1), 0, 3));
    ASSERT_TRUE(outReaches(3));
    EXPECT_EQ(0, probe().processCalls.load());
}

TEST_F(LinksTest, Container_Handles_scheduleByHandleWithBoundCamerasAndExclusivePools) {
    auto* ops = makeDelayed(chn(1), desc(1));
    ASSERT_NE(nullptr, ops);
    EXPECT_EQ(0, probe().creates.load()) << "delayed creation";
    void* handles[2] = {};
    for (int k = 0; k < 2; ++k) {
        int32_t cams[1] = {k + 1};
        zvivs_sdk_cfg_bind_camera_t bind;
        memset(&bind, 0, sizeof(bind));
        bind.byteSize = 128;
        bind.cmd = ZVIVS_SDK_CONTAINER_CMD_BIND_CAMERA;
        bind.chnHandle = chn(1);
        bind.cameraIds = cams;
        bind.cameraCount = 1;
        bind.algId = 1;
        bind.op = 1;
        uint32_t id = 1;
        zvivs_sdk_cfg_add_algchl_t add;
        memset(&add, 0, sizeof(add));
        add.byteSize = sizeof(add);
        add.cmd = ZVIVS_SDK_CONTAINER_CMD_ADD_ALGCHL;
        add.chnHandle = chn(1);
        add.createPrm = &id;
        add.bindCamera = &bind;
        add.algId = 1;
        add.exclusive = k;
        ASSERT_EQ(0, ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&add)));
        handles[k] = add.algHandle;
        ASSERT_NE(nullptr, handles[k]);
    }
    std::vector<zvivs_sdk_frame_desc_t> f = {frame(0, 1), frame(1, 2), frame(2, 1), frame(3, 3)};
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 4, f.data()));
    ASSERT_TRUE(outReaches(4));
    EXPECT_EQ(3, probe().processedBufs.load()) << "camera 3 is bound to no handle";
    // Deleting a handle waits for its frames and frees its entry.
    zvivs_sdk_cfg_add_algchl_t del;
    memset(&del, 0, sizeof(del));
    del.byteSize = sizeof(del);
    del.cmd = ZVIVS_SDK_CONTAINER_CMD_ADD_ALGCHL;
    del.chnHandle = chn(1);
    del.algHandle = handles[1];
    del.algId = 1;
    del.del = 1;
    EXPECT_EQ(0, ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&del)));
    EXPECT_EQ(1, probe().deletes.load());
}

// Two handles of one algorithm that both serve camera 1 run on the same buffers in separate
// result slots after the ones the frames bring, in entry order; a frame of camera 2 only the
// second serves. The group of buffers leaves once both chains are done; every result written is
// released once (the fixture checks), which two chains writing one slot would break.
TEST_F(LinksTest, Container_Handles_handlesOnOneBufferTakeTheirOwnSlots) {
    auto* ops = makeDelayed(chn(1), desc(1));
    ASSERT_NE(nullptr, ops);
    const std::vector<std::vector<int32_t>> served = {{1}, {1, 2}};
    std::vector<void*> handles;
    for (const std::vector<int32_t>& cameras : served) {
        std::vector<int32_t> cams = cameras;
        zvivs_sdk_cfg_bind_camera_t bind;
        memset(&bind, 0, sizeof(bind));
        bind.byteSize = 128;
        bind.cmd = ZVIVS_SDK_CONTAINER_CMD_BIND_CAMERA;
        bind.chnHandle = chn(1);
        bind.cameraIds = cams.data();
        bind.cameraCount = (uint32_t)cams.size();
        bind.algId = 1;
        bind.op = 1;
        uint32_t id = 1;
        zvivs_sdk_cfg_add_algchl_t add;
        memset(&add, 0, sizeof(add));
        add.byteSize = sizeof(add);
        add.cmd = ZVIVS_SDK_CONTAINER_CMD_ADD_ALGCHL;
        add.chnHandle = chn(1);
        add.createPrm = &id;
        add.bindCamera = &bind;
        add.algId = 1;
        ASSERT_EQ(0, ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&add)));
        ASSERT_NE(nullptr, add.algHandle);
        handles.push_back(add.algHandle);
    }
    // Camera 2 first: the second handle's start is the largest over all its buffers.
    std::vector<zvivs_sdk_frame_desc_t> f = {frame(0, 2), frame(1, 1), frame(2, 1)};
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 3, f.data()));
    ASSERT_TRUE(outReaches(3));
    EXPECT_EQ(5, probe().processedBufs.load()) << "frames 1 and 2 twice, frame 0 once";
    EXPECT_EQ(5, probe().writes.load());
    EXPECT_EQ(2, probe().processCalls.load()) << "one task per handle for the whole batch";
    {
        std::lock_guard<std::mutex> g(probe().m);
        std::vector<std::pair<uint32_t, uint32_t>> slots = probe().frameSlots;
        std::sort(slots.begin(), slots.end());
        const std::vector<std::pair<uint32_t, uint32_t>> want = {
            {0, 2}, {1, 1}, {1, 2}, {2, 1}, {2, 2}};
        EXPECT_EQ(slots, want) << "after the frames' own element: the first handle, then the "
                                  "second wherever it follows the first";
        // Every buffer of the batch holds its own element and the widest reservation (two).
        EXPECT_EQ(probe().frameElems, (std::map<uint32_t, uint32_t>{{0, 3}, {1, 3}, {2, 3}}));
    }
    // Camera 2 last: still the largest start, not the last buffer's.
    std::vector<zvivs_sdk_frame_desc_t> later = {frame(3, 1), frame(4, 2)};
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 2, later.data()));
    ASSERT_TRUE(outReaches(5));
    {
        std::lock_guard<std::mutex> g(probe().m);
        std::vector<std::pair<uint32_t, uint32_t>> slots(probe().frameSlots.begin() + 5,
                                                         probe().frameSlots.end());
        std::sort(slots.begin(), slots.end());
        EXPECT_EQ(slots, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 1}, {3, 2}, {4, 2}}));
    }

    // A disabled handle runs nothing: camera 1's frames go to the second handle alone.
    zvivs_sdk_cfg_alg_en_t en;
    memset(&en, 0, sizeof(en));
    en.byteSize = sizeof(en);
    en.cmd = ZVIVS_SDK_CONTAINER_CMD_SET_ALG_EN;
    en.algId = 1;
    en.algHandle = handles[0];
    en.enable = 0;
    en.chnHandle = chn(1);
    ASSERT_EQ(0, ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&en)));
    const int bufsBefore = probe().processedBufs.load(), callsBefore = probe().processCalls.load();
    size_t slotsBefore = 0;
    {
        std::lock_guard<std::mutex> g(probe().m);
        slotsBefore = probe().frameSlots.size();
    }
    std::vector<zvivs_sdk_frame_desc_t> more = {frame(5, 1), frame(6, 1)};
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 2, more.data()));
    ASSERT_TRUE(outReaches(7));
    EXPECT_EQ(2, probe().processedBufs.load() - bufsBefore);
    EXPECT_EQ(1, probe().processCalls.load() - callsBefore);
    std::lock_guard<std::mutex> g(probe().m);
    std::vector<std::pair<uint32_t, uint32_t>> slots(
        probe().frameSlots.begin() + static_cast<long>(slotsBefore), probe().frameSlots.end());
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(slots, (std::vector<std::pair<uint32_t, uint32_t>>{{5, 1}, {6, 1}}))
        << "the second handle starts right after the frames' own element now";
}

// Deleting a handle waits until nothing of its channel is in flight, also frames of another
// camera whose handle stays.
TEST_F(LinksTest, Container_Handles_deletingAHandleWaitsForTheChannelsFramesInFlight) {
    auto* ops = makeDelayed(chn(1), desc(1));
    ASSERT_NE(nullptr, ops);
    void* handles[2] = {};
    for (int k = 0; k < 2; ++k) {
        int32_t cams[1] = {k + 1};
        zvivs_sdk_cfg_bind_camera_t bind;
        memset(&bind, 0, sizeof(bind));
        bind.byteSize = 128;
        bind.cmd = ZVIVS_SDK_CONTAINER_CMD_BIND_CAMERA;
        bind.chnHandle = chn(1);
        bind.cameraIds = cams;
        bind.cameraCount = 1;
        bind.algId = 1;
        bind.op = 1;
        uint32_t id = 1;
        zvivs_sdk_cfg_add_algchl_t add;
        memset(&add, 0, sizeof(add));
        add.byteSize = sizeof(add);
        add.cmd = ZVIVS_SDK_CONTAINER_CMD_ADD_ALGCHL;
        add.chnHandle = chn(1);
        add.createPrm = &id;
        add.bindCamera = &bind;
        add.algId = 1;
        ASSERT_EQ(0, ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&add)));
        handles[k] = add.algHandle;
    }
    probe().slowMs = 200;
    auto f = frame(0, 2);
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 1, &f));
    ASSERT_TRUE(waitFor([] { return probe().processCalls.load() >= 1; })) << "camera 2 at work";
    zvivs_sdk_cfg_add_algchl_t del;
    memset(&del, 0, sizeof(del));
    del.byteSize = sizeof(del);
    del.cmd = ZVIVS_SDK_CONTAINER_CMD_ADD_ALGCHL;
    del.chnHandle = chn(1);
    del.algHandle = handles[0];
    del.algId = 1;
    del.del = 1;
    ASSERT_EQ(0, ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&del)));
    EXPECT_EQ(1, probe().writes.load()) << "camera 2's call had ended before the delete";
    probe().slowMs = 0;
    ASSERT_TRUE(outReaches(1));
}

// A handle made by configuration on a link without cameras serves a list of bound cameras: with
// the list still empty it processes nothing, and the frames pass unprocessed.
TEST_F(LinksTest, Container_Handles_aHandleWithoutBoundCamerasProcessesNothing) {
    auto* ops = makeDelayed(chn(1), desc(1));
    ASSERT_NE(nullptr, ops);
    uint32_t id = 1;
    zvivs_sdk_cfg_add_algchl_t add;
    memset(&add, 0, sizeof(add));
    add.byteSize = sizeof(add);
    add.cmd = ZVIVS_SDK_CONTAINER_CMD_ADD_ALGCHL;
    add.chnHandle = chn(1);
    add.createPrm = &id;
    add.algId = 1;
    ASSERT_EQ(0, ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&add)));
    ASSERT_NE(nullptr, add.algHandle);
    ASSERT_EQ(0, put(ops, chn(1), 0, 3, 1));
    ASSERT_TRUE(outReaches(3));
    EXPECT_EQ(0, probe().processedBufs.load());
    int32_t cams[1] = {1};
    zvivs_sdk_cfg_bind_camera_t bind;
    memset(&bind, 0, sizeof(bind));
    bind.byteSize = 128;
    bind.cmd = ZVIVS_SDK_CONTAINER_CMD_BIND_CAMERA;
    bind.chnHandle = chn(1);
    bind.algHandle = add.algHandle;
    bind.cameraIds = cams;
    bind.cameraCount = 1;
    bind.algId = 1;
    bind.op = 1;
    ASSERT_EQ(0, ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&bind)));
    ASSERT_EQ(0, put(ops, chn(1), 3, 2, 1));
    ASSERT_TRUE(outReaches(5));
    EXPECT_EQ(2, probe().processedBufs.load()) << "camera 1 is bound now";

    // Unbinding the middle one of cameras 1, 2, 3 keeps 1 and 3 bound.
    int32_t more[2] = {2, 3};
    bind.cameraIds = more;
    bind.cameraCount = 2;
    ASSERT_EQ(0, ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&bind)));
    int32_t middle[1] = {2};
    bind.cameraIds = middle;
    bind.cameraCount = 1;
    bind.op = 0;
    ASSERT_EQ(0, ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&bind)));
    ASSERT_EQ(0, put(ops, chn(1), 5, 1, 1));
    ASSERT_EQ(0, put(ops, chn(1), 6, 1, 2));
    ASSERT_EQ(0, put(ops, chn(1), 7, 1, 3));
    ASSERT_TRUE(outReaches(8));
    EXPECT_EQ(4, probe().processedBufs.load()) << "cameras 1 and 3, not 2";

    // A binding that would pass 256 cameras on one handle binds none of them.
    kvpos::LogCapture log;
    std::vector<int32_t> many(255);
    for (size_t k = 0; k < many.size(); ++k) many[k] = (int32_t)(10 + k);
    bind.cameraIds = many.data();
    bind.cameraCount = (uint32_t)many.size();
    bind.op = 1;
    EXPECT_EQ(0, ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&bind)));
    EXPECT_TRUE(log.has("Bind too many camera"));
    ASSERT_EQ(0, put(ops, chn(1), 8, 1, 10));
    ASSERT_EQ(0, put(ops, chn(1), 9, 1, 3));
    ASSERT_TRUE(outReaches(10));
    EXPECT_EQ(5, probe().processedBufs.load()) << "camera 10 was not bound, 3 still is";
    // A binding without its camera list binds nothing, whatever count it names.
    bind.cameraIds = nullptr;
    bind.cameraCount = 1;
    EXPECT_EQ(0, ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&bind)));
    // A handle no entry holds is neither re-created nor deleted.
    log.clear();
    zvivs_sdk_cfg_add_algchl_t stale = add;
    stale.algHandle = &id;
    const int creates = probe().creates.load();
    EXPECT_EQ(-1, ops->Config(ops, reinterpret_cast<zvivs_sdk_container_cfg_t*>(&stale)));
    EXPECT_TRUE(log.has("Can't add algchl for algId:1")) << log.text();
    EXPECT_EQ(creates, probe().creates.load());

    // A frame that skips the algorithm passes its handle by.
    auto skipped = frame(10, 1, 1ull << 1);
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 1, &skipped));
    ASSERT_TRUE(outReaches(11));
    EXPECT_EQ(5, probe().processedBufs.load());
}

// A chain reserves its job records in the pool of its head; a later step queued into another
// (exclusive) pool gives the reserved records back there and runs in a record of its own pool,
// so every record goes home and no frame is lost or stuck.
TEST_F(LinksTest, Container_Chain_runsAlgorithmsOneAfterTheOtherOnTheSameBuffers) {
    const int exclusiveCases[] = {0, 1, 2, 3};  // 0: none, else that algorithm's own pool
    for (int exclusiveAlg : exclusiveCases) {
        SCOPED_TRACE(testing::Message() << "exclusive algorithm " << exclusiveAlg);
        TearDown();
        SetUp();
        auto* ops = make(initRecord());
        auto d1 = desc(1), d2 = desc(2), d3 = desc(3);
        auto a = attach(1);
        ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
        auto b = attach(1, 0, 1);
        ASSERT_EQ(0, ops->AlgAttach(ops, &d2, &b));
        auto c = attach(1, 0, 2);
        ASSERT_EQ(0, ops->AlgAttach(ops, &d3, &c));
        zvivs_sdk_chn_prm_t* r = record(chn(1), {{1, -1}, {2, -1}, {3, -1}});
        if (exclusiveAlg) r->entries[exclusiveAlg - 1].exclusive = 1;
        ASSERT_EQ(0, ops->AddChannel(ops, r));
        ASSERT_EQ(0, put(ops, chn(1), 0, 30));
        ASSERT_TRUE(outReaches(30));
        // One chain per frame, more chains than either pool has records: a record that does not
        // go home would leave a later chain waiting for one.
        for (uint32_t i = 0; i < 40; ++i) {
            ASSERT_EQ(0, put(ops, chn(1), 30 + i, 1));
            ASSERT_TRUE(outReaches(31 + (int)i)) << "frame " << 30 + i;
        }
        std::lock_guard<std::mutex> g(probe().m);
        EXPECT_EQ(70u, probe().order[3].size());
        EXPECT_EQ(0, probe().slotOf[1] - 1);
        EXPECT_EQ(2, probe().slotOf[2]);
        EXPECT_EQ(3, probe().slotOf[3]);
    }
}

// A chain member without a handle in the channel is passed over: the chain goes on behind it
// at the next free slot, and the frame task still ends (its count drops for the member).
// A chain takes one next per algorithm and only a previous algorithm that is attached; a refused
// attachment leaves the chain as it was, so the refused algorithm can still join it at its end.
TEST_F(LinksTest, Container_Chain_aSecondNextOrAnUnknownPreviousIsRefused) {
    kvpos::LogCapture log;
    auto* ops = make(initRecord());
    auto d1 = desc(1), d2 = desc(2), d3 = desc(3), d4 = desc(4);
    auto a = attach(1);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    auto after1 = attach(1, 0, 1);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d2, &after1));
    EXPECT_EQ(-1, ops->AlgAttach(ops, &d3, &after1));
    EXPECT_TRUE(log.has("Previous Alg 1 has already connected to next alg!"));
    auto after9 = attach(1, 0, 9);
    EXPECT_EQ(-1, ops->AlgAttach(ops, &d4, &after9));
    EXPECT_TRUE(log.has("Previous Alg 9 not found!"));
    EXPECT_EQ(-1, ops->AlgAttach(ops, &d2, &after1)) << "an algorithm attached twice";
    EXPECT_TRUE(log.has("Alg alg_2[2] already attached!"));
    auto after2 = attach(1, 0, 2);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d3, &after2));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}, {2, -1}, {3, -1}})));
    ASSERT_EQ(0, put(ops, chn(1), 0, 5));
    ASSERT_TRUE(outReaches(5));
    std::lock_guard<std::mutex> g(probe().m);
    EXPECT_EQ(5u, probe().order[3].size());
    EXPECT_EQ(1, probe().slotOf[1]);
    EXPECT_EQ(2, probe().slotOf[2]);
    EXPECT_EQ(3, probe().slotOf[3]);
}

TEST_F(LinksTest, Container_Chain_aMemberWithoutAHandleIsPassedOver) {
    auto* ops = make(initRecord());
    auto d1 = desc(1), d2 = desc(2), d3 = desc(3);
    auto a = attach(1);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d1, &a));
    auto b = attach(1, 0, 1);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d2, &b));
    auto c = attach(1, 0, 2);
    ASSERT_EQ(0, ops->AlgAttach(ops, &d3, &c));
    ASSERT_EQ(0, ops->AddChannel(ops, record(chn(1), {{1, -1}, {3, -1}})));
    ASSERT_EQ(0, put(ops, chn(1), 0, 5));
    ASSERT_TRUE(outReaches(5));
    std::lock_guard<std::mutex> g(probe().m);
    EXPECT_EQ(5u, probe().order[1].size());
    EXPECT_EQ(0u, probe().order[2].size());
    EXPECT_EQ(5u, probe().order[3].size());
    EXPECT_EQ(probe().slotOf[1] + 1, probe().slotOf[3]);
}

// Scheduled by handle, every chain of a group reserves the job records of all its steps when its
// head is queued: with more chains than the pool has records, a step that took a free record
// when its predecessor ended would wait for ever (every record held by a queued head).
TEST_F(LinksTest, Container_Handles_chainsReserveTheirStepsSoAFullPoolGoesOn) {
    auto init = initRecord();
    init.poolThreads = 1;  // one worker, eight job records
    auto* ops = makeDelayed(chn(1), desc(1), true, init);
    ASSERT_NE(nullptr, ops);
    constexpr int kCameras = 16;
    std::vector<int32_t> all;
    for (int k = 1; k <= kCameras; ++k) {
        ASSERT_NE(nullptr, addCameraHandle(ops, chn(1), 1, {k})) << "head handle of camera " << k;
        all.push_back(k);
    }
    ASSERT_NE(nullptr, addCameraHandle(ops, chn(1), 2, all))
        << "the second step serves every camera";
    probe().slowMs = 2;  // the worker is still at a first step while heads are queued
    std::vector<zvivs_sdk_frame_desc_t> f;
    for (int k = 1; k <= kCameras; ++k) f.push_back(frame((uint32_t)k, (uint32_t)k));
    ASSERT_EQ(0, ops->PutData(ops, chn(1), kCameras, f.data()));
    if (!outReaches(kCameras)) {
        ADD_FAILURE() << "the group never left the link: the pool is stuck";
        fflush(stdout);
        std::_Exit(1);  // a stuck pool cannot be torn down
    }
    std::lock_guard<std::mutex> g(probe().m);
    EXPECT_EQ((size_t)kCameras, probe().order[1].size());
    EXPECT_EQ((size_t)kCameras, probe().order[2].size()) << "every chain ran its second step";
}

TEST(Container_Assert, brokenInvariantsStopTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            kvpos::logToStderr();
            ZVIVS_SDK_Utils_MetaBufAddAlgTime(nullptr, 0, nullptr);
        },
        "\\[ZVIVS_SDK_CORE\\] ASSERT");
    // A caller built against another major version of the core.
    EXPECT_DEATH(
        {
            kvpos::logToStderr();
            zvivs_sdk_container_ops_t* ops = nullptr;
            auto r = initRecord();
            r.version = 3u << 24 | 2u << 16 | 1u << 8;
            ZVIVS_SDK_Container_Create(&r, &ops);
        },
        "Check version compatibility failed! 3.2.1 != 4.4.0");
}

// Handles on one buffer take ranges as wide as their algorithm's result count, one after the
// other behind the frame's own element.
TEST_F(LinksTest, Container_Handles_slotRangesAreAsWideAsTheResultCount) {
    auto d1 = desc(1);
    d1.resCount = 2;
    auto* ops = makeDelayed(chn(1), d1);
    ASSERT_NE(nullptr, ops);
    ASSERT_NE(nullptr, addCameraHandle(ops, chn(1), 1, {1}));
    ASSERT_NE(nullptr, addCameraHandle(ops, chn(1), 1, {1}));
    ASSERT_EQ(0, put(ops, chn(1), 0, 1, 1));
    ASSERT_TRUE(outReaches(1));
    std::lock_guard<std::mutex> g(probe().m);
    std::vector<std::pair<uint32_t, uint32_t>> slots = probe().frameSlots;
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(slots, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {0, 3}}));
}

// The step behind a chain's head runs on the first handle of its algorithm whose cameras cover
// every buffer of the task; one that misses a camera is passed over.
TEST_F(LinksTest, Container_Handles_aChainStepRunsOnAHandleServingAllItsBuffers) {
    kvpos::LogCapture log;
    auto* ops = makeDelayed(chn(1), desc(1), true);
    ASSERT_NE(nullptr, ops);
    ASSERT_NE(nullptr, addCameraHandle(ops, chn(1), 1, {1, 2}));
    ASSERT_NE(nullptr, addCameraHandle(ops, chn(1), 2, {1}));
    ASSERT_NE(nullptr, addCameraHandle(ops, chn(1), 2, {1, 2}));
    // The camera the first handle of algorithm 2 misses comes first.
    std::vector<zvivs_sdk_frame_desc_t> f = {frame(0, 2), frame(1, 1)};
    ASSERT_EQ(0, ops->PutData(ops, chn(1), 2, f.data()));
    ASSERT_TRUE(outReaches(2));
    EXPECT_TRUE(log.has("Fixme")) << log.text();
    std::lock_guard<std::mutex> g(probe().m);
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), probe().order[2]) << "one step for both buffers";
    // Behind the head's slot and the camera-1 handle's slot on frame 1.
    EXPECT_EQ(3, probe().slotOf[2]);
}
