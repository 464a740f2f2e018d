// The people-counting task handlers through a scene of the line: counting-line thresholds on the
// server's section counters, the smoothed people-number alarm, stay tracking and reports of the
// area and queue handlers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/analyser/EventRef.h"
#include "app/business/numberstat/test/LineTestEnv.h"
#include "app/framework/IntelliHandler.h"

using namespace Zorvan::Intelli;
using nstest::LineTest;
using nstest::Person;
using nstest::ResultBuilder;

namespace {

const char* kSupported = R"({"VideoAnalyse": {"Support": true, "SupportedScene": ["NumberStat"]}})";
const int64_t kNow = 1709280000;  // 2024-03-01 08:00:00 UTC

std::vector<std::string> types(const Json::Value& events) {
    std::vector<std::string> out;
    for (const Json::Value& e : events) out.push_back(e["Data"]["Type"].asString());
    return out;
}

class NumberStat_Handlers : public LineTest {
protected:
    // One counting-line result through rule 1.
    Json::Value count(uint32_t entered, uint32_t exited, uint32_t passed = 0) {
        ResultBuilder r(++m_frame, kNow);
        r.event(1, 14);
        NumberStatCounts c{};
        c.entered = entered;
        c.exited = exited;
        c.passed = passed;
        r.counts(0, c);
        return handle(r, 0);
    }
    // One result of n present people through rule 1.
    Json::Value people(uint32_t n, uint8_t ruleType = 142) {
        std::vector<Person> list;
        for (uint32_t i = 0; i < n; ++i) list.push_back({i + 1, 1, false, 0, 0, 0});
        ResultBuilder r(++m_frame, kNow);
        r.event(1, ruleType, list);
        return handle(r, 0);
    }
    Json::Value stays(const std::vector<Person>& list, int64_t utc, uint8_t ruleType = 142) {
        ResultBuilder r(++m_frame, utc);
        r.event(1, ruleType, list);
        return handle(r, 0);
    }
    uint64_t m_frame = 0;
};

}  // namespace

TEST_F(NumberStat_Handlers, countingLineRaisesAnEventWhenASectionCounterReachesItsThreshold) {
    struct Step {
        uint32_t entered, exited, passed;
        std::vector<std::string> events;
    };
    struct Case {
        const char* definition;
        const char* config;
        std::vector<Step> steps;
    } const cases[] = {
        // 9 -> 11 crosses 10; 11 -> 12 does not; the threshold 0 never fires.
        {kSupported,
         R"("EnterThreshold": 10, "ExitThreshold": 0)",
         {{9, 0, 0, {}}, {2, 1, 0, {"EnterOver"}}, {1, 5, 0, {}}}},
        // 0 -> 10 reaches it; from 10 on nothing more.
        {kSupported, R"("EnterThreshold": 10)", {{10, 0, 0, {"EnterOver"}}, {1, 0, 0, {}}}},
        // Two thresholds in one result: two events in order; inside = entered - exited.
        {kSupported,
         R"("EnterThreshold": 3, "ExitThreshold": 1, "InsideThreshold": 2)",
         {{4, 1, 0, {"EnterOver", "ExitOver", "InsideOver"}}}},
        // The exit threshold is judged on the exited counter, not on the inside one: 5 inside
        // and none out, then 2 out.
        {kSupported, R"("ExitThreshold": 2)", {{5, 0, 0, {}}, {0, 2, 0, {"ExitOver"}}}},
        // Passes count only where the product counts them.
        {kSupported, R"("PassedThreshold": 2)", {{0, 0, 5, {}}}},
        {R"({"VideoAnalyse": {"Support": true, "SupportedScene": ["NumberStat"]},
             "NumberStatMult": [{"SupportedRules": [{"NumberStat": {"SupportPassed": true}}]}]})",
         R"("PassedThreshold": 2)",
         {{0, 0, 1, {}}, {0, 0, 1, {"PassOver"}}}},
    };
    for (const Case& c : cases) {
        const std::string rules =
            std::string(R"([{"Type": "NumberStat", "PtzPresetId": 3, "Config": {"AreaID": 4, )") +
            c.config + "}}]";
        start(c.definition, rules.c_str());
        auto* line = handler<CNumberStatTaskHandler>(1);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->areaId(), 4u);
        EXPECT_EQ(line->presetId(), 3u);
        for (const Step& s : c.steps) {
            const Json::Value events = count(s.entered, s.exited, s.passed);
            EXPECT_EQ(types(events), s.events) << c.config << " step " << s.entered;
        }
        TearDown();
        SetUp();
    }

    // The second event keeps what the first set on the template, "Type" changed.
    start(
        kSupported,
        R"([{"Type": "NumberStat", "Config": {"AreaID": 1, "EnterThreshold": 2, "ExitThreshold": 1}}])");
    const Json::Value events = count(3, 1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1]["Data"]["Type"].asString(), "ExitOver");
    EXPECT_EQ(events[1]["Data"]["EnteredNumber"].asUInt(), 3u);
    EXPECT_EQ(events[1]["Data"]["ExitedNumber"].asUInt(), 1u);
    EXPECT_EQ(events[1]["Data"]["Number"].asUInt(), 2u);
    EXPECT_EQ(events[1]["Action"].asString(), "Start");
    EXPECT_EQ(events[0]["Data"]["RuleId"], events[1]["Data"]["RuleId"]);
    // A result of zeros changes nothing.
    uint32_t before[8] = {}, after[8] = {};
    m_server->getAreaSectionCounts(0, 1, before);
    EXPECT_TRUE(count(0, 0).isNull());
    m_server->getAreaSectionCounts(0, 1, after);
    EXPECT_EQ(std::vector<uint32_t>(before, before + 8), std::vector<uint32_t>(after, after + 8));
    EXPECT_EQ(after[0], 3u);
}

