#include "app/business/flowstat/FlowStatDataBase.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/analyser/FrameworkLog.h"
#include "app/config/JsonAccess.h"
#include "app/database/CompatDataBase.h"
#include "app/database/DBConfig.h"
#include "app/database/Table.h"
#include "shared/base/Time.h"

namespace Zorvan {
namespace Intelli {

using namespace Database;

const char* const kFlow5MinFile = "TraficFlow5Minute_V2.db";
const char* const kFlowShowFile = "TraficFlowShow_V2.db";
const char* const kFlow5MinTable = "TraficFlow5MinutesTable";
const char* const kFlowShowTable = "TraficFlowShowTable";

namespace {

const uint32_t kReadRows = 40;

struct TableDeleter {
    void operator()(ITable* t) const { destroyTable(t); }
};
typedef std::unique_ptr<ITable, TableDeleter> TablePtr;

// A result table of integer columns named by their select expressions.
TablePtr resultTable(const std::vector<const char*>& columns) {
    TablePtr table(createTable());
    if (!table) return table;
    std::vector<ColCfg> cols(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        copyText(cols[i].name, columns[i], sizeof(cols[i].name));
        cols[i].type = COL_TYPE_BIGINT;
        cols[i].length = 32;
    }
    if (!table->setTableAttr(TableAttr{kReadRows, static_cast<uint32_t>(cols.size()), cols.data()}))
        table.reset();
    return table;
}

// The member path of a column: the text after " as ", "_" making a nested member.
void setMember(Json::Value& row, const char* column, int64_t value) {
    const char* as = std::strstr(column, " as ");
    std::string name = as != nullptr ? as + 4 : column;
    const size_t split = name.find('_');
    if (split == std::string::npos)
        row[name] = static_cast<Json::Int>(value);
    else
        row[name.substr(0, split)][name.substr(split + 1)] = static_cast<Json::Int>(value);
}

// Every row of the query, read 40 at a time through one query handle.
bool readAll(CTrafficFlowStatDataBase& db, const std::vector<const char*>& columns,
             const char* tableName, const std::string& condition, Json::Value& rows) {
    TablePtr table = resultTable(columns);
    if (!table) {
        APP_WARN("appwarn %s[%d][%s] setTableAttr err!\n", __FILE__, __LINE__, __func__);
        return false;
    }
    rows = Json::Value(Json::arrayValue);
    uint64_t session = 0;
    for (;;) {
        if (!db.queryBySql(table.get(), tableName, condition.c_str(), session)) {
            APP_WARN("appwarn %s[%d][%s] queryBySql err!\n", __FILE__, __LINE__, __func__);
            if (!db.resetSession(session))
                APP_WARN("appwarn %s[%d][%s] resetSession err!\n", __FILE__, __LINE__, __func__);
            return false;
        }
        const int n = table->getDataRowNum();
        for (int r = 0; r < n; ++r) {
            Json::Value& row = rows.append(Json::Value(Json::objectValue));
            for (size_t c = 0; c < columns.size(); ++c) {
                int64_t v = 0;
                table->getData(static_cast<uint32_t>(c), static_cast<uint32_t>(r), v);
                setMember(row, columns[c], v);
            }
        }
        // A full table may have more groups behind it: the same handle reads on.
        if (n < static_cast<int>(kReadRows) || session == 0) break;
    }
    if (!db.resetSession(session))
        APP_WARN("appwarn %s[%d][%s] resetSession err!\n", __FILE__, __LINE__, __func__);
    return true;
}

bool parseTime(const Json::Value& value, Infra::CTime& time) {
    return value.isString() && time.parse(value.asCString(), "yyyy-MM-dd HH:mm:ss");
}

// " and (Name=a or Name=b) " of a list of integers (offset added); false when one is no int.
bool listClause(const Json::Value& list, const char* name, int offset, std::string& out) {
    std::string clause = "and (";
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        if (!list[i].isInt()) return false;
        char piece[48];
        std::snprintf(piece, sizeof piece, "%s=%d%s", name, list[i].asInt() + offset,
                      i + 1 < list.size() ? " or " : ") ");
        clause += piece;
    }
    out += clause;
    return true;
}

}  // namespace

namespace {

CStatDatabase::FolderTexts flowFolderTexts() {
    CStatDatabase::FolderTexts texts;
    texts.noAccess = [](const std::string&) {
        APP_ERROR("%s[%d][%s] Not to save ipctrafficflowstat data on Flash or SDCard.\n", __FILE__,
                  __LINE__, "open");
    };
    return texts;
}

}  // namespace

CTrafficFlowStatDataBase::CTrafficFlowStatDataBase()
    : CStatJsonDatabase("flow", flowFolderTexts()) {}

bool CTrafficFlowStatDataBase::open(const std::string& directory, const std::string& fileName,
                                    const std::string& tableName, uint32_t maxItems) {
    if (fileName.empty() || tableName.empty()) {
        APP_WARN("open database failed, fileName[%s], tableName[%s]\n", fileName.c_str(),
                 tableName.c_str());
        return false;
    }
    return open(directory, fileName, flowTableConfig(tableName, maxItems));
}

Json::Value flowTableHead(const std::string& tableName, uint32_t maxItems) {
    Json::Value cfg(Json::objectValue);
    cfg["DisableBackup"] = true;
    cfg["OverWrite"] = true;
    cfg["MaxItems"] = maxItems;
    cfg["DataSchema"]["TableName"] = tableName;
    cfg["DataSchema"]["Columns"] = Json::Value(Json::arrayValue);
    addFlowColumn(cfg, "Id", "integer");
    Json::Value& id = cfg["DataSchema"]["Columns"][0];
    id["ColumnConstraints"].append("primary key");
    id["ColumnConstraints"].append("autoincrement");
    return cfg;
}

void addFlowColumn(Json::Value& cfg, const std::string& name, const char* type) {
    Json::Value& c = cfg["DataSchema"]["Columns"].append(Json::Value(Json::objectValue));
    c["ColumnName"] = name;
    c["ColumnType"] = type;
}

Json::Value flowTableConfig(const std::string& tableName, uint32_t maxItems) {
    Json::Value cfg = flowTableHead(tableName, maxItems);
    for (const char* name :
         {"StartTime", "VehicleFlow", "NonVehicleFlow", "HumanFlow", "PresetID", "Channel"})
        addFlowColumn(cfg, name, "integer");
    for (int i = 0; i < 10; ++i) addFlowColumn(cfg, "Revert" + std::to_string(i), "varchar");
    addFlowColumn(cfg, "Lane", "integer");
    addFlowColumn(cfg, "ClassType", "integer");
    return cfg;
}

bool parseFlowSearch(const Json::Value& condition, bool withLanes, int classType,
                     FlowSearch& search) {
    Infra::CTime start, end;
    if (!parseTime(jsonMember(condition, "StartTime"), start) ||
        !parseTime(jsonMember(condition, "EndTime"), end) || start > end || start.year < 2000) {
        APP_WARN("appwarn %s[%d][%s] invalid time!\n", __FILE__, __LINE__, "startFind");
        return false;
    }
    search.start = Infra::CTime::calendarSeconds(start);
    search.end = Infra::CTime::calendarSeconds(end);
    char text[96];
    std::snprintf(text, sizeof text, "(StartTime>=%" PRIu64 " and StartTime<=%" PRIu64 ") ",
                  search.start, search.end);
    search.condition = text;
    const Json::Value& channel = jsonMember(condition, "Channel");
    if (!channel.isNull()) {
        if (!channel.isInt()) {
            APP_WARN("appwarn startFind invalid Channel\n");
            return false;
        }
        std::snprintf(text, sizeof text, "and Channel=%d ", channel.asInt());
        search.condition += text;
    }
    const Json::Value& presets = jsonMember(condition, "PresetID");
    if (presets.isArray() && !presets.empty() &&
        !listClause(presets, "PresetID", 0, search.condition)) {
        APP_WARN("appwarn startFind invalid PresetID\n");
        return false;
    }
    const Json::Value& lanes = jsonMember(condition, "Lanes");
    if (withLanes && lanes.isArray() && !lanes.empty() && jsonInt(lanes[0], 0) != -1) {
        if (!listClause(lanes, "Lane", 1, search.condition)) {
            APP_WARN("appwarn startFind invalid Lanes\n");
            return false;
        }
        search.byLane = true;
    }
    std::snprintf(text, sizeof text, "and ClassType=%d ", classType);
    search.condition += text;
    const std::string granularity = jsonText(jsonMember(condition, "Granularity"));
    const char* format = "'%Y'";
    search.period = 0;
    if (granularity == "Minute") {
        format = "'%Y-%m-%d %H:%M'";
        search.period = 5;
    } else if (granularity == "Hour") {
        format = "'%Y-%m-%d %H'";
        search.period = 60;
    } else if (granularity == "Day") {
        format = "'%Y-%m-%d'";
        search.period = 1440;
    } else if (granularity == "Month") {
        format = "'%Y-%m'";
    }
    search.condition +=
        std::string("group by strftime(") + format + " ,datetime(StartTime,'unixepoch'))";
    if (search.byLane) search.condition += ", Lane";
    APP_WARN("%s\n", search.condition.c_str());
    return true;
}

bool runFlowSearch(CTrafficFlowStatDataBase& table, const FlowSearch& search,
                   Json::Value& entries) {
    static const std::vector<const char*> columns = {
        "StartTime as UTC", "Lane as Lane", "(sum(VehicleFlow)+sum(NonVehicleFlow)) as Vehicles",
        "sum(NonVehicleFlow) as MotoVehicles",
        "sum(HumanFlow) as VehicleTypeFlow_PasserbyVehicles"};
    if (!readAll(table, columns, kFlow5MinTable, search.condition, entries)) return false;
    for (Json::Value& entry : entries) {
        entry["UTCMS"] = 0;
        entry["Period"] = search.period;
        entry["PeriodBySeconds"] = 0;
    }
    return true;
}

bool queryDayTotals(CTrafficFlowStatDataBase& table, const std::string& condition, bool withLane,
                    Json::Value& rows) {
    std::vector<const char*> columns = {
        "PresetID as PresetID", "Channel as Channel", "VehicleFlow as VehicleFlow",
        "NonVehicleFlow as NonVehicleFlow", "HumanFlow as HumanFlow"};
    if (withLane) {
        columns.push_back("Lane as Lane");
        // The road restore names the members it reads back.
        for (size_t j = 0; j < columns.size(); ++j)
            APP_DEBUG("appdebug1 startFind j[%u] colName[%s]\n", static_cast<unsigned>(j),
                      std::strstr(columns[j], " as ") + 4);
    }
    return readAll(table, columns, kFlowShowTable, condition, rows);
}

uint64_t CFlowFindResults::keep(Json::Value entries) {
    std::lock_guard<std::mutex> guard(m_mutex);
    const uint64_t token = m_next++;
    m_results[token].swap(entries);
    return token;
}

bool CFlowFindResults::page(uint64_t token, uint64_t begin, uint64_t count, uint32_t& found,
                            Json::Value& info) {
    bool last = false;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_results.find(token);
        if (it == m_results.end()) {
            APP_ERROR("apperror %s[%d][%s] no such token %" PRIu64 ".\n", __FILE__, __LINE__,
                      "doFind", token);
            return false;
        }
        const uint64_t n = it->second.size();
        if (begin >= n && !(m_emptyPage && n == 0 && begin == 0)) {
            APP_ERROR("apperror %s[%d][%s] begin number invalid %" PRIu64 " >= %u\n", __FILE__,
                      __LINE__, "doFind", begin, static_cast<unsigned>(n));
            return false;
        }
        // Compared without the sum: a request's count near 2^64 would wrap begin + count.
        const uint64_t rest = n - begin;
        uint64_t take = count;
        if (count > rest) {
            APP_WARN("appwarn %s[%d][%s] begin(%" PRIu64 ") + count(%" PRIu64 ") > infoSize(%u)\n",
                     __FILE__, __LINE__, "doFind", begin, count, static_cast<unsigned>(n));
            take = rest;
        }
        info = Json::Value(Json::arrayValue);
        for (uint64_t i = 0; i < take; ++i)
            info.append(it->second[static_cast<Json::ArrayIndex>(begin + i)]);
        found = static_cast<uint32_t>(take);
        last = count >= rest;
    }
    if (!last)
        APP_WARN("appwarn %s[%d][%s] has not find all,maybe memory less!\n", __FILE__, __LINE__,
                 "doFind");
    else
        release(token);
    return true;
}

bool CFlowFindResults::release(uint64_t token) {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_results.erase(token) > 0;
}

size_t CFlowFindResults::size() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_results.size();
}

}  // namespace Intelli
}  // namespace Zorvan
