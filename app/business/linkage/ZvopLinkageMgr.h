// The process-wide master/slave camera linkage manager: one linkage strategy per (master channel,
// scene value) from the product definition's "MasterSlaveGroup", kept supplied with the
// configurations "MasterSlaveGlobal", "MasterSlaveGroup" and "VideoAnalyseModule", fed with the
// business lines' analysis results, and the request "masterSlaveGroup"."track" (manual track).
// The perimeter, object-detection and crowd-map lines hand it their results and stop the
// channel's strategy when they stop.
//
// Lock order: the configuration mutex before the strategy mutex; the token mutex is left before
// the strategy mutex is taken; dispatch to a strategy takes no manager lock (strategies live as
// long as the manager, and the manager as long as the process).
#pragma once

#include <json/json.h>

#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/components/PlatformInterfaces.h"
#include "shared/base/ComPtr.h"
#include "shared/base/Mutex.h"

namespace Zorvan {
namespace Memory {
class CPacket;
}

namespace Intelli {

class ILinkageStrategy;
class IExtConfigMgr;

class CZvopLinkageMgr {
public:
    // Resolved tokens kept for manual tracking; the oldest goes first.
    enum { tokenCacheMax = 64 };

    // The manager, created on first use; null when the product definition's "MasterSlaveGroup"
    // has no "GroupInfo" (no linkage on this camera).
    static CZvopLinkageMgr* instance();

    // Reads the product definition's groups, makes the strategies, takes the configurations and
    // registers the manual track (instance makes the process's one; tests make their own).
    CZvopLinkageMgr();
    // Detaches the configurations and the request, and frees the strategies.
    ~CZvopLinkageMgr();
    CZvopLinkageMgr(const CZvopLinkageMgr&) = delete;
    CZvopLinkageMgr& operator=(const CZvopLinkageMgr&) = delete;

    // The scene value of a scene-class name (scene-class name table), 255 for an unknown name.
    int getSceneValueToType(const std::string& className);
    // Under the manager's strategy lock: the strategy of (channel, scene value) when it exists and
    // is active, else null.
    ILinkageStrategy* getLinkageStrategy(int mainChannel, int sceneValue);
    // The same for a strategy whose global setting is enabled.
    ILinkageStrategy* getEnableStrategy(int mainChannel, int sceneValue);
    // Hands an analysis result to the strategy; nothing for a null strategy. Takes no lock.
    void dispatchIntelliData(ILinkageStrategy* strategy, const Json::Value& data,
                             Memory::CPacket* packet);
    // Stops the running strategy of the channel and scene class (an unknown class counts as 0);
    // the strategy stays and later results still reach it while it is active.
    void stopLinkageStrategy(int channel, const std::string& sceneName);
    // A copy of the master-to-slave channel table.
    std::map<int, std::list<int>> getMainSubMap();

    // The request "masterSlaveGroup"."track" {"token", "class", "objectID"}: false when the token
    // names no group or no enabled strategy serves it.
    bool manualTrack(int channel, const std::string& service, const std::string& method,
                     const Json::Value& params);
    // Asks the platform's "masterSlaveGroup" service for the group of a token ("Main", "Sub").
    bool getGroupInfoByToken(unsigned token, Json::Value& info);

    // The configuration procedures (configuration manager's thread).
    void onConfigMainSubGlobal(const char* name, const std::shared_ptr<Json::Value>& config);
    void onConfigMainSubGroup(const char* name, const std::shared_ptr<Json::Value>& config);
    void onConfigVideoAnalyseModule(const char* name, const std::shared_ptr<Json::Value>& config);

    // Any strategy of (channel, scene value), active or not (tests).
    ILinkageStrategy* findStrategy(int mainChannel, int sceneValue);
    size_t strategyCount();

private:
    typedef std::pair<int, int> StrategyKey;  // (master channel, scene value)

    void startLinkageStrategy(const Json::Value& groups);
    void constructDefaultConfig(unsigned count);
    void configureStrategies(const Json::Value& config, bool global);
    ILinkageStrategy* makeStrategy(int mainChannel, int sceneValue);

    std::shared_ptr<IExtConfigMgr> m_configMgr;
    Json::Value m_pGroupPd;
    std::map<StrategyKey, ILinkageStrategy*> m_mainStrategyMap;
    Infra::CMutex m_configMutex;
    Infra::CMutex m_strategyMutex;
    Infra::CMutex m_tokenMutex;
    Component::TComPtr<AppIntelli::IRPCServerRelay> m_rpcServer;
    bool m_trackRegistered;
    std::map<int, std::list<int>> m_mainSubMap;
    std::map<unsigned, std::pair<int, int>> m_tokenMap;
    std::deque<unsigned> m_tokenOrder;
    bool m_attached;
};

}  // namespace Intelli
}  // namespace Zorvan
