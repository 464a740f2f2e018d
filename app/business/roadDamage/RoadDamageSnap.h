// The snapshot rule of the road-damage line ("RoadDamage"): the "CountInGroup" events of one
// detection share a task; when the group is complete every event becomes a picture request with
// overlay, storage, event part, coordinate mapping and a redundant-info record, and the group's
// database item waits in the database manager for the encoded pictures.
#pragma once

#include <string>

#include "app/business/traffic/TrafficSnapRule.h"

namespace Zorvan {
namespace Intelli {

class CRoadDamageSnap : public ITrafficSnapRule {
public:
    explicit CRoadDamageSnap(const std::string& name);

    SnapTaskPtr findSameTask(const SnapContext& context, const Json::Value& event) override;
    bool initTask(const SnapTaskPtr& task, const Json::Value& event) override;
    int fillTaskInfo(const SnapTaskPtr& task, const Json::Value& event,
                     Json::Value& taskInfo) override;
    bool fillSnapEncodeInfo(const SnapTaskPtr& task, const Json::Value& event,
                            Json::Value& encodeInfo) override;
    void fillNormalInfo(const SnapTaskPtr& task, Json::Value& normalInfo) override;
    void fillCombineInfo(const SnapTaskPtr&, Json::Value&) override {}
    bool fillRedundantInfo(SnapTaskPtr task, SnapDataItems& dataItems, Json::Value& element,
                           const VideoAnalysePacket* item) override;
    bool onTaskComplete(const SnapTaskPtr& task) override;
    // The upload name: format, or "ImageCfg"."Format" for the combined picture and "FormatEx" for
    // every other picture type when it is empty.
    std::string getFtpFilePath(const SnapTaskPtr& task, const std::shared_ptr<Json::Value>& event,
                               unsigned type, std::string format) override;
    // The event folder: "<Class>/<Code>/<yyyymmdd>/<hhmmssmmm>_<Object.Text>" appended to path
    // (made when create is set). False for a text that cannot be one component or a path over 127
    // characters, path untouched.
    bool formatSDFilePath(const SnapTaskPtr& task, const Json::Value& event, std::string& path,
                          bool create) override;

private:
    void snapshotSize(int channel, int& width, int& height);
    // The SD-card path of a normal picture for local restore; relative to "/mnt/sd/", empty
    // without a card.
    std::string getSDPathForImage(const Json::Value& event);
    // The storage and encoding part of a normal picture: paths, record window and compression.
    void getImageInfo(const SnapTaskPtr& task, const std::shared_ptr<Json::Value>& frame,
                      Json::Value& pic);
};

}  // namespace Intelli
}  // namespace Zorvan
