/*
 * Fills the stereo part of a scene record from configuration, and measures again when the
 * calibration marks change. The start-up fill and the observer callback both go through
 * fillDetailSceneStereoAnalyse, which writes straight into the record's detail bytes.
 * updateStereoCalibrate compares a new mark list with m_calibrate, sends the changed areas to the
 * analyser, then reads its measurement and saves it for the scene's channel. Observers are
 * attached in afterStartSettingInter and leave in deinitInter or, failing that, in the destructor.
 */
#include "app/business/stereo/StereoBaseScene.h"

#include <cstring>
#include <vector>

#include "app/analyser/Analyser.h"
#include "app/analyser/FrameworkLog.h"
#include "app/config/AppDefinition.h"
#include "app/config/ExtConfigAccess.h"
#include "app/config/JsonAccess.h"
#include "app/config/SizeFilter.h"
#include "app/framework/ConfigToSystemSingle.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

namespace {

const char* const kStereoCalibrate = "StereoCalibrate";
const char* const kZoomRatioCalibrate = "ZoomRatioCalibrate";
const float kDegreeToRadian = 0.017453292f;
enum { zoomRatioMethodType = 2 };

// An area that is a (possibly empty) list of points whose coordinates are all the integer 0.
bool isBlankArea(const Json::Value& entry) {
    // An entry without an Area list is not blank, so effectCalibrateMask still compares it; an
    // empty list runs no loop step and counts as blank.
    const Json::Value& area = jsonMember(entry, "Area");
    if (area.isNull() || !area.isArray()) return false;
    for (const Json::Value& point : area) {
        if (!point.isArray() || point.size() < 2) return false;
        // The first two values of a point decide: [0, 0] passes, while [0, 1] makes the whole area
        // non-blank.
        for (Json::ArrayIndex i = 0; i < 2; ++i)
            if (!point[i].isIntegral() || jsonInt64(point[i], 1) != 0) return false;
    }
    return true;
}

}  // namespace

CStereoBaseScene::CStereoBaseScene(IIntelliComponent* owner)
    : IIntelliScene(owner),
      m_calibrate(Json::arrayValue),
      m_zoomPoints{0, nullptr},
      m_firstCalibrateCheck(true),
      m_observersAttached(false) {
    m_isSupportCloseUp = false;
    // Read once, here: a product definition changed later does not reach a scene that already
    // exists.
    CAppDefinition::instance()->getValue("StereoBehaviorMult", m_stereoBehaviorMult);
    m_extConfigMgr = AppIntelli::getExtConfigMgr();
}

CStereoBaseScene::~CStereoBaseScene() {
    // deinitInter clears the flag, so a scene that was stopped properly does not detach a second
    // time.
    if (m_extConfigMgr && m_observersAttached) {
        // reconfigSystem holds the same mutex, so a callback that is already working finishes
        // before its observers and the zoom points go.
        Infra::CGuard guard(m_stereoMutex);
        m_extConfigMgr->detach(kStereoCalibrate, reconfigProc(), this);
        m_extConfigMgr->detach(kZoomRatioCalibrate, reconfigProc(), this);
        m_observersAttached = false;
    }
    freeZoomRegion();
    m_extConfigMgr = Component::TComPtr<AppIntelli::IExtConfigMgr>();
}

// Attach and detach both take their callback from here, so they name the same method and the same
// object.
AppIntelli::IExtConfigMgr::Proc CStereoBaseScene::reconfigProc() {
    return AppIntelli::IExtConfigMgr::Proc(&CStereoBaseScene::reconfigSystem, this);
}

// A view into the record, not a copy: what is written through it is what the record carries. The
// layout assertions beside StereoSceneDetail guard the cast.
StereoSceneDetail& CStereoBaseScene::stereoDetail() {
    return *reinterpret_cast<StereoSceneDetail*>(m_sceneStruct.detail.bytes);
}

// The format must take five values in this order: angle, height, view type, zoom ratio, point
// count. The do-while makes the macro one statement, and d_ stays local to it.
#define KV_STEREO_LOG_STATE(line)                                                           \
    do {                                                                                    \
        const StereoSceneDetail& d_ = stereoDetail();                                       \
        APP_INFO(line, static_cast<double>(d_.cameraAngle), d_.cameraHeight, d_.viewType,   \
                 static_cast<double>(d_.zoomRatio), static_cast<int>(d_.zoomRegion.count)); \
    } while (0)

// Clearing pointer and count makes a second call harmless. The record's zoomRegion may hold the
// same pointer and is not touched here, so a caller that goes on using the record must clear it
// too.
void CStereoBaseScene::freeZoomRegion() {
    if (m_zoomPoints.points != nullptr) freePolygonPoints(&m_zoomPoints);
    m_zoomPoints.points = nullptr;
    m_zoomPoints.count = 0;
}

