// The flow statistics on the stand-in platform: counts of the object scenes written as rows on
// real SQLCipher and read back with sqlite3, grouped searches against sqlite3's own GROUP BY,
// the overlay text, and the service's requests over the relay's socket.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>

#include "app/business/crowddistrimap/test/StatTestEnv.h"
#include "app/business/flowstat/ObjectFlowStat.h"
#include "app/business/flowstat/RoadFlowStat.h"
#include "app/business/flowstat/TrafficFlowStatService.h"
#include "app/business/statistics/TrafficFlowStat.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"
#include "app/framework/Locales.h"
#include "app/main/BusinessLoading.h"
#include "app/main/ExternalFunctionList.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/path/CameraPath.h"
#include "platform/path/TestProcess.h"
#include "shared/base/ScopedLogLevel.h"

using namespace Zorvan::Intelli;
using stattest::execute;
using stattest::parse;
using stattest::scalar;
using stattest::seconds;

namespace {

Json::Value flowConfigs(const char* flowStat) {
    Json::Value configs(Json::objectValue);
    configs["TrafficFlowStat"] = parse(flowStat);
    configs["VideoWidget"] = parse(R"([{"TrafficFlowTitle": {"EncodeBlend": true,
        "MotorOrNon": {"ShowMotorFlowStat": true, "ShowNonMotorFlowStat": false}, "Human": {"ShowHumanFlowStat": true}}}])");
    return configs;
}

const char* const kEnabled = R"([{"StatWithoutLane": true, "Config": [
    {"StatType": "Vehicle", "Enable": true, "PresetID": 0}, {"StatType": "Human", "Enable": true, "PresetID": 0},
    {"StatType": "Vehicle", "Enable": true, "PresetID": 3}]}])";

Json::Value objectRules() {
    return parse(
        R"([{"Class": "ObjectDetect", "Type": "VehicleDetect"}, {"Class": "ObjectDetect", "Type": "HumanTrait"},
                     {"Class": "Other", "Type": "NonMotorDetect"}])");
}

class Flow : public stattest::StatTest {
protected:
    void start(const char* flowStat = kEnabled) {
        platform(
            parse(R"({"FlowStat": [{"Human": {"Support": true}, "Vehicle": {"Support": true}}]})"),
            flowConfigs(flowStat), 1);
        m_dir = uniqueDirectory();
        FlowStatOptions options;
        options.clock = [this] { return static_cast<std::time_t>(m_now.load()); };
        options.runThreads = false;
        options.directory = m_dir;
        m_now = seconds("2026-05-22 12:01:00");
        m_flow.reset(new CObjectFlowStat(options));
    }
    void TearDown() override {
        m_flow.reset();
        StatTest::TearDown();
    }
    std::string db(const char* name) const { return kv::cameraPath(m_dir) + "/" + name; }
    // The overlay lines of kind 2 the platform received (of one channel, or of all).
    std::vector<std::string> overlays(int channel = -1) {
        std::vector<std::string> texts;
        std::ifstream in(root() + "/scenario/out/platform.jsonl");
        std::string line;
        while (std::getline(in, line)) {
            Json::Value l = parse(line);
            if (l["event"].asString() == "overlayText" || l.isMember("kind"))
                if (l["kind"].asInt() == 2 && (channel < 0 || l["channel"].asInt() == channel))
                    texts.push_back(l["text"]["Text"].asString());
        }
        return texts;
    }

    std::atomic<long long> m_now{0};
    std::string m_dir;
    std::unique_ptr<CObjectFlowStat> m_flow;
};

}  // namespace

TEST_F(Flow, countsOfEnabledKindsBecomeFiveMinuteRows) {
    start();
    ASSERT_TRUE(m_flow->start(0, 0, "ObjectDetect", objectRules()));
    struct {
        int count, mask, preset;
        bool taken;
    } cases[] = {{1, 2, 0, true},  {2, 2, 0, true},  {4, 1, 0, true}, {0, 2, 0, false},
                 {1, 4, 0, false}, {1, 8, 0, false}, {1, 3, 0, true}, {1, 1, 3, false}};
    for (const auto& c : cases)
        EXPECT_EQ(m_flow->appendFlowStat(c.count, c.mask, 0, "ObjectDetect", c.preset, 0), c.taken)
            << c.count << " " << c.mask << " " << c.preset;
    const CObjectFlowStat::ObjectFlowCount five = m_flow->fiveMinuteCount(0, 0);
    EXPECT_EQ(five.vehicleFlow, 3u);
    EXPECT_EQ(five.humanFlow, 4u);
    EXPECT_EQ(five.nonVehicleFlow, 0u);

    // Inside the period nothing is written; the first pass after it writes the period's row,
    // stamped with its start.
    m_now = seconds("2026-05-22 12:04:59");
    m_flow->updatePass();
    EXPECT_EQ(scalar(db("TraficFlow5Minute_V2.db"), "SELECT count(*) FROM TraficFlow5MinutesTable"),
              0);
    m_now = seconds("2026-05-22 12:07:10");
    m_flow->updatePass();
    const std::string five5 = db("TraficFlow5Minute_V2.db");
    EXPECT_EQ(scalar(five5, "SELECT count(*) FROM TraficFlow5MinutesTable"), 1);
    EXPECT_EQ(scalar(five5, "SELECT StartTime FROM TraficFlow5MinutesTable"),
              seconds("2026-05-22 12:00:00"));
    EXPECT_EQ(scalar(five5, "SELECT VehicleFlow*100+HumanFlow FROM TraficFlow5MinutesTable"), 304);
    // The day total is one row of the key, replaced at each write.
    const std::string show = db("TraficFlowShow_V2.db");
    EXPECT_EQ(
        scalar(show, "SELECT VehicleFlow FROM TraficFlowShowTable WHERE Channel=0 AND PresetID=0"),
        3);
    m_flow->appendFlowStat(5, 2, 0, "ObjectDetect", 0, 0);
    m_now = seconds("2026-05-22 12:08:00");
    m_flow->updatePass();
    EXPECT_EQ(scalar(show, "SELECT count(*) FROM TraficFlowShowTable"), 1);
    EXPECT_EQ(scalar(show, "SELECT VehicleFlow FROM TraficFlowShowTable"), 8);
    // A period without counts writes no row.
    m_now = seconds("2026-05-22 12:20:00");
    m_flow->updatePass();
    m_now = seconds("2026-05-22 12:26:00");
    m_flow->updatePass();
    EXPECT_EQ(scalar(five5, "SELECT count(*) FROM TraficFlow5MinutesTable"), 2);

    // A restart restores today's totals from the day-total table.
    m_flow.reset();
    FlowStatOptions options;
    options.clock = [this] { return static_cast<std::time_t>(m_now.load()); };
    options.runThreads = false;
    options.directory = m_dir;
    m_flow.reset(new CObjectFlowStat(options));
    EXPECT_EQ(m_flow->dayCount(0, 0).vehicleFlow, 8u);
    EXPECT_EQ(m_flow->dayCount(0, 0).humanFlow, 4u);
    // A restart on a later day starts that day from zero: yesterday's row is no total of it.
    m_flow.reset();
    m_now = seconds("2026-05-23 08:00:00");
    m_flow.reset(new CObjectFlowStat(options));
    EXPECT_EQ(m_flow->dayCount(0, 0).vehicleFlow, 0u);
    EXPECT_EQ(m_flow->dayCount(0, 0).humanFlow, 0u);
}

