// The crowd-map and object-detect strategies on the stand-in adapter and simulated heads.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/business/linkage/CrowdDistriMapLinkageStrategy.h"
#include "app/business/linkage/ObjectDetectLinkageStrategy.h"
#include "app/business/linkage/test/LinkageTestEnv.h"
#include "platform/components/StandInLinkage.h"

namespace {

using namespace Zorvan::Intelli;
using lktest::CResult;
using lktest::parse;
using Zorvan::AppIntelli::TrackResult;

const char kCrowdRules[] = R"({"configs": {"VideoAnalyseRule": [[
    {"Type": "CrossLineDetection"},
    {"Type": "CrowdDistriMap", "Config": {"PeopleStatRegions": [
        {"Region": [[800, 800], [1600, 800], [1600, 1600], [800, 1600]]},
        {"Region": [[0, 0], [100, 0], [100, 100]]}]}}]]}})";

class Linkage_CrowdMap : public lktest::LinkageTest {
protected:
    void SetUp() override {
        LinkageTest::SetUp();
        camera(lktest::groupDefinition(R"([{"Class": "CrowdDistriMap"}])"), kCrowdRules);
        m_strategy.reset(new CCrowdDistriMapLinkageStrategy(0, 37));
        m_strategy->setLinkGlobalCfg(parse(R"({"Enable": true, "AutoTrack": true,
                                               "LocateUnlockTime": 1, "AutoTrackTime": [3, 8]})"));
    }
    void TearDown() override {
        m_strategy.reset();
        LinkageTest::TearDown();
    }
    bool target(const std::string& events, TrackTargetInfo& out) {
        return m_strategy->getTargetObj(parse(R"({"EventList": )" + events + "}"), out);
    }
    std::unique_ptr<CCrowdDistriMapLinkageStrategy> m_strategy;
};

const char kPostureAndCrowd[] = R"([
    {"Code": "CrowdPostureDetection", "Data": {"RuleID": 3,
        "DetectRegion": [[800, 800], [1600, 800], [1600, 1600], [800, 1600]]}},
    {"Code": "CrowdDetection", "Data": {"AlarmMask": 3, "RegionList": [{"RegionID": 1}],
        "CrowdList": [{"Center": [100, 100], "Radius": 10}]}}])";

TEST_F(Linkage_CrowdMap, aPostureAlarmIsLocatedForFiveSecondsThenEnded) {
    // With nothing located yet there is nothing to end, and no record of the slave.
    EXPECT_FALSE(m_strategy->stopLastTrcak());
    MainSubLinkageInfo none{};
    EXPECT_FALSE(m_strategy->getLinkageSubrChannel(1, none));
    EXPECT_TRUE(platformLines("interTrackLocate").empty());
    EXPECT_TRUE(m_strategy->startNewTrack(
        parse(std::string(R"({"EventList": )") + kPostureAndCrowd + "}")));
    auto locates = platformLines("interTrackLocate");
    ASSERT_EQ(locates.size(), 1u);
    EXPECT_EQ(locates[0]["action"].asInt(), 4);
    EXPECT_EQ(locates[0]["objectId"].asUInt(), 4u);
    EXPECT_EQ(locates[0]["rect"], parse("[100, 100, 200, 200]"));
    EXPECT_EQ(locates[0]["minTrackTime"].asInt(), 3);
    EXPECT_EQ(locates[0]["maxTrackTime"].asInt(), 3);  // a locate carries the minimum twice
    EXPECT_TRUE(m_strategy->isLocked());

    // While the locate runs further data is ignored; five seconds after the start it ends.
    m_strategy->onIntelliData(parse(std::string(R"({"EventList": )") + kPostureAndCrowd + "}"),
                              nullptr);
    EXPECT_EQ(platformLines("interTrackLocate").size(), 1u);
    locates = waitLines("interTrackLocate", 2, 8000);
    ASSERT_EQ(locates.size(), 2u);
    EXPECT_EQ(locates[1]["action"].asInt(), 2);
    EXPECT_EQ(locates[1]["objectId"].asUInt(), 4u);
    EXPECT_EQ(locates[1]["rect"], parse("[100, 100, 200, 200]"));
    EXPECT_TRUE(lktest::eventually([&] { return !m_strategy->isLocked(); }));
    MainSubLinkageInfo record{};
    ASSERT_TRUE(m_strategy->getLinkageSubrChannel(1, record));
    EXPECT_EQ(record.objectId, 0u);
    EXPECT_EQ(record.refEntry.right, 0);
}

