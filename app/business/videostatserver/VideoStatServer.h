// The video statistics server of a channel ("Intelli::VideoStatServer"): the people-counting
// statistics of the channel's counting areas, their searches and summaries. One server per
// channel 0-31; the factory's create(channel) makes and initialises that channel's server.
#pragma once

#include <json/value.h>

#include <cstdint>

#include "shared/base/Component.h"
#include "shared/base/Function.h"

namespace Zorvan {
namespace Intelli {

class IVideoStatServer : public Component::IUnknown {
public:
    typedef Infra::TFunction1<void, const Json::Value&> SummaryProc;

    // The counts of one area, by rule type ("NumberStat", "ManNumDetection", "QueueDetection").
    struct InsideMan {
        uint16_t channel;
        uint8_t plan;
        uint8_t area;
        uint64_t reserved;
        const char* ruleType;
        uint32_t values[8];
    };

    virtual bool start() = 0;
    virtual bool stop() = 0;
    virtual bool appendEnterExitNum(uint32_t ignored, uint32_t entered, uint32_t exited) = 0;
    virtual bool attach(const SummaryProc& proc) = 0;
    virtual bool detach(const SummaryProc& proc) = 0;
    virtual bool getChannelSummary(Json::Value& summary) = 0;
    virtual bool startFind(const Json::Value& condition, uint32_t& token, int32_t& totalCount) = 0;
    virtual bool doFind(uint32_t token, uint64_t begin, uint64_t count, uint64_t& found,
                        Json::Value& items) = 0;
    virtual bool stopFind(uint32_t token) = 0;
    virtual bool clearSectionStat() = 0;
    virtual bool updateInsideCount(uint32_t ignored, int32_t count) = 0;
    virtual bool appendInsideMan(const char* ruleType, uint32_t insideAtEntry, uint32_t enterTime,
                                 uint32_t exitTime) = 0;
    virtual bool appendInsideMan(InsideMan& record) = 0;
    virtual bool clearAreaSectionStat(int32_t plan, int32_t area) = 0;
    virtual bool getAreaInfo(Json::Value& info) = 0;
    virtual bool attachStatistics(const Json::Value& condition, const SummaryProc& proc) = 0;
    virtual bool detachStatistics(const SummaryProc& proc) = 0;
    virtual bool getSummary(const Json::Value& condition, Json::Value& summary) = 0;
    virtual bool getMethodAlias(Json::Value& alias) = 0;

    class IFactory : public Component::IFactoryUnknown {
    public:
        // The channel's server (made and initialised on first use); null outside 0-31.
        virtual IVideoStatServer* create(int channel) = 0;
        static const char* iid() { return "Intelli::VideoStatServer"; }
    };
};

}  // namespace Intelli
}  // namespace Zorvan
