// Bringing a corrupt database back into service from the 5-second tick: reindex, else move every
// table aside into _CORRUPT_<n>_, recreate the schema and move the rows back batch by batch.
#define KV_SOURCE_NAME "Src/DBHelper/DBHelper"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "app/database/Backup.h"
#include "app/database/CfgManager.h"
#include "app/database/DBHelper.h"
#include "app/database/DataOperator.h"
#include "app/database/DbLog.h"
#include "app/database/RelationHelper.h"
#include "app/database/Sqlite.h"
#include "app/database/TableManager.h"

namespace Zorvan::Database {

namespace {
constexpr uint32_t kBit = DB_LOG_HELPER;
bool fileExists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}
int64_t fileSize(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return -1;
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fclose(f);
    return n;
}
std::string columnText(sqlite3_stmt* stmt, int col) {
    const unsigned char* t = sqlite3_column_text(stmt, col);
    return t != nullptr ? reinterpret_cast<const char*>(t) : "";
}
}  // namespace

int CDBHelper::removeIndexInter(const std::list<std::string>& names, sqlite3* handle) {
    DB_DEBUG(DB_LOG_OPERATOR, "remove index\n");
    if (handle == nullptr) {
        DB_ERR(DB_LOG_OPERATOR, "db ptr is null\n");
        return -101;
    }
    std::list<std::string> drop = names;
    if (drop.empty()) {
        const char* sql = "select name from sqlite_master where type = 'index'";
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr);
        if (rc != SQLITE_OK) {
            DB_ERR(DB_LOG_OPERATOR, "prepare %s failed.ret:%d, errmsg:%s\n", sql, rc,
                   sqlite3_errmsg(handle));
        } else {
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                std::string name = columnText(stmt, 0);
                // SQLite's own indexes cannot be dropped; they go with their tables.
                if (name.rfind("sqlite_autoindex_", 0) != 0) drop.push_back(name);
            }
            if (rc != SQLITE_DONE)
                DB_ERR(DB_LOG_OPERATOR, "step %s failed.ret:%d, errmsg:%s\n", sql, rc,
                       sqlite3_errmsg(handle));
        }
        sqlite3_finalize(stmt);
        const TableCfg* tables = m_cfgManager != nullptr ? m_cfgManager->getTableCfg() : nullptr;
        for (int t = 0; tables != nullptr && t < m_cfgManager->getTableCfgNum(); ++t) {
            for (int i = 0; tables[t].colindex != nullptr && i < tables[t].indexNum; ++i) {
                std::string name = tables[t].colindex[i].name;
                bool seen = false;
                for (const auto& d : drop) seen = seen || d == name;
                if (!seen) drop.push_back(name);
            }
        }
    }
    for (const auto& name : drop) {
        int rc = execSql(handle, "drop index " + sqlQuoteName(name));
        if (rc != SQLITE_OK) {
            DB_ERR(DB_LOG_OPERATOR, "removeIndex %s failed.ret:%d, errmsg:%s\n", name.c_str(), rc,
                   sqlite3_errmsg(handle));
            return -rc;
        }
    }
    return 0;
}

