#include <gtest/gtest.h>

#include <cstring>

#include "app/framework/IntelliModule.h"
#include "app/framework/test/SceneDoubles.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/path/TestProcess.h"
#include "shared/base/test/Capture.h"

using namespace Zorvan::Intelli;

namespace {
Json::Value parse(const char* text) {
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}
}  // namespace

TEST(Framework_ModuleBase, emptyConfigurationDefaults) {
    IIntelliModule module;
    module.init(nullptr, 0, Json::Value(Json::objectValue));
    const ModuleStruct& r = module.getModuleStruct();
    EXPECT_EQ(r.type, 2);  // "Vehicle"
    EXPECT_EQ(r.disturbance, 50);
    // The other bytes with a default are 0 without their key.
    const uint8_t zeros[] = {r.antiDisturbance, r.shadow,   r.backlight, r.detectBalance,
                             r.maxSpeed,        r.accuracy, r.snapShot,  r.swapMainDriverSeat};
    for (uint8_t b : zeros) EXPECT_EQ(b, 0);
    ASSERT_NE(r.objectImageSize, nullptr);
    EXPECT_EQ(r.objectImageSize[0], 0);
    EXPECT_EQ(r.objectImageSize[1], 0);
    EXPECT_EQ(r.diffZeroOrD, 1);
    EXPECT_EQ(r.maskRegions, nullptr);
    EXPECT_EQ(r.sizeFilterRecord, nullptr);
    EXPECT_EQ(r.speedSource, 0);
    EXPECT_EQ(r.featureExtractEnable, 0);
}

// The object feature switch follows "RemoveDuplication" both ways; the region reload answers
// true, also when it skips a point.
TEST(Framework_ModuleBase, featureSwitchAndRegionReload) {
    for (bool on : {true, false, true, false}) {
        IIntelliModule module;
        Json::Value config = parse(R"({"ObjectDetectLinkLocation":{"LocateDirection":{}}})");
        config["ObjectDetectLinkLocation"]["LocateDirection"]["RemoveDuplication"] = on;
        module.init(nullptr, 0, config);
        EXPECT_EQ(module.getModuleStruct().featureExtractEnable, on ? 1 : 0) << on;
    }
    IIntelliModule module;
    std::vector<AlgPoint> points;
    EXPECT_TRUE(module.reloadDetectRegion(points, parse("[[16, 8], [1], [24, 32]]")));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].x, 3);
    EXPECT_EQ(points[1].y, 4);
}

TEST(Framework_ModuleBase, parsedKeys) {
    struct Case {
        const char* config;
        uint32_t attributes, category, action;
        float zoom;
    } cases[] = {
        // Category and Action need "Vehicle" with the matching attribute.
        {R"({"ObjectType":"Vehicle","Attributes":["Category","Action"],"Category":["Bus","Motor"],
            "Action":["DriverCalling"]})",
         33, (1u << 3) | (1u << 1), 2, 0.0f},
        {R"({"ObjectType":"Human","Attributes":["Category"],"Category":["Bus"],
            "Action":["DriverCalling"]})",
         1, 0, 0, 0.0f},
        // An unknown attribute stops the list; what was set before it stays.
        {R"({"Attributes":["Size","NoSuchAttribute","Color"],"MaxTrackZoom":2})", 2, 0, 0, 0.0f},
        {R"({"MaxTrackZoom":2.0})", 0, 0, 0, 2.0f},
    };
    for (const Case& c : cases) {
        IIntelliModule module;
        module.setConfig(parse(c.config));
        EXPECT_EQ(module.getAttributeMask(), c.attributes) << c.config;
        EXPECT_EQ(module.getCategoryMask(), c.category) << c.config;
        EXPECT_EQ(module.getActionMask(), c.action) << c.config;
        EXPECT_FLOAT_EQ(module.getMaxTrackZoom(), c.zoom) << c.config;
    }
    // The action mask is cleared by every "Action" list, even one the object type ignores.
    IIntelliModule again;
    again.setConfig(parse(R"({"ObjectType":"Vehicle","Attributes":["Action"],
                              "Action":["DriverSmoking"]})"));
    EXPECT_EQ(again.getActionMask(), 1u);
    again.setConfig(parse(R"({"ObjectType":"Human","Action":["DriverSmoking"]})"));
    EXPECT_EQ(again.getActionMask(), 0u);
    IIntelliModule fisheye;
    EXPECT_FALSE(fisheye.parselModuleConfig(
        parse(R"({"FisheyeDetectRegion":{"FisheyeIntelliMode":"Odd"}})")));
}

