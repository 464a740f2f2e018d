// The snapshot rule of the perimeter line ("Normal"): one precise scene picture per event group,
// with the overlay texts of the normal snapshot base, the event's out-information and its mail
// information. The large-model verdict of a re-judged event is handed on to the warn-event
// notifier here.
#pragma once

#include "app/business/normal/IntelliNormalSnap.h"

namespace Zorvan {
namespace Intelli {

class CNormalSnapRule : public INormalSnapRule {
public:
    explicit CNormalSnapRule(const std::string& name);

    bool initTask(const SnapTaskPtr& task, const Json::Value& event) override;
    int fillTaskInfo(const SnapTaskPtr& task, const Json::Value& event,
                     Json::Value& taskInfo) override;
    bool fillSnapEncodeInfo(const SnapTaskPtr& task, const Json::Value& event,
                            Json::Value& encodeInfo) override;
    void fillNormalInfo(const SnapTaskPtr& task, Json::Value& normalInfo) override;
    void fillCombineInfo(const SnapTaskPtr& task, Json::Value& combineInfo) override;
    bool fillMailInfo(const SnapTaskPtr& task, const Json::Value& event,
                      Json::Value& mailInfo) override;

    // The picture entry; false when the task holds no frame.
    virtual bool fillNormalEntry(const SnapTaskPtr& task, Json::Value& normalInfo);

protected:
    // The precise one-picture task information; the event becomes the task's frame.
    void fillPreciseTaskInfo(const SnapTaskPtr& task, const Json::Value& event,
                             Json::Value& taskInfo);
    // "Event"."Events"[0] from the first stored frame whose information can be read.
    void fillEventOutInfo(const SnapTaskPtr& task, Json::Value& entry);
};

}  // namespace Intelli
}  // namespace Zorvan
