// Plain configuration records of a database: files, keying, limits, settings, backups and the
// schema. All records are valid when zero-filled; zero means "not set".
#pragma once

#include <cstdint>

namespace Zorvan::Database {

// Column type codes.
enum : uint16_t {
    COL_TYPE_INTEGER = 1,
    COL_TYPE_BIGINT = 2,
    COL_TYPE_DOUBLE = 3,
    COL_TYPE_VARCHAR = 4,
    COL_TYPE_BLOB = 5,
    COL_TYPE_TINYINT = 16,
    COL_TYPE_SMALLINT = 17,
    COL_TYPE_INT = 18,
    COL_TYPE_CHAR = 24,
    COL_TYPE_HASH32 = 32,
    COL_TYPE_HASH64 = 33,
};

// Column attribute bits.
enum : uint16_t {
    COL_ATTR_PRIMARY = 1,
    COL_ATTR_UNIQUE = 2,
    COL_ATTR_NOT_NULL = 4,
    COL_ATTR_AUTOINC = 32
};

// Foreign-key kinds.
enum : int16_t { FK_PLAIN = 0, FK_CASCADE = 16, FK_WITHDRAWN = 64, FK_VIRTUAL = 128 };

#pragma pack(push, 1)

struct DBCfg {
    char mainPath[128];
    char backPath[128];
    char password[64];
    char mainTable[64];
    char overWriteCol[64];
    char mainVfs[64];
    char backVfs[64];
    uint64_t rowLimit;
    uint16_t backupPeriod;
    uint16_t backupSize;
    uint16_t pageSize;
    uint16_t CacheNum;
    uint32_t mainDbSize;
    uint32_t backDbSize;
    uint16_t overWrite;
    // flag word 1
    uint16_t overWriteDes : 1;
    uint16_t mainZip : 1;
    uint16_t backZip : 1;
    uint16_t syncMode : 3;
    uint16_t jourMode : 4;
    uint16_t backZipMode : 1;
    uint16_t copyLocation : 2;
    uint16_t zipLocation : 1;
    uint16_t checkMode : 2;
    uint8_t limitTime;
    uint8_t vacuumTime;
    // flag word 2
    uint32_t maintainDay : 3;
    uint32_t maintainHour : 4;
    uint32_t lockingMode : 1;
    uint32_t foreignKeyOff : 1;
    uint32_t autoRecover : 3;
    uint32_t vacuumMode : 2;
    uint32_t zipTmpPath : 2;
    uint32_t timeoutEnable : 5;
    uint32_t timeout : 3;
    uint32_t tempStoreDir : 2;
    uint32_t backCheckMode : 3;
    uint32_t dupColNameAllowed : 1;
    uint32_t reservedBits : 2;
    uint8_t reserved[14];
};

union ColDefault {
    int32_t i;
    int64_t l;
    double d;
    const char* s;
    const void* b;
    uint8_t raw[8];
};

struct ColCfg {
    char name[64];
    uint16_t type;
    uint16_t attr;
    uint32_t length;
    ColDefault defaultColValue;
    uint8_t reserved[16];
};

struct IndexCfg {
    char name[64];
    char colNames[8][64];
    uint8_t reserved[32];
};

struct ForeignKeyCfg {
    char colName[64];
    char orgTable[64];
    char orgColName[64];
    int16_t attr;
    uint8_t reserved[14];
};

struct TableCfg {
    char name[64];
    uint32_t colNum;
    uint16_t indexNum;
    uint16_t foreignKeyNum;
    ColCfg* cols;
    IndexCfg* colindex;
    ForeignKeyCfg* foreignKey;
    uint64_t rowLimit;
    uint16_t FTtable : 3;
    uint16_t reservedBits : 13;
    uint8_t reserved[14];
};

struct TrigCfg {
    char name[64];
    uint16_t when : 3;
    uint16_t action : 3;
    uint16_t forEach : 1;
    uint16_t reservedBits : 9;
    char table[64];
    char cond[256];
    char todo[512];
    char colName[8][64];
};

struct ArrayConvertCfg {
    char oldTableName[64];
    char oldColName[64];
    char newColName[64];
    uint8_t arryType;
    uint8_t reserved[31];
};

#pragma pack(pop)

// Bounded copy that always terminates (the records' texts are fixed arrays).
void copyText(char* dst, const char* src, unsigned capacity);

// A column description of a table (its name bounded as copyText does).
ColCfg columnCfg(const char* name, uint16_t type, uint16_t attr = 0, uint32_t length = 0);

// The part of a path behind its last '/'.
const char* fileNameOf(const char* path);

// Journal mode names: 0 delete ... 5 off; other numbers fall back to "truncate".
const char* journalModeName(unsigned mode);

}  // namespace Zorvan::Database
