// Logging of the database library: one process-wide control word selects the components whose
// lines are written, and the global log level decides which severities are formatted at all.
#pragma once

#include <atomic>
#include <cstdint>

#include "shared/base/SourceName.h"

namespace Zorvan::Database {

// Component bits of the log-control word.
enum : uint32_t {
    DB_LOG_TABLE = 0x1,
    DB_LOG_BACKUP = 0x4,
    DB_LOG_RELATION_LOOKUP = 0x8,
    DB_LOG_RELATION_CHECK = 0x10,
    DB_LOG_HELPER = 0x20,
    DB_LOG_OPERATOR = 0x40,
    DB_LOG_TABLE_MANAGER = 0x80,
    DB_LOG_MANAGER = 0x100,
    DB_LOG_ARRAY = 0x200,
    DB_LOG_FILE = 0x400,
    DB_LOG_CUSTOM = 0x800,
    DB_LOG_CONSOLE = 0x2000,
    DB_LOG_COMPAT = 0x20000,
    DB_LOG_SQL_TRACE = 0x40000000,
    DB_LOG_TIMING = 0x80000000,
};

enum DbLogLevel { DB_LEVEL_ERROR = 2, DB_LEVEL_WARN = 3, DB_LEVEL_INFO = 4, DB_LEVEL_DEBUG = 6 };

uint32_t getLogControl();
void setLogControl(uint32_t value);

// Writes one line of module "DataBasev2" when the level and the component bit admit it.
void dbLogWrite(int level, uint32_t bit, const char* file, const char* func, int line,
                const char* fmt, ...) __attribute__((format(printf, 6, 7)));

// Scoped timing line "exec %s cost %fs [%s]", written only while the timing bit is set.
class CTimeChecker {
public:
    CTimeChecker(uint32_t bit, const char* text, const char* fileName);
    ~CTimeChecker();
    CTimeChecker(const CTimeChecker&) = delete;
    CTimeChecker& operator=(const CTimeChecker&) = delete;

private:
    uint32_t m_bit;
    const char* m_text;
    const char* m_fileName;
    int64_t m_start = -1;
};

int64_t dbNowMs();
// Holds the clock of dbNowMs at `ms` (0: the monotonic clock again); for tests of the time-outs.
void dbSetClockForTest(int64_t ms);

// The calling thread's last error (the foundation's).
void setLastError(uint32_t code);
uint32_t getLastError();

}  // namespace Zorvan::Database

#define DB_LOG(level, bit, ...) \
    ::Zorvan::Database::dbLogWrite(level, bit, KV_SOURCE_NAME, __func__, __LINE__, __VA_ARGS__)
#define DB_ERR(bit, ...) DB_LOG(::Zorvan::Database::DB_LEVEL_ERROR, bit, __VA_ARGS__)
#define DB_WARN(bit, ...) DB_LOG(::Zorvan::Database::DB_LEVEL_WARN, bit, __VA_ARGS__)
#define DB_INFO(bit, ...) DB_LOG(::Zorvan::Database::DB_LEVEL_INFO, bit, __VA_ARGS__)
#define DB_DEBUG(bit, ...) DB_LOG(::Zorvan::Database::DB_LEVEL_DEBUG, bit, __VA_ARGS__)
