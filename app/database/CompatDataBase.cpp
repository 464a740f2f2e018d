#define KV_SOURCE_NAME "Src/VerCtrl/CompatDataBase"

#include "app/database/CompatDataBase.h"

#include <atomic>
#include <limits>
#include <map>

#include "app/database/CustomDataBase.h"
#include "app/database/DBHelper.h"
#include "app/database/DbLog.h"
#include "app/database/LogDataBase.h"
#include "app/database/Sqlite.h"
#include "app/database/Table.h"

namespace Zorvan::Database {

namespace {
constexpr uint32_t kBit = DB_LOG_COMPAT;
std::mutex g_registryMutex;
// The databases live as long as the process: the registry is never destroyed, so one that failed to
// start stays reachable (and reusable by path) until the very end, like every other singleton here.
std::map<std::string, ICompatDataBase*>& databases() {
    static auto* m = new std::map<std::string, ICompatDataBase*>;
    return *m;
}
}  // namespace

const Json::Value& jsonMember(const Json::Value& v, const char* key) {
    static const Json::Value null;
    return v.isObject() && v.isMember(key) ? v[key] : null;
}

CompatQueryInfo::~CompatQueryInfo() {
    destroyTable(result);
    destroyTable(condValues);
}

Component::TComPtr<IDBHelper> makeDBHelper(const char* path) {
    Component::IClient* client = nullptr;
    auto* factory = Component::Detail::getComponentFactory<IDBHelper>(
        Component::ClassID::local, Component::ServerInfo::none, client);
    IDBHelper* helper = factory != nullptr ? factory->create(path) : getDBHelper(path);
    return Component::TComPtr<IDBHelper>(helper, client);
}

ICompatDataBase::ICompatDataBase(const char* path) : m_path(path != nullptr ? path : "") {}

ICompatDataBase::~ICompatDataBase() {
    destroyTable(m_cache);
}

bool ICompatDataBase::unsupported(const char* operation) {
    DB_ERR(kBit, "UNSUPPORT\n");
    DB_DEBUG(kBit, "%s\n", operation);
    return false;
}
bool ICompatDataBase::update(const Json::Value&, const Json::Value&) {
    return unsupported("update");
}
bool ICompatDataBase::remove(const Json::Value&) {
    return unsupported("remove");
}
bool ICompatDataBase::removeAll() {
    return unsupported("removeAll");
}
bool ICompatDataBase::replaceAll(const Json::Value&, Json::Value&) {
    return unsupported("replaceAll");
}
bool ICompatDataBase::insert(const Json::Value&, Json::Value&) {
    return unsupported("insert");
}
bool ICompatDataBase::syncUpdate(const Json::Value&, const Json::Value&) {
    return unsupported("syncUpdate");
}
bool ICompatDataBase::syncRemove(const Json::Value&) {
    return unsupported("syncRemove");
}
int ICompatDataBase::collect(const char*, Json::Value&, CompatQueryInfo&) {
    return -1;
}

bool ICompatDataBase::stop_i() {
    // A start on another thread (a new "DatabaseHelper" of the path) waits for the stop to end,
    // and the stop for it: the serving flag then always tells what the DB helper does.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_helper) {
        DB_ERR(kBit, "db is null\n");
        return false;
    }
    flush();
    m_serving = false;
    return m_helper->stop() >= 0;
}

bool ICompatDataBase::doQuery(CompatQueryInfo& info) {
    if (!m_helper || info.result == nullptr) return false;
    flush();
    info.result->reset();
    info.rowIndex = 0;
    std::string cond;
    if (info.session == 0)
        cond =
            info.cond + " limit " + std::to_string(info.offset) + "," + std::to_string(info.limit);
    int r = m_helper->query(info.result, info.table.c_str(), cond.c_str(), info.session,
                            info.session == 0 ? info.condValues : nullptr,
                            info.distinct != 0 ? "distinct" : nullptr);
    if (r < 0) {
        DB_ERR(kBit, "query failed\n");
        return false;
    }
    return true;
}

