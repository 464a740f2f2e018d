// The traffic-style summary: the car index file, vehicle sign and type indexes, the motor
// conversion with its pictures, the picture-entry rule and the vehicle attribute filter.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/analyser/IntelliSnap.h"
#include "app/business/objectdetect/TrafficSumHelper.h"
#include "app/business/objectdetect/test/ObjectDetectTestEnv.h"
#include "shared/base/test/Capture.h"

using namespace Zorvan::Intelli;
using odtest::parse;

namespace {

class ObjectDetect_TrafficSummary : public odtest::ObjectDetectTest {
protected:
    std::string carIndex(const std::string& text) {
        std::string path = m_root.path() + "/carIndexInfo.txt";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

Json::Value motorEvent() {
    return parse(R"({"Code": "TrafficJunction", "Paramter": {"MailEnable": true}, "Data": {
        "Name": "r1", "Class": "ObjectDetect", "GroupID": 5, "UTC": 100, "EventSeq": 9,
        "Mark": 3, "Lane": 1,
        "Object": {"ObjectID": 40, "Text": "A12345", "MainColor": [0, 0, 255, 0],
                   "BoundingBox": [1, 2, 3, 4], "Category": "Blue", "SerialUUID": "u-1"},
        "Vehicle": {"ObjectType": "Vehicle", "MainColor": [255, 255, 255, 0], "Category": "SUV",
                    "carTripLineDirection": 2, "Extra": {"directionRun": 1}},
        "TrafficCar": {"CarLogoIndex": 12, "SubBrand": 3, "BrandYear": 4},
        "BeginSequence": 7}})");
}

SnapTaskPtr taskWithPictures(const char* pictures) {
    auto task = std::make_shared<CSnapTask>(SnapContext(0, 0, "ObjectDetect"), nullptr);
    task->getContainerValue("SnapEncodeInfo") = parse(pictures);
    return task;
}

}  // namespace

TEST_F(ObjectDetect_TrafficSummary, carIndexFileRecords) {
    const std::string longLine = "Model@1@2|" + std::string(130, '9');
    // The reader's line holds 127 characters: a record of 127 is read, one of 128 is not.
    const std::string line127 = "M@1@3|" + std::string(121, '7');
    const std::string line128 = "M@1@4|" + std::string(122, '8');
    std::string log = kv::test::captured([&] {
        CTrafficSumHelper helper(Json::Value(), carIndex("Bus@17@42|1234\r\n"
                                                         "Van@18@43|555\n"
                                                         "Bus Two@99@77|1234\n" +
                                                         longLine +
                                                         "\n"
                                                         "no bar here@1@2\n"
                                                         "@@|666\n"
                                                         "NoSign@@5|888\n" +
                                                         line127 + "\n" + line128 +
                                                         "\n"
                                                         "Odd@5|777\n"
                                                         "Bar@6@9|12|3"));
        EXPECT_EQ(helper.vehicleTypes()["1234"].asUInt(), 42u);  // the first record wins
        EXPECT_EQ(helper.vehicleSigns()["1234"].asUInt(), 17u);
        EXPECT_EQ(helper.vehicleTypes()["555"].asUInt(), 43u);  // LF alone is stripped too
        // 1234, 555, 777, 888, the 127-character record and 666, whose empty fields leave the
        // key with a null entry.
        EXPECT_EQ(helper.vehicleTypes()["12|3"].asUInt(), 9u);  // the record ends at its first bar
        EXPECT_FALSE(helper.vehicleTypes().isMember("3"));
        EXPECT_EQ(helper.vehicleTypes().size(), 7u);
        EXPECT_EQ(helper.vehicleTypes()[std::string(121, '7')].asUInt(), 3u);
        EXPECT_FALSE(helper.vehicleTypes().isMember(std::string(122, '8')));
        EXPECT_EQ(helper.vehicleTypes()["888"].asUInt(), 5u);
        EXPECT_TRUE(helper.vehicleSigns()["888"].isNull());  // an empty sign field
        EXPECT_TRUE(helper.vehicleSigns()["666"].isNull());
        EXPECT_TRUE(helper.vehicleSigns()["777"].isNull());  // one at sign: no sign field
        EXPECT_TRUE(helper.vehicleTypes()["666"].isNull());
        uint32_t index = 9;
        EXPECT_FALSE(helper.getVehicleTypeIndex("666", index));
        EXPECT_EQ(index, 9u);
        EXPECT_FALSE(helper.vehicleTypes().isMember(std::string(130, '9')));
    });
    EXPECT_NE(log.find("addVehicleTypeInfo , vehicle type is [42] ,info:77"), std::string::npos);
    EXPECT_NE(log.find("addVehicleSignInfo , vehicle sign is [17] ,info:99"), std::string::npos);
    EXPECT_NE(log.find("refused"), std::string::npos);

    log = kv::test::captured(
        [&] { CTrafficSumHelper missing(Json::Value(), m_root.path() + "/none.txt"); });
    EXPECT_NE(log.find("open failed"), std::string::npos);
}

