/*
 * Opens, fills, reads and closes the statistics databases of both kinds. open() takes the opening
 * lock, checks the folder and then calls the kind's create(), so a failed attempt can simply be
 * repeated later. A typed table keeps its database handle and two reusable row sets under its own
 * m_mutex; the JSON kind relies on the lock and handles of IDataBase. Where both locks are needed,
 * the opening lock comes first and the handle lock second; row operations take the handle lock
 * alone.
 */
#include "app/business/statistics/StatDatabase.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/analyser/FrameworkLog.h"
#include "app/config/SpecialConfigTool.h"
#include "app/database/CompatDataBase.h"
#include "app/database/Table.h"
#include "platform/path/CameraPath.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

using namespace Database;

// ---- the family ---------------------------------------------------------------------------------

CStatDatabase::CStatDatabase(std::string label, FolderTexts texts)
    : m_label(std::move(label)), m_texts(std::move(texts)) {}

// The lock keeps an open() in progress from combining the directory of one target with the file
// name of another.
void CStatDatabase::setTarget(std::string directory, std::string fileName) {
    std::lock_guard<std::mutex> guard(m_openMutex);
    m_directory = std::move(directory);
    m_fileName = std::move(fileName);
}

// The error codes of the two filesystem calls are not looked at: a folder that could not be made
// fails the access test below, which alone decides the result.
bool CStatDatabase::folderReady() const {
    if (m_texts.opening) m_texts.opening();
    const std::string dir = kv::cameraPath(m_directory);
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) {
        if (m_texts.madeFolder) m_texts.madeFolder(dir);
        std::filesystem::create_directories(dir, ec);
    }
    if (::access(dir.c_str(), R_OK | W_OK) != 0) {
        if (m_texts.noAccess) m_texts.noAccess(dir);
        return false;
    }
    if (m_texts.usable) m_texts.usable(dir);
    return true;
}

// The test for an open database runs under the opening lock, so of two callers arriving together
// the second finds the work of the first and does not create it again.
bool CStatDatabase::open() {
    std::lock_guard<std::mutex> guard(m_openMutex);
    if (created()) return true;
    return folderReady() && create(path());
}

// Waits for an opening in progress, then drops what it made.
void CStatDatabase::close() {
    std::lock_guard<std::mutex> guard(m_openMutex);
    release();
}

// ---- typed tables -------------------------------------------------------------------------------

CStatTable::CStatTable(Spec spec)
    : CStatDatabase(spec.label, spec.folder), m_spec(std::move(spec)) {
    // Reads m_spec, because spec has already been moved from here.
    setTarget(m_spec.directory, m_spec.fileName);
}

// close() has to be called here: it reaches the virtual release(), and by the time the base
// destructor runs this class's override no longer exists. The row sets go last, after the database
// has stopped.
CStatTable::~CStatTable() {
    close();
    std::lock_guard<std::mutex> guard(m_mutex);
    destroyTable(m_insertTable);
    destroyTable(m_readTable);
}

bool CStatTable::create(const std::string& fullPath) {
    // A path of 127 characters passes, one of 128 is refused before any helper is made.
    if (fullPath.size() > 127) {
        APP_ERROR("create%sTable faild!\n", m_spec.rowLabel);
        return false;
    }
    DBCfg cfg = m_spec.settings;
    copyText(cfg.mainPath, fullPath.c_str(), sizeof(cfg.mainPath));
    copyText(cfg.mainTable, m_spec.tableName, sizeof(cfg.mainTable));
    // TableCfg only points into this copy, so the vector has to outlive the calls that take the
    // table.
    std::vector<ColCfg> cols = m_spec.columns;
    TableCfg table{};
    copyText(table.name, m_spec.tableName, sizeof(table.name));
    table.colNum = static_cast<uint32_t>(cols.size());
    table.cols = cols.data();

    std::lock_guard<std::mutex> guard(m_mutex);
    Component::TComPtr<IDBHelper> db = makeDBHelper(fullPath.c_str());
    if (!db) {
        // The database library is part of the program: a missing helper is logged and the
        // table stays closed rather than ending the process.
        APP_ERROR("%s", m_spec.noHelper);
        return false;
    }
    // The configuration record goes in first, then the table, then the start. Only a negative code
    // is a failure; 0 and above carry on.
    int r = db->setDBCfg(&cfg);
    if (r < 0) {
        APP_ERROR(m_spec.setDBCfgFailed, r);
        return false;
    }
    r = db->setTableCfg(&table, 1);
    if (r < 0) {
        APP_ERROR(m_spec.setTableCfgFailed, r);
        return false;
    }
    r = db->start();
    if (r < 0) {
        APP_ERROR(m_spec.startFailed, r);
        return false;
    }
    APP_DEBUG("start success %d\n", r);
    // The handle is stored only once start() has succeeded. Each earlier return drops the local
    // one and leaves m_db empty, so created() stays false and a later open() tries again.
    m_db = db;
    return true;
}

