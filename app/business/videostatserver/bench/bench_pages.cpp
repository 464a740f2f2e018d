// A 31-day "Hour" page of the statistics server (744 periods, one query each) against one
// GROUP BY in raw sqlite3 on the same file, in one run.
#include <benchmark/benchmark.h>

#include <sqlcipher/sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/business/videostatserver/CVideoStatServer.h"
#include "app/database/CompatDataBase.h"
#include "bench/BenchCheck.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/path/CameraPath.h"
#include "platform/path/TestRoot.h"
#include "shared/base/Log.h"

using namespace Zorvan::Intelli;

namespace {

const char* const kStart = "2024-03-01 00:00:00";
const char* const kEnd = "2024-04-01 00:00:00";

long long seconds(const char* text) {
    Zorvan::Infra::CTime t;
    t.parse(text);
    return static_cast<long long>(Zorvan::Infra::CTime::calendarSeconds(t));
}

struct Fixture {
    kv::test::ScopedCameraRoot root;
    std::unique_ptr<CVideoStatServer> server;
    std::string file;

    Fixture() {
        Zorvan::Infra::setLogLevel(1);
        std::filesystem::create_directories(root.path() + "/scenario");
        std::filesystem::create_directories(root.path() + "/app/pd");
        std::ofstream(root.path() + "/scenario/platform.json")
            << R"({"appName": "Kestravo", "videoChannels": 1})";
        std::ofstream(root.path() + "/app/pd/ProductDefinition") << "{}";
        initBCPClientComponentLibrary();
        Zorvan::Database::registerCompatDatabaseComponents();
        server.reset(new CVideoStatServer(0, "/mnt/appdata/Database"));
        file = kv::cameraPath("/mnt/appdata/Database/intelli.db");
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(
            db,
            "INSERT INTO PeopleHourStat (UTC, Channel, BeginTime, EndTime, PeopleIn, "
            "PeopleInTotal, "
            "PeopleOut, PeopleOutTotal, RuleName) VALUES (0, 0, ?, ?, ?, 0, ?, 0, '')",
            -1, &st, nullptr);
        const long long start = seconds(kStart);
        for (long long h = 0; h < 31 * 24; ++h) {
            sqlite3_bind_int64(st, 1, start + 3600 * h);
            sqlite3_bind_int64(st, 2, start + 3600 * h + 3599);
            sqlite3_bind_int(st, 3, static_cast<int>(h % 9));
            sqlite3_bind_int(st, 4, static_cast<int>(h % 4));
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

void BM_HourPage31Days_Kestravo(benchmark::State& state) {
    Fixture& f = fixture();
    Json::Value condition(Json::objectValue);
    condition["StartTime"] = kStart;
    condition["EndTime"] = kEnd;
    condition["Granularity"] = "Hour";
    uint64_t found = 0;
    Json::Value items;
    for (auto _ : state) {
        uint32_t token = 0;
        int32_t total = 0;
        f.server->startFind(condition, token, total);
        items = Json::Value();
        f.server->doFind(token, 0, 744, found, items);
        f.server->stopFind(token);
        benchmark::DoNotOptimize(items);
    }
    state.counters["items"] = static_cast<double>(found);
    // As many hour items as SQLite's own grouping of the same rows finds.
    sqlite3* db = nullptr;
    sqlite3_open_v2(f.file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    long long sum = 0;
    const long long want = rawGroups(db, &sum);
    sqlite3_close(db);
    kvbench::expect(state, found > 0 && static_cast<long long>(found) == want,
                    std::to_string(found) + " items, SQLite finds " + std::to_string(want));
}
BENCHMARK(BM_HourPage31Days_Kestravo)->Unit(benchmark::kMillisecond);

// The month's hour groups and their people-in sum by SQLite itself; -1 when the query fails.
long long rawGroups(sqlite3* db, long long* sum) {
    const std::string sql =
        "SELECT BeginTime/3600*3600, sum(PeopleIn), sum(PeopleOut) FROM PeopleHourStat WHERE "
        "Channel=0 AND "
        "BeginTime>=" +
        std::to_string(seconds(kStart)) + " AND BeginTime<" + std::to_string(seconds(kEnd)) +
        " GROUP BY BeginTime/3600 ORDER BY BeginTime";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return -1;
    long long groups = 0;
    *sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++groups;
        *sum += sqlite3_column_int64(st, 1);
    }
    sqlite3_finalize(st);
    return groups;
}

void BM_HourPage31Days_RawSqlite(benchmark::State& state) {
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
    state.counters["items"] = static_cast<double>(groups);
}
BENCHMARK(BM_HourPage31Days_RawSqlite)->Unit(benchmark::kMillisecond);

}  // namespace
