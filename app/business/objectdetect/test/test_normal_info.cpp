// The normal information of object-detection snapshots: box conversions in both coordinate
// forms, picture roles and event paths, storage marks and detection boxes.
#include <gtest/gtest.h>

#include <string>

#include "app/analyser/TaskMgr.h"
#include "app/business/objectdetect/ObjectDetectSnap.h"
#include "app/business/objectdetect/test/ObjectDetectTestEnv.h"
#include "app/config/JsonAccess.h"
#include "platform/components/StandInPlatform.h"
#include "shared/base/test/Capture.h"

using namespace Zorvan::Intelli;
using odtest::parse;

namespace {

class ObjectDetect_NormalInfo : public odtest::ObjectDetectTest {};

Json::Value boxEvent(const char* box) {
    return parse(std::string(R"({"Code": "HumanTrait", "Data": {"Objects": [{"BoundingBox": )") +
                 box + "}]}}");
}

}  // namespace

TEST_F(ObjectDetect_NormalInfo, pixelBoxesInBothCoordinateForms) {
    struct Case {
        const char* box;
        bool osd;
        const char* pixels;
        const char* normalised;  // recomputed with overlay coordinates; "" otherwise
    } cases[] = {
        {"[2048, 1024, 6144, 7168]", false, "[480,143,1440,1001]", ""},
        {"[2048, 1024, 6144, 7168]", true, "[480,199,1440,1009]", "[2048,1425,6144,7225]"},
        {"[0, 0, 0, 0]", true, "[0,0,0,0]", "[0,0,0,0]"},
        {"[0, 0, 0, 0]", false, "[0,0,0,0]", ""},
        {"[8191, 8191, 8191, 8191]", false, "[1920,1144,1920,1144]", ""},
    };
    for (const Case& c : cases) {
        Json::Value event = boxEvent(c.box);
        CObjectDetectSnap::toPixelBoxes(event, 1920, 1080, c.osd);
        const Json::Value& object = event["Data"]["Objects"][0];
        EXPECT_EQ(jsonCompact(object["OriginalBoundingBox"]), c.pixels) << c.box << c.osd;
        if (!c.osd) continue;
        CObjectDetectSnap::toNormalisedBoxes(event, 1920, 1080);
        EXPECT_EQ(jsonCompact(event["Data"]["Objects"][0]["BoundingBox"]), c.normalised) << c.box;
    }
    // Without a picture size the normalised boxes stay as they are (no division by zero).
    for (int size : {0, -1}) {
        Json::Value event = boxEvent("[1, 2, 3, 4]");
        event["Data"]["Objects"][0]["OriginalBoundingBox"] = parse("[10, 20, 30, 40]");
        CObjectDetectSnap::toNormalisedBoxes(event, size, 1080);
        CObjectDetectSnap::toNormalisedBoxes(event, 1920, size - 64);
        EXPECT_EQ(jsonCompact(event["Data"]["Objects"][0]["BoundingBox"]), "[1,2,3,4]") << size;
    }
    // Objects by event code: riders and the event data, plate and vehicle; none for others.
    Json::Value rider =
        parse(R"({"Code": "TrafficJunction", "Data": {"BoundingBox": [0, 0, 8192, 8192],
        "NonMotor": [{"BoundingBox": [4096, 0, 8192, 4096]}, {"BoundingBox": "bad"}]}})");
    CObjectDetectSnap::toPixelBoxes(rider, 100, 36, false);
    EXPECT_EQ(jsonCompact(rider["Data"]["NonMotor"][0]["OriginalBoundingBox"]), "[50,0,100,50]");
    EXPECT_FALSE(rider["Data"]["NonMotor"][1].isMember("OriginalBoundingBox"));
    EXPECT_EQ(jsonCompact(rider["Data"]["OriginalBoundingBox"]), "[0,0,100,100]");
    Json::Value car = parse(R"({"Code": "TrafficJunction", "Data": {
        "Object": {"BoundingBox": [0, 0, 8192, 8192]}, "Vehicle": {"BoundingBox": [0, 0, 0, 8192]}}})");
    CObjectDetectSnap::toPixelBoxes(car, 100, 36, false);
    EXPECT_EQ(jsonCompact(car["Data"]["Object"]["OriginalBoundingBox"]), "[0,0,100,100]");
    EXPECT_EQ(jsonCompact(car["Data"]["Vehicle"]["OriginalBoundingBox"]), "[0,0,0,100]");
    Json::Value other =
        parse(R"({"Code": "Odd", "Data": {"Objects": [{"BoundingBox": [1, 1, 2, 2]}]}})");
    CObjectDetectSnap::toPixelBoxes(other, 100, 36, false);
    EXPECT_FALSE(other["Data"]["Objects"][0].isMember("OriginalBoundingBox"));
}

