// The face analysis line in the framework: the component's registrations and loader, the scene's
// angle limits and privacy mask, the strategy's "NoSnapCtl" and cut-out bytes, the adapter calls
// and the trip line the updater carries into the rules.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/analyser/BusinessConfig.h"
#include "app/analyser/test/AnalyserTestEnv.h"
#include "app/business/faceanalysis/FaceAnalysisBusiness.h"
#include "app/business/faceanalysis/FaceAnalysisComponent.h"
#include "app/business/faceanalysis/FaceAnalysisScene.h"
#include "app/business/facelibrary/FacePasserbyHelper.h"
#include "app/business/flowstat/FaceFlowStat.h"
#include "app/config/AlgRecords.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/IntelliHandler.h"
#include "app/framework/RuleManager.h"
#include "app/framework/test/SceneDoubles.h"
#include "app/rules/FaceRules.h"
#include "platform/components/StandInPlatform.h"

void loadFaceAnalysis();

using namespace Zorvan::Intelli;
using antest::parse;

namespace {

class FaceAnalysis_Line : public antest::AnalyserTest {
protected:
    void SetUp() override {
        AnalyserTest::SetUp();
        setProductDefinition("{}");
    }
    void TearDown() override {
        CAppDefinition::destroyInstance();
        AnalyserTest::TearDown();
    }
    void setProductDefinition(const std::string& json) {
        antest::writeUnder(m_root.path(), "app/pd/ProductDefinition", json);
        CAppDefinition::destroyInstance();
    }
    std::vector<Json::Value> platformEvents(const std::string& event) {
        std::vector<Json::Value> out;
        for (Json::Value& line : outputLines("platform.jsonl"))
            if (line["event"].asString() == event) out.push_back(line);
        return out;
    }
};

// A scene of the line (without the program's face library server) on one channel.
struct FaceCamera {
    FaceCamera(unsigned channel, const std::string& scene, const std::string& modules,
               const std::string& rules)
        : component("FaceAnalysis") {
        component.initComponent();
        this->scene = new CFaceAnalysisScene(&component, false);
        this->scene->setChannel(channel);
        this->scene->initConfigHandlers();
        CBusinessConfig config(static_cast<int>(channel), -1, "FaceAnalysis");
        config.setGlobalConfig(parse(scene));
        config.setModuleConfig(parse(modules));
        config.setRuleConfig(parse(rules));
        this->scene->updateConfig(config, std::make_shared<Json::Value>(parse(rules)));
    }
    ~FaceCamera() { component.destroyScene(scene); }
    CFaceAnalysisComponent component;
    CFaceAnalysisScene* scene;
};

const char* kScene = R"({"Scene": {"Type": "FaceAnalysis"}})";

}  // namespace

TEST_F(FaceAnalysis_Line, componentRegistrationsAndLoader) {
    CFaceAnalysisComponent component("FaceAnalysis");
    component.initComponent();
    EXPECT_EQ(component.getSceneTypeName(), "FaceAnalysis");
    EXPECT_TRUE(component.getSceneCapSetting().test(sceneCapVideoFormat));
    EXPECT_FALSE(component.getSceneCapSetting().test(0));
    ASSERT_TRUE(component.isValidRuleType(127));
    IIntelliHandler* handler = component.createHandler(127);
    ASSERT_NE(handler, nullptr);
    EXPECT_FALSE(handler->getRuleCapSetting()->test(ruleCapNotify));
    EXPECT_TRUE(handler->getRuleCapSetting()->test(ruleCapFrameEvent));
    EXPECT_TRUE(handler->getRuleCapSetting()->test(ruleCapDefault));
    component.releaseHandler(127, handler);
    EXPECT_EQ(CRuleManager::instance()->getDefaultConfigFunction("FaceAnalysis"),
              &CFaceAnalysisRule::getDefaultConfig);
    std::unique_ptr<Zorvan::AppIntelli::IIntelliBusinessPrototype> business(
        component.createBusiness(2));
    EXPECT_NE(dynamic_cast<CFaceAnalysisBusiness*>(business.get()), nullptr);
    component.destroyScene(nullptr);
    loadFaceAnalysis();
    EXPECT_NE(dynamic_cast<CFaceAnalysisComponent*>(
                  CIntelliComponentManager::instance()->getComponent("FaceAnalysis")),
              nullptr);
}

