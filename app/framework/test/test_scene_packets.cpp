// The road of a result through the scene on both paths: what reaches the business, the event
// notifier, the frame events, the real-time data and the snapshot rules.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/analyser/IntelliSnapMgr.h"
#include "app/business/traffic/TimelySnap.h"
#include "app/framework/test/FakeExtConfigMgr.h"
#include "app/framework/test/FrameworkScene.h"
#include "app/framework/test/NeighbourDoubles.h"
#include "app/framework/test/SceneDoubles.h"
#include "shared/base/test/Capture.h"

using namespace Zorvan::Intelli;
using fwtest::parse;

namespace {

// One snapshot rule per rule type of the packet scenes, shared by the whole process as the
// registry keeps them.
std::shared_ptr<fwtest::TestSnapRule> snapRule(const std::string& ruleType) {
    static auto* rules = new std::map<std::string, std::shared_ptr<fwtest::TestSnapRule>>;
    static bool registered = [] {
        for (const char* name : {"CrossRegionDetection", "LeftDetection", "PasteDetection",
                                 "TrafficParking", "TrafficParkingTimelySnap"}) {
            auto rule = std::make_shared<fwtest::TestSnapRule>(name);
            (*rules)[name] = rule;
            CIntelliSnapMgr::instance()->registerSnapRule("Normal", name, rule);
        }
        return true;
    }();
    (void)registered;
    return (*rules)[ruleType];
}

size_t snapCalls() {
    size_t n = 0;
    for (const char* name : {"CrossRegionDetection", "LeftDetection", "PasteDetection",
                             "TrafficParking", "TrafficParkingTimelySnap"})
        n += snapRule(name)->calls.size();
    return n;
}

// Rule ids: 1 notify and frame events, 2 notify only, 3 frame events only, 4 neither, 5 a
// parking rule with a preset.
const char* const kRules = R"([
    {"Type":"CrossRegionDetection","Id":31},
    {"Type":"LeftDetection","Id":32},
    {"Type":"PasteDetection","Id":33},
    {"Type":"WanderDetection","Id":34},
    {"Type":"TrafficParking","Id":35,"PtzPresetId":5}])";

class ScenePackets : public ::testing::Test {
protected:
    void SetUp() override {
        fwtest::cameraRoot();
        kv::test::registerFakeExtConfigMgr();
        fwtest::standInComponents();
        fwtest::clearOutput();
        fwtest::eventScripts().clear();
        for (const char* name : {"CrossRegionDetection", "LeftDetection", "PasteDetection",
                                 "TrafficParking", "TrafficParkingTimelySnap"}) {
            snapRule(name)->calls.clear();
            snapRule(name)->answer = true;
            snapRule(name)->alarmsToFill = Json::Value();
            snapRule(name)->markWithChannel = true;
            snapRule(name)->zoomStay = false;
        }
        CTimelySnap::instance()->onSnapModeCfg("TrafficIllegalSnapMode",
                                               std::make_shared<Json::Value>(parse("[]")));
        // The record services answer for the timely snapshots as the traffic lines' do.
        fwtest::neighbours().timelySnapRule = [](int channel, const std::string& ruleType) {
            return CTimelySnap::instance()->isTimelySnapRule(channel, ruleType);
        };
    }
    void TearDown() override {
        fwtest::eventScripts().clear();
        fwtest::neighbours().timelySnapRule = nullptr;
    }

    struct Counts {
        size_t business, notified, frames, realTime, snaps;
    };
    static Counts counts(const fwtest::SceneSetup& s) {
        return {s.callback.calls.size(), fwtest::outputLines("events.jsonl").size(),
                fwtest::outputLines("frames.jsonl").size(),
                fwtest::outputLines("realtime.jsonl").size(), snapCalls()};
    }
};

}  // namespace

