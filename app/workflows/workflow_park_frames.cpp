// The parking workflow's frames and slots (a frame counted while the plug-in or a vehicle's best
// view holds it), the modes and their video formats, the vehicle objects and their lists, and the
// hand-in of a frame to the plug-in.
#include "app/workflows/workflow_park_steps.h"

#include <cstring>

#include "app/workflows/wkfl_traffic.h"

namespace park {

// ---- frames and slots ---------------------------------------------------------------------------
int releaseVideoData(Park* p, const WKFL_FRAME_REC* d) {
    const SubIliParam& sp = p->f.param;
    // The result decides the slot's way back: unUseVideoData puts a slot in the free queue only
    // after this method has returned 0.
    if (sp.OpReleaseData == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] PDS_releaseVideoData OpReleaseData is Null\n", chnOf(p));
        return -1;
    }
    // assignAlgProcPrms overwrites timeStamp with the jiffies time of the hand-in, so for such a
    // frame the printed difference is the time since then, not a presentation time.
    if (p->printYuv)
        PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] PDS_releaseVideoData [%d]Process pts:%llu ms\n",
                chnOf(p), static_cast<int>(d->frmSeq),
                static_cast<unsigned long long>(OSA_getTimeOfJiffies() - d->timeStamp));
    if (sp.OpReleaseData(sp.service, d->frmSeq) != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] OpReleaseData err !!!\n", chnOf(p));
        return -1;
    }
    return 0;
}

// Drops one hold on the slot. A frame held by the plug-in and as a best view has useCnt 2: the
// first call brings it to 1 and returns, the second to 0 and gives back both the video data and
// the slot. A count that is already 0 is not lowered further but takes the same release path.
void unUseVideoData(Park* p, WKFL_SLOT* s) {
    if (p == nullptr || s == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "param is null, pObj %p, pFrameInfo %p\n", static_cast<void*>(p),
                static_cast<void*>(s));
        return;
    }
    SlotExt* e = extOf(s);
    if (e->useCnt > 0) {
        e->useCnt--;
        if (p->printYuv)
            PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] PDS_unUseVideoData useCnt %d, sequence %d\n",
                    chnOf(p), static_cast<int>(e->useCnt), static_cast<int>(descOf(s)->frmSeq));
    }
    if (e->useCnt > 0) return;
    // The video data goes back before the slot does, because getQueBuffer may hand out a queued
    // slot at once and copy another descriptor over the frmSeq needed here.
    if (releaseVideoData(p, descOf(s)) != 0) {
        PDS_LOG(OSA_LOG_ERR, "Release video failed.\n");
        return;
    }
    if (OSA_quePut(p->f.comm.hFrameQueFree, s, OSA_TIMEOUT_NONE) != 0)
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] put frameInfo failed.\n", chnOf(p));
}

// A free slot carrying a copy of the frame descriptor d, its record cleared.
WKFL_SLOT* getQueBuffer(Park* p, const WKFL_FRAME_REC* d) {
    void* v = nullptr;
    int st = OSA_queGet(p->f.comm.hFrameQueFree, &v, OSA_TIMEOUT_NONE);
    if (st != 0 || v == nullptr) {
        PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] Get frame buffer failed, status:%d.\n", chnOf(p), st);
        return nullptr;
    }
    auto* s = static_cast<WKFL_SLOT*>(v);
    // A slot without its descriptor or result buffer cannot be filled, so it is put back and the
    // caller gets null, just as with an empty queue.
    if (s->desc == nullptr || s->result == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] Get frame buffer null\n", chnOf(p));
        if (OSA_quePut(p->f.comm.hFrameQueFree, s, OSA_TIMEOUT_NONE) != 0)
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] [%s] OSA_quePut failed \n", chnOf(p),
                    "PDS_getQueBuffer");
        return nullptr;
    }
    // Only the descriptor is copied, not the picture, so the new slot refers to the same frame
    // number and addresses as its source.
    std::memcpy(s->desc, d, WKFL_FRAME_REC_SIZE);
    s->rztFlags = 0;
    s->resultLen = kRecCap;
    std::memset(s->result, 0, kRecCap);
    extOf(s)->mode = PDS_MODE_SLAVE_WAIT;
    // A new slot has no holder yet. Whoever keeps it raises the count: assignAlgProcPrms for the
    // plug-in, the recognition step for a best view.
    extOf(s)->useCnt = 0;
    return s;
}

