// The person and non-motor summaries: detect-object marks, picture entries, attribute mappings,
// riders and the filters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/analyser/IntelliSnap.h"
#include "app/business/objectdetect/TrafficSumHelper.h"
#include "app/business/objectdetect/test/ObjectDetectTestEnv.h"

using namespace Zorvan::Intelli;
using odtest::parse;

namespace {

class ObjectDetect_PeopleSummary : public odtest::ObjectDetectTest {
protected:
    CTrafficSumHelper helper(const char* definition = "[]") {
        return CTrafficSumHelper(parse(definition), m_root.path() + "/no-car-index.txt");
    }
};

SnapTaskPtr task(const char* pictures, const char* wanted = R"({"humanFace": true,
    "humanBody": true, "nonMotorFace": true, "nonMotorPlate": true})",
                 const char* upload = "null") {
    auto t = std::make_shared<CSnapTask>(SnapContext(0, 0, "ObjectDetect"), nullptr);
    t->getContainerValue("SnapEncodeInfo") = parse(pictures);
    t->getContainerValue("FaceAndBody") = parse(wanted);
    t->getContainerValue("uploadEnable") = parse(upload);
    return t;
}

const char* kPictures = R"([
    {"ObjectId": 5, "Flag": 0, "Channel": 0, "Sequence": 1, "UniqueSequence": 1},
    {"ObjectId": 5, "Flag": 1, "Channel": 0, "Sequence": 1, "UniqueSequence": 1},
    {"ObjectId": 6, "Flag": 2, "Channel": 0, "Sequence": 1, "UniqueSequence": 1},
    {"ObjectId": 5, "Flag": 0, "Channel": 0, "Sequence": 2, "UniqueSequence": 3}])";

Json::Value personEvents(const char* objects) {
    Json::Value e = parse(R"({"Code": "HumanTrait", "Data": {"GroupID": 4, "UTC": 9}})");
    e["Data"]["Objects"] = parse(objects);
    Json::Value list(Json::arrayValue);
    list.append(e);
    return list;
}

}  // namespace

TEST_F(ObjectDetect_PeopleSummary, detectObjectMarksAndPictures) {
    struct Case {
        const char* objects;
        int detect;  // -1: none
    } cases[] = {
        {R"([{"ObjectType": "Human", "ObjectID": 5}])", 1},
        {R"([{"ObjectType": "HumanFace", "ObjectID": 6}])", 2},
        {R"([{"ObjectType": "HumanFace", "ObjectID": 6}, {"ObjectType": "Human", "ObjectID": 5}])",
         0},
        {R"([{"ObjectType": "Human", "ObjectID": 5}, {"ObjectType": "HumanFace", "ObjectID": 6}])",
         0},
    };
    CTrafficSumHelper h = helper();
    for (const Case& c : cases) {
        Json::Value out(Json::objectValue);
        ASSERT_TRUE(h.convertEventSummery(task(kPictures), 2, personEvents(c.objects), out));
        EXPECT_EQ(out["Data"]["DetectObject"].asInt(), c.detect) << c.objects;
        EXPECT_EQ(out["Action"].asString(), "Pulse");
        EXPECT_EQ(out["Index"].asUInt(), 2u);
    }
    // Two scene pictures of one person: one entry, the index moves to the later picture.
    Json::Value out(Json::objectValue);
    h.convertEventSummery(task(kPictures), 0,
                          personEvents(R"([{"ObjectType": "Human", "ObjectID": 5,
        "OriginalBoundingBox": [10, 20, 110, 220]}])"),
                          out);
    int scenes = 0;
    for (const Json::Value& image : out["Image"])
        scenes += image["Type"].asString() == "SceneImage";
    EXPECT_EQ(scenes, 1);
    EXPECT_EQ(out["Data"]["SceneImage"]["IndexInData"].asInt(), 3);
    EXPECT_EQ(out["Data"]["HumanImage"]["IndexInData"].asInt(), 1);
    EXPECT_EQ(out["Data"]["HumanImage"]["Width"].asInt(), 100);
    EXPECT_EQ(out["Data"]["HumanImage"]["Height"].asInt(), 200);

    // No pictures: a face gets no mark and no picture blocks.
    Json::Value bare(Json::objectValue);
    h.convertEventSummery(task("[]"), 0,
                          personEvents(R"([{"ObjectType": "HumanFace", "ObjectID": 6}])"), bare);
    EXPECT_FALSE(bare["Data"].isMember("DetectObject"));
    EXPECT_FALSE(bare["Data"].isMember("FaceImage"));
    EXPECT_EQ(bare["Image"].size(), 0u);
}

