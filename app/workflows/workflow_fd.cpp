// The face detection workflow, rows 3 ("Fd") and 4 ("Fr") of the workflow table: one face
// plug-in handle per channel; the face service's commands become algorithm commands; each result
// becomes a face result record (144-byte head, 1908-byte face records, a track section) in an fmm
// block. Scene type 31 makes it a face recognition workflow, which also takes the library list
// from the face comparison scenes through the result cascade. The custom snapshot callback and
// the output step of the snapshot mode decide which faces are sent as snapshots.
#include "app/workflows/workflow_fd.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/dsp/ivf_debug.h"
#include "app/dsp/ivf_fmm.h"
#include "app/dsp/utils_cascade.h"
#include "app/dsp/utils_pool.h"
#include "app/dsp/wkfl_comm.h"
#include "app/workflows/wkfl_bytes.h"
#include "app/workflows/wkfl_face.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_table.h"
#include "platform/sdk/zvop_inter_ai.h"
#include "platform/sdk/zvop_yuv.h"

#define FD_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

namespace {

constexpr uint32_t kMagic = 0x46442020u;
constexpr uint32_t kSceneFr = 31;
constexpr uint32_t kHead = 144;
constexpr uint32_t kFace = 1908;
constexpr uint32_t kMatchesMax = 10;
constexpr uint32_t kLandmarksMax = 68;
constexpr uint32_t kBatch = 32;
constexpr uint32_t kGroupMax = 255;
constexpr uint32_t kDbMax = 8;
constexpr uint32_t kIscnBytes = 2476 + 30 * 8;
constexpr uint32_t kSpsgBytes = 152;
constexpr uint32_t kMsgDbList = 0x80000000u;
constexpr uint32_t kMsgDbAsk = 0x80000001u;

// Face record fields.
enum : uint32_t {
    R_STATE = 0,
    R_ID = 4,
    R_BOX = 8,
    R_W24 = 24,
    R_ATTR_A = 32,
    R_ATTR_B = 36,
    R_MATCH_NUM = 40,
    R_MATCHES = 44,
    R_YAW = 164,
    R_PITCH = 165,
    R_ROLL = 166,
    R_QUALITY = 168,
    R_B177 = 177,
    R_FEAT_LEN = 178,
    R_FEAT = 180,
    R_CONF = 1340,
    R_NO_MATCH = 1341,
    R_EXCLUDE = 1342,
    R_LMK_NUM = 1343,
    R_LMK = 1344,
    R_SEND = 1904,
    R_DUP = 1905,
};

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
    uint8_t ext[128];
    uint32_t sec, usec;
};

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
    uint8_t iscn[kIscnBytes];
    uint8_t spsg[kSpsgBytes];
    uint32_t snapMode, cutOutMode, noSnapCtl, optimalTime;
    float imageWidthTimes, faceHeightTimes, bodyHeightTimes;
    uint16_t maxSnapNum;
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

bool valid(const Fd* o) {
    return o != nullptr && o->f.magic == kMagic;
}

uint32_t rd32(const uint8_t* p) {
    return WKFL_rd32(p);
}
void wr32(uint8_t* p, uint32_t v) {
    WKFL_wr32(p, v);
}

// ---- algorithm commands ----------------------------------------------------------------------
int sendNamed(Fd* o, uint8_t* rec, const char* name) {
    int rc = WKFL_faceCmd(&o->alg, rec);
    if (rc != 0)
        FD_LOG(OSA_LOG_ERR, "WKFL_fdConfig: UpdateAlgorithmInfo() %s failed!\n\r", name);
    else if (std::strcmp(name, "spThreshold") == 0)
        FD_LOG(OSA_LOG_INFO,
               "WKFL_fdConfig: UpdateAlgorithmInfo() value %d spThreshold sucess!\n\r",
               static_cast<int>(rd32(rec + 8)));
    else
        FD_LOG(OSA_LOG_INFO, "WKFL_fdConfig: UpdateAlgorithmInfo() %s sucess!\n\r", name);
    return rc;
}

// A 128-byte command of one or two payload words.
int cmd2(Fd* o, uint32_t code, const char* name, uint32_t a, uint32_t b = 0, uint32_t offB = 12) {
    uint8_t rec[128] = {};
    WKFL_frameAlgHead(rec, 128, code), wr32(rec + 8, a);
    if (offB < 128 - 4) wr32(rec + offB, b);
    return sendNamed(o, rec, name);
}

// The end of a configuration command: a failed step is logged once, as the command's.
int configDone(int rc) {
    if (rc == 0) return 0;
    FD_LOG(OSA_LOG_ERR, "face_fd_algConfig error\n");
    return -1;
}

int spAdapter(Fd* o) {
    if (o->alg.handle == nullptr) return -1;
    uint8_t rec[64] = {};
    WKFL_frameAlgHead(rec, 64, 0x1021);
    wr32(rec + 8, o->yawFilter), wr32(rec + 12, o->snapThreshold), wr32(rec + 16, o->quality);
    wr32(rec + 20, o->snapMode), wr32(rec + 24, o->fps), wr32(rec + 28, o->optimalTime);
    int rc = WKFL_faceCmd(&o->alg, rec);
    if (rc != 0)
        FD_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo fail! ret:%d\n", rc);
    else
        FD_LOG(OSA_LOG_INFO, "UpdateAlgorithmInfo success\n");
    return rc;
}

int algEnable(Fd* o, uint8_t en) {
    o->enable = en != 0;
    int rc = 0;
    if (o->alg.handle != nullptr) {
        uint8_t rec[128] = {};
        WKFL_frameAlgHead(rec, 128, 0x1006), wr32(rec + 16, o->enable ? 0 : 1);
        rc = WKFL_faceCmd(&o->alg, rec);
        if (rc != 0)
            FD_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo (IVEN) fail! Enable:%d, ret:%d\n",
                   o->enable.load(), rc);
        else
            FD_LOG(OSA_LOG_INFO, "UpdateAlgorithmInfo (IVEN) success. Enable:%d\n",
                   o->enable.load());
        zvivs_face_handle_t* h = o->alg.handle;
        if (o->pd->featureTransEn && h->common.GetVersion != nullptr) {
            zvivs_interface_version_t v{};
            v.byte_size = sizeof v;
            int vr = h->common.GetVersion(&h->common, &v);
            if (vr != 0) {
                FD_LOG(OSA_LOG_ERR, "FACE UpdateAlgorithmInfo (GetVersion) fail! ret:%d\n", vr);
            } else if (v.feature_version != nullptr) {
                const char* t = nullptr;
                std::memcpy(&t, reinterpret_cast<const uint8_t*>(v.feature_version) + 8, sizeof t);
                std::memset(o->featureVersion, 0, sizeof o->featureVersion);
                if (t != nullptr) std::memcpy(o->featureVersion, t, strnlen(t, 31));
                FD_LOG(OSA_LOG_INFO, "FACE: featureVersion:%s, version %s\n", o->featureVersion,
                       v.sdk_version != nullptr ? v.sdk_version : "");
            }
        }
    }
    if (o->f.param.OpControl != nullptr)
        o->f.param.OpControl(o->f.param.service, o->enable ? SI_CTRL_START : SI_CTRL_PAUSE);
    return rc;
}

// ---- record nodes (snapshot choice) ------------------------------------------------------------
RecNode* nodeOf(Fd* o, uint32_t id, bool open, uint64_t now) {
    RecNode* freeNode = nullptr;
    for (uint32_t i = 0; i < o->nodeNum; ++i) {
        RecNode& n = o->nodes[i];
        if (n.inUse && n.id == id) {
            if (open) n.lastMs = now;
            return &n;
        }
        if (!n.inUse && freeNode == nullptr) freeNode = &n;
    }
    if (!open) return nullptr;
    if (freeNode == nullptr) {
        FD_LOG(OSA_LOG_WARN, "record free list is empty\n");
        return nullptr;
    }
    *freeNode = RecNode{id, now, 0, 0, 1};
    return freeNode;
}

void nodesReset(Fd* o) {
    for (uint32_t i = 0; i < o->nodeNum; ++i) o->nodes[i] = RecNode{};
}

uint32_t everyN(const Fd* o) {
    return o->optimalTime * o->fps;
}
bool nth(uint32_t count, uint32_t n) {
    return n != 0 && count % n == 0;
}
int absi(int v) {
    return v < 0 ? -v : v;
}

// The snapshot gate on a track context (or on one frame's values).
bool gate(const Fd* o, uint32_t id, int32_t quality, int32_t snaps, int32_t liveness, int32_t pitch,
          int32_t yaw, int32_t roll) {
    if (quality < static_cast<int32_t>(o->snapThreshold)) {
        FD_LOG(OSA_LOG_DBG, "ID: %d, quality_summary(%d) is less than snapThreshold(%d)!!!\n",
               static_cast<int>(id), quality, o->snapThreshold);
        return false;
    }
    if (o->yawFilter != 0 && o->yawFilter < absi(yaw)) {
        FD_LOG(OSA_LOG_DBG, "pSel angle %d, yawFilter %u\n", yaw, o->yawFilter);
        return false;
    }
    if (o->pitchFilter != 0 && o->pitchFilter < absi(pitch)) {
        FD_LOG(OSA_LOG_DBG, "pSel angle %d, pitchFilter %u\n", pitch, o->pitchFilter);
        return false;
    }
    if (o->rollFilter != 0 && o->rollFilter < absi(roll)) {
        FD_LOG(OSA_LOG_DBG, "pSel angle %d, rollFilter %u\n", roll, o->rollFilter);
        return false;
    }
    if (quality == 0 && snaps > 0) return false;
    if (o->livenessEnable && liveness == 2) {
        if (o->printLive)
            FD_LOG(OSA_LOG_INFO, "ID %d pSel bliveness %d\n", static_cast<int>(id), liveness);
        return false;
    }
    return true;
}

bool gateCtx(const Fd* o, const zvivs_face_sp_ctx_t* c) {
    return gate(o, c->obj_id, c->bestQuality, c->snapNum, c->liveness, c->pitch, c->yaw, c->roll);
}

// The update step of modes 1 and 2.
void updateStep(const zvivs_face_sp_obj_t* ob, zvivs_face_sp_ctx_t* c, uint32_t* mask) {
    c->liveness = ob->liveness;
    c->frames++;
    if (ob->quality > c->bestQuality) {
        *mask |= ZVIVS_FACE_SP_BEST;
        c->bestQuality = ob->quality, c->pitch = ob->pitch, c->yaw = ob->yaw, c->roll = ob->roll;
    }
}

void decideMode1(Fd* o, const zvivs_face_sp_obj_t* ob, zvivs_face_sp_ctx_t* c, uint32_t* m,
                 bool mode2) {
    const uint32_t N = everyN(o);
    const int act = ob->action;
    if (act == 1) {
        *m |= ZVIVS_FACE_SP_TRACK;
        if (mode2 && ob->quality >= o->quality &&
            gate(o, ob->obj_id, ob->quality, 0, ob->liveness, ob->pitch, ob->yaw, ob->roll))
            *m |= ZVIVS_FACE_SP_BEST | ZVIVS_FACE_SP_SNAP;
        return;
    }
    if (o->faceAnalysisMode == 1 && !mode2) {
        uint32_t L = o->maxSnapNum == 0 ? 1 : o->maxSnapNum;
        bool unlimited = o->maxSnapNum == 0xFFFF;
        auto atLimit = [&] {
            return !unlimited && c != nullptr && static_cast<uint32_t>(c->snapNum) >= L;
        };
        if (act == 3) *m |= ZVIVS_FACE_SP_LEAVE;
        if (act == 2 && c == nullptr) {
            *m |= ZVIVS_FACE_SP_TRACK;
            return;
        }
        if (c == nullptr || atLimit()) return;
        if (act == 2) {
            updateStep(ob, c, m);
            if (nth(static_cast<uint32_t>(c->frames), N) && gateCtx(o, c)) *m |= ZVIVS_FACE_SP_SNAP;
        } else if (act == 4) {
            c->frames++;
            if (nth(static_cast<uint32_t>(c->frames), N) && gateCtx(o, c)) *m |= ZVIVS_FACE_SP_SNAP;
        } else if (act == 3) {
            if (gateCtx(o, c)) *m |= ZVIVS_FACE_SP_SNAP;
        }
        return;
    }
    auto stopped = [&] {
        return c == nullptr || c->snapNum > 0 || c->stop != 0 ||
               (N != 0 && static_cast<uint32_t>(c->frames) >= N);
    };
    if (act == 3) *m |= ZVIVS_FACE_SP_LEAVE;
    if (act == 2 && c == nullptr) {
        *m |= ZVIVS_FACE_SP_TRACK;
        if (!mode2) return;
    }
    if (stopped()) {
        return;
    }
    if (act == 2) {
        updateStep(ob, c, m);
        if (nth(static_cast<uint32_t>(c->frames), N) && gateCtx(o, c)) *m |= ZVIVS_FACE_SP_SNAP;
        if (mode2 && ob->quality >= o->quality &&
            gate(o, ob->obj_id, ob->quality, c->snapNum, ob->liveness, ob->pitch, ob->yaw,
                 ob->roll))
            *m |= ZVIVS_FACE_SP_BEST | ZVIVS_FACE_SP_SNAP;
    } else if (act == 4) {
        c->frames++;
        if (nth(static_cast<uint32_t>(c->frames), N) && gateCtx(o, c)) *m |= ZVIVS_FACE_SP_SNAP;
    } else if (act == 3) {
        if (gateCtx(o, c)) *m |= ZVIVS_FACE_SP_SNAP;
    }
}

