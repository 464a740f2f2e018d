#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "app/analyser/TaskMgr.h"
#include "app/config/AppDefinition.h"
#include "app/config/BusinessLineConfig.h"
#include "app/framework/AppIntelliMgr.h"
#include "app/framework/IntelliBusiness.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/IntelliHandler.h"
#include "app/framework/IntelliManager.h"
#include "app/framework/Locales.h"
#include "app/framework/test/FakeExtConfigMgr.h"
#include "app/framework/test/FrameworkScene.h"
#include "app/framework/test/NeighbourDoubles.h"
#include "platform/components/PdService.h"
#include "platform/components/RpcServerRelay.h"
#include "platform/path/CameraPath.h"
#include "platform/path/TestProcess.h"
#include "platform/path/TestRoot.h"
#include "shared/base/Guard.h"
#include "shared/base/LastError.h"
#include "shared/base/Log.h"
#include "shared/base/test/Capture.h"

using namespace Zorvan::Intelli;
using fwtest::neighbours;
using fwtest::parse;

namespace {

// A request relay registered for the process, answering in-process calls.
kv::platform::CRpcServerRelay& testRelay() {
    struct Factory
        : Zorvan::Component::TLocalFactory<Zorvan::AppIntelli::IRPCServerRelay::IFactory> {
        kv::platform::CRpcServerRelay relay;
        Zorvan::AppIntelli::IRPCServerRelay* create() override { return &relay; }
    };
    static Factory factory;
    return factory.relay;
}

// The component manager with the test component "Normal", initialised once per process.
fwtest::TestComponent& normalComponent() {
    fwtest::cameraRoot();
    static std::shared_ptr<fwtest::TestComponent> component = [] {
        fwtest::cameraRoot();
        kv::test::registerFakeExtConfigMgr();
        testRelay();
        auto c = std::make_shared<fwtest::TestComponent>();
        CIntelliComponentManager::instance()->registerComponent(c);
        CIntelliComponentManager::instance()->init();
        return c;
    }();
    return *component;
}

class RecordingBroker : public Zorvan::AppIntelli::IIntelliSceneBroker {
public:
    void reportConfig(const Json::Value& config) override { reports.push_back(config); }
    std::vector<Json::Value> reports;
};

}  // namespace

