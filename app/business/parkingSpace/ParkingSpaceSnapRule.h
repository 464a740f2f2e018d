// The snapshot rule of the parking-space line ("ParkingSpace"): one scene picture per parking
// event with the channel's overlay titles, and the event document of the picture. Every task is
// complete with its first event.
#pragma once

#include <string>

#include "app/business/normal/IntelliNormalSnap.h"

namespace Zorvan {
namespace Intelli {

class CParkingSpaceSnapRule : public INormalSnapRule {
public:
    explicit CParkingSpaceSnapRule(const std::string& name);

    bool initTask(const SnapTaskPtr& task, const Json::Value& event) override;
    int fillTaskInfo(const SnapTaskPtr& task, const Json::Value& event,
                     Json::Value& taskInfo) override;
    bool fillSnapEncodeInfo(const SnapTaskPtr& task, const Json::Value& event,
                            Json::Value& encodeInfo) override;
    void fillNormalInfo(const SnapTaskPtr& task, Json::Value& normalInfo) override;
    void fillCombineInfo(const SnapTaskPtr&, Json::Value&) override {}
    bool fillMailInfo(const SnapTaskPtr& task, const Json::Value& event,
                      Json::Value& mailInfo) override;

    // The normal-picture entry; false when the task holds no event.
    bool fillNormalEntry(const SnapTaskPtr& task, Json::Value& normalInfo);
};

}  // namespace Intelli
}  // namespace Zorvan
