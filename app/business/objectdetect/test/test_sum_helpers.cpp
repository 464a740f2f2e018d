// The small operations of the traffic summary helper: car index tables and attribute helpers.
#include <gtest/gtest.h>

#include "app/business/objectdetect/TrafficSumHelper.h"
#include "app/business/objectdetect/test/ObjectDetectTestEnv.h"
#include "app/config/JsonAccess.h"
#include "shared/base/test/Capture.h"

using namespace Zorvan::Intelli;

namespace {

Json::Value parse(const char* text) {
    Json::Value v;
    jsonParse(text, v, nullptr);
    return v;
}

class ObjectDetect_SumHelpers : public ::testing::Test {};

}  // namespace

TEST_F(ObjectDetect_SumHelpers, carIndexTablesKeepTheFirstValue) {
    CTrafficSumHelper helper(Json::Value(), "/nonexistent/carIndexInfo.txt");
    uint32_t index = 77;
    EXPECT_FALSE(helper.getVehicleTypeIndex("123", index));
    std::string log = kv::test::captured([&] {
        helper.addVehicleTypeInfo("123", "7");
        helper.addVehicleTypeInfo("123", "9");
        helper.addVehicleSignInfo("123", "");
    });
    EXPECT_NE(log.find("addVehicleTypeInfo , vehicle type is [7] ,info:9"), std::string::npos)
        << log;
    EXPECT_NE(log.find("addVehicleSignInfo , vehicle sign is [0] ,info:"), std::string::npos)
        << log;
    ASSERT_TRUE(helper.getVehicleTypeIndex("123", index));
    EXPECT_EQ(index, 7u);
    EXPECT_FALSE(helper.getVehicleSignIndex("123", index));
    helper.addVehicleSignInfo("123", "4");
    ASSERT_TRUE(helper.getVehicleSignIndex("123", index));
    EXPECT_EQ(index, 4u);
    helper.addVehicleTypeInfo("no digits", "abc");
    ASSERT_TRUE(helper.getVehicleTypeIndex("no digits", index));
    EXPECT_EQ(index, 0u);
    helper.addVehicleTypeInfo("negative", " -1");
    ASSERT_TRUE(helper.getVehicleTypeIndex("negative", index));
    EXPECT_EQ(index, 4294967295u);
}

