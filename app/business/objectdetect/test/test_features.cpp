// Feature vectors of object-detection snapshots: what a rule asks for, encryption by rule and
// request, the redundant blob that the white-box unit opens again, and the rider's blob order.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/anls/VideoAnalysePacket.h"
#include "app/business/face/SnapFeatureStore.h"
#include "app/business/objectdetect/ObjectDetectSnap.h"
#include "app/business/objectdetect/ObjectFeatures.h"
#include "app/business/objectdetect/test/ObjectDetectTestEnv.h"
#include "app/config/WhiteBoxEncz.h"
#include "app/framework/IntelliScene.h"
#include "app/rules/ObjectDetectRule.h"
#include "shared/base/test/Capture.h"

using namespace Zorvan::Intelli;
using odtest::parse;

namespace {

class ObjectDetect_Features : public odtest::ObjectDetectTest {
protected:
    void SetUp() override {
        ObjectDetectTest::SetUp();
        setProductDefinition(R"({"ObjectDetect": [
            {"HumanTrait": {"SupportCtrlFeatureExtract": [{"Other": 1}, {"SupportEncrypt": true}]},
             "NonMotorDetect": {"SupportCtrlFeatureExtract": [{"SupportEncrypt": true}]},
             "VehicleDetect": {"SupportCtrlFeatureExtract": [{"SupportEncrypt": true}]}},
            {}, {"HumanTrait": {"SupportCtrlFeatureExtract": [{"SupportEncrypt": false}]}}]})");
        human.updateConfig(parse(R"({"Id": 1, "Type": "HumanTrait",
            "Config": {"FeatureExtractEnable": true, "FaceFeatureExtractEnable": false}})"));
        rider.updateConfig(parse(R"({"Id": 2, "Type": "NonMotorDetect",
            "Config": {"FeatureExtractEnable": true, "HumanBodyFeatureExtractEnable": true}})"));
        vehicle.updateConfig(parse(R"({"Id": 3, "Type": "VehicleDetect",
            "Config": {"FeatureExtractEnable": true}})"));
        scene.m_rules[1] = &human;
        scene.m_rules[2] = &rider;
        scene.m_rules[3] = &vehicle;
        rule.reset(new CObjectDetectSnap("ObjectDetect"));
        rule->setSceneCallback(static_cast<IConfigData*>(&scene), ISnapRule::SceneProc());
    }
    void TearDown() override {
        scene.m_rules.clear();
        rule.reset();
        ObjectDetectTest::TearDown();
    }

    // A task of the rule holding the event, opened by the object.
    SnapTaskPtr taskWith(const Json::Value& event, unsigned objectId, int channel = 0) {
        auto task =
            std::make_shared<CSnapTask>(SnapContext(channel, 0, "ObjectDetect"), rule.get());
        int index = 0;
        task->addFrame(std::make_shared<Json::Value>(event), task->getSnapContext(), index);
        task->getContainerValue("relativeId")[0]["ObjectID"] = objectId;
        task->getContainerValue("relativeId")[0]["RelativeID"] = 0;
        return task;
    }

    CHumanTraitRule human;
    CNonMotorDetectRule rider;
    CVehicleDetectRule vehicle;
    IConfigData scene;
    std::unique_ptr<CObjectDetectSnap> rule;
};

struct Objects {
    std::vector<VideoAnalyseObject> list;
    std::vector<std::unique_ptr<VideoAnalyseAttr>> attrs;
    VideoAnalysePacket packet;
    VideoAnalyseAttr* add(uint32_t id, uint8_t kind, const std::vector<float>* vector) {
        VideoAnalyseObject o;
        std::memset(&o, 0, sizeof o);
        o.id = id;
        o.kind = kind;
        attrs.emplace_back(new VideoAnalyseAttr());
        std::memset(attrs.back().get(), 0, sizeof(VideoAnalyseAttr));
        o.attr = attrs.back().get();
        if (vector != nullptr) {
            o.extraData = const_cast<float*>(vector->data());
            o.extraLen = static_cast<uint32_t>(vector->size() * sizeof(float));
        }
        list.push_back(o);
        return attrs.back().get();
    }
    const VideoAnalysePacket* get() {
        std::memset(&packet, 0, sizeof packet);
        packet.objectNum = static_cast<uint32_t>(list.size());
        packet.objects = list.data();
        return &packet;
    }
};

