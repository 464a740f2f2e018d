// The object-detection workflow, row 8 of the workflow table ("Bmd_V2"): two instances of the
// outside detection plug-in through the shared VDS service, the DS (detection and tracking, with
// the per-object snapshot decision of its select-picture callback) and the RS (attributes of
// each exported snapshot). Every DS result that is not a selection output becomes a
// track-information block and a platform push; each selection output goes to the RS and, with
// its attributes (and its related face or plate), becomes a snapshot event. Frames are counted
// blocks: the DS image, each RS submission and each pending snapshot hold one reference, and
// the last reference gives the frame back. Picture mode lets one frame through per ganged-shot
// request; in the linked mode the intrusion workflow of the channel hands its frames over.
#include "app/workflows/workflow_bmd_v2.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "app/dsp/alg_vds.h"
#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/dsp/ivf_debug.h"
#include "app/dsp/ivf_fmm.h"
#include "app/dsp/unicode.h"
#include "app/dsp/utils_cascade.h"
#include "app/dsp/utils_conv.h"
#include "app/dsp/utils_pool.h"
#include "app/dsp/wkfl_comm.h"
#include "app/workflows/wkfl_bytes.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_table.h"
#include "platform/algplugins/zvivs_bmd.h"
#include "platform/sdk/zvop_inter_ai.h"
#include "platform/sdk/zvop_yuv.h"

#define OD_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

namespace {

constexpr uint32_t kMagic = 0x424D4420u;
constexpr uint32_t kRec = BMDV2_SNAP_RECORD;
constexpr uint32_t kFeat = BMDV2_FEATURE_RECORD;
constexpr uint32_t kImages = 200;
constexpr uint32_t kSnapObjs = 100;
constexpr uint32_t kSpNodes = 100;
constexpr uint32_t kTracks = 100;
constexpr uint32_t kEntries = 100;
constexpr uint32_t kOverlayMax = 8832;
constexpr uint32_t kRuleBytes = 208;
constexpr uint64_t kSnapLifeMs = 4000;
constexpr uint32_t kSceneLinked = 24;
constexpr uint32_t kMsgCascade = 11;

enum : uint32_t { T_HUMAN = 1, T_VEHICLE = 2, T_PLATE = 5, T_FACE = 6, T_NONMOTOR = 17 };
enum : uint32_t { RULE_HUMAN = 0, RULE_VEHICLE = 1, RULE_NONMOTOR = 2 };

uint32_t rd32(const void* p) {
    return WKFL_rd32(p);
}
void wr32(void* p, uint32_t v) {
    WKFL_wr32(p, v);
}
int16_t rd16s(const void* p) {
    return WKFL_rd16s(p);
}
void wr16(void* p, uint16_t v) {
    WKFL_wr16(p, v);
}

struct Ctx;
struct LinkCfg;

// The frame block (128 bytes of the pool).
struct Blk {
    uint32_t taskId;
    uint8_t desc[WKFL_FRAME_REC_SIZE];
    uint32_t sec, usec;
};
static_assert(sizeof(Blk) <= 128, "frame block");

struct ImgRec {
    uint64_t submitMs;
    zvivs_pic_v2_t img;
    zvivs_pic_v2_t* pimg;
    Blk* blk;
};

struct Pending {
    uint8_t inUse, ready;
    uint64_t insMs;
    uint64_t snapId;
    Blk* blk;
    uint8_t rec[kRec];
    uint8_t* feature;  // kFeat bytes or null
};

struct Track {
    uint8_t inUse;
    uint32_t id, type;
    int16_t trace[2][4];
    uint8_t idx, len, selMask, exportCnt, outputCnt, state, motion, seen;
    uint32_t unseen;
};

struct SpBase {
    uint32_t kind, type, isUpdated, spCount;
    uint64_t first;
};
struct SpNode {
    uint32_t inUse, objId, idle, relateType, spObjMask, spExportMask, baseNum;
    SpBase base[5];
    uint32_t vehPending;
};

struct Slot {
    uint32_t kind, length;
    uint8_t* block;
};

// A base entry of a DS result.
struct Entry {
    uint32_t id, type;
    int16_t box[4];
    uint8_t state, word24;
};

struct Ctx {
    WKFL_FRAME f;  // first: its magic is the module's; f.lock guards the frames and commands
    uint16_t chn;
    uint8_t enable;
    uint8_t runState, dsMode, taskOrdinary, taskOneShot;
    uint32_t gangedId;
    ALG_VDS_SERVICE* ds;
    uint64_t rsMask;
    ALG_VDS_SERVICE* rs;
    uint32_t gw, gh, gstride, gcstride;
    uint32_t vbNum, attrNum;
    uint32_t ruleCount;
    uint8_t rules[3][kRuleBytes];
    uint8_t scene[136];
    uint8_t module[1448];
    uint8_t privacyEnable;
    uint32_t privacyMask;
    uint8_t filterDirty;
    uint16_t faceSnapThreshold;
    uint8_t strategy[168];
    // result slots
    uint8_t* slotBuf;
    Slot* slots;
    uint32_t slotNum;
    OSA_QueHndl qFree, qBusy;
    UTILS_BLK_POOL* pool;
    uint8_t blkInit;
    ImgRec* images;
    OSA_QueHndl qImages;
    Pending* snaps;
    OSA_MutexHndl snapMutex;
    uint64_t snapCounter;
    OSA_ThrHndl lifeThr;
    std::atomic<uint8_t> lifeRun, lifeExited;  // the life check runs on its own thread
    SpNode* sp;
    OSA_MutexHndl spMutex;
    uint32_t spUsed;
    uint64_t spCalls;
    Track* tracks;
    OSA_MutexHndl recMutex;
    uint32_t moveThr;
    int16_t line[4];
    int16_t dirV[2];
    ZVOP_INTER_AI_ENTRY* privacy;
    uint8_t snps[192];
    OSA_SemHndl gangSem;
    UTILS_CASCADE_NODE* cascade;
    OSA_MutexHndl linkMutex;
    uint16_t boundChn, boundScene;
    uint8_t bound;
    SubIliParam partner;
    struct LinkCfg* linkCfg;   // the per-frame configuration of a partner frame (linked mode)
    Blk* held[UTILS_BLK_MAX];  // partner frames out, under the linked-mode mutex
    uint32_t heldNum;
    // statistics, counted on the data, result and release threads; the teardown waits on them
    std::atomic<uint32_t> in, blkIn, blkOut, snapIn, snapOut, dsIn, dsDone, dsOut, real, select,
        rsIn, rsDone, rsOut;
    uint8_t printProc, printResult, printSnap, printRecord, saveOnce, hrffilter, nmbfilter,
        nmhsenable;
    char savePath[128];
    uint8_t trackBuf[kOverlayMax];
};

bool valid(const Ctx* c) {
    return c != nullptr && c->f.magic == kMagic;
}
int chnOf(const Ctx* c) {
    return static_cast<int>(c->chn);
}
uint32_t sceneParam(const Ctx* c) {
    return static_cast<uint32_t>(c->f.svcCfg.sceneParam);
}

// ---- the shared result size ---------------------------------------------------------------------
std::mutex g_sizeLock;
uint32_t g_resultSize = 0;

uint32_t resultSizeFor(uint32_t attrNum) {
    std::lock_guard<std::mutex> l(g_sizeLock);
    if (g_resultSize == 0) {
        uint32_t a = attrNum * (kRec + kFeat) + 24, b = 11256;
        g_resultSize = (a > b ? a : b) + IVF_fmmCalcSize(4);
    }
    return g_resultSize;
}

// ---- rules -------------------------------------------------------------------------------------
const uint8_t* ruleAt(const Ctx* c, uint32_t which) {
    return c->rules[which];
}
bool ruleOn(const Ctx* c, uint32_t which) {
    return c->rules[which][0] != 0;
}
uint32_t ruleIndexOfType(uint32_t ruleType) {
    if (ruleType == 151) return RULE_HUMAN;
    if (ruleType == 152) return RULE_VEHICLE;
    return ruleType == 153 ? static_cast<uint32_t>(RULE_NONMOTOR) : 3u;
}

bool notAu(const Ctx* c) {
    return std::strncmp(c->f.pdInfo.countryCode, "AU", 2) != 0;
}

// ---- result slots
// --------------------------------------------------------------------------------
Slot* takeSlot(Ctx* c) {
    void* p = nullptr;
    int st = OSA_queGet(c->qFree, &p, OSA_TIMEOUT_NONE);
    if (st != 0 || p == nullptr) {
        OD_LOG(OSA_LOG_ERR, "[%d] OSA_queGet fail, status:%d\n", chnOf(c), st);
        return nullptr;
    }
    auto* s = static_cast<Slot*>(p);
    std::memset(s->block, 0, WKFL_bmdVdsV2SharedResultSize());
    s->kind = 0;
    s->length = WKFL_bmdVdsV2SharedResultSize();
    return s;
}
void freeSlot(Ctx* c, Slot* s) {
    if (OSA_quePut(c->qFree, s, OSA_TIMEOUT_NONE) != 0)
        OD_LOG(OSA_LOG_ERR, "[%d] put hResultFree fail\n", chnOf(c));
}
void busySlot(Ctx* c, Slot* s) {
    s->kind = 2;
    if (OSA_quePut(c->qBusy, s, OSA_TIMEOUT_NONE) != 0) {
        OD_LOG(OSA_LOG_ERR, "[%d] put hResultBusy fail\n", chnOf(c));
        freeSlot(c, s);
    }
}

// ---- frames ------------------------------------------------------------------------------------
uint32_t seqOf(const Blk* b) {
    return rd32(b->desc + 16);
}

void releaseImage(Ctx* c, uint32_t seq) {
    int st = c->f.param.OpReleaseData != nullptr ? c->f.param.OpReleaseData(c->f.param.service, seq)
                                                 : -1;
    if (st != 0) OD_LOG(OSA_LOG_ERR, "[%d] OpReleaseData fail, status:%d\n", chnOf(c), st);
    if (c->printProc) OD_LOG(OSA_LOG_INFO, "[%d] %s seq:%u\n", chnOf(c), "Bmd_releaseImage", seq);
}

// A partner frame's block went: the frame goes back to the partner, unless the unbind gave it
// back already (task 3).
void partnerRelease(Ctx* c, Blk* b) {
    if (sceneParam(c) != kSceneLinked) return;
    const uint32_t seq = seqOf(b);
    OSA_mutexLock(c->linkMutex);
    bool owed = b->taskId == 2;
    for (uint32_t i = 0; i < c->heldNum; ++i)
        if (c->held[i] == b) {
            c->held[i] = c->held[--c->heldNum];
            break;
        }
    if (owed && c->bound && c->partner.OpReleaseData != nullptr) {
        int st = c->partner.OpReleaseData(c->partner.service, seq);
        if (st != 0)
            OD_LOG(OSA_LOG_WARN, "[%d] partner OpReleaseData fail, status:%d\n", chnOf(c), st);
    }
    OSA_mutexUnlock(c->linkMutex);
    if (c->printProc && owed)
        OD_LOG(OSA_LOG_INFO, "[%d] %s seq:%u\n", chnOf(c), "Trovix_onReleaseImage", seq);
}

// The last reference of a frame block: its frame goes back by the block's task.
int blockRelease(void* data, uint64_t user) {
    auto* c = reinterpret_cast<Ctx*>(static_cast<uintptr_t>(user));
    auto* b = static_cast<Blk*>(data);
    if (b == nullptr || c == nullptr) {
        OD_LOG(OSA_LOG_ERR, "invalid args, pBlock:%p pUsrArgs:%p\n", data, static_cast<void*>(c));
        return -1;
    }
    c->blkOut++;
    switch (b->taskId) {
        case 1:
        case 4:
            releaseImage(c, seqOf(b));
            break;
        case 2:
        case 3:
            partnerRelease(c, b);  // 3: a partner frame already given back, or nothing
            break;
        default:
            OD_LOG(OSA_LOG_ERR, "[%d] invalid taskId %d\n", chnOf(c), static_cast<int>(b->taskId));
            DSP_ASSERT_LOG(DSP_MOD_DSP);
            break;
    }
    return 0;
}

Blk* getFrameInfo(Ctx* c, const WKFL_FRAME_REC* d) {
    UTILS_BLK* h = nullptr;
    if (UTILS_blkGet(c->pool, &h, OSA_TIMEOUT_NONE) != 0 || h == nullptr) {
        OD_LOG(OSA_LOG_ERR, "[%d] UTILS_blkGet fail\n", chnOf(c));
        return nullptr;
    }
    auto* b = static_cast<Blk*>(UTILS_blkGetPtr(h));
    std::memset(b, 0, sizeof *b);
    std::memcpy(b->desc, d, WKFL_FRAME_REC_SIZE);
    OSA_TimeVal tv{};
    OSA_getTimeOfDay(&tv);
    b->sec = static_cast<uint32_t>(tv.tv_sec), b->usec = static_cast<uint32_t>(tv.tv_usec);
    c->blkIn++;
    if (c->saveOnce) {
        c->saveOnce = 0;
        char path[256];
        const char* slash = std::strrchr(c->savePath, '/');
        std::string dir =
            slash != nullptr ? std::string(c->savePath, slash - c->savePath) : std::string(".");
        const char* name = slash != nullptr ? slash + 1 : c->savePath;
        // The console names the file: only a file inside the dump directory is written.
        if (WKFL_frameDumpPath(dir.c_str(), name, path, sizeof path) != 0) {
            OD_LOG(OSA_LOG_ERR, "[%d] save path %s refused\n", chnOf(c), c->savePath);
        } else if (d->format != ZVOP_YUV_FMT_NV12 && d->format != ZVOP_YUV_FMT_NV21) {
            OD_LOG(OSA_LOG_ERR, "### don't support this format[%u]!\n", d->format);
        } else if (FILE* f = std::fopen(path, "wb")) {
            size_t luma = static_cast<size_t>(d->height) * d->stride;
            const auto* p = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(d->virAddr));
            if (p != nullptr) std::fwrite(p, 1, luma + luma / 2, f);
            std::fclose(f);
        }
    }
    return b;
}

void putBlock(Blk* b) {
    if (b != nullptr && UTILS_blkPutPtr(b) != 0) DSP_LOG(OSA_LOG_ERR, "UTILS_blkPutPtr fail\n");
}
int refBlock(Ctx* c, Blk* b) {
    UTILS_BLK* h = nullptr;
    if (UTILS_blkPtr2Handle(b, &h) != 0) {
        OD_LOG(OSA_LOG_ERR, "[%d] UTILS_blkPtr2Handle fail\n", chnOf(c));
        return -1;
    }
    return UTILS_blkRef(h);
}

ImgRec* takeImage(Ctx* c, Blk* b) {
    void* p = nullptr;
    if (OSA_queGet(c->qImages, &p, OSA_TIMEOUT_NONE) != 0 || p == nullptr) {
        OD_LOG(OSA_LOG_ERR, "[%d] get QueData fail\n", chnOf(c));
        return nullptr;
    }
    auto* r = static_cast<ImgRec*>(p);
    std::memset(r, 0, sizeof *r);
    r->blk = b;
    r->pimg = &r->img;
    r->submitMs = WKFL_frameNowMs();
    // The block keeps the descriptor at a 4-byte offset: read it through a copy.
    WKFL_FRAME_REC desc;
    std::memcpy(&desc, b->desc, sizeof desc);
    const WKFL_FRAME_REC* d = &desc;
    zvivs_pic_v2_t& img = r->img;
    int cs = d->format == ZVOP_YUV_FMT_NV21 ? 15 : (d->format == ZVOP_YUV_FMT_NV12 ? 12 : 0);
    if (cs == 0) {
        OD_LOG(OSA_LOG_ERR, "[%d] ### ivs_vds's algorithm capture don't support this format[%u]!\n",
               chnOf(c), d->format);
        OSA_quePut(c->qImages, r, OSA_TIMEOUT_NONE);
        return nullptr;
    }
    const uint64_t plane = static_cast<uint64_t>(d->stride) * d->height;
    img.byte_size = sizeof img;
    img.width = d->width, img.height = d->height, img.stride = d->stride, img.channel = 1;
    img.uv_stride = d->stride, img.color_space = cs;
    img.index = d->frmSeq;
    img.fps = static_cast<int32_t>(c->f.svcCfg.viGrpCfg.fixedFps);
    img.buffer_addr1.addr1 = reinterpret_cast<void*>(static_cast<uintptr_t>(d->virAddr));
    img.buffer_addr1.addr2 = reinterpret_cast<void*>(static_cast<uintptr_t>(d->virAddr + plane));
    img.buffer_addr2.addr1 = static_cast<uintptr_t>(d->phyAddr);
    img.buffer_addr2.addr2 = d->phyAddr != 0 ? static_cast<uintptr_t>(d->phyAddr + plane) : 0;
    img.priv = r;
    return r;
}

void giveImage(Ctx* c, ImgRec* r) {
    if (OSA_quePut(c->qImages, r, OSA_TIMEOUT_NONE) != 0)
        OD_LOG(OSA_LOG_ERR, "[%d] put QueData fail\n", chnOf(c));
}

// ---- the DS's filters -------------------------------------------------------------------------
int updateFilters(Ctx* c) {
    int rc = 0;
    uint8_t det[8 + 30 * 4] = {};
    uint32_t n = rd32(c->module + 8);
    if (n > 30) n = 30;
    wr32(det, 1), wr32(det + 4, n);
    std::memcpy(det + 8, c->module + 16, 4 * n);
    uint8_t masks[4 + 10 * (4 + 30 * 4)] = {};
    uint32_t m = WKFL_rd16(c->module + 6);
    if (m > 10) m = 10;
    wr32(masks, m);
    for (uint32_t j = 0; j < m; ++j) {
        const uint8_t* src = c->module + 136 + 128 * j;
        uint32_t pn = rd32(src);
        if (pn > 30) pn = 30;
        uint8_t* dst = masks + 4 + j * (4 + 30 * 4);
        wr32(dst, pn);
        std::memcpy(dst + 4, src + 8, 4 * pn);
    }
    WKFL_REGION_FILTER rec;
    WKFL_frameRegionFilter(&rec, det, masks);
    wr32(rec.more, c->ds->chnIndex);
    int st = c->ds->OpUpdateAlgorithmInfo(c->ds, &rec);
    if (st != 0) {
        OD_LOG(OSA_LOG_ERR, "[%d] set DS region filter fail, status:%d\n", chnOf(c), st);
        rc = -1;
    }
    uint8_t entries[5][20] = {};
    uint32_t ne = 0;
    const uint32_t types[3] = {T_HUMAN, T_VEHICLE, T_NONMOTOR};
    for (uint32_t r = 0; r < 3; ++r) {
        if (!ruleOn(c, r)) continue;
        const uint8_t* rule = ruleAt(c, r);
        wr32(entries[ne], types[r]);
        wr32(entries[ne] + 4, rd32(rule + 144)), wr32(entries[ne] + 8, rd32(rule + 152));
        wr32(entries[ne] + 12, rd32(rule + 148)), wr32(entries[ne] + 16, rd32(rule + 156));
        ne++;
    }
    uint32_t faceSize = rd32(c->scene + 84);
    if (c->scene[80] != 0 && faceSize > 0 && ne < 4) {
        wr32(entries[ne], T_FACE);
        wr32(entries[ne] + 4, c->gw != 0 ? faceSize * 1024 / c->gw : 0);
        wr32(entries[ne] + 8, 1023);
        wr32(entries[ne] + 12, c->gh != 0 ? faceSize * 1024 / c->gh : 0);
        wr32(entries[ne] + 16, 1023);
        ne++;
    }
    if (ne == 0) return rc;
    uint8_t size[128] = {};
    WKFL_frameAlgHead(size, 128, 0x2001);
    WKFL_wrPtr(size + 8, entries), wr32(size + 16, ne), wr32(size + 20, c->ds->chnIndex);
    st = c->ds->OpUpdateAlgorithmInfo(c->ds, size);
    if (st != 0) {
        OD_LOG(OSA_LOG_ERR, "[%d] set DS size filter fail, status:%d\n", chnOf(c), st);
        return -1;
    }
    return rc;
}