TEST(Framework_ModuleBase, regionsAndRecords) {
    IIntelliModule module;
    module.init(nullptr, 1, parse(R"({
        "DetectRegion": [[800, 1600], [8191, 0], [5]],
        "ExcludeRegion": [[[80, 80], [160, 160]], "not a polyline"],
        "TrackRegion": [[16, 24]],
        "SpecialDetectRegion": [{"SpecialRegion": [[8, 8]], "Property": ["Highlight", "RegularBlink"]}],
        "LengthFilter": {"Type": 2, "DetectType": 1, "MinLen": 10, "MaxLen": 300},
        "ObjectFilter": [{"ObjectType": "Human", "SizeFilter": {"Type": "ByLength", "MeasureMode": "Pixel",
                          "MinSize": [0, 0], "MaxSize": [8191, 8191]}}, {"ObjectType": "Nope"}],
        "SizeClassifier": {"Number": 2, "Values": [0.5, 1.5]},
        "Type": "Normal", "Disturbance": 7, "QueueSpace": -3,
        "PlateConfidenceThresh": 60, "PrivacyProtection": {"Enable": true, "Type": ["HumanFace", "Human"]}})"));
    const std::vector<AlgPoint>& region = module.getDetectRegion();
    ASSERT_EQ(region.size(), 2u);
    EXPECT_EQ(region[0].x, 100);
    EXPECT_EQ(region[0].y, 200);
    EXPECT_EQ(region[1].x, 1023);
    const ModuleStruct& r = module.getModuleStruct();
    EXPECT_EQ(r.detectRegionPointNumber, 2u);
    EXPECT_EQ(r.detectRegionPoints, region.data());
    ASSERT_EQ(r.maskRegionCount, 2u);
    EXPECT_EQ(r.maskRegions[0].count, 2u);
    EXPECT_EQ(r.maskRegions[0].points[1].x, 20);
    EXPECT_EQ(r.maskRegions[1].count, 0u);
    EXPECT_EQ(r.maskRegions[1].points, nullptr);
    ASSERT_EQ(r.trackRegionPointNumber, 1u);
    EXPECT_EQ(r.trackRegionPoints[0].y, 3);
    ASSERT_EQ(r.specialRegionCount, 1);
    EXPECT_EQ(r.specialRegions[0].property, 22u);
    ASSERT_NE(r.sizeFilterRecord, nullptr);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(r.sizeFilterRecord);
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    EXPECT_TRUE(word & 0x80000);
    EXPECT_EQ(bytes[96], 2);
    uint16_t maxLen;
    std::memcpy(&maxLen, bytes + 100, 2);
    EXPECT_EQ(maxLen, 300);
    ASSERT_EQ(r.objectFilterCount, 2);
    EXPECT_EQ(r.objectFilters[0].objectType, 1);
    EXPECT_NE(r.objectFilters[0].sizeFilter, nullptr);
    EXPECT_EQ(r.objectFilters[1].objectType, 0);
    EXPECT_EQ(r.objectFilters[1].sizeFilter, nullptr);
    ASSERT_NE(r.sizeClassifier, nullptr);
    EXPECT_FLOAT_EQ(r.sizeClassifier->values[1], 1.5f);
    EXPECT_EQ(r.classType, 7);
    EXPECT_EQ(r.disturbance, 7);
    EXPECT_EQ(r.queueSpace, -3);
    const ModuleExStruct& ex = module.getModuleExStruct();
    EXPECT_EQ(ex.plateConfidenceThresh, 60);
    EXPECT_EQ(ex.privacyEnable, 1);
    EXPECT_EQ(ex.privacyTypeMask, (1u << 6) | (1u << 1));
    EXPECT_EQ(privacyClassBit(6), 1);
    EXPECT_EQ(privacyClassBit(1), 2);
    EXPECT_EQ(privacyClassBit(3), -1);
}

// The size filter: its type from the table, the two sizes element by element into the record.
TEST(Framework_ModuleBase, sizeFilterIntoTheRecord) {
    IIntelliModule module;
    module.init(nullptr, 0, parse(R"({"SizeFilter": {"Type": "ByArea", "MaxSize": [300, 400],
                                                      "MinSize": [10, 20]}})"));
    ModuleStruct record;
    std::memset(&record, 0, sizeof record);
    ASSERT_TRUE(module.getStructModule(record));
    EXPECT_EQ(record.sizeFilterType, 1u);
    EXPECT_EQ(record.sizeFilterMaxSize[0], 300);
    EXPECT_EQ(record.sizeFilterMaxSize[1], 400);
    EXPECT_EQ(record.sizeFilterMinSize[0], 10);
    EXPECT_EQ(record.sizeFilterMinSize[1], 20);
    module.freeStructModule(record);
}

