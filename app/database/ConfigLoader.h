// Loaders of the JSON configuration files used by the console command. Each returns records
// allocated with array new (null on failure); the caller frees them (freeLoadedTables for tables).
#pragma once

#include "app/database/DBConfig.h"

namespace Zorvan::Database {

DBCfg* loadDBCfgFile(const char* path);
TableCfg* loadTableCfgFile(const char* path, int& count);
TrigCfg* loadTrigCfgFile(const char* path, int& count);
ArrayConvertCfg* loadArrayConvertCfgFile(const char* path, int& count);
void freeLoadedTables(TableCfg* tables, int count);

// Standard Base64 (RFC 4648 with '=' padding).
unsigned base64EncodedSize(unsigned n);
unsigned base64DecodedSize(const char* text);
void base64Encode(const uint8_t* data, unsigned n, char* out);
int base64Decode(const char* text, uint8_t* out);

}  // namespace Zorvan::Database
