#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/analyser/AIPreEventManager.h"
#include "app/analyser/IntelliEventNotifier.h"
#include "app/analyser/MsgQue.h"
#include "app/analyser/WarnEventNotifier.h"
#include "app/analyser/test/AnalyserTestEnv.h"
#include "shared/base/Component.h"
#include "shared/base/test/Capture.h"

using namespace Zorvan::Intelli;
using antest::parse;

namespace {

class WarnEventTest : public antest::AnalyserTest {
protected:
    void SetUp() override {
        AnalyserTest::SetUp();
        notifier.reset(new CWarnEventNotifier(2, WarnEventSender(&antest::Recorder::send, &sent)));
    }
    void TearDown() override {
        notifier.reset();
        AnalyserTest::TearDown();
    }
    // The messages once at least n have arrived.
    std::vector<std::pair<unsigned, Json::Value>> waitFor(size_t n) {
        antest::eventually([&] { return sent.size() >= n; });
        return sent.copy();
    }
    static std::string actionOf(const Json::Value& m) { return m["Event"][0]["Action"].asString(); }
    static std::string codeOf(const Json::Value& m) { return m["Event"][0]["Code"].asString(); }

    antest::Recorder sent;
    std::unique_ptr<CWarnEventNotifier> notifier;
};

const char* const kRules = R"([{"Name": "line", "Id": 1, "EventHandler": {"AlarmOutEnable": true}},
                               {"Name": "wander", "Id": 2, "EventHandler": {}}])";

Json::Value event(const char* code, const char* action, const char* name, int id,
                  const char* extra = "") {
    return parse(std::string(R"({"Code": ")") + code + R"(", "Action": ")" + action +
                 R"(", "Data": {"Name": ")" + name + R"(", "RuleID": )" + std::to_string(id) +
                 extra + "}}");
}

}  // namespace

TEST(Analyser_MsgQue, levelsOrderPeekAndBounds) {
    Zorvan::Utils::TMsgQue<int> queue(4, 2);
    EXPECT_FALSE(queue.sendMessage(1, 2));  // no such level
    EXPECT_FALSE(queue.sendMessage(1, -1));
    EXPECT_TRUE(queue.sendMessage(1, 0));
    EXPECT_TRUE(queue.sendMessage(2, 1));  // higher level first
    EXPECT_TRUE(queue.sendMessage(3, 0));
    EXPECT_TRUE(queue.sendMessage(4, 1));
    EXPECT_FALSE(queue.sendMessage(5, 1));  // full
    int m = 0;
    EXPECT_TRUE(queue.recvMessage(m, false, false));  // a peek keeps it
    EXPECT_EQ(m, 2);
    std::vector<int> order;
    while (queue.recvMessage(m, false, true)) order.push_back(m);
    EXPECT_EQ(order, (std::vector<int>{2, 4, 1, 3}));
    // Emptied insertion points still order new messages.
    EXPECT_TRUE(queue.sendMessage(7, 0));
    EXPECT_TRUE(queue.sendMessage(8, 1));
    queue.clear();
    EXPECT_FALSE(queue.recvMessage(m, false, true));
    EXPECT_TRUE(queue.sendMessage(9, 0));
    EXPECT_TRUE(queue.recvMessage(m, true, true));
    EXPECT_EQ(m, 9);
}

TEST_F(WarnEventTest, batchesCarryOverFrameAndAFrameEndAfterAnEarlyStop) {
    EXPECT_FALSE(notifier->notifyEvents(0, event("CrossLine", "Pulse", "line", 1), parse(kRules)));
    ASSERT_TRUE(notifier->start());
    EXPECT_FALSE(notifier->start());

    struct Case {
        const char* events;
        bool result;
        std::vector<bool> overFrame;  // per message, in order
        std::vector<std::string> actions;
    } cases[] = {
        // Three events: OverFrame false, false, true; no frame end.
        {R"([{"Code":"A","Action":"Pulse","Data":{"Name":"line","RuleID":1}},
             {"Code":"B","Action":"Pulse","Data":{"Name":"line","RuleID":1}},
             {"Code":"C","Action":"Pulse","Data":{"Name":"line","RuleID":1}}])",
         true,
         {false, false, true},
         {"Pause", "Pause", "Pause"}},
        // The second event has no rule: the batch stops and a frame end follows.
        {R"([{"Code":"A","Action":"Pulse","Data":{"Name":"line","RuleID":1}},
             {"Code":"B","Action":"Pulse","Data":{"Name":"line","RuleID":7}},
             {"Code":"C","Action":"Pulse","Data":{"Name":"line","RuleID":1}}])",
         false,
         {false, true},
         {"Pause", "Pulse"}},
        // One event, not an array.
        {R"({"Code":"A","Action":"Pulse","Data":{"Name":"wander","RuleID":2}})",
         true,
         {true},
         {"Pause"}},
    };
    for (const Case& c : cases) {
        size_t before = sent.size();
        EXPECT_EQ(notifier->notifyEvents(1, parse(c.events), parse(kRules)), c.result) << c.events;
        auto messages = waitFor(before + c.actions.size());
        ASSERT_EQ(messages.size(), before + c.actions.size()) << c.events;
        for (size_t i = 0; i < c.actions.size(); ++i) {
            const Json::Value& m = messages[before + i].second;
            EXPECT_EQ(messages[before + i].first, 1u);
            EXPECT_EQ(m["ExternInfo"]["OverFrame"].asBool(), c.overFrame[i]) << c.events << i;
            EXPECT_EQ(actionOf(m), c.actions[i]) << c.events << i;
        }
    }
    // The frame end is a pulse of "IntelliFrame" with {"Action": "Start"}.
    auto messages = sent.copy();
    const Json::Value& frameEnd = messages[4].second;
    EXPECT_EQ(codeOf(frameEnd), "IntelliFrame");
    EXPECT_EQ(frameEnd["Event"][0]["Data"]["Action"].asString(), "Start");
    // A Pause takes the event's "Paramter" or else the rule's event handler.
    EXPECT_TRUE(messages[0].second["Event"][0]["Paramter"]["AlarmOutEnable"].asBool());
}

