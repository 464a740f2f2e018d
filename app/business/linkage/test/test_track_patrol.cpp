// The PTZ tracking helper and the patrol linkage on the stand-in adapter, with the analyser of
// a business as the patrol drives it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/analyser/Analyser.h"
#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/business/linkage/CrowdDistriMapLinkageStrategy.h"
#include "app/business/linkage/ILinkageStrategy.h"
#include "app/business/linkage/NormalLinkageStrategy.h"
#include "app/business/linkage/ObjectDetectLinkageStrategy.h"
#include "app/business/linkage/ZvopPatrol.h"
#include "app/business/linkage/ZvopTrack.h"
#include "app/business/linkage/test/LinkageTestEnv.h"
#include "app/framework/AnalyserAdapter.h"
#include "platform/components/StandInLinkage.h"

namespace {

using namespace Zorvan::Intelli;
using lktest::parse;

// ---- PTZ tracking helper -----------------------------------------------------------------

class Linkage_Track : public lktest::LinkageTest {};

TEST_F(Linkage_Track, boundingBoxesBecomeXYWidthHeight) {
    struct Case {
        const char* box;
        bool ok;
        int32_t x, y, w, h;
    } cases[] = {
        {"[100, 200, 300, 500]", true, 100, 200, 200, 300},
        {"[100, 200, 100, 500]", false, 0, 0, 0, 0},
        {"[100, 200, 101, 201]", true, 100, 200, 1, 1},
        {"[100, 500, 300, 200]", false, 0, 0, 0, 0},
        {"[100, 200, 300, 200]", false, 0, 0, 0, 0},
        {"null", false, 0, 0, 0, 0},
        {"[100, 200, 300]", false, 0, 0, 0, 0},
        {R"([100, 200, "300", 500])", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        Zorvan::AppIntelli::PtzTargetBounding out{};
        EXPECT_EQ(CZvopTrack::getTrackBoundingBox(parse(c.box), out), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(out.x, c.x);
        EXPECT_EQ(out.y, c.y);
        EXPECT_EQ(out.width, c.w);
        EXPECT_EQ(out.height, c.h);
    }
}

TEST_F(Linkage_Track, trackCommandsReachThePlatformWithTheirTimes) {
    camera("{}", "{}");
    CZvopTrack track(2);
    ASSERT_TRUE(track.hasHandle());
    TrackObjectRequest request;
    request.boundingBox = parse("[100, 200, 300, 500]");
    request.trackTimeOut = 30;
    request.staticTimeOut = 5;
    EXPECT_TRUE(track.trackTarget(request));
    auto lines = platformLines("PTZ_trackTarget");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["channel"].asInt(), 2);
    EXPECT_EQ(lines[0]["box"], parse("[100, 200, 200, 300]"));
    EXPECT_EQ(lines[0]["trackTimeOut"].asUInt(), 30u);
    EXPECT_EQ(lines[0]["staticTimeOut"].asUInt(), 5u);
    EXPECT_EQ(lines[0]["objectType"].asInt(), 0);

    // The object type of the request reaches the platform.
    request.objectType = 2;
    EXPECT_TRUE(track.trackTarget(request));
    lines = platformLines("PTZ_trackTarget");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]["objectType"].asInt(), 2);

    request.boundingBox = parse("[100, 200, 100, 500]");
    EXPECT_FALSE(track.trackTarget(request));
    EXPECT_EQ(platformLines("PTZ_trackTarget").size(), 2u);

    EXPECT_TRUE(
        track.trackTarget(parse(R"({"BoundingBox": [4096, 4096, 5000, 5000], "ObjectID": 3})")));
    lines = platformLines("PTZ_trackObject");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["target"]["ObjectID"].asInt(), 3);
    EXPECT_EQ(waitLines("headArrived", 1).size(), 1u);
}

TEST_F(Linkage_Track, aCommandThePlatformRefusesIsAFailure) {
    camera("{}", R"({"appAdapter": {"refuse": ["PTZ_trackTarget", "PTZ_trackObject"]}})");
    CZvopTrack track(2);
    ASSERT_TRUE(track.hasHandle());
    TrackObjectRequest request;
    request.boundingBox = parse("[100, 200, 300, 500]");
    EXPECT_FALSE(track.trackTarget(request));
    EXPECT_FALSE(track.trackTarget(parse(R"({"BoundingBox": [4096, 4096, 5000, 5000]})")));
}

TEST_F(Linkage_Track, goingAwayClosesTheHandle) {
    camera("{}", "{}");
    { CZvopTrack track(2); }
    const auto closes = platformLines("PTZ_close");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_TRUE(closes[0]["known"].asBool());
}

