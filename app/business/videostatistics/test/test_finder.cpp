// The statistics finder over crowd and vehicle tables of its own, rows put in with sqlite3, and
// the request service "videoStatisticsService" over the stand-in relay's socket.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/business/crowddistrimap/CrowdDistriDBOpt.h"
#include "app/business/crowddistrimap/test/StatTestEnv.h"
#include "app/business/vehiclesDistri/VehiclesDistriDBOpt.h"
#include "app/business/vehiclesDistri/VehiclesDistriManager.h"
#include "app/business/videostatistics/CVideoStatisticsService.h"
#include "app/main/BusinessLoading.h"
#include "app/main/ExternalFunctionList.h"
#include "platform/path/CameraPath.h"
#include "shared/base/ScopedLogLevel.h"

using namespace Zorvan::Intelli;
using stattest::execute;
using stattest::parse;
using stattest::seconds;

namespace {

// Each case gets a directory and two tables of its own, and a finder of channel 0 made directly
// rather than through instance(). Tokens and stored searches therefore start afresh per case,
// which the cases that expect fixed token numbers rely on.
class Finder : public stattest::StatTest {
protected:
    void SetUp() override {
        StatTest::SetUp();
        platform(Json::Value(Json::objectValue));
        m_dir = uniqueDirectory();
        m_crowd.reset(new CCrowdDistriDBOpt(m_dir));
        m_vehicles.reset(new CVehiclesDistriDBOpt(m_dir));
        // The finder is made last because it takes plain pointers to both table objects and owns
        // neither.
        m_finder.reset(new CVideoStatisticsService(0, m_crowd.get(), m_vehicles.get()));
    }
    // Release runs in the reverse order of SetUp: the finder goes first, so that it never outlives
    // the tables it points to.
    void TearDown() override {
        m_finder.reset();
        m_vehicles.reset();
        m_crowd.reset();
        StatTest::TearDown();
    }
    // Path of a database file in the case's directory. The cases write rows through it with plain
    // SQL, beside the table objects, so that the finder is tested on known content.
    std::string db(const char* name) const { return kv::cameraPath(m_dir) + "/" + name; }
    // A day of five-minute crowd rows of (channel, name) from 2026-05-22 00:00:00.
    void crowdDay(const char* file, int channel, const std::string& name, int rows,
                  int step = 300) {
        // The rows go in as one transaction, so a case has the whole set or fails. The name is
        // pasted into the SQL text as it stands, so a caller doubles its quotes: "A''B" is stored
        // as A'B.
        std::string sql = "BEGIN;";
        const long long day = seconds("2026-05-22 00:00:00");
        // PeopleNum is the row's index, which lets a page be recognised by its first value. With
        // the default step, row 64 lies at 64 x 300 = 19200 seconds, that is 05:20:00, and holds
        // 64 people.
        for (int i = 0; i < rows; ++i)
            sql +=
                "INSERT INTO CrowdDistriMin (UTC, Channel, PresetId, RuleId, PeopleNum, "
                "RegionName, Save) VALUES (" +
                std::to_string(day + static_cast<long long>(i) * step) + "," +
                std::to_string(channel) + ",0,0," + std::to_string(i) + ",'" + name + "',0);";
        // A failed assertion here leaves this helper, not the calling case, which then goes on and
        // fails on its counts.
        ASSERT_TRUE(execute(db(file), sql + "COMMIT;"));
    }
    // Builds a search condition of one whole day unless other times are given. The times are
    // texts, and cases replace single members afterwards to make them unacceptable.
    static Json::Value condition(const char* classType, const char* granularity,
                                 const Json::Value& names,
                                 const char* start = "2026-05-22 00:00:00",
                                 const char* end = "2026-05-23 00:00:00") {
        Json::Value c(Json::objectValue);
        c["StartTime"] = start;
        c["EndTime"] = end;
        // The same channel as m_finder, so that the rows of channel 0 are the ones counted.
        c["Channel"] = 0;
        c["ClassType"] = classType;
        c["Granularity"] = granularity;
        // Vehicle searches name their rules, the others their areas. A class type such as
        // "Parking" also gets "AreaNameList" here.
        c[std::string(classType) == "VehiclesDistri" ? "RuleNameList" : "AreaNameList"] = names;
        return c;
    }
    Json::Value page(int token, unsigned begin, int count) {
        Json::Value p(Json::objectValue);
        p["Token"] = token;
        p["BeginNumber"] = begin;
        p["Count"] = count;
        Json::Value reply;
        // A refused page comes back as a null value, which keeps it apart from an accepted page
        // that holds no rows and has "Found" 0.
        if (!m_finder->doFind(p, reply)) return Json::Value();
        return reply;
    }