TEST_F(NumberStat_Handlers, peopleNumberIsSmoothedAndJudgedEveryTwentyOneResults) {
    struct Case {
        int detectType, threshold;
        uint32_t steady;  // people in each of the first 21 results
        int eventAt;      // result (1-based) with the event, 0: none
    } const cases[] = {
        {1, 5, 6, 21},  // rises to 5 or above: the 21st result, validManNum 5
        {2, 5, 6, 0},   // no such detect type
        {3, 5, 6, 21},  // reaches exactly 5
        {0, 3, 6, 0},   // falls to 3 or below: not while 6 stay
        {4, 0, 6, 21},  // leaves the threshold it was at (0 before any result)
        {4, 0, 0, 0},   // judged at every empty result, but 0 never leaves 0
    };
    for (const Case& c : cases) {
        const std::string rules =
            R"([{"Type": "ManNumDetection", "EventHandler": {"Mail": 1},
                 "Config": {"AreaID": 2, "PlanId": 1, "DetectType": )" +
            std::to_string(c.detectType) + R"(, "Threshold": )" + std::to_string(c.threshold) +
            "}}]";
        start(kSupported, rules.c_str());
        auto* area = handler<nstest::RecordingArea>(1);
        ASSERT_NE(area, nullptr);
        int eventAt = 0;
        for (int i = 1; i <= 42; ++i) {
            const Json::Value events = people(c.steady);
            if (events.isNull()) continue;
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(eventAt, 0) << "a second event at " << i;
            eventAt = i;
            EXPECT_EQ(events[0]["Code"].asString(), "ManNumDetection");
            EXPECT_EQ(events[0]["Data"]["AreaID"].asUInt(), 2u);
            EXPECT_EQ(events[0]["Data"]["PresetID"].asUInt(), 1u);
            // The rule's event handler settings (completed by the rule) go with the event.
            EXPECT_EQ(events[0]["Paramter"]["Mail"].asInt(), 1);
            EXPECT_EQ(events[0]["Data"]["CurrentNumber"].asUInt(), c.steady);
            // Types 3 and 4 are reported as 2 and 3.
            EXPECT_EQ(events[0]["Data"]["DetectType"].asInt(), c.detectType == 3   ? 2
                                                               : c.detectType == 4 ? 3
                                                                                   : c.detectType);
            EXPECT_EQ(events[0]["Data"]["ManList"].size(), c.steady);
            // Each person's box at the person's place in the list, the first one included.
            EXPECT_EQ(events[0]["Data"]["ManList"][0]["BoundingBox"],
                      stattest::parse("[1, 2, 30, 40]"));
            EXPECT_EQ(events[0]["Data"]["ManList"][1]["BoundingBox"][0].asInt(), 2);
            EXPECT_EQ(area->lastEvents(), events);
        }
        EXPECT_EQ(eventAt, c.eventAt) << "detect type " << c.detectType;
        if (c.detectType == 0) {
            // Dropping to 0 is judged on that very result.
            const Json::Value events = people(0);
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(area->smoothedNumber(), 0.0f);
        }
        // The scene holds the head count of the latest result.
        EXPECT_EQ(m_scene->manNumCounts().at(1).at(2).count, c.detectType == 0 ? 0u : c.steady);
        TearDown();
        SetUp();
    }
}

