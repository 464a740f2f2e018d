#include "app/database/CustomDataBase.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <list>
#include <set>

#include "app/database/Backup.h"
#include "app/database/DbLog.h"
#include "app/database/InterThread.h"
#include "app/database/Sqlite.h"
#include "app/database/Table.h"

namespace Zorvan::Database {

namespace {

constexpr uint32_t kBit = DB_LOG_CUSTOM;

ColCfg makeCol(const std::string& name, uint16_t type, uint16_t attr = 0) {
    return columnCfg(name.c_str(), type, attr);
}

bool isIdentifier(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    }
    return true;
}

std::string styled(const Json::Value& v) {
    return v.toStyledString();
}

bool nonEmptyText(const Json::Value& v) {
    return v.isString() && !v.asString().empty();
}

// The low 32 bits of an integral number of a record, 0 for anything else. isIntegral alone is no
// guard: asInt64 throws on integral numbers beyond the Int64 range.
uint32_t blobWord(const Json::Value& v) {
    if (v.isInt64()) return static_cast<uint32_t>(v.asInt64());
    if (v.isUInt64()) return static_cast<uint32_t>(v.asUInt64());
    return 0;
}

int elementSize(const std::string& textType) {
    if (textType == "array_utinyint" || textType == "array_tinyint") return 1;
    if (textType == "array_usmallint" || textType == "array_smallint") return 2;
    if (textType == "array_uint" || textType == "array_int") return 4;
    return 0;
}

}  // namespace

CCustomDataBase::CCustomDataBase(const char* path) : ICompatDataBase(path) {}

CCustomDataBase::~CCustomDataBase() {
    if (m_timerAttached)
        CInterThread::instance().detachProc(&CCustomDataBase::timerProc, this, true);
}

void CCustomDataBase::timerProc(void* self) {
    auto* db = static_cast<CCustomDataBase*>(self);
    std::lock_guard<std::recursive_mutex> lock(db->m_mutex);
    if (++db->m_tick >= db->m_syncPeriod) {
        db->m_tick = 0;
        db->writeDB();
    }
}

// ---- configuration -----------------------------------------------------------------------------

bool CCustomDataBase::checkConfigValid(const Json::Value& cfg) {
    const Json::Value& schema = jsonMember(cfg, "DataSchema");
    if (!schema.isObject()) {
        DB_ERR(kBit, "checkConfigValid config invalid, no DataSchema\n");
        return false;
    }
    auto invalid = [](const Json::Value& v) {
        DB_WARN(kBit, "checkConfigValid config invalid %s\n", styled(v).c_str());
        return false;
    };
    if (!nonEmptyText(jsonMember(schema, "TableName"))) return invalid(schema);
    const Json::Value& cols = jsonMember(schema, "Columns");
    if (!cols.isArray() || cols.empty()) return invalid(schema);
    for (const auto& c : cols) {
        if (!nonEmptyText(jsonMember(c, "ColumnName")) ||
            !nonEmptyText(jsonMember(c, "ColumnType")))
            return invalid(c);
        const Json::Value& cons = jsonMember(c, "ColumnConstraints");
        if (cons.isNull()) continue;
        if (!cons.isArray() || cons.empty()) return invalid(c);
        for (const auto& k : cons) {
            if (!nonEmptyText(k)) return invalid(c);
        }
    }
    const Json::Value& indexes = jsonMember(schema, "Indexs");
    if (indexes.isNull()) return true;
    if (!indexes.isArray() || indexes.empty()) return invalid(schema);
    for (const auto& i : indexes) {
        const Json::Value& fields = jsonMember(i, "IndexField");
        if (!nonEmptyText(jsonMember(i, "IndexName")) || !fields.isArray() || fields.empty())
            return invalid(i);
        for (const auto& f : fields) {
            if (!nonEmptyText(f)) return invalid(i);
        }
    }
    return true;
}

int CCustomDataBase::getColType(const std::string& type, const std::string& column) {
    if (type == "bool") return 2;
    if (type.find("integer") != std::string::npos) return 2;
    if (type.find("float") != std::string::npos) return 3;
    if (type.find("datetime") != std::string::npos) return 4;
    if (type.find("array_string") != std::string::npos || type.find("varchar") != std::string::npos)
        return 4;
    if (type.find("array") != std::string::npos) return 5;
    if (type.find("blob") != std::string::npos) return 5;
    DB_ERR(kBit, "colNameStr(%s) colType is invalid\n", column.c_str());
    return -1;
}

uint16_t CCustomDataBase::getcolattr(const Json::Value& constraints) {
    if (!constraints.isArray()) {
        DB_ERR(kBit, "attr is not array.attr:%s\n", styled(constraints).c_str());
        return 0;
    }
    uint16_t attr = 0;
    for (const auto& c : constraints) {
        if (!c.isString()) {
            DB_ERR(kBit, "attr is not string.attr:%s\n", styled(c).c_str());
            continue;
        }
        std::string s = c.asString();
        if (s == "primary key")
            attr |= COL_ATTR_PRIMARY;
        else if (s == "unique")
            attr |= COL_ATTR_UNIQUE;
        else if (s == "not null")
            attr |= COL_ATTR_NOT_NULL;
        else if (s == "autoincrement")
            attr |= COL_ATTR_AUTOINC;
        else
            DB_ERR(kBit, "unkown attr %s\n", s.c_str());
    }
    return attr;
}