void decideMode3(Fd* o, const zvivs_face_sp_obj_t* ob, zvivs_face_sp_ctx_t* c, uint32_t* m) {
    const uint32_t N = everyN(o), C = N / 5;
    const uint64_t now = WKFL_frameNowMs();
    const int act = ob->action;
    OSA_mutexLock(o->recMutex);
    if (act == 1) {
        *m |= ZVIVS_FACE_SP_TRACK;
        nodeOf(o, ob->obj_id, true, now);
        OSA_mutexUnlock(o->recMutex);
        return;
    }
    if (act == 3) *m |= ZVIVS_FACE_SP_LEAVE;
    if (act == 2 && c == nullptr) {
        *m |= ZVIVS_FACE_SP_TRACK;
        OSA_mutexUnlock(o->recMutex);
        return;
    }
    bool stop = c == nullptr || static_cast<uint32_t>(c->snapNum) >= C || c->stop != 0 ||
                static_cast<uint32_t>(c->frames) >= 5 * C;
    if (stop) {
        OSA_mutexUnlock(o->recMutex);
        return;
    }
    if (act == 3) {
        RecNode* n = nodeOf(o, ob->obj_id, false, now);
        if (n != nullptr && !n->done) *m |= ZVIVS_FACE_SP_SNAP;
        OSA_mutexUnlock(o->recMutex);
        return;
    }
    c->frames++;
    c->liveness = ob->liveness;
    RecNode* n = nodeOf(o, ob->obj_id, true, now);
    if (n != nullptr && !n->done) {
        if (act == 2 && ob->quality > c->bestQuality) {
            *m |= ZVIVS_FACE_SP_BEST;
            c->bestQuality = ob->quality, c->pitch = ob->pitch, c->yaw = ob->yaw,
            c->roll = ob->roll;
            c->word28 = ob->word68;
        }
        if (c->frames % 5 == 0 && (gateCtx(o, c) || (N > 4 && n->snaps + 1u == C))) {
            *m |= ZVIVS_FACE_SP_SNAP;
            n->snaps++;
        }
    }
    OSA_mutexUnlock(o->recMutex);
}

int customSpCb(void* user, const zvivs_face_sp_obj_t* ob, zvivs_face_sp_ctx_t* c, uint32_t* mask) {
    auto* o = static_cast<Fd*>(user);
    if (o == nullptr || ob == nullptr) {
        FD_LOG(OSA_LOG_ERR, "face_fd_customSPCallBack param error\n");
        return -1;
    }
    if (o->snapMode > 10) {
        FD_LOG(OSA_LOG_ERR, "unsupported snapmode %d\n", static_cast<int>(o->snapMode));
        if (mask != nullptr) *mask = 0;
        return -1;
    }
    if (mask == nullptr) {
        // The face's track is gone.
        if (o->snapMode == 3) {
            OSA_mutexLock(o->recMutex);
            RecNode* n = nodeOf(o, ob->obj_id, false, 0);
            if (n != nullptr) *n = RecNode{};
            OSA_mutexUnlock(o->recMutex);
        }
        return 0;
    }
    *mask = 0;
    switch (o->snapMode) {
        case 1:
            decideMode1(o, ob, c, mask, false);
            break;
        case 2:
            if (o->pd->fastSnapEnable) {
                if (ob->action == 2 && ob->quality >= o->quality / 2 + 25 && ob->yaw >= -20 &&
                    ob->yaw <= 20)
                    *mask = ZVIVS_FACE_SP_TRACK | ZVIVS_FACE_SP_SNAP | ZVIVS_FACE_SP_LEAVE;
                break;
            }
            decideMode1(o, ob, c, mask, true);
            break;
        case 3:
            decideMode3(o, ob, c, mask);
            break;
        default:
            break;
    }
    return 0;
}

// ---- mode output steps --------------------------------------------------------------------------
uint8_t* faceAt(uint8_t* rec, uint32_t k) {
    return rec + kHead + kFace * k;
}

void outputStep(Fd* o, uint8_t* rec) {
    const uint32_t n = rd32(rec + 8);
    // The record's own time (written when it was built): what is decided here is what the
    // record says, to the millisecond.
    uint64_t now = 0;
    std::memcpy(&now, rec + 16, sizeof now);
    if (o->snapMode == 0 && !o->pd->intervalSnapEnable) {
        for (uint32_t k = 0; k < n; ++k)
            faceAt(rec, k)[R_SEND] = rd32(faceAt(rec, k) + R_STATE) == 1;
        return;
    }
    if (o->snapMode == 0) {
        // At most one snapshot a second.
        OSA_mutexLock(o->recMutex);
        int chosen = -1;
        for (uint32_t i = 0; i < o->nodeNum; ++i) {
            RecNode& nd = o->nodes[i];
            if (!nd.inUse) continue;
            int seen = -1;
            for (uint32_t k = 0; k < n; ++k)
                if (rd32(faceAt(rec, k) + R_ID) == nd.id) seen = static_cast<int>(k);
            if (seen < 0) {
                if (now - nd.lastMs > 5000) nd = RecNode{};
                continue;
            }
            uint32_t st = rd32(faceAt(rec, seen) + R_STATE);
            nd.lastMs = now;
            if (st == 3) {
                nd = RecNode{};
            } else if (st == 2 && now - o->lastSnapMs > 1000 && chosen < 0) {
                chosen = seen;
                faceAt(rec, static_cast<uint32_t>(seen))[R_SEND] = 1;
                o->lastSnapMs = now;
                nd = RecNode{};
            }
        }
        for (uint32_t k = 0; k < n; ++k) {
            uint8_t* f = faceAt(rec, k);
            if (static_cast<int>(k) != chosen) f[R_SEND] = 0;
            if (rd32(f + R_STATE) != 1) continue;
            if (now - o->lastSnapMs > 1000 && chosen < 0) {
                chosen = static_cast<int>(k);
                o->lastSnapMs = now;
                f[R_SEND] = 1;
            } else {
                nodeOf(o, rd32(f + R_ID), true, now);
            }
        }
        OSA_mutexUnlock(o->recMutex);
        return;
    }
    if (o->snapMode == 3) {
        const uint32_t C = everyN(o) / 5;
        OSA_mutexLock(o->recMutex);
        for (uint32_t k = 0; k < n; ++k) {
            uint8_t* f = faceAt(rec, k);
            uint32_t id = rd32(f + R_ID), st = rd32(f + R_STATE);
            RecNode* nd = nodeOf(o, id, false, now);
            if (nd == nullptr) {
                f[R_SEND] = 0;
                continue;
            }
            nd->lastMs = now;
            if (f[R_SEND] && rd32(f + R_MATCH_NUM) == 0 && st != 3 && (C == 0 || nd->snaps < C))
                f[R_SEND] = 0;
            if (f[R_SEND]) nd->done = 1;
            if (st == 3) *nd = RecNode{};
        }
        for (uint32_t i = 0; i < o->nodeNum; ++i)
            if (o->nodes[i].inUse && now - o->nodes[i].lastMs > 10000) o->nodes[i] = RecNode{};
        OSA_mutexUnlock(o->recMutex);
    }
}

// ---- face records -----------------------------------------------------------------------------
const Db* dbOf(const Fd* o, uint32_t id) {
    for (uint32_t i = 0; i < o->dbNum; ++i)
        if (o->dbs[i].id == id) return &o->dbs[i];
    return nullptr;
}

// Two-bit codes of attribute word B: 1 for 0, 2 for 1, cleared for -1; false for another value.
bool code01(int32_t v, uint32_t* word, uint32_t shift) {
    if (v == -1) {
        *word &= ~(0xFu << shift);
        return true;
    }
    if (v != 0 && v != 1) return false;
    *word = (*word & ~(0xFu << shift)) | (static_cast<uint32_t>(v == 0 ? 1 : 2) << shift);
    return true;
}