TEST_F(Linkage_Track, oneTrackerPerChannelAndNoneWithoutAHandle) {
    camera("{}", "{}");
    std::shared_ptr<CZvopTrack> first = CZvopTrack::instance(3);
    std::shared_ptr<CZvopTrack> second = CZvopTrack::instance(3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    size_t opens = 0;
    for (const Json::Value& l : platformLines("PTZ_open")) opens += l["channel"].asInt() == 3;
    EXPECT_LE(opens, 1u);

    camera("{}", R"({"appAdapter": {"refuse": ["PTZ_open"]}})");
    CZvopTrack refused(1);
    EXPECT_FALSE(refused.hasHandle());
    TrackObjectRequest request;
    request.boundingBox = parse("[100, 200, 300, 500]");
    EXPECT_FALSE(refused.trackTarget(request));
    EXPECT_FALSE(refused.trackTarget(parse(R"({"BoundingBox": [1, 2, 3, 4]})")));
    EXPECT_TRUE(platformLines("PTZ_trackTarget").empty());
    EXPECT_TRUE(platformLines("PTZ_trackObject").empty());
}

// Without the platform's application adapter nothing is opened and every command fails.
TEST_F(Linkage_Track, noAdapterNoHandle) {
    CZvopTrack alone(4);
    EXPECT_FALSE(alone.hasHandle());
    TrackObjectRequest request;
    request.boundingBox = parse("[100, 200, 300, 500]");
    EXPECT_FALSE(alone.trackTarget(request));
    EXPECT_FALSE(alone.trackTarget(parse(R"({"BoundingBox": [1, 2, 3, 4]})")));
}

// ---- patrol linkage ------------------------------------------------------------------------

// An analyser that records what the patrol asks of it.
class RecordingAnalyser : public CAnalyser {
public:
    RecordingAnalyser() : CAnalyser(990, true) {}
    bool setRuleConfig(uint32_t count, const VideoAnalyseRuleConfig* rules) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        calls.push_back("rules" + std::to_string(count));
        if (count > 0) std::memcpy(block, rules, sizeof block);
        return true;
    }
    bool startAnalyse() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        calls.push_back("start");
        return true;
    }
    bool stopAnalyse() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        calls.push_back("stop");
        return true;
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    uint8_t block[ruleBlockSize] = {};

private:
    std::mutex m_mutex;
    std::vector<std::string> calls;
};

// A business's analyser adapter holding that analyser.
class RecordingAdapter : public CAnalyserAdapter {
public:
    explicit RecordingAdapter(IAnalyser* analyser) : CAnalyserAdapter(0), m_analyser(analyser) {}
    ~RecordingAdapter() override = default;
    IAnalyser* getAnalyser() override {
        m_analyser->addRef();
        return m_analyser;
    }
    void releaseAnalyser(IAnalyser* analyser) override { analyser->release(); }
    bool canStart() override { return startable; }
    bool unsafeStop() override {
        ++unsafeStops;
        return true;
    }
    bool startable = true;
    int unsafeStops = 0;

private:
    IAnalyser* m_analyser;
};

struct Listener {
    std::mutex mutex;
    std::vector<int> heard;
    void on(int value) {
        std::lock_guard<std::mutex> lock(mutex);
        heard.push_back(value);
    }
    std::vector<int> take() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int> out;
        out.swap(heard);
        return out;
    }
};

const char kPatrolDefinition[] = R"({"Normal": {
    "CrossLineDetection": {"PatrolLinkage": {"Support": true}},
    "WanderDetection": {"PatrolLinkage": {"Support": false}},
    "Other": 1}})";

std::string patrolRule(unsigned id, const char* cls, const char* type, const char* linkage,
                       bool trackEnable = false) {
    return std::string(R"({"Id": )") + std::to_string(id) + R"(, "Class": ")" + cls +
           R"(", "Type": ")" + type + R"(", "Enable": true, "TrackEnable": )" +
           (trackEnable ? "true" : "false") + R"(, "Config": {"PatrolLinkage": )" + linkage + "}}";
}

const char kAutoScan5[] = R"({"Enable": true, "PatrolType": "AutoScan", "AutoScan": {"Index": 5}})";

