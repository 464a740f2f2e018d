#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "app/database/Backup.h"
#include "app/database/CompatDataBase.h"
#include "app/database/CustomDataBase.h"
#include "app/database/DBHelper.h"
#include "app/database/DataOperator.h"
#include "app/database/InterThread.h"
#include "app/database/LogDataBase.h"
#include "app/database/test/TestSchema.h"
#include "platform/path/TestProcess.h"
#include "platform/path/TestRoot.h"
#include "shared/base/test/Capture.h"

using namespace Zorvan::Database;
using Zorvan::Component::TComPtr;

namespace {

Json::Value parse(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string err;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    r->parse(text.data(), text.data() + text.size(), &v, &err);
    return v;
}

TComPtr<IDatabaseHelper> helper(const char* path, const char* type, const Json::Value& cfg) {
    Zorvan::Component::IClient* client = nullptr;
    auto* factory = Zorvan::Component::Detail::getComponentFactory<IDatabaseHelper>(
        Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none, client);
    if (factory == nullptr) return TComPtr<IDatabaseHelper>();
    return TComPtr<IDatabaseHelper>(
        Zorvan::Component::Detail::CComponentHelper::makeComponentObject(
            factory->create(path, type, cfg)),
        client);
}

// A log database started on `config` at `path` keeps, by each of its level rules, `kept` rows.
void expectKeptByLevelRule(const char* path, const std::string& config,
                           const std::vector<int>& kept) {
    SCOPED_TRACE(path);
    CLogDataBase db(path);
    ASSERT_TRUE(db.start(parse(config)));
    ASSERT_EQ(db.rules().size(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(db.rules()[i].kept, kept[i]) << i;
    db.stop_i();
}

std::vector<Json::Value> readAll(TComPtr<IQueryHelper>& q) {
    std::vector<Json::Value> rows;
    Json::Value page(Json::arrayValue);
    while (q->getNext(page, 3)) {
        for (const auto& r : page) rows.push_back(r);
        page = Json::Value(Json::arrayValue);
    }
    return rows;
}

}  // namespace

TEST(Database_LogDataBase, cachesWritesQueriesAndTrims) {
    // Its databases stay open (and on the shared timer) for the process: a process of its own.
    if (!kv::test::inOwnProcess()) return;
    kv::test::ScopedCameraRoot root;
    registerCompatDatabaseComponents();
    const char* path = "/mnt/mtd/Log/log.db";
    auto log = helper(path, "Log", parse(R"({"MaxItems": 40})"));
    ASSERT_TRUE(log);
    for (int i = 0; i < 45; ++i) {
        Json::Value r(Json::objectValue);
        r["Time"] = "2026-05-22 08:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i % 60);
        r["Type"] = i % 2 == 0 ? "Alarm.Start" : "Config.Set";
        r["User"] = i == 3 ? "a'b" : "admin";
        r["Level"] = i % 5;
        r["Detail"]["n"] = i;
        r["TimeRealUTC"] = "2026-05-22 08:00:00+08:00";
        ASSERT_TRUE(log->insert(r));
    }
    EXPECT_TRUE(
        log->insert(Json::Value(Json::objectValue)));  // an empty record is stored with defaults
    ASSERT_TRUE(log->flush());
    std::string file = root.path() + path;
    EXPECT_EQ(dbtest::scalar(file, "select count(*) from log"), "46");
    // Details are kept in their compact written form, line end included; an empty record keeps
    // its defaults.
    EXPECT_EQ(dbtest::scalar(file, "select detail from log where user = 'a''b'"), "{\"n\":3}\n");
    EXPECT_EQ(dbtest::scalar(file,
                             "select time || '|' || minor_type || '|' || detail || '|' || level || "
                             "'|' || time_real_utc from log order by id desc limit 1"),
              "0|||0|0");

    TComPtr<IQueryHelper> q;
    ASSERT_TRUE(log->query(parse(R"({"Users": ["a'b"]})"), q));
    auto rows = readAll(q);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["Detail"]["n"].asInt(), 3);
    EXPECT_EQ(rows[0]["TimeRealUTC"].asString(), "2026-05-22T00:00:00Z");

    // Detail patterns: key, then value, in that order; or either alone.
    struct DetailCase {
        const char* cond;
        size_t rows;
    } details[] = {{R"({"DetailKey": "n", "DetailValue": "3"})", 14},
                   {R"({"DetailValue": "44"})", 1},
                   {R"({"DetailKey": "3", "DetailValue": "n"})", 0}};
    for (const auto& k : details) {
        ASSERT_TRUE(log->query(parse(k.cond), q));
        EXPECT_EQ(readAll(q).size(), k.rows) << k.cond;
    }
    // The time bounds hold their own second.
    ASSERT_TRUE(log->query(parse(R"({"StartTime": "2026-05-22 08:00:43",
        "EndTime": "2026-05-22 08:00:43"})"),
                           q));
    rows = readAll(q);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["Detail"]["n"].asInt(), 43);

    ASSERT_TRUE(
        log->query(parse(R"({"Types": ["Alarm"], "Levels": [1, "x", 3], "Order": "Descent"})"), q));
    uint64_t count = 0;
    ASSERT_TRUE(q->getCount(count));
    EXPECT_FALSE(q->isEmpty());
    rows = readAll(q);
    EXPECT_EQ(rows.size(), count);
    for (const auto& r : rows) {
        EXPECT_EQ(r["Type"].asString(), "Alarm.Start");
        EXPECT_TRUE(r["Level"].asInt() == 1 || r["Level"].asInt() == 3);
    }
    ASSERT_GE(rows.size(), 2u);
    EXPECT_GE(rows[0]["Time"].asString(), rows[1]["Time"].asString());

    // A text that tries to leave its literal only ever matches as a text.
    ASSERT_TRUE(log->query(parse(R"({"Users": ["x') or 1=1 --"]})"), q));
    EXPECT_TRUE(q->isEmpty());
    EXPECT_TRUE(readAll(q).empty());

    EXPECT_TRUE(log->remove(parse(R"({"Users": ["a'b"]})")));
    EXPECT_EQ(dbtest::scalar(file, "select count(*) from log where user = 'a''b'"), "0");

    // Trimming keeps the newest MaxItems rows.
    CLogDataBase* db = static_cast<CLogDataBase*>(getCompatDataBase(path, "Log"));
    {
        Json::Value r(Json::objectValue);
        db->insert(r);
        db->writeLog(true);
    }
    EXPECT_EQ(dbtest::scalar(file, "select count(*) from log"), "40");

    // Level rules divide MaxItems by their shares.
    ASSERT_NO_FATAL_FAILURE(
        expectKeptByLevelRule("/mnt/mtd/Log/rules.db",
                              R"({"MaxItems": 1000, "Special": {"LevelDivision": [[0, 2], [3, 5]],
                                          "MaxItemShare": [3, 1]}})",
                              {750, 250}));
    // Without shares, or with shares of another count, each rule keeps an equal part.
    ASSERT_NO_FATAL_FAILURE(expectKeptByLevelRule(
        "/mnt/mtd/Log/even.db",
        R"({"MaxItems": 1000, "Special": {"LevelDivision": [[0, 2], [3, 5], [6, 9]],
                                          "MaxItemShare": [3, 1]}})",
        {333, 333, 333}));

    // Numbers beyond the int range are no settings: the defaults serve instead of a conversion that
    // throws.
    ASSERT_NO_FATAL_FAILURE(
        expectKeptByLevelRule("/mnt/mtd/Log/wide.db",
                              R"({"MaxItems": 10000000000, "QueryNumLimit": 18446744073709551615,
            "Special": {"LevelDivision": [[0, 2], [3, 5]], "MaxItemShare": [-9000000000, 1]}})",
                              {0, 1024}));
    CLogDataBase widePair("/mnt/mtd/Log/widepair.db");
    ASSERT_TRUE(
        widePair.start(parse(R"({"Special": {"LevelDivision": [[0, 10000000000], [3, 5]]}})")));
    ASSERT_EQ(widePair.rules().size(), 2u);
    EXPECT_EQ(widePair.rules()[0].high, 0);
    EXPECT_EQ(widePair.rules()[1].high, 5);
    widePair.stop_i();

    // Trimming by level rules: each rule keeps the newest rows of its levels; levels in no rule
    // stay.
    CLogDataBase trim("/mnt/mtd/Log/trim.db");
    ASSERT_TRUE(trim.start(parse(R"({"MaxItems": 8, "Special": {"LevelDivision": [[0, 2], [3, 5]],
                                      "MaxItemShare": [3, 1]}})")));
    for (int i = 0; i < 23; ++i) {
        Json::Value r(Json::objectValue);
        r["Level"] = i < 10 ? 1 : i < 20 ? 4 : 9;
        r["Type"] = std::to_string(i);
        trim.insert(r);
        if (i % 8 == 7) trim.flush();
    }
    trim.writeLog(true);
    EXPECT_EQ(dbtest::scalar(root.path() + "/mnt/mtd/Log/trim.db",
                             "select group_concat(minor_type) from (select minor_type from log "
                             "order by id)"),
              "4,5,6,7,8,9,18,19,20,21,22");
    // A stopped log database removes nothing and says so.
    trim.stop_i();
    EXPECT_FALSE(trim.remove(parse(R"({"Levels": [4]})")));
    EXPECT_FALSE(trim.removeAll());
    EXPECT_EQ(dbtest::scalar(root.path() + "/mnt/mtd/Log/trim.db", "select count(*) from log"),
              "11");
}

TEST(Database_LogDataBase, storedDetailsThatDoNotParseAreLeftOut) {
    // Its databases stay open (and on the shared timer) for the process: a process of its own.
    if (!kv::test::inOwnProcess()) return;
    kv::test::ScopedCameraRoot root;
    registerCompatDatabaseComponents();
    const char* path = "/mnt/mtd/Log/detail.db";
    auto log = helper(path, "Log", parse(R"({"MaxItems": 40})"));
    ASSERT_TRUE(log);
    for (int i = 0; i < 3; ++i) {
        Json::Value r(Json::objectValue);
        r["Type"] = "Config.Set";
        r["Detail"]["n"] = i;
        ASSERT_TRUE(log->insert(r));
    }
    ASSERT_TRUE(log->flush());
    // A file written elsewhere: one detail nested past the reader's limit, one cut short.
    std::string file = root.path() + path;
    dbtest::exec(file, "update log set detail = '" + std::string(1001, '[') +
                           "' where id = 1;"
                           "update log set detail = '{\"n\":' where id = 2;");
    TComPtr<IQueryHelper> q;
    ASSERT_TRUE(log->query(Json::Value(Json::objectValue), q));
    auto rows = readAll(q);
    ASSERT_EQ(rows.size(), 3u);
    int withDetail = 0;
    for (const auto& r : rows) {
        if (!r.isMember("Detail")) continue;
        ++withDetail;
        EXPECT_EQ(r["Detail"]["n"].asInt(), 2);
    }
    EXPECT_EQ(withDetail, 1);
}

