// The video statistics server on the stand-in platform: channels and loading, the product
// definition's switches, the count input per area, and the request service over the relay's
// socket with its searches and tokens.
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include "app/business/crowddistrimap/test/StatTestEnv.h"
#include "app/business/videostatserver/CVideoStatServer.h"
#include "app/business/videostatserver/test/StatServerCounts.h"
#include "app/database/DBHelper.h"
#include "app/main/BusinessLoading.h"
#include "app/main/ExternalFunctionList.h"
#include "platform/path/CameraPath.h"
#include "shared/base/Log.h"

using namespace Zorvan::Intelli;
using stattest::parse;

namespace {

// The cases keep the log to errors; a case that reads the server's own lines shows them while
// it runs.
struct LogLevelWhile {
    const int before = Zorvan::Infra::getLogLevel();
    explicit LogLevelWhile(int level) { Zorvan::Infra::setLogLevel(level); }
    ~LogLevelWhile() { Zorvan::Infra::setLogLevel(before); }
};

// One page of a find with the debug lines on: the page's answer, with its log lines in `log`.
bool findLogged(CVideoStatServer& server, uint32_t token, uint64_t& found, Json::Value& items,
                std::string& log) {
    const LogLevelWhile debug(Zorvan::Infra::logLevelDebug);
    testing::internal::CaptureStdout();
    const bool ok = server.doFind(token, 0, 10, found, items);
    log = testing::internal::GetCapturedStdout();
    return ok;
}

class StatServer : public stattest::StatTest {
protected:
    void SetUp() override {
        StatTest::SetUp();
        platform(parse(
            R"({"NumberStatMult": [{"CameraType": 1, "NumberStatInterval": 61, "SupportFindDBbyChannel": true,
            "AccurateNumberStat": {"TimeCfgNum": 3, "SupporDirectionExclusive": true},
            "SupportedRules": [{"NumberStat": {"SupportPassed": true,
                "SupportDuplicateRemove": {"Enable": true}}}, {"ManNumDetection": {"SupportAIMode": true}}]}, {}],
            "NumberStatDB": {"ManNumDetection": {"SyncPeriod": 10, "MaxInsertCount": 7}}})"));
    }
    Json::Value find(const char* condition, int channel = 0) {
        Json::Value params(Json::objectValue);
        params["condition"] = parse(condition);
        return request("videoStatServer", "startFind", params, channel);
    }
};

}  // namespace

TEST_F(StatServer, theProductDefinitionSetsTheSwitches) {
    CVideoStatServer server(0, uniqueDirectory());
    const Zorvan::Infra::CVersion version = server.getVersion();
    EXPECT_STREQ(version.name, "VideoStatServer");
    EXPECT_EQ(std::vector<int>({version.major, version.minor, version.revision, version.date.year,
                                version.date.month, version.date.day}),
              std::vector<int>({1, 0, 0, 2026, 5, 23}));
    EXPECT_EQ(server.updateInterval(), 61u);
    EXPECT_TRUE(server.isPassCounted());
    uint32_t timeCfgNum = 0;
    EXPECT_TRUE(server.getDuplicateRemoval(timeCfgNum));
    EXPECT_EQ(timeCfgNum, 3u);
    EXPECT_TRUE(server.isManNumAIMode());
    EXPECT_EQ(server.timeCfgNum(), 3);
    EXPECT_EQ(server.manStaySyncPeriod(), 60u);
    CVideoStatServer other(1, uniqueDirectory());
    EXPECT_EQ(other.updateInterval(), 60u);
    EXPECT_FALSE(other.getDuplicateRemoval(timeCfgNum));
    EXPECT_EQ(timeCfgNum, 0u);
    AreaCountRecord record{};
    EXPECT_FALSE(other.areaRecord(0, 1, record));  // "NumberStatMult" is not empty: no default area

    // Duplicate removal directions: the first of "Enter" / "Leave", and the first setting stays.
    server.onConfigVideoAnalyseRule("VideoAnalyseRule", std::make_shared<Json::Value>(parse(R"([[
        {"Type": "NumberStat", "PtzPresetId": 1, "Config": {"AreaID": 2, "DuplicateRemove": {"Enable": true, "Direction": ["Leave", "Enter"]}}},
        {"Type": "NumberStat", "PtzPresetId": 1, "Config": {"AreaID": 3, "DuplicateRemove": {"Enable": true, "Direction": ["Both"]}}}]])")));
    EXPECT_EQ(server.getDuplicateDirection(1, 2), 2u);
    EXPECT_EQ(server.getDuplicateDirection(1, 3), 0u);
    server.onConfigVideoAnalyseRule("VideoAnalyseRule", std::make_shared<Json::Value>(parse(R"([[
        {"Type": "NumberStat", "PtzPresetId": 1, "Config": {"AreaID": 2, "DuplicateRemove": {"Enable": true, "Direction": ["Enter"]}}}]])")));
    EXPECT_EQ(server.getDuplicateDirection(1, 2), 2u);
    // A server without the direction-exclusive switch keeps no directions.
    other.onConfigVideoAnalyseRule("VideoAnalyseRule", std::make_shared<Json::Value>(parse(R"([[],
        [{"Type": "NumberStat", "PtzPresetId": 1, "Config": {"AreaID": 2, "DuplicateRemove": {"Enable": true, "Direction": ["Enter"]}}}]])")));
    EXPECT_EQ(other.getDuplicateDirection(1, 2), 0u);
}

// Product definitions and the server settings they give: the floors of the update interval and
// of the sync period, the time-configuration count of duplicate removal, and the default area of
// a camera without "NumberStatMult".
namespace {
struct ProductCase {
    const char* name;
    const char* pd;
    uint32_t interval;
    uint32_t sync;
    int32_t timeCfgNum;
    bool defaultArea;
};

class StatServerProduct : public stattest::StatTest,
                          public testing::WithParamInterface<ProductCase> {};
void PrintTo(const ProductCase& c, std::ostream* os) {
    *os << c.name;
}
}  // namespace

TEST_P(StatServerProduct, theProductDefinitionGivesTheSettings) {
    platform(parse(GetParam().pd));
    CVideoStatServer server(0, uniqueDirectory());
    EXPECT_EQ(server.updateInterval(), GetParam().interval);
    EXPECT_EQ(server.manStaySyncPeriod(), GetParam().sync);
    EXPECT_EQ(server.timeCfgNum(), GetParam().timeCfgNum);
    AreaCountRecord record{};
    EXPECT_EQ(server.areaRecord(0, 1, record), GetParam().defaultArea);
}

const ProductCase productCases[] = {
    {"noNumberStatMult", R"({})", 60, 300, 0, true},
    {"emptyNumberStatMult", R"({"NumberStatMult": []})", 60, 300, 0, true},
    {"interval30", R"({"NumberStatMult": [{"NumberStatInterval": 30}]})", 60, 300, 0, false},
    {"interval60", R"({"NumberStatMult": [{"NumberStatInterval": 60}]})", 60, 300, 0, false},
    {"interval61", R"({"NumberStatMult": [{"NumberStatInterval": 61}]})", 61, 300, 0, false},
    {"sync10",
     R"({"NumberStatMult": [{}], "NumberStatDB": {"ManNumDetection": {"SyncPeriod": 10}}})", 60, 60,
     0, false},
    {"sync61",
     R"({"NumberStatMult": [{}], "NumberStatDB": {"ManNumDetection": {"SyncPeriod": 61}}})", 60, 61,
     0, false},
    {"duplicatesWithoutTimeCfgNum",
     R"({"NumberStatMult": [{"SupportedRules": [{"NumberStat": {"SupportDuplicateRemove": {"Enable": true}}}]}]})",
     60, 300, 1, false},
    {"duplicatesWithTimeCfgNum0",
     R"({"NumberStatMult": [{"AccurateNumberStat": {"TimeCfgNum": 0},
        "SupportedRules": [{"NumberStat": {"SupportDuplicateRemove": {"Enable": true}}}]}]})",
     60, 300, 1, false},
    {"duplicatesOff",
     R"({"NumberStatMult": [{"AccurateNumberStat": {"TimeCfgNum": 3},
        "SupportedRules": [{"NumberStat": {"SupportDuplicateRemove": {"Enable": false}}}]}]})",
     60, 300, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, StatServerProduct, testing::ValuesIn(productCases),
                         [](const testing::TestParamInfo<ProductCase>& info) {
                             return std::string(info.param.name);
                         });

// The product definition's people-counting switches: the area camera type and whether stays
// are stored.
namespace {
// The switches are kept for the process: a case that gives its own product definition asks
// them afresh and leaves no answer behind.
class StatServerSwitches : public stattest::StatTest {
protected:
    void SetUp() override {
        StatTest::SetUp();
        CVideoStatServer::forgetPeopleCountingSwitches();
    }
    void TearDown() override {
        CVideoStatServer::forgetPeopleCountingSwitches();
        StatTest::TearDown();
    }
};
struct SwitchCase {
    const char* name;
    const char* pd;
    bool areaCamera, manNumStored, queueNumStored;
};
class StatServerSwitchTable : public StatServerSwitches,
                              public testing::WithParamInterface<SwitchCase> {};
void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << c.name;
}
}  // namespace

TEST_P(StatServerSwitchTable, theProductDefinitionGivesTheSwitches) {
    platform(parse(GetParam().pd));
    EXPECT_EQ(CVideoStatServer::isAreaCameraType(), GetParam().areaCamera);
    EXPECT_EQ(CVideoStatServer::isManNumStored(), GetParam().manNumStored);
    EXPECT_EQ(CVideoStatServer::isQueueNumStored(), GetParam().queueNumStored);
}

const SwitchCase switchCases[] = {
    {"nothing", R"({})", false, true, true},
    {"singleWithoutType", R"({"NumberStat": {}, "NumberStatMult": [{"CameraType": 1}]})", false,
     true, true},
    {"singleType2", R"({"NumberStat": {"CameraType": 2}})", true, true, true},
    {"singleNotAnObject", R"({"NumberStat": 1, "NumberStatMult": [{"CameraType": 1}]})", true, true,
     true},
    {"firstTypeDecides", R"({"NumberStatMult": [{"CameraType": 3}, {"CameraType": 1}]})", false,
     true, true},
    {"multiNotAnArray", R"({"NumberStatMult": {"a": {"CameraType": 1}}})", false, true, true},
    {"firstSwitchDecides",
     R"({"NumberStatMult": [{"SupportedRules": [{"ManNumDetection": {}},
        {"ManNumDetection": {"SupportLocalDataStore": false}}, {"ManNumDetection": {"SupportLocalDataStore": true}},
        {"QueueDetection": {"SupportLocalDataStore": "no"}}]}]})",
     false, false, true},
    {"aFirstTrueSwitchDecidesToo",
     R"({"NumberStatMult": [{"SupportedRules": [{"ManNumDetection": {"SupportLocalDataStore": true}},
        {"ManNumDetection": {"SupportLocalDataStore": false}}]}]})",
     false, true, true},
    {"onlyTheFirstChannel",
     R"({"NumberStatMult": [{}, {"SupportedRules": [{"QueueDetection": {"SupportLocalDataStore": false}}]}]})",
     false, true, true},
    {"queueNotStored",
     R"({"NumberStatMult": [{"SupportedRules": [{"QueueDetection": {"SupportLocalDataStore": false}}]}]})",
     false, true, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, StatServerSwitchTable, testing::ValuesIn(switchCases),
                         [](const testing::TestParamInfo<SwitchCase>& info) {
                             return std::string(info.param.name);
                         });

// The first answer of each switch holds for the process, whatever the product definition says
// later; the area camera type follows the product definition at every call.
TEST_F(StatServerSwitches, aSecondCallKeepsTheFirstAnswer) {
    const char* first = R"({"NumberStat": {"CameraType": 1},
        "NumberStatMult": [{"SupportedRules": [{"ManNumDetection": {"SupportLocalDataStore": false}}]}],
        "VideoAnalyse": {"Support": true, "SupportedScene": ["NumberStat"]}})";
    const char* second = R"({"NumberStat": {"CameraType": 3},
        "StereoNumber.SupportedRules.ManNumDetection.SupportLocalDataStore": false,
        "NumberStatMult": [{"SupportedRules": [{"QueueDetection": {"SupportLocalDataStore": false}}]}]})";
    platform(parse(first));
    EXPECT_TRUE(CVideoStatServer::isStereoManNumStored());
    EXPECT_FALSE(CVideoStatServer::isManNumStored());
    EXPECT_TRUE(CVideoStatServer::isQueueNumStored());
    EXPECT_TRUE(CVideoStatServer::isNumberStatSupported());
    EXPECT_TRUE(CVideoStatServer::isAreaCameraType());

    platform(parse(second));
    EXPECT_TRUE(CVideoStatServer::isStereoManNumStored());
    EXPECT_FALSE(CVideoStatServer::isManNumStored());
    EXPECT_TRUE(CVideoStatServer::isQueueNumStored());
    EXPECT_TRUE(CVideoStatServer::isNumberStatSupported());
    EXPECT_FALSE(CVideoStatServer::isAreaCameraType());

    // Asked afresh, the new product definition answers.
    CVideoStatServer::forgetPeopleCountingSwitches();
    EXPECT_FALSE(CVideoStatServer::isStereoManNumStored());
    EXPECT_TRUE(CVideoStatServer::isManNumStored());
    EXPECT_FALSE(CVideoStatServer::isQueueNumStored());
    EXPECT_FALSE(CVideoStatServer::isNumberStatSupported());
}

TEST_F(StatServer, countsReachOnlyRegisteredAreas) {
    CVideoStatServer server(0, uniqueDirectory());
    ASSERT_TRUE(server.registerStatRule(1, 4, 0, Json::Value()));
    IVideoStatServer::InsideMan m{};
    m.ruleType = "NumberStat";
    m.plan = 1;
    m.area = 4;
    const uint32_t values[8] = {5, 3, 2, 1, 1, 0, 0, 0};
    std::copy(values, values + 8, m.values);
    EXPECT_TRUE(server.appendInsideMan(m));
    m.area = 9;  // never registered
    EXPECT_TRUE(server.appendInsideMan(m));
    m.area = 4;
    m.ruleType = "Nonsense";
    EXPECT_TRUE(server.appendInsideMan(m));
    m.ruleType = "NumberStat";
    EXPECT_TRUE(server.appendInsideManEx(m));
    AreaCountRecord r{};
    ASSERT_TRUE(server.areaRecord(1, 4, r));
    EXPECT_EQ(r.counts[0][AreaCountRecord::hour], 10u);  // slot 19 and the Ex form
    EXPECT_EQ(r.counts[0][AreaCountRecord::total], 10u);
    EXPECT_EQ(r.counts[0][AreaCountRecord::minute], 0u);
    EXPECT_EQ(r.counts[3][AreaCountRecord::today],
              3u);  // passed: values[2] of slot 19, values[3] of the Ex form
    EXPECT_EQ(r.counts[2][AreaCountRecord::hour], 2u);  // the Ex form's third value
    EXPECT_FALSE(server.areaRecord(1, 9, r));
    EXPECT_FALSE(server.clearAreaSectionStat(1, 9));
    ASSERT_TRUE(server.clearAreaSectionStat(1, 4));
    ASSERT_TRUE(server.areaRecord(1, 4, r));
    EXPECT_EQ(r.counts[0][AreaCountRecord::section], 0u);
    EXPECT_EQ(r.counts[0][AreaCountRecord::total], 10u);
    // The section counts of the area, the inside one never below zero; an unknown area leaves
    // the counts as they were.
    const uint32_t since[8] = {3, 5, 9, 1, 2, 3, 4, 6};
    std::copy(since, since + 8, m.values);
    EXPECT_TRUE(server.appendInsideManEx(m));
    uint32_t section[8] = {0};
    server.getAreaSectionCounts(1, 4, section);
    EXPECT_EQ(std::vector<uint32_t>(section, section + 8),
              std::vector<uint32_t>({3, 5, 0, 1, 2, 3, 4, 6}));
    uint32_t untouched[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    server.getAreaSectionCounts(1, 9, untouched);
    EXPECT_EQ(std::vector<uint32_t>(untouched, untouched + 8), std::vector<uint32_t>(8, 7));
    for (int i = 0; i < 150; ++i) server.appendInsideMan("ManNumDetection", 1, 100u + i, 200u + i);
    EXPECT_EQ(server.stayHistorySize(), 101u);
    // A new inside count pushes the stays kept, oldest first, and empties the history.
    std::vector<Json::Value> docs;
    struct Keep {
        std::vector<Json::Value>* docs;
        void on(const Json::Value& doc) { docs->push_back(doc); }
    } keep{&docs};
    const IVideoStatServer::SummaryProc proc(&Keep::on, &keep);
    ASSERT_TRUE(server.attach(proc));
    ASSERT_TRUE(server.updateInsideCount(0, 2));
    ASSERT_EQ(docs.size(), 1u);
    const Json::Value& stays = docs[0]["VideoStatSummary"]["InsideSubtotal"]["ManStayStat"];
    ASSERT_EQ(stays.size(), 101u);
    char first[32] = {0};
    Zorvan::Infra::CTime::fromCalendarSeconds(100 + 49).format(first, "yyyy-MM-dd HH:mm:ss");
    EXPECT_EQ(stays[0]["EnterTime"].asString(), first);
    EXPECT_EQ(server.stayHistorySize(), 0u);
    ASSERT_TRUE(server.updateInsideCount(0, 3));
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[1]["VideoStatSummary"]["InsideSubtotal"]["ManStayStat"].size(), 0u);
    EXPECT_TRUE(server.detach(proc));
}

TEST_F(StatServer, searchesCountTheirPeriodsWithOneAlignment) {
    CVideoStatServer server(0, uniqueDirectory());
    struct {
        const char* condition;
        bool ok;
        int total;
    } cases[] = {
        {R"({"StartTime": "2024-03-01 10:00:00", "EndTime": "2024-03-01 10:30:00", "Granularity": "Hour"})",
         true, 1},
        {R"({"StartTime": "2024-03-01 10:00:00", "EndTime": "2024-03-01 12:00:00", "Granularity": "Hour"})",
         true, 2},
        {R"({"StartTime": "2024-03-01 10:00:00", "EndTime": "2024-03-03 00:00:00", "Granularity": "Day"})",
         true, 2},
        {R"({"StartTime": "2024-03-01 10:00:00", "EndTime": "2024-03-03 08:00:00", "Granularity": "Day"})",
         true, 3},
        {R"({"StartTime": "2023-11-15 00:00:00", "EndTime": "2024-02-15 00:00:00", "Granularity": "Month"})",
         true, 4},
        {R"({"StartTime": "2024-03-01 00:00:00", "EndTime": "2024-03-03 00:00:00", "Granularity": "Day", "AreaID": [3, 5]})",
         true, 4},
        {R"({"StartTime": "2024-03-01 00:00:00", "EndTime": "2024-03-03 00:00:00", "Granularity": "Day", "AreaID": [3, 0]})",
         false, 0},
        {R"({"StartTime": "2024-03-01 10:00:00", "EndTime": "2024-03-01 10:00:00", "Granularity": "Hour"})",
         false, 0},
        {R"({"StartTime": "1999-03-01 10:00:00", "EndTime": "2024-03-01 11:00:00", "Granularity": "Hour"})",
         false, 0},
        {R"({"StartTime": "2024-03-01 10:02:00", "EndTime": "2024-03-01 10:13:00", "Granularity": "Minute"})",
         false, 0},
        {R"({"StartTime": "2024-03-01 10:00:00", "EndTime": "2024-03-01 11:00:00", "Granularity": "Week"})",
         false, 0},
        {R"({"StartTime": "2024-03-01 10:00:00", "EndTime": "2024-03-01 11:00:00", "Granularity": "Person", "RuleType": "ManNumDetection"})",
         true, 0},
        {R"({"StartTime": "2024-03-01 10:00:00", "EndTime": "2024-03-01 11:00:01", "Granularity": "Person", "RuleType": "ManNumDetection"})",
         false, 0},
        {R"({"StartTime": "2024-03-01 10:00:00", "EndTime": "2024-03-01 11:00:00", "Granularity": "Person", "RuleType": "ManNumDetection", "AreaID": [3, 0]})",
         false, 0},
        {R"({"StartTime": "2024-03-01 10:00:00", "EndTime": "2024-03-01 10:30:00", "Granularity": "Instant", "RuleType": "QueueDetection"})",
         false, 0},
    };
    const LogLevelWhile warnings(Zorvan::Infra::logLevelWarn);
    uint32_t opened = 0;  // a new server's tokens count the searches it opened, from 0
    for (const auto& c : cases) {
        uint32_t token = 99;
        int32_t total = -1;
        testing::internal::CaptureStdout();
        EXPECT_EQ(server.startFind(parse(c.condition), token, total), c.ok) << c.condition;
        const std::string log = testing::internal::GetCapturedStdout();
        // Every search says its range in seconds first, refused or not.
        EXPECT_NE(log.find("appwarn CVideoStatServer::startFind endtime 2 over "),
                  std::string::npos)
            << c.condition;
        if (c.ok) {
            EXPECT_EQ(total, c.total) << c.condition;
            EXPECT_EQ(token, opened++) << c.condition;
        }
    }
    // 511 searches stay open; the next one pushes out the oldest.
    uint32_t first = 0, token = 0;
    int32_t total = 0;
    ASSERT_TRUE(server.startFind(parse(cases[0].condition), first, total));
    for (int i = 0; i < 600; ++i) server.startFind(parse(cases[0].condition), token, total);
    EXPECT_EQ(server.openSearches(), 511u);
    EXPECT_FALSE(server.stopFind(first));
    EXPECT_TRUE(server.stopFind(token));
    uint64_t found = 0;
    Json::Value items;
    EXPECT_FALSE(server.doFind(first, 0, 10, found, items));
}