bool CCustomDataBase::loadDBConfig(const Json::Value& cfg, DBCfg& out) {
    out = DBCfg{};
    const Json::Value& path = jsonMember(cfg, "DataBasePath");
    if (!path.isString()) {
        DB_ERR(kBit, "setConfig config don't have DataBasePath\n");
        return false;
    }
    std::string mainPath = path.asString();
    std::string backPath =
        jsonMember(cfg, "BackupPath").isString() ? jsonMember(cfg, "BackupPath").asString() : "";
    const Json::Value& disable = jsonMember(cfg, "DisableBackup");
    if (!(disable.isBool() && disable.asBool())) {
        const Json::Value& period = jsonMember(cfg, "BackUpPeriod");
        int seconds = period.isInt() ? period.asInt() : 3600;
        out.backupPeriod = static_cast<uint16_t>(seconds / 5 > 0 ? seconds / 5 : 720);
    }
    const Json::Value& vfs = jsonMember(cfg, "VfsName");
    if (vfs.isString()) {
        copyText(out.mainVfs, vfs.asCString(), 64);
        copyText(out.backVfs, vfs.asCString(), 64);
    }
    const Json::Value& maxLength = jsonMember(cfg, "MaxLength");
    if (maxLength.isInt() && maxLength.asInt() > 0)
        out.mainDbSize = static_cast<uint32_t>(maxLength.asInt());
    const Json::Value& maxItems = jsonMember(cfg, "MaxItems");
    if (maxItems.isInt() && maxItems.asInt() >= 0) {
        out.rowLimit = static_cast<uint64_t>(maxItems.asInt());
        m_maxItems = maxItems.asInt();
    }
    const Json::Value& overWrite = jsonMember(cfg, "OverWrite");
    if (overWrite.isBool()) {
        if (overWrite.asBool()) {
            const Json::Value& del = jsonMember(cfg, "DelMaxNum");
            out.overWrite =
                static_cast<uint16_t>(del.isInt() && del.asInt() >= 0 ? del.asInt() : 0xFFFF);
            out.limitTime = 1;
        } else {
            out.overWrite = 0;
        }
    }
    const Json::Value& pageSize = jsonMember(cfg, "PageSize");
    if (pageSize.isInt()) {
        // The database accepts powers of two only; other sizes take the default.
        int v = pageSize.asInt();
        bool power = v >= 512 && v <= 65024 && (v & (v - 1)) == 0;
        out.pageSize = static_cast<uint16_t>(power ? v : 1024);
    }
    const Json::Value& cache = jsonMember(cfg, "CacheSize");
    if (cache.isInt())
        out.CacheNum = static_cast<uint16_t>(cache.asInt() < 0 ? 2000 : cache.asInt());
    const Json::Value& journal = jsonMember(cfg, "JournalMode");
    out.jourMode = 1;
    if (journal.isString()) {
        std::string j = journal.asString();
        out.jourMode = j == "DELETE"    ? 0
                       : j == "PERSIST" ? 2
                       : j == "MEMORY"  ? 3
                       : j == "WAL"     ? 4
                                        : 1;
    }
    const Json::Value& sync = jsonMember(cfg, "Synchronous");
    out.syncMode = 2;
    if (sync.isString()) {
        std::string s = sync.asString();
        out.syncMode = s == "OFF" ? 0 : s == "NORMAl" ? 1 : 2;
    }
    const Json::Value& check = jsonMember(cfg, "PowerOnCheck");
    if (check.isInt()) {
        if (check.asInt() == 2) {
            out.checkMode = 1;
            DB_INFO(kBit, "power on check is off\n");
        } else if (check.asInt() == 0) {
            out.checkMode = 2;
        }
    }
    const Json::Value& key = jsonMember(cfg, "Key");
    if (key.isString()) copyText(out.password, key.asCString(), 64);
    const Json::Value& recover = jsonMember(cfg, "autoRecover");
    if (recover.isInt()) {
        out.autoRecover = recover.asInt() & 7;
        DB_INFO(kBit, "autoRecover = %d\n", out.autoRecover);
    }
    copyText(out.mainTable, jsonMember(jsonMember(cfg, "DataSchema"), "TableName").asCString(), 64);
    const Json::Value& type = jsonMember(cfg, "DBType");
    bool zipped = mainPath.find(".zip") != std::string::npos;
    if (zipped || (type.isString() && type.asString() == "Memory")) {
        backPath = mainPath;
        std::string name = fileNameOf(mainPath.c_str());
        if (zipped && name.size() > 4 && name.compare(name.size() - 4, 4, ".zip") == 0)
            name.resize(name.size() - 4);
        mainPath = "/var/tmp/" + name;
        if (zipped) out.backZip = 1;
    }
    if (out.backupPeriod != 0 && backPath.empty()) backPath = mainPath + "bk";
    copyText(out.mainPath, mainPath.c_str(), 128);
    copyText(out.backPath, backPath.c_str(), 128);
    return true;
}

std::string CCustomDataBase::getLastFile(const std::string& path, const Json::Value& cfg) {
    std::string file = fsPath(path.c_str());
    std::filesystem::path dir = std::filesystem::path(file).parent_path();
    std::map<int, std::string> numbered;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
        std::string name = entry.path().string();
        if (name == file) {
            DB_DEBUG(kBit, "find file without num\n");
            continue;
        }
        int n = 0;
        char tail = 0;
        if (name.rfind(file + ".", 0) == 0 &&
            std::sscanf(name.c_str() + file.size() + 1, "%d%c", &n, &tail) == 1) {
            numbered[n] = name;
        }
    }
    bool zipped = path.find(".zip") != std::string::npos;
    std::string work = fsPath(("/var/tmp/" + std::string(fileNameOf(path.c_str()))).c_str());
    const Json::Value& vfs = jsonMember(cfg, "VfsName");
    std::string chosen;
    for (auto it = numbered.rbegin(); it != numbered.rend() && chosen.empty(); ++it) {
        int r;
        if (zipped) {
            unzipFile(work.c_str(), it->second.c_str());
            r = dbCheck(work.c_str(), 0, vfs.isString() ? vfs.asCString() : nullptr);
            std::filesystem::remove(work, ec);
        } else {
            r = dbCheck(it->second.c_str(), 0, vfs.isString() ? vfs.asCString() : nullptr);
        }
        if (r == 1) chosen = it->second;
    }
    for (const auto& [n, name] : numbered) {
        if (name != chosen) std::filesystem::remove(name, ec);
    }
    DB_INFO(kBit, "last file %s\n", chosen.c_str());
    return chosen;
}

