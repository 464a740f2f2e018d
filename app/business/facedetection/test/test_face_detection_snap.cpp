// The face detection snapshot rule: encode requests and picture descriptions of the scene and
// each face, event documents, counting, detection boxes, mail and alarm, and the encrypted
// feature block attached to each face picture.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/analyser/test/AnalyserTestEnv.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/business/facedetection/FaceDetectionSnapRule.h"
#include "app/business/flowstat/FaceFlowStat.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/WhiteBoxEncz.h"
#include "app/framework/IntelliScene.h"
#include "app/rules/FaceRules.h"
#include "platform/components/StandInPlatform.h"

using namespace Zorvan::Intelli;
using antest::parse;

namespace {

// Records the counts the rule hands to the face flow statistics.
class RecordingFaceFlow : public IFaceFlowStat {
public:
    void destroy() override {}
    Zorvan::Infra::CVersion getVersion() override {
        return Zorvan::Infra::CVersion("test", 1, 0, 0, "", __DATE__);
    }
    bool stop() override { return true; }
    bool clearOSD(int) override { return true; }
    bool getCaps(FaceFlowCaps&) override { return true; }
    bool addFaceFlowCount(int, int) override { return true; }
    bool addFaceFlowInfo(const FaceFlowInfo& info) override {
        infos.push_back(info);
        return true;
    }
    bool addStatementsInfo(const Json::Value&) override { return true; }
    bool startFind(const Json::Value&, uint32_t&, uint64_t&) override { return true; }
    bool doFind(uint32_t, uint64_t, uint64_t, uint64_t&, Json::Value&) override { return true; }
    bool stopFind(uint32_t) override { return true; }
    std::vector<FaceFlowInfo> infos;
};

class FaceDetection_Snap : public antest::AnalyserTest {
protected:
    void SetUp() override {
        AnalyserTest::SetUp();
        setProductDefinition(R"({"AlgCapsReport": {"FeatureEncodeSN": "AB"}})");
        kv::platform::pushConfig(
            "Encode", parse(R"([{"SnapFormat": [{"Video": {"Width": 1920, "Height": 1080}}]}])"));
    }
    void TearDown() override {
        CAppDefinition::destroyInstance();
        AnalyserTest::TearDown();
    }
    void setProductDefinition(const std::string& json) {
        antest::writeUnder(m_root.path(), "app/pd/ProductDefinition", json);
        CAppDefinition::destroyInstance();
    }
    // One event through the rule's template operation: element 0 of the document.
    Json::Value snap(CFaceDetectionSnapRule& rule, const Json::Value& event, SnapDataItems& items,
                     Json::Value& alarms, const VideoAnalysePacket* result = nullptr,
                     IConfigData* scene = nullptr) {
        std::shared_ptr<Json::Value> doc;
        rule.setSceneCallback(scene, ISnapRule::SceneProc());
        EXPECT_TRUE(rule.getSnapInfo(SnapContext(0, 0, "FaceDetection"), event, doc, items, alarms,
                                     result));
        return doc ? (*doc)[0] : Json::Value();
    }
    static Json::Value event(unsigned faces,
                             const char* parameter = R"({"SnapshotEnable": true})") {
        Json::Value e =
            parse(std::string(R"({"Code": "FaceDetection", "Index": 2, "Paramter": )") + parameter +
                  R"(, "ExtraData": {}, "Data": {"FrameSequence": 500, "CountInGroup": 1,
            "RuleType": "FaceDetection", "RuleID": 1, "RuleId": 1, "Class": "FaceDetection",
            "Code": "FaceDetection", "Source": 9, "UTC": 1704585600, "Faces": [], "Objects": []}})");
        for (unsigned i = 0; i < faces; ++i) {
            Json::Value face =
                parse(R"({"BoundingBox": [1000, 2000, 3048, 6096], "Center": [2024, 4048],
                                         "ObjectType": "HumanFace", "Age": 30})");
            face["ObjectID"] = 10 + i;
            face["IndexInGroup"] = i + 2;
            e["Data"]["Faces"].append(face);
            Json::Value object = parse(R"({"FaceQuality": 0.5, "Angle": [1, 2, 3], "Confidence": 90,
                                           "BoundingBox": [0, 0, 100, 100]})");
            object["ObjectID"] = 10 + i;
            e["Data"]["Objects"].append(object);
        }
        return e;
    }
};

}  // namespace

