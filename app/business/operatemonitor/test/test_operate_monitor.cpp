// The operate-monitor line: component registrations, the scene's detail buffer and the snapshot
// rule with one cut-out per person and its overlay titles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/analyser/IntelliSnapMgr.h"
#include "app/business/linkage/ZvopLinkageMgr.h"
#include "app/business/normal/test/NormalTestEnv.h"
#include "app/business/operatemonitor/OperateMonitorComponent.h"
#include "app/business/operatemonitor/OperateMonitorSnapRule.h"
#include "app/framework/IntelliBusiness.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/IntelliHandler.h"
#include "app/framework/RuleManager.h"
#include "app/rules/HelmetDetectionRule.h"
#include "app/rules/WorkStatRule.h"
#include "platform/components/StandInPlatform.h"

using namespace Zorvan::Intelli;
using nltest::parse;

void loadOperateMonitor();

// The framework core asks for the camera linkage; this line has none to offer in its tests.
Zorvan::Intelli::CZvopLinkageMgr* Zorvan::Intelli::CZvopLinkageMgr::instance() {
    return nullptr;
}

namespace {

class OperateMonitor_Line : public nltest::NormalTest {};

// The rule with its configuration component, or without one.
class TestRule : public COperateMonitorSnapRule {
public:
    TestRule() : COperateMonitorSnapRule("OperateMonitor") {}
    void dropConfigMgr() {
        m_configMgr = Zorvan::Component::TComPtr<Zorvan::AppIntelli::IExtConfigMgr>();
    }
};

SnapTaskPtr newTask(ISnapRule& rule) {
    return std::make_shared<CSnapTask>(SnapContext(1, 0, "OperateMonitor"), &rule);
}

Json::Value personsEvent(int persons) {
    Json::Value e = parse(R"({"Code": "WorkClothesDetection", "Index": 1, "Action": "Start",
        "Paramter": {"MailEnable": true, "SnapshotEnable": true},
        "Data": {"FrameSequence": 77, "Source": 5, "CountInGroup": 1, "GroupID": 3,
                 "EventID": 900, "Code": "WorkClothesDetection", "RuleID": 2,
                 "Objects": []}})");
    for (int i = 0; i < persons; ++i) {
        Json::Value o(Json::objectValue);
        o["ObjectID"] = 10 + i;
        o["ObjectType"] = "Human";
        o["IndexInGroup"] = i;
        o["BoundingBox"] = parse("[0, 0, 4096, 2048]");
        o["BoundingBox"][0] = 1024 * i;
        o["Center"] = parse("[1, 1]");
        e["Data"]["Objects"].append(o);
    }
    return e;
}

Json::Value osdOf(TestRule& rule) {
    SnapTaskPtr task = newTask(rule);
    Json::Value picture(Json::objectValue);
    EXPECT_TRUE(rule.getOSDInfo(task, Json::Value(), picture));
    return picture["Osd"];
}

}  // namespace

TEST_F(OperateMonitor_Line, componentRegistersRulesHandlersAndTheSnapshotRule) {
    COperateMonitorComponent component("OperateMonitor");
    component.initComponent();
    for (int type : {182, 184}) {
        ASSERT_TRUE(component.isValidRuleType(type)) << type;
        IIntelliHandler* handler = component.createHandler(type);
        ASSERT_NE(handler, nullptr) << type;
        EXPECT_TRUE(handler->getRuleCapSetting()->test(ruleCapNotify)) << type;
        EXPECT_TRUE(handler->getRuleCapSetting()->test(ruleCapFrameEvent)) << type;
        EXPECT_FALSE(handler->getRuleCapSetting()->test(ruleCapDefault)) << type;
        component.releaseHandler(type, handler);
    }
    EXPECT_FALSE(component.getSceneCapSetting().test(sceneCapEmptyRules));
    CRuleManager* rules = CRuleManager::instance();
    EXPECT_EQ(rules->getDefaultConfigFunction("WorkClothesDetection"),
              &CWorkStatRule::getDefaultConfig);
    EXPECT_EQ(rules->getDefaultConfigFunction("WorkStatDetection"),
              &CWorkStatRule::getDefaultConfig);
    for (const char* rule : {"WorkStatDetection", "WorkClothesDetection"})
        EXPECT_NE(dynamic_cast<COperateMonitorSnapRule*>(
                      CIntelliSnapMgr::instance()->getSnapRule("OperateMonitor", rule).get()),
                  nullptr)
            << rule;
    std::unique_ptr<Zorvan::AppIntelli::IIntelliBusinessPrototype> business(
        component.createBusiness(2));
    auto* basic = dynamic_cast<CIntelliBasicBusiness*>(business.get());
    ASSERT_NE(basic, nullptr);
    EXPECT_EQ(basic->getSceneTypeName(), "OperateMonitor");
    component.destroyScene(nullptr);
}