int CDBHelper::ReNameCorruptTable() {
    const DBCfg* c = cfg();
    sqlite3* db = nullptr;
    openAndEncrypt(c->mainPath, c->mainVfs, &db);
    if (db == nullptr) return -1;
    removeIndexInter({}, db);
    std::map<std::string, long long> sequences;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "select name, seq from sqlite_sequence;", -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        DB_ERR(kBit, "can not get table seq  ret:%d, errmsg:%s, filename:%s\n", rc,
               sqlite3_errmsg(db), m_fileName.c_str());
    } else {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            sequences[columnText(stmt, 0)] = sqlite3_column_int64(stmt, 1);
    }
    sqlite3_finalize(stmt);
    rc = execSql(db, "begin;");
    if (rc != SQLITE_OK) {
        DB_ERR(kBit, "datarecover begin trans failed  ret:%d, errmsg:%s, filename:%s\n", rc,
               sqlite3_errmsg(db), m_fileName.c_str());
        sqlite3_close_v2(db);
        return -rc;
    }
    int failure =
        execSql(db, "create table _CORRUPT_0_(id integer, old_name varchar,state integer);");
    if (failure != SQLITE_OK) {
        DB_ERR(kBit, "datarecover CREATE  _CORRUPT_0_ failed  ret:%d, errmsg:%s, filename:%s\n",
               failure, sqlite3_errmsg(db), m_fileName.c_str());
    } else {
        if (m_relation == nullptr) m_relation = getRelationHelper(m_path.c_str());
        std::list<std::string> order;
        if (m_relation != nullptr) m_relation->getTableOrder(order, nullptr);
        int n = 1;
        for (const auto& table : order) {
            char sql[256];
            std::snprintf(sql, sizeof(sql), "alter table %s rename to _CORRUPT_%d_;", table.c_str(),
                          n);
            failure = execSql(db, sql);
            if (failure != SQLITE_OK) {
                DB_ERR(kBit, "datarecover alter table %s failed  ret:%d, errmsg:%s, filename:%s\n",
                       table.c_str(), failure, sqlite3_errmsg(db), m_fileName.c_str());
                break;
            }
            std::snprintf(sql, sizeof(sql), "insert into  _CORRUPT_0_  values(%d,%s, 0);", n,
                          sqlQuote(table).c_str());
            failure = execSql(db, sql);
            if (failure != SQLITE_OK) {
                DB_ERR(
                    kBit,
                    "datarecover insert into  _CORRUPT_0_ failed  ret:%d, errmsg:%s, filename:%s\n",
                    failure, sqlite3_errmsg(db), m_fileName.c_str());
                break;
            }
            ++n;
        }
        if (failure == SQLITE_OK) {
            CTableManager manager(db, m_path.c_str());
            manager.setTableCfg(m_cfgManager->getTableCfg(), m_cfgManager->getTableCfgNum());
            manager.checkTableCfg();
            manager.delNoUseTable();
            for (const auto& [name, seq] : sequences) {
                char sql[256];
                std::snprintf(sql, sizeof(sql), "insert into sqlite_sequence values(%s, %lld)",
                              sqlQuote(name).c_str(), seq);
                int r = execSql(db, sql);
                if (r != SQLITE_OK) {
                    DB_ERR(kBit, "set table seq failed  ret:%d, errmsg:%s, filename:%s\n", r,
                           sqlite3_errmsg(db), m_fileName.c_str());
                }
                failure = r;
            }
        }
    }
    if (failure == SQLITE_OK) {
        failure = execSql(db, "commit;");
        if (failure != SQLITE_OK)
            DB_ERR(kBit, "datarecover commit failed. ret:%d, errmsg:%s, filename:%s\n", failure,
                   sqlite3_errmsg(db), m_fileName.c_str());
    }
    if (failure != SQLITE_OK) {
        int r = execSql(db, "rollback;");
        if (r != SQLITE_OK)
            DB_ERR(kBit, "datarecover rollback failed. ret:%d, errmsg:%s, filename:%s\n", r,
                   sqlite3_errmsg(db), m_fileName.c_str());
    }
    sqlite3_close_v2(db);
    if (failure != SQLITE_OK) {
        DB_ERR(kBit, "falied to recovery %s\n", m_fileName.c_str());
        return -failure;
    }
    return 0;
}

int CDBHelper::movedata(sqlite3* handle, const char* table, int id, int budget, int order) {
    if (handle == nullptr || table == nullptr || order > 1) {
        DB_ERR(kBit, "data move params error %s\n", m_fileName.c_str());
        DB_ERR(kBit, "%p %p %d\n", static_cast<void*>(handle), static_cast<const void*>(table),
               order);
        return -1;
    }
    std::string cols = "rowid";
    const TableCfg* tables = m_cfgManager->getTableCfg();
    for (int t = 0; tables != nullptr && t < m_cfgManager->getTableCfgNum(); ++t) {
        if (std::strncmp(tables[t].name, table, 64) != 0) continue;
        for (uint32_t k = 0; k < tables[t].colNum; ++k)
            cols += std::string(", ") + tables[t].cols[k].name;
    }
    const char* direction = order == 1 ? "desc" : "asc";
    int count = 0;
    int limit = 1024;
    for (;;) {
        if (limit == 1024 && count >= budget) return 0;
        int rc = execSql(handle, "begin;");
        if (rc != SQLITE_OK) {
            DB_ERR(kBit, "begin failed in data move %s[%d %s]\n", m_fileName.c_str(), rc,
                   sqlite3_errmsg(handle));
            return -rc;
        }
        char sql[2048];
        std::snprintf(
            sql, sizeof(sql),
            "insert into %s(%s) select %s from _CORRUPT_%d_ where 1=1 order by rowid %s limit %d;",
            table, cols.c_str(), cols.c_str(), id, direction, limit);
        int next;
        rc = execSql(handle, sql);
        if (rc == SQLITE_OK) {
            int moved = sqlite3_changes(handle);
            next = moved == limit ? moved : 0;
            std::snprintf(sql, sizeof(sql),
                          "delete from _CORRUPT_%d_ where 1=1 order by rowid %s limit %d;", id,
                          direction, limit);
            rc = execSql(handle, sql);
            if (rc == SQLITE_OK) {
                rc = execSql(handle, "commit;");
                if (rc != SQLITE_OK) {
                    DB_ERR(kBit, "move data commit failed %s[%d %s]\n", m_fileName.c_str(), rc,
                           sqlite3_errmsg(handle));
                    execSql(handle, "rollback;");
                }
            } else {
                DB_ERR(kBit, "remove data from old failed %s[%d %s]\n", m_fileName.c_str(), rc,
                       sqlite3_errmsg(handle));
                if (rc == SQLITE_CORRUPT) next /= 2;
                DB_ERR(kBit, "move data failed %s[%d %s]\n", m_fileName.c_str(), rc,
                       sqlite3_errmsg(handle));
                next /= 2;
                if (execSql(handle, "rollback;") != SQLITE_OK)
                    DB_ERR(kBit, "move data rollback failed %s[%d %s]\n", m_fileName.c_str(), rc,
                           sqlite3_errmsg(handle));
            }
        } else {
            next = limit;
            DB_ERR(kBit, "move data failed %s[%d %s]\n", m_fileName.c_str(), rc,
                   sqlite3_errmsg(handle));
            next /= 2;
            if (execSql(handle, "rollback;") != SQLITE_OK)
                DB_ERR(kBit, "move data rollback failed %s[%d %s]\n", m_fileName.c_str(), rc,
                       sqlite3_errmsg(handle));
        }
        if (next == 0) return 1;
        ++count;
        limit = next;
    }
}