TEST_F(ObjectDetect_NormalInfo, rolesAndPathsFromTheOutgoingImageList) {
    Json::Value normal =
        parse(R"([{"Channel": 0, "Sequence": 10, "Flag": 0, "UniqueSequence": 10}])");
    const Json::Value out = parse(R"({"Code": "TrafficJunction", "Data": {"NonMotor": {}},
        "Image": [{"Channel": 0, "Sequence": 10, "Flag": 0, "UniqueSequence": 10, "Type": "SceneImage"},
                  {"Channel": 0, "Sequence": 10, "Flag": 1, "UniqueSequence": 10, "Type": "ImageInfo"},
                  {"Channel": 0, "Sequence": 10, "Flag": 2, "UniqueSequence": 10, "Type": "ImageInfo"},
                  {"Channel": 0, "Sequence": 10, "Flag": 3, "UniqueSequence": 10, "Type": "FaceImage"},
                  {"Channel": 0, "Sequence": 10, "Flag": 4, "UniqueSequence": 10, "Type": "FaceImage"},
                  {"Channel": 0, "Sequence": 10, "Flag": 5, "UniqueSequence": 10, "Type": "ImageInfo"}]})");
    CObjectDetectSnap::assignImageRoles(normal, out);
    ASSERT_EQ(normal.size(), 6u);
    const char* paths[] = {".Events.[0].Data.NonMotor.SceneImage",
                           ".Events.[0].Data.NonMotor.Image",
                           ".Events.[0].Data.NonMotor.Plate.PlateImage",
                           ".Events.[0].Data.NonMotor.RiderList[0].FaceImage",
                           ".Events.[0].Data.NonMotor.RiderList[1].FaceImage",
                           nullptr};
    for (Json::ArrayIndex i = 0; i < normal.size(); ++i) {
        if (paths[i] == nullptr)
            EXPECT_FALSE(normal[i].isMember("ModifyInEventPathByType")) << i;
        else
            EXPECT_EQ(normal[i]["ModifyInEventPathByType"].asString(), paths[i]) << i;
    }
    EXPECT_EQ(normal[0]["Type"].asString(), "SceneImage");

    Json::Value vehicle =
        parse(R"([{"Channel": 1, "Sequence": 5, "Flag": 0, "UniqueSequence": 5}])");
    const Json::Value car = parse(R"({"Code": "TrafficJunction",
        "Image": [{"Channel": 1, "Sequence": 5, "Flag": 0, "UniqueSequence": 5, "Type": "SceneImage"},
                  {"Channel": 1, "Sequence": 5, "Flag": 1, "UniqueSequence": 5, "Type": "Plate"},
                  {"Channel": 1, "Sequence": 5, "Flag": 2, "UniqueSequence": 5, "Type": "Odd"}]})");
    std::string log =
        kv::test::captured([&] { CObjectDetectSnap::assignImageRoles(vehicle, car); });
    ASSERT_EQ(vehicle.size(), 3u);
    EXPECT_EQ(vehicle[0]["ModifyInEventPathByType"].asString(), ".Events.[0].Data.SceneImage");
    EXPECT_EQ(vehicle[1]["ModifyInEventPathByType"].asString(), ".Events.[0].Data.Object.Image");
    EXPECT_FALSE(vehicle[2].isMember("ModifyInEventPathByType"));
    EXPECT_NE(log.find("no define Type[Odd]"), std::string::npos);

    Json::Value person =
        parse(R"([{"Channel": 0, "Sequence": 1, "Flag": 0, "UniqueSequence": 1}])");
    CObjectDetectSnap::assignImageRoles(person, parse(R"({"Code": "HumanTrait",
        "Image": [{"Channel": 0, "Sequence": 1, "Flag": 0, "UniqueSequence": 1, "Type": "SceneImage"}]})"));
    EXPECT_EQ(person[0]["ModifyInEventPathByType"].asString(), ".Events.[0].Data.SceneImage");
    // A type that does not fit the path buffer gets no path at all.
    const std::string longType(140, 'T');
    Json::Value longOne =
        parse(R"([{"Channel": 0, "Sequence": 1, "Flag": 0, "UniqueSequence": 1}])");
    Json::Value longOut = parse(R"({"Code": "HumanTrait",
        "Image": [{"Channel": 0, "Sequence": 1, "Flag": 0, "UniqueSequence": 1}]})");
    longOut["Image"][0]["Type"] = longType;
    CObjectDetectSnap::assignImageRoles(longOne, longOut);
    EXPECT_FALSE(longOne[0].isMember("ModifyInEventPathByType"));
}