void CCustomDataBase::fileNameConvert(Json::Value& cfg) {
    const Json::Value& mainValue = jsonMember(cfg, "DataBasePath");
    if (!mainValue.isString()) return;
    std::string main = mainValue.asString();
    std::string back =
        jsonMember(cfg, "BackupPath").isString() ? jsonMember(cfg, "BackupPath").asString() : "";
    if (back.empty()) back = "/mnt/backup/Database/" + std::string(fileNameOf(main.c_str()));
    DB_INFO(kBit, "main file %s back file %s\n", main.c_str(), back.c_str());
    std::vector<std::string> names = {main, back, main + "bk"};
    if (main.size() > 1) names.push_back(main.substr(0, main.size() - 2) + "bk");
    for (const auto& name : names) {
        std::string last = getLastFile(name, cfg);
        if (last.empty()) continue;
        std::error_code ec;
        std::filesystem::rename(last, fsPath(name.c_str()), ec);
        if (ec) DB_INFO(kBit, "rename   failed\n");
    }
}

bool CCustomDataBase::start(const Json::Value& given) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_helper && m_serving) return true;
    Json::Value cfg = given.isNull() ? m_keptCfg : given;
    if (!m_helper && !checkConfigValid(cfg) && m_keptCfg.isNull()) return false;
    if (!checkConfigValid(cfg)) cfg = m_keptCfg;
    fileNameConvert(cfg);
    const Json::Value& schema = jsonMember(cfg, "DataSchema");
    if (m_cache == nullptr) {
        // A start refused part-way (a column type it cannot take) left what it had read: a
        // later start reads the schema afresh, else its columns would follow the stale ones.
        m_colTypes.clear();
        m_textTypes.clear();
        m_idColumn.clear();
        m_cols.clear();
        m_indexes.clear();
        std::vector<ColCfg> buffer;
        for (const auto& c : jsonMember(schema, "Columns")) {
            std::string name = jsonMember(c, "ColumnName").asString();
            std::string type = jsonMember(c, "ColumnType").asString();
            int code = getColType(type, name);
            if (code < 0) {
                DB_ERR(kBit, "getcolType failed\n");
                return false;
            }
            m_colTypes[name] = static_cast<int16_t>(code);
            if (type == "bool" || type.find("varchar") != std::string::npos ||
                type.find("array") != std::string::npos)
                m_textTypes[name] = type;
            uint16_t attr = jsonMember(c, "ColumnConstraints").isNull()
                                ? 0
                                : getcolattr(jsonMember(c, "ColumnConstraints"));
            if ((attr & COL_ATTR_AUTOINC) != 0)
                m_idColumn = name;
            else
                buffer.push_back(makeCol(name, static_cast<uint16_t>(code)));
            m_cols.push_back(makeCol(name, static_cast<uint16_t>(code == 2 ? 1 : code), attr));
        }
        for (const auto& i : jsonMember(schema, "Indexs")) {
            IndexCfg index{};
            copyText(index.name, jsonMember(i, "IndexName").asCString(), 64);
            int k = 0;
            for (const auto& f : jsonMember(i, "IndexField")) {
                if (k < 8) copyText(index.colNames[k++], f.asCString(), 64);
            }
            m_indexes.push_back(index);
        }
        m_rowCols = buffer;
        const Json::Value& count = jsonMember(cfg, "MaxInsertCount");
        m_insertCount = count.isInt() && count.asInt() > 0 ? count.asInt() : 64;
        m_cache = createTable();
        if (m_cache == nullptr || buffer.empty() ||
            !m_cache->setTableAttr(TableAttr{static_cast<uint32_t>(m_insertCount),
                                             static_cast<uint32_t>(buffer.size()),
                                             buffer.data()})) {
            DB_ERR(kBit, "setTableAttr failed\n");
        }
    }
    if (m_helper) {
        if (m_helper->start() < 0) {
            DB_ERR(kBit, "start is failed\n");
            return false;
        }
        m_serving = true;
        return true;
    }
    m_tableName = jsonMember(schema, "TableName").asString();
    DBCfg db{};
    if (!loadDBConfig(cfg, db)) return false;
    TableCfg table{};
    copyText(table.name, m_tableName.c_str(), 64);
    table.colNum = static_cast<uint32_t>(m_cols.size());
    table.cols = m_cols.data();
    table.indexNum = static_cast<uint16_t>(m_indexes.size());
    table.colindex = m_indexes.empty() ? nullptr : m_indexes.data();
    m_helper = makeDBHelper(db.mainPath[0] == ':' ? db.backPath : db.mainPath);
    if (!m_helper) {
        DB_ERR(kBit, "get DBHelper Instance Failed.%s\n", m_path.c_str());
        return false;
    }
    if (m_helper->setDBCfg(&db) < 0 || m_helper->setTableCfg(&table, 1) < 0 ||
        m_helper->start() < 0) {
        DB_ERR(kBit, "setdbcfg is failed %s\n", m_path.c_str());
        m_helper = Component::TComPtr<IDBHelper>();
        if (!cfg.isNull()) m_keptCfg = cfg;
        return false;
    }
    m_serving = true;
    if (!m_timerAttached) {
        CInterThread::instance().attachProc(&CCustomDataBase::timerProc, this);
        m_timerAttached = true;
        const Json::Value& sync = jsonMember(cfg, "SyncPeriod");
        if (sync.isInt() && sync.asInt() >= 6) {
            m_syncPeriod = static_cast<int16_t>(sync.asInt() / 5);
            DB_INFO(kBit, "m_timercount is %d\n", m_syncPeriod);
        }
    }
    return true;
}

// ---- values ------------------------------------------------------------------------------------