// Fills the face record from the object; false when the face is to be dropped.
bool fillFace(Fd* o, const zvivs_pub_obj_info_t& obj, uint8_t* f, bool* dup) {
    std::memset(f, 0, kFace);
    wr32(f + R_ID, obj.id);
    wr32(f + R_BOX, static_cast<uint32_t>(obj.rect[0])),
        wr32(f + R_BOX + 4, static_cast<uint32_t>(obj.rect[1]));
    wr32(f + R_BOX + 8, static_cast<uint32_t>(obj.rect[2] - obj.rect[0]));
    wr32(f + R_BOX + 12, static_cast<uint32_t>(obj.rect[3] - obj.rect[1]));
    f[R_NO_MATCH] = o->faceAnalysisMode == 1 ? 1 : 0;
    uint32_t A = 0, B = 0;
    int na = WKFL_attrCount(&obj);
    *dup = false;
    for (int i = 0; i < na; ++i) {
        const zvivs_obj_attr_t* a = obj.attr_data[i];
        if (a == nullptr) continue;
        switch (a->attrType) {
            case ZVIVS_FACE_ATTR_FEATURE: {
                const auto* fe = reinterpret_cast<const zvivs_attr_feature_t*>(a);
                if (fe->length != ZVIVS_FACE_FEATURE_LEN || fe->feature == nullptr) {
                    FD_LOG(OSA_LOG_WARN, "feature size error: %d\n", fe->length);
                    break;
                }
                WKFL_wr16(f + R_FEAT_LEN, ZVIVS_FACE_FEATURE_LEN);
                std::memcpy(f + R_FEAT, fe->feature, ZVIVS_FACE_FEATURE_LEN);
                break;
            }
            case ZVIVS_FACE_ATTR_QBIC: {
                const auto* q = reinterpret_cast<const zvivs_face_attr_qbic_t*>(a);
                if (q->result == nullptr) {
                    FD_LOG(OSA_LOG_ERR, "pFqb->result is null\n");
                    FD_LOG(OSA_LOG_ERR, "face_fd_fillFrInfo error\n");
                    return false;
                }
                int32_t num = q->result->match_nr;
                FD_LOG(
                    OSA_LOG_DBG,
                    "QBIC result:  ResultFeatrueNumber:%d pstFeatureCompareResult:%p , faceId %d\n",
                    num, static_cast<const void*>(q->result->matches), static_cast<int>(obj.id));
                uint32_t kept = 0;
                bool exclude = false;
                for (int32_t m = 0; m < num && q->result->matches != nullptr && kept < kMatchesMax;
                     ++m) {
                    const zvivs_face_match_t& mt = q->result->matches[m];
                    FD_LOG(OSA_LOG_DBG,
                           "QBIC result: featureNum:%d, %d dbId:%u, id:%u, similarity:%f\n", num,
                           static_cast<int>(m), mt.db_id, mt.face_id,
                           static_cast<double>(mt.similarity));
                    const Db* db = dbOf(o, mt.db_id);
                    if (o->faceAnalysisMode == 1 && db == nullptr) {
                        FD_LOG(OSA_LOG_WARN, "not find db %d\n", static_cast<int>(mt.db_id));
                        FD_LOG(OSA_LOG_WARN, "face_fd_findDbInfo failed\n");
                        continue;
                    }
                    uint8_t* e = f + R_MATCHES + 12 * kept;
                    float sim = mt.similarity < 0 ? 0 : (mt.similarity > 1 ? 1 : mt.similarity);
                    wr32(e, mt.db_id);
                    e[6] = static_cast<uint8_t>(std::lround(sim * 100));
                    e[7] = db != nullptr ? db->type : 0;
                    wr32(e + 8, mt.face_id);
                    if (db != nullptr && db->type == 1) f[R_NO_MATCH] = 0;
                    if (db != nullptr && db->type == 2) exclude = true, f[R_EXCLUDE] = 1;
                    kept++;
                }
                wr32(f + R_MATCH_NUM, kept);
                A |= 1u << 25;
                if (o->faceAnalysisMode == 1) {
                    f[R_SEND] = exclude;
                    if (exclude)
                        FD_LOG(OSA_LOG_INFO, "obj %d Compare successfully with Exclude DB\n",
                               static_cast<int>(obj.id));
                } else {
                    f[R_SEND] = 1;
                }
                break;
            }
            case ZVIVS_FACE_ATTR_SNAP:
                wr32(f + R_STATE, 1);
                f[R_SEND] = 1;
                break;
            case ZVIVS_FACE_ATTR_DETECT: {
                const auto* d = reinterpret_cast<const zvivs_face_attr_detect_t*>(a);
                wr32(f + R_STATE, static_cast<uint32_t>(d->state));
                wr32(f + R_W24, static_cast<uint32_t>(d->word8));
                f[R_CONF] = static_cast<uint8_t>(
                    d->confidence < 0 ? 0 : (d->confidence > 100 ? 100 : d->confidence));
                break;
            }
            case ZVIVS_FACE_ATTR_PROPS: {
                const auto* p = reinterpret_cast<const zvivs_face_attr_props_t*>(a);
                if (p->kind == 32) {
                    FD_LOG(
                        OSA_LOG_DBG,
                        "fdrResult - id:%d, status:%d, derep_count:%d, rep_face_id:%d, rep_sim:%f, "
                        "derep_recognition_success %c\n",
                        static_cast<int>(obj.id), p->status, p->derepCount,
                        static_cast<int>(p->repFaceId), static_cast<double>(p->repSim),
                        p->recogSuccess ? '1' : '0');
                    if (p->status != 0 && !(rd32(f + R_MATCH_NUM) > 0 && p->recogSuccess == 0))
                        *dup = true;
                    f[R_DUP] = *dup;
                }
                wr32(f + R_STATE, 1);
                f[R_SEND] = 1;
                A = (A & ~0xFFu) | static_cast<uint32_t>(p->age & 0xFF);
                A = (A & ~0xF00u) |
                    (static_cast<uint32_t>(p->glasses == 0 ? 1 : (p->glasses == 1 ? 3 : 2)) << 8);
                A = (A & ~0xF000u) | (static_cast<uint32_t>(p->gender == 1 ? 1 : 2) << 12);
                if (p->expression >= 0 && p->expression <= 10)
                    A = (A & ~(0x1Fu << 20)) | (static_cast<uint32_t>(p->expression + 1) << 20);
                else
                    FD_LOG(OSA_LOG_WARN, "not support express\n");
                A |= 1u << 25;
                if (p->colour >= -1 && p->colour <= 2)
                    B = (B & ~0xFFu) | static_cast<uint32_t>(p->colour + 1);
                else
                    FD_LOG(OSA_LOG_WARN, "not support face colour\n");
                if (!code01(p->eye, &B, 8)) FD_LOG(OSA_LOG_WARN, "not support eye\n");
                if (!code01(p->mouth, &B, 12)) FD_LOG(OSA_LOG_WARN, "not support mouth_status\n");
                if (!code01(p->mask, &B, 16)) FD_LOG(OSA_LOG_WARN, "not support mask\n");
                if (!code01(p->beard, &B, 20)) FD_LOG(OSA_LOG_WARN, "not support beard\n");
                int32_t sc = p->score + 1;
                sc = sc < 0 ? 0 : (sc > 100 ? 100 : sc);
                B = (B & 0x00FFFFFFu) | (static_cast<uint32_t>(sc) << 24);
                break;
            }
            case ZVIVS_FACE_ATTR_POSE: {
                const auto* p = reinterpret_cast<const zvivs_face_attr_pose_t*>(a);
                f[R_YAW] = static_cast<uint8_t>(absi(p->yaw) > 255 ? 255 : absi(p->yaw));
                f[R_PITCH] = static_cast<uint8_t>(absi(p->pitch) > 255 ? 255 : absi(p->pitch));
                f[R_ROLL] = static_cast<uint8_t>(absi(p->roll) > 255 ? 255 : absi(p->roll));
                break;
            }
            case ZVIVS_FACE_ATTR_QUALITY: {
                const auto* q = reinterpret_cast<const zvivs_face_attr_quality_t*>(a);
                FD_LOG(OSA_LOG_DBG, "fdrResult - id:%d quality:%d pitch:%d yaw:%d roll:%d\n",
                       static_cast<int>(obj.id), q->quality, static_cast<int>(q->pitch),
                       static_cast<int>(q->yaw), static_cast<int>(q->roll));
                wr32(f + R_STATE, 1);
                f[R_SEND] = 1;
                wr32(f + R_QUALITY, static_cast<uint32_t>(q->quality));
                f[R_B177] = q->byte12;
                int32_t n = q->landmarks != nullptr ? q->landmark_nr : 0;
                if (n < 0) n = 0;
                if (n > static_cast<int32_t>(kLandmarksMax)) n = kLandmarksMax;
                f[R_LMK_NUM] = static_cast<uint8_t>(n);
                for (int32_t k = 0; k < n; ++k) {
                    float xy[2] = {q->landmarks[2 * k] * 8, q->landmarks[2 * k + 1] * 8};
                    std::memcpy(f + R_LMK + 8 * k, xy, 8);
                }
                break;
            }
            default:
                break;
        }
    }
    wr32(f + R_ATTR_A, A);
    wr32(f + R_ATTR_B, B);
    return true;
}

// The track section of all faces at `out` (room bytes); its length (0 when nothing fits).
uint32_t trackSection(Fd* o, const zvivs_vds_result_t* res, uint8_t* out, uint32_t room) {
    if (room < 32 + 8) return 0;
    std::memset(out, 0, 32);
    out[0] = o->supFc ? 98 : 75;
    uint32_t len = 32, groups = 0, inGroup = 0;
    uint8_t* group = nullptr;
    const int32_t n = res->obj_ptr != nullptr ? res->obj_nr : 0;
    for (int32_t k = 0; k < n; ++k) {
        const zvivs_pub_obj_info_t& obj = res->obj_ptr[k];
        if (obj.type == 1) continue;
        const zvivs_face_attr_detect_t* det = nullptr;
        const zvivs_face_attr_props_t* props = nullptr;
        int na = WKFL_attrCount(&obj);
        for (int i = 0; i < na; ++i) {
            const zvivs_obj_attr_t* a = obj.attr_data[i];
            if (a == nullptr) continue;
            if (a->attrType == ZVIVS_FACE_ATTR_DETECT)
                det = reinterpret_cast<const zvivs_face_attr_detect_t*>(a);
            if (a->attrType == ZVIVS_FACE_ATTR_PROPS)
                props = reinterpret_cast<const zvivs_face_attr_props_t*>(a);
        }
        if (det == nullptr || det->state == 0) break;
        uint32_t need =
            (props != nullptr ? 48 : 24) + (group == nullptr || inGroup == kGroupMax ? 8 : 0);
        if (len + need > room || len + need > 0xFFFF) break;
        if (group == nullptr || inGroup == kGroupMax) {
            group = out + len;
            std::memset(group, 0, 8);
            wr32(group, ++groups);
            inGroup = 0;
            len += 8;
        }
        uint8_t* e = out + len;
        std::memset(e, 0, props != nullptr ? 48 : 24);
        e[0] = 6;
        WKFL_wr16(e + 2, props != nullptr ? 48 : 24);
        wr32(e + 4, obj.id);
        e[8] = static_cast<uint8_t>(det->state);
        WKFL_wr16(e + 12, 3207);
        auto c13 = [](int v) { return static_cast<uint16_t>((v * 8) & 0x1FFF); };
        WKFL_wr16(e + 16, c13((obj.rect[0] + obj.rect[2]) / 2));
        WKFL_wr16(e + 18, c13((obj.rect[1] + obj.rect[3]) / 2));
        WKFL_wr16(e + 20, c13((obj.rect[2] - obj.rect[0]) / 2));
        WKFL_wr16(e + 22, c13((obj.rect[3] - obj.rect[1]) / 2));
        if (props != nullptr) {
            uint8_t* s = e + 24;
            WKFL_wr16(s, 6280);
            if (props->age > 0) s[2] = static_cast<uint8_t>(props->age > 255 ? 255 : props->age);
            s[3] = props->gender == 1 ? 1 : 2;
            s[4] = static_cast<uint8_t>(props->expression + 1);
            s[5] = props->glasses == 0 ? 1 : 0;
        }
        len += props != nullptr ? 48 : 24;
        group[4] = static_cast<uint8_t>(++inGroup);
    }
    if (groups == 0) return 0;
    WKFL_wr16(out + 2, static_cast<uint16_t>(len));
    out[4] = static_cast<uint8_t>(groups);
    return len;
}

// ---- slots ---------------------------------------------------------------------------------
Slot* takeFree(Fd* o) {
    void* p = nullptr;
    if (OSA_queGet(o->qFree, &p, OSA_TIMEOUT_NONE) != 0 || p == nullptr) return nullptr;
    return static_cast<Slot*>(p);
}
void giveFree(Fd* o, Slot* s) {
    if (OSA_quePut(o->qFree, s, OSA_TIMEOUT_NONE) != 0)
        FD_LOG(OSA_LOG_ERR, "OSA_quePut failed, status:%d\n", -1);
}
void putFull(Fd* o, Slot* s) {
    int rc = OSA_quePut(o->qFull, s, OSA_TIMEOUT_NONE);
    if (rc != 0) {
        FD_LOG(OSA_LOG_ERR, "OSA_quePut hFrameQueFree failed, status:%d\n", rc);
        if (s->flags & 1u)
            if (o->f.param.OpReleaseData != nullptr)
                o->f.param.OpReleaseData(o->f.param.service, rd32(s->desc + 16));
        giveFree(o, s);
    }
}

void releaseVideo(Fd* o, uint32_t seq) {
    int rc = o->f.param.OpReleaseData != nullptr ? o->f.param.OpReleaseData(o->f.param.service, seq)
                                                 : -1;
    if (rc != 0)
        FD_LOG(OSA_LOG_ERR, "Release video failed seq %u\n", seq);
    else
        o->outFrame++;
}

// The last reference of a frame element: its slot goes to GetResult, which gives the frame back.
int elemRelease(void* data, uint64_t) {
    auto* e = static_cast<Elem*>(data);
    Fd* o = e->o;
    if (o == nullptr) return -1;
    Slot* s = e->slot;
    e->slot = nullptr;
    if (s == nullptr) {
        releaseVideo(o, rd32(e->desc + 16));
        return 0;
    }
    s->flags = (s->recLen > kHead && rd32(s->buf + 8) > 0 && s->buf[59]) ? 7u : 1u;
    putFull(o, s);
    return 0;
}

void pushFaces(Fd* o, const uint8_t* rec) {
    if (o->f.pushResult == nullptr) {
        FD_LOG(OSA_LOG_DBG,
               o->privacyEnable ? "[%u] ZVOP_INTER_AI_pushResult not found\n"
                                : "ZVOP_INTER_AI_pushResult not found\n",
               o->chn);
        return;
    }
    const uint32_t n = rd32(rec + 8);
    uint32_t cnt = 0;
    for (uint32_t k = 0; k < n && cnt < o->pd->maxFaceNum; ++k) {
        const uint8_t* f = rec + kHead + kFace * k;
        uint32_t st = rd32(f + R_STATE);
        int32_t b[4] = {
            static_cast<int32_t>(rd32(f + R_BOX)), static_cast<int32_t>(rd32(f + R_BOX + 4)),
            static_cast<int32_t>(rd32(f + R_BOX + 8)), static_cast<int32_t>(rd32(f + R_BOX + 12))};
        int32_t x1, y1, x2, y2;
        if (o->privacyEnable) {
            if (st == 3) continue;
            x1 = b[0] - b[2] / 4, y1 = b[1] - b[3] / 4, x2 = b[0] + b[2] + b[2] / 4,
            y2 = b[1] + b[3] + b[3] / 4;
        } else {
            if (st != 1 && st != 2) continue;
            int32_t c[4];
            if (WKFL_fdCutOut(3, 0, 0, 0, b, c) != 0) continue;
            x1 = c[0], y1 = c[1], x2 = c[0] + c[2], y2 = c[1] + c[3];
        }
        auto sc = [](int32_t v) {
            v *= 8;
            return v < 0 ? 0 : (v > 8184 ? 8191 : v);
        };
        ZVOP_INTER_AI_ENTRY& e = o->privacy[cnt++];
        std::memset(&e, 0, sizeof e);
        e.size = 88, e.objKind = 1, e.objId = rd32(f + R_ID);
        e.x1 = sc(x1), e.y1 = sc(y1), e.x2 = sc(x2), e.y2 = sc(y2);
        if (o->printrst && o->privacyEnable)
            FD_LOG(OSA_LOG_INFO, "[%u] privacy objId:%u x:%d y:%d w:%d h:%d\n", o->chn, e.objId,
                   e.x1, e.y1, e.x2 - e.x1, e.y2 - e.y1);
    }
    ZVOP_INTER_AI_BLOCK blk{};
    blk.flag = o->privacyEnable ? 1 : 0;
    blk.kind = ZVOP_INTER_AI_KIND_BOXES;
    blk.entryNum = static_cast<uint16_t>(cnt);
    blk.entries = o->privacy;
    ZVOP_INTER_AI_RESULT r{};
    r.size = 64, r.chn = static_cast<uint16_t>(o->chn), r.frmSeq = rd32(rec + 48), r.blocks = &blk,
    r.blockNum = 1;
    if (o->printrst && !o->privacyEnable)
        FD_LOG(OSA_LOG_INFO, "%s chn:%d frmSeq:%d objNum:%d\n", "face_fd_pushFaceEnhanceData",
               static_cast<int>(o->chn), static_cast<int>(r.frmSeq), static_cast<int>(cnt));
    if (o->f.pushResult(&r) != 0)
        FD_LOG(OSA_LOG_ERR,
               o->privacyEnable ? "[%u] ZVOP_INTER_AI_pushResult failed\n"
                                : "ZVOP_INTER_AI_pushResult failed\n",
               o->chn);
}

