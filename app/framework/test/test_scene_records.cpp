#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

#include "app/config/SceneTypeTables.h"
#include "app/framework/IntelliModule.h"
#include "app/framework/IntelliRule.h"
#include "app/framework/SceneRecords.h"
#include "app/framework/test/FrameworkScene.h"

using namespace Zorvan::Intelli;

namespace {

struct Offset {
    const char* name;
    size_t actual;
    size_t expected;
};

// The offsets the analysis service layer reads (the ones the compiler does not check already).
const Offset kOffsets[] = {
    {"scene.id", offsetof(SceneStruct, id), 1},
    {"scene.jitter", offsetof(SceneStruct, jitter), 3},
    {"scene.dejitter", offsetof(SceneStruct, dejitter), 4},
    {"scene.switchMode", offsetof(SceneStruct, switchMode), 6},
    {"scene.tracking", offsetof(SceneStruct, detail.tracking), 40},
    {"scene.plateHints", offsetof(SceneStruct, detail.plateHints), 40},
    {"scene.needScencImg", offsetof(SceneStruct, detail.face.needScencImg), 40},
    {"scene.adjustLightColor", offsetof(SceneStruct, detail.traffic.adjustLightColor), 57},
    {"scene.laneNumber", offsetof(SceneStruct, detail.traffic.laneNumber), 58},
    {"scene.hangingWordPlate", offsetof(SceneStruct, detail.traffic.hangingWordPlate), 105},
    {"scene.nonStdPolicePlate", offsetof(SceneStruct, detail.traffic.nonStdPolicePlate), 106},
    {"lane.redLightCardNum", offsetof(SceneLane, redLightCardNum), 3},
    {"lane.rightLineType", offsetof(SceneLane, rightLineType), 25},
    {"laneEx.isBorderLeft", offsetof(SceneLaneExtended, isBorderLeft), 25},
    {"speed.maxSpeed", offsetof(SceneSpeedLimit, maxSpeed), 4},
    {"speed.smallCarMinSpeed", offsetof(SceneSpeedLimit, smallCarMinSpeed), 7},
    {"adjust.tnfEnable", offsetof(SceneAdjustLevel, tnfEnable), 4},
    {"adjust.sensitivity", offsetof(SceneAdjustLevel, sensitivity), 6},
    {"calibrate.method", offsetof(CalibrateAreaStruct, method), 1},
    {"calibrate.subType", offsetof(CalibrateAreaStruct, subType), 2},
    {"staff.length", offsetof(CalibrateStaff, length), 16},
    {"module.type", offsetof(ModuleStruct, type), 0},
    {"module.sensitivity", offsetof(ModuleStruct, sensitivity), 1},
    {"module.backgroud", offsetof(ModuleStruct, backgroud), 3},
    {"module.detectRegion.pointNumber", offsetof(ModuleStruct, detectRegionPointNumber), 8},
    {"module.detectRegion.points", offsetof(ModuleStruct, detectRegionPoints), 16},
    {"module.sizeFilter.minSize", offsetof(ModuleStruct, sizeFilterMinSize), 60},
    {"module.sizeFilter.maxSize", offsetof(ModuleStruct, sizeFilterMaxSize), 68},
    {"module.attributes", offsetof(ModuleStruct, attributes), 76},
    {"module.maxSpeed", offsetof(ModuleStruct, maxSpeed), 88},
    {"module.antiDisturbance", offsetof(ModuleStruct, antiDisturbance), 89},
    {"module.shadow", offsetof(ModuleStruct, shadow), 90},
    {"module.backlight", offsetof(ModuleStruct, backlight), 91},
    {"module.categoryMask", offsetof(ModuleStruct, categoryMask), 92},
    {"module.disturbance", offsetof(ModuleStruct, disturbance), 96},
    {"module.detectBalance", offsetof(ModuleStruct, detectBalance), 97},
    {"module.accuracy", offsetof(ModuleStruct, accuracy), 98},
    {"module.contourAssistantTrack", offsetof(ModuleStruct, contourAssistantTrack), 99},
    {"module.effects", offsetof(ModuleStruct, effects), 122},
    {"module.forbidSnapOneMore", offsetof(ModuleStruct, forbidSnapOneMore), 123},
    {"module.diffZeroOrD", offsetof(ModuleStruct, diffZeroOrD), 146},
    {"module.fisheyeIntelliMode", offsetof(ModuleStruct, fisheyeIntelliMode), 147},
    {"module.actionMask", offsetof(ModuleStruct, actionMask), 148},
    {"module.fisheyeDetectRegion", offsetof(ModuleStruct, fisheyeDetectRegion), 160},
    {"module.detectSensitivity", offsetof(ModuleStruct, detectSensitivity), 168},
    {"module.speedSource", offsetof(ModuleStruct, speedSource), 179},
    {"maskRegions.pointNumber", offsetof(AlgPointArray, count), 0},
    {"maskRegions.points", offsetof(AlgPointArray, points), 8},
    {"fisheye.x", offsetof(ModuleFisheyeRegion, x), 0},
    {"fisheye.y", offsetof(ModuleFisheyeRegion, y), 4},
    {"fisheye.hAngle", offsetof(ModuleFisheyeRegion, hAngle), 8},
    {"fisheye.vAngle", offsetof(ModuleFisheyeRegion, vAngle), 12},
    {"fisheye.mountMode", offsetof(ModuleFisheyeRegion, mountMode), 16},
    {"moduleEx.objInitFrameNum", offsetof(ModuleExStruct, objInitFrameNum), 0},
    {"moduleEx.hkPlateEnable", offsetof(ModuleExStruct, hkPlateEnable), 1},
    {"moduleEx.preciseModeEnable", offsetof(ModuleExStruct, preciseModeEnable), 2},
    {"moduleEx.filterYellowPlateSmallCar", offsetof(ModuleExStruct, filterYellowPlateSmallCar), 65},
    {"moduleEx.vehTypeConfidenceThresh", offsetof(ModuleExStruct, vehTypeConfidenceThresh), 66},
    {"rule.snapEnable", ruleBlockSnapEnable, 16},
    {"rule.typeHigh", ruleBlockTypeHigh, 17},
};

struct Width {
    const char* name;
    size_t actual;
    bool actualSigned;
    size_t expected;
    bool expectedSigned;
};

// A field's width and sign beside the expected ones.
template <typename Record, typename T>
Width field(const char* name, T Record::*, size_t width, bool isSigned) {
    return {name, sizeof(T), std::is_signed<std::remove_all_extents_t<T>>::value, width, isSigned};
}

int rows(const Zorvan::Infra::NameValue* table) {
    int n = 0;
    while (table[n].name != nullptr) ++n;
    return n;
}

Json::Value areas(const char* text) {
    return fwtest::parse(text);
}

}  // namespace

