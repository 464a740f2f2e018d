// Turns each row of an old table into child rows, reading key and array blob with one select and
// building one insert per array element. Control runs from arrayTableSplit, which checks the
// child's shape, to selectArrayData, whose loop hands the current row to splitforeignKeyValue for
// the key text and then to splitArrayValue for the elements. Both helpers rely on the select's
// column order: the key is column 0 and the array is column 1. No transaction is opened here, so
// rows inserted before a false return stay unless the caller rolls them back.
#define KV_SOURCE_NAME "Src/VerCtrl/DataCompat"

#include "app/database/DataCompat.h"

#include <cstdio>
#include <cstring>

#include "app/database/DbLog.h"
#include "app/database/Sqlite.h"

namespace Zorvan::Database {

namespace {
constexpr uint32_t kBit = DB_LOG_ARRAY;
}

bool arrayTableSplit(sqlite3* db, const char* oldTable, const char* oldCol, uint16_t arryType,
                     const TableCfg& child) {
    // The inserts built later carry two values and name no columns, so a child with another column
    // count could not take them.
    if (child.colNum != 2) {
        DB_ERR(kBit, "%s column number(%d) is invalid\n", child.name,
               static_cast<int>(child.colNum));
        return false;
    }
    return selectArrayData(db, oldTable, oldCol, arryType, child);
}

bool selectArrayData(sqlite3* db, const char* oldTable, const char* oldCol, uint16_t arryType,
                     const TableCfg& child) {
    if (child.foreignKey == nullptr || child.foreignKeyNum == 0 || oldTable == nullptr ||
        oldCol == nullptr) {
        DB_ERR(kBit, "sqlite3_prepare failed, ret:%d\n", -1);
        return false;
    }
    // foreignKey[0] names the old table's key column. With key "id", array "vals" and table "old"
    // the text is "select id,vals from old".
    std::string sql = std::string("select ") + child.foreignKey[0].orgColName + "," + oldCol +
                      " from " + oldTable;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        DB_ERR(kBit, "sqlite3_prepare failed, ret:%d\n", rc);
        sqlite3_finalize(stmt);
        return false;
    }
    for (;;) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE || rc == SQLITE_OK) {
            DB_WARN(kBit, "sqlite3_step done\n");
            sqlite3_finalize(stmt);
            return true;
        }
        if (rc != SQLITE_ROW) {
            DB_INFO(kBit, "sqlite3_step failed\n");
            sqlite3_finalize(stmt);
            return false;
        }
        // The prefix stays open after the key so that it can be reused for each element: key 7 and
        // element 300 end as "insert into child values(7,300)".
        std::string insert = std::string("insert into ") + child.name + " values(";
        if (!splitforeignKeyValue(insert, stmt, child)) {
            DB_ERR(kBit, "splitforeignKeyValue failed\n");
            sqlite3_finalize(stmt);
            return false;
        }
        if (!splitArrayValue(db, insert, stmt, arryType)) {
            DB_ERR(kBit, "splitArrayValue failed\n");
            sqlite3_finalize(stmt);
            return false;
        }
    }
}

bool splitforeignKeyValue(std::string& sql, sqlite3_stmt* stmt, const TableCfg& child) {
    if (stmt == nullptr || child.cols == nullptr) {
        DB_ERR(kBit, "buff or statement invalid, splitforeignKeyValue failed\n");
        return false;
    }
    char buf[64];
    // The child's key column type, not the old table's, decides how the key is read and written:
    // whole numbers and doubles as digits, types 4, 5 and 24 as quoted text.
    switch (child.cols[0].type) {
        case 1:
        case 16:
        case 17:
        case 18:
            std::snprintf(buf, sizeof(buf), "%d", sqlite3_column_int(stmt, 0));
            sql += buf;
            return true;
        case 2:
            std::snprintf(buf, sizeof(buf), "%lld",
                          static_cast<long long>(sqlite3_column_int64(stmt, 0)));
            sql += buf;
            return true;
        case 3:
            std::snprintf(buf, sizeof(buf), "%lf", sqlite3_column_double(stmt, 0));
            sql += buf;
            return true;
        case 4:
        case 24:
        case 5: {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            // Asked for after sqlite3_column_text, so the length is that of the converted text.
            int bytes = sqlite3_column_bytes(stmt, 0);
            if (bytes == 0) {
                if (child.cols[0].type == 5)
                    DB_ERR(kBit, "Blob is valid\n");
                else
                    DB_ERR(kBit, "COL_TYPE_STRING foreignKeyLength invalid, bytes:%d\n", bytes);
                return false;
            }
            if (text == nullptr) {
                DB_ERR(kBit, "foreignKeyVaule invalid\n");
                return false;
            }
            sql += sqlQuote(
                std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes)));
            return true;
        }
        default:
            DB_ERR(kBit, "foreignKeyType(%d) is invalid\n", child.cols[0].type);
            return false;
    }
}

bool splitArrayValue(sqlite3* db, const std::string& prefix, sqlite3_stmt* stmt,
                     uint16_t arryType) {
    if (stmt == nullptr) {
        DB_ERR(kBit, "buff or statement invalid, splitArrayValue failed\n");
        return false;
    }
    if (arryType < 1 || arryType > 6) {
        DB_ERR(kBit, "arrayType:%d is invalid\n", arryType);
        return false;
    }
    const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, 1));
    int bytes = sqlite3_column_bytes(stmt, 1);
    if (blob == nullptr || bytes <= 0) {
        DB_ERR(kBit, "arrayValue is invalid\n");
        return false;
    }
    int size = arryType <= 2 ? 1 : arryType <= 4 ? 2 : 4;
    // A tail shorter than one element is left out: 7 bytes with size 2 give three elements.
    for (int at = 0; at + size <= bytes; at += size) {
        long long value;
        if (size == 1) {
            value = blob[at];
        } else if (size == 2) {
            // Elements are stored high byte first, so the bytes 0x01 0x2C give 1 * 256 + 44 = 300.
            value = (blob[at] << 8) | blob[at + 1];
        } else {
            uint32_t word = (static_cast<uint32_t>(blob[at]) << 24) |
                            (static_cast<uint32_t>(blob[at + 1]) << 16) |
                            (static_cast<uint32_t>(blob[at + 2]) << 8) | blob[at + 3];
            // The cast gives the word its sign: 0xFFFFFFFE becomes -2.
            value = static_cast<int32_t>(word);
        }
        execSql(db, prefix + "," + std::to_string(value) + ")");
    }
    return true;
}

}  // namespace Zorvan::Database
