// The people-counting component: its rule types and rule classes, its scene capability and the
// check of a people-counting rule document.
#include <gtest/gtest.h>

#include <string>

#include "app/business/numberstat/NumberStatComponent.h"
#include "app/business/numberstat/NumberStatTaskHandlers.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/IntelliHandler.h"
#include "app/framework/RuleManager.h"
#include "app/rules/CountingRules.h"
#include "platform/path/TestProcess.h"
#include "shared/base/Log.h"
#include "shared/base/test/Capture.h"

using namespace Zorvan::Intelli;

namespace {

Json::Value parse(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

class NumberStat_Component : public testing::Test {
protected:
    void SetUp() override {
        m_level = Zorvan::Infra::getLogLevel();
        Zorvan::Infra::setLogLevel(6);
    }
    void TearDown() override { Zorvan::Infra::setLogLevel(m_level); }
    int m_level = 0;
};

}  // namespace

TEST_F(NumberStat_Component, ruleTypesRuleClassesAndSceneCapability) {
    CNumberStatComponent component("NumberStat");
    component.initComponent();
    EXPECT_EQ(component.getSceneTypeName(), "NumberStat");
    EXPECT_TRUE(component.getSceneCapSetting().test(5));
    EXPECT_FALSE(component.getSceneCapSetting().test(sceneCapVideoFormat));
    const struct {
        int type;
        bool (*served)(IIntelliHandler*);  // by the handler class of the rule type
    } handlers[] = {
        {14,
         [](IIntelliHandler* h) { return dynamic_cast<CNumberStatTaskHandler*>(h) != nullptr; }},
        {142,
         [](IIntelliHandler* h) {
             return dynamic_cast<CAreaManNumStatTaskHandler*>(h) != nullptr;
         }},
        {29, [](IIntelliHandler* h) {
             return dynamic_cast<CQueueDetectionTaskHandler*>(h) != nullptr;
         }}};
    for (const auto& h : handlers) {
        const int type = h.type;
        ASSERT_TRUE(component.isValidRuleType(type)) << type;
        IIntelliHandler* handler = component.createHandler(type);
        ASSERT_NE(handler, nullptr) << type;
        EXPECT_TRUE(h.served(handler)) << type;
        for (int bit : {ruleCapNotify, ruleCapFrameEvent, ruleCapDefault})
            EXPECT_TRUE(handler->getRuleCapSetting()->test(bit)) << type << " bit " << bit;
        EXPECT_FALSE(handler->getRuleCapSetting()->test(ruleCapEventId)) << type;
        component.releaseHandler(type, handler);
    }
    for (int type : {0, 13, 151}) EXPECT_FALSE(component.isValidRuleType(type)) << type;

    // The rule list a business brings is checked with the counting line's rule check; the area
    // and queue rules have none.
    struct Case {
        const char* rules;
        bool match;
    } lists[] = {
        {R"([{"Type": "NumberStat", "Config": {"DetectRegion": [], "DetectLine": []}},
             {"Type": "ManNumDetection"}, {"Type": "QueueDetection", "Config": 3}])",
         true},
        {R"([{"Type": "ManNumDetection"}, {"Type": "NumberStat", "Config": {"DetectRegion": []}}])",
         false},
    };
    for (const Case& c : lists) {
        bool match = !c.match;
        const std::string out =
            kv::test::captured([&] { match = component.isMatchConfig(parse(c.rules)); });
        EXPECT_EQ(match, c.match) << c.rules;
        EXPECT_EQ(out.find("appinfo Required DetectLine") != std::string::npos, !c.match) << out;
    }

    // A second registration of the line leaves the first rule classes in force.
    CNumberStatComponent again("NumberStat");
    again.initComponent();
    CRuleManager* rules = CRuleManager::instance();
    EXPECT_EQ(rules->getDefaultConfigFunction("NumberStat"), &CNumberStatRule::getDefaultConfig);
    EXPECT_EQ(rules->getDefaultConfigFunction("ManNumDetection"),
              &CAreaManNumStatRule::getDefaultConfig);
    EXPECT_EQ(rules->getDefaultConfigFunction("QueueDetection"),
              &CQueueDetectionRule::getDefaultConfig);
    for (const char* name : {"NumberStat", "ManNumDetection", "QueueDetection"}) {
        std::unique_ptr<IIntelliRule> rule(rules->createRule(name, 1));
        EXPECT_NE(rule, nullptr) << name;
    }
    EXPECT_NE(dynamic_cast<CNumberStatRule*>(
                  std::unique_ptr<IIntelliRule>(rules->createRule("NumberStat", 0)).get()),
              nullptr);

    component.destroyScene(nullptr);
}

TEST_F(NumberStat_Component, numberStatRuleDocumentCheck) {
    struct Case {
        const char* rule;
        bool accepted;
        const char* log;  // the line logged on refusal
    } cases[] = {
        {R"({"Config": {"DetectRegion": [[0, 0], [10, 10]], "DetectLine": [[0, 5], [10, 5]]}})",
         true, ""},
        {R"({"Config": {"DetectRegion": [], "DetectLine": []}})", true, ""},
        {R"({})", false, "appinfo Required Config\n"},
        {R"({"Config": [1, 2]})", false, "appinfo Required Config\n"},
        {R"({"Config": {"DetectLine": []}})", false, "appinfo Required DetectRegion\n"},
        {R"({"Config": {"DetectRegion": {}, "DetectLine": []}})", false,
         "appinfo Required DetectRegion\n"},
        {R"({"Config": {"DetectRegion": []}})", false, "appinfo Required DetectLine\n"},
        {R"({"Config": {"DetectRegion": [], "DetectLine": {"a": 1}}})", false,
         "appinfo Required DetectLine\n"},
        {R"([1])", false, "appinfo Required Config\n"},
    };
    for (const Case& c : cases) {
        const Json::Value rule = parse(c.rule);
        bool accepted = !c.accepted;
        const std::string out = kv::test::captured(
            [&] { accepted = CNumberStatComponent::onVerifyRuleNumberStat(rule); });
        EXPECT_EQ(accepted, c.accepted) << c.rule;
        if (c.accepted)
            EXPECT_EQ(out.find("Required"), std::string::npos) << c.rule << out;
        else
            EXPECT_NE(out.find(c.log), std::string::npos) << c.rule << " printed: " << out;
    }
}

// The line's loader enters one component named "NumberStat", which makes the people-counting
// scenes.
TEST_F(NumberStat_Component, theLoaderEntersTheLineUnderItsName) {
    if (!kv::test::inOwnProcess()) return;  // the component manager lives as long as the process
    loadNumberStat();
    IIntelliComponent* component = CIntelliComponentManager::instance()->getComponent("NumberStat");
    ASSERT_NE(dynamic_cast<CNumberStatComponent*>(component), nullptr);
    EXPECT_EQ(component->getSceneTypeName(), "NumberStat");
}
