// The person and scene items on fixture events of both layouts.
#include "app/business/overlay/TrafficDefinitions.h"
#include "app/business/overlay/test/OverlayTestEnv.h"

using ovtest::captureLog;
using ovtest::colorCode;
using ovtest::OverlayTest;
using ovtest::parse;

namespace {

enum {
    kUpClothes = 116,
    kDownClothes = 117,
    kUpColor = 118,
    kDownColor = 119,
    kHat = 120,
    kBag = 121,
    kRiders = 142,
    kGender = 143,
    kUmbrella = 144,
    kHandBag = 145,
    kHelmet = 146,
    kAge = 153,
    kNonMotorColor = 154,
    kNonMotorType = 155,
    kFaceAge = 161,
    kFaceGender = 162,
    kFaceExpression = 163,
    kFaceGlass = 164,
    kFaceRespirator = 165,
    kFaceBeard = 166,
    kSkin = 167,
    kHairStyle = 168,
    kFaceScore = 180,
    kNonMotorUmbrella = 184,
};

}  // namespace

using PersonItems = OverlayTest;

TEST_F(PersonItems, trafficLayoutNumbersEveryPerson) {
    checkItems({
        {kUpClothes, R"({"HumanBody": [{"UpClothes": 1}, {"UpClothes": 5}]})",
         "[1]clothes1 [2]clothes5"},
        {kGender, R"({"HumanBody": [{"Gender": 1}, {"Gender": 2}, {}]})",
         "[1]male [2]female [3]unknown"},
        {kGender, R"({"HumanBody": [{"Gender": 1}]})", "male"},
        {kGender, R"({"HumanBody": []})", "unknown"},
        {kGender, R"({"HumanBody": {"Gender": 1}})", "unknown"},
        {kGender, R"({})", "unknown"},
        {kBag, R"({"HumanBody": [{"Bag": 2}, {"Bag": "2"}]})", "[1]have [2]unknown"},
        {kAge, R"({"HumanBody": [{"Age": 3}]})", "age3"},
        {kUpColor,
         R"({"HumanBody": [{"UpperBodyColor": [255, 0, 0, 0]}, {"UpperBodyColor": [1, 2]}]})",
         "[1]pc" + colorCode("[255, 0, 0, 0]") + " [2]unknown"},
        {kFaceGender, R"({"HumanFace": [{"Gender": 2}, {"Gender": 1}]})", "[1]female [2]male"},
        {kFaceAge, R"({"HumanFace": [{"Age": 4123456789}, {}]})", "[1]4123456 [2]unknown"},
        {kSkin, R"({"HumanFace": [{"ArgFS": 0}, {"ArgFS": 2}]})", "[1]unknown [2]skin2"},
        {kFaceScore, R"({"HumanFace": [{"FaceQuality": 80}, {}, {"FaceQuality": 9}]})",
         "[1]80 [2]unknown [3]9"},
        {kFaceScore, R"({"HumanFace": [{"FaceQuality": 80}]})", "80"},
        {kFaceScore, R"({"HumanFace": []})", "unknown"},
        {kFaceScore, R"({"HumanFace": [{"FaceQuality": -1}, {"FaceQuality": "80"}]})",
         "[1]-1 [2]unknown"},
        // A colour of five values is not one.
        {kUpColor, R"({"HumanBody": [{"UpperBodyColor": [255, 0, 0, 0, 0]}]})", "unknown"},
        {kNonMotorUmbrella, R"({"HumanBody": [{"Umbrella": 2}, {"Umbrella": 1}]})", "have"},
        {kNonMotorUmbrella, R"({"HumanBody": []})", "unknown"},
        // The items beside the ones above, each on its own attribute.
        {kDownColor,
         R"({"HumanBody": [{"LowerBodyColor": [0, 0, 255, 0], "UpperBodyColor": [255, 0, 0, 0]}]})",
         "pc" + colorCode("[0, 0, 255, 0]")},
        {kUmbrella, R"({"HumanBody": [{"Umbrella": 2}, {"Umbrella": 1}]})", "[1]have [2]none"},
        {kHairStyle, R"({"HumanBody": [{"HairStyle": 2, "Age": 3}]})", "hair2"},
        {kFaceBeard, R"({"HumanFace": [{"Beard": 1, "Glass": 2}, {"Beard": 2}]})",
         "[1]none [2]have"},
        {kDownClothes, R"({"HumanBody": [{"DownClothes": 3, "UpClothes": 1}]})", "clothes3"},
        {kHat, R"({"HumanBody": [{"HasHat": 2, "Bag": 1}, {"HasHat": 1}]})", "[1]have [2]none"},
        {kHandBag, R"({"HumanBody": [{"CarrierBag": 2, "Bag": 1}]})", "have"},
        {kFaceGlass, R"({"HumanFace": [{"Glass": 1, "Beard": 2}]})", "glass1"},
        {kFaceRespirator, R"({"HumanFace": [{"Mask": 2, "Beard": 1}]})", "have"},
        {kFaceExpression, R"({"HumanFace": [{"Express": 3, "Glass": 2}]})", "expr3"},
    });
    // A value past the list's end keeps the unknown word, with a warning.
    const std::string log = captureLog(
        [&] { EXPECT_EQ(textOf(kUpClothes, R"({"HumanBody": [{"UpClothes": 12}]})"), "unknown"); });
    EXPECT_NE(log.find("parse typeValue:12 fail"), std::string::npos) << log;
}