int ICompatDataBase::fetchRows(Json::Value& out, int wanted, CompatQueryInfo& info) {
    if (info.restart != 0) {
        info.restart = 0;
        if (info.session != 0 && m_helper) m_helper->resetSession(info.session);
        info.session = 0;
        if (!doQuery(info)) return 0;
    }
    if (info.result == nullptr) return 0;
    int n = 0;
    for (int round = 0; round < 9999999; ++round) {
        while (n < wanted && info.rowIndex < info.result->getDataRowNum()) {
            getDataOneRow(out[n], info.result, info.rowIndex);
            ++n;
            ++info.rowIndex;
        }
        if (n >= wanted || info.session == 0 || !doQuery(info)) break;
    }
    return n;
}

int ICompatDataBase::querySize(CompatQueryInfo& info) {
    if (!m_helper) return -1;
    ColCfg col{};
    copyText(col.name, "count(*)", sizeof(col.name));
    col.type = 18;
    ITable* table = createTable();
    if (table == nullptr) return -1;
    if (!table->setTableAttr(TableAttr{1, 1, &col})) DB_ERR(kBit, "setTableAttr failed\n");
    uint64_t session = 0;
    std::string cond = info.cond + " limit 0," + std::to_string(info.limit);
    int r = m_helper->query(table, info.table.c_str(), cond.c_str(), session, info.condValues,
                            info.distinct != 0 ? "distinct" : nullptr);
    if (r < 0) {
        destroyTable(table);
        DB_WARN(kBit, "query size failed %s\n", info.cond.c_str());
        return -1;
    }
    if (session != 0) m_helper->resetSession(session);
    int value = -1;
    if (!table->getData(0, 0, value)) value = -1;
    destroyTable(table);
    return value < 0 ? 0 : value;
}

ICompatDataBase* createDbByType(const char* type, const char* path) {
    if (type != nullptr && std::strcmp(type, "Log") == 0) return new CLogDataBase(path);
    if (type != nullptr && std::strcmp(type, "Custom") == 0) return new CCustomDataBase(path);
    DB_WARN(kBit, "%s database is not support\n", type != nullptr ? type : "");
    return nullptr;
}

ICompatDataBase* getCompatDataBase(const char* path, const char* type) {
    if (path == nullptr || type == nullptr) return nullptr;
    // Keyed by the file the path names now, so a change of camera root gets a database of its own.
    const std::string key = fsPath(path);
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto& m = databases();
    auto it = m.find(key);
    if (it != m.end()) return it->second;
    ICompatDataBase* db = createDbByType(type, path);
    if (db != nullptr) m[key] = db;
    return db;
}

bool compatDatabaseStarted(const char* path) {
    if (path == nullptr) return false;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = databases().find(fsPath(path));
    return it != databases().end() && it->second->started();
}

bool flushAllCompatDatabases() {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    bool ok = true;
    for (auto& [path, db] : databases()) ok = db->flush() && ok;
    return ok;
}

// ---- the query helper ------------------------------------------------------------------------