TEST_F(Flow, searchesGroupLikeSqliteAndKeepTheirPages) {
    start();
    // A day of five-minute rows of both classes, then another channel.
    std::string sql = "BEGIN;";
    const long long day = seconds("2026-05-22 00:00:00");
    for (int i = 0; i < 288; ++i)
        for (int cls = 0; cls < 2; ++cls)
            sql +=
                "INSERT INTO TraficFlow5MinutesTable (StartTime, VehicleFlow, NonVehicleFlow, "
                "HumanFlow, PresetID, "
                "Channel, Lane, ClassType) VALUES (" +
                std::to_string(day + 300LL * i) + "," + std::to_string(i % 7) + "," +
                std::to_string(i % 3) + "," + std::to_string(i % 5 + cls) + ",0,0,0," +
                std::to_string(cls) + ");";
    const std::string file = db("TraficFlow5Minute_V2.db");
    ASSERT_TRUE(execute(file, sql + "COMMIT;"));

    auto condition = [](const char* granularity) {
        Json::Value c = parse(
            R"({"StartTime": "2026-05-22 00:00:00", "EndTime": "2026-05-22 23:59:59", "Channel": 0})");
        c["Granularity"] = granularity;
        return c;
    };
    uint64_t minutes = 0, hours = 0;
    int64_t total = 0;
    ASSERT_TRUE(m_flow->startFind(condition("Minute"), minutes, total));
    EXPECT_EQ(total, 288);
    ASSERT_TRUE(m_flow->startFind(condition("Hour"), hours, total));
    EXPECT_EQ(total, 24);
    // Pages of the two searches interleaved; every group equals sqlite3's own sum.
    uint32_t found = 0;
    Json::Value info;
    long long vehicles = 0, people = 0;
    for (uint64_t begin = 0; begin < 288; begin += 24) {
        ASSERT_TRUE(m_flow->doFind(minutes, begin, 24, found, info)) << begin;
        ASSERT_EQ(found, 24u);
        for (const Json::Value& e : info) {
            vehicles += e["Vehicles"].asInt();
            people += e["VehicleTypeFlow"]["PasserbyVehicles"].asInt();
            EXPECT_EQ(e["Period"].asInt(), 5);
        }
        if (begin < 24 * 12) {
            Json::Value hourInfo;
            uint32_t hourFound = 0;
            if (begin < 24) {
                ASSERT_TRUE(m_flow->doFind(hours, 0, 12, hourFound, hourInfo));
                EXPECT_EQ(hourInfo[11]["Period"].asInt(), 60);
                EXPECT_EQ(hourInfo[3]["Vehicles"].asLargestInt(),
                          scalar(file,
                                 "SELECT sum(VehicleFlow)+sum(NonVehicleFlow) FROM "
                                 "TraficFlow5MinutesTable WHERE "
                                 "ClassType=0 AND StartTime>=" +
                                     std::to_string(day + 3 * 3600) + " AND StartTime<" +
                                     std::to_string(day + 4 * 3600)));
            }
        }
    }
    EXPECT_EQ(vehicles, scalar(file,
                               "SELECT sum(VehicleFlow)+sum(NonVehicleFlow) FROM "
                               "TraficFlow5MinutesTable WHERE ClassType=0"));
    EXPECT_EQ(people,
              scalar(file, "SELECT sum(HumanFlow) FROM TraficFlow5MinutesTable WHERE ClassType=0"));
    // A class the service hands over as no number still finds this class's rows only.
    Json::Value byText = condition("Day");
    byText["ClassType"] = "1";
    uint64_t dayToken = 0;
    ASSERT_TRUE(m_flow->startFind(byText, dayToken, total));
    ASSERT_EQ(total, 1);
    ASSERT_TRUE(m_flow->doFind(dayToken, 0, 1, found, info));
    EXPECT_EQ(info[0]["VehicleTypeFlow"]["PasserbyVehicles"].asLargestInt(), people);
    // The last page released the minute search; the hour search keeps its other half.
    EXPECT_FALSE(m_flow->doFind(minutes, 0, 1, found, info));
    ASSERT_TRUE(m_flow->doFind(hours, 12, 24, found, info));
    EXPECT_EQ(found, 12u);

    struct {
        const char* what;
        Json::Value condition;
        bool ok;
    } cases[] = {
        {"before 2000",
         parse(R"({"StartTime": "1999-12-31 23:00:00", "EndTime": "2026-05-22 23:59:59"})"), false},
        {"start after end",
         parse(R"({"StartTime": "2026-05-23 00:00:00", "EndTime": "2026-05-22 23:59:59"})"), false},
        {"a channel that is no number",
         parse(
             R"({"StartTime": "2026-05-22 00:00:00", "EndTime": "2026-05-22 23:59:59", "Channel": "0 or 1=1"})"),
         false},
        {"a preset that is no number",
         parse(
             R"({"StartTime": "2026-05-22 00:00:00", "EndTime": "2026-05-22 23:59:59", "PresetID": ["1) or (1=1"]})"),
         false},
        {"a year",
         parse(
             R"({"StartTime": "2026-05-22 00:00:00", "EndTime": "2026-05-22 23:59:59", "Granularity": "Week"})"),
         true},
    };
    for (auto& c : cases) {
        uint64_t token = 0;
        EXPECT_EQ(m_flow->startFind(c.condition, token, total), c.ok) << c.what;
    }
    EXPECT_EQ(total, 1);
    // Both ends are part of the range: a range of one instant finds the row of that instant.
    Json::Value instant = condition("Minute");
    instant["StartTime"] = instant["EndTime"] = "2026-05-22 00:05:00";
    uint64_t one = 0;
    ASSERT_TRUE(m_flow->startFind(instant, one, total));
    EXPECT_EQ(total, 1);
    // The presets asked for are the stored ones: all rows have preset 0.
    for (int preset : {0, 1}) {
        Json::Value byPreset = condition("Minute");
        byPreset["PresetID"].append(preset);
        uint64_t token = 0;
        ASSERT_TRUE(m_flow->startFind(byPreset, token, total)) << preset;
        EXPECT_EQ(total, preset == 0 ? 288 : 0) << preset;
    }
    // A search that finds nothing answers its first page empty and refuses any later one.
    Json::Value none = condition("Minute");
    none["Channel"] = 5;
    uint64_t empty = 0;
    ASSERT_TRUE(m_flow->startFind(none, empty, total));
    EXPECT_EQ(total, 0);
    ASSERT_TRUE(m_flow->doFind(empty, 0, 10, found, info));
    EXPECT_EQ(found, 0u);
    EXPECT_FALSE(m_flow->doFind(empty, 1, 1, found, info));
}

