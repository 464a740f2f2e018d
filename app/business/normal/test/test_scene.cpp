// The perimeter scene: product switches, the large-model word, capabilities, the notification
// strip, the callback packet, the master/slave setting and the patrol clean-up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/business/normal/NormalScene.h"
#include "app/business/normal/NotifyEventStrip.h"
#include "app/business/normal/test/LinkageFakes.h"
#include "app/business/normal/test/NormalCamera.h"
#include "app/business/normal/test/NormalTestEnv.h"
#include "app/framework/CapSetting.h"
#include "app/framework/IntelliRule.h"
#include "platform/components/StandInPlatform.h"

using namespace Zorvan::Intelli;
using nltest::linkage;
using nltest::parse;
using nltest::ResultBuilder;
using nltest::SceneCamera;

namespace {

class Normal_Scene : public nltest::NormalTest {};

void setMask(CNormalScene& scene, uint64_t mask) {
    std::memcpy(reinterpret_cast<uint8_t*>(&scene.m_sceneStruct) + 56, &mask, sizeof mask);
}

}  // namespace

TEST_F(Normal_Scene, productSwitchesArePerChannel) {
    setProductDefinition(R"({
        "NormalMulti": [{"LLM": {"Support": true, "SupportWarnEventNotify": true}}],
        "MultiVideoAnalyse": {"VideoAnalyse": [{"SupportHiddenTraceFrame": 1},
                                                {"SupportHiddenTraceFrame": true}]},
        "MasterSlaveGroup": {"GroupInfo": []},
        "Normal": {"AILightMode": {"SupportAppControl": true}}})");
    SceneCamera first(0), second(1);
    EXPECT_TRUE(first.scene->isSupportLLM());
    EXPECT_TRUE(first.scene->isWarnMode(0));
    EXPECT_FALSE(first.scene->isWarnMode(1));  // only the scene's own channel bit
    EXPECT_NE(first.scene->getTrackFrameMarker(), nullptr);
    EXPECT_EQ(first.scene->getTrackFrameMarker()->getChannel(), 0);
    // Outside "NormalMulti": no large model; "SupportHiddenTraceFrame" must be the integer 1.
    EXPECT_FALSE(second.scene->isSupportLLM());
    EXPECT_FALSE(second.scene->isWarnMode(1));
    EXPECT_EQ(second.scene->getTrackFrameMarker(), nullptr);
    EXPECT_TRUE(first.scene->isMasterSlaveGroup());
    EXPECT_TRUE(first.scene->isSupportAppControl());

    // Without "MultiVideoAnalyse" the single "VideoAnalyse" decides; a string flag is no switch.
    setProductDefinition(R"({"VideoAnalyse": {"SupportHiddenTraceFrame": 1},
                             "Normal": {"AILightMode": {"SupportAppControl": "yes"}},
                             "NormalMulti": [{"LLM": {"Support": true, "SupportWarnEventNotify": 1}}]})");
    SceneCamera single(1);
    EXPECT_NE(single.scene->getTrackFrameMarker(), nullptr);
    EXPECT_FALSE(single.scene->isSupportAppControl());
    EXPECT_FALSE(single.scene->isMasterSlaveGroup());
    SceneCamera llm(0);
    EXPECT_TRUE(llm.scene->isSupportLLM());
    EXPECT_FALSE(llm.scene->isWarnMode(0));  // not a boolean

    // A large model not supported gives no warn mode; a flag of 2 is no hidden trace frame; the
    // light is not asked for without app control.
    setProductDefinition(R"({
        "NormalMulti": [{"LLM": {"Support": false, "SupportWarnEventNotify": true}},
                        {"LLM": {"Support": true, "SupportWarnEventNotify": false}}],
        "MultiVideoAnalyse": {"VideoAnalyse": [{"SupportHiddenTraceFrame": 2}]},
        "Normal": {"AILightMode": {"SupportAppControl": false}}})");
    SceneCamera off(0), quiet(1);
    EXPECT_FALSE(off.scene->isSupportLLM());
    EXPECT_FALSE(off.scene->isWarnMode(0));
    EXPECT_EQ(off.scene->getTrackFrameMarker(), nullptr);
    EXPECT_FALSE(off.scene->isSupportAppControl());
    ResultBuilder result;
    off.scene->onRealTimePacket(result.get());
    EXPECT_EQ(off.scene->lightQueueSize(), 0u);
    EXPECT_TRUE(quiet.scene->isSupportLLM());
    EXPECT_FALSE(quiet.scene->isWarnMode(1));
    setProductDefinition(R"({"VideoAnalyse": {"SupportHiddenTraceFrame": 2}})");
    SceneCamera two(0);
    EXPECT_EQ(two.scene->getTrackFrameMarker(), nullptr);
}

