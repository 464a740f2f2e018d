// The flow statistics of one scene, as the traffic flow statistics service drives them.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <set>
#include <string>

#include "app/business/flowstat/TrafficFlowStat.h"

namespace Zorvan {
namespace Intelli {

class ITrafficFlowStatImpl {
public:
    virtual ~ITrafficFlowStatImpl() = default;
    virtual bool start(int32_t channel, int32_t presetID, const std::string& scene,
                       const Json::Value& rules) = 0;
    virtual bool stop() = 0;
    virtual bool startFind(const Json::Value& condition, uint64_t& token, int64_t& totalCount) = 0;
    virtual bool doFind(uint64_t token, uint64_t begin, uint64_t count, uint32_t& found,
                        Json::Value& info) = 0;
    virtual bool stopFind(uint64_t token) = 0;
    virtual bool clearStat(const Traffic::StatInfo& info) = 0;
    virtual bool appendFlowStat(int32_t count, int32_t typeMask, uint32_t utc,
                                const std::string& scene, int32_t presetID, int32_t channel) = 0;
    virtual bool appendFlowStat(const Json::Value& event, int32_t count, int32_t typeMask,
                                uint32_t utc, const std::string& scene, int32_t presetID,
                                int32_t channel) {
        (void)event, (void)count, (void)typeMask, (void)utc, (void)scene, (void)presetID,
            (void)channel;
        return false;
    }
    virtual void updateConfig(int32_t channel, const Json::Value& rules) = 0;
};

// The small number of a scene name: "Gate" 1, "NumberStat"/"StereoNumber" 2, "ObjectDetect" 3,
// "Traffic" 5, any other 4.
int getSceneKind(const std::string& scene);

// The scene registered on a channel: one preset and the kinds of the scenes that use it.
struct FlowSceneEntry {
    int32_t presetID = 0;
    std::set<int32_t> kinds;
};

// What the flow statistics read of time and whether they run their own threads: tests drive
// the passes themselves on a clock of their own.
struct FlowStatOptions {
    // Local calendar time of now, in seconds counted as UTC; null: the system clock.
    std::function<std::time_t()> clock;
    bool runThreads = true;
    // The database directory (a camera path).
    std::string directory = "/mnt/appdata/Database";
};

}  // namespace Intelli
}  // namespace Zorvan