void crossLineParams(Ctx* c) {
    c->moveThr = c->gh * 30 / 1024;
    const uint8_t* v = ruleAt(c, RULE_VEHICLE);
    if (!ruleOn(c, RULE_VEHICLE) || v[8] != 4) return;
    for (int i = 0; i < 4; ++i) {
        int32_t u = rd16s(v + 168 + 2 * i);
        c->line[i] =
            static_cast<int16_t>(u * static_cast<int32_t>(i % 2 == 0 ? c->gw : c->gh) / 1024);
    }
    uint8_t dir = v[165];
    int16_t x1 = c->line[0], y1 = c->line[1], x2 = c->line[2], y2 = c->line[3];
    if (dir == 0)
        c->dirV[0] = static_cast<int16_t>(y1 - y2), c->dirV[1] = static_cast<int16_t>(x2 - x1);
    else if (dir == 1)
        c->dirV[0] = static_cast<int16_t>(y2 - y1), c->dirV[1] = static_cast<int16_t>(x1 - x2);
    else
        c->dirV[0] = 0, c->dirV[1] = 0;
    OD_LOG(OSA_LOG_INFO,
           "[%d] CrossSnapLine moveThreshold:%u dir:(%d,%d) snapLine:(%d,%d)->(%d,%d)\n", chnOf(c),
           c->moveThr, c->dirV[0], c->dirV[1], x1, y1, x2, y2);
}

int dsSubmit(Ctx* c, Blk* b, void* perFrame) {
    ImgRec* r = takeImage(c, b);
    if (r == nullptr) return -1;
    const zvivs_pic_v2_t& img = r->img;
    if (static_cast<uint32_t>(img.width) != c->gw || static_cast<uint32_t>(img.height) != c->gh ||
        static_cast<uint32_t>(img.stride) != c->gstride ||
        static_cast<uint32_t>(img.uv_stride) != c->gcstride || c->filterDirty) {
        c->gw = img.width, c->gh = img.height, c->gstride = img.stride, c->gcstride = img.uv_stride;
        c->filterDirty = 0;
        if (updateFilters(c) != 0)
            OD_LOG(OSA_LOG_ERR, "[%d] DS_updateFilterParam fail\n", chnOf(c));
        crossLineParams(c);
    }
    r->img.per_frame_cfg = perFrame;
    auto* list = reinterpret_cast<ZVIVS_IMAGE_S*>(&r->img);
    int st = c->ds->OpProcessImage(c->ds, 1, &list, nullptr);
    if (st != 0) {
        giveImage(c, r);
        OD_LOG(OSA_LOG_ERR, "[%d] ds process fail, status:%d\n", chnOf(c), st);
        return -1;
    }
    c->dsIn++;
    if (c->printProc) OD_LOG(OSA_LOG_INFO, "[%d] ds process seq:%u\n", chnOf(c), seqOf(b));
    return 0;
}

// ---- plug-in records ---------------------------------------------------------------------------
const zvivs_obj_attr_t* relation(const zvivs_pub_obj_info_t& o, uint32_t kind) {
    int n = WKFL_attrCount(&o);
    for (int i = 0; i < n; ++i)
        if (o.attr_data[i] != nullptr && o.attr_data[i]->attrType == kind) return o.attr_data[i];
    return nullptr;
}
// A relation's 32-bit word, 0 when the record is shorter.
uint32_t relWord(const zvivs_obj_attr_t* a, uint32_t off) {
    return a != nullptr && a->byte_size >= off + 4 ? rd32(reinterpret_cast<const uint8_t*>(a) + off)
                                                   : 0;
}
bool relBox(const zvivs_obj_attr_t* a, uint32_t off, int16_t box[4]) {
    if (a == nullptr || a->byte_size < off + 8) return false;
    std::memcpy(box, reinterpret_cast<const uint8_t*>(a) + off, 8);
    return true;
}

bool isSelection(const zvivs_vds_result_t* r) {
    return r->obj_nr == 1 && r->obj_ptr != nullptr && relation(r->obj_ptr[0], 115) != nullptr;
}

// The base entries of a DS result: every box relation of every object.
uint32_t baseEntries(const zvivs_vds_result_t* r, Entry* out) {
    uint32_t n = 0;
    const int32_t objs = r->obj_ptr != nullptr ? r->obj_nr : 0;
    for (int32_t k = 0; k < objs && n < kEntries; ++k) {
        const zvivs_pub_obj_info_t& o = r->obj_ptr[k];
        if (o.type == T_HUMAN && o.sub_type != 5) continue;
        int na = WKFL_attrCount(&o);
        for (int i = 0; i < na && n < kEntries; ++i) {
            const zvivs_obj_attr_t* a = o.attr_data[i];
            if (a == nullptr) continue;
            Entry e{o.id, 0, {}, static_cast<uint8_t>(o.state), static_cast<uint8_t>(o.conf)};
            bool ok = false;
            switch (a->attrType) {
                case 49:
                    e.type = T_FACE;
                    ok = relWord(a, ZVBMD_FACEBOX_SKIP_A) != 1 &&
                         relWord(a, ZVBMD_FACEBOX_SKIP_B) != 1 &&
                         relBox(a, ZVBMD_FACEBOX_RECT, e.box);
                    break;
                case 59:
                    e.type = T_HUMAN;
                    ok = relWord(a, 28) != 1 && relWord(a, 36) != 1 &&
                         relBox(a, ZVBMD_TRACK_RECT, e.box);
                    break;
                case 58:
                case 61:
                    e.type = a->attrType == 58 ? T_VEHICLE : T_NONMOTOR;
                    ok = relWord(a, 28) != 1 && relWord(a, 40) != 1 &&
                         relBox(a, ZVBMD_TRACK_RECT, e.box);
                    break;
                case 68:
                    e.type = T_PLATE;
                    ok = relWord(a, 24) != 1 && relWord(a, 32) != 1 &&
                         relBox(a, ZVBMD_PTRACK_RECT, e.box);
                    break;
                default:
                    break;
            }
            if (ok) out[n++] = e;
        }
    }
    return n;
}

// ---- tracking records --------------------------------------------------------------------------
Track* trackOf(Ctx* c, uint32_t id, uint32_t type) {
    for (uint32_t i = 0; i < kTracks; ++i)
        if (c->tracks[i].inUse && c->tracks[i].id == id && c->tracks[i].type == type)
            return &c->tracks[i];
    return nullptr;
}
Track* trackNew(Ctx* c, uint32_t id, uint32_t type) {
    for (uint32_t i = 0; i < kTracks; ++i)
        if (!c->tracks[i].inUse) {
            c->tracks[i] = Track{};
            c->tracks[i].inUse = 1, c->tracks[i].id = id, c->tracks[i].type = type;
            if (c->printRecord) OD_LOG(OSA_LOG_INFO, "[%d] record objId:%u new\n", chnOf(c), id);
            return &c->tracks[i];
        }
    return nullptr;
}
// Record-deletion test after state 3.
void trackMaybeFree(Ctx* c, Track* t) {
    bool del = (t->selMask & 1) ? t->outputCnt > t->exportCnt : t->outputCnt >= t->exportCnt;
    if (!del) return;
    if (c->printRecord)
        OD_LOG(OSA_LOG_INFO,
               "[%d] record objId:%u del selectMask:%#x exportCnt:%d outputCnt:%d motion:%d\n",
               chnOf(c), t->id, t->selMask, t->exportCnt, t->outputCnt, t->motion);
    *t = Track{};
}
const int16_t* newestTrace(const Track* t) {
    if (t->len == 0) return nullptr;
    if (t->len == 1) return t->trace[0];
    return t->trace[t->idx ^ 1];
}
bool moved(const Ctx* c, const int16_t* box, const int16_t* tr) {
    auto far = [&](int a, int b) {
        return static_cast<uint32_t>(a > b ? a - b : b - a) >= c->moveThr;
    };
    return (far(box[0], tr[0]) || far(box[1], tr[1])) && (far(box[2], tr[2]) || far(box[3], tr[3]));
}
bool segCross(int ax, int ay, int bx, int by, int cx, int cy, int dx, int dy) {
    auto cross = [](long ox, long oy, long px, long py, long qx, long qy) {
        return (px - ox) * (qy - oy) - (py - oy) * (qx - ox);
    };
    long d1 = cross(cx, cy, dx, dy, ax, ay), d2 = cross(cx, cy, dx, dy, bx, by);
    long d3 = cross(ax, ay, bx, by, cx, cy), d4 = cross(ax, ay, bx, by, dx, dy);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    auto on = [](long ox, long oy, long px, long py, long qx, long qy) {
        return qx >= (ox < px ? ox : px) && qx <= (ox > px ? ox : px) &&
               qy >= (oy < py ? oy : py) && qy <= (oy > py ? oy : py);
    };
    return (d1 == 0 && on(cx, cy, dx, dy, ax, ay)) || (d2 == 0 && on(cx, cy, dx, dy, bx, by)) ||
           (d3 == 0 && on(ax, ay, bx, by, cx, cy)) || (d4 == 0 && on(ax, ay, bx, by, dx, dy));
}
bool boxTouchesLine(const Ctx* c, const int16_t* b) {
    const int l = b[0], t = b[1], r = b[2], d = b[3];
    const int16_t* L = c->line;
    return segCross(l, t, l, d, L[0], L[1], L[2], L[3]) ||
           segCross(l, d, r, d, L[0], L[1], L[2], L[3]) ||
           segCross(r, t, r, d, L[0], L[1], L[2], L[3]) ||
           segCross(l, t, r, t, L[0], L[1], L[2], L[3]);
}
uint8_t vehicleDirection(const Track* t) {
    if (t->len < 2) return 0;
    const int16_t* n = t->trace[t->idx ^ 1];
    const int16_t* o = t->trace[t->idx];
    int dy = (n[1] + n[3]) - (o[1] + o[3]), dx = (n[0] + n[2]) - (o[0] + o[2]);
    if ((dy < 0 ? -dy : dy) < (dx < 0 ? -dx : dx)) return dx < 0 ? 3 : 4;
    return dy < 0 ? 1 : 2;
}

// ---- the select-picture decision ----------------------------------------------------------------
uint32_t kindBit(uint32_t type) {
    switch (type) {
        case T_FACE:
            return 1;
        case T_PLATE:
            return 2;
        case T_HUMAN:
        case T_NONMOTOR:
            return 4;
        case T_VEHICLE:
            return 8;
        default:
            return 0;
    }
}

int selectPicture(void* user, void* rec, void*, int* flag) {
    auto* c = static_cast<Ctx*>(user);
    auto* info = static_cast<zvivs_select_pic_info_t*>(rec);
    if (c == nullptr || info == nullptr || flag == nullptr) {
        OD_LOG(OSA_LOG_ERR, "Invalid args, pUsrObj:%p cur:%p process:%p\n", user, rec,
               static_cast<void*>(flag));
        return -1;
    }
    // The service hands the plug-in's 64-bit mask through as an int pointer.
    uint64_t mask = 0;
    std::memcpy(&mask, flag, 4);
    OSA_mutexLock(c->spMutex);
    if (c->spUsed > 0 && ++c->spCalls > 1000) {
        for (uint32_t i = 0; i < kSpNodes; ++i) {
            SpNode& n = c->sp[i];
            if (!n.inUse || ++n.idle <= 3) continue;
            OD_LOG(OSA_LOG_DBG, "BMD[chn:%d]delete sp node, id %d, yuvChnId %d, objSpNum %d\n",
                   chnOf(c), static_cast<int>(n.objId), chnOf(c), static_cast<int>(c->spUsed));
            n = SpNode{};
            c->spUsed--;
        }
        c->spCalls = 0;
    }
    OSA_mutexUnlock(c->spMutex);
    const uint32_t id = info->obj_id, type = info->type, state = info->state;
    OSA_mutexLock(c->recMutex);
    Track* t = trackOf(c, id, type);
    if (type == T_VEHICLE && ruleOn(c, RULE_VEHICLE)) {
        const uint8_t* v = ruleAt(c, RULE_VEHICLE);
        if (v[3] != 0 && info->incomplete != 0) {
            mask = 0;
        } else if (v[8] == 4) {
            mask = 0;
            const int16_t* tr = t != nullptr ? newestTrace(t) : nullptr;
            if (t != nullptr && (state == 1 || state == 2) && t->exportCnt == 0 && tr != nullptr &&
                boxTouchesLine(c, info->rect) && moved(c, info->rect, tr)) {
                if (v[165] == 2) {
                    mask = 12;
                } else {
                    int bx = (info->rect[0] + info->rect[2]) / 2,
                        by = (info->rect[1] + info->rect[3]) / 2;
                    int tx = (tr[0] + tr[2]) / 2, ty = (tr[1] + tr[3]) / 2;
                    if ((bx - tx) * c->dirV[0] + (by - ty) * c->dirV[1] > 0) mask = 12;
                }
            }
        }
    }
    if (type == T_VEHICLE) {
        if (t == nullptr) t = trackNew(c, id, type);
        if (t != nullptr) {
            t->state = static_cast<uint8_t>(state), t->seen = 1;
            if (state == 1 || state == 2) {
                if (t->len == 0) {
                    std::memcpy(t->trace[0], info->rect, 8);
                    t->len = 1, t->idx = 1;
                } else if (moved(c, info->rect, newestTrace(t))) {
                    t->motion = 1;
                    if (t->len == 1) {
                        std::memcpy(t->trace[1], info->rect, 8);
                        t->len = 2, t->idx = 0;
                    } else {
                        std::memcpy(t->trace[t->idx], info->rect, 8);
                        t->idx ^= 1;
                    }
                    if (c->printRecord)
                        OD_LOG(OSA_LOG_INFO, "[%d] record objId:%u add trace:%d,%d,%d,%d len:%d\n",
                               chnOf(c), id, info->rect[0], info->rect[1], info->rect[2],
                               info->rect[3], t->len);
                }
            }
            uint64_t f = mask;
            if ((f & 1) && info->best == 1 && (state == 1 || state == 2)) t->selMask |= 1;
            if ((f & 4) && (state == 1 || state == 2 || (t->selMask & 1))) {
                t->selMask &= static_cast<uint8_t>(~1u);
                t->exportCnt++;
            }
            t->selMask |= static_cast<uint8_t>(f & 8);
            if (t->selMask & 8) t->selMask &= static_cast<uint8_t>(~1u);
            if (state == 3) trackMaybeFree(c, t);
        }
    }
    if (type == T_FACE) {
        if (info->quality_summary < static_cast<float>(c->faceSnapThreshold)) {
            mask = 0;
        } else if (c->scene[80] != 0 && static_cast<int8_t>(c->scene[81]) > 0 &&
                   (info->yaw < 0 ? -info->yaw : info->yaw) > static_cast<int8_t>(c->scene[81])) {
            mask = 0;
        }
    }
    OSA_mutexUnlock(c->recMutex);
    auto done = [&](int rc) {
        uint32_t w = static_cast<uint32_t>(mask);
        std::memcpy(flag, &w, 4);
        return rc;
    };
    if (mask == 0) return done(0);
    const uint32_t rel = info->obj_relate;
    int rule = -1;
    if ((type == T_HUMAN || type == T_FACE) && rel <= 1) rule = RULE_HUMAN;
    if ((type == T_VEHICLE || type == T_PLATE) && rel <= 1) rule = RULE_VEHICLE;
    if (type == T_NONMOTOR || (type == T_FACE && rel == 2) || (type == T_PLATE && rel == 3))
        rule = RULE_NONMOTOR;
    if (rule < 0) return done(0);
    const uint8_t* rr = ruleAt(c, static_cast<uint32_t>(rule));
    const uint32_t optimal = WKFL_rd16(rr + 6);
    if (optimal == 0 || rr[8] != 1) return done(0);
    OSA_mutexLock(c->spMutex);
    SpNode* n = nullptr;
    for (uint32_t i = 0; i < kSpNodes && n == nullptr; ++i)
        if (c->sp[i].inUse && c->sp[i].objId == id) n = &c->sp[i];
    if (n == nullptr) {
        for (uint32_t i = 0; i < kSpNodes && n == nullptr; ++i)
            if (!c->sp[i].inUse) n = &c->sp[i];
        if (n == nullptr) {
            OSA_mutexUnlock(c->spMutex);
            OD_LOG(OSA_LOG_ERR, "BMD[chn:%d]pSnapInfo has no idle buffer!\n", chnOf(c));
            OD_LOG(OSA_LOG_ERR, "BMD[chn:%d]bmdVds_objSpGetInfoBuf fail, status: %d!\n", chnOf(c),
                   -1);
            return done(0);
        }
        *n = SpNode{};
        n->inUse = 1, n->objId = id;
        c->spUsed++;
        if (c->printRecord)
            OD_LOG(OSA_LOG_INFO, "BMD[chn:%d]add sp node, id %d(cur:%d), objSpNum %d\n", chnOf(c),
                   static_cast<int>(id), static_cast<int>(id), static_cast<int>(c->spUsed));
    }
    n->idle = 0;
    const uint32_t k = kindBit(type);
    const bool modesOn = notAu(c) && sceneParam(c) != kSceneLinked;
    const bool vehMode = k == 8 && modesOn, plateMode = k == 2 && modesOn;
    if (n->spExportMask & k) {
        if (!(state != 3 && n->vehPending && vehMode)) mask = 8;
        OSA_mutexUnlock(c->spMutex);
        return done(0);
    }
    if (state == 3 && n->vehPending && vehMode && (n->spObjMask & 2)) {
        mask |= 12;
        OSA_mutexUnlock(c->spMutex);
        return done(0);
    }
    SpBase* e = nullptr;
    for (uint32_t i = 0; i < n->baseNum; ++i)
        if (n->base[i].kind == k) e = &n->base[i];
    if (e != nullptr) {
        if (e->type != type) {
            OD_LOG(OSA_LOG_INFO, "BMD[chn:%d]obj_type change oldtype %d, nowtype %d\n", chnOf(c),
                   static_cast<int>(e->type), static_cast<int>(type));
            e->type = type;
        }
        if (info->is_updated == 1) {
            e->isUpdated = 1;
            n->spObjMask |= k;
            if (plateMode) n->spExportMask = 0;
        }
    } else {
        if (n->baseNum >= 5) {
            OSA_mutexUnlock(c->spMutex);
            OD_LOG(OSA_LOG_ERR, "spBaseInfo num is too larger than memSpace.\n");
            return done(0);
        }
        e = &n->base[n->baseNum++];
        *e = SpBase{k, type, info->is_updated, 0, 0};
        if (plateMode) n->spExportMask = 0;
        if (info->is_updated == 1) n->spObjMask |= k;
    }
    if (e->isUpdated == 1) {
        e->spCount++;
        if (e->first == 0) e->first = WKFL_frameNowMs();
    }
    if (!(n->relateType != 0 && rel == 0)) n->relateType = rel;
    const uint32_t fps = c->f.svcCfg.viGrpCfg.fixedFps;
    const uint32_t H = (k == 8 && vehMode && rel == 0) ? fps * 300 : optimal * fps;
    if (c->printRecord)
        OD_LOG(OSA_LOG_INFO,
               "BMD[chn:%d] Optimal info\n  Alg: frame_id %d, obj_id %d, obj_type %d, obj_relate "
               "%d, camera_id %d, "
               "is_updated %d, count %d, quality_summary %d\n  Sys: spCount %d, isUpdated %d, "
               "spObjMask 0x%x, "
               "spExportMask 0x%x, spBaseInfoNum %d, relateType %d, ruleIndex %d, optimalTime %d, "
               "fixedFps %d, "
               "threshold %d\n",
               chnOf(c), static_cast<int>(info->frame_id), static_cast<int>(id),
               static_cast<int>(type), static_cast<int>(rel), static_cast<int>(info->camera_id),
               static_cast<int>(info->is_updated), static_cast<int>(info->count),
               static_cast<int>(info->quality_summary), static_cast<int>(e->spCount),
               static_cast<int>(e->isUpdated), n->spObjMask, n->spExportMask,
               static_cast<int>(n->baseNum), static_cast<int>(n->relateType), rule,
               static_cast<int>(optimal), static_cast<int>(fps), static_cast<int>(H));
    if (H == 0 || e->spCount == 0 || e->spCount % H != 0) {
        OSA_mutexUnlock(c->spMutex);
        return done(0);
    }
    const uint32_t seen = n->spObjMask, exp = n->spExportMask;
    auto seenNot = [&](uint32_t bit) { return (seen & bit) && !(exp & bit); };
    bool wait = (type == T_HUMAN && seenNot(1)) || (type == T_VEHICLE && seenNot(2)) ||
                (type == T_NONMOTOR && ((rel == 2 && seenNot(1)) || (rel == 3 && seenNot(2)) ||
                                        (rel == 4 && (seen & 1) && !(exp & 2))));
    if (wait) {
        if (c->printRecord)
            OD_LOG(OSA_LOG_INFO, "BMD[chn:%d]jump result ObjType %d\n", chnOf(c),
                   static_cast<int>(type));
        OSA_mutexUnlock(c->spMutex);
        return done(0);
    }
    bool related = (type == T_PLATE && rel == 1 && seenNot(8)) ||
                   (type == T_PLATE && rel == 3 && seenNot(4)) || (type == T_FACE && seenNot(4));
    if (related) {
        info->out_all_relate_obj = 1;
        n->spExportMask = n->spObjMask;
    } else {
        info->out_all_relate_obj = 0;
        n->spExportMask |= k;
    }
    OD_LOG(OSA_LOG_DBG, "BMD[chn:%d]id=%d in sp flow, relate=%d, relateType=%d\n", chnOf(c),
           static_cast<int>(id), static_cast<int>(rel), static_cast<int>(n->relateType));
    mask |= 4;
    if (rel != 0 || !vehMode) {
        mask |= 12;
        if (plateMode) n->vehPending = 0;
    } else {
        n->vehPending = 1;
    }
    if (c->printRecord)
        OD_LOG(OSA_LOG_INFO,
               "BMD[chn:%d]obj_id:%d, objtype:%d, camera_id:%d, export pProcessMsk 0x%x, "
               "out_all_relate_obj %d\n",
               chnOf(c), static_cast<int>(id), static_cast<int>(type),
               static_cast<int>(info->camera_id), static_cast<unsigned>(mask),
               info->out_all_relate_obj);
    OSA_mutexUnlock(c->spMutex);
    return done(0);
}