TEST_F(ObjectDetect_NormalInfo, storageMarksFollowThePicturesWanted) {
    auto task = std::make_shared<CSnapTask>(SnapContext(0, 0, "ObjectDetect"), nullptr);
    Json::Value& wanted = task->getContainerValue("FaceAndBody");
    wanted = parse(R"({"humanFace": false, "humanBody": false, "nonMotorFace": false,
                       "nonMotorPlate": true})");
    struct Case {
        const char* event;
        int mark;
    } cases[] = {
        {R"({"Code": "HumanTrait", "Data": {"Objects": [{"ObjectType": "Human"}]}})", 0},
        {R"({"Code": "HumanTrait", "Data": {"Objects": [{"ObjectType": "HumanFace"}]}})", 0},
        {R"({"Code": "HumanTrait", "Data": {"Objects": [{"ObjectType": "Other"}]}})", 15},
        {R"({"Code": "NonMotorDetect", "Data": {"NonMotor": [{"ObjectType": "HumanFace"}]}})", 0},
        {R"({"Code": "NonMotorDetect", "Data": {"NonMotor": [{"ObjectType": "NonMotor"}]}})", 15},
        {R"({"Code": "TrafficJunction", "Data": {}})", 15},
        {R"({"Code": "Odd"})", 15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CObjectDetectSnap::storageMarkOf(task, parse(c.event)), c.mark) << c.event;
    wanted["humanBody"] = true;
    EXPECT_EQ(CObjectDetectSnap::storageMarkOf(task, parse(cases[0].event)), 15);
}

