#define KV_SOURCE_NAME "Src/VerCtrl/LogDataBase"

#include "app/database/LogDataBase.h"

#include <filesystem>
#include <map>

#include "app/database/DbLog.h"
#include "app/database/InterThread.h"
#include "app/database/Sqlite.h"
#include "app/database/Table.h"
#include "platform/path/CameraPath.h"
#include "shared/base/JsonParse.h"
#include "shared/base/Time.h"

namespace Zorvan::Database {

namespace {

constexpr uint32_t kBit = DB_LOG_COMPAT;
constexpr int kCacheRows = 32;

ITable* shaped(std::vector<ColCfg> cols, uint32_t rows) {
    ITable* t = createTable();
    if (t != nullptr &&
        !t->setTableAttr(TableAttr{rows, static_cast<uint32_t>(cols.size()), cols.data()})) {
        DB_ERR(kBit, "setTableAttr failed\n");
    }
    return t;
}

std::string text(const Json::Value& v, const char* key) {
    const Json::Value& m = jsonMember(v, key);
    return m.isString() ? m.asString() : "";
}

uint64_t localSeconds(const std::string& t) {
    Infra::CTime time;
    return !t.empty() && time.parse(t.c_str(), "yyyy-MM-dd HH:mm:ss") ? time.makeTime() : 0;
}

}  // namespace

ITable* makeCondValues(const std::vector<std::string>& values) {
    if (values.empty()) return nullptr;
    std::vector<ColCfg> cols;
    for (size_t i = 0; i < values.size(); ++i)
        cols.push_back(columnCfg(("_v" + std::to_string(i)).c_str(), 4));
    ITable* t = shaped(cols, 1);
    for (size_t i = 0; t != nullptr && i < values.size(); ++i)
        t->appendData(static_cast<uint32_t>(i), values[i].c_str());
    return t;
}

CLogDataBase::CLogDataBase(const char* path) : ICompatDataBase(path) {}

CLogDataBase::~CLogDataBase() {
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        writeLog(true);
    }
    destroyTable(m_limitValues);
    if (m_timerAttached) CInterThread::instance().detachProc(&CLogDataBase::timerProc, this, true);
}

void CLogDataBase::timerProc(void* self) {
    auto* db = static_cast<CLogDataBase*>(self);
    std::lock_guard<std::recursive_mutex> lock(db->m_mutex);
    db->writeLog(true);
}