TEST_F(FaceDetection_Snap, threeFacesGiveFourPictures) {
    CFaceDetectionSnapRule rule("FaceDetection");
    RecordingFaceFlow flow;
    rule.setFaceFlowStat(&flow);
    SnapDataItems items;
    Json::Value alarms(Json::arrayValue);
    const Json::Value doc = snap(rule, event(3), items, alarms);
    EXPECT_EQ(doc["TaskInfo"]["SnapMode"].asString(), "Precise");
    EXPECT_EQ(doc["TaskInfo"]["GroupID"].asUInt(), 500u);
    EXPECT_EQ(doc["TaskInfo"]["PlatformMode"].asInt(), 2);
    EXPECT_EQ(doc["TaskInfo"]["CountInGroup"].asInt(), 1);
    EXPECT_EQ(doc["TaskInfo"]["IndexInGroup"].asInt(), 1);
    const Json::Value& encode = doc["SnapEncodeInfo"];
    ASSERT_EQ(encode.size(), 4u);
    EXPECT_EQ(encode[0]["Flag"].asInt(), 0);
    EXPECT_TRUE(encode[0]["Rect"].isNull());
    EXPECT_EQ(encode[0]["ObjectId"].asInt(), 10);
    EXPECT_EQ(encode[0]["Source"].asUInt64(), 9u);
    EXPECT_EQ(encode[0]["EncodePart"].asInt(), 0);
    EXPECT_EQ(encode[0]["UniqueSequence"].asUInt(), 500u);
    EXPECT_EQ(encode[3]["UniqueSequence"].asUInt(), 500u);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(encode[i]["Flag"].asInt(), i);
        EXPECT_EQ(encode[i]["ObjectId"].asInt(), 9 + i);
        EXPECT_EQ(encode[i]["ObjectType"].asInt(), 1);  // HumanFace
        EXPECT_EQ(jsonCompact(encode[i]["Rect"]), "[1000,2000,3048,6096]");
    }
    const Json::Value& normal = doc["NormalInfo"];
    ASSERT_EQ(normal.size(), 4u);
    const Json::Value& scene = normal[0]["Event"]["Events"][0];
    EXPECT_EQ(normal[0]["Type"].asString(), "FaceSceneImage");
    EXPECT_EQ(normal[0]["Storage"]["PositionMark"].asInt(), 7);
    EXPECT_EQ(scene["Data"]["CountInGroup"].asInt(), 4);
    EXPECT_EQ(scene["Data"]["IndexInGroup"].asInt(), 1);
    EXPECT_EQ(scene["Data"]["Name"].asString(), "FaceDetection");
    EXPECT_EQ(scene["Data"]["Object"]["ObjectType"].asString(), "HumanFace");
    EXPECT_FALSE(scene.isMember("Image"));
    // Box (1000, 2000, 3048, 6096) on 1920 x 1080: 480 x 540.
    EXPECT_EQ(scene["Data"]["Object"]["Image"]["Width"].asInt(), 480);
    EXPECT_EQ(scene["Data"]["Object"]["Image"]["Height"].asInt(), 540);
    EXPECT_DOUBLE_EQ(scene["Data"]["FaceQuality"].asDouble(), 50.0);
    // The scene event names the frame and the last face, with that face's detection details.
    EXPECT_EQ(scene["Index"].asInt(), 0);
    EXPECT_EQ(scene["Action"].asString(), "Start");
    EXPECT_EQ(scene["Data"]["EventID"].asUInt(), 500u);
    EXPECT_EQ(scene["Data"]["GroupID"].asUInt(), 500u);
    const Json::Value& object = scene["Data"]["Object"];
    EXPECT_EQ(object["ObjectID"].asInt(), 12);
    EXPECT_EQ(object["RelativeID"].asUInt(), 500u);
    EXPECT_EQ(object["Category"].asString(), "Normal");
    EXPECT_EQ(object["Action"].asString(), "Appear");
    EXPECT_DOUBLE_EQ(scene["Data"]["FaceAlignScore"].asDouble(), 50.0);
    EXPECT_EQ(jsonCompact(scene["Data"]["Angle"]), "[1,2,3]");
    EXPECT_EQ(jsonCompact(object["Angle"]), "[1,2,3]");
    EXPECT_DOUBLE_EQ(object["FaceQuality"].asDouble(), 0.5);
    EXPECT_EQ(object["Confidence"].asInt(), 90);
    EXPECT_EQ(scene["Data"]["Age"].asInt(), 30);
    for (int g = 1; g <= 3; ++g) {
        EXPECT_EQ(normal[g]["Flag"].asInt(), g);
        EXPECT_EQ(normal[g]["Type"].asString(), "FaceImage");
        EXPECT_EQ(normal[g]["ObjectId"].asInt(), 9 + g);
        const Json::Value& data = normal[g]["Event"]["Events"][0]["Data"];
        EXPECT_EQ(data["IndexInGroup"].asInt(), g + 1);
        EXPECT_EQ(data["Object"]["ObjectID"].asInt(), 9 + g);
        EXPECT_EQ(normal[g]["ModifyInEventPathByType"].asString(), ".Events.[0].Data.Object.Image");
    }
    ASSERT_EQ(flow.infos.size(), 3u);
    EXPECT_EQ(flow.infos[0].count, 1);
    EXPECT_EQ(flow.infos[0].kind, 0);
    EXPECT_EQ(flow.infos[0].utc, 1704585600);
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_FALSE(alarms[0].isMember("Paramter"));
    EXPECT_FALSE(alarms[0].isMember("ExtraData"));
    EXPECT_EQ(alarms[0]["Action"].asString(), "Start");
    EXPECT_EQ(alarms[0]["Data"]["Faces"][2]["Flag"].asInt(), 3);
    EXPECT_TRUE(doc["MailInfo"].isNull());  // no "MailEnable"
}

