#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/analyser/Analyser.h"
#include "app/analyser/DevAnalyserResourceMgr.h"
#include "app/analyser/test/AnalyserTestEnv.h"
#include "app/analyser/test/FakeVideoAnalyser.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/framework/AnalyserAdapter.h"
#include "app/framework/IntelliComponent.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/IntelliRule.h"
#include "app/framework/IntelliScene.h"
#include "app/framework/RuleManager.h"
#include "platform/components/PlatformInterfaces.h"

using namespace Zorvan::Intelli;
using antest::fakeAnls;
using antest::parse;

namespace {

class AdapterScene : public IIntelliScene {
public:
    using IIntelliScene::IIntelliScene;
    bool fillDetailSceneStruct(const Json::Value&) override { return true; }
};

// A business line whose scenes are real scene bases; it accepts cross-line rules.
class AdapterComponent : public IIntelliComponent {
public:
    AdapterComponent(const std::string& name, bool startNoRule, bool rulesNotShared)
        : m_startNoRule(startNoRule), m_rulesNotShared(rulesNotShared) {
        m_name = name;
    }
    IIntelliScene* createScene() override {
        ++created;
        return new AdapterScene(this);
    }
    void destroyScene(IIntelliScene* scene) override {
        if (scene != nullptr) ++destroyed;
        delete scene;
    }
    std::string getSceneTypeName() override { return m_name; }
    void initSceneCapSetting(CSceneCapSetting& cap) override {
        if (m_startNoRule) cap.set(3, true);
        if (m_rulesNotShared) cap.set(6, true);
    }
    void initInternal() override {
        registerRule(getAlgRuleTypeByName("CrossLineDetection"), CRuleCapSetting(), nullptr);
    }
    int created = 0;
    int destroyed = 0;

private:
    bool m_startNoRule;
    bool m_rulesNotShared;
};

AdapterComponent& component(const char* name, bool startNoRule, bool rulesNotShared = false) {
    static std::map<std::string, std::shared_ptr<AdapterComponent>>* components =
        new std::map<std::string, std::shared_ptr<AdapterComponent>>;
    std::shared_ptr<AdapterComponent>& c = (*components)[name];
    if (!c) {
        c = std::make_shared<AdapterComponent>(name, startNoRule, rulesNotShared);
        c->initComponent();
        CIntelliComponentManager::instance()->registerComponent(c);
    }
    return *c;
}

class Broker : public Zorvan::AppIntelli::IIntelliSceneBroker {
public:
    void reportConfig(const Json::Value&) override {}
    void reportRules(const Json::Value& r) override { rules.push_back(r); }
    void reportModules(const Json::Value& m) override { modules.push_back(m); }
    void reportRefusal(const std::string& why) override { refusals.push_back(why); }
    std::vector<Json::Value> rules, modules;
    std::vector<std::string> refusals;
};

// The cross-line rule of these scenes: it takes a "DetectLine" of grid points, as the real one.
class LineRule : public IIntelliRule {
public:
    static IIntelliRule* create() { return new LineRule; }
    int getAlgRuleType() override { return getAlgRuleTypeByName("CrossLineDetection"); }
    bool fillDetailRuleStruct(const Json::Value& rule, VideoAnalyseRuleConfig&) override {
        return checkGridPoints(jsonMember(jsonMember(rule, "Config"), "DetectLine"), "DetectLine",
                               m_refusal);
    }
};

CBusinessConfig config(const char* scene, const char* rules, int channel = 0) {
    CBusinessConfig c(channel, -1, scene);
    c.setGlobalConfig(parse(std::string(R"({"Scene": {"Type": ")") + scene + R"("}})"));
    c.setModuleConfig(parse(R"([{"DetectRegion": [[0, 0], [8191, 0], [8191, 8191]],
                                 "Type": "Human", "Sensitivity": 5}])"));
    c.setRuleConfig(parse(rules));
    return c;
}

const char* const kLine = R"([{"Type": "CrossLineDetection", "Name": "line", "Id": 1,
                                "Enable": true}])";

