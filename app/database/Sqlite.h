// The SQLCipher build of SQLite, with its codec interface declared.
#pragma once

#ifndef SQLITE_HAS_CODEC
#define SQLITE_HAS_CODEC 1
#endif
#include <sqlcipher/sqlite3.h>

#include <string>

namespace Zorvan::Database {

// sqlite3_exec without callback; returns the SQLite result code.
int execSql(sqlite3* db, const std::string& sql);

// An SQL string literal: the text between single quotes, every single quote doubled.
std::string sqlQuote(const std::string& text);
// An SQL identifier: the name between double quotes, every double quote doubled. For names read
// from a database file, which need not be plain names.
std::string sqlQuoteName(const std::string& name);

// Maps a fixed camera path onto this machine (KESTRAVO_ROOT); ":memory:" and empty stay.
std::string fsPath(const char* path);

// Runs "PRAGMA integrity_check" (full) or "PRAGMA quick_check" and reads its rows: 1 when the
// only row is "ok", 0 when a problem row or an error came back, -1 when it could not run.
int dbCheck(sqlite3* db, int full);
// Steps a prepared check pragma to its end: the file is sound only when its one row is "ok" (the
// pragma reports damage as rows of its own). Answers the last step's code (SQLITE_DONE when the
// check ran to its end).
int stepCheckRows(sqlite3_stmt* stmt, bool* sound);

}  // namespace Zorvan::Database
