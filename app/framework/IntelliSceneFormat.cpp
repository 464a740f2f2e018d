// The video analyse format of a scene: the size and rate of the channel's snapshot stream
// ("Encode") and the picture's orientation ("VideoImageControl"), kept current while the analyser
// runs.
#include <cfloat>
#include <cmath>

#include "app/analyser/FrameworkLog.h"
#include "app/config/JsonAccess.h"
#include "app/config/ValueRefusal.h"
#include "app/framework/ConfigToSystemSingle.h"
#include "app/framework/IntelliScene.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

namespace {

// The element of a per-channel configuration array, or null.
const Json::Value* channelElement(const std::shared_ptr<Json::Value>& value, unsigned channel) {
    if (!value || value->isNull() || !value->isArray() || value->size() <= channel) return nullptr;
    return &(*value)[channel];
}

void warnFormat(unsigned channel, const std::shared_ptr<Json::Value>& value) {
    APP_WARN("update video format failed[%u]: %s\n", channel, jsonStyled(*value).c_str());
}

}  // namespace

VideoAnalyseFormat IIntelliScene::getVideoAnalyseFormat() {
    Infra::CGuard guard(m_formatMutex);
    return m_videoAnalyseFormat;
}

bool IIntelliScene::updateFromConfigEncode(const std::shared_ptr<Json::Value>& value) {
    if (!value) return false;
    const Json::Value* element = channelElement(value, m_channel);
    const Json::Value& formats = element != nullptr ? jsonMember(*element, "SnapFormat") : *value;
    const Json::Value& snap = jsonElement(formats, 2);
    const Json::Value& enable = jsonMember(snap, "VideoEnable");
    if (element == nullptr || !formats.isArray() || formats.size() <= 2 || !enable.isBool() ||
        !enable.asBool()) {
        warnFormat(m_channel, value);
        return false;
    }
    const Json::Value& video = jsonMember(snap, "Video");
    double fps = jsonReal(jsonMember(video, "FPS"));
    if (!std::isfinite(fps) || std::fabs(fps) > FLT_MAX) {
        // A float cannot hold it; the format keeps its previous values.
        APP_WARN("appwarn video format FPS out of range: %s\n",
                 jsonCompact(jsonMember(video, "FPS")).c_str());
        warnFormat(m_channel, value);
        return false;
    }
    // A size that is no integer was taken as 0: the analysis got a picture of no width.
    CValueRefusal refusal;
    for (const char* key : {"Width", "Height"})
        checkFits<int32_t>(jsonMember(video, key), memberPath("Video", key), refusal);
    if (refusal.refused()) {
        APP_WARN("appwarn video format %s: the format keeps its previous values\n",
                 refusal.text().c_str());
        warnFormat(m_channel, value);
        return false;
    }
    {
        Infra::CGuard guard(m_formatMutex);
        m_videoAnalyseFormat.width = jsonInt(jsonMember(video, "Width"));
        m_videoAnalyseFormat.height = jsonInt(jsonMember(video, "Height"));
        m_videoAnalyseFormat.fps = static_cast<float>(fps);
    }
    APP_DEBUG("appdebug2 update video format[%u]: %s\n", m_channel, jsonStyled(video).c_str());
    return true;
}

bool IIntelliScene::updateFromConfigVideoImageControl(const std::shared_ptr<Json::Value>& value) {
    if (!value) {
        APP_DEBUG("appdebug2 updateFromConfigVideoImageControl leave\n");
        return false;
    }
    const Json::Value* element = channelElement(value, m_channel);
    if (element == nullptr) {
        warnFormat(m_channel, value);
        return false;
    }
    {
        Infra::CGuard guard(m_formatMutex);
        m_videoAnalyseFormat.mirror = jsonBool(jsonMember(*element, "Mirror")) ? 1 : 0;
        m_videoAnalyseFormat.flip = jsonBool(jsonMember(*element, "Flip")) ? 1 : 0;
        m_videoAnalyseFormat.rotate90 =
            static_cast<uint8_t>(jsonInt(jsonMember(*element, "Rotate90")) & 0xff);
    }
    APP_DEBUG("appdebug2 update video format[%u]: %s\n", m_channel, jsonStyled(*element).c_str());
    return true;
}

bool IIntelliScene::updateFromExtConfig() {
    Component::TComPtr<AppIntelli::IExtConfigMgr> mgr = AppIntelli::getExtConfigMgr();
    if (!mgr) {
        APP_WARN("IExtConfigMgr is null\n");
        return false;
    }
    bool result = false;
    std::shared_ptr<Json::Value> value;
    if (mgr->get("Encode", value)) result = updateFromConfigEncode(value);
    // Both are applied; the result tells whether either was taken.
    if (mgr->get("VideoImageControl", value)) {
        bool taken = updateFromConfigVideoImageControl(value);
        result = result || taken;
    }
    return result;
}

void IIntelliScene::onEncodeConfigChanged(const char*, const std::shared_ptr<Json::Value>& value) {
    if (!m_configToSystem) return;
    // Pushed only while the analyser is bound: after deinit the pusher's analyser is gone.
    std::shared_ptr<ProtectRunning::_AutoFuncProtect> token;
    bool bound = m_protectRunning.tryEnter(token);
    if (updateFromConfigEncode(value) && bound) m_configToSystem->setVideoAnalyseFormatToSystem();
}

void IIntelliScene::onVideoImageControlChanged(const char*,
                                               const std::shared_ptr<Json::Value>& value) {
    if (!m_configToSystem) return;
    std::shared_ptr<ProtectRunning::_AutoFuncProtect> token;
    bool bound = m_protectRunning.tryEnter(token);
    if (updateFromConfigVideoImageControl(value) && bound)
        m_configToSystem->setVideoAnalyseFormatToSystem();
}

// The listeners hold the scene and the virtual operation, so a business line's override runs.
AppIntelli::IExtConfigMgr::Proc IIntelliScene::encodeListener() {
    return AppIntelli::IExtConfigMgr::Proc(&IIntelliScene::onEncodeConfigChanged, this);
}

AppIntelli::IExtConfigMgr::Proc IIntelliScene::imageControlListener() {
    return AppIntelli::IExtConfigMgr::Proc(&IIntelliScene::onVideoImageControlChanged, this);
}

void IIntelliScene::attachSomeConfig() {
    if (!isSupportSceneCap(sceneCapVideoFormat)) return;
    Component::TComPtr<AppIntelli::IExtConfigMgr> mgr = AppIntelli::getExtConfigMgr();
    if (!mgr) return;
    int a = mgr->attach("Encode", encodeListener(), this);
    int b = mgr->attach("VideoImageControl", imageControlListener(), this);
    APP_DEBUG("appdebug2 attach config[%p]: Encode[%d], VideoImageControl[%d]\n",
              static_cast<void*>(this), a, b);
}

void IIntelliScene::detachSomeConfig() {
    if (!isSupportSceneCap(sceneCapVideoFormat)) return;
    Component::TComPtr<AppIntelli::IExtConfigMgr> mgr = AppIntelli::getExtConfigMgr();
    if (!mgr) return;
    mgr->detach("Encode", encodeListener(), this);
    mgr->detach("VideoImageControl", imageControlListener(), this);
    APP_DEBUG("appdebug2 detach config[%p]: Encode, VideoImageControl\n", static_cast<void*>(this));
}

}  // namespace Intelli
}  // namespace Zorvan