TEST_F(ObjectDetect_PeopleSummary, personAttributeMappings) {
    CTrafficSumHelper h = helper();
    Json::Value out(Json::objectValue);
    h.convertEventSummery(task("[]"), 0, personEvents(R"([
        {"ObjectType": "Human", "ObjectID": 5, "Age": 35, "AgeSeg": 28, "UpClothes": 10,
         "DownClothes": 7, "CapColor": [255, 69, 0, 0], "HasHat": 2, "Cap": 4, "ShoulderBag": 2,
         "Bag": 1},
        {"ObjectType": "HumanFace", "ObjectID": 6, "Age": 35, "FaceQuality": 0.9,
         "FaceClarity": 3}])"),
                          out);
    EXPECT_EQ(out["Data"]["CountInGroup"].asUInt(), 2u);  // the first event's objects
    const Json::Value& a = out["Data"]["HumanAttributes"];
    EXPECT_EQ(a["AgeSeg"].asInt(), 28);  // the source's segment replaces the computed 50
    EXPECT_EQ(a["CoatType"].asInt(), 4);
    EXPECT_EQ(a["TrousersType"].asInt(), 2);
    EXPECT_EQ(a["CapColor"].asString(), "Orange");
    EXPECT_EQ(a["Cap"].asInt(), 4);
    EXPECT_EQ(a["HasBag"].asInt(), 2);
    EXPECT_EQ(a["Bag"].asInt(), 2);  // the shoulder bag
    const Json::Value& f = out["Data"]["FaceAttributes"];
    EXPECT_EQ(f["AgeSeg"].asInt(), 50);
    EXPECT_EQ(f["FaceClarity"].asUInt(), 300u);
    EXPECT_EQ(f["FaceQuality"].asUInt(), 0u);  // read as unsigned, then times 100

    // The compliance details of several objects add up, in order.
    Json::Value details(Json::objectValue);
    h.convertEventSummery(task("[]"), 0, personEvents(R"([
        {"ObjectType": "Human", "CompliantDetails": [1, 2], "SerialUUID": "u1"},
        {"ObjectType": "Human", "CompliantDetails": [3], "SerialUUID": ""}])"),
                          details);
    EXPECT_EQ(details["Data"]["CompliantDetails"], parse("[1, 2, 3]"));
    EXPECT_EQ(details["Data"]["SerialUUID"].asString(), "u1") << "an empty one is passed over";

    // Along with the face: its own blocks and the posture.
    Json::Value along(Json::objectValue);
    h.convertEventSummery(
        task(kPictures), 0,
        personEvents(R"([{"ObjectType": "Human", "ObjectID": 5, "attrOptType": 4, "Age": 35}])"),
        along);
    EXPECT_EQ(along["Data"]["HumanPostureType"][0].asString(), "postureAlongWithFace");
    ASSERT_TRUE(along["Data"].isMember("AlongWithFaceHumanAttributes"));
    EXPECT_EQ(along["Data"]["AlongWithFaceHumanAttributes"]["AgeSeg"].asInt(), 50);  // computed
    Json::Value twice(Json::objectValue);
    h.convertEventSummery(task("[]"), 0, personEvents(R"([
        {"ObjectType": "Human", "ObjectID": 5, "attrOptType": 4},
        {"ObjectType": "Human", "ObjectID": 6, "attrOptType": 4}])"),
                          twice);
    EXPECT_EQ(twice["Data"]["HumanPostureType"],
              parse(R"(["postureAlongWithFace", "postureAlongWithFace"])"));  // one per person
    EXPECT_FALSE(along["Data"].isMember("HumanAttributes"));
    // Its pictures take the roles of its own blocks, where their indexes are.
    std::vector<std::string> roles;
    for (const Json::Value& image : along["Image"]) roles.push_back(image["Type"].asString());
    EXPECT_EQ(roles, (std::vector<std::string>{"AlongWithFaceHumanSceneImage",
                                               "AlongWithFaceHumanImage"}));
    EXPECT_EQ(along["Data"]["AlongWithFaceHumanSceneImage"]["IndexInData"].asInt(), 3);
    EXPECT_EQ(along["Data"]["AlongWithFaceHumanImage"]["IndexInData"].asInt(), 1);
    EXPECT_FALSE(along["Data"].isMember("SceneImage"));
}

// The clothes codes of a person and of a rider, each over every branch of its mapping.
TEST_F(ObjectDetect_PeopleSummary, clothesCodesOfPersonsAndRiders) {
    struct Up {
        int from, coatType;
    } ups[] = {{0, 0}, {2, 2}, {3, 0}, {6, 2}, {8, 0}, {9, 3}, {10, 4}};
    struct Down {
        int from, trousersType, riderDownClothes;
    } downs[] = {{2, 0, 0}, {3, 1, 3}, {4, 2, 4}, {5, 3, 5}, {7, 2, 4}, {8, 3, 5}, {9, 0, 0}};
    CTrafficSumHelper h = helper();
    for (const Up& u : ups) {
        Json::Value out(Json::objectValue);
        h.convertEventSummery(task("[]"), 0,
                              personEvents(("[{\"ObjectType\": \"Human\", \"UpClothes\": " +
                                            std::to_string(u.from) + "}]")
                                               .c_str()),
                              out);
        EXPECT_EQ(out["Data"]["HumanAttributes"]["CoatType"].asInt(), u.coatType) << u.from;
    }
    for (const Down& d : downs) {
        const std::string v = std::to_string(d.from);
        Json::Value person(Json::objectValue);
        h.convertEventSummery(
            task("[]"), 0,
            personEvents(("[{\"ObjectType\": \"Human\", \"DownClothes\": " + v + "}]").c_str()),
            person);
        EXPECT_EQ(person["Data"]["HumanAttributes"]["TrousersType"].asInt(), d.trousersType) << v;
        Json::Value rider(Json::objectValue);
        h.convertEventSummery(task("[]"), 0,
                              parse(("[{\"Code\": \"TrafficJunction\", \"Data\": {\"NonMotor\": "
                                     "[{\"ObjectType\": \"NonMotor\", \"DownClothes\": " +
                                     v + "}]}}]")
                                        .c_str()),
                              rider);
        EXPECT_EQ(rider["Data"]["NonMotor"]["RiderList"][0]["DownClothes"].asInt(),
                  d.riderDownClothes)
            << v;
    }
}

