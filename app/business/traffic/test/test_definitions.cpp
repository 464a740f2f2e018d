/*
 * Checks the traffic code's helper functions for colours, capture times, text fields, vehicle
 * classes, text translation and path parts. The tests need no fixture or database: literal input,
 * often JSON text run through parse, goes in and the result is compared directly. They share no
 * state, so they can run in any order, and only the last case of the capture times depends on the
 * clock.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/business/overlay/TrafficDefinitions.h"
#include "app/business/traffic/TrafficPath.h"
#include "app/business/traffic/test/TrafficTestEnv.h"
#include "app/framework/CapSetting.h"

using namespace Zorvan::Intelli;
using trtest::parse;

TEST(TrafficDefinitions, colourCodesBothWays) {
    EXPECT_EQ(RGB2Color(parse("[255, 165, 0, 0]")), 1);  // row 27 is not recognised
    // Red is in the lowest byte and green in the next: 255 + 165 * 256 = 42495.
    EXPECT_EQ(Color2RGB(27), 255u | 165u << 8);
    EXPECT_EQ(RGB2Color(parse("[256, 0, 0, 255]")), 1);  // read as black
    EXPECT_EQ(RGB2Color(parse("[144, 238, 144, 9]")), 28);
    EXPECT_EQ(Color2RGB(2), 255u);
    // The third byte is blue, so pure blue is 255 * 65536.
    EXPECT_EQ(Color2RGB(5), 255u << 16);
    // Codes outside the table, above or below, give 0, which is also what black packs to in this
    // layout.
    EXPECT_EQ(Color2RGB(29), 0u);
    EXPECT_EQ(Color2RGB(-1), 0u);
}

TEST(TrafficDefinitions, captureTimes) {
    // A "CapTime" of exactly 1 is ignored; .9996 rounds to the following second.
    Json::Value data = parse(R"({"UTC": 1700000000, "UTCMS": 250})");
    // The second argument's "CapTime" goes before the event's own "UTC" and "UTCMS", provided it
    // is above 1.
    CaptureTime t = getCapTime(data, parse(R"({"CapTime": 1})"));
    EXPECT_EQ(t.time.makeTime(), 1700000000u);
    EXPECT_EQ(t.milliSecond, 250);
    t = getCapTime(data, parse(R"({"CapTime": 1.5})"));  // just above 1: taken
    EXPECT_EQ(t.time.makeTime(), 1u);
    EXPECT_EQ(t.milliSecond, 500);
    // .9996 s is 999.6 ms, which rounds to 1000. That must carry into the seconds, as 1000 is no
    // valid millisecond value.
    t = getCapTime(data, parse(R"({"CapTime": 1700000005.9996})"));
    EXPECT_EQ(t.time.makeTime(), 1700000006u);
    EXPECT_EQ(t.milliSecond, 0);
    t = getCapTime(data, parse(R"({"CapTime": 1700000005.1234})"));
    EXPECT_EQ(t.milliSecond, 123);
    // Any "UTCMS" that is not null selects the event's own time.
    t = getCapTime(parse(R"({"UTC": 1700000000, "UTCMS": 250.5})"), Json::Value());
    EXPECT_EQ(t.time.makeTime(), 1700000000u);
    // The fraction of 250.5 is dropped.
    EXPECT_EQ(t.milliSecond, 250);
    // Without "UTCMS": now.
    t = getCapTime(parse(R"({"UTC": 5})"), Json::Value());
    // A "UTC" without "UTCMS" is ignored altogether, so the 5 is not used. The tolerance of 5
    // seconds allows for time passing between the two clock readings.
    EXPECT_NEAR(static_cast<double>(t.time.makeTime()), static_cast<double>(time(nullptr)), 5.0);
}

TEST(TrafficDefinitions, separatedFields) {
    // Fields count from 0. An empty field is still found and gives 0; an index past the last field
    // gives -2, and a negative index or a null text gives -1.
    struct Case {
        const char* text;
        int n;
        int result;
        const char* field;
    } cases[] = {{"a|b|c", 0, 0, "a"}, {"a|b|c", 2, 0, "c"},  {"a|b|c", 3, -2, ""},
                 {"a||c", 1, 0, ""},   {"a|b|c", -1, -1, ""}, {nullptr, 0, -1, ""}};
    for (const Case& c : cases) {
        // Starting with ">" shows that the field is appended to out, and that out stays untouched
        // when the call fails.
        std::string out = ">";
        EXPECT_EQ(getSeparatedField(c.text, c.n, out), c.result);
        EXPECT_EQ(out, std::string(">") + c.field);
    }
}

TEST(TrafficDefinitions, vehicleClassesAndCapabilities) {
    // Names are matched with their exact case: "Bicycle" is class 1, but "bicycle" falls to 0 like
    // any unlisted name.
    const struct {
        const char* category;
        int answer;
    } categories[] = {{"", 3},
                      {"Passerby", 2},
                      {"Motorcycle", 1},
                      {"Twocycle", 1},
                      {"Tricycle", 1},
                      {"Bicycle", 1},
                      {"VanTricycle", 1},
                      {"MannedConvertibleTricycle", 1},
                      {"NoMannedConvertibleTricycle", 1},
                      {"Electricbike", 1},
                      {"Bus", 0},
                      {"bicycle", 0}};
    for (const auto& c : categories)
        EXPECT_EQ(getVehicleCategoryClass(c.category), c.answer) << c.category;
    // The plate's category in "Object" decides: "Bus" with a blue plate, or with no plate at all,
    // is still 2. The vehicle's category matters for a yellow plate, where "Motorcycle" turns 1
    // into 2.
    const struct {
        const char* data;
        int answer;
    } sizes[] = {
        {R"({"Object": {"Category": "Yellow"}, "Vehicle": {"Category": "Bus"}})", 1},
        {R"({"Object": {"Category": "DoubleYellow"}, "Vehicle": {"Category": "Bus"}})", 1},
        {R"({"Object": {"Category": "PureNewEnergyLargeCar"}})", 1},
        {R"({"Object": {"Category": "MixedNewEnergyLargeCar"}, "Vehicle": {"Category": 3}})", 1},
        // A yellow plate without a vehicle category is still a large vehicle.
        {R"({"Object": {"Category": "Yellow"}})", 1},
        {R"({"Object": {"Category": "Yellow"}, "Vehicle": {"Category": "Motorcycle"}})", 2},
        {R"({"Object": {"Category": "Blue"}, "Vehicle": {"Category": "Bus"}})", 2},
        {R"({"Object": {"Category": 1}})", 2},
        {R"({"Vehicle": {"Category": "Bus"}})", 2},
    };
    for (const auto& c : sizes) EXPECT_EQ(getVehicleSizeClass(parse(c.data)), c.answer) << c.data;
    EXPECT_TRUE(isValidRect(TrafficRect{0, 0, 1, 1}));
    // Equal first and third values, or equal second and fourth ones, leave no area, and the
    // rectangle is invalid.
    EXPECT_FALSE(isValidRect(TrafficRect{1, 0, 1, 1}));
    EXPECT_FALSE(isValidRect(TrafficRect{0, 1, 1, 1}));
    CRuleCapSetting caps;
    caps.set(127, true);
    // 127 is the highest index kept; setting 128 is tolerated but has no effect, and it reads back
    // as false.
    caps.set(128, true);
    EXPECT_TRUE(caps.test(127));
    EXPECT_FALSE(caps.test(128));
}

TEST(TrafficDefinitions, languageWalk) {
    Json::Value doc = parse(R"({"Codes": [{"Desc": "&none", "ShowName": "x", "n": 1}],
                                "Prefix": "p", "MyPrefix": "q", "Sub": {"Desc": null},
                                "NumPrefix": 5, "BoolPrefix": true})");
    // The walk descends into arrays and nested objects. The first rule, with its flag true, also
    // matches names that end in "Prefix", such as "MyPrefix".
    translateJsonTexts(doc, {{"Prefix", "[", "]", true}, {"Desc", "<", ">", false}});
    EXPECT_EQ(doc["Codes"][0]["Desc"].asString(), "<&none>");  // the key itself: no translation
    EXPECT_EQ(doc["Codes"][0]["ShowName"].asString(), "x");
    EXPECT_EQ(doc["Prefix"].asString(), "[p]");
    EXPECT_EQ(doc["MyPrefix"].asString(), "[q]");
    // A null under a matching name stays null and does not become "<>".
    EXPECT_TRUE(doc["Sub"]["Desc"].isNull());
    EXPECT_EQ(doc["Codes"][0]["n"].asInt(), 1);
    // Numbers and bools of a matching name are no texts to translate.
    EXPECT_EQ(doc["NumPrefix"], Json::Value(5));
    EXPECT_EQ(doc["BoolPrefix"], Json::Value(true));
}

TEST(TrafficPaths, componentsAndLengths) {
    std::string out;
    // The multi-byte characters must pass unchanged, so the replacement may not touch their bytes.
    EXPECT_TRUE(makePathComponent("京A·12345", out));
    EXPECT_EQ(out, "京A·12345");
    EXPECT_TRUE(makePathComponent("../../x", out));
    // Only the slashes are replaced. The dots may stay, because without a separator the result is
    // one ordinary name.
    EXPECT_EQ(out, ".._.._x");
    EXPECT_TRUE(makePathComponent("a\\b\nc\x7f", out));
    EXPECT_EQ(out, "a_b_c_");
    // ".." contains nothing to replace and would still mean the parent directory, so it is
    // refused, and out loses its earlier content.
    EXPECT_FALSE(makePathComponent("..", out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(makePathComponent(".", out));
    // An empty text is accepted here, although isPlainPathComponent refuses it; callers of the two
    // cannot swap them freely.
    EXPECT_TRUE(makePathComponent("", out));
    EXPECT_FALSE(isPlainPathComponent(""));
    EXPECT_FALSE(isPlainPathComponent("a/b"));
    EXPECT_TRUE(isPlainPathComponent("Traffic"));
    // The limit lies between these two: 127 characters pass and 128 do not.
    EXPECT_TRUE(checkPathLength(std::string(127, 'a'), "test"));
    EXPECT_FALSE(checkPathLength(std::string(128, 'a'), "test"));
}
