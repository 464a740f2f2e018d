// The intelligent parking statistics of one channel (0-31): per parking rule the occupied and
// free spaces, fed by the parking-space line's status records, summarised to the statistics
// finder and handed packed to the flow statistics overlay.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "app/business/vehiclesDistri/ProcList.h"
#include "app/business/vehiclesDistri/VehiclesDistribution.h"
#include "platform/components/ExtConfigMgr.h"

namespace Zorvan {
namespace Intelli {

struct ParkingOpenArea {
    uint32_t id;
    uint32_t parkingNum;
};

struct ParkingPlanArea {
    uint32_t id;
    uint32_t isUsed;
};

struct ParkingSpaceInfo {
    int32_t channel = 0;
    int32_t planId = 0;
    uint32_t utc = 0;
    uint32_t type = 0;  // 1 planned spaces, 2 open area
    uint32_t totalNum = 0;
    uint32_t ruleId = 0;
    std::vector<ParkingOpenArea> openArea;
    std::vector<ParkingPlanArea> planArea;
};

enum { parkingServerChannels = 32 };

class VideoIntelliParkingServer {
public:
    typedef IVehiclesDistribution::SummaryProc SummaryProc;
    struct Count {
        int32_t totalNum;        // occupied
        int32_t totalRemainNum;  // free
    };

    // Null for a channel outside 0-31.
    static VideoIntelliParkingServer* instance(int channel);

    // Tests make their own; the process's come from instance().
    explicit VideoIntelliParkingServer(int channel);
    ~VideoIntelliParkingServer();
    VideoIntelliParkingServer(const VideoIntelliParkingServer&) = delete;
    VideoIntelliParkingServer& operator=(const VideoIntelliParkingServer&) = delete;

    bool attachSummaryProc(const Json::Value& condition, const SummaryProc& proc);
    bool detachSummaryProc(const Json::Value& condition, const SummaryProc& proc);
    void updateParkingStat(const ParkingSpaceInfo& info);

    void onConfigVideoAnalyseRule(const char* name, const std::shared_ptr<Json::Value>& config);
    void onConfigVideoAnalyseModule(const char* name, const std::shared_ptr<Json::Value>& config);
    void onConfigVideoAnalyseGlobal(const char* name, const std::shared_ptr<Json::Value>& config);
    void onVerifyVideoAnalyseRule(const Json::Value& proposed, int& result);

    // The totals of all rules, each saturated at 16 bits: occupied low, free high.
    uint32_t getParkingCount();
    std::map<uint32_t, Count> counts();

private:
    void initRule(const Json::Value& rules, bool keepCounts);
    void afterRuleChange();
    void changeFlowStat(int channel, uint32_t utc);

    int m_channel;
    TProcList<SummaryProc> m_summary;
    std::mutex m_mutex;
    std::map<uint32_t, Count> m_ruleCount;
    Json::Value m_ruleConfig;
    Json::Value m_moduleConfig;
    std::shared_ptr<IExtConfigMgr> m_configMgr;
};

}  // namespace Intelli
}  // namespace Zorvan
