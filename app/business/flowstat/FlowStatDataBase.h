// The flow tables on the camera's flash ("TraficFlow5Minute_V2.db" with the five-minute rows,
// "TraficFlowShow_V2.db" with the day totals; rows of the object scenes carry "ClassType" 0, of
// the road scenes 1), the grouped search over the five-minute rows and the kept search results
// that requests page through.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "app/business/statistics/StatDatabase.h"

namespace Zorvan {
namespace Intelli {

extern const char* const kFlow5MinFile;
extern const char* const kFlowShowFile;
extern const char* const kFlow5MinTable;
extern const char* const kFlowShowTable;

// A flow table: a "Custom" database of the statistics family, whose file is shared by the object
// and the road flow statistics.
class CTrafficFlowStatDataBase : public CStatJsonDatabase {
public:
    CTrafficFlowStatDataBase();
    // Opens (creating) the table of the file in the camera directory; true when already open.
    bool open(const std::string& directory, const std::string& fileName,
              const std::string& tableName, uint32_t maxItems);
    using CStatJsonDatabase::open;
};

// What a search asks for, read from a "startFind" condition.
struct FlowSearch {
    uint64_t start = 0;
    uint64_t end = 0;
    // The statement's condition (only checked integers of the request are written into it).
    std::string condition;
    int period = 0;
    bool byLane = false;
};

// Reads the condition: "StartTime"/"EndTime" (both included, start not after end, from 2000),
// "Channel", "PresetID", "Lanes" (road only; 0-based, [-1, ...] for all) and "Granularity".
// classType: the rows' class, always a condition. False with a log line when not acceptable.
bool parseFlowSearch(const Json::Value& condition, bool withLanes, int classType,
                     FlowSearch& search);

// Every group the search finds, as result entries.
bool runFlowSearch(CTrafficFlowStatDataBase& table, const FlowSearch& search, Json::Value& entries);

// Rows of the day-total table of a class as JSON objects (member names after " as ").
bool queryDayTotals(CTrafficFlowStatDataBase& table, const std::string& condition, bool withLane,
                    Json::Value& rows);

// Kept search results by token (tokens of one store start at 1 and only grow).
class CFlowFindResults {
public:
    // emptyPage: whether the first page of an empty result is an empty page (else refused).
    explicit CFlowFindResults(bool emptyPage = true) : m_emptyPage(emptyPage) {}
    uint64_t keep(Json::Value entries);
    // The page from begin, at most count; the result goes once its last entry is handed out.
    bool page(uint64_t token, uint64_t begin, uint64_t count, uint32_t& found, Json::Value& info);
    bool release(uint64_t token);
    size_t size();

private:
    const bool m_emptyPage;
    std::mutex m_mutex;
    std::map<uint64_t, Json::Value> m_results;
    uint64_t m_next = 1;
};

// The configuration of the two tables: 19 columns, no backup, overwriting at maxItems.
Json::Value flowTableConfig(const std::string& tableName, uint32_t maxItems);
// What every flow statistics table's configuration starts with: no backup, overwriting at
// maxItems, the table's name and its "Id" column; further columns follow in order.
Json::Value flowTableHead(const std::string& tableName, uint32_t maxItems);
void addFlowColumn(Json::Value& cfg, const std::string& name, const char* type);

}  // namespace Intelli
}  // namespace Zorvan
