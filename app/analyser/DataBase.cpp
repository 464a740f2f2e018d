/*
 * Wraps the database library's helpers behind JSON calls that report plain success or failure.
 * createDataBase has to come first: it sets the path, which closing and the SQL helper depend on,
 * and the database helper that insert, update, remove and findFile run on. findFile leaves a
 * search behind, and findNextFile, setQueryResultOptions and getCount work on that search. These
 * JSON operations run under one mutex, while queryBySql and resetSession go through a separate
 * helper made on first need.
 */
#include "app/analyser/DataBase.h"

#include "app/analyser/AnalyserCommon.h"
#include "app/config/JsonAccess.h"
#include "app/config/SpecialConfigTool.h"
#include "app/database/CompatDataBase.h"
#include "app/database/IDBHelper.h"
#include "app/database/Table.h"
#include "shared/base/Guard.h"

// The level is tested first, so the arguments, among them the jsonStyled dumps, are not evaluated
// for a level that is switched off. The do/while wrapper makes the macro a single statement,
// usable in an unbraced if.
#define DB_LOG(level, ...)                                                            \
    do {                                                                              \
        if ((level) <= ::Zorvan::Infra::getLogLevel())                                \
            ::Zorvan::Infra::logFilter((level), "IntelliApp", "Src/public/IDataBase", \
                                       __FUNCTION__, __LINE__, "", __VA_ARGS__);      \
    } while (0)