TEST(Framework_Component, ruleTypesHandlersAndMatching) {
    fwtest::TestComponent component("FaceDetection");
    component.initComponent();
    EXPECT_EQ(component.order, "cap,internal,rules,ext,snap,");
    EXPECT_EQ(component.createHandler(5), nullptr);
    component.releaseHandler(5, nullptr);  // nothing registered: nothing happens
    IIntelliHandler* handler = component.createHandler(0);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getRuleType(), 0);
    EXPECT_TRUE(handler->getRuleCapSetting()->test(ruleCapFrameEvent));
    component.releaseHandler(0, handler);

    // A second registration of a type replaces the first.
    CRuleCapSetting notify;
    notify.set(ruleCapNotify, true);
    component.registerRule(0, notify, nullptr);
    handler = component.createHandler(0);
    EXPECT_TRUE(handler->getRuleCapSetting()->test(ruleCapNotify));
    component.releaseHandler(0, handler);

    struct Case {
        const char* rules;
        bool match;
    } cases[] = {
        {"[]", true},
        {"null", true},  // no rule list: nothing that could mismatch
        {R"([{"Type":"NoSuchRuleType"},{"Name":"untyped"}])", true},
        // Entries that are no rule documents, or a "Type" that is no text, name no known type.
        {R"([5, "CrossRegionDetection", null, [1], {"Type":1}, {"Type":["CrossRegionDetection"]}])",
         true},
        {R"([{"Type":"CrossLineDetection"}])", true},
        {R"([{"Type":"CrossLineDetection"},{"Type":"CrossRegionDetection"}])", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(component.isMatchConfig(parse(c.rules)), c.match) << c.rules;

    // A type registered with a rule check: every rule of the type must pass it.
    component.registerRule(0, notify,
                           [](const Json::Value& rule) { return rule.isMember("Config"); });
    EXPECT_TRUE(component.isMatchConfig(parse(R"([{"Type":"CrossLineDetection","Config":{}}])")));
    EXPECT_FALSE(component.isMatchConfig(
        parse(R"([{"Type":"CrossLineDetection","Config":{}},{"Type":"CrossLineDetection"}])")));
    EXPECT_TRUE(component.isMatchConfig(parse(R"([{"Type":"NoSuchRuleType"}])")));
    EXPECT_TRUE(component.isValidRuleType(0));
    EXPECT_FALSE(component.isValidRuleType(1));
    EXPECT_EQ(getAlgRuleTypeByName("RoadDamageDetection"), 285);
    EXPECT_EQ(getAlgRuleTypeByName("TrafficVirtualJunction"), 100);
    EXPECT_EQ(getAlgRuleTypeByName("NoSuchRuleType"), -1);
    // The base keeps a rule list as it is and supports every product.
    Json::Value rules = parse(R"({"Rule":[{"Type":"CrossLineDetection"}]})");
    EXPECT_FALSE(component.adjustRuleConfig(0, nullptr, rules));
    EXPECT_EQ(rules, parse(R"({"Rule":[{"Type":"CrossLineDetection"}]})"));
    EXPECT_TRUE(component.checkSupport());
    EXPECT_TRUE(component.checkRuleCount(parse(R"([{"Type":"CrossLineDetection"},{}])"), 0));

    std::unique_ptr<Zorvan::AppIntelli::IIntelliBusinessPrototype> business(
        component.createBusiness(4));
    auto* basic = dynamic_cast<CIntelliBasicBusiness*>(business.get());
    ASSERT_NE(basic, nullptr);
    EXPECT_EQ(basic->getSceneTypeName(), "FaceDetection");  // the component's own name
    EXPECT_EQ(basic->getChannel(), 4u);

    // A line that keeps the base's name makes businesses of the scene type "Unknow".
    struct Unnamed : IIntelliComponent {
        IIntelliScene* createScene() override { return nullptr; }
        void destroyScene(IIntelliScene*) override {}
        std::string getSceneTypeName() override { return m_name; }
        void initInternal() override {}
    } unnamed;
    business.reset(unnamed.createBusiness(1));
    basic = dynamic_cast<CIntelliBasicBusiness*>(business.get());
    ASSERT_NE(basic, nullptr);
    EXPECT_EQ(basic->getSceneTypeName(), "Unknow");
}

// A business line's own handler functions get the component, a copy of the capacity bits it
// registered and the type; its scene setting is the one it adjusted in initSceneCapSetting.
TEST(Framework_Component, ownHandlerFunctionsAndSceneSetting) {
    struct Calls {
        IIntelliComponent* owner = nullptr;
        const CRuleCapSetting* cap = nullptr;
        int type = -1;
        IIntelliHandler* released = nullptr;
    };
    static Calls* calls = nullptr;
    Calls seen;
    calls = &seen;
    struct Line : fwtest::TestComponent {
        void initSceneCapSetting(CSceneCapSetting& cap) override {
            cap.set(sceneCapCalibrateArea, true);
            cap.set(sceneCapDefault, false);
        }
        static IIntelliHandler* create(IIntelliComponent* owner, CRuleCapSetting* cap, int type) {
            calls->owner = owner;
            calls->cap = cap;
            calls->type = type;
            return new IIntelliHandler(owner, cap, type);
        }
        static void release(IIntelliHandler* handler) {
            calls->released = handler;
            delete handler;
        }
    } line;
    line.initComponent();
    EXPECT_TRUE(line.getSceneCapSetting().test(sceneCapCalibrateArea));
    EXPECT_FALSE(line.getSceneCapSetting().test(sceneCapDefault));

    IIntelliHandler* plain = line.createHandler(0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getOwner(), &line);
    line.releaseHandler(0, plain);

    CRuleCapSetting eventId;
    eventId.set(ruleCapEventId, true);
    line.registerRule(7, &Line::create, &Line::release, eventId, nullptr);
    eventId.set(ruleCapEventId, false);  // the component keeps its own copy
    IIntelliHandler* handler = line.createHandler(7);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(seen.owner, &line);
    EXPECT_EQ(seen.type, 7);
    ASSERT_NE(seen.cap, nullptr);
    EXPECT_TRUE(seen.cap->test(ruleCapEventId));
    EXPECT_EQ(handler->getRuleCapSetting(), seen.cap);
    line.releaseHandler(7, handler);
    EXPECT_EQ(seen.released, handler);
    calls = nullptr;
}

TEST(Framework_ComponentManager, registryAndCalibrationRequest) {
    fwtest::TestComponent& normal = normalComponent();
    CIntelliComponentManager* manager = CIntelliComponentManager::instance();
    EXPECT_EQ(manager->getComponent("Normal"), &normal);
    // The manager's init brought the registered component up (a later start may do it again).
    EXPECT_EQ(normal.order.rfind("cap,internal,rules,ext,snap,", 0), 0u) << normal.order;
    EXPECT_EQ(manager->getComponent("Missing"), nullptr);
    manager->registerComponent(nullptr);
    auto first = std::make_shared<fwtest::TestComponent>("Twice");
    auto second = std::make_shared<fwtest::TestComponent>("Twice");
    manager->registerComponent(first);
    manager->registerComponent(second);
    EXPECT_EQ(manager->getComponent("Twice"), second.get());

    kv::platform::CRpcServerRelay& relay = testRelay();
    const char* request =
        R"({"service":"devVideoAnalyse","method":"testCalibrateWithScreenPoints","channel":1,)"
        R"("params":{"type":"Diagonal","start":[800,1600],"end":[4000,4000]}})";
    // No analyser on the channel: failure.
    EXPECT_EQ(parse(relay.call(request).c_str())["result"].asBool(), false);

    // Only a face scene runs on the channel: the fallback to any analyser of the channel.
    fwtest::FakeAnalyser& face = neighbours().addAnalyser(1, "FaceDetection", 8);
    Json::Value answer = parse(relay.call(request).c_str());
    EXPECT_TRUE(answer["result"].asBool());
    EXPECT_DOUBLE_EQ(answer["reply"]["length"].asDouble(), 12.5);
    EXPECT_EQ(face.lastDirection, 3);  // an unknown type text
    EXPECT_EQ(face.lastStart[0], 800);
    EXPECT_EQ(face.lastStart[1], 1600);  // x then y
    EXPECT_EQ(face.lastEnd[1], 4000);

    // A normal scene is preferred to the fallback.
    fwtest::FakeAnalyser& normalScene = neighbours().addAnalyser(1, "Normal", 0);
    normalScene.calibrateLength = 3.0f;
    answer = parse(relay.call(request).c_str());
    EXPECT_DOUBLE_EQ(answer["reply"]["length"].asDouble(), 3.0);
    // Each named type measures in its own direction.
    const struct {
        const char* type;
        int direction;
    } kDirections[] = {{"Horizontal", 0}, {"Vertical", 1}, {"Any", 2}, {"any", 3}};
    for (const auto& d : kDirections) {
        answer = parse(relay
                           .call(std::string(R"({"service":"devVideoAnalyse",)") +
                                 R"("method":"testCalibrateWithScreenPoints","channel":1,)" +
                                 R"("params":{"type":")" + d.type +
                                 R"(","start":[8,16],"end":[24,32]}})")
                           .c_str());
        EXPECT_TRUE(answer["result"].asBool()) << d.type;
        EXPECT_EQ(normalScene.lastDirection, d.direction) << d.type;
    }

    const char* bad =
        R"({"service":"devVideoAnalyse","method":"testCalibrateWithScreenPoints","channel":1,)"
        R"("params":{"type":"Any","start":[1,2,3],"end":[4000,4000]}})";
    std::string said = kv::test::captured([&] { answer = parse(relay.call(bad).c_str()); });
    EXPECT_FALSE(answer["result"].asBool());
    EXPECT_TRUE(answer["reply"].isNull());
    // The refusal's line names the manager's source by its base name.
    EXPECT_NE(said.find(" IntelliComponentManager:"), std::string::npos) << said;
    normalScene.calibrateOk = false;
    answer = parse(relay.call(request).c_str());
    EXPECT_FALSE(answer["result"].asBool());
    EXPECT_FALSE(answer["reply"].isMember("length")) << answer;  // a failed test measures nothing
    EXPECT_EQ(answer["reason"].asString(),
              "testCalibrateWithScreenPoints: the analyser of channel 1 could not measure the "
              "segment with its calibration")
        << answer;

    // Each refusal names what is missing or wrong.
    const struct {
        int channel;
        const char* params;
        const char* reason;
    } kRefused[] = {
        {1, "{}",
         R"(testCalibrateWithScreenPoints needs "type": "Horizontal", "Vertical" or "Any", not )"
         R"(null)"},
        {1, R"({"type":"Any","start":[1,2,3],"end":[4000,4000]})",
         R"(testCalibrateWithScreenPoints needs "start": a point [x, y] of two integers on the )"
         R"(0-8191 grid, not [1,2,3])"},
        {1, R"({"type":"Any","start":[1,2]})",
         R"(testCalibrateWithScreenPoints needs "end": a point [x, y] of two integers on the )"
         R"(0-8191 grid, not null)"},
        {-1, R"({"type":"Any","start":[1,2],"end":[3,4]})",
         "testCalibrateWithScreenPoints channel is -1: it must be 0 or more"},
        {7, R"({"type":"Any","start":[1,2],"end":[3,4]})",
         "testCalibrateWithScreenPoints: no analyser runs on channel 7"},
    };
    for (const auto& r : kRefused) {
        answer = parse(relay
                           .call(std::string(R"({"service":"devVideoAnalyse",)") +
                                 R"("method":"testCalibrateWithScreenPoints","channel":)" +
                                 std::to_string(r.channel) + R"(,"params":)" + r.params + "}")
                           .c_str());
        EXPECT_FALSE(answer["result"].asBool()) << r.params;
        EXPECT_EQ(answer["reason"].asString(), r.reason) << r.params;
    }

    // The scene codes are tried in the order 0, 17, 6, 34: here the electronic-police scene
    // (34) and the gate (6) run beside a track scene (17), which answers.
    for (std::pair<const char*, int> scene :
         {std::make_pair("ElecPolice", 34), std::make_pair("Gate", 6), std::make_pair("Track", 17)})
        neighbours().addAnalyser(4, scene.first, scene.second).calibrateLength =
            static_cast<float>(scene.second);
    std::string onFour = request;
    onFour.replace(onFour.find("\"channel\":1"), 11, "\"channel\":4");
    answer = parse(relay.call(onFour.c_str()).c_str());
    EXPECT_DOUBLE_EQ(answer["reply"]["length"].asDouble(), 17.0);
    // Without the track scene the gate (6) comes before the electronic police (34).
    for (std::pair<const char*, int> scene :
         {std::make_pair("ElecPolice", 34), std::make_pair("Gate", 6)})
        neighbours().addAnalyser(6, scene.first, scene.second).calibrateLength =
            static_cast<float>(scene.second);
    std::string onSix = request;
    onSix.replace(onSix.find("\"channel\":1"), 11, "\"channel\":6");
    answer = parse(relay.call(onSix.c_str()).c_str());
    EXPECT_DOUBLE_EQ(answer["reply"]["length"].asDouble(), 6.0);

    // The type names the direction; channel 0 is a channel like any other, a negative one none.
    fwtest::FakeAnalyser& onZero = neighbours().addAnalyser(0, "Normal", 0);
    struct Direction {
        const char* type;
        int direction;
    } directions[] = {{"Horizontal", 0}, {"Vertical", 1}, {"Any", 2}, {"vertical", 3}};
    for (const Direction& d : directions) {
        std::string text = request;
        text.replace(text.find("\"channel\":1"), 11, "\"channel\":0");
        text.replace(text.find("Diagonal"), 8, d.type);
        EXPECT_TRUE(parse(relay.call(text.c_str()).c_str())["result"].asBool()) << d.type;
        EXPECT_EQ(onZero.lastDirection, d.direction) << d.type;
    }
    std::string negative = request;
    negative.replace(negative.find("\"channel\":1"), 11, "\"channel\":-1");
    EXPECT_FALSE(parse(relay.call(negative.c_str()).c_str())["result"].asBool());
}

