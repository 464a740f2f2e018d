#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/analyser/test/AnalyserTestEnv.h"
#include "app/business/roadDamage/RoadDamageOsd.h"
#include "app/config/AppDefinition.h"
#include "app/framework/Locales.h"

using namespace Zorvan::Intelli;

namespace {

class RoadDamage_Overlay : public antest::AnalyserTest {
protected:
    Json::Value picture(const char* cfg, const char* widget, int w, int h,
                        const char* event = R"({"Data": {}})", int channel = 0) {
        m_cfg = antest::parse(cfg);
        m_widget = antest::parse(widget);
        m_event = antest::parse(event);
        m_titles = antest::parse(R"([{"Name": "Gate|North"}, {"Name": "Yard|South"}])");
        RoadDamageOsdInput in;
        in.channel = channel;
        in.osdCfg = &m_cfg;
        in.event = &m_event;
        in.videoWidget = &m_widget;
        in.channelTitle = &m_titles;
        in.lines = {"line one", "line two"};
        in.width = w;
        in.height = h;
        Json::Value pic(Json::objectValue);
        fillRoadDamageOsd(in, pic);
        return pic;
    }
    // The localised weekday names the time title reads, "|"-separated from Sunday.
    void useWeekdays(const std::string& names) {
        std::filesystem::create_directories(m_root.path() + "/app/web/lang");
        std::ofstream(m_root.path() + "/app/web/lang/English.txt")
            << "\xEF\xBB\xBF{\"conf_tim.weekday\": \"" << names << "\"}";
        antest::writeUnder(m_root.path(), "app/pd/ProductDefinition",
                           R"({"Languages": ["English"]})");
        CAppDefinition::destroyInstance();
        Zorvan::Manager::CLocales::instance()->config(Json::Value());
    }
    void TearDown() override {
        CAppDefinition::destroyInstance();
        antest::AnalyserTest::TearDown();
    }
    Json::Value m_cfg, m_widget, m_event, m_titles;
};

const char* const kTitles = R"({"TimeTitle": {"Enable": true}, "ChannelTitle": {"Enable": true},
    "OSD": {"OSDWholeAttr": {"FontColor": [1, 2, 3, 4], "FontSize": 30, "Position": [8192, 0]},
            "OSDBlackRegion": {"Height": 0}}})";

}  // namespace

TEST_F(RoadDamage_Overlay, fontFollowsTheSnapshotSize) {
    struct Case {
        int w, h, font;
        double ratio;
    } cases[] = {{1920, 1080, 45, 1.2},
                 {704, 576, 24, 1.0},
                 // Below the cap the ratio keeps its fraction: 1000 x 288 / 700 / 352.
                 {1000, 700, 29, 288000.0 / 700.0 / 352.0}};
    for (const Case& c : cases) {
        Json::Value pic = picture(
            kTitles,
            R"([{"FontSize": 10, "TimeTitle": {"FrontColor": [9, 9, 9, 9], "Rect": [5, 6, 7, 8]},
                         "ChannelTitle": {"Rect": [1, 2, 3, 4], "TextAlign": 2, "FrontColor": [7, 7, 7, 7]}}])",
            c.w, c.h);
        EXPECT_EQ(pic["Osd"][1]["FontSize"].asInt(), c.font) << c.w;
        EXPECT_NEAR(pic["Osd"][1]["Ratio"].asDouble(), c.ratio, 1e-6) << c.w;
        EXPECT_NEAR(pic["Osd"][2]["Ratio"].asDouble(), c.ratio, 1e-6) << c.w;
        EXPECT_EQ(pic["Osd"][2]["FontSize"].asInt(), c.font);
        EXPECT_EQ(pic["Osd"][2]["Text"][0].asString(), "Gate\nNorth");
        EXPECT_EQ(pic["Osd"][2]["TextAlign"].asInt(), 2);
        EXPECT_EQ(pic["Osd"][0]["FontSize"].asInt(), 30);
        EXPECT_EQ(pic["Osd"][0]["Text"][1].asString(), "line two");
        // Colours and places: the event block's from the overlay, the titles' from the widget.
        EXPECT_EQ(pic["Blank"], antest::parse(R"({"Height": 0})"));
        EXPECT_EQ(pic["Osd"][0]["FrontColor"], antest::parse("[1, 2, 3, 4]"));
        EXPECT_EQ(pic["Osd"][1]["FrontColor"], antest::parse("[9, 9, 9, 9]"));
        EXPECT_EQ(pic["Osd"][1]["Rect"], antest::parse("[5, 6, 7, 8]"));
        EXPECT_EQ(pic["Osd"][2]["FrontColor"], antest::parse("[7, 7, 7, 7]"));
        EXPECT_EQ(pic["Osd"][2]["Rect"], antest::parse("[1, 2, 3, 4]"));
    }
}