TEST_F(Flow, theOverlayShowsTheDayTotalsAndIsSentOnlyOnChange) {
    start();
    ASSERT_TRUE(m_flow->start(0, 0, "ObjectDetect", objectRules()));
    m_flow->appendFlowStat(2, 2, 0, "ObjectDetect", 0, 0);
    m_flow->appendFlowStat(1, 1, 0, "ObjectDetect", 0, 0);
    const std::string text = m_flow->osdText(0);
    EXPECT_NE(text.find(": 2|"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '1') << text;
    const size_t before = overlays().size();
    m_flow->osdPass();
    m_flow->osdPass();
    std::vector<std::string> sent = overlays();
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back(), text);
    m_flow->appendFlowStat(1, 2, 0, "ObjectDetect", 0, 0);
    m_flow->osdPass();
    m_flow->osdPass();
    sent = overlays();
    ASSERT_EQ(sent.size(), before + 2);
    EXPECT_NE(sent.back(), text);
    // A count that changes no total leaves the text as it is: nothing is sent.
    EXPECT_TRUE(m_flow->appendFlowStat(1, 3, 0, "ObjectDetect", 0, 0));
    m_flow->osdPass();
    EXPECT_EQ(overlays().size(), before + 2);
    // The next day starts from zero, on the overlay too, also when the overlay pass saw the day
    // end before the update pass turned it.
    m_now = seconds("2026-05-23 00:00:02");
    m_flow->osdPass();
    m_now = seconds("2026-05-23 00:00:10");
    m_flow->updatePass();
    EXPECT_EQ(m_flow->dayCount(0, 0).vehicleFlow, 0u);
    m_flow->osdPass();
    sent = overlays();
    EXPECT_EQ(sent.back(), m_flow->osdText(0));
    EXPECT_NE(sent.back().find(": 0|"), std::string::npos) << sent.back();
    EXPECT_EQ(sent.back().back(), '0') << sent.back();
}

// Each part of the overlay text needs its title switch and a rule of its kind; people are shown
// unless their switch is off. A channel on preset 1000 shows no text.
TEST_F(Flow, theOverlayTextShowsTheKindsItsTitleAndRulesAllow) {
    start(R"([{"StatWithoutLane": true, "Config": [
        {"StatType": "Vehicle", "Enable": true}, {"StatType": "NonMotor", "Enable": true},
        {"StatType": "Human", "Enable": true}, {"StatType": "Vehicle", "Enable": true, "PresetID": 1000}]}])");
    const std::string motor =
        std::string(Zorvan::Manager::CLocales::translate("&ivs.MotorVehicle"));
    const std::string nonMotor =
        std::string(Zorvan::Manager::CLocales::translate("&ivs.NoMotorVehicle"));
    const std::string people = std::string(Zorvan::Manager::CLocales::translate("&com.People"));
    const char* const allRules = R"([{"Class": "ObjectDetect", "Type": "VehicleDetect"},
        {"Class": "ObjectDetect", "Type": "NonMotorDetect"}, {"Class": "ObjectDetect", "Type": "HumanTrait"}])";
    struct {
        const char* title;
        const char* rules;
        std::string text;
    } cases[] = {
        {R"({"EncodeBlend": true, "MotorOrNon": {"ShowMotorFlowStat": true, "ShowNonMotorFlowStat": true},
             "Human": {"ShowHumanFlowStat": true}})",
         allRules, motor + ": 2|" + nonMotor + ": 3|" + people + ": 5"},
        {R"({"EncodeBlend": true, "MotorOrNon": {"ShowNonMotorFlowStat": true}})", allRules,
         nonMotor + ": 3|" + people + ": 5"},
        {R"({"EncodeBlend": true, "MotorOrNon": {"ShowMotorFlowStat": true}, "Human": {"ShowHumanFlowStat": false}})",
         allRules, motor + ": 2"},
        {R"({"EncodeBlend": true, "MotorOrNon": {"ShowMotorFlowStat": true, "ShowNonMotorFlowStat": true},
             "Human": {"ShowHumanFlowStat": true}})",
         R"([{"Class": "ObjectDetect", "Type": "HumanTrait"}, {"Class": "Other", "Type": "VehicleDetect"}])",
         people + ": 5"},
    };
    for (const auto& c : cases) {
        m_flow->stop();
        Json::Value widget(Json::arrayValue);
        widget.append(Json::Value(Json::objectValue))["TrafficFlowTitle"] = parse(c.title);
        push("VideoWidget", widget);
        ASSERT_TRUE(m_flow->start(0, 0, "ObjectDetect", parse(c.rules)));
        ASSERT_TRUE(m_flow->clearStat(Zorvan::Traffic::StatInfo{0, -1, 7, 0}));
        ASSERT_TRUE(m_flow->appendFlowStat(2, 2, 0, "ObjectDetect", 0, 0));
        ASSERT_TRUE(m_flow->appendFlowStat(3, 4, 0, "ObjectDetect", 0, 0));
        ASSERT_TRUE(m_flow->appendFlowStat(5, 1, 0, "ObjectDetect", 0, 0));
        m_flow->osdPass();
        EXPECT_EQ(overlays(0).back(), c.text) << c.title << " " << c.rules;
    }
    // Preset 1000 counts, but shows nothing.
    m_flow->stop();
    ASSERT_TRUE(m_flow->start(0, 1000, "ObjectDetect", parse(allRules)));
    ASSERT_TRUE(m_flow->appendFlowStat(4, 2, 0, "ObjectDetect", 1000, 0));
    EXPECT_EQ(m_flow->dayCount(0, 1000).vehicleFlow, 4u);
    m_flow->osdPass();
    EXPECT_EQ(overlays(0).back(), "");
}