bool CCustomDataBase::setNormalValue(ITable* table, uint32_t col, const std::string& name,
                                     const Json::Value& v) {
    auto text = m_textTypes.find(name);
    std::string textType = text != m_textTypes.end() ? text->second : "";
    switch (table->getColType(col)) {
        case COL_KIND_INT64: {
            int64_t value = v.isBool()   ? (v.asBool() ? 1 : 0)
                            : v.isInt()  ? v.asInt()
                            : v.isUInt() ? v.asUInt()
                                         : 0;
            return table->appendData(col, value);
        }
        case COL_KIND_DOUBLE:
            return table->appendData(col, v.isDouble() && !v.isIntegral() ? v.asDouble() : 0.0);
        case COL_KIND_STRING: {
            std::string s;
            if (textType == "array_string") {
                if (!v.isArray()) {
                    DB_WARN(kBit, "should be arry string\n");
                } else {
                    for (Json::ArrayIndex i = 0; i < v.size(); ++i) {
                        if (!v[i].isString()) {
                            DB_WARN(kBit, "arry member:%d is not string\n", static_cast<int>(i));
                            continue;
                        }
                        s += v[i].asString() + '\x1b';
                    }
                }
            } else if (v.isString()) {
                s = v.asString();
            } else if (v.isBool()) {
                s = v.asBool() ? "$type:bool$true" : "$type:bool$false";
            } else if (v.isArray()) {
                s = "$type:array$[";
                for (Json::ArrayIndex i = 0; i < v.size(); ++i) {
                    if (!v[i].isInt()) DB_WARN(kBit, " array not int use 0 for default\n");
                    s += std::to_string(v[i].isInt() ? v[i].asInt() : 0) + ",";
                }
                if (v.empty())
                    s += "]";
                else
                    s.back() = ']';
            }
            return table->appendData(col, s.c_str());
        }
        case COL_KIND_BLOB: {
            std::vector<uint8_t> bytes;
            int size = elementSize(textType);
            if (size > 0 && v.isArray()) {
                for (const auto& e : v) {
                    uint32_t w = blobWord(e);
                    for (int k = size - 1; k >= 0; --k)
                        bytes.push_back(static_cast<uint8_t>(w >> (8 * k)));
                }
            } else if (size == 0) {
                const Json::Value& length = jsonMember(v, "length");
                const Json::Value& data = jsonMember(v, "data");
                int64_t n = length.isInt64() ? length.asInt64() : -1;
                int64_t count = data.isArray() ? data.size() : 0;
                if (count >= 1 && 4 * count - 3 <= n && n <= 4 * count) {
                    auto put = [&](uint32_t w) {
                        for (int k = 3; k >= 0; --k)
                            bytes.push_back(static_cast<uint8_t>(w >> (8 * k)));
                    };
                    put(static_cast<uint32_t>(n));
                    for (const auto& w : data) put(blobWord(w));
                } else {
                    DB_WARN(kBit, "blob data is invalid\n");
                }
            }
            CPacket packet = makePacket(bytes.data(), static_cast<uint32_t>(bytes.size()));
            return table->appendData(col, packet);
        }
        default:
            return false;
    }
}

bool CCustomDataBase::setDefaultValue(ITable* table, uint32_t col, int type) {
    bool ok;
    switch (type) {
        case COL_KIND_INT64:
            ok = table->appendData(col, int64_t{0});
            break;
        case COL_KIND_DOUBLE:
            ok = table->appendData(col, 0.0);
            break;
        case COL_KIND_STRING:
            ok = table->appendData(col, "");
            break;
        case COL_KIND_BLOB:
            ok = table->appendData(col, makePacket(nullptr, 0));
            break;
        default:
            DB_WARN(kBit, "unkown type:%d\n", type);
            return false;
    }
    if (!ok) DB_WARN(kBit, "append data failed %d\n", static_cast<int>(col));
    return ok;
}

Json::Value CCustomDataBase::toJson(ITable* table, uint32_t col, uint32_t row,
                                    const std::string& name) {
    auto text = m_textTypes.find(name);
    std::string textType = text != m_textTypes.end() ? text->second : "";
    switch (table->getColType(col)) {
        case COL_KIND_INT64: {
            int64_t v = 0;
            table->getData(col, row, v);
            if (textType == "bool") return Json::Value(v != 0);
            return Json::Value(static_cast<Json::UInt>(static_cast<uint32_t>(v)));
        }
        case COL_KIND_INT: {
            int v = 0;
            table->getData(col, row, v);
            return Json::Value(v);
        }
        case COL_KIND_DOUBLE: {
            double v = 0;
            table->getData(col, row, v);
            return Json::Value(v);
        }
        case COL_KIND_STRING: {
            const char* v = "";
            table->getData(col, row, v);
            std::string s = v;
            if (textType == "array_string") {
                Json::Value out(Json::arrayValue);
                size_t from = 0;
                for (size_t at = s.find('\x1b'); at != std::string::npos;
                     at = s.find('\x1b', from)) {
                    out.append(s.substr(from, at - from));
                    from = at + 1;
                }
                return out;
            }
            if (s == "$type:bool$true") return Json::Value(true);
            if (s == "$type:bool$false") return Json::Value(false);
            if (s.rfind("$type:array$[", 0) == 0) {
                Json::Value out(Json::arrayValue);
                const char* p = s.c_str() + 13;
                while (*p != '\0' && *p != ']') {
                    char* end = nullptr;
                    long n = std::strtol(p, &end, 10);
                    if (end == p) break;
                    out.append(static_cast<Json::Int>(n));
                    p = *end == ',' ? end + 1 : end;
                }
                return out;
            }
            return Json::Value(s);
        }
        case COL_KIND_BLOB: {
            const void* data = nullptr;
            int n = table->getDataBuffer(col, row, data);
            const auto* bytes = static_cast<const uint8_t*>(data);
            int size = elementSize(textType);
            if (size > 0) {
                Json::Value out(Json::arrayValue);
                bool isSigned = textType == "array_tinyint" || textType == "array_int";
                for (int at = 0; bytes != nullptr && at + size <= n; at += size) {
                    uint32_t w = 0;
                    for (int k = 0; k < size; ++k) w = (w << 8) | bytes[at + k];
                    if (size == 1)
                        out.append(isSigned ? Json::Value(static_cast<int8_t>(w)) : Json::Value(w));
                    else if (size == 2)
                        out.append(Json::Value(w));
                    else
                        out.append(isSigned ? Json::Value(static_cast<int32_t>(w))
                                            : Json::Value(w));
                }
                return out;
            }
            Json::Value out(Json::objectValue);
            if (bytes == nullptr || n == 0) {
                DB_WARN(kBit, bytes == nullptr ? "blob data is NULL \n" : "blob data size id 0 \n");
                out["data"].append(Json::Value());
                return out;
            }
            auto word = [&](int at) {
                uint32_t w;
                std::memcpy(&w, bytes + at, 4);
                return ntohl(w);
            };
            uint32_t length = n >= 4 ? word(0) : 0;
            if (length + 3 >= static_cast<uint32_t>(n))
                DB_WARN(kBit, "data len wrong.lenth:%d, ntohl:%d\n", n, length);
            out["length"] = length;
            out["data"] = Json::Value(Json::arrayValue);
            for (int at = 4; at + 4 <= n; at += 4) out["data"].append(word(at));
            return out;
        }
        default:
            DB_WARN(kBit, "unknow type:%d\n", table->getColType(col));
            return Json::Value();
    }
}

