// The overlay of object-detection pictures: face codes, font sizes and ratios, the band
// rectangle and the title fonts.
#include <gtest/gtest.h>

#include "app/analyser/IntelliSnap.h"
#include "app/business/objectdetect/ObjectDetectSnap.h"
#include "app/business/objectdetect/test/ObjectDetectTestEnv.h"
#include "app/business/overlay/OSDBase.h"
#include "app/business/overlay/OSDManager.h"
#include "app/config/JsonAccess.h"
#include "app/framework/Locales.h"
#include "platform/components/StandInPlatform.h"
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
    // The ten characters after "%y" are its own, a code among them too.
    face.clear();
    EXPECT_TRUE(
        rule.getHumanFaceOSD(parse(R"({"Objects": [{}]})"), "%y123456789%19", face, 0, false));
    EXPECT_EQ(face, "%y");
    EXPECT_FALSE(rule.getHumanFaceOSD(Json::Value(), kOrder, face, 0, false));
}

TEST_F(ObjectDetect_Overlay, fontSizesRatiosAndBand) {
    EXPECT_EQ(CObjectDetectSnap::mainFontSize(100, 1920), 38);
    EXPECT_EQ(CObjectDetectSnap::mainFontSize(300, 1920), 22);
    EXPECT_EQ(CObjectDetectSnap::mainFontSize(0, 1920), 20);
    EXPECT_EQ(CObjectDetectSnap::mainFontSize(10, 1920), 60);
    // The edges of the band where the size is 2 x width / length itself.
    EXPECT_EQ(CObjectDetectSnap::mainFontSize(192, 1920), 20);
    EXPECT_EQ(CObjectDetectSnap::mainFontSize(202, 1920), 22);  // 19 itself is below the band
    EXPECT_EQ(CObjectDetectSnap::mainFontSize(203, 1920), 22);
    EXPECT_EQ(CObjectDetectSnap::mainFontSize(64, 1920), 60);
    const std::pair<int, float> ratios[] = {{1280, 0.78f}, {1281, 0.8f}, {1920, 0.8f}, {1921, 0.9f},
                                            {1944, 0.9f},  {1945, 1.2f}, {2304, 1.2f}, {2305, 1.3f},
                                            {2688, 1.3f},  {2689, 1.0f}, {3840, 1.0f}};
    for (const auto& r : ratios) EXPECT_FLOAT_EQ(CObjectDetectSnap::mainRatio(r.first), r.second);
    EXPECT_EQ(jsonCompact(CObjectDetectSnap::bandRect("BOTTOM", 64, 1080)), "[0,7733,8192,8192]");
    EXPECT_EQ(jsonCompact(CObjectDetectSnap::bandRect("TOP", 64, 1080)), "[0,-485,8192,0]");
    EXPECT_EQ(jsonCompact(CObjectDetectSnap::bandRect("TOP", 135, 1080)), "[0,-1023,8192,0]");
    EXPECT_EQ(jsonCompact(CObjectDetectSnap::bandRect("TOP", 54, 0)), "[0,-819,8192,0]");
    // Below a picture of unknown height: 0 x 8192 / 64, and a divisor of 0 taken as 540.
    EXPECT_EQ(jsonCompact(CObjectDetectSnap::bandRect("BOTTOM", 64, 0)), "[0,0,8192,8192]");
    EXPECT_EQ(jsonCompact(CObjectDetectSnap::bandRect("BOTTOM", 0, 0)), "[0,0,8192,8192]");
    EXPECT_EQ(jsonCompact(CObjectDetectSnap::bandRect("BOTTOM", 0, 1080)), "[0,8192,8192,8192]");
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
    // x = 1.25 truncates to a tenth of 0 above 1.2: x itself, not the cap.
    CObjectDetectSnap::titleFont(parse(R"({"FontSize": 10})"), 440, 288, size, ratio);
    EXPECT_FLOAT_EQ(ratio, 1.25f);
    CObjectDetectSnap::titleFont(parse(R"({"FontSize": 10})"), 704, 288, size, ratio);
    EXPECT_FLOAT_EQ(ratio, 1.2f);
    // Sizes 7 to 13 are kept, others become 10; 12 rows per 288.
    const std::pair<int, int> sizes[] = {{6, 12}, {7, 8}, {13, 15}, {14, 12}};
    for (const auto& s : sizes) {
        Json::Value widget;
        widget["FontSize"] = s.first;
        CObjectDetectSnap::titleFont(widget, 352, 288, size, ratio);
        EXPECT_EQ(size, s.second) << s.first;
    }
}

