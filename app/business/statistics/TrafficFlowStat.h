// The process-wide traffic-flow statistics service: counts passing persons, vehicles and non-motor
// vehicles per channel and preset for the scene classes that configure it. Devices without flow
// statistics have no service: instance() is null until an implementation installs itself.
#pragma once

#include <json/json.h>

#include <atomic>
#include <ctime>
#include <string>

namespace Zorvan {
namespace Intelli {

class CTrafficFlowStat {
public:
    // The kind bits of appendFlowStat.
    enum : unsigned { flowPerson = 1, flowVehicle = 2, flowNonMotor = 4 };

    virtual ~CTrafficFlowStat() = default;

    // Starts the implementation of the scene class for the channel and preset.
    virtual bool start(unsigned channel, int presetId, const std::string& sceneClass,
                       const Json::Value& ruleConfig) = 0;
    // Stops every implementation.
    virtual void stop() = 0;
    // Applies changed rules ("Rule" of the business configuration).
    virtual void updateRule(const std::string& sceneClass, unsigned channel,
                            const Json::Value& rules) = 0;
    // Counts passing objects of one kind when that kind is configured for channel and preset.
    virtual void appendFlowStat(unsigned count, unsigned kind, time_t utc,
                                const std::string& sceneClass, int presetId, unsigned channel) = 0;

    // The service, or null on a device without it.
    static CTrafficFlowStat* instance() { return slot().load(); }
    // The implementation registers itself at start-up (and with null when it goes).
    static void setInstance(CTrafficFlowStat* service) { slot().store(service); }

private:
    static std::atomic<CTrafficFlowStat*>& slot() {
        static std::atomic<CTrafficFlowStat*> s_service{nullptr};
        return s_service;
    }
};

}  // namespace Intelli
}  // namespace Zorvan
