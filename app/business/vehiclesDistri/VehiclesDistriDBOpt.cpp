#include "app/business/vehiclesDistri/VehiclesDistriDBOpt.h"

#include "app/analyser/FrameworkLog.h"
#include "app/database/DBConfig.h"
#include "app/database/Table.h"

namespace Zorvan {
namespace Intelli {

using namespace Database;

namespace {

CStatTables::Spec vehiclesSpec() {
    CStatTables::Spec spec;
    spec.tableName = "VehiclesDistriInfo";
    spec.columns = {statColumn("Id", COL_TYPE_INTEGER, COL_ATTR_PRIMARY | COL_ATTR_AUTOINC),
                    statColumn("UTC", COL_TYPE_BIGINT),
                    statColumn("Channel", COL_TYPE_INTEGER),
                    statColumn("PresetId", COL_TYPE_INTEGER),
                    statColumn("RuleName", COL_TYPE_VARCHAR),
                    statColumn("VehiclesNum", COL_TYPE_INTEGER),
                    statColumn("RuleId", COL_TYPE_INTEGER),
                    statColumn("RuleType", COL_TYPE_INTEGER),
                    statColumn("Save", COL_TYPE_TINYINT)};
    spec.fileNames[0] = "VehiclesDistri5M.db";
    spec.fileNames[1] = "VehiclesDistri1H.db";
    spec.rowLimits[0] = 1000000;
    spec.rowLimits[1] = 80000;
    spec.mainDbSizes[0] = 3407872;
    spec.mainDbSizes[1] = 2097152;
    return spec;
}

}  // namespace

CVehiclesDistriDBOpt* CVehiclesDistriDBOpt::instance() {
    static std::mutex mutex;
    static CVehiclesDistriDBOpt* object = nullptr;
    std::lock_guard<std::mutex> guard(mutex);
    if (object == nullptr) object = new CVehiclesDistriDBOpt("/mnt/appdata/Database/");
    return object;
}

CVehiclesDistriDBOpt::CVehiclesDistriDBOpt(const std::string& directory)
    : CStatStore(directory, vehiclesSpec()) {
    APP_INFO("CVehiclesDistriDBOpt start\n");
}

CVehiclesDistriDBOpt::~CVehiclesDistriDBOpt() = default;

bool CVehiclesDistriDBOpt::insert(CStatTables::Which which, const VehiclesDistriInfo& row,
                                  int64_t& rowId) {
    char name[sizeof(row.RuleName)];
    copyText(name, row.RuleName, sizeof(name));
    return m_tables.insert(
        which,
        [&](ITable& t) {
            return t.appendData(0, static_cast<int64_t>(row.UTC)) &&
                   t.appendData(1, static_cast<int>(row.Channel)) &&
                   t.appendData(2, static_cast<int>(row.PresetId)) && t.appendData(3, name) &&
                   t.appendData(4, static_cast<int>(row.VehiclesNum)) &&
                   t.appendData(5, static_cast<int>(row.RuleId)) &&
                   t.appendData(6, static_cast<int>(row.RuleType)) &&
                   t.appendData(7, static_cast<int>(row.Save));
        },
        rowId);
}

bool CVehiclesDistriDBOpt::insert5M(const VehiclesDistriInfo& row, int64_t& rowId) {
    return insert(CStatTables::fiveMinute, row, rowId);
}

bool CVehiclesDistriDBOpt::insert1H(const VehiclesDistriInfo& row, int64_t& rowId) {
    if (insert(CStatTables::oneHour, row, rowId)) return true;
    APP_ERROR("insertTableData is failed!\n");
    return false;
}

int CVehiclesDistriDBOpt::query(CStatTables::Which which, const VehiclesDistriRequest& request,
                                VehiclesDistriInfo* rows, int count, ITable* values) {
    if (rows == nullptr || count <= 0) return 0;
    char table[sizeof(request.tableName)];
    char condition[sizeof(request.condition)];
    copyText(table, request.tableName, sizeof(table));
    copyText(condition, request.condition, sizeof(condition));
    return m_tables.query(which, table, condition, values, count,
                          [rows](const ITable& t, uint32_t r) {
                              VehiclesDistriInfo& out = rows[r];
                              out = VehiclesDistriInfo{};
                              int64_t id = 0, utc = 0;
                              int v = 0;
                              const char* name = nullptr;
                              t.getData(0, r, id);
                              t.getData(1, r, utc);
                              out.Id = id;
                              out.UTC = utc;
                              if (t.getData(2, r, v)) out.Channel = v;
                              if (t.getData(3, r, v)) out.PresetId = v;
                              if (t.getData(4, r, name) && name != nullptr)
                                  copyText(out.RuleName, name, sizeof(out.RuleName));
                              if (t.getData(5, r, v)) out.VehiclesNum = v;
                              if (t.getData(6, r, v)) out.RuleId = v;
                              if (t.getData(7, r, v)) out.RuleType = v;
                              if (t.getData(8, r, v)) out.Save = v;
                          });
}

int CVehiclesDistriDBOpt::query5M(const VehiclesDistriRequest& request, VehiclesDistriInfo* rows,
                                  int count, ITable* values) {
    return query(CStatTables::fiveMinute, request, rows, count, values);
}

int CVehiclesDistriDBOpt::query1H(const VehiclesDistriRequest& request, VehiclesDistriInfo* rows,
                                  int count, ITable* values) {
    return query(CStatTables::oneHour, request, rows, count, values);
}

int CVehiclesDistriDBOpt::delete5MByRule(int channel, const char* ruleName) {
    return m_tables.removeByName(CStatTables::fiveMinute, channel, "RuleName", ruleName);
}

int CVehiclesDistriDBOpt::delete1HByRule(int channel, const char* ruleName) {
    return m_tables.removeByName(CStatTables::oneHour, channel, "RuleName", ruleName);
}

int CVehiclesDistriDBOpt::delete5MByChannel(int channel) {
    return m_tables.removeChannel(CStatTables::fiveMinute, channel);
}

int CVehiclesDistriDBOpt::delete1HByChannel(int channel) {
    return m_tables.removeChannel(CStatTables::oneHour, channel);
}

}  // namespace Intelli
}  // namespace Zorvan
