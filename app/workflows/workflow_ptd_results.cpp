// The PTD workflow's result block: the plug-in's result callback (object list, the rules'
// evaluation at most once a second, the track section, the head), the empty heads of skipped
// frames, and the release of the plug-in's images.
#include <cstdlib>
#include <cstring>

#include "app/workflows/wkfl_scene.h"
#include "app/workflows/workflow_ptd_steps.h"

namespace ptd {
namespace {

// One empty alarm head per rule; the alarm length, 0 without rules.
uint32_t emptyHeads(Ptd* p, uint8_t* area) {
    // Rule i's head lands at offset 16 x i, so three rules fill 48 bytes. The object count is 0,
    // so the next head follows at once. The caller must have room for ruleNum heads, as nothing is
    // checked here.
    for (int i = 0; i < p->ruleNum; ++i) {
        const PtdAlarmHead h{p->rules[i].ruleId, 0, p->rules[i].ruleType, 0, 0};
        std::memcpy(area + sizeof h * i, &h, sizeof h);
    }
    return PTD_ALARM_HEAD_BYTES * static_cast<uint32_t>(p->ruleNum);
}

// Starts from a zeroed local, so flags and padding go out as 0. Both lengths must be final by now,
// which is why callers fill the areas behind the head first.
void writeHead(uint8_t* blk, uint32_t a, uint32_t t, uint32_t count, uint32_t seq) {
    PtdBlockHead h{};
    h.magic = PTD_MAGIC;
    h.alarmLen = a;
    h.trackLen = t;
    h.alarmCount = count;
    h.frameSeq = seq;
    std::memcpy(blk, &h, sizeof h);
}

// The caller owns the returned slot and must either pass it to queueSlot or give it back. Clearing
// the full capacity keeps an earlier frame's records out of the bytes this frame does not write.
WKFL_SLOT* takeSlot(Ptd* p) {
    WKFL_SLOT* s = WKFL_frameSlotTake(&p->f, 0);
    if (s != nullptr) std::memset(s->result, 0, p->capacity);
    return s;
}
// A skipped frame's block and an analysed frame's result name a failed queueing differently.
void queueSlot(Ptd* p, WKFL_SLOT* s, uint32_t seq, uint32_t len, bool analysed) {
    s->rztFlags = 2;
    s->resultLen = len;
    std::memcpy(s->desc, &seq, sizeof seq);
    // Once queued, the slot is the queue reader's; if queueing fails it is given back here. Either
    // way the caller must not touch it afterwards.
    if (OSA_quePut(p->f.comm.hFrameQueFull, s, OSA_TIMEOUT_NONE) != 0) {
        if (analysed)
            PTD_LOG(OSA_LOG_ERR, "[OSA_quePut]:fail!\n");
        else
            PTD_LOG(OSA_LOG_ERR, "[chn:%u] OSA_quePut fail!\n", p->chn);
        WKFL_frameSlotGive(&p->f, s);
    }
}

// The track section: one record per node on the list, in list order; returns its length.
uint32_t writeTracks(Ptd* p, uint8_t* t) {
    WKFL_SCENE_OBJ objs[kTrackMax];
    uint32_t tracks = 0;
    for (Node* n = p->mgr->head.next; n != &p->mgr->head; n = n->next) {
        // The test comes before the write, so a 256th node ends the loop instead of running past
        // objs.
        if (tracks == kTrackMax) {
            PTD_LOG(
                OSA_LOG_WARN,
                "[%u] more than %u objects on the list, the rest left out of the track section\n",
                p->chn, kTrackMax);
            break;
        }
        // A node without a table row (-1) is reported with row 0's type, which keeps the index
        // inside kTypes.
        const int row = rowOfAlg(n->type, static_cast<int32_t>(n->sType));
        // Nodes hold corners, the section takes a centre and half extents. Halves round down: x0 =
        // 100 and x1 = 201 give hx = 50 and a centre of 150.
        const uint16_t hx = static_cast<uint16_t>((n->x1 - n->x0) / 2),
                       hy = static_cast<uint16_t>((n->y1 - n->y0) / 2);
        objs[tracks] = WKFL_SCENE_OBJ{n->id,
                                      kTypes[row < 0 ? 0 : row].appType,
                                      n->state,
                                      static_cast<int16_t>(n->x0 + hx),
                                      static_cast<int16_t>(n->y0 + hy),
                                      static_cast<int16_t>(hx),
                                      static_cast<int16_t>(hy)};
        PTD_LOG(OSA_LOG_TRACE, "[%u]@@ id:%u, objType:%u, state:%u (%d,%d)(%d,%d)\n", p->chn, n->id,
                n->type, n->state, n->x0, n->y0, n->x1, n->y1);
        ++tracks;
    }
    return WKFL_sceneObjects(PTD_TRACK_TAG, objs, tracks, t);
}

// The alarm area of an evaluation that is due (at most once a second), with the empty heads of
// eachFrameAlert when no rule alarmed; its length.
uint32_t alarmArea(Ptd* p, uint8_t* area, uint32_t seq, uint32_t* records) {
    // Room for the alarm area: the capacity less the head and the largest track section.
    const uint32_t trackRoom = PTD_TRACK_HEAD_BYTES + PTD_TRACK_REC_BYTES * kTrackMax;
    // Setting aside 32 + 36 x 255 = 9212 bytes lets the tracks follow the alarms however long the
    // list is. The comparison stops the unsigned subtraction from wrapping; with a room of 0,
    // evaluate leaves out every alarming rule.
    const uint32_t alarmRoom =
        p->capacity > PTD_HEAD_BYTES + trackRoom ? p->capacity - PTD_HEAD_BYTES - trackRoom : 0;
    const uint64_t now = OSA_getTimeOfJiffies();
    // Unsigned arithmetic tests both directions at once: a difference from -999 to 999 ms maps to
    // 0..1998 and is dropped. At 1000 ms the sum is 1999 and the evaluation is due; a clock that
    // went back 1000 ms wraps to a huge value and is due as well.
    if (now - p->lastEval + 999 <= 1998) {
        PTD_LOG(OSA_LOG_DBG, "fillRzlt drop frame:%u rslt.\n", seq);
        return 0;
    }
    p->lastEval = now;
    uint32_t a = evaluate(p, area, alarmRoom, seq, records);
    if (p->eachFrameAlert && *records == 0) {
        if (p->ruleNum <= 0) {
            PTD_LOG(OSA_LOG_ERR, "[%u]IVE AlertInfo: no alarm, empty pack fail!\n", p->chn);
        } else {
            a = emptyHeads(p, area);
            *records = static_cast<uint32_t>(p->ruleNum);
            PTD_LOG(OSA_LOG_DBG, "[%u]IVE AlertInfo: no alarm, empty pack.\n", p->chn);
        }
    }
    if (hookResult(p, seq) != 0) PTD_LOG(OSA_LOG_WARN, "[%u]ptd_hookResult fail\n", p->chn);
    return a;
}

}  // namespace

// Builds a block of head and empty alarm heads with a track length of 0; three rules give 64 + 48
// = 112 bytes. Every exit after takeSlot succeeds must hand the slot on or give it back.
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
    queueSlot(p, s, d->frmSeq, a + PTD_HEAD_BYTES, false);
}

