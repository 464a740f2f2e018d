#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/framework/RuleManager.h"
#include "app/rules/test/RuleTestCamera.h"

using namespace Zorvan::Intelli;
using namespace rulestest;

namespace {

class Rules_Robustness : public RuleCamera {};

// A sample document per rule type that reaches the type's branches.
const char* const kSamples[] = {
    R"({"Type": "CrossLineDetection", "Config": {"DetectLine": [[1, 2], [3, 4]],
        "TriggerPosition": ["Center"], "Direction": "Both", "TrackDuration": 3, "Sensitivity": 5,
        "SizeFilter": {"Type": "ByLength", "MeasureMode": "Pixel", "MinSize": [0, 0],
        "MaxSize": [8191, 8191]}, "PatrolLinkage": {"Enable": true, "PatrolType": "Preset",
        "Preset": {"List": [1]}}}})",
    R"({"Type": "CrossFenceDetection", "Config": {"UpstairsLine": [[1, 2], [3, 4]],
        "DownstairsLine": [[1, 2], [3, 4]], "TriggerPosition": ["Center"], "Direction": "Both",
        "SizeFilter": {"Type": "ByLength"}}})",
    R"({"Type": "CrossRegionDetection", "Config": {"DetectRegion": [[1, 2], [3, 4], [5, 6]],
        "Action": ["Inside", "Cross"], "Direction": "Leave", "MinDuration": 1,
        "AccuracySnap": {"Normal": true}, "SizeFilter": {"Type": "ByArea"}}})",
    R"({"Type": "LeftDetection", "Config": {"DetectRegion": [[1, 2]], "MinDuration": 3}})",
    R"({"Type": "TakenAwayDetection", "Config": {"DetectRegion": [[1, 2]]}})",
    R"({"Type": "ParkingDetection", "Config": {"LaneNumber": 1, "RemoveDuplication": true,
        "ParkingNumThreshold": 3}})",
    R"({"Type": "WanderDetection", "Config": {"TriggerTargetsNumber": 2}})",
    R"({"Type": "MoveDetection", "Config": {"DetectType": ["FastMove"]}})",
    R"({"Type": "RioterDetection", "Config": {"MinDetectRect": [[1, 2], [3, 4]]}})",
    R"({"Type": "SmartMotionDetection", "Config": {"enable": true, "level": 2,
        "smartMotionType": 1, "polygons": [{"pointNumber": 2, "points": [{"x": 1, "y": 2}]}]}})",
    R"({"Type": "FaceDetection", "Config": {"HumanFaceTypes": ["Normal"], "SizeFilter":
        {"Type": "ByLength", "MinSize": [1, 1], "MaxSize": [2, 2]}, "DuplicateRemoval":
        {"Enable": true, "Time": 1, "Accuracy": 2}}})",
    R"({"Type": "FaceAnalysis", "Config": {"FaceAnalysisMode": 0, "DuplicateRemoval":
        {"Enable": true, "Time": 1, "Accuracy": 2, "Mode": 2, "TimePeriod":
        ["00:00:00-23:59:59"]}, "SizeFilter": {"MinSize": [1, 1], "MaxSize": [2, 2]}}})",
    R"({"Type": "NumberStat", "Config": {"DetectRegion": [[1, 2]], "Direction": [[1, 2], [3, 4]],
        "DetectLine": [[1, 2], [3, 4]], "SizeFilter": {"MinSize": [1, 1]}}})",
    R"({"Type": "ManNumDetection", "Config": {"DetectRegion": [[1, 2], [3, 4], [5, 6]]}})",
    R"({"Type": "QueueDetection", "Config": {"DetectRegion": [[1, 2], [3, 4], [5, 6]]}})",
    R"({"Type": "VehicleDetect", "Config": {"SnapThreshold": 3, "ExcludeRegion": [[[1, 2]]],
        "DirectionStats": {"Enable": true, "DetectLine": [[1, 2]]}, "VehicleDetectTrack":
        {"Enable": true}, "SnapPolicy": "Optimal", "OptimalTime": 3}})",
    R"({"Type": "HumanTrait", "Config": {"SnapThreshold": 3, "ExcludeRegion": [[[1, 2]]]}})",
    R"({"Type": "NonMotorDetect", "Config": {"SnapThreshold": 3, "ExcludeRegion": [[[1, 2]]]}})",
    R"({"Type": "RoadDamageDetection", "Config": {"AlarmType": ["RoadPothole"],
        "RepeatAlarmTime": 1, "SizeFilter": {"Type": "ByLength"}}})",
    R"({"Type": "ParkingStatusChangeDetection", "Config": {"ParkingGroup": [{"ParkingType": 1,
        "ParkingArray": [{"ID": 1, "Name": "a", "Region": [[1, 2]]}]}]}})",
    R"({"Type": "ParkingLotStatusDetection", "Config": {"ReportInterval": 3, "ParkingGroup":
        [{"ParkingArray": [{"ID": 1, "Region": [[1, 2]]}]}]}})",
    R"({"Type": "ParkingLimitDetection", "Config": {"ParkingGroup": [{"ThresholdVal": 3,
        "ParkingArray": [{"ID": 1, "Region": [[1, 2]]}]}]}})",
    R"({"Type": "ObjectPlacement", "Config": {"SubObjTypes": {"a": ["Box"]}, "ObjTypes":
        ["Other"], "MinDuration": 3}})",
    R"({"Type": "ObjectRemoval", "Config": {"ObjTypes": ["Other"]}})",
    R"({"Type": "WorkStatDetection", "Id": 1, "Config": {"RuleType": ["NoWorker"],
        "WorkStatDescription": [{"AlarmTime": 1}]}})",
    R"({"Type": "WorkClothesDetection", "Id": 1, "Config": {"RuleType": ["Helmet",
        "WorkClothes"], "HatDetectEnable": true, "WorkClothesDescription": [{"Helmet":
        {"Enable": true, "DetectMultiColor": true, "MultiColor": ["Red"]}, "Mask": {}},
        {"WorkClothes": {"DetectMode": "Attribute", "MultiColor": ["Blue"], "LinkGroup":
        [{"GroupID": "1"}]}}, {"NoHat": {"Enable": true}}]}})",
};