// An empty entry of the object list is no person, keeps its place in the man list and counts in
// the event's number.
TEST_F(NumberStat_Handlers, emptyObjectEntriesKeepTheirPlaceInTheManList) {
    start(kSupported, R"([{"Type": "ManNumDetection", "Config": {"AreaID": 2, "DetectType": 1,
        "Threshold": 5}}])");
    Json::Value events;
    for (int i = 1; i <= 21; ++i) {
        std::vector<Person> list;
        for (uint32_t p = 0; p < 6; ++p) list.push_back({p + 1, 1, false, 0, 0, 0});
        ResultBuilder r(++m_frame, kNow);
        r.nullObject(r.event(1, 142, list), 1);
        events = handle(r, 0);
        if (i < 21) {
            ASSERT_TRUE(events.isNull()) << i;
        }
    }
    ASSERT_EQ(events.size(), 1u);
    const Json::Value& data = events[0]["Data"];
    EXPECT_EQ(data["CurrentNumber"].asUInt(), 7u);
    ASSERT_EQ(data["ManList"].size(), 7u);
    EXPECT_EQ(data["ManList"][0]["BoundingBox"][0].asInt(), 1);
    EXPECT_TRUE(data["ManList"][1].isNull());
    EXPECT_EQ(data["ManList"][2]["BoundingBox"][0].asInt(), 2);
    EXPECT_EQ(data["ManList"][6]["BoundingBox"][0].asInt(), 6);
    EXPECT_EQ(m_scene->manNumCounts().at(0).at(2).count, 6u);  // the head count: people only
}

TEST_F(NumberStat_Handlers, smoothingRoundsTheProductFirstInSinglePrecision) {
    start(
        kSupported,
        R"([{"Type": "ManNumDetection", "Config": {"AreaID": 2, "DetectType": 1, "Threshold": 9}}])");
    auto* area = handler<nstest::RecordingArea>(1);
    ASSERT_NE(area, nullptr);
    float expected = 0.0f;
    for (int i = 0; i < 21; ++i) {
        people(6);
        const volatile float kept = expected * 0.9f;
        expected = std::fma(6.0f, 0.1f, kept);
        ASSERT_EQ(area->smoothedNumber(), expected) << i;
    }
    EXPECT_NEAR(area->smoothedNumber(), 5.34f, 0.01f);
}

TEST_F(NumberStat_Handlers, areaStaysAreAdmittedRaisedOnceAndReportedWhenThePersonLeaves) {
    start(kSupported,
          R"([{"Type": "ManNumDetection", "EventHandler": {"Mail": 1},
               "Config": {"AreaID": 2, "PlanId": 1, "StayDetectEnable": true, "StayMinDuration": 10,
                          "ManNumAlarmEnable": false}}])");
    auto* area = handler<nstest::RecordingArea>(1);
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(area->isStayDetectionOn());
    // Person 7 admitted at stay 3; person 8 is first seen above the minimum and never admitted;
    // person 9 leaves at stay 2 without a report.
    EXPECT_TRUE(stays({{7, 0, true, 3, 0, 0}, {8, 0, true, 12, 0, 0}, {9, 0, true, 1, 0, 0}}, kNow)
                    .isNull());
    EXPECT_EQ(area->stayCount(), 2u);
    ASSERT_EQ(area->reports.size(), 1u);  // the number 3
    EXPECT_EQ(area->reports[0].values[1], 3u);
    EXPECT_EQ(std::string(area->reports[0].ruleType), "ManNumDetection");

    // A stay of exactly the minimum is not yet a long one.
    EXPECT_TRUE(
        stays({{7, 1, true, 10, 0, 0}, {8, 1, true, 19, 0, 0}, {9, 1, true, 1, 0, 0}}, kNow + 7)
            .isNull());
    const Json::Value raised =
        stays({{7, 1, true, 11, 0, 0}, {8, 1, true, 20, 0, 0}, {9, 4, true, 2, 0, 0}}, kNow + 8);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0]["Code"].asString(), "StayDetection");
    EXPECT_EQ(raised[0]["Action"].asString(), "Start");
    EXPECT_EQ(raised[0]["Data"]["AreaID"].asUInt(), 2u);
    EXPECT_EQ(raised[0]["Data"]["PresetID"].asUInt(), 1u);
    EXPECT_EQ(raised[0]["Paramter"]["Mail"].asInt(), 1);
    EXPECT_EQ(area->stayCount(), 1u);
    EXPECT_TRUE(stays({{7, 1, true, 12, 0, 0}, {8, 1, true, 21, 0, 0}}, kNow + 9).isNull());

    const size_t before = area->reports.size();
    EXPECT_TRUE(stays({{7, 4, true, 15, 0, 0}}, kNow + 12).isNull());
    ASSERT_EQ(area->reports.size(), before + 2);  // the number 0, then the stay
    const IVideoStatServer::InsideMan& stay = area->reports.back();
    EXPECT_EQ(stay.values[0], 7u);
    EXPECT_EQ(stay.values[2], static_cast<uint32_t>(kNow));
    EXPECT_EQ(stay.values[3], static_cast<uint32_t>(kNow + 15));
    EXPECT_EQ(stay.values[4], 3u);
    EXPECT_EQ(stay.plan, 1u);
    EXPECT_EQ(stay.area, 2u);
    EXPECT_EQ(area->stayCount(), 0u);
}

