// The DB helper's work on the files themselves: opening, integrity checks, mending main and back
// from each other, page encryption and the connection settings.
#define KV_SOURCE_NAME "Src/DBHelper/DBHelper"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include <json/json.h>

#include "app/database/Backup.h"
#include "app/database/CfgManager.h"
#include "app/database/ConfigLoader.h"
#include "app/database/DBHelper.h"
#include "app/database/DbLog.h"
#include "app/database/Sqlite.h"
#include "platform/path/CameraPath.h"

namespace Zorvan::Database {

namespace {

constexpr uint32_t kBit = DB_LOG_HELPER;
// Another connection on the file (the backup, a reader outside the operator) holds its lock only
// for a statement; a write that meets it waits this long instead of being rolled back and lost.
constexpr int kBusyWaitMs = 2000;

bool fileExists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}
void removeFile(const std::string& path) {
    std::remove(path.c_str());
}
void closeHandle(sqlite3*& db) {
    if (db != nullptr) sqlite3_close_v2(db);
    db = nullptr;
}
int keyConnection(sqlite3* db, const char* password) {
    return sqlite3_key(db, password, static_cast<int>(std::strlen(password)));
}
std::string base64(const uint8_t* data, size_t n) {
    std::string out(base64EncodedSize(static_cast<unsigned>(n)), '\0');
    base64Encode(data, static_cast<unsigned>(n), out.data());
    out.resize(out.size() - 1);
    return out;
}

}  // namespace

int CDBHelper::openAndCheck(const char* path, const char* vfs, sqlite3** handle) {
    if (path == nullptr || vfs == nullptr || handle == nullptr) {
        DB_ERR(kBit, "input params error. fileName:%s\n", m_fileName.c_str());
        return -101;
    }
    const int create = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (std::strcmp(path, ":memory:") == 0) {
        int rc = sqlite3_open_v2(path, handle, create, nullptr);
        if (rc != SQLITE_OK) {
            DB_ERR(kBit, "open memory db %s falied. ret:%d, errmsg:%s\n", path, rc,
                   sqlite3_errmsg(*handle));
            closeHandle(*handle);
            return -rc;
        }
        return 0;
    }
    const char* vfsName = vfs[0] != '\0' ? vfs : nullptr;
    std::string file = fsPath(path);
    const char* name = fileNameOf(path);
    auto slash = file.find_last_of('/');
    if (slash != std::string::npos && slash != 0) {
        std::error_code ec;
        std::filesystem::create_directories(file.substr(0, slash), ec);
    }
    auto openCreate = [&]() {
        int rc = sqlite3_open_v2(file.c_str(), handle, create, vfsName);
        if (rc != SQLITE_OK) {
            DB_ERR(kBit, "open db %s falied. ret:%d, errmsg:%s\n", name, rc,
                   sqlite3_errmsg(*handle));
            closeHandle(*handle);
            return -rc;
        }
        sqlite3_busy_timeout(*handle, kBusyWaitMs);
        return 0;
    };
    if (!fileExists(file)) {
        DB_INFO(kBit, "%s not exist\n", name);
        return openCreate();
    }
    if (::access(file.c_str(), W_OK) != 0) DB_ERR(kBit, "db %s readonly\n", name);
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && st.st_size == 0) {
        DB_WARN(kBit, "%s size = 0\n", name);
        return openCreate();
    }
    int rc = sqlite3_open_v2(file.c_str(), handle, SQLITE_OPEN_READWRITE, vfsName);
    if (rc == SQLITE_CANTOPEN) {
        DB_WARN(kBit, "db %s not exist.\n", name);
        closeHandle(*handle);
        return openCreate();
    }
    if (rc == SQLITE_CORRUPT || rc == SQLITE_EMPTY || rc == SQLITE_FORMAT || rc == SQLITE_NOTADB) {
        DB_WARN(kBit, "db %s empty or corrupt.\n", name);
    }
    if (rc != SQLITE_OK)
        DB_WARN(kBit, "open db %s error with. ret:%d, errmsg:%s\n", name, rc,
                sqlite3_errmsg(*handle));
    if (*handle != nullptr) sqlite3_busy_timeout(*handle, kBusyWaitMs);
    return 1;
}