class AdapterTest : public antest::AnalyserTest {
protected:
    void SetUp() override {
        AnalyserTest::SetUp();
        fakeAnls().reset();
        CDevAnalyserResourceMgr::destroyInstance();
        component("Normal", false);
        component("FaceDetection", false);
        component("ObjectDetect", true);    // starts without rules
        component("Traffic", false, true);  // its applied rules are not shared
        CRuleManager::instance()->regRule("CrossLineDetection", &LineRule::create, nullptr,
                                          nullptr);
        adapter = new CAnalyserAdapter(0);
        adapter->setSceneBroker(&broker);
    }
    void TearDown() override {
        adapter->stop();
        adapter->release();
        CDevAnalyserResourceMgr::instance()->stop();
        CDevAnalyserResourceMgr::destroyInstance();
        AnalyserTest::TearDown();
    }
    CDevAnalyserResourceMgr& resources() { return *CDevAnalyserResourceMgr::instance(); }
    CAnalyser* held() {
        IAnalyser* a = adapter->getAnalyser();
        if (a != nullptr) adapter->releaseAnalyser(a);
        return static_cast<CAnalyser*>(a);
    }

    CAnalyserAdapter* adapter = nullptr;
    Broker broker;
};

}  // namespace

TEST_F(AdapterTest, startTwiceAndStopStartKeepTheAnalyser) {
    adapter->updateConfig(config("Normal", kLine));
    EXPECT_EQ(resources().runningCount(), 0u);  // not started: the configuration is only kept
    ASSERT_TRUE(adapter->start());
    CAnalyser* analyser = held();
    ASSERT_NE(analyser, nullptr);
    EXPECT_TRUE(analyser->isRunning());
    EXPECT_GE(fakeAnls().last()->count("start"), 1);
    uint32_t version = adapter->getResourceVersion();
    EXPECT_NE(version, noResourceVersion);

    // A second start changes nothing.
    size_t created = fakeAnls().created();
    EXPECT_TRUE(adapter->start());
    EXPECT_EQ(held(), analyser);
    EXPECT_EQ(fakeAnls().created(), created);

    // Stop gives the analyser back, kept; the next start gets it again under the same version.
    EXPECT_TRUE(adapter->stop());
    EXPECT_EQ(held(), nullptr);
    EXPECT_FALSE(analyser->isRunning());
    EXPECT_EQ(resources().keepingCount(), 1u);
    ASSERT_TRUE(adapter->start());
    EXPECT_EQ(held(), analyser);
    EXPECT_EQ(adapter->getResourceVersion(), version);
    EXPECT_EQ(resources().keepingCount(), 0u);
    EXPECT_TRUE(adapter->unsafeStop());

    // After a stop a new configuration is only kept again: no analyser is taken.
    EXPECT_TRUE(adapter->stop());
    const char* two = R"([{"Type": "CrossLineDetection", "Name": "two", "Id": 1}])";
    adapter->updateConfig(config("Normal", two));
    EXPECT_EQ(held(), nullptr);
    EXPECT_EQ(resources().runningCount(), 0u);
    EXPECT_EQ(resources().keepingCount(), 1u);
}

TEST_F(AdapterTest, configurationChangesRebuildTheScene) {
    AdapterComponent& normal = component("Normal", false);
    adapter->updateConfig(config("Normal", kLine));
    ASSERT_TRUE(adapter->start());
    CAnalyser* analyser = held();
    IIntelliScene* scene = adapter->getScene();
    int createdBefore = normal.created;

    // An equal configuration does nothing.
    adapter->updateConfig(config("Normal", kLine));
    EXPECT_EQ(adapter->getScene(), scene);
    EXPECT_EQ(normal.created, createdBefore);

    // Another configuration of the same scene type: a new scene on the same analyser, which is
    // not given back (its resource version stays).
    const uint32_t sameTypeVersion = adapter->getResourceVersion();
    const char* two = R"([{"Type": "CrossLineDetection", "Name": "two", "Id": 1}])";
    adapter->updateConfig(config("Normal", two));
    EXPECT_EQ(normal.created, createdBefore + 1);
    EXPECT_EQ(held(), analyser);
    EXPECT_EQ(adapter->getResourceVersion(), sameTypeVersion);
    EXPECT_TRUE(analyser->isRunning());
    ASSERT_FALSE(broker.rules.empty());
    ASSERT_FALSE(broker.modules.empty());
    const Json::Value& modules = broker.modules.back();
    EXPECT_EQ(modules["VideoAnalyseModule"][0]["Type"].asString(), "Human");
    EXPECT_TRUE(modules["VideoAnalyseModule"][0]["ExcludeRegion"].isNull());
    EXPECT_FALSE(modules.isMember("Lanes"));  // no road-line display in this product

    // Another scene type: the analyser goes back, not kept, under a new version.
    uint32_t version = adapter->getResourceVersion();
    adapter->updateConfig(config("FaceDetection", kLine));
    EXPECT_NE(adapter->getResourceVersion(), version);
    EXPECT_NE(held(), nullptr);
    EXPECT_EQ(resources().keepingCount(), 0u);
    EXPECT_EQ(resources().runningCount(), 1u);

    adapter->notifyVideoAnalyseModule(false);
    EXPECT_TRUE(broker.modules.back()["VideoAnalyseModule"].isNull());

    // Without modules the report carries no module list.
    CBusinessConfig bare = config("FaceDetection", kLine);
    bare.setModuleConfig(parse("[]"));
    adapter->updateConfig(bare);
    ASSERT_TRUE(broker.modules.back().isObject());
    EXPECT_FALSE(broker.modules.back().isMember("VideoAnalyseModule"));
}

