#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "app/analyser/Analyser.h"
#include "app/analyser/DevAnalyserResourceMgr.h"
#include "app/analyser/SystemResMgr.h"
#include "app/analyser/test/AnalyserTestEnv.h"
#include "app/analyser/test/FakeVideoAnalyser.h"

using namespace Zorvan::Intelli;
using antest::fakeAnls;

namespace {

enum { normal = 0, face = 8, power = 191 };

class ResourceTest : public antest::AnalyserTest {
protected:
    void SetUp() override {
        AnalyserTest::SetUp();
        fakeAnls().reset();
        manager.reset(new CDevAnalyserResourceMgr);
        manager->accounting().init();
    }
    void TearDown() override {
        manager->stop();
        manager.reset();
        AnalyserTest::TearDown();
    }
    CAnalyser* take(int channel, uint32_t& version, const char* scene) {
        return manager->getAnalyser(channel, version, scene);
    }
    static AnalyserRes idleRecord(int channel, int scene) {
        AnalyserRes r;
        r.channel = channel;
        r.sceneType = static_cast<uint32_t>(scene);
        return r;
    }
    static std::vector<int> channelsOf(const AnalyserResList& list) {
        std::vector<int> out;
        for (const AnalyserRes& r : list) out.push_back(r.channel);
        return out;
    }

    std::unique_ptr<CDevAnalyserResourceMgr> manager;
};

}  // namespace

TEST_F(ResourceTest, keptAnalysersComeBackToTheirBusiness) {
    uint32_t version = noResourceVersion;
    CAnalyser* a = take(0, version, "Normal");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(version, 1u);             // the first version
    EXPECT_EQ(a->getAnalyserId(), 0u);  // the first id
    EXPECT_EQ(manager->accounting().getResCost(2), 100);

    // Stop and start of the same business: the same analyser, no resource check.
    manager->releaseAnalyser(version, true);
    EXPECT_EQ(manager->keepingCount(), 1u);
    EXPECT_EQ(take(0, version, "Normal"), a);
    EXPECT_EQ(manager->runningCount(), 1u);
    // A running version answers its analyser again.
    EXPECT_EQ(take(0, version, "Normal"), a);

    // A new business of the same channel and scene type takes the idle record's analyser.
    manager->releaseAnalyser(version, false);
    uint32_t other = noResourceVersion;
    EXPECT_EQ(take(0, other, "Normal"), a);
    EXPECT_EQ(other, 2u);
    EXPECT_EQ(manager->notKeepingCount(), 0u);

    // Releasing an unknown version changes nothing.
    manager->releaseAnalyser(77, true);
    EXPECT_EQ(manager->runningCount(), 1u);
    EXPECT_EQ(fakeAnls().created(), 1u);
}

TEST_F(ResourceTest, notKeptAnalysersGoFirstAndParkedOnesComeBack) {
    // Four PowerDetection analysers fill the second and third kinds (25 each).
    uint32_t v[4];
    CAnalyser* a[4];
    for (int ch = 0; ch < 4; ++ch) {
        v[ch] = noResourceVersion;
        a[ch] = take(ch, v[ch], "PowerDetection");
        ASSERT_NE(a[ch], nullptr) << ch;
    }
    EXPECT_EQ(manager->accounting().getResCost(2), 100);
    manager->releaseAnalyser(v[0], true);   // kept
    manager->releaseAnalyser(v[1], false);  // not kept
    // A second business on channel 2 needs 25: the not-kept record of channel 1 is enough.
    uint32_t extra = noResourceVersion;
    CAnalyser* b = take(2, extra, "PowerDetection");
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a[1]);
    EXPECT_EQ(manager->keepingCount(), 1u);
    EXPECT_EQ(manager->notKeepingCount(), 0u);
    EXPECT_EQ(manager->accounting().getParkedAnalysers().count(a[1]->getAnalyserId()), 1u);
    EXPECT_EQ(fakeAnls().analysers[1]->sceneType, 255);  // parked: its scene dropped

    // Channel 1 again: its parked analyser comes back with its video analyser, after the kept
    // record gives its resources up in the second attempt.
    size_t created = fakeAnls().created();
    uint32_t again = noResourceVersion;
    CAnalyser* c = take(1, again, "PowerDetection");
    EXPECT_EQ(c, a[1]);
    EXPECT_EQ(fakeAnls().created(), created);
    EXPECT_EQ(manager->accounting().getParkedAnalysers().count(c->getAnalyserId()), 0u);
    EXPECT_EQ(manager->keepingCount(), 0u);

    // Nothing idle is left: a further request fails and changes nothing.
    uint32_t none = noResourceVersion;
    EXPECT_EQ(take(0, none, "Normal"), nullptr);
    EXPECT_EQ(manager->runningCount(), 4u);
    // A name outside the scene-type table has code 238, which no cost figure knows.
    EXPECT_EQ(take(0, none, "NoSuchScene"), nullptr);
}

