// The face detection line in the framework: the component's registrations and loader, the
// scene's part of the algorithm record, its snapshot strategy bytes and its adapter calls.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/analyser/BusinessConfig.h"
#include "app/analyser/IntelliSnapMgr.h"
#include "app/analyser/test/AnalyserTestEnv.h"
#include "app/business/facedetection/FaceDetectionBusiness.h"
#include "app/business/facedetection/FaceDetectionComponent.h"
#include "app/business/facedetection/FaceDetectionScene.h"
#include "app/business/facedetection/FaceDetectionSnapRule.h"
#include "app/business/flowstat/FaceFlowStat.h"
#include "app/config/AppDefinition.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/IntelliHandler.h"
#include "app/framework/RuleManager.h"
#include "app/framework/test/SceneDoubles.h"
#include "app/rules/FaceRules.h"

void loadFaceDetection();

using namespace Zorvan::Intelli;
using antest::parse;

namespace {

class FaceDetection_Line : public antest::AnalyserTest {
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

// A scene of the line on one channel with its scene document, modules and rules.
struct FaceCamera {
    FaceCamera(unsigned channel, const std::string& scene, const std::string& modules,
               const std::string& rules) {
        component.initComponent();
        this->scene = static_cast<CFaceDetectionScene*>(component.createScene());
        this->scene->setChannel(channel);
        this->scene->initConfigHandlers();
        CBusinessConfig config(static_cast<int>(channel), -1, "FaceDetection");
        config.setGlobalConfig(parse(scene));
        config.setModuleConfig(parse(modules));
        config.setRuleConfig(parse(rules));
        this->scene->updateConfig(config, std::make_shared<Json::Value>(parse(rules)));
    }
    ~FaceCamera() { component.destroyScene(scene); }
    CFaceDetectionComponent component;
    CFaceDetectionScene* scene;
};

uint32_t word(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

}  // namespace

TEST_F(FaceDetection_Line, componentRegistrationsAndLoader) {
    CFaceDetectionComponent component;
    component.initComponent();
    EXPECT_EQ(component.getSceneTypeName(), "FaceDetection");
    EXPECT_TRUE(component.checkSupport());
    EXPECT_TRUE(component.getSceneCapSetting().test(sceneCapVideoFormat));
    ASSERT_TRUE(component.isValidRuleType(23));
    EXPECT_FALSE(component.isValidRuleType(127));
    IIntelliHandler* handler = component.createHandler(23);
    ASSERT_NE(handler, nullptr);
    EXPECT_FALSE(handler->getRuleCapSetting()->test(ruleCapNotify));
    EXPECT_TRUE(handler->getRuleCapSetting()->test(ruleCapFrameEvent));
    EXPECT_TRUE(handler->getRuleCapSetting()->test(ruleCapDefault));
    component.releaseHandler(23, handler);
    EXPECT_EQ(CRuleManager::instance()->getDefaultConfigFunction("FaceDetection"),
              &CFaceDetectionRule::getDefaultConfig);
    SnapRulePtr snap = CIntelliSnapMgr::instance()->getSnapRule("FaceDetection", "FaceDetection");
    EXPECT_NE(dynamic_cast<CFaceDetectionSnapRule*>(snap.get()), nullptr);
    // A second component registers the shared configuration once more without harm.
    CFaceDetectionComponent again;
    again.initComponent();

    std::unique_ptr<Zorvan::AppIntelli::IIntelliBusinessPrototype> business(
        component.createBusiness(1));
    EXPECT_NE(dynamic_cast<CFaceDetectionBusiness*>(business.get()), nullptr);
    component.destroyScene(nullptr);

    loadFaceDetection();
    IIntelliComponent* loaded = CIntelliComponentManager::instance()->getComponent("FaceDetection");
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(dynamic_cast<CFaceDetectionComponent*>(loaded), nullptr);
}

TEST_F(FaceDetection_Line, sceneRecordByTheProductDefinition) {
    const std::string scene = R"({"Scene": {"Type": "FaceDetection", "Detail": {
        "FaceAngleRight": 30, "FaceRollRigth": -20, "FaceAngleUp": 10,
        "PrivacyMaskEnable": true, "PrivacyMaskTypes": ["HumanFace", "Plate", "NoSuchType"]}}})";
    struct Case {
        const char* definition;
        bool privacy;
    } cases[] = {
        {R"({"FaceDetection": {"PrivacyMaskSupport": true, "MaxCutoutFaceNum": 5}})", true},
        {R"({"FaceDetection": {"PrivacyMaskSupport": "yes"}})", false},
        {"{}", false},
    };
    for (const Case& c : cases) {
        setProductDefinition(c.definition);
        FaceCamera camera(0, scene, "[]", "[]");
        EXPECT_EQ(camera.scene->privacyMaskSupport(), c.privacy) << c.definition;
        const uint8_t* record = reinterpret_cast<const uint8_t*>(camera.scene->getStructScene());
        EXPECT_EQ(word(record + 40), 1u);
        EXPECT_EQ(static_cast<int8_t>(record[44]), -20);
        EXPECT_EQ(camera.scene->faceRoll(), -20);
        EXPECT_EQ(record[48], c.privacy ? 1 : 0) << c.definition;
        EXPECT_EQ(word(record + 52), c.privacy ? 96u : 0u) << c.definition;
    }
}