// The request service: one registration, each request answered by the server of its channel.
TEST_F(StatServer, requestsReachTheServerOfTheirChannel) {
    initVideoStatServerComponentLibrary();
    createProductServices(parse(R"({"NumberStatMult": [{}, {}]})"), false);
    ASSERT_NE(CVideoStatServer::find(0), nullptr);
    ASSERT_NE(CVideoStatServer::find(1), nullptr);
    EXPECT_EQ(CVideoStatServer::find(1)->channel(), 1u);
    EXPECT_EQ(CVideoStatServer::instance(32), nullptr);

    std::string log;
    Json::Value methods;
    {
        const LogLevelWhile info(Zorvan::Infra::logLevelInfo);
        testing::internal::CaptureStdout();
        methods = request("videoStatServer", "listMethod", Json::Value(Json::objectValue), 0);
        log = testing::internal::GetCapturedStdout();
    }
    ASSERT_TRUE(methods["result"].asBool()) << methods;
    // The request and its reply are logged, as for every method.
    EXPECT_NE(log.find("appinfo frServerFunc listMethod {"), std::string::npos) << log;
    EXPECT_NE(log.find("videoStatServer.detachStatistics"), std::string::npos) << log;
    ASSERT_EQ(methods["reply"]["method"].size(), 18u);
    EXPECT_EQ(methods["reply"]["method"][17].asString(), "videoStatServer.detachStatistics");
    // A listed method the server does not serve is refused with the ones it serves.
    Json::Value unserved;
    {
        const LogLevelWhile warnings(Zorvan::Infra::logLevelWarn);
        unserved = request("videoStatServer", "getHeatMap", Json::Value(Json::objectValue), 0);
    }
    EXPECT_FALSE(unserved["result"].asBool());
    EXPECT_EQ(unserved["reason"].asString(),
              "videoStatServer does not serve \"getHeatMap\" (it serves startFind, doFind, "
              "stopFind, clearSectionStat)")
        << unserved;

    const char* hour =
        R"({"StartTime": "2024-03-01 10:00:00", "EndTime": "2024-03-01 12:00:00", "Granularity": "Hour"})";
    const Json::Value onZero = find(hour, 0);
    ASSERT_TRUE(onZero["result"].asBool()) << onZero;
    EXPECT_EQ(onZero["reply"]["totalCount"].asInt(), 2);
    const int t0 = onZero["reply"]["token"].asInt();
    for (int i = 0; i < 3; ++i) find(hour, 0);
    const Json::Value onOne = find(hour, 1);
    ASSERT_TRUE(onOne["result"].asBool());
    // Each server keeps its own searches: channel 1 does not know channel 0's token.
    Json::Value stop(Json::objectValue);
    stop["token"] = t0 + 3;
    if (onOne["reply"]["token"].asInt() != t0 + 3) {
        EXPECT_FALSE(request("videoStatServer", "stopFind", stop, 1)["result"].asBool());
    }
    EXPECT_TRUE(request("videoStatServer", "stopFind", stop, 0)["result"].asBool());
    EXPECT_FALSE(find(hour, 7)["result"].asBool());
    const Json::Value made =
        request("videoStatServer", "factory.instance", Json::Value(Json::objectValue), 5);
    EXPECT_TRUE(made["result"].asBool()) << made;
    EXPECT_EQ(made["reply"]["result"], Json::Value(1)) << made;
    EXPECT_NE(CVideoStatServer::find(5), nullptr);
    EXPECT_FALSE(
        request("videoStatServer", "getSummary", Json::Value(Json::objectValue), 0)["result"]
            .asBool());
    const Json::Value bad = find(
        R"({"StartTime": "2024-03-01 10:00:00", "EndTime": "2024-03-01 10:00:00", "Granularity": "Hour"})",
        0);
    EXPECT_FALSE(bad["result"].asBool());
    // A refused search still answers its token and count, both 0.
    EXPECT_EQ(bad["reply"]["token"], Json::Value(0)) << bad;
    EXPECT_EQ(bad["reply"]["totalCount"], Json::Value(0)) << bad;
}

namespace {

class StatServerStore : public StatServer {
protected:
    void TearDown() override {
        CVideoStatServer::setSpaceProbe(nullptr);
        StatServer::TearDown();
    }
    std::string db(const std::string& dir, const char* name) {
        return kv::cameraPath(dir) + "/" + name;
    }
    // A fresh store of area 3 with two rows: yesterday's last (2 in, 1 out; totals 10 in, 1 out
    // as of its end) and the current hour's (4 in, 3 out, carrying the totals given).
    struct HourRows {
        std::string dir, hour;
        Zorvan::Infra::CTime now;
        long long begin;  // the current hour's start
    };
    HourRows currentHourRow(int inTotal, int outTotal) {
        using Zorvan::Infra::CTime;
        HourRows r;
        r.dir = uniqueDirectory();
        r.hour = db(r.dir, "intelli.db");
        r.now = CTime::getCurrentTime();
        r.begin = static_cast<long long>(
            CTime::calendarSeconds(CTime(r.now.year, r.now.month, r.now.day, r.now.hour, 0, 0)));
        const long long d = r.begin - r.now.hour * 3600LL;
        { CVideoStatServer server(0, r.dir); }
        const std::string columns =
            "INSERT INTO PeopleHourStat (UTC, Channel, BeginTime, EndTime, PeopleIn, "
            "PeopleInTotal, PeopleOut, PeopleOutTotal, RuleName, AreaID, PlanID) VALUES (0, 0, ";
        EXPECT_TRUE(stattest::execute(
            r.hour, columns + std::to_string(d - 3600) + ", " + std::to_string(d - 1) +
                        ", 2, 10, 1, 1, '', 3, 0);" + columns + std::to_string(r.begin) + ", " +
                        std::to_string(r.begin + 3599) + ", 4, " + std::to_string(inTotal) +
                        ", 3, " + std::to_string(outTotal) + ", '', 3, 0);"));
        return r;
    }
};

}  // namespace

TEST_F(StatServerStore, startWritesTheChannelRowsAndStaysAreCounted) {
    const std::string dir = uniqueDirectory();
    std::unique_ptr<CVideoStatServer> server(new CVideoStatServer(0, dir));
    ASSERT_TRUE(server->databasesReady());
    const std::string hour = db(dir, "intelli.db");
    EXPECT_EQ(stattest::scalar(
                  hour, "SELECT count(*) FROM PeopleHourStat WHERE BeginTime=0 AND Channel=0"),
              1);
    EXPECT_EQ(stattest::scalar(
                  hour, "SELECT count(*) FROM PeopleHourStat WHERE BeginTime>0 AND Channel=0"),
              1);
    EXPECT_GT(server->channelHourRow()["Id"].asInt(), 0);

    // The channel's inside count goes into the low half of the instant number, cut to 16 bits.
    ASSERT_TRUE(server->updateInsideCount(0, 0x10000 + 300));
    const long long t = stattest::seconds("2024-03-01 10:00:00");
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(server->appendInsideMan("ManNumDetection", 2, static_cast<uint32_t>(t + 60 * i),
                                            static_cast<uint32_t>(t + 60 * i + 30)));
    server->flushDatabases();
    const std::string stays = db(dir, "manStay.db");
    EXPECT_EQ(stattest::scalar(stays, "SELECT count(*) FROM ManNum"), 5);
    EXPECT_EQ(stattest::scalar(stays, "SELECT StayTime FROM ManNum LIMIT 1"), 30);
    EXPECT_EQ(stattest::scalar(stays, "SELECT InstantNum >> 16 FROM ManNum LIMIT 1"), 2);
    EXPECT_EQ(stattest::scalar(stays, "SELECT InstantNum & 65535 FROM ManNum LIMIT 1"), 300);
    uint32_t token = 0;
    int32_t total = 0;
    ASSERT_TRUE(server->startFind(
        parse(R"({"StartTime": "2024-03-01 10:00:00", "EndTime": "2024-03-01 10:59:00",
        "Granularity": "Person", "RuleType": "ManNumDetection"})"),
        token, total));
    EXPECT_EQ(total, 5);
    ASSERT_TRUE(server->startFind(
        parse(R"({"StartTime": "2024-03-01 10:00:00", "EndTime": "2024-03-01 10:59:00",
        "Granularity": "Instant", "RuleType": "ManNumDetection", "MinStayTime": 31})"),
        token, total));
    EXPECT_EQ(total, 0);

    // A restart finds the channel rows instead of writing new ones.
    server.reset(new CVideoStatServer(0, dir));
    EXPECT_EQ(stattest::scalar(hour, "SELECT count(*) FROM PeopleHourStat WHERE Channel=0"), 2);
}

// The channel's time-section row is found again at start: one last updated on another calendar
// day starts over (no counts, the end now), one of today is left as it is, and a worn flash
// writes nothing.
TEST_F(StatServerStore, aSectionRowOfAnotherDayStartsOverAtStart) {
    using Zorvan::Infra::CTime;
    const std::string dir = uniqueDirectory();
    std::unique_ptr<CVideoStatServer> server(new CVideoStatServer(0, dir));
    server.reset();
    const std::string hour = db(dir, "intelli.db");
    const std::string section = " FROM PeopleHourStat WHERE BeginTime=0 AND Channel=0";
    auto setSection = [&](long long end) {
        ASSERT_TRUE(stattest::execute(hour,
                                      "UPDATE PeopleHourStat SET PeopleIn=5, PeopleOut=3, "
                                      "EndTime=" +
                                          std::to_string(end) + " WHERE BeginTime=0"));
    };
    // Another day of this month: only the day tells it from today.
    CTime other = CTime::getCurrentTime();
    other.day = other.day == 1 ? 2 : 1;
    const long long otherDay = static_cast<long long>(CTime::calendarSeconds(other));
    setSection(otherDay);
    stattest::setEmmcDying(true);
    server.reset(new CVideoStatServer(0, dir));
    stattest::setEmmcDying(false);
    server.reset();
    EXPECT_EQ(stattest::scalar(hour, "SELECT PeopleIn" + section), 5);
    EXPECT_EQ(stattest::scalar(hour, "SELECT EndTime" + section), otherDay);

    const long long before =
        static_cast<long long>(CTime::calendarSeconds(CTime::getCurrentTime()));
    server.reset(new CVideoStatServer(0, dir));
    server.reset();
    EXPECT_EQ(stattest::scalar(hour, "SELECT PeopleIn" + section), 0);
    EXPECT_EQ(stattest::scalar(hour, "SELECT PeopleOut" + section), 0);
    EXPECT_GE(stattest::scalar(hour, "SELECT EndTime" + section), before);
    EXPECT_EQ(stattest::scalar(hour, "SELECT count(*)" + section), 1);

    const CTime today = CTime::getCurrentTime();
    setSection(static_cast<long long>(CTime::calendarSeconds(today)));
    server.reset(new CVideoStatServer(0, dir));
    server.reset();
    if (CTime::getCurrentTime().day == today.day) {  // not across midnight
        EXPECT_EQ(stattest::scalar(hour, "SELECT PeopleIn" + section), 5);
        EXPECT_EQ(stattest::scalar(hour, "SELECT PeopleOut" + section), 3);
    }
}

// The channel's hour row written at start carries the totals of the newest row of the channel,
// of any area, that starts before its hour, and ends 3599 s after its start.
TEST_F(StatServerStore, theChannelHourRowCarriesTheNewestTotalsBeforeItsHour) {
    using Zorvan::Infra::CTime;
    const std::string dir = uniqueDirectory();
    std::unique_ptr<CVideoStatServer> server(new CVideoStatServer(0, dir));
    server.reset();
    const std::string hour = db(dir, "intelli.db");
    const long long now = static_cast<long long>(CTime::calendarSeconds(CTime::getCurrentTime()));
    const long long h = now - now % 3600;
    auto row = [&](long long begin, int area, int in, int out) {
        return "INSERT INTO PeopleHourStat (UTC, Channel, BeginTime, EndTime, PeopleIn, "
               "PeopleInTotal, PeopleOut, PeopleOutTotal, RuleName, AreaID, PlanID) VALUES (0, "
               "0, " +
               std::to_string(begin) + ", " + std::to_string(begin + 3599) + ", 1, " +
               std::to_string(in) + ", 1, " + std::to_string(out) + ", '', " +
               std::to_string(area) + ", 0);";
    };
    ASSERT_TRUE(stattest::execute(hour, "DELETE FROM PeopleHourStat WHERE BeginTime>0;" +
                                            row(h - 7200, 0, 10, 5) + row(h - 3600, 3, 40, 30) +
                                            row(h + 3600, 0, 99, 99)));
    server.reset(new CVideoStatServer(0, dir));
    const Json::Value written = server->channelHourRow();
    server.reset();
    const long long after = static_cast<long long>(CTime::calendarSeconds(CTime::getCurrentTime()));
    if (after - after % 3600 != h) return;  // the hour changed meanwhile
    const std::string current =
        " FROM PeopleHourStat WHERE AreaID=0 AND BeginTime=" + std::to_string(h);
    EXPECT_EQ(stattest::scalar(hour, "SELECT count(*)" + current), 1);
    EXPECT_EQ(stattest::scalar(hour, "SELECT PeopleInTotal" + current), 40);
    EXPECT_EQ(stattest::scalar(hour, "SELECT PeopleOutTotal" + current), 30);
    EXPECT_EQ(stattest::scalar(hour, "SELECT PeopleIn + PeopleOut" + current), 0);
    EXPECT_EQ(stattest::scalar(hour, "SELECT EndTime - BeginTime" + current), 3599);
    EXPECT_EQ(written["PeopleInTotal"].asUInt(), 40u);
}

// Each database gets its table, row limit (full tables overwrite their oldest rows), full
// synchronous writes, no periodic backup and its indexes; an old "/bigdata/manNum.db" is deleted.
TEST_F(StatServerStore, theDatabasesTakeTheirLimitsWritesAndIndexes) {
    const std::string dir = uniqueDirectory();
    const std::string old = kv::cameraPath(dir) + "/bigdata/manNum.db";
    std::filesystem::create_directories(kv::cameraPath(dir) + "/bigdata");
    std::ofstream(old) << "old";
    CVideoStatServer server(0, dir);
    ASSERT_TRUE(server.databasesReady());
    EXPECT_FALSE(std::filesystem::exists(old));
    const struct {
        const char* file;
        const char* table;
        uint64_t rows;
    } databases[] = {{"/intelli.db", "PeopleHourStat", 9000},
                     {"/manStay.db", "ManNum", 3000000},
                     {"/queueNum.db", "QueueNum", 2000000}};
    for (const auto& d : databases) {
        Zorvan::Database::CDBHelper* h = Zorvan::Database::getDBHelper((dir + d.file).c_str());
        Zorvan::Database::DBCfg cfg{};
        EXPECT_EQ(h->getDBConfig(&cfg), 0) << d.file;
        EXPECT_STREQ(cfg.mainTable, d.table);
        EXPECT_EQ(cfg.rowLimit, d.rows) << d.file;
        EXPECT_NE(cfg.overWrite, 0u) << d.file;
        EXPECT_EQ(cfg.backupPeriod, 0u) << d.file;
        EXPECT_EQ(cfg.autoRecover, 2u) << d.file;
        EXPECT_EQ(h->getDBSyncMode(), 2) << d.file;  // FULL
        h->release();
    }
    EXPECT_EQ(stattest::scalar(db(dir, "intelli.db"),
                               "SELECT count(*) FROM pragma_index_info('BEGINTIME_ID') WHERE "
                               "seqno=0 AND name='BeginTime'"),
              1);
    EXPECT_EQ(stattest::scalar(db(dir, "intelli.db"),
                               "SELECT count(*) FROM pragma_index_info('PEOPLEHOURSTAT_ID') WHERE "
                               "seqno=0 AND name='Id'"),
              1);
    for (const char* file : {"manStay.db", "queueNum.db"}) {
        EXPECT_EQ(stattest::scalar(db(dir, file),
                                   "SELECT count(*) FROM pragma_index_info('HOUR_STAY') WHERE "
                                   "(seqno=0 AND name='StartHour') OR (seqno=1 AND "
                                   "name='StayTime')"),
                  2)
            << file;
        EXPECT_EQ(stattest::scalar(db(dir, file),
                                   "SELECT count(*) FROM pragma_index_info('START_TIME') WHERE "
                                   "seqno=0 AND name='StartTime'"),
                  1)
            << file;
    }
}

TEST_F(StatServerStore, aShortFlashMakesRoomFirstAndAWornFlashWritesNothing) {
    const std::string dir = uniqueDirectory();
    CVideoStatServer server(0, dir);
    const long long t = stattest::seconds("2024-03-01 10:00:00");
    for (int i = 0; i < 30; ++i)
        server.appendInsideMan("ManNumDetection", 1, static_cast<uint32_t>(t + i),
                               static_cast<uint32_t>(t + i + 5));
    server.flushDatabases();
    const std::string stays = db(dir, "manStay.db");
    ASSERT_EQ(stattest::scalar(stays, "SELECT count(*) FROM ManNum"), 30);
    struct {
        uint64_t available;
        bool allowed;
        long long rowsAfter;
    } cases[] = {{65537, true, 30}, {65536, true, 6}};
    for (const auto& c : cases) {
        CVideoStatServer::setSpaceProbe(
            [&c](const std::string&, uint64_t& available, uint64_t& total) {
                available = c.available;
                total = 1 << 30;
                return true;
            });
        EXPECT_EQ(server.CheckFreeSpace(1), c.allowed) << c.available;
        server.flushDatabases();
        EXPECT_EQ(stattest::scalar(stays, "SELECT count(*) FROM ManNum"), c.rowsAfter)
            << c.available;
    }
    // The oldest went: what is left starts after them.
    EXPECT_EQ(stattest::scalar(stays, "SELECT min(StartTime) FROM ManNum"), t + 24);
    // The queue database, about to be written, has no row to give: the write does not go ahead,
    // and the man-stay rows stay.
    EXPECT_FALSE(server.CheckFreeSpace(2));
    server.flushDatabases();
    EXPECT_EQ(stattest::scalar(stays, "SELECT count(*) FROM ManNum"), 6);
    // A database the rule type names none of: nothing is removed and the write does not go ahead.
    EXPECT_FALSE(server.CheckFreeSpace(3));
    server.flushDatabases();
    EXPECT_EQ(stattest::scalar(stays, "SELECT count(*) FROM ManNum"), 6);
    // Fewer than 24 rows all go, a stay that started at 0 among them.
    CVideoStatServer::setSpaceProbe(nullptr);
    ASSERT_TRUE(server.appendInsideMan("ManNumDetection", 1, 0, 5));
    server.flushDatabases();
    ASSERT_EQ(stattest::scalar(stays, "SELECT count(*) FROM ManNum"), 7);
    CVideoStatServer::setSpaceProbe([](const std::string&, uint64_t& available, uint64_t& total) {
        available = 0;
        total = 1 << 30;
        return true;
    });
    EXPECT_TRUE(server.CheckFreeSpace(1));
    server.flushDatabases();
    EXPECT_EQ(stattest::scalar(stays, "SELECT count(*) FROM ManNum"), 0);
    // The hour database gives its hour rows, never the time-section row.
    const std::string hour = db(dir, "intelli.db");
    ASSERT_EQ(stattest::scalar(hour, "SELECT count(*) FROM PeopleHourStat WHERE BeginTime>0"), 1);
    EXPECT_TRUE(server.CheckFreeSpace(0));
    server.flushDatabases();
    EXPECT_EQ(stattest::scalar(hour, "SELECT count(*) FROM PeopleHourStat WHERE BeginTime>0"), 0);
    EXPECT_EQ(stattest::scalar(hour, "SELECT count(*) FROM PeopleHourStat WHERE BeginTime=0"), 1);
    // A new server finds no room and no row to give: it writes no channel rows.
    {
        const std::string fresh = uniqueDirectory();
        CVideoStatServer cramped(0, fresh);
        ASSERT_TRUE(cramped.databasesReady());
        EXPECT_EQ(stattest::scalar(db(fresh, "intelli.db"), "SELECT count(*) FROM PeopleHourStat"),
                  0);
    }
    CVideoStatServer::setSpaceProbe([](const std::string&, uint64_t&, uint64_t&) { return false; });
    EXPECT_FALSE(server.CheckFreeSpace(1));
    CVideoStatServer::setSpaceProbe(nullptr);
    stattest::setEmmcDying(true);
    EXPECT_FALSE(server.appendInsideMan("ManNumDetection", 1, static_cast<uint32_t>(t),
                                        static_cast<uint32_t>(t + 5)));
    stattest::setEmmcDying(false);
    server.flushDatabases();
    EXPECT_EQ(stattest::scalar(stays, "SELECT count(*) FROM ManNum"), 0);
}