bool CLogDataBase::start(const Json::Value& cfg) {
    // Helpers of one path are made on any thread, and the manager stops it on another: one start
    // or stop at a time (the first start builds the rules, the cache and the DB helper).
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_helper && m_serving) return true;
    if (m_cache == nullptr) {
        m_cache =
            shaped({columnCfg("time", 2), columnCfg("major_type", 4), columnCfg("minor_type", 4),
                    columnCfg("detail", 4), columnCfg("user", 4), columnCfg("device", 4),
                    columnCfg("level", 18), columnCfg("hash", 4), columnCfg("time_real_utc", 2)},
                   kCacheRows);
    }
    if (!m_helper) {
        m_mainPath = m_path.empty() ? "/mnt/mtd/Log/log.db" : m_path;
        DBCfg db{};
        copyText(db.mainPath, m_mainPath.c_str(), sizeof(db.mainPath));
        copyText(db.mainTable, "log", sizeof(db.mainTable));
        db.syncMode = 1;
        db.jourMode = 1;
        const Json::Value& maxItems = jsonMember(cfg, "MaxItems");
        // isInt, not isIntegral: asInt throws on integral numbers outside the int range.
        int maxRows = maxItems.isInt() ? maxItems.asInt() : 1024;
        const Json::Value& queryLimit = jsonMember(cfg, "QueryNumLimit");
        m_queryLimit = queryLimit.isInt() ? queryLimit.asInt() : maxRows;
        const Json::Value& division = jsonMember(jsonMember(cfg, "Special"), "LevelDivision");
        const Json::Value& share = jsonMember(jsonMember(cfg, "Special"), "MaxItemShare");
        m_rules.clear();
        if (division.isArray() && division.size() > 1) {
            long long sum = 0;
            bool shares = share.isArray() && share.size() == division.size();
            for (Json::ArrayIndex i = 0; shares && i < share.size(); ++i)
                sum += share[i].isInt() ? share[i].asInt() : 0;
            for (Json::ArrayIndex i = 0; i < division.size(); ++i) {
                const Json::Value& pair = division[i];
                LevelRule rule{};
                // isInt as for MaxItems: asInt throws on integral numbers outside the int range.
                if (pair.isArray() && pair.size() >= 2 && pair[0].isInt() && pair[1].isInt()) {
                    rule.low = pair[0].asInt();
                    rule.high = pair[1].asInt();
                }
                if (shares) {
                    long long s = share[i].isInt() ? share[i].asInt() : 0;
                    rule.kept = sum != 0 ? static_cast<int>(maxRows * s / sum) : 0;
                } else {
                    rule.kept = maxRows / static_cast<int>(division.size());
                }
                m_rules.push_back(rule);
            }
        }
        destroyTable(m_limitValues);
        if (!m_rules.empty()) {
            m_limitCond = "level between ? and ? order by rowid desc limit ?,?";
            m_limitValues = shaped({columnCfg("low", 18), columnCfg("high", 18),
                                    columnCfg("kept", 18), columnCfg("most", 18)},
                                   static_cast<uint32_t>(m_rules.size()));
            for (const auto& r : m_rules) {
                bool ok =
                    m_limitValues->appendData(0, r.low) && m_limitValues->appendData(1, r.high) &&
                    m_limitValues->appendData(2, r.kept) && m_limitValues->appendData(3, maxRows);
                DB_INFO(kBit, "level between %d and %d order by rowid desc limit %d,%d,ret %d\n",
                        r.low, r.high, r.kept, maxRows, ok ? 1 : 0);
            }
        } else {
            m_limitCond = "1=1 order by rowid desc limit ?,?";
            m_limitValues = shaped({columnCfg("kept", 18), columnCfg("most", 18)}, 1);
            if (!(m_limitValues->appendData(0, maxRows) && m_limitValues->appendData(1, maxRows)))
                DB_WARN(kBit, "set limittable failed\n");
        }
        static std::vector<ColCfg> logCols = {
            columnCfg("id", 1, COL_ATTR_PRIMARY | COL_ATTR_AUTOINC),
            columnCfg("time", 1, COL_ATTR_NOT_NULL),
            columnCfg("major_type", 4, COL_ATTR_NOT_NULL),
            columnCfg("minor_type", 4, COL_ATTR_NOT_NULL),
            columnCfg("detail", 4),
            columnCfg("user", 4),
            columnCfg("device", 4),
            columnCfg("level", 1),
            columnCfg("hash", 4, 0, 128),
            columnCfg("time_real_utc", 2)};
        static IndexCfg indexes[2] = {};
        copyText(indexes[0].name, "main_index", 64);
        const char* mainCols[] = {"time", "level", "user", "minor_type"};
        for (int i = 0; i < 4; ++i) copyText(indexes[0].colNames[i], mainCols[i], 64);
        copyText(indexes[1].name, "level_index", 64);
        copyText(indexes[1].colNames[0], "level", 64);
        TableCfg table{};
        copyText(table.name, "log", sizeof(table.name));
        table.colNum = static_cast<uint32_t>(logCols.size());
        table.cols = logCols.data();
        table.indexNum = 2;
        table.colindex = indexes;
        compatProcess();
        m_helper = makeDBHelper(m_mainPath.c_str());
        if (!m_helper) {
            DB_ERR(kBit, "get DBHelper Instance Failed.\n");
            return false;
        }
        // A file that cannot be had yet leaves no helper behind: the next start makes it again,
        // where a kept helper without its configuration could never start.
        if (m_helper->setDBCfg(&db) < 0 || m_helper->setTableCfg(&table, 1) < 0) {
            DB_ERR(kBit, "setdbcfg is failed %s\n", m_mainPath.c_str());
            m_helper = Component::TComPtr<IDBHelper>();
            return false;
        }
    }
    m_serving = m_helper->start() >= 0;
    if (!m_timerAttached) {
        CInterThread::instance().attachProc(&CLogDataBase::timerProc, this);
        m_timerAttached = true;
    }
    return true;
}

