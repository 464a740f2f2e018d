#include <gtest/gtest.h>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "app/database/CfgManager.h"
#include "app/database/DBHelper.h"
#include "app/database/DBManager.h"
#include "app/database/DataOperator.h"
#include "app/database/InterThread.h"
#include "app/database/RelationHelper.h"
#include "app/database/test/RecTable.h"
#include "app/database/test/TestSchema.h"
#include "platform/path/TestRoot.h"
#include "shared/base/test/ScopedTimeZone.h"

using namespace Zorvan::Database;
using dbtest::col;

namespace {

struct Recorder {
    std::mutex mutex;
    std::vector<int> calls;
    int id = 0;
    static void proc(void* self) {
        auto* r = static_cast<Recorder*>(self);
        std::lock_guard<std::mutex> lock(r->mutex);
        r->calls.push_back(r->id);
    }
};

using dbtest::insertSeq;
using dbtest::openRec;

// Reads one int from fd within the time; false at its end, on an error or after the time-out.
bool readInt(int fd, int& value, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    return ::read(fd, &value, sizeof(value)) == static_cast<ssize_t>(sizeof(value));
}

// Starts the crash writer on the table of path; its standard output is the read end returned.
pid_t startWriter(const char* path, unsigned jourMode, const char* password, int firstBatch,
                  int& output) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::string writer = KV_DB_CRASH_WRITER, mode = std::to_string(jourMode), key = password,
                first = std::to_string(firstBatch), file = path;
    char* argv[] = {writer.data(), file.data(), mode.data(), key.data(), first.data(), nullptr};
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, writer.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return -1;
    }
    output = fds[0];
    return pid;
}

// The started helper of a database whose main table e refers to a parent table p (e.pid to
// p.id); null when it cannot be started.
CDBHelper* openFamily(const char* path) {
    std::vector<dbtest::Table> tables = {
        {"p", {col("id", 1, COL_ATTR_PRIMARY)}},
        {"e",
         {col("eid", 1, COL_ATTR_PRIMARY), col("pid", 1)},
         {},
         {dbtest::key("pid", "p", "id")}},
    };
    CDBHelper* h = getDBHelper(path);
    DBCfg c = dbtest::dbCfg(path, "e");
    auto cfg = dbtest::cfgs(tables);
    if (h->setDBCfg(&c) != 0 || h->setTableCfg(cfg.data(), 2) != 0 || h->start() != 0) {
        h->release();
        return nullptr;
    }
    return h;
}

tm localNow() {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return local;
}

// A zone in which the local hour now has the given parity (0 even, 1 odd): UTC or one hour east.
const char* zoneWithLocalHourParity(int parity) {
    const time_t now = time(nullptr);
    tm utc{};
    gmtime_r(&now, &utc);
    return utc.tm_hour % 2 == parity ? "UTC0" : "UTC-1";
}

}  // namespace

TEST(Database_InterThread, callsAttachedProceduresInSlotOrder) {
    // The timer is the process's: earlier cases may have started it and hold slots of their own.
    CInterThread& timer = CInterThread::instance();
    dbtest::ScopedTickPeriod fast(20);
    Recorder a, b;
    a.id = 1;
    b.id = 2;
    EXPECT_LE(timer.attachProc(&Recorder::proc, &a), 1);  // 1 only when it started the timer
    EXPECT_TRUE(timer.isAttached(&Recorder::proc, &a));
    EXPECT_EQ(timer.attachProc(&Recorder::proc, &a), 0);  // once only
    EXPECT_EQ(timer.attachProc(&Recorder::proc, &b), 0);
    EXPECT_TRUE(timer.isAttached(&Recorder::proc, &b));
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard<std::mutex> lock(b.mutex);
            if (b.calls.size() >= 3) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // b goes first: a is ticked before b in every round, so a has had at least b's calls at any
    // moment, and more once b is gone.
    EXPECT_EQ(timer.detachProc(&Recorder::proc, &b, true), 1);
    EXPECT_EQ(timer.detachProc(&Recorder::proc, &b, true), 0);
    EXPECT_EQ(timer.detachProc(&Recorder::proc, &a, true), 1);
    EXPECT_FALSE(timer.isAttached(&Recorder::proc, &a));  // the second attach took no slot
    EXPECT_GE(a.calls.size(), 3u);
    EXPECT_GE(b.calls.size(), 3u);
    // The slots never lose each other's order.
    EXPECT_GE(a.calls.size(), b.calls.size());

    // 32 slots: of 33 procedures at most 32 are attached, and the ones refused stay refused.
    std::vector<Recorder> many(33);
    int attached = 0;
    for (auto& r : many)
        attached +=
            timer.attachProc(&Recorder::proc, &r) >= 0 && timer.isAttached(&Recorder::proc, &r);
    EXPECT_GT(attached, 0);
    EXPECT_LE(attached, 32);
    EXPECT_FALSE(timer.isAttached(&Recorder::proc, &many.back()));
    for (auto& r : many) timer.detachProc(&Recorder::proc, &r, true);
}

