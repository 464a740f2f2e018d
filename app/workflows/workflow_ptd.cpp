// The PTD workflow, row 22 of the workflow table: it hands frames to the PTD detection plug-in
// ("libai_sdk_ptd_debug.so") through the shared algorithm service, keeps its own list of the
// objects on the scene (by the simple object tracker or per frame), checks the PTD rules against
// them at most once a second and builds one result block per analysed frame: alarm records and
// a track section (layout in workflow_ptd_records.h). This file holds the module, its commands
// and frames; the steps are in workflow_ptd_*.cpp.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/dsp/ivf.h"
#include "app/workflows/wkfl_body.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/workflow_ptd_steps.h"
#include "platform/sdk/zvop_yuv.h"

namespace ptd {

// ---- frames and blocks -----------------------------------------------------------------------
int releaseFrame(Ptd* p, uint32_t seq) {
    // Every path that ends a frame's stay in this module comes through here, either straight from
    // feed or through blkRelease. A parameter block without OpReleaseData counts as a failure, so
    // the result is -1 and the error is logged.
    const SubIliParam& sp = p->f.param;
    int st = sp.OpReleaseData != nullptr ? sp.OpReleaseData(sp.service, seq) : -1;
    if (st != 0) PTD_LOG(OSA_LOG_ERR, "[%u] OpReleaseData err !!!\n", p->chn);
    return st;
}

// Release callback of the block pool, registered in start with the Ptd pointer carried as a 64-bit
// integer in user. The frame goes back to its service by the sequence number in the block's own
// copy of the descriptor, so that copy must stay intact while the block is in use.
int blkRelease(void* data, uint64_t user) {
    auto* p = reinterpret_cast<Ptd*>(static_cast<uintptr_t>(user));
    if (WKFL_frameCheck(p, &kModule.k) != 0) std::abort();  // the pool outlived its workflow
    auto* b = static_cast<Blk*>(data);
    int st = releaseFrame(p, b->desc.frmSeq);
    PTD_LOG(OSA_LOG_DBG, "[chn:%u] blk release image: time[%u] seq[%u]\n", p->chn,
            static_cast<unsigned>(b->handTime), b->desc.frmSeq);
    // Bit 0 is cleared even when the service refuses the frame, so the sweep in release does not
    // try to give the same frame back again.
    blkFlagsClear(b, 1u);
    return st == 0 ? 0 : -1;
}

// The pool calls this for its blocks during UTILS_blkDump. Its job depends on p->sweeping:
// normally it only logs the sequence and flags, while during release it also drops blocks that
// still hold a frame.
int blkDump(void* data, uint64_t user) {
    auto* p = reinterpret_cast<Ptd*>(static_cast<uintptr_t>(user));
    auto* b = static_cast<Blk*>(data);
    if (p->sweeping) {
        if ((blkFlags(b) & 1u) != 0) {
            PTD_LOG(OSA_LOG_WARN, "[chn:%u] frame seq[%u] still held at delete, given back\n",
                    p->chn, b->desc.frmSeq);
            // Bit 1 marks an image lent to the plug-in. At this point detach has already destroyed
            // the service, so no callback will return the image and the mark is dropped by hand
            // before the block is put back.
            blkFlagsClear(b, 2u);
            UTILS_blkPutPtr(data);
        }
        return 0;
    }
    PTD_LOG(OSA_LOG_INFO, "[chn:%u] seq[%u] blockFlag:0x%x\n", p->chn, b->desc.frmSeq, blkFlags(b));
    return 0;
}

int hookResult(Ptd* p, uint32_t seq) {
    const SubIliParam& sp = p->f.param;
    // A missing hook is a valid setup and returns 0. Only a hook that is present and fails gives
    // -1.
    if (sp.OpNonRtResultHook == nullptr) {
        PTD_LOG(OSA_LOG_DBG, "[chn:%u] OpNonRtResultHook is null\n", p->chn);
        return 0;
    }
    if (sp.OpNonRtResultHook(sp.service, seq) != 0) {
        PTD_LOG(OSA_LOG_ERR, "[chn:%u] OpNonRtResultHook is failed!\n", p->chn);
        return -1;
    }
    PTD_LOG(OSA_LOG_DBG, "[chn:%u] OpNonRtResultHook send snap, frmSeq: %u\n", p->chn, seq);
    return 0;
}

namespace {

// ---- commands --------------------------------------------------------------------------------
int setDefaultFormat(Ptd* p) {
    // Sends the format held in f.svcCfg to the service. Both start and the SFMT command use it, so
    // svcCfg must hold the wanted size before the call.
    if (p->f.param.OpSetFormat == nullptr) {
        PTD_LOG(OSA_LOG_ERR, "Parameter [pObj->subIliparam.OpSetFormat] is Null, return\n");
        return -1;
    }
    int st = WKFL_frameSetSvcFormat(&p->f);
    if (st != 0) PTD_LOG(OSA_LOG_ERR, "SetFormat fail! ret:%d\n", st);
    return st;
}

int cmdIven(Ptd* p, const uint8_t* body) {
    const uint32_t en = wkfl::bodyOf<uint32_t>(body, 4);
    // The flag is stored before the video control call. On start, the first frames to arrive
    // already pass the test in feed; on stop, frames still on their way are given back without
    // being analysed.
    p->enable.store(en);
    PTD_LOG(OSA_LOG_INFO, "[%u]control yuv %s.\n", p->chn, en ? "start" : "stop");
    const int st = WKFL_frameVideo(&p->f, en ? SI_CTRL_START : SI_CTRL_PAUSE);
    if (st != 0) {
        PTD_LOG(OSA_LOG_ERR, "[%u]OpControl err !!!\n", p->chn);
        PTD_LOG(OSA_LOG_ERR, "[%u] OpControl fail! ret:%d\n", p->chn, st);
        return -1;
    }
    PTD_LOG(OSA_LOG_INFO, "[%u]control yuv done.\n", p->chn);
    return 0;
}

// The table lists 0 for this command and for GNRL, and both handlers pass the real length on. IVEN
// and SFMT instead read fixed bodies of 4 and 8 bytes.
int cmdIset(WKFL_FRAME* f, uint8_t* body, uint32_t len) {
    return saveRule(wkfl::as<Ptd>(f), body, len);
}

int cmdGnrl(WKFL_FRAME* f, uint8_t* body, uint32_t len) {
    const int rc = WKFL_moduleConsole(f, body, len);
    if (rc != 0) PTD_LOG(OSA_LOG_ERR, "[%u]update (GNRL) fail! ret:%d\n", f->chn, rc);
    return rc;
}

int cmdSfmt(Ptd* p, const uint8_t* body) {
    const auto b = wkfl::bodyOf<WKFL_SFMT_BODY>(body, 8);
    // The new size is written into the stored configuration first, because setDefaultFormat takes
    // no size and works from that configuration.
    p->f.svcCfg.viGrpCfg.fmt[0].imgWidth = static_cast<uint16_t>(b.width);
    p->f.svcCfg.viGrpCfg.fmt[0].imgHeight = static_cast<uint16_t>(b.height);
    const int rc = setDefaultFormat(p);
    if (rc == 0)
        PTD_LOG(OSA_LOG_INFO, "[%u] Sucessfully set format. [width: %u] [height: %u]\n", p->chn,
                p->f.svcCfg.viGrpCfg.fmt[0].imgWidth, p->f.svcCfg.viGrpCfg.fmt[0].imgHeight);
    return rc;
}

// The console takes the module lock itself where it needs it.
const wkfl::Cmd kCmds[] = {
    {IVF_TAG('I', 'V', 'E', 'N'), 4, wkfl::cmd<cmdIven>, true},
    {IVF_TAG('I', 'S', 'E', 'T'), 0, cmdIset},
    {IVF_TAG('G', 'N', 'R', 'L'), 0, cmdGnrl, true},
    {IVF_TAG('S', 'F', 'M', 'T'), 8, wkfl::cmd<cmdSfmt>},
};

// The service goes first, so no callback runs afterwards.
int detach(WKFL_FRAME* f) {
    auto* p = wkfl::as<Ptd>(f);
    if (p->svc != nullptr) {
        ALG_vdsPtdDestroy(p->svc);
        // Cleared so that a second call finds nothing to destroy.
        p->svc = nullptr;
        PTD_LOG(OSA_LOG_INFO, "ptd_algDeInit ok.\n");
    }
    return 0;
}

// Undoes setup and start, including a start that stopped partway: pool, blkInited and sem are each
// tested first. The sweep must come before the pool is deleted, since it returns held frames
// through blkRelease, which needs both the pool and this object alive.
void release(WKFL_FRAME* f) {
    auto* p = wkfl::as<Ptd>(f);
    if (p->pool != nullptr) {
        p->sweeping = true;
        UTILS_blkDump(p->pool);
        p->sweeping = false;
    }
    mgrDeInit(p);
    if (p->pool != nullptr) UTILS_blkDeletePool(p->pool);
    p->pool = nullptr;
    if (p->blkInited) UTILS_blkDeInit();
    OSA_memUFree(p->rules);
    OSA_memUFree(p->lastAlarm);
    OSA_memUFree(p->lastReport);
    if (p->sem != nullptr) OSA_semDelete(p->sem);
}

// Creates the plug-in service, registers its callbacks and reads its capabilities. The configured
// library and configuration paths win over the built-in ones when they are not null.
int algPreInit(Ptd* p) {
    ALG_VDS_CREATE_PARAM cp{};
    cp.algLibPath = p->pd->pAlgLibPath != nullptr ? p->pd->pAlgLibPath : "libai_sdk_ptd_debug.so";
    cp.cfgFilePath = p->pd->pCfgFilePath != nullptr ? p->pd->pCfgFilePath
                                                    : "/mnt/firmware/ptdCfg/cfg/ivs_ptd_cfg";
    cp.share = 1;
    cp.scheduleMode = 2;
    cp.userCtx = p;
    int st = ALG_vdsPtdCreate(&cp, &p->svc);
    if (st != 0) {
        // A null svc tells detach that there is nothing to destroy. The later failure of OpGetCap
        // leaves svc set, so detach still destroys the service.
        p->svc = nullptr;
        PTD_LOG(OSA_LOG_ERR, "ALG_vdsCreatePtdService fail! ret:%d\n", st);
        return -1;
    }
    // Both callbacks are registered before feed can hand over an image, so neither a result nor a
    // returned image can arrive without a receiver.
    p->svc->OpRegCallback(p->svc, ALG_VDS_CB_RESULT, reinterpret_cast<void*>(resultCb));
    p->svc->OpRegCallback(p->svc, ALG_VDS_CB_IMAGE_RELEASE, reinterpret_cast<void*>(releaseImgCb));
    st = p->svc->OpGetCap(p->svc, p->caps);
    if (st != 0) {
        PTD_LOG(OSA_LOG_ERR, "getCaps fail! ret:%d\n", st);
        return -1;
    }
    // The limit sits at a byte offset inside the capability block, so it is copied out with memcpy
    // rather than read through a cast pointer, which might be misaligned.
    std::memcpy(&p->maxRuleNr, p->caps + ZVIVS_CAPS_MAX_RULE, 4);
    return 0;
}

// The product entry's limits and the shared algorithm service.
int setup(WKFL_FRAME* f) {
    auto* p = wkfl::as<Ptd>(f);
    p->pd = &f->pdCfg.u.ptd;
    p->chn = f->chn;
    p->print.store(p->pd->debugState);
    // A buffer depth of 0 means the default of 12 frame blocks. This number limits how many frames
    // can be in analysis at once.
    p->vbNum = f->param.bufDepth != 0 ? f->param.bufDepth : 12;
    // Limited to 16 bits for the field and the log. The check below tests the configured value
    // instead, so 70000 is logged as 65535 and then still rejected.
    p->elemPerChn = static_cast<uint16_t>(p->pd->elemPerChn > 0xFFFF ? 0xFFFF : p->pd->elemPerChn);
    p->pdRuleMaxNum = p->pd->rulesMaxNum;
    p->eachFrameAlert = p->pd->eachFrameAlert, p->skipFrmCnt = p->pd->skipFrmCnt,
    p->sotEn = p->pd->sotEn;
    p->llmEnable = p->pd->llmEnable, p->adjConfEn = p->pd->adjConfEn;
    const ANLS_VIGRP_CFG& vg = f->svcCfg.viGrpCfg;
    PTD_LOG(OSA_LOG_INFO,
            "[chn:%u] WKFL_ptdCreate Param = { debugState:%u algType:%u algLibName:%s "
            "algCfgPath:%s svc:%u "
            "imgWidth:%u imgHeigh:%u imgFps:%u elemPerChn:%u pdRuleMaxNum:%u eachFramAlt:%u "
            "skipFrmCnt:%u sotEn:%u "
            "llmEnable:%u adjConfEn:%u vsf_vbNum:%u vbNum:%u }\n",
            p->chn, p->pd->debugState, f->pdCfg.algType,
            p->pd->pAlgLibPath ? p->pd->pAlgLibPath : "",
            p->pd->pCfgFilePath ? p->pd->pCfgFilePath : "", f->svcCfg.svc, vg.fmt[0].imgWidth,
            vg.fmt[0].imgHeight, vg.fixedFps, p->elemPerChn, p->pdRuleMaxNum, p->eachFrameAlert,
            p->skipFrmCnt, p->sotEn, p->llmEnable, p->adjConfEn, f->param.bufDepth, p->vbNum);
    if (p->pd->elemPerChn == 0 || p->pd->elemPerChn > 0xFFFF || p->pdRuleMaxNum < 1 ||
        p->pdRuleMaxNum > 32) {
        PTD_LOG(OSA_LOG_ERR, "[chn:%u] elemPerChn or maxAlertCnt invalid.\n", p->chn);
        return -1;
    }
    if (algPreInit(p) != 0) {
        PTD_LOG(OSA_LOG_ERR, "[%u] ptd_algPreInit fail!\n", p->chn);
        return -1;
    }
    // Must be set before the result slots are sized, because capacityOf and resultSize both just
    // return this value.
    p->capacity = WKFL_ptdCapacity(p->elemPerChn, p->pdRuleMaxNum);
    return 0;
}

uint32_t capacityOf(const WKFL_FRAME* f) {
    return wkfl::as<Ptd>(f)->capacity;
}

// The frame blocks, the rules, the object lists, the first format and the result semaphore.
int start(WKFL_FRAME* f) {
    auto* p = wkfl::as<Ptd>(f);
    // The message serves as the format string with the channel as its one argument, so each text
    // passed here needs exactly one %u. Nothing is freed here; release handles what was already
    // built.
    auto fail = [&](const char* msg) {
        PTD_LOG(OSA_LOG_ERR, msg, p->chn);
        return -1;
    };
    if (UTILS_blkInit() != 0) return fail("[%u] UTILS_blkInit fail\n");
    // Remembered so that release calls UTILS_blkDeInit only after a successful init.
    p->blkInited = true;
    UTILS_BLK_POOL_PARAM bp{};
    std::snprintf(bp.name, sizeof bp.name, "ptd_%u", p->chn);
    bp.blockCnt = p->vbNum;
    bp.blockSize = kBlkSize;
    bp.releaseCb = blkRelease;
    bp.dumpCb = blkDump;
    // Comes back as the user argument of blkRelease and blkDump, so the object must outlive the
    // pool.
    bp.user = reinterpret_cast<uintptr_t>(p);
    if (UTILS_blkCreatePool(&bp, &p->pool) != 0) {
        p->pool = nullptr;
        return fail("[%u] UTILS_blkCreatePool fail\n");
    }
    const size_t rules = p->pdRuleMaxNum;
    p->rules = static_cast<PtdRuleBody*>(OSA_memUCallocAlign(rules * sizeof(PtdRuleBody), 0));
    p->lastAlarm = static_cast<uint64_t*>(OSA_memUCallocAlign(rules * sizeof(uint64_t), 0));
    p->lastReport = static_cast<uint64_t*>(OSA_memUCallocAlign(rules * sizeof(uint64_t), 0));
    if (p->rules == nullptr || p->lastAlarm == nullptr || p->lastReport == nullptr)
        return fail("[%u] No memory for ruleContent\n");
    if (mgrInit(p) != 0) return fail("[%u] ptd_mgrInit faild\n");
    if (setDefaultFormat(p) != 0) return fail("[%u] ptd_setDefaultFormat fail!\n");
    if (OSA_semCreate(0, &p->sem) != 0) {
        p->sem = nullptr;
        return fail("[%u] OSA_semCreate failed!\n");
    }
    // Frames are given back unanalysed until an IVEN command with a nonzero value arrives.
    p->enable.store(0);
    return 0;
}

int stop(WKFL_FRAME* f) {
    PTD_LOG(OSA_LOG_INFO, "[%u] %s in\n", f->chn, "WKFL_ptdDelete");
    // Only pauses the video. A failure is logged and 0 is still returned.
    const int st = WKFL_frameVideo(f, SI_CTRL_PAUSE);
    if (st != 0) PTD_LOG(OSA_LOG_ERR, "stop vsf videoData fail! ret:%d\n", st);
    return 0;
}

int resultSize(WKFL_FRAME* f) {
    const auto* p = wkfl::as<Ptd>(f);
    PTD_LOG(OSA_LOG_INFO, "[%u] WKFL_ptdGetRstCapacity total:%d\n", p->chn,
            static_cast<int>(p->capacity));
    return static_cast<int>(p->capacity);
}

// Takes one frame under the module lock and hands it to the plug-in. Until a block is obtained,
// giveBack returns the frame directly; afterwards the block owns it, and errors put the block
// instead, so blkRelease returns the frame once. Every exit must unlock.
int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    auto* p = wkfl::as<Ptd>(f);
    OSA_mutexLock(p->f.lock);
    PTD_LOG(OSA_LOG_DBG, "[%u] WKFL_ptdProcess time[%u] seq[%u]\n", p->chn,
            static_cast<unsigned>(d->timeStamp), d->frmSeq);
    auto giveBack = [&]() {
        releaseFrame(p, d->frmSeq);
        OSA_mutexUnlock(p->f.lock);
        return -1;
    };
    if (p->enable.load() == 0) return giveBack();
    // With skipFrmCnt 3 the counter reaches 1 and 2 on skipped frames and 3 on the analysed one,
    // then restarts, so one frame in three is analysed. Values 0 and 1 analyse every frame.
    if (++p->skip < p->skipFrmCnt) {
        skippedFrame(p, d);
        PTD_LOG(OSA_LOG_DBG, "[%u] ptd_frameSkip width:%d height:%d frmSeq:%u %llu\n", p->chn,
                d->width, d->height, d->frmSeq, static_cast<unsigned long long>(d->timeStamp));
        return giveBack();
    }
    p->skip = 0;
    UTILS_BLK* h = nullptr;
    // Does not wait for a block: when all vbNum blocks are in use, the new frame is given back at
    // once and the lock is not held up.
    if (UTILS_blkGet(p->pool, &h, OSA_TIMEOUT_NONE) != 0 || h == nullptr) {
        PTD_LOG(OSA_LOG_ERR, "[%u] UTILS_blkGet fail\n", p->chn);
        return giveBack();
    }
    auto* b = static_cast<Blk*>(UTILS_blkGetPtr(h));
    // Blocks are reused, so flags and fields from the previous frame are wiped before the
    // descriptor is copied in.
    std::memset(b, 0, sizeof *b);
    b->desc = *d;
    // Pouring switches itself off after the first failure.
    if (p->pourEn.load() && !pour(p, b)) p->pourEn.store(0);
    // The exchange reads and clears the request in one step, so one request saves one frame.
    if (p->saveOnce.exchange(0)) saveYuv(p, p->saveDir, b->desc);
    // From here the block counts as holding a frame, which is the bit blkDump looks for and
    // blkRelease clears.
    blkFlagsSet(b, 1u);
    b->handTime = OSA_getTimeOfJiffies();
    const WKFL_FRAME_REC& c = b->desc;
    if (c.format != ZVOP_YUV_FMT_NV12 && c.format != ZVOP_YUV_FMT_NV21) {
        PTD_LOG(OSA_LOG_ERR, "### ptd don't support this format[%u]!\n", c.format);
        PTD_LOG(OSA_LOG_ERR, "[%u] ptd_assignAlgProcPrms fail! ret:%d\n", p->chn, -1);
        UTILS_blkPut(h);
        OSA_mutexUnlock(p->f.lock);
        return -1;
    }
    ZVIVS_IMAGE_S img{};
    // Size of the luma plane, and so the offset of the chroma plane: stride 1920 and height 1080
    // give 2073600. The cast makes the product 64-bit.
    const uint64_t plane = static_cast<uint64_t>(c.stride) * c.height;
    img.width = c.width, img.height = c.height, img.stride = c.stride, img.channel = 1;
    // Only NV12 and NV21 get this far, so two cases are enough.
    img.imgFormat = c.format == ZVOP_YUV_FMT_NV21 ? 15 : 12;
    img.uvStride = c.stride;
    img.fps = static_cast<int32_t>(p->f.svcCfg.viGrpCfg.fixedFps);
    img.virAddr[0] = c.virAddr, img.virAddr[1] = c.virAddr + plane;
    // A physical address of 0 stays 0 for the chroma plane too; adding the offset would turn it
    // into a bogus nonzero address.
    img.phyAddr[0] = c.phyAddr, img.phyAddr[1] = c.phyAddr != 0 ? c.phyAddr + plane : 0;
    // Carries the block through the plug-in with the image, so a callback that receives the image
    // can find its block.
    img.hostPriv = b;
    img.byteSize = sizeof img;
    img.frmSeq = c.frmSeq;
    ZVIVS_IMAGE_S* list[1] = {&img};
    blkFlagsSet(b, 2u);  // before the call: the plug-in may give the image back before it returns
    int st = p->svc->OpProcessImage(p->svc, 1, list, nullptr);
    if (st != 0) {
        // The plug-in did not take the image, so its mark is removed before the block is put back.
        blkFlagsClear(b, 2u);
        PTD_LOG(OSA_LOG_ERR, "[%u] ProcessImageMulti fail! ret:%d\n", p->chn, st);
        UTILS_blkPut(h);
        OSA_mutexUnlock(p->f.lock);
        return -1;
    }
    PTD_LOG(OSA_LOG_DBG, "[%u] WKFL_ptdProcess seq:%u width:%d height:%d stride:%d pts:%llu\n",
            p->chn, c.frmSeq, c.width, c.height, c.stride,
            static_cast<unsigned long long>(c.ptsUs));
    OSA_mutexUnlock(p->f.lock);
    return 0;
}

// Only blocks that carry a result are copied out; every slot goes back.
int result(WKFL_FRAME* f, void* out, int32_t waitMs) {
    auto* p = wkfl::as<Ptd>(f);
    void* e = nullptr;
    // A timeout or an empty entry returns -1 with out untouched. Once a slot is taken it has to go
    // back through WKFL_frameSlotGive.
    if (OSA_queGet(p->f.comm.hFrameQueFull, &e, waitMs) != 0 || e == nullptr) return -1;
    auto* s = static_cast<WKFL_SLOT*>(e);
    uint32_t seq;
    // The frame sequence is the first 4 bytes of the slot's descriptor.
    std::memcpy(&seq, s->desc, sizeof seq);
    PTD_LOG(OSA_LOG_DBG, "[%u]trans to dsp seq:%u rztFlags:%d\n", p->chn, seq,
            static_cast<int>(s->rztFlags));
    // Bit 1 marks a slot with a result, so flags 2 and 3 are copied out and 1 is not. A slot
    // without the bit still returns 0, with out left as it was.
    if (s->rztFlags == 2 || (s->rztFlags & 2u) != 0) {
        WKFL_frameResultOut(out, s->result, s->resultLen);
    }
    // Cleared while the slot is still owned here, since after the give it may be filled again.
    s->rztFlags = 0;
    if (WKFL_frameSlotGive(&p->f, s) != 0) {
        PTD_LOG(OSA_LOG_ERR, "[%u]ptd_dataQuePut fail! ret:%d\n", p->chn, -1);
        return -1;
    }
    return 0;
}

}  // namespace