TEST_F(ObjectDetect_PeopleSummary, ridersOfANonMotorVehicle) {
    CTrafficSumHelper h = helper();
    Json::Value events = parse(R"([{"Code": "TrafficJunction", "Data": {"humanNum": 3,
        "NonMotorColor": [1, 2, 3, 0], "ObjectType": "NonMotor", "NonMotor": [
          {"ObjectType": "NonMotor", "ObjectID": 5, "DownClothes": 7, "UpClothes": 10,
           "Plate": {"ObjectID": 6}, "Helmet": 2, "Sex": "x"}]}},
        {"Code": "TrafficJunction", "Data": {"NonMotor": [
          {"ObjectType": "HumanFace", "ObjectID": 8, "Sex": "Woman", "Age": 35, "Eye": 2},
          {"ObjectType": "HumanFace", "ObjectID": 9, "Sex": "Man"}]}}])");
    Json::Value out(Json::objectValue);
    ASSERT_TRUE(h.convertEventSummery(task(kPictures), 0, events, out));
    const Json::Value& n = out["Data"]["NonMotor"];
    const Json::Value& riders = n["RiderList"];
    ASSERT_EQ(riders.size(), 3u) << riders.toStyledString();
    EXPECT_EQ(riders[0]["FaceAttributes"]["Sex"].asString(), "Female");  // the second event
    EXPECT_EQ(riders[1]["FaceAttributes"]["Sex"].asString(), "Male");
    // A rider's face carries the face attribute block too.
    EXPECT_EQ(riders[0]["FaceAttributes"]["AgeSeg"].asInt(), 50);
    EXPECT_EQ(riders[0]["FaceAttributes"]["Eye"].asInt(), 2);
    EXPECT_EQ(n["NumOfCycling"].asUInt(), 3u);
    EXPECT_EQ(n["Plate"]["PlateImage"]["IndexInData"].asInt(), 2);
    EXPECT_EQ(n["Image"]["IndexInData"].asInt(), 1);
    EXPECT_EQ(out["Data"]["CommInfo"]["SnapCategory"].asString(), "NonMotor");

    Json::Value single = parse(R"([{"Code": "NonMotorDetect", "Data": {"humanNum": 3, "NonMotor": [
          {"ObjectType": "NonMotor", "ObjectID": 5, "DownClothes": 7, "UpClothes": 10}]}}])");
    Json::Value one(Json::objectValue);
    ASSERT_TRUE(h.convertEventSummery(task(kPictures), 0, single, one));
    const Json::Value& list = one["Data"]["NonMotor"]["RiderList"];
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["DownClothes"].asInt(), 4);
    EXPECT_EQ(list[0]["UpClothes"].asInt(), 10);
    EXPECT_TRUE(list[1].isNull());
    EXPECT_TRUE(list[2].isNull());
    EXPECT_EQ(one["Data"]["Image"]["IndexInData"].asInt(), 0);

    // The upload switches drop the body picture block.
    Json::Value noBody(Json::objectValue);
    h.convertEventSummery(
        task(kPictures, R"({"nonMotorFace": true})", R"({"NonMotorBody": false})"), 0, single,
        noBody);
    EXPECT_FALSE(noBody["Data"]["NonMotor"].isMember("Image"));
    EXPECT_TRUE(noBody["Data"]["NonMotor"].isMember("SceneImage"));

    Json::Value other(Json::objectValue);
    EXPECT_FALSE(h.convertEventSummery(task("[]"), 0, parse(R"([{"Code": "Odd"}])"), other));
    EXPECT_TRUE(other.empty());
}

TEST_F(ObjectDetect_PeopleSummary, filtersByTheProductLists) {
    const char* definition = R"([
        {"HumanTrait": {"FaceFeatureList": ["Sex"], "HumanFeatureList": ["HasHat"]},
         "NonMotorDetect": {"FeatureList": ["Helmet"]}},
        {"SupportAttrExtract": false}])";
    CTrafficSumHelper h = helper(definition);
    const char* objects =
        R"([{"ObjectType": "Human", "ObjectID": 5, "Sex": 1, "HasHat": 2, "Cap": 1},
                              {"ObjectType": "HumanFace", "ObjectID": 6, "Sex": 1, "Mask": 2}])";
    Json::Value out(Json::objectValue);
    h.convertEventSummery(task("[]"), 0, personEvents(objects), out);
    EXPECT_TRUE(out["Data"]["HumanAttributes"].isMember("HasHat"));
    EXPECT_TRUE(out["Data"]["HumanAttributes"].isMember("Cap"));
    EXPECT_FALSE(out["Data"]["HumanAttributes"].isMember("Sex"));
    EXPECT_TRUE(out["Data"]["FaceAttributes"].isMember("Sex"));
    EXPECT_FALSE(out["Data"]["FaceAttributes"].isMember("Mask"));
    Json::Value stripped(Json::objectValue);
    h.convertEventSummery(task("[]"), 1, personEvents(objects), stripped);
    EXPECT_FALSE(stripped["Data"].isMember("HumanAttributes"));
    EXPECT_FALSE(stripped["Data"].isMember("FaceAttributes"));

    Json::Value riders =
        parse(R"([{"Code": "NonMotorDetect", "Data": {"Category": "Bike", "NonMotor": [
        {"ObjectType": "NonMotor", "ObjectID": 5, "Helmet": 2, "Sex": 1},
        {"ObjectType": "NonMotor", "ObjectID": 6, "Helmet": 2, "Sex": 1}]}}])");
    Json::Value n(Json::objectValue);
    h.convertEventSummery(task("[]"), 0, riders, n);
    const Json::Value& list = n["Data"]["NonMotor"]["RiderList"];
    EXPECT_TRUE(list[0].isMember("Helmet"));
    EXPECT_FALSE(list[0].isMember("Sex"));
    EXPECT_TRUE(list[1].isMember("Sex"));  // only the first rider is filtered
    EXPECT_FALSE(n["Data"]["NonMotor"].isMember("Category"));
}