TEST(Database_Manager, limitPassAndMaintenanceConditions) {
    kv::test::ScopedCameraRoot root;
    const char* path = "/mnt/appdata/Database/limit.db";
    DBCfg c = dbtest::dbCfg(path, "rec");
    c.rowLimit = 10;
    c.overWrite = 0xFFFF;
    c.limitTime = 1;
    CDBHelper* h = openRec(path, c);
    ASSERT_EQ(insertSeq(h, 0, 15), 15);
    CDBManager manager(path);
    DBLimitCfg limit{};
    copyText(limit.mainPath, path, 128);
    copyText(limit.mainTable, "rec", 32);
    copyText(limit.overWriteCol, "seq", 32);
    limit.rowLimit = 10;
    limit.overWrite = 0xFFFF;
    limit.limitTime = 1;
    ASSERT_EQ(manager.setDBLimit(&limit), 0);
    manager.setTickCount(10);
    EXPECT_EQ(manager.onThread() & 0xFF, 0);  // tick 11: no pass
    EXPECT_EQ(manager.onThread() & 0xFF, 1);  // tick 12: the pass deletes the 5 oldest
    EXPECT_EQ(h->getTableRowNum("rec"), 10);
    EXPECT_EQ(dbtest::scalar(root.path() + path, "select min(seq) from rec"), "5");
    limit.overWrite = 0;
    limit.mainTable[0] = '\0';
    EXPECT_EQ(manager.setDBLimit(&limit), -101);

    // A fixed overwrite count, newest first; the vacuum period in hours of 720 ticks.
    ASSERT_EQ(insertSeq(h, 15, 2), 2);  // 12 rows: two above the limit
    CDBManager fixed(path);
    DBLimitCfg f{};
    copyText(f.mainPath, path, 128);
    copyText(f.mainTable, "rec", 32);
    copyText(f.overWriteCol, "seq", 32);
    f.rowLimit = 10;
    f.overWrite = 3;
    f.overWriteDes = 1;
    f.limitTime = 1;
    f.vacuumTime = 24;
    ASSERT_EQ(fixed.setDBLimit(&f), 0);
    fixed.setTickCount(719);
    EXPECT_EQ(fixed.onThread(), 1) << "tick 720: a limit pass, no vacuum before 24 hours";
    EXPECT_EQ(h->getTableRowNum("rec"), 9);
    EXPECT_EQ(dbtest::scalar(root.path() + path, "select max(seq) from rec"), "13");
    fixed.setTickCount(720 * 24 - 1);
    EXPECT_EQ(fixed.onThread(), 0x101) << "tick 17280: the vacuum succeeded, within the limit";
    h->release();

    // Maintenance condition of a parent table: rows that no child references.
    std::vector<dbtest::Table> tables = {
        {"p", {col("id", 1, COL_ATTR_PRIMARY)}},
        {"e",
         {col("eid", 1, COL_ATTR_PRIMARY), col("pid", 1)},
         {},
         {dbtest::key("pid", "p", "id")}},
    };
    auto cfg = dbtest::cfgs(tables);
    getRelationHelper("/maint.db")->updateTableCfg(cfg.data(), 2);
    CDBManager maint("/maint.db");
    DBLimitCfg m{};
    copyText(m.mainTable, "e", 32);
    m.maintainDay = 1;
    ASSERT_EQ(maint.setDBLimit(&m), 0);
    ASSERT_EQ(maint.maintainTables().size(), 1u);
    EXPECT_EQ(maint.maintainTables().front(), "p");
    EXPECT_EQ(maint.maintainConds().front(), "((select count(*) from e where id = pid) = 0)");
    releaseDataOperator("/maint.db");
    releaseRelationHelper("/maint.db");
    if (CfgManager* m = findCfgManager("/maint.db")) m->release();

    // The main table's family reaches its grandchildren: a child of the main table that has
    // children of its own is not maintained; only the table the main table refers to is.
    std::vector<dbtest::Table> chain = {
        {"p", {col("id", 1, COL_ATTR_PRIMARY)}},
        {"e",
         {col("eid", 1, COL_ATTR_PRIMARY), col("pid", 1)},
         {},
         {dbtest::key("pid", "p", "id")}},
        {"g",
         {col("gid", 1, COL_ATTR_PRIMARY), col("g_e", 1)},
         {},
         {dbtest::key("g_e", "e", "eid")}},
        {"k", {col("kid", 1), col("k_g", 1)}, {}, {dbtest::key("k_g", "g", "gid")}},
    };
    auto chainCfg = dbtest::cfgs(chain);
    ASSERT_EQ(getRelationHelper("/family.db")->updateTableCfg(chainCfg.data(), 4), 0);
    {
        CDBManager family("/family.db");
        EXPECT_EQ(family.setDBLimit(&m), 0);
        EXPECT_EQ(family.maintainTables(), (std::list<std::string>{"p"}));
    }
    releaseDataOperator("/family.db");
    releaseRelationHelper("/family.db");
    if (CfgManager* f = findCfgManager("/family.db")) f->release();
}

