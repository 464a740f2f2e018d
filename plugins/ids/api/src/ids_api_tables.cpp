// Constant lists of the vocabularies; a key listed twice keeps its first value (map insertion).
#include "plugins/ids/api/zvivs_ids_tables.h"

#include <initializer_list>

namespace ids_api {

const int32_t kAttrRecordSizes[2] = {4256, 4224};

namespace {

template <typename K, typename V>
std::map<K, V> FirstWins(std::initializer_list<std::pair<K, V>> list) {
    std::map<K, V> m;
    for (const auto& kv : list) m.insert(kv);
    return m;
}

NameTable Names(std::initializer_list<std::pair<int32_t, std::string>> list) {
    return FirstWins(list);
}

}  // namespace

const NameTable& ObjectTypeNames() {
    static const NameTable t = Names({{0, "unknow"},
                                      {1, "Passerby"},
                                      {2, "MotorVehicle"},
                                      {3, "Fire"},
                                      {4, "Smoke"},
                                      {5, "Plate"},
                                      {6, "Face"},
                                      {7, "Container"},
                                      {8, "Animal"},
                                      {9, "TrafficLight"},
                                      {10, "PastePaper"},
                                      {11, "Head"},
                                      {12, "TrafficLine"},
                                      {13, "NormalObject"},
                                      {14, "BulletHole"},
                                      {15, "FacePrivatedata"},
                                      {16, "SimpleVehicle"},
                                      {17, "NonMotorVehicle"},
                                      {18, "Signalflow"},
                                      {19, "Hat"},
                                      {20, "Umbrella"},
                                      {21, "Vgfrt"},
                                      {22, "Grocery"},
                                      {23, "Cabinet"},
                                      {24, "Ship"},
                                      {25, "Calling"},
                                      {26, "Smoking"},
                                      {27, "Roadcone"},
                                      {28, "Constructionplate"},
                                      {29, "CarbaGecan"},
                                      {30, "Tables"},
                                      {31, "Garbage"},
                                      {32, "ShopFrontObject"},
                                      {34, "Plane"},
                                      {35, "WaterGauge"},
                                      {36, "WaterGate"},
                                      {37, "WaterFlotage"},
                                      {38, "Banner"},
                                      {39, "LaneArrow"},
                                      {40, "RoadSign"},
                                      {41, "RoadLine"},
                                      {42, "Grid"},
                                      {43, "Carport"},
                                      {44, "StreethangObject"},
                                      {45, "Lane"},
                                      {46, "Glove"},
                                      {47, "Stair"},
                                      {48, "Fabric"},
                                      {49, "Fence"},
                                      {50, "Signboard"},
                                      {51, "WaterWave"},
                                      {52, "HighthrowObject"},
                                      {53, "Nest"},
                                      {54, "HangingObject"},
                                      {55, "DistributionBox"},
                                      {56, "CylinderObject"},
                                      {57, "Meter"},
                                      {58, "CorrosionMetal"},
                                      {59, "LeakOil"},
                                      {60, "Screw"},
                                      {61, "Staffcard"},
                                      {62, "Fruit"},
                                      {63, "Bag"},
                                      {64, "Box"},
                                      {65, "Belt"},
                                      {66, "Key"},
                                      {67, "Cash"},
                                      {68, "OilGun"},
                                      {69, "XrayObject"},
                                      {70, "BarcodeObject"},
                                      {71, "Seal"},
                                      {72, "Building"},
                                      {73, "Towercrane"},
                                      {74, "Foreignmatter"},
                                      {75, "Insulator"},
                                      {76, "CoverPlate"},
                                      {77, "Drip"},
                                      {78, "RsiObject"},
                                      {79, "Uniform"},
                                      {80, "RoadBlock"}});
    return t;
}

const NameTable& ClassTypeNames() {
    static const NameTable t = Names({{0, "unknow"},
                                      {1, "Passerby"},
                                      {2, "MotorVehicle"},
                                      {3, "NonMotorVehicle"},
                                      {4, "Animal"},
                                      {5, "Virtual"},
                                      {6, "Face"},
                                      {7, "Umbrella"},
                                      {8, "Vgfrt"},
                                      {9, "Grocery"},
                                      {10, "Cabinet"},
                                      {11, "Roadcone"},
                                      {12, "Constructionplate"},
                                      {13, "Plate"},
                                      {14, "Ship"},
                                      {15, "Fire"},
                                      {16, "Smoke"},
                                      {17, "GarbageCan"},
                                      {18, "Tables"},
                                      {19, "Garbage"},
                                      {20, "Plane"},
                                      {21, "ShopFrontObject"},
                                      {22, "OutdoorAdversting"},
                                      {23, "Banner"},
                                      {24, "Fruit"},
                                      {25, "LaneArrow"},
                                      {26, "RoadSign"},
                                      {27, "RoadLine"},
                                      {28, "Grid"},
                                      {29, "LogisPark"},
                                      {30, "StreethangObject"},
                                      {31, "HighthrowObject"},
                                      {32, "Glove"},
                                      {33, "Stair"},
                                      {34, "Fabric"},
                                      {35, "Fence"},
                                      {36, "Signboard"},
                                      {37, "Bag"},
                                      {38, "Box"},
                                      {39, "OilGun"},
                                      {40, "Belt"},
                                      {41, "Key"},
                                      {42, "Cash"},
                                      {43, "XrayObject"},
                                      {44, "BabyCarriage"},
                                      {45, "Seal"},
                                      {46, "Building"},
                                      {47, "Towercrane"},
                                      {48, "Foreignmatter"},
                                      {49, "Drip"},
                                      {50, "Uniform"},
                                      {51, "RoadBlock"},
                                      {52, "Lane"},
                                      {53, "Card"}});
    return t;
}

const NameTable& BodyPartNames() {
    static const NameTable t = Names({{0, "unknow"},
                                      {1, "HEAD"},
                                      {2, "SHOULDER"},
                                      {3, "UPPER"},
                                      {4, "LOWER"},
                                      {5, "WHOLE"},
                                      {6, "HAND"},
                                      {7, "TORSO"}});
    return t;
}
const NameTable& AttributeKindNames() {
    static const NameTable t = Names({{0, "Unknow"},
                                      {1, "coarse"},
                                      {2, "sub"},
                                      {3, "Posture"},
                                      {4, "DefectType"},
                                      {5, "State"},
                                      {6, "Color"},
                                      {7, "CarLogo"},
                                      {8, "Series"},
                                      {9, "Subtype"},
                                      {10, "CarYear"},
                                      {11, "TrafficPlateCharacterString"},
                                      {12, "PlateType"},
                                      {13, "PlateAttribute"},
                                      {14, "Color"}});
    return t;
}
const NameTable& RuleEventNames() {
    static const NameTable t = Names({{0x10001, "AlertLineDetection"},
                                      {0x10002, "AlertRegionDetection"},
                                      {0x10008, "FireDetection"},
                                      {0x10009, "SmokeDetection"},
                                      {0x10013, "OnDutyDetection"},
                                      {0x10020, "CallingDetection"},
                                      {0x10052, "CareerAttr"},
                                      {0x20103, "BehaviorAnalysisFall"}});
    return t;
}
const NameTable& RegionActionNames() {
    static const NameTable t = Names({{1, "LeftToRight"},
                                      {2, "EnterRegion"},
                                      {4, "RightToLeft"},
                                      {8, "ExitRegion"},
                                      {16, "InRegion"},
                                      {32, "AppearRegion"}});
    return t;
}
const NameTable& FallTypeNames() {
    static const NameTable t = Names({{1, "BodyFall"}, {2, "SquatFall"}});
    return t;
}
const NameTable& OnDutyStateNames() {
    static const NameTable t = Names({{1, "NoPerson"},
                                      {2, "Leave"},
                                      {4, "Static"},
                                      {8, "Sleep"},
                                      {16, "OnePerson"},
                                      {32, "TwoPerson"},
                                      {64, "Abnormal"}});
    return t;
}
const NameTable& CareerAttrNames() {
    static const NameTable t =
        Names({{1, "None"}, {2, "Type"}, {4, "Color"}, {8, "Texture"}, {16, "MatchWear"}});
    return t;
}
const NameTable& DefectStateNames() {
    static const NameTable t = Names({{0, "Unknow"},
                                      {1, "Normal"},
                                      {2, "Blurry"},
                                      {3, "Rupture"},
                                      {4, "Discoloration"},
                                      {5, "Damaged"},
                                      {6, "Lost"},
                                      {7, "Open"},
                                      {8, "Discoloration"},
                                      {9, "Abnormal"},
                                      {10, "Abnormal"}});
    return t;
}
const NameTable& OpenStateNames() {
    static const NameTable t = Names({{0, "Unknow"}, {1, "Open"}, {2, "Close"}});
    return t;
}
const NameTable& PlateTypeNames() {
    static const NameTable t = Names({{0, "Unknow"},
                                      {1, "BluePlate"},
                                      {2, "YellowPlate"},
                                      {3, "DoubleYellowPlate"},
                                      {4, "PolicePlate"},
                                      {5, "ArmedPolicePlate"},
                                      {6, "SingleOuterGuard"},
                                      {7, "DoubleOuterGuard"},
                                      {8, "HMPlate"},
                                      {9, "TrainingPlate"},
                                      {12, "ConsulateAndEmbassyPlate"},
                                      {13, "MotorPlate"},
                                      {15, "OtherPlate"},
                                      {17, "Emergency"},
                                      {18, "TemporaryPlate"},
                                      {39, "BlackPlate"},
                                      {40, "CivilAviationPlate"}});
    return t;
}
const NameTable& PlateOcclusionNames() {
    static const NameTable t = Names({{0, "Unknow"},
                                      {1, "PartialOcclusion"},
                                      {2, "FullOcclusion"},
                                      {3, "NoPlate"},
                                      {4, "Normal"}});
    return t;
}
const NameTable& PlateColorNames() {
    static const NameTable t = Names({{0, "Unknow"},
                                      {1, "Blue"},
                                      {2, "Yellow"},
                                      {3, "White"},
                                      {4, "Green"},
                                      {5, "Black"},
                                      {6, "GradualGreen"},
                                      {7, "Red"},
                                      {8, "Orange"},
                                      {9, "YellowGreen"}});
    return t;
}
const NameTable& VehicleTypeNames() {
    static const NameTable t = Names({{0, "Unknow"},
                                      {1, "TravellingBus"},
                                      {2, "HeavyTruck"},
                                      {3, "HeadMiddleTruck"},
                                      {4, "Car"},
                                      {5, "Van"},
                                      {6, "LightTruck"},
                                      {7, "Tricycle"},
                                      {8, "Motorcycle"},
                                      {9, "Passerby"},
                                      {10, "suv/mpv"},
                                      {11, "HeadMiddleBus"},
                                      {12, "remain"},
                                      {13, "HeadSportUtilityVehicle"},
                                      {14, "HeadMultiPurposeVehicle"},
                                      {15, "Bus"},
                                      {16, "Pickup"},
                                      {17, "HeadMiniCar"},
                                      {200, "extern"},
                                      {201, "Bicycle"},
                                      {202, "Van"},
                                      {203, "MannedConvertible"},
                                      {204, "UnmannedConvertible"}});
    return t;
}
const NameTable& ColorNames() {
    static const NameTable t = Names(
        {{0xFF0000, "Blue"},   {0x0000FF, "Red"},    {0x00FF00, "Green"},  {0x00FFFF, "Yellow"},
         {0xFFFFFF, "White"},  {0x000000, "Black"},  {0x808080, "Gray"},   {0xCBC0FF, "Pink"},
         {0x800080, "Purple"}, {0x2A2AA5, "Brown"},  {0xC0C0C0, "Silver"}, {0xD30094, "Others"},
         {0x000080, "Others"}, {0x696969, "Others"}, {0xF5F5F5, "Others"}, {0x0045FF, "Others"},
         {0xE1E4FF, "Others"}, {0x4763FF, "Others"}, {0x00D7FF, "Others"}, {0x2F6B55, "Others"},
         {0x00FF7F, "Others"}, {0x2FFFAD, "Others"}, {0x228B22, "Others"}, {0x578A2E, "Others"},
         {0xFFBF00, "Others"}, {0xFFFF00, "Others"}, {0x90EE90, "Others"}});
    return t;
}
const std::map<std::pair<std::string, std::string>, int32_t>& AttributeCodes() {
    using K = std::pair<std::string, std::string>;
    static const std::map<K, int32_t> t =
        FirstWins<K, int32_t>({{{"Unknow", "Unknow"}, 0},
                               {{"coarse", "coarse"}, 1},
                               {{"sub", "sub"}, 2},
                               {{"Posture", "OBJ"}, 3},
                               {{"DefectType", "DefectType"}, 4},
                               {{"State", "State"}, 5},
                               {{"Color", "MotorVehicle"}, 6},
                               {{"CarLogo", "MotorVehicle"}, 7},
                               {{"Series", "MotorVehicle"}, 8},
                               {{"CarType", "MotorVehicle"}, 9},
                               {{"CarYear", "MotorVehicle"}, 10},
                               {{"TrafficPlateCharacterString", "Plate"}, 11},
                               {{"PlateType", "Plate"}, 12},
                               {{"PlateAttribute", "Plate"}, 13},
                               {{"Color", "Plate"}, 14},
                               {{"Posture", "Passerby"}, 19},
                               {{"Action", "Passerby"}, 20}});
    return t;
}

namespace {
CodeMap Identity(const NameTable& names) {
    CodeMap m;
    for (const auto& kv : names) m.emplace(kv.first, kv.first);
    return m;
}
}  // namespace

const CodeMap& ColorCodeMap() {
    static const CodeMap t = Identity(ColorNames());
    return t;
}
const CodeMap& VehicleTypeCodeMap() {
    static const CodeMap t = Identity(VehicleTypeNames());
    return t;
}

// The class numbering's rows that name the same thing as an object type, plus the rows of class
// codes beyond the named ones; a class with no object type of its own has no row.
const CodeMap& ClassToObjectType() {
    static const CodeMap t = [] {
        CodeMap m = FirstWins<int32_t, int32_t>({{0, 0},
                                                 {1, 1},
                                                 {2, 2},
                                                 {3, 17},
                                                 {4, 8},
                                                 {5, 161},
                                                 {13, 5},
                                                 {15, 3},
                                                 {16, 4},
                                                 {24, 62},
                                                 {53, 81},
                                                 {184, 70},
                                                 {194, 202},
                                                 {198, 204}});
        std::map<std::string, int32_t> byName;
        for (const auto& kv : ObjectTypeNames()) byName.emplace(kv.second, kv.first);
        for (const auto& kv : ClassTypeNames()) {
            auto it = byName.find(kv.second);
            if (it != byName.end()) m.insert({kv.first, it->second});
        }
        return m;
    }();
    return t;
}
const CodeMap& ObjectTypeToClass() {
    static const CodeMap t = [] {
        CodeMap m = FirstWins<int32_t, int32_t>({{17, 3},
                                                 {8, 4},
                                                 {5, 13},
                                                 {3, 15},
                                                 {4, 16},
                                                 {62, 24},
                                                 {202, 194},
                                                 {204, 198},
                                                 {22, 9},
                                                 {22, 10}});
        for (const auto& kv : ClassToObjectType()) m.insert({kv.second, kv.first});
        return m;
    }();
    return t;
}
const CodeMap& AlgTypeIndex() {
    static const CodeMap t = [] {
        CodeMap m;
        for (int32_t i = 0; i < 24; ++i) m.emplace(0x2000 + i, i);
        return m;
    }();
    return t;
}
const CodeMap& IndexRemap() {
    static const CodeMap t = FirstWins<int32_t, int32_t>(
        {{0, 23},  {1, 24},  {2, 25},  {3, 26},  {4, 22},  {5, 27},  {6, 28},  {7, 21},
         {8, 29},  {9, 30},  {10, 31}, {11, 32}, {12, 33}, {13, 34}, {14, 7},  {15, 35},
         {16, 36}, {17, 37}, {18, 38}, {19, 39}, {20, 40}, {21, 41}, {22, 42}, {23, 46}});
    return t;
}

}  // namespace ids_api
