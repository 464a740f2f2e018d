/*
 * Runs inserts, updates, deletes, queries and vacuum on one SQLite connection, with a registry
 * that hands out one operator per database path. Insert and update first open or join a
 * transaction, guarded by a one-count semaphore, then step a cached prepared statement under the
 * exclusive statement lock; queries take that lock shared and can return their rows page by page.
 * Row counts are kept in memory: changes gather as pending deltas, which a commit adds and a
 * rollback drops. The main table and the row limits must be set before attach, and detach must run
 * before the connection is closed.
 */
#include "app/database/DataOperator.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/database/CfgManager.h"
#include "app/database/DbLog.h"
#include "app/database/RelationHelper.h"
#include "app/database/Sqlite.h"
#include "app/database/Table.h"

namespace Zorvan::Database {

namespace {

constexpr uint32_t kBit = DB_LOG_OPERATOR;
// With more sessions than this, finishSession erases the one just used instead of keeping it.
constexpr size_t kSessionLimit = 128;
// The bits of the time-out setting that put each kind of session under the time-out check.
constexpr int kInsertTimeout = 1;
constexpr int kRemoveTimeout = 2;
constexpr int kUpdateTimeout = 4;
constexpr int kQueryTimeout = 8;

// Guards the map of operators, not the operators in it.
std::mutex g_registryMutex;
// Never destroyed: an operator a helper still holds at the exit stays reachable and valid.
std::map<std::string, CDataOperator*>& operators() {
    static auto* m = new std::map<std::string, CDataOperator*>;
    return *m;
}

// Logs a failed bind of a row's value, named by the binding call.
void reportBindFailure(sqlite3* db, int rc, const char* call) {
    if (rc != SQLITE_OK) DB_ERR(kBit, "%s failed[%d,%s]\n", call, rc, sqlite3_errmsg(db));
}

// Only the low 16 bits of the thread id fit the middle of a transaction id: thread 70000 becomes
// 70000 - 65536 = 4464, or 0x1170.
uint32_t threadTag() {
    return static_cast<uint32_t>(syscall(SYS_gettid)) & 0xFFFF;
}
// A transaction id packs three parts: the kind in bits 24 to 31, the thread tag in bits 8 to 23
// and the waiting time in bits 0 to 7. 0x81117005 reads as kind 0x81, tag 0x1170 and wait 5.
uint32_t kindOf(uint32_t id) {
    return id >> 24;
}
uint32_t tagOf(uint32_t id) {
    return (id >> 8) & 0xFFFF;
}

// 32-bit MurmurHash2. The bytes are put together low byte first by hand, so the result does not
// depend on the machine's byte order. The results become row keys in the database, so a change to
// the constants, the seed or the mixing would keep rows already stored from being found.
uint32_t murmur2(const void* key, int len, uint32_t seed) {
    const uint32_t m = 0x5bd1e995;
    const int r = 24;
    uint32_t h = seed ^ static_cast<uint32_t>(len);
    const auto* data = static_cast<const uint8_t*>(key);
    while (len >= 4) {
        uint32_t k = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                     static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
        data += 4;
        len -= 4;
    }
    // Zero to three bytes are left here. The cases fall through so that each of them is mixed in,
    // and only a non-empty tail gets the extra multiplication.
    switch (len) {
        case 3:
            h ^= static_cast<uint32_t>(data[2]) << 16;
            [[fallthrough]];
        case 2:
            h ^= static_cast<uint32_t>(data[1]) << 8;
            [[fallthrough]];
        case 1:
            h ^= data[0];
            h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

// 64-bit MurmurHash64A, bound by the same rule as murmur2: stored keys depend on it bit for bit.
// It takes eight bytes at a time and then a tail of up to seven, so 13 bytes make one block and a
// tail of 5.
uint64_t murmur64a(const void* key, int len, uint64_t seed) {
    const uint64_t m = 0xc6a4a7935bd1e995ULL;
    const int r = 47;
    uint64_t h = seed ^ (static_cast<uint64_t>(len) * m);
    const auto* data = static_cast<const uint8_t*>(key);
    int blocks = len / 8;
    for (int i = 0; i < blocks; ++i) {
        uint64_t k = 0;
        // Walks from byte 7 down to byte 0, so byte 0 ends up lowest: a little-endian read on any
        // machine.
        for (int b = 7; b >= 0; --b) k = (k << 8) | data[i * 8 + b];
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }
    const uint8_t* tail = data + blocks * 8;
    switch (len & 7) {
        case 7:
            h ^= static_cast<uint64_t>(tail[6]) << 48;
            [[fallthrough]];
        case 6:
            h ^= static_cast<uint64_t>(tail[5]) << 40;
            [[fallthrough]];
        case 5:
            h ^= static_cast<uint64_t>(tail[4]) << 32;
            [[fallthrough]];
        case 4:
            h ^= static_cast<uint64_t>(tail[3]) << 24;
            [[fallthrough]];
        case 3:
            h ^= static_cast<uint64_t>(tail[2]) << 16;
            [[fallthrough]];
        case 2:
            h ^= static_cast<uint64_t>(tail[1]) << 8;
            [[fallthrough]];
        case 1:
            h ^= tail[0];
            h *= m;
    }
    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

// The mark of a hash column picks the width: a blank gives the 32-bit hash, '!' the 64-bit one,
// and another mark gives 0. The 32-bit value goes through int32_t, so its upper half becomes
// negative: 0xFFFFFFF6 is -10. The sign later decides in which direction probeHashKey looks for a
// free key.
int64_t hashOf(char mark, const void* data, int length) {
    if (mark == ' ') return static_cast<int32_t>(murmur2(data, length, 79));
    if (mark == '!') return static_cast<int64_t>(murmur64a(data, length, 79));
    return 0;
}

// The SQL side of the counting triggers. SQLite calls it while a delete is being stepped, on the
// thread that runs the delete, and the operator to count for comes in as the function's user data.
// The trigger's select has no use for the result, hence the null.
void rowCountFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    auto* op = static_cast<CDataOperator*>(sqlite3_user_data(ctx));
    if (op != nullptr && argc == 1) op->countDeletedRow(sqlite3_value_int64(argv[0]));
    sqlite3_result_null(ctx);
}

}  // namespace

// ---- semaphore ------------------------------------------------------------------------------

bool CTransSemaphore::take(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is tested again after each wake-up, so a spurious wake or a count snatched by
    // another thread only means waiting for the rest of the time. A count that is already there is
    // taken at once.
    if (!m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                         [this] { return m_count > 0; }))
        return false;
    --m_count;
    return true;
}

bool CTransSemaphore::tryTake() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_count == 0) return false;
    --m_count;
    return true;
}

void CTransSemaphore::post() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_count;
    }
    // One count can serve one waiter, so waking one is enough. The mutex is free by now, so the
    // woken thread can take it at once.
    m_cond.notify_one();
}

// ---- hash data -------------------------------------------------------------------------------

struct CDataOperator::HashInfo {
    // column is the index of the hashed column in the table being bound, and keyColumn names the
    // column that stores the hash. The two statements serve the probe of insert and stay null in
    // the sessions of update, remove and query. A session owns this object, and
    // freeSessionStatements frees it.
    uint8_t column = 0;
    uint8_t type = 0;
    char mark = 0;
    std::string keyColumn;
    sqlite3_stmt* ascending = nullptr;
    sqlite3_stmt* descending = nullptr;
};

// The hashed data of a row: a blob's bytes or a text without its terminator.
static int hashData(uint8_t column, uint8_t type, ITable* table, int row, const void*& data,
                    int& length) {
    if (type == COL_TYPE_BLOB) {
        CPacket packet;
        // The packet only tests that the row can be read; the bytes to hash come from
        // getDataBuffer.
        if (!table->getData(column, static_cast<uint32_t>(row), packet)) return -2;
        length = table->getDataBuffer(column, static_cast<uint32_t>(row), data);
        return 0;
    }
    if (type == COL_TYPE_VARCHAR) {
        const char* text = nullptr;
        if (!table->getData(column, static_cast<uint32_t>(row), text)) return -2;
        data = text;
        length = static_cast<int>(std::strlen(text));
        return 0;
    }
    return -2;
}

// Sets the table's delete trigger aside while the operator deletes rows itself, so that those
// rows are counted once (by sqlite3_changes) and not again by the trigger.
class CDataOperator::TriggerGuard {
public:
    // Does nothing for a table without a counter entry, since such a table has no trigger.
    // Otherwise the trigger lock is held from here to the destructor, so no other thread can drop
    // or create these triggers in between.
    TriggerGuard(CDataOperator& op, const char* table) : m_op(op) {
        RowCountEntry* entry = op.findEntry(table);
        if (entry == nullptr || op.m_sqlite == nullptr) return;
        // Kept as an index because triggerSql writes that index into the trigger's text.
        m_index = static_cast<size_t>(entry - op.m_entries.data());
        op.m_triggerLock.lock();
        m_locked = true;
        char sql[128];
        std::snprintf(sql, sizeof(sql), "drop trigger if exists %s_delete;", entry->tableName);
        if (execSql(op.m_sqlite, sql) != SQLITE_OK) DB_ERR(kBit, "drop:%s failed\n", sql);
    }
    ~TriggerGuard() {
        if (!m_locked) return;
        // Runs inside the transaction of the remove that made the guard. A later rollback
        // therefore undoes both the drop and the new creation and leaves the trigger as it was.
        std::string sql = m_op.triggerSql(m_index);
        if (execSql(m_op.m_sqlite, sql) != SQLITE_OK)
            DB_ERR(kBit, "create(%s) failed\n", sql.c_str());
        m_op.m_triggerLock.unlock();
    }

private:
    CDataOperator& m_op;
    size_t m_index = 0;
    bool m_locked = false;
};

// ---- registry and lifecycle -----------------------------------------------------------------

CDataOperator* getDataOperator(const char* path) {
    if (path == nullptr) return nullptr;
    const std::string key = fsPath(path);  // the file it names now: one operator per camera root
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto& m = operators();
    auto it = m.find(key);
    if (it != m.end()) return it->second;
    // Created under the registry lock, so two threads that ask for the same path get the same
    // operator.
    auto* op = new CDataOperator(path);
    m[key] = op;
    return op;
}

// Takes the operator out of the map first and deletes it after the registry lock is gone: the
// destructor detaches, which can sleep, and calls for other paths must not wait for that. Pointers
// handed out earlier for this path are dead after this call.
void releaseDataOperator(const char* path) {
    if (path == nullptr) return;
    CDataOperator* op = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        auto it = operators().find(fsPath(path));
        if (it == operators().end()) return;
        op = it->second;
        operators().erase(it);
    }
    delete op;
}

void releaseDataOperator(CDataOperator* op) {
    if (op == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        auto& m = operators();
        auto it = m.begin();
        while (it != m.end() && it->second != op) ++it;
        // The pointer is only compared with the map's values, so one that is not registered is
        // ignored and not deleted.
        if (it == m.end()) return;
        m.erase(it);
    }
    delete op;
}

