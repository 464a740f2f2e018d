// The road flow statistics on the stand-in platform: lane counts of "ClassType" 1 beside the
// object rows of the same tables, day totals per lane, lanes of the traffic scene, and the lane
// searches, read back with sqlite3.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/business/crowddistrimap/test/StatTestEnv.h"
#include "app/business/flowstat/RoadFlowStat.h"
#include "app/config/PlatformComponents.h"
#include "app/config/SpecialConfigTool.h"
#include "app/framework/AppIntelliMgr.h"
#include "platform/path/CameraPath.h"

using namespace Zorvan::Intelli;
using stattest::execute;
using stattest::parse;
using stattest::scalar;
using stattest::seconds;

namespace {

class RoadFlow : public stattest::StatTest {
protected:
    void SetUp() override {
        StatTest::SetUp();
        Json::Value configs(Json::objectValue);
        configs["RoadFlowStat"] = parse(R"([{"StatWithoutLane": true, "Config": [
            {"StatType": "Vehicle", "Enable": true, "PresetID": 1}, {"StatType": "Human", "Enable": true, "PresetID": 1}]}])");
        configs["VideoWidget"] = parse(
            R"([{"RoadFlowTitle": {"EncodeBlend": true, "MotorOrNon": {"ShowMotorFlowStat": true}}}])");
        configs["VideoAnalyseGlobal"] = parse(R"([{"Scene": {"Type": "Traffic", "PtzPresetId": 1,
            "Detail": {"Lanes": [{"Number": 0}, {"Number": 1}]}}}])");
        platform(Json::Value(Json::objectValue), configs, 1);
        m_dir = uniqueDirectory();
        make();
    }
    void make() {
        FlowStatOptions options;
        options.clock = [this] { return static_cast<std::time_t>(m_now.load()); };
        options.runThreads = false;
        options.directory = m_dir;
        m_road.reset(new CRoadFlowStatImpl(options));
    }
    void TearDown() override {
        m_road.reset();
        StatTest::TearDown();
    }
    std::string db(const char* name) const { return kv::cameraPath(m_dir) + "/" + name; }
    Json::Value laneEvent(int lane) {
        Json::Value e(Json::objectValue);
        e["Data"]["Lane"] = lane;
        return e;
    }

    // Writes the object flow's own day-total row (class 0) of channel 0, preset 1, lane 0: 7
    // vehicles, started now.
    bool storeObjectFlowRow(const std::string& show) {
        return execute(show,
                       "INSERT INTO TraficFlowShowTable (StartTime, VehicleFlow, NonVehicleFlow, "
                       "HumanFlow, PresetID, Channel, Lane, ClassType, Revert0) VALUES (" +
                           std::to_string(m_now.load()) + ", 7, 0, 0, 1, 0, 0, 0, '');");
    }

    // The overlay texts of kind 2 the platform received, oldest first.
    std::vector<std::string> overlays() {
        std::vector<std::string> texts;
        std::ifstream in(root() + "/scenario/out/platform.jsonl");
        std::string line;
        while (std::getline(in, line)) {
            Json::Value l = parse(line);
            if (l.isMember("kind") && l["kind"].asInt() == 2)
                texts.push_back(l["text"]["Text"].asString());
        }
        return texts;
    }

    std::atomic<long long> m_now{seconds("2026-05-22 12:01:00")};
    std::string m_dir;
    std::unique_ptr<CRoadFlowStatImpl> m_road;
};

}  // namespace

TEST_F(RoadFlow, laneCountsBecomeRowsOfTheRoadClass) {
    ASSERT_TRUE(m_road->start(0, 1, "Traffic",
                              parse(R"([{"Class": "Traffic", "Type": "TrafficTollGate"}])")));
    EXPECT_TRUE(m_road->appendFlowStat(laneEvent(0), 2, 2, 0, "Traffic", 1, 0));
    EXPECT_TRUE(m_road->appendFlowStat(laneEvent(1), 3, 2, 0, "Traffic", 1, 0));
    EXPECT_FALSE(
        m_road->appendFlowStat(laneEvent(1), 3, 4, 0, "Traffic", 1, 0));  // non-motor not enabled
    EXPECT_FALSE(m_road->appendFlowStat(0, 2, 0, "Traffic", 1, 0));
    EXPECT_FALSE(
        m_road->appendFlowStat(1, 1, 0, "Traffic", 1, 0));  // "Human" enables nothing on the road
    const std::string text = m_road->getOsdText(0);
    EXPECT_EQ(std::count(text.begin(), text.end(), '|'), 1) << text;
    EXPECT_NE(text.find("1 :2|"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 4), "2 :3") << text;

    // The period the statistics started in, [12:00, 12:05), is written once it has ended.
    const std::string five = db("TraficFlow5Minute_V2.db");
    m_now = seconds("2026-05-22 12:04:59");
    m_road->updatePass();
    EXPECT_EQ(scalar(five, "SELECT count(*) FROM TraficFlow5MinutesTable WHERE ClassType=1"), 0);
    m_now = seconds("2026-05-22 12:07:10");
    m_road->updatePass();
    EXPECT_EQ(scalar(five, "SELECT count(*) FROM TraficFlow5MinutesTable WHERE ClassType=1"), 2);
    EXPECT_EQ(scalar(five, "SELECT VehicleFlow FROM TraficFlow5MinutesTable WHERE Lane=2"), 3);
    EXPECT_EQ(
        scalar(five, "SELECT sum(HumanFlow)+sum(NonVehicleFlow) FROM TraficFlow5MinutesTable"), 0)
        << "vehicles are counted as vehicles only";
    EXPECT_EQ(scalar(five, "SELECT StartTime FROM TraficFlow5MinutesTable WHERE Lane=2"),
              seconds("2026-05-22 12:00:00"));
    const std::string show = db("TraficFlowShow_V2.db");
    EXPECT_EQ(
        scalar(show, "SELECT VehicleFlow FROM TraficFlowShowTable WHERE Lane=1 AND ClassType=1"),
        2);

    // A restart on the same day brings the lane totals back.
    m_road.reset();
    make();
    EXPECT_EQ(m_road->dayCount(CTrafficFlowStatImpl::FlowKey{0, 1, 2, ""}).vehicleFlow, 3u);
    EXPECT_TRUE(m_road->getCurrentDayFlowData());
    EXPECT_EQ(m_road->dayCount(CTrafficFlowStatImpl::FlowKey{0, 1, 1, ""}).vehicleFlow, 2u);
    // Totals brought back unchanged are not written again.
    const long long written =
        scalar(show, "SELECT StartTime FROM TraficFlowShowTable WHERE Lane=1 AND ClassType=1");
    m_now = seconds("2026-05-22 12:30:00");
    m_road->updatePass();
    EXPECT_EQ(
        scalar(show, "SELECT StartTime FROM TraficFlowShowTable WHERE Lane=1 AND ClassType=1"),
        written);
    // Lane 2 leaves the scene: its day entry and its day-total row go.
    push(
        "VideoAnalyseGlobal",
        parse(
            R"([{"Scene": {"Type": "Traffic", "PtzPresetId": 1, "Detail": {"Lanes": [{"Number": 0}]}}}])"));
    EXPECT_EQ(scalar(show, "SELECT count(*) FROM TraficFlowShowTable WHERE Lane=2"), 0);
    EXPECT_EQ(scalar(show, "SELECT count(*) FROM TraficFlowShowTable WHERE Lane=1"), 1);
}