// Every field of a person summary comes from its own source member.
TEST_F(ObjectDetect_PeopleSummary, personFieldsComeFromTheirSources) {
    CTrafficSumHelper h = helper();
    Json::Value events = parse(R"([{"Code": "HumanTrait", "Paramter": {"p": 1}, "Data": {
        "Name": "n", "Class": "c", "GroupID": 4, "UTC": 9, "UTCMS": 7, "Extension": {"e": 1},
        "Objects": [
          {"ObjectType": "Human", "ObjectID": 5, "StartSequence": 11, "EndSequence": 12,
           "ImageLightType": 1, "CompliantMode": 1, "AlarmCompliance": 2, "HasHat": 1, "Cap": 4,
           "BackBag": 3, "Umbrella": 2, "UpperBodyColor": [255, 0, 0, 0],
           "LowerBodyColor": [255, 255, 255, 0], "RainCoat": 1, "HoldBaby": 2, "Mask": 1,
           "HasVest": 2, "MaskColorRGB": [255, 0, 0, 0], "ShoesColorRGB": [255, 255, 255, 0],
           "CoatType": 7, "UpClothes": 10, "humanTripLineDirection": 3},
          {"ObjectType": "HumanFace", "ObjectID": 6, "Feature": 3, "ArgFS": 4,
           "OriginalBoundingBox": [10, 20, 40, 80]}]}}])");
    const char* pictures = R"([
        {"ObjectId": 5, "Flag": 0, "Channel": 0, "Sequence": 1, "UniqueSequence": 1},
        {"ObjectId": 5, "Flag": 1, "Channel": 0, "Sequence": 1, "UniqueSequence": 1},
        {"ObjectId": 6, "Flag": 2, "Channel": 0, "Sequence": 1, "UniqueSequence": 2},
        {"ObjectId": 6, "Flag": 0, "Channel": 0, "Sequence": 2, "UniqueSequence": 3}])";
    Json::Value out(Json::objectValue);
    ASSERT_TRUE(h.convertEventSummery(task(pictures), 0, events, out));
    EXPECT_EQ(out["Code"].asString(), "HumanTrait");
    EXPECT_EQ(out["Paramter"], parse(R"({"p": 1})"));
    const Json::Value& o = out["Data"];
    EXPECT_EQ(o["UTC"].asInt(), 9);
    EXPECT_EQ(o["Extension"], parse(R"({"e": 1})"));
    EXPECT_EQ(o["StartSequence"].asInt(), 11);
    EXPECT_EQ(o["EndSequence"].asInt(), 12);
    EXPECT_EQ(o["ImageLightType"].asInt(), 1);
    EXPECT_EQ(o["CompliantMode"].asInt(), 1);
    EXPECT_EQ(o["AlarmCompliance"].asInt(), 2);
    EXPECT_EQ(o["DirectionStatsResult"].asInt(), 3);
    const Json::Value& a = o["HumanAttributes"];
    EXPECT_EQ(a["HasHat"].asInt(), 1);
    EXPECT_FALSE(a.isMember("Cap")) << "a cap only with a hat of kind 2";
    EXPECT_EQ(a["BackBag"].asInt(), 3);
    EXPECT_EQ(a["HasUmbrella"].asInt(), 2);
    const std::string red = colorNameOf(parse("[255, 0, 0, 0]"));
    const std::string white = colorNameOf(parse("[255, 255, 255, 0]"));
    ASSERT_NE(red, white);
    EXPECT_EQ(a["CoatColor"].asString(), red);
    EXPECT_EQ(a["TrousersColor"].asString(), white);
    EXPECT_EQ(a["MaskColor"].asString(), red);
    EXPECT_EQ(a["ShoesColor"].asString(), white);
    EXPECT_EQ(a["RainCoat"].asInt(), 1);
    EXPECT_EQ(a["HoldBaby"].asInt(), 2);
    EXPECT_EQ(a["Mask"].asInt(), 1);
    EXPECT_EQ(a["HasVest"].asInt(), 2);
    EXPECT_EQ(a["CoatType"].asInt(), 7) << "the source's coat type stands over the mapped one";
    const Json::Value& f = o["FaceAttributes"];
    EXPECT_EQ(f["Feature"].asInt(), 3);
    EXPECT_EQ(f["Complexion"].asInt(), 4);
    EXPECT_EQ(o["FaceImage"]["IndexInData"].asInt(), 2);
    EXPECT_EQ(o["FaceSceneImage"]["IndexInData"].asInt(), 3);
    EXPECT_EQ(o["FaceImage"]["Width"].asInt(), 30);
    EXPECT_EQ(o["FaceImage"]["Height"].asInt(), 60);
    std::vector<std::string> roles;
    for (const Json::Value& image : out["Image"]) roles.push_back(image["Type"].asString());
    EXPECT_EQ(roles, (std::vector<std::string>{"SceneImage", "HumanImage", "FaceImage",
                                               "FaceSceneImage"}));

    // A face with no picture of its own keeps the default indexes.
    Json::Value lone(Json::objectValue);
    h.convertEventSummery(task(pictures), 0,
                          personEvents(R"([{"ObjectType": "HumanFace", "ObjectID": 9}])"), lone);
    EXPECT_EQ(lone["Data"]["FaceSceneImage"]["IndexInData"].asInt(), 0);
    EXPECT_EQ(lone["Data"]["FaceImage"]["IndexInData"].asInt(), 1);
    EXPECT_EQ(lone["Image"].size(), 0u);

    // What the task does not want gets no mark and no pictures.
    struct Unwanted {
        const char* objects;
        const char* wanted;
        const char* block;
    } unwanted[] = {
        {R"([{"ObjectType": "Human", "ObjectID": 5}])", R"({"humanFace": true})", "HumanImage"},
        {R"([{"ObjectType": "HumanFace", "ObjectID": 6}])", R"({"humanBody": true})", "FaceImage"},
    };
    for (const Unwanted& u : unwanted) {
        Json::Value none(Json::objectValue);
        h.convertEventSummery(task(pictures, u.wanted), 0, personEvents(u.objects), none);
        EXPECT_FALSE(none["Data"].isMember("DetectObject")) << u.objects;
        EXPECT_FALSE(none["Data"].isMember(u.block)) << u.objects;
        EXPECT_EQ(none["Image"].size(), 0u) << u.objects;
    }
}

