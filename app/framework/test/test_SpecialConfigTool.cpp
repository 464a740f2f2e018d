#include "app/config/SpecialConfigTool.h"

#include "app/framework/test/FakeExtConfigMgr.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <climits>
#include <sstream>

using Zorvan::SpecialConfigTool;

namespace {

Json::Value parse(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors;
    return value;
}

const char* const kDst2024 =
    R"({"DSTEnable":true,"DSTStart":{"Year":2024,"Month":3,"Week":-1,"Day":0,"Hour":2,"Minute":0},
        "DSTEnd":{"Year":2024,"Month":10,"Week":-1,"Day":0,"Hour":3,"Minute":0}})";
const uint64_t kStart2024 = 1711850400;  // 2024-03-31 02:00 counted as UTC
const uint64_t kEnd2024 = 1729998000;    // 2024-10-27 03:00

// Every case presets the same platform state, so whichever creates the tool sees it.
SpecialConfigTool* tool(kv::test::FakeExtConfigMgr*& fake) {
    fake = &kv::test::registerFakeExtConfigMgr();
    fake->preset("EmmcLife", parse(R"([{"IsDying":false}])"));
    fake->preset("NTP", parse(R"({"TimeZone":13})"));
    fake->preset("Locales", parse(kDst2024));
    SpecialConfigTool* t = SpecialConfigTool::instance();
    fake->change("EmmcLife", parse(R"([{"IsDying":false}])"));
    fake->change("NTP", parse(R"({"TimeZone":13})"));
    fake->change("Locales", parse(kDst2024));
    return t;
}

}  // namespace

TEST(SpecialConfigTool_Config, appliesCurrentValuesAndChanges) {
    kv::test::FakeExtConfigMgr* fake = nullptr;
    SpecialConfigTool* t = tool(fake);
    EXPECT_EQ(fake->attachedCount("EmmcLife"), 1u);
    EXPECT_EQ(t->getTimeZoneOffset(), 28800);
    EXPECT_EQ(t->getDstStart(), kStart2024);
    EXPECT_EQ(t->getDstEnd(), kEnd2024);
    EXPECT_FALSE(t->isEmmcDying());

    fake->change("EmmcLife", parse(R"([{"IsDying":true}])"));
    EXPECT_TRUE(t->isEmmcDying());
    for (const char* ignored : {R"({"IsDying":false})", R"([])", R"([{"IsDying":0}])", R"([5])"}) {
        fake->change("EmmcLife", parse(ignored));
        EXPECT_TRUE(t->isEmmcDying()) << ignored;
    }
    fake->deliver("EmmcLife", nullptr);
    fake->change("EmmcLife", parse(R"([{"IsDying":false}])"));
    EXPECT_FALSE(t->isEmmcDying());

    fake->change("NTP", parse(R"({"TimeZone":40})"));
    EXPECT_EQ(t->getTimeZoneOffset(), 0);
    fake->change("NTP", parse(R"({"TimeZone":20})"));
    EXPECT_EQ(t->getTimeZoneOffset(), -3600);
    for (const char* ignored :
         {R"({"TimeZone":"13"})", R"({"TimeZone":4294967296})", R"([1])", R"(null)"}) {
        fake->change("NTP", parse(ignored));
        EXPECT_EQ(t->getTimeZoneOffset(), -3600) << ignored;
    }
    // A component that delivers no document at all changes nothing either.
    fake->deliver("NTP", nullptr);
    EXPECT_EQ(t->getTimeZoneOffset(), -3600);

    // A whole window whose switch is not the boolean true is off as well.
    std::string numberSwitch = kDst2024;
    numberSwitch.replace(numberSwitch.find("true"), 4, "1");
    for (const std::string& off :
         {numberSwitch, std::string(R"({"DSTEnable":1})"), std::string(R"({"DSTEnable":false})"),
          std::string(R"({})"), std::string(R"("x")")}) {
        fake->change("Locales", parse(kDst2024));
        fake->change("Locales", parse(off));
        EXPECT_EQ(t->getDstStart(), 0u) << off;
        EXPECT_EQ(t->getDstEnd(), 0u) << off;
    }
    // Window ends that are no objects have no fields: both stay 0.
    fake->change("Locales", parse(R"({"DSTEnable":true,"DSTStart":5,"DSTEnd":[1]})"));
    EXPECT_EQ(t->getDstStart(), 0u);
    EXPECT_EQ(t->getDstEnd(), 0u);
}

TEST(SpecialConfigTool_Time, toRealUTC) {
    kv::test::FakeExtConfigMgr* fake = nullptr;
    SpecialConfigTool* t = tool(fake);
    struct Case {
        uint32_t local, utc;
    } cases[] = {
        {uint32_t(kStart2024), uint32_t(kStart2024 - 28800)},  // the window's ends are outside
        {uint32_t(kStart2024 + 1), uint32_t(kStart2024 + 1 - 3600 - 28800)},
        {uint32_t(kEnd2024 - 1), uint32_t(kEnd2024 - 1 - 3600 - 28800)},
        {uint32_t(kEnd2024), uint32_t(kEnd2024 - 28800)},
        {100, uint32_t(100u - 28800u)},  // 32-bit unsigned arithmetic
    };
    for (const Case& c : cases) {
        uint32_t time = c.local;
        EXPECT_EQ(t->toRealUTC(time), c.utc);
        EXPECT_EQ(time, c.utc);
    }
    fake->change("Locales", parse(R"({"DSTEnable":false})"));
    uint32_t time = uint32_t(kStart2024 + 1);
    EXPECT_EQ(t->toRealUTC(time), uint32_t(kStart2024 + 1 - 28800));
}

