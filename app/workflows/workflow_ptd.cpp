// The PTD workflow, row 22 of the workflow table: it hands frames to the PTD detection plug-in
// ("libai_sdk_ptd_debug.so") through the shared algorithm service, keeps its own list of the
// objects on the scene (by the simple object tracker or per frame), checks the PTD rules against
// them at most once a second and builds one result block per analysed frame: alarm records and
// a track section (layout in workflow_ptd.h).
#include "app/workflows/workflow_ptd.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "app/dsp/alg_vds.h"
#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/dsp/sot_tracker.h"
#include "app/dsp/utils_pool.h"
#include "app/workflows/wkfl_bytes.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_scene.h"
#include "app/workflows/wkfl_table.h"
#include "platform/sdk/zvop_yuv.h"

#define PTD_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

#ifndef KV_GIT_HASH
#define KV_GIT_HASH "unknown"
#endif

namespace {

constexpr uint16_t kSlots = 24;
constexpr uint32_t kBlkSize = 128;
constexpr uint32_t kNodeBytes = 96;
constexpr uint32_t kTrackMax = 255;  // the track head counts in one byte
constexpr uint32_t kExportObjMax = 100;
constexpr uint32_t kExportCmdMax = 16480;
constexpr size_t kPathMax = 100;

extern const WKFL_MODULE kPtd;

struct TypeRow {
    uint32_t appType, appSub, algType;
    int32_t algSub;
    const char* name;
    const char* colour;
};

const TypeRow kTypes[PTD_TYPE_ROWS] = {
    {0, 0, 0, -1, "未知", "AliceBlue"},     {1, 0, 1, -1, "人体", "Bisque"},
    {2, 39, 2, 40, "吊车", "Tomato"},       {2, 38, 2, 41, "推土车", "Tomato"},
    {2, 40, 2, 39, "泵车", "Tomato"},       {2, 37, 2, 42, "挖掘车", "Tomato"},
    {2, 216, 2, 21, "卡车", "Tomato"},      {2, 26, 2, 26, "汽车", "Tomato"},
    {2, 22, 2, 22, "搅拌车", "Tomato"},     {106, 0, 73, -1, "塔吊", "YellowGreen"},
    {3, 0, 3, -1, "火", "DarkRed"},         {4, 0, 4, -1, "烟", "DarkGray"},
    {44, 1, 54, 4, "塑料袋", "DodgerBlue"}, {44, 2, 54, 2, "风筝", "HoneyDew"},
};

int rowOfApp(uint32_t type, uint32_t sub) {
    for (int i = 0; i < PTD_TYPE_ROWS; ++i)
        if (kTypes[i].appType == type && kTypes[i].appSub == sub) return i;
    return 0;
}
// -1 when the plug-in object has no row (not a PTD object).
int rowOfAlg(uint32_t type, int32_t sub) {
    for (int i = 0; i < PTD_TYPE_ROWS; ++i)
        if (kTypes[i].algType == type && (kTypes[i].algSub == -1 || kTypes[i].algSub == sub))
            return i;
    return -1;
}

struct Node {
    Node* prev;
    Node* next;
    uint32_t id, algId, type, sType;
    uint8_t state;
    int32_t conf;
    int16_t x0, y0, x1, y1;
    uint8_t inType, inDet, inMsk, inRptFilt, inDetTime, inRptTime, iter;
    uint8_t ruleIdList[32];
};
static_assert(sizeof(Node) <= kNodeBytes, "object node fits its 96 bytes");

// The frame block of the pool: flags, the core's frame descriptor, the hand-over time.
struct Blk {
    uint32_t flags;  // bit 0 in use, bit 1 with the plug-in
    uint32_t pad;
    WKFL_FRAME_REC desc;
    uint64_t handTime;
};
static_assert(sizeof(Blk) <= kBlkSize, "frame block fits its 128 bytes");

struct Mgr {
    Node head;  // sentinel of the circular list
    Node* nodes;
    OSA_QueHndl freeNodes;
    SOT_TRACKER_IF* tracker;
    SOT_DETECTION* in;
    SOT_OUTPUT out;
};

struct Ptd {
    WKFL_FRAME f;  // first: its magic is the module's
    std::atomic<uint32_t> enable;
    std::atomic<uint32_t> print;
    ALG_VDS_SERVICE* svc;
    std::atomic<uint8_t> saveOnce;
    std::atomic<uint8_t> exportCount;
    char exportTool[kPathMax + 1];
    char exportFont[kPathMax + 1];
    std::atomic<uint8_t> pourEn;
    uint32_t pourW, pourH;
    uint32_t chn;
    uint16_t vbNum, elemPerChn, pdRuleMaxNum;
    uint8_t eachFrameAlert, skipFrmCnt, sotEn, llmEnable, adjConfEn;
    uint32_t capacity;
    ANLS_PD_PTD_CFG* pd;
    uint8_t caps[1024];
    int32_t maxRuleNr;
    int32_t ruleNum;
    uint8_t* rules;  // pdRuleMaxNum records of PTD_RULE_BYTES
    uint64_t* lastAlarm;
    uint64_t* lastReport;
    UTILS_BLK_POOL* pool;
    bool blkInited;
    Mgr* mgr;
    uint8_t skip;
    uint64_t lastEval;
    bool evalDone;
    OSA_SemHndl sem;
    char saveDir[kPathMax + 1];
    char exportDir[kPathMax + 1];
    char pourPath[kPathMax + 1];
    bool sweeping;  // Delete gives back the frames of blocks still in use
};

using namespace wkfl::bytes;

uint8_t* ruleAt(Ptd* p, int i) {
    return p->rules + static_cast<size_t>(i) * PTD_RULE_BYTES;
}

// ---- object manager -------------------------------------------------------------------------
void listAppend(Mgr* m, Node* n) {
    n->next = &m->head;
    n->prev = m->head.prev;
    m->head.prev->next = n;
    m->head.prev = n;
}
void listRemove(Node* n) {
    n->prev->next = n->next;
    n->next->prev = n->prev;
    n->next = n->prev = n;
}
void freeAllNodes(Ptd* p) {
    Mgr* m = p->mgr;
    if (m == nullptr) return;
    while (m->head.next != &m->head) {
        Node* n = m->head.next;
        listRemove(n);
        if (OSA_quePut(m->freeNodes, n, OSA_TIMEOUT_NONE) != 0)
            PTD_LOG(OSA_LOG_ERR, "[chn:%u] OSA_quePut hMgrBuffer fail! ret:%d\n", p->chn, -1);
    }
}
Node* takeNode(Mgr* m) {
    void* e = nullptr;
    if (OSA_queGet(m->freeNodes, &e, OSA_TIMEOUT_NONE) != 0 || e == nullptr) return nullptr;
    auto* n = static_cast<Node*>(e);
    std::memset(n, 0, sizeof *n);
    return n;
}
Node* nodeById(Mgr* m, uint32_t id) {
    for (Node* n = m->head.next; n != &m->head; n = n->next)
        if (n->id == id) return n;
    return nullptr;
}
void fillFromObj(Node* n, const zvivs_pub_obj_info_t* o) {
    n->type = static_cast<uint32_t>(o->type);
    n->sType = static_cast<uint32_t>(o->sub_type);
    n->conf = o->conf;
}

void mgrDeInit(Ptd* p) {
    Mgr* m = p->mgr;
    if (m == nullptr) {
        PTD_LOG(OSA_LOG_WARN, "pMgrHandle maybe already deinit\n");
        return;
    }
    if (m->freeNodes != nullptr) OSA_queDelete(m->freeNodes);
    if (m->tracker != nullptr) {
        int st = SOT_destroyHandle(m->tracker);
        if (st != 0) PTD_LOG(OSA_LOG_ERR, "SD_OT destroy fail! ret:%d\n", st);
    }
    OSA_memUFree(m->nodes);
    OSA_memUFree(m->in);
    OSA_memUFree(m->out.items);
    OSA_memUFree(m);
    p->mgr = nullptr;
}

int mgrInit(Ptd* p) {
    auto* m = static_cast<Mgr*>(OSA_memUCallocAlign(sizeof(Mgr), 0));
    if (m == nullptr) {
        PTD_LOG(OSA_LOG_ERR, "pMgrInfos calloc faild\n");
        return -1;
    }
    p->mgr = m;
    m->head.next = m->head.prev = &m->head;
    const uint32_t n = p->elemPerChn;
    OSA_QueAttrs qa{};
    qa.maxElems = n;
    if (OSA_queCreate(&qa, &m->freeNodes) != 0) {
        m->freeNodes = nullptr;
        PTD_LOG(OSA_LOG_ERR, "OSA_queCreate faild\n");
        return -1;
    }
    m->nodes = static_cast<Node*>(OSA_memUCallocAlign(kNodeBytes * n, 0));
    if (m->nodes == nullptr) {
        PTD_LOG(OSA_LOG_ERR, "pMgrInfos calloc faild\n");
        return -1;
    }
    for (uint32_t i = 0; i < n; ++i) {
        Node* node = reinterpret_cast<Node*>(reinterpret_cast<uint8_t*>(m->nodes) + kNodeBytes * i);
        if (OSA_quePut(m->freeNodes, node, OSA_TIMEOUT_NONE) != 0) {
            PTD_LOG(OSA_LOG_ERR, "OSA_quePut fail!\n");
            return -1;
        }
    }
    m->in = static_cast<SOT_DETECTION*>(OSA_memUCallocAlign(sizeof(SOT_DETECTION) * n, 0));
    m->out.items = static_cast<SOT_OUT_ITEM*>(OSA_memUCallocAlign(sizeof(SOT_OUT_ITEM) * n, 0));
    if (m->in == nullptr || m->out.items == nullptr) {
        PTD_LOG(OSA_LOG_ERR, "pOtObjsRzt calloc faild\n");
        return -1;
    }
    // The tracker's record: version, frame rate, the video-input group byte, the words 1 and
    // 999999, the time-out of two frames and the object count. The 1 is the confirmation time
    // (a track is confirmed on its second frame), the time-out the lose time.
    const uint16_t fps = p->f.svcCfg.viGrpCfg.fixedFps;
    SOT_TRACKER_PARAM tp{};
    tp.version = 0;
    tp.frameRate = fps;
    tp.trackerId = static_cast<uint16_t>(p->f.svcCfg.viGrpCfg.fmt[0].id);
    const uint32_t words[2] = {1, 999999};
    std::memcpy(tp.unused, words, sizeof words);
    tp.confirmMs = 1;
    tp.loseMs = fps == 0 ? 1000 : 2 * (1000u / fps);
    tp.maxTracks = n;
    if (SOT_createHandle(&m->tracker, &tp) != 0) {
        m->tracker = nullptr;
        PTD_LOG(OSA_LOG_ERR, "SD_OT_Create failed\n");
        return -1;
    }
    return 0;
}

// ---- frames and blocks -----------------------------------------------------------------------
int releaseFrame(Ptd* p, uint32_t seq) {
    const SubIliParam& sp = p->f.param;
    int st = sp.OpReleaseData != nullptr ? sp.OpReleaseData(sp.service, seq) : -1;
    if (st != 0) PTD_LOG(OSA_LOG_ERR, "[%u] OpReleaseData err !!!\n", p->chn);
    return st;
}

int blkRelease(void* data, uint64_t user) {
    auto* p = reinterpret_cast<Ptd*>(static_cast<uintptr_t>(user));
    if (WKFL_frameCheck(p, &kPtd.k) != 0) std::abort();  // the pool outlived its workflow
    auto* b = static_cast<Blk*>(data);
    int st = releaseFrame(p, b->desc.frmSeq);
    PTD_LOG(OSA_LOG_DBG, "[chn:%u] blk release image: time[%u] seq[%u]\n", p->chn,
            static_cast<unsigned>(b->handTime), b->desc.frmSeq);
    b->flags &= ~1u;
    return st == 0 ? 0 : -1;
}

int blkDump(void* data, uint64_t user) {
    auto* p = reinterpret_cast<Ptd*>(static_cast<uintptr_t>(user));
    auto* b = static_cast<Blk*>(data);
    if (p->sweeping) {
        if ((b->flags & 1u) != 0) {
            PTD_LOG(OSA_LOG_WARN, "[chn:%u] frame seq[%u] still held at delete, given back\n",
                    p->chn, b->desc.frmSeq);
            b->flags &= ~2u;
            UTILS_blkPutPtr(data);
        }
        return 0;
    }
    PTD_LOG(OSA_LOG_INFO, "[chn:%u] seq[%u] blockFlag:0x%x\n", p->chn, b->desc.frmSeq, b->flags);
    return 0;
}

// Resolves "<dir>/<name>" through the dump-path check; false (and a log line) outside it.
bool dumpFile(const char* dir, const char* name, char* out, size_t cap) {
    if (WKFL_frameDumpPath(dir, name, out, cap) == 0) return true;
    PTD_LOG(OSA_LOG_ERR, "dump path %s/%s refused\n", dir, name);
    return false;
}

int saveYuv(Ptd* p, const char* dir, const WKFL_FRAME_REC& d) {
    char name[32], path[512];
    std::snprintf(name, sizeof name, "%u.yuv", d.frmSeq);
    if (d.virAddr == 0) {
        PTD_LOG(OSA_LOG_ERR, "param invaild\n");
        return -1;
    }
    if (!dumpFile(dir, name, path, sizeof path)) return -1;
    FILE* fp = std::fopen(path, "wb");
    if (fp == nullptr) {
        PTD_LOG(OSA_LOG_ERR, "fopen %s failed\n", path);
        return -1;
    }
    const size_t size = static_cast<size_t>(d.width) * d.height * 3 / 2;
    PTD_LOG(OSA_LOG_INFO, "ptd_debugSaveFile size:%d\n", static_cast<int>(size));
    size_t w =
        std::fwrite(reinterpret_cast<const void*>(static_cast<uintptr_t>(d.virAddr)), 1, size, fp);
    int st = std::fclose(fp);
    if (st != 0 || w != size) {
        PTD_LOG(OSA_LOG_ERR, "fileClose fail, status %d\n", st);
        return -1;
    }
    PTD_LOG(OSA_LOG_INFO, "ptd_debugSaveFile %s (%d_%d) done\n", path, d.width, d.height);
    (void)p;
    return 0;
}

// Reads the pour file into the frame's picture memory; the memory (stride x height x 3 / 2)
// bounds it, and a longer file is refused.
bool pour(Ptd* p, Blk* b) {
    WKFL_FRAME_REC& d = b->desc;
    if (p->pourW == 0 || p->pourH == 0 || p->pourW > d.width || p->pourH > d.height) {
        PTD_LOG(OSA_LOG_ERR, "pour (%dx%d) is zero or too large\n", p->pourW, p->pourH);
        return false;
    }
    char dir[kPathMax + 1];
    std::snprintf(dir, sizeof dir, "%s", p->pourPath);
    char* slash = std::strrchr(dir, '/');
    char path[512];
    if (slash == nullptr || d.virAddr == 0) return false;
    *slash = '\0';
    if (!dumpFile(dir, slash + 1, path, sizeof path)) return false;
    FILE* fp = std::fopen(path, "rb");
    if (fp == nullptr) {
        PTD_LOG(OSA_LOG_ERR, "fopen pourYuvPath %s faild!\n", path);
        return false;
    }
    long size = -1;
    if (std::fseek(fp, 0, SEEK_END) == 0) size = std::ftell(fp);
    std::rewind(fp);
    const long room = static_cast<long>(d.stride) * d.height * 3 / 2;
    bool ok = false;
    if (size < 0) {
        PTD_LOG(OSA_LOG_ERR, "pourYUV filesize is too small! (%d)\n", static_cast<int>(size));
    } else if (size > room) {
        PTD_LOG(OSA_LOG_ERR, "pourYUV file %s (%ld bytes) exceeds the frame (%ld bytes)\n", path,
                size, room);
    } else {
        size_t got = std::fread(reinterpret_cast<void*>(static_cast<uintptr_t>(d.virAddr)), 1,
                                static_cast<size_t>(size), fp);
        if (got != static_cast<size_t>(size)) {
            PTD_LOG(OSA_LOG_ERR, "pourYUV to virAddr faild! status:%d\n", static_cast<int>(got));
        } else {
            d.width = static_cast<uint16_t>(p->pourW), d.height = static_cast<uint16_t>(p->pourH);
            d.stride = static_cast<uint16_t>(p->pourW);
            PTD_LOG(OSA_LOG_INFO, "pourYUVFile:%s (%d) bytes success\n", path,
                    static_cast<int>(size));
            ok = true;
        }
    }
    std::fclose(fp);
    return ok;
}

int hookResult(Ptd* p, uint32_t seq) {
    const SubIliParam& sp = p->f.param;
    if (sp.OpNonRtResultHook == nullptr) {
        PTD_LOG(OSA_LOG_DBG, "[chn:%u] OpNonRtResultHook is null\n", p->chn);
        return 0;
    }
    if (sp.OpNonRtResultHook(sp.service, seq) != 0) {
        PTD_LOG(OSA_LOG_ERR, "[chn:%u] OpNonRtResultHook is failed!\n", p->chn);
        return -1;
    }
    PTD_LOG(OSA_LOG_DBG, "[chn:%u] OpNonRtResultHook send snap, frmSeq: %u\n", p->chn, seq);
    return 0;
}

// One empty alarm head per rule; the alarm length, 0 without rules.
uint32_t emptyHeads(Ptd* p, uint8_t* area) {
    for (int i = 0; i < p->ruleNum; ++i) {
        const uint8_t* r = ruleAt(p, i);
        uint8_t* h = area + 16 * i;
        std::memset(h, 0, 16);
        wr16(h, r[3]);
        wr32(h + 4, rd32(r + 4));
    }
    return 16u * static_cast<uint32_t>(p->ruleNum);
}

void writeHead(uint8_t* blk, uint32_t a, uint32_t t, uint32_t count, uint32_t seq) {
    std::memset(blk, 0, PTD_HEAD_BYTES);
    wr32(blk, PTD_MAGIC);
    wr32(blk + 4, a);
    wr32(blk + 8, t);
    wr32(blk + 12, count);
    wr32(blk + 16, seq);
}

WKFL_SLOT* takeSlot(Ptd* p) {
    WKFL_SLOT* s = WKFL_frameSlotTake(&p->f, 0);
    if (s != nullptr) std::memset(s->result, 0, p->capacity);
    return s;
}
void queueSlot(Ptd* p, WKFL_SLOT* s, uint32_t seq, uint32_t len) {
    s->rztFlags = 2;
    s->resultLen = len;
    wr32(s->desc, seq);
    if (OSA_quePut(p->f.comm.hFrameQueFull, s, OSA_TIMEOUT_NONE) != 0) {
        PTD_LOG(OSA_LOG_ERR, "[chn:%u] OSA_quePut fail!\n", p->chn);
        WKFL_frameSlotGive(&p->f, s);
    }
}

void skippedFrame(Ptd* p, const WKFL_FRAME_REC* d) {
    if (!p->eachFrameAlert) return;
    WKFL_SLOT* s = takeSlot(p);
    if (s == nullptr) {
        PTD_LOG(OSA_LOG_ERR, "[chn:%u] ptd_dataQueGet fail! ret:%d\n", p->chn, -1);
        return;
    }
    auto* blk = static_cast<uint8_t*>(s->result);
    if (p->ruleNum <= 0) {
        PTD_LOG(OSA_LOG_ERR, "[chn:%u] IVE AlertInfo: skip frame fail!\n", p->chn);
        WKFL_frameSlotGive(&p->f, s);
        return;
    }
    uint32_t a = emptyHeads(p, blk + PTD_HEAD_BYTES);
    writeHead(blk, a, 0, static_cast<uint32_t>(p->ruleNum), d->frmSeq);
    PTD_LOG(OSA_LOG_DBG, "[chn:%u] IVE AlertInfo: skip frame:%u.\n", p->chn, d->frmSeq);
    if (hookResult(p, d->frmSeq) != 0) {
        PTD_LOG(OSA_LOG_ERR, "[chn:%u] ptd_hookResult fail! frmSeq:%u\n", p->chn, d->frmSeq);
        WKFL_frameSlotGive(&p->f, s);
        return;
    }
    queueSlot(p, s, d->frmSeq, a + PTD_HEAD_BYTES);
}

// ---- rules -----------------------------------------------------------------------------------
// A point in a polygon by the crossing count of a horizontal ray.
bool inPolygon(const uint8_t* region, int cx, int cy) {
    uint32_t n = rd32(region);
    if (n > PTD_REGION_POINTS) n = PTD_REGION_POINTS;
    bool in = false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* a = region + 4 + 4 * i;
        const uint8_t* b = region + 4 + 4 * ((i + 1) % n);
        int ax = rd16s(a), ay = rd16s(a + 2), bx = rd16s(b), by = rd16s(b + 2);
        if (ay == by) continue;
        int ymin = ay < by ? ay : by, ymax = ay < by ? by : ay;
        if (cy < ymin || cy >= ymax) continue;
        double x = ax + static_cast<double>(cy - ay) * (bx - ax) / (by - ay);
        if (cx < x) in = !in;
    }
    return in;
}