TEST_F(AdapterTest, invalidConfigurationsAndStartingWithoutRules) {
    // Rules that are an object or a number, not an array: invalid.
    for (const char* rules : {R"({"Type": "CrossLineDetection"})", "5"}) {
        SCOPED_TRACE(rules);
        adapter->updateConfig(config("Normal", rules));
        EXPECT_FALSE(adapter->start());
        EXPECT_TRUE(adapter->isStarted());
        EXPECT_EQ(held(), nullptr);
    }
    // A scene type no business line provides.
    adapter->updateConfig(config("Gate", kLine));
    EXPECT_FALSE(adapter->start());
    EXPECT_TRUE(adapter->canStart());  // no scene yet
    adapter->stop();

    // No rules for a scene that needs them: the start fails after the scene was made.
    CAnalyserAdapter* bare = new CAnalyserAdapter(1);
    bare->updateConfig(config("Normal", "null", 1));
    EXPECT_FALSE(bare->start());
    EXPECT_NE(bare->getScene(), nullptr);
    EXPECT_FALSE(bare->canStart());
    bare->stop();
    bare->release();

    // A scene with capability 3 starts without rules.
    CAnalyserAdapter* free = new CAnalyserAdapter(2);
    free->updateConfig(config("ObjectDetect", "null", 2));
    EXPECT_TRUE(free->start());
    EXPECT_TRUE(free->canStart());
    free->stop();
    free->release();
}

// Two cross-line rules, "line" and "two", both drawn.
const char* const kTwoLines = R"([
    {"Type": "CrossLineDetection", "Name": "line", "Id": 1, "Enable": true,
     "Config": {"DetectLine": [[10, 20], [800, 20]]}},
    {"Type": "CrossLineDetection", "Name": "two", "Id": 2, "Enable": true,
     "Config": {"DetectLine": [[10, 40], [800, 40]]}}])";

// The names of the rules the analysis runs with.
std::vector<std::string> ruleNames(const Json::Value& rules) {
    std::vector<std::string> names;
    for (const Json::Value& rule : rules) names.push_back(jsonText(jsonMember(rule, "Name")));
    return names;
}

// A rule whose point list is longer than the rules can take would run with no geometry: that rule
// is refused, with a line that names it and the count, and left out; the other rule starts.
TEST_F(AdapterTest, aRuleWithMorePointsThanTheRulesTakeIsLeftOut) {
    Json::Value rules = parse(kTwoLines);
    Json::Value& line = rules[0]["Config"]["DetectLine"];
    for (int i = 0; i < 10000; ++i) {
        Json::Value p(Json::arrayValue);
        p.append(i % 8192);
        p.append(4000);
        line.append(p);
    }
    CBusinessConfig c = config("Normal", "null");
    c.setRuleConfig(rules);
    testing::internal::CaptureStdout();
    adapter->updateConfig(c);
    EXPECT_TRUE(adapter->start());
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string why =
        "channel 0 rule \"line\" (CrossLineDetection): DetectLine has 10002 points, more than "
        "1024: the rule is refused and left out of the analysis";
    EXPECT_NE(out.find("apperror " + why), std::string::npos) << out;
    EXPECT_EQ(broker.refusals, std::vector<std::string>{why});
    EXPECT_NE(held(), nullptr);
    EXPECT_EQ(ruleNames(adapter->getAppliedRules()), std::vector<std::string>{"two"});
    ASSERT_NE(adapter->getScene(), nullptr);
    EXPECT_EQ(adapter->getScene()->m_rules.size(), 1u);
    // The same rule with a line the rules take is analysed with the other.
    line.resize(2);
    c.setRuleConfig(rules);
    adapter->updateConfig(c);
    EXPECT_EQ(broker.refusals.size(), 1u);
    EXPECT_EQ(ruleNames(adapter->getAppliedRules()), (std::vector<std::string>{"line", "two"}));
}