int CDBHelper::quickCheck(sqlite3* handle, int isMain) {
    const DBCfg* c = cfg();
    if (handle == nullptr || c == nullptr) {
        DB_ERR(kBit, "db is NULL. fileName:%s\n", m_fileName.c_str());
        return -1;
    }
    CTimeChecker timer(kBit, "PRAGMA quick_check", m_fileName.c_str());
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(handle, "SELECT * FROM sqlite_master;", -1, &stmt, nullptr);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK) {
        DB_ERR(kBit, "%s check failed\n", isMain != 0 ? "main" : "back");
        return -1;
    }
    const char* who = isMain != 0 ? "main" : "back";
    int full;
    if (isMain != 0) {
        if (c->checkMode == 1) {
            DB_INFO(kBit, "%s ommit quick_check[%s]\n", "main", c->mainTable);
            return 0;
        }
        full = c->checkMode == 2 ? 1 : 0;
        if (full != 0)
            DB_INFO(kBit, "%s use integrity_check[%s]\n", who, c->mainTable);
        else
            DB_INFO(kBit, "%s use quick_check[%s]\n", who, c->mainTable);
    } else {
        int mode = c->backCheckMode;
        if (mode == 0) mode = c->checkMode == 1 ? 2 : c->checkMode == 0 ? 1 : 3;
        if (mode == 2) {
            DB_INFO(kBit, "back ommit quick_check[%s]\n", c->mainTable);
            return 0;
        }
        full = mode == 1 ? 0 : 1;
        if (full != 0)
            DB_INFO(kBit, "back use integrity_check[%s]\n", c->mainTable);
        else
            DB_INFO(kBit, "back use quick_check[%s]\n", c->mainTable);
    }
    stmt = nullptr;
    rc = sqlite3_prepare_v2(handle, full != 0 ? "PRAGMA integrity_check" : "PRAGMA quick_check", -1,
                            &stmt, nullptr);
    if (rc != SQLITE_OK) {
        DB_ERR(kBit, "%s prepare PRAGMA check failed. ret:%d, errmsg:%s\n", who, rc,
               sqlite3_errmsg(handle));
        sqlite3_finalize(stmt);
        return -1;
    }
    DB_INFO(kBit, "check done\n");
    // A check that ran to its end over reported damage would let a damaged file be served and
    // copied over the sound one.
    bool sound = false;
    rc = stepCheckRows(stmt, &sound);
    if (rc != SQLITE_DONE) {
        DB_ERR(kBit, "%s step PRAGMA quick_check failed.ret:%d, errmsg:%s\n", who, rc,
               sqlite3_errmsg(handle));
        sqlite3_finalize(stmt);
        return -1;
    }
    sqlite3_finalize(stmt);
    if (!sound) {
        DB_ERR(kBit, "%s check found damage[%s]\n", who, c->mainTable);
        return -1;
    }
    return 0;
}

int CDBHelper::databaseCheck() {
    const DBCfg* c = cfg();
    if (c == nullptr) return -1;
    sqlite3* mainDb = nullptr;
    sqlite3* backDb = nullptr;
    if (zippedLayout()) {
        std::string staging;
        if (c->zipTmpPath == 1) {
            std::string dir = kv::cameraPath("/mnt/mtd/Database/");
            std::error_code ec;
            std::filesystem::create_directories(dir, ec);
            staging = dir + m_fileName;
        }
        std::string back = fsPath(c->backPath);
        if (fileExists(back)) {
            if (unzipFile(c->mainPath, c->backPath) != 0)
                DB_WARN(kBit, "unzip file:%s to %s failed\n", c->backPath, c->mainPath);
        } else {
            removeFile(back + "_tmp");
            if (!staging.empty() && fileExists(staging)) {
                if (unzipFile(c->mainPath, staging.c_str()) != 0)
                    DB_INFO(kBit, "unzip:%s to %s failed\n", staging.c_str(), c->mainPath);
                if (copyFile(c->backPath, staging.c_str()) == 0)
                    removeFile(staging);
                else
                    DB_INFO(kBit, "copy file:%s to %s failed\n", staging.c_str(), c->backPath);
            } else {
                DB_WARN(kBit, "no backpath and no tmp path\n");
            }
        }
        int r = openAndEncrypt(c->mainPath, c->mainVfs, &mainDb);
        int checked = r >= 0 ? quickCheck(mainDb, 1) : -1;
        closeHandle(mainDb);
        if (r >= 0 && checked == 0) return 0;
        DB_WARN(kBit, "can not open zip database. fileName:%s:%s\n", m_fileName.c_str(),
                c->mainPath);
        return r < 0 ? r : -11;
    }
    if (c->mainPath[0] == ':') {
        int r = openAndEncrypt(c->backPath, c->backVfs, &backDb);
        int result = r < 0 ? r : r == 2 ? 0 : (quickCheck(backDb, 0) != 0 ? -11 : 0);
        closeHandle(backDb);
        return result;
    }
    if (c->backPath[0] != '\0') {
        int cm = openAndEncrypt(c->mainPath, c->mainVfs, &mainDb);
        int cb = openAndEncrypt(c->backPath, c->backVfs, &backDb);
        auto closeBoth = [&] {
            closeHandle(mainDb);
            closeHandle(backDb);
        };
        if (cm < 0 && cb < 0) {
            DB_ERR(kBit, "can not open database. filename:%s\n", m_fileName.c_str());
            closeBoth();
            return cm;
        }
        if (cm == 2 && cb == 2) {
            closeBoth();
            return 0;
        }
        if (cm == 2 && cb < 0) {
            closeBoth();
            return cb;
        }
        if (cm < 0 && cb == 2) {
            closeBoth();
            return cm;
        }
        auto copyWal = [&](const char* to, const char* from) {
            if (c->jourMode != 4) return;
            copyFile((std::string(to) + "-wal").c_str(), (std::string(from) + "-wal").c_str());
            copyFile((std::string(to) + "-shm").c_str(), (std::string(from) + "-shm").c_str());
        };
        // One side is new: it takes the other's file even when that fails its check, so that the
        // recovery the -11 starts works on the rows there are, not on an empty file.
        if (cm == 2) {
            int e = quickCheck(backDb, 0);
            closeBoth();
            copyFile(c->mainPath, c->backPath);
            copyWal(c->mainPath, c->backPath);
            return e == 0 ? 0 : -11;
        }
        if (cb == 2) {
            int e = quickCheck(mainDb, 1);
            closeBoth();
            copyFile(c->backPath, c->mainPath);
            return e == 0 ? 0 : -11;
        }
        int em = cm >= 0 ? quickCheck(mainDb, 1) : -1;
        int eb = cb >= 0 ? quickCheck(backDb, 0) : -1;
        closeBoth();
        if (em != 0 && eb != 0) return -11;
        if (em == 0 && eb != 0) copyFile(c->backPath, c->mainPath);
        if (em != 0 && eb == 0) {
            copyFile(c->mainPath, c->backPath);
            copyWal(c->mainPath, c->backPath);
        }
        consistencyCheck();
        return 0;
    }
    int r = openAndEncrypt(c->mainPath, c->mainVfs, &mainDb);
    int result = r < 0 ? r : r == 2 ? 0 : (quickCheck(mainDb, 1) != 0 ? -11 : 0);
    closeHandle(mainDb);
    return result;
}

