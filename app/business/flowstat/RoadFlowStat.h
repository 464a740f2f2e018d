// The flow statistics of the road scenes ("Traffic"): counts per channel, preset and lane
// (stored 1-based, 0 without lane) with "ClassType" 1, five-minute rows, day totals that replace
// their row and come back after a restart, the lane counts as overlay text, and the searches
// grouped by lane. CTrafficFlowStatImpl is the base that keeps the accumulators, threads, rows,
// overlay and search; CRoadFlowStatImpl adds the road configuration.
#pragma once

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include "app/business/flowstat/FlowStatDataBase.h"
#include "app/business/flowstat/StatThreads.h"
#include "app/business/flowstat/TrafficFlowStatImpl.h"
#include "platform/components/ExtConfigMgr.h"

namespace Zorvan {
namespace Intelli {

class CTrafficFlowStatImpl : public ITrafficFlowStatImpl {
public:
    struct FlowKey {
        int32_t channel;
        uint32_t presetID;
        int32_t lane;
        std::string tag;
        bool operator<(const FlowKey& o) const {
            return std::tie(channel, presetID, lane, tag) <
                   std::tie(o.channel, o.presetID, o.lane, o.tag);
        }
    };
    struct FlowCount {
        uint32_t vehicleFlow = 0;
        uint32_t nonVehicleFlow = 0;
        uint32_t humanFlow = 0;
        uint32_t classType = 0;
        bool changed = false;
    };
    struct FlowData {
        uint64_t startTime = 0;
        uint64_t endTime = 0;
        std::map<FlowKey, FlowCount> flowNum;
    };

    explicit CTrafficFlowStatImpl(FlowStatOptions options);
    ~CTrafficFlowStatImpl() override;

    bool stop() override;
    bool startFind(const Json::Value& condition, uint64_t& token, int64_t& totalCount) override;
    bool doFind(uint64_t token, uint64_t begin, uint64_t count, uint32_t& found,
                Json::Value& info) override;
    bool stopFind(uint64_t token) override;

    // One pass of each thread (the threads run them; tests drive them).
    void updatePass();
    void osdPass();
    bool saveFlowData(uint64_t now);
    bool saveShowFlowData(uint64_t now);
    int flowStatInterval() const { return m_flowStatInterval; }
    FlowCount dayCount(const FlowKey& key);
    std::string getOsdText(int32_t channel);

protected:
    virtual std::string buildOsdText(int32_t channel) = 0;
    virtual bool checkSceneType(const std::set<int32_t>& kinds) = 0;
    virtual std::map<FlowKey, FlowCount> getChannelFlowData(const std::map<FlowKey, FlowCount>& map,
                                                            int32_t channel);
    void switchThread();
    void updateAllScenesOsd(bool clearAll);
    void setOsd(int32_t channel);
    void clearOsd(int32_t channel);
    bool openFlowDataBase();
    bool openShowDataBase();
    uint64_t now() const { return static_cast<uint64_t>(m_clock()); }

    FlowStatOptions m_options;
    std::function<std::time_t()> m_clock;
    int32_t m_classType;
    std::mutex m_sceneMutex;
    std::map<uint32_t, FlowSceneEntry> m_scenes;
    int32_t m_channelNum;
    std::shared_ptr<IExtConfigMgr> m_configMgr;
    std::array<std::atomic<bool>, 16> m_osdEnable;
    int32_t m_flowStatInterval;
    CTrafficFlowStatDataBase m_flowDataBase;
    CTrafficFlowStatDataBase m_showDataBase;
    // A road search that found nothing has no page to hand out.
    CFlowFindResults m_findResults{false};
    std::mutex m_dataMutex;
    FlowData m_data5Min;
    FlowData m_data1Day;
    std::mutex m_textMutex;
    std::map<int32_t, std::string> m_lastOsdText;
    std::mutex m_configMutex;
    Json::Value m_flowTitles;
    std::atomic<bool> m_osdUpdate;
    std::set<int32_t> m_osdChannels;
    CStatThreads m_threads;
};

class CRoadFlowStatImpl : public CTrafficFlowStatImpl {
public:
    explicit CRoadFlowStatImpl(FlowStatOptions options = FlowStatOptions());
    ~CRoadFlowStatImpl() override;

    bool start(int32_t channel, int32_t presetID, const std::string& scene,
               const Json::Value& rules) override;
    bool stop() override;
    bool clearStat(const Traffic::StatInfo& info) override;
    bool appendFlowStat(int32_t count, int32_t typeMask, uint32_t utc, const std::string& scene,
                        int32_t presetID, int32_t channel) override;
    bool appendFlowStat(const Json::Value& event, int32_t count, int32_t typeMask, uint32_t utc,
                        const std::string& scene, int32_t presetID, int32_t channel) override;
    void updateConfig(int32_t channel, const Json::Value& rules) override;

    void onConfigRoadFlowStat(const char* name, const std::shared_ptr<Json::Value>& config);
    void onConfigVideoWidget(const char* name, const std::shared_ptr<Json::Value>& config);
    void onConfigVideoAnalyseGlobal(const char* name, const std::shared_ptr<Json::Value>& config);
    static void onVerifyConfigRoadFlowStat(const Json::Value& config, int& result);
    bool getCurrentDayFlowData();

protected:
    std::string buildOsdText(int32_t channel) override;
    bool checkSceneType(const std::set<int32_t>& kinds) override { return kinds.count(5) != 0; }
    std::map<FlowKey, FlowCount> getChannelFlowData(const std::map<FlowKey, FlowCount>& map,
                                                    int32_t channel) override;

private:
    bool count(int32_t lane, int32_t count, int32_t typeMask, const std::string& scene,
               int32_t presetID, int32_t channel);
    void applyRoadFlowStat(const Json::Value& config);
    void applyVideoWidget(const Json::Value& config);
    // False when no channel has a traffic scene (nothing more is done for the document).
    bool applyVideoAnalyseGlobal(const Json::Value& config);
    // Products that snap traffic ("MultiTraffic" "SupportSnapTraffic") get one "TrafficTollGate"
    // rule per lane of a channel's traffic scene, made from the "Traffic" rule template of the
    // custom template, in "VideoAnalyseRule".
    static bool isSupportSnapTraffic();
    void setDefaultTrafficTollGateRule(const Json::Value& channelDoc, Json::ArrayIndex channel);
    void applyRules(int32_t channel, const Json::Value& rules);
    static bool isOsdEnable(const Json::Value& title, const Json::Value& rules);

    Json::Value m_flowRules;
    std::map<uint32_t, std::map<uint32_t, int32_t>> m_statEnable;
    std::mutex m_laneMutex;
    std::map<uint32_t, std::map<uint32_t, std::set<int32_t>>> m_laneNumbers;
};

}  // namespace Intelli
}  // namespace Zorvan
