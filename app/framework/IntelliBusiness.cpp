#define KV_SOURCE_NAME "Src/public/IntelliBusiness"

#include "app/framework/IntelliBusiness.h"

#include "app/analyser/FrameworkLog.h"
#include "app/analyser/RecordServices.h"
#include "app/analyser/TaskMgr.h"
#include "app/config/JsonAccess.h"
#include "app/framework/AnalyserAdapter.h"

namespace Zorvan {
namespace Intelli {

namespace {
const char* const snapConfigName = "SceneSnapShotWithRule2";

void fillBusinessConfig(CBusinessConfig& config, const Json::Value& doc) {
    config.setGlobalConfig(jsonMember(doc, "Global"));
    config.setModuleConfig(jsonMember(doc, "Module"));
    config.setRuleConfig(jsonMember(doc, "Rule"));
}
}  // namespace

PtzStatusInfo PtzStatusInfo::fromJson(const Json::Value& v) {
    PtzStatusInfo info;
    info.Status = jsonUInt(jsonMember(v, "Status"));
    info.Type = jsonUInt(jsonMember(v, "Type"));
    info.Value = jsonUInt(jsonMember(v, "Value"));
    info.Name = jsonText(jsonMember(v, "Name"));
    return info;
}

ISceneCallBack::~ISceneCallBack() {}
void ISceneCallBack::onHook(void*) {}

CIntelliBasicBusiness::CIntelliBasicBusiness(int channel, const std::string& sceneTypeName)
    : m_channel(static_cast<uint32_t>(channel)),
      m_sceneTypeName(sceneTypeName),
      m_adapter(new CAnalyserAdapter(channel)),
      m_started(false),
      m_broker(nullptr),
      m_snapConfig(std::make_shared<Json::Value>()),
      m_configMgr(AppIntelli::getExtConfigMgr()),
      m_clearUnfinishedSnapTasks(true) {
    if (IRecordServices* records = recordServices()) records->openRecords(channel);
}

CIntelliBasicBusiness::~CIntelliBasicBusiness() {
    stopBusiness();
    m_adapter->release();
}

AppIntelli::IExtConfigMgr::Proc CIntelliBasicBusiness::snapConfigProc() {
    return AppIntelli::IExtConfigMgr::Proc(&CIntelliBasicBusiness::onSnapConfig, this);
}

void CIntelliBasicBusiness::init(AppIntelli::IIntelliSceneBroker* broker,
                                 const Json::Value& status) {
    init(broker, PtzStatusInfo::fromJson(status));
}

void CIntelliBasicBusiness::init(AppIntelli::IIntelliSceneBroker* broker,
                                 const PtzStatusInfo& status) {
    APP_INFO("appinfo type:%d value:%d moveStatus:%d\n", static_cast<int>(status.Type),
             static_cast<int>(status.Value), static_cast<int>(status.Status));
    setStatusInfo(status);
    m_broker = broker;
    m_ptzStatus = status;
    m_adapter->setSceneBroker(broker);
    m_adapter->setSceneCallBack(this);
    afterInit();
}

void CIntelliBasicBusiness::setStatusInfo(const PtzStatusInfo& status) {
    if (status.Status != 0 || status.Type != 0) APP_WARN("setStatusInfo status error\n");
    m_initStatus = status;
}

void CIntelliBasicBusiness::updateConfig(const Json::Value& config) {
    CBusinessConfig business(static_cast<int>(m_channel), -1, m_sceneTypeName);
    fillBusinessConfig(business, config);
    std::shared_ptr<CBusinessConfig> dependent;
    if (jsonHas(config, "DependCfg")) {
        dependent = std::make_shared<CBusinessConfig>();
        fillBusinessConfig(*dependent, jsonMember(config, "DependCfg"));
    }
    updateConfig(business, dependent.get());
}

void CIntelliBasicBusiness::updateConfig(const CBusinessConfig& config, CBusinessConfig*) {
    APP_INFO("appinfo business update!! channel: %u, this:%p\n", m_channel,
             static_cast<void*>(this));
    m_config = config;
    m_adapter->updateConfig(m_config);
    onRuleUpdate(m_config.getRuleConfig());
}

void CIntelliBasicBusiness::ptzChanged(const Json::Value& status) {
    setPtzStatus(PtzStatusInfo::fromJson(status));
}

void CIntelliBasicBusiness::setPtzStatus(const PtzStatusInfo& status) {
    m_ptzStatus = status;
}

bool CIntelliBasicBusiness::start() {
    APP_DEBUG("appdebug3 business start!! m_channel[%u], this:%p\n", m_channel,
              static_cast<void*>(this));
    m_ptzStatus = m_initStatus;
    m_started = true;
    if (!m_adapter->start()) {
        APP_WARN("appwarn m_analyser start failed\n");
        return false;
    }
    if (m_configMgr) m_configMgr->attach(snapConfigName, snapConfigProc(), this);
    if (m_broker != nullptr) m_broker->reportConfig(getAnalyseConfig());
    m_adapter->notifyVideoAnalyseModule(true);
    APP_DEBUG("appdebug3 business leave!! this:%p\n", static_cast<void*>(this));
    return true;
}

void CIntelliBasicBusiness::stop() {
    stopBusiness();
}

void CIntelliBasicBusiness::stopBusiness() {
    APP_DEBUG("appdebug3 business stop enter!! channel:%d this:%p\n", static_cast<int>(m_channel),
              static_cast<void*>(this));
    m_started = false;
    m_adapter->stop();
    if (m_broker != nullptr) m_broker->reportConfig(Json::Value());
    m_adapter->notifyVideoAnalyseModule(false);
    if (m_configMgr) m_configMgr->detach(snapConfigName, snapConfigProc(), this);
    SnapContext context;
    context.assign(static_cast<int>(m_channel), static_cast<int>(m_ptzStatus.Value),
                   CIntelliBasicBusiness::getSceneTypeName());
    if (m_clearUnfinishedSnapTasks) clearUnCompleteTask(context);
    if (IRecordServices* records = recordServices())
        records->cleanRecordTasks(static_cast<int>(m_channel), context);
    APP_DEBUG("appdebug3 business stop leave!! channel:%d this:%p\n", static_cast<int>(m_channel),
              static_cast<void*>(this));
}

bool CIntelliBasicBusiness::isSupportedSubstatus() {
    return false;
}

std::string CIntelliBasicBusiness::getSceneTypeName() {
    return m_sceneTypeName;
}

const Json::Value& CIntelliBasicBusiness::getAnalyseConfig() {
    return m_started ? m_adapter->getAppliedRules() : m_nullConfig;
}

void CIntelliBasicBusiness::afterInit() {}

CAnalyserAdapter* CIntelliBasicBusiness::getAnalyserAdapter() {
    return m_adapter;
}

void CIntelliBasicBusiness::onSnapConfig(const char*, const std::shared_ptr<Json::Value>& config) {
    APP_DEBUG("appdebug1 CIntelliBasicBusiness onSnapConfig\n");
    onSnapConfigChanged(config);
}

void CIntelliBasicBusiness::onSnapConfigChanged(const std::shared_ptr<Json::Value>& config) {
    static const Json::Value null;
    const Json::Value& next = config ? *config : null;
    const Json::Value& current = m_snapConfig ? *m_snapConfig : null;
    if (next != current) {
        APP_DEBUG("appdebug1 onSnapConfig will restart business\n");
        stop();
        eraseAllSnapTasks();
        if (IRecordServices* records = recordServices()) {
            records->clearSplitGroups();
            records->cleanAllRecordTasks(static_cast<int>(m_channel));
        }
        start();
    }
    m_snapConfig = config;
}

void CIntelliBasicBusiness::onNotRealTimeAnalyseData(int, int, Memory::CPacket&,
                                                     const Json::Value&) {}
void CIntelliBasicBusiness::onRealTimeAnalyseData(int, int, Memory::CPacket&, const Json::Value&) {}
void CIntelliBasicBusiness::onRuleUpdate(const Json::Value&) {}
bool CIntelliBasicBusiness::needDropPacket() {
    return false;
}

void CIntelliBasicBusiness::onNotRealTimeData(int channel, int sceneCode, Memory::CPacket& packet,
                                              const Json::Value& doc) {
    onNotRealTimeAnalyseData(channel, sceneCode, packet, doc);
}

void CIntelliBasicBusiness::onRealTimeData(int channel, int sceneCode, Memory::CPacket& packet,
                                           const Json::Value& doc) {
    onRealTimeAnalyseData(channel, sceneCode, packet, doc);
}

bool CIntelliBasicBusiness::dropPacket() {
    return needDropPacket();
}

}  // namespace Intelli
}  // namespace Zorvan
