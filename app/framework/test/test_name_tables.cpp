// The name tables of the framework core, row by row and in their order: the first row of a name
// (or of a number) answers a lookup, so an edited, added or moved row changes what a
// configuration means to the algorithm and what an event is called.
#include <gtest/gtest.h>

#include <string>

#include "app/config/SceneTypeTables.h"
#include "app/config/SpecialConfigTool.h"
#include "app/config/ValueTables.h"
#include "app/framework/IntelliComponent.h"
#include "app/framework/IntelliModule.h"
#include "app/framework/IntelliRule.h"
#include "app/framework/SceneRecords.h"

using namespace Zorvan::Intelli;
using Zorvan::Infra::NameValue;

namespace {

// "name=value; name=value; ..." up to the closing row.
std::string rows(const NameValue* table) {
    // The text starts empty and stays so for a table that holds nothing but its closing row. Such
    // a table still compares cleanly with an expected text and fails there if rows were due.
    std::string text;
    // The walk ends at the first row whose name is null, and that row's value is not read. The
    // separator goes before each row but the first, so two rows give "DriverSmoking=1;
    // DriverCalling=2". The parentheses around the conditional matter: without them the whole
    // concatenation would belong to its second branch and the first row would vanish. Turning the
    // name into a std::string is what makes the plus signs join text, since two plain character
    // pointers cannot be added.
    for (int i = 0; table[i].name != nullptr; ++i)
        text += (i == 0 ? "" : "; ") + std::string(table[i].name) + "=" +
                std::to_string(table[i].value);
    // No separator follows the last row, so an expected text must end right after its last number.
    // Rows that share a name or a number are all kept, because nothing is merged or sorted on the
    // way. That is what lets the comparison notice a repeated row or two rows that changed places.
    return text;
}

}  // namespace

