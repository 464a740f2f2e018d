// The finder of one channel. The request service "videoStatisticsService" is registered once
// per process and routes each request to the finder of the request's channel.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "app/business/statistics/VideoStatisticsService.h"

namespace Zorvan {
namespace Intelli {

class CCrowdDistriDBOpt;
class CVehiclesDistriDBOpt;

// Registers "Intelli::VideoStatisticsService" (once per process).
void registerVideoStatisticsServiceFactory();

enum { videoStatisticsChannels = 32 };

class CVideoStatisticsService : public IVideoStatisticsService {
public:
    // The channel's finder, made on first use; null for a channel outside 0-31.
    static CVideoStatisticsService* instance(int channel);
    // The channel's finder when one was made, else null (requests never make one).
    static CVideoStatisticsService* find(int channel);

    // Tests make their own over their own tables (either may be null).
    CVideoStatisticsService(int channel, CCrowdDistriDBOpt* crowd, CVehiclesDistriDBOpt* vehicles);
    ~CVideoStatisticsService() override = default;

    void destroy() override {}
    Infra::CVersion getVersion() override;

    bool attach(const Json::Value& condition, const SummaryProc& proc) override;
    bool detach(const Json::Value& condition, const SummaryProc& proc) override;
    bool startFind(const Json::Value& condition, Json::Value& reply) override;
    bool doFind(const Json::Value& parameters, Json::Value& reply) override;
    bool stopFind(const Json::Value& parameters) override;

    // One request of the service (what the relay's procedure runs for this finder).
    bool handleRequest(const std::string& method, const Json::Value& request, Json::Value& reply);
    int channel() const { return m_channel; }

private:
    // The window, channel and names of a condition; false when it is not acceptable.
    struct Query;
    bool parseCondition(const Json::Value& condition, Query& query);
    bool countRows(const Query& query, int64_t& count);
    bool readPage(const Query& query, uint32_t begin, int count, Json::Value& reply);

    int m_channel;
    std::map<int32_t, Json::Value> m_conditionMap;
    std::mutex m_mutex;
    int32_t m_nextToken;
    CCrowdDistriDBOpt* m_crowd;
    CVehiclesDistriDBOpt* m_vehicles;
};

}  // namespace Intelli
}  // namespace Zorvan