TEST_F(PersonItems, numberedListsAreCutOnCharacterBoundaries) {
    Json::Value many;
    for (int i = 0; i < 10; ++i) many["HumanBody"][i]["UpClothes"] = 5;
    const std::string english = text(kUpClothes, many);
    EXPECT_EQ(english, std::string("[1]clothes5 [2]clothes5 [3]clothes5 [4]clothes5 [5]clothes5 "
                                   "[6]clothes5 [7]clothes5 [8]clothes5 [9]clothes5 [10]clothes5")
                           .substr(0, 62));

    setLanguage("SimpChinese");
    const std::string chinese = text(kUpClothes, many);
    EXPECT_LE(chinese.size(), 62u);
    EXPECT_GE(chinese.size(), 60u);
    EXPECT_TRUE(ovtest::validUtf8(chinese)) << chinese;
    EXPECT_EQ(chinese.compare(0, 3, "[1]"), 0);
    // One piece alone is held to 63 bytes.
    Json::Value one;
    one["HumanFace"][0]["FaceQuality"] = 1;
    EXPECT_EQ(text(kFaceScore, one), "1");
    Json::Value texts = ovtest::englishTexts();
    texts["traffic_title.clothes"] = "c0|c1|c2|c3|c4|" + std::string(80, 'x') + "|c6|c7|c8";
    setEnglish(texts);
    Json::Value longOne;
    longOne["HumanBody"][0]["UpClothes"] = 5;
    EXPECT_EQ(text(kUpClothes, longOne), std::string(63, 'x'));
}

