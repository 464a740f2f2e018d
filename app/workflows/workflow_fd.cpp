// The face detection workflow, rows 3 ("Fd") and 4 ("Fr") of the workflow table: one face
// plug-in handle per channel; the face service's commands become algorithm commands; each result
// becomes a face result record (144-byte head, 1908-byte face records, a track section) in an fmm
// block. Scene type 31 makes it a face recognition workflow, which also takes the library list
// from the face comparison scenes through the result cascade. The custom snapshot callback and
// the output step of the snapshot mode decide which faces are sent as snapshots.
//
// This file holds the module: creation with the plug-in's bring-up, teardown, the plug-in's
// callbacks and the descriptor. The steps are in their own files: workflow_fd_cmd.cpp (the
// configuration and the algorithm commands), _console.cpp, _frames.cpp (Process, the slots and
// GetResult), _results.cpp (the result thread), _record.cpp (the face result record, its layout in
// workflow_fd_record.h) and _snap.cpp (the snapshot choice); workflow_fd_steps.h has the object.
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
#include "app/workflows/workflow_fd_steps.h"
#include "platform/sdk/zvop_inter_ai.h"
#include "platform/sdk/zvop_yuv.h"

using namespace fd;

namespace {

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

// ---- creation and teardown
// -------------------------------------------------------------------------
int stop(WKFL_FRAME* f) {
    FD_LOG(OSA_LOG_INFO, "in %s\n", "WKFL_fdDelete");
    FD_LOG(OSA_LOG_INFO, "face_fd_stopVideoData stop yuv!\n");
    const int st = WKFL_frameVideo(f, SI_CTRL_PAUSE);
    if (st != 0) {
        FD_LOG(OSA_LOG_WARN, "OpControl <STOP> err !!!\n");
        FD_LOG(OSA_LOG_ERR, "stop vsf videoData fail![%d]\n", st);
    }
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
        if (s->flags & 1u) releaseVideo(o, seqOf(s->desc));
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
    FD_ALG_INFO info{};
    info.head = FD_ALG_HEAD{sizeof info, 0x1000};
    info.word8 = 90, info.word24 = 60, info.maxFaceNum = pd.maxFaceNum;
    std::memset(o->scratchBuf, 0, 128);
    info.scratch = o->scratchBuf;
    info.word52 = 3600, info.word56 = 1, info.bufferFrames = buffers;
    info.noEncodePic = 1, info.noKeepBigPic = 0, info.noCutPic = pd.noCutPic;
    if (sendNamed(o, &info, "faceAlgInfo") != 0)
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
        FD_DB_ASK msg{};
        msg.head.srcChn = static_cast<uint16_t>(o->chn), msg.head.srcScene = kSceneFr;
        msg.head.dstChn = static_cast<uint16_t>(o->chn), msg.head.dstScene = scene;
        msg.head.type = kMsgDbAsk;
        UTILS_NODE_NAME target{static_cast<uint16_t>(o->chn), scene};
        if (UTILS_CascadeTransmit(o->cascade, &target, &msg) != 0)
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

}  // extern "C"

namespace {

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
    .threadStop = wkfl::err("face_fd comm fini failed\n"),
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

const WkfBox* WKFL_fdRow(void) {
    return wkfl::rowOf<kFd>();
}

const WkfBox* WKFL_frRow(void) {
    return WKFL_fdRow();
}

}  // extern "C"
