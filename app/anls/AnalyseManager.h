// The analysis manager: the process-wide state every video analyser shares (configuration copy,
// channel capabilities, cost table, analyser table, feature-library cache, the not-real-time
// packet queues and their thread). Initialised lazily by the first call that needs it and torn
// down when the last analyser is released.
//
// Lock order of the layer: analyser mutex, then scene mutex, then the manager mutex (innermost).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "app/anls/VideoAnalyse.h"
#include "app/dsp/anls_cfg.h"
#include "platform/osa/osa.h"

namespace anls {

class CVideoAnalyser;

// Head of a not-real-time packet buffer; the deep copies of what the packet points to follow.
struct NrtHead {
    void* node;  // the analyser's node
    uint32_t algType;
    uint32_t serial;  // the analyser's serial: the release notice finds a live analyser by it
    VideoAnalyseDesc desc;
    VideoAnalysePacket packet;
};
static_assert(sizeof(NrtHead) == 392, "not-real-time buffer head");

constexpr uint32_t kMgrInitMarker = 0x5a5117fau;
constexpr uint32_t kCostPerChannel = 20;
constexpr uint32_t kSlowCallbackMs = 500;

class CAnalyseManager {
public:
    static CAnalyseManager& instance();

    // ANLS_MgrInit: 0, or -1 after "ASSERT" when a step failed (nothing is left behind).
    int init();
    // Tears the manager down when no analyser is live; -1 otherwise.
    int deinit();

    std::mutex& mutex() { return m_mutex; }
    // Under mutex() unless noted.
    bool initialised() const { return m_marker == kMgrInitMarker; }
    const ANLS_PD_INFO& cfg() const { return m_cfg; }
    VideoAnalyseManager* table() { return &m_table; }
    const VideoAnalyseCaps* caps(uint32_t channel) const;
    uint32_t costNum() const { return m_costNum; }
    const VideoAnalyseCost* cost() const { return m_cost; }

    // Analyser table. add returns the slot or -1 when full.
    int addAnalyser(CVideoAnalyser* a);
    void removeAnalyser(CVideoAnalyser* a);
    uint32_t liveNum() const { return m_liveNum; }
    CVideoAnalyser* findByChannel(uint32_t channel) const;
    // Pins every live analyser (in table order) into out; the caller unpins each one.
    uint32_t pinAll(CVideoAnalyser** out, uint32_t cap);
    // Calls fn for every live analyser in table order, each pinned while fn runs; takes the
    // manager mutex only to find them, so fn may take the analyser's own mutexes.
    void forEach(void (*fn)(CVideoAnalyser* a, void* ctx), void* ctx);
    // Pins the live analyser with this serial, or null.
    CVideoAnalyser* pinBySerial(uint32_t serial);
    uint32_t nextSerial() { return ++m_serial; }

    // Feature-library cache.
    void setFeatureLib(const void* entries, uint32_t count);
    uint32_t featureLibCount() const { return m_libCount; }
    const uint8_t* featureLib() const { return m_lib; }

    // Not-real-time path (no lock needed: queues are thread safe and fixed while analysers live).
    bool hasNrt() const { return m_busyQue != nullptr; }
    uint8_t* takeFreeBuffer();
    void giveFreeBuffer(uint8_t* buf);
    int putBusy(uint8_t* buf);
    int busyCount() const;
    uint32_t packetSize() const { return m_cfg.packetSize; }
    std::atomic<uint32_t>& timeCostExcedCount() { return m_timeCostExced; }
    // True on the thread "ANLS_cbNotRealTimeProcess".
    static bool onNrtThread();

private:
    CAnalyseManager() = default;
    struct Detached;
    int buildCost();
    int startNrt();
    void clearLocked(Detached& d);
    static void finish(Detached& d);
    static int ANLS_cbNotRealTimeProcess(void* arg);

    std::mutex m_mutex;
    uint32_t m_marker = 0;
    std::atomic<uint32_t> m_timeCostExced{0};
    ANLS_PD_INFO m_cfg{};
    VideoAnalyseManager m_table{};
    VideoAnalyseCaps* m_caps = nullptr;
    VideoAnalyseCost* m_cost = nullptr;
    uint32_t m_costNum = 0;
    CVideoAnalyser** m_analysers = nullptr;
    uint32_t m_liveNum = 0;
    uint32_t m_serial = 0;
    uint8_t m_lib[ANLS_FEATURE_LIB_CACHE * ANLS_FEATURE_LIB_ENTRY_SIZE] = {};
    uint32_t m_libCount = 0;
    OSA_QueHndl m_busyQue = nullptr;
    OSA_QueHndl m_freeQue = nullptr;
    uint8_t** m_buffers = nullptr;
    uint32_t m_bufferNum = 0;
    OSA_ThrHndl m_nrtThr = nullptr;
};

// The release notice: sends "SPCP" through the node when the packet of this algType needs it.
int snapDone(void* node, uint32_t algType, const VideoAnalysePacket* packet);
// Whether the packet's frame waits for "SPCP" (the table of the release notice).
bool needsSnapDone(uint32_t algType, const VideoAnalysePacket* packet);

}  // namespace anls

extern "C" {
int ANLS_MgrInit(void);
/* Tears the manager down when no analyser is live (start-up failures, tests); -1 otherwise. */
int ANLS_MgrDeInit(void);
int ANLS_snapDone(void* node, uint32_t algType, const VideoAnalysePacket* packet);
int Analyse_getVersions(const uint16_t* sceneTypes, VideoAnalyseVersion* versions, uint32_t* count);
}