// Appends a face with its cut-out box (and, with needSnapBody, its body) to a record.
void appendSnap(Fd* o, uint8_t* dst, const uint8_t* f) {
    uint32_t n = rd32(dst + 8);
    if (n >= o->pd->maxFaceNum) {
        FD_LOG(OSA_LOG_WARN, "too many face in one frame\n");
        return;
    }
    int32_t b[4] = {
        static_cast<int32_t>(rd32(f + R_BOX)), static_cast<int32_t>(rd32(f + R_BOX + 4)),
        static_cast<int32_t>(rd32(f + R_BOX + 8)), static_cast<int32_t>(rd32(f + R_BOX + 12))};
    int32_t c[4];
    if (WKFL_fdCutOut(o->cutOutMode, o->imageWidthTimes, o->faceHeightTimes, o->bodyHeightTimes, b,
                      c) != 0)
        return;
    uint8_t* d = dst + kHead + kFace * n;
    std::memcpy(d, f, kFace);
    for (int j = 0; j < 4; ++j) wr32(d + R_BOX + 4 * j, static_cast<uint32_t>(c[j]));
    n++;
    if (o->needSnapBody && n < o->pd->maxFaceNum && WKFL_fdCutOut(2, 0, 0, 0, b, c) == 0) {
        uint8_t* body = dst + kHead + kFace * n;
        std::memcpy(body, f, kFace);
        wr32(body + R_ID, rd32(f + R_ID) + 100000);
        wr32(body + R_STATE, 1);
        wr32(body + R_MATCH_NUM, 0);
        std::memset(body + R_MATCHES, 0, 12 * kMatchesMax);
        for (int j = 0; j < 4; ++j) wr32(body + R_BOX + 4 * j, static_cast<uint32_t>(c[j]));
        n++;
    }
    wr32(dst + 8, n);
    wr32(dst, n * kFace + rd32(dst + 4));
}

// The head, the face records and, when no face is a snapshot, the track section of one result;
// the number of faces kept.
uint32_t buildRecord(Fd* o, const zvivs_vds_result_t* res, uint8_t* rec, uint32_t seq,
                     uint8_t* snapOut, uint32_t* trackOut) {
    std::memset(rec, 0, kHead);
    uint32_t kept = 0;
    uint8_t snap = 0;
    for (int32_t k = 0; k < res->obj_nr && kept < o->pd->maxFaceNum; ++k) {
        const zvivs_pub_obj_info_t& obj = res->obj_ptr[k];
        if (obj.type == 1) continue;
        bool dup = false;
        uint8_t* f = rec + kHead + kFace * kept;
        if (!fillFace(o, obj, f, &dup) || dup) continue;
        if (rd32(f + R_STATE) != 0) snap |= f[R_SEND];
        kept++;
    }
    rec[59] = snap;
    wr32(rec + 8, kept);
    uint32_t track = 0;
    if (!snap) {
        uint32_t used = kHead + kFace * kept;
        uint32_t room = o->resultSize > used + 1056 ? o->resultSize - used - 1056 : 0;
        track = trackSection(o, res, rec + used, room);
    }
    uint64_t tick = WKFL_frameNowMs();
    std::memcpy(rec + 16, &tick, 8);
    WKFL_wr16(rec + 32, static_cast<uint16_t>(rd32(o->iscn + 20)));
    WKFL_wr16(rec + 34, static_cast<uint16_t>(rd32(o->iscn + 24)));
    wr32(rec + 36, o->sceneWord), wr32(rec + 40, o->alertThreshold), wr32(rec + 44, o->fdRuleId);
    wr32(rec + 48, seq);
    rec[60] = static_cast<uint8_t>(o->cutOutMode), rec[61] = static_cast<uint8_t>(o->noSnapCtl);
    if (o->pd->featureTransEn && o->faceFeatureEnable) std::memcpy(rec + 88, o->featureVersion, 32);
    wr32(rec + 4, track);
    wr32(rec, kFace * kept + track);
    *snapOut = snap;
    *trackOut = track;
    return kept;
}

void handleResult(Fd* o, zvivs_vds_result_t* res) {
    const zvivs_pic_v2_t* img = res->image;
    Elem* e = nullptr;
    if (img != nullptr) {
        if (res->word72 == 0) {
            e = static_cast<Elem*>(img->priv);
        } else if (res->word72 == 4) {
            std::memcpy(&e, reinterpret_cast<const uint8_t*>(img) + 8, sizeof e);
        } else {
            FD_LOG(OSA_LOG_ERR, "pframe_type error %d\n", res->word72);
            return;
        }
    }
    if (e == nullptr || e->slot == nullptr || e->o != o) {
        FD_LOG(OSA_LOG_ERR, "can not find seq %d\n", static_cast<int>(res->frame_index));
        return;
    }
    const uint32_t seq = rd32(e->desc + 16);
    if (o->printrst)
        FD_LOG(OSA_LOG_INFO, "freq=%d,resNum=%d,cost=%llu\n", static_cast<int>(seq), res->obj_nr,
               static_cast<unsigned long long>(WKFL_frameNowMs() - e->tick));
    UTILS_BLK* blk = nullptr;
    if (UTILS_blkPtr2Handle(e, &blk) != 0 || UTILS_blkRef(blk) != 0) {
        FD_LOG(OSA_LOG_ERR, "UTILS_blkRef error\n");
        return;
    }
    Slot* scratch = nullptr;
    if (res->obj_nr <= 0 || res->obj_ptr == nullptr) {
        if (o->printrst) FD_LOG(OSA_LOG_INFO, "freq %d no result\n", static_cast<int>(seq));
    } else if ((scratch = takeFree(o)) == nullptr) {
        FD_LOG(OSA_LOG_ERR, "OSA_queGet failed\n");
    } else {
        uint8_t* rec = scratch->buf;
        uint8_t snap = 0;
        uint32_t track = 0;
        uint32_t kept = buildRecord(o, res, rec, seq, &snap, &track);
        if (rd32(rec) > 0) {
            wr32(rec + 24, e->sec), wr32(rec + 28, e->usec);
            if (o->printrst)
                FD_LOG(OSA_LOG_INFO,
                       "result freq:%u faceNum:%d trackDataLen:%d dataLen:%d isSnap:%d\n", seq,
                       static_cast<int>(kept), static_cast<int>(track), static_cast<int>(rd32(rec)),
                       snap);
            outputStep(o, rec);
            if (snap) {
                Slot* dst = o->sendSnap ? takeFree(o) : e->slot;
                if (dst == nullptr) {
                    FD_LOG(OSA_LOG_ERR, "OSA_queGet failed\n");
                } else {
                    if (o->sendSnap || dst->recLen <= kHead || rd32(dst->buf + 8) == 0) {
                        std::memcpy(dst->buf, rec, kHead);
                        wr32(dst->buf, 0), wr32(dst->buf + 4, 0), wr32(dst->buf + 8, 0);
                    }
                    for (uint32_t k = 0; k < kept; ++k)
                        if (faceAt(rec, k)[R_SEND]) appendSnap(o, dst->buf, faceAt(rec, k));
                    dst->recLen = kHead + rd32(dst->buf);
                    if (o->sendSnap) {
                        if (rd32(dst->buf + 8) > 0) {
                            std::memcpy(dst->desc, e->desc, WKFL_FRAME_REC_SIZE);
                            dst->flags = 6;
                            putFull(o, dst);
                        } else {
                            giveFree(o, dst);
                        }
                    }
                    o->snapObjCnt++;
                }
            } else {
                pushFaces(o, rec);
                Slot* dst = takeFree(o);
                if (dst == nullptr) {
                    FD_LOG(OSA_LOG_ERR, "OSA_queGet failed\n");
                } else {
                    std::memcpy(dst->buf, rec, kHead + kFace * kept + track);
                    bool any = false;
                    for (uint32_t k = 0; k < kept; ++k) {
                        uint8_t* f = faceAt(dst->buf, k);
                        if (f[R_SEND])
                            any = true;
                        else if (rd32(f + R_STATE) == 1)
                            wr32(f + R_STATE, 2);
                    }
                    dst->recLen = kHead + kFace * kept + track;
                    std::memcpy(dst->desc, e->desc, WKFL_FRAME_REC_SIZE);
                    dst->flags = any ? 6u : 2u;
                    putFull(o, dst);
                    o->realFrame++;
                }
            }
        }
        giveFree(o, scratch);
    }
    o->resultProcess++;
    if (UTILS_blkPut(blk) != 0) FD_LOG(OSA_LOG_ERR, "UTILS_blkPut error\n");
}

int resultThread(void* arg) {
    auto* o = static_cast<Fd*>(arg);
    zvivs_vds_result_t* batch[kBatch];
    while (!WKFL_frameQuitting(&o->f)) {
        int rc = OSA_semPend(o->f.comm.resultTask.hSem, 200);
        if (WKFL_frameQuitting(&o->f)) break;
        if (rc != 0) continue;
        zvivs_face_handle_t* h = o->alg.handle;
        if (h == nullptr || h->GetResultsV2 == nullptr) continue;
        int32_t done = 0;
        do {
            int32_t nums = kBatch;
            done = 1;
            rc = h->GetResultsV2(h, &nums, batch, &done);
            if (rc != 0 || nums <= 0) {
                if (rc != 0) FD_LOG(OSA_LOG_ERR, "GetResults error %d, resNum %d\n", rc, nums);
                break;
            }
            if (nums > static_cast<int32_t>(kBatch)) nums = kBatch;
            for (int32_t i = 0; i < nums; ++i)
                if (batch[i] != nullptr) handleResult(o, batch[i]);
            rc = h->ReleaseResults != nullptr ? h->ReleaseResults(h, nums, batch) : -1;
            if (rc != 0) {
                FD_LOG(OSA_LOG_ERR, "releaseResult error %d\n", rc);
                o->releaseResultFail++;
            } else {
                o->releaseResult++;
            }
        } while (done == 0 && !WKFL_frameQuitting(&o->f));
    }
    FD_LOG(OSA_LOG_INFO, "<%s:%d> Exit\n", "face_fd_getResultFunc", __LINE__);
    __atomic_store_n(&o->f.comm.resultTask.running, 0, __ATOMIC_RELEASE);
    return 0;
}

// ---- plug-in callbacks
// ---------------------------------------------------------------------------
int processDoneCb(void* user) {
    auto* o = static_cast<Fd*>(user);
    if (o == nullptr || o->f.comm.resultTask.hSem == nullptr) return -1;
    return OSA_semPostWhenEmpty(o->f.comm.resultTask.hSem);
}

int releaseFrameCb(void* user, zvivs_pic_v2_t** images, int32_t count) {
    auto* o = static_cast<Fd*>(user);
    if (o == nullptr || images == nullptr || count <= 0) return -1;
    for (int32_t i = 0; i < count; ++i) {
        if (images[i] == nullptr) continue;
        o->releaseCbFrame++;
        auto* e = static_cast<Elem*>(images[i]->priv);
        if (e == nullptr) {
            FD_LOG(OSA_LOG_ERR, "can not find SnapInfo seq %d\n",
                   static_cast<int>(images[i]->index));
            continue;
        }
        if (o->printrst)
            FD_LOG(OSA_LOG_INFO, "[%d] freq %d release frame\n", static_cast<int>(o->chn),
                   static_cast<int>(images[i]->index));
        if (UTILS_blkPutPtr(e) != 0) FD_LOG(OSA_LOG_ERR, "UTILS_blkPut error\n");
    }
    return 0;
}

