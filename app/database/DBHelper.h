// The one object per database path that checks, repairs, keys, opens, upgrades, serves, backs up
// and recovers the database (see IDBHelper for the operations business code uses).
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "app/database/IDBHelper.h"

struct sqlite3;

namespace Zorvan::Database {

class CfgManager;
class CRelationHelper;
class CDataOperator;
class CTableManager;
class CDBManager;
class CBackup;
class CZipBackup;
class CInterThread;

class CDBHelper final : public IDBHelper {
public:
    explicit CDBHelper(const char* path);

    void destroy() override;
    Infra::CVersion getVersion() override;

    int setDBCfg(DBCfg* cfg) override;
    int getDBVersion() override;
    int setTableCfg(const TableCfg* tables, int count) override;
    int arrayConvert(int versionBegin, int versionEnd, const ArrayConvertCfg* cfgs,
                     int count) override;
    int setTrigCfg(const TrigCfg* triggers, int count) override;
    int start() override;
    int stop() override;
    int transBegin(uint32_t flags) override;
    int transCommit(uint32_t flags) override;
    int transRollBack(uint32_t flags) override;
    int insert(const char* table, ITable* rows, std::list<int>& failedRows,
               int64_t* rowIds) override;
    int remove(const char* table, const char* cond, ITable* condValue) override;
    int update(const char* table, ITable* rows, const char* cond, ITable* condValue) override;
    int query(ITable* result, const char* tables, const char* cond, uint64_t& sessionId,
              ITable* condValue, const char* options) override;
    int resetSession(uint64_t sessionId) override;
    int64_t getTableRowNum(const char* table) override;
    int removeAll(const std::list<std::string>& tables) override;
    int removeIndex(const std::list<std::string>& indexes) override;
    int replace(const char* table, ITable* rows, const std::list<int>& list,
                const char* text) override;
    int customUpdate(const char* table, const char* cols, const char* expr,
                     const char* cond) override;

    int transState();
    int getTableNameByCol(const char* col, char& type, char* table, int length);
    int findPathBetweenTable(const char* t1, const char* t2, std::list<std::string>& path);
    int getForeignColBetweenTable(const char* t1, const char* t2, char* c1, char* c2, int length,
                                  int& flag);
    int getTableOrder(std::list<std::string>& order, uint32_t& rootCount);
    int getDBPageCount();
    int setDBVersion(int version);

    // settings
    int setDBPragmas(sqlite3* handle, const char* path);
    int getPageSize();
    int getDBSizeLimit();
    int getDBSyncMode();
    int getDBCachSize();
    int getDBJourMode();
    int getDBConfig(DBCfg* out);
    // A configuration has been set (setDBCfg), whether or not the files are open.
    bool configured() const { return cfg() != nullptr; }
    void dumpCfg();

    // files and keying
    int openAndCheck(const char* path, const char* vfs, sqlite3** handle);
    int quickCheck(sqlite3* handle, int isMain);
    int databaseCheck();
    void consistencyCheck();
    int openSqlite();
    int openZipSqlite();
    int openDatabase();
    int encryptCheck(sqlite3* handle);
    int openAndEncrypt(const char* path, const char* vfs, sqlite3** handle);
    int convertToEncrypt();

    // recovery
    int removeIndexInter(const std::list<std::string>& names, sqlite3* handle);
    int ReNameCorruptTable();
    int movedata(sqlite3* handle, const char* table, int id, int budget, int order);
    int recoverAll();

    void onThread();
    int closeSqlite();
    int errCodeHandle(int& code);
    int recoverState() const { return m_recoverState; }
    sqlite3* mainHandle() const { return m_mainDB; }
    const char* path() const { return m_path.c_str(); }

private:
    ~CDBHelper() override;
    class InUse;

    const DBCfg* cfg() const;
    bool zippedLayout() const;
    bool stopped(bool forQuery, uint64_t* sessionId);
    void recoveryPhase();
    int setPageSize();
    int setDBCachSize();
    int setDBLockMode();
    int setDBJourMode();
    int setDBSizeLimit();
    int setDBSyncMode();
    int setDBTmpPath();
    // One integer pragma read: errFmt for a failed prepare, stepFmt (errFmt when null) for a
    // failed step, noDbFmt (the common line when null) when no connection is open.
    int pragmaInt(const char* sql, const char* errFmt, const char* stepFmt = nullptr,
                  const char* noDbFmt = nullptr);
    int convertWith(sqlite3* source, const char* target, const char* vfs);
    // Deletes the periodic online copy; an in-memory main database first copies itself whole.
    void endOnlineBackup();
    static void timerProc(void* self);

    std::string m_path;
    std::string m_fileName;
    sqlite3* m_mainDB = nullptr;
    sqlite3* m_backDB = nullptr;
    CTableManager* m_tableManager = nullptr;
    std::atomic<CDataOperator*> m_dataOperator{nullptr};  // swapped by the maintenance thread
    CDBManager* m_dbManager = nullptr;
    CfgManager* m_cfgManager = nullptr;
    CRelationHelper* m_relation = nullptr;
    CBackup* m_backup = nullptr;
    CZipBackup* m_zipBackup = nullptr;
    CInterThread* m_timer = nullptr;
    uint32_t m_inUse = 0;
    std::atomic<int> m_recoverState{0};
    std::atomic<bool> m_stopped{false};
    std::mutex m_inUseMutex;
    std::recursive_mutex m_cfgMutex;
    uint32_t m_tickCount = 0;
};

// One helper per path; every call adds a reference that release gives back. Null for null.
CDBHelper* getDBHelper(const char* path);

}  // namespace Zorvan::Database
