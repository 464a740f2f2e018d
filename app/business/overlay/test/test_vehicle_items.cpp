// The vehicle attribute items on fixture events of both layouts, with the car index table and
// the built-in Chinese names.
#include "app/business/overlay/TrafficDefinitions.h"
#include "app/business/overlay/VehicleNames.h"
#include "app/business/overlay/test/OverlayTestEnv.h"
#include "shared/base/TextConvert.h"

using namespace Zorvan::Intelli;
using ovtest::captureLog;
using ovtest::colorCode;
using ovtest::OverlayTest;
using ovtest::parse;

namespace {

enum {
    kPlateNumber = 2,
    kCarLength = 3,
    kCarColor = 11,
    kPlateType = 12,
    kPlateColor = 13,
    kVehicleSize = 19,
    kDeepColor = 21,
    kVehicleSign = 32,
    kVehicleType = 44,
    kVehicleSeries = 57,
    kVehicleLWH = 112,
};

const std::string kYellowPlate = "\xE9\xBB\x84\xE7\x89\x8C";  // the plate type 2 in UTF-8
const std::string kSaloon = "\xE8\xBD\xBF\xE8\xBD\xA6";       // the vehicle type 4 in UTF-8

}  // namespace

using VehicleItems = OverlayTest;

TEST_F(VehicleItems, carColor) {
    ASSERT_EQ(colorCode("[255, 0, 0, 0]"), "2");
    checkItems({
        {kCarColor,
         R"({"Vehicle": {"Category": "Bicycle"}, "NonMotorFeature": {"MainColor": [255, 0, 0, 0]}})",
         "pc2"},
        {kCarColor, R"({"Vehicle": {"Category": "Bus", "MainColor": [255, 0, 0, 0]}})", "pc2"},
        {kCarColor, R"({"Vehicle": {"MainColor": [255, 0, 0, 0]}})", "pc2"},
        {kCarColor, R"({"Vehicle": {"Category": "Passerby", "MainColor": [255, 0, 0, 0]}})",
         "unknown"},
        {kCarColor, R"({"Vehicle": {"Category": "", "MainColor": [255, 0, 0, 0]}})", ""},
        {kCarColor, R"({"Vehicle": {"MainColor": [255, 0, 0, 0]}, "TriggerType": 1})", "unknown"},
        {kCarColor, R"({"Vehicle": {"MainColor": "red"}})", "pc1"},
        {kDeepColor, R"({"Vehicle": {"MainColor": [192, 192, 192, 0]}})", "light"},
        {kDeepColor, R"({"Vehicle": {"MainColor": [0, 0, 0, 0]}})", "deep"},
        {kDeepColor, R"({"Vehicle": {}})", "unknown"},
        // Every light code by its colour: white, yellow, gray and pink; red and dim gray are deep.
        {kDeepColor, R"({"Vehicle": {"MainColor": [255, 255, 255, 0]}})", "light"},
        {kDeepColor, R"({"Vehicle": {"MainColor": [255, 255, 0, 0]}})", "light"},
        {kDeepColor, R"({"Vehicle": {"MainColor": [128, 128, 128, 0]}})", "light"},
        {kDeepColor, R"({"Vehicle": {"MainColor": [255, 192, 203, 0]}})", "light"},
        {kDeepColor, R"({"Vehicle": {"MainColor": [255, 0, 0, 0]}})", "deep"},
        {kDeepColor, R"({"Vehicle": {"MainColor": [105, 105, 105, 0]}})", "deep"},
    });
    layout(1);
    checkItems({
        {kCarColor, R"({})", "CarColor:unknown"},
        {kCarColor,
         R"({"NonMotor": [{"MainColor": [255, 0, 0, 0]}], "Vehicle": {"MainColor": [0, 0, 0, 0]}})",
         "CarColor:cc2"},
        {kCarColor, R"({"Vehicle": {"MainColor": [0, 0, 0, 0]}})",
         "CarColor:cc" + colorCode("[0, 0, 0, 0]")},
        {kCarColor, R"({"NonMotor": [{}]})", "CarColor:"},
        {kDeepColor, R"({"Vehicle": {"MainColor": [0, 0, 0, 0]}})", "deep"},
    });
    // Without a plate colour list the car colour list names the colour.
    layout(0);
    Json::Value texts = ovtest::englishTexts();
    texts.removeMember("traffic_title.plate_color_type");
    setEnglish(texts);
    EXPECT_EQ(textOf(kCarColor, R"({"Vehicle": {"MainColor": [255, 0, 0, 0]}})"), "cc2");
    texts["traffic_title.car_color"] = "only|two";
    setEnglish(texts);
    const std::string log = captureLog([&] {
        EXPECT_EQ(textOf(kCarColor, R"({"Vehicle": {"MainColor": [255, 0, 0, 0]}})"), "unknown");
    });
    EXPECT_NE(log.find("CCarColor parseArrayString Color: 2 failed!"), std::string::npos) << log;
}

