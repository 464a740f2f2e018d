// The object-monitor line: the large-model overlay title of the scene, the component's
// registrations, the business and the snapshot rule.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include "app/analyser/IntelliSnapMgr.h"
#include "app/business/normal/test/NormalTestEnv.h"
#include "app/business/objectmonitor/ObjectMonitorComponent.h"
#include "app/business/objectmonitor/ObjectMonitorScene.h"
#include "app/business/objectmonitor/ObjectMonitorSnapRule.h"
#include "app/framework/Locales.h"
#include "app/framework/RuleManager.h"
#include "app/rules/ObjectMonitorRules.h"
#include "platform/components/StandInPlatform.h"
#include "shared/base/Packet.h"
#include "shared/base/test/Capture.h"

using namespace Zorvan::Intelli;
using nltest::parse;

namespace {

// Base for the tests that need live scenes. It keeps the component and its scenes together so that
// teardown can end them in the right order even when a test stops at a failed assertion.
class ObjectMonitor_Line : public nltest::NormalTest {
protected:
    // Scenes go back to the component that made them, so they are ended and destroyed before it is
    // released, and the platform set-up of the base fixture goes last.
    void TearDown() override {
        for (CObjectMonitorScene* s : m_scenes) {
            s->deinit();
            m_component->destroyScene(s);
        }
        m_scenes.clear();
        m_component.reset();
        nltest::NormalTest::TearDown();
    }
    // A scene of the channel, made as the analyser adapter makes it.
    CObjectMonitorScene* scene(unsigned channel, const std::string& global = R"({"Scene": {}})") {
        // Created on first use and then shared by all scenes of the test.
        if (!m_component) {
            m_component = std::make_shared<CObjectMonitorComponent>("ObjectMonitor");
            m_component->initComponent();
        }
        auto* s = static_cast<CObjectMonitorScene*>(m_component->createScene());
        // The channel must be set before the handlers are made, because making them binds the
        // scene to its channel's definition and that happens only once.
        s->setChannel(channel);
        s->initConfigHandlers();
        CBusinessConfig config(static_cast<int>(channel), -1, "ObjectMonitor");
        config.setGlobalConfig(parse(global));
        config.setModuleConfig(Json::Value(Json::arrayValue));
        config.setRuleConfig(Json::Value(Json::arrayValue));
        // With empty module and rule lists the update leaves the scene configuration as the part
        // under test.
        s->updateConfig(config, std::make_shared<Json::Value>(Json::arrayValue));
        m_scenes.push_back(s);
        return s;
    }
    // Returns the pushes recorded so far by value. A test that compares several of them keeps one
    // result, since the overlay thread may add more between two calls.
    std::vector<Json::Value> overlays() { return platformEvents("overlayText"); }

    std::shared_ptr<CObjectMonitorComponent> m_component;
    std::vector<CObjectMonitorScene*> m_scenes;
};

// Channel 0 has an empty element and channel 1 the full large-model set-up, so scenes using this
// definition are made for channel 1.
const char* kLLMChannel1 = R"({"ObjectMonitor": [{}, {"LLM": {"Support": true,
    "SupportOSDDisplay": true, "ModelList": ["m1", "m2"]}}]})";

}  // namespace