// The head of the main text names the object class by the event, and the class's order list
// follows it ("|" becomes a line feed); a face gives its own codes, none here.
TEST_F(ObjectDetect_Overlay, mainTextNamesTheObjectClassOfTheEvent) {
    auto tr = [](const char* key) { return Zorvan::Manager::CLocales::translateText(key); };
    const Json::Value config = parse(R"([{"HumanTraitOSD": {"OSDOrder": "|", "Seperater": "-"},
        "NonMotorOSD": {"OSDOrder": "|", "Seperater": "-"}}])");
    struct Case {
        const char* event;
        std::string text;
    } cases[] = {
        {R"({"Code": "NonMotorDetect", "Data": {"NonMotor": [{"ObjectType": "NonMotor"}]}})",
         tr("&Type") + ":" + tr("&ivs.NoMotorVehicle") + "-\n"},
        {R"({"Code": "TrafficJunction", "Data": {"NonMotor": [{"ObjectType": "NonMotor"}]}})",
         tr("&Type") + ":" + tr("&ivs.NoMotorVehicle") + "-\n"},
        {R"({"Code": "TrafficJunction", "Data": {"ObjectType": "HumanFace",
            "NonMotor": [{"ObjectType": "HumanFace"}]}})",
         tr("&Type") + ":" + tr("&ivs.Face") + "-"},
        {R"({"Code": "HumanTrait", "Data": {"Objects": [{"ObjectType": "Human"}]}})",
         tr("&Type") + ":" + tr("&HumanTrait") + "-\n"},
        {R"({"Code": "HumanTrait", "Data": {"Objects": [{"ObjectType": "HumanFace"}]}})",
         tr("&Type") + ":" + tr("&ivs.Face") + "-"},
        {R"({"Code": "HumanTrait", "Data": {"Objects": [{"ObjectType": "Plate"}]}})", ""},
    };
    CObjectDetectSnap rule("ObjectDetect");
    auto task = std::make_shared<CSnapTask>(SnapContext(0, 0, "ObjectDetect"), nullptr);
    for (const Case& c : cases) {
        Json::Value element;
        ASSERT_TRUE(rule.composeObjectDetectOsd(task, parse(c.event), element, config));
        EXPECT_EQ(element["Osd"][0]["Text"][0].asString(), c.text) << c.event;
    }
}

TEST_F(ObjectDetect_Overlay, withoutTheSnapshotConfigurationOnlyTheBlankIsSet) {
    CObjectDetectSnap rule("ObjectDetect");
    auto task = std::make_shared<CSnapTask>(SnapContext(0, 0, "ObjectDetect"), nullptr);
    Json::Value element;
    std::string log = kv::test::captured(
        [&] { EXPECT_FALSE(rule.getOSDInfo(task, parse(R"({"Code": "HumanTrait"})"), element)); });
    EXPECT_NE(log.find("get ObjectDetectSnapShot failed"), std::string::npos);
    EXPECT_EQ(jsonCompact(element["Blank"]["BackColor"]), "[0,0,0,128]");
    EXPECT_TRUE(element["Blank"]["IgnoreHeight"].isInt());
    EXPECT_EQ(element["Blank"]["IgnoreHeight"].asInt(), 0);
    EXPECT_FALSE(element.isMember("Osd"));
}

