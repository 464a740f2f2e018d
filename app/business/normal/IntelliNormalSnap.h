// The base of the snapshot rules of the non-traffic business lines (perimeter, object monitor,
// operate monitor, object detection): a snapshot document goes to the snapshot service only when
// it carries encode information, every event goes through the picture-entry steps, and the
// overlay texts the platform burns into the picture (time, channel, location and user titles)
// come from the channel's "VideoWidget" configuration, scaled to the snapshot size.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

#include "app/analyser/IntelliSnap.h"

namespace Zorvan {
namespace Intelli {

// The font height and width ratio of the overlay texts of a snapshot of width x height.
struct OsdFont {
    int height;
    float ratio;
};
OsdFont osdFontOf(const Json::Value& widget, int width, int height);

// The time title of the UTC seconds: "yyyy-MM-dd HH:mm:ss" in local time, with the weekday
// where "TimeTitle"."ShowWeek" asks for it, placed by "WeekPosition".
std::string osdTimeTitleText(const Json::Value& widget, uint64_t utcSeconds);

class INormalSnapRule : public ISnapRule {
public:
    explicit INormalSnapRule(const std::string& name);
    ~INormalSnapRule() override;

    // True only when the document's element 0 has a non-null "SnapEncodeInfo".
    bool needSendSnap(const Json::Value& event, const std::shared_ptr<Json::Value>& doc) override;
    // Every event goes on to the picture entry, combine, extra, mail and finishing steps.
    bool isTaskComplete(const SnapTaskPtr& task) override;
    // The extra-document step: nothing to add.
    bool fillRedundantInfo(SnapTaskPtr task, SnapDataItems& dataItems, Json::Value& element,
                           const VideoAnalysePacket* item) override;

    // Appends the overlay items of the task's channel to normalInfo."Osd"; true.
    bool getOSDInfo(const SnapTaskPtr& task, const Json::Value& event, Json::Value& normalInfo);

protected:
    // A configuration by name (null when there is none or no configuration manager).
    Json::Value configOf(const char* name);
    // The task's information from the event's "Data" and the rule's time-out.
    void initTaskInfo(const SnapTaskPtr& task, const Json::Value& event);
};

}  // namespace Intelli
}  // namespace Zorvan