class CCompatQueryHelper final : public IQueryHelper {
public:
    void destroy() override { delete this; }
    Infra::CVersion getVersion() override { return Infra::CVersion("", 1, 0, 0, "", ""); }
    ~CCompatQueryHelper() override {
        if (m_info.session != 0 && m_db != nullptr && m_db->dbHelper() != nullptr) {
            m_db->dbHelper()->resetSession(m_info.session);
        }
    }
    bool isEmpty() override { return m_empty != 0; }
    bool getCount(uint64_t& count) override {
        if (m_db == nullptr) return false;
        int n = m_db->querySize(m_info);
        if (n < 0) return false;
        count = static_cast<uint64_t>(n);
        return true;
    }
    bool collect(const char* column, Json::Value& out) override {
        return m_db != nullptr && m_db->collect(column, out, m_info) >= 0;
    }
    bool getNext(Json::Value& out, int count) override {
        return m_db != nullptr && m_db->fetchRows(out, count, m_info) > 0;
    }
    bool setQueryResultOptions(const Json::Value& options) override {
        const Json::Value& offset = jsonMember(options, "offset");
        // Any whole number that an unsigned 32-bit offset holds; a fraction, a text or a
        // negative one is refused.
        if (!offset.isUInt()) return false;
        m_info.offset = offset.asUInt();
        m_info.restart = 1;
        return true;
    }
    void bind(ICompatDataBase* db) {
        m_db = db;
        if (m_info.result != nullptr && m_info.result->getDataRowNum() > 0) m_empty = 0;
    }
    CompatQueryInfo& info() { return m_info; }

private:
    CompatQueryInfo m_info;
    ICompatDataBase* m_db = nullptr;
    int m_empty = 1;
};

#undef KV_SOURCE_NAME
#define KV_SOURCE_NAME "Src/VerCtrl/CompatDataBaseHelper"

// ---- "DatabaseHelper" --------------------------------------------------------------------------

namespace {

class CompatDataBaseHelper final : public IDatabaseHelper {
public:
    CompatDataBaseHelper(const char* path, const char* type, const Json::Value& cfg)
        : m_db(getCompatDataBase(path, type)) {
        if (m_db == nullptr) {
            DB_ERR(kBit, "can not get db for %s type\n", type != nullptr ? type : "");
            return;
        }
        m_cfg = cfg.isObject() ? cfg : Json::Value(Json::objectValue);
        if (!m_cfg.isMember("DataBasePath")) m_cfg["DataBasePath"] = path;
        m_started = m_db->start(m_cfg);
        if (!m_started) DB_ERR(kBit, "start %s type db failed\n", type);
    }
    void destroy() override { delete this; }
    Infra::CVersion getVersion() override { return Infra::CVersion("", 1, 0, 0, "", ""); }
    bool insert(const Json::Value& r) override { return usable() && m_db->insert(r); }
    bool update(const Json::Value& c, const Json::Value& v) override {
        return usable() && m_db->update(c, v);
    }
    bool remove(const Json::Value& c) override { return usable() && m_db->remove(c); }
    bool removeAll() override { return usable() && m_db->removeAll(); }
    bool insert(const Json::Value& r, Json::Value& out) override {
        return usable() && m_db->insert(r, out);
    }
    bool syncUpdate(const Json::Value& c, const Json::Value& v) override {
        return usable() && m_db->syncUpdate(c, v);
    }
    bool syncRemove(const Json::Value& c) override { return usable() && m_db->syncRemove(c); }
    bool flush() override { return usable() && m_db->flush(); }
    bool replaceAll(const Json::Value& records, Json::Value& keys) override {
        return usable() && m_db->replaceAll(records, keys);
    }
    bool query(const Json::Value& cond, Component::TComPtr<IQueryHelper>& out) override {
        if (!usable()) return false;
        auto* helper = new CCompatQueryHelper();
        if (!m_db->SetQueryInfo(cond, helper->info())) {
            helper->destroy();  // a condition that was refused runs nothing
            return false;
        }
        const bool ran = m_db->doQuery(helper->info());
        helper->bind(m_db);  // bound, it gives back any session the page opened
        if (!ran) {
            // An empty helper would read to its owner as a search that found nothing.
            DB_ERR(kBit, "query failed\n");
            helper->destroy();
            return false;
        }
        out = Component::TComPtr<IQueryHelper>(
            Component::Detail::CComponentHelper::makeComponentObject(helper), nullptr);
        return true;
    }

private:
    // A helper made while its file could not be had (no card yet) starts its database again at
    // its next use: its owner keeps it as made and would otherwise lose every later row. A start
    // that went is not repeated, so a stop by the manager stays a stop for this helper. A start
    // that fails again changes no answer: the call goes on to the database as before.
    bool usable() {
        if (m_db == nullptr) return false;
        if (!m_started) {
            std::lock_guard<std::mutex> lock(m_startMutex);
            if (!m_started) m_started = m_db->start(m_cfg);
        }
        return true;
    }