namespace Zorvan {
namespace Intelli {

namespace {

// The same type name goes into factory->create and into the stop request, so the manager is asked
// to stop the kind of database that was created.
const char* const customType = "Custom";

// Without a tool instance the flash counts as healthy and writes go ahead.
bool emmcDying() {
    SpecialConfigTool* tool = SpecialConfigTool::instance();
    return tool != nullptr && tool->isEmmcDying();
}

}  // namespace

IDataBase::IDataBase() {}

// closeDatabase is not virtual and touches only this class's members, so it still works once a
// derived part is gone.
IDataBase::~IDataBase() {
    closeDatabase();
}

// An empty path means no database was set up. The helper reference is dropped before the manager
// is asked to stop the service, and the request is sent only if there was a helper, so a second
// call sends none.
void IDataBase::closeDatabase() {
    if (m_path.empty()) return;
    if (m_pDatabaseHelper) {
        m_pDatabaseHelper = Component::TComPtr<Database::IDatabaseHelper>();
        auto manager = localComponent<Database::IDatabaseHelperManager>();
        if (manager) {
            Json::Value which(Json::objectValue);
            which["Type"] = customType;
            which["FilePath"] = m_path;
            manager->stop(which);
        }
    }
    m_pQueryHelper = Component::TComPtr<Database::IQueryHelper>();
    m_pDBHelper = Component::TComPtr<Database::IDBHelper>();
}

bool IDataBase::createDataBase(const std::string& path, const Json::Value& config) {
    // Stored before the creation is tried, so the path stays set after a failure and makeDBHelper
    // can still use it.
    m_path = path;
    Component::IClient* client = nullptr;
    auto* factory = Component::Detail::getComponentFactory<Database::IDatabaseHelper>(
        Component::ClassID::local, Component::ServerInfo::none, client);
    // A missing factory and a failed create both end as a null pointer, which gives an empty
    // m_pDatabaseHelper and the false return below.
    Database::IDatabaseHelper* made =
        factory != nullptr ? factory->create(path.c_str(), customType, config) : nullptr;
    m_pDatabaseHelper = Component::TComPtr<Database::IDatabaseHelper>(
        made != nullptr ? Component::Detail::CComponentHelper::makeComponentObject(made) : nullptr,
        client);
    if (!m_pDatabaseHelper) {
        DB_LOG(Infra::logLevelWarn, "appwarn createDataBase fail, sFilePath %s\n", path.c_str());
        return false;
    }
    DB_LOG(Infra::logLevelInfo, "appinfo createDataBase successs, FilePath %s, config:%s\n",
           path.c_str(), jsonStyled(config).c_str());
    return true;
}

// True means the caller must give up the write. The write operations ask before they take the
// mutex; searches do not ask and stay available on a worn flash.
bool IDataBase::writeRefused(const char* operation) {
    if (!emmcDying()) return false;
    DB_LOG(Infra::logLevelWarn, "appwarn %s failed, Emmc Is Dying\n", operation);
    return true;
}

namespace {

// The database helper's operation under the mutex; false without a helper.
template <class Call>
bool withHelper(Infra::CMutex& mutex, Component::TComPtr<Database::IDatabaseHelper>& helper,
                Call call) {
    Infra::CGuard guard(mutex);
    if (!helper) {
        DB_LOG(Infra::logLevelWarn, "appwarn m_pDatabaseHelper is NULL\n");
        return false;
    }
    return call(*helper.get());
}

// The running search's operation under the mutex; false before a search.
template <class Call>
bool withQuery(Infra::CMutex& mutex, Component::TComPtr<Database::IQueryHelper>& query, Call call) {
    // findFile replaces the search under this same mutex, so the search cannot be swapped while
    // call is using it.
    Infra::CGuard guard(mutex);
    if (!query) {
        DB_LOG(Infra::logLevelError, "apperror m_pQueryHelper is NULL\n");
        return false;
    }
    return call(*query.get());
}

const char* outcome(bool ok) {
    return ok ? "success" : "fail";
}

}  // namespace

bool IDataBase::insert(const Json::Value& row) {
    if (writeRefused("insert")) return false;
    DB_LOG(Infra::logLevelInfo, "appinfo %s:%d\n", "Src/public/IDataBase", __LINE__);
    return withHelper(m_mutex, m_pDatabaseHelper,
                      [&](Database::IDatabaseHelper& h) { return h.insert(row); });
}

bool IDataBase::update(const Json::Value& primaryValue, const Json::Value& items) {
    if (writeRefused("update")) return false;
    return withHelper(m_mutex, m_pDatabaseHelper, [&](Database::IDatabaseHelper& h) {
        bool ok = h.update(primaryValue, items);
        DB_LOG(Infra::logLevelDebug, "appdebug1 %s primaryValue:%s\ncfgItem:%s\n", outcome(ok),
               jsonStyled(primaryValue).c_str(), jsonStyled(items).c_str());
        return ok;
    });
}

bool IDataBase::remove(const Json::Value& condition) {
    if (writeRefused("remove")) return false;
    return withHelper(m_mutex, m_pDatabaseHelper, [&](Database::IDatabaseHelper& h) {
        bool ok = h.remove(condition);
        DB_LOG(Infra::logLevelDebug, "appdebug1 %s primaryValue:%s\n", outcome(ok),
               jsonStyled(condition).c_str());
        return ok;
    });
}

// The helper's remove itself, not a derived database's: the mutex is taken once.
bool IDataBase::remove(int32_t begin, int32_t end) {
    // For begin 100 and end 200 the "EventDate" array holds the operator string, 100 and 200, in
    // that order.
    Json::Value condition(Json::objectValue);
    Json::Value& range = condition["EventDate"];
    range.append("<>");
    range.append(begin);
    range.append(end);
    return IDataBase::remove(condition);
}

bool IDataBase::removeByDirectory(const std::string&) {
    return false;
}

bool IDataBase::findFile(const Json::Value& query) {
    return withHelper(m_mutex, m_pDatabaseHelper, [&](Database::IDatabaseHelper& h) {
        Component::TComPtr<Database::IQueryHelper> search;
        bool ok = h.query(query, search);
        // Replaced even when the query failed: the earlier search is gone either way, and one
        // object has one search at a time.
        m_pQueryHelper = search;
        DB_LOG(Infra::logLevelDebug, "appdebug1 %s cfgQuery:%s\n", outcome(ok),
               jsonStyled(query).c_str());
        return ok;
    });
}

bool IDataBase::findNextFile(Json::Value& rows, uint32_t count) {
    return withQuery(m_mutex, m_pQueryHelper, [&](Database::IQueryHelper& q) {
        bool ok = q.getNext(rows, static_cast<int>(count));
        DB_LOG(Infra::logLevelDebug, "appdebug1 %s count[%d]\n", outcome(ok),
               static_cast<int>(count));
        return ok;
    });
}

bool IDataBase::setQueryResultOptions(const Json::Value& options) {
    return withQuery(m_mutex, m_pQueryHelper, [&](Database::IQueryHelper& q) {
        bool ok = q.setQueryResultOptions(options);
        DB_LOG(Infra::logLevelDebug, "appdebug1 %s options:%s\n", outcome(ok),
               jsonStyled(options).c_str());
        return ok;
    });
}

// Asks the running search, not the table, so findFile must come first. The log narrows the number
// to int; the caller gets all 64 bits.
bool IDataBase::getCount(uint64_t& count) {
    return withQuery(m_mutex, m_pQueryHelper, [&](Database::IQueryHelper& q) {
        bool ok = q.getCount(count);
        DB_LOG(Infra::logLevelDebug, "appdebug1 %s size:%d\n", outcome(ok),
               static_cast<int>(count));
        return ok;
    });
}

// Made on first use and kept until closeDatabase; after a failure the pointer stays empty and the
// next call tries again.
bool IDataBase::makeDBHelper() {
    if (!m_pDBHelper) m_pDBHelper = Database::makeDBHelper(m_path.c_str());
    if (!m_pDBHelper) {
        DB_LOG(Infra::logLevelWarn, "appwarn queryBySql failed because get pDBHelper failed\n");
        return false;
    }
    return true;
}

bool IDataBase::queryBySql(Database::ITable* table, const char* tableName, const char* condition,
                           uint64_t& sessionId) {
    DB_LOG(Infra::logLevelInfo, "appinfo IDataBase::queryBySql\n");
    if (!makeDBHelper()) return false;
    // Only a negative result is a failure; 0 already counts as success.
    if (m_pDBHelper->query(table, tableName, condition, sessionId, nullptr, nullptr) >= 0)
        return true;
    DB_LOG(Infra::logLevelWarn, "appwarn queryBySql failed because pDBHelper query failed\n");
    return false;
}

bool IDataBase::createTables() {
    return true;
}

// The helper is made before the id is looked at, so even session 0, which needs no reset, yields
// false when no helper can be made.
bool IDataBase::resetSession(uint64_t sessionId) {
    DB_LOG(Infra::logLevelInfo, "appinfo IDataBase::resetSession\n");
    if (!makeDBHelper()) return false;
    if (sessionId == 0) return true;
    DB_LOG(Infra::logLevelWarn, "appwarn need resetSession, because sessionID is not 0\n");
    if (m_pDBHelper->resetSession(sessionId) == 0) return true;
    DB_LOG(Infra::logLevelWarn,
           "appwarn resetSession failed because pDBHelper resetSession failed\n");
    return false;
}

}  // namespace Intelli
}  // namespace Zorvan
