#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include <json/json.h>
#include <unistd.h>

#include "app/database/Backup.h"
#include "app/database/DBHelper.h"
#include "app/database/DataOperator.h"
#include "app/database/DbLog.h"
#include "app/database/InterThread.h"
#include "app/database/Sqlite.h"
#include "app/database/test/TestSchema.h"
#include "platform/path/TestRoot.h"

using namespace Zorvan::Database;
using dbtest::col;

namespace {

constexpr const char* kPath = "/mnt/appdata/Database/event.db";

std::vector<dbtest::Table> eventSchema() {
    return {{"event",
             {col("id", COL_TYPE_INTEGER, COL_ATTR_PRIMARY | COL_ATTR_AUTOINC),
              col("time", COL_TYPE_BIGINT), col("name", COL_TYPE_VARCHAR, 0, 64),
              col("data", COL_TYPE_BLOB)},
             {dbtest::index("event_time", {"time"})}}};
}

std::vector<ColCfg> rowCols() {
    return {col("time", 2), col("name", 4), col("data", 5)};
}

ITable* rows(int from, int n) {
    ITable* t = dbtest::makeTable(rowCols(), static_cast<uint32_t>(n));
    for (int i = from; i < from + n; ++i) {
        t->appendData(0, static_cast<int64_t>(i));
        t->appendData(1, ("name" + std::to_string(i)).c_str());
        uint8_t bytes[3] = {static_cast<uint8_t>(i), 0, 0xFF};
        CPacket blob = makePacket(bytes, 3);
        t->appendData(2, blob);
    }
    return t;
}

// A packet holding a copy of a text's bytes.
CPacket packetOf(const std::string& bytes) {
    return makePacket(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Lets the helper's main file grow by no page beyond those it has now.
void capAtItsPages(CDBHelper* h) {
    const std::string pages = dbtest::scalarOf(h->mainHandle(), "PRAGMA page_count");
    dbtest::scalarOf(h->mainHandle(), "PRAGMA max_page_count = " + pages);
}

// Writes length bytes of one value over a file from at on: pages made unreadable.
void overwrite(const std::string& path, long at, long length, char byte = '\x5a') {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    const std::string junk(static_cast<size_t>(length), byte);
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

// The temporary files' folder is SQLite's for the whole process: the next case finds it unset.
struct ScopedTempFolderReset {
    ~ScopedTempFolderReset() {
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        execSql(db, "PRAGMA temp_store_directory = ''");
        sqlite3_close(db);
    }
};

class Database_Helper : public ::testing::Test {
protected:
    std::string file(const char* path = kPath) const { return m_root.path() + path; }

    // Configures and starts the helper of a path with the event schema.
    CDBHelper* open(DBCfg cfg, int expectCfg = 0) {
        CDBHelper* h = getDBHelper(cfg.mainPath[0] == ':' ? cfg.backPath : cfg.mainPath);
        EXPECT_EQ(h->setDBCfg(&cfg), expectCfg);
        if (expectCfg != 0) return h;
        auto tables = eventSchema();
        auto t = dbtest::cfgs(tables);
        EXPECT_EQ(h->setTableCfg(t.data(), 1), 0);
        EXPECT_EQ(h->start(), 0);
        return h;
    }

    int64_t insertRows(CDBHelper* h, int from, int n) {
        ITable* t = rows(from, n);
        std::list<int> failed;
        std::vector<int64_t> ids(static_cast<size_t>(n));
        int r = h->insert("event", t, failed, ids.data());
        destroyTable(t);
        EXPECT_TRUE(failed.empty());
        return r;
    }

    std::vector<int64_t> times(CDBHelper* h, const char* cond = "1=1 order by time") {
        std::vector<ColCfg> cols = {col("time", 2)};
        ITable* out = dbtest::makeTable(cols, 4);
        std::vector<int64_t> all;
        uint64_t session = 0;
        do {
            int n = h->query(out, "event", session == 0 ? cond : "", session, nullptr, nullptr);
            if (n < 0) break;
            for (int i = 0; i < n; ++i) {
                int64_t v = 0;
                out->getData(0, static_cast<uint32_t>(i), v);
                all.push_back(v);
            }
        } while (session != 0);
        destroyTable(out);
        return all;
    }

    // The periodic copy of a helper whose configuration sets no period: the first maintenance
    // tick counts down, the next one brings the back file up to date.
    static void copyToBack(CDBHelper* h) {
        h->onThread();
        h->onThread();
    }

    // The maintenance ticks of a database start from a random count, so that the periodic work
    // of many databases is spread; seeded here, the next start's count is known: the result is
    // the number of ticks after that start up to the first hourly one (a vacuum every 720).
    static int ticksToVacuum() {
        std::srand(7);
        const uint32_t first = static_cast<uint32_t>(std::rand());
        std::srand(7);
        return 720 - static_cast<int>(first % 720);
    }

    kv::test::ScopedCameraRoot m_root;
};

}  // namespace

TEST_F(Database_Helper, servesInsertQueryUpdateRemove) {
    CDBHelper* h = open(dbtest::dbCfg(kPath, "event"));
    EXPECT_EQ(insertRows(h, 0, 10), 10);
    EXPECT_EQ(h->getTableRowNum("event"), 10);
    EXPECT_EQ(times(h).size(), 10u);  // three pages of four through one session

    ITable* values = dbtest::makeTable({col("name", 4)}, 1);
    values->appendData(0, "name3");
    ITable* change = dbtest::makeTable({col("time", 2)}, 1);
    change->appendData(0, int64_t{300});
    EXPECT_EQ(h->update("event", change, "name = ?", values), 1);
    EXPECT_EQ(times(h, "time >= 300").size(), 1u);
    EXPECT_EQ(h->remove("event", "name = ?", values), 1);
    EXPECT_EQ(h->getTableRowNum("event"), 9);
    EXPECT_EQ(h->remove("event", "time < 5", nullptr), 4);
    EXPECT_EQ(h->getTableRowNum("event"), 5);
    destroyTable(values);
    destroyTable(change);

    EXPECT_EQ(h->setDBVersion(3), 0);
    EXPECT_EQ(h->getDBVersion(), 3);
    EXPECT_EQ(h->setDBVersion(-1), -1);
    EXPECT_EQ(h->getDBVersion(), 3);
    EXPECT_EQ(h->setDBVersion(0), 0);  // 0 is a version like any other
    EXPECT_EQ(h->getDBVersion(), 0);
    char kind = 0;
    char owner[64] = {0};
    EXPECT_GE(h->getTableNameByCol("name", kind, owner, sizeof owner), 0);
    EXPECT_STREQ(owner, "event");
    EXPECT_EQ(h->stop(), 0);
    EXPECT_EQ(h->getTableNameByCol("name", kind, owner, sizeof owner), -1);  // relations let go
    EXPECT_EQ(insertRows(h, 20, 1), -1);
    EXPECT_EQ(getLastError(), 0x100E0002u);
    // Every data operation is refused while stopped and says why; none of them touches the rows.
    std::list<int> failedRows;
    ITable* some = rows(20, 1);
    const std::vector<std::pair<const char*, std::function<int64_t()>>> refused = {
        {"transBegin", [&] { return h->transBegin(0); }},
        {"transCommit", [&] { return h->transCommit(0); }},
        {"transRollBack", [&] { return h->transRollBack(0); }},
        {"insert", [&] { return h->insert("event", some, failedRows, nullptr); }},
        {"remove", [&] { return h->remove("event", "1=1", nullptr); }},
        {"update", [&] { return h->update("event", some, "1=1", nullptr); }},
        {"customUpdate", [&] { return h->customUpdate("event", "time", "time + 1", "1=1"); }},
        {"resetSession", [&] { return h->resetSession(1); }},
        {"getTableRowNum", [&] { return h->getTableRowNum("event"); }},
        {"removeAll", [&] { return h->removeAll({"event"}); }},
        {"removeIndex", [&] { return h->removeIndex({"event_time"}); }},
        {"replace", [&] { return h->replace("event", some, {1}, "x"); }},
    };
    for (const auto& [what, call] : refused) {
        setLastError(0);
        EXPECT_EQ(call(), -1) << what;
        EXPECT_EQ(getLastError(), 0x100E0002u) << what;
    }
    destroyTable(some);
    setLastError(0);
    EXPECT_EQ(h->transState(), 1);
    EXPECT_EQ(getLastError(), 0x100E0002u);
    uint64_t session = 7;
    ITable* out = dbtest::makeTable({col("time", 2)}, 1);
    EXPECT_EQ(h->query(out, "event", "1=1", session, nullptr, nullptr), -1);
    EXPECT_EQ(session, 0u);
    destroyTable(out);
    EXPECT_EQ(h->start(), 0);
    EXPECT_EQ(h->getTableRowNum("event"), 5);
    EXPECT_EQ(h->getTableRowNum(nullptr), -1);
    h->release();
}

TEST_F(Database_Helper, lifecycleRefusals) {
    EXPECT_EQ(getDBHelper(nullptr), nullptr);
    CDBHelper* h = getDBHelper(kPath);
    CDBHelper* same = getDBHelper(kPath);
    EXPECT_EQ(h, same);
    same->release();
    DBCfg c = dbtest::dbCfg(kPath, "event");
    ASSERT_EQ(h->setDBCfg(&c), 0);
    EXPECT_EQ(h->start(), -1);  // no tables yet
    ArrayConvertCfg convert{};
    EXPECT_EQ(h->arrayConvert(1, 2, &convert, 1), -1);  // no tables to convert into
    EXPECT_EQ(h->arrayConvert(1, 2, nullptr, 1), -1);
    auto tables = eventSchema();
    auto t = dbtest::cfgs(tables);
    ASSERT_EQ(h->setTableCfg(t.data(), 1), 0);
    TrigCfg trig{};
    copyText(trig.name, "event_clear", 64);
    trig.when = 2;
    trig.action = 2;
    trig.forEach = 1;
    copyText(trig.table, "event", 64);
    copyText(trig.todo, "delete from event where time < 0", 512);
    EXPECT_EQ(h->setTrigCfg(&trig, 1), 0);
    ASSERT_EQ(h->start(), 0);
    EXPECT_EQ(h->start(), 0);                // a second start only logs
    EXPECT_EQ(h->setTrigCfg(&trig, 1), -1);  // triggers only before start
    EXPECT_EQ(h->replace("event", nullptr, {1}, "x"), -1);
    EXPECT_EQ(h->replace("event", nullptr, {}, ""), -101);
    EXPECT_EQ(
        dbtest::scalar(file(), "select count(*) from sqlite_master where name = 'event_clear'"),
        "1");
    h->release();
    CDBHelper* fresh = getDBHelper(kPath);
    EXPECT_EQ(fresh->getDBVersion(), -1);  // a new helper, nothing opened yet
    fresh->release();
}

// Damage reported by a data call stops the service at once; a stop and a start on a file that
// checks sound serve again (the stop forgets the recovery state).
TEST_F(Database_Helper, aStopForgetsReportedDamageAndTheNextStartServes) {
    DBCfg c = dbtest::dbCfg(kPath, "event");
    c.autoRecover = 0;  // no tick mends anything meanwhile
    CDBHelper* h = open(c);
    EXPECT_EQ(insertRows(h, 0, 2), 2);
    int code = -11;
    EXPECT_EQ(h->errCodeHandle(code), -11);
    setLastError(0);
    EXPECT_EQ(h->getTableRowNum("event"), -1);
    EXPECT_EQ(getLastError(), 0x100E0003u);
    setLastError(0);
    EXPECT_EQ(h->transState(), 1);
    EXPECT_EQ(getLastError(), 0x100E0003u);
    EXPECT_EQ(h->stop(), 0);
    EXPECT_EQ(h->start(), 0);
    EXPECT_EQ(h->getTableRowNum("event"), 2);
    EXPECT_EQ(insertRows(h, 2, 1), 1);
    h->release();
}

// In WAL mode the first maintenance tick, and then one in twelve, folds the log back into the
// main file and truncates it.
TEST_F(Database_Helper, theWriteAheadLogIsFoldedBackOnTheFirstTickOfEachMinute) {
    DBCfg c = dbtest::dbCfg(kPath, "event");
    c.jourMode = 4;
    CDBHelper* h = open(c);
    const std::string wal = file() + "-wal";
    auto walSize = [&] {
        std::error_code ec;
        const auto n = std::filesystem::file_size(wal, ec);
        return ec ? 0 : static_cast<uint64_t>(n);
    };
    EXPECT_EQ(insertRows(h, 0, 20), 20);
    ASSERT_GT(walSize(), 0u);
    h->onThread();
    EXPECT_EQ(walSize(), 0u);
    EXPECT_EQ(insertRows(h, 20, 20), 20);
    for (int tick = 1; tick < 12; ++tick) h->onThread();
    EXPECT_GT(walSize(), 0u) << "not before the twelfth tick";
    h->onThread();
    EXPECT_EQ(walSize(), 0u);
    EXPECT_EQ(h->getTableRowNum("event"), 40);
    h->release();
}

// An insert or update that finds the file full, with overwrite on, makes room and asks the caller
// to retry; the retry then goes in.
TEST_F(Database_Helper, aWriteIntoAFullFileMakesRoomAndAsksForARetry) {
    DBCfg c = dbtest::dbCfg(kPath, "event");
    c.overWrite = 3;
    CDBHelper* h = open(c);
    EXPECT_EQ(insertRows(h, 0, 6), 6);
    capAtItsPages(h);
    // A row larger than a page needs pages the file may not grow by.
    ITable* big = dbtest::makeTable(rowCols(), 1);
    big->appendData(0, int64_t{100});
    big->appendData(1, "big");
    const std::string bytes(20000, 'b');
    CPacket blob = packetOf(bytes);
    big->appendData(2, blob);
    std::list<int> failed;
    int64_t id = 0;
    EXPECT_EQ(h->insert("event", big, failed, &id), -103);
    EXPECT_EQ(h->getTableRowNum("event"), 3);  // the three oldest went
    destroyTable(big);
    EXPECT_EQ(insertRows(h, 6, 1), 1);
    // An update that would grow the full file does the same.
    capAtItsPages(h);
    ITable* grown = dbtest::makeTable({col("data", 5)}, 1);
    const std::string more(40000, 'g');
    CPacket large = packetOf(more);
    grown->appendData(0, large);
    EXPECT_EQ(h->update("event", grown, "time = 6", nullptr), -103);
    destroyTable(grown);
    EXPECT_EQ(h->getTableRowNum("event"), 1);
    h->release();
}

TEST_F(Database_Helper, rowLimitRefusesAndFullDatabaseOverwrites) {
    DBCfg c = dbtest::dbCfg(kPath, "event");
    c.rowLimit = 5;
    CDBHelper* h = open(c);
    EXPECT_EQ(insertRows(h, 0, 4), 4);
    EXPECT_EQ(insertRows(h, 4, 2), -106);
    EXPECT_EQ(getLastError(), 0x100E0000u);
    EXPECT_EQ(insertRows(h, 4, 1), 1);  // exactly up to the limit is allowed
    EXPECT_EQ(insertRows(h, 5, 1), -106);
    EXPECT_EQ(h->getTableRowNum("event"), 5);
    h->release();

    // overWrite with a full database: the oldest rows go and the caller is asked to retry.
    const char* other = "/mnt/appdata/Database/full.db";
    DBCfg f = dbtest::dbCfg(other, "event");
    f.overWrite = 3;
    CDBHelper* g = open(f);
    EXPECT_EQ(insertRows(g, 0, 6), 6);
    int code = -13;
    EXPECT_EQ(g->errCodeHandle(code), -103);
    EXPECT_EQ(g->getTableRowNum("event"), 3);
    EXPECT_EQ(times(g).front(), 3);
    g->release();

    // overWrite 65535: the count follows the rows per page, at least 5, or a hundredth of the row
    // limit when that is more (10 rows over several pages: fewer than 5 per page).
    struct Case {
        const char* path;
        uint64_t rowLimit;
        uint16_t des;
        std::vector<int64_t> left;
    } cases[] = {
        {"/mnt/appdata/Database/auto5.db", 0, 0, {5, 6, 7, 8, 9}},
        {"/mnt/appdata/Database/auto7.db", 700, 1, {0, 1, 2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        DBCfg a = dbtest::dbCfg(k.path, "event");
        a.overWrite = 65535;
        a.rowLimit = k.rowLimit;
        a.overWriteDes = k.des;
        copyText(a.overWriteCol, "time", sizeof(a.overWriteCol));
        CDBHelper* x = open(a);
        EXPECT_EQ(insertRows(x, 0, 10), 10);
        code = -13;
        EXPECT_EQ(x->errCodeHandle(code), -103);
        EXPECT_EQ(code, -103);
        EXPECT_EQ(times(x), k.left);
        x->release();
    }

    // A hundredth of a large row limit is held to 5000 rows.
    {
        DBCfg a = dbtest::dbCfg("/mnt/appdata/Database/auto5000.db", "event");
        a.overWrite = 65535;
        a.rowLimit = 1000000;
        CDBHelper* x = open(a);
        EXPECT_EQ(insertRows(x, 0, 6000), 6000);
        code = -13;
        EXPECT_EQ(x->errCodeHandle(code), -103);
        EXPECT_EQ(x->getTableRowNum("event"), 1000);
        x->release();
    }
    // Without overwrite a full database stays full: nothing is deleted and -13 stays.
    {
        DBCfg a = dbtest::dbCfg("/mnt/appdata/Database/nowrite.db", "event");
        CDBHelper* x = open(a);
        EXPECT_EQ(insertRows(x, 0, 4), 4);
        code = -13;
        EXPECT_EQ(x->errCodeHandle(code), -13);
        EXPECT_EQ(code, -13);
        EXPECT_EQ(x->getTableRowNum("event"), 4);
        x->release();
    }
}

// The record's settings reach the main connection and read back.
TEST_F(Database_Helper, settingsReachTheMainConnection) {
    struct Case {
        const char* what;
        const char* path;
        std::function<void(DBCfg&)> edit;
        int pageSize, cacheSize, syncMode, jourMode;
    } cases[] = {
        {"page size 1 stands for 65536", "/mnt/appdata/Database/p64k.db",
         [](DBCfg& d) {
             d.pageSize = 1;
             d.CacheNum = 100;
             d.syncMode = 1;
             d.jourMode = 4;
         },
         65536, 100, 1, 4},
        {"defaults", "/mnt/appdata/Database/pdef.db",
         [](DBCfg& d) {
             d.syncMode = 0;
             d.jourMode = 1;
         },
         4096, -2000, 0, 1},
        {"unknown journal mode is truncate", "/mnt/appdata/Database/pjour.db",
         [](DBCfg& d) { d.jourMode = 9; }, 4096, -2000, 2, 1},
        {"delete journal", "/mnt/appdata/Database/pdel.db", [](DBCfg& d) { d.jourMode = 0; }, 4096,
         -2000, 2, 0},
        {"persistent journal", "/mnt/appdata/Database/ppers.db", [](DBCfg& d) { d.jourMode = 2; },
         4096, -2000, 2, 2},
        {"journal in memory", "/mnt/appdata/Database/pmem.db", [](DBCfg& d) { d.jourMode = 3; },
         4096, -2000, 2, 3},
        {"no journal", "/mnt/appdata/Database/poff.db", [](DBCfg& d) { d.jourMode = 5; }, 4096,
         -2000, 2, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DBCfg c = dbtest::dbCfg(k.path, "event", "/mnt/backup/Database/p.db");
        k.edit(c);
        CDBHelper* h = open(c);
        EXPECT_EQ(h->getPageSize(), k.pageSize);
        EXPECT_EQ(h->getDBCachSize(), k.cacheSize);
        EXPECT_EQ(h->getDBSyncMode(), k.syncMode);
        EXPECT_EQ(h->getDBJourMode(), k.jourMode);
        h->stop();
        h->release();
        std::remove(file("/mnt/backup/Database/p.db").c_str());
    }

    // A size limit in pages of the configured size is counted again in the file's own pages.
    const char* small = "/mnt/appdata/Database/psmall.db";
    dbtest::exec(file(small), "pragma page_size = 1024; create table keep(a)");
    DBCfg c = dbtest::dbCfg(small, "event");
    c.pageSize = 4096;
    c.mainDbSize = 1000;
    CDBHelper* h = open(c);
    EXPECT_EQ(h->getPageSize(), 1024);
    EXPECT_EQ(h->getDBSizeLimit(), 4000);
    h->stop();
    h->release();
    // Without a configured page size the limit stays in the file's pages: counted again from a
    // size of 0 it would be 0 pages, which SQLite takes as no limit at all.
    c = dbtest::dbCfg("/mnt/appdata/Database/pnosize.db", "event");
    c.mainDbSize = 1000;
    h = open(c);
    EXPECT_EQ(h->getDBSizeLimit(), 1000);
    h->stop();
    h->release();
    // The temporary files' folder: 1 the database folder of the flash, 2 and 3 the RAM folder.
    ScopedTempFolderReset reset;
    for (const auto& [store, dir] : {std::pair<uint8_t, const char*>{1, "/mnt/tmp/Database/"},
                                     {2, "/var/tmp/"},
                                     {3, "/var/tmp/"}}) {
        std::filesystem::create_directories(file(dir));
        c = dbtest::dbCfg("/mnt/appdata/Database/ptmp.db", "event");
        c.tempStoreDir = store;
        h = open(c);
        EXPECT_EQ(dbtest::scalarOf(h->mainHandle(), "pragma temp_store_directory"), file(dir))
            << int(store);
        h->stop();
        h->release();
    }

    // The dump shows the configuration but never the pass phrase.
    const char* keyed = "/mnt/appdata/Database/pkeyed.db";
    CDBHelper* k = open(dbtest::dbCfg(keyed, "event", "", "secret-phrase"));
    testing::internal::CaptureStdout();
    k->dumpCfg();
    const std::string dump = testing::internal::GetCapturedStdout();
    EXPECT_NE(dump.find("----------------------dump dbcfg-------------------------------"),
              std::string::npos);
    EXPECT_NE(dump.find("\"mainTable\" : \"event\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"name\" : \"event\""), std::string::npos) << dump;
    EXPECT_EQ(dump.find("secret-phrase"), std::string::npos) << dump;
    k->release();
}

// Exclusive locking keeps the file to the helper's connection: another connection can no longer
// read it once the helper has written. A file in WAL mode leaves it for the change of locking and
// takes it again, its index then kept in the connection's memory (no shared-memory file).
TEST_F(Database_Helper, exclusiveLockingKeepsTheFileToTheMainConnection) {
    const char* wal = "/mnt/appdata/Database/lwal.db";
    DBCfg before = dbtest::dbCfg(wal, "event");
    before.jourMode = 4;
    CDBHelper* w = open(before);
    EXPECT_EQ(insertRows(w, 0, 1), 1);
    w->stop();
    w->release();
    const struct {
        const char* what;
        const char* path;
        unsigned locking;
        int jourMode;
        const char* mode;
        const char* peerReads;
    } cases[] = {
        {"normal locking", "/mnt/appdata/Database/lnormal.db", 0, 1, "normal", "2"},
        {"exclusive locking", "/mnt/appdata/Database/lexclusive.db", 1, 1, "exclusive", "<error>"},
        {"exclusive locking of a WAL file", wal, 1, 4, "exclusive", "<error>"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        DBCfg c = dbtest::dbCfg(k.path, "event");
        c.lockingMode = k.locking;
        c.jourMode = k.jourMode;
        CDBHelper* h = open(c);
        EXPECT_EQ(dbtest::scalarOf(h->mainHandle(), "pragma locking_mode"), k.mode);
        EXPECT_EQ(h->getDBJourMode(), k.jourMode);
        EXPECT_EQ(insertRows(h, 10, 2), 2);
        EXPECT_EQ(dbtest::scalar(file(k.path), "select count(*) from event where time >= 10"),
                  k.peerReads);
        EXPECT_FALSE(std::filesystem::exists(file(k.path) + "-shm"));
        h->stop();
        h->release();
    }
}

// The temporary files' folder is set only where it is there; a setting that cannot be applied
// makes the settings report 1 and ends them, and the connection serves on.
TEST_F(Database_Helper, settingsStopAtTheFirstOneThatCannotBeApplied) {
    ScopedTempFolderReset reset;
    const std::string folder = file("/mnt/tmp/Database/");
    DBCfg c = dbtest::dbCfg(kPath, "event");
    c.tempStoreDir = 1;
    CDBHelper* h = open(c);
    sqlite3* db = h->mainHandle();
    auto tempFolder = [&] { return dbtest::scalarOf(db, "PRAGMA temp_store_directory"); };
    EXPECT_EQ(tempFolder(), "");
    EXPECT_FALSE(std::filesystem::exists(folder));  // not made: the setting fails
    EXPECT_EQ(h->setDBPragmas(db, c.mainPath), 1);
    EXPECT_EQ(h->setDBPragmas(db, "/mnt/backup/Database/event.db"), 0);  // not the main file
    EXPECT_EQ(insertRows(h, 0, 2), 2);
    std::filesystem::create_directories(folder);
    // Inside a transaction the synchronous setting is refused: the folder is not set after it.
    ASSERT_EQ(execSql(db, "begin"), SQLITE_OK);
    EXPECT_EQ(h->setDBPragmas(db, c.mainPath), 1);
    EXPECT_EQ(tempFolder(), "");
    ASSERT_EQ(execSql(db, "commit"), SQLITE_OK);
    EXPECT_EQ(h->setDBPragmas(db, c.mainPath), 0);
    EXPECT_EQ(tempFolder(), folder);
    h->release();
}

TEST_F(Database_Helper, indexRemovalStopsAtTheFirstNameThatCannotBeDropped) {
    CDBHelper* h = open(dbtest::dbCfg(kPath, "event"));
    sqlite3* db = h->mainHandle();
    ASSERT_EQ(sqlite3_exec(db,
                           "create table other(u text unique);"
                           "create index extra on event(name);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    auto indexes = [&] {
        return dbtest::scalarOf(db,
                                "select group_concat(name, ',') from (select name from "
                                "sqlite_master where type = 'index' order by name)");
    };
    ASSERT_EQ(indexes(), "event_time,extra,sqlite_autoindex_other_1");
    // A named list: the first that is not there ends the call; what follows stays.
    EXPECT_EQ(h->removeIndex({"missing", "extra"}), -1);
    EXPECT_EQ(indexes(), "event_time,extra,sqlite_autoindex_other_1");
    // All of them: the file's own indexes and the configured one once; SQLite's stays.
    EXPECT_EQ(h->removeIndex({}), 0);
    EXPECT_EQ(indexes(), "sqlite_autoindex_other_1");
    EXPECT_EQ(h->removeIndex({"event_time"}), -1);
    // The configured index is named also when the file no longer has it.
    EXPECT_EQ(h->removeIndex({}), -1);
    EXPECT_EQ(h->removeIndexInter({}, nullptr), -101);
    h->release();
}

TEST_F(Database_Helper, dumpShowsTheTablesWithTheirDefaults) {
    const char* path = "/mnt/appdata/Database/dump.db";
    std::vector<dbtest::Table> tables = {
        {"own", {col("oid", COL_TYPE_INTEGER, COL_ATTR_PRIMARY)}},
        {"rec",
         {col("id", COL_TYPE_INTEGER, COL_ATTR_PRIMARY | COL_ATTR_AUTOINC), col("n", 1),
          col("t", COL_TYPE_VARCHAR, 0, 16), col("b", COL_TYPE_BLOB, 0, 2), col("d", 3),
          col("z", 1), col("o", 1)},
         {dbtest::index("rec_n", {"n", "t"})},
         {dbtest::key("o", "own", "oid", 1)}}};
    tables[1].cols[1].defaultColValue.i = 5;
    tables[1].cols[2].defaultColValue.s = "dflt";
    tables[1].cols[3].defaultColValue.b = "ab";
    tables[1].cols[4].defaultColValue.d = 2.5;
    auto t = dbtest::cfgs(tables);
    CDBHelper* h = getDBHelper(path);
    DBCfg c = dbtest::dbCfg(path, "rec");
    ASSERT_EQ(h->setDBCfg(&c), 0);
    // Without the tables' configuration nothing is printed but the refusal.
    testing::internal::CaptureStdout();
    h->dumpCfg();
    const std::string early = testing::internal::GetCapturedStdout();
    EXPECT_EQ(early.find("dump dbcfg"), std::string::npos) << early;
    EXPECT_NE(early.find("dump.db is SETcfg"), std::string::npos) << early;
    ASSERT_EQ(h->setTableCfg(t.data(), 2), 0);
    DBCfg copy{};
    CDBHelper* bare = getDBHelper("/mnt/appdata/Database/bare.db");
    EXPECT_EQ(bare->getDBConfig(&copy), -1);  // nothing configured, nothing open
    for (int read : {bare->getPageSize(), bare->getDBSizeLimit(), bare->getDBSyncMode(),
                     bare->getDBCachSize(), bare->getDBJourMode()})
        EXPECT_EQ(read, -1);
    testing::internal::CaptureStdout();
    bare->dumpCfg();
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("dump dbcfg"), std::string::npos);
    bare->release();
    ASSERT_EQ(h->start(), 0);
    EXPECT_EQ(h->getDBConfig(&copy), 0);
    EXPECT_STREQ(copy.mainTable, "rec");
    // The settings go on a connection to the main file only.
    EXPECT_EQ(h->setDBPragmas(h->mainHandle(), c.mainPath), 0);
    EXPECT_EQ(h->setDBPragmas(h->mainHandle(), "/mnt/backup/Database/dump.db"), 0);
    EXPECT_EQ(h->setDBPragmas(nullptr, c.mainPath), -1);
    testing::internal::CaptureStdout();
    h->dumpCfg();
    const std::string dump = testing::internal::GetCapturedStdout();
    // Integer, text and blob (Base64) defaults are shown; a double's and a zero default are not.
    const char* shown[] = {"\"defaultColValue\" : 5", "\"defaultColValue\" : \"dflt\"",
                           "\"defaultColValue\" : \"YWI=\"", "\"name\" : \"rec_n\"",
                           "----------------------dump tablecfg end---------------------------"};
    for (const char* s : shown) EXPECT_NE(dump.find(s), std::string::npos) << s << "\n" << dump;
    // The tables' part reads back as JSON, in configuration order: each index with the names of
    // its columns, each foreign key with its column and the table and column it refers to.
    const std::string head = "----------------------dump tablecfg-------------------------------";
    const size_t from = dump.find(head) + head.size();
    const size_t to = dump.find("\n----------------------dump tablecfg end");
    ASSERT_LT(from, to) << dump;
    Json::Value printed;
    std::istringstream in(dump.substr(from, to - from));
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &printed, nullptr)) << dump;
    ASSERT_EQ(printed["table"].size(), 2u);
    EXPECT_EQ(printed["table"][0]["name"].asString(), "own");
    EXPECT_EQ(printed["table"][0]["foreignKey"].size(), 0u);
    const Json::Value& rec = printed["table"][1];
    const Json::Value& indexes = rec["colindex"];
    ASSERT_EQ(indexes.size(), 1u);
    EXPECT_EQ(indexes[0]["name"].asString(), "rec_n");
    ASSERT_EQ(indexes[0]["colNames"].size(), 2u);
    EXPECT_EQ(indexes[0]["colNames"][0].asString(), "n");
    EXPECT_EQ(indexes[0]["colNames"][1].asString(), "t");
    EXPECT_EQ(rec["indexNum"].asInt(), 1);
    ASSERT_EQ(rec["foreignKey"].size(), 1u);
    EXPECT_EQ(rec["foreignKey"][0]["colName"].asString(), "o");
    EXPECT_EQ(rec["foreignKey"][0]["orgTable"].asString(), "own");
    EXPECT_EQ(rec["foreignKey"][0]["orgColName"].asString(), "oid");
    EXPECT_EQ(rec["foreignKey"][0]["attr"].asInt(), 1);
    EXPECT_EQ(rec["foreignKeyNum"].asInt(), 1);
    size_t defaults = 0;
    for (size_t at = dump.find("defaultColValue"); at != std::string::npos;
         at = dump.find("defaultColValue", at + 1))
        ++defaults;
    EXPECT_EQ(defaults, 3u) << dump;
    h->release();
}

// The configuration part of the dump: every printed setting under its own name with its own
// value (the row limit's low 32 bits, the sizes unsigned), the pass phrase masked, and the
// settings that are not printed left out.
TEST_F(Database_Helper, dumpShowsEachSettingUnderItsName) {
    const char* path = "/mnt/appdata/Database/dumpcfg.db";
    DBCfg c = dbtest::dbCfg(path, "event", "/mnt/backup/Database/dumpcfg.db", "secret-phrase");
    std::snprintf(c.overWriteCol, sizeof c.overWriteCol, "time");
    c.rowLimit = (uint64_t{1} << 32) + 7;
    c.backupPeriod = 11;
    c.backupSize = 12;
    c.pageSize = 4096;
    c.CacheNum = 13;
    c.mainDbSize = 3000000000u;
    c.overWrite = 1;
    c.syncMode = 3;
    c.jourMode = 2;
    c.limitTime = 17;
    c.vacuumTime = 18;
    c.maintainDay = 5;
    c.maintainHour = 6;
    c.timeout = 4;
    c.checkMode = 1;
    c.tempStoreDir = 2;
    std::filesystem::create_directories(file("/var/tmp/"));
    ScopedTempFolderReset reset;
    CDBHelper* h = open(c);
    testing::internal::CaptureStdout();
    h->dumpCfg();
    const std::string dump = testing::internal::GetCapturedStdout();
    const std::string head = "\n----------------------dump dbcfg-------------------------------\n";
    const std::string tail =
        "\n\n----------------------dump dbcfg end---------------------------\n";
    ASSERT_EQ(dump.find(head), 0u) << dump;
    const size_t to = dump.find(tail);
    ASSERT_NE(to, std::string::npos) << dump;
    Json::Value printed;
    std::istringstream in(dump.substr(head.size(), to - head.size()));
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &printed, nullptr)) << dump;
    const std::vector<std::string> names = {
        "CacheNum",      "autoRecover", "backDbSize",   "backPath",     "backVfs",
        "backZip",       "backZipMode", "backupPeriod", "backupSize",   "copyLocation",
        "foreignKeyOff", "jourMode",    "limitTime",    "lockingMode",  "mainDbSize",
        "mainPath",      "mainTable",   "mainVfs",      "mainZip",      "maintainDay",
        "maintainHour",  "overWrite",   "overWriteCol", "overWriteDes", "pageSize",
        "password",      "rowLimit",    "syncMode",     "timeout",      "timeoutEnable",
        "vacuumMode",    "vacuumTime",  "zipLocation",  "zipTmpPath"};
    EXPECT_EQ(printed.getMemberNames(), names);
    const struct {
        const char* name;
        int64_t value;
    } numbers[] = {{"rowLimit", 7},     {"backupPeriod", 11}, {"backupSize", 12},
                   {"pageSize", 4096},  {"CacheNum", 13},     {"mainDbSize", 3000000000},
                   {"overWrite", 1},    {"syncMode", 3},      {"jourMode", 2},
                   {"limitTime", 17},   {"vacuumTime", 18},   {"maintainDay", 5},
                   {"maintainHour", 6}, {"timeout", 4}};
    for (const auto& n : numbers) EXPECT_EQ(printed[n.name].asInt64(), n.value) << n.name;
    EXPECT_TRUE(printed["mainDbSize"].isUInt());
    EXPECT_EQ(printed["mainPath"].asString(), path);
    EXPECT_EQ(printed["backPath"].asString(), "/mnt/backup/Database/dumpcfg.db");
    EXPECT_EQ(printed["overWriteCol"].asString(), "time");
    EXPECT_FALSE(printed["password"].asString().empty());
    EXPECT_EQ(dump.find("secret-phrase"), std::string::npos) << dump;
    h->release();
    // Without a pass phrase the member is empty.
    CDBHelper* plain = open(dbtest::dbCfg("/mnt/appdata/Database/dumpplain.db", "event"));
    testing::internal::CaptureStdout();
    plain->dumpCfg();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("\"password\" : \"\""),
              std::string::npos);
    plain->release();
}

TEST_F(Database_Helper, upgradesOlderSchemaInPlace) {
    // The file of an older release: fewer columns, an index over another column, a table that
    // the configuration no longer names, and rows that must survive.
    std::filesystem::create_directories(std::filesystem::path(file()).parent_path());
    dbtest::exec(file(),
                 "create table event(id INTEGER PRIMARY KEY AUTOINCREMENT, time BIGINT DEFAULT 0);"
                 "create index event_time on event(id);"
                 "create table obsolete(x INT);"
                 "insert into event(time) values(1),(2),(3);"
                 "pragma user_version = 1;");
    CDBHelper* h = open(dbtest::dbCfg(kPath, "event"));
    EXPECT_EQ(h->getDBVersion(), 1);
    EXPECT_EQ(h->getTableRowNum("event"), 3);
    EXPECT_EQ(dbtest::scalar(file(), "select count(*) from pragma_table_info('event')"), "4");
    EXPECT_EQ(dbtest::scalar(file(), "select sql from sqlite_master where name = 'event_time'"),
              "CREATE INDEX event_time ON event(time)");
    EXPECT_EQ(dbtest::scalar(file(), "select count(*) from sqlite_master where name = 'obsolete'"),
              "0");
    EXPECT_EQ(insertRows(h, 10, 2), 2);
    EXPECT_EQ(dbtest::scalar(file(), "select name from event where time = 11"), "name11");
    h->release();
}

// Names read from the file are dropped as names: a name holding a statement never runs it.
TEST_F(Database_Helper, oddNamesInTheFileAreDroppedAsNames) {
    std::filesystem::create_directories(std::filesystem::path(file()).parent_path());
    dbtest::exec(file(),
                 "create table event(id INTEGER PRIMARY KEY AUTOINCREMENT, time BIGINT DEFAULT 0);"
                 "create index event_time on event(time);"
                 "create index \"event_time; create table pwned(y); --\" on event(id);"
                 "create table \"old; create table pwned2(y); --\"(x INT);"
                 "pragma user_version = 1;");
    CDBHelper* h = open(dbtest::dbCfg(kPath, "event"));
    EXPECT_EQ(dbtest::scalar(file(), "select count(*) from sqlite_master where name like 'pwned%'"),
              "0");
    EXPECT_EQ(dbtest::scalar(file(), "select count(*) from sqlite_master where name like '%;%'"),
              "0");
    EXPECT_EQ(dbtest::scalar(file(), "select sql from sqlite_master where name = 'event_time'"),
              "CREATE INDEX event_time ON event(time)");
    EXPECT_EQ(insertRows(h, 1, 1), 1);
    h->release();
}

TEST_F(Database_Helper, keyedDatabaseNeedsItsPassPhrase) {
    DBCfg c = dbtest::dbCfg(kPath, "event", "", "s3cret'pass");
    c.jourMode = 4;  // a new keyed WAL database must stay readable with the key
    CDBHelper* h = open(c);
    EXPECT_EQ(insertRows(h, 0, 3), 3);
    h->stop();
    h->release();

    std::string shell = "sqlcipher '" + file() + "' ";
    auto run = [](const std::string& cmd) {
        std::string out;
        FILE* p = popen(cmd.c_str(), "r");
        char buf[256];
        while (p != nullptr && std::fgets(buf, sizeof(buf), p) != nullptr) out += buf;
        if (p != nullptr) pclose(p);
        return out;
    };
    EXPECT_NE(run("printf \"PRAGMA key = 's3cret''pass';\\nselect name from event where time = "
                  "2;\\n\" | " +
                  shell + "2>&1")
                  .find("name2"),
              std::string::npos);
    EXPECT_EQ(run("printf 'select name from event;\\n' | " + shell + "2>&1").find("name"),
              std::string::npos);

    // The same file with another pass phrase, or none, is refused and left untouched.
    CDBHelper* wrong = getDBHelper(kPath);
    DBCfg w = dbtest::dbCfg(kPath, "event", "", "other");
    int r = wrong->setDBCfg(&w);
    EXPECT_TRUE(r == -104 || r == -101) << r;
    wrong->release();
    CDBHelper* none = getDBHelper(kPath);
    DBCfg n = dbtest::dbCfg(kPath, "event");
    EXPECT_EQ(none->setDBCfg(&n), -105);
    none->release();
}

// A keyed file wherever it lies (main, back, or the back of an in-memory main) refuses a
// configuration without a pass phrase, and the keyed file is neither copied over nor changed.
TEST_F(Database_Helper, aKeyedFileRefusesAConfigurationWithoutPassPhraseInEveryLayout) {
    const char* keyedPath = "/mnt/appdata/Database/keyed.db";
    CDBHelper* h = open(dbtest::dbCfg(keyedPath, "event", "", "k"));
    EXPECT_EQ(insertRows(h, 0, 3), 3);
    h->stop();
    h->release();
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string keyed = bytes(file(keyedPath));
    ASSERT_FALSE(keyed.empty());
    const char* back = "/mnt/backup/Database/event.db";
    struct Case {
        const char* what;
        bool keyedMain, keyedBack, memoryMain;
    } cases[] = {{"main and back keyed", true, true, false},
                 {"main keyed, no back file yet", true, false, false},
                 {"back keyed, no main file yet", false, true, false},
                 {"in-memory main over a keyed back", false, true, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::filesystem::create_directories(std::filesystem::path(file(back)).parent_path());
        std::filesystem::create_directories(std::filesystem::path(file(kPath)).parent_path());
        if (k.keyedMain) std::ofstream(file(kPath), std::ios::binary) << keyed;
        if (k.keyedBack) std::ofstream(file(back), std::ios::binary) << keyed;
        DBCfg c = dbtest::dbCfg(k.memoryMain ? ":memory:" : kPath, "event", back);
        CDBHelper* plain = getDBHelper(k.memoryMain ? back : kPath);
        EXPECT_EQ(plain->setDBCfg(&c), -105);
        plain->release();
        EXPECT_EQ(bytes(file(kPath)), k.keyedMain ? keyed : "");
        EXPECT_EQ(bytes(file(back)), k.keyedBack ? keyed : "");
        std::remove(file(kPath).c_str());
        std::remove(file(back).c_str());
    }
}

// A main file with rows and no back file yet: the start-up check writes the back file from it.
TEST_F(Database_Helper, aMissingBackFileIsWrittenFromTheMainFile) {
    CDBHelper* h = open(dbtest::dbCfg(kPath, "event"));
    EXPECT_EQ(insertRows(h, 0, 4), 4);
    h->stop();
    h->release();
    const char* back = "/mnt/backup/Database/event.db";
    ASSERT_NE(access(file(back).c_str(), F_OK), 0);
    DBCfg c = dbtest::dbCfg(kPath, "event", back);
    CDBHelper* again = getDBHelper(kPath);
    EXPECT_EQ(again->setDBCfg(&c), 0);
    again->release();
    EXPECT_EQ(dbtest::scalar(file(back), "select count(*) from event"), "4");
}

TEST_F(Database_Helper, plainFilesAreConvertedToKeyedOnes) {
    const char* back = "/mnt/backup/Database/event.db";
    CDBHelper* h = open(dbtest::dbCfg(kPath, "event", back));
    EXPECT_EQ(insertRows(h, 0, 5), 5);
    h->setDBVersion(4);
    h->stop();
    h->release();
    ASSERT_EQ(dbtest::scalar(file(), "select count(*) from event"), "5");

    CDBHelper* k = open(dbtest::dbCfg(kPath, "event", back, "key1"));
    EXPECT_EQ(k->getTableRowNum("event"), 5);
    EXPECT_EQ(k->getDBVersion(), 4);
    k->stop();
    k->release();
    EXPECT_EQ(dbtest::scalar(file(), "select count(*) from event"), "<error>");
    EXPECT_EQ(dbtest::scalar(file(), "select count(*) from event", "key1"), "5");
    EXPECT_EQ(dbtest::scalar(file(back), "select count(*) from event", "key1"), "5");
}

// A keyed file that is made anew (lost between two runs) is keyed before its first page is
// written: the journal mode's header would otherwise leave a plain file, which every later open
// would serve, and write, in the clear.
TEST_F(Database_Helper, aKeyedFileMadeAnewIsKeyedFromItsFirstPage) {
    DBCfg c = dbtest::dbCfg(kPath, "event", "", "k3y");
    c.jourMode = 4;
    CDBHelper* h = open(c);
    EXPECT_EQ(insertRows(h, 0, 2), 2);
    h->stop();
    for (const char* side : {"", "-wal", "-shm"}) std::remove((file() + side).c_str());
    EXPECT_EQ(h->start(), 0);
    EXPECT_EQ(insertRows(h, 10, 3), 3);
    h->stop();
    h->release();
    EXPECT_EQ(dbtest::scalar(file(), "select count(*) from event"), "<error>");
    EXPECT_EQ(dbtest::scalar(file(), "select count(*) from event", "k3y"), "3");
}

// The conversion to keyed files reads the main file, the one that was served: the back file is
// a periodic copy, and where the start-up check could not bring it up to date (here another
// connection holds it) it lacks the main file's latest rows.
TEST_F(Database_Helper, conversionKeepsTheRowsTheBackFileHasNotTaken) {
    const char* back = "/mnt/backup/Database/event.db";
    CDBHelper* h = open(dbtest::dbCfg(kPath, "event", back));
    EXPECT_EQ(insertRows(h, 0, 5), 5);
    copyToBack(h);
    h->stop();
    h->release();
    ASSERT_EQ(dbtest::scalar(file(back), "select count(*) from event"), "5");
    dbtest::exec(file(), "insert into event(time, name) values (100, 'late'), (101, 'late')");
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file(back).c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);

    CDBHelper* k = open(dbtest::dbCfg(kPath, "event", back, "key1"));
    EXPECT_EQ(k->getTableRowNum("event"), 7);
    k->stop();
    k->release();
    sqlite3_exec(holder, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(dbtest::scalar(file(), "select count(*) from event", "key1"), "7");
    EXPECT_EQ(dbtest::scalar(file(back), "select count(*) from event", "key1"), "7");
}

// A main file that is new beside a plain back file is not converted: nothing keyed would hold
// the back file's rows, and both files are left as they are.
TEST_F(Database_Helper, aNewMainFileBesideAPlainBackFileIsNotConverted) {
    const char* back = "/mnt/backup/Database/event.db";
    CDBHelper* h = getDBHelper(kPath);
    DBCfg c = dbtest::dbCfg(kPath, "event", back, "key1");
    ASSERT_EQ(h->setDBCfg(&c), 0);
    std::remove(file().c_str());
    std::remove(file(back).c_str());
    dbtest::exec(file(back), "create table event(id integer primary key, time bigint)");
    dbtest::exec(file(back), "insert into event(time) values (1), (2)");
    EXPECT_EQ(h->convertToEncrypt(), -1);
    EXPECT_EQ(dbtest::scalar(file(back), "select count(*) from event"), "2");
    std::FILE* main = std::fopen(file().c_str(), "rb");
    if (main != nullptr) {
        EXPECT_EQ(std::fgetc(main), EOF);
        std::fclose(main);
    }
    h->release();
}

// The start-up check mends a damaged file from the sound one: right after the check the main
// file is sound and the back file sound or gone (the consistency probe removes a back file it
// cannot take as the same), also when the damage leaves the file unreadable as a database. When
// both files fail their checks, each in its own mode, nothing is mended: with check mode 3 the
// main file gets the quick check and the back file the full one, which alone finds an index
// that does not match its table.
TEST_F(Database_Helper, aCorruptFileIsMendedFromTheOther) {
    const char* back = "/mnt/backup/Database/event.db";
    enum Damage { kPages, kHeader, kIndex };
    struct Case {
        const char* damaged;
        Damage damage;
        const char* alsoDamaged;
        Damage alsoDamage;
        unsigned checkMode;
        int result;
    } cases[] = {{kPath, kPages, nullptr, kPages, 2, 0},
                 {back, kPages, nullptr, kPages, 2, 0},
                 {back, kHeader, nullptr, kPages, 2, 0},
                 {kPath, kHeader, nullptr, kPages, 2, 0},
                 {kPath, kPages, back, kIndex, 3, -11}};
    auto damage = [&](const char* which, Damage how) {
        if (how == kIndex) {
            dbtest::exec(file(which),
                         "pragma writable_schema = on; update sqlite_master set sql = "
                         "'CREATE INDEX event_time ON event(name)' where name = 'event_time';");
            ASSERT_EQ(dbtest::scalar(file(which), "pragma quick_check"), "ok");
        } else {
            // Every page after the first, or the first one, overwritten with garbage.
            std::fstream f(file(which), std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(how == kPages ? 4096 : 0);
            std::string junk(how == kPages ? 8192 : 100, '\x5a');
            f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        }
        ASSERT_NE(dbtest::scalar(file(which), "pragma integrity_check"), "ok");
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << k.damaged << " damage " << k.damage << " mode " << k.checkMode);
        DBCfg c = dbtest::dbCfg(kPath, "event", back);
        c.checkMode = k.checkMode;
        CDBHelper* h = open(c);
        EXPECT_EQ(insertRows(h, 0, 200), 200);
        copyToBack(h);
        h->stop();
        h->release();
        ASSERT_EQ(dbtest::scalar(file(back), "select count(*) from event"), "200");
        damage(k.damaged, k.damage);
        if (k.alsoDamaged != nullptr) damage(k.alsoDamaged, k.alsoDamage);

        CDBHelper* checked = getDBHelper(kPath);
        EXPECT_EQ(checked->setDBCfg(&c), k.result);
        checked->release();
        if (k.result != 0) {
            EXPECT_NE(dbtest::scalar(file(kPath), "pragma integrity_check"), "ok");
            EXPECT_NE(dbtest::scalar(file(back), "pragma integrity_check"), "ok");
        } else {
            EXPECT_EQ(dbtest::scalar(file(kPath), "pragma integrity_check"), "ok");
            EXPECT_TRUE(access(file(back).c_str(), F_OK) != 0 ||
                        dbtest::scalar(file(back), "pragma integrity_check") == "ok");
            CDBHelper* again = open(c);
            EXPECT_EQ(again->getTableRowNum("event"), 200);
            again->stop();
            again->release();
            EXPECT_EQ(dbtest::scalar(file(k.damaged), "pragma integrity_check"), "ok");
            EXPECT_EQ(dbtest::scalar(file(k.damaged), "select count(*) from event"), "200");
        }
        std::remove(file(kPath).c_str());
        std::remove(file(back).c_str());
    }
}

TEST_F(Database_Helper, theMoveAsideKeepsSequencesOrIsRolledBackWhole) {
    CDBHelper* h = open(dbtest::dbCfg(kPath, "event"));
    EXPECT_EQ(insertRows(h, 0, 3), 3);
    EXPECT_EQ(h->remove("event", "time = 2", nullptr), 1);
    // Moved aside and recreated: the new table continues the old sequence, past the row that
    // was deleted, and the rows come back.
    ASSERT_EQ(h->ReNameCorruptTable(), 0);
    EXPECT_EQ(dbtest::scalar(file(), "select seq from sqlite_sequence where name = 'event'"), "3");
    EXPECT_EQ(
        dbtest::scalar(file(), "select id || '|' || old_name || '|' || state from _CORRUPT_0_"),
        "1|event|0");
    int r = 0;
    for (int i = 0; i < 5 && r == 0; ++i) r = h->recoverAll();
    EXPECT_EQ(r, 1);
    EXPECT_EQ(dbtest::scalar(file(),
                             "select group_concat(id, ',') from (select id from event "
                             "order by id)"),
              "1,2");
    EXPECT_EQ(dbtest::scalar(file(),
                             "select count(*) from sqlite_master where name like "
                             "'\\_CORRUPT\\_%' escape '\\'"),
              "0");
    // The configured table is gone from the file: renaming it fails, and nothing of the move
    // aside stays behind.
    dbtest::exec(file(), "drop table event;");
    EXPECT_EQ(h->ReNameCorruptTable(), -1);
    EXPECT_EQ(dbtest::scalar(file(),
                             "select count(*) from sqlite_master where name like "
                             "'\\_CORRUPT\\_%' escape '\\'"),
              "0");
    EXPECT_EQ(h->recoverAll(), -1);  // no bookkeeping table to read
    h->release();
}

// With autoRecover 1 a table whose move cannot even begin (its connection is held in a
// transaction) is retried a bounded number of times, then the call fails instead of spinning;
// the rows stay aside and come back once the move can begin.
TEST_F(Database_Helper, aMoveThatCannotBeginFailsTheRecoveryCall) {
    DBCfg c = dbtest::dbCfg(kPath, "event");
    c.autoRecover = 1;
    CDBHelper* h = open(c);
    ASSERT_EQ(insertRows(h, 0, 3), 3);
    ASSERT_EQ(h->ReNameCorruptTable(), 0);
    ASSERT_EQ(sqlite3_exec(h->mainHandle(), "begin;", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(h->recoverAll(), -1);
    EXPECT_EQ(dbtest::scalar(file(), "select count(*) from _CORRUPT_1_"), "3");
    ASSERT_EQ(sqlite3_exec(h->mainHandle(), "rollback;", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        // The same on the maintenance tick: an unfinished recovery found at start (state 6)
        // fails for good (-1), and the next start takes it up again and brings the rows back.
        dbtest::ScopedTickPeriod held(3600 * 1000);
        h->stop();
        ASSERT_EQ(h->start(), 0);
        ASSERT_EQ(h->recoverState(), 6);
        ASSERT_EQ(sqlite3_exec(h->mainHandle(), "begin;", nullptr, nullptr, nullptr), SQLITE_OK);
        h->onThread();
        EXPECT_EQ(h->recoverState(), -1);
        h->stop();
        ASSERT_EQ(h->start(), 0);
        ASSERT_EQ(h->recoverState(), 6);
        h->onThread();
        EXPECT_EQ(h->recoverState(), 0);
    }
    EXPECT_EQ(dbtest::scalar(file(), "select count(*) from event"), "3");
    EXPECT_EQ(insertRows(h, 10, 1), 1);
    EXPECT_EQ(h->getTableRowNum("event"), 4);
    h->release();
}

// A back file that cannot be opened (a directory with content stands in its place) leaves the
// database without service: the start fails instead of serving without the configured copy; with
// a pass phrase configured the record itself is refused, as the back file cannot be keyed.
TEST_F(Database_Helper, aBackFileThatCannotBeOpenedFailsTheStart) {
    const char* back = "/mnt/backup/Database/event.db";
    for (const char* password : {"", "k"}) {
        SCOPED_TRACE(password);
        CDBHelper* h = open(dbtest::dbCfg(kPath, "event", "", password));
        ASSERT_EQ(insertRows(h, 0, 3), 3);
        h->stop();
        h->release();
        std::filesystem::create_directories(file(back) + "/inside");
        DBCfg c = dbtest::dbCfg(kPath, "event", back, password);
        CDBHelper* again = getDBHelper(kPath);
        if (password[0] != '\0') {
            EXPECT_EQ(again->setDBCfg(&c), -1);
        } else {
            EXPECT_EQ(again->setDBCfg(&c), 0);
            auto tables = eventSchema();
            auto t = dbtest::cfgs(tables);
            again->setTableCfg(t.data(), 1);
            EXPECT_EQ(again->start(), -1);
            EXPECT_EQ(again->getTableRowNum("event"), -1);
            EXPECT_EQ(dbtest::scalar(file(), "select count(*) from event"), "3");
        }
        again->release();
        std::filesystem::remove_all(file(back));
        std::remove(file().c_str());
    }
}

// A main file that can no longer be opened when the handles are opened anew (as the recovery and
// the vacuum do) is a failure of that open, in the plain and in the zipped layout: nothing is
// served and the back file is left as it was.
TEST_F(Database_Helper, aMainFileThatCannotBeOpenedAnewFailsTheOpen) {
    const struct {
        const char* what;
        const char* back;
        bool zipped;
        int result;  // the plain layout's -1, the zipped one's open result (cannot open)
    } layouts[] = {{"plain", "/mnt/backup/Database/event.db", false, -1},
                   {"zipped", "/mnt/backup/Database/event.db.gz", true, -SQLITE_CANTOPEN}};
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.what);
        DBCfg c = dbtest::dbCfg(kPath, "event", l.back);
        if (l.zipped) {
            c.backZip = 1;
            c.backZipMode = 0;
        }
        CDBHelper* h = open(c);
        ASSERT_EQ(insertRows(h, 0, 3), 3);
        h->stop();
        ASSERT_EQ(access(file(l.back).c_str(), F_OK), 0);
        const auto backSize = std::filesystem::file_size(file(l.back));
        std::remove(file().c_str());
        std::filesystem::create_directories(file() + "/inside");
        EXPECT_EQ(h->openDatabase(), l.result);
        EXPECT_EQ(l.zipped ? h->openZipSqlite() : h->openSqlite(), l.result);
        EXPECT_EQ(h->mainHandle(), nullptr);
        EXPECT_EQ(std::filesystem::file_size(file(l.back)), backSize);
        h->release();
        std::filesystem::remove_all(file());
        std::remove(file(l.back).c_str());
    }
}

// The consistency probe copies two pages of the main file into the back file; when the main file
// has more, the back file is not the same and is removed, to be written anew.
TEST_F(Database_Helper, aBackFileBehindTheMainFileIsRemoved) {
    const char* back = "/mnt/backup/Database/event.db";
    CDBHelper* h = open(dbtest::dbCfg(kPath, "event", back));
    EXPECT_EQ(insertRows(h, 0, 500), 500);
    ASSERT_EQ(access(file(back).c_str(), F_OK), 0);
    h->consistencyCheck();
    EXPECT_NE(access(file(back).c_str(), F_OK), 0);
    h->stop();
    h->release();
}

// A new main file beside a back file that fails its check takes that back file all the same, so
// that a recovery has the rows to work on; the check's -11 is still the answer.
TEST_F(Database_Helper, aNewMainFileTakesABackFileThatFailsItsCheck) {
    const char* back = "/mnt/backup/Database/event.db";
    // A sound back file is taken the same way, and the check then passes (0).
    for (bool damaged : {true, false}) {
        SCOPED_TRACE(damaged ? "damaged back file" : "sound back file");
        DBCfg c = dbtest::dbCfg(kPath, "event", back);
        c.checkMode = 2;
        CDBHelper* h = open(c);
        EXPECT_EQ(insertRows(h, 0, 200), 200);
        copyToBack(h);
        h->stop();
        h->release();
        if (damaged) overwrite(file(back), 4096, 8192, '\x5a');
        ASSERT_EQ(std::remove(file().c_str()), 0);
        CDBHelper* again = getDBHelper(kPath);
        EXPECT_EQ(again->setDBCfg(&c), damaged ? -11 : 0);
        auto bytes = [](const std::string& path) {
            std::ifstream in(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        const std::string copied = bytes(file());
        EXPECT_FALSE(copied.empty());
        EXPECT_EQ(copied, bytes(file(back)));
        if (!damaged) {
            EXPECT_EQ(dbtest::scalar(file(), "select count(*) from event"), "200");
        }
        again->release();
        std::remove(file().c_str());
        std::remove(file(back).c_str());
    }
}

// The start-up check of the zipped layout restores the main file from the compressed back file,
// or, without one, from the staging copy (which then becomes the back file and goes) after a
// partly written copy is removed; a restored main file that fails its check is -11.
TEST_F(Database_Helper, theZippedLayoutRestoresTheMainFileBeforeItsCheck) {
    const char* back = "/mnt/backup/Database/event.db.gz";
    const char* staging = "/mnt/mtd/Database/event.db";
    const char* plain = "/mnt/appdata/Database/made.db";
    std::filesystem::create_directories(file("/mnt/appdata/Database"));
    std::filesystem::create_directories(file("/mnt/backup/Database"));
    std::filesystem::create_directories(file("/mnt/mtd/Database"));
    struct Case {
        const char* what;
        const char* compressed;  // where the compressed copy lies
        bool damaged;
        int result;
    } cases[] = {{"from the back file", back, false, 0},
                 {"from the staging copy", staging, false, 0},
                 {"a damaged back file", back, true, -11}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        dbtest::exec(file(plain),
                     "create table event(id integer primary key, time bigint); "
                     "with recursive n(i) as (select 1 union all select i + 1 from n where i < "
                     "3000) insert into event(time) select i from n;");
        if (k.damaged) overwrite(file(plain), 4096, 8192);
        ASSERT_EQ(zipFile(k.compressed, plain), 0);
        std::ofstream(file(back).append("_tmp")) << "partly";
        DBCfg c = dbtest::dbCfg(kPath, "event", back);
        c.backZip = 1;
        c.backZipMode = 0;
        c.zipTmpPath = 1;
        c.checkMode = 2;
        CDBHelper* h = getDBHelper(kPath);
        EXPECT_EQ(h->setDBCfg(&c), k.result);
        h->release();
        // Without a back file a partial copy is left over from a backup cut short: it goes.
        EXPECT_EQ(access(file(back).append("_tmp").c_str(), F_OK) != 0, k.compressed == staging);
        if (k.result == 0) {
            EXPECT_EQ(dbtest::scalar(file(kPath), "select count(*) from event"), "3000");
            EXPECT_NE(access(file(staging).c_str(), F_OK), 0);
            EXPECT_EQ(access(file(back).c_str(), F_OK), 0) << "the staging copy is the back file";
        }
        for (const char* p : {kPath, back, staging, plain}) std::remove(file(p).c_str());
        std::remove(file(back).append("_tmp").c_str());
    }
}

// A back file that a backup of two pages brings level with the main file is the same: it stays.
TEST_F(Database_Helper, aBackFileLevelWithASmallMainFileStays) {
    const char* back = "/mnt/backup/Database/event.db";
    std::filesystem::create_directories(file("/mnt/appdata/Database"));
    std::filesystem::create_directories(file("/mnt/backup/Database"));
    dbtest::exec(file(),
                 "create table event(id integer primary key); insert into event values(1);");
    std::filesystem::copy_file(file(), file(back));
    ASSERT_EQ(dbtest::scalar(file(), "pragma page_count"), "2");
    DBCfg c = dbtest::dbCfg(kPath, "event", back);
    CDBHelper* h = getDBHelper(kPath);
    EXPECT_EQ(h->setDBCfg(&c), 0);
    h->release();
    EXPECT_EQ(dbtest::scalar(file(back), "select count(*) from event"), "1");
}

// Moving rows back from a table set aside: batches of 1024 within a budget of batches; a drained
// table answers 1, a spent budget 0 with the rest left behind.
TEST_F(Database_Helper, rowsMoveBackInBatchesWithinABudget) {
    CDBHelper* h = open(dbtest::dbCfg(kPath, "event"));
    h->stop();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
    struct Case {
        int rows, order, result, moved;
    } cases[] = {{2500, 0, 1, 2500}, {20000, 1, 0, 10 * 1024}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rows);
        ASSERT_EQ(sqlite3_exec(db,
                               ("delete from event; drop table if exists _CORRUPT_1_;"
                                "create table _CORRUPT_1_(id integer primary key, time bigint, "
                                "name varchar(64), data blob);"
                                "with recursive n(i) as (select 1 union all select i + 1 from n "
                                "where i < " +
                                std::to_string(k.rows) +
                                ") insert into _CORRUPT_1_(time, name) select i, 'n' || i from n;")
                                   .c_str(),
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(h->movedata(db, "event", 1, 10, k.order), k.result);
        EXPECT_EQ(dbtest::scalarOf(db, "select count(*) from event"), std::to_string(k.moved));
        EXPECT_EQ(dbtest::scalarOf(db, "select count(*) from _CORRUPT_1_"),
                  std::to_string(k.rows - k.moved));
        // The rows keep their row ids; descending order takes the newest first.
        EXPECT_EQ(dbtest::scalarOf(db, "select min(time) from event"),
                  k.order == 0 ? "1" : std::to_string(k.rows - k.moved + 1));
    }
    EXPECT_EQ(h->movedata(db, nullptr, 1, 10, 0), -1);
    EXPECT_EQ(h->movedata(db, "event", 1, 10, 2), -1);
    sqlite3_close(db);
    h->release();
}

TEST_F(Database_Helper, corruptionWithoutBackIsRecoveredOnTheTick) {
    DBCfg c = dbtest::dbCfg(kPath, "event");
    c.autoRecover = 1;
    c.checkMode = 2;
    CDBHelper* h = open(c);
    EXPECT_EQ(insertRows(h, 0, 2000), 2000);
    h->stop();
    h->release();
    overwrite(file(), 4096 * 6, 4096 * 2, '\x33');
    CDBHelper* again = open(c);
    EXPECT_NE(again->recoverState(), 0);
    EXPECT_EQ(insertRows(again, 5000, 1), -1);  // refused while recovering
    {
        // The recovery runs on the maintenance timer's ticks (a tick of our own would race with
        // it).
        dbtest::ScopedTickPeriod fast(10);
        for (int i = 0; i < 1000 && again->recoverState() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(again->recoverState(), 0);
    EXPECT_EQ(insertRows(again, 5000, 1), 1);
    EXPECT_GT(again->getTableRowNum("event"), 1);
    again->stop();
    EXPECT_EQ(dbtest::scalar(file(), "pragma integrity_check"), "ok");
    EXPECT_EQ(
        dbtest::scalar(file(), "select count(*) from sqlite_master where name like '_CORRUPT_%'"),
        "0");
    again->release();
}

TEST_F(Database_Helper, corruptDatabaseWithoutRecoveryIsRefused) {
    DBCfg c = dbtest::dbCfg(kPath, "event");
    c.checkMode = 2;
    CDBHelper* h = open(c);
    insertRows(h, 0, 500);
    h->stop();
    h->release();
    overwrite(file(), 4096 * 3, 4096, '\x11');
    CDBHelper* again = getDBHelper(kPath);
    EXPECT_EQ(again->setDBCfg(&c), -11);
    again->release();
}

// Callers that make a table per call: the statements of tables that are gone are freed, in
// every journal mode, so the session cache never fills with statements no one can use again.
TEST_F(Database_Helper, sessionsOfDestroyedTablesAreFreed) {
    struct Mode {
        const char* name;
        unsigned jourMode;
        const char* back;
    } modes[] = {
        {"default", 1, ""}, {"wal", 4, ""}, {"back file", 1, "/mnt/backup/Database/event.db"}};
    for (const Mode& m : modes) {
        DBCfg c = dbtest::dbCfg(kPath, "event", m.back);
        c.jourMode = m.jourMode;
        c.syncMode = 0;  // no sync per transaction: only the cache is looked at
        CDBHelper* h = open(c);
        for (int i = 0; i < 150; ++i) ASSERT_EQ(insertRows(h, i, 1), 1) << m.name;
        EXPECT_LE(getDataOperator(kPath)->getSessionNum(), 2) << m.name;
        // A table that lives on keeps its statement for the next call.
        ITable* kept = rows(1000, 1);
        std::list<int> failed;
        int64_t id = 0;
        ASSERT_EQ(h->insert("event", kept, failed, &id), 1);
        ASSERT_EQ(h->insert("event", kept, failed, &id), 1);
        EXPECT_LE(getDataOperator(kPath)->getSessionNum(), 2) << m.name;
        destroyTable(kept);
        EXPECT_EQ(h->getTableRowNum("event"), 152) << m.name;
        h->stop();
        h->release();
        std::remove(file().c_str());
        std::remove((file() + "-wal").c_str());
        std::remove((file() + "-shm").c_str());
        if (m.back[0] != '\0') std::remove(file(m.back).c_str());
    }
}

TEST_F(Database_Helper, inMemoryMainLivesOnInItsBackFile) {
    const char* back = "/mnt/appdata/Database/memory.db";
    DBCfg c = dbtest::dbCfg(":memory:", "event", back);
    CDBHelper* h = open(c);
    EXPECT_EQ(insertRows(h, 0, 7), 7);
    h->stop();
    EXPECT_EQ(dbtest::scalar(file(back), "select count(*) from event"), "7");
    EXPECT_EQ(h->start(), 0);  // loaded again from the back file
    EXPECT_EQ(h->getTableRowNum("event"), 7);
    EXPECT_EQ(h->customUpdate("event", "time", "time + 100", "time < 3"), 3);
    EXPECT_EQ(times(h, "time >= 100").size(), 3u);
    // Opened anew while serving (as the recovery and the vacuum do): the rows written since the
    // last periodic copy reach the back file before the main database is loaded from it again.
    EXPECT_EQ(insertRows(h, 7, 2), 2);
    EXPECT_EQ(h->openSqlite(), 0);
    EXPECT_EQ(dbtest::scalarOf(h->mainHandle(), "select count(*) from event"), "9");
    h->release();
}

// An in-memory main database is only as sound as the back file it is loaded from: a damaged back
// file fails the configuration's check (-11) instead of being loaded and served.
TEST_F(Database_Helper, anInMemoryMainWithADamagedBackFileFailsItsCheck) {
    const char* back = "/mnt/appdata/Database/memory.db";
    DBCfg c = dbtest::dbCfg(":memory:", "event", back);
    c.pageSize = 4096;
    c.checkMode = 2;
    CDBHelper* made = open(c);
    EXPECT_EQ(insertRows(made, 0, 2000), 2000);
    made->stop();
    made->release();
    ASSERT_EQ(dbtest::scalar(file(back), "select count(*) from event"), "2000");
    overwrite(file(back), 4096 * 6, 4096 * 2, '\x5a');
    ASSERT_NE(dbtest::scalar(file(back), "pragma integrity_check"), "ok");
    CDBHelper* h = getDBHelper(back);
    EXPECT_EQ(h->setDBCfg(&c), -11);
    h->release();
}

TEST_F(Database_Helper, keyedBackFileAndVacuumCopy) {
    const char* back = "/mnt/backup/Database/event.db";
    DBCfg c = dbtest::dbCfg(kPath, "event", back, "k3y");
    c.vacuumMode = 1;
    CDBHelper* h = open(c);
    EXPECT_EQ(insertRows(h, 0, 12), 12);
    // vacuum through the back path leaves a compact copy beside it
    EXPECT_EQ(getDataOperator(kPath)->vacuum(0), 0);
    EXPECT_EQ(dbtest::scalar(file(back) + "_vacuum", "select count(*) from event", "k3y"), "12");
    copyToBack(h);
    h->stop();
    EXPECT_EQ(dbtest::scalar(file(back), "select count(*) from event", "k3y"), "12");
    EXPECT_EQ(dbtest::scalar(file(back), "select count(*) from event"), "<error>");
    h->release();
}

TEST_F(Database_Helper, failedConversionIsNeverServedPlain) {
    CDBHelper* h = open(dbtest::dbCfg(kPath, "event"));
    EXPECT_EQ(insertRows(h, 0, 3), 3);
    h->stop();
    h->release();
    // The conversion's work file cannot be made: a directory with content stands in its way.
    std::filesystem::create_directories(file() + "_encrypt/blocker");
    CDBHelper* k = getDBHelper(kPath);
    DBCfg c = dbtest::dbCfg(kPath, "event", "", "key");
    EXPECT_EQ(k->setDBCfg(&c), -1);
    auto tables = eventSchema();
    auto t = dbtest::cfgs(tables);
    EXPECT_EQ(k->setTableCfg(t.data(), 1), -1);
    EXPECT_EQ(k->start(), -1);
    EXPECT_EQ(dbtest::scalar(file(), "select count(*) from event"), "3");  // untouched, still plain
    k->release();
}

// An export that fails half way (a damaged page of the plain file, not looked at since the
// check is off) leaves the plain file as it was: the partial keyed copy never takes its place.
TEST_F(Database_Helper, aConversionWhoseExportFailsLeavesThePlainFile) {
    DBCfg plain = dbtest::dbCfg(kPath, "event");
    plain.pageSize = 4096;
    CDBHelper* h = open(plain);
    for (int from = 0; from < 3000; from += 500) EXPECT_EQ(insertRows(h, from, 500), 500);
    h->stop();
    h->release();
    overwrite(file(), 4096 * 8, 4096 * 2, '\x5a');
    const std::string before = dbtest::scalar(file(), "select count(*) from sqlite_master");
    CDBHelper* k = getDBHelper(kPath);
    DBCfg keyed = dbtest::dbCfg(kPath, "event", "", "key");
    keyed.pageSize = 4096;
    keyed.checkMode = 1;  // no check at start
    EXPECT_EQ(k->setDBCfg(&keyed), -1);
    EXPECT_FALSE(std::filesystem::exists(file() + "_encrypt"));
    EXPECT_EQ(dbtest::scalar(file(), "select count(*) from sqlite_master"), before);  // still plain
    k->release();
}

// Which check runs on a main or back file follows the check modes: an index whose entries do not
// match its table's rows is found only by the full integrity check, garbage in a table's pages by
// either check, and an omitted check passes both. A sound file passes every check.
TEST_F(Database_Helper, checkModesChooseTheCheckOfMainAndBackFiles) {
    const std::string sound = file("/mnt/appdata/Database/sound.db");
    const std::string badIndex = file("/mnt/appdata/Database/index.db");
    const std::string badPages = file("/mnt/appdata/Database/pages.db");
    std::string fill =
        "create table t(a integer, b integer, c text); create index ti on t(a);"
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
        "insert into t select i, 5000 - i, printf('%0100d', i) from n;";
    std::filesystem::create_directories(file("/mnt/appdata/Database"));
    dbtest::exec(sound, fill);
    dbtest::exec(badIndex, fill +
                               "pragma writable_schema = on; update sqlite_master set sql = "
                               "'CREATE INDEX ti ON t(b)' where name = 'ti';");
    dbtest::exec(badPages, fill);
    overwrite(badPages, 4096 * 8, 4096 * 4, '\x5a');
    ASSERT_EQ(dbtest::scalar(badIndex, "pragma quick_check"), "ok");
    ASSERT_NE(dbtest::scalar(badIndex, "pragma integrity_check"), "ok");
    ASSERT_NE(dbtest::scalar(badPages, "pragma quick_check"), "ok");

    struct Case {
        unsigned checkMode, backCheckMode;
        int isMain, badIndex, badPages;
    } cases[] = {
        {0, 0, 1, 0, -1}, {1, 0, 1, 0, 0}, {2, 0, 1, -1, -1}, {3, 0, 1, 0, -1},
        {0, 0, 0, 0, -1}, {1, 0, 0, 0, 0}, {2, 0, 0, -1, -1}, {3, 0, 0, -1, -1},
        {3, 1, 0, 0, -1}, {0, 2, 0, 0, 0}, {1, 3, 0, -1, -1}, {2, 5, 0, -1, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "checkMode " << k.checkMode << " backCheckMode "
                                        << k.backCheckMode << " main " << k.isMain);
        DBCfg c = dbtest::dbCfg(kPath, "event");
        c.checkMode = k.checkMode;
        c.backCheckMode = k.backCheckMode;
        CDBHelper* h = getDBHelper(kPath);
        ASSERT_EQ(h->setDBCfg(&c), 0);
        auto check = [&](const std::string& path) {
            sqlite3* db = nullptr;
            EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr),
                      SQLITE_OK);
            int r = h->quickCheck(db, k.isMain);
            sqlite3_close(db);
            return r;
        };
        EXPECT_EQ(check(sound), 0);
        EXPECT_EQ(check(badIndex), k.badIndex);
        EXPECT_EQ(check(badPages), k.badPages);
        EXPECT_EQ(h->quickCheck(nullptr, k.isMain), -1);
        h->release();
    }
}

// Opening one file: a missing file (and its directories) or an empty one is created (0), an
// existing file is opened as it is (1) even when it is no database, and the handle is served.
TEST_F(Database_Helper, openingOneFileCreatesOnlyWhatIsMissingOrEmpty) {
    CDBHelper* h = getDBHelper(kPath);
    DBCfg c = dbtest::dbCfg(kPath, "event");
    ASSERT_EQ(h->setDBCfg(&c), 0);
    std::filesystem::create_directories(file("/mnt/appdata/Database"));
    dbtest::exec(file("/mnt/appdata/Database/full.db"), "create table t(a)");
    std::ofstream(file("/mnt/appdata/Database/empty.db")).close();
    std::ofstream(file("/mnt/appdata/Database/text.db")) << std::string(9000, 'x');
    struct Case {
        const char* path;
        int result;
    } cases[] = {{"/mnt/appdata/Database/new/deeper/a.db", 0},
                 {"/mnt/appdata/Database/empty.db", 0},
                 {"/mnt/appdata/Database/full.db", 1},
                 {"/mnt/appdata/Database/text.db", 1},
                 {":memory:", 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        sqlite3* db = nullptr;
        EXPECT_EQ(h->openAndCheck(k.path, "", &db), k.result);
        ASSERT_NE(db, nullptr);
        if (k.path[0] == '/') {
            // The handle writes into the file: creation left a database behind.
            int rc =
                sqlite3_exec(db, "create table if not exists probe(x)", nullptr, nullptr, nullptr);
            EXPECT_EQ(rc == SQLITE_OK, std::string(k.path).find("text") == std::string::npos);
        }
        sqlite3_close(db);
        if (k.result == 0 && k.path[0] == '/') {
            EXPECT_EQ(dbtest::scalar(file(k.path), "select count(*) from probe"), "0");
        }
    }
    sqlite3* db = nullptr;
    EXPECT_EQ(h->openAndCheck(nullptr, "", &db), -101);
    EXPECT_EQ(h->openAndCheck(kPath, nullptr, &db), -101);
    EXPECT_EQ(h->openAndCheck(kPath, "", nullptr), -101);
    EXPECT_EQ(db, nullptr);

    // Through the keying step, without a pass phrase: new (2), ready (0), or not a database
    // (-105: it may need a pass phrase), the handle closed on a refusal.
    struct Keyed {
        const char* path;
        int result;
    } keyed[] = {{"/mnt/appdata/Database/new/other.db", 2},
                 {"/mnt/appdata/Database/full.db", 0},
                 {"/mnt/appdata/Database/text.db", -105},
                 {":memory:", 2}};
    for (const Keyed& k : keyed) {
        SCOPED_TRACE(k.path);
        EXPECT_EQ(h->openAndEncrypt(k.path, "", &db), k.result);
        EXPECT_EQ(db != nullptr, k.result >= 0);
        sqlite3_close(db);
        db = nullptr;
    }
    EXPECT_EQ(h->openAndEncrypt(nullptr, "", &db), -101);
    EXPECT_EQ(h->openAndEncrypt(kPath, nullptr, &db), -101);
    EXPECT_EQ(h->openAndEncrypt(kPath, "", nullptr), -101);
    h->release();
}

// Rows set aside come back in one call with autoRecover 1, and one step per call with any other
// value: a step is one budget of batches or one pass of a table, then the bookkeeping is dropped.
TEST_F(Database_Helper, rowsSetAsideComeBackInOneCallOrAStepPerCall) {
    struct Case {
        unsigned autoRecover;
        int rows;
        std::vector<int> results;
    } cases[] = {{1, 3000, {1}}, {1, 12000, {1}}, {2, 3000, {0, 0, 1}}, {2, 12000, {0, 0, 0, 1}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "autoRecover " << k.autoRecover << " rows " << k.rows);
        DBCfg c = dbtest::dbCfg(kPath, "event");
        c.autoRecover = k.autoRecover;
        CDBHelper* h = open(c);
        ASSERT_EQ(insertRows(h, 0, k.rows), k.rows);
        ASSERT_EQ(h->ReNameCorruptTable(), 0);
        ASSERT_EQ(dbtest::scalar(file(), "select count(*) from _CORRUPT_1_"),
                  std::to_string(k.rows));
        std::vector<int> results;
        for (size_t i = 0; i < k.results.size() + 2; ++i) {
            int r = h->recoverAll();
            results.push_back(r);
            if (r != 0) break;
        }
        EXPECT_EQ(results, k.results);
        EXPECT_EQ(dbtest::scalar(file(),
                                 "select count(*) || '|' || min(time) || '|' || "
                                 "max(time) || '|' || sum(id = time + 1) from event"),
                  std::to_string(k.rows) + "|0|" + std::to_string(k.rows - 1) + "|" +
                      std::to_string(k.rows));
        EXPECT_EQ(dbtest::scalar(file(),
                                 "select count(*) from sqlite_master where name like "
                                 "'\\_CORRUPT\\_%' escape '\\'"),
                  "0");
        h->stop();
        h->release();
        std::remove(file().c_str());
        std::remove((file() + "-wal").c_str());
        std::remove((file() + "-shm").c_str());
    }
}

// Recovery driven one tick at a time (the shared timer is held off): damage that a reindex of the
// main file cannot mend, found while serving, is mended from the back file in one tick; without a
// back file the tables are moved aside, and the service stays off until the rows move back.
TEST_F(Database_Helper, recoveryStepsTickByTick) {
    dbtest::ScopedTickPeriod held(3600 * 1000);
    const char* back = "/mnt/backup/Database/event.db";
    auto damage = [&](long at, long length) { overwrite(file(), at, length); };
    {
        SCOPED_TRACE("with a back file");
        DBCfg c = dbtest::dbCfg(kPath, "event", back);
        c.autoRecover = 1;
        c.checkMode = 2;
        CDBHelper* h = open(c);
        EXPECT_EQ(insertRows(h, 0, 300), 300);
        h->stop();
        ASSERT_EQ(h->start(), 0);  // the back file is copied anew from the main file
        ASSERT_EQ(dbtest::scalar(file(back), "select count(*) from event"), "300");
        damage(4096, 4096 * 3);
        int code = -11;
        EXPECT_EQ(h->errCodeHandle(code), -11);
        EXPECT_EQ(h->recoverState(), 1);
        EXPECT_EQ(insertRows(h, 1000, 1), -1);
        h->onThread();
        EXPECT_EQ(h->recoverState(), 0);
        EXPECT_EQ(times(h).size(), 300u);
        h->stop();
        EXPECT_EQ(dbtest::scalar(file(), "pragma integrity_check"), "ok");
        h->release();
        std::remove(file().c_str());
        std::remove(file(back).c_str());
    }
    {
        SCOPED_TRACE("without a back file");
        DBCfg c = dbtest::dbCfg(kPath, "event");
        c.autoRecover = 2;
        c.checkMode = 2;
        CDBHelper* h = open(c);
        EXPECT_EQ(insertRows(h, 0, 2000), 2000);
        damage(4096 * 6, 4096 * 2);
        int code = -11;
        h->errCodeHandle(code);
        h->onThread();  // the reindex cannot help
        EXPECT_EQ(h->recoverState(), 2);
        EXPECT_EQ(insertRows(h, 5000, 1), -1);
        h->onThread();  // moved aside, the first batches moved back, the service resumes
        EXPECT_EQ(h->recoverState(), 6);
        EXPECT_EQ(insertRows(h, 5000, 1), 1);
        for (int i = 0; i < 50 && h->recoverState() != 0; ++i) h->onThread();
        EXPECT_EQ(h->recoverState(), 0);
        EXPECT_GT(times(h).size(), 1000u);  // the rows of the pages that can still be read
        h->stop();
        EXPECT_EQ(dbtest::scalar(file(), "pragma integrity_check"), "ok");
        EXPECT_EQ(dbtest::scalar(file(),
                                 "select count(*) from sqlite_master where name like "
                                 "'\\_CORRUPT\\_%' escape '\\'"),
                  "0");
        h->release();
    }
}

// A compressed back copy that no longer fits its room makes room in the main table as a full
// database does (the oldest rows go) and the file is vacuumed, on the same tick.
TEST_F(Database_Helper, aZippedCopyTooLargeMakesRoomInTheMainTable) {
    dbtest::ScopedTickPeriod held(3600 * 1000);
    // The limit counts pages: one page is too little for the compressed copy, a thousand are not.
    const struct {
        uint32_t pages;
        const char* kept;
    } limits[] = {{1, "1000|1000"}, {1000, "2000|0"}};
    for (const auto& l : limits) {
        SCOPED_TRACE(l.pages);
        DBCfg c = dbtest::dbCfg(kPath, "event", "/mnt/backup/Database/event.db.gz");
        c.backZip = 1;
        c.backZipMode = 0;
        c.backupPeriod = 1;
        c.pageSize = 4096;
        c.backDbSize = l.pages;
        c.overWrite = 1000;
        copyText(c.overWriteCol, "time", sizeof(c.overWriteCol));
        CDBHelper* h = open(c);
        EXPECT_EQ(insertRows(h, 0, 2000), 2000);
        h->onThread();
        EXPECT_EQ(
            dbtest::scalarOf(h->mainHandle(), "select count(*) || '|' || min(time) from event"),
            l.kept);
        EXPECT_EQ(dbtest::scalarOf(h->mainHandle(), "pragma freelist_count"), "0");
        // Within the limit the compressed copy is taken as the back file.
        if (l.pages == 1000) {
            EXPECT_EQ(access(file("/mnt/backup/Database/event.db.gz").c_str(), F_OK), 0);
        }
        h->stop();
        h->release();
        std::remove(file(kPath).c_str());
        std::remove(file("/mnt/backup/Database/event.db.gz").c_str());
    }
}

// A vacuum through the back path makes its compact copy the back file and the main file, and the
// helper serves on over the reopened main file.
TEST_F(Database_Helper, vacuumThroughTheBackPathReopensOnTheCompactCopy) {
    dbtest::ScopedTickPeriod held(3600 * 1000);
    const char* back = "/mnt/backup/Database/event.db";
    DBCfg c = dbtest::dbCfg(kPath, "event", back);
    c.vacuumMode = 1;
    c.vacuumTime = 1;  // a vacuum every 720 ticks
    c.pageSize = 4096;
    const int ticks = ticksToVacuum();
    CDBHelper* h = open(c);
    for (int from = 0; from < 3000; from += 500) EXPECT_EQ(insertRows(h, from, 500), 500);
    EXPECT_EQ(h->remove("event", "time >= 100", nullptr), 2900);
    ASSERT_NE(dbtest::scalarOf(h->mainHandle(), "pragma freelist_count"), "0");
    for (int i = 1; i < ticks; ++i) h->onThread();
    EXPECT_NE(dbtest::scalarOf(h->mainHandle(), "pragma freelist_count"), "0");
    h->onThread();
    EXPECT_FALSE(std::filesystem::exists(file(back) + "_vacuum"));
    EXPECT_EQ(dbtest::scalar(file(back), "select count(*) from event"), "100");
    EXPECT_EQ(dbtest::scalarOf(h->mainHandle(), "pragma freelist_count"), "0");
    EXPECT_EQ(h->recoverState(), 0);
    EXPECT_EQ(insertRows(h, 5000, 5), 5);  // the reopened file serves
    EXPECT_EQ(times(h).size(), 105u);
    h->stop();
    EXPECT_EQ(dbtest::scalar(file(), "select count(*) from event"), "105");
    h->release();
}

// A stop that meets the maintenance tick inside a vacuum through the back path returns once the
// vacuum has ended: the tick's reopen must not wait for the configuration the stop holds while
// the stop waits for the tick. The database serves again after a start, with every row.
TEST_F(Database_Helper, aStopDuringAVacuumThroughTheBackPathReturns) {
    dbtest::ScopedTickPeriod held(3600 * 1000);
    // A procedure attached ahead of the helper's is called first in each expiry: once it has
    // been called, the helper's tick of that expiry has begun or is about to.
    static std::atomic<int> expiries{0};
    expiries = 0;
    const CInterThread::Proc probe = [](void*) { expiries.fetch_add(1); };
    CInterThread& timer = CInterThread::instance();
    timer.attachProc(probe, nullptr);
    const char* back = "/mnt/backup/Database/event.db";
    DBCfg c = dbtest::dbCfg(kPath, "event", back);
    c.vacuumMode = 1;
    c.vacuumTime = 1;
    const int ticks = ticksToVacuum();
    CDBHelper* h = open(c);
    EXPECT_EQ(insertRows(h, 0, 50), 50);
    for (int i = 1; i < ticks; ++i) h->onThread();  // the timer's next tick vacuums
    // An open transaction of this thread holds the vacuum back once the tick has begun it.
    CDataOperator* op = getDataOperator(kPath);
    ASSERT_EQ(op->transBegin(0), 0);
    timer.setPeriod(1);
    for (int i = 0; i < 60000 && expiries.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(expiries.load(), 0);
    std::promise<int> stopped;
    std::future<int> result = stopped.get_future();
    std::thread stopper([&] { stopped.set_value(h->stop()); });
    // The stop holds the configuration once the helper refuses service.
    for (int i = 0; i < 60000 && h->getTableRowNum("event") >= 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(op->transCommit(0), 0);
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::fprintf(stderr,
                     "the stop never returned: the tick and the stop wait for each other\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    stopper.join();
    EXPECT_EQ(result.get(), 0);
    timer.setPeriod(3600 * 1000);
    timer.detachProc(probe, nullptr, true);
    ASSERT_EQ(h->start(), 0);
    EXPECT_EQ(times(h).size(), 50u);
    h->stop();
    h->release();
}

// With more than one table, the references between them hold unless the configuration turns the
// foreign keys off: a row that refers to no row of its parent is refused.
TEST_F(Database_Helper, foreignKeysHoldUnlessTurnedOff) {
    const char* path = "/mnt/appdata/Database/keys.db";
    std::vector<dbtest::Table> tables = {
        {"own", {col("oid", COL_TYPE_INTEGER, COL_ATTR_PRIMARY)}},
        {"rec",
         {col("rid", COL_TYPE_INTEGER, COL_ATTR_PRIMARY), col("o", 1)},
         {},
         {dbtest::key("o", "own", "oid")}}};
    auto t = dbtest::cfgs(tables);
    for (uint8_t off : {0, 1}) {
        CDBHelper* h = getDBHelper(path);
        DBCfg c = dbtest::dbCfg(path, "rec");
        c.foreignKeyOff = off;
        ASSERT_EQ(h->setDBCfg(&c), 0);
        ASSERT_EQ(h->setTableCfg(t.data(), 2), 0);
        ASSERT_EQ(h->start(), 0);
        EXPECT_EQ(sqlite3_exec(h->mainHandle(), "insert into rec values (1, 42);", nullptr, nullptr,
                               nullptr) == SQLITE_OK,
                  off == 1)
            << "foreign keys off " << int(off);
        h->stop();
        h->release();
        std::remove(file(path).c_str());
    }
    // A database of one table leaves the connection's foreign keys as they are (off).
    CDBHelper* h = getDBHelper(path);
    DBCfg c = dbtest::dbCfg(path, "own");
    ASSERT_EQ(h->setDBCfg(&c), 0);
    ASSERT_EQ(h->setTableCfg(t.data(), 1), 0);
    ASSERT_EQ(h->start(), 0);
    EXPECT_EQ(dbtest::scalarOf(h->mainHandle(), "pragma foreign_keys"), "0");
    h->stop();
    h->release();
    std::remove(file(path).c_str());
}

// A table's own row limit holds for the main table too when the database does not overwrite:
// an insert past it is refused; with overwriting the main table is kept by the limit pass instead.
TEST_F(Database_Helper, theMainTablesOwnRowLimitHoldsWithoutOverwriting) {
    const struct {
        uint16_t overWrite;
        int64_t third;
    } cases[] = {{0, -106}, {3, 1}};
    for (const auto& k : cases) {
        DBCfg c = dbtest::dbCfg(kPath, "event");
        c.overWrite = k.overWrite;
        if (k.overWrite != 0) copyText(c.overWriteCol, "time", sizeof(c.overWriteCol));
        CDBHelper* h = getDBHelper(kPath);
        ASSERT_EQ(h->setDBCfg(&c), 0);
        auto tables = eventSchema();
        auto t = dbtest::cfgs(tables);
        t[0].rowLimit = 2;
        ASSERT_EQ(h->setTableCfg(t.data(), 1), 0);
        ASSERT_EQ(h->start(), 0);
        EXPECT_EQ(insertRows(h, 0, 2), 2);
        EXPECT_EQ(insertRows(h, 2, 1), k.third) << "overwrite " << k.overWrite;
        h->stop();
        h->release();
        std::remove(file().c_str());
    }
}

// A main file found damaged when the configuration is set is left to the recovery when that is
// on (the configuration is taken, the recovery starts at the first tick); otherwise the
// configuration is refused as corrupt.
TEST_F(Database_Helper, aDamagedFileAtConfigurationGoesToTheRecoveryWhenItIsOn) {
    for (uint8_t recover : {0, 1}) {
        DBCfg c = dbtest::dbCfg(kPath, "event");
        c.pageSize = 4096;
        c.checkMode = 2;
        CDBHelper* made = open(c);
        EXPECT_EQ(insertRows(made, 0, 2000), 2000);
        made->stop();
        made->release();
        overwrite(file(), 4096 * 6, 4096 * 2, '\x5a');
        c.autoRecover = recover;
        CDBHelper* h = getDBHelper(kPath);
        EXPECT_EQ(h->setDBCfg(&c), recover != 0 ? 0 : -11) << "recovery " << int(recover);
        EXPECT_EQ(h->recoverState(), recover != 0 ? 1 : 0) << "recovery " << int(recover);
        h->release();
        std::remove(file().c_str());
    }
}

// The caller's transaction word keeps only its kind and time-out count: a word of the library's
// own kinds (here the vacuum's) is a plain transaction of the caller's, which a rollback undoes.
TEST_F(Database_Helper, aCallersTransactionOfTheLibrarysOwnKindIsAPlainOne) {
    CDBHelper* h = open(dbtest::dbCfg(kPath, "event"));
    ASSERT_EQ(h->transBegin(TRANS_TYPE_VACUUM), 0);
    EXPECT_EQ(insertRows(h, 0, 3), 3);
    EXPECT_EQ(h->transRollBack(TRANS_TYPE_VACUUM), 0);
    EXPECT_EQ(h->getTableRowNum("event"), 0);
    EXPECT_EQ(dbtest::scalarOf(h->mainHandle(), "select count(*) from event"), "0");
    h->stop();
    h->release();
}

// Tables that refer to each other come back whole: the foreign keys are off while the rows move
// back (a parent row set aside is still referred to by its set-aside children), and on again
// once they are back.
TEST_F(Database_Helper, relatedTablesComeBackWholeFromAnUnfinishedRecovery) {
    dbtest::ScopedTickPeriod held(3600 * 1000);
    std::vector<dbtest::Table> tables = {
        {"own", {col("oid", COL_TYPE_INTEGER, COL_ATTR_PRIMARY)}},
        {"rec",
         {col("rid", COL_TYPE_INTEGER, COL_ATTR_PRIMARY), col("o", 1)},
         {},
         {dbtest::key("o", "own", "oid")}}};
    auto t = dbtest::cfgs(tables);
    CDBHelper* h = getDBHelper(kPath);
    DBCfg c = dbtest::dbCfg(kPath, "rec");
    c.autoRecover = 1;
    ASSERT_EQ(h->setDBCfg(&c), 0);
    ASSERT_EQ(h->setTableCfg(t.data(), 2), 0);
    ASSERT_EQ(h->start(), 0);
    ASSERT_EQ(sqlite3_exec(h->mainHandle(),
                           "insert into own values (1), (2), (3);"
                           "insert into rec values (10, 1), (11, 2), (12, 2);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(h->ReNameCorruptTable(), 0);
    h->stop();
    ASSERT_EQ(h->start(), 0);
    ASSERT_EQ(h->recoverState(), 6);  // the unfinished recovery is found at start
    h->onThread();
    EXPECT_EQ(h->recoverState(), 0);
    EXPECT_EQ(dbtest::scalarOf(h->mainHandle(), "select group_concat(oid) from own"), "1,2,3");
    EXPECT_EQ(dbtest::scalarOf(h->mainHandle(), "select group_concat(rid || ':' || o) from rec"),
              "10:1,11:2,12:2");
    EXPECT_EQ(dbtest::scalarOf(h->mainHandle(), "pragma foreign_keys"), "1");
    h->stop();
    h->release();
}

// When neither file can be reindexed, the tables are moved aside in the main file and the back
// file, which failed as well, is made anew from it.
TEST_F(Database_Helper, aBackFileThatCannotBeMendedIsRebuiltFromTheRecoveringMainFile) {
    dbtest::ScopedTickPeriod held(3600 * 1000);
    const char* back = "/mnt/backup/Database/event.db";
    auto damage = [&](const std::string& path) { overwrite(path, 4096 * 6, 4096 * 2); };
    DBCfg c = dbtest::dbCfg(kPath, "event", back);
    c.autoRecover = 2;
    c.checkMode = 2;
    CDBHelper* h = open(c);
    EXPECT_EQ(insertRows(h, 0, 2000), 2000);
    h->stop();
    ASSERT_EQ(h->start(), 0);  // the back file is copied anew from the main file
    h->stop();
    damage(file());
    damage(file(back));
    ASSERT_EQ(h->start(), 0);
    int code = -11;
    h->errCodeHandle(code);
    h->onThread();  // neither file can be reindexed
    ASSERT_EQ(h->recoverState(), 2);
    h->onThread();  // moved aside; the back file is the main file's copy
    EXPECT_EQ(
        dbtest::scalar(file(back), "select count(*) from sqlite_master where name = '_CORRUPT_0_'"),
        "1");
    h->stop();
    h->release();
    std::remove(file(back).c_str());
}
