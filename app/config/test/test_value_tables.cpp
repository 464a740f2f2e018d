#include "app/config/ValueTables.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Zorvan::Intelli;

namespace {
int rows(const NameValue* table) {
    int n = 0;
    while (table[n].name != nullptr) ++n;
    return n;
}
}  // namespace

TEST(Config_ValueTables, tableSizesAndOrder) {
    EXPECT_EQ(rows(sg_cfgObjectType), 36);
    EXPECT_EQ(rows(sg_cfgObjectAction), 16);
    EXPECT_EQ(rows(sg_cfgVideoAnalyseVehicleType), 74);
    EXPECT_EQ(rows(sg_cfgPlateCategory), 26);
    EXPECT_EQ(rows(sg_cfgForeignMatterType), 13);
    EXPECT_EQ(rows(sg_cfgCarLogo), 787);
    // Car brands: value = position up to 738, then the 1001.. and 10001.. rows.
    EXPECT_EQ(sg_cfgCarLogo[738].value, 738);
    EXPECT_STREQ(sg_cfgCarLogo[738].name, "Xiangjie2");
    EXPECT_EQ(sg_cfgCarLogo[739].value, 1001);
    EXPECT_STREQ(sg_cfgCarLogo[786].name, "Mahindra1");
    EXPECT_STREQ(sg_cfgCarLogo[getIndex(sg_cfgCarLogo, 562)].name, "Qingling2");
}

TEST(Config_ValueTables, lookups) {
    struct Case {
        const NameValue* table;
        int value;
        const char* name;
    } cases[] = {
        {sg_cfgObjectType, 17, "NonMotor"},
        {sg_cfgObjectType, 112, "ConstructionPlate"},
        {sg_cfgVideoAnalyseVehicleType, 10, "SuvMpv"},  // first of two rows with value 10
        {sg_cfgVideoAnalyseVehicleType, 216, "NormalTruck"},
        {sg_cfgPlateCategory, 15, "Other"},
        {sg_cfgForeignMatterType, foreignMatterKey(44, 2), "Kite"},
        {sg_cfgForeignMatterType, foreignMatterKey(2, 39), "Crane"},
    };
    for (const Case& c : cases) {
        int index = getIndex(c.table, c.value);
        ASSERT_GE(index, 0) << c.name;
        EXPECT_STREQ(c.table[index].name, c.name);
    }
    EXPECT_EQ(getIndex(sg_cfgObjectType, 200), -1);
    EXPECT_EQ(getIndex(sg_cfgObjectType, "Nothing"), -1);
    EXPECT_EQ(getIndex(sg_cfgVideoAnalyseVehicleType, "SUV-MPV"), 11);
    EXPECT_EQ(getIndex(nullptr, 1), -1);
    EXPECT_EQ(getIndex(sg_cfgObjectType, static_cast<const char*>(nullptr)), -1);
}

TEST(Config_ValueTables, colourNames) {
    struct Case {
        uint8_t r, g, b, fourth;
        const char* name;
    } cases[] = {
        {0, 0, 255, 0, "Blue"},      {0, 0, 255, 1, "Other"}, {165, 42, 42, 0, "Brown"},
        {255, 255, 255, 0, "White"}, {1, 2, 3, 0, "Other"},   {245, 245, 245, 0, "Whitesmoke"},
    };
    for (const Case& c : cases) {
        Json::Value out;
        getColorName(c.r, c.g, c.b, c.fourth, out);
        EXPECT_EQ(out.asString(), c.name);
    }
}

TEST(Config_ValueTables, newEnergyPlates) {
    struct Case {
        const char* category;
        const char* text;
        const char* expected;
    } cases[] = {
        {"PureNewEnergyMicroCar",
         "\xE7\xB2\xA4"
         "AD12345",
         "PureNewEnergyMicroCar"},
        {"PureNewEnergyMicroCar",
         "\xE7\xB2\xA4"
         "AF12345",
         "MixedNewEnergyMicroCar"},
        {"PureNewEnergyLargeCar",
         "\xE7\xB2\xA4"
         "A1234F",
         "PureNewEnergyLargeCar"},  // 9 bytes
        {"PureNewEnergyLargeCar",
         "\xE7\xB2\xA4"
         "A12345F",
         "MixedNewEnergyLargeCar"},
        {"PureNewEnergyMicroCar",
         "\xE7\xB2\xA4"
         "AF1",
         "PureNewEnergyMicroCar"},  // too short
    };
    for (const Case& c : cases) {
        Json::Value plate;
        plate["Category"] = c.category;
        plate["Text"] = c.text;
        fillNewEnergyCar(plate);
        EXPECT_EQ(plate["Category"].asString(), c.expected) << c.text;
    }
    Json::Value noText;
    noText["Category"] = "PureNewEnergyMicroCar";
    fillNewEnergyCar(noText);
    EXPECT_EQ(noText["Category"].asString(), "PureNewEnergyMicroCar");
}
