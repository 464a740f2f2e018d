// The flow statistics service ("Intelli::FlowStat"): shows a parking channel's counts (cars and
// remaining spaces) as an overlay line. The parking statistics server hands it every change.
// Every operation has a default body: last error 0x10030010, false.
#pragma once

#include <cstdint>

#include <json/value.h>

#include "shared/base/Component.h"
#include "shared/base/LastError.h"

namespace Zorvan {
namespace Intelli {

struct FlowStatChange {
    int32_t channel;
    // Low 16 bits: the total number (cars); high 16 bits: the remaining parking spaces.
    uint32_t counts;
    int32_t type;  // 1: parking counts
    uint64_t value;
};

struct FlowStatQueryResult {
    uint8_t bytes[32];
};

class IFlowStat : public Component::IUnknown {
public:
    virtual bool reservedCall() { return true; }
    virtual bool queryFlowStat(const Json::Value& info, FlowStatQueryResult& result) {
        (void)info;
        (void)result;
        return unsupported();
    }
    virtual bool changeFlowStat(const FlowStatChange& change) {
        (void)change;
        return unsupported();
    }

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IFlowStat* create() = 0;
        static const char* iid() { return "Intelli::FlowStat"; }
    };

protected:
    static bool unsupported() {
        Infra::setLastError(0x10030010);
        return false;
    }
};

}  // namespace Intelli
}  // namespace Zorvan