// Reads the conflict depth from the file named after the path with "_cfg" added. The value has to
// outlive the process, since lookups by hash search only that far from the hash. Without the file
// the member keeps its initial value.
CDataOperator::CDataOperator(const char* path) : m_path(path) {
    m_fileName = fileNameOf(path);
    // Adds a free count, since a transaction starts by taking one.
    m_transSem.post();
    m_relation = getRelationHelper(path);
    m_cfgManager = getCfgManager(path);
    if (m_cfgManager == nullptr)
        DB_ERR(kBit, "get m_cfgManager failed, fileName:%s\n", m_fileName.c_str());
    FILE* file = std::fopen(fsPath((m_path + "_cfg").c_str()).c_str(), "r");
    if (file != nullptr) {
        char line[256];
        while (std::fgets(line, sizeof(line), file) != nullptr) {
            int value = 0;
            if (std::sscanf(line, "hashConflictDeep = %d", &value) == 1) {
                // A negative depth would turn the range of bindHashRange around: its lower end
                // would lie above its upper end and nothing would match.
                m_hashConflictDeep = value < 0 ? 0 : value;
                break;
            }
        }
        std::fclose(file);
    }
    m_idleMark = dbNowMs();
}

CDataOperator::~CDataOperator() {
    // Finalizes statements and drops triggers if still attached, so the connection must be open
    // when an attached operator is destroyed.
    detach();
}

int CDataOperator::timeoutBits() const {
    const DBCfg* cfg = m_cfgManager != nullptr ? m_cfgManager->getDBCfg() : nullptr;
    return cfg != nullptr ? cfg->timeoutEnable : 0;
}

int CDataOperator::setMainTable(const char* name) {
    if (m_sqlite != nullptr || name == nullptr) {
        DB_ERR(kBit, "mainTable is invalid, setMainTable failed\n");
        return -101;
    }
    m_mainTable = name;
    return 0;
}

int CDataOperator::setRowLimit(const char* table, int64_t limit) {
    // Allowed only between setMainTable and attach. The main table's limit goes to a member of its
    // own, so its name must be known first. The triggers made by attach carry the index of an
    // entry, so m_entries must not change afterwards.
    if (m_sqlite != nullptr || m_mainTable.empty() || table == nullptr) {
        DB_ERR(kBit, "can only be set before attach after setmaintable:%s\n",
               table != nullptr ? table : "");
        return -1;
    }
    std::lock_guard<std::mutex> lock(m_rowCountLock);
    if (m_mainTable == table) {
        m_mainRowLimit = limit;
        return 0;
    }
    RowCountEntry entry{};
    copyText(entry.tableName, table, sizeof(entry.tableName));
    entry.rowLimit = limit;
    m_entries.push_back(entry);
    return 0;
}

CDataOperator::RowCountEntry* CDataOperator::findEntry(const char* table) {
    if (table == nullptr) return nullptr;
    // The pointer returned goes into m_entries and stays good while attached, as entries are added
    // only before attach. Callers that read or change the counters through it hold m_rowCountLock.
    for (auto& e : m_entries) {
        if (std::strncmp(e.tableName, table, 64) == 0) return &e;
    }
    return nullptr;
}

bool CDataOperator::countDeletedRow(int64_t handle) {
    // Only the temporary triggers of this connection call this, with the index of a counter.
    std::lock_guard<std::mutex> lock(m_rowCountLock);
    if (handle < 0 || static_cast<size_t>(handle) >= m_entries.size()) return false;
    // Only the pending delta is lowered: the delete is not committed yet, and a rollback can still
    // drop the change.
    m_entries[static_cast<size_t>(handle)].pendingDelta -= 1;
    return true;
}

