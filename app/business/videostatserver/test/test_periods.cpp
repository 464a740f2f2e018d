// The per-period rows of the video statistics server (storage modes 1 and 2): the five-minute or
// one-minute database beside the hour database, one row per area and period written by the
// periodic update, "Minute" searches over them, the scheduled reports that read them and the
// removal of their oldest rows first when the flash runs short.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/business/crowddistrimap/test/StatTestEnv.h"
#include "app/business/videostatserver/CVideoStatServer.h"
#include "platform/path/CameraPath.h"
#include "shared/base/ScopedLogLevel.h"
#include "shared/base/test/Capture.h"

using namespace Zorvan::Intelli;
using stattest::parse;
using Zorvan::Infra::CTime;

namespace {

class StatServerPeriods : public stattest::StatTest {
protected:
    void TearDown() override {
        CVideoStatServer::setSpaceProbe(nullptr);
        StatTest::TearDown();
    }
    // `blocked` names a database file that a folder of that name keeps from opening.
    void start(int storageMode, const char* blocked = nullptr) {
        platform(parse(R"({"NumberStatMult": [{"CameraType": 1,
            "SupportScheduleReport": {"Enable": true, "SupportPeriod": [5, 10]},
            "SupportedRules": [{"NumberStat": {"SupportPassed": true, "SupportStoragePeriod": )" +
                       std::to_string(storageMode) + "}}]}]})"));
        m_dir = uniqueDirectory();
        if (blocked != nullptr) std::filesystem::create_directories(db(blocked));
        m_server.reset(new CVideoStatServer(0, m_dir));
    }
    std::string db(const char* name) const { return kv::cameraPath(m_dir) + "/" + name; }
    void count(uint32_t area, uint32_t entered, uint32_t passed = 0) {
        IVideoStatServer::InsideMan m{};
        m.ruleType = "NumberStat";
        m.area = static_cast<uint8_t>(area);
        m.values[0] = entered;
        m.values[3] = passed;
        m_server->appendInsideManEx(m);
    }
    // The start of the area's current period, as its record holds it.
    uint64_t periodStart(uint32_t area) {
        AreaCountRecord r{};
        EXPECT_TRUE(m_server->periodRecord(0, area, r));
        return CTime::calendarSeconds(r.periodStart);
    }
    static std::string text(uint64_t seconds) {
        char buffer[32] = {0};
        CTime::fromCalendarSeconds(seconds).format(buffer, "yyyy-MM-dd HH:mm:ss");
        return buffer;
    }
    // A "Minute" search of [from, to) with periods of the given length: its items, or null when
    // it is refused.
    Json::Value minutes(uint64_t from, uint64_t to, int length, const char* areas = nullptr) {
        Json::Value condition(Json::objectValue);
        condition["StartTime"] = text(from);
        condition["EndTime"] = text(to);
        condition["Granularity"] = "Minute";
        condition["GranularityExt"] = length;
        if (areas != nullptr) condition["AreaID"] = parse(areas);
        uint32_t token = 0;
        int32_t total = 0;
        if (!m_server->startFind(condition, token, total)) return Json::Value();
        uint64_t found = 0;
        Json::Value items;
        EXPECT_TRUE(m_server->doFind(token, 0, 100, found, items));
        EXPECT_EQ(found, static_cast<uint64_t>(total));  // the count and the pages agree
        return items;
    }

    std::string m_dir;
    std::unique_ptr<CVideoStatServer> m_server;
};

struct Pushed {
    std::vector<Json::Value> docs;
    void on(const Json::Value& doc) { docs.push_back(doc); }
};

}  // namespace

TEST_F(StatServerPeriods, fiveMinuteRowsFollowTheirPeriodsAndAnswerMinuteSearches) {
    start(1);
    ASSERT_TRUE(m_server->databasesReady());
    ASSERT_TRUE(m_server->periodDatabaseReady());
    EXPECT_TRUE(std::filesystem::exists(db("intelli.db")));
    EXPECT_FALSE(std::filesystem::exists(db("intelli_1Min.db")));
    const std::string rows = db("intelli_5Min.db");
    ASSERT_TRUE(m_server->registerStatRule(0, 3, 0, Json::Value()));
    const uint64_t t0 = periodStart(3);
    EXPECT_EQ(t0 % 300, 0u);
    const std::string area = "SELECT count(*) FROM PeopleHourStat WHERE Channel=0 AND AreaID=3";
    EXPECT_EQ(stattest::scalar(rows, area),
              1);  // the current period's row, written at registration
    EXPECT_EQ(
        stattest::scalar(rows, "SELECT EndTime - BeginTime FROM PeopleHourStat WHERE AreaID=3"),
        299);

    // Counts of the period go to its row; the next period starts a row of its own.
    count(3, 4, 2);
    m_server->onNumStatTimerProc(CTime::fromCalendarSeconds(t0 + 10));
    EXPECT_EQ(stattest::scalar(rows, area + " AND BeginTime=" + std::to_string(t0) +
                                         " AND PeopleIn=4 AND PeoplePass=2"),
              1);
    m_server->onNumStatTimerProc(CTime::fromCalendarSeconds(t0 + 300));
    EXPECT_EQ(periodStart(3), t0 + 300);
    count(3, 1);
    m_server->onNumStatTimerProc(CTime::fromCalendarSeconds(t0 + 310));
    EXPECT_EQ(stattest::scalar(rows, area), 2);
    EXPECT_EQ(
        stattest::scalar(rows, "SELECT PeopleIn FROM PeopleHourStat WHERE AreaID=3 AND BeginTime=" +
                                   std::to_string(t0 + 300)),
        1);
    // The hour rows count the same people.
    AreaCountRecord hour{};
    ASSERT_TRUE(m_server->areaRecord(0, 3, hour));
    EXPECT_EQ(hour.counts[0][AreaCountRecord::total], 5u);

    // A search of three five-minute periods: one item each, empty ones too; by area the same.
    for (const char* areas : {static_cast<const char*>(nullptr), "[3]"}) {
        Json::Value items = minutes(t0 + 60, t0 + 780, 5, areas);  // aligned to [t0, t0 + 900)
        ASSERT_EQ(items.size(), 3u) << (areas ? areas : "");
        EXPECT_EQ(items[0]["StartTime"].asString(), text(t0));
        EXPECT_EQ(items[0]["EndTime"].asString(), text(t0 + 299));
        EXPECT_EQ(items[0]["EnteredSubtotal"].asUInt(), 4u);
        EXPECT_EQ(items[0]["PassedSubtotal"].asUInt(), 2u);
        EXPECT_EQ(items[1]["EnteredSubtotal"].asUInt(), 1u);
        EXPECT_EQ(items[2]["EnteredSubtotal"].asUInt(), 0u);
    }
    // One-minute periods need one-minute rows; other lengths are no minute periods at all.
    EXPECT_TRUE(minutes(t0, t0 + 600, 1).isNull());
    EXPECT_TRUE(minutes(t0, t0 + 600, 3).isNull());

    // A restart takes the current period's row up again.
    m_server.reset(new CVideoStatServer(0, m_dir));
    ASSERT_TRUE(m_server->registerStatRule(0, 3, 0, Json::Value()));
    AreaCountRecord again{};
    ASSERT_TRUE(m_server->periodRecord(0, 3, again));
    EXPECT_NE(again.periodRowId, 0u);
}

// A range ends before its end instant: an hour search from 10:00:00 to 12:00:00 counts the two
// hours its pages give. Setting the end's minutes and seconds to 59 without that would count three
// (the 12 o'clock hour too) while two pages come.
TEST_F(StatServerPeriods, anHourSearchEndingOnTheHourCountsThePagesItGives) {
    start(1);
    Json::Value condition(Json::objectValue);
    condition["StartTime"] = "2024-03-01 10:00:00";
    condition["EndTime"] = "2024-03-01 12:00:00";
    condition["Granularity"] = "Hour";
    uint32_t token = 0;
    int32_t total = 0;
    ASSERT_TRUE(m_server->startFind(condition, token, total));
    EXPECT_EQ(total, 2);
    uint64_t found = 0;
    Json::Value items;
    ASSERT_TRUE(m_server->doFind(token, 0, 100, found, items));
    EXPECT_EQ(found, 2u);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1]["EndTime"].asString(), "2024-03-01 11:59:59");
}