TEST_F(FaceDetection_Snap, disabledSnapshotsAndNoSmallPictures) {
    {
        CFaceDetectionSnapRule rule("FaceDetection");
        RecordingFaceFlow flow;
        rule.setFaceFlowStat(&flow);
        SnapDataItems items;
        Json::Value alarms(Json::arrayValue);
        const Json::Value doc =
            snap(rule, event(2, R"({"SnapshotEnable": false, "MailEnable": true})"), items, alarms);
        EXPECT_TRUE(doc["SnapEncodeInfo"].isNull());
        EXPECT_EQ(doc["NormalInfo"].size(), 3u);
        EXPECT_EQ(doc["MailInfo"]["MailEnable"].asBool(), true);
        EXPECT_EQ(doc["MailInfo"]["GroupID"].asUInt(), 500u);
        EXPECT_EQ(doc["MailInfo"]["MailTimeout"].asInt(), 10);
        EXPECT_EQ(doc["MailInfo"]["Index"].asInt(), 2);
        EXPECT_EQ(alarms.size(), 1u);
    }
    setProductDefinition(R"({"VideoAnalyse": {"SupportedScene": ["FaceDetection"]},
                             "FaceDetection": {"SupportSmallSnap": false}})");
    CFaceDetectionSnapRule rule("FaceDetection");
    EXPECT_FALSE(rule.smallPicturesSupported());
    RecordingFaceFlow flow;
    rule.setFaceFlowStat(&flow);
    SnapDataItems items;
    Json::Value alarms(Json::arrayValue);
    const Json::Value doc = snap(rule, event(2), items, alarms);
    EXPECT_EQ(doc["SnapEncodeInfo"].size(), 1u);
    ASSERT_EQ(doc["NormalInfo"].size(), 1u);
    EXPECT_EQ(doc["NormalInfo"][0]["Event"]["Events"][0]["Image"].size(), 2u);
    EXPECT_EQ(flow.infos.size(), 2u);  // the number of faces
}

TEST_F(FaceDetection_Snap, eachFacePictureCarriesItsDecryptableBlock) {
    CFaceDetectionSnapRule rule("FaceDetection");
    rule.setFaceFlowStat(nullptr);
    // Two faces with vectors, a hexadecimal text and raw bytes in one result, one face without a
    // vector: each block holds its vector without the last byte.
    std::string hexA(1023, 'a');
    std::vector<uint8_t> a(hexA.begin(), hexA.end()), b = {0x01, 0x9c, 0xff, 0x00, 0x7e, 0x42};
    a.push_back(0);
    std::vector<VideoAnalyseObject> objects(3);
    std::memset(objects.data(), 0, sizeof(VideoAnalyseObject) * objects.size());
    objects[0].id = 10, objects[0].extraData = a.data(),
    objects[0].extraLen = static_cast<uint32_t>(a.size());
    objects[1].id = 11;
    objects[2].id = 12, objects[2].extraData = b.data(),
    objects[2].extraLen = static_cast<uint32_t>(b.size());
    // The first face names its feature model in its face extension (20 characters, 13 kept);
    // the last one has no attribute block.
    VideoAnalyseAttr faceAttr;
    std::memset(&faceAttr, 0, sizeof faceAttr);
    std::memcpy(faceAttr.bytes + ANLS_ATTR_FACE_FEATURE_VERSION, "FM-2.7.1-abcdefghijk", 20);
    objects[0].kind = ANLS_OBJ_FACE, objects[0].attr = &faceAttr;
    objects[2].kind = ANLS_OBJ_FACE;
    VideoAnalysePacket result;
    std::memset(&result, 0, sizeof result);
    result.objects = objects.data();
    result.objectNum = 3;
    SnapDataItems items;
    Json::Value alarms(Json::arrayValue);
    const Json::Value doc = snap(rule, event(3), items, alarms, &result);
    ASSERT_EQ(items.size(), 2u);
    const Json::Value& normal = doc["NormalInfo"];
    ASSERT_EQ(normal.size(), 4u);
    EXPECT_EQ(normal[1]["RedundantInfo"]["vectorIndex"].asInt(), 0);
    EXPECT_FALSE(normal[2].isMember("RedundantInfo"));
    // The index names the attached item, also after a face without a block.
    EXPECT_EQ(normal[3]["RedundantInfo"]["vectorIndex"].asInt(), 1);
    const std::string expected[] = {hexA, std::string(b.begin(), b.end() - 1)};
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_GT(items[i].len(), sizeof(JpegInfoEncFeature));
        JpegInfoEncFeature header;
        std::memcpy(&header, items[i].data(), sizeof header);
        EXPECT_EQ(std::string(header.serial, 2), "AB");
        EXPECT_EQ(header.version, 1);
        EXPECT_EQ(std::string(header.tag, strnlen(header.tag, sizeof header.tag)),
                  i == 0 ? "FM-2.7.1-abcd" : "");
        EXPECT_EQ(header.reserved117[0] | header.reserved117[1] | header.reserved117[2], 0);
        std::vector<uint8_t> plain;
        ASSERT_TRUE(CWhiteBoxEncz::decrypt(items[i].data() + sizeof header,
                                           items[i].len() - sizeof header, header.iv, header.key,
                                           plain));
        EXPECT_EQ(std::string(plain.begin(), plain.end()), expected[i]);
    }
    // A result without vectors fails the step.
    Json::Value document = parse(R"({"NormalInfo": [{}, {"Flag": 1, "ObjectId": 11}]})");
    SnapDataItems none;
    EXPECT_FALSE(rule.fillRedundantInfo(nullptr, none, document, nullptr));
    Json::Value noInfo = parse("{}");
    EXPECT_TRUE(rule.fillRedundantInfo(nullptr, none, noInfo, &result));
    // With vectors: a scene picture alone, or face pictures (one without a block), succeed.
    Json::Value sceneOnly = parse(R"({"NormalInfo": [{}]})");
    EXPECT_TRUE(rule.fillRedundantInfo(nullptr, none, sceneOnly, &result));
    Json::Value faces = parse(R"({"NormalInfo": [{}, {"Flag": 1, "ObjectId": 11},
                                                  {"Flag": 0, "ObjectId": 12}]})");
    EXPECT_TRUE(rule.fillRedundantInfo(nullptr, none, faces, &result));
    EXPECT_TRUE(none.empty());
}

