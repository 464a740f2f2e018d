// A rule document member whose value the rule cannot take (a text where a number goes, a point off
// the grid, a number its field cannot hold, an unknown name) is named with its value: the rule is
// refused with its configuration instead of running on zeros. Members left out are no refusal.
#include <gtest/gtest.h>

#include "app/framework/RuleManager.h"
#include "app/rules/test/RuleTestCamera.h"

using namespace Zorvan::Intelli;
using namespace rulestest;

namespace {

class Rules_Refusal : public RuleCamera {};

const char* const kTypes[] = {"CrossLineDetection",
                              "CrossFenceDetection",
                              "CrossRegionDetection",
                              "LeftDetection",
                              "TakenAwayDetection",
                              "ParkingDetection",
                              "WanderDetection",
                              "MoveDetection",
                              "RioterDetection",
                              "SmartMotionDetection",
                              "FaceDetection",
                              "FaceAnalysis",
                              "NumberStat",
                              "ManNumDetection",
                              "QueueDetection",
                              "VehicleDetect",
                              "HumanTrait",
                              "NonMotorDetect",
                              "RoadDamageDetection",
                              "ParkingStatusChangeDetection",
                              "ParkingLotStatusDetection",
                              "ParkingLimitDetection",
                              "ObjectPlacement",
                              "ObjectRemoval",
                              "WorkStatDetection",
                              "WorkClothesDetection"};

// The rule of the type with the configuration merged over its type's defaults, as a scene
// builds it.
std::string refusalOf(const char* type, const std::string& config, const char* top = "") {
    Json::Value doc = parse(std::string(R"({"Type": ")") + type + R"(", "Name": "r", "Id": 1)" +
                            top + R"(, "Config": )" + config + "}");
    auto rule = makeRule(CRuleManager::instance()->withDefaults(type, doc));
    return rule ? rule->refusal().text() : "no rule";
}

}  // namespace

// What every type writes as its defaults is what the type takes, on a product that offers every
// capability the rules read and on one that offers none.
TEST_F(Rules_Refusal, everyTypesDefaultsAreTaken) {
    for (const char* pd :
         {"{}", R"({"ObjectDetect": [{"VehicleDetect": {"SupportVecQualityFilter": true,
              "SupportVehWithPlate": true, "PlateFilter": {"Support": true},
              "SupportSnapPolicyVersions": "V2"}, "HumanTrait": {"SupportSnapPolicy": true}}],
              "OperateMonitor": [{"SupportLinkDB": true}], "Normal": {"CrossLineDetection":
              {"SupportTrack": true, "PatrolLinkage": {"Support": true}}}, "FaceAnalysis":
              {"DuplicateRemovalSupport": true, "SupportDuplicateByTimeSection":
              {"Support": true}}})"}) {
        setProductDefinition(pd);
        for (const char* type : kTypes) {
            Json::Value defaults;
            CRuleManager::DefaultConfigFunction fill =
                CRuleManager::instance()->getDefaultConfigFunction(type);
            ASSERT_NE(fill, nullptr) << type;
            ASSERT_TRUE(fill(nullptr, defaults)) << type;
            defaults["Type"] = type;
            auto rule = makeRule(defaults);
            ASSERT_TRUE(rule) << type;
            EXPECT_FALSE(rule->refusal().refused()) << type << ": " << rule->refusal().text();
        }
    }
}

