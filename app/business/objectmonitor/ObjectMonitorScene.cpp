/*
 * Binds a scene to its channel's product definition, writes the line's fields into the scene
 * record and runs the overlay title between start and stop. Asking for either configuration
 * handler triggers the binding, which settles model support, model name and the widget observer
 * before the detail step relies on them. The detail step stores the mask in the record, and start
 * reads it back to decide whether the title is switched on. Start, stop, observer and overlay
 * thread share one widget document under m_osdMutex, and pushes work on a copy of it. Stop ends
 * the thread before it pushes the switched-off title.
 */
#include "app/business/objectmonitor/ObjectMonitorScene.h"

#include <chrono>
#include <cstring>

#include "app/analyser/FrameworkLog.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/framework/IntelliComponent.h"
#include "app/framework/Locales.h"
#include "platform/components/PlatformInterfaces.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

const char* const g_objectMonitorSceneName = "ObjectMonitor";

namespace {

// Used when the definition's "ModelList" is missing, empty or not an array.
const char* const kDefaultModelName = "Quorlith-V";
const int kOsdRefreshMs = 2000;

}  // namespace

// The thread object is only set up here with its body bound to this scene; afterStartSettingInter
// creates the running thread.
CObjectMonitorScene::CObjectMonitorScene(IIntelliComponent* owner)
    : IIntelliScene(owner),
      m_supportLLM(false),
      m_isexport(false),
      m_channelBound(false),
      m_widgetAttached(false),
      m_osdThread(Infra::CThreadLite::ThreadProc(&CObjectMonitorScene::osdThreadProc, this),
                  "ObjectMonitorOsdUpdateThread", 64, Infra::CThread::policyRealtime, 0) {
    // A copy, so that updateCaps can clear a bit for this scene without changing the component's
    // own settings.
    if (owner != nullptr) m_sceneCapSetting = owner->getSceneCapSetting();
}

// The order matters: the observer is detached first so that it no longer targets this scene, then
// the thread is stopped, and only then is the configuration component released, because
// pushOverlay on the thread still tests it.
CObjectMonitorScene::~CObjectMonitorScene() {
    if (m_extConfigMgr && m_supportLLM && m_widgetAttached)
        m_extConfigMgr->detach("VideoWidget", widgetProc(), this);
    stopOsdThread();
    m_extConfigMgr = Component::TComPtr<AppIntelli::IExtConfigMgr>();
}

AppIntelli::IExtConfigMgr::Proc CObjectMonitorScene::widgetProc() {
    return AppIntelli::IExtConfigMgr::Proc(&CObjectMonitorScene::onVideoWidget, this);
}

// Reads the definition once per scene, so m_channel must be set before the first call. The flag is
// raised before the lookup, which means a channel without an element is not looked up again
// either. In that case m_extConfigMgr stays empty, and this is what makes pushOverlay return -1.
void CObjectMonitorScene::bindChannel() {
    if (m_channelBound) return;
    m_channelBound = true;
    Json::Value section;
    CAppDefinition::instance()->getValue("ObjectMonitor", section);
    const Json::Value& element = jsonElement(section, m_channel);
    if (element.isNull()) return;
    m_objectMonitorDef = element;
    m_extConfigMgr = AppIntelli::getExtConfigMgr();

    const Json::Value& llm = jsonMember(m_objectMonitorDef, "LLM");
    if (!jsonBool(jsonMember(llm, "Support"))) return;
    m_supportLLM = true;
    if (m_extConfigMgr) {
        // The present value is taken by hand before attaching, so the title colours do not have to
        // wait for the next change.
        std::shared_ptr<Json::Value> widget = getConfig(m_extConfigMgr, "VideoWidget");
        if (widget) onVideoWidget("VideoWidget", widget);
        // Remembered because the destructor detaches only an observer whose attach returned 0.
        m_widgetAttached = m_extConfigMgr->attach("VideoWidget", widgetProc(), this) == 0;
    }
    std::shared_ptr<Json::Value> language = getConfig(m_extConfigMgr, "Language");
    // The name is settled in rising priority: built-in default, first entry of "ModelList",
    // translated name. With ["m1", "m2"] the result is "m1", but under "SimpChinese" the
    // translation replaces it. Without "SupportOSDDisplay" the name stays empty, while the overlay
    // is still refreshed with empty text.
    if (jsonBool(jsonMember(llm, "SupportOSDDisplay"))) {
        m_modelName = kDefaultModelName;
        const Json::Value& models = jsonMember(llm, "ModelList");
        if (models.isArray() && !models.empty()) m_modelName = jsonText(models[0]);
        if (language && language->isString() && language->asString() == "SimpChinese")
            m_modelName = Manager::CLocales::translateText("&QuorlithV");
    }
    APP_INFO("appinfo object monitor channel %u model name [%s]\n", m_channel, m_modelName.c_str());
}