// One stored event's element: its picture's keys, the detection box the channel's overlay
// capabilities and the task's switches allow, the band of the overlay, the storage mark, and an
// outgoing event that describes the objects in pixels of the snapshot picture.
TEST_F(ObjectDetect_NormalInfo, elementOfAStoredEventAndItsOutgoingEvent) {
    setProductDefinition(R"({"ObjectDetect": [
        {"SupportSnapOverlayObjRect": {"SnapHumanTrait": true, "SnapHummanFace": true}}]})");
    kv::platform::pushConfig(
        "Encode", parse(R"([{"SnapFormat": [{"Video": {"Width": 1920, "Height": 1080}}]}])"));
    CObjectDetectSnap rule("ObjectDetect");
    struct Case {
        const char* type;
        const char* source;  // "" for none
        int channel;
        bool box;
        int mark;
        const char* attributes;  // the outgoing event's record of the object, "" for none
        const char* pixels;      // its "OriginalBoundingBox"
    } cases[] = {
        {"Human", "7", 0, true, 15, "HumanAttributes", "[480,143,1440,1001]"},
        {"HumanFace", "", 0, true, 0, "FaceAttributes", "[480,143,1440,1001]"},
        {"Other", "", 0, false, 15, "", ""},
        // A channel beyond the capability records, and without a picture size: no pixels.
        {"Human", "", 1, false, 15, "HumanAttributes", "null"},
    };
    for (const Case& c : cases) {
        auto task = std::make_shared<CSnapTask>(SnapContext(c.channel, 0, "ObjectDetect"), &rule);
        task->getContainerValue("SnapOverlayObjRect") =
            parse(R"({"SnapHumanTraitEnable": true, "SnapHummanFaceEnable": true})");
        task->getContainerValue("FaceAndBody") =
            parse(R"({"humanFace": false, "humanBody": true})");
        Json::Value event = parse(R"({"Code": "HumanTrait", "Data": {"FrameSequence": 100,
            "UTC": 1700000000, "Objects": [{"ObjectID": 5, "BoundingBox": [2048, 1024, 6144, 7168],
            "FrameSequence": 100}]}})");
        event["Data"]["Objects"][0]["ObjectType"] = c.type;
        if (c.source[0] != '\0') event["Data"]["Source"] = std::stoi(c.source);
        int index = 0;
        task->addFrame(std::make_shared<Json::Value>(event), task->getSnapContext(), index);
        Json::Value normal;
        std::string log =
            kv::test::captured([&] { EXPECT_TRUE(rule.fillNormalInfoList(task, normal)); });
        SCOPED_TRACE(std::string(c.type) + " channel " + std::to_string(c.channel));
        const Json::Value& e = normal[0];
        EXPECT_EQ(e["Channel"].asInt(), c.channel);
        EXPECT_EQ(e["Sequence"].asUInt(), 100u);
        EXPECT_EQ(e["Source"].asUInt64(), c.source[0] != '\0' ? 7u : 0u);
        EXPECT_EQ(e["Flag"].asInt(), 0);
        EXPECT_EQ(e["UniqueSequence"].asUInt(), 100u);
        EXPECT_EQ(jsonCompact(e["DetectionBox"][0]), c.box ? "[2048,1024,6144,7168]" : "null");
        EXPECT_EQ(c.channel != 0,
                  log.find("task channel: 1, m_snapObjRectCaps size: 1!") != std::string::npos);
        EXPECT_EQ(jsonCompact(e["Blank"]["BackColor"]), "[0,0,0,128]");
        EXPECT_EQ(e["Storage"]["PositionMark"].asInt(), c.mark);
        const Json::Value& data = e["Event"]["Events"][0]["Data"];
        if (c.attributes[0] != '\0') {
            EXPECT_EQ(jsonCompact(data[c.attributes]["OriginalBoundingBox"]), c.pixels);
        }
    }
}

// The detection box of a non-motor vehicle, a rider's face and a vehicle follows the channel's
// capability and the task's overlay choice; the task's detection mode travels in the outgoing
// event.
TEST_F(ObjectDetect_NormalInfo, detectionBoxesOfRidersAndVehiclesAndTheDetectMode) {
    setProductDefinition(R"({"ObjectDetect": [{"SupportSnapOverlayObjRect": {
        "SnapHummanFace": true, "SnapNonMotor": true, "SnapVehicle": true}}]})");
    CObjectDetectSnap rule("ObjectDetect");
    struct Case {
        const char* event;
        const char* wanted;
        const char* box;
    } cases[] = {
        {R"({"Code": "NonMotorDetect", "Data": {"ObjectType": "NonMotor", "FrameSequence": 5,
            "NonMotor": [{"ObjectID": 9, "BoundingBox": [1, 2, 30, 40]}]}})",
         R"({"SnapNonMotorEnable": true})", "[1,2,30,40]"},
        {R"({"Code": "NonMotorDetect", "Data": {"ObjectType": "NonMotor", "FrameSequence": 5,
            "NonMotor": [{"ObjectID": 9, "BoundingBox": [1, 2, 30, 40]}]}})",
         R"({"SnapHummanFaceEnable": true})", "null"},
        {R"({"Code": "NonMotorDetect", "Data": {"ObjectType": "HumanFace", "FrameSequence": 5,
            "NonMotor": [{"ObjectID": 9, "BoundingBox": [3, 4, 50, 60]}]}})",
         R"({"SnapHummanFaceEnable": true})", "[3,4,50,60]"},
        {R"({"Code": "TrafficJunction", "Data": {"FrameSequence": 5,
            "Vehicle": {"ObjectType": "Vehicle", "BoundingBox": [5, 6, 70, 80]}}})",
         R"({"SnapVehicleEnable": true})", "[5,6,70,80]"},
        {R"({"Code": "TrafficJunction", "Data": {"FrameSequence": 5,
            "Vehicle": {"ObjectType": "Vehicle", "BoundingBox": [5, 6, 70, 80]}}})",
         R"({"SnapVehicleEnable": false})", "null"},
        // The channel cannot overlay a person's box, whatever the task asks.
        {R"({"Code": "HumanTrait", "Data": {"FrameSequence": 5,
            "Objects": [{"ObjectID": 9, "ObjectType": "Human", "BoundingBox": [7, 8, 90, 99]}]}})",
         R"({"SnapHumanTraitEnable": true})", "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.event) + c.wanted);
        auto task = std::make_shared<CSnapTask>(SnapContext(0, 0, "ObjectDetect"), &rule);
        task->getContainerValue("SnapOverlayObjRect") = parse(c.wanted);
        task->taskInfoAt("DetectMode") = 3;
        int index = 0;
        task->addFrame(std::make_shared<Json::Value>(parse(c.event)), task->getSnapContext(),
                       index);
        Json::Value normal;
        kv::test::captured([&] { EXPECT_TRUE(rule.fillNormalInfoList(task, normal)); });
        EXPECT_EQ(jsonCompact(normal[0]["DetectionBox"][0]), c.box);
        EXPECT_EQ(normal[0]["Event"]["Events"][0]["Data"]["DetectMode"].asInt(), 3);
    }
}