bool inAnyRegion(const uint8_t* rule, uint32_t countOff, int cx, int cy) {
    uint32_t n = rd32(rule + countOff);
    if (n > PTD_REGIONS) n = PTD_REGIONS;
    for (uint32_t i = 0; i < n; ++i)
        if (inPolygon(rule + countOff + 4 + PTD_REGION_BYTES * i, cx, cy)) return true;
    return false;
}

bool typeMatches(const uint8_t* rule, const Node* n) {
    uint32_t fn = rd16(rule + 16);
    if (fn > PTD_FILTERS) fn = PTD_FILTERS;
    const int row = rowOfAlg(n->type, static_cast<int32_t>(n->sType));
    const bool anySub = row >= 0 && kTypes[row].algSub == -1;
    for (uint32_t i = 0; i < fn; ++i) {
        const uint8_t* f = rule + 20 + PTD_FILTER_BYTES * i;
        if (f[8] == 0 || rd32(f) != n->type) continue;
        if (rd32(f + 4) != n->sType && !anySub) continue;
        if (static_cast<int32_t>(f[9]) < n->conf) return true;
    }
    return false;
}

int64_t absDiff(uint64_t a, uint64_t b) {
    return a > b ? static_cast<int64_t>(a - b) : static_cast<int64_t>(b - a);
}

