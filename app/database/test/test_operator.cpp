#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/database/Backup.h"
#include "app/database/CfgManager.h"
#include "app/database/DBHelper.h"
#include "app/database/DataCompat.h"
#include "app/database/DataOperator.h"
#include "app/database/DbLog.h"
#include "app/database/RelationHelper.h"
#include "app/database/test/TestSchema.h"
#include "platform/path/TestRoot.h"

using namespace Zorvan::Database;
using dbtest::col;

namespace {

struct Opened {
    CDBHelper* h;
    std::string file;
};

Opened open(kv::test::ScopedCameraRoot& root, const char* path, std::vector<dbtest::Table> tables,
            DBCfg cfg) {
    CDBHelper* h = getDBHelper(path);
    EXPECT_EQ(h->setDBCfg(&cfg), 0);
    auto t = dbtest::cfgs(tables);
    EXPECT_EQ(h->setTableCfg(t.data(), static_cast<int>(t.size())), 0);
    EXPECT_EQ(h->start(), 0);
    return {h, root.path() + path};
}

// A table keyed by the hash of a unique feature blob, as the face library keeps it.
Opened openFaces(kv::test::ScopedCameraRoot& root, const char* path) {
    return open(root, path,
                {{"face",
                  {col("fid", COL_TYPE_HASH32, COL_ATTR_PRIMARY | COL_ATTR_AUTOINC),
                   col("feature", COL_TYPE_BLOB, COL_ATTR_UNIQUE), col("who", 4)}}},
                dbtest::dbCfg(path, "face"));
}

}  // namespace

TEST(Database_Operator, pagesThroughASession) {
    kv::test::ScopedCameraRoot root;
    auto db = open(root, "/mnt/appdata/Database/page.db",
                   {{"rec", {col("id", 1, COL_ATTR_PRIMARY), col("v", 18)}}},
                   dbtest::dbCfg("/mnt/appdata/Database/page.db", "rec"));
    ITable* rows = dbtest::makeTable({col("v", 18)}, 25);
    for (int i = 0; i < 25; ++i) rows->appendData(0, i);
    std::list<int> failed;
    ASSERT_EQ(db.h->insert("rec", rows, failed, nullptr), 25);
    ITable* out = dbtest::makeTable({col("v", 18)}, 10);
    struct Case {
        const char* cond;
        std::vector<int> pages;
    } cases[] = {{"1=1", {10, 10, 5}}, {"v < 10", {10, 0}}};
    for (const auto& c : cases) {
        uint64_t session = 0;
        std::vector<int> got;
        do {
            int n = db.h->query(out, "rec", got.empty() ? c.cond : "", session, nullptr, nullptr);
            ASSERT_GE(n, 0);
            got.push_back(n);
        } while (session != 0);
        EXPECT_EQ(got, c.pages) << c.cond;
    }
    // A values table of two rows is refused for a query.
    ITable* two = dbtest::makeTable({col("v", 18)}, 2);
    two->appendData(0, 1);
    two->appendData(0, 2);
    uint64_t session = 0;
    EXPECT_EQ(db.h->query(out, "rec", "v = ?", session, two, nullptr), -101);
    destroyTable(two);
    destroyTable(out);
    destroyTable(rows);
    db.h->release();
}

// The clock of the session time-outs, frozen at a value for one test and running again after it.
struct FrozenDbClock {
    explicit FrozenDbClock(int64_t ms) { dbSetClockForTest(ms); }
    ~FrozenDbClock() { dbSetClockForTest(0); }
    FrozenDbClock(const FrozenDbClock&) = delete;
    FrozenDbClock& operator=(const FrozenDbClock&) = delete;
    void set(int64_t ms) { dbSetClockForTest(ms); }
};

// A timed session closes once it was idle for 2 << timeout minutes; a kind that the setting does
// not time never closes; with the global rule every timed session closes once timed sessions
// have existed for more than four such periods, however recently each was used.
TEST(Database_Operator, idleTimedSessionsAreClosed) {
    kv::test::ScopedCameraRoot root;
    ITable* rows = dbtest::makeTable({col("v", 18)}, 2);
    for (int v : {1, 2}) rows->appendData(0, v);
    ITable* key = dbtest::makeTable({col("v", 18)}, 1);
    key->appendData(0, 1);
    ITable* out = dbtest::makeTable({col("v", 18)}, 4);
    const int64_t start = dbNowMs();
    FrozenDbClock clock(start);
    auto openWith = [&](const char* path, int timeout, int enable) {
        DBCfg cfg = dbtest::dbCfg(path, "rec");
        cfg.timeout = static_cast<uint32_t>(timeout);
        cfg.timeoutEnable = static_cast<uint32_t>(enable);
        Opened db =
            open(root, path, {{"rec", {col("id", 1, COL_ATTR_PRIMARY), col("v", 18)}}}, cfg);
        CDataOperator* op = getDataOperator(path);
        std::list<int> failed;
        EXPECT_EQ(op->insert("rec", rows, &failed, nullptr), 2);  // an insert session, not timed
        return std::make_pair(db, op);
    };
    auto queryOnce = [&](CDataOperator* op) {
        uint64_t session = 0;
        EXPECT_EQ(op->query(out, "rec", "v = ?", session, key, nullptr), 1);
        EXPECT_EQ(session, 0u);  // ended, but kept: its key has a condition part
    };

    // Query sessions timed, T = 2 minutes.
    auto [one, op] = openWith("/mnt/appdata/Database/idle1.db", 0, 8);
    queryOnce(op);
    const int both = op->getSessionNum();
    ASSERT_EQ(both, 2);
    clock.set(start + 119999);
    op->sessionTimeOutCheck();
    EXPECT_EQ(op->getSessionNum(), both);
    clock.set(start + 120000);
    op->sessionTimeOutCheck();
    EXPECT_EQ(op->getSessionNum(), both - 1);  // the query's; the insert's is not timed
    clock.set(start + 100 * 120000);
    op->sessionTimeOutCheck();
    EXPECT_EQ(op->getSessionNum(), both - 1);
    queryOnce(op);  // prepared again
    EXPECT_EQ(op->getSessionNum(), both);
    one.h->release();

    // T = 4 minutes and the global rule: a session used every minute still closes after 16.
    clock.set(start);
    auto [two, op2] = openWith("/mnt/appdata/Database/idle2.db", 1, 8 | 16);
    op2->sessionTimeOutCheck();  // no timed session yet: the idle mark is now
    queryOnce(op2);
    for (int minute = 1; minute <= 16; ++minute) {
        clock.set(start + minute * 60000);
        queryOnce(op2);
        op2->sessionTimeOutCheck();
        EXPECT_EQ(op2->getSessionNum(), 2) << minute;
    }
    clock.set(start + 16 * 60000 + 1);
    op2->sessionTimeOutCheck();
    EXPECT_EQ(op2->getSessionNum(), 1);
    two.h->release();
    destroyTable(out);
    destroyTable(key);
    destroyTable(rows);
}