// The columns of each table, in their order, by the camera type and the switches: the optional
// groups of the hour table follow each other without gaps, a camera that counts no areas keeps
// ten hour columns and its stays in "/bigdata/manStay.db".
namespace {
struct SchemaCase {
    const char* name;
    const char* pd;
    const char* manStayFile;
    std::vector<std::string> hour, manNum, queueNum;
};
class StatServerSchema : public stattest::StatTest,
                         public testing::WithParamInterface<SchemaCase> {};
void PrintTo(const SchemaCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<std::string> tableColumns(const std::string& file, const char* table) {
    std::vector<std::string> names;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        const std::string sql =
            "SELECT name FROM pragma_table_info('" + std::string(table) + "') ORDER BY cid";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                names.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return names;
}
}  // namespace

TEST_P(StatServerSchema, theTablesTakeTheColumnsOfTheirSwitches) {
    platform(parse(GetParam().pd));
    const std::string dir = uniqueDirectory();
    CVideoStatServer server(0, dir);
    ASSERT_TRUE(server.databasesReady());
    const std::string base = kv::cameraPath(dir);
    EXPECT_EQ(tableColumns(base + "/intelli.db", "PeopleHourStat"), GetParam().hour);
    EXPECT_EQ(tableColumns(base + GetParam().manStayFile, "ManNum"), GetParam().manNum);
    EXPECT_EQ(tableColumns(base + "/queueNum.db", "QueueNum"), GetParam().queueNum);
}

const std::vector<std::string> plainHour = {
    "Id",       "UTC",           "Channel",   "BeginTime",      "EndTime",
    "PeopleIn", "PeopleInTotal", "PeopleOut", "PeopleOutTotal", "RuleName"};
std::vector<std::string> withColumns(std::vector<std::string> first,
                                     const std::vector<std::string>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}
const std::vector<std::string> stay = {"Id", "StartHour", "StartTime", "StayTime", "InstantNum"};
const std::vector<std::string> dupColumns = {"PeopleInDup", "PeopleInDupTotal", "PeopleOutDup",
                                             "PeopleOutDupTotal"};
const std::vector<std::string> filterColumns = {"PeopleInFilter", "PeopleInFilterTotal",
                                                "PeopleOutFilter", "PeopleOutFilterTotal"};
const SchemaCase schemaCases[] = {
    {"noAreasWhateverTheSwitches",
     R"({"NumberStatMult": [{"CameraType": 3, "SupportSpecialPersonFilter": true, "SupportFindDBbyChannel": true,
        "SupportedRules": [{"NumberStat": {"SupportPassed": true, "SupportDuplicateRemove": {"Enable": true}}}]}]})",
     "/bigdata/manStay.db", plainHour, stay, withColumns(stay, {"PlanID", "AreaID", "Channel"})},
    {"areasWithEverySwitch",
     R"({"NumberStatMult": [{"CameraType": 1, "SupportSpecialPersonFilter": true, "SupportFindDBbyChannel": true,
        "SupportedRules": [{"NumberStat": {"SupportPassed": true, "SupportDuplicateRemove": {"Enable": true}}}]}]})",
     "/manStay.db",
     withColumns(
         withColumns(withColumns(plainHour, {"AreaID", "PlanID", "PeoplePass", "PeoplePassTotal"}),
                     dupColumns),
         filterColumns),
     withColumns(stay, {"PlanID", "AreaID", "Channel"}),
     withColumns(stay, {"PlanID", "AreaID", "Channel"})},
    {"areasWithTheFilterAlone",
     R"({"NumberStatMult": [{"CameraType": 2, "SupportSpecialPersonFilter": true}]})",
     "/manStay.db", withColumns(withColumns(plainHour, {"AreaID", "PlanID"}), filterColumns),
     withColumns(stay, {"PlanID", "AreaID"}), withColumns(stay, {"PlanID", "AreaID"})},
    {"areasFoundByChannelOnALaterChannel",
     R"({"NumberStatMult": [{"CameraType": 1, "SupportedRules": [{"NumberStat": {"SupportDuplicateRemove": {"Enable": true}}}]},
        {"SupportFindDBbyChannel": true}, {"SupportFindDBbyChannel": false}]})",
     "/manStay.db", withColumns(withColumns(plainHour, {"AreaID", "PlanID"}), dupColumns),
     withColumns(stay, {"PlanID", "AreaID", "Channel"}),
     withColumns(stay, {"PlanID", "AreaID", "Channel"})},
};

INSTANTIATE_TEST_SUITE_P(Cases, StatServerSchema, testing::ValuesIn(schemaCases),
                         [](const testing::TestParamInfo<SchemaCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(StatServerStore, pagesSumTheHourRowsOfEachPeriod) {
    const std::string dir = uniqueDirectory();
    CVideoStatServer server(1, dir);
    const std::string hour = db(dir, "intelli.db");
    std::string sql = "BEGIN;";
    const long long day = stattest::seconds("2024-03-01 00:00:00");
    for (int h = 0; h < 48; ++h)
        sql +=
            "INSERT INTO PeopleHourStat (UTC, Channel, BeginTime, EndTime, PeopleIn, "
            "PeopleInTotal, PeopleOut, "
            "PeopleOutTotal, RuleName) VALUES (0, 1, " +
            std::to_string(day + 3600LL * h) + ", " + std::to_string(day + 3600LL * h + 3599) +
            ", " + std::to_string(h % 5) + ", 0, 1, 0, '');";
    ASSERT_TRUE(stattest::execute(hour, sql + "COMMIT;"));
    struct {
        const char* granularity;
        const char* end;
        uint64_t items;
    } cases[] = {{"Day", "2024-03-03 00:00:00", 2},
                 {"Hour", "2024-03-02 00:00:00", 24},
                 {"Month", "2024-03-03 00:00:00", 1}};
    for (const auto& c : cases) {
        Json::Value condition(Json::objectValue);
        condition["StartTime"] = "2024-03-01 00:00:00";
        condition["EndTime"] = c.end;
        condition["Granularity"] = c.granularity;
        uint32_t token = 0;
        int32_t total = 0;
        ASSERT_TRUE(server.startFind(condition, token, total)) << c.granularity;
        EXPECT_EQ(static_cast<uint64_t>(total), c.items) << c.granularity;
        uint64_t found = 0;
        Json::Value items;
        ASSERT_TRUE(server.doFind(token, 0, 100, found, items)) << c.granularity;
        ASSERT_EQ(found, c.items) << c.granularity;  // the count and the pages agree
        long long entered = 0;
        for (const Json::Value& item : items) entered += item["EnteredSubtotal"].asInt64();
        EXPECT_EQ(entered, stattest::scalar(hour,
                                            "SELECT sum(PeopleIn) FROM PeopleHourStat WHERE "
                                            "Channel=1 AND BeginTime>0 AND BeginTime<" +
                                                std::to_string(stattest::seconds(c.end))))
            << c.granularity;
        EXPECT_EQ(items[0]["StartTime"].asString(), "2024-03-01 00:00:00");
        EXPECT_FALSE(items[0].isMember("PassedSubtotal"));  // channel 1 counts no passes
    }
}

// A period sums every row it holds: the passes and, for areas counting their entries, the real
// number without the duplicates and the filtered of each row.
TEST_F(StatServerStore, aPeriodSumsEveryRowOfItsAreas) {
    platform(parse(R"({"NumberStatMult": [{"CameraType": 1, "SupportSpecialPersonFilter": true,
        "AccurateNumberStat": {"SupporDirectionExclusive": true},
        "SupportedRules": [{"NumberStat": {"SupportPassed": true,
            "SupportDuplicateRemove": {"Enable": true}}}]}]})"));
    const std::string dir = uniqueDirectory();
    CVideoStatServer server(0, dir);
    server.onConfigVideoAnalyseRule("VideoAnalyseRule", std::make_shared<Json::Value>(parse(R"([[
        {"Type": "NumberStat", "PtzPresetId": 1, "Config": {"AreaID": 2, "DuplicateRemove": {"Enable": true, "Direction": ["Enter"]}}},
        {"Type": "NumberStat", "PtzPresetId": 1, "Config": {"AreaID": 4, "DuplicateRemove": {"Enable": true, "Direction": ["Enter"]}}}]])")));
    const long long t = stattest::seconds("2024-03-01 10:00:00");
    std::string sql;
    // area, entered, passed, entry duplicates, filtered entries
    for (const auto& r : {std::vector<int>{2, 8, 3, 1, 2}, std::vector<int>{4, 6, 4, 0, 1}})
        sql +=
            "INSERT INTO PeopleHourStat (UTC, Channel, BeginTime, EndTime, PeopleIn, "
            "PeopleInTotal, PeopleOut, PeopleOutTotal, RuleName, AreaID, PlanID, PeoplePass, "
            "PeopleInDup, PeopleOutDup, PeopleInFilter, PeopleOutFilter) VALUES (0, 0, " +
            std::to_string(t) + ", " + std::to_string(t + 3599) + ", " + std::to_string(r[1]) +
            ", 0, 0, 0, '', " + std::to_string(r[0]) + ", 1, " + std::to_string(r[2]) + ", " +
            std::to_string(r[3]) + ", 0, " + std::to_string(r[4]) + ", 0);";
    ASSERT_TRUE(stattest::execute(db(dir, "intelli.db"), sql));
    uint32_t token = 0;
    int32_t total = 0;
    ASSERT_TRUE(server.startFind(parse(R"({"StartTime": "2024-03-01 10:00:00",
        "EndTime": "2024-03-01 11:00:00", "Granularity": "Hour"})"),
                                 token, total));
    uint64_t found = 0;
    Json::Value items;
    ASSERT_TRUE(server.doFind(token, 0, 1, found, items));
    ASSERT_EQ(found, 1u);
    EXPECT_EQ(items[0]["EnteredSubtotal"].asUInt(), 14u);
    EXPECT_EQ(items[0]["PassedSubtotal"].asUInt(), 7u);
    EXPECT_EQ(items[0]["EnteredNoDupSubtotal"].asUInt(), 10u);  // 14 - 1 - 3
    EXPECT_EQ(items[0]["RealNumber"].asInt(), 10);              // (8 - 1 - 2) + (6 - 0 - 1)
}

// A page never runs past the count the search announced, even when stays came in after it.
TEST_F(StatServerStore, aPageKeepsToTheCountOfItsSearch) {
    const std::string dir = uniqueDirectory();
    CVideoStatServer server(0, dir);
    const long long t = stattest::seconds("2024-03-01 10:00:00");
    auto stay = [&](int offset) {
        return stattest::execute(
            db(dir, "manStay.db"),
            "INSERT INTO ManNum (StartHour, StartTime, StayTime, InstantNum, PlanID, AreaID, "
            "Channel) VALUES (" +
                std::to_string(t) + ", " + std::to_string(t + offset) + ", 10, 0, 0, 1, 0);");
    };
    ASSERT_TRUE(stay(10) && stay(20) && stay(30));
    uint32_t token = 0;
    int32_t total = 0;
    ASSERT_TRUE(server.startFind(parse(R"({"StartTime": "2024-03-01 10:00:00",
        "EndTime": "2024-03-01 10:30:00", "Granularity": "Person", "RuleType": "ManNumDetection"})"),
                                 token, total));
    ASSERT_EQ(total, 3);
    ASSERT_TRUE(stay(40));
    uint64_t found = 0;
    Json::Value items;
    ASSERT_TRUE(server.doFind(token, 1, 3, found, items));
    ASSERT_EQ(found, 2u);
    EXPECT_EQ(items[0]["StartTime"].asString(), "2024-03-01 10:00:20");
    EXPECT_EQ(items[1]["StartTime"].asString(), "2024-03-01 10:00:30");
}

// An area's totals at its registration: the oldest stored row's total columns, then the hour
// counts of every later row.
TEST_F(StatServerStore, anAreaStartsFromTheOldestTotalsAndTheLaterHours) {
    const std::string dir = uniqueDirectory();
    CVideoStatServer server(0, dir);
    const long long t = stattest::seconds("2024-03-01 10:00:00");
    std::string sql;
    const int rows[][4] = {{2, 10, 1, 6}, {3, 13, 2, 8}, {4, 17, 0, 8}};  // in, total, out, total
    // Stored out of their order: the oldest hour carries the totals whatever its row id.
    for (int h : {2, 0, 1})
        sql +=
            "INSERT INTO PeopleHourStat (UTC, Channel, BeginTime, EndTime, PeopleIn, "
            "PeopleInTotal, PeopleOut, PeopleOutTotal, RuleName, AreaID, PlanID) VALUES (0, 0, " +
            std::to_string(t + 3600LL * h) + ", " + std::to_string(t + 3600LL * h + 3599) + ", " +
            std::to_string(rows[h][0]) + ", " + std::to_string(rows[h][1]) + ", " +
            std::to_string(rows[h][2]) + ", " + std::to_string(rows[h][3]) + ", '', 4, 1);";
    ASSERT_TRUE(stattest::execute(db(dir, "intelli.db"), sql));
    ASSERT_TRUE(server.registerStatRule(1, 4, 0, Json::Value()));
    AreaCountRecord r{};
    ASSERT_TRUE(server.areaRecord(1, 4, r));
    EXPECT_EQ(r.counts[0][AreaCountRecord::total], 10u + 3 + 4);
    EXPECT_EQ(r.counts[1][AreaCountRecord::total], 6u + 2 + 0);
    EXPECT_EQ(r.counts[0][AreaCountRecord::today], 0u);  // all of it before today
}

// Channel 0 counts passes and removes duplicates: its hour and time-section rows carry those
// kinds next to the entered and exited counts.
TEST_F(StatServerStore, theKindsTheSwitchesCountReachTheRows) {
    const std::string dir = uniqueDirectory();
    CVideoStatServer server(0, dir);
    ASSERT_TRUE(server.registerStatRule(2, 3, 0, Json::Value()));
    // entered, exited, passed, entered duplicates, exited duplicates
    IVideoStatServer::InsideMan m = stattest::numberStatCount(2, 3, {4, 1, 2, 3, 1});
    server.appendInsideMan(m);
    server.onNumStatTimerProc(Zorvan::Infra::CTime::getCurrentTime());
    const std::string hour = db(dir, "intelli.db");
    struct {
        const char* column;
        long long value;
    } cases[] = {{"PeopleIn", 4},
                 {"PeopleOut", 1},
                 {"PeoplePass", 2},
                 {"PeopleInDup", 3},
                 {"PeopleOutDup", 1}};
    for (const auto& c : cases) {
        const std::string column = c.column;
        EXPECT_EQ(stattest::scalar(hour, "SELECT " + column + " + " + column +
                                             "Total FROM PeopleHourStat WHERE Channel=0 AND "
                                             "BeginTime>0 AND AreaID=3"),
                  2 * c.value)
            << column;
        EXPECT_EQ(stattest::scalar(hour, "SELECT " + column +
                                             " FROM PeopleHourStat WHERE Channel=0 AND "
                                             "BeginTime=0 AND AreaID=3"),
                  c.value)
            << column;
    }
}

TEST_F(StatServerStore, countsBecomeHourRowsAndAnHourChangeStartsTheNext) {
    const std::string dir = uniqueDirectory();
    CVideoStatServer server(1, dir);
    ASSERT_TRUE(server.registerStatRule(2, 3, 0, Json::Value()));
    const std::string hour = db(dir, "intelli.db");
    const std::string area = "SELECT count(*) FROM PeopleHourStat WHERE Channel=1 AND BeginTime>0";
    ASSERT_EQ(stattest::scalar(hour, area), 2);  // the channel's row and the area's first row
    IVideoStatServer::InsideMan m = stattest::numberStatCount(2, 3, {4, 1});
    server.appendInsideMan(m);
    const Zorvan::Infra::CTime now = Zorvan::Infra::CTime::getCurrentTime();
    server.onNumStatTimerProc(now);
    EXPECT_EQ(stattest::scalar(
                  hour, "SELECT sum(PeopleIn) FROM PeopleHourStat WHERE Channel=1 AND BeginTime>0"),
              4);
    EXPECT_EQ(
        stattest::scalar(hour, "SELECT sum(PeopleInTotal) FROM PeopleHourStat WHERE Channel=1"), 4);
    // The area's time-section row follows its section counters.
    EXPECT_EQ(
        stattest::scalar(
            hour,
            "SELECT PeopleIn FROM PeopleHourStat WHERE Channel=1 AND BeginTime=0 AND AreaID=3"),
        4);
    // The next hour: a new row carrying the totals, and the hour counters start from zero.
    server.onNumStatTimerProc(now + 3600);
    EXPECT_EQ(stattest::scalar(hour, area), 3);
    AreaCountRecord r{};
    ASSERT_TRUE(server.areaRecord(2, 3, r));
    EXPECT_EQ(r.counts[0][AreaCountRecord::hour], 0u);
    EXPECT_EQ(r.counts[0][AreaCountRecord::total], 4u);
    // A new day clears today; the total stays; a restart rebuilds the total from the rows.
    server.onNumStatTimerProc(now + 86400 * 2);
    ASSERT_TRUE(server.areaRecord(2, 3, r));
    EXPECT_EQ(r.counts[0][AreaCountRecord::today], 0u);
    // Without automatic clearing the time section ends with the day too.
    EXPECT_EQ(r.counts[0][AreaCountRecord::section], 0u);
    EXPECT_EQ(r.counts[0][AreaCountRecord::total], 4u);
    CVideoStatServer again(1, dir);
    ASSERT_TRUE(again.registerStatRule(2, 3, 0, Json::Value()));
    ASSERT_TRUE(again.areaRecord(2, 3, r));
    EXPECT_EQ(r.counts[0][AreaCountRecord::total], 4u);
}

// With automatic clearing the time section ends at its clear moment (every day at midnight):
// the first update after it zeroes the section, writes the section row with zeros and the
// update's time, and keeps the totals; an hour change within the day keeps the section.
TEST_F(StatServerStore, automaticClearingEndsTheSectionAtItsClearMoment) {
    platform(parse(R"({"NumberStatMult": [{"CameraType": 1,
        "SupportedRules": [{"NumberStat": {"SupportAutoClear": true}}]}]})"));
    using Zorvan::Infra::CTime;
    const std::string dir = uniqueDirectory();
    const std::string hour = db(dir, "intelli.db");
    CVideoStatServer server(0, dir);
    ASSERT_TRUE(server.registerStatRule(0, 3, 0, Json::Value()));
    IVideoStatServer::InsideMan m = stattest::numberStatCount(0, 3, {4, 1});
    server.appendInsideMan(m);
    const CTime now = CTime::getCurrentTime();
    const uint64_t midnight =
        CTime::calendarSeconds(CTime(now.year, now.month, now.day, 0, 0, 0)) + 86400;
    server.onNumStatTimerProc(now);
    ASSERT_EQ(stattest::scalar(hour,
                               "SELECT PeopleIn FROM PeopleHourStat WHERE BeginTime=0 AND "
                               "AreaID=3"),
              4);
    // An hour on, still before midnight where the day allows: the section stays.
    AreaCountRecord r{};
    if (now.hour < 22) {
        server.onNumStatTimerProc(now + 3600);
        ASSERT_TRUE(server.areaRecord(0, 3, r));
        EXPECT_EQ(r.counts[0][AreaCountRecord::section], 4u);
    }
    server.onNumStatTimerProc(CTime::fromCalendarSeconds(midnight + 30));
    ASSERT_TRUE(server.areaRecord(0, 3, r));
    EXPECT_EQ(r.counts[0][AreaCountRecord::section], 0u);
    EXPECT_EQ(r.counts[0][AreaCountRecord::today], 0u);
    EXPECT_EQ(r.counts[0][AreaCountRecord::total], 4u);
    const std::string section = " FROM PeopleHourStat WHERE BeginTime=0 AND AreaID=3";
    EXPECT_EQ(stattest::scalar(hour, "SELECT PeopleIn + PeopleOut" + section), 0);
    EXPECT_EQ(stattest::scalar(hour, "SELECT EndTime" + section),
              static_cast<long long>(midnight + 30));
}

