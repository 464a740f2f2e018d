// The overlay of object-detection pictures: face codes, font sizes and ratios, the band
// rectangle and the title fonts.
#include <gtest/gtest.h>

#include "app/analyser/IntelliSnap.h"
#include "app/business/objectdetect/ObjectDetectSnap.h"
#include "app/business/objectdetect/test/ObjectDetectTestEnv.h"
#include "app/config/JsonAccess.h"
#include "shared/base/test/Capture.h"

using namespace Zorvan::Intelli;
using odtest::parse;

namespace {

class ObjectDetect_Overlay : public odtest::ObjectDetectTest {};

const char* kOrder = "%y-%M-%d %h:%m:%s%19";

}  // namespace

TEST_F(ObjectDetect_Overlay, faceCodesFollowTheFeatureList) {
    setProductDefinition(R"({"ObjectDetect": [{},
        {"HumanTrait": {"FaceFeatureList": ["Glasses"]},
         "NonMotorDetect": {"FaceFeatureList": ["Sex"]}}]})");
    CObjectDetectSnap rule("ObjectDetect");
    struct Case {
        const char* data;
        unsigned channel;
        bool nonMotor;
        const char* face;
    } cases[] = {
        {R"({"Objects": [{"Sex": 1, "Age": 3}]})", 0, false, "%162%153%y%19"},
        {R"({"Objects": [{"Glass": 1, "Sex": 1}]})", 1, false, "%164%y%19"},
        {R"({"NonMotor": [{"Sex": 1, "Glass": 1}], "Objects": [{"Age": 1}]})", 1, true,
         "%162%y%19"},
        {R"({"Objects": [{"Mask": 1, "Beard": 1, "Emotion": 1}]})", 0, false, "%163%165%166%y%19"},
    };
    for (const Case& c : cases) {
        std::string face;
        ASSERT_TRUE(rule.getHumanFaceOSD(parse(c.data), kOrder, face, c.channel, c.nonMotor));
        EXPECT_EQ(face, c.face) << c.data;
    }
    std::string face;
    EXPECT_TRUE(
        rule.getHumanFaceOSD(parse(R"({"Objects": [{}]})"), "%176%54%7%19", face, 0, false));
    EXPECT_EQ(face, "%176%54%19");
    EXPECT_FALSE(rule.getHumanFaceOSD(Json::Value(), kOrder, face, 0, false));
}

TEST_F(ObjectDetect_Overlay, fontSizesRatiosAndBand) {
    EXPECT_EQ(CObjectDetectSnap::mainFontSize(100, 1920), 38);
    EXPECT_EQ(CObjectDetectSnap::mainFontSize(300, 1920), 22);
    EXPECT_EQ(CObjectDetectSnap::mainFontSize(0, 1920), 20);
    EXPECT_EQ(CObjectDetectSnap::mainFontSize(10, 1920), 60);
    // The edges of the band where the size is 2 x width / length itself.
    EXPECT_EQ(CObjectDetectSnap::mainFontSize(192, 1920), 20);
    EXPECT_EQ(CObjectDetectSnap::mainFontSize(203, 1920), 22);
    EXPECT_EQ(CObjectDetectSnap::mainFontSize(64, 1920), 60);
    const std::pair<int, float> ratios[] = {{1280, 0.78f}, {1920, 0.8f}, {1944, 0.9f},
                                            {2304, 1.2f},  {2688, 1.3f}, {3840, 1.0f}};
    for (const auto& r : ratios) EXPECT_FLOAT_EQ(CObjectDetectSnap::mainRatio(r.first), r.second);
    EXPECT_EQ(jsonCompact(CObjectDetectSnap::bandRect("BOTTOM", 64, 1080)), "[0,7733,8192,8192]");
    EXPECT_EQ(jsonCompact(CObjectDetectSnap::bandRect("TOP", 64, 1080)), "[0,-485,8192,0]");
    EXPECT_EQ(jsonCompact(CObjectDetectSnap::bandRect("TOP", 54, 0)), "[0,-819,8192,0]");
    EXPECT_TRUE(CObjectDetectSnap::bandRect("NONE", 64, 1080).empty());

    int size = 0;
    float ratio = 0;
    CObjectDetectSnap::titleFont(parse(R"({"FontSize": 12})"), 1920, 1080, size, ratio);
    EXPECT_EQ(size, 54);  // 12 x min(45, 64) / 10
    EXPECT_FLOAT_EQ(ratio, 1.2f);
    CObjectDetectSnap::titleFont(parse(R"({"FontSize": 20, "FontSizeScale": 0.5})"), 352, 288, size,
                                 ratio);
    EXPECT_EQ(size, 12);  // 10 x 12 / 10
    EXPECT_FLOAT_EQ(ratio, 1.0f);
}

TEST_F(ObjectDetect_Overlay, withoutTheSnapshotConfigurationOnlyTheBlankIsSet) {
    CObjectDetectSnap rule("ObjectDetect");
    auto task = std::make_shared<CSnapTask>(SnapContext(0, 0, "ObjectDetect"), nullptr);
    Json::Value element;
    std::string log = kv::test::captured([&] {
        EXPECT_FALSE(
            rule.getObjectDetectOSDInfo(task, parse(R"({"Code": "HumanTrait"})"), element));
    });
    EXPECT_NE(log.find("get ObjectDetectSnapShot failed"), std::string::npos);
    EXPECT_EQ(jsonCompact(element["Blank"]["BackColor"]), "[0,0,0,128]");
    EXPECT_FALSE(element.isMember("Osd"));
}
