#include "app/framework/AnalyserAdapter.h"

#include "app/analyser/Analyser.h"
#include "app/analyser/AnalyserCommon.h"
#include "app/analyser/DevAnalyserResourceMgr.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/SceneTypeTables.h"
#include "app/framework/IntelliComponent.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/IntelliScene.h"
#include "platform/components/PlatformInterfaces.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

namespace {
enum { capStartNoRule = 3, capRulesNotShared = 6, capCount = 128 };

std::shared_ptr<const Json::Value> nullRules() {
    return std::make_shared<const Json::Value>();
}
}  // namespace

CAnalyserAdapter::CAnalyserAdapter(int channel)
    : m_pComponent(nullptr),
      m_pIntelliScene(nullptr),
      m_pAnalyser(nullptr),
      m_started(false),
      m_channel(static_cast<uint32_t>(channel)),
      m_appliedRules(nullRules()),
      m_resVersion(noResourceVersion),
      m_pResMgr(CDevAnalyserResourceMgr::instance()),
      m_broker(nullptr),
      m_callback(nullptr) {
    Infra::logLibName(Infra::logLevelInfo, "IntelliApp",
                      "CAnalyserAdapter::CAnalyserAdapter():[%p]\n", static_cast<void*>(this));
}

CAnalyserAdapter::~CAnalyserAdapter() {
    Infra::logLibName(Infra::logLevelInfo, "IntelliApp",
                      "CAnalyserAdapter::~CAnalyserAdapter():[%p]\n", static_cast<void*>(this));
    // A business that goes without stopping: the analyser must not deliver to the deleted scene,
    // and it goes back to the resource manager.
    if (m_pAnalyser != nullptr) stopInternal();
    deconstruct();
    if (m_pAnalyser != nullptr) dropAnalyser(false);
}

std::string CAnalyserAdapter::getName() {
    return "CAnalyserAdapter";
}

void CAnalyserAdapter::setSceneBroker(AppIntelli::IIntelliSceneBroker* broker) {
    m_broker = broker;
}

void CAnalyserAdapter::setSceneCallBack(ISceneCallBack* callback) {
    m_callback = callback;
}

bool CAnalyserAdapter::sceneHasCap(unsigned index) const {
    if (index >= capCount || m_pIntelliScene == nullptr) return false;
    return m_pIntelliScene->isSupportSceneCap(index);
}

bool CAnalyserAdapter::checkConfig() {
    const Json::Value& scene = m_config.getSceneConfig();
    const Json::Value& rules = m_config.getRuleConfig();
    if (!scene.isObject() || !(rules.isNull() || rules.isArray())) {
        APP_WARN("appwarn config invalid, currentScene:%s.\n", jsonStyled(scene).c_str());
        reportRefusal("the configuration is invalid: \"Global\" is no object or \"Rule\" no list");
        return false;
    }
    APP_DEBUG("appdebug2 strSceneType: %s\n", m_config.getSceneType().c_str());
    m_pComponent = CIntelliComponentManager::instance()->getComponent(m_config.getSceneType());
    if (m_pComponent == nullptr) {
        APP_DEBUG("appdebug2 strSceneType: %s, m_pComponent: %p\n", m_config.getSceneType().c_str(),
                  static_cast<void*>(m_pComponent));
        reportRefusal("no business line of scene type \"" + m_config.getSceneType() + "\"");
        return false;
    }
    if (!m_pComponent->isMatchConfig(rules)) {
        reportRefusal("a rule of the configuration is none that the business line " +
                      m_config.getSceneType() + " takes (the log's warning says which)");
        return false;
    }
    return true;
}