// Returns 0, or a negative code with the operator left unattached. m_sqlite is set before the rows
// are counted because the counting queries use it, and it is cleared again if the counts or the
// triggers fail. The connection is only borrowed: detach lets go of it without closing it.
int CDataOperator::attach(sqlite3* db) {
    if (db == nullptr) {
        DB_ERR(kBit, "db is invalid, attach failed\n");
        return -101;
    }
    if (m_sqlite != nullptr) {
        DB_ERR(kBit, "DB has been set\n");
        return -21;
    }
    if (m_mainTable.empty()) {
        DB_ERR(kBit, "MainTable has not been set\n");
        return -21;
    }
    // Posts until a count is left over for this thread. The next loop drains whatever else is free
    // and one count is put back, so exactly one transaction can hold the semaphore afterwards.
    while (!m_transSem.tryTake()) {
        m_transSem.post();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    while (m_transSem.tryTake()) {
    }
    m_transSem.post();
    {
        std::lock_guard<std::mutex> lock(m_transIdLock);
        m_transId = TRANS_ID_NONE;
    }
    m_sqlite = db;
    int r = getAllTableRowNumInit();
    if (r < 0) {
        m_sqlite = nullptr;
        return r;
    }
    if (!m_entries.empty()) {
        int t = addTriggerForRowCount();
        if (t < 0) {
            m_sqlite = nullptr;
            return t;
        }
    }
    DB_INFO(kBit, "attach success,m_sqlite[%p],m_maindb[%p]\n", static_cast<void*>(db),
            static_cast<void*>(db));
    return r;
}

void CDataOperator::releaseSemaphoreForDetach() {
    // Each post can let one thread waiting in transBegin go on. The loop ends when a count is left
    // for this thread, and that count is put back. With m_detaching set, a woken thread returns
    // -102 and posts again, which wakes the next one; kind 0x82 is the exception and goes on.
    while (!m_transSem.tryTake()) {
        m_transSem.post();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_transSem.post();
}

int CDataOperator::detachWait() {
    DB_INFO(kBit, "wait to detach now\n");
    // Set before the semaphore is posted, so that a thread woken in transBegin meets the flag at
    // its second check and does not begin. The row loops of insert, update, remove and query look
    // at it after a row and stop with -102.
    m_detaching = 1;
    releaseSemaphoreForDetach();
    return 0;
}

int CDataOperator::detach() {
    // The order below matters: statements are finalized and triggers dropped while m_sqlite is
    // still set, and only then is the connection let go. sqlite3_close refuses a connection with
    // unfinalized statements, and the triggers call back into this object.
    releaseSemaphoreForDetach();
    {
        std::lock_guard<std::mutex> lock(m_sessionLock);
        for (auto& [id, node] : m_sessions) {
            // A session in use is reported and then freed like the others, so threads have to be
            // out of the statement methods by now.
            if (node.inUse != 0) DB_WARN(kBit, "session still in use when detach destroy it\n");
            freeSessionStatements(node);
        }
        m_sessions.clear();
    }
    if (m_sqlite != nullptr) dropTriggerForRowCount();
    // Normalise to exactly one free count and no open transaction for the next attach.
    while (m_transSem.tryTake()) {
    }
    m_transSem.post();
    {
        std::lock_guard<std::mutex> lock(m_transIdLock);
        m_transId = TRANS_ID_NONE;
    }
    {
        std::lock_guard<std::mutex> lock(m_rowCountLock);
        // Deltas of a transaction that never reached transCommit must not leak into the next
        // attach.
        m_mainPending = 0;
        for (auto& e : m_entries) e.pendingDelta = 0;
    }
    m_sqlite = nullptr;
    m_detaching = 0;
    return 0;
}

// ---- transactions ---------------------------------------------------------------------------

uint32_t CDataOperator::addThreadTag(uint32_t id) const {
    // Kinds 0 and 0x80 upwards get the calling thread's tag in their middle bits: 0x81000005 on a
    // thread with tag 0x1170 becomes 0x81117005. Kinds 1 to 0x7F keep the tag the caller put in,
    // and a 0 there lets any thread join, commit or roll back.
    uint32_t kind = kindOf(id);
    if (kind == 0 || kind >= 0x80) id = (id & 0xFF0000FFu) | (threadTag() << 8);
    return id;
}

// Returns 0 when the caller owns a new transaction, 1 when a call of kind 0x81 joined one that is
// open, and a negative code on failure. Only a caller that got 0 has to end the transaction; the
// statement methods keep the value in joined for that purpose.
int CDataOperator::transBegin(uint32_t id) {
    if (m_sqlite == nullptr) return -1;
    // Kind 0x82 is let through even while a detach is waiting.
    if (m_detaching != 0 && kindOf(id) != 0x82) {
        DB_WARN(kBit, "sqlite will detach later %x [%s]\n", id, m_fileName.c_str());
        return -102;
    }
    int waitMs;
    {
        std::lock_guard<std::mutex> lock(m_transIdLock);
        id = addThreadTag(id);
        // Joining takes kind 0x81 and an open transaction of a kind below 0x80 that belongs to
        // this thread or has tag 0. This is tested before the semaphore, because the thread would
        // otherwise wait for the very count its own outer transaction holds.
        if (kindOf(id) == 0x81 && kindOf(m_transId) < 0x80 &&
            (tagOf(m_transId) == 0 || tagOf(m_transId) == tagOf(id))) {
            return 1;
        }
        // The low byte counts steps of 100 ms: 5 waits 500 ms and 255 waits 25.5 s. A 0 stands for
        // one minute.
        waitMs = (id & 0xFF) != 0 ? static_cast<int>(id & 0xFF) * 100 : 60000;
    }
    if (!m_transSem.take(waitMs)) {
        DB_ERR(kBit, "pend time out for %dms[%x,%x]\n", waitMs, id, m_transId);
        return -5;
    }
    std::lock_guard<std::mutex> lock(m_transIdLock);
    // Tested a second time because detachWait may have run while this thread was waiting. The
    // count goes back so that the next waiter wakes up too.
    if (m_detaching != 0 && kindOf(id) != 0x82) {
        DB_WARN(kBit, "sqlite will detach later\n");
        m_transSem.post();
        return -102;
    }
    // These two kinds hold the semaphore without an SQL transaction. transCommit and transRollBack
    // leave out the SQL for them in the same way.
    if (kindOf(id) == 0x82 || kindOf(id) == 0x83) {
        m_transId = id;
        return 0;
    }
    char* err = nullptr;
    int rc = sqlite3_exec(m_sqlite, "begin;", nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        DB_ERR(kBit, "sqlite3_exec failed, ret:%d, errmsg:%s, transBegin failed\n", rc,
               err != nullptr ? err : "");
        sqlite3_free(err);
        // The caller sees a failure and will neither commit nor roll back, so the count has to be
        // given back here.
        m_transId = TRANS_ID_NONE;
        m_transSem.post();
        return -rc;
    }
    m_transId = id;
    return 0;
}

// Ends the transaction only if id has the kind of the open one and, where that one is tagged,
// comes from the same thread. A call of kind 0x81 inside a transaction of a kind below 0x80
// returns 1 and leaves the commit to the outer owner.
int CDataOperator::transCommit(uint32_t id) {
    if (m_sqlite == nullptr) {
        DB_ERR(kBit, "m_sqlite is invalid, transCommit failed\n");
        return -1;
    }
    std::lock_guard<std::mutex> lock(m_transIdLock);
    id = addThreadTag(id);
    if (tagOf(m_transId) != 0 && tagOf(m_transId) != tagOf(id)) {
        DB_ERR(kBit, "not same thread [%08x,%08x][%s]\n", id, m_transId, m_fileName.c_str());
        return -1;
    }
    if (kindOf(id) == kindOf(m_transId)) {
        if (kindOf(id) == 0x82 || kindOf(id) == 0x83) {
            m_transId = TRANS_ID_NONE;
            m_transSem.post();
            return 0;
        }
        int rc;
        {
            CTimeChecker timer(kBit, "commit", m_fileName.c_str());
            rc = execSql(m_sqlite, "commit transaction;");
        }
        if (rc != SQLITE_OK) {
            DB_ERR(kBit, "transCommit failed, ret:%d, errmsg:%s, need rollbac\n", rc,
                   sqlite3_errmsg(m_sqlite));
            // The transaction and its semaphore count are still held on this path. The caller has
            // to go on with transRollBack, or later calls of transBegin run into their time-out.
            return -rc;
        }
        m_transId = TRANS_ID_NONE;
        m_transSem.post();
        // The committed counts move only now that SQLite has accepted the commit: 100 rows with 5
        // inserted and 2 deleted have a delta of 3 and become 103. m_transIdLock is still held, so
        // a writer let in by the post above cannot get through transBegin before the deltas are
        // back at 0.
        std::lock_guard<std::mutex> counts(m_rowCountLock);
        m_maintableRowNum += m_mainPending;
        m_mainPending = 0;
        for (auto& e : m_entries) {
            e.rowNum += e.pendingDelta;
            e.pendingDelta = 0;
        }
        return 0;
    }
    if (kindOf(m_transId) < 0x80 && kindOf(id) == 0x81) return 1;
    DB_ERR(kBit, "not same transacion [%08x,%08x][%s]\n", id, m_transId, m_fileName.c_str());
    return -1;
}

// Once the id matches, the semaphore is given back and the pending counts are dropped even if the
// SQL rollback fails, so later writers are not blocked. The SQLite code then comes back negated.
// Nothing is changed when the kind or the thread does not match.
int CDataOperator::transRollBack(uint32_t id) {
    if (m_sqlite == nullptr) {
        DB_ERR(kBit, "m_sqlite is invalid, transRollBack failed\n");
        return -1;
    }
    std::lock_guard<std::mutex> lock(m_transIdLock);
    id = addThreadTag(id);
    if (tagOf(m_transId) != 0 && tagOf(m_transId) != tagOf(id)) {
        DB_WARN(kBit, "not same thread [%08x,%08x][%s]\n", id, m_transId, m_fileName.c_str());
        return -1;
    }
    if (kindOf(id) == kindOf(m_transId)) {
        int rc = SQLITE_OK;
        if (kindOf(id) != 0x82 && kindOf(id) != 0x83) {
            CTimeChecker timer(kBit, "rollback", m_fileName.c_str());
            rc = execSql(m_sqlite, "rollback transaction;");
            if (rc != SQLITE_OK)
                DB_ERR(kBit, "transRollBack failed, ret:%d, errmsg:%s\n", rc,
                       sqlite3_errmsg(m_sqlite));
        }
        m_transId = TRANS_ID_NONE;
        m_transSem.post();
        std::lock_guard<std::mutex> counts(m_rowCountLock);
        m_mainPending = 0;
        for (auto& e : m_entries) e.pendingDelta = 0;
        return -rc;
    }
    // A joined call has nothing of its own to undo: its changes stay in the transaction until the
    // outer owner ends it.
    if (kindOf(m_transId) < 0x80 && kindOf(id) == 0x81) return 1;
    DB_WARN(kBit, "not same transacion [%08x,%08x][%s]\n", id, m_transId, m_fileName.c_str());
    return -1;
}

int CDataOperator::transState() {
    if (m_sqlite == nullptr) {
        DB_ERR(kBit, "m_sqlite is invalid\n");
        // Reported as busy, so a caller that waits for 0 does not take a detached operator for an
        // idle one.
        return 1;
    }
    std::lock_guard<std::mutex> lock(m_transIdLock);
    return m_transId != TRANS_ID_NONE ? 1 : 0;
}

// ---- sessions -------------------------------------------------------------------------------

void CDataOperator::freeSessionStatements(SessionNode& node) {
    // sqlite3_finalize accepts null, so sessions whose hash statements were never prepared can
    // pass through here. The pointers are cleared, which makes a second call harmless.
    sqlite3_finalize(node.stmt);
    node.stmt = nullptr;
    if (node.hashInfo != nullptr) {
        sqlite3_finalize(node.hashInfo->ascending);
        sqlite3_finalize(node.hashInfo->descending);
        delete node.hashInfo;
        node.hashInfo = nullptr;
    }
}

CDataOperator::SessionNode* CDataOperator::getSession(uint64_t id) {
    // Marks the session as in use and returns a pointer to the map's own node. The mark keeps
    // eraseSession, the time-out check and the clean-up in saveSession from freeing it, so each
    // successful call needs a releaseSession or finishSession. A thread that asks for a session it
    // has not released yet would wait for itself.
    std::unique_lock<std::mutex> lock(m_sessionLock);
    auto it = m_sessions.find(id);
    if (it == m_sessions.end()) return nullptr;
    if (it->second.stmt == nullptr) {
        DB_ERR(kBit, "in map session is null %llu\n", static_cast<unsigned long long>(id));
        freeSessionStatements(it->second);
        m_sessions.erase(it);
        return nullptr;
    }
    while (it->second.inUse != 0) {
        DB_WARN(kBit, "session can not be use in multiThread session(%llu) in use now wait 20ms\n",
                static_cast<unsigned long long>(id));
        // The lock is dropped for the sleep, or the other user could not release the session. The
        // lookup has to be repeated because the session may have been erased meanwhile, which
        // leaves the old iterator dangling.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lock.lock();
        it = m_sessions.find(id);
        if (it == m_sessions.end()) return nullptr;
    }
    it->second.inUse = 1;
    // A time of 0 means that the session is not under the time-out check, and it has to stay 0.
    if (it->second.lastUseMs != 0) it->second.lastUseMs = dbNowMs();
    return &it->second;
}

int CDataOperator::releaseSession(uint64_t id) {
    std::lock_guard<std::mutex> lock(m_sessionLock);
    auto it = m_sessions.find(id);
    if (it == m_sessions.end()) {
        DB_ERR(kBit, "no such session(%llu) can not release\n",
               static_cast<unsigned long long>(id));
        return -1;
    }
    // The statement stays cached and keeps its position. query depends on this between two pages.
    it->second.inUse = 0;
    return 0;
}

// Refuses a session that is in use, so a caller releases its own first. An id that is not in the
// map counts as erased.
bool CDataOperator::eraseSession(uint64_t id) {
    std::lock_guard<std::mutex> lock(m_sessionLock);
    auto it = m_sessions.find(id);
    if (it == m_sessions.end()) return true;
    if (it->second.inUse != 0) {
        DB_ERR(kBit, "session(%llu) in use cannot erase\n", static_cast<unsigned long long>(id));
        return false;
    }
    freeSessionStatements(it->second);
    m_sessions.erase(it);
    return true;
}

// On success the map owns the node's statement and hash data, and the caller must not free them.
// On false they still belong to the caller; keepSession frees them in that case.
bool CDataOperator::saveSession(uint64_t id, const SessionNode& node) {
    if (node.stmt == nullptr) {
        DB_ERR(kBit, "statement is null, sessionId:%llu\n", static_cast<unsigned long long>(id));
        return false;
    }
    std::lock_guard<std::mutex> lock(m_sessionLock);
    if (m_sessions.count(id) != 0) {
        DB_ERR(kBit, "statement has exist in map, sessionId:%llu\n",
               static_cast<unsigned long long>(id));
        return false;
    }
    // A session is keyed by the unique ids of its tables, which never come back once a table is
    // destroyed: the statements of tables that are gone can never be used again and are freed
    // here, so callers that make a table per call do not fill the cache.
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        const uint32_t low = static_cast<uint32_t>(it->first),
                       high = static_cast<uint32_t>(it->first >> 32);
        // The upper half of a key is 0 where a single table made the key, so it is tested only
        // when set. One missing table is enough to make the session useless.
        const bool gone = !tableExists(low) || (high != 0 && !tableExists(high));
        if (gone && it->second.inUse == 0) {
            freeSessionStatements(it->second);
            it = m_sessions.erase(it);
        } else {
            ++it;
        }
    }
    SessionNode copy = node;
    copy.inUse = 0;
    m_sessions[id] = copy;
    return true;
}

void CDataOperator::finishSession(uint64_t id, bool erase) {
    // Released first, since eraseSession refuses a session in use. If 129 sessions are cached, the
    // one just used goes and 128 remain.
    releaseSession(id);
    if (erase || getSessionNum() > static_cast<int>(kSessionLimit)) eraseSession(id);
}

CDataOperator::SessionNode* CDataOperator::openSession(uint64_t id, const std::string& sql,
                                                       HashInfo* hash, int timeoutBit,
                                                       PrepareReport report, const char* lostText,
                                                       int& failure) {
    // Takes over hash on every path: it is deleted if the prepare fails and otherwise handed on in
    // made, to be freed with the session. failure is written only when null is returned. The node
    // returned is already marked as in use.
    SessionNode made;
    int rc = sqlite3_prepare_v2(m_sqlite, sql.c_str(), -1, &made.stmt, nullptr);
    if (rc != SQLITE_OK) {
        report(m_sqlite, rc, sql);
        sqlite3_finalize(made.stmt);
        delete hash;
        failure = -rc;
        return nullptr;
    }
    made.hashInfo = hash;
    SessionNode* node = keepSession(id, made, timeoutBit, lostText);
    if (node == nullptr) failure = -101;
    return node;
}

CDataOperator::SessionNode* CDataOperator::keepSession(uint64_t id, SessionNode& made,
                                                       int timeoutBit, const char* lostText) {
    if ((timeoutBits() & timeoutBit) != 0) {
        if (timeoutBit == kQueryTimeout) {
            DB_WARN(kBit, "query will check timeout [%llu]\n", static_cast<unsigned long long>(id));
        }
        // A time other than 0 puts the session under sessionTimeOutCheck, which passes over
        // sessions at 0.
        made.lastUseMs = dbNowMs();
    }
    // If another thread has saved the same id in the meantime, this statement is freed and the
    // lookup below returns the other thread's session.
    if (!saveSession(id, made)) freeSessionStatements(made);
    SessionNode* node = getSession(id);
    if (node == nullptr) DB_ERR(kBit, "%s", lostText);
    return node;
}

int CDataOperator::joinSessionTransaction(uint64_t id) {
    // On a negative result the session is already released and erased, so the caller returns at
    // once and must not touch its node again.
    int joined = transBegin(TRANS_TYPE_JOIN);
    if (joined < 0) {
        DB_ERR(kBit, "transBegin failed\n");
        finishSession(id, true);
    }
    return joined;
}

int CDataOperator::commitJoined(int joined, int result) {
    // With joined at 1 an outer transaction is open: its owner commits, and the result passes
    // through unchanged. If the commit of an own transaction fails, its code replaces the result.
    if (joined != 0) return result;
    int c = transCommit(TRANS_TYPE_JOIN);
    if (c < 0) {
        DB_ERR(kBit, "transCommit failed, do rollback\n");
        transRollBack(TRANS_TYPE_JOIN);
        return c;
    }
    return result;
}

int CDataOperator::resetSession(uint64_t id) {
    SessionNode* node = getSession(id);
    // Ends a query that was left before its last page. -12 means that there is no such session,
    // and -5 that another thread took it between the release and the erase.
    if (node == nullptr) return -12;
    sqlite3_clear_bindings(node->stmt);
    sqlite3_reset(node->stmt);
    releaseSession(id);
    return eraseSession(id) ? 0 : -5;
}

int CDataOperator::getSessionNum() {
    std::lock_guard<std::mutex> lock(m_sessionLock);
    int n = static_cast<int>(m_sessions.size());
    if (n >= static_cast<int>(kSessionLimit)) DB_WARN(kBit, "%d session exist, sessin leak!\n", n);
    return n;
}

void CDataOperator::sessionTimeOutCheck() {
    const DBCfg* cfg = m_cfgManager != nullptr ? m_cfgManager->getDBCfg() : nullptr;
    // The setting is an exponent: 0 gives 2 minutes and 3 gives 2 << 3 = 16 minutes, or 960000 ms.
    // Without a configuration the limit is one hour.
    int64_t timeoutMs = cfg != nullptr ? (int64_t{2} << cfg->timeout) * 60000 : 3600000;
    int64_t now = dbNowMs();
    std::lock_guard<std::mutex> lock(m_sessionLock);
    // m_idleMark holds the time of construction or of the last pass that found no timed session.
    // With bit 16 set and no such pass for more than four limits, timed sessions that are not in
    // use are closed however recently they were used. With a limit of 2 minutes that happens after
    // 8 minutes.
    bool global =
        cfg != nullptr && (cfg->timeoutEnable & 16) != 0 && now - m_idleMark > 4 * timeoutMs;
    if (global) DB_WARN(kBit, "global session timeout close all session than care timeout\n");
    bool anyTimed = false;
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        SessionNode& node = it->second;
        if (node.lastUseMs == 0) {
            ++it;
            continue;
        }
        anyTimed = true;
        if (now - node.lastUseMs >= timeoutMs || global) {
            // A session in use outlives even the global time-out; a later pass gets another chance
            // to close it.
            if (node.inUse != 0) {
                DB_WARN(kBit, "session in use now\n");
                ++it;
                continue;
            }
            DB_INFO(kBit, "THIS session timeout close it[%llu]\n",
                    static_cast<unsigned long long>(it->first));
            freeSessionStatements(node);
            it = m_sessions.erase(it);
            continue;
        }
        ++it;
    }
    if (!anyTimed) m_idleMark = now;
}

