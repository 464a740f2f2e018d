// The object-detection scene: the scene detail, the snapshot strategy with its black regions,
// face beautification and snapshot scene mode, the callback packet and the two functions.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "app/business/objectdetect/ObjectDetectScene.h"
#include "app/business/objectdetect/test/ObjectDetectTestEnv.h"
#include "platform/components/StandInPlatform.h"
#include "platform/components/StandInServices.h"
#include "shared/base/TextConvert.h"
#include "shared/base/test/Capture.h"

using namespace Zorvan::Intelli;
using odtest::parse;
using odtest::SceneCamera;

namespace {

class ObjectDetect_Scene : public odtest::ObjectDetectTest {};

uint32_t maskOf(CObjectDetectScene& scene) {
    uint8_t s[256];
    scene.copyStrategy(s);
    uint32_t mask;
    std::memcpy(&mask, s + strategyTypeMaskOffset, sizeof mask);
    return mask;
}

std::string sceneDoc(const std::string& detail, const std::string& extra = "") {
    return R"({"Scene": {"Type": "ObjectDetect", )" + extra + R"("Detail": )" + detail + "}}";
}

}  // namespace

TEST_F(ObjectDetect_Scene, detailFillsTheObjectDetectionPart) {
    SceneCamera camera(0, sceneDoc(R"({
        "PlateHints": ["京", "津", "沪", "渝", "冀"], "Prefecture": -3, "District": 12,
        "PrivacyMaskEnable": true,
        "PrivacyMaskTypes": ["Unknown", "Human", "NonMotor", "NoSuchType", 5],
        "DuplicateRemoval": {"Enable": true, "Time": 30, "Accuracy": 80},
        "SnapOverlayObjRect": {"Enable": true, "SnapHummanFaceEnable": true,
                               "SnapHumanTraitEnable": false, "SnapNonMotorEnable": true,
                               "SnapVehicleEnable": true},
        "SnapOverlayTrack": {"Enable": true, "SnapHumanTrackEnable": true,
                             "SnapVehicleTrackEnable": "yes"},
        "FaceAngleFilter": {"Enable": true, "Threshold": 40, "FaceSize": 64, "FaceQuality": 0.5}})"));
    const SceneObjectDetectDetail& d = camera.scene->detail();
    // Three hints at most, within the 8-byte buffer.
    const std::string expected = ::utf8ToGbk(std::string("京津沪"));
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_EQ(std::memcmp(camera.scene->plateHintsBuffer(), expected.data(), 6), 0);
    EXPECT_EQ(camera.scene->plateHintsBuffer()[6], 0);
    EXPECT_EQ(d.plateHints, reinterpret_cast<const char*>(camera.scene->plateHintsBuffer()));
    EXPECT_EQ(camera.scene->prefecture(), -3);
    EXPECT_EQ(camera.scene->district(), 12);
    EXPECT_EQ(d.privacyEnable, 1);
    EXPECT_EQ(d.privacyTypeMask, (1u << 0) | (1u << 1) | (1u << (17 % 32)));
    ASSERT_NE(d.duplicateRemoval, nullptr);
    auto* removal = static_cast<const SceneDuplicateRemoval*>(d.duplicateRemoval);
    EXPECT_EQ(removal->enable, 1);
    EXPECT_EQ(removal->time, 30u);
    EXPECT_EQ(removal->accuracy, 80u);
    EXPECT_EQ(d.overlayHumanFace, 1);
    EXPECT_EQ(d.overlayHumanTrait, 0);
    EXPECT_EQ(d.overlayNonMotor, 1);
    EXPECT_EQ(d.overlayVehicle, 1);
    EXPECT_EQ(d.trackHuman, 1);
    EXPECT_EQ(d.trackVehicle, 0);  // not a bool
    ASSERT_NE(d.extension, nullptr);
    auto* filter = static_cast<SceneFaceAngleFilter*>(static_cast<void**>(d.extension)[3]);
    ASSERT_NE(filter, nullptr);
    // The rest of the 128-byte block is zero.
    const auto* block = static_cast<const uint8_t*>(d.extension);
    for (size_t i = 0; i < 128; ++i) {
        if (i / sizeof(void*) != 3) {
            EXPECT_EQ(block[i], 0) << i;
        }
    }
    EXPECT_EQ(filter->enable, 1);
    EXPECT_EQ(filter->threshold, 40u);
    EXPECT_EQ(filter->faceSize, 64u);
    EXPECT_FLOAT_EQ(filter->faceQuality, 0.5f);

    // Switched off: the records are there with enable 0.
    SceneCamera off(0, sceneDoc(R"({"DuplicateRemoval": {"Enable": false, "Time": 5, "Accuracy": 9},
        "FaceAngleFilter": {"Enable": false, "Threshold": 40},
        "SnapOverlayTrack": {"Enable": true, "SnapHumanTrackEnable": false,
                             "SnapNonMotorTrackEnable": true, "SnapVehicleTrackEnable": true}})"));
    const SceneObjectDetectDetail& o = off.scene->detail();
    // Each object kind's track switch reaches its own byte.
    EXPECT_EQ(o.trackHuman, 0);
    EXPECT_EQ(o.trackNonMotor, 1);
    EXPECT_EQ(o.trackVehicle, 1);
    ASSERT_NE(o.duplicateRemoval, nullptr);
    EXPECT_EQ(static_cast<const SceneDuplicateRemoval*>(o.duplicateRemoval)->enable, 0);
    ASSERT_NE(o.extension, nullptr);
    auto* offFilter = static_cast<SceneFaceAngleFilter*>(static_cast<void**>(o.extension)[3]);
    ASSERT_NE(offFilter, nullptr);
    EXPECT_EQ(offFilter->enable, 0);
    EXPECT_EQ(offFilter->threshold, 0u);
}

