// The vocabulary tables no operation reads: their sizes, the rows the table rules single out
// (a missing key, repeated names, the colour packing, the two key ranges) and the number maps.
#include <gtest/gtest.h>

#include "plugins/ids/business/IdsVocabulary.h"

using namespace zvids;

TEST(IdsVocabulary, TableSizesAndSampleRows) {
    struct Case {
        const char* what;
        const IdsNameMap& map;
        size_t rows;
        int32_t key;
        const char* name;
    };
    const Case cases[] = {
        {"object types", IdsObjTypeNameMap(), 80, 80, "RoadBlock"},
        {"object types 2", IdsObjTypeNameMapV2(), 54, 53, "Card"},
        {"body parts", IdsBodyPartNameMap(), 8, 7, "TORSO"},
        {"attribute kinds", IdsAttrKindNameMap(), 15, 14, "Color"},
        {"events", IdsEventNameMap(), 8, 131331, "BehaviorAnalysisFall"},
        {"directions", IdsDirectionNameMap(), 6, 32, "AppearRegion"},
        {"fall kinds", IdsFallKindNameMap(), 2, 2, "SquatFall"},
        {"on duty", IdsOnDutyStateNameMap(), 7, 64, "Abnormal"},
        {"work wear", IdsWorkWearCheckNameMap(), 5, 16, "MatchWear"},
        {"defects", IdsDefectStateNameMap(), 11, 10, "Abnormal"},
        {"open states", IdsOpenStateNameMap(), 3, 2, "Close"},
        {"colours", IdsColorNameMap(), 27, 255, "Red"},
        {"plate types", IdsPlateTypeNameMap(), 17, 40, "CivilAviationPlate"},
        {"occlusion", IdsPlateOcclusionNameMap(), 5, 3, "NoPlate"},
        {"plate colours", IdsPlateColorNameMap(), 10, 9, "YellowGreen"},
        {"vehicle types", IdsVehicleTypeNameMap(), 23, 204, "UnmannedConvertible"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rows, c.map.size()) << c.what;
        ASSERT_EQ(1u, c.map.count(c.key)) << c.what;
        EXPECT_EQ(c.name, c.map.at(c.key)) << c.what;
    }
    EXPECT_EQ(0u, IdsObjTypeNameMap().count(33));
    EXPECT_EQ("ShopFrontObject", IdsObjTypeNameMap().at(32));
    EXPECT_EQ(IdsDefectStateNameMap().at(4), IdsDefectStateNameMap().at(8));
    EXPECT_EQ("Blue", IdsColorNameMap().at(255 * 65536));  // blue in the top byte
    EXPECT_EQ("Others", IdsColorNameMap().at(128));
    EXPECT_EQ(0u, IdsVehicleTypeNameMap().count(18));
    EXPECT_EQ("Van", IdsVehicleTypeNameMap().at(202));
}

TEST(IdsVocabulary, NumberMaps) {
    const auto& kinds = IdsAttrKindByObjMap();
    EXPECT_EQ(17u, kinds.size());
    EXPECT_EQ(6, kinds.at({"Color", "MotorVehicle"}));
    EXPECT_EQ(14, kinds.at({"Color", "Plate"}));
    EXPECT_EQ(20, kinds.at({"Action", "Passerby"}));
    EXPECT_EQ(27u, IdsColorValueMap().size());
    for (const auto& e : IdsColorValueMap()) EXPECT_EQ(e.first, e.second);
    EXPECT_EQ(23u, IdsVehicleTypeValueMap().size());
    EXPECT_EQ(203, IdsVehicleTypeValueMap().at(203));
    const auto& code = IdsAttrCodeMap();
    EXPECT_EQ(24u, code.size());
    EXPECT_EQ(23, code.at(0));
    EXPECT_EQ(7, code.at(14));
    EXPECT_EQ(46, code.at(23));
    const auto& ext = IdsExtCodeMap();
    EXPECT_EQ(24u, ext.size());
    EXPECT_EQ(0, ext.at(8192));
    EXPECT_EQ(23, ext.at(8215));
    EXPECT_EQ(0u, ext.count(8216));
}
