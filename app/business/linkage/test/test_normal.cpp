// The strategy base and the normal linkage strategy on the stand-in adapter and simulated heads:
// global settings, locate, track start, continue, relay and end, the idle time and the timers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "app/business/linkage/NormalLinkageStrategy.h"
#include "app/business/linkage/ObjectInfo.h"
#include "app/business/linkage/test/LinkageTestEnv.h"
#include "platform/components/StandInLinkage.h"
#include "shared/base/ScopedLogLevel.h"
#include "shared/base/Time.h"
#include "shared/base/TimerManager.h"
#include "shared/base/test/Capture.h"

namespace {

using namespace Zorvan::Intelli;
using lktest::CResult;
using lktest::parse;

// The base's settings as the tests read them.
struct StrategyView : ILinkageStrategy {
    // The view overrides nothing and is still created on its own, so the base class must stay free
    // of pure virtual methods. Its readers expose the base's protected settings, which lets the
    // tests check what setLinkGlobalCfg stored without starting a track.
    StrategyView() : ILinkageStrategy(0, 0) {}
    bool relay() const { return m_relayTrackEnable; }
    unsigned idle() const { return m_trackIdleTime; }
    unsigned autoMin() const { return m_autoTrackTimeMin; }
    unsigned autoMax() const { return m_autoTrackTimeMax; }
    bool priority() const { return m_priorityNewTargetEnable; }
    unsigned priorityMin() const { return m_priorityMinDuration; }
    // Moving the stored start time back spares the tests real waiting. With 5100 the last track
    // looks 5.1 seconds old. The subtraction is unsigned, so ms must stay below the current time
    // in milliseconds.
    void lastTrackAgo(uint64_t ms) {
        m_lastTrackTime = Zorvan::Infra::getCurrentMilliSecond() - ms;
    }
};

// The normal strategy with the time of its last track start set by the test.
struct NormalView : CNormalLinkageStrategy {
    NormalView() : CNormalLinkageStrategy(0, 0) {}
    // This repeats the helper of StrategyView because the tests that use it need real tracks, and
    // so an object of the derived strategy.
    void lastTrackAgo(uint64_t ms) {
        m_lastTrackTime = Zorvan::Infra::getCurrentMilliSecond() - ms;
    }
};

// The box is passed as JSON text and inserted without quotes, so it arrives as an array of
// numbers. Its coordinates run to 8192, while commands and tracking packets use 1024. The strategy
// divides by 8, which turns 800 into 100.
Json::Value alarm(const char* code, unsigned id, const char* type, const char* box) {
    return parse(std::string(R"({"EventList": [{"Code": ")") + code +
                 R"(", "Data": {"Object": {"ObjectType": ")" + type + R"(", "ObjectID": )" +
                 std::to_string(id) + R"(, "BoundingBox": )" + box + "}}}]}");
}

class Linkage_Normal : public lktest::LinkageTest {
protected:
    // The base set-up runs first and the definition is installed on top of it. A test that needs
    // another definition calls camera() again before it creates its strategy.
    void SetUp() override {
        LinkageTest::SetUp();
        camera(lktest::groupDefinition(R"([{"Class": "Normal", "SupportRelayTrack": true}])"),
               "{}");
    }
    // The strategy is made directly, without a manager, so no configuration reaches it except what
    // a test hands over. Later changes are simulated by calling setLinkGlobalCfg again on the same
    // object.
    std::unique_ptr<CNormalLinkageStrategy> strategy(const char* global) {
        std::unique_ptr<CNormalLinkageStrategy> s(new CNormalLinkageStrategy(0, 0));
        s->setLinkGlobalCfg(parse(global));
        return s;
    }
    // A track of human 5 started from an alarm.
    void start(CNormalLinkageStrategy& s, unsigned id = 5,
               const char* code = "CrossLineDetection") {
        // The packet holds the same object id as the alarm, with the box already on the 1024
        // scale. The object type is 1, a human, to match the type named in the alarm.
        CResult result({{id, 1, {100, 100, 200, 200}}}, 0);
        s.onIntelliData(alarm(code, id, "Human", "[800, 800, 1600, 1600]"), result.packet());
    }
    // A null Json value with a packet makes this a tracking frame and not an alarm. An empty
    // object list is a valid frame in which the target is not seen.
    void track(CNormalLinkageStrategy& s, const std::vector<lktest::ObjectSpec>& objects) {
        CResult result(objects, 1);
        s.onIntelliData(Json::Value(), result.packet());
    }
    // The recorded lines pile up over a whole test, also across several strategies. Tests
    // therefore compare with a count taken earlier, or add up the commands from the start.
    std::vector<Json::Value> actions() {
        std::vector<Json::Value> out;
        for (const Json::Value& l : platformLines("interTrackAction")) out.push_back(l["command"]);
        return out;
    }
};

TEST_F(Linkage_Normal, globalSettingsFollowTheCapabilities) {
    // Activity normally needs both "Enable" and "AutoTrack", but with "HideAutoTrack" the first is
    // enough. Relay has two sources: without the "TrackingMode" capability "EnableRelayTrack"
    // decides, and with it the mode alone does. That is why the sixth case, which has the
    // capability but no mode, ends with relay off.
    struct Case {
        const char* caps;
        const char* cfg;
        bool active, relay;
        // "AutoTrackTime" gives these limits unless the product supports "TrackingDurationLimit",
        // which then takes over completely. [10, 30] with a disabled limit gives 0 and 0, and with
        // an enabled limit of [4, 20] it gives 4 and 20. A list with one number is not taken, so
        // [7] leaves 0 and 0.
        unsigned autoMin, autoMax;
        bool priority;
        // The minimum starts at 5. A configured 8 replaces it, while -1 is refused and leaves the
        // 5 in place, even though the same entry turns priority on.
        unsigned priorityMin;
    } cases[] = {
        {"{}", R"({"Enable": true, "AutoTrack": false, "AutoTrackTime": [3, 9]})", false, false, 3,
         9, false, 5},
        {R"({"HideAutoTrack": true})", R"({"Enable": true, "AutoTrack": false})", true, false, 0, 0,
         false, 5},
        {"{}", R"({"Enable": false, "AutoTrack": true, "EnableRelayTrack": true})", false, true, 0,
         0, false, 5},
        {R"({"TrackingMode": {"Support": true}})",
         R"({"Enable": true, "AutoTrack": true, "EnableRelayTrack": true, "TrackingMode": "LinkageTracking"})",
         true, false, 0, 0, false, 5},
        {R"({"TrackingMode": {"Support": true}})",
         R"({"Enable": true, "TrackingMode": "RelayTracking"})", false, true, 0, 0, false, 5},
        {R"({"TrackingMode": {"Support": true}})",
         R"({"Enable": true, "AutoTrack": true, "EnableRelayTrack": true})", true, false, 0, 0,
         false, 5},
        {"{}", R"({"AutoTrackTime": [7]})", false, false, 0, 0, false, 5},
        {R"({"TrackingDurationLimit": {"Support": true}})",
         R"({"AutoTrackTime": [10, 30], "TrackingDurationLimit": {"Enable": false, "Duration": [0, 20]}})",
         false, false, 0, 0, false, 5},
        {R"({"TrackingDurationLimit": {"Support": true}})",
         R"({"AutoTrackTime": [10, 30], "TrackingDurationLimit": {"Enable": true, "Duration": [4, 20]}})",
         false, false, 4, 20, false, 5},
        // Without the capability the limit is not read.
        {"{}",
         R"({"AutoTrackTime": [10, 30], "TrackingDurationLimit": {"Enable": true, "Duration": [4, 20]}})",
         false, false, 10, 30, false, 5},
        {"{}", R"({"PriorityNewTarget": {"Enable": true, "MinDuration": -1}})", false, false, 0, 0,
         true, 5},
        {"{}", R"({"PriorityNewTarget": {"Enable": true, "MinDuration": 8}})", false, false, 0, 0,
         true, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.caps) + " " + c.cfg);
        // The capabilities go into the second document and must be in place before the settings
        // are applied, because they decide which keys are read.
        camera("{}", std::string(R"({"productDefinition": {"MasterSlaveGroup": )") + c.caps + "}}");
        StrategyView view;
        view.setLinkGlobalCfg(parse(c.cfg));
        EXPECT_EQ(view.isActive(), c.active);
        EXPECT_EQ(view.relay(), c.relay);
        EXPECT_EQ(view.autoMin(), c.autoMin);
        EXPECT_EQ(view.autoMax(), c.autoMax);
        EXPECT_EQ(view.priority(), c.priority);
        EXPECT_EQ(view.priorityMin(), c.priorityMin);
    }
}

// Each setting read again: the priority of new targets starts from its defaults, the others keep
// what they had when the new entry leaves them out or gives them in a form not taken.
TEST_F(Linkage_Normal, aLaterGlobalEntryKeepsOrResetsEachSetting) {
    struct Step {
        const char* cfg;
        // The idle time accepts zero but neither -1 nor the string "9", which both leave the 7 of
        // the first step. The time limits need at least two numbers: [7] keeps 3 and 9, while [1,
        // 2, 3] is taken as 1 and 2 and its third number is ignored.
        unsigned idle, autoMin, autoMax;
        bool priority;
        // Priority falls back to off and 5 seconds with every new entry before the entry is read.
        // The second step, which does not mention it, therefore loses the 8 seconds of the first,
        // and "Enable": "no" is not a boolean and leaves it off.
        unsigned priorityMin;
    } steps[] = {
        {R"({"TrackIdleTime": 7, "AutoTrackTime": [3, 9],
             "PriorityNewTarget": {"Enable": true, "MinDuration": 8}})",
         7, 3, 9, true, 8},
        {R"({"TrackIdleTime": -1, "AutoTrackTime": [7]})", 7, 3, 9, false, 5},
        {R"({"PriorityNewTarget": {"Enable": true, "MinDuration": 2}})", 7, 3, 9, true, 2},
        {R"({"TrackIdleTime": "9", "PriorityNewTarget": {"Enable": "no"}})", 7, 3, 9, false, 5},
        {R"({"TrackIdleTime": 0, "AutoTrackTime": [1, 2, 3]})", 0, 1, 2, false, 5},
    };
    // One view goes through the steps in order, because the expected values of a step depend on
    // what the earlier ones left behind. A new view for each step would test the defaults instead.
    StrategyView view;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.cfg);
        view.setLinkGlobalCfg(parse(step.cfg));
        EXPECT_EQ(view.idle(), step.idle);
        EXPECT_EQ(view.autoMin(), step.autoMin);
        EXPECT_EQ(view.autoMax(), step.autoMax);
        EXPECT_EQ(view.priority(), step.priority);
        EXPECT_EQ(view.priorityMin(), step.priorityMin);
    }
}