class Linkage_Patrol : public lktest::LinkageTest {
protected:
    void SetUp() override {
        LinkageTest::SetUp();
        m_analyser = new RecordingAnalyser;
        m_adapter = new RecordingAdapter(m_analyser);
    }
    void TearDown() override {
        m_patrol.reset();
        m_adapter->release();
        m_analyser->release();
        LinkageTest::TearDown();
    }
    CZvopPatrol& patrol(const std::string& platform = "{}", unsigned channel = 0) {
        m_patrol.reset();
        camera(kPatrolDefinition, platform);
        m_patrol.reset(new CZvopPatrol(channel));
        return *m_patrol;
    }
    std::vector<Json::Value> requests() { return platformLines("PATROL_setLinkage"); }

    RecordingAnalyser* m_analyser = nullptr;
    RecordingAdapter* m_adapter = nullptr;
    std::unique_ptr<CZvopPatrol> m_patrol;
};

TEST_F(Linkage_Patrol, onePatrolObjectPerChannelBelowThirtyTwo) {
    camera("{}", "{}");
    CZvopPatrol* last = CZvopPatrol::instance(31);
    EXPECT_NE(last, nullptr);
    EXPECT_EQ(CZvopPatrol::instance(31), last);
    EXPECT_EQ(CZvopPatrol::instance(32), nullptr);
    // The platform's event callback answers 0 to an event it has nothing to do for.
    EXPECT_EQ(CZvopPatrol::zvopOnPatrolLinkageEvent(9, "", 0, last), 0);
}

TEST_F(Linkage_Patrol, onlyRulesThePlatformCanPatrolAreAccepted) {
    std::string disabledRule = patrolRule(1, "Normal", "CrossLineDetection", kAutoScan5);
    disabledRule.replace(disabledRule.find(R"("Enable": true)"), 14, R"("Enable": false)");
    struct Case {
        std::string rule;
        const char* platform;
        bool accepted;
    } cases[] = {
        {patrolRule(1, "Normal", "CrossLineDetection", kAutoScan5), "{}", true},
        {disabledRule, "{}", false},  // the rule itself is off
        {patrolRule(1, "Normal", "CrossLineDetection",
                    R"({"Enable": true, "PatrolType": "AutoScan", "AutoScan": {"Index": 6}})"),
         "{}", false},
        {patrolRule(1, "ObjectDetect", "CrossLineDetection", kAutoScan5), "{}", false},
        {patrolRule(1, "Normal", "WanderDetection", kAutoScan5), "{}", false},
        {patrolRule(1, "Normal", "CrossLineDetection",
                    R"({"Enable": false, "PatrolType": "AutoScan", "AutoScan": {"Index": 5}})"),
         "{}", false},
        {patrolRule(1, "Normal", "CrossLineDetection", kAutoScan5),
         R"({"appAdapter": {"patrolCaps": {"autoScan": false}}})", false},
        {patrolRule(1, "Normal", "CrossLineDetection",
                    R"({"Enable": true, "PatrolType": "Preset", "Preset": {"List": []}})"),
         "{}", false},
        {patrolRule(
             1, "Normal", "CrossLineDetection",
             R"({"Enable": true, "PatrolType": "Preset", "Preset": {"List": [{"Index": 2}]}})"),
         "{}", true},
        {patrolRule(
             1, "Normal", "CrossLineDetection",
             R"({"Enable": true, "PatrolType": "Preset", "Preset": {"List": [{"Index": 2}]}})"),
         R"({"appAdapter": {"patrolCaps": {"preset": false}}})", false},
        {patrolRule(1, "Normal", "CrossLineDetection", kAutoScan5),
         R"({"appAdapter": {"refuse": ["PATROL_getChnCaps"]}})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule + c.platform);
        CZvopPatrol& p = patrol(c.platform);
        p.initPatrolConfig(parse("[" + c.rule + "]"));
        EXPECT_EQ(p.isPatrolEnabled(), c.accepted);
        EXPECT_EQ(p.isEventAttached(), c.accepted);
    }
}

TEST_F(Linkage_Patrol, requestsCarryTheAutoScanOrThePresetList) {
    CZvopPatrol& p = patrol();
    p.initPatrolConfig(
        parse("[" + patrolRule(1, "Normal", "CrossLineDetection", kAutoScan5) + ", " +
              patrolRule(2, "Normal", "CrossLineDetection",
                         R"({"Enable": true, "PatrolType": "Preset", "Preset": {"List":
                                            [{"Index": 0}, {"Index": 3}, {"Index": 4, "StayTime": 20},
                                             {"Index": 5, "StayTime": 0}]}})") +
              ", " +
              patrolRule(3, "Normal", "CrossLineDetection",
                         R"({"Enable": true, "PatrolType": "Tour", "Tour": {}})") +
              "]"));
    p.startPatrolLinkage(1, nullptr, nullptr);
    p.startPatrolLinkage(2, nullptr, nullptr);
    p.startPatrolLinkage(7, nullptr, nullptr);  // no configuration: nothing
    p.startPatrolLinkage(3, nullptr, nullptr);  // a patrol type the platform has not: nothing
    auto r = requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0]["patrolType"].asInt(), 2);
    EXPECT_EQ(r[0]["scanIndex"].asInt(), 5);
    EXPECT_EQ(r[0]["arriveTimeout"].asInt(), 5);
    EXPECT_EQ(r[1]["patrolType"].asInt(), 1);
    EXPECT_EQ(r[1]["presets"], parse("[[3, 1], [4, 20], [5, 1]]"));
    EXPECT_EQ(r[1]["arriveTimeout"].asInt(), 5);
    EXPECT_TRUE(r[1]["accepted"].asBool());
}