// Checks the priority of the name sources and the strictness of the switches. The translation file
// starts with a UTF-8 byte order mark, so reading it also shows that the mark does no harm.
TEST_F(ObjectMonitor_Line, modelNameFollowsTheDefinitionAndLanguage) {
    antest::writeUnder(m_root.path(), "app/web/lang/SimpChinese.txt",
                       "\xEF\xBB\xBF{\"QuorlithV\": \"QV-zh\"}");
    struct Case {
        const char* definition;
        const char* language;  // null: no "Language"
        bool llm;
        const char* name;
    };
    // The first two rows take the first list entry, the third the translation, the fourth the
    // built-in default for an empty list. Without "SupportOSDDisplay" support is on but the name
    // empty. The last three rows have no support at all: "Support" is the string "true", the list
    // is too short for channel 1, or the section is an object instead of a list.
    const Case cases[] = {
        {kLLMChannel1, nullptr, true, "m1"},
        {kLLMChannel1, "English", true, "m1"},
        {R"({"Languages": ["SimpChinese"], "ObjectMonitor": [{}, {"LLM": {"Support": true,
            "SupportOSDDisplay": true, "ModelList": ["m1", "m2"]}}]})",
         "SimpChinese", true, "QV-zh"},
        {R"({"ObjectMonitor": [{}, {"LLM": {"Support": true, "SupportOSDDisplay": true,
            "ModelList": []}}]})",
         nullptr, true, "Quorlith-V"},
        {R"({"ObjectMonitor": [{}, {"LLM": {"Support": true, "SupportOSDDisplay": true,
            "ModelList": ["only"]}}]})",
         nullptr, true, "only"},
        {R"({"ObjectMonitor": [{}, {"LLM": {"Support": true, "ModelList": ["m1"]}}]})", nullptr,
         true, ""},
        {R"({"ObjectMonitor": [{}, {"LLM": {"Support": "true"}}]})", nullptr, false, ""},
        {R"({"ObjectMonitor": [{}]})", nullptr, false, ""},
        {R"({"ObjectMonitor": {"LLM": {"Support": true}}})", nullptr, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        // Definition and language are in place before the scene is made, because the name is
        // worked out once at binding and a later change would not reach it.
        setProductDefinition(c.definition);
        kv::platform::pushConfig("Language", c.language ? Json::Value(c.language) : Json::Value());
        Zorvan::Manager::CLocales::instance()->config(Json::Value());
        CObjectMonitorScene* s = scene(1);
        EXPECT_EQ(s->isSupportLLM(), c.llm);
        EXPECT_EQ(s->getModelName(), c.name);
    }
}

// Shows that the two fields are filled independently and that "Enable" counts only as a bool.
TEST_F(ObjectMonitor_Line, detailStepSetsAlarmIndependenceAndTheLargeModelMask) {
    setProductDefinition(kLLMChannel1);
    struct Case {
        const char* global;
        uint64_t mask;
        int alarmIndependent;
    };
    // The number 1 gives mask 0 just as false does. In the fourth row "ObjectMonitor" is a string,
    // so the path to "Enable" finds nothing and the mask is 0, while "AlarmIndependent" next to it
    // still sets its byte. A "Detail" that is a list yields neither.
    const Case cases[] = {
        {R"({"Scene": {"Detail": {"ObjectMonitor": {"LLM": {"Enable": true}}}}})", 7, 0},
        {R"({"Scene": {"Detail": {"ObjectMonitor": {"LLM": {"Enable": 1}}}}})", 0, 0},
        {R"({"Scene": {"Detail": {"ObjectMonitor": {"LLM": {"Enable": false}}}}})", 0, 0},
        {R"({"Scene": {"Detail": {"ObjectMonitor": "on", "AlarmIndependent": true}}})", 0, 1},
        {R"({"Scene": {"Detail": {"AlarmIndependent": false}}})", 0, 0},
        {R"({"Scene": {"Detail": []}})", 0, 0},
    };
    for (const Case& c : cases) {
        // A new scene for each row, so no value can carry over from the row before.
        CObjectMonitorScene* s = scene(1, c.global);
        EXPECT_EQ(s->getLLMMask(), c.mask) << c.global;
        EXPECT_EQ(s->getAlarmIndependent(), c.alarmIndependent) << c.global;
    }
    // Without large-model support the mask is never written.
    setProductDefinition(R"({"ObjectMonitor": [{}, {}]})");
    // The same "Enable" that gives 7 above leaves 0 here, as the channel's element declares no
    // model.
    CObjectMonitorScene* plain =
        scene(1, R"({"Scene": {"Detail": {"ObjectMonitor": {"LLM": {"Enable": true}}}}})");
    EXPECT_EQ(plain->getLLMMask(), 0u);
}

