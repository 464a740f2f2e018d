// The typed databases of the older component interfaces: one object per database path, driven
// with JSON documents, working through its own DB helper and read page-wise by a query helper.
#pragma once

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>

#include "app/database/IDBHelper.h"
#include "shared/base/ComPtr.h"
#include "shared/base/Component.h"
#include "shared/base/LastError.h"

namespace Zorvan::Database {

class ITable;

// The state of one query: what it reads and how far it has come.
struct CompatQueryInfo {
    std::string table;
    std::string cond;
    ITable* result = nullptr;      // owned: the page buffer
    ITable* condValues = nullptr;  // owned: the values bound to the "?" places of cond (or null)
    uint64_t session = 0;
    uint8_t distinct = 0;
    uint8_t restart = 0;
    int rowIndex = 0;
    int limit = 0;
    uint32_t offset = 0;  // LIMIT offset: any row count a caller may page to
    ~CompatQueryInfo();
};

class ICompatDataBase {
public:
    explicit ICompatDataBase(const char* path);
    virtual ~ICompatDataBase();
    ICompatDataBase(const ICompatDataBase&) = delete;
    ICompatDataBase& operator=(const ICompatDataBase&) = delete;

    virtual bool start(const Json::Value& cfg) = 0;
    virtual bool insert(const Json::Value& record) = 0;
    virtual bool update(const Json::Value& cond, const Json::Value& values);
    virtual bool remove(const Json::Value& cond);
    virtual bool removeAll();
    // Every row replaced by records in one transaction (see IDatabaseHelper::replaceAll).
    virtual bool replaceAll(const Json::Value& records, Json::Value& keys);
    virtual bool SetQueryInfo(const Json::Value& cond, CompatQueryInfo& info) = 0;
    virtual bool insert(const Json::Value& record, Json::Value& out);
    virtual bool syncUpdate(const Json::Value& cond, const Json::Value& values);
    virtual bool syncRemove(const Json::Value& cond);
    virtual bool flush() = 0;
    virtual const char* getDbType() = 0;
    virtual bool getDataOneRow(Json::Value& out, ITable* result, int row) = 0;
    virtual int collect(const char* column, Json::Value& out, CompatQueryInfo& info);

    bool stop_i();
    bool doQuery(CompatQueryInfo& info);
    int fetchRows(Json::Value& out, int wanted, CompatQueryInfo& info);
    int querySize(CompatQueryInfo& info);
    IDBHelper* dbHelper() const { return m_helper.get(); }
    // Serving: its last start went and no stop came after it.
    bool started() {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return m_helper && m_serving;
    }

protected:
    bool unsupported(const char* operation);

    std::string m_path;
    Component::TComPtr<IDBHelper> m_helper;
    // The helper was started and has not been stopped since. Every "DatabaseHelper" made for the
    // path starts its database: once serving, that start has nothing to do (the helper's own
    // start would only say, at error level, that it runs already).
    std::atomic<bool> m_serving{false};
    ITable* m_cache = nullptr;
    bool m_timerAttached = false;
    std::recursive_mutex m_mutex;
};

// The DB helper of a path through the component registry ("Database::DBHelper"), or directly
// when the factory is not registered.
Component::TComPtr<IDBHelper> makeDBHelper(const char* path);

ICompatDataBase* createDbByType(const char* type, const char* path);
ICompatDataBase* getCompatDataBase(const char* path, const char* type);
// Writes the rows that every database still caches (they wait for the library's 5-second tick);
// the program's stop runs it before the platform ends the process. True when every write went.
bool flushAllCompatDatabases();
// Whether the typed database of a path serves: its last start went (a "DatabaseHelper" is handed
// out also when it could not) and the manager has not stopped it since. False when the path has
// none.
bool compatDatabaseStarted(const char* path);

// Members of documents from outside are looked up only on objects.
const Json::Value& jsonMember(const Json::Value& v, const char* key);

// ---- the components --------------------------------------------------------------------------

class IQueryHelper : public Component::IUnknown {
public:
    virtual bool isEmpty() = 0;
    virtual bool getCount(uint64_t& count) = 0;
    virtual bool collect(const char* column, Json::Value& out) = 0;
    virtual bool getNext(Json::Value& out, int count) = 0;
    virtual bool setQueryResultOptions(const Json::Value& options) = 0;
};

class IDatabaseHelper : public Component::IUnknown {
public:
    virtual bool insert(const Json::Value& record) = 0;
    virtual bool update(const Json::Value& cond, const Json::Value& values) = 0;
    virtual bool remove(const Json::Value& cond) = 0;
    virtual bool removeAll() = 0;
    virtual bool query(const Json::Value& cond, Component::TComPtr<IQueryHelper>& out) = 0;
    virtual bool insert(const Json::Value& record, Json::Value& out) = 0;
    virtual bool syncUpdate(const Json::Value& cond, const Json::Value& values) = 0;
    virtual bool syncRemove(const Json::Value& cond) = 0;
    virtual bool flush() = 0;
    // Replaces every row by the records in one transaction; true once it committed, and then
    // keys[i] is the new key of records[i], or null for a record the table refused (a unique
    // column, the row limit). False leaves the table as it was.
    virtual bool replaceAll(const Json::Value& records, Json::Value& keys) = 0;
    // Compaction of the file: the helper has none; it sets the last error and answers false.
    virtual bool sqlVacuum() {
        Infra::setLastError(Component::errorReservedOperation);
        return false;
    }

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IDatabaseHelper* create(const char* path, const char* type,
                                        const Json::Value& cfg) = 0;
        static const char* iid() { return "DatabaseHelper"; }
    };
};

class IDatabaseHelperManager : public Component::IUnknown {
public:
    virtual bool stopByType(const char* type) = 0;
    virtual bool flushByType(const char* type) = 0;
    virtual bool stop(const Json::Value& which) = 0;
    virtual bool resume(const Json::Value& which) = 0;
    virtual bool getTableNames(const char* path, const char* unused,
                               std::list<std::string>& names) = 0;
    virtual bool flush(const char* path) = 0;

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IDatabaseHelperManager* create() = 0;
        static const char* iid() { return "DatabaseHelperManager"; }
    };
};

class IDatabaseManager : public Component::IUnknown {
public:
    virtual bool config(const Json::Value& cfg) = 0;

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IDatabaseManager* create() = 0;
        static const char* iid() { return "DatabaseManager"; }
    };
};

// A "DatabaseHelper" component for the database file at path of the type ("Custom", "Log"),
// started with cfg (a failed start is only logged); empty when no factory is registered.
Component::TComPtr<IDatabaseHelper> createDatabaseHelper(const char* path, const char* type,
                                                         const Json::Value& cfg);

// Registers "Database::DBHelper", then "DatabaseManager", "DatabaseHelper" and
// "DatabaseHelperManager".
void registerCompatDatabaseComponents();

}  // namespace Zorvan::Database