TEST_F(StatServerPeriods, oneMinuteRowsServeOneAndFiveMinuteSearches) {
    start(2);
    EXPECT_FALSE(std::filesystem::exists(db("intelli_5Min.db")));
    const std::string rows = db("intelli_1Min.db");
    ASSERT_TRUE(m_server->registerStatRule(0, 3, 0, Json::Value()));
    const uint64_t t0 = periodStart(3);
    EXPECT_EQ(t0 % 60, 0u);
    count(3, 2);
    m_server->onNumStatTimerProc(CTime::fromCalendarSeconds(t0 + 5));
    m_server->onNumStatTimerProc(CTime::fromCalendarSeconds(t0 + 60));
    count(3, 3);
    m_server->onNumStatTimerProc(CTime::fromCalendarSeconds(t0 + 65));
    m_server->onNumStatTimerProc(CTime::fromCalendarSeconds(t0 + 120));
    EXPECT_EQ(stattest::scalar(rows, "SELECT count(*) FROM PeopleHourStat WHERE AreaID=3"), 3);
    EXPECT_EQ(stattest::scalar(
                  rows, "SELECT EndTime - BeginTime FROM PeopleHourStat WHERE AreaID=3 LIMIT 1"),
              59);

    Json::Value items = minutes(t0, t0 + 120, 1);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]["EnteredSubtotal"].asUInt(), 2u);
    EXPECT_EQ(items[1]["EnteredSubtotal"].asUInt(), 3u);
    EXPECT_EQ(items[1]["EndTime"].asString(), text(t0 + 119));
    // A five-minute period sums its one-minute rows.
    const uint64_t block = t0 / 300 * 300;
    items = minutes(block, block + 300, 5);
    ASSERT_GE(items.size(), 1u);
    uint64_t entered = 0;
    for (const Json::Value& item : items) entered += item["EnteredSubtotal"].asUInt();
    EXPECT_EQ(entered, t0 + 60 < block + 300 ? 5u : 2u);
}

