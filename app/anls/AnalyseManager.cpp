#include "app/anls/AnalyseManager.h"

#include <cstdio>
#include <cstring>

#include "app/anls/AnlsLog.h"
#include "app/anls/VideoAnalyser.h"
#include "app/dsp/dsp_core.h"

namespace anls {

namespace {

thread_local bool t_onNrtThread = false;

// Entries of the manager's function table.
int mgrGetCaps(VideoAnalyseMgrCaps* caps) {
    if (caps == nullptr) {
        ANLS_ERR("Paramter is NULL!\n");
        return -1;
    }
    CAnalyseManager& m = CAnalyseManager::instance();
    std::lock_guard<std::mutex> lock(m.mutex());
    caps->channelNum = m.cfg().channelNum;
    caps->analyserNum = m.cfg().analyserNum;
    caps->getPacketType = m.cfg().notRealTimeMode;
    ANLS_INFO("channels:%d\n", static_cast<int>(caps->channelNum));
    ANLS_INFO("analyserCount:%d\n", static_cast<int>(caps->analyserNum));
    ANLS_INFO("getPacketType:%d\n", static_cast<int>(caps->getPacketType));
    return 0;
}

struct FeatureLib {
    const void* entries;
    uint32_t count;
};

void loadInto(CVideoAnalyser* a, void* ctx) {
    const auto* lib = static_cast<const FeatureLib*>(ctx);
    std::lock_guard<std::timed_mutex> lock(a->mutex);
    ANLS_SVC_HEAD* head = svcHead(a->service);
    if (head != nullptr && head->loadFeatureLib != nullptr &&
        head->loadFeatureLib(a->service, lib->entries, lib->count) != 0)
        ANLS_ERR("analysers[%u] loadFeatureLib error!!!\n", a->index);
}

int mgrLoadFeatureLib(const void* entries, uint32_t count) {
    CAnalyseManager& m = CAnalyseManager::instance();
    FeatureLib lib{entries, count};
    m.forEach(loadInto, &lib);
    std::lock_guard<std::mutex> lock(m.mutex());
    m.setFeatureLib(entries, count);
    return 0;
}

int mgrGetChannelCaps(uint32_t channel, VideoAnalyseCaps* caps) {
    CAnalyseManager& m = CAnalyseManager::instance();
    std::lock_guard<std::mutex> lock(m.mutex());
    const VideoAnalyseCaps* c = m.caps(channel);
    if (caps == nullptr || c == nullptr) {
        ANLS_ERR("Paramter is NULL!\n");
        return -1;
    }
    *caps = *c;
    return 0;
}

int mgrGetCostInfo(uint32_t* count, const VideoAnalyseCost** table) {
    if (count == nullptr || table == nullptr) {
        ANLS_ERR("Paramter is NULL!\n");
        return -1;
    }
    CAnalyseManager& m = CAnalyseManager::instance();
    std::lock_guard<std::mutex> lock(m.mutex());
    *count = m.costNum();
    *table = m.cost();
    return 0;
}

int mgrGetCostNum(uint32_t* count, void* record) {
    if (count == nullptr || record == nullptr) {
        ANLS_ERR("Paramter is NULL!\n");
        return -1;
    }
    CAnalyseManager& m = CAnalyseManager::instance();
    std::lock_guard<std::mutex> lock(m.mutex());
    *count = m.costNum();
    uint16_t one16 = 1;
    uint32_t one32 = 1;
    std::memcpy(static_cast<uint8_t*>(record) + 2, &one16, sizeof one16);
    std::memcpy(static_cast<uint8_t*>(record) + 4, &one32, sizeof one32);
    return 0;
}

}  // namespace

// Everything the manager owns, moved out of it so that it can be released without the lock (the
// not-real-time thread needs the lock to finish its last buffers).
struct CAnalyseManager::Detached {
    VideoAnalyseCaps* caps = nullptr;
    uint32_t channelNum = 0;
    VideoAnalyseCost* cost = nullptr;
    CVideoAnalyser** analysers = nullptr;
    OSA_QueHndl busy = nullptr;
    OSA_QueHndl free = nullptr;
    uint8_t** buffers = nullptr;
    uint32_t bufferNum = 0;
    OSA_ThrHndl thr = nullptr;
};

CAnalyseManager& CAnalyseManager::instance() {
    static CAnalyseManager s_mgr;
    return s_mgr;
}

bool CAnalyseManager::onNrtThread() {
    return t_onNrtThread;
}

const VideoAnalyseCaps* CAnalyseManager::caps(uint32_t channel) const {
    if (!initialised() || m_caps == nullptr || channel >= m_cfg.channelNum) return nullptr;
    return &m_caps[channel];
}

int CAnalyseManager::init() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (initialised()) return 0;
    ANLS_INFO("ANLS_MgrInit.\n");
    Detached undo;
    auto fail = [&]() {
        ANLS_ASSERT_LOG();
        clearLocked(undo);
        finish(undo);
        return -1;
    };
    if (ANLS_pdCfgGetInfo(&m_cfg, nullptr) != 0) return fail();
    std::memset(&m_table, 0, sizeof m_table);
    m_table.getCaps = mgrGetCaps;
    m_table.loadFeatureLib = mgrLoadFeatureLib;
    m_table.getChannelCaps = mgrGetChannelCaps;
    m_table.getCostInfo = mgrGetCostInfo;
    m_table.getCostNum = mgrGetCostNum;
    m_table.Analyse_getVersions = Analyse_getVersions;

