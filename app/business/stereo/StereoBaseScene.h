// The base of the scenes that measure in the real world with one camera (the people-counting
// scene derives from it): the camera's mounting height and tilt, the zoom ratio of a close-up
// camera and its zoom region come from "StereoCalibrate" and "ZoomRatioCalibrate" (one element
// per channel) into the stereo fields of the scene record; after the user draws new calibration
// marks, what the analyser measured is written back into those configurations.
//
// Observer callbacks run on the configuration component's thread; reconfigSystem and the
// detaching at deinit hold m_stereoMutex. Every analyser call holds the analyser lock for that
// call only.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/framework/IntelliScene.h"
#include "shared/base/Mutex.h"

namespace Zorvan {
namespace Intelli {

// The stereo fields of the scene record's detail area.
struct StereoSceneDetail {
    int32_t cameraHeight;  // as configured
    float cameraAngle;     // radians
    uint8_t viewType;      // 0 or 1
    uint8_t reserved9[3];
    float zoomRatio;
    AlgPointArray zoomRegion;  // algorithm coordinates; points owned by the scene
};
static_assert(offsetof(StereoSceneDetail, zoomRegion) == 16, "algorithm record layout");
static_assert(sizeof(StereoSceneDetail) <= sizeof(SceneDetail), "algorithm record layout");

// What getCamHeightAngle and getCaliResult fill.
struct StereoHeightAngle {
    int32_t height;
    float angle;
};
struct StereoCaliResult {
    int32_t methodType;
    float ratio;
};

class CStereoBaseScene : public IIntelliScene {
public:
    explicit CStereoBaseScene(IIntelliComponent* owner);
    ~CStereoBaseScene() override;

    bool fillDetailSceneStruct(const Json::Value& scene) override;
    bool reservedQuery() override;
    // The zoom region from the first "ZoomRt" entry of the calibration-method list.
    bool onCalibrateAreaConfig(const Json::Value& calibrateArea) override;
    void afterStartSettingInter() override;
    void deinitInter() override;

    // Keeps only the entries of the applied list that have "Method", in order.
    virtual void filterCalibrateMethods();
    // Hands the calibration areas of mask to the analyser.
    virtual void applyEffectCalibrateArea(uint32_t mask);
    // Writes the measured camera height and angle back (zeros when the measurement fails).
    virtual void saveStereoCalibrate();
    // Observer of both configurations: applies the document and restarts the analysis.
    virtual void reconfigSystem(const char* name, const std::shared_ptr<Json::Value>& value);
    // One channel's element of either configuration into the scene record.
    virtual void fillDetailSceneStereoAnalyse(const Json::Value& element);
    // Writes the measured zoom ratio back (0 when the measurement fails).
    virtual void saveZoomRatioCalibrate();

    // Whether list differs from the applied one; a scene's first check starts from a copy.
    bool isCalibrateChanged(const Json::Value& list);
    // Bit i: entry i differs from the applied one and its area is not all (0, 0) points.
    uint32_t effectCalibrateMask(const Json::Value& list);
    void storeCalibrate(const Json::Value& list);
    // Stores value as the platform configuration name; false without a configuration component.
    bool setConfig(const char* name, const Json::Value& value);
    // The calibration update step for a subclass's list.
    void updateStereoCalibrate(const Json::Value& list);

    StereoSceneDetail& stereoDetail();
    bool isSupportCloseUp() const { return m_isSupportCloseUp; }
    const Json::Value& appliedCalibrate() const { return m_calibrate; }

protected:
    Infra::CMutex m_stereoMutex;
    Json::Value m_stereoBehaviorMult;
    bool m_isSupportCloseUp;
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_extConfigMgr;
    Json::Value m_calibrate;

private:
    AppIntelli::IExtConfigMgr::Proc reconfigProc();
    void freeZoomRegion();
    AlgPointArray m_zoomPoints;  // what the zoom region of the record points to
    // Per scene: with one flag for the process, every scene but the first (a second channel, or
    // the same channel's scene made again when its business restarts) would take its unchanged
    // list for new marks and write a fresh measurement over the stored calibration: zeros when
    // the analyser cannot measure yet.
    bool m_firstCalibrateCheck;
    bool m_observersAttached;
};

}  // namespace Intelli
}  // namespace Zorvan
