// The face workflow's snapshot choice: the record nodes, the snapshot gate, the plug-in's custom
// snapshot callback by snapshot mode, and the output step that sets the send flags of a built
// record.
#include "app/workflows/workflow_fd_steps.h"

#include <cstring>

namespace fd {

// ---- record nodes (snapshot choice) ------------------------------------------------------------
static RecNode* nodeOf(Fd* o, uint32_t id, bool open, uint64_t now) {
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

static uint32_t everyN(const Fd* o) {
    return o->optimalTime * o->fps;
}
static bool nth(uint32_t count, uint32_t n) {
    return n != 0 && count % n == 0;
}
// The snapshot gate on a track context (or on one frame's values).
static bool gate(const Fd* o, uint32_t id, int32_t quality, int32_t snaps, int32_t liveness,
                 int32_t pitch, int32_t yaw, int32_t roll) {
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

static bool gateCtx(const Fd* o, const zvivs_face_sp_ctx_t* c) {
    return gate(o, c->obj_id, c->bestQuality, c->snapNum, c->liveness, c->pitch, c->yaw, c->roll);
}

// The update step of modes 1 and 2.
static void updateStep(const zvivs_face_sp_obj_t* ob, zvivs_face_sp_ctx_t* c, uint32_t* mask) {
    c->liveness = ob->liveness;
    c->frames++;
    if (ob->quality > c->bestQuality) {
        *mask |= ZVIVS_FACE_SP_BEST;
        c->bestQuality = ob->quality, c->pitch = ob->pitch, c->yaw = ob->yaw, c->roll = ob->roll;
    }
}

static void decideMode1(Fd* o, const zvivs_face_sp_obj_t* ob, zvivs_face_sp_ctx_t* c, uint32_t* m,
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
        const uint16_t maxSnap = o->maxSnapNum;
        uint32_t L = maxSnap == 0 ? 1 : maxSnap;
        bool unlimited = maxSnap == 0xFFFF;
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

static void decideMode3(Fd* o, const zvivs_face_sp_obj_t* ob, zvivs_face_sp_ctx_t* c, uint32_t* m) {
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
// Mode 0 with the interval: at most one snapshot a second.
static void outputInterval(Fd* o, uint8_t* rec, uint32_t n, uint64_t now) {
    OSA_mutexLock(o->recMutex);
    int chosen = -1;
    for (uint32_t i = 0; i < o->nodeNum; ++i) {
        RecNode& nd = o->nodes[i];
        if (!nd.inUse) continue;
        int seen = -1;
        for (uint32_t k = 0; k < n; ++k)
            if (faceAt(rec, k)->id == nd.id) seen = static_cast<int>(k);
        if (seen < 0) {
            if (now - nd.lastMs > 5000) nd = RecNode{};
            continue;
        }
        uint32_t st = faceAt(rec, static_cast<uint32_t>(seen))->state;
        nd.lastMs = now;
        if (st == 3) {
            nd = RecNode{};
        } else if (st == 2 && now - o->lastSnapMs > 1000 && chosen < 0) {
            chosen = seen;
            faceAt(rec, static_cast<uint32_t>(seen))->send = 1;
            o->lastSnapMs = now;
            nd = RecNode{};
        }
    }
    for (uint32_t k = 0; k < n; ++k) {
        FD_FACE* f = faceAt(rec, k);
        if (static_cast<int>(k) != chosen) f->send = 0;
        if (f->state != 1) continue;
        if (now - o->lastSnapMs > 1000 && chosen < 0) {
            chosen = static_cast<int>(k);
            o->lastSnapMs = now;
            f->send = 1;
        } else {
            nodeOf(o, f->id, true, now);
        }
    }
    OSA_mutexUnlock(o->recMutex);
}

// Mode 3: a face without a match is sent once its node took C snapshots; a sent face's node is
// done.
static void outputMode3(Fd* o, uint8_t* rec, uint32_t n, uint64_t now) {
    const uint32_t C = everyN(o) / 5;
    OSA_mutexLock(o->recMutex);
    for (uint32_t k = 0; k < n; ++k) {
        FD_FACE* f = faceAt(rec, k);
        const uint32_t st = f->state;
        RecNode* nd = nodeOf(o, f->id, false, now);
        if (nd == nullptr) {
            f->send = 0;
            continue;
        }
        nd->lastMs = now;
        if (f->send && f->matchNum == 0 && st != 3 && (C == 0 || nd->snaps < C)) f->send = 0;
        if (f->send) nd->done = 1;
        if (st == 3) *nd = RecNode{};
    }
    for (uint32_t i = 0; i < o->nodeNum; ++i)
        if (o->nodes[i].inUse && now - o->nodes[i].lastMs > 10000) o->nodes[i] = RecNode{};
    OSA_mutexUnlock(o->recMutex);
}

void outputStep(Fd* o, uint8_t* rec) {
    const uint32_t n = headOf(rec)->faceNum;
    // The record's own time (written when it was built): what is decided here is what the
    // record says, to the millisecond.
    uint64_t now = 0;
    std::memcpy(&now, headOf(rec)->tick, sizeof now);
    if (o->snapMode == 0 && !o->pd->intervalSnapEnable) {
        for (uint32_t k = 0; k < n; ++k) faceAt(rec, k)->send = faceAt(rec, k)->state == 1;
    } else if (o->snapMode == 0) {
        outputInterval(o, rec, n, now);
    } else if (o->snapMode == 3) {
        outputMode3(o, rec, n, now);
    }
}

}  // namespace fd
