// The periodic half a distribution statistic shares: the one-second timer that runs while the
// camera keeps a local store, the five-minute and hour marks of its ticks, the window of
// five-minute rows that makes an hour, and the roll-up of that window into hour rows. Each
// statistic names its own log lines and its own hour time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/analyser/FrameworkLog.h"
#include "app/business/statistics/StatTables.h"
#include "app/infra/CompatTimer.h"

namespace Zorvan {
namespace Intelli {

// A statistic's timer lines.
struct StatTimerTexts {
    const char* unsupported;  // debug line when the camera keeps no local store
    const char* started;
    const char* stopped;
    int level;  // of started and stopped
};

// Starts the one-second timer unless it runs; false when the camera keeps no local store.
template <class T>
bool startStatTimer(::CTimer& timer, bool supported, void (T::*tick)(unsigned long), T* owner,
                    const StatTimerTexts& t) {
    if (!supported) {
        APP_DEBUG("%s", t.unsupported);
        return false;
    }
    if (timer.IsStarted()) return true;
    timer.Start(tick, owner, 0, 1000, 0, 60000);
    APP_LOG(t.level, "%s", t.started);
    return true;
}
void stopStatTimer(::CTimer& timer, const StatTimerTexts& t);

// The five-minute and hour marks of the ticks: each is due once, at the first tick of a minute
// divisible by five (of minute 0), and again only after a tick of another minute.
class CStatPeriods {
public:
    bool fiveMinuteDue(const std::tm& t);
    bool hourDue(const std::tm& t);
    // Both marks of a tick.
    struct Due {
        bool fiveMinute;
        bool hour;
    };
    Due due(const std::tm& t);

private:
    bool m_fiveMinute = false;
    bool m_hour = false;
};

// The condition of the hour window that ends at top: "top - 3600 < UTC and UTC <= top".
void hourCondition(unsigned long long top, char* condition, size_t cap);
// The count of five-minute rows meeting the condition; false (logged) when it could not be read
// or is 0.
template <class Store>
bool windowCount(Store& store, const char* condition, int64_t& count) {
    count = 0;
    if (!store.queryCount5M("Count(UTC)", condition, count)) {
        APP_ERROR("queryCountOpt failed\n");
        return false;
    }
    if (count <= 0) {
        APP_ERROR("queryCountOpt sumData == 0\n");
        return false;
    }
    return true;
}

// The hour rows of a window of five-minute rows: one per channel and name (equal names of two
// channels stay apart), carrying the largest count of the window, in channel and name order.
template <class Row, size_t N, class Count>
std::vector<Row> hourPeaks(const Row* rows, int n, char (Row::*name)[N], Count Row::*count) {
    std::map<std::pair<int, std::string>, Row> groups;
    for (int i = 0; i < n; ++i) {
        const Row& r = rows[i];
        auto result = groups.emplace(std::make_pair(r.Channel, std::string(r.*name)), r);
        if (!result.second && r.*count > result.first->second.*count)
            result.first->second.*count = r.*count;
    }
    std::vector<Row> out;
    out.reserve(groups.size());
    for (auto& group : groups) out.push_back(group.second);
    return out;
}

// Inserts the hour rows, each with the hour's time utc.
template <class Store, class Row>
void insertHourRows(Store& store, std::vector<Row>& rows, int64_t utc) {
    int64_t rowId = 0;
    for (Row& row : rows) {
        row.UTC = utc;
        if (!store.insert1H(row, rowId)) APP_ERROR("insert1H failed\n");
    }
    APP_INFO("insert1H success outDatas size=%zu\n", rows.size());
}

}  // namespace Intelli
}  // namespace Zorvan