// The alarm records of one evaluation into area; returns the bytes written and counts records.
uint32_t evaluate(Ptd* p, uint8_t* area, uint32_t room, uint32_t seq, uint32_t* records) {
    Mgr* m = p->mgr;
    const uint64_t now = WKFL_frameNowMs();
    const bool verbose = (p->print.load() & 4u) != 0;
    uint32_t used = 0;
    for (int ri = 0; ri < p->ruleNum; ++ri) {
        const uint8_t* r = ruleAt(p, ri);
        for (Node* n = m->head.next; n != &m->head; n = n->next)
            n->inType = n->inDet = n->inMsk = n->inRptFilt = n->inDetTime = n->inRptTime = n->iter =
                0;
        if (r[2] == 0 || rd32(r + 4) != PTD_RULE_TYPE) continue;
        const uint8_t ruleId = r[3];
        const uint64_t detMs = 1000ull * rd16(r + 8), rptMs = 1000ull * rd16(r + 10);
        if (verbose) PTD_LOG(OSA_LOG_INFO, "[PTD]=> ruleId:%u decide start\n", ruleId);
        // The check table runs for every node before any decision: one evaluation's alarms all
        // see the rule's times as they were when it began.
        for (Node* n = m->head.next; n != &m->head; n = n->next) {
            n->inType = typeMatches(r, n);
            const int cx = n->x0 + (n->x1 - n->x0) / 2, cy = n->y0 + (n->y1 - n->y0) / 2;
            n->inMsk = inAnyRegion(r, PTD_OFF_EXCLUDE_NUM, cx, cy);
            n->inDet = inAnyRegion(r, PTD_OFF_DETECT_NUM, cx, cy);
            if (p->lastAlarm[ri] != 0 || p->lastReport[ri] != 0) {
                n->inDetTime = absDiff(now, p->lastAlarm[ri]) > static_cast<int64_t>(detMs);
                n->inRptTime = absDiff(now, p->lastReport[ri]) > static_cast<int64_t>(rptMs);
            } else {
                n->inDetTime = n->inRptTime = 1;
            }
            if (rd16(r + 14) != 0)
                for (uint8_t id : n->ruleIdList)
                    if (id != 0 && id == ruleId) n->inRptFilt = 1;
        }
        uint32_t alarmed = 0;
        for (Node* n = m->head.next; n != &m->head; n = n->next) {
            if (n->inType && n->inDet && !n->inMsk && !n->inRptFilt && n->inDetTime &&
                n->inRptTime) {
                n->iter = 1;
                ++alarmed;
                p->lastAlarm[ri] = p->lastReport[ri] = now;
                bool put = false;
                for (uint8_t& id : n->ruleIdList)
                    if (id == 0) {
                        id = ruleId;
                        put = true;
                        break;
                    }
                if (!put) PTD_LOG(OSA_LOG_WARN, "ruleIdList is Full.\n");
            }
            if (verbose)
                PTD_LOG(OSA_LOG_INFO,
                        "[PTD] id:%u type:%d sType:%d conf:%d [inType:%u inDet:%u inMsk:%u "
                        "inRptFilt:%u inDetTime:%u "
                        "inRptTime:%u] iter:%u (%d,%d)(%d,%d) algId:%u\n",
                        n->id, n->type, n->sType, n->conf, n->inType, n->inDet, n->inMsk,
                        n->inRptFilt, n->inDetTime, n->inRptTime, n->iter, n->x0, n->y0, n->x1,
                        n->y1, n->algId);
        }
        if (verbose)
            PTD_LOG(OSA_LOG_INFO, "[PTD]=> ruleId:%u alarmFlag:%u\n", ruleId, alarmed ? 1u : 0u);
        if (alarmed == 0) continue;
        if (used + 16 + PTD_ALARM_OBJ_BYTES * alarmed > room) {
            PTD_LOG(OSA_LOG_ERR, "[%u] alarm area full, rule %u left out\n", p->chn, ruleId);
            continue;
        }
        uint8_t* h = area + used;
        wr16(h, ruleId);
        wr16(h + 2, rd16(r + 12));
        wr32(h + 4, rd32(r + 4));
        wr32(h + 8, alarmed);
        uint8_t* o = h + 16;
        for (Node* n = m->head.next; n != &m->head; n = n->next) {
            if (!n->iter) continue;
            int row = rowOfAlg(n->type, static_cast<int32_t>(n->sType));
            if (row < 0) row = 0;
            int32_t conf = n->conf;
            if (p->adjConfEn && conf <= 69) {
                conf = 81;
                PTD_LOG(OSA_LOG_TRACE, "[%u] adjust conf id:%u\n", p->chn, n->id);
            }
            wr32(o, n->id);
            wr32(o + 4, kTypes[row].appType);
            wr32(o + 8, kTypes[row].appSub);
            o[12] = n->state;
            wr32(o + 16, static_cast<uint32_t>(conf));
            const int16_t box[4] = {n->x0, n->y0, n->x1, n->y1};
            std::memcpy(o + 20, box, 8);
            wr32(o + 28, seq);
            const void* name = kTypes[row].name;
            const void* colour = kTypes[row].colour;
            std::memcpy(o + 32, &name, sizeof name);
            std::memcpy(o + 40, &colour, sizeof colour);
            o += PTD_ALARM_OBJ_BYTES;
        }
        used += 16 + PTD_ALARM_OBJ_BYTES * alarmed;
        ++*records;
        PTD_LOG(OSA_LOG_INFO,
                "[%u] IVE AlertInfo: { seq:%u ruleId:%u ruleType:%u objNum:%u drawRect:%u }\n",
                p->chn, seq, ruleId, rd32(r + 4), alarmed, rd16(r + 12));
    }
    return used;
}

