// The snapshot rule of the crowd distribution map ("CrowdDistriMap", large-model devices only):
// one scene picture per crowd event with its overlay, storage mark and event document. The task,
// its picture request and its mail information are those of the parking-space pictures.
#pragma once

#include <string>

#include "app/business/parkingSpace/ParkingSpaceSnapRule.h"

namespace Zorvan {
namespace Intelli {

class CCrowdDistriMapSnapRule : public CParkingSpaceSnapRule {
public:
    explicit CCrowdDistriMapSnapRule(const std::string& name);

    bool acceptEvent(const Json::Value&) override { return true; }
    bool initTask(const SnapTaskPtr& task, const Json::Value& event) override;
    int fillTaskInfo(const SnapTaskPtr& task, const Json::Value& event,
                     Json::Value& taskInfo) override;
    // The parking picture request, its frame numbers always unsigned.
    bool fillSnapEncodeInfo(const SnapTaskPtr& task, const Json::Value& event,
                            Json::Value& encodeInfo) override;
    void fillNormalInfo(const SnapTaskPtr& task, Json::Value& normalInfo) override;
    bool fillMailInfo(const SnapTaskPtr& task, const Json::Value& event,
                      Json::Value& mailInfo) override;
    void fillAlarm(const SnapTaskPtr& task, Json::Value& alarms) override;

    // The normal-picture entry of the task's first frame; false when the task holds none.
    bool fillCrowdNormalEntry(const SnapTaskPtr& task, Json::Value& normalInfo);
};

}  // namespace Intelli
}  // namespace Zorvan