// The values the issue met (a line through 1e308, a point of texts, a text sensitivity) and one of
// each other kind, per rule family; the same member well given is taken.
TEST_F(Rules_Refusal, aValueTheRuleCannotTakeIsNamedWithItsMember) {
    const char* const grid = ", not a point [x, y] of the 0..8191 grid";
    struct Case {
        const char* type;
        const char* bad;
        const char* good;
        std::string refusal;
    } cases[] = {
        {"CrossLineDetection", R"({"DetectLine": [[10, 20], [1e308, -1e308]]})",
         R"({"DetectLine": [[10, 20], [8191, 0]]})",
         std::string("DetectLine[1] is [1e+308,-1e+308]") + grid},
        {"CrossRegionDetection", R"({"DetectRegion": [["NaN", "Infinity"], [1, 2], [3, 4]]})",
         R"({"DetectRegion": [[0, 0], [1, 2], [3, 4]]})",
         std::string(R"(DetectRegion[0] is ["NaN","Infinity"])") + grid},
        {"CrossLineDetection", R"({"Sensitivity": "NaN"})", R"({"Sensitivity": 9})",
         R"(Sensitivity is "NaN", not an integer from 0 to 255)"},
        {"CrossLineDetection", R"({"Direction": "Bothh"})", R"({"Direction": "Both"})",
         R"(Direction is "Bothh", not one of LeftToRight, RightToLeft or Both)"},
        {"CrossLineDetection", R"({"TriggerPosition": ["Center", "Middle"]})",
         R"({"TriggerPosition": ["Center", "TopCenter"]})",
         R"(TriggerPosition[1] is "Middle", not one of Center, LeftCenter, TopCenter, RightCenter )"
         R"(or BottomCenter)"},
        {"CrossLineDetection", R"({"TrackDuration": 70000})", R"({"TrackDuration": 65535})",
         "TrackDuration is 70000, not an integer from 0 to 65535"},
        {"CrossLineDetection", R"({"SizeFilter": {"MinSize": ["a", 1]}})",
         R"({"SizeFilter": {"MinSize": [8, 1]}})",
         std::string(R"(SizeFilter.MinSize is ["a",1])") + grid},
        {"CrossLineDetection", R"({"SizeFilter": {"Type": "Huge"}})",
         R"({"SizeFilter": {"Type": "ByArea"}})",
         R"(SizeFilter.Type is "Huge", not one of ByLength, ByArea or ByWidthHeight)"},
        {"CrossFenceDetection", R"({"UpstairsLine": [[1, 2], [3, 8192]]})",
         R"({"UpstairsLine": [[1, 2], [3, 8191]]})",
         std::string("UpstairsLine[1] is [3,8192]") + grid},
        {"CrossRegionDetection", R"({"Action": ["Cross", "Jump"]})", R"({"Action": ["Cross"]})",
         R"(Action[1] is "Jump", not one of Appear, Disappear, Inside or Cross)"},
        {"CrossRegionDetection", R"({"Action": "Cross"})", R"({"Action": ["Cross"]})",
         R"(Action is "Cross", not a list of names, each one of Appear, Disappear, Inside or )"
         R"(Cross)"},
        {"CrossRegionDetection", R"({"Action": ["Cross"], "Direction": "Inn"})",
         R"({"Action": ["Cross"], "Direction": "Enter"})",
         R"(Direction is "Inn", not one of Enter, Leave or Both)"},
        {"CrossRegionDetection", R"({"Action": ["Inside"], "MinTargets": "3"})",
         R"({"Action": ["Inside"], "MinTargets": 3})",
         R"(MinTargets is "3", not an integer from 0 to 65535)"},
        {"WanderDetection", R"({"TriggerTargetsNumber": 1.5})", R"({"TriggerTargetsNumber": 2})",
         "TriggerTargetsNumber is 1.5, not an integer from 0 to 65535"},
        {"MoveDetection", R"({"DetectType": ["Fast"]})", R"({"DetectType": ["FastMove"]})",
         R"(DetectType[0] is "Fast", not one of FastMove, AbruptSpeedup or AbruptSlowdown)"},
        {"RioterDetection", R"({"MinDetectRect": [[1, 2]]})",
         R"({"MinDetectRect": [[1, 2], [3, 4]]})",
         "MinDetectRect is [[1,2]], not two points [[x, y], [x, y]] of the 0..8191 grid"},
        {"SmartMotionDetection", R"({"polygons": [{"pointNumber": 2, "points": [{"x": 1, "y": 2},
             {"x": "a", "y": 2}]}]})",
         R"({"polygons": [{"pointNumber": 2, "points": [{"x": 1, "y": 2}, {"x": 3, "y": 2}]}]})",
         R"(polygons[0].points[1].x is "a", not an integer from -2147483648 to 2147483647)"},
        {"FaceDetection", R"({"HumanFaceTypes": ["Normal", "Weird"]})",
         R"({"HumanFaceTypes": ["Normal", "HideEye"]})",
         R"(HumanFaceTypes[1] is "Weird", not one of Normal, HideEye, HideNose, HideMouth, )"
         R"(AdjacentFace or AbnormalFace)"},
        {"FaceAnalysis", R"({"DuplicateRemoval": {"Enable": true, "Time": -1, "Accuracy": 2}})",
         R"({"DuplicateRemoval": {"Enable": true, "Time": 1, "Accuracy": 2}})",
         "DuplicateRemoval.Time is -1, not an integer from 0 to 4294967295"},
        {"NumberStat", R"({"Direction": [[1, 2], [3, "x"]]})", R"({"Direction": [[1, 2], [3, 4]]})",
         std::string(R"(Direction[1] is [3,"x"])") + grid},
        {"ManNumDetection", R"({"DetectRegion": [[1, 2], [3, 4], [5, 9000]]})",
         R"({"DetectRegion": [[1, 2], [3, 4], [5, 8000]]})",
         std::string("DetectRegion[2] is [5,9000]") + grid},
        {"VehicleDetect", R"({"ExcludeRegion": [[[1, 2], [-1, 0]]]})",
         R"({"ExcludeRegion": [[[1, 2], [1, 0]]]})",
         std::string("ExcludeRegion[0][1] is [-1,0]") + grid},
        {"VehicleDetect", R"({"PlateRecordName": "GreyList"})",
         R"({"PlateRecordName": "TrafficRedList"})",
         R"(PlateRecordName is "GreyList", not one of TrafficBlackList or TrafficRedList)"},
        {"HumanTrait", R"({"DirectionStats": {"Enable": true, "Direction": "Up"}})",
         R"({"DirectionStats": {"Enable": true, "Direction": "LeftToRight"}})",
         R"(DirectionStats.Direction is "Up", not one of LeftToRight, RightToLeft or Both)"},
        {"RoadDamageDetection", R"({"AlarmType": ["Pothole"]})",
         R"({"AlarmType": ["RoadPothole"]})",
         R"(AlarmType[0] is "Pothole", not one of RoadPothole, RoadCrazing, RoadHorizontalCrack or )"
         R"(RoadVerticalCrack)"},
        {"ParkingStatusChangeDetection",
         R"({"ParkingGroup": [{"ParkingArray": [{"ID": 1, "Region": [[1, 2], [3, 4], [5, 9]]},
             {"ID": 2, "Region": [[1, 2], [99999, 1], [5, 6]]}]}]})",
         R"({"ParkingGroup": [{"ParkingArray": [{"ID": 1, "Region": [[1, 2], [3, 4], [5, 9]]},
             {"ID": 2, "Region": [[1, 2], [8191, 1], [5, 6]]}]}]})",
         std::string("ParkingGroup[0].ParkingArray[1].Region[1] is [99999,1]") + grid},
        {"ParkingStatusChangeDetection",
         R"({"ParkingGroup": [{"RealParkingNum": 3}, {"RealParkingNum": -1}]})",
         R"({"ParkingGroup": [{"RealParkingNum": 3}, {"RealParkingNum": 1}]})",
         "ParkingGroup[1].RealParkingNum is -1, not an integer from 0 to 4294967295"},
        {"ParkingLotStatusDetection", R"({"PlanId": "NaN"})", R"({"PlanId": 4})",
         R"(PlanId is "NaN", not an integer from 0 to 2147483647)"},
        {"ObjectPlacement", R"({"SubObjTypes": {"a": ["Box", "Table"]}})",
         R"({"SubObjTypes": {"a": ["Box", "Bag"]}})",
         R"(SubObjTypes.a[1] is "Table", not one of Other, Box, Bag, Luggage, Bicycle, )"
         R"(Electricbike, Tricycle, MobilePhone or Laptop)"},
        {"WorkStatDetection", R"({"RuleType": ["NoWorker"], "WorkStatDescription":
             [{"AlarmTime": -5}]})",
         R"({"RuleType": ["NoWorker"], "WorkStatDescription": [{"AlarmTime": 5}]})",
         "WorkStatDescription[0].AlarmTime is -5, not an integer from 0 to 4294967295"},
        {"WorkClothesDetection", R"({"DetectRegion": [[1, 2], [3, true], [5, 6]]})",
         R"({"DetectRegion": [[1, 2], [3, 4], [5, 9]]})",
         std::string("DetectRegion[1] is [3,true]") + grid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.bad);
        EXPECT_EQ(refusalOf(c.type, c.bad), c.refusal);
        EXPECT_EQ(refusalOf(c.type, c.good), "");
    }
    // Members of the rule's top level too.
    EXPECT_EQ(refusalOf("CrossLineDetection", "{}", R"(, "priority": 300)"),
              "priority is 300, not an integer from 0 to 255");
    EXPECT_EQ(refusalOf("CrossLineDetection", "{}", R"(, "priority": 3)"), "");
    // The events name the rule by its "Id" (the later "Id" is the one the document keeps).
    EXPECT_EQ(refusalOf("CrossLineDetection", "{}", R"(, "Id": "3")"),
              R"(Id is "3", not an integer from 0 to 65535)");
    EXPECT_EQ(refusalOf("CrossLineDetection", "{}", R"(, "Id": 2.5)"),
              "Id is 2.5, not an integer from 0 to 65535");
}

