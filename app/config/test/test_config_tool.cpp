#include "app/config/IntelliConfigTool.h"
#include "app/config/JsonAccess.h"
#include "app/config/test/FakePlatform.h"
#include "platform/path/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace Zorvan;
using namespace Zorvan::Intelli;
using configtest::FakeConfigMgr;
using configtest::parse;

namespace {

// The tool takes its component once: every case makes it afresh over its own fake.
class Config_DefaultTool : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_root.path() + "/app/pd");
        std::filesystem::create_directories(m_root.path() + "/mnt/appdata");
        m_manager = std::make_shared<FakeConfigMgr>();
        configtest::provide<IExtConfigMgr>(m_manager);
        CIntelliConfigTool::destroyInstance();
    }
    void TearDown() override {
        CIntelliConfigTool::destroyInstance();
        configtest::provide<IExtConfigMgr>(nullptr);
    }
    std::string lastConfigFile() const { return m_root.path() + "/mnt/appdata/Trovix/lastConfig"; }
    Json::Value lastConfig() const {
        Json::Value v;
        CIntelliConfigTool::readConfigFromFile(lastConfigFile(), nullptr, v);
        return v;
    }
    void writeLast(const std::string& text) {
        std::filesystem::create_directories(m_root.path() + "/mnt/appdata/Trovix");
        std::ofstream(lastConfigFile()) << text;
    }
    kv::test::ScopedCameraRoot m_root;
    std::shared_ptr<FakeConfigMgr> m_manager;
};

}  // namespace

TEST_F(Config_DefaultTool, emptyNameTouchesNothing) {
    Json::Value def = 1;
    EXPECT_FALSE(CIntelliConfigTool::instance()->setDefault("", def, nullptr, false));
    EXPECT_FALSE(CIntelliConfigTool::instance()->setDefault(nullptr, def, nullptr, false));
    EXPECT_TRUE(m_manager->setCalls.empty());
    EXPECT_FALSE(std::filesystem::exists(lastConfigFile()));
}

TEST_F(Config_DefaultTool, firstStartRecordsTheDefault) {
    Json::Value def = parse(R"([{"Enable": true, "Level": 3}])");
    ASSERT_TRUE(
        CIntelliConfigTool::instance()->setDefault("VideoAnalyseGlobal", def, nullptr, false));
    ASSERT_EQ(m_manager->setCalls.size(), 1u);
    EXPECT_EQ(m_manager->setCalls[0].defaultValue, def);
    EXPECT_TRUE(m_manager->setCalls[0].config.isNull());  // no last default: not replaced
    EXPECT_EQ(lastConfig()["VideoAnalyseGlobal"], def);
}

TEST_F(Config_DefaultTool, lastDefaultsFollowTheCameraRootAndMakeTheirFolders) {
    Json::Value def = 1;
    ASSERT_TRUE(CIntelliConfigTool::instance()->setDefault("First", def, nullptr, false));
    EXPECT_EQ(lastConfig()["First"], def);
    {
        // Another root, without "/mnt/appdata": the file lands there, parents made.
        kv::test::ScopedCameraRoot other;
        ASSERT_FALSE(std::filesystem::exists(other.path() + "/mnt/appdata"));
        def = 2;
        ASSERT_TRUE(CIntelliConfigTool::instance()->setDefault("Second", def, nullptr, false));
        Json::Value v;
        ASSERT_TRUE(CIntelliConfigTool::readConfigFromFile(
            other.path() + "/mnt/appdata/Trovix/lastConfig", nullptr, v));
        EXPECT_EQ(v["Second"].asInt(), 2);
        EXPECT_FALSE(v.isMember("First"));
    }
    ::setenv("KESTRAVO_ROOT", m_root.path().c_str(), 1);
    EXPECT_FALSE(lastConfig().isMember("Second"));
}

TEST_F(Config_DefaultTool, customOverrideAndSavedDefaults) {
    std::ofstream(m_root.path() + "/app/pd/CustomConfig")
        << R"({"A": {"Level": 7, "List": [{"x": 9}]}, "B": [], /* comment */ "C": 5})";
    writeLast(R"({"Other": 1})");
    CIntelliConfigTool* tool = CIntelliConfigTool::instance();

    Json::Value a = parse(R"({"Level": 3, "Name": "n", "List": [{"x": 1, "y": 2}]})");
    tool->setDefault("A", a, nullptr, false);
    EXPECT_EQ(jsonCompact(a), R"({"Level":7,"List":[{"x":9,"y":2}],"Name":"n"})");
    Json::Value b;  // an empty array over null becomes an empty array
    tool->setDefault("B", b, nullptr, false);
    EXPECT_TRUE(b.isArray());
    Json::Value b2 = 4;  // over a value it changes nothing
    tool->setDefault("B", b2, nullptr, false);
    EXPECT_EQ(b2.asInt(), 4);

    Json::Value all = lastConfig();
    EXPECT_EQ(all["Other"].asInt(), 1);  // other names stay in the file
    EXPECT_EQ(all["A"], a);

    Json::Value custom;
    ASSERT_TRUE(tool->getCustomConfig("C", custom));
    EXPECT_EQ(custom.asInt(), 5);
    EXPECT_FALSE(tool->getCustomConfig("D", custom));
    EXPECT_EQ(custom.asInt(), 5);  // left as it was
}