// A stop clears the overlay and forgets the channels' scenes and rule types: a start sends the
// text again, with the parts of its own rules only, and a stopped channel's counts are not
// written while another channel runs. An overlay switched off is cleared.
TEST_F(Flow, aStopClearsTheOverlayAndForgetsTheScenesAndRuleTypes) {
    start();
    ASSERT_TRUE(m_flow->start(0, 0, "ObjectDetect", objectRules()));
    ASSERT_TRUE(m_flow->appendFlowStat(2, 2, 0, "ObjectDetect", 0, 0));
    ASSERT_TRUE(m_flow->appendFlowStat(1, 1, 0, "ObjectDetect", 0, 0));
    m_flow->osdPass();
    const std::string text = overlays(0).back();
    ASSERT_NE(text.find(": 2|"), std::string::npos) << text;

    ASSERT_TRUE(m_flow->stop());
    EXPECT_EQ(overlays(0).back(), "");
    ASSERT_TRUE(m_flow->start(0, 0, "ObjectDetect", objectRules()));
    EXPECT_EQ(overlays(0).back(), text);

    ASSERT_TRUE(m_flow->stop());
    ASSERT_TRUE(m_flow->start(0, 0, "ObjectDetect",
                              parse(R"([{"Class": "ObjectDetect", "Type": "HumanTrait"}])")));
    EXPECT_EQ(overlays(0).back(),
              std::string(Zorvan::Manager::CLocales::translate("&com.People")) + ": 1");

    // The title switched off: the overlay is cleared, not left with its last text.
    ASSERT_TRUE(m_flow->start(0, 0, "ObjectDetect", objectRules()));
    ASSERT_EQ(overlays(0).back(), text);
    push("VideoWidget", parse(R"([{"TrafficFlowTitle": {"EncodeBlend": false,
        "MotorOrNon": {"ShowMotorFlowStat": true}, "Human": {"ShowHumanFlowStat": true}}}])"));
    EXPECT_EQ(overlays(0).back(), "");

    ASSERT_TRUE(m_flow->stop());
    ASSERT_TRUE(m_flow->start(1, 0, "ObjectDetect", objectRules()));
    m_now = seconds("2026-05-22 12:07:10");
    m_flow->updatePass();
    const std::string five = db("TraficFlow5Minute_V2.db");
    EXPECT_EQ(scalar(five, "SELECT count(*) FROM TraficFlow5MinutesTable WHERE Channel=0"), 0);
    EXPECT_EQ(scalar(db("TraficFlowShow_V2.db"),
                     "SELECT count(*) FROM TraficFlowShowTable WHERE Channel=0"),
              0);
}

// The overlay needs "EncodeBlend"; a stored statistics configuration that its verification refuses
// is not applied when the statistics are made.
TEST_F(Flow, anOverlayNeedsEncodeBlendAndARefusedConfigurationEnablesNothing) {
    start();
    ASSERT_TRUE(m_flow->start(0, 0, "ObjectDetect", objectRules()));
    ASSERT_NE(m_flow->osdText(0), "");
    push("VideoWidget", parse(R"([{"TrafficFlowTitle": {"EncodeBlend": false,
        "MotorOrNon": {"ShowMotorFlowStat": true}, "Human": {"ShowHumanFlowStat": true}}}])"));
    EXPECT_EQ(m_flow->osdText(0), "");

    const char* const refused = R"([{"StatWithoutLane": true, "Config": [
        {"StatType": "Vehicle", "Enable": true, "PresetID": 0}]}, {"Config": []}])";
    int result = 0;
    CObjectFlowStat::onVerifyConfigTrafficFlowStat(parse(refused), result);
    ASSERT_NE(result & 0x20, 0);
    m_flow.reset();
    StatTest::TearDown();
    StatTest::SetUp();
    start(refused);
    EXPECT_FALSE(m_flow->appendFlowStat(1, 2, 0, "ObjectDetect", 0, 0));
}

// A rule update keeps the rule types of its own channel only: the overlay of another channel
// loses its parts until that channel's rules come again.
TEST_F(Flow, aRuleUpdateKeepsTheRuleTypesOfItsChannelOnly) {
    start();
    ASSERT_TRUE(m_flow->start(0, 0, "ObjectDetect", objectRules()));
    m_flow->appendFlowStat(2, 2, 0, "ObjectDetect", 0, 0);
    const std::string text = m_flow->osdText(0);
    ASSERT_NE(text, "");
    m_flow->updateConfig(1, objectRules());
    EXPECT_EQ(m_flow->osdText(0), "") << "channel 0 has no rule types left";
    m_flow->updateConfig(0, objectRules());
    EXPECT_EQ(m_flow->osdText(0), text);
    // The overlay follows an update at once: fewer rule types, fewer parts.
    m_flow->updateConfig(0, parse(R"([{"Class": "ObjectDetect", "Type": "VehicleDetect"}])"));
    EXPECT_EQ(overlays(0).back(),
              std::string(Zorvan::Manager::CLocales::translate("&ivs.MotorVehicle")) + ": 2");
    // Rules of another class count for nothing.
    m_flow->updateConfig(0, parse(R"([{"Class": "Other", "Type": "VehicleDetect"}])"));
    EXPECT_EQ(m_flow->osdText(0), "");
    EXPECT_EQ(overlays(0).back(), "");
}

// A new statistics configuration replaces the switches: a channel counted with lanes counts
// nothing here, an element without "Enable" or of an unknown kind enables nothing, and each kind
// is enabled on its own preset.
TEST_F(Flow, aNewConfigurationReplacesTheSwitchesOfEveryChannel) {
    start();
    push("TrafficFlowStat",
         parse(R"([{"StatWithoutLane": false, "Config": [{"StatType": "Vehicle", "Enable": true}]},
        {"StatWithoutLane": true, "Config": [{"StatType": "Vehicle", "Enable": true, "PresetID": 2},
            {"StatType": "NonMotor", "PresetID": 2}, {"StatType": "Human", "Enable": true},
            {"StatType": "Bike", "Enable": true, "PresetID": 2}]}])"));
    struct {
        int channel, preset, mask;
        bool taken;
    } cases[] = {{0, 0, 2, false}, {0, 0, 1, false}, {1, 2, 2, true},  {1, 2, 4, false},
                 {1, 0, 1, true},  {1, 0, 2, false}, {1, 2, 1, false}, {1, 2, 7, true}};
    for (const auto& c : cases)
        EXPECT_EQ(m_flow->appendFlowStat(1, c.mask, 0, "ObjectDetect", c.preset, c.channel),
                  c.taken)
            << c.channel << " " << c.preset << " " << c.mask;
}