TEST_F(ObjectDetect_SumHelpers, attributesConvertAsTheSummariesNeed) {
    struct {
        const char* source;
        unsigned hasBag;
        int bag;  // -1: not written
    } bags[] = {{R"({"Bag": 1, "CarrierBag": 2})", 2, 1},
                {R"({"Bag": 2, "MessengerBag": 2})", 2, 3},
                {R"({"ShoulderBag": 1})", 1, -1},
                // The first bag member of 2 names the bag: "Bag", "CarrierBag", "ShoulderBag",
                // then "MessengerBag".
                {R"({"Bag": 2, "CarrierBag": 2})", 2, 3},
                {R"({"CarrierBag": 2, "ShoulderBag": 2})", 2, 1},
                {R"({"ShoulderBag": 2, "MessengerBag": 2})", 2, 2},
                {R"({"MessengerBag": 2, "Bag": 1})", 2, 5},
                {"{}", 0, -1}};
    for (const auto& b : bags) {
        Json::Value to(Json::objectValue);
        CTrafficSumHelper::convertBagInfo(parse(b.source), to);
        EXPECT_EQ(to["HasBag"].asUInt(), b.hasBag) << b.source;
        EXPECT_EQ(to.isMember("Bag"), b.bag >= 0) << b.source;
        if (b.bag >= 0) {
            EXPECT_EQ(to["Bag"].asInt(), b.bag) << b.source;
        }
        EXPECT_TRUE(to.isMember("MessengerBag"));
    }
    const int ages[][2] = {{6, 2},   {7, 10},  {28, 28}, {29, 50},
                           {59, 50}, {60, 60}, {0, 0},   {-3, 0}};
    for (const auto& a : ages) EXPECT_EQ(CTrafficSumHelper::getAgeSeg(a[0]), a[1]) << a[0];

    Json::Value face(Json::objectValue);
    CTrafficSumHelper::convertFaceAttributes(face, parse(R"({"Age": 35, "FaceQuality": 87})"));
    EXPECT_EQ(face["AgeSeg"].asInt(), 50);
    EXPECT_EQ(face["FaceQuality"].asUInt(), 8700u);
    EXPECT_TRUE(face.isMember("Eye") && face["Eye"].isNull());
    EXPECT_FALSE(face.isMember("Strabismus"));
    Json::Value own(Json::objectValue);
    CTrafficSumHelper::convertFaceAttributes(
        own, parse(R"({"Age": 35, "AgeSeg": 4, "Strabismus": null})"));
    EXPECT_EQ(own["AgeSeg"].asInt(), 4);
    EXPECT_TRUE(own.isMember("Strabismus"));
    // Each listed member the source has reaches the face; the three scores are hundredths.
    const char* const present[] = {"Strabismus",          "Angle",
                                   "FaceDetectConf",      "AngleStatus",
                                   "OriginalHeight",      "OriginalWidth",
                                   "LeftEyeCoverConf",    "LeftCheekCoverConf",
                                   "MouthCoverConf",      "RightEyeCoverConf",
                                   "RightCheekCoverConf", "ChinCoverConf",
                                   "IsCompleteFace",      "SaturationScore",
                                   "IlluminationScore",   "BrowCoverConf",
                                   "NoseCoverConf"};
    Json::Value full = parse(R"({"FaceQuality": 1, "FaceAlignScore": 2, "FaceClarity": 3})");
    int value = 10;
    for (const char* name : present) full[name] = value++;
    Json::Value all(Json::objectValue);
    CTrafficSumHelper::convertFaceAttributes(all, full);
    for (const char* name : present) EXPECT_EQ(all[name], full[name]) << name;
    EXPECT_EQ(all["FaceQuality"].asUInt(), 100u);
    EXPECT_EQ(all["FaceAlignScore"].asUInt(), 200u);
    EXPECT_EQ(all["FaceClarity"].asUInt(), 300u);
    for (const char* name : {"Age", "ArgResv2", "Eye", "Mouth", "Mask", "Glass", "Beard",
                             "Attractive", "BoundingBox", "OriginalBoundingBox"})
        EXPECT_TRUE(all.isMember(name) && all[name].isNull()) << name;

    struct {
        const char* plate;
        bool valid;
    } plates[] = {{R"({"BoundingBox": [0, 0, 0, 0], "Text": "A1"})", false},
                  // Only the first four numbers are the box.
                  {R"({"BoundingBox": [0, 0, 0, 0, 7], "Text": "A1"})", false},
                  {R"({"BoundingBox": [0, 5], "Text": "A1"})", true},
                  {R"({"BoundingBox": [10, 20, 30, 40], "Text": ""})", false},
                  {R"({"BoundingBox": {"x": 1}, "Text": "A1"})", false},
                  {R"({"BoundingBox": [10, 20, 30, 40]})", false},
                  {R"({"BoundingBox": [10, 20, 30, 40], "Text": null})", false},
                  {R"({"BoundingBox": [], "Text": "A1"})", false},
                  {R"({"BoundingBox": null, "Text": "A1"})", false},
                  // A text of another kind reads as the library's text of it.
                  {R"({"BoundingBox": [1], "Text": 0})", true},
                  {R"({"BoundingBox": [1], "Text": false})", true},
                  {R"({"BoundingBox": [1], "Text": ["A1"]})", false}};
    for (const auto& p : plates)
        EXPECT_EQ(CTrafficSumHelper::hasValidPlate(parse(p.plate)), p.valid) << p.plate;
    // Only the first count names are copied; none for a count of 0 or below.
    const char* const names[] = {"a", "b"};
    for (int count : {-1, 0, 1, 2}) {
        Json::Value to = parse(R"({"b": 9})");
        CTrafficSumHelper::copyPresentMembers(to, parse(R"({"a": 1, "b": 2})"), names, count);
        EXPECT_EQ(to.isMember("a"), count >= 1) << count;
        EXPECT_EQ(to["b"].asInt(), count >= 2 ? 2 : 9) << count;
    }
    EXPECT_TRUE(CTrafficSumHelper::hasNonNullMember(parse(R"({"a": 0})"), "a"));
    EXPECT_FALSE(CTrafficSumHelper::hasNonNullMember(parse(R"({"a": null})"), "a"));
}