TEST_F(ObjectDetect_TrafficSummary, vehicleSignAndTypeIndexes) {
    // A key of 16 characters does not fit the vehicle key; neither it nor its first 15 match.
    CTrafficSumHelper helper(Json::Value(),
                             carIndex("A@17@42|1234\nB@3@|000\nE@5@6|1204\n"
                                      "C@5@6|4294967295123451\nD@7@8|429496729512345\n"));
    struct Case {
        const char* car;
        unsigned sign, type;
    } cases[] = {
        {R"({"CarLogoIndex": 12, "SubBrand": 3, "BrandYear": 4})", 17, 42},
        {R"({"CarLogoIndex": 0, "SubBrand": 0, "BrandYear": 0, "Category": "SUV"})", 3, 13},
        {R"({"CarLogoIndex": 0, "SubBrand": 0, "BrandYear": 0, "Category": "Unknown"})", 3, 0},
        {R"({"CarLogoIndex": 0, "SubBrand": 0, "BrandYear": 0, "Category": "Spaceship"})", 3, 0},
        {R"({"CarLogoIndex": 9, "SubBrand": 9, "BrandYear": 9})", 0, 0},
        {R"({"CarLogoIndex": 12, "SubBrand": 3})", 0, 0},
        {R"({"CarLogoIndex": 12, "BrandYear": 4})", 0, 0},  // not the key 1204
        {R"({"CarLogoIndex": 0, "SubBrand": 0, "BrandYear": 0, "Category": 13})", 3, 0},
        {R"({"CarLogoIndex": 4294967295, "SubBrand": 4294967295, "BrandYear": 1})", 0, 0},
        {R"({"CarLogoIndex": 4294967295, "SubBrand": 12345, "BrandYear": 1})", 0, 0},
    };
    for (const Case& c : cases) {
        unsigned sign = 99, type = 99;
        helper.getVehicleSignInfo(parse(c.car), sign, type);
        EXPECT_EQ(sign, c.sign) << c.car;
        EXPECT_EQ(type, c.type) << c.car;
    }
}