TEST_F(ScenePackets, roadOfAResultOnBothPaths) {
    struct Event {
        uint8_t ruleId, attribute;
    };
    struct Case {
        const char* name;
        unsigned caps;  // scene capacity bits 0 and 2
        std::vector<Event> events;
        bool realTime;
        size_t business, notified, frames, realTimeData, snaps;
    } cases[] = {
        {"no events, real-time", 0, {}, true, 0, 0, 0, 1, 0},
        {"no events, not real-time", 0, {}, false, 0, 0, 0, 0, 0},
        {"no events with bit 0", 1u << 0, {}, true, 0, 0, 0, 1, 0},
        {"analysis event, real-time", 0, {{1, 0}}, true, 1, 1, 1, 1, 0},
        {"analysis event, not real-time", 0, {{1, 2}}, false, 1, 0, 0, 0, 1},
        {"real-time path off, real-time", 1u << 2, {{1, 0}}, true, 0, 0, 0, 1, 0},
        {"real-time path off, not real-time", 1u << 2, {{1, 0}}, false, 1, 1, 1, 0, 1},
        {"linked events, real-time", 0, {{1, 1}, {2, 1}}, true, 0, 0, 0, 1, 0},
        {"linked events, not real-time", 0, {{1, 1}, {2, 1}}, false, 1, 0, 0, 0, 1},
        {"attribute 3", 0, {{1, 3}}, true, 0, 0, 0, 1, 0},
        {"attribute 3, not real-time", 0, {{1, 3}}, false, 0, 0, 0, 0, 0},
        {"notify only", 0, {{2, 0}}, true, 1, 1, 0, 1, 0},
        {"frame events only", 0, {{3, 0}}, true, 1, 0, 1, 1, 0},
        {"neither", 0, {{4, 0}}, true, 1, 0, 0, 1, 0},
        {"both groups, not real-time", 0, {{1, 0}, {2, 0}, {3, 1}}, false, 2, 0, 0, 0, 3},
        {"no handler for the rule", 0, {{9, 0}}, true, 0, 0, 0, 1, 0},
        {"no handler among others", 0, {{9, 0}, {2, 0}}, true, 1, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        fwtest::SceneSetup s;
        s.cap(sceneCapNoEventsHandled, (c.caps & 1u) != 0);
        s.cap(sceneCapNoRealTime, (c.caps & 4u) != 0);
        s.configure("{}", "[]", kRules);
        fwtest::PacketBuilder b;
        for (const Event& e : c.events) b.event(e.ruleId, e.attribute);
        b.raw = {1, 2, 3};
        s.scene->handlePacket(b.get(), c.realTime, 0);
        Counts got = counts(s);
        EXPECT_EQ(got.business, c.business) << c.name;
        EXPECT_EQ(got.notified, c.notified) << c.name;
        EXPECT_EQ(got.frames, c.frames) << c.name;
        EXPECT_EQ(got.realTime, c.realTimeData) << c.name;
        EXPECT_EQ(got.snaps, c.snaps) << c.name;
        for (const auto& call : s.callback.calls) EXPECT_EQ(call.realTime, c.realTime) << c.name;
    }
}

// The entries a result splits into: kind 1 the analysis events (attributes 0 and 2, listed
// first), kind 2 the first linked event (attribute 1) after them, kind 0 a result without events.
TEST_F(ScenePackets, splitResultByAttribute) {
    struct Case {
        const char* name;
        std::vector<uint8_t> attributes;
        bool countWithoutRecords;
        std::vector<int> kinds;
        std::vector<uint32_t> counts;
        std::vector<size_t> firstEvent;  // index of each entry's first record
    } cases[] = {
        {"no events", {}, false, {0}, {0}, {}},
        {"a count without its records", {}, true, {0}, {0}, {}},
        {"analysis events", {0, 2}, false, {1}, {2}, {0}},
        {"linked events only", {1, 1}, false, {2}, {1}, {0}},
        {"both groups", {0, 2, 1, 1}, false, {1, 2}, {2, 1}, {0, 2}},
        {"other attributes", {3, 4}, false, {}, {}, {}},
    };
    fwtest::SceneSetup s;
    for (const Case& c : cases) {
        fwtest::PacketBuilder b;
        for (uint8_t a : c.attributes) b.event(1, a);
        VideoAnalysePacket packet = *b.get();
        if (c.countWithoutRecords) packet.eventNum = 3;
        std::vector<AnalyseResultItem> items;
        ASSERT_TRUE(s.scene->splitResult(&packet, items)) << c.name;
        ASSERT_EQ(items.size(), c.kinds.size()) << c.name;
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].kind, c.kinds[i]) << c.name << " " << i;
            EXPECT_EQ(items[i].result.eventNum, c.counts[i]) << c.name << " " << i;
            if (i < c.firstEvent.size()) {
                EXPECT_EQ(items[i].result.events, b.events.data() + c.firstEvent[i]) << c.name;
            }
            EXPECT_EQ(items[i].result.utc, packet.utc) << c.name;
        }
    }
    std::vector<AnalyseResultItem> none;
    EXPECT_FALSE(s.scene->splitResult(nullptr, none));
    EXPECT_TRUE(none.empty());
}