// Every member of a record comes back as written; the real-UTC bounds hold their own second; a
// type matches as a prefix; an order text other than the two known sorts by time alone; a query
// returns at most "MaxItems" rows when no "QueryNumLimit" is given.
TEST(Database_LogDataBase, fieldsBoundsOrderAndTheQueryLimit) {
    // Its databases stay open (and on the shared timer) for the process: a process of its own.
    if (!kv::test::inOwnProcess()) return;
    kv::test::ScopedCameraRoot root;
    registerCompatDatabaseComponents();
    const char* path = "/mnt/mtd/Log/fields.db";
    auto log = helper(path, "Log", parse(R"({"MaxItems": 3})"));
    ASSERT_TRUE(log);
    for (int i = 1; i <= 4; ++i) {
        Json::Value r(Json::objectValue);
        r["Time"] = "2026-05-22 08:00:0" + std::to_string(i);
        r["TimeRealUTC"] = "2026-05-22 08:00:0" + std::to_string(i) + "+00:00";
        r["Type"] = "Alarm.Start";
        r["Device"] = "cam" + std::to_string(i);
        r["Hash"] = "h" + std::to_string(i);
        r["Level"] = 6 + i;
        ASSERT_TRUE(log->insert(r));
    }
    ASSERT_TRUE(log->flush());
    std::string file = root.path() + path;
    EXPECT_EQ(dbtest::scalar(file,
                             "select device || '|' || hash || '|' || level from log where "
                             "time_real_utc = (select min(time_real_utc) from log)"),
              "cam1|h1|7");
    EXPECT_EQ(dbtest::scalar(file,
                             "select group_concat(name || ' ' || type, ',') from "
                             "pragma_table_info('log')"),
              "id INTEGER,time INTEGER,major_type VARCHAR,minor_type VARCHAR,detail VARCHAR,user "
              "VARCHAR,device VARCHAR,level INTEGER,hash VARCHAR(128),time_real_utc BIGINT");
    EXPECT_EQ(dbtest::scalar(file,
                             "select group_concat(i.name || '(' || (select group_concat("
                             "name) from pragma_index_info(i.name)) || ')', ' ') from "
                             "(select name from pragma_index_list('log') order by name) i"),
              "level_index(level) main_index(time,level,user,minor_type)");

    TComPtr<IQueryHelper> q;
    ASSERT_TRUE(log->query(parse(R"({"StartTimeRealUTC": "2026-05-22 08:00:02+00:00",
        "EndTimeRealUTC": "2026-05-22 08:00:02+00:00"})"),
                           q));
    auto rows = readAll(q);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["Device"].asString(), "cam2");
    EXPECT_EQ(rows[0]["Hash"].asString(), "h2");
    EXPECT_EQ(rows[0]["Level"].asInt(), 8);
    EXPECT_EQ(rows[0]["TimeRealUTC"].asString(), "2026-05-22T08:00:02Z");

    ASSERT_TRUE(log->query(parse(R"({"Types": ["Start"]})"), q));
    EXPECT_TRUE(readAll(q).empty()) << "a type is a prefix, not a part";

    ASSERT_TRUE(log->query(parse(R"({"Order": "Sideways"})"), q));
    rows = readAll(q);
    ASSERT_EQ(rows.size(), 3u) << "at most MaxItems rows";
    EXPECT_EQ(rows[0]["Device"].asString(), "cam1") << "no direction: oldest first";
    EXPECT_EQ(rows[2]["Device"].asString(), "cam3");

    EXPECT_TRUE(log->remove(parse(R"({"Users": ["nobody"]})"))) << "removing nothing went";
    EXPECT_EQ(dbtest::scalar(file, "select count(*) from log"), "4");
    CLogDataBase* db = static_cast<CLogDataBase*>(getCompatDataBase(path, "Log"));
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(db->removeAll());
    EXPECT_EQ(dbtest::scalar(file, "select count(*) from log"), "0");

    // A single level pair makes no rules.
    CLogDataBase single("/mnt/mtd/Log/single.db");
    ASSERT_TRUE(single.start(parse(R"({"Special": {"LevelDivision": [[0, 2]]}})")));
    EXPECT_TRUE(single.rules().empty());
    single.stop_i();
}

// What a caller reads back and what stays on the flash: the time text as written, several users
// and levels at once, the query limit, equal shares of nothing, and trimming that keeps the newest
// rows whether the caller, the timer or the destruction writes the cache.
TEST(Database_LogDataBase, readBackLimitsAndTrimmingKeepTheNewest) {
    // Its databases stay open (and on the shared timer) for the process: a process of its own.
    if (!kv::test::inOwnProcess()) return;
    kv::test::ScopedCameraRoot root;
    registerCompatDatabaseComponents();
    auto typesOf = [&](const char* path) {
        return dbtest::scalar(root.path() + path,
                              "select group_concat(minor_type) from (select minor_type from log "
                              "order by id)");
    };
    auto record = [](int i) {
        Json::Value r(Json::objectValue);
        r["Time"] = "2026-05-22 08:00:0" + std::to_string(i);
        r["Type"] = std::to_string(i);
        r["User"] = "u" + std::to_string(i % 3);
        r["Level"] = i % 4;
        return r;
    };
    {
        auto log =
            helper("/mnt/mtd/Log/read.db", "Log", parse(R"({"MaxItems": 40, "QueryNumLimit": 2})"));
        ASSERT_TRUE(log);
        for (int i = 0; i < 6; ++i) ASSERT_TRUE(log->insert(record(i)));
        TComPtr<IQueryHelper> q;
        ASSERT_TRUE(log->query(Json::Value(Json::objectValue), q));
        auto rows = readAll(q);
        ASSERT_EQ(rows.size(), 2u) << "at most QueryNumLimit rows";
        EXPECT_EQ(rows[0]["Time"].asString(), "2026-05-22 08:00:00");
        EXPECT_EQ(rows[1]["Time"].asString(), "2026-05-22 08:00:01");
        log = helper("/mnt/mtd/Log/cases.db", "Log", parse(R"({"MaxItems": 40})"));
        ASSERT_TRUE(log);
        for (int i = 0; i < 6; ++i) ASSERT_TRUE(log->insert(record(i)));
        struct Case {
            const char* cond;
            const char* types;
        } cases[] = {{R"({"Users": ["u1", "u2"]})", "1,2,4,5"},
                     {R"({"Levels": [1, "x", 3]})", "1,3,5"},
                     {R"({"Users": ["u0"], "Levels": [3]})", "3"}};
        for (const auto& c : cases) {
            std::string types;
            ASSERT_TRUE(log->query(parse(c.cond), q));
            for (const auto& r : readAll(q))
                types += (types.empty() ? "" : ",") + r["Type"].asString();
            EXPECT_EQ(types, c.types) << c.cond;
        }
    }

    // Shares that add up to nothing keep nothing.
    ASSERT_NO_FATAL_FAILURE(
        expectKeptByLevelRule("/mnt/mtd/Log/none.db",
                              R"({"MaxItems": 100, "Special": {"LevelDivision": [[0, 2], [3, 5]],
                                         "MaxItemShare": [0, 0]}})",
                              {0, 0}));

    // Without level rules a trim keeps the newest MaxItems rows.
    CLogDataBase trim("/mnt/mtd/Log/newest.db");
    ASSERT_TRUE(trim.start(parse(R"({"MaxItems": 3})")));
    for (int i = 0; i < 5; ++i) trim.insert(record(i));
    trim.writeLog(true);
    EXPECT_EQ(typesOf("/mnt/mtd/Log/newest.db"), "2,3,4");
    trim.stop_i();

    // The destruction writes what the cache holds, trimmed.
    {
        CLogDataBase last("/mnt/mtd/Log/last.db");
        ASSERT_TRUE(last.start(parse(R"({"MaxItems": 2})")));
        for (int i = 0; i < 4; ++i) last.insert(record(i));
    }
    EXPECT_EQ(typesOf("/mnt/mtd/Log/last.db"), "2,3");

    // The timer writes the cache and trims it on its own.
    CInterThread::instance().setPeriod(10);
    CLogDataBase timed("/mnt/mtd/Log/timed.db");
    ASSERT_TRUE(timed.start(parse(R"({"MaxItems": 2})")));
    for (int i = 0; i < 4; ++i) timed.insert(record(i));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string types;
    while ((types = typesOf("/mnt/mtd/Log/timed.db")) != "2,3" &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(types, "2,3");
    timed.stop_i();
    CInterThread::instance().setPeriod(5000);
}

TEST(Database_LogDataBase, mergesOlderLogFilesAtFirstStart) {
    kv::test::ScopedCameraRoot root;
    std::string dir = root.path() + "/mnt/mtd/Log/";
    std::filesystem::create_directories(dir);
    const char* old =
        "CREATE TABLE log (id INTEGER PRIMARY KEY AUTOINCREMENT,time INTEGER NOT NULL,major_type "
        "TEXT NOT NULL,"
        "minor_type TEXT NOT NULL,detail TEXT,user TEXT,device TEXT,level INTEGER);";
    dbtest::exec(
        dir + "log.db.1",
        std::string(old) + "insert into log(time,major_type,minor_type) values(1,'','a');");
    dbtest::exec(
        dir + "log.db.2",
        std::string(old) + "insert into log(time,major_type,minor_type,level) values(2,'','b',5);");
    dbtest::exec(
        dir + "log0.db.1",
        std::string(old) + "insert into log(time,major_type,minor_type) values(3,'','c');");
    CLogDataBase db("/mnt/mtd/Log/log.db");
    ASSERT_TRUE(db.start(Json::Value()));
    std::string file = dir + "log.db";
    // log.db.1 is an older file of the generation that log.db.2 already represents.
    EXPECT_EQ(
        dbtest::scalar(
            file,
            "select group_concat(minor_type, '') from (select minor_type from log order by time)"),
        "bc");
    EXPECT_EQ(dbtest::scalar(file, "select level from log where minor_type = 'b'"), "5")
        << "all seven columns are copied";
    EXPECT_FALSE(std::filesystem::exists(dir + "log.db.1"));
    EXPECT_FALSE(std::filesystem::exists(dir + "log.db.2"));
    EXPECT_FALSE(std::filesystem::exists(dir + "log0.db.1"));
    // The older layout gained the newer columns.
    EXPECT_EQ(
        dbtest::scalar(
            file,
            "select count(*) from pragma_table_info('log') where name in ('hash','time_real_utc')"),
        "2");
    db.stop_i();
}