// Every row of the category table, by name, for a vehicle without brand numbers.
TEST_F(ObjectDetect_TrafficSummary, categoryNamesGiveTheirTypeIndex) {
    CTrafficSumHelper helper(Json::Value(), carIndex(""));
    std::istringstream rows(
        "Unknown 0 PassengerCar 1 LargeTruck 2 MidTruck 3 SaloonCar 4 Microbus 5 "
        "MicroTruck 6 Tricycle 7 Motorcycle 8 Passerby 9 SuvMpv 10 SUV-MPV 10 "
        "MidPassengerCar 11 TankCar 12 SUV 13 MPV 14 Bus 15 Pickup 16 MiniCarriage 17 "
        "OilTankTruck 18 SlotTankCar 19 DregsCar 21 ConcreteMixerTruck 22 Taxi 23 Police 24 "
        "Ambulance 25 General 26 WateringCar 27 FireEngine 29 Tractor 30 MachineshopTruck 31 "
        "PowerLotVehicle 32 SuctionSewageTruck 33 NormalTankTrunk 34 Twocycle 35 "
        "SchoolBus 36 Bicycle 201 VanTricycle 202 MannedConvertibleTricycle 203 "
        "NoMannedConvertibleTricycle 204 Excavator 37 Bulldozer 38 Crane 39 PumpTruck 40 "
        "Escort 41 ShovelLoader 42 Poultry 46 ColdChain 20 MudTruck 47 "
        "AgriculturalTricycle 48 Ferry 49 PassengerElevator 50 Food 51 PlaneTractor 52 "
        "Rescue 53 PlaneGuidance 54 CleanWater 55 DirtyWater 56 LawEnforceVehicle 57 "
        "Electricbike 205 Refuel 43 LuggageTractor 44 ConveyerBelt 45 Forklift 200 "
        "ExtraLargeTruck 212 ContainerCar 213 Scooter 207 LightTruck 58 HeavyMediumtruck 59 "
        "ElderScooter 206 Trailer 60 TowerCrane 214 TipperTruck 215 NormalTruck 216 ");
    std::string name;
    unsigned want = 0, n = 0;
    while (rows >> name >> want) {
        Json::Value car = parse(R"({"CarLogoIndex": 0, "SubBrand": 0, "BrandYear": 0})");
        car["Category"] = name;
        unsigned sign = 99, type = 99;
        helper.getVehicleSignInfo(car, sign, type);
        EXPECT_EQ(type, want) << name;
        ++n;
    }
    EXPECT_EQ(n, 74u);
}