// ---- row counts -----------------------------------------------------------------------------

int64_t CDataOperator::getTableRowNumInit(const char* table) {
    // Counts by SQL, both at attach and for tables that have no counter. A negative result is a
    // negated SQLite code, so callers test for less than 0.
    CTimeChecker timer(kBit, "rowNum count", m_fileName.c_str());
    sqlite3_stmt* stmt = nullptr;
    std::string sql = std::string("select count(*) from ") + table;
    int rc = sqlite3_prepare_v2(m_sqlite, sql.c_str(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        DB_ERR(kBit, "prepare failed, ret:%d, errmsg:%s\n", rc, sqlite3_errmsg(m_sqlite));
        sqlite3_finalize(stmt);
        return -rc;
    }
    rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW) {
        DB_ERR(kBit, "step failed errcode:%d, errmsg:%s, ret:%d\n", sqlite3_errcode(m_sqlite),
               sqlite3_errmsg(m_sqlite), rc);
        sqlite3_finalize(stmt);
        return -rc;
    }
    int64_t n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return n;
}

int CDataOperator::getAllTableRowNumInit() {
    int64_t main = getTableRowNumInit(m_mainTable.c_str());
    if (main < 0) {
        DB_ERR(kBit, "get tablename(%s) rownum failed m_maintableRowNum:%lld\n",
               m_mainTable.c_str(), static_cast<long long>(main));
        return static_cast<int>(main);
    }
    // The counts are read first and stored afterwards: the row-count lock is never held while
    // SQL runs, since the counting triggers take it from inside SQLite.
    std::vector<int64_t> counts;
    for (auto& e : m_entries) {
        // counts is matched with m_entries by position, so the walk ends at an empty name and does
        // not skip it.
        if (e.tableName[0] == '\0') break;
        int64_t n = m_mainTable == e.tableName ? main : getTableRowNumInit(e.tableName);
        if (n < 0) {
            DB_ERR(kBit, "get tableName(%s) rownum failed m_rowLimit:%lld\n", e.tableName,
                   static_cast<long long>(n));
            return static_cast<int>(n);
        }
        counts.push_back(n);
    }
    std::lock_guard<std::mutex> lock(m_rowCountLock);
    m_maintableRowNum = main;
    m_mainPending = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        m_entries[i].rowNum = counts[i];
        m_entries[i].pendingDelta = 0;
    }
    return 0;
}

int64_t CDataOperator::getTableRowNum(const char* table) {
    if (table == nullptr) {
        DB_ERR(kBit, "m_mainTable:%s is null\n", m_mainTable.c_str());
        return -101;
    }
    if (m_sqlite == nullptr) {
        DB_ERR(kBit, "sqlite:%s is null\n", m_fileName.c_str());
        return -102;
    }
    {
        std::lock_guard<std::mutex> lock(m_rowCountLock);
        // Tables with a counter answer from memory with the committed count; changes of an open
        // transaction are not in it.
        if (m_mainTable == table) return m_maintableRowNum;
        for (auto& e : m_entries) {
            if (std::strncmp(e.tableName, table, 64) == 0) return e.rowNum;
        }
    }
    // The row-count lock is free again before SQL runs, and the shared statement lock keeps the
    // row loops of writers out while the rows are counted.
    std::shared_lock<std::shared_mutex> read(m_statementLock);
    return getTableRowNumInit(table);
}

int64_t CDataOperator::getMainTableRowNum() {
    std::lock_guard<std::mutex> lock(m_rowCountLock);
    return m_maintableRowNum;
}

void CDataOperator::addPending(const char* table, int delta) {
    // Notes rows added or removed by the running transaction. transCommit and transRollBack settle
    // the deltas, so this has to be called before them. A table without a counter is ignored.
    std::lock_guard<std::mutex> lock(m_rowCountLock);
    if (m_mainTable == table) {
        m_mainPending += delta;
        return;
    }
    RowCountEntry* e = findEntry(table);
    if (e != nullptr) e->pendingDelta += delta;
}

void CDataOperator::cancelCommitted(const char* table) {
    std::lock_guard<std::mutex> lock(m_rowCountLock);
    if (m_mainTable == table) {
        // Overwrites the delta and does not add to it: with 500 committed and 3 pending rows it
        // becomes -500, and the commit arrives at 0.
        m_mainPending = static_cast<int32_t>(-m_maintableRowNum);
        return;
    }
    RowCountEntry* e = findEntry(table);
    if (e != nullptr) e->pendingDelta = static_cast<int32_t>(-e->rowNum);
}

int CDataOperator::rowLimitCheck(const char* table, ITable* data) {
    // Judges the whole batch before its first row goes in and counts the pending rows as well.
    // With a limit of 1000, 995 committed and 3 pending rows, 2 more still fit and 3 more give
    // -106. A batch without rows is refused with -1.
    int r = data->getDataRowNum();
    if (r < 1) {
        DB_ERR(kBit, "%s table is not correct\n", table);
        return -1;
    }
    std::lock_guard<std::mutex> lock(m_rowCountLock);
    if (m_mainTable == table) {
        // For the main table a limit of 0 means that there is none.
        if (m_mainRowLimit == 0) return 0;
        if (m_mainRowLimit < m_maintableRowNum + r + m_mainPending) {
            DB_ERR(kBit, "%s row limit is match %d + %lld + %d > %lld \n", table, r,
                   static_cast<long long>(m_maintableRowNum), m_mainPending,
                   static_cast<long long>(m_mainRowLimit));
            return -106;
        }
    }
    RowCountEntry* e = findEntry(table);
    if (e != nullptr && e->rowLimit < e->rowNum + r + e->pendingDelta) {
        DB_ERR(kBit, "%s row limit is match %d + %lld + %d > %lld \n", table, r,
               static_cast<long long>(e->rowNum), e->pendingDelta,
               static_cast<long long>(e->rowLimit));
        return -106;
    }
    return 0;
}

std::string CDataOperator::triggerSql(size_t entry) const {
    // The index is written into the trigger and comes back as the argument of countDeletedRow.
    // Entry 2 for table t becomes "create temp trigger if not exists t_delete after delete on t
    // for each row begin select _dataRowCount(2);end". A temp trigger belongs to this connection
    // and is not stored in the database file.
    char sql[512];
    std::snprintf(
        sql, sizeof(sql),
        "create temp trigger if not exists %s_delete after delete on %s for each row begin select "
        "_dataRowCount(%zu);end",
        m_entries[entry].tableName, m_entries[entry].tableName, entry);
    return sql;
}

int CDataOperator::addTriggerForRowCount() {
    // The operator itself is the user data of the function, so the triggers must be gone before it
    // is deleted. detach takes care of that.
    int rc = sqlite3_create_function(m_sqlite, "_dataRowCount", 1, SQLITE_UTF8, this,
                                     rowCountFunction, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        DB_ERR(kBit, "create funxtion _dataRowCount failed, ret:%d, errmsg:%s\n", rc,
               sqlite3_errmsg(m_sqlite));
        return -rc;
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].tableName[0] == '\0') continue;
        std::string sql = triggerSql(i);
        DB_DEBUG(kBit, "triBuf:%s\n", sql.c_str());
        rc = execSql(m_sqlite, sql);
        if (rc != SQLITE_OK) {
            DB_ERR(kBit, "create trigger failed, ret:%d, errmsg:%s\n", rc,
                   sqlite3_errmsg(m_sqlite));
            return -rc;
        }
    }
    return 0;
}

void CDataOperator::dropTriggerForRowCount() {
    // A failed drop is only logged and the loop goes on, so the other triggers still get dropped.
    for (auto& e : m_entries) {
        if (e.tableName[0] == '\0') continue;
        char sql[128];
        std::snprintf(sql, sizeof(sql), "drop trigger if exists %s_delete;", e.tableName);
        int rc = execSql(m_sqlite, sql);
        if (rc != SQLITE_OK)
            DB_ERR(kBit, "drop trigger failed. ret:%d, errmsg:%s\n", rc, sqlite3_errmsg(m_sqlite));
    }
}

// ---- binding and hash columns ---------------------------------------------------------------