TEST_F(RoadFlow, searchesKeepToRoadRowsAndGroupByLane) {
    std::string sql = "BEGIN;";
    const long long day = seconds("2024-05-01 00:00:00");
    for (int h = 0; h < 24; ++h)
        for (int lane = 1; lane <= 3; ++lane)
            for (int cls = 0; cls < 2; ++cls)
                sql +=
                    "INSERT INTO TraficFlow5MinutesTable (StartTime, VehicleFlow, NonVehicleFlow, "
                    "HumanFlow, PresetID, "
                    "Channel, Lane, ClassType) VALUES (" +
                    std::to_string(day + 3600LL * h) + "," + std::to_string(lane) + ",1,0,0,0," +
                    std::to_string(lane) + "," + std::to_string(cls) + ");";
    // One road row in June for the month and year groups.
    sql +=
        "INSERT INTO TraficFlow5MinutesTable (StartTime, VehicleFlow, NonVehicleFlow, "
        "HumanFlow, PresetID, Channel, Lane, ClassType) VALUES (" +
        std::to_string(seconds("2024-06-10 08:00:00")) + ",5,0,0,0,0,1,1);";
    ASSERT_TRUE(execute(db("TraficFlow5Minute_V2.db"), sql + "COMMIT;"));
    uint64_t token = 0;
    int64_t total = 0;
    ASSERT_TRUE(m_road->startFind(
        parse(R"({"StartTime": "2024-05-01 00:00:00", "EndTime": "2024-05-01 23:59:59",
                                            "Granularity": "Hour", "Lanes": [0, 2]})"),
        token, total));
    EXPECT_EQ(total, 48);
    uint32_t found = 0;
    Json::Value info;
    ASSERT_TRUE(m_road->doFind(token, 0, 48, found, info));
    ASSERT_EQ(found, 48u);
    long long vehicles = 0;
    for (const Json::Value& e : info) {
        EXPECT_TRUE(e["Lane"].asInt() == 1 || e["Lane"].asInt() == 3);
        vehicles += e["Vehicles"].asInt();
    }
    EXPECT_EQ(vehicles, scalar(db("TraficFlow5Minute_V2.db"),
                               "SELECT sum(VehicleFlow)+sum(NonVehicleFlow) FROM "
                               "TraficFlow5MinutesTable WHERE ClassType=1 AND Lane IN (1, 3) AND "
                               "StartTime<" +
                                   std::to_string(day + 86400)));
    ASSERT_TRUE(m_road->startFind(
        parse(R"({"StartTime": "2024-05-01 00:00:00", "EndTime": "2024-05-01 23:59:59",
                                            "Granularity": "Day", "Lanes": [-1, 0]})"),
        token, total));
    EXPECT_EQ(total, 1);
    // All lanes in one group: vehicles are motor plus non-motor, "MotoVehicles" the non-motor.
    ASSERT_TRUE(m_road->doFind(token, 0, 24, found, info));
    ASSERT_EQ(found, 1u);
    EXPECT_EQ(info[0]["Vehicles"].asInt(), 24 * (1 + 2 + 3) + 72) << info;
    EXPECT_EQ(info[0]["MotoVehicles"].asInt(), 72) << info;
    EXPECT_EQ(info[0]["Period"].asInt(), 1440) << info;
    struct {
        const char* granularity;
        int64_t groups;
        int period;
    } const spans[] = {{"Month", 2, 0}, {"Week", 1, 0}};
    for (const auto& g : spans) {
        Json::Value condition =
            parse(R"({"StartTime": "2024-05-01 00:00:00", "EndTime": "2024-06-30 23:59:59"})");
        condition["Granularity"] = g.granularity;
        ASSERT_TRUE(m_road->startFind(condition, token, total)) << g.granularity;
        EXPECT_EQ(total, g.groups) << g.granularity;
        ASSERT_TRUE(m_road->doFind(token, 0, 24, found, info)) << g.granularity;
        EXPECT_EQ(info[0]["Period"].asInt(), g.period) << g.granularity;
    }

    // Pages of a result of 48 entries, each on a fresh search; a page reaching the end releases
    // the search.
    struct {
        uint64_t begin, count;
        bool ok;
        uint32_t found;
        bool kept;
    } pages[] = {
        {40, 24, true, 8, false},         {0, 5, true, 5, true},
        {47, 1, true, 1, false},          {48, 1, false, 0, true},
        {1, UINT64_MAX, true, 47, false},  // a count no result can hold hands out the rest
    };
    for (const auto& p : pages) {
        ASSERT_TRUE(m_road->startFind(
            parse(R"({"StartTime": "2024-05-01 00:00:00", "EndTime": "2024-05-01 23:59:59",
                      "Granularity": "Hour", "Lanes": [0, 2]})"),
            token, total));
        found = 0;
        EXPECT_EQ(m_road->doFind(token, p.begin, p.count, found, info), p.ok) << p.begin;
        EXPECT_EQ(found, p.found) << p.begin;
        if (p.ok) {
            ASSERT_EQ(info.size(), p.found) << p.begin;
        }
        EXPECT_EQ(m_road->stopFind(token), p.kept) << p.begin;
    }
    // A range without rows is found, with nothing to hand out.
    ASSERT_TRUE(m_road->startFind(
        parse(R"({"StartTime": "2025-01-01 00:00:00", "EndTime": "2025-01-01 23:59:59"})"), token,
        total));
    EXPECT_EQ(total, 0);
    EXPECT_FALSE(m_road->doFind(token, 0, 24, found, info));
    EXPECT_TRUE(m_road->stopFind(token));
}