TEST_F(VehicleItems, plates) {
    checkItems({
        {kPlateNumber, R"({"Object": {"Text": "AB123"}})", "AB123"},
        {kPlateNumber, R"({"Object": {"Text": ""}})", "N/A"},
        {kPlateNumber, R"({"NonMotorFeature": {}})", "&trafficNonMotor"},
        {kPlateNumber, R"({"Object": null, "NonMotorFeature": {}})", "&trafficNonMotor"},
        {kPlateColor, R"({"Object": {"Text": "AB1", "MainColor": [255, 0, 0, 0]}})", "pc2"},
        {kPlateColor,
         R"({"Object": {"Text": "AB1", "MainColor": [255, 0, 0, 0], "Category": "PureNewEnergyLargeCar"}})",
         "pc29"},
        {kPlateColor,
         R"({"Object": {"Text": "AB1", "MainColor": [0, 0, 0, 0], "Category": "MixedNewEnergyMicroCar"}})",
         "pc28"},
        {kPlateColor,
         R"({"Class": "ParkingSpace", "Object": {"Text": "AB1", "MainColor": [255, 0, 0, 0]}})",
         " pc2"},
        {kPlateColor,
         R"({"TriggerType": 1, "Object": {"Text": "AB1", "MainColor": [255, 0, 0, 0]}})",
         "unknown"},
        {kPlateColor, R"({"Object": {"MainColor": [255, 0, 0, 0]}})", "N/A"},
        {kPlateColor, R"({"Object": {"Text": "AB1"}})", "N/A"},
    });
    layout(1);
    checkItems({
        {kPlateNumber, R"({"Class": "ParkingSpace"})", " Plate:N/A"},
        {kPlateNumber, R"({"Class": "Gate", "Object": {"Text": "AB123"}})", "Plate:AB123"},
        {kPlateNumber, R"({"Class": "ObjectDetect", "Object": {"Text": "AB123"}})", "Plate:AB123"},
        {kPlateNumber, R"({"Class": "Traffic", "Object": {"Text": "AB123"}})", "Plate:AB123"},
        {kPlateNumber, R"({"Class": "Normal", "Object": {"Text": "AB123"}})", "AB123"},
        {kPlateColor,
         R"({"Class": "ParkingSpace", "Object": {"Text": "AB1", "MainColor": [255, 0, 0, 0]}})",
         " &itc.LicenseColor:pc2"},
        {kPlateColor, R"({"Object": {"Text": ""}})", "&itc.LicenseColor:N/A"},
    });
    // A colour code the colour list has no field for adds nothing, not even the label.
    Json::Value texts = ovtest::englishTexts();
    texts["traffic_title.plate_color_type"] = "only|two";
    setEnglish(texts);
    EXPECT_EQ(textOf(kPlateColor, R"({"Object": {"Text": "AB1", "MainColor": [255, 0, 0, 0]}})"),
              "");
}