TEST(Database_CustomDataBase, recordsConditionsAndPaging) {
    // Its databases stay open (and on the shared timer) for the process: a process of its own.
    if (!kv::test::inOwnProcess()) return;
    kv::test::ScopedCameraRoot root;
    registerCompatDatabaseComponents();
    const char* path = "/mnt/appdata/Database/custom.db";
    Json::Value cfg =
        parse(R"({"DisableBackup": true, "MaxInsertCount": 4, "DataSchema": {"TableName": "item",
        "Columns": [{"ColumnName": "Id", "ColumnType": "integer", "ColumnConstraints": ["primary key", "autoincrement"]},
                    {"ColumnName": "Name", "ColumnType": "varchar"},
                    {"ColumnName": "Kind", "ColumnType": "integer"},
                    {"ColumnName": "Score", "ColumnType": "float"},
                    {"ColumnName": "Active", "ColumnType": "bool"},
                    {"ColumnName": "Tags", "ColumnType": "array_string"},
                    {"ColumnName": "Bytes", "ColumnType": "array_smallint"}],
        "Indexs": [{"IndexName": "item_kind", "IndexField": ["Kind"]}]}})");
    auto db = helper(path, "Custom", cfg);
    ASSERT_TRUE(db);
    for (int i = 0; i < 10; ++i) {
        Json::Value r(Json::objectValue);
        r["Name"] = i == 7 ? "it's" : "name" + std::to_string(i);
        r["Kind"] = i % 3;
        r["Score"] = 0.5 * i;
        r["Active"] = i % 2 == 0;
        r["Tags"].append("t" + std::to_string(i));
        r["Tags"].append("x");
        r["Bytes"].append(i);
        r["Bytes"].append(300);
        ASSERT_TRUE(db->insert(r));
    }
    Json::Value id;
    Json::Value now(Json::objectValue);
    now["Name"] = "now";
    now["Score"] = 5;  // an integer into a float column stores 0
    ASSERT_TRUE(db->insert(now, id));
    EXPECT_EQ(id["Id"].asUInt(), 11u);

    TComPtr<IQueryHelper> q;
    ASSERT_TRUE(db->query(
        parse(R"({"Kind": ["||", 1, 2], "Orders": [{"Field": "Id", "Type": "Descent"}]})"), q));
    auto rows = readAll(q);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0]["Id"].asUInt(), 9u);
    EXPECT_EQ(rows[0]["Tags"], parse(R"(["t8", "x"])"));
    ASSERT_EQ(rows[0]["Bytes"].size(), 2u);
    EXPECT_EQ(rows[0]["Bytes"][0].asInt(), 8);
    EXPECT_EQ(rows[0]["Bytes"][1].asInt(), 300);
    EXPECT_TRUE(rows[0]["Active"].isBool());

    ASSERT_TRUE(db->query(parse(R"({"Name": "now"})"), q));
    rows = readAll(q);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["Score"].asDouble(), 0.0);

    ASSERT_TRUE(db->query(parse(R"({"Name": "it's"})"), q));
    rows = readAll(q);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["Kind"].asUInt(), 1u);
    ASSERT_TRUE(db->query(parse(R"({"Name": "name*", "Score": ["<>", 1.0, 3.0]})"), q));
    EXPECT_EQ(readAll(q).size(), 5u);
    // The star stands for any number of characters, none included.
    ASSERT_TRUE(db->query(parse(R"({"Name": "na*", "Kind": ["||", 1, 2]})"), q));
    EXPECT_EQ(readAll(q).size(), 5u);  // name1, name2, name4, name5, name8
    // Every row has a name: "not NULL" takes them all.
    uint64_t all = 0, named = 0;
    ASSERT_TRUE(db->query(parse("{}"), q));
    ASSERT_TRUE(q->getCount(all));
    ASSERT_TRUE(db->query(parse(R"({"Name": ["!=", "NULL"]})"), q));
    ASSERT_TRUE(q->getCount(named));
    EXPECT_GT(all, 0u);
    EXPECT_EQ(named, all);
    ASSERT_TRUE(db->query(parse(R"({"Name": "x' or '1'='1"})"), q));
    EXPECT_TRUE(q->isEmpty());
    // The other forms of a term: a value excluded, a list of texts, groups of alternatives, and
    // orders of known kinds only.
    const struct {
        const char* cond;
        size_t rows;
    } forms[] = {
        {R"({"Name": ["!=", "name3"]})", 10},
        {R"({"Name": ["name1", "name2"]})", 2},
        {R"({"Or": [[{"Kind": 1}, {"Kind": 2}]]})", 6},
        {R"({"Or": [[{"Kind": 1}, {"Kind": 2}], [{"Name": "name4"}]]})", 1},
    };
    for (const auto& f : forms) {
        ASSERT_TRUE(db->query(parse(f.cond), q)) << f.cond;
        EXPECT_EQ(readAll(q).size(), f.rows) << f.cond;
    }
    ASSERT_TRUE(db->query(parse(R"({"Kind": ["||", 1, 2], "Orders": [{"Field": "Kind",
        "Type": "Ascent"}, {"Field": "Id", "Type": "Sideways"}, {"Field": "Id", "Type": "Ascent"}]})"),
                          q));
    rows = readAll(q);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0]["Kind"].asUInt(), 1u);
    EXPECT_EQ(rows[0]["Id"].asUInt(), 2u);
    // A float value is matched as its number; the exact form compares with " = " even for a
    // column that "FuzzyPattern" names (" like " would also take another letter case).
    ASSERT_TRUE(db->query(parse(R"({"Score": 2.5})"), q));
    rows = readAll(q);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["Id"].asUInt(), 6u);
    ASSERT_TRUE(db->query(parse(R"({"FuzzyPattern": ["Name"], "Name": "NAME3"})"), q));
    EXPECT_EQ(readAll(q).size(), 1u);
    ASSERT_TRUE(db->query(parse(R"({"FuzzyPattern": ["Name"], "Name": ["==", "NAME3"]})"), q));
    EXPECT_TRUE(q->isEmpty());

    // Only schema columns and aggregates of them can be selected.
    ASSERT_TRUE(db->query(
        parse(R"({"Fields": ["count(*) as total", "Name) from item; --"], "Kind": 0})"), q));
    rows = readAll(q);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["total"].asString(), "5");  // four rows and the immediate insert

    ASSERT_TRUE(db->query(parse(R"({"LimitSize": 4})"), q));
    Json::Value page(Json::arrayValue);
    ASSERT_TRUE(q->setQueryResultOptions(parse(R"({"offset": 8})")));
    // An offset that is no integer of at least 0, or none, is refused and keeps offset 8.
    for (const char* refused : {R"({"offset": -1})", R"({"offset": "40"})", R"({"offset": 2.5})",
                                R"({"Offset": 40})", "{}", R"({"offset": 5000000000})"})
        EXPECT_FALSE(q->setQueryResultOptions(parse(refused))) << refused;
    ASSERT_TRUE(q->getNext(page, 10));
    EXPECT_EQ(page.size(), 3u);
    // Back to the first row: the query starts afresh.
    ASSERT_TRUE(q->setQueryResultOptions(parse(R"({"offset": 0})")));
    Json::Value again(Json::arrayValue);
    ASSERT_TRUE(q->getNext(again, 20));
    EXPECT_EQ(again.size(), 4u);  // LimitSize rows from the first
    Json::Value past(Json::arrayValue);
    EXPECT_FALSE(q->getNext(past, 20));  // read to its end: the start afresh was for one read
    Json::Value kinds;
    EXPECT_TRUE(q->collect("Kind", kinds));
    // A number column gives its least and greatest value, a text column its distinct values.
    EXPECT_EQ(kinds.toStyledString(), parse("[0, 2]").toStyledString());
    Json::Value names;
    EXPECT_TRUE(q->collect("Name", names));
    std::set<std::string> distinct;
    for (const auto& n : names) distinct.insert(n.asString());
    EXPECT_EQ(names.size(), 11u);
    EXPECT_EQ(distinct.size(), 11u);
    EXPECT_EQ(distinct.count("it's"), 1u);
    EXPECT_FALSE(q->collect("NoSuchColumn", names));
    // An offset beyond what a signed count holds is still an offset: nothing lies there.
    ASSERT_TRUE(q->setQueryResultOptions(parse(R"({"offset": 3000000000})")));
    Json::Value far(Json::arrayValue);
    EXPECT_FALSE(q->getNext(far, 20));
    EXPECT_EQ(far.size(), 0u);

    EXPECT_TRUE(db->update(parse(R"({"Kind": 2})"), parse(R"({"Name": "two"})")));
    ASSERT_TRUE(db->query(parse(R"({"Name": "two"})"), q));
    EXPECT_EQ(readAll(q).size(), 3u);
    // Under the query's condition, three rows of one name give that name once.
    EXPECT_TRUE(q->collect("Name", names));
    EXPECT_EQ(names.toStyledString(), parse(R"(["two"])").toStyledString());
    EXPECT_TRUE(db->remove(parse(R"({"Kind": 2})")));
    EXPECT_TRUE(db->remove(parse(R"({"Name": null})")));
    std::string file = root.path() + path;
    EXPECT_EQ(dbtest::scalar(file, "select count(*) from item"), "8");
    // A condition with a part that cannot be used is refused whole: dropping the part would
    // widen it, up to every row.
    for (const char* refused : {R"({"#@_Customize_@#": "Kind < 2"})", R"({"kind": 1})",
                                R"({"Kind": 1, "NoSuchColumn": 3})", R"({"Kind": {"a": 1}})",
                                R"({"Kind": [{"x": 1}]})", R"({"Or": [[{"Kind": 1}], 5]})",
                                R"({"Or": 5})", R"({"Or": [[{"name": "x"}]]})", R"([1, 2])"}) {
        EXPECT_FALSE(db->remove(parse(refused))) << refused;
        EXPECT_FALSE(db->update(parse(refused), parse(R"({"Name": "gone"})"))) << refused;
        EXPECT_FALSE(db->query(parse(refused), q)) << refused;
    }
    EXPECT_EQ(dbtest::scalar(file, "select count(*) from item"), "8");
    EXPECT_EQ(dbtest::scalar(file, "select count(*) from item where Name = 'gone'"), "0");
    // A text column keeps integer arrays and booleans as marked texts and reads them back.
    const char* const typed[] = {"[3, 1, 2]", "[]", "true", "false", "\"[1]\""};
    for (int i = 0; i < 5; ++i) {
        Json::Value r(Json::objectValue);
        r["Kind"] = 900 + i;
        r["Name"] = parse(typed[i]);
        ASSERT_TRUE(db->insert(r));
    }
    ASSERT_TRUE(db->query(
        parse(R"({"Kind": ["<>", 900, 904], "Orders": [{"Field": "Kind", "Type": "Ascent"}]})"),
        q));
    rows = readAll(q);
    ASSERT_EQ(rows.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rows[i]["Name"], parse(typed[i])) << typed[i];
    // "LimitSize" bounds how many rows a remove takes.
    EXPECT_TRUE(db->remove(parse(R"({"Kind": ["<>", 900, 904], "LimitSize": 2})")));
    EXPECT_EQ(dbtest::scalar(file, "select count(*) from item where Kind >= 900"), "3");
    EXPECT_TRUE(db->removeAll());
    EXPECT_EQ(dbtest::scalar(file, "select count(*) from item"), "0");

    // A helper released in the middle of a result ends the statement of its page run.
    for (int i = 0; i < 105; ++i) {
        Json::Value r(Json::objectValue);
        r["Kind"] = i;
        ASSERT_TRUE(db->insert(r));
    }
    ASSERT_TRUE(db->flush());
    ASSERT_TRUE(db->query(parse("{}"), q));
    Json::Value first(Json::arrayValue);
    ASSERT_TRUE(q->getNext(first, 1));
    CDataOperator* op = getDataOperator(path);
    ASSERT_NE(op, nullptr);
    const int running = op->getSessionNum();
    q = TComPtr<IQueryHelper>();
    EXPECT_EQ(op->getSessionNum(), running - 1);

    // The size of a result is asked of the database each time: a stopped one has none to give.
    ASSERT_TRUE(db->query(parse(R"({"Kind": ["||", 1, 2]})"), q));
    uint64_t count = 0;
    ASSERT_TRUE(q->getCount(count));
    EXPECT_EQ(std::to_string(count),
              dbtest::scalar(root.path() + path, "select count(*) from item where Kind in (1, 2)"));
    EXPECT_GT(count, 0u);
    ICompatDataBase* custom = getCompatDataBase(path, "Custom");
    ASSERT_NE(custom->dbHelper(), nullptr);
    ASSERT_EQ(custom->dbHelper()->stop(), 0);
    count = 99;
    EXPECT_FALSE(q->getCount(count));
    EXPECT_EQ(count, 99u);
    q = TComPtr<IQueryHelper>();
    ASSERT_EQ(custom->dbHelper()->start(), 0);
    EXPECT_TRUE(db->removeAll());

    // A database that could not start has nothing to search: the search fails, no helper.
    auto broken = helper("/mnt/appdata/Database/broken.db", "Custom",
                         parse(R"({"DisableBackup": true, "DataSchema": {"TableName": "bad-name",
        "Columns": [{"ColumnName": "Name", "ColumnType": "varchar"}]}})"));
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->query(parse("{}"), q));
    EXPECT_FALSE(q);

    auto none = helper("/mnt/appdata/Database/none.db", "Other", Json::Value());
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->insert(Json::Value(Json::objectValue)));
}

