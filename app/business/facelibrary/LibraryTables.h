// Table helpers shared by the face and work-suit library databases: column records, result
// tables that keep their shape between calls, cell reads, and one query whose condition texts
// from outside are bound values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/database/DBConfig.h"

namespace Zorvan {
namespace Database {
class ITable;
class IDBHelper;
}  // namespace Database
namespace Intelli {
struct FaceModItem;
namespace LibraryTables {

Database::ColCfg colCfg(const char* name, uint16_t type, uint16_t attr = 0, uint32_t length = 0);
// A table of the given columns with capacity rows; null (logged with what) when it cannot be
// shaped.
Database::ITable* makeTable(const std::vector<Database::ColCfg>& cols, uint32_t rows,
                            const char* what);
// The cached result table, rebuilt when the capacity asked for changes; reset for the call.
Database::ITable* resultTable(Database::ITable*& cached, const std::vector<Database::ColCfg>& cols,
                              uint32_t rows, const char* what);
void copyCell(const Database::ITable* t, uint32_t col, uint32_t row, char* dst, size_t capacity);
int64_t intCell(const Database::ITable* t, uint32_t col, uint32_t row);
// Runs one query of where (its "?" bound to the texts in order) and releases the cursor; the
// rows fetched, or a negative result.
int query(Database::IDBHelper& db, Database::ITable* result, const char* from,
          const std::string& where, const std::vector<std::string>& bound);

// A decimal id of at most 20 digits without sign or blanks; false for anything else.
bool parseDecimalId(const std::string& text, uint64_t& id);

// One row of column-value items written where the condition (numbers only) holds; the
// database's result (rows changed, negative on failure).
int modify(Database::IDBHelper& db, const char* table, const char* where,
           const std::vector<FaceModItem>& items);

}  // namespace LibraryTables
}  // namespace Intelli
}  // namespace Zorvan
