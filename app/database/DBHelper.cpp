// Runs a database file from configuration to shutdown. A registry shares one helper per resolved
// path; setDBCfg, setTableCfg and start, in that order, bring up the connection, and row
// operations are then forwarded to the operator in m_dataOperator. That pointer is the gate:
// corruption, recovery and closing clear it, and forwarded calls then fail with 0x100E0003. InUse
// counts calls in flight so that closeSqlite can wait for them before it closes the files. A timer
// tick drives recovery, backups, limits and checkpoints, while m_cfgMutex keeps configuration,
// start and stop apart.
#define KV_SOURCE_NAME "Src/DBHelper/DBHelper"

#include "app/database/DBHelper.h"

#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "app/database/Backup.h"
#include "app/database/CfgManager.h"
#include "app/database/DBManager.h"
#include "app/database/DataCompat.h"
#include "app/database/DataOperator.h"
#include "app/database/DbLog.h"
#include "app/database/InterThread.h"
#include "app/database/RelationHelper.h"
#include "app/database/Sqlite.h"
#include "app/database/TableManager.h"

namespace Zorvan::Database {

namespace {
constexpr uint32_t kBit = DB_LOG_HELPER;
std::mutex g_helpersMutex;
// Built on first use, so a call during static initialisation finds a constructed map. Touch it
// with g_helpersMutex held.
std::map<std::string, CDBHelper*>& helpers() {
    static std::map<std::string, CDBHelper*> m;
    return m;
}
}  // namespace

// ---- IDBHelper defaults: reserved or not implemented by a component -------------------------

#define DB_RESERVED(result)       \
    do {                          \
        setLastError(0x10030010); \
        return result;            \
    } while (0)
// The defaults set the last error and return -1, so a component that overrides part of the
// interface reports a failure for the rest instead of seeming to succeed.
int IDBHelper::setDBCfg(DBCfg*) {
    DB_RESERVED(-1);
}
int IDBHelper::getDBVersion() {
    DB_RESERVED(-1);
}
int IDBHelper::setTableCfg(const TableCfg*, int) {
    DB_RESERVED(-1);
}
int IDBHelper::arrayConvert(int, int, const ArrayConvertCfg*, int) {
    DB_RESERVED(-1);
}
int IDBHelper::setTrigCfg(const TrigCfg*, int) {
    DB_RESERVED(-1);
}
int IDBHelper::start() {
    DB_RESERVED(-1);
}
int IDBHelper::stop() {
    DB_RESERVED(-1);
}
int IDBHelper::transBegin(uint32_t) {
    DB_RESERVED(-1);
}
int IDBHelper::transCommit(uint32_t) {
    DB_RESERVED(-1);
}
int IDBHelper::transRollBack(uint32_t) {
    DB_RESERVED(-1);
}
int IDBHelper::insert(const char*, ITable*, std::list<int>&, int64_t*) {
    DB_RESERVED(-1);
}
int IDBHelper::remove(const char*, const char*, ITable*) {
    DB_RESERVED(-1);
}
int IDBHelper::update(const char*, ITable*, const char*, ITable*) {
    DB_RESERVED(-1);
}
int IDBHelper::query(ITable*, const char*, const char*, uint64_t&, ITable*, const char*) {
    DB_RESERVED(-1);
}
int IDBHelper::resetSession(uint64_t) {
    DB_RESERVED(-1);
}
int64_t IDBHelper::getTableRowNum(const char*) {
    DB_RESERVED(-1);
}
int IDBHelper::removeAll(const std::list<std::string>&) {
    DB_RESERVED(-1);
}
int IDBHelper::removeIndex(const std::list<std::string>&) {
    DB_RESERVED(-1);
}
int IDBHelper::replace(const char*, ITable*, const std::list<int>&, const char*) {
    DB_RESERVED(-1);
}
int IDBHelper::customUpdate(const char*, const char*, const char*, const char*) {
    DB_RESERVED(-1);
}

// ---- registry --------------------------------------------------------------------------------

CDBHelper* getDBHelper(const char* path) {
    if (path == nullptr) return nullptr;
    // Keyed by the file the path names now, so a change of camera root gets a helper of its own.
    const std::string key = fsPath(path);
    // Held from the lookup to the reference count, so two threads asking for the same new path
    // cannot build two helpers. The mutex is not recursive: the constructor, which runs under it,
    // must not come back to getDBHelper.
    std::lock_guard<std::mutex> lock(g_helpersMutex);
    auto& m = helpers();
    auto it = m.find(key);
    CDBHelper* helper = it != m.end() ? it->second : nullptr;
    if (helper == nullptr) {
        helper = new CDBHelper(path);
        m[key] = helper;
    }
    // The first hand-out takes the creation reference, every later one adds one.
    Component::Detail::CComponentHelper::makeComponentInstance(helper);
    return helper;
}

void CDBHelper::destroy() {
    {
        // The entry is searched by pointer, because the path may resolve to another key by now.
        // The inner block drops the lock before the delete: the destructor can wait seconds for
        // calls in flight, and other paths should stay reachable meanwhile.
        std::lock_guard<std::mutex> lock(g_helpersMutex);
        auto& m = helpers();
        for (auto it = m.begin(); it != m.end();)
            it = it->second == this ? m.erase(it) : std::next(it);
    }
    delete this;
}

Infra::CVersion CDBHelper::getVersion() {
    return Infra::CVersion("DataBase", 2, 0, 0, "svnrev", "Nov 20 2025");
}

namespace {
class CDBHelperFactory : public Component::TLocalFactory<IDBHelper::IFactory> {
public:
    // Goes through the registry, so factory users share the helper of a path with direct callers
    // of getDBHelper.
    IDBHelper* create(const char* path) override { return getDBHelper(path); }
};
}  // namespace

void registerConsole();

void registerDBHelper() {
    // One factory for the life of the program; a repeated call makes no second one, though
    // registerConsole runs again.
    static CDBHelperFactory factory;
    registerConsole();
}

// ---- construction ---------------------------------------------------------------------------

class CDBHelper::InUse {
public:
    // Marks a call as in flight for the length of its scope. Raise it before reading
    // m_dataOperator or m_mainDB, so that closeSqlite waits for the call.
    explicit InUse(CDBHelper& h) : m_h(h) {
        std::lock_guard<std::mutex> lock(h.m_inUseMutex);
        ++h.m_inUse;
    }
    ~InUse() {
        std::lock_guard<std::mutex> lock(m_h.m_inUseMutex);
        // closeSqlite sets the count to 0 when its wait runs out. A call that ends after that must
        // not take it lower, since the next wait looks for exactly 0.
        if (m_h.m_inUse > 0) --m_h.m_inUse;
    }

private:
    CDBHelper& m_h;
};

CDBHelper::CDBHelper(const char* path) : m_fileName("EMPTY") {
    // Set before the null-path return, because the destructor uses the timer without a check. With
    // a null path the two managers stay null and cfg() gives null.
    m_timer = &CInterThread::instance();
    if (path == nullptr) return;
    m_path = path;
    m_fileName = fileNameOf(path);
    m_relation = getRelationHelper(path);
    if (m_relation == nullptr)
        DB_ERR(kBit, "get m_relation failed, fileName:%s\n", m_fileName.c_str());
    m_cfgManager = getCfgManager(path);
    if (m_cfgManager == nullptr)
        DB_ERR(kBit, "get m_cfgManager failed, fileName:%s\n", m_fileName.c_str());
}

CDBHelper::~CDBHelper() {
    // What the helper holds goes by identity: the camera root may have changed since it was taken.
    CDataOperator* op = m_dataOperator;
    m_dataOperator = nullptr;
    // Detached before the deletes below, since the tick works with m_dbManager and the backups;
    // the last argument makes the call wait for a running tick.
    m_timer->detachProc(&CDBHelper::timerProc, this, true);
    delete m_dbManager;
    m_dbManager = nullptr;
    delete m_tableManager;
    m_tableManager = nullptr;
    // Comes before the operator is released, as closing still has to detach the operator from the
    // connection.
    closeSqlite();
    // The pointer is null after stop() and while recovery or corruption withholds the operator;
    // the release then has to go by path.
    if (op != nullptr)
        releaseDataOperator(op);
    else
        releaseDataOperator(m_path.c_str());
    if (m_cfgManager != nullptr) m_cfgManager->release();
    if (m_relation != nullptr)
        releaseRelationHelper(m_relation);
    else
        releaseRelationHelper(m_path.c_str());
}

const DBCfg* CDBHelper::cfg() const {
    // Callers treat null as "not configured yet" and refuse to go on.
    return m_cfgManager != nullptr ? m_cfgManager->getDBCfg() : nullptr;
}

bool CDBHelper::zippedLayout() const {
    const DBCfg* c = cfg();
    return c != nullptr && c->backPath[0] != '\0' && c->backZip == 1 && c->backZipMode == 0;
}

void CDBHelper::timerProc(void* self) {
    // The timer takes a plain function and a pointer. This same pair identifies the registration
    // when it is detached.
    static_cast<CDBHelper*>(self)->onThread();
}

// ---- configuration --------------------------------------------------------------------------

int CDBHelper::setDBCfg(DBCfg* dbCfg) {
    std::lock_guard<std::recursive_mutex> lock(m_cfgMutex);
    if (m_cfgManager == nullptr) return -1;
    int r = m_cfgManager->setDBCfg(dbCfg);
    if (r < 0) {
        DB_WARN(kBit, "setDBCfg failed. filename:%s\n", m_fileName.c_str());
        return r;
    }
    r = databaseCheck();
    // Negative results follow SQLite's numbers, so -11 is SQLITE_CORRUPT. With autoRecover set, a
    // corrupt file still counts as configured: state 1 is noted and the timer tick repairs it once
    // start has attached the timer. Without it the caller gets -11, and the stored configuration
    // stays.
    if (r == -11) {
        if (cfg()->autoRecover != 0) {
            m_recoverState = 1;
            return 0;
        }
        return -11;
    }
    if (r < 0) {
        // Withdraws the configuration just stored, so a failed check does not leave the helper
        // looking configured.
        m_cfgManager->clearDBCfg();
        return r;
    }
    // A configured pass phrase must end with keyed files: a failed conversion is a failure, the
    // plain file is never served as if it were protected.
    if (convertToEncrypt() < 0 && cfg()->password[0] != '\0') {
        DB_ERR(kBit, "convert to encrypted database failed %s\n", m_fileName.c_str());
        m_cfgManager->clearDBCfg();
        return -1;
    }
    return 0;
}

int CDBHelper::setTableCfg(const TableCfg* tables, int count) {
    std::lock_guard<std::recursive_mutex> lock(m_cfgMutex);
    if (cfg() == nullptr) {
        DB_ERR(kBit, "m_dbcfg is null, setDBCfg first\n");
        return -1;
    }
    if (m_relation == nullptr) m_relation = getRelationHelper(m_path.c_str());
    if (m_relation == nullptr) {
        DB_WARN(kBit, "get relation helper failed:%s\n", m_path.c_str());
        return -1;
    }
    // While started the connection serves the data operator: only an identical repetition is
    // accepted, and nothing is reopened under it.
    if (m_dbManager != nullptr) return m_cfgManager->setTableCfg(tables, count);
    m_relation->setConstraint(static_cast<uint8_t>(cfg()->dupColNameAllowed));
    int r = m_cfgManager->setTableCfg(tables, count);
    if (r < 0) {
        DB_WARN(kBit, "setTableCfg failed. filename:%s\n", m_fileName.c_str());
        return r;
    }
    openDatabase();
    // Replaces the table manager of an earlier setTableCfg. The new one lives until start deletes
    // it, which is the time in which setTrigCfg can work.
    delete m_tableManager;
    m_tableManager = new CTableManager(m_mainDB, m_path.c_str());
    m_tableManager->setTableCfg(m_cfgManager->getTableCfg(), m_cfgManager->getTableCfgNum());
    m_tableManager->checkTableCfg();
    m_dataOperator = getDataOperator(m_path.c_str());
    CDataOperator* op = m_dataOperator;
    const DBCfg* c = cfg();
    op->setMainTable(c->mainTable);
    // Without overwriting, the operator enforces the main table's limit. With overwriting, old
    // rows make room instead, and rowLimit reaches the database manager through start.
    if (c->overWrite == 0 && c->rowLimit != 0)
        op->setRowLimit(c->mainTable, static_cast<int64_t>(c->rowLimit));
    for (int i = 0; i < count; ++i) {
        if (tables[i].rowLimit == 0) continue;
        // Leaves out the main table when overwriting is on. With overWrite 50 and rowLimit 1000 on
        // two tables, the main table gets no operator limit and the other one gets 1000.
        if (std::strncmp(tables[i].name, c->mainTable, 64) != 0 || c->overWrite == 0) {
            op->setRowLimit(tables[i].name, static_cast<int64_t>(tables[i].rowLimit));
        }
    }
    return 0;
}

int CDBHelper::setTrigCfg(const TrigCfg* triggers, int count) {
    std::lock_guard<std::recursive_mutex> lock(m_cfgMutex);
    // The table manager exists between setTableCfg and start, so triggers have to be set in that
    // window; later calls get -1.
    if (m_tableManager == nullptr) {
        DB_WARN(kBit, "create trigger before start %s\n", m_fileName.c_str());
        return -1;
    }
    return m_tableManager->adjustTrigger(triggers, count);
}

int CDBHelper::arrayConvert(int versionBegin, int versionEnd, const ArrayConvertCfg* cfgs,
                            int count) {
    std::lock_guard<std::recursive_mutex> lock(m_cfgMutex);
    if (cfgs == nullptr || count <= 0) {
        DB_ERR(kBit, "input params error. filename:%s\n", m_fileName.c_str());
        return -1;
    }
    if (m_cfgManager->getTableCfg() == nullptr || m_mainDB == nullptr) {
        DB_ERR(kBit, "set tablecfg first. filename:%s\n", m_fileName.c_str());
        return -1;
    }
    int v = getDBVersion();
    if (v < 0) return -1;
    // Both ends count as inside. For the range 1 to 3 a database at version 4 returns 0 with
    // nothing touched. This method does not raise the version itself, so a repeated call within
    // the range converts again.
    if (v < versionBegin || v > versionEnd) return 0;
    if (m_relation == nullptr) m_relation = getRelationHelper(m_path.c_str());
    if (m_relation == nullptr) {
        DB_ERR(kBit, "can not get relation helper. fileName:%s\n", m_fileName.c_str());
        return -1;
    }
    CTimeChecker timer(kBit, "arry convert", m_fileName.c_str());
    // "immediate" takes the write lock at once, so a competing writer shows up here and not
    // halfway through the conversion. One transaction spans the whole list: an unknown column in
    // the third entry also undoes the first two.
    int rc = execSql(m_mainDB, "begin immediate;");
    if (rc != SQLITE_OK) {
        DB_ERR(kBit, "begin trans failed. fileName:%s\n", m_fileName.c_str());
        // SQLite codes are returned negated: SQLITE_BUSY, 5, becomes -5.
        return -rc;
    }
    const TableCfg* tables = m_cfgManager->getTableCfg();
    int tableCount = m_cfgManager->getTableCfgNum();
    for (int i = 0; i < count; ++i) {
        char type = 0;
        char owner[64] = {0};
        // The table that receives the values is found through the new column's name. The owner
        // buffer starts zeroed, so a failed lookup leaves it empty and is caught by the test
        // below.
        m_relation->getTableNameByCol(cfgs[i].newColName, type, owner, sizeof(owner));
        const TableCfg* child = nullptr;
        for (int t = 0; t < tableCount && child == nullptr; ++t) {
            if (std::strncmp(tables[t].name, owner, 64) == 0) child = &tables[t];
        }
        if (child == nullptr || owner[0] == '\0') {
            DB_ERR(kBit, "no such col %s\n", cfgs[i].newColName);
            execSql(m_mainDB, "rollback transaction;");
            return -101;
        }
        arrayTableSplit(m_mainDB, cfgs[i].oldTableName, cfgs[i].oldColName, cfgs[i].arryType,
                        *child);
    }
    rc = execSql(m_mainDB, "commit transaction;");
    if (rc != SQLITE_OK) {
        DB_ERR(kBit, "commit trans failed. filename:%s\n", m_fileName.c_str());
        // A commit that fails, for instance with SQLITE_BUSY, can leave the transaction open;
        // without the rollback the connection would stay inside it.
        execSql(m_mainDB, "rollback");
        return -rc;
    }
    return 0;
}

int CDBHelper::start() {
    std::lock_guard<std::recursive_mutex> lock(m_cfgMutex);
    const DBCfg* c = cfg();
    if (c == nullptr || m_cfgManager->getTableCfg() == nullptr) {
        DB_ERR(kBit, "set dbCfg and tableCfg before start. filename:%s\n", m_fileName.c_str());
        return -1;
    }
    m_stopped = false;
    // A non-null m_dbManager is the mark of a running helper. stop() and a failed attach clear it,
    // and a second start returns 0 without changing the connection.
    if (m_dbManager != nullptr) {
        DB_ERR(kBit, "has start can not start again. filename:%s\n", m_fileName.c_str());
        return 0;
    }
    // Usually setTableCfg has opened the file already. This branch serves a start after stop(),
    // which closed the connection but left the configuration in place. A corrupt file does not end
    // the start; it goes on with state 1.
    if (m_mainDB == nullptr) {
        int r = databaseCheck();
        if (r == -11)
            m_recoverState = 1;
        else if (r < 0)
            return r;
        r = openDatabase();
        if (r == -11)
            m_recoverState = 1;
        else if (r < 0)
            return r;
    }
    if (m_relation == nullptr) m_relation = getRelationHelper(m_path.c_str());
    // Also the case of a restart: the manager from setTableCfg is gone, so the tables are checked
    // again from the kept configuration.
    if (m_tableManager == nullptr) {
        m_tableManager = new CTableManager(m_mainDB, m_path.c_str());
        m_tableManager->setTableCfg(m_cfgManager->getTableCfg(), m_cfgManager->getTableCfgNum());
        m_tableManager->checkTableCfg();
    }
    m_tableManager->delNoUseTable();
    delete m_tableManager;
    m_tableManager = nullptr;

    DBLimitCfg limit{};
    copyText(limit.mainPath, c->mainPath, sizeof(limit.mainPath));
    copyText(limit.backPath, c->backPath, sizeof(limit.backPath));
    copyText(limit.mainTable, c->mainTable, sizeof(limit.mainTable));
    copyText(limit.overWriteCol, c->overWriteCol, sizeof(limit.overWriteCol));
    limit.mainSize = c->mainDbSize * c->pageSize;
    limit.backSize = c->backDbSize * c->pageSize;
    limit.rowLimit = c->rowLimit;
    limit.overWrite = c->overWrite;
    limit.overWriteDes = c->overWriteDes;
    limit.limitTime = c->limitTime;
    limit.vacuumTime = c->vacuumTime;
    limit.maintainDay = c->maintainDay;
    limit.maintainHour = c->maintainHour;
    m_dbManager = new CDBManager(m_path.c_str());
    m_dbManager->setDBLimit(&limit);

    if (m_dataOperator == nullptr) m_dataOperator = getDataOperator(m_path.c_str());
    CDataOperator* op = m_dataOperator;
    if (m_mainDB != nullptr && op != nullptr) {
        int r = op->attach(m_mainDB);
        // Corruption counts as a start that needs recovery, so m_dbManager stays and the timer is
        // attached below. Other negative codes undo the start.
        if (r == -11) {
            m_recoverState = 1;
        } else if (r < 0) {
            DB_ERR(kBit, "attach failed\n");
            // Not started: a later start tries again (its tables are made then, when a full
            // flash kept them from being made now) instead of taking it as running.
            delete m_dbManager;
            m_dbManager = nullptr;
            return r;
        }
    }
    // A probe for an unfinished recovery: the insert can succeed just when the table _CORRUPT_0_
    // exists and takes rows. The probe row is deleted right away, and the tick then goes on from
    // state 6.
    if (execSql(m_mainDB, "insert into _CORRUPT_0_ values(9999, '_CORRUPT_0_', 1)") == SQLITE_OK) {
        execSql(m_mainDB, "delete from  _CORRUPT_0_ where id = 9999");
        DB_INFO(kBit, "database is in recovering\n");
        m_recoverState = 6;
        // Let go of the connection as well: the recovery attaches the operator again once the
        // rows are moving back, and an operator still holding the connection refuses that.
        if (CDataOperator* attached = m_dataOperator) attached->detach();
        m_dataOperator = nullptr;
    } else if (m_recoverState != 0) {
        // Holds the operator back while the file is damaged: forwarded calls fail with 0x100E0003,
        // and the tick does nothing beyond its recovery step.
        m_dataOperator = nullptr;
    }
    // Attached last, so the first tick finds the limits, the operator and the recovery state
    // settled.
    m_timer->attachProc(&CDBHelper::timerProc, this);
    return 0;
}

int CDBHelper::stop() {
    std::lock_guard<std::recursive_mutex> lock(m_cfgMutex);
    // Cleared first, so calls that arrive from here on are turned away while the rest is taken
    // down.
    m_dataOperator = nullptr;
    // Has to be set before the timer is detached. The detach waits for a running tick, and a tick
    // that wants m_cfgMutex, held here, gives up when it sees this flag; in the other order the
    // two would wait for each other.
    m_stopped = true;
    delete m_tableManager;
    m_tableManager = nullptr;
    m_timer->detachProc(&CDBHelper::timerProc, this, true);
    // Deleted after the detach, because the tick calls into it.
    delete m_dbManager;
    m_dbManager = nullptr;
    m_relation = nullptr;
    closeSqlite();
    // Forgets the recovery progress; the next start finds out the state afresh from its check, the
    // attach and the probe table.
    m_recoverState = 0;
    return 0;
}

// ---- forwarded operations -------------------------------------------------------------------

bool CDBHelper::stopped(bool forQuery, uint64_t* sessionId) {
    // True means the call was refused and the last error is set, so callers return at once.
    if (!m_stopped) return false;
    DB_ERR(kBit, "database stop service, operation failed.\n");
    setLastError(0x100E0002);
    // Clears the id, so a refused query does not leave the caller holding one from an earlier
    // query.
    if (forQuery && sessionId != nullptr) *sessionId = 0;
    return true;
}

// The order matters: the use count goes up first, then the pointer is copied. closeSqlite clears
// the pointer first and then waits for the count, so a call either sees null or is waited for. The
// copy is needed because m_dataOperator can be cleared while the operation runs. "handled" chooses
// whether the result passes through errCodeHandle. The macro declares locals and returns, so it
// has to be the last statement of a method.
#define DB_FORWARD(call, handled)                                                  \
    InUse inUse(*this);                                                            \
    CDataOperator* op = m_dataOperator;                                            \
    if (op == nullptr) {                                                           \
        DB_ERR(kBit, "dataOperator is not available now try later. filename:%s\n", \
               m_fileName.c_str());                                                \
        setLastError(0x100E0003);                                                  \
        return -1;                                                                 \
    }                                                                              \
    int code = op->call;                                                           \
    return handled ? errCodeHandle(code) : code

int CDBHelper::transBegin(uint32_t flags) {
    if (stopped(false, nullptr)) return -1;
    // The mask keeps bits 0 to 7 and 24 to 30 of the caller's flags and drops the others:
    // 0x80000102 becomes 0x00000002. Commit and rollback use the same mask, so the three calls
    // pass matching flags.
    DB_FORWARD(transBegin(flags & 0x7F0000FFu), true);
}
int CDBHelper::transCommit(uint32_t flags) {
    if (stopped(false, nullptr)) return -1;
    DB_FORWARD(transCommit(flags & 0x7F0000FFu), true);
}
int CDBHelper::transRollBack(uint32_t flags) {
    if (stopped(false, nullptr)) return -1;
    DB_FORWARD(transRollBack(flags & 0x7F0000FFu), true);
}
int CDBHelper::insert(const char* table, ITable* rows, std::list<int>& failedRows,
                      int64_t* rowIds) {
    if (stopped(false, nullptr)) return -1;
    DB_FORWARD(insert(table, rows, &failedRows, rowIds), true);
}
int CDBHelper::remove(const char* table, const char* cond, ITable* condValue) {
    if (stopped(false, nullptr)) return -1;
    DB_FORWARD(remove(table, cond, condValue), true);
}
int CDBHelper::update(const char* table, ITable* rows, const char* cond, ITable* condValue) {
    if (stopped(false, nullptr)) return -1;
    DB_FORWARD(update(table, rows, cond, condValue), true);
}
int CDBHelper::query(ITable* result, const char* tables, const char* cond, uint64_t& sessionId,
                     ITable* condValue, const char* options) {
    if (stopped(true, &sessionId)) return -1;
    DB_FORWARD(query(result, tables, cond, sessionId, condValue, options), true);
}
int CDBHelper::customUpdate(const char* table, const char* cols, const char* expr,
                            const char* cond) {
    if (stopped(false, nullptr)) return -1;
    DB_FORWARD(customUpdate(table, cols, expr, cond), true);
}
int CDBHelper::resetSession(uint64_t sessionId) {
    if (stopped(false, nullptr)) return -1;
    // Passes false: an error goes back as it is, with no rows deleted to make room and no recovery
    // set off. removeAll does the same.
    DB_FORWARD(resetSession(sessionId), false);
}
int CDBHelper::removeAll(const std::list<std::string>& tables) {
    if (stopped(false, nullptr)) return -1;
    DB_FORWARD(removeAll(tables), false);
}
int64_t CDBHelper::getTableRowNum(const char* table) {
    if (stopped(false, nullptr)) return -1;
    // Written out instead of using DB_FORWARD, whose int result would cut a 64-bit row count.
    // Negative results are folded into -1.
    InUse inUse(*this);
    CDataOperator* op = m_dataOperator;
    if (op == nullptr) {
        DB_ERR(kBit, "dataOperator is not available now try later. filename:%s\n",
               m_fileName.c_str());
        setLastError(0x100E0003);
        return -1;
    }
    int64_t n = op->getTableRowNum(table);
    return n < 0 ? -1 : n;
}

int CDBHelper::transState() {
    // Answers 1 where the forwarded operations answer -1. The last error tells the cause:
    // 0x100E0002 for a stopped helper, 0x100E0003 for a missing operator.
    if (m_stopped) {
        setLastError(0x100E0002);
        DB_ERR(kBit, "database stop service, operation failed.\n");
        return 1;
    }
    InUse inUse(*this);
    CDataOperator* op = m_dataOperator;
    if (op == nullptr) {
        setLastError(0x100E0003);
        DB_ERR(kBit, "dataOperator is not available now try later. filename:%s\n",
               m_fileName.c_str());
        return 1;
    }
    return op->transState();
}

int CDBHelper::removeIndex(const std::list<std::string>& indexes) {
    if (stopped(false, nullptr)) return -1;
    // Works on the connection directly, without the operator, so it does not depend on
    // m_dataOperator. The use count makes closeSqlite wait for it all the same.
    InUse inUse(*this);
    if (m_mainDB == nullptr) {
        DB_ERR(kBit, "m_mainDB is null\n");
        return -1;
    }
    return removeIndexInter(indexes, m_mainDB);
}

int CDBHelper::replace(const char*, ITable*, const std::list<int>& list, const char* text) {
    // Nothing is replaced in either case; the test just separates a well-formed request, -1, from
    // one with missing text or an empty list, -101.
    if (text != nullptr && text[0] != '\0' && !list.empty()) {
        if (m_stopped) {
            DB_ERR(kBit, "database stop service, operation failed.\n");
            setLastError(0x100E0002);
        } else {
            DB_ERR(kBit, "sqlite not support replace.\n");
        }
        return -1;
    }
    DB_ERR(kBit, "database params error.\n");
    return -101;
}

int CDBHelper::errCodeHandle(int& code) {
    const DBCfg* c = cfg();
    // -13 is SQLITE_FULL negated. With overwriting on, rows of the main table are deleted to make
    // room and the code becomes -103, which tells the caller to repeat the operation; it is not
    // repeated here. If nothing could be deleted, -13 stays.
    if (code == -13 && c != nullptr) {
        if (c->overWrite == 0) {
            DB_ERR(kBit, "%s is full and  can not over write\n", m_fileName.c_str());
            return code;
        }
        CDataOperator* op = m_dataOperator;
        if (op != nullptr) {
            int pages = getDBPageCount();
            // Average main-table rows per page of the file, and 0 when the page count is 0 or
            // could not be read.
            int64_t rowsPerPage = pages > 0 ? op->getMainTableRowNum() / pages : 0;
            int64_t n = c->overWrite;
            // 65535 asks for a computed number; other values are the row count itself. With 20000
            // rows in 1000 pages and rowLimit 100000, rowsPerPage is 20 and one percent of the
            // limit is 1000, so 1000 rows go. With rowLimit 0 the percentage is 0 and 20 rows go.
            // The floor is 5 rows.
            if (c->overWrite == 65535) {
                n = std::max<int64_t>(
                    std::max<int64_t>(rowsPerPage, 5),
                    std::min<int64_t>(static_cast<int64_t>(c->rowLimit / 100), 5000));
            }
            char cond[256];
            // "1=1" supplies the condition that "order by" and "limit" have to follow. For a
            // column Time, ascending, and n = 50 the text is "1=1 order by Time asc limit 50",
            // which removes the 50 smallest times.
            std::snprintf(cond, sizeof(cond), "1=1 order by %s %s limit %d", c->overWriteCol,
                          c->overWriteDes == 1 ? "desc" : "asc", static_cast<int>(n));
            int deleted = op->remove(c->mainTable, cond, nullptr);
            if (deleted > 0) {
                DB_ERR(kBit, "%s is full delete %d items try again\n", m_fileName.c_str(), deleted);
                code = -103;
                return code;
            }
        }
        DB_ERR(kBit, "%s is full delete failed\n", m_fileName.c_str());
        return code;
    }
    // Withdraws the operator so that later calls are refused, and leaves the repair to the tick.
    // Calls already running keep their own copy of the pointer.
    if (code == -11) {
        DB_ERR(kBit, "db is ERR_CODE_CORRUPT\n");
        m_dataOperator = nullptr;
        m_recoverState = 1;
    }
    return code;
}

// ---- relation lookups -------------------------------------------------------------------------

int CDBHelper::getTableNameByCol(const char* col, char& type, char* table, int length) {
    // The lookups need no operator or connection, so they also answer during recovery. stop()
    // clears m_relation, and they then return -1 until it is fetched again.
    return m_relation != nullptr ? m_relation->getTableNameByCol(col, type, table, length) : -1;
}
int CDBHelper::findPathBetweenTable(const char* t1, const char* t2, std::list<std::string>& path) {
    return m_relation != nullptr ? m_relation->findPathBetweenTable(t1, t2, path) : -1;
}
int CDBHelper::getForeignColBetweenTable(const char* t1, const char* t2, char* c1, char* c2,
                                         int length, int& flag) {
    return m_relation != nullptr
               ? m_relation->getForeignColBetweenTable(t1, t2, c1, c2, length, flag)
               : -1;
}
int CDBHelper::getTableOrder(std::list<std::string>& order, uint32_t& rootCount) {
    return m_relation != nullptr ? m_relation->getTableOrder(order, &rootCount) : -1;
}

// ---- versions --------------------------------------------------------------------------------

int CDBHelper::pragmaInt(const char* sql, const char* errFmt, const char* stepFmt,
                         const char* noDbFmt) {
    // errFmt and stepFmt receive the code, the message and the file name in that order, noDbFmt
    // just the file name; the format strings have to match. A null stepFmt falls back to errFmt.
    if (m_mainDB == nullptr) {
        DB_ERR(kBit, noDbFmt != nullptr ? noDbFmt : "set dbCfg first. filename:%s\n",
               m_fileName.c_str());
        return -1;
    }
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_mainDB, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        DB_ERR(kBit, errFmt, rc, sqlite3_errmsg(m_mainDB), m_fileName.c_str());
        sqlite3_finalize(stmt);
        return -1;
    }
    rc = sqlite3_step(stmt);
    int value = -1;
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
        value = sqlite3_column_int(stmt, 0);
    } else {
        DB_ERR(kBit, stepFmt != nullptr ? stepFmt : errFmt, rc, sqlite3_errmsg(m_mainDB),
               m_fileName.c_str());
    }
    sqlite3_finalize(stmt);
    return value;
}