bool CDataOperator::bindRow(sqlite3_stmt* stmt, int row, ITable* table, int offset) {
    if (stmt == nullptr || table == nullptr || m_sqlite == nullptr) {
        DB_ERR(kBit, "TableData is invalid, mySqliteBind failed\n");
        return false;
    }
    // Offset 0 starts a fresh set of values, and the reset is needed because SQLite does not bind
    // to a statement that has been stepped and not reset. A larger offset adds values behind those
    // already bound, which clearing would wipe out.
    if (offset == 0) {
        sqlite3_clear_bindings(stmt);
        sqlite3_reset(stmt);
    }
    int cols = table->getColNum();
    for (int c = 0; c < cols; ++c) {
        // SQLite counts parameters from 1: with offset 2 the first column goes to parameter 3.
        int param = offset + c + 1;
        int rc = SQLITE_OK;
        auto col = static_cast<uint32_t>(c);
        auto r = static_cast<uint32_t>(row);
        switch (table->getColType(col)) {
            case COL_KIND_INT: {
                int v = 0;
                if (!table->getData(col, r, v)) return false;
                rc = sqlite3_bind_int(stmt, param, v);
                reportBindFailure(m_sqlite, rc, "sqlite3_bind_int");
                break;
            }
            case COL_KIND_INT64: {
                int64_t v = 0;
                if (!table->getData(col, r, v)) return false;
                rc = sqlite3_bind_int64(stmt, param, v);
                reportBindFailure(m_sqlite, rc, "sqlite3_bind_int64");
                break;
            }
            case COL_KIND_DOUBLE: {
                double v = 0;
                if (!table->getData(col, r, v)) return false;
                rc = sqlite3_bind_double(stmt, param, v);
                reportBindFailure(m_sqlite, rc, "sqlite3_bind_doubles");
                break;
            }
            case COL_KIND_STRING: {
                const char* v = nullptr;
                if (!table->getData(col, r, v)) return false;
                // With SQLITE_STATIC SQLite keeps the pointer and makes no copy. The table's data
                // must stay in place until the value is cleared or bound anew, which for a paged
                // query means until the last page.
                rc = sqlite3_bind_text(stmt, param, v, -1, SQLITE_STATIC);
                reportBindFailure(m_sqlite, rc, "sqlite3_bind_text");
                break;
            }
            case COL_KIND_BLOB: {
                const void* data = nullptr;
                int length = table->getDataBuffer(col, r, data);
                // Null with length 0 can mean an empty blob or a row that cannot be read; getData
                // tells the two apart.
                if (data == nullptr && length == 0) {
                    CPacket probe;
                    if (!table->getData(col, r, probe)) return false;
                }
                // A null pointer would bind SQL NULL, whereas another pointer with length 0 binds
                // an empty blob.
                rc = sqlite3_bind_blob(stmt, param, data != nullptr ? data : "", length,
                                       SQLITE_STATIC);
                reportBindFailure(m_sqlite, rc, "sqlite3_bind_blob");
                break;
            }
            default:
                DB_ERR(kBit, "TableDataType is invalid, mySqliteBind failed\n");
                return false;
        }
        if (rc != SQLITE_OK) return false;
    }
    return true;
}

// The first condition-value column that stands for hashed data narrows the WHERE clause to the
// key range of its hash column, provided the condition tests that column for equality.
CDataOperator::HashInfo* CDataOperator::condHashInfo(ITable* condValue, const char* cond,
                                                     std::string& prefix) {
    if (condValue == nullptr || m_relation == nullptr) return nullptr;
    int cols = condValue->getColNum();
    for (int c = 0; c < cols; ++c) {
        char name[64];
        if (!condValue->getColName(static_cast<uint32_t>(c), name)) continue;
        // Null for an ordinary column, otherwise the name of the column that holds this column's
        // hash.
        const char* hashCol = m_relation->getHashValueCol(name);
        if (hashCol == nullptr) continue;
        char mark = 0;
        m_relation->getTableNameByCol(hashCol, mark, nullptr, 0);
        const char* at = std::strstr(cond, name);
        if (at == nullptr) {
            DB_WARN(kBit, "in condTable has %s but in cond %s not\n", name, cond);
            return nullptr;
        }
        // Steps over the character behind the name and any blanks after it, then expects '=' or
        // "is". For "data = ?" p stops at the '='. Under another test, such as "data like ?", rows
        // with quite different hashes may match, so the range must not be added.
        const char* p = at + std::strlen(name);
        if (*p != '\0') ++p;
        while (*p == ' ') ++p;
        if (!(*p == '=' || std::strncmp(p, "is", 2) == 0 || std::strncmp(p, "IS", 2) == 0))
            return nullptr;
        // Owned by the caller, which passes it on to openSession.
        auto* info = new HashInfo;
        info->column = static_cast<uint8_t>(c);
        info->type = static_cast<uint8_t>(condValue->getColType(static_cast<uint32_t>(c)));
        info->mark = mark;
        info->keyColumn = hashCol;
        // The range stands in front of the condition, so its two parameters come before those of
        // condValue. The condition itself stays in the statement, because the range can also cover
        // rows that hold other data.
        prefix = std::string(hashCol) + " >= ? and " + hashCol + " <= ? and ";
        return info;
    }
    return nullptr;
}

bool CDataOperator::bindHashRange(sqlite3_stmt* stmt, HashInfo* info, ITable* values, int row,
                                  int offset) {
    const void* data = nullptr;
    int length = 0;
    if (hashData(info->column, info->type, values, row, data, length) != 0) {
        DB_ERR(kBit, "getHashData failed\n");
        return false;
    }
    // Mirrors probeHashKey, which stores colliding rows above a negative hash and below any other.
    // With a depth of 2, hash 100 gives 98 to 100 and hash -100 gives -100 to -98. Going up from
    // negative values and down from the rest cannot overflow.
    int64_t h = hashOf(info->mark, data, length);
    int64_t low = h < 0 ? h : h - m_hashConflictDeep;
    int64_t high = h < 0 ? h + m_hashConflictDeep : h;
    return sqlite3_bind_int64(stmt, offset + 1, low) == SQLITE_OK &&
           sqlite3_bind_int64(stmt, offset + 2, high) == SQLITE_OK;
}

void CDataOperator::saveConflictDeep() {
    // Opening with "w+" empties the file, so the line written here is all it holds afterwards.
    FILE* file = std::fopen(fsPath((m_path + "_cfg").c_str()).c_str(), "w+");
    if (file == nullptr) {
        DB_ERR(kBit, "open cfg file failed\n");
        return;
    }
    std::fprintf(file, "hashConflictDeep = %d\n", m_hashConflictDeep);
    std::fclose(file);
}

// Finds the key for a new row: from the hash it goes one key at a time, up if the hash is negative
// and down otherwise, until a key is free. If other data already sits at 100 and 99, hash 100
// gives 98, at a depth of 2. insert calls this with the exclusive statement lock held, so the key
// is still free when the row is stored.
int64_t CDataOperator::probeHashKey(HashInfo* info, const void* data, int length) {
    int64_t h = hashOf(info->mark, data, length);
    sqlite3_stmt* stmt = h < 0 ? info->ascending : info->descending;
    if (stmt == nullptr) {
        DB_ERR(kBit, "HASH stmt is NULL\n");
        return 0;
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    int rc = sqlite3_bind_int64(stmt, 1, h);
    if (rc != SQLITE_OK)
        DB_ERR(kBit, "bind hash value failed, ret:%d, errmsg:%s\n", rc, sqlite3_errmsg(m_sqlite));
    int64_t d = 0;
    bool same = false;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        int64_t key = sqlite3_column_int64(stmt, 0);
        // The rows come sorted from the hash outwards, so a key other than the expected one shows
        // a gap, and the expected key is free.
        if (key != h + d) break;
        const void* stored = sqlite3_column_blob(stmt, 1);
        int storedLength = sqlite3_column_bytes(stmt, 1);
        int n = std::min(storedLength, length);
        if (stored != nullptr && storedLength == length &&
            std::memcmp(stored, data, static_cast<size_t>(n)) == 0) {
            DB_WARN(kBit, "data is same\n");
            // Ends the search on the key of the equal row, so the insert that follows is treated
            // as a duplicate. The depth is left alone because no new row goes in.
            same = true;
            break;
        }
        d += h < 0 ? 1 : -1;
    }
    // Reset at once, because a select that is left half read keeps its read on the database open.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    int64_t depth = d < 0 ? -d : d;
    // The depth only grows and is saved right away. If it lagged behind, bindHashRange would
    // search too narrow a range and miss the row stored here.
    if (!same && depth > m_hashConflictDeep) {
        m_hashConflictDeep = static_cast<int>(depth);
        saveConflictDeep();
    }
    return h + d;
}

// ---- statements -----------------------------------------------------------------------------

