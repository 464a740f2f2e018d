/*
 * Checks how the object-detection, object-monitor and road-damage rules turn a JSON rule into a
 * binary block, and analysis results into JSON event documents. A test typically sets the product
 * definition, which holds the capability switches, and builds a rule with makeRule. It then
 * compares bytes and fields of the rule's block, or passes an EventBuilder packet to pack and
 * reads the returned document. Default documents come from the static getDefaultConfig functions,
 * and some go back through makeRule. Packets hold raw pointers to attribute and detail records in
 * the test body, so those locals must outlive the pack calls.
 */
#include <gtest/gtest.h>

#include "app/rules/ObjectAttributes.h"
#include "app/rules/ObjectDetectRule.h"
#include "app/rules/ObjectMonitorRules.h"
#include "app/rules/RoadDamageDetectionRule.h"
#include "app/rules/RuleEvent.h"
#include "app/rules/test/BlockExpect.h"
#include "app/rules/test/RuleTestCamera.h"
#include "shared/base/test/Capture.h"

using namespace Zorvan::Intelli;
using namespace rulestest;

namespace {

// GoogleTest takes the suite name from the fixture class, so these empty subclasses give the three
// rule families their own suites while sharing the setup and helpers of RuleCamera.
class Rules_ObjectDetect : public RuleCamera {};
class Rules_ObjectMonitor : public RuleCamera {};
class Rules_RoadDamage : public RuleCamera {};

// Pastes config into the text unquoted, so it must itself be valid JSON: "{}" gives {"Type":
// "VehicleDetect", "Name": "od", "Config": {}}. The type is not escaped either, so it has to be a
// plain word.
std::string objectRule(const char* type, const std::string& config) {
    return std::string(R"({"Type": ")") + type + R"(", "Name": "od", "Config": )" + config + "}";
}

}  // namespace

// Compares the filled block byte by byte for the three detection kinds. The expected offsets are
// part of the check, so reordering or resizing a field of a detail structure makes this test fail
// even when the values themselves are still right.
TEST_F(Rules_ObjectDetect, blocks) {
    // The first vehicle case depends on these switches. "V2" lets "Fulltrack" through, the quality
    // filter switch lets the quality keys through, and the plate filter lets both plate keys
    // through. capabilitiesAndLimits covers what happens when they are absent.
    setProductDefinition(R"({"ObjectDetect": [{"VehicleDetect": {"SupportSnapPolicyVersions":
        "V2", "SupportVecQualityFilter": true, "PlateFilter": {"Support": true}},
        "HumanTrait": {"SupportSnapPolicy": true}}]})");
    // Each At gives a byte offset in the block, a width in bytes and the expected value: {110, 2,
    // 400} means the two bytes at offset 110 hold the "TrackDuration" of 400. Offsets left out of
    // a list are not compared, so a case names just the fields it is about.
    struct Case {
        const char* type;
        const char* config;
        std::vector<At> fields;
    } cases[] = {
        // VehicleDetect: dump offsets 88 (line), 105 (snap mode), 106 (direction).
        {"VehicleDetect",
         R"({"SnapThreshold": 20.7, "VehWithPlate": true, "InvalidPlate": true,
            "IntegrityFilter": 1, "SnapPolicy": "Fulltrack", "Direction": "RightToLeft",
            "DetectLine": [[2730, 4096], [5460, 4096]], "FeatureExtractEnable": true,
            "VehicleDetectTrack": {"Enable": true, "TrackScale": 3, "TrackDuration": 400},
            "PlateRecordName": "TrafficRedList", "VecQualityFilterEnable": true,
            "VecQualityThres": 50, "PlateQualityThres": 35,
            "DetectRegion": [[0, 0], [0, 8191], [8191, 8191]],
            "ExcludeRegion": [[[8, 8], [16, 16]], null]})",
         {{2, 1, 152},   {17, 1, 0},  {32, 1, 20}, {33, 1, 1},   {34, 1, 1},
          {56, 1, 1},    {57, 1, 2},  {64, 4, 3},  {88, 4, 2},   {104, 1, 1},
          {105, 1, 6},   {106, 1, 1}, {107, 1, 0}, {108, 1, 1},  {109, 1, 3},
          {110, 2, 400}, {112, 1, 2}, {113, 1, 1}, {114, 1, 50}, {115, 1, 35}}},
        {"VehicleDetect",
         R"({"SnapPolicy": "Optimal", "OptimalTime": 12,
            "PlateRecordName": "Other"})",
         {{32, 1, 0}, {105, 1, 1}, {116, 2, 12}, {112, 1, 0}}},
        // Direction statistics: its own line, direction and policy; "Fulltrack" is not taken.
        {"HumanTrait",
         R"({"SnapThreshold": 50, "FaceFeatureExtractEnable": true,
            "FeatureExtractEnable": true, "SnapPolicy": "Crossline", "Direction": "LeftToRight",
            "DetectLine": [[8, 8], [16, 16]], "DirectionStats": {"Enable": true,
            "DetectLine": [[80, 80], [160, 160], [240, 240]], "Direction": "Both",
            "SnapPolicy": "Fulltrack"}})",
         {{2, 1, 151},
          {49, 1, 50},
          {50, 1, 1},
          {51, 1, 1},
          {52, 1, 0},
          {53, 1, 0},
          {54, 1, 0},
          {55, 1, 2},
          {56, 4, 3},
          {97, 1, 1}}},
        {"HumanTrait",
         R"({"DirectionStats": {"Enable": true, "SnapPolicy": "Crossline"}})",
         {{54, 1, 4}}},
        {"HumanTrait",
         R"({"DirectionStats": {"Enable": true, "SnapPolicy": "Optimal"}})",
         {{54, 1, 1}}},
        {"NonMotorDetect",
         R"({"SnapThreshold": 40, "PlateSnapEnable": true,
            "DicoriaObjSnapSpeedAdp": true, "HumanBodyFeatureExtractEnable": true,
            "HeadShouldlerSnapEnable": true, "SnapPolicy": "Fulltrack", "Direction": "Up",
            "ExcludeRegion": [[[8, 8]]]})",
         {{2, 1, 153},
          {49, 1, 1},
          {50, 1, 40},
          {82, 1, 0},
          {83, 1, 0},
          {104, 1, 0},
          {106, 1, 1},
          {107, 1, 1},
          {109, 1, 1},
          {111, 1, 1}}},
        // An unknown size-filter type stops the fill after the size filter.
        {"NonMotorDetect",
         R"({"SizeFilter": {"Type": "Huge"}, "SnapThreshold": 40})",
         {{50, 1, 0}}},
    };
    // Building the rule already fills its block, so the block can be read at once. In the first
    // case the threshold 20.7 loses its fraction and is stored as 20 at offset 32, and "Fulltrack"
    // becomes 6 at offset 105, where the second case's "Optimal" gives 1.
    for (const Case& c : cases) {
        auto rule = makeRule(parse(objectRule(c.type, c.config)));
        expectBlock(rule->getRuleBlock(), c.fields, c.config);
    }
    auto huge = makeRule(parse(objectRule("VehicleDetect", R"({"SizeFilter": {"Type": "Huge"}})")));
    // makeRule still hands back a rule when a size filter type is unknown, so the failure is seen
    // by calling the fill again and testing its result.
    EXPECT_FALSE(huge->fillDetailRuleStruct(huge->getConfig(), huge->getRuleStruct()));
    // Both lines are given, with different point counts, to show which one lands at offset 56. The
    // statistics line has three points and the plain line two, so the leading 3 proves the
    // statistics line was used. Coordinates are divided by 8: 80, 160 and 240 become 10, 20 and
    // 30.
    auto line = makeRule(parse(objectRule("HumanTrait", R"({"DirectionStats": {"Enable": true,
        "DetectLine": [[80, 80], [160, 160], [240, 240]]}, "DetectLine": [[8, 8], [16, 16]]})")));
    EXPECT_EQ(pointsAt(line->getRuleBlock(), 56), "3:10,10;20,20;30,30;");
    auto vehicle = makeRule(parse(objectRule("VehicleDetect", R"({"ExcludeRegion":
        [[[8, 8], [16, 16]], [[24, 24]]]})")));
    // This reference leads into the block reached through the rule, so the rule must stay alive
    // for as long as v is used.
    const VehicleDetectRuleDetail& v = blockOf(*vehicle).detail.vehicle;
    // ASSERT rather than EXPECT, because the next lines index the region array: with a smaller
    // count they would read entries that do not exist. The second region's point 24 is stored as
    // 24 / 8 = 3.
    ASSERT_EQ(v.excludeRegionNum, 2);
    EXPECT_EQ(v.excludeRegions[0].count, 2u);
    EXPECT_EQ(v.excludeRegions[1].points[0].x, 3);

    // A vehicle rule without "SnapThreshold" says so at the rule's source, function and line.
    std::string said = kv::test::captured(
        [&] { makeRule(parse(objectRule("VehicleDetect", R"({"SnapPolicy": "Optimal"})"))); });
    // The searched text stops right after the function name, so the number that follows it in the
    // message can change without failing the test. The path is literal text that has to stay as
    // spelled here.
    EXPECT_NE(said.find("[Src/rule/ObjectDetectRule/ObjectDetectRule.cpp:fillDetailRuleStruct:"),
              std::string::npos)
        << said;
}