int exceptionCb(void* user, const zvivs_face_except_t* e) {
    if (user == nullptr || e == nullptr) return -1;
    FD_LOG(OSA_LOG_ERR, "alg is error !!!! runningMs %d, algId %d, pid %d, tid %d\n",
           static_cast<int>(e->runningMs), e->algId, e->pid, e->tid);
    return 0;
}

// ---- library registration (face recognition)
// ------------------------------------------------------
int registerDb(void* user, void* data) {
    auto* o = static_cast<Fd*>(user);
    auto* pkt = static_cast<const uint8_t*>(data);
    if (o == nullptr || pkt == nullptr) return -1;
    uint32_t type = rd32(pkt + 12);
    if (type != kMsgDbList) {
        FD_LOG(OSA_LOG_WARN, "invalid msgType %d\n", static_cast<int>(type));
        return 0;
    }
    const uint8_t* body = pkt + 24;  // after the cascade message's 24-byte header
    uint32_t n = rd32(body + 960);
    if (n > kDbMax) {
        FD_LOG(OSA_LOG_ERR, "db is too much %d\n", static_cast<int>(n));
        FD_LOG(OSA_LOG_ERR, "face_fd_registerDb error\n");
        return -1;
    }
    struct Entry {
        uint32_t size, id;
        float sim;
    } entries[kDbMax];
    OSA_mutexLock(o->f.lock);
    o->dbNum = n;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* d = body + 12 * i;
        o->dbs[i] = Db{rd32(d), WKFL_rdf(d + 4), d[8]};
        entries[i] = Entry{1024, o->dbs[i].id, o->dbs[i].sim / 100.0f};
    }
    uint8_t rec[128] = {};
    WKFL_frameAlgHead(rec, 128, 0x1001);
    WKFL_wrPtr(rec + 8, entries);
    wr32(rec + 16, n);
    int rc = WKFL_faceCmd(&o->alg, rec);
    OSA_mutexUnlock(o->f.lock);
    if (rc != 0)
        FD_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo (ACTIVE_DB) fail! ret:%d\n", rc);
    else
        FD_LOG(OSA_LOG_INFO, "UpdateAlgorithmInfo (ACTIVE_DB) success.\n");
    return 0;
}

// ---- commands ----------------------------------------------------------------------------------
int setRule(Fd* o, const uint8_t* b) {
    o->fmin = rd32(b), o->fmax = rd32(b + 4), o->alertThreshold = rd32(b + 8),
    o->fdRuleId = rd32(b + 12);
    o->featureEnable = b[16], o->qualityEnable = b[18], o->quality = b[19],
    o->livenessEnable = b[20];
    o->snapThreshold = static_cast<uint8_t>(b[21] * 3 / 10);
    o->snapObjRectEnable = b[22], o->faceFeatureEnable = b[23];
    uint8_t prevDup = o->duplicateRemovalEn;
    o->duplicateRemovalEn = b[28];
    uint32_t removeTime = rd32(b + 32), level = rd32(b + 36);
    o->faceAnalysisMode = b[63];
    const ANLS_PD_FACE_CFG& pd = *o->pd;
    uint32_t ft =
        o->livenessEnable
            ? (o->duplicateRemovalEn
                   ? (pd.maxLiveFaceNum < pd.maxFdrFaceNum ? pd.maxLiveFaceNum : pd.maxFdrFaceNum)
                   : pd.maxLiveFaceNum)
            : (o->duplicateRemovalEn ? pd.maxFdrFaceNum : pd.maxFaceNum);
    FD_LOG(OSA_LOG_INFO, "ruleId=%d,livenessEnable=%d,duplicateRemovalEn=%d,ftMaxnum=%d\n",
           static_cast<int>(o->fdRuleId), o->livenessEnable, o->duplicateRemovalEn,
           static_cast<int>(ft));
    int rc = cmd2(o, 0x1009, "ftMaxnum", ft);
    if (rc == 0) rc = cmd2(o, 0x1003, "szFilter", o->fmin, o->fmax);
    if (rc == 0 && prevDup != o->duplicateRemovalEn) {
        uint8_t rec[128] = {};
        WKFL_frameAlgHead(rec, 128, 0x100D);
        rc = sendNamed(o, rec, "fdrFlushChannel");
    }
    if (rc == 0 && o->duplicateRemovalEn) {
        if (removeTime < 1 || removeTime > 1440) removeTime = 1;
        uint32_t frames = removeTime * o->fps * 60;
        FD_LOG(OSA_LOG_INFO, "set removeTime:%d, fdrMaxDetFrame:%d\n", static_cast<int>(removeTime),
               static_cast<int>(frames));
        rc = cmd2(o, 0x100B, "fdrMaxDetFrame", frames);
        if (level < 1 || level > 10) level = 1;
        uint32_t thr = level * 5 + 45;
        FD_LOG(OSA_LOG_INFO, "set threshold:%d, fdrThreshold:%d\n", static_cast<int>(level),
               static_cast<int>(thr));
        if (rc == 0) rc = cmd2(o, 0x100C, "fdrThreshold", thr);
    }
    return configDone(rc);
}

int setIscn(Fd* o, const uint8_t* b) {
    uint32_t sens = rd32(b + 4), maskNum = rd32(b + 28), detNum = rd32(b + 2472);
    if (maskNum > 10) {
        FD_LOG(OSA_LOG_ERR, "too much region :%d\n", static_cast<int>(maskNum));
        return -1;
    }
    if (detNum > 30) {
        FD_LOG(OSA_LOG_ERR, "too much point :%d\n", static_cast<int>(detNum));
        return -1;
    }
    for (uint32_t r = 0; r < maskNum; ++r)
        if (rd32(b + 32 + 244 * r) > 30) {
            FD_LOG(OSA_LOG_ERR, "too much point :%d\n", static_cast<int>(rd32(b + 32 + 244 * r)));
            return -1;
        }
    std::memcpy(o->iscn, b, kIscnBytes);
    uint8_t det[8 + 30 * 4] = {};
    wr32(det, 1), wr32(det + 4, detNum);
    for (uint32_t i = 0; i < detNum; ++i) {
        WKFL_wr16(det + 8 + 4 * i, static_cast<uint16_t>(rd32(b + 2476 + 8 * i)));
        WKFL_wr16(det + 10 + 4 * i, static_cast<uint16_t>(rd32(b + 2480 + 8 * i)));
    }
    uint8_t mask[4 + 10 * 124] = {};
    wr32(mask, maskNum);
    for (uint32_t r = 0; r < maskNum; ++r) {
        const uint8_t* src = b + 32 + 244 * r;
        uint8_t* dst = mask + 4 + 124 * r;
        uint32_t pn = rd32(src);
        wr32(dst, pn);
        for (uint32_t i = 0; i < pn; ++i) {
            WKFL_wr16(dst + 4 + 4 * i, static_cast<uint16_t>(rd32(src + 4 + 8 * i)));
            WKFL_wr16(dst + 6 + 4 * i, static_cast<uint16_t>(rd32(src + 8 + 8 * i)));
        }
    }
    uint8_t rec[128] = {};
    WKFL_frameAlgHead(rec, 128, 0x1004);
    WKFL_wrPtr(rec + 8, det), WKFL_wrPtr(rec + 16, mask);
    int rc = sendNamed(o, rec, "regFilter");
    FD_LOG(OSA_LOG_INFO, "update sensitive %d, detect_sen %d\n", static_cast<int>(sens),
           static_cast<int>(sens));
    if (rc == 0) rc = cmd2(o, 0x1008, "sensity", sens);
    return configDone(rc);
}

int setSpsg(Fd* o, const uint8_t* b) {
    o->snapMode = rd32(b + 4), o->cutOutMode = rd32(b + 8), o->noSnapCtl = rd32(b + 12),
    o->optimalTime = rd32(b + 16);
    o->imageWidthTimes = WKFL_rdf(b + 28), o->faceHeightTimes = WKFL_rdf(b + 32),
    o->bodyHeightTimes = WKFL_rdf(b + 36);
    o->maxSnapNum = WKFL_rd16(b + 148);
    FD_LOG(OSA_LOG_INFO,
           "set snap mode %d cutOut mode %d noSnapCtl %d opt time %d cutSizeIdx (%f,%f,%f)\n",
           static_cast<int>(o->snapMode), static_cast<int>(o->cutOutMode),
           static_cast<int>(o->noSnapCtl), static_cast<int>(o->optimalTime),
           static_cast<double>(o->imageWidthTimes), static_cast<double>(o->faceHeightTimes),
           static_cast<double>(o->bodyHeightTimes));
    o->sendSnap = o->snapMode == 3 || o->faceAnalysisMode == 1;
    int rc = cmd2(o, 0x1005, "spThreshold", o->snapMode == 0 ? 1 : o->optimalTime * o->fps);
    if (rc == 0) {
        if (o->snapMode == 2) {
            FD_LOG(OSA_LOG_INFO, "set strategy ZVIVS_SP_STRATEGY_TYPE_QUALITY quality %d\n",
                   o->quality);
            rc = cmd2(o, 0x1007, "spStrategy", 3, o->quality);
        } else {
            FD_LOG(OSA_LOG_INFO, "set strategy ZVIVS_SP_STRATEGY_TYPE_N_ONCE value %d\n",
                   static_cast<int>(o->optimalTime * o->fps));
            rc = cmd2(o, 0x1007, "spStrategy", o->faceAnalysisMode == 1 ? 4 : 1,
                      o->optimalTime * o->fps);
        }
    }
    if (configDone(rc) != 0) return -1;
    if (o->snapMode == 0 || o->snapMode == 3) {
        OSA_mutexLock(o->recMutex);
        nodesReset(o);
        OSA_mutexUnlock(o->recMutex);
    }
    std::memcpy(o->spsg, b, kSpsgBytes);
    return 0;
}

int debugGnrl(Fd* o, const uint8_t* body, uint32_t len);

int config(WKFL_FRAME* f, IVF_CMD_HDR* hdr) {
    auto* o = wkfl::as<Fd>(f);
    char t[5];
    WKFL_frameTagText(hdr->tag, t);
    FD_LOG(OSA_LOG_INFO, "[%u] fd receive cmd=%s\n", o->chn, t);
    auto* b = reinterpret_cast<uint8_t*>(hdr + 1);
    auto fits = [&](uint32_t need) {
        if (hdr->bodyLen >= need) return true;
        FD_LOG(OSA_LOG_ERR, "cmd %s body too short(%u < %u)\n", t, hdr->bodyLen, need);
        return false;
    };
    if (o->alg.handle == nullptr) {
        FD_LOG(OSA_LOG_ERR, "fd workflow has not init!\n");
        return -1;
    }
    switch (hdr->tag) {
        case IVF_TAG('I', 'S', 'C', 'E'): {
            if (!fits(24)) return -1;
            o->sceneWord = rd32(b), o->yawFilter = b[8], o->pitchFilter = b[9],
            o->rollFilter = b[10];
            FD_LOG(OSA_LOG_INFO, "Set Scen yaw=%u, pitch=%u, roll=%u \n", o->yawFilter,
                   o->pitchFilter, o->rollFilter);
            if (!o->pd->needAdapter) return 0;
            int rc = spAdapter(o);
            if (rc != 0) FD_LOG(OSA_LOG_ERR, "face_fd_spAdapter error\n");
            return rc;
        }
        case IVF_TAG('I', 'C', 'L', 'S'):
            return 0;
        case IVF_TAG('S', 'U', 'C', 'F'):
            if (!fits(1)) return -1;
            FD_LOG(OSA_LOG_INFO, "DSP Configure info ===> enableFocus [%d]\n", b[0]);
            return 0;
        case IVF_TAG('S', 'P', 'S', 'G'): {
            if (!fits(kSpsgBytes)) return -1;
            bool was = o->enable;
            if (was) algEnable(o, 0);
            int rc = setSpsg(o, b);
            if (rc == 0 && o->pd->needAdapter) rc = spAdapter(o);
            if (was) algEnable(o, 1);
            return rc;
        }
        case IVF_TAG('G', 'N', 'R', 'L'):
            return debugGnrl(o, b, hdr->bodyLen);
        case IVF_TAG('I', 'S', 'C', 'N'):
            if (!fits(kIscnBytes)) return -1;
            return setIscn(o, b);
        case IVF_TAG('I', 'V', 'E', 'N'):
            if (!fits(1)) return -1;
            return algEnable(o, b[0]);
        case IVF_TAG('S', 'T', 'A', 'T'):
            if (!fits(4)) return -1;
            wr32(b, 0);
            FD_LOG(OSA_LOG_INFO, "alg state %d, algState %d\n", 0, 0);
            return 0;
        case IVF_TAG('I', 'S', 'E', 'T'): {
            if (!fits(64)) return -1;
            if (setRule(o, b) != 0) {
                FD_LOG(OSA_LOG_ERR, "face_fd_setRule error\n");
                return -1;
            }
            return o->pd->needAdapter ? spAdapter(o) : 0;
        }
        case IVF_TAG('S', 'F', 'M', 'T'): {
            if (!fits(8)) return -1;
            SI_FORMAT_REQ req{0, o->f.svcCfg.viGrpCfg.fmt[0].imgFormat,
                              static_cast<uint16_t>(o->fps), WKFL_rd16(b), WKFL_rd16(b + 4)};
            int rc = o->f.param.OpSetFormat != nullptr
                         ? o->f.param.OpSetFormat(o->f.param.service, &req)
                         : -1;
            if (rc != 0) FD_LOG(OSA_LOG_ERR, "fd:set video format failed.\n");
            return rc;
        }
        case IVF_TAG('I', 'C', 'E', 'X'):
            if (!fits(8)) return -1;
            o->privacyEnable = b[0], o->privacyMask = rd32(b + 4);
            FD_LOG(OSA_LOG_INFO, "[%d] set privacyMaskParam enable:%d typeMask:%#x\n",
                   static_cast<int>(o->chn), o->privacyEnable, o->privacyMask);
            return 0;
        default:
            FD_LOG(OSA_LOG_ERR, "Unsupport cmd type(%s) for FD!\n", t);
            return -1;
    }
}