// Every field of a non-motor summary and its riders comes from its own source member.
TEST_F(ObjectDetect_PeopleSummary, nonMotorFieldsComeFromTheirSources) {
    CTrafficSumHelper h = helper();
    Json::Value events = parse(R"([{"Code": "NonMotorDetect", "Paramter": {"p": 2}, "Data": {
        "Name": "n", "Class": "c", "ClassAlias": "ca", "GroupID": 4, "FrameSequence": 8,
        "ObjectID": 5, "ObjectType": "NonMotor", "RelativeID": 77, "SerialUUID": "",
        "noMotorTripLineDirection": 2, "humanTripLineDirection": 9,
        "NonMotorColor": [1, 2, 3, 0], "MainColor": [4, 5, 6, 0], "NumOfFace": 2,
        "humanNum": 2, "NonMotor": [
          {"ObjectType": "NonMotor", "ObjectID": 5, "RelativeID": 31, "CategoryConf": 90,
           "Age": 35, "AgeSeg": 28, "HasHat": 2, "Cap": 3, "Helmet": 1,
           "UpperBodyColor": [255, 0, 0, 0], "OriginalBoundingBox": [0, 0, 30, 50]},
          {"ObjectType": "HumanFace", "ObjectID": 6, "Emotion": 4, "Sex": "Male",
           "BoundingBox": [1, 2, 3, 4], "OriginalBoundingBox": [0, 0, 8, 9]}]}}])");
    const char* pictures = R"([
        {"ObjectId": 5, "Flag": 0, "Channel": 0, "Sequence": 1, "UniqueSequence": 1},
        {"ObjectId": 5, "Flag": 1, "Channel": 0, "Sequence": 1, "UniqueSequence": 1},
        {"ObjectId": 6, "Flag": 0, "Channel": 0, "Sequence": 1, "UniqueSequence": 2},
        {"ObjectId": 6, "Flag": 2, "Channel": 0, "Sequence": 1, "UniqueSequence": 2}])";
    Json::Value out(Json::objectValue);
    ASSERT_TRUE(h.convertEventSummery(task(pictures), 3, events, out));
    EXPECT_EQ(out["Code"].asString(), "TrafficJunction");
    EXPECT_EQ(out["Paramter"], parse(R"({"p": 2})"));
    const Json::Value& o = out["Data"];
    EXPECT_EQ(o["ClassAlias"].asString(), "ca");
    EXPECT_EQ(o["IndexInGroup"].asInt(), 1);
    EXPECT_EQ(o["FrameSequence"].asInt(), 8);
    const Json::Value& n = o["NonMotor"];
    EXPECT_EQ(n["RelativeID"].asInt(), 77);
    EXPECT_EQ(n["DirectionStatsResult"].asInt(), 2);
    EXPECT_FALSE(n.isMember("SerialUUID")) << "an empty one is passed over";
    EXPECT_EQ(n["Color"], parse("[1, 2, 3, 0]"));
    EXPECT_EQ(n["MainColor"], parse("[4, 5, 6, 0]"));
    EXPECT_EQ(n["NumOfFace"].asInt(), 2);
    EXPECT_FALSE(n.isMember("NumOfCycling")) << "the face count stands instead";
    EXPECT_EQ(n["RiderList"].size(), 2u);
    EXPECT_EQ(n["CategoryConf"].asInt(), 90);
    EXPECT_EQ(n["BoundingBox"], parse("[1, 2, 3, 4]")) << "the rider's face box";
    EXPECT_EQ(n["Image"]["IndexInData"].asInt(), 1);
    EXPECT_EQ(n["Image"]["Width"].asInt(), 30);
    EXPECT_EQ(n["Image"]["Height"].asInt(), 50);
    EXPECT_EQ(n["SceneImage"]["IndexInData"].asInt(), 0);
    EXPECT_EQ(n["FaceSceneImage"]["IndexInData"].asInt(), 2);
    const Json::Value& body = n["RiderList"][0];
    EXPECT_EQ(body["RelativeID"].asInt(), 31);
    EXPECT_EQ(body["AgeSeg"].asInt(), 28) << "the source's segment replaces the computed one";
    EXPECT_EQ(body["HasHat"].asInt(), 2);
    EXPECT_EQ(body["Cap"].asInt(), 3);
    EXPECT_EQ(body["Helmet"].asInt(), 1);
    EXPECT_EQ(body["UpperBodyColor"].asString(), colorNameOf(parse("[255, 0, 0, 0]")));
    EXPECT_EQ(body["OriginalBoundingBox"], parse("[0, 0, 30, 50]"));
    const Json::Value& face = n["RiderList"][1];
    EXPECT_TRUE(face["FeatureValid"].asBool());
    EXPECT_EQ(face["FaceAttributes"]["Emotion"].asInt(), 4);
    EXPECT_EQ(face["FaceAttributes"]["Sex"].asString(), "Male");
    EXPECT_EQ(face["FaceImage"]["IndexInData"].asInt(), 3);
    EXPECT_EQ(face["FaceImage"]["Width"].asInt(), 8);
    EXPECT_FALSE(n.isMember("FaceImage"));
    std::vector<std::string> roles;
    for (const Json::Value& image : out["Image"]) roles.push_back(image["Type"].asString());
    EXPECT_EQ(roles,
              (std::vector<std::string>{"SceneImage", "ImageInfo", "FaceSceneImage", "FaceImage"}));

    // A face vehicle carries no colours; a face the task does not want gets no pictures.
    Json::Value faceEvents = events;
    faceEvents[0]["Data"]["ObjectType"] = "HumanFace";
    Json::Value unwanted(Json::objectValue);
    h.convertEventSummery(task(pictures, R"({"humanBody": true})"), 0, faceEvents, unwanted);
    EXPECT_FALSE(unwanted["Data"]["NonMotor"].isMember("Color"));
    EXPECT_FALSE(unwanted["Data"]["NonMotor"].isMember("MainColor"));
    EXPECT_FALSE(unwanted["Data"]["NonMotor"]["RiderList"][1].isMember("FaceImage"));
    EXPECT_FALSE(unwanted["Data"]["NonMotor"].isMember("FaceSceneImage"));

    // No pictures: no vehicle picture index.
    Json::Value bare(Json::objectValue);
    h.convertEventSummery(task("[]"), 0, events, bare);
    EXPECT_FALSE(bare["Data"].isMember("Image"));

    // The upload switches, each dropping its own blocks.
    struct Upload {
        const char* upload;
        std::vector<const char*> gone, kept;
    } uploads[] = {
        {R"({"NonMotorSceneImage": false})", {"SceneImage", "FaceSceneImage"}, {"Image"}},
        {R"({"NonMotorFace": false})", {}, {"Image", "SceneImage", "FaceSceneImage"}},
        {R"({"NonMotorBody": true, "NonMotorFace": true, "NonMotorSceneImage": true})",
         {},
         {"Image", "SceneImage", "FaceSceneImage"}},
    };
    for (const Upload& u : uploads) {
        Json::Value up(Json::objectValue);
        h.convertEventSummery(task(pictures, R"({"nonMotorFace": true})", u.upload), 0, events, up);
        const Json::Value& un = up["Data"]["NonMotor"];
        for (const char* g : u.gone) EXPECT_FALSE(un.isMember(g)) << u.upload << " " << g;
        for (const char* k : u.kept) EXPECT_TRUE(un.isMember(k)) << u.upload << " " << k;
        EXPECT_EQ(un["RiderList"][1].isMember("FaceImage"),
                  std::string(u.upload).find("\"NonMotorFace\": false") == std::string::npos)
            << u.upload;
    }

    // A cycling count of 0 takes a positive face count of a later event.
    Json::Value counts = parse(R"([{"Code": "NonMotorDetect", "Data": {"humanNum": 0,
        "NonMotor": [{"ObjectType": "NonMotor", "Age": 35}]}},
        {"Code": "NonMotorDetect", "Data": {"NumOfFace": 2, "NonMotor": []}}])");
    Json::Value c(Json::objectValue);
    h.convertEventSummery(task("[]"), 0, counts, c);
    EXPECT_EQ(c["Data"]["NonMotor"]["NumOfCycling"].asInt(), 2);
    EXPECT_EQ(c["Data"]["NonMotor"]["RiderList"][0]["AgeSeg"].asInt(), 50);

    // A rider count from outside does not size the list without bound.
    Json::Value many = parse(R"([{"Code": "NonMotorDetect", "Data": {"humanNum": 4000000000,
        "NonMotor": [{"ObjectType": "NonMotor", "ObjectID": 5}]}}])");
    Json::Value m(Json::objectValue);
    h.convertEventSummery(task("[]"), 0, many, m);
    const Json::Value& manyRiders = m["Data"]["NonMotor"]["RiderList"];
    EXPECT_LE(manyRiders.size(), 64u);
    EXPECT_EQ(manyRiders[0]["ObjectID"].asInt(), 5);
    EXPECT_TRUE(manyRiders[1].isNull());

    // The plate picture of a rider's face goes to the vehicle's plate, not to the face.
    Json::Value plated = parse(R"([{"Code": "NonMotorDetect", "Data": {"NonMotor": [
        {"ObjectType": "HumanFace", "ObjectID": 6, "Plate": {"ObjectID": 12}}]}}])");
    Json::Value pl(Json::objectValue);
    h.convertEventSummery(task(R"([{"ObjectId": 6, "Flag": 2}, {"ObjectId": 12, "Flag": 1}])"), 0,
                          plated, pl);
    EXPECT_EQ(pl["Data"]["NonMotor"]["Plate"]["PlateImage"]["IndexInData"].asInt(), 1);
    EXPECT_EQ(pl["Data"]["NonMotor"]["RiderList"][0]["FaceImage"]["IndexInData"].asInt(), 0);
}

