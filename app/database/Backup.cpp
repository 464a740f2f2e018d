#include "app/database/Backup.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/database/CfgManager.h"
#include "app/database/DataOperator.h"
#include "app/database/DbLog.h"
#include "app/database/Sqlite.h"
#include "platform/path/CameraPath.h"

namespace Zorvan::Database {

namespace {

constexpr uint32_t kFileBit = DB_LOG_FILE;
constexpr uint32_t kBit = DB_LOG_BACKUP;

bool exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}
int64_t fileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// The file that a target names after following links; writing beside it keeps the link. A
// target that is not there yet is written where it is named.
std::string realTarget(const std::string& target, const char* targetPath) {
    char resolved[PATH_MAX];
    if (::realpath(target.c_str(), resolved) != nullptr) return resolved;
    DB_WARN(kFileBit, "can not get %s's real path\n", targetPath);
    return target;
}

// The plain source of a copy or zip, opened for reading; a failure is logged.
FILE* openSource(const std::string& source, const char* sourcePath) {
    FILE* in = std::fopen(source.c_str(), "rb");
    if (in == nullptr) DB_WARN(kFileBit, "can not open %s for read\n", sourcePath);
    return in;
}

void warnTargetNotCreated(const char* targetPath) {
    DB_WARN(kFileBit, "can not open %s for write create\n", targetPath);
}

// Gives up a copy from a plain source whose work file could not be created.
int abandonCopy(const char* targetPath, FILE* in) {
    warnTargetNotCreated(targetPath);
    std::fclose(in);
    return -1;
}

// Reads up to `n` bytes of a plain file; -1 on a read error.
int readBlock(FILE* in, char* block, int n) {
    int got = static_cast<int>(std::fread(block, 1, static_cast<size_t>(n), in));
    return std::ferror(in) ? -1 : got;
}

int writeBlock(FILE* out, const char* block, int n) {
    return static_cast<int>(std::fwrite(block, 1, static_cast<size_t>(n), out));
}

template <typename Read, typename Write>
int copyStream(const char* sourceName, const char* targetName, const std::string& work, Read read,
               Write write) {
    char block[4096];
    for (;;) {
        int n = read(block, sizeof(block));
        if (n < 0) {
            DB_WARN(kFileBit, "read from %s failed\n", sourceName);
            std::remove(work.c_str());
            return -1;
        }
        if (n > 0 && write(block, n) != n) {
            DB_WARN(kFileBit, "write to %s failed\n", targetName);
            std::remove(work.c_str());
            return -13;
        }
        if (n < static_cast<int>(sizeof(block))) return 0;
    }
}

int finish(int r, const std::string& work, const std::string& target) {
    if (r != 0) {
        std::remove(work.c_str());
        return r;
    }
    if (std::rename(work.c_str(), target.c_str()) != 0) {
        DB_WARN(kFileBit, "rename %s failed\n", target.c_str());
        std::remove(work.c_str());
        return -1;
    }
    return 0;
}

}  // namespace

int copyFile(const char* targetPath, const char* sourcePath) {
    return copyFile(targetPath, sourcePath, "_copying");
}

int copyFile(const char* targetPath, const char* sourcePath, const char* workSuffix) {
    if (targetPath == nullptr || sourcePath == nullptr || workSuffix == nullptr) return -1;
    std::string source = fsPath(sourcePath);
    std::string target = realTarget(fsPath(targetPath), targetPath);
    std::string work = target + workSuffix;
    FILE* in = openSource(source, sourcePath);
    if (in == nullptr) return -1;
    FILE* out = std::fopen(work.c_str(), "wb");
    if (out == nullptr) return abandonCopy(targetPath, in);
    int r = copyStream(
        sourcePath, targetPath, work, [&](char* b, int n) { return readBlock(in, b, n); },
        [&](const char* b, int n) { return writeBlock(out, b, n); });
    std::fclose(in);
    if (std::fflush(out) != 0 || ::fsync(fileno(out)) != 0) r = r == 0 ? -1 : r;
    std::fclose(out);
    return finish(r == -13 ? -1 : r, work, target);
}