// ---- export ----------------------------------------------------------------------------------
bool appendf(char* buf, size_t cap, size_t& used, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
bool appendf(char* buf, size_t cap, size_t& used, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf + used, cap - used, fmt, ap);
    va_end(ap);
    if (n < 0 || static_cast<size_t>(n) >= cap - used) return false;
    used += static_cast<size_t>(n);
    return true;
}

void exportData(Ptd* p, const uint8_t* blk, const WKFL_FRAME_REC& d) {
    if (p->exportCount.load() == 0) return;
    const uint32_t a = rd32(blk + 4);
    uint32_t objects = 0;
    for (uint32_t off = 0; off + 16 <= a;) {
        const uint32_t k = rd32(blk + PTD_HEAD_BYTES + off + 8);
        objects += k;
        off += 16 + PTD_ALARM_OBJ_BYTES * k;
    }
    if (objects == 0) return;
    bool ok = saveYuv(p, p->exportDir, d) == 0;
    char name[32], path[512];
    std::snprintf(name, sizeof name, "%u.txt", d.frmSeq);
    static thread_local char cmd[kExportCmdMax];
    size_t used = 0;
    uint32_t written = 0;
    if (ok)
        ok = appendf(cmd, sizeof cmd, used,
                     " ./%s -loglevel error -f rawvideo -s %ux%u -pix_fmt nv21 -i ./%u.yuv -vf \"",
                     p->exportTool, d.width, d.height, d.frmSeq);
    for (uint32_t off = 0; ok && off + 16 <= a;) {
        const uint8_t* h = blk + PTD_HEAD_BYTES + off;
        const uint32_t k = rd32(h + 8);
        for (uint32_t i = 0; ok && i < k; ++i) {
            if (written == kExportObjMax) break;
            const uint8_t* o = h + 16 + PTD_ALARM_OBJ_BYTES * i;
            const int row = rowOfApp(rd32(o + 4), rd32(o + 8));
            const int x0 = rd16s(o + 20), y0 = rd16s(o + 22), x1 = rd16s(o + 24),
                      y1 = rd16s(o + 26);
            const int x = x0 * d.width / 1024, y = y0 * d.height / 1024;
            const int w = (x1 - x0) * d.width / 1024, hh = (y1 - y0) * d.height / 1024;
            ok = appendf(cmd, sizeof cmd, used,
                         "%sdrawbox=x=%d:y=%d:w=%d:h=%d:color=%s@1.0:t=2,drawtext=text='%s':x=%d:y="
                         "%d:fontsize=%d:"
                         "fontcolor=%s:fontfile=./%s",
                         written > 0 ? "," : "", x, y, w, hh, kTypes[row].colour, kTypes[row].name,
                         x + 10, y + 10, 32, "Red", p->exportFont);
            if (ok) ++written;
        }
        off += 16 + PTD_ALARM_OBJ_BYTES * k;
    }
    if (ok && written < objects)
        PTD_LOG(OSA_LOG_WARN, "debugSaveOverlayCmd: %u of %u objects written, the rest cut\n",
                written, objects);
    if (ok) ok = appendf(cmd, sizeof cmd, used, "\" -vframes 1 -q:v 1 -y ./%u.jpg\n", d.frmSeq);
    if (ok) ok = dumpFile(p->exportDir, name, path, sizeof path);
    if (ok) {
        FILE* fp = std::fopen(path, "w");
        if (fp == nullptr) {
            PTD_LOG(OSA_LOG_ERR, "debugSaveOverlayCmd fopen file (%s) error\n", path);
            ok = false;
        } else {
            ok = std::fwrite(cmd, 1, used, fp) == used;
            ok = std::fclose(fp) == 0 && ok;
        }
    }
    if (!ok) {
        PTD_LOG(OSA_LOG_ERR, "ptd_exportData save yuv or cmd fail.\n");
        p->exportCount.store(0);
        return;
    }
    PTD_LOG(OSA_LOG_INFO, "debugSaveOverlayCmd %s success. objNum:%u, cmdLen:%d\n", path, written,
            static_cast<int>(used));
    p->exportCount.fetch_sub(1);
}

// ---- plug-in callbacks ----------------------------------------------------------------------
bool objectManage(Ptd* p, const zvivs_vds_result_t* res) {
    Mgr* m = p->mgr;
    uint32_t count = res->obj_nr > 0 ? static_cast<uint32_t>(res->obj_nr) : 0;
    if (res->obj_ptr == nullptr) count = 0;
    if (count > p->elemPerChn) count = p->elemPerChn;
    if (!p->sotEn) {
        freeAllNodes(p);
        for (uint32_t i = 0; i < count; ++i) {
            const zvivs_pub_obj_info_t* o = &res->obj_ptr[i];
            if (rowOfAlg(static_cast<uint32_t>(o->type), o->sub_type) < 0) continue;
            Node* n = takeNode(m);
            if (n == nullptr) {
                PTD_LOG(OSA_LOG_ERR, "OSA_queGet hMgrBuffer faild!\n");
                PTD_LOG(OSA_LOG_ERR, "ptd_addList faild\n");
                return false;
            }
            n->id = i;
            n->algId = o->id;
            fillFromObj(n, o);
            n->state = static_cast<uint8_t>(o->state);
            n->x0 = o->rect[0], n->y0 = o->rect[1], n->x1 = o->rect[2], n->y1 = o->rect[3];
            listAppend(m, n);
            PTD_LOG(OSA_LOG_TRACE, "%s, algOd[%d] id:%d, type:%d sub_type:%d state:%d conf:%d\n",
                    "ptd_addList", static_cast<int>(i), static_cast<int>(o->id), o->type,
                    o->sub_type, o->state, o->conf);
        }
        return true;
    }
    for (Node* n = m->head.next; n != &m->head;) {
        Node* next = n->next;
        if (n->state == SOT_ST_LOST) {
            listRemove(n);
            if (OSA_quePut(m->freeNodes, n, OSA_TIMEOUT_NONE) != 0)
                PTD_LOG(OSA_LOG_ERR, "[chn:%u] OSA_quePut hMgrBuffer fail! ret:%d\n", p->chn, -1);
        }
        n = next;
    }
    SOT_DETECTIONS in{0, m->in};
    for (uint32_t i = 0; i < count; ++i) {
        const zvivs_pub_obj_info_t* o = &res->obj_ptr[i];
        if (rowOfAlg(static_cast<uint32_t>(o->type), o->sub_type) < 0) continue;
        SOT_DETECTION& det = m->in[in.count++];
        std::memset(&det, 0, sizeof det);
        det.box = SOT_RECT{o->rect[0], o->rect[1], o->rect[2], o->rect[3]};
        std::memcpy(det.payload, &o, sizeof o);
    }
    m->out.count = 0;
    int st = SOT_process(m->tracker, &in, &m->out);
    if (st != 0) {
        PTD_LOG(OSA_LOG_ERR, "getObjIdProcess fail, status %d\n", st);
        PTD_LOG(OSA_LOG_ERR, "ptd_sotOption faild\n");
        return false;
    }
    for (uint32_t i = 0; i < m->out.count && i < p->elemPerChn; ++i) {
        const SOT_OUT_ITEM& e = m->out.items[i];
        const zvivs_pub_obj_info_t* o = nullptr;
        if (e.payload != nullptr) std::memcpy(&o, e.payload, sizeof o);
        auto fill = [&](Node* n) {
            n->id = e.objId;
            n->state = e.state;
            n->x0 = e.box.left, n->y0 = e.box.top, n->x1 = e.box.right, n->y1 = e.box.bottom;
            if (o != nullptr) {
                n->algId = o->id;
                fillFromObj(n, o);
            } else {
                PTD_LOG(OSA_LOG_DBG, "id:%u, state:%u (%d,%d)(%d,%d) lost priv.\n", e.objId,
                        e.state, e.box.left, e.box.top, e.box.right, e.box.bottom);
            }
        };
        switch (e.state) {
            case SOT_ST_CONFIRMED: {
                Node* n = takeNode(m);
                if (n == nullptr) {
                    PTD_LOG(OSA_LOG_ERR, "[chn:%u] OSA_queGet hMgrBuffer faild!\n", p->chn);
                    PTD_LOG(OSA_LOG_ERR, "ptd_sotListUpdate faild\n");
                    return false;
                }
                fill(n);
                listAppend(m, n);
                break;
            }
            case SOT_ST_NEW:
            case SOT_ST_TRACKED:
            case SOT_ST_CONFIRMING:
                if (Node* n = nodeById(m, e.objId)) fill(n);
                break;
            case SOT_ST_LOST:
            case SOT_ST_MISSING:
                if (Node* n = nodeById(m, e.objId)) n->state = e.state;
                break;
            default:
                break;
        }
    }
    return true;
}