TEST_F(Normal_Scene, largeModelWordFollowsTheSceneSwitch) {
    setProductDefinition(R"({"NormalMulti": [{"LLM": {"Support": true}}]})");
    SceneCamera camera(0);
    CNormalScene& scene = *camera.scene;
    struct Case {
        const char* scene;
        uint64_t before, after;
    };
    const Case cases[] = {
        {R"({"Detail": {"Normal": {"LLM": {"Enable": true}}}})", 0, 193},
        {R"({"Detail": {"Normal": {"LLM": {"Enable": true}}}})", 193, 193},  // twice: still 193
        {R"({"Detail": {"Normal": {"LLM": {"Enable": true}}}})", 0x100, 0x1C1},
        {R"({"Detail": {"Normal": {"LLM": {"Enable": "true"}}}})", 193, 0},
        {R"({"Detail": {"Normal": {"LLM": {"Enable": false}}}})", 0xFFFF00, 0},  // every bit
        {R"({"Detail": {"Normal": {"LLM": 1}}})", 193, 0},
        {R"({"Detail": []})", 193, 0},
        {R"({})", 193, 0},
    };
    for (const Case& c : cases) {
        setMask(scene, c.before);
        EXPECT_TRUE(scene.fillDetailSceneStruct(parse(c.scene)));
        EXPECT_EQ(scene.getLargeModelMask(), c.after) << c.scene;
    }
    // A configured scene: the updater fills the word from the "Scene" member.
    SceneCamera configured(0, "[]",
                           R"({"Scene": {"Detail": {"Normal": {"LLM": {"Enable": true}}}}})");
    EXPECT_EQ(configured.scene->getLargeModelMask(), 193u);

    // Without large-model support the word is left alone.
    SceneCamera outside(1);
    setMask(*outside.scene, 0x55);
    outside.scene->fillDetailSceneStruct(
        parse(R"({"Detail": {"Normal": {"LLM": {"Enable": true}}}})"));
    EXPECT_EQ(outside.scene->getLargeModelMask(), 0x55u);
}

TEST_F(Normal_Scene, startWithoutRulesOnlyWhereTheProductAllowsIt) {
    struct Case {
        const char* pd;
        unsigned channel;
        bool startNoRule;
    };
    const Case cases[] = {
        {R"({})", 0, false},
        {R"({"NormalMulti": [{"SupportStartNoRule": true}]})", 0, true},
        {R"({"NormalMulti": [{"SupportStartNoRule": 1}]})", 0, false},
        {R"({"NormalMulti": [{"SupportStartNoRule": false}]})", 0, false},
        {R"({"NormalMulti": [{}, {"SupportStartNoRule": true}]})", 1, true},
        {R"({})", 5, true},  // a channel past the device's keeps the component's bit
    };
    for (const Case& c : cases) {
        setProductDefinition(c.pd);
        SceneCamera camera(c.channel);
        EXPECT_TRUE(camera.component->getSceneCapSetting().test(sceneCapEmptyRules));
        CSceneCapSetting* cap = camera.scene->getSceneCapSetting();
        ASSERT_NE(cap, nullptr);
        EXPECT_EQ(cap->test(sceneCapEmptyRules), c.startNoRule) << c.pd << " " << c.channel;
        EXPECT_TRUE(cap->test(sceneCapCalibrateArea));
        EXPECT_TRUE(cap->test(sceneCapVideoFormat));
    }
}