int CDBHelper::recoverAll() {
    const DBCfg* c = cfg();
    for (int rounds = 0; rounds < 100000; ++rounds) {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(
            m_mainDB, "select id, old_name, state from _CORRUPT_0_ where state != 999;", -1, &stmt,
            nullptr);
        if (rc != SQLITE_OK) {
            DB_ERR(kBit, "prepare get table failed %s[%d %s]\n", m_fileName.c_str(), rc,
                   sqlite3_errmsg(m_mainDB));
            sqlite3_finalize(stmt);
            return -1;
        }
        rc = sqlite3_step(stmt);
        int id = 0, state = 0;
        std::string name;
        if (rc == SQLITE_ROW) {
            id = sqlite3_column_int(stmt, 0);
            name = columnText(stmt, 1);
            state = sqlite3_column_int(stmt, 2);
            DB_INFO(kBit, "try to recover %d %s %d[%s]\n", id, name.c_str(), state,
                    m_fileName.c_str());
        }
        sqlite3_finalize(stmt);
        if (rc == SQLITE_DONE) {
            DB_INFO(kBit, "recover finished [%s]\n", m_fileName.c_str());
            execSql(m_mainDB, "delete from _CORRUPT_0_ where state = 999");
            int dropped = sqlite3_changes(m_mainDB);
            execSql(m_mainDB, "drop table _CORRUPT_0_;");
            if (dropped > 0) {
                DB_INFO(kBit, "tables can not drop vacuum [%s]\n", m_fileName.c_str());
                execSql(m_mainDB, "vacuum");
            }
            return 1;
        }
        if (rc != SQLITE_ROW || name.empty()) {
            DB_ERR(kBit, "get table failed %s[%d %s]\n", m_fileName.c_str(), rc,
                   sqlite3_errmsg(m_mainDB));
            return -1;
        }
        // A table that cannot be moved on gives up after a bounded number of attempts.
        for (int attempt = 0;; ++attempt) {
            if (attempt >= 1000) return -1;
            int r = movedata(m_mainDB, name.c_str(), id, 10, state);
            char sql[256];
            if (r == 1 && state == 0) {
                DB_INFO(kBit, "%s  recover half  [%s]\n", name.c_str(), m_fileName.c_str());
                std::snprintf(sql, sizeof(sql), "update _CORRUPT_0_ set state = 1 where id = %d ",
                              id);
                execSql(m_mainDB, sql);
                state = 1;
            } else if (r == 1) {
                DB_INFO(kBit, "%s recover finished [%s]\n", name.c_str(), m_fileName.c_str());
                std::snprintf(sql, sizeof(sql), "drop table _CORRUPT_%d_;", id);
                if (execSql(m_mainDB, sql) == SQLITE_OK) {
                    std::snprintf(sql, sizeof(sql), "delete from _CORRUPT_0_ where id = %d;", id);
                    execSql(m_mainDB, sql);
                } else {
                    DB_WARN(kBit, "%s failed[%s] just delete need vacuum\n", sql,
                            m_fileName.c_str());
                    std::snprintf(sql, sizeof(sql),
                                  "update _CORRUPT_0_ set state = 999 where id=%d ", id);
                    execSql(m_mainDB, sql);
                    execSql(m_mainDB, "PRAGMA writable_schema=1;");
                    std::snprintf(sql, sizeof(sql),
                                  "delete from sqlite_master where tbl_name='_CORRUPT_%d_'", id);
                    execSql(m_mainDB, sql);
                    execSql(m_mainDB, "PRAGMA writable_schema=0;");
                }
                break;
            }
            if (c->autoRecover != 1) return 0;
        }
        if (c->autoRecover != 1) return 0;
    }
    return -1;
}