TEST_F(ScenePackets, documentsThatReachTheBusiness) {
    fwtest::SceneSetup s;
    s.configure("{}", "[]", kRules);
    fwtest::PacketBuilder b;
    b.event(1).event(2);
    b.packet.utc = 1700000000;
    b.packet.utcMs = 250;
    b.packet.resultData = reinterpret_cast<void*>(uintptr_t{123456});
    b.raw = {9, 8, 7, 6};
    s.scene->handlePacket(b.get(), true, 0);
    ASSERT_EQ(s.callback.calls.size(), 1u);
    const auto& call = s.callback.calls[0];
    EXPECT_EQ(call.channel, 0);
    EXPECT_EQ(call.sceneCode, 0);
    const Json::Value& doc = call.doc;
    ASSERT_EQ(doc["EventList"].size(), 2u);
    EXPECT_EQ(doc["EventList"][0]["Data"]["RuleId"].asUInt(), 1u);
    EXPECT_EQ(doc["EventList"][1]["Data"]["RuleID"].asInt(), 32);
    EXPECT_EQ(doc["AppResult"]["AnalyseEvents"], doc["EventList"]);
    EXPECT_TRUE(doc["ExtraInfo"].isArray());
    EXPECT_EQ(doc["Result"].asInt(), 0);
    EXPECT_EQ(s.scene->hooks,
              (std::vector<std::string>{"fillDetailSceneStruct", "realTime", "frameEvents"}));

    auto realTime = fwtest::outputLines("realtime.jsonl");
    ASSERT_EQ(realTime.size(), 1u);
    EXPECT_EQ(realTime[0]["doc"]["UTC"].asUInt(), 1700000000u);
    EXPECT_EQ(realTime[0]["doc"]["UTCMS"].asInt(), 250);
    EXPECT_EQ(realTime[0]["doc"]["PTS"].asUInt64(), 123456u);
    EXPECT_EQ(realTime[0]["rawBytes"].asUInt(), 4u);
    EXPECT_EQ(realTime[0]["raw"].asString(), "CQgHBg==");  // the bytes 9 8 7 6
    auto events = fwtest::outputLines("events.jsonl");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["doc"]["Event"].size(), 2u);
    EXPECT_EQ(events[0]["doc"]["Rule"].size(), 5u);
    auto frames = fwtest::outputLines("frames.jsonl");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]["doc"]["Event"].size(), 1u);  // rule 2 does not make frame events

    // A business that drops the packet gets nothing, and nothing leaves the scene.
    s.callback.drop = true;
    s.scene->handlePacket(b.get(), true, 0);
    s.scene->handlePacket(b.get(), false, 0);
    EXPECT_EQ(s.callback.calls.size(), 1u);
    EXPECT_EQ(fwtest::outputLines("realtime.jsonl").size(), 1u);
    s.scene->handlePacket(nullptr, true, 0);
}