TEST_F(Flow, verificationRefusesBrokenConfigurations) {
    struct {
        const char* config;
        bool refused;
    } cases[] = {{kEnabled, false},
                 {"{}", true},
                 {"[null]", true},
                 {R"([{"Config": []}])", true},
                 {R"([{"StatWithoutLane": true, "Config": {}}])", true},
                 {R"([null, {"StatWithoutLane": false, "Config": []}])", false}};
    for (const auto& c : cases) {
        int result = 0;
        CObjectFlowStat::onVerifyConfigTrafficFlowStat(parse(c.config), result);
        EXPECT_EQ((result & 0x20) != 0, c.refused) << c.config;
    }
}

namespace {

// A scene implementation of the test: its searches answer tokens from 1 like the real ones.
class CountingImpl : public ITrafficFlowStatImpl {
public:
    bool start(int32_t channel, int32_t preset, const std::string& scene,
               const Json::Value& rules) override {
        calls.push_back("start " + std::to_string(channel) + " " + std::to_string(preset) + " " +
                        scene + " " + std::to_string(rules.size()));
        return true;
    }
    bool stop() override {
        ++stops;
        return stopAnswer;
    }
    bool startFind(const Json::Value& condition, uint64_t& token, int64_t& total) override {
        if (jsonBool(condition["fail"])) return false;
        token = m_next++;
        total = static_cast<int64_t>(token) * 10;
        m_live.insert(token);
        return true;
    }
    bool doFind(uint64_t token, uint64_t begin, uint64_t count, uint32_t& found,
                Json::Value& info) override {
        if (m_live.count(token) == 0) return false;
        page = std::make_pair(begin, count);
        found = static_cast<uint32_t>(token);
        info = Json::Value(Json::arrayValue);
        return true;
    }
    bool stopFind(uint64_t token) override { return m_live.erase(token) > 0; }
    bool clearStat(const Zorvan::Traffic::StatInfo& info) override {
        cleared = info;
        return clearAnswer;
    }
    bool appendFlowStat(int32_t count, int32_t mask, uint32_t utc, const std::string& scene,
                        int32_t preset, int32_t channel) override {
        calls.push_back("count " + std::to_string(count) + " " + std::to_string(mask) + " " +
                        std::to_string(utc) + " " + scene + " " + std::to_string(preset) + " " +
                        std::to_string(channel));
        return true;
    }
    bool appendFlowStat(const Json::Value& event, int32_t count, int32_t, uint32_t,
                        const std::string&, int32_t, int32_t) override {
        calls.push_back("lane " + std::to_string(jsonInt(event["Lane"])) + " " +
                        std::to_string(count));
        return true;
    }
    void updateConfig(int32_t channel, const Json::Value& rules) override {
        calls.push_back("update " + std::to_string(channel) + " " + std::to_string(rules.size()));
    }

    Zorvan::Traffic::StatInfo cleared{};
    std::vector<std::string> calls;  // the lines' calls, in order
    int stops = 0;
    bool stopAnswer = true;
    bool clearAnswer = true;
    std::pair<uint64_t, uint64_t> page{0, 0};  // begin and count of the last page asked for
    std::set<uint64_t> m_live;
    uint64_t m_next = 1;
};

}  // namespace

