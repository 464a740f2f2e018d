#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/analyser/EventRef.h"
#include "app/analyser/IntelliSnapMgr.h"
#include "app/analyser/test/AnalyserTestEnv.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/business/parkingSpace/ParkingSpaceLine.h"
#include "app/config/AppDefinition.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/RuleManager.h"
#include "app/rules/IntelliParkingRules.h"

using namespace Zorvan::Intelli;

void loadParkingSpace();

namespace {

class ParkingSpace_Line : public antest::AnalyserTest {
protected:
    void SetUp() override {
        antest::AnalyserTest::SetUp();
        definition(R"({"IntelliParkingMulti": [{"MaxRules": 4}]})");
        m_component =
            std::make_shared<CParingSpaceByIntelliParkingComponent>(g_parkingSpaceSceneName);
        m_component->initComponent();
    }
    void TearDown() override {
        m_component.reset();
        CAppDefinition::destroyInstance();
        antest::AnalyserTest::TearDown();
    }
    void definition(const char* json) {
        antest::writeUnder(m_root.path(), "app/pd/ProductDefinition", json);
        CAppDefinition::destroyInstance();
    }
    std::shared_ptr<CParingSpaceByIntelliParkingComponent> m_component;
};

struct SummarySink {
    void onSummary(const Json::Value& doc) { docs.push_back(doc); }
    std::vector<Json::Value> docs;
};

}  // namespace

// The component takes the three parking rule types and no other.
TEST_F(ParkingSpace_Line, componentTakesTheThreeParkingRuleTypes) {
    for (int type : {static_cast<int>(parkingStatusRuleType), static_cast<int>(parkingLotRuleType),
                     static_cast<int>(parkingLimitRuleType)})
        EXPECT_TRUE(m_component->isValidRuleType(type)) << type;
    EXPECT_FALSE(m_component->isValidRuleType(157));
    // The status rule notifies with frame events and defaults; the other two only notify.
    const struct {
        int type;
        bool bits[3];
        bool reportsParking;  // only status changes feed the parking server
    } caps[] = {{static_cast<int>(parkingStatusRuleType), {true, true, true}, true},
                {static_cast<int>(parkingLotRuleType), {true, false, false}, false},
                {static_cast<int>(parkingLimitRuleType), {true, false, false}, false}};
    for (const auto& c : caps) {
        IIntelliHandler* handler = m_component->createHandler(c.type);
        ASSERT_NE(handler, nullptr) << c.type;
        EXPECT_EQ(dynamic_cast<CParkingSpaceTaskHandler*>(handler) != nullptr, c.reportsParking)
            << c.type;
        ASSERT_NE(handler->getRuleCapSetting(), nullptr) << c.type;
        for (unsigned bit = 0; bit < 3; ++bit)
            EXPECT_EQ(handler->getRuleCapSetting()->test(bit), c.bits[bit]) << c.type << " " << bit;
        m_component->releaseHandler(c.type, handler);
    }
    // A scene keeps the capability set the component had when the scene was made.
    m_component->getSceneCapSetting().set(1, true);
    IIntelliScene* scene = m_component->createScene();
    EXPECT_TRUE(scene->getSceneCapSetting()->test(1));
    m_component->getSceneCapSetting().set(1, false);
    EXPECT_TRUE(scene->getSceneCapSetting()->test(1));
    m_component->destroyScene(scene);
}