TEST(Framework_SceneRecords, offsetsOfTheSharedRecords) {
    for (const Offset& o : kOffsets) EXPECT_EQ(o.actual, o.expected) << o.name;
}

// The widths and signs of the module record fields the analysis service layer reads: a narrower
// field in front of a gap, or a signed byte, would leave every offset as it is.
TEST(Framework_SceneRecords, widthsOfTheModuleRecordFields) {
    const Width widths[] = {
        field("type", &ModuleStruct::type, 1, false),
        field("sensitivity", &ModuleStruct::sensitivity, 1, false),
        field("backgroud", &ModuleStruct::backgroud, 1, false),
        field("detectRegionPointNumber", &ModuleStruct::detectRegionPointNumber, 4, false),
        field("maskRegionCount", &ModuleStruct::maskRegionCount, 4, false),
        field("sizeFilterType", &ModuleStruct::sizeFilterType, 4, false),
        field("sizeFilterMinSize", &ModuleStruct::sizeFilterMinSize, 8, true),
        field("sizeFilterMaxSize", &ModuleStruct::sizeFilterMaxSize, 8, true),
        field("attributes", &ModuleStruct::attributes, 4, false),
        field("maxSpeed", &ModuleStruct::maxSpeed, 1, false),
        field("antiDisturbance", &ModuleStruct::antiDisturbance, 1, false),
        field("shadow", &ModuleStruct::shadow, 1, false),
        field("backlight", &ModuleStruct::backlight, 1, false),
        field("categoryMask", &ModuleStruct::categoryMask, 4, false),
        field("disturbance", &ModuleStruct::disturbance, 1, false),
        field("detectBalance", &ModuleStruct::detectBalance, 1, false),
        field("accuracy", &ModuleStruct::accuracy, 1, false),
        field("contourAssistantTrack", &ModuleStruct::contourAssistantTrack, 1, false),
        field("effects", &ModuleStruct::effects, 1, false),
        field("forbidSnapOneMore", &ModuleStruct::forbidSnapOneMore, 1, false),
        field("plateAnalyseMode", &ModuleStruct::plateAnalyseMode, 1, false),
        field("diffZeroOrD", &ModuleStruct::diffZeroOrD, 1, false),
        field("fisheyeIntelliMode", &ModuleStruct::fisheyeIntelliMode, 1, false),
        field("actionMask", &ModuleStruct::actionMask, 4, false),
        field("speedSource", &ModuleStruct::speedSource, 1, false),
        field("closeTrackFrame", &ModuleStruct::closeTrackFrame, 1, false),
        field("x", &ModuleFisheyeRegion::x, 4, true),
        field("mountMode", &ModuleFisheyeRegion::mountMode, 4, true),
        field("count", &AlgPointArray::count, 4, false),
        field("objInitFrameNum", &ModuleExStruct::objInitFrameNum, 1, false),
        field("hkPlateEnable", &ModuleExStruct::hkPlateEnable, 1, false),
        field("preciseModeEnable", &ModuleExStruct::preciseModeEnable, 1, false),
        field("plateConfidenceThresh", &ModuleExStruct::plateConfidenceThresh, 1, false),
        field("filterYellowPlateSmallCar", &ModuleExStruct::filterYellowPlateSmallCar, 1, false),
        field("vehTypeConfidenceThresh", &ModuleExStruct::vehTypeConfidenceThresh, 1, false),
    };
    for (const Width& w : widths) {
        EXPECT_EQ(w.actual, w.expected) << w.name;
        EXPECT_EQ(w.actualSigned, w.expectedSigned) << w.name;
    }
    EXPECT_EQ(sizeof(AlgPoint), 8u);
    EXPECT_TRUE(std::is_signed<decltype(AlgPoint::x)>::value);
}