TEST_F(Normal_Scene, notificationEventsLoseTheirBulkyMembers) {
    Json::Value event = parse(R"({"Code": "CrossLineDetection", "Data": {
        "EventSeq": 1, "RuleId": 2, "CfgRuleId": 3, "Mark": 0, "Priority": 1, "Source": 9,
        "FrameSequence": 7, "Image": {}, "UTC": 100, "Name": "line",
        "Object": {"FrameSequence": 7, "Source": 9, "Plate": {}, "Gender": 1, "ObjectID": 4,
                   "BoundingBox": [1, 2, 3, 4]},
        "Objects": [{"Helmet": 1, "FaceRect": [], "Source": 9, "ObjectID": 5}, 3]}})");
    stripNotifyEvent(event);
    for (const char* name : g_notifyDataStrip) ASSERT_NE(name, nullptr);  // every list is full
    for (const char* name : g_notifyObjectStrip) ASSERT_NE(name, nullptr);
    for (const char* name : g_notifyObjectsStrip) ASSERT_NE(name, nullptr);
    const Json::Value& data = event["Data"];
    for (const char* name : {"EventSeq", "RuleId", "CfgRuleId", "Mark", "Priority", "Source",
                             "FrameSequence", "Image"})
        EXPECT_FALSE(data.isMember(name)) << name;
    EXPECT_EQ(data.getMemberNames(), (Json::Value::Members{"Name", "Object", "Objects", "UTC"}));
    EXPECT_EQ(data["Object"].getMemberNames(), (Json::Value::Members{"BoundingBox", "ObjectID"}));
    EXPECT_EQ(data["Objects"][0].getMemberNames(), Json::Value::Members{"ObjectID"});
    EXPECT_EQ(data["Objects"][1].asInt(), 3);

    Json::Value noData = parse(R"({"Code": "X", "Source": 1})");
    Json::Value copy = noData;
    stripNotifyEvent(copy);
    EXPECT_EQ(copy, noData);
    Json::Value objects = parse(R"({"Data": {"Objects": {"Source": 1}, "Mark": 1}})");
    stripNotifyEvent(objects);
    EXPECT_EQ(objects, parse(R"({"Data": {"Objects": {"Source": 1}}})"));

    // Through the scene: notification events are stripped, frame events keep everything.
    SceneCamera camera(0, R"([{"Type": "CrossLineDetection", "Name": "line", "Id": 1,
                               "Enable": true}])");
    Json::Value list(Json::arrayValue);
    list.append(parse(R"({"Code": "CrossLineDetection", "Data": {"RuleId": 1, "Source": 9,
                          "Object": {"Source": 9}}})"));
    Json::Value notify, frame;
    camera.scene->splitNotifyEvents(list, notify, frame);
    ASSERT_EQ(notify.size(), 1u);
    EXPECT_FALSE(notify[0]["Data"].isMember("Source"));
    EXPECT_FALSE(notify[0]["Data"]["Object"].isMember("Source"));
    ASSERT_EQ(frame["Event"].size(), 1u);
    EXPECT_EQ(frame["Event"][0]["Data"]["Source"].asInt(), 9);
    EXPECT_EQ(frame["Event"][0]["Data"]["Object"]["Source"].asInt(), 9);
}

// The whole strip lists: every listed name goes, a name beside them stays.
TEST_F(Normal_Scene, notificationStripListsAreWhole) {
    const std::vector<std::string> data = {"EventSeq", "RuleId", "CfgRuleId",     "Mark",
                                           "Priority", "Source", "FrameSequence", "Image"};
    const std::vector<std::string> object = {
        "FrameSequence",  "Source",     "NonMotorFeature", "SpeedTypeInternal",
        "Plate",          "DriverFace", "SubSeat",         "Extra",
        "CarSeriesIndex", "MainSeat",   "Posture",         "Helmet",
        "Angle",          "UpClothes",  "SerialUUID",      "HasHat",
        "ShoulderBag",    "Umbrella",   "Phone",           "Express",
        "DownClothes",    "HumanRect",  "Glass",           "CarrierBag",
        "HairStyle",      "Age",        "UpperBodyColor",  "Bag",
        "UpperPattern",   "BagType",    "FaceFlag",        "MessengerBag",
        "FaceRect",       "Gender"};
    const std::vector<std::string> objects = {
        "Helmet",        "Angle",          "UpClothes", "SerialUUID",   "HasHat",
        "FrameSequence", "ShoulderBag",    "Umbrella",  "Phone",        "Express",
        "DownClothes",   "HumanRect",      "Glass",     "CarrierBag",   "HairStyle",
        "Age",           "UpperBodyColor", "Bag",       "UpperPattern", "SpeedTypeInternal",
        "BagType",       "FaceFlag",       "Source",    "MessengerBag", "FaceRect",
        "Gender"};
    ASSERT_EQ(data.size(), static_cast<size_t>(notifyDataStripCount));
    ASSERT_EQ(object.size(), static_cast<size_t>(notifyObjectStripCount));
    ASSERT_EQ(objects.size(), static_cast<size_t>(notifyObjectsStripCount));
    auto full = [](const std::vector<std::string>& names) {
        Json::Value v(Json::objectValue);
        for (const std::string& n : names) v[n] = 1;
        v["Keep"] = 1;
        return v;
    };
    Json::Value event(Json::objectValue);
    event["Data"] = full(data);
    event["Data"]["Object"] = full(object);
    event["Data"]["Objects"].append(full(objects));
    stripNotifyEvent(event);
    const Json::Value& d = event["Data"];
    EXPECT_EQ(d.getMemberNames(), (Json::Value::Members{"Keep", "Object", "Objects"}));
    EXPECT_EQ(d["Object"].getMemberNames(), Json::Value::Members{"Keep"});
    EXPECT_EQ(d["Objects"][0].getMemberNames(), Json::Value::Members{"Keep"});
}

