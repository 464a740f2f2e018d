// The crowd distribution statistics on the camera's flash: a five-minute database
// ("CrowdDistri5M.db") and a one-hour database ("CrowdDistri1H.db"), each with the table
// "CrowdDistriMin". The recording writes both; the statistics finder counts and reads them.
// Conditions are SQL text whose outside values (names, times) are bound through a one-row
// value table, never pasted into the text.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "app/business/statistics/StatTables.h"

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

class CCrowdDistriDBOpt : public CStatStore {
public:
    // The process-wide store on "/mnt/appdata/Database/".
    static CCrowdDistriDBOpt* instance();

    // Opens (creating when needed) both databases in a camera directory.
    explicit CCrowdDistriDBOpt(const std::string& directory);
    ~CCrowdDistriDBOpt();
    CCrowdDistriDBOpt(const CCrowdDistriDBOpt&) = delete;
    CCrowdDistriDBOpt& operator=(const CCrowdDistriDBOpt&) = delete;

    // False when the row was not stored (worn flash, no database, refused insert).
    bool insert5M(const CrowdDistriRow& row, int64_t& rowId);
    bool insert1H(const CrowdDistriRow& row, int64_t& rowId);
    // Rows read (at most n) in the table's order, -1 when no row set could be made.
    int query5M(const char* condition, CrowdDistriRow* rows, int n,
                Database::ITable* values = nullptr);
    int query1H(const char* condition, CrowdDistriRow* rows, int n,
                Database::ITable* values = nullptr);
    // Deleted rows (below 1 when none or on failure).
    int delete5M(int channel, const char* regionName);
    int delete1H(int channel, const char* regionName);
    int delete5M(int channel);
    int delete1H(int channel);

private:
    bool insert(CStatTables::Which which, const CrowdDistriRow& row, int64_t& rowId);
    int query(CStatTables::Which which, const char* condition, CrowdDistriRow* rows, int n,
              Database::ITable* values);
};

}  // namespace Intelli
}  // namespace Zorvan