// Only a parking product gets the component; its snapshot rule serves status changes and
// parking limits, not the parking-lot status.
TEST_F(ParkingSpace_Line, loaderAndSnapshotRuleMappings) {
    CIntelliComponentManager* components = CIntelliComponentManager::instance();
    IIntelliComponent* before = components->getComponent(g_parkingSpaceSceneName);
    definition("{}");
    loadParkingSpace();
    EXPECT_EQ(components->getComponent(g_parkingSpaceSceneName), before);
    definition(R"({"IntelliParkingMulti": [{"MaxRules": 4}]})");
    loadParkingSpace();
    IIntelliComponent* loaded = components->getComponent(g_parkingSpaceSceneName);
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded, before);  // a new component replaces any earlier one
    EXPECT_NE(dynamic_cast<CParingSpaceByIntelliParkingComponent*>(loaded), nullptr);

    CIntelliSnapMgr* snaps = CIntelliSnapMgr::instance();
    const SnapRulePtr status =
        snaps->getSnapRule(g_parkingSpaceSceneName, "ParkingStatusChangeDetection");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(snaps->getSnapRule(g_parkingSpaceSceneName, "ParkingLimitDetection"), status);
    EXPECT_EQ(snaps->getSnapRule(g_parkingSpaceSceneName, "ParkingLotStatusDetection"), nullptr);

    const struct {
        const char* name;
        bool (*is)(IIntelliRule*);
    } rules[] = {{"ParkingStatusChangeDetection",
                  [](IIntelliRule* r) {
                      return dynamic_cast<CParkingStatusChangeDetectionRule*>(r) != nullptr;
                  }},
                 {"ParkingLotStatusDetection",
                  [](IIntelliRule* r) {
                      return dynamic_cast<CParkingLotStatusDetectionRule*>(r) != nullptr;
                  }},
                 {"ParkingLimitDetection", [](IIntelliRule* r) {
                      return dynamic_cast<CParkingLimitDetectionRule*>(r) != nullptr;
                  }}};
    for (const auto& r : rules) {
        std::unique_ptr<IIntelliRule> rule(CRuleManager::instance()->createRule(r.name, 0));
        ASSERT_NE(rule, nullptr) << r.name;
        EXPECT_TRUE(r.is(rule.get())) << r.name;
    }
}

TEST_F(ParkingSpace_Line, handlerRecordsOfPlannedAndOpenAreas) {
    ParkingSpaceInfo planned;
    ASSERT_TRUE(CParkingSpaceTaskHandler::buildParkingInfo(
        antest::parse(
            R"({"Id": 7, "Config": {"ParkingGroup": [{"ParkingType": 1, "RealParkingNum": 3},
                                                                {"RealParkingNum": 2}]}})"),
        antest::parse(R"({"Data": {"UTC": 99, "ParkingStatus": [{"ID": 4, "ParkedNumber": 2},
                                                                 {"ID": 5, "ParkedNumber": 0}]}})"),
        planned));
    EXPECT_EQ(planned.type, 1u);
    EXPECT_EQ(planned.totalNum, 5u);
    EXPECT_EQ(planned.ruleId, 7u);
    EXPECT_EQ(planned.utc, 99u);
    ASSERT_EQ(planned.planArea.size(), 2u);
    EXPECT_EQ(planned.planArea[0].id, 4u);
    EXPECT_EQ(planned.planArea[0].isUsed, 1u);
    EXPECT_EQ(planned.planArea[1].isUsed, 0u);
    EXPECT_TRUE(planned.openArea.empty());

    ParkingSpaceInfo open;
    ASSERT_TRUE(CParkingSpaceTaskHandler::buildParkingInfo(
        antest::parse(R"({"Config": {"ParkingGroup": [{"ParkingType": 2, "RealParkingNum": 9}]}})"),
        antest::parse(R"({"Data": {"ParkingStatus": [{"ID": 1, "ParkedNumber": 7}]}})"), open));
    ASSERT_EQ(open.openArea.size(), 1u);
    EXPECT_EQ(open.openArea[0].parkingNum, 7u);
    EXPECT_TRUE(open.planArea.empty());

    ParkingSpaceInfo other;
    EXPECT_FALSE(CParkingSpaceTaskHandler::buildParkingInfo(
        antest::parse(R"({"Config": {"ParkingGroup": [{"ParkingType": 3}]}})"), antest::parse("{}"),
        other));
}

