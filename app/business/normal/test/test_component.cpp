// The perimeter component: product switches, rule types with their handlers, rule classes,
// snapshot rules and the loader.
#include <gtest/gtest.h>

#include <memory>

#include "app/analyser/IntelliSnapMgr.h"
#include "app/business/normal/NormalBusiness.h"
#include "app/business/normal/NormalComponent.h"
#include "app/business/normal/test/LinkageFakes.h"
#include "app/business/normal/test/NormalTestEnv.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/IntelliHandler.h"
#include "app/framework/IntelliRule.h"
#include "app/framework/RuleManager.h"
#include "app/rules/AreaStayRules.h"
#include "app/rules/CrossFenceDetectionRule.h"
#include "app/rules/CrossLineDetectionRule.h"
#include "app/rules/CrossRegionDetectionRule.h"
#include "app/rules/MoveDetectionRule.h"
#include "app/rules/RioterDetectionRule.h"
#include "app/rules/SmartMotionDetectionRule.h"
#include "app/rules/WanderDetectionRule.h"

void loadNormal();

using namespace Zorvan::Intelli;

namespace {

class Normal_Component : public nltest::NormalTest {};

const int kTypes[] = {0, 19, 1, 3, 7, 21, 9, 20, 6, 186};
const char* const kSnapshotNames[] = {
    "CrossFenceDetection", "CrossLineDetection", "CrossRegionDetection",
    "LeftDetection",       "MoveDetection",      "ParkingDetection",
    "RioterDetection",     "TakenAwayDetection", "WanderDetection"};

}  // namespace

TEST_F(Normal_Component, ruleTypesHandlersAndRuleClasses) {
    CNormalComponent component("Normal");
    component.initComponent();
    EXPECT_EQ(component.getSceneTypeName(), "Normal");
    CSceneCapSetting& cap = component.getSceneCapSetting();
    for (unsigned bit : {1u, 3u, 7u}) EXPECT_TRUE(cap.test(bit)) << bit;
    EXPECT_FALSE(cap.test(0));
    EXPECT_FALSE(cap.test(2));
    for (int type : kTypes) {
        EXPECT_TRUE(component.isValidRuleType(type)) << type;
        IIntelliHandler* handler = component.createHandler(type);
        ASSERT_NE(handler, nullptr) << type;
        EXPECT_TRUE(handler->getRuleCapSetting()->test(ruleCapNotify));
        EXPECT_TRUE(handler->getRuleCapSetting()->test(ruleCapFrameEvent));
        EXPECT_FALSE(handler->getRuleCapSetting()->test(ruleCapEventId));
        component.releaseHandler(type, handler);
    }
    EXPECT_FALSE(component.isValidRuleType(151));

    CRuleManager* rules = CRuleManager::instance();
    EXPECT_EQ(rules->getDefaultConfigFunction("CrossLineDetection"),
              &CCrossLineDetectionRule::getDefaultConfig);
    EXPECT_EQ(rules->getDefaultConfigFunction("TakenAwayDetection"),
              &CTakeAwayDetectionRule::getDefaultConfig);
    EXPECT_EQ(rules->getDefaultConfigFunction("SmartMotionDetection"),
              &CSmartMotionDetectionRule::getDefaultConfig);
    std::unique_ptr<IIntelliRule> smart(rules->createRule("SmartMotionDetection", 1));
    ASSERT_NE(smart, nullptr);
    EXPECT_EQ(smart->getAlgRuleType(), 186);
    std::unique_ptr<IIntelliRule> left(rules->createRule("LeftDetection", 0));
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->getAlgRuleType(), 3);

    std::unique_ptr<Zorvan::AppIntelli::IIntelliBusinessPrototype> business(
        component.createBusiness(1));
    auto* normal = dynamic_cast<CNormalBusiness*>(business.get());
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(normal->getChannel(), 1u);
    EXPECT_TRUE(normal->isSupportedSubstatus());

    nltest::linkage().patrolEnabled = true;
    component.destroyScene(nullptr);  // nothing, not even the patrol
    EXPECT_TRUE(nltest::linkage().patrol().empty());
}