// A person who leaves past the minimum before any event of the stay is reported, not raised.
TEST_F(NumberStat_Handlers, aPersonWhoLeavesIsReportedWithoutAStayEvent) {
    start(kSupported,
          R"([{"Type": "ManNumDetection", "Config": {"AreaID": 2, "StayDetectEnable": true,
               "StayMinDuration": 10, "ManNumAlarmEnable": false}}])");
    auto* area = handler<nstest::RecordingArea>(1);
    ASSERT_NE(area, nullptr);
    stays({{7, 0, true, 3, 0, 0}}, kNow);
    EXPECT_TRUE(stays({{7, 4, true, 15, 0, 0}}, kNow + 12).isNull());
    ASSERT_FALSE(area->reports.empty());
    EXPECT_EQ(area->reports.back().values[0], 7u);
    EXPECT_EQ(area->reports.back().values[3], static_cast<uint32_t>(kNow + 15));
    EXPECT_EQ(area->stayCount(), 0u);
}

TEST_F(NumberStat_Handlers, staySettingsAndAIModeDecideWhetherStaysRaiseEvents) {
    struct Case {
        const char* definition;
        const char* config;
        bool events;
    } const cases[] = {
        {kSupported, R"("StayDetectEnable": true, "StayMinDuration": 0)", false},
        {kSupported, R"("StayDetectEnable": false, "StayMinDuration": 5)", false},
        {R"({"VideoAnalyse": {"Support": true, "SupportedScene": ["NumberStat"]},
             "NumberStatMult": [{"SupportedRules": [{"ManNumDetection": {"SupportAIMode": true}}]}]})",
         R"("StayDetectEnable": true, "StayMinDuration": 5)", false},
        {kSupported, R"("StayDetectEnable": true, "StayMinDuration": 5)", true},
    };
    for (const Case& c : cases) {
        const std::string rules =
            std::string(
                R"([{"Type": "ManNumDetection", "Config": {"AreaID": 1, "ManNumAlarmEnable": false, )") +
            c.config + "}}]";
        start(c.definition, rules.c_str());
        auto* area = handler<nstest::RecordingArea>(1);
        ASSERT_NE(area, nullptr);
        stays({{4, 0, true, 0, 0, 0}}, kNow);
        const Json::Value events = stays({{4, 1, true, 6, 0, 0}}, kNow + 6);
        EXPECT_EQ(!events.isNull(), c.events) << c.config;
        // Finished stays are reported in AI mode too.
        stays({{4, 4, true, 9, 0, 0}}, kNow + 9);
        ASSERT_FALSE(area->reports.empty());
        EXPECT_EQ(area->reports.back().values[0], 4u) << c.config;
        EXPECT_EQ(area->reports.back().values[3] - area->reports.back().values[2], 9u);
        TearDown();
        SetUp();
    }
}

TEST_F(NumberStat_Handlers, queueTimesMeasuredByTheAlgorithmAreReportedAndSwitchToAIMode) {
    start(
        kSupported,
        R"([{"Type": "QueueDetection", "Config": {"AreaID": 6, "PlanId": 0, "DetectType": 4, "Threshold": 0,
               "StayDetectEnable": true, "StayMinDuration": 1}}])");
    auto* queue = handler<nstest::RecordingQueue>(1);
    ASSERT_NE(queue, nullptr);
    // A plain result first: the scene holds its count.
    stays({{1, 0, true, 0, 0, 0}, {2, 0, true, 0, 0, 0}}, kNow);
    EXPECT_EQ(m_scene->queueCounts().at(0).at(6).count, 2u);
    EXPECT_FALSE(queue->isAIMode());
    EXPECT_EQ(queue->stayCount(), 2u);
    // A person leaving the queue without a measured queue time is no stay report of the queue,
    // however long it stood; the number did not change either.
    const size_t plain = queue->reports.size();
    stays({{1, 4, true, 30, 0, 0}, {2, 0, true, 1, 0, 0}, {4, 0, true, 0, 0, 0}}, kNow + 1, 29);
    EXPECT_EQ(queue->reports.size(), plain);
    EXPECT_EQ(queue->stayCount(), 2u);

    const size_t before = queue->reports.size();
    const Json::Value events =
        // Person 2 stood 40 s in the picture, 30 s of them queueing: the queue time counts.
        stays({{1, 4, true, 2, 2, kNow + 5}, {2, 4, true, 40, 30, kNow + 5}, {3, 0, true, 0, 0, 0}},
              kNow + 5, 29);
    EXPECT_TRUE(events.isNull());  // no number alarm in AI mode
    EXPECT_TRUE(queue->isAIMode());
    ASSERT_EQ(queue->reports.size(), before + 2);  // the number 1, then the 30 s stay
    const IVideoStatServer::InsideMan& stay = queue->reports.back();
    EXPECT_EQ(std::string(stay.ruleType), "QueueDetection");
    EXPECT_EQ(stay.values[0], 2u);
    EXPECT_EQ(stay.values[2], static_cast<uint32_t>(kNow + 5 - 30));
    EXPECT_EQ(stay.values[3], static_cast<uint32_t>(kNow + 5));
    EXPECT_EQ(m_scene->queueCounts().at(0).at(6).count, 2u);  // unchanged in AI mode
    // Nor does AI mode admit anyone: person 3, seen there at stay 0, is no stay of the queue's
    // own when it stands on without queue times.
    const Json::Value later = stays({{3, 1, true, 5, 0, 0}}, kNow + 10, 29);
    for (const Json::Value& e : later) EXPECT_NE(e["Code"].asString(), "QueueStayDetection");
}