// Of five plate hints only the first three are joined, in their order.
TEST_F(ObjectDetect_Scene, plateHintsAreTheFirstThreeEntries) {
    SceneCamera camera(0, sceneDoc(R"({"PlateHints": ["A", "B", "C", "D", "E"]})"));
    EXPECT_STREQ(reinterpret_cast<const char*>(camera.scene->plateHintsBuffer()), "ABC");
}

// A number of the scene detail that its record cannot hold, or a depth no scene type has, is the
// scene's refusal, naming the member and the value; the privacy mask's unknown names stay skipped.
// The country code of the scene detail is the first three characters of the platform's
// "Country"; a shorter name leaves the rest of the three bytes zero.
TEST_F(ObjectDetect_Scene, countryCodeIsTheCountrysFirstThreeCharacters) {
    std::ifstream in(antest::processRoot() + "/scenario/platform.json");
    std::stringstream text;
    text << in.rdbuf();
    Json::Value platform = parse(text.str());
    const Json::Value defaults = platform["configs"];
    struct Case {
        const char* country;
        char code[3];
    };
    const Case cases[] = {{"China", {'C', 'h', 'i'}}, {"CN", {'C', 'N', 0}}, {"", {0, 0, 0}}};
    for (const Case& c : cases) {
        platform["configs"] = defaults;
        platform["configs"]["Country"]["Country"] = c.country;
        writeScenario(Json::FastWriter().write(platform));
        kv::platform::configObservers("Country");  // the configuration component takes it now
        SceneCamera camera(0, sceneDoc("{}"));
        EXPECT_EQ(std::memcmp(camera.scene->detail().countryCode, c.code, 3), 0) << c.country;
    }
    // The configurations other cases start from.
    platform["configs"] = defaults;
    writeScenario(Json::FastWriter().write(platform));
    kv::platform::configObservers("Country");
}