TEST_F(Config_DefaultTool, replaceFollowsChangedDefaults) {
    struct Case {
        const char* current;
        const char* last;
        const char* def;
        const char* expectedConfig;  // null: the configuration is not replaced
        bool rewritten;
    } cases[] = {
        // A scalar default that changed does not override the user's value.
        {R"({"On": false})", R"({"On": false})", R"({"On": true})", nullptr, false},
        // A default array that grows: reset to the new default.
        {R"({"L": [1, 2]})", R"({"L": [1, 2]})", R"({"L": [1, 2, 3]})", R"({"L":[1,2,3]})", true},
        // A member missing from the configuration with the same default stays missing ...
        {R"({"A": 1})", R"({"A": 1, "B": 2})", R"({"A": 1, "B": 2})", nullptr, false},
        // ... and comes back when its default changed.
        {R"({"A": 1})", R"({"A": 1, "B": 2})", R"({"A": 1, "B": 3})", R"({"A":1,"B":3})", true},
        // A member new in the default is added.
        {R"({"A": 1})", R"({"A": 1})", R"({"A": 1, "N": "new"})", R"({"A":1,"N":"new"})", true},
        // A user value of another shape than the default array is reset.
        {R"({"L": "text"})", R"({"L": [1]})", R"({"L": [1]})", R"({"L":[1]})", true},
        // ... and so is one of another shape than the default object.
        {R"({"O": 5})", R"({"O": {"k": 1}})", R"({"O": {"k": 1}})", R"({"O":{"k":1}})", true},
        // A default array that shrinks is a changed size too: reset.
        {R"({"L": [1, 2, 3]})", R"({"L": [1, 2, 3]})", R"({"L": [1, 2]})", R"({"L":[1,2]})", true},
        // A default array of another size replaces the user's elements too.
        {R"({"L": [1, 5]})", R"({"L": [1, 2]})", R"({"L": [1, 2, 3]})", R"({"L":[1,2,3]})", true},
        // A member that stays missing is left out of a configuration that is replaced.
        {R"({"A": 1, "L": [1, 2]})", R"({"A": 1, "B": 2, "L": [1, 2]})",
         R"({"A": 1, "B": 2, "L": [1, 2, 3]})", R"({"A":1,"L":[1,2,3]})", true},
        // A member whose default became null is not added.
        {R"({"L": [1, 2]})", R"({"X": 4, "L": [1, 2]})", R"({"X": null, "L": [1, 2, 3]})",
         R"({"L":[1,2,3]})", true},
        // Array elements the user lacks stay missing: the array is not padded.
        {R"({"E": [{"a": 1}], "N": 1})", R"({"E": [{"a": 1}, {"b": 2}], "N": "x"})",
         R"({"E": [{"a": 1}, {"b": 2}], "N": 2})", R"({"E":[{"a":1}],"N":2})", true},
        // An object left without members is removed from its parent.
        {R"({"O": {}, "N": 1})", R"({"O": {"k": 1}, "N": "x"})", R"({"O": {"k": 1}, "N": 2})",
         R"({"N":2})", true},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string name = "Cfg" + std::to_string(index++);
        m_manager->configs[name] = parse(c.current);
        writeLast("{\"" + name + "\": " + c.last + "}");
        Json::Value def = parse(c.def);
        m_manager->setCalls.clear();
        ASSERT_TRUE(CIntelliConfigTool::instance()->setDefault(name.c_str(), def, nullptr, false));
        ASSERT_EQ(m_manager->setCalls.size(), 1u);
        if (c.expectedConfig == nullptr)
            EXPECT_TRUE(m_manager->setCalls[0].config.isNull()) << name;
        else
            EXPECT_EQ(jsonCompact(m_manager->setCalls[0].config), c.expectedConfig) << name;
        EXPECT_EQ(lastConfig()[name], parse(c.rewritten ? c.def : c.last)) << name;
    }
}

// Defaults written in code hold unsigned numbers; the file gives them back signed. The same
// number read back is no changed default and must not reset the user's value.
TEST_F(Config_DefaultTool, anUnsignedDefaultMatchesItsSignedCopyInTheFile) {
    writeLast(R"({"U": {"N": 5}})");
    m_manager->configs["U"] = parse(R"({"N": 7})");
    Json::Value def(Json::objectValue);
    def["N"] = 5u;
    ASSERT_TRUE(CIntelliConfigTool::instance()->setDefault("U", def, nullptr, false));
    ASSERT_EQ(m_manager->setCalls.size(), 1u);
    EXPECT_TRUE(m_manager->setCalls[0].config.isNull());
    EXPECT_EQ(lastConfig()["U"]["N"].asInt(), 5);
}

