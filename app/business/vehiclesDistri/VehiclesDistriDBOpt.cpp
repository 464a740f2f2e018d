/*
 * Keeps vehicle counts in two databases of the same layout, one for five-minute rows and one for
 * hourly rows. The table description built here goes to the CStatStore base, and the public
 * methods differ only in which entry of m_tables they pick before handing on to the shared insert
 * and query or to a delete call. Writing and reading depend on the column order of that
 * description, so a change to the columns has to be carried into both row callbacks.
 */
#include "app/business/vehiclesDistri/VehiclesDistriDBOpt.h"

#include "app/database/DBConfig.h"
#include "app/database/Table.h"
#include "app/framework/FrameworkLog.h"

namespace Zorvan {
namespace Intelli {

using namespace Database;

namespace {

// Index 0 of each array describes the five-minute database and index 1 the one-hour database; both
// share the one column list.
CStatTables::Spec vehiclesSpec() {
    CStatTables::Spec spec;
    spec.tableName = "VehiclesDistriInfo";
    // The position in this list is the column number used when reading: Id is 0, UTC 1, RuleName
    // 4, Save 8.
    spec.columns = {columnCfg("Id", COL_TYPE_INTEGER, COL_ATTR_PRIMARY | COL_ATTR_AUTOINC),
                    columnCfg("UTC", COL_TYPE_BIGINT),
                    columnCfg("Channel", COL_TYPE_INTEGER),
                    columnCfg("PresetId", COL_TYPE_INTEGER),
                    columnCfg("RuleName", COL_TYPE_VARCHAR),
                    columnCfg("VehiclesNum", COL_TYPE_INTEGER),
                    columnCfg("RuleId", COL_TYPE_INTEGER),
                    columnCfg("RuleType", COL_TYPE_INTEGER),
                    columnCfg("Save", COL_TYPE_TINYINT)};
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
    // The lock covers both the test and the creation, so two threads asking first at the same
    // moment still get one object. The object is not deleted anywhere here.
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
    // The callback holds name and row by reference, so it may only run while this call is still
    // active.
    return m_tables[which].insert(
        [&](ITable& t) {
            // Id is filled by the database and has no append index, so each index is one below the
            // column's position: RuleName is column 4 but is appended as 3.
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
    // No buffer or no room counts as nothing read, not as a failure, and the database is not
    // touched.
    if (rows == nullptr || count <= 0) return 0;
    char table[sizeof(request.tableName)];
    char condition[sizeof(request.condition)];
    copyText(table, request.tableName, sizeof(table));
    copyText(condition, request.condition, sizeof(condition));
    // Row r of the result lands in rows[r], so the caller's array needs at least count elements.
    return m_tables[which].query(table, condition, values, count,
                                 [rows](const ITable& t, uint32_t r) {
                                     VehiclesDistriInfo& out = rows[r];
                                     readRowHead(t, r, out);
                                     int v = 0;
                                     const char* name = nullptr;
                                     // These reads use the full column numbers, Id included, one
                                     // higher than in insert. A field that can't be read keeps
                                     // what the caller's buffer held, so callers should pass
                                     // zeroed rows.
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

// Rows are matched by channel and rule name, not by RuleId, so the name given must equal the one
// stored with the rows.
int CVehiclesDistriDBOpt::delete5MByRule(int channel, const char* ruleName) {
    return m_tables[CStatTables::fiveMinute].removeByName(channel, "RuleName", ruleName);
}

int CVehiclesDistriDBOpt::delete1HByRule(int channel, const char* ruleName) {
    return m_tables[CStatTables::oneHour].removeByName(channel, "RuleName", ruleName);
}

int CVehiclesDistriDBOpt::delete5MByChannel(int channel) {
    return m_tables[CStatTables::fiveMinute].removeChannel(channel);
}

int CVehiclesDistriDBOpt::delete1HByChannel(int channel) {
    return m_tables[CStatTables::oneHour].removeChannel(channel);
}

}  // namespace Intelli
}  // namespace Zorvan