TEST_F(PersonItems, objectDetectionLayoutDescribesOneObject) {
    layout(1);
    checkItems({
        // "NonMotor" null: the first element of "Objects".
        {kUpColor, R"({"NonMotor": null, "Objects": [{"UpperBodyColor": [255, 0, 0, 0]}, {}]})",
         "Upper:cc" + colorCode("[255, 0, 0, 0]")},
        {kUpColor,
         R"({"NonMotor": [{"UpperBodyColor": [0, 255, 0, 0]}, {"UpperBodyColor": [255, 0, 0, 0]}],
            "Objects": [{"UpperBodyColor": [0, 0, 255, 0]}]})",
         "Upper:cc" + colorCode("[0, 255, 0, 0]")},
        // An empty "NonMotor" array still names the described object: it has none.
        {kBag, R"({"NonMotor": [], "Objects": [{"Bag": 1}]})", "&ivs.BagStatus:N/A"},
        {kUpClothes, R"({"Objects": [{"UpClothes": 5}]})", "&ivs.UpClothesType:N/A"},
        {kUpClothes, R"({"Objects": [{"UpClothes": 6}]})", "&ivs.UpClothesType:&ivs.ShortSleeve"},
        {kUpClothes, R"({"Objects": [{"UpClothes": 1}]})", "&ivs.UpClothesType:&ivs.LongSleeve"},
        {kUpClothes, R"({"Objects": [{"UpClothes": "1"}]})", "&ivs.UpClothesType:N/A"},
        {kUpClothes, R"({"Objects": [{"UpClothes": 2}]})", "&ivs.UpClothesType:&ivs.ShortSleeve"},
        // A code that fails its member's check counts as 0, whatever it names for the other.
        {kUpClothes, R"({"Objects": [{"UpClothes": 3}]})", "&ivs.UpClothesType:N/A"},
        {kDownClothes, R"({"Objects": [{"DownClothes": 6}]})", "&ivs.DownClothesType:N/A"},
        {kDownClothes, R"({"Objects": [{"DownClothes": 8}]})", "&ivs.DownClothesType:&ivs.Dress"},
        {kDownClothes, R"({"Objects": [{"DownClothes": 4}]})", "&ivs.DownClothesType:&ivs.Shorts"},
        // A missing colour reads as all zeros.
        {kUpColor, R"({"Objects": [{}]})", "Upper:cc" + colorCode("[0, 0, 0, 0]")},
        {kDownClothes, R"({"Objects": [{"DownClothes": 5}]})", "&ivs.DownClothesType:&ivs.Dress"},
        {kDownClothes, R"({"Objects": [{"DownClothes": 2}]})", "&ivs.DownClothesType:N/A"},
        {kDownClothes, R"({"Objects": [{"DownClothes": 1}]})", "&ivs.DownClothesType:N/A"},
        {kDownClothes, R"({"Objects": [{"DownClothes": 7}]})", "&ivs.DownClothesType:&ivs.Shorts"},
        {kDownClothes, R"({"Objects": [{"DownClothes": 3}]})",
         "&ivs.DownClothesType:&ivs.Trousers"},
        {kAge, R"({"Objects": [{"Age": 13}]})", " Age:&com.Child"},
        {kAge, R"({"Objects": [{"Age": 14}]})", " Age:&com.Teenager"},
        {kAge, R"({"Objects": [{"Age": 60}]})", " Age:&com.OldAged"},
        // The last year of each band.
        {kAge, R"({"Objects": [{"Age": 6}]})", " Age:&com.Infant"},
        {kAge, R"({"Objects": [{"Age": 19}]})", " Age:&com.Teenager"},
        {kAge, R"({"Objects": [{"Age": 39}]})", " Age:&com.Youth"},
        {kAge, R"({"Objects": [{"Age": 59}]})", " Age:&com.MiddleAged"},
        {kAge, R"({"Objects": [{"Age": 0}]})", " Age:N/A"},
        {kBag, R"({"Objects": [{"Bag": 0, "CarrierBag": 2}]})",
         "&ivs.BagStatus:&ivs.CarrierBagStatus"},
        {kBag, R"({"Objects": [{"MessengerBag": 2}]})", "&ivs.BagStatus:N/A"},
        {kBag, R"({"Objects": [{"Bag": 1}]})", "&ivs.BagStatus:No"},
        {kBag, R"({"Objects": [{"ShoulderBag": 2, "Bag": 2}]})",
         "&ivs.BagStatus:&ivs.HumanPacksack"},
        {kBag, R"({"Objects": [{}]})", "&ivs.BagStatus:N/A"},
        {kBag, R"({"Objects": [{"ShoulderBag": 2, "CarrierBag": 1}]})",
         "&ivs.BagStatus:&ivs.ShoulderBag"},
        // The shoulder and messenger bags count only as unsigned numbers.
        {kBag, R"({"Objects": [{"ShoulderBag": true}]})", "&ivs.BagStatus:N/A"},
        {kBag, R"({"Objects": [{"MessengerBag": true}]})", "&ivs.BagStatus:N/A"},
        {kHat, R"({"Objects": [{}]})", "Hat:"},
        {kHat, R"({"Objects": [{"HasHat": 2, "Cap": 3}]})", "Hat:&ivs.SafeHat"},
        {kHat, R"({"Objects": [{"HasHat": 2, "Cap": 1}]})", "Hat:&conf_ivs.face.haveHat"},
        {kHat, R"({"Objects": [{"HasHat": 2, "Cap": 2}]})", "Hat:&ivs.Helmet"},
        {kHat, R"({"Objects": [{"HasHat": 2}]})", "Hat:N/A"},
        {kHat, R"({"Objects": [{"HasHat": 1}]})", "Hat:No"},
        {kHat, R"({"Objects": [{"HasHat": "x"}]})", "Hat:N/A"},
        {kGender, R"({"Objects": [{"Sex": "Woman"}]})", "Gender:F"},
        {kGender, R"({"Objects": [{"Sex": "Alien"}]})", "Gender:Alien"},
        {kGender, R"({"Objects": [{"Sex": "Unknown"}]})", "Gender:N/A"},
        {kGender, R"({"Objects": [{}]})", "Gender:N/A"},
        {kFaceGender, R"({"Objects": [{"Sex": "Man"}]})", "Gender:M"},
        {kFaceGender, R"({"Objects": [{"Sex": "Unknown"}]})", "Gender:Unknown"},
        {kFaceGender, R"({"Objects": [{}]})", ""},
        {kHandBag, R"({"Objects": [{"CarrierBag": 2}]})", "&ivs.CarrierBagStatus:yes"},
        {kHandBag, R"({"Objects": [{"CarrierBag": 1}]})", "&ivs.CarrierBagStatus:no"},
        {kHandBag, R"({"Objects": [{"CarrierBag": 3}]})", "&ivs.CarrierBagStatus:N/A"},
        {kFaceExpression, R"({"Objects": [{"Emotion": "Neutral"}]})", "  &Emotion:&Calm"},
        {kFaceExpression, R"({"Objects": [{"Emotion": "Bored"}]})", "  &Emotion:N/A"},
        {kFaceGlass, R"({"Objects": [{"Glass": 2}]})", "  &Glasses:&WearGlasses"},
        {kFaceGlass, R"({"Objects": [{"Glass": "1"}]})", "  &Glasses:N/A"},
        {kFaceGlass, R"({"Objects": [{"Glass": 4}]})", "  &Glasses:&conf_ivs.face.glassBlack"},
        {kFaceGlass, R"({"Objects": [{"Glass": 5}]})", "  &Glasses:N/A"},
        {kFaceAge, R"({"Objects": [{"Age": 50}]})", " Age:30"},
        {kFaceAge, R"({"Vehicle": {"Faces": [{"Age": 25}, {}]}})", " Age:[1]25 [2]30"},
        {kFaceAge, R"({"Vehicle": {"Faces": [{"Age": 25}]}})", " Age:25"},
        {kSkin, R"({"HumanFace": [{"ArgFS": 3}]})", "skin3"},  // as in the traffic layout
        {kNonMotorUmbrella, R"({"Objects": [{"Umbrella": 2}]})", "&ivs.Umbrella:Yes"},
        {kUmbrella, R"({"Objects": [{"Umbrella": 1}]})", "&ivs.Umbrella:No"},
        {kUmbrella, R"({"Objects": [{"Umbrella": "2"}]})", "&ivs.Umbrella:N/A"},
        {kUmbrella, R"({"Objects": [{"Umbrella": true}]})", "&ivs.Umbrella:N/A"},
        {kNonMotorUmbrella, R"({"Objects": [{"Umbrella": true}]})", "&ivs.Umbrella:N/A"},
        {kHairStyle, R"({"Objects": [{"HairStyle": 2}]})", ""},
        {kFaceBeard, R"({"Objects": [{"Beard": 2}]})", "  &ivs.Goatee:Yes  "},
        {kDownColor,
         R"({"Objects": [{"LowerBodyColor": [0, 0, 255, 0], "UpperBodyColor": [255, 0, 0, 0]}]})",
         "&ivs.LowerBodyColor:cc" + colorCode("[0, 0, 255, 0]")},
        {kGender, R"({"Objects": [{"Sex": "Male"}]})", "Gender:M"},
        {kGender, R"({"Objects": [{"Sex": "Female"}]})", "Gender:F"},
        {kFaceGender, R"({"Objects": [{"Sex": "Female"}]})", "Gender:F"},
        {kFaceGender, R"({"Objects": [{"Sex": "Male"}]})", "Gender:M"},
        // An age that is not an unsigned number has no band (and must not be read as one).
        {kAge, R"({"Objects": [{"Age": true}]})", " Age:N/A"},
        {kAge, R"({"Objects": [{"Age": -5}]})", " Age:N/A"},
        {kAge, R"({"Objects": [{"Age": "13"}]})", " Age:N/A"},
        {kAge, R"({"Objects": [{"Age": 1}]})", " Age:&com.Infant"},
        {kAge, R"({"Objects": [{"Age": 20}]})", " Age:&com.Youth"},
        {kFaceGlass, R"({"Objects": [{"Glass": 1}]})", "  &Glasses:&NoGlasses"},
        {kFaceGlass, R"({"Objects": [{"Glass": 3}]})", "  &Glasses:&SunGlasses"},
        {kFaceGlass, R"({"Objects": [{"Glass": -1}]})", "  &Glasses:N/A"},
        {kHandBag, R"({"Objects": [{"CarrierBag": -2}]})", "&ivs.CarrierBagStatus:N/A"},
        {kUmbrella, R"({"Objects": [{"Umbrella": -1}]})", "&ivs.Umbrella:N/A"},
    });
    // Every emotion the analysis reports has its own word.
    const char* const emotions[][2] = {
        {"Smile", "&Smile"},       {"Anger", "&Rage"},     {"Sadness", "&Sadness"},
        {"Disgust", "&Disgust"},   {"Fear", "&Fear"},      {"Surprise", "&Surprise"},
        {"Neutral", "&Calm"},      {"Laugh", "&Laughter"}, {"Happy", "&Jolly"},
        {"Confused", "&Confused"}, {"Scream", "&Scream"},
    };
    for (const auto& e : emotions) {
        Json::Value data;
        data["Objects"][0]["Emotion"] = e[0];
        EXPECT_EQ(text(kFaceExpression, data), std::string("  &Emotion:") + e[1]) << e[0];
    }
    // Presence values 0 to 3.
    const char* const expected[] = {"N/A", "No", "Yes", "N/A"};
    for (int value = 0; value <= 3; ++value) {
        Json::Value data;
        data["Objects"][0]["Mask"] = value;
        EXPECT_EQ(text(kFaceRespirator, data), std::string("  &ivs.Respirator:") + expected[value]);
    }
    // Neither layout: no text.
    layout(5);
    EXPECT_EQ(textOf(kUpClothes, R"({"HumanBody": [{"UpClothes": 1}]})"), "");
    EXPECT_EQ(textOf(kSkin, R"({"HumanFace": [{"ArgFS": 3}]})"), "skin3");
}