void CDBHelper::consistencyCheck() {
    const DBCfg* c = cfg();
    DB_INFO(kBit, "here consistency check test start\n");
    sqlite3* mainDb = nullptr;
    sqlite3* backDb = nullptr;
    openAndEncrypt(c->mainPath, c->mainVfs, &mainDb);
    openAndEncrypt(c->backPath, c->backVfs, &backDb);
    auto closeBoth = [&] {
        closeHandle(mainDb);
        closeHandle(backDb);
    };
    if (mainDb == nullptr || backDb == nullptr) {
        DB_ERR(kBit, "database consistency check open failed\n");
        closeBoth();
        return;
    }
    int rc = execSql(backDb, "PRAGMA synchronous = FULL;");
    if (rc != SQLITE_OK) {
        DB_ERR(kBit, "set %s synchronous failed [%d,%s]\n", c->backPath, rc,
               sqlite3_errmsg(backDb));
        closeBoth();
        return;
    }
    sqlite3_backup* backup = sqlite3_backup_init(backDb, "main", mainDb, "main");
    if (backup == nullptr) {
        DB_ERR(kBit, "init %s back failed [%d,%s]\n", c->backPath, sqlite3_errcode(backDb),
               sqlite3_errmsg(backDb));
        closeBoth();
        return;
    }
    DB_INFO(kBit, "prepare to write data\n");
    rc = sqlite3_backup_step(backup, 2);
    int remaining = 0;
    if (rc == SQLITE_DONE || rc == SQLITE_OK) {
        remaining = sqlite3_backup_remaining(backup);
        DB_INFO(kBit, "bakcup_remaining:%d\n", remaining);
    } else {
        DB_ERR(kBit, "can not consistency backup test: %s [%d]\n", c->backPath, rc);
    }
    rc = sqlite3_backup_finish(backup);
    if (rc != SQLITE_OK) DB_ERR(kBit, "finish backup with error code %d\n", rc);
    closeBoth();
    if (remaining <= 0) {
        DB_INFO(kBit, "main and back database is same\n");
    } else {
        // The main file passed its check; the back file is only a copy and is written anew.
        DB_WARN(kBit, "main<>back data is not same, delete back databaase\n");
        if (std::remove(fsPath(c->backPath).c_str()) != 0)
            DB_WARN(kBit, "remove backdatabase failed, %s\n", c->backPath);
    }
    DB_INFO(kBit, "here consistency check test done\n");
}

void CDBHelper::endOnlineBackup() {
    delete m_backup;
    m_backup = nullptr;
    // The rows of an in-memory main database live on only in its back file, which the periodic
    // copy brings up to date only every period: it takes a last complete copy before the main
    // database goes.
    const DBCfg* c = cfg();
    if (c != nullptr && c->mainPath[0] == ':' && m_mainDB != nullptr && m_backDB != nullptr) {
        CBackup last(m_mainDB, m_backDB, -1, 0, nullptr);
    }
}