    ICompatDataBase* m_db;
    Json::Value m_cfg;
    std::mutex m_startMutex;
    std::atomic<bool> m_started{false};
};

class CompatDataBaseHelperManager final : public IDatabaseHelperManager {
public:
    void destroy() override {}
    Infra::CVersion getVersion() override { return Infra::CVersion("", 2, 0, 0, "", ""); }
    bool stopByType(const char* type) override {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        bool ok = true;
        for (auto& [path, db] : databases()) {
            if (type != nullptr && std::strcmp(db->getDbType(), type) == 0) ok = db->stop_i() && ok;
        }
        return ok;
    }
    bool flushByType(const char* type) override {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        bool ok = true;
        for (auto& [path, db] : databases()) {
            if (type != nullptr && std::strcmp(db->getDbType(), type) == 0) ok = db->flush() && ok;
        }
        return ok;
    }
    bool stop(const Json::Value& which) override { return stopOrResume(which, true); }
    bool resume(const Json::Value& which) override { return stopOrResume(which, false); }
    bool flush(const char* path) override {
        if (path == nullptr) {
            DB_WARN(kBit, "flush dbpath is null\n");
            return false;
        }
        std::lock_guard<std::mutex> lock(g_registryMutex);
        auto it = databases().find(fsPath(path));
        if (it == databases().end()) {
            DB_WARN(kBit, "flush dbpath can not be find\n");
            return false;
        }
        return it->second->flush();
    }
    bool getTableNames(const char* path, const char*, std::list<std::string>& names) override;

private:
    bool stopOrResume(const Json::Value& which, bool stopping) {
        const Json::Value& type = jsonMember(which, "Type");
        const Json::Value& file = jsonMember(which, "FilePath");
        if (!type.isString() || !file.isString()) {
            DB_WARN(kBit, stopping ? "stop dbpath is invalid\n" : "resume dbpath is invalid\n");
            return false;
        }
        std::lock_guard<std::mutex> lock(g_registryMutex);
        auto it = databases().find(fsPath(file.asString().c_str()));
        if (it == databases().end()) {
            DB_WARN(kBit, stopping ? "stop dbpath can not be finded\n"
                                   : "resume dbpath can not be finded\n");
            return false;
        }
        return stopping ? it->second->stop_i() : it->second->start(Json::Value());
    }
};

}  // namespace
}  // namespace Zorvan::Database

#include <unistd.h>