TEST_F(ObjectDetect_TrafficSummary, motorConversionWithPictures) {
    CTrafficSumHelper helper(Json::Value(), carIndex("A@17@42|1234\n"));
    SnapTaskPtr task = taskWithPictures(R"([
        {"Flag": 0, "Channel": 0, "Sequence": 10, "UniqueSequence": 10},
        {"Flag": 1, "Channel": 0, "Sequence": 10, "UniqueSequence": 10},
        {"Flag": 7, "Channel": 0, "Sequence": 10, "UniqueSequence": 10}])");
    Json::Value out(Json::objectValue);
    ASSERT_TRUE(helper.getMotorUploadInfo(task, 1, motorEvent(), out));
    EXPECT_EQ(out["Code"].asString(), "TrafficJunction");
    EXPECT_EQ(out["Action"].asString(), "Pulse");
    EXPECT_EQ(out["Index"].asUInt(), 1u);
    const Json::Value& o = out["Data"];
    EXPECT_EQ(o["EventID"].asInt(), 9);
    EXPECT_EQ(o["mark"].asInt(), 3);
    EXPECT_EQ(o["TriggerType"].asInt(), 2);
    EXPECT_TRUE(o["LightState"].isNull());
    EXPECT_TRUE(o.isMember("CardInfo"));
    EXPECT_EQ(o["DirectionStatsResult"].asInt(), 2);
    EXPECT_EQ(o["screenDirection"].asInt(), 1);
    const Json::Value& t = o["TrafficCar"];
    EXPECT_EQ(t["CarMappingTable"]["VehicleSignIndex"].asUInt(), 17u);
    EXPECT_EQ(t["PlateNumber"].asString(), "A12345");
    EXPECT_EQ(t["PlateColor"].asString(), "Blue");
    EXPECT_TRUE(o["Object"].isMember("MainColor"));  // a valid plate keeps its colour
    EXPECT_EQ(t["VehicleColor"].asString(), "White");
    // The fixed fields of the checkpoint shape, as one document.
    const Json::Value fixed = parse(R"({"CountInGroup": 1, "IndexInGroup": 1,
        "DeviceAddress": " ", "Direction": 6, "DrivingDirection": ["Approach", " ", " "],
        "Event": "TrafficJunction", "LowerSpeedLimit": 0, "MachineAddress": " ",
        "MachineGroup": " ", "MachineName": "Zorvan001", "OverSpeedMargin": 0,
        "PhysicalLane": 0, "SnapshotMode": 4, "Speed": 0, "UnderSpeedMargin": 0,
        "UpperSpeedLimit": 60, "VehicleLength": 0.0, "VehicleSize": "Light-duty",
        "ViolationCode": " ", "ViolationDesc": " "})");
    for (const std::string& k : fixed.getMemberNames()) EXPECT_EQ(t[k], fixed[k]) << k;
    EXPECT_TRUE(t["VehicleLength"].isDouble());
    EXPECT_EQ(t["PlateType"].asString(), "Blue");
    EXPECT_EQ(o["Vehicle"]["SerialUUID"].asString(), "u-1");
    EXPECT_EQ(o["Vehicle"]["BeginSequence"].asInt(), 7);
    EXPECT_EQ(o["SceneImage"]["IndexInData"].asInt(), 0);
    EXPECT_EQ(o["Object"]["Image"]["IndexInData"].asInt(), 1);
    EXPECT_FALSE(o["Object"]["Image"].isMember("Offset")) << "a plate with a box keeps its image";
    // No body picture: its image is empty.
    EXPECT_EQ(o["Vehicle"]["Image"]["Offset"], Json::Value(0));
    EXPECT_EQ(o["Vehicle"]["Image"]["Length"], Json::Value(0));
    ASSERT_EQ(out["Image"].size(), 2u);
    EXPECT_EQ(out["Image"][0]["Type"].asString(), "SceneImage");
    EXPECT_EQ(out["Image"][1]["Type"].asString(), "Plate");

    // A plate with an all-zero box: no plate picture, empty plate image, no plate colour.
    Json::Value noPlate = motorEvent();
    noPlate["Data"]["Object"]["BoundingBox"] = parse("[0, 0, 0, 0]");
    noPlate["Data"]["Object"]["Image"] = parse(R"({"Offset": 2048, "Length": 64})");
    noPlate["Data"]["Vehicle"]["Image"] = parse(R"({"Offset": 4096, "Length": 512})");
    SnapTaskPtr withBody = taskWithPictures(R"([
        {"Flag": 0, "Channel": 0, "Sequence": 10, "UniqueSequence": 10},
        {"Flag": 1, "Channel": 0, "Sequence": 10, "UniqueSequence": 10},
        {"Flag": 2, "Channel": 0, "Sequence": 10, "UniqueSequence": 10}])");
    Json::Value second(Json::objectValue);
    ASSERT_TRUE(helper.getMotorUploadInfo(withBody, 0, noPlate, second));
    EXPECT_EQ(second["Data"]["Object"]["Image"]["Offset"], Json::Value(0));
    EXPECT_EQ(second["Data"]["Object"]["Image"]["Length"], Json::Value(0));
    EXPECT_FALSE(second["Data"]["Object"]["Image"].isMember("IndexInData"));
    EXPECT_FALSE(second["Data"]["Object"].isMember("MainColor"));
    EXPECT_EQ(second["Data"]["TrafficCar"]["PlateColor"].asString(), "Unknown");
    ASSERT_EQ(second["Image"].size(), 2u);
    EXPECT_EQ(second["Image"][1]["Type"].asString(), "VehicleBody");
    EXPECT_EQ(second["Data"]["Vehicle"]["Image"]["IndexInData"].asInt(), 2);
    // With a body picture the vehicle's own picture stays where it is.
    EXPECT_EQ(second["Data"]["Vehicle"]["Image"]["Offset"].asInt(), 4096);
    EXPECT_EQ(second["Data"]["Vehicle"]["Image"]["Length"].asInt(), 512);

    // A box with a negative corner and zeros elsewhere is a box: the plate picture is listed.
    Json::Value leaning = motorEvent();
    leaning["Data"]["Object"]["BoundingBox"] = parse("[0, 0, 0, -2]");
    Json::Value fifth(Json::objectValue);
    ASSERT_TRUE(helper.getMotorUploadInfo(task, 0, leaning, fifth));
    EXPECT_EQ(fifth["Data"]["Object"]["Image"]["IndexInData"].asInt(), 1);
    EXPECT_FALSE(fifth["Data"]["Object"]["Image"].isMember("Offset"));

    // A plate without text, a vehicle that is not of type "Vehicle", an empty serial and no
    // end sequence: nothing of them is written.
    Json::Value bare = motorEvent();
    bare["Data"]["Object"].removeMember("Text");
    bare["Data"]["Object"]["SerialUUID"] = "";
    bare["Data"]["Vehicle"]["ObjectType"] = "NonMotor";
    Json::Value third(Json::objectValue);
    ASSERT_TRUE(helper.getMotorUploadInfo(task, 0, bare, third));
    EXPECT_FALSE(third["Data"]["TrafficCar"].isMember("PlateNumber"));
    EXPECT_FALSE(third["Data"]["TrafficCar"].isMember("VehicleColor"));
    EXPECT_FALSE(third["Data"]["Vehicle"].isMember("SerialUUID"));
    EXPECT_FALSE(third["Data"]["Vehicle"].isMember("EndSequence"));
    EXPECT_FALSE(third["Data"].isMember("ImageLightType"));
    // An event without a plate object keeps it null.
    Json::Value plateless = motorEvent();
    plateless["Data"].removeMember("Object");
    Json::Value fourth(Json::objectValue);
    ASSERT_TRUE(helper.getMotorUploadInfo(withBody, 0, plateless, fourth));
    EXPECT_TRUE(fourth["Data"]["Object"].isNull());
    EXPECT_EQ(fourth["Image"].size(), 2u) << "scene and body, no plate picture";

    // Non-motor and other events are not motor events.
    Json::Value untouched(Json::objectValue);
    EXPECT_FALSE(helper.getMotorUploadInfo(
        task, 0, parse(R"({"Code": "TrafficJunction", "Data": {"NonMotor": [{}]}})"), untouched));
    EXPECT_FALSE(helper.getMotorUploadInfo(task, 0, parse(R"({"Code": "HumanTrait", "Data": {}})"),
                                           untouched));
    EXPECT_FALSE(
        helper.getMotorUploadInfo(task, 0, parse(R"({"Code": "TrafficJunction"})"), untouched));
    EXPECT_TRUE(untouched.empty());
}