TEST_F(RoadDamage_Overlay, eventBlockPlacement) {
    Json::Value pic = picture(kTitles, "[{}]", 1920, 1080);
    const Json::Value& b = pic["Osd"][0];
    EXPECT_EQ(b["Rect"], antest::parse("[4097, 0, 8192, 4095]"));
    EXPECT_EQ(b["TextAlign"].asInt(), 2);
    EXPECT_EQ(b["RectCoord"].asString(), "WithoutBlank");
    EXPECT_EQ(b["WrapWidth"].asInt(), 4096);
    // The event block keeps its margins; the titles adapt theirs.
    EXPECT_EQ(b["MarginAdaptEnable"], Json::Value(false));
    EXPECT_EQ(pic["Osd"][1]["MarginAdaptEnable"], Json::Value(true));
    EXPECT_EQ(pic["Osd"][2]["MarginAdaptEnable"], Json::Value(true));

    Json::Value blank;
    placeEventBlock(antest::parse("[8192, 0]"), 40, blank);
    EXPECT_EQ(blank["Rect"], antest::parse("[0, 0, 0, 0]"));
    EXPECT_EQ(blank["TextAlign"].asInt(), 0);
    EXPECT_EQ(blank["RectCoord"].asString(), "OnBlank");

    struct Case {
        const char* position;
        const char* rect;
        const char* textAlign;  // "null": not written
    } corners[] = {{"[0, 0]", "[0, 0, 4095, 4095]", "0"},
                   {"[0, 8192]", "[0, 4097, 4095, 8192]", "0"},
                   {"[8192, 8192]", "[4097, 4097, 8192, 8192]", "2"},
                   {"[100, 200]", "[100, 200]", "null"}};
    for (const Case& c : corners) {
        Json::Value block;
        placeEventBlock(antest::parse(c.position), 0, block);
        EXPECT_EQ(block["Rect"], antest::parse(c.rect)) << c.position;
        EXPECT_EQ(block["TextAlign"], antest::parse(c.textAlign)) << c.position;
    }

    // Another scheme leaves block 0 out; the titles stay.
    Json::Value every = picture(R"({"TimeTitle": {"Enable": true}, "ChannelTitle": {"Enable": true},
        "OSD": {"OSDAttrScheme": "Every Item"}})",
                                "[{}]", 704, 576);
    EXPECT_TRUE(every["Osd"][0].isNull());
    EXPECT_FALSE(every["Osd"][1].isNull());
    EXPECT_FALSE(every["Osd"][2].isNull());
}

TEST_F(RoadDamage_Overlay, weekdayOnANewLine) {
    useWeekdays("Sunday|Monday|Tuesday|Wednesday|Thursday|Friday|Saturday");
    Json::Value pic =
        picture(kTitles, R"([{"TimeTitle": {"ShowWeek": true, "WeekPosition": "Newline"}}])", 704,
                576, R"({"Data": {"UTC": 1704110400}})");
    const std::string text = pic["Osd"][1]["Text"][0].asString();
    EXPECT_EQ(text, "2024-01-01 12:00:00|Monday");
    CAppDefinition::destroyInstance();
}

