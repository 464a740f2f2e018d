#include "app/config/SpecialConfigTool.h"

#include "app/config/ConfigLog.h"
#include "shared/base/Log.h"
#include "shared/base/Time.h"

#include <json/writer.h>

#include <climits>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace Zorvan {
namespace {

const int kTimeZones[40] = {0,      3600,   7200,   10800,  12600,  14400,  16200,  18000,
                            19800,  20700,  21600,  23400,  25200,  28800,  32400,  34200,
                            36000,  39600,  43200,  46800,  -3600,  -7200,  -10800, -12600,
                            -14400, -18000, -21600, -25200, -28800, -32400, -36000, -39600,
                            -43200, -16200, 37800,  50400,  -34200, 30600,  31500,  45900};

std::mutex& instanceMutex() {
    static std::mutex mutex;
    return mutex;
}
SpecialConfigTool* g_instance = nullptr;

std::string styled(const std::shared_ptr<Json::Value>& value) {
    return value ? Json::StyledWriter().write(*value) : std::string("null\n");
}

// Members of documents from the platform: anything that is not an integer reads as 0.
int intMember(const Json::Value& object, const char* name) {
    if (!object.isObject()) return 0;
    const Json::Value* member = object.find(name, name + std::char_traits<char>::length(name));
    return member != nullptr && member->isInt() ? member->asInt() : 0;
}

const Json::Value& member(const Json::Value& object, const char* name) {
    static const Json::Value null;
    if (!object.isObject()) return null;
    const Json::Value* found = object.find(name, name + std::char_traits<char>::length(name));
    return found != nullptr ? *found : null;
}

bool makeLocal(int year, int month, int day, std::tm& out) {
    out = std::tm{};
    // A year or month that a broken tm field cannot hold is no date (and no overflow).
    const long long y = static_cast<long long>(year) - 1900, m = static_cast<long long>(month) - 1;
    if (y < INT_MIN || m < INT_MIN) return false;
    out.tm_year = static_cast<int>(y);
    out.tm_mon = static_cast<int>(m);
    out.tm_mday = day;
    out.tm_hour = 12;  // away from daylight-saving switches
    out.tm_isdst = -1;
    return std::mktime(&out) != static_cast<std::time_t>(-1);
}

uint64_t windowTime(const Json::Value& dst) {
    char text[24];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00Z", intMember(dst, "Year"),
                  intMember(dst, "Month"), intMember(dst, "Day"), intMember(dst, "Hour"),
                  intMember(dst, "Minute"));
    uint64_t utc = 0;
    if (!Infra::convertTZtoUTC(text, &utc)) utc = 0;
    return utc;
}

}  // namespace

SpecialConfigTool* SpecialConfigTool::instance() {
    std::lock_guard<std::mutex> guard(instanceMutex());
    if (g_instance == nullptr) g_instance = new SpecialConfigTool;
    return g_instance;
}

SpecialConfigTool::SpecialConfigTool() : m_configMgr(AppIntelli::getExtConfigMgr()) {
    if (!m_configMgr) {
        Infra::logLibName(2, "IntelliApp", "m_configMgr is null\n");
        KV_ASSERT(m_configMgr);
    }
    typedef void (SpecialConfigTool::*Handler)(const char*, const std::shared_ptr<Json::Value>&);
    const struct {
        const char* name;
        Handler handler;
    } configs[] = {{"EmmcLife", &SpecialConfigTool::onConfigEmmcLife},
                   {"NTP", &SpecialConfigTool::onConfigNTP},
                   {"Locales", &SpecialConfigTool::onConfigLocales}};
    for (const auto& c : configs) {
        (this->*c.handler)(c.name, AppIntelli::getCurrentConfig(m_configMgr, c.name));
        m_configMgr->attach(c.name, AppIntelli::IExtConfigMgr::Proc(c.handler, this), this);
    }
}

SpecialConfigTool::~SpecialConfigTool() = default;

int SpecialConfigTool::timeZoneOffset(int64_t index) {
    return index >= 0 && index < 40 ? kTimeZones[index] : 0;
}

void SpecialConfigTool::onConfigEmmcLife(const char* /*name*/,
                                         const std::shared_ptr<Json::Value>& config) {
    if (config && config->isArray() && !config->empty()) {
        const Json::Value& dying = member((*config)[0], "IsDying");
        if (dying.isBool()) m_emmcIsDying.store(dying.asBool(), std::memory_order_relaxed);
    }
    if (isEmmcDying()) CONFIG_LOG(2, "m_emmcIsDying is true\n");
}