// Each attribute goes with its own feature name: kept when the channel's list names it, removed
// when it does not or when the channel extracts no attributes; other members always stay.
TEST_F(ObjectDetect_PeopleSummary, eachAttributeGoesWithItsFeature) {
    const char* definition = R"([
        {"HumanTrait": {"FaceFeatureList": ["None"], "HumanFeatureList": ["None"]},
         "NonMotorDetect": {"FeatureList": ["None"]}},
        {"HumanTrait": {"FaceFeatureList": ["Sex", "Age", "AgeSeg", "Emotion", "Glasses", "ArgFS",
            "Eye", "Mouth", "Mask", "Beard", "Attractive"],
          "HumanFeatureList": ["Call", "Sex", "Age", "AgeSeg", "HasHat", "HasBag", "CarrierBag",
            "Umbrella", "CoatColor", "TrousersColor", "CoatType", "TrousersType"]},
         "NonMotorDetect": {"FeatureList": ["Helmet", "Category", "NumOfCycling", "NonMotorColor",
            "Sex", "Age", "Hat", "Bag", "CarrierBag", "Umbrella", "UpperBodyColor",
            "LowerBodyColor", "UpClothes", "DownClothes"]}},
        {"SupportAttrExtract": false, "NonMotorDetect": {}}])";
    CTrafficSumHelper h = helper(definition);
    const char* person = R"([
        {"ObjectType": "Human", "ObjectID": 5, "Sex": 1, "Age": 30, "HasHat": 2, "Cap": 1,
         "Bag": 2, "CarrierBag": 1, "Umbrella": 1, "UpperPattern": 2, "UpClothes": 1,
         "DownClothes": 3, "BackBag": 1},
        {"ObjectType": "HumanFace", "ObjectID": 6, "Sex": 1, "Age": 30, "Feature": 2, "Glass": 1,
         "ArgFS": 1, "Eye": 1, "Mouth": 1, "Mask": 1, "Beard": 1, "Attractive": 1},
        {"ObjectType": "Human", "ObjectID": 7, "attrOptType": 4, "Sex": 1}])";
    const char* vehicle = R"([{"Code": "NonMotorDetect", "Data": {"Category": "Bike",
        "ObjectID": 2, "humanNum": 2, "NonMotorColor": [1, 2, 3, 0], "MainColor": [1, 2, 3, 0],
        "NonMotor": [
        {"ObjectType": "NonMotor", "ObjectID": 5, "Helmet": 2, "Sex": 1, "Age": 3, "HasHat": 1,
         "Bag": 1, "CarrierBag": 1, "Umbrella": 1, "UpClothes": 1, "DownClothes": 3, "Call": 1},
        {"ObjectType": "NonMotor", "ObjectID": 6, "Helmet": 2, "Sex": 1}]}}])";
    struct Row {
        const char* block;  // "F", "H", "N" or "R" (the first rider)
        const char* member;
    } filtered[] = {
        {"F", "Sex"},
        {"F", "Age"},
        {"F", "AgeSeg"},
        {"F", "Feature"},
        {"F", "Glass"},
        {"F", "Complexion"},
        {"F", "Eye"},
        {"F", "Mouth"},
        {"F", "Mask"},
        {"F", "Beard"},
        {"F", "Attractive"},
        {"H", "Sex"},
        {"H", "Age"},
        {"H", "AgeSeg"},
        {"H", "HasHat"},
        {"H", "Cap"},
        {"H", "HasBag"},
        {"H", "Bag"},
        {"H", "CarrierBag"},
        {"H", "HasUmbrella"},
        {"H", "CoatColor"},
        {"H", "TrousersColor"},
        {"H", "CoatType"},
        {"H", "UpperPattern"},
        {"H", "TrousersType"},
        {"N", "Category"},
        {"N", "NumOfCycling"},
        {"N", "Color"},
        {"N", "MainColor"},
        {"R", "Helmet"},
        {"R", "Sex"},
        {"R", "Age"},
        {"R", "HasHat"},
        {"R", "Bag"},
        {"R", "CarrierBag"},
        {"R", "Umbrella"},
        {"R", "UpperBodyColor"},
        {"R", "LowerBodyColor"},
        {"R", "UpClothes"},
        {"R", "DownClothes"},
    };
    const Row untouched[] = {{"F", "ObjectID"}, {"H", "BackBag"}, {"H", "ObjectID"},
                             {"N", "ObjectID"}, {"R", "Call"},    {"R", "ObjectID"}};
    auto block = [](const Json::Value& out, const char* which) -> const Json::Value& {
        const Json::Value& o = out["Data"];
        switch (which[0]) {
            case 'F':
                return o["FaceAttributes"];
            case 'H':
                return o["HumanAttributes"];
            case 'N':
                return o["NonMotor"];
            default:
                return o["NonMotor"]["RiderList"][0];
        }
    };
    for (unsigned channel = 0; channel < 3; ++channel) {
        Json::Value p(Json::objectValue), v(Json::objectValue);
        h.convertEventSummery(task("[]"), channel, personEvents(person), p);
        h.convertEventSummery(task("[]"), channel, parse(vehicle), v);
        for (const Row& r : filtered) {
            const Json::Value& b = block(r.block[0] == 'F' || r.block[0] == 'H' ? p : v, r.block);
            if (channel == 2 && (r.block[0] == 'F' || r.block[0] == 'H')) {
                EXPECT_TRUE(b.isNull()) << "the whole block goes: " << r.block;
                continue;
            }
            ASSERT_TRUE(b.isObject()) << channel << " " << r.block;
            EXPECT_EQ(b.isMember(r.member), channel == 1)
                << "channel " << channel << " " << r.block << "." << r.member;
        }
        for (const Row& r : untouched) {
            if (channel == 2 && (r.block[0] == 'F' || r.block[0] == 'H')) continue;
            const Json::Value& b = block(r.block[0] == 'F' || r.block[0] == 'H' ? p : v, r.block);
            EXPECT_TRUE(b.isMember(r.member)) << channel << " " << r.block << "." << r.member;
        }
        EXPECT_TRUE(p["Data"]["AlongWithFaceHumanAttributes"].isMember("Sex")) << channel;
        EXPECT_TRUE(v["Data"]["NonMotor"]["RiderList"][1].isMember("Sex")) << channel;
    }
}