// A parking space's polygon holds 30 points where the analysis keeps it: one of 31 is refused with
// its member, in each of the three parking rules, where 30 are taken.
TEST_F(Rules_Refusal, aParkingSpaceOfMoreThanThirtyPointsIsNamed) {
    // A zigzag: its points outline a surface.
    auto region = [](int n) {
        std::string r = "[";
        for (int i = 0; i < n; ++i)
            r += std::string(i != 0 ? "," : "") + "[" + std::to_string(100 + 10 * i) +
                 (i % 2 == 0 ? ",200]" : ",900]");
        return r + "]";
    };
    auto config = [&](int n) {
        return R"({"ParkingGroup": [{"ParkingArray": [{"ID": 1, "Region": [[1, 2], [3, 4], [5, 9]]},
                  {"ID": 2, "Region": )" +
               region(n) + "}]}]}";
    };
    const std::string named = "ParkingGroup[0].ParkingArray[1].Region is " +
                              region(31).substr(0, 80) +
                              "..., not a list of at most 30 points [x, y] of the 0..8191 grid";
    for (const char* type :
         {"ParkingStatusChangeDetection", "ParkingLotStatusDetection", "ParkingLimitDetection"}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(refusalOf(type, config(31)), named);
        EXPECT_EQ(refusalOf(type, config(30)), "");
    }
}

