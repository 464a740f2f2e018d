#include "app/framework/AppIntelliMgr.h"

#include "app/analyser/DevAnalyserResourceMgr.h"
#include "app/analyser/FrameworkLog.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/Locales.h"
#include "app/infra/File.h"
#include "platform/path/CameraPath.h"
#include "shared/base/Guard.h"
#include "shared/base/RecursiveMutex.h"

namespace Zorvan {
namespace Intelli {

namespace {

CAppIntelliMgr* g_appIntelliMgr = nullptr;
bool g_initDone = false;

Infra::CRecursiveMutex& appIntelliMgrLock() {
    static Infra::CRecursiveMutex lock;
    return lock;
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

bool isSupportedTracker(const Json::Value& tracker) {
    const Json::Value& support = jsonMember(tracker, "Support");
    return !tracker.isNull() && jsonHas(tracker, "Support") && support.isBool() && support.asBool();
}

}  // namespace

CAppIntelliMgr::CAppIntelliMgr() : m_customTemplate(std::make_shared<Json::Value>()) {}

CAppIntelliMgr::~CAppIntelliMgr() {}

CAppIntelliMgr* CAppIntelliMgr::instance() {
    if (g_appIntelliMgr == nullptr) {
        Infra::CRecursiveGuard guard(appIntelliMgrLock());
        if (g_appIntelliMgr == nullptr) {
            CAppIntelliMgr* manager = new CAppIntelliMgr();
            manager->init();
            g_appIntelliMgr = manager;
        }
    }
    return g_appIntelliMgr;
}

void CAppIntelliMgr::destroy() {}

Infra::CVersion CAppIntelliMgr::getVersion() {
    return Infra::CVersion("CIntelliManager", 1, 0, 0, "", __DATE__);
}

void CAppIntelliMgr::init() {
    if (g_initDone) {
        APP_INFO("appinfo AppIntelliMgr has already be inited.\n");
        return;
    }
    g_initDone = true;
    Manager::CLocales::instance()->config(Json::Value());
    parseFromFile("./pd/CustomTemplate");
    for (const auto& entry : CAppDefinition::instance()->getSupportedRules()) {
        for (const std::string& scene : entry.second) {
            m_supportedScenes.insert(scene);
            APP_INFO("appinfo channel: %u, support secene: %s\n", entry.first, scene.c_str());
        }
    }
    for (const std::string& name : jsonMemberNames(*m_customTemplate)) {
        if (contains(name, "CustomTemplate") && !contains(name, "CustomTemplateGlobal") &&
            !contains(name, "CustomTemplateModule") && !contains(name, "CustomTemplateRule"))
            m_customTemplateNames.push_back(name);
    }
}

void CAppIntelliMgr::parseFromFile(const char* path) {
    const std::string real = kv::cameraPath(path);
    Infra::CFile file;
    if (!file.open(real.c_str(), Infra::CFile::openRead)) {
        APP_ERROR("apperror CIntelliManager::parseFromFile file.open failed\n");
        return;
    }
    // An empty file loads nothing, as an unreadable one.
    const uint8_t* data = file.load(real.c_str());
    if (data == nullptr) {
        APP_ERROR("apperror CIntelliManager::parseFromFile file load failed\n");
        file.close();
        return;
    }
    const std::string text(reinterpret_cast<const char*>(data), file.getLength());
    std::string errors;
    Json::Value parsed;
    if (!jsonParse(text, parsed, &errors)) {
        APP_ERROR("apperror CIntelliManager::parseFromFile parse CustomTemplate file failed:\n%s",
                  errors.c_str());
    } else {
        *m_customTemplate = parsed;
        if (jsonHas(*m_customTemplate, "CustomTemplateRule"))
            checkTrackSupport((*m_customTemplate)["CustomTemplateRule"]);
    }
    file.close();
}

void CAppIntelliMgr::checkTrackSupport(Json::Value& rules) {
    Json::Value tracker;
    Json::Value trackerMulti(Json::arrayValue);
    CAppDefinition* pd = CAppDefinition::instance();
    pd->getProductDefinitionFromRemote("IntelliTracker", tracker);
    pd->getProductDefinitionFromRemote("IntelliTrackerMulti", trackerMulti);
    if (rules.isArray()) {
        for (Json::ArrayIndex i = 0; i < rules.size(); ++i) {
            const Json::Value* definition = &tracker;
            if (trackerMulti.isArray() && trackerMulti.size() > i) {
                definition = &trackerMulti[i];
            } else if (tracker.isNull()) {
                setRuleNotTrack(rules[i]);
                continue;
            }
            if (!isSupportedTracker(*definition)) setRuleNotTrack(rules[i]);
        }
    } else if (!rules.isNull()) {
        if (!isSupportedTracker(tracker)) setRuleNotTrack(rules);
    }
}

void CAppIntelliMgr::setRuleNotTrack(Json::Value& ruleTemplate) {
    if (!ruleTemplate.isObject()) return;
    for (const std::string& outer : ruleTemplate.getMemberNames()) {
        Json::Value& group = ruleTemplate[outer];
        if (!group.isObject()) continue;
        for (const std::string& inner : group.getMemberNames()) {
            Json::Value& rule = group[inner];
            const Json::Value& track = jsonMember(rule, "TrackEnable");
            if (track.isBool() && track.asBool()) {
                APP_INFO("appinfo set %s TrackEnable is false\n",
                         jsonText(jsonMember(rule, "Type")).c_str());
                rule["TrackEnable"] = false;
            }
        }
    }
}

const std::set<std::string>& CAppIntelliMgr::getSupportedScenes() {
    return m_supportedScenes;
}

const std::vector<std::string>& CAppIntelliMgr::getCustomTemplateNames() {
    return m_customTemplateNames;
}

void CAppIntelliMgr::getTemplateRule(const std::string& ruleType, Json::Value& out) {
    const Json::Value& rules = jsonMember(*m_customTemplate, "CustomTemplateRule");
    if (jsonHas(rules, ruleType)) {
        out = rules[ruleType];
    } else if (rules.isArray()) {
        if (!out.isArray()) out = Json::Value(Json::arrayValue);
        for (Json::ArrayIndex i = 0; i < rules.size(); ++i) out[i] = jsonMember(rules[i], ruleType);
    }
}

void CAppIntelliMgr::getTemplateGlobal(const std::string& clazz, Json::Value& out) {
    const Json::Value& globals = jsonMember(*m_customTemplate, "CustomTemplateGlobal");
    for (const std::string& name : jsonMemberNames(globals)) {
        const Json::Value& entry = globals[name];
        if (jsonHas(entry, "Type") && entry["Type"] == Json::Value(clazz)) {
            out = entry;
            return;
        }
    }
    APP_ERROR("apperror outTemplateGlobal clazz %s =  %s \n", clazz.c_str(),
              jsonStyled(globals).c_str());
}

bool CAppIntelliMgr::getExtTemplate(const std::string& name, Json::Value& out) {
    if (jsonHas(*m_customTemplate, name)) {
        out = (*m_customTemplate)[name];
        return true;
    }
    APP_ERROR("apperror getExtTemplate %s failed\n", name.c_str());
    return false;
}

AppIntelli::IIntelliBusinessPrototype* CAppIntelliMgr::onBusinessCreate(
    uint32_t channel, const Json::Value&, const std::string& sceneType) {
    APP_INFO("appinfo onBusinessCreate %s\n", sceneType.c_str());
    const CAppDefinition::SupportedRules& table = CAppDefinition::instance()->getSupportedRules();
    auto it = table.find(channel);
    if (it == table.end()) {
        APP_WARN("appwarn can't support channel: %u\n", channel);
        return nullptr;
    }
    if (it->second.count(sceneType) == 0) {
        APP_WARN("appwarn can't support channel: %u sceneType: %s\n", channel, sceneType.c_str());
        return nullptr;
    }
    IIntelliComponent* component = CIntelliComponentManager::instance()->getComponent(sceneType);
    if (component == nullptr) {
        APP_WARN("appwarn can't get component sceneType: %s\n", sceneType.c_str());
        return nullptr;
    }
    AppIntelli::IIntelliBusinessPrototype* business =
        component->createBusiness(static_cast<int>(channel));
    APP_INFO("appinfo onBusinessCreate %s\n", sceneType.c_str());
    if (business != nullptr) APP_INFO("appinfo onBusinessCreate %s\n", sceneType.c_str());
    APP_INFO("appinfo onBusinessCreate %s\n", sceneType.c_str());
    return business;
}

void CAppIntelliMgr::onBusinessDestory(AppIntelli::IIntelliBusinessPrototype* business) {
    delete business;
}

void CAppIntelliMgr::setChannelStates(const std::map<int, bool>& states) {
    APP_INFO("setChannelStates\n");
    bool allOn = true;
    {
        std::lock_guard<std::mutex> lock(m_channelStatesMutex);
        for (const auto& entry : states) m_channelStates[entry.first] = entry.second;
        for (const auto& entry : m_channelStates)
            if (!entry.second) {
                allOn = false;
                break;
            }
    }
    CDevAnalyserResourceMgr::instance()->switchReleaseMode(allOn ? 0u : 1u);
}

}  // namespace Intelli
}  // namespace Zorvan