TEST_F(ObjectDetect_Scene, detailValuesTheRecordsCannotHoldAreTheScenesRefusal) {
    struct Case {
        const char* detail;
        const char* extra;
        const char* refusal;
    } cases[] = {
        {R"({"Prefecture": "NaN"})", "",
         R"(scene: Detail.Prefecture is "NaN", not an integer from -2147483648 to 2147483647)"},
        {R"({"Prefecture": 4294967298, "District": 4294967299})", "",
         "scene: Detail.Prefecture is 4294967298, not an integer from -2147483648 to 2147483647"},
        {R"({"DuplicateRemoval": {"Enable": true, "Time": -30, "Accuracy": 80}})", "",
         "scene: Detail.DuplicateRemoval.Time is -30, not an integer from 0 to 4294967295"},
        {R"({"FaceBeautification": {"Enable": true, "BeautyLevel": 300}})", "",
         "scene: Detail.FaceBeautification.BeautyLevel is 300, not an integer from 0 to 255"},
        {R"({"FaceAngleFilter": {"Enable": true, "FaceSize": 1e308}})", "",
         "scene: Detail.FaceAngleFilter.FaceSize is 1e+308, not an integer from 0 to 4294967295"},
        {R"({"FaceAngleFilter": {"Enable": true, "FaceQuality": "high"}})", "",
         R"(scene: Detail.FaceAngleFilter.FaceQuality is "high", not a number from -3.4028235e+38 )"
         R"(to 3.4028235e+38)"},
        {"{}", R"("Depth": "Deep", )",
         R"(scene: Depth is "Deep", not a name of the scene-type table)"},
        {R"({"Prefecture": -3, "District": 12, "PrivacyMaskEnable": true,
             "PrivacyMaskTypes": ["Human", "NoSuchType", 5],
             "DuplicateRemoval": {"Enable": true, "Time": 30, "Accuracy": 80},
             "FaceAngleFilter": {"Enable": true, "Threshold": 40, "FaceQuality": 0.5}})",
         "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        SceneCamera camera(0, sceneDoc(c.detail, c.extra));
        EXPECT_EQ(camera.scene->m_configRefusal, c.refusal);
    }
}

TEST_F(ObjectDetect_Scene, overlayRectanglesOfAGateScene) {
    setProductDefinition(R"({"Gate": [{"SupportSetSnapOverlayObjRectIndep": true}]})");
    const std::string rect = R"("SnapOverlayObjRect": {"Enable": true, "SnapHummanFaceEnable": true,
        "SnapHumanTraitEnable": true, "SnapNonMotorEnable": true, "SnapVehicleEnable": true})";
    struct Case {
        std::string scene;
        uint8_t face, vehicle;
    } cases[] = {
        // Independent: only the ANPR object counts, and only its vehicle flag.
        {R"({"Scene": {"Type": "Gate", "Detail": {)" + rect +
             R"(, "SnapOverlayObjRectofANPR": {"Enable": true, "SnapVehicleEnable": true}}}})",
         0, 1},
        {R"({"Scene": {"Type": "Gate", "Detail": {)" + rect + "}}}", 0, 0},
        // Another scene type: the common object.
        {R"({"Scene": {"Type": "ObjectDetect", "Detail": {)" + rect + "}}}", 1, 1},
    };
    for (const Case& c : cases) {
        SceneCamera camera(0, c.scene);
        EXPECT_EQ(camera.scene->detail().overlayHumanFace, c.face) << c.scene;
        EXPECT_EQ(camera.scene->detail().overlayVehicle, c.vehicle) << c.scene;
        EXPECT_EQ(camera.scene->detail().overlayHumanTrait, c.face) << c.scene;
    }
    // A gate without independent support takes the common object too.
    setProductDefinition(R"({"Gate": [{"SupportSetSnapOverlayObjRectIndep": false}]})");
    SceneCamera common(0, R"({"Scene": {"Type": "Gate", "Detail": {)" + rect + "}}}");
    EXPECT_EQ(common.scene->detail().overlayHumanFace, 1);
    EXPECT_EQ(common.scene->detail().overlayVehicle, 1);
}

