/*
 * Keeps the state of one channel's perimeter scene from configuration to results. The
 * channel-dependent settings are read by bindChannel when the first configuration helper is
 * created, and updateCaps and fillDetailSceneStruct then rely on them. Real-time packets feed the
 * light-mode requests and the hidden trace frames, while makeCallbackPacket builds the documents
 * with the events and, for master/slave groups, the raw record. The light-mode thread and the
 * configuration callback both work on this object, so they are ended before its members go.
 */
#include "app/business/normal/NormalScene.h"

#include <cstring>

#include "app/analyser/FrameworkLog.h"
#include "app/analyser/WarnEventNotifier.h"
#include "app/business/linkage/ZvopPatrol.h"
#include "app/business/normal/NormalConfigSingles.h"
#include "app/business/normal/NotifyEventStrip.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"
#include "app/framework/IntelliComponent.h"
#include "app/framework/IntelliManager.h"
#include "app/framework/IntelliRule.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

const char* const g_normalSceneName = "Normal";

namespace {

template <class T>
Component::TComPtr<T> platformComponent() {
    return Component::getComponentInstance<T>(Component::ClassID::local,
                                              Component::ServerInfo::none);
}

Json::Value productItem(const char* name) {
    Json::Value value;
    CAppDefinition::instance()->getValue(name, value);
    return value;
}

enum { largeModelOffset = 56, masterSlavePacketSize = 5120, masterSlavePacketWarnLine = 1035 };

}  // namespace

// Reads only what does not depend on the channel; the rest waits for bindChannel. The thread
// object is set up with `this` here but is started only in afterStartSettingInter.
CNormalScene::CNormalScene(IIntelliComponent* owner)
    : IIntelliScene(owner),
      m_channelNum(0),
      m_isMasterSlaveGroup(false),
      m_isSupportLLM(false),
      m_hISP(nullptr),
      m_isMasterSlaveEnable(false),
      m_isSupportAppControl(false),
      m_channelBound(false),
      m_masterSlaveAttached(false),
      m_lightThread(Infra::CThreadLite::ThreadProc(&CNormalScene::updateLightModeThread, this),
                    "NormalUpdateLightModeThread", 64, Infra::CThread::policyRealtime, 0) {
    // A copy of the component's settings, so updateCaps can change this scene's capabilities
    // without touching those of other channels.
    if (owner != nullptr) m_sceneCapSetting = owner->getSceneCapSetting();
    m_channelNum = getVideoChannelNum();
    m_supportWarnEvent.assign(m_channelNum, false);
    m_intelliAppAdapter = platformComponent<AppIntelli::IIntelliAppAdapter>();
    if (!m_intelliAppAdapter) APP_WARN("appwarn m_intelliAppAdapter is null\n");
    m_isMasterSlaveGroup = jsonHas(productItem("MasterSlaveGroup"), "GroupInfo");
    const Json::Value normal = productItem("Normal");
    const Json::Value& appControl =
        jsonMember(jsonMember(normal, "AILightMode"), "SupportAppControl");
    // Only a boolean switches application control of the light on. Without it no request is made
    // from the results and the light-mode thread is not started.
    if (!normal.empty() && appControl.isBool()) m_isSupportAppControl = appControl.asBool();
    m_extConfigMgr = AppIntelli::getExtConfigMgr();
}

CNormalScene::~CNormalScene() {
    // The thread and the configuration callback are stopped first, because both use members that
    // are released below.
    stopLightModeThread();
    if (m_extConfigMgr && m_masterSlaveAttached)
        m_extConfigMgr->detach("MasterSlaveGlobal", masterSlaveProc(), this);
    if (m_trackFramePtr) m_trackFramePtr->clear();
    m_trackFramePtr.reset();
    m_intelliAppAdapter = Component::TComPtr<AppIntelli::IIntelliAppAdapter>();
    m_extConfigMgr = Component::TComPtr<AppIntelli::IExtConfigMgr>();
}

// Attach and detach both build their callback here, so the two calls name the same method and
// object.
AppIntelli::IExtConfigMgr::Proc CNormalScene::masterSlaveProc() {
    return AppIntelli::IExtConfigMgr::Proc(&CNormalScene::onMasterSlaveGlobal, this);
}

