// The PTD workflow's module object and the steps its files share (the module, its commands and
// frames are in workflow_ptd.cpp; the object list in workflow_ptd_objects.cpp, the rules in
// workflow_ptd_rules.cpp, the result block in workflow_ptd_results.cpp and the console's dumps
// in workflow_ptd_console.cpp).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "app/dsp/alg_vds.h"
#include "app/dsp/dsp_log.h"
#include "app/dsp/sot_tracker.h"
#include "app/dsp/utils_pool.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/workflow_ptd.h"

#define PTD_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

namespace ptd {

constexpr uint16_t kSlots = 24;
constexpr uint32_t kBlkSize = 128;
constexpr uint32_t kNodeBytes = 96;
constexpr uint32_t kTrackMax = 255;  // the track head counts in one byte
constexpr size_t kPathMax = 100;

extern const WKFL_MODULE kModule;

// A row of the type table: the application's type pair, the plug-in's (subtype -1: any), the
// display name and the overlay colour.
struct TypeRow {
    uint32_t appType, appSub, algType;
    int32_t algSub;
    const char* name;
    const char* colour;
};
extern const TypeRow kTypes[PTD_TYPE_ROWS];
// The row of an application pair, 0 when none matches.
int rowOfApp(uint32_t type, uint32_t sub);
// The row of a plug-in object, -1 when it has none (not a PTD object).
int rowOfAlg(uint32_t type, int32_t sub);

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
    uint32_t flags;  // bit 0 in use, bit 1 with the plug-in: through the helpers below
    uint32_t pad;
    WKFL_FRAME_REC desc;
    uint64_t handTime;
};
static_assert(sizeof(Blk) <= kBlkSize, "frame block fits its 128 bytes");

// The flags change on the data thread, the plug-in's release thread and whichever thread puts
// the block last, and the console's block dump reads them: each change is one atomic step.
inline void blkFlagsSet(Blk* b, uint32_t bits) {
    __atomic_fetch_or(&b->flags, bits, __ATOMIC_RELAXED);
}
inline void blkFlagsClear(Blk* b, uint32_t bits) {
    __atomic_fetch_and(&b->flags, ~bits, __ATOMIC_RELAXED);
}
inline uint32_t blkFlags(const Blk* b) {
    return __atomic_load_n(&b->flags, __ATOMIC_RELAXED);
}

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
    PtdRuleBody* rules;  // pdRuleMaxNum records
    uint64_t* lastAlarm;
    uint64_t* lastReport;
    UTILS_BLK_POOL* pool;
    bool blkInited;
    Mgr* mgr;
    uint8_t skip;
    uint64_t lastEval;
    OSA_SemHndl sem;
    char saveDir[kPathMax + 1];
    char exportDir[kPathMax + 1];
    char pourPath[kPathMax + 1];
    bool sweeping;  // Delete gives back the frames of blocks still in use
};

// ---- the object list (workflow_ptd_objects.cpp) --------------------------------------------
int mgrInit(Ptd* p);
void mgrDeInit(Ptd* p);
// Every node back to the free queue.
void freeAllNodes(Ptd* p);
// This result's objects into the list, by the tracker or per frame; false on a failure.
bool objectManage(Ptd* p, const zvivs_vds_result_t* res);

// ---- the rules (workflow_ptd_rules.cpp) -----------------------------------------------------
// "ISET": the rule records, their filters in the plug-in's numbering.
int saveRule(Ptd* p, const uint8_t* body, uint32_t len);
void dumpRules(Ptd* p);
// The alarm records of one evaluation into area (at most room bytes); returns the bytes written
// and counts the records.
uint32_t evaluate(Ptd* p, uint8_t* area, uint32_t room, uint32_t seq, uint32_t* records);
bool inPolygon(const WKFL_REGION30& region, int cx, int cy);

// ---- the result block (workflow_ptd_results.cpp) --------------------------------------------
// The empty-alarm block of a skipped frame (with eachFrameAlert).
void skippedFrame(Ptd* p, const WKFL_FRAME_REC* d);
void resultCb(void* user, ZVIVS_RESULT_S* raw);
void releaseImgCb(void* user, ZVIVS_IMAGE_S* image);

// ---- frames and the console (workflow_ptd.cpp, workflow_ptd_console.cpp) ---------------------
int releaseFrame(Ptd* p, uint32_t seq);
int hookResult(Ptd* p, uint32_t seq);
// Resolves "<dir>/<name>" through the dump-path check; false (and a log line) outside it.
bool dumpFile(const char* dir, const char* name, char* out, size_t cap);
int saveYuv(Ptd* p, const char* dir, const WKFL_FRAME_REC& d);
// The pour file into the frame's picture memory; false when it cannot be poured.
bool pour(Ptd* p, Blk* b);
// The export of a block with alarm objects: the picture and the overlay command line.
void exportData(Ptd* p, const uint8_t* blk, const WKFL_FRAME_REC& d);
int debugCmd(int argc, char** argv, void* user);

}  // namespace ptd