TEST(Database_Operator, transactionsJoinAndBelongToTheirThread) {
    kv::test::ScopedCameraRoot root;
    auto db = open(root, "/mnt/appdata/Database/trans.db",
                   {{"rec", {col("id", 1, COL_ATTR_PRIMARY), col("v", 18)}}},
                   dbtest::dbCfg("/mnt/appdata/Database/trans.db", "rec"));
    ITable* rows = dbtest::makeTable({col("v", 18)}, 3);
    for (int i = 0; i < 3; ++i) rows->appendData(0, i);
    std::list<int> failed;
    ASSERT_EQ(db.h->transBegin(0), 0);
    // A statement's transaction joins the caller's one of the same thread.
    CDataOperator* op = getDataOperator("/mnt/appdata/Database/trans.db");
    EXPECT_EQ(op->transBegin(TRANS_TYPE_JOIN), 1);
    // ... and its end leaves the caller's transaction open.
    EXPECT_EQ(op->transCommit(TRANS_TYPE_JOIN), 1);
    EXPECT_EQ(op->transRollBack(TRANS_TYPE_JOIN), 1);
    EXPECT_EQ(op->transState(), 1);
    EXPECT_EQ(db.h->insert("rec", rows, failed, nullptr), 3);  // joins the caller's transaction
    EXPECT_EQ(db.h->getTableRowNum("rec"), 0);                 // counted at commit only
    int other = 0;
    std::thread([&] { other = db.h->transCommit(0); }).join();
    EXPECT_EQ(other, -1);  // not the thread that began it
    EXPECT_EQ(db.h->transRollBack(0), 0);
    EXPECT_EQ(db.h->getTableRowNum("rec"), 0);
    EXPECT_EQ(dbtest::scalar(db.file, "select count(*) from rec"), "0");
    ASSERT_EQ(db.h->transBegin(0x05000000), 0);
    EXPECT_EQ(db.h->insert("rec", rows, failed, nullptr), 3);
    std::thread([&] { other = db.h->transCommit(0x05000000); }).join();
    EXPECT_EQ(other, 0);  // a caller kind without a thread tag commits from anywhere
    EXPECT_EQ(db.h->getTableRowNum("rec"), 3);
    // A remove inside the caller's transaction still answers its own count.
    ASSERT_EQ(db.h->transBegin(0), 0);
    EXPECT_EQ(db.h->remove("rec", "v >= 1", nullptr), 2);
    EXPECT_EQ(db.h->transRollBack(0), 0);
    EXPECT_EQ(dbtest::scalar(db.file, "select count(*) from rec"), "3");
    destroyTable(rows);
    db.h->release();
}

// What the operator refuses by its state, and a transaction whose wait for the held one runs out.
TEST(Database_Operator, stateRefusalsAndAWaitThatRunsOut) {
    kv::test::ScopedCameraRoot root;
    const char* path = "/mnt/appdata/Database/refuse.db";
    auto db = open(root, path, {{"rec", {col("id", 1, COL_ATTR_PRIMARY), col("v", 18)}}},
                   dbtest::dbCfg(path, "rec"));
    CDataOperator* op = getDataOperator(path);
    ASSERT_NE(op, nullptr);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &other), SQLITE_OK);
    EXPECT_EQ(op->attach(other), -21);  // "DB has been set"
    EXPECT_EQ(op->attach(nullptr), -101);
    EXPECT_EQ(op->setMainTable("rec"), -101);  // only before attach
    sqlite3_close(other);
    ASSERT_EQ(op->transBegin(TRANS_TYPE_LOCK), 0);
    int waited = 0;
    std::chrono::steady_clock::duration spent{};
    // Low byte 1: the other thread waits 100 ms for the held transaction, then gives up. Only the
    // lower bound of the wait is asserted: a slow machine only waits longer.
    std::thread([&] {
        const auto start = std::chrono::steady_clock::now();
        waited = op->transBegin(0x05000001);
        spent = std::chrono::steady_clock::now() - start;
    }).join();
    EXPECT_EQ(waited, -5);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count(), 90)
        << "the low byte counts in units of 100 ms";
    EXPECT_EQ(op->transCommit(TRANS_TYPE_LOCK), 0);
    EXPECT_EQ(op->transState(), 0);
    db.h->release();
}

// Statements that run alone end their own transaction, whether they succeed or fail: the next
// statement finds none open.
TEST(Database_Operator, statementsAloneLeaveNoTransactionOpen) {
    kv::test::ScopedCameraRoot root;
    const char* path = "/mnt/appdata/Database/alone.db";
    DBCfg cfg = dbtest::dbCfg(path, "rec", "/mnt/appdata/Database/alone.bk");
    cfg.vacuumMode = 1;
    auto db = open(root, path, {{"rec", {col("id", 1, COL_ATTR_PRIMARY), col("v", 18)}}}, cfg);
    CDataOperator* op = getDataOperator(path);
    ASSERT_NE(op, nullptr);
    ITable* rows = dbtest::makeTable({col("v", 18)}, 3);
    for (int v : {1, 2, 3}) rows->appendData(0, v);
    std::list<int> failed;
    ASSERT_EQ(op->insert("rec", rows, &failed, nullptr), 3);
    // A row the file itself refuses to delete makes the remove fail at its step.
    dbtest::exec(db.file,
                 "create trigger keep before delete on rec when old.v = 3 "
                 "begin select raise(abort, 'kept'); end;");
    ITable* three = dbtest::makeTable({col("v", 18)}, 1);
    three->appendData(0, 3);
    // A folder where the vacuum copy would go makes the vacuum fail.
    std::filesystem::create_directories(root.path() + "/mnt/appdata/Database/alone.bk_vacuum/x");
    struct Case {
        const char* what;
        std::function<int()> run;
        bool ok;
    };
    const Case cases[] = {
        {"remove refused by the file", [&] { return op->remove("rec", "v = ?", three); }, false},
        {"custom update", [&] { return op->customUpdate("rec", "v", "v + 10", "v = 2"); }, true},
        {"vacuum onto a folder", [&] { return op->vacuum(0); }, false},
    };
    for (const Case& c : cases) {
        const int r = c.run();
        EXPECT_EQ(r >= 0, c.ok) << c.what << ": " << r;
        EXPECT_EQ(op->transState(), 0) << c.what;
    }
    EXPECT_EQ(dbtest::scalar(db.file, "select v from rec where id = 2"), "12");  // committed
    EXPECT_EQ(dbtest::scalar(db.file, "select count(*) from rec"), "3");
    destroyTable(three);
    destroyTable(rows);
    db.h->release();
}

TEST(Database_Operator, hashColumnsProbeAndNarrowQueries) {
    kv::test::ScopedCameraRoot root;
    const char* path = "/mnt/appdata/Database/hash.db";
    auto db = openFaces(root, path);
    ITable* rows = dbtest::makeTable({col("feature", 5), col("who", 4)}, 3);
    for (int i = 0; i < 3; ++i) {
        std::string data = "feature-bytes-" + std::to_string(i);
        CPacket blob = makePacket(data.data(), static_cast<uint32_t>(data.size()));
        rows->appendData(0, blob);
        rows->appendData(1, ("person" + std::to_string(i)).c_str());
    }
    std::list<int> failed;
    int64_t ids[3] = {0, 0, 0};
    ASSERT_EQ(db.h->insert("face", rows, failed, ids), 3);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(
        dbtest::scalar(db.file, "select count(*) from face where fid = " + std::to_string(ids[1])),
        "1");
    // Neither the hashed data nor its key is written by hand.
    {
        ITable* feature = dbtest::makeTable({col("feature", 5)}, 1);
        feature->appendData(0, makePacket("other", 5));
        ITable* fid = dbtest::makeTable({col("fid", 2)}, 1);
        fid->appendData(0, int64_t{5});
        ITable* keyed = dbtest::makeTable({col("fid", 2), col("who", 4)}, 1);
        keyed->appendData(0, int64_t{5});
        keyed->appendData(1, "keyed");
        EXPECT_EQ(db.h->update("face", feature, "who = 'person0'", nullptr), -101);
        EXPECT_EQ(db.h->update("face", fid, "who = 'person0'", nullptr), -101);
        EXPECT_EQ(db.h->insert("face", keyed, failed, nullptr), -101);
        EXPECT_EQ(
            dbtest::scalar(db.file, "select count(*) from face where who = 'keyed' or fid = 5"),
            "0");
        destroyTable(feature);
        destroyTable(fid);
        destroyTable(keyed);
    }
    // The same data again takes the key of the first row and is refused as a duplicate.
    EXPECT_EQ(db.h->insert("face", rows, failed, nullptr), 0);
    EXPECT_EQ(failed.size(), 3u);
    EXPECT_EQ(getLastError(), 0x100E0004u);

    ITable* key = dbtest::makeTable({col("feature", 5)}, 1);
    CPacket wanted;
    rows->getData(0, 2, wanted);
    key->appendData(0, wanted);
    ITable* out = dbtest::makeTable({col("who", 4)}, 4);
    uint64_t session = 0;
    ASSERT_EQ(db.h->query(out, "face", "feature = ?", session, key, nullptr), 1);
    const char* who = nullptr;
    out->getData(0, 0, who);
    EXPECT_STREQ(who, "person2");
    // A negative depth in the companion file counts as 0: the next start still finds the row.
    db.h->release();
    std::ofstream(db.file + "_cfg") << "hashConflictDeep = -3\n";
    auto again = openFaces(root, path);
    session = 0;
    ASSERT_EQ(again.h->query(out, "face", "feature = ?", session, key, nullptr), 1);
    EXPECT_EQ(again.h->remove("face", "feature = ?", key), 1);
    destroyTable(out);
    destroyTable(key);
    destroyTable(rows);
    again.h->release();
}