// Runs once directly from bindChannel and afterwards as the observer. Only the two colours are
// overwritten, so the "EncodeBlend" and "Title" that start put into the same element survive a
// configuration change.
void CObjectMonitorScene::onVideoWidget(const char*, const std::shared_ptr<Json::Value>& value) {
    if (!value) return;
    const Json::Value& title = jsonMember(jsonElement(*value, m_channel), "ChannelTitle");
    // A document without this channel's element leaves the colours as they are.
    if (!jsonElement(*value, m_channel).isObject()) return;
    Infra::CGuard guard(m_osdMutex);
    Json::Value* element = jsonMakeElement(m_videoWidget, m_channel);
    if (element == nullptr) return;
    (*element)["BackColor"] = jsonMember(title, "BackColor");
    (*element)["FrontColor"] = jsonMember(title, "FrontColor");
}

Json::Value CObjectMonitorScene::widgetOfChannel() {
    Infra::CGuard guard(m_osdMutex);
    return jsonElement(m_videoWidget, m_channel);
}

// Called without m_osdMutex held, on a copy of the element, so a slow overlay call does not block
// the observer. A missing adapter is only logged and still gives 0; the next refresh looks the
// adapter up again.
int CObjectMonitorScene::pushOverlay(const Json::Value& widget) {
    if (!m_extConfigMgr) return -1;
    auto adapter = Component::getComponentInstance<AppIntelli::IIntelliAppAdapter>(
        Component::ClassID::local, Component::ServerInfo::none);
    Json::Value text(Json::objectValue);
    text["Text"] = m_modelName;
    if (adapter)
        adapter->setOverlayText(m_channel, objectMonitorOverlayKind, widget, text);
    else
        APP_WARN("appwarn IIntelliAppAdapter is null, no overlay for channel %u\n", m_channel);
    return 0;
}

CSceneCapSetting* CObjectMonitorScene::getSceneCapSetting() {
    return &m_sceneCapSetting;
}

bool CObjectMonitorScene::configToSystem() {
    APP_DEBUG("CObjectMonitorScene::configToSystem()\n");
    return IIntelliScene::configToSystem();
}

// Writes at fixed byte offsets of the scene record. An absent "AlarmIndependent" leaves its byte
// as it was, whereas on a large-model channel the mask is rewritten on each call, to 0 when
// "Enable" is missing or not a bool: true gives 7 on a zeroed record, the number 1 gives 0.
bool CObjectMonitorScene::fillDetailSceneStruct(const Json::Value& scene) {
    uint8_t* record = reinterpret_cast<uint8_t*>(&m_sceneStruct);
    const Json::Value& detail = jsonMember(scene, "Detail");
    if (jsonHas(detail, "AlarmIndependent"))
        record[objectMonitorAlarmIndependentOffset] =
            jsonBool(jsonMember(detail, "AlarmIndependent")) ? 1 : 0;
    if (m_supportLLM) {
        static const Json::Path path("Detail.ObjectMonitor.LLM.Enable");
        const Json::Value enable = path.resolve(scene, Json::Value());
        uint64_t mask = 0;
        if (enable.isBool() && enable.asBool()) mask = getLLMMask() | objectMonitorLLMEnabledMask;
        // Copied as bytes, since the record is addressed through a byte pointer; the eight bytes
        // from offset 56 are replaced.
        std::memcpy(record + objectMonitorLLMMaskOffset, &mask, sizeof mask);
    }
    return true;
}

uint64_t CObjectMonitorScene::getLLMMask() const {
    uint64_t mask = 0;
    std::memcpy(&mask,
                reinterpret_cast<const uint8_t*>(&m_sceneStruct) + objectMonitorLLMMaskOffset,
                sizeof mask);
    return mask;
}

uint8_t CObjectMonitorScene::getAlarmIndependent() const {
    return reinterpret_cast<const uint8_t*>(&m_sceneStruct)[objectMonitorAlarmIndependentOffset];
}