// A line of fewer than two points or a region of fewer than three: the analysis refused the whole
// rule table for it and analysed nothing on the channel, in a run that ended clean. A line whose
// points are one point or a region whose points lie on one line: the analysis took the rule, it
// never fired, and the run ended clean. The rule's geometry check refuses either, naming the
// member and the value, as does a counting rule's line; the check's answer stays that of a drawn
// rule, and the untouched default stays a rule not drawn, which is no refusal.
TEST_F(Rules_Refusal, aLineOrRegionOfTooFewPointsOrNoSizeIsRefused) {
    const std::string line = ", not a line of at least 2 points [x, y] of the 0..8191 grid";
    const std::string region = ", not a region of at least 3 points [x, y] of the 0..8191 grid";
    const std::string noLength = line + " that are not all one point";
    const std::string noArea = region + " that do not all lie on one line";
    struct Case {
        const char* type;
        const char* config;
        bool valid;
        std::string refusal;
    } cases[] = {
        {"CrossLineDetection", R"({"DetectLine": [[100, 100]]})", true,
         "DetectLine is [[100,100]]" + line},
        {"CrossLineDetection", R"({"DetectLine": []})", true, "DetectLine is []" + line},
        {"CrossLineDetection", R"({"DetectLine": [[100, 100], [100, 900]]})", true, ""},
        {"CrossLineDetection", R"({"DetectLine": [[0, 0], [0, 0]]})", false, ""},
        // Both fence lines are looked at, also beside one not drawn.
        {"CrossFenceDetection", R"({"UpstairsLine": [[1, 1], [5, 5]], "DownstairsLine": [[5, 5]]})",
         true, "DownstairsLine is [[5,5]]" + line},
        {"CrossFenceDetection", R"({"UpstairsLine": [[0, 0], [0, 0]], "DownstairsLine": [[5, 5]]})",
         false, "DownstairsLine is [[5,5]]" + line},
        {"CrossFenceDetection", R"({"UpstairsLine": [[9, 9]], "DownstairsLine": [[0, 0], [0, 0]]})",
         false, "UpstairsLine is [[9,9]]" + line},
        {"CrossRegionDetection", R"({"DetectRegion": [[0, 0], [8191, 8191]]})", true,
         "DetectRegion is [[0,0],[8191,8191]]" + region},
        {"CrossRegionDetection", R"({"DetectRegion": [[0, 0], [8191, 0], [8191, 8191]]})", true,
         ""},
        {"CrossLineDetection", R"({"DetectLine": [[2560, 500], [2560, 500]]})", true,
         "DetectLine is [[2560,500],[2560,500]]" + noLength},
        {"CrossLineDetection", R"({"DetectLine": [[2560, 500], [2560, 500], [2560, 501]]})", true,
         ""},
        {"CrossFenceDetection",
         R"({"UpstairsLine": [[0, 0], [0, 0]], "DownstairsLine": [[9, 9], [9, 9]]})", false,
         "DownstairsLine is [[9,9],[9,9]]" + noLength},
        {"CrossRegionDetection", R"({"DetectRegion": [[1000, 1000], [2000, 2000], [3000, 3000]]})",
         true, "DetectRegion is [[1000,1000],[2000,2000],[3000,3000]]" + noArea},
        {"CrossRegionDetection", R"({"DetectRegion": [[0, 0], [0, 0], [0, 0]]})", true,
         "DetectRegion is [[0,0],[0,0],[0,0]]" + noArea},
        {"CrossRegionDetection", R"({"DetectRegion": [[1000, 1000], [2000, 2000], [3000, 3001]]})",
         true, ""},
        {"CrossRegionDetection", R"({"DetectRegion": [[0, 0], [0, 0], [0, 0], [0, 0]]})", false,
         ""},
        {"NumberStat",
         R"({"DetectRegion": [[1024, 0], [7168, 0], [7168, 8191]],
             "DetectLine": [[4096, 4000], [4096, 4000]]})",
         true, "DetectLine is [[4096,4000],[4096,4000]]" + noLength},
        {"NumberStat",
         R"({"DetectRegion": [[1024, 0], [7168, 0], [7168, 8191]],
             "DetectLine": [[4096, 8191], [4096, 0]]})",
         true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.config);
        Json::Value doc = parse(std::string(R"({"Type": ")") + c.type + R"(", "Name": "r"})");
        doc["Config"] = parse(c.config);
        auto rule = makeRule(CRuleManager::instance()->withDefaults(c.type, doc));
        EXPECT_EQ(rule->isValidRuleFrame(), c.valid);
        EXPECT_EQ(rule->refusal().text(), c.refusal);
    }
    // Every rule type whose region decides whether it is analysed.
    for (const char* type :
         {"CrossRegionDetection", "LeftDetection", "TakenAwayDetection", "ParkingDetection",
          "WanderDetection", "MoveDetection", "RioterDetection", "NumberStat", "QueueDetection",
          "VehicleDetect", "HumanTrait", "NonMotorDetect", "RoadDamageDetection"}) {
        for (const std::string shape : {"[[10,10],[20,20]]", "[[10,10],[20,20],[30,30],[40,40]]"}) {
            SCOPED_TRACE(std::string(type) + " " + shape);
            Json::Value doc = parse(std::string(R"({"Type": ")") + type + R"(", "Name": "r"})");
            doc["Config"]["DetectRegion"] = parse(shape);
            auto rule = makeRule(CRuleManager::instance()->withDefaults(type, doc));
            rule->isValidRuleFrame();
            EXPECT_EQ(rule->refusal().text(),
                      "DetectRegion is " + shape + (shape.size() < 20 ? region : noArea));
        }
    }
}

