#include "app/business/faceanalysis/FaceAnalysisScene.h"

#include <cstring>

#include "app/analyser/Analyser.h"
#include "app/analyser/FrameworkLog.h"
#include "app/business/faceanalysis/FaceAnalysisComponent.h"
#include "app/business/facedetection/FaceDetectionSettings.h"
#include "app/business/facelibrary/ObjectCompareServerJson.h"
#include "app/business/flowstat/FaceFlowStat.h"
#include "app/config/AlgRecords.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

namespace {

Json::Value productItem(const char* name) {
    Json::Value value;
    CAppDefinition::instance()->getValue(name, value);
    return value;
}

// "NoSnapCtl" of the first rule's event handler on the channel.
uint8_t noSnapControl(const Json::Value& handler, unsigned channel) {
    const Json::Value& enable = jsonMember(handler, "SnapshotEnable");
    if (!enable.isBool() || !enable.asBool()) return 1;
    if (!jsonHas(handler, "SnapshotChannels")) return 0;
    const Json::Value& channels = handler["SnapshotChannels"];
    if (channels.isArray() && channels.size() == 1 && channels[0].isIntegral() &&
        !channels[0].isBool() &&
        channels[0].asLargestInt() == static_cast<Json::LargestInt>(channel))
        return 0;
    return 1;
}

}  // namespace

CFaceAnalysisScene::CFaceAnalysisScene(IIntelliComponent* owner, bool withLibrary)
    : IIntelliScene(owner),
      m_faceYaw(0),
      m_facePitch(0),
      m_faceRoll(0),
      m_maxCutoutFaceNum(0),
      m_eventFollowLib(false),
      m_privacyMaskSupport(false),
      m_snapStrategy{},
      m_faceSnapShot(nullptr) {
    m_intelliAppAdapter = Component::getComponentInstance<AppIntelli::IIntelliAppAdapter>(
        Component::ClassID::local, Component::ServerInfo::none);
    if (!m_intelliAppAdapter) APP_WARN("m_intelliAppAdapter is null\n");
    const Json::Value detection = productItem("FaceDetection");
    const Json::Value& max = jsonMember(detection, "MaxCutoutFaceNum");
    if (detection.isObject() && (max.type() == Json::intValue || max.type() == Json::uintValue)) {
        // An unsigned value beyond the signed 64-bit range has no signed reading (it throws).
        m_maxCutoutFaceNum = static_cast<uint32_t>(
            max.type() == Json::uintValue ? max.asLargestUInt() : max.asLargestInt());
        APP_LOG(4, "CFaceAnalysisScene::CFaceAnalysisScene m_maxCutoutFaceNum :%u\n",
                m_maxCutoutFaceNum);
    }
    const Json::Value analysis = productItem("FaceAnalysis");
    m_eventFollowLib = jsonBool(jsonMember(analysis, "EventFollowLib"));
    const Json::Value& privacy = jsonMember(analysis, "PrivacyMaskSupport");
    m_privacyMaskSupport = privacy.isBool() && privacy.asBool();
    (void)CFaceFlowStat::instance();
    if (withLibrary)
        if (CObjectCompareServerJson* server = CObjectCompareServerJson::instance()) server->init();
}

CFaceAnalysisScene::~CFaceAnalysisScene() {
    if (m_faceSnapShot != nullptr) m_faceSnapShot->detach(g_faceAnalysisSceneName, this);
    m_faceSnapShot = nullptr;
    m_intelliAppAdapter = Component::TComPtr<AppIntelli::IIntelliAppAdapter>();
}

void CFaceAnalysisScene::getEventHandler(const Json::Value& event, Json::Value& handler) {
    APP_LOG(6, "appdebug3 CFaceAnalysisScene::getEventHandler cfgEvent:%s\n",
            jsonCompact(event).c_str());
    for (const char* key : {"AlarmOutChannels", "AlarmOutEnable", "AlarmOutLatch"})
        handler[key] = jsonMember(event, key);
}

