#include "app/config/BusinessLineConfig.h"
#include "app/config/ExtConfigAccess.h"
#include "app/config/IntelliConfigTool.h"
#include "app/config/JsonAccess.h"
#include "app/config/NorShareCfg.h"
#include "app/config/ObjectDetectSnapshot.h"
#include "app/config/PlatformComponents.h"
#include "app/config/test/FakePlatform.h"
#include "platform/path/TestRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

using namespace Zorvan::Intelli;
using configtest::FakeConfigMgr;
using configtest::parse;

namespace {

std::shared_ptr<TranslateRule> rule(const char* name, const char* prefix, const char* suffix,
                                    bool part) {
    return std::make_shared<TranslateRule>(TranslateRule{name, prefix, suffix, part});
}

class Config_BusinessLine : public ::testing::Test {
protected:
    void SetUp() override {
        m_manager = std::make_shared<FakeConfigMgr>();
        configtest::provide<IExtConfigMgr>(m_manager);
        std::filesystem::create_directories(m_root.path() + "/mnt/appdata");
        Zorvan::CIntelliConfigTool::destroyInstance();  // takes this case's component
    }
    void TearDown() override {
        IBusinessLineConfig::setTranslator(nullptr);  // the hooks as a fresh process has them
        IBusinessLineConfig::setTemplateSource(nullptr);
        Zorvan::CIntelliConfigTool::destroyInstance();
        configtest::provide<IExtConfigMgr>(nullptr);
    }
    kv::test::ScopedCameraRoot m_root;
    std::shared_ptr<FakeConfigMgr> m_manager;
};

}  // namespace

// A configuration the platform does not hold answers false and a null document, so that callers
// keep their own defaults; one it holds comes back whole.
TEST(Config_CurrentConfig, absentNamesAnswerFalseWithANullDocument) {
    auto manager = std::make_shared<FakeConfigMgr>();
    manager->configs["Encode"] = parse(R"([{"Fps": 25}, {"Fps": 12}])");
    Json::Value out = parse(R"({"left": "over"})");
    EXPECT_FALSE(currentConfig(*manager, "Language", out));
    EXPECT_TRUE(out.isNull());
    EXPECT_TRUE(currentConfig(*manager, "Encode", out));
    EXPECT_EQ(out, parse(R"([{"Fps": 25}, {"Fps": 12}])"));
}

// A platform that answers false is taken at its word, even when it filled the document in: the
// callers see no configuration and keep their own defaults.
TEST(Config_CurrentConfig, aRefusedGetIsNoConfigurationWhateverCameWithIt) {
    struct Refusing : FakeConfigMgr {
        bool get(const char*, std::shared_ptr<Json::Value>& config) override {
            config = std::make_shared<Json::Value>(parse(R"({"Fps": 9})"));
            return false;
        }
    };
    auto refusing = std::make_shared<Refusing>();
    configtest::provide<IExtConfigMgr>(refusing);
    const auto manager = Zorvan::AppIntelli::getExtConfigMgr();
    ASSERT_TRUE(manager);
    EXPECT_EQ(Zorvan::AppIntelli::getCurrentConfig(manager, "Encode"), nullptr);

    auto holding = std::make_shared<FakeConfigMgr>();
    holding->configs["Encode"] = parse(R"({"Fps": 25})");
    configtest::provide<IExtConfigMgr>(holding);
    const auto value =
        Zorvan::AppIntelli::getCurrentConfig(Zorvan::AppIntelli::getExtConfigMgr(), "Encode");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ((*value)["Fps"].asInt(), 25);
    configtest::provide<IExtConfigMgr>(nullptr);
}

