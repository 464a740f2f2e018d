#include "app/database/CfgManager.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "app/database/DbLog.h"
#include "app/database/RelationHelper.h"
#include "app/database/Sqlite.h"

namespace Zorvan::Database {

namespace {
std::mutex g_mutex;
std::map<std::string, CfgManager*>& managers() {
    static std::map<std::string, CfgManager*> m;
    return m;
}
bool isPowerOfTwo(unsigned v) {
    return v != 0 && (v & (v - 1)) == 0;
}
}  // namespace

CfgManager* getCfgManager(const char* path) {
    if (path == nullptr) return nullptr;
    const std::string key = fsPath(path);  // the file it names now: one manager per camera root
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& m = managers();
    auto it = m.find(key);
    if (it != m.end()) return it->second;
    auto* manager = new CfgManager(path);
    m[key] = manager;
    return manager;
}

CfgManager* findCfgManager(const char* path) {
    if (path == nullptr) return nullptr;
    const std::string key = fsPath(path);
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = managers().find(key);
    return it != managers().end() ? it->second : nullptr;
}

CfgManager::CfgManager(const std::string& path) : m_path(path), m_fileName(nullptr) {
    m_fileName = fileNameOf(m_path.c_str());
    m_relation = getRelationHelper(m_path.c_str());
}

CfgManager::~CfgManager() {
    delete m_dbCfg;
    freeTableCfg(m_tableCfg, m_tableCount);
}

void CfgManager::release() {
    {
        // By identity: the camera root may have changed since the manager was made.
        std::lock_guard<std::mutex> lock(g_mutex);
        for (auto it = managers().begin(); it != managers().end();)
            it = it->second == this ? managers().erase(it) : std::next(it);
    }
    delete this;
}

void CfgManager::clearDBCfg() {
    delete m_dbCfg;
    m_dbCfg = nullptr;
}

int CfgManager::dbCfgCheck(const DBCfg* cfg) const {
    const char* mainName = fileNameOf(cfg->mainPath);
    if (cfg->mainPath[0] == '\0') {
        DB_ERR(DB_LOG_HELPER, "mainPath(%s) is empty\n", m_fileName);
        return -1;
    }
    if (std::strcmp(cfg->mainPath, ":memory:") == 0) {
        if (cfg->backPath[0] == '\0') {
            DB_ERR(DB_LOG_HELPER, "mainDB is memory but back db not exist %s\n", m_fileName);
            return -1;
        }
        if (std::strcmp(cfg->backPath, ":memory:") == 0) {
            DB_ERR(DB_LOG_HELPER, "mainDB is memory and back db is memory too %s\n", m_fileName);
            return -1;
        }
    }
    if (std::strncmp(cfg->mainPath, cfg->backPath, sizeof(cfg->mainPath)) == 0) {
        DB_ERR(DB_LOG_HELPER, "mainPath same with back path %s\n", mainName);
        return -1;
    }
    if (cfg->vacuumMode == 1 && cfg->backPath[0] == '\0') {
        DB_ERR(DB_LOG_HELPER, "backPath is null vacuumMode is 1 [%s]\n", mainName);
        return -1;
    }
    if (cfg->mainTable[0] == '\0') {
        DB_ERR(DB_LOG_HELPER, "main table must set %s\n", m_fileName);
        return -1;
    }
    if ((cfg->mainDbSize != 0 && cfg->mainZip == 1) ||
        (cfg->backDbSize != 0 && cfg->backZip == 1)) {
        DB_WARN(DB_LOG_HELPER, "can not control main zip file size precisely %s\n", m_fileName);
    }
    if (cfg->jourMode == 4 && (cfg->mainZip == 1 || (cfg->backZip == 1 && cfg->backZipMode == 0))) {
        DB_ERR(DB_LOG_HELPER, "wal mode is not support in zip db base, fileName:%s\n", m_fileName);
        return -1;
    }
    if (cfg->pageSize != 0 && cfg->pageSize != 1) {
        if (!isPowerOfTwo(cfg->pageSize)) {
            DB_ERR(DB_LOG_HELPER, "pageSize must be power of 2 %s\n", m_fileName);
            return -1;
        }
        if (cfg->pageSize < 512) {
            DB_ERR(DB_LOG_HELPER, "pageSize must be large than 512. pageSize:%d, fileName:%s\n",
                   cfg->pageSize, m_fileName);
            return -1;
        }
    }
    return 0;
}

int CfgManager::dbCfgProcess(DBCfg* cfg) const {
    auto zipName = [](char* vfs) {
        std::string made =
            vfs[0] != '\0' ? std::string("ZIP_") + std::string(vfs, strnlen(vfs, 63)) : "ZIP";
        if (made.size() > 62) made.resize(62);
        std::memset(vfs, 0, 64);
        std::memcpy(vfs, made.data(), made.size());
    };
    if (cfg->mainZip == 1) zipName(cfg->mainVfs);
    if (cfg->backZip == 1 && cfg->backZipMode == 1) zipName(cfg->backVfs);
    if (cfg->overWriteCol[0] == '\0') {
        DB_INFO(DB_LOG_HELPER, "over write col is empty use rowid for default %s\n", m_fileName);
        std::memset(cfg->overWriteCol, 0, sizeof(cfg->overWriteCol));
        std::strcpy(cfg->overWriteCol, "rowid");
    }
    bool keep = cfg->backDbSize == 0 ||
                (cfg->backPath[0] != '\0' && cfg->backZip == 1 && cfg->backZipMode == 0);
    if (!keep) {
        DB_WARN(DB_LOG_HELPER,
                "backdb size limit can only be usered when backZip is 1 and backZipMode = 0 %s\n",
                m_fileName);
        cfg->backDbSize = 0;
    }
    return 0;
}

int CfgManager::setDBCfg(DBCfg* cfg) {
    if (cfg == nullptr) {
        DB_ERR(DB_LOG_HELPER, "input params error %s\n", m_fileName);
        return -1;
    }
    if (cfg->autoRecover != 0)
        DB_INFO(DB_LOG_HELPER, "auto recover is %d %s\n", cfg->autoRecover, m_fileName);
    if (cfg->mainPath[0] == ':') {
        if (m_path != cfg->backPath) {
            DB_ERR(DB_LOG_HELPER, "back path must set. fileName:%s\n", m_fileName);
            return -1;
        }
    } else if (m_path != cfg->mainPath) {
        DB_ERR(DB_LOG_HELPER, "path not same. fileName:%s, mainPath:%s\n", m_fileName,
               fileNameOf(cfg->mainPath));
        return -1;
    }
    if (m_dbCfg == nullptr) {
        if (dbCfgCheck(cfg) != 0) return -1;
        auto* copy = new DBCfg;
        std::memcpy(copy, cfg, sizeof(DBCfg));
        dbCfgProcess(copy);
        m_dbCfg = copy;
        return 0;
    }
    dbCfgProcess(cfg);
    if (std::memcmp(cfg, m_dbCfg, sizeof(DBCfg)) == 0) return 0;
    DB_ERR(DB_LOG_HELPER, "DBCfg has been setted %s\n", m_fileName);
    return -1;
}

int CfgManager::setTableCfg(const TableCfg* cfgs, int count) {
    if (cfgs == nullptr || count <= 0) {
        DB_ERR(DB_LOG_HELPER, "input params error. fileName:%s\n", m_fileName);
        return -1;
    }
    if (m_dbCfg == nullptr) {
        DB_ERR(DB_LOG_HELPER, "set DBCfg first. fileName:%s\n", m_fileName);
        return -1;
    }
    if (m_tableCfg != nullptr) {
        if (sameTables(cfgs, count)) return 0;
        DB_ERR(DB_LOG_HELPER, "TableCfg has been setted. fileName:%s\n", m_fileName);
        return -1;
    }
    if (m_relation == nullptr) m_relation = getRelationHelper(m_path.c_str());
    if (m_relation == nullptr) return -1;
    int r = m_relation->updateTableCfg(cfgs, count);
    if (r < 0) return r;
    if (m_relation->CheckTableExist(m_dbCfg->mainTable) != 0) {
        DB_ERR(DB_LOG_HELPER, "main table not exist. mainTable:%s, fileName:%s\n",
               m_dbCfg->mainTable, m_fileName);
        return -101;
    }
    if (std::strcmp(m_dbCfg->overWriteCol, "rowid") != 0) {
        char type = 0;
        char table[64] = {0};
        m_relation->getTableNameByCol(m_dbCfg->overWriteCol, type, table, sizeof(table));
        if (std::strncmp(table, m_dbCfg->mainTable, 64) != 0) {
            DB_ERR(DB_LOG_HELPER,
                   "overWriteCol(%s) is not from mainTable(%s) but from tableName(%s)\n",
                   m_dbCfg->overWriteCol, m_dbCfg->mainTable, table);
            return -101;
        }
    }
    m_tableCfg = copyTableCfg(cfgs, count);
    m_tableCount = count;
    return 0;
}

bool CfgManager::sameTables(const TableCfg* cfgs, int count) const {
    if (count != m_tableCount) return false;
    for (int t = 0; t < count; ++t) {
        const TableCfg& a = cfgs[t];
        const TableCfg& k = m_tableCfg[t];
        if (std::memcmp(a.name, k.name, 64) != 0 || a.colNum != k.colNum ||
            a.indexNum != k.indexNum || a.foreignKeyNum != k.foreignKeyNum ||
            a.rowLimit != k.rowLimit) {
            return false;
        }
        if (a.indexNum > 0 && (a.colindex == nullptr) != (k.colindex == nullptr)) return false;
        if (a.indexNum > 0 && a.colindex != nullptr &&
            std::memcmp(a.colindex, k.colindex, sizeof(IndexCfg) * a.indexNum) != 0) {
            return false;
        }
        if (a.foreignKeyNum > 0 && (a.foreignKey == nullptr) != (k.foreignKey == nullptr))
            return false;
        if (a.foreignKeyNum > 0 && a.foreignKey != nullptr &&
            std::memcmp(a.foreignKey, k.foreignKey, sizeof(ForeignKeyCfg) * a.foreignKeyNum) != 0) {
            return false;
        }
        // A column array missing from the caller's record cannot describe the kept columns.
        if (a.colNum > 0 && (a.cols == nullptr) != (k.cols == nullptr)) return false;
        for (uint32_t c = 0; a.cols != nullptr && c < a.colNum; ++c) {
            const ColCfg& x = a.cols[c];
            const ColCfg& y = k.cols[c];
            if (std::memcmp(x.name, y.name, 64) != 0 ||
                std::memcmp(x.reserved, y.reserved, 16) != 0 || x.type != y.type ||
                x.attr != y.attr || x.length != y.length) {
                return false;
            }
            if (std::memcmp(x.defaultColValue.raw, y.defaultColValue.raw, 8) == 0) continue;
            bool textual = y.type == COL_TYPE_VARCHAR || y.type == COL_TYPE_CHAR;
            if (!(textual || y.type == COL_TYPE_BLOB) || y.defaultColValue.b == nullptr) continue;
            if (x.defaultColValue.b == nullptr) return false;
            if (textual && std::strncmp(x.defaultColValue.s, y.defaultColValue.s, y.length) != 0)
                return false;
            if (!textual && std::memcmp(x.defaultColValue.b, y.defaultColValue.b, y.length) != 0)
                return false;
        }
    }
    return true;
}

TableCfg* copyTableCfg(const TableCfg* cfgs, int count) {
    if (cfgs == nullptr || count <= 0) return nullptr;
    auto* out = new TableCfg[count];
    std::memcpy(out, cfgs, sizeof(TableCfg) * count);
    for (int t = 0; t < count; ++t) {
        TableCfg& dst = out[t];
        const TableCfg& src = cfgs[t];
        dst.cols = nullptr;
        if (src.cols != nullptr && src.colNum > 0) {
            dst.cols = new ColCfg[src.colNum];
            std::memcpy(dst.cols, src.cols, sizeof(ColCfg) * src.colNum);
            for (uint32_t c = 0; c < src.colNum; ++c) {
                ColCfg& col = dst.cols[c];
                if (col.type == COL_TYPE_BLOB && col.defaultColValue.b != nullptr) {
                    void* blob = std::malloc(col.length > 0 ? col.length : 1);
                    if (col.length > 0)
                        std::memcpy(blob, src.cols[c].defaultColValue.b, col.length);
                    col.defaultColValue.b = blob;
                } else if ((col.type == COL_TYPE_VARCHAR || col.type == COL_TYPE_CHAR) &&
                           col.defaultColValue.s != nullptr) {
                    col.defaultColValue.s = strdup(src.cols[c].defaultColValue.s);
                }
            }
        }
        dst.colindex = nullptr;
        if (src.colindex != nullptr && src.indexNum > 0) {
            dst.colindex = new IndexCfg[src.indexNum];
            std::memcpy(dst.colindex, src.colindex, sizeof(IndexCfg) * src.indexNum);
        }
        dst.foreignKey = nullptr;
        if (src.foreignKey != nullptr && src.foreignKeyNum > 0) {
            dst.foreignKey = new ForeignKeyCfg[src.foreignKeyNum];
            std::memcpy(dst.foreignKey, src.foreignKey, sizeof(ForeignKeyCfg) * src.foreignKeyNum);
        }
    }
    return out;
}

void freeTableCfg(TableCfg* cfgs, int count) {
    if (cfgs == nullptr) return;
    for (int t = 0; t < count; ++t) {
        TableCfg& table = cfgs[t];
        for (uint32_t c = 0; table.cols != nullptr && c < table.colNum; ++c) {
            ColCfg& col = table.cols[c];
            if (col.type == COL_TYPE_BLOB || col.type == COL_TYPE_VARCHAR ||
                col.type == COL_TYPE_CHAR) {
                std::free(const_cast<void*>(col.defaultColValue.b));
            }
        }
        delete[] table.cols;
        delete[] table.colindex;
        delete[] table.foreignKey;
    }
    delete[] cfgs;
}

}  // namespace Zorvan::Database