void CNormalScene::bindChannel() {
    // Both configuration helpers call this when they are created; the flag lets the settings be
    // read and the callback be attached only once per scene.
    if (m_channelBound) return;
    m_channelBound = true;
    const unsigned channel = m_channel;

    // Hidden trace frames: the channel's own entry of "MultiVideoAnalyse", else "VideoAnalyse".
    bool hiddenTraceFrame = false;
    const Json::Value multi = productItem("MultiVideoAnalyse");
    const Json::Value& perChannel = jsonMember(multi, "VideoAnalyse");
    if (!multi.isNull() && perChannel.isArray()) {
        // Once "MultiVideoAnalyse" holds a channel array, the single setting is not consulted,
        // even if this channel's entry lacks the member. Only the number 1 switches the frames on;
        // a JSON true does not.
        const Json::Value& flag =
            jsonMember(jsonElement(perChannel, channel), "SupportHiddenTraceFrame");
        hiddenTraceFrame = flag.isIntegral() && jsonInt64(flag) == 1;
    } else {
        const Json::Value single = productItem("VideoAnalyse");
        const Json::Value& flag = jsonMember(single, "SupportHiddenTraceFrame");
        hiddenTraceFrame = flag.isIntegral() && jsonInt64(flag) == 1;
    }
    if (hiddenTraceFrame) {
        APP_INFO("[%s:%s:%d]isSupportHiddenTraceFrame = true\n", __FILE_NAME__, "CNormalScene",
                 __LINE__);
        // A failed allocation leaves the pointer null; onRealTimePacket tests it, so the scene
        // then runs without hidden trace frames.
        m_trackFramePtr.reset(new (std::nothrow) CTrackFrameMarker(static_cast<int>(channel)));
        if (!m_trackFramePtr)
            APP_WARN("[%s:%s:%d]m_trackFramePtr is Null.\n", __FILE_NAME__, "CNormalScene",
                     __LINE__);
    }

    const Json::Value normalMulti = productItem("NormalMulti");
    // A channel beyond the array keeps m_normalMulti null. LLM support then stays off, and
    // updateCaps finds no permission to start without rules.
    if (normalMulti.isArray() && channel < normalMulti.size()) {
        m_normalMulti = normalMulti[channel];
        const Json::Value& llm = jsonMember(m_normalMulti, "LLM");
        if (jsonBool(jsonMember(llm, "Support"))) {
            const Json::Value& warn = jsonMember(llm, "SupportWarnEventNotify");
            // The warning flag is taken only under LLM support, and the index is checked against
            // the vector sized in the constructor.
            if (warn.isBool() && channel < m_supportWarnEvent.size())
                m_supportWarnEvent[channel] = warn.asBool();
            m_isSupportLLM = true;
        }
    }

    if (m_extConfigMgr) {
        std::shared_ptr<Json::Value> current;
        // The present value is applied by hand before attaching, so the switch is set without
        // waiting for the first change. Detaching later depends on attach having returned 0.
        m_extConfigMgr->get("MasterSlaveGlobal", current);
        onMasterSlaveGlobal("MasterSlaveGlobal", current);
        m_masterSlaveAttached =
            m_extConfigMgr->attach("MasterSlaveGlobal", masterSlaveProc(), this) == 0;
    }
}

void CNormalScene::onMasterSlaveGlobal(const char*, const std::shared_ptr<Json::Value>& value) {
    // Only the first element counts. A missing value, an empty array or an element without
    // "Enable" leaves the last switch in force.
    if (!value || !value->isArray() || value->empty() || !jsonHas((*value)[0], "Enable")) return;
    // As a boolean: numbers count when not 0, anything else is false.
    const Json::Value& enable = (*value)[0]["Enable"];
    m_isMasterSlaveEnable.store(jsonBool(enable, enable.isNumeric() && enable.asDouble() != 0));
}

// ---- configuration --------------------------------------------------------------------------

std::shared_ptr<IUpdateSingleCfg> CNormalScene::createUpdateSingleCfg() {
    // Binding comes before the updater exists, because its updateCaps reads m_normalMulti, which
    // bindChannel fills.
    bindChannel();
    return std::make_shared<CNormalUpdateSingleCfg>(m_owner, this);
}