TEST_F(ObjectDetect_TrafficSummary, pictureEntriesOncePerRole) {
    Json::Value images(Json::arrayValue);
    const Json::Value one =
        parse(R"({"Flag": 1, "Channel": 0, "Sequence": 3, "UniqueSequence": 3})");
    const Json::Value two =
        parse(R"({"Flag": 2, "Channel": 0, "Sequence": 3, "UniqueSequence": 3})");
    EXPECT_TRUE(CTrafficSumHelper::tryAddImageInfo("ImageInfo", one, images));
    EXPECT_FALSE(CTrafficSumHelper::tryAddImageInfo("ImageInfo", one, images));
    EXPECT_TRUE(CTrafficSumHelper::tryAddImageInfo("ImageInfo", two, images));  // another flag
    EXPECT_TRUE(CTrafficSumHelper::tryAddImageInfo("SceneImage", one, images));
    EXPECT_FALSE(CTrafficSumHelper::tryAddImageInfo("SceneImage", two, images));
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[1]["Flag"].asInt(), 2);
    EXPECT_EQ(images[0], parse(R"({"Type": "ImageInfo", "Flag": 1, "Channel": 0, "Sequence": 3,
                                   "UniqueSequence": 3})"));
    EXPECT_EQ(images[2]["Type"].asString(), "SceneImage");
}

