// The body and vehicle detection workflow, row 7 of the workflow table: it drives the outside
// plug-in "libzvivs_sdk_bmd_debug.so", chooses snapshots in its select-picture callback, builds
// one record per face, human, vehicle, non-motor vehicle and plate with their track elements and
// features, pairs related objects (face and body, vehicle and plate) and hands face boxes to the
// platform.
#include "app/workflows/wkfl_table.h"
#include "app/workflows/workflow_bmd_ctx.h"
#include "platform/sdk/zvop_yuv.h"

namespace wkfl_bmd {

// Hands frame `seq` back to the video service. A missing OpReleaseData counts as a failure, and a
// failure is only logged, so callers have no status to test. feed calls this on every path where
// it returns -1, because no slot then remains in charge of the frame.
void bmd_vds_releaseVideoData(Bmd* b, uint32_t seq) {
    int st = b->f.param.OpReleaseData != nullptr ? b->f.param.OpReleaseData(b->f.param.service, seq)
                                                 : -1;
    if (st != 0) {
        BMD_LOG(OSA_LOG_ERR, "OpReleaseData fail! ret:%d\n", st);
        BMD_LOG(OSA_LOG_ERR, "Release video failed.\n");
    }
}

// ---- rules ----------------------------------------------------------------------------------
uint32_t ruleTypeOf(uint32_t recType) {
    // Faces, plates and unknown record types share 547, so they match a rule only when one was
    // configured with that type.
    return recType == BMD_RZT_HUMAN
               ? 151
               : (recType == BMD_RZT_VEHICLE ? 152 : (recType == BMD_RZT_NONMOTOR ? 153 : 547));
}

// The first rule of the type wins, and its enable flag is not looked at, so a caller that cares
// must test it. Entries cleared by cfgIset have type 0 and never match, since ruleTypeOf returns
// no 0.
int ruleIndexOf(const Bmd* b, uint32_t recType) {
    uint32_t t = ruleTypeOf(recType);
    for (uint32_t i = 0; i < kRules; ++i)
        if (b->rules[i].type == t && b->rules[i].type != 0) return static_cast<int>(i);
    return -1;
}

// The pointer goes into b->rules itself, which cfgIset clears and refills in place. It is null
// when no rule has the type.
const Rule* ruleOf(const Bmd* b, uint32_t recType) {
    int i = ruleIndexOf(b, recType);
    return i >= 0 ? &b->rules[i] : nullptr;
}

// Plug-in types without a case become 33, so a caller gets a defined record type for any input.
uint32_t recTypeOf(uint32_t pluginType) {
    switch (pluginType) {
        case ZVBMD_OBJ_HUMAN:
            return BMD_RZT_HUMAN;
        case ZVBMD_OBJ_VEHICLE:
            return BMD_RZT_VEHICLE;
        case ZVBMD_OBJ_PLATE:
            return 16;
        case ZVBMD_OBJ_FACE:
            return BMD_RZT_FACE;
        case ZVBMD_OBJ_NONMOTOR:
            return BMD_RZT_NONMOTOR;
        default:
            return 33;
    }
}

// ---- callbacks and threads ----------------------------------------------------------------------
int bmd_vds_releaseImgCallback(void* user, zvivs_pic_v2_t** images, int32_t count) {
    auto* b = static_cast<Bmd*>(user);
    // Only the first picture is handled, which fits feed: it submits one picture per
    // ProcessImageMulti call.
    if (WKFL_frameCheck(b, &kBmd.k) != 0 || images == nullptr || count <= 0 || images[0] == nullptr)
        return -1;
    // feed gave the slot to the picture as its private pointer. Mapping it back through the slot
    // table yields null for a pointer that is none of this frame's slots.
    WKFL_SLOT* s = WKFL_frameSlotOf(&b->f, images[0]->priv);
    if (s == nullptr) return -1;
    int releaseRc = 0, putRc = 0;
    // A negative return ends the callback with -1. The two codes behind it are separate: giving
    // the video frame back or returning the slot to its queue may fail, and the plug-in is still
    // told 0.
    if (WKFL_frameUnhold(&b->f, s, &releaseRc, &putRc) < 0) return -1;
    if (releaseRc != 0) {
        BMD_LOG(OSA_LOG_ERR, "OpReleaseData fail! ret:%d\n", releaseRc);
        BMD_LOG(OSA_LOG_ERR, "Release video failed.\n");
    }
    if (putRc != 0) BMD_LOG(OSA_LOG_ERR, "[OSA_quePut]:fail!\n");
    return 0;
}

int processDoneCb(void* user) {
    auto* b = static_cast<Bmd*>(user);
    // The plug-in's thread does no result work here. It only posts, and resultThread fetches the
    // results on its own thread.
    if (WKFL_frameCheck(b, &kBmd.k) != 0) return -1;
    if (WKFL_framePostDone(&b->f) != 0) {
        BMD_LOG(OSA_LOG_ERR, "OSA_semPost failed !!!\n");
        return -1;
    }
    return 0;
}

int bmd_vds_inputSignalCallback(void*) {
    BMD_LOG(OSA_LOG_DBG, "%s\n", "bmd_vds_inputSignalCallback");
    return 0;
}

int resultThread(void* arg) {
    auto* b = static_cast<Bmd*>(arg);
    WKFL_COMM_BASE& c = b->f.comm;
    __atomic_store_n(&c.resultTask.running, 1, __ATOMIC_RELEASE);
    // The fill state lives across all results of the thread. That is why a failed fill has its
    // counts zeroed below: the test after it must not act on what a fill left behind.
    Fill f{};
    for (;;) {
        if (OSA_semPend(c.resultTask.hSem, OSA_TIMEOUT_FOREVER) != 0) {
            BMD_LOG(OSA_LOG_ERR, "OSA_semPend failed !!!\n");
            continue;
        }
        // Tested straight after the wait and before the handle is used. The wait has no timeout,
        // so stopping needs a post to wake this thread.
        if (WKFL_frameQuitting(&b->f)) {
            BMD_LOG(OSA_LOG_INFO, "[chId:%u]getResultTask Exit.\n", b->chnId);
            break;
        }
        ivs_handle_t* h = b->f.handle;
        int32_t n = 0;
        zvivs_vds_result_t** list = nullptr;
        int rc = h->GetResults != nullptr ? h->GetResults(h, &n, &list) : -1;
        if (rc != 0) {
            BMD_LOG(OSA_LOG_ERR, "[chId:%u][GetResults]:fail, error code %d !\n", b->chnId, rc);
            continue;
        }
        if (n <= 0 || list == nullptr) continue;
        if (n != 1) BMD_LOG(OSA_LOG_WARN, "imageNum: %d\n", n);
        for (int32_t i = 0; i < n; ++i) {
            const zvivs_vds_result_t* res = list[i];
            // The result names the picture that feed submitted, and its private pointer leads back
            // to the input slot with the frame description and extension.
            WKFL_SLOT* img = res != nullptr && res->image != nullptr
                                 ? WKFL_frameSlotOf(&b->f, res->image->priv)
                                 : nullptr;
            if (img == nullptr) {
                BMD_LOG(OSA_LOG_ERR, "pPic is null!!!! \n");
                continue;
            }
            // With no input format the size told to the core is 0: a block would run past its
            // buffer, and the frames its records hold would never come back.
            if (b->f.svcCfg.viGrpCfg.inDataNum == 0) continue;
            // A second slot carries the output, while the input slot stays under its own hold
            // count. With no free slot the loop ends, but control still reaches ReleaseResults, so
            // the plug-in gets its list back.
            WKFL_SLOT* s = WKFL_frameSlotTake(&b->f, 0);
            if (s == nullptr) {
                BMD_LOG(OSA_LOG_ERR, "failed to get que\n");
                break;
            }
            // Marks a slot that carries results; feed sets 0 on the slots it fills with input.
            s->rztFlags = 2;
            SlotExt imgExt;
            // Descriptor and extension are copied together under relMutex, the lock feed takes
            // before it clears a slot's holders. fillResult then gets the copied extension and
            // need not hold the lock.
            OSA_mutexLock(b->f.relMutex);
            std::memcpy(s->desc, img->desc, WKFL_FRAME_REC_SIZE);
            imgExt = b->ext[img->index];
            OSA_mutexUnlock(b->f.relMutex);
            // The sequence number follows the picture the plug-in reports and replaces the one
            // just copied from the input slot.
            reinterpret_cast<WKFL_FRAME_REC*>(s->desc)->frmSeq = res->image->index;
            if (!fillResult(b, s, res, imgExt, f)) {
                BMD_LOG(OSA_LOG_ERR, "bmd_vds_fillRzlt err\n");
                // With both counts at 0 the slot goes back to the pool below instead of into the
                // full queue.
                f.numOfDetect = 0;
                f.rec = 0;
            }
            if (f.numOfDetect > 0 || f.rec > 0) {
                // Waits as long as the full queue has no room. If the put fails, the slot is
                // returned here, since no consumer will ever see it.
                if (OSA_quePut(b->f.comm.hFrameQueFull, s, OSA_TIMEOUT_FOREVER) != 0)
                    WKFL_frameSlotGive(&b->f, s);
            } else {
                WKFL_frameSlotGive(&b->f, s);  // nothing to report: not delivered
            }
        }
        // The list goes back once, after every result in it was filled, because fillResult reads
        // from the plug-in's memory. Nothing may keep a pointer into it past this call.
        if (h->ReleaseResults == nullptr || h->ReleaseResults(h, n, list) != 0)
            BMD_LOG(OSA_LOG_ERR, "[chId:%u][ReleaseResults]:fail!\n", b->chnId);
    }
    __atomic_store_n(&c.resultTask.running, 0, __ATOMIC_RELEASE);
    return 0;
}

// ---- set-up and teardown ----------------------------------------------------------------------
// The records of a frame, the block size, the locks, the slots (a frame copy per video input)
// and the snapshot, pairing and face-feature buffers.
int setup(WKFL_FRAME* f) {
    auto* b = wkfl::as<Bmd>(f);
    // pd points into the frame's own configuration, so the default of 16 written below also
    // changes the stored value that later readers see.
    b->pd = &f->pdCfg.u.bmd;
    b->chnId = f->chn;
    if (b->pd->attrRstNumPerFrame == 0) b->pd->attrRstNumPerFrame = 16;
    b->N = b->pd->attrRstNumPerFrame;
    BMD_LOG(OSA_LOG_INFO,
            "[chId:%u] bmd pdCfg attrRstNumPerFrame:%u dlopenAlgLibEn:%u algCfgSetEn:%u lib:%s "
            "cfg:%s linkedEventEn:%u "
            "max_channel_nr:%u batch_size:%u multiDetMaskRegionSup:%u\n",
            b->chnId, b->N, b->pd->dlopenAlgLibEn, b->pd->algCfgSetEn,
            b->pd->pAlgLibPath ? b->pd->pAlgLibPath : "",
            b->pd->pCfgFilePath ? b->pd->pCfgFilePath : "", b->pd->linkedEventEn,
            b->pd->max_channel_nr, b->pd->batch_size, b->pd->multiDetMaskRegionSup);
    BMD_LOG(OSA_LOG_INFO, "[chId:%u] bmd svcCfg inDataNum:%u fps:%u %ux%u format:%u\n", b->chnId,
            f->svcCfg.viGrpCfg.inDataNum, f->svcCfg.viGrpCfg.fixedFps,
            f->svcCfg.viGrpCfg.fmt[0].imgWidth, f->svcCfg.viGrpCfg.fmt[0].imgHeight,
            f->svcCfg.viGrpCfg.fmt[0].imgFormat);
    if (b->N > BMD_RZT_RECORDS_MAX) {
        // The records would run into the feature blocks at their fixed offset.
        BMD_LOG(OSA_LOG_ERR, "[chId:%u] attrRstNumPerFrame %u > %u does not fit the result block\n",
                b->chnId, b->N, BMD_RZT_RECORDS_MAX);
        return -1;
    }
    // Only the feature part grows with N: 16 records need 16 feature blocks, and 17 need one more,
    // while the 27960 bytes stay the same. The check above must therefore cap N before the size is
    // used.
    b->resultSize = b->N * BMD_RZT_FEATURE_SIZE + 27960 + IVF_fmmCalcSize(4);
    b->faceTrack = 1, b->plateTrack = 1;
    // The same value cfgIset falls back to when neither a human nor a non-motor rule exists.
    b->faceSnapThr = 15;
    b->width = f->svcCfg.viGrpCfg.fmt[0].imgWidth, b->height = f->svcCfg.viGrpCfg.fmt[0].imgHeight;
    const char* what = nullptr;
    // The chain stops at the first failure, and `what` keeps its message. Later members then stay
    // unset, which release copes with by testing each pointer. The slots are sized for at least
    // one video input, so an inDataNum of 0 still gives room for one frame record.
    if (OSA_mutexCreate(0, &b->snapLock) != 0 || OSA_mutexCreate(0, &b->ftLock) != 0)
        what = "create mutex failed\n";
    else if (OSA_mutexCreate(0, &b->reLock) != 0)
        what = "create hReListMutex failed\n";
    else if (WKFL_frameSlotsInit(
                 f,
                 WKFL_FRAME_REC_SIZE *
                     (f->svcCfg.viGrpCfg.inDataNum > 0 ? f->svcCfg.viGrpCfg.inDataNum : 1),
                 b->resultSize) != 0)
        what = "pObj->pImgInfos[i].pResultInfo is null, return fail.\n";
    else if ((b->ext = static_cast<SlotExt*>(OSA_memUCallocAlign(sizeof(SlotExt) * kSlots, 0))) ==
                 nullptr ||
             (b->snaps = static_cast<SnapEntry*>(
                  OSA_memUCallocAlign(sizeof(SnapEntry) * kSnapEntries, 0))) == nullptr ||
             (b->re = static_cast<ReEntry*>(
                  OSA_memUCallocAlign(sizeof(ReEntry) * kReEntries, 0))) == nullptr ||
             (b->ring = static_cast<FaceFeat*>(
                  OSA_memUCallocAlign(sizeof(FaceFeat) * kFaceRingMax, 0))) == nullptr)
        what = "OSA_memAlloc:fail!\n";
    if (what != nullptr) {
        BMD_LOG(OSA_LOG_ERR, "%s", what);
        BMD_LOG(OSA_LOG_ERR, "bmd_vds_memCreate failed\n");
        return -1;
    }
    // Slot i and ext[i] belong together: feed reaches the record through s->ext and resultThread
    // through its index. The array has kSlots entries, so slotNum must not exceed that.
    for (uint16_t i = 0; i < f->slotNum; ++i) f->slots[i].ext = &b->ext[i];
    b->ringMax = kFaceRingMax;
    return 0;
}

wkfl::Files files(const WKFL_FRAME* f) {
    const ANLS_PD_BMD_CFG& c = f->pdCfg.u.bmd;
    return {c.pAlgLibPath, c.pCfgFilePath, c.dlopenAlgLibEn != 0,
            c.algCfgSetEn ? wkfl::CfgMode::InCaps : wkfl::CfgMode::CallOrAbsent};
}

int amendCaps(WKFL_FRAME* f) {
    auto* b = wkfl::as<Bmd>(f);
    // The starting mask goes to two places. Configuration commands later add bits to b->funcMask
    // only, and feed puts that mask on each frame; caps keeps the value given here.
    b->funcMask = kFuncMask;
    f->caps.func_mask = kFuncMask;
    f->caps.support_rel_coordinate = 1;
    f->caps.batch_size = b->pd->batch_size;
    return 0;
}

// The set-up record goes before the callbacks are set.
int created(WKFL_FRAME* f) {
    auto* b = wkfl::as<Bmd>(f);
    BMD_CMD_INIT init{};
    init.head.byte_size = sizeof init;
    init.head.type = ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT;
    init.block = b->initBlock;
    init.camera = b->cameraId;
    // One less than the buffer depth: 5 gives 4. The test keeps a depth of 0 at 0, where the
    // unsigned subtraction would otherwise wrap to a huge count.
    init.buffers = f->param.bufDepth > 0 ? f->param.bufDepth - 1u : 0u;
    const int rc = WKFL_frameAlgCmd(b->f.handle, &init);
    if (rc != 0) BMD_LOG(OSA_LOG_ERR, "[chId:%u][UpdateAlgorithmInfo]:fail![%d]\n", b->chnId, rc);
    return rc;
}

// The plug-in enabled once its callbacks are set.
int ready(WKFL_FRAME* f) {
    auto* b = wkfl::as<Bmd>(f);
    ivs_handle_t* h = f->handle;
    // A handle without SetEnable is treated like a refusal, and any failure is folded into -1.
    const int rc = h->common.SetEnable != nullptr ? h->common.SetEnable((&(h)->common), 1) : -1;
    if (rc != 0) {
        BMD_LOG(OSA_LOG_ERR, "[chId:%u][SetEnable]:fail![%d]\n", b->chnId, rc);
        return -1;
    }
    return 0;
}

int start(WKFL_FRAME* f) {
    // A format that cannot be set does not stop the start. The SFMT command calls setFormat again
    // later with the values it brings.
    if (setFormat(wkfl::as<Bmd>(f)) != 0) BMD_LOG(OSA_LOG_ERR, "SetFormat fail! ret:%d\n", -1);
    return 0;
}

int stop(WKFL_FRAME* f) {
    BMD_LOG(OSA_LOG_INFO, "WKFL_bmdVdsDelete enter\n");
    BMD_LOG(OSA_LOG_INFO, "stop yuv!\n");
    // Pausing the video is attempted first, but a failure is only logged and 0 is returned, so it
    // does not hold up the teardown.
    const int st = WKFL_frameVideo(f, SI_CTRL_PAUSE);
    if (st != 0) {
        BMD_LOG(OSA_LOG_ERR, "OpControl <STOP> err !!!\n");
        BMD_LOG(OSA_LOG_ERR, "stop vsf videoData fail![%d]\n", st);
    }
    return 0;
}

// Records still waiting for a partner give their frame references back.
void release(WKFL_FRAME* f) {
    auto* b = wkfl::as<Bmd>(f);
    // Must run before the buffers are freed, since releaseEntry works on entries of b->re. The
    // locks go last because this walk needs reLock. Both pointers are tested, as setup may have
    // ended before creating them.
    if (b->re != nullptr && b->reLock != nullptr) {
        OSA_mutexLock(b->reLock);
        for (uint32_t i = 0; i < kReEntries; ++i)
            if (b->re[i].inUse) releaseEntry(b, b->re[i]);
        OSA_mutexUnlock(b->reLock);
    }
    if (b->ext != nullptr) OSA_memUFree(b->ext);
    if (b->snaps != nullptr) OSA_memUFree(b->snaps);
    if (b->re != nullptr) OSA_memUFree(b->re);
    if (b->ring != nullptr) OSA_memUFree(b->ring);
    for (OSA_MutexHndl m : {b->snapLock, b->reLock, b->ftLock})
        if (m != nullptr) OSA_mutexDelete(m);
    b->ext = nullptr, b->snaps = nullptr, b->re = nullptr, b->ring = nullptr;
}

int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    auto* b = wkfl::as<Bmd>(f);
    // Counts frames since the detection was last switched on; a frame that arrives while it is off
    // resets the count.
    b->frames++;
    if (!b->bmdEnable) {
        b->frames = 0;
        BMD_LOG(OSA_LOG_DBG, "bmdEnable=%u\n", b->bmdEnable.load());
        bmd_vds_releaseVideoData(b, d->frmSeq);
        return -1;
    }
    // The size comparison and the sending of regions are one step under the frame lock.
    // regionsChanged falls only after a successful send, so new regions the plug-in refused are
    // tried again with the next frame.
    OSA_mutexLock(b->f.lock);
    int rc = 0;
    if (d->width != b->width || d->height != b->height || b->regionsChanged) {
        b->width = d->width, b->height = d->height, b->stride = d->stride;
        rc = sendAllRegions(b);
        if (rc == 0) b->regionsChanged = 0;
    }
    OSA_mutexUnlock(b->f.lock);
    // A frame whose regions could not be sent is given back instead of being analysed with the
    // earlier ones.
    if (rc != 0) {
        bmd_vds_releaseVideoData(b, d->frmSeq);
        return -1;
    }
    WKFL_SLOT* s = WKFL_frameSlotTake(&b->f, 0);
    if (s == nullptr) {
        BMD_LOG(OSA_LOG_ERR, "failed to get que\n");
        bmd_vds_releaseVideoData(b, d->frmSeq);
        return -1;
    }
    s->rztFlags = 0;
    auto* ext = static_cast<SlotExt*>(s->ext);
    OSA_TimeVal tv{};
    OSA_getTimeOfDay(&tv);
    // Wall-clock seconds are kept apart because the time stamp below is overwritten with the
    // monotonic clock, which says nothing about the time of day.
    ext->wallSec = tv.tv_sec;
    std::memcpy(s->desc, d, WKFL_FRAME_REC_SIZE);
    auto* copy = reinterpret_cast<WKFL_FRAME_REC*>(s->desc);
    copy->timeStamp = WKFL_frameNowMs() * 1000;  // microseconds of the monotonic clock
    // The one hold is the plug-in's. It must be set before ProcessImageMulti, since the release
    // callback may run before that call returns.
    s->holders = 1;
    // Only NV21 and NV12 are passed on. Any other format maps to 0 and is refused below, as is a
    // frame without a virtual address.
    uint32_t fmt = d->format == ZVOP_YUV_FMT_NV21
                       ? ZVIVS_PIX_NV21
                       : (d->format == ZVOP_YUV_FMT_NV12 ? ZVIVS_PIX_NV12 : 0);
    if (fmt == 0 || d->virAddr == 0) {
        BMD_LOG(OSA_LOG_ERR, "### ivs_vds's algorithm capture don't support this format[%u]!\n",
                d->format);
        // No relMutex here, as the plug-in has not been given the slot yet. The failure path at
        // the end of the method does take it.
        s->holders = 0;
        WKFL_frameSlotGive(&b->f, s);
        bmd_vds_releaseVideoData(b, d->frmSeq);
        return -1;
    }
    // The mask and the per-frame record sit in the slot's extension, not on the stack, so they
    // last as long as the slot is in use, even after feed has returned.
    WKFL_frameFuncMask(&ext->mask, b->funcMask);
    WKFL_framePerFrame(&ext->pfc, &ext->mask);
    zvivs_pic_v2_t img;
    WKFL_framePicture(d, 1, b->f.svcCfg.viGrpCfg.fixedFps, s, &ext->pfc, &img);
    img.camera_id = b->cameraId;
    if (b->saveOnce) {
        b->saveOnce = 0;
        BMD_LOG(OSA_LOG_INFO, "input image seq:%u %ux%u stride:%u format:%u\n", d->frmSeq, d->width,
                d->height, d->stride, d->format);
    }
    ivs_handle_t* h = b->f.handle;
    zvivs_pic_v2_t* list[1] = {&img};
    rc = h->ProcessImageMulti != nullptr ? h->ProcessImageMulti(h, 1, list, nullptr) : -1;
    // From here the frame belongs to the plug-in, and bmd_vds_releaseImgCallback gives it back;
    // releasing it here too would return it twice.
    if (rc == 0) return 0;
    BMD_LOG(OSA_LOG_ERR, "[chId:%u][ProcessImageMulti]:fail![%d]\n", b->chnId, rc);
    // The plug-in refused the picture, so its hold is cleared under the lock, then the slot and
    // the video frame are returned by hand.
    OSA_mutexLock(b->f.relMutex);
    s->holders = 0;
    OSA_mutexUnlock(b->f.relMutex);
    WKFL_frameSlotGive(&b->f, s);
    bmd_vds_releaseVideoData(b, d->frmSeq);
    return -1;
}