// Follows one scene through start, a configuration change, stop and a second start. The definition
// leaves out "SupportOSDDisplay", so the pushed text is empty throughout, while the mask of 7
// still switches the title on.
TEST_F(ObjectMonitor_Line, overlayTitleIsPushedEveryTwoSecondsWhileRunning) {
    setProductDefinition(R"({"ObjectMonitor": [{}, {"LLM": {"Support": true}}]})");
    kv::platform::pushConfig("VideoWidget", parse(R"([{}, {"ChannelTitle": {
        "BackColor": [1, 1, 1, 0], "FrontColor": [2, 2, 2, 0], "EncodeBlend": true}}])"));
    CObjectMonitorScene* s =
        scene(1, R"({"Scene": {"Detail": {"ObjectMonitor": {"LLM": {"Enable": true}}}}})");
    s->afterStartSettingInter();
    EXPECT_TRUE(s->isOsdRunning());
    // Start pushes once itself and the thread pushes at once when it begins, so the third push is
    // the first that needs a two-second wait. Six seconds leave room for a slow machine.
    ASSERT_TRUE(nltest::eventually([&] { return overlays().size() >= 3; }, 6000));
    std::vector<Json::Value> pushed = overlays();
    for (const Json::Value& p : pushed) {
        EXPECT_EQ(p["channel"].asUInt(), 1u);
        EXPECT_EQ(p["kind"].asInt(), 3);
        EXPECT_EQ(p["text"], parse(R"({"Text": ""})"));  // no "SupportOSDDisplay"
        EXPECT_TRUE(p["widget"]["EncodeBlend"].asBool());
        EXPECT_EQ(p["widget"]["FrontColor"], parse("[2, 2, 2, 0]"));
    }

    // A change takes only the two colours; start's "EncodeBlend" and "Title" stay.
    kv::platform::pushConfig("VideoWidget", parse(R"([{}, {"ChannelTitle": {
        "BackColor": [3, 3, 3, 0], "FrontColor": [4, 4, 4, 0], "EncodeBlend": false},
        "TimeTitle": {"EncodeBlend": true}}])"));
    // Counting from here makes the test wait for another refresh, which comes within about two
    // seconds.
    const size_t before = overlays().size();
    ASSERT_TRUE(nltest::eventually([&] { return overlays().size() > before; }, 4000));
    // Copied out, since the list returned by overlays() is a temporary.
    Json::Value last = overlays().back()["widget"];
    EXPECT_EQ(last["FrontColor"], parse("[4, 4, 4, 0]"));
    EXPECT_EQ(last["BackColor"], parse("[3, 3, 3, 0]"));
    EXPECT_TRUE(last["EncodeBlend"].asBool());
    EXPECT_EQ(last["Title"].asString(), "");
    EXPECT_FALSE(last.isMember("TimeTitle"));

    // Stop wakes the thread out of its two-second wait, ends it and sends "EncodeBlend" false.
    // A stop that never returns ends the run after a minute, which only a hang reaches (the
    // scene cannot be left behind to a stop still going on).
    std::future<void> stop = std::async(std::launch::async, [s] { s->deinitInter(); });
    if (stop.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::fputs("the stop of the overlay thread does not return\n", stderr);
        std::abort();
    }
    EXPECT_FALSE(s->isOsdRunning());
    // The count is taken after stop has returned and so includes its own final push.
    const size_t stopped = overlays().size();
    EXPECT_FALSE(overlays().back()["widget"]["EncodeBlend"].asBool());
    // Longer than the refresh period of 2000 ms, so a thread that had outlived the stop would have
    // pushed again by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    EXPECT_EQ(overlays().size(), stopped);

    // A second start runs again.
    s->afterStartSettingInter();
    EXPECT_TRUE(s->isOsdRunning());
    // Start adds one push of its own, so more than stopped + 1 proves that the new thread is
    // pushing too, and that the flag left by the stop was cleared.
    ASSERT_TRUE(nltest::eventually([&] { return overlays().size() > stopped + 1; }, 4000));
}

