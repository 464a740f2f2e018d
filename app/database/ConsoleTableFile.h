// Comma-separated table files of the console command: line 1 the column names, line 2 the type
// words (string, INT, DOUBLE, INT64, BLOB), then one line per row; blobs in Base64.
#pragma once

#include <cstdio>
#include <string>

namespace Zorvan::Database {

class ITable;

struct CsvReader {
    FILE* file = nullptr;
    std::string field;
    char separator = ',';
    char lineEnd = '\n';
    int ended = 0;  // the character that ended the last field, EOF at the end
    int line = 1;
};

const char* readCsvField(CsvReader& reader);
int parseColType(const char* word, int& type);
int replaceChar(char* text, char from, char to);
ITable* importTable(const char* path);
ITable* importQueryTable(const char* path);
int exportTable(const char* path, ITable* table);

}  // namespace Zorvan::Database