// ---- track information and the platform push
// -----------------------------------------------------
struct Pair {
    int main, second;  // entry indexes, -1 none
};

void overlayBox(uint8_t* p, const int16_t* b) {
    wr16(p, static_cast<uint16_t>(4 * (b[0] + b[2]))),
        wr16(p + 2, static_cast<uint16_t>(4 * (b[1] + b[3])));
    wr16(p + 4, static_cast<uint16_t>(4 * (b[2] - b[0]))),
        wr16(p + 6, static_cast<uint16_t>(4 * (b[3] - b[1])));
}

// Appends one overlay element; false when the record is full.
bool overlayAdd(uint8_t* ov, const Entry& e, uint32_t type, uint32_t id, bool vehicleForm) {
    uint16_t len = WKFL_rd16(ov + 2);
    uint32_t size = vehicleForm ? 44 : 36;
    if (len + size > kOverlayMax) return false;
    uint8_t* p = ov + len;
    std::memset(p, 0, size);
    p[4] = 1, p[8] = static_cast<uint8_t>(type);
    wr16(p + 10, static_cast<uint16_t>(size - 8));
    wr32(p + 12, id);
    if (vehicleForm) {
        overlayBox(p + 16, e.box);
        p[24] = 1, p[25] = e.state;
        wr32(p + 28, 0x01001084u);
        overlayBox(p + 36, e.box);
    } else {
        p[16] = e.state;
        wr32(p + 20, 0x01001084u);
        overlayBox(p + 28, e.box);
    }
    wr16(ov + 2, static_cast<uint16_t>(len + size));
    ov[4]++;
    return true;
}

int32_t clamp8191(int32_t v) {
    return v < 0 ? 0 : (v > 8191 ? 8191 : v);
}

void pushBoxes(Ctx* c, const Blk* b, const zvivs_vds_result_t* r, const Entry* es,
               const Pair* pairs, uint32_t np) {
    if (c->f.pushResult == nullptr) {
        OD_LOG(OSA_LOG_DBG, "[%d] ZVOP_INTER_AI_pushResult not found\n", chnOf(c));
        return;
    }
    uint32_t n = 0;
    auto add = [&](uint32_t id, uint16_t part, const int16_t* box, int quarter) {
        if (n >= kEntries) return;
        ZVOP_INTER_AI_ENTRY& e = c->privacy[n++];
        std::memset(&e, 0, sizeof e);
        int w = box[2] - box[0], h = box[3] - box[1];
        int dx = quarter ? w / 4 : w / 2, dy = quarter ? h / 4 : h / 2;
        e.size = 88, e.objKind = part, e.objId = id;
        e.x1 = clamp8191((box[0] - dx) * 8), e.y1 = clamp8191((box[1] - dy) * 8);
        e.x2 = clamp8191((box[2] + dx) * 8), e.y2 = clamp8191((box[3] + dy) * 8);
        if (c->printResult)
            OD_LOG(OSA_LOG_INFO, "[%d] privacy objId:%u objType:%d part:%u rect:%d,%d,%d,%d\n",
                   chnOf(c), id, 0, part, e.x1, e.y1, e.x2, e.y2);
    };
    ZVOP_INTER_AI_BLOCK blk{};
    blk.kind = ZVOP_INTER_AI_KIND_BOXES;
    if (!c->privacyEnable) {
        blk.flag = 0;
        for (uint32_t i = 0; i < np; ++i) {
            int s = pairs[i].second;
            if (s < 0 || es[s].type != T_FACE || (es[s].state != 1 && es[s].state != 2)) continue;
            add(es[s].id, 1, es[s].box, 0);
        }
    } else {
        blk.flag = 1;
        const int32_t objs = r->obj_ptr != nullptr ? r->obj_nr : 0;
        for (int32_t k = 0; k < objs && n < kEntries; ++k) {
            const zvivs_pub_obj_info_t& o = r->obj_ptr[k];
            if ((o.type != T_HUMAN && o.type != T_NONMOTOR) || o.state == 3) continue;
            int16_t face[4], body[4], part[3][4];
            bool hasFace = relBox(relation(o, 49), ZVBMD_FACEBOX_RECT, face);
            const zvivs_obj_attr_t* bodyRel = relation(o, 59);
            if (bodyRel == nullptr) bodyRel = relation(o, 61);
            bool hasBody = relBox(bodyRel, ZVBMD_TRACK_RECT, body);
            bool hasPart[3] = {false, false, false};
            int na = WKFL_attrCount(&o);
            for (int i = 0; i < na; ++i) {
                const zvivs_obj_attr_t* a = o.attr_data[i];
                if (a == nullptr || a->attrType != 92) continue;
                uint32_t sub = relWord(a, 8);
                if (sub >= 1 && sub <= 3 && !hasPart[sub - 1])
                    hasPart[sub - 1] = relBox(a, 16, part[sub - 1]);
            }
            const int16_t* pick = nullptr;
            uint16_t as = 0;
            if (c->privacyMask & 0x2) {
                pick = hasBody      ? body
                       : hasPart[2] ? part[2]
                       : hasPart[1] ? part[1]
                       : hasPart[0] ? part[0]
                       : hasFace    ? face
                                    : nullptr;
                as = 2;
            } else if (c->privacyMask & 0x40) {
                pick = hasFace      ? face
                       : hasPart[0] ? part[0]
                       : hasPart[1] ? part[1]
                       : hasPart[2] ? part[2]
                       : hasBody    ? body
                                    : nullptr;
                as = 1;
            }
            if (pick != nullptr) add(o.id, as, pick, 1);
        }
    }
    blk.entryNum = static_cast<uint16_t>(n);
    blk.entries = c->privacy;
    ZVOP_INTER_AI_RESULT res{};
    res.size = 64, res.chn = c->chn, res.frmSeq = seqOf(b), res.blocks = &blk, res.blockNum = 1;
    if (c->f.pushResult(&res) != 0)
        OD_LOG(OSA_LOG_ERR, "[%d] ZVOP_INTER_AI_pushResult failed\n", chnOf(c));
}

// The base entries of a DS result and their pairs (a main object with its face or plate); the
// pair count.
uint32_t pairUp(const zvivs_vds_result_t* r, Entry* es, Pair* pairs) {
    const uint32_t ne = baseEntries(r, es);
    uint32_t np = 0;
    auto isMain = [](uint32_t t) { return t == T_HUMAN || t == T_VEHICLE || t == T_NONMOTOR; };
    for (uint32_t i = 0; i < ne; ++i) {
        int found = -1;
        for (uint32_t p = 0; p < np && found < 0; ++p) {
            int other = isMain(es[i].type) ? pairs[p].second : pairs[p].main;
            int self = isMain(es[i].type) ? pairs[p].main : pairs[p].second;
            if (self < 0 && other >= 0 && es[other].id == es[i].id) found = static_cast<int>(p);
        }
        if (found < 0) {
            if (np >= kEntries) continue;
            pairs[np] = Pair{-1, -1};
            found = static_cast<int>(np++);
        }
        (isMain(es[i].type) ? pairs[found].main : pairs[found].second) = static_cast<int>(i);
    }
    // Kept: pairs with a main, and faces alone; a lone plate is dropped.
    uint32_t kept = 0;
    for (uint32_t p = 0; p < np; ++p) {
        bool keep =
            pairs[p].main >= 0 || (pairs[p].second >= 0 && es[pairs[p].second].type == T_FACE);
        if (keep) pairs[kept++] = pairs[p];
    }
    np = kept;
    return np;
}

// The track-information block of the pairs in `block` (cap bytes); 0 and its length, or -1.
int writeTrackBlock(Ctx* c, const Blk* b, const Entry* es, const Pair* pairs, uint32_t np,
                    uint8_t* block, uint32_t cap, uint32_t* length) {
    int rc = -1;
    auto idOf = [&](int i) {
        return es[i].id + (es[i].type == T_FACE ? 100000u : es[i].type == T_PLATE ? 200000u : 0u);
    };
    IVF_FMM_HANDLE fmm = nullptr;
    if (WKFL_comm_fmmBind(&fmm, block, cap, 4, BMDV2_AREA_TYPE) != 0) {
        OD_LOG(OSA_LOG_ERR, "[%d] IVF_fmmCreate fail\n", chnOf(c));
    } else {
        uint8_t* s0 = static_cast<uint8_t*>(WKFL_comm_fmmGet(fmm, 16, 0));
        uint32_t humans = 0;
        if (ruleOn(c, RULE_HUMAN))
            for (uint32_t p = 0; p < np; ++p)
                if (pairs[p].main >= 0 && es[pairs[p].main].type == T_HUMAN) humans++;
        uint8_t* s1 = s0 != nullptr
                          ? static_cast<uint8_t*>(WKFL_comm_fmmGet(fmm, 8 + 24 * humans, 1))
                          : nullptr;
        // The overlay record: humans and their faces, vehicles and plates, non-motors and
        // faces.
        uint8_t* ov = c->trackBuf;
        std::memset(ov, 0, 32);
        ov[0] = 103;
        wr16(ov + 2, 32);
        bool full = false;
        for (uint32_t p = 0; p < np && !full; ++p) {
            int m = pairs[p].main, sec = pairs[p].second;
            if (m < 0) {
                if (sec >= 0 && (ruleOn(c, RULE_HUMAN) || ruleOn(c, RULE_NONMOTOR)))
                    full = !overlayAdd(ov, es[sec], T_FACE, idOf(sec), false);
                continue;
            }
            uint32_t t = es[m].type;
            uint32_t rule = t == T_HUMAN     ? RULE_HUMAN
                            : t == T_VEHICLE ? RULE_VEHICLE
                                             : RULE_NONMOTOR;
            if (!ruleOn(c, rule)) continue;
            full = !overlayAdd(ov, es[m], t, es[m].id, t == T_VEHICLE);
            if (!full && sec >= 0)
                full = !overlayAdd(ov, es[sec], es[sec].type, idOf(sec), es[sec].type == T_PLATE);
        }
        uint16_t ovLen = WKFL_rd16(ov + 2);
        // An overlay record without elements makes no section: the frame memory registers no
        // empty area (asking for one only logs its refusal), so it is not asked for.
        uint8_t* s2 = s1 != nullptr && ovLen > 32
                          ? static_cast<uint8_t*>(WKFL_comm_fmmGet(fmm, ovLen, 2))
                          : nullptr;
        if (s0 == nullptr || s1 == nullptr || (ovLen > 32 && s2 == nullptr)) {
            OD_LOG(OSA_LOG_ERR, "[%d] IVF_fmmAddShdr fail\n", chnOf(c));
        } else {
            std::memset(s0, 0, 16);
            wr32(s0 + 4, seqOf(b)), wr32(s0 + 8, b->sec), wr32(s0 + 12, b->usec);
            wr32(s1, seqOf(b)), wr32(s1 + 4, humans);
            const uint8_t* hr = ruleAt(c, RULE_HUMAN);
            uint32_t h = 0;
            for (uint32_t p = 0; p < np && h < humans; ++p) {
                int m = pairs[p].main;
                if (m < 0 || es[m].type != T_HUMAN) continue;
                uint8_t* e = s1 + 8 + 24 * h++;
                std::memset(e, 0, 24);
                wr32(e, es[m].id), wr32(e + 4, T_HUMAN);
                std::memcpy(e + 8, es[m].box, 8);
                wr16(e + 16, hr[1]), wr16(e + 18, hr[2]);
                e[20] = es[m].state;
            }
            if (ovLen > 32) std::memcpy(s2, ov, ovLen);
            *length =
                static_cast<uint32_t>(static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, 0)) - block) +
                IVF_fmmGetTailSize(fmm);
            rc = 0;
        }
        WKFL_comm_fmmUnBind(fmm);
    }
    return rc;
}

int reportTrackInfo(Ctx* c, Blk* b, const zvivs_vds_result_t* r) {
    Entry es[kEntries];
    Pair pairs[kEntries];
    const uint32_t np = pairUp(r, es, pairs);
    int rc = -1;
    Slot* s = takeSlot(c);
    if (s != nullptr) {
        rc = writeTrackBlock(c, b, es, pairs, np, s->block, WKFL_bmdVdsV2SharedResultSize(),
                             &s->length);
        if (rc == 0)
            busySlot(c, s);
        else
            freeSlot(c, s);
    }
    if (rc != 0) OD_LOG(OSA_LOG_ERR, "[%d] Bmd_reportTrackInfo fail\n", chnOf(c));
    pushBoxes(c, b, r, es, pairs, np);
    return rc;
}

// ---- snapshot records --------------------------------------------------------------------------
// Snapshot record fields.
enum : uint32_t {
    S_ID = 0,
    S_TYPE = 4,
    S_BOX = 8,
    S_REL_ID = 16,
    S_REL_NUM = 20,
    S_STATE = 21,
    S_W24 = 22,
    S_TIME = 24,
    S_UUID = 32,
    S_SEQ = 56,
    S_RULE_ID = 60,
    S_RULE_TYPE = 61,
    S_ATTR = 72,
};

uint32_t plateRgb(uint32_t color, uint32_t algType) {
    if (algType == 42 || algType == 43) return 0x90EE90u;
    uint8_t rgb[3] = {0, 0, 0};
    if (UTILS_plateColorToRgb(color, rgb) != 0) return 0;
    return static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
}

void setRule(Ctx* c, uint8_t* rec, uint32_t which) {
    if (which > 2) return;
    rec[S_RULE_ID] = c->rules[which][1], rec[S_RULE_TYPE] = c->rules[which][2];
}

// The person attributes of a human record (60) or a rider record at dst: bits, age, hat type,
// clothes and colours, each only when its valid bit is set. A rider has no umbrella or carried
// object.
void humanAttrs(const Ctx* c, const uint8_t* hm, uint32_t size, uint8_t* a, bool rider) {
    if (hm == nullptr || size < ZVBMD_HUMAN_BYTES) return;
    const uint32_t fl = zvbmd_u32(hm, size, ZVBMD_FLAGS);
    auto on = [&](uint32_t bitNo) { return (fl >> bitNo) & 1u; };
    auto val = [&](uint32_t off) { return zvbmd_u32(hm, size, off); };
    uint16_t bits = 0;
    if (on(ZVBMD_HUMAN_F_GENDER)) {
        uint32_t g = val(ZVBMD_HUMAN_GENDER);
        bits |= static_cast<uint16_t>(g == 0 ? 1 : (g == 1 ? 2 : 0));
    }
    if (on(ZVBMD_HUMAN_F_BAG))
        bits |= static_cast<uint16_t>(((val(ZVBMD_HUMAN_BAG) + 1) & 3u) << 2);
    if (!rider && on(ZVBMD_HUMAN_F_UMBRELLA))
        bits |= static_cast<uint16_t>(((val(ZVBMD_HUMAN_UMBRELLA) + 1) & 3u) << 4);
    if (!rider && on(ZVBMD_HUMAN_F_CARRIER))
        bits |= static_cast<uint16_t>(((val(ZVBMD_HUMAN_CARRIER) + 1) & 3u) << 6);
    if (on(ZVBMD_HUMAN_F_HAT)) {
        const int32_t h = static_cast<int32_t>(val(ZVBMD_HUMAN_HAT));
        bits |= static_cast<uint16_t>((h == 0 ? 1u : (h >= 1 && h <= 3 ? 2u : 0u)) << 8);
        static const uint8_t kHatType[4] = {0, 1, 3, 2};
        if (h >= -1 && h <= 3)
            a[3] = h < 0 ? 0 : kHatType[h];
        else
            OD_LOG(OSA_LOG_WARN, "not support hat state %u\n", static_cast<unsigned>(h));
    }
    if (on(ZVBMD_HUMAN_F_AGE)) {
        static const uint8_t kAge[5] = {0, 10, 20, 30, 60};
        uint32_t cls = val(ZVBMD_HUMAN_AGE);
        a[2] = cls < 5 ? kAge[cls] : 0;
    }
    // A rider's bits have no orientation: the non-motor vehicle carries its own.
    if (!rider && on(ZVBMD_HUMAN_F_ORIENTATION))
        bits |= static_cast<uint16_t>((val(ZVBMD_HUMAN_ORIENTATION) & 3u) << 10);
    wr16(a, bits);
    if (on(ZVBMD_HUMAN_F_UPPER)) a[4] = static_cast<uint8_t>(val(ZVBMD_HUMAN_UPPER));
    if (on(ZVBMD_HUMAN_F_LOWER)) a[5] = static_cast<uint8_t>(val(ZVBMD_HUMAN_LOWER));
    if (on(ZVBMD_HUMAN_F_HAIR)) {
        static const uint8_t kHair[8] = {0, 2, 1, 3, 4, 5, 6, 7};
        const uint32_t cls = val(ZVBMD_HUMAN_HAIR);
        a[7] = cls < 8 ? kHair[cls] : 0;
    }
    if (on(ZVBMD_HUMAN_F_UPPER_COLOR)) wr32(a + 8, val(ZVBMD_HUMAN_UPPER_COLOR));
    if (on(ZVBMD_HUMAN_F_LOWER_COLOR)) wr32(a + 12, val(ZVBMD_HUMAN_LOWER_COLOR));
    (void)c;
}

