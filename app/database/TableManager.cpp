#define KV_SOURCE_NAME "Src/TableManager/TableManager"

#include "app/database/TableManager.h"

#include <cstring>

#include "app/database/DbLog.h"
#include "app/database/RelationHelper.h"
#include "app/database/Sqlite.h"

namespace Zorvan::Database {

namespace {
constexpr uint32_t kBit = DB_LOG_TABLE_MANAGER;
std::string cut(const char* text, size_t n) {
    return std::string(text, strnlen(text, n));
}
std::string text(sqlite3_stmt* stmt, int col) {
    const unsigned char* t = sqlite3_column_text(stmt, col);
    return t != nullptr ? reinterpret_cast<const char*>(t) : "";
}
const char* typeName(uint16_t type) {
    switch (type) {
        case 1:
        case 32:
        case 33:
            return "INTEGER";
        case 2:
            return "BIGINT";
        case 3:
            return "DOUBLE";
        case 4:
            return "VARCHAR";
        case 5:
            return "BLOB";
        case 16:
            return "TINYINT";
        case 17:
            return "SMALLINT";
        case 18:
            return "INT";
        case 24:
            return "CHAR";
        default:
            return nullptr;
    }
}
}  // namespace

CTableManager::CTableManager(sqlite3* db, const char* path)
    : m_path(path != nullptr ? path : ""), m_sqlite(db), m_relation(getRelationHelper(path)) {
    if (m_relation == nullptr) {
        DB_ERR(kBit, "get m_relation failed %s\n", m_path.c_str());
        return;
    }
    if (m_sqlite == nullptr) return;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(
        m_sqlite, "select name from sqlite_master where(type = 'table') order by name", -1, &stmt,
        nullptr);
    if (rc != SQLITE_OK) {
        DB_ERR(kBit, "sqlite3_prepare_v2 %s %d\n", sqlite3_errmsg(m_sqlite), rc);
        sqlite3_finalize(stmt);
        return;
    }
    std::vector<std::string> names;
    while (sqlite3_step(stmt) == SQLITE_ROW) names.push_back(text(stmt, 0));
    sqlite3_finalize(stmt);
    for (const auto& name : names) {
        std::list<std::string> cols;
        if (!getColByTableName(name.c_str(), cols)) {
            DB_ERR(kBit, "table(%s) get cols from db failed, continue\n", name.c_str());
            continue;
        }
        m_fileTables[name] = cols;
        std::map<std::string, std::string> indexes;
        int n = getIndexByTableName(name.c_str(), indexes);
        if (n < 0) {
            DB_ERR(kBit, "table(%s) get indexs from db failed, continue\n", name.c_str());
        } else if (n == 0) {
            DB_WARN(kBit, "table(%s) has no true index\n", name.c_str());
        } else {
            m_fileIndexes[name] = indexes;
        }
    }
}

CTableManager::~CTableManager() = default;

int CTableManager::exec(const std::string& sql) {
    if (m_sqlite == nullptr) {
        DB_ERR(kBit, "m_sqlite is invalid\n");
        return -101;
    }
    return -execSql(m_sqlite, sql);
}

bool CTableManager::getColByTableName(const char* table, std::list<std::string>& cols) {
    sqlite3_stmt* stmt = nullptr;
    std::string sql = "PRAGMA table_info(" + sqlQuoteName(table) + ")";
    int rc = sqlite3_prepare_v2(m_sqlite, sql.c_str(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        DB_ERR(kBit, "sqlite3_prepare_v2 failed(%d)\n", rc);
        sqlite3_finalize(stmt);
        return false;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) cols.push_back(text(stmt, 1));
    sqlite3_finalize(stmt);
    return true;
}

int CTableManager::getIndexByTableName(const char* table,
                                       std::map<std::string, std::string>& indexes) {
    sqlite3_stmt* stmt = nullptr;
    const char* sql = "select name,sql from sqlite_master where(tbl_name = ? and type = 'index')";
    int rc = sqlite3_prepare_v2(m_sqlite, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        DB_ERR(kBit, "prepare %s failed [%d,%s]\n", sql, rc, sqlite3_errmsg(m_sqlite));
        sqlite3_finalize(stmt);
        return -rc;
    }
    sqlite3_bind_text(stmt, 1, table, -1, SQLITE_TRANSIENT);
    int n = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        if (sqlite3_column_type(stmt, 1) == SQLITE_NULL) continue;
        indexes[text(stmt, 0)] = text(stmt, 1);
        ++n;
    }
    sqlite3_finalize(stmt);
    return n;
}

int CTableManager::setTableCfg(const TableCfg* cfgs, int count) {
    if (cfgs == nullptr) {
        DB_ERR(kBit, "cfg is NULL\n");
        return 0;
    }
    if (count <= 0) {
        DB_ERR(kBit, "setTableCfg tableNum(%d) is invalid\n", count);
        return 0;
    }
    if (m_relation == nullptr) {
        DB_ERR(kBit, "m_relation is invalid\n");
        return 0;
    }
    if (m_relation->updateTableCfg(cfgs, count) != 0) {
        m_tableCfg = nullptr;
        m_tableNum = 0;
        return 0;
    }
    m_tableCfg = cfgs;
    m_tableNum = count;
    for (int t = 0; t < count; ++t) {
        std::string name = cut(cfgs[t].name, 63);
        for (uint32_t c = 0; cfgs[t].cols != nullptr && c < cfgs[t].colNum; ++c) {
            m_cfgCols[name].push_back(cut(cfgs[t].cols[c].name, 63));
        }
        for (int i = 0; cfgs[t].colindex != nullptr && i < cfgs[t].indexNum; ++i) {
            m_cfgIndexes[name].push_back(cut(cfgs[t].colindex[i].name, 63));
        }
    }
    return 1;
}

int CTableManager::colClause(const TableCfg* table, const ColCfg& col, int primaryCount,
                             std::string& sql, std::vector<std::string>& primaryNames) {
    const char* type = typeName(col.type);
    if (type == nullptr) return -101;
    std::string name = cut(col.name, 63);
    sql += name + " " + type;
    char buf[32];
    switch (col.type) {
        case 4:
        case 5:
        case 24:
            if (col.length != 0) {
                std::snprintf(buf, sizeof(buf), "(%d)", static_cast<int>(col.length));
                sql += buf;
            }
            break;
        default:
            break;
    }
    switch (col.type) {
        case 1:
        case 16:
        case 17:
        case 18:
            std::snprintf(buf, sizeof(buf), "%d", col.defaultColValue.i);
            sql += std::string(" DEFAULT ") + buf;
            break;
        case 2:
            std::snprintf(buf, sizeof(buf), "%lld", static_cast<long long>(col.defaultColValue.l));
            sql += std::string(" DEFAULT ") + buf;
            break;
        case 3:
            std::snprintf(buf, sizeof(buf), "%f", col.defaultColValue.d);
            sql += std::string(" DEFAULT ") + buf;
            break;
        case 4:
        case 24:
            if (col.defaultColValue.s != nullptr)
                sql += " DEFAULT " + sqlQuote(col.defaultColValue.s);
            break;
        case 5:
            if (col.length != 0 && col.defaultColValue.b != nullptr) {
                sql += " DEFAULT x'";
                const auto* bytes = static_cast<const uint8_t*>(col.defaultColValue.b);
                for (uint32_t i = 0; i < col.length; ++i) {
                    std::snprintf(buf, sizeof(buf), "%02x", bytes[i]);
                    sql += buf;
                }
                sql += "'";
            }
            break;
        default:
            DB_WARN(kBit, "colDefaultValue is invalid\n");
            break;
    }
    // attribute words
    bool hashedText = (col.type == 4 || col.type == 5) && m_relation != nullptr &&
                      m_relation->getHashValueCol(name.c_str()) != nullptr;
    bool inKey = (col.attr & COL_ATTR_PRIMARY) != 0;
    if (inKey) {
        primaryNames.push_back(name);
        if (primaryCount == 1) sql += " PRIMARY KEY ";
    }
    if ((col.attr & COL_ATTR_UNIQUE) != 0 && !hashedText) sql += " UNIQUE ";
    if ((col.attr & COL_ATTR_NOT_NULL) != 0) sql += " NOT NULL ";
    if ((col.attr & COL_ATTR_AUTOINC) != 0 && col.type != 32 && col.type != 33 && !hashedText) {
        if (primaryCount <= 1 || !inKey)
            sql += " AUTOINCREMENT ";
        else
            DB_WARN(kBit, "union primarkey can't be AUTOINCREMENT\n");
    }
    (void)table;
    return 0;
}

int CTableManager::createTable(const TableCfg& cfg) {
    if (m_sqlite == nullptr) {
        DB_ERR(kBit, "m_sqlite is invalid\n");
        return -101;
    }
    std::string name = cut(cfg.name, 63);
    std::string sql = cfg.FTtable != 0 ? "create virtual table " : "create table ";
    sql += name;
    if (cfg.FTtable != 0) {
        sql += " using ";
        static const char* const kinds[] = {"", "fts3", "fts4", "fts5"};
        if (cfg.FTtable <= 3) sql += kinds[cfg.FTtable];
    }
    sql += "(";
    int primaryCount = 0;
    for (uint32_t c = 0; c < cfg.colNum; ++c) {
        if ((cfg.cols[c].attr & COL_ATTR_PRIMARY) != 0) ++primaryCount;
    }
    std::vector<std::string> primaryNames;
    for (uint32_t c = 0; c < cfg.colNum; ++c) {
        if (c > 0) sql += ",";
        if (colClause(&cfg, cfg.cols[c], primaryCount, sql, primaryNames) != 0) {
            DB_ERR(kBit, "coltype is invalid\n");
            return -101;
        }
    }
    if (primaryCount >= 2) {
        sql += ", PRIMARY KEY (";
        for (size_t i = 0; i < primaryNames.size(); ++i)
            sql += (i > 0 ? "," : "") + primaryNames[i];
        sql += ") ";
    }
    for (int k = 0; cfg.foreignKey != nullptr && k < cfg.foreignKeyNum; ++k) {
        const ForeignKeyCfg& key = cfg.foreignKey[k];
        if (key.attr == FK_WITHDRAWN) break;
        std::string orgTable = cut(key.orgTable, 63), orgCol = cut(key.orgColName, 63);
        auto table = m_cfgCols.find(orgTable);
        if (table == m_cfgCols.end()) {
            DB_ERR(kBit, "foreignKey TableName(%s) is not exist!\n", orgTable.c_str());
            return -101;
        }
        bool found = false;
        for (const auto& col : table->second) found = found || col == orgCol;
        if (!found) {
            DB_ERR(kBit, "foreignKeycolName(%s) is not exist!\n", orgCol.c_str());
            return -101;
        }
        sql += ",FOREIGN KEY(" + cut(key.colName, 63) + ") REFERENCES " + orgTable + "(" + orgCol +
               ")";
        if (key.attr == FK_CASCADE) sql += "on delete cascade";
    }
    sql += ");";
    char* err = nullptr;
    int rc = sqlite3_exec(m_sqlite, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        DB_ERR(kBit, "createTable %s failed. ret:%d, errmsg:%s, buff:%s\n", name.c_str(), rc,
               err ? err : "", sql.c_str());
        sqlite3_free(err);
        return -rc;
    }
    for (int i = 0; cfg.colindex != nullptr && i < cfg.indexNum; ++i) {
        int r = createIndex(cfg, cfg.colindex[i]);
        if (r != 0) {
            DB_ERR(kBit, "table(%s) createIndex failed(%d)\n", name.c_str(), r);
            return r;
        }
    }
    for (int k = 0; cfg.foreignKey != nullptr && k < cfg.foreignKeyNum; ++k) {
        if (cfg.foreignKey[k].attr == FK_VIRTUAL) createVirtualForeignKey(cfg, cfg.foreignKey[k]);
    }
    return 0;
}

int CTableManager::createIndex(const TableCfg& cfg, const IndexCfg& index) {
    if (m_sqlite == nullptr) {
        DB_ERR(kBit, "m_sqlite is invalid\n");
        return -101;
    }
    std::string sql =
        "CREATE INDEX IF NOT EXISTS " + cut(index.name, 63) + " ON " + cut(cfg.name, 63) + "(";
    for (int i = 0; i < 8 && index.colNames[i][0] != '\0'; ++i)
        sql += (i > 0 ? "," : "") + cut(index.colNames[i], 63);
    sql += ");";
    int rc = execSql(m_sqlite, sql);
    if (rc != SQLITE_OK) {
        DB_ERR(kBit, "create index failed %s, %d %s\n", sql.c_str(), rc, sqlite3_errmsg(m_sqlite));
        return -rc;
    }
    return 0;
}

int CTableManager::createCol(const char* table, const ColCfg& col) {
    if (m_sqlite == nullptr) {
        DB_ERR(kBit, "m_sqlite is invalid\n");
        return -101;
    }
    std::string sql = std::string("alter table ") + table + " add column ";
    std::vector<std::string> primaryNames;
    if (colClause(nullptr, col, 0, sql, primaryNames) != 0) {
        DB_ERR(kBit, "table(%s) column(%s) type(%d) is invalid!\n", table,
               cut(col.name, 63).c_str(), col.type);
        return -101;
    }
    return exec(sql);
}

int CTableManager::addNewCols(const TableCfg& cfg) {
    std::string name = cut(cfg.name, 63);
    const auto& fileCols = m_fileTables[name];
    for (uint32_t c = 0; c < cfg.colNum; ++c) {
        std::string col = cut(cfg.cols[c].name, 63);
        bool present = false;
        for (const auto& f : fileCols) present = present || f == col;
        if (present) continue;
        int r = createCol(name.c_str(), cfg.cols[c]);
        if (r != 0) {
            DB_ERR(kBit, "table(%s) addNewCols(%s) failed\n", name.c_str(), col.c_str());
            DB_ERR(kBit, "table(%s) addNewCols failed\n", name.c_str());
            return r;
        }
    }
    return 0;
}

int CTableManager::delNoUseCols(const TableCfg&) {
    return 0;
}

int CTableManager::addNewIndexs(const TableCfg& cfg) {
    std::string name = cut(cfg.name, 63);
    auto file = m_fileIndexes.find(name);
    for (int i = 0; cfg.colindex != nullptr && i < cfg.indexNum; ++i) {
        const IndexCfg& index = cfg.colindex[i];
        std::string indexName = cut(index.name, 63);
        if (file == m_fileIndexes.end() || file->second.count(indexName) == 0) {
            int r = createIndex(cfg, index);
            if (r != 0) {
                DB_ERR(kBit, "table(%s) createIndex failed\n", name.c_str());
                return r;
            }
            continue;
        }
        std::string text = "CREATE INDEX " + indexName + " ON " + name + "(";
        for (int k = 0; k < 8 && index.colNames[k][0] != '\0'; ++k)
            text += (k > 0 ? "," : "") + cut(index.colNames[k], 63);
        text += ")";
        if (text.size() > 126)
            text.resize(126);  // the stored form is compared within 126 characters
        if (text == file->second[indexName]) {
            DB_WARN(kBit, "%s has index(%s) is same\n", name.c_str(), indexName.c_str());
            continue;
        }
        int r = exec("drop index " + sqlQuoteName(indexName));
        if (r != 0) {
            DB_ERR(kBit, "%s drop index failed, buff:%s\n", name.c_str(), indexName.c_str());
            return r;
        }
        r = createIndex(cfg, index);
        if (r != 0) {
            DB_ERR(kBit, "%s drop createIndex failed\n", name.c_str());
            return r;
        }
    }
    return 0;
}

int CTableManager::delNoUseIndex(const TableCfg& cfg) {
    if (cfg.FTtable != 0) return 0;
    std::string name = cut(cfg.name, 63);
    auto file = m_fileIndexes.find(name);
    if (file == m_fileIndexes.end()) {
        DB_INFO(kBit, "%s has no index\n", name.c_str());
        return 0;
    }
    const auto& configured = m_cfgIndexes[name];
    for (const auto& [index, sql] : file->second) {
        bool keep = false;
        for (const auto& c : configured) keep = keep || c == index;
        if (keep) continue;
        int r = exec("drop index " + sqlQuoteName(index));
        if (r != 0) {
            DB_WARN(kBit, "drop index(%s) failed\n", index.c_str());
            return r;
        }
    }
    return 0;
}

int CTableManager::checkTableCfg() {
    if (m_sqlite == nullptr) {
        DB_ERR(kBit, "m_sqlite is invalid\n");
        return -101;
    }
    for (int t = 0; m_tableCfg != nullptr && t < m_tableNum; ++t) {
        const TableCfg& cfg = m_tableCfg[t];
        std::string name = cut(cfg.name, 63);
        if (m_fileTables.count(name) == 0) {
            int r = createTable(cfg);
            if (r != 0) return r;
            continue;
        }
        for (int k = 0; cfg.foreignKey != nullptr && k < cfg.foreignKeyNum; ++k) {
            if (cfg.foreignKey[k].attr != FK_WITHDRAWN) continue;
            char trig[64];
            std::snprintf(trig, sizeof(trig), "_virtualFK_FOR_%s_ON_%s", name.c_str(),
                          cut(cfg.foreignKey[k].orgTable, 63).c_str());
            DB_INFO(kBit, "try to delete virtual trigger:%s\n", trig);
            deleteTrigger(trig);  // a key that never had its trigger fails here, which is fine
        }
        int r = addNewCols(cfg);
        if (r != 0) return r;
        delNoUseCols(cfg);
        r = addNewIndexs(cfg);
        if (r != 0) {
            DB_ERR(kBit, "table(%s) addNewIndexs failed\n", name.c_str());
            return r;
        }
        r = delNoUseIndex(cfg);
        if (r != 0) {
            DB_ERR(kBit, "table(%s) delNoUseIndex failed\n", name.c_str());
            return r;
        }
    }
    return 0;
}

int CTableManager::delNoUseTable() {
    for (const auto& [table, cols] : m_fileTables) {
        if (table.find("_CORRUPT_") != std::string::npos ||
            table.find("sqlite") != std::string::npos)
            continue;
        bool keep = false;
        for (int t = 0; m_tableCfg != nullptr && t < m_tableNum && !keep; ++t) {
            std::string name = cut(m_tableCfg[t].name, 63);
            keep = table == name ||
                   (m_tableCfg[t].FTtable != 0 && table.find(name) != std::string::npos);
        }
        if (keep) continue;
        std::string sql = "drop table " + sqlQuoteName(table);
        DB_WARN(kBit, "can not find %s do %s\n", table.c_str(), sql.c_str());
        int r = exec(sql);
        if (r != 0) return r;
    }
    return 0;
}

int CTableManager::addTrigger(const TrigCfg& trig) {
    static const char* const times[] = {nullptr, " before ", " after ", " instead of "};
    static const char* const actions[] = {nullptr, "delete ", "insert ", "update "};
    if (trig.when < 1 || trig.when > 3) {
        DB_WARN(kBit, "unknow trigger time[%d]\n", trig.when);
        return -1;
    }
    if (trig.action < 1 || trig.action > 3) {
        DB_WARN(kBit, "unknow trigger action[%d]\n", trig.action);
        return -1;
    }
    std::string sql =
        "create trigger " + cut(trig.name, 63) + times[trig.when] + actions[trig.action];
    if (trig.action == 3 && trig.colName[0][0] != '\0') {
        sql += "of ";
        for (int i = 0; i < 8 && trig.colName[i][0] != '\0'; ++i)
            sql += (i > 0 ? "," : "") + cut(trig.colName[i], 63);
    }
    sql += " on " + cut(trig.table, 63);
    if (trig.forEach != 0) sql += " for each row ";
    std::string cond = cut(trig.cond, 255);
    if (!cond.empty()) sql += std::string(trig.forEach != 0 ? "" : " ") + "when " + cond;
    std::string todo = cut(trig.todo, 511);
    sql += " begin " + todo;
    if (sql.find(';') == std::string::npos) sql += ";";
    sql += " end;";
    if (sql.size() > 1023) {
        DB_WARN(kBit, "buf is 1024 but still too small, trigger cfg is wrong\n");
        DB_WARN(kBit, "%s\n", sql.substr(0, 1023).c_str());
        return -1;
    }
    if (m_sqlite == nullptr) {
        DB_ERR(kBit, "m_sqlite is invalid\n");
        return -101;
    }
    int rc = execSql(m_sqlite, sql);
    // The record's name need not be terminated: log it within its bound.
    DB_INFO(kBit, "add trigger %s. ret:%d, errmsg:%s\n", cut(trig.name, 63).c_str(), rc,
            sqlite3_errmsg(m_sqlite));
    return -rc;
}

int CTableManager::deleteTrigger(const char* name) {
    if (name == nullptr || name[0] == '\0') return -1;
    if (m_sqlite == nullptr) {
        DB_ERR(kBit, "m_sqlite is invalid\n");
        return -101;
    }
    int rc = execSql(m_sqlite, std::string("drop trigger ") + cut(name, 120));
    DB_INFO(kBit, "delete trigger %s. ret:%d\n", name, rc);
    return -rc;
}

int CTableManager::getTrigger(std::set<std::string>& names) {
    names.clear();
    if (m_sqlite == nullptr) {
        DB_ERR(kBit, "m_sqlite is invalid\n");
        return -101;
    }
    const char* sql = "select name from sqlite_master where type = 'trigger'";
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_sqlite, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        DB_ERR(kBit, "prepare %s failed. ret:%d, errmsg:%s\n", sql, rc, sqlite3_errmsg(m_sqlite));
        sqlite3_finalize(stmt);
        return -rc;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::string name = text(stmt, 0);
        if (name.rfind("_virtualFK_FOR_", 0) == 0) continue;
        DB_INFO(kBit, "sqlite3_column_text:%s. ret:%d\n", name.c_str(), SQLITE_ROW);
        names.insert(name);
    }
    sqlite3_finalize(stmt);
    return static_cast<int>(names.size());
}