// The whole composition of a vehicle picture: the band below it with self-adapting height, the
// ratio of the width's "FontSizeRatio" entry, the band rectangle and the titles (margin
// adaptation off, the second custom title, no user title without a boolean switch).
TEST_F(ObjectDetect_Overlay, bandMainItemAndTitlesOfAVehiclePicture) {
    setProductDefinition(R"({"SupportOSDCoorVariable": true, "SupportsBlackRegionAdaptation": true,
        "SupportBlackSetting": {"SupportScenes": {"ObjectDeteect": {"Support": true}}}})");
    kv::platform::pushConfig(
        "Encode", parse(R"([{"SnapFormat": [{"Video": {"Width": 1920, "Height": 1080}}]}])"));
    kv::platform::pushConfig("FontSizeRatio", parse(R"({"FontSizeRatioParam": [
        {"FontSizeRatioWidth": 1280, "FontSizeRatioValue": 2.0},
        {"FontSizeRatioWidth": 1920, "FontSizeRatioValue": -3},
        {"FontSizeRatioWidth": 1920, "FontSizeRatioValue": 1.5},
        {"FontSizeRatioWidth": 1920, "FontSizeRatioValue": 1.7}]})"));
    kv::platform::pushConfig("VideoWidget", parse(R"([{
        "TimeTitle": {"EncodeBlend": true},
        "ChannelTitle": {"EncodeBlend": true, "TextAlign": 2, "Rect": [1, 2, 3, 4]},
        "CustomTitle": [{"EncodeBlend": true, "Text": "first"}, {"EncodeBlend": true, "Text": "a|b"}],
        "UserDefinedTitle": [{"EncodeBlend": "yes", "Text": "u"}]}])"));
    kv::platform::pushConfig("ChannelTitle", parse(R"([{"Name": "Gate"}])"));
    const Json::Value config = parse(R"([{"VehicleOSD": {"OSDOrder": "", "Seperater": "",
        "OSDBlackRegion": {"OSDPosition": "BOTTOM", "OSDIsAppend": true, "Height": 64,
                           "HeightSelfAdaptation": true}}}])");
    const Json::Value vehicle = parse(R"({"Code": "TrafficJunction", "Data": {"UTC": 100}})");
    CObjectDetectSnap rule("ObjectDetect");
    auto task = std::make_shared<CSnapTask>(SnapContext(0, 0, "ObjectDetect"), nullptr);
    Json::Value element;
    ASSERT_TRUE(rule.composeObjectDetectOsd(task, vehicle, element, config));
    EXPECT_EQ(jsonCompact(element["Blank"]),
              R"({"BackColor":[0,0,0,128],"Height":64,"IgnoreHeight":1,"OSDPosition":"BOTTOM"})");
    const Json::Value& osd = element["Osd"];
    ASSERT_EQ(osd.size(), 4u);
    const Json::Value& main = osd[0];
    EXPECT_EQ(main["RectCoord"].asString(), "OnBlank");
    EXPECT_EQ(main["TextAlign"].asInt(), 0);
    EXPECT_DOUBLE_EQ(main["Ratio"].asDouble(), 1.5);  // the first entry of the width
    EXPECT_TRUE(main["HeightSelfAdaptation"].asBool());
    EXPECT_EQ(main["BlackHeightPosition"].asString(), "BOTTOM");
    EXPECT_EQ(main["FontSize"].asInt(), 48);  // self-adapting
    EXPECT_EQ(jsonCompact(main["FrontColor"]), "[255,255,255,255]");
    EXPECT_EQ(jsonCompact(main["Rect"]), "[0,7733,8192,8192]");
    EXPECT_FALSE(main.isMember("Index"));
    const std::string head = Zorvan::Manager::CLocales::translateText("&Type") + ":" +
                             Zorvan::Manager::CLocales::translateText("&ivs.MotorVehicle") + " ";
    EXPECT_EQ(main["Text"][0].asString().substr(0, head.size()), head);
    for (Json::ArrayIndex i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(osd[i]["Index"].asInt(), static_cast<int>(i) - 1);
        EXPECT_FALSE(osd[i]["MarginAdaptEnable"].asBool());
        EXPECT_EQ(osd[i]["RectCoord"].asString(), "WithoutBlank");
        EXPECT_EQ(osd[i]["FontSize"].asInt(), 45);  // size 10 on 1080 rows
        EXPECT_NEAR(osd[i]["Ratio"].asDouble(), 1.2, 1e-6);
    }
    EXPECT_EQ(osd[1]["TextAlign"].asInt(), 0);
    EXPECT_EQ(osd[2]["Text"][0].asString(), "Gate");
    EXPECT_EQ(osd[2]["TextAlign"].asInt(), 2);
    EXPECT_EQ(jsonCompact(osd[2]["Rect"]), "[1,2,3,4]");
    EXPECT_EQ(osd[3]["Text"][0].asString(), "a\nb");

    // Without the append flag only the main item; a band of "NONE" has no height and no
    // rectangle; an event of no class composes nothing.
    const Json::Value bare = parse(R"([{"VehicleOSD": {"OSDBlackRegion": {"OSDPosition": "NONE",
        "OSDIsAppend": false, "Height": 64}}}])");
    Json::Value few;
    ASSERT_TRUE(rule.composeObjectDetectOsd(task, vehicle, few, bare));
    EXPECT_EQ(few["Osd"].size(), 1u);
    EXPECT_EQ(few["Blank"]["Height"].asUInt(), 0u);
    EXPECT_EQ(few["Blank"]["IgnoreHeight"].asInt(), 0);
    EXPECT_FALSE(few["Osd"][0].isMember("Rect"));
    Json::Value none;
    std::string log = kv::test::captured([&] {
        EXPECT_FALSE(rule.composeObjectDetectOsd(task, parse(R"({"Code": "Other"})"), none, bare));
    });
    EXPECT_NE(log.find("event error"), std::string::npos);

    // Without black-setting support the band keeps its defaults: above, appended, 64 rows.
    setProductDefinition(R"({"SupportOSDCoorVariable": true})");
    CObjectDetectSnap plain("ObjectDetect");
    Json::Value defaults;
    ASSERT_TRUE(plain.composeObjectDetectOsd(task, vehicle, defaults, bare));
    EXPECT_EQ(defaults["Blank"]["OSDPosition"].asString(), "TOP");
    EXPECT_EQ(defaults["Blank"]["Height"].asUInt(), 64u);
    EXPECT_EQ(jsonCompact(defaults["Osd"][0]["Rect"]), "[0,-485,8192,0]");
    EXPECT_EQ(defaults["Osd"].size(), 4u);
}