TEST_F(VehicleItems, plateAndVehicleTypesByLanguage) {
    checkItems({
        {kPlateType, R"({"Object": {"Category": "Yellow"}})", "Yellow"},
        {kPlateType, R"({"Object": {"Category": "Foo"}})", "N/A"},
        // The first row of the table is a name like any other.
        {kPlateType, R"({"Object": {"Category": "Unknown"}})", "Unknown"},
        {kPlateType, R"({"Object": {}})", ""},
        {kVehicleType, R"({"Vehicle": {"Category": "SaloonCar"}})", "SaloonCar"},
        {kVehicleType, R"({"Vehicle": {"Category": "Spaceship"}})", "Spaceship"},
        {kVehicleType, R"({"NonMotorFeature": {}})", "&trafficNonMotor"},
        {kVehicleType, R"({})", "N/A"},
    });
    setLanguage("SimpChinese");
    checkItems({
        {kPlateType, R"({"Object": {"Category": "Yellow"}})", kYellowPlate},
        {kPlateType, R"({"Object": {"Category": "MixedNewEnergyLargeCar"}})",
         "\xE6\x9C\xAA\xE7\x9F\xA5"},
        {kPlateType, R"({"Object": {"Category": "Foo"}})", "\xE6\x9C\xAA\xE7\x9F\xA5"},
        {kVehicleType, R"({"Vehicle": {"Category": "SaloonCar"}})", kSaloon},
        {kVehicleType, R"({"Vehicle": {"Category": "Spaceship"}})", "Spaceship"},
        {kVehicleType, R"({"Vehicle": {"Category": "Unknown"}})", "\xE6\x9C\xAA\xE7\x9F\xA5"},
        {kVehicleType, R"({"Vehicle": {"Category": "Excavator"}})", "\xE6\x9C\xAA\xE7\x9F\xA5"},
    });
    // A language that is no text: the plate type is unknown.
    push("Language", Json::Value(5));
    EXPECT_EQ(textOf(kPlateType, R"({"Object": {"Category": "Yellow"}})"),
              "\xE6\x9C\xAA\xE7\x9F\xA5");
    setLanguage("English");

    layout(1);
    checkItems({
        {kVehicleType, R"({"Vehicle": {"Category": "Bicycle"}})", "&itc.CarType:vt201"},
        {kVehicleType, R"({"Vehicle": {"Category": "Spaceship"}})", "&itc.CarType:vt0"},
        {kVehicleType, R"({"NonMotor": [{"Category": "VanTricycle"}]})",
         "&itc.CarType:&ivs.VanTricycle"},
        {kVehicleType, R"({"NonMotor": [{}]})", "&itc.CarType:N/A"},
        {kVehicleType, R"({})", "&itc.CarType:unknown"},
    });
    const std::string log = captureLog([&] {
        EXPECT_EQ(textOf(kVehicleType, R"({"NonMotor": [{"Category": "Electricbike"}]})"),
                  "&itc.CarType:N/A");
    });
    EXPECT_NE(log.find("Invalid NonMotor category:Electricbike."), std::string::npos) << log;
    EXPECT_NE(log.find("itc.CarType failed"), std::string::npos) << log;
}

// The built-in names are GBK: the conversion agrees with iconv on every row.
TEST_F(VehicleItems, chineseNamesAgreeWithIconv) {
    int rows = 0;
    for (const Zorvan::Infra::NameValue* table :
         {sg_osdChineseVehicleType, sg_osdChinesePlateType}) {
        for (int i = 0; table[i].name != nullptr; ++i, ++rows) {
            const std::string expected = ovtest::iconvGbkToUtf8(table[i].name);
            ASSERT_FALSE(expected.empty()) << table[i].name;
            EXPECT_EQ(::gbkToUtf8(std::string(table[i].name)), expected);
            EXPECT_EQ(table == sg_osdChineseVehicleType ? chineseVehicleTypeName(table[i].value)
                                                        : chinesePlateTypeName(table[i].value),
                      expected);
        }
    }
    EXPECT_EQ(rows, 37 + 24);
    EXPECT_EQ(chinesePlateTypeName(2), kYellowPlate);
    EXPECT_EQ(chineseVehicleTypeName(4), kSaloon);
    EXPECT_EQ(chineseVehicleTypeName(200), "");
}