int CTableManager::adjustTrigger(const TrigCfg* trigs, int count) {
    std::set<std::string> existing;
    getTrigger(existing);
    std::set<std::string> walked;
    for (int i = 0; trigs != nullptr && i < count && trigs[i].name[0] != '\0'; ++i) {
        std::string name = cut(trigs[i].name, 63);
        if (existing.count(name) == 0 && addTrigger(trigs[i]) < 0) {
            DB_WARN(kBit, "add trigger %s failed\n", name.c_str());
            return -1;
        }
        walked.insert(name);
    }
    for (const auto& name : existing) {
        if (walked.count(name) == 0) deleteTrigger(name.c_str());
    }
    return 0;
}

int CTableManager::createVirtualForeignKey(const TableCfg& cfg, const ForeignKeyCfg& key) {
    if (m_sqlite == nullptr) {
        DB_ERR(kBit, "m_sqlite is invalid\n");
        return -101;
    }
    TrigCfg trig{};
    std::string table = cut(cfg.name, 63), orgTable = cut(key.orgTable, 63);
    std::snprintf(trig.name, sizeof(trig.name), "_virtualFK_FOR_%s_ON_%s", table.c_str(),
                  orgTable.c_str());
    trig.when = 1;
    trig.action = 1;
    trig.forEach = 1;
    copyText(trig.table, orgTable.c_str(), sizeof(trig.table));
    copyText(trig.cond, " 1=1 ", sizeof(trig.cond));
    std::snprintf(trig.todo, sizeof(trig.todo), "delete from %s where %s = old.%s", table.c_str(),
                  cut(key.colName, 63).c_str(), cut(key.orgColName, 63).c_str());
    addTrigger(trig);
    return 0;
}

}  // namespace Zorvan::Database