bool CStatTable::created() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return static_cast<bool>(m_db);
}

// Stops the database before letting go of the handle. The row sets stay, since they depend on the
// columns and not on the open database, and serve again after the next open().
void CStatTable::release() {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_db) m_db->stop();
    m_db = Component::TComPtr<IDBHelper>();
}

// Makes an empty row set of n columns, beginning at column start of the table; the caller owns it
// and gets null on failure. The start test comes first so that total - start cannot wrap below
// zero: with 6 columns and start 1, n = 5 passes and n = 6 is refused.
ITable* CStatTable::makeRowTable(unsigned n, unsigned start, uint32_t rows) const {
    const unsigned total = static_cast<unsigned>(m_spec.columns.size());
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
        destroyTable(table);
        return nullptr;
    }
    return table;
}

bool CStatTable::insert(const Fill& fill, int64_t& rowId, unsigned columns) {
    const char* label = m_spec.rowLabel;
    APP_DEBUG("insert%s begin\n", label);
    // Only inserts are refused on a worn flash; reading and deleting do not ask.
    if (SpecialConfigTool::instance()->isEmmcDying()) {
        APP_WARN("Emmc Is Dying\n");
        return false;
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_db) {
        APP_ERROR("pDbPtr is null\n");
        return false;
    }
    // The default leaves out column 0, the row id. With 6 columns n is 5, and the row set begins
    // at table column 1, so its index 0 is the first column after the row id.
    const unsigned n = columns != 0 ? columns : static_cast<unsigned>(m_spec.columns.size()) - 1;
    // A row set fits one column count only, so a caller asking for another count has it rebuilt.
    // If that fails the pointer stays null and the next insert tries again.
    if (m_insertTable != nullptr && m_insertColumns != n) {
        destroyTable(m_insertTable);
        m_insertTable = nullptr;
    }
    if (m_insertTable == nullptr) {
        m_insertTable = makeRowTable(n, 1, 1);
        if (m_insertTable == nullptr) return false;
        m_insertColumns = n;
    }
    ITable* t = m_insertTable;
    // The row set is kept between inserts, so it is emptied first; a row left from last time would
    // break the one-row test below. fill runs with m_mutex held and must not call this table
    // again, as the mutex is not recursive.
    t->reset();
    if (!fill(*t)) {
        APP_ERROR("append%sInfo falied!\n", m_spec.tableName);
        return false;
    }
    // Also refuses a row set into which fill put no row at all.
    if (t->getDataRowNum() != 1) {
        APP_ERROR("%s  insertTableData Row Num more than one!\n", label);
        return false;
    }
    std::list<int> failed;
    int64_t id = 0;
    const int r = m_db->insert(m_spec.tableName, t, failed, &id);
    for (int code : failed) APP_ERROR("insertTableData insert failed ret:%d \n", code);
    // Both signs are needed for success: a positive result and an empty failure list. rowId is
    // written only after that, so a failed insert leaves the caller's value alone.
    if (!failed.empty() || r <= 0) {
        APP_ERROR("%s insertTableData insert ret:%d !\n", label, r);
        return false;
    }
    rowId = id;
    APP_DEBUG("insert%s success\n", label);
    return true;
}