TEST_F(Normal_Scene, callbackCarriesTheRawResultOnlyInMasterSlaveGroups) {
    ResultBuilder result;
    result.event(1, 1, {3});
    result.packet.frameSeq = 77;
    AnalyseResultItem item{1, *result.get()};
    Json::Value events = parse(R"({"AnalyseEvents": [{"Code": "X"}]})");
    Json::Value extra = parse(R"([{"trackObj": {}}])");

    SceneCamera plain(0);
    Zorvan::Memory::CPacket packet;
    Json::Value doc;
    EXPECT_TRUE(plain.scene->makeCallbackPacket(&item, events, packet, extra, doc));
    EXPECT_EQ(doc["AppResult"], events);
    EXPECT_EQ(doc["EventList"], events["AnalyseEvents"]);
    EXPECT_EQ(doc["ExtraInfo"], extra);
    EXPECT_EQ(doc["Result"].asInt(), 0);
    EXPECT_FALSE(doc.isMember("VideoAnalysePacket"));
    EXPECT_FALSE(packet.valid());

    setProductDefinition(R"({"MasterSlaveGroup": {"GroupInfo": [{}]}})");
    SceneCamera grouped(0);
    Json::Value groupedDoc;
    EXPECT_TRUE(grouped.scene->makeCallbackPacket(&item, events, packet, extra, groupedDoc));
    ASSERT_TRUE(packet.valid());
    EXPECT_EQ(groupedDoc["VideoAnalysePacket"]["Offset"].asUInt(), 0u);
    EXPECT_EQ(groupedDoc["VideoAnalysePacket"]["Length"].asUInt(), 200u);
    ASSERT_EQ(packet.getLength(), 200u);
    EXPECT_EQ(std::memcmp(packet.getBuffer(), &item.result, 200), 0);
}

TEST_F(Normal_Scene, masterSlaveSettingSkipsTheMarkerButNotTheLight) {
    setProductDefinition(R"({"VideoAnalyse": {"SupportHiddenTraceFrame": 1},
                             "Normal": {"AILightMode": {"SupportAppControl": true}}})");
    kv::platform::pushConfig("MasterSlaveGlobal", parse(R"([{"Enable": false}])"));
    SceneCamera camera(0);
    CNormalScene& scene = *camera.scene;
    EXPECT_FALSE(scene.isMasterSlaveEnable());
    struct Step {
        const char* value;
        bool enable;
    };
    const Step steps[] = {{R"([{"Enable": true}])", true},
                          {R"([{"Enable": 0}])", false},  // a number counts when not 0
                          {R"([{"Enable": 2}])", true},
                          {"[]", true},                    // kept
                          {"[{}]", true},                  // kept
                          {R"({"Enable": false})", true},  // not an array: kept
                          {R"([{"Enable": false}, {"Enable": true}])", false}};
    for (const Step& s : steps) {
        kv::platform::pushConfig("MasterSlaveGlobal", parse(s.value));
        EXPECT_EQ(scene.isMasterSlaveEnable(), s.enable) << s.value;
    }

    nltest::TrackFrameBuilder frame;
    frame.object(9, 1, {nltest::TrackFrameBuilder::presence()});
    ResultBuilder result;
    result.track(frame.bytes());
    kv::platform::pushConfig("MasterSlaveGlobal", parse(R"([{"Enable": true}])"));
    scene.onRealTimePacket(result.get());
    EXPECT_EQ(result.trackData[frame.objectOffset(0) + 8], 1);  // left alone while linked
    EXPECT_EQ(scene.lightQueueSize(), 1u);
    kv::platform::pushConfig("MasterSlaveGlobal", parse(R"([{"Enable": false}])"));
    scene.onRealTimePacket(result.get());
    EXPECT_EQ(result.trackData[frame.objectOffset(0) + 8], 4);
    EXPECT_EQ(scene.lightQueueSize(), 2u);
}