TEST_F(VehicleItems, sizeMakeAndMeasures) {
    checkItems({
        {kVehicleSize,
         R"({"Object": {"Category": "Yellow"}, "Vehicle": {"Category": "Motorcycle"}})", "small"},
        {kVehicleSize, R"({"Object": {"Category": "Yellow"}, "Vehicle": {"Category": "Bus"}})",
         "large"},
        {kVehicleSize, R"({})", "small"},
        {kVehicleSign, R"({"Vehicle": {"CarLogoIndex": 1, "SubBrand": 2, "BrandYear": 3}})",
         "Audi"},
        {kVehicleSign, R"({"Vehicle": {"CarLogoIndex": 7, "SubBrand": 0, "BrandYear": 0}})",
         "Peugeot"},
        {kVehicleSign, R"({"Vehicle": {"CarLogoIndex": 9, "SubBrand": 9, "BrandYear": 9}})", "N/A"},
        {kVehicleSign, R"({"Vehicle": {"CarLogoIndex": 1, "SubBrand": 2}})", "N/A"},
        // The make is looked up only with all three numbers: (7, 0, 0) is a row.
        {kVehicleSign, R"({"Vehicle": {"CarLogoIndex": 7, "SubBrand": 0}})", "N/A"},
        {kVehicleSeries, R"({"Vehicle": {"CarLogoIndex": 1, "SubBrand": 2, "BrandYear": 3}})",
         "2019"},
        {kVehicleSeries, R"({"Vehicle": {"CarLogoIndex": 7, "SubBrand": 0, "BrandYear": 0}})",
         "N/A"},
        {kVehicleLWH,
         R"({"Vehicle": {"ObjectSize": {"Length": 450, "Width": 180, "Height": 150}}})",
         "450 cm x 180 cm x 150 cm"},
        {kVehicleLWH, R"({"Vehicle": {"ObjectSize": {"Length": 1, "Width": 1, "Height": 1}}})",
         "1 cm x 1 cm x 1 cm"},
        // Sizes are unsigned: one past the signed range prints as it is, never negative.
        {kVehicleLWH,
         R"({"Vehicle": {"ObjectSize": {"Length": 3000000000, "Width": 180, "Height": 150}}})",
         "3000000000 cm x 180 cm x 150 cm"},
        {kVehicleLWH, R"({"Vehicle": {"ObjectSize": {"Length": 450, "Width": 180, "Height": 0}}})",
         "n/a "},
        {kVehicleLWH, R"({"Vehicle": null})", ""},
        {kCarLength, R"({"Vehicle": {"carLenMode": 2, "carLength": 45}})", "> 4.5 m"},
        {kCarLength, R"({"Vehicle": {"carLenMode": 1, "carLength": 45}})", "< 4.5 m"},
        {kCarLength, R"({"Vehicle": {"carLenMode": 3, "carLength": 120}})", "12.0 m"},
        {kCarLength, R"({"Vehicle": {"carLenMode": 3, "carLength": -45}})", "-4.5 m"},
        {kCarLength, R"({"Vehicle": {"carLenMode": 1, "carLength": -5}})", "< -0.5 m"},
        {kCarLength, R"({"Vehicle": {"carLenMode": 3, "carLength": -2147483648}})",
         "-214748364.8 m"},
        {kCarLength, R"({"Vehicle": {"carLenMode": 0, "carLength": 45}})", "nolength"},
        {kCarLength, R"({"Vehicle": {"carLenMode": 2, "carLength": "45"}})", ""},
        {kCarLength, R"({"Vehicle": {"carLenMode": 2, "carLength": 4294967296}})", ""},
    });
    layout(1);
    checkItems({
        {kVehicleSign, R"({"Vehicle": {"Text": "Audi"}})", "&ivs_traffic.vehicle_sign:ps1"},
        {kVehicleSign, R"({"Vehicle": {"Text": "Kenworth"}})", "&ivs_traffic.vehicle_sign:ps10036"},
        {kVehicleSign, R"({"Vehicle": {"Text": "Jonway"}})", "&ivs_traffic.vehicle_sign:ps90"},
        {kVehicleSign, R"({"Vehicle": {}})", "&ivs_traffic.vehicle_sign:unknown"},
        {kVehicleSeries, R"({"Vehicle": {"CarLogoIndex": 1, "SubBrand": 2, "BrandYear": 3}})", ""},
        {kCarLength, R"({"Vehicle": {"carLenMode": 2, "carLength": 45}})", ""},
    });
    const std::string log = captureLog(
        [&] { EXPECT_EQ(textOf(kVehicleSign, R"({"Vehicle": {"Text": "Nope"}})"), ""); });
    EXPECT_NE(log.find("data : Nope not in signTable"), std::string::npos) << log;

    setLanguage("SimpChinese");
    checkItems({
        {kVehicleSeries, R"({"Vehicle": {"CarLogoIndex": 1, "SubBrand": 2, "BrandYear": 3}})",
         "&itc.CarSeries:2019"},
        {kVehicleSeries, R"({"Vehicle": {"CarLogoIndex": 7, "SubBrand": 0, "BrandYear": 0}})",
         "&itc.CarSeries:"},
        {kVehicleSeries, R"({"Vehicle": {}})", "&itc.CarSeries:\xE6\x9C\xAA\xE7\x9F\xA5"},
    });
}