int CDataOperator::insert(const char* table, ITable* data, std::list<int>* failedRows,
                          int64_t* rowIds) {
    if (m_sqlite == nullptr || table == nullptr || data == nullptr) {
        DB_ERR(kBit, "ptr is invalid, insert failed, m_sqlite:%p, table:%p, data:%p\n",
               static_cast<void*>(m_sqlite), static_cast<const void*>(table),
               static_cast<void*>(data));
        return -101;
    }
    CTimeChecker timer(kBit, "insert", table);
    int limit = rowLimitCheck(table, data);
    if (limit < 0) {
        setLastError(0x100E0000);
        return limit;
    }
    // The cached statement is found by the id of the table object alone. Target table and columns
    // are fixed by the first call, so the same object cannot serve another target while its
    // session is cached.
    uint64_t sessionId = data->getUniqueId();
    SessionNode* node = getSession(sessionId);
    if (node == nullptr) {
        SessionNode made;
        int cols = data->getColNum();
        std::string names, marks;
        HashInfo* hash = nullptr;
        for (int c = 0; c < cols; ++c) {
            char name[64];
            if (!data->getColName(static_cast<uint32_t>(c), name)) {
                DB_ERR(kBit, "getColName failed\n");
                delete hash;
                return -101;
            }
            if (m_relation != nullptr) {
                char mark = 0;
                // Hash columns are computed here, so a caller that supplies one is refused.
                if (m_relation->getTableNameByCol(name, mark, nullptr, 0) == 0 &&
                    (mark == ' ' || mark == '!')) {
                    DB_ERR(kBit, "hash value can not be insert\n");
                    delete hash;
                    return -101;
                }
                const char* hashCol = m_relation->getHashValueCol(name);
                // Only the first hashed column counts. hash belongs to this method until made
                // takes it over, hence the deletes on the early returns.
                if (hash == nullptr && hashCol != nullptr) {
                    hash = new HashInfo;
                    hash->column = static_cast<uint8_t>(c);
                    hash->type = static_cast<uint8_t>(data->getColType(static_cast<uint32_t>(c)));
                    hash->keyColumn = hashCol;
                    m_relation->getTableNameByCol(hashCol, hash->mark, nullptr, 0);
                }
            }
            names += (c > 0 ? "," : "") + std::string(name);
            marks += c > 0 ? ",?" : "?";
        }
        std::string dataCol;
        if (hash != nullptr) {
            char name[64];
            data->getColName(hash->column, name);
            dataCol = name;
        }
        // The hash column goes last. For columns a and b with hash column k the text is "insert
        // into t (a,b,k) values(?,?,?)": bindRow fills the first two parameters and the third is
        // bound separately.
        std::string sql = std::string("insert into ") + table + " (" + names +
                          (hash != nullptr ? "," + hash->keyColumn : "") + ") values(" +
                          (hash != nullptr ? "?," : "") + marks + ")";
        DB_INFO(DB_LOG_SQL_TRACE, "INSERT SQL  %s\n", sql.c_str());
        int rc = sqlite3_prepare_v2(m_sqlite, sql.c_str(), -1, &made.stmt, nullptr);
        if (rc != SQLITE_OK) {
            DB_ERR(kBit, "sqlite3_prepare_v2 failed %s, errmsg:%s\n", sql.c_str(),
                   sqlite3_errmsg(m_sqlite));
            DB_ERR(kBit, "insert prepare failed\n");
            sqlite3_finalize(made.stmt);
            delete hash;
            return -rc;
        }
        if (hash != nullptr) {
            // From here on freeSessionStatements(made) frees hash as well, so it must not be
            // deleted separately.
            made.hashInfo = hash;
            if (hash->mark != ' ' && hash->mark != '!') {
                DB_ERR(kBit, "%s not a hash\n", hash->keyColumn.c_str());
                freeSessionStatements(made);
                return -2;
            }
            char owner[64] = {0};
            char type = 0;
            // The table name written to owner is the one both probes read. The first probe walks
            // up from a hash and serves negative hashes; the second walks down and serves the
            // rest.
            m_relation->getTableNameByCol(hash->keyColumn.c_str(), type, owner, sizeof(owner));
            char tmp[256];
            std::snprintf(tmp, sizeof(tmp), "select %s, %s from %s where %s >= ? order by %s asc;",
                          hash->keyColumn.c_str(), dataCol.c_str(), owner, hash->keyColumn.c_str(),
                          hash->keyColumn.c_str());
            int a = sqlite3_prepare_v2(m_sqlite, tmp, -1, &hash->ascending, nullptr);
            std::snprintf(tmp, sizeof(tmp), "select %s, %s from %s where %s <= ? order by %s desc;",
                          hash->keyColumn.c_str(), dataCol.c_str(), owner, hash->keyColumn.c_str(),
                          hash->keyColumn.c_str());
            int b = sqlite3_prepare_v2(m_sqlite, tmp, -1, &hash->descending, nullptr);
            if (a != SQLITE_OK || b != SQLITE_OK) {
                DB_ERR(kBit, "cannot prepare tmpsql:%s, errmsg:%s\n", tmp,
                       sqlite3_errmsg(m_sqlite));
                DB_ERR(kBit, "hash prepare failed\n");
                freeSessionStatements(made);
                return -2;
            }
        }
        node = keepSession(sessionId, made, kInsertTimeout, "can not get session node\n");
        if (node == nullptr) return -101;
    }

    int result = 0;
    int rows = data->getDataRowNum();
    if (rows == -1) {
        DB_ERR(kBit, "data is invalid!\n");
        finishSession(sessionId, true);
        return -101;
    }
    // The semaphore comes before the statement lock, as in update and remove. Waiting for it with
    // the lock held would block the thread whose transaction is open and which needs the lock for
    // its next statement.
    int joined = joinSessionTransaction(sessionId);
    if (joined < 0) return joined;
    std::list<int> localFailed;
    std::list<int>& failed = failedRows != nullptr ? *failedRows : localFailed;
    failed.clear();
    int inserted = 0;
    bool aborted = false;
    {
        std::unique_lock<std::shared_mutex> write(m_statementLock);
        // Parameters are numbered from 1, so their count is also the index of the last one, which
        // takes the hash key.
        int params = sqlite3_bind_parameter_count(node->stmt);
        for (int i = 0; i < rows; ++i) {
            if (!bindRow(node->stmt, i, data, 0)) {
                failed.push_back(i);
                if (rowIds != nullptr) rowIds[i] = -1;
                continue;
            }
            int64_t key = 0;
            if (node->hashInfo != nullptr) {
                const void* hashed = nullptr;
                int length = 0;
                if (hashData(node->hashInfo->column, node->hashInfo->type, data, i, hashed,
                             length) != 0) {
                    DB_ERR(kBit, "getHashData failed\n");
                    failed.push_back(i);
                    if (rowIds != nullptr) rowIds[i] = -1;
                    continue;
                }
                key = probeHashKey(node->hashInfo, hashed, length);
                if (sqlite3_bind_int64(node->stmt, params, key) != SQLITE_OK)
                    DB_ERR(kBit, "bindHashValue failed.\n");
            }
            int rc = sqlite3_step(node->stmt);
            if (rc == SQLITE_DONE) {
                if (rowIds != nullptr)
                    rowIds[i] = key != 0 ? key : sqlite3_last_insert_rowid(m_sqlite);
                inserted += sqlite3_changes(m_sqlite);
            } else if (rc == SQLITE_FULL ||
                       (rc == SQLITE_IOERR && sqlite3_extended_errcode(m_sqlite) == 778)) {
                // This ends the whole batch and not just one row. An own transaction is rolled
                // back, so the ids already handed out for earlier rows are replaced by -1.
                DB_ERR(kBit,
                       "sqlite3_step failed, ret:%d, errmsg:%s, extended_errcode:%d, do rollback\n",
                       rc, sqlite3_errmsg(m_sqlite), sqlite3_extended_errcode(m_sqlite));
                sqlite3_reset(node->stmt);
                if (joined == 0) transRollBack(TRANS_TYPE_JOIN);
                failed.clear();
                for (int k = 0; rowIds != nullptr && k < i; ++k) rowIds[k] = -1;
                result = -13;
                aborted = true;
                break;
            } else {
                failed.push_back(i);
                if (rowIds != nullptr) rowIds[i] = -rc;
                DB_ERR(kBit, "sqlite3_step failed.ret:%d, errmsg:%s\n", rc,
                       sqlite3_errmsg(m_sqlite));
                // A duplicate of hashed data collides on its key (primary key) rather than on
                // UNIQUE.
                int extended = sqlite3_extended_errcode(m_sqlite);
                if (extended == SQLITE_CONSTRAINT_UNIQUE ||
                    extended == SQLITE_CONSTRAINT_PRIMARYKEY)
                    setLastError(0x100E0004);
            }
            sqlite3_reset(node->stmt);
            if (m_detaching != 0) {
                // A waiting detach stops the batch after the current row. A joined transaction is
                // left for its owner to end.
                if (joined == 0) transRollBack(TRANS_TYPE_JOIN);
                failed.clear();
                for (int k = 0; rowIds != nullptr && k < rows; ++k) rowIds[k] = -1;
                result = -102;
                aborted = true;
                break;
            }
        }
    }
    if (!aborted) {
        // Has to come before the commit, because transCommit is what moves the pending delta into
        // the row count.
        addPending(table, inserted);
        if (joined == 0) {
            int c = transCommit(TRANS_TYPE_JOIN);
            if (c < 0) {
                DB_ERR(kBit, "transCommit failed, do rollback, errmsg:%s\n",
                       sqlite3_errmsg(m_sqlite));
                transRollBack(TRANS_TYPE_JOIN);
                failed.clear();
                for (int k = 0; rowIds != nullptr && k < rows; ++k) rowIds[k] = -1;
                result = c;
                aborted = true;
            }
        }
        if (!aborted) result = inserted;
    }
    if (result > 0) ++m_changeCount;
    // The statement is kept for the next batch from the same table object unless this one failed.
    finishSession(sessionId, result < 0);
    return result;
}

// Row i of data is written to the records that cond selects with row i of condValue, and the
// result is the sum of changed rows. Unlike insert, the first failing row ends the call, and an
// own transaction is rolled back as a whole.
int CDataOperator::update(const char* table, ITable* data, const char* cond, ITable* condValue) {
    if (m_sqlite == nullptr || table == nullptr || data == nullptr || cond == nullptr) {
        DB_ERR(kBit, "ptr is invalid, update failed m_sqlite:%p, table:%p, data:%p, cond:%p\n",
               static_cast<void*>(m_sqlite), static_cast<const void*>(table),
               static_cast<void*>(data), static_cast<const void*>(cond));
        return -101;
    }
    int rows = data->getDataRowNum();
    if (condValue != nullptr && condValue->getDataRowNum() != rows) {
        DB_ERR(kBit, "condValue rownum(%d) is not equal tabledata rownum(%d)\n",
               condValue->getDataRowNum(), rows);
        return -101;
    }
    // Without condition values each row would go to the same records, so exactly one row is
    // accepted.
    if (condValue == nullptr && rows != 1) {
        DB_ERR(kBit, "cond(%s), data rownum(%d) is invalid\n", cond, rows);
        return -101;
    }
    CTimeChecker timer(kBit, "update", table);
    // The condition table's id fills the upper half and the data table's the lower: 7 and 5 give
    // 0x0000000700000005. The text of cond is not part of the key, so a pair of table objects has
    // to keep the same target and condition while its session is cached.
    uint64_t sessionId =
        condValue != nullptr
            ? (static_cast<uint64_t>(condValue->getUniqueId()) << 32) | data->getUniqueId()
            : data->getUniqueId();
    SessionNode* node = getSession(sessionId);
    if (node == nullptr) {
        std::string sets;
        int cols = data->getColNum();
        for (int c = 0; c < cols; ++c) {
            char name[64];
            if (!data->getColName(static_cast<uint32_t>(c), name)) {
                DB_ERR(kBit, "getColName failed, update failed\n");
                return -101;
            }
            if (m_relation != nullptr) {
                // The stored key is derived from the data. New data under the old key could no
                // longer be found through its hash.
                if (m_relation->getHashValueCol(name) != nullptr) {
                    DB_ERR(kBit, "upate hash data is not allowed\n");
                    return -101;
                }
                char mark = 0;
                if (m_relation->getTableNameByCol(name, mark, nullptr, 0) == 0 &&
                    (mark == ' ' || mark == '!')) {
                    DB_ERR(kBit, "upate hash value is not allowed\n");
                    return -101;
                }
            }
            sets += (c > 0 ? "," : "") + std::string(name) + " = ?";
        }
        std::string prefix;
        HashInfo* hash = condHashInfo(condValue, cond, prefix);
        std::string sql =
            std::string("update ") + table + " set " + sets + " where " + prefix + cond;
        DB_INFO(DB_LOG_SQL_TRACE, "update sql is %s, \n", sql.c_str());
        auto report = [](sqlite3* db, int, const std::string&) {
            DB_ERR(kBit, "sqlite3_prepare_v2 failed, errmsg:%s\n", sqlite3_errmsg(db));
        };
        int failure = 0;
        node = openSession(sessionId, sql, hash, kUpdateTimeout, report, "get session failed\n",
                           failure);
        if (node == nullptr) return failure;
    }
    int joined = joinSessionTransaction(sessionId);
    if (joined < 0) return joined;
    int result = 0;
    {
        std::unique_lock<std::shared_mutex> write(m_statementLock);
        int n = data->getColNum();
        for (int i = 0; i < rows && result >= 0; ++i) {
            if (!bindRow(node->stmt, i, data, 0)) {
                DB_ERR(kBit, "mySqliteBind failed\n");
                result = -1;
                break;
            }
            // Parameters follow the order of the statement's text. With three data columns and a
            // hash range, 1 to 3 are the new values, 4 and 5 the range, and the condition values
            // start at 6.
            int offset = n;
            if (condValue != nullptr) {
                if (node->hashInfo != nullptr) {
                    if (!bindHashRange(node->stmt, node->hashInfo, condValue, i, offset)) {
                        result = -1;
                        break;
                    }
                    offset += 2;
                }
                if (!bindRow(node->stmt, i, condValue, offset)) {
                    DB_ERR(kBit, "mySqliteBind failed\n");
                    result = -1;
                    break;
                }
            }
            int rc = sqlite3_step(node->stmt);
            sqlite3_reset(node->stmt);
            if (rc != SQLITE_DONE) {
                DB_ERR(kBit, "sqlite3_step failed, ret:%d, errmsg:%s\n", rc,
                       sqlite3_errmsg(m_sqlite));
                result = -rc;
                break;
            }
            result += sqlite3_changes(m_sqlite);
            // Ends the loop through its own condition and leads to the rollback below.
            if (m_detaching != 0) result = -102;
        }
    }
    if (result < 0) {
        if (joined == 0) transRollBack(TRANS_TYPE_JOIN);
    } else {
        result = commitJoined(joined, result);
    }
    if (result > 0) ++m_changeCount;
    // Without condValue the key holds only the data table's id, so a later call with another cond
    // would pick up this statement. It is therefore dropped each time.
    finishSession(sessionId, result < 0 || condValue == nullptr);
    return result;
}