// What later events of one non-motor summary change: the rider slots past a shorter list are
// emptied again, a positive face count of one stands for an empty cycling count, a negative rider
// count reads 0; a rider without clothes codes reads 0 for both; a vehicle without a plate gets
// no plate block, even from a picture of object 0.
TEST_F(ObjectDetect_PeopleSummary, nonMotorCountsAndSlotsAcrossEvents) {
    CTrafficSumHelper h = helper();
    Json::Value events = parse(R"([{"Code": "NonMotorDetect", "Data": {"humanNum": 0, "NonMotor": [
          {"ObjectType": "NonMotor", "ObjectID": 5}, {"ObjectType": "NonMotor", "ObjectID": 6}]}},
        {"Code": "NonMotorDetect", "Data": {"NumOfFace": 1, "NonMotor": []}},
        {"Code": "NonMotorDetect", "Data": {"humanNum": 2, "NonMotor": [
          {"ObjectType": "NonMotor", "ObjectID": 7}]}}])");
    Json::Value out(Json::objectValue);
    ASSERT_TRUE(h.convertEventSummery(task(R"([{"ObjectId": 0, "Flag": 1}])"), 0, events, out));
    const Json::Value& n = out["Data"]["NonMotor"];
    const Json::Value& riders = n["RiderList"];
    ASSERT_EQ(riders.size(), 2u) << riders.toStyledString();
    EXPECT_EQ(riders[0]["ObjectID"].asInt(), 7);
    EXPECT_TRUE(riders[1].isNull()) << "the earlier event's second rider is overwritten";
    EXPECT_EQ(riders[0]["UpClothes"].asInt(), 0);
    EXPECT_TRUE(riders[0]["UpClothes"].isIntegral());
    EXPECT_EQ(riders[0]["DownClothes"].asInt(), 0);
    EXPECT_TRUE(riders[0]["DownClothes"].isIntegral());
    EXPECT_EQ(n["NumOfCycling"].asInt(), 2) << "the last event's rider count";
    EXPECT_FALSE(n.isMember("Plate")) << n.toStyledString();

    struct Count {
        const char* events;
        int cycling;
    } counts[] = {
        {R"([{"Code": "NonMotorDetect", "Data": {"humanNum": 0, "NonMotor": [
            {"ObjectType": "NonMotor", "ObjectID": 5}]}},
            {"Code": "NonMotorDetect", "Data": {"NumOfFace": 1}}])",
         1},
        {R"([{"Code": "NonMotorDetect", "Data": {"humanNum": -1, "NonMotor": [
            {"ObjectType": "NonMotor", "ObjectID": 5}]}}])",
         0},
    };
    for (const Count& c : counts) {
        Json::Value o(Json::objectValue);
        h.convertEventSummery(task("[]"), 0, parse(c.events), o);
        const Json::Value& cycling = o["Data"]["NonMotor"]["NumOfCycling"];
        ASSERT_TRUE(cycling.isIntegral()) << c.events;
        EXPECT_EQ(cycling.asInt64(), c.cycling) << c.events;
        EXPECT_EQ(o["Data"]["NonMotor"]["RiderList"].size(), 1u) << c.events;
    }
}