// Between two refreshes the thread waits its two seconds: half a second on there are still only
// start's own push and the thread's first one.
TEST_F(ObjectMonitor_Line, overlayRefreshesNoMoreThanEveryTwoSeconds) {
    setProductDefinition(kLLMChannel1);
    CObjectMonitorScene* s =
        scene(1, R"({"Scene": {"Detail": {"ObjectMonitor": {"LLM": {"Enable": true}}}}})");
    s->afterStartSettingInter();
    // The two pushes expected at once: the one from start and the thread's first.
    ASSERT_TRUE(nltest::eventually([&] { return overlays().size() >= 2; }, 4000));
    // A quarter of the refresh period: long enough to catch a thread that loops without pausing,
    // short enough that the next regular refresh is not yet due.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LE(overlays().size(), 2u);
    // With the mask on, start shows the title with the model's name.
    const Json::Value first = overlays().front()["widget"];
    EXPECT_TRUE(first["EncodeBlend"].asBool());
    EXPECT_EQ(first["Title"].asString(), "m1");
    // The return value is 0 because the channel has a definition element and with it a
    // configuration component.
    EXPECT_EQ(s->pushOverlay(first), 0);
    s->deinitInter();
}

// The scene watches "VideoWidget" only while it lives: its observer goes with it.
TEST_F(ObjectMonitor_Line, theWidgetObserverGoesWithTheScene) {
    setProductDefinition(kLLMChannel1);
    // Compared as a difference, so observers registered by others do not matter.
    const size_t before = kv::platform::configObservers("VideoWidget");
    CObjectMonitorScene* s = scene(1);
    EXPECT_EQ(kv::platform::configObservers("VideoWidget"), before + 1);
    s->deinit();
    m_component->destroyScene(s);
    // The scene is already destroyed; left in the list, it would be ended and destroyed a second
    // time in TearDown.
    m_scenes.clear();
    EXPECT_EQ(kv::platform::configObservers("VideoWidget"), before);
}

// Mask 0 does not keep the thread from running. It only means that start neither marks the element
// nor pushes it, so the first push seen is the thread's.
TEST_F(ObjectMonitor_Line, titleIsShownOnlyWhenTheMaskIsOnAtStart) {
    setProductDefinition(kLLMChannel1);
    CObjectMonitorScene* s = scene(1);  // no "Enable": mask 0
    s->afterStartSettingInter();
    ASSERT_TRUE(nltest::eventually([&] { return !overlays().empty(); }, 4000));
    Json::Value first = overlays().front();
    // Absent and not false: the member is first written by a start with the mask on or by a stop.
    // The text carries the model name all the same, since pushOverlay adds it without looking at
    // the mask.
    EXPECT_FALSE(first["widget"].isMember("EncodeBlend"));
    EXPECT_EQ(first["text"]["Text"].asString(), "m1");
}

// An empty list has no element for channel 0, so binding ends early: no configuration component,
// hence -1, and no model support, hence start and stop return before touching the thread or the
// overlay.
TEST_F(ObjectMonitor_Line, withoutDefinitionElementNothingRunsAndThePushFails) {
    setProductDefinition(R"({"ObjectMonitor": []})");
    CObjectMonitorScene* s = scene(0);
    EXPECT_EQ(s->pushOverlay(parse("{}")), -1);
    s->afterStartSettingInter();
    EXPECT_FALSE(s->isOsdRunning());
    s->deinitInter();
    EXPECT_TRUE(overlays().empty());
}

