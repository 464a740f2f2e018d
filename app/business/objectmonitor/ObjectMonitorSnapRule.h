// The snapshot rule of the object-monitor line: one scene picture at the frame of an
// object-placement or object-removal event, the detected objects' boxes drawn on it when the
// scene asks for them, and the outgoing event as it was raised. The operate-monitor rule builds on
// its task, frame and mail steps.
#pragma once

#include "app/business/normal/IntelliNormalSnap.h"

namespace Zorvan {
namespace Intelli {

class CObjectMonitorSnapRule : public INormalSnapRule {
public:
    explicit CObjectMonitorSnapRule(const std::string& name);

    bool initTask(const SnapTaskPtr& task, const Json::Value& event) override;
    int fillTaskInfo(const SnapTaskPtr& task, const Json::Value& event,
                     Json::Value& taskInfo) override;
    bool fillSnapEncodeInfo(const SnapTaskPtr& task, const Json::Value& event,
                            Json::Value& encodeInfo) override;
    void fillNormalInfo(const SnapTaskPtr& task, Json::Value& normalInfo) override;
    void fillCombineInfo(const SnapTaskPtr& task, Json::Value& combineInfo) override;
    bool fillMailInfo(const SnapTaskPtr& task, const Json::Value& event,
                      Json::Value& mailInfo) override;
    // The step after the mail step: nothing for this line.
    void fillAlarm(const SnapTaskPtr& task, Json::Value& alarms) override;

    // The picture entry; false when the task holds no readable frame 0.
    virtual bool fillNormalEntry(const SnapTaskPtr& task, Json::Value& normalInfo);

protected:
    // The task information of initTask without its debug line.
    void fillTaskHeader(const SnapTaskPtr& task, const Json::Value& event);
    // False with the warning when the event's "SnapshotEnable" is the bool false.
    static bool isSnapshotEnabled(const Json::Value& event);
    // "Event"."Events"[0] from the first stored frame whose information can be read.
    void fillEventOutInfo(const SnapTaskPtr& task, Json::Value& entry);
};

}  // namespace Intelli
}  // namespace Zorvan
