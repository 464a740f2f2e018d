#include "app/analyser/SystemResMgr.h"

#include <algorithm>
#include <cstring>

#include "app/analyser/Analyser.h"
#include "app/analyser/AnalyserCommon.h"
#include "app/analyser/DevAnalyserResourceMgr.h"

namespace Zorvan {
namespace Intelli {

// ---- CSystemResMgrBase ----

CSystemResMgrBase::CSystemResMgrBase() : m_versionCounter(0) {}

// The analysers stay: the process is ending.
CSystemResMgrBase::~CSystemResMgrBase() {}

CAnalyser* CSystemResMgrBase::findAnalyserByChannel(int channel) {
    for (const auto& entry : m_allAnalysers)
        if (entry.second->getChannel() == channel) return entry.second;
    return nullptr;
}

CAnalyser* CSystemResMgrBase::findAnalyserByScene(int channel, int sceneType) {
    for (const auto& entry : m_allAnalysers)
        if (entry.second->getChannel() == channel && entry.second->getSceneType() == sceneType)
            return entry.second;
    return nullptr;
}

bool CSystemResMgrBase::getVersions(const uint16_t*, VideoAnalyseVersion*, uint32_t*) {
    return false;
}

uint32_t CSystemResMgrBase::newVersion() {
    return ++m_versionCounter;
}

CAnalyser* CSystemResMgrBase::tryGetAnalyser(int channel, int sceneType,
                                             const AnalyserResList& idle,
                                             AnalyserResList& release) {
    uint32_t id = invalidAnalyserId;
    if (!isEnoughRes(channel, sceneType, idle, id, release)) {
        APP_WARN("appwarn CSystemResMgrBase::tryGetAnalyser analyser is non't enough!\n");
        return nullptr;
    }
    CAnalyser* reused = nullptr;
    for (const AnalyserRes& res : release) {
        if (reused == nullptr && res.channel == channel &&
            res.sceneType == static_cast<uint32_t>(sceneType)) {
            // Same channel and scene type: its cost stays charged and its service loaded.
            reused = res.pAnalyser;
            continue;
        }
        releaseAnalyser(res.channel, static_cast<int>(res.sceneType), res.pAnalyser);
    }
    return reused != nullptr ? reused : getAnalyser(id, channel, sceneType);
}

void CSystemResMgrBase::deinitAllAnalysers() {
    for (const auto& entry : m_allAnalysers) entry.second->deinitAnalyser();
}

std::string CSystemResMgrBase::getAlgVersion(int sceneType) {
    auto it = m_algVersions.find(sceneType);
    if (it != m_algVersions.end()) return it->second;
    it = m_algVersions.find(255);
    return it != m_algVersions.end() ? it->second : std::string();
}

// ---- CSystemResMgrV2 ----

CSystemResMgrV2::CSystemResMgrV2(IResourceMgr* owner)
    : m_manager(nullptr), m_resourceKinds(0), m_nextAnalyserId(0), m_owner(owner) {
    std::memset(m_resCost, 0, sizeof m_resCost);
}

CSystemResMgrV2::~CSystemResMgrV2() {}

const std::vector<int32_t>* CSystemResMgrV2::findCost(int channel, int sceneType) const {
    auto it = m_costTable.find(std::make_pair(channel, sceneType));
    return it == m_costTable.end() ? nullptr : &it->second;
}

void CSystemResMgrV2::init() {
    APP_DEBUG("appdebug2 enter\n");
    VideoAnalyseManager* manager = nullptr;
    if (getVideoAnalyseManager(&manager) == 0) m_manager = manager;
    // A manager without the cost operation still answers capabilities and versions.
    if (m_manager == nullptr || m_manager->getCostInfo == nullptr) {
        APP_WARN("appwarn cann't obtain VideoAnalyseManager*!!!\n");
        return;
    }
    uint32_t count = 0;
    const VideoAnalyseCost* costs = nullptr;
    m_manager->getCostInfo(&count, &costs);
    if (costs == nullptr || count == 0) {
        APP_WARN("appwarn cost[%p], num[%d]\n", static_cast<const void*>(costs),
                 static_cast<int>(count));
        return;
    }
    APP_DEBUG("appdebug1 cost[%p], num[%d]\n", static_cast<const void*>(costs),
              static_cast<int>(count));
    m_resourceKinds = 0;
    for (uint32_t i = 0; i < count; ++i) {
        int n = std::min<int>(costs[i].costNum, resourceKindsMax);
        if (n > m_resourceKinds) m_resourceKinds = n;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const VideoAnalyseCost& c = costs[i];
        int n = std::min<int>(c.costNum, resourceKindsMax);
        std::vector<int32_t> values(c.cost, c.cost + n);
        m_costTable[std::make_pair(static_cast<int32_t>(c.channel),
                                   static_cast<int32_t>(c.sceneType))] = values;
    }
    for (auto& entry : m_costTable) entry.second.resize(static_cast<size_t>(m_resourceKinds), 0);
    APP_DEBUG("appdebug1 ----------------------- Analyser Resource -----------------------\n");
    for (const auto& entry : m_costTable) {
        APP_DEBUG("appdebug1 %d | %d |", entry.first.first, entry.first.second);
        for (int32_t v : entry.second) APP_DEBUG("appdebug1 %d | ", v);
        APP_DEBUG("appdebug1 \n");
    }
    APP_DEBUG("appdebug1 -----------------------------------------------------------------\n");
    m_algVersions[29] = "1005001001000";
    m_algVersions[255] = "1005001001000";
}

bool CSystemResMgrV2::isEnoughRes(int channel, int sceneType, const AnalyserResList& idle,
                                  uint32_t& analyserId, AnalyserResList& release) {
    analyserId = invalidAnalyserId;
    if (m_manager == nullptr || m_manager->getCostInfo == nullptr) return false;
    const std::vector<int32_t>* cost = findCost(channel, sceneType);
    if (cost == nullptr) {
        APP_WARN("appwarn can't find channel: %d, sceneType: %d\n", channel, sceneType);
        return false;
    }
    size_t kinds = cost->size();
    std::vector<int32_t> need(kinds, 0);
    bool short_ = false;
    for (size_t i = 0; i < kinds; ++i) {
        int32_t n = m_resCost[i] + (*cost)[i] - 100;
        need[i] = n > 0 ? n : 0;
        if (need[i] > 0) short_ = true;
    }
    if (short_) {
        // First pass: from the first idle record that covers the whole shortfall on its own,
        // the needs are 0, so that record and every later one covers them and is chosen.
        bool chosen = false;
        for (const AnalyserRes& res : idle) {
            if (chosen) {
                release.push_back(res);
                continue;
            }
            const std::vector<int32_t>* own =
                findCost(res.channel, static_cast<int>(res.sceneType));
            if (own == nullptr) continue;
            bool covers = true;
            for (size_t i = 0; i < kinds && covers; ++i)
                if ((i < own->size() ? (*own)[i] : 0) < need[i]) covers = false;
            if (covers) {
                release.push_back(res);
                need.assign(kinds, 0);
                chosen = true;
            }
        }
        // Second pass: every idle record that reduces a need that is still positive.
        if (!chosen) {
            for (const AnalyserRes& res : idle) {
                const std::vector<int32_t>* own =
                    findCost(res.channel, static_cast<int>(res.sceneType));
                if (own == nullptr) continue;
                bool useful = false;
                for (size_t i = 0; i < kinds; ++i)
                    if (need[i] > 0 && i < own->size() && (*own)[i] > 0) useful = true;
                if (!useful) continue;
                release.push_back(res);
                for (size_t i = 0; i < kinds; ++i) {
                    if (need[i] <= 0 || i >= own->size()) continue;
                    need[i] -= (*own)[i];
                    if (need[i] < 0) need[i] = 0;
                }
            }
        }
        for (size_t i = 0; i < kinds; ++i)
            if (need[i] > 0) {
                release.clear();
                return false;
            }
    }
    for (const auto& entry : m_parked)
        if (entry.second->getChannel() == channel) {
            analyserId = entry.first;
            return true;
        }
    APP_DEBUG("appdebug2 idRes == INVALID_ID.\n");
    if (!release.empty()) {
        for (const AnalyserRes& res : release)
            if (res.channel == channel && res.pAnalyser != nullptr) {
                analyserId = res.pAnalyser->getAnalyserId();
                APP_DEBUG("appdebug2 idRes = %d needRelease.size() = %d\n",
                          static_cast<int>(analyserId), static_cast<int>(release.size()));
                return true;
            }
    }
    analyserId = m_nextAnalyserId++;
    APP_DEBUG("appdebug2 idRes = %d new analyser\n", static_cast<int>(analyserId));
    return true;
}

CAnalyser* CSystemResMgrV2::getAnalyser(uint32_t analyserId, int channel, int sceneType) {
    if (const std::vector<int32_t>* cost = findCost(channel, sceneType)) {
        for (size_t i = 0; i < cost->size(); ++i) {
            m_resCost[i] += (*cost)[i];
            APP_DEBUG("appdebug2 m_resCost[%d]: %d\n", static_cast<int>(i), m_resCost[i]);
        }
    }
    auto parked = m_parked.find(analyserId);
    if (parked != m_parked.end() && parked->second->getChannel() == channel) {
        APP_DEBUG("appdebug2 need not create new analyser\n");
        CAnalyser* analyser = parked->second;
        analyser->bindChannel(channel);
        m_parked.erase(parked);
        return analyser;
    }
    APP_DEBUG("appdebug2 need to create new analyser\n");
    // An id whose analyser exists (reused from the release list of another channel) keeps it.
    auto existing = m_allAnalysers.find(analyserId);
    if (existing != m_allAnalysers.end()) {
        m_parked.erase(analyserId);
        existing->second->bindChannel(channel);
        return existing->second;
    }
    uint32_t type = m_owner != nullptr ? m_owner->getPacketType() : 0;
    CAnalyser* analyser = new CAnalyser(analyserId, type == 2);
    analyser->bindChannel(channel);
    m_allAnalysers[analyserId] = analyser;
    return analyser;
}

void CSystemResMgrV2::releaseAnalyser(int channel, int sceneType, CAnalyser* analyser) {
    if (const std::vector<int32_t>* cost = findCost(channel, sceneType)) {
        for (size_t i = 0; i < cost->size(); ++i) {
            m_resCost[i] -= (*cost)[i];
            APP_DEBUG("appdebug2 m_resCost[%d]: %d\n", static_cast<int>(i), m_resCost[i]);
        }
    }
    if (analyser == nullptr) return;
    uint8_t none[analyserSceneRecordSize];
    std::memset(none, 0, sizeof none);
    none[0] = analyserNoScene;
    analyser->setScene(none);
    APP_DEBUG("appdebug2 analyser resource has been reallly released id = %d!!!\n",
              static_cast<int>(analyser->getAnalyserId()));
    m_parked[analyser->getAnalyserId()] = analyser;
}

bool CSystemResMgrV2::getSystemChannelCaps(uint32_t channel, VideoAnalyseCaps* caps) {
    if (m_manager == nullptr) {
        APP_WARN("appwarn cann't obtain VideoAnalyseManager*!!!\n");
        return false;
    }
    if (m_manager->getChannelCaps != nullptr) m_manager->getChannelCaps(channel, caps);
    return true;
}

bool CSystemResMgrV2::getVersions(const uint16_t* sceneTypes, VideoAnalyseVersion* versions,
                                  uint32_t* count) {
    if (sceneTypes == nullptr || versions == nullptr || count == nullptr) return false;
    if (m_manager == nullptr || m_manager->Analyse_getVersions == nullptr) return false;
    return m_manager->Analyse_getVersions(sceneTypes, versions, count) == 0;
}

bool CSystemResMgrV2::getDevCaps(VideoAnalyseMgrCaps& caps) {
    std::memset(&caps, 0, sizeof caps);
    if (m_manager == nullptr || m_manager->getCaps == nullptr) return false;
    APP_DEBUG("appdebug2 enter\n");
    m_manager->getCaps(&caps);
    APP_DEBUG("appdebug2 end, managerCaps.getPacketType=%d\n",
              static_cast<int>(caps.getPacketType));
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
