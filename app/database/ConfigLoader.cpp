#include "app/database/ConfigLoader.h"

#include <json/json.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "shared/base/Base64.h"
#include "shared/base/JsonParse.h"

namespace Zorvan::Database {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int alphabetIndex(char c) {
    const char* at = c != '\0' ? std::strchr(kAlphabet, c) : nullptr;
    return at != nullptr ? static_cast<int>(at - kAlphabet) : -1;
}

// Reads the whole file as one text, up to its end or a first byte 0xFF.
std::string readText(const char* path) {
    std::string text;
    FILE* f = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (f == nullptr) {
        std::puts("open file fail");
        return text;
    }
    int c;
    while ((c = std::fgetc(f)) != EOF && c != 0xFF) text.push_back(static_cast<char>(c));
    std::fclose(f);
    return text;
}

bool parse(const std::string& text, Json::Value& root) {
    return Infra::parseJson(text, root, nullptr, false);
}

// Members of documents from outside are looked up only on objects.
const Json::Value& member(const Json::Value& v, const char* key) {
    static const Json::Value null;
    return v.isObject() && v.isMember(key) ? v[key] : null;
}

// Copies at most `chars` characters of `s` and ends them; `field` holds `chars` + 1.
void copyText(const std::string& s, char* field, size_t chars) {
    size_t n = std::min<size_t>(s.size(), chars);
    std::memcpy(field, s.data(), n);
    field[n] = '\0';
}

void text(const Json::Value& v, const char* key, char* field, unsigned chars) {
    const Json::Value& m = member(v, key);
    if (!m.isString()) return;
    copyText(m.asString(), field, chars);
}

// A number written without fraction or exponent. JsonCpp's isInt() also takes a real such as
// 5.0 whose value is whole; a real is the wrong kind for an integer key.
bool isInteger(const Json::Value& v) {
    return v.type() == Json::intValue || v.type() == Json::uintValue;
}

// A positive signed 32-bit integer, else 0.
long long number(const Json::Value& v, const char* key) {
    const Json::Value& m = member(v, key);
    if (!isInteger(m) || !m.isInt()) return 0;
    int value = m.asInt();
    return value > 0 ? value : 0;
}

void loadCol(const Json::Value& v, ColCfg& c) {
    text(v, "name", c.name, 63);
    c.type = static_cast<uint16_t>(number(v, "type"));
    c.attr = static_cast<uint16_t>(number(v, "attr"));
    c.length = static_cast<uint32_t>(number(v, "length"));
    const Json::Value& d = member(v, "defaultColValue");
    switch (c.type) {
        case 1:
            if (isInteger(d) && d.isInt()) c.defaultColValue.i = d.asInt();
            break;
        case 2:
            if (isInteger(d) && d.isInt64()) c.defaultColValue.l = d.asInt64();
            break;
        case 3:
            // Only a real: 2.0 and 1e3 are taken, a bare 2 is an integer and ignored.
            if (d.type() == Json::realValue) c.defaultColValue.d = d.asDouble();
            break;
        case 4:
        case 24:
            if (d.isString()) {
                char* buf = new char[64]();
                copyText(d.asString(), buf, 63);
                c.defaultColValue.s = buf;
            }
            break;
        case 5:
            if (d.isString()) {
                std::string s = d.asString();
                unsigned size = base64DecodedSize(s.c_str());
                auto* buf = new uint8_t[size]();
                base64Decode(s.c_str(), buf);
                c.defaultColValue.b = buf;
                if (c.length > size) c.length = size;
            }
            break;
        default:
            break;
    }
}

template <typename T>
T* allocArray(const Json::Value& array) {
    if (!array.isArray() || array.empty()) return nullptr;
    return new T[array.size()]();
}

void names(const Json::Value& v, const char* key, char (*out)[64]) {
    const Json::Value& m = member(v, key);
    if (!m.isArray()) return;
    for (Json::ArrayIndex i = 0; i < m.size() && i < 8; ++i) {
        if (m[i].isString()) copyText(m[i].asString(), out[i], 63);
    }
}

}  // namespace

unsigned base64EncodedSize(unsigned n) {
    return (n + 2) / 3 * 4 + 1;
}

unsigned base64DecodedSize(const char* text) {
    unsigned m = 0;
    while (text != nullptr && alphabetIndex(text[m]) >= 0) ++m;
    return (m + 3) / 4 * 3 + 1;
}

