// Three platform configurations that the whole program needs in one place: the flash-wear state
// ("EmmcLife"), the time zone ("NTP") and the daylight-saving window ("Locales"). Database writers
// ask isEmmcDying before they write; event times become real UTC through toRealUTC.
#pragma once

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "app/config/ExtConfigAccess.h"

namespace Zorvan {

class SpecialConfigTool {
public:
    // Created on first use; the platform's configuration component must be registered by then.
    static SpecialConfigTool* instance();
    virtual ~SpecialConfigTool();

    bool isEmmcDying() const { return m_emmcIsDying.load(std::memory_order_relaxed); }
    // A local wall-clock time counted as if it were UTC, to UTC: minus an hour strictly inside the
    // daylight-saving window, minus the zone offset. Stored back and returned.
    uint32_t toRealUTC(uint32_t& time) const;

    int getTimeZoneOffset() const { return m_timeZone.load(std::memory_order_relaxed); }
    uint64_t getDstStart() const { return m_dstStart.load(std::memory_order_relaxed); }
    uint64_t getDstEnd() const { return m_dstEnd.load(std::memory_order_relaxed); }

    void onConfigEmmcLife(const char* name, const std::shared_ptr<Json::Value>& config);
    void onConfigNTP(const char* name, const std::shared_ptr<Json::Value>& config);
    void onConfigLocales(const char* name, const std::shared_ptr<Json::Value>& config);

    // "Week" from 1: the n-th "Day" weekday (0 Sunday) of the month; negative: the last one.
    // Writes the day of the month into "Day".
    static bool getDayTimeByWeek(Json::Value& dst);
    // Seconds east of UTC of a "TimeZone" index, 0 outside the table.
    static int timeZoneOffset(int64_t index);

private:
    SpecialConfigTool();
    SpecialConfigTool(const SpecialConfigTool&) = delete;
    SpecialConfigTool& operator=(const SpecialConfigTool&) = delete;

    Component::TComPtr<AppIntelli::IExtConfigMgr> m_configMgr;
    std::atomic<bool> m_emmcIsDying{false};
    std::atomic<int> m_timeZone{0};
    std::atomic<uint64_t> m_dstStart{0};
    std::atomic<uint64_t> m_dstEnd{0};
};

}  // namespace Zorvan