void printCnt(Fd* o) {
    FD_LOG(
        OSA_LOG_INFO,
        "[%u] inFrame:%u outFrame:%u processFrame:%u releaseCbFrame:%u resultProcess:%u "
        "realFrame:%u "
        "snapFrame:%u releaseResult:%u releaseResultFail:%u snapObjCnt:%u allocNum:%u freeNum:%u\n",
        o->chn, o->inFrame.load(), o->outFrame.load(), o->processFrame.load(),
        o->releaseCbFrame.load(), o->resultProcess.load(), o->realFrame.load(), o->snapFrame.load(),
        o->releaseResult.load(), o->releaseResultFail.load(), o->snapObjCnt.load(),
        o->allocNum.load(), o->freeNum.load());
}

int debugGnrl(Fd* o, const uint8_t* body, uint32_t len) {
    char words[WKFL_WORDS_MAX][WKFL_WORD_LEN];
    char* argv[WKFL_WORDS_MAX];
    int argc = WKFL_frameWords(body, len, words, argv);
    if (argc < 0) return -1;
    zvivs_face_handle_t* h = o->alg.handle;
    if (h == nullptr) {
        FD_LOG(OSA_LOG_ERR, "pObj->pFdHandle is NULL!!\n");
        return -1;
    }
    printCnt(o);
    if (argc < 1) return 0;
    struct Switch {
        const char* word;
        const char* name;
        uint32_t Fd::*field;
    };
    static const Switch kSwitches[] = {
        {"saveyuv", "saveyuv", &Fd::saveyuv},
        {"printcnt", "printcnt", &Fd::printcnt},
        {"printrst", "printrst", &Fd::printrst},
        {"sendsnap", "sendSnap", &Fd::sendSnap},
        {"printLive", "printLive", &Fd::printLive},
        {"printQuickFc", "printQuickFc", &Fd::printQuickFc},
        {"needSnapBody", "needSnapBody", &Fd::needSnapBody},
        {"printfps", "printfps", &Fd::printfps},
    };
    for (const Switch& s : kSwitches)
        if (std::strcmp(argv[0], s.word) == 0) {
            o->*(s.field) = argc > 1 && std::strcmp(argv[1], "1") == 0;
            FD_LOG(OSA_LOG_INFO, "[%u] set console %s %d\n", o->chn, s.name,
                   static_cast<int>(o->*(s.field)));
            return 0;
        }
    if (std::strcmp(argv[0], "alg") == 0) {
        FD_LOG(OSA_LOG_INFO, "[%u] <%s> alg argc %d, argv %s\n", o->chn, "face_fd_debug", argc - 1,
               argc > 1 ? argv[1] : "");
        int rc = h->common.Debug != nullptr ? h->common.Debug(&h->common, argc - 1, argv + 1) : -1;
        if (rc != 0) FD_LOG(OSA_LOG_ERR, "alg Debug fail! status:%d\n", rc);
        return rc;
    }
    if (std::strcmp(argv[0], "algParam") == 0) {
        int rc = argc > 1 && h->common.SetParamConsole != nullptr
                     ? h->common.SetParamConsole(&h->common, argv[1])
                     : -1;
        if (rc != 0) FD_LOG(OSA_LOG_ERR, "alg SetParamConsole fail! status:%d\n", rc);
        return rc;
    }
    if (std::strcmp(argv[0], "printversion") == 0) {
        zvivs_interface_version_t v{};
        v.byte_size = sizeof v;
        int rc = h->common.GetVersion != nullptr ? h->common.GetVersion(&h->common, &v) : -1;
        if (rc != 0) {
            FD_LOG(OSA_LOG_ERR, "GetVersion failed!\n\r");
            return rc;
        }
        FD_LOG(OSA_LOG_INFO,
               "ALG GetVersion: api_veraion<v%d.%d.%d>, sdk_version<%s>, solution_version<%s>\n",
               static_cast<int>(v.api_version >> 24),
               static_cast<int>((v.api_version >> 16) & 0xFF),
               static_cast<int>((v.api_version >> 8) & 0xFF),
               v.sdk_version != nullptr ? v.sdk_version : "",
               v.solution_version != nullptr ? v.solution_version : "");
        return 0;
    }
    FD_LOG(OSA_LOG_INFO, "help info:\n");
    FD_LOG(OSA_LOG_INFO,
           "saveyuv|printcnt|printrst|sendsnap|printLive|printQuickFc|needSnapBody|printfps 0/1\n");
    FD_LOG(OSA_LOG_INFO, "alg [cmd] | algParam [param] | printversion\n");
    return 0;
}

int consoleCb(int argc, char** argv, void* user) {
    auto* o = static_cast<Fd*>(user);
    if (!valid(o)) return -1;
    uint8_t body[4 + WKFL_WORDS_MAX * WKFL_WORD_LEN] = {};
    uint32_t n = 0;
    for (int i = 0; i < argc && n < WKFL_WORDS_MAX; ++i) {
        if (argv == nullptr || argv[i] == nullptr) {
            FD_LOG(OSA_LOG_ERR, "count error!\n");
            break;
        }
        std::snprintf(reinterpret_cast<char*>(body + 4 + WKFL_WORD_LEN * n), WKFL_WORD_LEN, "%.15s",
                      argv[i]);
        n++;
    }
    wr32(body, n);
    OSA_mutexLock(o->f.lock);
    int rc = debugGnrl(o, body, sizeof body);
    OSA_mutexUnlock(o->f.lock);
    if (rc != 0) FD_LOG(OSA_LOG_ERR, "face_fd_debug ERROR!!!\n");
    return rc;
}

// ---- creation and teardown
// -------------------------------------------------------------------------
int stop(WKFL_FRAME* f) {
    FD_LOG(OSA_LOG_INFO, "in %s\n", "WKFL_fdDelete");
    if (WKFL_frameVideo(f, SI_CTRL_PAUSE) != 0) FD_LOG(OSA_LOG_WARN, "OpControl <STOP> err !!!\n");
    return 0;
}

// The library messages and the result thread both call the plug-in's handle: they end before the
// handle does; while the plug-in keeps its handle, everything it can reach stays.
int detach(WKFL_FRAME* f) {
    auto* o = wkfl::as<Fd>(f);
    if (o->cascade != nullptr && UTILS_CascadeDelete(o->cascade) != 0)
        FD_LOG(OSA_LOG_ERR, "UTILS_CascadeDelete error\n");
    o->cascade = nullptr;
    int d = 0, u = 0;
    if (WKFL_faceClose(&o->alg, &d, &u) != 0) {
        FD_LOG(OSA_LOG_ERR, "Destroy() failed!\n\r");
        return -1;
    }
    if (u != 0) FD_LOG(OSA_LOG_ERR, "ZVIVS_FACE_Deinit() failed!\n\r");
    return 0;
}

// Slots still holding a frame give it back with the workflow.
void release(WKFL_FRAME* f) {
    auto* o = wkfl::as<Fd>(f);
    void* p = nullptr;
    while (o->qFull != nullptr && OSA_queGet(o->qFull, &p, OSA_TIMEOUT_NONE) == 0 && p != nullptr) {
        auto* s = static_cast<Slot*>(p);
        if (s->flags & 1u) releaseVideo(o, rd32(s->desc + 16));
    }
    if (o->pool != nullptr && UTILS_blkDeletePool(o->pool) != 0)
        FD_LOG(OSA_LOG_ERR, "UTILS_blkDeletePool failed\n");
    if (o->blkInit) UTILS_blkDeInit();
    if (o->qFree != nullptr) OSA_queDelete(o->qFree);
    if (o->qFull != nullptr) OSA_queDelete(o->qFull);
    for (uint16_t i = 0; o->slots != nullptr && i < o->slotNum; ++i)
        if (o->slots[i].buf != nullptr) OSA_memUFree(o->slots[i].buf);
    if (o->slots != nullptr) OSA_memUFree(o->slots);
    if (o->nodes != nullptr) OSA_memUFree(o->nodes);
    if (o->privacy != nullptr) OSA_memUFree(o->privacy);
    if (o->recMutex != nullptr) OSA_mutexDelete(o->recMutex);
}

WKFL_FACE_ALG* faceOf(WKFL_FRAME* f) {
    return &wkfl::as<Fd>(f)->alg;
}

int fdCaps(WKFL_FRAME* f) {
    Fd* o = wkfl::as<Fd>(f);
    const ANLS_PD_FACE_CFG& pd = *o->pd;
    zvivs_face_caps_t& c = o->alg.caps;
    c.byte_size = sizeof c;
    c.max_image_width = o->f.svcCfg.viGrpCfg.fmt[0].imgWidth,
    c.max_image_height = o->f.svcCfg.viGrpCfg.fmt[0].imgHeight;
    c.max_channel_nr = 1, c.schedule_mode = ZVIVS_SCHEDULE_ASYNC, c.func_flags = o->funMask;
    c.maxObjNum = pd.maxObjNum, c.mallocSize = pd.mallocSize, c.feature_type = pd.featureType;
    FD_LOG(OSA_LOG_INFO,
           "max_channel_nr:%d, max_image_width:%d, max_image_height:%d, schedule_mode:%d, "
           "func_flags:0x%x, "
           "maxObjNum:%d, mallocSize:%d, feature_type:%d\n",
           c.max_channel_nr, c.max_image_width, c.max_image_height, c.schedule_mode, c.func_flags,
           c.maxObjNum, c.mallocSize, c.feature_type);
    return 0;
}

// The video, the snapshot strategy and the face record, before the callbacks.
int fdCreated(WKFL_FRAME* f) {
    Fd* o = wkfl::as<Fd>(f);
    ANLS_PD_FACE_CFG& pd = *o->pd;
    const zvivs_face_caps_t& c = o->alg.caps;
    zvivs_face_handle_t* h = o->alg.handle;
    zvivs_face_video_t v{};
    v.width = c.max_image_width, v.height = c.max_image_height, v.stride = v.width, v.channel = 3;
    v.color_space = 15, v.uv_stride = v.width, v.rate = static_cast<int32_t>(o->fps);
    o->videoW = static_cast<uint32_t>(v.width), o->videoH = static_cast<uint32_t>(v.height);
    FD_LOG(OSA_LOG_INFO,
           "videoInfo:width %d, height %d, color_space %d, stride %d, uv_stride %d, rate %d, "
           "channel %d, "
           "max_channel_nr %d\n",
           v.width, v.height, v.color_space, v.stride, v.uv_stride, v.rate, v.channel,
           c.max_channel_nr);
    int rc = h->common.UpdateVideoInfo != nullptr ? h->common.UpdateVideoInfo(&h->common, &v) : -1;
    if (rc != 0)
        return FD_LOG(OSA_LOG_ERR, "face_fd_InitAlgCab: UpdateVideoInfo() failed!\n\r"), -1;
    const uint32_t buffers = o->frames > 0 ? o->frames - 1u : 0u;
    if (cmd2(o, 0x1007, "spStrategy", 1, 15) != 0 || cmd2(o, 0x1005, "spThreshold", buffers) != 0)
        return FD_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo() failed!\n\r"), -1;
    pd.bufferFrames = static_cast<uint16_t>(buffers);
    FD_LOG(OSA_LOG_INFO, "[%u] %s no_keep_big_pic %d, no_encode_pic %d, no_cut_pic %d\n", o->chn,
           "face_fd_algInit", 0, 1, pd.noCutPic);
    uint8_t info[256] = {};
    wr32(info, 256), wr32(info + 4, 0x1000);
    wr32(info + 8, 90), wr32(info + 24, 60), wr32(info + 32, pd.maxFaceNum);
    std::memset(o->scratchBuf, 0, 128);
    WKFL_wrPtr(info + 40, o->scratchBuf);
    wr32(info + 52, 3600), wr32(info + 56, 1), wr32(info + 64, buffers), wr32(info + 68, 1),
        wr32(info + 72, 0);
    wr32(info + 76, pd.noCutPic);
    if (sendNamed(o, info, "faceAlgInfo") != 0)
        return FD_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo() failed!\n\r"), -1;
    return 0;
}

