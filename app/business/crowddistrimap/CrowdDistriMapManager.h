// The crowd distribution map manager: one per process (instance); tests make their own with
// their own table store and clock. The recording half (timer, five-minute and hour rows, rows of
// vanished regions) lives in CrowdDistriRecording.cpp.
#pragma once

#include <array>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "app/business/crowddistrimap/CrowdDistriDBOpt.h"
#include "app/business/crowddistrimap/CrowdDistriMap.h"
#include "app/business/statistics/StatPeriods.h"
#include "app/business/vehiclesDistri/ProcList.h"
#include "app/infra/CompatTimer.h"
#include "platform/components/ExtConfigMgr.h"

struct VideoAnalysePacket;

namespace Zorvan {
namespace Intelli {

// Registers "Intelli::CrowdDistriMap" (once per process); its create answers instance().
void registerCrowdDistriMapFactory();

enum { crowdDistriChannels = 16 };

// The crowd data of one channel: the last "CrowdStatData" and the region map of its rule.
class CCrowdDistriMap {
public:
    CCrowdDistriMap(int channel, const Component::TComPtr<AppIntelli::IExtConfigMgr>& cfgMgr);
    ~CCrowdDistriMap();
    CCrowdDistriMap(const CCrowdDistriMap&) = delete;
    CCrowdDistriMap& operator=(const CCrowdDistriMap&) = delete;

    bool attach(const ICrowdDistriMap::CrowdProc& proc);
    bool detach(const ICrowdDistriMap::CrowdProc& proc);
    void update(const VideoAnalysePacket* packet);
    Json::Value statData();
    Json::Value regionMap();

    void onConfigSceneType(const char* name, const std::shared_ptr<Json::Value>& config);
    void upDateRegionMap(const char* name, const std::shared_ptr<Json::Value>& config);

private:
    void updatePeopleNum(const VideoAnalysePacket* packet, Json::Value& item);
    static void fillCrowdEvents(const VideoAnalysePacket* packet, Json::Value& item);

    int m_channel;
    TProcList<ICrowdDistriMap::CrowdProc> m_realTime;
    // Shared, never changed once made: readers take the pointer under the lock and read outside.
    std::shared_ptr<const Json::Value> m_statData;
    std::shared_ptr<const Json::Value> m_regionMap;
    std::mutex m_attachMutex;
    std::mutex m_dataMutex;
    std::mutex m_regionMutex;
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_cfgMgrPtr;
};

class CCrowdDistriMapManager : public ICrowdDistriMap {
public:
    // The local calendar time of now, as seconds counted like UTC.
    typedef std::function<std::time_t()> Clock;

    static CCrowdDistriMapManager* instance();

    // tables may be null (no table store); clock null: the system clock.
    CCrowdDistriMapManager(CCrowdDistriDBOpt* tables, Clock clock);
    ~CCrowdDistriMapManager() override;

    void destroy() override {}
    Infra::CVersion getVersion() override;

    bool attach(int channel, const CrowdProc& proc) override;
    bool detach(int channel, const CrowdProc& proc) override;
    bool getCrowdStatData(int channel, Json::Value& out) override;
    bool getCrowdCaps(Json::Value& out) override;

    bool attachSummaryProc(int channel, const SummaryProc& proc);
    bool detachSummaryProc(int channel, const SummaryProc& proc);
    // Every real-time result of a channel's crowd scene.
    void updateCrowdData(int channel, const VideoAnalysePacket* packet);

    // ---- recording
    bool start();
    void stop();
    bool isTimerRunning();
    // The one-second timer's procedure.
    void onTimer(unsigned long param);
    void onConfigVideoAnalyseGlobal(const char* name, const std::shared_ptr<Json::Value>& config);
    void onConfigVideoAnalyseRule(const char* name, const std::shared_ptr<Json::Value>& config);
    static bool needStart(const Json::Value& global);
    static bool isSupportLocalDataStore();

private:
    void initCrowdCaps();
    // Logs the capability list, one line per channel.
    void printCrowdCaps();
    std::vector<CrowdDistriRow> getCrowdDistriData(std::time_t now);
    void notifyStatSummary(const std::vector<CrowdDistriRow>& rows);
    void savefiveMinuteData(const std::vector<CrowdDistriRow>& rows);
    void saveOneHourData(std::time_t now);
    void checkVideoAnalyseRule(const Json::Value& oldRules, const Json::Value& newRules,
                               int channel);
    void setUpRecording();
    static bool validChannel(int channel) { return channel >= 0 && channel < crowdDistriChannels; }

    Json::Value m_crowdCaps;
    std::array<std::unique_ptr<CCrowdDistriMap>, crowdDistriChannels> m_holders;
    CTimer m_timer;
    CStatPeriods m_periods;
    std::mutex m_summaryMutex;
    std::map<int, std::unique_ptr<TProcList<SummaryProc>>> m_summary;
    std::mutex m_configMutex;
    Json::Value m_ruleConfig;
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_cfgMgrPtr;
    CCrowdDistriDBOpt* m_tables;
    Clock m_clock;
};

}  // namespace Intelli
}  // namespace Zorvan