// Goes through what initComponent leaves behind: rule types, handlers, capability bits, rule
// classes and the snapshot rule, then the objects the component creates on request.
TEST_F(ObjectMonitor_Line, componentRegistersRulesHandlersAndTheSnapshotRule) {
    CObjectMonitorComponent component("ObjectMonitor");
    component.initComponent();
    // Written as plain numbers, so that a changed enum value in the component's header fails here.
    for (int type : {236, 237}) {
        ASSERT_TRUE(component.isValidRuleType(type)) << type;
        IIntelliHandler* handler = component.createHandler(type);
        ASSERT_NE(dynamic_cast<CObjectMonitorTaskHandler*>(handler), nullptr) << type;
        EXPECT_EQ(handler->getRuleType(), type);
        // Notification and frame events both, and the default bit.
        for (int bit : {ruleCapNotify, ruleCapFrameEvent, ruleCapDefault})
            EXPECT_TRUE(handler->getRuleCapSetting()->test(bit)) << type << " bit " << bit;
        // Handed back through the component, with the type it was created for, and not deleted by
        // the test.
        component.releaseHandler(type, handler);
    }
    EXPECT_FALSE(component.isValidRuleType(0));
    CSceneCapSetting& cap = component.getSceneCapSetting();
    EXPECT_TRUE(cap.test(sceneCapEmptyRules));
    EXPECT_TRUE(cap.test(sceneCapVideoFormat));
    EXPECT_FALSE(cap.test(sceneCapCalibrateArea));
    EXPECT_NE(CRuleManager::instance()->getDefaultConfigFunction("ObjectPlacement"), nullptr);
    EXPECT_NE(CRuleManager::instance()->getDefaultConfigFunction("ObjectRemoval"), nullptr);
    // Each name creates its own rule class.
    std::unique_ptr<IIntelliRule> placement(
        CRuleManager::instance()->createRule("ObjectPlacement", 0));
    std::unique_ptr<IIntelliRule> removal(CRuleManager::instance()->createRule("ObjectRemoval", 0));
    EXPECT_NE(dynamic_cast<CObjectPlacementRule*>(placement.get()), nullptr);
    EXPECT_NE(dynamic_cast<CObjectRemovalRule*>(removal.get()), nullptr);
    // The negative check shows that the two names do not share one class; the checks above would
    // also pass if the removal rule derived from the placement rule.
    EXPECT_EQ(dynamic_cast<CObjectPlacementRule*>(removal.get()), nullptr);
    for (const char* rule : {"ObjectPlacement", "ObjectRemoval"})
        EXPECT_NE(dynamic_cast<CObjectMonitorSnapRule*>(
                      CIntelliSnapMgr::instance()->getSnapRule("ObjectMonitor", rule).get()),
                  nullptr)
            << rule;
    // A null scene must be accepted without effect.
    component.destroyScene(nullptr);
    EXPECT_EQ(component.getSceneTypeName(), "ObjectMonitor");
    std::unique_ptr<Zorvan::AppIntelli::IIntelliBusinessPrototype> business(
        component.createBusiness(1));
    auto* monitor = dynamic_cast<CObjectMonitorBusiness*>(business.get());
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->getChannel(), 1u);
    EXPECT_EQ(monitor->getSceneTypeName(), "ObjectMonitor");

    // The scene's own capability copy loses "start without rules"; the component's keeps it.
    setProductDefinition("{}");
    // Made by the fixture's component and not by the local one above, so the last check reads
    // m_component. Making the handlers and updating the configuration clears the bit in the
    // scene's copy only.
    CObjectMonitorScene* s = scene(0);
    EXPECT_FALSE(s->getSceneCapSetting()->test(sceneCapEmptyRules));
    EXPECT_TRUE(s->getSceneCapSetting()->test(sceneCapVideoFormat));
    EXPECT_TRUE(m_component->getSceneCapSetting().test(sceneCapEmptyRules));
}

// Feeds a result that does contain an event entry, so the silence comes from the line's override
// and not from empty input.
TEST_F(ObjectMonitor_Line, realTimeDataProducesNothing) {
    CObjectMonitorComponent component("ObjectMonitor");
    std::unique_ptr<Zorvan::AppIntelli::IIntelliBusinessPrototype> business(
        component.createBusiness(1));
    auto* line = dynamic_cast<CObjectMonitorBusiness*>(business.get());
    ASSERT_NE(line, nullptr);
    Zorvan::Memory::CPacket packet;
    std::string log = kv::test::captured([&] {
        line->onRealTimeData(1, 96, packet, parse(R"({"AppResult": {"AnalyseEvents": [{}]}})"));
    });
    // Both are checked: nothing was reported as an error, and no event went out.
    EXPECT_EQ(log.find("error"), std::string::npos);
    EXPECT_TRUE(platformEvents("event").empty());
}

