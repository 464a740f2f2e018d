// The time, place and device items.
#include "app/business/overlay/test/OverlayTestEnv.h"
#include "shared/base/Time.h"

using ovtest::OverlayTest;
using ovtest::parse;

namespace {

enum {
    kTime = 0,
    kAddress = 1,
    kSerial = 17,
    kValidUntil = 18,
    kWeek = 22,
    kCertificate = 28,
    kCheckupUnit = 29,
    kSearchAddress = 30,
    kCustom = 40,
    kGps = 60,
    kKmPile = 76,
    kChannelTitle = 176,
};

struct Case {
    int type;
    const char* data;
    const char* extra;
    std::string expected;
};

const uint64_t kUtc = 1705314030;

std::string timeText() {
    char text[64] = {};
    Zorvan::Infra::CTime(kUtc).format(text, "yyyy-MM-dd HH:mm:ss", 0);
    return text;
}

}  // namespace

class PlaceItems : public OverlayTest {
protected:
    void check(const std::vector<Case>& cases) {
        for (const Case& c : cases)
            EXPECT_EQ(textOf(c.type, c.data, c.extra), c.expected) << c.type << " " << c.extra;
    }
    std::string at(const char* extra = "{}") {
        Json::Value data;
        data["UTC"] = static_cast<Json::UInt64>(kUtc);
        data["UTCMS"] = 42;
        return text(kTime, data, parse(extra));
    }
};

TEST_F(PlaceItems, captureTime) {
    EXPECT_EQ(at(), timeText() + ".042");
    EXPECT_EQ(at(R"({"NoNeedMs": true})"), timeText());
    EXPECT_EQ(at(R"({"NoNeedMs": "true"})"), timeText() + ".042");
    EXPECT_EQ(at(R"({"NoNeedMs": false})"), timeText() + ".042");
    layout(1);
    EXPECT_EQ(at(), "Time:" + timeText());
    EXPECT_EQ(at(R"({"NoNeedMs": false})"), "Time:" + timeText());
    layout(2);
    EXPECT_EQ(at(), timeText());
    // "CapTime" of the extra data wins.
    layout(0);
    Json::Value extra;
    extra["CapTime"] = static_cast<double>(kUtc) + 0.5;
    EXPECT_EQ(text(kTime, Json::Value(), extra), timeText() + ".500");

    // The weekday list from Sunday.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    for (uint64_t day = 0; day < 7; ++day) {
        Json::Value data;
        data["UTC"] = static_cast<Json::UInt64>(kUtc + day * 86400);
        data["UTCMS"] = 0;
        const int wday = Zorvan::Infra::CTime(kUtc + day * 86400).wday;
        EXPECT_EQ(text(kWeek, data), days[wday]);
    }
}

TEST_F(PlaceItems, placeTitleAndDevice) {
    push("PtzPreset", parse(R"([[{"Name": "Bridge"}, {"Name": ""}]])"));
    push("ChannelTitle", parse(R"([{"Name": "Gate 1"}])"));
    push("General", parse(R"({"MachineName": "cam-17"})"));
    check({
        {kAddress, R"({"PtzID": 1})", R"({"Index": 0})", "Bridge"},
        {kAddress, R"({"PtzID": 2})", R"({"Index": 0})", "N/A"},
        {kAddress, R"({"PtzID": 0})", R"({"Index": 0})", "N/A"},
        {kAddress, R"({})", R"({"Index": 0, "PtzPresetId": 1})", "Bridge"},
        {kAddress, R"({})", R"({"Index": 0, "PtzPresetId": "1"})", "N/A"},
        // A preset number must be an integer, in the data as in the extra data.
        {kAddress, R"({"PtzID": 1.5})", R"({"Index": 0})", "N/A"},
        {kAddress, R"({})", R"({"Index": 0, "PtzPresetId": 1.5})", "N/A"},
        {kAddress, R"({"PtzID": 1})", R"({})", ""},
        {kChannelTitle, R"({})", R"({"Index": 0})", "Gate 1"},
        {kChannelTitle, R"({})", R"({"Index": 1})", ""},
        {kChannelTitle, R"({})", R"({"Index": -1})", ""},
        {kChannelTitle, R"({})", R"({})", ""},
        {kSerial, R"({})", R"({})", "cam-17"},
        {kSearchAddress, R"({})", R"({"Address": "Main St 1"})", "Main St 1"},
        {kCertificate, R"({})", R"({"Calibration": {"Certificate": "C-9", "Unit": "Lab"}})", "C-9"},
        {kCheckupUnit, R"({})", R"({"Calibration": {"Certificate": "C-9", "Unit": "Lab"}})", "Lab"},
        {kValidUntil, R"({})",
         R"({"Calibration": {"PeriodOfValidity": ["2024-01-15 00:00:00", "2025-01-14 23:59:59"]}})",
         "2024Y01M15D--2025Y01M14D"},
        {kValidUntil, R"({})",
         R"({"Calibration": {"PeriodOfValidity": ["2024-1-5", "2025-01-14 23:59:59"]}})", ""},
        {kValidUntil, R"({})",
         R"({"Calibration": {"PeriodOfValidity": ["2024-01-15 00:00:00", "2025-01-14"]}})", ""},
        {kValidUntil, R"({})", R"({"Calibration": {"PeriodOfValidity": "2024"}})", ""},
        {kGps, R"({})", R"({})", "n/a"},
        {kKmPile, R"({})", R"({})", ""},
        {kCustom, R"({})", R"({"NotNeedCustomOsd": true})", ""},
    });
    push("PtzPreset", Json::Value());
    push("General", Json::Value());
    check({
        {kAddress, R"({"PtzID": 1})", R"({"Index": 0})", "N/A"},
        {kSerial, R"({})", R"({})", ""},
    });

    layout(1);
    check({
        {kAddress, R"({"PtzID": 1})", R"({"Index": 0})", " Place:"},
        {kChannelTitle, R"({})", R"({"Index": 0})", "Gate 1"},
        {kCustom, R"({})", R"({"NotNeedCustomOsd": true})", ":"},
        {kCustom, R"({})", R"({"NotNeedCustomOsd": 1})", "&com.CustomOsd:"},
    });
    // With the black-setting support of the object-detection scene, the title is a label only.
    writeProductDefinition(
        R"({"SupportBlackSetting": {"SupportScenes": {"ObjectDeteect": {"Support": true}}}})");
    EXPECT_EQ(textOf(kChannelTitle, "{}", R"({"Index": 0})"), "&com.ChannelTitle:");
    writeProductDefinition(R"({"SupportBlackSetting": {"SupportScenes": {"ObjectDeteect": {}}}})");
    EXPECT_EQ(textOf(kChannelTitle, "{}", R"({"Index": 0})"), "Gate 1");
    writeProductDefinition(
        R"({"SupportBlackSetting": {"SupportScenes": {"ObjectDeteect": {"Support": true}}}})");
    layout(0);
    EXPECT_EQ(textOf(kChannelTitle, "{}", R"({"Index": 0})"), "Gate 1");
    layout(4);
    EXPECT_EQ(textOf(kAddress, R"({"PtzID": 1})", R"({"Index": 0})"), "");
}
