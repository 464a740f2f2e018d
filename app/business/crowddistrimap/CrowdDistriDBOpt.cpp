#include "app/business/crowddistrimap/CrowdDistriDBOpt.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <list>
#include <vector>

#include "app/database/CompatDataBase.h"
#include "app/database/DBConfig.h"
#include "app/database/Table.h"
#include "app/framework/FrameworkLog.h"
#include "app/framework/SpecialConfigTool.h"
#include "platform/path/CameraPath.h"

namespace Zorvan {
namespace Intelli {

using namespace Database;

namespace {

const char* const kTableName = "CrowdDistriMin";
const unsigned kColumns = 8;

ColCfg column(const char* name, uint16_t type, uint16_t attr = 0, uint32_t length = 0) {
    ColCfg c{};
    copyText(c.name, name, sizeof(c.name));
    c.type = type;
    c.attr = attr;
    c.length = length;
    return c;
}

const std::vector<ColCfg>& columnTable() {
    static const std::vector<ColCfg> cols = {
        column("Id", COL_TYPE_INTEGER, COL_ATTR_PRIMARY | COL_ATTR_AUTOINC),
        column("UTC", COL_TYPE_BIGINT),
        column("Channel", COL_TYPE_INTEGER),
        column("PresetId", COL_TYPE_INTEGER),
        column("RuleId", COL_TYPE_INTEGER),
        column("PeopleNum", COL_TYPE_INTEGER),
        column("RegionName", COL_TYPE_VARCHAR, 0, 64),
        column("Save", COL_TYPE_TINYINT)};
    return cols;
}

// n column descriptions (name and type) from column `start` on.
bool makeCrowdDistriInfo(ColCfg* cols, unsigned n, unsigned start) {
    if (cols == nullptr || start > kColumns || n > kColumns - start) {
        APP_ERROR("%s , %s info is NULL or num less optOffset :%u !\n", __FILE__, __func__, n);
        return false;
    }
    for (unsigned i = 0; i < n; ++i) {
        cols[i] = ColCfg{};
        copyText(cols[i].name, columnTable()[start + i].name, sizeof(cols[i].name));
        cols[i].type = columnTable()[start + i].type;
    }
    return true;
}

ITable* makeRowTable(unsigned n, unsigned start, uint32_t rows) {
    ITable* table = createTable();
    if (table == nullptr) {
        APP_ERROR("dataTable is NULL !\n");
        return nullptr;
    }
    ColCfg cols[kColumns];
    if (!makeCrowdDistriInfo(cols, n, start)) {
        APP_ERROR("makeCrowdDistriInfo failed!\n");
        destroyTable(table);
        return nullptr;
    }
    if (!table->setTableAttr(TableAttr{rows, n, cols})) {
        APP_ERROR("setTableAttr is failed!\n");
        destroyTable(table);
        return nullptr;
    }
    return table;
}

}  // namespace

CCrowdDistriDBOpt* CCrowdDistriDBOpt::instance() {
    static std::mutex mutex;
    static CCrowdDistriDBOpt* object = nullptr;
    std::lock_guard<std::mutex> guard(mutex);
    if (object == nullptr) object = new CCrowdDistriDBOpt("/mnt/appdata/Database/");  // process lifetime
    return object;
}

CCrowdDistriDBOpt::CCrowdDistriDBOpt(const std::string& directory) : m_directory(directory) {
    m_5m.label = "5M";
    m_5m.fileName = "CrowdDistri5M.db";
    m_1h.label = "1H";
    m_1h.fileName = "CrowdDistri1H.db";
    APP_INFO("CCrowdDistriDBOpt start\n");
    createDataBase(m_5m);
    createDataBase(m_1h);
}

CCrowdDistriDBOpt::~CCrowdDistriDBOpt() {
    for (Store* store : {&m_5m, &m_1h}) {
        std::lock_guard<std::mutex> guard(store->mutex);
        destroyTable(store->insertTable);
        destroyTable(store->readTable);
        store->db = Component::TComPtr<IDBHelper>();
    }
}

void CCrowdDistriDBOpt::createDataBase(Store& store) {
    APP_DEBUG("create%sDataBase begin\n", store.label);
    const std::string dir = kv::cameraPath(m_directory);
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) {
        APP_INFO("%s [%d] [%s] makeDirectory on Flash.\n", __FILE__, __LINE__, __func__);
        std::filesystem::create_directories(dir, ec);
    }
    if (::access(dir.c_str(), R_OK | W_OK) != 0) {
        APP_ERROR("createDataBase Not to save data on Flash or SDCard.\n");
        return;
    }
    APP_INFO("%s [%d] [%s] Use Flash.\n", __FILE__, __LINE__, __func__);
    const std::string fullPath = m_directory + "/" + store.fileName;
    APP_DEBUG("fullPath=%s\n", fullPath.c_str());
    if (fullPath.size() > 127) {
        APP_ERROR(std::strcmp(store.label, "5M") == 0 ? "create5MTable faild!\n"
                                                      : "create1HTable faild ,will return !\n");
        return;
    }
    DBCfg cfg{};
    copyText(cfg.mainPath, fullPath.c_str(), sizeof(cfg.mainPath));
    copyText(cfg.mainTable, kTableName, sizeof(cfg.mainTable));
    cfg.rowLimit = 1000000;
    cfg.pageSize = 1024;
    cfg.CacheNum = 1024;
    cfg.mainDbSize = 3407872;
    cfg.overWrite = 65535;
    cfg.syncMode = 1;
    cfg.jourMode = 2;
    cfg.checkMode = 1;
    cfg.limitTime = 60;
    std::vector<ColCfg> cols = columnTable();
    TableCfg table{};
    copyText(table.name, kTableName, sizeof(table.name));
    table.colNum = kColumns;
    table.cols = cols.data();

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
    APP_DEBUG("start success[%d] \n", r);
    store.db = db;
}

bool CCrowdDistriDBOpt::insert(Store& store, const CrowdDistriRow& row, int64_t& rowId) {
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
        store.insertTable = makeRowTable(7, 1, 1);
        if (store.insertTable == nullptr) return false;
    }
    ITable* t = store.insertTable;
    t->reset();
    char name[sizeof(row.RegionName)];
    copyText(name, row.RegionName, sizeof(name));
    const bool appended = t->appendData(0, static_cast<int64_t>(row.UTC)) &&
                          t->appendData(1, static_cast<int>(row.Channel)) &&
                          t->appendData(2, static_cast<int>(row.PresetId)) &&
                          t->appendData(3, static_cast<int>(row.RuleId)) &&
                          t->appendData(4, static_cast<int>(row.PeopleNum)) && t->appendData(5, name) &&
                          t->appendData(6, static_cast<int>(row.Save));
    if (!appended) {
        APP_ERROR("appendCrowdDistriInfo falied!\n");
        return false;
    }
    if (t->getDataRowNum() != 1) {
        APP_ERROR("%s  Row Num more than one!\n", store.label);
        return false;
    }
    std::list<int> failed;
    int64_t id = 0;
    const int r = store.db->insert(kTableName, t, failed, &id);
    for (int code : failed) APP_ERROR("insert failed ret:%d \n", code);
    if (!failed.empty() || r <= 0) {
        APP_ERROR("%s insert ret:%d !\n", store.label, r);
        APP_ERROR("insertTableData falied!\n");
        return false;
    }
    rowId = id;
    APP_DEBUG("insert%s success\n", store.label);
    return true;
}

