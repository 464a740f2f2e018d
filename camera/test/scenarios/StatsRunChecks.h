// What the statistics scenarios share: the areas of the scene's truth, the camera clock's times
// (the scenarios set the camera's clock, "clock" of platform.json) and a whole search of the video
// statistics finder ("videoStatisticsService": startFind, one doFind page, stopFind).
#pragma once

#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "camera/test/ScenarioRequest.h"
#include "camera/test/ScenarioRun.h"

namespace kv::e2e {

// Whether a point of the 0..8191 grid lies inside a polygon [[x, y], ...] (even-odd rule).
inline bool insidePolygon(const Json::Value& polygon, int x, int y) {
    bool in = false;
    if (!polygon.isArray() || polygon.size() < 3) return false;
    for (Json::ArrayIndex i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const int xi = polygon[i][0].asInt(), yi = polygon[i][1].asInt();
        const int xj = polygon[j][0].asInt(), yj = polygon[j][1].asInt();
        if ((yi > y) != (yj > y) &&
            x < static_cast<double>(xj - xi) * (y - yi) / static_cast<double>(yj - yi) + xi)
            in = !in;
    }
    return in;
}

// The objects in each named area (name, polygon) in one frame's truth line, by their box centre.
inline std::map<std::string, int> truthCountsAt(
    const Json::Value& truthLine, const std::vector<std::pair<std::string, Json::Value>>& areas) {
    std::map<std::string, int> out;
    for (const auto& a : areas) out[a.first] = 0;
    for (const Json::Value& o : truthLine["objects"]) {
        const Json::Value& g = o["grid"];
        const int x = (g[0].asInt() + g[2].asInt()) / 2, y = (g[1].asInt() + g[3].asInt()) / 2;
        for (const auto& a : areas)
            if (insidePolygon(a.second, x, y)) ++out[a.first];
    }
    return out;
}

// The same in the last frame of the truth.
inline std::map<std::string, int> truthCountsIn(
    const ScenarioRun& s, const std::vector<std::pair<std::string, Json::Value>>& areas) {
    const std::vector<Json::Value> truth = s.truth(0);
    return truthCountsAt(truth.empty() ? Json::Value() : truth.back(), areas);
}

// "yyyy-MM-dd " + hhmmss on the day the camera's clock started (its local time).
inline std::string clockText(const ScenarioRun& s, const char* hhmmss) {
    const std::time_t start = static_cast<std::time_t>(s.run().clockStart());
    std::tm tm{};
    localtime_r(&start, &tm);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
    return std::string(day) + " " + hhmmss;
}

// A time of that day as the statistics store it: the camera's local calendar time counted as
// seconds since the epoch as if it were UTC.
inline int64_t clockMomentAsUtc(const ScenarioRun& s, int hour, int minute, int second) {
    const std::time_t start = static_cast<std::time_t>(s.run().clockStart());
    std::tm tm{};
    localtime_r(&start, &tm);
    tm.tm_hour = hour, tm.tm_min = minute, tm.tm_sec = second;
    return static_cast<int64_t>(timegm(&tm));
}

// A five-minute row is timed at the timer's tick that finds the minute, whose seconds a busy
// machine may have moved past 0; the hour's roll-up is timed at its minute exactly.
inline ::testing::AssertionResult timedInTheMinuteOf(int64_t utc, int64_t minute) {
    if (utc >= minute && utc < minute + 60) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "UTC " << utc << " is not in the minute from " << minute;
}

// The rows of a statistics table ordered by their name column, and the count column by name.
inline ::testing::AssertionResult namedRows(const ScenarioRun& s, const std::string& db,
                                            const std::string& table, const std::string& name,
                                            const std::string& count,
                                            std::vector<Json::Value>& rows,
                                            std::map<std::string, int>& counts) {
    std::string error;
    rows.clear();
    counts.clear();
    if (!queryRows(s, db, "SELECT * FROM " + table + " ORDER BY " + name, rows, error))
        return ::testing::AssertionFailure() << db << ": " << error;
    for (const Json::Value& r : rows) counts[r[name].asString()] = r[count].asInt();
    return ::testing::AssertionSuccess();
}

// A request service that searches in three steps, by the names its requests and answers use.
struct SearchService {
    const char* service;
    const char* condition;  // startFind's parameter
    const char* token;      // startFind's answer and the parameter of doFind and stopFind
    const char* total;      // startFind's answer
    const char* begin;      // doFind's parameters
    const char* count;
};
// The video statistics finder (crowd and vehicle rows) and the flow statistics service.
const SearchService kStatisticsFinder{
    "videoStatisticsService", "Condition", "Token", "TotalCount", "BeginNumber", "Count"};
const SearchService kFlowStatistics{"trafficFlowStat", "condition",   "token",
                                    "totalCount",      "beginNumber", "count"};

// Searches with `condition` and reads all the search counted in one page (startFind, doFind,
// stopFind): the doFind answer in `found` (its "result" false when the search failed); false
// with the reason when a request got no answer.
inline bool searchAll(const ScenarioRun& s, const SearchService& how, const Json::Value& condition,
                      Json::Value& found, std::string& error) {
    Json::Value params, answer;
    params[how.condition] = condition;
    if (!scenarioRequest(s, how.service, "startFind", params, answer, error)) return false;
    Json::Value page;
    page[how.token] = answer["reply"][how.token];
    page[how.begin] = 0;
    page[how.count] = answer["reply"][how.total];
    if (!scenarioRequest(s, how.service, "doFind", page, found, error)) return false;
    Json::Value stop, ignored;
    stop[how.token] = page[how.token];
    return scenarioRequest(s, how.service, "stopFind", stop, ignored, error);
}

}  // namespace kv::e2e