template <class T>
void put(VideoAnalyseAttr* attr, size_t offset, T value) {
    std::memcpy(attr->bytes + offset, &value, sizeof value);
}

std::vector<float> opened(const uint8_t* blob, size_t length) {
    JpegInfoEncFeature header;
    std::memcpy(&header, blob, sizeof header);
    std::vector<uint8_t> plain;
    EXPECT_TRUE(CWhiteBoxEncz::decrypt(blob + sizeof header, length - sizeof header, header.iv,
                                       header.key, plain));
    std::vector<float> out(plain.size() / sizeof(float));
    std::memcpy(out.data(), plain.data(), out.size() * sizeof(float));
    return out;
}

}  // namespace

TEST_F(ObjectDetect_Features, whatTheRulesAskFor) {
    struct Case {
        int type, ruleId;
        bool wanted, body;
    } cases[] = {{1, 1, true, false}, {6, 1, false, false}, {2, 1, false, false},
                 {17, 2, true, true}, {6, 2, false, false}, {1, 9, false, false},
                 {2, 3, true, false}, {1, 3, false, false}};
    for (const Case& c : cases) {
        bool body = true;
        EXPECT_EQ(rule->isFeatureVecEnable(c.type, c.ruleId, body), c.wanted) << c.type << c.ruleId;
        EXPECT_EQ(body, c.body) << c.type << c.ruleId;
    }
}

TEST_F(ObjectDetect_Features, encryptedExactlyWhenRequested) {
    const std::vector<float> vector = {0.25f, -1.5f, 3.0f, 8.0f, 0.125f};
    // Asked for, asked not to, not said.
    for (const char* asked : {"true", "false", ""}) {
        const bool requested = std::string(asked) == "true";
        SCOPED_TRACE(asked);
        Objects objects;
        objects.add(5, 1, &vector);
        Json::Value event = parse(R"({"Code": "HumanTrait", "Data": {"RuleId": 1,
            "Objects": [{"ObjectID": 5, "ObjectType": "Human", "attrOptType": 0}]}})");
        if (asked[0] != '\0') event["FeatureEncEnable"] = parse(asked);
        SnapTaskPtr task = taskWith(event, 5);
        Json::Value element = parse(R"({"NormalInfo": [{"Flag": 0}]})");
        SnapDataItems items;
        ASSERT_TRUE(rule->fillRedundantInfo(task, items, element, objects.get()));
        ASSERT_EQ(items.size(), 1u);
        const Json::Value& redundant = element["NormalInfo"][0]["RedundantInfo"];
        EXPECT_EQ(redundant["encEnable"].asBool(), requested);
        EXPECT_EQ(redundant["objectType"].asString(), "Human");
        EXPECT_EQ(redundant["vectorIndex"].asInt(), 0);
        JpegInfoEncFeature header;
        std::memcpy(&header, items[0].data(), sizeof header);
        EXPECT_EQ(header.magic, 0x7604feffu);
        EXPECT_EQ(std::memcmp(header.format, "ENCODEFV", 8), 0);
        const uint8_t* payload = items[0].data() + sizeof header;
        const size_t payloadLength = items[0].len() - sizeof header;
        if (requested) {
            EXPECT_EQ(opened(items[0].data(), items[0].len()), vector);
        } else {
            // Kept clear: the receiver reads the vector as it is.
            ASSERT_EQ(payloadLength, vector.size() * sizeof(float));
            EXPECT_EQ(std::memcmp(payload, vector.data(), payloadLength), 0);
        }
    }
}