bool CFaceAnalysisScene::fillDetailSceneStruct(const Json::Value& scene) {
    uint8_t* record = reinterpret_cast<uint8_t*>(&m_sceneStruct);
    const Json::Value& detail = jsonMember(scene, "Detail");
    if (jsonHas(detail, "FaceAngleRight")) {
        CValueRefusal refusal;
        for (const char* key : {"FaceAngleRight", "FaceRollRigth", "FaceAngleUp"})
            checkFits<int8_t>(jsonMember(detail, key), memberPath("Detail", key), refusal);
        refuseConfig("scene", refusal);
        m_faceYaw = static_cast<int8_t>(jsonInt(detail["FaceAngleRight"]));
        m_faceRoll = static_cast<int8_t>(jsonInt(jsonMember(detail, "FaceRollRigth")));
        m_facePitch = static_cast<int8_t>(jsonInt(jsonMember(detail, "FaceAngleUp")));
        APP_LOG(4, "m_faceYaw: %d  m_faceRoll: %d  m_facePitch: %d\n", m_faceYaw, m_faceRoll,
                m_facePitch);
    }
    record[40] = 1;
    record[41] = 0;
    record[42] = static_cast<uint8_t>(m_faceYaw);
    record[43] = static_cast<uint8_t>(m_facePitch);
    record[44] = static_cast<uint8_t>(m_faceRoll);
    if (!m_privacyMaskSupport) return true;
    std::memset(record + 48, 0, 8);
    if (!jsonHas(detail, "PrivacyMaskEnable") || !jsonHas(detail, "PrivacyMaskTypes")) return true;
    const Json::Value& enable = detail["PrivacyMaskEnable"];
    if (enable.isBool()) record[48] = enable.asBool() ? 1 : 0;
    const uint32_t mask = privacyTypeMask(detail["PrivacyMaskTypes"], true);
    std::memcpy(record + 52, &mask, sizeof mask);
    APP_LOG(4, "PrivacyMask: enable=%d, typeMask=%d\n", record[48], static_cast<int>(mask));
    return true;
}

std::shared_ptr<IUpdateSingleCfg> CFaceAnalysisScene::createUpdateSingleCfg() {
    return std::make_shared<CFaceAnalysisUpdateSingleCfg>(m_owner, this);
}

void CFaceAnalysisScene::applySnapStrategy(const FaceSnapStrategy* strategy) {
    if (strategy == nullptr) return;
    Infra::CGuard guard(m_strategyMutex);
    std::memcpy(m_snapStrategy, strategy, sizeof m_snapStrategy);
    const Json::Value& rules = m_businessConfig.getRuleConfig();
    if (rules.isArray() && !rules.empty() && !rules[0].isNull()) {
        m_snapStrategy[3] = noSnapControl(jsonMember(rules[0], "EventHandler"), m_channel);
        if (m_eventFollowLib) m_snapStrategy[3] = 0;
        if (m_maxCutoutFaceNum != 0) {
            m_snapStrategy[0] = static_cast<uint8_t>(m_maxCutoutFaceNum);
            APP_LOG(4,
                    "CFaceAnalysisScene::CFaceAnalysisScene before "
                    "setSnapStrategy,CutOutPicLimit:%u!\n",
                    m_maxCutoutFaceNum);
        }
        APP_LOG(4, "CDevVideoAnalyse::updateRules before setSnapStrategy,NoSnapCtl=%u!\n",
                m_snapStrategy[3]);
    }
    IAnalyser* analyser = lockAnalyser();
    if (analyser == nullptr) return;
    analyser->setSnapStrategy(m_snapStrategy);
    analyser->leave();
}

void CFaceAnalysisScene::copyStrategy(uint8_t out[256]) {
    Infra::CGuard guard(m_strategyMutex);
    std::memcpy(out, m_snapStrategy, sizeof m_snapStrategy);
}