// Covers what a rule ignores when the product lacks a capability, and the limits on region lists.
// An ignored key leaves its field at 0 and the rule is still built.
TEST_F(Rules_ObjectDetect, capabilitiesAndLimits) {
    // Without the capability "Fulltrack" and the quality keys are not taken.
    auto plain = makeRule(parse(objectRule("VehicleDetect", R"({"SnapPolicy": "Fulltrack",
        "VecQualityFilterEnable": true, "VehWithPlate": true})")));
    // Offset 105 is the snap mode, 113 the quality filter switch and 33 the plate switch. The
    // blocks test expects 6, 1 and 1 there for the same keys once the capabilities are listed.
    EXPECT_EQ(blockAt<uint8_t>(*plain, 105), 0);
    EXPECT_EQ(blockAt<uint8_t>(*plain, 113), 0);
    EXPECT_EQ(blockAt<uint8_t>(*plain, 33), 0);
    // "Optimal" is taken without the capability, its "OptimalTime" only with it.
    auto optimal = makeRule(parse(objectRule("VehicleDetect", R"({"SnapPolicy": "Optimal",
        "OptimalTime": 12})")));
    EXPECT_EQ(blockAt<uint8_t>(*optimal, 105), 1);
    EXPECT_EQ(blockAt<uint16_t>(*optimal, 116), 0);

    // A size filter reaches the block in both forms, the older record and the newer one.
    auto sized = makeRule(parse(objectRule("NonMotorDetect", R"({"SizeFilter": {"Type":
        "ByLength", "MeasureMode": "Pixel", "MinSize": [80, 160], "ByArea": true}})")));
    const NonMotorDetectRuleDetail& n = blockOf(*sized).detail.nonMotor;
    // Both filter records are reached through pointers. The newer one holds the sizes divided by
    // 8, so "MinSize" [80, 160] gives a width of 10 and a height of 20.
    EXPECT_NE(n.sizeFilter, nullptr);
    ASSERT_NE(n.newSizeFilter, nullptr);
    EXPECT_EQ(n.newSizeFilter->minWidth, 10);
    EXPECT_EQ(n.newSizeFilter->minHeight, 20);

    // "V2" must be the text itself, not a list holding it.
    setProductDefinition(R"({"ObjectDetect": [{"VehicleDetect": {"SupportSnapPolicyVersions":
        ["V2"], "SupportVehWithPlate": true}}]})");
    // The second argument picks the element of the "ObjectDetect" list. The definition just set
    // has one element, so 0 is the one that holds the "VehicleDetect" entry.
    EXPECT_FALSE(CObjectDetectRule::snapPolicyCapability("VehicleDetect", 0));
    auto listed = makeRule(parse(objectRule("VehicleDetect", R"({"SnapPolicy": "Fulltrack",
        "VehWithPlate": true, "InvalidPlate": true})")));
    EXPECT_EQ(blockAt<uint8_t>(*listed, 105), 0);
    // The two plate keys have separate conditions. "SupportVehWithPlate" alone lets "VehWithPlate"
    // through to offset 33, while "InvalidPlate" at offset 34 stays 0; with the plate filter of
    // the blocks test both are taken.
    EXPECT_EQ(blockAt<uint8_t>(*listed, 33), 1);
    EXPECT_EQ(blockAt<uint8_t>(*listed, 34), 0);

    // An exclusion list longer than its count byte is refused instead of stored wrapped.
    std::string many = "[";
    // 256 is the smallest length that does not fit in one byte, where it would wrap to 0. The
    // conditional puts a comma before each region except the first, which keeps the text valid
    // JSON.
    for (int i = 0; i < 256; ++i) many += std::string(i ? "," : "") + "[[8, 8]]";
    many += "]";
    auto refused =
        makeRule(parse(objectRule("VehicleDetect", R"({"ExcludeRegion": )" + many + "}")));
    EXPECT_EQ(blockOf(*refused).detail.vehicle.excludeRegionNum, 0);
    // This is the check that proves the refusal. A wrapped count would also be 0, since 256 modulo
    // 256 is 0, but the list would then have been stored and the pointer would not be null.
    EXPECT_EQ(blockOf(*refused).detail.vehicle.excludeRegions, nullptr);

    // Validity: only the all-zero four-point region is refused.
    for (const char* region :
         {"[[0,0],[0,0],[0,0],[0,0]]", "[[0,0],[0,0],[0,0]]", "[[0,0],[0,0],[0,1],[0,0]]"}) {
        auto rule = makeRule(
            parse(objectRule("HumanTrait", std::string(R"({"DetectRegion": )") + region + "}")));
        // The three regions separate the two conditions. Three zero points pass because there are
        // not four of them, and four points with a single coordinate of 1 pass because not all are
        // zero.
        EXPECT_EQ(rule->isValidRuleFrame(), std::string(region) != "[[0,0],[0,0],[0,0],[0,0]]");
    }

    // Default documents follow the snap-policy capability of element 0.
    Json::Value human, vehicleDoc;
    // Only "HumanTrait" is listed with the capability. The human default therefore becomes
    // "Fulltrack" and gains an "OptimalTime" of 10, while the vehicle default taken from the same
    // definition stays at "Optimal".
    setProductDefinition(R"({"ObjectDetect": [{"HumanTrait": {"SupportSnapPolicy": true}}]})");
    CHumanTraitRule::getDefaultConfig(nullptr, human);
    CVehicleDetectRule::getDefaultConfig(nullptr, vehicleDoc);
    EXPECT_EQ(human["Config"]["SnapPolicy"].asString(), "Fulltrack");
    EXPECT_EQ(human["Config"]["OptimalTime"].asInt(), 10);
    EXPECT_EQ(vehicleDoc["Config"]["SnapPolicy"].asString(), "Optimal");
    EXPECT_EQ(vehicleDoc["Config"]["SnapThreshold"].asInt(), 20);
    EXPECT_TRUE(vehicleDoc["Enable"].asBool());
    // The vehicle default carries no "Type", so it cannot stand as a complete rule on its own. The
    // next check therefore builds its rule through objectRule, which adds the type.
    EXPECT_FALSE(vehicleDoc.isMember("Type"));
    // A rule with an empty "Config" has no region at all and still counts as valid, which fits the
    // condition above: what is refused is a four-point region of zeros, not a missing one.
    EXPECT_TRUE(makeRule(parse(objectRule("VehicleDetect", "{}")))->isValidRuleFrame());
}

// The three default documents as their table gives them, without the snap-policy capability:
// only "Enable", "Config" and "EventHandler", and each rule's own keys.
TEST_F(Rules_ObjectDetect, defaultDocuments) {
    Json::Value vehicle, human, nonMotor;
    ASSERT_TRUE(CVehicleDetectRule::getDefaultConfig(nullptr, vehicle));
    ASSERT_TRUE(CHumanTraitRule::getDefaultConfig(nullptr, human));
    ASSERT_TRUE(CNonMotorDetectRule::getDefaultConfig(nullptr, nonMotor));
    // The four keys the documents share. JsonCpp orders object members by name, and these sort
    // ahead of each rule's own keys, which start at "Encrypt". That is why one common prefix
    // works, and why a key added to a default must be placed in sorted position here.
    const std::string lines =
        R"("DetectLine":[[2730,4096],[5460,4096]],"DetectRegion":[[0,0],[0,8191],[8191,8191],)"
        R"([8191,0]],"Direction":"Both","DirectionStats":{"DetectLine":[[2000,4096],[6000,4096]],)"
        R"("Direction":"Both","Enable":false,"SnapPolicy":"Crossline"},)";
    // Holds pointers to the documents because the loop needs them as non-const values: operator[]
    // on a non-const Json::Value is what doc["Config"] uses below.
    const struct {
        Json::Value* doc;
        std::string config;
    } cases[] = {
        {&vehicle,
         "{" + lines +
             R"("EncryptFeatureVector":false,"ExcludeRegion":null,)"
             R"("FeatureExtractEnable":false,"FeatureList":[],"IntegrityFilter":false,)"
             R"("PlateQualityThres":35,"SnapPolicy":"Optimal","SnapThreshold":20,)"
             R"("VecQualityFilterEnable":false,"VecQualityThres":50,"VehWithPlate":false})"},
        {&human,
         "{" + lines +
             R"("EncryptFaceFeatureVector":false,"EncryptFeatureVector":false,)"
             R"("ExcludeRegion":null,"FaceFeatureExtractEnable":false,"FeatureEnable":true,)"
             R"("FeatureExtractEnable":false,"FeatureList":[],"HumanFeatureEnable":false,)"
             R"("HumanFeatureList":[],"IntegrityFilter":false,"SnapPolicy":"Optimal",)"
             R"("SnapThreshold":50})"},
        {&nonMotor,
         "{" + lines +
             R"("EncryptFaceFeatureVector":false,"EncryptFeatureVector":false,)"
             R"("EncryptHumanBodyFeatureVector":false,"ExcludeRegion":null,)"
             R"("FaceFeatureExtractEnable":false,"FeatureExtractEnable":false,"FeatureList":[],)"
             R"("HumanBodyFeatureExtractEnable":false,"IntegrityFilter":false,)"
             R"("SnapPolicy":"Optimal","SnapThreshold":50})"},
    };
    for (const auto& c : cases) {
        Json::Value& doc = *c.doc;
        EXPECT_EQ(doc.getMemberNames().size(), 3u) << compact(doc);
        EXPECT_TRUE(doc["Enable"].asBool());
        EXPECT_TRUE(doc["EventHandler"].isObject());
        // A copy, so that removing "SizeFilter" leaves the document itself untouched. The size
        // filter is checked just for being an object, which keeps its many keys out of the
        // expected text.
        Json::Value config = doc["Config"];
        EXPECT_TRUE(config["SizeFilter"].isObject());
        config.removeMember("SizeFilter");
        EXPECT_EQ(compact(config), c.config);
    }
}

