// One traffic picture as the snapshot road stores it: its 4704-byte redundant information block
// filled from the event and its row written to the scene's traffic event database, against raw
// sqlite3 inserting the same row into the same schema (prepared once, in transactions of the
// database library's batch size).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/business/traffic/RedundantInfo.h"
#include "app/business/traffic/TrafficDataBase.h"
#include "app/database/CompatDataBase.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/path/CameraPath.h"
#include "platform/path/TestRoot.h"

using namespace Zorvan::Intelli;

namespace {

// fillVideoInfo takes "Data" and "ExtraData" as separate arguments while getRedundantExternInfo
// takes the whole event, so both members have to stay at the top level.
const char* const kEvent = R"({"Data": {
    "Code": "TrafficOverSpeed", "GroupID": 77, "IndexInGroup": 1, "CountInGroup": 2,
    "FrameSequence": 5, "UTC": 1700000000, "UTCMS": 120, "Lane": 0, "Speed": 96,
    "SpeedLimit": [60, 80],
    "GlobalLanes": [{"Number": 0, "RoadwayNumber": 2, "RoadwayDirection": 1}],
    "Object": {"ObjectType": "Plate", "Text": "京A12345", "Category": "Blue",
               "MainColor": [0, 0, 255, 0], "OriginalBoundingBox": [100, 200, 300, 500]},
    "Vehicle": {"ObjectType": "Vehicle", "Speed": 96, "Category": "SaloonCar", "Text": "Audi",
                "MainColor": [255, 255, 255, 0], "DriverFace": [[4096, 4096, 8192, 8192]]}},
  "ExtraData": {"Index": 0}})";