TEST_F(Linkage_CrowdMap, theAreaComesFromPostureRegionOrCrowd) {
    TrackTargetInfo t{};
    // Rules 5 and 7 with no rule chosen yet: 5; then 7 and 5: 5 stays.
    ASSERT_TRUE(target(R"([{"Code": "CrowdPostureDetection", "Data": {"RuleID": 5,
                              "DetectRegion": [[8, 8], [0, 0], [80, 80]]}},
                           {"Code": "CrowdPostureDetection", "Data": {"RuleID": 7,
                              "DetectRegion": [[0, 0], [0, 0], [800, 800]]}}])",
                       t));
    EXPECT_EQ(t.objectId, 6u);
    EXPECT_EQ(t.state, 1);  // a new target
    ASSERT_TRUE(target(R"([{"Code": "CrowdPostureDetection", "Data": {"RuleID": 7,
                              "DetectRegion": [[0, 0], [0, 0], [800, 800]]}},
                           {"Code": "CrowdPostureDetection", "Data": {"RuleID": 5,
                              "DetectRegion": [[8, 8], [0, 0], [80, 80]]}}])",
                       t));
    EXPECT_EQ(t.objectId, 6u);
    EXPECT_EQ(std::vector<int>(t.rect, t.rect + 4), (std::vector<int>{1, 1, 10, 10}));

    // The densest crowd's circle, clipped to the picture.
    ASSERT_TRUE(target(R"([{"Code": "CrowdDetection", "Data": {"AlarmMask": 1,
                              "CrowdList": [{"Center": [8100, 50], "Radius": 200}]}}])",
                       t));
    EXPECT_EQ(t.objectId, 0u);
    EXPECT_EQ(std::vector<int>(t.rect, t.rect + 4), (std::vector<int>{987, 0, 1023, 31}));
    // Past the bottom edge as well; an event marked not for review only counts.
    ASSERT_TRUE(target(R"([{"Code": "CrowdDetection", "Data": {"AlarmMask": 1,
                              "EventOnlyForReview": false,
                              "CrowdList": [{"Center": [4000, 8100], "Radius": 200}]}}])",
                       t));
    EXPECT_EQ(std::vector<int>(t.rect, t.rect + 4), (std::vector<int>{475, 987, 525, 1023}));
    // A circle that ends just past the last pixel is clipped as well.
    ASSERT_TRUE(target(R"([{"Code": "CrowdDetection", "Data": {"AlarmMask": 1,
                              "CrowdList": [{"Center": [8092, 8092], "Radius": 100}]}}])",
                       t));
    EXPECT_EQ(std::vector<int>(t.rect, t.rect + 4), (std::vector<int>{999, 999, 1023, 1023}));
    // The first crowd event counts; a circle past the left edge starts at 0.
    ASSERT_TRUE(target(R"([{"Code": "CrowdDetection", "Data": {"AlarmMask": 1,
                              "CrowdList": [{"Center": [100, 4000], "Radius": 200}]}},
                           {"Code": "CrowdDetection", "Data": {"AlarmMask": 1,
                              "CrowdList": [{"Center": [4000, 4000], "Radius": 80}]}}])",
                       t));
    EXPECT_EQ(std::vector<int>(t.rect, t.rect + 4), (std::vector<int>{0, 475, 37, 525}));
    // A region list without the region bit: the crowd circle.
    ASSERT_TRUE(target(R"([{"Code": "CrowdDetection", "Data": {"AlarmMask": 1,
                              "RegionList": [{"RegionID": 0}],
                              "CrowdList": [{"Center": [800, 800], "Radius": 80}]}}])",
                       t));
    EXPECT_EQ(t.objectId, 0u);
    EXPECT_EQ(std::vector<int>(t.rect, t.rect + 4), (std::vector<int>{90, 90, 110, 110}));

    // A people-counting region of the crowd-map rule.
    ASSERT_TRUE(target(R"([{"Code": "CrowdDetection", "Data": {"AlarmMask": 2,
                              "RegionList": [{"RegionID": 0}]}}])",
                       t));
    EXPECT_EQ(t.objectId, 1u);
    EXPECT_EQ(std::vector<int>(t.rect, t.rect + 4), (std::vector<int>{100, 100, 200, 200}));
    // The region used last stays while the alarm lists it.
    ASSERT_TRUE(target(R"([{"Code": "CrowdDetection", "Data": {"AlarmMask": 2,
                              "RegionList": [{"RegionID": 1}, {"RegionID": 0}]}}])",
                       t));
    EXPECT_EQ(t.objectId, 1u);
    // A crowd circle forgets the region used last: its number is 0 and a later region alarm
    // takes the first region it lists.
    ASSERT_TRUE(target(R"([{"Code": "CrowdDetection", "Data": {"AlarmMask": 1,
                              "CrowdList": [{"Center": [800, 800], "Radius": 80}]}}])",
                       t));
    EXPECT_EQ(t.objectId, 0u);
    EXPECT_FALSE(target(R"([{"Code": "CrowdDetection", "Data": {"AlarmMask": 2,
                               "RegionList": [{"RegionID": 1}, {"RegionID": 0}]}}])",
                        t));

    // A region of three points, no alarm bit, and events shown for review only find nothing.
    EXPECT_FALSE(target(R"([{"Code": "CrowdDetection", "Data": {"AlarmMask": 2,
                               "RegionList": [{"RegionID": 1}]}}])",
                        t));
    EXPECT_FALSE(target(R"([{"Code": "CrowdDetection", "Data": {"AlarmMask": 0,
                               "CrowdList": [{"Center": [100, 100], "Radius": 10}]}}])",
                        t));
    // A mask that is not a whole number counts as no alarm bit.
    EXPECT_FALSE(target(R"([{"Code": "CrowdDetection", "Data": {"AlarmMask": 1.5,
                               "CrowdList": [{"Center": [100, 100], "Radius": 10}]}}])",
                        t));
    EXPECT_FALSE(target(R"([{"Code": "CrowdDetection", "Data": {"AlarmMask": 1,
                               "EventOnlyForReview": true,
                               "CrowdList": [{"Center": [100, 100], "Radius": 10}]}}])",
                        t));
    EXPECT_TRUE(target(R"([{"Code": "CrowdDetection", "Data": {"AlarmMask": 1,
                              "EventOnlyForReview": "true",
                              "CrowdList": [{"Center": [100, 100], "Radius": 10}]}}])",
                       t));
    EXPECT_TRUE(platformLines("interTrackLocate").empty());

    // A channel whose rules hold no crowd-map rule has no people-counting regions.
    m_strategy.reset();
    camera(lktest::groupDefinition(R"([{"Class": "CrowdDistriMap"}])"),
           R"({"configs": {"VideoAnalyseRule": [[{"Type": "CrossLineDetection"},
                                                 {"Type": "StayDetection"}]]}})");
    m_strategy.reset(new CCrowdDistriMapLinkageStrategy(0, 37));
    EXPECT_FALSE(target(R"([{"Code": "CrowdDetection", "Data": {"AlarmMask": 2,
                               "RegionList": [{"RegionID": 0}]}}])",
                        t));
}