void SpecialConfigTool::onConfigNTP(const char* /*name*/,
                                    const std::shared_ptr<Json::Value>& config) {
    CONFIG_LOG(6, "appdebug1 onConfigNTP config:%s\n", styled(config).c_str());
    if (!config || config->isNull()) return;
    const Json::Value& zone = member(*config, "TimeZone");
    if (!zone.isInt()) return;
    m_timeZone.store(timeZoneOffset(zone.asInt()), std::memory_order_relaxed);
    CONFIG_LOG(6, "appdebug1 m_timeZone:%d\n", getTimeZoneOffset());
}

void SpecialConfigTool::onConfigLocales(const char* /*name*/,
                                        const std::shared_ptr<Json::Value>& config) {
    CONFIG_LOG(6, "appdebug1 onConfigLocales config:%s\n", styled(config).c_str());
    bool enabled = false;
    if (config) {
        const Json::Value& enable = member(*config, "DSTEnable");
        enabled = enable.isBool() && enable.asBool();
    }
    if (!enabled) {
        m_dstStart.store(0, std::memory_order_relaxed);
        m_dstEnd.store(0, std::memory_order_relaxed);
        return;
    }
    Json::Value start = member(*config, "DSTStart");
    Json::Value end = member(*config, "DSTEnd");
    if (intMember(start, "Week") != 0) {
        getDayTimeByWeek(start);
        CONFIG_LOG(6, "appdebug1 onConfigLocales dstStart:%s\n",
                   Json::StyledWriter().write(start).c_str());
    }
    if (intMember(end, "Week") != 0) {
        getDayTimeByWeek(end);
        CONFIG_LOG(6, "appdebug1 onConfigLocales dstEnd:%s\n",
                   Json::StyledWriter().write(end).c_str());
    }
    const uint64_t utcStart = windowTime(start), utcEnd = windowTime(end);
    m_dstStart.store(utcStart, std::memory_order_relaxed);
    m_dstEnd.store(utcEnd, std::memory_order_relaxed);
    CONFIG_LOG(6, "appdebug1 DSTStart:%s To utcStart:%lu\n",
               Json::FastWriter().write(start).c_str(), static_cast<unsigned long>(utcStart));
    CONFIG_LOG(6, "appdebug1 DSTEnd:%s To utcEnd:%lu\n", Json::FastWriter().write(end).c_str(),
               static_cast<unsigned long>(utcEnd));
}

bool SpecialConfigTool::getDayTimeByWeek(Json::Value& dst) {
    if (!dst.isObject()) return false;
    const int year = intMember(dst, "Year"), month = intMember(dst, "Month");
    const int week = intMember(dst, "Week"), weekday = intMember(dst, "Day");
    std::tm first;
    if (!makeLocal(year, month, 1, first)) {
        CONFIG_LOG(3, "appwarn mktime(%4d-%2d-%2d) failed!\n", year, month, 1);
        return false;
    }
    int day = weekday;
    if (week >= 1) {
        const long long w0 = first.tm_wday, d = weekday, w = week;
        const long long at = d < w0 ? d + 1 + 7 * w - w0 : d + 1 + 7 * (w - 1) - w0;
        if (at < INT_MIN || at > INT_MAX) {
            CONFIG_LOG(3, "appwarn %s failed: week %d day %d\n", __FUNCTION__, week, weekday);
            return false;
        }
        day = static_cast<int>(at);
    } else if (week < 0) {
        int last = 28;
        for (int candidate = 28; candidate <= 32; ++candidate) {
            std::tm probe;
            if (!makeLocal(year, month, candidate, probe)) {
                CONFIG_LOG(3, "appwarn mktime(%4d-%2d-%2d) failed\n", year, month, candidate);
                return false;
            }
            if (probe.tm_mon != first.tm_mon) break;
            last = candidate;
        }
        for (day = last;; --day) {
            if (day < 1) {
                CONFIG_LOG(3, "appwarn %s failed: tm_mday < 0\n", __FUNCTION__);
                return false;
            }
            std::tm probe;
            if (!makeLocal(year, month, day, probe)) {
                CONFIG_LOG(3, "appwarn mktime(%4d-%2d-%2d) failed\n", year, month, day);
                return false;
            }
            if (probe.tm_wday == weekday) break;
        }
    }
    CONFIG_LOG(4, "appinfo get realDay:%d by week:%d\n", day, week);
    dst["Day"] = day;
    return true;
}

uint32_t SpecialConfigTool::toRealUTC(uint32_t& time) const {
    const uint64_t start = getDstStart(), end = getDstEnd();
    if (start != 0 && end != 0 && start < time && time < end) time -= 3600;
    time -= static_cast<uint32_t>(getTimeZoneOffset());
    return time;
}

}  // namespace Zorvan