TEST_F(ScenePackets, eventsTheNotifierAndTheFramesLeaveOut) {
    struct Case {
        const char* name;
        const char* patch;
    } cases[] = {
        {"mark 7", R"({"Data":{"Mark":7}})"},
        {"smart motion, human", R"({"Code":"SmartMotionHuman"})"},
        {"smart motion, vehicle", R"({"Code":"SmartMotionVehicle"})"},
        {"control mask bit 0", R"({"CtrlMask":1})"},
        {"no rule", R"({"Data":{"RuleId":-1}})"},
        {"an unknown rule", R"({"Data":{"RuleId":77}})"},
    };
    for (const Case& c : cases) {
        SetUp();
        fwtest::SceneSetup s;
        s.configure("{}", "[]", kRules);
        fwtest::eventScripts()[1].patch = parse(c.patch);
        fwtest::PacketBuilder b;
        b.event(1);
        s.scene->handlePacket(b.get(), true, 0);
        EXPECT_EQ(s.callback.calls.size(), 1u) << c.name;
        EXPECT_EQ(fwtest::outputLines("events.jsonl").size(), 0u) << c.name;
        EXPECT_EQ(fwtest::outputLines("frames.jsonl").size(), 0u) << c.name;
    }
}

TEST_F(ScenePackets, presetIdsExtraDocumentsAndMisreports) {
    fwtest::SceneSetup s;
    s.configure("{}", "[]", kRules);
    // Rule 5 carries "PtzPresetId" 5: each of its documents gets it, array elements too.
    fwtest::eventScripts()[5].arrayCopies = 2;
    fwtest::eventScripts()[5].extra = parse(R"({"x":1})");
    fwtest::eventScripts()[2].extra = parse(R"({"y":2})");
    fwtest::PacketBuilder b;
    b.event(5).event(1).event(2, 1);
    s.scene->handlePacket(b.get(), false, 0);
    ASSERT_EQ(s.callback.calls.size(), 2u);
    const Json::Value& first = s.callback.calls[0].doc["EventList"];
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0]["PtzPresetId"].asInt(), 5);
    EXPECT_EQ(first[1]["PtzPresetId"].asInt(), 5);
    EXPECT_FALSE(first[2].isMember("PtzPresetId"));
    // The extra documents of all entries accumulate.
    EXPECT_EQ(s.callback.calls[0].doc["ExtraInfo"].size(), 1u);
    EXPECT_EQ(s.callback.calls[1].doc["ExtraInfo"].size(), 2u);
    EXPECT_EQ(s.callback.calls[1].doc["ExtraInfo"][1]["y"].asInt(), 2);
    // The parking rule's snapshot context takes the preset; the others 0.
    ASSERT_EQ(snapRule("TrafficParking")->calls.size(), 2u);
    EXPECT_EQ(snapRule("TrafficParking")->calls[0].context.presetId, 5);
    EXPECT_EQ(snapRule("CrossRegionDetection")->calls[0].context.presetId, 0);
    EXPECT_EQ(snapRule("CrossRegionDetection")->calls[0].context.sceneType, "Normal");

    // A preset that is no integer is left out.
    fwtest::SceneSetup t;
    t.configure("{}", "[]",
                R"([{"Type":"CrossRegionDetection","PtzPresetId":"5"},
                    {"Type":"LeftDetection","PtzPresetId":3000000000}])");
    fwtest::eventScripts().clear();
    fwtest::PacketBuilder c;
    c.event(1).event(2);
    t.scene->handlePacket(c.get(), true, 0);
    ASSERT_EQ(t.callback.calls.size(), 1u);
    EXPECT_FALSE(t.callback.calls[0].doc["EventList"][0].isMember("PtzPresetId"));
    EXPECT_FALSE(t.callback.calls[0].doc["EventList"][1].isMember("PtzPresetId"));

    // A misreported single document is dropped; the elements of an array document all go on.
    fwtest::eventScripts()[1].patch = parse(R"({"Data":{"LLM":{"State":3}}})");
    std::string out = kv::test::captured([&] { t.scene->handlePacket(c.get(), true, 0); });
    EXPECT_NE(out.find("event misreport!"), std::string::npos);
    ASSERT_EQ(t.callback.calls.size(), 2u);
    ASSERT_EQ(t.callback.calls[1].doc["EventList"].size(), 1u);
    EXPECT_EQ(t.callback.calls[1].doc["EventList"][0]["Data"]["RuleId"].asUInt(), 2u);
    fwtest::eventScripts()[1].arrayCopies = 2;
    t.scene->handlePacket(c.get(), true, 0);
    ASSERT_EQ(t.callback.calls.size(), 3u);
    EXPECT_EQ(t.callback.calls[2].doc["EventList"].size(), 3u);
}