int resultSize(WKFL_FRAME* f) {
    if (f->svcCfg.viGrpCfg.inDataNum == 0) {
        BMD_LOG(OSA_LOG_ERR, "ViGrp config error \n");
        return 0;
    }
    return static_cast<int>(wkfl::as<Bmd>(f)->resultSize);
}

// Handle entries the plug-in has to provide. RegInputSPCallBack is not among them; it is listed in
// kSelectPic with its own message.
const size_t kNeeds[] = {WKFL_HANDLE_SLOT(RegProcessDoneCallBack),
                         WKFL_HANDLE_SLOT(RegReleaseImageCallBack),
                         WKFL_HANDLE_SLOT(RegInputSignalCallback)};

// The picture-selection callback follows the three of every plug-in.
const wkfl::Callback kSelectPic[] = {
    {WKFL_HANDLE_SLOT(RegInputSPCallBack), reinterpret_cast<void*>(bmd_vds_selectPicCallback),
     wkfl::err("[chId:%u][RegSelectPicCallback]:fail![%d]\n", wkfl::kChn)},
};

// The callbacks are stored as void pointers, so the compiler cannot compare them with what the
// plug-in calls. A changed parameter list in one of them must be matched by hand to the plug-in's
// interface.
const wkfl::Plugin kPlugin = {
    .files = files,
    .open = wkfl::err("ALG_DLOpen <%s> fail![%d]\n", wkfl::Args::TextCode),
    .setCfg = wkfl::err("pVdsSetCfgFile fail! %d\n"),
    .init = wkfl::err("[pVdsInit]:fail![%d]\n"),
    .getCap = wkfl::err("[pVdsGetCap]:fail![%d]\n"),
    .create = wkfl::err("[chId:%u]pVdsCreateHandle failed, status=[%d]!\n", wkfl::kChn),
    .missing = wkfl::err("[chId:%u]bmd's register call back function is null!\n", wkfl::kChn),
    .regRelease = wkfl::err("[chId:%u][RegReleaseImageCallBack]:fail![%d]\n", wkfl::kChn),
    .regDone = wkfl::err("[chId:%u][RegProcessDoneCallBack]:fail![%d]\n", wkfl::kChn),
    .regSignal = wkfl::err("[chId:%u][RegInputSignalCallback]:fail![%d]\n", wkfl::kChn),
    .failed = wkfl::err("Bmd PreInit failed\n"),
    .doneFirst = true,
    .release = reinterpret_cast<void*>(bmd_vds_releaseImgCallback),
    .done = reinterpret_cast<void*>(processDoneCb),
    .signal = reinterpret_cast<void*>(bmd_vds_inputSignalCallback),
    .more = kSelectPic,
    .moreNum = 1,
    .needs = kNeeds,
    .needNum = sizeof kNeeds / sizeof kNeeds[0],
    .caps = amendCaps,
    .created = created,
    .ready = ready,
};