TEST_F(WarnEventTest, preEventAlarmAndTimedStopEndWithTheClosingMessage) {
    CAIPreEventManager::instance()->loadLinkageControl(parse(R"([{"Normal": {"CrossLine":
        {"AlarmEn": true, "SnapshotEn": false, "EmailEn": true, "LogEn": false,
         "LightingEn": true, "SendCommandEn": true}}}])"));
    ASSERT_TRUE(notifier->start());
    Json::Value pre = event("CrossLine", "Start", "line", 1,
                            R"(, "Class": "Normal", "LLM": {"State": 1}, "_ALGEventID_": 5,
                               "EventUUIDStr": "uuid-5")");
    pre["Paramter"] = parse(R"({"AlarmOutEnable": true, "SnapshotEnable": true,
                               "MailEnable": false, "VoiceEnable": true, "LogEnable": true,
                               "LogRemote": true, "LightingLink": {"Enable": true},
                               "TrigerHttp": {"TrigerHttpEnable": true}})");
    ASSERT_TRUE(notifier->notifyEvents(0, pre, parse(kRules)));
    auto messages = waitFor(1);
    const Json::Value& preStart = messages[0].second["Event"][0];
    EXPECT_EQ(preStart["Code"].asString(), "AIPre_CrossLine");
    EXPECT_EQ(preStart["Action"].asString(), "Start");
    EXPECT_FALSE(preStart["Data"].isMember("_ALGEventID_"));
    // The pre-event gets the configured flags of the switches that are on.
    EXPECT_TRUE(preStart["Paramter"]["AlarmOutEnable"].asBool());
    EXPECT_FALSE(preStart["Paramter"]["SnapshotEnable"].asBool());
    EXPECT_FALSE(preStart["Paramter"]["MailEnable"].asBool());   // off stays off
    EXPECT_FALSE(preStart["Paramter"]["VoiceEnable"].asBool());  // not configured: false
    EXPECT_FALSE(preStart["Paramter"]["LogEnable"].asBool());
    EXPECT_FALSE(preStart["Paramter"]["LogRemote"].asBool());  // follows the log flag too
    EXPECT_TRUE(preStart["Paramter"]["LightingLink"]["Enable"].asBool());
    EXPECT_TRUE(preStart["Paramter"]["TrigerHttp"]["TrigerHttpEnable"].asBool());

    // The confirmed event comes as a timed alarm linked to the pre-event; the alarm gets the
    // opposite flags.
    Json::Value alarm = event("CrossLine", "Start", "line", 1,
                              R"(, "Class": "Normal", "_ALGEventID_": 5, "EventID": 9)");
    alarm["Paramter"] = parse(R"({"AlarmOutEnable": true, "SnapshotEnable": true})");
    ASSERT_TRUE(notifier->notifyEvents(0, alarm, parse(kRules)));
    messages = waitFor(2);
    const Json::Value& alarmStart = messages[1].second["Event"][0];
    EXPECT_EQ(alarmStart["Code"].asString(), "CrossLine");
    EXPECT_TRUE(alarmStart["Data"]["HasAIPreEvent"].asBool());
    EXPECT_EQ(alarmStart["Data"]["AssociatedEvent"].asString(), "uuid-5");
    EXPECT_FALSE(alarmStart["Paramter"]["AlarmOutEnable"].asBool());
    EXPECT_TRUE(alarmStart["Paramter"]["SnapshotEnable"].asBool());

    // The re-judgement ends, then the timed Stop: Stop of the alarm, Stop of the pre-event and
    // the closing message.
    EXPECT_TRUE(notifier->delWarn(
        parse(R"({"Code": "CrossLine", "Index": 0, "Data": {"LLM": {"State": 2}}})")));
    messages = waitFor(5);
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(actionOf(messages[2].second), "Stop");
    EXPECT_EQ(codeOf(messages[2].second), "CrossLine");
    EXPECT_EQ(actionOf(messages[3].second), "Stop");
    EXPECT_EQ(codeOf(messages[3].second), "AIPre_CrossLine");
    EXPECT_FALSE(messages[3].second["ExternInfo"]["OverFrame"].asBool());
    const Json::Value& closing = messages[4].second;
    EXPECT_EQ(actionOf(closing), "Stop");
    EXPECT_FALSE(closing["Event"][0].isMember("Code"));
    EXPECT_TRUE(closing["ExternInfo"]["OverFrame"].asBool());
    EXPECT_EQ(
        closing,
        parse(
            R"({"ExternInfo": {"OverFrame": true}, "Event": [{"Action": "Stop", "Data": null}]})"));
    EXPECT_TRUE(
        antest::eventually([&] { return notifier->findEvent(0, "CrossLine", 0) == nullptr; }));
}