TEST_F(Linkage_Normal, priorityAllowsANewTargetOnlyAfterTheMinimumDuration) {
    StrategyView view;
    view.lastTrackAgo(60000);
    // A minute has passed since the last track, far more than the minimum, so the refusal can only
    // come from the switch.
    EXPECT_FALSE(view.allowPriorityNewTarget());  // priority off
    view.setLinkGlobalCfg(parse(R"({"PriorityNewTarget": {"Enable": true, "MinDuration": 5}})"));
    // "MinDuration" is in seconds and the stored time in milliseconds, so the border lies at 5000.
    // The two probes stay 100 ms to either side of it, which leaves some room for the time the
    // test itself takes.
    view.lastTrackAgo(4900);
    EXPECT_FALSE(view.allowPriorityNewTarget());
    view.lastTrackAgo(5100);
    EXPECT_TRUE(view.allowPriorityNewTarget());
}

TEST_F(Linkage_Normal, aLocateAlarmPointsTheSlaveAtTheTarget) {
    auto s = strategy(R"({"Enable": true, "AutoTrack": true, "TrackZoomScale": 40,
                          "AutoTrackTime": [5, 20]})");
    Json::Value data = alarm("CrossLineDetection", 5, "Human", "[4096, 4096, 6144, 6144]");
    data["TrackType"] = "Locate";
    // A locate takes its target from the alarm alone, which is why it works with a null packet. A
    // track in these tests comes with one.
    s->onIntelliData(data, nullptr);
    auto locates = platformLines("interTrackLocate");
    ASSERT_EQ(locates.size(), 1u);
    EXPECT_EQ(locates[0]["action"].asInt(), 4);
    EXPECT_EQ(locates[0]["objectId"].asUInt(), 5u);
    // 4096 and 6144 on the 8192 scale are divided by 8 and become 512 and 768.
    EXPECT_EQ(locates[0]["rect"], parse("[512, 512, 768, 768]"));
    EXPECT_EQ(locates[0]["master"].asInt(), 0);
    EXPECT_EQ(locates[0]["slave"].asInt(), 1);
    EXPECT_EQ(locates[0]["minTrackTime"].asInt(), 5);
    EXPECT_EQ(locates[0]["maxTrackTime"].asInt(), 5);  // a locate carries the minimum twice
    EXPECT_TRUE(locates[0]["accepted"].asBool());
    // The simulated head moves on its own time, so the arrival has to be waited for. The locate
    // line above is already there when onIntelliData returns.
    auto arrived = waitLines("headArrived", 1);
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0]["channel"].asInt(), 1);
    // A locate moves the head once and leaves no track behind, so the strategy stays free for the
    // next alarm.
    EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackIdle);

    // An alarm of a code the strategy does not follow locates nothing.
    data = alarm("FaceDetection", 5, "Human", "[4096, 4096, 6144, 6144]");
    data["TrackType"] = "Locate";
    s->onIntelliData(data, nullptr);
    EXPECT_EQ(platformLines("interTrackLocate").size(), 1u);
}