bool CAnalyserAdapter::construct() {
    APP_DEBUG("appdebug2 construct enter[%p]\n", static_cast<void*>(this));
    m_appliedRules = nullRules();
    if (!m_config.getSceneConfig().isObject()) {
        APP_WARN("appwarn config invalid, currentScene:%s.\n",
                 jsonStyled(m_config.getSceneConfig()).c_str());
        return false;
    }
    APP_DEBUG("appdebug2 strSceneType %s\n", m_config.getSceneType().c_str());
    m_pComponent = CIntelliComponentManager::instance()->getComponent(m_config.getSceneType());
    if (m_pComponent == nullptr) {
        APP_WARN("appwarn cannot find component %s !\n", m_config.getSceneType().c_str());
        return false;
    }
    APP_DEBUG("appdebug2 create Scene\n");
    m_pIntelliScene = m_pComponent->createScene();
    if (m_pIntelliScene == nullptr) {
        APP_WARN("appwarn cannot find scene %s, m_pIntelliScene: %p\n",
                 m_config.getSceneType().c_str(), static_cast<void*>(m_pIntelliScene));
        return false;
    }
    m_pIntelliScene->setSceneBroker(m_broker);
    m_pIntelliScene->setSceneCallBack(m_callback);
    m_pIntelliScene->setChannel(m_channel);
    m_pIntelliScene->initConfigHandlers();
    m_pIntelliScene->afterCreate();
    m_pIntelliScene->updateConfig(m_config, m_cfgRules);
    // A rule holding a value it cannot take is left out: said loudly, and the platform hears of
    // it as of any refusal, but the channel's other rules are analysed.
    for (const std::string& rule : m_pIntelliScene->m_ruleRefusals) {
        const std::string why = "channel " + std::to_string(m_channel) + " " + rule +
                                ": the rule is refused and left out of the analysis";
        APP_ERROR("apperror %s\n", why.c_str());
        reportRefusal(why);
    }
    // A value the scene could not take would be analysed as 0 (a line through the corner, a
    // sensitivity of 0) while the business counts as started: such a configuration is refused.
    if (!m_pIntelliScene->m_configRefusal.empty()) {
        const std::string why = "channel " + std::to_string(m_channel) + " " +
                                m_pIntelliScene->m_configRefusal + ": the configuration is refused";
        APP_ERROR("apperror %s\n", why.c_str());
        reportRefusal(why);
        deconstruct();
        return false;
    }
    return true;
}

void CAnalyserAdapter::reportRefusal(const std::string& why) {
    if (m_broker != nullptr) m_broker->reportRefusal(why);
}

bool CAnalyserAdapter::prepareScene() {
    if (!m_cfgRules) deconstruct();
    m_cfgRules = std::make_shared<Json::Value>(m_config.getRuleConfig());
    return m_pIntelliScene != nullptr || construct();
}

void CAnalyserAdapter::deconstruct() {
    APP_DEBUG("appdebug2 deconstruct enter[%p]\n", static_cast<void*>(this));
    if (m_pComponent != nullptr && m_pIntelliScene != nullptr)
        m_pComponent->destroyScene(m_pIntelliScene);
    m_pIntelliScene = nullptr;
}

bool CAnalyserAdapter::startInternal() {
    if (m_pAnalyser == nullptr) {
        APP_ERROR("apperror No idle analyser.\n");
        return false;
    }
    if (m_pIntelliScene == nullptr && !prepareScene()) return false;

    APP_DEBUG(
        "appdebug2 ----------------------startInternal begin "
        "channel[%d]-----------------------\n",
        static_cast<int>(m_channel));
    APP_DEBUG("appdebug2 channel[%d] scene config:\t\t\t\t%s\n", static_cast<int>(m_channel),
              jsonStyled(m_config.getSceneConfig()).c_str());
    APP_DEBUG("appdebug2 channel[%d] module config:\t\t\t\t%s\n", static_cast<int>(m_channel),
              jsonStyled(m_config.getModuleConfig()).c_str());
    APP_DEBUG("appdebug2 channel[%d] rule config:\t\t\t\t%s\n", static_cast<int>(m_channel),
              jsonStyled(m_config.getRuleConfig()).c_str());
    APP_DEBUG(
        "appdebug2 ----------------------startInternal end "
        "channel[%d]-----------------------\n",
        static_cast<int>(m_channel));

    if (sceneHasCap(capRulesNotShared)) {
        m_appliedRules = nullRules();
    } else {
        std::shared_ptr<Json::Value> applied = m_pIntelliScene->getAppliedRulesDoc();
        m_appliedRules = applied ? applied : nullRules();
    }
    {
        Infra::CGuard guard(*m_pAnalyser);
        if (m_pAnalyser->isRunning()) m_pAnalyser->stop();
    }
    if (m_cfgRules->isNull() && !sceneHasCap(capStartNoRule)) {
        APP_WARN("appwarn m_cfgRules :%s\n", jsonStyled(*m_cfgRules).c_str());
        return false;
    }
    m_pIntelliScene->setAnalyser(m_pAnalyser);
    return m_pIntelliScene->configToSystem();
}