// A rule configuration may be one rule document; a Stop of a timed alarm is ignored (its own Stop
// follows by itself); a null event stops the batch even when a rule without name and id is there.
TEST_F(WarnEventTest, oneRuleDocumentIgnoredStopsAndTheMessageFields) {
    ASSERT_TRUE(notifier->start());
    const Json::Value rule =
        parse(R"({"Name": "wander", "Id": 2, "EventHandler": {"VoiceEnable": true}})");
    EXPECT_FALSE(notifier->notifyEvents(1, event("A", "Pulse", "wander", 3), rule));
    EXPECT_FALSE(notifier->notifyEvents(1, parse("[null]"), parse(R"([{"EventHandler": {}}])")));
    EXPECT_TRUE(notifier->notifyEvents(1, event("B", "Stop", "wander", 2), rule));
    EXPECT_TRUE(notifier->notifyEvents(
        1, event("C", "Pulse", "wander", 2, R"(, "_ALGEventID_": 4)"), rule));
    auto messages = waitFor(1);
    ASSERT_TRUE(antest::eventually([&] { return notifier->queuedTasks() == 0; }));
    messages = sent.copy();
    ASSERT_EQ(messages.size(), 1u) << "only the Pause of C";
    EXPECT_EQ(messages[0].first, 1u);
    const Json::Value& pause = messages[0].second["Event"][0];
    EXPECT_EQ(pause["Code"].asString(), "C");
    EXPECT_EQ(pause["Action"].asString(), "Pause");
    EXPECT_EQ(pause["Index"], Json::Value(1));
    EXPECT_EQ(pause["Data"]["Name"].asString(), "wander");
    EXPECT_FALSE(pause["Data"].isMember("_ALGEventID_"));
    EXPECT_TRUE(pause["Paramter"]["VoiceEnable"].asBool());
}

// stop() ends both threads and keeps what is open: the notifier refuses work while stopped, and a
// start again ends the kept pre-event normally. A second stop and the destructor after a stop are
// harmless.
TEST_F(WarnEventTest, stopEndsTheThreadsAndAStartAgainGoesOn) {
    notifier->stop();  // never started: nothing
    ASSERT_TRUE(notifier->start());
    Json::Value pre = event("CrossLine", "Start", "line", 1,
                            R"(, "Class": "Normal", "LLM": {"State": 1}, "EventUUIDStr": "u-1")");
    ASSERT_TRUE(notifier->notifyEvents(0, pre, parse(kRules)));
    ASSERT_EQ(waitFor(1).size(), 1u);
    EXPECT_TRUE(antest::eventually([&] { return notifier->queuedTasks() == 0; }));
    notifier->stop();
    notifier->stop();
    EXPECT_FALSE(notifier->notifyEvents(0, pre, parse(kRules)));
    ASSERT_NE(notifier->findEvent(0, "CrossLine", 0), nullptr) << "the open pre-event is kept";
    ASSERT_TRUE(notifier->start());
    EXPECT_TRUE(notifier->delWarn(
        parse(R"({"Code": "CrossLine", "Index": 0, "Data": {"LLM": {"State": 2}}})")));
    const auto messages = waitFor(2);
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(codeOf(messages[1].second), "AIPre_CrossLine");
    EXPECT_EQ(actionOf(messages[1].second), "Stop");
    notifier->stop();
}

TEST_F(WarnEventTest, refusalsAndAStopWithoutItsEvent) {
    ASSERT_TRUE(notifier->start());
    for (const char* bad : {R"({"Code": "X", "Index": 0, "Data": {"LLM": {"State": 1}}})",
                            R"({"Code": 5, "Index": 0, "Data": {"LLM": {"State": 2}}})",
                            R"({"Code": "X", "Index": 2, "Data": {"LLM": {"State": 3}}})",
                            R"({"Code": "X", "Index": -1, "Data": {"LLM": {"State": 3}}})",
                            R"({"Code": "X", "Index": 0, "Data": {"LLM": {"State": "2"}}})"})
        EXPECT_FALSE(notifier->delWarn(parse(bad))) << bad;
    EXPECT_FALSE(notifier->postClear(2, "Normal"));
    EXPECT_FALSE(notifier->postClear(0, ""));
    EXPECT_FALSE(notifier->notifyEvents(0, Json::Value(), parse(kRules)));

    // A Stop of a pre-event nobody started: logged, removed again, nothing sent.
    EXPECT_TRUE(
        notifier->delWarn(parse(R"({"Code": "Y", "Index": 1, "Data": {"LLM": {"State": 3}}})")));
    EXPECT_TRUE(notifier->postClear(1, "Normal"));
    ASSERT_TRUE(antest::eventually([&] { return notifier->queuedTasks() == 0; }));
    EXPECT_EQ(notifier->findEvent(1, "Y", 1), nullptr);
    EXPECT_EQ(sent.size(), 0u);
}

TEST_F(WarnEventTest, clearStopsTheEventsOfTheScene) {
    CAIPreEventManager::instance()->loadLinkageControl(Json::Value());
    ASSERT_TRUE(notifier->start());
    Json::Value pre = event("Wander", "Start", "wander", 2, R"(, "Class": "Normal",
                                                              "LLM": {"State": 1})");
    Json::Value other = event("Left", "Start", "wander", 2, R"(, "Class": "Other",
                                                             "LLM": {"State": 1})");
    ASSERT_TRUE(notifier->notifyEvents(1, pre, parse(kRules)));
    ASSERT_TRUE(notifier->notifyEvents(1, other, parse(kRules)));
    waitFor(2);
    EXPECT_TRUE(notifier->postClear(1, "Normal"));
    auto messages = waitFor(4);
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(codeOf(messages[2].second), "AIPre_Wander");
    EXPECT_EQ(actionOf(messages[2].second), "Stop");
    EXPECT_FALSE(messages[3].second["Event"][0].isMember("Code"));  // closing message
    EXPECT_TRUE(antest::eventually([&] { return notifier->findEvent(1, "Wander", 1) == nullptr; }));
    EXPECT_NE(notifier->findEvent(1, "Left", 1), nullptr);
}