TEST_F(ObjectDetect_Features, aFaceBlockTakesItsTagFromTheFaceExtension) {
    human.updateConfig(parse(R"({"Id": 1, "Type": "HumanTrait",
        "Config": {"FeatureExtractEnable": false, "FaceFeatureExtractEnable": true}})"));
    const std::vector<float> vector = {0.5f, 1.5f};
    Objects objects;
    VideoAnalyseAttr* attr = objects.add(9, 6, &vector);
    attr->bytes[0] = 3;  // the glasses code, no text
    std::memcpy(attr->bytes + ANLS_ATTR_FACE_FEATURE_VERSION, "FaceModel-7.2.9", 15);
    Json::Value event =
        parse(R"({"Code": "HumanTrait", "FeatureEncEnable": true, "Data": {"RuleId": 1,
        "Objects": [{"ObjectID": 9, "ObjectType": "HumanFace", "attrOptType": 0}]}})");
    SnapTaskPtr task = taskWith(event, 9);
    Json::Value element = parse(R"({"NormalInfo": [{"Flag": 0}]})");
    SnapDataItems items;
    ASSERT_TRUE(rule->fillRedundantInfo(task, items, element, objects.get()));
    ASSERT_EQ(items.size(), 1u);
    JpegInfoEncFeature header;
    std::memcpy(&header, items[0].data(), sizeof header);
    EXPECT_EQ(std::string(header.tag, sizeof header.tag), "FaceModel-7.2");
    EXPECT_EQ(opened(items[0].data(), items[0].len()), vector);
}

TEST_F(ObjectDetect_Features, riderBlobFollowsItsVehicle) {
    const std::vector<float> vehicle = {1, 2, 3, 4};
    const std::vector<float> body = {9, 8, 7};
    Objects objects;
    VideoAnalyseAttr* attr = objects.add(7, 17, nullptr);
    put(attr, nonMotorVectorOffset, static_cast<const void*>(vehicle.data()));
    put(attr, nonMotorVectorLengthOffset, static_cast<uint16_t>(vehicle.size() * sizeof(float)));
    put(attr, riderVectorOffset, static_cast<const void*>(body.data()));
    put(attr, riderVectorLengthOffset, static_cast<uint16_t>(body.size() * sizeof(float)));
    static const char tag[] = "riderTag12345";
    put(attr, riderTagOffset, static_cast<const char*>(tag));
    Json::Value event = parse(R"({"Code": "TrafficJunction", "FeatureEncEnable": true,
        "Data": {"RuleId": 2, "NonMotor": [{"ObjectID": 7, "ObjectType": "NonMotor"}]}})");
    SnapTaskPtr task = taskWith(event, 7);
    Json::Value element = parse(R"({"NormalInfo": [{"Flag": 0}]})");
    SnapDataItems items;
    ASSERT_TRUE(rule->fillRedundantInfo(task, items, element, objects.get()));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(element["NormalInfo"][0]["RedundantInfo"]["objectType"].asString(),
              "HumanOnNonMotor");
    // The vehicle's header and vector, then the rider's.
    const uint8_t* blob = items[0].data();
    // The rider's record starts at the second record magic.
    const uint32_t magic = SnapFeatureStore::recordMagic;
    size_t first = 0;
    for (size_t at = sizeof(JpegInfoEncFeature); at + 4 <= items[0].len() && first == 0; ++at)
        if (std::memcmp(blob + at, &magic, 4) == 0) first = at;
    ASSERT_GT(first, sizeof(JpegInfoEncFeature));
    EXPECT_EQ(opened(blob, first), vehicle);
    JpegInfoEncFeature riderHeader;
    std::memcpy(&riderHeader, blob + first, sizeof riderHeader);
    EXPECT_EQ(riderHeader.rider, 1);
    EXPECT_EQ(std::string(riderHeader.tag, 13), "riderTag12345");
    EXPECT_EQ(opened(blob + first, items[0].len() - first), body);
}