    uint32_t chn = m_cfg.channelNum;
    m_caps = static_cast<VideoAnalyseCaps*>(
        OSA_memUCallocAlign(sizeof(VideoAnalyseCaps) * (chn ? chn : 1), 0));
    if (m_caps == nullptr) return fail();
    for (uint32_t i = 0; i < chn; ++i) {
        uint64_t mask[10];
        std::memcpy(mask, m_cfg.supportScene, sizeof mask);
        if (ANLS_capsInit(mask, &m_caps[i]) != 0) return fail();
    }
    if (buildCost() != 0) return fail();
    uint32_t num = m_cfg.analyserNum;
    m_analysers = static_cast<CVideoAnalyser**>(
        OSA_memUCallocAlign(sizeof(CVideoAnalyser*) * (num ? num : 1), 0));
    if (m_analysers == nullptr) return fail();
    m_liveNum = 0;
    if (m_cfg.notRealTimeMode == 2 && startNrt() != 0) return fail();
    m_marker = kMgrInitMarker;
    return 0;
}

int CAnalyseManager::buildCost() {
    uint32_t chn = m_cfg.channelNum;
    uint32_t cap = kCostPerChannel * chn;
    m_cost = static_cast<VideoAnalyseCost*>(
        OSA_memUCallocAlign(sizeof(VideoAnalyseCost) * (cap ? cap : 1), 0));
    if (m_cost == nullptr) return -1;
    m_costNum = 0;
    uint32_t highest = 0;
    for (uint32_t c = 0; c < chn; ++c) {
        for (uint32_t scene = 0; scene <= 234; ++scene) {
            if (((m_cfg.supportScene[scene / 64] >> (scene % 64)) & 1u) == 0) continue;
            ANLS_IVA_KEY key{c, scene};
            ANLS_SVC_CFG svc{};
            if (ANLS_svcCfgGetByIva(&key, &svc) != 0) continue;
            if (m_costNum >= cap) {
                ANLS_WARN("[ANLS_MgrInit]svnNum will out of range.\n");
                break;
            }
            VideoAnalyseCost& e = m_cost[m_costNum++];
            e.channel = static_cast<uint8_t>(c);
            e.sceneType = static_cast<uint8_t>(scene);
            std::memcpy(e.cost, svc.cost, sizeof e.cost);
            for (uint32_t k = 0; k < sizeof e.cost; ++k)
                if (e.cost[k] != 0 && k + 1 > highest) highest = k + 1;
        }
    }
    ANLS_INFO("ANLS_MgrInit COST INFO: \n");
    for (uint32_t i = 0; i < m_costNum; ++i) {
        VideoAnalyseCost& e = m_cost[i];
        e.costNum = static_cast<uint8_t>(highest);
        std::printf("[libiva]| chn:%-2u scene:%-3u |", e.channel, e.sceneType);
        for (uint32_t k = 0; k < highest; ++k) std::printf("%-5u|", e.cost[k]);
        std::printf("\n");
    }
    std::fflush(stdout);
    return 0;
}