int zipFile(const char* targetPath, const char* sourcePath) {
    if (targetPath == nullptr || sourcePath == nullptr) return -1;
    std::string source = fsPath(sourcePath);
    std::string target = fsPath(targetPath);
    std::string work = target + "_zipping";
    FILE* in = openSource(source, sourcePath);
    if (in == nullptr) return -1;
    gzFile out = gzopen(work.c_str(), "wb");
    if (out == nullptr) return abandonCopy(targetPath, in);
    int r = copyStream(
        sourcePath, targetPath, work, [&](char* b, int n) { return readBlock(in, b, n); },
        [&](const char* b, int n) { return gzwrite(out, b, static_cast<unsigned>(n)); });
    std::fclose(in);
    if (gzclose(out) != Z_OK && r == 0) r = -13;
    return finish(r, work, target);
}

int unzipFile(const char* targetPath, const char* sourcePath) {
    if (targetPath == nullptr || sourcePath == nullptr) return -1;
    std::string source = fsPath(sourcePath);
    std::string target = fsPath(targetPath);
    std::string work = target + "_unzipping";
    gzFile in = gzopen(source.c_str(), "rb");
    if (in == nullptr) {
        DB_WARN(kFileBit, "can not open %s for read\n", sourcePath);
        return -1;
    }
    FILE* out = std::fopen(work.c_str(), "wb");
    if (out == nullptr) {
        warnTargetNotCreated(targetPath);
        gzclose(in);
        return -1;
    }
    int r = copyStream(
        sourcePath, targetPath, work,
        [&](char* b, int n) { return gzread(in, b, static_cast<unsigned>(n)); },
        [&](const char* b, int n) { return writeBlock(out, b, n); });
    gzclose(in);
    if (std::fflush(out) != 0 && r == 0) r = -13;
    std::fclose(out);
    return finish(r, work, target);
}

int dbCheck(const char* path, int full, const char* vfs) {
    if (path == nullptr) {
        DB_ERR(kBit, "path is NULL\n");
        return -1;
    }
    CTimeChecker timer(kBit, "PRAGMA db check", fileNameOf(path));
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(fsPath(path).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             vfs != nullptr && vfs[0] != '\0' ? vfs : nullptr);
    if (rc != SQLITE_OK) {
        DB_ERR(kBit, "can not open %s\n", fileNameOf(path));
        sqlite3_close(db);
        return -rc;
    }
    int r = dbCheck(db, full);
    sqlite3_close(db);
    return r;
}

// ---- zipped backup --------------------------------------------------------------------------

CZipBackup::CZipBackup(const ZipBackupCfg& cfg) : m_tick(static_cast<uint32_t>(std::rand())) {
    if (cfg.mainPath[0] != '\0' && cfg.backPath[0] != '\0') m_cfg = new ZipBackupCfg(cfg);
    m_operator = getDataOperator(cfg.mainPath);
    m_cfgManager = getCfgManager(cfg.mainPath);
}

CZipBackup::~CZipBackup() {
    if (m_cfg == nullptr) {
        DB_ERR(kBit, "m_cfg is null when destory\n");
        return;
    }
    if (backupInertnal() < 0) DB_ERR(kBit, "backup failed when destory. may cause data lost\n");
    delete m_cfg;
}

int CZipBackup::onBackupIn5s(const char*) {
    if (m_cfg == nullptr) {
        DB_ERR(kBit, "m_cfg is null when onBackupIn5s\n");
        return -2;
    }
    if (m_cfg->backupPeriod == 0) return 0;
    ++m_tick;
    return m_tick % m_cfg->backupPeriod == 0 ? backupInertnal() : 0;
}