TEST_F(Linkage_CrowdMap, aRecoveryReportLocksTheStrategyForTheUnlockTime) {
    TrackResult r{};
    r.state = Zorvan::AppIntelli::trackStateRecover;
    r.abnormalReason = 2;
    // Every result is answered 0, acted on or not.
    EXPECT_EQ(CCrowdDistriMapLinkageStrategy::zvopInterCrowdDistriMapLocateOnResult(
                  nullptr, &r, m_strategy.get()),
              0);
    ASSERT_TRUE(kv::platform::sendTrackResult(37, r));
    EXPECT_FALSE(m_strategy->isLocked());
    r.abnormalReason = 1;
    ASSERT_TRUE(kv::platform::sendTrackResult(37, r));
    EXPECT_TRUE(m_strategy->isLocked());
    EXPECT_EQ(CCrowdDistriMapLinkageStrategy::zvopInterCrowdDistriMapLocateOnResult(
                  nullptr, &r, m_strategy.get()),
              0);
    m_strategy->onIntelliData(parse(std::string(R"({"EventList": )") + kPostureAndCrowd + "}"),
                              nullptr);
    EXPECT_TRUE(platformLines("interTrackLocate").empty());
    EXPECT_TRUE(lktest::eventually([&] { return !m_strategy->isLocked(); }, 4000));

    // Turning auto tracking off ends a running locate at once.
    m_strategy->onIntelliData(parse(std::string(R"({"EventList": )") + kPostureAndCrowd + "}"),
                              nullptr);
    ASSERT_EQ(platformLines("interTrackLocate").size(), 1u);
    m_strategy->setLinkGlobalCfg(parse(R"({"Enable": false})"));
    auto locates = platformLines("interTrackLocate");
    ASSERT_EQ(locates.size(), 2u);
    EXPECT_EQ(locates[1]["action"].asInt(), 2);
}

// A locate the platform refuses locks nothing: the next data tries again. Stopping the strategy
// or a manual track leaves the slave alone.
TEST_F(Linkage_CrowdMap, aRefusedLocateLocksNothingAndStopEndsNoLocate) {
    m_strategy.reset();
    camera(lktest::groupDefinition(R"([{"Class": "CrowdDistriMap"}])"),
           R"({"configs": {"VideoAnalyseRule": [[]]},
               "appAdapter": {"refuse": ["interTrackLocate"]}})");
    m_strategy.reset(new CCrowdDistriMapLinkageStrategy(0, 37));
    m_strategy->setLinkGlobalCfg(parse(R"({"Enable": true, "AutoTrack": true})"));
    const Json::Value data = parse(std::string(R"({"EventList": )") + kPostureAndCrowd + "}");
    EXPECT_FALSE(m_strategy->startNewTrack(data));
    EXPECT_FALSE(m_strategy->isLocked());
    EXPECT_FALSE(m_strategy->startNewTrack(data));
    EXPECT_EQ(platformLines("interTrackLocate").size(), 2u);
    // The area was kept for the end all the same.
    MainSubLinkageInfo record{};
    ASSERT_TRUE(m_strategy->getLinkageSubrChannel(1, record));
    EXPECT_EQ(record.objectId, 4u);
    EXPECT_EQ(record.refEntry.right, 200);

    EXPECT_TRUE(m_strategy->stop());
    EXPECT_TRUE(m_strategy->manualTrack(1, 4));
    EXPECT_EQ(platformLines("interTrackLocate").size(), 2u);
    ASSERT_TRUE(m_strategy->getLinkageSubrChannel(1, record));
    EXPECT_EQ(record.objectId, 4u);
}

// ---- object detect -----------------------------------------------------------------------

class Linkage_ObjectDetect : public lktest::LinkageTest {
protected:
    void start(const std::string& productDefinition, const std::string& platform,
               const char* module = "null") {
        m_strategy.reset();  // the old strategy closes its track instance first
        camera(productDefinition, platform);
        m_strategy.reset(new CObjectDetectLinkageStrategy(0, 29));
        m_strategy->setLinkGlobalCfg(parse(R"({"Enable": true, "AutoTrack": true,
                                               "LocateUnlockTime": 1, "TrackZoomScale": 40})"));
        m_strategy->setVideoAnalyseModuleCfg(parse(module));
    }
    void TearDown() override {
        m_strategy.reset();
        LinkageTest::TearDown();
    }
    void feed(const std::vector<lktest::ObjectSpec>& objects, int64_t time = 0) {
        CResult result(objects, 1, time);
        m_strategy->onIntelliData(Json::Value(), result.packet());
    }
    std::vector<uint32_t> locatedIds() {
        std::vector<uint32_t> ids;
        for (const Json::Value& l : platformLines("interTrackLocate"))
            if (l["action"].asInt() == 4) ids.push_back(l["objectId"].asUInt());
        return ids;
    }
    MainSubLinkageInfo current() {
        MainSubLinkageInfo cur{};
        m_strategy->getCurLinkageInfo(cur);
        return cur;
    }
    std::unique_ptr<CObjectDetectLinkageStrategy> m_strategy;
};

const char kObjectGroup[] = R"({"MasterSlaveGroup": {"GroupInfo": [
    {"Master": {"Channel": 0}, "Slaver": {"Channel": 1}, "LinkageScene": [{"Class": "ObjectDetect"}]}]},
    "ObjectDetect": [{"ObjectDetectLinkLocation": {"LocateDirection":
        {"SupportBack": true, "SupportRemoveDuplication": true}}}]})";

TEST_F(Linkage_ObjectDetect, theFrameRateComesFromThePlatformOrIsTwelve) {
    struct Case {
        const char* platform;
        unsigned fps;
        size_t asks;  // of the platform, in two calls
    } cases[] = {
        {R"({"devVideoAnalyse": {"fps": 8}})", 8, 1},
        {R"({"devVideoAnalyse": {"refuse": true}})", 12, 1},
        {R"({"missingComponents": ["Intelli::DevVideoAnalyse2"]})", 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platform);
        start(kObjectGroup, c.platform);
        const size_t before = platformLines("getAlgorithmInfo").size();
        EXPECT_EQ(m_strategy->getMainFPS(), c.fps);
        EXPECT_EQ(m_strategy->getMainFPS(), c.fps);
        // the platform is asked once; its answer (or the default) is kept
        EXPECT_EQ(platformLines("getAlgorithmInfo").size() - before, c.asks);
    }
    // A frame rate of 0 is kept too, and asked for again at the next call.
    start(kObjectGroup, R"({"devVideoAnalyse": {"fps": 0}})");
    const size_t before = platformLines("getAlgorithmInfo").size();
    EXPECT_EQ(m_strategy->getMainFPS(), 0u);
    EXPECT_EQ(m_strategy->getMainFPS(), 0u);
    EXPECT_EQ(platformLines("getAlgorithmInfo").size() - before, 2u);
}