// The scene follows "MasterSlaveGlobal" while it lives and leaves no procedure behind.
TEST_F(Normal_Scene, masterSlaveHandlerIsDetachedWithTheScene) {
    const size_t before = kv::platform::configObservers("MasterSlaveGlobal");
    {
        SceneCamera camera(0);
        EXPECT_EQ(kv::platform::configObservers("MasterSlaveGlobal"), before + 1);
    }
    EXPECT_EQ(kv::platform::configObservers("MasterSlaveGlobal"), before);
}

TEST_F(Normal_Scene, clearingTheRulesDropsTheirPatrolConfiguration) {
    const char* rules = R"([{"Type": "CrossLineDetection", "Name": "a", "Id": 5, "Enable": true},
                           {"Type": "CrossRegionDetection", "Name": "b", "Id": 8, "Enable": true}])";
    {
        SceneCamera camera(0, rules);
        linkage().patrolEnabled = true;
        camera.scene->cleanConfig();
        EXPECT_EQ(linkage().patrol(), (std::vector<std::string>{"clean 5", "clean 8", "stop"}));
        linkage().patrolCalls.clear();
    }
    // Destroying the scene cleans through the component (its rules are gone by now).
    EXPECT_EQ(linkage().patrol(), std::vector<std::string>{"stop"});
    linkage().reset();
    {
        // A scene destroyed with its rules still set drops their patrol configuration too.
        SceneCamera camera(0, rules);
        linkage().patrolEnabled = true;
    }
    EXPECT_EQ(linkage().patrol(), (std::vector<std::string>{"clean 5", "clean 8", "stop"}));
    linkage().reset();
    {
        SceneCamera camera(0, rules);
        camera.scene->cleanConfig();  // no patrol linkage: nothing
        linkage().patrolExists = false;
    }
    EXPECT_TRUE(linkage().patrol().empty());
    linkage().reset();
    {
        // The channel's patrol object exists but has no patrol linkage: destroying the scene
        // with its rules leaves the patrol alone.
        SceneCamera camera(0, rules);
    }
    EXPECT_TRUE(linkage().patrol().empty());
}

// A rule document that leaves members out takes them from its type's default configuration, as
// a camera's configuration manager fills a new rule: a region watched for "Inside" without
// "MinTargets" and "MaxTargets" counts one to fifteen targets (not none), and a drawn list of
// points stays as drawn (the default's four points do not pad it).
TEST_F(Normal_Scene, ruleMembersLeftOutTakeTheirTypesDefaults) {
    SceneCamera camera(0, R"([
        {"Type": "CrossRegionDetection", "Name": "lawn", "Enable": true,
         "Config": {"DetectRegion": [[0, 0], [8191, 0], [8191, 8191]], "Action": ["Inside"]}},
        {"Type": "CrossRegionDetection", "Name": "counted", "Enable": true,
         "Config": {"DetectRegion": [[0, 0], [8191, 0], [8191, 8191]], "Action": ["Inside"],
                    "MinTargets": 3, "MaxTargets": 4, "Sensitivity": 8}},
        {"Type": "CrossLineDetection", "Name": "line", "Enable": true,
         "Config": {"DetectLine": [[0, 0], [0, 800]]}}])");
    auto block = [&](unsigned n) {
        IIntelliRule* rule = camera.scene->getRule(static_cast<uint16_t>(n));
        EXPECT_NE(rule, nullptr) << n;
        return rule ? reinterpret_cast<const VideoAnalyseRuleConfig*>(rule->getRuleBlock())->detail
                    : VideoAnalyseRuleConfig::Detail{};
    };
    const CrossRegionRuleDetail lawn = block(1).crossRegion;
    EXPECT_EQ(lawn.minTargets, 1);
    EXPECT_EQ(lawn.maxTargets, 15);
    EXPECT_EQ(lawn.minDuration, 1);
    EXPECT_EQ(lawn.actionMask, 4u);
    EXPECT_EQ(lawn.sensitivity, 5);
    EXPECT_EQ(lawn.trackDuration, 30);
    EXPECT_EQ(lawn.region.count, 3u);
    const CrossRegionRuleDetail counted = block(2).crossRegion;
    EXPECT_EQ(counted.minTargets, 3);
    EXPECT_EQ(counted.maxTargets, 4);
    EXPECT_EQ(counted.sensitivity, 8);
    const CrossLineRuleDetail line = block(3).crossLine;
    EXPECT_EQ(line.direction, 2);             // "Both"
    EXPECT_EQ(line.triggerPositionMask, 1u);  // "Center"
    EXPECT_EQ(line.sensitivity, 5);
    EXPECT_EQ(line.line.count, 2u);
    EXPECT_EQ(camera.scene->getRule(1)->getRuleName(), "lawn");
}
