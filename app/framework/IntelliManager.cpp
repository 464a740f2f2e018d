#include "app/framework/IntelliManager.h"

#include <algorithm>

#include "app/analyser/DevAnalyserResourceMgr.h"
#include "app/analyser/FrameworkLog.h"
#include "app/analyser/IntelliEventNotifier.h"
#include "app/analyser/RecordServices.h"
#include "app/config/AppDefinition.h"
#include "app/config/BusinessLineConfig.h"
#include "app/config/JsonAccess.h"
#include "app/config/NorShareCfg.h"
#include "app/config/PlatformComponents.h"
#include "app/framework/AppIntelliMgr.h"
#include "app/framework/IntelliComponentManager.h"
#include "app/framework/Locales.h"
#include "shared/base/Guard.h"
#include "shared/base/LastError.h"
#include "shared/base/RecursiveMutex.h"

namespace Zorvan {
namespace Intelli {

bool IIntelli::start() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::stop() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev1() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev2() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev3() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev4() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev5() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev6() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev7() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev8() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev9() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev10() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev11() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev12() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev13() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev14() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev15() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev16() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev17() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev18() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev19() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev20() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev21() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev22() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev23() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev24() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev25() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev26() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev27() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev28() {
    Infra::setLastError(errorReservedOperation);
    return false;
}
bool IIntelli::rev29() {
    Infra::setLastError(errorReservedOperation);
    return false;
}

namespace {

CIntelliManager* g_intelliManager = nullptr;

// The business lines' services made at start (addManagerStartHook); filled before the manager
// starts, read by its start.
std::vector<void (*)()>& startHooks() {
    static std::vector<void (*)()>* hooks = new std::vector<void (*)()>;
    return *hooks;
}

Infra::CRecursiveMutex& intelliManagerLock() {
    static Infra::CRecursiveMutex lock;
    return lock;
}

template <class I>
Component::TComPtr<I> localComponent() {
    return Component::getComponentInstance<I>(Component::ClassID::local,
                                              Component::ServerInfo::none);
}

struct RequestMethod {
    const char* service;
    const char* method;
    bool (CIntelliManager::*handler)(int, const std::string&, const std::string&,
                                     const Json::Value&, const BPTool::CBinaryData&, Json::Value&,
                                     BPTool::CBinaryData&);
};

const RequestMethod kRequestMethods[] = {
    {"encode", "updateOverlayPictureByChannel", &CIntelliManager::updateOverlayPicture},
    {"encode", "showOverlayPictureByChannel", &CIntelliManager::showOverlayPictureByChannel},
    {"devIntelliTracker", "setLockDuration", &CIntelliManager::setLockDuration},
    {"devVideoAnalyse", "getWaterLevelCalibrateInfo", &CIntelliManager::getWaterLevelCalibrateInfo},
};

}  // namespace

CIntelliManager::CIntelliManager() {}

CIntelliManager::~CIntelliManager() {}

CIntelliManager* CIntelliManager::instance() {
    if (g_intelliManager == nullptr) {
        Infra::CRecursiveGuard guard(intelliManagerLock());
        if (g_intelliManager == nullptr) g_intelliManager = new CIntelliManager();
    }
    return g_intelliManager;
}

void CIntelliManager::destroy() {}

Infra::CVersion CIntelliManager::getVersion() {
    return Infra::CVersion("CIntelliManager", 1, 0, 0, "", __DATE__);
}

bool CIntelliManager::rev5() {
    return true;
}

void CIntelliManager::addBusinessLineConfig(const std::shared_ptr<IBusinessLineConfig>& config) {
    Infra::CGuard guard(m_configsMutex);
    m_configs.push_back(config);
}

void CIntelliManager::setBusinessLineDefaults() {
    // The defaults the lines make from custom templates take their texts in the camera's language.
    IBusinessLineConfig::setTranslator(
        [](const std::string& text) { return Manager::CLocales::translateText(text.c_str()); });
    IBusinessLineConfig::setTemplateSource([](const std::string& name, Json::Value& out) {
        CAppIntelliMgr::instance()->getExtTemplate(name, out);
    });
    IBusinessLineConfig::setComponentDefaults(
        [](std::vector<std::string>& names, IBusinessLineConfig::TemplateMap& templates) {
            CIntelliComponentManager::instance()->addDefaultConfigs(names, templates);
        });
    Infra::CGuard guard(m_configsMutex);
    for (auto& config : m_configs)
        if (config) config->load();
}

Json::Value CIntelliManager::makeRunupInfo() {
    Json::Value info(Json::objectValue);
    const CAppDefinition::SupportedRules& table = CAppDefinition::instance()->getSupportedRules();
    if (table.empty()) {
        info["LimitCondition"] = Json::Value();
        return info;
    }
    Json::Value channels(Json::arrayValue);
    for (const auto& entry : table) channels.append(entry.first);
    info["LimitCondition"]["channel"] = channels;
    return info;
}

bool CIntelliManager::start() {
    APP_INFO("appinfo IntelliManager start\n");
    initBCPClientComponentLibrary();
    m_client = localComponent<BCP_CLIENT::IBCPClient>();
    if (!m_client) {
        // Without the business client the program cannot live on the platform.
        APP_ERROR("apperror IntelliManager start: no business client (m_client.get())\n");
        return false;
    }
    Json::Value runup = makeRunupInfo();
    std::string runupText = jsonStyled(runup);
    APP_INFO("appinfo jsRunupInfo: %s\n", runupText.c_str());
    initIntelliAppAdapterFactory();
    auto adapter = localComponent<AppIntelli::IIntelliAppAdapter>();
    if (!adapter) {
        APP_ERROR("apperror IntelliManager start: no app adapter (m_ptr != NULL)\n");
        return false;
    }
    char name[64] = {0};
    int length = 63;
    adapter->getAppName(name, length);
    name[63] = '\0';
    APP_INFO("intelliApp name: %s\n", name);
    m_client->announce(name, 0, runupText);
    initIntelliAppDevInfo(name);
    setBusinessLineDefaults();
    CAppDefinition::instance()->mergePrivatePD();
    Manager::CLocales::instance();
    CDevAnalyserResourceMgr::instance();
    CIntelliComponentManager::instance()->init();
    initNorShareCfgs();
    startNorShareCfgs();
    AppIntelli::CIntelliEventNotifier* notifier = AppIntelli::CIntelliEventNotifier::instance();
    if (notifier != nullptr) notifier->init(getVideoChannelNum());
    if (IRecordServices* records = recordServices()) records->snapDatabase();
    registerDataBaseManagerFactory();
    auto relay = localComponent<AppIntelli::IRPCServerRelay>();
    if (relay) registerRequests(*relay.get());
    startIntelliAppSdk("");
    for (void (*hook)() : startHooks()) hook();
    return true;
}

void CIntelliManager::registerRequests(AppIntelli::IRPCServerRelay& relay) {
    using namespace std::placeholders;
    for (const RequestMethod& m : kRequestMethods) {
        if (!relay.setFunctionProc(m.service, m.method,
                                   std::bind(m.handler, this, _1, _2, _3, _4, _5, _6, _7)))
            APP_WARN("appwarn setFunctionProc %s.%s failed\n", m.service, m.method);
    }
}

bool CIntelliManager::stop() {
    APP_INFO("appinfo IntelliManager stop\n");
    if (m_client) m_client->leave();
    CAppDefinition::destroyInstance();
    CDevAnalyserResourceMgr::destroyInstance();
    AppIntelli::CIntelliEventNotifier* notifier = AppIntelli::CIntelliEventNotifier::instance();
    if (notifier != nullptr) notifier->stop();
    auto relay = localComponent<AppIntelli::IRPCServerRelay>();
    if (relay)
        for (const RequestMethod& m : kRequestMethods)
            relay->removeFunctionProc(m.service, m.method);
    return true;
}

namespace {

class CZV3IntelliManagerFactory : public Component::TLocalFactory<IIntelli::IFactory> {
public:
    IIntelli* create() override { return CIntelliManager::instance(); }
};

class CZV3AppIntelliMgrFactory
    : public Component::TLocalFactory<AppIntelli::IAppIntelliMgrPrototype::IFactory> {
public:
    AppIntelli::IAppIntelliMgrPrototype* create() override { return CAppIntelliMgr::instance(); }
};

class CDataBaseManagerFactory
    : public Component::TLocalFactory<AppIntelli::ISnapCallBackPrototype::IFactory> {
public:
    AppIntelli::ISnapCallBackPrototype* create() override {
        IRecordServices* records = recordServices();
        return records != nullptr ? records->snapDatabase() : nullptr;
    }
};

}  // namespace

void registerIntelliManagerFactory() {
    static CZV3IntelliManagerFactory factory;
}
void registerAppIntelliMgrFactory() {
    static CZV3AppIntelliMgrFactory factory;
}
void registerDataBaseManagerFactory() {
    static CDataBaseManagerFactory factory;
}

void addManagerStartHook(void (*hook)()) {
    startHooks().push_back(hook);
}

}  // namespace Intelli
}  // namespace Zorvan