TEST_F(ObjectDetect_Scene, faceBeautificationByTheSnapSceneType) {
    struct Case {
        const char* modules;
        const char* beauty;
        int records;  // sent to the platform
        int enable;   // byte 2 of the record
        int level;    // beauty level, byte 4
    } cases[] = {
        {R"([{"SnapSceneType": "Face"}])", R"({"Enable": true, "BeautyLevel": 7})", 1, 1, 7},
        {R"([{"SnapSceneType": "Face"}])", R"({"Enable": "on"})", 0, 0, 0},
        {R"([{"SnapSceneType": "Traffic"}])", R"({"Enable": true, "BeautyLevel": 7})", 1, 0, 0},
        {R"([{"SnapSceneType": "Traffic"}])", R"({"Enable": false})", 0, 0, 0},
        {R"([{}])", R"({"Enable": true})", 0, 0, 0},
    };
    for (const Case& c : cases) {
        const size_t before = platformEvents("faceBeautification").size();
        SceneCamera camera(1, sceneDoc(std::string(R"({"FaceBeautification": )") + c.beauty + "}"),
                           c.modules);
        std::vector<Json::Value> sent = platformEvents("faceBeautification");
        ASSERT_EQ(static_cast<int>(sent.size() - before), c.records) << c.modules << c.beauty;
        if (c.records == 0) continue;
        const Json::Value& r = sent.back()["record"];
        EXPECT_EQ(r[0].asInt(), 16);
        EXPECT_EQ(r[2].asInt(), c.enable);
        EXPECT_EQ(r[4].asInt(), c.level);
        EXPECT_EQ(sent.back()["channel"].asInt(), 1);
    }
    // A "Face" scene sends its switch as it is, and every level to its own byte.
    const size_t before = platformEvents("faceBeautification").size();
    SceneCamera face(0, sceneDoc(R"({"FaceBeautification": {"Enable": false, "ModelType": 2,
        "BeautyLevel": 3, "EeLevel": 4, "BlackEdge": 5, "WhiteEdge": 6, "Brightness": 7,
        "Saturation": 8}})"),
                     R"([{"SnapSceneType": "Face"}])");
    std::vector<Json::Value> sent = platformEvents("faceBeautification");
    ASSERT_EQ(sent.size(), before + 1);
    const Json::Value& r = sent.back()["record"];
    ASSERT_EQ(r.size(), 16u);
    const int expected[16] = {16, 0, 0, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0};
    for (Json::ArrayIndex i = 0; i < 16; ++i) EXPECT_EQ(r[i].asInt(), expected[i]) << "byte " << i;
}

// The scene's "Depth" is the code of its name in the scene-type table; without one the depth
// stays what the base gave.
TEST_F(ObjectDetect_Scene, depthIsTheCodeOfItsName) {
    SceneCamera none(0, sceneDoc("{}"));
    const uint8_t base = none.scene->m_sceneStruct.depth;
    struct Case {
        const char* depth;
        int code;
    } cases[] = {{"Far", 1}, {"ElecPolice", 34}, {"FaceAnalysis", 31}};
    for (const Case& c : cases) {
        ASSERT_NE(base, c.code);
        SceneCamera camera(0, sceneDoc("{}", std::string(R"("Depth": ")") + c.depth + "\", "));
        EXPECT_EQ(camera.scene->m_sceneStruct.depth, c.code) << c.depth;
    }
    // A name of no scene type is refused and leaves the depth the base gave.
    SceneCamera unknown(0, sceneDoc("{}", R"("Depth": "Deep", )"));
    EXPECT_EQ(unknown.scene->m_sceneStruct.depth, base);
}

// "SupportStartNoRule" of the channel's product entry lets the scene start without rules: the
// capability is the channel's own.
TEST_F(ObjectDetect_Scene, startWithoutRulesIsTheChannelsCapability) {
    setProductDefinition(R"({"ObjectDetect": [{"SupportStartNoRule": true}, {}]})");
    SceneCamera first(0), second(1);
    first.scene->createUpdateSingleCfg();
    second.scene->createUpdateSingleCfg();
    EXPECT_TRUE(first.scene->getSceneCapSetting()->test(sceneCapEmptyRules));
    EXPECT_FALSE(second.scene->getSceneCapSetting()->test(sceneCapEmptyRules));
}

TEST_F(ObjectDetect_Scene, snapSceneModeAfterTheStart) {
    struct Case {
        const char* type;
        const char* beauty;
        int mode;
    } cases[] = {{"Face", "true", 4},
                 {"Face", "false", 2},
                 {"Traffic", "true", 1},
                 {"MixCountryRoad", "false", 3},
                 {"Other", "false", 0}};
    for (const Case& c : cases) {
        const size_t before = platformEvents("snapSceneMode").size();
        SceneCamera camera(
            0, sceneDoc(std::string(R"({"FaceBeautification": {"Enable": )") + c.beauty + "}}"),
            std::string(R"([{"SnapSceneType": ")") + c.type + "\"}]");
        camera.scene->afterStartSetting();
        std::vector<Json::Value> sent = platformEvents("snapSceneMode");
        ASSERT_EQ(sent.size(), before + 1) << c.type;
        EXPECT_EQ(sent.back()["mode"].asInt(), c.mode) << c.type << c.beauty;
    }
    const size_t before = platformEvents("snapSceneMode").size();
    SceneCamera none(0, sceneDoc("{}"), "[]");
    none.scene->afterStartSetting();
    EXPECT_EQ(platformEvents("snapSceneMode").size(), before);
}