// A configuration change with a rule value the rule cannot take (a point off the grid, a point
// list longer than the rules hold) is reported to the broker with why, as the platform hears of
// an accepted one; that rule is left out and the other one goes on being analysed. A scene value
// the scene cannot take refuses the whole configuration: nothing is analysed until a change it
// takes comes, which is reported as accepted.
TEST_F(AdapterTest, aRefusedConfigurationChangeIsReportedToTheBrokerWithWhy) {
    adapter->updateConfig(config("Normal", kTwoLines));
    ASSERT_TRUE(adapter->start());
    EXPECT_TRUE(broker.refusals.empty());
    Json::Value rules = parse(kTwoLines);
    rules[0]["Config"]["DetectLine"] = parse(R"([[100, 100], [1e308, -1e308]])");
    CBusinessConfig c = config("Normal", "null");
    c.setRuleConfig(rules);
    size_t reported = broker.rules.size();
    testing::internal::CaptureStdout();
    adapter->updateConfig(c);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(broker.refusals.size(), 1u) << out;
    const std::string why = broker.refusals[0];
    EXPECT_EQ(why,
              "channel 0 rule \"line\" (CrossLineDetection): DetectLine[1] is [1e+308,-1e+308], "
              "not a point [x, y] of the 0..8191 grid: the rule is refused and left out of the "
              "analysis");
    EXPECT_NE(out.find(why), std::string::npos) << out;
    ASSERT_NE(adapter->getScene(), nullptr);
    EXPECT_NE(held(), nullptr);
    ASSERT_EQ(broker.rules.size(), reported + 1);
    EXPECT_EQ(ruleNames(broker.rules.back()), std::vector<std::string>{"two"});

    for (int i = 0; i < 1100; ++i) rules[0]["Config"]["DetectLine"][i] = parse("[10, 20]");
    c.setRuleConfig(rules);
    testing::internal::CaptureStdout();
    adapter->updateConfig(c);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(broker.refusals.size(), 2u);
    EXPECT_NE(broker.refusals[1].find("DetectLine has 1100 points, more than 1024"),
              std::string::npos)
        << broker.refusals[1];
    EXPECT_EQ(ruleNames(broker.rules.back()), std::vector<std::string>{"two"});

    // A module value is the scene's own: the whole configuration is refused, rules and all.
    CBusinessConfig module = config("Normal", kTwoLines);
    module.setModuleConfig(parse(R"([{"Type": "Human", "Sensitivity": "NaN"}])"));
    reported = broker.rules.size();
    testing::internal::CaptureStdout();
    adapter->updateConfig(module);
    out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(broker.refusals.size(), 3u) << out;
    EXPECT_EQ(broker.refusals[2],
              "channel 0 Module[0] (): Sensitivity is \"NaN\", not an integer from 0 to 255: the "
              "configuration is refused");
    EXPECT_EQ(adapter->getScene(), nullptr);
    EXPECT_EQ(broker.rules.size(), reported);

    rules[0]["Config"]["DetectLine"] = parse(R"([[100, 100], [8000, 8000]])");
    c.setRuleConfig(rules);
    adapter->updateConfig(c);
    EXPECT_EQ(broker.refusals.size(), 3u);
    EXPECT_EQ(broker.rules.size(), reported + 1);
    EXPECT_EQ(ruleNames(broker.rules.back()), (std::vector<std::string>{"line", "two"}));
    EXPECT_NE(adapter->getScene(), nullptr);
    EXPECT_NE(held(), nullptr);
}