TEST_F(FaceDetection_Line, strategyBytesOfTheFirstRule) {
    struct Case {
        const char* definition;
        const char* rules;
        uint8_t byte0;
        uint8_t byte3;
    } cases[] = {
        // The shared record gives 7 at byte 0 and 9 at byte 3.
        {R"({"FaceDetection": {"MaxCutoutFaceNum": 3}})",
         R"([{"EventHandler": {"SnapshotEnable": true}}])", 3, 0},
        {R"({"FaceDetection": {"MaxCutoutFaceNum": 3}})",
         R"([{"EventHandler": {"SnapshotEnable": false}}])", 3, 1},
        {R"({"FaceDetection": {"MaxCutoutFaceNum": "3"}})",
         R"([{"EventHandler": {"SnapshotEnable": "true"}}])", 7, 1},
        {R"({"FaceDetection": {"MaxCutoutFaceNum": 2.5}})", R"([{"EventHandler": {}}])", 7, 1},
        // Beyond the signed 64-bit range it is still an integer: its low 8 bits.
        {R"({"FaceDetection": {"MaxCutoutFaceNum": 18446744073709551364}})",
         R"([{"EventHandler": {"SnapshotEnable": true}}])", 4, 0},
        {R"({"FaceDetection": {"MaxCutoutFaceNum": 3}})", "[]", 7, 9},
        {R"({"FaceDetection": {"MaxCutoutFaceNum": 3}})", "[null]", 7, 9},
    };
    for (const Case& c : cases) {
        setProductDefinition(c.definition);
        FaceCamera camera(0, R"({"Scene": {"Type": "FaceDetection"}})", "[]", c.rules);
        FaceSnapStrategy shared{};
        std::memset(&shared, 0x5A, sizeof shared);
        shared.reserved0 = 7;
        shared.reserved3 = 9;
        shared.detectLine = nullptr;
        camera.scene->onFaceSnapStrategy(&shared);
        uint8_t s[256];
        camera.scene->copyStrategy(s);
        EXPECT_EQ(s[0], c.byte0) << c.definition << c.rules;
        EXPECT_EQ(s[3], c.byte3) << c.definition << c.rules;
        EXPECT_EQ(s[1], 0x5A);
        EXPECT_EQ(s[255], 0x5A);
        camera.scene->onFaceSnapStrategy(nullptr);  // ignored
        camera.scene->copyStrategy(s);
        EXPECT_EQ(s[1], 0x5A);
    }
}

TEST_F(FaceDetection_Line, adapterCallsAtStartAndStop) {
    struct Case {
        const char* modules;
        const char* beauty;  // "FaceBeautification" of the rule's "Config", "" for none
        int records;
        int enable;
        int level;
        int mode;
    } cases[] = {
        {R"([{"SnapSceneType": "Face"}])", R"({"Enable": true, "BeautyLevel": 263})", 1, 1, 7, 4},
        {R"([{"SnapSceneType": "Face"}])", R"({"Enable": false, "BeautyLevel": 5})", 1, 0, 5, 2},
        {R"([{"SnapSceneType": "Face"}])", "", 0, 0, 0, 2},
        {R"([{"SnapSceneType": "Traffic"}])", R"({"Enable": "on"})", 0, 0, 0, 0},
        {"[]", R"({"Enable": true})", 1, 1, 0, 4},
    };
    for (const Case& c : cases) {
        const std::string config =
            *c.beauty ? std::string(R"({"FaceBeautification": )") + c.beauty + "}" : "{}";
        const std::string rules = R"([{"Name": "no type"}, {"Type": "FaceDetection", "Config": )" +
                                  config + R"(}, {"Type": "FaceDetection", "Config": {}}])";
        const size_t beautyBefore = platformEvents("faceBeautification").size();
        const size_t modeBefore = platformEvents("snapSceneMode").size();
        FaceCamera camera(1, R"({"Scene": {"Type": "FaceDetection"}})", c.modules, rules);
        camera.scene->afterStartSetting();
        std::vector<Json::Value> sent = platformEvents("faceBeautification");
        ASSERT_EQ(static_cast<int>(sent.size() - beautyBefore), c.records) << c.modules << c.beauty;
        if (c.records != 0) {
            const Json::Value& r = sent.back()["record"];
            EXPECT_EQ(r[0].asInt(), 16);
            EXPECT_EQ(r[2].asInt(), c.enable);
            EXPECT_EQ(r[4].asInt(), c.level);
            EXPECT_EQ(sent.back()["channel"].asInt(), 1);
        }
        std::vector<Json::Value> modes = platformEvents("snapSceneMode");
        ASSERT_EQ(modes.size(), modeBefore + 1);
        EXPECT_EQ(modes.back()["mode"].asInt(), c.mode) << c.modules << c.beauty;
    }

    // The stop clears the channel's mode and switches beautification off.
    FaceCamera camera(0, R"({"Scene": {"Type": "FaceDetection"}})", "[]", "[]");
    const size_t released = platformEvents("releaseChannel").size();
    const size_t beauty = platformEvents("faceBeautification").size();
    camera.scene->beforeStartSettingInter();  // no shared configuration in this process: skipped
    EXPECT_FALSE(camera.scene->isAttached());
    camera.scene->deinitInter();
    std::vector<Json::Value> releases = platformEvents("releaseChannel");
    ASSERT_EQ(releases.size(), released + 1);
    EXPECT_EQ(releases.back()["channel"].asInt(), 0);
    std::vector<Json::Value> off = platformEvents("faceBeautification");
    ASSERT_EQ(off.size(), beauty + 1);
    EXPECT_EQ(off.back()["channel"].asInt(), 0);
    EXPECT_EQ(off.back()["record"][0].asInt(), 16);
    for (int i = 1; i < 16; ++i) EXPECT_EQ(off.back()["record"][i].asInt(), 0) << i;
}