// Each key the base reads lands in its field of the two records; keys a table does not hold are
// not taken.
TEST(Framework_ModuleBase, keysIntoTheirFields) {
    IIntelliModule module;
    module.init(nullptr, 0, parse(R"({"ObjectType": "Human", "Sensitivity": 5,
        "PlateAnalyseMode": 3, "PlateDiffZeroOrD": true, "Accuracy": 9, "SnapShot": true,
        "ObjectImageSize": {"Width": 64, "Height": 32}, "YellowLineDetect": {"Sensitivity": 6},
        "FisheyeDetectRegion": {"X": 1, "Y": 2, "HAngle": 3, "VAngle": 4, "IntelliPlaceHolder": 5,
                                "FisheyeIntelliMode": "Calibrate"},
        "AntiDisturbance": 11, "Shadow": 12, "Backlight": 13, "Disturbance": 14,
        "DetectBalance": 15, "MaxSpeed": 16, "SwapMainDriverSeat": 17, "SpeedAdjustEnable": true,
        "SpeedAdjustWaitTime": 300, "BottomSnapEnable": true, "CloseTrackFrame": true,
        "LengthFilter": {"Type": 1, "DetectType": 3, "MinLen": 10, "MaxLen": 20},
        "FilterYellowPlateSmallCar": true, "VehTypeConfidenceThresh": 70,
        "Type": "NoSuchClass"})"));
    const ModuleStruct& r = module.getModuleStruct();
    EXPECT_EQ(r.type, 1);
    EXPECT_EQ(r.sensitivity, 5);
    EXPECT_EQ(r.plateAnalyseMode, 3);
    EXPECT_EQ(r.diffZeroOrD, 0);
    EXPECT_EQ(r.accuracy, 9);
    EXPECT_EQ(r.snapShot, 1);
    ASSERT_NE(r.objectImageSize, nullptr);
    EXPECT_EQ(r.objectImageSize[0], 64);
    EXPECT_EQ(r.objectImageSize[1], 32);
    ASSERT_NE(r.yellowLineSensitivity, nullptr);
    EXPECT_EQ(*r.yellowLineSensitivity, 6);
    ASSERT_NE(r.fisheyeDetectRegion, nullptr);
    EXPECT_EQ(r.fisheyeDetectRegion->x, 1);
    EXPECT_EQ(r.fisheyeDetectRegion->y, 2);
    EXPECT_EQ(r.fisheyeDetectRegion->hAngle, 3);
    EXPECT_EQ(r.fisheyeDetectRegion->vAngle, 4);
    EXPECT_EQ(r.fisheyeDetectRegion->mountMode, 5);
    EXPECT_EQ(r.fisheyeIntelliMode, 1);
    const uint8_t bytes[] = {r.antiDisturbance, r.shadow,   r.backlight,         r.disturbance,
                             r.detectBalance,   r.maxSpeed, r.swapMainDriverSeat};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(bytes[i], 11 + i) << i;
    EXPECT_EQ(r.speedAdjustEnable, 1);
    EXPECT_EQ(r.speedAdjustWaitTime, 300);
    EXPECT_EQ(r.bottomSnapEnable, 1);
    EXPECT_EQ(r.closeTrackFrame, 1);
    EXPECT_EQ(r.classType, 0);  // a class the table does not hold is not taken
    ASSERT_NE(r.sizeFilterRecord, nullptr);
    const uint8_t* filter = reinterpret_cast<const uint8_t*>(r.sizeFilterRecord);
    EXPECT_EQ(filter[96], 1);
    EXPECT_EQ(filter[97], 3);
    uint16_t minLen;
    std::memcpy(&minLen, filter + 98, 2);
    EXPECT_EQ(minLen, 10);
    const ModuleExStruct& ex = module.getModuleExStruct();
    EXPECT_EQ(ex.filterYellowPlateSmallCar, 1);
    EXPECT_EQ(ex.vehTypeConfidenceThresh, 70);

    // Without the optional objects their pointers stay null; a fisheye of the original mode is 0.
    IIntelliModule plain;
    plain.init(nullptr, 0, parse(R"({"FisheyeDetectRegion": {"FisheyeIntelliMode": "Original"},
                                     "YellowLineDetect": {"Sensitivity": "6"}})"));
    EXPECT_EQ(plain.getModuleStruct().yellowLineSensitivity, nullptr);
    EXPECT_EQ(plain.getModuleStruct().fisheyeIntelliMode, 0);
    EXPECT_NE(plain.getModuleStruct().fisheyeDetectRegion, nullptr);
    IIntelliModule none;
    none.init(nullptr, 0, Json::Value(Json::objectValue));
    EXPECT_EQ(none.getModuleStruct().fisheyeDetectRegion, nullptr);
    EXPECT_EQ(none.getModuleStruct().yellowLineSensitivity, nullptr);
    EXPECT_EQ(none.getModuleStruct().diffZeroOrD, 1);
}