bool CObjectMonitorScene::reservedQuery() {
    return true;
}

// Binding happens here and in createConfigToSystemSingle, whichever is called first, because the
// constructor runs before the channel is known.
std::shared_ptr<IUpdateSingleCfg> CObjectMonitorScene::createUpdateSingleCfg() {
    bindChannel();
    return std::make_shared<CObjectMonitorUpdateSingleCfg>(m_owner, this);
}

std::shared_ptr<IConfigToSystemSingle> CObjectMonitorScene::createConfigToSystemSingle() {
    bindChannel();
    return std::make_shared<CObjectMonitorConfigToSystemSingle>(this);
}

void CObjectMonitorScene::beforeStartSettingInter() {}

void CObjectMonitorScene::afterStartSettingInter() {
    if (!m_supportLLM) return;
    // Cleared before the thread starts, or it would see the last stop's flag and end; the title
    // is set before it too, so that its first refresh already carries it.
    m_isexport.store(false);
    // The comparison is for equality, so only a mask of exactly 7 switches the title on. With mask
    // 0 the thread still runs and pushes the element without "EncodeBlend" or "Title".
    if (getLLMMask() == objectMonitorLLMEnabledMask) {
        Json::Value widget;
        bool set = false;
        {
            Infra::CGuard guard(m_osdMutex);
            if (Json::Value* element = jsonMakeElement(m_videoWidget, m_channel)) {
                (*element)["EncodeBlend"] = true;
                (*element)["Title"] = m_modelName;
                widget = *element;
                set = true;
            }
        }
        if (set) pushOverlay(widget);
    }
    // Skipped while a thread is still running, so a repeated start does not create a second one.
    if (m_osdThread.isThreadOver()) m_osdThread.createThread();
}

void CObjectMonitorScene::deinitInter() {
    if (!m_supportLLM) return;
    // Must come before the final push: a thread still running could otherwise send an older copy
    // with "EncodeBlend" true after it.
    stopOsdThread();
    Json::Value widget;
    {
        Infra::CGuard guard(m_osdMutex);
        Json::Value* element = jsonMakeElement(m_videoWidget, m_channel);
        if (element == nullptr) return;
        (*element)["EncodeBlend"] = false;
        widget = *element;
    }
    pushOverlay(widget);
}

void CObjectMonitorScene::stopOsdThread() {
    {
        // The flag is set under the mutex the waiting thread uses for its check. Set without it,
        // the flag and the notification could fall between that check and the wait, and the stop
        // would last until the two seconds ran out.
        std::lock_guard<std::mutex> lock(m_sleepMutex);
        m_isexport.store(true);
    }
    m_sleepWake.notify_all();
    if (!m_osdThread.isThreadOver()) m_osdThread.destroyThread();
}

void CObjectMonitorScene::osdThreadProc(Infra::CThreadLite& thread) {
    while (thread.looping()) {
        if (!m_supportLLM || m_isexport.load()) {
            APP_INFO("appinfo m_isexport\n");
            break;
        }
        Json::Value widget;
        {
            Infra::CGuard guard(m_osdMutex);
            widget = jsonElement(m_videoWidget, m_channel);
        }
        pushOverlay(widget);
        std::unique_lock<std::mutex> lock(m_sleepMutex);
        // The predicate lets a spurious wake-up go back to waiting and ends the pause at once when
        // stop has set the flag, even if that happened during the push.
        m_sleepWake.wait_for(lock, std::chrono::milliseconds(kOsdRefreshMs),
                             [this] { return m_isexport.load(); });
    }
}

// ---- configuration handlers ------------------------------------------------------------------

CObjectMonitorUpdateSingleCfg::CObjectMonitorUpdateSingleCfg(IIntelliComponent* owner,
                                                             IIntelliScene* scene)
    : IUpdateSingleCfg(owner, scene) {}

void CObjectMonitorUpdateSingleCfg::updateCaps() {
    if (auto* scene = dynamic_cast<CObjectMonitorScene*>(m_scene))
        scene->m_sceneCapSetting.set(sceneCapEmptyRules, false);
}

CObjectMonitorConfigToSystemSingle::CObjectMonitorConfigToSystemSingle(IIntelliScene* scene)
    : IConfigToSystemSingle(scene) {}

CObjectMonitorConfigToSystemSingle::~CObjectMonitorConfigToSystemSingle() {}

}  // namespace Intelli
}  // namespace Zorvan
