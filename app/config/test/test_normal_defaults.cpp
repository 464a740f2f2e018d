#include "app/config/AppDefinition.h"
#include "app/config/IntelliConfigTool.h"
#include "app/config/JsonAccess.h"
#include "app/config/NormalDefaultConfig.h"
#include "app/config/test/FakePlatform.h"
#include "platform/path/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace Zorvan::Intelli;
using configtest::FakeConfigMgr;
using configtest::FakeDevInfo;
using configtest::parse;

namespace {

class Config_NormalDefaults : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_root.path() + "/app/pd");
        std::filesystem::create_directories(m_root.path() + "/mnt/appdata");
        m_manager = std::make_shared<FakeConfigMgr>();
        configtest::provide<IExtConfigMgr>(m_manager);
        configtest::provide<IDevInfoMgr>(std::make_shared<FakeDevInfo>(2));
        Zorvan::CIntelliConfigTool::destroyInstance();  // takes this case's component
    }
    void TearDown() override {
        IBusinessLineConfig::setComponentDefaults(nullptr);
        CAppDefinition::destroyInstance();
        Zorvan::CIntelliConfigTool::destroyInstance();
        configtest::provide<IExtConfigMgr>(nullptr);
        configtest::provide<IDevInfoMgr>(nullptr);
    }
    void product(const std::string& text) {
        std::ofstream(m_root.path() + "/app/pd/ProductDefinition") << text;
        CAppDefinition::destroyInstance();
    }
    const FakeConfigMgr::SetCall* lastSet(const std::string& name) const {
        const FakeConfigMgr::SetCall* found = nullptr;
        for (const auto& call : m_manager->setCalls)
            if (call.name == name) found = &call;
        return found;
    }
    kv::test::ScopedCameraRoot m_root;
    std::shared_ptr<FakeConfigMgr> m_manager;
};

}  // namespace

TEST_F(Config_NormalDefaults, duplicateRemovalFollowsTheProduct) {
    struct Case {
        const char* face;      // product definition "FaceAnalysis"
        const char* rules;     // current "VideoAnalyseRule"
        const char* expected;  // channel 0's rules handed back, or null when not handed back
    } cases[] = {
        // Allowed 2, 1: mode 3 becomes 2 and receives the default time section.
        {R"({"DuplicateRemovalSupport": true, "SupportDuplicateByTimeSection": {"Support": true}})",
         R"([[{"Class": "FaceAnalysis", "Config": {"DuplicateRemoval": {"Mode": 3}}}]])",
         R"([{"Class":"FaceAnalysis","Config":{"DuplicateRemoval":{"Mode":2,)"
         R"("TimePeriod":["00:00:00-23:59:00"]}}}])"},
        // Interval only: a face rule without the setting receives mode 1 with 5.
        {R"({"DuplicateRemovalSupport": true})",
         R"([[{"Class": "FaceAnalysis"}, {"Class": "CrossLine"}]])",
         R"([{"Class":"FaceAnalysis","Config":{"DuplicateRemoval":{"Mode":1,"Time":5}}},)"
         R"({"Class":"CrossLine"}])"},
        // Time sections switched off and the interval not hidden: only 1 is allowed, so a mode 2
        // becomes 1 and receives the interval (its time sections stay).
        {R"({"DuplicateRemovalSupport": true, "SupportDuplicateByTimeSection": {"Support": false},
             "HideDuplicateByInterval": false})",
         R"([[{"Class": "FaceAnalysis", "Config": {"DuplicateRemoval": {"Mode": 2,
             "TimePeriod": ["01:00:00-02:00:00"]}}}]])",
         R"([{"Class":"FaceAnalysis","Config":{"DuplicateRemoval":{"Mode":1,"Time":5,)"
         R"("TimePeriod":["01:00:00-02:00:00"]}}}])"},
        // Allowed settings already present: nothing handed back.
        {R"({"DuplicateRemovalSupport": true})",
         R"([[{"Class": "FaceAnalysis", "Config": {"DuplicateRemoval": {"Mode": 1, "Time": 9}}}]])",
         nullptr},
        // Interval hidden, no time sections: no mode to take, the rule stays.
        {R"({"DuplicateRemovalSupport": true, "HideDuplicateByInterval": true})",
         R"([[{"Class": "FaceAnalysis", "Config": {"DuplicateRemoval": {"Mode": 1}}}]])", nullptr},
        // Not supported by the product.
        {R"({"DuplicateRemovalSupport": false})", R"([[{"Class": "FaceAnalysis"}]])", nullptr},
        // Malformed configurations are skipped.
        {R"({"DuplicateRemovalSupport": true})", R"({"not": "array"})", nullptr},
        {R"({"DuplicateRemovalSupport": true})", R"([{"rules": 1}])", nullptr},
        {R"({"DuplicateRemovalSupport": true})", R"([[{"Class": "FaceAnalysis", "Config": 5}]])",
         nullptr},
    };
    for (const Case& c : cases) {
        product(std::string(R"({"FaceAnalysis": )") + c.face + "}");
        m_manager->configs["VideoAnalyseRule"] = parse(c.rules);
        m_manager->setCalls.clear();
        CNormalDefaultConfig config;
        config.dealConfig();
        const FakeConfigMgr::SetCall* set = lastSet("VideoAnalyseRule");
        if (c.expected == nullptr) {
            EXPECT_EQ(set, nullptr) << c.rules;
            continue;
        }
        ASSERT_NE(set, nullptr) << c.rules;
        EXPECT_TRUE(set->defaultValue.isNull());
        EXPECT_EQ(jsonCompact(set->config[0]), c.expected);
    }
}