bool CStatTable::queryCount(const char* expression, const char* condition, int64_t& value,
                            ITable* values) {
    const char* label = m_spec.rowLabel;
    APP_DEBUG("query%s begin\n", label);
    std::lock_guard<std::mutex> guard(m_mutex);
    // Without a database the count is unknown, not zero.
    if (!m_db) {
        APP_ERROR("pDbPtr is null\n");
        return false;
    }
    ITable* t = createTable();
    if (t == nullptr) {
        APP_ERROR("%s queryCountOpt dataTable is NULL !\n", label);
        return false;
    }
    // The expression reaches the database only as the name of this single column: "Count(UTC)"
    // gives a set of one row and one 64-bit value.
    ColCfg col = columnCfg(expression != nullptr ? expression : "", COL_TYPE_BIGINT);
    if (!t->setTableAttr(TableAttr{1, 1, &col})) {
        APP_ERROR("%s queryCountOpt dataTable setTableAttr is failed!\n", label);
        destroyTable(t);
        return false;
    }
    uint64_t session = 0;
    const int r = m_db->query(t, m_spec.tableName, condition != nullptr ? condition : "", session,
                              values, nullptr);
    int64_t v = 0;
    // The value is fetched only when a row came back. Session and row set are released before the
    // outcome is judged, so the failure path leaks neither, and value keeps its old content there.
    const bool read = r > 0 && t->getData(0, 0, v);
    m_db->resetSession(session);
    destroyTable(t);
    if (!read) {
        APP_ERROR("%s queryCountOpt query is failed ,ret : %d \n", label, r);
        return false;
    }
    value = v;
    APP_DEBUG("query%s success\n", label);
    return true;
}

int CStatTable::query(const char* tableName, const char* condition, ITable* values, int n,
                      const Read& read) {
    const char* label = m_spec.rowLabel;
    APP_DEBUG("query%s begin\n", label);
    if (n <= 0) {
        APP_ERROR("query%s outSize = 0\n", label);
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    // Requests up to 100 rows share one row set: n = 10 and n = 80 both give room 100, while n =
    // 250 gives 250 and forces a rebuild.
    const uint32_t room = static_cast<uint32_t>(std::max(n, 100));
    if (m_readTable != nullptr && m_readRoom != room) {
        destroyTable(m_readTable);
        m_readTable = nullptr;
    }
    if (m_readTable == nullptr) {
        if (m_spec.readTableMade != nullptr) APP_INFO("%s", m_spec.readTableMade);
        m_readTable = makeRowTable(static_cast<unsigned>(m_spec.columns.size()), 0, room);
        if (m_readTable == nullptr) return -1;
        m_readRoom = room;
    }
    ITable* t = m_readTable;
    t->reset();
    // Without a database, or after a failed query, the result is 0 rows; -1 is kept for a bad n or
    // a row set that could not be made.
    int result = 0;
    if (m_db) {
        uint64_t session = 0;
        result = m_db->query(t, tableName != nullptr ? tableName : m_spec.tableName,
                             condition != nullptr ? condition : "", session, values, nullptr);
        m_db->resetSession(session);
        if (result < 1) {
            APP_ERROR("%s  query data is falied : [%d] \n", label, result);
            result = 0;
        }
    } else {
        APP_ERROR("pDbPtr is null\n");
        if (m_spec.readWithoutDatabase != nullptr) APP_INFO("%s", m_spec.readWithoutDatabase);
    }
    // The room may exceed the request: if n is 10 and 40 rows come back, only the first 10 are
    // handed over. read runs under m_mutex, so it must not call this table.
    const int count = std::min(result, n);
    for (int i = 0; i < count; ++i) read(*t, static_cast<uint32_t>(i));
    APP_DEBUG("query%s success\n", label);
    return count;
}

int CStatTable::remove(const char* condition, ITable* values) {
    const char* label = m_spec.rowLabel;
    APP_DEBUG("delete%s .\n", label);
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_db) {
        APP_ERROR("pDbPtr is null\n");
        return -1;
    }
    const int r = m_db->remove(m_spec.tableName, condition, values);
    // Deleting nothing is logged like a failure, but the caller still gets the library's own
    // number.
    if (r < 1) APP_ERROR("remove5MTableData %s remove data is falied:[%d] \n", label, r);
    return r;
}