// A holder differs from another as soon as one identity field or one part differs; member order
// inside an object does not count, and the preset id comes from an integer "PtzPresetId" only.
// The stops report what the service layer answers; the scene runs on the adapter's channel and
// shares its applied rules unless its capability 6 says they are its own.
TEST_F(AdapterTest, stopsReportTheServiceLayerAndTheSceneTakesTheChannel) {
    EXPECT_FALSE(adapter->unsafeStop());  // no analyser yet
    CAnalyserAdapter* second = new CAnalyserAdapter(2);
    second->updateConfig(config("Normal", kLine, 2));
    ASSERT_TRUE(second->start());
    ASSERT_NE(second->getScene(), nullptr);
    EXPECT_EQ(second->getScene()->getChannel(), 2u);
    EXPECT_EQ(ruleNames(second->getAppliedRules()), std::vector<std::string>{"line"});

    antest::FakeVideoAnalyser* fake = fakeAnls().last();
    const int stops = fake->count("stop");
    EXPECT_TRUE(second->unsafeStop());
    EXPECT_EQ(fake->count("stop"), stops + 1);
    fake->setStatus("stop", -1);
    EXPECT_FALSE(second->unsafeStop());
    EXPECT_FALSE(second->stop());
    EXPECT_TRUE(second->getAppliedRules().isNull());
    second->release();

    adapter->updateConfig(config("Traffic", kLine));
    ASSERT_TRUE(adapter->start());
    EXPECT_TRUE(adapter->getAppliedRules().isNull());
}

TEST(BusinessConfigTest, equalityByIdentityAndEveryPart) {
    const CBusinessConfig base = config("Normal", kLine);
    EXPECT_TRUE(config("Normal", kLine) == base);
    CBusinessConfig reordered(0, -1, "Normal");
    reordered.setGlobalConfig(parse(R"({"Scene": {"Type": "Normal"}})"));
    reordered.setModuleConfig(parse(R"([{"Sensitivity": 5, "Type": "Human",
                                         "DetectRegion": [[0, 0], [8191, 0], [8191, 8191]]}])"));
    reordered.setRuleConfig(parse(kLine));
    EXPECT_TRUE(reordered == base);
    const struct {
        const char* what;
        std::function<void(CBusinessConfig&)> change;
    } cases[] = {
        {"channel", [](CBusinessConfig& c) { c = config("Normal", kLine, 1); }},
        {"preset id",
         [](CBusinessConfig& c) {
             c.setGlobalConfig(parse(R"({"Scene": {"Type": "Normal", "PtzPresetId": 2}})"));
         }},
        {"scene part",
         [](CBusinessConfig& c) {
             c.setGlobalConfig(parse(R"({"Scene": {"Type": "Normal", "Extra": 1}})"));
         }},
        {"module part", [](CBusinessConfig& c) { c.setModuleConfig(parse("[]")); }},
        {"rule part", [](CBusinessConfig& c) { c.setRuleConfig(parse("[]")); }},
    };
    for (const auto& c : cases) {
        CBusinessConfig changed = base;
        c.change(changed);
        EXPECT_FALSE(changed == base) << c.what;
        EXPECT_TRUE(changed != base) << c.what;
    }
    // The preset id alone tells two holders apart.
    CBusinessConfig otherPreset(0, 4, "Normal");
    otherPreset.setGlobalConfig(base.getSceneConfig());
    otherPreset.setModuleConfig(base.getModuleConfig());
    otherPreset.setRuleConfig(base.getRuleConfig());
    EXPECT_FALSE(otherPreset == base);
    // An integer "PtzPresetId" is taken; any other value keeps the preset id.
    for (const auto& row : {std::make_pair(R"("3")", 7), std::make_pair("2.5", 7),
                            std::make_pair("4", 4), std::make_pair("null", 7)}) {
        CBusinessConfig preset(0, 7, "Normal");
        preset.setGlobalConfig(parse(
            std::string(R"({"Scene": {"Type": "Normal", "PtzPresetId": )") + row.first + "}}"));
        EXPECT_EQ(preset.getPresetId(), row.second) << row.first;
    }
    EXPECT_TRUE(CBusinessConfig().getRuleConfig().isNull());
    EXPECT_TRUE(CBusinessConfig().getModuleConfig().isNull());
    EXPECT_TRUE(CBusinessConfig(3, 2, "Normal").getSceneConfig().isNull());
    EXPECT_EQ(CBusinessConfig().getChannel(), -1);
    EXPECT_EQ(CBusinessConfig().getPresetId(), -1);
    EXPECT_EQ(CBusinessConfig().getSceneType(), "");
}