TEST_F(PersonItems, nonMotorVehicles) {
    checkItems({
        {kRiders, R"({})", "1"},
        {kRiders, R"({"NonMotorFeature": {"humanNum": 0}})", "1"},
        {kRiders, R"({"NonMotorFeature": {"humanNum": 1234}})", "123"},
        {kRiders, R"({"NonMotorFeature": {"humanNum": -5}})", "-5"},
        // A helmet value past the list keeps the list's field 1.
        {kHelmet, R"({"NonMotorFeature": {"Helmet": 7}})", "none"},
        {kHelmet, R"({})", "none"},
        {kHelmet, R"({"NonMotorFeature": {"Helmet": 2}})", "have"},
        {kNonMotorColor, R"({})", "pc1"},
        {kNonMotorColor, R"({"NonMotorFeature": {"MainColor": [255, 0, 0, 0]}})",
         "pc" + colorCode("[255, 0, 0, 0]")},
        {kNonMotorColor, R"({"NonMotorFeature": {"MainColor": "red"}})", "pc1"},
        {kNonMotorType, R"({})", "vt8"},
        {kNonMotorType, R"({"NonMotorFeature": {"Type": 17}})", "vt17"},
        {kNonMotorType, R"({"NonMotorFeature": {"Type": 203}})", "&ivs.MannedConvertibleTricycle"},
        {kNonMotorType, R"({"NonMotorFeature": {"Type": 205}})", "&ivs.ElectricBicycle"},
        {kNonMotorType, R"({"NonMotorFeature": {"Type": 206}})", "vt8"},
        // The last value that selects a field of the list.
        {kNonMotorType, R"({"NonMotorFeature": {"Type": 200}})", "vt200"},
        {kNonMotorType, R"({"NonMotorFeature": {"Type": 0}})", "vt0"},
        {kNonMotorType, R"({"NonMotorFeature": {"Type": 202}})", "&ivs.VanTricycle"},
        {kNonMotorType, R"({"NonMotorFeature": {"Type": 204}})",
         "&ivs.NoMannedConvertibleTricycle"},
    });
    std::string log = captureLog(
        [&] { EXPECT_EQ(textOf(kNonMotorType, R"({"NonMotorFeature": {"Type": 300}})"), "vt8"); });
    EXPECT_NE(log.find("unkown type: 300"), std::string::npos) << log;

    layout(1);
    checkItems({
        {kRiders, R"({"NonMotor": [{"humanNum": 12}]})", "&ivs.Rider:12"},
        {kRiders, R"({"NonMotor": [{}]})", "&ivs.Rider:N/A"},
        {kHelmet, R"({"NonMotor": [{"Helmet": 2}]})", "&ivs.Helmet:Yes"},
        {kHelmet, R"({"NonMotor": [{"Helmet": 0}]})", "&ivs.Helmet:No"},
        {kHelmet, R"({"NonMotor": [{}]})", "&ivs.Helmet:N/A"},
        {kNonMotorType, R"({"NonMotorFeature": {"Type": 201}})", "&ivs.Bicycle"},
    });
    log = captureLog([&] { EXPECT_EQ(textOf(kRiders, R"({"Objects": [{"humanNum": 2}]})"), ""); });
    EXPECT_NE(log.find("data invalid"), std::string::npos) << log;
    log = captureLog([&] { EXPECT_EQ(textOf(kHelmet, R"({"Objects": [{"Helmet": 2}]})"), ""); });
    EXPECT_NE(log.find("data invalid"), std::string::npos) << log;
}