// The vehicle's windows and the driver's and passenger's phone, seat belt and smoking, from the
// window record (72 bytes) as the flag word marks them valid; a at +72 of the record.
void vehicleWindows(const uint8_t* win, uint32_t flags, uint8_t* a) {
    const uint32_t wsz = zvbmd_size(win);
    if (win == nullptr) return;
    auto on = [flags](uint32_t bitNo) { return ((flags >> bitNo) & 1u) != 0; };
    uint8_t n = 0;
    if (on(ZVBMD_VEH_F_WINDOW1) && wsz >= ZVBMD_WIN_RECT + 8)
        std::memcpy(a + 104 + 8 * n++, win + ZVBMD_WIN_RECT, 8);
    if (on(ZVBMD_VEH_F_WINDOW) && zvbmd_u32(win, wsz, ZVBMD_WIN_COUNT2) > 0 &&
        wsz >= ZVBMD_WIN_RECT2 + 8 && n < 2)
        std::memcpy(a + 104 + 8 * n++, win + ZVBMD_WIN_RECT2, 8);
    a[96] = n;
    // valid bits (which seats were judged) and mask bits (which were found so): bit 0 the
    // front seat, bit 1 the second.
    if (on(ZVBMD_VEH_F_BELT)) {
        a[97] |= 1;
        if (zvbmd_u32(win, wsz, ZVBMD_WIN_BELT) != 0) a[98] |= 1;
    }
    if (on(ZVBMD_VEH_F_BELT2)) {
        a[97] |= 2;
        if (zvbmd_u32(win, wsz, ZVBMD_WIN_BELT2) != 0) a[98] |= 2;
    }
    if (on(ZVBMD_VEH_F_DRIVER_PHONE)) {
        a[99] |= 1;
        if (zvbmd_u32(win, wsz, ZVBMD_WIN_DRIVER_PHONE) != 0) a[100] |= 1;
    }
    if (on(ZVBMD_VEH_F_PASSENGER_PHONE)) {
        a[99] |= 2;
        if (zvbmd_u32(win, wsz, ZVBMD_WIN_PASSENGER_PHONE) != 0) a[100] |= 2;
    }
    if (on(ZVBMD_VEH_F_SMOKING)) {
        a[101] |= 1;
        if (zvbmd_u32(win, wsz, ZVBMD_WIN_SMOKING) != 0) a[102] |= 1;
    }
}

// The plate text of a plate sub-record or plate attribute (both keep the one-row text at 8 and
// the two-row text at 24): the two-row text of 64 bytes when the plug-in gives one,
// else the one-row text of 16 bytes.
bool plateText(const uint8_t* plate, uint8_t out[64]) {
    std::memset(out, 0, 64);
    const uint32_t size = zvbmd_size(plate);
    if (size >= ZVBMD_VPLATE_TEXT2 + 64 && zvbmd_u32(plate, size, ZVBMD_VPLATE_TEXT2) != 0) {
        std::memcpy(out, plate + ZVBMD_VPLATE_TEXT2, 64);
        return true;
    }
    if (size >= ZVBMD_VPLATE_TEXT + 16) std::memcpy(out, plate + ZVBMD_VPLATE_TEXT, 16);
    return false;
}

// The record of the first object of a known type; false when there is none.
bool resolveRecord(Ctx* c, const Blk* b, const zvivs_vds_result_t* r, uint8_t* rec) {
    const int32_t n = r->obj_ptr != nullptr ? r->obj_nr : 0;
    for (int32_t k = 0; k < n; ++k) {
        const zvivs_pub_obj_info_t& o = r->obj_ptr[k];
        const uint32_t t = static_cast<uint32_t>(o.type);
        if (t != T_HUMAN && t != T_VEHICLE && t != T_PLATE && t != T_FACE && t != T_NONMOTOR) {
            OD_LOG(OSA_LOG_WARN, "[%d] not support obj type %d\n", chnOf(c), o.type);
            continue;
        }
        std::memset(rec, 0, kRec);
        wr32(rec + S_ID, o.id), wr32(rec + S_TYPE, t);
        std::memcpy(rec + S_BOX, o.rect, 8);
        rec[S_STATE] = static_cast<uint8_t>(o.state), rec[S_W24] = static_cast<uint8_t>(o.conf);
        wr32(rec + S_TIME, b->sec), wr32(rec + S_TIME + 4, b->usec);
        wr32(rec + S_SEQ, seqOf(b));
        uint32_t cnt = relWord(relation(o, 115), ZVBMD_SELECT_COUNT);
        rec[S_REL_NUM] = static_cast<uint8_t>(cnt > 0 ? cnt - 1 : 0);
        int16_t box[4];
        const uint32_t boxKind = t == T_HUMAN     ? 59
                                 : t == T_VEHICLE ? 58
                                 : t == T_PLATE   ? 68
                                 : t == T_FACE    ? 49
                                                  : 61;
        const uint32_t boxOff = t == T_PLATE  ? ZVBMD_PTRACK_RECT
                                : t == T_FACE ? ZVBMD_FACEBOX_RECT
                                              : ZVBMD_TRACK_RECT;
        if (relBox(relation(o, boxKind), boxOff, box)) std::memcpy(rec + S_BOX, box, 8);
        uint8_t* a = rec + S_ATTR;
        switch (t) {
            case T_HUMAN: {
                setRule(c, rec, RULE_HUMAN);
                const zvivs_obj_attr_t* hm = relation(o, 60);
                if (hm != nullptr)
                    humanAttrs(c, reinterpret_cast<const uint8_t*>(hm), hm->byte_size, a, false);
                break;
            }
            case T_VEHICLE: {
                setRule(c, rec, RULE_VEHICLE);
                const zvivs_obj_attr_t* v = relation(o, 51);
                const uint8_t* vb = reinterpret_cast<const uint8_t*>(v);
                if (v != nullptr && v->byte_size >= ZVBMD_VEH_BYTES) {
                    const uint8_t* brand = nullptr;
                    const uint8_t* color = nullptr;
                    const uint8_t* plate = nullptr;
                    std::memcpy(&brand, vb + ZVBMD_VEH_BRAND, sizeof brand);
                    std::memcpy(&color, vb + ZVBMD_VEH_COLOR, sizeof color);
                    std::memcpy(&plate, vb + ZVBMD_VEH_PLATE, sizeof plate);
                    // Sub-records start with their byte size: a short one is not read.
                    if (brand != nullptr && rd32(brand) < ZVBMD_BRAND_BYTES) brand = nullptr;
                    if (color != nullptr && rd32(color) < ZVBMD_COLOR_BYTES) color = nullptr;
                    if (plate != nullptr && rd32(plate) < ZVBMD_VPLATE_BYTES) plate = nullptr;
                    if (brand != nullptr) {
                        wr16(a, static_cast<uint16_t>(
                                    UTILS_convVehicleType(rd32(brand + ZVBMD_BRAND_TYPE))));
                        wr16(a + 2, static_cast<uint16_t>(rd32(brand + ZVBMD_BRAND_LOGO)));
                        wr16(a + 4, static_cast<uint16_t>(rd32(brand + ZVBMD_BRAND_SERIES)));
                        wr16(a + 6, static_cast<uint16_t>(rd32(brand + ZVBMD_BRAND_YEAR)));
                    }
                    if (color != nullptr) wr32(a + 8, rd32(color + ZVBMD_COLOR_VALUE));
                    a[12] = 3;
                    const uint32_t vflags = relWord(v, ZVBMD_FLAGS);
                    vehicleWindows(
                        static_cast<const uint8_t*>(zvbmd_ptr(v, v->byte_size, ZVBMD_VEH_WINDOW)),
                        vflags, a);
                    // The reference box of the side markers: its horizontal centre.
                    const auto* ref =
                        static_cast<const uint8_t*>(zvbmd_ptr(v, v->byte_size, ZVBMD_VEH_WINRECT));
                    const bool hasRef = ref != nullptr &&
                                        ((vflags >> ZVBMD_VEH_F_SUN_WINDOW) & 1u) != 0 &&
                                        zvbmd_size(ref) >= ZVBMD_WINRECT_BYTES;
                    int64_t refCentre = 0;
                    if (hasRef) {
                        const int32_t left = static_cast<int32_t>(rd32(ref + ZVBMD_WINRECT_LEFT));
                        const int32_t right = static_cast<int32_t>(rd32(ref + ZVBMD_WINRECT_RIGHT));
                        refCentre = (static_cast<int64_t>(left) + right) / 2;
                    }
                    // Widgets: at most 8, kinds mapped; a kind-6 widget only marks the side it
                    // lies on (bit 0 right of the reference, bit 1 left).
                    const uint8_t* deco = nullptr;
                    std::memcpy(&deco, vb + ZVBMD_VEH_DECO, sizeof deco);
                    uint32_t dn = relWord(v, ZVBMD_VEH_DECO_NUM);
                    uint8_t count = 0;
                    for (uint32_t i = 0; deco != nullptr && i < dn && i < 64; ++i) {
                        const uint8_t* d = deco + static_cast<size_t>(ZVBMD_DECO_BYTES) * i;
                        if (rd32(d) < ZVBMD_DECO_BYTES) break;
                        uint32_t kind = rd32(d + ZVBMD_DECO_TYPE);
                        if (kind == 6) {
                            if (hasRef) {
                                int16_t r[4];
                                std::memcpy(r, d + ZVBMD_DECO_RECT, 8);
                                a[13] |= (r[0] + r[2]) / 2 > refCentre ? 1 : 2;
                            }
                            continue;
                        }
                        if (count >= 8) continue;
                        uint8_t code = kind == 1    ? 0
                                       : kind == 3  ? 4
                                       : kind == 4  ? 2
                                       : kind == 5  ? 3
                                       : kind == 7  ? 5
                                       : kind == 11 ? 1
                                                    : 6;
                        if (code == 6) OD_LOG(OSA_LOG_WARN, "not support widget type %u\n", kind);
                        a[16 + count] = code;
                        a[24 + count] = static_cast<uint8_t>(rd32(d + ZVBMD_DECO_SCORE));
                        std::memcpy(a + 32 + 8 * count, d + ZVBMD_DECO_RECT, 8);
                        count++;
                    }
                    a[15] = count;
                    if (plate != nullptr) {
                        wr32(a + 120, o.id + 200000);
                        std::memcpy(a + 128, plate + ZVBMD_VPLATE_RECT, 8);
                        const bool twoRows = plateText(plate, a + 144);
                        a[136] = twoRows ? 1 : 0, a[137] = twoRows ? 64 : 16;
                        wr32(a + 216, plateRgb(rd32(plate + ZVBMD_VPLATE_COLOR),
                                               rd32(plate + ZVBMD_VPLATE_TYPE)));
                        std::memcpy(a + 220, plate + ZVBMD_VPLATE_COUNTRY, 3);
                        a[225] = static_cast<uint8_t>(rd32(plate + ZVBMD_VPLATE_CONF));
                        wr16(a + 226, static_cast<uint16_t>(
                                          UTILS_convObjType(rd32(plate + ZVBMD_VPLATE_TYPE))));
                    }
                }
                break;
            }
            case T_PLATE: {
                const zvivs_obj_attr_t* p = relation(o, 53);
                const uint8_t* pb = reinterpret_cast<const uint8_t*>(p);
                uint32_t owner = relWord(p, ZVBMD_PLATE_RELATIVE);
                setRule(c, rec, owner == 3 ? RULE_NONMOTOR : RULE_VEHICLE);
                if (p != nullptr && p->byte_size >= ZVBMD_PLATE_BYTES) {
                    const bool twoRows = plateText(pb, a + 8);
                    a[0] = twoRows ? 1 : 0, a[1] = twoRows ? 64 : 16;
                    std::memcpy(a + 72, pb + ZVBMD_PLATE_CAR_RECT, 8);
                    wr32(a + 80,
                         plateRgb(rd32(pb + ZVBMD_PLATE_COLOR), rd32(pb + ZVBMD_PLATE_TYPE)));
                    std::memcpy(a + 84, pb + ZVBMD_PLATE_COUNTRY, 3);
                    a[89] = static_cast<uint8_t>(rd32(pb + ZVBMD_PLATE_CONF));
                    wr16(a + 90,
                         static_cast<uint16_t>(UTILS_convObjType(rd32(pb + ZVBMD_PLATE_TYPE))));
                    std::memcpy(rec + S_BOX, pb + ZVBMD_PLATE_RECT, 8);
                }
                break;
            }
            case T_FACE: {
                const zvivs_obj_attr_t* f = relation(o, 50);
                uint32_t owner = relWord(f, ZVBMD_FACE_RELATIVE);
                if (owner == 2)
                    setRule(c, rec, RULE_NONMOTOR);
                else if (owner == 1 || ruleOn(c, RULE_HUMAN))
                    setRule(c, rec, RULE_HUMAN);
                else if (ruleOn(c, RULE_NONMOTOR))
                    setRule(c, rec, RULE_NONMOTOR);
                if (f != nullptr && f->byte_size >= ZVBMD_FACE_BYTES) {
                    uint32_t g = relWord(f, ZVBMD_FACE_GENDER);
                    a[4] = g == 0 ? 1 : (g == 1 ? 2 : 0);
                    a[5] = static_cast<uint8_t>(relWord(f, ZVBMD_FACE_AGE));
                    a[6] = static_cast<uint8_t>(relWord(f, ZVBMD_FACE_SKIN) + 1);
                    static const uint8_t kGlasses[6] = {1, 3, 2, 2, 2, 2};
                    uint32_t gl = relWord(f, ZVBMD_FACE_GLASSES);
                    a[7] = gl < 6 ? kGlasses[gl] : 0;
                    a[8] = static_cast<uint8_t>(relWord(f, ZVBMD_FACE_EXPRESSION) + 1);
                    a[9] = static_cast<uint8_t>(relWord(f, ZVBMD_FACE_BEAUTY));
                    auto two = [&](uint32_t off) { return (relWord(f, off) + 1) & 3u; };
                    a[10] = static_cast<uint8_t>(two(ZVBMD_FACE_EYE) | two(ZVBMD_FACE_MOUTH) << 2 |
                                                 two(ZVBMD_FACE_MASK) << 4 |
                                                 two(ZVBMD_FACE_BEARD) << 6);
                    a[11] = static_cast<uint8_t>(relWord(f, ZVBMD_FACE_PITCH));
                    a[12] = static_cast<uint8_t>(relWord(f, ZVBMD_FACE_YAW));
                    a[13] = static_cast<uint8_t>(relWord(f, ZVBMD_FACE_ROLL));
                }
                // The pose relation measures the angles on their own: its values win.
                const zvivs_obj_attr_t* pose = relation(o, 67);
                if (pose != nullptr && pose->byte_size >= ZVBMD_POSE_ROLL + 4) {
                    a[11] = static_cast<uint8_t>(relWord(pose, ZVBMD_POSE_PITCH));
                    a[12] = static_cast<uint8_t>(relWord(pose, ZVBMD_POSE_YAW));
                    a[13] = static_cast<uint8_t>(relWord(pose, ZVBMD_POSE_ROLL));
                }
                if (const zvivs_obj_attr_t* q = relation(o, 103)) {
                    float clarity =
                        WKFL_rdf(reinterpret_cast<const uint8_t*>(q) + ZVBMD_QUALITY_CLARITY);
                    std::memcpy(a, &clarity, 4);
                }
                break;
            }
            case T_NONMOTOR: {
                setRule(c, rec, RULE_NONMOTOR);
                const zvivs_obj_attr_t* m = relation(o, 52);
                // Head and shoulders: the part relation (92) of sub-kind 2.
                int na = WKFL_attrCount(&o);
                for (int i = 0; i < na; ++i) {
                    const zvivs_obj_attr_t* pr = o.attr_data[i];
                    if (pr == nullptr || pr->attrType != 92 || relWord(pr, 8) != 2) continue;
                    if (relBox(pr, 16, reinterpret_cast<int16_t*>(a + 144))) a[152] = 3;
                    break;
                }
                if (m != nullptr && m->byte_size >= ZVBMD_NMV_BYTES) {
                    // The first rider's person attributes at +80.
                    const auto* riders =
                        static_cast<const uint8_t*>(zvbmd_ptr(m, m->byte_size, ZVBMD_NMV_RIDERS));
                    const auto* first = static_cast<const uint8_t*>(
                        zvbmd_ptr(riders, zvbmd_size(riders), ZVBMD_RIDERS_FIRST));
                    if (first != nullptr) humanAttrs(c, first, zvbmd_size(first), a + 8, true);
                    wr32(a, relWord(m, ZVBMD_NMV_COLOR));
                    wr16(a + 4,
                         static_cast<uint16_t>(UTILS_convVehicleType(relWord(m, ZVBMD_NMV_TYPE))));
                    a[6] = static_cast<uint8_t>(relWord(m, ZVBMD_NMV_RIDER_NUM));
                    static const uint8_t kSide[5] = {0, 1, 3, 2, 2};  // 3: seen from behind
                    const uint32_t side = relWord(m, ZVBMD_NMV_ORIENTATION);
                    a[7] = side < 5 ? kSide[side] : 0;
                    const auto* plate =
                        static_cast<const uint8_t*>(zvbmd_ptr(m, m->byte_size, ZVBMD_NMV_PLATE));
                    if (plate != nullptr && zvbmd_size(plate) >= ZVBMD_VPLATE_BYTES) {
                        wr32(a + 56, o.id + 200000);
                        std::memcpy(a + 64, plate + ZVBMD_VPLATE_RECT, 8);
                        wr16(a + 72, 0x4001);
                        // At most 16 UTF-16 code units of the plug-in's UTF-8 text.
                        uint8_t text[65] = {0};
                        plateText(plate, text);
                        uint16_t units[65] = {0};
                        const int n =
                            Unicode_utf8ToUcs2(units, reinterpret_cast<const char*>(text), 64);
                        std::memcpy(a + 80, units, 2u * static_cast<unsigned>(n < 16 ? n : 16));
                    }
                }
                break;
            }
            default:
                break;
        }
        if (c->printResult)
            OD_LOG(OSA_LOG_INFO, "[%d] %s objId:%u type:%d state:%d rect:%d,%d,%d,%d\n", chnOf(c),
                   "Bmd_resolveAttrAlgResult", o.id, o.type, o.state, o.rect[0], o.rect[1],
                   o.rect[2], o.rect[3]);
        return true;
    }
    return false;
}

// ---- the attribute stage -----------------------------------------------------------------------
struct RsCfg {
    uint8_t cfg[128];
    uint8_t mask[64];
    uint8_t obj[1152];
};
// The RS reads the per-frame configuration while ProcessImageMulti runs: one set serves all.
thread_local RsCfg t_rsCfg;

void removePending(Ctx* c, Pending* p);

void extractObjAttr(Ctx* c, Blk* b, uint8_t* rec, uint64_t functionMask) {
    RsCfg& k = t_rsCfg;
    std::memset(&k, 0, sizeof k);
    wr32(k.cfg, 128), wr32(k.cfg + 4, 2);
    WKFL_wrPtr(k.cfg + 8, k.mask);
    WKFL_wrPtr(k.cfg + 24, k.obj);
    wr32(k.cfg + 32, 1);
    wr32(k.mask, 64);
    std::memcpy(k.mask + 8, &functionMask, 8);
    uint32_t t = rd32(rec + S_TYPE);
    wr32(k.obj, 1152);
    bool known = t == T_HUMAN || t == T_VEHICLE || t == T_PLATE || t == T_FACE || t == T_NONMOTOR;
    wr32(k.obj + 8, t == T_PLATE ? T_VEHICLE : (known ? t : 0));
    const uint8_t* carBox = rec + S_ATTR + 72;
    bool carEmpty = rd32(carBox) == 0 && rd32(carBox + 4) == 0;
    std::memcpy(k.obj + 12, t == T_PLATE && !carEmpty ? carBox : rec + S_BOX, 8);
    wr32(k.obj + 20, rec[S_W24]);
    const uint64_t snapId = ++c->snapCounter;
    wr32(k.obj + 1052, static_cast<uint32_t>(snapId));
    wr32(k.obj + 1056, rec[S_STATE]);
    if (refBlock(c, b) != 0) return;
    if (!c->enable) {
        OD_LOG(OSA_LOG_INFO, "[%d] rs disable\n", chnOf(c));
        putBlock(b);
        return;
    }
    // The object waits in the list before the RS sees it: the RS answers on its own thread, and an
    // answer that came before its object would find nothing to complete and be lost.
    OSA_mutexLock(c->snapMutex);
    Pending* p = nullptr;
    for (uint32_t i = 0; i < kSnapObjs && p == nullptr; ++i)
        if (!c->snaps[i].inUse) p = &c->snaps[i];
    if (p == nullptr) {
        OSA_mutexUnlock(c->snapMutex);
        OD_LOG(OSA_LOG_ERR, "[%d] insert snapobj id:%u fail\n", chnOf(c), rd32(rec + S_ID));
        OD_LOG(OSA_LOG_ERR, "[%d] no snapobj\n", chnOf(c));
        putBlock(b);
        return;
    }
    *p = Pending{};
    p->inUse = 1, p->insMs = WKFL_frameNowMs(), p->snapId = snapId, p->blk = b;
    std::memcpy(p->rec, rec, kRec);
    refBlock(c, b);
    c->snapIn++;
    if (c->printSnap)
        OD_LOG(OSA_LOG_INFO, "[%d] %s objId:%u objType:%d seq:%u  snapObjId:%llu\n", chnOf(c),
               "SnapObj_insertToRelList", rd32(rec + S_ID), static_cast<int>(t), seqOf(b),
               static_cast<unsigned long long>(snapId));
    OSA_mutexUnlock(c->snapMutex);
    // Not submitted: the object leaves the list again (unless its life check took it already).
    auto withdraw = [c, p, snapId, b] {
        OSA_mutexLock(c->snapMutex);
        if (p->inUse && p->snapId == snapId) removePending(c, p);
        OSA_mutexUnlock(c->snapMutex);
        putBlock(b);
    };
    ImgRec* r = takeImage(c, b);
    if (r == nullptr) {
        withdraw();
        return;
    }
    r->img.per_frame_cfg = k.cfg;
    auto* list = reinterpret_cast<ZVIVS_IMAGE_S*>(&r->img);
    int st = c->rs->OpProcessImage(c->rs, 1, &list, nullptr);
    if (st != 0) {
        giveImage(c, r);
        OD_LOG(OSA_LOG_ERR, "[%d] rs process fail, status:%d\n", chnOf(c), st);
        withdraw();
        return;
    }
    c->rsIn++;
    if (c->printProc)
        OD_LOG(OSA_LOG_INFO, "[%d] %s rs process seq:%u\n", chnOf(c), "Bmd_extractObjAttr",
               seqOf(b));
}

