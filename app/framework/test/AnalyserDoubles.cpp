// Doubles of the analyser framework's analysers, resource manager and adapter: what the
// framework core calls of them records into neighbours().
#include <cstring>

#include "app/analyser/DevAnalyserResourceMgr.h"
#include "app/framework/test/NeighbourDoubles.h"

namespace fwtest {

FakeAnalyser& Neighbours::addAnalyser(unsigned channel, const std::string& sceneType,
                                      int sceneCode) {
    analysers.emplace_back(new FakeAnalyser);
    FakeAnalyser& a = *analysers.back();
    a.channel = channel;
    a.sceneType = sceneType;
    a.sceneCode = sceneCode;
    a.handle = new Zorvan::Intelli::CAnalyser(static_cast<uint32_t>(analysers.size()), false);
    return a;
}

void Neighbours::reset() {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& a : analysers) m_retired.push_back(std::move(a));
    analysers.clear();
    releaseModes.clear();
    resourceDestroyed = 0;
    adapterStartResult = true;
    adapters.clear();
    droppedServiceTasks = 0;
    cleanedRecordContexts.clear();
    cleanedRecordFlags.clear();
    recordCalls.clear();
    releasedGroups.clear();
    insertedRecords.clear();
    languageFields.clear();
    timelySnapRule = nullptr;
    linkageManager = nullptr;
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

// ---- analysers: only what the framework core calls does anything ----

CAnalyser::CAnalyser(uint32_t id, bool callbackMode)
    : Infra::CThread("CAnalyser"),
      m_heartBeatTimer("DSPHearBeat"),
      m_desc(nullptr),
      m_analyser(nullptr),
      m_id(id),
      m_channel(-1),
      m_sleepTime(40),
      m_pPacketHandler(nullptr),
      m_callbackMode(callbackMode),
      m_threadCreated(false),
      m_pollBlock(nullptr) {
    std::memset(m_scene, 0, sizeof m_scene);
}

CAnalyser::~CAnalyser() {}
void CAnalyser::threadProc() {}
std::string CAnalyser::getName() {
    return "CAnalyser";
}

#define KV_FAKE_FALSE(signature) \
    bool CAnalyser::signature {  \
        return false;            \
    }
KV_FAKE_FALSE(setScene(const void*))
KV_FAKE_FALSE(setModuleConfig(uint32_t, const ModuleStruct*))
KV_FAKE_FALSE(setModuleConfigEx(uint32_t, const ModuleExStruct*))
KV_FAKE_FALSE(start(IPacketHandler*))
KV_FAKE_FALSE(stop())
KV_FAKE_FALSE(startAnalyse())
KV_FAKE_FALSE(stopAnalyse())
KV_FAKE_FALSE(isRunning())
KV_FAKE_FALSE(setFormat(const void*))
KV_FAKE_FALSE(setMode(uint32_t))
KV_FAKE_FALSE(setWorkState(uint32_t))
KV_FAKE_FALSE(setRuleConfig(uint32_t, const VideoAnalyseRuleConfig*))
KV_FAKE_FALSE(getCamHeightAngle(void*))
KV_FAKE_FALSE(setSnapStrategy(const void*))
KV_FAKE_FALSE(setMatchMode(uint32_t))
KV_FAKE_FALSE(setFramePeriod(uint32_t))
KV_FAKE_FALSE(setSpeedSource(uint32_t))
KV_FAKE_FALSE(setSpeedMatch(const void*))
KV_FAKE_FALSE(setAdvancedOptions(const void*, uint32_t))
KV_FAKE_FALSE(setAnalyserFrameCaps(const void*))
KV_FAKE_FALSE(setLightColorRecover(uint32_t, const void*))
KV_FAKE_FALSE(setTrafficSnapTimes(uint32_t, const void*))
KV_FAKE_FALSE(setClass(const void*))
KV_FAKE_FALSE(setCalibrateArea(uint32_t, const void*))
KV_FAKE_FALSE(setModuleState(int32_t, int32_t))
KV_FAKE_FALSE(getWideViewPoints(void*, void*, void*))
KV_FAKE_FALSE(getPtzCoordinate(void*, void*, void*))
KV_FAKE_FALSE(getWideViewState(void*))
KV_FAKE_FALSE(setSnapOptinumParam(const void*))
KV_FAKE_FALSE(bSupportSnapOptinumParam())
KV_FAKE_FALSE(setGangedTrackState(const void*))
KV_FAKE_FALSE(enableParkingDetect(uint32_t))
KV_FAKE_FALSE(setObjDectectMode(uint32_t))
KV_FAKE_FALSE(setSnapShotConfig(uint32_t, const void*))
KV_FAKE_FALSE(setWaterLevelCalibrate(uint32_t, const void*))
KV_FAKE_FALSE(setDayNightMode(uint32_t))
KV_FAKE_FALSE(getCaliResult(uint32_t, void*))
KV_FAKE_FALSE(setCalibrateVerify(const void*))
KV_FAKE_FALSE(getCalibrateVerify(uint32_t, void*))
KV_FAKE_FALSE(getVehiclesNumByTempRegion(const uint64_t*, int32_t&))
KV_FAKE_FALSE(setFaceFocus(const void*))
KV_FAKE_FALSE(setVideoAnalyseGlobal(const void*))
#undef KV_FAKE_FALSE

// The rest of the analyser, inert: every member of the real classes has a double here, so that
// no object of the real ones is ever linked beside these.
void CAnalyser::bindChannel(int channel) {
    m_channel = channel;
}
void CAnalyser::deinitAnalyser() {}
void CAnalyser::getScene(void* out) const {
    std::memcpy(out, m_scene, sizeof m_scene);
}
bool CAnalyser::getVideoAnalyseState(uint32_t&) {
    return false;
}
bool CAnalyser::setAnalyseObject(const void*, uint32_t) {
    return false;
}
bool CAnalyser::enableOptiSnap(bool) {
    return false;
}
bool CAnalyser::detailSnapShotEx(const void*) {
    return false;
}
bool CAnalyser::getFeature(void*, void*) {
    return false;
}
bool CAnalyser::ftCmpProcess(void*, void*, void*) {
    return false;
}
int32_t CAnalyser::onRealTimePacket(void*, VideoAnalysePacket*) {
    return 0;
}
int32_t CAnalyser::onNotRealTimePacket(void*, VideoAnalysePacket*) {
    return 0;
}
int32_t CAnalyser::realTimeAnalysePacket(VideoAnalysePacket*) {
    return 0;
}
int32_t CAnalyser::notRealTimeAnalysePacket(VideoAnalysePacket*) {
    return 0;
}
bool CAnalyser::initAnalyser() {
    return false;
}
void CAnalyser::syncTime() {}
void CAnalyser::heartBeat(unsigned long) {}
bool CAnalyser::heartBeatOnce() {
    return false;
}
bool CAnalyser::dropScene() {
    return false;
}

bool CAnalyser::setPtzLockCtrl(const void* record) {
    fwtest::FakeAnalyser* a = neighbours().find(this);
    a->lockRecords.push_back(static_cast<const uint8_t*>(record)[0]);
    return a->lockAccepted;
}

bool CAnalyser::testCalibrateWithScreenPoints(uint32_t type, const int32_t start[2],
                                              const int32_t end[2], float& length) {
    fwtest::FakeAnalyser* a = neighbours().find(this);
    a->lastDirection = static_cast<int>(type);
    a->lastStart[0] = start[0];
    a->lastStart[1] = start[1];
    a->lastEnd[0] = end[0];
    a->lastEnd[1] = end[1];
    if (a->calibrateOk) length = a->calibrateLength;
    return a->calibrateOk;
}

CDevAnalyserResourceMgr::CDevAnalyserResourceMgr() : m_channelNum(0), m_releaseMode(0) {}
CDevAnalyserResourceMgr::~CDevAnalyserResourceMgr() {}
uint32_t CDevAnalyserResourceMgr::getChannelNum() {
    return m_channelNum;
}
uint32_t CDevAnalyserResourceMgr::getPacketType() {
    return 0;
}
CAnalyser* CDevAnalyserResourceMgr::getAnalyser(int, uint32_t&, const std::string&) {
    return nullptr;
}
void CDevAnalyserResourceMgr::releaseAnalyser(uint32_t, bool) {}

CDevAnalyserResourceMgr* CDevAnalyserResourceMgr::instance() {
    static CDevAnalyserResourceMgr* manager = new CDevAnalyserResourceMgr;
    return manager;
}

void CDevAnalyserResourceMgr::destroyInstance() {
    ++neighbours().resourceDestroyed;
}

CAnalyser* CDevAnalyserResourceMgr::getRunningAnalyserAndLock(const std::string& sceneType,
                                                              int channel) {
    for (auto& a : neighbours().analysers)
        if (static_cast<int>(a->channel) == channel && a->sceneType == sceneType) {
            a->handle->enter();
            return a->handle;
        }
    return nullptr;
}

CAnalyser* CDevAnalyserResourceMgr::findAnalyserByChannel(int channel) {
    for (auto& a : neighbours().analysers)
        if (static_cast<int>(a->channel) == channel) return a->handle;
    return nullptr;
}

CAnalyser* CDevAnalyserResourceMgr::findAnalyserByScene(int channel, int sceneCode) {
    for (auto& a : neighbours().analysers)
        if (static_cast<int>(a->channel) == channel && a->sceneCode == sceneCode) return a->handle;
    return nullptr;
}

void CDevAnalyserResourceMgr::switchReleaseMode(uint32_t mode) {
    neighbours().releaseModes.push_back(mode);
}

int CDevAnalyserResourceMgr::countWorkingAnalysers(int, uint32_t&) {
    return 0;
}
void CDevAnalyserResourceMgr::releaseIdleAnalyser(const AnalyserResList&) {}
void CDevAnalyserResourceMgr::stop() {}
void CDevAnalyserResourceMgr::stopAllChannelAnalysis() {}
std::string CDevAnalyserResourceMgr::getAlgVersion(int) {
    return std::string();
}
size_t CDevAnalyserResourceMgr::runningCount() {
    return 0;
}
size_t CDevAnalyserResourceMgr::keepingCount() {
    return 0;
}
size_t CDevAnalyserResourceMgr::notKeepingCount() {
    return 0;
}
bool CDevAnalyserResourceMgr::moveFirstMatching(ResMap&, int, const std::string&, uint32_t,
                                                CAnalyser*&) {
    return false;
}

}  // namespace Intelli