// A platform that answers a frame rate of 0 leaves every object without a usable history.
TEST_F(Linkage_ObjectDetect, aFrameRateOfZeroLocatesNothing) {
    start(kObjectGroup, R"({"devVideoAnalyse": {"fps": 0}, "appAdapter": {"locateStayMs": 20}})");
    for (int i = 0; i < 12; ++i) feed({{17, 1, {400, 100 + 20 * i, 440, 180 + 20 * i}}}, 1000 + i);
    ASSERT_TRUE(kv::platform::waitLinkageIdle(3000));
    EXPECT_EQ(m_strategy->findObject(17) != nullptr, true);
    EXPECT_TRUE(locatedIds().empty());
    EXPECT_EQ(current().status, 0);
}

TEST_F(Linkage_ObjectDetect, aPersonMovingDownIsLocatedOnceWithItsObjectBlock) {
    start(kObjectGroup, R"({"devVideoAnalyse": {"fps": 12},
                           "appAdapter": {"locateStayMs": 20}})");
    for (int i = 0; i < 12; ++i) feed({{17, 1, {400, 100 + 20 * i, 440, 180 + 20 * i}}}, 1000 + i);
    auto locates = waitLines("interTrackLocate", 1);
    ASSERT_EQ(locates.size(), 1u);
    EXPECT_EQ(locates[0]["action"].asInt(), 4);
    EXPECT_EQ(locates[0]["objectId"].asUInt(), 17u);
    EXPECT_EQ(locates[0]["rect"], parse("[400, 320, 440, 400]"));
    EXPECT_EQ(locates[0]["zoomRatio"].asInt(), 40);
    ASSERT_EQ(locates[0]["blocks"].size(), 1u);
    const Json::Value& block = locates[0]["blocks"][0];
    EXPECT_EQ(block["function"].asInt(), 29);
    EXPECT_EQ(block["enable"].asInt(), 1);
    EXPECT_EQ(block["objectType"].asString(), "Human");
    EXPECT_EQ(block["refRect"], parse("[400, 100, 440, 180]"));
    EXPECT_EQ(block["refTime"].asInt(), 1000);
    EXPECT_EQ(block["lastTime"].asInt(), 1011);

    // The slave comes back (state 5 for that object): the person is never chosen again.
    ASSERT_TRUE(lktest::eventually([&] { return current().status == 0; }));
    for (int i = 12; i < 20; ++i) feed({{17, 1, {400, 100 + 20 * i, 440, 180 + 20 * i}}}, 1000 + i);
    ASSERT_TRUE(kv::platform::waitLinkageIdle(3000));
    EXPECT_EQ(locatedIds(), (std::vector<uint32_t>{17}));
}

// Below eight positions a person has no direction yet: at five frames a second (or one) the
// history is long enough after five results (or one), but the person is located only from the
// eighth on.
TEST_F(Linkage_ObjectDetect, aPersonWithoutADirectionYetIsNotLocated) {
    for (const char* platform :
         {R"({"devVideoAnalyse": {"fps": 5}, "appAdapter": {"locateStayMs": 20}})",
          R"({"devVideoAnalyse": {"fps": 1}, "appAdapter": {"locateStayMs": 20}})"}) {
        SCOPED_TRACE(platform);
        start(kObjectGroup, platform);
        for (int i = 0; i < 7; ++i)
            feed({{17, 1, {400, 100 + 20 * i, 440, 180 + 20 * i}}}, 1000 + i);
        EXPECT_FALSE(lktest::eventually([&] { return !locatedIds().empty(); }, 1000));
        feed({{17, 1, {400, 240, 440, 320}}}, 1007);
        waitLines("interTrackLocate", 1);
        EXPECT_EQ(locatedIds(), (std::vector<uint32_t>{17}));
        m_strategy.reset();
    }
}

// The slave's "Region" (8192 grid, its first two points) bounds the people a locate may choose;
// without two points the whole picture counts.
TEST_F(Linkage_ObjectDetect, theGroupsSlaveRegionBoundsTheCandidates) {
    struct Case {
        const char* group;
        std::vector<uint32_t> located;
    } cases[] = {
        {R"({"Slaver": [{"Channel": 1, "Region": [[0, 0], [4096, 8192], [9, 9]]}]})", {17}},
        {R"({"Slaver": [{"Channel": 1, "Region": [[4096, 0], [8192, 8192]]}]})", {23}},
        {R"({"Slaver": [{"Channel": 1, "Region": [[0, 0]]}]})", {17}},
        {R"({"Slaver": [{"Channel": 1, "Region": [[0, 0], [8192, 4096]]}]})", {23}},  // top half
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        start(kObjectGroup,
              R"({"devVideoAnalyse": {"fps": 8}, "appAdapter": {"locateStayMs": 20}})");
        m_strategy->setLinkGroupCfg(parse(c.group));
        // Both move down; 17 (left half) is nearer the bottom edge, so it wins when both count.
        for (int i = 0; i < 8; ++i)
            feed({{17, 1, {100, 700 + 10 * i, 140, 780 + 10 * i}},
                  {23, 1, {700, 300 + 10 * i, 740, 380 + 10 * i}}});
        ASSERT_EQ(waitLines("interTrackLocate", 1).size(), 1u);
        ASSERT_TRUE(kv::platform::waitLinkageIdle(3000));
        EXPECT_EQ(locatedIds(), c.located);
        m_strategy.reset();
    }
}