TEST_F(NumberStat_Handlers, secondQueueEventOfAFrameReportsNoChange) {
    start(kSupported,
          R"([{"Type": "QueueDetection", "Config": {"AreaID": 6, "ManNumAlarmEnable": false}}])");
    auto* queue = handler<nstest::RecordingQueue>(1);
    ASSERT_NE(queue, nullptr);
    ResultBuilder r(50, kNow);
    r.event(1, 29, {{1, 0, true, 0, 0, 0}, {2, 1, true, 0, 0, 0}});
    r.event(1, 29, {{1, 0, true, 0, 0, 0}});
    handle(r, 0);
    ASSERT_EQ(queue->reports.size(), 1u);
    EXPECT_EQ(queue->reports[0].values[1], 2u);
    handle(r, 1);
    EXPECT_EQ(queue->reports.size(), 1u);
    EXPECT_EQ(m_scene->queueCounts().at(0).at(6).count, 2u);
}

TEST_F(NumberStat_Handlers, stayMapKeepsAtMostTwoHundredNinetyNinePeopleAfterAnEvent) {
    start(
        kSupported,
        R"([{"Type": "ManNumDetection", "Config": {"AreaID": 1, "StayDetectEnable": true, "StayMinDuration": 30}}])");
    auto* area = handler<nstest::RecordingArea>(1);
    ASSERT_NE(area, nullptr);
    std::vector<Person> crowd;
    for (uint32_t id = 1; id <= 300; ++id) crowd.push_back({id, 0, true, 1, 0, 0});
    stays(crowd, kNow);
    EXPECT_EQ(area->stayCount(), 299u);
    // The next admission again ends with the smallest id dropped.
    stays({{301, 0, true, 2, 0, 0}}, kNow + 1);
    EXPECT_EQ(area->stayCount(), 299u);
    // The dropped ones are the smallest ids: person 2 leaves unreported, person 300 is reported.
    stays({{2, 4, true, 5, 0, 0}, {300, 4, true, 5, 0, 0}}, kNow + 5);
    std::vector<uint32_t> reported;
    for (const IVideoStatServer::InsideMan& r : area->reports)
        if (r.values[0] != 0) reported.push_back(r.values[0]);
    EXPECT_EQ(reported, std::vector<uint32_t>{300});
}