TEST_F(WarnEventTest, sixtyFiveTimedAlarmsFlushThePendingStops) {
    ASSERT_TRUE(notifier->start());
    for (int i = 0; i < 65; ++i)
        ASSERT_TRUE(notifier->notifyEvents(
            0, event(("Alarm" + std::to_string(100 + i)).c_str(), "Start", "line", 1),
            parse(kRules)));
    // 65 Starts and the 64 flushed Stops come at once; the 65th Stop follows on the second
    // sweep of the check thread, a second or more later.
    auto messages = waitFor(129);
    ASSERT_GE(messages.size(), 129u);
    int starts = 0, stops = 0;
    for (size_t i = 0; i < 129; ++i) {
        if (actionOf(messages[i].second) == "Start") ++starts;
        if (actionOf(messages[i].second) == "Stop") {
            ++stops;
            EXPECT_NE(codeOf(messages[i].second), "Alarm164");
        }
    }
    EXPECT_EQ(starts, 65);
    EXPECT_EQ(stops, 64);
    messages = waitFor(130);
    ASSERT_EQ(messages.size(), 130u);
    EXPECT_EQ(codeOf(messages[129].second), "Alarm164");
    EXPECT_EQ(actionOf(messages[129].second), "Stop");
}

// Ageing by the check tasks: an open pre-event without further activity is removed by the sixth
// check, with its Stop and the closing message. (The check thread's own checks come only every
// ten seconds.)
TEST_F(WarnEventTest, checksAgeOpenEventsAndRemoveThem) {
    // The checks are the test's own: the check thread's, ten seconds on, would age the event
    // once more on a slow run.
    notifier.reset(new CWarnEventNotifier(2, WarnEventSender(&antest::Recorder::send, &sent), 0));
    ASSERT_TRUE(notifier->start());
    Json::Value pre =
        event("Wander", "Start", "wander", 2, R"(, "Class": "Normal", "LLM": {"State": 1})");
    ASSERT_TRUE(notifier->notifyEvents(1, pre, parse(kRules)));
    ASSERT_EQ(waitFor(1).size(), 1u);
    // A marker behind the checks: a Pause message, sent when everything before it was handled.
    // The wait is for the marker itself: the checks' own messages may come before or after the
    // count of messages is first looked at.
    auto pauses = [&] {
        size_t n = 0;
        for (const auto& m : sent.copy()) n += actionOf(m.second) == "Pause";
        return n;
    };
    auto checkThenMark = [&](int checks) {
        const size_t before = pauses();
        for (int i = 0; i < checks; ++i) ASSERT_TRUE(notifier->postCheck());
        ASSERT_TRUE(notifier->notifyEvents(0, event("Mark", "Pulse", "line", 1), parse(kRules)));
        ASSERT_TRUE(antest::eventually([&] { return pauses() > before; }));
    };
    checkThenMark(5);
    auto messages = sent.copy();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(actionOf(messages[1].second), "Pause");
    EXPECT_NE(notifier->findEvent(1, "Wander", 1), nullptr) << "five idle checks keep it";
    checkThenMark(1);
    messages = sent.copy();
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(codeOf(messages[2].second), "AIPre_Wander");
    EXPECT_EQ(actionOf(messages[2].second), "Stop");
    EXPECT_FALSE(messages[3].second["Event"][0].isMember("Code"));  // closing message
    EXPECT_EQ(notifier->findEvent(1, "Wander", 1), nullptr);
}

TEST_F(WarnEventTest, aFullQueueRefusesTasks) {
    // Not started: nothing takes tasks out.
    Json::Value stop = parse(R"({"Code": "Z", "Index": 0, "Data": {"LLM": {"State": 2}}})");
    for (int i = 0; i < 1024; ++i) ASSERT_TRUE(notifier->delWarn(stop)) << i;
    EXPECT_FALSE(notifier->delWarn(stop));
    EXPECT_FALSE(notifier->postClear(0, "Normal"));
    EXPECT_EQ(notifier->queuedTasks(), 1024);
}

TEST_F(WarnEventTest, preEventCodesAndLinkageFlags) {
    CAIPreEventManager manager(2);
    manager.loadLinkageControl(parse(R"([
        {"Normal": {"Cross": {"AlarmEn": true, "RecordEn": "yes", "SnapshotEn": 1}},
         "": {"Left": {"LogEn": true}}},
        {},
        {"Normal": {"Cross": {"AlarmEn": true}}}])"));
    // name, is a pre-event name, the name of its event ("" for none: out is left alone)
    const struct {
        const char* name;
        bool pre;
        const char* event;
    } names[] = {
        {"AIPre_Cross", true, "Cross"},
        {"AIPre_", true, ""},                // only the prefix
        {"AIPre_A", true, "A"},              // the shortest that has a name behind it
        {"MyAIPre_Cross", true, "e_Cross"},  // inside the name: still the first six dropped
        {"Cross", false, ""},
        {"aipre_Cross", false, ""},  // case matters
        {"", false, ""},
    };
    for (const auto& c : names) {
        std::string out = "kept";
        EXPECT_EQ(manager.isPreEventCode(c.name), c.pre) << c.name;
        EXPECT_EQ(manager.getOriginalCode(c.name, out), *c.event != 0) << c.name;
        EXPECT_EQ(out, *c.event != 0 ? c.event : "kept") << c.name;
    }
    std::string out;
    EXPECT_TRUE(manager.makePreEventCode("CrossLineDetection", out));
    EXPECT_EQ(out, "AIPre_CrossLineDetection");
    EXPECT_TRUE(manager.getOriginalCode(out, out));
    EXPECT_EQ(out, "CrossLineDetection");

    LinkageControl flags{};
    Json::Value normal = parse(R"({"Class": "Normal"})");
    EXPECT_TRUE(manager.getLightControl(0, "AIPre_Cross", &normal, flags));
    EXPECT_TRUE(flags.values[linkAlarm]);
    EXPECT_FALSE(flags.values[linkRecord]);    // not a bool
    EXPECT_FALSE(flags.values[linkSnapshot]);  // a number is not a bool either
    EXPECT_FALSE(flags.values[linkLog]);       // not configured
    EXPECT_FALSE(manager.getLightControl(0, "AIPre_", &normal, flags));
    EXPECT_FALSE(manager.getLightControl(0, "Left", &normal, flags));
    EXPECT_TRUE(manager.getLightControl(0, "Left", nullptr, flags));  // no class: ""
    EXPECT_TRUE(flags.values[linkLog]);
    // A "Class" that is no string counts as no class at all.
    for (const char* event : {R"({"Class": 5})", R"({"Class": {"Name": "Normal"}})"}) {
        Json::Value odd = parse(event);
        flags = LinkageControl{};
        EXPECT_TRUE(manager.getLightControl(0, "Left", &odd, flags)) << event;
        EXPECT_TRUE(flags.values[linkLog]) << event;
    }
    EXPECT_FALSE(manager.getLightControl(1, "Cross", &normal, flags));
    EXPECT_FALSE(manager.getLightControl(2, "Cross", &normal, flags));  // beyond the channels
    EXPECT_FALSE(manager.getLightControl(-1, "Cross", &normal, flags));

    // The release the version names is its own date, not the build's.
    const Zorvan::Infra::CVersion version = manager.getVersion();
    EXPECT_STREQ(version.name, "CAIPreEventManager");
    EXPECT_EQ(std::vector<int>({version.major, version.minor, version.revision, version.date.year,
                                version.date.month, version.date.day}),
              std::vector<int>({1, 0, 0, 2026, 5, 23}));
}