TEST(BusinessConfigTest, sceneTypeNameFromTheGlobalPart) {
    // A string "Scene"."Type" names the business; anything else keeps the name it was built with.
    const struct {
        const char* global;
        const char* name;
    } rows[] = {
        {R"({"Scene": {"Type": "Traffic"}})", "Traffic"},
        {R"({"Scene": {"Type": ""}})", ""},
        {R"({"Scene": {}})", "Normal"},
        {R"({"Scene": {"Type": 5}})", "Normal"},
        {R"({"Scene": "Traffic"})", "Normal"},
        {"{}", "Normal"},
    };
    for (const auto& row : rows) {
        CBusinessConfig c(0, -1, "Normal");
        c.setGlobalConfig(parse(row.global));
        EXPECT_EQ(c.getSceneType(), row.name) << row.global;
        EXPECT_EQ(c.getSceneConfig(), parse(row.global)) << row.global;
    }
    // The name alone tells two holders apart.
    CBusinessConfig normal(0, -1, "Normal"), traffic(0, -1, "Traffic");
    for (CBusinessConfig* c : {&normal, &traffic}) {
        c->setGlobalConfig(parse("{}"));
        c->setModuleConfig(parse("[]"));
        c->setRuleConfig(parse(kLine));
    }
    EXPECT_FALSE(normal == traffic);
    EXPECT_TRUE(normal != traffic);
}

// A product that shows road lines reports the enabled lanes of the first traffic scene of the
// configuration beside the modules; switching the analysis off clears both.
TEST_F(AdapterTest, aRoadLineProductReportsTheEnabledLanesOfTheFirstTrafficScene) {
    antest::writeUnder(m_root.path(), "app/pd/ProductDefinition", R"({"MultiTraffic": [
        {"SupportdisplayRoadLine": "true", "ClassAlias": "Gate"},
        {"SupportdisplayRoadLine": true, "ClassAlias": "Park"},
        {"SupportdisplayRoadLine": true, "ClassAlias": "RoadMonitor"}]})");
    CAppDefinition::destroyInstance();
    CBusinessConfig c = config("Normal", kLine);
    c.setGlobalConfig(parse(R"({
        "AScene": {"Type": "Normal", "Detail": {"Lanes": [{"Id": 9, "Enable": true}]}},
        "Lane": {"Type": "Traffic", "Detail": {"Lanes": [{"Id": 8, "Enable": true}]}},
        "Scene": {"Type": "Traffic", "Detail": {"Lanes": [
            {"Id": 1, "Enable": true}, {"Id": 2, "Enable": false}, {"Id": 3, "Enable": "true"},
            {"Id": 4}, {"Id": 5, "Enable": true}]}},
        "TrafficScene": {"Type": "Traffic", "Detail": {"Lanes": [{"Id": 7, "Enable": true}]}}})"));
    adapter->updateConfig(c);
    adapter->notifyVideoAnalyseModule(true);
    ASSERT_FALSE(broker.modules.empty());
    Json::Value lanes = broker.modules.back()["Lanes"];
    std::vector<int> ids;
    for (const Json::Value& lane : lanes) ids.push_back(lane["Id"].asInt());
    EXPECT_EQ(ids, (std::vector<int>{1, 5})) << lanes;
    EXPECT_EQ(broker.modules.back()["VideoAnalyseModule"][0]["Type"].asString(), "Human");

    adapter->notifyVideoAnalyseModule(false);
    EXPECT_TRUE(broker.modules.back().isMember("Lanes"));
    EXPECT_TRUE(broker.modules.back()["Lanes"].isNull());
    EXPECT_TRUE(broker.modules.back()["VideoAnalyseModule"].isNull());

    // A traffic scene without lanes reports an empty list.
    c.setGlobalConfig(parse(R"({"Scene": {"Type": "Traffic"}})"));
    adapter->updateConfig(c);
    adapter->notifyVideoAnalyseModule(true);
    EXPECT_TRUE(broker.modules.back()["Lanes"].isArray());
    EXPECT_EQ(broker.modules.back()["Lanes"].size(), 0u);
    CAppDefinition::destroyInstance();
}

// A running business whose new configuration is invalid stops its analysis: the analyser it
// keeps no longer delivers to the scene that is gone.
TEST_F(AdapterTest, aChangeToAnInvalidConfigurationStopsTheAnalysis) {
    adapter->updateConfig(config("Normal", kLine));
    ASSERT_TRUE(adapter->start());
    EXPECT_TRUE(adapter->canStart());  // rules present, although the scene needs them
    CAnalyser* analyser = held();
    ASSERT_NE(analyser, nullptr);
    ASSERT_TRUE(analyser->isRunning());
    adapter->updateConfig(config("Normal", R"({"Type": "CrossLineDetection"})"));
    EXPECT_EQ(held(), analyser);
    EXPECT_FALSE(analyser->isRunning());
    EXPECT_EQ(adapter->getScene(), nullptr);
    EXPECT_TRUE(adapter->getAppliedRules().isNull());
}