int CDBHelper::openSqlite() {
    const DBCfg* c = cfg();
    endOnlineBackup();
    closeHandle(m_mainDB);
    closeHandle(m_backDB);
    int r = openAndEncrypt(c->mainPath, c->mainVfs, &m_mainDB);
    // A plain file while a pass phrase is configured (1) is not served: it would be unprotected.
    if (r < 0 || r == 1 || m_mainDB == nullptr) {
        closeHandle(m_mainDB);
        return r == -11 ? -11 : -1;
    }
    if (c->backPath[0] != '\0') {
        int b = openAndEncrypt(c->backPath, c->backVfs, &m_backDB);
        if (b < 0 || b == 1 || m_backDB == nullptr) {
            closeHandle(m_mainDB);
            closeHandle(m_backDB);
            return -1;
        }
    }
    if (c->mainPath[0] == ':' && m_backDB != nullptr) {
        // Loaded through a handle of its own: a backup locks its source's connection before its
        // destination's, and the copies below go from the main to the back connection, so the two
        // are always taken in that one order.
        sqlite3* load = nullptr;
        int l = openAndEncrypt(c->backPath, c->backVfs, &load);
        if (l >= 0 && l != 1 && load != nullptr) {
            CBackup copy(load, m_mainDB, -1, 0, nullptr);
        } else {
            DB_ERR(kBit, "open %s to load the main database failed\n", c->backPath);
        }
        closeHandle(load);
    }
    // The rows of an in-memory main database live on only through its back file, so it is copied
    // there on the same period as a file main database.
    if (m_backDB != nullptr) {
        m_backup = new CBackup(m_mainDB, m_backDB, c->backupSize, c->backupPeriod, m_path.c_str());
    }
    std::lock_guard<std::mutex> lock(m_inUseMutex);
    m_inUse = 0;
    return 0;
}

int CDBHelper::openZipSqlite() {
    const DBCfg* c = cfg();
    delete m_zipBackup;
    m_zipBackup = nullptr;
    closeHandle(m_mainDB);
    unzipFile(c->mainPath, c->backPath);
    int r = openAndEncrypt(c->mainPath, c->mainVfs, &m_mainDB);
    if (r < 0 || r == 1) {
        DB_ERR(kBit, "can not open database. fileName:%s\n", m_fileName.c_str());
        closeHandle(m_mainDB);
        return r < 0 ? r : -1;
    }
    ZipBackupCfg zip{};
    copyText(zip.mainPath, c->mainPath, sizeof(zip.mainPath));
    copyText(zip.backPath, c->backPath, sizeof(zip.backPath));
    zip.copyLocation = c->copyLocation;
    zip.zipLocation = c->zipLocation;
    zip.backupPeriod = c->backupPeriod;
    zip.maxBackSize = c->backDbSize * c->pageSize;
    m_zipBackup = new CZipBackup(zip);
    std::lock_guard<std::mutex> lock(m_inUseMutex);
    m_inUse = 0;
    return 0;
}

int CDBHelper::openDatabase() {
    int r = zippedLayout() ? openZipSqlite() : openSqlite();
    const DBCfg* c = cfg();
    if (r >= 0 && m_cfgManager->getTableCfgNum() > 1 && c->foreignKeyOff == 0) {
        execSql(m_mainDB, "PRAGMA foreign_keys = ON;");
    }
    return r;
}

int CDBHelper::encryptCheck(sqlite3* handle) {
    if (handle == nullptr) {
        DB_ERR(kBit, "db is NULL. filename:%s\n", m_fileName.c_str());
        return -1;
    }
    const DBCfg* c = cfg();
    CTimeChecker timer(kBit, "encryptCheck", m_fileName.c_str());
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(handle, "SELECT * FROM sqlite_master;", -1, &stmt, nullptr);
    sqlite3_finalize(stmt);
    if (rc == SQLITE_OK) {
        DB_INFO(kBit, "%s not encrypt\n", m_fileName.c_str());
        return c->password[0] != '\0' ? 1 : 0;
    }
    if (rc == SQLITE_CORRUPT) {
        DB_WARN(kBit, "db is corrupt %s\n", m_fileName.c_str());
        m_recoverState = 1;
        return 0;
    }
    if (c->password[0] == '\0') {
        DB_WARN(kBit, "%s some thing wrong may need a password.ret:%d, errmsg:%s\n",
                m_fileName.c_str(), rc, sqlite3_errmsg(handle));
        return -105;
    }
    rc = keyConnection(handle, c->password);
    if (rc != SQLITE_OK) {
        DB_WARN(kBit, "%s set password failed. ret:%d, errmsg:%s\n", m_fileName.c_str(), rc,
                sqlite3_errmsg(handle));
        return -101;
    }
    rc = sqlite3_prepare_v2(handle, "SELECT * FROM sqlite_master;", -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        DB_WARN(kBit, "%s password may not correct. ret:%d, errmsg:%s\n", m_fileName.c_str(), rc,
                sqlite3_errmsg(handle));
        sqlite3_finalize(stmt);
        return -104;
    }
    rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        DB_WARN(kBit, "%s password may not correct. ret:%d, errmsg:%s\n", m_fileName.c_str(), rc,
                sqlite3_errmsg(handle));
        return -101;
    }
    return 0;
}

