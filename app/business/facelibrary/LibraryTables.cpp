#include "app/business/facelibrary/LibraryTables.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <list>

#include "app/analyser/FrameworkLog.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/database/CompatDataBase.h"
#include "platform/path/CameraPath.h"

namespace Zorvan {
namespace Intelli {
namespace LibraryTables {

using namespace Database;

ITable* makeTable(const std::vector<ColCfg>& cols, uint32_t rows, const char* what,
                  const char* nullLine, const char* attrLine) {
    ITable* t = createTable();
    if (t == nullptr) {
        if (nullLine != nullptr)
            APP_ERROR(nullLine, what);
        else
            APP_ERROR("%s dataTable is NULL !\n", what);
        return nullptr;
    }
    if (!t->setTableAttr(TableAttr{rows, static_cast<uint32_t>(cols.size()), cols.data()})) {
        if (attrLine != nullptr)
            APP_ERROR(attrLine, what);
        else
            APP_ERROR("%s dataTable setTableAttr is failed!\n", what);
        destroyTable(t);
        return nullptr;
    }
    return t;
}

ITable* resultTable(ITable*& cached, const std::vector<ColCfg>& cols, uint32_t rows,
                    const char* what, const char* nullLine, const char* attrLine) {
    if (cached != nullptr && cached->getRowNum() != static_cast<int>(rows)) {
        destroyTable(cached);
        cached = nullptr;
    }
    if (cached == nullptr) cached = makeTable(cols, rows, what, nullLine, attrLine);
    if (cached != nullptr) cached->reset();
    return cached;
}

void copyCell(const ITable* t, uint32_t col, uint32_t row, char* dst, size_t capacity) {
    const char* text = nullptr;
    dst[0] = '\0';
    if (t->getData(col, row, text) && text != nullptr)
        copyText(dst, text, static_cast<unsigned>(capacity));
}

int64_t intCell(const ITable* t, uint32_t col, uint32_t row) {
    int64_t v64 = 0;
    if (t->getColType(col) == COL_KIND_INT64) {
        t->getData(col, row, v64);
        return v64;
    }
    int v = 0;
    t->getData(col, row, v);
    return v;
}

int query(IDBHelper& db, ITable* result, const char* from, const std::string& where,
          const std::vector<std::string>& bound, bool logFailure) {
    ITable* values = nullptr;
    if (!bound.empty()) {
        std::vector<ColCfg> cols;
        for (size_t i = 0; i < bound.size(); ++i)
            cols.push_back(columnCfg(("_v" + std::to_string(i)).c_str(), COL_TYPE_VARCHAR));
        values = makeTable(cols, 1, "condition");
        if (values == nullptr) return -1;
        for (size_t i = 0; i < bound.size(); ++i)
            values->appendData(static_cast<uint32_t>(i), bound[i].c_str());
        values->finishOneLine();
    }
    uint64_t session = 0;
    const int r = db.query(result, from, where.c_str(), session, values, nullptr);
    if (session != 0) db.resetSession(session);
    if (values != nullptr) destroyTable(values);
    if (r < 0 && logFailure) APP_ERROR("%s  query data is falied : [%d] \n", from, r);
    return r < 0 ? r : result->getDataRowNum();
}

bool parseDecimalId(const std::string& text, uint64_t& id) {
    if (text.empty() || text.size() > 20) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t next = value * 10 + static_cast<uint64_t>(c - '0');
        if (next / 10 != value) return false;
        value = next;
    }
    id = value;
    return true;
}

int modify(IDBHelper& db, const char* table, const char* where,
           const std::vector<FaceModItem>& items, const char* operation) {
    std::vector<ColCfg> cols;
    for (const FaceModItem& item : items) cols.push_back(columnCfg(item.column.c_str(), item.type));
    ITable* t = createTable();
    if (t == nullptr) {
        if (operation != nullptr)
            APP_ERROR("[%s]  %s table updateTable is NULL !\n", operation, table);
        return -1;
    }
    if (!t->setTableAttr(TableAttr{1, static_cast<uint32_t>(cols.size()), cols.data()})) {
        if (operation != nullptr)
            APP_ERROR("[%s] %s table updateTable setTableAttr is failed!\n", operation, table);
        else
            APP_ERROR("%s table updateTable setTableAttr is failed!\n", table);
        destroyTable(t);
        return -1;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const FaceModItem& item = items[i];
        const auto c = static_cast<uint32_t>(i);
        switch (item.type) {
            case 2:
                t->appendData(c, item.integer);
                break;
            case 3:
                t->appendData(c, item.real);
                break;
            case 4:
            case 24:
                t->appendData(c, item.text.c_str());
                break;
            case 5:
                t->appendData(c, makePacket(item.blob, item.blobLength));
                break;
            default:
                t->appendData(c, static_cast<int>(item.integer));
                break;
        }
    }
    t->finishOneLine();
    const int r = db.update(table, t, where, nullptr);
    destroyTable(t);
    return r;
}

std::string idWhere(const char* column, uint64_t id) {
    char text[96];
    std::snprintf(text, sizeof text, "%s=%" PRIu64, column, id);
    return text;
}

FaceModItem intItem(const char* column, int64_t value, uint16_t type) {
    FaceModItem item;
    item.column = column;
    item.type = type;
    item.integer = value;
    return item;
}

FaceModItem textItem(const char* column, const char* text, size_t capacity) {
    FaceModItem item;
    item.column = column;
    item.type = 4;
    item.text.assign(text, strnlen(text, capacity));
    return item;
}

FaceModItem blobItem(const char* column, const uint8_t* data, size_t length) {
    FaceModItem item;
    item.column = column;
    item.type = 5;
    item.blob = data;
    item.blobLength = static_cast<uint32_t>(length);
    return item;
}

// ---- the database --------------------------------------------------------------------------

CLibraryDatabase::CLibraryDatabase(Spec spec) : m_spec(std::move(spec)) {}

CLibraryDatabase::~CLibraryDatabase() {
    if (m_db) m_db->stop();
}

bool CLibraryDatabase::init(const std::function<void()>& opened) {
    std::lock_guard<std::mutex> lock(m_initLock);
    if (m_init) return true;
    if (m_tried) return false;
    m_tried = true;
    if (!createDataBase()) {
        if (named())
            APP_ERROR("[%s] database create failed. init failed. return\n", "init");
        else
            APP_ERROR("database create failed. init failed. return\n");
        m_db = Component::TComPtr<Database::IDBHelper>();
        return false;
    }
    m_init = true;
    if (opened) opened();
    return true;
}

bool CLibraryDatabase::ready(const char* operation) const {
    if (m_init) return true;
    if (named())
        APP_ERROR("[%s] database is not init. return\n", operation);
    else
        APP_ERROR("database is not init. return\n");
    return false;
}

bool CLibraryDatabase::createDataBase() {
    using namespace Database;
    const bool ws = named();
    // Their opening lines: the class (or source place) of the face library, the operation of the
    // work-suit library.
    const char* who = ws ? "createDataBase" : "CObjectCfDBOpt";
    const std::string dir = kv::cameraPath(m_spec.directory);
    if (ws) {
        std::error_code ec;
        if (!std::filesystem::exists(dir, ec)) {
            APP_LOG(6, "[%s] makeDirectory on Flash.\n", "createDataBase");
            std::filesystem::create_directories(dir, ec);
        }
    } else {
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0) {
            APP_LOG(6, "%s [%d] [%s] makeDirectory on Flash.\n", "ObjectCfDBOpt.cpp", __LINE__,
                    "createDataBase");
            ::mkdir(dir.c_str(), 0777);
        }
    }
    Json::Value pd;
    CAppDefinition::instance()->getValue(m_spec.productKey, pd);
    const unsigned maxGroupNum = jsonUInt(jsonMember(pd, "GroupNumber"));
    if (maxGroupNum == 0) {
        APP_ERROR(ws ? "[%s] createDataBase param maxGroupNum is 0.\n"
                     : "%s createDataBase param maxGroupNum is 0.\n",
                  who);
        return false;
    }
    APP_INFO(ws ? "[%s] u_maxGroupNum:%u!\n" : "%s() u_maxGroupNum:%u!\n", who, maxGroupNum);
    if (::access(dir.c_str(), R_OK | W_OK) != 0) {
        APP_ERROR(ws ? "[%s] createDataBase Not to save data on Flash or SDCard.\n"
                     : "%s createDataBase Not to save data on Flash or SDCard.\n",
                  who);
        return false;
    }
    if (ws)
        APP_LOG(6, "[%s] Use Flash.\n", "createDataBase");
    else
        APP_LOG(6, "%s [%d] [%s] Use Flash.\n", "ObjectCfDBOpt.cpp", __LINE__, "createDataBase");