TEST_F(StatServerPeriods, scheduledReportsSumThePeriodRowsOfEachClosedCycle) {
    start(1);
    Pushed subscriber;
    ASSERT_TRUE(m_server->attachStatistics(
        parse(R"({"RuleType": "NumberStat", "Granularity": "Minute", "Cycle": 5})"),
        IVideoStatServer::SummaryProc(&Pushed::on, &subscriber)));
    ASSERT_TRUE(m_server->registerStatRule(0, 3, 0, Json::Value()));
    const uint64_t t0 = periodStart(3);
    count(3, 6);
    m_server->onNumStatTimerProc(CTime::fromCalendarSeconds(t0 + 10));
    EXPECT_TRUE(subscriber.docs.empty());
    // The period closes: the cycle that held it is reported from its rows.
    m_server->onNumStatTimerProc(CTime::fromCalendarSeconds(t0 + 305));
    ASSERT_EQ(subscriber.docs.size(), 1u);
    EXPECT_EQ(subscriber.docs[0]["AreaID"].asUInt(), 3u);
    EXPECT_EQ(subscriber.docs[0]["EnteredSubtotal"].asUInt(), 6u);
    EXPECT_EQ(subscriber.docs[0]["Granularity"].asString(), "Minute");
    EXPECT_TRUE(
        m_server->detachStatistics(IVideoStatServer::SummaryProc(&Pushed::on, &subscriber)));
}