TEST_F(Config_BusinessLine, registersNamesTemplatesAndTranslations) {
    IBusinessLineConfig::setTranslator(
        [](const std::string& text) { return text == "&Title" ? std::string("Titre") : text; });
    IBusinessLineConfig::setTemplateSource([](const std::string& name, Json::Value& out) {
        if (name == "TplB") out = parse(R"({"Title": "&Title"})");
    });
    IBusinessLineConfig config;
    IBusinessLineConfig::TemplateMap templates;
    templates["A"] = std::make_shared<Json::Value>(parse(R"({"x": 1})"));
    templates["T"] = std::make_shared<Json::Value>(parse(R"({"Title": "&Title"})"));
    IBusinessLineConfig::TranslatedMap translated;
    translated["T"] = {"unused", {rule("Title", "<", ">", false)}};
    translated["B"] = {"TplB", {rule("Title", "", "", false)}};
    EXPECT_TRUE(config.setDefault({"A", "Missing"}, translated, templates, false));
    ASSERT_EQ(m_manager->setCalls.size(), 4u);
    EXPECT_EQ(m_manager->setCalls[0].name, "A");
    EXPECT_EQ(jsonCompact(m_manager->setCalls[0].defaultValue), R"({"x":1})");
    EXPECT_EQ(m_manager->setCalls[1].name, "Missing");
    EXPECT_TRUE(m_manager->setCalls[1].defaultValue.isNull());
    EXPECT_EQ(m_manager->setCalls[2].name, "B");  // translated map in key order
    EXPECT_EQ(jsonCompact(m_manager->setCalls[2].defaultValue), R"({"Title":"Titre"})");
    EXPECT_EQ(jsonCompact(m_manager->setCalls[3].defaultValue), R"({"Title":"<Titre>"})");
}

// The lay-over flag goes with the plain names only: their defaults lie over the platform's own
// values, while the translated ones are registered as made.
TEST_F(Config_BusinessLine, layOverOnlyForPlainNames) {
    m_manager->defaults["A"] = parse(R"({"p": 5})");
    m_manager->defaults["T"] = parse(R"({"p": 5})");
    IBusinessLineConfig config;
    IBusinessLineConfig::TemplateMap templates;
    templates["A"] = std::make_shared<Json::Value>(parse(R"({"x": 1})"));
    templates["T"] = std::make_shared<Json::Value>(parse(R"({"Title": "t"})"));
    IBusinessLineConfig::TranslatedMap translated;
    translated["T"] = {"unused", {}};
    EXPECT_TRUE(config.setDefault({"A"}, translated, templates, true));
    ASSERT_EQ(m_manager->setCalls.size(), 2u);
    EXPECT_EQ(m_manager->setCalls[0].name, "A");
    EXPECT_EQ(jsonCompact(m_manager->setCalls[0].defaultValue), R"({"p":5,"x":1})");
    EXPECT_EQ(m_manager->setCalls[1].name, "T");
    EXPECT_EQ(jsonCompact(m_manager->setCalls[1].defaultValue), R"({"Title":"t"})");
    // The caller's own document is the one the tool laid over.
    EXPECT_EQ(jsonCompact(*templates["A"]), R"({"p":5,"x":1})");
}

TEST_F(Config_BusinessLine, translateReachesEveryLevel) {
    IBusinessLineConfig::setTranslator([](const std::string& text) { return "[" + text + "]"; });
    IBusinessLineConfig config;
    Json::Value doc = parse(R"({"Name": "a", "NameEx": "b", "Other": 3,
        "List": [{"Name": "c", "Deep": {"SubName": "d"}}], "Null": null})");
    EXPECT_TRUE(config.translateConfig(doc, {rule("Name", "", "", true)}));
    EXPECT_EQ(jsonCompact(doc),
              R"({"List":[{"Deep":{"SubName":"[d]"},"Name":"[c]"}],"Name":"[a]","NameEx":"[b]",)"
              R"("Null":null,"Other":3})");
    // Without matchPart the name must be whole: "NameEx" is left as it is.
    Json::Value exact = parse(R"({"Name": "a", "NameEx": "b"})");
    config.translateConfig(exact, {rule("Name", "", "", false)});
    EXPECT_EQ(jsonCompact(exact), R"({"Name":"[a]","NameEx":"b"})");
    Json::Value untouched = parse(R"({"Title": "t"})");
    config.translateConfig(untouched, {rule("Name", "", "", false)});
    EXPECT_EQ(jsonCompact(untouched), R"({"Title":"t"})");
    // Every matching rule applies in turn.
    Json::Value twice = parse(R"({"Name": "x"})");
    config.translateConfig(twice, {rule("Name", "1", "", false), rule("am", "2", "", true)});
    EXPECT_EQ(twice["Name"].asString(), "2[1[x]]");
}

namespace {
int g_created = 0;
struct Dummy : INorShareCfg {
    void* getInterface(int id, unsigned index) override {
        lastIndex = index;
        return id == 7 ? this : nullptr;
    }
    void init() override { ++inits; }
    void start() override { ++starts; }
    void stop() override {}
    int inits = 0, starts = 0;
    unsigned lastIndex = 0;
};
INorShareCfg* makeDummy() {
    ++g_created;
    return new Dummy;
}
INorShareCfg* makeOther() {
    return new Dummy;
}
}  // namespace