bool CLogDataBase::insert(const Json::Value& record) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_cache == nullptr) return true;
    if (m_cache->getDataRowNum() >= kCacheRows) {
        writeLog(false);
        DB_INFO(kBit, "more than 32 log in 5s\n");
    }
    bool ok = m_cache->appendData(0, static_cast<int64_t>(localSeconds(text(record, "Time"))));
    ok = m_cache->appendData(1, "") && ok;
    ok = m_cache->appendData(2, text(record, "Type").c_str()) && ok;
    std::string detail;
    const Json::Value& d = jsonMember(record, "Detail");
    if (!d.isNull()) {
        // The compact form with its closing line end, as the stored details have always been.
        detail = Json::FastWriter().write(d);
    }
    ok = m_cache->appendData(3, detail.c_str()) && ok;
    ok = m_cache->appendData(4, text(record, "User").c_str()) && ok;
    ok = m_cache->appendData(5, text(record, "Device").c_str()) && ok;
    const Json::Value& level = jsonMember(record, "Level");
    ok = m_cache->appendData(6, level.isInt() ? level.asInt() : 0) && ok;
    if (!ok) DB_WARN(kBit, "append data failed\n");
    if (!m_cache->appendData(7, text(record, "Hash").c_str()))
        DB_WARN(kBit, "append hash data failed\n");
    uint64_t utc = 0;
    std::string real = text(record, "TimeRealUTC");
    if (!real.empty() && !Infra::convertTZtoUTC(real.c_str(), &utc)) {
        DB_WARN(kBit, "convert %s to utc failed\n", real.c_str());
        utc = 0;
    }
    if (!m_cache->appendData(8, static_cast<int64_t>(utc)))
        DB_WARN(kBit, "append real utc data failed\n");
    // A record that could not be appended whole is completed with defaults, so the cache
    // never holds a ragged row.
    m_cache->finishOneLine();
    return true;
}

void CLogDataBase::writeLog(bool trim) {
    if (m_cache == nullptr || m_cache->getDataRowNum() <= 0 || !m_helper) return;
    std::list<int> failed;
    m_helper->insert("log", m_cache, failed, nullptr);
    if (!failed.empty()) {
        DB_WARN(kBit, "save log to disk failed %d\n", static_cast<int>(failed.size()));
        for (int row : failed) {
            const char* detail = "";
            m_cache->getData(3, static_cast<uint32_t>(row), detail);
            DB_WARN(kBit, "failed id %d log detail %s\n", row, detail);
        }
    }
    m_cache->reset();
    if (trim) {
        int removed = m_helper->remove("log", m_limitCond.c_str(), m_limitValues);
        DB_INFO(kBit, "%d data is removed for limit\n", removed);
    }
}

bool CLogDataBase::flush() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    writeLog(false);
    return true;
}