// A handler of the base class judges the thresholds on the channel's section totals.
TEST_F(NumberStat_Handlers, baseHandlerRaisesThresholdEventsOnTheChannelTotals) {
    start(kSupported,
          R"([{"Type": "NumberStat", "EventHandler": {"Mail": 2},
               "Config": {"AreaID": 0, "EnterThreshold": 2, "InsideThreshold": 9}}])");
    CNumberStatBaseTaskHandler base(m_component.get(),
                                    handler<IIntelliHandler>(1)->getRuleCapSetting(), 14);
    base.bindRule(m_scene, m_scene->getRule(1));
    m_server->registerStatRule(0, 0, 0, Json::Value());
    ResultBuilder r(1, kNow);
    r.event(1, 14);
    NumberStatCounts c{};
    c.entered = 3;
    c.exited = 1;
    r.counts(0, c);
    Json::Value doc, extra;
    base.handleEvent(CEventRef(&r.get()->events[0], r.get()), false, doc, extra);
    ASSERT_EQ(doc.size(), 1u) << doc;
    EXPECT_EQ(doc[0]["Data"]["Type"].asString(), "EnterOver");
    EXPECT_EQ(doc[0]["Data"]["EnteredNumber"].asUInt(), 3u);
    EXPECT_EQ(doc[0]["Data"]["Number"].asUInt(), 2u);
    EXPECT_EQ(doc[0]["Paramter"]["Mail"].asInt(), 2);
    // Entered or exited alone is counted; neither is not.
    Json::Value direct;
    EXPECT_TRUE(base.appendEnterExitNum(direct, Json::Value(), Json::Value(), "", 2, 0));
    EXPECT_TRUE(base.appendEnterExitNum(direct, Json::Value(), Json::Value(), "", 0, 1));
    EXPECT_TRUE(direct.isArray());
    Json::Value untouchedDirect;
    EXPECT_FALSE(base.appendEnterExitNum(untouchedDirect, Json::Value(), Json::Value(), "", 0, 0));
    EXPECT_TRUE(untouchedDirect.isNull());
    // The section now holds 5 entered and 2 exited: a threshold already reached raises nothing
    // again, one reached by this count does.
    Json::Value crossed;
    EXPECT_TRUE(base.appendEnterExitNum(
        crossed, stattest::parse(R"({"Config": {"EnterThreshold": 5, "ExitThreshold": 3}})"),
        Json::Value(), "", 1, 1));
    EXPECT_EQ(types(crossed), std::vector<std::string>{"ExitOver"});

    // Nothing counted: no server call and the event document stays the rule's.
    ResultBuilder none(2, kNow);
    none.event(1, 14);
    Json::Value untouched, extra2;
    base.handleEvent(CEventRef(&none.get()->events[0], none.get()), false, untouched, extra2);
    EXPECT_FALSE(untouched.isArray());

    // A handler of the "NumberStatPlan" line asks the registry for that class of server; the
    // program registers none, so nothing is counted and no event is raised.
    CNumberStatComponent planLine("NumberStatPlan");
    CNumberStatBaseTaskHandler planBase(&planLine, handler<IIntelliHandler>(1)->getRuleCapSetting(),
                                        14);
    planBase.bindRule(m_scene, m_scene->getRule(1));
    uint32_t before[8] = {}, after[8] = {};
    m_server->getAreaSectionCounts(0, 0, before);
    Json::Value planDoc, extra3;
    planBase.handleEvent(CEventRef(&r.get()->events[0], r.get()), false, planDoc, extra3);
    EXPECT_FALSE(planDoc.isArray()) << planDoc;
    EXPECT_FALSE(planBase.appendEnterExitNum(planDoc, Json::Value(), Json::Value(), "", 1, 0));
    m_server->getAreaSectionCounts(0, 0, after);
    EXPECT_EQ(std::vector<uint32_t>(before, before + 8), std::vector<uint32_t>(after, after + 8));
    // Its other forwards go to the "Local" server.
    EXPECT_TRUE(planBase.updateInsideCount(0, 4));
}

