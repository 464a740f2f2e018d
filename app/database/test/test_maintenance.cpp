#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <random>
#include <thread>

#include "app/database/CfgManager.h"
#include "app/database/DBHelper.h"
#include "app/database/DBManager.h"
#include "app/database/DataOperator.h"
#include "app/database/InterThread.h"
#include "app/database/RelationHelper.h"
#include "app/database/test/TestSchema.h"
#include "platform/path/TestRoot.h"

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

std::vector<dbtest::Table> logSchema() {
    return {{"rec", {col("id", 1, COL_ATTR_PRIMARY | COL_ATTR_AUTOINC), col("seq", 2), col("note", 4)}}};
}

CDBHelper* openRec(const char* path, DBCfg cfg) {
    CDBHelper* h = getDBHelper(path);
    if (h->setDBCfg(&cfg) != 0) return h;
    auto tables = logSchema();
    auto t = dbtest::cfgs(tables);
    h->setTableCfg(t.data(), 1);
    h->start();
    return h;
}

int insertSeq(CDBHelper* h, int from, int n) {
    std::vector<ColCfg> cols = {col("seq", 2), col("note", 4)};
    ITable* t = dbtest::makeTable(cols, static_cast<uint32_t>(n));
    for (int i = from; i < from + n; ++i) {
        t->appendData(0, static_cast<int64_t>(i));
        t->appendData(1, "some text of a row");
    }
    std::list<int> failed;
    int r = h->insert("rec", t, failed, nullptr);
    destroyTable(t);
    return r;
}

}  // namespace

TEST(Database_InterThread, callsAttachedProceduresInSlotOrder) {
    CInterThread& timer = CInterThread::instance();
    timer.setPeriod(20);
    Recorder a, b;
    a.id = 1;
    b.id = 2;
    EXPECT_EQ(timer.attachProc(&Recorder::proc, &a), 1);
    EXPECT_EQ(timer.attachProc(&Recorder::proc, &a), 0);  // once only
    EXPECT_EQ(timer.attachProc(&Recorder::proc, &b), 0);
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard<std::mutex> lock(b.mutex);
            if (b.calls.size() >= 3) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(timer.detachProc(&Recorder::proc, &a, true), 1);
    EXPECT_EQ(timer.detachProc(&Recorder::proc, &b, true), 1);
    EXPECT_EQ(timer.detachProc(&Recorder::proc, &b, true), 0);
    EXPECT_GE(a.calls.size(), 3u);
    EXPECT_GE(b.calls.size(), 3u);
    // The slots never lose each other's order: a is ticked before b in every round.
    EXPECT_GE(a.calls.size(), b.calls.size());

    std::vector<Recorder> many(33);
    int attached = 0;
    for (auto& r : many) attached += timer.attachProc(&Recorder::proc, &r) >= 0 && timer.isAttached(&Recorder::proc, &r);
    EXPECT_EQ(attached, 32);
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
    h->release();

    // Maintenance condition of a parent table: rows that no child references.
    std::vector<dbtest::Table> tables = {
        {"p", {col("id", 1, COL_ATTR_PRIMARY)}},
        {"e", {col("eid", 1, COL_ATTR_PRIMARY), col("pid", 1)}, {}, {dbtest::key("pid", "p", "id")}},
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
}

TEST(Database_Manager, startedDatabaseIsTickedByTheSharedTimer) {
    kv::test::ScopedCameraRoot root;
    CInterThread::instance().setPeriod(10);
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
    CInterThread::instance().setPeriod(5000);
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
        DBCfg c = dbtest::dbCfg(path, "rec", "", mode.password);
        c.jourMode = mode.jourMode;
        c.syncMode = 2;
        std::mt19937 random(1234);
        int committed = 0;
        for (int round = 0; round < 3; ++round) {
            int fds[2];
            ASSERT_EQ(pipe(fds), 0);
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                close(fds[0]);
                CDBHelper* h = openRec(path, c);
                for (int batch = committed;; ++batch) {
                    if (h->transBegin(0x05000000) != 0) _exit(3);
                    if (insertSeq(h, batch * 10, 10) != 10) _exit(4);
                    if (h->transCommit(0x05000000) != 0) _exit(5);
                    int done = batch + 1;
                    if (write(fds[1], &done, sizeof(done)) != sizeof(done)) _exit(6);
                }
            }
            close(fds[1]);
            int target = committed + 5 + static_cast<int>(random() % 20);
            int done = committed;
            while (done < target && read(fds[0], &done, sizeof(done)) == sizeof(done)) {
            }
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);
            // Batches reported after the kill decision still count as committed.
            int more = 0;
            while (read(fds[0], &more, sizeof(more)) == sizeof(more)) done = more;
            close(fds[0]);
            ASSERT_TRUE(WIFSIGNALED(status)) << mode.name;
            committed = done;

            std::string file = root.path() + path;
            const char* key = mode.password[0] != '\0' ? mode.password : nullptr;
            EXPECT_EQ(dbtest::scalar(file, "pragma integrity_check", key), "ok") << mode.name;
            int rows = std::atoi(dbtest::scalar(file, "select count(*) from rec", key).c_str());
            EXPECT_GE(rows, committed * 10) << mode.name;
            EXPECT_EQ(rows % 10, 0) << mode.name;  // no half batch
            EXPECT_EQ(dbtest::scalar(file, "select count(distinct seq) from rec where seq < " +
                                                 std::to_string(committed * 10), key),
                      std::to_string(committed * 10))
                << mode.name;
            committed = rows / 10;
        }
    }
}