// Of two idle records of the same channel and scene type, a new business takes the one its
// business did not want back; the kept one stays for the business that may start again.
TEST_F(ResourceTest, aNewBusinessTakesTheNotKeptRecordBeforeTheKeptOne) {
    uint32_t keptVersion = noResourceVersion;
    uint32_t droppedVersion = noResourceVersion;
    CAnalyser* kept = take(0, keptVersion, "PowerDetection");
    CAnalyser* dropped = take(0, droppedVersion, "PowerDetection");
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(dropped, nullptr);
    ASSERT_NE(kept, dropped);
    manager->releaseAnalyser(keptVersion, true);
    manager->releaseAnalyser(droppedVersion, false);
    uint32_t fresh = noResourceVersion;
    EXPECT_EQ(take(0, fresh, "PowerDetection"), dropped);
    EXPECT_EQ(manager->keepingCount(), 1u);
    EXPECT_EQ(manager->notKeepingCount(), 0u);
    EXPECT_EQ(take(0, keptVersion, "PowerDetection"), kept);
}

// A record that a new business took over is given up later under that business's version: when
// its resources go to another request, nothing of it stays idle.
TEST_F(ResourceTest, aTakenOverRecordIsGivenUpUnderItsNewVersion) {
    uint32_t v[4];
    for (int ch = 0; ch < 4; ++ch) {
        v[ch] = noResourceVersion;
        ASSERT_NE(take(ch, v[ch], "PowerDetection"), nullptr) << ch;
    }
    manager->releaseAnalyser(v[1], false);
    uint32_t successor = noResourceVersion;
    CAnalyser* a = take(1, successor, "PowerDetection");
    ASSERT_NE(successor, v[1]);
    manager->releaseAnalyser(successor, false);
    ASSERT_EQ(manager->notKeepingCount(), 1u);

    // A second business on channel 2 needs the resources of that idle record.
    uint32_t extra = noResourceVersion;
    ASSERT_NE(take(2, extra, "PowerDetection"), nullptr);
    EXPECT_EQ(manager->notKeepingCount(), 0u);
    EXPECT_EQ(manager->runningCount(), 4u);
    EXPECT_EQ(manager->accounting().getParkedAnalysers().count(a->getAnalyserId()), 1u);
}

// An idle record of another scene type name but the requested channel and scene type code is
// chosen to cover the shortfall and handed over as it is: its service stays loaded.
TEST_F(ResourceTest, aChosenRecordOfTheRequestedSceneTypeIsHandedOverLoaded) {
    uint32_t v = noResourceVersion;
    CAnalyser* a = take(0, v, "HeatMap");  // the scene type code of Normal
    ASSERT_NE(a, nullptr);
    uint8_t scene[analyserSceneRecordSize] = {normal};
    ASSERT_TRUE(a->setScene(scene));
    manager->releaseAnalyser(v, false);

    uint32_t w = noResourceVersion;
    EXPECT_EQ(take(0, w, "Normal"), a);
    EXPECT_EQ(fakeAnls().created(), 1u);
    EXPECT_EQ(fakeAnls().last()->sceneType, normal);
    EXPECT_EQ(manager->accounting().getParkedAnalysers().count(a->getAnalyserId()), 0u);
    EXPECT_EQ(manager->accounting().getResCost(2), 100);
    EXPECT_EQ(manager->notKeepingCount(), 0u);
}