// ---- snapshot rule ----

namespace {

// Adds the helpers for running the rule without an analyser: one builds an event, the other takes
// it through the rule's steps.
class ObjectMonitor_SnapRule : public ObjectMonitor_Line {
protected:
    // Runs the complete sequence of steps and returns the first entry of the resulting document,
    // or null when there is none. The scene pointer is untyped, so a caller must pass it as
    // IConfigData*, the type the rule converts it back to.
    Json::Value snap(CObjectMonitorSnapRule& rule, const Json::Value& event, void* scene = nullptr,
                     std::string* log = nullptr) {
        std::shared_ptr<Json::Value> doc;
        SnapDataItems items;
        Json::Value alarms;
        rule.setSceneCallback(scene, ISnapRule::SceneProc());
        // The log is captured in each run, but handed out only to tests that count warnings.
        std::string out = kv::test::captured([&] {
            EXPECT_TRUE(rule.getSnapInfo(SnapContext(1, 0, "ObjectMonitor"), event, doc, items,
                                         alarms, nullptr));
        });
        if (log != nullptr) *log = out;
        return doc ? (*doc)[0] : Json::Value();
    }
    // Both arguments are pasted in as JSON text. The parameter may therefore be any value, even a
    // bare string, and the extra data, which lands behind "Object" inside "Data", must begin with
    // a comma.
    static Json::Value event(const std::string& parameter, const std::string& data = "") {
        return parse(R"({"Code": "ObjectPlacement", "Index": 1, "Action": "Start",
            "Paramter": )" +
                     parameter + R"(,
            "Data": {"FrameSequence": 55, "CountInGroup": 2, "GroupID": 9,
                     "Code": "ObjectPlacement", "RuleType": "ObjectPlacement", "RuleID": 3,
                     "Class": "ObjectMonitor", "Attribute": 1,
                     "Object": {"ObjectID": 4, "FrameSequence": 55,
                                "BoundingBox": [10, 20, 30, 40]})" +
                     data + "}}");
    }
};

// Counts occurrences, moving on by one character after each hit, so a warning logged twice is told
// apart from one logged once.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// The complete document for a plain event. The event's own group is 9 with two pictures, while the
// outgoing task and event use frame number 55 as the group with one picture.
TEST_F(ObjectMonitor_SnapRule, scenePictureWithTheEventAsRaised) {
    CObjectMonitorSnapRule rule("ObjectMonitor");
    Json::Value doc = snap(rule, event(R"({"MailEnable": true, "SnapshotEnable": true})"));
    const Json::Value& task = doc["TaskInfo"];
    EXPECT_EQ(task["SnapMode"].asString(), "Precise");
    EXPECT_EQ(task["GroupID"].asUInt(), 55u);
    EXPECT_EQ(task["CountInGroup"].asInt(), 1);
    const Json::Value& encode = doc["SnapEncodeInfo"][0];
    EXPECT_EQ(encode["Channel"].asInt(), 1);
    EXPECT_EQ(encode["Sequence"].asUInt(), 55u);
    EXPECT_EQ(encode["UniqueSequence"].asUInt(), 55u);
    EXPECT_EQ(encode["Flag"].asInt(), 0);
    EXPECT_EQ(encode["ObjectId"].asInt(), 0);
    EXPECT_EQ(encode["EncodePart"].asInt(), 0);
    EXPECT_TRUE(encode["Rect"].isNull());
    // The complete member list, so an additional field in the encode information fails the test as
    // well.
    EXPECT_EQ(encode.getMemberNames(),
              (Json::Value::Members{"Channel", "EncodePart", "Flag", "ObjectId", "Rect", "Sequence",
                                    "UniqueSequence"}));
    const Json::Value& normal = doc["NormalInfo"][0];
    EXPECT_FALSE(normal.isMember("Source"));
    EXPECT_EQ(normal["UniqueSequence"].asUInt(), 55u);
    EXPECT_EQ(normal["ModifyInEventPathByType"].asString(), ".Events.[0].Data.SceneImage");
    EXPECT_EQ(normal["Type"].asString(), "SceneImage");
    EXPECT_EQ(normal["Storage"]["PositionMark"].asUInt(), 7u);
    EXPECT_FALSE(normal.isMember("DetectionBox"));  // no scene configuration
    const Json::Value& out = normal["Event"]["Events"][0];
    EXPECT_EQ(out["Code"].asString(), "ObjectPlacement");
    EXPECT_EQ(out["Index"].asInt(), 1);
    EXPECT_EQ(out["Data"]["EventID"].asUInt(), 55u);
    EXPECT_EQ(out["Data"]["GroupID"].asUInt(), 55u);
    EXPECT_EQ(out["Data"]["CountInGroup"].asInt(), 1);
    EXPECT_EQ(out["Data"]["IndexInGroup"].asInt(), 1);
    // "Attribute" and the object's own "FrameSequence" are in the raised event but must not go
    // out.
    EXPECT_FALSE(out["Data"].isMember("Attribute"));
    EXPECT_FALSE(out["Data"]["Object"].isMember("FrameSequence"));
    const Json::Value& mail = doc["MailInfo"];
    EXPECT_EQ(mail["MailTimeout"].asInt(), 15);
    EXPECT_TRUE(mail["MailEnable"].asBool());
    // The mail part keeps the event's original group number, unlike the task and the event.
    EXPECT_EQ(mail["GroupID"].asInt(), 9);
}

