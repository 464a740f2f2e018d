// The business of the perimeter line on one video channel: PTZ tracking of alarmed objects and
// patrol linkage on the real-time path, master/slave linkage on the non-real-time path, and the
// request method "devIntelliTracker"."trackObject" through which a client has the camera track
// a box.
#pragma once

#include <json/json.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/framework/IntelliBusiness.h"

namespace Zorvan {
namespace Intelli {

class CZvopLinkageMgr;

class CNormalBusiness : public CIntelliBasicBusiness {
public:
    CNormalBusiness(int channel, const std::string& sceneTypeName);
    ~CNormalBusiness() override;

    void stop() override;
    bool isSupportedSubstatus() override;
    void onNotRealTimeAnalyseData(int channel, int sceneCode, Memory::CPacket& packet,
                                  const Json::Value& doc) override;
    void onRealTimeAnalyseData(int channel, int sceneCode, Memory::CPacket& packet,
                               const Json::Value& doc) override;
    void onRuleUpdate(const Json::Value& rules) override;

    // "devIntelliTracker"."trackObject": tracks params."object"."BoundingBox"; on success the
    // analysis stops and the rule frames are no longer drawn.
    bool trackObject(int channel, const Json::Value& params);
    // Whether an object type may be tracked for a rule type ("Normal".<rule
    // type>."TrackObjectTypes").
    bool isTrackType(const std::string& ruleType, int objectType) const;

protected:
    void trackFromExtraInfo(int channel, const Json::Value& extraInfo);

    CZvopLinkageMgr* m_linkageMgr;
    std::map<std::string, std::set<int>> m_trackObjectTypes;
    std::vector<bool> m_supportWarnEvent;

private:
    Component::TComPtr<AppIntelli::IRPCServerRelay> m_relay;
    bool m_trackRegistered;
};

}  // namespace Intelli
}  // namespace Zorvan