TEST(SpecialConfigTool_Time, dayByWeekAndZoneTable) {
    struct Case {
        int year, month, week, weekday;
        bool ok;
        int day;
    } cases[] = {
        {2024, 3, -1, 0, true, 31},
        {2024, 3, 2, 0, true, 10},
        {2024, 3, 1, 5, true, 1},
        {2024, 3, 1, 4, true, 7},
        {2024, 2, -1, 4, true, 29},
        {2023, 2, -1, 2, true, 28},
        {2024, 10, -1, 0, true, 27},
        {2024, 3, -1, 9, false, 0},
        // settings beyond any calendar are refused, not overflowed
        {INT_MIN, 3, 1, 0, false, 0},
        {2024, 3, INT_MAX, 0, false, 0},
        {2024, 3, 2, INT_MAX, false, 0},
        {2024, INT_MIN, 1, 0, false, 0},
    };
    for (const Case& c : cases) {
        Json::Value dst;
        dst["Year"] = c.year;
        dst["Month"] = c.month;
        dst["Week"] = c.week;
        dst["Day"] = c.weekday;
        EXPECT_EQ(SpecialConfigTool::getDayTimeByWeek(dst), c.ok) << c.year << "-" << c.month;
        if (c.ok) {
            EXPECT_EQ(dst["Day"].asInt(), c.day) << c.year << "-" << c.month << " week " << c.week;
        }
    }
    Json::Value notObject("x");
    EXPECT_FALSE(SpecialConfigTool::getDayTimeByWeek(notObject));
    // The platform's zone indices, each with its offset east of UTC; others give 0.
    const int offsets[40] = {0,      3600,   7200,   10800,  12600,  14400,  16200,  18000,
                             19800,  20700,  21600,  23400,  25200,  28800,  32400,  34200,
                             36000,  39600,  43200,  46800,  -3600,  -7200,  -10800, -12600,
                             -14400, -18000, -21600, -25200, -28800, -32400, -36000, -39600,
                             -43200, -16200, 37800,  50400,  -34200, 30600,  31500,  45900};
    for (int index = 0; index < 40; ++index)
        EXPECT_EQ(SpecialConfigTool::timeZoneOffset(index), offsets[index]) << index;
    for (int index : {40, -1, 1000})
        EXPECT_EQ(SpecialConfigTool::timeZoneOffset(index), 0) << index;
}

// Windows given as the n-th weekday of a month, with minutes, and an end that cannot be read.
TEST(SpecialConfigTool_Config, weekWindowsAndHalfWindows) {
    kv::test::FakeExtConfigMgr* fake = nullptr;
    SpecialConfigTool* t = tool(fake);
    // Second Sunday of March to first Sunday of November 2024.
    fake->change("Locales", parse(R"({"DSTEnable":true,
        "DSTStart":{"Year":2024,"Month":3,"Week":2,"Day":0,"Hour":2,"Minute":30},
        "DSTEnd":{"Year":2024,"Month":11,"Week":1,"Day":0,"Hour":1,"Minute":45}})"));
    EXPECT_EQ(t->getDstStart(), 1710037800u);  // 2024-03-10 02:30 counted as UTC
    EXPECT_EQ(t->getDstEnd(), 1730598300u);    // 2024-11-03 01:45

    // An end without a readable start is no window: no hour comes off.
    fake->change("Locales", parse(R"({"DSTEnable":true,"DSTStart":7,
        "DSTEnd":{"Year":2024,"Month":10,"Week":-1,"Day":0,"Hour":3,"Minute":0}})"));
    EXPECT_EQ(t->getDstStart(), 0u);
    EXPECT_EQ(t->getDstEnd(), kEnd2024);
    uint32_t time = uint32_t(kStart2024 + 3600);
    EXPECT_EQ(t->toRealUTC(time), uint32_t(kStart2024 + 3600 - 28800));

    // A year too long for the time text cannot be converted: that end is 0, the other stays.
    fake->change("Locales", parse(R"({"DSTEnable":true,
        "DSTStart":{"Year":2147483647,"Month":3,"Week":0,"Day":31,"Hour":2,"Minute":0},
        "DSTEnd":{"Year":2024,"Month":10,"Week":-1,"Day":0,"Hour":3,"Minute":0}})"));
    EXPECT_EQ(t->getDstStart(), 0u);
    EXPECT_EQ(t->getDstEnd(), kEnd2024);

    // Only the first element of the wear state counts.
    fake->change("EmmcLife", parse(R"([{"IsDying":true},{"IsDying":false}])"));
    EXPECT_TRUE(t->isEmmcDying());
    fake->change("EmmcLife", parse(R"([{"IsDying":false},{"IsDying":true}])"));
    EXPECT_FALSE(t->isEmmcDying());
}