TEST_F(FaceAnalysis_Line, angleLimitsAndPrivacyMask) {
    setProductDefinition(R"({"FaceAnalysis": {"PrivacyMaskSupport": true}})");
    struct Case {
        const char* detail;
        int yaw, pitch, roll;
        int enable;
        uint32_t mask;
    } cases[] = {
        {R"({"FaceAngleRight": 30, "FaceAngleUp": -10, "FaceRollRigth": 300,
             "PrivacyMaskEnable": true, "PrivacyMaskTypes": ["HumanFace", "Plate", "NoSuchType"]})",
         30, -10, 44, 1, 96},
        {R"({"FaceAngleRight": 5, "PrivacyMaskEnable": false, "PrivacyMaskTypes": ["ForeignMatter"]})",
         5, 0, 0, 0, 1u << 12},
        {R"({"PrivacyMaskEnable": true})", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        FaceCamera camera(
            0, std::string(R"({"Scene": {"Type": "FaceAnalysis", "Detail": )") + c.detail + "}}",
            "[]", "[]");
        const uint8_t* r = reinterpret_cast<const uint8_t*>(camera.scene->getStructScene());
        EXPECT_EQ(r[40], 1);
        EXPECT_EQ(r[41], 0);
        EXPECT_EQ(static_cast<int8_t>(r[42]), c.yaw) << c.detail;
        EXPECT_EQ(static_cast<int8_t>(r[43]), c.pitch) << c.detail;
        EXPECT_EQ(static_cast<int8_t>(r[44]), c.roll) << c.detail;
        EXPECT_EQ(r[48], c.enable) << c.detail;
        uint32_t mask;
        std::memcpy(&mask, r + 52, 4);
        EXPECT_EQ(mask, c.mask) << c.detail;
        // Filled again from the same scene: the same record, and the scene is taken.
        EXPECT_TRUE(camera.scene->fillDetailSceneStruct(
            parse(std::string(R"({"Type": "FaceAnalysis", "Detail": )") + c.detail + "}")))
            << c.detail;
        EXPECT_EQ(r[48], c.enable) << c.detail;
        // A scene without the two privacy keys clears what an earlier one set.
        EXPECT_TRUE(camera.scene->fillDetailSceneStruct(
            parse(R"({"Type": "FaceAnalysis", "Detail": {"FaceAngleRight": 1}})")));
        EXPECT_EQ(std::vector<uint8_t>(8, 0), std::vector<uint8_t>(r + 48, r + 56)) << c.detail;
    }
}

// Without privacy masking in the product the scene record's mask part is the framework's; a
// later scene without "FaceAngleRight" keeps the angle limits it had.
TEST_F(FaceAnalysis_Line, maskOnlyWhereSupportedAndAnglesKept) {
    FaceCamera camera(0, R"({"Scene": {"Type": "FaceAnalysis", "Detail": {"FaceAngleRight": 12,
        "FaceAngleUp": -3, "FaceRollRigth": 7, "PrivacyMaskEnable": true,
        "PrivacyMaskTypes": ["HumanFace"]}}})",
                      "[]", "[]");
    const uint8_t* r = reinterpret_cast<const uint8_t*>(camera.scene->getStructScene());
    EXPECT_EQ(r[48], 0);
    uint32_t mask;
    std::memcpy(&mask, r + 52, 4);
    EXPECT_EQ(mask, 0u);
    ASSERT_TRUE(camera.scene->fillDetailSceneStruct(
        parse(R"({"Type": "FaceAnalysis", "Detail": {"FaceAngleUp": 30, "FaceRollRigth": 30}})")));
    EXPECT_EQ(static_cast<int8_t>(r[42]), 12);
    EXPECT_EQ(static_cast<int8_t>(r[43]), -3);
    EXPECT_EQ(static_cast<int8_t>(r[44]), 7);
    // A product that says false supports no masking either.
    setProductDefinition(R"({"FaceAnalysis": {"PrivacyMaskSupport": false}})");
    FaceCamera denied(0, R"({"Scene": {"Type": "FaceAnalysis", "Detail": {"FaceAngleRight": 12,
        "PrivacyMaskEnable": true, "PrivacyMaskTypes": ["HumanFace"]}}})",
                      "[]", "[]");
    const uint8_t* d = reinterpret_cast<const uint8_t*>(denied.scene->getStructScene());
    EXPECT_EQ(d[48], 0);
    std::memcpy(&mask, d + 52, 4);
    EXPECT_EQ(mask, 0u);
}