int CDBHelper::openAndEncrypt(const char* path, const char* vfs, sqlite3** handle) {
    if (path == nullptr || vfs == nullptr || handle == nullptr) {
        DB_ERR(kBit, "input params error. fileName:%s\n", m_fileName.c_str());
        return -101;
    }
    if (*handle != nullptr) {
        DB_WARN(kBit, "%s has opened\n", fileNameOf(path));
        closeHandle(*handle);
    }
    int r = openAndCheck(path, vfs, handle);
    if (r < 0) return r;
    const DBCfg* c = cfg();
    bool keyed = c->password[0] != '\0';
    if (!keyed) {
        if (setDBPragmas(*handle, path) < 0) {
            closeHandle(*handle);
            return -101;
        }
    }
    if (path[0] == ':') return 2;
    if (keyed && r == 0) {
        // A new file is keyed before anything touches it, journal mode included, so that every
        // page (and the WAL) is written encrypted from the first one: the WAL journal mode set
        // first writes a plain first page, and every later open would read the file as plain.
        DB_INFO(kBit, "set password now\n");
        int k = keyConnection(*handle, c->password);
        if (k != SQLITE_OK) {
            DB_ERR(kBit, "set password to empty db falied %s\n", m_fileName.c_str());
            closeHandle(*handle);
            return -k;
        }
        if (setDBPragmas(*handle, path) < 0) {
            closeHandle(*handle);
            return -1;
        }
        return 2;
    }
    int e = encryptCheck(*handle);
    if (e < 0) {
        closeHandle(*handle);
        return e;
    }
    if (keyed && setDBPragmas(*handle, path) < 0) {
        closeHandle(*handle);
        return -1;
    }
    if (r == 1) return e;
    return 2;
}

int CDBHelper::convertWith(sqlite3* source, const char* target, const char* vfs) {
    const DBCfg* c = cfg();
    std::string work = std::string(target) + "_encrypt";
    sqlite3* created = nullptr;
    openAndEncrypt(work.c_str(), vfs, &created);
    closeHandle(created);
    // The pass phrase is bound as a value, never pasted into the statement text.
    sqlite3_stmt* attach = nullptr;
    int rc =
        sqlite3_prepare_v2(source, "ATTACH DATABASE ? AS encrypted KEY ?", -1, &attach, nullptr);
    if (rc == SQLITE_OK) {
        std::string file = fsPath(work.c_str());
        sqlite3_bind_text(attach, 1, file.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(attach, 2, c->password, -1, SQLITE_TRANSIENT);
        rc = sqlite3_step(attach) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(source);
    }
    sqlite3_finalize(attach);
    int combined = rc;
    if (rc == SQLITE_OK) {
        sqlite3_stmt* exportStmt = nullptr;
        int e = sqlite3_prepare_v2(source, "SELECT sqlcipher_export('encrypted');", -1, &exportStmt,
                                   nullptr);
        if (e == SQLITE_OK) {
            int s = sqlite3_step(exportStmt);
            e = s == SQLITE_ROW || s == SQLITE_DONE ? SQLITE_OK : s;
        }
        sqlite3_finalize(exportStmt);
        combined |= e;
        // The schema version lives in the file header, which the export does not copy.
        sqlite3_stmt* version = nullptr;
        int userVersion = 0;
        if (sqlite3_prepare_v2(source, "PRAGMA main.user_version;", -1, &version, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(version) == SQLITE_ROW) {
            userVersion = sqlite3_column_int(version, 0);
        }
        sqlite3_finalize(version);
        combined |=
            execSql(source, "PRAGMA encrypted.user_version = " + std::to_string(userVersion) + ";");
        combined |= execSql(source, "DETACH DATABASE encrypted;");
    }
    closeHandle(source);
    if (combined != 0) {
        DB_ERR(kBit, "encrypt %s failed, ret:%d\n", fileNameOf(work.c_str()), combined);
        removeFile(fsPath(work.c_str()));
        return -1;
    }
    if (std::rename(fsPath(work.c_str()).c_str(), fsPath(target).c_str()) != 0) {
        DB_INFO(kBit, "rename failed\n");
        return -1;
    }
    removeFile(fsPath(target) + "-wal");
    removeFile(fsPath(target) + "-shm");
    if (c->mainPath[0] != ':' && c->backPath[0] != '\0') {
        std::string backWork = std::string(c->backPath) + "_encrypt";
        if (copyFile(backWork.c_str(), c->mainPath) == 0 &&
            std::rename(fsPath(backWork.c_str()).c_str(), fsPath(c->backPath).c_str()) != 0) {
            DB_INFO(kBit, "rename failed\n");
        }
    }
    return 0;
}

int CDBHelper::convertToEncrypt() {
    const DBCfg* c = cfg();
    removeFile(fsPath((std::string(c->backPath) + "_encrypt").c_str()));
    removeFile(fsPath((std::string(c->mainPath) + "_encrypt").c_str()));
    sqlite3* db = nullptr;
    if (c->mainPath[0] == ':') {
        int b = openAndEncrypt(c->backPath, c->backVfs, &db);
        if (db == nullptr || b != 1) {
            closeHandle(db);
            return b < 0 ? -1 : 0;
        }
        return convertWith(db, c->backPath, c->backVfs);
    }
    if (c->backPath[0] != '\0') {
        sqlite3* back = nullptr;
        int b = openAndEncrypt(c->mainPath, c->mainVfs, &db);
        int d = openAndEncrypt(c->backPath, c->backVfs, &back);
        closeHandle(db);
        closeHandle(back);
        if (b < 0 || d < 0) return -1;
        if (b != 1 && d != 1) return 0;
        // A new main file beside a plain back file: the start-up check could not mend the main
        // file from it. Going on would serve an empty keyed main file and leave the rows plain in
        // the back file.
        if (b == 2) return -1;
        // The main file is the one that passed its check and is served; it is the source of the
        // keyed copies, also of the back file. The back file is only a periodic copy: it may lack
        // the main file's latest rows where the check could not bring it up to date, and it is
        // gone where the check found it differing (every file of more than two pages).
        if (b == 1) {
            openAndEncrypt(c->mainPath, c->mainVfs, &db);
            if (db == nullptr) return -1;
            return convertWith(db, c->mainPath, c->mainVfs);
        }
        if (b == 0 && d == 1) {
            std::string work = std::string(c->backPath) + "_encrypt";
            if (copyFile(work.c_str(), c->mainPath) != 0) return -1;
            if (std::rename(fsPath(work.c_str()).c_str(), fsPath(c->backPath).c_str()) != 0) {
                DB_INFO(kBit, "rename failed\n");
                return -1;
            }
        }
        return 0;
    }
    int b = openAndEncrypt(c->mainPath, c->mainVfs, &db);
    if (db == nullptr || b != 1) {
        closeHandle(db);
        return b < 0 ? -1 : 0;
    }
    return convertWith(db, c->mainPath, c->mainVfs);
}

// ---- settings ---------------------------------------------------------------------------------

int CDBHelper::setDBPragmas(sqlite3* handle, const char* path) {
    const DBCfg* c = cfg();
    if (handle == nullptr || path == nullptr || c == nullptr) return -1;
    if (std::strcmp(path, c->mainPath) != 0) return 0;
    sqlite3* previous = m_mainDB;
    m_mainDB = handle;
    execSql(handle, "PRAGMA writable_schema=1;");
    int result = 0;
    if (setPageSize() != 0 || setDBCachSize() != 0 || setDBLockMode() != 0 ||
        setDBJourMode() != 0 || setDBSizeLimit() != 0 || setDBSyncMode() != 0) {
        result = 1;
    } else if (setDBTmpPath() != 0) {
        result = 1;
    }
    execSql(handle, "PRAGMA writable_schema=0;");
    m_mainDB = previous;
    return result;
}

namespace {
int stepPragma(sqlite3* db, const std::string& sql, bool rows) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return rc;
    }
    do {
        rc = sqlite3_step(stmt);
    } while (rows && rc == SQLITE_ROW);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}
}  // namespace