// What a caller gets from the component: its name, each rule name's own class, a business on the
// channel it asked for, and scene steps that accept whatever they are given.
TEST_F(OperateMonitor_Line, componentNamesItsLineAndMakesEachRuleClass) {
    COperateMonitorComponent component("OperateMonitor");
    component.initComponent();
    EXPECT_EQ(component.getSceneTypeName(), "OperateMonitor");
    std::unique_ptr<IIntelliRule> clothes(
        CRuleManager::instance()->createRule("WorkClothesDetection", 1));
    EXPECT_NE(dynamic_cast<CHelmetDetectionRule*>(clothes.get()), nullptr);
    std::unique_ptr<IIntelliRule> stat(
        CRuleManager::instance()->createRule("WorkStatDetection", 1));
    EXPECT_NE(dynamic_cast<CWorkStatRule*>(stat.get()), nullptr);
    std::unique_ptr<Zorvan::AppIntelli::IIntelliBusinessPrototype> business(
        component.createBusiness(3));
    auto* basic = dynamic_cast<CIntelliBasicBusiness*>(business.get());
    ASSERT_NE(basic, nullptr);
    EXPECT_EQ(basic->getChannel(), 3u);
    std::unique_ptr<IIntelliScene> scene(component.createScene());
    EXPECT_TRUE(scene->fillDetailSceneStruct(parse(R"({"Anything": 1})")));
    EXPECT_TRUE(scene->reservedQuery());
}

TEST_F(OperateMonitor_Line, loaderRegistersTheComponentUnderItsSceneClass) {
    loadOperateMonitor();
    IIntelliComponent* component =
        CIntelliComponentManager::instance()->getComponent("OperateMonitor");
    ASSERT_NE(component, nullptr);
    EXPECT_NE(dynamic_cast<COperateMonitorComponent*>(component), nullptr);
}

TEST_F(OperateMonitor_Line, sceneOwnsItsDetailBuffer) {
    COperateMonitorComponent component("OperateMonitor");
    component.initComponent();
    // Never set: destroyed without error.
    IIntelliScene* plain = component.createScene();
    plain->beforeStartSettingInter();
    component.destroyScene(plain);
    // Set: freed with the scene (a leak would show under the sanitizers).
    auto* owned = static_cast<COperateMonitorScene*>(component.createScene());
    owned->setDetailBuffer(std::malloc(64));
    EXPECT_NE(owned->getDetailBuffer(), nullptr);
    component.destroyScene(owned);
}

// A scene that does not belong to an operate-monitor component is a programming error: the
// start of its setting ends the process with the checked expression.
TEST_F(OperateMonitor_Line, sceneOfAnotherComponentStopsTheProcessAtItsSetting) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            COperateMonitorScene stray(nullptr);
            stray.beforeStartSettingInter();
        },
        "assertion \\(pComponent\\) failed");
}