// A new analyser takes its results by callback exactly when the service layer's delivery type
// is 2.
TEST_F(ResourceTest, theDeliveryTypeChoosesCallbacksForNewAnalysers) {
    for (uint32_t type : {2u, 1u, 0u}) {
        SCOPED_TRACE(type);
        manager->stop();
        fakeAnls().reset();
        fakeAnls().packetType = type;
        manager.reset(new CDevAnalyserResourceMgr);
        manager->accounting().init();
        uint32_t v = noResourceVersion;
        ASSERT_NE(take(0, v, "Normal"), nullptr);
        const VideoAnalyseDesc& desc = fakeAnls().last()->desc;
        EXPECT_EQ(desc.cbRealTime != nullptr, type == 2);
        EXPECT_EQ(desc.cbNotRealTime != nullptr, type == 2);
    }
}

TEST_F(ResourceTest, idleRecordsChosenToCoverTheShortfall) {
    CSystemResMgrV2& res = manager->accounting();
    res.getAnalyser(0, 0, normal);  // charges 10 30 100 10
    struct Case {
        std::vector<std::pair<int, int>> idle;  // (channel, scene)
        bool enough;
        std::vector<int> released;
    } cases[] = {
        // From the record that covers the shortfall on its own, that one and every later one is
        // chosen (the needs are 0 then); the earlier ones stay.
        {{{2, power}, {3, normal}, {0, normal}}, true, {3, 0}},
        {{{3, normal}, {2, power}, {0, normal}}, true, {3, 2, 0}},
        // Together but not singly: every record that reduces a need.
        {{{0, power}, {1, power}, {2, power}, {3, power}}, true, {0, 1, 2, 3}},
        {{{0, power}, {1, power}, {2, power}}, false, {}},
        // A later record is chosen even when no cost figure knows its scene type.
        {{{3, normal}, {2, 238}}, true, {3, 2}},
        {{}, false, {}},
    };
    for (const Case& c : cases) {
        AnalyserResList idle;
        for (const auto& r : c.idle) idle.push_back(idleRecord(r.first, r.second));
        uint32_t id = 0;
        AnalyserResList release;
        EXPECT_EQ(res.isEnoughRes(1, normal, idle, id, release), c.enough);
        EXPECT_EQ(channelsOf(release), c.released);
        // A new id when it fits: nothing is parked or released on channel 1.
        EXPECT_EQ(id != invalidAnalyserId, c.enough);
    }
    // A request that fits needs no release.
    res.releaseAnalyser(0, normal, nullptr);
    EXPECT_EQ(res.getResCost(2), 0);
    AnalyserResList release;
    uint32_t id = 0;
    EXPECT_TRUE(res.isEnoughRes(1, power, AnalyserResList(), id, release));
    EXPECT_TRUE(release.empty());
}

TEST_F(ResourceTest, releaseModeDropsIdleAnalysersAtOnce) {
    uint32_t v = noResourceVersion;
    CAnalyser* a = take(0, v, "Normal");
    uint8_t scene[analyserSceneRecordSize] = {0};
    a->setScene(scene);
    antest::FakeVideoAnalyser* fake = fakeAnls().last();
    EXPECT_EQ(fake->sceneType, 0);
    manager->releaseAnalyser(v, true);
    manager->switchReleaseMode(1);
    EXPECT_EQ(manager->keepingCount(), 0u);
    EXPECT_EQ(fake->sceneType, 255);
    EXPECT_EQ(manager->accounting().getResCost(2), 0);

    // In release mode a given-back analyser drops its scene at once but stays idle.
    uint32_t w = noResourceVersion;
    CAnalyser* b = take(0, w, "Normal");
    EXPECT_EQ(b, a);  // parked on the channel
    uint8_t busy[analyserSceneRecordSize];
    std::memset(busy, 0x5A, sizeof busy);
    busy[0] = 0;
    b->setScene(busy);
    manager->releaseAnalyser(w, false);
    EXPECT_EQ(fake->sceneType, 255);
    // The record it is given holds nothing but the empty scene type.
    uint8_t given[analyserSceneRecordSize];
    b->getScene(given);
    std::vector<uint8_t> empty(analyserSceneRecordSize, 0);
    empty[0] = 255;
    EXPECT_EQ(std::vector<uint8_t>(given, given + sizeof given), empty);
    EXPECT_EQ(manager->notKeepingCount(), 1u);
    manager->switchReleaseMode(0);
    EXPECT_EQ(manager->getReleaseMode(), 0u);
}

