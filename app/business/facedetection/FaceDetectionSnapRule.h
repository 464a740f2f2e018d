// The snapshot rule of the face detection line ("FaceDetection", one for every channel): each
// event gives the scene picture of its frame and one cut-out per detected face, each with its
// description, overlay texts and event document, the mail request, the alarm entry and the
// encrypted feature block of each face attached to its picture. Face pictures are counted in the
// face flow statistics.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/business/facedetection/FaceFeatureBlocks.h"
#include "app/business/normal/IntelliNormalSnap.h"

namespace Zorvan {
namespace Intelli {

class IFaceFlowStat;

class CFaceDetectionSnapRule : public INormalSnapRule {
public:
    explicit CFaceDetectionSnapRule(const std::string& name);
    ~CFaceDetectionSnapRule() override;

    bool initTask(const SnapTaskPtr& task, const Json::Value& event) override;
    int fillTaskInfo(const SnapTaskPtr& task, const Json::Value& event,
                     Json::Value& taskInfo) override;
    bool fillSnapEncodeInfo(const SnapTaskPtr& task, const Json::Value& event,
                            Json::Value& encodeInfo) override;
    void fillNormalInfo(const SnapTaskPtr& task, Json::Value& normalInfo) override;
    // False when the task has no frame.
    virtual bool fillNormalInfoList(const SnapTaskPtr& task, Json::Value& normalInfo);
    void fillCombineInfo(const SnapTaskPtr& task, Json::Value& combineInfo) override;
    bool fillRedundantInfo(SnapTaskPtr task, SnapDataItems& dataItems, Json::Value& document,
                           const VideoAnalysePacket* item) override;
    bool fillMailInfo(const SnapTaskPtr& task, const Json::Value& event,
                      Json::Value& mailInfo) override;
    void fillAlarm(const SnapTaskPtr& task, Json::Value& alarms) override;

    // The faces of an analysis result that carry a vector.
    static std::vector<FaceFeatureSource> faceSourcesOf(const VideoAnalysePacket* item);

    bool smallPicturesSupported() const { return m_supportSmallSnap; }
    bool objectRectanglesSupported() const { return m_supportSnapObjRect; }
    // For tests: the face flow statistics the pictures are counted in (null: none).
    void setFaceFlowStat(IFaceFlowStat* stat) { m_faceFlowStat = stat; }

protected:
    // The rule of another face line (its product definition item, rule type and event name):
    // cut-outs always, object rectangles only where that line's "SupportSnapObjRect" says so.
    CFaceDetectionSnapRule(const std::string& name, const char* line, const char* eventName);

    // The outgoing event "Events"[0] of one frame of the task: its data, one object and picture
    // description per face, the face's quality and angle.
    void describeFrame(const Json::Value& event, const SnapContext& context, Json::Value& out,
                       int width, int height);
    // The task's first frame; false when it has none.
    static bool firstFrame(const SnapTaskPtr& task, std::shared_ptr<Json::Value>& frame,
                           SnapContext& context);
    // The description of the scene picture of the frame: channel, sequence, source.
    static Json::Value sceneDescription(const SnapContext& context, const Json::Value& data);
    // The description of the cut-out of face `index` of the scene picture's frame.
    static Json::Value cutoutDescription(const Json::Value& scene, const Json::Value& face,
                                         Json::ArrayIndex index, const Json::Value& images);
    // The snapshot size of the channel ("Encode"[channel]."SnapFormat"[0]; 0 x 0 when absent).
    void snapshotSize(unsigned channel, int& width, int& height);
    // The boxes of the event's objects, when the rule it comes from asks for them.
    void fillDetectionBox(const Json::Value& outEvent, const Json::Value& event,
                          Json::Value& element);

    IFaceFlowStat* m_faceFlowStat;
    // The quality of a face is read as a whole number before it is scaled.
    bool m_integerQuality;

private:
    void fillEventOutInfo(const SnapTaskPtr& task, Json::Value& outEvent, int width, int height);

    std::string m_line;
    std::string m_eventName;
    bool m_supportSmallSnap;
    bool m_supportSnapObjRect;
};

}  // namespace Intelli
}  // namespace Zorvan