namespace {

// A product that snaps traffic: each lane of the traffic scene without a toll-gate rule gets one
// from the custom template's "Traffic" rule template.
class RoadTollGate : public stattest::StatTest {
protected:
    void SetUp() override {
        StatTest::SetUp();
        std::filesystem::create_directories(root() + "/app/pd");
        template_(
            R"({"CustomTemplateRule": {"Traffic": {"TrafficTollGate": {"Type": "TrafficTollGate",
            "Class": "Traffic", "Name": "gate", "PtzPresetId": 0, "Config": {"LaneNumber": 0, "Speed": 60}}}}})");
    }
    void TearDown() override {
        m_road.reset();
        template_("{}");  // the application manager lives on: the next case meets no template
        StatTest::TearDown();
    }
    void template_(const char* text) {
        std::ofstream(root() + "/app/pd/CustomTemplate") << text;
        CAppIntelliMgr::instance()->parseFromFile("./pd/CustomTemplate");
    }
    // Starts the platform with the user's rules and a traffic scene of two lanes on preset 1,
    // then the road statistics; the "VideoAnalyseRule" the platform holds afterwards.
    Json::Value rulesAfterStart(const char* productDefinition, const char* rules) {
        Json::Value configs(Json::objectValue);
        configs["VideoAnalyseGlobal"] = parse(R"([{"Scene": {"Type": "Traffic", "PtzPresetId": 1,
            "Detail": {"Lanes": [{"Number": 0}, {"Number": 1}]}}}])");
        configs["VideoAnalyseRule"] = parse(rules);
        platform(parse(productDefinition), configs, 1);
        FlowStatOptions options;
        options.runThreads = false;
        options.directory = uniqueDirectory();
        m_road.reset(new CRoadFlowStatImpl(options));
        Json::Value now;
        currentConfig(*Platform::configMgr(), "VideoAnalyseRule", now);
        return now;
    }
    std::unique_ptr<CRoadFlowStatImpl> m_road;
};

}  // namespace

TEST_F(RoadTollGate, eachLaneWithoutATollGateRuleGetsOneFromTheTemplate) {
    const Json::Value rules = rulesAfterStart(
        R"({"MultiTraffic": [{"ClassAlias": "Gate"}, {"SupportSnapTraffic": true}]})",
        R"([[{"Type": "TrafficTollGate", "Name": "mine", "PtzPresetId": 1, "Config": {"LaneNumber": 0}},
             {"Type": "CrossLineDetection", "Name": "line", "PtzPresetId": 1}]])");
    ASSERT_EQ(rules[0].size(), 3u) << rules;
    EXPECT_EQ(rules[0][0]["Name"].asString(), "mine");  // lane 0 keeps the user's rule
    const Json::Value& added = rules[0][2];
    EXPECT_EQ(added["Type"].asString(), "TrafficTollGate");
    EXPECT_EQ(added["Name"].asString(), "gate");
    EXPECT_EQ(added["PtzPresetId"].asInt(), 1);
    EXPECT_EQ(added["Config"]["LaneNumber"].asInt(), 1);
    EXPECT_EQ(added["Config"]["Speed"].asInt(), 60);
}

TEST_F(RoadTollGate, noRuleWithoutTrafficSnapshotsOrWithoutTheTemplate) {
    const char* user = R"([[{"Type": "CrossLineDetection", "Name": "line", "PtzPresetId": 1}]])";
    struct Case {
        const char* productDefinition;
        bool withTemplate;
    } cases[] = {
        {R"({})", true},
        {R"({"MultiTraffic": [{"SupportSnapTraffic": false}, {"SupportSnapTraffic": true}]})",
         true},
        {R"({"MultiTraffic": [{"SupportSnapTraffic": true}]})", false},
    };
    for (const Case& c : cases) {
        if (!c.withTemplate)
            template_(R"({"CustomTemplateRule": {"Traffic": {"CrossLineDetection": {}}}})");
        const Json::Value rules = rulesAfterStart(c.productDefinition, user);
        EXPECT_EQ(rules, parse(user)) << c.productDefinition;
        m_road.reset();
    }
}

