// The traffic flow statistics service ("Traffic::TrafficFlowStat"): the single entry point of
// the flow counting of the object-detect and traffic scenes. It keeps one implementation per
// scene and forwards to it the business lines' life-cycle calls and counts and the searches of
// the request service "trafficFlowStat". Products without flow statistics have no service.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

#include "shared/base/Component.h"

namespace Zorvan {
namespace Traffic {

// A clear request: the day totals of a channel, lane, preset and kinds.
struct StatInfo {
    int32_t channel;
    int32_t lane;
    uint32_t typeMask;  // 1 people, 2 motor vehicles, 4 non-motor vehicles
    int32_t presetID;
};

class ITrafficFlowStat : public Component::IUnknown {
public:
    virtual int reservedOperation6() { return 0; }
    virtual bool stop() = 0;
    virtual int reservedOperation8() { return 0; }
    virtual int reservedOperation9() { return 0; }
    // A search: its token and the number of groups found.
    virtual bool startFind(const Json::Value& condition, uint64_t& token, int64_t& totalCount) = 0;
    // A page of a search: at most count groups from begin.
    virtual bool doFind(uint64_t token, uint64_t begin, uint64_t count, uint32_t& found,
                        Json::Value& info) = 0;
    virtual bool stopFind(uint64_t token) = 0;
    virtual bool clearStat(const StatInfo& info) = 0;
    virtual bool appendFlowStat(int32_t count, int32_t typeMask, uint32_t utc,
                                const std::string& scene, int32_t presetID, int32_t channel) = 0;
    virtual bool appendFlowStat(const Json::Value& event, int32_t count, int32_t typeMask,
                                uint32_t utc, const std::string& scene, int32_t presetID,
                                int32_t channel) = 0;

    class IFactory : public Component::IFactoryUnknown {
    public:
        // The service, or null on a product without flow statistics.
        virtual ITrafficFlowStat* create() = 0;
        static const char* iid() { return "Traffic::TrafficFlowStat"; }
    };
};

}  // namespace Traffic
}  // namespace Zorvan