// A parked analyser whose video analyser the manager's stop released is bound to its channel
// again when it comes back: it gets a new video analyser and takes a scene.
TEST_F(ResourceTest, aParkedAnalyserComesBackPreparedAfterTheStop) {
    uint32_t v = noResourceVersion;
    CAnalyser* a = take(0, v, "Normal");
    ASSERT_NE(a, nullptr);
    manager->releaseAnalyser(v, false);
    manager->switchReleaseMode(1);  // parks it
    manager->switchReleaseMode(0);
    manager->stop();
    EXPECT_TRUE(fakeAnls().last()->released);
    const size_t created = fakeAnls().created();

    uint32_t w = noResourceVersion;
    CAnalyser* b = take(0, w, "Normal");
    ASSERT_EQ(b, a);
    EXPECT_EQ(fakeAnls().created(), created + 1);
    uint8_t scene[analyserSceneRecordSize] = {0};
    EXPECT_TRUE(b->setScene(scene));
    EXPECT_EQ(fakeAnls().last()->sceneType, 0);
}

// The program's stop path ends every analyser's video analyser.
TEST_F(ResourceTest, stoppingAllChannelsReleasesTheVideoAnalysers) {
    uint32_t v = noResourceVersion, w = noResourceVersion;
    ASSERT_NE(take(0, v, "PowerDetection"), nullptr);
    ASSERT_NE(take(1, w, "PowerDetection"), nullptr);
    ASSERT_EQ(fakeAnls().analysers.size(), 2u);
    manager->stopAllChannelAnalysis();
    EXPECT_TRUE(fakeAnls().analysers[0]->released);
    EXPECT_TRUE(fakeAnls().analysers[1]->released);
    // Each channel's snapshot scene type is set back to 0 at the application adapter first.
    std::vector<unsigned> reset;
    for (const Json::Value& l : outputLines("platform.jsonl"))
        if (l["event"].asString() == "snapSceneType" && l["sceneType"].asInt() == 0)
            reset.push_back(l["channel"].asUInt());
    EXPECT_EQ(reset, (std::vector<unsigned>{0, 1}));
}

// Outside release mode a given-back analyser keeps its scene, ready for its business.
TEST_F(ResourceTest, aReleasedAnalyserKeepsItsSceneOutsideReleaseMode) {
    EXPECT_EQ(manager->getReleaseMode(), 0u);
    uint32_t v = noResourceVersion;
    CAnalyser* a = take(0, v, "Normal");
    ASSERT_NE(a, nullptr);
    uint8_t scene[analyserSceneRecordSize] = {0};
    ASSERT_TRUE(a->setScene(scene));
    manager->releaseAnalyser(v, true);
    EXPECT_EQ(fakeAnls().last()->sceneType, 0);
    EXPECT_EQ(manager->keepingCount(), 1u);
}

TEST_F(ResourceTest, findsCountsLocksAndVersions) {
    uint32_t state = 9;
    EXPECT_EQ(manager->countWorkingAnalysers(0, state), 0);
    EXPECT_EQ(state, 9u);
    uint32_t v = noResourceVersion;
    CAnalyser* a = take(1, v, "FaceDetection");
    uint8_t scene[analyserSceneRecordSize] = {face};
    a->setScene(scene);
    EXPECT_EQ(manager->countWorkingAnalysers(1, state), 1);
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(manager->findAnalyserByChannel(1), a);
    EXPECT_EQ(manager->findAnalyserByScene(1, face), a);
    EXPECT_EQ(manager->findAnalyserByScene(1, normal), nullptr);
    EXPECT_EQ(manager->getRunningAnalyserAndLock("FaceDetection", 0), nullptr);
    CAnalyser* locked = manager->getRunningAnalyserAndLock("FaceDetection", 1);
    ASSERT_EQ(locked, a);
    locked->leave();
    EXPECT_EQ(manager->getAlgVersion(29), "1005001001000");
    EXPECT_EQ(manager->getAlgVersion(7), "1005001001000");
    EXPECT_EQ(manager->getPacketType(), 2u);

    // Without the service layer the cost table stays empty and every request fails.
    fakeAnls().managerMissing = true;
    CDevAnalyserResourceMgr without;
    without.accounting().init();
    EXPECT_EQ(without.getAlgVersion(29), "");
    uint32_t w = noResourceVersion;
    EXPECT_EQ(without.getAnalyser(0, w, "Normal"), nullptr);
    EXPECT_EQ(without.getPacketType(), 0u);
}