// Holds the frame lock from taking the slot to the end, so each early return has to unlock, and
// give back the slot if it has one.
void resultCb(void* user, ZVIVS_RESULT_S* raw) {
    auto* p = static_cast<Ptd*>(user);
    if (WKFL_frameCheck(p, &kModule.k) != 0) std::abort();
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
    // The descriptor is copied, so the later steps work on this frame's own values and not through
    // the block.
    const WKFL_FRAME_REC d = b->desc;
    const uint32_t seq = d.frmSeq;
    PTD_LOG(OSA_LOG_DBG, "[chn:%u] freq:%d, alert_nr:%d, objnr:%d,cost:%lldms\n", p->chn,
            res->image->fps, res->alert_nr, res->obj_nr,
            static_cast<long long>(OSA_getTimeOfJiffies() - b->handTime));
    // The list must be updated first, since both the alarms and the tracks are read from it. On a
    // failure the block is still built and exported, but its slot goes back instead of into the
    // queue.
    const bool drop = !objectManage(p, res);
    if (drop) PTD_LOG(OSA_LOG_ERR, "ptd_objectManage err\n");
    auto* blk = static_cast<uint8_t*>(s->result);
    uint8_t* area = blk + PTD_HEAD_BYTES;
    uint32_t records = 0;
    // A dropped evaluation returns 0 and leaves records at 0, so the track section then starts
    // directly behind the head.
    const uint32_t a = alarmArea(p, area, seq, &records);
    const uint32_t tl = writeTracks(p, area + a);
    writeHead(blk, a, tl, records, seq);
    exportData(p, blk, d);
    if (drop) {
        if (WKFL_frameSlotGive(&p->f, s) != 0)
            PTD_LOG(OSA_LOG_ERR, "ptd_dataQuePut hQueBuffer fail!\n");
    } else {
        queueSlot(p, s, seq, PTD_HEAD_BYTES + a + tl, true);
    }
    OSA_mutexUnlock(p->f.lock);
}

void releaseImgCb(void* user, ZVIVS_IMAGE_S* image) {
    auto* p = static_cast<Ptd*>(user);
    if (WKFL_frameCheck(p, &kModule.k) != 0) std::abort();
    if (image == nullptr || image->hostPriv == nullptr) return;
    auto* b = static_cast<Blk*>(image->hostPriv);
    // Bit 1 marks the block as being with the plug-in. It is cleared, and the sequence logged,
    // before the put below, because after that the block may no longer be ours to read.
    blkFlagsClear(b, 2u);
    PTD_LOG(OSA_LOG_DBG, "[chn:%u] alg releaseImgCallBack seq:%u\n", p->chn, b->desc.frmSeq);
    UTILS_BLK* h = nullptr;
    if (UTILS_blkPtr2Handle(b, &h) != 0 || UTILS_blkPut(h) != 0) {
        PTD_LOG(OSA_LOG_ERR, "[%u] ptd_blk_inc fail\n", p->chn);
        PTD_LOG(OSA_LOG_ERR, "[chn:%u] releaseImgCallBack failed.\n", p->chn);
    }
}

}  // namespace ptd