TEST_F(RoadDamage_Overlay, boxesMapOntoThePicture) {
    Json::Value pic(Json::objectValue);
    ASSERT_TRUE(
        fillCoorModifyInEvent(antest::parse(R"({"Object": {"BoundingBox": [4096, 4096, 8192, 8192],
        "Center": [4096, 0]}, "CommInfo": {"OriginalBoundingBox": [[0, 0, 0, 0], [5, 6, 7, 8]]}})"),
                              1920, 1080, pic));
    const Json::Value& list = pic["CoorModifyInEvent"];
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["Box"]["Rect"], antest::parse("[960, 540, 1920, 1080]"));
    EXPECT_EQ(list[0]["Box"]["Coor"], antest::parse("[1920, 1080]"));
    ASSERT_EQ(list[0]["Dst"].size(), 3u);
    EXPECT_EQ(list[0]["Dst"][0]["Path"].asString(), ".Events.[0].Data.Object.OriginalBoundingBox");
    EXPECT_EQ(list[0]["Dst"][1]["DstCoor"], antest::parse("[8192, 8192]"));
    EXPECT_EQ(list[0]["Dst"][2]["Offset"][0]["Pos"].asInt(), 308);
    EXPECT_EQ(list[0]["Dst"][2]["Offset"][3]["Pos"].asInt(), 320);
    EXPECT_EQ(list[0]["Dst"][2]["BoxType"].asInt(), 1);
    EXPECT_EQ(list[1]["Box"]["Rect"], antest::parse("[960, 0, 960, 0]"));
    EXPECT_EQ(list[2]["Box"]["Rect"],
              antest::parse("[5, 6, 7, 8]"));  // unscaled; the zero box adds nothing
    EXPECT_EQ(list[2]["Dst"][0]["Path"].asString(),
              ".Events.[0].Data.CommInfo.OriginalBoundingBox.[1]");

    // A vehicle's box goes back into the event only (no record offsets); its centre is scaled
    // on both axes.
    Json::Value car(Json::objectValue);
    fillCoorModifyInEvent(antest::parse(R"({"Vehicle": {"BoundingBox": [0, 0, 8192, 4096],
        "Center": [2048, 4096]}})"),
                          1920, 1080, car);
    const Json::Value& v = car["CoorModifyInEvent"];
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0]["Box"]["Rect"], antest::parse("[0, 0, 1920, 540]"));
    ASSERT_EQ(v[0]["Dst"].size(), 2u);
    EXPECT_EQ(v[0]["Dst"][0]["Path"].asString(), ".Events.[0].Data.Vehicle.OriginalBoundingBox");
    EXPECT_EQ(v[0]["Dst"][1]["Path"].asString(), ".Events.[0].Data.Vehicle.BoundingBox");
    EXPECT_EQ(v[1]["Box"]["Rect"], antest::parse("[480, 540, 480, 540]"));
    EXPECT_EQ(v[1]["Dst"][0]["Path"].asString(), ".Events.[0].Data.Vehicle.Center");
    EXPECT_EQ(v[1]["Dst"][0]["DstCoor"], antest::parse("[8192, 8192]"));

    Json::Value none(Json::objectValue);
    fillCoorModifyInEvent(antest::parse(R"({"Vehicle": null})"), 1920, 1080, none);
    EXPECT_FALSE(none.isMember("CoorModifyInEvent"));
}

// The second channel reads its own widget and title, and a blank region under the picture puts
// the event lines on it.
TEST_F(RoadDamage_Overlay, theChannelsOwnWidgetAndABlankRegion) {
    Json::Value pic = picture(R"({"TimeTitle": {"Enable": true}, "ChannelTitle": {"Enable": true},
        "OSD": {"OSDWholeAttr": {"FontColor": [1, 2, 3, 4], "FontSize": 30, "Position": [8192, 0]},
                "OSDBlackRegion": {"Height": 40}}})",
                              R"([{"FontSize": 13, "ChannelTitle": {"Rect": [9, 9, 9, 9]}},
                                  {"FontSize": 7, "TimeTitle": {"FrontColor": [5, 5, 5, 5], "Rect": [1, 1, 2, 2]},
                                   "ChannelTitle": {"Rect": [3, 4, 5, 6], "TextAlign": 2, "FrontColor": [6, 6, 6, 6]}}])",
                              704, 576, R"({"Data": {"UTC": 1704110400}})", 1);
    const Json::Value& o = pic["Osd"];
    ASSERT_EQ(o.size(), 3u);
    // Font 7 x min(576 x 12 / 288, 64) x 0.1 = 16 (the first widget's 13 would give 31).
    EXPECT_EQ(o[0], antest::parse(R"({"FrontColor": [1, 2, 3, 4], "MarginAdaptEnable": false,
        "Rect": [0, 0, 0, 0], "TextAlign": 0, "RectCoord": "OnBlank", "FontSize": 30,
        "Text": ["line one", "line two"]})"));
    EXPECT_EQ(o[1], antest::parse(R"({"FrontColor": [5, 5, 5, 5], "MarginAdaptEnable": true,
        "RectCoord": "WithoutBlank", "Rect": [1, 1, 2, 2], "TextAlign": 0, "FontSize": 16,
        "Ratio": 1.0, "Text": ["2024-01-01 12:00:00"]})"));
    EXPECT_EQ(o[2], antest::parse(R"({"FrontColor": [6, 6, 6, 6], "Rect": [3, 4, 5, 6],
        "TextAlign": 2, "FontSize": 16, "MarginAdaptEnable": true, "RectCoord": "WithoutBlank",
        "Ratio": 1.0, "Text": ["Yard\nSouth"]})"));
}