// The two switches treat odd values differently: for the snapshot only the bool false counts as
// off, for the mail anything but a bool is reported as missing.
TEST_F(ObjectMonitor_SnapRule, snapshotAndMailSwitches) {
    struct Case {
        const char* parameter;
        bool encoded;
        bool mail;
        size_t snapshotWarnings;
        size_t mailWarnings;
    };
    // The string "false" still encodes, the string "true" and the number 1 each give a mail
    // warning. In the last row the whole parameter is a string: the snapshot stays on and the mail
    // information is missing. A mail switch of false is a valid value, so it is kept and not
    // warned about.
    const Case cases[] = {
        {R"({"SnapshotEnable": false, "MailEnable": false})", false, true, 1, 0},
        {R"({"SnapshotEnable": "false", "MailEnable": false})", true, true, 0, 0},
        {R"({"SnapshotEnable": true, "MailEnable": "true"})", true, false, 0, 1},
        {R"({"SnapshotEnable": true, "MailEnable": 1})", true, false, 0, 1},
        {R"("SnapshotEnable")", true, false, 0, 1},
    };
    for (const Case& c : cases) {
        CObjectMonitorSnapRule rule("ObjectMonitor");
        std::string log;
        Json::Value doc = snap(rule, event(c.parameter), nullptr, &log);
        // a disabled snapshot leaves the encode information as the framework made it: the step
        // still succeeds, so the member stays
        ASSERT_TRUE(doc.isMember("SnapEncodeInfo")) << c.parameter;
        EXPECT_EQ(doc["SnapEncodeInfo"][0].isMember("Sequence"), c.encoded) << c.parameter;
        EXPECT_EQ(doc["MailInfo"].isMember("MailEnable"), c.mail) << c.parameter;
        // Counted exactly, so a warning repeated by a second call of the check would show.
        EXPECT_EQ(count(log, "not enable snapshot"), c.snapshotWarnings) << c.parameter;
        EXPECT_EQ(count(log, "event have no mail info"), c.mailWarnings) << c.parameter;
    }
}