int CZipBackup::backupInertnal() {
    if (m_cfg == nullptr) {
        DB_ERR(kBit, "m_cfg is null when onBackupIn5s\n");
        return -2;
    }
    int change = m_operator != nullptr ? m_operator->getChangeCount() : 0;
    if (change == m_lastChange) return 0;
    CTimeChecker timer(kBit, "zip ", fileNameOf(m_cfg->mainPath));
    std::string mainPath = fsPath(m_cfg->mainPath);
    std::string backPath = fsPath(m_cfg->backPath);
    std::string doubleCopy = mainPath + "_double";
    const uint32_t lockId = TRANS_TYPE_LOCK | 0x64;
    if (m_cfg->copyLocation == 1) {
        int t = m_operator != nullptr ? m_operator->transBegin(lockId) : -1;
        if (t < 0) DB_WARN(kBit, "can not start trans for backup\n");
        copyFile(doubleCopy.c_str(), mainPath.c_str());
        if (t == 0) m_operator->transRollBack(lockId);
        if (exists(doubleCopy) && dbCheck(doubleCopy.c_str(), 1, nullptr) != 1) {
            DB_ERR(kBit, "check db file failed\n");
            std::remove(doubleCopy.c_str());
            return -2;
        }
    }
    const DBCfg* dbCfg = m_cfgManager != nullptr ? m_cfgManager->getDBCfg() : nullptr;
    std::string zipped;
    if (dbCfg != nullptr && dbCfg->zipTmpPath != 0) {
        if (dbCfg->zipTmpPath == 1)
            zipped = kv::cameraPath("/mnt/mtd/Database/") + fileNameOf(m_cfg->mainPath);
    } else {
        zipped = (m_cfg->zipLocation == 1 ? mainPath : backPath) + "_zip";
    }
    int r;
    if (zipped.empty()) {
        r = -1;
    } else if (exists(doubleCopy)) {
        r = zipFile(zipped.c_str(), doubleCopy.c_str());
        std::remove(doubleCopy.c_str());
    } else {
        int t = m_operator != nullptr ? m_operator->transBegin(lockId) : -1;
        if (t < 0) {
            DB_WARN(kBit, "can not start trans for backup\n");
            return -2;
        }
        r = zipFile(zipped.c_str(), mainPath.c_str());
        m_operator->transRollBack(lockId);
    }
    if (r == -13) {
        DB_WARN(kBit, "zip file too large give up backup\n");
        return -13;
    }
    if (r < 0) {
        DB_WARN(kBit, "zip failed give up backup\n");
        return -2;
    }
    int64_t size = fileSize(zipped);
    if (m_cfg->maxBackSize != 0 && size > static_cast<int64_t>(m_cfg->maxBackSize)) {
        DB_WARN(kBit, "new backfile too large[%lld, %d]\n", static_cast<long long>(size),
                static_cast<int>(m_cfg->maxBackSize));
        std::remove(zipped.c_str());
        return -13;
    }
    if (zipped != backPath + "_zip") {
        struct statvfs fs {};
        std::string dir = backPath.substr(0, backPath.find_last_of('/') + 1);
        if (::statvfs(dir.empty() ? "." : dir.c_str(), &fs) == 0) {
            int64_t free = static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
            int64_t old = fileSize(backPath);
            if (old < 0) DB_WARN(kBit, "can not get old backfile size\n");
            if (old > 0) free += old;
            if (size < 0) DB_WARN(kBit, "can not get new backfile size\n");
            if (size >= 0 && free < size) {
                DB_WARN(kBit, "new backfile too large\n");
                std::remove(zipped.c_str());
                return -13;
            }
        } else {
            DB_WARN(kBit, "can not get back path freebyte\n");
        }
        // The old backup stays until the new one is complete beside it (copyFile renames into
        // place).
        if (copyFile(backPath.c_str(), zipped.c_str(), "_tmp") != 0) {
            DB_WARN(kBit, "copy to backfile failed maybe too large %s, from %s\n", backPath.c_str(),
                    zipped.c_str());
            std::remove(zipped.c_str());
            return -13;
        }
        std::remove(zipped.c_str());
    } else if (std::rename(zipped.c_str(), backPath.c_str()) != 0) {
        DB_INFO(kBit, "rename failed\n");
        // No new backup came into place (the old one stays): the change is not taken as backed
        // up, so the next tick tries again.
        std::remove(zipped.c_str());
        return -2;
    }
    std::remove(doubleCopy.c_str());
    std::remove(zipped.c_str());
    m_lastChange = change;
    return 0;
}

// ---- online backup --------------------------------------------------------------------------

