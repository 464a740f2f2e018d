// Protection of a database file: a periodic gzip copy of the whole file (CZipBackup) or an online
// copy into a second database kept in step through SQLite's backup interface (CBackup), and
// the file copy helpers they share with the DB helper.
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_backup;

namespace Zorvan::Database {

class CDataOperator;
class CfgManager;

// Each writes the target through a work file and renames it into place only when the copy is
// complete, so a failed copy never destroys the target's previous content.
int copyFile(const char* target, const char* source);  // 0 or -1
// The same through the work file target + workSuffix, renamed over the target when complete.
int copyFile(const char* target, const char* source, const char* workSuffix);
int zipFile(const char* target, const char* source);    // 0, -13 (no space) or -1
int unzipFile(const char* target, const char* source);  // 0, -13 (no space) or -1

// Integrity check on a connection of its own: 1 passed, 0 failed, negative when it could not run.
int dbCheck(const char* path, int full, const char* vfs);

struct ZipBackupCfg {
    char mainPath[64];
    char backPath[64];
    uint8_t copyLocation;
    uint8_t zipLocation;
    uint16_t backupPeriod;
    uint32_t maxBackSize;
};

class CZipBackup {
public:
    explicit CZipBackup(const ZipBackupCfg& cfg);
    ~CZipBackup();
    CZipBackup(const CZipBackup&) = delete;
    CZipBackup& operator=(const CZipBackup&) = delete;

    int onBackupIn5s(const char* path);
    int backupInertnal();

private:
    ZipBackupCfg* m_cfg = nullptr;
    CDataOperator* m_operator = nullptr;
    int m_lastChange = 0;
    uint32_t m_tick;
    CfgManager* m_cfgManager = nullptr;
};

class CBackup {
public:
    CBackup(sqlite3* source, sqlite3* destination, int pagesPerStep, int period, const char* path);
    ~CBackup();
    CBackup(const CBackup&) = delete;
    CBackup& operator=(const CBackup&) = delete;

    // One step of pages-per-step pages on every period-th call (the first after a random
    // countdown): the negated step result (0 more to copy, -101 the copy is complete, -5 busy or
    // the operator's lock not had), -2 without a backup handle.
    int onBackupIn5s(const char* path);

private:
    bool initRound();
    int step(int pages);

    sqlite3* m_source = nullptr;
    sqlite3* m_destination = nullptr;
    sqlite3_backup* m_backup = nullptr;
    CDataOperator* m_operator = nullptr;
    int m_pages = -1;
    int m_countdown = 1;
    int m_period = 1;
    bool m_roundEnded = false;  // the handle's round is over: the next step starts another
    std::string m_name;         // the database's file name, for log lines
};

}  // namespace Zorvan::Database