// A crossing's non-motor summary: its count is the first event's vehicles, its plate the rider's
// plate, a body rider is valid with colour names, a face rider's complexion its own member, and
// only a non-motor detection puts the vehicle picture index; a person without clothes codes reads
// coat and trousers type 0.
TEST_F(ObjectDetect_PeopleSummary, crossingRidersAndPersonDefaults) {
    CTrafficSumHelper h = helper();
    Json::Value events = parse(R"([{"Code": "TrafficJunction", "Data": {"NonMotor": [
          {"ObjectType": "NonMotor", "ObjectID": 5, "Plate": {"ObjectID": 12, "Text": "A1"},
           "LowerBodyColor": [255, 255, 255, 0]},
          {"ObjectType": "HumanFace", "ObjectID": 6, "Complexion": 3, "ArgFS": 9}]}}])");
    Json::Value out(Json::objectValue);
    ASSERT_TRUE(h.convertEventSummery(task(kPictures), 0, events, out));
    const Json::Value& o = out["Data"];
    EXPECT_EQ(o["CountInGroup"].asUInt(), 2u);
    EXPECT_FALSE(o.isMember("Image")) << "only a non-motor detection sets it";
    const Json::Value& n = o["NonMotor"];
    EXPECT_EQ(n["Plate"]["Text"].asString(), "A1");
    const Json::Value& body = n["RiderList"][0];
    EXPECT_TRUE(body["FeatureValid"].asBool());
    EXPECT_EQ(body["LowerBodyColor"].asString(), colorNameOf(parse("[255, 255, 255, 0]")));
    EXPECT_EQ(n["RiderList"][1]["FaceAttributes"]["Complexion"].asInt(), 3);

    Json::Value person(Json::objectValue);
    h.convertEventSummery(task(kPictures), 0, personEvents(R"([{"ObjectType": "Human"}])"), person);
    EXPECT_FALSE(person["Data"].isMember("SceneImage")) << "no picture is of this person";
    EXPECT_EQ(person["Image"].size(), 0u);
    const Json::Value& a = person["Data"]["HumanAttributes"];
    for (const char* k : {"CoatType", "TrousersType"}) {
        EXPECT_TRUE(a[k].isIntegral()) << k;
        EXPECT_EQ(a[k].asInt(), 0) << k;
    }
}