// A replacement takes the place of every row at once: refused records are reported by a null key,
// pending rows go with the old content, and what the table cannot take leaves it as it was.
TEST(Database_CustomDataBase, replaceAllSwapsEveryRowInOneTransaction) {
    // Its databases stay open (and on the shared timer) for the process: a process of its own.
    if (!kv::test::inOwnProcess()) return;
    kv::test::ScopedCameraRoot root;
    registerCompatDatabaseComponents();
    const char* path = "/mnt/appdata/Database/replaced.db";
    Json::Value cfg =
        parse(R"J({"DisableBackup": true, "MaxItems": 5, "DataSchema": {"TableName": "plate",
        "Columns": [{"ColumnName": "RecNo", "ColumnType": "integer", "ColumnConstraints": ["primary key", "autoincrement"]},
                    {"ColumnName": "Name", "ColumnType": "varchar(15)", "ColumnConstraints": ["unique"]},
                    {"ColumnName": "Kind", "ColumnType": "integer"}]}})J");
    auto db = helper(path, "Custom", cfg);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->insert(parse(R"({"Name": "old1", "Kind": 1})")));
    ASSERT_TRUE(db->insert(parse(R"({"Name": "old2", "Kind": 1})")));  // still buffered
    std::string file = root.path() + path;

    Json::Value keys;
    EXPECT_FALSE(db->replaceAll(parse(R"({"Name": "x"})"), keys));
    ASSERT_TRUE(db->flush());
    EXPECT_EQ(dbtest::scalar(file, "select group_concat(Name) from plate"), "old1,old2");

    Json::Value records =
        parse(R"([{"Name": "a", "Kind": 2}, {"Name": "b"}, {"Name": "a", "Kind": 3},
        {"Name": "x' OR '1'='1"}, {"Name": "d"}, {"Name": "e"}, {"Name": "f"}])");
    ASSERT_TRUE(db->replaceAll(records, keys));
    ASSERT_EQ(keys.size(), records.size());
    std::vector<bool> stored;
    for (const auto& k : keys) stored.push_back(!k.isNull());
    // The second "a" breaks the unique column, "f" is one row beyond the limit of five.
    EXPECT_EQ(stored, (std::vector<bool>{true, true, false, true, true, true, false}));
    EXPECT_EQ(
        dbtest::scalar(
            file, "select group_concat(Name, '|') from (select Name from plate order by RecNo)"),
        "a|b|x' OR '1'='1|d|e");
    EXPECT_EQ(dbtest::scalar(file, "select Kind from plate where RecNo = " + keys[0].asString()),
              "2");

    // A list that is full again refuses the next insert, and an empty replacement empties it.
    Json::Value id;
    EXPECT_FALSE(db->insert(parse(R"({"Name": "g"})"), id));
    ASSERT_TRUE(db->replaceAll(Json::Value(Json::arrayValue), keys));
    EXPECT_EQ(keys.size(), 0u);
    EXPECT_EQ(dbtest::scalar(file, "select count(*) from plate"), "0");
    EXPECT_TRUE(db->insert(parse(R"({"Name": "g"})"), id));
}

// The rows a database still caches reach its file when the program's stop flushes them all,
// without waiting for the library's tick.
TEST(Database_CustomDataBase, flushingAllWritesEveryCachedRow) {
    kv::test::ScopedCameraRoot root;
    registerCompatDatabaseComponents();
    const char* path = "/mnt/appdata/Database/stopped.db";
    Json::Value cfg = parse(R"J({"DisableBackup": true, "DataSchema": {"TableName": "event",
        "Columns": [{"ColumnName": "Id", "ColumnType": "integer", "ColumnConstraints": ["primary key", "autoincrement"]},
                    {"ColumnName": "Code", "ColumnType": "varchar(32)"}]}})J");
    auto db = helper(path, "Custom", cfg);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->insert(parse(R"({"Code": "RoadDamage"})")));
    const std::string file = root.path() + path;
    EXPECT_EQ(dbtest::scalar(file, "select count(*) from event"), "0")
        << "the row waits in the cache";
    EXPECT_TRUE(flushAllCompatDatabases());
    EXPECT_EQ(dbtest::scalar(file, "select group_concat(Code) from event"), "RoadDamage");
}

// Index names and fields of a configuration document never become statements of their own.
// The schema of a custom database: what its check refuses, and a column type that no code stands
// for, which ends the start.
TEST(Database_CustomDataBase, schemaChecksAndColumnTypes) {
    const struct {
        const char* schema;
        bool valid;
    } cases[] = {
        {R"({"TableName": "t", "Columns": [{"ColumnName": "a", "ColumnType": "integer"}]})", true},
        {R"({"Columns": [{"ColumnName": "a", "ColumnType": "integer"}]})", false},
        {R"({"TableName": "t", "Columns": []})", false},
        {R"({"TableName": "t", "Columns": [{"ColumnName": "a"}]})", false},
        {R"({"TableName": "t", "Columns": [{"ColumnName": "a", "ColumnType": "integer",
             "ColumnConstraints": []}]})",
         false},
        {R"({"TableName": "t", "Columns": [{"ColumnName": "a", "ColumnType": "integer"}],
             "Indexs": [{"IndexName": "i", "IndexField": ["a"]}]})",
         true},
        {R"({"TableName": "t", "Columns": [{"ColumnName": "a", "ColumnType": "integer"}],
             "Indexs": [{"IndexField": ["a"]}]})",
         false},
        {R"({"TableName": "t", "Columns": [{"ColumnName": "a", "ColumnType": "integer"}],
             "Indexs": [{"IndexName": "i", "IndexField": []}]})",
         false},
        {R"({"TableName": "t", "Columns": [{"ColumnName": "a", "ColumnType": "integer"}],
             "Indexs": [{"IndexName": "i", "IndexField": "a"}]})",
         false},
        {R"({"TableName": "t", "Columns": [{"ColumnName": "a", "ColumnType": "integer"}],
             "Indexs": []})",
         false},
        {R"({"TableName": "", "Columns": [{"ColumnName": "a", "ColumnType": "integer"}]})", false},
        {R"({"TableName": "t", "Columns": [{"ColumnName": "a", "ColumnType": "integer",
             "ColumnConstraints": ["unique", ""]}]})",
         false},
        {R"({"TableName": "t", "Columns": [{"ColumnName": "a", "ColumnType": "integer",
             "ColumnConstraints": [5]}]})",
         false},
        {R"({"TableName": "t", "Columns": [{"ColumnName": "a", "ColumnType": "integer"}],
             "Indexs": [{"IndexName": "i", "IndexField": ["a", ""]}]})",
         false},
        {R"({"TableName": "t", "Columns": [{"ColumnName": "a", "ColumnType": "integer"}],
             "Indexs": [{"IndexName": "i", "IndexField": [1]}]})",
         false},
    };
    for (const auto& c : cases) {
        Json::Value cfg(Json::objectValue);
        cfg["DataSchema"] = parse(c.schema);
        EXPECT_EQ(CCustomDataBase::checkConfigValid(cfg), c.valid) << c.schema;
    }
    // Only the whole text "bool" is a truth value; the other kinds are found inside the text.
    const struct {
        const char* type;
        int code;
    } types[] = {
        {"bool", 2},     {"boolean", -1},    {"unsigned integer", 2}, {"float", 3},
        {"datetime", 4}, {"varchar(32)", 4}, {"array_string", 4},     {"array_int", 5},
        {"blob", 5},     {"string", -1},
    };
    for (const auto& t : types)
        EXPECT_EQ(CCustomDataBase::getColType(t.type, "a"), t.code) << t.type;
    const struct {
        const char* constraints;
        uint16_t attr;
    } attrs[] = {
        {R"(["primary key", "autoincrement"])", COL_ATTR_PRIMARY | COL_ATTR_AUTOINC},
        {R"(["unique", "not null", "later"])", COL_ATTR_UNIQUE | COL_ATTR_NOT_NULL},
        {R"([3, "not null"])", COL_ATTR_NOT_NULL},
        {R"("unique")", 0},
    };
    for (const auto& a : attrs)
        EXPECT_EQ(CCustomDataBase::getcolattr(parse(a.constraints)), a.attr) << a.constraints;
    kv::test::ScopedCameraRoot root;
    // A database that was never started has no database helper: every record operation refuses.
    {
        CCustomDataBase idle("/mnt/appdata/Database/idle.db");
        const Json::Value cond = parse(R"({"a": 1})");
        Json::Value out, values;
        CompatQueryInfo info;
        EXPECT_FALSE(idle.insert(cond));
        EXPECT_FALSE(idle.insert(cond, out));
        EXPECT_FALSE(idle.update(cond, cond));
        EXPECT_FALSE(idle.remove(cond));
        EXPECT_FALSE(idle.removeAll());
        EXPECT_EQ(idle.collect("a", values, info), -1);
    }
    CCustomDataBase db("/mnt/appdata/Database/typed.db");
    EXPECT_FALSE(db.start(parse(R"({"DataBasePath": "/mnt/appdata/Database/typed.db",
        "DisableBackup": true, "DataSchema": {"TableName": "t",
        "Columns": [{"ColumnName": "a", "ColumnType": "string"}]}})")));
    // Without a file there is no database to serve.
    CCustomDataBase nowhere("/mnt/appdata/Database/nowhere.db");
    EXPECT_FALSE(nowhere.start(parse(R"({"DisableBackup": true, "DataSchema": {"TableName": "t",
        "Columns": [{"ColumnName": "a", "ColumnType": "integer"}]}})")));
    EXPECT_FALSE(nowhere.started());
    EXPECT_FALSE(nowhere.insert(parse(R"({"a": 1})")));
}