void removePending(Ctx* c, Pending* p) {
    if (c->printSnap)
        OD_LOG(OSA_LOG_INFO, "[%d] %s objId:%u objType:%d seq:%u\n", chnOf(c),
               "SnapObj_removeFromRelList", rd32(p->rec + S_ID),
               static_cast<int>(rd32(p->rec + S_TYPE)), seqOf(p->blk));
    putBlock(p->blk);
    if (p->feature != nullptr) IVF_memFree(p->feature);
    *p = Pending{};
    c->snapOut++;
}

bool relatedTypes(uint32_t a, uint32_t b) {
    auto pairOf = [](uint32_t x, uint32_t y) {
        return ((x == T_HUMAN || x == T_NONMOTOR) && y == T_FACE) ||
               (x == T_VEHICLE && y == T_PLATE);
    };
    return pairOf(a, b) || pairOf(b, a);
}

bool emptyBox(const uint8_t* b) {
    return rd32(b) == 0 && rd32(b + 4) == 0;
}

// At least 64 pixels wide and high, inside 0..1023.
void widen64(int16_t* box, uint32_t W, uint32_t H) {
    for (int axis = 0; axis < 2; ++axis) {
        const uint32_t size = axis == 0 ? W : H;
        if (size == 0) continue;
        const int32_t g = static_cast<int32_t>(65536 / size);
        int16_t& lo = box[axis];
        int16_t& hi = box[axis + 2];
        int32_t w = hi - lo + 1;
        if (w >= g) continue;
        int32_t start = lo - (g - w + 1) / 2;
        if (start < 0) start = 0;
        int32_t end = start + g;
        if (end > 1023) end = 1023, start = end - g < 0 ? 0 : end - g;
        lo = static_cast<int16_t>(start), hi = static_cast<int16_t>(end);
    }
}

int16_t cl1023(int32_t v) {
    return static_cast<int16_t>(v < 0 ? 0 : (v > 1023 ? 1023 : v));
}

void cropBox(Ctx* c, uint8_t* rec) {
    int16_t b[4];
    std::memcpy(b, rec + S_BOX, 8);
    const uint32_t W = c->gw != 0 ? c->gw : 1, H = c->gh != 0 ? c->gh : 1;
    const uint32_t t = rd32(rec + S_TYPE);
    if (t == T_HUMAN) {
        int32_t cx = (b[0] + b[2]) / 2, cy = (b[1] + b[3]) / 2;
        double ratio = 3.0 * W / H;  // 3 : 1 in pixels, in picture units
        double w = b[2] - b[0], h = b[3] - b[1];
        double l = w * ratio;
        if (h < l)
            h = l;
        else if (h > l)
            w = h / ratio;
        b[0] = cl1023(static_cast<int32_t>(cx - w / 2)),
        b[2] = cl1023(static_cast<int32_t>(cx + w / 2));
        b[1] = cl1023(static_cast<int32_t>(cy - h / 2)),
        b[3] = cl1023(static_cast<int32_t>(cy + h / 2));
    } else if (t == T_FACE) {
        int32_t w = b[2] - b[0], h = b[3] - b[1];
        float iw = WKFL_rdf(c->strategy + 12), fh = WKFL_rdf(c->strategy + 16),
              bh = WKFL_rdf(c->strategy + 20);
        int32_t x1 = b[0], y1 = b[1], x2 = b[2], y2 = b[3];
        switch (c->strategy[2]) {
            case 1:
                x1 -= 5 * w / 6, x2 += 5 * w / 6, y1 -= h / 2, y2 += 5 * h / 2;
                break;
            case 2:
                x1 -= 9 * w / 10, x2 += 9 * w / 10, y1 -= h / 2, y2 += 13 * h / 2;
                break;
            case 3:
                x1 -= w / 2, x2 += w / 2, y1 -= h / 2, y2 += h / 2;
                break;
            case 4:
                x1 -= static_cast<int32_t>((iw - 1) * w / 2),
                    x2 += static_cast<int32_t>((iw - 1) * w / 2);
                y1 -= static_cast<int32_t>((fh - 1) * h), y2 += static_cast<int32_t>(bh * h);
                break;
            default:
                break;
        }
        if (w == 0 || h == 0)
            OD_LOG(OSA_LOG_WARN, "[%d] face size is zero\n", chnOf(c));
        else
            b[0] = cl1023(x1), b[1] = cl1023(y1), b[2] = cl1023(x2), b[3] = cl1023(y2);
    }
    widen64(b, W, H);
    std::memcpy(rec + S_BOX, b, 8);
    // The partner's box the record carries is cut out the same way: a vehicle's plate, a plate's
    // car (which a paired vehicle then takes as its own), a non-motor vehicle's plate.
    const uint32_t partner = t == T_VEHICLE    ? S_ATTR + 128
                             : t == T_PLATE    ? S_ATTR + 72
                             : t == T_NONMOTOR ? S_ATTR + 64
                                               : 0;
    if (partner != 0 && !emptyBox(rec + partner)) {
        std::memcpy(b, rec + partner, 8);
        widen64(b, W, H);
        std::memcpy(rec + partner, b, 8);
    }
}

void reportSnapEvent(Ctx* c, Pending** objs, uint32_t n);

// Composes a pending object alone or with its related one (the main object first) and reports.
void compose(Ctx* c, Pending* a, Pending* b) {
    Pending* list[2] = {a, b};
    uint32_t n = b != nullptr ? 2 : 1;
    if (n == 2 && (rd32(a->rec + S_TYPE) == T_FACE || rd32(a->rec + S_TYPE) == T_PLATE))
        list[0] = b, list[1] = a;
    // The face filter.
    if (c->scene[80] != 0) {
        for (uint32_t i = 0; i < n;) {
            uint8_t* r = list[i]->rec;
            bool drop = false;
            if (rd32(r + S_TYPE) == T_FACE) {
                float least = WKFL_rdf(c->scene + 88), clarity = WKFL_rdf(r + S_ATTR);
                int8_t most = static_cast<int8_t>(c->scene[81]);
                int yaw = static_cast<int8_t>(r[S_ATTR + 12]);
                if (least > 0 && clarity < least) {
                    OD_LOG(OSA_LOG_INFO, "[%d] filter face clarityness(%f) < %f\n", chnOf(c),
                           static_cast<double>(clarity), static_cast<double>(least));
                    drop = true;
                } else if (most > 0 && (yaw < 0 ? -yaw : yaw) > most) {
                    OD_LOG(OSA_LOG_INFO, "[%d] filter face angle(%d) > %d\n", chnOf(c), yaw, most);
                    drop = true;
                }
            }
            if (drop) {
                list[i] = list[n - 1];
                n--;
            } else {
                ++i;
            }
        }
        if (n == 0) {
            OD_LOG(OSA_LOG_INFO, "BMD[chn:%d] no obj need snap\n", chnOf(c));
            return;
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* r = list[i]->rec;
        uint32_t t = rd32(r + S_TYPE);
        if (t == T_FACE) wr32(r + S_ID, rd32(r + S_ID) + 100000);
        if (t == T_PLATE) wr32(r + S_ID, rd32(r + S_ID) + 200000);
        cropBox(c, r);
    }
    uint8_t* m = list[0]->rec;
    const uint32_t mt = rd32(m + S_TYPE);
    if (mt == T_VEHICLE) {
        uint8_t* pr = n == 2 ? list[1]->rec : nullptr;
        if (pr != nullptr && !emptyBox(pr + S_ATTR + 72) && pr[S_ATTR + 8] != 0) {
            wr32(m + S_ATTR + 120, rd32(pr + S_ID));
            std::memcpy(m + S_ATTR + 128, pr + S_BOX, 8);
            std::memcpy(m + S_ATTR + 136, pr + S_ATTR, 96);
            std::memcpy(m + S_BOX, pr + S_ATTR + 72, 8);
            std::memcpy(m + S_TIME, pr + S_TIME, 8);
            std::memcpy(m + S_SEQ, pr + S_SEQ, 4);
            std::swap(list[0]->blk, list[1]->blk);
        }
        const uint8_t* vr = ruleAt(c, RULE_VEHICLE);
        if (!ruleOn(c, RULE_VEHICLE)) {
            OD_LOG(OSA_LOG_INFO, "[%d] filter vehicle rule is not enable\n", chnOf(c));
            return;
        }
        bool plateBox = !emptyBox(m + S_ATTR + 128);
        if (vr[163] && !plateBox) {
            OD_LOG(OSA_LOG_INFO, "[%d] filter vehicle without plate\n", chnOf(c));
            return;
        }
        if (vr[164] && plateBox && m[S_ATTR + 144] == 0) {
            OD_LOG(OSA_LOG_INFO, "[%d] filter vehicle invalid plate\n", chnOf(c));
            return;
        }
        n = 1;
    } else if (mt == T_NONMOTOR) {
        if (!ruleOn(c, RULE_NONMOTOR)) {
            OD_LOG(OSA_LOG_INFO, "[%d] filter nonmotor rule is not enable\n", chnOf(c));
            return;
        }
        if (c->nmbfilter && m[S_ATTR + 7] == 3) {
            OD_LOG(OSA_LOG_INFO, "[%d] filter nonmotor orientation is back\n", chnOf(c));
            return;
        }
        const bool hsOn = c->nmhsenable || (ruleAt(c, RULE_NONMOTOR)[160] & 0x8) != 0;
        if (hsOn && n == 1 && m[S_ATTR + 7] != 3 && !emptyBox(m + S_ATTR + 144)) {
            // A non-motor without a face gets its head and shoulders as the face.
            Pending face = *list[0];
            face.feature = nullptr;
            std::memset(face.rec + S_ATTR, 0, kRec - S_ATTR);
            wr32(face.rec + S_ID, rd32(m + S_ID) + 100000), wr32(face.rec + S_TYPE, T_FACE);
            std::memcpy(face.rec + S_BOX, m + S_ATTR + 144, 8);
            OD_LOG(OSA_LOG_INFO, "[%d] snap non motor head shoulder faceId:%u\n", chnOf(c),
                   rd32(face.rec + S_ID));
            Pending* both[2] = {list[0], &face};
            reportSnapEvent(c, both, 2);
            return;
        }
    } else if (mt == T_HUMAN) {
        if (!ruleOn(c, RULE_HUMAN)) {
            OD_LOG(OSA_LOG_INFO, "[%d] filter human rule is not enable\n", chnOf(c));
            return;
        }
        if (c->hrffilter && n == 1) {
            OD_LOG(OSA_LOG_INFO, "[%d] filter human no rel face\n", chnOf(c));
            return;
        }
    }
    reportSnapEvent(c, list, n);
}

void reportSnapEvent(Ctx* c, Pending** objs, uint32_t n) {
    if (n != 1 && n != 2) {
        OD_LOG(OSA_LOG_ERR, "[%d] snapNum is not 1 or 2\n", chnOf(c));
        return;
    }
    if (n == 1) {
        wr32(objs[0]->rec + S_REL_ID, 0), objs[0]->rec[S_REL_NUM] = 0;
    } else {
        wr32(objs[0]->rec + S_REL_ID, rd32(objs[1]->rec + S_ID)), objs[0]->rec[S_REL_NUM] = 1;
        wr32(objs[1]->rec + S_REL_ID, rd32(objs[0]->rec + S_ID)), objs[1]->rec[S_REL_NUM] = 1;
        objs[1]->rec[S_RULE_ID] = objs[0]->rec[S_RULE_ID],
        objs[1]->rec[S_RULE_TYPE] = objs[0]->rec[S_RULE_TYPE];
    }
    for (uint32_t i = 0; i < n; ++i) {
        const Blk* b = objs[i]->blk;
        int st = 0;
        if (b->taskId == 2) {
            if (sceneParam(c) == kSceneLinked) {
                OSA_mutexLock(c->linkMutex);
                if (c->bound && c->partner.OpNonRtResultHook != nullptr)
                    st = c->partner.OpNonRtResultHook(c->partner.service, seqOf(b));
                OSA_mutexUnlock(c->linkMutex);
            }
        } else if (c->f.param.OpNonRtResultHook != nullptr) {
            st = c->f.param.OpNonRtResultHook(c->f.param.service, seqOf(b));
        }
        if (st != 0) OD_LOG(OSA_LOG_ERR, "[%d] OpNonRtResultHook fail, status:%d\n", chnOf(c), st);
        if (c->printSnap)
            OD_LOG(OSA_LOG_INFO, "[%d] %s objId:%u objType:%d seq:%u\n", chnOf(c), "SnapObj_doSnap",
                   rd32(objs[i]->rec + S_ID), static_cast<int>(rd32(objs[i]->rec + S_TYPE)),
                   seqOf(b));
    }
    bool ok = false;
    Slot* s = takeSlot(c);
    if (s != nullptr) {
        IVF_FMM_HANDLE fmm = nullptr;
        if (WKFL_comm_fmmBind(&fmm, s->block, WKFL_bmdVdsV2SharedResultSize(), 4,
                              BMDV2_AREA_TYPE) == 0) {
            uint32_t recs = n < c->attrNum ? n : c->attrNum;
            uint8_t* s0 = static_cast<uint8_t*>(WKFL_comm_fmmGet(fmm, 16 + kRec * recs, 0));
            uint32_t feats = 0;
            for (uint32_t i = 0; i < recs; ++i) feats += objs[i]->feature != nullptr;
            uint8_t* s3 = s0 != nullptr && feats > 0
                              ? static_cast<uint8_t*>(WKFL_comm_fmmGet(fmm, 8 + kFeat * feats, 3))
                              : nullptr;
            if (s0 != nullptr && (feats == 0 || s3 != nullptr)) {
                std::memset(s0, 0, 16);
                wr16(s0, static_cast<uint16_t>(recs));
                wr32(s0 + 4, seqOf(objs[0]->blk)), wr32(s0 + 8, objs[0]->blk->sec);
                uint32_t f = 0;
                for (uint32_t i = 0; i < recs; ++i) {
                    std::memcpy(s0 + 16 + kRec * i, objs[i]->rec, kRec);
                    if (c->printResult)
                        OD_LOG(OSA_LOG_INFO, "[%d] %s id:%u type:%d frmSeq:%u\n", chnOf(c),
                               "Bmd_reportSnapEvent", rd32(objs[i]->rec + S_ID),
                               static_cast<int>(rd32(objs[i]->rec + S_TYPE)),
                               rd32(objs[i]->rec + S_SEQ));
                    if (objs[i]->feature != nullptr) {
                        uint8_t* fr = s3 + 8 + kFeat * f++;
                        std::memcpy(fr, objs[i]->feature, kFeat);
                        wr32(fr, rd32(objs[i]->rec + S_ID));
                    }
                }
                if (s3 != nullptr) std::memset(s3, 0, 8), s3[0] = static_cast<uint8_t>(feats);
                s->length = static_cast<uint32_t>(static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, 0)) -
                                                  s->block) +
                            IVF_fmmGetTailSize(fmm);
                ok = true;
            } else {
                OD_LOG(OSA_LOG_ERR, "[%d] IVF_fmmAddShdr fail\n", chnOf(c));
            }
            WKFL_comm_fmmUnBind(fmm);
        } else {
            OD_LOG(OSA_LOG_ERR, "[%d] IVF_fmmCreate fail\n", chnOf(c));
        }
        if (ok)
            busySlot(c, s);
        else
            freeSlot(c, s);
    }
    if (!ok) OD_LOG(OSA_LOG_ERR, "[%d] report snap event fail\n", chnOf(c));
}

// Merges an RS record into its pending object and pairs it; runs under the snapshot-list mutex.
void mergeAndPair(Ctx* c, Pending* S, uint8_t* R) {
    const uint32_t t = rd32(S->rec + S_TYPE);
    wr32(R + S_ID, rd32(S->rec + S_ID));
    if (t == T_FACE) std::memcpy(R + S_ATTR + 11, S->rec + S_ATTR + 11, 3);
    if (t == T_VEHICLE) R[S_ATTR + 14] = S->rec[S_ATTR + 14];
    if (t == T_PLATE) {
        std::memcpy(R + S_ID, S->rec + S_ID, 16);
        std::memcpy(R + 16, S->rec + 16, 8);
        std::memcpy(R + S_ATTR, R + 208, 96);
        std::memcpy(R + S_ATTR + 72, S->rec + S_ATTR + 72, 8);  // the car box
    }
    std::memcpy(S->rec + S_ATTR, R + S_ATTR, kRec - S_ATTR);
    S->ready = 1;
    if (S->rec[S_REL_NUM] == 0) {
        compose(c, S, nullptr);
        removePending(c, S);
        return;
    }
    for (uint32_t i = 0; i < kSnapObjs; ++i) {
        Pending* o = &c->snaps[i];
        if (o == S || !o->inUse || !o->ready) continue;
        if (rd32(o->rec + S_ID) != rd32(S->rec + S_ID) || !relatedTypes(rd32(o->rec + S_TYPE), t))
            continue;
        compose(c, S, o);
        removePending(c, o);
        removePending(c, S);
        return;
    }
}

void rsResult(Ctx* c, Blk* b, const zvivs_vds_result_t* r, bool withFeature) {
    uint8_t R[kRec];
    if (!resolveRecord(c, b, r, R)) return;
    uint8_t* feat = nullptr;
    if (withFeature) {
        const int32_t n = r->obj_ptr != nullptr ? r->obj_nr : 0;
        for (int32_t k = 0; k < n && feat == nullptr; ++k) {
            const zvivs_obj_attr_t* a = relation(r->obj_ptr[k], 44);
            const auto* f = reinterpret_cast<const zvivs_attr_feature_t*>(a);
            if (f == nullptr || f->feature == nullptr || f->length <= 0) continue;
            if (f->length > static_cast<int32_t>(BMDV2_FEATURE_MAX)) {
                OD_LOG(OSA_LOG_WARN, "feature len %d > %d\n", f->length, BMDV2_FEATURE_MAX);
                continue;
            }
            feat = static_cast<uint8_t*>(IVF_memAlloc(kFeat));
            if (feat == nullptr) {
                OD_LOG(OSA_LOG_ERR, "[%d] IVF_memAlloc pFeatureInfo fail\n", chnOf(c));
                break;
            }
            std::memset(feat, 0, kFeat);
            wr32(feat, r->obj_ptr[k].id), wr16(feat + 4, static_cast<uint16_t>(r->obj_ptr[k].type));
            wr16(feat + 6, static_cast<uint16_t>(f->length));
            if (f->version != nullptr)
                std::memcpy(feat + 8, f->version,
                            strnlen(reinterpret_cast<const char*>(f->version), 31));
            std::memcpy(feat + 40, f->feature, static_cast<size_t>(f->length));
            if (c->printResult)
                OD_LOG(OSA_LOG_INFO, "[%d] objId:%u type:%u featureLen:%u version:%s\n", chnOf(c),
                       r->obj_ptr[k].id, static_cast<unsigned>(r->obj_ptr[k].type),
                       static_cast<unsigned>(f->length), feat + 8);
        }
    }
    OSA_mutexLock(c->snapMutex);
    Pending* S = nullptr;
    for (uint32_t i = 0; i < kSnapObjs && S == nullptr; ++i)
        if (c->snaps[i].inUse && c->snaps[i].snapId == rd32(R + S_ID)) S = &c->snaps[i];
    if (S != nullptr) {
        if (feat != nullptr) S->feature = feat, feat = nullptr;
        mergeAndPair(c, S, R);
    }
    OSA_mutexUnlock(c->snapMutex);
    if (feat != nullptr) IVF_memFree(feat);
}

