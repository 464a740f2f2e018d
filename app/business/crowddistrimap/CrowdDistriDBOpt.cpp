/*
 * Keeps crowd statistics rows in two database files of one layout and inserts, counts, reads and
 * deletes them. Each public call passes a selector to one shared private routine, which takes its
 * log texts from kTexts and its state from m_tables. The constructor tries to open both files; one
 * that fails to open leaves an empty helper pointer, which the later operations test under that
 * table's mutex. The table definition and the row sets for inserting and reading are all cut from
 * a single column list. Those row sets are cached per table and reused, so the mutex guards their
 * contents as well as the helper.
 */
#include "app/business/crowddistrimap/CrowdDistriDBOpt.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <list>
#include <vector>

#include "app/analyser/FrameworkLog.h"
#include "app/config/SpecialConfigTool.h"
#include "app/database/CompatDataBase.h"
#include "app/database/DBConfig.h"
#include "app/database/Table.h"
#include "platform/path/CameraPath.h"
#include "shared/base/Log.h"

namespace Zorvan {
namespace Intelli {

using namespace Database;

namespace {

const char kTable[] = "CrowdDistriMin";
// Must match the number of entries in crowdColumns(). The array there is sized by it, so a
// forgotten entry would become an empty column instead of a compile error.
const unsigned kColumns = 8;

// The lines and names that tell the two databases apart.
struct Texts {
    const char* fileName;
    const char* createBegin;
    const char* createFailed;
    const char* helperName;  // of the opening's invariant
    const char* insertBegin;
    const char* insertAttrFailed;
    const char* insertSuccess;
    const char* queryBegin;
    const char* queryNoHelper;
    const char* querySuccess;
    const char* deleteBegin;
};

// Indexed by Which, so the order must stay fiveMinute = 0, then oneHour = 1.
const Texts kTexts[2] = {
    {"CrowdDistri5M.db", "create5MDataBase begin\n", "create5MTable faild!\n", "m_p5mDbPtr",
     "insert5M begin\n", "setTableAttr failed!\n", "insert5M success\n", "query5M begin\n",
     "m_p5mDbPtr is null\n", "query5M success\n", "delete5M .\n"},
    {"CrowdDistri1H.db", "create1HDataBase begin\n", "create1HTable faild ,will return !\n",
     "m_p1hDbPtr", "insert1H begin\n", "setTableAttr is failed!\n", "insert1H success\n",
     "query1H begin\n", "m_p1hDbPtr is null\n", "query1H success\n", "delete1H .\n"},
};

// Position is the contract here: the code that fills and reads row sets addresses columns by
// number. UTC is column 1 of a full row but column 0 of an insert row, which starts one column
// later.
const ColCfg* crowdColumns() {
    static const ColCfg columns[kColumns] = {
        columnCfg("Id", COL_TYPE_INTEGER, COL_ATTR_PRIMARY | COL_ATTR_AUTOINC),
        columnCfg("UTC", COL_TYPE_BIGINT),
        columnCfg("Channel", COL_TYPE_INTEGER),
        columnCfg("PresetId", COL_TYPE_INTEGER),
        columnCfg("RuleId", COL_TYPE_INTEGER),
        columnCfg("PeopleNum", COL_TYPE_INTEGER),
        columnCfg("RegionName", COL_TYPE_VARCHAR, 0, 64),
        columnCfg("Save", COL_TYPE_TINYINT)};
    return columns;
}

// Writes the first num columns into the caller's array and points table.cols at that array, so
// cols must live as long as table is used. createDataBase() keeps both as locals of the call that
// hands them to the library.
bool createCrowdDistriTable(TableCfg& table, ColCfg* cols, unsigned num) {
    if (cols == nullptr || num > kColumns) {
        APP_ERROR("%s , %s colInfo:%p,num:%u  !\n", __FILE__, __func__, static_cast<void*>(cols),
                  num);
        return false;
    }
    table = TableCfg{};
    copyText(table.name, kTable, sizeof(table.name));
    std::copy(crowdColumns(), crowdColumns() + num, cols);
    table.colNum = num;
    table.cols = cols;
    return true;
}

// The column list of a row set: num columns of the table from column optOffset on.
bool makeCrowdDistriInfo(ColCfg* info, unsigned num, unsigned optOffset) {
    // The optOffset test has to come before the subtraction, because both numbers are unsigned:
    // with optOffset 9, 8 - 9 would wrap to a huge value and let any num through. The insert set
    // asks for num 7 at offset 1, and 7 > 7 is false, so it passes.
    if (info == nullptr || optOffset > kColumns || num > kColumns - optOffset) {
        APP_ERROR("%s , %s info is NULL or num less optOffset :%u !\n", __FILE__, __func__, num);
        return false;
    }
    for (unsigned i = 0; i < num; ++i) {
        // Only name and type are taken over from the table's columns. Attributes such as the
        // primary key of Id and the 64 of RegionName stay unset in a row set.
        info[i] = ColCfg{};
        copyText(info[i].name, crowdColumns()[optOffset + i].name, sizeof(info[i].name));
        info[i].type = crowdColumns()[optOffset + i].type;
    }
    return true;
}

// Positions are those of the insert set, one less than in the table because Id is left to the
// database: RegionName is table column 6 and goes in at 5. The first refused value ends the work
// and leaves the set partly filled; insert() resets the set before each use, so the remains do not
// reach the next row.
bool appendCrowdDistriInfo(ITable& t, const CrowdDistriRow& row) {
    char name[sizeof(row.RegionName)];
    copyText(name, row.RegionName, sizeof(name));
    // The casts in these calls choose the appendData overload: 64 bits for UTC, int for the small
    // numbers, const char* for the name.
    if (!t.appendData(0, static_cast<int64_t>(row.UTC))) {
        APP_ERROR("appendData Utc is falied!\n");
        return false;
    }
    if (!t.appendData(1, static_cast<int>(row.Channel))) {
        APP_ERROR("appendData Channel is falied!\n");
        return false;
    }
    if (!t.appendData(2, static_cast<int>(row.PresetId))) {
        APP_ERROR("appendData PresetId is falied!\n");
        return false;
    }
    if (!t.appendData(3, static_cast<int>(row.RuleId))) {
        APP_ERROR("appendData RuleId is falied!\n");
        return false;
    }
    if (!t.appendData(4, static_cast<int>(row.PeopleNum))) {
        APP_ERROR("appendData peopleNum is falied!\n");
        return false;
    }
    if (!t.appendData(5, static_cast<const char*>(name))) {
        APP_ERROR("appendData regionName is falied!\n");
        return false;
    }
    if (!t.appendData(6, static_cast<int>(row.Save))) {
        APP_ERROR("appendData Save is falied!\n");
        return false;
    }
    return true;
}

// Reads from a full set, so the positions are table columns with Id at 0. A column that cannot be
// read leaves its member at zero, and the remaining columns are still read.
void readCrowdDistriInfo(const ITable& t, uint32_t r, CrowdDistriRow& out) {
    out = CrowdDistriRow{};
    int64_t big = 0;
    int v = 0;
    const char* name = nullptr;
    if (t.getData(0, r, big)) out.Id = big;
    big = 0;
    if (t.getData(1, r, big)) out.UTC = big;
    if (t.getData(2, r, v)) out.Channel = v;
    if (t.getData(3, r, v)) out.PresetId = v;
    if (t.getData(4, r, v)) out.RuleId = v;
    if (t.getData(5, r, v)) out.PeopleNum = v;
    if (t.getData(6, r, name) && name != nullptr)
        copyText(out.RegionName, name, sizeof(out.RegionName));
    if (t.getData(7, r, v)) out.Save = static_cast<int8_t>(v);
}

}  // namespace

// The first caller opens both databases while holding the mutex, so threads that arrive at the
// same time wait and then get the same, finished object.
CCrowdDistriDBOpt* CCrowdDistriDBOpt::instance() {
    static std::mutex mutex;
    static CCrowdDistriDBOpt* object = nullptr;
    std::lock_guard<std::mutex> guard(mutex);
    if (object == nullptr)
        object = new CCrowdDistriDBOpt("/mnt/appdata/Database/");  // process lifetime
    return object;
}

// A failed opening is not reported to the caller. The databases are opened independently, so one
// may work while the other does not; is5MOpen() and is1HOpen() tell which.
CCrowdDistriDBOpt::CCrowdDistriDBOpt(const std::string& directory) : m_directory(directory) {
    APP_INFO("CCrowdDistriDBOpt start\n");
    createDataBase(fiveMinute);
    createDataBase(oneHour);
}

// The process's store is never destroyed; stores of a test directory close their databases.
CCrowdDistriDBOpt::~CCrowdDistriDBOpt() {
    for (Table& table : m_tables) {
        // Waits for an operation still running on this table, so its helper and row sets are not
        // taken away under it. No new call may be started once destruction has begun.
        std::lock_guard<std::mutex> guard(table.mutex);
        if (table.db) table.db->stop();
        table.db = Component::TComPtr<IDBHelper>();
        destroyTable(table.insertRows);
        destroyTable(table.queryRows);
    }
}

// The helper is stored in m_tables only after its settings, its table and its start have all been
// accepted. The earlier returns leave the pointer empty, and that is how the other methods
// recognise an unopened database.
void CCrowdDistriDBOpt::createDataBase(Which which) {
    const Texts& x = kTexts[which];
    APP_DEBUG("%s", x.createBegin);
    const std::string dir = kv::cameraPath(m_directory);
    if (::access(dir.c_str(), F_OK) != 0) {
        APP_INFO("%s [%d] [%s] makeDirectory on Flash.\n", __FILE__, __LINE__, __func__);
        std::error_code ec;
        // The error code overload does not throw when the folder cannot be made; the access test
        // that follows then finds it unusable and ends the opening.
        std::filesystem::create_directories(dir, ec);
    }
    if (::access(dir.c_str(), R_OK | W_OK) != 0) {
        APP_ERROR("createDataBase Not to save data on Flash or SDCard.\n");
        return;
    }
    // The library is handed the camera's path; the configuration names the full path of the file.
    const std::string fullPath = dir + "/" + x.fileName;
    APP_INFO("%s [%d] [%s] Use Flash.\n", __FILE__, __LINE__, __func__);
    APP_DEBUG("fullPath=%s\n", fullPath.c_str());

    DBCfg cfg{};
    ColCfg cols[kColumns];
    TableCfg table{};
    // A path over 127 characters is refused before it is copied into a fixed-size field, where a
    // shortened path would name a different file.
    if (fullPath.size() > 127 || !createCrowdDistriTable(table, cols, kColumns)) {
        APP_ERROR("%s", x.createFailed);
        return;
    }
    copyText(cfg.mainPath, fullPath.c_str(), sizeof(cfg.mainPath));
    copyText(cfg.mainTable, kTable, sizeof(cfg.mainTable));
    cfg.rowLimit = 1000000;
    cfg.pageSize = 1024;
    cfg.CacheNum = 1024;
    cfg.mainDbSize = 3407872;
    cfg.overWrite = 65535;
    cfg.syncMode = 1;
    cfg.jourMode = 2;
    cfg.checkMode = 1;
    cfg.limitTime = 60;

    Table& t = m_tables[which];
    std::lock_guard<std::mutex> guard(t.mutex);
    Component::TComPtr<IDBHelper> db = makeDBHelper(fullPath.c_str());
    // A null helper is reported as a broken invariant, unlike the negative results below, which
    // are logged and leave the database unopened.
    if (!db) {
        APP_ERROR("ptr is NULL! \n");
        Infra::Detail::assertionFailed(x.helperName, __PRETTY_FUNCTION__, __FILE__, __LINE__);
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
    APP_DEBUG("start success[%d] \n", r);
    t.db = db;
}

// The mutex is mutable in Table so that this const method can lock it while it looks at the
// pointer.
bool CCrowdDistriDBOpt::is5MOpen() const {
    std::lock_guard<std::mutex> guard(m_tables[fiveMinute].mutex);
    return static_cast<bool>(m_tables[fiveMinute].db);
}

bool CCrowdDistriDBOpt::is1HOpen() const {
    std::lock_guard<std::mutex> guard(m_tables[oneHour].mutex);
    return static_cast<bool>(m_tables[oneHour].db);
}

// rowId is written only when the row was stored, so after a false result the caller still has its
// old value.
bool CCrowdDistriDBOpt::insert(Which which, const CrowdDistriRow& row, int64_t& rowId) {
    const Texts& x = kTexts[which];
    APP_DEBUG("%s", x.insertBegin);
    // Tested before anything else: a worn flash takes no new rows, while what it already holds can
    // still be queried.
    if (SpecialConfigTool::instance()->isEmmcDying()) {
        APP_WARN("Emmc Is Dying\n");
        return false;
    }
    Table& t = m_tables[which];
    // The row set is shared by every insert of the table: it is made, filled and written under
    // the table's lock.
    std::lock_guard<std::mutex> guard(t.mutex);
    if (t.insertRows == nullptr) {
        ITable* rows = createTable();
        if (rows == nullptr) {
            APP_ERROR("insertTalble is NULL !\n");
            return false;
        }
        // Seven columns from offset 1 on, which leaves out Id so that the database numbers the row
        // itself.
        ColCfg cols[kColumns - 1];
        if (!makeCrowdDistriInfo(cols, kColumns - 1, 1)) {
            APP_ERROR("makeCrowdDistriInfo failed!\n");
            destroyTable(rows);
            return false;
        }
        // The first number is the row capacity, one here. The set is stored in t.insertRows only
        // after this layout was accepted and is destroyed otherwise, so a later insert never finds
        // one without columns.
        if (!rows->setTableAttr(TableAttr{1, kColumns - 1, cols})) {
            APP_ERROR("%s", x.insertAttrFailed);
            destroyTable(rows);
            return false;
        }
        t.insertRows = rows;
    }
    ITable* rows = t.insertRows;
    // The set still holds the row of the previous insert, which has to go before the new one is
    // appended.
    rows->reset();
    if (!appendCrowdDistriInfo(*rows, row)) {
        APP_ERROR("appendCrowdDistriInfo falied!\n");
        return false;
    }
    bool ok = false;
    if (!t.db) {
        APP_ERROR("pDbPtr is null\n");
    } else if (rows->getDataRowNum() != 1) {
        APP_ERROR("%s  Row Num more than one!\n", "insertTableData");
    } else {
        std::list<int> failed;
        int64_t id = 0;
        const int r = t.db->insert(kTable, rows, failed, &id);
        for (int code : failed) {
            APP_ERROR("insert failed ret:%d \n", code);
            APP_ERROR("%s insert failed !\n", "insertTableData");
        }
        if (r <= 0) APP_ERROR("%s insert ret:%d !\n", "insertTableData", r);
        // Both signs of failure count: a positive result with an entry in failed is a failure, and
        // so is an empty list with a result of 0 or less.
        ok = failed.empty() && r > 0;
        if (ok) rowId = id;
    }
    if (ok)
        APP_DEBUG("%s", x.insertSuccess);
    else
        APP_ERROR("insertTableData falied!\n");
    return ok;
}

bool CCrowdDistriDBOpt::insert5M(const CrowdDistriRow& row, int64_t& rowId) {
    return insert(fiveMinute, row, rowId);
}

bool CCrowdDistriDBOpt::insert1H(const CrowdDistriRow& row, int64_t& rowId) {
    return insert(oneHour, row, rowId);
}

// Asks for a single number through a temporary set of one row and one column. The column's name is
// the expression itself, which is how "Count(UTC)" reaches the library.
bool CCrowdDistriDBOpt::queryCount(Which which, const char* expression, const char* condition,
                                   int64_t& value, ITable* values) {
    const Texts& x = kTexts[which];
    const char* label = which == fiveMinute ? "5M" : "1H";
    APP_DEBUG("%s", x.queryBegin);
    Table& t = m_tables[which];
    {
        // This early test spares building a row set for an unopened database. The lock is given up
        // while the set is made, so the pointer is tested again before the query, where -1 then
        // leads to the failure path.
        std::lock_guard<std::mutex> guard(t.mutex);
        if (!t.db) {
            APP_ERROR("%s", x.queryNoHelper);
            return false;
        }
    }
    expression = expression != nullptr ? expression : "";
    condition = condition != nullptr ? condition : "";
    ITable* rows = createTable();
    if (rows == nullptr) {
        APP_ERROR("%s queryCountOpt dataTable is NULL !\n", label);
        return false;
    }
    ColCfg col = columnCfg(expression, COL_TYPE_BIGINT);
    if (!rows->setTableAttr(TableAttr{1, 1, &col})) {
        APP_ERROR("%s queryCountOpt dataTable setTableAttr is failed!\n", label);
        destroyTable(rows);
        return false;
    }
    std::lock_guard<std::mutex> guard(t.mutex);
    uint64_t session = 0;
    const int r = t.db ? t.db->query(rows, kTable, condition, session, values, nullptr) : -1;
    int64_t v = 0;
    const bool read = r > 0 && rows->getData(0, 0, v);
    // The session is reset after a failed query too. The number is already copied into v at this
    // point, so the row set can go before the result is judged.
    if (t.db) t.db->resetSession(session);
    destroyTable(rows);
    if (!read) {
        if (which == fiveMinute)
            APP_ERROR("%s %s query is failed ,ret : %d \n", expression, condition, r);
        else
            APP_ERROR("%s queryCountOpt query is failed ,ret : %d \n", expression, r);
        return false;
    }
    value = v;
    APP_DEBUG("%s", x.querySuccess);
    return true;
}

bool CCrowdDistriDBOpt::queryCount5M(const char* expression, const char* condition, int64_t& value,
                                     ITable* values) {
    return queryCount(fiveMinute, expression, condition, value, values);
}

bool CCrowdDistriDBOpt::queryCount1H(const char* expression, const char* condition, int64_t& value,
                                     ITable* values) {
    return queryCount(oneHour, expression, condition, value, values);
}

// Returns how many rows were copied out, at most n. An empty result, a failed query and an
// unopened database all give 0; -1 stands for arguments that cannot be used or a row set that
// could not be made.
int CCrowdDistriDBOpt::query(Which which, const char* condition, CrowdDistriRow* rows, int n,
                             ITable* values) {
    const Texts& x = kTexts[which];
    const char* label = which == fiveMinute ? "5M" : "1H";
    APP_DEBUG("%s", x.queryBegin);
    if (which == oneHour && n == 0) {
        APP_ERROR("query1H outSize = 0\n");
        return -1;
    }
    if (rows == nullptr || n < 0) return -1;
    // The set has room for at least 100 rows: n = 20 gives 100 and n = 250 gives 250. If 60 rows
    // come back for n = 20, the min() further down cuts the count to 20.
    const uint32_t room = static_cast<uint32_t>(std::max(100, n));
    Table& t = m_tables[which];
    std::lock_guard<std::mutex> guard(t.mutex);
    if (t.queryRows != nullptr && t.queryRoom != static_cast<uint32_t>(n)) {
        destroyTable(t.queryRows);
        t.queryRows = nullptr;
    }
    if (t.queryRows == nullptr) {
        ITable* made = createTable();
        if (made == nullptr) {
            APP_ERROR("dataTable is NULL !\n");
            return -1;
        }
        ColCfg cols[kColumns];
        // Offset 0 keeps Id in the set, as readCrowdDistriInfo() expects.
        if (!makeCrowdDistriInfo(cols, kColumns, 0)) {
            APP_ERROR("makeCrowdDistriInfo failed!\n");
            destroyTable(made);
            return -1;
        }
        if (!made->setTableAttr(TableAttr{room, kColumns, cols})) {
            APP_ERROR("setTableAttr is failed!\n");
            destroyTable(made);
            return -1;
        }
        t.queryRows = made;
        t.queryRoom = room;
    }
    ITable* table = t.queryRows;
    table->reset();
    int result = -1;
    if (!t.db) {
        APP_ERROR("pDbPtr is null\n");
    } else {
        uint64_t session = 0;
        result = t.db->query(table, kTable, condition != nullptr ? condition : "", session, values,
                             nullptr);
        if (result < 1) {
            APP_ERROR("%s  query data is falied : [%d] \n", label, result);
            result = 0;
        }
        t.db->resetSession(session);
    }
    int count = 0;
    if (result < 0)
        APP_WARN("querydataTable failed!\n");
    else
        count = std::min(result, n);
    // The rows are copied out while the lock is still held, because the next query of this table
    // resets the same set.
    for (int i = 0; i < count; ++i) readCrowdDistriInfo(*table, static_cast<uint32_t>(i), rows[i]);
    APP_DEBUG("%s", x.querySuccess);
    return count;
}

int CCrowdDistriDBOpt::query5M(const char* condition, CrowdDistriRow* rows, int n, ITable* values) {
    return query(fiveMinute, condition, rows, n, values);
}

int CCrowdDistriDBOpt::query1H(const char* condition, CrowdDistriRow* rows, int n, ITable* values) {
    return query(oneHour, condition, rows, n, values);
}

// Hands the library's result on unchanged, or -1 for an unopened database. The condition is used
// as SQL text: the callers below pass fixed texts or a formatted integer, and a region name comes
// in through values.
int CCrowdDistriDBOpt::remove(Which which, const char* condition, ITable* values) {
    APP_DEBUG("%s", kTexts[which].deleteBegin);
    Table& t = m_tables[which];
    std::lock_guard<std::mutex> guard(t.mutex);
    if (!t.db) {
        APP_ERROR("pDbPtr is null\n");
        return -1;
    }
    const int r = t.db->remove(kTable, condition, values);
    if (r < 1) APP_ERROR("remove5MTableData %s remove data is falied:[%d] \n", condition, r);
    return r;
}

// The values are appended in the order of the '?' marks, channel first and name second, and a null
// name is bound as empty text. The value table belongs to this method and has to live until
// remove() has returned.
int CCrowdDistriDBOpt::removeByName(Which which, int channel, const char* regionName) {
    // The name is a bound value: quotes in it never change the statement.
    ColCfg cols[2] = {columnCfg("Channel", COL_TYPE_INTEGER),
                      columnCfg("RegionName", COL_TYPE_VARCHAR)};
    ITable* values = createTable();
    if (values == nullptr || !values->setTableAttr(TableAttr{1, 2, cols}) ||
        !values->appendData(0, channel) ||
        !values->appendData(1, regionName != nullptr ? regionName : "")) {
        destroyTable(values);
        return -1;
    }
    const int r = remove(which, "Channel=? AND RegionName=?", values);
    destroyTable(values);
    return r;
}

int CCrowdDistriDBOpt::removeChannel(Which which, int channel) {
    char condition[32];
    // The longest text is "Channel=-2147483648", 19 characters, so 32 bytes are enough. An integer
    // printed with %d cannot add SQL of its own, so no bound value is needed.
    std::snprintf(condition, sizeof(condition), "Channel=%d", channel);
    return remove(which, condition, nullptr);
}

int CCrowdDistriDBOpt::delete5M(int channel, const char* regionName) {
    return removeByName(fiveMinute, channel, regionName);
}

int CCrowdDistriDBOpt::delete1H(int channel, const char* regionName) {
    return removeByName(oneHour, channel, regionName);
}

int CCrowdDistriDBOpt::delete5M(int channel) {
    return removeChannel(fiveMinute, channel);
}

int CCrowdDistriDBOpt::delete1H(int channel) {
    return removeChannel(oneHour, channel);
}

// "1=1" holds for every row, so the table is emptied while the database stays open for new
// inserts.
int CCrowdDistriDBOpt::delete5MAll() {
    return remove(fiveMinute, "1=1", nullptr);
}

int CCrowdDistriDBOpt::delete1HAll() {
    return remove(oneHour, "1=1", nullptr);
}

}  // namespace Intelli
}  // namespace Zorvan