// A limit pass of a database whose back copy has a size vacuums it once the rows are deleted, so
// that the copy can stay within its size; without a back size the freed pages stay free.
TEST(Database_Manager, aLimitPassVacuumsWhenTheBackCopyHasASize) {
    kv::test::ScopedCameraRoot root;
    const char* path = "/mnt/appdata/Database/limit.db";
    const struct {
        uint32_t backSize;
        bool compact;
    } cases[] = {{0, false}, {4096, true}};
    for (const auto& k : cases) {
        DBCfg c = dbtest::dbCfg(path, "rec");
        c.pageSize = 4096;
        CDBHelper* h = openRec(path, c);
        ASSERT_EQ(insertSeq(h, 0, 3000), 3000);
        CDBManager manager(path);
        DBLimitCfg limit{};
        copyText(limit.mainPath, path, 128);
        copyText(limit.mainTable, "rec", 32);
        copyText(limit.overWriteCol, "seq", 32);
        limit.rowLimit = 100;
        limit.overWrite = 0xFFFF;
        limit.limitTime = 1;
        limit.backSize = k.backSize;
        ASSERT_EQ(manager.setDBLimit(&limit), 0);
        manager.setTickCount(11);
        EXPECT_EQ(manager.onThread() & 0xFF, 1);
        EXPECT_EQ(h->getTableRowNum("rec"), 100);
        EXPECT_EQ(dbtest::scalarOf(h->mainHandle(), "pragma freelist_count") == "0", k.compact)
            << "back size " << k.backSize;
        h->stop();
        h->release();
        std::remove((root.path() + path).c_str());
    }
}