std::string CLogDataBase::SwitchCondition(const Json::Value& cond,
                                          std::vector<std::string>& values) {
    std::string out;
    char buf[64];
    auto timeClause = [&](const char* key, const char* fmt, bool tz, const char* warn) {
        const Json::Value& m = jsonMember(cond, key);
        if (!m.isString()) return;
        uint64_t seconds = 0;
        if (tz) {
            if (!Infra::convertTZtoUTC(m.asCString(), &seconds)) {
                DB_WARN(kBit, warn, m.asCString());
                seconds = 0;
            }
        } else {
            seconds = localSeconds(m.asString());
        }
        std::snprintf(buf, sizeof(buf), fmt, static_cast<unsigned long long>(seconds));
        out += buf;
    };
    timeClause("StartTime", "time >= %llu and ", false, "");
    timeClause("EndTime", "time <= %llu and ", false, "");
    timeClause("StartTimeRealUTC", "time_real_utc >= %llu and ", true,
               "convert StartTimeRealUTC %s to utc failed\n");
    timeClause("EndTimeRealUTC", "time_real_utc <= %llu and ", true,
               "convert EndTimeRealUTC %s to utc failed\n");
    const Json::Value& users = jsonMember(cond, "Users");
    if (users.isArray() && !users.empty()) {
        std::string list;
        for (const auto& u : users) {
            if (!u.isString()) continue;
            list += list.empty() ? "?" : ", ?";
            values.push_back(u.asString());
        }
        if (!list.empty()) out += "user in (" + list + ") and ";
    }
    const Json::Value& types = jsonMember(cond, "Types");
    if (types.isArray() && !types.empty()) {
        std::string any;
        for (const auto& t : types) {
            if (!t.isString()) continue;
            any += any.empty() ? "minor_type like ?" : " or minor_type like ?";
            values.push_back(t.asString() + "%");
        }
        if (!any.empty()) out += "(" + any + ") and ";
    }
    const Json::Value& levels = jsonMember(cond, "Levels");
    if (levels.isArray() && !levels.empty()) {
        std::string in;
        for (const auto& l : levels) {
            if (!l.isInt()) continue;
            std::snprintf(buf, sizeof(buf), in.empty() ? " level in( %d " : ",%d ", l.asInt());
            in += buf;
        }
        if (!in.empty()) out += in + ") and  ";
    }
    std::string key = text(cond, "DetailKey"), value = text(cond, "DetailValue");
    if (!key.empty() || !value.empty()) {
        out += "detail like ? and ";
        values.push_back(!key.empty() && !value.empty() ? "%" + key + "%" + value + "%"
                                                        : "%" + key + value + "%");
    }
    out += "1=1 ";
    DB_INFO(kBit, "cond:%s\n", out.c_str());
    return out;
}

bool CLogDataBase::remove(const Json::Value& cond) {
    if (!m_helper) {
        DB_ERR(kBit, "db is null\n");
        return false;
    }
    std::vector<std::string> values;
    std::string text = SwitchCondition(cond, values);
    ITable* bound = makeCondValues(values);
    int r = m_helper->remove("log", text.c_str(), bound);
    destroyTable(bound);
    return r >= 0;
}

bool CLogDataBase::removeAll() {
    if (!m_helper) {
        DB_ERR(kBit, "db is null\n");
        return false;
    }
    return m_helper->remove("log", "1=1", nullptr) >= 0;
}

bool CLogDataBase::SetQueryInfo(const Json::Value& cond, CompatQueryInfo& info) {
    std::vector<std::string> values;
    std::string text = SwitchCondition(cond, values) + "order by time ";
    const Json::Value& order = jsonMember(cond, "Order");
    if (!order.isString() || order.asString() == "Ascent")
        text += "asc ";
    else if (order.asString() == "Descent")
        text += "desc ";
    info.table = "log";
    info.cond = text;
    destroyTable(info.condValues);
    info.condValues = makeCondValues(values);
    destroyTable(info.result);
    info.result = shaped({columnCfg("time", 2), columnCfg("user", 4), columnCfg("minor_type", 4),
                          columnCfg("detail", 4), columnCfg("level", 18), columnCfg("device", 4),
                          columnCfg("hash", 4), columnCfg("time_real_utc", 2)},
                         100);
    info.limit = m_queryLimit;
    return true;
}