void base64Encode(const uint8_t* data, unsigned n, char* out) {
    const std::string text = Infra::base64Encode(data, n);
    std::memcpy(out, text.c_str(), text.size() + 1);
}

int base64Decode(const char* text, uint8_t* out) {
    std::string bytes;
    if (text != nullptr)
        Infra::base64Decode(text, std::strlen(text), Infra::Base64Mode::lenient, bytes);
    std::memcpy(out, bytes.data(), bytes.size());
    out[bytes.size()] = '\0';
    return static_cast<int>(bytes.size());
}

DBCfg* loadDBCfgFile(const char* path) {
    Json::Value root;
    if (!parse(readText(path), root)) {
        std::puts("can't open DBConfig file");
        return nullptr;
    }
    auto* c = new DBCfg[1]();
    text(root, "mainPath", c->mainPath, 127);
    text(root, "backPath", c->backPath, 127);
    text(root, "password", c->password, 63);
    text(root, "mainTable", c->mainTable, 31);
    text(root, "overWriteCol", c->overWriteCol, 31);
    text(root, "mainVfs", c->mainVfs, 15);
    text(root, "backVfs", c->backVfs, 15);
    c->rowLimit = static_cast<uint64_t>(number(root, "rowLimit"));
    c->backupPeriod = static_cast<uint16_t>(number(root, "backupPeriod"));
    c->backupSize = static_cast<uint16_t>(number(root, "backupSize"));
    c->pageSize = static_cast<uint16_t>(number(root, "pageSize"));
    c->CacheNum = static_cast<uint16_t>(number(root, "CacheNum"));
    c->mainDbSize = static_cast<uint32_t>(number(root, "mainDbSize"));
    c->backDbSize = static_cast<uint32_t>(number(root, "backDbSize"));
    c->overWrite = static_cast<uint16_t>(number(root, "overWrite"));
    c->overWriteDes = number(root, "overWriteDes") & 1;
    c->mainZip = number(root, "mainZip") & 1;
    c->backZip = number(root, "backZip") & 1;
    c->syncMode = number(root, "syncMode") & 7;
    c->jourMode = number(root, "jourMode") & 15;
    c->limitTime = static_cast<uint8_t>(number(root, "limitTime"));
    c->vacuumTime = static_cast<uint8_t>(number(root, "vacuumTime"));
    c->maintainDay = number(root, "maintainDay") & 7;
    c->maintainHour = number(root, "maintainHour") & 15;
    c->backZipMode = number(root, "backZipMode") & 1;
    c->copyLocation = number(root, "copyLocation") & 3;
    c->zipLocation = number(root, "zipLocation") & 1;
    c->autoRecover = number(root, "autoRecover") & 7;
    c->vacuumMode = number(root, "vacuumMode") & 3;
    c->zipTmpPath = number(root, "zipTmpPath") & 3;
    c->timeoutEnable = number(root, "timeoutEnable") & 31;
    c->timeout = number(root, "timeout") & 7;
    c->lockingMode = number(root, "lockingMode") & 1;
    c->foreignKeyOff = number(root, "foreignKeyOff") & 1;
    c->checkMode = number(root, "checkMode") & 3;
    return c;
}