void CDBHelper::recoveryPhase() {
    const DBCfg* c = cfg();
    auto attachOperator = [this] {
        CDataOperator* op = getDataOperator(m_path.c_str());
        if (m_mainDB != nullptr && op != nullptr && op->attach(m_mainDB) >= 0) m_dataOperator = op;
    };
    if (m_recoverState == 1) {
        {
            std::lock_guard<std::recursive_mutex> lock(m_cfgMutex);
            closeSqlite();
        }
        // The outcome is announced once the operator is back: a caller that sees the recovery
        // over must find it.
        int next = 1;
        sqlite3* db = nullptr;
        if (zippedLayout()) {
            std::string mainFile = fsPath(c->mainPath), backFile = fsPath(c->backPath);
            // The compressed copy replaces the main file only through a complete unzip
            // (unzipFile renames into place), so the only good copy is never lost.
            if (!fileExists(mainFile) || fileSize(backFile) > 0)
                unzipFile(c->mainPath, c->backPath);
            openAndEncrypt(c->mainPath, c->mainVfs, &db);
            if (db != nullptr) {
                if (execSql(db, "reindex") == SQLITE_OK && dbCheck(db, 1) == 1) {
                    DB_INFO(kBit, "reindex sucess! %s\n", m_fileName.c_str());
                    next = 0;
                } else {
                    next = -1;
                }
            } else {
                next = -1;
            }
            if (db != nullptr) sqlite3_close_v2(db);
        } else {
            openAndEncrypt(c->mainPath, c->mainVfs, &db);
            if (db != nullptr && execSql(db, "reindex") == SQLITE_OK && dbCheck(db, 1) == 1) {
                DB_INFO(kBit, "reindex sucess! %s\n", m_fileName.c_str());
                next = 0;
            } else if (c->backPath[0] != '\0') {
                sqlite3* back = nullptr;
                openAndEncrypt(c->backPath, c->backVfs, &back);
                if (back != nullptr && execSql(back, "reindex") == SQLITE_OK &&
                    dbCheck(back, 1) == 1) {
                    DB_INFO(kBit, "reindex back sucess! %s\n", m_fileName.c_str());
                    sqlite3_close_v2(back);
                    back = nullptr;
                    if (db != nullptr) sqlite3_close_v2(db);
                    db = nullptr;
                    if (copyFile(c->mainPath, c->backPath) == 0) next = 0;
                }
                if (back != nullptr) sqlite3_close_v2(back);
            }
            if (db != nullptr) sqlite3_close_v2(db);
        }
        if (next == 0 && m_dataOperator == nullptr) {
            std::lock_guard<std::recursive_mutex> lock(m_cfgMutex);
            openDatabase();
            attachOperator();
        }
        m_recoverState = next == 1 ? 2 : next;
        return;
    }
    if (m_recoverState == 2) {
        ReNameCorruptTable();
        // The back file failed its own check (state 2 is reached only when neither file could be
        // reindexed), so it is rebuilt from the recovering main file.
        if (c->backPath[0] != '\0') copyFile(c->backPath, c->mainPath);
        std::lock_guard<std::recursive_mutex> lock(m_cfgMutex);
        openDatabase();
        m_recoverState = 4;
    }
    if (m_recoverState == 4 || m_recoverState == 6) {
        bool keys = m_cfgManager->getTableCfgNum() > 1 && c->foreignKeyOff == 0;
        if (keys) execSql(m_mainDB, "PRAGMA foreign_keys = off;");
        if (m_mainDB == nullptr) {
            std::lock_guard<std::recursive_mutex> lock(m_cfgMutex);
            openDatabase();
        }
        int r = m_mainDB != nullptr ? recoverAll() : -1;
        if (r == 1) {
            // Operator first: a caller that sees the recovery over must find it.
            if (m_dataOperator == nullptr) attachOperator();
            m_recoverState = 0;
        } else if (r == 0) {
            if (m_dataOperator == nullptr) {
                m_recoverState = 6;
                attachOperator();
            }
        } else {
            m_recoverState = -1;
        }
        if (keys && m_mainDB != nullptr) execSql(m_mainDB, "PRAGMA foreign_keys = on;");
    }
}

}  // namespace Zorvan::Database