// Where the product gives the rule no say over encryption (channel 1), only a person's or
// non-motor vehicle's feature list is filed, always encrypted: an entry without a vector is
// passed over and said, and the main vector is not taken.
TEST_F(ObjectDetect_Features, withoutRuleControlTheFeatureListIsAlwaysEncrypted) {
    const std::vector<float> vector = {2.5f, -0.5f, 4.0f};
    static const char tag[] = "ListModel-1.0";
    const uint32_t length = static_cast<uint32_t>(vector.size() * sizeof(float));
    const FeatureListEntry entries[2] = {{tag, nullptr, length, 0},
                                         {tag, vector.data(), length, 0}};
    // Channel 1 has no rule control, channel 2 turns it off; on channel 0 it is on, and the list
    // is passed over: the main vector goes as it is.
    for (int channel : {1, 2, 0})
        for (uint8_t count : {2, 0}) {
            SCOPED_TRACE("channel " + std::to_string(channel) + " count " + std::to_string(count));
            Objects objects;
            VideoAnalyseAttr* attr = objects.add(5, 1, &vector);
            put(attr, personListCountOffset, count);
            put(attr, personListOffset, static_cast<const FeatureListEntry*>(entries));
            put(attr, attrOptTypeOffset, static_cast<uint8_t>(3));
            Json::Value event = parse(R"({"Code": "HumanTrait", "Data": {"RuleId": 1,
            "Objects": [{"ObjectID": 5, "ObjectType": "Human", "attrOptType": 3}]}})");
            SnapTaskPtr task = taskWith(event, 5, channel);
            Json::Value element = parse(R"({"NormalInfo": [{"Flag": 0}]})");
            SnapDataItems items;
            bool filled = false;
            std::string log = kv::test::captured(
                [&] { filled = rule->fillRedundantInfo(task, items, element, objects.get()); });
            if (channel == 0) {
                ASSERT_TRUE(filled);
                EXPECT_EQ(log.find("HumanTrait Or Normotor fail"), std::string::npos);
                EXPECT_FALSE(element["NormalInfo"][0]["RedundantInfo"]["encEnable"].asBool());
                continue;
            }
            if (count == 0) {
                EXPECT_FALSE(filled);
                EXPECT_NE(log.find("get feature failed"), std::string::npos);
                continue;
            }
            ASSERT_TRUE(filled);
            EXPECT_NE(log.find("@check objectid:5 HumanTrait Or Normotor fail ! type:0"),
                      std::string::npos);
            ASSERT_EQ(items.size(), 1u);
            const Json::Value& redundant = element["NormalInfo"][0]["RedundantInfo"];
            EXPECT_TRUE(redundant["encEnable"].asBool());
            EXPECT_EQ(redundant["objectType"].asString(), "Human");
            EXPECT_EQ(redundant["attrOptType"].asInt(), 3);
            JpegInfoEncFeature header;
            std::memcpy(&header, items[0].data(), sizeof header);
            EXPECT_EQ(std::string(header.tag, sizeof header.tag), "ListModel-1.0");
            EXPECT_EQ(opened(items[0].data(), items[0].len()), vector);
        }
}

TEST_F(ObjectDetect_Features, noFeatureNoBlob) {
    Objects objects;
    objects.add(5, 1, nullptr);  // no vector and no feature list
    Json::Value event = parse(R"({"Code": "HumanTrait", "Data": {"RuleId": 1,
        "Objects": [{"ObjectID": 5, "ObjectType": "Human"}]}})");
    SnapTaskPtr task = taskWith(event, 5, 1);
    Json::Value element = parse(R"({"NormalInfo": [{"Flag": 0}]})");
    SnapDataItems items;
    EXPECT_FALSE(rule->fillRedundantInfo(task, items, element, objects.get()));
    EXPECT_TRUE(items.empty());
    Json::Value pairs;
    EXPECT_FALSE(
        CObjectDetectSnap::getFeatureObjectType(pairs, parse(R"({"Code": "NonMotorDetect"})")));
    EXPECT_TRUE(CObjectDetectSnap::getFeatureObjectType(
        pairs, parse(R"({"Code": "TrafficJunction", "Data": {"NonMotor": [
            {"ObjectType": "NonMotor", "attrOptType": 3}]}})")));
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[1][1].asString(), "HumanOnNonMotor");
    EXPECT_EQ(pairs[1][0].asInt(), 3);
}

