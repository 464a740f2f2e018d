// The flow statistics service ("Intelli::FlowStat") and the parking counts overlay of each
// intelligent-parking channel: cars and remaining spaces, cleared at local midnight, shown
// through a 2-second timer while the channel runs a parking scene.
#pragma once

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/business/statistics/FlowStat.h"
#include "app/infra/CompatTimer.h"
#include "platform/components/ExtConfigMgr.h"

namespace Zorvan {
namespace Intelli {

// Registers "Intelli::FlowStat" (once per process).
void registerFlowStatFactory();

class CIntelliParkingFlowStat {
public:
    typedef std::function<std::time_t()> Clock;

    // The channel's object, made on first use; null outside 0-15.
    static CIntelliParkingFlowStat* instance(int channel);

    // Tests make their own on a clock of theirs (null: the system clock) and drive onTimer
    // themselves (useTimer false: the timer is only marked as running).
    CIntelliParkingFlowStat(int channel, Clock clock, bool useTimer = true);
    ~CIntelliParkingFlowStat();
    CIntelliParkingFlowStat(const CIntelliParkingFlowStat&) = delete;
    CIntelliParkingFlowStat& operator=(const CIntelliParkingFlowStat&) = delete;

    bool changeFlowStat(const FlowStatChange& change);
    void onTimer(unsigned long param);
    void onConfigVideoWidget(const char* name, const std::shared_ptr<Json::Value>& config);
    void onConfigVideoAnalyseGlobal(const char* name, const std::shared_ptr<Json::Value>& config);

    std::string getParkingFlowStatTitleString();
    bool isTimerRunning() { return m_timerOn; }
    int currentScene() const { return m_curScene; }

private:
    void startTimer();
    void setOsd();
    void updateAllScenesOsd(bool remove);
    bool osdEnable();
    Json::Value title();

    int m_channel;
    Clock m_clock;
    std::mutex m_flagMutex;
    bool m_refresh;
    std::mutex m_configMutex;
    Json::Value m_titles;
    bool m_useTimer;
    std::atomic<bool> m_timerOn;
    CTimer m_timer;
    int m_lastDay;  // days since 1970 of the last tick
    std::mutex m_countMutex;
    uint32_t m_totalNum;
    uint32_t m_totalRemainNum;
    std::atomic<int> m_curScene;
    std::mutex m_textMutex;
    std::string m_lastText;
    std::shared_ptr<IExtConfigMgr> m_configMgr;
};

class CFlowStat : public IFlowStat {
public:
    static CFlowStat* instance();
    CFlowStat();

    void destroy() override {}
    Infra::CVersion getVersion() override;
    bool queryFlowStat(const Json::Value& info, FlowStatQueryResult& result) override;
    bool changeFlowStat(const FlowStatChange& change) override;

private:
    bool m_supported;
};

}  // namespace Intelli
}  // namespace Zorvan