// The exception callback, after the others.
int fdReady(WKFL_FRAME* f) {
    Fd* o = wkfl::as<Fd>(f);
    zvivs_face_handle_t* h = o->alg.handle;
    zvivs_face_debug_reg_t reg{reinterpret_cast<void*>(exceptionCb), o, 1000, 1000};
    const int rc = h->common.RegisterExceptionCb != nullptr
                       ? h->common.RegisterExceptionCb(&h->common, &reg)
                       : -1;
    if (rc != 0) return FD_LOG(OSA_LOG_ERR, "FD ZVIVS_Debug_RegCb error %d\n", rc), -1;
    FD_LOG(OSA_LOG_INFO, "[%u] out %s\n", o->chn, "face_fd_algInit");
    return 0;
}

const size_t kFaceNeeds[] = {WKFL_FACE_SLOT(RegProcessDoneCallBack),
                             WKFL_FACE_SLOT(RegReleaseFrameCallBack),
                             WKFL_FACE_SLOT(RegCustomSPCallBack)};
const wkfl::Callback kFaceCallbacks[] = {
    {WKFL_FACE_SLOT(RegProcessDoneCallBack), reinterpret_cast<void*>(processDoneCb),
     wkfl::err("FD RegProcessDoneCallBack error %d\n")},
    {WKFL_FACE_SLOT(RegReleaseFrameCallBack), reinterpret_cast<void*>(releaseFrameCb),
     wkfl::err("FD RegReleaseFrameCallBack error %d\n")},
    {WKFL_FACE_SLOT(RegCustomSPCallBack), reinterpret_cast<void*>(customSpCb),
     wkfl::err("FD RegCustomSPCallBack error %d\n")},
};

const wkfl::Plugin kPlugin = {
    .open = wkfl::err("ADL_faceOpen error %d\n"),
    .init = wkfl::err("ZVIVS_FACE_Init error %d\n"),
    .getCap = wkfl::err("ZVIVS_FACE_GetCap error %d\n"),
    .create = wkfl::err("ZVIVS_FACE_CreateHandle error %d\n"),
    .missing = wkfl::err("fd's register call back function is null!\n"),
    .cfgEnv = wkfl::err("setenv IVS_CFG_FILE fail\n"),
    .more = kFaceCallbacks,
    .moreNum = sizeof kFaceCallbacks / sizeof kFaceCallbacks[0],
    .needs = kFaceNeeds,
    .needNum = sizeof kFaceNeeds / sizeof kFaceNeeds[0],
    .caps = fdCaps,
    .created = fdCreated,
    .ready = fdReady,
    .face = faceOf,
};

int algInit(Fd* o) {
    const ANLS_PD_FACE_CFG& pd = *o->pd;
    if (!pd.dlopenAlgLibEn) {
        FD_LOG(OSA_LOG_ERR, "ZVIVS_FACE_Init error %d\n",
               -1);  // the program has no built-in face library
        return -1;
    }
    return wkfl::plugin(&o->f, kPlugin,
                        {pd.pAlgLibPath, pd.pCfgFilePath, true, wkfl::CfgMode::Env});
}

int transInit(Fd* o) {
    UTILS_CASCADE_PARAM cp{};
    cp.name = UTILS_NODE_NAME{static_cast<uint16_t>(o->chn), static_cast<uint16_t>(kSceneFr)};
    cp.recvCb = registerDb;
    cp.recvUser = o;
    if (UTILS_CascadeCreate(&cp, &o->cascade) != 0 || o->cascade == nullptr) {
        FD_LOG(OSA_LOG_ERR, "UTILS_CascadeCreate error\n");
        o->cascade = nullptr;
        return -1;
    }
    for (uint16_t scene : {static_cast<uint16_t>(35), static_cast<uint16_t>(32)}) {
        uint8_t msg[64] = {};
        WKFL_wr16(msg, static_cast<uint16_t>(o->chn)), WKFL_wr16(msg + 2, kSceneFr);
        WKFL_wr16(msg + 6, static_cast<uint16_t>(o->chn)), WKFL_wr16(msg + 8, scene);
        wr32(msg + 12, kMsgDbAsk);
        UTILS_NODE_NAME target{static_cast<uint16_t>(o->chn), scene};
        if (UTILS_CascadeTransmit(o->cascade, &target, msg) != 0)
            FD_LOG(OSA_LOG_WARN, "UTILS_CascadeTransmit error\n");
    }
    return 0;
}

// The product entry's face limits (defaults when it has none), the block size, the module's slots
// and queues, the record nodes, the privacy boxes and the frame pool.
int setup(WKFL_FRAME* f) {
    auto* o = wkfl::as<Fd>(f);
    o->pd = &f->pdCfg.u.face;
    ANLS_PD_FACE_CFG& pd = *o->pd;
    o->chn = f->svcCfg.chnId;
    o->fps = f->svcCfg.viGrpCfg.fixedFps;
    o->frames = f->param.bufDepth;
    if (pd.maxFaceNum == 0) {
        FD_LOG(OSA_LOG_WARN, "platcfg_pd face config error. use default config\n");
        pd.supCapExcept = 0, pd.bufferFrames = 64, pd.maxFaceNum = 32, pd.maxLiveFaceNum = 16;
        pd.funMask[0] = 287;
    }
    FD_LOG(
        OSA_LOG_INFO,
        "[%u] pd maxFaceNum %d bufferFrames %d funMask 0x%x maxLiveFaceNum %d maxFdrFaceNum %d\n",
        o->chn, pd.maxFaceNum, pd.bufferFrames, pd.funMask[0], pd.maxLiveFaceNum, pd.maxFdrFaceNum);
    o->funMask = pd.funMask[0];
    if (f->svcCfg.sceneType == kSceneFr) {
        o->funMask |= 0x40, o->supFc = 1;
    } else {
        o->funMask &= ~0x40u, o->supFc = 0;
    }
    o->resultSize = static_cast<uint32_t>(pd.maxFaceNum) * 1956 + 1208 + IVF_fmmCalcSize(2);
    o->slotNum = WKFL_fdSlotCount(o->frames);
    FD_LOG(OSA_LOG_INFO,
           "[%u] %s scene %d, maxFaceNum %d, resultBuffSize %d, BuffNum %d, supFc %d\n", o->chn,
           "WKFL_fdCreate", static_cast<int>(f->svcCfg.sceneType), pd.maxFaceNum,
           static_cast<int>(o->resultSize), o->slotNum, o->supFc);
    OSA_QueAttrs qa{};
    qa.maxElems = o->slotNum;
    if (OSA_queCreate(&qa, &o->qFree) != 0 || OSA_queCreate(&qa, &o->qFull) != 0)
        return FD_LOG(OSA_LOG_ERR, "WKFL_comm_frameQueInit failed\n"), -1;
    o->slots = static_cast<Slot*>(OSA_memUCallocAlign(sizeof(Slot) * o->slotNum, 0));
    if (o->slots == nullptr) return FD_LOG(OSA_LOG_ERR, "MEM ALLOC failed\n"), -1;
    for (uint16_t i = 0; i < o->slotNum; ++i) {
        o->slots[i].buf = static_cast<uint8_t*>(OSA_memUCallocAlign(o->resultSize, 0));
        if (o->slots[i].buf == nullptr) return FD_LOG(OSA_LOG_ERR, "OSA_memAlloc failed\n"), -1;
        int rc = OSA_quePut(o->qFree, &o->slots[i], OSA_TIMEOUT_NONE);
        if (rc != 0) return FD_LOG(OSA_LOG_ERR, "OSA_quePut failed, status:%d\n", rc), -1;
    }
    o->nodeNum = 2u * pd.maxFaceNum;
    o->nodes = static_cast<RecNode*>(OSA_memUCallocAlign(sizeof(RecNode) * o->nodeNum, 0));
    o->privacy = static_cast<ZVOP_INTER_AI_ENTRY*>(
        OSA_memUCallocAlign(sizeof(ZVOP_INTER_AI_ENTRY) * pd.maxFaceNum, 0));
    if (o->nodes == nullptr || o->privacy == nullptr)
        return FD_LOG(OSA_LOG_ERR, "OSA_memCalloc failed\n"), -1;
    if (OSA_mutexCreate(0, &o->recMutex) != 0) {
        o->recMutex = nullptr;
        return FD_LOG(OSA_LOG_ERR, "Mutex create failed\n"), -1;
    }
    if (UTILS_blkInit() != 0) return FD_LOG(OSA_LOG_ERR, "UTILS_blkInit failed\n"), -1;
    o->blkInit = 1;
    UTILS_BLK_POOL_PARAM bp{};
    std::snprintf(bp.name, sizeof bp.name, "FdYuvPool");
    bp.blockCnt = o->frames, bp.blockSize = sizeof(Elem), bp.releaseCb = elemRelease;
    if (o->frames == 0 || UTILS_blkCreatePool(&bp, &o->pool) != 0) {
        o->pool = nullptr;
        return FD_LOG(OSA_LOG_ERR, "UTILS_blkCreatePool\n"), -1;
    }
    return 0;
}

// The face plug-in, the library lists of a recognition scene, the first format.
int start(WKFL_FRAME* f) {
    auto* o = wkfl::as<Fd>(f);
    if (algInit(o) != 0) return FD_LOG(OSA_LOG_ERR, "IVS PreInit failed\n"), -1;
    if (o->supFc && transInit(o) != 0) return FD_LOG(OSA_LOG_ERR, "face_fd_transInit failed\n"), -1;
    const ANLS_VIGRP_CFG& v = f->svcCfg.viGrpCfg;
    SI_FORMAT_REQ req{0, v.fmt[0].imgFormat, v.fixedFps, v.fmt[0].imgWidth, v.fmt[0].imgHeight};
    const int rc =
        f->param.OpSetFormat != nullptr ? f->param.OpSetFormat(f->param.service, &req) : -1;
    if (rc != 0) FD_LOG(OSA_LOG_ERR, "SetFormat fail! ret:%d\n", rc);
    return 0;
}

}  // namespace

extern "C" {

uint16_t WKFL_fdSlotCount(uint16_t frames) {
    return frames <= 64 ? static_cast<uint16_t>(2 * frames) : 128;
}

int WKFL_fdCutOut(uint32_t mode, float iw, float fh, float bh, const int32_t in[4],
                  int32_t out[4]) {
    int32_t x = in[0], y = in[1], w = in[2], h = in[3];
    if (w == 0 || h == 0) {
        FD_LOG(OSA_LOG_WARN, "Conver fail! inRect x:%d, y:%d, %u x %u\n", x, y,
               static_cast<unsigned>(w), static_cast<unsigned>(h));
        return -1;
    }
    switch (mode) {
        case 1:
            x -= 5 * w / 6, y -= h / 2, w = 8 * w / 3, h = 4 * h;
            break;
        case 2:
            x -= 9 * w / 10, y -= h / 2, w = 14 * w / 5, h = 8 * h;
            break;
        case 3:
            x -= w / 2, y -= h / 2, w = 2 * w, h = 2 * h;
            break;
        case 4: {
            float hm = bh + 1 > fh ? bh + 1 : fh;
            int32_t nx =
                static_cast<int32_t>(static_cast<float>(x) - (iw - 1) * static_cast<float>(w) / 2);
            int32_t ny =
                static_cast<int32_t>(static_cast<float>(y) - (fh - 1) * static_cast<float>(h) / 2);
            w = static_cast<int32_t>(static_cast<float>(w) * iw);
            h = static_cast<int32_t>(static_cast<float>(h) * hm);
            x = nx, y = ny;
            break;
        }
        default:
            break;
    }
    if (w <= 0 || h <= 0) return -1;
    auto cl = [](int32_t v) { return v < 0 ? 0 : (v > 1023 ? 1023 : v); };
    int32_t x0 = cl(x), y0 = cl(y), x1 = cl(x + w), y1 = cl(y + h);
    out[0] = x0, out[1] = y0;
    out[2] = x1 - x0 < 4 ? 4 : x1 - x0;
    out[3] = y1 - y0 < 4 ? 4 : y1 - y0;
    return 0;
}

}  // extern "C"