TEST_F(Flow, theServiceIssuesItsOwnTokensAndDropsItsRoutesPastAHundredAndOneSearches) {
    platform(
        parse(R"({"FlowStat": [{"Vehicle": {"Support": true}}, {"Human": {"Support": true}}]})"),
        Json::Value(), 2);
    auto object = std::make_shared<CountingImpl>();
    auto road = std::make_shared<CountingImpl>();
    CTrafficFlowStatService service(
        [&](const std::string& scene) -> std::shared_ptr<ITrafficFlowStatImpl> {
            if (scene == "ObjectDetect") return object;
            if (scene == "Traffic") return road;
            return nullptr;
        });
    // The process's own service may hold the request service from an earlier case.
    auto relay = Zorvan::Component::getComponentInstance<Zorvan::AppIntelli::IRPCServerRelay>(
        Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none);
    ASSERT_TRUE(relay);
    relay->removeServiceProc("trafficFlowStat");
    service.serveRequests();
    auto find = [this](const Json::Value& condition) {
        Json::Value params(Json::objectValue);
        params["condition"] = condition;
        return request("trafficFlowStat", "startFind", params);
    };
    // Both scenes answer their token 1: the service's tokens stay apart.
    const Json::Value a = find(parse(R"({})"));
    const Json::Value b = find(parse(R"({"ClassType": 1})"));
    ASSERT_TRUE(a["result"].asBool() && b["result"].asBool()) << a << b;
    EXPECT_NE(a["reply"]["token"].asUInt(), b["reply"]["token"].asUInt());
    EXPECT_EQ(a["reply"]["totalCount"].asUInt(), 10u);  // the scene's own total
    EXPECT_EQ(b["reply"]["totalCount"].asUInt(), 10u);
    // A class type that is no int searches the object scene; a stop ends that search there.
    const Json::Value c = find(parse(R"({"ClassType": "1"})"));
    ASSERT_TRUE(c["result"].asBool()) << c;
    EXPECT_EQ(object->m_live.size(), 2u);
    EXPECT_EQ(road->m_live.size(), 1u);
    Json::Value stopC(Json::objectValue);
    stopC["token"] = c["reply"]["token"];
    EXPECT_TRUE(request("trafficFlowStat", "stopFind", stopC)["result"].asBool());
    EXPECT_EQ(object->m_live.size(), 1u);
    EXPECT_FALSE(request("trafficFlowStat", "stopFind", stopC)["result"].asBool())
        << "a stopped search is no longer routed";
    EXPECT_FALSE(find(parse(R"({"ClassType": 2})"))["result"].asBool());
    // The reason of the refusal is the warning it logs: warnings are shown from here on.
    const kv::test::ScopedLogLevel shown(Zorvan::Infra::logLevelWarn);
    const Json::Value unknown = request("trafficFlowStat", "getFlowStat", Json::Value());
    EXPECT_FALSE(unknown["result"].asBool());
    EXPECT_EQ(unknown["reason"].asString(),
              "trafficFlowStat does not serve \"getFlowStat\" (it serves getCaps, clearStat, "
              "startFind, doFind, stopFind)")
        << unknown;
    EXPECT_FALSE(find(parse(R"({"fail": true})"))["result"].asBool());
    Json::Value page(Json::objectValue);
    page["token"] = b["reply"]["token"];
    const Json::Value got = request("trafficFlowStat", "doFind", page);
    ASSERT_TRUE(got["result"].asBool()) << got;
    EXPECT_EQ(got["reply"]["found"].asInt(), 1);  // the road scene's own first search
    EXPECT_TRUE(got["reply"]["info"].isArray()) << got;
    EXPECT_EQ(road->page, std::make_pair(uint64_t{0}, uint64_t{24}));  // the default page
    page["beginNumber"] = 5;
    page["count"] = 3;
    ASSERT_TRUE(request("trafficFlowStat", "doFind", page)["result"].asBool());
    EXPECT_EQ(road->page, std::make_pair(uint64_t{5}, uint64_t{3}));
    // Without a token no search is meant (the service's tokens start at 1).
    EXPECT_FALSE(
        request("trafficFlowStat", "doFind", Json::Value(Json::objectValue))["result"].asBool());
    Json::Value unknownToken(Json::objectValue);
    unknownToken["token"] = 987654;
    EXPECT_FALSE(request("trafficFlowStat", "doFind", unknownToken)["result"].asBool())
        << "a page of a search the service does not know";

    // 99 more searches make 101, all routed (failed searches took no place); the 102nd drops
    // them all, and their scenes end them.
    uint64_t token = 0, last = 0;
    int64_t total = 0;
    for (int i = 0; i < 99; ++i) ASSERT_TRUE(service.startFind(parse("{}"), last, total));
    uint32_t found = 0;
    Json::Value info;
    EXPECT_TRUE(service.doFind(a["reply"]["token"].asUInt64(), 0, 1, found, info));
    EXPECT_TRUE(service.doFind(last, 0, 1, found, info));
    EXPECT_EQ(object->m_live.size(), 100u);
    ASSERT_TRUE(service.startFind(parse("{}"), token, total));
    EXPECT_FALSE(service.doFind(a["reply"]["token"].asUInt64(), 0, 1, found, info));
    EXPECT_FALSE(service.doFind(b["reply"]["token"].asUInt64(), 0, 1, found, info));
    EXPECT_FALSE(service.doFind(last, 0, 1, found, info));
    EXPECT_FALSE(service.stopFind(last));
    EXPECT_TRUE(service.doFind(token, 0, 1, found, info));
    EXPECT_EQ(object->m_live.size(), 1u);
    EXPECT_TRUE(road->m_live.empty());

    Json::Value clear =
        parse(R"({"type": ["Motor", "NoMotor", "Other"], "lane": 2, "presetID": 4})");
    EXPECT_TRUE(request("trafficFlowStat", "clearStat", clear)["result"].asBool());
    EXPECT_EQ(road->cleared.typeMask, 6u);
    EXPECT_EQ(road->cleared.channel, 0);
    EXPECT_EQ(road->cleared.lane, 2);
    EXPECT_EQ(road->cleared.presetID, 4);
    EXPECT_EQ(object->cleared.typeMask, 6u);
    // The clear answers whether every scene cleared; the others still clear.
    road->clearAnswer = false;
    object->cleared = Zorvan::Traffic::StatInfo{};
    EXPECT_FALSE(request("trafficFlowStat", "clearStat", clear)["result"].asBool());
    EXPECT_EQ(object->cleared.typeMask, 6u);
    const Json::Value caps = request("trafficFlowStat", "getCaps", Json::Value(Json::objectValue));
    EXPECT_EQ(caps["reply"]["caps"]["Support"].asInt(), 2);
    ASSERT_EQ(caps["reply"]["caps"]["MultiChannelCaps"].size(), 2u);
    EXPECT_EQ(caps["reply"]["caps"]["MultiChannelCaps"][1]["Support"].asUInt(), 1u);
    const Json::Value granularity = parse(R"(["Minute", "Hour", "Day", "Month"])");
    EXPECT_EQ(caps["reply"]["caps"]["Granularity"], granularity) << caps;
    EXPECT_EQ(caps["reply"]["caps"]["MultiChannelCaps"][1]["Granularity"], granularity) << caps;
    EXPECT_TRUE(caps["reply"]["caps"]["SupportMultiChannel"].asBool()) << caps;
    EXPECT_FALSE(request("trafficFlowStat", "listMethod", Json::Value(Json::objectValue))["result"]
                     .asBool());
    // A stop stops every scene and answers whether all of them stopped.
    EXPECT_TRUE(service.stop());
    EXPECT_EQ(object->stops, 1);
    EXPECT_EQ(road->stops, 1);
    road->stopAnswer = false;
    EXPECT_FALSE(service.stop());
    EXPECT_EQ(object->stops, 2);
}

// The business lines' calls reach the implementation of their scene with their arguments; a scene
// without one is refused.
TEST_F(Flow, theLinesCallsReachTheImplementationOfTheirScene) {
    platform(parse(R"({"FlowStat": [{"Vehicle": {"Support": true}}]})"), Json::Value(), 1);
    auto object = std::make_shared<CountingImpl>();
    auto road = std::make_shared<CountingImpl>();
    CTrafficFlowStatService service(
        [&](const std::string& scene) -> std::shared_ptr<ITrafficFlowStatImpl> {
            if (scene == "ObjectDetect") return object;
            if (scene == "Traffic") return road;
            return nullptr;
        });
    const Json::Value rules = objectRules();
    EXPECT_TRUE(service.start(1, 4, "ObjectDetect", rules));
    EXPECT_TRUE(service.appendFlowStat(2, 4, 1700000000u, "ObjectDetect", 4, 1));
    service.updateConfig("ObjectDetect", 1, parse("[{}]"));
    EXPECT_TRUE(service.appendFlowStat(parse(R"({"Lane": 2})"), 3, 2, 0, "Traffic", 0, 0));
    EXPECT_FALSE(service.start(1, 4, "Gate", rules));
    EXPECT_FALSE(service.appendFlowStat(1, 2, 0, "Gate", 0, 0));
    EXPECT_EQ(object->calls,
              (std::vector<std::string>{"start 1 4 ObjectDetect 3",
                                        "count 2 4 1700000000 ObjectDetect 4 1", "update 1 1"}));
    EXPECT_EQ(road->calls, std::vector<std::string>{"lane 2 3"});
}