// The road-damage and object-monitor default documents whole (no "EventHandler" and no
// tracking key for road damage; the placement and removal twins differ only in "Type").
TEST_F(Rules_ObjectDetect, roadDamageAndObjectMonitorDefaults) {
    Json::Value damage;
    ASSERT_TRUE(CRoadDamageDetectionRule::getDefaultConfig(nullptr, damage));
    // Compares the whole document at once, so an added, lost or renamed key fails as surely as a
    // changed value. The members appear in name order, not in the order the rule sets them.
    EXPECT_EQ(compact(damage),
              R"({"Config":{"AlarmLevelThreshold":{"LevelName":"Slight","MaxThreshold":20,)"
              R"("MinThreshold":0},"AlarmPicNum":4,"AlarmType":["RoadPothole","RoadCrazing"],)"
              R"("DisappearThresholdSecond":10,"DisarmAlarmSnapFlag":0,"MinDuration":10,)"
              R"("RepeatAlarmTime":3600,"RuleType":"RoadPothole","Sensitivity":7},)"
              R"("Enable":false,"Id":0,"Name":"RoadDamageDetection","ObjectTypes":["Unknown"],)"
              R"("PtzPresetId":0,"Type":"RoadDamageDetection"})");
    // The twins are called through plain function pointers, which works because getDefaultConfig
    // is a static member of both classes with the same signature. The type name is the one part of
    // the expected text that differs.
    const struct {
        bool (*fill)(void*, Json::Value&);
        const char* type;
    } monitors[] = {{&CObjectPlacementRule::getDefaultConfig, "ObjectPlacement"},
                    {&CObjectRemovalRule::getDefaultConfig, "ObjectRemoval"}};
    for (const auto& m : monitors) {
        Json::Value doc;
        ASSERT_TRUE(m.fill(nullptr, doc));
        EXPECT_TRUE(doc["EventHandler"].isObject()) << m.type;
        doc.removeMember("EventHandler");
        // A reference into doc, unlike the copy used in defaultDocuments. It stops being valid
        // once "SizeFilter" is removed from "Config" below, so the checks that use it have to come
        // first.
        Json::Value& sizeFilter = doc["Config"]["SizeFilter"];
        EXPECT_EQ(compact(sizeFilter["MinSize"]), "[0,0]");
        EXPECT_EQ(compact(sizeFilter["MaxSize"]), "[4096,4096]");
        EXPECT_EQ(sizeFilter["MeasureMode"].asString(), "Pixel");
        EXPECT_EQ(sizeFilter["Type"].asString(), "BySize");
        EXPECT_EQ(sizeFilter["BySize"].asInt(), 1);
        doc["Config"].removeMember("SizeFilter");
        EXPECT_EQ(compact(doc),
                  std::string(R"({"Config":{"DetectRegion":[[500,500],[4096,500],[4096,4096],)"
                              R"([500,4096]],"MinDuration":6,"ObjTypes":["Other"]},)"
                              R"("Enable":false,"Name":"ObjectMonitor1","ObjectTypes":["Other"],)"
                              R"("PtzPresetId":0,"Type":")") +
                      m.type + R"("})");
    }
}

// Checks the two conversions that the event documents rely on, at the edges of their ranges, where
// a wrong comparison would show.
TEST_F(Rules_ObjectDetect, attributeConversions) {
    // Pairs of age and expected segment. A segment is named by the upper end of its range: 3 to 10
    // gives 10, 11 to 28 gives 28, and 29 to 50 gives 50. Age 0 stays 0, and ages from 51 on give
    // 60, even 255.
    const unsigned ages[][2] = {{0, 0},   {1, 2},   {2, 2},   {3, 10},  {10, 10}, {11, 28},
                                {28, 28}, {29, 50}, {50, 50}, {51, 60}, {255, 60}};
    for (const auto& a : ages) EXPECT_EQ(ageSegment(a[0]), a[1]) << a[0];
    // {source byte, coat style, coat type}, the ends of each range included.
    const unsigned coats[][3] = {{0, 0, 0},   {2, 2, 0},   {3, 0, 0},    {5, 0, 0},   {6, 2, 13},
                                 {8, 0, 0},   {9, 1, 3},   {12, 1, 6},   {17, 1, 11}, {18, 18, 0},
                                 {19, 0, 13}, {20, 0, 14}, {255, 0, 249}};
    // One source byte gives two results. In this table the bytes 9, 12, 17, 19, 20 and 255 have a
    // type equal to the byte minus 6, so 9 gives 3 and 255 gives 249. Byte 6 stands apart with
    // style 2 and type 13, and bytes 3, 5 and 8 give 0 for both.
    for (const auto& c : coats) {
        EXPECT_EQ(coatStyleOf(c[0]), c[1]) << c[0];
        EXPECT_EQ(coatTypeOf(c[0]), c[2]) << c[0];
    }
}

// Follows one vehicle through pack and checks where its attributes, detail entries and attachments
// end up: in "Data", in "CommInfo" or in the "Vehicle" document. Later parts reuse the same packet
// with changed records, so the order of the steps matters.
TEST_F(Rules_ObjectDetect, vehicleEvent) {
    setProductDefinition(R"({"ObjectDetect": [{"VehicleDetect": {"SupportCtrlFeatureExtract":
        true}}]})");
    auto rule = makeRule(parse(objectRule("VehicleDetect", R"({"FeatureExtractEnable": true,
        "EncryptFeatureVector": true})")));
    // The builder collects the objects of the result, the event that refers to them by id and the
    // packet around both. The object must be added before object(0) can be used to attach its
    // attributes.
    EventBuilder e;
    e.addObject(21, 2);
    e.eventObjects({21});
    e.event.action = 1700000000;  // event time
    VideoAnalyseAttr attr{};
    // Three attachment records of 64 bytes each, with the type as a 32-bit value at byte 16 and
    // the confidence at byte 20. memcpy is used because a byte array gives no alignment guarantee
    // for a wider type.
    uint8_t attachments[3 * 64] = {};
    const uint32_t types[3] = {0, 3, 9};
    for (int i = 0; i < 3; ++i) {
        std::memcpy(attachments + 64 * i + 16, &types[i], 4);
        // Confidences are 70, 71 and 72 by position, so the confidence found in a document tells
        // which record it came from, whatever types are written over the records later.
        attachments[64 * i + 20] = static_cast<uint8_t>(70 + i);
    }
    // Number of attachment records. The address of the first one goes in from byte 32, so the
    // attribute record points at the attachments and does not contain them.
    attr.bytes[31] = 3;
    attr.bytes[173] = 55;   // sign confidence
    attr.bytes[174] = 66;   // category confidence
    attr.bytes[76] = 2;     // the second seat's belt is seen ...
    attr.bytes[77] = 2;     // ... and worn
    attr.bytes[78] = 0x51;  // the driver is seen calling and seen not smoking
    const uint8_t* list = attachments;
    // Copies the pointer's own value, not what it points to. Later edits to the attachments array
    // are therefore seen by the next pack without writing to attr again.
    std::memcpy(attr.bytes + 32, &list, sizeof list);
    e.object(0).attr = &attr;
    // All three entries name object 21. The first two have kind 2, and the second should replace
    // the first, giving a score of 60 and not 40. The third has the highest score, 99, but kind 1,
    // so it must not be taken although it comes last.
    VehicleDetailEntry details[3] = {};
    details[0].objectId = 21;
    details[0].kind = 2;
    details[0].qeScore = 40;
    details[1].objectId = 21;
    details[1].kind = 2;
    details[1].qeScore = 60;
    details[1].safeBeltConf[1] = 7;
    details[2].objectId = 21;
    details[2].kind = 1;
    details[2].qeScore = 99;
    RuleSourceRecord source{};
    source.vehicleDetailCount = 3;
    source.vehicleDetails = details;
    e.packet.extBlock = &source;
    Json::Value doc = e.pack(*rule);
    // data refers into doc and must not be used after doc is assigned again. That is why the
    // checks after the next pack start from doc once more.
    const Json::Value& data = doc["Data"];
    EXPECT_TRUE(doc["FeatureEncEnable"].asBool());
    EXPECT_EQ(data["UTC"].asUInt(), 1700000000u);
    // The time comes from the event's record, so packing the same event without that record gives
    // 0.
    EXPECT_EQ(e.packWithoutRecord(*rule)["Data"]["UTC"].asUInt(), 0u);
    EXPECT_EQ(data["CountInGroup"].asInt(), 2);
    EXPECT_EQ(data["Object"]["ObjectID"].asInt(), 21);
    EXPECT_TRUE(data.isMember("Vehicle"));
    EXPECT_FALSE(data["Vehicle"].isMember("Plate"));
    EXPECT_EQ(data["CommInfo"]["QeScore"].asInt(), 60);  // the later entry wins
    EXPECT_EQ(data["CommInfo"]["Seat"][1]["SafeBeltConf"].asInt(), 7);
    const Json::Value& attached = data["CommInfo"]["Attachment"];
    // Of the types 0, 3 and 9 only 3 has a name in the attachment table. Type 0 is an inspection
    // mark and goes elsewhere, and 9 is unknown, so one entry is left, with the confidence 71 of
    // the second record.
    ASSERT_EQ(attached.size(), 1u);
    EXPECT_EQ(attached[0]["Type"].asString(), "TissueBox");
    EXPECT_EQ(attached[0]["Conf"].asInt(), 71);
    // The driver's judged states, and a seat the analysis could not judge: its "unknow" texts
    // read "Unknow", and its calling and smoking are unknown, not denied.
    const Json::Value& mainSeat = data["CommInfo"]["Seat"][0];
    // The expected text really is "Unknow", without a final n. Code that reads these documents
    // would compare against this spelling, so it cannot be changed on one side alone.
    EXPECT_EQ(mainSeat["SafeBelt"].asString(), "Unknow");
    EXPECT_EQ(mainSeat["SunShade"].asString(), "Unknow");
    EXPECT_EQ(mainSeat["Status"][0].asString(), "Calling");
    EXPECT_EQ(mainSeat["Status"][1].asString(), "NotSmoking");
    EXPECT_EQ(mainSeat["Type"].asString(), "Main");
    const Json::Value& subSeat = data["CommInfo"]["Seat"][1];
    // Bytes 76 and 77 are both 2, which sets bit 1, the second seat. Bit 0 stays clear, so the
    // first seat counts as not judged, and this is why its belt text above is "Unknow" and not a
    // statement that no belt is worn.
    EXPECT_EQ(subSeat["SafeBelt"].asString(), "WithSafeBelt");
    EXPECT_EQ(subSeat["Status"][0].asString(), "CallingUnknown");
    EXPECT_EQ(subSeat["Status"][1].asString(), "SmokingUnknown");
    // What moves to the event's own parts leaves the vehicle document.
    EXPECT_TRUE(data.isMember("VehiclePosture"));
    EXPECT_FALSE(data["Vehicle"].isMember("VehiclePosture"));
    EXPECT_FALSE(data["Vehicle"].isMember("Attachment"));
    // The inspection marks (attachments of type 0) go to "CommInfo", the confidences to "Data".
    EXPECT_EQ(data["CommInfo"]["AnnualInspection"].size(), 1u);
    EXPECT_FALSE(data["Vehicle"].isMember("AnnualInspection"));
    EXPECT_EQ(data["VehicleSignConfidence"].asInt(), 55);
    EXPECT_EQ(data["CategoryConfidence"].asInt(), 66);
    for (const char* k : {"VehicleSignConfidence", "CategoryConfidence"}) {
        EXPECT_FALSE(data["Vehicle"].isMember(k)) << k;
        EXPECT_FALSE(data["CommInfo"].isMember(k)) << k;
    }
    // An attachment type the table lacks does not take a place in the list.
    const uint32_t reordered[3] = {9, 0, 3};
    for (int i = 0; i < 3; ++i) std::memcpy(attachments + 64 * i + 16, &reordered[i], 4);
    doc = e.pack(*rule);
    ASSERT_EQ(doc["Data"]["CommInfo"]["Attachment"].size(), 1u);
    EXPECT_EQ(doc["Data"]["CommInfo"]["Attachment"][0]["Conf"].asInt(), 72);
    // The first attachment of the record counts like the others.
    const uint32_t firstKnown[3] = {3, 9, 0};
    for (int i = 0; i < 3; ++i) std::memcpy(attachments + 64 * i + 16, &firstKnown[i], 4);
    doc = e.pack(*rule);
    ASSERT_EQ(doc["Data"]["CommInfo"]["Attachment"].size(), 1u);
    EXPECT_EQ(doc["Data"]["CommInfo"]["Attachment"][0]["Conf"].asInt(), 70);
    // Puts the first set of types back, because the packet in e is packed again at the end of the
    // test.
    for (int i = 0; i < 3; ++i) std::memcpy(attachments + 64 * i + 16, &types[i], 4);

    // Without seat members both seats are null; an unknown object gives no document.
    EventBuilder bare;
    bare.addObject(5, 2);
    bare.eventObjects({5});
    doc = bare.pack(*rule);
    EXPECT_EQ(compact(doc["Data"]["CommInfo"]["Seat"]), "[null,null]");
    // A plate as the event's object: its country goes to "CommInfo".
    EventBuilder plate;
    plate.addObject(30, 5);
    plate.eventObjects({30});
    VideoAnalyseAttr plateAttr{};
    // The attribute record stores the country as a pointer to text, so again the pointer value is
    // copied. A string literal lives for the whole program, which keeps it valid during pack.
    const char* country = "CN";
    std::memcpy(plateAttr.bytes + 40, &country, sizeof country);
    plate.object(0).attr = &plateAttr;
    doc = plate.pack(*rule);
    EXPECT_EQ(doc["Data"]["CommInfo"]["Country"].asString(), "CN");
    EXPECT_FALSE(doc["Data"].isMember("Country"));
    EventBuilder missing;
    missing.addObject(5, 2);
    // The event names id 6 while the result holds only 5. The vehicle part is left out, but
    // "CountInGroup" is still 2, since it does not depend on the object being found.
    missing.eventObjects({6});
    doc = missing.pack(*rule);
    EXPECT_FALSE(doc["Data"].isMember("Vehicle"));
    EXPECT_EQ(doc["Data"]["CountInGroup"].asInt(), 2);

    // The snapshot object id replaces the object id when the product says so.
    setProductDefinition(R"({"ObjectDetect": [{"SnapTypeSupport": 1}]})");
    CVehicleDetectRule snapType;
    EXPECT_TRUE(snapType.snapTypeSupport());
    const uint32_t snapId = 4242;
    // The packet still points at attr, so writing the snapshot id here is enough for the next pack
    // to report 4242 where it gave 21 before.
    std::memcpy(attr.bytes + attrVehicleSnapObjectId, &snapId, 4);
    doc = e.pack(*makeRule(parse(objectRule("VehicleDetect", "{}"))));
    EXPECT_EQ(doc["Data"]["Object"]["ObjectID"].asUInt(), 4242u);
}