// The scene's own angle goes in first and is overwritten when the channel has a stereo calibration
// with both height and angle. It is stored as whole degrees: 45.7 becomes 45.
bool CStereoBaseScene::fillDetailSceneStruct(const Json::Value& scene) {
    const Json::Value& detail = jsonMember(scene, "Detail");
    if (jsonHas(detail, "CameraAngle")) {
        CValueRefusal refusal;
        checkNumber(jsonMember(detail, "CameraAngle"), INT32_MIN, INT32_MAX, "Detail.CameraAngle",
                    refusal);
        refuseConfig("scene", refusal);
        stereoDetail().cameraAngle = static_cast<float>(jsonInt(jsonMember(detail, "CameraAngle")));
    }
    for (const char* name : {kStereoCalibrate, kZoomRatioCalibrate}) {
        std::shared_ptr<Json::Value> config = getConfig(m_extConfigMgr, name);
        // A document that is no array, or too short, is passed over: channel 1 needs at least two
        // elements.
        if (config && config->isArray() && config->size() > m_channel)
            fillDetailSceneStereoAnalyse((*config)[m_channel]);
    }
    KV_STEREO_LOG_STATE("[fillDetailSceneStruct] [%g, %d], %d, %f, %d ...\n");
    return true;
}

bool CStereoBaseScene::reservedQuery() {
    return true;
}

// Takes over the fields that element has and leaves the others as they were, so the two
// configurations can be applied one after the other. Close-up support and view type come from the
// product definition, whichever configuration is being applied.
void CStereoBaseScene::fillDetailSceneStereoAnalyse(const Json::Value& element) {
    APP_INFO("[fillDetailSceneStereoAnalyse] %s \n", jsonStyled(element).c_str());
    StereoSceneDetail& d = stereoDetail();
    // Height and angle count as a pair; one without the other changes neither. The configured
    // angle is in degrees: 90 is stored as about 1.5708.
    if (jsonHas(element, "CameraHeight") && jsonHas(element, "CameraAngle")) {
        d.cameraAngle =
            static_cast<float>(jsonReal(jsonMember(element, "CameraAngle"))) * kDegreeToRadian;
        d.cameraHeight = jsonInt(jsonMember(element, "CameraHeight"));
    }
    const Json::Value& behavior = m_stereoBehaviorMult.isArray()
                                      ? jsonElement(m_stereoBehaviorMult, m_channel)
                                      : Json::Value::nullSingleton();
    const Json::Value& rules = jsonMember(behavior, "SupportedRules");
    // One rule with the integer 1 is enough. The flag is not set back here, so a scene that has
    // found support keeps it.
    if (rules.isArray())
        for (const Json::Value& rule : rules) {
            const Json::Value& closeUp =
                jsonMember(jsonMember(rule, "ManStandDetection"), "SupportCloseUp");
            if (closeUp.isIntegral() && jsonInt64(closeUp) == 1) {
                m_isSupportCloseUp = true;
                APP_INFO("m_isSupportCloseUp = %d, m_channel = %d...\n", 1, m_channel);
                break;
            }
        }
    // Has to follow the rule search, which may have set the flag just now; without close-up
    // support the ratio is ignored.
    if (m_isSupportCloseUp && jsonHas(element, "ZoomRatio")) {
        d.zoomRatio = static_cast<float>(jsonReal(jsonMember(element, "ZoomRatio")));
        APP_INFO("zoomRatio = %f ...\n", static_cast<double>(d.zoomRatio));
    }
    // Anything but 0 becomes 1, so a configured 3 is stored as 1; without the key the old view
    // type stays.
    if (jsonHas(behavior, "ViewType"))
        d.viewType = jsonInt64(jsonMember(behavior, "ViewType")) != 0 ? 1 : 0;
}

// Uses the first ZoomRt entry and stops there. A list without such an entry keeps the present zoom
// region.
bool CStereoBaseScene::onCalibrateAreaConfig(const Json::Value& calibrateArea) {
    StereoSceneDetail& d = stereoDetail();
    if (calibrateArea.isArray())
        for (const Json::Value& entry : calibrateArea) {
            if (jsonText(jsonMember(entry, "Method")) != "ZoomRt") continue;
            // The scene-record reset clears the pointer without freeing it, so the scene keeps
            // its own reference to the points.
            freeZoomRegion();
            // The record still points at the points just freed, so it is emptied before the new
            // area is checked and read.
            d.zoomRegion.points = nullptr;
            d.zoomRegion.count = 0;
            CValueRefusal refusal;
            checkGridPoints(jsonMember(entry, "Area"), "CalibrateArea.Area", refusal);
            refuseConfig("scene", refusal);
            getPolygonPoints(&m_zoomPoints, jsonMember(entry, "Area"));
            // Copies pointer and count, not the points: m_zoomPoints stays the owner and frees
            // them later.
            d.zoomRegion = m_zoomPoints;
            break;
        }
    for (uint32_t i = 0; i < d.zoomRegion.count && d.zoomRegion.points != nullptr; ++i)
        APP_INFO("[zoomRegion] [%d, %d] \n", d.zoomRegion.points[i].x, d.zoomRegion.points[i].y);
    return true;
}

