// The statement layer of one database file: transactions, prepared-statement sessions, inserts,
// updates, removes and queries of typed tables, hash columns, row counts and row limits.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Zorvan::Database {

class ITable;
class CRelationHelper;
class CfgManager;

enum : uint32_t {
    TRANS_ID_NONE = 0x80000000u,
    TRANS_TYPE_JOIN = 0x81000000u,
    TRANS_TYPE_LOCK = 0x82000000u,
    TRANS_TYPE_VACUUM = 0x83000000u,
};

// Binary semaphore with a timed take (the transaction lock is held across calls).
class CTransSemaphore {
public:
    bool take(int timeoutMs);
    bool tryTake();
    void post();

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    int m_count = 0;
};

class CDataOperator {
public:
    explicit CDataOperator(const char* path);
    ~CDataOperator();
    CDataOperator(const CDataOperator&) = delete;
    CDataOperator& operator=(const CDataOperator&) = delete;

    int setMainTable(const char* name);
    int setRowLimit(const char* table, int64_t limit);
    int attach(sqlite3* db);
    int detachWait();
    int detach();

    int transBegin(uint32_t id);
    int transCommit(uint32_t id);
    int transRollBack(uint32_t id);
    int transState();

    int insert(const char* table, ITable* data, std::list<int>* failedRows, int64_t* rowIds);
    int update(const char* table, ITable* data, const char* cond, ITable* condValue);
    int remove(const char* table, const char* cond, ITable* condValue);
    int query(ITable* result, const char* tables, const char* cond, uint64_t& sessionId,
              ITable* condValue, const char* options);
    int customUpdate(const char* table, const char* cols, const char* expr, const char* cond);
    int removeAll(const std::list<std::string>& tables);
    int vacuum(int unused);
    int64_t getTableRowNum(const char* table);
    int64_t getMainTableRowNum();
    int getChangeCount() const { return m_changeCount.load(); }

    int resetSession(uint64_t id);
    int getSessionNum();
    void sessionTimeOutCheck();

    // Called by the row-count SQL function for a registered counter of this connection.
    bool countDeletedRow(int64_t handle);

private:
    struct HashInfo;
    struct SessionNode {
        sqlite3_stmt* stmt = nullptr;
        HashInfo* hashInfo = nullptr;
        int inUse = 0;
        int64_t lastUseMs = 0;
    };
    struct RowCountEntry {
        char tableName[64];
        int64_t rowLimit;
        int64_t rowNum;
        int32_t pendingDelta;
    };
    class TriggerGuard;

    uint32_t addThreadTag(uint32_t id) const;
    void releaseSemaphoreForDetach();
    SessionNode* getSession(uint64_t id);
    int releaseSession(uint64_t id);
    bool eraseSession(uint64_t id);
    bool saveSession(uint64_t id, const SessionNode& node);
    static void freeSessionStatements(SessionNode& node);
    void finishSession(uint64_t id, bool erase);
    // Logs a failed prepare of `sql` (error `rc`) in the words of the statement's caller.
    using PrepareReport = void (*)(sqlite3* db, int rc, const std::string& sql);
    // Prepares `sql` as the statement of session `id`, keeps `hash` with it and returns the saved
    // session; on failure returns nullptr with `failure` set to the code the caller returns.
    SessionNode* openSession(uint64_t id, const std::string& sql, HashInfo* hash, int timeoutBit,
                             PrepareReport report, const char* lostText, int& failure);
    // Stamps a fresh statement for the time-out check when `timeoutBit` is enabled (a query says
    // so), saves it as session `id` and fetches it back; logs `lostText` when it cannot.
    SessionNode* keepSession(uint64_t id, SessionNode& made, int timeoutBit, const char* lostText);
    // Joins the write transaction for a session's statement; a failure releases and drops the
    // session.
    int joinSessionTransaction(uint64_t id);
    // Commits the transaction when this call opened it (`joined` == 0); a failed commit rolls back.
    int commitJoined(int joined, int result);
    int rowLimitCheck(const char* table, ITable* data);
    int64_t getTableRowNumInit(const char* table);
    int getAllTableRowNumInit();
    int addTriggerForRowCount();
    void dropTriggerForRowCount();
    std::string triggerSql(size_t entry) const;
    RowCountEntry* findEntry(const char* table);
    void addPending(const char* table, int delta);
    void cancelCommitted(const char* table);
    bool bindRow(sqlite3_stmt* stmt, int row, ITable* table, int offset);
    HashInfo* condHashInfo(ITable* condValue, const char* cond, std::string& prefix);
    bool bindHashRange(sqlite3_stmt* stmt, HashInfo* info, ITable* values, int row, int offset);
    int64_t probeHashKey(HashInfo* info, const void* data, int length);
    void saveConflictDeep();
    int timeoutBits() const;

    sqlite3* m_sqlite = nullptr;
    std::mutex m_rowCountLock;
    CTransSemaphore m_transSem;
    uint32_t m_transId = TRANS_ID_NONE;
    int32_t m_mainPending = 0;
    int64_t m_maintableRowNum = 0;
    int64_t m_mainRowLimit = 0;
    std::string m_mainTable;
    std::string m_path;
    std::string m_fileName;
    CRelationHelper* m_relation = nullptr;
    std::map<uint64_t, SessionNode> m_sessions;
    std::mutex m_sessionLock;
    std::atomic<int> m_changeCount{0};
    int m_hashConflictDeep = 0;
    std::atomic<int> m_detaching{
        0};  // set by detachWait on its own thread, read by every transaction
    std::vector<RowCountEntry> m_entries;
    std::recursive_mutex m_triggerLock;
    std::shared_mutex m_statementLock;
    std::mutex m_transIdLock;
    CfgManager* m_cfgManager = nullptr;
    int64_t m_idleMark = 0;
};

CDataOperator* getDataOperator(const char* path);
void releaseDataOperator(const char* path);
// The same by identity, whatever the camera root is now.
void releaseDataOperator(CDataOperator* op);

}  // namespace Zorvan::Database
