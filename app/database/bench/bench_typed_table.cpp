// Insert and query throughput of a typed table through the DB helper against the same statements
// issued through the raw sqlite3 interface on the same schema.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/database/DBHelper.h"
#include "app/database/Sqlite.h"
#include "app/database/Table.h"
#include "bench/BenchCheck.h"
#include "shared/base/Log.h"

using namespace Zorvan::Database;

namespace {

constexpr int kBatch = 256;

std::string benchDir() {
    static std::string dir = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kv-db-bench-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return dir;
}

CDBHelper* openTyped(const std::string& path) {
    Zorvan::Infra::setLogLevel(2);
    std::filesystem::remove(path);
    CDBHelper* h = getDBHelper(path.c_str());
    DBCfg cfg{};
    copyText(cfg.mainPath, path.c_str(), 128);
    copyText(cfg.mainTable, "rec", 64);
    cfg.jourMode = 4;
    cfg.syncMode = 1;
    h->setDBCfg(&cfg);
    ColCfg cols[] = {columnCfg("id", 1, COL_ATTR_PRIMARY | COL_ATTR_AUTOINC), columnCfg("seq", 2),
                     columnCfg("level", 18), columnCfg("note", 4)};
    TableCfg table{};
    copyText(table.name, "rec", 64);
    table.colNum = 4;
    table.cols = cols;
    h->setTableCfg(&table, 1);
    h->start();
    return h;
}

sqlite3* openRaw(const std::string& path) {
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    execSql(db, "PRAGMA journal_mode = wal; PRAGMA synchronous = 1;");
    execSql(db,
            "create table rec(id INTEGER PRIMARY KEY AUTOINCREMENT, seq BIGINT DEFAULT 0, level "
            "INT DEFAULT 0, "
            "note VARCHAR)");
    return db;
}

ITable* batchTable() {
    ColCfg cols[] = {columnCfg("seq", 2), columnCfg("level", 18), columnCfg("note", 4)};
    ITable* t = createTable();
    t->setTableAttr(TableAttr{kBatch, 3, cols});
    return t;
}

void BM_TypedInsert(benchmark::State& state) {
    CDBHelper* h = openTyped(benchDir() + "/typed_insert.db");
    ITable* t = batchTable();
    int64_t seq = 0, failures = 0;
    for (auto _ : state) {
        t->reset();
        for (int i = 0; i < kBatch; ++i) {
            t->appendData(0, seq++);
            t->appendData(1, i % 7);
            t->appendData(2, "a short note of a row");
        }
        std::list<int> failed;
        const int stored = h->insert("rec", t, failed, nullptr);
        failures += stored < 0 || !failed.empty();
    }
    kvbench::expect(state, failures == 0, std::to_string(failures) + " batches not stored whole");
    state.SetItemsProcessed(state.iterations() * kBatch);
    destroyTable(t);
    h->stop();
    h->release();
}

void BM_RawInsert(benchmark::State& state) {
    sqlite3* db = openRaw(benchDir() + "/raw_insert.db");
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "insert into rec (seq,level,note) values(?,?,?)", -1, &stmt, nullptr);
    int64_t seq = 0;
    for (auto _ : state) {
        execSql(db, "begin;");
        for (int i = 0; i < kBatch; ++i) {
            sqlite3_reset(stmt);
            sqlite3_bind_int64(stmt, 1, seq++);
            sqlite3_bind_int(stmt, 2, i % 7);
            sqlite3_bind_text(stmt, 3, "a short note of a row", -1, SQLITE_STATIC);
            sqlite3_step(stmt);
        }
        execSql(db, "commit transaction;");
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

void BM_TypedQuery(benchmark::State& state) {
    CDBHelper* h = openTyped(benchDir() + "/typed_query.db");
    ITable* t = batchTable();
    for (int b = 0; b < 40; ++b) {
        t->reset();
        for (int i = 0; i < kBatch; ++i) {
            t->appendData(0, static_cast<int64_t>(b * kBatch + i));
            t->appendData(1, i % 7);
            t->appendData(2, "a short note of a row");
        }
        std::list<int> failed;
        h->insert("rec", t, failed, nullptr);
    }
    ITable* out = batchTable();
    // The rows of level 3 among the 40 batches (level = row % 7), as SQLite selects them.
    int64_t want = 0;
    for (int i = 0; i < kBatch; ++i) want += i % 7 == 3;
    want *= 40;
    int64_t wrong = 0;
    for (auto _ : state) {
        uint64_t session = 0;
        int64_t rows = 0;
        do {
            int n =
                h->query(out, "rec", session == 0 ? "level = 3" : "", session, nullptr, nullptr);
            if (n < 0) break;
            rows += n;
        } while (session != 0);
        wrong += rows != want;
        state.SetItemsProcessed(state.items_processed() + rows);
    }
    kvbench::expect(
        state, wrong == 0,
        std::to_string(wrong) + " queries did not return the " + std::to_string(want) + " rows");
    destroyTable(out);
    destroyTable(t);
    h->stop();
    h->release();
}

void BM_RawQuery(benchmark::State& state) {
    sqlite3* db = openRaw(benchDir() + "/raw_query.db");
    execSql(db, "begin;");
    for (int i = 0; i < 40 * kBatch; ++i) {
        execSql(db, "insert into rec (seq,level,note) values(" + std::to_string(i) + "," +
                        std::to_string(i % 7) + ",'a short note of a row')");
    }
    execSql(db, "commit;");
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "select seq,level,note from rec where level = 3", -1, &stmt, nullptr);
    for (auto _ : state) {
        sqlite3_reset(stmt);
        int64_t rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 0));
            benchmark::DoNotOptimize(sqlite3_column_int(stmt, 1));
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 2));
            ++rows;
        }
        state.SetItemsProcessed(state.items_processed() + rows);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

}  // namespace

BENCHMARK(BM_TypedInsert);
BENCHMARK(BM_RawInsert);
BENCHMARK(BM_TypedQuery);
BENCHMARK(BM_RawQuery);