// Every rule name makes an object of its own class (told apart by its algorithm type) and hands
// out that class's default configuration.
TEST_F(Normal_Component, everyRuleNameMakesItsOwnClass) {
    CNormalComponent component("Normal");
    component.initComponent();
    struct Row {
        const char* name;
        int algType;
        CRuleManager::DefaultConfigFunction defaultConfig;
    };
    const Row rows[] = {
        {"CrossFenceDetection", 19, &CCrossFenceDetectionRule::getDefaultConfig},
        {"CrossLineDetection", 0, &CCrossLineDetectionRule::getDefaultConfig},
        {"CrossRegionDetection", 1, &CCrossRegionDetectionRule::getDefaultConfig},
        {"LeftDetection", 3, &CLeftDetectionRule::getDefaultConfig},
        {"MoveDetection", 7, &CMoveDetectionRule::getDefaultConfig},
        {"ParkingDetection", 21, &CParkingDetectionRule::getDefaultConfig},
        {"RioterDetection", 9, &CRioterDetectionRule::getDefaultConfig},
        {"TakenAwayDetection", 20, &CTakeAwayDetectionRule::getDefaultConfig},
        {"WanderDetection", 6, &CWanderDetectionRule::getDefaultConfig},
        {"SmartMotionDetection", 186, &CSmartMotionDetectionRule::getDefaultConfig},
    };
    CRuleManager* rules = CRuleManager::instance();
    for (const Row& row : rows) {
        std::unique_ptr<IIntelliRule> rule(rules->createRule(row.name, 0));
        ASSERT_NE(rule, nullptr) << row.name;
        EXPECT_EQ(rule->getAlgRuleType(), row.algType) << row.name;
        EXPECT_EQ(rules->getDefaultConfigFunction(row.name), row.defaultConfig) << row.name;
    }
}

TEST_F(Normal_Component, theLastLargeModelChannelDecidesTheEventIdBit) {
    struct Case {
        const char* pd;
        bool bit;
    };
    const Case cases[] = {
        {R"({"NormalMulti": [{"LLM": {"Support": true, "SupportWarnEventNotify": true}},
                             {"LLM": {"Support": true, "SupportWarnEventNotify": false}}]})",
         false},
        {R"({"NormalMulti": [{"LLM": {"Support": true, "SupportWarnEventNotify": false}},
                             {"LLM": {"Support": true, "SupportWarnEventNotify": true}}]})",
         true},
        {R"({"NormalMulti": [{"LLM": {"Support": true, "SupportWarnEventNotify": true}},
                             {"LLM": {"Support": false, "SupportWarnEventNotify": false}}]})",
         true},
        {R"({"NormalMulti": [{"LLM": {"Support": true, "SupportWarnEventNotify": true}},
                             {"LLM": {"Support": true, "SupportWarnEventNotify": 0}}]})",
         true},
        {R"({"NormalMulti": {"LLM": {"Support": true, "SupportWarnEventNotify": true}}})", false},
    };
    for (const Case& c : cases) {
        setProductDefinition(c.pd);
        CNormalComponent component("Normal");
        component.initComponent();
        EXPECT_EQ(component.isSupportWarnEvent(), c.bit) << c.pd;
        IIntelliHandler* handler = component.createHandler(1);
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->getRuleCapSetting()->test(ruleCapEventId), c.bit) << c.pd;
        component.releaseHandler(1, handler);
    }
}

TEST_F(Normal_Component, snapshotRulesOnlyForSnapModesTwoAndThree) {
    CIntelliSnapMgr* snaps = CIntelliSnapMgr::instance();
    struct Case {
        const char* pd;
        bool registers;
    };
    const Case cases[] = {
        {R"({})", false},
        {R"({"Normal": {"SupportSnapMode": 1}})", false},
        {R"({"Normal": {"SupportSnapMode": "2"}})", false},
        {R"({"Normal": {"SupportSnapMode": 4294967298}})", false},  // beyond an int: no mode
        {R"({"Normal": {"SupportSnapMode": 2}})", true},
        {R"({"Normal": {"SupportSnapMode": 3}})", true},
        {R"({"Normal": {"SupportSnapMode": 4}})", false},
    };
    for (const Case& c : cases) {
        setProductDefinition(c.pd);
        SnapRulePtr before = snaps->getSnapRule("Normal", "CrossLineDetection");
        CNormalComponent component("Normal");
        component.initComponent();
        SnapRulePtr after = snaps->getSnapRule("Normal", "CrossLineDetection");
        if (!c.registers) {
            EXPECT_EQ(after, before) << c.pd;
            continue;
        }
        ASSERT_TRUE(after) << c.pd;
        EXPECT_NE(after, before) << c.pd;
        EXPECT_EQ(after->getRuleName(), "Normal");
        for (const char* name : kSnapshotNames)
            EXPECT_EQ(snaps->getSnapRule("Normal", name), after) << name;
        EXPECT_NE(snaps->getSnapRule("Normal", "SmartMotionDetection"), after);
    }
}

TEST_F(Normal_Component, theLoaderRegistersTheComponent) {
    loadNormal();
    IIntelliComponent* component = CIntelliComponentManager::instance()->getComponent("Normal");
    ASSERT_NE(component, nullptr);
    EXPECT_NE(dynamic_cast<CNormalComponent*>(component), nullptr);
}