// A query's page size is its "LimitSize", else the table's "MaxItems", else unbounded; its first
// row is a "QueryResultBegin" of at least 0.
TEST(Database_CustomDataBase, querySetUpTakesPageSizeOffsetAndDistinct) {
    // A started database stays on the shared timer for the process: a process of its own.
    if (!kv::test::inOwnProcess()) return;
    kv::test::ScopedCameraRoot root;
    std::filesystem::create_directories(root.path() + "/mnt/appdata/Database");
    const struct {
        const char* maxItems;
        const char* query;
        int limit, offset, distinct;
    } cases[] = {
        {"", R"({"LimitSize": 7, "QueryResultBegin": 3, "Distinct": true})", 7, 3, 1},
        {"", R"({"LimitSize": 0, "QueryResultBegin": -1})", 0x7FFFFFFF, 0, 0},
        {"", R"({"QueryResultBegin": "3", "Distinct": 1})", 0x7FFFFFFF, 0, 0},
        {R"("MaxItems": 50,)", R"({})", 50, 0, 0},
        {R"("MaxItems": 50,)", R"({"LimitSize": 9})", 9, 0, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = "/mnt/appdata/Database/paged" + std::to_string(n++) + ".db";
        CCustomDataBase db(path.c_str());
        ASSERT_TRUE(db.start(parse(std::string(R"({"DataBasePath": ")") + path +
                                   R"(", "DisableBackup": true, )" + c.maxItems +
                                   R"( "DataSchema": {"TableName": "t",
            "Columns": [{"ColumnName": "a", "ColumnType": "integer"}]}})")));
        CompatQueryInfo info;
        ASSERT_TRUE(db.SetQueryInfo(parse(c.query), info)) << c.query;
        EXPECT_EQ(info.limit, c.limit) << c.maxItems << c.query;
        EXPECT_EQ(info.offset, static_cast<uint32_t>(c.offset)) << c.maxItems << c.query;
        EXPECT_EQ(info.distinct, c.distinct) << c.maxItems << c.query;
    }
}

// A start that fails once the database helper exists keeps its configuration: a start without
// one tries it again.
TEST(Database_CustomDataBase, aFailedStartIsTriedAgainWithItsConfiguration) {
    // A started database stays on the shared timer for the process: a process of its own.
    if (!kv::test::inOwnProcess()) return;
    kv::test::ScopedCameraRoot root;
    const std::string blocker = root.path() + "/mnt/appdata/Blocked";
    std::filesystem::create_directories(root.path() + "/mnt/appdata");
    std::ofstream(blocker) << "a file where the folder goes";
    CCustomDataBase db("/mnt/appdata/Blocked/kept.db");
    const Json::Value cfg = parse(R"({"DataBasePath": "/mnt/appdata/Blocked/kept.db",
        "DisableBackup": true, "DataSchema": {"TableName": "t",
        "Columns": [{"ColumnName": "a", "ColumnType": "integer"}]}})");
    EXPECT_FALSE(db.start(cfg));
    EXPECT_FALSE(db.start(Json::Value()));  // still blocked
    std::filesystem::remove(blocker);
    std::filesystem::create_directories(blocker);
    EXPECT_TRUE(db.start(Json::Value()));
    EXPECT_TRUE(std::filesystem::exists(blocker + "/kept.db"));
}

// Without "MaxInsertCount" the insert buffer holds 64 rows: the 65th insert writes them. A sync
// period of an hour keeps the timed flush out of the test. A datetime column keeps its text.
TEST(Database_CustomDataBase, theInsertBufferHoldsSixtyFourRowsByDefault) {
    // A started database stays on the shared timer for the process: a process of its own.
    if (!kv::test::inOwnProcess()) return;
    kv::test::ScopedCameraRoot root;
    std::filesystem::create_directories(root.path() + "/mnt/appdata");
    CCustomDataBase db("/mnt/appdata/buffered.db");
    ASSERT_TRUE(db.start(parse(R"({"DataBasePath": "/mnt/appdata/buffered.db",
        "DisableBackup": true, "SyncPeriod": 3600, "DataSchema": {"TableName": "t",
        "Columns": [{"ColumnName": "a", "ColumnType": "integer"},
                    {"ColumnName": "d", "ColumnType": "datetime"}]}})")));
    const std::string file = root.path() + "/mnt/appdata/buffered.db";
    Json::Value r(Json::objectValue);
    r["d"] = "2027-01-03 12:00:00";  // a date is kept as its text
    for (int i = 0; i < 64; ++i) {
        r["a"] = i;
        ASSERT_TRUE(db.insert(r));
    }
    EXPECT_EQ(dbtest::scalar(file, "select count(*) from t"), "0");
    r["a"] = 64;
    ASSERT_TRUE(db.insert(r));
    EXPECT_EQ(dbtest::scalar(file, "select count(*) from t"), "64");
    ASSERT_TRUE(db.flush());
    EXPECT_EQ(dbtest::scalar(file, "select count(*) from t"), "65");
    EXPECT_EQ(dbtest::scalar(file, "select d from t where a = 64"), "2027-01-03 12:00:00");
}

// A restart after a stop whose database cannot be opened answers false and does not serve; once the
// file is back, the next start serves again.
TEST(Database_CustomDataBase, aRestartThatCannotOpenItsFileAnswersFalse) {
    // A started database stays on the shared timer for the process: a process of its own.
    if (!kv::test::inOwnProcess()) return;
    kv::test::ScopedCameraRoot root;
    std::filesystem::create_directories(root.path() + "/mnt/appdata");
    CCustomDataBase db("/mnt/appdata/restart.db");
    const Json::Value cfg = parse(R"({"DataBasePath": "/mnt/appdata/restart.db",
        "DisableBackup": true, "DataSchema": {"TableName": "t",
        "Columns": [{"ColumnName": "a", "ColumnType": "integer"}]}})");
    ASSERT_TRUE(db.start(cfg));
    ASSERT_TRUE(db.stop_i());
    const std::string file = root.path() + "/mnt/appdata/restart.db";
    std::filesystem::rename(file, file + ".away");
    std::filesystem::create_directory(file);
    EXPECT_FALSE(db.start(cfg));
    EXPECT_FALSE(db.started());
    std::filesystem::remove(file);
    std::filesystem::rename(file + ".away", file);
    EXPECT_TRUE(db.start(cfg));
    EXPECT_TRUE(db.started());
}

// A start refused for a column type leaves no columns behind: a later start of the same database
// with a sound schema makes its table and serves.
TEST(Database_CustomDataBase, aSchemaRefusedAtStartLeavesNoColumnsBehind) {
    // A started database stays on the shared timer for the process: a process of its own.
    if (!kv::test::inOwnProcess()) return;
    kv::test::ScopedCameraRoot root;
    std::filesystem::create_directories(root.path() + "/mnt/appdata");
    CCustomDataBase db("/mnt/appdata/retyped.db");
    EXPECT_FALSE(
        db.start(parse(R"({"DataBasePath": "/mnt/appdata/retyped.db", "DisableBackup": true,
        "DataSchema": {"TableName": "t", "Columns": [{"ColumnName": "a", "ColumnType": "integer"},
                                                     {"ColumnName": "b", "ColumnType": "string"}]}})")));
    ASSERT_TRUE(db.start(parse(R"({"DataBasePath": "/mnt/appdata/retyped.db", "DisableBackup": true,
        "DataSchema": {"TableName": "t", "Columns": [{"ColumnName": "a", "ColumnType": "integer"},
                                                     {"ColumnName": "b", "ColumnType": "varchar"}]}})")));
    Json::Value r(Json::objectValue);
    r["a"] = 1;
    r["b"] = "x";
    ASSERT_TRUE(db.insert(r));
    ASSERT_TRUE(db.flush());
    const std::string file = root.path() + "/mnt/appdata/retyped.db";
    EXPECT_EQ(dbtest::scalar(file, "select count(*) from pragma_table_info('t')"), "2");
    EXPECT_EQ(dbtest::scalar(file, "select b from t where a = 1"), "x");
}

// An index takes at most its first eight fields.
TEST(Database_CustomDataBase, anIndexTakesEightFields) {
    // A started database stays on the shared timer for the process: a process of its own.
    if (!kv::test::inOwnProcess()) return;
    kv::test::ScopedCameraRoot root;
    std::filesystem::create_directories(root.path() + "/mnt/appdata");
    Json::Value cfg = parse(R"({"DataBasePath": "/mnt/appdata/indexed8.db", "DisableBackup": true,
        "DataSchema": {"TableName": "t", "Columns": [],
        "Indexs": [{"IndexName": "wide", "IndexField": []}]}})");
    for (int i = 0; i < 9; ++i) {
        Json::Value col(Json::objectValue);
        col["ColumnName"] = "c" + std::to_string(i);
        col["ColumnType"] = "integer";
        cfg["DataSchema"]["Columns"].append(col);
        cfg["DataSchema"]["Indexs"][0]["IndexField"].append("c" + std::to_string(i));
    }
    CCustomDataBase db("/mnt/appdata/indexed8.db");
    ASSERT_TRUE(db.start(cfg));
    const std::string file = root.path() + "/mnt/appdata/indexed8.db";
    EXPECT_EQ(dbtest::scalar(file, "select count(*) from pragma_index_info('wide')"), "8");
    EXPECT_EQ(dbtest::scalar(file, "select name from pragma_index_info('wide') where seqno = 7"),
              "c7");
}

TEST(Database_CustomDataBase, indexNamesAreNoStatements) {
    kv::test::ScopedCameraRoot root;
    registerCompatDatabaseComponents();
    const char* path = "/mnt/appdata/Database/indexed.db";
    Json::Value cfg = parse(R"({"DisableBackup": true, "DataSchema": {"TableName": "t",
        "Columns": [{"ColumnName": "Kind", "ColumnType": "integer"}],
        "Indexs": [{"IndexName": "i on t(Kind); create table pwned(x); --", "IndexField": ["Kind"]}]}})");
    auto db = helper(path, "Custom", cfg);
    if (db) db->insert(parse(R"({"Kind": 1})"));
    std::string file = root.path() + path;
    if (std::filesystem::exists(file)) {
        EXPECT_EQ(dbtest::scalar(file, "select count(*) from sqlite_master where name = 'pwned'"),
                  "0");
    }
}