// Each table is flattened by rows() into one line and compared with a literal as a whole, so a
// changed name, number or position, or a row too many or too few, fails in the same way. No lookup
// is made here; the order is pinned because lookups depend on it. A deliberate change to a table
// needs the same change at the same place in its literal below.
TEST(Framework_NameTables, everyRowInItsOrder) {
    // One entry stands for one table. The entries are filled by position in braces, so the order
    // of these three members has to match the order in which the list below gives them: label,
    // table, expected text.
    struct Case {
        // The label is printed when the comparison fails. It is the quickest way to tell which
        // table differs, as the failing expression reads the same for all of them.
        const char* what;
        // Only the address of the table is held, so its length is not known here. The table must
        // therefore end in a row with a null name, or rows() would read on past its last element.
        const NameValue* table;
        // The long texts are adjacent literals that the compiler joins into one. Every piece but
        // the last has to end in "; " with its blank, because a missing blank at a line break
        // would make the texts differ although all the rows agree. Spelling and case count too: a
        // name is compared letter by letter as the table holds it, and a configuration has to
        // write it the same way.
        const char* expected;
    };
    // Repeated names and numbers are where order decides. Among the event codes,
    // TrafficJunction=34 stands before TrafficGate=34, so 34 is reported as TrafficJunction;
    // likewise 152 finds TrafficJunction before VehicleDetect. TrafficFlowStat has the rows 56,
    // 55, 67 and 119, so the name alone leads to 56, while each of the four numbers leads back to
    // the name. A rule type and its event may be named differently: 285 is RoadDamageDetection in
    // the first table and RoadDamage in the second. The module attributes are single bits that can
    // be combined, and two of their names share 64.
    const Case cases[] = {
        {"rule types", g_ruleTypeTable,
         "CrossLineDetection=0; CrossRegionDetection=1; PasteDetection=2; LeftDetection=3; "
         "Preservation=4; StayDetection=5; WanderDetection=6; MoveDetection=7; "
         "TailDetection=8; RioterDetection=9; FireDetection=10; SmokeDetection=11; "
         "FightDetection=12; FlowStat=13; NumberStat=14; CameraCoverdDetection=15; "
         "CameraMovedDetection=16; VideoAbnormalDetection=17; VideoBadDetection=18; "
         "CrossFenceDetection=19; TakenAwayDetection=20; ParkingDetection=21; "
         "RetrogradeDetection=22; FaceDetection=23; FaceAnalysis=127; PortraitDetection=234; "
         "VehicleAnalyse=25; ObjectDetection=26; HeatMap=27; ShootingScoreRecognition=28; "
         "CrowdDistriMap=157; TrafficControl=32; TrafficAccident=33; TrafficTollGate=34; "
         "TrafficGate=35; TrafficVirtualJunction=100; TrafficParking=36; TrafficParkingB=83; "
         "TrafficParkingC=84; TrafficParkingD=85; TrafficParkingManual=155; TrafficJam=37; "
         "TrafficWrongRoute=38; TrafficCrossLane=39; TrafficRunRedLight=40; "
         "TrafficOverLine=41; TrafficOverYellowLine=42; TrafficRetrograde=43; "
         "TrafficTurnLeft=44; TrafficTurnRight=45; TrafficU-Turn=46; TrafficQueueJump=79; "
         "TrafficOverStopLine=59; TrafficTurnLeftAfterStraight=77; TrafficBigBendSmallTurn=78; "
         "TrafficHighBeam=82; TrafficTurnRightAfterStraight=80; "
         "TrafficTurnRightAfterPeople=81; TrafficTruckforbid=86; TrafficWaitingArea=47; "
         "TrafficOverSpeed=48; TrafficUnderSpeed=49; TrafficYellowInRoute=50; "
         "TrafficDriveOnShoulder=51; TrafficVehicleInRoute=52; "
         "TrafficVehicleInEmergencyLane=106; TrafficStay=53; TrafficPedestrainPriority=54; "
         "TrafficPedestrianRunRedLight=73; TrafficVehicleInBusRoute=57; TrafficBacking=58; "
         "TrafficRunYellowLight=60; TrafficJunction=34; TrafficFlowStat=67; "
         "TrafficWithoutSafeBelt=70; TrafficDriverSmoking=71; TrafficDriverCalling=72; "
         "TrafficThrow=64; TrafficPedestrain=65; TrafficPedestrianNonmotor=238; "
         "PedestrianJunction=87; TrafficNonMotorOverload=94; TrafficNonMotorWithoutSafehat=95; "
         "TrafficNonMotorInMotorRoute=89; TrafficNonMotorHoldUmbrella=97; TrafficRoadBlock=98; "
         "TrafficRoadConstruction=99; TrafficManualSnap=201; TrafficNonMotorRunRedLight=105; "
         "TrafficPlateOcclusion=103; TrafficParkingOnYellowBox=61; TrafficWrongTurnLight=108; "
         "TrafficNonMotorRetrograde=117; TrafficNonMotorOverStopLine=118; "
         "TrafficVirtualJunction=100; TrafficAssistantWithoutSafeBelt=113; "
         "TrafficMotorcycleForbid=136; StandUpDetection=129; TeacherTrackDetection=130; "
         "SitDownDetection=131; ClimbDetection=121; PrisonerRiseDetection=122; "
         "LeaveDetection=123; StayAloneDetection=209; LeTrack=137; LeHeadDetection=139; "
         "ManNumDetection=142; ManStandDetection=144; StereoNumberStat=145; VehicleDetect=152; "
         "HumanDetect=150; HumanTrait=151; NonMotorDetect=153; TrafficParkingSpaceParking=62; "
         "TrafficParkingSpaceNoParking=63; ParkingLotStatusDetection=213; "
         "NormalFightDetection=91; BannerDetection=90; StereoTailDetection=141; "
         "StereoFallDetection=143; StereoStayDetection=146; StereoFightDetection=147; "
         "StereoDistanceDetection=148; StereoManNumDetection=149; QueueDetection=29; "
         "GenerateGraphDetection=169; RunDetection=31; WalkDetection=215; BackToDetection=216; "
         "WriteOnTheBoardDetection=217; ActivityAnalyse=218; WaterLevelDetection=165; "
         "FloatingObjectDetection=171; SewageDetection=263; NoRulerWaterLevelDetection=264; "
         "BubbleDetection=422; CityMotorParking=160; CityNonMotorParking=161; "
         "ShopPresence=162; FlowBusiness=163; DoorFrontDirty=175; DustbinOverflow=174; "
         "GarbageExposure=173; HoldUmbrella=172; ShopSignAbnormal=199; ShopWindowPost=200; "
         "WorkClothesDetection=182; ClassroomBehavior=180; ViolateParkingDetection=181; "
         "CongestionDetection=197; VehicleLimitDetection=198; AnimalDetection=196; "
         "TrafficJamForPRMA=114; ParkingDetectionForPRMA=115; TrafficAccidentForPRMA=116; "
         "TrafficFlowForPRMA=119; TruckNotCleanForPRMA=120; RoadOccupationByForeignObject=124; "
         "FogDetection=194; IntelliShelf=183; SmartKitchenClothesDetection=212; "
         "AbnormalNumDetection=210; SmokingDetect=170; PhoneCallDetect=168; "
         "SmartMotionDetection=186; WorkStatDetection=184; RelayTrack=228; "
         "PowerLineForeignDetection=233; ObjectPlacement=236; ObjectRemoval=237; "
         "PlayMobilephone=221; SleepDetect=220; BreakRuleBuildingDetection=227; "
         "PowerObjectDetection=498; RoadDamageDetection=285; TrafficFacilitiesAbnormal=499; "
         "RoadSurfaceCollapse=514; ParkingStatusChangeDetection=245; "
         "ParkingLimitDetection=246; TrafficVisibilityDetect=460; CrowdPostureDetection=517"},
        {"event codes", g_eventCodeTable,
         "TrafficControl=32; TrafficAccident=33; TrafficJunction=34; "
         "TrafficVirtualJunction=100; PedestrianJunction=87; TrafficRunRedLight=40; "
         "TrafficRunYellowLight=60; TrafficOverLine=41; TrafficOverYellowLine=42; "
         "TrafficRetrograde=43; TrafficTurnLeft=44; TrafficTurnRight=45; TrafficU-Turn=46; "
         "TrafficOverStopLine=59; TrafficTurnLeftAfterStraight=77; TrafficBigBendSmallTurn=78; "
         "TrafficTurnRightAfterStraight=80; TrafficTurnRightAfterPeople=81; "
         "TrafficHighBeam=82; TrafficTruckforbid=86; TrafficMotorcycleForbid=136; "
         "TrafficPlateOcclusion=103; TrafficParkingOnYellowBox=61; TrafficOverSpeed=48; "
         "TrafficUnderSpeed=49; TrafficParking=36; TrafficParkingManual=155; "
         "TrafficParkingB=83; TrafficParkingC=84; TrafficParkingD=85; TrafficJam=37; "
         "TrafficWrongRoute=38; TrafficYellowPlateInLane=50; TrafficVehicleInRoute=52; "
         "TrafficStay=53; TrafficCrossLane=39; TrafficFlowStat=56; TrafficFlowStat=55; "
         "TrafficPedestrainPriority=54; TrafficPedestrianRunRedLight=73; TrafficGate=34; "
         "TrafficVehicleInBusRoute=57; TrafficBacking=58; CrossLineDetection=0; "
         "PasteDetection=2; CrossRegionDetection=1; LeftDetection=3; WanderDetection=6; "
         "MoveDetection=7; VideoAbnormalDetection=17; CrossFenceDetection=19; "
         "TakenAwayDetection=20; ParkingDetection=21; FaceDetection=23; FaceRecognition=127; "
         "FightDetection=12; RioterDetection=9; NumberStat=14; RetrogradeDetection=22; "
         "VehicleAnalyse=25; ObjectDetection=26; TrafficFlowStat=67; "
         "TrafficWithoutSafeBelt=70; TrafficAssistantWithoutSafeBelt=113; "
         "TrafficDriverSmoking=71; TrafficDriverCalling=72; TrafficThrow=64; "
         "TrafficPedestrain=65; TrafficJunction=238; TrafficVehicleInEmergencyLane=106; "
         "SmokeDetection=11; HeatMap=27; TrafficQueueJump=79; TrafficNonMotorOverload=94; "
         "TrafficNonMotorWithoutSafehat=95; TrafficNonMotorInMotorRoute=89; "
         "TrafficNonMotorHoldUmbrella=97; StandUpDetection=129; TeacherTrackDetection=130; "
         "SitDownDetection=131; ShootingScoreRecognition=28; ManNumDetection=142; "
         "ManStandDetection=144; NumberStat=145; TrafficManualSnap=201; "
         "TrafficNonMotorRunRedLight=105; TrafficWrongTurnLight=108; ClimbDetection=121; "
         "PrisonerRiseDetection=122; LeaveDetection=123; StayAloneDetection=209; "
         "HumanTrait=151; TrafficJunction=152; NonMotorDetect=153; CrowdDetection=157; "
         "CrowdPostureDetection=517; FireDetection=10; TrafficParkingSpaceParking=62; "
         "TrafficParkingSpaceNoParking=63; ParkingLotStatusDetection=213; FightDetection=91; "
         "BannerDetection=90; VehicleDetect=152; TailDetection=141; TumbleDetection=143; "
         "StayDetection=146; FightDetection=147; DistanceDetection=148; ManNumDetection=149; "
         "QueueDetection=29; GenerateGraphDetection=169; WaterLevelDetection=165; "
         "FloatingObjectDetection=171; WaterLevelDetection=264; SewageDetection=263; "
         "BubbleDetection=422; CityMotorParking=160; CityNonMotorParking=161; "
         "FlowBusiness=163; ShopPresence=162; DoorFrontDirty=175; DustbinOverflow=174; "
         "GarbageExposure=173; HoldUmbrella=172; ShopSignAbnormal=199; ShopWindowPost=200; "
         "WorkClothesDetection=182; StayDetection=5; RunDetection=31; WalkDetection=215; "
         "BackToDetection=216; WriteOnTheBoardDetection=217; ActivityAnalyse=218; "
         "ClassroomBehavior=180; TrafficRoadBlock=98; TrafficRoadConstruction=99; "
         "ViolateParkingDetection=181; CongestionDetection=197; VehicleLimitDetection=198; "
         "AnimalDetection=196; FogDetection=194; IntelliShelf=183; "
         "SmartKitchenClothesDetection=212; ManNumDetection=210; SmokingDetect=170; "
         "PhoneCallDetect=168; WorkStatDetection=184; RelayTrack=228; "
         "PowerLineForeignDetection=233; HumanTrait=234; TrafficJam=114; ParkingDetection=115; "
         "TrafficAccident=116; TrafficFlowStat=119; TruckNotCleanForPRMA=120; "
         "RoadOccupationByForeignObject=124; TrafficNonMotorRetrograde=117; "
         "TrafficNonMotorOverStopLine=118; ObjectPlacementDetection=236; "
         "ObjectRemovalDetection=237; PlayMobilephone=221; SleepDetect=220; "
         "BreakRuleBuildingDetection=227; PowerObjectDetection=498; RoadDamage=285; "
         "TrafficFacilitiesAbnormal=499; ParkingStatusChangeDetection=245; "
         "ParkingLimitDetection=246; RoadSurfaceCollapse=514; TrafficVisibilityDetect=460; "
         "SmartMotionDetection=186"},
        {"scene types", g_sceneTypeTable,
         "Normal=0; Gate=6; Far=1; Middle=2; Near=3; Indoor=4; ATM=5; Traffic=6; "
         "ElecPolice=34; FaceRecognition=7; SDFaceDetect=8; FaceDetection=8; FaceAnalysis=31; "
         "TrafficPatrol=9; Prison=10; NumberStat=11; NumberStatPlan=11; FishEye=12; "
         "Vehicle=13; VideoDiagnosis=14; VehicleAnalyse=15; WideView=16; Track=17; "
         "Synopsis=18; CourseRecord=19; StudentSitDown=20; SCR=21; LeTrack=24; "
         "LeHeadDetection=25; Highway=91; StereoVision=27; StereoNumber=28; StereoBehavior=38; "
         "CrowdDistriMap=37; ObjectDetect=29; HeatMap=0; HeatMapPlan=0; TrafficIllegal=26; "
         "WaterMonitor=42; OperateMonitor=53; ClassroomAnalys=54; IntelliCityMgr=41; "
         "TrafficThrow=55; ParkingSpace=64; IntelliVehicle=56; VehiclesDistri=69; "
         "CrowdAbnormal=65; WeatherMonitor=66; IntelliShelf=58; IntelliPrison=73; "
         "RoadEvent=72; SmartMotionDetection=0; PedestrainPri=84; PedestrainRunRL=85; "
         "RelayTrack=87; ForeignDetection=88; PortraitDetect=89; PanoramaTraffic=92; "
         "ObjectMonitor=96; TrafficEvent=91; SmokeFire=79; BreakRuleBuilding=106; "
         "ShopTruckDetect=135; SmokeDetection=79; PowerDetection=191; TrafficFacility=193; "
         "RoadDamage=131; SmartMotion=59"},
        {"classes", g_classTypeTable,
         "Normal=7; Traffic=2; ElecPolice=3; FaceDetection=11; FaceAnalysis=34; NumberStat=13; "
         "HeatMap=14; SDFaceDetect=20; HeatMapPlan=21; NumberStatPlan=24; SCR=23; LeTrack=28; "
         "StereoVision=30; StereoNumber=31; StereoBehavior=41; CrowdDistriMap=40; "
         "ObjectDetect=39; SmokeFire=17; OperateMonitor=67; ClassroomAnalys=54; "
         "ParkingSpace=48; IntelliVehicle=70; VehiclesDistri=81; WeatherMonitor=79; "
         "SmokeDetection=55; IntelliShelf=72; IntelliPrison=73; RoadEvent=84; "
         "PedestrainPri=95; PedestrainRunRL=96; PortraitDetect=100; PanoramaTraffic=103; "
         "ObjectMonitor=108; TrafficEvent=102; Highway=102; BreakRuleBuilding=98; "
         "ShopTruckDetect=135; SmokeDetection=55; TowerCrane=106; PowerDetection=180; "
         "TrafficFacility=182; RoadDamage=131; SmartMotion=73"},
        {"object types", sg_cfgObjectType,
         "Unknown=0; Human=1; Vehicle=2; Fire=3; Smoke=4; Plate=5; HumanFace=6; Container=7; "
         "Animal=8; TrafficLight=9; PastePaper=10; TrafficLine=12; Entity=13; BulletHole=14; "
         "NonMotor=17; HumanHead=11; Boat=25; WaterLevelRuler=24; ForeignMatter=44; "
         "TowerCrane=106; BuildingMateral=107; Building=108; Machinery=109; "
         "BuildingFrameWork=131; BuildingFence=132; BuildingGarbage=133; RoadPothole=153; "
         "RoadCrazing=154; RoadHorizontalCrack=155; RoadVerticalCrack=156; Other=114; Bag=48; "
         "Transport=180; Electronic=181; Roadcone=56; ConstructionPlate=112"},
        {"module attributes", g_moduleAttributeTable,
         "Category=1; Size=2; Color=4; Speed=8; Sign=16; Action=32; VehicleType=64; "
         "DriverFace=128; SafeBelt=256; SunShade=512; CarSeries=1024; YellowLine=2048; "
         "CarWindow=4096; AnnualInspection=8192; Attachment=16384; TissueBox=65536; "
         "PerfumeBox=131072; Pendant=1048576; HighBeam=2097152; HumanAttribute=8388608; "
         "NonMotorAttribute=16777216; Plate=524288; FaceAttribute=67108864; "
         "SpecialVehicleType=33554432; NormalVehicleType=64"},
        {"module categories", g_moduleCategoryTable,
         "Unknown=0; Motor=1; Non-Motor=2; Bus=3; Bicycle=4; Motorcycle=5; UnlicensedMotor=6"},
        {"module actions", g_moduleActionTable, "DriverSmoking=1; DriverCalling=2"},
        {"size filters", g_moduleSizeFilterTable, "ByLength=0; ByArea=1; ByWidthHeight=0"},
        {"calibrate areas", g_calibrateAreaTypeTable, "Horizontal=0; Vertical=1; Any=2; Cross=3"},
        {"staffs", g_staffTypeTable, "Groud=0; Horizontal=1; Vertical=2; Any=3"},
    };
    // EXPECT_EQ rather than ASSERT_EQ lets the loop go on after a mismatch, so one run reports
    // every table that differs. Both sides are std::string and const char*, which compares the
    // characters and not the addresses.
    for (const Case& c : cases) EXPECT_EQ(rows(c.table), c.expected) << c.what;
}

