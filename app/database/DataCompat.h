// Splits an array column of an older table (numbers back to back in a blob) into rows of a
// two-column child table: the parent row's key and one element per row.
#pragma once

#include <string>

#include "app/database/DBConfig.h"

struct sqlite3;
struct sqlite3_stmt;

namespace Zorvan::Database {

bool arrayTableSplit(sqlite3* db, const char* oldTable, const char* oldCol, uint16_t arryType,
                     const TableCfg& child);
bool selectArrayData(sqlite3* db, const char* oldTable, const char* oldCol, uint16_t arryType,
                     const TableCfg& child);
bool splitforeignKeyValue(std::string& sql, sqlite3_stmt* stmt, const TableCfg& child);
bool splitArrayValue(sqlite3* db, const std::string& prefix, sqlite3_stmt* stmt, uint16_t arryType);

}  // namespace Zorvan::Database