// A finished five-minute period is written at the first pass after it, stamped with its start;
// a key once counted gives a row of zeros every later period; a day total that did not change is
// not written again; the first overlay pass of a new day zeroes the day totals.
TEST_F(RoadFlow, periodsAdvanceAtTheirPassesAndANewDayZeroesTheTotals) {
    ASSERT_TRUE(m_road->start(0, 1, "Traffic",
                              parse(R"([{"Class": "Traffic", "Type": "TrafficTollGate"}])")));
    ASSERT_TRUE(m_road->appendFlowStat(laneEvent(0), 2, 2, 0, "Traffic", 1, 0));
    const std::string five = db("TraficFlow5Minute_V2.db");
    const std::string show = db("TraficFlowShow_V2.db");
    const std::string road = " FROM TraficFlow5MinutesTable WHERE ClassType=1 AND Lane=1";
    const std::string total = " FROM TraficFlowShowTable WHERE ClassType=1 AND Lane=1";
    struct {
        const char* now;
        long long rows;          // five-minute rows of the key
        long long lastStart;     // start of the newest of them
        long long lastVehicles;  // its count
        long long shownStart;    // "StartTime" of the day-total row
    } passes[] = {
        {"2026-05-22 12:07:10", 1, seconds("2026-05-22 12:00:00"), 2,
         seconds("2026-05-22 12:07:10")},
        {"2026-05-22 12:09:59", 1, seconds("2026-05-22 12:00:00"), 2,
         seconds("2026-05-22 12:07:10")},
        {"2026-05-22 12:10:00", 2, seconds("2026-05-22 12:05:00"), 0,
         seconds("2026-05-22 12:07:10")},
    };
    for (const auto& p : passes) {
        m_now = seconds(p.now);
        m_road->updatePass();
        EXPECT_EQ(scalar(five, "SELECT count(*)" + road), p.rows) << p.now;
        EXPECT_EQ(scalar(five, "SELECT max(StartTime)" + road), p.lastStart) << p.now;
        EXPECT_EQ(scalar(five, "SELECT VehicleFlow" + road + " ORDER BY StartTime DESC LIMIT 1"),
                  p.lastVehicles)
            << p.now;
        EXPECT_EQ(scalar(show, "SELECT StartTime" + total), p.shownStart) << p.now;
        EXPECT_EQ(scalar(show, "SELECT count(*)" + total), 1) << p.now;
    }
    // The row of zeros is a road row too.
    EXPECT_EQ(scalar(five, "SELECT count(*) FROM TraficFlow5MinutesTable WHERE ClassType<>1"), 0);
    // A key counted again replaces its one day-total row with the new total.
    ASSERT_TRUE(m_road->appendFlowStat(laneEvent(0), 3, 2, 0, "Traffic", 1, 0));
    m_now = seconds("2026-05-22 12:11:00");
    m_road->updatePass();
    EXPECT_EQ(scalar(show, "SELECT count(*)" + total), 1);
    EXPECT_EQ(scalar(show, "SELECT VehicleFlow" + total), 5);
    EXPECT_EQ(scalar(show, "SELECT StartTime" + total), seconds("2026-05-22 12:11:00"));
    const CTrafficFlowStatImpl::FlowKey key{0, 1, 1, ""};
    ASSERT_EQ(m_road->dayCount(key).vehicleFlow, 5u);
    // Back to the earlier total for the overlay checks below.
    ASSERT_TRUE(m_road->clearStat(Zorvan::Traffic::StatInfo{0, -1, 2, 1}));
    ASSERT_TRUE(m_road->appendFlowStat(laneEvent(0), 2, 2, 0, "Traffic", 1, 0));
    EXPECT_EQ(m_road->dayCount(key).vehicleFlow, 2u);
    const std::string before = m_road->getOsdText(0);
    m_now = seconds("2026-05-22 23:59:59");
    m_road->osdPass();
    EXPECT_EQ(m_road->dayCount(key).vehicleFlow, 2u) << "the last second of the day";
    m_now = seconds("2026-05-23 00:00:00");
    m_road->osdPass();
    EXPECT_EQ(m_road->dayCount(key).vehicleFlow, 0u);
    const std::string after = m_road->getOsdText(0);
    EXPECT_NE(before.find(":2"), std::string::npos) << before;
    EXPECT_EQ(after.find(":2"), std::string::npos) << after;
    // The new day runs to its end: counts of the day stay.
    ASSERT_TRUE(m_road->appendFlowStat(laneEvent(0), 4, 2, 0, "Traffic", 1, 0));
    m_now = seconds("2026-05-23 23:59:59");
    m_road->osdPass();
    EXPECT_EQ(m_road->dayCount(key).vehicleFlow, 4u);
    // A day total written after midnight, before the overlay pass started the new day, is
    // stamped with the last second of its own day.
    m_now = seconds("2026-05-24 00:00:00");
    m_road->updatePass();
    EXPECT_EQ(scalar(show, "SELECT StartTime" + total), seconds("2026-05-23 23:59:59"));
    EXPECT_EQ(scalar(show, "SELECT VehicleFlow" + total), 4);
    // A day started late still ends at midnight.
    m_now = seconds("2026-05-24 00:00:30");
    m_road->osdPass();
    EXPECT_EQ(m_road->dayCount(key).vehicleFlow, 0u);
    ASSERT_TRUE(m_road->appendFlowStat(laneEvent(0), 6, 2, 0, "Traffic", 1, 0));
    m_now = seconds("2026-05-25 00:00:10");
    m_road->osdPass();
    EXPECT_EQ(m_road->dayCount(key).vehicleFlow, 0u);
    // Stopping takes the overlay away, and the stopped statistics show nothing more.
    EXPECT_TRUE(m_road->stop());
    ASSERT_FALSE(overlays().empty());
    EXPECT_EQ(overlays().back(), "");
    const size_t sent = overlays().size();
    push("VideoWidget", parse(R"([{"RoadFlowTitle": {"EncodeBlend": true,
        "MotorOrNon": {"ShowMotorFlowStat": true}}}])"));
    EXPECT_EQ(overlays().size(), sent);
}