// A person and the face that name each other in one task: one element per event in task order,
// each keyed by its own index, and an outgoing event that describes both.
TEST_F(ObjectDetect_NormalInfo, twoEventsOfOneTaskInTaskOrder) {
    setProductDefinition(R"({"ObjectDetect": [
        {"SupportSnapOverlayObjRect": {"SnapHumanTrait": true, "SnapHummanFace": true}}]})");
    kv::platform::pushConfig(
        "Encode", parse(R"([{"SnapFormat": [{"Video": {"Width": 1920, "Height": 1080}}]}])"));
    CObjectDetectSnap rule("ObjectDetect");
    auto task = std::make_shared<CSnapTask>(SnapContext(0, 0, "ObjectDetect"), &rule);
    task->getContainerValue("FaceAndBody") = parse(R"({"humanFace": true, "humanBody": true})");
    task->getContainerValue("relativeId")[0] = parse(R"({"ObjectID": 5, "RelativeID": 6})");
    const char* events[] = {
        R"({"Code": "HumanTrait", "Data": {"FrameSequence": 100, "UTC": 1700000000,
            "Objects": [{"ObjectID": 5,
            "RelativeID": 6, "ObjectType": "Human", "BoundingBox": [2048, 1024, 6144, 7168]}]}})",
        R"({"Code": "HumanTrait", "Data": {"FrameSequence": 200, "UTC": 1700000099,
            "Objects": [{"ObjectID": 6,
            "RelativeID": 5, "ObjectType": "HumanFace", "BoundingBox": [0, 0, 4096, 4096]}]}})",
    };
    for (const char* e : events) {
        int index = 0;
        task->addFrame(std::make_shared<Json::Value>(parse(e)), task->getSnapContext(), index);
    }
    Json::Value normal;
    kv::test::captured([&] { EXPECT_TRUE(rule.fillNormalInfoList(task, normal)); });
    ASSERT_GE(normal.size(), 2u);
    EXPECT_EQ(normal[0]["Sequence"].asUInt(), 100u);
    EXPECT_EQ(normal[0]["UniqueSequence"].asUInt(), 100u);
    EXPECT_EQ(normal[1]["Sequence"].asUInt(), 200u);
    EXPECT_EQ(normal[1]["UniqueSequence"].asUInt(), 201u);
    const Json::Value& data = normal[0]["Event"]["Events"][0]["Data"];
    EXPECT_EQ(jsonCompact(data["HumanAttributes"]["OriginalBoundingBox"]), "[480,143,1440,1001]");
    EXPECT_EQ(jsonCompact(data["FaceAttributes"]["OriginalBoundingBox"]), "[0,0,960,572]");
    // The summary is taken from the first event of the task, the person's.
    EXPECT_EQ(data["UTC"].asUInt(), 1700000000u);
    EXPECT_TRUE(task->getContainerValue("AllEvents").isNull());
    // An event that cannot be read ends the fill.
    auto broken = std::make_shared<CSnapTask>(SnapContext(0, 0, "ObjectDetect"), &rule);
    int index = 0;
    broken->addFrame(std::shared_ptr<Json::Value>(), broken->getSnapContext(), index);
    Json::Value none;
    ASSERT_EQ(broken->getFrameCount(), 1u);
    kv::test::captured([&] { EXPECT_FALSE(rule.fillNormalInfoList(broken, none)); });
    // No events: no element. An event no summary describes: its element, but no outgoing event.
    auto empty = std::make_shared<CSnapTask>(SnapContext(0, 0, "ObjectDetect"), &rule);
    Json::Value nothing;
    kv::test::captured([&] { EXPECT_TRUE(rule.fillNormalInfoList(empty, nothing)); });
    EXPECT_EQ(jsonCompact(nothing), "[]");
    auto odd = std::make_shared<CSnapTask>(SnapContext(0, 0, "ObjectDetect"), &rule);
    odd->addFrame(std::make_shared<Json::Value>(parse(R"({"Code": "Odd", "Data": {}})")),
                  odd->getSnapContext(), index);
    Json::Value single;
    kv::test::captured([&] { EXPECT_TRUE(rule.fillNormalInfoList(odd, single)); });
    ASSERT_EQ(single.size(), 1u);
    EXPECT_FALSE(single[0].isMember("Event"));
}

