// The snapshot rule of the face analysis line ("FaceAnalysis", one for every channel): each event
// gives the scene picture of its frame and one cut-out per face, like the face detection line,
// and the scene picture also carries the comparison with the face libraries (candidates with
// their stored pictures, exclusion and passer-by groups, group alarms) and the overlay texts.
// Faces that matched no library become passers-by: the person is added while the event is
// composed, its picture and feature once the snapshot service reports the group finished.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "app/business/facedetection/FaceDetectionSnapRule.h"
#include "shared/base/Packet.h"

namespace Zorvan {
namespace Intelli {

class CFacePasserbyHelper;
class CObjectCompareServerJson;
class CObjectAnalysisEventHandler;
class CFeatureAnalyser;

// What the rule works with; the program's objects where a member is left empty.
struct FaceAnalysisSnapDeps {
    std::function<CObjectCompareServerJson*()> library;
    std::function<CFacePasserbyHelper*(uint32_t channel)> passerby;
    std::function<CObjectAnalysisEventHandler*()> alarms;
    std::function<CFeatureAnalyser*()> analyser;
    // Local time in seconds since 1970 (the groups' time sections).
    std::function<int64_t()> now;
    // The face flow statistics (null: the program's service, when there is one).
    IFaceFlowStat* flowStat = nullptr;
    // Unfinished passer-by bundles kept at most; the oldest goes first.
    size_t maxBundles = 256;
};

// The passer-by maps of one event, by face "ObjectID".
struct PasserbyBundle {
    uint32_t channel = 0;
    uint64_t age = 0;  // order of saving: the smallest is the oldest
    std::map<uint32_t, std::list<Json::Value>> judge;  // "JudgePassbyLib"
    std::map<uint32_t, Json::Value> insertInfo;        // "InsertPassbyLibInfo"
    std::map<uint32_t, Json::Value> inserted;          // "insertedPassInfo"
    std::map<uint32_t, Memory::CPacket> features;      // "InsertFeature"
};

class CFaceAnalysisSnapRule : public CFaceDetectionSnapRule {
public:
    explicit CFaceAnalysisSnapRule(const std::string& name,
                                   const FaceAnalysisSnapDeps& deps = FaceAnalysisSnapDeps());
    ~CFaceAnalysisSnapRule() override;

    void onSnapFinished(const Json::Value& group, const Json::Value& result) override;
    bool initTask(const SnapTaskPtr& task, const Json::Value& event) override;
    int fillTaskInfo(const SnapTaskPtr& task, const Json::Value& event,
                     Json::Value& taskInfo) override;
    bool fillNormalInfoList(const SnapTaskPtr& task, Json::Value& normalInfo) override;
    bool fillRedundantInfo(SnapTaskPtr task, SnapDataItems& dataItems, Json::Value& document,
                           const VideoAnalysePacket* item) override;
    void fillAlarm(const SnapTaskPtr& task, Json::Value& alarms) override;
    void registerWaitGroup(const SnapTaskPtr& task, Json::Value& taskInfo) override;

    // The library comparison of the event's faces into the scene picture's description.
    bool compareDBFace(const SnapTaskPtr& task, const Json::Value& event, Json::Value& scene);
    // The person document of a library person with its group; false when either is missing.
    bool findObject(uint64_t personId, Json::Value& person);
    bool isNowInTimeSection(const std::string& text);
    // The first sighting of each new passer-by of the task; true when every write succeeded.
    bool firstWritePasserbyDatabase(const SnapTaskPtr& task, const Json::Value& faces);
    void getNotEncryptFeature(const SnapTaskPtr& task, const VideoAnalysePacket* item);
    void savePasserbyBundle(const SnapTaskPtr& task);
    // The finished group's passer-by pictures: their paths and features complete the persons.
    bool writePasserbyDatabase(const Json::Value& result);
    // The overlay texts of the scene picture in their fixed places of "Osd"; true.
    bool getOSDInfo(const SnapTaskPtr& task, const Json::Value& event, Json::Value& scene);

    bool libraryLookupEnabled() const { return m_caps[0] == 1; }
    bool globalScene() const { return m_globalScene; }
    size_t bundleCount();

    // The task's passer-by maps (made empty on first use).
    static PasserbyBundle& passerbyMaps(CSnapTask& task);

private:
    void fillEventOutInfo(const SnapTaskPtr& task, Json::Value& scene);
    CFacePasserbyHelper* passerby(uint32_t channel);
    CObjectCompareServerJson* library();

    FaceAnalysisSnapDeps m_deps;
    uint8_t m_caps[32];
    bool m_globalScene;
    std::mutex m_bundleLock;  // the bundles and their counter
    std::map<uint32_t, PasserbyBundle> m_bundles;
    uint64_t m_bundleAge = 0;
};

}  // namespace Intelli
}  // namespace Zorvan