// The 40 offsets of the NTP configuration's "TimeZone" index; any other index is no offset.
TEST(Framework_NameTables, timeZoneOffsets) {
    // The offsets are seconds, positive to the east. The index is a position in a list, not a
    // number of hours: index 4 is 12600, three and a half hours, and index 10 is 21600, six hours.
    // Indexes 0 to 19 climb from zero to 46800, 20 to 32 go down from -3600 to -43200, and the
    // last seven follow no order. A stored configuration holds only the index, so a new offset put
    // in the middle would shift the meaning of the later ones. The rule tests rely on index 20
    // being -3600: taking it away from the result's time adds an hour.
    const int offsets[40] = {0,      3600,   7200,   10800,  12600,  14400,  16200,  18000,
                             19800,  20700,  21600,  23400,  25200,  28800,  32400,  34200,
                             36000,  39600,  43200,  46800,  -3600,  -7200,  -10800, -12600,
                             -14400, -18000, -21600, -25200, -28800, -32400, -36000, -39600,
                             -43200, -16200, 37800,  50400,  -34200, 30600,  31500,  45900};
    // The bound has to stay equal to the array's size. Were an initialiser dropped from the list
    // above, the language would fill the end with zeros and the last index would be expected to
    // give 0, so the check would fail there instead of passing unnoticed. The index is printed on
    // failure because the offsets alone do not tell which entry moved.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(Zorvan::SpecialConfigTool::timeZoneOffset(i), offsets[i]) << i;
    // 40 is the first index past the list, so this catches a bound that is one too high. The
    // answer 0 is also the valid offset of index 0, which means a caller cannot tell an unknown
    // index from a zone without an offset, and the time is then left as it is.
    EXPECT_EQ(Zorvan::SpecialConfigTool::timeZoneOffset(40), 0);
    // The index is signed and comes from a configuration, so the lower end needs its own check: a
    // test against the upper bound alone would let -1 through to the element before the first.
    EXPECT_EQ(Zorvan::SpecialConfigTool::timeZoneOffset(-1), 0);
}