// The weekly work falls on its day of the week (1 Sunday) and at twice its hour: the maintenance
// at the hourly check of that day and hour, the week-mode vacuum likewise; another day is not due.
// The zone is chosen so that the local hour is even, the only hours a day and hour can name.
TEST(Database_Manager, weeklyWorkFallsOnItsDayAndHour) {
    kv::test::ScopedCameraRoot root;
    const char* path = "/mnt/appdata/Database/weekly.db";
    CDBHelper* h = openFamily(path);
    ASSERT_NE(h, nullptr);
    for (int attempt = 0; attempt < 3; ++attempt) {
        kv::test::ScopedTimeZone zone(zoneWithLocalHourParity(0));
        const tm before = localNow();
        ASSERT_EQ(before.tm_hour % 2, 0);
        const uint8_t today = static_cast<uint8_t>(before.tm_wday + 1);
        const uint8_t otherDay = static_cast<uint8_t>(today % 7 + 1);
        const uint8_t hour = static_cast<uint8_t>(before.tm_hour / 2);
        ASSERT_EQ(sqlite3_exec(h->mainHandle(),
                               "delete from e; delete from p; insert into p values (1), (2);"
                               "insert into e values (10, 2);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        struct Case {
            uint8_t maintainDay, maintainHour, vacuumTime;
            int status;
            const char* parents;
        } cases[] = {
            {today, hour, 0, 0x10000, "2"},
            {otherDay, hour, 0, 0, "1,2"},
            {0, 0, static_cast<uint8_t>(0x80 | (today << 4) | hour), 0x100, "1,2"},
            {0, 0, static_cast<uint8_t>(0x80 | (otherDay << 4) | hour), 0, "1,2"},
        };
        std::vector<int> statuses;
        std::vector<std::string> parents;
        for (const Case& k : cases) {
            ASSERT_EQ(sqlite3_exec(h->mainHandle(), "insert or ignore into p values (1);", nullptr,
                                   nullptr, nullptr),
                      SQLITE_OK);
            CDBManager m(path);
            DBLimitCfg l{};
            copyText(l.mainTable, "e", 32);
            l.maintainDay = k.maintainDay;
            l.maintainHour = k.maintainHour;
            l.vacuumTime = k.vacuumTime;
            ASSERT_EQ(m.setDBLimit(&l), 0);
            m.setTickCount(720 * 5 - 1);
            statuses.push_back(m.onThread());
            parents.push_back(
                dbtest::scalarOf(h->mainHandle(), "select group_concat(id) from p order by id"));
        }
        if (localNow().tm_hour != before.tm_hour) continue;  // the hour turned meanwhile
        for (size_t i = 0; i < std::size(cases); ++i) {
            EXPECT_EQ(statuses[i], cases[i].status) << "case " << i;
            EXPECT_EQ(parents[i], cases[i].parents) << "case " << i;
        }
        break;
    }
    h->stop();
    h->release();
}

// An odd local hour is named by no maintain hour (half the hour): neither the maintenance nor the
// week-mode vacuum of the hour below it is due then.
TEST(Database_Manager, weeklyWorkIsNotDueInTheOddHourAfterItsOwn) {
    kv::test::ScopedCameraRoot root;
    const char* path = "/mnt/appdata/Database/oddhour.db";
    CDBHelper* h = openFamily(path);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(
        sqlite3_exec(h->mainHandle(), "insert into p values (1), (2);", nullptr, nullptr, nullptr),
        SQLITE_OK);
    for (int attempt = 0; attempt < 3; ++attempt) {
        kv::test::ScopedTimeZone zone(zoneWithLocalHourParity(1));
        const tm before = localNow();
        ASSERT_EQ(before.tm_hour % 2, 1);
        const uint8_t today = static_cast<uint8_t>(before.tm_wday + 1);
        const uint8_t hour = static_cast<uint8_t>(before.tm_hour / 2);
        std::vector<int> statuses;
        for (const uint8_t vacuum :
             {uint8_t{0}, static_cast<uint8_t>(0x80 | (today << 4) | hour)}) {
            CDBManager m(path);
            DBLimitCfg l{};
            copyText(l.mainTable, "e", 32);
            l.maintainDay = vacuum == 0 ? today : 0;
            l.maintainHour = hour;
            l.vacuumTime = vacuum;
            ASSERT_EQ(m.setDBLimit(&l), 0);
            m.setTickCount(720 * 5 - 1);
            statuses.push_back(m.onThread());
        }
        if (localNow().tm_hour != before.tm_hour) continue;  // the hour turned meanwhile
        EXPECT_EQ(statuses, (std::vector<int>{0, 0}));
        EXPECT_EQ(dbtest::scalarOf(h->mainHandle(), "select group_concat(id) from p order by id"),
                  "1,2");
        break;
    }
    h->stop();
    h->release();
}

// A refused record leaves the one accepted before in force, and a record without a maintain day
// builds no maintenance: a run then removes nothing.
TEST(Database_Manager, aRefusedRecordKeepsTheLastAndNoDayBuildsNoMaintenance) {
    kv::test::ScopedCameraRoot root;
    const char* path = "/mnt/appdata/Database/keep.db";
    DBCfg c = dbtest::dbCfg(path, "rec");
    CDBHelper* h = openRec(path, c);
    ASSERT_EQ(insertSeq(h, 0, 12), 12);
    CDBManager m(path);
    DBLimitCfg l{};
    copyText(l.mainPath, path, 128);
    copyText(l.mainTable, "rec", 32);
    copyText(l.overWriteCol, "seq", 32);
    l.rowLimit = 10;
    l.overWrite = 2;
    ASSERT_EQ(m.setDBLimit(&l), 0);
    DBLimitCfg refused = l;
    refused.mainTable[0] = '\0';
    EXPECT_EQ(m.setDBLimit(&refused), -101);
    refused = l;
    refused.overWriteCol[0] = '\0';
    refused.overWrite = 0xFFFF;
    EXPECT_EQ(m.setDBLimit(&refused), -101);
    EXPECT_EQ(m.onThreadForLimit(), 1);  // the accepted record still deletes the two oldest rows
    EXPECT_EQ(h->getTableRowNum("rec"), 10);
    EXPECT_EQ(dbtest::scalar(root.path() + path, "select min(seq) from rec"), "2");
    h->stop();
    h->release();

    const char* family = "/mnt/appdata/Database/noday.db";
    CDBHelper* f = openFamily(family);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(
        sqlite3_exec(f->mainHandle(), "insert into p values (1), (2);", nullptr, nullptr, nullptr),
        SQLITE_OK);
    CDBManager noDay(family);
    DBLimitCfg d{};
    copyText(d.mainTable, "e", 32);
    ASSERT_EQ(noDay.setDBLimit(&d), 0);
    EXPECT_TRUE(noDay.maintainTables().empty());
    EXPECT_EQ(noDay.maintain(), -101);
    EXPECT_EQ(dbtest::scalarOf(f->mainHandle(), "select group_concat(id) from p order by id"),
              "1,2");
    f->stop();
    f->release();
}

// A limit record is refused for each field a limit pass needs; without an overwrite nothing more
// is asked of it. A pass that cannot run reports 1 minus its code in byte 0 of the status word.
TEST(Database_Manager, limitRecordsAreCheckedFieldByField) {
    kv::test::ScopedCameraRoot root;
    const char* path = "/mnt/appdata/Database/refuse.db";
    auto base = [&] {
        DBLimitCfg l{};
        copyText(l.mainPath, path, 128);
        copyText(l.mainTable, "rec", 32);
        copyText(l.overWriteCol, "seq", 32);
        l.rowLimit = 10;
        l.overWrite = 5;
        return l;
    };
    struct Case {
        const char* what;
        std::function<void(DBLimitCfg&)> change;
        int result;
    } cases[] = {
        {"as given", [](DBLimitCfg&) {}, 0},
        {"no main table", [](DBLimitCfg& l) { l.mainTable[0] = '\0'; }, -101},
        {"no main path", [](DBLimitCfg& l) { l.mainPath[0] = '\0'; }, -101},
        {"in memory without back", [](DBLimitCfg& l) { copyText(l.mainPath, ":memory:", 128); },
         -101},
        {"in memory with back",
         [](DBLimitCfg& l) {
             copyText(l.mainPath, ":memory:", 128);
             copyText(l.backPath, "/mnt/backup/Database/refuse.db", 128);
         },
         0},
        {"no overwrite column", [](DBLimitCfg& l) { l.overWriteCol[0] = '\0'; }, -101},
        {"no limit at all", [](DBLimitCfg& l) { l.rowLimit = 0; }, -101},
        {"a size limit alone",
         [](DBLimitCfg& l) {
             l.rowLimit = 0;
             l.mainSize = 4096;
         },
         0},
        {"no overwrite, nothing else asked",
         [](DBLimitCfg& l) {
             l.overWrite = 0;
             l.mainPath[0] = '\0';
             l.overWriteCol[0] = '\0';
             l.rowLimit = 0;
         },
         0},
    };
    for (const Case& k : cases) {
        CDBManager manager(path);
        DBLimitCfg l = base();
        k.change(l);
        EXPECT_EQ(manager.setDBLimit(&l), k.result) << k.what;
    }
    CDBManager manager(path);
    EXPECT_EQ(manager.setDBLimit(nullptr), -101);

    // Passes that cannot run: no overwrite (-101), and a deletion the database refuses (an
    // overwrite column the table does not have: SQLite's error 1, negated).
    DBCfg c = dbtest::dbCfg(path, "rec");
    CDBHelper* h = dbtest::openRec(path, c);
    ASSERT_EQ(dbtest::insertSeq(h, 0, 12), 12);
    struct Pass {
        const char* what;
        uint16_t overWrite;
        const char* column;
        int result, statusByte;
    } passes[] = {{"no overwrite", 0, "seq", -101, 102},
                  {"unknown column", 2, "nothere", -1, 2},
                  {"within the limit after", 2, "seq", 1, 1},
                  {"within the limit", 2, "seq", 0, 1}};
    for (const Pass& p : passes) {
        CDBManager m(path);
        DBLimitCfg l = base();
        l.overWrite = p.overWrite;
        copyText(l.overWriteCol, p.column, 32);
        l.limitTime = 2;
        ASSERT_EQ(m.setDBLimit(&l), 0) << p.what;
        EXPECT_EQ(m.onThreadForLimit(), p.result) << p.what;
        m.setTickCount(23);
        EXPECT_EQ(m.onThread(), p.statusByte) << p.what << ": tick 24, every 12 ticks times 2";
    }
    EXPECT_EQ(h->getTableRowNum("rec"), 10);
    EXPECT_EQ(dbtest::scalar(root.path() + path, "select min(seq) from rec"), "2");
    h->stop();
    h->release();
}

TEST(Database_Manager, startedDatabaseIsTickedByTheSharedTimer) {
    kv::test::ScopedCameraRoot root;
    dbtest::ScopedTickPeriod fast(10);
    const char* path = "/mnt/appdata/Database/tick.db";
    const char* back = "/mnt/backup/Database/tick.db";
    DBCfg c = dbtest::dbCfg(path, "rec", back);
    CDBHelper* h = openRec(path, c);
    ASSERT_EQ(insertSeq(h, 0, 50), 50);
    // The periodic copy reaches the back file within a few ticks of the maintenance thread.
    std::string count;
    for (int i = 0; i < 500 && count != "50"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        count = dbtest::scalar(root.path() + back, "select count(*) from rec");
    }
    EXPECT_EQ(count, "50");
    h->stop();
    h->release();
}

// A writer is killed at random points; every batch it reported as committed must be there and
// the file must pass its integrity check.
TEST(Database_CrashSafety, committedRowsSurviveSigkill) {
    struct Mode {
        const char* name;
        unsigned jourMode;
        const char* password;
    } modes[] = {{"truncate journal", 1, ""}, {"keyed wal", 4, "crash-key"}};
    for (const auto& mode : modes) {
        kv::test::ScopedCameraRoot root;
        const char* path = "/mnt/appdata/Database/crash.db";
        std::mt19937 random(1234);
        int committed = 0;
        for (int round = 0; round < 3; ++round) {
            // The writer is a process of its own (this one has threads, so it is never forked).
            int output = -1;
            pid_t child = startWriter(path, mode.jourMode, mode.password, committed, output);
            ASSERT_GT(child, 0) << mode.name;
            int target = committed + 5 + static_cast<int>(random() % 20);
            int done = committed;
            while (done < target && readInt(output, done, 30000)) {
            }
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);
            // Batches reported after the kill decision still count as committed.
            int more = 0;
            while (readInt(output, more, 1000)) done = more;
            close(output);
            EXPECT_GE(done, target) << mode.name << ": the writer stopped before it was killed";
            ASSERT_TRUE(WIFSIGNALED(status)) << mode.name;
            committed = done;

            std::string file = root.path() + path;
            const char* key = mode.password[0] != '\0' ? mode.password : nullptr;
            EXPECT_EQ(dbtest::scalar(file, "pragma integrity_check", key), "ok") << mode.name;
            int rows = std::atoi(dbtest::scalar(file, "select count(*) from rec", key).c_str());
            EXPECT_GE(rows, committed * 10) << mode.name;
            EXPECT_EQ(rows % 10, 0) << mode.name;  // no half batch
            EXPECT_EQ(dbtest::scalar(file,
                                     "select count(distinct seq) from rec where seq < " +
                                         std::to_string(committed * 10),
                                     key),
                      std::to_string(committed * 10))
                << mode.name;
            committed = rows / 10;
        }
    }
}

