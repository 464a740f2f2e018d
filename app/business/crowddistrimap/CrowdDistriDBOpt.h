// The crowd distribution statistics on the camera's flash: a five-minute database
// ("CrowdDistri5M.db") and a one-hour database ("CrowdDistri1H.db"), each with the table
// "CrowdDistriMin". The recording writes both; the statistics finder counts and reads them.
// Conditions are SQL text whose outside values (names, times) are bound through a one-row
// value table, never pasted into the text.
//
// Both databases are opened once, when the store is made; one whose folder cannot be used (or
// that the library refuses) stays unopened for the life of the store, and every operation on it
// fails with its log line.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "app/database/IDBHelper.h"
#include "shared/base/Component.h"

namespace Zorvan {
namespace Database {
class ITable;
}
namespace Intelli {

// One row of "CrowdDistriMin", fields in column order.
struct CrowdDistriRow {
    int64_t Id;
    int64_t UTC;
    int32_t Channel;
    int32_t PresetId;
    int32_t RuleId;
    int32_t PeopleNum;
    char RegionName[64];  // at most 63 characters stored
    int8_t Save;
};

class CCrowdDistriDBOpt {
public:
    // The process-wide store on "/mnt/appdata/Database/".
    static CCrowdDistriDBOpt* instance();

    // Opens (creating when needed) both databases in a camera directory.
    explicit CCrowdDistriDBOpt(const std::string& directory);
    ~CCrowdDistriDBOpt();
    CCrowdDistriDBOpt(const CCrowdDistriDBOpt&) = delete;
    CCrowdDistriDBOpt& operator=(const CCrowdDistriDBOpt&) = delete;

    bool is5MOpen() const;
    bool is1HOpen() const;

    // False when the row was not stored (worn flash, no database, refused insert).
    bool insert5M(const CrowdDistriRow& row, int64_t& rowId);
    bool insert1H(const CrowdDistriRow& row, int64_t& rowId);
    // One value of a column expression ("Count(UTC)") over the rows meeting the condition, whose
    // '?' take the one row of values (null: none); false when it could not be read (the output
    // is then unchanged).
    bool queryCount5M(const char* expression, const char* condition, int64_t& value,
                      Database::ITable* values = nullptr);
    bool queryCount1H(const char* expression, const char* condition, int64_t& value,
                      Database::ITable* values = nullptr);
    // Rows read (at most n) in the table's order, -1 when no row set could be made (and for the
    // hour table when n is 0).
    int query5M(const char* condition, CrowdDistriRow* rows, int n,
                Database::ITable* values = nullptr);
    int query1H(const char* condition, CrowdDistriRow* rows, int n,
                Database::ITable* values = nullptr);
    // Deleted rows (below 1 when none or on failure): of a channel's region, of a channel, all.
    int delete5M(int channel, const char* regionName);
    int delete1H(int channel, const char* regionName);
    int delete5M(int channel);
    int delete1H(int channel);
    int delete5MAll();
    int delete1HAll();

private:
    enum Which { fiveMinute = 0, oneHour = 1 };
    struct Table {
        mutable std::mutex mutex;
        Component::TComPtr<Database::IDBHelper> db;
        Database::ITable* insertRows = nullptr;
        Database::ITable* queryRows = nullptr;
        uint32_t queryRoom = 0;
    };

    void createDataBase(Which which);
    bool insert(Which which, const CrowdDistriRow& row, int64_t& rowId);
    bool queryCount(Which which, const char* expression, const char* condition, int64_t& value,
                    Database::ITable* values);
    int query(Which which, const char* condition, CrowdDistriRow* rows, int n,
              Database::ITable* values);
    int remove(Which which, const char* condition, Database::ITable* values);
    int removeByName(Which which, int channel, const char* regionName);
    int removeChannel(Which which, int channel);

    std::string m_directory;
    Table m_tables[2];
};

}  // namespace Intelli
}  // namespace Zorvan