TEST_F(StatServerPeriods, aShortFlashRemovesTheOldestPeriodRowsBeforeAnyHourRow) {
    start(1);
    ASSERT_TRUE(m_server->registerStatRule(0, 3, 0, Json::Value()));
    const std::string fine = db("intelli_5Min.db"), hour = db("intelli.db");
    std::string sql = "BEGIN;";
    const long long day = stattest::seconds("2024-03-01 00:00:00");
    for (int i = 0; i < 30; ++i)
        sql +=
            "INSERT INTO PeopleHourStat (UTC, Channel, BeginTime, EndTime, PeopleIn, PeopleOut, "
            "RuleName, AreaID, "
            "PlanID) VALUES (0, 0, " +
            std::to_string(day + 300LL * i) + ", " + std::to_string(day + 300LL * i + 299) +
            ", 1, 0, '', 3, 0);";
    ASSERT_TRUE(stattest::execute(fine, sql + "COMMIT;"));
    const long long fineRows = stattest::scalar(fine, "SELECT count(*) FROM PeopleHourStat");
    const long long hourRows =
        stattest::scalar(hour, "SELECT count(*) FROM PeopleHourStat WHERE BeginTime>0");
    ASSERT_EQ(fineRows, 31);  // 30 old ones and the current period's
    CVideoStatServer::setSpaceProbe([](const std::string&, uint64_t& available, uint64_t& total) {
        available = 65536;
        total = 1 << 30;
        return true;
    });
    // Each removal compacts the databases it touched: the hour database first, then the
    // per-period one the rows came from.
    const kv::test::ScopedLogLevel shown(Zorvan::Infra::logLevelDebug);
    auto compactions = [](const std::string& log) {
        int n = 0;
        for (size_t at = log.find("sqlVacuum "); at != std::string::npos;
             at = log.find("sqlVacuum ", at + 1))
            ++n;
        return n;
    };
    std::string log = kv::test::captured([&] { EXPECT_TRUE(m_server->CheckFreeSpace(0)); });
    EXPECT_EQ(compactions(log), 2) << log;
    m_server->flushDatabases();
    EXPECT_EQ(stattest::scalar(fine, "SELECT count(*) FROM PeopleHourStat"), fineRows - 24);
    EXPECT_EQ(stattest::scalar(fine, "SELECT min(BeginTime) FROM PeopleHourStat"),
              day + 300LL * 24);
    EXPECT_EQ(stattest::scalar(hour, "SELECT count(*) FROM PeopleHourStat WHERE BeginTime>0"),
              hourRows);
    // Once the period rows are gone the hour rows give way.
    EXPECT_TRUE(m_server->CheckFreeSpace(0));
    m_server->flushDatabases();
    EXPECT_EQ(stattest::scalar(fine, "SELECT count(*) FROM PeopleHourStat"), 0);
    log = kv::test::captured([&] { EXPECT_TRUE(m_server->CheckFreeSpace(0)); });
    EXPECT_EQ(compactions(log), 1) << log;  // the hour database alone
    m_server->flushDatabases();
    EXPECT_LT(stattest::scalar(hour, "SELECT count(*) FROM PeopleHourStat WHERE BeginTime>0"),
              hourRows);
}

TEST_F(StatServerPeriods, minuteStaySearchesGroupTheStaysByTheirStart) {
    start(1);
    const long long t = stattest::seconds("2024-03-01 10:00:00");
    for (long long at : {t + 10, t + 70, t + 400})
        ASSERT_TRUE(m_server->appendInsideMan("ManNumDetection", 1, static_cast<uint32_t>(at),
                                              static_cast<uint32_t>(at + 30)));
    m_server->flushDatabases();
    Json::Value condition =
        parse(R"({"StartTime": "2024-03-01 10:00:00", "EndTime": "2024-03-01 10:15:00",
        "Granularity": "Minute", "RuleType": "ManNumDetection"})");
    uint32_t token = 0;
    int32_t total = 0;
    ASSERT_TRUE(m_server->startFind(condition, token, total));
    ASSERT_EQ(total, 3);
    uint64_t found = 0;
    Json::Value items;
    ASSERT_TRUE(m_server->doFind(token, 0, 10, found, items));
    ASSERT_EQ(found, 3u);
    const unsigned stays[3] = {2, 1, 0};
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i]["InsideSubtotal"].asUInt(), stays[i]) << i;
        EXPECT_EQ(items[i]["StartTime"].asString(), text(static_cast<uint64_t>(t) + 300 * i)) << i;
    }
    EXPECT_EQ(items[0]["AverageStayTime"].asUInt(), 30u);
}

// Without the per-period database of its storage mode the server answers no page of any search,
// an hour search included.
TEST_F(StatServerPeriods, withoutItsPeriodDatabaseNoSearchIsAnswered) {
    start(1, "intelli_5Min.db");
    ASSERT_TRUE(m_server->databasesReady());
    ASSERT_FALSE(m_server->periodDatabaseReady());
    uint32_t token = 0;
    int32_t total = 0;
    ASSERT_TRUE(m_server->startFind(parse(R"({"StartTime": "2024-03-01 10:00:00",
        "EndTime": "2024-03-01 12:00:00", "Granularity": "Hour"})"),
                                    token, total));
    ASSERT_EQ(total, 2);
    uint64_t found = 7;
    Json::Value items;
    EXPECT_FALSE(m_server->doFind(token, 0, 2, found, items));
    EXPECT_EQ(found, 0u);
    EXPECT_EQ(items.size(), 0u) << items;
}

