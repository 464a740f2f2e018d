#include "app/config/ValueTables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

using namespace Zorvan::Intelli;

namespace {
int rows(const NameValue* table) {
    int n = 0;
    while (table[n].name != nullptr) ++n;
    return n;
}

// FNV-1a of the rows as "name=value" lines, in table order.
uint64_t digest(const NameValue* table) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (int i = 0; table[i].name != nullptr; ++i)
        for (char c : std::string(table[i].name) + "=" + std::to_string(table[i].value) + "\n") {
            h ^= static_cast<unsigned char>(c);
            h *= 0x100000001b3ull;
        }
    return h;
}
}  // namespace

// Every row of the event tables, in order (a lookup by value finds the first): a changed, moved
// or dropped row changes the table's digest.
TEST(Config_ValueTables, everyRowInItsPlace) {
    const struct {
        const char* name;
        const NameValue* table;
        int rows;
        uint64_t digest;
    } tables[] = {
        {"object type", sg_cfgObjectType, 36, 0x1ed8ed83930b64e6ull},
        {"action", sg_cfgObjectAction, 16, 0xb47cddd0db43e954ull},
        {"split method", g_splitMethod, 2, 0xee1b9bf4bfad30b4ull},
        {"plate category", sg_cfgPlateCategory, 26, 0x251eca52de4f950full},
        {"animal", sg_cfgAnimalType, 15, 0x35d4cbff73d51fd4ull},
        {"traffic line", sg_cfgTrafficLineType, 3, 0x8fb77b0b0d306b94ull},
        {"common object", sg_cfgCommonObjectType, 9, 0x9bdd4b0f024359fcull},
        {"building material", sg_cfgBuildingMaterialType, 7, 0x1b8665ab91362c4dull},
        {"building", sg_cfgBuildingType, 4, 0x43e533f4b7effc9cull},
        {"machinery", sg_cfgMachineryType, 3, 0xd42b361a0826e4c7ull},
        {"framework", sg_cfgFrameWorkType, 3, 0xe0bf93d04d5410f0ull},
        {"garbage", sg_cfgGarbageType, 4, 0x23d7590a879f0d3full},
        {"foreign matter", sg_cfgForeignMatterType, 13, 0x25a657f535ac1cbdull},
        {"seat", sg_cfgDriverSeat, 2, 0x387df841f17a1737ull},
        {"sun shade", sg_cfgSunShade, 3, 0xddea2cfbdfa96c31ull},
        {"safe belt", sg_cfgSafeBelt, 3, 0xfff6ad319dfa6735ull},
        {"smoking", sg_cfgSmoking, 3, 0xdea35d73508890d8ull},
        {"calling", sg_cfgCalling, 3, 0xea8eb192a26fcdd4ull},
        {"calling type", sg_cfgCallingType, 3, 0x7c48a9efd5010972ull},
        {"attachment", sg_cfgAttachmentType, 7, 0x8450a1a3a017731eull},
    };
    for (const auto& t : tables) {
        EXPECT_EQ(rows(t.table), t.rows) << t.name;
        EXPECT_EQ(digest(t.table), t.digest) << t.name;
    }
}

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

// Every colour the table names, by its exact key; a neighbouring key is "Other".
TEST(Config_ValueTables, everyNamedColour) {
    const struct {
        uint8_t r, g, b;
        const char* name;
    } named[] = {
        {0, 0, 0, "Black"},           {0, 0, 255, "Blue"},
        {0, 191, 255, "Deepskyblue"}, {0, 255, 0, "Green"},
        {0, 255, 255, "Cyan"},        {34, 139, 34, "Forestgreen"},
        {46, 138, 87, "Seagreen"},    {75, 0, 130, "Purple"},
        {128, 0, 128, "Purple"},      {85, 107, 47, "Darkolivegreen"},
        {105, 105, 105, "Dimgray"},   {117, 117, 117, "Gray"},
        {128, 128, 128, "Gray"},      {127, 255, 0, "Chartreuse"},
        {128, 0, 0, "Maroon"},        {128, 128, 0, "Olive"},
        {139, 69, 19, "Brown"},       {165, 42, 42, "Brown"},
        {148, 0, 211, "Darkviolet"},  {173, 255, 47, "Greenyellow"},
        {192, 192, 192, "Silver"},    {224, 102, 255, "Pink"},
        {255, 192, 203, "Pink"},      {245, 245, 245, "Whitesmoke"},
        {250, 128, 10, "Orange"},     {255, 0, 0, "Red"},
        {255, 69, 0, "Darkorange"},   {255, 99, 71, "Tomato"},
        {255, 215, 0, "Gold"},        {255, 228, 255, "Mistyrose"},
        {255, 255, 0, "Yellow"},      {255, 255, 255, "White"},
    };
    for (const auto& c : named) {
        Json::Value out;
        getColorName(c.r, c.g, c.b, 0, out);
        EXPECT_EQ(out.asString(), c.name) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        Json::Value near;
        getColorName(c.r, c.g, static_cast<uint8_t>(c.b ^ 1), 0, near);
        EXPECT_EQ(near.asString(), "Other") << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

// Codes that reach the algorithms' records: every row of the foreign-matter, animal and action
// tables at its value.
TEST(Config_ValueTables, codesOfTheSmallTables) {
    const struct {
        const char* name;
        int type, sub;
    } foreign[] = {
        {"Crane", 2, 39},     {"Bulldozer", 2, 38},          {"PumpTruck", 2, 40},
        {"Excavator", 2, 37}, {"NormalTruck", 2, 216},       {"PlasticSheeting", 44, 1},
        {"Kite", 44, 2},      {"TowerCrane", 106, 0},        {"Smoke", 4, 0},
        {"General", 2, 26},   {"ConcreteMixerTruck", 2, 22}, {"WildFire", 3, 0},
        {"Human", 1, 0},
    };
    for (int i = 0; i < 13; ++i) {
        EXPECT_STREQ(sg_cfgForeignMatterType[i].name, foreign[i].name);
        EXPECT_EQ(sg_cfgForeignMatterType[i].value, foreign[i].type * 262144 + foreign[i].sub)
            << foreign[i].name;
    }
    const char* animals[] = {"Unknown", "Rat",    "Pig",      "Cat",  "Dog",
                             "Cattle",  "Sheep",  "Horse",    "Bear", "Deer",
                             "Bird",    "Monkey", "Elephant", "Lion", "Tiger"};
    ASSERT_EQ(rows(sg_cfgAnimalType), 15);
    for (int i = 0; i < 15; ++i) {
        EXPECT_STREQ(sg_cfgAnimalType[i].name, animals[i]);
        EXPECT_EQ(sg_cfgAnimalType[i].value, i) << animals[i];
    }
    const struct {
        int value;
        const char* name;
    } actions[] = {{0, "Appear"},    {1, "Move"},     {2, "Stay"},       {3, "Remove"},
                   {4, "Disappear"}, {5, "Split"},    {6, "Merge"},      {7, "Rename"},
                   {8, "StandUp"},   {9, "Standing"}, {10, "SitDown"},   {12, "PlayPhone"},
                   {13, "HandsUp"},  {14, "Listen"},  {15, "ReadWrite"}, {16, "Table"}};
    for (int i = 0; i < 16; ++i) {
        EXPECT_STREQ(sg_cfgObjectAction[i].name, actions[i].name);
        EXPECT_EQ(sg_cfgObjectAction[i].value, actions[i].value) << actions[i].name;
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
         "A12345F6",
         "PureNewEnergyLargeCar"},  // 11 bytes: an 'F' at index 9 does not count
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