bool CAnalyserAdapter::stopInternal() {
    bool result = true;
    if (m_pAnalyser != nullptr) {
        if (m_pIntelliScene != nullptr) m_pIntelliScene->deinit();
        Infra::CGuard guard(*m_pAnalyser);
        result = m_pAnalyser->stop();
    }
    m_appliedRules = nullRules();
    return result;
}

CAnalyser* CAnalyserAdapter::takeAnalyser() {
    CAnalyser* analyser =
        m_pResMgr->getAnalyser(static_cast<int>(m_channel), m_resVersion, m_config.getSceneType());
    if (analyser != nullptr) analyser->addRef();
    return analyser;
}

void CAnalyserAdapter::dropAnalyser(bool keep) {
    m_pResMgr->releaseAnalyser(m_resVersion, keep);
    CAnalyser* analyser = m_pAnalyser;
    setAnalyser(nullptr);
    analyser->release();
}

void CAnalyserAdapter::setAnalyser(CAnalyser* analyser) {
    Infra::CGuard guard(m_analyserMutex);
    m_pAnalyser = analyser;
}

bool CAnalyserAdapter::start() {
    Infra::CGuard guard(m_mutex);
    APP_DEBUG("appdebug2 start enter[%p]\n", static_cast<void*>(this));
    m_started = true;
    if (m_pAnalyser != nullptr) {
        APP_DEBUG("appdebug2 CAnalyserAdapter have been started!\n");
        return true;
    }
    if (!checkConfig()) {
        APP_WARN("appwarn checkConfig failed\n");
        return false;
    }
    // The scene first: a configuration it refuses takes no analyser.
    if (!prepareScene()) return false;
    setAnalyser(takeAnalyser());
    if (m_pAnalyser == nullptr) {
        APP_WARN("appwarn analyser res no enough\n");
        return false;
    }
    APP_DEBUG("appdebug2 start leave[%p] : m_pAnalyser[%p]\n", static_cast<void*>(this),
              static_cast<void*>(m_pAnalyser));
    return startInternal();
}

bool CAnalyserAdapter::stop() {
    Infra::CGuard guard(m_mutex);
    APP_DEBUG("appdebug2 stop enter[%p] : m_pAnalyser[%p]\n", static_cast<void*>(this),
              static_cast<void*>(m_pAnalyser));
    m_started = false;
    bool result = stopInternal();
    if (m_pAnalyser != nullptr) dropAnalyser(true);
    APP_DEBUG("appdebug2 stop leave[%p]\n", static_cast<void*>(this));
    return result;
}

void CAnalyserAdapter::updateConfig(const CBusinessConfig& config) {
    Infra::CGuard guard(m_mutex);
    if (config == m_config) {
        APP_DEBUG("appdebug3 config not change! sceneType: %s\n", config.getSceneType().c_str());
        return;
    }
    int oldCode = getSceneCode(m_config.getSceneType().c_str());
    int newCode = getSceneCode(config.getSceneType().c_str());
    stopInternal();
    deconstruct();
    if (m_pAnalyser != nullptr && oldCode != newCode) {
        dropAnalyser(false);
        m_resVersion = noResourceVersion;
    }
    m_config = config;
    if (!checkConfig() || !m_started || !prepareScene()) return;
    if (m_pAnalyser == nullptr) {
        setAnalyser(takeAnalyser());
        if (m_pAnalyser == nullptr) {
            APP_WARN("appwarn analyser res no enough\n");
            return;
        }
    }
    startInternal();
    if (m_broker != nullptr) {
        m_broker->reportRules(*m_appliedRules);
        notifyVideoAnalyseModule(true);
    }
}