// Each channel's overlay capabilities come from its own element of the definition, flag by flag;
// an element without capabilities allows no box at all.
TEST_F(ObjectDetect_NormalInfo, overlayCapabilitiesPerChannelAndFlag) {
    setProductDefinition(R"({"ObjectDetect": [
        {"SupportSnapOverlayObjRect": {"SnapNonMotor": true, "SnapVehicle": false}},
        {"VehicleDetect": {}}]})");
    CObjectDetectSnap rule("ObjectDetect");
    const char* const rider = R"({"Code": "NonMotorDetect", "Data": {"ObjectType": "NonMotor",
        "FrameSequence": 5, "NonMotor": [{"ObjectID": 9, "BoundingBox": [1, 2, 30, 40]}]}})";
    const char* const vehicle = R"({"Code": "TrafficJunction", "Data": {"FrameSequence": 5,
        "Vehicle": {"ObjectType": "Vehicle", "BoundingBox": [5, 6, 70, 80]}}})";
    const char* const face = R"({"Code": "HumanTrait", "Data": {"FrameSequence": 5,
        "Objects": [{"ObjectID": 9, "ObjectType": "HumanFace", "BoundingBox": [7, 8, 90, 99]}]}})";
    const char* const all = R"({"SnapHumanTraitEnable": true, "SnapHummanFaceEnable": true,
        "SnapNonMotorEnable": true, "SnapVehicleEnable": true})";
    struct Case {
        int channel;
        const char* event;
        const char* box;
    } cases[] = {
        {0, rider, "[1,2,30,40]"}, {0, vehicle, "null"}, {0, face, "null"},
        {1, rider, "null"},        {1, vehicle, "null"}, {1, face, "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channel) + c.event);
        auto task = std::make_shared<CSnapTask>(SnapContext(c.channel, 0, "ObjectDetect"), &rule);
        task->getContainerValue("SnapOverlayObjRect") = parse(all);
        int index = 0;
        task->addFrame(std::make_shared<Json::Value>(parse(c.event)), task->getSnapContext(),
                       index);
        Json::Value normal;
        kv::test::captured([&] { EXPECT_TRUE(rule.fillNormalInfoList(task, normal)); });
        EXPECT_EQ(jsonCompact(normal[0]["DetectionBox"][0]), c.box);
    }
}
