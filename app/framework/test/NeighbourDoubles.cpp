#include "app/framework/test/NeighbourDoubles.h"

#include "app/framework/RecordServices.h"
#include "app/infra/Mutex.h"

namespace fwtest {

Neighbours& neighbours() {
    static Neighbours* n = new Neighbours;
    return *n;
}

FakeAnalyser& Neighbours::addAnalyser(unsigned channel, const std::string& sceneType,
                                      int sceneCode) {
    analysers.emplace_back(new FakeAnalyser);
    FakeAnalyser& a = *analysers.back();
    a.channel = channel;
    a.sceneType = sceneType;
    a.sceneCode = sceneCode;
    a.handle = new Zorvan::Intelli::CAnalyser;
    return a;
}

FakeAnalyser* Neighbours::find(Zorvan::Intelli::CAnalyser* handle) {
    for (auto& a : analysers)
        if (a->handle == handle) return a.get();
    return nullptr;
}

}  // namespace fwtest

using fwtest::neighbours;

namespace Zorvan {
namespace Intelli {

namespace {
std::map<const CAnalyser*, Infra::CMutex*>& analyserMutexes() {
    static auto* m = new std::map<const CAnalyser*, Infra::CMutex*>;
    return *m;
}
}  // namespace

Infra::CMutex& CAnalyser::getMutex() {
    std::lock_guard<std::mutex> lock(neighbours().mutex);
    Infra::CMutex*& m = analyserMutexes()[this];
    if (m == nullptr) m = new Infra::CMutex;
    return *m;
}

bool CAnalyser::setPtzLockCtrl(const uint8_t record[64]) {
    fwtest::FakeAnalyser* a = neighbours().find(this);
    a->lockRecords.push_back(record[0]);
    return a->lockAccepted;
}

bool CAnalyser::testCalibrateWithScreenPoints(int direction, const int32_t start[2],
                                              const int32_t end[2], float& length) {
    fwtest::FakeAnalyser* a = neighbours().find(this);
    a->lastDirection = direction;
    a->lastStart[0] = start[0];
    a->lastStart[1] = start[1];
    a->lastEnd[0] = end[0];
    a->lastEnd[1] = end[1];
    if (a->calibrateOk) length = a->calibrateLength;
    return a->calibrateOk;
}

CDevAnalyserResourceMgr* CDevAnalyserResourceMgr::instance() {
    static CDevAnalyserResourceMgr manager;
    return &manager;
}

void CDevAnalyserResourceMgr::destroyInstance() {
    ++neighbours().resourceDestroyed;
}

CAnalyser* CDevAnalyserResourceMgr::getRunningAnalyserAndLock(const std::string& sceneType,
                                                              unsigned channel) {
    for (auto& a : neighbours().analysers)
        if (a->channel == channel && a->sceneType == sceneType) {
            a->handle->getMutex().enter();
            return a->handle;
        }
    return nullptr;
}

CAnalyser* CDevAnalyserResourceMgr::getRunningAnalyser(unsigned channel) {
    for (auto& a : neighbours().analysers)
        if (a->channel == channel) return a->handle;
    return nullptr;
}

CAnalyser* CDevAnalyserResourceMgr::getRunningAnalyserBySceneCode(unsigned channel, int sceneCode) {
    for (auto& a : neighbours().analysers)
        if (a->channel == channel && a->sceneCode == sceneCode) return a->handle;
    return nullptr;
}

void CDevAnalyserResourceMgr::switchReleaseMode(bool release) {
    neighbours().releaseModes.push_back(release);
}

CIntelliEventNotifier* CIntelliEventNotifier::instance() {
    static CIntelliEventNotifier notifier;
    return &notifier;
}

bool CIntelliEventNotifier::init(unsigned videoChannels) {
    ++neighbours().notifierInits;
    neighbours().notifierChannels = videoChannels;
    return true;
}

bool CIntelliEventNotifier::stop() {
    ++neighbours().notifierStops;
    return true;
}

// ---- business configuration and analyser adapter ----

CBusinessConfig::CBusinessConfig() : CBusinessConfig(-1, -1, "") {}

CBusinessConfig::CBusinessConfig(int ch, int preset, const std::string& type)
    : channel(ch),
      presetId(preset),
      sceneType(type),
      scene(std::make_shared<Json::Value>()),
      module(std::make_shared<Json::Value>()),
      rule(std::make_shared<Json::Value>()) {}

CBusinessConfig::CBusinessConfig(const CBusinessConfig& other) = default;
CBusinessConfig& CBusinessConfig::operator=(const CBusinessConfig& other) = default;
CBusinessConfig::~CBusinessConfig() = default;

bool CBusinessConfig::operator==(const CBusinessConfig& o) const {
    return channel == o.channel && presetId == o.presetId && sceneType == o.sceneType &&
           *scene == *o.scene && *module == *o.module && *rule == *o.rule;
}

void CBusinessConfig::setSceneConfig(const Json::Value& global) {
    scene = std::make_shared<Json::Value>(global);
    if (global.isObject() && global["Scene"].isObject() &&
        global["Scene"]["PtzPresetId"].isIntegral())
        presetId = global["Scene"]["PtzPresetId"].asInt();
}

void CBusinessConfig::setModuleConfig(const Json::Value& modules) {
    module = std::make_shared<Json::Value>(modules);
}

void CBusinessConfig::setRuleConfig(const Json::Value& rules) {
    rule = std::make_shared<Json::Value>(rules);
}

const Json::Value& CBusinessConfig::getRuleConfig() const {
    return *rule;
}

struct CAnalyserAdapter::Internal {
    int refs = 1;
    std::shared_ptr<fwtest::AdapterRecord> record;
    CBusinessConfig config;
};

CAnalyserAdapter::CAnalyserAdapter(int channel) : m_internal(new Internal) {
    m_internal->record = std::make_shared<fwtest::AdapterRecord>();
    m_internal->record->channel = channel;
    neighbours().adapters.push_back(m_internal->record);
}

CAnalyserAdapter::~CAnalyserAdapter() {
    delete m_internal;
}

int CAnalyserAdapter::addRef() {
    return ++m_internal->refs;
}

int CAnalyserAdapter::release() {
    int left = --m_internal->refs;
    if (left == 0) delete this;
    return left;
}

void CAnalyserAdapter::setSceneBroker(AppIntelli::IIntelliSceneBroker* broker) {
    m_internal->record->hasBroker = broker != nullptr;
}

void CAnalyserAdapter::setSceneCallBack(ISceneCallBack* callback) {
    m_internal->record->hasCallBack = callback != nullptr;
}

bool CAnalyserAdapter::start() {
    ++m_internal->record->starts;
    m_internal->record->started = neighbours().adapterStartResult;
    return m_internal->record->started;
}

void CAnalyserAdapter::updateConfig(const CBusinessConfig& config) {
    m_internal->config = config;
    m_internal->record->configs.push_back(config);
}

void CAnalyserAdapter::stop() {
    ++m_internal->record->stops;
    m_internal->record->started = false;
}

const Json::Value& CAnalyserAdapter::getAnalyseConfig() {
    return m_internal->config.getRuleConfig();
}

void CAnalyserAdapter::setRoadLineDisplay(bool on) {
    m_internal->record->roadLine.push_back(on);
}

void clearUnCompleteTask(const SnapContext& context) {
    neighbours().clearedContexts.push_back(context);
}

void eraseAllSnapTasks() {
    ++neighbours().erasedAll;
}

// ---- record services, plate lists, linkage ----

CRecordManager* CRecordManager::getInstance(int) {
    static CRecordManager manager;
    return &manager;
}

void CRecordManager::cleanRecordTask(const SnapContext& context) {
    neighbours().cleanedRecordContexts.push_back(context);
}

void CRecordManager::cleanRecordTask(bool all) {
    neighbours().cleanedRecordFlags.push_back(all);
}

CSplitGroup* CSplitGroup::instance() {
    static CSplitGroup group;
    return &group;
}

void CSplitGroup::dropServiceTasks() {
    ++neighbours().droppedServiceTasks;
}

namespace {
class CFakeDataBaseManager : public CDataBaseManager {
public:
    void destroy() override {}
    Infra::CVersion getVersion() override {
        return Infra::CVersion("DataBaseManager", 1, 0, 0, "", __DATE__);
    }
};
}  // namespace

CDataBaseManager* CDataBaseManager::instance() {
    static CFakeDataBaseManager manager;
    ++neighbours().dataBaseManagerCalls;
    return &manager;
}

CTrafficBlackRedList* CTrafficBlackRedList::instance() {
    ++neighbours().blackRedListCalls;
    return nullptr;
}

CZvopLinkageMgr* CZvopLinkageMgr::instance() {
    ++neighbours().linkageCalls;
    return nullptr;
}

}  // namespace Intelli
}  // namespace Zorvan
