#include "app/database/Sqlite.h"

#include <cstring>

#include "app/database/DbLog.h"
#include "platform/path/CameraPath.h"

namespace Zorvan::Database {

int execSql(sqlite3* db, const std::string& sql) {
    if (db == nullptr) return SQLITE_MISUSE;
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

std::string sqlQuote(const std::string& text) {
    std::string out;
    // The two extra bytes are the outer quotes; doubled quotes can still grow the string, so it's
    // turns into 'it''s'.
    out.reserve(text.size() + 2);
    out.push_back('\'');
    for (char c : text) {
        out.push_back(c);
        if (c == '\'') out.push_back('\'');
    }
    out.push_back('\'');
    return out;
}

std::string sqlQuoteName(const std::string& name) {
    std::string out;
    out.reserve(name.size() + 2);
    out.push_back('"');
    for (char c : name) {
        out.push_back(c);
        if (c == '"') out.push_back('"');
    }
    out.push_back('"');
    return out;
}

std::string fsPath(const char* path) {
    // The leading colon lets ":memory:" through unmapped, and a null path becomes an empty string.
    if (path == nullptr || path[0] == '\0' || path[0] == ':') return path != nullptr ? path : "";
    return kv::cameraPath(path);
}

int stepCheckRows(sqlite3_stmt* stmt, bool* sound) {
    int rows = 0;
    bool ok = true;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        if (text == nullptr || std::strcmp(reinterpret_cast<const char*>(text), "ok") != 0)
            ok = false;
        // Rows are counted because a check that returned none must not pass as sound.
        ++rows;
    }
    *sound = ok && rows > 0;
    return rc;
}

int dbCheck(sqlite3* db, int full) {
    if (db == nullptr) {
        DB_ERR(DB_LOG_BACKUP, "bd is NULL\n");
        return -1;
    }
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, full != 0 ? "PRAGMA integrity_check" : "PRAGMA quick_check", -1,
                                &stmt, nullptr);
    if (rc != SQLITE_OK) {
        DB_ERR(DB_LOG_BACKUP, "prepare PRAGMA bd_check[%d] failed[%d,%s]\n", full, rc,
               sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        return -1;
    }
    bool sound = false;
    rc = stepCheckRows(stmt, &sound);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        DB_ERR(DB_LOG_BACKUP, "step PRAGMA db_check failed[%d,%s]\n", rc, sqlite3_errmsg(db));
        // A step that fails counts as a bad database, so -1 is left for a null handle or a failed
        // prepare.
        return 0;
    }
    return sound ? 1 : 0;
}

}  // namespace Zorvan::Database