// The flag keeps a repeated start from attaching twice. The filter runs on each call, with or
// without a configuration component.
void CStereoBaseScene::afterStartSettingInter() {
    if (m_extConfigMgr && !m_observersAttached) {
        int a = m_extConfigMgr->attach(kStereoCalibrate, reconfigProc(), this);
        int b = m_extConfigMgr->attach(kZoomRatioCalibrate, reconfigProc(), this);
        // One successful attach (result 0) is enough to set the flag, so that the destructor also
        // cleans up after a half-successful start.
        m_observersAttached = a == 0 || b == 0;
    }
    filterCalibrateMethods();
}

// Detaches both names whatever the flag says, then clears it so that a later start can attach
// again.
void CStereoBaseScene::deinitInter() {
    if (!m_extConfigMgr) return;
    Infra::CGuard guard(m_stereoMutex);
    m_extConfigMgr->detach(kStereoCalibrate, reconfigProc(), this);
    m_extConfigMgr->detach(kZoomRatioCalibrate, reconfigProc(), this);
    m_observersAttached = false;
}

// Builds a new list instead of erasing during the loop; an applied value that is no array ends up
// as an empty array.
void CStereoBaseScene::filterCalibrateMethods() {
    Json::Value kept(Json::arrayValue);
    if (m_calibrate.isArray())
        for (const Json::Value& entry : m_calibrate)
            if (jsonHas(entry, "Method")) kept.append(entry);
    m_calibrate = kept;
}

// Changes state on its first call: the list is copied, so the comparison below it finds no
// difference. Later calls compare without storing, which is left to storeCalibrate.
bool CStereoBaseScene::isCalibrateChanged(const Json::Value& list) {
    if (m_firstCalibrateCheck) {
        m_firstCalibrateCheck = false;
        m_calibrate = list;
    }
    return m_calibrate != list;
}

// Compares by position, not by method. With entry 0 unchanged and entry 1 moved the result is 2;
// an applied entry that the new list no longer has sets no bit.
uint32_t CStereoBaseScene::effectCalibrateMask(const Json::Value& list) {
    uint32_t mask = 0;
    if (list.isArray())
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            if (isBlankArea(list[i])) continue;
            // The shift must stay below 32, so entry 32 shares bit 0 with entry 0.
            if (jsonElement(m_calibrate, i) != list[i]) mask |= 1u << (i % 32);
        }
    APP_DEBUG("appdebug3 effectCalibrate effectMask = %d ...\n", static_cast<int>(mask));
    return mask;
}

void CStereoBaseScene::storeCalibrate(const Json::Value& list) {
    m_calibrate = list;
}

bool CStereoBaseScene::setConfig(const char* name, const Json::Value& value) {
    // The cast also gives null for an empty pointer, so a missing manager and one without this
    // interface end in the same refusal.
    auto* manager = dynamic_cast<IExtConfigMgr*>(m_extConfigMgr.get());
    if (manager == nullptr) {
        APP_ERROR("apperror set cfg [%s] false!\n", name);
        return false;
    }
    return manager->setDefaultAndConfig(name, Json::Value(), value);
}

void CStereoBaseScene::updateStereoCalibrate(const Json::Value& list) {
    if (!isCalibrateChanged(list)) {
        APP_WARN("neednot to update stereo calibrate ...\n");
        return;
    }
    // The mask has to be taken before the list is stored; afterwards the list would be compared
    // with itself and give 0.
    uint32_t mask = effectCalibrateMask(list);
    storeCalibrate(list);
    // Runs for a mask of 0 as well, for example when marks were only removed or blanked.
    applyEffectCalibrateArea(mask);
    if (mask == 0 || !list.isArray()) return;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        // Uses the same wrap as effectCalibrateMask, so bit and entry match.
        if ((mask & (1u << (i % 32))) == 0 || !list[i].isObject()) continue;
        const std::string method = jsonText(jsonMember(list[i], "Method"));
        if (method == "Stereo")
            saveStereoCalibrate();
        else if (method == "ZoomRt")
            saveZoomRatioCalibrate();
    }
}