int CAnalyseManager::startNrt() {
    uint32_t elems = m_cfg.analyserNum * m_cfg.packetNum;
    if (elems == 0 || elems > 0xffffu || m_cfg.packetSize < sizeof(NrtHead)) return -1;
    OSA_QueAttrs qa{};
    qa.maxElems = static_cast<uint16_t>(elems);
    if (OSA_queCreate(&qa, &m_busyQue) != 0 || OSA_queCreate(&qa, &m_freeQue) != 0) return -1;
    ANLS_INFO("cfgInfo packetSize is %d, que maxElems is %d \n", static_cast<int>(m_cfg.packetSize),
              static_cast<int>(elems));
    m_buffers = static_cast<uint8_t**>(OSA_memUCallocAlign(sizeof(uint8_t*) * elems, 0));
    if (m_buffers == nullptr) return -1;
    for (uint32_t i = 0; i < elems; ++i) {
        m_buffers[i] = static_cast<uint8_t*>(OSA_memUAllocAlign(m_cfg.packetSize, 8));
        if (m_buffers[i] == nullptr) return -1;
        m_bufferNum = i + 1;
        if (OSA_quePut(m_freeQue, m_buffers[i], OSA_TIMEOUT_NONE) != 0) return -1;
    }
    OSA_ThrCreate ta{};
    ta.entry = ANLS_cbNotRealTimeProcess;
    ta.policy = OSA_SCHED_FIFO;
    ta.priority = static_cast<uint16_t>(OSA_thrGetMinPri(OSA_SCHED_FIFO));
    ta.user = this;
    ta.name = "ANLS_cbNotRealTimeProcess";
    if (OSA_thrCreateEx(&ta, &m_nrtThr) != 0) {
        m_nrtThr = nullptr;
        return -1;
    }
    return 0;
}

void CAnalyseManager::clearLocked(Detached& d) {
    d.caps = m_caps;
    d.channelNum = m_cfg.channelNum;
    d.cost = m_cost;
    d.analysers = m_analysers;
    d.busy = m_busyQue;
    d.free = m_freeQue;
    d.buffers = m_buffers;
    d.bufferNum = m_bufferNum;
    d.thr = m_nrtThr;
    m_marker = 0;
    m_timeCostExced = 0;
    m_cfg = ANLS_PD_INFO{};
    std::memset(&m_table, 0, sizeof m_table);
    m_caps = nullptr;
    m_cost = nullptr;
    m_costNum = 0;
    m_analysers = nullptr;
    m_liveNum = 0;
    std::memset(m_lib, 0, sizeof m_lib);
    m_libCount = 0;
    m_busyQue = m_freeQue = nullptr;
    m_buffers = nullptr;
    m_bufferNum = 0;
    m_nrtThr = nullptr;
}

void CAnalyseManager::finish(Detached& d) {
    if (d.thr != nullptr) {
        ANLS_INFO("Send Null to NrtDataQue !!!\n");
        if (OSA_quePut(d.busy, nullptr, OSA_TIMEOUT_FOREVER) != 0)
            ANLS_ERR("put to hNrtDataQue error\n");
        // The thread ends on the null buffer; joining it means no callback runs any more when
        // the queues and their buffers go.
        OSA_thrDelete(d.thr);
    }
    void* e = nullptr;
    if (d.busy != nullptr) {
        while (OSA_queGet(d.busy, &e, OSA_TIMEOUT_NONE) == 0) {
        }
        OSA_queDelete(d.busy);
    }
    if (d.free != nullptr) {
        while (OSA_queGet(d.free, &e, OSA_TIMEOUT_NONE) == 0) {
        }
        OSA_queDelete(d.free);
    }
    for (uint32_t i = 0; i < d.bufferNum; ++i) OSA_memUFree(d.buffers[i]);
    if (d.buffers != nullptr) OSA_memUFree(d.buffers);
    if (d.cost != nullptr) OSA_memUFree(d.cost);
    if (d.caps != nullptr) {
        for (uint32_t i = 0; i < d.channelNum; ++i) ANLS_capsDeInit(&d.caps[i]);
        OSA_memUFree(d.caps);
    }
    if (d.analysers != nullptr) OSA_memUFree(d.analysers);
    d = Detached{};
}

int CAnalyseManager::deinit() {
    Detached d;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!initialised()) return 0;
        if (m_liveNum != 0) return -1;
        if (onNrtThread()) {
            // A callback released the last analyser: the thread cannot join itself. The manager
            // stays; the next release on another thread or the next creation reuses it.
            ANLS_WARN("manager teardown skipped on the not-real-time thread\n");
            return -1;
        }
        clearLocked(d);
    }
    finish(d);
    return 0;
}