int CDBHelper::getDBVersion() {
    return pragmaInt("PRAGMA user_version;",
                     "get user version failed. ret:%d, errmsg:%s, filename:%s\n",
                     "get user version failed. ret:%d, errmsg:%s, fileName:%s\n");
}

int CDBHelper::getDBPageCount() {
    return pragmaInt("PRAGMA page_count;",
                     "get page_count failed. ret:%d, errmsg:%s, filename:%s\n", nullptr,
                     "set dbCfg first %s\n");
}

int CDBHelper::setDBVersion(int version) {
    if (m_mainDB == nullptr) {
        DB_ERR(kBit, "set dbCfg first. filename:%s\n", m_fileName.c_str());
        return -1;
    }
    // Negative numbers are refused because getDBVersion uses -1 for a failure, and arrayConvert
    // gives up on a negative version. Zero is accepted.
    if (version < 0) {
        DB_ERR(kBit, "version must >0 %d %s\n", version, m_fileName.c_str());
        return -1;
    }
    char sql[128];
    std::snprintf(sql, sizeof(sql), "PRAGMA user_version = %d;", version);
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_mainDB, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    // One test covers both steps: a failed prepare leaves its own code in rc, which is not
    // SQLITE_DONE either.
    if (rc != SQLITE_DONE) {
        DB_ERR(kBit, "set user version failed. ret:%d, errmsg:%s, filename:%s\n", rc,
               sqlite3_errmsg(m_mainDB), m_fileName.c_str());
        return -1;
    }
    return 0;
}