CBackup::CBackup(sqlite3* source, sqlite3* destination, int pagesPerStep, int period,
                 const char* path)
    : m_source(source), m_destination(destination) {
    const char* name = path != nullptr ? fileNameOf(path) : "tmp";
    m_name = name;
    if (path != nullptr) m_operator = getDataOperator(path);
    if (source == nullptr || destination == nullptr) {
        DB_ERR(kBit, "[%s]input params is null\n", path != nullptr ? name : "null");
        return;
    }
    DB_INFO(kBit,
            "to make sure that backup is save we set the dst database to sync FULL and joul mode "
            "delete\n");
    int rc = execSql(destination, "PRAGMA cache_size = 8;");
    if (rc != SQLITE_OK)
        DB_ERR(kBit, "set %s cache_size failed [%d,%s]\n", name, rc, sqlite3_errmsg(destination));
    // A small look-aside for the copy's connection: 8 slots of 256 bytes, allocated by SQLite.
    rc = sqlite3_db_config(destination, SQLITE_DBCONFIG_LOOKASIDE, nullptr, 256, 8);
    if (rc != SQLITE_OK)
        DB_ERR(kBit, "set %s SQLITE_DBCONFIG_LOOKASIDE failed [%d,%s]\n", name, rc,
               sqlite3_errmsg(destination));
    rc = execSql(destination, "PRAGMA synchronous = FULL;");
    if (rc != SQLITE_OK) {
        DB_ERR(kBit, "set %s synchronous failed [%d,%s]\n", name, rc, sqlite3_errmsg(destination));
        DB_ERR(kBit, "if the synchronous is not full the back up will be not save\n");
    }
    if (!initRound()) return;
    if (pagesPerStep > 0) m_pages = pagesPerStep;
    if (period > 0) {
        m_period = period;
        m_countdown = std::rand() % period;
    }
    rc = step(-1);
    if (rc == SQLITE_BUSY)
        DB_WARN(kBit, "may the source db %s is modifing, the dst db will overwrite\n", name);
    if (rc == SQLITE_READONLY)
        DB_WARN(kBit, "may the source db %s pagesize not same with dst or dst journal is wal\n",
                name);
}

bool CBackup::initRound() {
    m_backup = sqlite3_backup_init(m_destination, "main", m_source, "main");
    if (m_backup == nullptr) {
        DB_ERR(kBit, "init %s back failed [%d,%s]\n", m_name.c_str(),
               sqlite3_errcode(m_destination), sqlite3_errmsg(m_destination));
        return false;
    }
    m_roundEnded = false;
    return true;
}

// SQLite's backup takes no change of the source once its round has ended (complete, or stopped
// by an error it does not retry): every later step answers the same code and copies nothing, so
// the back file would keep the content of that moment for good. The step after such an end
// starts a fresh round between the same two connections.
int CBackup::step(int pages) {
    if (m_roundEnded) {
        int finished = sqlite3_backup_finish(m_backup);
        m_backup = nullptr;
        if (finished != SQLITE_OK) DB_ERR(kBit, "finish backup with error code %d\n", finished);
        if (!initRound()) return -1;
    }
    int rc = sqlite3_backup_step(m_backup, pages);
    m_roundEnded = rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED;
    return rc;
}

CBackup::~CBackup() {
    if (m_backup == nullptr) {
        DB_ERR(kBit, "m_backup is null when destory\n");
        return;
    }
    int rc = sqlite3_backup_finish(m_backup);
    if (rc != SQLITE_OK) DB_ERR(kBit, "finish backup with error code %d\n", rc);
}

int CBackup::onBackupIn5s(const char* path) {
    if (m_backup == nullptr) return -2;
    if (m_countdown != 0) {
        --m_countdown;
        return 0;
    }
    m_countdown = m_period - 1;
    CTimeChecker timer(kBit, "inc ", "back");
    const uint32_t lockId = TRANS_TYPE_LOCK | 0x64;
    int rc;
    if (m_operator != nullptr) {
        if (m_operator->transBegin(lockId) < 0) {
            DB_WARN(kBit, "can not start trans for backup[%s]\n", path != nullptr ? path : "");
            return -5;
        }
        rc = step(m_pages);
        m_operator->transRollBack(lockId);
    } else {
        rc = step(m_pages);
    }
    // A fresh round that could not be started leaves no handle.
    if (m_backup == nullptr) return -2;
    if (rc != SQLITE_OK) {
        // The end of a complete copy comes on every period: not a warning.
        if (rc == SQLITE_DONE)
            DB_DEBUG(kBit, "can not backup %s [%d]\n", path != nullptr ? path : "", rc);
        else
            DB_WARN(kBit, "can not backup %s [%d]\n", path != nullptr ? path : "", rc);
    }
    return -rc;
}

}  // namespace Zorvan::Database