int CAnalyseManager::addAnalyser(CVideoAnalyser* a) {
    for (uint32_t i = 0; i < m_cfg.analyserNum; ++i) {
        if (m_analysers[i] == nullptr) {
            m_analysers[i] = a;
            ++m_liveNum;
            return static_cast<int>(i);
        }
    }
    return -1;
}

void CAnalyseManager::removeAnalyser(CVideoAnalyser* a) {
    if (m_analysers == nullptr || a->index >= m_cfg.analyserNum || m_analysers[a->index] != a)
        return;
    m_analysers[a->index] = nullptr;
    --m_liveNum;
}

CVideoAnalyser* CAnalyseManager::findByChannel(uint32_t channel) const {
    if (m_analysers == nullptr) return nullptr;
    for (uint32_t i = 0; i < m_cfg.analyserNum; ++i)
        if (m_analysers[i] != nullptr && m_analysers[i]->channel == channel) return m_analysers[i];
    return nullptr;
}

uint32_t CAnalyseManager::pinAll(CVideoAnalyser** out, uint32_t cap) {
    uint32_t n = 0;
    if (m_analysers == nullptr) return 0;
    for (uint32_t i = 0; i < m_cfg.analyserNum && n < cap; ++i) {
        if (m_analysers[i] == nullptr) continue;
        m_analysers[i]->pin();
        out[n++] = m_analysers[i];
    }
    return n;
}

void CAnalyseManager::forEach(void (*fn)(CVideoAnalyser* a, void* ctx), void* ctx) {
    CVideoAnalyser* list[64];
    uint32_t n;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        n = pinAll(list, sizeof list / sizeof list[0]);
    }
    for (uint32_t i = 0; i < n; ++i) {
        fn(list[i], ctx);
        list[i]->unpin();
    }
}

CVideoAnalyser* CAnalyseManager::pinBySerial(uint32_t serial) {
    if (m_analysers == nullptr) return nullptr;
    for (uint32_t i = 0; i < m_cfg.analyserNum; ++i) {
        CVideoAnalyser* a = m_analysers[i];
        if (a != nullptr && a->serial == serial) {
            a->pin();
            return a;
        }
    }
    return nullptr;
}

void CAnalyseManager::setFeatureLib(const void* entries, uint32_t count) {
    m_libCount = count;
    if (count >= 1 && count <= ANLS_FEATURE_LIB_CACHE && entries != nullptr)
        std::memcpy(m_lib, entries, count * ANLS_FEATURE_LIB_ENTRY_SIZE);
}

uint8_t* CAnalyseManager::takeFreeBuffer() {
    void* e = nullptr;
    if (m_freeQue == nullptr || OSA_queGet(m_freeQue, &e, OSA_TIMEOUT_NONE) != 0) return nullptr;
    return static_cast<uint8_t*>(e);
}

void CAnalyseManager::giveFreeBuffer(uint8_t* buf) {
    if (OSA_quePut(m_freeQue, buf, OSA_TIMEOUT_NONE) != 0) ANLS_ASSERT_LOG();
}

int CAnalyseManager::putBusy(uint8_t* buf) {
    return OSA_quePut(m_busyQue, buf, OSA_TIMEOUT_NONE);
}

int CAnalyseManager::busyCount() const {
    return m_busyQue == nullptr ? 0 : OSA_queGetCount(m_busyQue);
}