// ---- closing and the 5-second tick --------------------------------------------------------------

int CDBHelper::closeSqlite() {
    DB_DEBUG(kBit, "begin closeSqlite\n");
    // Closes the gate before the wait, or new calls could keep the count above zero. A thread that
    // holds an InUse must not get here, as it would wait for itself.
    m_dataOperator = nullptr;
    // Fetched by path, because the member has just been cleared and may have been null before,
    // during recovery.
    CDataOperator* op = getDataOperator(m_path.c_str());
    if (op != nullptr) op->detachWait();
    // Makes running statements return early with SQLITE_INTERRUPT, so the calls in flight finish
    // soon.
    if (m_mainDB != nullptr) sqlite3_interrupt(m_mainDB);
    auto waitIdle = [this](int rounds) {
        for (int i = 0; i < rounds; ++i) {
            {
                std::lock_guard<std::mutex> lock(m_inUseMutex);
                if (m_inUse == 0) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    // Waits up to 50 rounds of 50 ms, about 2.5 seconds. Then a second interrupt reaches
    // statements begun after the first, and up to 5 more seconds follow. After that the count is
    // set to 0 and closing goes on.
    if (!waitIdle(50)) {
        if (m_mainDB != nullptr) sqlite3_interrupt(m_mainDB);
        if (!waitIdle(100)) {
            DB_ERR(kBit, "something wrong always in use. fileName:%s\n", m_fileName.c_str());
            std::lock_guard<std::mutex> lock(m_inUseMutex);
            m_inUse = 0;
        }
    }
    delete m_zipBackup;
    m_zipBackup = nullptr;
    endOnlineBackup();
    // The operator lets go of the connection before it is closed below.
    if (op != nullptr) op->detach();
    // With statements still open, sqlite3_close_v2 puts off the real close until they are
    // finalized, where sqlite3_close would refuse with SQLITE_BUSY.
    if (m_mainDB != nullptr) sqlite3_close_v2(m_mainDB);
    if (m_backDB != nullptr) sqlite3_close_v2(m_backDB);
    // Null tells start to open the files again and makes the version calls and removeIndex refuse.
    m_mainDB = nullptr;
    m_backDB = nullptr;
    return 0;
}

void CDBHelper::onThread() {
    const DBCfg* c = cfg();
    if (c == nullptr) return;
    // States 0 and -1 keep the tick out of recovery, and so does autoRecover 0.
    if (m_recoverState != 0 && m_recoverState != -1 && c->autoRecover != 0) recoveryPhase();
    // Read after the recovery step, which may have handed the operator back. While it is null the
    // tick ends here, and m_tickCount stands still too.
    CDataOperator* op = m_dataOperator;
    if (op == nullptr) return;
    if (m_backup != nullptr) m_backup->onBackupIn5s(m_path.c_str());
    // A full target during the zip backup is treated like a full database: errCodeHandle deletes
    // old rows if overwriting is on, then the vacuum shrinks the file. The local exists because
    // errCodeHandle takes a reference; its new value is not needed.
    if (m_zipBackup != nullptr && m_zipBackup->onBackupIn5s(m_path.c_str()) == -13) {
        int code = -13;
        errCodeHandle(code);
        op->vacuum(0);
    }
    if (m_dbManager != nullptr) {
        int status = m_dbManager->onThread();
        // The second byte of the status carries the vacuum result: 0x0100 and 0x0105 both match,
        // 0x0001 does not.
        if (((status >> 8) & 0xFF) == 1 && c->vacuumMode == 1) {
            DB_INFO(kBit, "vacuum to backpath has happend reopen database\n");
            // A stop holds the configuration while it waits for this tick to return: the tick
            // gives way to it (the stop closes the files itself) instead of waiting for good.
            std::unique_lock<std::recursive_mutex> lock(m_cfgMutex, std::try_to_lock);
            while (!lock.owns_lock() && !m_stopped) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                lock.try_lock();
            }
            if (!lock.owns_lock() || m_stopped) return;
            // The files are exchanged with the connections closed, since an open connection would
            // go on with the file it opened before. The copy's name is backPath with "_vacuum"
            // added.
            closeSqlite();
            std::string copy = fsPath((std::string(c->backPath) + "_vacuum").c_str());
            if (std::rename(copy.c_str(), fsPath(c->backPath).c_str()) != 0)
                DB_INFO(kBit, "rename failed\n");
            copyFile(c->mainPath, c->backPath);
            if (openDatabase() == -11) m_recoverState = 1;
            CDataOperator* reopened = getDataOperator(m_path.c_str());
            if (m_mainDB != nullptr && reopened != nullptr) {
                // closeSqlite cleared m_dataOperator, so forwarded calls are refused until this
                // attach. On -11 the operator stays withheld, and a later tick takes up the
                // recovery.
                if (reopened->attach(m_mainDB) == -11)
                    m_recoverState = 1;
                else
                    m_dataOperator = reopened;
            }
        }
    }
    // Every twelfth counted tick, about once a minute at 5 seconds each, beginning with the first.
    if (m_tickCount % 12 == 0) {
        // Mode 4 is "wal". The truncating checkpoint moves the log into the database and cuts the
        // log file to zero length, which keeps it from growing for good.
        if (c->jourMode == 4 && m_mainDB != nullptr) {
            CTimeChecker timer(kBit, "check point", m_fileName.c_str());
            sqlite3_wal_checkpoint_v2(m_mainDB, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                      nullptr);
        }
        // Read again, as the operator taken at the top may have been withdrawn in this same tick
        // by errCodeHandle.
        CDataOperator* current = m_dataOperator;
        if (c->timeoutEnable != 0 && current != nullptr) current->sessionTimeOutCheck();
    }
    ++m_tickCount;
}

}  // namespace Zorvan::Database
