// The object-detection component: rule types with their handler, rule classes, shared
// configurations, the rule-count check, the reduced rule frame and the loader.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/analyser/IntelliSnapMgr.h"
#include "app/business/objectdetect/ObjectDetectBusiness.h"
#include "app/business/objectdetect/ObjectDetectComponent.h"
#include "app/business/objectdetect/ObjectDetectSnap.h"
#include "app/business/objectdetect/test/ObjectDetectTestEnv.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/IntelliHandler.h"
#include "app/framework/RuleManager.h"
#include "app/rules/ObjectDetectRule.h"

void loadObjectDetect();

using namespace Zorvan::Intelli;
using odtest::parse;

namespace {

class ObjectDetect_Component : public odtest::ObjectDetectTest {};

}  // namespace

TEST_F(ObjectDetect_Component, ruleTypesRuleClassesAndSharedConfigurations) {
    CObjectDetectComponent component("ObjectDetect");
    component.initComponent();
    EXPECT_EQ(component.getSceneTypeName(), "ObjectDetect");
    EXPECT_TRUE(component.getSceneCapSetting().test(sceneCapVideoFormat));
    EXPECT_FALSE(component.getSceneCapSetting().test(sceneCapEmptyRules));
    for (int type : {151, 152, 153}) {
        ASSERT_TRUE(component.isValidRuleType(type)) << type;
        IIntelliHandler* handler = component.createHandler(type);
        ASSERT_NE(handler, nullptr) << type;
        EXPECT_TRUE(handler->getRuleCapSetting()->test(ruleCapNotify));
        EXPECT_FALSE(handler->getRuleCapSetting()->test(ruleCapFrameEvent));
        EXPECT_FALSE(handler->getRuleCapSetting()->test(ruleCapDefault));
        // Only the human-trait type has the line's own handler.
        EXPECT_EQ(dynamic_cast<CObjectDetectTaskHandler*>(handler) != nullptr, type == 151);
        component.releaseHandler(type, handler);
    }
    EXPECT_FALSE(component.isValidRuleType(0));

    CRuleManager* rules = CRuleManager::instance();
    EXPECT_EQ(rules->getDefaultConfigFunction("VehicleDetect"),
              &CVehicleDetectRule::getDefaultConfig);
    EXPECT_EQ(rules->getDefaultConfigFunction("HumanTrait"), &CHumanTraitRule::getDefaultConfig);
    EXPECT_EQ(rules->getDefaultConfigFunction("NonMotorDetect"),
              &CNonMotorDetectRule::getDefaultConfig);
    // Each rule class creates its own rule.
    std::unique_ptr<IIntelliRule> vehicle(rules->createRule("VehicleDetect", 0));
    std::unique_ptr<IIntelliRule> human(rules->createRule("HumanTrait", 0));
    std::unique_ptr<IIntelliRule> nonMotor(rules->createRule("NonMotorDetect", 0));
    EXPECT_NE(dynamic_cast<CVehicleDetectRule*>(vehicle.get()), nullptr);
    EXPECT_NE(dynamic_cast<CHumanTraitRule*>(human.get()), nullptr);
    EXPECT_NE(dynamic_cast<CNonMotorDetectRule*>(nonMotor.get()), nullptr);

    // One snapshot rule serves the three rule types.
    SnapRulePtr snap = CIntelliSnapMgr::instance()->getSnapRule("ObjectDetect", "HumanTrait");
    ASSERT_TRUE(snap);
    EXPECT_NE(dynamic_cast<CObjectDetectSnap*>(snap.get()), nullptr);
    for (const char* type : {"VehicleDetect", "NonMotorDetect"})
        EXPECT_EQ(CIntelliSnapMgr::instance()->getSnapRule("ObjectDetect", type), snap) << type;

    // A second component registers its shared configurations once more without harm.
    CObjectDetectComponent again("ObjectDetect");
    again.initComponent();

    IIntelliScene* scene = component.createScene();
    EXPECT_EQ(static_cast<IIntelliScene*>(component.getLastScene()), scene);
    component.destroyScene(scene);
    EXPECT_EQ(component.getLastScene(), nullptr);
    component.destroyScene(nullptr);
    std::unique_ptr<Zorvan::AppIntelli::IIntelliBusinessPrototype> business(
        component.createBusiness(1));
    EXPECT_NE(dynamic_cast<CObjectDetectBusiness*>(business.get()), nullptr);
}