// Covers persons, faces and non-motor vehicles, with the extended attributes switched on for
// "HumanTrait" and off for "NonMotorDetect". One packet is packed again at the end under a
// definition that switches them off for persons too.
TEST_F(Rules_ObjectDetect, humanAndNonMotorEvents) {
    // An entry listed without the switch closes the gate for its kind, so "NonMotorDetect" is
    // written out empty on purpose. Leaving it out altogether would not be the same;
    // vehicleDetailFieldsAndGate shows an unlisted kind being open.
    setProductDefinition(R"({"ObjectDetect": [{"HumanTrait": {"SupportCtrlFeatureExtract": 1},
        "NonMotorDetect": {}}]})");
    auto human = makeRule(parse(objectRule("HumanTrait", "{}")));
    EventBuilder e;
    e.addObject(3, 1);
    e.eventObjects({3});
    e.event.attribute = 2;
    e.event.action = 1700000005;  // event time
    VideoAnalyseAttr attr{};
    // Three bits are set but the expected value is 3, not 7, which shows that the field is cut to
    // its two bits.
    attr.bytes[0] = 0x7;  // the back bag is bits 0-1 only
    attr.bytes[attrHumanAge] = 29;
    attr.bytes[attrHumanCoatStyle] = 6;
    HumanAttributeExt ext{};
    HumanQuality quality{11, 22, 33, 44};
    HumanOrientation orientation{1, 90, 20};
    ext.quality = &quality;
    ext.orientation = &orientation;
    // Two values packed into one field. 0x10 gives "HoldBaby" 1, and 0x80 shifted right by 6 gives
    // "RainCoat" 2; the objects test sets 0x40, which by the same shift gives 1.
    ext.carryBits = 0x10 | 0x80;
    ext.vest = 1;
    ext.head = 5;
    // The extension is copied into the attribute bytes, so a later change to ext has no effect
    // until it is copied again. Its quality and orientation members remain pointers to the locals
    // above.
    std::memcpy(attr.bytes + attrHumanExt, &ext, sizeof ext);
    e.object(0).attr = &attr;
    Json::Value doc = e.pack(*human);
    const Json::Value& o = doc["Data"]["Objects"][0];
    EXPECT_EQ(doc["Data"]["Attribute"].asInt(), 2);
    EXPECT_EQ(doc["Data"]["UTC"].asUInt(), 1700000005u);
    EXPECT_EQ(o["HasVest"].asInt(), 1);
    EXPECT_EQ(o["HoldBaby"].asInt(), 1);
    EXPECT_EQ(o["BackBag"].asInt(), 3);
    EXPECT_EQ(o["RainCoat"].asInt(), 2);
    EXPECT_EQ(o["QeScore"].asInt(), 22);
    EXPECT_EQ(o["Integrality"].asInt(), 11);
    EXPECT_EQ(o["CoatStyle"].asInt(), 2);
    // The conversions test expects coatTypeOf(6) to be 13, yet the document carries 14 for this
    // person, so the two expectations are separate and cannot be derived from one another.
    EXPECT_EQ(o["CoatType"].asInt(), 14);
    EXPECT_EQ(o["HasHead"].asInt(), 1);
    EXPECT_EQ(o["HasDownBody"].asInt(), 0);
    // Age 29 lies in the range 29 to 50, so the person's entry carries 50, the upper end of the
    // range. The face further down keeps its age as it is.
    EXPECT_EQ(o["AgeSeg"].asInt(), 50);
    EXPECT_EQ(doc["Data"]["FrameSequence"], o["FrameSequence"]);
    // Head and lower body are flags: any byte but 0 is 1.
    ext.head = 0;
    ext.lowerBody = 7;
    // Needed because attr holds its own copy of the extension: without it the second pack would
    // still see the old head and lower body values.
    std::memcpy(attr.bytes + attrHumanExt, &ext, sizeof ext);
    doc = e.pack(*human);
    EXPECT_EQ(doc["Data"]["Objects"][0]["HasHead"].asInt(), 0);
    EXPECT_EQ(doc["Data"]["Objects"][0]["HasDownBody"].asInt(), 1);

    // A face: covers x 100; its "AgeSeg" is the raw age.
    EventBuilder f;
    f.addObject(4, 6);
    f.eventObjects({4});
    VideoAnalyseAttr faceAttr{};
    faceAttr.bytes[attrFaceAge] = 33;
    FaceQuality faceQuality{};
    // 0.995 times 100 is 99.5 and the document holds 99, so the fraction is cut off, not rounded.
    faceQuality.covers[0] = 0.995f;
    faceQuality.saturation = 0.5f;
    FaceAttributeExt faceExt{};
    faceExt.quality = &faceQuality;
    std::memcpy(faceAttr.bytes + attrFaceExt, &faceExt, sizeof faceExt);
    f.object(0).attr = &faceAttr;
    doc = f.pack(*human);
    EXPECT_EQ(doc["Data"]["Objects"][0]["LeftEyeCoverConf"].asUInt(), 99u);
    EXPECT_EQ(doc["Data"]["Objects"][0]["SaturationScore"].asUInt(), 50u);
    // 33 would become 50 if the face went through the same age segments as a person, so this value
    // proves that it does not.
    EXPECT_EQ(doc["Data"]["Objects"][0]["AgeSeg"].asInt(), 33);
    // The clarity pointer of the face extension is null here, and the key is then missing from the
    // document, not present with a value of 0.
    EXPECT_FALSE(doc["Data"]["Objects"][0].isMember("FaceClarity"));

    // Non-motor: the gate is closed (no "SupportCtrlFeatureExtract"); a face keeps its own
    // document and "NumOfFace" is the event's object count.
    auto nonMotor = makeRule(parse(objectRule("NonMotorDetect", "{}")));
    EventBuilder n;
    n.addObject(1, 17);
    n.addObject(2, 6);
    n.addObject(3, 17);
    n.eventObjects({1, 2, 3});
    VideoAnalyseAttr nmAttr{};
    n.object(0).attr = &nmAttr;
    doc = n.pack(*nonMotor);
    EXPECT_EQ(doc["Code"].asString(), "TrafficJunction");
    ASSERT_EQ(doc["Data"]["NonMotor"].size(), 3u);
    EXPECT_EQ(doc["Data"]["NonMotor"][1]["ObjectType"].asString(), "HumanFace");
    // Only one of the three objects is a face. The count is the event's object count all the same,
    // and the middle entry keeps its place in the "NonMotor" list.
    EXPECT_EQ(doc["Data"]["NumOfFace"].asInt(), 3);
    EXPECT_EQ(doc["Data"]["NonMotor"][0]["ObjectID"].asUInt(), 1u);
    EXPECT_FALSE(doc["Data"]["NonMotor"][0].isMember("AgeSeg"));
    EXPECT_EQ(doc["Data"]["CountInGroup"].asInt(), 4);

    // A person's "Sex" goes to "Data" for a single object, into the entry for several.
    VideoAnalyseAttr manAttr{};
    // Bit 2 of the second byte is bit 10 of the attribute bits counted from the first byte. The
    // two-bit gender field is then 1, which reads "Man".
    manAttr.bytes[1] = 0x04;  // gender bits 10-11: 1
    EventBuilder man;
    man.addObject(8, 1);
    man.eventObjects({8});
    man.object(0).attr = &manAttr;
    doc = man.pack(*nonMotor);
    EXPECT_EQ(doc["Data"]["Sex"].asString(), "Man");
    EXPECT_FALSE(doc["Data"]["NonMotor"][0].isMember("Sex"));
    EventBuilder men;
    men.addObject(8, 1);
    men.addObject(9, 17);
    men.eventObjects({8, 9});
    men.object(0).attr = &manAttr;
    // The same person now shares the event with a second object. The value moves into its own
    // entry and is absent from "Data", where it could not be tied to one of the two.
    doc = men.pack(*nonMotor);
    EXPECT_EQ(doc["Data"]["NonMotor"][0]["Sex"].asString(), "Man");
    EXPECT_FALSE(doc["Data"].isMember("Sex"));

    // Without "SupportCtrlFeatureExtract" a person gets no extended attributes, but keeps
    // its vest and carrying bits.
    setProductDefinition(R"({"ObjectDetect": [{"HumanTrait": {}}]})");
    // Packs the first event again with a rule made after the definition changed. The attribute
    // records must still be alive here, which is why they are declared at the top of the test.
    doc = e.pack(*makeRule(parse(objectRule("HumanTrait", "{}"))));
    EXPECT_EQ(doc["Data"]["Objects"][0]["HasVest"].asInt(), 1);
    EXPECT_FALSE(doc["Data"]["Objects"][0].isMember("QeScore"));
    EXPECT_FALSE(doc["Data"]["Objects"][0].isMember("AgeSeg"));
}