TEST_F(OperateMonitor_Line, threePersonsGiveFourPicturesEachInItsOwnElement) {
    kv::platform::pushConfig(
        "Encode", parse(R"([{}, {"SnapFormat": [{"Video": {"Width": 1920, "Height": 1080}}]}])"));
    TestRule rule;
    SnapTaskPtr task = newTask(rule);
    const Json::Value event = personsEvent(3);
    ASSERT_TRUE(rule.initTask(task, event));
    Json::Value taskInfo, encode(Json::arrayValue), normal(Json::arrayValue), mail;
    ASSERT_EQ(rule.fillTaskInfo(task, event, taskInfo), 1);
    ASSERT_TRUE(rule.fillSnapEncodeInfo(task, event, encode));
    rule.fillNormalInfo(task, normal);
    ASSERT_TRUE(rule.fillMailInfo(task, event, mail));

    ASSERT_EQ(encode.size(), 4u);
    EXPECT_EQ(encode[0]["ObjectId"].asUInt(), 10u);
    EXPECT_TRUE(encode[0]["Rect"].isNull());
    EXPECT_EQ(encode[0]["Source"].asUInt64(), 5u);
    EXPECT_EQ(encode[0]["Flag"].asInt(), 0);
    EXPECT_EQ(encode[0]["EncodePart"].asInt(), 0);
    for (Json::ArrayIndex i = 1; i < 4; ++i) {
        EXPECT_EQ(encode[i]["Flag"].asInt(), static_cast<int>(i));
        EXPECT_EQ(encode[i]["ObjectId"].asUInt(), 9u + i);
        EXPECT_EQ(encode[i]["ObjectType"].asInt(), 2);  // "Human"
        EXPECT_EQ(encode[i]["Rect"], event["Data"]["Objects"][i - 1]["BoundingBox"]);
    }

    ASSERT_EQ(normal.size(), 4u);
    EXPECT_EQ(normal[0]["Type"].asString(), "SceneImage");
    EXPECT_EQ(normal[0]["Flag"], Json::Value(0));
    EXPECT_EQ(normal[0]["Storage"]["PositionMark"].asUInt(), 7u);
    for (Json::ArrayIndex i = 1; i < 4; ++i) {
        EXPECT_EQ(normal[i]["Flag"].asInt(), static_cast<int>(i));
        EXPECT_EQ(normal[i]["Type"].asString(), "HumanImage");
        EXPECT_EQ(normal[i]["ModifyInEventPathByType"].asString(), ".Events.[0].Data.HumanImage");
        EXPECT_EQ(normal[i]["ObjectId"].asUInt(), 9u + i);
    }
    const Json::Value& out = normal[0]["Event"]["Events"][0];
    EXPECT_FALSE(out.isMember("Image"));
    EXPECT_EQ(out["Data"]["Name"].asString(), "OperateMonitor");
    EXPECT_EQ(out["Data"]["EventID"].asUInt(), 77u);
    EXPECT_EQ(out["Data"]["CountInGroup"].asInt(), 1);
    EXPECT_EQ(out["Data"]["IndexInGroup"].asInt(), 1);
    const Json::Value& objects = out["Data"]["Objects"];
    ASSERT_EQ(objects.size(), 3u);
    for (Json::ArrayIndex i = 0; i < 3; ++i) {
        EXPECT_EQ(objects[i]["ObjectID"].asUInt(), 10u + i) << i;
        EXPECT_EQ(objects[i]["RelativeID"].asUInt(), 77u) << i;
        EXPECT_EQ(objects[i]["Category"].asString(), "Normal") << i;
        EXPECT_EQ(objects[i]["Action"].asString(), "Appear") << i;
        EXPECT_EQ(objects[i]["BoundingBox"][0].asInt(), static_cast<int>(1024 * i)) << i;
    }
    // The last person's cut-out size: (4096 - 2048) / 8192 x 1920, 2048 / 8192 x 1080.
    EXPECT_EQ(out["Data"]["HumanImage"]["Width"].asUInt(), 480u);
    EXPECT_EQ(out["Data"]["HumanImage"]["Height"].asUInt(), 270u);

    std::shared_ptr<Json::Value> stored;
    SnapContext context;
    ASSERT_TRUE(task->getFrameInfo(0, stored, context));
    for (Json::ArrayIndex i = 0; i < 3; ++i)
        EXPECT_EQ((*stored)["Data"]["Objects"][i]["Flag"].asInt(), static_cast<int>(i + 1));
    EXPECT_EQ(mail["EventID"].asInt(), 900);
    EXPECT_EQ(mail["MailTimeout"].asInt(), 15);
}