bool CLogDataBase::getDataOneRow(Json::Value& out, ITable* result, int row) {
    auto r = static_cast<uint32_t>(row);
    int64_t time = 0, utc = 0;
    int level = 0;
    const char* user = "";
    const char* type = "";
    const char* detail = nullptr;
    const char* device = "";
    const char* hash = "";
    result->getData(0, r, time);
    result->getData(1, r, user);
    result->getData(2, r, type);
    result->getData(3, r, detail);
    result->getData(4, r, level);
    result->getData(5, r, device);
    result->getData(6, r, hash);
    result->getData(7, r, utc);
    char buf[64] = {0};
    Infra::CTime(static_cast<uint64_t>(time)).format(buf, "yyyy-MM-dd HH:mm:ss");
    out["Time"] = buf;
    out["User"] = user;
    out["Type"] = type;
    if (detail != nullptr) {
        Json::Value parsed;
        if (Infra::parseJson(detail, detail + std::strlen(detail), parsed, nullptr))
            out["Detail"] = parsed;
        else
            DB_WARN(kBit, "data parse failed\n");
    }
    out["Level"] = level;
    out["Device"] = device;
    out["Hash"] = hash;
    char tz[40] = {0};
    Infra::convertUTCtoTZ(static_cast<uint64_t>(utc), tz, sizeof(tz), false);
    out["TimeRealUTC"] = tz;
    return true;
}