    std::string m_dir;
    std::unique_ptr<CCrowdDistriDBOpt> m_crowd;
    std::unique_ptr<CVehiclesDistriDBOpt> m_vehicles;
    std::unique_ptr<CVideoStatisticsService> m_finder;
};

}  // namespace

// A day has 24 x 12 = 288 rows of five minutes. They come as four full pages of 64 and a last one
// of 32, since 4 x 64 + 32 = 288.
TEST_F(Finder, aDayOfCrowdRowsComesInPagesOfAtMost64) {
    crowdDay("CrowdDistri5M.db", 0, "Door", 288);
    // Rows of another channel and of another name lie in the same table at the same times. The
    // total of 288 shows that both are left out.
    crowdDay("CrowdDistri5M.db", 1, "Door", 10);
    crowdDay("CrowdDistri5M.db", 0, "Hall", 10);
    Json::Value reply;
    ASSERT_TRUE(
        m_finder->startFind(condition("CrowdDistriMap", "Day", parse(R"(["Door"])")), reply));
    EXPECT_EQ(reply["TotalCount"].asInt64(), 288);
    const int token = reply["Token"].asInt();
    // The pages begin at 0, 64, 128 and 192. As PeopleNum is the row's index, the first row of a
    // page must carry the page's own begin.
    for (unsigned begin = 0; begin < 256; begin += 64) {
        const Json::Value got = page(token, begin, 64);
        ASSERT_EQ(got["Found"].asInt(), 64) << begin;
        const Json::Value& first = got["Info"]["CrowdDistriMap"]["CrowdDistriMap"]["DataList"][0];
        EXPECT_EQ(first["PeopleNum"].asInt(), static_cast<int>(begin));
        EXPECT_EQ(first["AreaName"].asString(), "Door");
    }
    // 288 - 256 leaves 32 rows. The last one, at position 31, is row 287 of the day: 287 x 300 =
    // 86100 seconds, which is 23:55:00.
    const Json::Value last = page(token, 256, 64);
    ASSERT_EQ(last["Found"].asInt(), 32);
    EXPECT_EQ(
        last["Info"]["CrowdDistriMap"]["CrowdDistriMap"]["DataList"][31]["LocalTime"].asString(),
        "2026-05-22 23:55:00");
    // The total stays as counted at the start: rows that came since are not read past it.
    crowdDay("CrowdDistri5M.db", 0, "Door", 20);
    // The table now holds 308 matching rows, yet the page from 280 ends at the stored total: 288 -
    // 280 = 8.
    EXPECT_EQ(page(token, 280, 64)["Found"].asInt(), 8);
    EXPECT_EQ(page(token, 287, 1)["Found"].asInt(), 1) << "a page of one row";
    // Counts outside 1-64 and a start past the total are refused.
    EXPECT_TRUE(page(token, 0, 65).isNull());
    // A count of 0 is refused outright and does not give an empty page.
    EXPECT_TRUE(page(token, 0, 0).isNull());
    // Positions start at 0, so 287 is the last one and 288 is already past the end.
    EXPECT_TRUE(page(token, 288, 1).isNull());
    Json::Value stop(Json::objectValue);
    stop["Token"] = token;
    EXPECT_TRUE(m_finder->stopFind(stop));
    // The first stop removed the token, so a second stop finds nothing, and neither does a page
    // asked for with it.
    EXPECT_FALSE(m_finder->stopFind(stop));
    EXPECT_TRUE(page(token, 0, 1).isNull());
}