// Queue stays have no minute periods: a "Minute" queue search opens but gives no items, while the
// same stay shows in its hour.
TEST_F(StatServerPeriods, queueSearchesHaveNoMinutePeriods) {
    start(1);
    ASSERT_TRUE(m_server->registerStatRule(0, 6, 2, Json::Value()));
    const uint32_t t = static_cast<uint32_t>(stattest::seconds("2024-03-01 10:00:00"));
    IVideoStatServer::InsideMan queue{};
    queue.ruleType = "QueueDetection";
    queue.area = 6;
    queue.values[1] = 1;
    queue.values[2] = t + 10;
    queue.values[3] = t + 40;
    ASSERT_TRUE(m_server->appendInsideMan(queue));
    m_server->flushDatabases();
    for (const char* granularity : {"Minute", "Hour"}) {
        SCOPED_TRACE(granularity);
        Json::Value condition = parse(R"({"StartTime": "2024-03-01 10:00:00",
            "EndTime": "2024-03-01 10:15:00", "RuleType": "QueueDetection"})");
        condition["Granularity"] = granularity;
        uint32_t token = 0;
        int32_t total = 0;
        ASSERT_TRUE(m_server->startFind(condition, token, total));
        uint64_t found = 7;
        Json::Value items;
        ASSERT_TRUE(m_server->doFind(token, 0, 10, found, items));
        if (std::string(granularity) == "Minute") {
            EXPECT_EQ(found, 0u);
            EXPECT_EQ(items.size(), 0u) << items;
        } else {
            ASSERT_EQ(found, 1u);
            EXPECT_EQ(items[0]["InsideSubtotal"].asUInt(), 1u) << items;
        }
    }
}

// At registration a per-period record takes up the counts of its period's stored row, so a
// restart goes on counting from what the row holds. The restart may fall into the next period:
// both rows hold the same counts.
TEST_F(StatServerPeriods, aRestartTakesUpTheCountsOfItsPeriodRow) {
    const struct {
        int mode;
        const char* file;
        uint64_t length;
        unsigned period;
    } modes[] = {{1, "intelli_5Min.db", 300, 1}, {2, "intelli_1Min.db", 60, 0}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.file);
        start(m.mode);
        const std::string rows = db(m.file);
        ASSERT_TRUE(m_server->registerStatRule(0, 3, 0, Json::Value()));
        const uint64_t t0 = periodStart(3);
        m_server.reset();
        const std::string next = std::to_string(t0 + m.length);
        ASSERT_TRUE(stattest::execute(
            rows,
            "INSERT INTO PeopleHourStat (UTC, Channel, BeginTime, EndTime, PeopleIn, "
            "PeopleInTotal, PeopleOut, PeopleOutTotal, RuleName, AreaID, PlanID, PeoplePass, "
            "PeoplePassTotal) VALUES (0, 0, " +
                next + ", " + next + " + " + std::to_string(m.length - 1) +
                ", 0, 0, 0, 0, '', 3, 0, 0, 0)"));
        ASSERT_TRUE(stattest::execute(rows,
                                      "UPDATE PeopleHourStat SET PeopleIn=6, PeopleOut=2, "
                                      "PeoplePass=3 WHERE AreaID=3"));
        m_server.reset(new CVideoStatServer(0, m_dir));
        ASSERT_TRUE(m_server->registerStatRule(0, 3, 0, Json::Value()));
        AreaCountRecord again{};
        ASSERT_TRUE(m_server->periodRecord(0, 3, again));
        const uint64_t p = CTime::calendarSeconds(again.periodStart);
        ASSERT_TRUE(p == t0 || p == t0 + m.length) << text(p);
        EXPECT_EQ(stattest::scalar(rows,
                                   "SELECT Id FROM PeopleHourStat WHERE AreaID=3 AND "
                                   "BeginTime=" +
                                       std::to_string(p)),
                  again.periodRowId);
        EXPECT_EQ(6u, again.counts[0][m.period]);
        EXPECT_EQ(2u, again.counts[1][m.period]);
        EXPECT_EQ(3u, again.counts[3][m.period]);
        EXPECT_EQ(6u, again.lastPeriodValues[0]);
        // The next counts add to the stored ones.
        count(3, 1, 1);
        m_server->onNumStatTimerProc(CTime::fromCalendarSeconds(p + 10));
        EXPECT_EQ(stattest::scalar(rows,
                                   "SELECT count(*) FROM PeopleHourStat WHERE AreaID=3 AND "
                                   "PeopleIn=7 AND PeopleOut=2 AND PeoplePass=4 AND "
                                   "BeginTime=" +
                                       std::to_string(p)),
                  1);
        m_server.reset();
    }
}