// ---- records ---------------------------------------------------------------------------------

int CCustomDataBase::writeDB() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_cache == nullptr || !m_helper) return 0;
    int rows = m_cache->getDataRowNum();
    if (rows <= 0) return 0;
    DB_INFO(kBit, "write to %s %d line data\n", m_tableName.c_str(), rows);
    std::list<int> failed;
    std::vector<int64_t> ids(static_cast<size_t>(rows), -1);
    int r = m_helper->insert(m_tableName.c_str(), m_cache, failed, ids.data());
    if (!failed.empty()) {
        DB_WARN(kBit, "save to disk failed %d\n", static_cast<int>(failed.size()));
        for (int id : failed) DB_WARN(kBit, "failed id %d \n", id);
    }
    m_lastId = ids.back();
    m_cache->reset();
    return r;
}

bool CCustomDataBase::flush() {
    return writeDB() >= 0;
}

bool CCustomDataBase::insert(const Json::Value& record) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_helper || m_cache == nullptr) return false;
    if (m_cache->getDataRowNum() >= m_insertCount) {
        DB_INFO(kBit, "more than %d row in %d * 5 seconds\n", m_insertCount, m_syncPeriod);
        writeDB();
    }
    appendRecord(m_cache, record);
    return true;
}

void CCustomDataBase::appendRecord(ITable* table, const Json::Value& record) {
    int cols = table->getColNum();
    for (int c = 0; c < cols; ++c) {
        char name[64];
        table->getColName(static_cast<uint32_t>(c), name);
        const Json::Value& v = jsonMember(record, name);
        if (!v.isNull())
            setNormalValue(table, static_cast<uint32_t>(c), name, v);
        else
            setDefaultValue(table, static_cast<uint32_t>(c),
                            table->getColType(static_cast<uint32_t>(c)));
    }
    table->finishOneLine();
}

bool CCustomDataBase::insertRows(ITable* rows, const Json::Value& records, Json::ArrayIndex begin,
                                 Json::ArrayIndex end, std::vector<int64_t>& ids) {
    ids.assign(end - begin, -1);
    rows->reset();
    for (Json::ArrayIndex i = begin; i < end; ++i) appendRecord(rows, records[i]);
    std::list<int> failed;
    int r = m_helper->insert(m_tableName.c_str(), rows, failed, ids.data());
    if (r >= 0) {
        for (int row : failed) ids[static_cast<size_t>(row)] = -1;
        return true;
    }
    if (r != -106) return false;
    // The row limit refuses a batch as a whole: the rows that still fit go in one by one.
    ITable* one = createTable();
    bool ok = one != nullptr && one->setTableAttr(TableAttr{
                                    1, static_cast<uint32_t>(m_rowCols.size()), m_rowCols.data()});
    for (Json::ArrayIndex i = begin; ok && i < end; ++i) {
        one->reset();
        appendRecord(one, records[i]);
        int64_t id = -1;
        std::list<int> oneFailed;
        int n = m_helper->insert(m_tableName.c_str(), one, oneFailed, &id);
        if (n < 0 && n != -106) ok = false;
        ids[i - begin] = n > 0 && oneFailed.empty() ? id : -1;
    }
    destroyTable(one);
    return ok;
}

bool CCustomDataBase::replaceAll(const Json::Value& records, Json::Value& keys) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    keys = Json::Value(Json::arrayValue);
    if (!m_helper || m_cache == nullptr || m_rowCols.empty() || !records.isArray()) {
        DB_ERR(kBit, "replaceAll: db is null or records are no array\n");
        return false;
    }
    // Rows still buffered belong to the old content and are replaced with it.
    if (writeDB() < 0) return false;
    if (m_helper->transBegin(0) < 0) {
        DB_ERR(kBit, "replaceAll: transBegin failed %s\n", m_tableName.c_str());
        return false;
    }
    bool ok = m_helper->remove(m_tableName.c_str(), "1=1", nullptr) >= 0;
    constexpr uint32_t kChunk = 256;
    ITable* rows = ok ? createTable() : nullptr;
    if (ok && (rows == nullptr ||
               !rows->setTableAttr(
                   TableAttr{kChunk, static_cast<uint32_t>(m_rowCols.size()), m_rowCols.data()}))) {
        ok = false;
    }
    std::vector<int64_t> ids;
    for (Json::ArrayIndex base = 0; ok && base < records.size(); base += kChunk) {
        ok = insertRows(rows, records, base,
                        std::min<Json::ArrayIndex>(records.size(), base + kChunk), ids);
        for (size_t k = 0; ok && k < ids.size(); ++k) {
            keys.append(ids[k] > 0
                            ? Json::Value(static_cast<Json::UInt>(static_cast<uint32_t>(ids[k])))
                            : Json::Value());
        }
    }
    destroyTable(rows);
    if (ok && m_helper->transCommit(0) < 0) {
        DB_ERR(kBit, "replaceAll: commit failed %s\n", m_tableName.c_str());
        ok = false;
    }
    if (!ok) {
        m_helper->transRollBack(0);
        keys = Json::Value(Json::arrayValue);
        DB_WARN(kBit, "replaceAll of %s rolled back\n", m_tableName.c_str());
    }
    return ok;
}

