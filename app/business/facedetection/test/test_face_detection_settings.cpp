// What the face detection line hands to the analyser and the application adapter.
#include <gtest/gtest.h>

#include <cstring>

#include "app/business/facedetection/FaceDetectionSettings.h"
#include "shared/base/JsonParse.h"

namespace {

using namespace Zorvan::Intelli;

Json::Value parse(const char* text) {
    Json::Value v;
    Zorvan::Infra::parseJson(text, v, nullptr);
    return v;
}

uint32_t at32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

TEST(FaceDetectionSettings, strategyBytes) {
    const struct {
        const char* rules;
        uint32_t maxCutout;
        uint8_t byte0, byte3;
    } cases[] = {
        {"null", 5, 9, 7},
        {"[]", 5, 9, 7},
        {"[null]", 5, 9, 7},
        {R"([{"EventHandler": {"SnapshotEnable": true}}])", 5, 5, 0},
        {R"([{"EventHandler": {"SnapshotEnable": false}}])", 0, 9, 1},
        {R"([{"EventHandler": {"SnapshotEnable": "true"}}])", 300, 44, 1},
        {R"([{"EventHandler": {}}])", 0, 9, 1},
    };
    for (const auto& c : cases) {
        uint8_t strategy[256];
        std::memset(strategy, 0, sizeof strategy);
        strategy[0] = 9;
        strategy[1] = 2;
        strategy[3] = 7;
        applyFaceSnapStrategy(strategy, parse(c.rules), c.maxCutout);
        EXPECT_EQ(c.byte0, strategy[0]) << c.rules;
        EXPECT_EQ(c.byte3, strategy[3]) << c.rules;
        EXPECT_EQ(2, strategy[1]) << c.rules;
    }
}

TEST(FaceDetectionSettings, productDefinition) {
    const struct {
        const char* doc;
        uint32_t max;
        bool privacy;
    } cases[] = {{"null", 0, false},
                 {R"({"MaxCutoutFaceNum": 3, "PrivacyMaskSupport": true})", 3, true},
                 {R"({"MaxCutoutFaceNum": "3", "PrivacyMaskSupport": 1})", 0, false},
                 {R"({"MaxCutoutFaceNum": 3.5})", 0, false},
                 {R"({"MaxCutoutFaceNum": 3.0})", 0, false}};
    for (const auto& c : cases) {
        const FaceDetectionProduct p = FaceDetectionProduct::from(parse(c.doc));
        EXPECT_EQ(c.max, p.maxCutoutFaceNum) << c.doc;
        EXPECT_EQ(c.privacy, p.privacyMaskSupport) << c.doc;
    }
}

TEST(FaceDetectionSettings, sceneRecordRollAndPrivacyMask) {
    uint8_t record[216];
    std::memset(record, 0xAA, sizeof record);
    int8_t roll = 0;
    fillFaceSceneDetail(
        parse(R"({"Detail": {"FaceAngleRight": 30, "FaceRollRigth": -20, "PrivacyMaskEnable": true,
                                  "PrivacyMaskTypes": ["HumanFace", "Plate", "NoSuchType"]}})"),
        record, true, roll);
    EXPECT_EQ(1u, at32(record + 40));
    EXPECT_EQ(static_cast<uint8_t>(-20), record[44]);
    EXPECT_EQ(1, record[48]);
    EXPECT_EQ(96u, at32(record + 52));
    // Without privacy support the part is untouched; without "FaceAngleRight" the roll stays.
    std::memset(record, 0xAA, sizeof record);
    fillFaceSceneDetail(parse(R"({"Detail": {}})"), record, false, roll);
    EXPECT_EQ(static_cast<uint8_t>(-20), record[44]);
    EXPECT_EQ(0xAA, record[48]);
    // "FaceAngleRight" without "FaceRollRigth": roll 0; a Detail without both privacy keys
    // leaves the part cleared.
    fillFaceSceneDetail(parse(R"({"Detail": {"FaceAngleRight": 1, "PrivacyMaskEnable": true}})"),
                        record, true, roll);
    EXPECT_EQ(0, record[44]);
    EXPECT_EQ(0u, at32(record + 48));
    EXPECT_EQ(0u, at32(record + 52));
    // The privacy part is bytes 48 to 55: its neighbours stay as they were.
    EXPECT_EQ(0xAA, record[47]);
    EXPECT_EQ(0xAA, record[56]);
}

TEST(FaceDetectionSettings, beautificationAndSceneMode) {
    uint8_t record[16];
    makeFaceBeautification(
        parse(R"({"Enable": true, "ModelType": 2, "BeautyLevel": 300, "EeLevel": "x",
                                     "Saturation": 9})"),
        record);
    const uint8_t expected[16] = {16, 0, 1, 2, 44, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(expected, record, 16));
    // Every key has its own byte.
    makeFaceBeautification(
        parse(R"({"Enable": false, "ModelType": 3, "BeautyLevel": 4, "EeLevel": 5, "BlackEdge": 6,
                  "WhiteEdge": 7, "Brightness": 8, "Saturation": 9})"),
        record);
    const uint8_t each[16] = {16, 0, 0, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(each, record, 16));
    const struct {
        const char* modules;
        const char* rules;
        int mode;
        bool beautify;
    } cases[] = {
        {R"([{"SnapSceneType": "Face"}])",
         R"([{"Type": "FaceDetection", "Config": {"FaceBeautification": {"Enable": false}}}])", 2,
         true},
        {R"([{"SnapSceneType": "Face"}])", R"([{"Type": "FaceDetection", "Config": {}}])", 2,
         false},
        {"[]", R"([{"Type": "FaceDetection", "Config": {}}])", 0, false},
        {"[]", R"([{"Config": {"FaceBeautification": {"Enable": true}}},
                   {"Type": "FaceDetection", "Config": {"FaceBeautification": {"Enable": true}}}])",
         4, true},
    };
    for (const auto& c : cases) {
        bool beautify = false;
        Json::Value b;
        EXPECT_EQ(c.mode, faceSnapSceneMode(parse(c.modules), parse(c.rules), beautify, b))
            << c.rules;
        EXPECT_EQ(c.beautify, beautify) << c.rules;
    }
}

}  // namespace

namespace {

TEST(FaceDetectionSettings, privacyMaskEnableAndTypes) {
    // Only a bool true switches masking on; only an array of known names sets bits.
    const struct {
        const char* enable;
        const char* types;
        uint8_t on;
        uint32_t mask;
    } cases[] = {
        {"true", R"(["Unknown", "Human"])", 1, 3},
        {"false", R"(["Human"])", 0, 2},
        {"1", R"(["Human"])", 0, 2},
        {R"("true")", R"(["Human"])", 0, 2},
        {"true", R"("Human")", 1, 0},
        {"true", R"([3, "Smoke"])", 1, 16},
    };
    for (const auto& c : cases) {
        uint8_t record[216];
        std::memset(record, 0xAA, sizeof record);
        int8_t roll = 0;
        const std::string scene = std::string(R"({"Detail": {"PrivacyMaskEnable": )") + c.enable +
                                  R"(, "PrivacyMaskTypes": )" + c.types + "}}";
        fillFaceSceneDetail(parse(scene.c_str()), record, true, roll);
        EXPECT_EQ(c.on, record[48]) << scene;
        EXPECT_EQ(c.mask, at32(record + 52)) << scene;
        EXPECT_EQ(0, record[49]) << scene;
        EXPECT_EQ(0, record[44]) << scene;
    }
}

}  // namespace
