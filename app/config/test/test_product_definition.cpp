#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/test/FakePlatform.h"
#include "platform/path/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace Zorvan::Intelli;
using configtest::FakePdService;
using configtest::parse;

namespace {

class Config_ProductDefinition : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(m_root.path() + "/app/pd"); }
    void TearDown() override {
        CAppDefinition::destroyInstance();
        configtest::provide<IPdService>(nullptr);
    }
    void write(const char* name, const std::string& text) {
        std::ofstream(m_root.path() + "/app/pd/" + name) << text;
    }
    kv::test::ScopedCameraRoot m_root;
};

}  // namespace

TEST_F(Config_ProductDefinition, readsSupportedRulesPerChannel) {
    struct Case {
        const char* document;
        std::map<unsigned, std::set<std::string>> rules;
    } cases[] = {
        // Multi-channel wins over the top-level "VideoAnalyse".
        {R"({"MultiVideoAnalyse": {"VideoAnalyse": [{"SupportedRules": {"CrossLine": {}}},
             {"SupportedRules": {"Intrusion": {}, "Wander": 1}}]},
            "VideoAnalyse": {"SupportedRules": {"Ignored": {}}}})",
         {{0, {"CrossLine"}}, {1, {"Intrusion", "Wander"}}}},
        // "VideoAnalyse" of the multi-channel item not an array: the single-channel path.
        {R"({"MultiVideoAnalyse": {"VideoAnalyse": {}},
            "VideoAnalyse": {"SupportedRules": {"CrossLine": {}}}})",
         {{0, {"CrossLine"}}}},
        // Missing or empty "SupportedRules" add no entry.
        {R"({"MultiVideoAnalyse": {"VideoAnalyse": [{}, {"SupportedRules": {}}, 7]}})", {}},
        {R"({"VideoAnalyse": {"SupportedRules": [1, 2]}})", {}},
        {R"({"Other": 1})", {}},
        // Truncated, not JSON, not an object: no rules, no crash.
        {R"({"VideoAnalyse": {"SupportedRules": {"Cro)", {}},
        {"\x01\x02 not json", {}},
        {"[1, 2, 3]", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        write("ProductDefinition", c.document);
        CAppDefinition::destroyInstance();
        EXPECT_EQ(CAppDefinition::instance()->getSupportedRules(), c.rules) << c.document;
    }
}

TEST_F(Config_ProductDefinition, getValueIsLiteral) {
    write("ProductDefinition", R"({"FaceAnalysis": {"Support": true}, "Gate": 3})");
    CAppDefinition* pd = CAppDefinition::instance();
    Json::Value out = "unchanged";
    EXPECT_TRUE(pd->getValue("Gate", out));
    EXPECT_EQ(out.asInt(), 3);
    out = "unchanged";
    EXPECT_FALSE(pd->getValue("FaceAnalysis.Support", out));
    EXPECT_FALSE(pd->getValue("Missing", out));
    EXPECT_FALSE(pd->getValue(nullptr, out));
    EXPECT_EQ(out.asString(), "unchanged");
    EXPECT_EQ(CAppDefinition::instance(), pd);
}

TEST_F(Config_ProductDefinition, missingFileAnswersNothing) {
    CAppDefinition* pd = CAppDefinition::instance();
    Json::Value out;
    EXPECT_FALSE(pd->getValue("VideoAnalyse", out));
    EXPECT_TRUE(pd->getSupportedRules().empty());
    EXPECT_FALSE(pd->mergePrivatePD());
    std::string version = "v";
    EXPECT_FALSE(pd->getSoftwareVersion(version));
    // No path, a directory in the file's place, and a text that does not parse.
    Json::Value file;
    EXPECT_FALSE(CAppDefinition::readJsonFile(nullptr, file));
    EXPECT_FALSE(CAppDefinition::readJsonFile((m_root.path() + "/app/pd").c_str(), file));
    write("Broken", "{\"a\": ");
    EXPECT_FALSE(CAppDefinition::readJsonFile((m_root.path() + "/app/pd/Broken").c_str(), file));
    write("Sound", "{\"a\": 1 /* kept comment */}");
    EXPECT_TRUE(CAppDefinition::readJsonFile((m_root.path() + "/app/pd/Sound").c_str(), file));
    EXPECT_EQ(file["a"].asInt(), 1);
}

TEST_F(Config_ProductDefinition, remoteItems) {
    auto service = std::make_shared<FakePdService>();
    configtest::provide<IPdService>(service);
    service->replies["A"] = parse(R"({"Result": false, "PdValue": {"x": 1}})");
    service->replies["B"] = parse(R"({"PdValue": 5})");
    service->replies["C"] = parse(R"({"Result": true})");
    service->replies["D"] = parse(R"({"Result": "yes", "PdValue": [1]})");
    service->replies["E"] = parse("[1]");
    struct Case {
        const char* name;
        bool ok;
        const char* out;
    } cases[] = {{"A", false, "\"unchanged\""}, {"B", true, "5"},
                 {"C", false, "\"unchanged\""}, {"D", true, "[1]"},
                 {"E", false, "\"unchanged\""}, {"Z", false, "\"unchanged\""}};
    CAppDefinition* pd = CAppDefinition::instance();
    for (const Case& c : cases) {
        Json::Value out = "unchanged";
        EXPECT_EQ(pd->getProductDefinitionFromRemote(c.name, out), c.ok) << c.name;
        EXPECT_EQ(jsonCompact(out), c.out) << c.name;
    }
    service->carryOut = false;
    Json::Value out;
    EXPECT_FALSE(pd->getProductDefinitionFromRemote("B", out));

    service->carryOut = true;
    service->version = parse(R"({"SoftwareVersion": {"Version": "2.1.0"}})");
    std::string version;
    EXPECT_TRUE(pd->getSoftwareVersion(version));
    EXPECT_EQ(version, "2.1.0");
    // An answer without the version keeps the text; a refused question answers false.
    service->version = parse(R"({"SoftwareVersion": {"Build": 7}})");
    EXPECT_TRUE(pd->getSoftwareVersion(version));
    EXPECT_EQ(version, "2.1.0");
    service->version = parse(R"({"SoftwareVersion": {"Version": "3.0.0"}})");
    service->carryOut = false;
    EXPECT_FALSE(pd->getSoftwareVersion(version));
    EXPECT_EQ(version, "2.1.0");
}