// A free key is the hash itself: MurmurHash2 (sign-extended) for a 32-bit hash key and
// MurmurHash64A for a 64-bit one, both with seed 79, over the data's bytes. The values are those
// of the published algorithms, so that files written elsewhere find their rows here.
TEST(Database_Operator, aFreeHashKeyIsTheHashOfTheData) {
    struct Case {
        const char* data;
        int64_t hash32, hash64;
    } cases[] = {
        {"feature-bytes-0", 962817291, -2610271259770009378},
        {"a", -198001214, 2466615745961202537},
        {"abcdefgh", -1337745487, 2062543815764059587},
        {"1234567890abcdefX", -873844249, 5086512493555182585},
    };
    for (int width : {32, 64}) {
        SCOPED_TRACE(width);
        kv::test::ScopedCameraRoot root;
        const std::string path = "/mnt/appdata/Database/free" + std::to_string(width) + ".db";
        auto db = open(root, path.c_str(),
                       {{"face",
                         {col("fid", width == 32 ? COL_TYPE_HASH32 : COL_TYPE_HASH64,
                              COL_ATTR_PRIMARY | COL_ATTR_AUTOINC),
                          col("feature", COL_TYPE_BLOB, COL_ATTR_UNIQUE), col("who", 4)}}},
                       dbtest::dbCfg(path.c_str(), "face"));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.data);
            ITable* row = dbtest::makeTable({col("feature", 5), col("who", 4)}, 1);
            row->appendData(0, makePacket(c.data, static_cast<uint32_t>(std::strlen(c.data))));
            row->appendData(1, "someone");
            std::list<int> failed;
            int64_t id = 0;
            EXPECT_EQ(db.h->insert("face", row, failed, &id), 1);
            EXPECT_EQ(id, width == 32 ? c.hash32 : c.hash64);
            destroyTable(row);
        }
        db.h->release();
    }
}

// A key held by other data moves the new row one key on (towards zero from a positive hash, away
// from it from a negative one); the companion file then holds the depth and a query still finds
// the row. Data that only begins like the stored one is other data.
TEST(Database_Operator, aTakenHashKeyIsProbedPast) {
    kv::test::ScopedCameraRoot root;
    const char* path = "/mnt/appdata/Database/probe.db";
    auto db = openFaces(root, path);
    const std::string data = "feature-bytes-0";
    auto insertOne = [&](const char* who, int64_t& id) {
        ITable* row = dbtest::makeTable({col("feature", 5), col("who", 4)}, 1);
        CPacket blob = makePacket(data.data(), static_cast<uint32_t>(data.size()));
        row->appendData(0, blob);
        row->appendData(1, who);
        std::list<int> failed;
        const int n = db.h->insert("face", row, failed, &id);
        destroyTable(row);
        return n;
    };
    int64_t first = 0;
    ASSERT_EQ(insertOne("first", first), 1);
    // The stored row's data becomes its own first 14 bytes.
    std::string hex;
    for (char c : data.substr(0, 14)) {
        char two[3];
        std::snprintf(two, sizeof(two), "%02x", static_cast<unsigned char>(c));
        hex += two;
    }
    dbtest::exec(db.file,
                 "update face set feature = x'" + hex + "' where fid = " + std::to_string(first));
    int64_t second = 0;
    ASSERT_EQ(insertOne("second", second), 1);
    EXPECT_EQ(second, first >= 0 ? first - 1 : first + 1);
    std::ifstream companion(db.file + "_cfg");
    std::string line;
    std::getline(companion, line);
    EXPECT_EQ(line, "hashConflictDeep = 1");

    ITable* key = dbtest::makeTable({col("feature", 5)}, 1);
    key->appendData(0, makePacket(data.data(), static_cast<uint32_t>(data.size())));
    ITable* out = dbtest::makeTable({col("who", 4)}, 4);
    uint64_t session = 0;
    ASSERT_EQ(db.h->query(out, "face", "feature = ?", session, key, nullptr), 1);
    const char* who = nullptr;
    out->getData(0, 0, who);
    EXPECT_STREQ(who, "second");
    destroyTable(out);
    destroyTable(key);
    // The same data again takes the key of the row that holds it: the key is taken, nothing new.
    int64_t again = 0;
    EXPECT_LT(insertOne("third", again), 1);
    EXPECT_EQ(dbtest::scalar(db.file, "select count(*) from face"), "2");
    db.h->release();
}

TEST(Database_Operator, rowCountsFollowCascadingDeletes) {
    kv::test::ScopedCameraRoot root;
    const char* path = "/mnt/appdata/Database/cascade.db";
    std::vector<dbtest::Table> tables = {
        {"parent", {col("pid", 1, COL_ATTR_PRIMARY), col("pname", 4)}},
        {"child",
         {col("cid", 1, COL_ATTR_PRIMARY), col("owner", 1)},
         {},
         {dbtest::key("owner", "parent", "pid", FK_VIRTUAL)}},
    };
    tables[1].cfg.rowLimit = 4;
    auto db = open(root, path, tables, dbtest::dbCfg(path, "parent"));
    ITable* parents = dbtest::makeTable({col("pid", 2), col("pname", 4)}, 2);
    for (int i = 1; i <= 2; ++i) {
        parents->appendData(0, static_cast<int64_t>(i));
        parents->appendData(1, "p");
    }
    ITable* children = dbtest::makeTable({col("owner", 2)}, 4);
    for (int i = 0; i < 4; ++i) children->appendData(0, static_cast<int64_t>(1 + i % 2));
    std::list<int> failed;
    ASSERT_EQ(db.h->insert("parent", parents, failed, nullptr), 2);
    ASSERT_EQ(db.h->insert("child", children, failed, nullptr), 4);  // up to its limit
    EXPECT_EQ(db.h->getTableRowNum("child"), 4);
    {
        ITable* more = dbtest::makeTable({col("owner", 2)}, 1);
        more->appendData(0, int64_t{1});
        EXPECT_EQ(db.h->insert("child", more, failed, nullptr), -106);
        EXPECT_EQ(getLastError(), 0x100E0000u);
        destroyTable(more);
    }
    EXPECT_EQ(dbtest::scalar(db.file, "select count(*) from child"), "4");
    {
        // Rows added in an open transaction count against the limit before they are committed.
        EXPECT_EQ(db.h->remove("child", "cid in (select cid from child limit 2)", nullptr), 2);
        ASSERT_EQ(db.h->transBegin(0), 0);
        ITable* one = dbtest::makeTable({col("owner", 2)}, 1);
        one->appendData(0, int64_t{2});
        EXPECT_EQ(db.h->insert("child", one, failed, nullptr), 1);
        EXPECT_EQ(db.h->insert("child", one, failed, nullptr), 1);
        EXPECT_EQ(db.h->insert("child", one, failed, nullptr), -106);
        EXPECT_EQ(db.h->transCommit(0), 0);
        EXPECT_EQ(db.h->getTableRowNum("child"), 4);
        destroyTable(one);
    }
    EXPECT_EQ(db.h->remove("parent", "pid = 1", nullptr), 1);
    const std::string left = dbtest::scalar(db.file, "select count(*) from child");
    EXPECT_EQ(db.h->getTableRowNum("child"), std::stoll(left));  // counted by the child's trigger
    EXPECT_LT(std::stoll(left), 4);
    EXPECT_EQ(db.h->removeAll({}), 0);
    EXPECT_EQ(db.h->getTableRowNum("child"), 0);
    EXPECT_EQ(db.h->getTableRowNum("parent"), 0);
    destroyTable(parents);
    destroyTable(children);
    db.h->release();
}