namespace Intelli {

// ---- analyser adapter and snapshot tasks ----

namespace {
std::map<const CAnalyserAdapter*, std::shared_ptr<fwtest::AdapterRecord>>& adapterRecords() {
    static auto* m = new std::map<const CAnalyserAdapter*, std::shared_ptr<fwtest::AdapterRecord>>;
    return *m;
}
fwtest::AdapterRecord& recordOf(const CAnalyserAdapter* adapter) {
    return *adapterRecords()[adapter];
}
}  // namespace

CAnalyserAdapter::CAnalyserAdapter(int channel)
    : m_pComponent(nullptr),
      m_pIntelliScene(nullptr),
      m_pAnalyser(nullptr),
      m_started(false),
      m_channel(static_cast<uint32_t>(channel)),
      m_appliedRules(std::make_shared<Json::Value>()),
      m_resVersion(0xFFFFFFFFu),
      m_pResMgr(nullptr),
      m_broker(nullptr),
      m_callback(nullptr) {
    auto record = std::make_shared<fwtest::AdapterRecord>();
    record->channel = channel;
    adapterRecords()[this] = record;
    neighbours().adapters.push_back(record);
}

CAnalyserAdapter::~CAnalyserAdapter() {
    adapterRecords().erase(this);
}

std::string CAnalyserAdapter::getName() {
    return "CAnalyserAdapter";
}

void CAnalyserAdapter::setSceneBroker(AppIntelli::IIntelliSceneBroker* broker) {
    recordOf(this).hasBroker = broker != nullptr;
}

void CAnalyserAdapter::setSceneCallBack(ISceneCallBack* callback) {
    recordOf(this).hasCallBack = callback != nullptr;
}

bool CAnalyserAdapter::start() {
    fwtest::AdapterRecord& r = recordOf(this);
    ++r.starts;
    r.started = neighbours().adapterStartResult;
    return r.started;
}

void CAnalyserAdapter::updateConfig(const CBusinessConfig& config) {
    m_config = config;
    m_appliedRules = std::make_shared<Json::Value>(config.getRuleConfig());
    recordOf(this).configs.push_back(config);
}

bool CAnalyserAdapter::stop() {
    fwtest::AdapterRecord& r = recordOf(this);
    ++r.stops;
    r.started = false;
    return true;
}

bool CAnalyserAdapter::unsafeStop() {
    return false;
}

const Json::Value& CAnalyserAdapter::getAppliedRules() {
    return *m_appliedRules;
}

IAnalyser* CAnalyserAdapter::getAnalyser() {
    return nullptr;
}

void CAnalyserAdapter::releaseAnalyser(IAnalyser*) {}

bool CAnalyserAdapter::canStart() {
    return true;
}

bool CAnalyserAdapter::checkConfig() {
    return true;
}
bool CAnalyserAdapter::construct() {
    return false;
}
void CAnalyserAdapter::deconstruct() {}
bool CAnalyserAdapter::startInternal() {
    return false;
}
bool CAnalyserAdapter::stopInternal() {
    return true;
}
bool CAnalyserAdapter::sceneHasCap(unsigned) const {
    return false;
}
CAnalyser* CAnalyserAdapter::takeAnalyser() {
    return nullptr;
}
void CAnalyserAdapter::dropAnalyser(bool) {}

void CAnalyserAdapter::notifyVideoAnalyseModule(bool on) {
    recordOf(this).roadLine.push_back(on);
}

}  // namespace Intelli
}  // namespace Zorvan