// The tables are read from the product definition item when the manager is made; elements beyond
// the channel count are left out.
TEST_F(WarnEventTest, linkageTablesComeFromTheProductDefinition) {
    Json::Value normal = parse(R"({"Class": "Normal"})");
    for (uint32_t channels : {2u, 3u}) {
        CAIPreEventManager manager(channels);
        LinkageControl flags{};
        ASSERT_TRUE(manager.getLightControl(0, "AIPre_CrossLineDetection", &normal, flags));
        EXPECT_TRUE(flags.values[linkAlarm]);
        EXPECT_TRUE(flags.values[linkEmail]);
        EXPECT_FALSE(flags.values[linkSnapshot]);
        EXPECT_TRUE(manager.getLightControl(0, "LeftDetection", nullptr, flags));
        EXPECT_TRUE(flags.values[linkRecord]);
        EXPECT_FALSE(manager.getLightControl(1, "CrossLineDetection", &normal, flags));
        EXPECT_EQ(manager.getLightControl(2, "CrossLineDetection", &normal, flags), channels == 3)
            << channels;
    }
}

// The notifier finds the manager by its registered name, and that name gives the one manager.
// A code that is nothing but the prefix names no event, even when the table holds an entry under
// that very text, and asking for it is no missing entry (no warning).
TEST_F(WarnEventTest, theManagerIsFoundByItsNameAndABarePrefixNamesNoEvent) {
    using Zorvan::Component::ClassID;
    using Zorvan::Component::ServerInfo;
    Zorvan::Component::IClient* client = nullptr;
    Zorvan::Component::IFactoryUnknown* factory =
        Zorvan::Component::Detail::CComponentHelper::getComponentFactory(
            "Intelli::AIPreEventManager", ClassID::local, ServerInfo::none, client);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(static_cast<CAIPreEventManager::IFactory*>(factory)->create(),
              CAIPreEventManager::instance());

    CAIPreEventManager manager(1);
    manager.loadLinkageControl(parse(R"([{"Normal": {"AIPre_": {"AlarmEn": true}}}])"));
    Json::Value normal = parse(R"({"Class": "Normal"})");
    LinkageControl flags{};
    std::string log = kv::test::captured(
        [&] { EXPECT_FALSE(manager.getLightControl(0, "AIPre_", &normal, flags)); });
    EXPECT_FALSE(flags.values[linkAlarm]);
    EXPECT_EQ(log.find("not find"), std::string::npos) << log;
    // A code the table lacks is the warning.
    log = kv::test::captured(
        [&] { EXPECT_FALSE(manager.getLightControl(0, "Cross", &normal, flags)); });
    EXPECT_NE(log.find("getLightControl m_linkageControl not find!"), std::string::npos) << log;
}