TEST_F(ObjectDetect_TrafficSummary, vehicleAttributeFilter) {
    const Json::Value data = parse(R"({
        "Object": {"MainColor": 1, "Text": "A1"},
        "Vehicle": {"CarLogoIndex": 3, "Text": "x", "BrandYear": 1, "SubBrand": 2,
                    "MainColor": 4, "Category": "SUV", "MainSeat": {"DriverCalling": 1},
                    "SubSeat": {"DriverCalling": 1, "SafeBelt": 1}},
        "TrafficCar": {"PlateColor": "Blue", "PlateNumber": "A1", "CarMappingTable": {},
                       "SafeBelt": 1,
                       "Calling": 1, "MainSeat": {"Status": [1, 2]},
                       "Seat": [{"SafeBelt": 1, "Status": [1, 2]}, {"SafeBelt": 1, "Status": [3, 4]}]},
        "CommInfo": {"Seat": [{"SafeBelt": 1, "Status": [1, null]}, {"SunShade": 1}]}})");
    const Json::Value definition = parse(R"([
        {"VehicleDetect": {"FeatureList": ["Text", "Category", "SunShade"]}},
        {"SupportAttrExtract": false, "VehicleDetect": {"FeatureList": ["Text"]}},
        {}, {"SupportAttrExtract": false},
        {"SupportAttrExtract": true, "VehicleDetect": {"FeatureList": ["Text"]}}])");
    CTrafficSumHelper helper(definition, carIndex(""));
    Json::Value listed = data;
    helper.splitVehicle(0, listed);
    EXPECT_FALSE(listed["Object"].isMember("MainColor"));
    EXPECT_FALSE(listed["TrafficCar"].isMember("PlateColor"));
    EXPECT_TRUE(listed["Object"].isMember("Text"));
    EXPECT_TRUE(listed["Vehicle"].isMember("Category"));
    EXPECT_FALSE(listed["Vehicle"].isMember("CarLogoIndex"));
    EXPECT_FALSE(listed["Vehicle"].isMember("SubBrand"));
    EXPECT_FALSE(listed["TrafficCar"].isMember("CarMappingTable"));
    EXPECT_FALSE(listed["CommInfo"]["Seat"][0].isMember("SafeBelt"));
    EXPECT_TRUE(listed["CommInfo"]["Seat"][1].isMember("SunShade"));
    EXPECT_TRUE(listed["CommInfo"]["Seat"][0]["Status"][0].isNull());  // calling cleared
    EXPECT_TRUE(listed["TrafficCar"]["MainSeat"]["Status"][0].isNull());
    EXPECT_EQ(listed["TrafficCar"]["MainSeat"]["Status"][1].asInt(), 2);  // smoking not present
    EXPECT_FALSE(listed["TrafficCar"].isMember("Calling"));
    EXPECT_FALSE(listed["Vehicle"]["MainSeat"].isMember("DriverCalling"));
    EXPECT_FALSE(listed["Vehicle"]["SubSeat"].isMember("DriverCalling"));
    EXPECT_FALSE(listed["Vehicle"]["SubSeat"].isMember("SafeBelt"));
    EXPECT_FALSE(listed["TrafficCar"].isMember("SafeBelt"));
    // Both seats of the traffic-car block lose the seat attributes the list does not allow.
    for (Json::ArrayIndex seat : {0u, 1u}) {
        EXPECT_FALSE(listed["TrafficCar"]["Seat"][seat].isMember("SafeBelt")) << seat;
        EXPECT_TRUE(listed["TrafficCar"]["Seat"][seat]["Status"][0].isNull()) << seat;
        EXPECT_FALSE(listed["TrafficCar"]["Seat"][seat]["Status"][1].isNull()) << seat;
    }

    Json::Value stripped = data;
    helper.splitVehicle(1, stripped);
    EXPECT_FALSE(stripped["Object"].isMember("Text"));  // listed, but extraction is off
    EXPECT_FALSE(stripped["Vehicle"].isMember("Category"));
    EXPECT_FALSE(stripped["CommInfo"]["Seat"][1].isMember("SunShade"));

    Json::Value noList = data;
    helper.splitVehicle(3, noList);  // extraction off without a list: all removed as well
    EXPECT_FALSE(noList["Object"].isMember("Text"));
    EXPECT_FALSE(noList["Vehicle"].isMember("Category"));
    Json::Value extracting = data;
    helper.splitVehicle(4, extracting);  // extraction on: the list decides
    EXPECT_TRUE(extracting["Object"].isMember("Text"));
    EXPECT_FALSE(extracting["Vehicle"].isMember("Category"));

    Json::Value kept = data;
    helper.splitVehicle(2, kept);  // no list: nothing removed
    EXPECT_EQ(kept, data);
    helper.splitVehicle(7, kept);  // no element for the channel
    EXPECT_EQ(kept, data);
}

