// The manager on the real core: configuration copy, capabilities, the cost table, the ability
// masks, the feature-library cache and the lazy initialisation and teardown.
#include <gtest/gtest.h>

#include <cstring>

#include "app/anls/AnalyseManager.h"
#include "app/anls/test/AnlsTestSupport.h"
#include "app/dsp/dsp_core.h"

namespace anlstest {
namespace {

// The fixture adds nothing of its own: the helpers and m_log used below come from AnlsCore and the
// support header, and the empty class gives these tests a suite name. The tests that need their
// own JSON call configure() before start().
class Anls_Manager : public AnlsCore {};

TEST_F(Anls_Manager, defaultsGiveOneChannelAndTheQueueMode) {
    configure(R"({"analyserNum": 1})");
    start();
    // The refused call with a null out-pointer comes before the valid one, and the single
    // "ANLS_MgrInit." line counted at the end covers both of them together with every later query.
    EXPECT_EQ(getVideoAnalyseManager(nullptr), -1);
    EXPECT_EQ(m_log.count("Paramter is NULL!\n"), 1);
    VideoAnalyseManager* mgr = nullptr;
    ASSERT_EQ(getVideoAnalyseManager(&mgr), 0);
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(m_log.count("cfgInfo packetSize is 262144, que maxElems is 28 \n"), 1);
    // The task line is written by the manager's own thread, which may get to it after
    // getVideoAnalyseManager() has returned. An immediate count could still see 0, so the test
    // polls.
    EXPECT_TRUE(waitFor([&] { return m_log.count("ANLS_cbNotRealTimeProcess() Task") == 1; }));

    VideoAnalyseMgrCaps caps{};
    ASSERT_NE(mgr->getCaps, nullptr);
    EXPECT_EQ(mgr->getCaps(nullptr), -1);
    ASSERT_EQ(mgr->getCaps(&caps), 0);
    EXPECT_EQ(caps.channelNum, 1u);
    EXPECT_EQ(caps.analyserNum, 1u);
    EXPECT_EQ(caps.getPacketType, 2u);
    EXPECT_EQ(m_log.count("analyserCount:1\n"), 1);

    VideoAnalyseCaps cc{};
    // With one channel configured the valid index is 0, so 1 is the first index past the end. The
    // null record is then tried on the valid channel, so its -1 can only come from the pointer.
    EXPECT_EQ(mgr->getChannelCaps(1, &cc), -1);
    EXPECT_EQ(mgr->getChannelCaps(0, nullptr), -1);
    ASSERT_EQ(mgr->getChannelCaps(0, &cc), 0);
    ASSERT_GE(cc.sceneCnt, 1);
    EXPECT_EQ(cc.scenes[0].scene, 0);
    // The application's record is 136 bytes: the copy fills all of it and nothing beyond.
    alignas(8) uint8_t raw[sizeof(VideoAnalyseCaps) + 8];
    // The fill value marks bytes the copy has not touched. The array has 8 guard bytes after the
    // record, so byte 135, the record's last, must turn to 0 while byte 136 must still read 0xAB.
    std::memset(raw, 0xAB, sizeof raw);
    ASSERT_EQ(mgr->getChannelCaps(0, reinterpret_cast<VideoAnalyseCaps*>(raw)), 0);
    EXPECT_EQ(raw[47], cc.sceneCnt);
    EXPECT_EQ(raw[135], 0);
    EXPECT_EQ(raw[136], 0xAB);

    // Only scene 0 is supported; its default service costs {10, 30, 100, 10}.
    uint32_t n = 0;
    const VideoAnalyseCost* cost = nullptr;
    EXPECT_EQ(mgr->getCostInfo(nullptr, &cost), -1);
    ASSERT_EQ(mgr->getCostInfo(&n, &cost), 0);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(cost[0].channel, 0);
    EXPECT_EQ(cost[0].sceneType, 0);
    EXPECT_EQ(cost[0].costNum, 4);
    EXPECT_EQ(cost[0].cost[2], 100);
    // Bytes 0 and 1 go in as 9 to show that the caller's leading byte is still there after the
    // call, while bytes 2 and 4 go from 0 to 1.
    uint8_t rec[8] = {9, 9, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(mgr->getCostNum(&n, rec), 0);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(rec[0], 9);
    EXPECT_EQ(rec[2], 1);
    EXPECT_EQ(rec[4], 1);
    EXPECT_EQ(mgr->getCostNum(&n, nullptr), -1);

    // Words not named are empty.
    EXPECT_EQ(mgr->word3[0], nullptr);
    EXPECT_NE(mgr->Analyse_getVersions, nullptr);
    EXPECT_EQ(getVideoAnalyseChannels(), 1);
    EXPECT_EQ(m_log.count("ANLS_MgrInit.\n"), 1);  // initialised once
}

// The ability words are filled per channel, and the array length given must equal the channel
// count. With one channel, count 1 passes, while 0 and 2 are both refused.
TEST_F(Anls_Manager, abilityNeedsTheChannelCount) {
    configure(R"({"supportScene": ["videoAnalyseSceneNormal", "videoAnalyseSceneObjectDetect",
                                   "videoAnalyseSceneWaterMonitor", "videoAnalyseSceneSmokeFire"]})");
    start();
    uint32_t ab[3] = {};
    // Three of the four rows fail, each for a different reason: null array, count too small, count
    // too large. That gives the three "Param err" lines expected after the loop. The good row runs
    // last, so ab holds its result.
    struct {
        uint32_t* array;
        uint32_t count;
        int rc;
    } cases[] = {{nullptr, 1, -1}, {ab, 0, -1}, {ab, 2, -1}, {ab, 1, 0}};
    for (auto& c : cases) EXPECT_EQ(getVideoAnalyseAbility(c.array, c.count), c.rc) << c.count;
    EXPECT_EQ(m_log.count("Param err !!!\n"), 3);
    EXPECT_EQ(ab[0], 0x1u | 0x800000u | 0x2000000u);  // 0, 29, 42; 79 adds nothing
}

// Each named scene beside the always-supported normal scene (0x1) adds its own ability bit; the
// scenes outside the list add none.
TEST_F(Anls_Manager, eachSupportedSceneGivesItsAbilityBit) {
    const struct {
        const char* scene;
        uint32_t bit;
    } cases[] = {{"videoAnalyseSceneNormal", 0x1},
                 {"videoAnalyseSceneTraffic", 0x20},
                 {"videoAnalyseSenceFaceDetection", 0x2},
                 {"videoAnalyseSceneNumberStat", 0x8},
                 {"videoAnalyseSceneTrack", 0x4},
                 {"videoAnalyseSceneObjectDetect", 0x800000},
                 {"videoAnalyseSceneFaceAnalysis", 0x10000},
                 {"videoAnalyseSceneCrowdDistriMap", 0x200000},
                 {"videoAnalyseSceneWaterMonitor", 0x2000000},
                 {"videoAnalyseSceneOperateMonitor", 0x40000000},
                 {"videoAnalyseSceneSmokeFire", 0},
                 {"videoAnalyseSceneParkingSpace", 0}};
    for (const auto& c : cases) {
        configure(std::string(R"({"supportScene": [")") + c.scene + "\"]}");
        start();
        // Both words start with a marker. The first must be overwritten and not merged with the
        // old bits, for 0xdead would leave extra bits set. The second lies beyond the count of 1
        // and must keep its marker.
        uint32_t ab[2] = {0xdead, 0xdead};
        ASSERT_EQ(getVideoAnalyseAbility(ab, 1), 0) << c.scene;
        EXPECT_EQ(ab[0], 0x1u | c.bit) << c.scene;
        EXPECT_EQ(ab[1], 0xdeadu) << c.scene;
        // Every round needs a core started with its own scene list, so the manager is taken down
        // first and the DSP core under it second.
        ASSERT_EQ(ANLS_MgrDeInit(), 0);
        ASSERT_EQ(DSP_stop(), 0);
        // This loop stopped the core itself, so the fixture's flag has to be cleared by hand to
        // match before the next start().
        m_started = false;
    }
}

// The number of cost columns is shared by the whole table: it reaches up to the last column that
// is non-zero in some entry, and every row reports it, even a row whose own costs are all zero.
TEST_F(Anls_Manager, costTableCountsColumnsOverAllEntriesAndStopsAtTwentyPerChannel) {
    std::string scenes;
    std::string runs;
    // 22 scenes with their own service entry: zero costs everywhere except a 5th value in one.
    const char* names[] = {"videoAnalyseSceneNormal",
                           "videoAnalyseSceneTrack",
                           "videoAnalyseSenceFaceDetection",
                           "videoAnalyseSceneNumberStat",
                           "videoAnalyseSceneObjectDetect",
                           "videoAnalyseSceneOperateMonitor",
                           "videoAnalyseSceneSDTraffic",
                           "videoAnalyseSceneTraffic",
                           "videoAnalyseSceneElecPolice",
                           "videoAnalyseSceneRoadEvent",
                           "videoAnalyseSceneWaterMonitor",
                           "videoAnalyseSceneTrafficThrow",
                           "videoAnalyseSceneTrafficEventCheck",
                           "videoAnalyseSceneIllegalBuilding",
                           "videoAnalyseSceneShopTruckDetect",
                           "videoAnalyseSceneSmokeFire",
                           "videoAnalyseSceneForeignDetect",
                           "videoAnalyseSceneCrowdDistriMap",
                           "videoAnalyseScenePowerDetection",
                           "videoAnalyseSceneTrafficFacility",
                           "videoAnalyseSceneParkingSpace",
                           "videoAnalyseSceneObjectMonitor"};
    // Both JSON lists grow in step, with a comma before each element but the first. Entry 3 alone
    // has a non-zero cost, 7 at index 4, so five columns are in use. The other 21 entries give two
    // zeros.
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        scenes += std::string(i ? "," : "") + "\"" + names[i] + "\"";
        runs += std::string(i ? "," : "") + R"({"sceneType": ")" + names[i] +
                R"(", "service": "Ivs", "cost": )" + (i == 3 ? "[0, 0, 0, 0, 7]" : "[0, 0]") + "}";
    }
    configure(R"({"supportScene": [)" + scenes + "]}",
              R"({"dspRunCfg": [{"chnId": 0, "run": [)" + runs + "]}]}");
    start();
    VideoAnalyseManager* mgr = nullptr;
    ASSERT_EQ(getVideoAnalyseManager(&mgr), 0);
    uint32_t n = 0;
    const VideoAnalyseCost* cost = nullptr;
    ASSERT_EQ(mgr->getCostInfo(&n, &cost), 0);
    // 22 entries are configured for channel 0 and 20 are kept. The warning is expected once,
    // although two entries are left out.
    EXPECT_EQ(n, 20u);
    EXPECT_EQ(m_log.count("[ANLS_MgrInit]svnNum will out of range.\n"), 1);
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(cost[i].costNum, 5) << i;
}

