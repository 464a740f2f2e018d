// The scene of the object-detection business line, one per video channel: people ("HumanTrait"),
// motor vehicles ("VehicleDetect") and non-motor vehicles ("NonMotorDetect") with snapshots. On top
// of the scene base it fills the object-detection part of the algorithm scene, keeps the
// analyser's snapshot strategy built from "FaceSnapshot" and "ObjectDetectSnapshot", sets the
// channel's face beautification and snapshot scene mode, follows "VideoAnalyseMode", serves the
// platform functions "detailSnapShot" and "enableOptiSnap", and appends the raw result to the
// callback packet of the business.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/config/FaceSnapShot.h"
#include "app/framework/IntelliScene.h"
#include "shared/base/Mutex.h"

namespace Zorvan {
namespace Intelli {

extern const char* const g_objectDetectSceneName;  // "ObjectDetect"
enum { objectDetectSceneCode = 29 };

// The object-detection part of the scene record (over SceneStruct::detail).
struct SceneObjectDetectDetail {
    const char* plateHints;
    uint8_t privacyEnable;
    uint8_t reserved9[3];
    uint32_t privacyTypeMask;  // bit = object-type code modulo 32
    void* duplicateRemoval;    // SceneDuplicateRemoval
    uint8_t overlayHumanFace;
    uint8_t overlayHumanTrait;
    uint8_t overlayNonMotor;
    uint8_t overlayVehicle;
    char countryCode[3];
    uint8_t trackHuman;
    uint8_t trackNonMotor;
    uint8_t trackVehicle;
    uint8_t reserved34[6];
    void* extension;  // 128 bytes; slot 3 is the SceneFaceAngleFilter
    uint8_t reserved48[128];
};
static_assert(sizeof(SceneObjectDetectDetail) == sizeof(SceneDetail), "algorithm record layout");
static_assert(offsetof(SceneObjectDetectDetail, privacyTypeMask) == 12, "algorithm record layout");
static_assert(offsetof(SceneObjectDetectDetail, overlayHumanFace) == 24, "algorithm record layout");
static_assert(offsetof(SceneObjectDetectDetail, extension) == 40, "algorithm record layout");

struct SceneDuplicateRemoval {
    uint8_t enable;
    uint8_t reserved1[3];
    uint32_t time;
    uint32_t accuracy;
    uint8_t reserved12[20];
};
static_assert(sizeof(SceneDuplicateRemoval) == 32, "algorithm record layout");

struct SceneFaceAngleFilter {
    uint8_t enable;
    uint8_t reserved1[3];
    uint32_t threshold;
    uint32_t faceSize;
    float faceQuality;
    uint8_t reserved16[16];
};
static_assert(sizeof(SceneFaceAngleFilter) == 32, "algorithm record layout");

struct BlackRegionRecord {
    uint16_t height;
    uint8_t position;  // 0 top, 1 bottom
    uint8_t enable;
    uint32_t ruleType;
    uint8_t reserved8[120];
};
static_assert(sizeof(BlackRegionRecord) == 128, "algorithm record layout");

struct FaceBeautyRecord {
    uint16_t size;
    uint8_t enable;
    uint8_t modelType;
    uint8_t beautyLevel;
    uint8_t eeLevel;
    uint8_t blackEdge;
    uint8_t whiteEdge;
    uint8_t brightness;
    uint8_t saturation;
    uint8_t reserved10[6];
};
static_assert(sizeof(FaceBeautyRecord) == 16, "platform record layout");

struct DetailSnapRequest {
    int32_t channel;
    char objectId[26];
    uint8_t objectType;
    uint8_t reserved31[33];
};
static_assert(sizeof(DetailSnapRequest) == 64, "algorithm record layout");

// Where this line writes into the 256-byte strategy record; the rest belongs to "FaceSnapshot".
enum : size_t {
    strategyTypeMaskOffset = 12,
    strategyBlackSupportOffset = 48,
    strategyBlackCountOffset = 49,
    strategyBlackListOffset = 56,
};
enum : uint32_t { snapTypeMaskDefault = ~(1u << 4) };

class CObjectDetectScene : public IIntelliScene {
public:
    explicit CObjectDetectScene(IIntelliComponent* owner);
    ~CObjectDetectScene() override;