void CLogDataBase::compatProcess() {
    std::string path = m_mainPath;
    auto slash = path.find_last_of('/');
    std::string dir = slash != std::string::npos ? path.substr(0, slash + 1) : "";
    std::string file = path.substr(dir.size());
    auto dot = file.find('.');
    std::string base = file.substr(0, dot), ext = dot != std::string::npos ? file.substr(dot) : "";
    std::map<uint32_t, std::string> found;
    std::error_code ec;
    std::string fsDir = fsPath(dir.empty() ? "." : dir.c_str());
    for (const auto& entry : std::filesystem::directory_iterator(fsDir, ec)) {
        std::string name = entry.path().filename().string();
        unsigned x = 0, n = 0, generation = 0;
        char tail = 0;
        if (name.rfind(file + ".", 0) == 0 &&
            std::sscanf(name.c_str() + file.size() + 1, "%x%c", &x, &tail) == 1) {
            generation = 0;
        } else if (name.rfind(base, 0) == 0 && name.size() > base.size() &&
                   std::sscanf(name.c_str() + base.size(), "%u", &n) == 1) {
            std::string rest = name.substr(base.size() + std::to_string(n).size());
            if (rest.rfind(ext + ".", 0) != 0 ||
                std::sscanf(rest.c_str() + ext.size() + 1, "%x%c", &x, &tail) != 1)
                continue;
            generation = n + 1;
        } else {
            continue;
        }
        uint32_t key = x | (generation << 16);
        while (found.count(key) != 0) ++key;
        found[key] = entry.path().string();
    }
    if (found.empty()) {
        DB_INFO(kBit, "no old file here\n");
        return;
    }
    std::vector<std::string> good;
    int current = -1;
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        int generation = static_cast<int>(it->first >> 16);
        if (generation == current) {
            std::filesystem::remove(it->second, ec);
            continue;
        }
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(it->second.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK) {
            DB_ERR(kBit, "open %s failed. ret:%d, errmsg:%s\n", fileNameOf(it->second.c_str()), rc,
                   sqlite3_errmsg(db));
        } else if (dbCheck(db, 0) != 1) {
            DB_ERR(kBit, "check %s failed. ret:%d, errmsg:%s\n", fileNameOf(it->second.c_str()),
                   sqlite3_errcode(db), sqlite3_errmsg(db));
        } else {
            good.push_back(it->second);
            current = generation;
        }
        sqlite3_close(db);
    }
    if (good.empty()) {
        DB_WARN(kBit, "no valid db file to compat\n");
    } else {
        std::string target = fsPath(path.c_str());
        // Rows already in the current file are merged as well instead of being dropped with it.
        std::string merging = target + ".merging";
        if (std::filesystem::exists(target, ec) && std::filesystem::file_size(target, ec) > 0) {
            sqlite3* current = nullptr;
            bool sound = sqlite3_open_v2(target.c_str(), &current, SQLITE_OPEN_READONLY, nullptr) ==
                             SQLITE_OK &&
                         dbCheck(current, 0) == 1;
            sqlite3_close(current);
            if (sound) {
                std::filesystem::rename(target, merging, ec);
                good.insert(good.begin(), merging);
                found[0xFFFFFFFFu] = merging;
            }
        }
        std::filesystem::remove(target, ec);
        sqlite3* out = nullptr;
        if (sqlite3_open(target.c_str(), &out) != SQLITE_OK) {
            sqlite3_close(out);
            if (std::filesystem::exists(merging, ec)) std::filesystem::rename(merging, target, ec);
            DB_WARN(kBit, "can not open new log db\n");
            return;  // the old files stay for the next start
        }
        execSql(out,
                "CREATE TABLE log (id INTEGER PRIMARY KEY AUTOINCREMENT,time INTEGER NOT "
                "NULL,major_type TEXT NOT "
                "NULL,minor_type TEXT NOT NULL,detail TEXT,user TEXT,device TEXT,level INTEGER)");
        execSql(out, "CREATE INDEX main_index ON log(time,level,user,minor_type)");
        execSql(out, "CREATE INDEX level_index ON log(level)");
        execSql(out, "begin");
        sqlite3_stmt* ins = nullptr;
        const char* insertSql =
            "insert into log(time, major_type, minor_type, detail, user, device, level) "
            "values(?,?,?,?,?,?,?);";
        if (sqlite3_prepare_v2(out, insertSql, -1, &ins, nullptr) != SQLITE_OK)
            DB_ERR(kBit, "prepare %s failed. ret:%d, errmsg:%s\n", insertSql, sqlite3_errcode(out),
                   sqlite3_errmsg(out));
        for (const auto& old : good) {
            sqlite3* in = nullptr;
            if (sqlite3_open_v2(old.c_str(), &in, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
                DB_ERR(kBit, "open %s failed. ret:%d, errmsg:%s\n", old.c_str(),
                       sqlite3_errcode(in), sqlite3_errmsg(in));
                sqlite3_close(in);
                continue;
            }
            sqlite3_stmt* sel = nullptr;
            if (sqlite3_prepare_v2(
                    in,
                    "select time, major_type, minor_type, detail, user, device, level from log;",
                    -1, &sel, nullptr) != SQLITE_OK) {
                DB_ERR(kBit, "prepare %s failed. ret:%d, errmsg:%s\n", fileNameOf(old.c_str()),
                       sqlite3_errcode(in), sqlite3_errmsg(in));
            }
            while (sel != nullptr && ins != nullptr && sqlite3_step(sel) == SQLITE_ROW) {
                sqlite3_reset(ins);
                sqlite3_clear_bindings(ins);
                for (int c = 0; c < 7; ++c) {
                    if (sqlite3_bind_value(ins, c + 1, sqlite3_column_value(sel, c)) != SQLITE_OK)
                        DB_ERR(kBit, "sqlite3_bind_value failed. ret:%d, errmsg:%s\n",
                               sqlite3_errcode(out), sqlite3_errmsg(out));
                }
                if (sqlite3_step(ins) != SQLITE_DONE)
                    DB_ERR(kBit, "insert to new db file failed. ret:%d, errmsg:%s\n",
                           sqlite3_errcode(out), sqlite3_errmsg(out));
            }
            sqlite3_finalize(sel);
            sqlite3_close(in);
        }
        sqlite3_finalize(ins);
        execSql(out, "commit");
        sqlite3_close(out);
    }
    DB_INFO(kBit, "remove all old files\n");
    for (const auto& [key, old] : found) std::filesystem::remove(old, ec);
}

}  // namespace Zorvan::Database
