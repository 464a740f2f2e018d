// The snapshot rule of the object-detection line, one for every channel ("ObjectDetect"). A
// person and the non-motor vehicle that carries them are two objects naming each other
// ("ObjectID" and "RelativeID"): the first event opens a task and waits while the related object
// is still in the analyser result, the related object's event joins that task, and one snapshot
// carries both. The rule also describes the pictures of a snapshot and counts passing objects
// for the traffic-flow statistics.
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

#include "app/business/normal/IntelliNormalSnap.h"

namespace Zorvan {
namespace Intelli {

class CTrafficFlowStat;
class CFaceFeatures;
typedef CFaceFeatures SnapFeatureStore;

// The event classes of the line, by "Code" and "Data"."NonMotor".
enum ObjectDetectEventClass {
    objectEventHumanTrait = 0,
    objectEventJunctionNonMotor = 1,
    objectEventJunctionVehicle = 2,
    objectEventNonMotor = 3,
    objectEventOther = 4,
};

class CObjectDetectSnap : public INormalSnapRule {
public:
    explicit CObjectDetectSnap(const std::string& name);
    ~CObjectDetectSnap() override;

    SnapTaskPtr findSameTask(const SnapContext& context, const Json::Value& event) override;
    bool initTask(const SnapTaskPtr& task, const Json::Value& event) override;
    bool isEnterSnapTask(const SnapTaskPtr& task, const Json::Value& event,
                         const VideoAnalysePacket* item) override;
    int fillTaskInfo(const SnapTaskPtr& task, const Json::Value& event,
                     Json::Value& taskInfo) override;
    bool fillSnapEncodeInfo(const SnapTaskPtr& task, const Json::Value& event,
                            Json::Value& encodeInfo) override;
    void fillNormalInfo(const SnapTaskPtr& task, Json::Value& normalInfo) override;
    // False when a stored event cannot be read.
    bool fillNormalInfoList(const SnapTaskPtr& task, Json::Value& normalInfo);
    void fillCombineInfo(const SnapTaskPtr& task, Json::Value& combineInfo) override;
    bool fillMailInfo(const SnapTaskPtr& task, const Json::Value& event,
                      Json::Value& mailInfo) override;
    void fillAlarm(const SnapTaskPtr& task, Json::Value& alarms) override;
    // Attaches one encrypted feature vector of the snapshot as its redundant data.
    bool fillRedundantInfo(SnapTaskPtr task, SnapDataItems& dataItems, Json::Value& element,
                           const VideoAnalysePacket* item) override;

    // Whether the rule of the id wants the vector of the object type; body: the rider's body
    // vector of a non-motor vehicle too.
    bool isFeatureVecEnable(int type, int ruleId, bool& body);
    // Encrypts the wanted vectors of the result's objects into the store; "FeatureEncEnable" is
    // taken out of the event.
    bool encryptFeatureVec(unsigned channel, Json::Value& event, const VideoAnalysePacket* item,
                           SnapFeatureStore& store);
    // The feature types to attach: {attribute option type, object-type name} pairs.
    static bool getFeatureObjectType(Json::Value& pairs, const Json::Value& event);

    static ObjectDetectEventClass eventClassOf(const Json::Value& event);
    // The rule-type name of a class ("" for class 4).
    static const char* ruleTypeOf(ObjectDetectEventClass c);
    // The key object's pair {"ObjectID", "RelativeID"}, null when the class has none.
    static Json::Value keyPairOf(const Json::Value& event);
    // Whether a pair of the task's "relativeId" equals the key, straight or crossed.
    bool hasSameObjectId(const SnapTaskPtr& task, const Json::Value& key);
    // The number of stored events given to the alarm list's loop.
    int fillAlarmCount(const SnapTaskPtr& task, Json::Value& alarms);