// Short translated lists: the colour of the object-detection layout keeps its label alone, the
// rider's helmet falls back on the presence value of the event's object.
TEST_F(PersonItems, shortListsKeepWhatWasThereBefore) {
    Json::Value texts = ovtest::englishTexts();
    texts["traffic_title.car_color"] = "cc0";
    texts["traffic_title.NoneOrHave"] = "only";
    texts["traffic_title.plate_color_type"] = "pc0";
    setEnglish(texts);
    const std::string red = colorCode("[255, 0, 0, 0]");
    ASSERT_NE(red, "0");
    layout(1);
    const std::string log = captureLog([&] {
        EXPECT_EQ(textOf(kUpColor, R"({"Objects": [{"UpperBodyColor": [255, 0, 0, 0]}]})"),
                  "Upper:");
    });
    EXPECT_NE(log.find(red), std::string::npos) << log;
    layout(0);
    // A colour past the plate colour list keeps the unknown word for that person.
    const std::string colorLog = captureLog([&] {
        EXPECT_EQ(textOf(kUpColor, R"({"HumanBody": [{"UpperBodyColor": [255, 0, 0, 0]}]})"),
                  "unknown");
    });
    EXPECT_NE(colorLog.find("parse typeValue:" + red + " fail"), std::string::npos) << colorLog;
    checkItems({
        {kHelmet, R"({"Object": {"NonMotorFeature": {"Helmet": 2}}})", "Yes"},
        {kHelmet, R"({})", "N/A"},
        {kHelmet, R"({"NonMotorFeature": {"Helmet": 0}})", "only"},
    });
    // Many faces of the object-detection layout are held to 63 bytes.
    layout(1);
    Json::Value faces;
    for (int i = 0; i < 12; ++i) faces["Vehicle"]["Faces"][i]["Age"] = 100;
    std::string all;
    for (int i = 1; i <= 12; ++i) all += "[" + std::to_string(i) + "]100" + (i < 12 ? " " : "");
    EXPECT_EQ(text(kFaceAge, faces), " Age:" + all.substr(0, 63));
}