// Every registered component adds its defaults, in the order of its name; the two arguments
// reach each one unchanged.
namespace {
bool g_componentsAdding = false;  // registered components live on: only one case's call counts
}  // namespace

TEST(Framework_ComponentManager, everyComponentAddsItsDefaultsInNameOrder) {
    struct Adding : fwtest::TestComponent {
        using fwtest::TestComponent::TestComponent;
        void addDefaultConfigs(
            std::vector<std::string>& names,
            std::map<std::string, std::shared_ptr<Json::Value>>& defaults) override {
            if (!g_componentsAdding) return;
            names.push_back(m_name);
            defaults[m_name] = std::make_shared<Json::Value>(static_cast<int>(names.size()));
        }
    };
    CIntelliComponentManager* manager = CIntelliComponentManager::instance();
    manager->registerComponent(std::make_shared<Adding>("DefaultsB"));
    manager->registerComponent(std::make_shared<Adding>("DefaultsA"));
    std::vector<std::string> names{"Given"};
    std::map<std::string, std::shared_ptr<Json::Value>> defaults;
    g_componentsAdding = true;
    manager->addDefaultConfigs(names, defaults);
    g_componentsAdding = false;
    EXPECT_EQ(names, (std::vector<std::string>{"Given", "DefaultsA", "DefaultsB"}));
    ASSERT_EQ(defaults.size(), 2u);
    EXPECT_EQ(defaults["DefaultsA"]->asInt(), 2);
    EXPECT_EQ(defaults["DefaultsB"]->asInt(), 3);
}

// A component for "FaceDetection", a scene of channel 2 only.
void faceComponent() {
    static const bool registered = [] {
        CIntelliComponentManager::instance()->registerComponent(
            std::make_shared<fwtest::TestComponent>("FaceDetection"));
        return true;
    }();
    (void)registered;
}

TEST(Framework_AppIntelliMgr, scenesAndTemplates) {
    normalComponent();
    faceComponent();
    CAppIntelliMgr* manager = CAppIntelliMgr::instance();
    EXPECT_EQ(manager, CAppIntelliMgr::instance());
    manager->init();  // a second init only logs
    EXPECT_EQ(manager->getSupportedScenes(),
              (std::set<std::string>{"FaceDetection", "Normal", "Unbuilt"}));
    EXPECT_EQ(manager->getCustomTemplateNames(),
              (std::vector<std::string>{"CustomTemplateA", "XCustomTemplateA"}));

    // No tracker in the product: the rule template loses its tracking.
    Json::Value rule;
    manager->getTemplateRule("CrossLineDetection", rule);
    EXPECT_FALSE(rule["T1"]["TrackEnable"].asBool());
    Json::Value global;
    manager->getTemplateGlobal("Normal", global);
    EXPECT_EQ(global["Value"].asInt(), 1);
    Json::Value untouched("keep");
    manager->getTemplateGlobal("Other", untouched);
    EXPECT_EQ(untouched.asString(), "keep");
    Json::Value ext;
    EXPECT_TRUE(manager->getExtTemplate("CustomTemplateA", ext));
    EXPECT_EQ(ext["a"].asInt(), 1);
    EXPECT_FALSE(manager->getExtTemplate("Missing", ext));

    Json::Value none;
    // Each refusal is null with the warning of its own reason.
    const struct {
        uint32_t channel;
        const char* scene;
        const char* warning;
    } refusals[] = {
        {1, "Normal", "appwarn can't support channel: 1\n"},  // channel not listed
        {0, "FaceDetection", "appwarn can't support channel: 0 sceneType: FaceDetection\n"},
        {2, "Unbuilt", "appwarn can't get component sceneType: Unbuilt\n"},  // no component
    };
    for (const auto& r : refusals) {
        Zorvan::AppIntelli::IIntelliBusinessPrototype* made = nullptr;
        const std::string said =
            kv::test::captured([&] { made = manager->onBusinessCreate(r.channel, none, r.scene); });
        EXPECT_EQ(made, nullptr) << r.scene;
        EXPECT_NE(said.find(r.warning), std::string::npos) << said;
    }
    Zorvan::AppIntelli::IIntelliBusinessPrototype* face =
        manager->onBusinessCreate(2, none, "FaceDetection");
    EXPECT_NE(face, nullptr);
    manager->onBusinessDestory(face);
    manager->onBusinessDestory(nullptr);

    neighbours().releaseModes.clear();
    manager->setChannelStates({{1, false}});
    manager->setChannelStates({{0, true}});
    EXPECT_EQ(neighbours().releaseModes, (std::vector<uint32_t>{1, 1}));
    manager->setChannelStates({{1, true}});
    EXPECT_EQ(neighbours().releaseModes.back(), 0u);

    // The platform reads the manager's version: 1.0.0 under the manager's name.
    const Zorvan::Infra::CVersion version = manager->getVersion();
    EXPECT_STREQ(version.name, "CIntelliManager");
    EXPECT_EQ(std::vector<int>({version.major, version.minor, version.revision}),
              std::vector<int>({1, 0, 0}));

    // The reserved operations report an unsupported operation.
    Zorvan::Infra::setLastError(0);
    EXPECT_EQ(manager->rev_func7(), 0);
    EXPECT_EQ(Zorvan::Infra::getLastError(), 0x10030010);
}

namespace {
// The platform's product-definition items, as many as a case gives.
class CTrackerItems : public Zorvan::Intelli::IPdService {
public:
    void destroy() override {}
    Zorvan::Infra::CVersion getVersion() override {
        return Zorvan::Infra::CVersion("Pd", 1, 0, 0, "", "");
    }
    bool getProductDefinition(const std::string& name, Json::Value& reply) override {
        auto it = items.find(name);
        if (it != items.end()) reply["PdValue"] = it->second;
        return true;
    }
    bool setProductDefinition(const std::string&, const Json::Value&) override { return true; }
    bool getVersionInfo(Json::Value&) override { return false; }
    std::map<std::string, Json::Value> items;
};
class CTrackerItemsFactory
    : public Zorvan::Component::TLocalFactory<Zorvan::Intelli::IPdService::IFactory> {
public:
    Zorvan::Intelli::IPdService* create() override { return &items; }
    CTrackerItems items;
};
}  // namespace

// Each rule template of a list is judged by the tracker of its own index, or by the single
// tracker past the list's end; a single rule template by the single tracker.
TEST(Framework_AppIntelliMgr, trackingFollowsTheProductsTrackers) {
    normalComponent();  // the manager reads the camera's product definition once, when made
    CAppIntelliMgr* manager = CAppIntelliMgr::instance();  // made before the items exist
    CTrackerItemsFactory factory;
    const char* templates = R"([{"CrossLine": {"T": {"Type": "A", "TrackEnable": true}}},
                                {"CrossLine": {"T": {"Type": "B", "TrackEnable": true}}},
                                {"CrossLine": {"T": {"Type": "C", "TrackEnable": true}}}])";
    struct Case {
        const char* multi;
        const char* single;
        bool keeps[3];
    } cases[] = {
        {R"([{"Support": true}])", R"({"Support": false})", {true, false, false}},
        {R"([{"Support": false}, {"Support": true}])", R"({"Support": true})", {false, true, true}},
        {R"([{"Support": true}])", nullptr, {true, false, false}},
        {nullptr, R"({"Support": "true"})", {false, false, false}},
    };
    for (const Case& c : cases) {
        factory.items.items.clear();
        if (c.multi != nullptr) factory.items.items["IntelliTrackerMulti"] = parse(c.multi);
        if (c.single != nullptr) factory.items.items["IntelliTracker"] = parse(c.single);
        Json::Value rules = parse(templates);
        manager->checkTrackSupport(rules);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(rules[i]["CrossLine"]["T"]["TrackEnable"].asBool(), c.keeps[i])
                << (c.multi ? c.multi : "-") << " " << (c.single ? c.single : "-") << " " << i;
    }
    for (bool supported : {true, false}) {
        factory.items.items.clear();
        factory.items.items["IntelliTracker"]["Support"] = supported;
        Json::Value single = parse(R"({"CrossLine": {"T": {"Type": "A", "TrackEnable": true}}})");
        manager->checkTrackSupport(single);
        EXPECT_EQ(single["CrossLine"]["T"]["TrackEnable"].asBool(), supported);
    }
}