void resolveSelection(Ctx* c, Blk* b, const zvivs_vds_result_t* r) {
    uint8_t rec[kRec];
    if (!resolveRecord(c, b, r, rec)) return;
    const uint32_t t = rd32(rec + S_TYPE);
    if (t == T_VEHICLE) {
        OSA_mutexLock(c->recMutex);
        Track* tr = trackOf(c, rd32(rec + S_ID), T_VEHICLE);
        rec[S_ATTR + 14] = tr != nullptr ? vehicleDirection(tr) : 0;
        OSA_mutexUnlock(c->recMutex);
    }
    bool pass = true;
    if (t == T_HUMAN) pass = ruleOn(c, RULE_HUMAN);
    if (t == T_VEHICLE) pass = ruleOn(c, RULE_VEHICLE);
    if (t == T_NONMOTOR) pass = ruleOn(c, RULE_NONMOTOR);
    if (t == T_PLATE)
        pass = rec[S_RULE_TYPE] == 152 ? ruleOn(c, RULE_VEHICLE)
                                       : rec[S_RULE_TYPE] == 153 && ruleOn(c, RULE_NONMOTOR);
    if (t == T_FACE)
        pass = rec[S_RULE_TYPE] == 151 ? ruleOn(c, RULE_HUMAN)
                                       : rec[S_RULE_TYPE] == 153 && ruleOn(c, RULE_NONMOTOR);
    if (pass) extractObjAttr(c, b, rec, c->rsMask);
}

// ---- ganged shot -------------------------------------------------------------------------------
bool inPolygon(const int16_t* pts, uint32_t n, int x, int y) {
    bool in = false;
    for (uint32_t i = 0, j = n - 1; i < n; j = i++) {
        int xi = pts[2 * i], yi = pts[2 * i + 1], xj = pts[2 * j], yj = pts[2 * j + 1];
        if (((yi > y) != (yj > y)) && x < (xj - xi) * (y - yi) / (yj - yi != 0 ? yj - yi : 1) + xi)
            in = !in;
    }
    return in;
}

void gangedResult(Ctx* c, Blk* b, const zvivs_vds_result_t* r) {
    uint8_t req[192];
    std::memcpy(req, c->snps, sizeof req);
    uint32_t cnt = 0;
    OSA_semGetCnt(c->gangSem, &cnt);
    if (cnt == 0) OSA_semPost(c->gangSem);
    Entry es[kEntries];
    const uint32_t ne = baseEntries(r, es);
    uint32_t pn = rd32(req + 32);
    if (pn > 30) pn = 30;
    int16_t pts[60];
    std::memcpy(pts, req + 40, 4 * pn);
    int bx = 512, by = 512;
    const bool polygon = pn >= 3;
    if (polygon) {
        int sx = 0, sy = 0;
        for (uint32_t i = 0; i < pn; ++i) sx += pts[2 * i], sy += pts[2 * i + 1];
        bx = sx / static_cast<int>(pn), by = sy / static_cast<int>(pn);
    }
    const uint32_t want = req[3];
    int best = -1;
    long bestD = 0;
    for (uint32_t i = 0; i < ne; ++i) {
        uint32_t t = es[i].type == T_NONMOTOR ? T_HUMAN : es[i].type;
        if (t != want) continue;
        int cx = (es[i].box[0] + es[i].box[2]) / 2, cy = (es[i].box[1] + es[i].box[3]) / 2;
        if (polygon && !inPolygon(pts, pn, cx, cy)) continue;
        long d = static_cast<long>(cx - bx) * (cx - bx) + static_cast<long>(cy - by) * (cy - by);
        if (best < 0 || d < bestD) best = static_cast<int>(i), bestD = d;
    }
    OD_LOG(OSA_LOG_INFO, "[%d] %s basePoint:%d,%d\n", chnOf(c), "Ganged_onGetDetectResult", bx, by);
    if (best < 0) {
        OD_LOG(OSA_LOG_INFO, "[%d] no obj in region\n", chnOf(c));
        return;
    }
    if (c->gangedId >= 0x7FFFFFFFu) c->gangedId = 0;
    const uint32_t gid = ++c->gangedId;
    const Entry& e = es[best];
    auto fill = [&](uint8_t* rec, const Entry& x) {
        std::memset(rec, 0, kRec);
        wr32(rec + S_ID, gid), wr32(rec + S_TYPE, x.type);
        std::memcpy(rec + S_BOX, x.box, 8);
        rec[S_STATE] = x.state, rec[S_W24] = x.word24;
        wr32(rec + S_TIME, b->sec), wr32(rec + S_TIME + 4, b->usec);
        std::memcpy(rec + S_UUID, req + 8,
                    strnlen(reinterpret_cast<const char*>(req + 8), 22) < 23
                        ? strnlen(reinterpret_cast<const char*>(req + 8), 22)
                        : 23);
        wr32(rec + S_SEQ, seqOf(b));
    };
    uint8_t rec[kRec], relRec[kRec];
    fill(rec, e);
    int rel = -1;
    for (uint32_t i = 0; i < ne && rel < 0; ++i) {
        if (static_cast<int>(i) == best || !relatedTypes(e.type, es[i].type)) continue;
        int cx = (es[i].box[0] + es[i].box[2]) / 2, cy = (es[i].box[1] + es[i].box[3]) / 2;
        if (cx > e.box[0] && cx < e.box[2] && cy > e.box[1] && cy < e.box[3])
            rel = static_cast<int>(i);
    }
    if (rel >= 0) {
        fill(relRec, es[rel]);
        rec[S_REL_NUM] = 1, relRec[S_REL_NUM] = 1;
    }
    uint32_t which = e.type == T_HUMAN     ? RULE_HUMAN
                     : e.type == T_VEHICLE ? RULE_VEHICLE
                                           : RULE_NONMOTOR;
    if (!ruleOn(c, which)) {
        OD_LOG(OSA_LOG_INFO,
               which == RULE_HUMAN     ? "human rule is not enable\n"
               : which == RULE_VEHICLE ? "vehicle rule is not enable\n"
                                       : "[%d] nonmotor rule is not enable\n",
               chnOf(c));
        return;
    }
    setRule(c, rec, which);
    if (rel >= 0) {
        setRule(c, relRec, which);
        if (e.type == T_VEHICLE) std::memcpy(relRec + S_ATTR + 72, e.box, 8);
    }
    if (c->printResult)
        OD_LOG(OSA_LOG_INFO,
               "[%d] %s objInfo id:%u type:%d rect:%d,%d,%d,%d rel:%d ruleId:%d ruleType:%d\n",
               chnOf(c), "Ganged_onGetDetectResult", gid, static_cast<int>(e.type), e.box[0],
               e.box[1], e.box[2], e.box[3], rec[S_REL_NUM], rec[S_RULE_ID], rec[S_RULE_TYPE]);
    extractObjAttr(c, b, rec, c->rsMask);
    if (rel >= 0) extractObjAttr(c, b, relRec, c->rsMask);
}

// ---- DS and RS callbacks
// -------------------------------------------------------------------------
// The image record of a DS or RS result (counted and, with print "result", logged as the
// engine's); NULL when the result or its record is missing.
ImgRec* resultRec(void* user, ZVIVS_RESULT_S* result, const char* engine,
                  std::atomic<uint32_t> Ctx::*done) {
    auto* c = static_cast<Ctx*>(user);
    auto* r = reinterpret_cast<zvivs_vds_result_t*>(result);
    if (c == nullptr || r == nullptr || r->image == nullptr) {
        OD_LOG(OSA_LOG_ERR, "invalid args, pUsrObj:%p pData:%p\n", user,
               static_cast<void*>(result));
        return nullptr;
    }
    auto* ir = static_cast<ImgRec*>(r->image->priv);
    if (ir == nullptr || ir->blk == nullptr) return nullptr;
    (c->*done)++;
    if (c->printResult)
        OD_LOG(OSA_LOG_INFO, "[%d] %s getresult seq:%u objNum:%d cost:%u\n", chnOf(c), engine,
               seqOf(ir->blk), r->obj_nr, static_cast<unsigned>(WKFL_frameNowMs() - ir->submitMs));
    return ir;
}

// An image a DS or RS engine gives back: to its pool, and its block one holder fewer.
void imageBack(Ctx* c, ImgRec* ir, const char* engine, std::atomic<uint32_t>& out) {
    Blk* b = ir->blk;
    if (c->printProc)
        OD_LOG(OSA_LOG_INFO, "[%d] %s release seq:%u\n", chnOf(c), engine,
               b != nullptr ? seqOf(b) : 0);
    giveImage(c, ir);
    out++;
    putBlock(b);
}

void dsResultCb(void* user, ZVIVS_RESULT_S* result) {
    ImgRec* ir = resultRec(user, result, "ds", &Ctx::dsDone);
    if (ir == nullptr) return;
    auto* c = static_cast<Ctx*>(user);
    auto* r = reinterpret_cast<zvivs_vds_result_t*>(result);
    Blk* b = ir->blk;
    switch (b->taskId) {
        case 1:
        case 2:
            if (isSelection(r)) {
                c->select++;
                resolveSelection(c, b, r);
            } else {
                c->real++;
                reportTrackInfo(c, b, r);
            }
            break;
        case 4:
            gangedResult(c, b, r);
            break;
        case 3:
            break;
        default:
            OD_LOG(OSA_LOG_ERR, "[%d] invalid taskId %d\n", chnOf(c), static_cast<int>(b->taskId));
            DSP_ASSERT_LOG(DSP_MOD_DSP);
            return;
    }
    if (c->dsMode == 1 && isSelection(r)) {
        OSA_mutexLock(c->recMutex);
        const zvivs_pub_obj_info_t& o = r->obj_ptr[0];
        if (Track* t = trackOf(c, o.id, static_cast<uint32_t>(o.type))) {
            t->outputCnt++;
            if (c->printRecord)
                OD_LOG(OSA_LOG_INFO,
                       "[%d] record objId:%u output state:%d selectMask:%#x exportCnt:%d "
                       "outputCnt:%d\n",
                       chnOf(c), t->id, t->state, t->selMask, t->exportCnt, t->outputCnt);
            if (t->state == 3) trackMaybeFree(c, t);
        }
        OSA_mutexUnlock(c->recMutex);
    }
}

void dsReleaseCb(void* user, ZVIVS_IMAGE_S* image) {
    auto* c = static_cast<Ctx*>(user);
    auto* img = reinterpret_cast<zvivs_pic_v2_t*>(image);
    if (c == nullptr || img == nullptr || img->priv == nullptr) return;
    imageBack(c, static_cast<ImgRec*>(img->priv), "ds", c->dsOut);
}

void rsResultCb(void* user, ZVIVS_RESULT_S* result) {
    ImgRec* ir = resultRec(user, result, "rs", &Ctx::rsDone);
    if (ir == nullptr) return;
    rsResult(static_cast<Ctx*>(user), ir->blk, reinterpret_cast<zvivs_vds_result_t*>(result),
             ir->blk->taskId == 2);
}

void rsReleaseCb(void* user, ZVIVS_IMAGE_S* image) {
    auto* c = static_cast<Ctx*>(user);
    auto* img = reinterpret_cast<zvivs_pic_v2_t*>(image);
    if (c == nullptr || img == nullptr || img->priv == nullptr) {
        OD_LOG(OSA_LOG_ERR, "invalid args, pUsrObj:%p pImage:%p\n", user,
               static_cast<void*>(image));
        return;
    }
    imageBack(c, static_cast<ImgRec*>(img->priv), "rs", c->rsOut);
}

// ---- life check --------------------------------------------------------------------------------
int lifeCheck(void* arg) {
    auto* c = static_cast<Ctx*>(arg);
    OD_LOG(OSA_LOG_INFO, "[%d] %s running...\n", chnOf(c), "Bmd_lifeCheckProcess");
    while (c->lifeRun) {
        OSA_msleep(50);
        const uint64_t now = WKFL_frameNowMs();
        OSA_mutexLock(c->snapMutex);
        for (uint32_t i = 0; i < kSnapObjs; ++i)
            if (c->snaps[i].inUse && now - c->snaps[i].insMs >= kSnapLifeMs)
                removePending(c, &c->snaps[i]);
        OSA_mutexUnlock(c->snapMutex);
        OSA_mutexLock(c->recMutex);
        for (uint32_t i = 0; i < kTracks; ++i) {
            Track& t = c->tracks[i];
            if (!t.inUse) continue;
            if (t.seen) {
                t.seen = 0, t.unseen = 0;
            } else if (t.unseen++ > 599) {
                t = Track{};
            }
        }
        OSA_mutexUnlock(c->recMutex);
    }
    OD_LOG(OSA_LOG_INFO, "[%d] %s exit...\n", chnOf(c), "Bmd_lifeCheckProcess");
    c->lifeExited = 1;
    return 0;
}

void dropPending(Ctx* c) {
    OSA_mutexLock(c->snapMutex);
    for (uint32_t i = 0; i < kSnapObjs; ++i)
        if (c->snaps[i].inUse) removePending(c, &c->snaps[i]);
    OSA_mutexUnlock(c->snapMutex);
}

// ---- linked mode
// ---------------------------------------------------------------------------------
struct LinkCfg {
    uint8_t cfg[128];
    uint8_t further[128];
    void* furtherList[1];
    uint8_t objs[100][1152];
};

// Waits (checks 100 ms apart) until the service has every image back; false after `tries`.
bool waitReturned(Ctx* c, const std::atomic<uint32_t>& in, const std::atomic<uint32_t>& out,
                  const char* fmt, int tries) {
    for (int i = 0; i < tries; ++i) {
        if (in.load() == out.load()) return true;
        OD_LOG(OSA_LOG_INFO, fmt, chnOf(c), in.load(), out.load());
        OSA_msleep(100);
    }
    return in.load() == out.load();
}

// The partner frames whose blocks are still out: a stage counts its image back before it lets go
// of the image's block, whose release gives the frame back to the partner, so a stage's counts
// alone do not say every frame went back. Waited for at most about tries times 100 ms.
bool waitPartnerFrames(Ctx* c, int tries) {
    for (int i = 0; i < tries * 10; ++i) {
        OSA_mutexLock(c->linkMutex);
        const uint32_t held = c->heldNum;
        OSA_mutexUnlock(c->linkMutex);
        if (held == 0) return true;
        if (i % 10 == 0)
            OD_LOG(OSA_LOG_INFO, "[%d] wait partner frames, held:%u\n", chnOf(c), held);
        OSA_msleep(10);
    }
    OSA_mutexLock(c->linkMutex);
    const bool back = c->heldNum == 0;
    OSA_mutexUnlock(c->linkMutex);
    return back;
}

int linkMessage(void* user, void* data) {
    auto* c = static_cast<Ctx*>(user);
    auto* m = static_cast<uint8_t*>(data);
    if (c == nullptr || m == nullptr) {
        OD_LOG(OSA_LOG_ERR, "invalid args, cbCtx:%p pPacket:%p\n", user, data);
        return -1;
    }
    if (rd32(m + 12) != kMsgCascade) {
        OD_LOG(OSA_LOG_ERR, "not support msgType %d\n", static_cast<int>(rd32(m + 12)));
        return -1;
    }
    if (sceneParam(c) != kSceneLinked) {
        OD_LOG(OSA_LOG_ERR, "[%d] bmd is not in trovix mode\n", chnOf(c));
        return -1;
    }
    const uint16_t sChn = WKFL_rd16(m), sScene = WKFL_rd16(m + 2);
    switch (rd32(m + 24)) {
        case 0: {
            OSA_mutexLock(c->linkMutex);
            int rc = 0;
            if (c->bound && c->boundChn == sChn && c->boundScene == sScene) {
                rc = 0;
            } else if (c->bound) {
                OD_LOG(OSA_LOG_ERR, "[%d] bind fail, bmd bind with scene:%u chn:%u\n", chnOf(c),
                       c->boundScene, c->boundChn);
                rc = -1;
            } else {
                SubIliParam partner;
                std::memcpy(&partner, m + 32, sizeof partner);
                OD_LOG(OSA_LOG_INFO, "trovix info vbNum:%d\n", static_cast<int>(partner.bufDepth));
                uint8_t rec[128] = {};
                WKFL_frameAlgHead(rec, 128, 0x2019), wr32(rec + 8, c->ds->chnIndex),
                    wr32(rec + 12, c->dsMode);
                wr32(rec + 16, partner.bufDepth);
                rc = c->ds->OpUpdateAlgorithmInfo(c->ds, rec);
                if (rc == 0) {
                    c->partner = partner;
                    c->boundChn = sChn, c->boundScene = sScene, c->bound = 1;
                    OD_LOG(OSA_LOG_INFO, "trovix bind scene:%u chn:%u\n", sScene, sChn);
                } else {
                    rc = -1;
                }
            }
            OSA_mutexUnlock(c->linkMutex);
            return rc;
        }
        case 1: {
            OSA_mutexLock(c->linkMutex);
            bool mine = c->bound && c->boundChn == sChn && c->boundScene == sScene;
            if (!c->bound)
                OD_LOG(OSA_LOG_WARN, "[%d] bmd not bind\n", chnOf(c));
            else if (!mine)
                OD_LOG(OSA_LOG_WARN, "[%d] user not match, bmd bind with scene:%u chn:%u\n",
                       chnOf(c), c->boundScene, c->boundChn);
            OSA_mutexUnlock(c->linkMutex);
            if (!mine) return 0;
            c->runState = 0;
            // The partner's frames must all be back before the binding goes, or its service would
            // be deleted with frames still out: flush both services, wait, and past a generous
            // bound give every frame still held back through the partner.
            if (c->ds->OpSetChnParam(c->ds, 0) != 0)
                OD_LOG(OSA_LOG_ERR, "[%d] flush ds fail, status:%d\n", chnOf(c), -1);
            waitReturned(c, c->dsIn, c->dsOut,
                         "[%d] wait ds flush, dsProcessFrame:%u dsReleaseFrame:%u\n", 10);
            if (c->rs->OpSetChnParam(c->rs, 0) != 0)
                OD_LOG(OSA_LOG_ERR, "[%d] flush rs fail, status:%d\n", chnOf(c), -1);
            waitReturned(c, c->rsIn, c->rsOut,
                         "[%d] wait rs flush, rsProcessFrame:%u rsReleaseFrame:%u\n", 10);
            dropPending(c);
            bool back =
                waitReturned(c, c->dsIn, c->dsOut,
                             "[%d] wait ds flush, dsProcessFrame:%u dsReleaseFrame:%u\n", 40) &&
                waitReturned(c, c->rsIn, c->rsOut,
                             "[%d] wait rs flush, rsProcessFrame:%u rsReleaseFrame:%u\n", 40) &&
                waitPartnerFrames(c, 40);
            OSA_mutexLock(c->linkMutex);
            if (!back) {
                // Past the bound every partner frame still out goes back now; its block, when the
                // plug-in finally returns it, owes the partner nothing more.
                OD_LOG(OSA_LOG_ERR, "[%d] %u partner frames still held at unbind, given back\n",
                       chnOf(c), c->heldNum);
                for (uint32_t i = 0; i < c->heldNum; ++i) {
                    if (c->partner.OpReleaseData != nullptr)
                        c->partner.OpReleaseData(c->partner.service, seqOf(c->held[i]));
                    c->held[i]->taskId = 3;
                }
                c->heldNum = 0;
            }
            c->bound = 0;
            OSA_mutexUnlock(c->linkMutex);
            OD_LOG(OSA_LOG_INFO, "trovix unbind\n");
            return 0;
        }
        case 2: {
            OSA_mutexLock(c->linkMutex);
            bool ok = c->bound && c->boundChn == sChn && c->boundScene == sScene;
            OSA_mutexUnlock(c->linkMutex);
            if (!ok) {
                OD_LOG(OSA_LOG_ERR, "[%d] bindState:%u scene:%u chn:%u\n", chnOf(c), c->bound,
                       sScene, sChn);
                return -1;
            }
            const uint8_t* first = nullptr;
            const uint8_t* second = nullptr;
            const uint8_t* const* motion = nullptr;
            const WKFL_FRAME_REC* desc = nullptr;
            std::memcpy(&first, m + 40, sizeof first), std::memcpy(&second, m + 48, sizeof second);
            std::memcpy(&motion, m + 56, sizeof motion), std::memcpy(&desc, m + 64, sizeof desc);
            if (first == nullptr || second == nullptr || desc == nullptr) {
                OD_LOG(OSA_LOG_ERR, "[%d] no detectInfo, odInfo:%p otInfo:%p\n", chnOf(c),
                       static_cast<const void*>(first), static_cast<const void*>(second));
                return -1;
            }
            OSA_mutexLock(c->f.lock);
            Blk* b = getFrameInfo(c, desc);
            if (b == nullptr) {
                OSA_mutexUnlock(c->f.lock);
                OD_LOG(OSA_LOG_ERR, "[%d] Bmd_getFrameInfo fail\n", chnOf(c));
                return -1;
            }
            int st = c->partner.OpNonRtResultHook != nullptr
                         ? c->partner.OpNonRtResultHook(c->partner.service, desc->frmSeq)
                         : -1;
            if (st != 0)
                OD_LOG(OSA_LOG_ERR, "[%d] OpNonRtResultHook fail, status:%d\n", chnOf(c), st);
            b->taskId = 2;
            OSA_mutexLock(c->linkMutex);
            if (c->heldNum < UTILS_BLK_MAX) c->held[c->heldNum++] = b;
            OSA_mutexUnlock(c->linkMutex);
            LinkCfg* k = c->linkCfg;
            int rc = -1;
            if (k != nullptr) {
                std::memset(k->cfg, 0, sizeof k->cfg);
                std::memset(k->further, 0, sizeof k->further);
                uint32_t n1 = rd32(m + 32), n2 = rd32(m + 36);
                if (n1 > 100) n1 = 100;
                if (n2 > 100) n2 = 100;
                const uint8_t* moves = motion != nullptr ? *motion : nullptr;
                for (uint32_t i = 0; i < n2; ++i) {
                    uint8_t* o = k->objs[i];
                    const uint8_t* s = second + 216 * i;
                    std::memset(o, 0, 1152);
                    wr32(o, 216), wr32(o + 8, rd32(s + 16));
                    std::memcpy(o + 12, s + 8, 8);
                    wr32(o + 20, rd32(s + 24)), wr32(o + 1052, rd32(s + 4)),
                        wr32(o + 1056, rd32(s + 20));
                    wr32(o + 1060, rd32(s + 28));
                    if (moves != nullptr) wr32(o + 1112, moves[i]);
                }
                wr32(k->cfg, 128), wr32(k->cfg + 4, 2);
                WKFL_wrPtr(k->cfg + 24, k->objs), wr32(k->cfg + 32, n2);
                k->furtherList[0] = k->further;
                WKFL_wrPtr(k->cfg + 112, k->furtherList);
                wr32(k->cfg + 120, 1);
                wr32(k->further, 128), wr32(k->further + 4, 5);
                WKFL_wrPtr(k->further + 8, first), wr32(k->further + 16, n1);
                rc = dsSubmit(c, b, k->cfg);
            }
            OSA_mutexUnlock(c->f.lock);
            if (rc != 0) {
                OD_LOG(OSA_LOG_ERR, "[%d] processImageMulti fail\n", chnOf(c));
                putBlock(b);  // goes back to the partner
                return -1;
            }
            return 0;
        }
        default:
            OD_LOG(OSA_LOG_ERR, "unsupported trovix cmd %d\n", static_cast<int>(rd32(m + 24)));
            return -1;
    }
}