// With Chinese texts every piece of every person item is whole UTF-8, in both layouts.
TEST_F(PersonItems, chineseTextsStayValid) {
    setLanguage("SimpChinese");
    Json::Value data;
    for (int i = 0; i < 12; ++i) {
        Json::Value body;
        for (const char* m : {"UpClothes", "DownClothes", "HasHat", "Bag", "Gender", "Umbrella",
                              "CarrierBag", "Age", "HairStyle"})
            body[m] = i % 3;
        body["UpperBodyColor"] = parse("[255, 0, 0, 0]");
        body["LowerBodyColor"] = parse("[0, 0, 0, 0]");
        data["HumanBody"].append(body);
        Json::Value face;
        for (const char* m : {"Age", "Gender", "Express", "Glass", "Mask", "Beard", "ArgFS"})
            face[m] = 1 + i % 2;
        data["HumanFace"].append(face);
    }
    data["Objects"][0] = data["HumanBody"][0];
    data["NonMotorFeature"]["Type"] = 3;
    for (int flag : {0, 1}) {
        layout(flag);
        for (int type : {116, 117, 118, 119, 120, 121, 142, 143, 144, 145, 146, 153,
                         154, 155, 161, 162, 163, 164, 165, 166, 167, 168, 180, 184}) {
            const std::string shown = text(type, data);
            EXPECT_TRUE(ovtest::validUtf8(shown)) << type << ": " << shown;
            EXPECT_LE(shown.size(), type == 180 ? 1000u : 127u) << type;
        }
    }
}