TEST_F(Linkage_Patrol, aTrackingRuleAsksForTrackingOnlyWhereTheChannelCanTrack) {
    for (bool canTrack : {true, false}) {
        SCOPED_TRACE(canTrack);
        CZvopPatrol& p =
            patrol(canTrack ? "{}" : R"({"appAdapter": {"patrolCaps": {"track": false}}})");
        p.initPatrolConfig(
            parse("[" + patrolRule(1, "Normal", "CrossLineDetection", kAutoScan5, true) + "]"));
        p.startPatrolLinkage(1, nullptr, nullptr);
        auto r = requests();
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r.back()["trackEnable"].asInt(), canTrack ? 1 : 0);
    }
}

TEST_F(Linkage_Patrol, theLastConfigurationGoneDetachesThePlatformEvents) {
    CZvopPatrol& p = patrol();
    p.initPatrolConfig(parse("[" + patrolRule(1, "Normal", "CrossLineDetection", kAutoScan5) +
                             ", " + patrolRule(2, "Normal", "CrossLineDetection", kAutoScan5) +
                             "]"));
    EXPECT_EQ(platformLines("PATROL_attachEvent").size(), 1u);
    p.cleanPatrolConfigByRuleId(9);  // not there: only a warning
    p.cleanPatrolConfigByRuleId(1);
    EXPECT_TRUE(p.isEventAttached());
    p.cleanPatrolConfigByRuleId(2);
    EXPECT_FALSE(p.isEventAttached());
    EXPECT_FALSE(p.isPatrolEnabled());
    EXPECT_EQ(platformLines("PATROL_detachEvent").size(), 1u);
    p.stopPatrolLinkage();
    EXPECT_EQ(platformLines("PATROL_stopLinkage").size(), 1u);
}

TEST_F(Linkage_Patrol, aRefusedEventAttachIsTriedAgainWithTheNextConfiguration) {
    CZvopPatrol& p = patrol(R"({"appAdapter": {"refuse": ["PATROL_attachEvent"]}})");
    const Json::Value rules =
        parse("[" + patrolRule(1, "Normal", "CrossLineDetection", kAutoScan5) + "]");
    p.initPatrolConfig(rules);
    EXPECT_TRUE(p.isPatrolEnabled());
    EXPECT_FALSE(p.isEventAttached());
    p.initPatrolConfig(rules);
    EXPECT_EQ(platformLines("PATROL_attachEvent").size(), 2u);
    // Never attached: the last rule gone detaches nothing.
    p.cleanPatrolConfigByRuleId(1);
    EXPECT_TRUE(platformLines("PATROL_detachEvent").empty());
}

