// The perimeter pusher on analysers of the resource manager (fake analysis service layer).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/analyser/Analyser.h"
#include "app/analyser/DevAnalyserResourceMgr.h"
#include "app/analyser/test/FakeVideoAnalyser.h"
#include "app/business/normal/NormalConfigSingles.h"
#include "app/business/normal/NormalScene.h"
#include "app/business/normal/test/NormalCamera.h"
#include "app/business/normal/test/NormalTestEnv.h"
#include "app/framework/AnalyserAdapter.h"
#include "app/framework/IntelliComponentManager.h"
#include "shared/base/Guard.h"

using namespace Zorvan::Intelli;
using antest::fakeAnls;
using nltest::parse;

namespace {

const char* const kRules = R"([{"Type": "CrossRegionDetection", "Name": "area", "Id": 1,
    "Enable": true, "Config": {"DetectRegion": [[0, 0], [8191, 0], [8191, 8191]]}}])";

class Normal_Pusher : public nltest::NormalTest {
protected:
    void SetUp() override {
        NormalTest::SetUp();
        setProductDefinition(R"({"NormalMulti": [{"LLM": {"Support": true}}, {}]})");
        // Room for a perimeter analyser on each channel.
        for (VideoAnalyseCost& c : fakeAnls().costs)
            if (c.sceneType == 0) c.cost[2] = 40;
        m_component = std::make_shared<CNormalComponent>("Normal");
        m_component->initComponent();
        CIntelliComponentManager::instance()->registerComponent(m_component);
    }
    void TearDown() override {
        for (CAnalyserAdapter* a : m_adapters) {
            a->stop();
            a->release();
        }
        NormalTest::TearDown();
    }
    CAnalyserAdapter* start(unsigned channel, const char* global = R"({"Scene": {}})") {
        auto* adapter = new CAnalyserAdapter(static_cast<int>(channel));
        m_adapters.push_back(adapter);
        adapter->updateConfig(nltest::businessConfig(channel, global, kRules));
        EXPECT_TRUE(adapter->start());
        return adapter;
    }
    static CAnalyser* analyserOf(CAnalyserAdapter* adapter) {
        IAnalyser* a = adapter->getAnalyser();
        if (a != nullptr) adapter->releaseAnalyser(a);
        return static_cast<CAnalyser*>(a);
    }
    static antest::FakeVideoAnalyser* fakeOf(int channel) {
        for (antest::FakeVideoAnalyser* f : fakeAnls().analysers)
            if (!f->released && f->desc.channel == channel) return f;
        return nullptr;
    }
    static uint64_t maskOf(CAnalyser* analyser) {
        uint8_t scene[analyserSceneRecordSize];
        Zorvan::Infra::CGuard guard(*analyser);
        analyser->getScene(scene);
        return CNormalScene::largeModelMaskOf(scene);
    }

    std::shared_ptr<CNormalComponent> m_component;
    std::vector<CAnalyserAdapter*> m_adapters;
};

}  // namespace

TEST_F(Normal_Pusher, aChangedLargeModelWordResetsTheRunningSceneFirst) {
    CAnalyserAdapter* adapter = start(0);
    CAnalyser* analyser = analyserOf(adapter);
    ASSERT_NE(analyser, nullptr);
    antest::FakeVideoAnalyser* fake = fakeOf(0);
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(analyser->getSceneType(), 0);
    EXPECT_EQ(maskOf(analyser), 0u);
    EXPECT_GE(fake->count("setRuleConfig"), 1);

    auto* scene = dynamic_cast<CNormalScene*>(adapter->getScene());
    ASSERT_NE(scene, nullptr);
    auto pusher =
        std::dynamic_pointer_cast<CNormalConfigToSystemSingle>(scene->getConfigToSystemSingle());
    ASSERT_TRUE(pusher);
    scene->fillDetailSceneStruct(parse(R"({"Detail": {"Normal": {"LLM": {"Enable": true}}}})"));

    // The empty scene goes first...
    int pushes = fake->count("setScene");
    pusher->beforeSetScene(0);
    EXPECT_EQ(fake->count("setScene"), pushes + 1);
    EXPECT_EQ(analyser->getSceneType(), analyserNoScene);
    // ... and then the scene itself; with the same word again nothing is reset.
    pusher->setAnalyser(analyser);
    pusher->setSceneToSystem();
    EXPECT_EQ(analyser->getSceneType(), 0);
    EXPECT_EQ(maskOf(analyser), 193u);
    int afterSwitch = fake->count("setScene");
    pusher->setSceneToSystem();
    EXPECT_EQ(fake->count("setScene"), afterSwitch + 1);

    // A running scene of another type is never reset.
    uint8_t other[analyserSceneRecordSize] = {5};
    {
        Zorvan::Infra::CGuard guard(*analyser);
        ASSERT_TRUE(analyser->setScene(other));
    }
    int before = fake->count("setScene");
    pusher->beforeSetScene(0);
    EXPECT_EQ(fake->count("setScene"), before);

    // A refused reset is logged; the scene push still follows.
    uint8_t normal[analyserSceneRecordSize] = {0};
    {
        Zorvan::Infra::CGuard guard(*analyser);
        analyser->setScene(normal);
    }
    fake->setStatus("setScene", -1);
    pusher->beforeSetScene(0);
    fake->setStatus("setScene", 0);
    EXPECT_EQ(analyser->getSceneType(), 0);
}

TEST_F(Normal_Pusher, rulesGoToTheNormalAnalyserOfTheScenesChannel) {
    CAnalyserAdapter* zero = start(0);
    CAnalyserAdapter* one = start(1);
    ASSERT_NE(fakeOf(0), nullptr);
    ASSERT_NE(fakeOf(1), nullptr);
    auto* scene = dynamic_cast<CNormalScene*>(one->getScene());
    ASSERT_NE(scene, nullptr);
    // A pusher that has pushed no scene yet still serves its own channel.
    auto fresh =
        std::dynamic_pointer_cast<CNormalConfigToSystemSingle>(scene->createConfigToSystemSingle());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->getSceneChannel(), 1);
    int rulesZero = fakeOf(0)->count("setRuleConfig"), rulesOne = fakeOf(1)->count("setRuleConfig");
    EXPECT_TRUE(fresh->setRuleToSystem());
    EXPECT_EQ(fakeOf(1)->count("setRuleConfig"), rulesOne + 1);
    EXPECT_EQ(fakeOf(1)->lastU, 1u);  // the scene's one rule
    EXPECT_EQ(fakeOf(0)->count("setRuleConfig"), rulesZero);

    // A refused push is false; without a running analyser the push is false too.
    fakeOf(1)->setStatus("setRuleConfig", -1);
    EXPECT_FALSE(fresh->setRuleToSystem());
    fakeOf(1)->setStatus("setRuleConfig", 0);
    one->stop();
    EXPECT_FALSE(fresh->setRuleToSystem());
    // A scene push with no running analyser of its channel only takes the channel.
    fresh->beforeSetScene(1);
    EXPECT_EQ(fresh->getSceneChannel(), 1);

    // A scene push names the channel that the later rule pushes go to.
    fresh->beforeSetScene(0);
    EXPECT_EQ(fresh->getSceneChannel(), 0);
    rulesZero = fakeOf(0)->count("setRuleConfig");
    EXPECT_TRUE(fresh->setRuleToSystem());
    EXPECT_EQ(fakeOf(0)->count("setRuleConfig"), rulesZero + 1);
    (void)zero;
}
