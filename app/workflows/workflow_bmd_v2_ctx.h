// The object-detection workflow (Bmd_V2, row 8): its context, its frame blocks, pending
// snapshots and tracking records, and the steps its files share.
#pragma once

#include <atomic>
#include <cstring>
#include <mutex>

#include "app/dsp/alg_vds.h"
#include "app/dsp/dsp_log.h"
#include "app/dsp/utils_cascade.h"
#include "app/dsp/utils_pool.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/workflow_bmd_v2.h"
#include "app/workflows/workflow_bmd_v2_records.h"
#include "app/workflows/workflow_bmd_v2_result.h"
#include "platform/algplugins/zvivs_bmd.h"
#include "platform/sdk/zvop_inter_ai.h"

namespace wkfl_bmdv2 {

#define OD_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

constexpr uint32_t kMagic = 0x424D4420u;
constexpr uint32_t kImages = 200;
constexpr uint32_t kSnapObjs = 100;
constexpr uint32_t kSpNodes = 100;
constexpr uint32_t kTracks = 100;
constexpr uint32_t kEntries = 100;
constexpr uint32_t kOverlayMax = 8832;
constexpr uint64_t kSnapLifeMs = 4000;
constexpr uint32_t kSceneLinked = 24;
constexpr uint32_t kMsgCascade = 11;

enum : uint32_t { T_HUMAN = 1, T_VEHICLE = 2, T_PLATE = 5, T_FACE = 6, T_NONMOTOR = 17 };
enum : uint32_t { RULE_HUMAN = 0, RULE_VEHICLE = 1, RULE_NONMOTOR = 2 };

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
    BMDV2_RZT_RECORD rec;
    BMDV2_RZT_FEATURE* feature;  // or null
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
    uint32_t inUse, objId, idle, relateType, spObjMask, spExportMask, spBaseInfoNum;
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

static_assert(sizeof(BMDV2_RZT_RECORD) == BMDV2_SNAP_RECORD, "snapshot record");
static_assert(sizeof(BMDV2_RZT_FEATURE) == BMDV2_FEATURE_RECORD, "feature record");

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
    // The rules, the scene and the face threshold are set by commands and read on the DS's
    // selection and result threads as well as the data thread: written and read under cfgLock
    // (a leaf lock, held for a copy only).
    mutable std::mutex cfgLock;
    BMDV2_CFG_RULE rules[3];  // by RULE_*
    BMDV2_CFG_SCENE scene;
    BMDV2_CFG_MODULE module;
    uint8_t privacyEnable;  // under cfgLock, as the rules: the result thread reads them
    uint32_t privacyMask;
    uint8_t filterDirty;
    uint16_t faceSnapThreshold;
    BMDV2_CFG_STRATEGY strategy;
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
    BMDV2_CFG_SNAPSHOT snps;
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
    // console switches, read on the data, result and selection threads
    std::atomic<uint8_t> printProc, printResult, printSnap, printRecord, saveOnce, hrffilter,
        nmbfilter, nmhsenable;
    char savePath[128];
    uint8_t trackBuf[kOverlayMax];
};

inline bool valid(const Ctx* c) {
    return c != nullptr && c->f.magic == kMagic;
}
inline int chnOf(const Ctx* c) {
    return static_cast<int>(c->chn);
}
inline uint32_t sceneParam(const Ctx* c) {
    return static_cast<uint32_t>(c->f.svcCfg.sceneParam);
}

// ---- rules -------------------------------------------------------------------------------------
inline BMDV2_CFG_RULE ruleAt(const Ctx* c, uint32_t which) {
    std::lock_guard<std::mutex> l(c->cfgLock);
    return c->rules[which];
}
inline bool ruleOn(const Ctx* c, uint32_t which) {
    std::lock_guard<std::mutex> l(c->cfgLock);
    return c->rules[which].enable != 0;
}
inline BMDV2_CFG_SCENE sceneOf(const Ctx* c) {
    std::lock_guard<std::mutex> l(c->cfgLock);
    return c->scene;
}
inline uint16_t faceThreshold(const Ctx* c) {
    std::lock_guard<std::mutex> l(c->cfgLock);
    return c->faceSnapThreshold;
}
inline uint32_t ruleIndexOfType(uint32_t ruleType) {
    if (ruleType == 151) return RULE_HUMAN;
    if (ruleType == 152) return RULE_VEHICLE;
    return ruleType == 153 ? static_cast<uint32_t>(RULE_NONMOTOR) : 3u;
}

inline bool notAu(const Ctx* c) {
    return std::strncmp(c->f.pdInfo.countryCode, "AU", 2) != 0;
}

