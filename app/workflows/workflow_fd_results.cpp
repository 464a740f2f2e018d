// The face workflow's result thread: each plug-in result becomes a record; its snapshot faces go
// with the frame or in a slot of their own, the other records with the boxes pushed to the
// platform.
#include "app/workflows/workflow_fd_steps.h"

#include <cstring>

namespace fd {

// The boxes of a record's faces to the platform: widened for the privacy mask, else the cut-out
// box of mode 3 for the picture enhancement.
static void pushFaces(Fd* o, const uint8_t* rec) {
    if (o->f.pushResult == nullptr) {
        FD_LOG(OSA_LOG_DBG,
               o->privacyEnable ? "[%u] ZVOP_INTER_AI_pushResult not found\n"
                                : "ZVOP_INTER_AI_pushResult not found\n",
               o->chn);
        return;
    }
    const uint32_t n = headOf(rec)->faceNum;
    uint32_t cnt = 0;
    for (uint32_t k = 0; k < n && cnt < o->pd->maxFaceNum; ++k) {
        const FD_FACE* f = faceAt(rec, k);
        const uint32_t st = f->state;
        const int32_t* b = f->box;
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
        e.size = 88, e.objKind = 1, e.objId = f->id;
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
    r.size = 64, r.chn = static_cast<uint16_t>(o->chn), r.frmSeq = headOf(rec)->frmSeq,
    r.blocks = &blk, r.blockNum = 1;
    if (o->printrst && !o->privacyEnable)
        FD_LOG(OSA_LOG_INFO, "%s chn:%d frmSeq:%d objNum:%d\n", "face_fd_pushFaceEnhanceData",
               static_cast<int>(o->chn), static_cast<int>(r.frmSeq), static_cast<int>(cnt));
    if (o->f.pushResult(&r) != 0)
        FD_LOG(OSA_LOG_ERR,
               o->privacyEnable ? "[%u] ZVOP_INTER_AI_pushResult failed\n"
                                : "ZVOP_INTER_AI_pushResult failed\n",
               o->chn);
}

// The frame element of a result (by its frame type), NULL (logged) when it is not one of ours.
static Elem* elemOf(Fd* o, const zvivs_vds_result_t* res) {
    constexpr size_t kType4Context = 8;  // frame type 4 carries the context at byte 8
    const zvivs_pic_v2_t* img = res->image;
    Elem* e = nullptr;
    if (img != nullptr) {
        if (res->word72 == 0) {
            e = static_cast<Elem*>(img->priv);
        } else if (res->word72 == 4) {
            std::memcpy(&e, reinterpret_cast<const uint8_t*>(img) + kType4Context, sizeof e);
        } else {
            FD_LOG(OSA_LOG_ERR, "pframe_type error %d\n", res->word72);
            return nullptr;
        }
    }
    if (e == nullptr || e->slot == nullptr || e->o != o) {
        FD_LOG(OSA_LOG_ERR, "can not find seq %d\n", static_cast<int>(res->frame_id));
        return nullptr;
    }
    return e;
}

// A snapshot record: its sent faces go with the frame's own slot (sendSnap 0: they travel when
// the frame is released) or in a slot of their own, queued at once.
static void sendSnapFaces(Fd* o, Elem* e, uint8_t* rec, uint32_t kept) {
    Slot* dst = o->sendSnap ? takeFree(o) : e->slot;
    if (dst == nullptr) {
        FD_LOG(OSA_LOG_ERR, "OSA_queGet failed\n");
        return;
    }
    FD_RZT_HEAD* h = headOf(dst->buf);
    if (o->sendSnap || dst->recLen <= kHead || h->faceNum == 0) {
        *h = *headOf(rec);
        h->dataLen = 0, h->trackLen = 0, h->faceNum = 0;
    }
    for (uint32_t k = 0; k < kept; ++k)
        if (faceAt(rec, k)->send) appendSnap(o, dst->buf, faceAt(rec, k));
    dst->recLen = kHead + h->dataLen;
    if (o->sendSnap) {
        if (h->faceNum > 0) {
            std::memcpy(dst->desc, e->desc, WKFL_FRAME_REC_SIZE);
            dst->flags = 6;
            putFull(o, dst);
        } else {
            giveFree(o, dst);
        }
    }
    o->snapObjCnt++;
}

// Any other record: the boxes to the platform, then the whole record in a slot of its own (a
// face in state 1 that is not sent becomes state 2).
static void sendRecord(Fd* o, Elem* e, uint8_t* rec, uint32_t kept, uint32_t track) {
    pushFaces(o, rec);
    Slot* dst = takeFree(o);
    if (dst == nullptr) {
        FD_LOG(OSA_LOG_ERR, "OSA_queGet failed\n");
        return;
    }
    std::memcpy(dst->buf, rec, kHead + kFace * kept + track);
    bool any = false;
    for (uint32_t k = 0; k < kept; ++k) {
        FD_FACE* f = faceAt(dst->buf, k);
        if (f->send)
            any = true;
        else if (f->state == 1)
            f->state = 2;
    }
    dst->recLen = kHead + kFace * kept + track;
    std::memcpy(dst->desc, e->desc, WKFL_FRAME_REC_SIZE);
    dst->flags = any ? 6u : 2u;
    putFull(o, dst);
    o->realFrame++;
}

static void handleResult(Fd* o, zvivs_vds_result_t* res) {
    Elem* e = elemOf(o, res);
    if (e == nullptr) return;
    const uint32_t seq = seqOf(e->desc);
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
        FD_RZT_HEAD* h = headOf(rec);
        if (h->dataLen > 0) {
            h->sec = e->sec, h->usec = e->usec;
            if (o->printrst)
                FD_LOG(OSA_LOG_INFO,
                       "result freq:%u faceNum:%d trackDataLen:%d dataLen:%d isSnap:%d\n", seq,
                       static_cast<int>(kept), static_cast<int>(track),
                       static_cast<int>(h->dataLen), snap);
            outputStep(o, rec);
            if (snap)
                sendSnapFaces(o, e, rec, kept);
            else
                sendRecord(o, e, rec, kept, track);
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
        int rc = OSA_semPend(o->f.comm.resultTask.hSem, OSA_TIMEOUT_FOREVER);
        if (WKFL_frameQuitting(&o->f)) break;
        if (rc != 0) {
            FD_LOG(OSA_LOG_ERR, "[status=%d]OSA_semPend failed!\n", rc);
            continue;
        }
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

}  // namespace fd