TEST_F(ObjectDetect_TrafficSummary, ageSegmentsAndColourNames) {
    const int ages[][2] = {{-3, 0},  {0, 0},   {1, 2},   {6, 2},   {7, 10},  {13, 10},
                           {14, 28}, {28, 28}, {29, 50}, {59, 50}, {60, 60}, {120, 60}};
    for (const auto& a : ages) EXPECT_EQ(ageSegmentOf(a[0]), a[1]) << a[0];
    EXPECT_EQ(colorNameOf(parse("[255, 0, 0, 0]")), "Red");
    EXPECT_EQ(colorNameOf(parse("[144, 238, 144, 9]")), "ShadowGreen");
    EXPECT_EQ(colorNameOf(parse("[1, 2, 3, 0]")), "Black");  // an unknown colour is code 1
}

// Every member the checkpoint shape copies from the event arrives unchanged; members the event
// lacks arrive as null, and the ones copied only when present stay away.
TEST_F(ObjectDetect_TrafficSummary, motorConversionCopiesEachMember) {
    CTrafficSumHelper helper(Json::Value(), carIndex("A@17@42|1234\n"));
    Json::Value event = motorEvent();
    Json::Value& d = event["Data"];
    const char* const copied[] = {"Name",
                                  "Class",
                                  "GroupID",
                                  "PTS",
                                  "UTC",
                                  "UTCMS",
                                  "Object",
                                  "Vehicle",
                                  "Mark",
                                  "Source",
                                  "FrameSequence",
                                  "Lane",
                                  "Sequence",
                                  "Speed",
                                  "JunctionDirection",
                                  "NonMotorFeature",
                                  "Extension",
                                  "CommInfo",
                                  "VehicleSignConfidence",
                                  "CategoryConfidence",
                                  "VehiclePosture"};
    int n = 0;
    for (const char* k : copied)
        if (!d.isMember(k)) d[k] = 1000 + n++;
    d["ClassAlias"] = "alias";
    d["ImageLightType"] = 2;
    d["EndSequence"] = 8;
    Json::Value out(Json::objectValue);
    ASSERT_TRUE(helper.getMotorUploadInfo(SnapTaskPtr(), 0, event, out));
    EXPECT_EQ(out["Paramter"], event["Paramter"]);
    const Json::Value& o = out["Data"];
    for (const char* k : copied) {
        if (std::string(k) == "Object" || std::string(k) == "Vehicle") continue;  // changed below
        EXPECT_EQ(o[k], d[k]) << k;
    }
    EXPECT_EQ(o["ClassAlias"].asString(), "alias");
    EXPECT_EQ(o["ImageLightType"].asInt(), 2);
    EXPECT_EQ(o["Vehicle"]["EndSequence"].asInt(), 8);
    const Json::Value& t = o["TrafficCar"];
    EXPECT_EQ(t["CarMappingTable"]["VehicleTypeIndex"].asUInt(), 42u);
    EXPECT_EQ(t["GroupID"], d["GroupID"]);
    EXPECT_EQ(t["Lane"], d["Lane"]);

    Json::Value bare = parse(R"({"Code": "TrafficJunction", "Data": {"GroupID": 2}})");
    Json::Value plain(Json::objectValue);
    ASSERT_TRUE(helper.getMotorUploadInfo(SnapTaskPtr(), 0, bare, plain));
    for (const char* k : {"PTS", "UTCMS", "Source", "CommInfo", "VehiclePosture"}) {
        EXPECT_TRUE(plain["Data"].isMember(k)) << k;
        EXPECT_TRUE(plain["Data"][k].isNull()) << k;
    }
    for (const char* k : {"ClassAlias", "ImageLightType"})
        EXPECT_FALSE(plain["Data"].isMember(k)) << k;

    // The gathered list of a vehicle is no summary of its own: the motor call made it.
    Json::Value untouched(Json::objectValue);
    Json::Value list(Json::arrayValue);
    list.append(motorEvent());
    EXPECT_FALSE(helper.convertEventSummery(SnapTaskPtr(), 0, list, untouched));
    EXPECT_TRUE(untouched.empty());
}