// Binds channel and name, in that order, to the two '?' of "Channel=? AND <column>=?". column
// becomes part of the text, so it has to be a real column name. A null name is matched as the
// empty text.
int CStatTable::removeByName(int channel, const char* column, const char* name) {
    ColCfg cols[2] = {columnCfg("Channel", COL_TYPE_INTEGER), columnCfg(column, COL_TYPE_VARCHAR)};
    ITable* values = createTable();
    if (values == nullptr || !values->setTableAttr(TableAttr{1, 2, cols}) ||
        !values->appendData(0, channel) || !values->appendData(1, name != nullptr ? name : "")) {
        destroyTable(values);
        return -1;
    }
    const std::string condition = std::string("Channel=? AND ") + column + "=?";
    const int r = remove(condition.c_str(), values);
    destroyTable(values);
    return r;
}

int CStatTable::removeChannel(int channel) {
    // "Channel=" takes 8 characters, a 32-bit number at most 11 and the end mark 1, so 20 of the
    // 32 bytes suffice.
    char condition[32];
    std::snprintf(condition, sizeof(condition), "Channel=%d", channel);
    return remove(condition, nullptr);
}

int CStatTable::removeAll() {
    // A condition that holds for every row.
    return remove("1=1", nullptr);
}

// The operation runs with m_mutex held, so it must work through db and not through this table's
// methods, which would lock again. A false result can mean a closed database or a failed
// operation.
bool CStatTable::with(const std::function<bool(IDBHelper& db)>& operation) {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_db && operation(*m_db.get());
}

// ---- "Custom" databases -------------------------------------------------------------------------

CStatJsonDatabase::CStatJsonDatabase(std::string label, FolderTexts texts, bool stopAtClose)
    : CStatDatabase(std::move(label), std::move(texts)), m_stopAtClose(stopAtClose) {}

// Closes here, while this class's release() can still be reached.
CStatJsonDatabase::~CStatJsonDatabase() {
    close();
}

bool CStatJsonDatabase::open(const std::string& directory, const std::string& fileName,
                             const Json::Value& config) {
    // An open database keeps its present target and configuration; the new arguments are ignored
    // until it is closed.
    if (isOpen()) return true;
    setTarget(directory, fileName);
    // Has to be set before open(), whose create() reads it.
    m_config = config;
    return open();
}

bool CStatJsonDatabase::create(const std::string& fullPath) {
    Infra::CGuard guard(m_mutex);
    if (!IDataBase::createDataBase(fullPath, m_config)) return false;
    // The library hands out a handle also when it could not start the database (a full flash,
    // for one): such a database is not open.
    if (compatDatabaseStarted(fullPath.c_str())) return true;
    // created() looks at this handle alone, so clearing it makes the failed start count as closed
    // and lets a later open() try again.
    m_pDatabaseHelper = Component::TComPtr<IDatabaseHelper>();
    return false;
}

bool CStatJsonDatabase::created() const {
    // IDataBase's lock guards its handle; taking it changes nothing the caller sees.
    Infra::CGuard guard(const_cast<Infra::CMutex&>(m_mutex));
    return static_cast<bool>(m_pDatabaseHelper);
}

void CStatJsonDatabase::release() {
    Infra::CGuard guard(m_mutex);
    if (m_stopAtClose) {
        closeDatabase();
        return;
    }
    // Drops this object's three handles without calling closeDatabase(), since other objects may
    // still be using the database.
    m_pDatabaseHelper = Component::TComPtr<IDatabaseHelper>();
    m_pQueryHelper = Component::TComPtr<IQueryHelper>();
    m_pDBHelper = Component::TComPtr<IDBHelper>();
}

bool CStatJsonDatabase::flush() {
    Infra::CGuard guard(m_mutex);
    return m_pDatabaseHelper && m_pDatabaseHelper->flush();
}

// The copy is taken under the lock, but what the caller then does with it runs outside that lock.
Component::TComPtr<IDatabaseHelper> CStatJsonDatabase::helper() const {
    Infra::CGuard guard(const_cast<Infra::CMutex&>(m_mutex));
    return m_pDatabaseHelper;
}

}  // namespace Intelli
}  // namespace Zorvan