int CDBHelper::setPageSize() {
    const DBCfg* c = cfg();
    if (c->pageSize == 0) return 0;
    char sql[128];
    if (c->pageSize == 1)
        std::snprintf(sql, sizeof(sql), "PRAGMA page_size = 65536;");
    else
        std::snprintf(sql, sizeof(sql), "PRAGMA page_size = %d;", static_cast<int>(c->pageSize));
    int rc = stepPragma(m_mainDB, sql, false);
    if (rc != SQLITE_OK) {
        DB_ERR(kBit, "set page_size(%d) failed. ret:%d, errmsg:%s, fileName:%s\n", c->pageSize, rc,
               sqlite3_errmsg(m_mainDB), m_fileName.c_str());
        return -rc;
    }
    return 0;
}

int CDBHelper::setDBCachSize() {
    const DBCfg* c = cfg();
    if (c->CacheNum == 0) return 0;
    char sql[128];
    std::snprintf(sql, sizeof(sql), "PRAGMA cache_size = %d;", static_cast<int>(c->CacheNum));
    if (stepPragma(m_mainDB, sql, false) != SQLITE_OK) {
        DB_ERR(kBit, "setDBCachSize failed. ret:%d, errmsg:%s, filename:%s\n",
               sqlite3_errcode(m_mainDB), sqlite3_errmsg(m_mainDB), m_fileName.c_str());
        return -1;
    }
    return 0;
}

int CDBHelper::setDBLockMode() {
    const DBCfg* c = cfg();
    if (c->lockingMode == 0) return 0;
    DB_INFO(kBit, "set locking mode to EXCLUSIVE [%s]\n", m_fileName.c_str());
    if (c->jourMode == 4) {
        int rc = stepPragma(m_mainDB, "PRAGMA journal_mode = delete", true);
        DB_INFO(kBit, "leave wal mode to delete fisrt[%s,%d]\n", m_fileName.c_str(), rc);
    }
    int rc = stepPragma(m_mainDB, "PRAGMA locking_mode = EXCLUSIVE", true);
    if (rc != SQLITE_OK) {
        DB_WARN(kBit, "set locking mode to EXCLUSIVE failed [%s, %d]\n", m_fileName.c_str(), rc);
        return -rc;
    }
    return 0;
}

int CDBHelper::setDBJourMode() {
    const DBCfg* c = cfg();
    if (c->jourMode > 5) {
        DB_WARN(kBit, "unknow jour mode %d set to truncate for default, %s\n", c->jourMode,
                m_fileName.c_str());
    }
    char sql[128];
    std::snprintf(sql, sizeof(sql), "PRAGMA journal_mode = %s;", journalModeName(c->jourMode));
    if (stepPragma(m_mainDB, sql, true) != SQLITE_OK) {
        DB_ERR(kBit, "setDBJourMode failed. ret:%d, errmsg:%s, filename:%s\n",
               sqlite3_errcode(m_mainDB), sqlite3_errmsg(m_mainDB), m_fileName.c_str());
        return -1;
    }
    return 0;
}