// Without delayed updates the first update runs as the timer starts, not a period later, and a
// stop writes the last counts before it returns; a stop forgets the inside counts.
TEST_F(StatServerStore, anUndelayedTimerUpdatesAtOnceAndAtItsStop) {
    const std::string dir = uniqueDirectory();
    const std::string hour = db(dir, "intelli.db");
    CVideoStatServer server(0, dir);
    server.setTimerPeriod(600000);  // no second periodic update while the case runs
    ASSERT_TRUE(server.registerStatRule(0, 3, 0, Json::Value()));
    ASSERT_TRUE(server.registerStatRule(0, 6, 1, Json::Value()));
    ASSERT_TRUE(server.registerStatRule(0, 7, 2, Json::Value()));
    Json::Value summary;
    ASSERT_TRUE(
        server.getSummary(parse(R"({"RuleName": "QueueDetection", "AreaID": 7})"), summary));
    IVideoStatServer::InsideMan m = stattest::numberStatCount(0, 3, {4});
    server.appendInsideMan(m);
    const std::string row = "SELECT PeopleIn FROM PeopleHourStat WHERE BeginTime>0 AND AreaID=3";
    ASSERT_TRUE(server.start());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    long long written = -1;
    while ((written = stattest::scalar(hour, row)) != 4 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(written, 4);
    server.appendInsideMan(m);
    ASSERT_TRUE(server.stop());
    EXPECT_FALSE(server.isDelayPending());
    EXPECT_EQ(stattest::scalar(hour, row), 8);
    EXPECT_FALSE(
        server.getSummary(parse(R"({"RuleName": "ManNumDetection", "AreaID": 6})"), summary));
    EXPECT_FALSE(
        server.getSummary(parse(R"({"RuleName": "QueueDetection", "AreaID": 7})"), summary));
}

// A worn flash ends the whole update at the first row it would write: the areas after it keep
// their hour too, although their own counters did not change, and nothing is lost for the next
// update.
TEST_F(StatServerStore, aWornFlashEndsTheUpdateBeforeAnyLaterAreaMovesOn) {
    const std::string dir = uniqueDirectory();
    CVideoStatServer server(0, dir);
    ASSERT_TRUE(server.registerStatRule(0, 3, 0, Json::Value()));
    ASSERT_TRUE(server.registerStatRule(0, 4, 0, Json::Value()));
    IVideoStatServer::InsideMan m = stattest::numberStatCount(0, 3, {4});
    server.appendInsideMan(m);
    AreaCountRecord r{};
    ASSERT_TRUE(server.areaRecord(0, 4, r));
    const uint64_t hour = Zorvan::Infra::CTime::calendarSeconds(r.periodStart);
    const Zorvan::Infra::CTime next = Zorvan::Infra::CTime::fromCalendarSeconds(hour + 3605);
    stattest::setEmmcDying(true);
    server.onNumStatTimerProc(next);
    stattest::setEmmcDying(false);
    ASSERT_TRUE(server.areaRecord(0, 4, r));
    EXPECT_EQ(Zorvan::Infra::CTime::calendarSeconds(r.periodStart), hour);
    ASSERT_TRUE(server.areaRecord(0, 3, r));
    EXPECT_EQ(Zorvan::Infra::CTime::calendarSeconds(r.periodStart), hour);
    EXPECT_EQ(r.counts[0][AreaCountRecord::hour], 4u);
    // The next update writes the old hour and moves both areas on.
    server.onNumStatTimerProc(next);
    for (uint32_t area : {3u, 4u}) {
        ASSERT_TRUE(server.areaRecord(0, area, r));
        EXPECT_EQ(Zorvan::Infra::CTime::calendarSeconds(r.periodStart), hour + 3600) << area;
    }
    EXPECT_EQ(stattest::scalar(db(dir, "intelli.db"),
                               "SELECT PeopleIn FROM PeopleHourStat WHERE AreaID=3 AND BeginTime=" +
                                   std::to_string(hour)),
              4);
}

// A camera whose rows carry no area (not an area camera type): the condition's area members name
// no column, so an area's hour and time-section rows are the channel's, and the timer writes the
// section counts into the channel's time-section row.
TEST_F(StatServerStore, withoutAreaColumnsTheSectionCountsGoToTheChannelsSectionRow) {
    platform(parse(
        R"({"NumberStatMult": [{"SupportedRules": [{"NumberStat": {"SupportStoragePeriod": 0}}]}]})"));
    ASSERT_FALSE(CVideoStatServer::isAreaCameraType());
    const std::string dir = uniqueDirectory();
    CVideoStatServer server(0, dir);
    ASSERT_TRUE(server.registerStatRule(0, 1, 0, Json::Value()));
    const std::string hour = db(dir, "intelli.db");
    ASSERT_EQ(stattest::scalar(hour, "SELECT count(*) FROM PeopleHourStat WHERE BeginTime=0"), 1);
    IVideoStatServer::InsideMan m = stattest::numberStatCount(0, 1, {3, 1});
    server.appendInsideMan(m);
    server.onNumStatTimerProc(Zorvan::Infra::CTime::getCurrentTime());
    EXPECT_EQ(stattest::scalar(hour, "SELECT count(*) FROM PeopleHourStat WHERE BeginTime=0"), 1);
    EXPECT_EQ(stattest::scalar(hour, "SELECT PeopleIn FROM PeopleHourStat WHERE BeginTime=0"), 3);
    EXPECT_EQ(stattest::scalar(hour, "SELECT PeopleOut FROM PeopleHourStat WHERE BeginTime=0"), 1);
    EXPECT_EQ(stattest::scalar(hour, "SELECT sum(PeopleIn) FROM PeopleHourStat WHERE BeginTime>0"),
              3);
}

namespace {
struct Pushed {
    std::vector<Json::Value> docs;
    void on(const Json::Value& doc) { docs.push_back(doc); }
};
}  // namespace

TEST_F(StatServerStore, summariesSumTheAreasAndPushWhatChanged) {
    const std::string dir = uniqueDirectory();
    CVideoStatServer server(0, dir);
    Pushed pushed;
    const IVideoStatServer::SummaryProc proc(&Pushed::on, &pushed);
    ASSERT_TRUE(server.attach(proc));
    EXPECT_FALSE(server.attach(proc));
    ASSERT_TRUE(server.registerStatRule(0, 3, 0, Json::Value()));
    ASSERT_TRUE(server.registerStatRule(1, 4, 0, Json::Value()));
    // Each new area pushes its summary once it is loaded.
    ASSERT_EQ(pushed.docs.size(), 2u);
    EXPECT_EQ(pushed.docs[0]["VideoStatSummary"]["AreaID"].asInt(), 3);
    EXPECT_EQ(pushed.docs[1]["VideoStatSummary"]["AreaID"].asInt(), 4);
    EXPECT_EQ(pushed.docs[1]["VideoStatSummary"]["PtzPresetId"].asInt(), 1);
    EXPECT_EQ(pushed.docs[1]["VideoStatSummary"]["PlanID"].asInt(), 1);
    IVideoStatServer::InsideMan m{};
    m.ruleType = "NumberStat";
    m.area = 3;
    m.values[0] = 10;  // entered
    m.values[4] = 12;  // entered duplicates: more than entered
    server.appendInsideManEx(m);
    m.plan = 1;
    m.area = 4;
    m.values[0] = 2;
    m.values[4] = 0;
    server.appendInsideManEx(m);
    Json::Value channel;
    ASSERT_TRUE(server.getSummary(parse(R"({"RuleName": "NumberStat"})"), channel));
    EXPECT_EQ(channel["VideoStatSummary"]["EnteredSubtotal"]["Hour"].asUInt(), 12u);
    Json::Value area;
    ASSERT_TRUE(server.getSummary(parse(R"({"RuleName": "NumberStat", "AreaID": 3})"), area));
    EXPECT_EQ(area["VideoStatSummary"]["EnteredSubtotal"]["Total"].asUInt(), 10u);
    EXPECT_EQ(area["VideoStatSummary"]["EnteredNoDupSubtotal"]["Hour"].asUInt(),
              0u);  // 10 - 12 < 0
    EXPECT_EQ(area["VideoStatSummary"]["PtzPresetId"].asInt(), 0);
    EXPECT_FALSE(server.getSummary(parse(R"({"RuleName": "NumberStat", "AreaID": 9})"), area));

    // Stay areas: the live inside count goes out at once; a stay with both times becomes a row.
    ASSERT_TRUE(server.registerStatRule(0, 5, 1, Json::Value()));
    IVideoStatServer::InsideMan stay{};
    stay.ruleType = "ManNumDetection";
    stay.area = 5;
    stay.values[1] = 3;
    const uint32_t hourStart = static_cast<uint32_t>(stattest::seconds("2024-03-01 10:00:00"));
    stay.values[2] = hourStart + 100;
    stay.values[3] = hourStart + 142;
    const size_t before = pushed.docs.size();
    ASSERT_TRUE(server.appendInsideMan(stay));
    ASSERT_EQ(pushed.docs.size(), before + 1);
    EXPECT_EQ(pushed.docs.back()["VideoStatSummary"]["InsideSubtotal"]["ManStayStat"].size(), 1u);
    stay.values[3] = 0;
    stay.values[1] = 2;
    ASSERT_TRUE(server.appendInsideMan(stay));
    EXPECT_EQ(pushed.docs.back()["VideoStatSummary"]["InsideSubtotal"]["ManStayStat"].size(), 0u);
    server.flushDatabases();
    const std::string stays = db(dir, "manStay.db");
    EXPECT_EQ(stattest::scalar(stays, "SELECT count(*) FROM ManNum"), 1);
    EXPECT_EQ(stattest::scalar(stays, "SELECT StartHour FROM ManNum"), hourStart);
    EXPECT_EQ(stattest::scalar(stays, "SELECT StayTime FROM ManNum"), 42);
    Json::Value inside;
    ASSERT_TRUE(
        server.getSummary(parse(R"({"RuleName": "ManNumDetection", "AreaID": 0})"), inside));
    EXPECT_EQ(inside["VideoStatSummary"]["InsideSubtotal"]["Total"].asUInt(), 2u);

    // The channel's inside count is pushed only when it changes.
    const size_t pushes = pushed.docs.size();
    EXPECT_TRUE(server.updateInsideCount(0, 4));
    EXPECT_TRUE(server.updateInsideCount(0, 4));
    EXPECT_EQ(pushed.docs.size(), pushes + 1);
    EXPECT_EQ(pushed.docs.back()["VideoStatSummary"]["RuleName"].asString(), "ManNumDetection");
    // Clearing the sections pushes every area.
    server.clearSectionStat();
    EXPECT_EQ(pushed.docs.size(), pushes + 3);
    // ... with their time sections at zero and the rest kept.
    const Json::Value& cleared = pushed.docs[pushes + 1]["VideoStatSummary"];
    EXPECT_EQ(cleared["AreaID"].asInt(), 3);
    EXPECT_EQ(cleared["EnteredSubtotal"]["TotalInTimeSection"].asUInt(), 0u);
    EXPECT_EQ(cleared["EnteredSubtotal"]["Hour"].asUInt(), 10u);
    EXPECT_EQ(cleared["EnteredSubtotal"]["Today"].asUInt(), 10u);
    EXPECT_TRUE(server.detach(proc));
}

// The subtotals a summary carries follow the product's switches, each from its own kind of
// count; the channel's summary sums the areas the same way.
namespace {
struct SummaryKeysCase {
    const char* name;
    const char* pd;
    std::map<std::string, unsigned> hours;  // subtotal key -> its "Hour"
};
class StatServerSummaryKeys : public stattest::StatTest,
                              public testing::WithParamInterface<SummaryKeysCase> {};
void PrintTo(const SummaryKeysCase& c, std::ostream* os) {
    *os << c.name;
}
}  // namespace

TEST_P(StatServerSummaryKeys, theSwitchesGiveTheSubtotals) {
    platform(parse(GetParam().pd));
    CVideoStatServer server(0, uniqueDirectory());
    ASSERT_TRUE(server.registerStatRule(0, 3, 0, Json::Value()));
    IVideoStatServer::InsideMan m = stattest::numberStatCount(0, 3, {100, 90, 3, 4, 5, 6, 7, 8});
    server.appendInsideManEx(m);
    Json::Value area, channel;
    ASSERT_TRUE(server.getSummary(parse(R"({"RuleName": "NumberStat", "AreaID": 3})"), area));
    ASSERT_TRUE(server.getChannelSummary(channel));
    for (const Json::Value* doc : {&area, &channel}) {
        std::map<std::string, unsigned> hours;
        for (const std::string& key : (*doc)["VideoStatSummary"].getMemberNames())
            if (key.find("Subtotal") != std::string::npos && key != "InsideSubtotal")
                hours[key] = (*doc)["VideoStatSummary"][key]["Hour"].asUInt();
        EXPECT_EQ(hours, GetParam().hours) << doc->toStyledString();
        EXPECT_FALSE((*doc)["VideoStatSummary"].isMember("RealNumber"));
    }
}

const SummaryKeysCase summaryKeysCases[] = {
    {"noSwitch", R"({"NumberStatMult": [{}]})", {{"EnteredSubtotal", 100}, {"ExitedSubtotal", 90}}},
    {"passed",
     R"({"NumberStatMult": [{"SupportedRules": [{"NumberStat": {"SupportPassed": true}}]}]})",
     {{"EnteredSubtotal", 100}, {"ExitedSubtotal", 90}, {"PassedSubtotal", 4}}},
    {"filter",
     R"({"NumberStatMult": [{"SupportSpecialPersonFilter": true}]})",
     {{"EnteredSubtotal", 100},
      {"ExitedSubtotal", 90},
      {"EnteredFilterSubtotal", 7},
      {"ExitedFilterSubtotal", 8}}},
    {"duplicatesExclusive",
     R"({"NumberStatMult": [{"AccurateNumberStat": {"SupporDirectionExclusive": true},
        "SupportedRules": [{"NumberStat": {"SupportDuplicateRemove": {"Enable": true}}}]}]})",
     {{"EnteredSubtotal", 100},
      {"ExitedSubtotal", 90},
      {"EnteredDupSubtotal", 5},
      {"ExitedDupSubtotal", 6},
      {"EnteredNoDupSubtotal", 100 - 5 - 7},
      {"ExitedNoDupSubtotal", 90 - 6 - 8}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, StatServerSummaryKeys, testing::ValuesIn(summaryKeysCases),
                         [](const testing::TestParamInfo<SummaryKeysCase>& info) {
                             return std::string(info.param.name);
                         });

// The no-duplicate counts take off the duplicates and the filtered counts, also where the
// product has no filter switch (the counts still arrive and are kept).
TEST_F(StatServerStore, noDuplicateCountsTakeOffDuplicatesAndFiltered) {
    CVideoStatServer server(0, uniqueDirectory());
    ASSERT_TRUE(server.registerStatRule(0, 3, 0, Json::Value()));
    struct {
        uint32_t entered, duplicates, filtered, noDup;
    } cases[] = {{10, 4, 7, 0}, {10, 4, 5, 1}, {10, 0, 0, 10}};
    for (const auto& c : cases) {
        ASSERT_TRUE(server.clearAreaSectionStat(0, 3));
        IVideoStatServer::InsideMan m{};
        m.ruleType = "NumberStat";
        m.area = 3;
        m.values[0] = c.entered;
        m.values[4] = c.duplicates;
        m.values[6] = c.filtered;
        server.appendInsideManEx(m);
        Json::Value area;
        ASSERT_TRUE(server.getSummary(parse(R"({"RuleName": "NumberStat", "AreaID": 3})"), area));
        EXPECT_EQ(area["VideoStatSummary"]["EnteredNoDupSubtotal"]["TotalInTimeSection"].asUInt(),
                  c.noDup)
            << c.entered << " " << c.duplicates << " " << c.filtered;
        EXPECT_FALSE(area["VideoStatSummary"].isMember("EnteredFilterSubtotal"));
    }
}

TEST_F(StatServerStore, instantItemsAreTheInsideCountsAtEachMoment) {
    const std::string dir = uniqueDirectory();
    CVideoStatServer server(0, dir);
    const long long t = stattest::seconds("2024-03-01 10:00:00");
    // Stays 100 + 20 with counts 3 at entry and 2 at exit, and 110 + 30 with 4 and 3.
    ASSERT_TRUE(stattest::execute(db(dir, "manStay.db"),
                                  "INSERT INTO ManNum (StartHour, StartTime, StayTime, InstantNum, "
                                  "PlanID, AreaID, Channel) VALUES (" +
                                      std::to_string(t) + ", " + std::to_string(t + 100) +
                                      ", 20, " + std::to_string((3 << 16) | 2) +
                                      ", 0, 1, 0);"
                                      "INSERT INTO ManNum (StartHour, StartTime, StayTime, "
                                      "InstantNum, PlanID, AreaID, Channel) VALUES (" +
                                      std::to_string(t) + ", " + std::to_string(t + 110) +
                                      ", 30, " + std::to_string((4 << 16) | 3) + ", 0, 1, 0);"));
    uint32_t token = 0;
    int32_t total = 0;
    ASSERT_TRUE(server.startFind(
        parse(R"({"StartTime": "2024-03-01 10:00:00", "EndTime": "2024-03-01 10:30:00",
        "Granularity": "Instant", "RuleType": "ManNumDetection"})"),
        token, total));
    ASSERT_EQ(total, 4);
    uint64_t found = 0;
    Json::Value items;
    ASSERT_TRUE(server.doFind(token, 1, 2, found, items));
    ASSERT_EQ(found, 2u);
    EXPECT_EQ(items[0]["StartTime"].asString(), "2024-03-01 10:01:50");
    EXPECT_EQ(items[0]["InsideSubtotal"].asUInt(), 4u);
    EXPECT_EQ(items[1]["StartTime"].asString(), "2024-03-01 10:02:00");
    EXPECT_EQ(items[1]["InsideSubtotal"].asUInt(), 2u);
    // A count that runs to the end of the unsigned range takes the rest, not a wrapped sum.
    items = Json::Value();
    ASSERT_TRUE(server.doFind(token, 1, UINT64_MAX, found, items));
    ASSERT_EQ(found, 3u);
    EXPECT_EQ(items[0]["StartTime"].asString(), "2024-03-01 10:01:50");
    // A shortest stay leaves the shorter stay out of the count and of the moments alike.
    ASSERT_TRUE(server.startFind(
        parse(R"({"StartTime": "2024-03-01 10:00:00", "EndTime": "2024-03-01 10:30:00",
        "Granularity": "Instant", "RuleType": "ManNumDetection", "MinStayTime": 25})"),
        token, total));
    ASSERT_EQ(total, 2);
    items = Json::Value();
    ASSERT_TRUE(server.doFind(token, 0, 2, found, items));
    ASSERT_EQ(found, 2u);
    EXPECT_EQ(items[0]["StartTime"].asString(), "2024-03-01 10:01:50");
    EXPECT_EQ(items[0]["InsideSubtotal"].asUInt(), 4u);
    EXPECT_EQ(items[1]["StartTime"].asString(), "2024-03-01 10:02:20");
    EXPECT_EQ(items[1]["InsideSubtotal"].asUInt(), 3u);
    ASSERT_TRUE(server.startFind(
        parse(R"({"StartTime": "2024-03-01 10:00:00", "EndTime": "2024-03-01 10:30:00",
        "Granularity": "Person", "RuleType": "ManNumDetection"})"),
        token, total));
    ASSERT_TRUE(server.doFind(token, 0, 10, found, items));
    ASSERT_EQ(found, 2u);
    EXPECT_EQ(items[1]["EndTime"].asString(), "2024-03-01 10:02:20");
    // A page reads every stay of its range, however many batches of rows they take.
    std::string many = "BEGIN;";
    for (int i = 0; i < 70; ++i)
        many +=
            "INSERT INTO ManNum (StartHour, StartTime, StayTime, InstantNum, PlanID, AreaID, "
            "Channel) VALUES (" +
            std::to_string(t + 3600) + ", " + std::to_string(t + 3600 + 10 * i) + ", 5, " +
            std::to_string((i << 16) | 1) + ", 0, 1, 0);";
    ASSERT_TRUE(stattest::execute(db(dir, "manStay.db"), many + "COMMIT;"));
    ASSERT_TRUE(server.startFind(
        parse(R"({"StartTime": "2024-03-01 11:00:00", "EndTime": "2024-03-01 11:30:00",
        "Granularity": "Instant", "RuleType": "ManNumDetection"})"),
        token, total));
    ASSERT_EQ(total, 140);
    items = Json::Value();
    ASSERT_TRUE(server.doFind(token, 0, 140, found, items));
    ASSERT_EQ(found, 140u);
    EXPECT_EQ(items[138]["StartTime"].asString(), "2024-03-01 11:11:30");
    EXPECT_EQ(items[138]["InsideSubtotal"].asUInt(), 69u);
}