TEST_F(NumberStat_Handlers, queueNumberAlarmRunsOnlyWhenOnAndNotInAIMode) {
    struct Case {
        const char* alarm;
        uint32_t queueTime;  // of every person: an algorithm-measured queue switches to AI mode
        bool event;
    } const cases[] = {
        {"true", 0, true},
        {"false", 0, false},
        {"true", 1, false},
    };
    for (const Case& c : cases) {
        const std::string rules =
            std::string(R"([{"Type": "QueueDetection", "EventHandler": {"Mail": 3},
                             "Config": {"AreaID": 6, "PlanId": 2, "DetectType": 4, "Threshold": 0,
                                        "ManNumAlarmEnable": )") +
            c.alarm + "}}]";
        start(kSupported, rules.c_str());
        ASSERT_NE(handler<nstest::RecordingQueue>(1), nullptr);
        std::vector<Person> list;
        for (uint32_t id = 1; id <= 6; ++id) list.push_back({id, 1, true, 0, c.queueTime, 0});
        int eventAt = 0;
        Json::Value event;
        for (int i = 1; i <= 42; ++i) {
            const Json::Value events = stays(list, kNow + i, 29);
            if (events.isNull()) continue;
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(eventAt, 0) << "a second event at " << i;
            eventAt = i;
            event = events[0];
        }
        EXPECT_EQ(eventAt, c.event ? 21 : 0) << c.alarm << " " << c.queueTime;
        if (c.event) {
            EXPECT_EQ(event["Code"].asString(), "QueueNumDetection");
            EXPECT_EQ(event["Action"].asString(), "Start");
            EXPECT_EQ(event["Data"]["Number"].asUInt(), 6u);
            EXPECT_EQ(event["Data"]["AreaID"].asUInt(), 6u);
            EXPECT_EQ(event["Data"]["PresetID"].asUInt(), 2u);
            EXPECT_EQ(event["Data"]["ManList"].size(), 6u);
            EXPECT_EQ(event["Paramter"]["Mail"].asInt(), 3);
            // Only the area's alarm names its detect type.
            EXPECT_FALSE(event["Data"].isMember("DetectType"));
            EXPECT_FALSE(event["Data"].isMember("CurrentNumber"));
        }
        TearDown();
        SetUp();
    }
}

TEST_F(NumberStat_Handlers, staysOfTwoSecondsOrLessAreNotReported) {
    struct Case {
        const char* type;
        uint8_t ruleType;
        uint32_t seconds;  // the stay (area) or the measured queue time (queue) at leaving
        bool reported;
    } const cases[] = {
        {"ManNumDetection", 142, 2, false},
        {"ManNumDetection", 142, 3, true},
        {"QueueDetection", 29, 2, false},
        {"QueueDetection", 29, 3, true},
    };
    for (const Case& c : cases) {
        const std::string rules = std::string(R"([{"Type": ")") + c.type +
                                  R"(", "Config": {"AreaID": 3, "StayMinDuration": 10,
                                                   "ManNumAlarmEnable": false}}])";
        start(kSupported, rules.c_str());
        auto* area = handler<nstest::RecordingArea>(1);
        auto* queue = handler<nstest::RecordingQueue>(1);
        ASSERT_TRUE(area != nullptr || queue != nullptr);
        const bool isQueue = c.ruleType == 29;
        stays({{7, 0, true, 0, 0, 0}}, kNow, c.ruleType);
        stays({{7, 4, true, c.seconds, isQueue ? c.seconds : 0, kNow + 20}}, kNow + 20, c.ruleType);
        const std::vector<IVideoStatServer::InsideMan>& reports =
            isQueue ? queue->reports : area->reports;
        size_t stayReports = 0;
        for (const IVideoStatServer::InsideMan& r : reports)
            if (r.values[0] == 7u) ++stayReports;
        EXPECT_EQ(stayReports, c.reported ? 1u : 0u) << c.type << " " << c.seconds;
        TearDown();
        SetUp();
    }
}

TEST_F(NumberStat_Handlers, ruleSettingsAreReadOnlyWhenOfTheirKind) {
    struct Case {
        const char* type;
        const char* config;
        uint32_t area, plan, minimum;
        bool stayOn, alarmOn;
        int32_t threshold, detectType;
    } const cases[] = {
        // Absent members keep their defaults: plan 0, the alarm on; the rule's own defaults
        // bring detect type 1.
        {"ManNumDetection", R"("AreaID": 5, "StayMinDuration": 7, "StayDetectEnable": true,
                              "Threshold": -3)",
         5, 0, 7, true, true, -3, 1},
        // Negative or fractional numbers where unsigned or integral ones belong are ignored.
        {"ManNumDetection", R"("AreaID": -1, "PlanId": -2, "StayMinDuration": -7,
                              "StayDetectEnable": true, "Threshold": 2.5, "DetectType": "3",
                              "ManNumAlarmEnable": false)",
         0, 0, 0, false, false, 0, 0},
        {"QueueDetection", R"("AreaID": 4, "PlanId": 0, "StayMinDuration": 9,
                             "StayDetectEnable": false, "DetectType": 3, "Threshold": 2)",
         4, 0, 9, false, true, 2, 3},
    };
    for (const Case& c : cases) {
        const std::string rules =
            std::string(R"([{"Type": ")") + c.type + R"(", "Config": {)" + c.config + "}}]";
        start(kSupported, rules.c_str());
        auto* h = handler<CNumberStatAreaHandlerBase>(1);
        ASSERT_NE(h, nullptr) << c.config;
        EXPECT_EQ(h->areaId(), c.area) << c.config;
        EXPECT_EQ(h->planId(), c.plan) << c.config;
        EXPECT_EQ(h->stayMinDuration(), c.minimum) << c.config;
        EXPECT_EQ(h->isStayDetectionOn(), c.stayOn) << c.config;
        EXPECT_EQ(h->isAlarmOn(), c.alarmOn) << c.config;
        EXPECT_EQ(h->threshold(), c.threshold) << c.config;
        EXPECT_EQ(h->detectType(), c.detectType) << c.config;
        if (c.area != 0) {
            // The area is registered with the server under its own kind only.
            const std::string other =
                std::string(c.type) == "QueueDetection" ? "ManNumDetection" : "QueueDetection";
            Json::Value summary;
            EXPECT_TRUE(m_server->getSummary(
                stattest::parse(std::string(R"({"RuleName": ")") + c.type + R"(", "AreaID": )" +
                                std::to_string(c.area) + "}"),
                summary))
                << c.type;
            EXPECT_FALSE(m_server->getSummary(
                stattest::parse(R"({"RuleName": ")" + other + R"(", "AreaID": )" +
                                std::to_string(c.area) + "}"),
                summary))
                << c.type;
        }
        TearDown();
        SetUp();
    }

    // The counting line keeps area 1 and preset 0 against negative numbers.
    start(kSupported, R"([{"Type": "NumberStat", "PtzPresetId": -1, "Config": {"AreaID": -4}}])");
    auto* line = handler<CNumberStatTaskHandler>(1);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->areaId(), 1u);
    EXPECT_EQ(line->presetId(), 0u);
}