TEST_F(ObjectDetect_Scene, snapTypeMaskAndBlackRegions) {
    setProductDefinition(R"({
        "ObjectDetect": [{"SnapTypeSupport": ["Plate", "Face", "NoSuchType", "SceneImage"]},
                         {"SupportCtrlUploadOnly": true}],
        "SupportBlackSetting": {"SupportScenes": {"ObjectDeteect": {"Support": true}}}})");
    const std::string doc = R"([{"SnapTypeEnable": ["Face", "VehicleBody"],
        "HumanTraitOSD": {"OSDBlackRegion": {"Height": 60, "OSDPosition": "BOTTOM"}},
        "VehicleOSD": {"OSDBlackRegion": {"Height": 40, "OSDPosition": "NONE"}},
        "Unrelated": {}},
       {"SnapTypeEnable": []}])";
    SceneCamera first(0), second(1);
    first.scene->beforeStartSettingInter();
    first.scene->onObjectDetectSnapshot(std::make_shared<Json::Value>(parse(doc)));
    // Supported types follow the list; others keep the default (all but bit 4).
    uint32_t expected = snapTypeMaskDefault;
    expected &= ~(1u << 0);  // Plate: supported, not enabled
    expected &= ~(1u << 8);  // SceneImage: supported, not enabled
    EXPECT_EQ(maskOf(*first.scene), expected);
    std::vector<BlackRegionRecord> regions = first.scene->blackRegions();
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].ruleType, 151u);
    EXPECT_EQ(regions[0].height, 60);
    EXPECT_EQ(regions[0].position, 1);
    EXPECT_EQ(regions[0].enable, 1);
    EXPECT_EQ(regions[1].ruleType, 152u);
    EXPECT_EQ(regions[1].position, 0);
    EXPECT_EQ(regions[1].enable, 0);
    uint8_t s[256];
    first.scene->copyStrategy(s);
    EXPECT_EQ(s[strategyBlackSupportOffset], 1);
    EXPECT_EQ(s[strategyBlackCountOffset], 2);
    const BlackRegionRecord* list;
    std::memcpy(&list, s + strategyBlackListOffset, sizeof list);
    EXPECT_NE(list, nullptr);

    // A new "FaceSnapshot" record replaces the rest but keeps the mask.
    FaceSnapStrategy strategy{};
    std::memset(&strategy, 0x5A, sizeof strategy);
    strategy.detectLine = nullptr;
    first.scene->onFaceSnapStrategy(&strategy);
    EXPECT_EQ(maskOf(*first.scene), expected);
    first.scene->copyStrategy(s);
    EXPECT_EQ(s[1], 0x5A);
    EXPECT_EQ(s[strategyBlackCountOffset], 2);
    first.scene->deinitInter();

    // Upload control only: every bit, whatever "SnapTypeEnable" says.
    second.scene->beforeStartSettingInter();
    second.scene->onObjectDetectSnapshot(std::make_shared<Json::Value>(parse(doc)));
    EXPECT_EQ(maskOf(*second.scene), 0xFFFFFFFFu);
    second.scene->deinitInter();
}

TEST_F(ObjectDetect_Scene, snapTypesWithoutSupportOrBlackSetting) {
    SceneCamera camera(0);
    camera.scene->beforeStartSettingInter();
    camera.scene->onObjectDetectSnapshot(std::make_shared<Json::Value>(parse(
        R"([{"SnapTypeEnable": ["Plate"],
             "HumanTraitOSD": {"OSDBlackRegion": {"Height": 60}}}])")));
    EXPECT_EQ(maskOf(*camera.scene), snapTypeMaskDefault);
    EXPECT_TRUE(camera.scene->blackRegions().empty());
    uint8_t strategy[256];
    camera.scene->copyStrategy(strategy);
    EXPECT_EQ(strategy[strategyBlackSupportOffset], 0);
    camera.scene->onObjectDetectSnapshot(nullptr);
    EXPECT_EQ(maskOf(*camera.scene), snapTypeMaskDefault);
    camera.scene->deinitInter();
    // Stopping releases the channel and switches beautification off.
    EXPECT_EQ(platformEvents("releaseChannel").size(), 1u);
    std::vector<Json::Value> beauty = platformEvents("faceBeautification");
    ASSERT_EQ(beauty.size(), 1u);
    EXPECT_EQ(beauty[0]["record"][0].asInt(), 16);
    EXPECT_EQ(beauty[0]["record"][2].asInt(), 0);
}