// ---- DS service
// ----------------------------------------------------------------------------------
int dsInit(Ctx* c, uint8_t mode) {
    const ANLS_PD_BMD_CFG& pd = c->f.pdCfg.u.bmd;
    ALG_VDS_CREATE_PARAM p{};
    p.algLibPath = pd.pAlgLibPath, p.cfgFilePath = pd.pCfgFilePath;
    p.share = 1, p.chnLimit = pd.max_channel_nr, p.maxChnNum = pd.max_channel_nr;
    p.scheduleMode = 2, p.pipelineType = 32, p.sourceMode = mode, p.userCtx = c;
    if (ALG_vdsBmdCreate(&p, &c->ds) != 0 || c->ds == nullptr) {
        c->ds = nullptr;
        c->dsMode = 0;
        return -1;
    }
    c->ds->OpRegCallback(c->ds, ALG_VDS_CB_RESULT, reinterpret_cast<void*>(dsResultCb));
    c->ds->OpRegCallback(c->ds, ALG_VDS_CB_IMAGE_RELEASE, reinterpret_cast<void*>(dsReleaseCb));
    c->ds->OpRegCallback(c->ds, ALG_VDS_CB_SELECT_PIC, reinterpret_cast<void*>(selectPicture));
    c->dsMode = mode;
    c->filterDirty = 1;
    return 0;
}

void dsDeinit(Ctx* c) {
    if (c->ds == nullptr) return;
    c->ds->OpSetChnParam(c->ds, 0);
    if (ALG_vdsBmdDestroy(c->ds) != 0)
        OD_LOG(OSA_LOG_ERR, "[%d] ALG_vdsDestroyBmdService fail\n", chnOf(c));
    c->ds = nullptr;
}

int dsModeSwitch(Ctx* c, uint8_t mode) {
    if (c->dsMode == mode) return 0;
    dsDeinit(c);
    if (dsInit(c, mode) != 0) {
        OD_LOG(OSA_LOG_ERR, "[%d] DS_init fail, status:%d\n", chnOf(c), -1);
        return -1;
    }
    OD_LOG(OSA_LOG_INFO, "[%d] set ds mode %d\n", chnOf(c), mode);
    return 0;
}

void setRunState(Ctx* c, uint8_t s, uint8_t task) {
    if (s == 2) c->taskOneShot = task;
    OSA_mutexLock(c->f.lock);
    c->runState = s;
    OSA_mutexUnlock(c->f.lock);
}

void flushDs(Ctx* c) {
    if (c->ds != nullptr && c->ds->OpSetChnParam(c->ds, 0) != 0)
        OD_LOG(OSA_LOG_ERR, "[%d] flush ds fail, status:%d\n", chnOf(c), -1);
}

int setVideoFormat(Ctx* c) {
    const ANLS_VIGRP_CFG& v = c->f.svcCfg.viGrpCfg;
    SI_FORMAT_REQ req{0, v.fmt[0].imgFormat, v.fixedFps, v.fmt[0].imgWidth, v.fmt[0].imgHeight};
    return c->f.param.OpSetFormat != nullptr ? c->f.param.OpSetFormat(c->f.param.service, &req)
                                             : -1;
}

void resetStats(Ctx* c) {
    c->in = c->blkIn = c->blkOut = c->snapIn = c->snapOut = c->dsIn = c->dsDone = c->dsOut = 0;
    c->real = c->select = c->rsIn = c->rsDone = c->rsOut = 0;
}

// ---- commands ----------------------------------------------------------------------------------
int config(WKFL_FRAME* f, IVF_CMD_HDR* hdr) {
    auto* c = wkfl::as<Ctx>(f);
    char t[5];
    WKFL_frameTagText(hdr->tag, t);
    OD_LOG(OSA_LOG_INFO, "[%d] bmd config receive cmd=%s\n", chnOf(c), t);
    auto* b = reinterpret_cast<uint8_t*>(hdr + 1);
    auto fits = [&](uint32_t need) {
        if (hdr->bodyLen >= need) return true;
        OD_LOG(OSA_LOG_ERR, "[%d] cmd %s body too short(%u < %u)\n", chnOf(c), t, hdr->bodyLen,
               need);
        return false;
    };
    switch (hdr->tag) {
        case IVF_TAG('I', 'V', 'E', 'N'): {
            if (!fits(4)) return -1;
            uint32_t e = rd32(b);
            OD_LOG(OSA_LOG_INFO, "[%d] bmd set enable %d\n", chnOf(c), static_cast<int>(e));
            if (c->dsMode == 1) setRunState(c, e != 0, 0);
            int st =
                c->f.param.OpControl != nullptr
                    ? c->f.param.OpControl(c->f.param.service, e ? SI_CTRL_START : SI_CTRL_PAUSE)
                    : -1;
            if (st != 0) {
                OD_LOG(OSA_LOG_ERR, "[%d] OpControl fail, status:%d\n", chnOf(c), st);
                return -1;
            }
            c->enable = e != 0;
            if (e == 0) flushDs(c);
            return 0;
        }
        case IVF_TAG('I', 'S', 'E', 'T'): {
            if (!fits(8)) return -1;
            OSA_mutexLock(c->f.lock);
            std::memset(c->rules, 0, sizeof c->rules);
            c->ruleCount = rd32(b);
            uint32_t n = c->ruleCount < 3 ? c->ruleCount : 3;
            for (uint32_t i = 0; i < n && hdr->bodyLen >= 8 + kRuleBytes * (i + 1); ++i) {
                const uint8_t* r = b + 8 + kRuleBytes * i;
                uint32_t which = ruleIndexOfType(r[2]);
                if (which > 2) {
                    OD_LOG(OSA_LOG_WARN, "[%d] not support rule type %d\n", chnOf(c), r[2]);
                    continue;
                }
                std::memcpy(c->rules[which], r, kRuleBytes);
            }
            c->filterDirty = 1;
            if (ruleOn(c, RULE_HUMAN)) {
                c->faceSnapThreshold = static_cast<uint16_t>(c->rules[RULE_HUMAN][4] * 3 / 10);
                OD_LOG(OSA_LOG_INFO, "[%d] bmd set faceSnapThreshold %u from human rule\n",
                       chnOf(c), c->faceSnapThreshold);
            } else if (ruleOn(c, RULE_NONMOTOR)) {
                c->faceSnapThreshold = static_cast<uint16_t>(c->rules[RULE_NONMOTOR][4] * 3 / 10);
                OD_LOG(OSA_LOG_INFO, "[%d] bmd set faceSnapThreshold %u from nonmotor rule\n",
                       chnOf(c), c->faceSnapThreshold);
            } else {
                c->faceSnapThreshold = 15;
                OD_LOG(OSA_LOG_INFO, "[%d] bmd set faceSnapThreshold %u by default\n", chnOf(c),
                       c->faceSnapThreshold);
            }
            resetStats(c);
            OSA_mutexUnlock(c->f.lock);
            dropPending(c);
            OSA_mutexLock(c->recMutex);
            for (uint32_t i = 0; i < kTracks; ++i) c->tracks[i] = Track{};
            OSA_mutexUnlock(c->recMutex);
            uint32_t cnt = 1;
            OSA_semGetCnt(c->gangSem, &cnt);
            if (cnt == 0) OSA_semPost(c->gangSem);
            return 0;
        }
        case IVF_TAG('I', 'S', 'C', 'E'): {
            if (!fits(92)) return -1;
            OSA_mutexLock(c->f.lock);
            std::memcpy(c->scene, b,
                        hdr->bodyLen < sizeof c->scene ? hdr->bodyLen : sizeof c->scene);
            c->filterDirty = 1;
            OSA_mutexUnlock(c->f.lock);
            if (notAu(c)) {
                uint8_t rec[64] = {};
                WKFL_frameAlgHead(rec, 64, 0x2013), wr32(rec + 8, c->rs->chnIndex);
                std::memcpy(rec + 12, b, 2);
                OD_LOG(OSA_LOG_INFO, "[%d] rs set plateHint %#x %#x\n", chnOf(c), b[0], b[1]);
                int st = c->rs->OpUpdateAlgorithmInfo(c->rs, rec);
                if (st != 0)
                    OD_LOG(OSA_LOG_ERR, "[%d] set local plate hint fail, status:%d\n", chnOf(c),
                           st);
            }
            return 0;
        }
        case IVF_TAG('I', 'S', 'C', 'N'):
            if (!fits(16)) return -1;
            OSA_mutexLock(c->f.lock);
            std::memset(c->module, 0, sizeof c->module);
            std::memcpy(c->module, b,
                        hdr->bodyLen < sizeof c->module ? hdr->bodyLen : sizeof c->module);
            c->filterDirty = 1;
            OSA_mutexUnlock(c->f.lock);
            return 0;
        case IVF_TAG('S', 'P', 'S', 'G'):
            OSA_mutexLock(c->f.lock);
            std::memcpy(c->strategy, b,
                        hdr->bodyLen < sizeof c->strategy ? hdr->bodyLen : sizeof c->strategy);
            OSA_mutexUnlock(c->f.lock);
            return -1;
        case IVF_TAG('D', 'S', 'P', 'P'): {
            if (!fits(4)) return -1;
            if (c->dsMode != 1) {
                OD_LOG(OSA_LOG_ERR, "[%d] ds is not in video mode\n", chnOf(c));
                return -1;
            }
            uint32_t d = rd32(b);
            OD_LOG(OSA_LOG_INFO, "[%d] dspp %d\n", chnOf(c), static_cast<int>(d));
            setRunState(c, d != 0 ? 1 : 0, 0);
            if (d == 0) flushDs(c);
            return 0;
        }
        case IVF_TAG('S', 'N', 'P', 'S'): {
            if (!fits(40)) return -1;
            if (c->dsMode != 2) {
                OD_LOG(OSA_LOG_ERR, "[%d] ds is not in pic mode\n", chnOf(c));
                return -1;
            }
            if (OSA_semPend(c->gangSem, OSA_TIMEOUT_NONE) != 0) {
                OD_LOG(OSA_LOG_ERR, "[%d] ganged shot is busy\n", chnOf(c));
                return -1;
            }
            std::memset(c->snps, 0, sizeof c->snps);
            std::memcpy(c->snps, b, hdr->bodyLen < sizeof c->snps ? hdr->bodyLen : sizeof c->snps);
            char uuid[23] = {};
            std::memcpy(uuid, c->snps + 8, 22);
            OD_LOG(OSA_LOG_INFO, "[%d] %s chn:%d snapMask:%#x objType:%d uuid:%s\n", chnOf(c),
                   "Bmd_cmdSnpsFunc", WKFL_rd16(c->snps), rd32(c->snps + 4), c->snps[3], uuid);
            setRunState(c, 2, 4);
            return 0;
        }
        case IVF_TAG('S', 'W', 'S', 'T'): {
            if (!fits(4)) return -1;
            uint32_t w = rd32(b);
            OD_LOG(OSA_LOG_INFO, "[%d] set workstate %d\n", chnOf(c), static_cast<int>(w));
            if (w == 1) {
                setRunState(c, 0, 0);
                return dsModeSwitch(c, 2);
            }
            if (w == 0) {
                int rc = dsModeSwitch(c, 1);
                setRunState(c, 1, 0);
                return rc;
            }
            return 0;
        }
        case IVF_TAG('S', 'F', 'M', 'T'): {
            if (!fits(8)) return -1;
            c->f.svcCfg.viGrpCfg.fmt[0].imgWidth = static_cast<uint16_t>(rd32(b));
            c->f.svcCfg.viGrpCfg.fmt[0].imgHeight = static_cast<uint16_t>(rd32(b + 4));
            int rc = setVideoFormat(c);
            if (rc != 0) OD_LOG(OSA_LOG_WARN, "[%d] Bmd_setVideoFormat fail\n", chnOf(c));
            return rc;
        }
        case IVF_TAG('I', 'C', 'E', 'X'):
            if (!fits(8)) return -1;
            c->privacyEnable = b[0], c->privacyMask = rd32(b + 4);
            OD_LOG(OSA_LOG_INFO, "[%d] set privacyMaskParam enble:%d type:%#x\n", chnOf(c),
                   c->privacyEnable, c->privacyMask);
            return 0;
        case IVF_TAG('G', 'N', 'R', 'L'):
        case IVF_TAG('D', 'S', 'N', 'P'):
        case IVF_TAG('I', 'C', 'F', 'G'):
        case IVF_TAG('G', 'T', 'F', 'T'):
        case IVF_TAG('F', 'T', 'C', 'P'):
        case IVF_TAG('R', 'C', 'C', 'G'):
            OD_LOG(OSA_LOG_WARN, "[%d] not support yet\n", chnOf(c));
            return -1;
        default:
            OD_LOG(OSA_LOG_WARN, "[%d] not support cmdType %d\n", chnOf(c),
                   static_cast<int>(hdr->tag));
            return 0;
    }
}

// ---- console
// -------------------------------------------------------------------------------------
int console(int argc, char** argv, void* user) {
    auto* c = static_cast<Ctx*>(user);
    if (!valid(c) || argc < 1 || argv == nullptr || argv[0] == nullptr) return -1;
    auto is = [&](int i, const char* w) {
        return i < argc && argv[i] != nullptr && std::strcmp(argv[i], w) == 0;
    };
    if (is(0, "show")) {
        if (is(1, "debug"))
            OD_LOG(OSA_LOG_INFO,
                   "[%d] debug.statistics frame info in:%u\nblkIn:%u blkOut:%u\nsnapIn:%u "
                   "snapOut:%u\ndsIn:%u "
                   "dsDone:%u dsOut:%u\nreal:%u select:%u\nrsIn:%u rsDone:%u rsOut:%u\n",
                   chnOf(c), c->in.load(), c->blkIn.load(), c->blkOut.load(), c->snapIn.load(),
                   c->snapOut.load(), c->dsIn.load(), c->dsDone.load(), c->dsOut.load(),
                   c->real.load(), c->select.load(), c->rsIn.load(), c->rsDone.load(),
                   c->rsOut.load());
        else if (is(1, "privacy"))
            OD_LOG(OSA_LOG_INFO, "[%d] privacyMaskParam enable:%d typeMask:%#x\n", chnOf(c),
                   c->privacyEnable, c->privacyMask);
        return 0;
    }
    if (is(0, "savepic")) {
        // The data thread takes the path under the frame lock.
        char path[sizeof c->savePath];
        std::snprintf(path, sizeof path, "%.127s",
                      argc > 1 && argv[1] != nullptr ? argv[1] : "/mnt/appdata/test.img");
        OSA_mutexLock(c->f.lock);
        std::memcpy(c->savePath, path, sizeof path);
        c->saveOnce = 1;
        OSA_mutexUnlock(c->f.lock);
        OD_LOG(OSA_LOG_INFO, "[%d] save pic to %s\n", chnOf(c), path);
        return 0;
    }
    if (is(0, "print") && argc == 3) {
        uint8_t on = is(2, "on");
        if (is(1, "proc") || is(1, "all")) c->printProc = on;
        if (is(1, "result") || is(1, "all")) c->printResult = on;
        if (is(1, "snap") || is(1, "all")) c->printSnap = on;
        if (is(1, "record") || is(1, "all")) c->printRecord = on;
        return 0;
    }
    if ((is(0, "alg") || is(0, "algParam")) && argc >= 2) {
        ALG_VDS_SERVICE* s = is(1, "ds") ? c->ds : is(1, "rs") ? c->rs : nullptr;
        if (s == nullptr) return 0;
        return is(0, "alg") ? s->OpDebug(s, argc - 2, argv + 2)
                            : s->OpConsole(s, argc - 2, argv + 2);
    }
    if (is(0, "debug") && argc == 3) {
        uint8_t on = is(2, "on");
        if (is(1, "hrffilter")) c->hrffilter = on;
        if (is(1, "nmbfilter")) c->nmbfilter = on;
        if (is(1, "nmhsenable")) c->nmhsenable = on;
        return 0;
    }
    static const char* const kHelp[] = {
        "show [debug|privacy] :",
        "    debug   : print debug.statistics",
        "    privacy : print privacy mask params",
        "savepic [path] : save 1 picture to path",
        "print [proc|result|record|all] on/off:",
        "    proc    : process of image from input to release",
        "    result  : print alg result and event",
        "    snap    : print snap process",
        "    record  : print obj record info",
        "    all     : set all flags",
        "alg [ds|rs] [cmd]: alg (*Debug), cmd[help, que, mem, sys, pl, logView]",
        "algParam [ds|rs] [param] : alg (*SetParamConsole), param[DebugApp/DebugOD...]",
        "debug : set debug param",
        "    hrffilter on/off : don't snap bodies without face",
        "    nmbfilter on/off : don't snap nonmotors with back side",
        "    nmhsenable on/off : snap head shoulder if nonmotor without face"};
    OD_LOG(OSA_LOG_INFO, "Build on %s at %s GIT HASH: %s\n", __DATE__, __TIME__, KV_GIT_HASH);
    OD_LOG(OSA_LOG_INFO, "help info:\n");
    const std::string dash(71, '-');
    OD_LOG(OSA_LOG_INFO, "%s\n", dash.c_str());
    for (const char* h : kHelp) OD_LOG(OSA_LOG_INFO, "%-72s\n", h);
    OD_LOG(OSA_LOG_INFO, "%s\n", dash.c_str());
    return 0;
}

