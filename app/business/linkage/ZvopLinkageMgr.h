// The process-wide master/slave camera linkage manager: one linkage strategy per (master channel,
// scene value) from the product definition's "MasterSlaveGroup", fed with the business lines'
// analysis results. The perimeter and object-detection lines hand it their non-real-time results
// and stop the channel's strategy when they stop.
//
// Only the interface lives here so far; the manager and its strategies come with the camera
// linkage subsystem.
#pragma once

#include <json/json.h>

#include <list>
#include <map>
#include <string>

namespace Zorvan {
namespace Memory {
class CPacket;
}

namespace Intelli {

class ILinkageStrategy;

class CZvopLinkageMgr {
public:
    // The manager, created on first use; null when the product definition's "MasterSlaveGroup"
    // has no "GroupInfo" (no linkage on this camera).
    static CZvopLinkageMgr* instance();

    // The scene value of a scene-class name (scene-class name table), 255 for an unknown name.
    int getSceneValueToType(const std::string& className);
    // Under the manager's strategy lock: the strategy of (channel, scene value) when it exists and
    // is active, else null.
    ILinkageStrategy* getLinkageStrategy(int mainChannel, int sceneValue);
    // The same for a strategy whose global setting is enabled.
    ILinkageStrategy* getEnableStrategy(int mainChannel, int sceneValue);
    // Hands an analysis result to the strategy; nothing for a null strategy. Takes no lock:
    // strategies live as long as the process.
    void dispatchIntelliData(ILinkageStrategy* strategy, const Json::Value& data,
                             Memory::CPacket* packet);
    // Stops the running strategy of the channel and scene class (an unknown class counts as 0);
    // the strategy stays and later results still reach it while it is active.
    void stopLinkageStrategy(int channel, const std::string& sceneName);
    // A copy of the master-to-slave channel table.
    std::map<int, std::list<int>> getMainSubMap();
};

}  // namespace Intelli
}  // namespace Zorvan