// The hourly check vacuums on a period of hours, or in week mode only on its day and hour; the
// weekly maintenance removes the parent rows that no child row refers to.
TEST(Database_Manager, vacuumScheduleAndMaintenanceRun) {
    kv::test::ScopedCameraRoot root;
    const char* path = "/mnt/appdata/Database/family.db";
    CDBHelper* h = openFamily(path);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(sqlite3_exec(h->mainHandle(),
                           "insert into p values (1), (2), (3), (4), (5);"
                           "insert into e values (10, 2), (11, 4), (12, 4);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);

    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // Today, at the hour half a day away: never due now.
    const uint8_t weekElsewhen =
        static_cast<uint8_t>(0x80 | ((local.tm_wday + 1) << 4) | ((local.tm_hour / 2 + 6) % 12));
    struct Case {
        uint8_t vacuumTime;
        int status;
    } cases[] = {{0, 0}, {1, 0x100}, {2, 0}, {0x80, 0}, {weekElsewhen, 0}};
    for (const Case& k : cases) {
        CDBManager m(path);
        DBLimitCfg l{};
        copyText(l.mainTable, "e", 32);
        l.vacuumTime = k.vacuumTime;
        ASSERT_EQ(m.setDBLimit(&l), 0);
        m.setTickCount(720 * 3 - 1);
        EXPECT_EQ(m.onThread(), k.status) << "vacuum time " << int(k.vacuumTime);
    }
    {
        // A manager without a database cannot vacuum: the due vacuum reports its failure (-2)
        // in the vacuum byte, never a success that would have the helper reopen its files.
        CDBManager none(nullptr);
        DBLimitCfg l{};
        copyText(l.mainTable, "e", 32);
        l.vacuumTime = 1;
        ASSERT_EQ(none.setDBLimit(&l), 0);
        EXPECT_EQ(none.vacuumNow(), -2);
        none.setTickCount(720 * 3 - 1);
        EXPECT_EQ(none.onThread(), 0x300);
    }

    CDBManager m(path);
    DBLimitCfg l{};
    copyText(l.mainTable, "e", 32);
    EXPECT_EQ(m.maintain(), -101);  // no maintenance day: nothing to maintain
    l.maintainDay = 1;
    ASSERT_EQ(m.setDBLimit(&l), 0);
    EXPECT_EQ(m.maintain(), 3);
    EXPECT_EQ(dbtest::scalarOf(h->mainHandle(), "select group_concat(id) from p"), "2,4");
    EXPECT_EQ(dbtest::scalarOf(h->mainHandle(), "select count(*) from e"), "3");
    h->stop();
    h->release();
}
