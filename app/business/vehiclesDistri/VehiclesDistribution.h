// The process-wide vehicle distribution component ("Intelli::VehiclesDistribution"): real-time
// per-rule counts to subscribers, the five-minute and hourly statistics rows, summaries to the
// statistics finder and the request "vehiclesDistribution"."getRealTimeVehiclesInfoByRegion".
#pragma once

#include <json/value.h>

#include "app/config/AlgRecords.h"
#include "shared/base/Component.h"
#include "shared/base/Function.h"

namespace Zorvan {
namespace Intelli {

class IVehiclesDistribution : public Component::IUnknown {
public:
    // (channel, real-time document)
    typedef Infra::TFunction2<void, int, const Json::Value&> RealTimeProc;
    // (summary document)
    typedef Infra::TFunction1<void, const Json::Value&> SummaryProc;

    // The vehicle count of the running "VehiclesDistri" analyser inside a region on the
    // 1024 grid; out["VehicleQuantity"] on success.
    virtual bool getRealTimeVehiclesInfoByRegion(int channel, const AlgPointArray& region,
                                                 Json::Value& out) = 0;
    virtual bool attachRealTimeProc(int channel, const RealTimeProc& proc) = 0;
    virtual bool detachRealTimeProc(int channel, const RealTimeProc& proc) = 0;
    // The platform's reserved operations: last error 0x10030010, answer 0.
    virtual int reservedOperation();
    virtual bool attachSummaryProc(int channel, const SummaryProc& proc) = 0;
    virtual bool detachSummaryProc(int channel, const SummaryProc& proc) = 0;

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IVehiclesDistribution* create() = 0;
        static const char* iid() { return "Intelli::VehiclesDistribution"; }
    };
};

}  // namespace Intelli
}  // namespace Zorvan