TEST_F(ScenePackets, snapshotHandOff) {
    fwtest::SceneSetup s;
    s.configure("{}", "[]", kRules);
    auto rule = snapRule("CrossRegionDetection");
    rule->alarmsToFill = parse(R"([{"Data":{"RuleID":31}},{"Data":{"RuleID":31}}])");
    fwtest::eventScripts()[1].patch = parse(R"({"Mark":6,"Data":{"ZoomStayTime":9}})");
    fwtest::PacketBuilder b;
    b.event(1);
    s.scene->handlePacket(b.get(), false, 0);
    ASSERT_EQ(rule->calls.size(), 1u);
    EXPECT_EQ(rule->calls[0].sceneData, static_cast<IConfigData*>(s.scene.get()));
    EXPECT_EQ(rule->calls[0].context.channel, 0);
    EXPECT_EQ(rule->calls[0].event["Data"]["RuleType"].asString(), "CrossRegionDetection");
    // The rule's mark callback is the scene's onEventMark.
    rule->callMark(4, 5, 6);
    EXPECT_EQ(s.scene->hooks.back(), "mark 4 5 6");
    // The base snapshot rule marks with the channel and never holds the zoom.
    EXPECT_NE(std::find(s.scene->hooks.begin(), s.scene->hooks.end(), "mark 0 6 0"),
              s.scene->hooks.end());
    for (const std::string& hook : s.scene->hooks)
        EXPECT_EQ(hook.find("zoomStay"), std::string::npos);

    auto snaps = fwtest::outputLines("snapshots.jsonl");
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(snaps[0]["doc"]["Snap"].asInt(), 1);
    EXPECT_EQ(snaps[0]["pictures"].size(), 1u);
    // The rule's notification list is notified with its rules, once per matching event.
    auto events = fwtest::outputLines("events.jsonl");
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0]["doc"]["Rule"].size(), 2u);
    EXPECT_EQ(events[0]["doc"]["Rule"][1]["Id"].asInt(), 31);

    // A snapshot the rule does not send leaves the service alone; its notification still goes.
    rule->sendSnap = false;
    s.scene->handlePacket(b.get(), false, 0);
    rule->sendSnap = true;
    EXPECT_EQ(fwtest::outputLines("snapshots.jsonl").size(), 1u);
    EXPECT_EQ(fwtest::outputLines("events.jsonl").size(), 2u);

    // getSnapInfo refusing: no snapshot and no notification, but the mark.
    rule->answer = false;
    s.scene->hooks.clear();
    s.scene->handlePacket(b.get(), false, 0);
    EXPECT_EQ(fwtest::outputLines("snapshots.jsonl").size(), 1u);
    EXPECT_EQ(fwtest::outputLines("events.jsonl").size(), 2u);
    EXPECT_EQ(s.scene->hooks, (std::vector<std::string>{"mark 0 6 0"}));

    // An event of attribute 1 in its document reaches the business only; a rule type without a
    // snapshot rule warns and gets no mark.
    s.scene->hooks.clear();
    fwtest::eventScripts()[1].patch = parse(R"({"Data":{"Attribute":1}})");
    fwtest::PacketBuilder c;
    c.event(1).event(4);
    std::string out = kv::test::captured([&] { s.scene->handlePacket(c.get(), false, 0); });
    EXPECT_EQ(rule->calls.size(), 3u);
    EXPECT_NE(out.find("appwarn can't get the snap rule Normal, WanderDetection"),
              std::string::npos);
    EXPECT_TRUE(s.scene->hooks.empty());
    EXPECT_EQ(s.callback.calls.back().doc["EventList"].size(), 2u);
}