// A pass in the first second of a period leaves the period running: its counts make one row,
// written at the first pass after it ended.
TEST_F(RoadFlow, aPassAtThePeriodsFirstSecondWritesNothingOfIt) {
    ASSERT_TRUE(m_road->start(0, 1, "Traffic",
                              parse(R"([{"Class": "Traffic", "Type": "TrafficTollGate"}])")));
    m_now = seconds("2026-05-22 12:05:00");
    m_road->updatePass();
    ASSERT_TRUE(m_road->appendFlowStat(laneEvent(0), 3, 2, 0, "Traffic", 1, 0));
    m_road->updatePass();
    m_now = seconds("2026-05-22 12:10:00");
    m_road->updatePass();
    const std::string five = db("TraficFlow5Minute_V2.db");
    const std::string period =
        " FROM TraficFlow5MinutesTable WHERE ClassType=1 AND Lane=1 AND "
        "StartTime=" +
        std::to_string(seconds("2026-05-22 12:05:00"));
    EXPECT_EQ(scalar(five, "SELECT count(*)" + period), 1);
    EXPECT_EQ(scalar(five, "SELECT VehicleFlow" + period), 3);
}

// Overlays exist for channels 0 to 15: a traffic scene on channel 16 gets no overlay call.
TEST_F(RoadFlow, aTrafficSceneOnChannelSixteenGetsNoOverlay) {
    ASSERT_TRUE(m_road->start(0, 1, "Traffic",
                              parse(R"([{"Class": "Traffic", "Type": "TrafficTollGate"}])")));
    Json::Value channels(Json::arrayValue);
    for (int c = 0; c < 16; ++c) channels.append(parse(R"({"Scene": {"Type": "Other"}})"));
    channels.append(parse(R"({"Scene": {"Type": "Traffic", "PtzPresetId": 1,
        "Detail": {"Lanes": [{"Number": 0}]}}})"));
    push("VideoAnalyseGlobal", channels);
    std::ifstream in(root() + "/scenario/out/platform.jsonl");
    std::string line;
    int sixteen = 0;
    while (std::getline(in, line)) {
        const Json::Value l = parse(line);
        if (l["event"].asString() == "overlayText" && l["channel"].asUInt() == 16u) ++sixteen;
    }
    EXPECT_EQ(sixteen, 0);
    // Counted there, it has no overlay text either.
    m_road->appendFlowStat(laneEvent(0), 2, 2, 0, "Traffic", 1, 16);
    EXPECT_EQ(m_road->getOsdText(16), "");
}

// Totals brought back at a restart are zeroed on the overlay at midnight like counted ones.
TEST_F(RoadFlow, aNewDayRefreshesTheOverlayOfTotalsBroughtBack) {
    const Json::Value rules = parse(R"([{"Class": "Traffic", "Type": "TrafficTollGate"}])");
    ASSERT_TRUE(m_road->start(0, 1, "Traffic", rules));
    ASSERT_TRUE(m_road->appendFlowStat(laneEvent(0), 2, 2, 0, "Traffic", 1, 0));
    m_now = seconds("2026-05-22 12:07:10");
    m_road->updatePass();
    m_road.reset();
    make();
    ASSERT_TRUE(m_road->start(0, 1, "Traffic", rules));
    ASSERT_FALSE(overlays().empty());
    const std::string shown = overlays().back();
    EXPECT_NE(shown.find("1 :2"), std::string::npos) << shown;
    m_now = seconds("2026-05-23 00:00:05");
    m_road->osdPass();
    const std::string next = overlays().back();
    EXPECT_NE(next.find("1 :0"), std::string::npos) << next;
    EXPECT_EQ(next.find(":2"), std::string::npos) << next;
}

// While the flash wears out nothing is written and nothing is lost: the five-minute counts keep
// adding up in their period and the changed day totals wait, both written at the first pass after.
TEST_F(RoadFlow, aWornFlashHoldsTheRowsBackWithTheirCounts) {
    ASSERT_TRUE(m_road->start(0, 1, "Traffic",
                              parse(R"([{"Class": "Traffic", "Type": "TrafficTollGate"}])")));
    ASSERT_TRUE(m_road->appendFlowStat(laneEvent(0), 2, 2, 0, "Traffic", 1, 0));
    const std::string five = db("TraficFlow5Minute_V2.db");
    const std::string show = db("TraficFlowShow_V2.db");
    const std::string road = " FROM TraficFlow5MinutesTable WHERE ClassType=1 AND Lane=1";
    const std::string total = " FROM TraficFlowShowTable WHERE ClassType=1 AND Lane=1";
    stattest::setEmmcDying(true);
    ASSERT_TRUE(Zorvan::SpecialConfigTool::instance()->isEmmcDying());
    m_now = seconds("2026-05-22 12:07:10");
    EXPECT_FALSE(m_road->saveFlowData(m_now));
    EXPECT_FALSE(m_road->saveShowFlowData(m_now));
    EXPECT_EQ(scalar(five, "SELECT count(*)" + road), 0);
    EXPECT_EQ(scalar(show, "SELECT count(*)" + total), 0);
    stattest::setEmmcDying(false);
    ASSERT_FALSE(Zorvan::SpecialConfigTool::instance()->isEmmcDying());
    m_now = seconds("2026-05-22 12:08:00");
    m_road->updatePass();
    EXPECT_EQ(scalar(five, "SELECT count(*)" + road), 1);
    EXPECT_EQ(scalar(five, "SELECT StartTime" + road), seconds("2026-05-22 12:00:00"));
    EXPECT_EQ(scalar(five, "SELECT VehicleFlow" + road), 2);
    EXPECT_EQ(scalar(show, "SELECT VehicleFlow" + total), 2);
}