// The program's loading makes the flow statistics on a product whose "FlowStat" offers a kind,
// and the business lines then reach them.
TEST_F(Flow, loadingMakesTheFlowStatisticsOfAVehicleProduct) {
    if (!kv::test::inOwnProcess()) return;  // the program loads its services once in a process
    platform(parse(R"({"FlowStat": [{"Vehicle": {"Support": true}}]})"), Json::Value(), 1);
    initObjectFlowStatComponentLibrary();
    // The object-detect snapshot rule asks for the service while the lines start, before the
    // product services are made: it is made then.
    EXPECT_NE(CTrafficFlowStat::instance(), nullptr);
    createProductServices(parse(R"({"FlowStat": [{"Vehicle": {"Support": true}}]})"), false);
    ASSERT_NE(CTrafficFlowStatService::instance(), nullptr);
    EXPECT_EQ(CTrafficFlowStat::instance(), CTrafficFlowStat::current());
    // Each scene has its own kind of statistics, made once; other scenes have none.
    CTrafficFlowStatService* service = CTrafficFlowStatService::instance();
    const auto object = service->getFlowStatImpl("ObjectDetect");
    EXPECT_NE(dynamic_cast<CObjectFlowStat*>(object.get()), nullptr);
    EXPECT_EQ(service->getFlowStatImpl("ObjectDetect"), object);
    EXPECT_NE(dynamic_cast<CRoadFlowStatImpl*>(service->getFlowStatImpl("Traffic").get()), nullptr);
    EXPECT_EQ(service->getFlowStatImpl("Other"), nullptr);
    EXPECT_EQ(service->getFlowStatImpl(""), nullptr);
}

// A clear zeroes the kinds of its mask in the day totals of its channel and preset (-1 is 0; the
// lane plays no part); a start on another preset leaves the old preset's counts unwritten.
// On a channel of the "TroVix" scene mode, each preset the scene configuration names and the
// flow statistics configuration lacks gets its three kinds, switched off, in ascending order;
// presets it knows and channels of other modes are left alone.
TEST_F(Flow, theTroVixModeAddsTheScenesMissingPresets) {
    const char* const kTwoChannels = R"([{"StatWithoutLane": true, "Config": [
        {"StatType": "Vehicle", "Enable": true, "PresetID": 1}]},
        {"StatWithoutLane": true, "Config": [{"StatType": "Vehicle", "Enable": true, "PresetID": 0}]}])";
    Json::Value configs = flowConfigs(kTwoChannels);
    configs["SceneModeManager"] =
        parse(R"({"VideoScene": [{"Mode": "TroVix"}, {"Mode": "Normal"}]})");
    platform(parse(R"({"FlowStat": [{"Human": {"Support": true}, "Vehicle": {"Support": true}}]})"),
             configs, 2);
    m_dir = uniqueDirectory();
    FlowStatOptions options;
    options.runThreads = false;
    options.directory = m_dir;
    m_flow.reset(new CObjectFlowStat(options));
    push("VideoAnalyseGlobal",
         parse(R"([{"A": {"PtzPresetId": 3}, "B": {"PtzPresetId": 1}, "C": {"PtzPresetId": 2},
                    "D": {"PtzPresetId": "4"}}, {"A": {"PtzPresetId": 5}}])"));
    Json::Value stored;
    ASSERT_TRUE(currentConfig(*Platform::configMgr(), "TrafficFlowStat", stored));
    Json::Value expected = parse(kTwoChannels);
    for (int preset : {2, 3})
        for (const char* kind : {"Vehicle", "NonMotor", "Human"}) {
            Json::Value item(Json::objectValue);
            item["StatType"] = kind;
            item["Enable"] = false;
            item["PresetID"] = preset;
            expected[0]["Config"].append(item);
        }
    EXPECT_EQ(stored, expected) << stored.toStyledString();
    // The same scene again adds nothing more.
    push("VideoAnalyseGlobal", parse(R"([{"A": {"PtzPresetId": 3}}])"));
    ASSERT_TRUE(currentConfig(*Platform::configMgr(), "TrafficFlowStat", stored));
    EXPECT_EQ(stored, expected);
    // A stored configuration its verification refuses is left as it is.
    const Json::Value refused = parse(R"([{"Config": []}])");
    ASSERT_TRUE(
        Platform::configMgr()->setDefaultAndConfig("TrafficFlowStat", Json::Value(), refused));
    push("VideoAnalyseGlobal", parse(R"([{"A": {"PtzPresetId": 6}}])"));
    ASSERT_TRUE(currentConfig(*Platform::configMgr(), "TrafficFlowStat", stored));
    EXPECT_EQ(stored, refused);
}

TEST_F(Flow, clearsZeroTheirKindsAndAnotherPresetLeavesTheOldCountsUnwritten) {
    start();
    ASSERT_TRUE(m_flow->start(0, 0, "ObjectDetect", objectRules()));
    struct {
        Zorvan::Traffic::StatInfo clear;  // channel, lane, typeMask, presetID
        unsigned vehicles, people;        // left in channel 0, preset 0
    } cases[] = {
        {{0, 5, 2, -1}, 0, 1}, {{0, -1, 1, 0}, 2, 0}, {{0, -1, 7, 0}, 0, 0},
        {{0, -1, 7, 3}, 2, 1}, {{1, -1, 7, 0}, 2, 1}, {{-1, -1, 7, 0}, 2, 1},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(m_flow->clearStat(Zorvan::Traffic::StatInfo{0, -1, 7, 0}));
        ASSERT_TRUE(m_flow->appendFlowStat(2, 2, 0, "ObjectDetect", 0, 0));
        ASSERT_TRUE(m_flow->appendFlowStat(1, 1, 0, "ObjectDetect", 0, 0));
        const std::string what = "clear channel " + std::to_string(c.clear.channel) + " mask " +
                                 std::to_string(c.clear.typeMask) + " preset " +
                                 std::to_string(c.clear.presetID);
        EXPECT_TRUE(m_flow->clearStat(c.clear)) << what;
        EXPECT_EQ(m_flow->dayCount(0, 0).vehicleFlow, c.vehicles) << what;
        EXPECT_EQ(m_flow->dayCount(0, 0).humanFlow, c.people) << what;
    }
    // The five-minute counts are not cleared.
    EXPECT_EQ(m_flow->fiveMinuteCount(0, 0).vehicleFlow, 12u);
    // A clear shows at the next overlay pass.
    m_flow->osdPass();
    const std::string counted = m_flow->osdText(0);
    ASSERT_EQ(overlays().back(), counted);
    ASSERT_TRUE(m_flow->clearStat(Zorvan::Traffic::StatInfo{0, -1, 7, 0}));
    m_flow->osdPass();
    EXPECT_NE(overlays().back(), counted);
    EXPECT_EQ(overlays().back(), m_flow->osdText(0));

    ASSERT_TRUE(m_flow->start(0, 3, "ObjectDetect", objectRules()));
    ASSERT_TRUE(m_flow->appendFlowStat(1, 2, 0, "ObjectDetect", 3, 0));
    m_now = seconds("2026-05-22 12:07:10");
    m_flow->updatePass();
    const std::string five = db("TraficFlow5Minute_V2.db");
    EXPECT_EQ(scalar(five, "SELECT count(*) FROM TraficFlow5MinutesTable WHERE PresetID=0"), 0);
    EXPECT_EQ(scalar(five, "SELECT VehicleFlow FROM TraficFlow5MinutesTable WHERE PresetID=3"), 1);
    EXPECT_EQ(m_flow->fiveMinuteCount(0, 0).vehicleFlow, 12u);
}