// Self-adaptation needs both the product's black-region adaptation support and the band's switch;
// only then the font is 48 and the band position is named, and only a self-adapting band that is
// shown ignores its height.
TEST_F(ObjectDetect_Overlay, selfAdaptationNeedsSupportAndTheBandsSwitch) {
    struct Case {
        bool support, bandSwitch;
        const char* position;
        int fontSize;
        bool named;
        int ignoreHeight;
    } cases[] = {
        {true, true, "TOP", 48, true, 1},       {false, true, "TOP", 60, false, 0},
        {true, false, "TOP", 60, false, 0},     {true, true, "NONE", 48, true, 0},
        {false, false, "BOTTOM", 60, false, 0},
    };
    kv::platform::pushConfig(
        "Encode", parse(R"([{"SnapFormat": [{"Video": {"Width": 1920, "Height": 1080}}]}])"));
    const Json::Value vehicle = parse(R"({"Code": "TrafficJunction", "Data": {}})");
    auto task = std::make_shared<CSnapTask>(SnapContext(0, 0, "ObjectDetect"), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.position) + (c.support ? " support" : "") +
                     (c.bandSwitch ? " switch" : ""));
        setProductDefinition(
            std::string(R"({"SupportsBlackRegionAdaptation": )") + (c.support ? "true" : "false") +
            R"(, "SupportBlackSetting": {"SupportScenes": {"ObjectDeteect": {"Support": true}}}})");
        CObjectDetectSnap rule("ObjectDetect");
        Json::Value config(Json::arrayValue);
        Json::Value& band = config[0]["VehicleOSD"]["OSDBlackRegion"];
        band["OSDPosition"] = c.position;
        band["OSDIsAppend"] = false;
        band["HeightSelfAdaptation"] = c.bandSwitch;
        Json::Value element;
        ASSERT_TRUE(rule.composeObjectDetectOsd(task, vehicle, element, config));
        const Json::Value& main = element["Osd"][0];
        EXPECT_EQ(main["FontSize"].asInt(), c.fontSize);  // 60: a short text 1920 wide
        EXPECT_EQ(main.isMember("BlackHeightPosition"), c.named);
        EXPECT_EQ(jsonText(main["BlackHeightPosition"]), c.named ? c.position : "");
        EXPECT_EQ(element["Blank"]["IgnoreHeight"].asInt(), c.ignoreHeight);
        EXPECT_FALSE(main.isMember("Rect"));  // no overlay coordinate support
    }
}

// The user-defined title (the first "UserDefinedTitle" element) comes last, as index 3, with its
// lines broken at "|"; a title whose switch is off is left out.
TEST_F(ObjectDetect_Overlay, userDefinedTitleIsTheLastItem) {
    kv::platform::pushConfig("VideoWidget", parse(R"([{
        "ChannelTitle": {"EncodeBlend": false},
        "CustomTitle": [{"EncodeBlend": true, "Text": "first"}],
        "UserDefinedTitle": [{"EncodeBlend": true, "Text": "x|y|z", "TextAlign": 1}]}])"));
    CObjectDetectSnap rule("ObjectDetect");
    auto task = std::make_shared<CSnapTask>(SnapContext(0, 0, "ObjectDetect"), nullptr);
    Json::Value element;
    ASSERT_TRUE(rule.composeObjectDetectOsd(
        task, parse(R"({"Code": "TrafficJunction", "Data": {}})"), element, parse("[{}]")));
    const Json::Value& osd = element["Osd"];
    ASSERT_EQ(osd.size(), 2u);
    EXPECT_EQ(osd[1]["Index"].asInt(), 3);
    EXPECT_EQ(osd[1]["Text"][0].asString(), "x\ny\nz");
    EXPECT_EQ(osd[1]["TextAlign"].asInt(), 1);
    EXPECT_EQ(osd[1]["RectCoord"].asString(), "WithoutBlank");
}

