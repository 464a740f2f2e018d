#include "plugins/ids/business/IdsVocabulary.h"

namespace zvids {

// Each table is built on first use (thread-safe) and destroyed when the plug-in unloads, so a
// host that loads and unloads it again and again keeps nothing of it.

const IdsNameMap& coarse_type_names() {
    static const IdsNameMap map{{0, "unknow"},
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
                                {80, "RoadBlock"}};
    return map;
}

const IdsNameMap& obj_class_names() {
    static const IdsNameMap map{{0, "unknow"},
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
                                {53, "Card"}};
    return map;
}

const IdsNameMap& body_part_names() {
    static const IdsNameMap map{{0, "unknow"}, {1, "HEAD"},  {2, "SHOULDER"}, {3, "UPPER"},
                                {4, "LOWER"},  {5, "WHOLE"}, {6, "HAND"},     {7, "TORSO"}};
    return map;
}

const IdsNameMap& attr_group_names() {
    static const IdsNameMap map{
        {0, "Unknow"},     {1, "coarse"},          {2, "sub"},
        {3, "Posture"},    {4, "DefectType"},      {5, "State"},
        {6, "Color"},      {7, "CarLogo"},         {8, "Series"},
        {9, "Subtype"},    {10, "CarYear"},        {11, "TrafficPlateCharacterString"},
        {12, "PlateType"}, {13, "PlateAttribute"}, {14, "Color"}};
    return map;
}

const IdsNameMap& alg_type_names() {
    static const IdsNameMap map{{65544, "FireDetection"},      {65545, "SmokeDetection"},
                                {65568, "CallingDetection"},   {65618, "CareerAttr"},
                                {65555, "OnDutyDetection"},    {131331, "BehaviorAnalysisFall"},
                                {65537, "AlertLineDetection"}, {65538, "AlertRegionDetection"}};
    return map;
}

const IdsNameMap& direction_names() {
    static const IdsNameMap map{{1, "LeftToRight"}, {2, "EnterRegion"}, {4, "RightToLeft"},
                                {8, "ExitRegion"},  {16, "InRegion"},   {32, "AppearRegion"}};
    return map;
}

const IdsNameMap& fall_type_names() {
    static const IdsNameMap map{{1, "BodyFall"}, {2, "SquatFall"}};
    return map;
}

const IdsNameMap& on_duty_state_names() {
    static const IdsNameMap map{{1, "NoPerson"},   {2, "Leave"},      {4, "Static"},   {8, "Sleep"},
                                {16, "OnePerson"}, {32, "TwoPerson"}, {64, "Abnormal"}};
    return map;
}

const IdsNameMap& wear_match_names() {
    static const IdsNameMap map{
        {1, "None"}, {2, "Type"}, {4, "Color"}, {8, "Texture"}, {16, "MatchWear"}};
    return map;
}

const IdsNameMap& state_names() {
    static const IdsNameMap map{{0, "Unknow"},   {1, "Normal"},        {2, "Blurry"},
                                {3, "Rupture"},  {4, "Discoloration"}, {5, "Damaged"},
                                {6, "Lost"},     {7, "Open"},          {8, "Discoloration"},
                                {9, "Abnormal"}, {10, "Abnormal"}};
    return map;
}

const IdsNameMap& open_close_names() {
    static const IdsNameMap map{{0, "Unknow"}, {1, "Open"}, {2, "Close"}};
    return map;
}

const IdsNameMap& color_names() {
    static const IdsNameMap map{
        {16711680, "Blue"},   {255, "Red"},         {65280, "Green"},     {65535, "Yellow"},
        {16777215, "White"},  {0, "Black"},         {8421504, "Gray"},    {13353215, "Pink"},
        {8388736, "Purple"},  {13828244, "Others"}, {2763429, "Brown"},   {128, "Others"},
        {12632256, "Silver"}, {6908265, "Others"},  {16119285, "Others"}, {17919, "Others"},
        {14804223, "Others"}, {4678655, "Others"},  {55295, "Others"},    {3107669, "Others"},
        {65407, "Others"},    {3145645, "Others"},  {2263842, "Others"},  {5737006, "Others"},
        {16760576, "Others"}, {16776960, "Others"}, {9498256, "Others"}};
    return map;
}

const IdsNameMap& plate_type_names() {
    static const IdsNameMap map{{0, "Unknow"},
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
                                {40, "CivilAviationPlate"}};
    return map;
}

const IdsNameMap& plate_occlusion_names() {
    static const IdsNameMap map{{0, "Unknow"},
                                {1, "PartialOcclusion"},
                                {2, "FullOcclusion"},
                                {3, "NoPlate"},
                                {4, "Normal"}};
    return map;
}

const IdsNameMap& plate_color_names() {
    static const IdsNameMap map{{0, "Unknow"}, {1, "Blue"},       {2, "Yellow"},       {3, "White"},
                                {4, "Green"},  {5, "Black"},      {6, "GradualGreen"}, {7, "Red"},
                                {8, "Orange"}, {9, "YellowGreen"}};
    return map;
}

const IdsNameMap& vehicle_type_names() {
    static const IdsNameMap map{{0, "Unknow"},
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
                                {204, "UnmannedConvertible"}};
    return map;
}

const IdsAttrTypeMap& attr_type_names() {
    static const IdsAttrTypeMap map{{0, {"Unknow", "Unknow"}},
                                    {1, {"coarse", "coarse"}},
                                    {2, {"sub", "sub"}},
                                    {3, {"Posture", "OBJ"}},
                                    {4, {"DefectType", "DefectType"}},
                                    {5, {"State", "State"}},
                                    {6, {"Color", "MotorVehicle"}},
                                    {7, {"CarLogo", "MotorVehicle"}},
                                    {8, {"Series", "MotorVehicle"}},
                                    {9, {"CarType", "MotorVehicle"}},
                                    {10, {"CarYear", "MotorVehicle"}},
                                    {11, {"TrafficPlateCharacterString", "Plate"}},
                                    {12, {"PlateType", "Plate"}},
                                    {13, {"PlateAttribute", "Plate"}},
                                    {14, {"Color", "Plate"}},
                                    {19, {"Posture", "Passerby"}},
                                    {20, {"Action", "Passerby"}}};
    return map;
}

// Every (attribute, object type) pair names one code, so the inverse loses nothing.
const std::map<std::pair<std::string, std::string>, int32_t>& IdsAttrKindByObjMap() {
    static const std::map<std::pair<std::string, std::string>, int32_t> map = [] {
        std::map<std::pair<std::string, std::string>, int32_t> m;
        for (const auto& e : attr_type_names()) m.emplace(e.second, e.first);
        return m;
    }();
    return map;
}

const std::map<int32_t, int32_t>& IdsColorValueMap() {
    static const std::map<int32_t, int32_t> map = [] {
        std::map<int32_t, int32_t> m;
        for (const auto& e : color_names()) m.emplace(e.first, e.first);
        return m;
    }();
    return map;
}

const std::map<int32_t, int32_t>& IdsVehicleTypeValueMap() {
    static const std::map<int32_t, int32_t> map = [] {
        std::map<int32_t, int32_t> m;
        for (const auto& e : vehicle_type_names()) m.emplace(e.first, e.first);
        return m;
    }();
    return map;
}

const std::map<int32_t, int32_t>& IdsAttrCodeMap() {
    static const std::map<int32_t, int32_t> map{
        {0, 23},  {1, 24},  {2, 25},  {3, 26},  {4, 22},  {5, 27},  {6, 28},  {7, 21},
        {8, 29},  {9, 30},  {10, 31}, {11, 32}, {12, 33}, {13, 34}, {14, 7},  {15, 35},
        {16, 36}, {17, 37}, {18, 38}, {19, 39}, {20, 40}, {21, 41}, {22, 42}, {23, 46}};
    return map;
}

const std::map<int32_t, int32_t>& IdsExtCodeMap() {
    static const std::map<int32_t, int32_t> map = [] {
        std::map<int32_t, int32_t> m;
        for (int32_t i = 0; i <= 23; ++i) m.emplace(8192 + i, i);
        return m;
    }();
    return map;
}

}  // namespace zvids