// The start hands the business's channel and the preset of its PTZ status to the face flow
// statistics and initialises the passer-by helper; faces counted afterwards are the channel's
// under that preset, as face analysis on a channel that offers both face scenes. The stop stops
// the statistics.
TEST_F(FaceAnalysis_Line, businessStartCountsUnderItsChannelAndPreset) {
    setProductDefinition(R"({"VideoAnalyse": {"SupportedScene": ["FaceDetection", "FaceAnalysis"]},
        "FaceAnalysis": {"Modes": ["Precise"]}})");
    kv::platform::pushConfig("VideoAnalyseRule", parse(R"([[], [{"Type": "FaceAnalysis",
        "Enable": true, "Config": {"FaceAnalysisMode": 1}}]])"));
    CFaceFlowStat::Options options;
    options.runThreads = false;
    options.directory = m_root.path() + "/flow";
    CFaceFlowStat flow(options);
    CFacePasserbyHelper passerby(1, nullptr, nullptr);
    CFaceAnalysisComponent component("FaceAnalysis");
    component.initComponent();
    std::unique_ptr<Zorvan::AppIntelli::IIntelliBusinessPrototype> created(
        component.createBusiness(1));
    auto* business = dynamic_cast<CFaceAnalysisBusiness*>(created.get());
    ASSERT_NE(business, nullptr);
    business->setFaceFlowStat(&flow);
    business->setPasserbyHelper(&passerby);
    PtzStatusInfo status;
    status.Value = 5;
    business->setStatusInfo(status);
    ASSERT_TRUE(passerby.isSupported());
    EXPECT_FALSE(passerby.isEnabled());
    business->start();
    EXPECT_TRUE(business->isStarted());
    EXPECT_TRUE(passerby.isEnabled());  // its init read the channel's face analysis mode
    EXPECT_TRUE(flow.addFaceFlowCount(3, 0));
    EXPECT_EQ(flow.record(1).det, 3u);
    EXPECT_EQ(flow.record(1).det2, 0u);  // a face detection scene would count here
    EXPECT_EQ(flow.record(0).det, 0u);
    ASSERT_TRUE(flow.process(1, 0, "FaceAnalysis"));
    EXPECT_EQ(flow.record(1).det, 0u);  // another preset counts apart
    ASSERT_TRUE(flow.process(1, 5, "FaceAnalysis"));
    EXPECT_EQ(flow.record(1).det, 3u);
    const size_t overlays = platformEvents("overlayText").size();
    business->stop();
    EXPECT_FALSE(business->isStarted());
    const std::vector<Json::Value> lines = platformEvents("overlayText");
    ASSERT_EQ(lines.size(), overlays + 1);
    EXPECT_EQ(lines.back()["channel"].asInt(), 1);
    EXPECT_EQ(lines.back()["text"]["Text"].asString(), "");
}

TEST_F(FaceAnalysis_Line, noSnapControlAndCutOutLimit) {
    struct Case {
        const char* definition;
        unsigned channel;
        const char* rules;
        uint8_t byte0, byte3;
    } cases[] = {
        // The shared record gives 7 at byte 0 and 9 at byte 3.
        {"{}", 2, R"([{"EventHandler": {"SnapshotEnable": true, "SnapshotChannels": [2]}}])", 7, 0},
        {"{}", 3, R"([{"EventHandler": {"SnapshotEnable": true, "SnapshotChannels": [2]}}])", 7, 1},
        {"{}", 2, R"([{"EventHandler": {"SnapshotEnable": true, "SnapshotChannels": [2, 3]}}])", 7,
         1},
        {"{}", 2, R"([{"EventHandler": {"SnapshotEnable": true}}])", 7, 0},
        {"{}", 2, R"([{"EventHandler": {"SnapshotEnable": "yes"}}])", 7, 1},
        {"{}", 2, R"([{"EventHandler": {"SnapshotEnable": false}}])", 7, 1},
        {R"({"FaceAnalysis": {"EventFollowLib": true}, "FaceDetection": {"MaxCutoutFaceNum": 4}})",
         3, R"([{"EventHandler": {"SnapshotEnable": false}}])", 4, 0},
        {R"({"FaceDetection": {"MaxCutoutFaceNum": 4}})", 0, "[]", 7, 9},
        // Beyond the signed 64-bit range it is still an integer: its low 8 bits.
        {R"({"FaceDetection": {"MaxCutoutFaceNum": 18446744073709551364}})", 3,
         R"([{"EventHandler": {"SnapshotEnable": true}}])", 4, 0},
        // Not an integer as written: the shared limit passes.
        {R"({"FaceDetection": {"MaxCutoutFaceNum": 4.0}})", 3,
         R"([{"EventHandler": {"SnapshotEnable": true}}])", 7, 0},
    };
    for (const Case& c : cases) {
        setProductDefinition(c.definition);
        FaceCamera camera(c.channel, kScene, "[]", c.rules);
        FaceSnapStrategy shared{};
        std::memset(&shared, 0x5A, sizeof shared);
        shared.reserved0 = 7;
        shared.reserved3 = 9;
        shared.detectLine = nullptr;
        camera.scene->applySnapStrategy(&shared);
        uint8_t s[256];
        camera.scene->copyStrategy(s);
        EXPECT_EQ(s[0], c.byte0) << c.definition << c.rules << c.channel;
        EXPECT_EQ(s[3], c.byte3) << c.definition << c.rules << c.channel;
        EXPECT_EQ(s[2], 0x5A);
    }
}