int CDBHelper::setDBSizeLimit() {
    const DBCfg* c = cfg();
    if (c->mainDbSize == 0 || c->mainZip == 1) return 0;
    int actual = getPageSize();
    uint32_t configured = c->pageSize == 1 ? 65536u : c->pageSize;
    uint32_t pages = c->mainDbSize;
    if (actual > 0 && configured != 0 && static_cast<uint32_t>(actual) != configured) {
        pages = configured * c->mainDbSize / static_cast<uint32_t>(actual);
        DB_WARN(kBit, "real pagesize not right[%d, %d] adjust SizeLimit[%d %d]. filename:%s\n",
                actual, static_cast<int>(configured), static_cast<int>(pages),
                static_cast<int>(c->mainDbSize), m_fileName.c_str());
    }
    char sql[128];
    std::snprintf(sql, sizeof(sql), "PRAGMA max_page_count = %d;", static_cast<int>(pages));
    if (stepPragma(m_mainDB, sql, true) != SQLITE_OK) {
        DB_ERR(kBit, "setDBSizeLimit failed. ret:%d, errmsg:%s, filename:%s\n",
               sqlite3_errcode(m_mainDB), sqlite3_errmsg(m_mainDB), m_fileName.c_str());
        return -1;
    }
    return 0;
}

int CDBHelper::setDBSyncMode() {
    const DBCfg* c = cfg();
    char sql[128];
    std::snprintf(sql, sizeof(sql), "PRAGMA synchronous = %d;", static_cast<int>(c->syncMode));
    if (stepPragma(m_mainDB, sql, false) != SQLITE_OK) {
        DB_ERR(kBit, "setDBSyncMode failed. ret:%d, errmsg:%s, filename:%s\n",
               sqlite3_errcode(m_mainDB), sqlite3_errmsg(m_mainDB), m_fileName.c_str());
        return -1;
    }
    return 0;
}

int CDBHelper::setDBTmpPath() {
    const DBCfg* c = cfg();
    if (c->tempStoreDir == 0) return 0;
    std::string dir = kv::cameraPath(c->tempStoreDir == 1 ? "/mnt/tmp/Database/" : "/var/tmp/");
    int rc = execSql(m_mainDB, "PRAGMA temp_store_directory = " + sqlQuote(dir));
    if (rc != SQLITE_OK) {
        DB_WARN(kBit, "set temp_store_directory to %s failed [%s, %d]\n", dir.c_str(),
                m_fileName.c_str(), rc);
        return -rc;
    }
    return 0;
}

int CDBHelper::getPageSize() {
    return pragmaInt("PRAGMA page_size;", "get page_size failed. ret:%d, errmsg:%s, fileName:%s\n");
}
int CDBHelper::getDBSizeLimit() {
    return pragmaInt("PRAGMA max_page_count;",
                     "get max_page_count failed. ret:%d, errmsg:%s, filename:%s\n", nullptr,
                     "set dbCfg first %s\n");
}
int CDBHelper::getDBSyncMode() {
    return pragmaInt("PRAGMA synchronous;",
                     "getDBSyncMode failed. ret:%d, errmsg:%s, filename:%s\n");
}
int CDBHelper::getDBCachSize() {
    return pragmaInt("PRAGMA cache_size;",
                     "getDBCachSize failed. ret:%d, errmsg:%s, filename:%s\n");
}

int CDBHelper::getDBJourMode() {
    if (m_mainDB == nullptr) {
        DB_ERR(kBit, "set dbCfg first. filename:%s\n", m_fileName.c_str());
        return -1;
    }
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_mainDB, "PRAGMA journal_mode;", -1, &stmt, nullptr);
    std::string mode;
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(stmt, 0);
        mode = t != nullptr ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        DB_ERR(kBit, "get JourMode failed. ret:%d, errmsg:%s, filename:%s\n", rc,
               sqlite3_errmsg(m_mainDB), m_fileName.c_str());
        return -1;
    }
    switch (mode.empty() ? '\0' : mode[0]) {
        case 'd':
        case 'D':
            return 0;
        case 't':
        case 'T':
            return 1;
        case 'p':
        case 'P':
            return 2;
        case 'm':
        case 'M':
            return 3;
        case 'w':
        case 'W':
            return 4;
        case 'o':
        case 'O':
            return 5;
        default:
            DB_WARN(kBit, "unknow jour mode. mode:%s, fileName:%s\n", mode.c_str(),
                    m_fileName.c_str());
            return -1;
    }
}

int CDBHelper::getDBConfig(DBCfg* out) {
    if (m_mainDB == nullptr || cfg() == nullptr || out == nullptr) {
        DB_ERR(kBit, "set dbCfg first. filename:%s\n", m_fileName.c_str());
        return -1;
    }
    std::memcpy(out, cfg(), sizeof(DBCfg));
    return 0;
}