// Connects the shared workflow core to this module. The callbacks check their object against `.k`,
// so its magic must be the kMagic that debugCmd compares too. Designated initialisers must follow
// the order in which the fields are declared.
const WKFL_MODULE kBmd = {
    .k = {"bmd", "%s_%u", kMagic, kSlots, "bmd_vds_getResultFunc", -1,
          "pObj is null, return fail.\n", "magicNum error, return fail.\n"},
    .alloc = wkfl::allocOf<Bmd>,
    .free = wkfl::freeOf<Bmd>,
    .nullParam = wkfl::err("pObj is null, return fail.\n"),
    .nullHandle = wkfl::err("pObj is null, return fail.\n"),
    .noObject = wkfl::err("OSA_memAlloc:fail!\n"),
    .noLock = wkfl::err("create mutex failed\n").then("bmd_vds_memCreate failed\n"),
    .svcCfg = wkfl::err("ANLS_svcCfgGet failed!\n"),
    .pdCfg = wkfl::err("ANLS_pdCfgGetInfo failed!\n"),
    .findPush = true,
    .noPush = wkfl::warn("ZVOP_INTER_AI_pushResult not found\n"),
    .setup = setup,
    .plugin = &kPlugin,
    .start = start,
    .resultLoop = resultThread,
    .noSem = wkfl::err("[chId:%u]create result thread failed:%d\n", wkfl::kChn),
    .noThread = wkfl::err("[chId:%u]create result thread failed:%d\n", wkfl::kChn),
    .console = debugCmd,
    .consoleFail = wkfl::err("IVF_debugRegister fail!\n"),
    .stop = stop,
    .release = release,
    .threadStop = wkfl::err("bmdVds comm fini failed\n"),
    .unregisterFail = wkfl::err("IVF_debugUnRegister fail!\n"),
    .destroyFail = wkfl::err("[Destroy]:fail![%d]\n"),
    .keptLine = wkfl::err("[chId:%u]bmd_vds_memDelete failed:%d\n", wkfl::kChn),
    .uninitFail = wkfl::err("pVdsUnInit fail! ret:%d\n"),
    .uninitOk = wkfl::info("bmd_vds_algDeInit ok.\n"),
    .deleted = wkfl::info("WKFL_bmdVdsDelete OK\n"),
    .command = config,
    .feed = feed,
    .size = resultSize,
    .cpuMask = 0x2,
};

}  // namespace wkfl_bmd

extern "C" const WkfBox* WKFL_bmdRow(void) {
    return wkfl::rowOf<wkfl_bmd::kBmd>();
}