TEST(Config_SharedRegistry, createsOnceByName) {
    g_created = 0;  // the registry is the process's: a repeated run finds its first creator there
    registerNorShareCfg("FaceSnapshot", makeDummy);
    registerNorShareCfg("FaceSnapshot", makeOther);  // ignored: the first creator stays
    registerNorShareCfg("Null", nullptr);
    initNorShareCfgs();
    startNorShareCfgs();
    EXPECT_EQ(g_created, 1);
    ASSERT_EQ(getNorShareCfgMap().size(), 1u);
    auto* dummy = static_cast<Dummy*>(getNorShareCfgInterface("FaceSnapshot", 7, 0));
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(dummy->inits, 1);
    EXPECT_EQ(dummy->starts, 1);
    // The index selects the channel: it reaches the object as given.
    EXPECT_EQ(getNorShareCfgInterface("FaceSnapshot", 7, 3), dummy);
    EXPECT_EQ(dummy->lastIndex, 3u);
    EXPECT_EQ(getNorShareCfgInterface("FaceSnapshot", 1001, 0), nullptr);
    EXPECT_EQ(getNorShareCfgInterface("Unknown", 7, 0), nullptr);
}

namespace {
struct Publisher : NorShareCfgBaseSignal {
    using NorShareCfgBaseSignal::updateConfig;
};
}  // namespace

TEST(Config_SharedSignal, documentsAndListeners) {
    Publisher publisher;
    ASSERT_NE(publisher.getSharedConfig(), nullptr);
    EXPECT_TRUE(publisher.getSharedConfig()->isNull());

    std::vector<int> seen;
    int owner1 = 0, owner2 = 0;
    NorShareCfgBaseSignal::Proc first{[&](std::shared_ptr<Json::Value> v) {
                                          seen.push_back(v->asInt());
                                          // A listener may read the document while called.
                                          EXPECT_EQ(publisher.getSharedConfig(), v);
                                      },
                                      &owner1};
    NorShareCfgBaseSignal::Proc second{
        [&](std::shared_ptr<Json::Value> v) { seen.push_back(-v->asInt()); }, &owner2};
    EXPECT_EQ(publisher.attach(first), 1);
    EXPECT_EQ(publisher.attach(second), 2);
    EXPECT_EQ(publisher.attach(first), -2);
    EXPECT_EQ(publisher.attach(NorShareCfgBaseSignal::Proc{}), -4);
    EXPECT_EQ(publisher.attach(NorShareCfgBaseSignal::Proc{first.call, nullptr}), -5);
    std::shared_ptr<Json::Value> old = publisher.getSharedConfig();
    publisher.updateConfig(5);
    EXPECT_EQ(seen, (std::vector<int>{5, -5}));
    EXPECT_TRUE(old->isNull());  // a handed-out document stays valid
    EXPECT_EQ(publisher.detach(&owner1, true), 1);
    EXPECT_EQ(publisher.detach(&owner1, true), -1);
    publisher.updateConfig(6);
    EXPECT_EQ(seen.back(), -6);
    EXPECT_EQ(publisher.getSharedConfig()->asInt(), 6);
}

TEST(Config_SharedSignal, positionsRunOut) {
    Publisher publisher;
    int owners[33];
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(publisher.attach({[](std::shared_ptr<Json::Value>) {}, &owners[i]}), i + 1);
    EXPECT_EQ(publisher.attach({[](std::shared_ptr<Json::Value>) {}, &owners[32]}), -3);
}