TEST_F(PersonItems, sceneItems) {
    push("TrafficViolationCode",
         parse(R"([[{"ViolationCode": {"OverSpeed": "1302", "OverSpeedShowName": "Speeding"}}]])"));
    push("PtzPreset", parse(R"([[{"Name": "North"}, {"Name": ""}], [{"Name": "South"}]])"));
    checkItems({
        {174, R"({"Code": "TrafficOverSpeed"})", "Speeding"},
        {174, R"({"Code": "TrafficParking"})", ""},
        {86, R"({"Class": "Traffic", "Code": "TrafficJunction", "ClassAlias": "Gate"})", "Place:"},
        {86, R"({"PtzID": 1})", ""},  // no "Index": no text
        // Only the gate of a junction names the place alone.
        {86, R"({"Class": "Traffic", "Code": "TrafficJunction"})", ""},
        {160, R"({"Name": "P-12"})", "&ivs.CarposName:P-12"},
        {80, R"({"ComState": "TrafficParkingSpaceParking"})", "&com.State:&com.Enter "},
        {80, R"({"ComState": "TrafficParkingSpaceNoParking"})", "&com.State:&com.Leave "},
        {80, R"({"ComState": "ParkingDetection", "Object": {"ObjectType": "Vehicle"}})",
         "&com.State:&com.Enter "},
        {80, R"({"ComState": "ParkingDetection"})", "&com.State:&ivs.NoMotorVehicle "},
        {80, R"({"ComState": "Other"})", "&com.State: "},
        {182, R"({"Direction": 1})", ""},
        {78, R"({"CommInfo": {"Country": "NL"}})", "NL"},
        {78, R"({"CommInfo": {"Country": 31}})", ""},
        {171, R"({"ParkingTime": 3725})", "1h2m5s"},
        {171, R"({"ParkingTime": 7200})", "2h0m0s"},
        {171, R"({"ParkingTime": 1})", "0h0m1s"},
        {171, R"({"ParkingTime": 3000})", "0h50m0s"},
        {171, R"({"ParkingTime": -5})", "0h0m0s"},
    });
    struct Preset {
        const char* data;
        const char* extra;
        const char* expected;
    } presets[] = {
        {R"({"PtzID": 1})", R"({"Index": 0})", "North"},
        {R"({"PtzID": 1})", R"({"Index": 1})", "South"},
        {R"({"PtzID": 2})", R"({"Index": 0})", "N/A"},
        {R"({"PtzID": 0})", R"({"Index": 0})", "N/A"},
        {R"({"PtzID": 5})", R"({"Index": 3})", "N/A"},
        {R"({})", R"({"Index": 0, "PtzPresetId": 1})", "North"},
        // The event's own preset number comes before the extra data's.
        {R"({"PtzID": 1})", R"({"Index": 0, "PtzPresetId": 2})", "North"},
        {R"({})", R"({"Index": 0})", ""},
    };
    for (const Preset& p : presets) EXPECT_EQ(textOf(86, p.data, p.extra), p.expected) << p.data;
    push("PtzPreset", Json::Value());
    EXPECT_EQ(textOf(86, R"({"PtzID": 1})", R"({"Index": 0})"), "N/A");

    const std::string log = captureLog([&] { EXPECT_EQ(textOf(171, "{}"), "0h0m0s"); });
    EXPECT_NE(log.find("There is no member \"ParkingTime\""), std::string::npos) << log;
}
