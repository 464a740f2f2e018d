// An hourly search over a year of five-minute rows (the object flow statistics' grouped search,
// every group read) against one GROUP BY in raw sqlite3 on the same file, in one run.
#include <benchmark/benchmark.h>

#include <sqlcipher/sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/business/flowstat/ObjectFlowStat.h"
#include "app/database/CompatDataBase.h"
#include "bench/BenchCheck.h"
#include "platform/path/CameraPath.h"
#include "platform/path/TestRoot.h"
#include "shared/base/Log.h"
#include "shared/base/Time.h"

using namespace Zorvan::Intelli;

namespace {

const char* const kStart = "2025-01-01 00:00:00";
const char* const kEnd = "2025-12-31 23:59:59";

long long seconds(const char* text) {
    Zorvan::Infra::CTime t;
    t.parse(text);
    return static_cast<long long>(Zorvan::Infra::CTime::calendarSeconds(t));
}

struct Fixture {
    kv::test::ScopedCameraRoot root;
    std::unique_ptr<CObjectFlowStat> flow;
    std::string file;

    Fixture() {
        Zorvan::Infra::setLogLevel(2);
        Zorvan::Database::registerCompatDatabaseComponents();
        FlowStatOptions options;
        options.runThreads = false;
        options.directory = "/mnt/appdata/Database";
        flow.reset(new CObjectFlowStat(options));
        file = kv::cameraPath("/mnt/appdata/Database/TraficFlow5Minute_V2.db");
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO TraficFlow5MinutesTable (StartTime, VehicleFlow, "
                           "NonVehicleFlow, HumanFlow, "
                           "PresetID, Channel, Lane, ClassType) VALUES (?, ?, ?, ?, 0, 0, 0, 0)",
                           -1, &st, nullptr);
        const long long start = seconds(kStart);
        for (long long i = 0; i < 365LL * 288; ++i) {
            sqlite3_bind_int64(st, 1, start + 300 * i);
            sqlite3_bind_int(st, 2, static_cast<int>(i % 7));
            sqlite3_bind_int(st, 3, static_cast<int>(i % 3));
            sqlite3_bind_int(st, 4, static_cast<int>(i % 5));
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
};

Fixture& fixture() {
    static Fixture* f = new Fixture;
    return *f;
}

long long rawGroups(sqlite3* db, long long* sum);

void BM_HourlyYear_Kestravo(benchmark::State& state) {
    Fixture& f = fixture();
    Json::Value condition(Json::objectValue);
    condition["StartTime"] = kStart;
    condition["EndTime"] = kEnd;
    condition["Granularity"] = "Hour";
    int64_t total = 0;
    for (auto _ : state) {
        uint64_t token = 0;
        f.flow->startFind(condition, token, total);
        f.flow->stopFind(token);
    }
    state.counters["groups"] = static_cast<double>(total);
    // As many hour groups as SQLite's own grouping of the same rows finds.
    sqlite3* db = nullptr;
    sqlite3_open_v2(f.file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    long long sum = 0;
    const long long want = rawGroups(db, &sum);
    sqlite3_close(db);
    kvbench::expect(state, total > 0 && total == want,
                    std::to_string(total) + " groups, SQLite finds " + std::to_string(want));
}
BENCHMARK(BM_HourlyYear_Kestravo)->Unit(benchmark::kMillisecond);

std::string rawSql() {
    return "select StartTime, Lane, (sum(VehicleFlow)+sum(NonVehicleFlow)), sum(NonVehicleFlow), "
           "sum(HumanFlow) from "
           "TraficFlow5MinutesTable where (StartTime>=" +
           std::to_string(seconds(kStart)) + " and StartTime<=" + std::to_string(seconds(kEnd)) +
           ") and ClassType=0 group by strftime('%Y-%m-%d %H' ,datetime(StartTime,'unixepoch'))";
}

// The hour groups of the year by SQLite itself; -1 when the query cannot run.
long long rawGroups(sqlite3* db, long long* sum) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, rawSql().c_str(), -1, &st, nullptr) != SQLITE_OK) return -1;
    long long groups = 0;
    *sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++groups;
        *sum += sqlite3_column_int64(st, 2);
    }
    sqlite3_finalize(st);
    return groups;
}

void BM_HourlyYear_RawSqlite(benchmark::State& state) {
    Fixture& f = fixture();
    sqlite3* db = nullptr;
    sqlite3_open_v2(f.file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    long long groups = 0;
    for (auto _ : state) {
        long long sum = 0;
        groups = rawGroups(db, &sum);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_close(db);
    state.counters["groups"] = static_cast<double>(groups);
}
BENCHMARK(BM_HourlyYear_RawSqlite)->Unit(benchmark::kMillisecond);

}  // namespace