// Every module tells the platform's app adapter its channel's privacy record: enabled with the
// classes of its object types (HumanFace 1, Human 2), or off when the module has none.
TEST(Framework_ModuleBase, privacyRecordReachesTheAppAdapter) {
    if (!kv::test::inOwnProcess()) return;  // the adapter stays registered for the process
    fwtest::standInComponents();
    fwtest::clearOutput();
    initIntelliAppAdapterFactory();
    IIntelliModule masked, plain;
    masked.init(nullptr, 2, parse(R"({"PrivacyProtection": {"Enable": true,
                                      "Type": ["HumanFace", "Human", "Vehicle"]}})"));
    plain.init(nullptr, 1, Json::Value(Json::objectValue));
    // A scene's modules are made for the scene's channel.
    fwtest::SceneSetup scene("Normal", {}, 3);
    scene.configure("{}", R"([{"PrivacyProtection": {"Enable": true, "Type": ["HumanFace"]}}])",
                    "[]");
    std::vector<Json::Value> privacy;
    for (const Json::Value& line : fwtest::outputLines("platform.jsonl"))
        if (line["event"].asString() == "privacy") privacy.push_back(line);
    ASSERT_EQ(privacy.size(), 3u);
    EXPECT_EQ(privacy[0]["channel"].asUInt(), 2u);
    EXPECT_EQ(privacy[0]["enable"].asUInt(), 1u);
    EXPECT_EQ(privacy[0]["classMask"].asUInt(), 6u);
    EXPECT_EQ(privacy[1]["channel"].asUInt(), 1u);
    EXPECT_EQ(privacy[1]["enable"].asUInt(), 0u);
    EXPECT_EQ(privacy[1]["classMask"].asUInt(), 0u);
    EXPECT_EQ(privacy[2]["channel"].asUInt(), 3u);
    EXPECT_EQ(privacy[2]["classMask"].asUInt(), 2u);
}

// A name a table does not hold leaves the module's value as it was: the object type, and the
// size filter whole (its sizes are not taken either).
TEST(Framework_ModuleBase, namesOutsideTheirTablesLeaveTheValue) {
    IIntelliModule module;
    module.setConfig(parse(R"({"ObjectType": "Human",
        "SizeFilter": {"Type": "ByArea", "MaxSize": [300, 400], "MinSize": [10, 20]}})"));
    ASSERT_EQ(module.getObjectType(), 1u);
    kv::test::captured([&] {
        module.setConfig(parse(R"({"ObjectType": "NoSuchType",
            "SizeFilter": {"Type": "NoSuchFilter", "MaxSize": [30, 40], "MinSize": [1, 2]}})"));
    });
    EXPECT_EQ(module.getObjectType(), 1u);
    ModuleStruct record;
    std::memset(&record, 0, sizeof record);
    ASSERT_TRUE(module.getStructModule(record));
    EXPECT_EQ(record.sizeFilterType, 1u);
    EXPECT_EQ(record.sizeFilterMaxSize[0], 300) << "the sizes of a refused filter are not taken";
    EXPECT_EQ(record.sizeFilterMinSize[1], 20);
    module.freeStructModule(record);
}

// What a region point, a special-region property and a repeated category list give.
TEST(Framework_ModuleBase, pointsPropertiesAndRepeatedLists) {
    IIntelliModule module;
    std::vector<AlgPoint> points;
    EXPECT_TRUE(module.reloadDetectRegion(points, parse(R"([[8, 16, 24], [80, 160], ["8", 16]])")));
    ASSERT_EQ(points.size(), 1u) << "only pairs of two numbers are points";
    EXPECT_EQ(points[0].x, 10);
    EXPECT_EQ(points[0].y, 20);

    struct Case {
        const char* properties;
        uint32_t code;
    } cases[] = {{R"(["Nope"])", 0},
                 {R"(["IrregularBlink"])", 20},
                 {R"(["RegularBlink", "Nope"])", 22},
                 {R"(["Highlight"])", 21}};
    for (const Case& c : cases) {
        IIntelliModule special;
        Json::Value config = parse(R"({"SpecialDetectRegion": [{"SpecialRegion": [[8, 8]]}]})");
        config["SpecialDetectRegion"][0]["Property"] = parse(c.properties);
        special.init(nullptr, 0, config);
        ASSERT_EQ(special.getModuleStruct().specialRegionCount, 1) << c.properties;
        EXPECT_EQ(special.getModuleStruct().specialRegions[0].property, c.code) << c.properties;
    }

    // A second category list replaces the first.
    IIntelliModule vehicle;
    vehicle.setConfig(parse(R"({"ObjectType": "Vehicle", "Attributes": ["Category"],
                                "Category": ["Bus"]})"));
    EXPECT_EQ(vehicle.getCategoryMask(), 1u << 3);
    vehicle.setConfig(parse(R"({"ObjectType": "Vehicle", "Attributes": ["Category"],
                                "Category": ["Motor"]})"));
    EXPECT_EQ(vehicle.getCategoryMask(), 1u << 1);
}