TEST_F(Config_BusinessLine, objectDetectSnapshotVerifyAndRefresh) {
    m_manager->configs["ObjectDetectSnapshot"] = parse(R"([{"VehicleOSD": {"Seperater": " "}}])");
    CObjectDetectSnapshot snapshot;
    for (int other : {0, 1000, 1002, 10002})
        EXPECT_EQ(snapshot.getInterface(other, 0), nullptr) << other;
    EXPECT_EQ(snapshot.getInterface(1001, 3), static_cast<NorShareCfgBaseSignal*>(&snapshot));
    snapshot.start();
    EXPECT_EQ(jsonCompact(*snapshot.getSharedConfig()), R"([{"VehicleOSD":{"Seperater":" "}}])");

    // A listener attached within the first 2000 ms receives the timer's refresh.
    std::mutex mutex;
    std::condition_variable cv;
    int received = 0;
    int owner = 0;
    snapshot.attach({[&](std::shared_ptr<Json::Value>) {
                         std::lock_guard<std::mutex> guard(mutex);
                         ++received;
                         cv.notify_all();
                     },
                     &owner});
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return received > 0; }));
    }

    struct Case {
        const char* config;
        bool refused;
    } cases[] = {
        {R"([{"VehicleOSD": {"Seperater": ""}, "HumanTraitOSD": {}}])", false},
        {R"([{"VehicleOSD": {"Seperater": " "}, "NonMotorOSD": {"Seperater": "_"}}])", false},
        {R"([{"VehicleOSD": {"Seperater": "--"}}, {"X": {"Seperater": " "}}])", true},
        {R"([{"A": {"Seperater": " "}}, {"B": {"Seperater": "ab"}}])", true},
        {R"({"VehicleOSD": {}})", true},
        {R"([5, "x", {"A": 3}])", false},
    };
    for (const Case& c : cases) {
        const int result = m_manager->propose("ObjectDetectSnapshot", parse(c.config));
        EXPECT_EQ((result & 0x20) != 0, c.refused) << c.config;
    }
    // The refused documents never reached the listeners: the last accepted one is held.
    EXPECT_EQ(jsonCompact(*snapshot.getSharedConfig()), R"([5,"x",{"A":3}])");
    snapshot.detach(&owner, true);  // the listener holds this case's locals
    snapshot.stop();
    EXPECT_EQ(m_manager->configProcCount("ObjectDetectSnapshot"), 0u);
    // Stopped, it no longer judges proposals: a long separator now goes through.
    EXPECT_EQ(m_manager->propose("ObjectDetectSnapshot",
                                 parse(R"([{"VehicleOSD": {"Seperater": "--"}}])")) &
                  0x20,
              0);
}

// Without a current configuration the object holds a null document, also when the configuration
// disappears after an earlier one was held, so that listeners treat every channel as absent.
TEST_F(Config_BusinessLine, objectDetectSnapshotWithoutAConfigurationHoldsANullDocument) {
    CObjectDetectSnapshot snapshot;
    snapshot.refresh();
    ASSERT_NE(snapshot.getSharedConfig(), nullptr);
    EXPECT_TRUE(snapshot.getSharedConfig()->isNull());
    m_manager->configs["ObjectDetectSnapshot"] = parse(R"([{"SnapTypeEnable": [1]}])");
    snapshot.refresh();
    EXPECT_EQ(jsonCompact(*snapshot.getSharedConfig()), R"([{"SnapTypeEnable":[1]}])");
    m_manager->configs.erase("ObjectDetectSnapshot");
    snapshot.refresh();
    ASSERT_NE(snapshot.getSharedConfig(), nullptr);
    EXPECT_TRUE(snapshot.getSharedConfig()->isNull());
}

TEST(Config_SharedSignal, detachWaitsForCallsOnOtherThreads) {
    Publisher publisher;
    std::mutex mutex;
    std::condition_variable cv;
    bool inside = false, release = false, detached = false;
    int owner = 0;
    publisher.attach({[&](std::shared_ptr<Json::Value>) {
                          std::unique_lock<std::mutex> lock(mutex);
                          inside = true;
                          cv.notify_all();
                          // Released by the test below; a minute only a hang reaches.
                          cv.wait_for(lock, std::chrono::seconds(60), [&] { return release; });
                      },
                      &owner});
    std::thread caller([&] { publisher.updateConfig(1); });
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return inside; }))
            << "the call never reached the procedure";
    }
    std::thread detacher([&] {
        publisher.detach(&owner, true);
        std::lock_guard<std::mutex> guard(mutex);
        detached = true;
        cv.notify_all();
    });
    {
        std::lock_guard<std::mutex> guard(mutex);
        EXPECT_FALSE(detached);  // the call is still running
        release = true;
    }
    cv.notify_all();
    caller.join();
    detacher.join();
    EXPECT_TRUE(detached);
    // A procedure may detach itself from inside its call without waiting for itself.
    int self = 0;
    publisher.attach({[&](std::shared_ptr<Json::Value>) { publisher.detach(&self, true); }, &self});
    publisher.updateConfig(2);
    EXPECT_EQ(publisher.detach(&self, true), -1);
}