TEST_F(Linkage_ObjectDetect, downwardMotionWinsThenTheNearestSidewaysInIdOrder) {
    start(kObjectGroup, R"({"devVideoAnalyse": {"fps": 8}, "appAdapter": {"locateStayMs": 20}})");
    for (int i = 0; i < 8; ++i) {
        const int x = 970 + 2 * i;  // right-moving, centre ending at 984: 40 from the edge
        feed({{3, 1, {x - 5, 500, x + 5, 520}},
              {5, 1, {x - 5, 600, x + 5, 620}},
              {9, 1, {100, 400 + 10 * i, 120, 420 + 10 * i}},     // down, 500 from the bottom
              {11, 2, {100, 100 + 10 * i, 120, 120 + 10 * i}}});  // a vehicle: never kept
    }
    EXPECT_EQ(m_strategy->objectCount(), 3u);
    EXPECT_EQ(m_strategy->findObject(11), nullptr);
    ASSERT_EQ(waitLines("interTrackLocate", 1).size(), 1u);
    // Each further result wakes the selection once the previous locate is over.
    for (int round = 0; round < 10 && locatedIds().size() < 3; ++round) {
        lktest::eventually([&] { return current().status == 0; }, 2000);
        const size_t before = locatedIds().size();
        feed({{3, 1, {979, 500, 989, 520}},
              {5, 1, {979, 600, 989, 620}},
              {9, 1, {100, 480, 120, 500}}});
        lktest::eventually([&] { return locatedIds().size() > before; }, 2000);
    }
    EXPECT_EQ(locatedIds(), (std::vector<uint32_t>{9, 3, 5}));
}

TEST_F(Linkage_ObjectDetect, upwardMotionNeedsBackConfiguredAndSupported) {
    const char* module =
        R"({"Type": "ObjectDetect", "ObjectDetectLinkLocation": {"LocateDirection": {"Back": true}}})";
    const std::string withoutBack = lktest::groupDefinition(R"([{"Class": "ObjectDetect"}])");
    struct Case {
        const char* productDefinition;
        const char* module;
        bool located;
    } cases[] = {
        {kObjectGroup, "null", false},
        {kObjectGroup, module, true},
        {withoutBack.c_str(), module, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        start(c.productDefinition, R"({"devVideoAnalyse": {"fps": 8}})", c.module);
        EXPECT_EQ(m_strategy->snapBack(), c.located);
        for (int i = 0; i < 8; ++i) feed({{4, 1, {100, 800 - 10 * i, 120, 820 - 10 * i}}});
        if (c.located) {
            EXPECT_EQ(waitLines("interTrackLocate", 1).size(), 1u);
        } else {
            EXPECT_EQ(m_strategy->getLocateGoal(), nullptr);
            EXPECT_FALSE(lktest::eventually([&] { return !locatedIds().empty(); }, 1000));
        }
        ASSERT_TRUE(kv::platform::waitLinkageIdle(3000));
        EXPECT_EQ(locatedIds().size(), c.located ? 1u : 0u);
        m_strategy.reset();
    }
}

// Duplicate removal needs the product to support it and the module to ask for it; the strategy
// serves the "TrafficJunction" and "HumanTrait" rules.
TEST_F(Linkage_ObjectDetect, duplicateRemovalNeedsItConfiguredAndSupported) {
    const std::string unsupported = lktest::groupDefinition(R"([{"Class": "ObjectDetect"}])");
    struct Case {
        const char* productDefinition;
        const char* module;
        bool on;
    } cases[] = {
        {kObjectGroup,
         R"({"ObjectDetectLinkLocation": {"LocateDirection": {"RemoveDuplication": true}}})", true},
        {kObjectGroup,
         R"({"ObjectDetectLinkLocation": {"LocateDirection": {"RemoveDuplication": false}}})",
         false},
        {kObjectGroup, "null", false},
        {unsupported.c_str(),
         R"({"ObjectDetectLinkLocation": {"LocateDirection": {"RemoveDuplication": true}}})",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        start(c.productDefinition, R"({"devVideoAnalyse": {"fps": 8}})", c.module);
        EXPECT_EQ(m_strategy->supportRemoveDuplication(), c.on);
        EXPECT_TRUE(m_strategy->isSupportRule("TrafficJunction"));
        EXPECT_TRUE(m_strategy->isSupportRule("HumanTrait"));
        EXPECT_FALSE(m_strategy->isSupportRule("CrowdDistriMap"));
        m_strategy.reset();
    }
}

TEST_F(Linkage_ObjectDetect, objectsAgeOutOrGoAtOnce) {
    start(kObjectGroup, R"({"devVideoAnalyse": {"fps": 50}})");
    feed({{1, 1, {0, 0, 10, 10}}, {2, 1, {0, 0, 10, 10}}, {3, 1, {0, 0, 10, 10}}});
    feed({{3, 1, {0, 0, 10, 10}, 4}});  // "Disappear": gone at once
    EXPECT_EQ(m_strategy->findObject(3), nullptr);
    for (int i = 0; i < 9; ++i) feed({{2, 1, {0, 0, 10, 10}}});  // 1 missing from 10 results
    EXPECT_NE(m_strategy->findObject(1), nullptr);
    feed({{2, 1, {0, 0, 10, 10}}});  // the eleventh
    EXPECT_EQ(m_strategy->findObject(1), nullptr);
    EXPECT_NE(m_strategy->findObject(2), nullptr);
    // "Remove" counts as a missed result, as an absence does: after ten absences a "Remove"
    // drops the history, and the person starts afresh with this result's position.
    feed({{2, 1, {0, 0, 10, 10}}, {6, 1, {0, 0, 10, 10}}});
    for (int i = 0; i < 10; ++i) feed({{2, 1, {0, 0, 10, 10}}});
    ASSERT_NE(m_strategy->findObject(6), nullptr);
    feed({{2, 1, {0, 0, 10, 10}}, {6, 1, {0, 0, 10, 10}, 3}});
    ASSERT_NE(m_strategy->findObject(6), nullptr);
    EXPECT_EQ(m_strategy->findObject(6)->getPositionCount(), 1u);
    // A result without tracking data changes nothing.
    CResult alarm({}, 0);
    m_strategy->onIntelliData(Json::Value(), alarm.packet());
    EXPECT_NE(m_strategy->findObject(2), nullptr);
}

// Only tracking data is taken in; a person seen again starts its count of missed results afresh;
// an event over several people reaches each of them, with its rule kept on the person.
TEST_F(Linkage_ObjectDetect, trackingDataCountsMissesAfreshAndEventsReachEachPerson) {
    start(kObjectGroup, R"({"devVideoAnalyse": {"fps": 50}})");
    CResult alarm({{30, 1, {0, 0, 10, 10}}}, 0);
    m_strategy->onIntelliData(Json::Value(), alarm.packet());
    EXPECT_EQ(m_strategy->findObject(30), nullptr) << "alarm data is not taken in";

    feed({{1, 1, {0, 0, 10, 10}}, {2, 1, {0, 0, 10, 10}}});
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 10; ++i) feed({{2, 1, {0, 0, 10, 10}}});
        ASSERT_NE(m_strategy->findObject(1), nullptr) << "round " << round;
        feed({{1, 1, {0, 0, 10, 10}}, {2, 1, {0, 0, 10, 10}}});  // seen again: no miss so far
    }

    CResult both({{40, 1, {0, 0, 10, 10}}, {41, 1, {20, 0, 30, 10}}}, 1);
    both.event(0).ruleId = 5;
    m_strategy->onIntelliData(parse(R"({"EventList": [{"Code": "HumanTrait",
                                  "DetailCameraSnap": {"DetectTarget": ["human"]}}]})"),
                              both.packet());
    for (uint32_t id : {40u, 41u}) {
        SCOPED_TRACE(id);
        auto object = m_strategy->findObject(id);
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(object->getEnableSnap());
        EXPECT_FALSE(object->setEventValue(5, 0)) << "the event's rule is kept already";
    }
}