// What the account keeps of the service layer at start-up: the manager answers capabilities
// whenever it is there, even when it offers no cost figures; only cost figures fill the table
// and the version texts.
TEST_F(ResourceTest, startUpKeepsWhatTheServiceLayerOffers) {
    struct Case {
        const char* name;
        bool managerMissing, costOpMissing, noCosts, noRecordsCounted;
        bool answersCaps;
        size_t entries;
        const char* version;
    } cases[] = {
        {"full", false, false, false, false, true, 4 * 22, "1005001001000"},
        {"no manager", true, false, false, false, false, 0, ""},
        {"no cost operation", false, true, false, false, true, 0, ""},
        {"no cost figures", false, false, true, false, true, 0, ""},
        {"a table of no records", false, false, false, true, true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakeAnls().reset();
        fakeAnls().managerMissing = c.managerMissing;
        fakeAnls().costOpMissing = c.costOpMissing;
        if (c.noCosts) fakeAnls().costs.clear();
        fakeAnls().costCountZero = c.noRecordsCounted;
        CSystemResMgrV2 res(nullptr);
        res.init();
        EXPECT_EQ(res.getCostTable().size(), c.entries);
        EXPECT_EQ(res.getAlgVersion(29), c.version);
        VideoAnalyseCaps caps;
        std::memset(&caps, 0, sizeof caps);
        EXPECT_EQ(res.getSystemChannelCaps(0, &caps), c.answersCaps);
        VideoAnalyseMgrCaps dev;
        std::memset(&dev, 0xA5, sizeof dev);
        EXPECT_EQ(res.getDevCaps(dev), c.answersCaps);
        EXPECT_EQ(dev.getPacketType, c.answersCaps ? 2u : 0u);  // zeroed first
        EXPECT_EQ(dev.channelNum, c.answersCaps ? 4u : 0u);
        EXPECT_EQ(sizeof dev, 128u);
        for (uint8_t b : dev.reserved) ASSERT_EQ(b, 0);  // the whole record, not its words only
        // Without cost figures nothing fits.
        uint32_t id = 0;
        AnalyserResList release;
        EXPECT_EQ(res.isEnoughRes(0, normal, AnalyserResList(), id, release), c.entries != 0);
        EXPECT_EQ(id, c.entries != 0 ? 0u : uint32_t(invalidAnalyserId));
    }
    fakeAnls().reset();
}

// The table takes the widest record's number of kinds, pads shorter records with zeros and
// keeps the last record of a repeated (channel, scene type).
TEST_F(ResourceTest, costTableWidthPaddingAndRepeatedKeys) {
    fakeAnls().costs.clear();
    auto record = [](uint8_t ch, uint8_t scene, std::initializer_list<int> values) {
        VideoAnalyseCost c = antest::costEntry(ch, scene, values);
        c.costNum = static_cast<uint8_t>(values.size());
        return c;
    };
    fakeAnls().costs = {record(1, normal, {5, 6}), record(0, face, {1, 2, 3, 4, 5}),
                        record(1, normal, {7, 8, 9})};
    CSystemResMgrV2 res(nullptr);
    res.init();
    fakeAnls().reset();
    EXPECT_EQ(res.getResourceKinds(), 5);
    std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> expected = {
        {{0, face}, {1, 2, 3, 4, 5}}, {{1, normal}, {7, 8, 9, 0, 0}}};
    EXPECT_EQ(res.getCostTable(), expected);
    // Charging and refunding move every kind by the entry's cost.
    CAnalyser* a = res.getAnalyser(0, 1, normal);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ((std::vector<int>{res.getResCost(0), res.getResCost(1), res.getResCost(2),
                                res.getResCost(3)}),
              (std::vector<int>{7, 8, 9, 0}));
    res.getAnalyser(1, 0, face);
    EXPECT_EQ(res.getResCost(0), 8);
    EXPECT_EQ(res.getResCost(4), 5);
    res.releaseAnalyser(1, normal, nullptr);
    EXPECT_EQ(res.getResCost(0), 1);
    EXPECT_EQ(res.getResCost(2), 3);
    EXPECT_TRUE(res.getParkedAnalysers().empty());  // no analyser handed back
    res.deinitAllAnalysers();
}

// Idle records that cover the shortfall only together, over three kinds: each one that lowers a
// positive need is chosen, down to a need of exactly 1; one whose cost lies only where nothing
// is needed stays.
TEST_F(ResourceTest, secondPassChoosesWhatLowersAPositiveNeed) {
    auto record = [](uint8_t ch, std::initializer_list<int> values) {
        VideoAnalyseCost c = antest::costEntry(ch, normal, values);
        c.costNum = static_cast<uint8_t>(values.size());
        return c;
    };
    fakeAnls().costs = {record(0, {51, 60, 0}), record(1, {50, 41, 10}), record(2, {0, 0, 9}),
                        record(3, {0, 5, 0}), record(4, {1, 0, 3})};
    CSystemResMgrV2 res(nullptr);
    res.init();
    fakeAnls().reset();
    ASSERT_NE(res.getAnalyser(0, 0, normal), nullptr);  // needs of channel 1: 1, 1, 0
    struct Case {
        std::vector<int> idle;  // channels
        bool enough;
        std::vector<int> released;
    } cases[] = {
        {{2, 3, 4}, true, {3, 4}},
        {{4, 2, 3}, true, {4, 3}},
        {{2, 3}, false, {}},
        {{2, 4}, false, {}},
    };
    for (const Case& c : cases) {
        AnalyserResList idle;
        for (int ch : c.idle) idle.push_back(idleRecord(ch, normal));
        uint32_t id = 0;
        AnalyserResList release;
        EXPECT_EQ(res.isEnoughRes(1, normal, idle, id, release), c.enough);
        EXPECT_EQ(channelsOf(release), c.released);
    }
    res.deinitAllAnalysers();
}

// A given-back analyser keeps a scene record of type 255 and nothing else, so that nothing of
// its last business is handed to the next one.
TEST_F(ResourceTest, aParkedAnalyserHoldsAnEmptyScene) {
    CSystemResMgrV2& res = manager->accounting();
    CAnalyser* a = res.getAnalyser(0, 0, normal);
    ASSERT_NE(a, nullptr);
    uint8_t scene[analyserSceneRecordSize];
    std::memset(scene, 0x5A, sizeof scene);
    scene[0] = normal;
    ASSERT_TRUE(a->setScene(scene));
    res.releaseAnalyser(0, normal, a);
    uint8_t kept[analyserSceneRecordSize];
    a->getScene(kept);
    std::vector<uint8_t> expected(analyserSceneRecordSize, 0);
    expected[0] = 255;
    EXPECT_EQ(std::vector<uint8_t>(kept, kept + sizeof kept), expected);
    EXPECT_EQ(res.getParkedAnalysers().count(a->getAnalyserId()), 1u);
    EXPECT_EQ(res.getResCost(2), 0);
}

// Only analysers whose analysis runs (state 1) count as working; the found running analyser is
// handed over with its lock held, so another user waits until the caller leaves it.
TEST_F(ResourceTest, workingCountsOnlyAnalysingOnesAndTheFoundOneStaysLocked) {
    uint32_t v = noResourceVersion, w = noResourceVersion;
    CAnalyser* a = take(0, v, "PowerDetection");
    ASSERT_NE(a, nullptr);
    antest::FakeVideoAnalyser* first = fakeAnls().last();
    ASSERT_NE(take(0, w, "PowerDetection"), nullptr);
    first->analyseState = 0;
    uint32_t state = 7;
    EXPECT_EQ(manager->countWorkingAnalysers(0, state), 1);
    EXPECT_EQ(state, 1u);
    fakeAnls().last()->analyseState = 2;
    state = 7;
    EXPECT_EQ(manager->countWorkingAnalysers(0, state), 0);
    EXPECT_EQ(state, 7u);

    CAnalyser* locked = manager->getRunningAnalyserAndLock("PowerDetection", 0);
    ASSERT_EQ(locked, a);  // the first running one in version order
    std::atomic<bool> entered(false);
    auto other = std::async(std::launch::async, [&] {
        a->enter();
        entered = true;
        a->leave();
    });
    // Held by this caller: the other user cannot have it yet, however long it has run.
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_FALSE(entered);
    locked->leave();
    ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(entered);
}