// Non-motor vehicles have their own column in both tables; a clear of their kind is written as
// the day total at the next pass.
TEST_F(Flow, nonMotorCountsFillTheirOwnColumnsAndTheirClearIsWritten) {
    start(R"([{"StatWithoutLane": true, "Config": [
        {"StatType": "NonMotor", "Enable": true, "PresetID": 0},
        {"StatType": "Human", "Enable": true, "PresetID": 0}]}])");
    ASSERT_TRUE(m_flow->start(0, 0, "ObjectDetect", objectRules()));
    ASSERT_TRUE(m_flow->appendFlowStat(3, 4, 0, "ObjectDetect", 0, 0));
    ASSERT_TRUE(m_flow->appendFlowStat(2, 1, 0, "ObjectDetect", 0, 0));
    m_now = seconds("2026-05-22 12:07:10");
    m_flow->updatePass();
    const std::string five = db("TraficFlow5Minute_V2.db");
    EXPECT_EQ(scalar(five, "SELECT NonVehicleFlow*100+HumanFlow FROM TraficFlow5MinutesTable"),
              302);
    const std::string show = db("TraficFlowShow_V2.db");
    EXPECT_EQ(scalar(show, "SELECT NonVehicleFlow*100+HumanFlow FROM TraficFlowShowTable"), 302);
    ASSERT_TRUE(m_flow->clearStat(Zorvan::Traffic::StatInfo{0, -1, 4, 0}));
    EXPECT_EQ(m_flow->dayCount(0, 0).nonVehicleFlow, 0u);
    EXPECT_EQ(m_flow->dayCount(0, 0).humanFlow, 2u);
    m_now = seconds("2026-05-22 12:08:00");
    m_flow->updatePass();
    EXPECT_EQ(scalar(show, "SELECT NonVehicleFlow*100+HumanFlow FROM TraficFlowShowTable"), 2);
}

// A gate scene counts as object flow too; a count under another preset takes the channel's
// scene over, so only that preset's counts are written.
TEST_F(Flow, gateCountsAreObjectFlowAndTheCountedPresetTakesTheChannel) {
    start();
    ASSERT_TRUE(m_flow->appendFlowStat(2, 2, 0, "Gate", 0, 0));
    m_now = seconds("2026-05-22 12:07:10");
    m_flow->updatePass();
    const std::string five = db("TraficFlow5Minute_V2.db");
    EXPECT_EQ(scalar(five, "SELECT VehicleFlow FROM TraficFlow5MinutesTable WHERE PresetID=0"), 2);
    ASSERT_TRUE(m_flow->appendFlowStat(4, 2, 0, "Gate", 0, 0));
    ASSERT_TRUE(m_flow->appendFlowStat(1, 2, 0, "Gate", 3, 0));
    m_now = seconds("2026-05-22 12:12:10");
    m_flow->updatePass();
    EXPECT_EQ(scalar(five, "SELECT count(*) FROM TraficFlow5MinutesTable WHERE PresetID=0"), 1);
    EXPECT_EQ(scalar(five, "SELECT VehicleFlow FROM TraficFlow5MinutesTable WHERE PresetID=3"), 1);
    // A start under another preset takes the channel over the same way.
    ASSERT_TRUE(m_flow->appendFlowStat(5, 2, 0, "Gate", 3, 0));
    ASSERT_TRUE(m_flow->start(0, 0, "ObjectDetect", objectRules()));
    m_now = seconds("2026-05-22 12:17:10");
    m_flow->updatePass();
    EXPECT_EQ(scalar(five, "SELECT count(*) FROM TraficFlow5MinutesTable WHERE PresetID=3"), 1);
}

// The first element of the product's "FlowStat" sets the update interval, 60 s at the least.
TEST_F(Flow, theProductSetsTheUpdateIntervalOfAtLeastAMinute) {
    struct {
        const char* productDefinition;
        int interval;
    } cases[] = {
        {R"({"FlowStat": [{"FlowStatInterval": 90}]})", 90},
        {R"({"FlowStat": [{"FlowStatInterval": 30}]})", 60},
        {R"({"FlowStat": {"FlowStatInterval": 90}})", 60},
    };
    for (const auto& c : cases) {
        platform(parse(c.productDefinition), flowConfigs(kEnabled), 1);
        FlowStatOptions options;
        options.runThreads = false;
        options.directory = uniqueDirectory();
        CObjectFlowStat flow(options);
        EXPECT_EQ(flow.flowStatInterval(), c.interval) << c.productDefinition;
    }
}

// Without a stored configuration every channel of the device gets the default: all kinds
// counted without lanes, none enabled, on preset 0.
TEST_F(Flow, theDefaultConfigurationCoversEveryChannel) {
    if (!kv::test::inOwnProcess()) return;  // the default is registered once in a process
    platform(parse(R"({"FlowStat": [{"Vehicle": {"Support": true}}]})"), Json::Value(), 3);
    FlowStatOptions options;
    options.runThreads = false;
    options.directory = uniqueDirectory();
    CObjectFlowStat flow(options);
    Json::Value stored;
    ASSERT_TRUE(currentConfig(*Platform::configMgr(), "TrafficFlowStat", stored));
    ASSERT_EQ(stored.size(), 3u) << stored;
    for (const Json::Value& entry : stored) {
        EXPECT_TRUE(entry["StatWithoutLane"].asBool());
        ASSERT_EQ(entry["Config"].size(), 3u) << entry;
        for (const Json::Value& kind : entry["Config"]) {
            EXPECT_FALSE(kind["Enable"].asBool());
            EXPECT_EQ(kind["PresetID"].asInt(), 0);
        }
    }
    EXPECT_FALSE(flow.appendFlowStat(1, 2, 0, "ObjectDetect", 0, 2));
}