bool CAnalyserAdapter::unsafeStop() {
    // The analyser with a reference of its own: a stop on another thread may drop it meanwhile.
    CAnalyser* analyser = nullptr;
    {
        Infra::CGuard guard(m_analyserMutex);
        analyser = m_pAnalyser;
        if (analyser != nullptr) analyser->addRef();
    }
    APP_DEBUG("appdebug2 unsafeStop enter[%p] : m_pAnalyser[%p]\n", static_cast<void*>(this),
              static_cast<void*>(analyser));
    bool result = analyser != nullptr && analyser->stopAnalyse();
    if (analyser != nullptr) analyser->release();
    APP_DEBUG("appdebug2 stop leave[%p]\n", static_cast<void*>(this));
    return result;
}

const Json::Value& CAnalyserAdapter::getAppliedRules() {
    return *m_appliedRules;
}

IAnalyser* CAnalyserAdapter::getAnalyser() {
    Infra::CGuard guard(m_mutex);
    if (m_pAnalyser == nullptr) return nullptr;
    m_pAnalyser->addRef();
    return m_pAnalyser;
}

void CAnalyserAdapter::releaseAnalyser(IAnalyser* analyser) {
    if (analyser == nullptr) return;
    Infra::CGuard guard(m_mutex);
    analyser->release();
}

bool CAnalyserAdapter::canStart() {
    if (m_cfgRules && !m_cfgRules->isNull()) return true;
    if (m_pIntelliScene == nullptr) return true;
    if (sceneHasCap(capStartNoRule)) return true;
    APP_DEBUG("appdebug2 cfgRules is NULL\n");
    return false;
}

void CAnalyserAdapter::notifyVideoAnalyseModule(bool on) {
    bool lanes = false;
    Json::Value multi;
    if (CAppDefinition::instance()->getValue("MultiTraffic", multi) && multi.isArray()) {
        for (const Json::Value& entry : multi) {
            const Json::Value& display = jsonMember(entry, "SupportdisplayRoadLine");
            const Json::Value& alias = jsonMember(entry, "ClassAlias");
            if (display.isBool() && display.asBool() && alias.isString() &&
                (alias.asString() == "RoadMonitor" || alias.asString() == "Gate")) {
                lanes = true;
                break;
            }
        }
    }
    Json::Value report(Json::objectValue);
    if (!on) {
        if (lanes) report["Lanes"] = Json::Value();
        report["VideoAnalyseModule"] = Json::Value();
    } else {
        const Json::Value& scene = m_config.getSceneConfig();
        if (lanes) {
            Json::Value list(Json::arrayValue);
            for (const std::string& name : jsonMemberNames(scene)) {
                if (name.find("Scene") == std::string::npos) continue;
                const Json::Value& part = jsonMember(scene, name);
                if (jsonText(jsonMember(part, "Type")) != "Traffic") continue;
                for (const Json::Value& lane : jsonMember(jsonMember(part, "Detail"), "Lanes")) {
                    const Json::Value& enable = jsonMember(lane, "Enable");
                    if (enable.isBool() && enable.asBool()) list.append(lane);
                }
                break;
            }
            report["Lanes"] = list;
        }
        // One entry per module; without modules the report carries no module list at all.
        const Json::Value& config = m_config.getModuleConfig();
        if (config.isArray()) {
            for (Json::ArrayIndex j = 0; j < config.size(); ++j) {
                Json::Value& m = report["VideoAnalyseModule"][j];
                m = Json::Value(Json::objectValue);
                for (const char* key : {"DetectRegion", "ExcludeRegion", "Type"})
                    m[key] = jsonMember(config[j], key);
            }
        }
    }
    if (m_broker != nullptr) m_broker->reportModules(report);
}

}  // namespace Intelli
}  // namespace Zorvan