    CSceneCapSetting* getSceneCapSetting() override;
    bool fillDetailSceneStruct(const Json::Value& scene) override;
    bool reservedQuery() override { return true; }
    bool makeCallbackPacket(const AnalyseResultItem* item, const Json::Value& doc,
                            Memory::CPacket& packet, const Json::Value& extraList,
                            Json::Value& extraDoc) override;
    std::shared_ptr<IUpdateSingleCfg> createUpdateSingleCfg() override;
    void beforeStartSettingInter() override;
    void deinitInter() override;
    void afterStartSetting() override;

    // "detailSnapShot": the analyser's detail snapshot of one object.
    void intelliFunctionProc(const Json::Value& request);
    static DetailSnapRequest detailSnapRequestOf(unsigned channel, const Json::Value& request);
    // "enableOptiSnap": on any channel's running analyser.
    static void enableOptiSnap(const Json::Value& request);

    void onConfigVideoAnalyseMode(const char* name, const std::shared_ptr<Json::Value>& value);
    // A new "FaceSnapshot" record (the object-type mask is kept) and a new "ObjectDetectSnapshot"
    // document; each rebuilds and pushes the strategy under the strategy lock.
    void onFaceSnapStrategy(const FaceSnapStrategy* strategy);
    void onObjectDetectSnapshot(const std::shared_ptr<Json::Value>& value);

    // Test views, taken under the strategy lock.
    void copyStrategy(uint8_t out[256]);
    std::vector<BlackRegionRecord> blackRegions();
    const SceneObjectDetectDetail& detail() const;
    int32_t district() const { return m_district; }
    int32_t prefecture() const { return m_prefecture; }
    const uint8_t* plateHintsBuffer() const { return m_plateHints; }

private:
    void getDataForSceneStruct(const Json::Value& detail);
    void getPrivacyMask(const Json::Value& detail, SceneObjectDetectDetail& out);
    void getDuplicateRemoval(const Json::Value& detail, SceneObjectDetectDetail& out);
    void getSnapOverlayObjRect(const Json::Value& scene, SceneObjectDetectDetail& out);
    void getFaceBeautification(const Json::Value& detail);
    void getFaceAngleFilter(const Json::Value& detail);
    // Algorithms 3 on the "ObjectDetectSnapshot" value; the caller holds m_strategyMutex.
    void applySnapTypes(const Json::Value& value);
    // The caller holds m_strategyMutex.
    void setSnapStrategyLocked();
    uint32_t strategyMask() const;
    void releaseDetailRecords();
    AppIntelli::IExtConfigMgr::Proc videoAnalyseModeProc();

    Json::Value m_snapTypeSupport;
    bool m_uploadCtrlOnly;
    std::string m_country;
    bool m_supportBlackSetting;
    Component::TComPtr<AppIntelli::IIntelliFunctionSvr> m_function;
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_configMgr;
    CSceneCapSetting m_sceneCapSetting;
    Component::TComPtr<AppIntelli::IIntelliAppAdapter> m_intelliAppAdapter;
    int32_t m_district;
    int32_t m_prefecture;
    uint8_t m_plateHints[8];
    SceneDuplicateRemoval* m_duplicateRemoval;
    void* m_extension;
    SceneFaceAngleFilter* m_faceAngleFilter;

    // The strategy and its black-region list change together and reach the analyser together.
    Infra::CMutex m_strategyMutex;
    uint8_t m_snapStrategy[256];
    std::vector<BlackRegionRecord> m_blackRegions;
    ISnapStrategySignal* m_faceSnapShot;
    NorShareCfgBaseSignal* m_objectDetectSnapshot;
    bool m_functionsRegistered;
};

}  // namespace Intelli
}  // namespace Zorvan