TEST_F(FaceAnalysis_Line, adapterCallsAndEventHandler) {
    struct Case {
        const char* modules;
        const char* beauty;
        int records, enable, mode;
    } cases[] = {
        {R"([{"SnapSceneType": "Face"}])", R"({"Enable": false})", 1, 0, 2},
        {R"([{"SnapSceneType": "Face"}])", "", 0, 0, 2},
        {R"([{"SnapSceneType": "Face"}])", R"({"Enable": true, "BeautyLevel": 3})", 1, 1, 4},
        {"[]",
         R"({"Enable": true, "ModelType": 1, "BeautyLevel": 2, "EeLevel": 3, "BlackEdge": 4,
             "WhiteEdge": 5, "Brightness": 6, "Saturation": 263})",
         1, 1, 4},
        {"[]", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string config =
            *c.beauty ? std::string(R"({"FaceBeautification": )") + c.beauty + "}" : "{}";
        const std::string rules =
            R"([{"Type": "FaceDetection", "Config": {"FaceBeautification": {"Enable": true}}},
                                      {"Type": "FaceAnalysis", "Config": )" +
            config + "}]";
        const size_t beautyBefore = platformEvents("faceBeautification").size();
        const size_t modeBefore = platformEvents("snapSceneMode").size();
        FaceCamera camera(1, kScene, c.modules, rules);
        camera.scene->afterStartSetting();
        std::vector<Json::Value> sent = platformEvents("faceBeautification");
        ASSERT_EQ(static_cast<int>(sent.size() - beautyBefore), c.records) << c.modules << c.beauty;
        if (c.records) {
            EXPECT_EQ(sent.back()["record"][2].asInt(), c.enable);
            EXPECT_EQ(sent.back()["record"][0].asInt(), 16);
        }
        if (std::strstr(c.beauty, "Saturation") != nullptr) {
            // Every field in its byte, a larger value by its low 8 bits, the rest 0.
            EXPECT_EQ(sent.back()["record"],
                      parse("[16, 0, 1, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0]"));
        }
        std::vector<Json::Value> modes = platformEvents("snapSceneMode");
        ASSERT_EQ(modes.size(), modeBefore + 1);
        EXPECT_EQ(modes.back()["mode"].asInt(), c.mode) << c.modules << c.beauty;
    }
    FaceCamera camera(0, kScene, "[]", "[]");
    Json::Value handler;
    camera.scene->getEventHandler(
        parse(R"({"AlarmOutEnable": true, "AlarmOutLatch": 5, "Other": 1})"), handler);
    EXPECT_TRUE(handler["AlarmOutEnable"].asBool());
    EXPECT_EQ(handler["AlarmOutLatch"].asInt(), 5);
    EXPECT_TRUE(handler.isMember("AlarmOutChannels"));
    EXPECT_TRUE(handler["AlarmOutChannels"].isNull());
    EXPECT_FALSE(handler.isMember("Other"));
    const size_t released = platformEvents("releaseChannel").size();
    camera.scene->deinitInter();
    EXPECT_EQ(platformEvents("releaseChannel").size(), released + 1);
    EXPECT_EQ(platformEvents("faceBeautification").back()["record"],
              parse("[16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]"));
}

