// The component through which business code uses one database, named by the path of its main
// file. Reserved operations set the last error 0x10030010.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "app/database/DBConfig.h"
#include "shared/base/Component.h"

namespace Zorvan::Database {

class ITable;

// Made by the factory "Database::DBHelper" (class id "Local") with the database path; every
// helper of one path is the same object, and each creation hands out one reference.
class IDBHelper : public Component::IUnknown {
public:
    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IDBHelper* create(const char* path) = 0;
        static const char* iid() { return "Database::DBHelper"; }
    };

    virtual int setDBCfg(DBCfg* cfg);
    virtual int getDBVersion();
    virtual int setTableCfg(const TableCfg* tables, int count);
    virtual int arrayConvert(int versionBegin, int versionEnd, const ArrayConvertCfg* cfgs,
                             int count);
    virtual int setTrigCfg(const TrigCfg* triggers, int count);
    virtual int start();
    virtual int stop();
    virtual int transBegin(uint32_t flags);
    virtual int transCommit(uint32_t flags);
    virtual int transRollBack(uint32_t flags);
    virtual int insert(const char* table, ITable* rows, std::list<int>& failedRows,
                       int64_t* rowIds);
    virtual int remove(const char* table, const char* cond, ITable* condValue);
    virtual int update(const char* table, ITable* rows, const char* cond, ITable* condValue);
    virtual int query(ITable* result, const char* tables, const char* cond, uint64_t& sessionId,
                      ITable* condValue, const char* options);
    virtual int resetSession(uint64_t sessionId);
    virtual int64_t getTableRowNum(const char* table);
    virtual int removeAll(const std::list<std::string>& tables);
    virtual int removeIndex(const std::list<std::string>& indexes);
    virtual int replace(const char* table, ITable* rows, const std::list<int>& list,
                        const char* text);
    virtual int customUpdate(const char* table, const char* cols, const char* expr,
                             const char* cond);

protected:
    ~IDBHelper() override = default;
};

// Registers the factory "Database::DBHelper" (once per process) and, at every call, the console
// command "databaseRecs".
void registerDBHelper();

}  // namespace Zorvan::Database
