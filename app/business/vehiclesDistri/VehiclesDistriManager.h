// The vehicle distribution manager: one per process (instance), tests make their own with an
// own table store and clock.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include "app/business/statistics/StatPeriods.h"
#include "app/business/vehiclesDistri/ProcList.h"
#include "app/business/vehiclesDistri/VehiclesDistriDBOpt.h"
#include "app/business/vehiclesDistri/VehiclesDistribution.h"
#include "app/infra/CompatTimer.h"
#include "platform/components/ExtConfigMgr.h"

struct VideoAnalysePacket;

namespace Zorvan {
namespace AppIntelli {
class IRPCServerRelay;
}
namespace Intelli {

class IIntelliRule;

// Registers "Intelli::VehiclesDistribution" (once per process); its create answers instance().
void registerVehiclesDistriManagerFactory();

enum { vehiclesDistriChannels = 16 };

class CVehiclesDistriManager : public IVehiclesDistribution {
public:
    // The local calendar time of now.
    typedef std::function<std::time_t()> Clock;

    static CVehiclesDistriManager* instance();

    // tables may be null (no table store); clock null: the system clock.
    CVehiclesDistriManager(CVehiclesDistriDBOpt* tables, Clock clock);
    ~CVehiclesDistriManager() override;

    void destroy() override {}
    Infra::CVersion getVersion() override;

    bool getRealTimeVehiclesInfoByRegion(int channel, const AlgPointArray& region,
                                         Json::Value& out) override;
    bool attachRealTimeProc(int channel, const RealTimeProc& proc) override;
    bool detachRealTimeProc(int channel, const RealTimeProc& proc) override;
    bool attachSummaryProc(int channel, const SummaryProc& proc) override;
    bool detachSummaryProc(int channel, const SummaryProc& proc) override;

    // Every real-time packet of a channel's scene.
    void processRealTimeData(int channel, const std::map<uint16_t, IIntelliRule*>& rules,
                             const VideoAnalysePacket* packet);
    // The one-second timer's procedure.
    void onTimer(unsigned long param);
    // The request "vehiclesDistribution"."getRealTimeVehiclesInfoByRegion".
    bool getVehiclesRegionInfo(const Json::Value& request, Json::Value& reply);

    void onConfigVideoAnalyseRule(const char* name, const std::shared_ptr<Json::Value>& config);
    void onConfigVideoAnalyseGlobal(const char* name, const std::shared_ptr<Json::Value>& config);

    static bool needStart(const Json::Value& global);
    static bool isSupportLocalDataStore();
    bool startTimer();
    void stopTimer();
    bool isTimerRunning();

    // The rows of the period so far (tests and the finder's look at the current period).
    size_t pendingRows();

private:
    typedef std::tuple<int32_t, int32_t, int32_t> Key;

    void accumulate(const VehiclesDistriInfo& row);
    void notifyStatSummary(const std::vector<VehiclesDistriInfo>& rows);
    void insert5MVehicles(const std::vector<VehiclesDistriInfo>& rows);
    void saveOneHourData();
    void checkVideoAnalyseRule(const Json::Value& oldRules, const Json::Value& newRules,
                               int channel);
    static bool validChannel(int channel);

    std::array<TProcList<RealTimeProc>, vehiclesDistriChannels> m_realTime;
    CTimer m_timer;
    CStatPeriods m_periods;
    std::mutex m_dataMutex;
    std::recursive_mutex m_configMutex;
    Json::Value m_ruleConfig;
    std::array<TProcList<SummaryProc>, vehiclesDistriChannels> m_summary;
    std::map<Key, VehiclesDistriInfo> m_rows;
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_cfgMgrPtr;
    Component::TComPtr<AppIntelli::IRPCServerRelay> m_relay;
    CVehiclesDistriDBOpt* m_tables;
    Clock m_clock;
};

}  // namespace Intelli
}  // namespace Zorvan