std::shared_ptr<IConfigToSystemSingle> CNormalScene::createConfigToSystemSingle() {
    bindChannel();
    return std::make_shared<CNormalConfigToSystemSingle>(this);
}

// Withdraws the right to start without rules unless this channel's "SupportStartNoRule" is the
// boolean true; a missing member or a number such as 1 withdraws it too.
void CNormalScene::updateCaps() {
    const Json::Value& startNoRule = jsonMember(m_normalMulti, "SupportStartNoRule");
    bool supportStartNoRule = startNoRule.isBool() && startNoRule.asBool();
    if (m_channel < m_channelNum && !supportStartNoRule) {
        m_sceneCapSetting.set(sceneCapEmptyRules, false);
        APP_DEBUG("[%s:%s:%d] If no Rule, Analyser will not start for Normal!!!\n", "updateCaps",
                  __FILE_NAME__, __LINE__);
    }
}

CSceneCapSetting* CNormalScene::getSceneCapSetting() {
    return &m_sceneCapSetting;
}

bool CNormalScene::getStructCalibrateArea(CalibrateAreaStruct*& areas, uint32_t& count) {
    return getEffectStructCalibrateArea(areas, count, 1);
}

bool CNormalScene::isWarnMode(unsigned channel) {
    return channel < m_supportWarnEvent.size() && m_supportWarnEvent[channel];
}

bool CNormalScene::configToSystem() {
    APP_DEBUG("CNormalScene::configToSystem()\n");
    return IIntelliScene::configToSystem();
}

uint64_t CNormalScene::largeModelMaskOf(const void* sceneRecord) {
    uint64_t mask;
    // Copied byte by byte: the word is the eight bytes 56 to 63 of a record that may be a plain
    // byte buffer, with no promise of alignment for a 64-bit read.
    std::memcpy(&mask, static_cast<const uint8_t*>(sceneRecord) + largeModelOffset, sizeof mask);
    return mask;
}

uint64_t CNormalScene::getLargeModelMask() const {
    return largeModelMaskOf(&m_sceneStruct);
}

// The large-model check: "Detail"."Normal"."LLM"."Enable" true (a boolean) switches it on, any
// other value off.
bool CNormalScene::fillDetailSceneStruct(const Json::Value& scene) {
    // Without LLM support the word in the scene record stays untouched, whatever the configuration
    // says.
    if (!m_isSupportLLM) return true;
    const Json::Value& enable =
        jsonMember(jsonMember(jsonMember(jsonMember(scene, "Detail"), "Normal"), "LLM"), "Enable");
    // Switching on adds the enable bit to the bits already there, while switching off clears the
    // whole word. A number 1 or the string "true" counts as off. A word that differs from the
    // running analyser's makes beforeSetScene send an empty scene first.
    uint64_t mask =
        enable.isBool() && enable.asBool() ? (getLargeModelMask() | largeModelEnabledMask) : 0;
    std::memcpy(reinterpret_cast<uint8_t*>(&m_sceneStruct) + largeModelOffset, &mask, sizeof mask);
    return true;
}

namespace {

// Answers, level by level, which members are known under "Detail": "" gives "Normal", "Normal"
// gives "LLM", "Normal.LLM" gives "Enable". Any other path gives none. The names must match the
// ones fillDetailSceneStruct reads.
std::vector<std::string> normalDetailMembers(const std::string& level) {
    if (level.empty()) return {"Normal"};
    if (level == "Normal") return {"LLM"};
    if (level == "Normal.LLM") return {"Enable"};
    return {};
}

}  // namespace

std::vector<std::string> (*CNormalScene::detailMembers() const)(const std::string&) {
    return &normalDetailMembers;
}

// ---- results ---------------------------------------------------------------------------------

void CNormalScene::onRealTimePacket(const VideoAnalysePacket* result) {
    if (result == nullptr) return;
    if (m_isSupportAppControl) appSetLightMode(result);
    // While master/slave mode is on, the trace frames are not fed. The switch is read anew for
    // each packet because the configuration callback may change it at any time.
    if (m_trackFramePtr && !m_isMasterSlaveEnable.load()) m_trackFramePtr->process(result);
}

