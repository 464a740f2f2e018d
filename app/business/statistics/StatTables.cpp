/*
 * Builds a statistic's five-minute and hour tables from one Spec and opens both on construction.
 * They share the table name, columns and most settings; file name, row limit, database size and
 * label are picked by the Which index. The store's count and delete calls go straight to one of
 * the two tables, which does the locking.
 */
#include "app/business/statistics/StatTables.h"

#include "app/analyser/FrameworkLog.h"

namespace Zorvan {
namespace Intelli {

using namespace Database;

namespace {

// A distribution table: its five-minute or hour database, in the lines of both stores.
CStatTable::Spec tableSpec(const std::string& directory, const CStatTables::Spec& spec,
                           CStatTables::Which which) {
    // Points to a literal, so the Spec and the lambda below can keep the bare pointer.
    const char* label = which == CStatTables::fiveMinute ? "5M" : "1H";
    CStatTable::Spec t;
    t.label = label;
    t.rowLabel = label;
    t.directory = directory;
    t.fileName = spec.fileNames[which];
    // Only the pointer is kept, so the text has to outlive the table.
    t.tableName = spec.tableName;
    t.columns = spec.columns;
    t.settings = DBCfg{};
    t.settings.rowLimit = spec.rowLimits[which];
    t.settings.pageSize = 1024;
    t.settings.CacheNum = 1024;
    t.settings.mainDbSize = spec.mainDbSizes[which];
    t.settings.overWrite = 65535;
    t.settings.syncMode = 1;
    t.settings.jourMode = 2;
    t.settings.checkMode = 1;
    t.settings.limitTime = 60;
    const std::string fullPath = directory + "/" + t.fileName;
    t.folder.opening = [label] { APP_DEBUG("create%sDataBase begin \n", label); };
    t.folder.madeFolder = [](const std::string&) {
        APP_INFO("%s [%d] [%s] makeDirectory on Flash.\n", __FILE__, __LINE__, "createDataBase");
    };
    t.folder.noAccess = [](const std::string&) {
        APP_ERROR("createDataBase Not to save data on Flash or SDCard.\n");
    };
    // Captures a copy of the path, because it runs at a later open(), when this local is gone.
    t.folder.usable = [fullPath](const std::string&) {
        APP_INFO("%s [%d] [%s] Use Flash.\n", __FILE__, __LINE__, "createDataBase");
        APP_DEBUG("fullPath=%s\n", fullPath.c_str());
    };
    t.noHelper = "ptr is NULL! \n";
    // This text and the next two are used as formats with the int result code, so each needs its
    // one %d; noHelper is printed as plain text.
    t.setDBCfgFailed = "setDBCfg failed %d\n";
    t.setTableCfgFailed = "setTableCfg failed : [%d] \n";
    t.startFailed = "start failed : [%d] \n";
    t.readTableMade = "dataTable 11!\n";
    t.readWithoutDatabase = "dataTable 33!\n";
    return t;
}

}  // namespace

CStatTables::CStatTables(const std::string& directory, const Spec& spec)
    : m_tables{CStatTable(tableSpec(directory, spec, fiveMinute)),
               CStatTable(tableSpec(directory, spec, oneHour))} {
    // The results are not looked at: a table that fails to open stays closed and its inserts and
    // counts return false, while the other one works on.
    m_tables[fiveMinute].open();
    m_tables[oneHour].open();
}

bool CStatStore::queryCount5M(const char* expression, const char* condition, int64_t& value,
                              ITable* values) {
    return m_tables[CStatTables::fiveMinute].queryCount(expression, condition, value, values);
}

bool CStatStore::queryCount1H(const char* expression, const char* condition, int64_t& value,
                              ITable* values) {
    return m_tables[CStatTables::oneHour].queryCount(expression, condition, value, values);
}

int CStatStore::delete5MAll() {
    return m_tables[CStatTables::fiveMinute].removeAll();
}

int CStatStore::delete1HAll() {
    return m_tables[CStatTables::oneHour].removeAll();
}

}  // namespace Intelli
}  // namespace Zorvan
