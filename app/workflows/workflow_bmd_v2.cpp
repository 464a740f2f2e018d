// The object-detection workflow, row 8 of the workflow table ("Bmd_V2"): two instances of the
// outside detection plug-in through the shared VDS service, the DS (detection and tracking, with
// the per-object snapshot decision of its select-picture callback) and the RS (attributes of
// each exported snapshot). Every DS result that is not a selection output becomes a
// track-information block and a platform push; each selection output goes to the RS and, with
// its attributes (and its related face or plate), becomes a snapshot event. Frames are counted
// blocks: the DS image, each RS submission and each pending snapshot hold one reference, and
// the last reference gives the frame back. Picture mode lets one frame through per ganged-shot
// request; in the linked mode the intrusion workflow of the channel hands its frames over.
#include <cstdio>
#include <mutex>
#include <string>

#include "app/dsp/ivf_fmm.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/workflow_bmd_v2_ctx.h"
#include "platform/sdk/zvop_yuv.h"

namespace wkfl_bmdv2 {

// ---- the shared result size ---------------------------------------------------------------------
std::mutex g_sizeLock;
uint32_t g_resultSize = 0;

uint32_t resultSizeFor(uint32_t attrNum) {
    std::lock_guard<std::mutex> l(g_sizeLock);
    if (g_resultSize == 0) {
        uint32_t a = attrNum * (sizeof(BMDV2_RZT_RECORD) + sizeof(BMDV2_RZT_FEATURE)) + 24,
                 b = 11256;
        g_resultSize = (a > b ? a : b) + IVF_fmmCalcSize(4);
    }
    return g_resultSize;
}

uint32_t sharedResultSize() {
    std::lock_guard<std::mutex> l(g_sizeLock);
    return g_resultSize;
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

void Bmd_releaseImage(Ctx* c, uint32_t seq) {
    int st = c->f.param.OpReleaseData != nullptr ? c->f.param.OpReleaseData(c->f.param.service, seq)
                                                 : -1;
    if (st != 0) OD_LOG(OSA_LOG_ERR, "[%d] OpReleaseData fail, status:%d\n", chnOf(c), st);
    if (c->printProc) OD_LOG(OSA_LOG_INFO, "[%d] %s seq:%u\n", chnOf(c), "Bmd_releaseImage", seq);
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
            Bmd_releaseImage(c, seqOf(b));
            break;
        case 2:
        case 3:
            Trovix_onReleaseImage(c, b);  // 3: a partner frame already given back, or nothing
            break;
        default:
            OD_LOG(OSA_LOG_ERR, "[%d] invalid taskId %d\n", chnOf(c), static_cast<int>(b->taskId));
            DSP_ASSERT_LOG(DSP_MOD_DSP);
            break;
    }
    return 0;
}

Blk* Bmd_getFrameInfo(Ctx* c, const WKFL_FRAME_REC* d) {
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
        } else if (FILE* f = std::fopen(path, "wb")) {
            if (d->format != ZVOP_YUV_FMT_NV12 && d->format != ZVOP_YUV_FMT_NV21) {
                OD_LOG(OSA_LOG_ERR, "### don't support this format[%u]!\n", d->format);
            } else {
                size_t luma = static_cast<size_t>(d->height) * d->stride;
                const auto* p =
                    reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(d->virAddr));
                if (p != nullptr) std::fwrite(p, 1, luma + luma / 2, f);
            }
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

int Bmd_dsSubmit(Ctx* c, Blk* b, void* perFrame) {
    ImgRec* r = takeImage(c, b);
    if (r == nullptr) return -1;
    const zvivs_pic_v2_t& img = r->img;
    if (static_cast<uint32_t>(img.width) != c->gw || static_cast<uint32_t>(img.height) != c->gh ||
        static_cast<uint32_t>(img.stride) != c->gstride ||
        static_cast<uint32_t>(img.uv_stride) != c->gcstride || c->filterDirty) {
        c->gw = img.width, c->gh = img.height, c->gstride = img.stride, c->gcstride = img.uv_stride;
        c->filterDirty = 0;
        if (DS_updateFilterParam(c) != 0)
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

bool isSelection(const zvivs_vds_result_t* r) {
    return r->obj_nr == 1 && r->obj_ptr != nullptr && relation(r->obj_ptr[0], 115) != nullptr;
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
    // The block first: once the counts agree every block a service had is back (the unbind of
    // the linked mode relies on it).
    putBlock(b);
    out++;
}

// A DS result of an ordinary or a linked-mode frame: a selection output goes to the attribute
// stage, any other result becomes track information.
void Bmd_dsResult(Ctx* c, Blk* b, const zvivs_vds_result_t* r) {
    if (isSelection(r)) {
        c->select++;
        Bmd_resolveSelection(c, b, r);
    } else {
        c->real++;
        Bmd_reportTrackInfo(c, b, r);
    }
}

void Bmd_dsResultCallback(void* user, ZVIVS_RESULT_S* result) {
    ImgRec* ir = resultRec(user, result, "ds", &Ctx::dsDone);
    if (ir == nullptr) return;
    auto* c = static_cast<Ctx*>(user);
    auto* r = reinterpret_cast<zvivs_vds_result_t*>(result);
    Blk* b = ir->blk;
    switch (b->taskId) {
        case 1:
        case 2:
            Bmd_dsResult(c, b, r);
            break;
        case 4:
            Ganged_onGetDetectResult(c, b, r);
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

void Bmd_dsReleaseCallback(void* user, ZVIVS_IMAGE_S* image) {
    auto* c = static_cast<Ctx*>(user);
    auto* img = reinterpret_cast<zvivs_pic_v2_t*>(image);
    if (c == nullptr || img == nullptr || img->priv == nullptr) return;
    imageBack(c, static_cast<ImgRec*>(img->priv), "ds", c->dsOut);
}

void Bmd_rsResultCallback(void* user, ZVIVS_RESULT_S* result) {
    ImgRec* ir = resultRec(user, result, "rs", &Ctx::rsDone);
    if (ir == nullptr) return;
    Bmd_rsResult(static_cast<Ctx*>(user), ir->blk, reinterpret_cast<zvivs_vds_result_t*>(result),
                 ir->blk->taskId == 2);
}

void Bmd_rsReleaseCallback(void* user, ZVIVS_IMAGE_S* image) {
    auto* c = static_cast<Ctx*>(user);
    auto* img = reinterpret_cast<zvivs_pic_v2_t*>(image);
    if (c == nullptr || img == nullptr || img->priv == nullptr) {
        OD_LOG(OSA_LOG_ERR, "invalid args, pUsrObj:%p pImage:%p\n", user,
               static_cast<void*>(image));
        return;
    }
    imageBack(c, static_cast<ImgRec*>(img->priv), "rs", c->rsOut);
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
    c->ds->OpRegCallback(c->ds, ALG_VDS_CB_RESULT, reinterpret_cast<void*>(Bmd_dsResultCallback));
    c->ds->OpRegCallback(c->ds, ALG_VDS_CB_IMAGE_RELEASE,
                         reinterpret_cast<void*>(Bmd_dsReleaseCallback));
    c->ds->OpRegCallback(c->ds, ALG_VDS_CB_SELECT_PIC, reinterpret_cast<void*>(Bmd_selectPicture));
    c->dsMode = mode;
    c->filterDirty = 1;
    return 0;
}

// The detection instance down; the destroy's status.
int dsDeinit(Ctx* c) {
    if (c->ds == nullptr) return 0;
    c->ds->OpSetChnParam(c->ds, 0);
    const int st = ALG_vdsBmdDestroy(c->ds);
    if (st != 0) OD_LOG(OSA_LOG_ERR, "[%d] ALG_vdsDestroyBmdService fail\n", chnOf(c));
    c->ds = nullptr;
    return st;
}

int dsModeSwitch(Ctx* c, uint8_t mode) {
    if (c->dsMode == mode) return 0;
    const int st = dsDeinit(c);
    if (st != 0) {
        OD_LOG(OSA_LOG_ERR, "[%d] DS_deinit fail, status:%d\n", chnOf(c), st);
        c->dsMode = 0;  // the instance is gone either way: a later switch builds one again
        return -1;
    }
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

int Bmd_setVideoFormat(Ctx* c) {
    const ANLS_VIGRP_CFG& v = c->f.svcCfg.viGrpCfg;
    SI_FORMAT_REQ req{0, v.fmt[0].imgFormat, v.fixedFps, v.fmt[0].imgWidth, v.fmt[0].imgHeight};
    return c->f.param.OpSetFormat != nullptr ? c->f.param.OpSetFormat(c->f.param.service, &req)
                                             : -1;
}

void resetStats(Ctx* c) {
    c->in = c->blkIn = c->blkOut = c->snapIn = c->snapOut = c->dsIn = c->dsDone = c->dsOut = 0;
    c->real = c->select = c->rsIn = c->rsDone = c->rsOut = 0;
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
    const uint32_t fit =
        (size - IVF_fmmCalcSize(4) - 24) / (sizeof(BMDV2_RZT_RECORD) + sizeof(BMDV2_RZT_FEATURE));
    if (c->attrNum > fit) c->attrNum = fit;
    c->gw = f->svcCfg.viGrpCfg.fmt[0].imgWidth, c->gh = f->svcCfg.viGrpCfg.fmt[0].imgHeight;
    c->gstride = c->gcstride = c->gw;
    if (Bmd_setVideoFormat(c) != 0)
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
    if (WKFL_frameThread(Bmd_lifeCheckProcess, c, "SnapObjLifeCheck", &c->lifeThr) != 0) {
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
    c->rs->OpRegCallback(c->rs, ALG_VDS_CB_RESULT, reinterpret_cast<void*>(Bmd_rsResultCallback));
    c->rs->OpRegCallback(c->rs, ALG_VDS_CB_IMAGE_RELEASE,
                         reinterpret_cast<void*>(Bmd_rsReleaseCallback));
    c->rsMask = p.funcMask;
    UTILS_CASCADE_PARAM cp{};
    cp.name = UTILS_NODE_NAME{c->chn, static_cast<uint16_t>(f->svcCfg.sceneType)};
    cp.recvCb = Bmd_linkMessage, cp.recvUser = c;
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
        sendUnbind(c);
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

int WKFL_bmdVdsV2Process(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    auto* c = wkfl::as<Ctx>(f);
    c->in++;
    OSA_mutexLock(c->f.lock);
    Blk* b = c->runState != 0 ? Bmd_getFrameInfo(c, d) : nullptr;
    if (b == nullptr) {
        OSA_mutexUnlock(c->f.lock);
        Bmd_releaseImage(c, d->frmSeq);
        return -1;
    }
    if (c->runState == 2) {
        b->taskId = c->taskOneShot;
        c->runState = 0;
    } else {
        b->taskId = c->taskOrdinary;
    }
    int rc = Bmd_dsSubmit(c, b, nullptr);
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
    .feed = WKFL_bmdVdsV2Process,
    .result = result,
    .size = resultSize,
    .nonRt = nonRt,
    .nullNonRt = wkfl::err("invalid args, hWkf is null\n"),
    .deleteCheck = {wkfl::err("invalid args, phWkf:%p\n", wkfl::Args::Ptrs), {}},
    .cpuMask = 0x2,
};

}  // namespace wkfl_bmdv2

extern "C" {

uint32_t WKFL_bmdVdsV2SharedResultSize(void) {
    return wkfl_bmdv2::sharedResultSize();
}

const WkfBox* WKFL_bmdV2Row(void) {
    return wkfl::rowOf<wkfl_bmdv2::kBmdV2>();
}

}  // extern "C"