void resultCb(void* user, ZVIVS_RESULT_S* raw) {
    auto* p = static_cast<Ptd*>(user);
    if (WKFL_frameCheck(p, &kPtd.k) != 0) std::abort();
    const auto* res = reinterpret_cast<const zvivs_vds_result_t*>(raw);
    OSA_mutexLock(p->f.lock);
    WKFL_SLOT* s = takeSlot(p);
    if (s == nullptr) {
        PTD_LOG(OSA_LOG_ERR, "ptd_dataQueGet fail! ret:%d\n", -1);
        OSA_mutexUnlock(p->f.lock);
        return;
    }
    if (res->image == nullptr || res->image->priv == nullptr) {
        PTD_LOG(OSA_LOG_ERR, "pPic is null!\n");
        WKFL_frameSlotGive(&p->f, s);
        OSA_mutexUnlock(p->f.lock);
        return;
    }
    const auto* b = static_cast<const Blk*>(res->image->priv);
    const WKFL_FRAME_REC d = b->desc;
    const uint32_t seq = d.frmSeq;
    PTD_LOG(OSA_LOG_DBG, "[chn:%u] freq:%d, alert_nr:%d, objnr:%d,cost:%lldms\n", p->chn,
            res->image->fps, res->alert_nr, res->obj_nr,
            static_cast<long long>(OSA_getTimeOfJiffies() - b->handTime));
    bool drop = !objectManage(p, res);
    if (drop) PTD_LOG(OSA_LOG_ERR, "ptd_objectManage err\n");
    auto* blk = static_cast<uint8_t*>(s->result);
    uint8_t* area = blk + PTD_HEAD_BYTES;
    // Room for the alarm area: the capacity less the head and the largest track section.
    const uint32_t trackRoom = PTD_TRACK_HEAD_BYTES + PTD_TRACK_REC_BYTES * kTrackMax;
    const uint32_t alarmRoom =
        p->capacity > PTD_HEAD_BYTES + trackRoom ? p->capacity - PTD_HEAD_BYTES - trackRoom : 0;
    uint32_t a = 0, records = 0;
    const uint64_t now = OSA_getTimeOfJiffies();
    if (p->evalDone && now - p->lastEval + 999 <= 1998) {
        PTD_LOG(OSA_LOG_DBG, "fillRzlt drop frame:%u rslt.\n", seq);
    } else {
        p->lastEval = now;
        p->evalDone = true;
        a = evaluate(p, area, alarmRoom, seq, &records);
        if (p->eachFrameAlert && records == 0) {
            if (p->ruleNum <= 0) {
                PTD_LOG(OSA_LOG_ERR, "[%u]IVE AlertInfo: no alarm, empty pack fail!\n", p->chn);
            } else {
                a = emptyHeads(p, area);
                records = static_cast<uint32_t>(p->ruleNum);
                PTD_LOG(OSA_LOG_DBG, "[%u]IVE AlertInfo: no alarm, empty pack.\n", p->chn);
            }
        }
        if (hookResult(p, seq) != 0) PTD_LOG(OSA_LOG_WARN, "[%u]ptd_hookResult fail\n", p->chn);
    }
    // Track section.
    uint8_t* t = area + a;
    uint32_t tracks = 0;
    for (Node* n = p->mgr->head.next; n != &p->mgr->head; n = n->next) {
        if (tracks == kTrackMax) {
            PTD_LOG(
                OSA_LOG_WARN,
                "[%u] more than %u objects on the list, the rest left out of the track section\n",
                p->chn, kTrackMax);
            break;
        }
        uint8_t* rec = t + PTD_TRACK_HEAD_BYTES + PTD_TRACK_REC_BYTES * tracks;
        std::memset(rec, 0, PTD_TRACK_REC_BYTES);
        int row = rowOfAlg(n->type, static_cast<int32_t>(n->sType));
        rec[4] = 1;
        rec[8] = static_cast<uint8_t>(kTypes[row < 0 ? 0 : row].appType);
        wr16(rec + 10, 28);
        wr32(rec + 12, n->id);
        rec[16] = n->state;
        rec[20] = 132, rec[21] = 16, rec[22] = 0, rec[23] = 1;
        const uint16_t hx = static_cast<uint16_t>((n->x1 - n->x0) / 2),
                       hy = static_cast<uint16_t>((n->y1 - n->y0) / 2);
        wr16(rec + 28, static_cast<uint16_t>(((n->x0 + hx) & 0x1FFF) * 8));
        wr16(rec + 30, static_cast<uint16_t>(((n->y0 + hy) & 0x1FFF) * 8));
        wr16(rec + 32, static_cast<uint16_t>((hx & 0x1FFF) * 8));
        wr16(rec + 34, static_cast<uint16_t>((hy & 0x1FFF) * 8));
        PTD_LOG(OSA_LOG_TRACE, "[%u]@@ id:%u, objType:%u, state:%u (%d,%d)(%d,%d)\n", p->chn, n->id,
                n->type, n->state, n->x0, n->y0, n->x1, n->y1);
        ++tracks;
    }
    const uint32_t tl = PTD_TRACK_HEAD_BYTES + PTD_TRACK_REC_BYTES * tracks;
    std::memset(t, 0, PTD_TRACK_HEAD_BYTES);
    t[0] = 0xF4;
    wr16(t + 2, static_cast<uint16_t>(tl));
    t[4] = static_cast<uint8_t>(tracks);
    writeHead(blk, a, tl, records, seq);
    exportData(p, blk, d);
    if (drop) {
        WKFL_frameSlotGive(&p->f, s);
    } else {
        queueSlot(p, s, seq, PTD_HEAD_BYTES + a + tl);
    }
    OSA_mutexUnlock(p->f.lock);
}

void releaseImgCb(void* user, ZVIVS_IMAGE_S* image) {
    auto* p = static_cast<Ptd*>(user);
    if (WKFL_frameCheck(p, &kPtd.k) != 0) std::abort();
    if (image == nullptr || image->hostPriv == nullptr) return;
    auto* b = static_cast<Blk*>(image->hostPriv);
    b->flags &= ~2u;
    PTD_LOG(OSA_LOG_DBG, "[chn:%u] alg releaseImgCallBack seq:%u\n", p->chn, b->desc.frmSeq);
    UTILS_BLK* h = nullptr;
    if (UTILS_blkPtr2Handle(b, &h) != 0 || UTILS_blkPut(h) != 0) {
        PTD_LOG(OSA_LOG_ERR, "[%u] ptd_blk_inc fail\n", p->chn);
        PTD_LOG(OSA_LOG_ERR, "[chn:%u] releaseImgCallBack failed.\n", p->chn);
    }
}

// ---- commands --------------------------------------------------------------------------------
int setDefaultFormat(Ptd* p) {
    if (p->f.param.OpSetFormat == nullptr) {
        PTD_LOG(OSA_LOG_ERR, "Parameter [pObj->subIliparam.OpSetFormat] is Null, return\n");
        return -1;
    }
    int st = WKFL_frameSetSvcFormat(&p->f);
    if (st != 0) PTD_LOG(OSA_LOG_ERR, "SetFormat fail! ret:%d\n", st);
    return st;
}

int saveRule(Ptd* p, const uint8_t* body, uint32_t len) {
    if (p->mgr->tracker != nullptr && SOT_reset(p->mgr->tracker) != 0) {
        PTD_LOG(OSA_LOG_ERR, "[%u] failed to resetScene\n", p->chn);
        PTD_LOG(OSA_LOG_ERR, "[%u]ptd_sotReset clear faild.\n", p->chn);
    }
    freeAllNodes(p);
    if (len < 2) {
        PTD_LOG(OSA_LOG_ERR, "[%u] ISET body too short (%u)\n", p->chn, len);
        return -1;
    }
    const uint32_t n = body[1], i = body[0];
    if (i >= n || static_cast<int64_t>(n) > p->maxRuleNr || n > p->pdRuleMaxNum) {
        PTD_LOG(OSA_LOG_ERR, "Invalid parameters(%u,%u) > (%d,%u)!\n", i, n, p->maxRuleNr,
                p->pdRuleMaxNum);
        return 0;
    }
    if (len < n * PTD_RULE_BYTES) {
        PTD_LOG(OSA_LOG_ERR, "[%u] ISET body of %u bytes holds fewer than %u rules\n", p->chn, len,
                n);
        return -1;
    }
    std::memset(p->rules, 0, static_cast<size_t>(p->pdRuleMaxNum) * PTD_RULE_BYTES);
    std::memcpy(p->rules, body, static_cast<size_t>(n) * PTD_RULE_BYTES);
    p->ruleNum = static_cast<int32_t>(n);
    for (uint32_t k = 0; k < n; ++k) {
        p->lastAlarm[k] = p->lastReport[k] = 0;
        uint8_t* r = ruleAt(p, static_cast<int>(k));
        uint32_t fn = rd16(r + 16);
        if (fn > PTD_FILTERS) {
            PTD_LOG(OSA_LOG_WARN, "[%u] rule %u has %u filters, the first %u used\n", p->chn, r[3],
                    fn, PTD_FILTERS);
            fn = PTD_FILTERS;
        }
        for (uint32_t j = 0; j < fn; ++j) {
            uint8_t* f = r + 20 + PTD_FILTER_BYTES * j;
            const TypeRow& row = kTypes[rowOfApp(rd32(f), rd32(f + 4))];
            wr32(f, row.algType);
            wr32(f + 4, static_cast<uint32_t>(row.algSub));
            PTD_LOG(OSA_LOG_INFO,
                    "[%u] saveRule ruleId:%u objType:%u objSubType:%u en:%u threshold:%u\n", p->chn,
                    r[3], rd32(f), rd32(f + 4), f[8], f[9]);
        }
    }
    PTD_LOG(OSA_LOG_INFO, "[%u] ptd_saveRule total ruleNum:%d\n", p->chn, p->ruleNum);
    return 0;
}

