// The scene and the channel's face snapshot strategy signal: the strategy of "FaceDetection" is
// applied at the start and on every change until the stop. The shared configurations live in a
// process-wide table, so these cases run in a binary of their own.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/analyser/BusinessConfig.h"
#include "app/analyser/test/AnalyserTestEnv.h"
#include "app/business/facedetection/FaceDetectionComponent.h"
#include "app/business/facedetection/FaceDetectionScene.h"
#include "app/config/AppDefinition.h"
#include "app/config/FaceSnapShot.h"
#include "app/config/NorShareCfg.h"

using namespace Zorvan::Intelli;
using antest::parse;

namespace {

class FaceDetection_Signal : public antest::AnalyserTest {
protected:
    void SetUp() override {
        AnalyserTest::SetUp();
        antest::writeUnder(m_root.path(), "app/pd/ProductDefinition",
                           R"({"FaceDetection": {"MaxCutoutFaceNum": 3}})");
        CAppDefinition::destroyInstance();
        m_component.initComponent();  // registers the creator of "FaceSnapshot"
        initNorShareCfgs();
        startNorShareCfgs();
    }
    void TearDown() override {
        for (const auto& entry : getNorShareCfgMap())
            if (entry.second) entry.second->stop();
        CAppDefinition::destroyInstance();
        AnalyserTest::TearDown();
    }
    static FaceSnapStrategy record(uint8_t snapMode) {
        FaceSnapStrategy r{};
        r.reserved0 = 7;
        r.reserved3 = 9;
        r.snapMode = snapMode;
        return r;
    }
    CFaceDetectionComponent m_component;
};

}  // namespace

TEST_F(FaceDetection_Signal, strategyFollowsTheChannelFromStartToStop) {
    auto* signal = static_cast<CSnapStrategySignal*>(
        getNorShareCfgInterface("FaceSnapshot", snapStrategySignalId, 0));
    ASSERT_NE(signal, nullptr);
    // Another class sorts first: the scene asks for its own by name.
    signal->setSnapStrategy("Body", record(3));
    signal->setSnapStrategy("FaceDetection", record(2));

    const std::string rules = R"([{"EventHandler": {"SnapshotEnable": true}}])";
    std::unique_ptr<CFaceDetectionScene> scene(
        static_cast<CFaceDetectionScene*>(m_component.createScene()));
    scene->setChannel(0);
    scene->initConfigHandlers();
    CBusinessConfig config(0, -1, "FaceDetection");
    config.setGlobalConfig(parse(R"({"Scene": {"Type": "FaceDetection"}})"));
    config.setModuleConfig(parse("[]"));
    config.setRuleConfig(parse(rules));
    scene->updateConfig(config, std::make_shared<Json::Value>(parse(rules)));

    scene->beforeStartSettingInter();
    EXPECT_TRUE(scene->isAttached());
    uint8_t s[256];
    scene->copyStrategy(s);
    EXPECT_EQ(s[1], 2);  // the strategy of "FaceDetection"
    EXPECT_EQ(s[0], 3);  // the product's maximum of cut-out faces
    EXPECT_EQ(s[3], 0);  // snapshots on

    signal->setSnapStrategy("FaceDetection", record(1));
    scene->copyStrategy(s);
    EXPECT_EQ(s[1], 1);
    EXPECT_EQ(s[0], 3);

    scene->deinitInter();
    EXPECT_FALSE(scene->isAttached());
    signal->setSnapStrategy("FaceDetection", record(0));
    scene->copyStrategy(s);
    EXPECT_EQ(s[1], 1);  // no longer followed
}