TEST(Database_Upgrade, arrayColumnsSplitIntoChildRows) {
    kv::test::ScopedCameraRoot root;
    const char* path = "/mnt/appdata/Database/array.db";
    std::string file = root.path() + path;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    // Version 2 kept the lane numbers of a record as 16-bit big-endian values in one blob.
    dbtest::exec(file,
                 "create table rec(rid INTEGER PRIMARY KEY, lanes BLOB);"
                 "insert into rec values(1, x'00010002ff'), (2, x'0100');"
                 "pragma user_version = 2;");
    std::vector<dbtest::Table> tables = {
        {"rec", {col("rid", 1, COL_ATTR_PRIMARY), col("lanes", 5)}},
        {"lane",
         {col("lane_rid", 1), col("lane_no", 1)},
         {},
         {dbtest::key("lane_rid", "rec", "rid")}},
    };
    auto db = open(root, path, tables, dbtest::dbCfg(path, "rec"));
    ArrayConvertCfg convert{};
    copyText(convert.oldTableName, "rec", 64);
    copyText(convert.oldColName, "lanes", 64);
    copyText(convert.newColName, "lane_no", 64);
    convert.arryType = 3;
    EXPECT_EQ(db.h->arrayConvert(3, 5, &convert, 1), 0);  // version 2 is outside: nothing happens
    EXPECT_EQ(dbtest::scalar(db.file, "select count(*) from lane"), "0");
    // arrayConvert works on a configured helper before start.
    db.h->stop();
    auto t = dbtest::cfgs(tables);
    ASSERT_EQ(db.h->setTableCfg(t.data(), 2), 0);
    // A column that no configured table holds refuses the whole conversion.
    ArrayConvertCfg unknown = convert;
    copyText(unknown.newColName, "lane_none", 64);
    ArrayConvertCfg both[] = {convert, unknown};
    EXPECT_EQ(db.h->arrayConvert(1, 2, both, 2), -101);
    EXPECT_EQ(dbtest::scalar(db.file, "select count(*) from lane"), "0");
    EXPECT_EQ(db.h->arrayConvert(2, 2, &convert, 1), 0);  // both bounds belong to the range
    EXPECT_EQ(
        dbtest::scalar(db.file, "select group_concat(lane_rid || ':' || lane_no, ' ') from lane"),
        "1:1 1:2 2:256");
    db.h->release();
}

namespace {

// The array-split tests each start from a database in memory made of their own statements.
void openMemoryDb(sqlite3*& db, const char* statements) {
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK);
}

// The child of an old table keyed by an integer id: its key c_id names the old row, v holds one
// element.
std::vector<dbtest::Table> childOfIntegerKeys() {
    return {{"child", {col("c_id", 1), col("v", 1)}, {}, {dbtest::key("c_id", "old", "id")}}};
}

}  // namespace

