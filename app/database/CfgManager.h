// Keeps, for one database path, the checked and normalised DBCfg and a deep copy of the table
// configurations; repeated configuration is accepted only when it describes the same thing.
#pragma once

#include <string>

#include "app/database/DBConfig.h"

namespace Zorvan::Database {

class CRelationHelper;

class CfgManager {
public:
    explicit CfgManager(const std::string& path);
    ~CfgManager();
    CfgManager(const CfgManager&) = delete;
    CfgManager& operator=(const CfgManager&) = delete;

    int setDBCfg(DBCfg* cfg);
    int setTableCfg(const TableCfg* cfgs, int count);
    int dbCfgCheck(const DBCfg* cfg) const;
    int dbCfgProcess(DBCfg* cfg) const;
    const DBCfg* getDBCfg() const { return m_dbCfg; }
    int getTableCfgNum() const { return m_tableCount; }
    const TableCfg* getTableCfg() const { return m_tableCfg; }
    void clearDBCfg();
    void release();  // leaves the registry and destroys the manager

private:
    bool sameTables(const TableCfg* cfgs, int count) const;

    std::string m_path;
    const char* m_fileName;
    DBCfg* m_dbCfg = nullptr;
    TableCfg* m_tableCfg = nullptr;
    int m_tableCount = 0;
    CRelationHelper* m_relation = nullptr;
};

CfgManager* getCfgManager(const char* path);
CfgManager* findCfgManager(const char* path);  // no creation

TableCfg* copyTableCfg(const TableCfg* cfgs, int count);
void freeTableCfg(TableCfg* cfgs, int count);  // frees what copyTableCfg made

}  // namespace Zorvan::Database