TEST_F(Linkage_Patrol, patrolEventsStopAndRestartTheAnalysis) {
    CZvopPatrol& p = patrol();
    Listener listener;
    CZvopPatrol::PatrolProc proc(&Listener::on, &listener);
    p.attach(proc);
    p.attach(proc);  // attached already: a warning
    p.initPatrolConfig(
        parse("[" + patrolRule(1, "Normal", "CrossLineDetection", kAutoScan5) + "]"));

    // Before any patrol started the analyser operations do nothing; types 1, 2 and 5 still tell.
    for (unsigned type : {1u, 2u, 5u, 4u})
        ASSERT_TRUE(kv::platform::sendPatrolEvent(0, type, "{}"));
    EXPECT_EQ(listener.take(), (std::vector<int>{1, 2, 2}));
    EXPECT_TRUE(m_analyser->take().empty());

    p.startPatrolLinkage(1, m_adapter, nullptr);
    EXPECT_EQ(m_adapter->unsafeStops, 1);

    struct Step {
        unsigned type;
        const char* text;
        std::vector<std::string> calls;
        std::vector<int> heard;
    } steps[] = {
        {2, "", {"stop"}, {2}},
        {1,
         R"({"enable": true, "smartMotionType": 3, "level": 3, "featureDisable": true})",
         {"rules1", "start"},
         {1}},
        {1, R"({"other": 1})", {"rules0", "start"}, {1}},
        {1, "not json", {"rules0", "start"}, {1}},
        {3, R"({"enable": true, "level": 2})", {"rules1", "start"}, {}},
        {3, R"({"enable": false})", {}, {}},
        {4, "", {"stop"}, {}},
        {5, "", {}, {2}},
        {9, "", {}, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.type);
        SCOPED_TRACE(s.text);
        ASSERT_TRUE(kv::platform::sendPatrolEvent(0, s.type, s.text));
        EXPECT_EQ(m_analyser->take(), s.calls);
        EXPECT_EQ(listener.take(), s.heard);
        if (s.type == 1 && std::strstr(s.text, "smartMotionType") != nullptr) {
            EXPECT_EQ(m_analyser->block[1], 1);
            EXPECT_EQ(m_analyser->block[2], smartMotionRuleType);
            EXPECT_EQ(m_analyser->block[88], 8);
            EXPECT_EQ(m_analyser->block[89], 1);
            EXPECT_EQ(m_analyser->block[90], 0);
        }
        if (s.type == 3 && !s.calls.empty()) {
            EXPECT_EQ(m_analyser->block[88], 5);
            EXPECT_EQ(m_analyser->block[90], 1);
        }
    }

    // An analyser that cannot start is left alone.
    m_adapter->startable = false;
    ASSERT_TRUE(kv::platform::sendPatrolEvent(0, 1, R"({"enable": true})"));
    EXPECT_TRUE(m_analyser->take().empty());
    EXPECT_EQ(listener.take(), (std::vector<int>{1}));

    p.detach(proc);
    ASSERT_TRUE(kv::platform::sendPatrolEvent(0, 5, ""));
    EXPECT_TRUE(listener.take().empty());
}

TEST_F(Linkage_Patrol, theScenariosEventsFollowAnAcceptedPatrolAndTrackingKeepsTheAnalysis) {
    CZvopPatrol& p = patrol(R"({"appAdapter": {"patrolEvents": [{"afterMs": 10, "type": 2},
                               {"afterMs": 30, "type": 1, "doc": {"enable": true}}]}})");
    p.initPatrolConfig(
        parse("[" + patrolRule(1, "Normal", "CrossLineDetection", kAutoScan5, true) + "]"));
    p.startPatrolLinkage(1, m_adapter, nullptr);
    EXPECT_EQ(m_adapter->unsafeStops, 0);  // the rule tracks: the analysis keeps running
    auto r = requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]["trackEnable"].asInt(), 1);
    ASSERT_TRUE(kv::platform::waitLinkageIdle(3000));
    EXPECT_EQ(m_analyser->take(), (std::vector<std::string>{"stop", "rules1", "start"}));

    // A refused patrol changes nothing.
    CZvopPatrol& refused = patrol(R"({"appAdapter": {"refuse": ["PATROL_setLinkage"]}})");
    refused.initPatrolConfig(
        parse("[" + patrolRule(1, "Normal", "CrossLineDetection", kAutoScan5) + "]"));
    refused.startPatrolLinkage(1, m_adapter, nullptr);
    EXPECT_EQ(m_adapter->unsafeStops, 0);
}

// ---- platform callbacks ------------------------------------------------------------------

// A result or an event that reaches a callback without its owner is dropped with 0.
TEST(Linkage_Callbacks, aResultOrEventWithoutItsOwnerIsDropped) {
    Zorvan::AppIntelli::TrackResult result{};
    result.size = sizeof result;
    result.state = Zorvan::AppIntelli::trackStateEnd;
    result.objectId = 5;
    for (auto proc : {&CNormalLinkageStrategy::zvopInterTrackOnResult,
                      &CCrowdDistriMapLinkageStrategy::zvopInterCrowdDistriMapLocateOnResult,
                      &CObjectDetectLinkageStrategy::zvopInterLocateOnResult})
        EXPECT_EQ(proc(nullptr, &result, nullptr), 0);
    const std::string text = R"({"enable": true})";
    EXPECT_EQ(CZvopPatrol::zvopOnPatrolLinkageEvent(1, text.data(),
                                                    static_cast<unsigned>(text.size()), nullptr),
              0);
}

}  // namespace