TEST_F(Config_ProductDefinition, mergesPrivateItems) {
    auto service = std::make_shared<FakePdService>();
    configtest::provide<IPdService>(service);
    service->replies["Device"] = parse(R"({"PdValue": {"Name": "cam", "Caps": {"A": 1}}})");
    // The top-level strategy member is no item: even a platform that answers the name is not asked
    // for it, and the items named after it are still merged.
    service->replies["__DealDimension"] = parse(R"({"PdValue": {"Device": "x"}})");
    service->replies["video"] = parse(R"({"PdValue": {"On": false}})");
    write("PrivatePD", R"({"Device": {"Caps": {"B": 2, "__DealDimension": {"B": "ReplaceForce"}}},
                          "Unknown": {"x": 1}, "__DealDimension": {"Device": "ObjectMerge"},
                          "video": {"On": true}})");
    write("MergedPD", R"({"Ignored": true})");
    CAppDefinition* pd = CAppDefinition::instance();
    EXPECT_TRUE(pd->mergePrivatePD());
    EXPECT_EQ(service->asked, (std::vector<std::string>{"Device", "Unknown", "video"}));
    ASSERT_EQ(service->stored.size(), 2u);  // the unanswered item is dropped
    EXPECT_EQ(jsonCompact(service->stored["Device"]), R"({"Caps":{"A":1,"B":2},"Name":"cam"})");
    EXPECT_EQ(jsonCompact(service->stored["video"]), R"({"On":true})");
    Json::Value out;
    EXPECT_FALSE(pd->getValue("Device", out));  // the merge never reaches the product definition
}

// Without the platform's service every remote question answers false, and the merge asks and
// stores nothing yet still succeeds.
TEST_F(Config_ProductDefinition, withoutThePlatformServiceNothingIsAskedOrStored) {
    configtest::provide<IPdService>(nullptr);
    write("PrivatePD", R"({"Device": {"Name": "cam"}})");
    CAppDefinition* pd = CAppDefinition::instance();
    Json::Value out = "unchanged";
    EXPECT_FALSE(pd->getProductDefinitionFromRemote("Device", out));
    EXPECT_EQ(jsonCompact(out), "\"unchanged\"");
    EXPECT_TRUE(pd->mergePrivatePD());
    std::string version = "v";
    EXPECT_FALSE(pd->getSoftwareVersion(version));
    EXPECT_EQ(version, "v");
}

TEST_F(Config_ProductDefinition, privateItemsNotAnObject) {
    auto service = std::make_shared<FakePdService>();
    configtest::provide<IPdService>(service);
    for (const char* text : {"[{\"Device\": {}}]", "{\"Device\": ", "7"}) {
        write("PrivatePD", text);
        CAppDefinition::destroyInstance();
        EXPECT_FALSE(CAppDefinition::instance()->mergePrivatePD()) << text;
        EXPECT_TRUE(service->stored.empty());
    }
}

TEST_F(Config_ProductDefinition, mergeStrategiesPerItem) {
    struct Case {
        const char* remote;  // the platform's item "Caps"
        const char* privatePd;
        const char* stored;  // what is stored back for "Caps"
    } cases[] = {
        // Default: objects merge, other values replace.
        {R"({"A": 1, "B": {"x": 1}})", R"({"Caps": {"B": {"y": 2}, "C": 3}})",
         R"({"A":1,"B":{"x":1,"y":2},"C":3})"},
        // Arrays: append what is missing.
        {R"({"L": [1, 2]})",
         R"({"Caps": {"L": [2, 3], "__DealDimension": {"L": "ArrayAppendNotExist"}}})",
         R"({"L":[1,2,3]})"},
        // A whole object replaced.
        {R"({"O": {"a": 1, "b": 2}})",
         R"({"Caps": {"O": {"c": 3}, "__DealDimension": {"O": "ObjectReplaceForce"}}})",
         R"({"O":{"c":3}})"},
        // Only where the platform has nothing.
        {R"({"A": 1, "B": null})",
         R"({"Caps": {"A": 5, "B": 6, "__DealDimension": {"*": "ReplaceEmpty"}}})",
         R"({"A":1,"B":6})"},
        // A strategy at the top level is no item's: it is dropped before the merge.
        {R"({"A": 1})", R"({"Caps": {"C": 3}, "__DealDimension": {"Caps": "ObjectReplaceForce"}})",
         R"({"A":1,"C":3})"},
    };
    auto service = std::make_shared<FakePdService>();
    configtest::provide<IPdService>(service);
    for (const Case& c : cases) {
        service->replies["Caps"] = parse((std::string(R"({"PdValue": )") + c.remote + "}").c_str());
        service->stored.clear();
        write("PrivatePD", c.privatePd);
        CAppDefinition::destroyInstance();
        ASSERT_TRUE(CAppDefinition::instance()->mergePrivatePD()) << c.privatePd;
        EXPECT_EQ(jsonCompact(service->stored["Caps"]), c.stored) << c.privatePd;
    }
}