// Without condValue, cond is complete SQL text that runs once and is not cached. With it, a cached
// statement runs once for each row of condValue. The result is the number of deleted rows or a
// negative code.
int CDataOperator::remove(const char* table, const char* cond, ITable* condValue) {
    if (m_sqlite == nullptr || table == nullptr || cond == nullptr) {
        DB_ERR(kBit, "ptr is invalid, remove failed m_sqlite:%p, table:%p, cond:%p\n",
               static_cast<void*>(m_sqlite), static_cast<const void*>(table),
               static_cast<const void*>(cond));
        return -101;
    }
    CTimeChecker timer(kBit, "remove", table);
    if (condValue == nullptr) {
        int joined = transBegin(TRANS_TYPE_JOIN);
        if (joined < 0) {
            DB_ERR(kBit, "transBegin failed\n");
            return joined;
        }
        int n = 0;
        int rc;
        {
            // The statement lock comes first and the guard, which takes the trigger lock, second.
            // They are destroyed in reverse, so the trigger is back before another writer can step
            // its rows.
            std::unique_lock<std::shared_mutex> write(m_statementLock);
            TriggerGuard guard(*this, table);
            std::string sql = std::string("delete from ") + table + " where " + cond;
            DB_INFO(DB_LOG_SQL_TRACE, "remove sql is %s, \n", sql.c_str());
            char* err = nullptr;
            rc = sqlite3_exec(m_sqlite, sql.c_str(), nullptr, nullptr, &err);
            if (rc != SQLITE_OK) {
                DB_ERR(kBit, "do remove sqlite3_exec failed.ret:%d, errmsg:%s, sqlbuff:%s\n", rc,
                       err ? err : "", sql.c_str());
                sqlite3_free(err);
            } else {
                // Counts only the rows this statement deleted directly. Rows that a foreign key
                // action removes from other tables are not included; those are left to the
                // triggers of their tables.
                n = sqlite3_changes(m_sqlite);
            }
        }
        if (rc != SQLITE_OK) {
            if (joined == 0) transRollBack(TRANS_TYPE_JOIN);
            return -rc;
        }
        if (n > 0) ++m_changeCount;
        addPending(table, -n);
        return commitJoined(joined, n);
    }
    // The key is the id of condValue alone, so table and cond have to stay the same for that
    // object while its session is cached.
    uint64_t sessionId = condValue->getUniqueId();
    SessionNode* node = getSession(sessionId);
    if (node == nullptr) {
        std::string prefix;
        HashInfo* hash = condHashInfo(condValue, cond, prefix);
        std::string sql = std::string("delete from ") + table + " where " + prefix + cond;
        DB_INFO(DB_LOG_SQL_TRACE, "remove sql is %s, \n", sql.c_str());
        auto report = [](sqlite3* db, int, const std::string&) {
            DB_ERR(kBit, "sqlite3_prepare_v2 failed. errmsg:%s\n", sqlite3_errmsg(db));
        };
        int failure = 0;
        node = openSession(sessionId, sql, hash, kRemoveTimeout, report,
                           "can not get session node\n", failure);
        if (node == nullptr) return failure;
    }
    int joined = joinSessionTransaction(sessionId);
    if (joined < 0) return joined;
    int count = 0;
    int failure = 0;
    {
        std::unique_lock<std::shared_mutex> write(m_statementLock);
        TriggerGuard guard(*this, table);
        int rows = condValue->getDataRowNum();
        for (int i = 0; i < rows; ++i) {
            bool bound;
            if (node->hashInfo != nullptr) {
                // bindRow resets and clears only at offset 0. Here it starts at 2, behind the
                // range, so both must happen before the range is bound.
                sqlite3_reset(node->stmt);
                sqlite3_clear_bindings(node->stmt);
                bound = bindHashRange(node->stmt, node->hashInfo, condValue, i, 0) &&
                        bindRow(node->stmt, i, condValue, 2);
            } else {
                bound = bindRow(node->stmt, i, condValue, 0);
            }
            if (!bound) {
                DB_ERR(kBit, "mySqliteBind failed\n");
                failure = -1;
                break;
            }
            int rc = sqlite3_step(node->stmt);
            sqlite3_reset(node->stmt);
            if (rc != SQLITE_DONE) {
                DB_ERR(kBit, "sqlite3_step failed, ret:%d, errmsg:%s\n", rc,
                       sqlite3_errmsg(m_sqlite));
                failure = -rc;
                break;
            }
            count += sqlite3_changes(m_sqlite);
            if (m_detaching != 0) {
                failure = -102;
                break;
            }
        }
    }
    // Noted before failure is looked at. An own rollback sets the delta back to 0, while in a
    // joined transaction the rows deleted so far stay deleted and have to be counted.
    addPending(table, -count);
    int result = count;
    if (failure < 0) {
        DB_ERR(kBit, "transCommit failed, do rollback\n");
        if (joined == 0) transRollBack(TRANS_TYPE_JOIN);
        result = failure;
    } else {
        result = commitJoined(joined, result);
    }
    if (result > 0) ++m_changeCount;
    finishSession(sessionId, result < 0);
    return result;
}

// Reads one page. A sessionId of 0 starts a query; if the page fills up it comes back with a
// value, and passing that in again continues with the next row. When the rows run out or fetching
// fails it is 0 again. With room for 10 rows, 25 hits arrive as 10, 10 and 5, and 20 hits as 10,
// 10 and 0.
int CDataOperator::query(ITable* result, const char* tables, const char* cond, uint64_t& sessionId,
                         ITable* condValue, const char* options) {
    if (m_sqlite == nullptr || result == nullptr || tables == nullptr) {
        DB_ERR(kBit, "ptr is invalid, query failed m_sqlite:%p, tables:%p, data:%p\n",
               static_cast<void*>(m_sqlite), static_cast<const void*>(tables),
               static_cast<void*>(result));
        return -101;
    }
    if (cond == nullptr) {
        DB_ERR(kBit, "cond is invalid, query failed\n");
        return -101;
    }
    if (condValue != nullptr && condValue->getDataRowNum() != 1) {
        DB_ERR(kBit, "condValue should have only one row, query failed\n");
        return -101;
    }
    // Held shared, so queries run side by side but not while insert, update or remove steps its
    // rows. It is not held between two pages.
    std::shared_lock<std::shared_mutex> read(m_statementLock);
    CTimeChecker timer(kBit, "query", tables);
    uint64_t key;
    SessionNode* node = nullptr;
    if (sessionId != 0) {
        // The statement goes on with the values bound by the first call. condValue must therefore
        // live until the last page, since its text is bound by pointer, and both tables must still
        // exist, since saveSession frees the sessions of tables that are gone.
        key = sessionId;
        node = getSession(key);
        if (node == nullptr) {
            DB_ERR(kBit, "no such session\n");
            sessionId = 0;
            return -101;
        }
    } else {
        key = condValue != nullptr
                  ? (static_cast<uint64_t>(condValue->getUniqueId()) << 32) | result->getUniqueId()
                  : result->getUniqueId();
        node = getSession(key);
        // Without condValue the key says nothing about cond, so the cached statement may belong to
        // another condition. It is released first because eraseSession refuses a session in use.
        if (node != nullptr && condValue == nullptr) {
            releaseSession(key);
            eraseSession(key);
            node = nullptr;
        }
        if (node == nullptr) {
            std::string names;
            int cols = result->getColNum();
            for (int c = 0; c < cols; ++c) {
                char name[64];
                if (!result->getColName(static_cast<uint32_t>(c), name)) {
                    DB_ERR(kBit, "getColName failed\n");
                    return -101;
                }
                names += (c > 0 ? "," : "") + std::string(name);
            }
            std::string prefix;
            HashInfo* hash = condHashInfo(condValue, cond, prefix);
            bool distinct = options != nullptr && std::strstr(options, "distinct") != nullptr;
            std::string sql = std::string("select ") + (distinct ? "distinct " : "") + names +
                              " from " + tables + " where " + prefix + cond;
            DB_INFO(DB_LOG_SQL_TRACE, "query sql is %s[%s]\n", sql.c_str(), m_fileName.c_str());
            auto report = [](sqlite3* db, int rc, const std::string& text) {
                DB_ERR(kBit, "sqlite3_prepare_v2 failed. ret:%d, errmsg:%s, sqlbuff:%s\n", rc,
                       sqlite3_errmsg(db), text.c_str());
            };
            int failure = 0;
            node = openSession(key, sql, hash, kQueryTimeout, report, "can not get session\n",
                               failure);
            if (node == nullptr) return failure;
        }
        if (condValue != nullptr) {
            bool bound;
            if (node->hashInfo != nullptr) {
                // The same two steps as in remove: the range takes parameters 1 and 2, and bindRow
                // at offset 2 would not reset the statement.
                sqlite3_reset(node->stmt);
                sqlite3_clear_bindings(node->stmt);
                bound = bindHashRange(node->stmt, node->hashInfo, condValue, 0, 0) &&
                        bindRow(node->stmt, 0, condValue, 2);
                if (!bound) {
                    finishSession(key, true);
                    return -101;
                }
            } else if (!bindRow(node->stmt, 0, condValue, 0)) {
                DB_ERR(kBit, "mySqliteBind failed\n");
                finishSession(key, true);
                return -20;
            }
        } else {
            sqlite3_reset(node->stmt);
        }
        sessionId = key;
    }
    // fill
    result->reset();
    int capacity = result->getRowNum();
    int cols = result->getColNum();
    int fill = 0;
    int rows = 0;
    for (; rows < capacity; ++rows) {
        int rc = sqlite3_step(node->stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            DB_ERR(kBit, "query falied, errmsg:%s\n", sqlite3_errmsg(m_sqlite));
            fill = -rc;
            break;
        }
        // Columns are matched by position, which works because the select list was built from the
        // same table's columns. The first failed append ends both loops.
        for (int c = 0; c < cols && fill == 0; ++c) {
            auto col = static_cast<uint32_t>(c);
            switch (result->getColType(col)) {
                case COL_KIND_INT: {
                    int v = sqlite3_column_int(node->stmt, c);
                    if (!result->appendData(col, v)) {
                        DB_ERR(kBit, "data appendData Int(%d) failed\n", v);
                        fill = -101;
                    }
                    break;
                }
                case COL_KIND_INT64: {
                    int64_t v = sqlite3_column_int64(node->stmt, c);
                    if (!result->appendData(col, v)) {
                        DB_ERR(kBit, "data appendData Int64(%lld) failed\n",
                               static_cast<long long>(v));
                        fill = -101;
                    }
                    break;
                }
                case COL_KIND_DOUBLE: {
                    double v = sqlite3_column_double(node->stmt, c);
                    if (!result->appendData(col, v)) {
                        DB_ERR(kBit, "data appendData double(%f) failed\n", v);
                        fill = -101;
                    }
                    break;
                }
                case COL_KIND_STRING: {
                    const char* v =
                        reinterpret_cast<const char*>(sqlite3_column_text(node->stmt, c));
                    // SQL NULL arrives as a null pointer and is stored as an empty text.
                    if (!result->appendData(col, v != nullptr ? v : "")) {
                        DB_ERR(kBit, "data appendData char(%s) failed\n", v != nullptr ? v : "");
                        fill = -101;
                    }
                    break;
                }
                case COL_KIND_BLOB: {
                    const void* blob = sqlite3_column_blob(node->stmt, c);
                    int length = sqlite3_column_bytes(node->stmt, c);
                    CPacket packet = makePacket(blob, static_cast<uint32_t>(length));
                    if (!result->appendData(col, packet)) {
                        DB_ERR(kBit, "data appendData blob failed\n");
                        fill = -101;
                    }
                    break;
                }
                default:
                    break;
            }
        }
        if (fill != 0) break;
        if (m_detaching != 0) {
            fill = -102;
            ++rows;
            break;
        }
    }
    int count = result->getDataRowNum();
    // A full page leaves the statement where it stands, without a reset, and the next call steps
    // on from there. Whether more rows follow is not known yet, so a last page can be empty.
    if (fill == 0 && rows == capacity) {
        releaseSession(key);
        return count;
    }
    if (node->stmt != nullptr) {
        // The reset ends the statement's read on the database, and clearing drops the pointers
        // into condValue's data.
        sqlite3_reset(node->stmt);
        sqlite3_clear_bindings(node->stmt);
    } else {
        DB_ERR(kBit, "node->stmt is NULL\n");
    }
    // An upper half of 0 means that there was no condValue, and the next such call would discard
    // the statement anyway. The others stay cached for new condition values.
    finishSession(key, fill != 0 || (key >> 32) == 0);
    sessionId = 0;
    return fill != 0 ? fill : count;
}