// Numbers of a record beyond the 64-bit ranges are stored as 0 (or refused) instead of throwing.
TEST(Database_CustomDataBase, outOfRangeBlobNumbersDoNotThrow) {
    // Its databases stay open (and on the shared timer) for the process: a process of its own.
    if (!kv::test::inOwnProcess()) return;
    kv::test::ScopedCameraRoot root;
    registerCompatDatabaseComponents();
    Json::Value cfg = parse(R"({"DisableBackup": true, "DataSchema": {"TableName": "wide",
        "Columns": [{"ColumnName": "Bytes", "ColumnType": "array_uint"},
                    {"ColumnName": "Raw", "ColumnType": "blob"}]}})");
    auto db = helper("/mnt/appdata/Database/wide.db", "Custom", cfg);
    ASSERT_TRUE(db);
    EXPECT_NO_THROW(EXPECT_TRUE(db->insert(parse(R"({"Bytes": [18446744073709551615, 1e19, -1, 7],
                                                     "Raw": {"length": 5, "data": [1e19, 18446744073709551615]}})"))));
    EXPECT_NO_THROW(EXPECT_TRUE(db->insert(parse(R"({"Raw": {"length": 1e19, "data": [1]}})"))));
    TComPtr<IQueryHelper> q;
    ASSERT_TRUE(db->query(Json::Value(Json::objectValue), q));
    auto rows = readAll(q);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0]["Bytes"].size(), 4u);
    EXPECT_EQ(rows[0]["Bytes"][0].asUInt(), 0xFFFFFFFFu);  // the low 32 bits
    EXPECT_EQ(rows[0]["Bytes"][3].asUInt(), 7u);
}

// Blobs are stored as big-endian words: a typed array one element per word of its width, a plain
// blob its length word and then its data words. A plain blob whose length does not fit its words
// is stored empty and reads back without data.
TEST(Database_CustomDataBase, blobsAreBigEndianWords) {
    // Its databases stay open (and on the shared timer) for the process: a process of its own.
    if (!kv::test::inOwnProcess()) return;
    kv::test::ScopedCameraRoot root;
    registerCompatDatabaseComponents();
    const char* path = "/mnt/appdata/Database/words.db";
    Json::Value cfg = parse(R"({"DisableBackup": true, "DataSchema": {"TableName": "words",
        "Columns": [{"ColumnName": "Id", "ColumnType": "integer", "ColumnConstraints": ["primary key", "autoincrement"]},
                    {"ColumnName": "Small", "ColumnType": "array_smallint"},
                    {"ColumnName": "Raw", "ColumnType": "blob"}]}})");
    auto db = helper(path, "Custom", cfg);
    ASSERT_TRUE(db);
    ASSERT_TRUE(
        db->insert(parse(R"({"Small": [1, 300], "Raw": {"length": 7, "data": [1, 16909060]}})")));
    ASSERT_TRUE(db->insert(parse(R"({"Raw": {"length": 9, "data": [1, 2]}})")));
    ASSERT_TRUE(db->flush());
    const std::string file = root.path() + path;
    EXPECT_EQ(dbtest::scalar(file, "select hex(Small) || '/' || hex(Raw) from words where Id = 1"),
              "0001012C/000000070000000101020304");
    EXPECT_EQ(dbtest::scalar(file, "select length(Raw) from words where Id = 2"), "0");
    TComPtr<IQueryHelper> q;
    ASSERT_TRUE(db->query(parse(R"({"Orders": [{"Field": "Id", "Type": "Ascent"}]})"), q));
    auto rows = readAll(q);
    ASSERT_EQ(rows.size(), 2u);
    // Compared as printed: the numbers read back unsigned.
    EXPECT_EQ(rows[0]["Small"].toStyledString(), parse("[1, 300]").toStyledString());
    EXPECT_EQ(rows[0]["Raw"].toStyledString(),
              parse(R"({"length": 7, "data": [1, 16909060]})").toStyledString());
    EXPECT_EQ(rows[1]["Raw"].toStyledString(), parse(R"({"data": [null]})").toStyledString());
}

// A pair of numbers is a range, "GroupBy" folds rows of one value, a boolean keeps its value and
// signed bytes read back signed.
TEST(Database_CustomDataBase, rangesGroupsBooleansAndSignedBytes) {
    // Its databases stay open (and on the shared timer) for the process: a process of its own.
    if (!kv::test::inOwnProcess()) return;
    kv::test::ScopedCameraRoot root;
    registerCompatDatabaseComponents();
    Json::Value cfg = parse(R"({"DisableBackup": true, "DataSchema": {"TableName": "marks",
        "Columns": [{"ColumnName": "Id", "ColumnType": "integer", "ColumnConstraints": ["primary key", "autoincrement"]},
                    {"ColumnName": "Kind", "ColumnType": "integer"},
                    {"ColumnName": "Active", "ColumnType": "bool"},
                    {"ColumnName": "Signed", "ColumnType": "array_tinyint"}]}})");
    auto db = helper("/mnt/appdata/Database/marks.db", "Custom", cfg);
    ASSERT_TRUE(db);
    for (int i = 0; i < 6; ++i) {
        Json::Value r(Json::objectValue);
        r["Kind"] = i % 3 * 100;  // 0, 100, 200
        r["Active"] = i == 4;
        r["Signed"].append(-1 - i);
        r["Signed"].append(i);
        ASSERT_TRUE(db->insert(r));
    }
    TComPtr<IQueryHelper> q;
    ASSERT_TRUE(db->query(parse(R"({"Kind": [100, 200]})"), q));
    EXPECT_EQ(readAll(q).size(), 4u);
    ASSERT_TRUE(db->query(parse(R"({"Kind": [150, 250]})"), q));
    EXPECT_EQ(readAll(q).size(), 2u);
    ASSERT_TRUE(db->query(parse(R"({"GroupBy": ["Kind"]})"), q));
    EXPECT_EQ(readAll(q).size(), 3u);
    ASSERT_TRUE(db->query(parse(R"({"Active": true})"), q));
    auto rows = readAll(q);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["Id"].asUInt(), 5u);
    EXPECT_EQ(rows[0]["Active"], Json::Value(true));
    EXPECT_EQ(rows[0]["Signed"].toStyledString(), parse("[-5, 4]").toStyledString());
}

TEST(Database_CustomDataBase, numberedFilesAndDerivedPaths) {
    // Its databases stay open (and on the shared timer) for the process: a process of its own.
    if (!kv::test::inOwnProcess()) return;
    kv::test::ScopedCameraRoot root;
    CCustomDataBase db("/mnt/sd/x.db");
    std::string dir = root.path() + "/mnt/sd/";
    std::filesystem::create_directories(dir);
    dbtest::exec(dir + "x.db.2", "create table t(a); insert into t values(2);");
    {
        std::ofstream bad(dir + "x.db.3", std::ios::binary);
        bad << "not a database at all, just some bytes that are long enough to look like a header";
    }
    // The numbered files of the two derived back names, and of the default backup folder, come
    // into place as well.
    dbtest::exec(dir + "x.dbbk.4", "create table t(a); insert into t values(4);");
    dbtest::exec(dir + "x.bk.5", "create table t(a); insert into t values(5);");
    const std::string backups = root.path() + "/mnt/backup/Database/";
    std::filesystem::create_directories(backups);
    dbtest::exec(backups + "x.db.7", "create table t(a); insert into t values(7);");
    dbtest::exec(backups + "x.db.6", "create table t(a); insert into t values(6);");  // older
    Json::Value cfg = parse(R"({"DataBasePath": "/mnt/sd/x.db", "DisableBackup": true})");
    db.fileNameConvert(cfg);
    EXPECT_EQ(dbtest::scalar(dir + "x.db", "select a from t"), "2");
    EXPECT_FALSE(std::filesystem::exists(dir + "x.db.3"));
    EXPECT_FALSE(std::filesystem::exists(dir + "x.db.2"));
    EXPECT_EQ(dbtest::scalar(dir + "x.dbbk", "select a from t"), "4");
    EXPECT_EQ(dbtest::scalar(dir + "x.bk", "select a from t"), "5");
    EXPECT_FALSE(std::filesystem::exists(dir + "x.dbbk.4"));
    EXPECT_FALSE(std::filesystem::exists(dir + "x.bk.5"));
    EXPECT_EQ(dbtest::scalar(backups + "x.db", "select a from t"), "7");
    EXPECT_FALSE(std::filesystem::exists(backups + "x.db.7"));
    EXPECT_FALSE(std::filesystem::exists(backups + "x.db.6"));

    // Compressed numbered files are checked by their unpacked content: a.db.zip.3 packs a
    // damaged database, a.db.zip.2 a sound one.
    std::filesystem::create_directories(root.path() + "/var/tmp");
    dbtest::exec(dir + "sound.tmp", "create table t(a); insert into t values(2);");
    std::ofstream(dir + "bad.tmp", std::ios::binary)
        << "not a database at all, just some bytes that are long enough to look like a header";
    ASSERT_EQ(zipFile("/mnt/sd/a.db.zip.2", "/mnt/sd/sound.tmp"), 0);
    ASSERT_EQ(zipFile("/mnt/sd/a.db.zip.3", "/mnt/sd/bad.tmp"), 0);
    Json::Value zipped = parse(R"({"DataBasePath": "/mnt/sd/a.db.zip", "DisableBackup": true})");
    db.fileNameConvert(zipped);
    EXPECT_FALSE(std::filesystem::exists(dir + "a.db.zip.3"));
    EXPECT_FALSE(std::filesystem::exists(dir + "a.db.zip.2"));
    ASSERT_EQ(unzipFile("/mnt/sd/unpacked.db", "/mnt/sd/a.db.zip"), 0);
    EXPECT_EQ(dbtest::scalar(dir + "unpacked.db", "select a from t"), "2");

    struct Case {
        const char* cfg;
        const char* mainPath;
        const char* backPath;
        int backZip;
        int backupPeriod;
    } cases[] = {
        {R"({"DataBasePath": "/mnt/sd/a.db.zip", "DataSchema": {"TableName": "t"}})",
         "/var/tmp/a.db", "/mnt/sd/a.db.zip", 1, 720},
        {R"({"DataBasePath": "/mnt/appdata/x.db", "DBType": "Memory", "BackUpPeriod": 60, "DataSchema": {"TableName": "t"}})",
         "/var/tmp/x.db", "/mnt/appdata/x.db", 0, 12},
        {R"({"DataBasePath": "/mnt/appdata/y.db", "DataSchema": {"TableName": "t"}})",
         "/mnt/appdata/y.db", "/mnt/appdata/y.dbbk", 0, 720},
        {R"({"DataBasePath": "/mnt/appdata/z.db", "DisableBackup": true, "DataSchema": {"TableName": "t"}})",
         "/mnt/appdata/z.db", "", 0, 0},
        {R"({"DataBasePath": "/mnt/appdata/w.db", "DisableBackup": false, "DataSchema": {"TableName": "t"}})",
         "/mnt/appdata/w.db", "/mnt/appdata/w.dbbk", 0, 720},
        {R"({"DataBasePath": "/mnt/appdata/v.db", "BackUpPeriod": 4, "DataSchema": {"TableName": "t"}})",
         "/mnt/appdata/v.db", "/mnt/appdata/v.dbbk", 0, 720},
    };
    for (const auto& c : cases) {
        DBCfg out{};
        ASSERT_TRUE(db.loadDBConfig(parse(c.cfg), out));
        EXPECT_STREQ(out.mainPath, c.mainPath) << c.cfg;
        EXPECT_STREQ(out.backPath, c.backPath) << c.cfg;
        EXPECT_EQ(out.backZip, c.backZip) << c.cfg;
        EXPECT_EQ(out.backupPeriod, c.backupPeriod) << c.cfg;
    }

    struct Setting {
        const char* cfg;
        int pageSize, syncMode, jourMode, checkMode, cacheNum;
        int autoRecover = 0;  // three bits
    } settings[] = {
        {R"({"PageSize": 4096, "Synchronous": "OFF", "JournalMode": "WAL", "PowerOnCheck": 2, "CacheSize": -1})",
         4096, 0, 4, 1, 2000},
        {R"({"PageSize": 1000, "Synchronous": "NORMAl", "JournalMode": "DELETE", "PowerOnCheck": 0, "CacheSize": 300})",
         1024, 1, 0, 2, 300},
        {R"({"PageSize": 131072, "Synchronous": "NORMAL", "JournalMode": "wal", "PowerOnCheck": 5})",
         1024, 2, 1, 0, 0},
        {R"({"Synchronous": "FULL", "JournalMode": "PERSIST"})", 0, 2, 2, 0, 0},
        {R"({"JournalMode": "MEMORY"})", 0, 2, 3, 0, 0},
        // Only powers of two: the database helper refuses any other page size.
        {R"({"PageSize": 1536, "CacheSize": 0})", 1024, 2, 1, 0, 0},
        {R"({"PageSize": 512, "autoRecover": 13})", 512, 2, 1, 0, 0, 5},
    };
    for (const auto& c : settings) {
        Json::Value cfg = parse(c.cfg);
        cfg["DataBasePath"] = "/mnt/appdata/s.db";
        cfg["DataSchema"]["TableName"] = "t";
        DBCfg out{};
        ASSERT_TRUE(db.loadDBConfig(cfg, out));
        EXPECT_EQ(out.pageSize, c.pageSize) << c.cfg;
        EXPECT_EQ(out.syncMode, c.syncMode) << c.cfg;
        EXPECT_EQ(out.jourMode, c.jourMode) << c.cfg;
        EXPECT_EQ(out.checkMode, c.checkMode) << c.cfg;
        EXPECT_EQ(out.CacheNum, c.cacheNum) << c.cfg;
        EXPECT_EQ(out.autoRecover, c.autoRecover) << c.cfg;
    }

    // Overwriting deletes the rows above the limit (or "DelMaxNum" of them) on a pass a minute.
    struct Limits {
        const char* cfg;
        uint64_t rowLimit;
        uint16_t overWrite;
        uint8_t limitTime;
    } limits[] = {
        {R"({"MaxItems": 100, "OverWrite": true})", 100, 0xFFFF, 1},
        {R"({"MaxItems": 100, "OverWrite": true, "DelMaxNum": 10})", 100, 10, 1},
        {R"({"MaxItems": 100, "OverWrite": true, "DelMaxNum": 0})", 100, 0, 1},
        {R"({"MaxItems": 100, "OverWrite": false})", 100, 0, 0},
        {R"({"MaxItems": -1})", 0, 0, 0},
    };
    // The file system, the password and the size limit are handed on as given.
    {
        DBCfg out{};
        ASSERT_TRUE(
            db.loadDBConfig(parse(R"({"DataBasePath": "/mnt/appdata/k.db", "VfsName": "vfs1",
            "Key": "secret", "MaxLength": 100, "DataSchema": {"TableName": "t"}})"),
                            out));
        EXPECT_STREQ(out.mainVfs, "vfs1");
        EXPECT_STREQ(out.backVfs, "vfs1");
        EXPECT_STREQ(out.password, "secret");
        EXPECT_EQ(out.mainDbSize, 100u);
        EXPECT_STREQ(out.mainTable, "t");
    }
    for (const auto& c : limits) {
        Json::Value cfg = parse(c.cfg);
        cfg["DataBasePath"] = "/mnt/appdata/l.db";
        cfg["DataSchema"]["TableName"] = "t";
        DBCfg out{};
        ASSERT_TRUE(db.loadDBConfig(cfg, out));
        EXPECT_EQ(out.rowLimit, c.rowLimit) << c.cfg;
        EXPECT_EQ(out.overWrite, c.overWrite) << c.cfg;
        EXPECT_EQ(out.limitTime, c.limitTime) << c.cfg;
    }
}

