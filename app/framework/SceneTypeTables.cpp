#include "app/framework/SceneTypeTables.h"

namespace Zorvan {
namespace Intelli {

const Infra::NameValue g_sceneTypeTable[] = {
    {"Normal", 0}, {"Gate", 6}, {"Far", 1}, {"Middle", 2}, {"Near", 3}, {"Indoor", 4},
    {"ATM", 5}, {"Traffic", 6}, {"ElecPolice", 34}, {"FaceRecognition", 7},
    {"SDFaceDetect", 8}, {"FaceDetection", 8}, {"FaceAnalysis", 31}, {"TrafficPatrol", 9},
    {"Prison", 10}, {"NumberStat", 11}, {"NumberStatPlan", 11}, {"FishEye", 12},
    {"Vehicle", 13}, {"VideoDiagnosis", 14}, {"VehicleAnalyse", 15}, {"WideView", 16},
    {"Track", 17}, {"Synopsis", 18}, {"CourseRecord", 19}, {"StudentSitDown", 20},
    {"SCR", 21}, {"LeTrack", 24}, {"LeHeadDetection", 25}, {"Highway", 91},
    {"StereoVision", 27}, {"StereoNumber", 28}, {"StereoBehavior", 38},
    {"CrowdDistriMap", 37}, {"ObjectDetect", 29}, {"HeatMap", 0}, {"HeatMapPlan", 0},
    {"TrafficIllegal", 26}, {"WaterMonitor", 42}, {"OperateMonitor", 53},
    {"ClassroomAnalys", 54}, {"IntelliCityMgr", 41}, {"TrafficThrow", 55},
    {"ParkingSpace", 64}, {"IntelliVehicle", 56}, {"VehiclesDistri", 69},
    {"CrowdAbnormal", 65}, {"WeatherMonitor", 66}, {"IntelliShelf", 58},
    {"IntelliPrison", 73}, {"RoadEvent", 72}, {"SmartMotionDetection", 0},
    {"PedestrainPri", 84}, {"PedestrainRunRL", 85}, {"RelayTrack", 87},
    {"ForeignDetection", 88}, {"PortraitDetect", 89}, {"PanoramaTraffic", 92},
    {"ObjectMonitor", 96}, {"TrafficEvent", 91}, {"SmokeFire", 79},
    {"BreakRuleBuilding", 106}, {"ShopTruckDetect", 135}, {"SmokeDetection", 79},
    {"PowerDetection", 191}, {"TrafficFacility", 193}, {"RoadDamage", 131},
    {"SmartMotion", 59}, {nullptr, 0}};

const Infra::NameValue g_classTypeTable[] = {
    {"Normal", 7}, {"Traffic", 2}, {"ElecPolice", 3}, {"FaceDetection", 11},
    {"FaceAnalysis", 34}, {"NumberStat", 13}, {"HeatMap", 14}, {"SDFaceDetect", 20},
    {"HeatMapPlan", 21}, {"NumberStatPlan", 24}, {"SCR", 23}, {"LeTrack", 28},
    {"StereoVision", 30}, {"StereoNumber", 31}, {"StereoBehavior", 41},
    {"CrowdDistriMap", 40}, {"ObjectDetect", 39}, {"SmokeFire", 17}, {"OperateMonitor", 67},
    {"ClassroomAnalys", 54}, {"ParkingSpace", 48}, {"IntelliVehicle", 70},
    {"VehiclesDistri", 81}, {"WeatherMonitor", 79}, {"SmokeDetection", 55},
    {"IntelliShelf", 72}, {"IntelliPrison", 73}, {"RoadEvent", 84}, {"PedestrainPri", 95},
    {"PedestrainRunRL", 96}, {"PortraitDetect", 100}, {"PanoramaTraffic", 103},
    {"ObjectMonitor", 108}, {"TrafficEvent", 102}, {"Highway", 102},
    {"BreakRuleBuilding", 98}, {"ShopTruckDetect", 135}, {"SmokeDetection", 55},
    {"TowerCrane", 106}, {"PowerDetection", 180}, {"TrafficFacility", 182},
    {"RoadDamage", 131}, {"SmartMotion", 73}, {nullptr, 0}};

int getSceneCode(const char* sceneTypeName) {
    int i = Infra::getIndex(g_sceneTypeTable, sceneTypeName);
    return i < 0 ? unknownSceneCode : g_sceneTypeTable[i].value;
}

int getClassCode(const char* className) {
    int i = Infra::getIndex(g_classTypeTable, className);
    return i < 0 ? -1 : g_classTypeTable[i].value;
}

}  // namespace Intelli
}  // namespace Zorvan