// A clear zeroes the day totals of the kinds of its mask on the keys it matches: the same
// channel, the same preset or either 0 (-1 is 0), the same lane or either -1.
TEST_F(RoadFlow, clearsZeroTheMatchingDayTotalsAndTheOverlayKeepsToTheLanes) {
    ASSERT_TRUE(m_road->start(0, 1, "Traffic",
                              parse(R"([{"Class": "Traffic", "Type": "TrafficTollGate"}])")));
    const CTrafficFlowStatImpl::FlowKey lane0{0, 1, 0, ""}, lane1{0, 1, 1, ""}, lane2{0, 1, 2, ""};
    struct {
        Zorvan::Traffic::StatInfo clear;  // channel, lane, typeMask, presetID
        unsigned lane0, lane1, lane2;     // vehicles left
    } cases[] = {
        {{0, -1, 2, -1}, 0, 0, 0}, {{0, 2, 2, 1}, 4, 2, 0},    {{0, -1, 2, 0}, 0, 0, 0},
        {{0, -1, 2, 3}, 4, 2, 3},  {{0, -1, 4, -1}, 4, 2, 3},  {{0, 1, 7, -1}, 4, 0, 3},
        {{1, -1, 7, -1}, 4, 2, 3}, {{-1, -1, 7, -1}, 4, 2, 3},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(m_road->clearStat(Zorvan::Traffic::StatInfo{0, -1, 7, -1}));
        ASSERT_TRUE(m_road->appendFlowStat(4, 2, 0, "Traffic", 1, 0));
        ASSERT_TRUE(m_road->appendFlowStat(laneEvent(0), 2, 2, 0, "Traffic", 1, 0));
        ASSERT_TRUE(m_road->appendFlowStat(laneEvent(1), 3, 2, 0, "Traffic", 1, 0));
        const std::string what = "clear channel " + std::to_string(c.clear.channel) + " lane " +
                                 std::to_string(c.clear.lane) + " mask " +
                                 std::to_string(c.clear.typeMask) + " preset " +
                                 std::to_string(c.clear.presetID);
        EXPECT_TRUE(m_road->clearStat(c.clear)) << what;
        EXPECT_EQ(m_road->dayCount(lane0).vehicleFlow, c.lane0) << what;
        EXPECT_EQ(m_road->dayCount(lane1).vehicleFlow, c.lane1) << what;
        EXPECT_EQ(m_road->dayCount(lane2).vehicleFlow, c.lane2) << what;
    }
    // The count without a lane is not shown; the lanes are.
    const std::string text = m_road->getOsdText(0);
    EXPECT_EQ(std::count(text.begin(), text.end(), '|'), 1) << text;
    EXPECT_EQ(text.find(":4"), std::string::npos) << text;
    // Each kind of the mask clears its own total only.
    push("RoadFlowStat", parse(R"([{"StatWithoutLane": true, "Config": [
        {"StatType": "Vehicle", "Enable": true, "PresetID": 1},
        {"StatType": "NonMotor", "Enable": true, "PresetID": 1}]}])"));
    // The changed statistics show at once.
    ASSERT_FALSE(overlays().empty());
    EXPECT_EQ(overlays().back(), m_road->getOsdText(0));
    EXPECT_NE(overlays().back(), "");
    ASSERT_TRUE(m_road->appendFlowStat(laneEvent(0), 5, 4, 0, "Traffic", 1, 0));
    ASSERT_EQ(m_road->dayCount(lane1).nonVehicleFlow, 5u);
    EXPECT_FALSE(m_road->appendFlowStat(laneEvent(0), 1, 1, 0, "Traffic", 1, 0))
        << "non-motor vehicles enable no people";
    const unsigned vehicles = m_road->dayCount(lane1).vehicleFlow;
    struct {
        uint32_t mask;
        unsigned vehicles, nonVehicles;
    } const kinds[] = {{1, vehicles, 5}, {4, vehicles, 0}, {2, 0, 0}};
    for (const auto& k : kinds) {
        EXPECT_TRUE(m_road->clearStat(Zorvan::Traffic::StatInfo{0, -1, k.mask, -1}));
        EXPECT_EQ(m_road->dayCount(lane1).vehicleFlow, k.vehicles) << "mask " << k.mask;
        EXPECT_EQ(m_road->dayCount(lane1).nonVehicleFlow, k.nonVehicles) << "mask " << k.mask;
        // The clear shows at once; a lane shows its vehicles of both kinds.
        ASSERT_FALSE(overlays().empty());
        EXPECT_EQ(overlays().back(), m_road->getOsdText(0)) << "mask " << k.mask;
        EXPECT_NE(overlays().back().find("1 :" + std::to_string(k.vehicles + k.nonVehicles) + "|"),
                  std::string::npos)
            << "mask " << k.mask << ": " << overlays().back();
    }
    // A mask of two kinds is taken but counts neither; a lane outside the scene is not shown.
    EXPECT_TRUE(m_road->appendFlowStat(laneEvent(0), 7, 6, 0, "Traffic", 1, 0));
    EXPECT_EQ(m_road->dayCount(lane1).vehicleFlow, 0u);
    EXPECT_EQ(m_road->dayCount(lane1).nonVehicleFlow, 0u);
    ASSERT_TRUE(m_road->appendFlowStat(laneEvent(5), 2, 2, 0, "Traffic", 1, 0));
    EXPECT_EQ(m_road->getOsdText(0).find("6 :"), std::string::npos) << m_road->getOsdText(0);
    // A scene on preset 1000 shows nothing.
    push("VideoAnalyseGlobal", parse(R"([{"Scene": {"Type": "Traffic", "PtzPresetId": 1000,
        "Detail": {"Lanes": [{"Number": 0}]}}}])"));
    EXPECT_EQ(m_road->getOsdText(0), "");
}