Json::Value parse(const char* text) {
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

// Both benchmarks build their row here inside the timed loop, so the cost of making the JSON is in
// both figures. The group id is the one field that changes from row to row. The fifteen fields are
// the ones the raw statement binds; a field added here needs a column and a bind there too.
Json::Value pictureRow(int64_t n) {
    Json::Value row(Json::objectValue);
    // The cast names one Json::Value constructor, whichever integer type int64_t stands for on the
    // platform.
    row["GroupID"] = static_cast<Json::Int64>(n);
    row["PlateNumber"] = "京A12345";
    row["PlateColor"] = "Blue";
    row["VehicleLogo"] = "Audi";
    row["VehicleType"] = "SaloonCar";
    row["Event"] = "TrafficOverSpeed";
    row["EventDate"] = 1700000000;
    row["Md5"] = "0123456789abcdef0123456789abcdef";
    row["Type"] = 0;
    row["FilePath"] = "/mnt/sd/card/Traffic/TrafficOverSpeed/20231114/221320_A12345/1.jpg";
    row["Length"] = 123456;
    row["CountInGroup"] = 2;
    row["IndexInGroup"] = 1;
    row["Channel"] = 0;
    row["TaskType"] = 0;
    return row;
}

// The camera of the run: its own root, the stand-in platform and the database components.
struct BenchCamera {
    kv::test::ScopedCameraRoot root;
    BenchCamera() {
        // An ofstream creates a file but no directory, so "scenario" has to exist before
        // platform.json is written. The temporary streams close at the end of their statements,
        // which puts the text on disk before the libraries start.
        std::filesystem::create_directories(root.path() + "/scenario");
        std::filesystem::create_directories(root.path() + "/mnt/appdata");
        std::ofstream(root.path() + "/scenario/platform.json") << R"({"videoChannels": 1})";
        std::ofstream(root.path() + "/app/pd/ProductDefinition") << "{}";
        initBCPClientComponentLibrary();
        initIntelliAppDevInfo("Kestravo");
        Zorvan::Database::registerCompatDatabaseComponents();
    }
};

// Built on the first call and shared by both benchmarks. The benchmark library may call a
// benchmark function several times to settle the iteration count, and the static keeps the
// start-up to one time. It is never deleted, so no destructor runs at exit.
BenchCamera& camera() {
    static BenchCamera* c = new BenchCamera;
    return *c;
}

// Database, event and task are made before the loop and stay out of the timing. One iteration
// clears the block, fills it in two steps and hands over one row; no flush is asked for.
void BM_TrafficPicture(benchmark::State& state) {
    camera();
    CSDTrafficDataBase* db = CSDTrafficDataBase::getInstance(0, "Traffic");
    CRedundantInfo info;
    const Json::Value event = parse(kEvent);
    auto task = std::make_shared<CSnapTask>(SnapContext(0, 1, "Traffic"), nullptr);
    task->setStopOnDestruction(false);
    RedundantInfoBlock block;
    int64_t n = 0;
    for (auto _ : state) {
        // The block is reused, so without the clearing a field that the two fills leave alone
        // would carry over from the picture before.
        std::memset(&block, 0, sizeof block);
        info.fillVideoInfo(task, block, event["Data"], event["ExtraData"], 0, 0);
        info.getRedundantExternInfo(task, block, event, 0, 0);
        // Makes the compiler treat a byte of the block as used, so that it cannot drop the fills
        // as dead work.
        benchmark::DoNotOptimize(block.bytes[532]);
        if (!db->insert(pictureRow(++n))) state.SkipWithError("insert failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrafficPicture);

// The results of open, exec and prepare are not looked at one by one. When prepare fails the
// statement stays null, and sqlite3_step on null does not return SQLITE_DONE, so the check in the
// loop reports it.
void BM_RawSqliteRow(benchmark::State& state) {
    camera();
    // The same schema as the library writes it.
    CSDTrafficDataBase* db = CSDTrafficDataBase::getInstance(0, "TrafficRaw");
    (void)db;
    sqlite3* handle = nullptr;
    sqlite3_open(kv::cameraPath("/mnt/appdata/TrafficRawPeer.db").c_str(), &handle);
    // The table may already be there with rows when the function is called again in the same run,
    // hence "if not exists". The synchronous setting belongs to the connection and is not kept in
    // the file, so it is set after each open.
    sqlite3_exec(handle,
                 "create table if not exists TrafficRaw_TrafficCar (Id integer primary key "
                 "autoincrement, GroupID integer, PlateNumber varchar(16), PlateColor varchar(16), "
                 "VehicleLogo varchar(32), VehicleSeries varchar(64), VehicleType varchar(16), "
                 "VehicleColor varchar(16), Event varchar(32), EventCode varchar(16), EventDate "
                 "integer, EventTime integer, EventScene varchar(32), MachineName varchar(32), Md5 "
                 "varchar(32), Type integer, FilePath varchar(256), Length integer, CountInGroup "
                 "integer, IndexInGroup integer, Channel integer, TaskType integer);"
                 "pragma synchronous = normal;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(handle,
                       "insert into TrafficRaw_TrafficCar (GroupID, PlateNumber, PlateColor, "
                       "VehicleLogo, VehicleType, Event, EventDate, Md5, Type, FilePath, Length, "
                       "CountInGroup, IndexInGroup, Channel, TaskType) values (?, ?, ?, ?, ?, ?, "
                       "?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    int64_t n = 0;
    int inBatch = 0;
    // Without an open transaction sqlite would commit each insert on its own, and the loop would
    // mostly measure commits.
    sqlite3_exec(handle, "begin", nullptr, nullptr, nullptr);
    for (auto _ : state) {
        const Json::Value row = pictureRow(++n);
        sqlite3_bind_int64(insert, 1, row["GroupID"].asInt64());
        // The order follows the statement's column list: entry i goes to parameter 2 + i, so
        // "PlateNumber" is 2 and "Event" is 6. SQLITE_TRANSIENT makes sqlite copy the text,
        // because bindings outlive sqlite3_reset while row ends with the iteration.
        const char* texts[] = {"PlateNumber", "PlateColor", "VehicleLogo", "VehicleType", "Event"};
        for (int i = 0; i < 5; ++i)
            sqlite3_bind_text(insert, 2 + i, row[texts[i]].asCString(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 7, row["EventDate"].asInt64());
        sqlite3_bind_text(insert, 8, row["Md5"].asCString(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 9, row["Type"].asInt());
        sqlite3_bind_text(insert, 10, row["FilePath"].asCString(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 11, row["Length"].asInt64());
        sqlite3_bind_int(insert, 12, row["CountInGroup"].asInt());
        sqlite3_bind_int(insert, 13, row["IndexInGroup"].asInt());
        sqlite3_bind_int(insert, 14, row["Channel"].asInt());
        sqlite3_bind_int(insert, 15, row["TaskType"].asInt());
        if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError("insert failed");
        sqlite3_reset(insert);
        // With 5000 iterations this commits after rows 2000 and 4000; the last 1000 are committed
        // after the loop, outside the timing.
        if (++inBatch == 2000) {
            sqlite3_exec(handle, "commit; begin", nullptr, nullptr, nullptr);
            inBatch = 0;
        }
    }
    sqlite3_exec(handle, "commit", nullptr, nullptr, nullptr);
    // The statement goes before the connection, since sqlite3_close refuses a connection that
    // still has an unfinalized statement.
    sqlite3_finalize(insert);
    sqlite3_close(handle);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawSqliteRow);

}  // namespace