// The rules whose validity test does not look at their region (object monitor, work clothes and
// statistics, faces, parking spaces) took one of one or two points, or of points on one line,
// unchecked, which the analysis cannot take either: it is refused with its member; an empty list
// is no region, as before.
TEST_F(Rules_Refusal, aRegionOfOneOrTwoPointsIsRefusedWhereNoValidityTestLooks) {
    const std::string region = ", not a region of at least 3 points [x, y] of the 0..8191 grid";
    struct Shape {
        const char* points;
        std::string refusal;  // with the member's path before it
    } shapes[] = {
        {"[[10, 10], [20, 20]]", " is [[10,10],[20,20]]" + region},
        {"[[10, 10]]", " is [[10,10]]" + region},
        {"[]", ""},
        {"[[10, 10], [20, 20], [10, 20]]", ""},
        // Points all on one line outline no region either.
        {"[[10, 10], [20, 20], [30, 30]]",
         " is [[10,10],[20,20],[30,30]], not a region of at least 3 points [x, y] of the 0..8191 "
         "grid that do not all lie on one line"},
    };
    for (const char* pd : {"{}", R"({"OperateMonitor": [{"ClassAlias": "ToolingInspection"}]})"}) {
        setProductDefinition(pd);
        for (const char* type :
             {"ObjectPlacement", "ObjectRemoval", "WorkClothesDetection", "WorkStatDetection",
              "FaceDetection", "FaceAnalysis", "ParkingStatusChangeDetection",
              "ParkingLotStatusDetection", "ParkingLimitDetection"}) {
            const bool parking = std::string(type).rfind("Parking", 0) == 0;
            for (const Shape& shape : shapes) {
                SCOPED_TRACE(std::string(pd) + " " + type + " " + shape.points);
                const std::string config =
                    parking ? std::string(R"({"ParkingGroup": [{"ParkingArray": [{"ID": 1, )"
                                          R"("Region": [[1, 2], [3, 4], [5, 9]]}, {"ID": 2, )"
                                          R"("Region": )") +
                                  shape.points + "}]}]}"
                            : std::string(R"({"DetectRegion": )") + shape.points + "}";
                const std::string member =
                    parking ? "ParkingGroup[0].ParkingArray[1].Region" : "DetectRegion";
                EXPECT_EQ(refusalOf(type, config),
                          shape.refusal.empty() ? "" : member + shape.refusal);
            }
        }
    }
}

