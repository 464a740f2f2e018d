/*
 * Lends analysers to businesses and takes them back, with a version number as the handle of each
 * loan. An entry sits in the running map while it is lent; releaseAnalyser moves it to the keeping
 * or the not-keeping map, from where getAnalyser can lend it again without asking m_resMgr for
 * another. When no idle entry fits, m_resMgr supplies an analyser and names the idle entries to
 * give up for it. m_mutex guards the three maps and the release mode, and the private helpers that
 * move or erase entries expect their caller to hold it.
 */
#include "app/analyser/DevAnalyserResourceMgr.h"

#include <cstring>
#include <mutex>

#include "app/analyser/Analyser.h"
#include "app/analyser/AnalyserCommon.h"
#include "app/config/PlatformComponents.h"
#include "app/config/SceneTypeTables.h"
#include "platform/components/PlatformInterfaces.h"
#include "shared/base/Guard.h"

namespace Zorvan {
namespace Intelli {

namespace {
// Allocated once and never deleted, so the mutex still exists if static destructors call instance
// or destroyInstance at program exit.
std::mutex& instanceMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}
// Returns a reference to the pointer itself, so instance and destroyInstance can set it; both hold
// instanceMutex while they do.
CDevAnalyserResourceMgr*& theManager() {
    static CDevAnalyserResourceMgr* manager = nullptr;
    return manager;
}
}  // namespace

CDevAnalyserResourceMgr* CDevAnalyserResourceMgr::instance() {
    std::lock_guard<std::mutex> lock(instanceMutex());
    CDevAnalyserResourceMgr*& manager = theManager();
    if (manager == nullptr) {
        manager = new CDevAnalyserResourceMgr;
        // Runs after the constructor, which hands this to m_resMgr, so init meets a complete
        // manager. instanceMutex is still held and not recursive: init must not call instance() on
        // this thread.
        manager->m_resMgr->init();
    }
    return manager;
}

// Does nothing harmful without a manager, since deleting null is allowed. Pointers obtained from
// instance earlier are dead afterwards, and the next instance() call builds a new manager.
void CDevAnalyserResourceMgr::destroyInstance() {
    std::lock_guard<std::mutex> lock(instanceMutex());
    delete theManager();
    theManager() = nullptr;
}

CDevAnalyserResourceMgr::CDevAnalyserResourceMgr()
    : m_resMgr(new CSystemResMgrV2(this)), m_channelNum(getVideoChannelNum()), m_releaseMode(0) {
    APP_INFO("appinfo CDevAnalyserResourceMgr constuct\n");
}

// Entries still lent are handed back to m_resMgr too, after the idle ones, so no analyser may be
// in use by a business at this point.
CDevAnalyserResourceMgr::~CDevAnalyserResourceMgr() {
    for (ResMap* map : {&m_mapNotKeepingAnalysers, &m_mapKeepingAnalysers, &m_mapRunningAnalysers})
        for (const auto& entry : *map)
            m_resMgr->releaseAnalyser(entry.second.channel,
                                      static_cast<int>(entry.second.sceneType),
                                      entry.second.pAnalyser);
}

uint32_t CDevAnalyserResourceMgr::getChannelNum() {
    return m_channelNum;
}

uint32_t CDevAnalyserResourceMgr::getPacketType() {
    VideoAnalyseMgrCaps caps;
    return m_resMgr->getDevCaps(caps) ? caps.getPacketType : 0;
}

// Takes the first entry in map order with the same channel and scene type name and files it as
// running under the caller's version; its old version no longer leads to it. The entry is copied
// before the erase, which invalidates the iterator, and the loop is left at once for the same
// reason.
bool CDevAnalyserResourceMgr::moveFirstMatching(ResMap& from, int channel, const std::string& name,
                                                uint32_t version, CAnalyser*& analyser) {
    for (auto it = from.begin(); it != from.end(); ++it) {
        if (it->second.channel != channel || it->second.sceneTypeName != name) continue;
        AnalyserRes res = it->second;
        from.erase(it);
        res.version = version;
        m_mapRunningAnalysers[version] = res;
        APP_DEBUG("appdebug2 version:%u res.pAnalyser: %d\n", version,
                  static_cast<int>(res.pAnalyser->getAnalyserId()));
        analyser = res.pAnalyser;
        return true;
    }
    return false;
}

// version is both input and output: noResourceVersion asks for a new loan and is replaced by a
// fresh number, which stays with the caller even if null is returned. The search goes from cheap
// to costly: the version's own entry, an idle entry of the same channel and scene type, then
// m_resMgr.
CAnalyser* CDevAnalyserResourceMgr::getAnalyser(int channel, uint32_t& version,
                                                const std::string& sceneTypeName) {
    int code = getSceneCode(sceneTypeName.c_str());
    Infra::CGuard guard(m_mutex);
    if (version == noResourceVersion) {
        Infra::logLibName(Infra::logLevelInfo, "IntelliApp",
                          "get new analyser version[%u], type[%s], channel[%d]\n", version,
                          sceneTypeName.c_str(), channel);
        version = m_resMgr->newVersion();
    } else {
        auto running = m_mapRunningAnalysers.find(version);
        if (running != m_mapRunningAnalysers.end()) {
            APP_DEBUG("appdebug2 iter->second.pAnalyser: %d\n",
                      static_cast<int>(running->second.pAnalyser->getAnalyserId()));
            // A version that is already running gets its analyser back as it is; channel and scene
            // type name are not compared.
            return running->second.pAnalyser;
        }
        auto kept = m_mapKeepingAnalysers.find(version);
        if (kept != m_mapKeepingAnalysers.end()) {
            AnalyserRes res = kept->second;
            m_mapKeepingAnalysers.erase(kept);
            m_mapRunningAnalysers[version] = res;
            APP_DEBUG("appdebug2 version:%u res.pAnalyser: %d\n", version,
                      static_cast<int>(res.pAnalyser->getAnalyserId()));
            return res.pAnalyser;
        }
    }
    // Reached with a new version, or with an old one that is neither running nor kept. The
    // not-keeping map is searched first, so stored analysers are touched last.
    CAnalyser* analyser = nullptr;
    if (moveFirstMatching(m_mapNotKeepingAnalysers, channel, sceneTypeName, version, analyser) ||
        moveFirstMatching(m_mapKeepingAnalysers, channel, sceneTypeName, version, analyser))
        return analyser;

    AnalyserResList idle;
    for (const auto& entry : m_mapNotKeepingAnalysers) idle.push_back(entry.second);
    AnalyserResList release;
    // idle holds copies of the entries that may be sacrificed; release returns those that must go
    // to make room.
    analyser = m_resMgr->tryGetAnalyser(channel, code, idle, release);
    if (analyser == nullptr) {
        // Kept analysers are spent only when freeing the others is not enough.
        for (const auto& entry : m_mapKeepingAnalysers) idle.push_back(entry.second);
        // The failed first attempt may have left entries here, and they must not be given up on
        // its account.
        release.clear();
        analyser = m_resMgr->tryGetAnalyser(channel, code, idle, release);
    }
    if (analyser == nullptr) {
        Infra::logLibName(Infra::logLevelError, "IntelliApp",
                          "version:%u getAnalyser failed, is null!!\n", version);
        return nullptr;
    }
    // Done only after success, so a failed request leaves the idle maps as they were.
    releaseIdleAnalyser(release);
    AnalyserRes res;
    res.version = version;
    res.sceneType = static_cast<uint32_t>(code);
    res.sceneTypeName = sceneTypeName;
    res.channel = channel;
    res.pAnalyser = analyser;
    m_mapRunningAnalysers[version] = res;
    APP_DEBUG("appdebug2 version:%u resAdd.pAnalyser: %d\n", version,
              static_cast<int>(analyser->getAnalyserId()));
    return analyser;
}

// Looks only among the running entries, so releasing a version twice logs an error and changes
// nothing. storeAnalyser picks the map: a kept entry can be fetched again by its version and is
// given up last, the other kind is found by channel and scene type name.
void CDevAnalyserResourceMgr::releaseAnalyser(uint32_t version, bool storeAnalyser) {
    Infra::CGuard guard(m_mutex);
    auto it = m_mapRunningAnalysers.find(version);
    if (it == m_mapRunningAnalysers.end()) {
        Infra::logLibName(Infra::logLevelError, "IntelliApp",
                          "releaseAnalyser failed:version[%d] storeAnalyser[%d]\n",
                          static_cast<int>(version), storeAnalyser ? 1 : 0);
        return;
    }
    AnalyserRes res = it->second;
    m_mapRunningAnalysers.erase(it);
    APP_DEBUG("appdebug3 releaseAnalyser analyser: %s\n", res.sceneTypeName.c_str());
    // In mode 1 an idle analyser must not hold on to its algorithm: a zeroed record of type 255
    // makes the service layer drop the scene. The entry itself still goes into an idle map.
    if (m_releaseMode == 1 && res.pAnalyser != nullptr) {
        uint8_t none[analyserSceneRecordSize];
        std::memset(none, 0, sizeof none);
        none[0] = analyserNoScene;
        res.pAnalyser->setScene(none);
    }
    (storeAnalyser ? m_mapKeepingAnalysers : m_mapNotKeepingAnalysers)[version] = res;
    APP_DEBUG(
        "appdebug2 m_mapRunningAnalysers.size:%d m_mapNotKeepingAnalysers.size:%d "
        "m_mapKeepingAnalysers.size:%d version:%u\n",
        static_cast<int>(m_mapRunningAnalysers.size()),
        static_cast<int>(m_mapNotKeepingAnalysers.size()),
        static_cast<int>(m_mapKeepingAnalysers.size()), version);
}

// Only erases the map entries. A version missing from the not-keeping map makes erase return 0,
// and the keeping map is tried instead.
void CDevAnalyserResourceMgr::releaseIdleAnalyser(const AnalyserResList& list) {
    for (const AnalyserRes& res : list) {
        APP_DEBUG("appdebug2 releaseIdleAnalyser version:%u\n", res.version);
        if (m_mapNotKeepingAnalysers.erase(res.version) == 0)
            m_mapKeepingAnalysers.erase(res.version);
    }
}

CAnalyser* CDevAnalyserResourceMgr::getRunningAnalyserAndLock(const std::string& sceneTypeName,
                                                              int channel) {
    Infra::CGuard guard(m_mutex);
    APP_DEBUG("appdebug2 channel:%d sceneType:%s\n", channel, sceneTypeName.c_str());
    for (const auto& entry : m_mapRunningAnalysers) {
        const AnalyserRes& res = entry.second;
        APP_DEBUG("appdebug2 channel:%d sceneType:%s\n", res.channel, res.sceneTypeName.c_str());
        if (res.channel == channel && res.sceneTypeName == sceneTypeName) {
            // Entered while m_mutex is still held, so releaseAnalyser cannot move the entry
            // between finding and locking it. The caller has to leave the analyser's lock after
            // use; on null nothing was locked. The lock order is manager first, analyser second.
            res.pAnalyser->enter();
            return res.pAnalyser;
        }
    }
    return nullptr;
}

// state is written only when a working analyser is found, so the caller must initialise it. With
// three running on the channel in states 1, 0 and 1 the result is 2 and state becomes 1.
int CDevAnalyserResourceMgr::countWorkingAnalysers(int channel, uint32_t& state) {
    Infra::CGuard guard(m_mutex);
    int count = 0;
    for (const auto& entry : m_mapRunningAnalysers) {
        if (entry.second.channel != channel) continue;
        uint32_t s = 0;
        if (entry.second.pAnalyser->getVideoAnalyseState(s) && s == 1) {
            ++count;
            state = 1;
        }
    }
    return count;
}

CAnalyser* CDevAnalyserResourceMgr::findAnalyserByChannel(int channel) {
    return m_resMgr->findAnalyserByChannel(channel);
}

CAnalyser* CDevAnalyserResourceMgr::findAnalyserByScene(int channel, int sceneType) {
    return m_resMgr->findAnalyserByScene(channel, sceneType);
}

// Mode 1 hands every idle analyser back to m_resMgr and empties both idle maps; running ones stay
// lent and lose their scene when released. Other modes are just stored.
void CDevAnalyserResourceMgr::switchReleaseMode(uint32_t mode) {
    APP_INFO("switchReleaseMode\n");
    Infra::CGuard guard(m_mutex);
    m_releaseMode = mode;
    if (mode != 1) return;
    for (ResMap* map : {&m_mapNotKeepingAnalysers, &m_mapKeepingAnalysers}) {
        for (const auto& entry : *map)
            m_resMgr->releaseAnalyser(entry.second.channel,
                                      static_cast<int>(entry.second.sceneType),
                                      entry.second.pAnalyser);
        map->clear();
    }
    APP_INFO("clearResource\n");
}

// Shuts the analysers down through m_resMgr; no map entry is removed here.
void CDevAnalyserResourceMgr::stop() {
    APP_DEBUG("appdebug3 enter\n");
    m_resMgr->deinitAllAnalysers();
    APP_DEBUG("appdebug3 leave\n");
}

// Snapshot scene types are reset to 0 on each channel before the analysers go down. A missing
// adapter is logged and does not prevent the stop.
void CDevAnalyserResourceMgr::stopAllChannelAnalysis() {
    if (auto adapter = localComponent<AppIntelli::IIntelliAppAdapter>()) {
        for (uint32_t ch = 0; ch < m_channelNum; ++ch) adapter->setSnapSceneType(ch, 0);
    } else {
        APP_ERROR("apperror IIntelliAppAdapter is missing, snapshot scene types stay\n");
    }
    stop();
}

std::string CDevAnalyserResourceMgr::getAlgVersion(int sceneType) {
    return m_resMgr->getAlgVersion(sceneType);
}

size_t CDevAnalyserResourceMgr::runningCount() {
    Infra::CGuard guard(m_mutex);
    return m_mapRunningAnalysers.size();
}

size_t CDevAnalyserResourceMgr::keepingCount() {
    Infra::CGuard guard(m_mutex);
    return m_mapKeepingAnalysers.size();
}

size_t CDevAnalyserResourceMgr::notKeepingCount() {
    Infra::CGuard guard(m_mutex);
    return m_mapNotKeepingAnalysers.size();
}

}  // namespace Intelli
}  // namespace Zorvan

// The program's stop path when the analysis had been started.
void stopIntelliApp() {
    Zorvan::Intelli::CDevAnalyserResourceMgr::instance()->stopAllChannelAnalysis();
}