// One person: the pictures name the task's channel, the frame's sequence and source; the outgoing
// event is a start of the frame's code on that channel, grouped by the frame; the time title has
// no place of its own. Without persons the first object block still names the frame.
TEST_F(OperateMonitor_Line, picturesAndTheOutgoingEventNameTheFrame) {
    kv::platform::pushConfig(
        "Encode", parse(R"([{}, {"SnapFormat": [{"Video": {"Width": 1920, "Height": 1080}}]}])"));
    kv::platform::pushConfig("VideoWidget", parse(R"([{}, {
        "TimeTitle": {"EncodeBlend": true, "Rect": [1, 2, 3, 4], "FrontColor": [9, 9, 9, 0]}}])"));
    TestRule rule;
    SnapTaskPtr task = newTask(rule);
    Json::Value event = personsEvent(1);
    event["Data"]["Objects"][0]["ObjectType"] = "Worker";  // the event names every one "Human"
    ASSERT_TRUE(rule.initTask(task, event));
    Json::Value taskInfo, encode(Json::arrayValue), normal(Json::arrayValue);
    ASSERT_EQ(rule.fillTaskInfo(task, event, taskInfo), 1);
    ASSERT_TRUE(rule.fillSnapEncodeInfo(task, event, encode));
    ASSERT_TRUE(rule.fillNormalEntry(task, normal));
    ASSERT_EQ(encode.size(), 2u);
    ASSERT_EQ(normal.size(), 2u);
    for (const Json::Value* pictures : {&encode, &normal})
        for (const Json::Value& p : *pictures) {
            EXPECT_EQ(p["Channel"].asInt(), 1);
            EXPECT_EQ(p["Sequence"].asUInt(), 77u);
            EXPECT_EQ(p["UniqueSequence"].asUInt(), 77u);
            EXPECT_EQ(p["Source"].asUInt64(), 5u);
        }
    EXPECT_EQ(encode[0]["EncodePart"], Json::Value(0));
    EXPECT_EQ(normal[0]["ModifyInEventPathByType"].asString(), ".Events.[0].Data.SceneImage");
    EXPECT_TRUE(normal[0]["Osd"][0]["Rect"].isNull());
    EXPECT_TRUE(normal[0]["Osd"][0]["FrontColor"].isNull());
    const Json::Value& out = normal[0]["Event"]["Events"][0];
    EXPECT_EQ(out["Action"].asString(), "Start");
    EXPECT_EQ(out["Code"].asString(), "WorkClothesDetection");
    EXPECT_EQ(out["Index"].asInt(), 1);
    EXPECT_EQ(out["Data"]["GroupID"].asUInt(), 77u);
    EXPECT_EQ(out["Data"]["RuleID"].asInt(), 2);  // the rest of the frame's data as it was
    const Json::Value& person = out["Data"]["Objects"][0];
    EXPECT_EQ(person["ObjectID"].asUInt(), 10u);
    EXPECT_EQ(person["ObjectType"].asString(), "Human");
    EXPECT_EQ(person["Center"], parse("[1, 1]"));

    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing);
        TestRule other;
        SnapTaskPtr empty = newTask(other);
        Json::Value none = personsEvent(0);
        if (missing) none["Data"].removeMember("Objects");
        ASSERT_EQ(other.fillTaskInfo(empty, none, taskInfo), 1);
        Json::Value pictures(Json::arrayValue);
        ASSERT_TRUE(other.fillNormalEntry(empty, pictures));
        EXPECT_EQ(pictures.size(), 1u);
        const Json::Value& objects = pictures[0]["Event"]["Events"][0]["Data"]["Objects"];
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0]["ObjectID"].asUInt(), 77u);
        EXPECT_EQ(objects[0]["RelativeID"].asUInt(), 77u);
    }
}

