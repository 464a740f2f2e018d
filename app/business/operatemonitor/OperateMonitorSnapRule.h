// The snapshot rule of the operate-monitor line: for a work-clothes or work-state event, a scene
// picture of the event's frame plus one cut-out per person, up to four overlay title lines from
// the channel's "VideoWidget" configuration, and an outgoing event naming the line with a
// "HumanImage" for every person. Task and mail steps are those of the object-monitor rule.
#pragma once

#include "app/business/objectmonitor/ObjectMonitorSnapRule.h"

namespace Zorvan {
namespace Intelli {

class COperateMonitorSnapRule : public CObjectMonitorSnapRule {
public:
    explicit COperateMonitorSnapRule(const std::string& name);
    // The perimeter rule's task set-up, with its line naming "PlateMatch" and "ReportMode".
    bool initTask(const SnapTaskPtr& task, const Json::Value& event) override;

    bool fillSnapEncodeInfo(const SnapTaskPtr& task, const Json::Value& event,
                            Json::Value& encodeInfo) override;
    bool fillNormalEntry(const SnapTaskPtr& task, Json::Value& normalInfo) override;
    bool fillMailInfo(const SnapTaskPtr& task, const Json::Value& event,
                      Json::Value& mailInfo) override;
    void fillAlarm(const SnapTaskPtr& task, Json::Value& alarms) override;

    // The overlay titles at their fixed "Osd" indexes: 0 time, 1 channel, 2 location, 3 user.
    // Without a configuration component or "VideoWidget" there are none.
    bool getOSDInfo(const SnapTaskPtr& task, const Json::Value& event, Json::Value& normalInfo);
    // The snapshot size of the channel from "Encode"; 0 x 0 without it.
    void getPictureSize(int channel, int& width, int& height);

private:
    // "Event"."Events"[0] with one object block and one "HumanImage" entry per person.
    void fillPersonsEventOutInfo(const SnapTaskPtr& task, Json::Value& entry);
};

}  // namespace Intelli
}  // namespace Zorvan
