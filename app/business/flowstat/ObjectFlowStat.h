// The object flow statistics of the object-detect scenes: per channel and preset the passing
// motor vehicles, non-motor vehicles and people, five-minute rows ("ClassType" 0, lane 0), the
// day totals shown as overlay text and kept in the day-total table, and grouped searches.
#pragma once

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "app/business/flowstat/FlowStatDataBase.h"
#include "app/business/flowstat/StatThreads.h"
#include "app/business/flowstat/TrafficFlowStatImpl.h"
#include "platform/components/ExtConfigMgr.h"

namespace Zorvan {
namespace Intelli {

class CObjectFlowStat : public ITrafficFlowStatImpl {
public:
    struct ObjectFlowCount {
        uint32_t vehicleFlow = 0;
        uint32_t nonVehicleFlow = 0;
        uint32_t humanFlow = 0;
        uint32_t classType = 0;
    };
    // channel -> preset -> tag -> counts
    typedef std::map<uint32_t, std::map<uint32_t, std::map<std::string, ObjectFlowCount>>> FlowMap;

    explicit CObjectFlowStat(FlowStatOptions options = FlowStatOptions());
    ~CObjectFlowStat() override;
    CObjectFlowStat(const CObjectFlowStat&) = delete;
    CObjectFlowStat& operator=(const CObjectFlowStat&) = delete;

    bool start(int32_t channel, int32_t presetID, const std::string& scene,
               const Json::Value& rules) override;
    bool stop() override;
    bool startFind(const Json::Value& condition, uint64_t& token, int64_t& totalCount) override;
    bool doFind(uint64_t token, uint64_t begin, uint64_t count, uint32_t& found,
                Json::Value& info) override;
    bool stopFind(uint64_t token) override;
    bool clearStat(const Traffic::StatInfo& info) override;
    bool appendFlowStat(int32_t count, int32_t typeMask, uint32_t utc, const std::string& scene,
                        int32_t presetID, int32_t channel) override;
    void updateConfig(int32_t channel, const Json::Value& rules) override;

    // One pass of each thread (the threads run them; tests drive them).
    void updatePass();
    void osdPass();

    int flowStatInterval() const { return m_flowStatInterval; }
    ObjectFlowCount dayCount(uint32_t channel, uint32_t preset);
    ObjectFlowCount fiveMinuteCount(uint32_t channel, uint32_t preset);
    std::string osdText(uint32_t channel);

    void onConfigTrafficFlowStat(const char* name, const std::shared_ptr<Json::Value>& config);
    void onConfigVideoWidget(const char* name, const std::shared_ptr<Json::Value>& config);
    void onConfigVideoAnalyseGlobal(const char* name, const std::shared_ptr<Json::Value>& config);
    static void onVerifyConfigTrafficFlowStat(const Json::Value& config, int& result);

private:
    // Whether the product keeps direction statistics: the five-minute table then holds 14 days.
    bool isSupportDirectionStats();
    bool openDatabase();
    bool getCurrentDayFlowData();
    void applyTrafficFlowStat(const Json::Value& config);
    void applyVideoWidget(const Json::Value& config);
    void applyRules(int32_t channel, const Json::Value& rules);
    bool isObjectDetectScene(uint32_t channel, uint32_t preset);
    static bool checkSceneType(const std::set<int32_t>& kinds);
    static bool isOsdEnable(const Json::Value& title, const Json::Value& rules, int kind);
    std::string getOsdText(uint32_t channel, int kind);
    // The overlay text of the channel's day counts under its registered preset.
    std::string getObjectFlowStatTitleString(uint32_t channel, int32_t preset);
    void setOsd(uint32_t channel, int kind);
    void clearOsd(uint32_t channel);
    void updateAllScenesOsd(bool clearAll);
    bool saveRow(CTrafficFlowStatDataBase& table, const ObjectFlowCount& count, uint32_t preset,
                 uint32_t channel, const std::string& tag, uint64_t startTime, bool replace);
    void switchThread();
    std::time_t now() const { return m_clock(); }

    FlowStatOptions m_options;
    std::function<std::time_t()> m_clock;
    std::map<uint32_t, FlowSceneEntry> m_scenes;
    int32_t m_flowStatInterval;
    int32_t m_osdInterval;
    CTrafficFlowStatDataBase m_flowDataBase;
    CTrafficFlowStatDataBase m_showDataBase;
    CFlowFindResults m_findResults;
    std::atomic<bool> m_osdUpdate;
    std::atomic<bool> m_showUpdate;
    std::array<std::array<std::atomic<bool>, 6>, 16> m_osdEnable;
    std::map<uint32_t, std::map<uint32_t, int32_t>> m_statEnable;  // StatEnableMap
    FlowMap m_data5Min;
    FlowMap m_data1Day;
    uint64_t m_5MinStart, m_5MinEnd, m_dayStart, m_dayEnd;
    std::mutex m_dataMutex;
    std::mutex m_configMutex;
    std::mutex m_sceneMutex;
    Json::Value m_flowTitles;
    Json::Value m_objectFlowRules;
    int32_t m_channelNum;
    std::shared_ptr<IExtConfigMgr> m_configMgr;
    std::mutex m_osdTextMutex;
    std::string m_lastOsdText;

    // The update and overlay threads (last member: they stop before the rest goes).
    CStatThreads m_threads;
};

}  // namespace Intelli
}  // namespace Zorvan