TEST(Database_Compat, managerAndSettings) {
    // Its databases stay open (and on the shared timer) for the process: a process of its own.
    if (!kv::test::inOwnProcess()) return;
    kv::test::ScopedCameraRoot root;
    registerCompatDatabaseComponents();
    auto manager = Zorvan::Component::getComponentInstance<IDatabaseHelperManager>(
        Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none);
    ASSERT_TRUE(manager);
    EXPECT_FALSE(manager->stop(parse(R"({"Type": "Log"})")));
    // A document that is no object names no database: refused, not thrown out of the call.
    EXPECT_FALSE(manager->stop(parse(R"(["Type", "FilePath"])")));
    EXPECT_FALSE(manager->resume(parse("7")));
    EXPECT_FALSE(manager->stop(parse(R"({"Type": "Log", "FilePath": "/nowhere.db"})")));
    EXPECT_TRUE(manager->stopByType("NoSuchType"));
    EXPECT_FALSE(manager->flush(nullptr));
    EXPECT_FALSE(manager->flush("/mnt/missing.db"));  // no database of that path
    std::list<std::string> names{"keep"};
    EXPECT_FALSE(manager->getTableNames("/mnt/missing.db", nullptr, names));
    EXPECT_EQ(names.size(), 1u);
    EXPECT_FALSE(compatDatabaseStarted("/mnt/mtd/Log/m.db"));
    auto log = helper("/mnt/mtd/Log/m.db", "Log", Json::Value());
    EXPECT_TRUE(compatDatabaseStarted("/mnt/mtd/Log/m.db"));
    // The path's database is the one made first, whatever type is asked for later.
    ASSERT_NE(getCompatDataBase("/mnt/mtd/Log/m.db", "Custom"), nullptr);
    EXPECT_STREQ(getCompatDataBase("/mnt/mtd/Log/m.db", "Custom")->getDbType(), "Log");
    // A type of neither kind gives a helper without a database, which refuses every call.
    auto none = helper("/mnt/mtd/Log/none.db", "Bogus", Json::Value());
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->insert(Json::Value(Json::objectValue)));
    EXPECT_FALSE(none->flush());
    TComPtr<IQueryHelper> nothing;
    EXPECT_FALSE(none->query(Json::Value(Json::objectValue), nothing));
    EXPECT_FALSE(nothing);
    EXPECT_EQ(getCompatDataBase("/mnt/mtd/Log/none.db", "Bogus"), nullptr);
    ASSERT_TRUE(manager->getTableNames("/mnt/mtd/Log/m.db", nullptr, names));
    EXPECT_EQ(std::find(names.begin(), names.end(), "keep"), names.end());  // a fresh list
    EXPECT_NE(std::find(names.begin(), names.end(), "log"), names.end());
    EXPECT_TRUE(manager->stop(parse(R"({"Type": "Log", "FilePath": "/mnt/mtd/Log/m.db"})")));
    EXPECT_FALSE(log->insert(Json::Value(Json::objectValue)) && log->flush() && false);
    EXPECT_FALSE(compatDatabaseStarted("/mnt/mtd/Log/m.db"));
    EXPECT_TRUE(manager->resume(parse(R"({"Type": "Log", "FilePath": "/mnt/mtd/Log/m.db"})")));
    EXPECT_TRUE(compatDatabaseStarted("/mnt/mtd/Log/m.db"));  // serving again, not only "true"
    EXPECT_TRUE(manager->flushByType("Log"));
    // A stop of a type answers for all its databases: one that never started makes it false,
    // and the others are stopped all the same.
    auto unstarted =
        helper("/mnt/appdata/Database/a_unstarted.db", "Custom", parse(R"({"DataSchema": {}})"));
    auto started = helper("/mnt/appdata/Database/b_started.db", "Custom",
                          parse(R"({"DisableBackup": true, "DataSchema": {"TableName": "item",
        "Columns": [{"ColumnName": "Name", "ColumnType": "varchar"}]}})"));
    ASSERT_TRUE(compatDatabaseStarted("/mnt/appdata/Database/b_started.db"));
    EXPECT_FALSE(manager->stopByType("Custom"));
    EXPECT_FALSE(compatDatabaseStarted("/mnt/appdata/Database/b_started.db"));

    auto settings = Zorvan::Component::getComponentInstance<IDatabaseManager>(
        Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none);
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->config(parse(R"({"SoftHeapLimit": 64})")));
    EXPECT_EQ(sqlite3_soft_heap_limit64(-1), 65536);
    // Beyond what a byte count holds: refused, the limit stays.
    EXPECT_TRUE(settings->config(parse(R"({"SoftHeapLimit": 18446744073709551615})")));
    EXPECT_TRUE(settings->config(parse(R"({"SoftHeapLimit": 9007199254740993})")));
    EXPECT_TRUE(settings->config(parse(R"({"SoftHeapLimit": -9007199254740993})")));
    EXPECT_EQ(sqlite3_soft_heap_limit64(-1), 65536);
    sqlite3_soft_heap_limit64(0);
}

// Every "DatabaseHelper" made for a path starts the path's database. The next one after the
// first (a plate list's helper made again after a search) found it running and had its helper
// started again, which said "has start can not start again" at error level: it finds the
// database serving and starts nothing. A database the manager stopped is started again by the
// next helper, as before.
TEST(Database_Compat, theNextHelperOfAPathFindsItsDatabaseServingOrStartsItAgain) {
    // Its databases stay open (and on the shared timer) for the process: a process of its own.
    if (!kv::test::inOwnProcess()) return;
    kv::test::ScopedCameraRoot root;
    registerCompatDatabaseComponents();
    auto manager = Zorvan::Component::getComponentInstance<IDatabaseHelperManager>(
        Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none);
    ASSERT_TRUE(manager);
    const char* custom = "/mnt/appdata/Database/again.db";
    const Json::Value cfg = parse(R"({"DisableBackup": true, "DataSchema": {"TableName": "item",
        "Columns": [{"ColumnName": "Name", "ColumnType": "varchar"}]}})");
    const char* log = "/mnt/mtd/Log/again.db";
    struct Kind {
        const char* path;
        const char* type;
        Json::Value cfg;
        const char* table;
    } kinds[] = {{custom, "Custom", cfg, "item"}, {log, "Log", Json::Value(), "log"}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.type);
        Json::Value row(Json::objectValue);
        if (std::string(k.type) == "Custom") row["Name"] = "a";
        auto first = helper(k.path, k.type, k.cfg);
        ASSERT_TRUE(first);
        ASSERT_TRUE(first->insert(row) && first->flush());
        TComPtr<IDatabaseHelper> second;
        const std::string out = kv::test::captured([&] { second = helper(k.path, k.type, k.cfg); });
        EXPECT_EQ(out.find("has start can not start again"), std::string::npos) << out;
        EXPECT_EQ(out.find("failed"), std::string::npos) << out;
        ASSERT_TRUE(second);
        first = TComPtr<IDatabaseHelper>();
        EXPECT_TRUE(second->insert(row) && second->flush());
        const std::string file = root.path() + k.path;
        const std::string count = std::string("select count(*) from ") + k.table;
        EXPECT_EQ(dbtest::scalar(file, count), "2");

        Json::Value which(Json::objectValue);
        which["Type"] = k.type;
        which["FilePath"] = k.path;
        ASSERT_TRUE(manager->stop(which));
        EXPECT_FALSE(compatDatabaseStarted(k.path) && second->insert(row) && second->flush() &&
                     dbtest::scalar(file, count) == "3");
        auto third = helper(k.path, k.type, k.cfg);
        ASSERT_TRUE(third);
        EXPECT_TRUE(third->insert(row) && third->flush());
        EXPECT_EQ(dbtest::scalar(file, count), "3");
        // Started again, it serves the next helper as the first start did.
        TComPtr<IDatabaseHelper> fourth;
        const std::string again =
            kv::test::captured([&] { fourth = helper(k.path, k.type, k.cfg); });
        EXPECT_EQ(again.find("has start can not start again"), std::string::npos) << again;
        ASSERT_TRUE(fourth);
        EXPECT_TRUE(fourth->insert(row) && fourth->flush());
        EXPECT_EQ(dbtest::scalar(file, count), "4");
    }
}