TEST_F(FaceAnalysis_Line, tripLineReachesTheFaceAnalysisRules) {
    FaceCamera camera(0, kScene, "[]", "[]");
    CFaceAnalysisUpdateSingleCfg updater(&camera.component, camera.scene);
    // No shared configuration in this process: direction 0 without points removes the keys.
    EXPECT_EQ(updater.direction(), 0);
    const char* frame = R"([
        {"Type": "FaceAnalysis", "Id": 1, "Config": {"Direction": "Both", "DetectLine": [[1, 1]]}},
        {"Type": "FaceAnalysis", "Id": 2, "FaceAnalysisMode": 1},
        {"Type": "FaceAnalysis", "Id": 3, "FaceAnalysisMode": 2, "Config": {"Direction": "Both"}},
        {"Type": "FaceDetection", "Id": 4, "Config": {"Direction": "Both"}},
        {"Type": "FaceAnalysis", "Id": 5, "Config": null},
        {"Type": "FaceAnalysis", "Id": 6, "FaceAnalysisMode": 0, "Config": {"Direction": "Both"}}])";
    Json::Value rules = parse(frame);
    updater.modifyRuleFrame(rules);
    EXPECT_FALSE(rules[0]["Config"].isMember("Direction"));
    EXPECT_FALSE(rules[0]["Config"].isMember("DetectLine"));
    EXPECT_FALSE(rules[0]["Config"].isMember("BlinkDetectLineEnable"));
    EXPECT_EQ(rules[5]["Config"]["Direction"].asString(), "Both") << "a mode other than 1";

    AlgPoint points[2] = {{100, 200}, {300, 400}};
    AlgPointArray line{2, points};
    FaceSnapStrategy strategy{};
    strategy.snapMode = snapModeTripLine;
    strategy.detectLine = &line;
    strategy.direction = 1;
    updater.applySnapStrategy(&strategy);
    rules = parse(frame);
    updater.modifyRuleFrame(rules);
    for (int i : {0, 1}) {
        EXPECT_EQ(rules[i]["Config"]["Direction"].asString(), "RightToLeft") << i;
        EXPECT_EQ(jsonCompact(rules[i]["Config"]["DetectLine"]), "[[800,1600],[2400,3200]]") << i;
        EXPECT_FALSE(rules[i]["Config"]["BlinkDetectLineEnable"].asBool());
    }
    EXPECT_EQ(rules[2]["Config"]["Direction"].asString(), "Both");  // mode 2 left alone
    EXPECT_EQ(rules[3]["Config"]["Direction"].asString(), "Both");  // another type
    EXPECT_TRUE(rules[4]["Config"].isNull());
    EXPECT_EQ(rules[5]["Config"]["Direction"].asString(), "Both");  // mode 0 left alone
    EXPECT_FALSE(rules[5]["Config"].isMember("DetectLine"));
    // Every direction code has its name; one outside them writes the empty text.
    const struct {
        uint8_t code;
        const char* name;
    } directions[] = {{0, "LeftToRight"}, {2, "Both"}, {3, ""}};
    for (const auto& d : directions) {
        strategy.direction = d.code;
        updater.applySnapStrategy(&strategy);
        rules = parse(frame);
        updater.modifyRuleFrame(rules);
        EXPECT_EQ(rules[1]["Config"]["Direction"].asString(), d.name) << int(d.code);
    }

    // Another snap policy: the trip-line keys go.
    strategy.snapMode = 1;
    updater.applySnapStrategy(&strategy);
    EXPECT_EQ(updater.direction(), -1);
    rules = parse(frame);
    updater.modifyRuleFrame(rules);
    EXPECT_FALSE(rules[0]["Config"].isMember("Direction"));
    EXPECT_FALSE(rules[1]["Config"].isMember("DetectLine"));
    // Without a scene nothing changes.
    CFaceAnalysisUpdateSingleCfg alone(nullptr, nullptr);
    rules = parse(frame);
    alone.modifyRuleFrame(rules);
    EXPECT_EQ(rules[0]["Config"]["Direction"].asString(), "Both");
}

TEST_F(FaceAnalysis_Line, strategyReachesTheBoundAnalyser) {
    const std::string rules = R"([{"EventHandler": {"SnapshotEnable": true}}])";
    FaceCamera camera(0, kScene, "[]", rules);
    FaceSnapStrategy shared{};
    shared.reserved3 = 9;
    camera.scene->applySnapStrategy(&shared);  // no analyser yet: the copy is kept
    fwtest::AnalyserHolder analyser;
    camera.scene->setAnalyser(analyser.get());
    EXPECT_EQ(analyser->count("setSnapStrategy"), 0);
    camera.scene->applySnapStrategy(&shared);
    EXPECT_EQ(analyser->count("setSnapStrategy"), 1);
    uint8_t s[256];
    camera.scene->copyStrategy(s);
    EXPECT_EQ(s[3], 0);
    camera.scene->deinit();
    camera.scene->applySnapStrategy(&shared);  // after the stop the analyser is gone
    EXPECT_EQ(analyser->count("setSnapStrategy"), 1);
}