bool CCrowdDistriDBOpt::insert5M(const CrowdDistriRow& row, int64_t& rowId) {
    return insert(m_5m, row, rowId);
}

bool CCrowdDistriDBOpt::insert1H(const CrowdDistriRow& row, int64_t& rowId) {
    return insert(m_1h, row, rowId);
}

bool CCrowdDistriDBOpt::queryCount(Store& store, const char* expression, const char* condition,
                                   int64_t& value, ITable* values) {
    APP_DEBUG("query%s begin\n", store.label);
    std::lock_guard<std::mutex> guard(store.mutex);
    if (!store.db) {
        APP_ERROR("m_p%sDbPtr is null\n", std::strcmp(store.label, "5M") == 0 ? "5m" : "1h");
        return false;
    }
    ITable* t = createTable();
    if (t == nullptr) {
        APP_ERROR("%s queryCountOpt dataTable is NULL !\n", store.label);
        return false;
    }
    ColCfg col = column(expression != nullptr ? expression : "", COL_TYPE_BIGINT);
    if (!t->setTableAttr(TableAttr{1, 1, &col})) {
        APP_ERROR("%s queryCountOpt dataTable setTableAttr is failed!\n", store.label);
        destroyTable(t);
        return false;
    }
    uint64_t session = 0;
    const int r = store.db->query(t, kTableName, condition != nullptr ? condition : "", session, values, nullptr);
    int64_t v = 0;
    const bool read = r > 0 && t->getData(0, 0, v);
    store.db->resetSession(session);
    destroyTable(t);
    if (!read) {
        APP_ERROR("%s %s query is failed ,ret : %d \n", expression, condition, r);
        return false;
    }
    value = v;
    APP_DEBUG("query%s success\n", store.label);
    return true;
}

bool CCrowdDistriDBOpt::queryCount5M(const char* expression, const char* condition, int64_t& value,
                                     ITable* values) {
    return queryCount(m_5m, expression, condition, value, values);
}

bool CCrowdDistriDBOpt::queryCount1H(const char* expression, const char* condition, int64_t& value,
                                     ITable* values) {
    return queryCount(m_1h, expression, condition, value, values);
}