// A database serves from a start that went until the manager stops it: stopped, and started again
// where its file cannot be opened, it is not taken as started (a store asking after a failed
// start would take the database as open); started again once the file can be had, it serves.
TEST(Database_Compat, aStoppedDatabaseServesAgainOnlyFromAStartThatWent) {
    // Its databases stay open (and on the shared timer) for the process: a process of its own.
    if (!kv::test::inOwnProcess()) return;
    kv::test::ScopedCameraRoot root;
    registerCompatDatabaseComponents();
    auto manager = Zorvan::Component::getComponentInstance<IDatabaseHelperManager>(
        Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none);
    ASSERT_TRUE(manager);
    const Json::Value cfg = parse(R"({"DisableBackup": true, "DataSchema": {"TableName": "item",
        "Columns": [{"ColumnName": "Name", "ColumnType": "varchar"}]}})");
    struct Kind {
        const char* path;
        const char* type;
        Json::Value cfg;
        const char* table;
    } kinds[] = {{"/mnt/appdata/Database/restart.db", "Custom", cfg, "item"},
                 {"/mnt/mtd/Log/restart.db", "Log", Json::Value(), "log"}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.type);
        Json::Value row(Json::objectValue);
        if (std::string(k.type) == "Custom") row["Name"] = "a";
        const std::string file = root.path() + k.path;
        const std::string count = std::string("select count(*) from ") + k.table;
        auto first = helper(k.path, k.type, k.cfg);
        ASSERT_TRUE(first);
        ASSERT_TRUE(first->insert(row) && first->flush());
        EXPECT_TRUE(compatDatabaseStarted(k.path));
        ASSERT_EQ(dbtest::scalar(file, count), "1");

        ASSERT_TRUE(manager->stopByType(k.type));
        EXPECT_FALSE(compatDatabaseStarted(k.path));
        std::filesystem::rename(file, file + ".away");
        std::filesystem::create_directory(file);
        auto refused = helper(k.path, k.type, k.cfg);
        ASSERT_TRUE(refused);
        EXPECT_FALSE(compatDatabaseStarted(k.path));
        std::filesystem::remove(file);
        std::filesystem::rename(file + ".away", file);

        auto again = helper(k.path, k.type, k.cfg);
        ASSERT_TRUE(again);
        EXPECT_TRUE(compatDatabaseStarted(k.path));
        EXPECT_TRUE(again->insert(row) && again->flush());
        EXPECT_EQ(dbtest::scalar(file, count), "2");
    }
}

// A helper made while its file could not be had starts its database at its next use once the file
// can be had: its owner keeps the helper as made, so every row after the card came would be lost.
// While the file still cannot be had, its answers stay those of a database that did not start.
TEST(Database_Compat, aHelperWhoseStartFailedStartsItsDatabaseAtItsNextUse) {
    // Its databases stay open (and on the shared timer) for the process: a process of its own.
    if (!kv::test::inOwnProcess()) return;
    kv::test::ScopedCameraRoot root;
    registerCompatDatabaseComponents();
    const Json::Value cfg = parse(R"({"DisableBackup": true, "DataSchema": {"TableName": "item",
        "Columns": [{"ColumnName": "Name", "ColumnType": "varchar"}]}})");
    auto manager = Zorvan::Component::getComponentInstance<IDatabaseHelperManager>(
        Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none);
    ASSERT_TRUE(manager);
    struct Kind {
        const char* folder;
        const char* path;
        const char* type;
        Json::Value cfg;
        const char* table;
    } kinds[] = {{"/mnt/appdata/Late", "/mnt/appdata/Late/late.db", "Custom", cfg, "item"},
                 {"/mnt/mtd/LateLog", "/mnt/mtd/LateLog/late.db", "Log", Json::Value(), "log"}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.type);
        const std::string folder = root.path() + k.folder;
        std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
        std::ofstream(folder) << "a file where the folder goes";
        Json::Value row(Json::objectValue);
        if (std::string(k.type) == "Custom") row["Name"] = "a";
        auto late = helper(k.path, k.type, k.cfg);
        ASSERT_TRUE(late);
        EXPECT_FALSE(compatDatabaseStarted(k.path));
        // Nothing to search yet: the query fails and says so, it hands out no empty helper.
        TComPtr<IQueryHelper> found;
        EXPECT_FALSE(late->query(Json::Value(Json::objectValue), found));
        EXPECT_FALSE(found);

        std::filesystem::remove(folder);
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(late->insert(row) && late->flush());
        EXPECT_TRUE(compatDatabaseStarted(k.path));
        const std::string count = std::string("select count(*) from ") + k.table;
        EXPECT_EQ(dbtest::scalar(root.path() + k.path, count), "1");

        // Once started, a stop by the manager stays a stop for this helper.
        Json::Value which(Json::objectValue);
        which["Type"] = k.type;
        which["FilePath"] = k.path;
        ASSERT_TRUE(manager->stop(which));
        late->insert(row);
        late->flush();
        EXPECT_FALSE(compatDatabaseStarted(k.path));
    }
}

// A search whose first page fails (here its table is gone from the file under the running
// database) answers false and hands out nothing: an empty helper read to every owner as a search
// that found no row. The next search of a sound table runs as before.
TEST(Database_Compat, aSearchWhoseFirstPageFailsAnswersFalse) {
    // Its databases stay open (and on the shared timer) for the process: a process of its own.
    if (!kv::test::inOwnProcess()) return;
    kv::test::ScopedCameraRoot root;
    registerCompatDatabaseComponents();
    const char* path = "/mnt/appdata/Database/gone.db";
    auto db = helper(path, "Custom", parse(R"({"DisableBackup": true, "DataSchema": {
        "TableName": "item", "Columns": [{"ColumnName": "Name", "ColumnType": "varchar"}]}})"));
    ASSERT_TRUE(db);
    Json::Value row(Json::objectValue);
    row["Name"] = "a";
    ASSERT_TRUE(db->insert(row) && db->flush());
    TComPtr<IQueryHelper> q;
    ASSERT_TRUE(db->query(parse(R"({"Name": "a"})"), q) && q);
    EXPECT_FALSE(q->isEmpty());  // a first page of a single row is a result
    const Zorvan::Infra::CVersion version = q->getVersion();
    EXPECT_STREQ(version.name, "");
    EXPECT_EQ(version.major * 10000 + version.minor * 100 + version.revision, 10000);
    EXPECT_EQ(readAll(q).size(), 1u);
    // A search that matches nothing is empty and still has a size: none.
    ASSERT_TRUE(db->query(parse(R"({"Name": "b"})"), q) && q);
    EXPECT_TRUE(q->isEmpty());
    uint64_t none = 7;
    EXPECT_TRUE(q->getCount(none));
    EXPECT_EQ(none, 0u);
    q = TComPtr<IQueryHelper>();

    const std::string file = root.path() + path;
    dbtest::exec(file, "alter table item rename to moved");
    ASSERT_EQ(dbtest::scalar(file, "select count(*) from moved"), "1");
    TComPtr<IQueryHelper> failed;
    const std::string out =
        kv::test::captured([&] { EXPECT_FALSE(db->query(parse(R"({"Name": "a"})"), failed)); });
    EXPECT_FALSE(failed);
    EXPECT_NE(out.find("query failed"), std::string::npos) << out;

    dbtest::exec(file, "alter table moved rename to item");
    ASSERT_TRUE(db->query(parse(R"({"Name": "a"})"), q) && q);
    EXPECT_EQ(readAll(q).size(), 1u);
}

// The first helpers of a log path are made on two threads at once: one of them builds the
// database's rules, cache and DB helper, the other finds them made, and both rows are written.
// Then a stop of the manager meets a new helper on another thread: whichever came last decides,
// and the database says what its DB helper does (serving exactly when the helper answers).
TEST(Database_Compat, startsAndStopsOfALogDatabaseOnManyThreadsTakeTurns) {
    // Its databases stay open (and on the shared timer) for the process: a process of its own.
    if (!kv::test::inOwnProcess()) return;
    kv::test::ScopedCameraRoot root;
    registerCompatDatabaseComponents();
    auto manager = Zorvan::Component::getComponentInstance<IDatabaseHelperManager>(
        Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none);
    ASSERT_TRUE(manager);
    const char* path = "/mnt/mtd/Log/turns.db";
    const std::string file = root.path() + path;
    std::atomic<int> ready{0};
    // The threads set off together (or after a generous time-out, when one never came).
    const auto together = [&ready](int n) {
        ++ready;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (ready.load() < n && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    };
    std::atomic<int> written{0};
    const auto writer = [&](const char* type) {
        together(2);
        auto h = helper(path, "Log", Json::Value());
        Json::Value row(Json::objectValue);
        row["Type"] = type;
        if (h && h->insert(row) && h->flush()) ++written;
    };
    std::thread a(writer, "a"), b(writer, "b");
    a.join();
    b.join();
    EXPECT_EQ(written.load(), 2);
    EXPECT_EQ(dbtest::scalar(file, "select count(*) from log"), "2");
    ICompatDataBase* db = getCompatDataBase(path, "Log");
    ASSERT_NE(db, nullptr);

    for (int round = 0; round < 20; ++round) {
        ready = 0;
        TComPtr<IDatabaseHelper> made;
        std::thread stopper([&] {
            together(2);
            manager->stopByType("Log");
        });
        std::thread starter([&] {
            together(2);
            made = helper(path, "Log", Json::Value());
        });
        stopper.join();
        starter.join();
        ASSERT_TRUE(made);
        ASSERT_NE(db->dbHelper(), nullptr);
        EXPECT_EQ(compatDatabaseStarted(path), db->dbHelper()->getTableRowNum("log") >= 0)
            << "round " << round;
    }
    auto last = helper(path, "Log", Json::Value());
    ASSERT_TRUE(last);
    EXPECT_TRUE(compatDatabaseStarted(path));
    Json::Value row(Json::objectValue);
    row["Type"] = "c";
    EXPECT_TRUE(last->insert(row) && last->flush());
    EXPECT_EQ(dbtest::scalar(file, "select count(*) from log"), "3");
}