TEST_F(Linkage_Normal, aTrackStartsContinuesAndEndsAfterElevenLostFrames) {
    auto s = strategy(R"({"Enable": true, "AutoTrack": true, "TrackIdleTime": 7,
                          "AutoTrackTime": [0, 30], "TrackZoomScale": 40})");
    start(*s);
    ASSERT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackRunning);
    auto a = actions();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0]["Action"].asInt(), 1);
    EXPECT_EQ(a[0]["Id"].asUInt(), 5u);
    EXPECT_EQ(a[0]["Rect"], parse("[100, 100, 200, 200]"));
    EXPECT_EQ(a[0]["SrcChn"].asInt(), 0);
    EXPECT_EQ(a[0]["DstChn"].asInt(), 1);
    EXPECT_EQ(a[0]["ScreenRatio"].asInt(), 40);
    EXPECT_EQ(a[0]["IdleTime"].asUInt(), 7u);
    EXPECT_EQ(a[0]["MinTrackTime"].asUInt(), 0u);
    EXPECT_EQ(a[0]["MaxTrackTime"].asUInt(), 0u);  // the minimum: the timer ends at 30 s
    // With relay off the command carries one item, type 29, which describes the target. Relay adds
    // a second item to the start command, as the picture edge test shows.
    EXPECT_EQ(a[0]["IntelliNum"].asInt(), 1);
    EXPECT_EQ(a[0]["Intellis"][0]["Type"].asInt(), 29);
    EXPECT_EQ(a[0]["Intellis"][0]["Param"]["ObjectDetect"]["Type"].asString(), "Human");
    EXPECT_TRUE(s->isTrackTimerStarted());

    // A frame that contains the target turns into a command with action 3 and the new box. Action
    // 1 starts a track and action 2 stops it.
    track(*s, {{5, 1, {300, 300, 400, 400}}});
    a = actions();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[1]["Action"].asInt(), 3);
    EXPECT_EQ(a[1]["Rect"], parse("[300, 300, 400, 400]"));

    // Lost frames count over the whole track: ten, the target again, then one more.
    for (int i = 0; i < 10; ++i) track(*s, {{9, 1, {300, 300, 400, 400}}});
    // The ten frames held object 9 and not the target, so nothing was sent for them. They still
    // count as lost.
    EXPECT_EQ(actions().size(), 2u);
    // Seeing the target again sends a continue command but does not clear the count. The empty
    // frame that follows is therefore the eleventh lost one and ends the track.
    track(*s, {{5, 1, {310, 300, 410, 400}}});
    EXPECT_EQ(actions().size(), 3u);
    track(*s, {});
    a = actions();
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[3]["Action"].asInt(), 2);
    // The last frame had no target, so the stop command carries the last known box, the one from
    // the frame before it.
    EXPECT_EQ(a[3]["Rect"], parse("[310, 300, 410, 400]"));
    EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackIdle);
    EXPECT_FALSE(s->isTrackTimerStarted());

    // The platform's end of a track starts the idle time: no new track until it is over.
    Zorvan::AppIntelli::TrackResult end{};
    end.state = Zorvan::AppIntelli::trackStateEnd;
    end.objectId = 5;
    // The track has already ended on the strategy's side, and the platform's own end report comes
    // after it. This report, not the stop command, starts the 7 seconds of idle time that make the
    // alarm for object 6 go unanswered.
    ASSERT_TRUE(kv::platform::sendTrackResult(0, end));
    EXPECT_TRUE(s->isTrackIdleTimerStarted());
    start(*s, 6);
    EXPECT_EQ(actions().size(), 4u);
    EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackIdle);
}

TEST_F(Linkage_Normal, aTargetAtThePictureEdgeIsRelayedWhenRelayIsOn) {
    // A margin of 19 or less on any side is the edge; 20 on every side is inside.
    struct Case {
        int32_t box[4];
        // This is the type in the tracking frame. Each track starts as a human, type 1, and the
        // relay takes its object type from the frame that triggers it, so type 2 is relayed as
        // "Vehicle".
        uint8_t type;
        bool relayed;
        const char* blockType;
    } cases[] = {
        {{19, 300, 400, 400}, 1, true, "Human"},   {{20, 300, 400, 400}, 1, false, nullptr},
        {{19, 300, 400, 400}, 2, true, "Vehicle"}, {{19, 300, 400, 400}, 17, true, "Unknown"},
        {{19, 300, 400, 400}, 8, false, nullptr},  // an animal cannot be relayed: the track ends
        {{100, 19, 400, 400}, 1, true, "Human"},   {{100, 300, 1005, 400}, 1, true, "Human"},
        {{100, 300, 400, 1005}, 1, true, "Human"}, {{20, 20, 1004, 1004}, 1, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.box[0] << " " << c.box[1] << " " << c.box[2] << " " << c.box[3]);
        SCOPED_TRACE(c.type);
        // Left and top margins are the coordinates themselves, right and bottom margins are
        // measured from 1024. So 1005 leaves 19 and is at the edge, while 1004 leaves 20 and is
        // inside. The value is worked out apart from "relayed" because the animal at the edge is
        // neither relayed nor inside, and its track is stopped.
        const bool inside =
            c.box[0] > 19 && c.box[1] > 19 && 1024 - c.box[2] > 19 && 1024 - c.box[3] > 19;
        kv::platform::resetStandInLinkage();
        auto s = strategy(
            R"({"Enable": true, "AutoTrack": true, "EnableRelayTrack": true, "AutoTrackTime": [5, 20]})");
        // Both counts are taken before the track starts, since the lines of earlier cases are
        // still in the list.
        const size_t before = actions().size(),
                     locatesBefore = platformLines("interTrackLocate").size();
        start(*s);
        auto a = actions();
        ASSERT_EQ(a.size(), before + 1);
        // With relay on, the start command carries two items and the relay item, type 87, comes
        // first. The continue command of an inside target has one item again.
        EXPECT_EQ(a.back()["IntelliNum"].asInt(), 2);
        EXPECT_EQ(a.back()["Intellis"][0]["Type"].asInt(), 87);
        track(*s, {{5, c.type, {c.box[0], c.box[1], c.box[2], c.box[3]}}});
        auto locates = platformLines("interTrackLocate");
        if (c.relayed) {
            ASSERT_EQ(locates.size(), locatesBefore + 1);
            EXPECT_EQ(locates.back()["action"].asInt(), 3);
            EXPECT_EQ(locates.back()["minTrackTime"].asInt(), 5);  // a relay carries both times
            EXPECT_EQ(locates.back()["maxTrackTime"].asInt(), 20);
            EXPECT_EQ(locates.back()["blocks"][0]["function"].asInt(), 87);
            EXPECT_EQ(locates.back()["blocks"][0]["enable"].asInt(), 1);
            EXPECT_EQ(locates.back()["blocks"][0]["objectType"].asString(), c.blockType);
            EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackRelay);
            // The platform ends the relay.
            Zorvan::AppIntelli::TrackResult end{};
            // The strategy leaves the relay status when the platform reports the relay's end.
            // Until then the slave is still occupied with it.
            end.state = Zorvan::AppIntelli::trackStateRelayEnd;
            ASSERT_TRUE(kv::platform::sendTrackResult(0, end));
            EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackIdle);
        } else if (inside) {
            EXPECT_EQ(locates.size(), locatesBefore);
            EXPECT_EQ(actions().back()["Action"].asInt(), 3);
            EXPECT_EQ(actions().back()["IntelliNum"].asInt(), 1);  // the relay item: start only
            EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackRunning);
        } else {
            EXPECT_EQ(locates.size(), locatesBefore);
            EXPECT_EQ(actions().back()["Action"].asInt(), 2);
            EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackIdle);
        }
    }
}

