// The car index table on a fixture database file and without one.
#include <sqlite3.h>

#include <filesystem>

#include "app/business/overlay/CarIndexInfoDataBase.h"
#include "app/business/overlay/test/OverlayTestEnv.h"
#include "platform/path/CameraPath.h"
#include "shared/base/Log.h"

using namespace Zorvan::Intelli;
using ovtest::captureLog;
using ovtest::OverlayTest;

namespace {

// Returns -1 when the file can't be opened or queried, which keeps that apart from an empty
// table's 0. The read-only flag keeps SQLite from creating a missing file.
int rowCount(const std::string& file) {
    sqlite3* db = nullptr;
    int rows = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM carIndexInfo", -1, &stmt, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            rows = sqlite3_column_int(stmt, 0);
        // Finalizing and closing accept null, so the ways that failed earlier can share these
        // calls.
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return rows;
}

// Debug lines for the length of fn.
std::string captureDebugLog(const std::function<void()>& fn) {
    // The level is process state and is put back after fn, so later cases log as before.
    const int level = Zorvan::Infra::getLogLevel();
    Zorvan::Infra::setLogLevel(Zorvan::Infra::logLevelDebug);
    const std::string log = captureLog(fn);
    Zorvan::Infra::setLogLevel(level);
    return log;
}

// The arguments stand in the order in which the lookup's log line prints them: key(9, 8, 7) is
// logged as "key:9:8:7".
CarIndexKey key(uint32_t logo, uint32_t subBrand, uint32_t year) {
    CarIndexKey k;
    k.logoIndex = logo;
    k.subBrand = subBrand;
    k.brandYear = year;
    return k;
}

}  // namespace

// Works on a table object of its own and not on the singleton, which was opened on the process
// root's file.
TEST_F(OverlayTest, CarIndex_rowsByTheirThreeNumbers) {
    const std::string file = kv::cameraPath("./data/carIndexInfo_db");
    ovtest::writeCarIndexFixture(file);
    std::unique_ptr<CCarIndexInfoDataBase> table;
    // The constructor does the opening and logs what it found, so the capture goes around it.
    const std::string opened =
        captureDebugLog([&] { table.reset(new CCarIndexInfoDataBase(file)); });
    EXPECT_NE(opened.find(file + " is exist"), std::string::npos) << opened;
    EXPECT_NE(opened.find(file + " is accessRead"), std::string::npos) << opened;

    CarIndexInfo info;
    EXPECT_TRUE(table->getCarIndexInfo(key(1, 2, 3), info));
    EXPECT_EQ(info.logoName, "Audi");  // the first of two rows
    EXPECT_EQ(info.subBrandName, "A4");
    EXPECT_EQ(info.brandYearName, "2019");
    // Zero is a number to be matched like the others. As info is reused, the empty year name below
    // also shows that a hit overwrites the "2019" of the row before.
    EXPECT_TRUE(table->getCarIndexInfo(key(7, 0, 0), info));
    EXPECT_EQ(info.logoName, "Peugeot");
    EXPECT_EQ(info.brandYearName, "");

    // A marker that tells an untouched result from one that was cleared: a miss returns false and
    // leaves info as it was.
    info.logoName = "kept";
    const std::string log =
        captureLog([&] { EXPECT_FALSE(table->getCarIndexInfo(key(9, 8, 7), info)); });
    EXPECT_NE(log.find("Cant't Find Car Info! key:9:8:7"), std::string::npos) << log;
    EXPECT_EQ(info.logoName, "kept");
    // Each of the three numbers must match.
    EXPECT_FALSE(table->getCarIndexInfo(key(1, 2, 4), info));
    EXPECT_FALSE(table->getCarIndexInfo(key(1, 3, 3), info));
    EXPECT_FALSE(table->getCarIndexInfo(key(2, 2, 3), info));
    // Numbers beyond the signed range are looked up as they are.
    EXPECT_FALSE(table->getCarIndexInfo(key(4294967295u, 2, 3), info));
    // Closes the table's database before the rows are counted through a second connection.
    table.reset();
    EXPECT_EQ(rowCount(file), 3);  // only read

    // Repeated calls give the same object.
    EXPECT_EQ(CCarIndexInfoDataBase::instance(), CCarIndexInfoDataBase::instance());
}

// Neither the file nor its directory exists when the table is made.
TEST_F(OverlayTest, CarIndex_withoutTheDatabaseFile) {
    const std::string file = kv::cameraPath("./data/missing/carIndexInfo_db");
    std::unique_ptr<CCarIndexInfoDataBase> table;
    const std::string opened =
        captureDebugLog([&] { table.reset(new CCarIndexInfoDataBase(file)); });
    // Existence, read access and the failed open are each logged on a line of their own.
    EXPECT_NE(opened.find(file + " is not exist"), std::string::npos) << opened;
    EXPECT_NE(opened.find(file + " is not accessRead"), std::string::npos) << opened;
    EXPECT_NE(opened.find("can't find the db: " + file), std::string::npos) << opened;
    EXPECT_FALSE(std::filesystem::exists(file));  // no empty database in the device's place

    // A file that comes later is not opened by this table.
    ovtest::writeCarIndexFixture(file);
    // A table without a database answers like one without the row: false, the same log line, and
    // info left at its defaults.
    CarIndexInfo info;
    const std::string log =
        captureLog([&] { EXPECT_FALSE(table->getCarIndexInfo(key(1, 2, 3), info)); });
    EXPECT_NE(log.find("Cant't Find Car Info! key:1:2:3"), std::string::npos) << log;
    EXPECT_EQ(info.logoName, "");
}