// A non-motor event of several objects takes its frame from the first object found (an id the
// result lacks is passed over), and only a non-motor object gets the non-motor table; one
// non-motor object gives its category to "Data" as well.
TEST_F(Rules_ObjectDetect, nonMotorEventFrameCategoryAndTables) {
    setProductDefinition(
        R"({"ObjectDetect": [{"NonMotorDetect": {"SupportCtrlFeatureExtract": 1}}]})");
    auto rule = makeRule(parse(objectRule("NonMotorDetect", "{}")));
    VideoAnalyseAttr personAttr{}, nmAttr{};
    EventBuilder n;
    n.addObject(1, 1);
    n.addObject(2, 17);
    n.object(0).frameId = 70;
    n.object(1).frameId = 80;
    n.object(0).attr = &personAttr;
    n.object(1).attr = &nmAttr;
    // Id 9 is not in the result, so object 1 is the first one found and its frame 70 becomes the
    // event's frame. The missing id leaves no empty entry, so the list has two elements and index
    // 1 is object 2.
    n.eventObjects({9, 1, 2});
    Json::Value doc = n.pack(*rule);
    ASSERT_EQ(doc["Data"]["NonMotor"].size(), 2u);
    EXPECT_EQ(doc["Data"]["NonMotor"][1]["FrameSequence"].asUInt(), 80u);
    EXPECT_EQ(doc["Data"]["FrameSequence"].asUInt(), 70u);
    EXPECT_FALSE(doc["Data"]["NonMotor"][0].isMember("AgeSeg")) << "a person's entry";
    // Both objects have an attribute record and the gate is open, so the object's type alone
    // decides: type 17 gets the non-motor keys and the person of type 1 does not.
    EXPECT_TRUE(doc["Data"]["NonMotor"][1].isMember("AgeSeg"));
    EventBuilder one;
    one.addObject(5, 17);
    one.object(0).attr = &nmAttr;
    one.eventObjects({5});
    doc = one.pack(*rule);
    // Has to be checked first. On a non-const Json::Value, operator[] inserts a null member for a
    // key that is missing, so comparing two missing categories would succeed.
    ASSERT_TRUE(doc["Data"]["NonMotor"][0].isMember("Category"));
    EXPECT_EQ(doc["Data"]["Category"], doc["Data"]["NonMotor"][0]["Category"]);
}

// Every field of the vehicle's detail entry lands on its own key, another vehicle's entry adds
// nothing, and the product's gate switches the details off.
TEST_F(Rules_ObjectDetect, vehicleDetailFieldsAndGate) {
    setProductDefinition(R"({"ObjectDetect": [{"VehicleDetect": {"SupportCtrlFeatureExtract":
        1}}]})");
    auto rule = makeRule(parse(objectRule("VehicleDetect", "{}")));
    EventBuilder e;
    e.addObject(8, 2);
    e.eventObjects({8});
    VehicleDetailEntry list[3] = {};
    // Filled by position, so the numbers follow the member order of VehicleDetailEntry: object id
    // 8, kind 2, then the two sequence numbers, and so on up to 19. The three pairs hold one value
    // for each seat.
    list[0] = VehicleDetailEntry{8, 2, 1001, 1002, 3,  4,        5,        6,        7,
                                 8, 9, 10,   11,   12, {13, 14}, {15, 16}, {17, 18}, 19};
    list[1] = list[0];
    list[1].objectId = 9;  // another vehicle of the frame
    list[1].qeScore = 90;
    list[1].beginSequence = 9001;
    // This entry names the right vehicle and would win as the later one, so it shows up as a score
    // of 91 if the count of 2 is not respected. It exists in the array so that such a read stays
    // within bounds.
    list[2] = list[0];  // beyond the entry count: never read
    list[2].qeScore = 91;
    list[2].endSequence = 9002;
    RuleSourceRecord source{};
    source.vehicleDetailCount = 2;
    source.vehicleDetails = list;
    e.packet.extBlock = &source;
    Json::Value doc = e.pack(*rule);
    const Json::Value& data = doc["Data"];
    const Json::Value& comm = data["CommInfo"];
    // The rows keep references to data and comm, which lead into doc. They are valid until doc is
    // assigned again, so the loop over them has to stay ahead of the next pack.
    const struct {
        const Json::Value& at;
        const char* key;
        unsigned want;
    } rows[] = {{data, "BeginSequence", 1001},   {data, "EndSequence", 1002},
                {data, "ImageLightType", 3},     {comm, "QeScore", 4},
                {comm, "CompleteScore", 5},      {comm, "Clarity", 6},
                {comm, "DetectConf", 7},         {comm, "IsRelatedPlate", 8},
                {comm, "IsLargeAngle", 9},       {comm, "SpecialVehConf", 10},
                {comm, "VecColorConf", 11},      {comm, "VecPostureConf", 12},
                {comm, "PlateRecogniseConf", 19}};
    for (const auto& r : rows) EXPECT_EQ(r.at[r.key].asUInt(), r.want) << r.key;
    for (Json::ArrayIndex s = 0; s < 2; ++s) {
        // The seat pairs start at 13, 15 and 17, so adding the seat index gives the expected
        // value: seat 1 has a belt confidence of 14, a phone confidence of 16 and a smoking
        // confidence of 18.
        EXPECT_EQ(comm["Seat"][s]["SafeBeltConf"].asUInt(), 13 + s) << s;
        EXPECT_EQ(comm["Seat"][s]["PhoneConf"].asUInt(), 15 + s) << s;
        EXPECT_EQ(comm["Seat"][s]["SmokeConf"].asUInt(), 17 + s) << s;
    }

    // Listed without the switch: closed. Not listed at all: open.
    setProductDefinition(R"({"ObjectDetect": [{"VehicleDetect": {}}]})");
    // The rule is the one built under the earlier definition, yet the details disappear. The gate
    // is thus looked up when an event is packed and not remembered from the time the rule was
    // made.
    doc = e.pack(*rule);
    EXPECT_FALSE(doc["Data"].isMember("BeginSequence"));
    EXPECT_FALSE(doc["Data"]["CommInfo"].isMember("QeScore"));
    EXPECT_TRUE(doc["Data"].isMember("Vehicle"));
    setProductDefinition(R"({"ObjectDetect": [{"HumanTrait": {}}]})");
    doc = e.pack(*rule);
    // The definition lists another kind but not this one, and the details come back. A missing
    // entry and an entry without the switch therefore have opposite effects.
    EXPECT_EQ(doc["Data"]["BeginSequence"].asUInt(), 1001u);
}