// A person's cut-out size is the share of the 8192-wide grid that its box covers, truncated: a
// box over the whole grid but its last column and row falls one pixel short of the picture.
TEST_F(OperateMonitor_Line, cutOutSizeIsTheBoxShareOfTheGrid) {
    kv::platform::pushConfig(
        "Encode", parse(R"([{}, {"SnapFormat": [{"Video": {"Width": 1920, "Height": 1080}}]}])"));
    TestRule rule;
    SnapTaskPtr task = newTask(rule);
    Json::Value event = personsEvent(1);
    event["Data"]["Objects"][0]["BoundingBox"] = parse("[0, 0, 8191, 8191]");
    ASSERT_TRUE(rule.initTask(task, event));
    Json::Value taskInfo, normal(Json::arrayValue);
    ASSERT_EQ(rule.fillTaskInfo(task, event, taskInfo), 1);
    rule.fillNormalInfo(task, normal);
    const Json::Value& image = normal[0]["Event"]["Events"][0]["Data"]["HumanImage"];
    EXPECT_EQ(image["Width"].asUInt(), 1919u);   // 8191 / 8192 x 1920
    EXPECT_EQ(image["Height"].asUInt(), 1079u);  // 8191 / 8192 x 1080

    // A reversed box has no size, rather than a wrapped-around one.
    TestRule other;
    SnapTaskPtr reversed = newTask(other);
    event["Data"]["Objects"][0]["BoundingBox"] = parse("[4096, 4096, 1024, 1024]");
    ASSERT_TRUE(other.initTask(reversed, event));
    ASSERT_EQ(other.fillTaskInfo(reversed, event, taskInfo), 1);
    Json::Value none(Json::arrayValue);
    other.fillNormalInfo(reversed, none);
    const Json::Value& empty = none[0]["Event"]["Events"][0]["Data"]["HumanImage"];
    EXPECT_EQ(empty["Width"].asUInt(), 0u);
    EXPECT_EQ(empty["Height"].asUInt(), 0u);
}

TEST_F(OperateMonitor_Line, framesWithoutPersonsAndDisabledSnapshots) {
    kv::platform::pushConfig("Encode", Json::Value());
    TestRule rule;
    // No persons: the scene picture only; no "Encode": the sizes are 0.
    SnapTaskPtr task = newTask(rule);
    Json::Value taskInfo, normal(Json::arrayValue), encode(Json::arrayValue);
    Json::Value none = personsEvent(0);
    none["Data"].removeMember("Objects");
    rule.fillTaskInfo(task, none, taskInfo);
    rule.fillNormalInfo(task, normal);
    EXPECT_EQ(normal.size(), 1u);
    ASSERT_TRUE(rule.fillSnapEncodeInfo(task, none, encode));
    EXPECT_EQ(encode.size(), 1u);
    // "SnapshotEnable" false: nothing filled.
    Json::Value off = personsEvent(2);
    off["Paramter"]["SnapshotEnable"] = false;
    Json::Value untouched(Json::arrayValue);
    EXPECT_TRUE(rule.fillSnapEncodeInfo(task, off, untouched));
    EXPECT_TRUE(untouched.empty());
    // A task without a frame gives no picture entry.
    Json::Value empty(Json::arrayValue);
    EXPECT_FALSE(rule.fillNormalEntry(newTask(rule), empty));
}

TEST_F(OperateMonitor_Line, fontHeightAndRatioOfTheTitles) {
    struct Case {
        const char* fontSize;  // "" for none
        int width, height;
        int font;
        double ratio;
    };
    const Case cases[] = {
        {R"(, "FontSize": 20)", 1920, 1080, 45, 1.2},
        {R"(, "FontSize": 8)", 720, 576, 19, 360.0 / 352.0},
        {"", 0, 0, 12, 1.0},
        {R"(, "FontSize": 13)", 3840, 2160, 64, 1.2},
        {R"(, "FontSize": 10)", 440, 288, 12, 1.25},  // 1.25 is not capped
    };
    for (const Case& c : cases) {
        kv::platform::pushConfig(
            "VideoWidget",
            parse(std::string(R"([{}, {"TimeTitle": {"EncodeBlend": true})") + c.fontSize + "}]"));
        Json::Value encode = parse(R"([{}, {"SnapFormat": [{"Video": {}}]}])");
        encode[1]["SnapFormat"][0]["Video"]["Width"] = c.width;
        encode[1]["SnapFormat"][0]["Video"]["Height"] = c.height;
        kv::platform::pushConfig("Encode", encode);
        TestRule rule;
        Json::Value osd = osdOf(rule);
        ASSERT_EQ(osd.size(), 1u) << c.fontSize << c.width;
        EXPECT_EQ(osd[0]["FontSize"].asInt(), c.font) << c.fontSize << c.width;
        EXPECT_NEAR(osd[0]["Ratio"].asDouble(), c.ratio, 1e-5) << c.fontSize << c.width;
        EXPECT_EQ(osd[0]["Text"], parse(R"([""])"));
        EXPECT_TRUE(osd[0]["FrontColor"].isNull());
        EXPECT_EQ(osd[0]["TextAlign"], Json::Value(0));
    }
}