// Rule templates given per tracker variant: the type's template of each variant, null where a
// variant has none.
TEST(Framework_AppIntelliMgr, ruleTemplatesPerTrackerVariant) {
    normalComponent();
    CAppIntelliMgr* manager = CAppIntelliMgr::instance();
    fwtest::writeFile("app/pd/CustomTemplateVariants", R"({"CustomTemplateRule": [
        {"Other": {"T": {"Type": "Other"}}},
        {"CrossLineDetection": {"T": {"Type": "CrossLineDetection"}}}]})");
    manager->parseFromFile("./pd/CustomTemplateVariants");
    Json::Value rule;
    manager->getTemplateRule("CrossLineDetection", rule);
    ASSERT_TRUE(rule.isArray());
    ASSERT_EQ(rule.size(), 2u);
    EXPECT_TRUE(rule[0].isNull());
    EXPECT_EQ(rule[1]["T"]["Type"].asString(), "CrossLineDetection");
    // Whatever the caller's value held before, the answer is the list of the variants.
    Json::Value given("old");
    manager->getTemplateRule("CrossLineDetection", given);
    ASSERT_TRUE(given.isArray());
    EXPECT_EQ(given, rule);
    manager->parseFromFile("./pd/CustomTemplate");  // back to the one the other cases read
    manager->getTemplateRule("CrossLineDetection", rule);
    EXPECT_TRUE(rule.isObject());
}

// Of several global templates of one class, the first in name order answers.
TEST(Framework_AppIntelliMgr, firstGlobalTemplateOfTheClassInNameOrder) {
    normalComponent();
    CAppIntelliMgr* manager = CAppIntelliMgr::instance();
    fwtest::writeFile("app/pd/CustomTemplateGlobals", R"({"CustomTemplateGlobal": {
        "G3": {"Type": "Normal", "Value": 3}, "G1": {"Type": "Other", "Value": 1},
        "G2": {"Type": "Normal", "Value": 2}, "G4": {"Value": 4}}})");
    manager->parseFromFile("./pd/CustomTemplateGlobals");
    Json::Value global;
    const std::string said =
        kv::test::captured([&] { manager->getTemplateGlobal("Normal", global); });
    manager->parseFromFile("./pd/CustomTemplate");  // back to the one the other cases read
    EXPECT_EQ(global["Value"].asInt(), 2);
    EXPECT_EQ(said.find("apperror outTemplateGlobal"), std::string::npos) << said;
}

// Making the manager loads the language the platform is set to: from then on texts translate.
TEST(Framework_AppIntelliMgr, makingTheManagerLoadsTheLanguage) {
    if (!kv::test::inOwnProcess()) return;  // the manager and the locales are made once
    kv::test::FakeExtConfigMgr& config = kv::test::registerFakeExtConfigMgr();
    config.preset("Language", Json::Value("English"));
    kv::test::ScopedCameraRoot root;
    std::filesystem::create_directories(root.path() + "/app/pd");
    std::filesystem::create_directories(root.path() + "/app/web/lang");
    std::ofstream(root.path() + "/app/pd/ProductDefinition") << R"({"Languages":["English"]})";
    std::ofstream(root.path() + "/app/web/lang/English.txt", std::ios::binary)
        << "\xEF\xBB\xBF"
        << R"({"ivs.LineTitle":"Line"})";
    CAppDefinition::destroyInstance();  // read this root's definition
    CAppIntelliMgr::instance();
    EXPECT_STREQ(Zorvan::Manager::CLocales::translate("&ivs.LineTitle"), "Line");
    CAppDefinition::destroyInstance();
}

// A custom template that cannot be opened, is empty or is not JSON is named by its own error
// line, and the template read before stays.
TEST(Framework_AppIntelliMgr, unreadableTemplateFilesKeepTheTemplateRead) {
    normalComponent();
    CAppIntelliMgr* manager = CAppIntelliMgr::instance();
    fwtest::writeFile("app/pd/CustomTemplateEmpty", "");
    fwtest::writeFile("app/pd/CustomTemplateBroken", R"({"CustomTemplateA": )");
    const char* const lines[] = {
        "apperror CIntelliManager::parseFromFile file.open failed",
        "apperror CIntelliManager::parseFromFile file load failed",
        "apperror CIntelliManager::parseFromFile parse CustomTemplate file failed:",
    };
    const char* const paths[] = {"./pd/CustomTemplateMissing", "./pd/CustomTemplateEmpty",
                                 "./pd/CustomTemplateBroken"};
    const Json::Value before = manager->getCustomTemplate();
    ASSERT_TRUE(before.isMember("CustomTemplateA"));
    const int level = Zorvan::Infra::getLogLevel();
    if (level < 2) Zorvan::Infra::setLogLevel(2);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(paths[i]);
        testing::internal::CaptureStdout();
        manager->parseFromFile(paths[i]);
        const std::string log = testing::internal::GetCapturedStdout();
        for (size_t j = 0; j < 3; ++j)
            EXPECT_EQ(log.find(lines[j]) != std::string::npos, i == j) << log;
        EXPECT_EQ(manager->getCustomTemplate(), before);
    }
    Zorvan::Infra::setLogLevel(level);
}

TEST(Framework_AppIntelliMgr, businessLifeThroughTheManager) {
    normalComponent();
    kv::test::FakeExtConfigMgr& config = kv::test::registerFakeExtConfigMgr();
    CAppIntelliMgr* manager = CAppIntelliMgr::instance();
    size_t adaptersBefore = neighbours().adapters.size();
    // Channel 5 is not listed: no business is made.
    EXPECT_EQ(manager->onBusinessCreate(5, Json::Value(), "Normal"), nullptr);
    EXPECT_EQ(neighbours().adapters.size(), adaptersBefore);
    Zorvan::AppIntelli::IIntelliBusinessPrototype* business =
        manager->onBusinessCreate(2, Json::Value(), "Normal");
    ASSERT_NE(business, nullptr);
    ASSERT_EQ(neighbours().adapters.size(), adaptersBefore + 1);
    fwtest::AdapterRecord& adapter = *neighbours().adapters.back();
    EXPECT_EQ(adapter.channel, 2);

    RecordingBroker broker;
    business->init(&broker, parse(R"({"Status":0,"Type":0,"Value":5,"Name":"p5"})"));
    EXPECT_TRUE(adapter.hasBroker);
    EXPECT_TRUE(adapter.hasCallBack);
    business->updateConfig(parse(R"({"Global":{"Scene":{"PtzPresetId":5}},"Module":[],
        "Rule":[{"Type":"CrossLineDetection","Name":"line"}]})"));
    ASSERT_EQ(adapter.configs.size(), 1u);
    EXPECT_EQ(adapter.configs[0].getChannel(), 2);
    EXPECT_EQ(adapter.configs[0].getPresetId(), 5);
    EXPECT_EQ(adapter.configs[0].getSceneType(), "Normal");
    EXPECT_EQ(adapter.configs[0].getRuleConfig()[0]["Name"].asString(), "line");

    // Configured but not started: the platform is shown no analyse configuration.
    auto* basic = dynamic_cast<CIntelliBasicBusiness*>(business);
    ASSERT_NE(basic, nullptr);
    EXPECT_TRUE(basic->getAnalyseConfig().isNull());
    size_t attachedBefore = config.attachedCount("SceneSnapShotWithRule2");
    EXPECT_TRUE(business->start());
    EXPECT_EQ(config.attachedCount("SceneSnapShotWithRule2"), attachedBefore + 1);
    ASSERT_EQ(broker.reports.size(), 1u);
    EXPECT_EQ(broker.reports[0][0]["Name"].asString(), "line");
    EXPECT_EQ(adapter.roadLine, std::vector<bool>{true});

    // A changed snapshot configuration restarts the business and drops every snapshot task; an
    // equal one does not.
    CTaskMgr::instance()->addTask(std::make_shared<CSnapTask>(SnapContext(7, 7, "Other"), nullptr));
    const int droppedBefore = neighbours().droppedServiceTasks;
    config.change("SceneSnapShotWithRule2", parse(R"({"Mode":1})"));
    EXPECT_EQ(CTaskMgr::instance()->size(), 0u);
    EXPECT_EQ(adapter.starts, 2);
    EXPECT_EQ(neighbours().droppedServiceTasks, droppedBefore + 1);
    EXPECT_EQ(neighbours().cleanedRecordFlags.back(), true);
    config.change("SceneSnapShotWithRule2", parse(R"({"Mode":1})"));
    EXPECT_EQ(adapter.starts, 2);

    // Stopping drops the unfinished snapshot tasks of the business's context only: the preset
    // the camera stands at now, not the one of init.
    business->ptzChanged(parse(R"({"Value":6})"));
    CTaskMgr::instance()->addTask(
        std::make_shared<CSnapTask>(SnapContext(2, 5, "Normal"), nullptr));
    CTaskMgr::instance()->addTask(
        std::make_shared<CSnapTask>(SnapContext(2, 6, "Normal"), nullptr));
    const int stopsBefore = adapter.stops;
    manager->onBusinessDestory(business);  // deleting runs the stop steps
    EXPECT_EQ(adapter.stops, stopsBefore + 1);
    EXPECT_EQ(config.attachedCount("SceneSnapShotWithRule2"), attachedBefore);
    std::vector<SnapTaskPtr> left;
    CTaskMgr::instance()->findTasks(CTaskMgr::Predicate(+[](const SnapTaskPtr&) { return true; }),
                                    left, true);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->getSnapContext().presetId, 5);
    ASSERT_FALSE(neighbours().cleanedRecordContexts.empty());
    EXPECT_EQ(neighbours().cleanedRecordContexts.back().channel, 2);
    EXPECT_EQ(neighbours().cleanedRecordContexts.back().presetId, 6);
    EXPECT_TRUE(broker.reports.back().isNull());
    EXPECT_FALSE(adapter.roadLine.back());
}

