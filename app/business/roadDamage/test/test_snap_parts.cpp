/*
 * Checks the functions that work out single parts of a road-damage picture: its compression rate,
 * storage mark, path on the card and event description. They take parsed JSON and need no task,
 * pushed configuration or fixture, so the cases are independent of each other and mostly run
 * through tables of input and expected result.
 */
#include <gtest/gtest.h>

#include "app/analyser/test/AnalyserTestEnv.h"
#include "app/business/roadDamage/RoadDamageSnapParts.h"

using namespace Zorvan::Intelli;
using antest::parse;

TEST(RoadDamage_SnapParts, qualityAndStorageMarks) {
    struct Case {
        const char* snap;
        int rate;
    } rates[] = {{R"({"PicCompressRate": 80})", 50},
                 {R"({"PicCompressRate": 0})", 20},
                 {R"({"PicCompressRate": 100})", 60},
                 {"{}", 60}};
    // The configured rate is not passed on as it is: 80 gives 50, and the ends 0 and 100 give 20
    // and 60. A missing rate counts like 100, which is where the 60 in threePictureGroup comes
    // from.
    for (const Case& c : rates)
        EXPECT_EQ(roadDamagePicCompressRate(parse(c.snap)), c.rate) << c.snap;
    // Uploading accounts for 6 and saving for 1, so both together give 7.
    EXPECT_EQ(roadDamagePositionMark(parse(R"({"UploadSnap": true, "SaveSnap": false})")), 6);
    EXPECT_EQ(roadDamagePositionMark(parse(R"({"UploadSnap": true, "SaveSnap": true})")), 7);
    EXPECT_EQ(roadDamagePositionMark(parse(R"({"SaveSnap": true})")), 1);
}

TEST(RoadDamage_SnapParts, sdPathTakesTheEventTextsAsComponents) {
    // The folder for "UTC" 0 depends on the time zone, so the checks below look at the start and
    // the end of the path and not at the date between them.
    const char* event =
        R"({"Code": "RoadDamage", "Data": {"Class": "RoadDamage", "UTC": 0, "UTCMS": 5,
        "IndexInGroup": 2, "Object": {"Text": "pot/hole"}}})";
    std::string path;
    ASSERT_TRUE(roadDamageSDPath("/mnt/sd/", parse(event), path));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The "/mnt/sd/" root is dropped from the result, whereas the other root below is kept.
    EXPECT_EQ(path.rfind("RoadDamage/RoadDamage/", 0), 0u) << path;
    // "005" is "UTCMS" padded to three digits, the slash in the text has become an underscore, and
    // the file is named after "IndexInGroup".
    EXPECT_NE(path.find("005_pot_hole/2.jpg"), std::string::npos) << path;
    ASSERT_TRUE(roadDamageSDPath("/data/card/", parse(event), path));
    EXPECT_EQ(path.rfind("/data/card/RoadDamage/", 0), 0u) << path;
    Json::Value bad = parse(event);
    bad["Data"]["Class"] = "..";
    EXPECT_FALSE(roadDamageSDPath("/mnt/sd/", bad, path));
    // The path still held the previous result before this call, so empty means that a refusal
    // clears it. formatSDFilePath differs: it leaves its path alone.
    EXPECT_TRUE(path.empty());
    // A path longer than the snapshot service takes is refused.
    EXPECT_FALSE(roadDamageSDPath("/data/" + std::string(120, 'c') + "/", parse(event), path));
    EXPECT_TRUE(path.empty());
}

