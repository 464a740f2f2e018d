// Small schemas and helpers shared by the database tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "app/database/DBConfig.h"
#include "app/database/InterThread.h"
#include "app/database/Sqlite.h"
#include "app/database/Table.h"

namespace dbtest {

// The shared maintenance timer ticks every `ms` for one test and at its usual 5 s after it.
struct ScopedTickPeriod {
    // The period belongs to the shared timer, so it applies to every database on it. The
    // destructor sets a fixed 5000 ms and does not bring back an earlier value, so scopes do not
    // nest.
    explicit ScopedTickPeriod(int ms) { Zorvan::Database::CInterThread::instance().setPeriod(ms); }
    ~ScopedTickPeriod() { Zorvan::Database::CInterThread::instance().setPeriod(5000); }
    // A copy would put the period back to 5000 ms when it died, while the first object was still
    // in scope.
    ScopedTickPeriod(const ScopedTickPeriod&) = delete;
    ScopedTickPeriod& operator=(const ScopedTickPeriod&) = delete;
};

using namespace Zorvan::Database;

inline ColCfg col(const char* name, uint16_t type, uint16_t attr = 0, uint32_t length = 0) {
    return columnCfg(name, type, attr, length);
}

inline IndexCfg index(const char* name, std::initializer_list<const char*> cols) {
    IndexCfg i{};
    copyText(i.name, name, sizeof(i.name));
    int k = 0;
    // Names fill the slots from 0 in the order given: {"a", "b"} sets slots 0 and 1, and the
    // others stay zeroed.
    for (const char* c : cols) copyText(i.colNames[k++], c, 64);
    return i;
}

inline ForeignKeyCfg key(const char* col, const char* orgTable, const char* orgCol,
                         int16_t attr = 0) {
    ForeignKeyCfg k{};
    copyText(k.colName, col, 64);
    copyText(k.orgTable, orgTable, 64);
    copyText(k.orgColName, orgCol, 64);
    k.attr = attr;
    return k;
}

// A table description that owns its arrays.
struct Table {
    TableCfg cfg{};
    std::vector<ColCfg> cols;
    std::vector<IndexCfg> indexes;
    std::vector<ForeignKeyCfg> keys;
    Table(const char* name, std::vector<ColCfg> c, std::vector<IndexCfg> i = {},
          std::vector<ForeignKeyCfg> k = {})
        : cols(std::move(c)), indexes(std::move(i)), keys(std::move(k)) {
        copyText(cfg.name, name, sizeof(cfg.name));
        refresh();
    }
    // The copied cfg still points into the arrays of o, so refresh() turns it to this object's
    // own. Declaring this constructor also leaves the type without an implicit move, so a growing
    // vector copies its elements through here.
    Table(const Table& o) : cfg(o.cfg), cols(o.cols), indexes(o.indexes), keys(o.keys) {
        refresh();
    }
    void refresh() {
        cfg.colNum = static_cast<uint32_t>(cols.size());
        cfg.cols = cols.data();
        cfg.indexNum = static_cast<uint16_t>(indexes.size());
        cfg.colindex = indexes.empty() ? nullptr : indexes.data();
        cfg.foreignKeyNum = static_cast<uint16_t>(keys.size());
        cfg.foreignKey = keys.empty() ? nullptr : keys.data();
    }
};

// The results borrow the column, index and key arrays of `tables`, which must outlive them and
// stay unchanged while they are used.
inline std::vector<TableCfg> cfgs(std::vector<Table>& tables) {
    std::vector<TableCfg> out;
    for (auto& t : tables) {
        t.refresh();
        out.push_back(t.cfg);
    }
    return out;
}

inline DBCfg dbCfg(const char* mainPath, const char* mainTable, const char* backPath = "",
                   const char* password = "") {
    DBCfg c{};
    copyText(c.mainPath, mainPath, sizeof(c.mainPath));
    copyText(c.backPath, backPath, sizeof(c.backPath));
    copyText(c.password, password, sizeof(c.password));
    copyText(c.mainTable, mainTable, sizeof(c.mainTable));
    // loadDBConfig gives the same two modes when a configuration names no mode it knows.
    c.jourMode = 1;
    c.syncMode = 2;
    return c;
}

// A shaped table of the given columns with room for rows.
inline ITable* makeTable(std::vector<ColCfg> cols, uint32_t rows) {
    // The caller owns the table and releases it with destroyTable, as insertSeq does.
    ITable* t = createTable();
    t->setTableAttr(TableAttr{rows, static_cast<uint32_t>(cols.size()), cols.data()});
    return t;
}

// Runs one statement on a connection and returns the first column of the first row as text.
inline std::string scalarOf(sqlite3* db, const std::string& sql) {
    // This text stays when the statement does not prepare or its step fails. A NULL value and a
    // result without rows both give an empty text.
    std::string out = "<error>";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(stmt, 0);
            out = t != nullptr ? reinterpret_cast<const char*>(t) : "";
        } else if (rc == SQLITE_DONE) {
            out = "";
        }
    }
    // The column text lives only until here, so it is copied into `out` before.
    sqlite3_finalize(stmt);
    return out;
}

// The same on a file, opened directly.
inline std::string scalar(const std::string& file, const std::string& sql,
                          const char* key = nullptr) {
    sqlite3* db = nullptr;
    std::string out = "<error>";
    // Without the create flag a missing file gives "<error>" instead of a new empty database.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        // The key has to be set before the first statement reads the file.
        if (key != nullptr) sqlite3_key(db, key, static_cast<int>(std::strlen(key)));
        out = scalarOf(db, sql);
    }
    sqlite3_close(db);
    return out;
}

// Creates a missing file and runs several statements split by semicolons. Errors are not reported,
// so a test checks the effect with scalar().
inline void exec(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

}  // namespace dbtest