// A person whose centre lies on the control rectangle's left edge is inside it.
TEST_F(Linkage_ObjectDetect, theControlRectanglesEdgeIsInside) {
    start(kObjectGroup, R"({"devVideoAnalyse": {"fps": 8}, "appAdapter": {"locateStayMs": 20}})");
    m_strategy->setLinkGroupCfg(
        parse(R"({"Slaver": [{"Channel": 1, "Region": [[4096, 0], [8192, 8192]]}]})"));
    for (int i = 0; i < 8; ++i) feed({{17, 1, {492, 300 + 10 * i, 532, 380 + 10 * i}}});  // x 512
    ASSERT_EQ(waitLines("interTrackLocate", 1).size(), 1u);
    EXPECT_EQ(locatedIds(), (std::vector<uint32_t>{17}));
}

// A person with one position fewer than a second of frames is not chosen (and not marked as
// chosen); the next position makes it the goal.
TEST_F(Linkage_ObjectDetect, aSecondOfFramesIsNeededBeforeAPersonIsChosen) {
    start(kObjectGroup, R"({"devVideoAnalyse": {"fps": 9}, "appAdapter": {"locateStayMs": 20}})");
    for (int i = 0; i < 8; ++i) feed({{17, 1, {400, 100 + 20 * i, 440, 180 + 20 * i}}});
    EXPECT_EQ(m_strategy->getLocateGoal(), nullptr);
    ASSERT_NE(m_strategy->findObject(17), nullptr);
    EXPECT_FALSE(m_strategy->findObject(17)->getTrackFlag());
    feed({{17, 1, {400, 260, 440, 340}}});
    ASSERT_EQ(waitLines("interTrackLocate", 1).size(), 1u);
    EXPECT_EQ(locatedIds(), (std::vector<uint32_t>{17}));
}

// A locate the platform refuses leaves the strategy idle, not waiting for that locate to end.
TEST_F(Linkage_ObjectDetect, aRefusedLocateLeavesTheStrategyIdle) {
    start(kObjectGroup, R"({"devVideoAnalyse": {"fps": 8},
                           "appAdapter": {"refuse": ["interTrackLocate"]}})");
    for (int i = 0; i < 8; ++i) feed({{17, 1, {400, 100 + 20 * i, 440, 180 + 20 * i}}});
    ASSERT_EQ(waitLines("interTrackLocate", 1).size(), 1u);
    feed({{17, 1, {400, 260, 440, 340}}});  // a further wake-up
    EXPECT_TRUE(lktest::eventually([&] { return current().status == 0; }, 3000));
    EXPECT_EQ(current().objectId, 17u);
    // Its end lets go of the track instance it opened, after detaching its result procedure.
    m_strategy.reset();
    const std::vector<Json::Value> lines = platformLines();
    std::vector<std::string> track;
    for (const Json::Value& l : lines) {
        const std::string event = l["event"].asString();
        if (event == "interTrackDetach" || event == "interTrackClose") {
            track.push_back(event);
            EXPECT_EQ(l["scene"].asInt(), 29) << event;
        }
    }
    EXPECT_EQ(track, (std::vector<std::string>{"interTrackDetach", "interTrackClose"}));
}

TEST_F(Linkage_ObjectDetect, aRemovedPersonIsNoCandidate) {
    start(kObjectGroup, R"({"devVideoAnalyse": {"fps": 8}})");
    for (int i = 0; i < 8; ++i) feed({{4, 1, {100, 100 + 10 * i, 120, 120 + 10 * i}, 3}});
    EXPECT_EQ(m_strategy->getLocateGoal(), nullptr);
    EXPECT_FALSE(lktest::eventually([&] { return !locatedIds().empty(); }, 1000));
}

TEST_F(Linkage_ObjectDetect, aHumanTraitEventWantingAHumanOrFaceSnapEnablesTheSnap) {
    start(kObjectGroup, R"({"devVideoAnalyse": {"fps": 50}})");
    struct Case {
        uint32_t id;
        const char* targets;
        bool snap;
    } cases[] = {{7, R"(["face"])", true},
                 {8, R"(["human"])", true},
                 {9, R"(["car"])", false},
                 {10, R"(["car", "face"])", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targets);
        CResult result({{c.id, 1, {0, 0, 10, 10}}}, 1);
        m_strategy->onIntelliData(
            parse(
                std::string(
                    R"({"EventList": [{"Code": "HumanTrait", "DetailCameraSnap": {"DetectTarget": )") +
                c.targets + "}}]}"),
            result.packet());
        auto object = m_strategy->findObject(c.id);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->getEnableSnap(), c.snap);
    }
}