// Each kind's feature-encryption test needs its own extraction and encryption keys both true.
TEST_F(Rules_ObjectDetect, featureEncryptionByKind) {
    const struct {
        const char* type;
        const char* config;
        bool want;
    } rows[] = {
        {"VehicleDetect", R"({"FeatureExtractEnable": true, "EncryptFeatureVector": true})", true},
        {"VehicleDetect", R"({"FeatureExtractEnable": true, "EncryptFeatureVector": false})",
         false},
        {"VehicleDetect", R"({"EncryptFeatureVector": true})", false},
        {"HumanTrait", R"({"FaceFeatureExtractEnable": true, "EncryptFaceFeatureVector": true})",
         true},
        {"HumanTrait", R"({"FeatureExtractEnable": true, "EncryptFeatureVector": true})", true},
        {"HumanTrait",
         R"({"HumanBodyFeatureExtractEnable": true, "EncryptHumanBodyFeatureVector": true})",
         false},
        {"HumanTrait", R"({"FaceFeatureExtractEnable": true, "EncryptFeatureVector": true})",
         false},
        {"NonMotorDetect",
         R"({"FaceFeatureExtractEnable": true, "EncryptFaceFeatureVector": true})", true},
        {"NonMotorDetect",
         R"({"HumanBodyFeatureExtractEnable": true, "EncryptHumanBodyFeatureVector": true})", true},
        {"NonMotorDetect", R"({"FeatureExtractEnable": true, "EncryptFeatureVector": true})", true},
        {"NonMotorDetect",
         R"({"HumanBodyFeatureExtractEnable": true, "EncryptFeatureVector": true})", false},
    };
    for (const auto& r : rows) {
        auto rule = makeRule(parse(objectRule(r.type, r.config)));
        // The result is read from a packed event, so one is needed, but its content plays no part.
        // The same person of type 1 serves for all three rule kinds.
        EventBuilder e;
        e.addObject(1, 1);
        e.eventObjects({1});
        EXPECT_EQ(e.pack(*rule)["FeatureEncEnable"].asBool(), r.want) << r.type << r.config;
    }
}

// Several humans: the objects that are found fill "Objects" in order, each with its own
// attributes (a body the human table, a face the face table).
TEST_F(Rules_ObjectDetect, humanTraitObjectsAndTables) {
    setProductDefinition(R"({"ObjectDetect": [{"HumanTrait": {"SupportCtrlFeatureExtract": 1}}]})");
    auto human = makeRule(parse(objectRule("HumanTrait", "{}")));
    EventBuilder e;
    e.addObject(3, 1);
    e.addObject(4, 6);
    // Id 99 is not in the result. It leaves no gap in "Objects", so the face ends up at index 1,
    // yet it still counts in "CountInGroup", which is 4 for these three ids just as it is 2 for a
    // single one.
    e.eventObjects({3, 99, 4});
    VideoAnalyseAttr body{};
    body.bytes[attrHumanAge] = 2;
    HumanAttributeExt x{};
    HumanOrientation orientation{4, 5, 6};
    x.orientation = &orientation;
    x.carryBits = 0x40;
    x.recordSource = 21;
    x.shoesType = 22;
    x.optionType = 23;
    x.uniformStyle = 24;
    x.babyCarriage = 25;
    x.errorDetect = 26;
    x.imageLightType = 27;
    x.faceRelated = 28;
    x.startSequence = 500;
    x.endSequence = 600;
    // Gives the three color lists separate number ranges, starting at 1, 11 and 31, so that one
    // list written under another's key would be seen. The twelve confidences run from 40 to 51 in
    // the order of the expected rows.
    for (int i = 0; i < 4; ++i) {
        x.maskColor[i] = static_cast<uint8_t>(i + 1);
        x.capColor[i] = static_cast<uint8_t>(i + 11);
        x.shoesColor[i] = static_cast<uint8_t>(i + 31);
    }
    for (int i = 0; i < 12; ++i) x.confidences[i] = static_cast<uint8_t>(40 + i);
    std::memcpy(body.bytes + attrHumanExt, &x, sizeof x);
    e.object(0).attr = &body;
    VideoAnalyseAttr face{};
    FaceClarity clarity{66};
    FaceQuality quality{};
    quality.completeFace = 1;
    quality.illumination = -3;
    // The values end in a half percent on purpose: 0.105 gives 10.5 and is expected as 10, so
    // rounding up would show. The eight entries follow the order of the cover keys from
    // "LeftEyeCoverConf" to "BrowCoverConf".
    const float covers[8] = {0.105f, 0.205f, 0.305f, 0.405f, 0.505f, 0.605f, 0.705f, 0.805f};
    std::memcpy(quality.covers, covers, sizeof covers);
    // With the clarity pointer set, the face entry carries "FaceClarity" 66; the face in the
    // earlier test had a null pointer there and no such key.
    FaceAttributeExt fx{&clarity, 640, 480, &quality};
    std::memcpy(face.bytes + attrFaceExt, &fx, sizeof fx);
    face.bytes[attrFaceDetectConf] = 88;
    const int32_t angles[3] = {-10, 20, 30};
    std::memcpy(face.bytes + attrFaceAngles, angles, sizeof angles);
    face.bytes[attrFaceAge] = 2;
    e.object(1).attr = &face;

    Json::Value doc = e.pack(*human);
    const Json::Value& objects = doc["Data"]["Objects"];
    ASSERT_EQ(objects.size(), 2u);
    const Json::Value& b = objects[0];
    EXPECT_EQ(b["ObjectID"].asUInt(), 3u);
    EXPECT_FALSE(b.isMember("HasVest"));  // only a single-object event adds the carry items
    // The quality pointer of x was left null, so the keys taken from that record are missing,
    // while the orientation keys appear because their pointer was set.
    EXPECT_FALSE(b.isMember("QeScore"));  // no quality sub-record
    const struct {
        const char* key;
        int want;
    } bodyRows[] = {{"CoatStyle", 0},        {"CoatType", 13},        {"Orientation", 4},
                    {"OrientationConf", 5},  {"ExtRecordSource", 21}, {"RainCoat", 1},
                    {"ShoesType", 22},       {"attrOptType", 23},     {"UniformStyle", 24},
                    {"HasBabyCarriage", 25}, {"IsErrorDetect", 26},   {"ImageLightType", 27},
                    {"IsRelatedFace", 28},   {"StartSequence", 500},  {"EndSequence", 600},
                    {"AgeSeg", 2},           {"AngleConf", 40},       {"UpColorConf", 41},
                    {"DownColorConf", 42},   {"GenderConf", 43},      {"AgeConf", 44},
                    {"HatTypeConf", 45},     {"UpTypeConf", 46},      {"DownTypeConf", 47},
                    {"HairTypeConf", 48},    {"HasHeadConf", 49},     {"HasDownBodyConf", 50},
                    {"UniformStyleConf", 51}};
    for (const auto& r : bodyRows) EXPECT_EQ(b[r.key].asInt(), r.want) << r.key;
    EXPECT_EQ(compact(b["MaskColorRGB"]), "[1,2,3,4]");
    EXPECT_EQ(compact(b["CapColor"]), "[11,12,13,14]");
    EXPECT_EQ(compact(b["ShoesColorRGB"]), "[31,32,33,34]");

    const Json::Value& f = objects[1];
    EXPECT_EQ(f["ObjectID"].asUInt(), 4u);
    const struct {
        const char* key;
        int want;
    } faceRows[] = {{"FaceClarity", 66},
                    {"OriginalWidth", 640},
                    {"OriginalHeight", 480},
                    {"FaceDetectConf", 88},
                    {"IsCompleteFace", 1},
                    {"IlluminationScore", -3},
                    {"AgeSeg", 2},
                    {"LeftEyeCoverConf", 10},
                    {"RightEyeCoverConf", 20},
                    {"NoseCoverConf", 30},
                    {"MouthCoverConf", 40},
                    {"LeftCheekCoverConf", 50},
                    {"RightCheekCoverConf", 60},
                    {"ChinCoverConf", 70},
                    {"BrowCoverConf", 80},
                    {"SaturationScore", 0}};
    for (const auto& r : faceRows) EXPECT_EQ(f[r.key].asInt(), r.want) << r.key;
    EXPECT_EQ(compact(f["AngleStatus"]), "[-10,20,30]");
    EXPECT_FALSE(f.isMember("CoatStyle"));
    EXPECT_EQ(doc["Data"]["FrameSequence"], b["FrameSequence"]);
    EXPECT_EQ(doc["Data"]["CountInGroup"].asInt(), 4);

    // No id found: no objects, and the frame sequence and source are null.
    EventBuilder none;
    none.addObject(3, 1);
    none.eventObjects({7, 8});
    doc = none.pack(*human);
    // isMember is used where a key's absence matters, since it does not change the document.
    // Reading with operator[] on this non-const value would add the key as null.
    EXPECT_FALSE(doc["Data"].isMember("Objects"));
    EXPECT_TRUE(doc["Data"]["FrameSequence"].isNull());
    EXPECT_TRUE(doc["Data"].isMember("Source"));
}