namespace {

int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    auto* o = wkfl::as<Fd>(f);
    o->inFrame++;
    if (o->printrst) FD_LOG(OSA_LOG_INFO, "%s freq:%u\n", "WKFL_fdProcess", d->frmSeq);
    if (!o->enable) {
        FD_LOG(OSA_LOG_DBG, "pObj is null\n");
        int rc = o->f.param.OpReleaseData != nullptr
                     ? o->f.param.OpReleaseData(o->f.param.service, d->frmSeq)
                     : -1;
        if (rc != 0)
            FD_LOG(OSA_LOG_ERR, "OpReleaseData fail! ret:%d\n", rc);
        else
            o->outFrame++;
        return -1;
    }
    OSA_mutexLock(o->f.lock);
    Slot* s = takeFree(o);
    if (s == nullptr) {
        OSA_mutexUnlock(o->f.lock);
        FD_LOG(OSA_LOG_ERR, "OSA_queGet failed\n");
        releaseVideo(o, d->frmSeq);
        return -1;
    }
    s->flags = 1, s->recLen = 0;
    std::memcpy(s->desc, d, WKFL_FRAME_REC_SIZE);
    if (s->buf != nullptr) std::memset(s->buf, 0, kHead);
    UTILS_BLK* blk = nullptr;
    Elem* e = nullptr;
    if (UTILS_blkGet(o->pool, &blk, OSA_TIMEOUT_NONE) != 0 ||
        (e = static_cast<Elem*>(UTILS_blkGetPtr(blk))) == nullptr) {
        FD_LOG(OSA_LOG_ERR, "UTILS_blkGet error\n");
        OSA_mutexUnlock(o->f.lock);
        putFull(o, s);  // GetResult gives the frame back
        return -1;
    }
    std::memset(e, 0, sizeof *e);
    e->o = o;
    e->tick = WKFL_frameNowMs();
    std::memcpy(e->desc, d, WKFL_FRAME_REC_SIZE);
    e->slot = s;
    OSA_TimeVal tv{};
    OSA_getTimeOfDay(&tv);
    e->sec = static_cast<uint32_t>(tv.tv_sec), e->usec = static_cast<uint32_t>(tv.tv_usec);
    int rc = 0;
    zvivs_face_handle_t* h = o->alg.handle;
    if (d->width != o->videoW || d->height != o->videoH) {
        o->videoW = d->width, o->videoH = d->height;
        zvivs_face_video_t v{};
        v.width = d->width, v.height = d->height, v.stride = d->stride, v.channel = 3,
        v.color_space = 15;
        v.uv_stride = d->stride, v.rate = static_cast<int32_t>(o->fps);
        rc = h->common.UpdateVideoInfo != nullptr ? h->common.UpdateVideoInfo(&h->common, &v) : -1;
        if (rc != 0)
            FD_LOG(OSA_LOG_ERR, "UpdateVideoInfo() failed!\n\r");
        else
            FD_LOG(OSA_LOG_INFO, "face_fd_updateVideoInfo: UpdateVideoInfo success \n");
    }
    int cs = d->format == ZVOP_YUV_FMT_NV21 ? 15 : (d->format == ZVOP_YUV_FMT_NV12 ? 12 : 0);
    if (rc == 0 && (cs == 0 || d->virAddr == 0)) {
        FD_LOG(OSA_LOG_ERR, "### ivs_vds's algorithm capture don't support this format[%u]!\n",
               d->format);
        FD_LOG(OSA_LOG_ERR, "face_fd_fillImgInfo failed\n");
        rc = -1;
    }
    if (rc == 0) {
        zvivs_pic_v2_t& img = e->img;
        const uint64_t plane = static_cast<uint64_t>(d->stride) * d->height;
        img.width = d->width, img.height = d->height, img.stride = d->stride, img.channel = 3;
        img.color_space = cs, img.uv_stride = d->stride, img.camera_id = 0;
        img.fps = static_cast<int32_t>(o->fps) * 100;
        img.buffer_addr1.addr1 = reinterpret_cast<void*>(static_cast<uintptr_t>(d->virAddr));
        img.buffer_addr1.addr2 =
            reinterpret_cast<void*>(static_cast<uintptr_t>(d->virAddr + plane));
        img.buffer_addr2.addr1 = static_cast<uintptr_t>(d->phyAddr);
        img.buffer_addr2.addr2 = d->phyAddr != 0 ? static_cast<uintptr_t>(d->phyAddr + plane) : 0;
        img.priv = e;
        uint64_t mask = o->funMask;
        if (!o->livenessEnable) mask &= ~0x80ull;
        if (!o->featureEnable) mask &= ~0x10ull;
        if (!o->duplicateRemovalEn) mask &= ~0x800ull;
        if (!o->faceFeatureEnable && !o->duplicateRemovalEn && !o->supFc) mask &= ~0x20ull;
        wr32(e->ext, 128), wr32(e->ext + 4, 1);
        std::memcpy(e->ext + 8, &mask, 8);
        wr32(e->ext + 16, 1);
        img.per_frame_cfg = e->ext;
        img.byte_size = 536;
        img.index = d->frmSeq;
        wr32(reinterpret_cast<uint8_t*>(&img) + 416, 816);
        e->list[0] = &img;
        if (o->printfps) {
            uint64_t now = WKFL_frameNowMs();
            if (o->fpsLastMs != 0)
                o->fpsSum += static_cast<uint32_t>(now - o->fpsLastMs), o->fpsFrames++;
            o->fpsLastMs = now;
            if (o->fpsSum > 999) {
                FD_LOG(OSA_LOG_INFO, "current fps %d\n",
                       static_cast<int>(o->fpsFrames * 1000 / o->fpsSum));
                o->fpsSum = 0, o->fpsFrames = 0;
            }
        }
        if (o->printcnt)
            FD_LOG(OSA_LOG_INFO,
                   "[%u] process: freq %d, addr %p, phyaddr %p, height %d, width %d, stride %d, "
                   "uv_stride %d, "
                   "color_space %d, channel %d, camera_id %d, fps %d, byte_size %d\n",
                   o->chn, static_cast<int>(d->frmSeq), img.buffer_addr1.addr1,
                   reinterpret_cast<void*>(static_cast<uintptr_t>(img.buffer_addr2.addr1)),
                   img.height, img.width, img.stride, img.uv_stride, img.color_space, img.channel,
                   static_cast<int>(img.camera_id), img.fps, static_cast<int>(img.byte_size));
        int32_t count = 1;
        rc = h->ProcessImageMulti != nullptr ? h->ProcessImageMulti(h, &count, e->list, nullptr)
                                             : -1;
        if (rc == 0) {
            o->processFrame++;
            OSA_mutexUnlock(o->f.lock);
            return 0;
        }
        FD_LOG(OSA_LOG_ERR, "ProcessImageMulti failed, status:%d\n", rc);
    }
    OSA_mutexUnlock(o->f.lock);
    if (UTILS_blkPut(blk) != 0) FD_LOG(OSA_LOG_ERR, "UTILS_blkPut Failed\n");
    return -1;
}

// A slot gives its frame back (and the non-real-time hook its turn) and copies its record.
int result(WKFL_FRAME* f, void* out, int32_t waitMs) {
    auto* o = wkfl::as<Fd>(f);
    if (++o->getCalls % 300 == 0 && o->printcnt) printCnt(o);
    void* p = nullptr;
    int rc = OSA_queGet(o->qFull, &p, waitMs);
    if (rc != 0 || p == nullptr) return rc != 0 ? rc : -1;
    auto* s = static_cast<Slot*>(p);
    const uint32_t seq = rd32(s->desc + 16);
    auto* b = static_cast<uint8_t*>(out);
    wr32(b, 0), wr32(b + 4, 0);
    if (o->printrst)
        FD_LOG(OSA_LOG_INFO, "[%u] in %s frmSeq %d, rztFlags=%#x\n", o->chn, "WKFL_fdGetResult",
               static_cast<int>(seq), s->flags);
    if (s->flags & 4u) {
        int hr = o->f.param.OpNonRtResultHook != nullptr
                     ? o->f.param.OpNonRtResultHook(o->f.param.service, seq)
                     : -1;
        if (hr != 0) {
            FD_LOG(OSA_LOG_ERR, "OpNonRtResultHook ERROR!!!\n");
            FD_LOG(OSA_LOG_ERR, "face_fd_hookNonRtResult error\n");
        }
        o->snapFrame++;
    }
    if (s->flags & 1u) releaseVideo(o, seq);
    if ((s->flags & 2u) && s->recLen >= kHead && s->recLen <= o->resultSize) {
        IVF_FMM_HANDLE fmm = nullptr;
        if (WKFL_comm_fmmBind(&fmm, b + 8, o->resultSize, 2, o->supFc ? 15 : 1) == 0) {
            void* sec = WKFL_comm_fmmGet(fmm, s->recLen, 0);
            if (sec != nullptr) {
                std::memcpy(sec, s->buf, s->recLen);
                uint32_t used = static_cast<uint32_t>(
                                    static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, 0)) - (b + 8)) +
                                IVF_fmmGetTailSize(fmm);
                wr32(b, used + 8);
            }
            if (WKFL_comm_fmmUnBind(fmm) != 0) {
                FD_LOG(OSA_LOG_ERR, "VKF_fmmUnBind failed\n");
                wr32(b, 0);
            }
        }
    }
    s->flags = 0, s->recLen = 0;
    giveFree(o, s);
    return 0;
}

int resultSize(WKFL_FRAME* f) {
    return static_cast<int>(wkfl::as<Fd>(f)->resultSize);
}

const WKFL_MODULE kFd = {
    .k = {"fd", "%s_%d", kMagic, 1, "face_fd_getResultFunc", -1, nullptr, nullptr},
    .alloc = wkfl::allocOf<Fd>,
    .free = wkfl::freeOf<Fd>,
    .nullParam = wkfl::err("param error\n"),
    .nullHandle = wkfl::err("param error\n"),
    .noLock = wkfl::err("Mutex create failed\n"),
    .pdByChannel = false,
    .svcCfg = wkfl::err("ANLS_svcCfgGet failed\n"),
    .pdCfg = wkfl::err("ANLS_pdCfgGetInfo error\n"),
    .findPush = true,
    .noPush = wkfl::warn("ZVOP_INTER_AI_pushResult not found\n"),
    .setup = setup,
    .start = start,
    .resultLoop = resultThread,
    .noSem = wkfl::err("OSA_semCreate failed!\n"),
    .noThread = wkfl::err("OSA_thrCreateEx failed, status=%d!\n"),
    .console = consoleCb,
    .consoleFail = wkfl::err("IVF_debugRegister fail!\n"),
    .created = wkfl::info("[%u] out WKFL_fdCreate\n", wkfl::kChn),
    .createFailed = wkfl::err("err out WKFL_fdCreate\n"),
    .stop = stop,
    .detach = detach,
    .release = release,
    .unregisterFail = wkfl::err("IVF_debugUnRegister fail!\n"),
    .deleted = wkfl::info("out WKFL_fdDelete\n"),
    .command = config,
    .nullFrame = wkfl::err("pVideoData is null\n"),
    .feed = feed,
    .result = result,
    .size = resultSize,
    .cpuMask = 0x2,
};

}  // namespace

extern "C" {

void* WKFL_fdRecordCtx(uint16_t maxFaceNum) {
    auto* o = static_cast<Fd*>(OSA_memUCallocAlign(sizeof(Fd), 0));
    if (o == nullptr) return nullptr;
    o->f.magic = kMagic;
    o->pd = &o->f.pdCfg.u.face;
    o->pd->maxFaceNum = maxFaceNum;
    o->resultSize = static_cast<uint32_t>(maxFaceNum) * 1956 + 1208 + IVF_fmmCalcSize(2);
    return o;
}

void WKFL_fdRecordFree(void* ctx) {
    if (valid(static_cast<Fd*>(ctx))) OSA_memUFree(ctx);
}

uint32_t WKFL_fdRecordOf(void* ctx, const void* result, uint8_t* out, uint32_t cap) {
    auto* o = static_cast<Fd*>(ctx);
    if (!valid(o) || result == nullptr || out == nullptr || cap < o->resultSize) return 0;
    uint8_t snap = 0;
    uint32_t track = 0;
    buildRecord(o, static_cast<const zvivs_vds_result_t*>(result), out, 0, &snap, &track);
    return kHead + rd32(out);
}

const WkfBox* WKFL_fdRow(void) {
    return wkfl::rowOf<kFd>();
}

const WkfBox* WKFL_frRow(void) {
    return WKFL_fdRow();
}

}  // extern "C"