TEST_F(ObjectDetect_Scene, callbackPacketCarriesTheRawResult) {
    SceneCamera camera(0);
    AnalyseResultItem item{};
    item.result.objectNum = 3;
    item.result.frameSeq = 77;
    Json::Value events = parse(R"({"AnalyseEvents": [{"Code": "HumanTrait"}]})");
    Zorvan::Memory::CPacket packet;
    Json::Value doc;
    ASSERT_TRUE(camera.scene->makeCallbackPacket(&item, events, packet, parse("[1]"), doc));
    EXPECT_EQ(doc["EventList"][0]["Code"].asString(), "HumanTrait");
    EXPECT_EQ(doc["ExtraInfo"][0].asInt(), 1);
    EXPECT_EQ(doc["Result"].asInt(), 0);
    EXPECT_EQ(doc["VideoAnalysePacket"]["Offset"].asUInt64(), 0u);
    EXPECT_EQ(doc["VideoAnalysePacket"]["Length"].asUInt(), sizeof(VideoAnalysePacket));
    ASSERT_EQ(packet.getLength(), sizeof(VideoAnalysePacket));
    VideoAnalysePacket copy;
    std::memcpy(&copy, packet.getBuffer(), sizeof copy);
    EXPECT_EQ(copy.objectNum, 3u);
    EXPECT_EQ(copy.frameSeq, 77u);
    // Without a raw result the document is still filled and the packet left empty.
    Json::Value none;
    ASSERT_TRUE(camera.scene->makeCallbackPacket(nullptr, events, packet, parse("[2]"), none));
    EXPECT_EQ(none["Result"].asInt(), 0);
    EXPECT_FALSE(none.isMember("VideoAnalysePacket"));
}

TEST_F(ObjectDetect_Scene, detailSnapShotSendsTheBareUuid) {
    struct Case {
        const char* request;
        const char* id;
        int type;
    } cases[] = {
        {R"({"uuid": "a1b2c3", "objectType": 2})", "a1b2c3", 2},
        // At most 21 characters, terminated by the zero fill.
        {R"({"uuid": "0123456789abcdefghijklmnop"})", "0123456789abcdefghijk", 0},
        {R"({"uuid": 12345, "objectType": -1})", "12345", 0},
        {R"({})", "", 0},
    };
    for (const Case& c : cases) {
        DetailSnapRequest r = CObjectDetectScene::detailSnapRequestOf(1, parse(c.request));
        EXPECT_EQ(r.channel, 1);
        EXPECT_STREQ(r.objectId, c.id) << c.request;
        EXPECT_EQ(r.objectType, c.type) << c.request;
    }
    // Through the platform's function service: registered at the start, gone at the stop; a
    // call without a bound analyser does nothing.
    SceneCamera camera(0);
    camera.scene->beforeStartSettingInter();
    EXPECT_TRUE(
        kv::platform::callStandInFunction("detailSnapShot", parse(R"({"uuid": "x"})"), "test"));
    camera.scene->deinitInter();
    EXPECT_FALSE(
        kv::platform::callStandInFunction("detailSnapShot", parse(R"({"uuid": "x"})"), "test"));
    std::vector<Json::Value> registered = platformEvents("registerFunction");
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_EQ(registered[0]["name"].asString(), "detailSnapShot");
    EXPECT_EQ(registered[1]["name"].asString(), "enableOptiSnap");
}

TEST_F(ObjectDetect_Scene, enableOptiSnapDefaultsAndUnknownCodes) {
    std::string out = kv::test::captured([] { CObjectDetectScene::enableOptiSnap(parse("{}")); });
    // Channel 0 and code 29: a known scene, but no analyser runs.
    EXPECT_NE(out.find("pAnalyser is NULL!"), std::string::npos) << out;
    EXPECT_EQ(out.find("undefined"), std::string::npos) << out;
    out = kv::test::captured(
        [] { CObjectDetectScene::enableOptiSnap(parse(R"({"second": 9999, "third": true})")); });
    EXPECT_NE(out.find("analyserType[9999] undefined"), std::string::npos) << out;
}