TEST_F(NumberStat_Handlers, countingLineEventsCarryTheDuplicatesWhereTheProductRemovesThem) {
    struct Case {
        bool removal;
    } const cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        start(c.removal ? R"({"VideoAnalyse": {"Support": true, "SupportedScene": ["NumberStat"]},
                             "NumberStatMult": [{"SupportedRules": [{"NumberStat":
                                 {"SupportDuplicateRemove": {"Enable": true}}}]}]})"
                        : kSupported,
              R"([{"Type": "NumberStat", "Config": {"AreaID": 1, "EnterThreshold": 5}}])");
        ResultBuilder r(++m_frame, kNow);
        r.event(1, 14);
        NumberStatCounts counts{};
        counts.entered = 5;
        counts.exited = 1;
        counts.enteredDup = 2;
        counts.exitedDup = 3;
        r.counts(0, counts);
        const Json::Value events = handle(r, 0);
        ASSERT_EQ(events.size(), 1u) << c.removal;
        const Json::Value& data = events[0]["Data"];
        EXPECT_EQ(data["Type"].asString(), "EnterOver");
        EXPECT_EQ(data["Number"].asUInt(), 4u);
        EXPECT_FALSE(data.isMember("PassedNumber"));
        EXPECT_EQ(data.isMember("EnteredDupNumber"), c.removal);
        if (c.removal) {
            EXPECT_EQ(data["EnteredDupNumber"].asUInt(), 2u);
            EXPECT_EQ(data["ExitedDupNumber"].asUInt(), 3u);
            EXPECT_EQ(data["EnteredNoDupNumber"].asUInt(), 3u);
            // More duplicates than people gives 0, not a wrapped count.
            EXPECT_EQ(data["ExitedNoDupNumber"].asUInt(), 0u);
        }
        TearDown();
        SetUp();
    }
}

// Detect type 0 reports a number that falls from above the threshold to it or below: a fall to
// exactly the threshold counts, a last number at the threshold was not above it.
TEST_F(NumberStat_Handlers, aFallingNumberIsJudgedFromAboveTheThreshold) {
    struct Case {
        int threshold;
        uint32_t first;
        int firstResults;
        uint32_t then;
        int thenResults;
        int events;
    } const cases[] = {
        // Judged 5, 6, 6, then 4 after 21 results of 4 people.
        {4, 6, 63, 4, 21, 1},
        // Judged 5, 6, then 0 at once: 6 was never above 6.
        {6, 6, 42, 0, 1, 0},
    };
    for (const Case& c : cases) {
        const std::string rules =
            R"([{"Type": "ManNumDetection", "Config": {"AreaID": 2, "DetectType": 0, "Threshold": )" +
            std::to_string(c.threshold) + "}}]";
        start(kSupported, rules.c_str());
        ASSERT_NE(handler<nstest::RecordingArea>(1), nullptr);
        int events = 0;
        for (int i = 0; i < c.firstResults; ++i) events += static_cast<int>(people(c.first).size());
        for (int i = 0; i < c.thenResults; ++i) events += static_cast<int>(people(c.then).size());
        EXPECT_EQ(events, c.events) << c.threshold;
        TearDown();
        SetUp();
    }
}

// A counting rule without "AreaID" and "PtzPresetId" counts on area 1 of preset 0, and its
// thresholds are judged there.
TEST_F(NumberStat_Handlers, aCountingRuleWithoutAreaOrPresetCountsOnAreaOneOfPresetZero) {
    start(kSupported, R"([{"Type": "NumberStat", "Config": {"EnterThreshold": 2}}])");
    const Json::Value events = count(3, 0);
    EXPECT_EQ(types(events), std::vector<std::string>{"EnterOver"});
    uint32_t counts[8] = {};
    m_server->getAreaSectionCounts(0, 1, counts);
    EXPECT_EQ(counts[0], 3u);
}