// The counterpart of the shared column count: three values are given, but none is non-zero, so the
// count is 0 and not 3. The row itself still exists, hence n is 1.
TEST_F(Anls_Manager, allZeroCostsUseNoColumn) {
    configure("", R"({"dspRunCfg": [{"chnId": 0, "run": [
        {"sceneType": "videoAnalyseSceneNormal", "service": "Ivs", "cost": [0, 0, 0]}]}]})");
    start();
    VideoAnalyseManager* mgr = nullptr;
    ASSERT_EQ(getVideoAnalyseManager(&mgr), 0);
    uint32_t n = 0;
    const VideoAnalyseCost* cost = nullptr;
    ASSERT_EQ(mgr->getCostInfo(&n, &cost), 0);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(cost[0].costNum, 0);
}

TEST_F(Anls_Manager, featureLibrariesAreReplayedIntoNewServices) {
    // The hook is set before start() and create(), so the fake services made later offer the
    // library loader whose calls are recorded in libCounts and libBytes.
    fakeHooks().withLoader = true;
    start();
    VideoAnalyseManager* mgr = nullptr;
    ASSERT_EQ(getVideoAnalyseManager(&mgr), 0);
    uint8_t libs[10][128] = {};
    // Each library is filled with its own byte, 0x41 for the first up to 0x4a for the tenth, so a
    // swapped or repeated library shows up in the byte comparison.
    for (uint32_t i = 0; i < 10; ++i) std::memset(libs[i], static_cast<int>(0x41 + i), 128);
    VideoAnalyser* a = create();
    ASSERT_NE(a, nullptr);
    auto s0 = scene(0);
    // The replayed list holds the count of each load call a new service receives. Three libraries
    // give one call with 3, and an empty load gives no call at all. Ten libraries still return 0
    // to the caller, but the new service is then given none.
    struct Case {
        uint32_t count;
        std::vector<uint32_t> replayed;
    } cases[] = {{3, {3}}, {0, {}}, {9, {9}}, {10, {}}};
    for (const Case& c : cases) {
        EXPECT_EQ(mgr->loadFeatureLib(libs, c.count), 0);
        // The libraries are loaded while no service exists. It is this scene change that creates
        // one, so whatever it received must have come from the cache.
        ASSERT_EQ(a->setScene(a, s0.data()), 0);
        ASSERT_EQ(fakeServices().size(), 1u);
        EXPECT_EQ(fakeServices()[0]->libCounts, c.replayed) << c.count;
        // What is replayed is the cache's copy of every library given, the ninth included.
        if (!c.replayed.empty()) {
            // The ten arrays lie one after another, so a range of 128 * count bytes from the first
            // covers them; for nine libraries that is 1152 bytes.
            EXPECT_EQ(fakeServices()[0]->libBytes,
                      std::vector<uint8_t>(libs[0], libs[0] + 128 * c.count))
                << c.count;
        }
        // Leaving the scene drops the service. Without this the next load would reach a live
        // service directly, and the size check of 1 would no longer mean a fresh one.
        auto none = scene(ANLS_SCENE_NONE);
        ASSERT_EQ(a->setScene(a, none.data()), 0);
    }
    EXPECT_EQ(m_log.count("feature libraries given, only 9 are kept"), 1);
    // A live service gets the libraries at once.
    ASSERT_EQ(a->setScene(a, s0.data()), 0);
    // The service created just above got nothing from the cache, because the last round loaded ten
    // libraries. The one entry of 2 therefore comes from this direct call.
    EXPECT_EQ(mgr->loadFeatureLib(libs, 2), 0);
    EXPECT_EQ(fakeServices()[0]->libCounts, (std::vector<uint32_t>{2}));
}

// No test step asks for the manager here: create() alone sets it up, and release() of the only
// analyser tears it down again.
TEST_F(Anls_Manager, lastReleaseTearsDownAndTheNextCreationInitialisesAgain) {
    configure(R"({"analyserNum": 1})");
    start();
    VideoAnalyser* a = create();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(release(a), 0);
    // Both lines are counted without waiting, so release() may return only after the null entry
    // has reached the queue and the thread reading it has logged its end.
    EXPECT_EQ(m_log.count("Send Null to NrtDataQue !!!\n"), 1);
    EXPECT_EQ(m_log.count("que get err!!!\n"), 1);  // the thread has ended
    VideoAnalyser* b = create();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(m_log.count("ANLS_MgrInit.\n"), 2);
}

}  // namespace
}  // namespace anlstest