// Passes a filled slot on to the full queue. If that queue does not take it, the slot returns to
// the free queue, so the result is lost but the slot is not.
void putResult(Park* p, WKFL_SLOT* s) {
    s->rztFlags = 2;
    if (OSA_quePut(p->f.comm.hFrameQueFull, s, 1000) != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] OSA_quePut fail!\n", chnOf(p));
        if (OSA_quePut(p->f.comm.hFrameQueFree, s, OSA_TIMEOUT_NONE) != 0)
            PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] put frameInfo failed.\n", chnOf(p));
    }
}

// Image format and size come from the first configured format, the rate from p->fps, so the rate
// has to be set before this call, as setMode does.
int setDefaultFormat(Park* p) {
    if (p->f.param.OpSetFormat == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] PDS_ctrlVideoData OpSetFormat is Null\n", chnOf(p));
        return -1;
    }
    const ANLS_DATA_FMT& fm = p->f.svcCfg.viGrpCfg.fmt[0];
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] PDS_setDefaultFormat fps %d\n", chnOf(p),
            static_cast<int>(p->fps));
    int st = WKFL_frameSetFormat(&p->f, fm.imgFormat, p->fps, fm.imgWidth, fm.imgHeight);
    if (st != 0) PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] SetFormat failed \n", chnOf(p));
    return st;
}

int ctrlVideoData(Park* p, uint32_t cmd) {
    const SubIliParam& sp = p->f.param;
    if (sp.OpControl == nullptr) {
        PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] PDS_ctrlVideoData opControl is Null\n", chnOf(p));
        return -1;
    }
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] video ctrl, cmd:%d\n", chnOf(p), static_cast<int>(cmd));
    if (sp.OpControl(sp.service, cmd) != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] OpControl %d err !\n", chnOf(p), static_cast<int>(cmd));
        return -1;
    }
    return 0;
}

// Asking for the mode already set changes nothing, so its counter and format are left alone. Only
// the detection, car location and one-off modes request a format; the others go on with the rate
// set before them.
void setMode(Park* p, uint32_t mode) {
    if (p == nullptr || p->mode == mode) return;
    p->mode = mode;
    p->skip = 1;
    // Restarting the counter makes modeWaitSelect measure its timeout from the entry into the
    // mode.
    p->mode1Cnt = 0;
    PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d], set Mode = %d success\n", chnOf(p), static_cast<int>(mode));
    const ANLS_PD_PARK_CFG& pc = p->f.pdCfg.u.park;
    if (mode == PDS_MODE_DETECT) {
        p->fps = static_cast<uint16_t>(pc.detectFps);
        setDefaultFormat(p);
    } else if (mode == PDS_MODE_LOC_CAR || mode == PDS_MODE_ONE_OFF) {
        p->fps = static_cast<uint16_t>(pc.analyseFps);
        setDefaultFormat(p);
    }
}

// The output is filled in any case: on false without a location service it holds zeros and
// zoomType 1. Callers therefore check the result before they copy a position into a record.
bool readPtz(Park* p, LS_PTZ* ptz) {
    std::memset(ptz, 0, sizeof *ptz);
    ptz->zoomType = 1;
    return p->ls != nullptr && LS_getPtz(p->ls, ptz) == 0;
}