TEST_F(FaceDetection_Line, strategyReachesTheBoundAnalyser) {
    const std::string rules = R"([{"EventHandler": {"SnapshotEnable": true}}])";
    FaceCamera camera(0, R"({"Scene": {"Type": "FaceDetection"}})", "[]", rules);
    FaceSnapStrategy shared{};
    shared.reserved3 = 9;
    camera.scene->onFaceSnapStrategy(&shared);  // no analyser yet: the copy is kept
    fwtest::AnalyserHolder analyser;
    camera.scene->setAnalyser(analyser.get());
    EXPECT_EQ(analyser->count("setSnapStrategy"), 0);
    camera.scene->onFaceSnapStrategy(&shared);
    EXPECT_EQ(analyser->count("setSnapStrategy"), 1);
    uint8_t s[256];
    camera.scene->copyStrategy(s);
    EXPECT_EQ(s[3], 0);
    camera.scene->deinit();
    camera.scene->onFaceSnapStrategy(&shared);  // after the stop the analyser is gone
    EXPECT_EQ(analyser->count("setSnapStrategy"), 1);
}

TEST_F(FaceDetection_Line, newSceneWithoutFaceAnglesHasNoRoll) {
    setProductDefinition(R"({"FaceDetection": {"PrivacyMaskSupport": true}})");
    FaceCamera camera(0, R"({"Scene": {"Type": "FaceDetection", "Detail": {}}})", "[]", "[]");
    const uint8_t* record = reinterpret_cast<const uint8_t*>(camera.scene->getStructScene());
    EXPECT_EQ(camera.scene->faceRoll(), 0);
    EXPECT_EQ(record[44], 0);
    EXPECT_EQ(word(record + 40), 1u);
    EXPECT_EQ(word(record + 48), 0u);
    EXPECT_EQ(word(record + 52), 0u);
}

TEST_F(FaceDetection_Line, businessStopRunsTheBasicStop) {
    CFaceDetectionComponent component;
    component.initComponent();
    std::unique_ptr<Zorvan::AppIntelli::IIntelliBusinessPrototype> created(
        component.createBusiness(2));
    auto* business = dynamic_cast<CFaceDetectionBusiness*>(created.get());
    ASSERT_NE(business, nullptr);
    business->start();  // marks the business started whether or not an analyser is free
    EXPECT_TRUE(business->isStarted());
    business->stop();
    EXPECT_FALSE(business->isStarted());
}

// The business's start hands its channel and scene to the face flow statistics: faces counted
// afterwards are the channel's, as face detection; its stop stops them.
TEST_F(FaceDetection_Line, businessStartAndStopDriveTheFlowStatistics) {
    CFaceFlowStat::Options options;
    options.runThreads = false;
    options.directory = m_root.path() + "/flow";
    CFaceFlowStat flow(options);
    CFaceDetectionComponent component;
    component.initComponent();
    std::unique_ptr<Zorvan::AppIntelli::IIntelliBusinessPrototype> created(
        component.createBusiness(1));
    auto* business = dynamic_cast<CFaceDetectionBusiness*>(created.get());
    ASSERT_NE(business, nullptr);
    business->setFaceFlowStat(&flow);
    business->start();
    EXPECT_TRUE(flow.addFaceFlowCount(3, 0));
    EXPECT_EQ(flow.record(1).det, 3u);
    EXPECT_EQ(flow.record(0).det, 0u);
    // The stop stops the statistics too: the channel's face count line goes off the picture.
    const size_t overlays = platformEvents("overlayText").size();
    business->stop();
    EXPECT_FALSE(business->isStarted());
    const std::vector<Json::Value> lines = platformEvents("overlayText");
    ASSERT_EQ(lines.size(), overlays + 1);
    EXPECT_EQ(lines.back()["channel"].asInt(), 1);
    EXPECT_EQ(lines.back()["text"]["Text"].asString(), "");
}