TEST_F(Config_NormalDefaults, duplicateRemovalUsesTheRegisteredDefault) {
    product(R"({"FaceAnalysis": {"DuplicateRemovalSupport": true}})");
    m_manager->defaults["VideoAnalyseRule"] =
        parse(R"([[{"Class": "FaceAnalysis", "Config": {"DuplicateRemoval": {"Time": 12}}}]])");
    m_manager->configs["VideoAnalyseRule"] =
        parse(R"([[{"Class": "FaceAnalysis"}], [{"Class": "FaceAnalysis"}]])");
    CNormalDefaultConfig config;
    config.dealConfig();
    const FakeConfigMgr::SetCall* set = lastSet("VideoAnalyseRule");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->config[0][0]["Config"]["DuplicateRemoval"]["Time"].asInt(), 12);
    EXPECT_EQ(jsonCompact(set->config[1]), R"([{"Class":"FaceAnalysis"}])");  // channel 1 alone

    // Removal by time section takes the registered default's sections.
    product(R"({"FaceAnalysis": {"DuplicateRemovalSupport": true, "HideDuplicateByInterval": true,
                                 "SupportDuplicateByTimeSection": {"Support": true}}})");
    m_manager->defaults["VideoAnalyseRule"] = parse(
        R"([[{"Class": "FaceAnalysis",
              "Config": {"DuplicateRemoval": {"TimePeriod": ["01:00:00-02:00:00"]}}}]])");
    m_manager->configs["VideoAnalyseRule"] = parse(R"([[{"Class": "FaceAnalysis"}]])");
    config.dealConfig();
    set = lastSet("VideoAnalyseRule");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(jsonCompact(set->config[0][0]["Config"]["DuplicateRemoval"]),
              R"({"Mode":2,"TimePeriod":["01:00:00-02:00:00"]})");
}

TEST_F(Config_NormalDefaults, crowdMapLargeModelSettings) {
    product(R"({"CrowdDistriMapMult": [{"LLM": {"Support": true}}, {"LLM": {"Support": false}}]})");
    m_manager->defaults["VideoAnalyseGlobal"] =
        parse(R"([{"SceneA": {"Detail": {"CrowdDistriMap": {"LLM": {"CrowdSensitivity": 7}}}}}])");
    m_manager->configs["VideoAnalyseGlobal"] = parse(R"([
        {"SceneA": {"Detail": {}}, "SceneB": {"Detail": {"CrowdDistriMap": {"LLM": {"Enable": false}}}},
         "SceneC": {}, "Other": {"Detail": {}}},
        {"SceneA": {"Detail": {}}}])");
    CNormalDefaultConfig config;
    config.dealCrowdDistriMapLLMConfig();
    const FakeConfigMgr::SetCall* set = lastSet("VideoAnalyseGlobal");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(jsonCompact(set->config[0]["SceneA"]["Detail"]["CrowdDistriMap"]["LLM"]),
              R"({"CrowdSensitivity":7,"Enable":true,"PersonPreUmbrella":1.0})");
    EXPECT_EQ(jsonCompact(set->config[0]["SceneB"]),
              R"({"Detail":{"CrowdDistriMap":{"LLM":{"Enable":false}}}})");
    EXPECT_EQ(jsonCompact(set->config[0]["SceneC"]), "{}");
    EXPECT_EQ(jsonCompact(set->config[0]["Other"]), R"({"Detail":{}})");
    EXPECT_EQ(jsonCompact(set->config[1]), R"({"SceneA":{"Detail":{}}})");

    // Each member comes from the registered template when it has it.
    m_manager->defaults["VideoAnalyseGlobal"] = parse(
        R"([{"SceneA": {"Detail": {"CrowdDistriMap": {"LLM": {"Enable": false,
                                                              "PersonPreUmbrella": 0.5}}}}}])");
    m_manager->configs["VideoAnalyseGlobal"] = parse(R"([{"SceneA": {"Detail": {}}}])");
    config.dealCrowdDistriMapLLMConfig();
    set = lastSet("VideoAnalyseGlobal");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(jsonCompact(set->config[0]["SceneA"]["Detail"]["CrowdDistriMap"]["LLM"]),
              R"({"CrowdSensitivity":5,"Enable":false,"PersonPreUmbrella":0.5})");

    // Scenes that all hold the settings already: nothing is handed back.
    const size_t calls = m_manager->setCalls.size();
    m_manager->configs["VideoAnalyseGlobal"] =
        parse(R"([{"SceneA": {"Detail": {"CrowdDistriMap": {"LLM": {}}}}}])");
    config.dealCrowdDistriMapLLMConfig();
    EXPECT_EQ(m_manager->setCalls.size(), calls);
}