TEST_F(Linkage_ObjectDetect, unfitObjectsAreLeftOutAndAChosenOneGathersNoMorePositions) {
    start(kObjectGroup, R"({"devVideoAnalyse": {"fps": 50}})");
    feed({{20, 1, {0, -300, 10, 100}}, {21, 2, {0, 0, 10, 10}}, {22, 1, {0, 0, 10, 10}}});
    EXPECT_EQ(m_strategy->findObject(20), nullptr);  // centre above the picture
    EXPECT_EQ(m_strategy->findObject(21), nullptr);  // not a person
    feed({{22, 1, {0, 0, 10, 20}}, {23, 1, {0, -20, 10, 20}}});
    EXPECT_NE(m_strategy->findObject(23), nullptr);  // centre on the top edge
    auto chosen = m_strategy->findObject(22);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->getPositionCount(), 2u);
    chosen->setTrackFlag(true);
    feed({{22, 1, {0, 0, 10, 30}}});
    EXPECT_EQ(chosen->getPositionCount(), 2u);
}

TEST_F(Linkage_ObjectDetect, aRunningLocateIsGivenUpAtTheThirtySeventhWakeUp) {
    start(kObjectGroup,
          R"({"devVideoAnalyse": {"fps": 12}, "appAdapter": {"locateStayMs": 60000}})");
    for (int i = 0; i < 12; ++i) feed({{17, 1, {400, 100 + 20 * i, 440, 180 + 20 * i}}});
    ASSERT_TRUE(lktest::eventually([&] { return current().status == 1; }));
    // A wake-up of the last results may still be on its way (the event keeps one): let it pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // One wake-up per result counts up to 36; the next gives the locate up (no new goal).
    uint32_t lastTick = 0;
    for (int feeds = 0; current().status == 1 && feeds < 60; ++feeds) {
        const uint32_t before = current().tickCount;
        lastTick = before;
        feed({{17, 1, {400, 400, 440, 480}}});
        ASSERT_TRUE(lktest::eventually([&] {
            const MainSubLinkageInfo cur = current();
            return cur.status != 1 || cur.tickCount > before;
        }));
    }
    EXPECT_EQ(current().status, 0);
    EXPECT_EQ(lastTick, 36u);
    EXPECT_EQ(locatedIds().size(), 1u);
}

TEST_F(Linkage_ObjectDetect, recoveryReportsEndOrLockTheLocate) {
    start(kObjectGroup,
          R"({"devVideoAnalyse": {"fps": 8}, "appAdapter": {"locateStayMs": 60000}})");
    for (int i = 0; i < 8; ++i) feed({{17, 1, {400, 100 + 20 * i, 440, 180 + 20 * i}}});
    ASSERT_TRUE(lktest::eventually([&] { return current().status == 1; }));
    TrackResult r{};
    r.state = Zorvan::AppIntelli::trackStateRecover;
    r.objectId = 99;  // another object: nothing
    ASSERT_TRUE(kv::platform::sendTrackResult(29, r));
    EXPECT_EQ(current().status, 1);
    r.objectId = 17;
    r.abnormalReason = 2;  // any other reason only ends the locate
    ASSERT_TRUE(kv::platform::sendTrackResult(29, r));
    EXPECT_EQ(current().status, 0);
    r.abnormalReason = 1;
    ASSERT_TRUE(kv::platform::sendTrackResult(29, r));
    EXPECT_EQ(current().status, 3);
    // While locked, a capture report marks nothing, even one on the person's own first box.
    Zorvan::AppIntelli::LocateFeatureEntry entry{};
    entry.rect[0] = 400;
    entry.rect[1] = 100;
    entry.rect[2] = 440;
    entry.rect[3] = 180;
    Zorvan::AppIntelli::LocateFeatureData data{};
    data.entryCount = 1;
    data.entries = &entry;
    TrackResult captured{};
    captured.state = Zorvan::AppIntelli::trackStateFeatures;
    captured.features = &data;
    ASSERT_TRUE(kv::platform::sendTrackResult(29, captured));
    EXPECT_FALSE(m_strategy->findObject(17)->getSnapFlag());
    // Locked: results choose nothing until the unlock time (1 s) is over.
    for (int i = 0; i < 8; ++i) feed({{21, 1, {600, 100 + 20 * i, 640, 180 + 20 * i}}});
    EXPECT_EQ(current().status, 3);
    EXPECT_TRUE(lktest::eventually([&] { return current().status == 0; }, 4000));
    feed({{21, 1, {600, 260, 640, 340}}});
    EXPECT_TRUE(lktest::eventually([&] { return locatedIds().size() == 2; }));
    // The unlock stops the lock timer: capture reports are heard again.
    ASSERT_NE(m_strategy->findObject(17), nullptr);
    EXPECT_TRUE(lktest::eventually([&] {
        kv::platform::sendTrackResult(29, captured);
        return m_strategy->findObject(17)->getSnapFlag();
    }));
}