bool CCustomDataBase::insert(const Json::Value& record, Json::Value& out) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!insert(record)) return false;
    int r = writeDB();
    if (r < 0) {
        DB_INFO(kBit, "writeDB Failed\n");
        return false;
    }
    if (m_idColumn.empty() || m_lastId < 0) return false;
    out[m_idColumn] = static_cast<Json::UInt>(static_cast<uint32_t>(m_lastId));
    return true;
}

bool CCustomDataBase::bindValue(const std::string& column, const Json::Value& value, Bound& out) {
    auto type = m_colTypes.find(column);
    if (type == m_colTypes.end()) return false;
    ITable* t = createTable();
    ColCfg c = makeCol(column, static_cast<uint16_t>(type->second));
    t->setTableAttr(TableAttr{1, 1, &c});
    bool ok = setNormalValue(t, 0, column, value);
    out.type = type->second;
    if (ok) {
        switch (type->second) {
            case 2:
                t->getData(0, 0, out.i);
                break;
            case 3:
                t->getData(0, 0, out.d);
                break;
            case 4: {
                const char* s = "";
                t->getData(0, 0, s);
                out.s = s;
                break;
            }
            default: {
                const void* data = nullptr;
                int n = t->getDataBuffer(0, 0, data);
                if (data != nullptr && n > 0)
                    out.b.assign(static_cast<const uint8_t*>(data),
                                 static_cast<const uint8_t*>(data) + n);
                break;
            }
        }
    }
    destroyTable(t);
    return ok;
}

ITable* CCustomDataBase::boundTable(const std::vector<Bound>& values) {
    if (values.empty()) return nullptr;
    std::vector<ColCfg> cols;
    for (size_t i = 0; i < values.size(); ++i) {
        cols.push_back(makeCol("_v" + std::to_string(i),
                               static_cast<uint16_t>(values[i].type == 2 ? 2 : values[i].type)));
    }
    ITable* t = createTable();
    t->setTableAttr(TableAttr{1, static_cast<uint32_t>(cols.size()), cols.data()});
    for (size_t i = 0; i < values.size(); ++i) {
        auto c = static_cast<uint32_t>(i);
        const Bound& b = values[i];
        switch (b.type) {
            case 2:
                t->appendData(c, b.i);
                break;
            case 3:
                t->appendData(c, b.d);
                break;
            case 4:
                t->appendData(c, b.s.c_str());
                break;
            default: {
                CPacket packet = makePacket(b.b.data(), static_cast<uint32_t>(b.b.size()));
                t->appendData(c, packet);
                break;
            }
        }
    }
    return t;
}

namespace {
// Members of a condition that are no column: how it is matched, grouped, ordered and paged.
const char* const kConditionControls[] = {"FuzzyPattern", "Or",     "GroupBy",          "Orders",
                                          "LimitSize",    "Fields", "QueryResultBegin", "Distinct"};
}  // namespace