// The element kinds of an array blob and a text key with a quote, split on a bare connection.
TEST(Database_Upgrade, arrayElementKindsAndTextKeys) {
    sqlite3* db = nullptr;
    ASSERT_NO_FATAL_FAILURE(openMemoryDb(db,
                                         "create table old(name TEXT, arr BLOB);"
                                         "insert into old values('o''k', x'fffffffe01');"
                                         "create table child(c_name TEXT, v INTEGER);"));
    std::vector<dbtest::Table> child = {
        {"child", {col("c_name", 4), col("v", 1)}, {}, {dbtest::key("c_name", "old", "name")}}};
    auto cfg = dbtest::cfgs(child);
    struct Case {
        uint16_t kind;
        const char* rows;
    } cases[] = {
        {1, "o'k:255 o'k:255 o'k:255 o'k:254 o'k:1"}, {3, "o'k:65535 o'k:65534"}, {5, "o'k:-2"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kind);
        ASSERT_EQ(sqlite3_exec(db, "delete from child", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_TRUE(arrayTableSplit(db, "old", "arr", k.kind, cfg[0]));
        EXPECT_EQ(dbtest::scalarOf(db, "select group_concat(c_name || ':' || v, ' ') from child"),
                  k.rows);
    }
    // A key of a double column is written as a number.
    ASSERT_EQ(
        sqlite3_exec(db,
                     "create table oldd(k DOUBLE, arr BLOB); insert into oldd values(2.5, x'07');"
                     "create table childd(k DOUBLE, v INTEGER);",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    std::vector<dbtest::Table> doubles = {
        {"childd", {col("k", 3), col("v", 1)}, {}, {dbtest::key("k", "oldd", "k")}}};
    auto dcfg = dbtest::cfgs(doubles);
    EXPECT_TRUE(arrayTableSplit(db, "oldd", "arr", 1, dcfg[0]));
    EXPECT_EQ(dbtest::scalarOf(db, "select k || ':' || v from childd"), "2.5:7");
    EXPECT_FALSE(arrayTableSplit(db, "old", "arr", 7, cfg[0]));
    TableCfg three = cfg[0];
    three.colNum = 3;
    EXPECT_FALSE(arrayTableSplit(db, "old", "arr", 1, three));
    // A child without a key to its parent, or no old table or column named: nothing to split by.
    const std::string before = dbtest::scalarOf(db, "select count(*) from child");
    TableCfg keyless = cfg[0];
    keyless.foreignKey = nullptr;
    keyless.foreignKeyNum = 0;
    EXPECT_FALSE(arrayTableSplit(db, "old", "arr", 1, keyless));
    EXPECT_FALSE(arrayTableSplit(db, nullptr, "arr", 1, cfg[0]));
    EXPECT_FALSE(arrayTableSplit(db, "old", nullptr, 1, cfg[0]));
    EXPECT_EQ(dbtest::scalarOf(db, "select count(*) from child"), before);
    sqlite3_close(db);
}

// The split walks the old rows in order and stops at the first row whose array is empty: what it
// wrote before stays for the caller's transaction to keep or roll back.
TEST(Database_Upgrade, arraySplitStopsAtAnEmptyArrayKeepingEarlierRows) {
    sqlite3* db = nullptr;
    ASSERT_NO_FATAL_FAILURE(openMemoryDb(db,
                                         "create table old(id INTEGER PRIMARY KEY, arr BLOB);"
                                         "insert into old values(1, x'0003'), (2, x''), (3, x'09');"
                                         "create table child(c_id INTEGER, v INTEGER);"
                                         "create table none(id INTEGER, arr BLOB);"));
    std::vector<dbtest::Table> child = childOfIntegerKeys();
    auto cfg = dbtest::cfgs(child);
    EXPECT_FALSE(arrayTableSplit(db, "old", "arr", 4, cfg[0]));
    EXPECT_EQ(dbtest::scalarOf(db, "select group_concat(c_id || ':' || v, ' ') from child"), "1:3");
    // A NULL array stops it the same way; an old table without rows is a finished split.
    ASSERT_EQ(sqlite3_exec(db, "delete from child; update old set arr = NULL where id = 2", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    EXPECT_FALSE(arrayTableSplit(db, "old", "arr", 2, cfg[0]));
    EXPECT_EQ(dbtest::scalarOf(db, "select group_concat(c_id || ':' || v, ' ') from child"),
              "1:0 1:3");
    ASSERT_EQ(sqlite3_exec(db, "delete from child", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_TRUE(arrayTableSplit(db, "none", "arr", 6, cfg[0]));
    EXPECT_EQ(dbtest::scalarOf(db, "select count(*) from child"), "0");
    // A column the old table lacks cannot be selected.
    EXPECT_FALSE(arrayTableSplit(db, "old", "nothere", 1, cfg[0]));
    // A walk that fails part way gives its statement back: the connection still closes.
    sqlite3_progress_handler(
        db, 1, [](void*) { return 1; }, nullptr);
    EXPECT_FALSE(arrayTableSplit(db, "old", "arr", 1, cfg[0]));
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
}

// Each key column type writes the old key in its own form; keys that cannot be written refuse.
TEST(Database_Upgrade, arraySplitKeyFormats) {
    sqlite3* db = nullptr;
    ASSERT_NO_FATAL_FAILURE(openMemoryDb(db,
                                         "create table old(k, arr BLOB);"
                                         "create table child(c_k, v INTEGER);"));
    struct Case {
        int keyType;
        const char* key;  // SQL of the old row's key
        bool ok;
        const char* rows;  // child rows as "typeof:value:element"
    } cases[] = {
        {16, "-7", true, "integer:-7:5"},
        {18, "12", true, "integer:12:5"},
        {19, "12", false, ""},
        {2, "8589934593", true, "integer:8589934593:5"},
        {1, "8589934593", true, "integer:1:5"},  // a 32-bit key keeps its low word
        {5, "x'6162'", true, "text:ab:5"},
        {24, "'it''s'", true, "text:it's:5"},
        {4, "''", false, ""},
        {5, "x''", false, ""},
        {6, "1", false, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.keyType);
        ASSERT_EQ(sqlite3_exec(db,
                               ("delete from child; delete from old; insert into old values(" +
                                std::string(k.key) + ", x'05')")
                                   .c_str(),
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        std::vector<dbtest::Table> child = {
            {"child", {col("c_k", k.keyType), col("v", 1)}, {}, {dbtest::key("c_k", "old", "k")}}};
        auto cfg = dbtest::cfgs(child);
        EXPECT_EQ(arrayTableSplit(db, "old", "arr", 1, cfg[0]), k.ok);
        EXPECT_EQ(dbtest::scalarOf(db,
                                   "select ifnull(group_concat(typeof(c_k) || ':' || c_k || "
                                   "':' || v, ' '), '') from child"),
                  k.rows);
    }
    sqlite3_close(db);
}

// One element that the child table refuses (here a duplicate of a unique value) costs only its
// own row: the elements after it are still written and the split goes on. An element kind of 0
// is as unknown as one above 6.
TEST(Database_Upgrade, arraySplitWritesPastARefusedElementAndRefusesKindZero) {
    sqlite3* db = nullptr;
    ASSERT_NO_FATAL_FAILURE(openMemoryDb(db,
                                         "create table old(id INTEGER PRIMARY KEY, arr BLOB);"
                                         "insert into old values(1, x'010203'), (2, x'04');"
                                         "create table child(c_id INTEGER, v INTEGER UNIQUE);"
                                         "insert into child values(9, 2);"));
    std::vector<dbtest::Table> child = childOfIntegerKeys();
    auto cfg = dbtest::cfgs(child);
    EXPECT_TRUE(arrayTableSplit(db, "old", "arr", 2, cfg[0]));
    EXPECT_EQ(dbtest::scalarOf(db, "select group_concat(c_id || ':' || v, ' ') from child"),
              "9:2 1:1 1:3 2:4");
    ASSERT_EQ(sqlite3_exec(db, "delete from child", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(arrayTableSplit(db, "old", "arr", 0, cfg[0]));
    EXPECT_EQ(dbtest::scalarOf(db, "select count(*) from child"), "0");
    // A child configuration that names two columns but describes none has no key type to go by.
    TableCfg undescribed = cfg[0];
    undescribed.cols = nullptr;
    EXPECT_FALSE(arrayTableSplit(db, "old", "arr", 2, undescribed));
    sqlite3_close(db);
}

// The copy's destination gets the small look-aside of 8 slots of 256 bytes.
TEST(Database_Backup, destinationConnectionTakesTheSmallLookaside) {
    if (sqlite3_compileoption_used("OMIT_LOOKASIDE"))
        GTEST_SKIP() << "this SQLite is built without look-aside memory: the setting has no effect";
    auto highWater = [](sqlite3* db) {
        for (const char* sql : {"create table if not exists t (a integer, b text)",
                                "insert into t values (1, 'one'), (2, 'two'), (3, 'three')",
                                "select a, b, length(b) from t where a > 0 order by b"})
            sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        int current = 0, high = 0;
        sqlite3_db_status(db, SQLITE_DBSTATUS_LOOKASIDE_USED, &current, &high, 0);
        return high;
    };
    sqlite3* plain = nullptr;
    sqlite3* source = nullptr;
    sqlite3* destination = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &plain), SQLITE_OK);
    ASSERT_EQ(sqlite3_open(":memory:", &source), SQLITE_OK);
    ASSERT_EQ(sqlite3_open(":memory:", &destination), SQLITE_OK);
    EXPECT_GT(highWater(plain), 8);  // SQLite's own look-aside is larger
    sqlite3_exec(source, "create table s (x integer); insert into s values (7);", nullptr, nullptr,
                 nullptr);
    { CBackup copy(source, destination, -1, 0, nullptr); }
    EXPECT_EQ(dbtest::scalarOf(destination, "select x from s"), "7");
    const int high = highWater(destination);
    EXPECT_GT(high, 0);  // in use: the connection has its own slots
    EXPECT_LE(high, 8);
    sqlite3_close(plain);
    sqlite3_close(source);
    sqlite3_close(destination);
}

TEST(Database_Backup, zippedBackFileRestoresTheMainFile) {
    kv::test::ScopedCameraRoot root;
    const char* path = "/mnt/appdata/Database/zip.db";
    const char* back = "/mnt/backup/Database/zip.db.gz";
    DBCfg cfg = dbtest::dbCfg(path, "rec", back);
    cfg.backZip = 1;
    cfg.backupPeriod = 1;
    auto db = open(root, path, {{"rec", {col("id", 1, COL_ATTR_PRIMARY), col("v", 18)}}}, cfg);
    ITable* rows = dbtest::makeTable({col("v", 18)}, 100);
    for (int i = 0; i < 100; ++i) rows->appendData(0, i);
    std::list<int> failed;
    ASSERT_EQ(db.h->insert("rec", rows, failed, nullptr), 100);
    db.h->onThread();  // the zipped copy of this tick
    db.h->stop();      // and a last one at closing
    db.h->release();
    std::string zipped = root.path() + back;
    ASSERT_TRUE(std::filesystem::exists(zipped));
    // The main file is lost; the next configuration restores it from the compressed copy.
    std::filesystem::remove(root.path() + path);
    auto again = open(root, path, {{"rec", {col("id", 1, COL_ATTR_PRIMARY), col("v", 18)}}}, cfg);
    EXPECT_EQ(again.h->getTableRowNum("rec"), 100);
    again.h->release();
    destroyTable(rows);
    // A copy whose target cannot be created fails and leaves nothing behind.
    const std::string nowhere = "/mnt/appdata/Database/missing/zip.db";
    EXPECT_EQ(unzipFile(nowhere.c_str(), back), -1);
    EXPECT_EQ(zipFile(nowhere.c_str(), path), -1);
    EXPECT_EQ(copyFile(nowhere.c_str(), path), -1);
    EXPECT_FALSE(std::filesystem::exists(root.path() + "/mnt/appdata/Database/missing"));
    // So does one without a source.
    const char* none = "/mnt/appdata/Database/none.db";
    const std::string made = "/mnt/appdata/Database/made.db";
    EXPECT_EQ(zipFile(made.c_str(), none), -1);
    EXPECT_EQ(unzipFile(made.c_str(), none), -1);
    EXPECT_EQ(copyFile(made.c_str(), none), -1);
    EXPECT_FALSE(std::filesystem::exists(root.path() + made));
}

TEST(Database_Operator, concurrentWritersAndReaders) {
    kv::test::ScopedCameraRoot root;
    const char* path = "/mnt/appdata/Database/concurrent.db";
    DBCfg cfg = dbtest::dbCfg(path, "rec");
    cfg.jourMode = 4;
    auto db = open(
        root, path,
        {{"rec", {col("id", 1, COL_ATTR_PRIMARY | COL_ATTR_AUTOINC), col("w", 18), col("n", 18)}}},
        cfg);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 4; ++w) {
        threads.emplace_back([&, w] {
            ITable* t = dbtest::makeTable({col("w", 18), col("n", 18)}, 5);
            for (int batch = 0; batch < 20; ++batch) {
                t->reset();
                for (int i = 0; i < 5; ++i) {
                    t->appendData(0, w);
                    t->appendData(1, batch * 5 + i);
                }
                std::list<int> failed;
                if (db.h->insert("rec", t, failed, nullptr) != 5) ++failures;
            }
            destroyTable(t);
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            ITable* out = dbtest::makeTable({col("n", 18)}, 16);
            for (int i = 0; i < 30; ++i) {
                uint64_t session = 0;
                if (db.h->query(out, "rec", "w = 1", session, nullptr, nullptr) < 0) ++failures;
                if (session != 0) db.h->resetSession(session);
            }
            destroyTable(out);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(db.h->getTableRowNum("rec"), 400);
    EXPECT_EQ(dbtest::scalar(db.file, "select count(distinct w * 1000 + n) from rec"), "400");
    db.h->release();
}

// A reader on another connection holds the file's shared lock while the operator commits a
// write: the write waits for the read to end instead of being rolled back and lost.
TEST(Database_Operator, aWriteWaitsForAnotherConnectionsRead) {
    kv::test::ScopedCameraRoot root;
    const char* path = "/mnt/appdata/Database/shared.db";
    auto db = open(root, path, {{"rec", {col("id", 1, COL_ATTR_PRIMARY), col("v", 18)}}},
                   dbtest::dbCfg(path, "rec"));
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.file.c_str(), &reader, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(execSql(reader, "BEGIN; SELECT count(*) FROM rec;"), SQLITE_OK);
    EXPECT_EQ(dbtest::scalarOf(reader, "SELECT count(*) FROM rec"),
              "0");  // the read lock is held now
    std::thread ender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        execSql(reader, "COMMIT");
    });
    ITable* rows = dbtest::makeTable({col("v", 18)}, 3);
    for (int i = 0; i < 3; ++i) rows->appendData(0, i);
    std::list<int> failed;
    EXPECT_EQ(db.h->insert("rec", rows, failed, nullptr), 3);
    ender.join();
    sqlite3_close(reader);
    EXPECT_EQ(db.h->getTableRowNum("rec"), 3);
    EXPECT_EQ(dbtest::scalar(db.file, "select count(*) from rec"), "3");
    destroyTable(rows);
    db.h->release();
}

// Closing wakes the callers that wait for the transaction: they fail with -102 at once instead of
// waiting out their time-out, while a lock-kind transaction is still granted until the detach.
TEST(Database_Operator, detachWaitWakesWaitingTransactions) {
    kv::test::ScopedCameraRoot root;
    const char* path = "/mnt/appdata/Database/closing.db";
    auto db = open(root, path, {{"rec", {col("id", 1, COL_ATTR_PRIMARY), col("v", 18)}}},
                   dbtest::dbCfg(path, "rec"));
    CDataOperator* op = getDataOperator(path);
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(op->transBegin(TRANS_TYPE_LOCK), 0);
    EXPECT_EQ(op->transState(), 1);
    // Low byte 0x64: the waiter gives up after 10 s at the latest.
    std::atomic<int> waited{1};
    std::atomic<bool> started{false};
    std::thread waiter([&] {
        started = true;
        waited = op->transBegin(0x05000064);
    });
    for (int i = 0; i < 500 && !started; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(op->detachWait(), 0);
    waiter.join();
    EXPECT_EQ(waited.load(), -102);
    EXPECT_EQ(op->transCommit(TRANS_TYPE_LOCK), 0);
    EXPECT_EQ(op->transBegin(0x05000001), -102);
    EXPECT_EQ(op->transBegin(TRANS_TYPE_JOIN | 1), -102);
    ASSERT_EQ(op->transBegin(TRANS_TYPE_LOCK | 1), 0);  // the lock kind still proceeds
    EXPECT_EQ(op->transCommit(TRANS_TYPE_LOCK), 0);
    EXPECT_EQ(op->transState(), 0);
    db.h->release();
}

namespace {

ZipBackupCfg zipCfg(const char* main, const char* back, uint16_t period, uint32_t maxSize) {
    ZipBackupCfg z{};
    std::snprintf(z.mainPath, sizeof(z.mainPath), "%s", main);
    std::snprintf(z.backPath, sizeof(z.backPath), "%s", back);
    z.backupPeriod = period;
    z.maxBackSize = maxSize;
    return z;
}

}  // namespace

// The zip backup writes only after a change, refuses a copy over its size limit and keeps the
// old copy then, and runs on every period-th tick.
TEST(Database_Backup, zipBackupFollowsChangesLimitAndPeriod) {
    kv::test::ScopedCameraRoot root;
    const char* path = "/mnt/appdata/Database/direct.db";
    const char* back = "/mnt/appdata/Database/direct.db.gz";
    const std::string backFile = root.path() + back;
    auto db = open(root, path, {{"rec", {col("id", 1, COL_ATTR_PRIMARY), col("v", 18)}}},
                   dbtest::dbCfg(path, "rec"));
    ITable* rows = dbtest::makeTable({col("v", 18)}, 50);
    for (int i = 0; i < 50; ++i) rows->appendData(0, i);
    std::list<int> failed;
    {
        CZipBackup untouched(zipCfg(path, back, 0, 0));
        EXPECT_EQ(untouched.backupInertnal(), 0);
    }  // nor at destruction
    EXPECT_FALSE(std::filesystem::exists(backFile));

    ASSERT_EQ(db.h->insert("rec", rows, failed, nullptr), 50);
    {
        FILE* old = std::fopen(backFile.c_str(), "w");
        ASSERT_NE(old, nullptr);
        std::fputs("old", old);
        std::fclose(old);
        CZipBackup limited(zipCfg(path, back, 0, 16));
        EXPECT_EQ(limited.backupInertnal(), -13);
        EXPECT_EQ(std::filesystem::file_size(backFile), 3u);  // the old copy stays
    }
    {
        CZipBackup full(zipCfg(path, back, 0, 0));
        EXPECT_EQ(full.backupInertnal(), 0);
        ASSERT_TRUE(std::filesystem::exists(backFile));
        const auto size = static_cast<uint32_t>(std::filesystem::file_size(backFile));
        EXPECT_NE(size, 3u);
        std::filesystem::remove(backFile);
        EXPECT_EQ(full.backupInertnal(), 0);  // nothing changed since
        EXPECT_FALSE(std::filesystem::exists(backFile));
        // The limit holds the copy's own size: one byte less refuses it.
        {
            CZipBackup under(zipCfg(path, back, 0, size - 1));
            EXPECT_EQ(under.backupInertnal(), -13);
            EXPECT_FALSE(std::filesystem::exists(backFile));
            CZipBackup at(zipCfg(path, back, 0, size));
            EXPECT_EQ(at.backupInertnal(), 0);
            EXPECT_EQ(std::filesystem::file_size(backFile), size);
        }
        std::filesystem::remove(backFile);
    }
    for (const uint16_t period : {3, 2}) {
        {
            CZipBackup periodic(zipCfg(path, back, period, 0));
            int written = 0;
            for (int tick = 0; tick < 6; ++tick) {
                rows->reset();
                rows->appendData(0, 100 + tick);
                ASSERT_EQ(db.h->insert("rec", rows, failed, nullptr), 1);
                EXPECT_EQ(periodic.onBackupIn5s(path), 0);
                if (std::filesystem::exists(backFile)) {
                    ++written;
                    std::filesystem::remove(backFile);
                }
            }
            EXPECT_EQ(written, 6 / period) << period;
        }
        std::filesystem::remove(backFile);  // the last copy its destruction made
    }
    destroyTable(rows);
    db.h->release();
}

// A zip staged on another file system ("zipTmpPath" 1) comes into place as the backup; the other
// staging kinds name no file, and the backup gives up.
TEST(Database_Backup, zipStagingPlaces) {
    kv::test::ScopedCameraRoot root;
    const char* path = "/mnt/appdata/Database/staged.db";
    const char* back = "/mnt/appdata/Database/staged.db.gz";
    const std::string backFile = root.path() + back;
    std::filesystem::create_directories(root.path() + "/mnt/mtd/Database");
    const struct {
        uint32_t staging;
        int result;
        bool written;
    } cases[] = {{1, 0, true}, {2, -2, false}, {3, -2, false}};
    for (const auto& c : cases) {
        DBCfg cfg = dbtest::dbCfg(path, "rec");
        cfg.zipTmpPath = c.staging;
        auto db = open(root, path, {{"rec", {col("id", 1, COL_ATTR_PRIMARY), col("v", 18)}}}, cfg);
        ITable* rows = dbtest::makeTable({col("v", 18)}, 1);
        rows->appendData(0, 7);
        std::list<int> failed;
        ASSERT_EQ(db.h->insert("rec", rows, failed, nullptr), 1);
        {
            CZipBackup zip(zipCfg(path, back, 0, 0));
            EXPECT_EQ(zip.backupInertnal(), c.result) << c.staging;
            EXPECT_EQ(std::filesystem::exists(backFile), c.written) << c.staging;
            EXPECT_FALSE(std::filesystem::exists(root.path() + "/mnt/mtd/Database/staged.db"));
            std::filesystem::remove(backFile);
            db.h->remove("rec", "1=1", nullptr);  // a change again: the destructor tries once more
        }
        std::filesystem::remove(backFile);
        destroyTable(rows);
        db.h->release();
    }
}

namespace {

// Two connections of files of their own, and a table of `rows` rows of 4000 bytes in the source.
struct OnlinePair {
    OnlinePair(kv::test::ScopedCameraRoot& root, int rows) {
        EXPECT_EQ(sqlite3_open((root.path() + "/online_src.db").c_str(), &source), SQLITE_OK);
        EXPECT_EQ(sqlite3_open((root.path() + "/online_dst.db").c_str(), &destination), SQLITE_OK);
        EXPECT_EQ(execSql(source, "create table t (b blob)"), SQLITE_OK);
        add(rows);
    }
    ~OnlinePair() {
        sqlite3_close(source);
        sqlite3_close(destination);
    }
    void add(int rows) {
        for (int i = 0; i < rows; ++i)
            EXPECT_EQ(execSql(source, "insert into t values (zeroblob(4000))"), SQLITE_OK);
    }
    std::string copied() { return dbtest::scalarOf(destination, "select count(*) from t"); }
    int pages() { return std::stoi(dbtest::scalarOf(source, "pragma page_count")); }

    sqlite3* source = nullptr;
    sqlite3* destination = nullptr;
};

}  // namespace

// The online copy takes everything at once when it is made, then steps on every period-th tick
// (the first after a random countdown) and answers the negated step result: 0 while pages remain,
// -101 once the copy is complete. A complete copy takes the source's later changes on its next
// round; destroying it copies nothing more.
TEST(Database_Backup, onlineCopyStepsOnItsPeriodAndAnswersTheStepResult) {
    kv::test::ScopedCameraRoot root;
    OnlinePair db(root, 40);
    {
        CBackup all(db.source, db.destination, 0, 1, nullptr);  // pages per step 0: all of them
        EXPECT_EQ(db.copied(), "40");
        db.add(10);
        EXPECT_EQ(all.onBackupIn5s("online_src.db"), -101);
        EXPECT_EQ(db.copied(), "50");
        db.add(1);
        EXPECT_EQ(all.onBackupIn5s("online_src.db"), -101);
        EXPECT_EQ(db.copied(), "51");
        db.add(1);
    }
    EXPECT_EQ(db.copied(), "51");
    for (const int perStep : {16, 1}) {
        CBackup paged(db.source, db.destination, perStep, 1, nullptr);
        int steps = 1, r;
        while ((r = paged.onBackupIn5s("online_src.db")) == 0 && steps < 1000) ++steps;
        EXPECT_EQ(r, -101) << perStep;
        EXPECT_EQ(steps, (db.pages() + perStep - 1) / perStep) << perStep;
        EXPECT_EQ(db.copied(), "52") << perStep;
    }
    {
        CBackup periodic(db.source, db.destination, 0, 3, nullptr);
        std::vector<int> stepped;
        for (int tick = 0; tick < 9; ++tick)
            if (periodic.onBackupIn5s("online_src.db") != 0) stepped.push_back(tick);
        ASSERT_EQ(stepped.size(), 3u);
        EXPECT_LT(stepped[0], 3);
        EXPECT_EQ(stepped[1], stepped[0] + 3);
        EXPECT_EQ(stepped[2], stepped[0] + 6);
    }
}

// What a tick of the online copy answers when it cannot copy.
TEST(Database_Backup, onlineCopyFailuresAnswerTheirCodes) {
    kv::test::ScopedCameraRoot root;
    OnlinePair db(root, 3);
    // A destination in WAL mode with another page size cannot take the pages: read-only.
    {
        EXPECT_EQ(execSql(db.destination,
                          "pragma page_size = 1024; pragma journal_mode = wal; create table x(a)"),
                  SQLITE_OK);
        CBackup wal(db.source, db.destination, 0, 1, nullptr);
        EXPECT_EQ(wal.onBackupIn5s("online_src.db"), -SQLITE_READONLY);
        EXPECT_EQ(wal.onBackupIn5s("online_src.db"), -SQLITE_READONLY);
        EXPECT_NE(db.copied(), "3");
    }
    // No connection, or one connection for both sides: no backup handle.
    {
        CBackup none(nullptr, db.destination, 0, 1, nullptr);
        EXPECT_EQ(none.onBackupIn5s("online_src.db"), -2);
        CBackup itself(db.source, db.source, 0, 1, nullptr);
        EXPECT_EQ(itself.onBackupIn5s("online_src.db"), -2);
    }
    // The data operator of the path serves no connection: its lock is not had, the tick is
    // skipped.
    {
        const char* path = "/mnt/appdata/Database/unserved.db";
        CBackup locked(db.source, db.destination, 0, 1, path);
        EXPECT_EQ(locked.onBackupIn5s(path), -5);
        // The operator made its path's configuration manager and relation helper: all three go.
        releaseDataOperator(path);
        releaseRelationHelper(path);
        if (CfgManager* m = findCfgManager(path)) m->release();
    }
}

// The integrity check passes a file only when the pragma answers its single "ok" row: a problem
// row fails it as well as a failed step. Only the full check compares the indexes with their
// tables.
TEST(Database_Backup, theIntegrityCheckPassesOnlyAFileThatReportsOk) {
    kv::test::ScopedCameraRoot root;
    auto made = [&](const char* name, const char* sql) {
        const std::string path = std::string("/mnt/appdata/Database/") + name;
        std::filesystem::create_directories(root.path() + "/mnt/appdata/Database");
        dbtest::exec(root.path() + path,
                     "create table t (a integer, b text); create index t_b on t(b);"
                     "insert into t values (1, 'one'), (2, 'two'), (3, 'three');");
        if (sql != nullptr) dbtest::exec(root.path() + path, sql);
        return path;
    };
    const std::string sound = made("sound.db", nullptr);
    const std::string index = made("index.db",
                                   "pragma writable_schema = on; update sqlite_master set sql = "
                                   "'CREATE INDEX t_b ON t(a)' where name = 't_b';");
    const std::string pages = made("pages.db", nullptr);
    dbtest::exec(root.path() + pages,
                 "insert into t select a, hex(randomblob(900)) from t;"
                 "insert into t select a, hex(randomblob(900)) from t;");
    {
        std::fstream f(root.path() + pages, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4096);
        const std::string junk(8192, '\x5a');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    const std::string text = "/mnt/appdata/Database/text.db";
    std::ofstream(root.path() + text) << std::string(5000, 't');
    const struct {
        const char* what;
        std::string path;
        int full, quick;
    } cases[] = {
        {"sound", sound, 1, 1},
        {"index over another column", index, 0, 1},
        {"garbage in the pages", pages, 0, 0},
        {"not a database", text, -1, -1},
        {"directory missing", "/mnt/appdata/missing/none.db", -SQLITE_CANTOPEN, -SQLITE_CANTOPEN},
    };
    auto openFiles = [] {
        size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            (void)entry;
            ++n;
        }
        return n;
    };
    const size_t before = openFiles();
    for (const auto& c : cases) {
        EXPECT_EQ(dbCheck(c.path.c_str(), 1, nullptr), c.full) << c.what;
        EXPECT_EQ(dbCheck(c.path.c_str(), 0, nullptr), c.quick) << c.what;
    }
    EXPECT_EQ(openFiles(), before);  // every check closes its connection
    EXPECT_EQ(dbCheck(static_cast<const char*>(nullptr), 1, nullptr), -1);
    EXPECT_EQ(dbCheck(static_cast<sqlite3*>(nullptr), 1), -1);
}

namespace {

// While it lives, a write of any file of the process beyond `bytes` fails (EFBIG) instead of
// raising SIGXFSZ: a file system that runs out of room under the write.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_before);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_before;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_before{};
    void (*m_handler)(int) = SIG_DFL;
};

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// A copy that cannot be read or written whole fails, leaves no work file and keeps the target's
// previous content: the data still held in the stream's buffer counts as well as a write on the
// way. A plain copy answers -1, a compressed one -13 for the lack of room.
TEST(Database_Backup, aCopyNotWrittenWholeFailsAndKeepsItsTarget) {
    kv::test::ScopedCameraRoot root;
    const std::string dir = "/mnt/appdata/Database/";
    std::filesystem::create_directories(root.path() + dir + "folder");
    auto source = [&](const char* name, size_t bytes) {
        std::string data(bytes, '\0');
        for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<char>((i * 7919u) >> 3 ^ i);
        std::ofstream(root.path() + dir + name, std::ios::binary) << data;
        return dir + name;
    };
    const std::string small = source("small", 3000), large = source("large", 65536);
    const std::string smallZip = dir + "small.gz", largeZip = dir + "large.gz";
    ASSERT_EQ(zipFile(smallZip.c_str(), small.c_str()), 0);
    ASSERT_EQ(zipFile(largeZip.c_str(), large.c_str()), 0);
    typedef int (*Copy)(const char*, const char*);
    Copy plain = [](const char* t, const char* s) { return copyFile(t, s); };
    const struct {
        const char* what;
        Copy copy;
        const char* work;
        std::string from;
        bool limited;
        int result;
    } cases[] = {
        {"copy, buffered", plain, "_copying", small, true, -1},
        {"copy, on the way", plain, "_copying", large, true, -1},
        {"copy of a folder", plain, "_copying", dir + "folder", false, -1},
        {"zip, buffered", zipFile, "_zipping", small, true, -13},
        {"zip, on the way", zipFile, "_zipping", large, true, -13},
        {"zip of a folder", zipFile, "_zipping", dir + "folder", false, -1},
        {"unzip, buffered", unzipFile, "_unzipping", smallZip, true, -13},
        {"unzip, on the way", unzipFile, "_unzipping", largeZip, true, -13},
        {"unzip of a folder", unzipFile, "_unzipping", dir + "folder", false, -1},
    };
    const std::string target = dir + "target";
    for (const auto& c : cases) {
        std::ofstream(root.path() + target) << "old";
        int r;
        {
            FileSizeLimit limit(c.limited ? 1000 : RLIM_INFINITY);
            r = c.copy(target.c_str(), c.from.c_str());
        }
        EXPECT_EQ(r, c.result) << c.what;
        EXPECT_EQ(fileText(root.path() + target), "old") << c.what;
        EXPECT_FALSE(std::filesystem::exists(root.path() + target + c.work)) << c.what;
    }
    // Without the limit each of them goes through.
    EXPECT_EQ(copyFile(target.c_str(), large.c_str()), 0);
    EXPECT_EQ(fileText(root.path() + target), fileText(root.path() + large));
    EXPECT_EQ(unzipFile(target.c_str(), smallZip.c_str()), 0);
    EXPECT_EQ(fileText(root.path() + target), fileText(root.path() + small));
}

// The zip backup's failures: an inactive one answers -2; a double copy that fails the full check
// is not backed up; a back folder that is not there and a compressed copy that cannot be renamed
// into place fail and keep the old backup, and the change is backed up on a later tick.
TEST(Database_Backup, zipBackupFailuresKeepTheOldBackup) {
    kv::test::ScopedCameraRoot root;
    const char* path = "/mnt/appdata/Database/zipfail.db";
    const char* back = "/mnt/backup/Database/zipfail.db.gz";
    const std::string backFile = root.path() + back;
    std::filesystem::create_directories(root.path() + "/mnt/backup/Database");
    auto db = open(root, path,
                   {{"rec",
                     {col("id", 1, COL_ATTR_PRIMARY | COL_ATTR_AUTOINC), col("v", 18)},
                     {dbtest::index("rec_v", {"v"})}}},
                   dbtest::dbCfg(path, "rec"));
    ITable* rows = dbtest::makeTable({col("v", 18)}, 20);
    for (int i = 0; i < 20; ++i) rows->appendData(0, i);
    std::list<int> failed;
    ASSERT_EQ(db.h->insert("rec", rows, failed, nullptr), 20);
    destroyTable(rows);
    {
        CZipBackup inactive(zipCfg(path, "", 1, 0));
        EXPECT_EQ(inactive.onBackupIn5s(path), -2);
        EXPECT_EQ(inactive.backupInertnal(), -2);
    }
    auto restored = [&] {
        const std::string copy = root.path() + "/mnt/appdata/Database/restored.db";
        std::filesystem::remove(copy);
        unzipFile("/mnt/appdata/Database/restored.db", back);
        return dbtest::scalar(copy, "select count(*) from rec");
    };
    {
        ZipBackupCfg z = zipCfg(path, back, 0, 0);
        z.copyLocation = 1;
        CZipBackup checked(z);
        EXPECT_EQ(checked.backupInertnal(), 0);
        EXPECT_EQ(restored(), "20");
        EXPECT_FALSE(std::filesystem::exists(db.file + "_double"));
    }
    // The compressed file would land beside the database and has no folder to go to.
    {
        ZipBackupCfg z = zipCfg(path, "/mnt/backup/missing/zipfail.db.gz", 0, 0);
        z.zipLocation = 1;
        CZipBackup nowhere(z);
        EXPECT_EQ(nowhere.backupInertnal(), -13);
        EXPECT_FALSE(std::filesystem::exists(db.file + "_zip"));
        EXPECT_FALSE(std::filesystem::exists(root.path() + "/mnt/backup/missing"));
    }
    // A folder with content where the backup goes: the rename fails; once it is gone the same
    // change is backed up.
    {
        std::filesystem::rename(backFile, backFile + ".kept");
        std::filesystem::create_directories(backFile + "/blocker");
        CZipBackup blocked(zipCfg(path, back, 0, 0));
        EXPECT_EQ(blocked.backupInertnal(), -2);
        EXPECT_FALSE(std::filesystem::exists(backFile + "_zip"));
        std::filesystem::remove_all(backFile);
        EXPECT_EQ(blocked.backupInertnal(), 0);
        EXPECT_EQ(restored(), "20");
    }
    // The compressed copy runs out of room on its way: -13, and the old backup stays.
    {
        std::ofstream(backFile) << "old";
        CZipBackup cramped(zipCfg(path, back, 0, 0));
        {
            FileSizeLimit limit(64);
            EXPECT_EQ(cramped.backupInertnal(), -13);
        }
        EXPECT_EQ(fileText(backFile), "old");
        EXPECT_FALSE(std::filesystem::exists(backFile + "_zip"));
        EXPECT_FALSE(std::filesystem::exists(backFile + "_zip_zipping"));
        std::filesystem::remove(backFile);
    }
    // The database's index no longer matches its rows: the double copy fails its full check.
    dbtest::exec(db.file,
                 "pragma writable_schema = on; update sqlite_master set sql = "
                 "'CREATE INDEX rec_v ON rec(id)' where name = 'rec_v';");
    {
        std::ofstream(backFile) << "old";
        ZipBackupCfg z = zipCfg(path, back, 0, 0);
        z.copyLocation = 1;
        CZipBackup checked(z);
        EXPECT_EQ(checked.backupInertnal(), -2);
        EXPECT_EQ(fileText(backFile), "old");
        EXPECT_FALSE(std::filesystem::exists(db.file + "_double"));
        std::filesystem::remove(backFile);
    }
    dbtest::exec(db.file,
                 "pragma writable_schema = on; update sqlite_master set sql = "
                 "'CREATE INDEX rec_v ON rec(v)' where name = 'rec_v';");
    // The operator no longer serves the database: its lock is not had, the change is not backed
    // up; a double copy is made without the lock, and is backed up.
    db.h->stop();
    {
        CZipBackup unlocked(zipCfg(path, back, 0, 0));
        EXPECT_EQ(unlocked.backupInertnal(), -2);
        EXPECT_FALSE(std::filesystem::exists(backFile));
    }
    {
        ZipBackupCfg z = zipCfg(path, back, 0, 0);
        z.copyLocation = 1;
        CZipBackup doubled(z);
        EXPECT_EQ(doubled.backupInertnal(), 0);
        EXPECT_EQ(restored(), "20");
        EXPECT_FALSE(std::filesystem::exists(db.file + "_double"));
    }
    db.h->release();
}