// "Person" searches naming areas keep to those areas and their plan and say which area each stay
// was in; queue stays always keep to the plan (0 unless the search names a preset).
TEST_F(StatServerStore, personPagesOfAreasKeepToTheirAreasAndPlan) {
    const std::string dir = uniqueDirectory();
    CVideoStatServer server(0, dir);
    const long long t = stattest::seconds("2024-03-01 10:00:00");
    std::string sql;
    auto stay = [&sql, t](const char* table, int offset, int plan, int area, int stayTime = 10,
                          int channel = 0) {
        sql += std::string("INSERT INTO ") + table +
               " (StartHour, StartTime, StayTime, InstantNum, PlanID, AreaID, Channel) VALUES (" +
               std::to_string(t) + ", " + std::to_string(t + offset) + ", " +
               std::to_string(stayTime) + ", 0, " + std::to_string(plan) + ", " +
               std::to_string(area) + ", " + std::to_string(channel) + ");";
    };
    stay("ManNum", 10, 0, 3);
    stay("ManNum", 20, 0, 5);
    stay("ManNum", 30, 1, 3);
    stay("ManNum", 35, 1, 3);
    stay("ManNum", 40, 0, 7, 20000);  // the longest stay counted
    stay("ManNum", 50, 0, 7, 20001);  // longer: not counted
    stay("ManNum", 60, 0, 3, 10, 1);  // another channel's
    ASSERT_TRUE(stattest::execute(db(dir, "manStay.db"), sql));
    sql.clear();
    stay("QueueNum", 10, 0, 1);
    stay("QueueNum", 20, 2, 1);
    ASSERT_TRUE(stattest::execute(db(dir, "queueNum.db"), sql));
    struct {
        const char* extra;                                     // members added to the condition
        std::vector<std::tuple<const char*, int, int>> items;  // start, plan, area (-1: none)
    } cases[] = {
        {R"("RuleType": "ManNumDetection")",
         {{"2024-03-01 10:00:10", -1, -1},
          {"2024-03-01 10:00:20", -1, -1},
          {"2024-03-01 10:00:30", -1, -1},
          {"2024-03-01 10:00:35", -1, -1},
          {"2024-03-01 10:00:40", -1, -1}}},
        // Without areas a preset narrows neither the stays nor their count.
        {R"("RuleType": "ManNumDetection", "PtzPresetId": 1)",
         {{"2024-03-01 10:00:10", -1, -1},
          {"2024-03-01 10:00:20", -1, -1},
          {"2024-03-01 10:00:30", -1, -1},
          {"2024-03-01 10:00:35", -1, -1},
          {"2024-03-01 10:00:40", -1, -1}}},
        {R"("RuleType": "ManNumDetection", "AreaID": [3])", {{"2024-03-01 10:00:10", 0, 3}}},
        {R"("RuleType": "ManNumDetection", "AreaID": [3, 5])",
         {{"2024-03-01 10:00:10", 0, 3}, {"2024-03-01 10:00:20", 0, 5}}},
        {R"("RuleType": "ManNumDetection", "AreaID": [3], "PtzPresetId": 1)",
         {{"2024-03-01 10:00:30", 1, 3}, {"2024-03-01 10:00:35", 1, 3}}},
        {R"("RuleType": "QueueDetection")", {{"2024-03-01 10:00:10", -1, -1}}},
        {R"("RuleType": "QueueDetection", "PtzPresetId": 2)", {{"2024-03-01 10:00:20", -1, -1}}},
        {R"("RuleType": "QueueDetection", "AreaID": [1], "PtzPresetId": 2)",
         {{"2024-03-01 10:00:20", 2, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        uint32_t token = 0;
        int32_t total = 0;
        ASSERT_TRUE(server.startFind(
            parse(
                std::string(
                    R"({"StartTime": "2024-03-01 10:00:00", "EndTime": "2024-03-01 10:30:00", "Granularity": "Person", )") +
                c.extra + "}"),
            token, total));
        uint64_t found = 0;
        Json::Value items;
        EXPECT_EQ(total, static_cast<int32_t>(c.items.size()));  // the count is what the pages give
        ASSERT_TRUE(server.doFind(token, 0, 10, found, items));
        ASSERT_EQ(found, c.items.size());
        for (size_t i = 0; i < c.items.size(); ++i) {
            const Json::Value& item = items[static_cast<Json::ArrayIndex>(i)];
            EXPECT_EQ(item["StartTime"].asString(), std::get<0>(c.items[i])) << i;
            if (std::get<2>(c.items[i]) < 0) {
                EXPECT_FALSE(item.isMember("AreaID")) << i;
                EXPECT_FALSE(item.isMember("PtzPresetId")) << i;
            } else {
                EXPECT_EQ(item["PtzPresetId"].asInt(), std::get<1>(c.items[i])) << i;
                EXPECT_EQ(item["AreaID"].asInt(), std::get<2>(c.items[i])) << i;
            }
        }
        if (c.items.size() > 1) {  // a later page begins at its own stay
            items = Json::Value();
            ASSERT_TRUE(server.doFind(token, 1, 10, found, items));
            ASSERT_EQ(found, c.items.size() - 1);
            EXPECT_EQ(items[0]["StartTime"].asString(), std::get<0>(c.items[1]));
        }
        EXPECT_TRUE(server.stopFind(token));
    }
}

// With duplicate removal, counts below their duplicates are written as 0 and logged; so is a
// real number below 0 of an area with a direction.
TEST_F(StatServerStore, pagesDropCountsBelowTheirDuplicatesWithALogLine) {
    const std::string dir = uniqueDirectory();
    CVideoStatServer server(0, dir);
    server.onConfigVideoAnalyseRule("VideoAnalyseRule", std::make_shared<Json::Value>(parse(R"([[
        {"Type": "NumberStat", "PtzPresetId": 1, "Config": {"AreaID": 2, "DuplicateRemove": {"Enable": true, "Direction": ["Enter"]}}}]])")));
    const long long t = stattest::seconds("2024-03-01 10:00:00");
    ASSERT_TRUE(stattest::execute(
        db(dir, "intelli.db"),
        "INSERT INTO PeopleHourStat (UTC, Channel, BeginTime, EndTime, PeopleIn, PeopleInTotal, "
        "PeopleOut, PeopleOutTotal, RuleName, AreaID, PlanID, PeopleInDup, PeopleOutDup) VALUES "
        "(0, 0, " +
            std::to_string(t) + ", " + std::to_string(t + 3599) +
            ", 5, 0, 4, 0, '', 2, 1, 7, 1);"));
    uint32_t token = 0;
    int32_t total = 0;
    ASSERT_TRUE(server.startFind(
        parse(
            R"({"StartTime": "2024-03-01 10:00:00", "EndTime": "2024-03-01 11:00:00", "Granularity": "Hour"})"),
        token, total));
    uint64_t found = 0;
    Json::Value items;
    std::string log;
    ASSERT_TRUE(findLogged(server, token, found, items, log));
    ASSERT_EQ(found, 1u);
    EXPECT_EQ(items[0]["EnteredSubtotal"].asUInt(), 5u);
    EXPECT_EQ(items[0]["EnteredDupSubtotal"].asUInt(), 7u);
    EXPECT_EQ(items[0]["EnteredNoDupSubtotal"].asUInt(), 0u);
    EXPECT_EQ(items[0]["ExitedNoDupSubtotal"].asUInt(), 3u);
    EXPECT_EQ(items[0]["RealNumber"].asInt(), 0);
    EXPECT_NE(log.find("appdebug2 [doFind] drop data[EnteredNoDupSubtotal][0] num:5 dup:7"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("drop data[ExitedNoDupSubtotal]"), std::string::npos) << log;
    EXPECT_NE(log.find("appdebug2 [doFind] drop data[RealNumber][0] num:-2"), std::string::npos)
        << log;

    // The page of the area: its real number is the no-duplicate count of its direction.
    ASSERT_TRUE(server.startFind(
        parse(
            R"({"StartTime": "2024-03-01 10:00:00", "EndTime": "2024-03-01 11:00:00", "Granularity": "Hour", "AreaID": [2], "PtzPresetId": 1})"),
        token, total));
    ASSERT_TRUE(findLogged(server, token, found, items, log));
    ASSERT_EQ(found, 1u);
    EXPECT_EQ(items[0]["AreaID"].asUInt(), 2u);
    EXPECT_EQ(items[0]["EnteredNoDupSubtotal"].asUInt(), 0u);
    EXPECT_EQ(items[0]["RealNumber"], items[0]["EnteredNoDupSubtotal"]);
    EXPECT_NE(log.find("appdebug2 [doAreaFind] drop data[0] num:5 dup:7"), std::string::npos)
        << log;
}

// With the special-person filter the no-duplicate subtotals of a page take off the filtered
// counts too, on the channel's pages and on an area's.
TEST_F(StatServerStore, pagesTakeTheFilteredCountsOffTheNoDuplicateSubtotals) {
    platform(parse(R"({"NumberStatMult": [{"CameraType": 1, "SupportSpecialPersonFilter": true,
        "AccurateNumberStat": {"SupporDirectionExclusive": true},
        "SupportedRules": [{"NumberStat": {"SupportDuplicateRemove": {"Enable": true}}}]}]})"));
    const std::string dir = uniqueDirectory();
    CVideoStatServer server(0, dir);
    // The area counts its exits: its real number is the exits without duplicates and filtered.
    server.onConfigVideoAnalyseRule("VideoAnalyseRule", std::make_shared<Json::Value>(parse(R"([[
        {"Type": "NumberStat", "PtzPresetId": 1, "Config": {"AreaID": 2, "DuplicateRemove": {"Enable": true, "Direction": ["Leave"]}}}]])")));
    const long long t = stattest::seconds("2024-03-01 10:00:00");
    ASSERT_TRUE(stattest::execute(
        db(dir, "intelli.db"),
        "INSERT INTO PeopleHourStat (UTC, Channel, BeginTime, EndTime, PeopleIn, PeopleInTotal, "
        "PeopleOut, PeopleOutTotal, RuleName, AreaID, PlanID, PeopleInDup, PeopleOutDup, "
        "PeopleInFilter, PeopleOutFilter) VALUES (0, 0, " +
            std::to_string(t) + ", " + std::to_string(t + 3599) +
            ", 5, 0, 9, 0, '', 2, 1, 4, 1, 2, 3);"));
    for (const char* areas : {"", R"(, "AreaID": [2], "PtzPresetId": 1)"}) {
        uint32_t token = 0;
        int32_t total = 0;
        ASSERT_TRUE(server.startFind(
            parse(
                std::string(
                    R"({"StartTime": "2024-03-01 10:00:00", "EndTime": "2024-03-01 11:00:00", "Granularity": "Hour")") +
                areas + "}"),
            token, total));
        uint64_t found = 0;
        Json::Value items;
        std::string log;
        ASSERT_TRUE(findLogged(server, token, found, items, log));
        // The drop line counts the duplicates and the filtered together.
        EXPECT_NE(log.find(*areas == 0 ? "drop data[EnteredNoDupSubtotal][0] num:5 dup:6"
                                       : "drop data[0] num:5 dup:6"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("num:9 dup:"), std::string::npos) << log;
        ASSERT_EQ(found, 1u) << areas;
        EXPECT_EQ(items[0]["EnteredNoDupSubtotal"], Json::Value(0u)) << areas;  // 5 < 4 + 2
        EXPECT_EQ(items[0]["ExitedNoDupSubtotal"], Json::Value(5u)) << areas;   // 9 - 1 - 3
        EXPECT_EQ(items[0]["EnteredFilterSubtotal"], Json::Value(2u)) << areas;
        EXPECT_EQ(items[0]["ExitedFilterSubtotal"], Json::Value(3u)) << areas;
        EXPECT_EQ(items[0]["RealNumber"].asInt(), 5) << areas;
    }
    // Entries above their duplicates and filtered keep the rest.
    ASSERT_TRUE(stattest::execute(
        db(dir, "intelli.db"),
        "INSERT INTO PeopleHourStat (UTC, Channel, BeginTime, EndTime, PeopleIn, PeopleInTotal, "
        "PeopleOut, PeopleOutTotal, RuleName, AreaID, PlanID, PeopleInDup, PeopleOutDup, "
        "PeopleInFilter, PeopleOutFilter) VALUES (0, 0, " +
            std::to_string(t + 3600) + ", " + std::to_string(t + 7199) +
            ", 10, 0, 0, 0, '', 2, 1, 2, 0, 3, 0);"));
    uint32_t token = 0;
    int32_t total = 0;
    ASSERT_TRUE(server.startFind(parse(R"({"StartTime": "2024-03-01 11:00:00",
        "EndTime": "2024-03-01 12:00:00", "Granularity": "Hour"})"),
                                 token, total));
    uint64_t found = 0;
    Json::Value items;
    ASSERT_TRUE(server.doFind(token, 0, 1, found, items));
    ASSERT_EQ(found, 1u);
    EXPECT_EQ(items[0]["EnteredNoDupSubtotal"], Json::Value(5u));  // 10 - 2 - 3
}

// Stay and queue areas are known from their registration: the inside count of a registered
// area is 0 before any count, one of the other kind is not there.
// The counting areas of the channel come from its rules of the three counting types that have a
// configuration, copied as they stand; the counting line only for "NumberStat". A channel the
// rule configuration does not reach has none to list.
TEST_F(StatServerStore, theAreaListCopiesTheCountingRulesOfTheChannel) {
    platform(parse(R"({"NumberStatMult": [{"CameraType": 1}]})"), parse(R"({"VideoAnalyseRule": [[
        {"Type": "NumberStat", "Name": "door", "Config": {"AreaID": 2,
            "DetectRegion": [[0, 0], [10, 10]], "DetectLine": [[1, 1], [2, 2]]}},
        {"Type": "CrossLine", "Name": "fence", "Config": {"AreaID": 5}},
        {"Type": "QueueDetection", "Name": "desk", "Config": {"AreaID": "7",
            "DetectLine": [[3, 3]]}},
        {"Type": "ManNumDetection", "Name": "hall"},
        {"Type": "ManNumDetection", "Config": {"AreaID": 4}}],
        [{"Type": "CrossLine", "Config": {}}]]})"),
             3);
    const Json::Value expected = parse(R"({"Channel": 0, "info": [
        {"Type": "NumberStat", "AreaName": "door", "AreaID": 2,
            "DetectRegion": [[0, 0], [10, 10]], "DetectLine": [[1, 1], [2, 2]]},
        {"Type": "QueueDetection", "AreaName": "desk", "AreaID": "7", "DetectRegion": null},
        {"Type": "ManNumDetection", "AreaName": null, "AreaID": 4, "DetectRegion": null}]})");
    struct {
        unsigned channel;
        bool listed;
        Json::Value areas;
    } cases[] = {{0, true, expected}, {1, true, parse(R"({"Channel": 1})")}, {2, false, {}}};
    for (const auto& c : cases) {
        CVideoStatServer server(c.channel, uniqueDirectory());
        Json::Value out(Json::objectValue);
        EXPECT_EQ(server.getAreaInfo(out), c.listed) << c.channel;
        if (c.listed) {
            EXPECT_EQ(out, c.areas) << c.channel << out.toStyledString();
        }
    }
}

TEST_F(StatServerStore, stayAndQueueAreasAreKnownFromTheirRegistration) {
    CVideoStatServer server(0, uniqueDirectory());
    ASSERT_TRUE(server.registerStatRule(0, 5, 2, Json::Value()));
    ASSERT_TRUE(server.registerStatRule(0, 6, 1, Json::Value()));
    // Inside counts of plan 0 and of another plan; area 0 asks for the sum over every plan.
    for (const auto& count : {std::make_tuple("ManNumDetection", 0, 6, 3u),
                              std::make_tuple("ManNumDetection", 2, 7, 4u),
                              std::make_tuple("QueueDetection", 1, 8, 2u)}) {
        IVideoStatServer::InsideMan m{};
        m.ruleType = std::get<0>(count);
        m.plan = static_cast<uint8_t>(std::get<1>(count));
        m.area = static_cast<uint8_t>(std::get<2>(count));
        m.values[1] = std::get<3>(count);
        ASSERT_TRUE(server.appendInsideMan(m));
    }
    struct {
        const char* condition;
        bool known;
        Json::Value inside;
    } cases[] = {
        {R"({"RuleName": "QueueDetection", "AreaID": 5})", true, 0u},
        {R"({"RuleName": "QueueDetection", "AreaID": 6})", false, {}},
        {R"({"RuleName": "QueueDetection", "AreaID": 0})", true, 2u},
        {R"({"RuleName": "ManNumDetection", "AreaID": 6})", true, 3u},
        {R"({"RuleName": "ManNumDetection", "AreaID": 5})", false, {}},
        {R"({"RuleName": "ManNumDetection", "AreaID": 7})", false, {}},  // of plan 2
        {R"({"RuleName": "ManNumDetection", "AreaID": 0})", true, 7u},
        {R"({"RuleName": "CrossLine", "AreaID": 6})", true, {}},  // the common keys alone
    };
    for (const auto& c : cases) {
        Json::Value summary;
        EXPECT_EQ(server.getSummary(parse(c.condition), summary), c.known) << c.condition;
        const Json::Value& s = summary["VideoStatSummary"];
        EXPECT_EQ(s["PtzPresetId"], Json::Value(0)) << c.condition;
        EXPECT_EQ(s["Channel"], Json::Value(0)) << c.condition;
        if (c.known) {
            EXPECT_EQ(s["InsideSubtotal"]["Total"], c.inside) << c.condition;
        }
    }
}

