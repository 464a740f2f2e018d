// Turns the table configurations of one database file into its schema and brings an existing
// file in line with them: tables, added columns, indexes, virtual foreign keys and triggers.
#pragma once

#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/database/DBConfig.h"

struct sqlite3;

namespace Zorvan::Database {

class CRelationHelper;

class CTableManager {
public:
    CTableManager(sqlite3* db, const char* path);
    ~CTableManager();
    CTableManager(const CTableManager&) = delete;
    CTableManager& operator=(const CTableManager&) = delete;

    int setTableCfg(const TableCfg* cfgs, int count);
    int checkTableCfg();
    int delNoUseTable();
    int createTable(const TableCfg& cfg);
    int createIndex(const TableCfg& cfg, const IndexCfg& index);
    int createCol(const char* table, const ColCfg& col);
    int addNewCols(const TableCfg& cfg);
    int delNoUseCols(const TableCfg& cfg);
    int addNewIndexs(const TableCfg& cfg);
    int delNoUseIndex(const TableCfg& cfg);
    bool getColByTableName(const char* table, std::list<std::string>& cols);
    int getIndexByTableName(const char* table, std::map<std::string, std::string>& indexes);
    int addTrigger(const TrigCfg& trig);
    int deleteTrigger(const char* name);
    int getTrigger(std::set<std::string>& names);
    int adjustTrigger(const TrigCfg* trigs, int count);
    int createVirtualForeignKey(const TableCfg& cfg, const ForeignKeyCfg& key);

private:
    int colClause(const TableCfg* table, const ColCfg& col, int primaryCount, std::string& sql,
                  std::vector<std::string>& primaryNames);
    int exec(const std::string& sql);

    std::string m_path;
    sqlite3* m_sqlite;
    CRelationHelper* m_relation;
    int m_tableNum = 0;
    const TableCfg* m_tableCfg = nullptr;
    std::map<std::string, std::list<std::string>> m_cfgCols;
    std::map<std::string, std::list<std::string>> m_cfgIndexes;
    std::map<std::string, std::list<std::string>> m_fileTables;
    std::map<std::string, std::map<std::string, std::string>> m_fileIndexes;
};

}  // namespace Zorvan::Database