TableCfg* loadTableCfgFile(const char* path, int& count) {
    Json::Value root;
    if (!parse(readText(path), root)) {
        std::puts("can't not open tableCfg file");
        return nullptr;
    }
    const Json::Value& tables = member(root, "table");
    if (!tables.isArray() || tables.empty()) return nullptr;
    auto* out = new TableCfg[tables.size()]();
    for (Json::ArrayIndex t = 0; t < tables.size(); ++t) {
        const Json::Value& v = tables[t];
        TableCfg& cfg = out[t];
        text(v, "name", cfg.name, 63);
        cfg.rowLimit = static_cast<uint64_t>(number(v, "rowLimit"));
        cfg.FTtable = number(v, "FTtable") & 7;
        // The counts never exceed the arrays present, so nothing is read past them.
        const Json::Value& cols = member(v, "cols");
        cfg.cols = allocArray<ColCfg>(cols);
        cfg.colNum = cfg.cols != nullptr ? cols.size() : 0;
        // A smaller "colNum" is applied before the columns are read: the columns past it would
        // hold default values that freeLoadedTables, counting colNum, never frees.
        long long given = number(v, "colNum");
        if (given > 0 && static_cast<uint32_t>(given) < cfg.colNum)
            cfg.colNum = static_cast<uint32_t>(given);
        for (uint32_t i = 0; i < cfg.colNum; ++i) loadCol(cols[i], cfg.cols[i]);
        const Json::Value& indexes = member(v, "colindex");
        cfg.colindex = allocArray<IndexCfg>(indexes);
        cfg.indexNum = static_cast<uint16_t>(cfg.colindex != nullptr ? indexes.size() : 0);
        for (uint16_t i = 0; i < cfg.indexNum; ++i) {
            text(indexes[i], "name", cfg.colindex[i].name, 63);
            names(indexes[i], "colNames", cfg.colindex[i].colNames);
        }
        const Json::Value& keys = member(v, "foreignKey");
        cfg.foreignKey = allocArray<ForeignKeyCfg>(keys);
        cfg.foreignKeyNum = static_cast<uint16_t>(cfg.foreignKey != nullptr ? keys.size() : 0);
        for (uint16_t i = 0; i < cfg.foreignKeyNum; ++i) {
            text(keys[i], "colName", cfg.foreignKey[i].colName, 63);
            text(keys[i], "orgTable", cfg.foreignKey[i].orgTable, 63);
            text(keys[i], "orgColName", cfg.foreignKey[i].orgColName, 63);
            cfg.foreignKey[i].attr = static_cast<int16_t>(number(keys[i], "attr"));
        }
        given = number(v, "indexNum");
        if (given > 0 && given < cfg.indexNum) cfg.indexNum = static_cast<uint16_t>(given);
        given = number(v, "foreignKeyNum");
        if (given > 0 && given < cfg.foreignKeyNum)
            cfg.foreignKeyNum = static_cast<uint16_t>(given);
    }
    count = static_cast<int>(tables.size());
    return out;
}

void freeLoadedTables(TableCfg* tables, int count) {
    if (tables == nullptr) return;
    for (int t = 0; t < count; ++t) {
        TableCfg& cfg = tables[t];
        for (uint32_t c = 0; cfg.cols != nullptr && c < cfg.colNum; ++c) {
            uint16_t type = cfg.cols[c].type;
            if (type == 4 || type == 24) delete[] cfg.cols[c].defaultColValue.s;
            if (type == 5) delete[] static_cast<const uint8_t*>(cfg.cols[c].defaultColValue.b);
        }
        delete[] cfg.cols;
        delete[] cfg.colindex;
        delete[] cfg.foreignKey;
    }
    delete[] tables;
}

TrigCfg* loadTrigCfgFile(const char* path, int& count) {
    Json::Value root;
    if (!parse(readText(path), root)) return nullptr;
    const Json::Value& list = member(root, "triger");
    if (!list.isArray() || list.empty()) return nullptr;
    auto* out = new TrigCfg[list.size()]();
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& v = list[i];
        text(v, "name", out[i].name, 63);
        text(v, "table", out[i].table, 63);
        text(v, "cond", out[i].cond, 63);
        text(v, "todo", out[i].todo, 63);
        out[i].when = number(v, "when") & 7;
        out[i].action = number(v, "action") & 7;
        out[i].forEach = number(v, "forEach") & 1;
        names(v, "colName", out[i].colName);
    }
    count = static_cast<int>(list.size());
    return out;
}

ArrayConvertCfg* loadArrayConvertCfgFile(const char* path, int& count) {
    Json::Value root;
    const Json::Value* list = nullptr;
    if (parse(readText(path), root)) list = &member(root, "arryCfg");
    if (list == nullptr || !list->isArray() || list->empty()) {
        std::puts("cfg is null");
        return nullptr;
    }
    auto* out = new ArrayConvertCfg[list->size()]();
    for (Json::ArrayIndex i = 0; i < list->size(); ++i) {
        const Json::Value& v = (*list)[i];
        text(v, "oldTableName", out[i].oldTableName, 63);
        text(v, "oldColName", out[i].oldColName, 63);
        text(v, "newColName", out[i].newColName, 63);
        out[i].arryType = static_cast<uint8_t>(number(v, "arryType"));
    }
    count = static_cast<int>(list->size());
    std::printf("arrayconvert is %d\n", count);
    return out;
}

}  // namespace Zorvan::Database