// While the strategy is locked the selection chooses nobody, however many results come.
TEST_F(Linkage_ObjectDetect, whileLockedNoObjectIsChosen) {
    start(kObjectGroup,
          R"({"devVideoAnalyse": {"fps": 8}, "appAdapter": {"locateStayMs": 60000}})");
    m_strategy->setLinkGlobalCfg(parse(R"({"Enable": true, "AutoTrack": true,
                                           "LocateUnlockTime": 3600, "TrackZoomScale": 40})"));
    for (int i = 0; i < 8; ++i) feed({{17, 1, {400, 100 + 20 * i, 440, 180 + 20 * i}}});
    ASSERT_TRUE(lktest::eventually([&] { return current().status == 1; }));
    TrackResult r{};
    r.state = Zorvan::AppIntelli::trackStateRecover;
    r.objectId = 17;
    r.abnormalReason = 1;
    ASSERT_TRUE(kv::platform::sendTrackResult(29, r));
    ASSERT_EQ(current().status, 3);
    for (int i = 0; i < 8; ++i) feed({{21, 1, {600, 100 + 20 * i, 640, 180 + 20 * i}}});
    EXPECT_FALSE(lktest::eventually([&] { return locatedIds().size() > 1; }, 1000));
    EXPECT_EQ(current().status, 3);
    EXPECT_FALSE(m_strategy->findObject(21)->getTrackFlag());
}

TEST_F(Linkage_ObjectDetect, theCapturedTargetIsMarkedByItsPosition) {
    start(kObjectGroup, R"({"devVideoAnalyse": {"fps": 50}})");
    feed({{7, 1, {100, 100, 200, 200}}, {8, 1, {600, 600, 700, 700}}, {9, 1, {0, 0, 100, 100}}},
         5000);
    Zorvan::AppIntelli::LocateFeatureEntry entries[2] = {};
    entries[1].rect[0] = 110;
    entries[1].rect[1] = 100;
    entries[1].rect[2] = 200;
    entries[1].rect[3] = 200;  // 0.9 of object 7's box
    entries[1].time = 5040;
    Zorvan::AppIntelli::LocateFeatureData data{};
    data.entryCount = 2;
    data.entries = entries;
    TrackResult r{};
    r.state = Zorvan::AppIntelli::trackStateFeatures;
    r.features = &data;
    ASSERT_TRUE(kv::platform::sendTrackResult(29, r));
    EXPECT_TRUE(m_strategy->findObject(7)->getSnapFlag());
    EXPECT_TRUE(m_strategy->findObject(7)->getTrackFlag());
    EXPECT_FALSE(m_strategy->findObject(8)->getSnapFlag());

    // An overlap of 0.7 with object 8 is no match; one of 0.8 is.
    entries[1].rect[0] = 600;
    entries[1].rect[1] = 600;
    entries[1].rect[2] = 700;
    entries[1].rect[3] = 670;
    ASSERT_TRUE(kv::platform::sendTrackResult(29, r));
    EXPECT_FALSE(m_strategy->findObject(8)->getSnapFlag());
    entries[1].rect[3] = 680;
    ASSERT_TRUE(kv::platform::sendTrackResult(29, r));
    EXPECT_TRUE(m_strategy->findObject(8)->getSnapFlag());
    EXPECT_TRUE(m_strategy->findObject(8)->getTrackFlag());
    m_strategy->findObject(8)->setSnapFlag(false);

    // A located rectangle without left, top and right ends the match; so does a bad result.
    entries[1].rect[0] = entries[1].rect[1] = entries[1].rect[2] = 0;
    entries[1].rect[3] = 700;
    ASSERT_TRUE(kv::platform::sendTrackResult(29, r));
    EXPECT_FALSE(m_strategy->findObject(8)->getSnapFlag());

    // An object marked before keeps its track flag as it is when it is matched again.
    entries[1].rect[0] = 110;
    entries[1].rect[1] = 100;
    entries[1].rect[2] = 200;
    entries[1].rect[3] = 200;
    m_strategy->findObject(7)->setTrackFlag(false);
    ASSERT_TRUE(kv::platform::sendTrackResult(29, r));
    EXPECT_TRUE(m_strategy->findObject(7)->getSnapFlag());
    EXPECT_FALSE(m_strategy->findObject(7)->getTrackFlag());

    // Only left, top and right all 0 end the match: a capture in the picture's corner still marks.
    entries[1].rect[0] = entries[1].rect[1] = 0;
    entries[1].rect[2] = entries[1].rect[3] = 100;
    ASSERT_TRUE(kv::platform::sendTrackResult(29, r));
    EXPECT_TRUE(m_strategy->findObject(9)->getSnapFlag());
    EXPECT_FALSE(m_strategy->isDuplicate(nullptr));
    data.entryCount = 0;
    EXPECT_FALSE(m_strategy->isDuplicate(&r));
}

TEST(Linkage_DuplicateRatio, aFeatureComparisonNamesTheObjectOnlyAboveScore750) {
    struct Case {
        uint32_t count;
        int32_t pair[2];
        int64_t id;
    } cases[] = {
        {1, {17, 751}, 17},
        {1, {17, 750}, -1},  // the position match decides
        {1, {17, 0}, -1},
        {0, {17, 900}, -1},  // no result
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.pair[1]);
        const FeatureCompareResult out{c.count, c.pair};
        EXPECT_EQ(CObjectDetectLinkageStrategy::comparedObjectId(out), c.id);
    }
    const FeatureCompareResult none{1, nullptr};
    EXPECT_EQ(CObjectDetectLinkageStrategy::comparedObjectId(none), -1);
}

TEST(Linkage_DuplicateRatio, overlapOfCloseRectangles) {
    struct Case {
        int a[4], b[4];
        float ratio;
    } cases[] = {
        {{0, 0, 100, 100}, {50, 0, 150, 100}, 5000.0f / 15000.0f},
        {{0, 0, 100, 100}, {10, 10, 100, 100}, 0.81f},
        {{10, 0, 110, 100}, {20, 0, 110, 100}, 0.9f},      // areas from each side's own edges
        {{0, 0, 100, 100}, {300, 0, 400, 100}, 0.0f},      // not close
        {{0, 400, 100, 500}, {140, 400, 240, 500}, 0.0f},  // the widths, not the top, decide
        {{0, 0, 100, 100}, {0, 250, 100, 350}, 0.0f},      // twice the height apart
        {{0, 0, 100, 100}, {0, 150, 100, 250}, -0.2f},     // close, not overlapping
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CObjectDetectLinkageStrategy::getDuplicateRatio(c.a, c.b), c.ratio, 1e-4);
}

}  // namespace