void dumpRules(Ptd* p) {
    PTD_LOG(OSA_LOG_INFO, "[ptd] dumpRule total ruleNum:%d\n", p->ruleNum);
    for (int i = 0; i < p->ruleNum; ++i) {
        const uint8_t* r = ruleAt(p, i);
        PTD_LOG(OSA_LOG_INFO,
                "[PTD] index:%u ruleId:%u ruleType:%u detInter:%u repInter:%u drawRect:%u "
                "duplicatFilt:%u, objNum:%u, "
                "detReg:%d mskReg:%d\n",
                r[0], r[3], rd32(r + 4), rd16(r + 8), rd16(r + 10), rd16(r + 12), rd16(r + 14),
                rd16(r + 16), static_cast<int>(rd32(r + PTD_OFF_DETECT_NUM)),
                static_cast<int>(rd32(r + PTD_OFF_EXCLUDE_NUM)));
        uint32_t fn = rd16(r + 16) > PTD_FILTERS ? PTD_FILTERS : rd16(r + 16);
        for (uint32_t j = 0; j < fn; ++j) {
            const uint8_t* f = r + 20 + PTD_FILTER_BYTES * j;
            PTD_LOG(OSA_LOG_INFO, "[PTD] objType:%u objSubType:%u en:%u threshold:%u\n", rd32(f),
                    rd32(f + 4), f[8], f[9]);
        }
        for (uint32_t off : {PTD_OFF_DETECT_NUM, PTD_OFF_EXCLUDE_NUM}) {
            uint32_t rn = rd32(r + off) > PTD_REGIONS ? PTD_REGIONS : rd32(r + off);
            for (uint32_t k = 0; k < rn; ++k) {
                const uint8_t* g = r + off + 4 + PTD_REGION_BYTES * k;
                uint32_t pn = rd32(g) > PTD_REGION_POINTS ? PTD_REGION_POINTS : rd32(g);
                PTD_LOG(OSA_LOG_INFO,
                        off == PTD_OFF_DETECT_NUM ? "[PTD] detRegion:[%d] pointNum:%u\n"
                                                  : "[PTD] maskRegion:[%d] pointNum:%u\n",
                        static_cast<int>(k), pn);
                for (uint32_t q = 0; q < pn; ++q)
                    PTD_LOG(OSA_LOG_INFO, "[PTD] (%d,%d)\n", rd16s(g + 4 + 4 * q),
                            rd16s(g + 6 + 4 * q));
            }
        }
    }
}

void help() {
    PTD_LOG(OSA_LOG_INFO, "Build on %s at %s GIT_HASH: %s\n", __DATE__, __TIME__, KV_GIT_HASH);
    static const char* const lines[] = {
        "help info:",
        "-------------------------------------------------------------",
        "print [off|result|dumprule][dumpblk]on/off:",
        "         off     : close all debug print info.",
        "         result  : print result info.",
        "         dumprule: print rules  info.",
        "         dumpblk : print blks   info.",
        "save     yuvpath : write yuv file.",
        "export   toolpath fontFile count : export yuv and cmd file.",
        "pour     pour yuv into alg.",
        "alg      [cmd]   : cmd[help, que, mem, sys, pl, logView]",
        "algParam [param] : alg param[DebugApp/DebugOD...]",
        "-------------------------------------------------------------",
    };
    for (const char* l : lines) PTD_LOG(OSA_LOG_INFO, "%s\n", l);
}

// A directory for dumps: at most 100 characters and inside the dump folder.
bool dumpDirOk(const char* dir) {
    char probe[512];
    if (std::strlen(dir) > kPathMax) {
        PTD_LOG(OSA_LOG_ERR, "saveYuv path too long\n");
        return false;
    }
    return dumpFile(dir, "probe", probe, sizeof probe);
}

int debugCmd(int argc, char** argv, void* user) {
    auto* p = static_cast<Ptd*>(user);
    if (p == nullptr || p->f.magic != PTD_MAGIC || argv == nullptr) return -1;
    for (int i = 0; i < argc; ++i)
        if (argv[i] == nullptr) return -1;
    if (argc >= 2) {
        const std::string cmd = argv[0];
        if (cmd == "print") {
            const std::string w = argv[1];
            if (w == "off")
                p->print.store(0);
            else if (w == "result")
                p->print.fetch_or(4u);
            else if (w == "all")
                p->print.store(0xffffffffu);
            else if (w == "dumprule")
                dumpRules(p);
            else if (w == "dumpblk")
                UTILS_blkDump(p->pool);
            else if (w == "information")
                PTD_LOG(OSA_LOG_INFO,
                        "ANLS_pdCfgGetInfo = { enable:%u ruleNum:%d inDataNum:%u width:%u "
                        "height:%u fps:%u svc:%u "
                        "scene:%u eachFrameAlert:%u skipFrmCnt:%u sotEn:%u adjConfEn:%u "
                        "elemPerChn:%u pdRuleMaxNum:%u "
                        "capsSize:%u vsf_vbNum:%u vbNum:%u }\n",
                        p->enable.load(), p->ruleNum, p->f.svcCfg.viGrpCfg.inDataNum,
                        p->f.svcCfg.viGrpCfg.fmt[0].imgWidth, p->f.svcCfg.viGrpCfg.fmt[0].imgHeight,
                        p->f.svcCfg.viGrpCfg.fixedFps, p->f.svcCfg.svc, p->f.svcCfg.sceneType,
                        p->eachFrameAlert, p->skipFrmCnt, p->sotEn, p->adjConfEn, p->elemPerChn,
                        p->pdRuleMaxNum, p->capacity, p->f.param.bufDepth, p->vbNum);
            return 0;
        }
        if (cmd == "save") {
            if (!dumpDirOk(argv[1])) return -1;
            std::snprintf(p->saveDir, sizeof p->saveDir, "%s", argv[1]);
            p->saveOnce.store(1);
            return 0;
        }
        if (cmd == "export") {
            if (argc < 4) {
                help();
                return 0;
            }
            if (std::strlen(argv[1]) > kPathMax) {
                PTD_LOG(OSA_LOG_ERR, "saveYuv path too long\n");
                return -1;
            }
            char dir[kPathMax + 1];
            std::snprintf(dir, sizeof dir, "%s", argv[1]);
            char* slash = std::strrchr(dir, '/');
            if (slash == nullptr || slash[1] == '\0') {
                PTD_LOG(OSA_LOG_ERR, "set export param (%s) error.\n", argv[1]);
                return -1;
            }
            *slash = '\0';
            if (!dumpDirOk(dir)) return -1;
            std::snprintf(p->exportDir, sizeof p->exportDir, "%s", dir);
            std::snprintf(p->exportTool, sizeof p->exportTool, "%s", slash + 1);
            std::snprintf(p->exportFont, sizeof p->exportFont, "%s", argv[2]);
            p->exportCount.store(static_cast<uint8_t>(std::strtoul(argv[3], nullptr, 10)));
            PTD_LOG(OSA_LOG_INFO, "set export param. Data count:%u\n", p->exportCount.load());
            return 0;
        }
        if (cmd == "pour") {
            if (std::string(argv[1]) == "off") {
                OSA_mutexLock(p->f.lock);
                p->pourEn.store(0);
                p->pourPath[0] = '\0';
                p->pourW = p->pourH = 0;
                OSA_mutexUnlock(p->f.lock);
                PTD_LOG(OSA_LOG_INFO, "close pourYUV done.\n");
                return 0;
            }
            if (argc < 4) return 0;
            if (std::strlen(argv[1]) > kPathMax) {
                PTD_LOG(OSA_LOG_ERR, "saveYuv path too long\n");
                return -1;
            }
            OSA_mutexLock(p->f.lock);
            std::snprintf(p->pourPath, sizeof p->pourPath, "%s", argv[1]);
            p->pourW = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
            p->pourH = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
            p->pourEn.store(1);
            OSA_mutexUnlock(p->f.lock);
            PTD_LOG(OSA_LOG_INFO, "pour %s  (%ux%u)\n", argv[1], p->pourW, p->pourH);
            return 0;
        }
        if (cmd == "alg" || cmd == "algParam") {
            std::string joined;
            for (int i = 1; i < argc; ++i) joined += (i > 1 ? " " : "") + std::string(argv[i]);
            const bool dbg = cmd == "alg";
            PTD_LOG(OSA_LOG_INFO,
                    dbg ? "alg debug interface param: %s\n"
                        : "SetParamConsole debug executed param: %s\n",
                    joined.c_str());
            int st = -1;
            if (p->svc != nullptr)
                st = dbg ? p->svc->OpDebug(p->svc, argc - 1, argv + 1)
                         : p->svc->OpConsole(p->svc, argc - 1, argv + 1);
            if (st != 0)
                PTD_LOG(OSA_LOG_ERR,
                        dbg ? "alg Debug [%s] fail! ret:%d\n"
                            : "alg SetParamConsole [%s] fail! ret:%d\n",
                        joined.c_str(), st);
            return st;
        }
    } else if (argc >= 1 && std::string(argv[0]) == "pour") {
        return 0;
    }
    help();
    return 0;
}