// A traffic scene that drops a lane or the count without lane takes only the road's day-total
// rows with it: the object flow's row of lane 0 under the same channel and preset stays.
TEST_F(RoadFlow, aDroppedLaneTakesOnlyTheRoadRowsOfItsKey) {
    ASSERT_TRUE(m_road->start(0, 1, "Traffic",
                              parse(R"([{"Class": "Traffic", "Type": "TrafficTollGate"}])")));
    ASSERT_TRUE(m_road->appendFlowStat(5, 2, 0, "Traffic", 1, 0));
    ASSERT_TRUE(m_road->appendFlowStat(laneEvent(1), 3, 2, 0, "Traffic", 1, 0));
    m_road->updatePass();
    const std::string show = db("TraficFlowShow_V2.db");
    ASSERT_TRUE(storeObjectFlowRow(show));
    ASSERT_EQ(scalar(show, "SELECT count(*) FROM TraficFlowShowTable WHERE ClassType=1"), 3);
    push("VideoAnalyseGlobal", parse(R"([{"Scene": {"Type": "Traffic", "PtzPresetId": 1,
        "Detail": {"Lanes": [{"Number": 0}]}}}])"));
    EXPECT_EQ(scalar(show, "SELECT count(*) FROM TraficFlowShowTable WHERE ClassType=1"), 1);
    EXPECT_EQ(scalar(show, "SELECT count(*) FROM TraficFlowShowTable WHERE ClassType=1 AND Lane=1"),
              1);
    EXPECT_EQ(scalar(show, "SELECT VehicleFlow FROM TraficFlowShowTable WHERE ClassType=0"), 7);
    // The restore reads the road's rows only: the object's 7 is no road count.
    EXPECT_EQ(m_road->dayCount(CTrafficFlowStatImpl::FlowKey{0, 1, 0, ""}).vehicleFlow, 0u);
    EXPECT_EQ(m_road->dayCount(CTrafficFlowStatImpl::FlowKey{0, 1, 2, ""}).vehicleFlow, 0u);
}

// A new day zeroes the totals in memory; a clear of such a total the next day still writes the
// road's row of its key and leaves the object flow's row of the same key alone.
TEST_F(RoadFlow, aClearAfterMidnightRewritesTheRoadRowOnly) {
    ASSERT_TRUE(m_road->start(0, 1, "Traffic",
                              parse(R"([{"Class": "Traffic", "Type": "TrafficTollGate"}])")));
    ASSERT_TRUE(m_road->appendFlowStat(5, 2, 0, "Traffic", 1, 0));  // no lane: lane 0
    m_now = seconds("2026-05-22 12:07:10");
    m_road->updatePass();
    const std::string show = db("TraficFlowShow_V2.db");
    ASSERT_TRUE(storeObjectFlowRow(show));
    m_now = seconds("2026-05-23 00:00:05");
    m_road->osdPass();
    ASSERT_TRUE(m_road->clearStat(Zorvan::Traffic::StatInfo{0, -1, 2, 1}));
    m_now = seconds("2026-05-23 00:01:00");
    m_road->updatePass();
    const std::string road = " FROM TraficFlowShowTable WHERE ClassType=1 AND Lane=0";
    EXPECT_EQ(scalar(show, "SELECT count(*)" + road), 1);
    EXPECT_EQ(scalar(show, "SELECT VehicleFlow" + road), 0);
    EXPECT_EQ(scalar(show, "SELECT StartTime" + road), seconds("2026-05-23 00:01:00"));
    EXPECT_EQ(scalar(show, "SELECT count(*) FROM TraficFlowShowTable WHERE ClassType=0"), 1);
    EXPECT_EQ(scalar(show, "SELECT VehicleFlow FROM TraficFlowShowTable WHERE ClassType=0"), 7)
        << "the object flow's total of the key";
}

// The road's own "FlowStat" object sets the update interval without the base's lower bound of
// 60 s; a value that is no positive number keeps the base's interval (a zero or negative wait
// would spin the update thread).
namespace {
class RoadFlowInterval : public stattest::StatTest {};
}  // namespace