TEST_F(StatServerStore, areaPagesSumTheRowsOfEachArea) {
    const std::string dir = uniqueDirectory();
    CVideoStatServer server(0, dir);
    const std::string hour = db(dir, "intelli.db");
    std::string sql = "BEGIN;";
    const long long day = stattest::seconds("2024-03-01 00:00:00");
    for (int h = 0; h < 48; ++h)
        for (int area : {3, 5})
            sql +=
                "INSERT INTO PeopleHourStat (UTC, Channel, BeginTime, EndTime, PeopleIn, "
                "PeopleInTotal, PeopleOut, "
                "PeopleOutTotal, RuleName, AreaID, PlanID) VALUES (0, 0, " +
                std::to_string(day + 3600LL * h) + ", " + std::to_string(day + 3600LL * h + 3599) +
                ", " + std::to_string(area) + ", 0, 1, 0, '', " + std::to_string(area) + ", 0);";
    // Area 3 of plan 2 counts on its own.
    sql +=
        "INSERT INTO PeopleHourStat (UTC, Channel, BeginTime, EndTime, PeopleIn, PeopleInTotal, "
        "PeopleOut, PeopleOutTotal, RuleName, AreaID, PlanID) VALUES (0, 0, " +
        std::to_string(day) + ", " + std::to_string(day + 3599) + ", 100, 0, 1, 0, '', 3, 2);";
    // Area 5 has one passer-by an hour: a day's item sums them.
    sql += "UPDATE PeopleHourStat SET PeoplePass = 1 WHERE AreaID = 5;";
    ASSERT_TRUE(stattest::execute(hour, sql + "COMMIT;"));
    uint32_t token = 0;
    int32_t total = 0;
    ASSERT_TRUE(server.startFind(
        parse(R"({"StartTime": "2024-03-01 00:00:00", "EndTime": "2024-03-03 00:00:00",
        "Granularity": "Day", "AreaID": [3, 5]})"),
        token, total));
    ASSERT_EQ(total, 4);
    uint64_t found = 0;
    Json::Value items;
    ASSERT_TRUE(server.doFind(token, 0, 10, found, items));
    ASSERT_EQ(found, 4u);
    EXPECT_EQ(items[0]["AreaID"].asUInt(), 3u);
    EXPECT_EQ(items[0]["EnteredSubtotal"].asUInt(), 3u * 24);
    EXPECT_EQ(items[3]["AreaID"].asUInt(), 5u);
    EXPECT_EQ(items[3]["EnteredSubtotal"].asUInt(), 5u * 24);
    EXPECT_EQ(items[3]["PassedSubtotal"].asUInt(), 24u);
    EXPECT_EQ(items[0]["PassedSubtotal"].asUInt(), 0u);
    EXPECT_EQ(items[3]["StartTime"].asString(), "2024-03-02 00:00:00");
    // A page shares its count among the areas, each from the page's first period; a page that
    // begins at the total has nothing to give.
    struct {
        uint64_t begin, count;
        std::vector<std::pair<unsigned, const char*>> items;  // area, start
    } pages[] = {{0, 2, {{3, "2024-03-01 00:00:00"}, {5, "2024-03-01 00:00:00"}}},
                 {1, 2, {{3, "2024-03-02 00:00:00"}, {5, "2024-03-02 00:00:00"}}}};
    for (const auto& page : pages) {
        items = Json::Value();
        ASSERT_TRUE(server.doFind(token, page.begin, page.count, found, items)) << page.begin;
        ASSERT_EQ(found, page.items.size()) << page.begin;
        for (Json::ArrayIndex i = 0; i < page.items.size(); ++i) {
            EXPECT_EQ(items[i]["AreaID"].asUInt(), page.items[i].first) << page.begin << " " << i;
            EXPECT_EQ(items[i]["StartTime"].asString(), page.items[i].second)
                << page.begin << " " << i;
        }
    }
    EXPECT_FALSE(server.doFind(token, 4, 1, found, items));

    ASSERT_TRUE(server.startFind(
        parse(R"({"StartTime": "2024-03-01 00:00:00", "EndTime": "2024-03-02 00:00:00",
        "Granularity": "Day", "AreaID": [3], "PtzPresetId": 2})"),
        token, total));
    items = Json::Value();
    found = 0;
    ASSERT_TRUE(server.doFind(token, 0, 10, found, items));
    ASSERT_EQ(found, 1u);
    EXPECT_EQ(items[0]["PtzPresetId"].asUInt(), 2u);
    EXPECT_EQ(items[0]["EnteredSubtotal"].asUInt(), 100u);

    // Months run on into the next year.
    ASSERT_TRUE(server.startFind(
        parse(R"({"StartTime": "2023-11-15 00:00:00", "EndTime": "2024-01-15 00:00:00",
        "Granularity": "Month", "AreaID": [3]})"),
        token, total));
    ASSERT_EQ(total, 3);
    items = Json::Value();
    found = 0;
    ASSERT_TRUE(server.doFind(token, 0, 10, found, items));
    ASSERT_EQ(found, 3u);
    EXPECT_EQ(items[1]["StartTime"].asString(), "2023-12-01 00:00:00");
    EXPECT_EQ(items[1]["EndTime"].asString(), "2023-12-31 23:59:59");
    EXPECT_EQ(items[2]["StartTime"].asString(), "2024-01-01 00:00:00");
}

// A query the hour database refuses ends the page as a failure: no item claims a count of zero for
// a period whose rows could not be read, on the channel's page and on an area's.
TEST_F(StatServerStore, aRefusedQueryFailsThePage) {
    const std::string dir = uniqueDirectory();
    CVideoStatServer server(0, dir);
    ASSERT_TRUE(stattest::execute(db(dir, "intelli.db"), "DROP TABLE PeopleHourStat;"));
    for (
        const char* condition :
        {R"({"StartTime": "2024-03-01 00:00:00", "EndTime": "2024-03-03 00:00:00", "Granularity": "Day"})",
         R"({"StartTime": "2024-03-01 00:00:00", "EndTime": "2024-03-03 00:00:00", "Granularity": "Day", "AreaID": [3]})"}) {
        SCOPED_TRACE(condition);
        uint32_t token = 0;
        int32_t total = 0;
        ASSERT_TRUE(server.startFind(parse(condition), token, total));
        ASSERT_EQ(total, 2);
        uint64_t found = 0;
        Json::Value items;
        std::string log;
        EXPECT_FALSE(findLogged(server, token, found, items, log));
        EXPECT_EQ(items.size(), 0u);
        EXPECT_NE(log.find("appwarn CVideoStatServer::doFind() query failed."), std::string::npos)
            << log;
    }
}

// A search that starts inside a period pages from that period's first second, and its pages end
// with the period that holds the search's end.
TEST_F(StatServerStore, pagesRunFromTheStartOfTheFirstPeriod) {
    const std::string dir = uniqueDirectory();
    CVideoStatServer server(0, dir);
    struct {
        const char* condition;
        uint64_t begin, count;
        std::vector<std::pair<const char*, const char*>> items;  // start, end
    } cases[] = {
        {R"({"StartTime": "2024-03-01 10:15:00", "EndTime": "2024-03-03 08:00:00", "Granularity": "Day"})",
         0,
         5,
         {{"2024-03-01 00:00:00", "2024-03-01 23:59:59"},
          {"2024-03-02 00:00:00", "2024-03-02 23:59:59"},
          {"2024-03-03 00:00:00", "2024-03-03 23:59:59"}}},
        {R"({"StartTime": "2024-03-01 10:15:00", "EndTime": "2024-03-03 08:00:00", "Granularity": "Day", "AreaID": [3]})",
         1,
         1,
         {{"2024-03-02 00:00:00", "2024-03-02 23:59:59"}}},
        {R"({"StartTime": "2024-01-10 08:00:00", "EndTime": "2024-12-20 00:00:00", "Granularity": "Month"})",
         2,
         1,
         {{"2024-03-01 00:00:00", "2024-03-31 23:59:59"}}},
        {R"({"StartTime": "2023-11-15 00:00:00", "EndTime": "2024-01-15 00:00:00", "Granularity": "Month"})",
         0,
         3,
         {{"2023-11-01 00:00:00", "2023-11-30 23:59:59"},
          {"2023-12-01 00:00:00", "2023-12-31 23:59:59"},
          {"2024-01-01 00:00:00", "2024-01-31 23:59:59"}}},
        {R"({"StartTime": "2024-03-01 10:20:00", "EndTime": "2024-03-01 13:00:00", "Granularity": "Hour"})",
         1,
         1,
         {{"2024-03-01 11:00:00", "2024-03-01 11:59:59"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        uint32_t token = 0;
        int32_t total = 0;
        ASSERT_TRUE(server.startFind(parse(c.condition), token, total));
        uint64_t found = 0;
        Json::Value items;
        ASSERT_TRUE(server.doFind(token, c.begin, c.count, found, items));
        ASSERT_EQ(found, c.items.size());
        ASSERT_EQ(items.size(), c.items.size());
        for (Json::ArrayIndex i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(items[i]["StartTime"].asString(), c.items[i].first) << i;
            EXPECT_EQ(items[i]["EndTime"].asString(), c.items[i].second) << i;
            EXPECT_EQ(items[i]["EnteredSubtotal"].asUInt(), 0u) << i;  // no rows: zero counts
            // No row and no area has a direction: there is no real number to give.
            EXPECT_FALSE(items[i].isMember("RealNumber")) << i;
        }
    }
}

TEST_F(StatServerStore, stayPagesGroupTheStaysOfEachPeriodAndArea) {
    const std::string dir = uniqueDirectory();
    CVideoStatServer server(0, dir);
    const long long day = stattest::seconds("2024-03-01 00:00:00");
    // Area 3: four stays of 100 s on March 1st at 10:00 and two of 40 s on March 2nd at 08:00;
    // area 5: one stay of 7 s on March 1st. Queue: two stays of plan 2, one of plan 0.
    std::string sql = "BEGIN;";
    auto stay = [&sql](const char* table, long long hour, int stayTime, int plan, int area) {
        sql += std::string("INSERT INTO ") + table +
               " (StartHour, StartTime, StayTime, InstantNum, PlanID, AreaID, Channel) VALUES (" +
               std::to_string(hour) + ", " + std::to_string(hour + 5) + ", " +
               std::to_string(stayTime) + ", 0, " + std::to_string(plan) + ", " +
               std::to_string(area) + ", 0);";
    };
    for (int i = 0; i < 4; ++i) stay("ManNum", day + 10 * 3600, 100, 0, 3);
    for (int i = 0; i < 2; ++i) stay("ManNum", day + 86400 + 8 * 3600, 40, 0, 3);
    stay("ManNum", day + 10 * 3600, 7, 0, 5);
    // Area 7 on March 5th: the longest stay that counts and one a second longer.
    stay("ManNum", day + 4 * 86400 + 5 * 3600, 20000, 0, 7);
    stay("ManNum", day + 4 * 86400 + 5 * 3600, 20001, 0, 7);
    ASSERT_TRUE(stattest::execute(db(dir, "manStay.db"), sql + "COMMIT;"));
    sql = "BEGIN;";
    stay("QueueNum", day + 3600, 30, 2, 1);
    stay("QueueNum", day + 3600, 50, 2, 1);
    stay("QueueNum", day + 3600, 90, 0, 1);
    ASSERT_TRUE(stattest::execute(db(dir, "queueNum.db"), sql + "COMMIT;"));

    struct Case {
        const char* condition;
        uint64_t begin;
        int total;
        std::vector<std::tuple<const char*, uint64_t, uint64_t, int>>
            items;  // start, stays, average, area (-1: none)
    } cases[] = {
        {R"({"StartTime": "2024-03-01 00:00:00", "EndTime": "2024-03-03 00:00:00", "Granularity": "Day", "RuleType": "ManNumDetection"})",
         0,
         2,
         {{"2024-03-01 00:00:00", 5, 81, -1}, {"2024-03-02 00:00:00", 2, 40, -1}}},
        {R"({"StartTime": "2024-03-01 00:00:00", "EndTime": "2024-03-03 00:00:00", "Granularity": "Day", "RuleType": "ManNumDetection", "AreaID": [5, 3]})",
         1,
         4,
         {{"2024-03-02 00:00:00", 0, 0, 5},
          {"2024-03-01 00:00:00", 4, 100, 3},
          {"2024-03-02 00:00:00", 2, 40, 3}}},
        {R"({"StartTime": "2024-03-01 00:00:00", "EndTime": "2024-03-03 00:00:00", "Granularity": "Day", "RuleType": "ManNumDetection", "MinStayTime": 50})",
         0,
         2,
         {{"2024-03-01 00:00:00", 4, 100, -1}, {"2024-03-02 00:00:00", 0, 0, -1}}},
        {R"({"StartTime": "2024-02-10 00:00:00", "EndTime": "2024-03-20 00:00:00", "Granularity": "Month", "RuleType": "ManNumDetection", "AreaID": [3]})",
         1,
         2,
         {{"2024-03-01 00:00:00", 6, 80, 3}}},
        {R"({"StartTime": "2024-03-05 05:00:00", "EndTime": "2024-03-05 06:00:00", "Granularity": "Hour", "RuleType": "ManNumDetection", "AreaID": [7]})",
         0,
         1,
         {{"2024-03-05 05:00:00", 1, 20000, 7}}},
        {R"({"StartTime": "2024-03-01 00:00:00", "EndTime": "2024-03-01 03:00:00", "Granularity": "Hour", "RuleType": "QueueDetection", "AreaID": [1], "PtzPresetId": 2})",
         0,
         3,
         {{"2024-03-01 00:00:00", 0, 0, 1},
          {"2024-03-01 01:00:00", 2, 40, 1},
          {"2024-03-01 02:00:00", 0, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        uint32_t token = 0;
        int32_t total = 0;
        ASSERT_TRUE(server.startFind(parse(c.condition), token, total));
        EXPECT_EQ(total, c.total);
        uint64_t found = 0;
        Json::Value items;
        ASSERT_TRUE(server.doFind(token, c.begin, 10, found, items));
        ASSERT_EQ(found, c.items.size());
        ASSERT_EQ(items.size(), c.items.size());
        for (size_t i = 0; i < c.items.size(); ++i) {
            const Json::Value& item = items[static_cast<Json::ArrayIndex>(i)];
            EXPECT_EQ(item["StartTime"].asString(), std::get<0>(c.items[i])) << i;
            EXPECT_EQ(item["InsideSubtotal"].asUInt64(), std::get<1>(c.items[i])) << i;
            EXPECT_EQ(item["AverageStayTime"].asUInt64(), std::get<2>(c.items[i])) << i;
            if (std::get<3>(c.items[i]) < 0) {
                EXPECT_FALSE(item.isMember("AreaID"));
                EXPECT_FALSE(item.isMember("PtzPresetId"));
            } else {
                EXPECT_EQ(item["AreaID"].asInt(), std::get<3>(c.items[i])) << i;
                // The items of a search of areas name the plan it searched.
                EXPECT_EQ(item["PtzPresetId"].asUInt(), parse(c.condition)["PtzPresetId"].asUInt())
                    << i;
            }
        }
    }
    // The last second of a month period is the day before the next month.
    uint32_t token = 0;
    int32_t total = 0;
    ASSERT_TRUE(server.startFind(
        parse(R"({"StartTime": "2024-02-10 00:00:00", "EndTime": "2024-03-20 00:00:00",
        "Granularity": "Month", "RuleType": "ManNumDetection"})"),
        token, total));
    uint64_t found = 0;
    Json::Value items;
    ASSERT_TRUE(server.doFind(token, 0, 1, found, items));
    ASSERT_EQ(found, 1u);
    EXPECT_EQ(items[0]["EndTime"].asString(), "2024-02-29 23:59:59");
}

TEST(StatServerSections, theClearingPeriodsAndTheClearMoment) {
    using Zorvan::Infra::CTime;
    const auto at = [](const char* t) { return static_cast<uint64_t>(stattest::seconds(t)); };
    // 2024-03-06 is a Wednesday.
    const CTime wednesday(2024, 3, 6, 10, 20, 30);
    const struct {
        int32_t setting[3];
        const char* end;
        bool inside;
    } sections[] = {
        {{7, 0, 0}, "2024-03-06 00:00:00", true},
        {{7, 0, 0}, "2024-03-05 23:59:59", false},
        {{7, 12, 0},
         "2024-03-05 12:00:00",
         true},  // before today's clear: the period began yesterday
        // The end is today's clear time a day (daily) or a week (weekly) on.
        {{7, 12, 0}, "2024-03-07 11:59:59", true},
        {{7, 12, 0}, "2024-03-07 12:00:00", false},
        {{1, 8, 0}, "2024-03-04 08:00:00", true},  // Monday of this week at the set time
        {{1, 8, 0}, "2024-03-04 07:59:59", false},
        {{1, 8, 0}, "2024-03-11 08:00:00", true},
        {{1, 8, 0}, "2024-03-13 07:59:59", true},  // up to next Wednesday at the set time
        {{1, 8, 0}, "2024-03-13 08:00:00", false},
        {{3, 11, 0}, "2024-02-28 11:00:00", true},  // today's clear is still to come
        {{3, 11, 0}, "2024-02-28 10:59:59", false},
        {{3, 11, 0}, "2024-03-13 10:59:59", true},
        {{3, 11, 0}, "2024-03-13 11:00:00", false},
        // A clearing weekday later in the week: the period began on it last week.
        {{5, 8, 0}, "2024-03-01 08:00:00", true},
        {{5, 8, 0}, "2024-03-01 07:59:59", false},
        {{5, 8, 0}, "2024-03-13 07:59:59", true},
    };
    for (const auto& c : sections)
        EXPECT_EQ(CVideoStatServer::checkSectionTime(at(c.end), c.setting, wednesday), c.inside)
            << c.setting[0] << " " << c.setting[1] << " " << c.end;

    // Now within the clear minute itself: the period has begun at today's clear time.
    const int32_t noon[3] = {7, 12, 0};
    const CTime clearMinute(2024, 3, 6, 12, 0, 30);
    EXPECT_FALSE(CVideoStatServer::checkSectionTime(at("2024-03-06 11:59:59"), noon, clearMinute));
    EXPECT_TRUE(CVideoStatServer::checkSectionTime(at("2024-03-06 12:00:00"), noon, clearMinute));

    const int32_t midnight[3] = {7, 0, 0};
    CTime refresh = CTime::fromCalendarSeconds(at("2024-03-05 23:59:50"));
    const CTime after = CTime::fromCalendarSeconds(at("2024-03-06 00:00:10"));
    EXPECT_TRUE(CVideoStatServer::checkClearTime(refresh, after, midnight));
    EXPECT_FALSE(CVideoStatServer::checkClearTime(refresh, after + 60, midnight));
    const int32_t monday[3] = {1, 0, 0};
    refresh = CTime::fromCalendarSeconds(at("2024-03-05 23:59:50"));
    EXPECT_FALSE(CVideoStatServer::checkClearTime(refresh, after, monday));
    // Every test takes the time it ran, also when the clear moment has not come: a clock set back
    // past the clear moment sees it again.
    EXPECT_EQ(CTime::calendarSeconds(refresh), CTime::calendarSeconds(after));
    refresh = CTime::fromCalendarSeconds(at("2024-03-06 10:00:00"));
    EXPECT_FALSE(CVideoStatServer::checkClearTime(
        refresh, CTime::fromCalendarSeconds(at("2024-03-05 23:59:00")), midnight));
    EXPECT_TRUE(CVideoStatServer::checkClearTime(refresh, after, midnight));
    // The clearing weekday itself, and the clear moment reached to the second.
    const int32_t wednesdayMidnight[3] = {3, 0, 0};
    refresh = CTime::fromCalendarSeconds(at("2024-03-05 23:59:50"));
    EXPECT_TRUE(CVideoStatServer::checkClearTime(
        refresh, CTime::fromCalendarSeconds(at("2024-03-06 00:00:00")), wednesdayMidnight));
    const int32_t quarterPast[3] = {7, 10, 15};
    refresh = CTime::fromCalendarSeconds(at("2024-03-06 10:14:59"));
    EXPECT_TRUE(CVideoStatServer::checkClearTime(
        refresh, CTime::fromCalendarSeconds(at("2024-03-06 10:15:00")), quarterPast));
    EXPECT_EQ(CTime::calendarSeconds(refresh), static_cast<uint64_t>(at("2024-03-06 10:15:00")));
    // A refresh at the clear moment has seen it already.
    EXPECT_FALSE(CVideoStatServer::checkClearTime(
        refresh, CTime::fromCalendarSeconds(at("2024-03-06 10:15:30")), quarterPast));
}

TEST_F(StatServerStore, anAreaSectionIsKeptWhileCurrentAndResetAfter) {
    const std::string dir = uniqueDirectory();
    const std::string hour = db(dir, "intelli.db");
    const Zorvan::Infra::CTime now = Zorvan::Infra::CTime::getCurrentTime();
    const long long today = static_cast<long long>(Zorvan::Infra::CTime::calendarSeconds(
        Zorvan::Infra::CTime(now.year, now.month, now.day, 0, 0, 0)));
    { CVideoStatServer server(0, dir); }
    // Area 3's section was last written at today's first second, area 4's yesterday, area 6's at
    // the first second of tomorrow.
    ASSERT_TRUE(
        stattest::execute(hour,
                          "INSERT INTO PeopleHourStat (UTC, Channel, BeginTime, EndTime, PeopleIn, "
                          "PeopleInTotal, PeopleOut, PeopleOutTotal, "
                          "RuleName, AreaID, PlanID) VALUES (0, 0, 0, " +
                              std::to_string(today + 86400) +
                              ", 7, 0, 7, 0, '', 6, 0);"
                              "INSERT INTO PeopleHourStat (UTC, Channel, BeginTime, EndTime, "
                              "PeopleIn, PeopleInTotal, PeopleOut, PeopleOutTotal, "
                              "RuleName, AreaID, PlanID) VALUES (0, 0, 0, " +
                              std::to_string(today) +
                              ", 6, 0, 2, 0, '', 3, 0);"
                              "INSERT INTO PeopleHourStat (UTC, Channel, BeginTime, EndTime, "
                              "PeopleIn, PeopleInTotal, PeopleOut, PeopleOutTotal, "
                              "RuleName, AreaID, PlanID) VALUES (0, 0, 0, " +
                              std::to_string(today - 600) + ", 9, 0, 9, 0, '', 4, 0);"));
    CVideoStatServer server(0, dir);
    ASSERT_TRUE(server.registerStatRule(0, 3, 0, Json::Value()));
    ASSERT_TRUE(server.registerStatRule(0, 4, 0, Json::Value()));
    ASSERT_TRUE(server.registerStatRule(0, 5, 0, Json::Value()));
    ASSERT_TRUE(server.registerStatRule(0, 6, 0, Json::Value()));
    AreaCountRecord r{};
    ASSERT_TRUE(server.areaRecord(0, 3, r));
    EXPECT_EQ(r.counts[0][AreaCountRecord::section], 6u);
    EXPECT_EQ(r.counts[1][AreaCountRecord::section], 2u);
    ASSERT_TRUE(server.areaRecord(0, 4, r));
    EXPECT_EQ(r.counts[0][AreaCountRecord::section], 0u);
    ASSERT_TRUE(server.areaRecord(0, 6, r));
    EXPECT_EQ(r.counts[0][AreaCountRecord::section], 0u);
    EXPECT_EQ(stattest::scalar(
                  hour, "SELECT PeopleIn FROM PeopleHourStat WHERE BeginTime=0 AND AreaID=4"),
              0);
    EXPECT_GE(
        stattest::scalar(hour, "SELECT EndTime FROM PeopleHourStat WHERE BeginTime=0 AND AreaID=4"),
        today);
    // A worn flash leaves an old section row as it stands; the area's section starts at 0.
    ASSERT_TRUE(stattest::execute(
        hour,
        "INSERT INTO PeopleHourStat (UTC, Channel, BeginTime, EndTime, PeopleIn, "
        "PeopleInTotal, PeopleOut, PeopleOutTotal, RuleName, AreaID, PlanID) VALUES (0, 0, "
        "0, " +
            std::to_string(today - 600) + ", 8, 0, 8, 0, '', 7, 0);"));
    stattest::setEmmcDying(true);
    ASSERT_TRUE(server.registerStatRule(0, 7, 0, Json::Value()));
    stattest::setEmmcDying(false);
    ASSERT_TRUE(server.areaRecord(0, 7, r));
    EXPECT_EQ(r.counts[0][AreaCountRecord::section], 0u);
    EXPECT_EQ(stattest::scalar(
                  hour, "SELECT PeopleIn FROM PeopleHourStat WHERE BeginTime=0 AND AreaID=7"),
              8);
    // The reset row holds what the area's section holds: counts equal to the old row's are
    // written at the next update.
    IVideoStatServer::InsideMan m = stattest::numberStatCount(0, 4, {9, 9});
    server.appendInsideMan(m);
    server.onNumStatTimerProc(now);
    EXPECT_EQ(stattest::scalar(
                  hour, "SELECT PeopleIn FROM PeopleHourStat WHERE BeginTime=0 AND AreaID=4"),
              9);
    ASSERT_TRUE(server.areaRecord(0, 5, r));
    EXPECT_GT(r.sectionRowId, 0u);
    EXPECT_EQ(stattest::scalar(
                  hour, "SELECT count(*) FROM PeopleHourStat WHERE BeginTime=0 AND AreaID=5"),
              1);
    // A user clear zeroes the sections; the next update writes the rows.
    ASSERT_TRUE(server.clearSectionStat());
    server.onNumStatTimerProc(now);
    EXPECT_EQ(
        stattest::scalar(
            hour, "SELECT PeopleIn + PeopleOut FROM PeopleHourStat WHERE BeginTime=0 AND AreaID=3"),
        0);
}

// Today's counts are the rows from midnight on: the row of today's first hour is today's, the
// last row of yesterday is not.
TEST_F(StatServerStore, todayStartsWithTheRowOfMidnight) {
    using Zorvan::Infra::CTime;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string dir = uniqueDirectory();
        const std::string hour = db(dir, "intelli.db");
        const CTime now = CTime::getCurrentTime();
        const long long d = static_cast<long long>(
            CTime::calendarSeconds(CTime(now.year, now.month, now.day, 0, 0, 0)));
        { CVideoStatServer server(0, dir); }
        const std::string columns =
            "INSERT INTO PeopleHourStat (UTC, Channel, BeginTime, EndTime, PeopleIn, "
            "PeopleInTotal, PeopleOut, PeopleOutTotal, RuleName, AreaID, PlanID) VALUES (0, 0, ";
        ASSERT_TRUE(stattest::execute(
            hour, columns + std::to_string(d - 3600) + ", " + std::to_string(d - 1) +
                      ", 2, 10, 1, 1, '', 5, 0);" + columns + std::to_string(d) + ", " +
                      std::to_string(d + 3599) + ", 3, 13, 2, 3, '', 5, 0);"));
        CVideoStatServer server(0, dir);
        ASSERT_TRUE(server.registerStatRule(0, 5, 0, Json::Value()));
        if (CTime::getCurrentTime().day != now.day) continue;  // midnight passed meanwhile
        AreaCountRecord r{};
        ASSERT_TRUE(server.areaRecord(0, 5, r));
        EXPECT_EQ(r.counts[0][AreaCountRecord::today], 3u);
        EXPECT_EQ(r.counts[1][AreaCountRecord::today], 2u);
        EXPECT_EQ(r.counts[0][AreaCountRecord::total], 13u);
        return;
    }
    FAIL() << "midnight passed at every attempt";
}

// A registration in an hour that has its row takes the hour counters and the row's id from it,
// the totals from the rows up to it and today's counts from the totals of yesterday's end.
TEST_F(StatServerStore, aRegistrationTakesTheCurrentHoursRow) {
    using Zorvan::Infra::CTime;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const HourRows rows = currentHourRow(14, 4);
        const std::string& dir = rows.dir;
        const std::string& hour = rows.hour;
        const CTime& now = rows.now;
        const long long c = rows.begin;
        const long long rowId =
            stattest::scalar(hour, "SELECT Id FROM PeopleHourStat WHERE AreaID=3 AND BeginTime=" +
                                       std::to_string(c));
        CVideoStatServer server(0, dir);
        ASSERT_TRUE(server.registerStatRule(0, 3, 0, Json::Value()));
        const CTime later = CTime::getCurrentTime();
        if (later.hour != now.hour || later.day != now.day) continue;  // the hour turned meanwhile
        AreaCountRecord r{};
        ASSERT_TRUE(server.areaRecord(0, 3, r));
        EXPECT_EQ(r.periodRowId, static_cast<uint32_t>(rowId));
        EXPECT_EQ(r.counts[0][AreaCountRecord::hour], 4u);
        EXPECT_EQ(r.counts[1][AreaCountRecord::hour], 3u);
        EXPECT_EQ(r.counts[0][AreaCountRecord::total], 14u);
        EXPECT_EQ(r.counts[1][AreaCountRecord::total], 4u);
        EXPECT_EQ(r.counts[0][AreaCountRecord::today], 4u);
        EXPECT_EQ(r.counts[1][AreaCountRecord::today], 3u);
        // No second row of the hour was written.
        EXPECT_EQ(stattest::scalar(hour,
                                   "SELECT count(*) FROM PeopleHourStat WHERE AreaID=3 AND "
                                   "BeginTime=" +
                                       std::to_string(c)),
                  1);
        return;
    }
    FAIL() << "the hour turned at every attempt";
}

// What a registration takes from the current hour's row is not what was last written to it: the
// first update writes the row again with the totals the registration rebuilt from the rows up to
// it, and not the totals the row carried.
TEST_F(StatServerStore, theFirstUpdateAfterARegistrationWritesTheRebuiltHourRow) {
    using Zorvan::Infra::CTime;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // This hour's row carries totals that the rows before it do not give (10 + 4, 1 + 3).
        const HourRows rows = currentHourRow(99, 98);
        const std::string& dir = rows.dir;
        const std::string& hour = rows.hour;
        const CTime& now = rows.now;
        const long long c = rows.begin;
        CVideoStatServer server(0, dir);
        ASSERT_TRUE(server.registerStatRule(0, 3, 0, Json::Value()));
        const CTime later = CTime::getCurrentTime();
        server.onNumStatTimerProc(later);
        if (later.hour != now.hour || later.day != now.day) continue;  // the hour turned meanwhile
        const std::string row =
            " FROM PeopleHourStat WHERE AreaID=3 AND BeginTime=" + std::to_string(c);
        EXPECT_EQ(stattest::scalar(hour, "SELECT PeopleIn" + row), 4);
        EXPECT_EQ(stattest::scalar(hour, "SELECT PeopleInTotal" + row), 14);
        EXPECT_EQ(stattest::scalar(hour, "SELECT PeopleOutTotal" + row), 4);
        return;
    }
    FAIL() << "the hour turned at every attempt";
}

// A registration in an hour without its row writes one: no counts of the hour yet, and the totals
// the stored rows carry, the filtered kinds among them; the record keeps the new row's id.
TEST_F(StatServerStore, aRegistrationWithoutTheCurrentHoursRowWritesOneCarryingTheTotals) {
    using Zorvan::Infra::CTime;
    platform(parse(R"({"NumberStatMult": [{"CameraType": 1, "SupportSpecialPersonFilter": true,
        "SupportedRules": [{"NumberStat": {}}]}]})"));
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string dir = uniqueDirectory();
        const std::string hour = db(dir, "intelli.db");
        const CTime now = CTime::getCurrentTime();
        const long long c = static_cast<long long>(
            CTime::calendarSeconds(CTime(now.year, now.month, now.day, now.hour, 0, 0)));
        const long long d = c - now.hour * 3600LL;
        { CVideoStatServer server(0, dir); }
        // Yesterday's last row: totals 10 in, 1 out, 6 and 2 filtered.
        ASSERT_TRUE(stattest::execute(
            hour,
            "INSERT INTO PeopleHourStat (UTC, Channel, BeginTime, EndTime, PeopleIn, "
            "PeopleInTotal, PeopleOut, PeopleOutTotal, RuleName, AreaID, PlanID, PeopleInFilter, "
            "PeopleInFilterTotal, PeopleOutFilter, PeopleOutFilterTotal) VALUES (0, 0, " +
                std::to_string(d - 3600) + ", " + std::to_string(d - 1) +
                ", 2, 10, 1, 1, '', 3, 0, 1, 6, 1, 2);"));
        CVideoStatServer server(0, dir);
        ASSERT_TRUE(server.registerStatRule(0, 3, 0, Json::Value()));
        const CTime later = CTime::getCurrentTime();
        if (later.hour != now.hour || later.day != now.day) continue;  // the hour turned meanwhile
        AreaCountRecord r{};
        ASSERT_TRUE(server.areaRecord(0, 3, r));
        const unsigned totals[8] = {10, 1, 0, 0, 0, 0, 6, 2};
        for (unsigned kind : {0u, 1u, 6u, 7u}) {
            EXPECT_EQ(r.counts[kind][AreaCountRecord::total], totals[kind]) << kind;
            EXPECT_EQ(r.counts[kind][AreaCountRecord::hour], 0u) << kind;
            EXPECT_EQ(r.counts[kind][AreaCountRecord::today], 0u) << kind;
        }
        const std::string row =
            " FROM PeopleHourStat WHERE AreaID=3 AND BeginTime=" + std::to_string(c);
        ASSERT_EQ(stattest::scalar(hour, "SELECT count(*)" + row), 1);
        EXPECT_EQ(stattest::scalar(hour, "SELECT Id" + row), static_cast<long long>(r.periodRowId));
        EXPECT_EQ(stattest::scalar(hour, "SELECT EndTime" + row), c + 3599);
        const struct {
            const char* column;
            long long value;
        } columns[] = {{"PeopleIn", 0},        {"PeopleInTotal", 10},
                       {"PeopleOut", 0},       {"PeopleOutTotal", 1},
                       {"PeopleInFilter", 0},  {"PeopleInFilterTotal", 6},
                       {"PeopleOutFilter", 0}, {"PeopleOutFilterTotal", 2}};
        for (const auto& col : columns)
            EXPECT_EQ(stattest::scalar(hour, std::string("SELECT ") + col.column + row), col.value)
                << col.column;
        return;
    }
    FAIL() << "the hour turned at every attempt";
}