// One tracked event through every alarm transition: which Stops and Starts each step sends, the
// state it leaves and the two counts.
TEST_F(WarnEventTest, alarmTransitionsSendTheirStopsAndStarts) {
    ASSERT_TRUE(CAIPreEventManager::instance() != nullptr);
    enum Op { addWarn, delWarn, addAlarm, delAlarm };
    const struct {
        Op op;
        int eventId;
        std::vector<std::string> messages;  // "<action> <code>"
        uint32_t state, warns, alarms;
    } steps[] = {
        {addAlarm, 1, {"Start CrossLine"}, 4, 0, 1},
        {addAlarm, 2, {"Stop CrossLine", "Start CrossLine"}, 4, 0, 2},
        {delAlarm, 1, {}, 4, 0, 1},  // not the running alarm
        {addWarn, 0, {"Start AIPre_CrossLine"}, 3, 2, 1},
        {addAlarm, 3, {"Stop CrossLine", "Start CrossLine"}, 2, 3, 2},
        {addAlarm, 4, {"Stop CrossLine", "Start CrossLine"}, 2, 4, 3},
        {delAlarm, 4, {"Stop CrossLine"}, 5, 3, 2},
        {delAlarm, 8, {}, 5, 2, 1},
        {addAlarm, 5, {"Start CrossLine"}, 2, 3, 2},
        {delAlarm, 9, {}, 2, 2, 1},  // no match: the alarm runs on
        {delAlarm, 5, {"Stop CrossLine"}, 1, 1, 0},
        {delWarn, 0, {"Stop AIPre_CrossLine"}, 0, 0, 0},
        // The alarm record stopped while another alarm is counted; the Stop of that one leaves
        // the pre-event alone, and its own Stop ends it.
        {addWarn, 0, {"Start AIPre_CrossLine"}, 1, 1, 0},
        {addAlarm, 6, {"Start CrossLine"}, 2, 2, 1},
        {addAlarm, 6, {"Stop CrossLine", "Start CrossLine"}, 2, 3, 2},
        {delAlarm, 6, {"Stop CrossLine"}, 5, 2, 1},
        {delAlarm, 6, {}, 1, 1, 0},
        {delWarn, 0, {"Stop AIPre_CrossLine"}, 0, 0, 0},
        // Stops of the pre-event while its alarm runs leave both running, even when they
        // outnumber the Starts: the event is then out of step and left to be cleared.
        {addWarn, 0, {"Start AIPre_CrossLine"}, 1, 1, 0},
        {addAlarm, 7, {"Start CrossLine"}, 2, 2, 1},
        {delWarn, 0, {}, 2, 1, 1},
        {delWarn, 0, {}, 2, 0, 1},
        // Out of step: a further alarm and the alarm's Stop change nothing.
        {addAlarm, 8, {}, 2, 0, 1},
        {delAlarm, 7, {}, 2, 0, 1},
    };
    CWarnEvent event("CrossLine", 0, WarnEventSender(&antest::Recorder::send, &sent));
    size_t seen = 0;
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        CWarnEvent::EventInfo record;
        record.code = "CrossLine";
        record.index = 0;
        record.data = std::make_shared<Json::Value>(Json::objectValue);
        (*record.data)["EventID"] = steps[i].eventId;
        switch (steps[i].op) {
            case addWarn:
                event.addWarn(record, true);
                break;
            case delWarn:
                event.delWarn(record, true);
                break;
            case addAlarm:
                event.addAlarm(record, true);
                break;
            case delAlarm:
                event.delAlarm(record, true);
                break;
        }
        auto messages = sent.copy();
        std::vector<std::string> got;
        for (size_t m = seen; m < messages.size(); ++m)
            got.push_back(actionOf(messages[m].second) + " " + codeOf(messages[m].second));
        seen = messages.size();
        EXPECT_EQ(got, steps[i].messages) << "step " << i;
        EXPECT_EQ(event.getState(), steps[i].state) << "step " << i;
        EXPECT_EQ(event.getWarnCount(), steps[i].warns) << "step " << i;
        EXPECT_EQ(event.getAlarmCount(), steps[i].alarms) << "step " << i;
    }
    // A Stop of an alarm in the idle state marks the event invalid; it is then cleared.
    CWarnEvent::EventInfo stray;
    stray.code = "CrossLine";
    stray.index = 0;
    event.delAlarm(stray, true);
    EXPECT_TRUE(event.needClear());
    EXPECT_FALSE(event.valid());
    EXPECT_EQ(sent.size(), seen);
    // So does a Stop of a pre-event in the idle state.
    CWarnEvent idle("CrossLine", 0, WarnEventSender(&antest::Recorder::send, &sent));
    idle.delWarn(stray, true);
    EXPECT_FALSE(idle.valid());
    // And a Stop of an alarm that never started leaves the counts alone.
    CWarnEvent unstarted("CrossLine", 0, WarnEventSender(&antest::Recorder::send, &sent));
    unstarted.delAlarm(stray, true);
    EXPECT_EQ(unstarted.getAlarmCount(), 0u);
    EXPECT_FALSE(unstarted.valid());
    EXPECT_EQ(sent.size(), seen);

    // A code that already is a pre-event code is announced as it is.
    CWarnEvent pre("AIPre_CrossLine", 0, WarnEventSender(&antest::Recorder::send, &sent));
    CWarnEvent::EventInfo prefixed;
    prefixed.code = "AIPre_CrossLine";
    prefixed.index = 0;
    pre.addWarn(prefixed, true);
    ASSERT_EQ(sent.size(), seen + 1);
    EXPECT_EQ(codeOf(sent.copy().back().second), "AIPre_CrossLine");
}

// An alarm without a pre-event ends at its own Stop: idle again when it was the last alarm,
// state 6 while another is still counted; neither sends more than its Stop.
TEST_F(WarnEventTest, anAlarmWithoutPreEventEndsAtItsOwnStop) {
    ASSERT_TRUE(CAIPreEventManager::instance() != nullptr);
    auto record = [](int eventId) {
        CWarnEvent::EventInfo r;
        r.code = "CrossLine";
        r.index = 0;
        r.data = std::make_shared<Json::Value>(Json::objectValue);
        (*r.data)["EventID"] = eventId;
        return r;
    };
    {
        CWarnEvent event("CrossLine", 0, WarnEventSender(&antest::Recorder::send, &sent));
        event.addAlarm(record(1), true);
        event.delAlarm(record(1), true);
        EXPECT_EQ(event.getState(), 0u);
        EXPECT_EQ(event.getAlarmCount(), 0u);
        EXPECT_TRUE(event.needClear());
    }
    auto messages = sent.copy();
    ASSERT_EQ(messages.size(), 2u);  // Start, Stop; the removal sends nothing more
    EXPECT_EQ(actionOf(messages[1].second), "Stop");
    {
        CWarnEvent event("CrossLine", 0, WarnEventSender(&antest::Recorder::send, &sent));
        event.addAlarm(record(1), true);
        event.addAlarm(record(2), true);
        event.delAlarm(record(2), true);
        EXPECT_EQ(event.getState(), 6u);
        EXPECT_EQ(event.getAlarmCount(), 1u);
        EXPECT_TRUE(event.needClear());  // no warn count
    }
    EXPECT_EQ(sent.size(), 2u + 4u);  // Start, Stop, Start, Stop
}