// A junction vehicle's vector is filed under the vehicle and under its plate, and the blob goes
// to the object that the event names, not to the task's.
TEST_F(ObjectDetect_Features, aJunctionVehicleBlobFollowsTheEventsObject) {
    const std::vector<float> vector = {4.0f, 0.5f, -2.0f};
    Objects objects;
    VideoAnalyseAttr* attr = objects.add(11, 2, &vector);
    put(attr, vehiclePlateIdOffset, static_cast<uint32_t>(12));
    static const char tag[] = "CarModel-3.10";
    put(attr, vehicleTagOffset, static_cast<const char*>(tag));
    for (uint32_t named : {11u, 12u}) {
        SCOPED_TRACE(named);
        Json::Value event =
            parse(R"({"Code": "TrafficJunction", "FeatureEncEnable": true, "Data": {"RuleId": 3,
            "Vehicle": {"ObjectType": "Vehicle"}}})");
        event["Data"]["Objects"][0]["ObjectID"] = named;
        SnapTaskPtr task = taskWith(event, 99);
        Json::Value element = parse(R"({"NormalInfo": [{"Flag": 0}]})");
        SnapDataItems items;
        ASSERT_TRUE(rule->fillRedundantInfo(task, items, element, objects.get()));
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(element["NormalInfo"][0]["RedundantInfo"]["objectType"].asString(), "Vehicle");
        EXPECT_TRUE(element["NormalInfo"][0]["RedundantInfo"]["encEnable"].asBool());
        JpegInfoEncFeature header;
        std::memcpy(&header, items[0].data(), sizeof header);
        EXPECT_EQ(std::string(header.tag, sizeof header.tag), "CarModel-3.10");
        EXPECT_EQ(opened(items[0].data(), items[0].len()), vector);
    }
}

// With features in the store, a snapshot whose first element is flagged, or a non-motor detection
// event, still succeeds but carries no blob; a flagged element keeps its redundant info as it was.
TEST_F(ObjectDetect_Features, flaggedOrNonMotorSnapshotsCarryNoBlob) {
    const std::vector<float> vector = {1.0f, 2.0f};
    Objects humans;
    humans.add(5, 1, &vector);
    Json::Value event = parse(R"({"Code": "HumanTrait", "Data": {"RuleId": 1,
        "Objects": [{"ObjectID": 5, "ObjectType": "Human", "attrOptType": 0}]}})");
    Json::Value element = parse(R"({"NormalInfo": [{"Flag": 1, "RedundantInfo": {"old": 1}}]})");
    SnapDataItems items;
    EXPECT_TRUE(rule->fillRedundantInfo(taskWith(event, 5), items, element, humans.get()));
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(element["NormalInfo"][0]["RedundantInfo"], parse(R"({"old": 1})"));

    Objects vehicles;
    VideoAnalyseAttr* attr = vehicles.add(7, 17, nullptr);
    put(attr, nonMotorVectorOffset, static_cast<const void*>(vector.data()));
    put(attr, nonMotorVectorLengthOffset, static_cast<uint16_t>(vector.size() * sizeof(float)));
    Json::Value detect = parse(R"({"Code": "NonMotorDetect", "Data": {"RuleId": 2,
        "NonMotor": [{"ObjectID": 7, "ObjectType": "NonMotor"}]}})");
    Json::Value plain = parse(R"({"NormalInfo": [{"Flag": 0}]})");
    EXPECT_TRUE(rule->fillRedundantInfo(taskWith(detect, 7), items, plain, vehicles.get()));
    EXPECT_TRUE(items.empty());
    EXPECT_FALSE(plain["NormalInfo"][0]["RedundantInfo"].isMember("objectType"));
}

// The request to encrypt is taken out of the event once it has been read.
TEST_F(ObjectDetect_Features, theEncryptionRequestIsTakenFromTheEvent) {
    const std::vector<float> vector = {3.0f};
    Objects objects;
    objects.add(5, 1, &vector);
    Json::Value event = parse(R"({"Code": "HumanTrait", "FeatureEncEnable": false,
        "Data": {"RuleId": 1}})");
    SnapFeatureStore store;
    EXPECT_TRUE(rule->encryptFeatureVec(0, event, objects.get(), store));
    EXPECT_FALSE(event.isMember("FeatureEncEnable"));
    EXPECT_FALSE(store.getEncEnable());
    EXPECT_NE(store.floatSize() + store.hashSize(), 0u);
}