void CFaceAnalysisScene::beforeStartSettingInter() {
    m_faceSnapShot =
        attachFaceStrategy(m_channel, g_faceAnalysisSceneName, this, m_faceSnapShot,
                           [this](const FaceSnapStrategy* s) { applySnapStrategy(s); });
}

void CFaceAnalysisScene::deinitInter() {
    if (m_faceSnapShot != nullptr) m_faceSnapShot->detach(g_faceAnalysisSceneName, this);
    m_faceSnapShot = nullptr;
    sendFaceAdapterStop(m_intelliAppAdapter, m_channel);
}

void CFaceAnalysisScene::afterStartSetting() {
    sendFaceAdapterStart(m_intelliAppAdapter, m_channel, m_businessConfig.getModuleConfig(),
                         m_businessConfig.getRuleConfig(), g_faceAnalysisSceneName);
}

// ---- configuration updater ------------------------------------------------------------------

CFaceAnalysisUpdateSingleCfg::CFaceAnalysisUpdateSingleCfg(IIntelliComponent* owner,
                                                           IIntelliScene* scene)
    : IUpdateSingleCfg(owner, scene), m_direction(0), m_signal(nullptr) {
    if (scene == nullptr) return;
    m_signal = attachFaceStrategy(scene->getChannel(), g_faceAnalysisSceneName, this, nullptr,
                                  [this](const FaceSnapStrategy* s) { applySnapStrategy(s); });
}

CFaceAnalysisUpdateSingleCfg::~CFaceAnalysisUpdateSingleCfg() {
    if (m_signal != nullptr) m_signal->detach(g_faceAnalysisSceneName, this);
}

int CFaceAnalysisUpdateSingleCfg::direction() {
    Infra::CGuard guard(m_mutex);
    return m_direction;
}

void CFaceAnalysisUpdateSingleCfg::applySnapStrategy(const FaceSnapStrategy* strategy) {
    if (strategy == nullptr) return;
    Infra::CGuard guard(m_mutex);
    m_points.clear();
    m_direction = -1;
    const AlgPointArray* line = strategy->detectLine;
    if (strategy->snapMode != snapModeTripLine || line == nullptr || line->points == nullptr)
        return;
    m_direction = strategy->direction;
    for (uint32_t i = 0; i < line->count; ++i)
        m_points.emplace_back(line->points[i].x * 8, line->points[i].y * 8);
}

void CFaceAnalysisUpdateSingleCfg::modifyRuleFrame(Json::Value& ruleFrame) {
    if (m_scene == nullptr || !ruleFrame.isArray()) return;
    static const char* const kDirections[] = {"LeftToRight", "RightToLeft", "Both"};
    for (Json::Value& rule : ruleFrame) {
        if (jsonHas(rule, "Type") && jsonText(rule["Type"]) != g_faceAnalysisSceneName) continue;
        if (jsonHas(rule, "FaceAnalysisMode") && jsonInt(rule["FaceAnalysisMode"]) != 1) continue;
        if (jsonHas(rule, "Config") && rule["Config"].isNull()) continue;
        if (!rule.isObject()) continue;
        Infra::CGuard guard(m_mutex);
        Json::Value& config = rule["Config"];
        if (m_direction != -1)
            config["Direction"] =
                m_direction >= 0 && m_direction <= 2 ? kDirections[m_direction] : "";
        for (size_t j = 0; j < m_points.size(); ++j) {
            Json::Value point(Json::arrayValue);
            point.append(m_points[j].first);
            point.append(m_points[j].second);
            config["DetectLine"][static_cast<Json::ArrayIndex>(j)] = point;
        }
        config["BlinkDetectLineEnable"] = false;
        if (m_direction == -1 || m_points.empty()) {
            config.removeMember("Direction");
            config.removeMember("DetectLine");
            config.removeMember("BlinkDetectLineEnable");
        }
    }
}

}  // namespace Intelli
}  // namespace Zorvan