// Connects the steps above to the shared workflow frame. The k member is also what blkRelease
// checks its object against, and slotResultOf sizes each slot by the capacity computed in setup.
const WKFL_MODULE kModule = {
    .k = {"ptd", "%s_%u", PTD_MAGIC, kSlots, "ptd_result", -1, "param invaild\n", "ASSERT\n"},
    .alloc = wkfl::allocOf<Ptd>,
    .free = wkfl::freeOf<Ptd>,
    .nullParam = wkfl::err("param invaild\n"),
    .nullHandle = wkfl::err("param invaild\n"),
    .noObject = wkfl::err("malloc vds object fail!\n"),
    .noLock = wkfl::err("[%u] create mutex fail! ret:%d\n", wkfl::kChn),
    .svcCfg = wkfl::err("ANLS_svcCfgGet failed!\n"),
    .pdCfg = wkfl::err("ANLS_pdCfgGetInfo failed!\n"),
    .setup = setup,
    .slots = wkfl::SlotsAt::BeforePlugin,
    .slotResultOf = capacityOf,
    .slotDesc = 8,
    .slotsQueFail = wkfl::err("[%u] OSA_queCreate fail!\n", wkfl::kChn),
    .slotsFail = wkfl::err("[%u] OSA_memAlloc fail!\n", wkfl::kChn),
    .start = start,
    .console = debugCmd,
    .consoleFail = wkfl::err("[%u] IVF_debugRegister fail!\n", wkfl::kChn),
    .created = wkfl::info("[%u] WKFL_ptdCreate success\n", wkfl::kChn),
    .stop = stop,
    .detach = detach,
    .release = release,
    .unregisterFail = wkfl::err("IVF_debugUnRegister fail!\n"),
    .nullMsg = wkfl::err("param invaild\n"),
    .received = wkfl::info("[%u] ptd cmd=%s\n", wkfl::Args::ChnTag),
    .unknown = wkfl::err("[%u] ptd Unsupport cmd=%s\n", wkfl::Args::ChnTag),
    .configured = wkfl::info("[%u] ptd cmd=%s done\n", wkfl::Args::ChnTag),
    .cmds = kCmds,
    .cmdNum = sizeof kCmds / sizeof kCmds[0],
    .feed = feed,
    .result = result,
    .size = resultSize,
    .foreignFatal = true,
};

}  // namespace ptd

// The accessor has C linkage, so the table can reach the row without seeing the ptd namespace.
extern "C" const WkfBox* WKFL_ptdRow(void) {
    return wkfl::rowOf<ptd::kModule>();
}