TEST(Framework_SceneTypeTables, rowsAndUnknownNames) {
    EXPECT_EQ(rows(g_sceneTypeTable), 68);
    EXPECT_EQ(rows(g_classTypeTable), 43);
    struct Row {
        const char* name;
        int scene;
        int cls;
    } cases[] = {
        {"Normal", 0, 7},           {"Gate", 6, -1},
        {"Traffic", 6, 2},          {"HeatMap", 0, 14},
        {"HeatMapPlan", 0, 21},     {"SmartMotionDetection", 0, -1},
        {"SmokeDetection", 79, 55}, {"Highway", 91, 102},
        {"TrafficEvent", 91, 102},  {"SmartMotion", 59, 73},
        {"TowerCrane", 238, 106},   {"RoadDamage", 131, 131},
        {"normal", 238, -1},        {"", 238, -1},
    };
    for (const Row& r : cases) {
        EXPECT_EQ(getSceneCode(r.name), r.scene) << r.name;
        EXPECT_EQ(getClassCode(r.name), r.cls) << r.name;
    }
    EXPECT_EQ(getSceneCode(nullptr), 238);
    // "SmokeDetection" stands twice in the class table: the first row answers.
    EXPECT_EQ(Zorvan::Infra::getIndex(g_classTypeTable, "SmokeDetection"), 24);
}

TEST(Framework_SceneRecords, calibrateAreasFollowTheMask) {
    CalibrateAreaStruct* records = nullptr;
    uint32_t count = 0;
    buildCalibrateAreas(areas(R"([
        {"Type":"Cross","Method":"ZoomRt","Area":[[8191,-9],[16,15]],
         "Staffs":[{"Start":[80,-80],"End":[7,9],"Length":2.346,"Type":"Vertical"},
                   {"Length":1.5,"Type":"Groud"},{"Length":0.004,"Type":"Tilted"}]},
        {"Type":"Any"},
        {"Type":"Unknown","Method":"Stereo","StereoSubMethod":1,"Area":"none","Staffs":{}}])"),
                        0b101, records, count);
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(records[0].type, 3);
    EXPECT_EQ(records[0].method, 2);
    EXPECT_EQ(records[0].subType, 0);
    EXPECT_EQ(records[0].valid, 1);
    ASSERT_EQ(records[0].pointNumber, 2u);
    EXPECT_EQ(records[0].points[0].x, 1023);
    EXPECT_EQ(records[0].points[0].y, -1);
    EXPECT_EQ(records[0].points[1].x, 2);
    ASSERT_EQ(records[0].staffNumber, 3u);
    EXPECT_EQ(records[0].staffs[0].startX, 10);
    EXPECT_EQ(records[0].staffs[0].startY, -10);
    EXPECT_EQ(records[0].staffs[0].endY, 1);
    EXPECT_EQ(records[0].staffs[0].length, 235);
    EXPECT_EQ(records[0].staffs[0].type, 2);
    EXPECT_EQ(records[0].staffs[1].length, 150);
    EXPECT_EQ(records[0].staffs[2].length, 0);
    EXPECT_EQ(records[0].staffs[2].type, 0);
    // Element 1 is masked out; element 2 fills the second record.
    EXPECT_EQ(records[1].type, 0);
    EXPECT_EQ(records[1].method, 0);
    EXPECT_EQ(records[1].subType, 5);
    EXPECT_EQ(records[1].pointNumber, 0u);
    EXPECT_EQ(records[1].points, nullptr);
    EXPECT_EQ(records[1].staffNumber, 0u);
    // The third record was allocated but not filled.
    EXPECT_EQ(records[2].valid, 0);
    releaseCalibrateAreas(records, count);
    EXPECT_EQ(records, nullptr);
}