// A single non-motor vehicle: its entry carries the non-motor table, and "Data" gets the
// object's own keys.
TEST_F(Rules_ObjectDetect, nonMotorSingleObjectTable) {
    setProductDefinition(R"({"ObjectDetect": [{"NonMotorDetect": {"SupportCtrlFeatureExtract":
        1}}]})");
    auto rule = makeRule(parse(objectRule("NonMotorDetect", "{}")));
    EventBuilder e;
    e.addObject(12, 17);
    e.eventObjects({12});
    VideoAnalyseAttr attr{};
    attr.bytes[attrNonMotorAge] = 30;
    attr.bytes[attrNonMotorCoatStyle] = 10;
    NonMotorScore score{1, 2, 3};
    // A separate record reached by pointer, like the scores. Both are locals, so they have to stay
    // in scope until pack has returned.
    NonMotorClothing clothing{6};
    // Filled by position, so the order of the members of NonMotorAttributeExt matters. The value
    // 2u << 26 places a 2 at bit 26 of the packed field, and it comes out as "Mask" 2.
    NonMotorAttributeExt x{
        &score, &clothing, 700, 800, 2u << 26, 31, 32, 33,
        34,     35,        36,  37,  38,       39, 40, {50, 51, 52, 53, 54, 55, 56, 57}};
    std::memcpy(attr.bytes + attrNonMotorExt, &x, sizeof x);
    e.object(0).attr = &attr;
    // Set apart from the source number, which is 0, so that a document carrying the source in
    // place of the frame would fail.
    e.object(0).frameId = 91;  // not the source (0)
    Json::Value doc = e.pack(*rule);
    const Json::Value& data = doc["Data"];
    ASSERT_EQ(data["NonMotor"].size(), 1u);
    const Json::Value& n = data["NonMotor"][0];
    const struct {
        const char* key;
        int want;
    } rows[] = {{"AbsScore", 1},
                {"CompleteScore", 2},
                {"ClarityScore", 3},
                {"CoatStyle", 1},
                {"UpClothes", 13},
                {"StartSequence", 700},
                {"EndSequence", 800},
                {"Mask", 2},
                {"NonMotorAngle", 31},
                {"UniformStyle", 32},
                {"Basket", 33},
                {"Storagebox", 34},
                {"UpperPattern", 35},
                {"ImageLightType", 36},
                {"IsDriveSeatClosed", 37},
                {"RainShedType", 38},
                {"IsErrorDetect", 39},
                {"HasRelatedFace", 40},
                {"AgeConf", 50},
                {"UpColorConf", 51},
                {"DownColorConf", 52},
                {"UpTypeConf", 53},
                {"DownTypeConf", 54},
                {"HatTypeConf", 55},
                {"HairTypeConf", 56},
                {"CategoryConf", 57},
                {"AgeSeg", 50}};
    // Two rows show converted values: coat byte 10 gives "CoatStyle" 1, and age 30 falls in the
    // range 29 to 50 and gives "AgeSeg" 50.
    for (const auto& r : rows) EXPECT_EQ(n[r.key].asInt(), r.want) << r.key;
    EXPECT_EQ(n["ObjectID"].asUInt(), 12u);
    EXPECT_EQ(data["ObjectID"].asUInt(), 12u);
    EXPECT_EQ(data["ObjectType"], n["ObjectType"]);
    EXPECT_EQ(data["BoundingBox"], n["BoundingBox"]);
    // "NumOfFace" appears in the event with three objects tested earlier, but not for a single
    // one, whose own keys are placed in "Data" instead.
    EXPECT_FALSE(data.isMember("NumOfFace"));
    EXPECT_EQ(data["FrameSequence"], n["FrameSequence"]);
    EXPECT_EQ(data["FrameSequence"].asUInt(), 91u);
    // The non-motor part's own keys and the object's serial go to "Data" as well.
    for (const char* k : {"humanNum", "MainColor", "NonMotorColor"}) {
        EXPECT_TRUE(data.isMember(k)) << k;
        EXPECT_EQ(data[k], n[k]) << k;
    }
    EXPECT_TRUE(data["SerialUUID"].isString());

    // An id the result does not hold: only the common part and the event's own fields.
    EventBuilder missing;
    missing.addObject(12, 17);
    missing.eventObjects({13});
    doc = missing.pack(*rule);
    EXPECT_FALSE(doc["Data"].isMember("NonMotor"));
    EXPECT_FALSE(doc["Data"].isMember("ObjectID"));
    EXPECT_EQ(doc["Data"]["CountInGroup"].asInt(), 2);
}

// Checks the list of type codes built from "SubObjTypes" and "ObjTypes", then the documents of the
// removal and placement rules.
TEST_F(Rules_ObjectMonitor, typeListsAndEvents) {
    struct Case {
        const char* config;
        std::vector<uint32_t> codes;
    } cases[] = {
        {R"({"SubObjTypes": {"b": ["Bag"], "a": ["Box", "Laptop"]}, "ObjTypes": ["Other"]})",
         {6, 14, 5, 21}},
        {R"({"ObjTypes": ["Bag"]})", {}},
        {R"({"ObjTypes": ["Other", "Other"]})", {21}},
        {R"({"SubObjTypes": {"a": ["Box", "Rock", 5]}})", {6, 0, 0}},
        {R"({"SubObjTypes": {"c": ["Luggage", "Bicycle", "Electricbike", "Tricycle",
            "MobilePhone"]}})",
         {7, 1, 4, 2, 13}},
    };
    for (const Case& c : cases) {
        auto rule = makeRule(
            parse(std::string(R"({"Type": "ObjectPlacement", "Config": )") + c.config + "}"));
        const ObjectMonitorRuleDetail& d = blockOf(*rule).detail.objectMonitor;
        // Stops the test on a wrong count, because the loop below reads that many codes from the
        // array and could otherwise run past its end.
        ASSERT_EQ(d.objectTypeNum, c.codes.size()) << c.config;
        for (size_t i = 0; i < c.codes.size(); ++i) EXPECT_EQ(d.objectTypes[i], c.codes[i]);
        EXPECT_EQ(blockAt<uint8_t>(*rule, 2), 236);
    }
    Json::Value def;
    ASSERT_TRUE(CObjectRemovalRule::getDefaultConfig(nullptr, def));
    EXPECT_EQ(def["Name"].asString(), "ObjectMonitor1");
    EXPECT_EQ(compact(def["ObjectTypes"]), R"(["Other"])");
    EXPECT_EQ(compact(def["Config"]["SizeFilter"]["MinSize"]), "[0,0]");
    EXPECT_EQ(compact(def["Config"]["SizeFilter"]["MaxSize"]), "[4096,4096]");
    // A rule with no "Config" at all: the fill has nothing to do and reports success, not failure.
    auto bare = makeRule(parse(R"({"Type": "ObjectPlacement"})"));
    EXPECT_TRUE(bare->fillDetailRuleStruct(bare->getConfig(), bare->getRuleStruct()));
    // Building from the default document shows that it carries its own "Type" and can be used as a
    // rule directly, unlike the vehicle default.
    auto removal = makeRule(def);
    const ObjectMonitorRuleDetail& d = blockOf(*removal).detail.objectMonitor;
    EXPECT_TRUE(removal->fillDetailRuleStruct(removal->getConfig(), removal->getRuleStruct()));
    EXPECT_EQ(d.minDuration, 6);
    EXPECT_EQ(d.newSizeFilter, nullptr);  // "BySize" is no type of the newer filter
    EXPECT_EQ(d.objectTypeNum, 1);
    // The default region in block units: 500 / 8 is 62.5 and is stored as 62, and 4096 / 8 is 512.
    EXPECT_EQ(pointsAt(removal->getRuleBlock(), 32), "4:62,62;512,62;512,512;62,512;");

    EventBuilder e;
    e.addObject(9);
    // The event names two ids and only 9 is found. The result is still the list "Objects" with one
    // element, so the form follows the ids of the event and not the number found. "CountInGroup"
    // is 1 here, unlike the detection rules, where it grows with the ids.
    e.eventObjects({4, 9});
    e.event.action = 77;
    Json::Value doc = e.pack(*removal);
    EXPECT_EQ(doc["Data"]["PreRecord"].asUInt(), 77u);
    EXPECT_EQ(doc["Data"]["CountInGroup"].asInt(), 1);
    EXPECT_EQ(doc["Data"]["Objects"][0]["ObjectID"].asUInt(), 9u);

    // One object is "Object"; the snapshot mark goes with the event; without its record an
    // event carries only "Action".
    EventBuilder one;
    one.addObject(9);
    one.eventObjects({9});
    one.event.snapMark = 5;
    doc = one.pack(*removal);
    EXPECT_EQ(doc["Data"]["Object"]["ObjectID"].asUInt(), 9u);
    EXPECT_FALSE(doc["Data"].isMember("Objects"));
    EXPECT_EQ(doc["CtrlMask"].asUInt(), 5u);
    doc = one.packWithoutRecord(*removal);
    EXPECT_EQ(doc["Action"].asString(), "Start");
    EXPECT_FALSE(doc["Data"].isMember("PreRecord"));
    EXPECT_FALSE(doc.isMember("CtrlMask"));

    // The removal twin's type code; "Sensitivity" and a size filter the newer form knows.
    auto tuned = makeRule(parse(R"({"Type": "ObjectRemoval", "Config": {"Sensitivity": 4,
        "SizeFilter": {"Type": "ByLength", "MeasureMode": "Pixel", "MinSize": [80, 160]}}})"));
    // The two types have neighboring codes, 236 for placement and 237 for removal, in the same
    // byte of the block.
    EXPECT_EQ(blockAt<uint8_t>(*tuned, 2), 237);
    const ObjectMonitorRuleDetail& t = blockOf(*tuned).detail.objectMonitor;
    EXPECT_EQ(t.sensitivity, 4);
    ASSERT_NE(t.newSizeFilter, nullptr);
    EXPECT_EQ(t.newSizeFilter->minHeight, 20);
}

