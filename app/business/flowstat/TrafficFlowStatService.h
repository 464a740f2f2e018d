// The process's traffic flow statistics service: one implementation per scene ("ObjectDetect":
// object flow, "Traffic": road flow), created on first use; searches routed by tokens of the
// service's own.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/business/flowstat/TrafficFlowStat.h"
#include "app/business/flowstat/TrafficFlowStatImpl.h"

namespace Zorvan {
namespace Intelli {

// Registers "Traffic::TrafficFlowStat" (once per process).
void registerTrafficFlowStatFactory();

class CTrafficFlowStat;

class CTrafficFlowStatService : public Traffic::ITrafficFlowStat {
public:
    // Makes the implementation of a scene (null for a scene without flow statistics).
    typedef std::function<std::shared_ptr<ITrafficFlowStatImpl>(const std::string& scene)>
        ImplMaker;

    // The service, made on first use on a product that declares flow statistics; else null.
    static CTrafficFlowStatService* instance();
    // Whether the product definition's "FlowStat" declares a kind; the masks per entry.
    static bool isFlowStatSupported(std::vector<uint32_t>* channelCaps = nullptr);

    // Tests make their own with their implementations; the process's makes CObjectFlowStat and
    // CRoadFlowStatImpl.
    explicit CTrafficFlowStatService(ImplMaker maker);
    ~CTrafficFlowStatService() override;

    void destroy() override {}
    Infra::CVersion getVersion() override;

    bool start(uint32_t channel, int32_t presetID, const std::string& scene,
               const Json::Value& rules);
    bool stop() override;
    void updateConfig(const std::string& scene, uint32_t channel, const Json::Value& rules);
    bool startFind(const Json::Value& condition, uint64_t& token, int64_t& totalCount) override;
    bool doFind(uint64_t token, uint64_t begin, uint64_t count, uint32_t& found,
                Json::Value& info) override;
    bool stopFind(uint64_t token) override;
    bool clearStat(const Traffic::StatInfo& info) override;
    bool appendFlowStat(int32_t count, int32_t typeMask, uint32_t utc, const std::string& scene,
                        int32_t presetID, int32_t channel) override;
    bool appendFlowStat(const Json::Value& event, int32_t count, int32_t typeMask, uint32_t utc,
                        const std::string& scene, int32_t presetID, int32_t channel) override;

    // The business lines' view of this service (what CTrafficFlowStat::instance answers).
    CTrafficFlowStat* lineView() const;

    // One request of "trafficFlowStat" (what the relay's procedure runs).
    bool handleRequest(const std::string& method, const Json::Value& request, Json::Value& reply);
    // Registers the request service with the platform's relay.
    void serveRequests();
    // The implementation of a scene, made on first use; null for a scene without one.
    std::shared_ptr<ITrafficFlowStatImpl> getFlowStatImpl(const std::string& scene);

private:
    struct Search {
        std::shared_ptr<ITrafficFlowStatImpl> impl;
        uint64_t implToken;
    };
    bool findSearch(uint64_t token, Search& search);

    ImplMaker m_maker;
    std::mutex m_implMutex;
    std::map<std::string, std::shared_ptr<ITrafficFlowStatImpl>> m_impls;
    std::mutex m_tokenMutex;
    std::map<uint64_t, Search> m_tokens;
    uint64_t m_nextToken;
    bool m_serving;
    std::shared_ptr<class CTrafficFlowStatBridge> m_bridge;
};

}  // namespace Intelli
}  // namespace Zorvan