TEST_F(Config_NormalDefaults, objectDetectSnapshotDefault) {
    product(R"({"VideoAnalyse": {"SupportedScene": ["Normal", "ObjectDetect"]},
        "ObjectDetect": [{"VehicleDetect": {"FeatureList": ["Text", "Category", "BrandYear"]},
                          "HumanTrait": {"HumanFeatureList": []}}]})");
    CNormalDefaultConfig config;
    ASSERT_TRUE(config.load());
    ASSERT_FALSE(m_manager->setCalls.empty());
    EXPECT_EQ(m_manager->setCalls[0].name, "ObjectDetectSnapshot");
    const Json::Value& def = m_manager->setCalls[0].defaultValue;
    ASSERT_EQ(def.size(), 2u);  // one element per video channel
    const Json::Value& vehicle = def[0]["VehicleOSD"];
    EXPECT_EQ(vehicle["OSDOrder"].asString(), "%61%09%71");  // table order, not list order
    EXPECT_EQ(vehicle["OSDCustomizeSort"][0]["Element"].size(), 3u);
    EXPECT_TRUE(vehicle["OSDBlackRegion"]["OSDIsAppend"].isString());  // a text, unlike the others
    EXPECT_EQ(vehicle["OSDBlackRegion"]["OSDIsAppend"].asString(), "true");
    EXPECT_TRUE(def[0]["NonMotorOSD"]["OSDBlackRegion"]["OSDIsAppend"].isBool());
    const Json::Value& human = def[0]["HumanTraitOSD"];
    EXPECT_TRUE(human["OSDCustomizeSort"][0]["Element"].isArray());
    EXPECT_EQ(human["OSDCustomizeSort"][0]["Element"].size(), 0u);
    EXPECT_EQ(human["OSDOrder"].asString(), "");
    EXPECT_EQ(human["Seperater"].asString(), " ");
    EXPECT_EQ(def[1]["VehicleOSD"]["OSDCustomizeSort"][0]["Element"].size(), 0u);
    EXPECT_EQ(def[0]["SnapTypeEnable"][0].asString(), "VehicleBody");
    EXPECT_EQ(m_manager->setCalls.size(), 11u);
}

// The components' hook runs after the object-detect default is in place and before registration:
// what it adds is registered, in the order it leaves the list.
TEST_F(Config_NormalDefaults, componentsAddTheirDefaultsBeforeRegistration) {
    product(R"({"VideoAnalyse": {"SupportedScene": ["ObjectDetect"]}})");
    std::vector<std::string> seen;
    IBusinessLineConfig::setComponentDefaults(
        [&seen](std::vector<std::string>& names, IBusinessLineConfig::TemplateMap& templates) {
            seen = names;
            EXPECT_EQ(templates.count("ObjectDetectSnapshot"), 1u);
            names.push_back("ComponentOwn");
            templates["ComponentOwn"] = std::make_shared<Json::Value>(parse(R"([{"A": 1}])"));
        });
    CNormalDefaultConfig config;
    ASSERT_TRUE(config.load());
    ASSERT_EQ(seen.size(), 11u);
    EXPECT_EQ(seen.front(), "ObjectDetectSnapshot");
    EXPECT_EQ(seen.back(), "MasterSlaveGlobal");
    ASSERT_EQ(m_manager->setCalls.size(), 12u);
    EXPECT_EQ(m_manager->setCalls.back().name, "ComponentOwn");
    EXPECT_EQ(jsonCompact(m_manager->setCalls.back().defaultValue), R"([{"A":1}])");
}

TEST_F(Config_NormalDefaults, supportedScenes) {
    struct Case {
        const char* pd;
        const char* scenes;
    } cases[] = {
        {R"({"VideoAnalyse": {"SupportedScene": ["Normal"]},
            "MultiVideoAnalyse": {"VideoAnalyse": [{"SupportedScene": ["ObjectDetect"]}]}})",
         R"(["Normal"])"},
        {R"({"MultiVideoAnalyse": {"VideoAnalyse": [{"SupportedScene": ["B", "A"]},
            {"SupportedScene": ["A", 3]}, 7]}})",
         R"(["A","B"])"},
        {R"({"VideoAnalyse": {"SupportedScene": "Normal"}})", "[]"},
    };
    for (const Case& c : cases) {
        product(c.pd);
        CNormalDefaultConfig config;
        Json::Value out(Json::arrayValue);
        config.getSupportedScenes(out);
        EXPECT_EQ(jsonCompact(out), c.scenes) << c.pd;
    }
}