    // The records the configuration points into live as long as the opening.
    std::vector<std::vector<ColCfg>> cols;
    std::vector<std::vector<IndexCfg>> indexes;
    std::vector<std::vector<ForeignKeyCfg>> keys;
    std::vector<TableCfg> tables(m_spec.tables.size());
    for (size_t i = 0; i < m_spec.tables.size(); ++i) {
        const TableSpec& spec = m_spec.tables[i];
        cols.push_back(spec.columns);
        indexes.emplace_back();
        for (const auto& index : spec.indexes) {
            IndexCfg idx{};
            copyText(idx.name, index.first, sizeof idx.name);
            copyText(idx.colNames[0], index.second, sizeof idx.colNames[0]);
            indexes.back().push_back(idx);
        }
        keys.emplace_back();
        for (const TableSpec::Reference& ref : spec.references) {
            ForeignKeyCfg key{};
            copyText(key.colName, ref.column, sizeof key.colName);
            copyText(key.orgTable, ref.table, sizeof key.orgTable);
            copyText(key.orgColName, ref.orgColumn, sizeof key.orgColName);
            key.attr = FK_CASCADE;
            keys.back().push_back(key);
        }
    }
    for (size_t i = 0; i < tables.size(); ++i) {
        TableCfg& t = tables[i];
        copyText(t.name, m_spec.tables[i].name, sizeof t.name);
        t.colNum = static_cast<uint32_t>(cols[i].size());
        t.cols = cols[i].data();
        t.colindex = indexes[i].empty() ? nullptr : indexes[i].data();
        t.indexNum = static_cast<uint16_t>(indexes[i].size());
        t.foreignKey = keys[i].empty() ? nullptr : keys[i].data();
        t.foreignKeyNum = static_cast<uint16_t>(keys[i].size());
    }