// The accepted conditions are told from the refused ones by the result of startFind. An unknown
// class type or granularity and an empty name list are accepted with a total of 0, while
// unreadable times and names that are not texts are refused.
TEST_F(Finder, conditionsAreCheckedAndNamesMatchLiterally) {
    // Thirty hourly rows run from 2026-05-22 00:00 to 2026-05-23 05:00, inside the week and the
    // month searched below. They go into the one-hour file because "Week" and "Month" are read
    // from there.
    crowdDay("CrowdDistri1H.db", 0, "A''B", 30, 3600);
    // The second name is the beginning of the first, so a total of 30 instead of 60 shows that
    // names are compared whole.
    crowdDay("CrowdDistri1H.db", 0, "A", 30, 3600);
    // The total has a meaning only where ok is true; refused cases carry a 0 that is not compared.
    struct {
        const char* what;
        Json::Value condition;
        bool ok;
        long long total;
    } cases[] = {
        {"hour rows of a week",
         condition("CrowdDistriMap", "Week", parse(R"(["A'B"])"), "2026-05-22 00:00:00",
                   "2026-05-29 00:00:00"),
         true, 30},
        {"hour rows of a month",
         condition("CrowdDistriMap", "Month", parse(R"(["A"])"), "2026-05-22 00:00:00",
                   "2026-06-22 00:00:00"),
         true, 30},
        {"a name that reads as SQL",
         condition("CrowdDistriMap", "Month", parse(R"(["x' OR '1'='1"])"), "2026-05-22 00:00:00",
                   "2026-05-29 00:00:00"),
         true, 0},
        {"end excluded",
         condition("CrowdDistriMap", "Week", parse(R"(["A"])"), "2026-05-22 00:00:00",
                   "2026-05-22 05:00:00"),
         true, 5},
        {"empty name list", condition("CrowdDistriMap", "Week", Json::Value(Json::arrayValue)),
         true, 0},
        {"other granularity", condition("CrowdDistriMap", "Year", parse(R"(["A"])")), true, 0},
        {"other class type", condition("Parking", "Day", parse(R"(["A"])")), true, 0},
        {"start equal to end",
         condition("CrowdDistriMap", "Day", parse(R"(["A"])"), "2026-05-22 00:00:00",
                   "2026-05-22 00:00:00"),
         false, 0},
        {"month 13", condition("CrowdDistriMap", "Day", parse(R"(["A"])"), "2026-13-22 00:00:00"),
         false, 0},
        {"no time", condition("CrowdDistriMap", "Day", parse(R"(["A"])"), "yesterday"), false, 0},
        {"a day the month does not have",
         condition("CrowdDistriMap", "Day", parse(R"(["A"])"), "2026-02-30 00:00:00"), false, 0},
        {"more after the time",
         condition("CrowdDistriMap", "Day", parse(R"(["A"])"), "2026-05-22 00:00:00 or later"),
         false, 0},
        {"a name that is no text", condition("CrowdDistriMap", "Day", parse(R"([5])")), false, 0},
        {"a name list that is no list", condition("CrowdDistriMap", "Day", parse(R"("A")")), false,
         0},
    };
    // A number, an object and a list in place of the time text. The number has the digits of a
    // date and must be refused all the same.
    for (const char* notText : {"20260522", "{}", "[\"2026-05-22 00:00:00\"]"}) {
        Json::Value c = condition("CrowdDistriMap", "Day", parse(R"(["A"])"));
        c["StartTime"] = parse(notText);
        Json::Value reply;
        EXPECT_FALSE(m_finder->startFind(c, reply)) << "a time that is no text: " << notText;
    }
    for (auto& c : cases) {
        Json::Value reply;
        EXPECT_EQ(m_finder->startFind(c.condition, reply), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(reply["TotalCount"].asInt64(), c.total) << c.what;
        }
    }
    // A channel the tables do not hold counts nothing; a channel that is no number is refused.
    Json::Value channel = condition("CrowdDistriMap", "Week", parse(R"(["A"])"));
    channel["Channel"] = 16;
    Json::Value reply;
    ASSERT_TRUE(m_finder->startFind(channel, reply));
    EXPECT_EQ(reply["TotalCount"].asInt64(), 0);
    // The text "0" reads as a number but is not one, so it is refused, unlike the number 16 above.
    channel["Channel"] = "0";
    EXPECT_FALSE(m_finder->startFind(channel, reply));
    // The interface's reserved operations answer 0; those past stopFind's neighbour say so.
    Zorvan::Infra::setLastError(0);
    EXPECT_EQ(m_finder->reservedOperation12(), 0);
    EXPECT_EQ(Zorvan::Infra::getLastError(), 0);
    EXPECT_EQ(m_finder->reservedOperation37(), 0);
    EXPECT_EQ(Zorvan::Infra::getLastError(), 0x10030010);
    // A search of nothing has a token but no page.
    ASSERT_TRUE(m_finder->startFind(condition("Parking", "Day", parse(R"(["A"])")), reply));
    // With a total of 0 even BeginNumber 0 is not below the total, so the smallest possible page
    // is refused.
    Json::Value nothing(Json::objectValue);
    nothing["Token"] = reply["Token"];
    nothing["BeginNumber"] = 0;
    nothing["Count"] = 1;
    Json::Value none;
    EXPECT_FALSE(m_finder->doFind(nothing, none));
}

TEST_F(Finder, vehicleRowsGoToTheirRuleTypes) {
    const long long day = seconds("2026-05-22 00:00:00");
    std::string sql = "BEGIN;";
    // Rows 0 to 3 belong to Lane'1 and rows 4 and 5 to Lane. The rule types run 0, 1, 2, 0, 1, 2,
    // so Lane'1 has two rows of type 0, one of type 1 and one of type 2.
    for (int i = 0; i < 6; ++i)
        sql +=
            "INSERT INTO VehiclesDistriInfo (UTC, Channel, PresetId, RuleName, VehiclesNum, "
            "RuleId, RuleType, Save) "
            "VALUES (" +
            std::to_string(day + 300 * i) + ",0,0,'" + (i < 4 ? "Lane''1" : "Lane") + "'," +
            std::to_string(i) + ",1," + std::to_string(i % 3) + ",0);";
    ASSERT_TRUE(execute(db("VehiclesDistri5M.db"), sql + "COMMIT;"));
    Json::Value reply;
    ASSERT_TRUE(
        m_finder->startFind(condition("VehiclesDistri", "Day", parse(R"(["Lane'1"])")), reply));
    ASSERT_EQ(reply["TotalCount"].asInt64(), 4);
    const Json::Value got = page(reply["Token"].asInt(), 0, 64);
    // "Found" counts all four rows of the name, including the two of type 0, which are in neither
    // of the lists checked below.
    EXPECT_EQ(got["Found"].asInt(), 4);
    const Json::Value& info = got["Info"]["VehiclesDistri"];
    EXPECT_EQ(info["CongestionDetection"]["DataNum"].asUInt(), 1u);
    EXPECT_EQ(info["VehicleLimitDetection"]["DataNum"].asUInt(), 1u);
    // The row of type 2 is row 2, and its VehiclesNum is its index.
    EXPECT_EQ(info["VehicleLimitDetection"]["DataList"][0]["VehiclesNum"].asInt(), 2);
    EXPECT_EQ(info["CongestionDetection"]["DataList"][0]["RuleName"].asString(), "Lane'1");
    // "Week" and "Month" count and read the one-hour table.
    ASSERT_TRUE(execute(db("VehiclesDistri1H.db"),
                        "INSERT INTO VehiclesDistriInfo (UTC, Channel, PresetId, RuleName, "
                        "VehiclesNum, RuleId, RuleType, Save) VALUES (" +
                            std::to_string(day + 3600) + ",0,0,'Lane''1',77,1,2,0);"));
    // The value 77 tells the one-hour row from the five-minute rows, whose VehiclesNum runs from 0
    // to 5.
    for (const char* granularity : {"Week", "Month"}) {
        Json::Value hour;
        ASSERT_TRUE(m_finder->startFind(
            condition("VehiclesDistri", granularity, parse(R"(["Lane'1"])")), hour));
        EXPECT_EQ(hour["TotalCount"].asInt64(), 1) << granularity;
        const Json::Value rows = page(hour["Token"].asInt(), 0, 64);
        EXPECT_EQ(
            rows["Info"]["VehiclesDistri"]["VehicleLimitDetection"]["DataList"][0]["VehiclesNum"]
                .asInt(),
            77)
            << granularity;
    }
    // A page reads the table as it is: rows removed since the start leave a page without rows.
    ASSERT_TRUE(execute(db("VehiclesDistri5M.db"), "DELETE FROM VehiclesDistriInfo;"));
    // The token is still open, so the page is accepted. It must not be null, which would mean a
    // refusal.
    const Json::Value none = page(reply["Token"].asInt(), 0, 64);
    ASSERT_FALSE(none.isNull());
    EXPECT_EQ(none["Found"].asInt(), 0);
}

// The tokens run from 0 to 129. Finding 0, 1 and 2 gone and 3 still open means that 127 searches
// are kept (3 to 129), so the 128th start removes token 0.
TEST_F(Finder, the128thSearchPushesOutTheOldest) {
    Json::Value reply;
    // "Year" counts nothing but still takes a token and a place in the list, so no rows are needed
    // here.
    for (int i = 0; i < 130; ++i)
        ASSERT_TRUE(
            m_finder->startFind(condition("CrowdDistriMap", "Year", parse(R"(["A"])")), reply));
    EXPECT_EQ(reply["Token"].asInt(), 129);
    Json::Value stop(Json::objectValue);
    for (int token : {0, 1, 2}) {
        stop["Token"] = token;
        EXPECT_FALSE(m_finder->stopFind(stop)) << token;
    }
    stop["Token"] = 3;
    EXPECT_TRUE(m_finder->stopFind(stop));
}

TEST_F(Finder, parkingSubscriptionsComeAndGo) {
    struct Got {
        // Nothing is delivered in this case; the handler exists so that there is something to
        // attach and detach.
        void on(const Json::Value&) {}
    } got;
    const IVideoStatisticsService::SummaryProc proc(&Got::on, &got);
    Json::Value cond(Json::objectValue);
    // A condition without "Type" is refused, as is the unknown type 9 below, on attach and on
    // detach alike.
    EXPECT_FALSE(m_finder->attach(cond, proc));
    EXPECT_FALSE(m_finder->detach(cond, proc));
    cond["Type"] = 9;
    EXPECT_FALSE(m_finder->attach(cond, proc));
    EXPECT_FALSE(m_finder->detach(cond, proc));
    // For types 3 and 5 a second detach fails, which shows that the first one really removed the
    // subscription.
    for (int type : {3, 5}) {
        cond["Type"] = type;
        EXPECT_TRUE(m_finder->attach(cond, proc)) << type;
        EXPECT_TRUE(m_finder->detach(cond, proc)) << type;
        EXPECT_FALSE(m_finder->detach(cond, proc)) << type;
    }
    // Vehicle summaries (2) go to the vehicle distribution manager, which holds them per channel.
    cond["Type"] = 2;
    EXPECT_TRUE(m_finder->attach(cond, proc));
    // Taking the handler away at the manager itself proves that the attach arrived there under
    // channel 0. The finder's own detach then has nothing left to remove.
    EXPECT_TRUE(CVehiclesDistriManager::instance()->detachSummaryProc(0, proc));
    EXPECT_FALSE(m_finder->detach(cond, proc));
    EXPECT_TRUE(m_finder->attach(cond, proc));
    EXPECT_TRUE(m_finder->detach(cond, proc));
    // The other way round: after the finder's detach the manager no longer knows the handler.
    EXPECT_FALSE(CVehiclesDistriManager::instance()->detachSummaryProc(0, proc));
}

// The process's finders share one request service: each request reaches the finder of its
// channel, and a channel without finder is refused.
TEST_F(Finder, requestsReachTheFinderOfTheirChannel) {
    // Registration comes before the first request, since the requests below go through the service
    // and not to the finders directly.
    registerVideoStatisticsServiceFactory();
    // The variables named zero and one hold the finders of channels 2 and 3. These finders are
    // shared by the process, which is why tokens are compared with a first one and not with fixed
    // numbers.
    CVideoStatisticsService* zero = CVideoStatisticsService::instance(2);
    CVideoStatisticsService* one = CVideoStatisticsService::instance(3);
    ASSERT_TRUE(zero != nullptr && one != nullptr && zero != one);
    EXPECT_EQ(CVideoStatisticsService::instance(32), nullptr);
    Json::Value params(Json::objectValue);
    params["Condition"] = condition("Parking", "Day", parse(R"(["A"])"));
    const Json::Value first = request("videoStatisticsService", "startFind", params, 2);
    ASSERT_TRUE(first["result"].asBool()) << first;
    const int t0 = first["reply"]["Token"].asInt();
    // Two more searches on channel 2 take t0 + 1 and t0 + 2, so its next token is t0 + 3, while
    // channel 3 moves on by one only.
    for (int i = 0; i < 2; ++i) request("videoStatisticsService", "startFind", params, 2);
    const Json::Value onOne = request("videoStatisticsService", "startFind", params, 3);
    ASSERT_TRUE(onOne["result"].asBool()) << onOne;
    const int t1 = onOne["reply"]["Token"].asInt();
    // Each finder counts its own tokens.
    EXPECT_EQ(request("videoStatisticsService", "startFind", params, 2)["reply"]["Token"].asInt(),
              t0 + 3);
    EXPECT_EQ(request("videoStatisticsService", "startFind", params, 3)["reply"]["Token"].asInt(),
              t1 + 1);
    Json::Value stop(Json::objectValue);
    stop["Token"] = t1 + 1;
    EXPECT_TRUE(request("videoStatisticsService", "stopFind", stop, 3)["result"].asBool());
    EXPECT_FALSE(request("videoStatisticsService", "stopFind", stop, 3)["result"].asBool());
    // No case here makes a finder of channel 7, and a request does not make one either, so it is
    // refused.
    EXPECT_FALSE(request("videoStatisticsService", "startFind", params, 7)["result"].asBool());
    // The reason of the refusal is the warning it logs: warnings are shown from here on.
    const kv::test::ScopedLogLevel shown(Zorvan::Infra::logLevelWarn);
    const Json::Value listed =
        request("videoStatisticsService", "listMethod", Json::Value(Json::objectValue), 2);
    EXPECT_FALSE(listed["result"].asBool());
    EXPECT_EQ(listed["reason"].asString(),
              "videoStatisticsService does not serve \"listMethod\" (it serves startFind, doFind, "
              "stopFind)")
        << listed;
}

// The program's loading makes one finder per "CrowdDistriMapMult" entry, each of its own channel.
TEST_F(Finder, loadingMakesAFinderPerCrowdEntry) {
    // No other case makes the finders of channels 0 and 1.
    initVideoStatisticsServiceComponentLibrary();
    // The two entries are empty objects: their position alone gives the channels 0 and 1.
    createProductServices(parse(R"({"CrowdDistriMapMult": [{}, {}]})"), false);
    ASSERT_NE(CVideoStatisticsService::find(0), nullptr);
    ASSERT_NE(CVideoStatisticsService::find(1), nullptr);
    EXPECT_EQ(CVideoStatisticsService::find(0)->channel(), 0);
    EXPECT_EQ(CVideoStatisticsService::find(1)->channel(), 1);
    // Channel 5 has no entry, and find() makes nothing, so the answer stays null.
    EXPECT_EQ(CVideoStatisticsService::find(2 + 3), nullptr);
}