namespace {

// The timer manager's time and the latest due time of the timers of a name, from its table.
bool timerTable(const char* name, unsigned long& elapsed, unsigned long& latestNext) {
    // The table is written to the log at info level, so the level is raised for the time of the
    // capture and put back when the function returns.
    const kv::test::ScopedLogLevel shown(Zorvan::Infra::logLevelInfo);
    const std::string table =
        kv::test::captured([] { Zorvan::Infra::CTimerManager::instance()->dumpTimers(); });
    const size_t head = table.find("Timers: ( ");
    // The elapsed time comes from the table's heading and is stored before any timer is searched.
    // A caller can therefore use it even when the function returns false because no timer of that
    // name exists.
    if (head == std::string::npos ||
        std::sscanf(table.c_str() + head, "Timers: ( %lu", &elapsed) != 1)
        return false;
    latestNext = 0;
    bool found = false;
    // The space after the name keeps a longer timer name that begins with the same letters from
    // matching.
    const std::string key = std::string(name) + " ";
    // The search goes on after each match because a name can occur more than once. The latest due
    // time is kept, so a timer restarted just now is not hidden behind an older one of the same
    // name.
    for (size_t at = table.find(key); at != std::string::npos; at = table.find(key, at + 1)) {
        unsigned long next = 0;
        if (std::sscanf(table.c_str() + at + key.size(), "%lu", &next) != 1) continue;
        found = true;
        if (next > latestNext) latestNext = next;
    }
    return found;
}

}  // namespace

// A result callback without a result record changes nothing of the running track.
TEST_F(Linkage_Normal, aResultWithoutItsRecordIsIgnored) {
    auto s = strategy(R"({"Enable": true, "AutoTrack": true})");
    start(*s);
    ASSERT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackRunning);
    // The owner is valid here and the result is null, the reverse of the callback tests without an
    // owner. The call must answer 0 and leave the track running.
    EXPECT_EQ(CNormalLinkageStrategy::zvopInterTrackOnResult(nullptr, nullptr, s.get()), 0);
    EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackRunning);
    s->stop();
}

// A relay waits fifteen seconds for the platform's first result before it is given up.
TEST_F(Linkage_Normal, aRelayWaitsFifteenSecondsForItsFirstResult) {
    kv::platform::resetStandInLinkage();
    auto s = strategy(R"({"Enable": true, "AutoTrack": true, "EnableRelayTrack": true})");
    start(*s);
    unsigned long before = 0, unused = 0;
    // The return value is ignored on purpose: only the clock is wanted, and there need not be a
    // relay timer yet. The check that follows makes sure the clock was really read.
    timerTable("TrackOutTimer", before, unused);
    ASSERT_GT(before, 0u);
    track(*s, {{5, 1, {19, 300, 400, 400}}});
    ASSERT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackRelay);
    unsigned long now = 0, next = 0;
    ASSERT_TRUE(timerTable("TrackOutTimer", now, next));
    // The clock was read before the relay began, so a timer of 15 seconds must be due at least
    // 15000 ms after that reading. Time lost in between can only push the due time further out.
    EXPECT_GE(next, before + 15000);
    s->stop();
}

// The platform's track results: a relay's end ends only a relay, an end for a locate that could
// not be unlocked holds new tracks off for the unlock time, and a running relay's result gives it
// fifteen seconds more.
TEST_F(Linkage_Normal, trackResultsEndRelaysHoldOffAndKeepRelaysAlive) {
    using Zorvan::AppIntelli::TrackResult;
    kv::platform::resetStandInLinkage();
    auto s = strategy(
        R"({"Enable": true, "AutoTrack": true, "EnableRelayTrack": true, "TrackIdleTime": 15,
            "LocateUnlockTime": 40})");
    start(*s);
    ASSERT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackRunning);
    TrackResult relayEnd{};
    relayEnd.state = Zorvan::AppIntelli::trackStateRelayEnd;
    // The report reaches the strategy but is meant for a relay. An ordinary track has to survive
    // it, or a late report from an earlier relay would cut off a new track.
    ASSERT_TRUE(kv::platform::sendTrackResult(0, relayEnd));
    EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackRunning) << "not a relay";

    // a relay, then the platform says it runs: its time-out starts again from now
    track(*s, {{5, 1, {19, 300, 400, 400}}});
    ASSERT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackRelay);
    // The pause lets the timers' clock move on after the relay has started. The due time set at
    // that start is then less than 15000 ms ahead of the new reading, so the check below can only
    // pass if the running report restarted the timer.
    Zorvan::Infra::CThread::sleep(50);
    unsigned long now = 0, next = 0;
    ASSERT_TRUE(timerTable("TrackOutTimer", now, next));
    const unsigned long before = now;  // the timers' clock, which a restart counts from
    TrackResult running{};
    running.state = Zorvan::AppIntelli::trackStateRunning;
    ASSERT_TRUE(kv::platform::sendTrackResult(0, running));
    ASSERT_TRUE(timerTable("TrackOutTimer", now, next));
    EXPECT_GE(next, before + 15000);
    EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackRelay);

    // Reason 1 holds off for "LocateUnlockTime", 40 seconds here. Reasons 0 and 2 use the ordinary
    // "TrackIdleTime" of 15 seconds.
    const struct {
        int reason;
        unsigned long seconds;
    } kEnds[] = {{1, 40}, {0, 15}, {2, 15}};
    for (const auto& e : kEnds) {
        TrackResult end{};
        end.state = Zorvan::AppIntelli::trackStateEnd;
        end.abnormalReason = e.reason;
        // The first report ends the relay. The later ones arrive while the strategy is already
        // idle and still have to start the idle timer.
        ASSERT_TRUE(kv::platform::sendTrackResult(0, end));
        EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackIdle);
        ASSERT_TRUE(timerTable("TrackIdleTimer", now, next)) << e.reason;
        // The due time must fall in the last five seconds of the expected span: 35 to 40 seconds
        // for reason 1 and 10 to 15 for the others. The two windows do not overlap, so the wrong
        // setting cannot pass. As timerTable reports the latest timer, a 40 second one left from
        // the first pass would fail the second.
        EXPECT_GT(next, now + (e.seconds - 5) * 1000) << e.reason;
        EXPECT_LE(next, now + e.seconds * 1000) << e.reason;
        s->stop();
    }
}

