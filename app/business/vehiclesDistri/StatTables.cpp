/*
 * Keeps the rows of one statistic in two databases with the same table layout, and opens them,
 * inserts, reads and deletes. The constructor tries to open both through createDataBase, which
 * sets a store's db only once the helper has started. The row operations then hold that store's
 * mutex and work on its db, while callers fill and read rows through callbacks on row sets built
 * by makeRowTable. A failed opening leaves the store without a db, marked for another attempt only
 * when the file system was short of room; reopenAtPeriod makes that attempt. The deletions all end
 * in remove, and CStatStore forwards to one store or the other.
 */
#include "app/business/vehiclesDistri/StatTables.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <list>

#include "app/database/CompatDataBase.h"
#include "app/database/Table.h"
#include "app/framework/FrameworkLog.h"
#include "app/framework/SpecialConfigTool.h"
#include "platform/path/CameraPath.h"

namespace Zorvan {
namespace Intelli {

using namespace Database;

// The description starts value-initialised, so whatever is not passed in stays zero. The name is
// copied into the struct, so the caller's string need not outlive the call.
ColCfg statColumn(const char* name, uint16_t type, uint16_t attr, uint32_t length) {
    ColCfg c{};
    copyText(c.name, name, sizeof(c.name));
    c.type = type;
    c.attr = attr;
    c.length = length;
    return c;
}

CStatTables::CStatTables(const std::string& directory, Spec spec)
    : m_directory(directory), m_spec(std::move(spec)) {
    m_stores[fiveMinute].label = "5M";
    m_stores[oneHour].label = "1H";
    // The label and file name must be in place before createDataBase runs, because it builds the
    // path and its log lines from them. A failed opening does not stop construction; isOpen tells
    // the outcome.
    for (int w = 0; w < 2; ++w) {
        m_stores[w].fileName = m_spec.fileNames[w];
        createDataBase(static_cast<Which>(w));
    }
}

CStatTables::~CStatTables() {
    for (Store& store : m_stores) {
        std::lock_guard<std::mutex> guard(store.mutex);
        destroyTable(store.insertTable);
        destroyTable(store.readTable);
        store.db = Component::TComPtr<IDBHelper>();
    }
}

// Describes columns start to start+n-1 of the spec, renumbered from 0: with start 1, spec column 1
// becomes column 0 of the row set. The caller owns the result and gives it back with destroyTable.
ITable* CStatTables::makeRowTable(unsigned n, unsigned start, uint32_t rows) const {
    const unsigned total = static_cast<unsigned>(m_spec.columns.size());
    // Testing start first keeps total - start from wrapping below zero. With 10 columns, n 9 and
    // start 1 pass, while n 10 and start 1 are refused.
    if (start > total || n > total - start) {
        APP_ERROR("%s , %s info is NULL or num less optOffset :%u !\n", __FILE__, __func__, n);
        return nullptr;
    }
    ITable* table = createTable();
    if (table == nullptr) {
        APP_ERROR("insertTalble is NULL !\n");
        return nullptr;
    }
    std::vector<ColCfg> cols(n);
    for (unsigned i = 0; i < n; ++i) {
        copyText(cols[i].name, m_spec.columns[start + i].name, sizeof(cols[i].name));
        cols[i].type = m_spec.columns[start + i].type;
    }
    if (!table->setTableAttr(TableAttr{rows, n, cols.data()})) {
        APP_ERROR("setTableAttr is failed!\n");
        // The table is not yet known to any store here, so it has to be released before leaving.
        destroyTable(table);
        return nullptr;
    }
    return table;
}

namespace {

// Below this much free space a store that cannot be opened is taken to lack room: a database's
// first pages, its journal and its write-ahead log need far less, and a camera's flash that holds
// more has failed for another reason.
const uint64_t kRoomToOpen = 1024 * 1024;

// The bytes free to us on the file system of a directory (of its nearest existing parent when it
// could not be made); -1 when that cannot be told.
int64_t freeBytes(std::filesystem::path dir) {
    std::error_code ec;
    // Climbs to the nearest directory that exists. The root is its own parent, which ends the loop
    // there; a relative path with no existing part ends up empty and gives -1.
    while (!dir.empty() && !std::filesystem::exists(dir, ec) && dir != dir.parent_path())
        dir = dir.parent_path();
    struct statvfs vfs {};
    if (dir.empty() || ::statvfs(dir.c_str(), &vfs) != 0) return -1;
    // Available blocks times the fragment size, widened before multiplying. For example, 200
    // blocks of 4096 bytes are 819200 bytes, which is below kRoomToOpen.
    return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

}  // namespace

void CStatTables::createDataBase(Which which) {
    Store& store = m_stores[which];
    // A store that cannot be opened for want of space is opened again at the next period (once
    // space has come back its rows are written again); any other failure stays as it is.
    bool opened = false;
    const std::string dir = kv::cameraPath(m_directory);
    // Runs on each way out of createDataBase, so every early return below is classified without
    // code of its own. It refers to locals declared before it, which therefore outlive it.
    struct WhenFailed {
        Store& store;
        const std::string& dir;
        const bool& opened;
        ~WhenFailed() {
            if (opened) return;
            const int64_t room = freeBytes(dir);
            // Free space that cannot be told (-1) does not count as full, so such a store is not
            // tried again.
            const bool full = room >= 0 && static_cast<uint64_t>(room) < kRoomToOpen;
            std::lock_guard<std::mutex> guard(store.mutex);
            // Warns only when the mark is newly set; a store that stays short of space over many
            // periods is reported once.
            if (full && !store.reopen)
                APP_WARN(
                    "%s statistics table %s cannot be opened for want of space (%lld bytes "
                    "free): it is opened again at the next period\n",
                    store.label, store.fileName.c_str(), static_cast<long long>(room));
            // Assigned in both directions: if a later attempt fails although there is room, the
            // mark is cleared and the retries end.
            store.reopen = full;
        }
    } whenFailed{store, dir, opened};
    APP_DEBUG("create%sDataBase begin \n", store.label);
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) {
        APP_INFO("%s [%d] [%s] makeDirectory on Flash.\n", __FILE__, __LINE__, __func__);
        // The error code overload does not throw; whether the directory is usable is decided by
        // the access check that follows.
        std::filesystem::create_directories(dir, ec);
    }
    if (::access(dir.c_str(), R_OK | W_OK) != 0) {
        APP_ERROR("createDataBase Not to save data on Flash or SDCard.\n");
        return;
    }
    APP_INFO("%s [%d] [%s] Use Flash.\n", __FILE__, __LINE__, __func__);
    const std::string fullPath = m_directory + "/" + store.fileName;
    APP_DEBUG("fullPath=%s\n", fullPath.c_str());
    // A path of 127 characters is accepted, one of 128 is refused before any helper is made.
    if (fullPath.size() > 127) {
        APP_ERROR("create%sTable faild!\n", store.label);
        return;
    }
    DBCfg cfg{};
    copyText(cfg.mainPath, fullPath.c_str(), sizeof(cfg.mainPath));
    copyText(cfg.mainTable, m_spec.tableName, sizeof(cfg.mainTable));
    cfg.rowLimit = m_spec.rowLimits[which];
    cfg.pageSize = 1024;
    cfg.CacheNum = 1024;
    cfg.mainDbSize = m_spec.mainDbSizes[which];
    cfg.overWrite = 65535;
    cfg.syncMode = 1;
    cfg.jourMode = 2;
    cfg.checkMode = 1;
    cfg.limitTime = 60;
    // A local copy whose buffer table.cols points into, so it has to live until the table
    // configuration has been handed over.
    std::vector<ColCfg> cols = m_spec.columns;
    TableCfg table{};
    copyText(table.name, m_spec.tableName, sizeof(table.name));
    table.colNum = static_cast<uint32_t>(cols.size());
    table.cols = cols.data();