// A member given as null is one left out: it takes its type's default, and is no refusal.
TEST_F(Rules_Refusal, aNullMemberTakesTheTypesDefault) {
    const Json::Value doc = parse(R"({"Type": "CrossLineDetection", "Name": "r", "Config":
        {"DetectLine": [[0, 0], [0, 800]], "Sensitivity": null, "TrackDuration": null,
         "Direction": null}})");
    auto rule = makeRule(CRuleManager::instance()->withDefaults("CrossLineDetection", doc));
    EXPECT_FALSE(rule->refusal().refused()) << rule->refusal().text();
    const CrossLineRuleDetail& d = blockOf(*rule).detail.crossLine;
    EXPECT_EQ(d.sensitivity, 5);
    EXPECT_EQ(d.trackDuration, 30);
    EXPECT_EQ(d.direction, 2);  // "Both"
}

// A rule the analysis leaves out names the member that keeps it out.
TEST_F(Rules_Refusal, aRuleNotAnalysedSaysWhy) {
    struct Case {
        const char* doc;
        bool valid;
        const char* why;
    } cases[] = {
        {R"({"Type": "CrossLineDetection", "Config": {"DetectLine": [[0, 0], [0, 0]]}})", false,
         "DetectLine is [[0,0],[0,0]], the default of a rule not drawn"},
        {R"({"Type": "CrossFenceDetection", "Config": {"UpstairsLine": [[1, 1], [5, 5]],
             "DownstairsLine": [[0, 0], [0, 0]]}})",
         false, "DownstairsLine is [[0,0],[0,0]], the default of a rule not drawn"},
        // The first line not drawn is the one named.
        {R"({"Type": "CrossFenceDetection", "Config": {"UpstairsLine": [[0, 0], [0, 0]],
             "DownstairsLine": [[5, 5], [9, 9]]}})",
         false, "UpstairsLine is [[0,0],[0,0]], the default of a rule not drawn"},
        {R"({"Type": "CrossFenceDetection", "Config": {"UpstairsLine": [[0, 0], [0, 0]],
             "DownstairsLine": [[0, 0], [0, 0]]}})",
         false, "UpstairsLine is [[0,0],[0,0]], the default of a rule not drawn"},
        {R"({"Type": "CrossRegionDetection",
             "Config": {"DetectRegion": [[0, 0], [0, 0], [0, 0], [0, 0]]}})",
         false, "DetectRegion is [[0,0],[0,0],[0,0],[0,0]], the default of a rule not drawn"},
        {R"({"Type": "SmartMotionDetection", "Config": {}})", false,
         "smart motion is analysed on the patrol linkage's path only"},
        {R"({"Type": "CrossLineDetection", "Config": {"DetectLine": [[0, 0], [0, 1]]}})", true, ""},
    };
    for (const Case& c : cases) {
        auto rule = makeRule(parse(c.doc));
        EXPECT_EQ(rule->isValidRuleFrame(), c.valid) << c.doc;
        EXPECT_EQ(rule->notAnalysedReason(), c.why) << c.doc;
    }
}