int cmdIven(Ptd* p, const uint8_t* body) {
    const uint32_t en = rd32(body);
    p->enable.store(en);
    PTD_LOG(OSA_LOG_INFO, "[%u]control yuv %s.\n", p->chn, en ? "start" : "stop");
    const int st = WKFL_frameVideo(&p->f, en ? SI_CTRL_START : SI_CTRL_PAUSE);
    if (st != 0) {
        PTD_LOG(OSA_LOG_ERR, "[%u]OpControl err !!!\n", p->chn);
        PTD_LOG(OSA_LOG_ERR, "[%u] OpControl fail! ret:%d\n", p->chn, st);
        return -1;
    }
    PTD_LOG(OSA_LOG_INFO, "[%u]control yuv done.\n", p->chn);
    return 0;
}

int cmdIset(WKFL_FRAME* f, uint8_t* body, uint32_t len) {
    return saveRule(wkfl::as<Ptd>(f), body, len);
}

int cmdGnrl(WKFL_FRAME* f, uint8_t* body, uint32_t len) {
    const int rc = WKFL_moduleConsole(f, body, len);
    if (rc != 0) PTD_LOG(OSA_LOG_ERR, "[%u]update (GNRL) fail! ret:%d\n", f->chn, rc);
    return rc;
}

int cmdSfmt(Ptd* p, const uint8_t* body) {
    p->f.svcCfg.viGrpCfg.fmt[0].imgWidth = static_cast<uint16_t>(rd32(body));
    p->f.svcCfg.viGrpCfg.fmt[0].imgHeight = static_cast<uint16_t>(rd32(body + 4));
    const int rc = setDefaultFormat(p);
    if (rc == 0)
        PTD_LOG(OSA_LOG_INFO, "[%u] Sucessfully set format. [width: %u] [height: %u]\n", p->chn,
                p->f.svcCfg.viGrpCfg.fmt[0].imgWidth, p->f.svcCfg.viGrpCfg.fmt[0].imgHeight);
    return rc;
}

// The console takes the module lock itself where it needs it.
const wkfl::Cmd kCmds[] = {
    {IVF_TAG('I', 'V', 'E', 'N'), 4, wkfl::cmd<cmdIven>, true},
    {IVF_TAG('I', 'S', 'E', 'T'), 0, cmdIset},
    {IVF_TAG('G', 'N', 'R', 'L'), 0, cmdGnrl, true},
    {IVF_TAG('S', 'F', 'M', 'T'), 8, wkfl::cmd<cmdSfmt>},
};

// The service goes first, so no callback runs afterwards.
int detach(WKFL_FRAME* f) {
    auto* p = wkfl::as<Ptd>(f);
    if (p->svc != nullptr) {
        ALG_vdsPtdDestroy(p->svc);
        p->svc = nullptr;
        PTD_LOG(OSA_LOG_INFO, "ptd_algDeInit ok.\n");
    }
    return 0;
}

void release(WKFL_FRAME* f) {
    auto* p = wkfl::as<Ptd>(f);
    if (p->pool != nullptr) {
        p->sweeping = true;
        UTILS_blkDump(p->pool);
        p->sweeping = false;
    }
    mgrDeInit(p);
    if (p->pool != nullptr) UTILS_blkDeletePool(p->pool);
    p->pool = nullptr;
    if (p->blkInited) UTILS_blkDeInit();
    OSA_memUFree(p->rules);
    OSA_memUFree(p->lastAlarm);
    OSA_memUFree(p->lastReport);
    if (p->sem != nullptr) OSA_semDelete(p->sem);
}

int algPreInit(Ptd* p) {
    ALG_VDS_CREATE_PARAM cp{};
    cp.algLibPath = p->pd->pAlgLibPath != nullptr ? p->pd->pAlgLibPath : "libai_sdk_ptd_debug.so";
    cp.cfgFilePath = p->pd->pCfgFilePath != nullptr ? p->pd->pCfgFilePath
                                                    : "/mnt/firmware/ptdCfg/cfg/ivs_ptd_cfg";
    cp.share = 1;
    cp.scheduleMode = 2;
    cp.userCtx = p;
    int st = ALG_vdsPtdCreate(&cp, &p->svc);
    if (st != 0) {
        p->svc = nullptr;
        PTD_LOG(OSA_LOG_ERR, "ALG_vdsCreatePtdService fail! ret:%d\n", st);
        return -1;
    }
    p->svc->OpRegCallback(p->svc, ALG_VDS_CB_RESULT, reinterpret_cast<void*>(resultCb));
    p->svc->OpRegCallback(p->svc, ALG_VDS_CB_IMAGE_RELEASE, reinterpret_cast<void*>(releaseImgCb));
    st = p->svc->OpGetCap(p->svc, p->caps);
    if (st != 0) {
        PTD_LOG(OSA_LOG_ERR, "getCaps fail! ret:%d\n", st);
        return -1;
    }
    std::memcpy(&p->maxRuleNr, p->caps + ZVIVS_CAPS_MAX_RULE, 4);
    return 0;
}

}  // namespace

extern "C" {

int WKFL_ptdInRegion(const uint8_t* region, int x, int y) {
    return region != nullptr && inPolygon(region, x, y) ? 1 : 0;
}

uint32_t WKFL_ptdCapacity(uint32_t elemPerChn, uint32_t ruleMax) {
    return ((elemPerChn * kNodeBytes + 16) * ruleMax + 1087) / 1024 * 1024;
}

}  // extern "C"