// cols, expr and cond are pieces of SQL that go into the statement as they are: "a", "a + 1" and
// "b = 2" on table t give "UPDATE t SET a = a + 1 WHERE b = 2". Text values inside them must come
// already quoted. The result is the number of changed rows or a negative code.
int CDataOperator::customUpdate(const char* table, const char* cols, const char* expr,
                                const char* cond) {
    if (m_sqlite == nullptr || table == nullptr || cols == nullptr || expr == nullptr ||
        cond == nullptr) {
        DB_ERR(kBit,
               "ptr is invalid, update failed: m_sqlite:%p, table:%p, cols:%p, expr:%p, cond:%p\n",
               static_cast<void*>(m_sqlite), static_cast<const void*>(table),
               static_cast<const void*>(cols), static_cast<const void*>(expr),
               static_cast<const void*>(cond));
        return -101;
    }
    CTimeChecker timer(kBit, "customUpdate", m_fileName.c_str());
    int joined = transBegin(TRANS_TYPE_JOIN);
    if (joined < 0) {
        DB_ERR(kBit, "transBegin failed\n");
        return joined;
    }
    std::string sql =
        std::string("UPDATE ") + table + " SET " + cols + " = " + expr + " WHERE " + cond;
    DB_INFO(kBit, "custom update sql:%s\n", sql.c_str());
    char* err = nullptr;
    int rc = sqlite3_exec(m_sqlite, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        DB_ERR(kBit, "update failed:%d, %s\n", rc, err != nullptr ? err : "");
        sqlite3_free(err);
        if (joined == 0) transRollBack(TRANS_TYPE_JOIN);
        return -rc;
    }
    // Read before the commit runs another statement. The row counters are not touched, as an
    // update neither adds nor removes rows.
    int n = sqlite3_changes(m_sqlite);
    if (joined == 0) {
        int c = transCommit(TRANS_TYPE_JOIN);
        if (c < 0) {
            transRollBack(TRANS_TYPE_JOIN);
            return c;
        }
    }
    if (n > 0) ++m_changeCount;
    return n;
}

// Empties the named tables, or each table of the relation helper's order if names is empty. A name
// that is not in that order is passed over. Returns 0 or a negative code, not a number of rows.
int CDataOperator::removeAll(const std::list<std::string>& names) {
    // Taken after the statement lock, as a remove takes it: the other order lets a remove and a
    // removeAll of two threads wait for each other.
    std::unique_lock<std::recursive_mutex> triggers(m_triggerLock, std::defer_lock);
    std::list<std::string> order;
    if (m_relation != nullptr) m_relation->getTableOrder(order, nullptr);
    int joined = transBegin(TRANS_TYPE_JOIN);
    if (joined < 0) {
        DB_ERR(kBit, "transBegin failed\n");
        return joined;
    }
    auto named = [&](const std::string& t) {
        if (names.empty()) return true;
        for (const auto& n : names) {
            if (n == t) return true;
        }
        return false;
    };
    int failure = 0;
    {
        std::unique_lock<std::shared_mutex> write(m_statementLock);
        triggers.lock();
        if (names.empty()) execSql(m_sqlite, "PRAGMA foreign_keys = OFF;");
        // Without a delete trigger SQLite can clear a table as a whole and need not visit each
        // row.
        for (auto& e : m_entries) {
            if (e.tableName[0] == '\0' || !named(e.tableName)) continue;
            char sql[128];
            std::snprintf(sql, sizeof(sql), "drop trigger if exists %s_delete;", e.tableName);
            DB_DEBUG(kBit, "drop:%s\n", sql);
            if (execSql(m_sqlite, sql) != SQLITE_OK) DB_ERR(kBit, "drop:%s failed\n", sql);
        }
        // Goes from the last table of the order to the first, so a table is emptied before those
        // that stand ahead of it.
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            if (!named(*it)) continue;
            std::string sql = "delete from " + *it;
            char* err = nullptr;
            int rc = sqlite3_exec(m_sqlite, sql.c_str(), nullptr, nullptr, &err);
            if (rc != SQLITE_OK) {
                DB_ERR(kBit, "do remove sqlite3_exec failed.ret:%d, errmsg:%s, sqlbuff:%s\n", rc,
                       err ? err : "", sql.c_str());
                sqlite3_free(err);
                failure = -rc;
                break;
            }
            // Lets the commit bring the counter to 0. If a later table fails, an own rollback
            // drops the delta again.
            cancelCommitted(it->c_str());
        }
    }
    if (joined == 0) {
        if (failure == 0) {
            int c = transCommit(TRANS_TYPE_JOIN);
            if (c < 0) {
                transRollBack(TRANS_TYPE_JOIN);
                failure = c;
            }
        } else {
            transRollBack(TRANS_TYPE_JOIN);
        }
    }
    // Done after an own transaction has ended, with the trigger lock still held. A rollback has
    // already brought the dropped triggers back, and "if not exists" makes the new creation
    // harmless in that case.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].tableName[0] == '\0' || !named(m_entries[i].tableName)) continue;
        std::string sql = triggerSql(i);
        if (execSql(m_sqlite, sql) != SQLITE_OK) DB_ERR(kBit, "create(%s) failed\n", sql.c_str());
    }
    if (names.empty()) execSql(m_sqlite, "PRAGMA foreign_keys = ON;");
    ++m_changeCount;
    if (failure == 0) DB_INFO(kBit, "remove all success\n");
    return failure;
}

int CDataOperator::vacuum(int) {
    if (m_sqlite == nullptr) {
        DB_ERR(kBit, "m_sqlite invalid\n");
        return -101;
    }
    CTimeChecker timer(kBit, "vacuum", m_fileName.c_str());
    // SQLite refuses VACUUM inside an open transaction, so this has to be a kind for which
    // transBegin sends no "begin". The semaphore alone keeps the transactions of other threads
    // out.
    int r = transBegin(TRANS_TYPE_VACUUM);
    if (r < 0) {
        DB_ERR(kBit, "transBegin(TRANS_TYPE_VACUUM) failed\n");
        return r;
    }
    const DBCfg* cfg = m_cfgManager != nullptr ? m_cfgManager->getDBCfg() : nullptr;
    // In mode 1 the compacted database goes into a file of its own, named after backPath with
    // "_vacuum" added, and the open one is not rewritten. The copy is left in place on success.
    bool intoCopy = cfg != nullptr && cfg->vacuumMode == 1;
    std::string copy;
    int rc;
    if (intoCopy) {
        copy = fsPath((std::string(cfg->backPath) + "_vacuum").c_str());
        // VACUUM INTO fails if the target already exists with content, so a copy from an earlier
        // run has to go first.
        std::remove(copy.c_str());
        // The copy's path is bound, not written into the statement between quotes: a backup
        // path with a quote in it would otherwise end the text and run what follows.
        sqlite3_stmt* stmt = nullptr;
        rc = sqlite3_prepare_v2(m_sqlite, "vacuum into ?", -1, &stmt, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, copy.c_str(), -1, SQLITE_TRANSIENT);
            rc = sqlite3_step(stmt);
            // A finished step reports SQLITE_DONE; it is mapped to SQLITE_OK so that both modes
            // share the check below.
            if (rc == SQLITE_DONE) rc = SQLITE_OK;
        }
        sqlite3_finalize(stmt);
    } else {
        rc = execSql(m_sqlite, "vacuum");
    }
    int c = rc == SQLITE_OK ? transCommit(TRANS_TYPE_VACUUM) : -1;
    if (rc != SQLITE_OK || c < 0) {
        DB_ERR(kBit, "vacuum faild %s\n", sqlite3_errmsg(m_sqlite));
        if (c >= 0 || rc != SQLITE_OK) transRollBack(TRANS_TYPE_VACUUM);
        // A run that failed may have left an incomplete copy behind.
        if (intoCopy) std::remove(copy.c_str());
        return rc != SQLITE_OK ? -rc : c;
    }
    ++m_changeCount;
    return 0;
}

}  // namespace Zorvan::Database
