#include "app/anls/AnlsService.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "app/anls/AnlsLog.h"
#include "app/dsp/dsp_stubs.h"
#include "platform/sdk/zvop_sys.h"

namespace anls {

namespace {

void fillHeader(void* msg, uint32_t tag, uint32_t bodyLen) {
    auto* hdr = static_cast<IVF_CMD_HDR*>(msg);
    hdr->tag = tag;
    hdr->bodyLen = bodyLen;
    hdr->bufSize = 0;
    hdr->result = 0;
}

}  // namespace

int cmdPost(IVF_NODE* node, uint32_t tag, void* msg, uint32_t bodyLen) {
    if (node == nullptr || msg == nullptr) return -1;
    fillHeader(msg, tag, bodyLen);
    return IVF_nodePost(node, msg, static_cast<uint32_t>(sizeof(IVF_CMD_HDR)) + bodyLen);
}

int checkCoprocessor(uint32_t coprocFlag, const char* who) {
    if (coprocFlag != 1) return 0;
    PDI_COPROC_INFO info{};
    if (PDI_coprocGetInfo(&info) == 0 && info.present != 0 && info.ready != 0) return 0;
    ANLS_ERR("%s fail: please check coprocessor!\n", who);
    return -1;
}

int cmdExecute(IVF_NODE* node, uint32_t tag, void* msg, uint32_t bodyLen) {
    if (node == nullptr || msg == nullptr) return -1;
    fillHeader(msg, tag, bodyLen);
    return IVF_nodeExecute(node, msg, static_cast<uint32_t>(sizeof(IVF_CMD_HDR)) + bodyLen);
}

int CFmmReader::open(const void* body) {
    m_num = 0;
    m_areaType = 0;
    m_ahdrStatus = m_shdrStatus = 0;
    if (body == nullptr) return -1;
    const auto* b = static_cast<const uint8_t*>(body);
    uint32_t total, offset;
    std::memcpy(&total, b, 4);
    std::memcpy(&offset, b + 4, 4);
    // The node handed over total bytes of body (checked against the message); the block must lie
    // inside them.
    if (total < 8 || offset > total - 8) return -1;
    IVF_FMM_DESC d{const_cast<uint8_t*>(b) + 8 + offset, total - 8 - offset};
    if (IVF_fmmCreate(&d, &m_handle) != 0) {
        m_handle = nullptr;
        return -1;
    }
    const uint8_t* lo = static_cast<const uint8_t*>(d.addr);
    const uint8_t* hi = lo + d.size;
    IVF_FMM_AHDR_INFO ai{};
    m_ahdrStatus = IVF_fmmGetAhdr(m_handle, &ai);
    if (m_ahdrStatus != 0) return m_ahdrStatus;
    m_areaType = ai.type;
    // A section table that cannot fit the block is not walked.
    uint32_t maxShdr = ai.maxShdr;
    if (maxShdr > (d.size > 16 ? (d.size - 16) / 12 : 0)) return m_ahdrStatus = -1;
    for (uint32_t i = 0; i < maxShdr; ++i) {
        IVF_FMM_SHDR_INFO si{};
        int rc = IVF_fmmGetShdr(m_handle, i, &si);
        if (rc != 0) {
            m_shdrStatus = rc;
            return rc;
        }
        if (si.id == 0xffff) continue;
        const auto* a = static_cast<const uint8_t*>(si.addr);
        if (a < lo || a > hi || si.len > static_cast<uint32_t>(hi - a))
            continue;  // outside the block
        if (m_num < kMaxSections) m_secs[m_num++] = Sec{si.id, a, si.len};
    }
    return 0;
}

int CFmmReader::close() {
    if (m_handle == nullptr) return 0;
    int rc = IVF_fmmDelete(m_handle);
    m_handle = nullptr;
    return rc;
}

const uint8_t* CFmmReader::section(uint16_t id, uint32_t* len) const {
    for (uint32_t i = 0; i < m_num; ++i) {
        if (m_secs[i].id == id) {
            if (len != nullptr) *len = m_secs[i].len;
            return m_secs[i].addr;
        }
    }
    if (len != nullptr) *len = 0;
    return nullptr;
}

bool CFmmReader::has(uint16_t id) const {
    return section(id, nullptr) != nullptr;
}

VideoAnalyser* newServiceTable(const char* tableFail, const char* exFail) {
    auto* t = static_cast<VideoAnalyser*>(OSA_memUCallocAlign(sizeof(VideoAnalyser), 0));
    if (t == nullptr) {
        ANLS_ERR("%s", tableFail);
        return nullptr;
    }
    t->videoanalyserEx =
        static_cast<VideoAnalyserEx*>(OSA_memUCallocAlign(sizeof(VideoAnalyserEx), 0));
    if (t->videoanalyserEx == nullptr) {
        ANLS_ERR("%s", exFail);
        OSA_memUFree(t);
        return nullptr;
    }
    return t;
}

void freeServiceTable(VideoAnalyser* table) {
    if (table == nullptr) return;
    OSA_memUFree(table->videoanalyserEx);
    OSA_memUFree(table);
}

int stateByStat(IVF_NODE* node, uint32_t* state) {
    if (state == nullptr) {
        ANLS_ERR("Parameter is NULL!\n");
        return -1;
    }
    Cmd<uint32_t> msg;
    int rc = cmdExecute(node, IVF_TAG('S', 'T', 'A', 'T'), &msg, sizeof msg.body);
    if (rc != 0) {
        ANLS_ERR("IVF_nodeExecute(STAT) failed! status:%d\n", rc);
        return rc;
    }
    if (msg.hdr.result != 0) {
        ANLS_WARN("IVF_nodeExecute(STAT) failed! retVal:%d\n", msg.hdr.result);
        *state = 0;
        return 0;
    }
    *state = msg.body;
    return 0;
}

int takePacket(OSA_MutexHndl lock, VideoAnalysePacket& pending, ANLS_SVC_HEAD& head,
               VideoAnalysePacket* out) {
    OSA_mutexLock(lock);
    int rc = -1;
    if (pending.resultData != nullptr) {
        *out = pending;
        if (pending.dataALen != 0) head.packetFlags |= ANLS_PACKET_RT;
        if (pending.eventNum != 0) head.packetFlags |= ANLS_PACKET_NRT;
        pending.resultData = nullptr;
        rc = 0;
    }
    OSA_mutexUnlock(lock);
    return rc;
}

bool copyRegion30(AnlsRegion30& r, uint32_t num, const void* pts) {
    if (num > ANLS_REGION_POINTS) return false;
    r.num = pts == nullptr ? 0 : num;
    for (uint32_t i = 0; i < r.num; ++i) {
        int32_t xy[2];
        std::memcpy(xy, static_cast<const uint8_t*>(pts) + 8 * i, sizeof xy);
        r.pts[i].x = static_cast<int16_t>(xy[0]);
        r.pts[i].y = static_cast<int16_t>(xy[1]);
    }
    return true;
}

bool fillGnrl(GnrlBody& body, int argc, char** argv) {
    std::memset(&body, 0, sizeof body);
    if (argc < 0 || argc > 10) return false;
    body.argc = static_cast<uint32_t>(argc);
    for (int i = 0; i < argc; ++i)
        if (argv[i] != nullptr) std::snprintf(body.argv[i], sizeof body.argv[i], "%.15s", argv[i]);
    return true;
}

void printHelp(const char* const* lines, size_t num, size_t width) {
    for (size_t i = 0; i < num; ++i) std::printf("%-*s\n", static_cast<int>(width), lines[i]);
    std::fflush(stdout);
}

int sceneConsole(VideoAnalyser* thiz, IVF_NODE* node, int argc, char** argv, const SceneConsole& c,
                 bool (*print)(void* user, const char* what), void* user) {
    if (argc <= 0 || argv == nullptr || argv[0] == nullptr) {
        c.help();
        return -1;
    }
    ANLS_INFO("%s debug .first para is <%s>....\n", c.name, argv[0]);
    int rc = 0;
    const std::string w = argv[0];
    if (w == "start" || w == "stop") {
        auto fn = w == "start" ? thiz->start : thiz->stop;
        if (fn != nullptr) {
            rc = fn(thiz);
        } else if (c.strict) {
            ANLS_WARN("console %s: the service has no %s operation\n", argv[0], argv[0]);
            rc = -1;
        }
    } else if (w == "print" && argc >= 2 && argv[1] != nullptr) {
        if (print(user, argv[1])) {
            ANLS_INFO("set print %s.\n", argv[1]);
        } else {
            ANLS_WARN("Unsupport print cmd[%s]\n", argv[1]);
            c.help();
        }
    } else if (w == "debug" && argc >= 2) {
        if (c.debugLine) ANLS_INFO("<%s> debug .....\n", c.name);
        Cmd<GnrlBody> msg;
        if (!fillGnrl(msg.body, argc - 1, argv + 1)) {
            ANLS_ERR("Parameter exceed %d\n", 10);
            c.help();
            rc = -1;
        } else if (cmdPost(node, IVF_TAG('G', 'N', 'R', 'L'), &msg, sizeof msg.body) != 0) {
            ANLS_ERR("IVF_nodeExecute(GNRL) failed!\n");
            if (c.strict) rc = -1;
        }
    } else {
        c.help();
    }
    ANLS_INFO("%s end\n", c.name);
    return rc;
}

int CAnswerWait::init() {
    m_late = 0;
    return OSA_semCreate(0, &m_sem);
}

void CAnswerWait::deinit() {
    if (m_sem != nullptr) OSA_semDelete(m_sem);
    m_sem = nullptr;
}

void CAnswerWait::arm() {
    uint32_t n = 0;
    while (OSA_semGetCnt(m_sem, &n) == 0 && n != 0)
        if (OSA_semPend(m_sem, OSA_TIMEOUT_NONE) != 0) break;
}

int CAnswerWait::wait(int32_t ms) {
    if (OSA_semPend(m_sem, ms) == 0) return 0;
    std::lock_guard<std::mutex> l(m_lock);
    // The answer may have been stored between the time-out and this lock.
    if (OSA_semPend(m_sem, OSA_TIMEOUT_NONE) == 0) return 0;
    ++m_late;
    return -1;
}

bool CAnswerWait::accept() {
    if (m_late == 0) return true;
    --m_late;
    ANLS_WARN("late answer dropped, %u more expected\n", m_late);
    return false;
}

int CAnswerWait::post() {
    return OSA_semPost(m_sem);
}

SvcCore* initSvc(SvcCore* p, void* node, const char* failText, bool fatal) {
    auto fail = [&]() -> SvcCore* {
        ANLS_ERR("%s", failText);
        if (fatal) ANLS_ASSERT_LOG();
        return nullptr;
    };
    if (p == nullptr) return fail();
    if (OSA_mutexCreate(0, &p->lock) != 0) {
        p->lock = nullptr;
        return fail();
    }
    VideoAnalyser* t = newServiceTable(failText, failText);
    if (t == nullptr) {
        OSA_mutexDelete(p->lock);
        p->lock = nullptr;
        if (fatal) ANLS_ASSERT_LOG();
        return nullptr;
    }
    p->node = static_cast<IVF_NODE*>(node);
    p->table = t;
    t->priv = p;
    return p;
}

void finiSvc(SvcCore* p) {
    if (p == nullptr) return;
    if (p->lock != nullptr) OSA_mutexDelete(p->lock);
    p->lock = nullptr;
    freeServiceTable(p->table);
    p->table = nullptr;
}

uint64_t platformJiffies() {
    uint64_t t = ZVOP_SYS_getTimeOfJiffies();
    return t == 0 ? 1 : t;
}

void beginPacket(VideoAnalysePacket& pk, uint64_t frameSeq, uint64_t mark) {
    std::memset(&pk, 0, sizeof pk);
    OSA_TimeVal tv{};
    OSA_getTimeOfDay(&tv);
    pk.utc = tv.tv_sec;
    pk.utcMs = static_cast<uint16_t>(tv.tv_usec / 1000);
    pk.resultData = reinterpret_cast<void*>(static_cast<uintptr_t>(mark == 0 ? 1 : mark));
    pk.frameSeq = frameSeq;
    pk.svcWord1 = -1;
}

bool handOutPacket(SvcCore& c, VideoAnalysePacket* out, bool rtAlways) {
    OSA_mutexLock(c.lock);
    bool ready = c.packet.resultData != nullptr;
    if (ready) {
        *out = c.packet;
        if (rtAlways || c.packet.dataALen != 0) c.head.packetFlags |= ANLS_PACKET_RT;
        if (c.packet.eventNum != 0) c.head.packetFlags |= ANLS_PACKET_NRT;
        c.packet.resultData = nullptr;
    }
    OSA_mutexUnlock(c.lock);
    return ready;
}

CSection rawResult(const void* body) {
    if (body == nullptr) return CSection();
    uint32_t total = readAt<uint32_t>(body, 0), offset = readAt<uint32_t>(body, 4);
    if (total < 8 || offset > total - 8) return CSection();
    return CSection(static_cast<const uint8_t*>(body) + 8 + offset, total - 8 - offset);
}

uint32_t copyTail(const CSection& v, uint32_t from, uint32_t span, uint32_t len, void* dst,
                  uint32_t cap, const char* what) {
    if (len == 0) return 0;
    uint64_t end = static_cast<uint64_t>(from) + span;
    if (len > span || end > v.length()) {
        ANLS_WARN("%s: %u bytes announced at the end of %u, the data holds %u; dropped\n", what,
                  len, span, v.length() > from ? v.length() - from : 0u);
        return 0;
    }
    uint32_t n = len;
    if (n > cap) {
        ANLS_WARN("%s: %u bytes, the area holds %u; cut\n", what, len, cap);
        n = cap;
    }
    std::memcpy(dst, v.data() + (end - len), n);
    return n;
}

uint32_t cutCount(uint32_t n, uint32_t max, const char* what) {
    if (n <= max) return n;
    ANLS_WARN("%s: %u announced, %u kept\n", what, n, max);
    return max;
}

void cutRegion30(AnlsRegion30& r, uint32_t num, const void* pts) {
    copyRegion30(r, num > ANLS_REGION_POINTS ? ANLS_REGION_POINTS : num, pts);
}

namespace {
std::atomic<uint64_t (*)(void)> g_clock{nullptr};
}  // namespace

uint64_t nowMs() {
    uint64_t (*clock)(void) = g_clock.load();
    uint64_t t = clock != nullptr ? clock() : OSA_getTimeOfJiffies();
    return t == 0 ? 1 : t;
}

void setClockForTest(uint64_t (*clock)(void)) {
    g_clock.store(clock);
}

}  // namespace anls