// An alarm is linked to the pre-event of its algorithm event id once; a pre-event without an
// integral id links nothing. Two alarm records without data are the same alarm.
TEST_F(WarnEventTest, alarmsAreLinkedToTheirPreEventOnce) {
    ASSERT_TRUE(CAIPreEventManager::instance() != nullptr);
    auto record = [](const char* data) {
        CWarnEvent::EventInfo r;
        r.code = "CrossLine";
        r.index = 0;
        if (data != nullptr) r.data = std::make_shared<Json::Value>(parse(data));
        return r;
    };
    auto lastData = [&] { return sent.copy().back().second["Event"][0]["Data"]; };
    {
        CWarnEvent event("CrossLine", 0, WarnEventSender(&antest::Recorder::send, &sent));
        event.addWarn(record(R"({"EventUUIDStr": "u-none"})"), true);
        event.addAlarm(record(R"({"_ALGEventID_": 0})"), true);
        EXPECT_TRUE(lastData()["HasAIPreEvent"].asBool());
        EXPECT_FALSE(lastData().isMember("AssociatedEvent"));
        event.addWarn(record(R"({"_ALGEventID_": 5, "EventUUIDStr": "u-5"})"), true);
        event.addAlarm(record(R"({"_ALGEventID_": 5})"), true);
        EXPECT_EQ(lastData()["AssociatedEvent"].asString(), "u-5");
        event.addAlarm(record(R"({"_ALGEventID_": 5})"), true);
        EXPECT_TRUE(lastData()["HasAIPreEvent"].asBool());
        EXPECT_FALSE(lastData().isMember("AssociatedEvent")) << "the link is used up";
    }
    CWarnEvent event("CrossLine", 0, WarnEventSender(&antest::Recorder::send, &sent));
    event.addAlarm(record(nullptr), true);
    event.addAlarm(record(nullptr), true);
    const size_t before = sent.size();
    event.delAlarm(record(R"({})"), true);
    EXPECT_EQ(event.getState(), 4u) << "data on one side only: not the running alarm";
    EXPECT_EQ(sent.size(), before);
    event.delAlarm(record(nullptr), true);
    EXPECT_EQ(event.getState(), 0u);
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(actionOf(sent.copy().back().second), "Stop");
}

// A removed event stops what still runs, with OverFrame false, and then sends the closing
// message; an idle one sends nothing.
TEST_F(WarnEventTest, stopAllStopsWhatStillRuns) {
    ASSERT_TRUE(CAIPreEventManager::instance() != nullptr);
    const struct {
        bool preEvent, alarm;
        std::vector<std::string> messages;  // "<action> <code>" sent by stopAll
    } cases[] = {
        {false, false, {}},
        {true, false, {"Stop AIPre_CrossLine", "Stop "}},
        {true, true, {"Stop AIPre_CrossLine", "Stop CrossLine", "Stop "}},
        {false, true, {"Stop CrossLine", "Stop "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.messages.size());
        CWarnEvent event("CrossLine", 0, WarnEventSender(&antest::Recorder::send, &sent));
        CWarnEvent::EventInfo record;
        record.code = "CrossLine";
        record.index = 0;
        if (c.preEvent) event.addWarn(record, true);
        if (c.alarm) event.addAlarm(record, true);
        const size_t before = sent.size();
        event.stopAll();
        auto messages = sent.copy();
        std::vector<std::string> got;
        for (size_t m = before; m < messages.size(); ++m) {
            got.push_back(actionOf(messages[m].second) + " " + codeOf(messages[m].second));
            if (m + 1 < messages.size()) {
                EXPECT_FALSE(messages[m].second["ExternInfo"]["OverFrame"].asBool());
            }
        }
        EXPECT_EQ(got, c.messages);
        EXPECT_EQ(event.getState(), 0u);
        EXPECT_EQ(event.getWarnCount(), 0u);
        EXPECT_EQ(event.getAlarmCount(), 0u);
    }
}

// Every completed operation restarts the event's ageing: after it, five idle checks keep an event
// that still counts a pre-event and the sixth removes it.
TEST_F(WarnEventTest, eachOperationRestartsTheAgeing) {
    ASSERT_TRUE(CAIPreEventManager::instance() != nullptr);
    enum Op { addWarn, delWarn, addAlarm, delAlarm, pause };
    const struct {
        Op op;
        int eventId;
    } cases[] = {{addWarn, 0}, {delWarn, 0}, {addAlarm, 2}, {delAlarm, 1}, {pause, 0}};
    for (const auto& c : cases) {
        CWarnEvent event("CrossLine", 0, WarnEventSender(&antest::Recorder::send, &sent));
        auto record = [](int eventId) {
            CWarnEvent::EventInfo r;
            r.code = "CrossLine";
            r.index = 0;
            r.data = std::make_shared<Json::Value>(Json::objectValue);
            (*r.data)["EventID"] = eventId;
            return r;
        };
        // Two pre-events and an alarm: state 2, three warns.
        event.addWarn(record(0), true);
        event.addWarn(record(0), true);
        event.addAlarm(record(1), true);
        ASSERT_EQ(event.getState(), 2u);
        for (int i = 0; i < 5; ++i) event.raiseIdle();
        switch (c.op) {
            case addWarn:
                event.addWarn(record(c.eventId), true);
                break;
            case delWarn:
                event.delWarn(record(c.eventId), true);
                break;
            case addAlarm:
                event.addAlarm(record(c.eventId), true);
                break;
            case delAlarm:
                event.delAlarm(record(c.eventId), true);
                break;
            case pause:
                event.sendPause(record(c.eventId), true);
                break;
        }
        ASSERT_NE(event.getWarnCount(), 0u) << c.op;
        for (int i = 0; i < 5; ++i) event.raiseIdle();
        EXPECT_FALSE(event.needClear()) << c.op;
        event.raiseIdle();
        EXPECT_TRUE(event.needClear()) << c.op;
    }
}

// The event notifier hands the document to the platform's event-frame manager unchanged, for the
// channel it was given.
TEST_F(WarnEventTest, theEventNotifierPassesDocumentsOnUnchanged) {
    auto* events = Zorvan::AppIntelli::CIntelliEventNotifier::instance();
    ASSERT_EQ(events, Zorvan::AppIntelli::CIntelliEventNotifier::instance());
    EXPECT_TRUE(events->start());
    EXPECT_TRUE(events->start());
    // The manager's hand-over of the channel count answers true (the count given back unchanged).
    const unsigned channels = events->channelCount();
    EXPECT_TRUE(events->init(channels));
    EXPECT_EQ(events->channelCount(), channels);
    const Json::Value doc = parse(R"({"Event": [{"Code": "CrossLineDetection"}], "Rule": []})");
    EXPECT_EQ(events->sendEvent(1, doc), 0);
    std::vector<Json::Value> lines = outputLines("events.jsonl");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["channel"].asUInt(), 1u);
    EXPECT_EQ(lines[0]["doc"], doc);
    EXPECT_TRUE(events->stop());
}