// ---- frames
inline uint32_t seqOf(const Blk* b) {
    uint32_t seq;
    std::memcpy(&seq, b->desc + offsetof(WKFL_FRAME_REC, frmSeq), sizeof seq);
    return seq;
}

// ---- plug-in records
inline const zvivs_obj_attr_t* relation(const zvivs_pub_obj_info_t& o, uint32_t kind) {
    int n = WKFL_attrCount(&o);
    for (int i = 0; i < n; ++i)
        if (o.attr_data[i] != nullptr && o.attr_data[i]->attrType == kind) return o.attr_data[i];
    return nullptr;
}
// A relation's 32-bit word, 0 when the record is shorter.
inline uint32_t relWord(const zvivs_obj_attr_t* a, uint32_t off) {
    return a != nullptr ? zvbmd_u32(a, a->byte_size, off) : 0;
}
inline bool relBox(const zvivs_obj_attr_t* a, uint32_t off, int16_t box[4]) {
    if (a == nullptr || a->byte_size < off + 8) return false;
    std::memcpy(box, reinterpret_cast<const uint8_t*>(a) + off, 8);
    return true;
}

struct Pair {
    int main, second;  // entry indexes, -1 none
};

// ---- linked mode
// ---------------------------------------------------------------------------------
// The per-frame configuration of a partner frame: its objects and the partner's scene objects.
struct LinkCfg {
    zvivs_vds_per_frame_cfg_t cfg;
    BMDV2_SCENE_OBJS further;
    void* furtherList[1];
    BMDV2_EXT_OBJ objs[100];
};

extern const WKFL_MODULE kBmdV2;
// The result size every context reports (fixed by the first), 0 before any.
uint32_t sharedResultSize();

// workflow_bmd_v2.cpp
Slot* takeSlot(Ctx* c);
void freeSlot(Ctx* c, Slot* s);
void busySlot(Ctx* c, Slot* s);
Blk* Bmd_getFrameInfo(Ctx* c, const WKFL_FRAME_REC* d);
void putBlock(Blk* b);
int refBlock(Ctx* c, Blk* b);
ImgRec* takeImage(Ctx* c, Blk* b);
void giveImage(Ctx* c, ImgRec* r);
int Bmd_dsSubmit(Ctx* c, Blk* b, void* perFrame);
void Bmd_dsResultCallback(void* user, ZVIVS_RESULT_S* result);
int dsModeSwitch(Ctx* c, uint8_t mode);
void setRunState(Ctx* c, uint8_t s, uint8_t task);
void flushDs(Ctx* c);
int Bmd_setVideoFormat(Ctx* c);
void resetStats(Ctx* c);

// workflow_bmd_v2_select.cpp
void crossLineParams(Ctx* c);
Track* trackOf(Ctx* c, uint32_t id, uint32_t type);
void trackMaybeFree(Ctx* c, Track* t);
uint8_t vehicleDirection(const Track* t);
int Bmd_selectPicture(void* user, void* rec, void*, int* flag);

// workflow_bmd_v2_track.cpp
uint32_t baseEntries(const zvivs_vds_result_t* r, Entry* out);
int Bmd_reportTrackInfo(Ctx* c, Blk* b, const zvivs_vds_result_t* r);

// workflow_bmd_v2_record.cpp
void setRule(Ctx* c, BMDV2_RZT_RECORD* rec, uint32_t which);
bool Bmd_resolveAttrAlgResult(Ctx* c, const Blk* b, const zvivs_vds_result_t* r,
                              BMDV2_RZT_RECORD* rec);

// workflow_bmd_v2_snap.cpp
void Bmd_extractObjAttr(Ctx* c, Blk* b, const BMDV2_RZT_RECORD* rec, uint64_t functionMask);
bool relatedTypes(uint32_t a, uint32_t b);
void Bmd_rsResult(Ctx* c, Blk* b, const zvivs_vds_result_t* r, bool withFeature);
void Bmd_resolveSelection(Ctx* c, Blk* b, const zvivs_vds_result_t* r);
int Bmd_lifeCheckProcess(void* arg);
void dropPending(Ctx* c);

// workflow_bmd_v2_link.cpp
void Trovix_onReleaseImage(Ctx* c, Blk* b);
void Ganged_onGetDetectResult(Ctx* c, Blk* b, const zvivs_vds_result_t* r);
int Bmd_linkMessage(void* user, void* data);
void sendUnbind(Ctx* c);

// workflow_bmd_v2_config.cpp
int DS_updateFilterParam(Ctx* c);
int config(WKFL_FRAME* f, IVF_CMD_HDR* hdr);
int console(int argc, char** argv, void* user);

}  // namespace wkfl_bmdv2