// Takes the switch from a real scene's configuration and the boxes from the event.
TEST_F(ObjectMonitor_SnapRule, detectionBoxesWhenTheSceneAsksForThem) {
    const char* on =
        R"({"Scene": {"Detail": {"SnapOverlayObjRect": {"SnapObjectMonitorEnable": true}}}})";
    struct Case {
        const char* global;
        const char* objects;
        const char* boxes;  // null: no "DetectionBox"
    };
    // An empty list and a missing one both fall back to the single object's box. In the third row
    // the list wins, its middle object has no box, and the single object's [10, 20, 30, 40] does
    // not appear. The other rows have the switch as a number, as false or not at all, and expect
    // no member.
    const Case cases[] = {
        {on, R"(, "Objects": [])", "[[10, 20, 30, 40]]"},
        {on, "", "[[10, 20, 30, 40]]"},
        {on, R"(, "Objects": [{"BoundingBox": [1, 2, 3, 4]}, {"ObjectID": 7},
                             {"BoundingBox": [5, 6, 7, 8]}])",
         "[[1, 2, 3, 4], [5, 6, 7, 8]]"},
        {R"({"Scene": {"Detail": {"SnapOverlayObjRect": {"SnapObjectMonitorEnable": 1}}}})",
         R"(, "Objects": [])", nullptr},
        {R"({"Scene": {"Detail": {"SnapOverlayObjRect": {"SnapObjectMonitorEnable": false}}}})",
         R"(, "Objects": [])", nullptr},
        {R"({"Scene": {}})", R"(, "Objects": [])", nullptr},
    };
    for (const Case& c : cases) {
        CObjectMonitorScene* s = scene(1, c.global);
        CObjectMonitorSnapRule rule("ObjectMonitor");
        Json::Value doc =
            snap(rule, event(R"({"MailEnable": false})", c.objects), static_cast<IConfigData*>(s));
        const Json::Value& normal = doc["NormalInfo"][0];
        if (c.boxes == nullptr)
            EXPECT_FALSE(normal.isMember("DetectionBox")) << c.global << c.objects;
        else
            EXPECT_EQ(normal["DetectionBox"], parse(c.boxes)) << c.global << c.objects;
    }
}

// Calls the two task steps directly, without the rest of the sequence, to see what is stored in
// the task and what goes into the document.
TEST_F(ObjectMonitor_SnapRule, newTaskCarriesTheEventsGroupRuleAndTimeOut) {
    // The rule's time-out comes from the framework; a non-zero one shows that it reaches the task.
    struct TimedRule : CObjectMonitorSnapRule {
        TimedRule() : CObjectMonitorSnapRule("ObjectMonitor") { m_snapTimeOut = 12; }
    } rule;
    // The task gets the rule's address, so the rule is declared before it and outlives it.
    auto task = std::make_shared<CSnapTask>(SnapContext(1, 0, "ObjectMonitor"), &rule);
    ASSERT_TRUE(rule.initTask(task, event(R"({"MailEnable": false})")));
    const Json::Value& info = task->getTaskInfo();
    EXPECT_EQ(info["GroupID"].asUInt(), 55u);
    // The stored task keeps the event's count of 2, while its group number is already the frame
    // number 55.
    EXPECT_EQ(info["CountInGroup"].asUInt(), 2u);
    EXPECT_EQ(info["Code"].asString(), "ObjectPlacement");
    EXPECT_EQ(info["RuleType"].asString(), "ObjectPlacement");
    EXPECT_EQ(info["RuleID"].asUInt(), 3u);
    EXPECT_EQ(info["Class"].asString(), "ObjectMonitor");
    EXPECT_EQ(task->getTimeOut(), 12u);

    // Filled separately from the stored information above: the time-out of 12 has to arrive here
    // as well.
    Json::Value taskInfo;
    EXPECT_EQ(rule.fillTaskInfo(task, event(R"({"MailEnable": false})"), taskInfo), 1);
    EXPECT_EQ(taskInfo["TimeOut"].asUInt(), 12u);
    EXPECT_EQ(taskInfo["PlatformMode"].asInt(), 2);
    EXPECT_EQ(taskInfo["IndexInGroup"].asInt(), 1);
    EXPECT_EQ(task->getFrameCount(), 1u);  // the event itself is the task's frame
}