TEST(Framework_Business, startFailsWithoutAnalyser) {
    normalComponent();
    kv::test::FakeExtConfigMgr& config = kv::test::registerFakeExtConfigMgr();
    neighbours().adapterStartResult = false;
    size_t attached = config.attachedCount("SceneSnapShotWithRule2");
    {
        RecordingBroker broker;  // the platform's broker outlives its business
        CIntelliBasicBusiness business(0, "Normal");
        business.init(&broker, PtzStatusInfo());
        business.updateConfig(Json::Value());  // no "DependCfg": no dependent configuration
        EXPECT_TRUE(business.getAnalyseConfig().isNull());
        EXPECT_FALSE(business.dropPacket());  // the base lets every result through
        EXPECT_FALSE(business.isSupportedSubstatus());
        EXPECT_FALSE(business.start());
        EXPECT_TRUE(business.isStarted());
        EXPECT_EQ(config.attachedCount("SceneSnapShotWithRule2"), attached);
        EXPECT_TRUE(broker.reports.empty());
        // ptzChanged takes the new status; a bad document reads as zeros.
        business.ptzChanged(parse(R"({"Value":"seven"})"));
        EXPECT_EQ(business.getPtzStatus().Value, 0u);
        business.ptzChanged(parse(R"({"Value":7})"));
        EXPECT_EQ(business.getPtzStatus().Value, 7u);
    }
    neighbours().adapterStartResult = true;
}

// The platform's configuration document reaches the business's own updateConfig, with the
// "DependCfg" part as a second configuration; start puts back the PTZ status of init.
TEST(Framework_Business, dependentConfigurationAndInitialPtzStatus) {
    normalComponent();
    struct Recording : CIntelliBasicBusiness {
        Recording() : CIntelliBasicBusiness(3, "Normal") {}
        using CIntelliBasicBusiness::updateConfig;
        void updateConfig(const CBusinessConfig& config, CBusinessConfig* dependent) override {
            dependents.push_back(
                dependent != nullptr ? std::make_shared<CBusinessConfig>(*dependent) : nullptr);
            CIntelliBasicBusiness::updateConfig(config, dependent);
        }
        void onRuleUpdate(const Json::Value& rules) override { ruleUpdates.push_back(rules); }
        // The business line's last step of init sees the status already taken.
        void afterInit() override { afterInitValues.push_back(getPtzStatus().Value); }
        std::vector<uint32_t> afterInitValues;
        std::vector<std::shared_ptr<CBusinessConfig>> dependents;
        std::vector<Json::Value> ruleUpdates;
    };
    RecordingBroker broker;
    Recording business;
    // A status that is not idle is warned about and kept all the same.
    business.init(&broker, parse(R"({"Status":1,"Type":2,"Value":5,"Name":"p5"})"));
    EXPECT_EQ(business.getPtzStatus().Value, 5u);
    EXPECT_EQ(business.getPtzStatus().Status, 1u);
    EXPECT_EQ(business.getPtzStatus().Name, "p5");
    EXPECT_EQ(business.afterInitValues, std::vector<uint32_t>{5});

    business.updateConfig(parse(R"({"Global":{"Scene":{"A":1}},"Rule":[{"Name":"own"}],
        "DependCfg":{"Global":{"Scene":{"B":2}},"Module":[{"M":1}],"Rule":[{"Name":"dep"}]}})"));
    business.updateConfig(parse(R"({"Rule":[{"Name":"alone"}]})"));
    ASSERT_EQ(business.dependents.size(), 2u);
    ASSERT_NE(business.dependents[0], nullptr);
    const CBusinessConfig& dependent = *business.dependents[0];
    EXPECT_EQ(dependent.getChannel(), -1);
    EXPECT_EQ(dependent.getPresetId(), -1);
    EXPECT_EQ(dependent.getSceneType(), "");
    EXPECT_EQ(dependent.getRuleConfig()[0]["Name"].asString(), "dep");
    EXPECT_EQ(dependent.getModuleConfig()[0]["M"].asInt(), 1);
    EXPECT_EQ(business.dependents[1], nullptr);
    EXPECT_EQ(business.getBusinessConfig().getChannel(), 3);
    EXPECT_EQ(business.getBusinessConfig().getSceneType(), "Normal");
    // After every update the business line is handed the rules it now holds.
    ASSERT_EQ(business.ruleUpdates.size(), 2u);
    EXPECT_EQ(business.ruleUpdates[0][0]["Name"].asString(), "own");
    EXPECT_EQ(business.ruleUpdates[1][0]["Name"].asString(), "alone");

    business.ptzChanged(parse(R"({"Value":9})"));
    EXPECT_EQ(business.getPtzStatus().Value, 9u);
    EXPECT_TRUE(business.start());
    EXPECT_EQ(business.getPtzStatus().Value, 5u);
    EXPECT_EQ(business.getPtzStatus().Name, "p5");
    business.stop();
    EXPECT_FALSE(business.isStarted());
}