// ---- set-up and teardown ------------------------------------------------------------------------
// The frame blocks, the result slots, the snapshot objects, the records, the life check, the DS
// and RS instances of the shared service and the cascade of the linked mode.
int setup(WKFL_FRAME* f) {
    auto* c = wkfl::as<Ctx>(f);
    c->taskOrdinary = 1;
    c->faceSnapThreshold = 15;
    c->chn = f->chn;
    c->vbNum = f->param.bufDepth;
    if (c->vbNum == 0) {
        c->vbNum = 20;
        OD_LOG(OSA_LOG_INFO, "[%d] set default vb num %u\n", chnOf(c), c->vbNum);
    } else {
        OD_LOG(OSA_LOG_INFO, "[%d] set vb num %u\n", chnOf(c), c->vbNum);
    }
    c->attrNum = f->pdCfg.u.bmd.attrRstNumPerFrame;
    if (c->attrNum == 0) {
        c->attrNum = 3;
        OD_LOG(OSA_LOG_INFO, "[%d] set default attrRstNumPerFrame %d\n", chnOf(c),
               static_cast<int>(c->attrNum));
    } else {
        OD_LOG(OSA_LOG_INFO, "[%d] set attrRstNumPerFrame %d\n", chnOf(c),
               static_cast<int>(c->attrNum));
    }
    const uint32_t size = resultSizeFor(c->attrNum);
    // A later context with more records than the shared size holds writes no more than it holds.
    const uint32_t fit = (size - IVF_fmmCalcSize(4) - 24) / (kRec + kFeat);
    if (c->attrNum > fit) c->attrNum = fit;
    c->gw = f->svcCfg.viGrpCfg.fmt[0].imgWidth, c->gh = f->svcCfg.viGrpCfg.fmt[0].imgHeight;
    c->gstride = c->gcstride = c->gw;
    if (setVideoFormat(c) != 0)
        return OD_LOG(OSA_LOG_ERR, "[%d] Bmd_setVideoFormat fail\n", chnOf(c)), -1;
    if (UTILS_blkInit() != 0) return OD_LOG(OSA_LOG_ERR, "[%d] UTILS_blkInit fail\n", chnOf(c)), -1;
    c->blkInit = 1;
    UTILS_BLK_POOL_PARAM bp{};
    std::snprintf(bp.name, sizeof bp.name, "bmdV2_%u", c->chn);
    bp.blockCnt = c->vbNum, bp.blockSize = 128, bp.releaseCb = blockRelease;
    bp.user = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(c));
    if (c->vbNum > UTILS_BLK_MAX || UTILS_blkCreatePool(&bp, &c->pool) != 0) {
        c->pool = nullptr;
        return OD_LOG(OSA_LOG_ERR, "[%d] UTILS_blkCreatePool fail\n", chnOf(c)), -1;
    }
    c->slotNum = 2 * c->vbNum;
    c->slotBuf =
        static_cast<uint8_t*>(OSA_memUAllocAlign(static_cast<size_t>(c->slotNum) * (size + 8), 0));
    c->slots = static_cast<Slot*>(OSA_memUCallocAlign(sizeof(Slot) * c->slotNum, 0));
    if (c->slotBuf == nullptr || c->slots == nullptr)
        return OD_LOG(OSA_LOG_ERR, "[%d] OSA_memAlloc pResultBuf fail\n", chnOf(c)), -1;
    OSA_QueAttrs qa{};
    qa.maxElems = static_cast<uint16_t>(c->slotNum);
    if (OSA_queCreate(&qa, &c->qFree) != 0 || OSA_queCreate(&qa, &c->qBusy) != 0)
        return OD_LOG(OSA_LOG_ERR, "[%d] OSA_queCreate fail\n", chnOf(c)), -1;
    for (uint32_t i = 0; i < c->slotNum; ++i) {
        c->slots[i].block = c->slotBuf + static_cast<size_t>(i) * (size + 8);
        if (OSA_quePut(c->qFree, &c->slots[i], OSA_TIMEOUT_NONE) != 0)
            return OD_LOG(OSA_LOG_ERR, "[%d] OSA_quePut fail\n", chnOf(c)), -1;
    }
    c->snaps = static_cast<Pending*>(OSA_memUCallocAlign(sizeof(Pending) * kSnapObjs, 0));
    if (c->snaps == nullptr)
        return OD_LOG(OSA_LOG_ERR, "[%d] malloc pSnapObjBuf fail\n", chnOf(c)), -1;
    c->privacy = static_cast<ZVOP_INTER_AI_ENTRY*>(
        OSA_memUCallocAlign(sizeof(ZVOP_INTER_AI_ENTRY) * kEntries, 0));
    if (c->privacy == nullptr)
        return OD_LOG(OSA_LOG_ERR, "[%d] OSA_memCalloc failed\n", chnOf(c)), -1;
    if (OSA_mutexCreate(0, &c->snapMutex) != 0) {
        c->snapMutex = nullptr;
        return OD_LOG(OSA_LOG_ERR, "BMD[chn:%d] OSA_mutexCreate fail\n", chnOf(c)), -1;
    }
    c->images = static_cast<ImgRec*>(OSA_memUCallocAlign(sizeof(ImgRec) * kImages, 0));
    if (c->images == nullptr)
        return OD_LOG(OSA_LOG_ERR, "[%d] alloc pDataBuf failed\n", chnOf(c)), -1;
    qa.maxElems = kImages;
    if (OSA_queCreate(&qa, &c->qImages) != 0)
        return OD_LOG(OSA_LOG_ERR, "[%d] create QueData fail\n", chnOf(c)), -1;
    for (uint32_t i = 0; i < kImages; ++i) OSA_quePut(c->qImages, &c->images[i], OSA_TIMEOUT_NONE);
    c->tracks = static_cast<Track*>(OSA_memUCallocAlign(sizeof(Track) * kTracks, 0));
    if (c->tracks == nullptr)
        return OD_LOG(OSA_LOG_ERR, "[%d] malloc pRecordObjBuf fail\n", chnOf(c)), -1;
    for (OSA_MutexHndl* m : {&c->recMutex, &c->spMutex})
        if (OSA_mutexCreate(0, m) != 0) {
            *m = nullptr;
            return OD_LOG(OSA_LOG_ERR, "BMD[chn:%d] OSA_mutexCreate fail\n", chnOf(c)), -1;
        }
    c->sp = static_cast<SpNode*>(OSA_memUCallocAlign(sizeof(SpNode) * kSpNodes, 0));
    if (c->sp == nullptr) return OD_LOG(OSA_LOG_ERR, "[OSA_memAlloc]:fail!\n"), -1;
    if (OSA_semCreate(1, &c->gangSem) != 0) {
        c->gangSem = nullptr;
        return OD_LOG(OSA_LOG_ERR, "[%d] OSA_semCreate fail\n", chnOf(c)), -1;
    }
    if (OSA_mutexCreate(0, &c->linkMutex) != 0) {
        c->linkMutex = nullptr;
        return OD_LOG(OSA_LOG_ERR, "BMD[chn:%d] OSA_mutexCreate fail\n", chnOf(c)), -1;
    }
    if (sceneParam(c) == kSceneLinked) {
        c->linkCfg = static_cast<LinkCfg*>(OSA_memUCallocAlign(sizeof(LinkCfg), 0));
        if (c->linkCfg == nullptr)
            return OD_LOG(OSA_LOG_ERR, "[%d] OSA_memCalloc failed\n", chnOf(c)), -1;
    }
    c->lifeRun = 1;
    if (WKFL_frameThread(lifeCheck, c, "SnapObjLifeCheck", &c->lifeThr) != 0) {
        c->lifeThr = nullptr;
        OD_LOG(OSA_LOG_ERR, "[%d] create lifecheck thread fail\n", chnOf(c));
        return OD_LOG(OSA_LOG_ERR, "[%d] Bmd_lifeCheckInit fail\n", chnOf(c)), -1;
    }
    return 0;
}

// The DS and RS instances of the shared detection service, then the cascade.
int start(WKFL_FRAME* f) {
    auto* c = wkfl::as<Ctx>(f);
    if (dsInit(c, 1) != 0) return OD_LOG(OSA_LOG_ERR, "[%d] DS_init fail\n", chnOf(c)), -1;
    const ANLS_PD_BMD_CFG& pd = f->pdCfg.u.bmd;
    ALG_VDS_CREATE_PARAM p{};
    p.algLibPath = pd.pAlgLibPath, p.cfgFilePath = pd.pCfgFilePath;
    p.share = 1, p.chnLimit = pd.max_channel_nr, p.maxChnNum = pd.max_channel_nr;
    p.scheduleMode = 2, p.pipelineType = 64, p.sourceMode = 1, p.userCtx = c;
    p.funcMask = sceneParam(c) == kSceneLinked ? 0x0280000002000100ull : 0x3C210BF80ull;
    if (ALG_vdsBmdCreate(&p, &c->rs) != 0 || c->rs == nullptr) {
        c->rs = nullptr;
        return OD_LOG(OSA_LOG_ERR, "[%d] RS_init fail\n", chnOf(c)), -1;
    }
    c->rs->OpRegCallback(c->rs, ALG_VDS_CB_RESULT, reinterpret_cast<void*>(rsResultCb));
    c->rs->OpRegCallback(c->rs, ALG_VDS_CB_IMAGE_RELEASE, reinterpret_cast<void*>(rsReleaseCb));
    c->rsMask = p.funcMask;
    UTILS_CASCADE_PARAM cp{};
    cp.name = UTILS_NODE_NAME{c->chn, static_cast<uint16_t>(f->svcCfg.sceneType)};
    cp.recvCb = linkMessage, cp.recvUser = c;
    if (UTILS_CascadeCreate(&cp, &c->cascade) != 0) {
        c->cascade = nullptr;
        return OD_LOG(OSA_LOG_ERR, "[%d] UTILS_CascadeCreate error\n", chnOf(c)), -1;
    }
    return 0;
}

// The instances of the shared service, the pending snapshots, the life check and the partner of
// the linked mode go before anything they use.
int detach(WKFL_FRAME* f) {
    auto* c = wkfl::as<Ctx>(f);
    dsDeinit(c);
    if (c->rs != nullptr) {
        c->rs->OpSetChnParam(c->rs, 0);
        if (ALG_vdsBmdDestroy(c->rs) != 0)
            OD_LOG(OSA_LOG_ERR, "[%d] ALG_vdsDestroyBmdService fail\n", chnOf(c));
        c->rs = nullptr;
    }
    if (c->snapMutex != nullptr && c->snaps != nullptr) dropPending(c);
    if (c->lifeThr != nullptr) {
        c->lifeRun = 0;
        for (int i = 0; i < 19 && !c->lifeExited; ++i) {
            OD_LOG(OSA_LOG_INFO, "[%d] wait for thrLifeCheck quit ...\n", chnOf(c));
            OSA_msleep(50);
        }
        OSA_thrDelete(c->lifeThr);
        c->lifeThr = nullptr;
    }
    if (c->linkMutex != nullptr && c->bound) {
        uint8_t msg[24] = {};
        wr16(msg, c->chn), wr16(msg + 2, static_cast<uint16_t>(f->svcCfg.sceneType));
        wr16(msg + 6, c->boundChn), wr16(msg + 8, c->boundScene);
        wr32(msg + 12, 10);
        UTILS_NODE_NAME target{c->boundChn, c->boundScene};
        if (UTILS_CascadeTransmit(c->cascade, &target, msg) != 0)
            OD_LOG(OSA_LOG_ERR, "[%d] UTILS_CascadeTransmit fail\n", chnOf(c));
        c->bound = 0;
    }
    if (c->cascade != nullptr && UTILS_CascadeDelete(c->cascade) != 0)
        OD_LOG(OSA_LOG_ERR, "[%d] UTILS_CascadeDelete error\n", chnOf(c));
    c->cascade = nullptr;
    return 0;
}

// Result blocks nobody took hold no frames: their slots simply go.
void release(WKFL_FRAME* f) {
    auto* c = wkfl::as<Ctx>(f);
    if (c->pool != nullptr) UTILS_blkDeletePool(c->pool);
    if (c->blkInit) UTILS_blkDeInit();
    if (c->qFree != nullptr) OSA_queDelete(c->qFree);
    if (c->qBusy != nullptr) OSA_queDelete(c->qBusy);
    if (c->qImages != nullptr) OSA_queDelete(c->qImages);
    for (OSA_MutexHndl m : {c->snapMutex, c->recMutex, c->spMutex, c->linkMutex})
        if (m != nullptr) OSA_mutexDelete(m);
    if (c->gangSem != nullptr) OSA_semDelete(c->gangSem);
    for (void* p : {static_cast<void*>(c->slotBuf), static_cast<void*>(c->slots),
                    static_cast<void*>(c->images), static_cast<void*>(c->snaps),
                    static_cast<void*>(c->tracks), static_cast<void*>(c->sp),
                    static_cast<void*>(c->privacy), static_cast<void*>(c->linkCfg)})
        if (p != nullptr) OSA_memUFree(p);
}

}  // namespace

extern "C" {

uint32_t WKFL_bmdVdsV2SharedResultSize(void) {
    std::lock_guard<std::mutex> l(g_sizeLock);
    return g_resultSize;
}

}  // extern "C"

namespace {

int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    auto* c = wkfl::as<Ctx>(f);
    c->in++;
    OSA_mutexLock(c->f.lock);
    Blk* b = c->runState != 0 ? getFrameInfo(c, d) : nullptr;
    if (b == nullptr) {
        OSA_mutexUnlock(c->f.lock);
        releaseImage(c, d->frmSeq);
        return -1;
    }
    if (c->runState == 2) {
        b->taskId = c->taskOneShot;
        c->runState = 0;
    } else {
        b->taskId = c->taskOrdinary;
    }
    int rc = dsSubmit(c, b, nullptr);
    OSA_mutexUnlock(c->f.lock);
    if (rc != 0) {
        OD_LOG(OSA_LOG_ERR, "[%d] processImageMulti fail\n", chnOf(c));
        putBlock(b);
        return -1;
    }
    return 0;
}

// A slot of a frame only answers nothing; a result slot its block.
int result(WKFL_FRAME* f, void* out, int32_t waitMs) {
    auto* c = wkfl::as<Ctx>(f);
    void* p = nullptr;
    if (OSA_queGet(c->qBusy, &p, waitMs) != 0 || p == nullptr) return -1;
    auto* s = static_cast<Slot*>(p);
    const uint32_t most = WKFL_bmdVdsV2SharedResultSize();
    if (s->kind & 2u)
        WKFL_frameResultOut(out, s->block, s->length <= most ? s->length : most);
    else
        WKFL_frameNoResult(out);
    freeSlot(c, s);
    return 0;
}

// Linked mode: the partner's frame goes back when the snapshot no longer needs it.
int nonRt(WKFL_FRAME* f, uint32_t seq) {
    auto* c = wkfl::as<Ctx>(f);
    if (sceneParam(c) != kSceneLinked) return 0;
    OSA_mutexLock(c->linkMutex);
    if (c->bound && c->partner.OpReleaseData != nullptr) {
        int st = c->partner.OpReleaseData(c->partner.service, seq);
        if (st != 0) OD_LOG(OSA_LOG_ERR, "[%d] OpNonRtResultHook fail, status:%d\n", chnOf(c), st);
    }
    OSA_mutexUnlock(c->linkMutex);
    return 0;
}

int resultSize(WKFL_FRAME*) {
    return static_cast<int>(WKFL_bmdVdsV2SharedResultSize());
}

const WKFL_MODULE kBmdV2 = {
    .k = {"bmd", "%s_%u", kMagic, 1, "", -1, nullptr, nullptr},
    .alloc = wkfl::allocOf<Ctx>,
    .free = wkfl::freeOf<Ctx>,
    .nullParam = wkfl::err("invalid args, pParam:%p phWkf:%p\n", wkfl::Args::Ptrs),
    .nullHandle = wkfl::err("invalid args, pParam:%p phWkf:%p\n", wkfl::Args::Ptrs),
    .noObject = wkfl::err("OSA_memCalloc fail\n"),
    .noLock = wkfl::err("BMD[chn:%d] OSA_mutexCreate fail\n", wkfl::kChn),
    .pdBySvcScene = true,
    .pdByChannel = false,
    .svcCfg = wkfl::err("ANLS_svcCfgGet failed!\n"),
    .pdCfg = wkfl::err("[%d] ANLS_pdCfgGetInfo fail\n", wkfl::kChn),
    .findPush = true,
    .noPush = wkfl::warn("[%d] ZVOP_INTER_AI_pushResult not found\n", wkfl::kChn),
    .setup = setup,
    .start = start,
    .console = console,
    .consoleFail = wkfl::err("[%d] IVF_debugRegister fail\n", wkfl::kChn),
    .detach = detach,
    .release = release,
    .nullMsg = wkfl::err("invalid args, hWkf:%p pParam:%p\n", wkfl::Args::Ptrs),
    .command = config,
    .cfgLocked = false,
    .nullOut = wkfl::err("invalid args, hWkf:%p pData:%p\n", wkfl::Args::Ptrs),
    .feed = feed,
    .result = result,
    .size = resultSize,
    .nonRt = nonRt,
    .cpuMask = 0x2,
};

}  // namespace

extern "C" {

void* WKFL_bmdV2TrackCtx(void) {
    auto* c = static_cast<Ctx*>(OSA_memUCallocAlign(sizeof(Ctx), 0));
    if (c == nullptr) return nullptr;
    c->f.magic = kMagic;
    for (uint32_t i = 0; i < 3; ++i)
        c->rules[i][0] = 1, c->rules[i][1] = static_cast<uint8_t>(i + 1);
    c->rules[RULE_HUMAN][2] = 151, c->rules[RULE_VEHICLE][2] = 152,
    c->rules[RULE_NONMOTOR][2] = 153;
    return c;
}

void WKFL_bmdV2TrackFree(void* ctx) {
    if (valid(static_cast<Ctx*>(ctx))) OSA_memUFree(ctx);
}

uint32_t WKFL_bmdV2TrackBlockOf(void* ctx, const void* result, uint32_t seq, uint8_t* out,
                                uint32_t cap) {
    auto* c = static_cast<Ctx*>(ctx);
    if (!valid(c) || result == nullptr || out == nullptr) return 0;
    Blk b{};
    b.taskId = 1;
    wr32(b.desc + 16, seq);
    Entry es[kEntries];
    Pair pairs[kEntries];
    const uint32_t np = pairUp(static_cast<const zvivs_vds_result_t*>(result), es, pairs);
    uint32_t len = 0;
    return writeTrackBlock(c, &b, es, pairs, np, out, cap, &len) == 0 ? len : 0;
}

const WkfBox* WKFL_bmdV2Row(void) {
    return wkfl::rowOf<kBmdV2>();
}

}  // extern "C"