TEST_F(OperateMonitor_Line, titlesAtTheirFixedIndexes) {
    kv::platform::pushConfig("Encode", Json::Value());
    kv::platform::pushConfig("ChannelTitle", parse(R"([{}, {"Name": "Workshop"}])"));
    kv::platform::pushConfig("VideoWidget", parse(R"([{}, {
        "ChannelTitle": {"EncodeBlend": true, "FrontColor": [1, 2, 3, 0], "TextAlign": 2}}])"));
    TestRule rule;
    Json::Value only = osdOf(rule);
    ASSERT_EQ(only.size(), 2u);
    EXPECT_TRUE(only[0].isNull());
    EXPECT_EQ(only[1]["Text"], parse(R"(["Workshop"])"));
    EXPECT_EQ(only[1]["FrontColor"], parse("[1, 2, 3, 0]"));
    EXPECT_EQ(only[1]["TextAlign"].asInt(), 2);
    EXPECT_TRUE(only[1]["MarginAdaptEnable"].asBool());
    EXPECT_EQ(only[1]["FontSize"].asInt(), 12);

    kv::platform::pushConfig("VideoWidget", parse(R"([{}, {
        "CustomTitle": [{"EncodeBlend": false}, {"EncodeBlend": true, "Text": "Line 3|Bay 2"}],
        "UserDefinedTitle": [{"EncodeBlend": true, "Text": "a|b|c", "TextAlign": 1}]}])"));
    Json::Value titles = osdOf(rule);
    ASSERT_EQ(titles.size(), 4u);
    EXPECT_EQ(titles[2]["Text"], parse(R"(["Line 3\nBay 2"])"));
    EXPECT_TRUE(titles[2]["MarginAdaptEnable"].isBool());
    EXPECT_FALSE(titles[2]["MarginAdaptEnable"].asBool());
    EXPECT_EQ(titles[2]["RectCoord"].asString(), "WithoutBlank");
    EXPECT_EQ(titles[2]["FontSize"].asInt(), 12) << "the location takes the computed height";
    EXPECT_EQ(titles[3]["Text"], parse(R"(["a\nb\nc"])"));
    EXPECT_EQ(titles[3]["Index"].asInt(), 3);
    EXPECT_EQ(titles[3]["TextAlign"].asInt(), 1);
    EXPECT_EQ(titles[3]["RectCoord"].asString(), "WithoutBlank");

    // "EncodeBlend" of the user title must be a bool.
    kv::platform::pushConfig("VideoWidget", parse(R"([{}, {
        "UserDefinedTitle": [{"EncodeBlend": 1, "Text": "x"}]}])"));
    EXPECT_TRUE(osdOf(rule).isNull());
}

TEST_F(OperateMonitor_Line, noTitlesWithoutTheConfiguration) {
    kv::platform::pushConfig("VideoWidget", Json::Value());
    TestRule rule;
    EXPECT_TRUE(osdOf(rule).isNull());
    kv::platform::pushConfig("VideoWidget", parse(R"([{}, {"TimeTitle": {"EncodeBlend": true}}])"));
    rule.dropConfigMgr();
    EXPECT_TRUE(osdOf(rule).isNull());
    // The whole snapshot still goes through without the component: sizes 0.
    Json::Value normal(Json::arrayValue), taskInfo;
    SnapTaskPtr task = newTask(rule);
    rule.fillTaskInfo(task, personsEvent(1), taskInfo);
    rule.fillNormalInfo(task, normal);
    ASSERT_EQ(normal.size(), 2u);
    EXPECT_EQ(normal[0]["Event"]["Events"][0]["Data"]["HumanImage"]["Width"].asUInt(), 0u);
}