namespace Zorvan::Database {
namespace {

bool CompatDataBaseHelperManager::getTableNames(const char* path, const char*,
                                                std::list<std::string>& names) {
    std::string file = fsPath(path);
    if (path == nullptr || ::access(file.c_str(), F_OK) != 0) {
        DB_WARN(kBit, "getTableNames dbpath can not be finded\n");
        return false;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        DB_WARN(kBit, "getTableNames dbpath can not be open\n");
        sqlite3_close(db);
        return false;
    }
    char** result = nullptr;
    int rows = 0, cols = 0;
    char* err = nullptr;
    int rc = sqlite3_get_table(db, "select name from sqlite_master where type = 'table';", &result,
                               &rows, &cols, &err);
    if (rc != SQLITE_OK) {
        DB_WARN(kBit, "getTableNames dbpath can not be select. errmsg:%s, ret:%d\n",
                err != nullptr ? err : "", rc);
        sqlite3_free(err);
        sqlite3_close(db);
        return false;
    }
    names.clear();
    for (int r = 1; r <= rows; ++r)
        names.push_back(result[r * cols] != nullptr ? result[r * cols] : "");
    sqlite3_free_table(result);
    sqlite3_close(db);
    return true;
}

#undef KV_SOURCE_NAME
#define KV_SOURCE_NAME "Src/VerCtrl/VersionCompatDBManager"

class CZV3DatabaseManagerRecs final : public IDatabaseManager {
public:
    void destroy() override {}
    Infra::CVersion getVersion() override { return Infra::CVersion("", 2, 0, 0, "", ""); }
    bool config(const Json::Value& cfg) override {
        const Json::Value& uri = jsonMember(cfg, "URIEnable");
        if (uri.isBool() && uri.asBool() && sqlite3_libversion_number() <= 3007006) {
            DB_ERR(DB_LOG_CUSTOM, "URIEnable require sqlite 3.7.7 above!!\n");
        } else if (uri.isBool() && uri.asBool()) {
            int rc = sqlite3_config(SQLITE_CONFIG_URI, 1);
            if (rc != SQLITE_OK)
                DB_ERR(DB_LOG_CUSTOM,
                       "call sqlite3_config(SQLITE_CONFIG_URI, 1) failed!!! error(%d)\n", rc);
            else
                DB_INFO(DB_LOG_CUSTOM, "call sqlite3_config(SQLITE_CONFIG_URI, 1) success\n");
        }
        const Json::Value& limit = jsonMember(cfg, "SoftHeapLimit");
        // In KiB; a number whose byte count leaves the 64-bit range is refused, never converted.
        constexpr sqlite3_int64 kMaxKiB = std::numeric_limits<sqlite3_int64>::max() / 1024;
        if (limit.isIntegral() &&
            (!limit.isInt64() || limit.asInt64() > kMaxKiB || limit.asInt64() < -kMaxKiB)) {
            DB_WARN(DB_LOG_CUSTOM, "SoftHeapLimit is out of range, ignored\n");
        } else if (limit.isIntegral()) {
            auto bytes = static_cast<sqlite3_int64>(limit.asInt64()) * 1024;
            sqlite3_soft_heap_limit64(bytes);
            std::printf(
                "CDatabase::config set memory limit : %llu, query limit : %llu, line : %d\n",
                static_cast<unsigned long long>(bytes),
                static_cast<unsigned long long>(sqlite3_soft_heap_limit64(-1)), 53);
        }
        return true;
    }
};

class CDatabaseManagerRecsFactory : public Component::TLocalFactory<IDatabaseManager::IFactory> {
public:
    IDatabaseManager* create() override {
        static CZV3DatabaseManagerRecs manager;
        return &manager;
    }
};

class CDatabaseHelperManagerRecsFactory
    : public Component::TLocalFactory<IDatabaseHelperManager::IFactory> {
public:
    IDatabaseHelperManager* create() override {
        static CompatDataBaseHelperManager manager;
        return &manager;
    }
};

class CompatDataBaseHelperFactory : public Component::TLocalFactory<IDatabaseHelper::IFactory> {
public:
    IDatabaseHelper* create(const char* path, const char* type, const Json::Value& cfg) override {
        return new CompatDataBaseHelper(path, type, cfg);
    }
};

}  // namespace

Component::TComPtr<IDatabaseHelper> createDatabaseHelper(const char* path, const char* type,
                                                         const Json::Value& cfg) {
    Component::IClient* client = nullptr;
    auto* factory = Component::Detail::getComponentFactory<IDatabaseHelper>(
        Component::ClassID::local, Component::ServerInfo::none, client);
    IDatabaseHelper* made = factory != nullptr ? factory->create(path, type, cfg) : nullptr;
    return Component::TComPtr<IDatabaseHelper>(
        made != nullptr ? Component::Detail::CComponentHelper::makeComponentObject(made) : nullptr,
        client);
}

void registerCompatDatabaseComponents() {
    registerDBHelper();
    static CDatabaseManagerRecsFactory manager;
    static CompatDataBaseHelperFactory helper;
    static CDatabaseHelperManagerRecsFactory helperManager;
}

}  // namespace Zorvan::Database