// After the hand-off the scene's hooks follow the snapshot rule's answers: the zoom is held only
// for mark 6 of a rule that asks for it, and the mark goes with the channel or locally. The
// context carries the event's preset, 0 when it has none.
TEST_F(ScenePackets, markHooksFollowTheSnapshotRulesAnswers) {
    fwtest::SceneSetup s;
    s.configure("{}", "[]", kRules);
    auto rule = snapRule("CrossRegionDetection");
    struct Case {
        bool markWithChannel, zoomStay;
        const char* patch;
        int preset;
        std::vector<std::string> hooks;
    } cases[] = {
        {true, false, R"({"Mark":6,"Data":{"ZoomStayTime":9}})", 0, {"mark 0 6 0"}},
        {false, false, R"({"Mark":6,"PtzPresetId":7})", 7, {"markLocal 6"}},
        {true, true, R"({"Mark":6,"Data":{"ZoomStayTime":9}})", 0, {"zoomStay 9", "mark 0 6 0"}},
        {false, true, R"({"Mark":5,"Data":{"ZoomStayTime":9}})", 0, {"markLocal 5"}},
        {true, true, "{}", 0, {"mark 0 0 0"}},
        // Only attribute 1 keeps an event from its snapshot rule.
        {true, false, R"({"Data":{"Attribute":0}})", 0, {"mark 0 0 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patch);
        rule->markWithChannel = c.markWithChannel;
        rule->zoomStay = c.zoomStay;
        rule->calls.clear();
        s.scene->hooks.clear();
        fwtest::eventScripts()[1].patch = parse(c.patch);
        fwtest::PacketBuilder b;
        b.event(1);
        s.scene->handlePacket(b.get(), false, 0);
        ASSERT_EQ(rule->calls.size(), 1u);
        EXPECT_EQ(rule->calls[0].context.presetId, c.preset);
        EXPECT_EQ(s.scene->hooks, c.hooks);
    }
}

TEST_F(ScenePackets, timedParkingSnapshots) {
    // The timely snapshots run a thread of the process-wide snapper: stop it with the case, so that
    // it neither runs into the next case nor outlives the process's exit.
    struct StopSnapper {
        ~StopSnapper() {
            CTimelySnap::instance()->onSnapModeCfg("TrafficIllegalSnapMode",
                                                   std::make_shared<Json::Value>(Json::arrayValue));
        }
    } stopSnapper;
    for (unsigned channel : {0u, 1u}) {
        SetUp();
        CTimelySnap::instance()->onSnapModeCfg(
            "TrafficIllegalSnapMode",
            std::make_shared<Json::Value>(parse(R"([{"SnapMode":2},{"SnapMode":"2"}])")));
        fwtest::SceneSetup s("Normal",
                             {{1, true, true},
                              {3, true, false},
                              {2, false, true},
                              {6, false, false},
                              {36, true, false}},
                             channel);
        s.configure("{}", "[]", kRules);
        fwtest::PacketBuilder b;
        b.event(5).event(1);
        s.scene->handlePacket(b.get(), false, 0);
        EXPECT_EQ(snapRule("TrafficParkingTimelySnap")->calls.size(), channel == 0 ? 1u : 0u);
        EXPECT_EQ(snapRule("TrafficParking")->calls.size(), channel == 0 ? 0u : 1u);
        // Other rule types are never redirected.
        ASSERT_EQ(snapRule("CrossRegionDetection")->calls.size(), 1u);
        // The snapshot and the mark carry the scene's own channel.
        EXPECT_EQ(snapRule("CrossRegionDetection")->calls[0].context.channel,
                  static_cast<int>(channel));
        const std::string mark = "mark " + std::to_string(channel) + " 0 0";
        EXPECT_EQ(std::count(s.scene->hooks.begin(), s.scene->hooks.end(), mark), 2);
    }
}

// Each event is paired with the first rule of its id, the one that raised it: a later rule of
// that id ("b") is refused when the rules are taken and raises no event.
TEST_F(ScenePackets, matchNotifyRules) {
    fwtest::SceneSetup s;
    Json::Value rules = parse(R"([{"Id":3,"Name":"a"},{"Id":4},{"Id":"3"},{"Id":3,"Name":"b"}])");
    Json::Value events =
        parse(R"([{"Code":"C1","Data":{"RuleID":3}},{"Code":"C2","Data":{"RuleID":3}},
                                   {"Code":"C3","Data":{"RuleID":5}},"odd"])");
    Json::Value matched = s.scene->matchNotifyRules(events, rules);
    ASSERT_EQ(matched.size(), 2u);
    EXPECT_EQ(matched[0]["Name"].asString(), "a");
    EXPECT_EQ(matched[0]["MatchedCode"].asString(), "C1");
    EXPECT_EQ(matched[1]["MatchedCode"].asString(), "C2");
    // Without rules or a list of events the answer is still an empty list, as the
    // notification's "Rule".
    for (const Json::Value& answer :
         {s.scene->matchNotifyRules(events, Json::Value()),
          s.scene->matchNotifyRules(Json::Value(), rules),
          s.scene->matchNotifyRules(parse(R"({"e":{"Data":{"RuleID":3}}})"), rules)})
        EXPECT_EQ(answer, Json::Value(Json::arrayValue));
}

TEST_F(ScenePackets, missingPlatformComponentsAreLoggedOnce) {
    fwtest::withoutPlatformComponents([&] {
        fwtest::SceneSetup s;
        s.configure("{}", "[]", kRules);
        fwtest::PacketBuilder b;
        b.event(1);
        std::string out = kv::test::captured([&] {
            s.scene->handlePacket(b.get(), true, 0);
            s.scene->handlePacket(b.get(), true, 0);
            s.scene->handlePacket(b.get(), false, 0);
            s.scene->handlePacket(b.get(), false, 0);
            s.scene->handlePacket(b.get(), false, 0);
        });
        size_t first = out.find("IEventFrameMgr is not registered");
        ASSERT_NE(first, std::string::npos);
        EXPECT_EQ(out.find("IEventFrameMgr is not registered", first + 1), std::string::npos);
        first = out.find("ISnapService is not registered");
        ASSERT_NE(first, std::string::npos);
        EXPECT_EQ(out.find("ISnapService is not registered", first + 1), std::string::npos);
        // The business and the snapshot rule are still served.
        EXPECT_EQ(s.callback.calls.size(), 5u);
        EXPECT_EQ(snapRule("CrossRegionDetection")->calls.size(), 3u);
    });
    EXPECT_EQ(fwtest::outputLines("realtime.jsonl").size(), 0u);
    EXPECT_EQ(fwtest::outputLines("snapshots.jsonl").size(), 0u);
    // Offered again afterwards.
    fwtest::SceneSetup s;
    s.configure("{}", "[]", kRules);
    fwtest::PacketBuilder b;
    s.scene->handlePacket(b.get(), true, 0);
    EXPECT_EQ(fwtest::outputLines("realtime.jsonl").size(), 1u);
}