// The filtered kinds of the current hour's row and of the time-section row are taken only while
// the server filters special persons; their totals are taken either way. The rows were written
// while it did.
TEST_F(StatServerStore, theFilteredCountsOfTheRowsAreTakenOnlyWhileFiltering) {
    using Zorvan::Infra::CTime;
    const char* const filtering = R"({"NumberStatMult": [{"CameraType": 1,
        "SupportSpecialPersonFilter": true, "SupportedRules": [{"NumberStat": {}}]}]})";
    const char* const notFiltering = R"({"NumberStatMult": [{"CameraType": 1,
        "SupportedRules": [{"NumberStat": {}}]}]})";
    const struct {
        const char* product;
        uint32_t hourIn, sectionIn;
    } cases[] = {{filtering, 2, 5}, {notFiltering, 0, 0}};
    for (const auto& k : cases) {
        bool done = false;
        for (int attempt = 0; attempt < 3 && !done; ++attempt) {
            platform(parse(filtering));
            const std::string dir = uniqueDirectory();
            const std::string hour = db(dir, "intelli.db");
            const CTime now = CTime::getCurrentTime();
            const long long c = static_cast<long long>(
                CTime::calendarSeconds(CTime(now.year, now.month, now.day, now.hour, 0, 0)));
            { CVideoStatServer server(0, dir); }
            const std::string columns =
                "INSERT INTO PeopleHourStat (UTC, Channel, BeginTime, EndTime, PeopleIn, "
                "PeopleInTotal, PeopleOut, PeopleOutTotal, RuleName, AreaID, PlanID, "
                "PeopleInFilter, PeopleInFilterTotal, PeopleOutFilter, PeopleOutFilterTotal) "
                "VALUES (0, 0, ";
            // This hour's row, then a section row of this hour.
            ASSERT_TRUE(stattest::execute(
                hour, columns + std::to_string(c) + ", " + std::to_string(c + 3599) +
                          ", 4, 4, 3, 3, '', 3, 0, 2, 6, 1, 1);" + columns + "0, " +
                          std::to_string(c) + ", 4, 0, 3, 0, '', 3, 0, 5, 0, 1, 0);"));
            platform(parse(k.product));
            CVideoStatServer server(0, dir);
            ASSERT_TRUE(server.registerStatRule(0, 3, 0, Json::Value()));
            const CTime later = CTime::getCurrentTime();
            if (later.hour != now.hour || later.day != now.day) continue;  // the hour turned
            AreaCountRecord r{};
            ASSERT_TRUE(server.areaRecord(0, 3, r));
            EXPECT_EQ(r.counts[0][AreaCountRecord::hour], 4u);
            EXPECT_EQ(r.counts[0][AreaCountRecord::section], 4u);
            EXPECT_EQ(r.counts[6][AreaCountRecord::hour], k.hourIn);
            EXPECT_EQ(r.counts[6][AreaCountRecord::section], k.sectionIn);
            EXPECT_EQ(r.counts[6][AreaCountRecord::total], 6u);
            done = true;
        }
        EXPECT_TRUE(done) << "the hour turned at every attempt";
    }
}

// A section row that cannot be written leaves the area without one and pushes no summary; the
// hour row is written all the same.
TEST_F(StatServerStore, aRefusedSectionRowPushesNoSummary) {
    const std::string dir = uniqueDirectory();
    const std::string hour = db(dir, "intelli.db");
    { CVideoStatServer server(0, dir); }
    ASSERT_TRUE(stattest::execute(
        hour,
        "CREATE TRIGGER refuseSection BEFORE INSERT ON PeopleHourStat WHEN NEW.BeginTime = 0 "
        "AND NEW.AreaID = 3 BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    CVideoStatServer server(0, dir);
    Pushed pushed;
    const IVideoStatServer::SummaryProc proc(&Pushed::on, &pushed);
    ASSERT_TRUE(server.attach(proc));
    ASSERT_TRUE(server.registerStatRule(0, 3, 0, Json::Value()));
    AreaCountRecord r{};
    ASSERT_TRUE(server.areaRecord(0, 3, r));
    EXPECT_EQ(r.sectionRowId, 0u);
    EXPECT_GT(r.periodRowId, 0u);
    EXPECT_TRUE(pushed.docs.empty());
    EXPECT_EQ(stattest::scalar(
                  hour, "SELECT count(*) FROM PeopleHourStat WHERE BeginTime=0 AND AreaID=3"),
              0);
    // Another area gets its section row and its summary.
    ASSERT_TRUE(server.registerStatRule(0, 4, 0, Json::Value()));
    EXPECT_EQ(pushed.docs.size(), 1u);
    EXPECT_TRUE(server.detach(proc));
}

// With a worn flash the server writes neither the channel's rows at start nor the hour row of a
// new area or of a new hour (the row id becomes 0); afterwards a new area gets its hour row,
// ending 3599 s after the hour's start, with no counts of the hour yet.
TEST_F(StatServerStore, aWornFlashWritesNoRowsAtStartNorForANewArea) {
    using Zorvan::Infra::CTime;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string dir = uniqueDirectory();
        const std::string hour = db(dir, "intelli.db");
        const CTime now = CTime::getCurrentTime();
        const long long c = static_cast<long long>(
            CTime::calendarSeconds(CTime(now.year, now.month, now.day, now.hour, 0, 0)));
        stattest::setEmmcDying(true);
        CVideoStatServer server(0, dir);
        ASSERT_TRUE(server.databasesReady());
        EXPECT_EQ(stattest::scalar(hour, "SELECT count(*) FROM PeopleHourStat"), 0);
        ASSERT_TRUE(server.registerStatRule(0, 3, 0, Json::Value()));
        stattest::setEmmcDying(false);
        AreaCountRecord r{};
        ASSERT_TRUE(server.areaRecord(0, 3, r));
        EXPECT_EQ(r.periodRowId, 0u);
        EXPECT_EQ(stattest::scalar(hour, "SELECT count(*) FROM PeopleHourStat"), 0);

        ASSERT_TRUE(server.registerStatRule(0, 4, 0, Json::Value()));
        const CTime later = CTime::getCurrentTime();
        if (later.hour != now.hour || later.day != now.day) continue;  // the hour turned meanwhile
        ASSERT_TRUE(server.areaRecord(0, 4, r));
        const std::string row =
            " FROM PeopleHourStat WHERE AreaID=4 AND Id=" + std::to_string(r.periodRowId);
        EXPECT_EQ(stattest::scalar(hour, "SELECT BeginTime" + row), c);
        EXPECT_EQ(stattest::scalar(hour, "SELECT EndTime" + row), c + 3599);
        EXPECT_EQ(stattest::scalar(hour, "SELECT PeopleIn + PeopleOut" + row), 0);

        // The next hour's row is not written on a worn flash: the area keeps no row id, and its
        // counts of that hour reach no row, the closed hour's least of all. Both updates fall in
        // the next hour whatever the minute now.
        const CTime nextHour = CTime(now.year, now.month, now.day, now.hour, 0, 0) + 3600;
        stattest::setEmmcDying(true);
        server.onNumStatTimerProc(nextHour + 60);
        stattest::setEmmcDying(false);
        ASSERT_TRUE(server.areaRecord(0, 4, r));
        EXPECT_EQ(r.periodRowId, 0u);
        IVideoStatServer::InsideMan m = stattest::numberStatCount(0, 4, {5, 2});
        server.appendInsideMan(m);
        server.onNumStatTimerProc(nextHour + 120);
        EXPECT_EQ(stattest::scalar(hour, "SELECT PeopleIn + PeopleOut" + row), 0);
        EXPECT_EQ(stattest::scalar(hour, "SELECT count(*) FROM PeopleHourStat WHERE AreaID=4"),
                  2);  // its hour row and its time-section row
        return;
    }
    FAIL() << "the hour turned at every attempt";
}

// An area whose rows could not be written for want of room (row ids 0) still has its counts
// taken as written at each update: its summaries go out when its section changes and, at an
// hour change after counts, stamped with the closed hour's last second.
TEST_F(StatServerStore, anAreaWithoutRowsStillPushesItsSummaries) {
    const std::string dir = uniqueDirectory();
    CVideoStatServer server(0, dir);
    CVideoStatServer::setSpaceProbe([](const std::string&, uint64_t&, uint64_t&) { return false; });
    ASSERT_TRUE(server.registerStatRule(0, 3, 0, Json::Value()));
    CVideoStatServer::setSpaceProbe(nullptr);
    AreaCountRecord r{};
    ASSERT_TRUE(server.areaRecord(0, 3, r));
    ASSERT_EQ(r.periodRowId, 0u);
    ASSERT_EQ(r.sectionRowId, 0u);
    Pushed pushed;
    const IVideoStatServer::SummaryProc proc(&Pushed::on, &pushed);
    ASSERT_TRUE(server.attach(proc));
    const uint64_t hourStart = Zorvan::Infra::CTime::calendarSeconds(r.periodStart);
    const Zorvan::Infra::CTime sameHour =
        Zorvan::Infra::CTime::fromCalendarSeconds(hourStart + 600);
    IVideoStatServer::InsideMan m = stattest::numberStatCount(0, 3, {4});
    server.appendInsideMan(m);
    server.onNumStatTimerProc(sameHour);
    ASSERT_EQ(pushed.docs.size(), 1u);
    EXPECT_EQ(pushed.docs[0]["VideoStatSummary"]["UTC"].asUInt64(), hourStart + 600);
    server.onNumStatTimerProc(sameHour);
    EXPECT_EQ(pushed.docs.size(), 1u) << "nothing changed";
    m = stattest::numberStatCount(0, 3, {2});
    server.appendInsideMan(m);
    server.onNumStatTimerProc(Zorvan::Infra::CTime::fromCalendarSeconds(hourStart + 3600 + 5));
    ASSERT_EQ(pushed.docs.size(), 3u);
    EXPECT_EQ(pushed.docs[1]["VideoStatSummary"]["UTC"].asUInt64(), hourStart + 3599);
    EXPECT_TRUE(server.detach(proc));
}

namespace {

class StatServerSchedule : public stattest::StatTest {
protected:
    void SetUp() override {
        StatTest::SetUp();
        platform(parse(R"({"NumberStatMult": [{"CameraType": 1, "SupportDelayUpdateNumber": true,
            "SupportScheduleReport": {"Enable": true, "SupportPeriod": [5, 60]},
            "SupportedRules": [{"NumberStat": {"SupportPassed": true}}]}]})"));
    }
};

}  // namespace

