// The plate lists of traffic products: the red list (trusted cars, "TrafficTrustCar"), the black
// list (suspicious cars, "TrafficSuspiciousCar") and the not-allow list configurations with their
// defaults, checks and changes; the record databases of the two lists; and the request services
// "RecordUpdater", "RecordFinder" and "RecordUpdaterComprehensive" over them.
#pragma once

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/components/PlatformInterfaces.h"
#include "shared/base/ComPtr.h"

namespace Zorvan {
namespace Intelli {

class IExtConfigMgr;

class CTrafficBlackRedList {
public:
    typedef std::vector<std::vector<uint32_t>> PositionTable;

    // The plate-list object, made on first use when the product offers plate lists; null
    // otherwise (each call then asks again).
    static CTrafficBlackRedList* instance();
    // Whether the product offers plate lists: its "Private" item names a plate-list database, or
    // its first gate entry of "MultiTraffic" is there.
    static bool supportTrafficList();

    // Registers the configurations, configures the list databases and the request services.
    // The program's object lives until the process ends; one made elsewhere (tests) takes its
    // registrations back when it goes.
    CTrafficBlackRedList();
    ~CTrafficBlackRedList();
    CTrafficBlackRedList(const CTrafficBlackRedList&) = delete;
    CTrafficBlackRedList& operator=(const CTrafficBlackRedList&) = delete;

    // Flag vectors of length n with exactly m flags 1, in the order of the position tables
    // (n = 4, m = 2: 1100, 1010, 0110, 1001, 0101, 0011); empty for n < m or a table beyond
    // maxCombinations.
    static PositionTable getCombination(uint32_t n, uint32_t m);
    static constexpr size_t maxCombinations = 4096;
    static constexpr uint32_t maxPositions = 64;

    // The configuration procedures (the configuration manager calls them on its threads).
    void onVerifyTrafficTrustCar(const Json::Value& config, int& result);
    void onVerifyTrafficSuspiciousCar(const Json::Value& config, int& result);
    void onConfigTrafficTrustCar(const char* name, const std::shared_ptr<Json::Value>& config);
    void onConfigTrafficSuspiciousCar(const char* name, const std::shared_ptr<Json::Value>& config);
    void onConfigTrafficNotAllowlistCar(const char* name,
                                        const std::shared_ptr<Json::Value>& config);

    // The request services (the relay calls them on its threads, several at once).
    bool frServerFunc(int, const std::string& service, const std::string& method,
                      const Json::Value& request, const BPTool::CBinaryData& data,
                      Json::Value& reply, BPTool::CBinaryData& replyData);
    bool frServerFindFunc(int, const std::string& service, const std::string& method,
                          const Json::Value& request, const BPTool::CBinaryData& data,
                          Json::Value& reply, BPTool::CBinaryData& replyData);
    bool frComprehensiveServerFunc(int, const std::string& service, const std::string& method,
                                   const Json::Value& request, const BPTool::CBinaryData& data,
                                   Json::Value& reply, BPTool::CBinaryData& replyData);

    // Object id -> list name of the lists the request services address.
    const std::map<uint32_t, std::string>& objectNames() const { return m_objectNameMap; }
    uint32_t objectId() const { return m_objectId; }

    // What the red-list configuration set (a copy, under the object's lock).
    struct RedListSettings {
        bool redListEnable = false;
        bool patternEnable = false;
        uint32_t minLength = 0;
        std::vector<std::string> careWords;
        std::vector<std::string> matchingRules;
        PositionTable patternTable;
        bool vagueEnable = false;
        bool provErrorEnable = false;
        uint32_t reduceAtHead = 0;
        uint32_t reduceAtTail = 0;
        uint32_t addAtHead = 0;
        uint32_t addAtTail = 0;
        uint32_t errorWordCount = 0;
        uint32_t vaguePositionCount = 0;
        // Pairs and tables of every change so far, the last change's at the end.
        std::vector<std::pair<std::string, std::string>> equalWords;
        std::vector<PositionTable> vagueTables;
    };
    RedListSettings redListSettings();
    bool blackListEnable() const { return m_blackListEnable; }

private:
    void initTrafficPlateList();
    void registerServices();
    std::string listNameOf(const Json::Value& request) const;
    uint32_t objectIdOf(const std::string& name) const;

    std::mutex m_mutex;  // the red-list settings
    RedListSettings m_red;
    std::atomic<bool> m_blackListEnable{false};
    std::mutex m_documentMutex;  // the last applied documents of the black and not-allow lists
    std::shared_ptr<IExtConfigMgr> m_pIConfigManager;
    Component::TComPtr<AppIntelli::IRPCServerRelay> m_relay;
    std::map<uint32_t, std::string> m_objectNameMap;
    const uint32_t m_objectId;
    Json::Value m_trustCar;
    Json::Value m_suspiciousCar;
    Json::Value m_notAllowlistCar;
};

}  // namespace Intelli
}  // namespace Zorvan