TEST_F(Linkage_Normal, aSmartMotionTrackGivesWayToARuleAlarmButNotTheReverse) {
    auto s = strategy(R"({"Enable": true, "AutoTrack": true})");
    CResult result({{8, 1, {100, 100, 200, 200}}}, 0);
    // Smart motion alarms have their own layout: a list under "object", the box in "Rect", and an
    // id key that depends on the code. The spelling "HumamID" is the key the strategy reads, so it
    // must not be changed here.
    s->onIntelliData(parse(R"({"EventList": [{"Code": "SmartMotionHuman",
        "Data": {"object": [{"Rect": [800, 800, 1600, 1600], "HumamID": 8}]}}]})"),
                     result.packet());
    auto info = s->getMainSubLinkageInfo(1);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->ruleType, smartMotionRuleType);
    EXPECT_EQ(info->objectType, 1);
    EXPECT_EQ(info->objectId, 8u);

    start(*s, 5);  // a cross-line alarm replaces the smart-motion track
    auto a = actions();
    // The three commands are the start for object 8, its stop and the start for object 5. The old
    // track is stopped before the new one begins, because both use the same slave.
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[1]["Action"].asInt(), 2);
    EXPECT_EQ(a[2]["Action"].asInt(), 1);
    EXPECT_EQ(a[2]["Id"].asUInt(), 5u);

    s->onIntelliData(parse(R"({"EventList": [{"Code": "SmartMotionVehicle",
        "Data": {"object": [{"Rect": [0, 0, 80, 80], "VehicleID": 9}]}}]})"),
                     result.packet());
    // A rule alarm displaces a smart motion track even with priority off. Between two rule alarms
    // priority decides, so object 6 is turned away and the record still names object 5.
    start(*s, 6);  // same rule type, priority off: ignored
    EXPECT_EQ(actions().size(), 3u);
    EXPECT_EQ(s->getMainSubLinkageInfo(1)->objectId, 5u);
}

TEST_F(Linkage_Normal, withPriorityANewTargetWaitsAndIsNeverTheSameObjectOrSmartMotion) {
    NormalView s;
    s.setLinkGlobalCfg(parse(R"({"Enable": true, "AutoTrack": true,
                                 "PriorityNewTarget": {"Enable": true, "MinDuration": 5}})"));
    start(s, 5);
    ASSERT_EQ(actions().size(), 1u);
    start(s, 6);  // within five seconds of the track's start: kept
    EXPECT_EQ(actions().size(), 1u);
    // From here on the minimum duration is met. The refusals that follow must therefore come from
    // the other rules, first the same object and then smart motion.
    s.lastTrackAgo(60000);
    start(s, 5);  // the same object: kept
    EXPECT_EQ(actions().size(), 1u);
    CResult result({{8, 1, {100, 100, 200, 200}}}, 0);
    s.onIntelliData(parse(R"({"EventList": [{"Code": "SmartMotionHuman",
        "Data": {"object": [{"Rect": [800, 800, 1600, 1600], "HumamID": 8}]}}]})"),
                    result.packet());
    EXPECT_EQ(actions().size(), 1u);  // smart motion never replaces a rule alarm's track
    EXPECT_EQ(s.getMainSubLinkageInfo(1)->objectId, 5u);
    // The same alarm was refused at the start of the test. Now the running track is old enough, so
    // it is stopped and object 6 takes its place, which makes three commands in total.
    start(s, 6);
    auto a = actions();
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[1]["Action"].asInt(), 2);
    EXPECT_EQ(a[2]["Action"].asInt(), 1);
    EXPECT_EQ(a[2]["Id"].asUInt(), 6u);
}

TEST_F(Linkage_Normal, theFirstOfObjectsIsTheTargetWithItsSerialUuid) {
    auto s = strategy(R"({"Enable": true, "AutoTrack": true})");
    CResult result({{7, 1, {100, 100, 200, 200}}}, 0);
    s->onIntelliData(parse(R"({"EventList": [{"Code": "CrossLineDetection", "Data": {
        "Objects": [{"ObjectType": "Human", "ObjectID": 7, "BoundingBox": [800, 800, 1600, 1600],
                     "SerialUUID": "0123456789abcdefghijKLMN"}],
        "Object": {"ObjectType": "Vehicle", "ObjectID": 9}}}]})"),
                     result.packet());
    // The data holds both "Objects" and a single "Object", with different ids and types. Object 7
    // and "Human" in the command show that the first entry of the list wins and that nothing is
    // mixed in from object 9.
    auto a = actions();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0]["Id"].asUInt(), 7u);
    EXPECT_EQ(a[0]["Intellis"][0]["Param"]["ObjectDetect"]["Type"].asString(), "Human");
    // The id has 24 characters and 21 of them arrive in the command. The cut is part of the
    // expected result, so the comparison is with the shortened text.
    EXPECT_EQ(a[0]["Intellis"][0]["Param"]["ObjectDetect"]["Uuid"].asString(),
              "0123456789abcdefghijK");

    // "Objects" alone names the target as well.
    auto other = strategy(R"({"Enable": true, "AutoTrack": true})");
    other->onIntelliData(parse(R"({"EventList": [{"Code": "CrossLineDetection", "Data": {
        "Objects": [{"ObjectType": "Vehicle", "ObjectID": 8, "BoundingBox": [8, 8, 80, 80]}]}}]})"),
                         result.packet());
    a = actions();
    // The first strategy's start command is still in the list, so the second one's is at index 1.
    // Its box is divided by 8 as well, from 8 and 80 to 1 and 10.
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[1]["Id"].asUInt(), 8u);
    EXPECT_EQ(a[1]["Rect"], parse("[1, 1, 10, 10]"));
}

TEST_F(Linkage_Normal, aDisappearingOrElevenTimesRemovedTargetEndsTheTrack) {
    auto s = strategy(R"({"Enable": true, "AutoTrack": true})");
    start(*s);
    // The fourth value of the object is its action. Action 4 ends the track at once, without
    // waiting for lost frames to add up, although the target is in the frame.
    track(*s, {{5, 1, {300, 300, 400, 400}, 4}});  // "Disappear"
    auto a = actions();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[1]["Action"].asInt(), 2);
    EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackIdle);

    // "Remove" counts as a lost frame while the target is still followed.
    start(*s);
    ASSERT_EQ(actions().size(), 3u);
    for (int i = 0; i < 10; ++i) track(*s, {{5, 1, {300, 300, 400, 400}, 3}});
    a = actions();
    // Two commands from the first track, one start and ten continues make 13. The eleventh removal
    // goes over the limit, so the 14th command is a stop and not another continue.
    ASSERT_EQ(a.size(), 13u);
    EXPECT_EQ(a.back()["Action"].asInt(), 3);
    EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackRunning);
    track(*s, {{5, 1, {300, 300, 400, 400}, 3}});
    a = actions();
    ASSERT_EQ(a.size(), 14u);
    EXPECT_EQ(a.back()["Action"].asInt(), 2);
    EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackIdle);
}

