// The resource account of the analysis stack: how much of each resource kind (percent of its
// capacity) a service of a channel and scene type costs, the running total per kind, which idle
// analysers must give their resources up for a new request to fit, analyser ids, and the
// analysers themselves, which are never deleted: one whose resources are given back is parked by
// id and taken out again for the same channel.
//
// No lock of its own: the resource manager calls it under its mutex (except the find operations
// and deinitAllAnalysers).
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/anls/VideoAnalyse.h"

namespace Zorvan {
namespace Intelli {

class CAnalyser;
class IResourceMgr;

// One analyser record of the resource manager, the unit of the idle and release lists.
struct AnalyserRes {
    uint32_t version = 0;
    uint32_t sceneType = 0;
    std::string sceneTypeName;
    int32_t channel = -1;
    CAnalyser* pAnalyser = nullptr;
};
typedef std::list<AnalyserRes> AnalyserResList;

enum { invalidAnalyserId = 0xFFFFFFFFu, resourceKindsMax = 31 };

class CSystemResMgrBase {
public:
    CSystemResMgrBase();
    virtual ~CSystemResMgrBase();
    CSystemResMgrBase(const CSystemResMgrBase&) = delete;
    CSystemResMgrBase& operator=(const CSystemResMgrBase&) = delete;

    virtual void init() = 0;
    virtual bool isEnoughRes(int channel, int sceneType, const AnalyserResList& idle,
                             uint32_t& analyserId, AnalyserResList& release) = 0;
    virtual void releaseAnalyser(int channel, int sceneType, CAnalyser* analyser) = 0;
    virtual bool getSystemChannelCaps(uint32_t channel, VideoAnalyseCaps* caps) = 0;
    // The first analyser (id order) of the channel / of the channel with that scene type code.
    virtual CAnalyser* findAnalyserByChannel(int channel);
    virtual CAnalyser* findAnalyserByScene(int channel, int sceneType);
    virtual bool getVersions(const uint16_t* sceneTypes, VideoAnalyseVersion* versions,
                             uint32_t* count);
    virtual CAnalyser* getAnalyser(uint32_t analyserId, int channel, int sceneType) = 0;

    // Increments the version counter and returns it (first value 1).
    uint32_t newVersion();
    // The idle analyser the request reuses directly, or one charged with getAnalyser.
    CAnalyser* tryGetAnalyser(int channel, int sceneType, const AnalyserResList& idle,
                              AnalyserResList& release);
    void deinitAllAnalysers();
    // The algorithm version text of a scene type code, or that of 255.
    std::string getAlgVersion(int sceneType);
    const std::map<uint32_t, CAnalyser*>& getAllAnalysers() const { return m_allAnalysers; }

protected:
    uint32_t m_versionCounter;
    std::map<int32_t, std::string> m_algVersions;
    std::map<uint32_t, CAnalyser*> m_allAnalysers;
};

class CSystemResMgrV2 : public CSystemResMgrBase {
public:
    explicit CSystemResMgrV2(IResourceMgr* owner);
    ~CSystemResMgrV2() override;

    void init() override;
    bool isEnoughRes(int channel, int sceneType, const AnalyserResList& idle, uint32_t& analyserId,
                     AnalyserResList& release) override;
    void releaseAnalyser(int channel, int sceneType, CAnalyser* analyser) override;
    bool getSystemChannelCaps(uint32_t channel, VideoAnalyseCaps* caps) override;
    bool getVersions(const uint16_t* sceneTypes, VideoAnalyseVersion* versions,
                     uint32_t* count) override;
    CAnalyser* getAnalyser(uint32_t analyserId, int channel, int sceneType) override;
    // Zeroes the record, then lets the service layer fill it; false without a manager.
    bool getDevCaps(VideoAnalyseMgrCaps& caps);

    // Test views.
    int getResCost(unsigned kind) const { return kind < resourceKindsMax ? m_resCost[kind] : 0; }
    int getResourceKinds() const { return m_resourceKinds; }
    const std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>>& getCostTable() const {
        return m_costTable;
    }
    const std::map<uint32_t, CAnalyser*>& getParkedAnalysers() const { return m_parked; }

private:
    const std::vector<int32_t>* findCost(int channel, int sceneType) const;

    VideoAnalyseManager* m_manager;
    std::map<uint32_t, CAnalyser*> m_parked;
    int32_t m_resCost[resourceKindsMax];
    int32_t m_resourceKinds;
    uint32_t m_nextAnalyserId;
    IResourceMgr* m_owner;
    std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> m_costTable;
};

}  // namespace Intelli
}  // namespace Zorvan