// The whole mapping of an event with every source: scaled boxes and centres with their
// destinations, and the common-information box that has a zero corner but is not all zeros.
TEST_F(RoadDamage_Overlay, theWholeMappingOfAnEvent) {
    Json::Value pic(Json::objectValue);
    ASSERT_TRUE(fillCoorModifyInEvent(
        antest::parse(
            R"({"Object": {"BoundingBox": [1000, 2000, 3000, 4000], "Center": [4096, 4096]},
            "Vehicle": {"BoundingBox": [8192, 0, 0, 8192], "Center": [0, 8192]},
            "CommInfo": {"OriginalBoundingBox": [[0, 0, 100, 50], [0, 0, 0, 0]]}})"),
        1280, 720, pic));
    const Json::Value expected = antest::parse(R"([
        {"Box": {"Rect": [156, 175, 468, 351], "Coor": [1280, 720]}, "Dst": [
            {"Destination": "Path", "Path": ".Events.[0].Data.Object.OriginalBoundingBox",
             "BoxType": 0, "DstCoor": [-1, -1]},
            {"Destination": "Path", "Path": ".Events.[0].Data.Object.BoundingBox",
             "BoxType": 0, "DstCoor": [8192, 8192]},
            {"Destination": "Offset", "Offset": [{"Pos": 308, "ValueType": "int"},
             {"Pos": 312, "ValueType": "int"}, {"Pos": 316, "ValueType": "int"},
             {"Pos": 320, "ValueType": "int"}], "BoxType": 1, "DstCoor": [-1, -1]}]},
        {"Box": {"Rect": [640, 360, 640, 360], "Coor": [1280, 720]}, "Dst": [
            {"Destination": "Path", "Path": ".Events.[0].Data.Object.Center", "BoxType": 0,
             "DstCoor": [8192, 8192]}]},
        {"Box": {"Rect": [1280, 0, 0, 720], "Coor": [1280, 720]}, "Dst": [
            {"Destination": "Path", "Path": ".Events.[0].Data.Vehicle.OriginalBoundingBox",
             "BoxType": 0, "DstCoor": [-1, -1]},
            {"Destination": "Path", "Path": ".Events.[0].Data.Vehicle.BoundingBox",
             "BoxType": 0, "DstCoor": [8192, 8192]}]},
        {"Box": {"Rect": [0, 720, 0, 720], "Coor": [1280, 720]}, "Dst": [
            {"Destination": "Path", "Path": ".Events.[0].Data.Vehicle.Center", "BoxType": 0,
             "DstCoor": [8192, 8192]}]},
        {"Box": {"Rect": [0, 0, 100, 50], "Coor": [1280, 720]}, "Dst": [
            {"Destination": "Path", "Path": ".Events.[0].Data.CommInfo.OriginalBoundingBox.[0]",
             "BoxType": 0, "DstCoor": [-1, -1]}]}])");
    EXPECT_EQ(pic["CoorModifyInEvent"], expected) << pic.toStyledString();
}

// A weekday name longer than 31 bytes is cut there; the name follows the date in the middle
// position.
TEST_F(RoadDamage_Overlay, aLongWeekdayNameIsCut) {
    const std::string monday(40, 'm');
    useWeekdays("Sunday|" + monday + "|Tuesday|Wednesday|Thursday|Friday|Saturday");
    Json::Value pic =
        picture(kTitles, R"([{"TimeTitle": {"ShowWeek": true, "WeekPosition": "Mid"}}])", 704, 576,
                R"({"Data": {"UTC": 1704110400}})");
    EXPECT_EQ(pic["Osd"][1]["Text"][0].asString(),
              "2024-01-01 " + std::string(31, 'm') + "12:00:00");
}

// Only a blank region of height 0 lets a corner place the event lines; a region of no height
// given counts as 0, and without a corner or with a negative height the block gets the empty
// rectangle and nothing else.
TEST_F(RoadDamage_Overlay, theBlankRegionAndTheCorner) {
    struct Case {
        const char* position;
        int blankHeight;
        const char* block;
    } cases[] = {{"null", 0, R"({"Rect": [0, 0, 0, 0]})"},
                 {"[0, 0]", -5, R"({"Rect": [0, 0, 0, 0]})"},
                 {"[0, 0]", 0,
                  R"({"Rect": [0, 0, 4095, 4095], "TextAlign": 0, "RectCoord": "WithoutBlank",
                      "WrapWidth": 4096})"}};
    for (const Case& c : cases) {
        Json::Value block(Json::objectValue);
        placeEventBlock(antest::parse(c.position), c.blankHeight, block);
        EXPECT_EQ(block, antest::parse(c.block)) << c.position << " " << c.blankHeight;
    }
    Json::Value pic = picture(R"({"OSD": {"OSDWholeAttr": {"Position": [0, 0]},
                                          "OSDBlackRegion": {}}})",
                              "[{}]", 704, 576);
    EXPECT_EQ(pic["Osd"][0]["Rect"], antest::parse("[0, 0, 4095, 4095]"));
    EXPECT_EQ(pic["Osd"][0]["RectCoord"].asString(), "WithoutBlank");
}
