// The base of the application's own databases (traffic events, SD storage, flow statistics, car
// index and the like): the database library's helper components behind JSON operations. Nothing
// is written while the flash is worn out, and the database service is stopped when the object
// goes away.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

#include "shared/base/ComPtr.h"
#include "shared/base/Mutex.h"

namespace Zorvan {
namespace Database {
class IDatabaseHelper;
class IQueryHelper;
class IDBHelper;
class ITable;
}  // namespace Database

namespace Intelli {

class IDataBase {
public:
    IDataBase();
    virtual ~IDataBase();
    IDataBase(const IDataBase&) = delete;
    IDataBase& operator=(const IDataBase&) = delete;

    // A "Custom" database at path with the table configuration.
    virtual bool createDataBase(const std::string& path, const Json::Value& config);
    virtual bool insert(const Json::Value& row);
    virtual bool update(const Json::Value& primaryValue, const Json::Value& items);
    virtual bool remove(const Json::Value& condition);
    // The rows whose "EventDate" lies between begin and end.
    virtual bool remove(int32_t begin, int32_t end);
    virtual bool removeByDirectory(const std::string& directory);
    virtual bool findFile(const Json::Value& query);
    virtual bool findNextFile(Json::Value& rows, uint32_t count);
    virtual bool setQueryResultOptions(const Json::Value& options);
    virtual bool getCount(uint64_t& count);
    virtual bool queryBySql(Database::ITable* table, const char* tableName, const char* condition,
                            uint64_t& sessionId);
    virtual bool createTables();
    virtual bool resetSession(uint64_t sessionId);

    const std::string& getPath() const { return m_path; }

protected:
    // Stops the database service of the path (the destructor runs it).
    void closeDatabase();

    Component::TComPtr<Database::IDatabaseHelper> m_pDatabaseHelper;
    Component::TComPtr<Database::IQueryHelper> m_pQueryHelper;
    Component::TComPtr<Database::IDBHelper> m_pDBHelper;
    std::string m_path;
    Infra::CMutex m_mutex;

private:
    bool writeRefused(const char* operation);
    bool makeDBHelper();
};

}  // namespace Intelli
}  // namespace Zorvan
