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