void CDBHelper::dumpCfg() {
    const DBCfg* c = cfg();
    const TableCfg* tables = m_cfgManager != nullptr ? m_cfgManager->getTableCfg() : nullptr;
    if (c == nullptr || tables == nullptr) {
        DB_ERR(kBit, "%s is SETcfg\n", m_fileName.c_str());
        return;
    }
    Json::Value v(Json::objectValue);
    v["mainPath"] = c->mainPath;
    v["backPath"] = c->backPath;
    v["password"] =
        c->password[0] != '\0' ? "******" : "";  // the pass phrase itself is never shown
    v["mainTable"] = c->mainTable;
    v["overWriteCol"] = c->overWriteCol;
    v["mainVfs"] = c->mainVfs;
    v["backVfs"] = c->backVfs;
    v["rowLimit"] = static_cast<int>(c->rowLimit & 0xFFFFFFFF);
    v["backupPeriod"] = c->backupPeriod;
    v["backupSize"] = c->backupSize;
    v["pageSize"] = c->pageSize;
    v["CacheNum"] = c->CacheNum;
    v["mainDbSize"] = c->mainDbSize;
    v["backDbSize"] = c->backDbSize;
    v["overWrite"] = c->overWrite;
    v["mainZip"] = c->mainZip;
    v["backZip"] = c->backZip;
    v["syncMode"] = c->syncMode;
    v["jourMode"] = c->jourMode;
    v["limitTime"] = c->limitTime;
    v["vacuumTime"] = c->vacuumTime;
    v["maintainDay"] = c->maintainDay;
    v["maintainHour"] = c->maintainHour;
    v["backZipMode"] = c->backZipMode;
    v["copyLocation"] = c->copyLocation;
    v["zipLocation"] = c->zipLocation;
    v["vacuumMode"] = c->vacuumMode;
    v["autoRecover"] = c->autoRecover;
    v["zipTmpPath"] = c->zipTmpPath;
    v["timeoutEnable"] = c->timeoutEnable;
    v["timeout"] = c->timeout;
    v["overWriteDes"] = c->overWriteDes;
    v["lockingMode"] = c->lockingMode;
    v["foreignKeyOff"] = c->foreignKeyOff;
    std::puts("\n----------------------dump dbcfg-------------------------------");
    std::fputs(v.toStyledString().c_str(), stdout);
    std::puts("\n----------------------dump dbcfg end---------------------------");
    Json::Value t(Json::objectValue);
    Json::Value list(Json::arrayValue);
    for (int i = 0; i < m_cfgManager->getTableCfgNum(); ++i) {
        const TableCfg& table = tables[i];
        Json::Value one(Json::objectValue);
        one["name"] = table.name;
        one["colNum"] = table.colNum;
        one["indexNum"] = table.indexNum;
        one["foreignKeyNum"] = table.foreignKeyNum;
        one["rowLimit"] = static_cast<int>(table.rowLimit & 0xFFFFFFFF);
        Json::Value cols(Json::arrayValue);
        for (uint32_t k = 0; k < table.colNum; ++k) {
            const ColCfg& col = table.cols[k];
            Json::Value cv(Json::objectValue);
            cv["name"] = col.name;
            cv["type"] = col.type;
            cv["attr"] = col.attr;
            cv["length"] = col.length;
            static const uint8_t zero[8] = {0};
            if (std::memcmp(col.defaultColValue.raw, zero, 8) != 0) {
                if (col.type == 1 || col.type == 2) cv["defaultColValue"] = col.defaultColValue.i;
                if (col.type == 4 || col.type == 24) cv["defaultColValue"] = col.defaultColValue.s;
                if (col.type == 5)
                    cv["defaultColValue"] =
                        base64(static_cast<const uint8_t*>(col.defaultColValue.b), col.length);
            }
            cols.append(cv);
        }
        one["cols"] = cols;
        Json::Value indexes(Json::arrayValue);
        for (int k = 0; table.colindex != nullptr && k < table.indexNum; ++k) {
            Json::Value iv(Json::objectValue);
            iv["name"] = table.colindex[k].name;
            Json::Value names(Json::arrayValue);
            for (int n = 0; n < 8 && table.colindex[k].colNames[n][0] != '\0'; ++n)
                names.append(table.colindex[k].colNames[n]);
            iv["colNames"] = names;
            indexes.append(iv);
        }
        one["colindex"] = indexes;
        Json::Value keys(Json::arrayValue);
        for (int k = 0; table.foreignKey != nullptr && k < table.foreignKeyNum; ++k) {
            Json::Value kv(Json::objectValue);
            kv["colName"] = table.foreignKey[k].colName;
            kv["orgTable"] = table.foreignKey[k].orgTable;
            kv["orgColName"] = table.foreignKey[k].orgColName;
            kv["attr"] = table.foreignKey[k].attr;
            keys.append(kv);
        }
        one["foreignKey"] = keys;
        list.append(one);
    }
    t["table"] = list;
    std::puts("\n----------------------dump tablecfg-------------------------------");
    std::fputs(t.toStyledString().c_str(), stdout);
    std::puts("\n----------------------dump tablecfg end---------------------------");
}

}  // namespace Zorvan::Database