// What a user reads for a type list that gives no codes or bad ones, and a list longer than
// its count byte, which is dropped whole instead of stored with a wrapped count.
TEST_F(Rules_ObjectMonitor, typeListFailures) {
    // Builds a removal rule while the log is captured, checks that the expected message is in it
    // and returns the rule. The rule is declared outside the captured function so that its block
    // can still be inspected afterwards.
    auto fill = [&](const std::string& config, const char* line) {
        std::unique_ptr<IIntelliRule> rule;
        std::string said = kv::test::captured([&] {
            rule = makeRule(
                parse(std::string(R"({"Type": "ObjectRemoval", "Config": )") + config + "}"));
        });
        EXPECT_NE(said.find(line), std::string::npos) << config << "\n" << said;
        return rule;
    };
    auto empty = fill(R"({"ObjTypes": ["Bag"]})", ">>lecho:;ObjectTypes error");
    EXPECT_EQ(blockOf(*empty).detail.objectMonitor.objectTypes, nullptr);
    auto unknown = fill(R"({"SubObjTypes": {"a": ["Rock", "Box"]}})", "index is error, no type!");
    // "Rock" is unknown and takes the first place, so "Box" with code 6 stays at index 1. A bad
    // name is reported but does not shift the names behind it.
    EXPECT_EQ(blockOf(*unknown).detail.objectMonitor.objectTypes[1], 6u);
    fill(R"({"SubObjTypes": {"a": [5]}})", "ObjectTypes error1");

    std::string many = "[";
    // 256 entries would wrap a one-byte count to 0. The null pointer checked below is what tells a
    // dropped list from a stored one with a wrapped count.
    for (int i = 0; i < 256; ++i) many += std::string(i ? "," : "") + R"("Box")";
    auto longList = makeRule(parse(R"({"Type": "ObjectPlacement", "Config": {"SubObjTypes":
        {"a": )" + many + "]}}}"));
    EXPECT_EQ(blockOf(*longList).detail.objectMonitor.objectTypeNum, 0);
    EXPECT_EQ(blockOf(*longList).detail.objectMonitor.objectTypes, nullptr);
}

// Checks the road-damage block, when its fill fails and what is stored up to that point, and then
// the documents, which carry measured sizes beside the objects.
TEST_F(Rules_RoadDamage, blockAndEvents) {
    struct Case {
        const char* config;
        bool ok;
        std::vector<At> fields;
    } cases[] = {
        {R"({"RepeatAlarmTime": 3600, "MinDuration": 10, "Sensitivity": 7,
            "AlarmType": ["RoadPothole", "RoadVerticalCrack"], "DisappearThresholdSecond": 9})",
         true,
         {{2, 1, 285 & 0xFF},
          {17, 1, 1},
          {48, 2, 10},
          {50, 2, 19392},
          {52, 2, 7},
          {64, 8, 9},
          {72, 2, 9}}},
        {R"({"RepeatAlarmTime": 60, "MinDuration": "10",
            "AlarmType": ["RoadPothole", "Puddle"], "DisappearThresholdSecond": 9})",
         false,
         {{48, 2, 0}, {50, 2, 3600}, {64, 8, 1}, {72, 2, 0}}},
        {R"({"SizeFilter": {"Type": "ByArea"}})", false, {}},
        {R"({"MinDuration": 10})", true, {{48, 2, 10}}},  // no size filter: nothing to refuse
        {R"({"AlarmType": ["RoadCrazing", "RoadHorizontalCrack"]})", true, {{64, 8, 6}}},
        // A known size-filter type, or none, fills the filter and succeeds.
        {R"({"SizeFilter": {"Type": "ByLength", "MinSize": [8, 8], "MaxSize": [80, 80]},
            "DisappearThresholdSecond": 4})",
         true,
         {{72, 2, 4}}},
        {R"({"SizeFilter": {"MinSize": [8, 8]}, "Sensitivity": 3})", true, {{52, 2, 3}}},
        // An empty "Config", or one that is no object, fills nothing and succeeds.
        {"{}", true, {{48, 2, 0}}},
        {"7", true, {{48, 2, 0}}},
    };
    for (const Case& c : cases) {
        auto rule = makeRule(
            parse(std::string(R"({"Type": "RoadDamageDetection", "Config": )") + c.config + "}"));
        // In the case with "Puddle" the fill returns false. The repeat time and the bit of the
        // known type are already stored by then, while the later "DisappearThresholdSecond" stays
        // 0. "MinDuration" given as text is not taken, and by itself that is no failure.
        EXPECT_EQ(rule->fillDetailRuleStruct(rule->getConfig(), rule->getRuleStruct()), c.ok)
            << c.config;
        expectBlock(rule->getRuleBlock(), c.fields, c.config);
        EXPECT_EQ(blockOf(*rule).getRuleType(), 285u);
    }
    auto sized = makeRule(parse(R"({"Type": "RoadDamageDetection", "Config":
        {"SizeFilter": {"MinSize": [8, 8]}}})"));
    const AlgSizeFilter* zero = blockOf(*sized).detail.roadDamage.sizeFilter;
    // A filter without a "Type" still gets a record, so the pointer is set, but "MinSize" is not
    // taken into it and the width stays 0.
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->minWidth, 0);
    // An empty "SizeFilter" is none: no record.
    auto empty = makeRule(parse(R"({"Type": "RoadDamageDetection", "Config":
        {"SizeFilter": {}, "MinDuration": 10}})"));
    EXPECT_EQ(blockOf(*empty).detail.roadDamage.sizeFilter, nullptr);
    auto wh = makeRule(parse(R"({"Type": "RoadDamageDetection", "Config":
        {"SizeFilter": {"Type": "ByWidthHeight", "MinSize": [8, 16], "MaxSize": [800, 80]}}})"));
    // Each size is divided by 8, and width and height are kept apart: "MinSize" [8, 16] becomes 1
    // and 2, and "MaxSize" [800, 80] becomes 100 and 10.
    EXPECT_EQ(blockOf(*wh).detail.roadDamage.sizeFilter->type, 1);
    EXPECT_EQ(blockOf(*wh).detail.roadDamage.sizeFilter->maxHeight, 10);
    EXPECT_EQ(blockOf(*wh).detail.roadDamage.sizeFilter->minWidth, 1);
    EXPECT_EQ(blockOf(*wh).detail.roadDamage.sizeFilter->minHeight, 2);
    EXPECT_EQ(blockOf(*wh).detail.roadDamage.sizeFilter->maxWidth, 100);
    auto region = makeRule(parse(R"({"Type": "RoadDamageDetection", "Config":
        {"DetectRegion": [[8, 8], [80, 8], [80, 80]]}})"));
    EXPECT_EQ(pointsAt(region->getRuleBlock(), 32), "3:1,1;10,1;10,10;");

    Json::Value def;
    CRoadDamageDetectionRule::getDefaultConfig(nullptr, def);
    EXPECT_FALSE(def.isMember("EventHandler"));
    auto rule = makeRule(def);
    EventBuilder e;
    e.addObject(2, 153);
    e.eventObjects({2});
    // Three floats at the very start of the attribute bytes, the third being the area. 3.75 can be
    // held exactly in binary, so turning the float into a double does not disturb the comparison.
    float measured[3] = {1.5f, 2.5f, 3.75f};
    VideoAnalyseAttr attr{};
    std::memcpy(attr.bytes, measured, sizeof measured);
    e.object(0).attr = &attr;
    Json::Value doc = e.pack(*rule);
    EXPECT_EQ(doc["Data"]["CalibrateObjects"][0]["ObjectID"].asUInt(), 2u);
    EXPECT_DOUBLE_EQ(doc["Data"]["CalibrateObjects"][0]["CalibrateResult"]["Area"].asDouble(),
                     3.75);
    // With one object the document carries it twice, as "Object" and as the first element of
    // "Objects", unlike the object monitor, which uses one form or the other.
    EXPECT_EQ(doc["Data"]["Objects"][0], doc["Data"]["Object"]);
    // The event's count bounds its id list: an id after it is not read.
    EventBuilder several;
    for (uint32_t id : {4u, 5u, 6u}) several.addObject(id, 153);
    several.eventObjects({4, 5, 6});
    // Three ids stay in the event's list but the count is lowered to two, so object 6 must not
    // appear although it is in the result.
    several.event.objNumOfEvent = 2;
    const Json::Value both = several.pack(*rule);
    EXPECT_EQ(both["Data"]["Objects"].size(), 2u);
    EXPECT_EQ(both["Data"]["CalibrateObjects"].size(), 2u);
    EXPECT_EQ(both["Data"]["CalibrateObjects"][1]["ObjectID"].asUInt(), 5u);
    // An id the result lacks is passed over; the rule's preset, handler and the event's
    // snapshot mark go with the event.
    Json::Value handled = def;
    // The default document has no "EventHandler"; assigning through operator[] creates it and the
    // key inside. handled is a copy, so the rule already built from def is not affected.
    handled["PtzPresetId"] = 3;
    handled["EventHandler"]["RecordEnable"] = true;
    EventBuilder gap;
    for (uint32_t id : {4u, 6u}) gap.addObject(id, 153);
    gap.eventObjects({4, 5, 6});
    gap.event.snapMark = 5;
    const Json::Value passed = gap.pack(*makeRule(handled));
    ASSERT_EQ(passed["Data"]["Objects"].size(), 2u);
    // Id 5 is skipped in both lists, so index 1 is object 6 and the measured entries stay in step
    // with "Objects".
    EXPECT_EQ(passed["Data"]["CalibrateObjects"][1]["ObjectID"].asUInt(), 6u);
    EXPECT_EQ(passed["Data"]["PresetID"].asInt(), 3);
    // The rule's "EventHandler" comes out under the key "Paramter", spelled this way in the
    // document, so the test must look it up with the same spelling.
    EXPECT_TRUE(passed["Paramter"]["RecordEnable"].asBool());
    EXPECT_EQ(passed["CtrlMask"].asUInt(), 5u);
    // Without the event record the document still has "Action" and the rule's region, because
    // these do not come from the record. "CtrlMask" is taken from the record's snapshot mark and
    // is missing.
    doc = e.packWithoutRecord(*rule);
    EXPECT_TRUE(doc.isMember("Action"));
    EXPECT_TRUE(doc["Data"].isMember("DetectRegion"));
    EXPECT_FALSE(doc.isMember("CtrlMask"));
    // Without its event record an event still carries the rule's preset and handler.
    const Json::Value bare = e.packWithoutRecord(*makeRule(handled));
    EXPECT_EQ(bare["Data"]["PresetID"].asInt(), 3);
    EXPECT_TRUE(bare["Paramter"]["RecordEnable"].asBool());
    EXPECT_EQ(bare["Action"].asString(), "Start");
}
