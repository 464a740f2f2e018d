#include "app/business/crowddistrimap/CrowdDistriDBOpt.h"

#include "app/database/DBConfig.h"
#include "app/database/Table.h"
#include "app/framework/FrameworkLog.h"

namespace Zorvan {
namespace Intelli {

using namespace Database;

namespace {

CStatTables::Spec crowdSpec() {
    CStatTables::Spec spec;
    spec.tableName = "CrowdDistriMin";
    spec.columns = {columnCfg("Id", COL_TYPE_INTEGER, COL_ATTR_PRIMARY | COL_ATTR_AUTOINC),
                    columnCfg("UTC", COL_TYPE_BIGINT),
                    columnCfg("Channel", COL_TYPE_INTEGER),
                    columnCfg("PresetId", COL_TYPE_INTEGER),
                    columnCfg("RuleId", COL_TYPE_INTEGER),
                    columnCfg("PeopleNum", COL_TYPE_INTEGER),
                    columnCfg("RegionName", COL_TYPE_VARCHAR, 0, 64),
                    columnCfg("Save", COL_TYPE_TINYINT)};
    spec.fileNames[0] = "CrowdDistri5M.db";
    spec.fileNames[1] = "CrowdDistri1H.db";
    spec.rowLimits[0] = spec.rowLimits[1] = 1000000;
    spec.mainDbSizes[0] = spec.mainDbSizes[1] = 3407872;
    return spec;
}

}  // namespace

CCrowdDistriDBOpt* CCrowdDistriDBOpt::instance() {
    static std::mutex mutex;
    static CCrowdDistriDBOpt* object = nullptr;
    std::lock_guard<std::mutex> guard(mutex);
    if (object == nullptr)
        object = new CCrowdDistriDBOpt("/mnt/appdata/Database/");  // process lifetime
    return object;
}

CCrowdDistriDBOpt::CCrowdDistriDBOpt(const std::string& directory)
    : CStatStore(directory, crowdSpec()) {
    APP_INFO("CCrowdDistriDBOpt start\n");
}

CCrowdDistriDBOpt::~CCrowdDistriDBOpt() = default;

bool CCrowdDistriDBOpt::insert(CStatTables::Which which, const CrowdDistriRow& row,
                               int64_t& rowId) {
    char name[sizeof(row.RegionName)];
    copyText(name, row.RegionName, sizeof(name));
    return m_tables[which].insert(
        [&](ITable& t) {
            return t.appendData(0, static_cast<int64_t>(row.UTC)) &&
                   t.appendData(1, static_cast<int>(row.Channel)) &&
                   t.appendData(2, static_cast<int>(row.PresetId)) &&
                   t.appendData(3, static_cast<int>(row.RuleId)) &&
                   t.appendData(4, static_cast<int>(row.PeopleNum)) && t.appendData(5, name) &&
                   t.appendData(6, static_cast<int>(row.Save));
        },
        rowId);
}

bool CCrowdDistriDBOpt::insert5M(const CrowdDistriRow& row, int64_t& rowId) {
    return insert(CStatTables::fiveMinute, row, rowId);
}

bool CCrowdDistriDBOpt::insert1H(const CrowdDistriRow& row, int64_t& rowId) {
    return insert(CStatTables::oneHour, row, rowId);
}

int CCrowdDistriDBOpt::query(CStatTables::Which which, const char* condition, CrowdDistriRow* rows,
                             int n, ITable* values) {
    if (rows == nullptr) return -1;
    return m_tables[which].query(nullptr, condition, values, n,
                                 [rows](const ITable& t, uint32_t r) {
                                     CrowdDistriRow& out = rows[r];
                                     readRowHead(t, r, out);
                                     int v = 0;
                                     const char* name = nullptr;
                                     if (t.getData(4, r, v)) out.RuleId = v;
                                     if (t.getData(5, r, v)) out.PeopleNum = v;
                                     if (t.getData(6, r, name) && name != nullptr)
                                         copyText(out.RegionName, name, sizeof(out.RegionName));
                                     if (t.getData(7, r, v)) out.Save = static_cast<int8_t>(v);
                                 });
}

int CCrowdDistriDBOpt::query5M(const char* condition, CrowdDistriRow* rows, int n, ITable* values) {
    return query(CStatTables::fiveMinute, condition, rows, n, values);
}

int CCrowdDistriDBOpt::query1H(const char* condition, CrowdDistriRow* rows, int n, ITable* values) {
    return query(CStatTables::oneHour, condition, rows, n, values);
}

int CCrowdDistriDBOpt::delete5M(int channel, const char* regionName) {
    return m_tables[CStatTables::fiveMinute].removeByName(channel, "RegionName", regionName);
}

int CCrowdDistriDBOpt::delete1H(int channel, const char* regionName) {
    return m_tables[CStatTables::oneHour].removeByName(channel, "RegionName", regionName);
}

int CCrowdDistriDBOpt::delete5M(int channel) {
    return m_tables[CStatTables::fiveMinute].removeChannel(channel);
}

int CCrowdDistriDBOpt::delete1H(int channel) {
    return m_tables[CStatTables::oneHour].removeChannel(channel);
}

}  // namespace Intelli
}  // namespace Zorvan