    const std::string path = filePath();
    DBCfg cfg{};
    copyText(cfg.mainPath, path.c_str(), sizeof cfg.mainPath);
    // No password: the library file is not page-encrypted.
    copyText(cfg.mainTable, m_spec.tables.front().name, sizeof cfg.mainTable);
    cfg.rowLimit = maxGroupNum;
    cfg.pageSize = 1024;
    cfg.CacheNum = 1024;
    cfg.mainDbSize = 3407872;
    cfg.syncMode = 1;
    cfg.jourMode = 2;
    cfg.checkMode = 1;
    cfg.foreignKeyOff = 1;
    Component::TComPtr<IDBHelper> db = makeDBHelper(path.c_str());
    if (!db) {
        APP_ERROR(ws ? "[%s] getComponentInstance ptr is NULL! \n"
                     : "%s getComponentInstance ptr is NULL! \n",
                  who);
        return false;
    }
    int r = db->setDBCfg(&cfg);
    if (r < 0) {
        APP_ERROR(ws ? "[%s] setDBCfg failed %d\n" : "%s setDBCfg failed %d\n", who, r);
        return false;
    }
    r = db->setTableCfg(tables.data(), static_cast<int>(tables.size()));
    if (r < 0) {
        APP_ERROR(ws ? "[%s] setTableCfg failed : [%d] \n" : "%s setTableCfg failed : [%d] \n", who,
                  r);
        return false;
    }
    r = db->start();
    if (r < 0) {
        APP_ERROR(ws ? "[%s] start failed : [%d] \n" : "%s start failed : [%d] \n", who, r);
        return false;
    }
    m_db = db;
    return true;
}

void CLibraryDatabase::appendRefused(const char* line, const char* what) const {
    APP_ERROR(line, what);
}

void CLibraryDatabase::queryFailed(const char* what, const char* from) const {
    APP_ERROR("[%s] Query [%s] failed.!\n", what, from);
}

bool CLibraryDatabase::insertRow(const char* table, Database::ITable* rows, uint64_t& newId) {
    const bool ws = named();
    if (rows->getDataRowNum() != 1) {
        if (ws)
            APP_ERROR("[%s] Row Num more than one. tabname=%s\n", "insertTableData", table);
        else
            APP_ERROR("%s  insertTableData Row Num more than one!\n", table);
        return false;
    }
    std::list<int> failed;
    int64_t id = 0;
    const int r = db().insert(table, rows, failed, &id);
    if (!failed.empty()) {
        if (ws) {
            APP_ERROR("[%s] insert %s failed num=%zu \n", "insertTableData", table, failed.size());
        } else {
            for (int code : failed) APP_ERROR("insertTableData insert failed ret:%d \n", code);
            APP_ERROR("%s insertTableData insert failed !\n", table);
        }
        return false;
    }
    if (r <= 0) {
        if (ws)
            APP_ERROR("[%s] insert %s failed. ret=%d \n", "insertTableData", table, r);
        else
            APP_ERROR("%s insertTableData insert ret:%d !\n", table, r);
        return false;
    }
    newId = static_cast<uint64_t>(id);
    return true;
}

bool CLibraryDatabase::aggregate(const char* expression, const char* from, const std::string& where,
                                 const std::vector<std::string>& bound, int64_t& value, int& rows) {
    const std::vector<ColCfg> cols = {columnCfg(expression, Database::COL_TYPE_BIGINT)};
    Database::ITable* t = nullptr;
    if (named()) {
        t = createTable();
        if (t == nullptr) {
            APP_ERROR("[%s] queryTable == NULL !\n", "queryCountOpt");
            return false;
        }
        if (!t->setTableAttr(TableAttr{1, 1, cols.data()})) {
            APP_ERROR("[%s] %s setTableAttr is failed!\n", "queryCountOpt", from);
            destroyTable(t);
            return false;
        }
    } else {
        t = makeTable(cols, 1, "queryCountOpt");
        if (t == nullptr) return false;
    }
    // The work-suit library logs a failed count in its own words.
    rows = LibraryTables::query(db(), t, from, where, bound, !named());
    if (rows >= 1) value = intCell(t, 0, 0);
    Database::destroyTable(t);
    return true;
}

}  // namespace LibraryTables
}  // namespace Intelli
}  // namespace Zorvan