TEST(Framework_IntelliManager, runupInfoVersionAndReservedOperations) {
    normalComponent();
    Json::Value runup = CIntelliManager::makeRunupInfo();
    const Json::Value& channels = runup["LimitCondition"]["channel"];
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels[0].asUInt(), 0u);
    EXPECT_EQ(channels[1].asUInt(), 2u);
    {
        // A product without a channel-to-scenes table limits nothing: the condition is null.
        kv::test::ScopedCameraRoot root;
        std::filesystem::create_directories(root.path() + "/app/pd");
        std::ofstream(root.path() + "/app/pd/ProductDefinition") << R"({"Languages":["English"]})";
        CAppDefinition::destroyInstance();
        Json::Value empty = CIntelliManager::makeRunupInfo();
        CAppDefinition::destroyInstance();
        EXPECT_EQ(empty, parse(R"({"LimitCondition":null})")) << empty;
        EXPECT_TRUE(empty.isMember("LimitCondition"));
    }
    fwtest::cameraRoot();
    CIntelliManager* manager = CIntelliManager::instance();
    Zorvan::Infra::CVersion version = manager->getVersion();
    EXPECT_STREQ(version.name, "CIntelliManager");
    EXPECT_EQ(version.major, 1);
    EXPECT_EQ(version.minor, 0);
    // Every reserved operation is refused with the reserved-operation code, but the fifth.
    // A vector, not a built-in array: the bounds checker of our compiler misreads the index of an
    // array of member pointers.
    const std::vector<bool (IIntelli::*)()> reserved = {
        &IIntelli::rev1,  &IIntelli::rev2,  &IIntelli::rev3,  &IIntelli::rev4,  &IIntelli::rev5,
        &IIntelli::rev6,  &IIntelli::rev7,  &IIntelli::rev8,  &IIntelli::rev9,  &IIntelli::rev10,
        &IIntelli::rev11, &IIntelli::rev12, &IIntelli::rev13, &IIntelli::rev14, &IIntelli::rev15,
        &IIntelli::rev16, &IIntelli::rev17, &IIntelli::rev18, &IIntelli::rev19, &IIntelli::rev20,
        &IIntelli::rev21, &IIntelli::rev22, &IIntelli::rev23, &IIntelli::rev24, &IIntelli::rev25,
        &IIntelli::rev26, &IIntelli::rev27, &IIntelli::rev28, &IIntelli::rev29};
    for (size_t i = 0; i < reserved.size(); ++i) {
        Zorvan::Infra::setLastError(0);
        const bool fifth = i == 4;
        EXPECT_EQ((manager->*reserved[i])(), fifth) << "reserved operation " << i + 1;
        EXPECT_EQ(Zorvan::Infra::getLastError(), fifth ? 0 : 0x10030010) << i + 1;
    }
    // The interface's own start and stop are refused the same way.
    struct BareIntelli : IIntelli {
        void destroy() override {}
        Zorvan::Infra::CVersion getVersion() override {
            return Zorvan::Infra::CVersion("Bare", 0, 0, 0, "", "");
        }
    } bare;
    for (bool (IIntelli::*op)() : {&IIntelli::start, &IIntelli::stop}) {
        Zorvan::Infra::setLastError(0);
        EXPECT_FALSE((bare.*op)());
        EXPECT_EQ(Zorvan::Infra::getLastError(), 0x10030010);
    }
    registerIntelliManagerFactory();
    auto a = Zorvan::Component::getComponentInstance<IIntelli>(Zorvan::Component::ClassID::local,
                                                               Zorvan::Component::ServerInfo::none);
    auto b = Zorvan::Component::getComponentInstance<IIntelli>(Zorvan::Component::ClassID::local,
                                                               Zorvan::Component::ServerInfo::none);
    EXPECT_EQ(a.get(), manager);
    EXPECT_EQ(b.get(), manager);
}