void CNormalScene::splitNotifyEvents(const Json::Value& eventList, Json::Value& notifyList,
                                     Json::Value& frameDoc) {
    // The base class splits first; only the events it put in the notify list are stripped, in
    // place.
    IIntelliScene::splitNotifyEvents(eventList, notifyList, frameDoc);
    if (!notifyList.isArray()) return;
    for (Json::Value& event : notifyList) stripNotifyEvent(event);
}

bool CNormalScene::makeCallbackPacket(const AnalyseResultItem* item, const Json::Value& doc,
                                      Memory::CPacket& packet, const Json::Value& extraList,
                                      Json::Value& extraDoc) {
    extraDoc["AppResult"] = doc;
    // The events change their name here: "AnalyseEvents" of the result becomes "EventList", the
    // member CNormalBusiness looks for.
    extraDoc["EventList"] = jsonMember(doc, "AnalyseEvents");
    extraDoc["ExtraInfo"] = extraList;
    extraDoc["Result"] = 0;
    if (!m_isMasterSlaveGroup || item == nullptr) return true;
    // The raw record travels to the master/slave linkage in a packet of the foundation's pool.
    packet = Memory::CPacket(masterSlavePacketSize, 0);
    // Without a packet the document still goes out, only without its "VideoAnalysePacket" member,
    // and the call still succeeds.
    if (!packet.valid()) return true;
    packet.setLength(0);
    // The offset is taken before the record is written, so it is 0 in the packet just emptied;
    // "Length" is the full size of the record. A short write is only logged.
    extraDoc["VideoAnalysePacket"]["Offset"] = static_cast<Json::UInt64>(packet.getLength());
    extraDoc["VideoAnalysePacket"]["Length"] = static_cast<unsigned>(sizeof item->result);
    if (packet.putBuffer(&item->result, sizeof item->result) < sizeof item->result)
        APP_WARN("makeEvetCallBackPacket(%d), apply packet too small.\n",
                 static_cast<int>(masterSlavePacketWarnLine));
    return true;
}

// ---- start and stop --------------------------------------------------------------------------

void CNormalScene::beforeStartSettingInter() {
    if (!m_intelliAppAdapter) {
        APP_INFO("appinfo m_intelliAppAdapter is null\n");
        return;
    }
    if (m_hISP != nullptr) return;  // still open from an earlier start
    // A failure is only logged and does not hold up the start.
    int result = m_intelliAppAdapter->openIspHandle(m_channel, &m_hISP);
    if (result != 0)
        APP_WARN("appwarn openIspHandle failed, channel:%u result:%d\n", m_channel, result);
}

void CNormalScene::afterStartSettingInter() {
    // The check for a finished thread keeps a repeated start from creating a second one.
    if (m_isSupportAppControl && m_lightThread.isThreadOver()) m_lightThread.createThread();
}

// The light-mode thread uses the ISP handle: it is joined before the handle is closed.
void CNormalScene::deinitInter() {
    // Channels with warning notification post a clear first, so a warning does not stay up after
    // the scene has stopped.
    if (isWarnMode(m_channel))
        CWarnEventNotifier::instance()->postClear(m_channel, g_normalSceneName);
    if (m_isSupportAppControl) stopLightModeThread();
    if (m_hISP != nullptr) {
        if (!m_intelliAppAdapter)
            APP_INFO("appinfo m_intelliAppAdapter is null\n");
        else
            m_intelliAppAdapter->closeIspHandle(m_channel, &m_hISP);
    }
}

void CNormalScene::cleanConfig() {
    CZvopPatrol* patrol = CZvopPatrol::instance(m_channel);
    if (patrol != nullptr && patrol->isPatrolEnabled()) {
        // Runs ahead of the base class's clean-up, since the ids to remove from the patrol come
        // from the rules the scene still holds.
        for (const auto& entry : m_rules)
            if (entry.second != nullptr)
                patrol->cleanPatrolConfigByRuleId(entry.second->getRuleId());
        patrol->stopPatrolLinkage();
    } else {
        APP_DEBUG("appdebug3 CZvopPatrol::instance return NULL!\n");
    }
    IIntelliScene::cleanConfig();
}

}  // namespace Intelli
}  // namespace Zorvan