TEST_F(RoadFlowInterval, theProductsObjectSetsTheUpdateInterval) {
    struct {
        const char* productDefinition;
        int interval;
    } cases[] = {
        {R"({"FlowStat": {"FlowStatInterval": 30}})", 30},
        {R"({"FlowStat": {"FlowStatInterval": 600}})", 600},
        {R"({"FlowStat": {"FlowStatInterval": 0}})", 60},
        {R"({"FlowStat": {"FlowStatInterval": -5}})", 60},
        {R"({"FlowStat": [{"FlowStatInterval": 90}]})", 90},
        {R"({"FlowStat": [{"FlowStatInterval": 30}]})", 60},
        {R"({})", 60},
    };
    for (const auto& c : cases) {
        platform(parse(c.productDefinition), Json::Value(Json::objectValue), 1);
        FlowStatOptions options;
        options.runThreads = false;
        options.directory = uniqueDirectory();
        CRoadFlowStatImpl road(options);
        EXPECT_EQ(road.flowStatInterval(), c.interval) << c.productDefinition;
    }
}

// The overlay follows the scene's lanes as soon as a document brings them: one piece per lane,
// "<lane label><lane> :<vehicles>", joined by "|"; a channel that loses its traffic scene has its
// overlay cleared.
TEST_F(RoadFlow, theOverlayFollowsTheLanesOfEachDocument) {
    ASSERT_TRUE(m_road->start(0, 1, "Traffic",
                              parse(R"([{"Class": "Traffic", "Type": "TrafficTollGate"}])")));
    std::vector<std::string> sent = overlays();
    ASSERT_FALSE(sent.empty());
    const std::string two = sent.back();
    ASSERT_EQ(std::count(two.begin(), two.end(), '|'), 1) << two;
    const std::string label = two.substr(0, two.find("1 :0|"));
    EXPECT_EQ(two, label + "1 :0|" + label + "2 :0");
    push("VideoAnalyseGlobal", parse(R"([{"Scene": {"Type": "Traffic", "PtzPresetId": 1,
        "Detail": {"Lanes": [{"Number": 0}, {"Number": 1}, {"Number": 2}]}}}])"));
    sent = overlays();
    EXPECT_EQ(sent.back(), label + "1 :0|" + label + "2 :0|" + label + "3 :0");
    push("VideoAnalyseGlobal", parse(R"([{"Scene": {"Type": "Other", "PtzPresetId": 1}}])"));
    sent = overlays();
    EXPECT_EQ(sent.back(), "");
}

// The overlay shows only with "EncodeBlend" and "ShowMotorFlowStat" on and a toll-gate rule
// among the channel's traffic rules; a count marks it for the next overlay pass; a count under
// another preset makes that preset the channel's scene.
TEST_F(RoadFlow, theOverlaySwitchesItsPassAndTheCountedScene) {
    ASSERT_TRUE(m_road->start(0, 1, "Traffic",
                              parse(R"([{"Class": "Traffic", "Type": "TrafficTollGate"}])")));
    struct {
        const char* title;
        const char* rules;
        bool shown;
    } cases[] = {
        {R"({"EncodeBlend": true, "MotorOrNon": {"ShowMotorFlowStat": true}})",
         R"([{"Class": "Traffic", "Type": "TrafficTollGate"}])", true},
        {R"({"EncodeBlend": false, "MotorOrNon": {"ShowMotorFlowStat": true}})",
         R"([{"Class": "Traffic", "Type": "TrafficTollGate"}])", false},
        {R"({"EncodeBlend": true, "MotorOrNon": {"ShowMotorFlowStat": false}})",
         R"([{"Class": "Traffic", "Type": "TrafficTollGate"}])", false},
        {R"({"EncodeBlend": true, "MotorOrNon": {"ShowMotorFlowStat": true}})",
         R"([{"Class": "Traffic", "Type": "VehicleDetect"}, {"Class": "Other", "Type": "TrafficTollGate"}])",
         false},
    };
    // A title document takes effect on the overlay at once.
    const char* off = R"([{"RoadFlowTitle": {"EncodeBlend": false}}])";
    const char* on =
        R"([{"RoadFlowTitle": {"EncodeBlend": true, "MotorOrNon": {"ShowMotorFlowStat": true}}}])";
    push("VideoWidget", parse(off));
    EXPECT_EQ(overlays().back(), "");
    push("VideoWidget", parse(on));
    EXPECT_NE(overlays().back().find("1 :0|"), std::string::npos) << overlays().back();
    for (const auto& c : cases) {
        Json::Value widget(Json::arrayValue);
        widget.append(Json::Value(Json::objectValue))["RoadFlowTitle"] = parse(c.title);
        push("VideoWidget", widget);
        m_road->updateConfig(0, parse(c.rules));
        EXPECT_EQ(m_road->getOsdText(0).empty(), !c.shown) << c.title << " " << c.rules;
    }
    m_road->updateConfig(0, parse(R"([{"Class": "Traffic", "Type": "TrafficTollGate"}])"));

    const size_t before = overlays().size();
    m_road->osdPass();
    EXPECT_EQ(overlays().size(), before) << "nothing counted, nothing sent";
    ASSERT_TRUE(m_road->appendFlowStat(laneEvent(0), 2, 2, 0, "Traffic", 1, 0));
    m_road->osdPass();
    ASSERT_EQ(overlays().size(), before + 1);
    EXPECT_NE(overlays().back().find("1 :2|"), std::string::npos) << overlays().back();

    push("RoadFlowStat", parse(R"([{"StatWithoutLane": true, "Config": [
        {"StatType": "Vehicle", "Enable": true, "PresetID": 1}, {"StatType": "Vehicle", "Enable": true, "PresetID": 2}]}])"));
    ASSERT_TRUE(m_road->appendFlowStat(1, 2, 0, "ObjectDetect", 2, 0));
    EXPECT_EQ(m_road->getOsdText(0), "") << "the channel's scene is no traffic scene now";
}