// Only an integral re-judgement state of 1 makes a pre-event; any other state is a plain alarm.
TEST_F(WarnEventTest, onlyAReJudgementStateOfOneMakesAPreEvent) {
    ASSERT_TRUE(notifier->start());
    const struct {
        const char *code, *llm, *announced;
    } cases[] = {
        {"A", R"(, "LLM": {"State": 2})", "A"},
        {"B", R"(, "LLM": {"State": "1"})", "B"},
        {"C", R"(, "LLM": {"State": 1.5})", "C"},
        {"D", R"(, "LLM": {"State": 1})", "AIPre_D"},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(
            notifier->notifyEvents(0, event(c.code, "Start", "line", 1, c.llm), parse(kRules)))
            << c.code;
    std::vector<std::string> starts;
    ASSERT_TRUE(antest::eventually([&] {
        starts.clear();
        for (const auto& m : sent.copy())
            if (actionOf(m.second) == "Start") starts.push_back(codeOf(m.second));
        return starts.size() >= 4;
    }));
    std::vector<std::string> want;
    for (const auto& c : cases) want.push_back(c.announced);
    EXPECT_EQ(starts, want);
}

// The 64 pending Stops that the 65th timed alarm flushes are in the queue before that alarm's
// Start reaches the platform, so a task posted after that Start comes after all of them (the 65th
// Stop waits for the check thread and may come on either side).
TEST_F(WarnEventTest, theFlushedStopsAreQueuedBeforeTheNextTask) {
    ASSERT_TRUE(notifier->start());
    for (int i = 0; i < 65; ++i)
        ASSERT_TRUE(notifier->notifyEvents(
            0, event(("Alarm" + std::to_string(100 + i)).c_str(), "Start", "line", 1),
            parse(kRules)));
    ASSERT_TRUE(antest::eventually([&] {
        for (const auto& m : sent.copy())
            if (codeOf(m.second) == "Alarm164" && actionOf(m.second) == "Start") return true;
        return false;
    }));
    ASSERT_TRUE(notifier->notifyEvents(0, event("Later", "Pulse", "line", 1), parse(kRules)));
    auto messages = waitFor(131);
    ASSERT_EQ(messages.size(), 131u);
    size_t pause = messages.size();
    std::vector<size_t> stops;
    for (size_t i = 0; i < messages.size(); ++i) {
        if (actionOf(messages[i].second) == "Pause") pause = i;
        if (actionOf(messages[i].second) == "Stop" && codeOf(messages[i].second) != "Alarm164")
            stops.push_back(i);
    }
    ASSERT_EQ(stops.size(), 64u);
    ASSERT_LT(pause, messages.size());
    EXPECT_EQ(codeOf(messages[pause].second), "Later");
    for (size_t at : stops) EXPECT_LT(at, pause) << codeOf(messages[at].second);
}

namespace {

// Stands in for the registered pre-event manager factory: the same manager, or none while a test
// takes it away.
class PreEventManagerSwitch
    : public Zorvan::Component::TLocalFactory<CAIPreEventManager::IFactory> {
public:
    CAIPreEventManager* create() override {
        return present ? CAIPreEventManager::instance() : nullptr;
    }
    std::atomic<bool> present{true};  // read by the notifier thread
};

}  // namespace

// Without the pre-event manager every tracked or timed event is invalid: no Start and no Stop
// reaches the platform, while a Pause and the frame end still go out.
TEST_F(WarnEventTest, withoutThePreEventManagerOnlyPausesAndFrameEndsGoOut) {
    static PreEventManagerSwitch managers;
    struct Away {
        Away() { managers.present = false; }
        ~Away() { managers.present = true; }
    } away;
    ASSERT_TRUE(notifier->start());
    // The batch stops at the event without a rule, and the frame end follows.
    EXPECT_FALSE(notifier->notifyEvents(
        0, parse(R"([{"Code": "Cross", "Action": "Start", "Data": {"Name": "line", "RuleID": 1,
                   "LLM": {"State": 1}}},
                  {"Code": "Line", "Action": "Start", "Data": {"Name": "line", "RuleID": 1}},
                  {"Code": "Pass", "Action": "Pulse", "Data": {"Name": "line", "RuleID": 1}},
                  {"Code": "Ghost", "Action": "Stop", "Data": {"Name": "line", "RuleID": 7}}])"),
        parse(kRules)));
    ASSERT_TRUE(antest::eventually([&] { return notifier->queuedTasks() == 0; }));
    auto messages = waitFor(2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(codeOf(messages[0].second), "Pass");
    EXPECT_EQ(actionOf(messages[0].second), "Pause");
    EXPECT_EQ(codeOf(messages[1].second), "IntelliFrame");
    EXPECT_EQ(actionOf(messages[1].second), "Pulse");
}