TEST_F(Linkage_Normal, aDisappearingTargetIsRelayedOnlyWhenTheProductSupportsIt) {
    for (bool support : {true, false}) {
        SCOPED_TRACE(support);
        camera(
            lktest::groupDefinition(support ? R"([{"Class": "Normal", "SupportRelayTrack": true}])"
                                            : R"([{"Class": "Normal"}])"),
            "{}");
        kv::platform::resetStandInLinkage();
        auto s = strategy(R"({"Enable": true, "AutoTrack": true, "EnableRelayTrack": true})");
        const size_t locatesBefore = platformLines("interTrackLocate").size();
        start(*s);
        // The box lies well inside the picture, so the edge rule cannot cause a relay here. What
        // decides is "SupportRelayTrack" in the scene of the product definition, although relay is
        // switched on in both passes.
        track(*s, {{5, 1, {300, 300, 400, 400}, 4}});
        auto locates = platformLines("interTrackLocate");
        if (support) {
            ASSERT_EQ(locates.size(), locatesBefore + 1);
            EXPECT_EQ(locates.back()["action"].asInt(), 3);
            EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackRelay);
        } else {
            EXPECT_EQ(locates.size(), locatesBefore);
            EXPECT_EQ(actions().back()["Action"].asInt(), 2);
            EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackIdle);
        }
    }
}

// A target lost for more than ten frames that shows again as removed is relayed when the product
// relays disappearing targets, and the relayed record starts its lost count afresh.
TEST_F(Linkage_Normal, aRelayOfALongLostTargetStartsItsLostCountAfresh) {
    kv::platform::resetStandInLinkage();
    auto s = strategy(R"({"Enable": true, "AutoTrack": true, "EnableRelayTrack": true})");
    start(*s);
    for (int i = 0; i < 10; ++i) track(*s, {{9, 1, {300, 300, 400, 400}}});
    auto info = s->getMainSubLinkageInfo(1);
    ASSERT_TRUE(info);
    // Ten lost frames are the most a track survives. The next frame with a lost or removed target
    // is the one that decides between relay and end.
    ASSERT_EQ(info->lostCount, 10u);
    ASSERT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackRunning);
    // Action 3 counts as the eleventh loss, but the target is in the frame, so there is a current
    // box and type to relay with.
    track(*s, {{5, 1, {300, 300, 400, 400}, 3}});
    EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackRelay);
    // The record was fetched before the relay and reads zero now, so the strategy changed it in
    // place. Had the count stayed above ten, the relayed record would begin already over its
    // limit.
    EXPECT_EQ(info->lostCount, 0u);
    s->stop();
}

// A target lost for more than ten frames and absent from the last of them is not relayed, even
// when the product relays disappearing targets: the track ends with a stop command.
TEST_F(Linkage_Normal, aLongLostTargetAbsentFromTheFrameEndsTheTrackDespiteDisappearRelay) {
    kv::platform::resetStandInLinkage();
    auto s = strategy(R"({"Enable": true, "AutoTrack": true, "EnableRelayTrack": true})");
    start(*s);
    const size_t locatesBefore = platformLines("interTrackLocate").size();
    // Object 9 stands in for a picture without the target. Unlike in the test before, the eleventh
    // frame has no entry for object 5 either, so there is nothing to relay.
    for (int i = 0; i < 11; ++i) track(*s, {{9, 1, {300, 300, 400, 400}}});
    auto a = actions();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[1]["Action"].asInt(), 2);
    EXPECT_EQ(platformLines("interTrackLocate").size(), locatesBefore) << "no relay";
    EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackIdle);
}

TEST_F(Linkage_Normal, aManualTrackStartsWithTheNextTrackingData) {
    auto s = strategy(R"({"Enable": true, "AutoTrack": true, "AutoTrackTime": [10, 30]})");
    // The arguments are the slave channel and the object id. The request has neither a box nor a
    // type, so the strategy notes the target and starts its timer but sends no command. The first
    // frame that contains object 5 supplies both, and the start command goes out with the type
    // "Vehicle".
    EXPECT_TRUE(s->manualTrack(1, 5));
    EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackRunning);
    EXPECT_TRUE(s->isTrackTimerStarted());
    EXPECT_TRUE(actions().empty());
    track(*s, {{5, 2, {300, 300, 400, 400}}});
    auto a = actions();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0]["Action"].asInt(), 1);
    EXPECT_EQ(a[0]["Id"].asUInt(), 5u);
    EXPECT_EQ(a[0]["Intellis"][0]["Param"]["ObjectDetect"]["Type"].asString(), "Vehicle");
    track(*s, {{5, 2, {310, 300, 410, 400}}});
    a = actions();
    // Only the first matching frame starts the track. The second gives an ordinary continue
    // command.
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[1]["Action"].asInt(), 3);
}

TEST_F(Linkage_Normal, goingInactiveStopsTheTrackWhileItsTimerStillHoldsOffANewOne) {
    auto s = strategy(R"({"Enable": true, "AutoTrack": true, "AutoTrackTime": [10, 30]})");
    start(*s);
    ASSERT_EQ(actions().size(), 1u);
    s->setLinkGlobalCfg(
        parse(R"({"Enable": true, "AutoTrack": false, "AutoTrackTime": [10, 30]})"));
    auto a = actions();
    // Turning "AutoTrack" off stops the running track at once with action 2, without waiting for
    // another frame or alarm.
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[1]["Action"].asInt(), 2);
    EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackIdle);
    // The minimum track time of 10 seconds keeps running after this stop. Although the strategy is
    // active again, the alarm for object 6 is refused while the timer lasts, so the count stays at
    // two.
    EXPECT_TRUE(s->isTrackTimerStarted());
    s->setLinkGlobalCfg(parse(R"({"Enable": true, "AutoTrack": true, "AutoTrackTime": [10, 30]})"));
    start(*s, 6);
    EXPECT_EQ(actions().size(), 2u);
    EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackIdle);
}

TEST_F(Linkage_Normal, turningRelayOffEndsARunningRelay) {
    auto s = strategy(R"({"Enable": true, "AutoTrack": true, "EnableRelayTrack": true})");
    start(*s);
    track(*s, {{5, 1, {19, 300, 400, 400}}});
    ASSERT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackRelay);
    const size_t before = platformLines("interTrackLocate").size();
    // The same settings again keep the relay.
    s->setLinkGlobalCfg(parse(R"({"Enable": true, "AutoTrack": true, "EnableRelayTrack": true})"));
    // Applying unchanged settings must not disturb a relay, because a configuration push can
    // arrive at any time without a real difference.
    EXPECT_EQ(platformLines("interTrackLocate").size(), before);
    EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackRelay);
    s->setLinkGlobalCfg(parse(R"({"Enable": true, "AutoTrack": true, "EnableRelayTrack": false})"));
    auto locates = platformLines("interTrackLocate");
    ASSERT_EQ(locates.size(), before + 1);
    // A relay is ended through the locate call with action 2 and its block disabled. The stop
    // command of an ordinary track goes through the track action instead.
    EXPECT_EQ(locates.back()["action"].asInt(), 2);
    EXPECT_EQ(locates.back()["blocks"][0]["enable"].asInt(), 0);
    EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackIdle);
}