// The vehicle filter's remaining features: inspection and attachment marks, the brand text with
// the logo, the vehicle colour and the smoking state in every seat that carries it.
TEST_F(ObjectDetect_TrafficSummary, vehicleFilterRemovesTheRestOfItsFeatures) {
    const Json::Value data = parse(R"({
        "Object": {"Text": "A1"},
        "Vehicle": {"CarLogoIndex": 3, "Text": "brand", "MainColor": 4,
                    "MainSeat": {"DriverSmoking": 1}, "SubSeat": {"DriverSmoking": 1}},
        "TrafficCar": {"AnnualInspection": 1, "Attachment": 2, "VehicleColor": "White",
                       "CarLogoIndex": 3, "Text": "brand", "MainSeat": {"Status": [null, 2]},
                       "Seat": [{"Status": [null, 2]}, {"Status": [null, 2]}]},
        "CommInfo": {"AnnualInspection": 1, "Attachment": 2,
                     "Seat": [{"Status": [null, 2]}, {"Status": [null, null]}]}})");
    CTrafficSumHelper helper(parse(R"([{"VehicleDetect": {"FeatureList": ["Text"]}}])"),
                             carIndex(""));
    Json::Value o = data;
    helper.splitVehicle(0, o);
    for (const char* k : {"AnnualInspection", "Attachment"}) {
        EXPECT_FALSE(o["CommInfo"].isMember(k)) << k;
        EXPECT_FALSE(o["TrafficCar"].isMember(k)) << k;
    }
    EXPECT_FALSE(o["TrafficCar"].isMember("VehicleColor"));
    EXPECT_FALSE(o["Vehicle"].isMember("MainColor"));
    for (const char* block : {"Vehicle", "TrafficCar"}) {
        EXPECT_FALSE(o[block].isMember("CarLogoIndex")) << block;
        EXPECT_FALSE(o[block].isMember("Text")) << block;
    }
    EXPECT_EQ(o["Object"]["Text"].asString(), "A1");  // listed
    EXPECT_TRUE(o["CommInfo"]["Seat"][0]["Status"][1].isNull());
    EXPECT_TRUE(o["TrafficCar"]["MainSeat"]["Status"][1].isNull());
    EXPECT_TRUE(o["TrafficCar"]["Seat"][0]["Status"][1].isNull());
    EXPECT_TRUE(o["TrafficCar"]["Seat"][1]["Status"][1].isNull());
    EXPECT_FALSE(o["Vehicle"]["MainSeat"].isMember("DriverSmoking"));
    EXPECT_FALSE(o["Vehicle"]["SubSeat"].isMember("DriverSmoking"));
    // Smoking seen on the second seat only is removed as well.
    Json::Value second = data;
    second["CommInfo"]["Seat"] = parse(R"([{"Status": [null, null]}, {"Status": [null, 2]}])");
    second["TrafficCar"]["MainSeat"]["Status"] = parse("[null]");  // too short to hold it
    helper.splitVehicle(0, second);
    EXPECT_TRUE(second["CommInfo"]["Seat"][1]["Status"][1].isNull());
    EXPECT_FALSE(second["Vehicle"]["MainSeat"].isMember("DriverSmoking"));
    EXPECT_EQ(second["TrafficCar"]["MainSeat"]["Status"].size(), 1u);
    // Without seats in the common block neither calling nor smoking is present: the vehicle's
    // own seat values stay.
    Json::Value seatless = data;
    seatless["CommInfo"].removeMember("Seat");
    seatless["Vehicle"]["MainSeat"]["DriverCalling"] = 1;
    helper.splitVehicle(0, seatless);
    EXPECT_TRUE(seatless["Vehicle"]["MainSeat"].isMember("DriverCalling"));
    EXPECT_TRUE(seatless["Vehicle"]["MainSeat"].isMember("DriverSmoking"));
}