namespace {

// The product entry's limits and the shared algorithm service.
int setup(WKFL_FRAME* f) {
    auto* p = wkfl::as<Ptd>(f);
    p->pd = &f->pdCfg.u.ptd;
    p->chn = f->chn;
    p->print.store(p->pd->debugState);
    p->vbNum = f->param.bufDepth != 0 ? f->param.bufDepth : 12;
    p->elemPerChn = static_cast<uint16_t>(p->pd->elemPerChn > 0xFFFF ? 0xFFFF : p->pd->elemPerChn);
    p->pdRuleMaxNum = p->pd->rulesMaxNum;
    p->eachFrameAlert = p->pd->eachFrameAlert, p->skipFrmCnt = p->pd->skipFrmCnt,
    p->sotEn = p->pd->sotEn;
    p->llmEnable = p->pd->llmEnable, p->adjConfEn = p->pd->adjConfEn;
    const ANLS_VIGRP_CFG& vg = f->svcCfg.viGrpCfg;
    PTD_LOG(OSA_LOG_INFO,
            "[chn:%u] WKFL_ptdCreate Param = { debugState:%u algType:%u algLibName:%s "
            "algCfgPath:%s svc:%u "
            "imgWidth:%u imgHeigh:%u imgFps:%u elemPerChn:%u pdRuleMaxNum:%u eachFramAlt:%u "
            "skipFrmCnt:%u sotEn:%u "
            "llmEnable:%u adjConfEn:%u vsf_vbNum:%u vbNum:%u }\n",
            p->chn, p->pd->debugState, f->pdCfg.algType,
            p->pd->pAlgLibPath ? p->pd->pAlgLibPath : "",
            p->pd->pCfgFilePath ? p->pd->pCfgFilePath : "", f->svcCfg.svc, vg.fmt[0].imgWidth,
            vg.fmt[0].imgHeight, vg.fixedFps, p->elemPerChn, p->pdRuleMaxNum, p->eachFrameAlert,
            p->skipFrmCnt, p->sotEn, p->llmEnable, p->adjConfEn, f->param.bufDepth, p->vbNum);
    if (p->pd->elemPerChn == 0 || p->pd->elemPerChn > 0xFFFF || p->pdRuleMaxNum < 1 ||
        p->pdRuleMaxNum > 32) {
        PTD_LOG(OSA_LOG_ERR, "[chn:%u] elemPerChn or maxAlertCnt invalid.\n", p->chn);
        return -1;
    }
    if (algPreInit(p) != 0) {
        PTD_LOG(OSA_LOG_ERR, "[%u] ptd_algPreInit fail!\n", p->chn);
        return -1;
    }
    p->capacity = WKFL_ptdCapacity(p->elemPerChn, p->pdRuleMaxNum);
    return 0;
}

uint32_t capacityOf(const WKFL_FRAME* f) {
    return wkfl::as<Ptd>(f)->capacity;
}

// The frame blocks, the rules, the object lists, the first format and the result semaphore.
int start(WKFL_FRAME* f) {
    auto* p = wkfl::as<Ptd>(f);
    auto fail = [&](const char* msg) {
        PTD_LOG(OSA_LOG_ERR, msg, p->chn);
        return -1;
    };
    if (UTILS_blkInit() != 0) return fail("[%u] UTILS_blkInit fail\n");
    p->blkInited = true;
    UTILS_BLK_POOL_PARAM bp{};
    std::snprintf(bp.name, sizeof bp.name, "ptd_%u", p->chn);
    bp.blockCnt = p->vbNum;
    bp.blockSize = kBlkSize;
    bp.releaseCb = blkRelease;
    bp.dumpCb = blkDump;
    bp.user = reinterpret_cast<uintptr_t>(p);
    if (UTILS_blkCreatePool(&bp, &p->pool) != 0) {
        p->pool = nullptr;
        return fail("[%u] UTILS_blkCreatePool fail\n");
    }
    const size_t rules = p->pdRuleMaxNum;
    p->rules = static_cast<uint8_t*>(OSA_memUCallocAlign(rules * PTD_RULE_BYTES, 0));
    p->lastAlarm = static_cast<uint64_t*>(OSA_memUCallocAlign(rules * sizeof(uint64_t), 0));
    p->lastReport = static_cast<uint64_t*>(OSA_memUCallocAlign(rules * sizeof(uint64_t), 0));
    if (p->rules == nullptr || p->lastAlarm == nullptr || p->lastReport == nullptr)
        return fail("[%u] No memory for ruleContent\n");
    if (mgrInit(p) != 0) return fail("[%u] ptd_mgrInit faild\n");
    if (setDefaultFormat(p) != 0) return fail("[%u] ptd_setDefaultFormat fail!\n");
    if (OSA_semCreate(0, &p->sem) != 0) {
        p->sem = nullptr;
        return fail("[%u] OSA_semCreate failed!\n");
    }
    p->enable.store(0);
    return 0;
}

int stop(WKFL_FRAME* f) {
    PTD_LOG(OSA_LOG_INFO, "[%u] %s in\n", f->chn, "WKFL_ptdDelete");
    const int st = WKFL_frameVideo(f, SI_CTRL_PAUSE);
    if (st != 0) PTD_LOG(OSA_LOG_ERR, "stop vsf videoData fail! ret:%d\n", st);
    return 0;
}

int resultSize(WKFL_FRAME* f) {
    const auto* p = wkfl::as<Ptd>(f);
    PTD_LOG(OSA_LOG_INFO, "[%u] WKFL_ptdGetRstCapacity total:%d\n", p->chn,
            static_cast<int>(p->capacity));
    return static_cast<int>(p->capacity);
}

int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    auto* p = wkfl::as<Ptd>(f);
    OSA_mutexLock(p->f.lock);
    PTD_LOG(OSA_LOG_DBG, "[%u] WKFL_ptdProcess time[%u] seq[%u]\n", p->chn,
            static_cast<unsigned>(d->timeStamp), d->frmSeq);
    auto giveBack = [&]() {
        releaseFrame(p, d->frmSeq);
        OSA_mutexUnlock(p->f.lock);
        return -1;
    };
    if (p->enable.load() == 0) return giveBack();
    if (++p->skip < p->skipFrmCnt) {
        skippedFrame(p, d);
        PTD_LOG(OSA_LOG_DBG, "[%u] ptd_frameSkip width:%d height:%d frmSeq:%u %llu\n", p->chn,
                d->width, d->height, d->frmSeq, static_cast<unsigned long long>(d->timeStamp));
        return giveBack();
    }
    p->skip = 0;
    UTILS_BLK* h = nullptr;
    if (UTILS_blkGet(p->pool, &h, OSA_TIMEOUT_NONE) != 0 || h == nullptr) {
        PTD_LOG(OSA_LOG_ERR, "[%u] UTILS_blkGet fail\n", p->chn);
        return giveBack();
    }
    auto* b = static_cast<Blk*>(UTILS_blkGetPtr(h));
    std::memset(b, 0, sizeof *b);
    b->desc = *d;
    if (p->pourEn.load() && !pour(p, b)) p->pourEn.store(0);
    if (p->saveOnce.exchange(0)) saveYuv(p, p->saveDir, b->desc);
    b->flags |= 1u;
    b->handTime = OSA_getTimeOfJiffies();
    const WKFL_FRAME_REC& c = b->desc;
    if (c.format != ZVOP_YUV_FMT_NV12 && c.format != ZVOP_YUV_FMT_NV21) {
        PTD_LOG(OSA_LOG_ERR, "### ptd don't support this format[%u]!\n", c.format);
        PTD_LOG(OSA_LOG_ERR, "[%u] ptd_assignAlgProcPrms fail! ret:%d\n", p->chn, -1);
        UTILS_blkPut(h);
        OSA_mutexUnlock(p->f.lock);
        return -1;
    }
    ZVIVS_IMAGE_S img{};
    const uint64_t plane = static_cast<uint64_t>(c.stride) * c.height;
    img.width = c.width, img.height = c.height, img.stride = c.stride, img.channel = 1;
    img.imgFormat = c.format == ZVOP_YUV_FMT_NV21 ? 15 : 12;
    img.uvStride = c.stride;
    img.fps = static_cast<int32_t>(p->f.svcCfg.viGrpCfg.fixedFps) * 100;
    img.virAddr[0] = c.virAddr, img.virAddr[1] = c.virAddr + plane;
    img.phyAddr[0] = c.phyAddr, img.phyAddr[1] = c.phyAddr != 0 ? c.phyAddr + plane : 0;
    img.hostPriv = b;
    img.byteSize = sizeof img;
    img.frmSeq = c.frmSeq;
    ZVIVS_IMAGE_S* list[1] = {&img};
    b->flags |= 2u;  // before the call: the plug-in may give the image back before it returns
    int st = p->svc->OpProcessImage(p->svc, 1, list, nullptr);
    if (st != 0) {
        b->flags &= ~2u;
        PTD_LOG(OSA_LOG_ERR, "[%u] ProcessImageMulti fail! ret:%d\n", p->chn, st);
        UTILS_blkPut(h);
        OSA_mutexUnlock(p->f.lock);
        return -1;
    }
    PTD_LOG(OSA_LOG_DBG, "[%u] WKFL_ptdProcess seq:%u width:%d height:%d stride:%d pts:%llu\n",
            p->chn, c.frmSeq, c.width, c.height, c.stride,
            static_cast<unsigned long long>(c.ptsUs));
    OSA_mutexUnlock(p->f.lock);
    return 0;
}

// Only blocks that carry a result are copied out; every slot goes back.
int result(WKFL_FRAME* f, void* out, int32_t waitMs) {
    auto* p = wkfl::as<Ptd>(f);
    void* e = nullptr;
    if (OSA_queGet(p->f.comm.hFrameQueFull, &e, waitMs) != 0 || e == nullptr) return -1;
    auto* s = static_cast<WKFL_SLOT*>(e);
    PTD_LOG(OSA_LOG_DBG, "[%u]trans to dsp seq:%u rztFlags:%d\n", p->chn, rd32(s->desc),
            static_cast<int>(s->rztFlags));
    if (s->rztFlags == 2 || (s->rztFlags & 2u) != 0) {
        WKFL_frameResultOut(out, s->result, s->resultLen);
    }
    s->rztFlags = 0;
    if (WKFL_frameSlotGive(&p->f, s) != 0) {
        PTD_LOG(OSA_LOG_ERR, "[%u]ptd_dataQuePut fail! ret:%d\n", p->chn, -1);
        return -1;
    }
    return 0;
}

const WKFL_MODULE kPtd = {
    .k = {"ptd", "%s_%u", PTD_MAGIC, kSlots, "ptd_result", -1, "param invaild\n", "ASSERT\n"},
    .alloc = wkfl::allocOf<Ptd>,
    .free = wkfl::freeOf<Ptd>,
    .nullParam = wkfl::err("param invaild\n"),
    .nullHandle = wkfl::err("param invaild\n"),
    .noObject = wkfl::err("malloc vds object fail!\n"),
    .noLock = wkfl::err("[%u] create mutex fail!\n", wkfl::kChn),
    .svcCfg = wkfl::err("ANLS_svcCfgGet failed!\n"),
    .pdCfg = wkfl::err("ANLS_pdCfgGetInfo failed!\n"),
    .setup = setup,
    .slots = wkfl::SlotsAt::BeforePlugin,
    .slotResultOf = capacityOf,
    .slotDesc = 8,
    .slotsFail = wkfl::err("[%u] OSA_queCreate fail!\n", wkfl::kChn),
    .start = start,
    .console = debugCmd,
    .consoleFail = wkfl::err("[%u] IVF_debugRegister fail!\n", wkfl::kChn),
    .created = wkfl::info("[%u] WKFL_ptdCreate success\n", wkfl::kChn),
    .stop = stop,
    .detach = detach,
    .release = release,
    .unregisterFail = wkfl::err("IVF_debugUnRegister fail!\n"),
    .nullMsg = wkfl::err("param invaild\n"),
    .received = wkfl::info("[%u] ptd cmd=%s\n", wkfl::Args::ChnTag),
    .unknown = wkfl::err("[%u] ptd Unsupport cmd=%s\n", wkfl::Args::ChnTag),
    .configured = wkfl::info("[%u] ptd cmd=%s done\n", wkfl::Args::ChnTag),
    .cmds = kCmds,
    .cmdNum = sizeof kCmds / sizeof kCmds[0],
    .feed = feed,
    .result = result,
    .size = resultSize,
    .foreignFatal = true,
};

}  // namespace

extern "C" const WkfBox* WKFL_ptdRow(void) {
    return wkfl::rowOf<kPtd>();
}