TEST(Framework_SceneRecords, calibrateAreaEdgeCases) {
    CalibrateAreaStruct* records = nullptr;
    uint32_t count = 0;
    // Forty areas with mask 1: the mask repeats every 32 elements.
    Json::Value forty(Json::arrayValue);
    for (int i = 0; i < 40; ++i) forty.append(Json::Value(Json::objectValue))["Type"] = "Vertical";
    forty[32]["Type"] = "Cross";
    buildCalibrateAreas(forty, 1, records, count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(records[0].type, 1);
    EXPECT_EQ(records[1].type, 3);
    releaseCalibrateAreas(records, count);

    // Not an array, empty, and elements that are no objects.
    for (const char* text : {"null", "[]", R"({"Type":"Any"})", "[1, null, \"x\"]"}) {
        buildCalibrateAreas(areas(text), 0xffffffff, records, count);
        EXPECT_EQ(count, 0u) << text;
        releaseCalibrateAreas(records, count);
        EXPECT_EQ(records, nullptr) << text;
    }

    // "Stereo" without "StereoSubMethod" keeps sub-type 0; a length beyond the field is refused.
    buildCalibrateAreas(areas(R"([{"Method":"Stereo","Type":"Diagonal","Staffs":[{"Length":3e7},
                                   {"Length":"2","Type":"Diagonal"},{"Length":-0.3},
                                   {"Length":0.125}],
                                   "Area":[5,[24]]}])"),
                        0xffffffff, records, count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(records[0].subType, 0);
    EXPECT_EQ(records[0].type, 0);  // a type name neither table holds
    EXPECT_EQ(records[0].staffs[1].type, 0);
    EXPECT_EQ(records[0].staffs[0].length, 0);
    EXPECT_EQ(records[0].staffs[1].length, 0);
    EXPECT_EQ(records[0].staffs[2].length, -29);
    EXPECT_EQ(records[0].staffs[3].length, 13);  // 12.5 + 0.5: the half rounds up
    ASSERT_EQ(records[0].pointNumber, 2u);
    EXPECT_EQ(records[0].points[0].x, 0);
    EXPECT_EQ(records[0].points[1].x, 3);
    EXPECT_EQ(records[0].points[1].y, 0);
    // The business lines' third buffer goes with the record.
    records[0].extra = new uint8_t[16];
    releaseCalibrateAreas(records, count);
    EXPECT_EQ(records, nullptr);

    // Only a "Stereo" area of the five-point calibration (sub-method 1) gets sub-type 5.
    struct SubType {
        const char* area;
        int subType;
    } subTypes[] = {
        {R"({"Method":"Stereo","StereoSubMethod":1})", 5},
        {R"({"Method":"Stereo","StereoSubMethod":2})", 0},
        {R"({"Method":"Stereo","StereoSubMethod":0})", 0},
        {R"({"Method":"ZoomRt","StereoSubMethod":1})", 0},
    };
    for (const SubType& c : subTypes) {
        buildCalibrateAreas(areas((std::string("[") + c.area + "]").c_str()), 0xffffffff, records,
                            count);
        ASSERT_EQ(count, 1u) << c.area;
        EXPECT_EQ(records[0].subType, c.subType) << c.area;
        releaseCalibrateAreas(records, count);
    }
}