// ---- vehicle objects
// ------------------------------------------------------------------------------
Veh* vehAlloc(Park* p) {
    // Vehicle objects come from a fixed queue instead of the heap, and vehFree returns them there.
    // An empty queue means null, which the caller has to handle.
    void* v = nullptr;
    if (OSA_queGet(p->detQue, &v, OSA_TIMEOUT_NONE) != 0 || v == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] PDS_vehicleDetObjAlloc,Get Detect Obj Buffer failed.\n",
                chnOf(p));
        return nullptr;
    }
    auto* o = static_cast<Veh*>(v);
    // The object may have served an earlier vehicle, so everything is wiped, including the uuid
    // that makeUuidOnce tests. The links then get the poison values of an object on no list.
    std::memset(static_cast<void*>(o), 0, sizeof *o);
    o->lk.next = kPoisonNext, o->lk.prev = kPoisonPrev;
    o->loc.next = kPoisonNext, o->loc.prev = kPoisonPrev;
    // Index 0 is a valid place in the store, so "no best view yet" needs -1.
    o->best = -1;
    return o;
}

// Ends a recognition round without giving up the vehicle: it leaves the location list and loses
// its views and votes, but stays on its lk list with its id, uuid and location blocks.
void recogReset(Park* p, Veh* v) {
    if (v->bestFrame != nullptr) {
        // The hold taken for the best view is returned before the pointer is cleared; otherwise
        // the count could not reach 0 and the frame would stay out of circulation.
        unUseVideoData(p, v->bestFrame);
        v->bestFrame = nullptr;
    }
    listDel(&v->loc);
    std::memset(v->store, 0, sizeof v->store);
    v->best = -1;
    v->moved = 0;
    v->validPlates = v->storeCount = v->doubleLoc = v->anlzCnt = 0;
    v->plateVotes = v->typeVotes = 0;
    v->likelyType = 0;
}

int vehFree(Park* p, Veh* v) {
    if (p == nullptr || v == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS,pObj or pVehicleDetObj is NULL,pObj:%p, pVehicleDetObj:%p.\n",
                static_cast<void*>(p), static_cast<void*>(v));
        return -1;
    }
    if (v->bestFrame != nullptr) {
        unUseVideoData(p, v->bestFrame);
        v->bestFrame = nullptr;
    }
    // Both links are undone before the object is queued, since vehAlloc zeroes a reused object and
    // would break a list it was still part of.
    listDel(&v->lk);
    listDel(&v->loc);
    if (OSA_quePut(p->detQue, v, 1000) != 0) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] Put Detect Obj buffer failed.\n", chnOf(p));
        return -1;
    }
    return 0;
}

int vehClearAll(Park* p) {
    int st = 0;
    // The first pass takes vehicles off the location list and returns their best frames; the
    // second frees the objects through their lk links.
    for (Link* l = p->locHead.next; l != &p->locHead;) {
        // The next link is read first, because recogReset unlinks the current one.
        Link* n = l->next;
        recogReset(p, vehOfLoc(l));
        l = n;
    }
    for (Link* h : {&p->detHead, &p->userHead})
        for (Link* l = h->next; l != h;) {
            Link* n = l->next;
            st = vehFree(p, vehOfLk(l));
            if (st != 0) PDS_LOG(OSA_LOG_ERR, "PDS_vehicleDetObjClear failed.\n");
            l = n;
        }
    return st;
}

// Searches the detected vehicles only; those on the userHead list are not found here.
Veh* findVeh(Park* p, uint32_t id) {
    for (Link* l = p->detHead.next; l != &p->detHead; l = l->next)
        if (vehOfLk(l)->id == id) return vehOfLk(l);
    return nullptr;
}

// The head of the location list is the vehicle the PTZ and recognition modes work on. It stays
// linked, so successive calls give the same one until it is removed.
Veh* locHeadVeh(Park* p) {
    return listEmpty(&p->locHead) ? nullptr : vehOfLoc(p->locHead.next);
}

PDS_RECT reportRect(const Park* p, const Veh* v) {
    return PDS_getReportRect(p->partFlag, v->partFlags, v->box, v->part4096, v->part4097);
}

int ruleIndex(const Park* p, uint32_t ruleId) {
    // The second bound keeps the index inside the rule table even if ruleNum is larger. With
    // duplicate ids the first rule wins.
    for (uint32_t i = 0; i < p->cfg.ruleNum && i < PDS_MAX_RULES; ++i)
        if (p->cfg.rules[i].ruleId == ruleId) return static_cast<int>(i);
    return -1;
}