TEST_F(ParkingSpace_Line, handlerReportsToTheChannelsServer) {
    IIntelliScene* scene = m_component->createScene();
    scene->setChannel(5);
    CParkingStatusChangeDetectionRule rule;
    // The channel's server is the process's and keeps every rule's count: each run of this case
    // counts under a rule id of its own.
    static uint32_t run = 0;
    const uint32_t id = 3 + 100 * run++;
    rule.updateConfig(antest::parse(R"({"Id": )" + std::to_string(id) +
                                    R"(, "Type": "ParkingStatusChangeDetection", "Enable": true,
        "Config": {"PlanId": 2, "ParkingGroup": [{"ParkingType": 1, "RealParkingNum": 4}]}})"));
    CParkingSpaceTaskHandler handler(m_component.get(), nullptr, parkingStatusRuleType);
    handler.bindRule(scene, &rule);
    EXPECT_EQ(handler.getScene(), scene);
    EXPECT_EQ(handler.planId(), 2);
    EXPECT_EQ(handler.channel(), 5);
    ASSERT_EQ(handler.server(), VideoIntelliParkingServer::instance(5));

    uint8_t ext[256] = {};
    VideoAnalysePacket result{};
    Json::Value doc =
        antest::parse(R"({"Data": {"UTC": 5, "ParkingStatus": [{"ID": 1, "ParkedNumber": 1}]}})");
    handler.doBusiness(CEventRef(nullptr, &result), false,
                       doc);  // no extended data: nothing reported
    EXPECT_EQ(handler.server()->counts().count(id), 0u);
    result.extBlock = ext;  // a face service's block is no parking data
    handler.doBusiness(CEventRef(nullptr, &result), false, doc);
    EXPECT_EQ(handler.server()->counts().count(id), 0u);
    result.dataA = ext;
    // The report names the handler's channel and plan.
    SummarySink sink;
    const VideoIntelliParkingServer::SummaryProc proc(&SummarySink::onSummary, &sink);
    ASSERT_TRUE(handler.server()->attachSummaryProc(Json::Value(), proc));
    handler.doBusiness(CEventRef(nullptr, &result), false, doc);
    handler.server()->detachSummaryProc(Json::Value(), proc);
    EXPECT_EQ(handler.server()->counts()[id].totalNum, 1);
    EXPECT_EQ(handler.server()->counts()[id].totalRemainNum, 3);
    ASSERT_EQ(sink.docs.size(), 1u);
    EXPECT_EQ(sink.docs[0]["VideoStatSummary"]["Channel"].asInt(), 5);
    EXPECT_EQ(sink.docs[0]["VideoStatSummary"]["PtzPresetId"].asInt(), 2);
    EXPECT_EQ(sink.docs[0]["VideoStatSummary"]["UTC"].asInt(), 5);

    scene->setChannel(32);
    CParkingSpaceTaskHandler far(m_component.get(), nullptr, parkingStatusRuleType);
    EXPECT_EQ(far.planId(), 0);  // until a rule gives one
    far.bindRule(scene, &rule);
    EXPECT_EQ(far.server(), nullptr);
    far.doBusiness(CEventRef(nullptr, &result), false, doc);  // ignored
    m_component->destroyScene(scene);
}

TEST_F(ParkingSpace_Line, sceneKeepsTheConfidenceByte) {
    auto* scene = static_cast<CParkingSpaceScene*>(m_component->createScene());
    EXPECT_EQ(scene->getSceneType(), 64);
    EXPECT_FALSE(scene->isRealTimeEnabled());
    // A confidence the byte cannot hold is the scene's refusal: the configuration does not run.
    struct Case {
        const char* config;
        int stored;
        const char* refusal;
    } cases[] = {{R"({"Detail": {"Confidence": 300}})", 44,
                  "scene: Detail.Confidence is 300, not an integer from 0 to 255"},
                 {R"({"Detail": {"Confidence": -5}})", 0,
                  "scene: Detail.Confidence is -5, not an integer from 0 to 255"},
                 {R"({"Detail": {"Confidence": 0.5}})", 0,
                  "scene: Detail.Confidence is 0.5, not an integer from 0 to 255"},
                 {R"({"Detail": {"Confidence": 80}})", 80, ""},
                 {R"({"Detail": {"Confidence": 200}})", 200, ""}};
    for (const Case& c : cases) {
        scene->m_configRefusal.clear();
        ASSERT_TRUE(scene->fillDetailSceneStruct(antest::parse(c.config)));
        ASSERT_NE(scene->extensionRecord(), nullptr);
        EXPECT_EQ(scene->extensionRecord()[parkingSceneConfidence], c.stored) << c.config;
        // The algorithm finds the record through the scene structure.
        const uint8_t* reached = nullptr;
        std::memcpy(&reached,
                    reinterpret_cast<const uint8_t*>(&scene->m_sceneStruct.detail) +
                        parkingSceneExtensionPointer,
                    sizeof reached);
        EXPECT_EQ(reached, scene->extensionRecord()) << c.config;
        EXPECT_EQ(scene->m_configRefusal, c.refusal) << c.config;
    }
    m_component->destroyScene(scene);
}