bool CCustomDataBase::SwitchCondition(const Json::Value& cond, std::vector<Bound>& values,
                                      std::string& out) {
    out.clear();
    // A term that cannot be built is never dropped: the rest alone would match more rows than
    // asked (a remove would delete them). The whole condition is refused instead.
    if (cond.isObject()) {
        for (const std::string& name : cond.getMemberNames()) {
            bool known = m_colTypes.count(name) != 0;
            for (const char* control : kConditionControls) known = known || name == control;
            if (name == "#@_Customize_@#") {
                DB_WARN(kBit, "customize condition refused\n");  // free SQL from a document
                return false;
            }
            if (!known) {
                DB_WARN(kBit, "switchCondition no such column:%s, condition refused\n",
                        name.c_str());
                return false;
            }
        }
    } else if (!cond.isNull()) {
        DB_WARN(kBit, "switchCondition condition is not an object, refused\n");
        return false;
    }
    std::set<std::string> fuzzy;
    for (const auto& f : jsonMember(cond, "FuzzyPattern")) {
        if (f.isString()) fuzzy.insert(f.asString());
    }
    // One "?" for the value v of a column; texts with '*' turn it into a LIKE pattern.
    auto term = [&](const std::string& column, const Json::Value& v, bool starOnly,
                    const char* equal) {
        if (v.isString() && v.asString() == "NULL") return column + " is NULL";
        Bound b{};
        if (!bindValue(column, v, b)) return std::string();
        bool like = fuzzy.count(column) != 0 && !starOnly;
        if (b.type == 4 && b.s.find('*') != std::string::npos) {
            for (auto& ch : b.s) ch = ch == '*' ? '%' : ch;
            like = true;
        }
        values.push_back(b);
        return column + (like ? " like ?" : equal);
    };
    for (const auto& [column, type] : m_colTypes) {
        if (!cond.isObject() || !cond.isMember(column)) continue;
        const Json::Value& x = cond[column];
        std::string t;
        if (x.isNull()) {
            t = column + " is NULL";
        } else if (x.isObject()) {
            DB_WARN(kBit, "switchCondition unknown condition:%s\n",
                    styled(x).c_str());  // no literal
        } else if (!x.isArray()) {
            t = term(column, x, false, " = ?");
        } else if (x.size() >= 1 && x[0].isString() && x[0].asString() == "==" && x.size() >= 2) {
            t = term(column, x[1], true, " = ?");
        } else if (x.size() >= 3 && x[0].isString() && x[0].asString() == "<>") {
            Bound a{}, b{};
            if (bindValue(column, x[1], a) && bindValue(column, x[2], b)) {
                values.push_back(a);
                values.push_back(b);
                t = column + " >= ? and " + column + " <= ?";
            }
        } else if (x.size() >= 3 && x[0].isString() && x[0].asString() == "||") {
            std::string any;
            for (Json::ArrayIndex i = 1; i < x.size(); ++i) {
                std::string one = term(column, x[i], true, " = ?");
                if (!one.empty()) any += (any.empty() ? "" : "or ") + one + " ";
            }
            if (!any.empty()) t = "( " + any + ")";
        } else if (x.size() >= 2 && x[0].isString() && x[0].asString() == "!=") {
            if (x[1].isString() && x[1].asString() == "NULL") {
                t = column + " is not NULL ";
            } else {
                Bound b{};
                if (bindValue(column, x[1], b)) {
                    values.push_back(b);
                    t = column + " != ?";
                }
            }
        } else if (x.size() == 2 && x[0].isNumeric() && x[1].isNumeric()) {
            Bound a{}, b{};
            if (bindValue(column, x[0], a) && bindValue(column, x[1], b)) {
                values.push_back(a);
                values.push_back(b);
                t = column + " >= ? and " + column + " <= ?";
            }
        } else if (x.size() >= 1 && x[0].isString()) {
            std::string any;
            for (const auto& e : x) {
                std::string one = term(column, e, false, " = ?");
                if (!one.empty()) any += (any.empty() ? "( " : " or ") + one;
            }
            if (!any.empty()) t = any + ")";
        } else {
            DB_WARN(kBit, "switchCondition unknown condition:%s\n", styled(x).c_str());
        }
        if (t.empty()) {
            DB_WARN(kBit, "switchCondition condition of %s cannot be used, refused\n",
                    column.c_str());
            return false;
        }
        out += t + " and ";
    }
    const Json::Value& any = jsonMember(cond, "Or");
    if (any.isArray()) {
        for (const auto& inner : any) {
            if (!inner.isArray() || inner.empty()) {
                DB_WARN(kBit, "processCondition condition is invalid, condition:%s\n",
                        styled(inner).c_str());
                return false;
            }
            std::string group = "( ";
            for (Json::ArrayIndex i = 0; i < inner.size(); ++i) {
                Json::Value plain = inner[i];
                if (plain.isObject()) {
                    plain.removeMember("GroupBy");
                    plain.removeMember("Orders");
                }
                std::string part;
                if (!SwitchCondition(plain, values, part)) return false;
                group += (i > 0 ? "or " : "") + std::string("( ") + part + " ) ";
            }
            out += group + ") and ";
        }
    } else if (!any.isNull()) {
        DB_WARN(kBit, "processCondition condition is invalid, condition:%s\n", styled(any).c_str());
        return false;
    }
    out += " 1=1 ";
    const Json::Value& groupBy = jsonMember(cond, "GroupBy");
    if (groupBy.isArray() && !groupBy.empty()) {
        std::string names;
        bool ok = true;
        for (const auto& g : groupBy) {
            ok = ok && g.isString() && m_colTypes.count(g.asString()) != 0;
            if (ok) names += (names.empty() ? "" : ",") + g.asString();
        }
        if (ok) out += "group by " + names + " ";
    }
    const Json::Value& orders = jsonMember(cond, "Orders");
    if (orders.isArray()) {
        std::string list;
        for (const auto& o : orders) {
            const Json::Value& field = jsonMember(o, "Field");
            const Json::Value& type = jsonMember(o, "Type");
            if (!field.isString() || m_colTypes.count(field.asString()) == 0 || !type.isString())
                continue;
            if (type.asString() != "Ascent" && type.asString() != "Descent") continue;
            list += (list.empty() ? "" : ", ") + field.asString() +
                    (type.asString() == "Ascent" ? " asc" : " desc");
        }
        if (!list.empty()) out += "order by " + list;
    }
    return true;
}

bool CCustomDataBase::update(const Json::Value& cond, const Json::Value& values) {
    if (!m_helper) return false;
    writeDB();
    std::vector<Bound> bound;
    std::string text;
    if (!SwitchCondition(cond, bound, text)) return false;
    std::vector<ColCfg> cols;
    for (const auto& [name, type] : m_colTypes) {
        if (values.isObject() && values.isMember(name) && name != m_idColumn)
            cols.push_back(makeCol(name, static_cast<uint16_t>(type)));
    }
    if (cols.empty()) return false;
    ITable* t = createTable();
    if (!t->setTableAttr(TableAttr{1, static_cast<uint32_t>(cols.size()), cols.data()})) {
        DB_ERR(kBit, "update create table failed\n");
        destroyTable(t);
        return false;
    }
    for (size_t i = 0; i < cols.size(); ++i)
        setNormalValue(t, static_cast<uint32_t>(i), cols[i].name, values[cols[i].name]);
    ITable* condValues = boundTable(bound);
    int r = m_helper->update(m_tableName.c_str(), t, text.c_str(), condValues);
    destroyTable(condValues);
    destroyTable(t);
    return r >= 0;
}

bool CCustomDataBase::remove(const Json::Value& cond) {
    if (!m_helper) {
        DB_ERR(kBit, "db is null\n");
        return false;
    }
    writeDB();
    std::vector<Bound> bound;
    std::string text;
    if (!SwitchCondition(cond, bound, text)) return false;
    const Json::Value& limit = jsonMember(cond, "LimitSize");
    if (limit.isInt() && limit.asInt() > 0) text += " limit " + std::to_string(limit.asInt());
    ITable* condValues = boundTable(bound);
    int r = m_helper->remove(m_tableName.c_str(), text.c_str(), condValues);
    destroyTable(condValues);
    return r >= 0;
}

bool CCustomDataBase::removeAll() {
    if (!m_helper) {
        DB_ERR(kBit, "db is null\n");
        return false;
    }
    writeDB();
    return m_helper->remove(m_tableName.c_str(), "1=1", nullptr) >= 0;
}