    // Pixel boxes ("OriginalBoundingBox") of the event's objects for a picture of width x height;
    // with overlay coordinate support y is scaled to the height and moved down 64 rows, and the
    // normalised boxes are re-expressed over height + 64 rows.
    static void toPixelBoxes(Json::Value& event, int width, int height, bool osdCoordinates);
    static void toNormalisedBoxes(Json::Value& event, int width, int height);
    // The roles and paths of the pictures from the outgoing event's "Image" list: each element
    // takes its "Type", cut-outs of the list become elements, every element its
    // "ModifyInEventPathByType".
    static void assignImageRoles(Json::Value& normalInfo, const Json::Value& outEvent);
    // 15 when the pictures of the event are to be stored, 0 when not.
    static int storageMarkOf(const SnapTaskPtr& task, const Json::Value& event);
    bool osdCoordinates() const {
        return m_supportOSDCoorVariable.isBool() && m_supportOSDCoorVariable.asBool();
    }

    // The overlay band ("Blank") and items ("Osd") of one normal information element; replaces
    // the base's composition for this line.
    bool getOSDInfo(const SnapTaskPtr& task, const Json::Value& event, Json::Value& element);
    // The same from a given "ObjectDetectSnapshot" document (all channels' elements).
    bool composeObjectDetectOsd(const SnapTaskPtr& task, const Json::Value& event,
                                Json::Value& element, const Json::Value& snapshotConfig);
    // The face attribute codes the channel's list allows, then the kept codes of the order text.
    bool getHumanFaceOSD(const Json::Value& data, const std::string& order, std::string& face,
                         unsigned channel, bool nonMotor) const;
    // The main item's font size for a text of length bytes on a picture width pixels wide.
    static int mainFontSize(size_t length, int width);
    static float mainRatio(int width);
    // The band's rectangle in overlay coordinates ("TOP" above, "BOTTOM" below the picture).
    static Json::Value bandRect(const std::string& position, unsigned bandHeight, int height);
    // The title items' font size and ratio of a "VideoWidget" element.
    static void titleFont(const Json::Value& widget, int width, int height, int& fontSize,
                          float& ratio);

    // For tests: the flow statistics the pictures are counted in (null: none).
    void setTrafficFlowStat(CTrafficFlowStat* stat) { m_trafficFlowStat = stat; }

    // Element [channel] of an "ObjectDetectSnapshot" document has a "SnapTypeEnable" array that
    // contains "VehicleBody".
    static bool snapsVehicleBody(const Json::Value& snapshotConfig, int channel);

protected:
    // The same of the channel's current "ObjectDetectSnapshot" configuration.
    virtual bool vehicleBodyEnabled(int channel);

private:
    void fillHumanTraitSnapEncodeInfo(const SnapTaskPtr& task, unsigned index,
                                      const Json::Value& event, Json::Value& list);
    void fillNonMotorSnapEncodeInfo(const SnapTaskPtr& task, unsigned index,
                                    const Json::Value& event, Json::Value& list);
    void fillTrafficSnapEncodeInfo(const SnapTaskPtr& task, unsigned index,
                                   const Json::Value& event, Json::Value& list);
    void fillDetectionBox(const SnapTaskPtr& task, unsigned index, const Json::Value& event,
                          Json::Value& boxes);
    void fillOutEvent(const SnapTaskPtr& task, unsigned index, const Json::Value& event,
                      int channel, Json::Value& outEvent);
    void appendFlowStat(const SnapTaskPtr& task, const Json::Value& utc, unsigned kind);

    struct OverlayRectCaps {
        bool humanFace, humanTrait, nonMotor, vehicle;
    };

    Json::Value m_supportOSDCoorVariable;
    Json::Value m_objectDetectDefinition;
    Json::Value m_fontSizeRatio;
    bool m_supportBlackSetting;
    bool m_supportBlackRegionAdaptation;
    CTrafficFlowStat* m_trafficFlowStat;
    std::vector<OverlayRectCaps> m_overlayRectCaps;
};

}  // namespace Intelli
}  // namespace Zorvan