// A product definition that does not name the black-region adaptation support has none: a
// self-adapting band is then treated as a fixed one.
TEST_F(ObjectDetect_Overlay, adaptationSupportIsOffWhenTheDefinitionOmitsIt) {
    kv::platform::pushConfig(
        "Encode", parse(R"([{"SnapFormat": [{"Video": {"Width": 1920, "Height": 1080}}]}])"));
    setProductDefinition(
        R"({"SupportBlackSetting": {"SupportScenes": {"ObjectDeteect": {"Support": true}}}})");
    CObjectDetectSnap rule("ObjectDetect");
    auto task = std::make_shared<CSnapTask>(SnapContext(0, 0, "ObjectDetect"), nullptr);
    Json::Value config(Json::arrayValue);
    Json::Value& band = config[0]["VehicleOSD"]["OSDBlackRegion"];
    band["OSDPosition"] = "TOP";
    band["OSDIsAppend"] = false;
    band["HeightSelfAdaptation"] = true;
    Json::Value element;
    ASSERT_TRUE(rule.composeObjectDetectOsd(
        task, parse(R"({"Code": "TrafficJunction", "Data": {}})"), element, config));
    EXPECT_EQ(element["Osd"][0]["FontSize"].asInt(), 60);
    EXPECT_FALSE(element["Osd"][0].isMember("BlackHeightPosition"));
    EXPECT_EQ(element["Blank"]["IgnoreHeight"].asInt(), 0);
}

namespace {

// Reads the layout flag a channel's overlay items see.
class FlagReader : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string&, const Json::Value&, const Json::Value&) override {}
};

}  // namespace

// The main text joins the item texts with the class's separator and switches the channel's items
// to the object-detection layout; the time title shows the event's own time, left-aligned whatever
// the widget says; a band height from the configuration is kept.
TEST_F(ObjectDetect_Overlay, mainTextTimeTitleAndBandHeightFollowTheEvent) {
    setProductDefinition(
        R"({"SupportBlackSetting": {"SupportScenes": {"ObjectDeteect": {"Support": true}}}})");
    const Json::Value widgets = parse(R"([{"TimeTitle": {"EncodeBlend": true, "TextAlign": 2}}])");
    kv::platform::pushConfig("VideoWidget", widgets);
    COSDBase::setChannelFlag(0, 0);
    CObjectDetectSnap rule("ObjectDetect");
    auto task = std::make_shared<CSnapTask>(SnapContext(0, 0, "ObjectDetect"), nullptr);
    const Json::Value event = parse(R"({"Code": "TrafficJunction", "Data": {"UTC": 1600000000}})");
    Json::Value element;
    ASSERT_TRUE(rule.composeObjectDetectOsd(
        task, event, element, parse(R"([{"VehicleOSD": {"OSDOrder": "%11%11", "Seperater": "/",
            "OSDBlackRegion": {"OSDPosition": "TOP", "Height": 80}}}])")));
    FlagReader reader(0);
    EXPECT_EQ(reader.getChannelFlag(), static_cast<uint32_t>(osdLayoutObjectDetect));
    COSDBase::setChannelFlag(0, 0);

    const Json::Value& osd = element["Osd"];
    ASSERT_EQ(osd.size(), 2u);
    // Two (empty) item texts after the head, one separator between them.
    const std::string head = Zorvan::Manager::CLocales::translateText("&Type") + ":" +
                             Zorvan::Manager::CLocales::translateText("&ivs.MotorVehicle") + "/";
    EXPECT_EQ(osd[0]["Text"][0].asString(), head + "/");
    EXPECT_EQ(element["Blank"]["Height"].asUInt(), 80u);

    Json::Value colour;
    std::string timeText, epochText;
    COSDManager::getTimeTitleText(0, widgets, 1600000000, colour, timeText);
    COSDManager::getTimeTitleText(0, widgets, 0, colour, epochText);
    ASSERT_NE(timeText, epochText);
    EXPECT_EQ(osd[1]["Text"][0].asString(), timeText);
    EXPECT_EQ(osd[1]["TextAlign"].asInt(), 0);
    EXPECT_EQ(osd[1]["Index"].asInt(), 0);
}