bool CCustomDataBase::SetQueryInfo(const Json::Value& query, CompatQueryInfo& info) {
    std::vector<Bound> bound;
    info.table = m_tableName;
    if (!SwitchCondition(query, bound, info.cond)) return false;
    destroyTable(info.condValues);
    info.condValues = boundTable(bound);
    std::vector<ColCfg> cols;
    const Json::Value& fields = jsonMember(query, "Fields");
    if (fields.isArray()) {
        static const char* const functions[] = {"count", "min", "max", "sum", "avg"};
        for (const auto& f : fields) {
            if (!f.isString()) continue;
            std::string field = f.asString();
            auto type = m_colTypes.find(field);
            if (type != m_colTypes.end()) {
                cols.push_back(makeCol(field, static_cast<uint16_t>(type->second)));
                continue;
            }
            std::string expr = field, alias;
            size_t at = field.find("as '");
            if (at != std::string::npos) {
                size_t close = field.find('\'', at + 4);
                if (close == std::string::npos) {
                    DB_WARN(kBit, "fileds(%s) is invalid\n", field.c_str());
                    continue;
                }
                alias = field.substr(at + 4, close - at - 4);
                if (alias.size() > 127) {
                    DB_WARN(kBit, "colname is too long\n");
                    continue;
                }
                expr = field.substr(0, at);
            } else if ((at = field.find("as ")) != std::string::npos) {
                alias = field.substr(at + 3);
                expr = field.substr(0, at);
            }
            while (!expr.empty() && expr.back() == ' ') expr.pop_back();
            while (!alias.empty() && alias.back() == ' ') alias.pop_back();
            // Only an aggregate of a schema column (or of every row) may be selected.
            bool allowed = false;
            for (const char* fn : functions) {
                std::string prefix = std::string(fn) + "(";
                if (expr.rfind(prefix, 0) != 0 || expr.back() != ')') continue;
                std::string arg = expr.substr(prefix.size(), expr.size() - prefix.size() - 1);
                allowed =
                    m_colTypes.count(arg) != 0 || (arg == "*" && std::strcmp(fn, "count") == 0);
            }
            if (!allowed || (!alias.empty() && !isIdentifier(alias))) {
                DB_WARN(kBit, "fileds(%s) is invalid\n", field.c_str());
                continue;
            }
            cols.push_back(makeCol(expr, 4));
            if (!alias.empty()) {
                std::lock_guard<std::mutex> lock(m_aliasMutex);
                m_aliases.emplace(expr, alias);
            }
        }
    }
    if (cols.empty()) {
        for (const auto& [name, type] : m_colTypes)
            cols.push_back(makeCol(name, static_cast<uint16_t>(type)));
    }
    destroyTable(info.result);
    info.result = createTable();
    if (!info.result->setTableAttr(TableAttr{100, static_cast<uint32_t>(cols.size()), cols.data()}))
        DB_ERR(kBit, "setTableAttr failed\n");
    const Json::Value& size = jsonMember(query, "LimitSize");
    info.limit = size.isInt() && size.asInt() > 0 ? size.asInt()
                 : m_maxItems > 0                 ? m_maxItems
                                                  : 0x7FFFFFFF;
    const Json::Value& begin = jsonMember(query, "QueryResultBegin");
    if (begin.isInt() && begin.asInt() >= 0) info.offset = static_cast<uint32_t>(begin.asInt());
    const Json::Value& distinct = jsonMember(query, "Distinct");
    info.distinct = distinct.isBool() && distinct.asBool() ? 1 : 0;
    return true;
}

bool CCustomDataBase::getDataOneRow(Json::Value& out, ITable* result, int row) {
    int cols = result->getColNum();
    for (int c = 0; c < cols; ++c) {
        char name[64];
        if (!result->getColName(static_cast<uint32_t>(c), name)) continue;
        std::string key = name;
        if (result->getColType(static_cast<uint32_t>(c)) == COL_KIND_STRING) {
            std::lock_guard<std::mutex> lock(m_aliasMutex);
            auto alias = m_aliases.find(key);
            if (alias != m_aliases.end()) key = alias->second;
        }
        out[key] = toJson(result, static_cast<uint32_t>(c), static_cast<uint32_t>(row), name);
    }
    return true;
}

int CCustomDataBase::collect(const char* column, Json::Value& out, CompatQueryInfo& info) {
    if (!m_helper) return -1;
    if (column == nullptr || m_colTypes.count(column) == 0) {
        DB_ERR(kBit, "no such colName:%s\n", column != nullptr ? column : "");
        return -1;
    }
    writeDB();
    auto text = m_textTypes.find(column);
    bool distinct = text != m_textTypes.end() && text->second == "varchar";
    std::vector<ColCfg> cols;
    int16_t type = m_colTypes[column];
    if (distinct) {
        cols.push_back(makeCol(column, static_cast<uint16_t>(type)));
    } else {
        cols.push_back(makeCol(std::string("min(") + column + ")", static_cast<uint16_t>(type)));
        cols.push_back(makeCol(std::string("max(") + column + ")", static_cast<uint16_t>(type)));
    }
    ITable* t = createTable();
    t->setTableAttr(
        TableAttr{distinct ? 100u : 1u, static_cast<uint32_t>(cols.size()), cols.data()});
    out = Json::Value(Json::arrayValue);
    uint64_t session = 0;
    do {
        int r = m_helper->query(t, m_tableName.c_str(), session == 0 ? info.cond.c_str() : "",
                                session, session == 0 ? info.condValues : nullptr,
                                distinct ? "distinct" : nullptr);
        if (r < 0) {
            DB_WARN(kBit, "query failed\n");
            break;
        }
        for (int row = 0; row < r; ++row) {
            for (size_t c = 0; c < cols.size(); ++c) {
                out.append(toJson(t, static_cast<uint32_t>(c), static_cast<uint32_t>(row), column));
            }
        }
    } while (session != 0);
    destroyTable(t);
    return 0;
}

}  // namespace Zorvan::Database
