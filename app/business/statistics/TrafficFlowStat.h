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

    // The service, or null on a device without it. It is made on first use: the object-detect
    // snapshot rule asks for it while the business lines start, before the start-up's product
    // services are made, and keeps what it got.
    static CTrafficFlowStat* instance() {
        CTrafficFlowStat* service = slot().load();
        if (service == nullptr) {
            if (void (*make)() = maker().load()) make();
            service = slot().load();
        }
        return service;
    }
    // The service as it is, without making it.
    static CTrafficFlowStat* current() { return slot().load(); }
    // The implementation registers itself when it is made (and with null when it goes).
    static void setInstance(CTrafficFlowStat* service) { slot().store(service); }
    // The implementation's library registers how to make it (the make installs the instance
    // when the device supports the statistics, nothing otherwise).
    static void setMaker(void (*make)()) { maker().store(make); }

private:
    static std::atomic<CTrafficFlowStat*>& slot() {
        static std::atomic<CTrafficFlowStat*> s_service{nullptr};
        return s_service;
    }
    static std::atomic<void (*)()>& maker() {
        static std::atomic<void (*)()> s_maker{nullptr};
        return s_maker;
    }
};

}  // namespace Intelli
}  // namespace Zorvan