// Scheduled statistics are offered only where the product switches them on: a switch that is off,
// or no switch at all, refuses every subscription.
TEST_F(StatServerSchedule, aSubscriptionNeedsTheProductsScheduleSwitch) {
    for (const char* product : {
             R"({"NumberStatMult": [{"CameraType": 1,
                 "SupportScheduleReport": {"Enable": false, "SupportPeriod": [5, 60]},
                 "SupportedRules": [{"NumberStat": {}}]}]})",
             R"({"NumberStatMult": [{"CameraType": 1, "SupportedRules": [{"NumberStat": {}}]}]})",
         }) {
        platform(parse(product));
        CVideoStatServer server(0, uniqueDirectory());
        Pushed pushed;
        EXPECT_FALSE(server.attachStatistics(
            parse(R"({"RuleType": "NumberStat", "Granularity": "Minute", "Cycle": 5})"),
            IVideoStatServer::SummaryProc(&Pushed::on, &pushed)))
            << product;
        EXPECT_EQ(server.statisticsSubscriptions(), 0u) << product;
    }
}

TEST_F(StatServerSchedule, subscribersGetTheAreaSumsOfEachClosedCycle) {
    const std::string dir = uniqueDirectory();
    CVideoStatServer server(0, dir);
    std::vector<Pushed> subscribers(18);
    const auto proc = [&subscribers](size_t i) {
        return IVideoStatServer::SummaryProc(&Pushed::on, &subscribers[i]);
    };
    const struct {
        const char* condition;
        bool accepted;
    } attaches[] = {
        {R"({"RuleType": "NumberStat", "Granularity": "Minute", "Cycle": 5})", true},
        {R"({"RuleType": "NumberStat", "Granularity": "Minute", "Cycle": 60})",
         true},  // replaces the first
        {R"({"RuleType": "NumberStat", "Granularity": "Hour", "Cycle": 60})", false},
        {R"({"RuleType": "NumberStat", "Granularity": "Minute", "Cycle": 7})", false},
        {R"({"RuleType": "ManNumDetection", "Granularity": "Minute", "Cycle": 5})", false},
        {R"({"RuleType": "NumberStat", "Granularity": "Minute", "Cycle": 5, "StartTime": "soon"})",
         false},
    };
    for (const auto& a : attaches)
        EXPECT_EQ(server.attachStatistics(parse(a.condition), proc(0)), a.accepted) << a.condition;
    EXPECT_EQ(server.statisticsSubscriptions(), 1u);
    const Json::Value five =
        parse(R"({"RuleType": "NumberStat", "Granularity": "Minute", "Cycle": 5})");
    // Refused once more than 16 are held: the seventeenth comes in, the eighteenth and any
    // change of a held one do not.
    for (size_t i = 1; i < 17; ++i) ASSERT_TRUE(server.attachStatistics(five, proc(i))) << i;
    EXPECT_FALSE(server.attachStatistics(five, proc(17)));
    EXPECT_FALSE(server.attachStatistics(five, proc(0)));
    EXPECT_EQ(server.statisticsSubscriptions(), 17u);
    for (size_t i = 1; i < 17; ++i) ASSERT_TRUE(server.detachStatistics(proc(i)));
    EXPECT_EQ(server.statisticsSubscriptions(), 1u);

    // Counts of the current hour; the first update after the hour sends that hour's sums.
    ASSERT_TRUE(server.registerStatRule(0, 3, 0, Json::Value()));
    IVideoStatServer::InsideMan m{};
    m.ruleType = "NumberStat";
    m.area = 3;
    m.values[0] = 4;
    m.values[3] = 2;
    server.appendInsideManEx(m);
    AreaCountRecord r{};
    ASSERT_TRUE(server.areaRecord(0, 3, r));
    const uint64_t hour = Zorvan::Infra::CTime::calendarSeconds(r.periodStart);
    const Zorvan::Infra::CTime next = Zorvan::Infra::CTime::fromCalendarSeconds(hour + 3605);
    // A row of the next cycle (it begins at the cycle's end) is not summed.
    ASSERT_TRUE(stattest::execute(
        kv::cameraPath(dir) + "/intelli.db",
        "INSERT INTO PeopleHourStat (UTC, Channel, BeginTime, EndTime, PeopleIn, PeopleInTotal, "
        "PeopleOut, PeopleOutTotal, RuleName, AreaID, PlanID) VALUES (0, 0, " +
            std::to_string(hour + 3600) + ", " + std::to_string(hour + 7199) +
            ", 9, 9, 0, 0, '', 3, 0);"));
    server.onNumStatTimerProc(next);
    ASSERT_EQ(subscribers[0].docs.size(), 1u);
    const Json::Value& report = subscribers[0].docs[0];
    EXPECT_EQ(report["AreaID"].asUInt(), 3u);
    EXPECT_EQ(report["EnteredSubtotal"].asUInt(), 4u);
    EXPECT_EQ(report["PassedSubtotal"].asUInt(), 2u);
    EXPECT_EQ(report["Cycle"].asUInt(), 60u);
    char end[32] = {0};
    Zorvan::Infra::CTime::fromCalendarSeconds(hour + 3600).format(end, "yyyy-MM-dd HH:mm:ss");
    EXPECT_EQ(report["StartTime"].asString(), end);
    // The cycle moved on: an update within the next hour sends nothing; the first update after
    // that hour, a minute late, still sends it.
    server.onNumStatTimerProc(Zorvan::Infra::CTime::fromCalendarSeconds(hour + 3665));
    EXPECT_EQ(subscribers[0].docs.size(), 1u);
    server.sendStatisticsInfo(Zorvan::Infra::CTime::fromCalendarSeconds(hour + 7199));
    EXPECT_EQ(subscribers[0].docs.size(), 1u);  // a second before the cycle's end
    server.onNumStatTimerProc(Zorvan::Infra::CTime::fromCalendarSeconds(hour + 7260));
    ASSERT_EQ(subscribers[0].docs.size(), 2u);
    Zorvan::Infra::CTime::fromCalendarSeconds(hour + 7200).format(end, "yyyy-MM-dd HH:mm:ss");
    EXPECT_EQ(subscribers[0].docs[1]["StartTime"].asString(), end);
    EXPECT_TRUE(server.detachStatistics(proc(0)));
    EXPECT_EQ(server.statisticsSubscriptions(), 0u);
}

// With duplicate removal and the special-person filter a report carries the duplicates and the
// filtered counts of each side and takes both off the no-duplicate subtotals.
TEST_F(StatServerSchedule, reportsCarryTheDuplicatesAndFilteredOfEachSide) {
    platform(parse(R"({"NumberStatMult": [{"CameraType": 1, "SupportSpecialPersonFilter": true,
        "SupportScheduleReport": {"Enable": true, "SupportPeriod": [60]},
        "SupportedRules": [{"NumberStat": {"SupportDuplicateRemove": {"Enable": true}}}]}]})"));
    CVideoStatServer server(0, uniqueDirectory());
    Pushed pushed;
    const IVideoStatServer::SummaryProc proc(&Pushed::on, &pushed);
    ASSERT_TRUE(server.attachStatistics(
        parse(R"({"RuleType": "NumberStat", "Granularity": "Minute", "Cycle": 60})"), proc));
    ASSERT_TRUE(server.registerStatRule(0, 3, 0, Json::Value()));
    // entered 5, exited 4, entered/exited duplicates 4/3, entered/exited filtered 1/2; area 4
    // keeps something of each side.
    IVideoStatServer::InsideMan m = stattest::numberStatCount(0, 3, {5, 4, 0, 0, 4, 3, 1, 2});
    server.appendInsideManEx(m);
    ASSERT_TRUE(server.registerStatRule(0, 4, 0, Json::Value()));
    m = stattest::numberStatCount(0, 4, {9, 9, 0, 0, 4, 3, 1, 2});
    server.appendInsideManEx(m);
    AreaCountRecord r{};
    ASSERT_TRUE(server.areaRecord(0, 3, r));
    const uint64_t hour = Zorvan::Infra::CTime::calendarSeconds(r.periodStart);
    std::string log;
    {
        const LogLevelWhile debug(Zorvan::Infra::logLevelDebug);
        testing::internal::CaptureStdout();
        server.onNumStatTimerProc(Zorvan::Infra::CTime::fromCalendarSeconds(hour + 3605));
        log = testing::internal::GetCapturedStdout();
    }
    ASSERT_EQ(pushed.docs.size(), 2u);
    const Json::Value& report =
        pushed.docs[0]["AreaID"].asUInt() == 3 ? pushed.docs[0] : pushed.docs[1];
    const Json::Value& other =
        pushed.docs[0]["AreaID"].asUInt() == 3 ? pushed.docs[1] : pushed.docs[0];
    const struct {
        const char* key;
        unsigned value;
    } expected[] = {{"EnteredSubtotal", 5},       {"ExitedSubtotal", 4},
                    {"EnteredDupSubtotal", 4},    {"ExitedDupSubtotal", 3},
                    {"EnteredFilterSubtotal", 1}, {"ExitedFilterSubtotal", 2},
                    {"EnteredNoDupSubtotal", 0},  {"ExitedNoDupSubtotal", 0}};
    for (const auto& e : expected) EXPECT_EQ(report[e.key], Json::Value(e.value)) << e.key;
    EXPECT_EQ(other["AreaID"].asUInt(), 4u);
    EXPECT_EQ(other["EnteredNoDupSubtotal"].asUInt(), 4u);  // 9 less 4 and 1
    EXPECT_EQ(other["ExitedNoDupSubtotal"].asUInt(), 4u);   // 9 less 3 and 2
    // 4 exited less 3 + 2 drops; 5 entered less 4 + 1 is just 0.
    EXPECT_NE(log.find("drop data[ExitedNoDupSubtotal][0] num:4 dup:5"), std::string::npos) << log;
    EXPECT_EQ(log.find("drop data[EnteredNoDupSubtotal]"), std::string::npos) << log;
    EXPECT_TRUE(server.detachStatistics(proc));
}

TEST_F(StatServerSchedule, aDelayedStopWritesTheLastCountsOnePeriodLater) {
    const std::string dir = uniqueDirectory();
    CVideoStatServer server(0, dir);
    server.setTimerPeriod(1000);
    ASSERT_TRUE(server.registerStatRule(0, 3, 0, Json::Value()));
    IVideoStatServer::InsideMan m{};
    m.ruleType = "NumberStat";
    m.area = 3;
    m.values[0] = 4;
    server.appendInsideManEx(m);
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(server.isTimerRunning());
    ASSERT_TRUE(server.stop());
    EXPECT_FALSE(server.isTimerRunning());
    const std::string hour = kv::cameraPath(dir) + "/intelli.db";
    const std::string row = "SELECT PeopleIn FROM PeopleHourStat WHERE BeginTime>0 AND AreaID=3";
    EXPECT_EQ(stattest::scalar(hour, row), 0);  // not yet: one period later
    EXPECT_TRUE(server.isDelayPending());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The value the wait saw: a second read may meet the server's own write and find the file busy.
    long long written = -1;
    while ((written = stattest::scalar(hour, row)) != 4 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(written, 4);
    EXPECT_FALSE(server.isDelayPending());
}

TEST_F(StatServerSwitches, theNumberStatSceneIsNamedByTheScenesOrElseByTheRules) {
    const struct {
        const char* videoAnalyse;
        bool has;
    } cases[] = {
        {R"({"SupportedScene": ["Normal", "StereoNumber"]})", true},
        {R"({"SupportedScene": ["NumberStat"]})", true},
        {R"({"SupportedScene": ["Normal"], "SupportRules": ["NumberStat"]})",
         false},  // the scenes decide
        {R"({"SupportRules": ["CrossLine", "NumberStat"]})", true},
        {R"({"SupportRules": ["StereoNumber"]})", false},
        {R"({})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CVideoStatServer::hasNumberStatScene(parse(c.videoAnalyse)), c.has)
            << c.videoAnalyse;
}

// People counting is supported when a supported "VideoAnalyse" names its scene, or else when
// one supported element of "MultiVideoAnalyse" does; an unsupported one never counts.
namespace {
struct SupportCase {
    const char* name;
    const char* pd;
    bool supported;
};
class StatServerSupport : public StatServerSwitches,
                          public testing::WithParamInterface<SupportCase> {};
void PrintTo(const SupportCase& c, std::ostream* os) {
    *os << c.name;
}
}  // namespace

TEST_P(StatServerSupport, peopleCountingIsSupportedByASupportedAnalysis) {
    platform(parse(GetParam().pd));
    EXPECT_EQ(CVideoStatServer::isNumberStatSupported(), GetParam().supported);
}

const SupportCase supportCases[] = {
    {"single", R"({"VideoAnalyse": {"Support": true, "SupportedScene": ["NumberStat"]}})", true},
    {"singleUnsupported",
     R"({"VideoAnalyse": {"Support": false, "SupportedScene": ["NumberStat"]}})", false},
    {"singleUnsupportedOneOfManySupported",
     R"({"VideoAnalyse": {"Support": false, "SupportedScene": ["NumberStat"]},
        "MultiVideoAnalyse": {"VideoAnalyse": [{"Support": true, "SupportedScene": ["Normal"]},
            {"Support": true, "SupportRules": ["NumberStat"]}]}})",
     true},
    {"manyUnsupported",
     R"({"MultiVideoAnalyse": {"VideoAnalyse": [{"Support": false, "SupportedScene": ["NumberStat"]},
        {"Support": true, "SupportedScene": ["Normal"]}]}})",
     false},
};

INSTANTIATE_TEST_SUITE_P(Cases, StatServerSupport, testing::ValuesIn(supportCases),
                         [](const testing::TestParamInfo<SupportCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(StatServerSchedule, withoutAVideoAnalyseSectionPeopleCountingIsNotSupported) {
    CVideoStatServer::forgetPeopleCountingSwitches();  // this case's product definition answers
    EXPECT_FALSE(CVideoStatServer::isNumberStatSupported());
    EXPECT_TRUE(CVideoStatServer::isAreaCameraType());
    CVideoStatServer::forgetPeopleCountingSwitches();
}

// A queue stay becomes a row of its plan and area holding the area's inside count; an inside
// count below zero is taken as none, never as a count of four thousand million.
TEST_F(StatServerStore, queueStaysBecomeRowsOfTheirAreaAndANegativeInsideCountIsNone) {
    const std::string dir = uniqueDirectory();
    CVideoStatServer server(0, dir);
    Pushed pushed;
    const IVideoStatServer::SummaryProc proc(&Pushed::on, &pushed);
    ASSERT_TRUE(server.attach(proc));
    ASSERT_TRUE(server.registerStatRule(2, 6, 2, Json::Value()));
    IVideoStatServer::InsideMan queue{};
    queue.ruleType = "QueueDetection";
    queue.plan = 2;
    queue.area = 6;
    queue.values[1] = 7;
    const uint32_t hourStart = static_cast<uint32_t>(stattest::seconds("2024-03-01 10:00:00"));
    queue.values[2] = hourStart + 10;
    queue.values[3] = hourStart + 25;
    queue.values[4] = 4;  // not read for a queue: its row keeps the count now alone
    ASSERT_TRUE(server.appendInsideMan(queue));
    ASSERT_EQ(pushed.docs.size(), 1u);
    const Json::Value& live = pushed.docs.back()["VideoStatSummary"];
    EXPECT_EQ(live["RuleName"].asString(), "QueueDetection");
    EXPECT_EQ(live["PlanId"].asUInt(), 2u);
    EXPECT_FALSE(live.isMember("PtzPresetId"));
    EXPECT_EQ(live["InsideSubtotal"]["ManStayStat"].size(), 1u);
    server.flushDatabases();
    const std::string rows = db(dir, "queueNum.db");
    EXPECT_EQ(stattest::scalar(rows, "SELECT count(*) FROM QueueNum"), 1);
    EXPECT_EQ(stattest::scalar(rows, "SELECT PlanID FROM QueueNum"), 2);
    EXPECT_EQ(stattest::scalar(rows, "SELECT AreaID FROM QueueNum"), 6);
    EXPECT_EQ(stattest::scalar(rows, "SELECT InstantNum FROM QueueNum"), 7);
    EXPECT_EQ(stattest::scalar(rows, "SELECT StayTime FROM QueueNum"), 15);
    // A man-count stay keeps the inside count at its entry in the high half beside the count now.
    ASSERT_TRUE(server.registerStatRule(0, 5, 1, Json::Value()));
    IVideoStatServer::InsideMan stay{};
    stay.ruleType = "ManNumDetection";
    stay.area = 5;
    stay.values[1] = 3;
    stay.values[2] = hourStart + 100;
    stay.values[3] = hourStart + 142;
    stay.values[4] = 2;
    stay.values[5] = 9;
    ASSERT_TRUE(server.appendInsideMan(stay));
    server.flushDatabases();
    EXPECT_EQ(stattest::scalar(db(dir, "manStay.db"), "SELECT InstantNum FROM ManNum"),
              (2 << 16) | 3);

    // Each side's duplicates and filtered counts come off that side only.
    ASSERT_TRUE(server.registerStatRule(0, 3, 0, Json::Value()));
    IVideoStatServer::InsideMan m{};
    m.ruleType = "NumberStat";
    m.area = 3;
    const uint32_t values[8] = {10, 9, 0, 0, 1, 2, 3, 3};
    for (unsigned k = 0; k < 8; ++k) m.values[k] = values[k];
    server.appendInsideManEx(m);
    Json::Value area;
    ASSERT_TRUE(server.getSummary(parse(R"({"RuleName": "NumberStat", "AreaID": 3})"), area));
    const struct {
        const char* key;
        unsigned hour;
    } subtotals[] = {{"EnteredSubtotal", 10},     {"ExitedSubtotal", 9},
                     {"EnteredDupSubtotal", 1},   {"ExitedDupSubtotal", 2},
                     {"EnteredNoDupSubtotal", 6}, {"ExitedNoDupSubtotal", 4}};
    for (const auto& t : subtotals)
        EXPECT_EQ(area["VideoStatSummary"][t.key]["Hour"].asUInt(), t.hour) << t.key;

    const size_t pushes = pushed.docs.size();
    ASSERT_TRUE(server.updateInsideCount(0, 5));
    ASSERT_TRUE(server.updateInsideCount(0, -3));
    ASSERT_EQ(pushed.docs.size(), pushes + 2);
    const Json::Value& inside = pushed.docs.back()["VideoStatSummary"]["InsideSubtotal"];
    ASSERT_TRUE(inside.isMember("Total"));
    EXPECT_EQ(inside["Total"].asUInt(), 0u);
    EXPECT_TRUE(server.detach(proc));
}