// A relay the platform will not stop any more: stopping the track keeps the relay status, turning
// relay off in the configuration ends it all the same.
TEST_F(Linkage_Normal, aRefusedRelayStopKeepsTheRelayUntilRelayIsTurnedOff) {
    auto s = strategy(R"({"Enable": true, "AutoTrack": true, "EnableRelayTrack": true})");
    start(*s);
    track(*s, {{5, 1, {19, 300, 400, 400}}});
    ASSERT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackRelay);
    ASSERT_TRUE(kv::platform::waitLinkageIdle(5000));
    kv::platform::resetStandInLinkage();  // the platform forgets the track instance
    const size_t before = platformLines("interTrackLocate").size();
    // stop() returns true even though the platform refuses the request. The caller therefore
    // cannot tell from the return value that the relay is still in force, and has to look at the
    // status.
    EXPECT_TRUE(s->stop());
    auto locates = platformLines("interTrackLocate");
    ASSERT_EQ(locates.size(), before + 1);
    EXPECT_FALSE(locates.back()["accepted"].asBool());
    EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackRelay) << "the refusal keeps it";
    s->setLinkGlobalCfg(parse(R"({"Enable": true, "AutoTrack": true, "EnableRelayTrack": false})"));
    // Turning relay off sends another stop request to the platform. Its outcome does not matter
    // this time: the strategy becomes idle regardless, so a switched off relay cannot block new
    // tracks.
    EXPECT_EQ(platformLines("interTrackLocate").size(), before + 2);
    EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackIdle);
}

TEST_F(Linkage_Normal, theGroupsObjectTypesFilterTargets) {
    auto s = strategy(R"({"Enable": true, "AutoTrack": true})");
    // The unknown name "NoSuchType" does not spoil the list. Vehicles are still followed and a
    // human is ignored, with no command and no change of status.
    s->setGroupInfoCaps(parse(R"({"LinkageScene": [{"Class": "Normal",
                                   "TrackObjectTypes": ["Vehicle", "NoSuchType"]}]})"));
    start(*s, 5);
    EXPECT_TRUE(actions().empty());
    EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackIdle);
    CResult result({{7, 2, {100, 100, 200, 200}}}, 0);
    s->onIntelliData(alarm("CrossFenceDetection", 7, "Vehicle", "[8, 16, 800, 1600]"),
                     result.packet());
    auto a = actions();
    ASSERT_EQ(a.size(), 1u);
    // The box [8, 16, 800, 1600] is divided by 8. The four different numbers would show a mix-up
    // of the sides, which a square box could hide.
    EXPECT_EQ(a[0]["Rect"], parse("[1, 2, 100, 200]"));
    EXPECT_EQ(a[0]["Intellis"][0]["Param"]["ObjectDetect"]["Type"].asString(), "Vehicle");
}

TEST_F(Linkage_Normal, aNewGroupWithoutObjectTypesFollowsEveryType) {
    auto s = strategy(R"({"Enable": true, "AutoTrack": true})");
    s->setGroupInfoCaps(parse(R"({"LinkageScene": [{"Class": "Normal",
                                   "TrackObjectTypes": ["Vehicle"]}]})"));
    // The second group replaces the first one's filter instead of adding to it. If the old list
    // stayed, the human below would still be ignored.
    s->setGroupInfoCaps(parse(R"({"LinkageScene": [{"Class": "Normal"}]})"));
    start(*s, 5);
    EXPECT_EQ(actions().size(), 1u) << "the human is followed again";
    // "Unknown" is a type of the table too: without a filter it is followed.
    s->stop();
    auto other = strategy(R"({"Enable": true, "AutoTrack": true})");
    // Type 0 in the packet goes with "Unknown" in the alarm. Zero is a real type here and must not
    // be taken for a target without one.
    CResult result({{9, 0, {100, 100, 200, 200}}}, 0);
    other->onIntelliData(alarm("CrossLineDetection", 9, "Unknown", "[800, 800, 1600, 1600]"),
                         result.packet());
    EXPECT_EQ(other->getTrackStatus(), CNormalLinkageStrategy::trackRunning);
    other->stop();
}

TEST_F(Linkage_Normal, aLongLocusIsCutToTheRecordsHundredRectangles) {
    auto s = strategy(R"({"Enable": true, "AutoTrack": true})");
    Json::Value data = alarm("CrossLineDetection", 5, "Human", "[800, 800, 1600, 1600]");
    Json::Value rects(Json::arrayValue);
    // The list holds 120 rectangles while "RectsNum" claims 150. Both are above the 100 the record
    // can take, so neither number may be used for copying unchecked.
    for (int i = 0; i < 120; ++i) rects.append(parse("[1, 2, 3, 4]"));
    // The locus is the first event the strategy follows, not the first of the list.
    Json::Value& other = data["AppResult"]["AnalyseEvents"][0];
    other["Code"] = "FaceDetection";
    other["Data"]["Object"]["Fps"] = 3;
    Json::Value& object = data["AppResult"]["AnalyseEvents"][1];
    object["Code"] = "CrossLineDetection";
    object["Data"]["Object"]["Fps"] = 25;
    object["Data"]["Object"]["RectsNum"] = 150;
    object["Data"]["Object"]["Rects"] = rects;
    CResult result({{5, 1, {100, 100, 200, 200}}}, 0);
    s->onIntelliData(data, result.packet());
    auto a = actions();
    ASSERT_EQ(a.size(), 1u);
    // 25 comes from the second event. The first one has an Fps of 3 but a code the strategy does
    // not follow, and is passed over.
    EXPECT_EQ(a[0]["LocusInfo"]["Fps"].asInt(), 25);
    EXPECT_EQ(a[0]["LocusInfo"]["RectsNum"].asInt(), 100);
    EXPECT_EQ(a[0]["LocusInfo"]["Rects"].size(), 100u);
    // Index 99 is the last place in the record. Checking it shows that the copy fills the record
    // to its end.
    EXPECT_EQ(a[0]["LocusInfo"]["Rects"][99], parse("[1, 2, 3, 4]"));
}

TEST_F(Linkage_Normal, aTargetStandingStillForTenSecondsEndsTheTrack) {
    auto s = strategy(R"({"Enable": true, "AutoTrack": true})");
    start(*s);
    // The last value is the moving flag, zero for an object at rest. The box stays the same in the
    // frames that follow, but it is the flag that decides, as the moving frame with the same box
    // shows.
    lktest::ObjectSpec still{5, 1, {300, 300, 400, 400}, 0, 0};
    track(*s, {still});
    auto info = s->getMainSubLinkageInfo(1);
    ASSERT_TRUE(info);
    // The first still frame stores the current time in seconds, and zero means the target is not
    // standing still. The test moves this stored time back instead of waiting.
    EXPECT_NE(info->stillSince, 0);
    // Still for 8 s (9 should the clock tick meanwhile): the track goes on.
    info->stillSince = static_cast<int64_t>(std::time(nullptr)) - 8;
    // Reading the clock can add a second between setting the time and checking it. Starting from 8
    // leaves room for that, while 9 could reach the limit of 10 by chance.
    track(*s, {still});
    EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackRunning);
    // A moving frame starts the still time again.
    lktest::ObjectSpec moving = still;
    moving.moving = 1;
    track(*s, {moving});
    EXPECT_EQ(info->stillSince, 0);
    // Still for 10 s: the track ends.
    info->stillSince = static_cast<int64_t>(std::time(nullptr)) - 10;
    track(*s, {still});
    EXPECT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackIdle);
    EXPECT_EQ(actions().back()["Action"].asInt(), 2);
}