TEST(RoadDamage_SnapParts, laneDescription) {
    const Json::Value general =
        parse(R"({"MachineName": "cam", "MachineGroup": "g", "MachineAddress": "road 1"})");
    // One row per way of finding the lane. A match on "Number" comes first, then the element at
    // that index, and its "RoadwayNumber" replaces the lane: lane 3 finds the second element and
    // becomes 7. Without a "RoadwayNumber" the lane keeps its value, and with no element at all
    // there is no driving direction either. Lane 2 of a two-element list is such a case, because
    // the last index is 1.
    struct Case {
        const char* data;
        const char* lane;  // expected "Lane" of TrafficCar, null: none
        const char* driving0;
    } cases[] = {
        // The element whose "Number" is the lane.
        {R"({"Lane": 3, "GlobalLanes": [{"Number": 1}, {"Number": 3, "RoadwayNumber": 7,
            "LeftLine": [[0, 10], [0, 20]], "DrivingDirection": ["x", "a", "b"]}]})",
         "7", "Approach"},
        // No element of that number but one at that place.
        {R"({"Lane": 1, "GlobalLanes": [{"Number": 5}, {"Number": 6, "RoadwayNumber": 9,
            "LeftLine": [[0, 30], [0, 20]]}]})",
         "9", "Leave"},
        // "directionRun" 2 decides whatever the left line says.
        {R"({"Lane": 0, "Vehicle": {"Extra": {"directionRun": 2}},
            "GlobalLanes": [{"Number": 0, "LeftLine": [[0, 30], [0, 20]]}]})",
         "0", "Approach"},
        {R"({"Lane": 2})", "2", nullptr},
        // A lane number just past the lanes, none of them of that number.
        {R"({"Lane": 2, "GlobalLanes": [{"Number": 5}, {"Number": 6}]})", "2", nullptr},
    };
    for (const Case& c : cases) {
        Json::Value event;
        event["Code"] = "RoadDamage";
        event["Action"] = "Pulse";
        event["Data"] = parse(c.data);
        event["Data"]["CountInGroup"] = 3;
        Json::Value part;
        fillRoadDamageEventPart(event, 1, 42, general, part);
        const Json::Value& d = part["Events"][0]["Data"];
        const Json::Value& car = d["TrafficCar"];
        EXPECT_EQ(part["Events"][0]["Index"].asInt(), 1);
        EXPECT_EQ(d["GroupID"].asUInt(), 42u);
        EXPECT_EQ(car["CountInGroup"].asInt(), 3);
        EXPECT_EQ(car["MachineName"].asString(), "cam");
        EXPECT_EQ(car["DeviceAddress"].asString(), "road 1");
        EXPECT_FALSE(d.isMember("GlobalLanes"));
        // Read as text so that the comparison does not depend on whether the lane is held as a
        // signed or unsigned number.
        EXPECT_EQ(car["Lane"].asString(), c.lane) << c.data;
        if (c.driving0 == nullptr) {
            EXPECT_FALSE(car.isMember("DrivingDirection")) << c.data;
        } else {
            // A left line whose second point has the larger y, 10 to 20, means "Approach"; one
            // going from 30 to 20 means "Leave". A "directionRun" of 2 gives "Approach" even with
            // the falling line.
            EXPECT_EQ(car["DrivingDirection"][0].asString(), c.driving0) << c.data;
            // Then the lane's own directions, its elements 1 and 2.
            const bool own = c.lane == std::string("7");
            // Only the first row, known by its roadway number 7, gives directions of its own. Its
            // element 0, "x", is not used, as that place is taken by the computed direction.
            EXPECT_EQ(car["DrivingDirection"][1].asString(), own ? "a" : "") << c.data;
            EXPECT_EQ(car["DrivingDirection"][2].asString(), own ? "b" : "") << c.data;
        }
    }
}

// The whole event part: the event's own members, the lane's directions (the custom flow's
// elements 1 and 0, "directionRun" 1 over the left line), the device's names, and the internal
// members dropped.
TEST(RoadDamage_SnapParts, eventPartCopiesAndCleansTheEvent) {
    // "Keep" stands for a member the function does not know, which must pass through. "Vehicle" is
    // cleaned inside rather than dropped: it loses "Posture" and "DriverFace" but keeps "Extra"
    // and "Color".
    const Json::Value event = parse(R"({"Code": "RoadDamage", "Action": "Pulse", "Data": {
        "CountInGroup": 2, "IndexInGroup": 1, "Lane": 1, "Keep": "k",
        "CfgRuleId": 1, "RuleId": 2, "DetectLine": [], "EventValid": true, "InYellowLine": false,
        "Picture": {}, "Priority": 1, "SpeedTypeInternal": 1, "HumanFace": {}, "HumanBody": {},
        "PtzID": 1, "MergeMd5": "m", "NormalMd5": "n", "Calibration": {}, "DeviceAddress": "a",
        "Address": "b", "Parameter": {}, "YuvPacket": 1,
        "Vehicle": {"Posture": 1, "DriverFace": {}, "Extra": {"directionRun": 1}, "Color": "red"},
        "GlobalLanes": [{"Number": 1, "RoadwayNumber": 4, "RoadwayDirection": "North",
            "CustomRoadwayDirection": "N1", "LeftLine": [[0, 10], [0, 20]],
            "CustomFlowDirection": ["c0", "c1", "c2"]}]}})");
    const Json::Value general =
        parse(R"({"MachineName": "cam", "MachineGroup": "g", "MachineAddress": "road 1"})");
    Json::Value part;
    fillRoadDamageEventPart(event, 2, 42, general, part);
    // Lane 1 becomes roadway 4 in both places. The left line runs from 10 to 20 and would mean
    // "Approach", but "directionRun" 1 turns it into "Leave". The event's own addresses are gone,
    // and "DeviceAddress" in "TrafficCar" is the device's. The order of members here does not
    // matter, since jsoncpp prints them sorted by name.
    const Json::Value expected = parse(R"({"Code": "RoadDamage", "Action": "Pulse", "Index": 2,
        "Data": {"CountInGroup": 2, "IndexInGroup": 1, "Lane": 4, "Keep": "k", "TextSource": 0,
            "GroupID": 42, "Vehicle": {"Extra": {"directionRun": 1}, "Color": "red"},
            "TrafficCar": {"GroupID": 42, "CountInGroup": 2, "IndexInGroup": 1, "Lane": 4,
                "Direction": "North", "CustomRoadwayDirection": "N1",
                "DrivingDirection": ["Leave", "c1", "c0"], "MachineName": "cam",
                "MachineGroup": "g", "DeviceAddress": "road 1"}}})");
    // Styled text: a count taken as unsigned and one read as signed print alike.
    EXPECT_EQ(part["Events"][0].toStyledString(), expected.toStyledString());
    EXPECT_EQ(part["Events"].size(), 1u);
}
