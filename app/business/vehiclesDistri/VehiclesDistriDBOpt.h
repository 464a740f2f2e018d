// The vehicle distribution statistics on the camera's flash: a five-minute database
// ("VehiclesDistri5M.db", one row per rule and period) and a one-hour database
// ("VehiclesDistri1H.db", one row per rule name and hour), each with the table
// "VehiclesDistriInfo". The manager writes both; the statistics finder reads them.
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

// One row of "VehiclesDistriInfo", fields in column order.
struct VehiclesDistriInfo {
    int64_t Id;
    int64_t UTC;
    int32_t Channel;
    int32_t PresetId;
    char RuleName[136];
    int32_t VehiclesNum;
    int32_t RuleId;
    int32_t RuleType;  // 1 congestion detection, 2 vehicle limit detection, 0 other
    int32_t Save;
};

struct VehiclesDistriRequest {
    char tableName[128];
    char condition[1024];
};

class CVehiclesDistriDBOpt : public CStatStore {
public:
    // The process-wide object on "/mnt/appdata/Database/".
    static CVehiclesDistriDBOpt* instance();

    // Opens (creating when needed) both databases in a camera directory.
    explicit CVehiclesDistriDBOpt(const std::string& directory);
    ~CVehiclesDistriDBOpt();
    CVehiclesDistriDBOpt(const CVehiclesDistriDBOpt&) = delete;
    CVehiclesDistriDBOpt& operator=(const CVehiclesDistriDBOpt&) = delete;

    // False when the row was not stored (also when the database is not open).
    bool insert5M(const VehiclesDistriInfo& row, int64_t& rowId);
    bool insert1H(const VehiclesDistriInfo& row, int64_t& rowId);
    // Rows read (at most count), -1 on failure.
    int query5M(const VehiclesDistriRequest& request, VehiclesDistriInfo* rows, int count,
                Database::ITable* values = nullptr);
    int query1H(const VehiclesDistriRequest& request, VehiclesDistriInfo* rows, int count,
                Database::ITable* values = nullptr);
    // Deleted rows; -1 without database.
    int delete5MByRule(int channel, const char* ruleName);
    int delete1HByRule(int channel, const char* ruleName);
    int delete5MByChannel(int channel);
    int delete1HByChannel(int channel);

private:
    bool insert(CStatTables::Which which, const VehiclesDistriInfo& row, int64_t& rowId);
    int query(CStatTables::Which which, const VehiclesDistriRequest& request,
              VehiclesDistriInfo* rows, int count, Database::ITable* values);
};

}  // namespace Intelli
}  // namespace Zorvan