// Values put in place of every member the rules read.
std::vector<Json::Value> replacements() {
    std::vector<Json::Value> values = {
        Json::Value(),
        Json::Value("text"),
        Json::Value(-1),
        Json::Value(1e300),
        Json::Value(true),
        Json::Value(Json::arrayValue),
        Json::Value(Json::objectValue),
        Json::Value(Json::UInt64(1) << 40),
    };
    Json::Value point(Json::arrayValue);
    point.append(8191);
    point.append(-8192);
    Json::Value huge(Json::arrayValue);
    for (int i = 0; i < 1100; ++i) huge.append(point);  // above the point-list bound
    values.push_back(huge);
    // More lists than a count byte holds, and as many objects that look like spaces, groups
    // and descriptions.
    Json::Value nested(Json::arrayValue);
    for (int i = 0; i < 3; ++i) nested.append(point);
    Json::Value lists(Json::arrayValue);
    for (int i = 0; i < 260; ++i) lists.append(nested);
    values.push_back(lists);
    Json::Value space;
    space["Region"] = nested;
    space["ID"] = "x";
    Json::Value member = space;
    member["ParkingArray"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < 4; ++i) member["ParkingArray"].append(space);
    member["GroupID"] = "18446744073709551616";
    Json::Value objects(Json::arrayValue);
    for (int i = 0; i < 260; ++i) objects.append(member);
    values.push_back(objects);
    return values;
}

// Calls visit on every member reachable from v (objects and the first element of arrays).
void eachPath(Json::Value& v, int depth, const std::function<void(Json::Value&)>& visit) {
    if (depth > 4) return;
    if (v.isObject()) {
        for (const std::string& name : v.getMemberNames()) {
            visit(v[name]);
            eachPath(v[name], depth + 1, visit);
        }
    } else if (v.isArray() && !v.empty()) {
        visit(v[0]);
        eachPath(v[0], depth + 1, visit);
    }
}

void exercise(const Json::Value& doc) {
    auto rule = makeRule(doc);
    if (!rule) return;
    rule->isValidRuleFrame();
    rule->fillDetailRuleStruct(doc, rule->getRuleStruct());
    rule->fillDetailRuleStruct(doc, rule->getRuleStruct());
    EventBuilder e;
    e.addObject(1, 2);
    e.addObject(2, 17);
    e.addObject(3, 6);
    e.eventObjects({1, 2, 9});
    e.pack(*rule);
    e.eventObjects({1, 2, 3}, false);
    e.pack(*rule);
    e.eventObjects({3});
    e.pack(*rule);
    e.packWithoutRecord(*rule);
}

}  // namespace

// Every rule type fed documents whose members have the wrong type, are null or are huge: no
// exception, no crash, no sanitizer report.
TEST_F(Rules_Robustness, mutatedDocuments) {
    for (const char* pd :
         {R"({"ObjectDetect": [{"VehicleDetect": {"SupportVecQualityFilter": true,
              "SupportCtrlFeatureExtract": 1}, "SnapTypeSupport": 1}], "OperateMonitor":
              [{"SupportLinkDB": true}], "Normal": {"CrossLineDetection": {"SupportTrack": true,
              "PatrolLinkage": {"Support": true}}}, "FaceAnalysis": {"DuplicateRemovalSupport":
              true, "SupportDuplicateByTimeSection": {"Support": true}}})",
          R"({"OperateMonitor": [{"ClassAlias": "ToolingInspection"}], "ObjectDetect": 5,
              "Normal": [], "FaceDetection": {"FeatureSupport": 1, "FeatureList": ["Glasses"]}})"}) {
        setProductDefinition(pd);
        const std::vector<Json::Value> values = replacements();
        for (const char* sample : kSamples) {
            const Json::Value base = parse(sample);
            SCOPED_TRACE(sample);
            exercise(base);
            // Every member in turn replaced by every value.
            Json::Value probe = base;
            size_t paths = 0;
            eachPath(probe, 0, [&](Json::Value&) { ++paths; });
            for (size_t p = 0; p < paths; ++p) {
                for (const Json::Value& value : values) {
                    Json::Value doc = base;
                    size_t index = 0;
                    eachPath(doc, 0, [&](Json::Value& member) {
                        if (index++ == p) member = value;
                    });
                    doc["Type"] = base["Type"];
                    EXPECT_NO_THROW(exercise(doc));
                }
            }
            // The whole "Config" of another type, and no "Config" at all.
            for (const char* other : kSamples) {
                Json::Value doc = base;
                doc["Config"] = parse(other)["Config"];
                EXPECT_NO_THROW(exercise(doc));
            }
            Json::Value bare = base;
            bare.removeMember("Config");
            EXPECT_NO_THROW(exercise(bare));
        }
    }
}