int CCrowdDistriDBOpt::query(Store& store, const char* condition, CrowdDistriRow* rows, int n, ITable* values) {
    APP_DEBUG("query%s begin\n", store.label);
    if (rows == nullptr || n <= 0) {
        APP_ERROR("query%s outSize = 0\n", store.label);
        return -1;
    }
    std::lock_guard<std::mutex> guard(store.mutex);
    const uint32_t room = static_cast<uint32_t>(std::max(n, 100));
    if (store.readTable != nullptr && store.readRoom != room) {
        destroyTable(store.readTable);
        store.readTable = nullptr;
    }
    if (store.readTable == nullptr) {
        store.readTable = makeRowTable(kColumns, 0, room);
        if (store.readTable == nullptr) return -1;
        store.readRoom = room;
    }
    ITable* t = store.readTable;
    t->reset();
    int result = 0;
    if (store.db) {
        uint64_t session = 0;
        result = store.db->query(t, kTableName, condition != nullptr ? condition : "", session, values, nullptr);
        store.db->resetSession(session);
        if (result < 1) {
            APP_ERROR("%s  query data is falied : [%d] \n", store.label, result);
            result = 0;
        }
    } else {
        APP_ERROR("pDbPtr is null\n");
    }
    const int count = std::min(result, n);
    for (int i = 0; i < count; ++i) {
        CrowdDistriRow& out = rows[i];
        out = CrowdDistriRow{};
        const uint32_t r = static_cast<uint32_t>(i);
        int64_t id = 0, utc = 0;
        int v = 0;
        const char* name = nullptr;
        t->getData(0, r, id);
        t->getData(1, r, utc);
        out.Id = id;
        out.UTC = utc;
        if (t->getData(2, r, v)) out.Channel = v;
        if (t->getData(3, r, v)) out.PresetId = v;
        if (t->getData(4, r, v)) out.RuleId = v;
        if (t->getData(5, r, v)) out.PeopleNum = v;
        if (t->getData(6, r, name) && name != nullptr) copyText(out.RegionName, name, sizeof(out.RegionName));
        if (t->getData(7, r, v)) out.Save = static_cast<int8_t>(v);
    }
    APP_DEBUG("query%s success\n", store.label);
    return count;
}

int CCrowdDistriDBOpt::query5M(const char* condition, CrowdDistriRow* rows, int n, ITable* values) {
    return query(m_5m, condition, rows, n, values);
}

int CCrowdDistriDBOpt::query1H(const char* condition, CrowdDistriRow* rows, int n, ITable* values) {
    return query(m_1h, condition, rows, n, values);
}

int CCrowdDistriDBOpt::remove(Store& store, const char* condition, ITable* values) {
    APP_DEBUG("delete%s .\n", store.label);
    std::lock_guard<std::mutex> guard(store.mutex);
    if (!store.db) {
        APP_ERROR("pDbPtr is null\n");
        return -1;
    }
    const int r = store.db->remove(kTableName, condition, values);
    if (r < 1) APP_ERROR("remove5MTableData %s remove data is falied:[%d] \n", store.label, r);
    return r;
}

int CCrowdDistriDBOpt::removeRegion(Store& store, int channel, const char* regionName) {
    // The region name is bound, never spliced into the condition text.
    ColCfg cols[2] = {column("Channel", COL_TYPE_INTEGER), column("RegionName", COL_TYPE_VARCHAR)};
    ITable* values = createTable();
    if (values == nullptr || !values->setTableAttr(TableAttr{1, 2, cols}) || !values->appendData(0, channel) ||
        !values->appendData(1, regionName != nullptr ? regionName : "")) {
        destroyTable(values);
        return -1;
    }
    const int r = remove(store, "Channel=? AND RegionName=?", values);
    destroyTable(values);
    return r;
}

int CCrowdDistriDBOpt::delete5M(int channel, const char* regionName) {
    return removeRegion(m_5m, channel, regionName);
}

int CCrowdDistriDBOpt::delete1H(int channel, const char* regionName) {
    return removeRegion(m_1h, channel, regionName);
}

int CCrowdDistriDBOpt::delete5M(int channel) {
    char condition[32];
    std::snprintf(condition, sizeof(condition), "Channel=%d", channel);
    return remove(m_5m, condition, nullptr);
}

int CCrowdDistriDBOpt::delete1H(int channel) {
    char condition[32];
    std::snprintf(condition, sizeof(condition), "Channel=%d", channel);
    return remove(m_1h, condition, nullptr);
}

int CCrowdDistriDBOpt::delete5MAll() {
    return remove(m_5m, "1=1", nullptr);
}

int CCrowdDistriDBOpt::delete1HAll() {
    return remove(m_1h, "1=1", nullptr);
}

}  // namespace Intelli
}  // namespace Zorvan