// The boxes of the detected objects go into the scene picture only when the event's rule is a
// face detection rule of the scene that asks for them and the product allows them.
TEST_F(FaceDetection_Snap, detectionBoxesFollowTheRuleOfTheEvent) {
    struct Case {
        const char* product;  // null: the product definition of the fixture
        const char* ruleConfig;
        unsigned ruleId;  // the "RuleId" of the event
        unsigned boxes;
    } cases[] = {
        {nullptr, R"({"Type": "FaceDetection", "Config": {"snapObjRectEnable": 1}})", 1, 2},
        {nullptr, R"({"Type": "FaceDetection", "Config": {"snapObjRectEnable": 0}})", 1, 0},
        {nullptr, R"({"Type": "FaceDetection", "Config": {"snapObjRectEnable": true}})", 1, 0},
        {nullptr, R"({"Type": "FaceAnalysis", "Config": {"snapObjRectEnable": 1}})", 1, 0},
        {nullptr, R"({"Type": "FaceDetection", "Config": {"snapObjRectEnable": 1}})", 7, 0},
        {R"({"AlgCapsReport": {"FeatureEncodeSN": "AB"},
             "FaceDetection": {"SupportSnapObjRect": false}})",
         R"({"Type": "FaceDetection", "Config": {"snapObjRectEnable": 1}})", 1, 0},
    };
    for (const Case& c : cases) {
        if (c.product != nullptr) setProductDefinition(c.product);
        CFaceDetectionRule faceRule;
        faceRule.updateConfig(parse(c.ruleConfig));
        IConfigData scene;
        scene.m_rules[1] = &faceRule;
        CFaceDetectionSnapRule rule("FaceDetection");
        Json::Value e = event(2);
        e["Data"]["RuleId"] = c.ruleId;
        e["Data"]["Objects"].append(parse(R"({"ObjectID": 30})"));  // no box: not listed
        e["Data"]["Objects"][1]["BoundingBox"] = parse("[5, 6, 7, 8]");
        SnapDataItems items;
        Json::Value alarms(Json::arrayValue);
        const Json::Value doc = snap(rule, e, items, alarms, nullptr, &scene);
        scene.m_rules.clear();
        const Json::Value& boxes = doc["NormalInfo"][0]["DetectionBox"];
        EXPECT_EQ(boxes.size(), c.boxes) << c.ruleConfig << " rule " << c.ruleId;
        if (c.boxes == 2) {
            EXPECT_EQ(jsonCompact(boxes[0]), "[0,0,100,100]");
            EXPECT_EQ(jsonCompact(boxes[1]), "[5,6,7,8]");
        }
    }
}