    // Row operations on this store wait until the opening has ended. Being declared after
    // whenFailed, this guard is released first, which lets the destructor of whenFailed lock the
    // same non-recursive mutex without deadlock.
    std::lock_guard<std::mutex> guard(store.mutex);
    Component::TComPtr<IDBHelper> db = makeDBHelper(fullPath.c_str());
    if (!db) {
        // The database library is part of the program: a missing helper is logged and the
        // store stays unopened rather than ending the process.
        APP_ERROR("ptr is NULL! \n");
        return;
    }
    int r = db->setDBCfg(&cfg);
    if (r < 0) {
        APP_ERROR("setDBCfg failed %d\n", r);
        return;
    }
    r = db->setTableCfg(&table, 1);
    if (r < 0) {
        APP_ERROR("setTableCfg failed : [%d] \n", r);
        return;
    }
    r = db->start();
    if (r < 0) {
        APP_ERROR("start failed : [%d] \n", r);
        return;
    }
    APP_DEBUG("start success %d\n", r);
    // Set only after start succeeded: a non-null db means a started database, and the other
    // methods rely on that.
    store.db = db;
    // The mark is read before it is cleared, so the line appears only for a store that had been
    // waiting for space.
    if (store.reopen)
        APP_INFO("%s statistics table %s opened: space has come back\n", store.label,
                 store.fileName.c_str());
    store.reopen = false;
    opened = true;
}

bool CStatTables::isOpen(Which which) const {
    std::lock_guard<std::mutex> guard(m_stores[which].mutex);
    return static_cast<bool>(m_stores[which].db);
}

void CStatTables::reopenAtPeriod() {
    for (int w = 0; w < 2; ++w) {
        bool wanted;
        {
            // The lock covers only the test and is dropped before createDataBase, which takes the
            // same mutex itself.
            std::lock_guard<std::mutex> guard(m_stores[w].mutex);
            wanted = !m_stores[w].db && m_stores[w].reopen;
        }
        if (wanted) createDataBase(static_cast<Which>(w));
    }
}

// The fill callback runs with the store's mutex held, so it must not call back into the same
// store. rowId is written only on success.
bool CStatTables::insert(Which which, const Fill& fill, int64_t& rowId) {
    Store& store = m_stores[which];
    APP_DEBUG("insert%s begin\n", store.label);
    if (SpecialConfigTool::instance()->isEmmcDying()) {
        APP_WARN("Emmc Is Dying\n");
        return false;
    }
    std::lock_guard<std::mutex> guard(store.mutex);
    if (!store.db) {
        APP_ERROR("pDbPtr is null\n");
        return false;
    }
    if (store.insertTable == nullptr) {
        // Skips column 0, the row id, and holds a single row. With 10 spec columns this asks for 9
        // starting at 1, so fill addresses spec column 1 as column 0.
        store.insertTable = makeRowTable(static_cast<unsigned>(m_spec.columns.size()) - 1, 1, 1);
        if (store.insertTable == nullptr) return false;
    }
    ITable* t = store.insertTable;
    // The row set is kept between calls, so the previous row has to be cleared before fill appends
    // the new one.
    t->reset();
    if (!fill(*t)) {
        APP_ERROR("append%sInfo falied!\n", m_spec.tableName);
        return false;
    }
    if (t->getDataRowNum() != 1) {
        APP_ERROR("%s  insertTableData Row Num more than one!\n", store.label);
        return false;
    }
    std::list<int> failed;
    int64_t id = 0;
    const int r = store.db->insert(m_spec.tableName, t, failed, &id);
    for (int code : failed) APP_ERROR("insertTableData insert failed ret:%d \n", code);
    // Both signs of failure count: a code in the list, or a result of 0 or less.
    if (!failed.empty() || r <= 0) {
        APP_ERROR("%s insertTableData insert ret:%d !\n", store.label, r);
        return false;
    }
    rowId = id;
    APP_DEBUG("insert%s success\n", store.label);
    return true;
}

bool CStatTables::queryCount(Which which, const char* expression, const char* condition,
                             int64_t& value, ITable* values) {
    Store& store = m_stores[which];
    APP_DEBUG("query%s begin\n", store.label);
    std::lock_guard<std::mutex> guard(store.mutex);
    // Without a database the count is unknown, not zero.
    if (!store.db) {
        APP_ERROR("pDbPtr is null\n");
        return false;
    }
    ITable* t = createTable();
    if (t == nullptr) {
        APP_ERROR("%s queryCountOpt dataTable is NULL !\n", store.label);
        return false;
    }
    // The expression travels as the name of the only column of a one-row result, which is how one
    // cell comes to hold the answer.
    ColCfg col = statColumn(expression != nullptr ? expression : "", COL_TYPE_BIGINT);
    if (!t->setTableAttr(TableAttr{1, 1, &col})) {
        APP_ERROR("%s queryCountOpt dataTable setTableAttr is failed!\n", store.label);
        destroyTable(t);
        return false;
    }
    uint64_t session = 0;
    const int r = store.db->query(t, m_spec.tableName, condition != nullptr ? condition : "",
                                  session, values, nullptr);
    int64_t v = 0;
    // The cell is read only when the query returned a row; otherwise the call fails instead of
    // reporting 0.
    const bool read = r > 0 && t->getData(0, 0, v);
    // The session and the table are given up before the result is judged, so the failure path
    // releases them too.
    store.db->resetSession(session);
    destroyTable(t);
    if (!read) {
        APP_ERROR("%s queryCountOpt query is failed ,ret : %d \n", store.label, r);
        return false;
    }
    value = v;
    APP_DEBUG("query%s success\n", store.label);
    return true;
}

// The read callback runs under the store's mutex and must not call back into this store. A store
// without a database yields 0 rows, not -1.
int CStatTables::query(Which which, const char* tableName, const char* condition, ITable* values,
                       int n, const Read& read) {
    Store& store = m_stores[which];
    APP_DEBUG("query%s begin\n", store.label);
    if (n <= 0) {
        APP_ERROR("query%s outSize = 0\n", store.label);
        return -1;
    }
    std::lock_guard<std::mutex> guard(store.mutex);
    // The row set has room for at least 100 rows, so small requests share one: n of 20 and of 100
    // both give 100, while 250 gives 250 and makes the kept set be replaced.
    const uint32_t room = static_cast<uint32_t>(std::max(n, 100));
    if (store.readTable != nullptr && store.readRoom != room) {
        destroyTable(store.readTable);
        store.readTable = nullptr;
    }
    if (store.readTable == nullptr) {
        store.readTable = makeRowTable(static_cast<unsigned>(m_spec.columns.size()), 0, room);
        if (store.readTable == nullptr) return -1;
        store.readRoom = room;
    }
    ITable* t = store.readTable;
    t->reset();
    int result = 0;
    if (store.db) {
        uint64_t session = 0;
        result = store.db->query(t, tableName != nullptr ? tableName : m_spec.tableName,
                                 condition != nullptr ? condition : "", session, values, nullptr);
        store.db->resetSession(session);
        if (result < 1) {
            APP_ERROR("%s  query data is falied : [%d] \n", store.label, result);
            result = 0;
        }
    } else {
        APP_ERROR("pDbPtr is null\n");
    }
    // The row set can hold more than was asked for: with n 20 and 60 rows found, only the first 20
    // are handed over.
    const int count = std::min(result, n);
    for (int i = 0; i < count; ++i) read(*t, static_cast<uint32_t>(i));
    APP_DEBUG("query%s success\n", store.label);
    return count;
}

// The database's result is passed on unchanged, so a caller has to treat anything below 1 as
// nothing deleted.
int CStatTables::remove(Which which, const char* condition, ITable* values) {
    Store& store = m_stores[which];
    APP_DEBUG("delete%s .\n", store.label);
    std::lock_guard<std::mutex> guard(store.mutex);
    if (!store.db) {
        APP_ERROR("pDbPtr is null\n");
        return -1;
    }
    const int r = store.db->remove(m_spec.tableName, condition, values);
    if (r < 1) APP_ERROR("remove5MTableData %s remove data is falied:[%d] \n", store.label, r);
    return r;
}

int CStatTables::removeByName(Which which, int channel, const char* column, const char* name) {
    ColCfg cols[2] = {statColumn("Channel", COL_TYPE_INTEGER),
                      statColumn(column, COL_TYPE_VARCHAR)};
    ITable* values = createTable();
    // The null check comes first and guards the calls after it. Values are appended in the order
    // of the '?' marks: channel, then name, a null name being bound as empty text.
    if (values == nullptr || !values->setTableAttr(TableAttr{1, 2, cols}) ||
        !values->appendData(0, channel) || !values->appendData(1, name != nullptr ? name : "")) {
        destroyTable(values);
        return -1;
    }
    // The column name becomes part of the condition text, since only values can be bound: column
    // "Name" gives "Channel=? AND Name=?".
    const std::string condition = std::string("Channel=? AND ") + column + "=?";
    const int r = remove(which, condition.c_str(), values);
    destroyTable(values);
    return r;
}

int CStatTables::removeChannel(Which which, int channel) {
    // Large enough for any int: 8 characters of "Channel=", at most 11 for the number and the
    // terminator make 20.
    char condition[32];
    std::snprintf(condition, sizeof(condition), "Channel=%d", channel);
    return remove(which, condition, nullptr);
}

int CStatTables::removeAll(Which which) {
    // A condition true for every row, so clearing a table takes the same path, lock and return
    // values as the other deletions.
    return remove(which, "1=1", nullptr);
}

bool CStatStore::queryCount5M(const char* expression, const char* condition, int64_t& value,
                              ITable* values) {
    return m_tables.queryCount(CStatTables::fiveMinute, expression, condition, value, values);
}

bool CStatStore::queryCount1H(const char* expression, const char* condition, int64_t& value,
                              ITable* values) {
    return m_tables.queryCount(CStatTables::oneHour, expression, condition, value, values);
}

// Touches the five-minute store alone; the hour rows have to be cleared by their own call, so the
// two are not emptied in one step.
int CStatStore::delete5MAll() {
    return m_tables.removeAll(CStatTables::fiveMinute);
}

int CStatStore::delete1HAll() {
    return m_tables.removeAll(CStatTables::oneHour);
}

}  // namespace Intelli
}  // namespace Zorvan
