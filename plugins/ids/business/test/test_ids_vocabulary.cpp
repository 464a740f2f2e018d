// The vocabulary tables no operation reads: their sizes, the rows the table rules single out
// (a missing key, repeated names, the colour packing, the two key ranges) and the number maps.
#include <gtest/gtest.h>

#include "plugins/ids/business/IdsVocabulary.h"

using namespace zvids;

// A row count and one sample row stand for each table: a row added or dropped changes the count,
// and a renumbered or renamed sample fails the lookup.
TEST(IdsVocabulary, TableSizesAndSampleRows) {
    struct Case {
        const char* what;
        const IdsNameMap& map;
        size_t rows;
        int32_t key;
        const char* name;
    };
    const Case cases[] = {
        {"object types", coarse_type_names(), 80, 80, "RoadBlock"},
        {"object types 2", obj_class_names(), 54, 53, "Card"},
        {"body parts", body_part_names(), 8, 7, "TORSO"},
        {"attribute kinds", attr_group_names(), 15, 14, "Color"},
        {"events", alg_type_names(), 8, 131331, "BehaviorAnalysisFall"},
        {"directions", direction_names(), 6, 32, "AppearRegion"},
        {"fall kinds", fall_type_names(), 2, 2, "SquatFall"},
        {"on duty", on_duty_state_names(), 7, 64, "Abnormal"},
        {"work wear", wear_match_names(), 5, 16, "MatchWear"},
        {"defects", state_names(), 11, 10, "Abnormal"},
        {"open states", open_close_names(), 3, 2, "Close"},
        {"colours", color_names(), 27, 255, "Red"},
        {"plate types", plate_type_names(), 17, 40, "CivilAviationPlate"},
        {"occlusion", plate_occlusion_names(), 5, 3, "NoPlate"},
        {"plate colours", plate_color_names(), 10, 9, "YellowGreen"},
        {"vehicle types", vehicle_type_names(), 23, 204, "UnmannedConvertible"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rows, c.map.size()) << c.what;
        // Fatal on purpose, because at() on a missing key would throw before the table's label is
        // printed.
        ASSERT_EQ(1u, c.map.count(c.key)) << c.what;
        EXPECT_EQ(c.name, c.map.at(c.key)) << c.what;
    }
    // Key 33 is a hole in the numbering: 32 and 80 are both keys, so code must not assume that
    // every number between them has a name.
    EXPECT_EQ(0u, coarse_type_names().count(33));
    EXPECT_EQ("ShopFrontObject", coarse_type_names().at(32));
    // Names may repeat. Keys 4 and 8 give the same text, so a name cannot be turned back into one
    // key.
    EXPECT_EQ(state_names().at(4), state_names().at(8));
    // Red is 255, the low byte, in the table above; 255 * 65536 = 16711680 fills bits 16 to 23
    // instead.
    EXPECT_EQ("Blue", color_names().at(255 * 65536));  // blue in the top byte
    EXPECT_EQ("Others", color_names().at(128));
    // The keys lie in two ranges, so counting from 0 up to the 23 rows would never reach 202 or
    // 204.
    EXPECT_EQ(0u, vehicle_type_names().count(18));
    EXPECT_EQ("Van", vehicle_type_names().at(202));
}

TEST(IdsVocabulary, NumberMaps) {
    const auto& kinds = IdsAttrKindByObjMap();
    EXPECT_EQ(17u, kinds.size());
    // The kind alone does not decide the number: "Color" is 6 for a motor vehicle and 14 for a
    // plate, hence the pair as key.
    EXPECT_EQ(6, kinds.at({"Color", "MotorVehicle"}));
    EXPECT_EQ(14, kinds.at({"Color", "Plate"}));
    EXPECT_EQ(20, kinds.at({"Action", "Passerby"}));
    EXPECT_EQ(27u, IdsColorValueMap().size());
    // Each colour value maps to itself, unlike the codes below.
    for (const auto& e : IdsColorValueMap()) EXPECT_EQ(e.first, e.second);
    EXPECT_EQ(23u, IdsVehicleTypeValueMap().size());
    EXPECT_EQ(203, IdsVehicleTypeValueMap().at(203));
    const auto& code = IdsAttrCodeMap();
    EXPECT_EQ(24u, code.size());
    // This map follows no simple offset: 0 gives 23, 14 gives 7 and 23 gives 46.
    EXPECT_EQ(23, code.at(0));
    EXPECT_EQ(7, code.at(14));
    EXPECT_EQ(46, code.at(23));
    const auto& ext = IdsExtCodeMap();
    EXPECT_EQ(24u, ext.size());
    // The ends fit key minus 8192: 8215 - 8192 = 23, the last of 24 rows, and 8216 is already
    // outside.
    EXPECT_EQ(0, ext.at(8192));
    EXPECT_EQ(23, ext.at(8215));
    EXPECT_EQ(0u, ext.count(8216));
}

TEST(IdsVocabulary, AttributeTypesByCode) {
    const auto& types = attr_type_names();
    // As many rows as the map by pair has, so with the loop at the end the two are exact inverses;
    // two codes sharing a pair would fail there.
    EXPECT_EQ(17u, types.size());
    for (int32_t code = 15; code <= 18; ++code) EXPECT_EQ(0u, types.count(code)) << code;
    EXPECT_EQ(std::make_pair(std::string("Posture"), std::string("OBJ")), types.at(3));
    EXPECT_EQ(std::make_pair(std::string("CarType"), std::string("MotorVehicle")), types.at(9));
    EXPECT_EQ(std::make_pair(std::string("Posture"), std::string("Passerby")), types.at(19));
    // The lookup by pair gives back each code.
    for (const auto& e : types) EXPECT_EQ(e.first, IdsAttrKindByObjMap().at(e.second)) << e.first;
}