namespace {

// The business lines' translation and template hooks, as a fresh process has them, when the case
// ends.
struct BusinessLineHooksReset {
    ~BusinessLineHooksReset() {
        IBusinessLineConfig::setTranslator(nullptr);
        IBusinessLineConfig::setTemplateSource(nullptr);
    }
};

// The camera's language for the life of the object: English with the given texts, read from a
// root of its own; afterwards the language table is empty again.
class CameraLanguage {
public:
    explicit CameraLanguage(const std::string& texts) {
        kv::test::FakeExtConfigMgr& fake = kv::test::registerFakeExtConfigMgr();
        {
            kv::test::ScopedCameraRoot root;
            write(root.path() + "/app/pd/ProductDefinition", R"({"Languages":["English"]})");
            write(root.path() + "/app/web/lang/English.txt", "\xEF\xBB\xBF" + texts);
            CAppDefinition::destroyInstance();  // the languages of this root's definition
            fake.preset("Language", Json::Value("English"));
            Json::Value config;
            config["StringDir"] = "./web/lang";
            Zorvan::Manager::CLocales::instance()->config(config);
            fake.forget("Language");
            CAppDefinition::destroyInstance();
        }
        fwtest::cameraRoot();
    }
    ~CameraLanguage() {
        // The file is gone with its root: the table is emptied.
        Zorvan::Manager::CLocales::instance()->SetLanguage("English");
    }

private:
    static void write(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
};

}  // namespace

// The manager's start sets the defaults of every business line's configuration, in the order the
// lines added them.
TEST(Framework_IntelliManager, businessLineDefaultsAreSetInTheOrderAdded) {
    BusinessLineHooksReset hooks;
    struct Line : IBusinessLineConfig {
        Line(std::shared_ptr<std::string> log, char name) : m_log(std::move(log)), m_name(name) {}
        bool load() override {
            *m_log += m_name;
            return true;
        }
        std::shared_ptr<std::string> m_log;
        char m_name;
    };
    auto log = std::make_shared<std::string>();
    CIntelliManager* manager = CIntelliManager::instance();
    manager->addBusinessLineConfig(std::make_shared<Line>(log, 'a'));
    manager->addBusinessLineConfig(std::make_shared<Line>(log, 'b'));
    manager->setBusinessLineDefaults();
    EXPECT_EQ(*log, "ab");
}

// A line's translated default that comes from a custom template is the product's template with
// its language keys in the camera's language, as the manager's start binds them.
TEST(Framework_IntelliManager, businessLineDefaultsTranslateCustomTemplates) {
    BusinessLineHooksReset hooks;
    normalComponent();
    CAppIntelliMgr::instance();  // reads the custom template of the framework's root
    CameraLanguage english(R"({"ivs.LineTitle":"Line title"})");
    // The manager keeps its lines: once this case has ended, this one does nothing.
    struct Line : IBusinessLineConfig {
        explicit Line(std::weak_ptr<std::vector<Json::Value>> made) : m_made(std::move(made)) {}
        bool load() override {
            if (m_made.expired()) return true;
            TranslatedMap translated;
            translated["KvLineTitles"] = {
                "CustomTemplateA",
                {std::make_shared<TranslateRule>(TranslateRule{"Title", "<", ">", false})}};
            translated["KvLineMissing"] = {"CustomTemplateMissing", {}};
            return setDefault({}, translated, {}, false);
        }
        bool translateConfig(Json::Value& config, const Rules& rules) override {
            const bool done = IBusinessLineConfig::translateConfig(config, rules);
            if (auto made = m_made.lock()) made->push_back(config);
            return done;
        }
        std::weak_ptr<std::vector<Json::Value>> m_made;
    };
    auto made = std::make_shared<std::vector<Json::Value>>();
    CIntelliManager* manager = CIntelliManager::instance();
    manager->addBusinessLineConfig(std::make_shared<Line>(made));
    manager->setBusinessLineDefaults();
    ASSERT_EQ(made->size(), 2u);
    EXPECT_TRUE((*made)[0].isNull());  // "KvLineMissing": no such template
    EXPECT_EQ((*made)[1], parse(R"({"a": 1, "Title": "<Line title>"})"));
}

TEST(Framework_IntelliManager, ptzLocksOfTwoChannelsAreReleasedEachInItsTime) {
    normalComponent();
    CIntelliManager* manager = CIntelliManager::instance();
    fwtest::FakeAnalyser& a = neighbours().addAnalyser(5, "SmokeFire", 79);
    fwtest::FakeAnalyser& b = neighbours().addAnalyser(6, "SmokeFire", 79);
    auto records = [](fwtest::FakeAnalyser& analyser) {
        Zorvan::Infra::CGuard guard(*analyser.handle);
        return analyser.lockRecords;
    };
    BPTool::CBinaryData none, out;
    Json::Value reply;
    const auto locked = std::chrono::steady_clock::now();
    ASSERT_TRUE(manager->setLockDuration(5, "d", "s", parse(R"({"time":1})"), none, reply, out));
    // A lock on another channel leaves channel 5's pending release alone.
    ASSERT_TRUE(manager->setLockDuration(6, "d", "s", parse(R"({"time":60})"), none, reply, out));
    for (int i = 0; i < 1000 && records(a).size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(records(a), (std::vector<uint8_t>{0, 1}));
    // The release comes once the lock's second has passed, never before (a slow machine only
    // makes it later).
    EXPECT_GE(std::chrono::steady_clock::now() - locked, std::chrono::milliseconds(950));
    EXPECT_EQ(records(b), std::vector<uint8_t>{0});
    // A new lock of channel 6 replaces its own pending release.
    ASSERT_TRUE(manager->setLockDuration(6, "d", "s", parse(R"({"time":1})"), none, reply, out));
    for (int i = 0; i < 1000 && records(b).size() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(records(b), (std::vector<uint8_t>{0, 0, 1}));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(records(a), (std::vector<uint8_t>{0, 1}));
}

// Each refusal of a request method says which member is wrong and what it must be, in the warning
// the relay answers with; the fields the callers read stay as they were.
TEST(Framework_IntelliManager, refusalsNameTheMemberAndWhatItMustBe) {
    normalComponent();
    fwtest::cameraRoot();
    CIntelliManager* manager = CIntelliManager::instance();
    BPTool::CBinaryData none, out;
    const std::string seconds =
        "the lock's duration in seconds, an integer from 0 (release) to 4294967";
    struct Case {
        int channel;
        const char* request;
        std::string reason;
    } cases[] = {
        {0, R"({"time":"abc"})", R"(setLockDuration "time" is "abc": it must be )" + seconds},
        {0, R"({"time":-5})", R"(setLockDuration "time" is -5: it must be )" + seconds},
        {0, R"({"time":[1,2]})", R"(setLockDuration "time" is [1,2]: it must be )" + seconds},
        {0, "{}", R"(setLockDuration needs "time": )" + seconds},
        {0, "-5", R"(setLockDuration takes {"time": seconds}, not -5: "time" is )" + seconds},
        {0, "[1,2]", R"(setLockDuration takes {"time": seconds}, not [1,2]: "time" is )" + seconds},
        {0, R"({"time":9999999})",
         "setLockDuration time 9999999 is too long: at most 4294967 seconds"},
        {0, R"({"time":99999999999})",
         "setLockDuration time 99999999999 is too long: at most 4294967 seconds"},
        {-1, R"({"time":1})",
         "setLockDuration channel is -1: it must be a channel number, 0 or more"},
    };
    for (const Case& c : cases) {
        Json::Value reply;
        Zorvan::Infra::CLogNotes notes;
        EXPECT_FALSE(manager->setLockDuration(c.channel, "devIntelliTracker", "setLockDuration",
                                              parse(c.request), none, reply, out))
            << c.request;
        EXPECT_NE(notes.last().find(c.reason), std::string::npos)
            << c.request << ": " << notes.last();
    }

    const uint8_t picture[] = {0xff, 0xd8, 0x01, 0xff, 0xd9};
    BPTool::CBinaryData data(picture, sizeof picture);
    BPTool::CBinaryData empty(picture, 0);  // a buffer without bytes is no picture either
    struct Upload {
        const char* request;
        const BPTool::CBinaryData& data;
        const char* reason;
        bool notDeal;
    } uploads[] = {
        {R"({"Pictures":[{"Name":"TrafficParking_a.jpg"},{"Name":"holiday.jpg"}]})", data,
         R"(updateOverlayPictureByChannel Pictures[1].Name is "holiday.jpg": it must contain )"
         R"(TrafficParking, CityMotorParking or TrafficFacility)",
         true},
        {R"({"Pictures":[{"Channel":0}]})", data,
         "updateOverlayPictureByChannel Pictures[0].Name is null: it must contain", true},
        {R"({"Pictures":[]})", data,
         R"(updateOverlayPictureByChannel needs "Pictures": a list of pictures {"Name": ..., )"
         R"("Channel": ...}, not [])",
         false},
        {R"({"Pictures":[{"Name":"TrafficParking_b.jpg"}]})", none,
         "updateOverlayPictureByChannel needs the picture's bytes as the request's data: it has "
         "none",
         false},
        {R"({"Pictures":[{"Name":"TrafficParking_b.jpg"}]})", empty,
         "updateOverlayPictureByChannel needs the picture's bytes as the request's data: it has "
         "none",
         false},
    };
    for (const Upload& u : uploads) {
        Json::Value reply;
        Zorvan::Infra::CLogNotes notes;
        EXPECT_FALSE(manager->updateOverlayPicture(0, "encode", "updateOverlayPictureByChannel",
                                                   parse(u.request), u.data, reply, out))
            << u.request;
        EXPECT_NE(notes.last().find(u.reason), std::string::npos)
            << u.request << ": " << notes.last();
        EXPECT_EQ(reply["AppExtraInfos"]["ErrorMessage"].asString(), u.notDeal ? "NotDeal" : "")
            << u.request;
    }
    Json::Value reply;
    Zorvan::Infra::CLogNotes notes;
    EXPECT_FALSE(manager->showOverlayPictureByChannel(0, "encode", "showOverlayPictureByChannel",
                                                      parse(R"({"Path":"holiday.jpg"})"), none,
                                                      reply, out));
    EXPECT_NE(notes.last().find(R"(showOverlayPictureByChannel Path is "holiday.jpg": it must )"
                                R"(contain TrafficParking, CityMotorParking, TrafficFacility or )"
                                R"(ShopSignAbnormal)"),
              std::string::npos)
        << notes.last();
    EXPECT_EQ(reply["AppExtraInfos"]["ErrorMessage"].asString(), "NotDeal");
}

TEST(Framework_IntelliManager, userImageDirectoryFollowsTheCameraRoot) {
    for (int i = 0; i < 2; ++i) {
        kv::test::ScopedCameraRoot root;
        EXPECT_EQ(getUserImageDir(), root.path() + "/mnt/appdata/usrImage");
    }
}

TEST(Framework_IntelliManager, pictureNamesStayInsideTheUserImageDirectory) {
    fwtest::cameraRoot();
    CIntelliManager* manager = CIntelliManager::instance();
    BPTool::CBinaryData none, out;
    const uint8_t picture[] = {0xff, 0xd8, 0xff, 0xd9};
    BPTool::CBinaryData data(picture, sizeof picture);

    // An upload name with a directory part is a file that cannot be opened; the others are kept.
    Json::Value reply;
    EXPECT_TRUE(manager->updateOverlayPicture(
        0, "encode", "u", parse(R"({"Pictures":[{"Name":"../TrafficParking_out.jpg"},
                              {"Name":"TrafficParking_in.jpg"}]})"),
        data, reply, out));
    EXPECT_EQ(reply["Infos"][0]["Error"].asString(), "FileOperateError");
    EXPECT_EQ(reply["Infos"][1]["Error"].asString(), "");
    EXPECT_FALSE(std::ifstream(kv::cameraPath("/mnt/appdata/TrafficParking_out.jpg")).good());
    EXPECT_TRUE(
        std::ifstream(kv::cameraPath("/mnt/appdata/usrImage/TrafficParking_in.jpg")).good());

    // A fetch path outside the directory is answered like a missing file, even when it exists.
    // A path already under the camera's root is taken as it is written (as every path on the
    // camera itself is), so its ".." is refused by the check of its own components.
    fwtest::writeFile("mnt/appdata/TrafficParking_secret.jpg", "secret");
    const std::string rooted =
        kv::cameraPath("/mnt/appdata/usrImage") + "/../TrafficParking_secret.jpg";
    for (const std::string& path :
         {std::string("/mnt/appdata/TrafficParking_secret.jpg"),
          std::string("/mnt/appdata/usrImage/../TrafficParking_secret.jpg"),
          std::string("TrafficParking/../x.jpg"), rooted}) {
        Json::Value r;
        Json::Value request;
        request["Path"] = path;
        EXPECT_FALSE(manager->showOverlayPictureByChannel(0, "encode", "s", request, none, r, out))
            << path;
        EXPECT_EQ(r["ErrorInfo"].asString(), "Load File Failed") << path;
    }
    Json::Value r;
    EXPECT_TRUE(manager->showOverlayPictureByChannel(
        0, "encode", "s", parse(R"({"Path":"/mnt/appdata/usrImage/TrafficParking_in.jpg"})"), none,
        r, out));
    EXPECT_EQ(out.len(), sizeof picture);
}

// Without the platform's configuration component there is no calibration to read.
TEST(Framework_IntelliManager, waterLevelWithoutTheConfigurationComponent) {
    if (!kv::test::inOwnProcess()) return;  // no fake configuration component in this process
    ASSERT_FALSE(Zorvan::AppIntelli::getExtConfigMgr());
    BPTool::CBinaryData none, out;
    Json::Value reply;
    EXPECT_FALSE(CIntelliManager::instance()->getWaterLevelCalibrateInfo(
        0, "devVideoAnalyse", "getWaterLevelCalibrateInfo", parse(R"({"PresetID":1,"RuleID":9})"),
        none, reply, out));
    EXPECT_TRUE(reply.isNull());
}

TEST(Framework_IntelliManager, requestHandlers) {
    normalComponent();
    fwtest::cameraRoot();
    kv::test::FakeExtConfigMgr& config = kv::test::registerFakeExtConfigMgr();
    CIntelliManager* manager = CIntelliManager::instance();
    BPTool::CBinaryData none, out;
    Json::Value reply;

    // Upload: a refused name stops the list, the pictures before it stay written.
    const uint8_t picture[] = {0xff, 0xd8, 0x01, 0xff, 0xd9};
    BPTool::CBinaryData data(picture, sizeof picture);
    EXPECT_FALSE(manager->updateOverlayPicture(
        0, "encode", "updateOverlayPictureByChannel",
        parse(R"({"Pictures":[{"Name":"TrafficParking_a.jpg","Channel":1,"PresetID":4},
                              {"Name":"holiday.jpg"}]})"),
        data, reply, out));
    EXPECT_EQ(reply["AppExtraInfos"]["ErrorMessage"].asString(), "NotDeal");
    EXPECT_EQ(reply["Infos"][0]["Error"].asString(), "");
    // The written picture's answer names its channel, preset and file.
    EXPECT_EQ(reply["Infos"][0]["Channel"].asInt(), 1);
    EXPECT_EQ(reply["Infos"][0]["PresetID"].asInt(), 4);
    EXPECT_EQ(reply["Infos"][0]["Path"].asString(),
              kv::cameraPath("/mnt/appdata/usrImage/TrafficParking_a.jpg"));
    EXPECT_FALSE(manager->updateOverlayPicture(0, "encode", "u", parse(R"({"Pictures":[]})"), data,
                                               reply, out));
    EXPECT_FALSE(manager->updateOverlayPicture(
        0, "encode", "u", parse(R"({"Pictures":[{"Name":"TrafficParking"}]})"), none, reply, out));
    // Fetch: "ShopSignAbnormal" may be read but not uploaded; an empty file fails.
    fwtest::writeFile("mnt/appdata/usrImage/ShopSignAbnormal.jpg", "");
    reply = Json::Value();
    EXPECT_FALSE(manager->showOverlayPictureByChannel(
        0, "encode", "s", parse(R"({"Path":"ShopSignAbnormal.jpg"})"), none, reply, out));
    EXPECT_EQ(reply["ErrorInfo"].asString(), "Load File Failed");
    reply = Json::Value();
    EXPECT_FALSE(manager->updateOverlayPicture(
        0, "encode", "u", parse(R"({"Pictures":[{"Name":"ShopSignAbnormal.jpg"}]})"), data, reply,
        out));
    EXPECT_EQ(reply["AppExtraInfos"]["ErrorMessage"].asString(), "NotDeal");
    EXPECT_FALSE(manager->showOverlayPictureByChannel(0, "encode", "s", parse(R"({"Path":5})"),
                                                      none, reply, out));
    EXPECT_TRUE(manager->showOverlayPictureByChannel(
        0, "encode", "s", parse(R"({"Path":"TrafficParking_a.jpg"})"), none, reply, out));
    ASSERT_EQ(out.len(), sizeof picture);
    EXPECT_EQ(out.data()[4], 0xd9);

    // PTZ lock: 0 releases at once; a time locks and a one-shot timer releases later.
    fwtest::FakeAnalyser& smoke = neighbours().addAnalyser(3, "SmokeFire", 79);
    EXPECT_TRUE(manager->setLockDuration(3, "devIntelliTracker", "setLockDuration",
                                         parse(R"({"time":0})"), none, reply, out));
    EXPECT_EQ(smoke.lockRecords, std::vector<uint8_t>{1});
    for (const char* bad : {R"({"time":-1})", R"({"time":"5"})", "{}", R"({"time":4294968})"})
        EXPECT_FALSE(manager->setLockDuration(3, "d", "s", parse(bad), none, reply, out)) << bad;
    EXPECT_FALSE(manager->setLockDuration(-1, "d", "s", parse(R"({"time":1})"), none, reply, out));
    EXPECT_TRUE(manager->setLockDuration(3, "d", "s", parse(R"({"time":1})"), none, reply, out));
    // The release timer records on its own thread, under the analyser's lock.
    auto lockRecords = [&smoke] {
        Zorvan::Infra::CGuard guard(*smoke.handle);
        return smoke.lockRecords;
    };
    for (int i = 0; i < 500 && lockRecords().size() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(lockRecords(), (std::vector<uint8_t>{1, 0, 1}));

    // Water-level calibration points: channel element, preset, then rule id.
    config.preset("_WaterLevelCalibrate_", parse(R"([
        [{"PresetID": 3, "RuleInfos": [{"ID": 9, "CalibratePoint": "preset3"}]},
         {"PresetID": 1, "RuleInfos": [{"ID": 9, "CalibratePoint": "ch0"}]}],
        [],
        [{"PresetID": 1, "RuleInfos": [{"ID": 8}]},
         {"PresetID": 1, "RuleInfos": [{"ID": 9, "CalibratePoint": "second"}]}]])"));
    struct Case {
        const char* request;
        bool ok;
        const char* point;  // or, refused, what the refusal says
    } cases[] = {
        {R"({"PresetID":1,"RuleID":9})", true, "ch0"},
        {R"({"PresetID":1,"RuleID":9,"Channel":2})", true, "second"},
        {R"({"PresetID":1,"RuleID":7,"Channel":2})", false,
         R"(getWaterLevelCalibrateInfo: channel 2 has no rule 7 under preset 1 in )"
         R"("_WaterLevelCalibrate_")"},
        {R"({"PresetID":"1","RuleID":9})", false,
         R"(getWaterLevelCalibrateInfo needs "PresetID": an integer, not "1")"},
        {"{}", false, R"(getWaterLevelCalibrateInfo needs "PresetID": an integer, not null)"},
        {R"({"PresetID":1})", false,
         R"(getWaterLevelCalibrateInfo needs "RuleID": an integer, not null)"},
        {R"({"PresetID":1,"RuleID":9,"Channel":5})", false,
         R"(getWaterLevelCalibrateInfo: "_WaterLevelCalibrate_" has no presets for channel 5)"},
    };
    for (const Case& c : cases) {
        Json::Value r;
        Zorvan::Infra::CLogNotes notes;
        EXPECT_EQ(manager->getWaterLevelCalibrateInfo(0, "d", "g", parse(c.request), none, r, out),
                  c.ok)
            << c.request;
        if (c.ok) {
            EXPECT_EQ(r["CalibratePoint"].asString(), c.point) << c.request;
        } else {
            EXPECT_NE(notes.last().find(c.point), std::string::npos)
                << c.request << ": " << notes.last();
        }
    }
    config.forget("_WaterLevelCalibrate_");
    Zorvan::Infra::CLogNotes notes;
    EXPECT_FALSE(manager->getWaterLevelCalibrateInfo(
        0, "d", "g", parse(R"({"PresetID":1,"RuleID":9})"), none, reply, out));
    EXPECT_NE(notes.last().find(R"(the platform holds no "_WaterLevelCalibrate_" configuration)"),
              std::string::npos)
        << notes.last();
}
