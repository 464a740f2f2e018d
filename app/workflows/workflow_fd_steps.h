// The face workflow's module object and the steps its files share (the module itself, its
// plug-in bring-up and its descriptor are in workflow_fd.cpp; workflow_fd.h is the rows).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/dsp/utils_cascade.h"
#include "app/dsp/utils_pool.h"
#include "app/workflows/wkfl_body.h"
#include "app/workflows/wkfl_face.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/workflow_fd.h"
#include "app/workflows/workflow_fd_record.h"
#include "platform/sdk/zvop_inter_ai.h"

#define FD_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

namespace fd {

constexpr uint32_t kMagic = 0x46442020u;
constexpr uint32_t kSceneFr = 31;
constexpr uint32_t kHead = sizeof(FD_RZT_HEAD);
constexpr uint32_t kFace = sizeof(FD_FACE);
constexpr uint32_t kBatch = 32;
constexpr uint32_t kGroupMax = 255;
constexpr uint32_t kDbMax = 8;
constexpr uint32_t kIscnBytes = sizeof(FD_ISCN_BODY);
constexpr uint32_t kSpsgBytes = sizeof(FD_SPSG_BODY);
constexpr uint32_t kMsgDbList = 0x80000000u;
constexpr uint32_t kMsgDbAsk = 0x80000001u;

struct Fd;

struct Slot {
    uint32_t flags;  // bit 0 give the frame back, bit 1 carries a record, bit 2 non-real-time hook
    uint8_t desc[WKFL_FRAME_REC_SIZE];
    uint32_t recLen;  // bytes of the record (head and data)
    uint8_t* buf;
};

struct Elem {
    Fd* o;
    uint64_t tick;
    uint8_t desc[WKFL_FRAME_REC_SIZE];
    Slot* slot;
    zvivs_pic_v2_t img;
    zvivs_pic_v2_t* list[1];
    FD_FRAME_EXT ext;  // the picture's per-frame record
    uint32_t sec, usec;
};
static_assert(sizeof(Elem) == 816, "a frame element of the pool is 816 bytes");

struct RecNode {
    uint32_t id;
    uint64_t lastMs;
    uint8_t done, snaps, inUse;
};

struct Db {
    uint32_t id;
    float sim;
    uint8_t type;
};

struct Fd {
    WKFL_FRAME f;  // first: its magic is the module's; f.lock guards the configuration
    WKFL_FACE_ALG alg;
    ANLS_PD_FACE_CFG* pd;
    uint32_t chn;
    uint8_t supFc;
    uint16_t frames;  // the channel's frame buffers
    uint32_t fps;
    uint32_t funMask;
    // rule
    uint32_t fmin, fmax, alertThreshold, fdRuleId;
    uint8_t featureEnable, qualityEnable, quality, livenessEnable, snapThreshold, snapObjRectEnable,
        faceFeatureEnable, duplicateRemovalEn, faceAnalysisMode;
    // scene
    uint32_t sceneWord;
    uint8_t yawFilter, pitchFilter, rollFilter;
    FD_ISCN_BODY iscn;  // the last "ISCN" body
    FD_SPSG_BODY spsg;  // the last "SPSG" body
    // The snapshot strategy: set by "SPSG" on the command thread, read on the result thread.
    std::atomic<uint32_t> snapMode, cutOutMode, noSnapCtl, optimalTime;
    std::atomic<float> imageWidthTimes, faceHeightTimes, bodyHeightTimes;
    std::atomic<uint16_t> maxSnapNum;
    uint8_t privacyEnable;
    uint32_t privacyMask;
    std::atomic<uint8_t> enable;  // switched by the configuration, read on the data thread
    Db dbs[kDbMax];
    uint32_t dbNum;
    char featureVersion[32];
    // frames and results
    UTILS_BLK_POOL* pool;
    uint8_t blkInit;
    Slot* slots;
    uint16_t slotNum;
    uint32_t resultSize;
    OSA_QueHndl qFree, qFull;
    RecNode* nodes;
    uint32_t nodeNum;
    uint64_t lastSnapMs;
    ZVOP_INTER_AI_ENTRY* privacy;
    OSA_MutexHndl recMutex;
    uint32_t videoW, videoH;
    UTILS_CASCADE_NODE* cascade;
    uint8_t scratchBuf[256];
    // counters (the data, result and release threads count) and switches
    std::atomic<uint32_t> inFrame, outFrame, processFrame, releaseCbFrame, resultProcess, realFrame,
        snapFrame, releaseResult, releaseResultFail, snapObjCnt, allocNum, freeNum, getCalls;
    uint32_t saveyuv, printcnt, printrst, printLive, printQuickFc, printfps, sendSnap, needSnapBody;
    uint64_t fpsLastMs;
    uint32_t fpsSum, fpsFrames;
};

inline bool valid(const Fd* o) {
    return o != nullptr && o->f.magic == kMagic;
}

// The head and the k-th face of a record in a slot's buffer.
inline FD_RZT_HEAD* headOf(uint8_t* rec) {
    return reinterpret_cast<FD_RZT_HEAD*>(rec);
}
inline const FD_RZT_HEAD* headOf(const uint8_t* rec) {
    return reinterpret_cast<const FD_RZT_HEAD*>(rec);
}
inline FD_FACE* faceAt(uint8_t* rec, uint32_t k) {
    return reinterpret_cast<FD_FACE*>(rec + kHead + kFace * k);
}
inline const FD_FACE* faceAt(const uint8_t* rec, uint32_t k) {
    return reinterpret_cast<const FD_FACE*>(rec + kHead + kFace * k);
}
// The frame sequence of a frame descriptor copy.
inline uint32_t seqOf(const uint8_t* desc) {
    return wkfl::bodyOf<WKFL_FRAME_REC>(desc, sizeof(WKFL_FRAME_REC)).frmSeq;
}
inline int absi(int v) {
    return v < 0 ? -v : v;
}

// ---- the steps the module's files share
// algorithm commands and configuration (workflow_fd_cmd.cpp)
// An algorithm command with its name's success and failure lines.
int sendNamed(Fd* o, void* rec, const char* name);
// A 128-byte command of one or two payload words.
int cmd2(Fd* o, uint32_t code, const char* name, uint32_t a, uint32_t b = 0);
int registerDb(void* user, void* data);
int config(WKFL_FRAME* f, IVF_CMD_HDR* hdr);
// console (workflow_fd_console.cpp)
void printCnt(Fd* o);
int debugGnrl(Fd* o, const uint8_t* body, uint32_t len);
int consoleCb(int argc, char** argv, void* user);
// snapshot choice (workflow_fd_snap.cpp)
void nodesReset(Fd* o);
int customSpCb(void* user, const zvivs_face_sp_obj_t* ob, zvivs_face_sp_ctx_t* c, uint32_t* mask);
void outputStep(Fd* o, uint8_t* rec);
// records (workflow_fd_record.cpp)
// Appends a face with its cut-out box (and, with needSnapBody, its body) to a record.
void appendSnap(Fd* o, uint8_t* dst, const FD_FACE* f);
uint32_t buildRecord(Fd* o, const zvivs_vds_result_t* res, uint8_t* rec, uint32_t seq,
                     uint8_t* snapOut, uint32_t* trackOut);
// frames and slots (workflow_fd_frames.cpp)
Slot* takeFree(Fd* o);
void giveFree(Fd* o, Slot* s);
void putFull(Fd* o, Slot* s);
void releaseVideo(Fd* o, uint32_t seq);
int elemRelease(void* data, uint64_t);
int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d);
int result(WKFL_FRAME* f, void* out, int32_t waitMs);
// the result thread (workflow_fd_results.cpp)
int resultThread(void* arg);

}  // namespace fd