// The analyser is locked for the one call and left again if there is one. The area array must live
// until that call returns and is released in either case.
void CStereoBaseScene::applyEffectCalibrateArea(uint32_t mask) {
    CalibrateAreaStruct* areas = nullptr;
    uint32_t count = 0;
    getEffectStructCalibrateArea(areas, count, mask);
    APP_INFO("count = %d ...\n", static_cast<int>(count));
    if (IAnalyser* analyser = lockAnalyser()) {
        analyser->setCalibrateArea(count, areas);
        analyser->leave();
    }
    releaseStructCalibrateArea(areas, count);
}

void CStereoBaseScene::saveStereoCalibrate() {
    StereoHeightAngle measured = {0, 0.0f};
    bool ok = false;
    if (IAnalyser* analyser = lockAnalyser()) {
        ok = analyser->getCamHeightAngle(&measured);
        analyser->leave();
    }
    APP_INFO("[saveStereoCalibrate] angle = %f, height = %d \n",
             static_cast<double>(measured.angle), measured.height);
    if (!ok) {
        APP_WARN("saveStereoCalibrate failed!\n");
        // Drops whatever a failed call may have left in the struct, so that plain zeros are
        // stored.
        measured = {0, 0.0f};
    }
    std::shared_ptr<Json::Value> config = getConfig(m_extConfigMgr, kStereoCalibrate);
    if (!config) return;
    Json::Value* element = jsonMakeElement(*config, m_channel);
    // A null element becomes an object on the first key access; a number or text cannot take keys
    // and is left as it is, with nothing written.
    if (element == nullptr || !(element->isObject() || element->isNull())) return;
    (*element)["CameraHeight"] = measured.height;
    (*element)["CameraAngle"] = static_cast<double>(measured.angle);
    // The whole document goes back, the other channels' elements included.
    setConfig(kStereoCalibrate, *config);
}

void CStereoBaseScene::saveZoomRatioCalibrate() {
    StereoCaliResult measured = {0, 0.0f};
    bool ok = false;
    if (IAnalyser* analyser = lockAnalyser()) {
        ok = analyser->getCaliResult(zoomRatioMethodType, &measured);
        analyser->leave();
    }
    APP_INFO("[getCaliResult] methodType = %d, ratio = %f \n", measured.methodType,
             static_cast<double>(measured.ratio));
    if (!ok) {
        APP_WARN("saveStereoCalibrate failed!\n");
        // The method type is not stored, so resetting the ratio is enough.
        measured.ratio = 0.0f;
    }
    std::shared_ptr<Json::Value> config = getConfig(m_extConfigMgr, kZoomRatioCalibrate);
    if (!config) return;
    Json::Value* element = jsonMakeElement(*config, m_channel);
    if (element == nullptr || !(element->isObject() || element->isNull())) return;
    (*element)["ZoomRatio"] = static_cast<double>(measured.ratio);
    setConfig(kZoomRatioCalibrate, *config);
}

// Runs under m_stereoMutex from start to end, so it cannot overlap with the detaching. The new
// values go into the record first; the analyser is then stopped, given its whole configuration
// again and started.
void CStereoBaseScene::reconfigSystem(const char*, const std::shared_ptr<Json::Value>& value) {
    Infra::CGuard guard(m_stereoMutex);
    const Json::Value& document = value ? *value : Json::Value::nullSingleton();
    APP_WARN("CStereoBaseScene::reconfigSystem calibrate = %s ...\n", jsonStyled(document).c_str());
    fillDetailSceneStereoAnalyse(document);
    KV_STEREO_LOG_STATE("[reconfigSystem] [%g, %d], %d, %f, %d ...\n");

    std::shared_ptr<ProtectRunning::_AutoFuncProtect> token;
    // The token must stay in scope to the end of the method, as the analyser is used until then.
    // Without entry or analyser the record is updated but nothing is restarted.
    IAnalyser* analyser = m_protectRunning.tryEnter(token) ? analyserUnderGuard() : nullptr;
    if (analyser == nullptr) return;
    {
        // The lock ends with this block and is taken anew for the start, so it is not held while
        // the configuration is sent.
        Infra::CGuard lock(*analyser);
        analyser->stop();
    }
    bool rulesSent = false;
    if (m_configToSystem) {
        m_configToSystem->setAnalyser(analyser);
        m_configToSystem->setSceneToSystem();
        m_configToSystem->setModuleToSystem();
        m_configToSystem->setClassToSystem();
        rulesSent = m_configToSystem->setRuleToSystem();
    }
    {
        Infra::CGuard lock(*analyser);
        // Starts even when the rules were not sent, since the analyser was stopped above; that
        // case is only logged.
        analyser->start(this);
    }
    if (!rulesSent)
        APP_ERROR("[%s:%s:%d]start analyser failed!\n",
                  "Src/business/stereoBehavior/StereoBase.cpp", "reconfigSystem", 164);
}

}  // namespace Intelli
}  // namespace Zorvan