TEST_F(Config_DefaultTool, layOverThePlatformValue) {
    m_manager->defaults["P"] = parse(R"({"Keep": 1, "Mine": 0})");
    Json::Value def = parse(R"({"Mine": 5})");
    CIntelliConfigTool::instance()->setDefault("P", def, nullptr, true);
    EXPECT_EQ(jsonCompact(def), R"({"Keep":1,"Mine":5})");
}

TEST_F(Config_DefaultTool, ownReplaceProcedure) {
    writeLast(R"({"R": 1})");
    m_manager->configs["R"] = 1;
    int calls = 0;
    CIntelliConfigTool::ReplaceProc proc = [&](Json::Value& current, const Json::Value&,
                                               Json::Value&, bool& defaultChanged, bool& changed) {
        ++calls;
        current = 42;
        changed = true;
        defaultChanged = false;
        return false;  // reported as a failure, the registration goes on
    };
    Json::Value def = 2;
    EXPECT_TRUE(CIntelliConfigTool::instance()->setDefault("R", def, &proc, false));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m_manager->setCalls.back().config.asInt(), 42);
    EXPECT_EQ(lastConfig()["R"].asInt(), 1);  // default not marked changed: file kept

    // A name the file does not hold yet is recorded even when the procedure reports no change,
    // and the user's configuration is not replaced without a known last default.
    m_manager->configs["S"] = 1;
    Json::Value other = 3;
    EXPECT_TRUE(CIntelliConfigTool::instance()->setDefault("S", other, &proc, false));
    EXPECT_TRUE(m_manager->setCalls.back().config.isNull());
    EXPECT_EQ(lastConfig()["S"].asInt(), 3);
}

TEST_F(Config_DefaultTool, brokenFilesFallBack) {
    std::ofstream(m_root.path() + "/app/pd/CustomConfig") << R"({"A": {"Level": )";
    writeLast("not json at all");
    Json::Value def = parse(R"({"Level": 3})");
    EXPECT_TRUE(CIntelliConfigTool::instance()->setDefault("A", def, nullptr, false));
    EXPECT_EQ(def["Level"].asInt(), 3);  // no override
    EXPECT_TRUE(m_manager->setCalls.back().config.isNull());
    EXPECT_EQ(lastConfig()["A"], def);  // the broken file is started again
}

TEST_F(Config_DefaultTool, concurrentNamesAllReachTheFile) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 5; ++i) {
                Json::Value def = t * 10 + i;
                const std::string name = "N" + std::to_string(t) + "_" + std::to_string(i);
                CIntelliConfigTool::instance()->setDefault(name.c_str(), def, nullptr, false);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(lastConfig().size(), 20u);
}

TEST_F(Config_DefaultTool, channelCountFromEncode) {
    EXPECT_EQ(CIntelliConfigTool::instance()->getChannelCount(), 0);
    m_manager->configs["Encode"] = parse("[{}, {}, {}]");
    EXPECT_EQ(CIntelliConfigTool::instance()->getChannelCount(), 3);
}

// A product file that appears after the first registration (a late mount of "./pd") still
// overrides the defaults registered after it: a missing file is looked for again each time.
TEST_F(Config_DefaultTool, aMissingCustomFileIsLookedForAgain) {
    CIntelliConfigTool* tool = CIntelliConfigTool::instance();
    Json::Value before = parse(R"({"Level": 3})");
    tool->setDefault("A", before, nullptr, false);
    EXPECT_EQ(before["Level"].asInt(), 3);

    std::ofstream(m_root.path() + "/app/pd/CustomConfig") << R"({"B": {"Level": 8}})";
    Json::Value after = parse(R"({"Level": 3})");
    tool->setDefault("B", after, nullptr, false);
    EXPECT_EQ(after["Level"].asInt(), 8);
}

// A write that cannot complete answers false and leaves no half-made copy beside the file.
TEST_F(Config_DefaultTool, aFailedWriteLeavesNoTemporaryCopy) {
    const std::string folder = m_root.path() + "/mnt/appdata/occupied";
    std::filesystem::create_directories(folder);  // rename over a folder fails
    EXPECT_FALSE(CIntelliConfigTool::writeConfigFromFile(folder, "A", Json::Value(1)));
    EXPECT_FALSE(std::filesystem::exists(folder + ".tmp"));
    const std::string missing = m_root.path() + "/no/such/folder/lastConfig";  // cannot open
    EXPECT_FALSE(CIntelliConfigTool::writeConfigFromFile(missing, "A", Json::Value(1)));
    EXPECT_FALSE(std::filesystem::exists(missing + ".tmp"));
}