int CAnalyseManager::ANLS_cbNotRealTimeProcess(void* arg) {
    auto* self = static_cast<CAnalyseManager*>(arg);
    t_onNrtThread = true;
    // The queue handles stay valid until this thread has been joined; they are read under the
    // lock because the start-up that made this thread still holds it and a teardown clears them.
    OSA_QueHndl busy = nullptr, free = nullptr;
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        busy = self->m_busyQue;
        free = self->m_freeQue;
    }
    ANLS_INFO("ANLS_cbNotRealTimeProcess() Task   pid=%d   tid=%d\n", OSA_thrGetPid(),
              OSA_thrGetTid());
    for (;;) {
        void* e = nullptr;
        if (OSA_queGet(busy, &e, OSA_TIMEOUT_FOREVER) != 0 || e == nullptr) {
            ANLS_INFO("que get err!!!\n");
            break;
        }
        auto* head = static_cast<NrtHead*>(e);
        if (head->desc.cbNotRealTime != nullptr) {
            uint64_t t0 = OSA_getTimeOfJiffies();
            if (head->desc.cbNotRealTime(head->desc.user, &head->packet) != 0)
                ANLS_ERR("callback error!\n");
            uint64_t cost = OSA_getTimeOfJiffies() - t0;
            if (cost > kSlowCallbackMs) {
                uint32_t n = ++self->m_timeCostExced;
                ANLS_WARN(
                    "cbNotRealTime cost time excceed threshold, costTime:<%llu>ms, "
                    "timeCostExcedCount:%u\n",
                    static_cast<unsigned long long>(cost), n);
            } else {
                self->m_timeCostExced = 0;
            }
        }
        // The analyser may have gone while the callback ran: its node is used only while it is
        // pinned in the table.
        CVideoAnalyser* a = nullptr;
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            a = self->pinBySerial(head->serial);
        }
        if (a != nullptr) {
            snapDone(a->node, head->algType, &head->packet);
            a->unpin();
        }
        if (OSA_quePut(free, e, OSA_TIMEOUT_FOREVER) != 0) ANLS_ASSERT_LOG();
    }
    t_onNrtThread = false;
    return 0;
}

bool needsSnapDone(uint32_t algType, const VideoAnalysePacket* p) {
    const VideoAnalyseEvent* ev = p->events;
    uint32_t evNum = ev == nullptr ? 0 : p->eventNum;
    switch (algType) {
        case 0:
            for (uint32_t i = 0; i < evNum; ++i)
                if (ev[i].snapMark != 0) return true;
            return false;
        case 29:
            return evNum > 0 && (ev[0].snapMark & 1u) != 0;
        case 37:
        case 42:
            return p->snapFlag != 0;
        case 53:
        case 64:
        case 88:
        case 96:
        case 106:
        case 8:
        case 11:
        case 31:
        case 191:
            return p->eventNum != 0;
        case 79:
            return false;
        case 6:
        case 26:
        case 34:
        case 55:
        case 72:
        case 91:
            for (uint32_t i = 0; i < evNum; ++i) {
                const VideoAnalyseEvent& e = ev[i];
                if (e.indexInGroup <= 0) continue;
                if (e.eventKind != 1 && e.eventKind != 3 && e.eventKind != 6) continue;
                if (e.objNumOfEvent == 0 && e.eventKind == 1) return true;
                if (p->objects == nullptr) continue;
                for (uint32_t k = 0; k < p->objectNum; ++k)
                    if (p->objects[k].id == e.objectId && p->objects[k].released == 0) return true;
            }
            return false;
        case 131:
        case 193:
            for (uint32_t i = 0; i < evNum; ++i)
                if (ev[i].eventKind == 1) return true;
            return false;
        default:
            return true;
    }
}

int snapDone(void* node, uint32_t algType, const VideoAnalysePacket* packet) {
    if (node == nullptr || packet == nullptr) return -1;
    if (!needsSnapDone(algType, packet)) return 0;
    Cmd<SI_SPCP_BODY> msg;
    uint64_t value = packet->frameSeq & 0xffffffffu;
    if (algType == 29) {
        value = 0;
        if (packet->objects != nullptr && packet->objectNum >= 1)
            value = packet->objects[0].frameId;
        if (packet->objects != nullptr && packet->objectNum >= 2)
            value |= static_cast<uint64_t>(packet->objects[1].frameId) << 32;
    }
    msg.body.frmSeq[0] = static_cast<uint32_t>(value);
    msg.body.frmSeq[1] = static_cast<uint32_t>(value >> 32);
    if (cmdPost(static_cast<IVF_NODE*>(node), SI_TAG_SPCP, &msg, sizeof msg.body) != 0) {
        ANLS_ERR("IVF_nodeExecute(SPCP) failed!\n");
        return -1;
    }
    ANLS_DBG("Snap done, frmSeq:%lu.\n", static_cast<unsigned long>(value));
    return 0;
}

}  // namespace anls

extern "C" {

int ANLS_MgrInit(void) {
    return anls::CAnalyseManager::instance().init();
}

int ANLS_MgrDeInit(void) {
    return anls::CAnalyseManager::instance().deinit();
}

int ANLS_snapDone(void* node, uint32_t algType, const VideoAnalysePacket* packet) {
    return anls::snapDone(node, algType, packet);
}

}  // extern "C"
