// The video statistics finder ("Intelli::VideoStatisticsService"): one per channel 0-31. It
// searches the stored crowd and vehicle distribution statistics in three steps (startFind,
// doFind, stopFind) and passes summary subscriptions of its channel to the crowd map, the
// vehicle distribution or the parking statistics server.
#pragma once

#include <json/value.h>

#include "shared/base/Component.h"
#include "shared/base/Function.h"
#include "shared/base/LastError.h"

namespace Zorvan {
namespace Intelli {

class IVideoStatisticsService : public Component::IUnknown {
public:
    typedef Infra::TFunction1<void, const Json::Value&> SummaryProc;

    // condition "Type": 1 crowd, 2 vehicles, 3 or 5 parking.
    virtual bool attach(const Json::Value& condition, const SummaryProc& proc) = 0;
    virtual bool detach(const Json::Value& condition, const SummaryProc& proc) = 0;
    virtual int reservedOperation8() { return 0; }
    // reply: "TotalCount", "Token".
    virtual bool startFind(const Json::Value& condition, Json::Value& reply) = 0;
    // parameters: "Token", "BeginNumber", "Count" (1-64); reply: "Info", "Found".
    virtual bool doFind(const Json::Value& parameters, Json::Value& reply) = 0;
    virtual bool stopFind(const Json::Value& parameters) = 0;
    virtual int reservedOperation12() { return 0; }
    // Operations kept for later versions of the interface: each sets the last error.
#define KV_FINDER_RESERVED(n)                                   \
    virtual int reservedOperation##n() {                        \
        Infra::setLastError(Component::errorReservedOperation); \
        return 0;                                               \
    }
    KV_FINDER_RESERVED(13)
    KV_FINDER_RESERVED(14)
    KV_FINDER_RESERVED(15)
    KV_FINDER_RESERVED(16)
    KV_FINDER_RESERVED(17)
    KV_FINDER_RESERVED(18)
    KV_FINDER_RESERVED(19)
    KV_FINDER_RESERVED(20)
    KV_FINDER_RESERVED(21)
    KV_FINDER_RESERVED(22)
    KV_FINDER_RESERVED(23)
    KV_FINDER_RESERVED(24)
    KV_FINDER_RESERVED(25)
    KV_FINDER_RESERVED(26)
    KV_FINDER_RESERVED(27)
    KV_FINDER_RESERVED(28)
    KV_FINDER_RESERVED(29)
    KV_FINDER_RESERVED(30)
    KV_FINDER_RESERVED(31)
    KV_FINDER_RESERVED(32)
    KV_FINDER_RESERVED(33)
    KV_FINDER_RESERVED(34)
    KV_FINDER_RESERVED(35)
    KV_FINDER_RESERVED(36)
    KV_FINDER_RESERVED(37)
#undef KV_FINDER_RESERVED

    class IFactory : public Component::IFactoryUnknown {
    public:
        // The finder of the channel (made on first use and then initialised); null for a
        // channel outside 0-31.
        virtual IVideoStatisticsService* create(int channel) = 0;
        static const char* iid() { return "Intelli::VideoStatisticsService"; }
    };
};

// Makes sure the finder of a channel exists (the scenes whose rows it searches call it as they
// start), through its registered factory: nothing when the factory is not registered.
inline void ensureVideoStatisticsService(int channel) {
    Component::IClient* client = nullptr;
    auto* finders = dynamic_cast<IVideoStatisticsService::IFactory*>(
        Component::Detail::CComponentHelper::getComponentFactory(
            IVideoStatisticsService::IFactory::iid(), Component::ClassID::local,
            Component::ServerInfo::none, client));
    if (finders != nullptr) finders->create(channel);
}

}  // namespace Intelli
}  // namespace Zorvan
