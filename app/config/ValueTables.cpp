#include "app/config/ValueTables.h"

#include "app/config/ConfigLog.h"
#include "app/config/JsonAccess.h"

#include <cstring>
#include <string>

namespace Zorvan {
namespace Intelli {

const NameValue sg_cfgObjectType[] = {
    {"Unknown", 0},
    {"Human", 1},
    {"Vehicle", 2},
    {"Fire", 3},
    {"Smoke", 4},
    {"Plate", 5},
    {"HumanFace", 6},
    {"Container", 7},
    {"Animal", 8},
    {"TrafficLight", 9},
    {"PastePaper", 10},
    {"TrafficLine", 12},
    {"Entity", 13},
    {"BulletHole", 14},
    {"NonMotor", 17},
    {"HumanHead", 11},
    {"Boat", 25},
    {"WaterLevelRuler", 24},
    {"ForeignMatter", 44},
    {"TowerCrane", 106},
    {"BuildingMateral", 107},
    {"Building", 108},
    {"Machinery", 109},
    {"BuildingFrameWork", 131},
    {"BuildingFence", 132},
    {"BuildingGarbage", 133},
    {"RoadPothole", 153},
    {"RoadCrazing", 154},
    {"RoadHorizontalCrack", 155},
    {"RoadVerticalCrack", 156},
    {"Other", 114},
    {"Bag", 48},
    {"Transport", 180},
    {"Electronic", 181},
    {"Roadcone", 56},
    {"ConstructionPlate", 112},
    {nullptr, 0},
};

const NameValue sg_cfgObjectAction[] = {
    {"Appear", 0},   {"Move", 1},       {"Stay", 2},     {"Remove", 3},  {"Disappear", 4},
    {"Split", 5},    {"Merge", 6},      {"Rename", 7},   {"StandUp", 8}, {"Standing", 9},
    {"SitDown", 10}, {"PlayPhone", 12}, {"HandsUp", 13}, {"Listen", 14}, {"ReadWrite", 15},
    {"Table", 16},   {nullptr, 0},
};

const NameValue sg_cfgVideoAnalyseVehicleType[] = {
    {"Unknown", 0},
    {"PassengerCar", 1},
    {"LargeTruck", 2},
    {"MidTruck", 3},
    {"SaloonCar", 4},
    {"Microbus", 5},
    {"MicroTruck", 6},
    {"Tricycle", 7},
    {"Motorcycle", 8},
    {"Passerby", 9},
    {"SuvMpv", 10},
    {"SUV-MPV", 10},
    {"MidPassengerCar", 11},
    {"TankCar", 12},
    {"SUV", 13},
    {"MPV", 14},
    {"Bus", 15},
    {"Pickup", 16},
    {"MiniCarriage", 17},
    {"OilTankTruck", 18},
    {"SlotTankCar", 19},
    {"DregsCar", 21},
    {"ConcreteMixerTruck", 22},
    {"Taxi", 23},
    {"Police", 24},
    {"Ambulance", 25},
    {"General", 26},
    {"WateringCar", 27},
    {"FireEngine", 29},
    {"Tractor", 30},
    {"MachineshopTruck", 31},
    {"PowerLotVehicle", 32},
    {"SuctionSewageTruck", 33},
    {"NormalTankTrunk", 34},
    {"Twocycle", 35},
    {"SchoolBus", 36},
    {"Bicycle", 201},
    {"VanTricycle", 202},
    {"MannedConvertibleTricycle", 203},
    {"NoMannedConvertibleTricycle", 204},
    {"Excavator", 37},
    {"Bulldozer", 38},
    {"Crane", 39},
    {"PumpTruck", 40},
    {"Escort", 41},
    {"ShovelLoader", 42},
    {"Poultry", 46},
    {"ColdChain", 20},
    {"MudTruck", 47},
    {"AgriculturalTricycle", 48},
    {"Ferry", 49},
    {"PassengerElevator", 50},
    {"Food", 51},
    {"PlaneTractor", 52},
    {"Rescue", 53},
    {"PlaneGuidance", 54},
    {"CleanWater", 55},
    {"DirtyWater", 56},
    {"LawEnforceVehicle", 57},
    {"Electricbike", 205},
    {"Refuel", 43},
    {"LuggageTractor", 44},
    {"ConveyerBelt", 45},
    {"Forklift", 200},
    {"ExtraLargeTruck", 212},
    {"ContainerCar", 213},
    {"Scooter", 207},
    {"LightTruck", 58},
    {"HeavyMediumtruck", 59},
    {"ElderScooter", 206},
    {"Trailer", 60},
    {"TowerCrane", 214},
    {"TipperTruck", 215},
    {"NormalTruck", 216},
    {nullptr, 0},
};

const NameValue g_splitMethod[] = {
    {"StandardVehicleType", 0},
    {"VehicleTypeByFunc", 1},
    {nullptr, 0},
};

const NameValue sg_cfgPlateCategory[] = {
    {"Unknown", 0},
    {"Normal", 1},
    {"Yellow", 2},
    {"DoubleYellow", 3},
    {"Police", 4},
    {"Armed", 5},
    {"Military", 6},
    {"DoubleMilitary", 7},
    {"SAR", 8},
    {"Trainning", 9},
    {"Personal", 10},
    {"Agri", 11},
    {"Embassy", 12},
    {"Moto", 13},
    {"Tractor", 14},
    {"Black", 39},
    {"Civilaviation", 40},
    {"BrazilNormal", 50},
    {"BrazilMotor", 51},
    {"PureNewEnergyMicroCar", 44},
    {"PureNewEnergyLargeCar", 45},
    {"MixedNewEnergyMicroCar", 46},
    {"MixedNewEnergyLargeCar", 47},
    {"Emergency", 19},
    {"Trailer", 49},
    {"Other", 15},
    {nullptr, 0},
};

const NameValue sg_cfgAnimalType[] = {
    {"Unknown", 0},   {"Rat", 1},   {"Pig", 2},    {"Cat", 3},   {"Dog", 4},   {"Cattle", 5},
    {"Sheep", 6},     {"Horse", 7}, {"Bear", 8},   {"Deer", 9},  {"Bird", 10}, {"Monkey", 11},
    {"Elephant", 12}, {"Lion", 13}, {"Tiger", 14}, {nullptr, 0},
};

const NameValue sg_cfgTrafficLineType[] = {
    {"WhiteSolid", 0},
    {"WhiteDotted", 1},
    {"Yellow", 2},
    {nullptr, 0},
};

const NameValue sg_cfgCommonObjectType[] = {
    {"Other", 21},       {"Box", 6},      {"Bag", 5},          {"Luggage", 7}, {"Bicycle", 1},
    {"Electricbike", 4}, {"Tricycle", 2}, {"MobilePhone", 13}, {"Laptop", 14}, {nullptr, 0},
};

const NameValue sg_cfgBuildingMaterialType[] = {
    {"Unknown", 0}, {"RedBrick", 2}, {"Gravel", 4}, {"Sand", 5},
    {"Tarp", 7},    {"Steel", 8},    {"Timber", 9}, {nullptr, 0},
};

const NameValue sg_cfgBuildingType[] = {
    {"Unknown", 0}, {"SteelShed", 1}, {"GlassHouse", 2}, {"TarpaulinHouse", 3}, {nullptr, 0},
};

const NameValue sg_cfgMachineryType[] = {
    {"Unknown", 0},
    {"CommonMachinery", 1},
    {"CementMixer", 2},
    {nullptr, 0},
};

const NameValue sg_cfgFrameWorkType[] = {
    {"Unknown", 0},
    {"CommonFrameWork", 1},
    {"Scaffold", 2},
    {nullptr, 0},
};

const NameValue sg_cfgGarbageType[] = {
    {"Unknown", 0}, {"RubbishDump", 1}, {"BuildRubbish", 2}, {"UsefulMaterials", 3}, {nullptr, 0},
};

const NameValue sg_cfgDriverSeat[] = {
    {"MainSeat", 0},
    {"SubSeat", 1},
    {nullptr, 0},
};

const NameValue sg_cfgSunShade[] = {
    {"unknow", 0},
    {"WithSunShade", 1},
    {"WithoutSunShade", 2},
    {nullptr, 0},
};

const NameValue sg_cfgSafeBelt[] = {
    {"unknow", 0},
    {"WithSafeBelt", 1},
    {"WithoutSafeBelt", 2},
    {nullptr, 0},
};

const NameValue sg_cfgSmoking[] = {
    {"unknow", 0},
    {"DoSmoking", 1},
    {"DonotSmoking", 2},
    {nullptr, 0},
};

const NameValue sg_cfgCalling[] = {
    {"unknow", 0},
    {"DoCalling", 1},
    {"DonotCalling", 2},
    {nullptr, 0},
};

const NameValue sg_cfgCallingType[] = {
    {"Unknow", 0},
    {"CallByEar", 1},
    {"CallHandHold", 2},
    {nullptr, 0},
};

const NameValue sg_cfgAttachmentType[] = {
    {"AnnualInspection", 0}, {"Furniture", 1},  {"Pendant", 2}, {"TissueBox", 3},
    {"Danger", 4},           {"PerfumeBox", 5}, {"Unknown", 6}, {nullptr, 0},
};
const NameValue sg_cfgForeignMatterType[] = {
    {"Crane", 524327},
    {"Bulldozer", 524326},
    {"PumpTruck", 524328},
    {"Excavator", 524325},
    {"NormalTruck", 524504},
    {"PlasticSheeting", 11534337},
    {"Kite", 11534338},
    {"TowerCrane", 27787264},
    {"Smoke", 1048576},
    {"General", 524314},
    {"ConcreteMixerTruck", 524310},
    {"WildFire", 786432},
    {"Human", 262144},
    {nullptr, 0},
};

const char* const sg_cfgDrivingDirection[4] = {"TurnLeft", "Straight", "TurnRight", "U-Turn"};

const char* const sg_cfgEmotion[12] = {"Unknown", "Anger",    "Sadness",  "Disgust",
                                       "Fear",    "Surprise", "Neutral",  "Smile",
                                       "Laugh",   "Happy",    "Confused", "Scream"};

namespace {

struct NamedColor {
    uint32_t key;  // red << 24 | green << 16 | blue << 8 (fourth byte 0)
    const char* name;
};

constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
    return r << 24 | g << 16 | b << 8;
}

const NamedColor kColors[] = {
    {rgb(0, 0, 0), "Black"},           {rgb(0, 0, 255), "Blue"},
    {rgb(0, 191, 255), "Deepskyblue"}, {rgb(0, 255, 0), "Green"},
    {rgb(0, 255, 255), "Cyan"},        {rgb(34, 139, 34), "Forestgreen"},
    {rgb(46, 138, 87), "Seagreen"},    {rgb(75, 0, 130), "Purple"},
    {rgb(128, 0, 128), "Purple"},      {rgb(85, 107, 47), "Darkolivegreen"},
    {rgb(105, 105, 105), "Dimgray"},   {rgb(117, 117, 117), "Gray"},
    {rgb(128, 128, 128), "Gray"},      {rgb(127, 255, 0), "Chartreuse"},
    {rgb(128, 0, 0), "Maroon"},        {rgb(128, 128, 0), "Olive"},
    {rgb(139, 69, 19), "Brown"},       {rgb(165, 42, 42), "Brown"},
    {rgb(148, 0, 211), "Darkviolet"},  {rgb(173, 255, 47), "Greenyellow"},
    {rgb(192, 192, 192), "Silver"},    {rgb(224, 102, 255), "Pink"},
    {rgb(255, 192, 203), "Pink"},      {rgb(245, 245, 245), "Whitesmoke"},
    {rgb(250, 128, 10), "Orange"},     {rgb(255, 0, 0), "Red"},
    {rgb(255, 69, 0), "Darkorange"},   {rgb(255, 99, 71), "Tomato"},
    {rgb(255, 215, 0), "Gold"},        {rgb(255, 228, 255), "Mistyrose"},
    {rgb(255, 255, 0), "Yellow"},      {rgb(255, 255, 255), "White"},
};

}  // namespace

void getColorName(uint8_t red, uint8_t green, uint8_t blue, uint8_t fourth, Json::Value& out) {
    const uint32_t key = static_cast<uint32_t>(red) << 24 | static_cast<uint32_t>(green) << 16 |
                         static_cast<uint32_t>(blue) << 8 | fourth;
    for (const NamedColor& color : kColors) {
        if (color.key == key) {
            out = color.name;
            return;
        }
    }
    out = "Other";
}

void fillNewEnergyCar(Json::Value& plate) {
    if (!jsonHas(plate, "Category") || !jsonHas(plate, "Text")) return;
    if (!plate["Category"].isString()) return;
    std::string category = jsonText(plate["Category"]);
    const std::string text = jsonText(plate["Text"]);
    if (text.size() <= 6) return;
    if (category.find("PureNewEnergyMicroCar") != std::string::npos) {
        if (text[4] == 'F') category = "MixedNewEnergyMicroCar";
    } else if (category.find("PureNewEnergyLargeCar") != std::string::npos) {
        if (text.size() == 10) {
            if (text[9] == 'F') category = "MixedNewEnergyLargeCar";
        } else {
            CONFIG_WARN("appwarn NewEnergyCarPlate wrong!\n");
        }
    }
    plate["Category"] = category;
}

}  // namespace Intelli
}  // namespace Zorvan
