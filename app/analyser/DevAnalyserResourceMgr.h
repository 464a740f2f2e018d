// The process-wide owner of all analysers. Businesses obtain an analyser for a channel and scene
// type through their adapters and give it back when they stop or change scene type; given-back
// analysers stay idle with their service loaded until the resource accounting needs them.
//
// A resource version identifies one business's use of an analyser; the adapter keeps it across
// stop and start so that it gets the same analyser back.
//
// Lock order: adapter mutex, then the manager mutex, then the analyser lock. Callers never call
// into the manager while they hold an analyser lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app/analyser/SystemResMgr.h"
#include "shared/base/Mutex.h"

namespace Zorvan {
namespace Intelli {

class IResourceMgr {
public:
    virtual ~IResourceMgr() {}
    virtual uint32_t getChannelNum() = 0;
    // The service layer's result-delivery type (2: callbacks), 0 when it cannot be asked.
    virtual uint32_t getPacketType() = 0;
    virtual CAnalyser* getAnalyser(int channel, uint32_t& version,
                                   const std::string& sceneTypeName) = 0;
    virtual void releaseAnalyser(uint32_t version, bool storeAnalyser) = 0;
};

enum { noResourceVersion = 0xFFFFFFFFu };

class CDevAnalyserResourceMgr : public IResourceMgr {
public:
    // Created on first use (then the accounting's init runs); destroyInstance deletes it.
    static CDevAnalyserResourceMgr* instance();
    static void destroyInstance();

    CDevAnalyserResourceMgr();
    ~CDevAnalyserResourceMgr() override;
    CDevAnalyserResourceMgr(const CDevAnalyserResourceMgr&) = delete;
    CDevAnalyserResourceMgr& operator=(const CDevAnalyserResourceMgr&) = delete;

    uint32_t getChannelNum() override;
    uint32_t getPacketType() override;
    // version noResourceVersion gets a new version first.
    CAnalyser* getAnalyser(int channel, uint32_t& version,
                           const std::string& sceneTypeName) override;
    void releaseAnalyser(uint32_t version, bool storeAnalyser) override;

    // Analysers in use on the channel whose analyse state is 1; state becomes 1 for each.
    int countWorkingAnalysers(int channel, uint32_t& state);
    // Without the manager mutex and without locking the analyser.
    CAnalyser* findAnalyserByChannel(int channel);
    CAnalyser* findAnalyserByScene(int channel, int sceneType);
    // The analyser in use of the scene type on the channel with its analyser lock entered, or
    // null; the caller leaves the lock.
    CAnalyser* getRunningAnalyserAndLock(const std::string& sceneTypeName, int channel);

    void releaseIdleAnalyser(const AnalyserResList& list);
    // 1 while some channel is switched off: idle analysers are given up at once.
    void switchReleaseMode(uint32_t mode);
    // Deinitialises every analyser ever created.
    void stop();
    // Sets every channel's snapshot scene type to 0 at the application adapter, then stop.
    void stopAllChannelAnalysis();
    std::string getAlgVersion(int sceneType);

    // Test views.
    CSystemResMgrV2& accounting() { return *m_resMgr; }
    size_t runningCount();
    size_t keepingCount();
    size_t notKeepingCount();
    uint32_t getReleaseMode() const { return m_releaseMode; }

private:
    typedef std::map<uint32_t, AnalyserRes> ResMap;
    bool moveFirstMatching(ResMap& from, int channel, const std::string& name, uint32_t version,
                           CAnalyser*& analyser);

    ResMap m_mapNotKeepingAnalysers;
    ResMap m_mapKeepingAnalysers;
    ResMap m_mapRunningAnalysers;
    std::unique_ptr<CSystemResMgrV2> m_resMgr;
    Infra::CMutex m_mutex;
    uint32_t m_channelNum;
    uint32_t m_releaseMode;
};

}  // namespace Intelli
}  // namespace Zorvan
