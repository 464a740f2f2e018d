// The snapshot rule of the object-monitor line: one scene picture at the frame of an
// object-placement or object-removal event, the detected objects' boxes drawn on it when the
// scene asks for them, and the outgoing event as it was raised. Task, picture-entry, outgoing
// event and mail steps are the perimeter rule's; the large-model hand-over of that rule is not
// used here. The operate-monitor rule builds on this one.
#pragma once

#include "app/business/normal/NormalSnapRule.h"

namespace Zorvan {
namespace Intelli {

class CObjectMonitorSnapRule : public CNormalSnapRule {
public:
    explicit CObjectMonitorSnapRule(const std::string& name);
    bool initTask(const SnapTaskPtr& task, const Json::Value& event) override;

    int fillTaskInfo(const SnapTaskPtr& task, const Json::Value& event,
                     Json::Value& taskInfo) override;
    bool fillSnapEncodeInfo(const SnapTaskPtr& task, const Json::Value& event,
                            Json::Value& encodeInfo) override;
    // The perimeter picture entry with the objects' boxes when the scene asks for them.
    bool fillNormalEntry(const SnapTaskPtr& task, Json::Value& normalInfo) override;
    // The step after the mail step: nothing for this line.
    void fillAlarm(const SnapTaskPtr& task, Json::Value& alarms) override;

protected:
    // False with the warning when the event's "SnapshotEnable" is the bool false.
    static bool isSnapshotEnabled(const Json::Value& event);
};

}  // namespace Intelli
}  // namespace Zorvan