// A layout flag of neither layout: the items that tell layouts apart show nothing, the others
// show what they show in the traffic layout.
TEST_F(VehicleItems, otherLayoutFlag) {
    layout(2);
    checkItems({
        {kCarColor, R"({"Vehicle": {"MainColor": [255, 0, 0, 0]}})", ""},
        {kPlateNumber, R"({"Class": "Gate", "Object": {"Text": "AB123"}})", ""},
        {kPlateColor, R"({"Object": {"Text": "AB1", "MainColor": [255, 0, 0, 0]}})", ""},
        {kVehicleType, R"({"Vehicle": {"Category": "SaloonCar"}})", ""},
        {kVehicleSign, R"({"Vehicle": {"CarLogoIndex": 1, "SubBrand": 2, "BrandYear": 3}})", ""},
        {kCarLength, R"({"Vehicle": {"carLenMode": 2, "carLength": 45}})", ""},
        {kDeepColor, R"({"Vehicle": {"MainColor": [0, 0, 0, 0]}})", "deep"},
        {kPlateType, R"({"Object": {"Category": "Yellow"}})", "Yellow"},
        {kVehicleSize, R"({"Object": {"Category": "Yellow"}, "Vehicle": {"Category": "Bus"}})",
         "large"},
        {kVehicleLWH, R"({"Vehicle": {"ObjectSize": {"Length": 4, "Width": 2, "Height": 1}}})",
         "4 cm x 2 cm x 1 cm"},
    });
}

// The sign label and the sign for a missing text come from the first key that has a text; a
// sign value the sign list has no field for shows nothing at all.
TEST_F(VehicleItems, signKeysInObjectLayout) {
    layout(1);
    Json::Value texts = ovtest::englishTexts();
    texts["traffic_title.vehicle_sign"] = "Sign";
    texts["w_others"] = "others";
    setEnglish(texts);
    checkItems({
        {kVehicleSign, R"({"Vehicle": {}})", "Sign:others"},
        {kVehicleSign, R"({"Vehicle": {"Text": "Audi"}})", "Sign:ps1"},
    });
    texts["traffic_title.plate_sign"] = "a|b";
    setEnglish(texts);
    const std::string log = captureLog([&] {
        checkItems({
            {kVehicleSign, R"({"Vehicle": {"Text": "Audi"}})", "Sign:b"},
            {kVehicleSign, R"({"Vehicle": {"Text": "Kenworth"}})", ""},
        });
    });
    EXPECT_NE(log.find("parseArrayString 10036 in Kenworth parsedCStringArray failed"),
              std::string::npos)
        << log;
}