TEST_F(Linkage_Normal, theAutoTrackTimeLimitsTheTrack) {
    struct Case {
        const char* time;
        bool timer;
    } cases[] = {{"[0, 0]", false}, {"[1, 2]", true}, {"[0, 1]", true}, {"[2, 1]", true}};
    // The platform here does not end tracks itself: the strategy's timers do.
    camera(lktest::groupDefinition(R"([{"Class": "Normal"}])"),
           R"({"appAdapter": {"endTracksAtMax": false}})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        // The joined text is a temporary that lives until the end of the whole statement, so the
        // pointer from c_str() stays valid while strategy() parses it.
        auto s = strategy(
            (std::string(R"({"Enable": true, "AutoTrack": true, "AutoTrackTime": )") + c.time + "}")
                .c_str());
        // The clock is read before the track starts, so the measured time can be longer than the
        // strategy's timers but not shorter.
        const auto begin = std::chrono::steady_clock::now();
        start(*s);
        ASSERT_EQ(s->getTrackStatus(), CNormalLinkageStrategy::trackRunning);
        EXPECT_EQ(s->isTrackTimerStarted(), c.timer);
        // [0, 0] means no time limit. No timer runs, so there is no end to wait for and the case
        // stops here.
        if (!c.timer) continue;
        // The minimum, then what is left to the maximum (nothing when the maximum is lower).
        EXPECT_TRUE(lktest::eventually(
            [&] { return s->getTrackStatus() == CNormalLinkageStrategy::trackIdle; }, 6000));
        const auto took = std::chrono::steady_clock::now() - begin;
        // [0, 1] lasts 1 second and [1, 2] lasts 2, one for the minimum and one for the rest. [2,
        // 1] also lasts 2, because the minimum is served in full and nothing is added. 100 ms are
        // taken off as tolerance for the timers.
        EXPECT_GE(took, std::chrono::milliseconds(std::string(c.time) == "[0, 1]" ? 900 : 1900));
        EXPECT_EQ(actions().back()["Action"].asInt(), 2);
    }
}

TEST(Linkage_ObjectInfo, historyQueriesAndMoveDirection) {
    CObjectInfo info;
    // A new object reads as nothing known yet.
    EXPECT_EQ(0u, info.getObjectId());
    EXPECT_EQ(0, info.getObjectType());
    EXPECT_EQ(0, info.getAction());
    EXPECT_EQ(0, info.getMissCount());
    EXPECT_FALSE(info.getTrackFlag() || info.getSnapFlag() || info.getEnableSnap());
    EXPECT_EQ(0u, info.getPositionCount());
    // The first value set for an event stays. The second call with the same event 3 is refused and
    // reports it by returning false.
    EXPECT_TRUE(info.setEventValue(3, 7));
    EXPECT_FALSE(info.setEventValue(3, 9));
    // The -5 is a marker that is not a direction. It shows whether getNearDistanceByMove wrote to
    // the first element or left it alone.
    int out[2] = {-5, 0};
    for (int i = 0; i < 7; ++i) info.addPosition({100 - i, 500, 100 - i, 500, 1000 + 10 * i, 0});
    info.getNearDistanceByMove(out, 1024, 1024);
    EXPECT_EQ(out[0], -5);  // seven positions: unchanged
    // With too few positions there is no direction, but the distance is still written. It is the
    // larger side of the picture, 1024 here and 1920 in the next call.
    EXPECT_EQ(out[1], 1024);
    info.getNearDistanceByMove(out, 1080, 1920);
    EXPECT_EQ(out[1], 1920);                        // the larger side
    info.addPosition({90, 500, 90, 500, 1070, 0});  // centre x 100 -> 90 over seven steps
    info.getNearDistanceByMove(out, 1024, 1024);
    // The centre moved left by 10, which is direction 1, and the distance is what remains to the
    // left edge, 90. Direction 2 is down, measured to the bottom edge, and 3 is up, measured to
    // the top.
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 90);

    PositionEntry found{};
    EXPECT_TRUE(info.findPositionByTime(found, 1050 + 50));
    // The positions at 1060 and 1070 are closer to 1100, yet 1050 is returned. The search takes
    // the oldest position within 50 of the wanted time, not the nearest one.
    EXPECT_EQ(found.time, 1050);
    EXPECT_FALSE(info.findPositionByTime(found, 1070 + 51));
    EXPECT_TRUE(info.findPositionByTime(found, 1000 - 50));  // both ends of the window count
    EXPECT_EQ(found.time, 1000);
    EXPECT_FALSE(info.findPositionByTime(found, 1000 - 51));
    PositionEntry last[3];
    // The last three positions come back oldest first, so the newest, 1070, is at the end.
    EXPECT_EQ(info.getLastPositions(last, 3), 3u);
    EXPECT_EQ(last[0].time, 1050);
    EXPECT_EQ(last[2].time, 1070);

    CObjectInfo down;
    for (int i = 0; i < 8; ++i) down.addPosition({90, 100 + 10 * i, 110, 120 + 10 * i, i, 0});
    down.getNearDistanceByMove(out, 1024, 1024);
    EXPECT_EQ(out[0], 2);
    // The last box runs from 170 to 190, so its centre is at 180 and the way to the bottom edge is
    // 1024 - 180 = 844.
    EXPECT_EQ(out[1], 1024 - 180);
    CObjectInfo up;
    for (int i = 0; i < 8; ++i) up.addPosition({90, 900 - 10 * i, 110, 920 - 10 * i, i, 0});
    up.getNearDistanceByMove(out, 1024, 1024);
    // The last box runs from 830 to 850. Its centre at 840 is the distance to the top edge.
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 840);

    // The move is measured over seven steps: from the eighth-last position to the last; a
    // vertical move of 3 is still sideways, one of 4 is not.
    struct Move {
        // This is the centre height of the first position, and the seven later ones stay at 500.
        // From 496 the move is 4 down and gives direction 2. From 504 it is 4 up and gives 3. From
        // 497 and 503 it is 3 and gives 1.
        int firstCy;
        int direction;
    } moves[] = {{496, 2}, {497, 1}, {504, 3}, {503, 1}};
    for (const Move& m : moves) {
        CObjectInfo seven;
        seven.addPosition({100, m.firstCy, 100, m.firstCy, 0, 0});
        // These seven entries bring the total to the eight that a direction needs. One fewer would
        // leave the first element of out as the previous call set it.
        for (int i = 1; i < 8; ++i) seven.addPosition({100, 500, 100, 500, i, 0});
        seven.getNearDistanceByMove(out, 1024, 1024);
        EXPECT_EQ(out[0], m.direction) << m.firstCy;
    }

    // A miss count of -1 starts the count again; others add up.
    CObjectInfo misses;
    misses.addMissCount(3);
    misses.addMissCount(2);
    EXPECT_EQ(misses.getMissCount(), 5);
    misses.addMissCount(-1);
    EXPECT_EQ(misses.getMissCount(), 0);
}

}  // namespace
