// The scene, the configuration updater and the channel's face snapshot strategy signal: the
// strategy of "FaceAnalysis" reaches the scene from its start to its stop and the updater for its
// whole life. The shared configurations live in a process-wide table, so these cases run in a
// binary of their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/analyser/BusinessConfig.h"
#include "app/analyser/test/AnalyserTestEnv.h"
#include "app/business/faceanalysis/FaceAnalysisComponent.h"
#include "app/business/faceanalysis/FaceAnalysisScene.h"
#include "app/config/AppDefinition.h"
#include "app/config/FaceSnapShot.h"
#include "app/config/JsonAccess.h"
#include "app/config/NorShareCfg.h"

using namespace Zorvan::Intelli;
using antest::parse;

namespace {

class FaceAnalysis_Signal : public antest::AnalyserTest {
protected:
    void SetUp() override {
        AnalyserTest::SetUp();
        antest::writeUnder(m_root.path(), "app/pd/ProductDefinition",
                           R"({"FaceDetection": {"MaxCutoutFaceNum": 3}})");
        CAppDefinition::destroyInstance();
        m_component.initComponent();  // registers the creator of "FaceSnapshot"
        initNorShareCfgs();
        startNorShareCfgs();
        m_signal = static_cast<CSnapStrategySignal*>(
            getNorShareCfgInterface("FaceSnapshot", snapStrategySignalId, 0));
    }
    void TearDown() override {
        for (const auto& entry : getNorShareCfgMap())
            if (entry.second) entry.second->stop();
        CAppDefinition::destroyInstance();
        AnalyserTest::TearDown();
    }
    // A record of the given snap policy; a trip line (owned by the signal once set) when asked.
    static FaceSnapStrategy record(uint8_t snapMode, bool line = false, uint8_t direction = 0) {
        FaceSnapStrategy r{};
        r.reserved0 = 7;
        r.reserved3 = 9;
        r.snapMode = snapMode;
        r.direction = direction;
        if (line) {
            r.detectLine = static_cast<AlgPointArray*>(std::calloc(1, sizeof(AlgPointArray)));
            r.detectLine->count = 2;
            r.detectLine->points = static_cast<AlgPoint*>(std::calloc(2, sizeof(AlgPoint)));
            r.detectLine->points[0] = {100, 200};
            r.detectLine->points[1] = {300, 400};
        }
        return r;
    }
    std::unique_ptr<CFaceAnalysisScene> scene() {
        std::unique_ptr<CFaceAnalysisScene> s(new CFaceAnalysisScene(&m_component, false));
        s->setChannel(0);
        s->initConfigHandlers();
        const std::string rules = R"([{"EventHandler": {"SnapshotEnable": true}}])";
        CBusinessConfig config(0, -1, "FaceAnalysis");
        config.setGlobalConfig(parse(R"({"Scene": {"Type": "FaceAnalysis"}})"));
        config.setModuleConfig(parse("[]"));
        config.setRuleConfig(parse(rules));
        s->updateConfig(config, std::make_shared<Json::Value>(parse(rules)));
        return s;
    }
    CFaceAnalysisComponent m_component{"FaceAnalysis"};
    CSnapStrategySignal* m_signal = nullptr;
};

}  // namespace

TEST_F(FaceAnalysis_Signal, sceneFollowsItsOwnStrategyFromStartToStop) {
    ASSERT_NE(m_signal, nullptr);
    m_signal->setSnapStrategy("FaceDetection", record(3));
    m_signal->setSnapStrategy("FaceAnalysis", record(2));
    std::unique_ptr<CFaceAnalysisScene> s = scene();
    s->beforeStartSettingInter();
    uint8_t copy[256];
    s->copyStrategy(copy);
    EXPECT_EQ(copy[1], 2);  // the strategy of "FaceAnalysis", not another line's
    EXPECT_EQ(copy[0], 3);  // the product's maximum of cut-out faces
    EXPECT_EQ(copy[3], 0);  // snapshots on
    m_signal->setSnapStrategy("FaceAnalysis", record(1));
    s->copyStrategy(copy);
    EXPECT_EQ(copy[1], 1);
    s->deinitInter();
    m_signal->setSnapStrategy("FaceAnalysis", record(0));
    s->copyStrategy(copy);
    EXPECT_EQ(copy[1], 1);  // no longer followed
}

TEST_F(FaceAnalysis_Signal, updaterTakesTheTripLineAtOnceAndOnEveryChange) {
    ASSERT_NE(m_signal, nullptr);
    m_signal->setSnapStrategy("FaceDetection", record(1));
    m_signal->setSnapStrategy("FaceAnalysis", record(4, true, 1));
    std::unique_ptr<CFaceAnalysisScene> s = scene();
    Json::Value rules = parse(R"([{"Type": "FaceAnalysis", "Config": {}}])");
    {
        CFaceAnalysisUpdateSingleCfg updater(&m_component, s.get());
        EXPECT_EQ(updater.direction(), 1);
        updater.modifyRuleFrame(rules);
        EXPECT_EQ(rules[0]["Config"]["Direction"].asString(), "RightToLeft");
        EXPECT_EQ(jsonCompact(rules[0]["Config"]["DetectLine"]), "[[800,1600],[2400,3200]]");
        m_signal->setSnapStrategy("FaceAnalysis", record(1));
        EXPECT_EQ(updater.direction(), -1);
        rules = parse(R"([{"Type": "FaceAnalysis", "Config": {"Direction": "Both"}}])");
        updater.modifyRuleFrame(rules);
        EXPECT_FALSE(rules[0]["Config"].isMember("Direction"));
    }
    // The updater is gone: a later change reaches nobody.
    m_signal->setSnapStrategy("FaceAnalysis", record(4, true, 2));
}