void makeUuidOnce(Park* p, Veh* v) {
    // An empty first byte marks a vehicle without an identifier, so later reports of the same
    // vehicle carry the one made here.
    if (v->uuid[0] == '\0') PDS_makeUuid(chnOf(p), v->id, nowMs(), v->uuid);
    v->uuid[PDS_UUID_BYTES] = '\0';
}

// ---- the hand-in to the plug-in ----------------------------------------------------------------
int assignAlgProcPrms(Park* p, WKFL_SLOT* s) {
    WKFL_FRAME_REC* d = descOf(s);
    SlotExt* e = extOf(s);
    zvivs_pic_v2_t* img = &e->img;
    const uint32_t cs = WKFL_framePicture(d, 3, 0, s, &e->proc, img);
    // Colour space 0 means the format is not supported. The frame is refused before its use count
    // changes.
    if (cs == 0) {
        PDS_LOG(OSA_LOG_ERR, "pds's algorithm capture don't support this format[%u]!\n", d->format);
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] PDS_assignAlgProcPrms fail![%d]\n", chnOf(p), -1);
        return -1;
    }
    ivs_handle_t* h = p->f.handle;
    // The plug-in gets the new video information before the picture it applies to, and a refusal
    // stops the hand-in.
    if (WKFL_trafficVideoInfo(&p->vinfo, d, cs, 0)) {
        PDS_LOG(OSA_LOG_INFO, "PDS[chn:%d] updateVideoInfo wh(%d, %d), stride %d, color_space %d\n",
                chnOf(p), d->width, d->height, d->stride, static_cast<int>(cs));
        int st = WKFL_frameVideoInfo(h, &p->vinfo);
        if (st != 0) {
            PDS_LOG(OSA_LOG_WARN, "PDS[chn:%d] UpdateVideoInfo falied,ErrorCode:%d.\n", chnOf(p),
                    st);
            return st;
        }
    }
    // The chroma address follows the luma plane: a stride of 1920 and a height of 1080 put it
    // 2073600 bytes on. The product is formed in 64 bits, and the third plane is printed as null.
    if (p->printYuv)
        PDS_LOG(OSA_LOG_INFO,
                "PDS[chn:%d] width=%u,height=%u,stride=%u,sequence=%u,color_space=%u,yAddrV=%p,"
                "uAddrV=%p,vAddrV=%p,yAddrP=%p,uAddrP=%p,vAddrP=%p.\n",
                chnOf(p), d->width, d->height, d->stride, d->frmSeq, cs,
                reinterpret_cast<void*>(d->virAddr),
                reinterpret_cast<void*>(d->virAddr + static_cast<uint64_t>(d->stride) * d->height),
                nullptr, reinterpret_cast<void*>(d->phyAddr),
                reinterpret_cast<void*>(d->phyAddr + static_cast<uint64_t>(d->stride) * d->height),
                nullptr);
    // The mode stored with the slot chooses the parameter set, so a setMode on the workflow
    // meanwhile does not change how this frame is processed.
    const uint32_t mode = e->mode;
    WKFL_framePerFrame(&e->proc, mode == 4 || mode == 5 || mode == 7 ? &p->prmRec : &p->prmDet);
    d->timeStamp = OSA_getTimeOfJiffies();
    if (h == nullptr || h->ProcessImageMulti == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] ProcessImageMulti hVdsHandle %p\n", chnOf(p),
                static_cast<void*>(h));
        return -1;
    }
    zvivs_pic_v2_t* list[1] = {img};
    e->useCnt++;  // before the hand-in: the plug-in gives the image back from its own thread
    int st = h->ProcessImageMulti(h, 1, list, nullptr);
    if (st != 0) {
        // The count is taken back directly and not through unUseVideoData, which could release the
        // frame; after a failed hand-in that is left to the caller.
        e->useCnt--;
        PDS_LOG(OSA_LOG_ERR, "PDS[chn:%d] ProcessImageMulti fail![%d]\n", chnOf(p), st);
        return st;
    }
    p->algIn++;
    return 0;
}

}  // namespace park