// The plug-in reads the detection region as a region of 30 points: the line's module refuses a
// longer one, naming it, where 30 points and the common checks' refusals stay as they were.
TEST_F(ParkingSpace_Line, moduleRefusesADetectionRegionOfMoreThanThirtyPoints) {
    // A zigzag of n points: a region of some area.
    auto region = [](int n, const char* first = "[100,200]") {
        std::string r = std::string("[") + first;
        for (int i = 1; i < n; ++i)
            r += ",[" + std::to_string(100 + 10 * i) + "," + (i % 2 != 0 ? "500" : "200") + "]";
        return r + "]";
    };
    const struct {
        std::string config, refusal;
    } cases[] = {
        {R"({"ObjectType": "Vehicle", "DetectRegion": )" + region(31) + "}",
         "DetectRegion is " + region(31).substr(0, 80) +
             "..., not a list of at most 30 points [x, y] of the 0..8191 grid"},
        {R"({"ObjectType": "Vehicle", "DetectRegion": )" + region(30) + "}", ""},
        {R"({"ObjectType": "Vehicle", "DetectRegion": )" + region(31, "[9000,1]") + "}",
         "DetectRegion[0] is [9000,1], not a point [x, y] of the 0..8191 grid"},
        {R"({"ObjectType": "Vehicle"})", ""},
    };
    for (const auto& c : cases) {
        std::unique_ptr<IIntelliModule> module(m_component->createModule());
        ASSERT_NE(module, nullptr);
        module->init(nullptr, 0, antest::parse(c.config));
        EXPECT_EQ(module->refusal().text(), c.refusal) << c.config;
        const ModuleStruct& m = module->getModuleStruct();
        if (c.refusal.empty()) {
            EXPECT_LE(m.detectRegionPointNumber, CParkingSpaceModule::kDetectPointsMax);
        }
    }
}

TEST_F(ParkingSpace_Line, ruleFrameKeepsOnlyParkingStatusRules) {
    IIntelliScene* scene = m_component->createScene();
    CParkingSpaceUpdateSingleCfg updater(m_component.get(), scene);
    Json::Value frame = antest::parse(R"([{"Type": "ParkingLotStatusDetection", "Config": {}},
        {"Type": "ParkingStatusChangeDetection", "Config": {}},
        {"Type": "ParkingStatusChangeDetection", "Config": {"BlinkDetectRegionEnable": true}}])");
    updater.modifyRuleFrame(frame);
    ASSERT_EQ(frame.size(), 2u);
    EXPECT_EQ(frame[0]["Config"]["BlinkDetectRegionEnable"], false);
    EXPECT_EQ(frame[1]["Config"]["BlinkDetectRegionEnable"], true);

    Json::Value none = antest::parse(R"([{"Type": "ParkingLimitDetection"}])");
    const Json::Value before = none;
    updater.modifyRuleFrame(none);
    EXPECT_EQ(none, before);

    definition("{}");  // not a parking product: the frame is left alone
    Json::Value plain = antest::parse(
        R"([{"Type": "ParkingLotStatusDetection"}, {"Type": "ParkingStatusChangeDetection"}])");
    updater.modifyRuleFrame(plain);
    EXPECT_EQ(plain.size(), 2u);
    m_component->destroyScene(scene);
}