TEST_F(ObjectDetect_Component, ruleCountAgainstMaxRules) {
    const Json::Value three = parse(R"([{"Class": "ObjectDetect"}, {"Class": "ObjectDetect"},
                                        {"Class": "Normal"}, {"Class": "ObjectDetect"}])");
    const Json::Value two = parse(R"([{"Class": "ObjectDetect"}, {"Class": "Normal"},
                                      {"Class": "ObjectDetect"}])");
    CObjectDetectComponent component("ObjectDetect");
    EXPECT_TRUE(component.checkRuleCount(three, 0));  // no product definition
    setProductDefinition(R"({"ObjectDetect": [{"MaxRules": 2}, {}]})");
    EXPECT_FALSE(component.checkRuleCount(three, 0));
    EXPECT_TRUE(component.checkRuleCount(two, 0));    // other classes do not count
    EXPECT_TRUE(component.checkRuleCount(three, 1));  // the channel has no "MaxRules"
    EXPECT_TRUE(component.checkRuleCount(three, 5));  // no element for the channel
}

TEST_F(ObjectDetect_Component, ruleFrameKeepsRegionsAndTheFirstDirectionStatistic) {
    CObjectDetectUpdateSingleCfg updater(nullptr, nullptr);
    Json::Value frame = parse(R"([
        {"Class": "Normal", "Id": 9},
        {"Class": "ObjectDetect", "Id": 1, "Name": "a", "Enable": true, "Type": "HumanTrait",
         "PtzPresetId": 0, "Extra": 5,
         "Config": {"DetectRegion": [[1, 2]], "ExcludeRegion": [], "FaceSnapEnable": true,
                    "DirectionStats": {"Enable": false, "DetectLine": [[0, 0]], "Direction": 1}}},
        {"Class": "ObjectDetect", "Id": 2,
         "Config": {"DetectRegion": [[3, 4]],
                    "DirectionStats": {"Enable": true, "DetectLine": [[5, 6]], "Direction": 2}}},
        {"Class": "ObjectDetect", "Id": 3,
         "Config": {"DirectionStats": {"Enable": true, "DetectLine": [[7, 8]], "Direction": 0}}}])");
    updater.modifyRuleFrame(frame);
    ASSERT_EQ(frame.size(), 3u);
    EXPECT_EQ(frame[0]["Id"].asInt(), 1);
    EXPECT_EQ(frame[0]["Name"].asString(), "a");
    EXPECT_FALSE(frame[0].isMember("Extra"));
    // The six head members of the rule travel as they are.
    EXPECT_EQ(frame[0]["Class"].asString(), "ObjectDetect");
    EXPECT_EQ(frame[0]["Enable"], Json::Value(true));
    EXPECT_EQ(frame[0]["Type"].asString(), "HumanTrait");
    EXPECT_EQ(frame[0].getMemberNames(),
              (std::vector<std::string>{"Class", "Config", "Enable", "Id", "Name", "PtzPresetId",
                                        "Type"}));
    EXPECT_EQ(frame[0]["Config"]["DetectRegion"][0][1].asInt(), 2);
    EXPECT_FALSE(frame[0]["Config"].isMember("FaceSnapEnable"));
    EXPECT_TRUE(frame[0]["Config"]["ExcludeRegion"].isArray());
    EXPECT_EQ(frame[0]["PtzPresetId"], Json::Value(0));
    EXPECT_FALSE(frame[0]["Config"].isMember("DirectionStats"));  // not enabled
    EXPECT_EQ(frame[1]["Config"]["Direction"].asInt(), 2);
    EXPECT_EQ(frame[1]["Config"]["DetectLine"][0][0].asInt(), 5);
    EXPECT_TRUE(frame[1]["Config"]["DirectionStats"]["Enable"].asBool());
    EXPECT_FALSE(frame[2]["Config"].isMember("DirectionStats"));  // only the first one
    EXPECT_FALSE(frame[2]["Config"].isMember("Direction"));

    // Only a bool "Enable" counts.
    Json::Value numberEnable = parse(R"([{"Class": "ObjectDetect",
        "Config": {"DirectionStats": {"Enable": 1, "DetectLine": [[1, 1]], "Direction": 1}}}])");
    updater.modifyRuleFrame(numberEnable);
    ASSERT_EQ(numberEnable.size(), 1u);
    EXPECT_FALSE(numberEnable[0]["Config"].isMember("DirectionStats"));

    Json::Value notArray = parse(R"({"Class": "ObjectDetect"})");
    updater.modifyRuleFrame(notArray);
    EXPECT_TRUE(notArray.isArray());
    EXPECT_EQ(notArray.size(), 0u);
}

TEST_F(ObjectDetect_Component, loaderRegistersTheComponent) {
    loadObjectDetect();
    IIntelliComponent* component =
        CIntelliComponentManager::instance()->getComponent("ObjectDetect");
    ASSERT_NE(component, nullptr);
    EXPECT_NE(dynamic_cast<CObjectDetectComponent*>(component), nullptr);
}
