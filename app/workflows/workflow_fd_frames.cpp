// The face workflow's frames and slots: a frame handed to the plug-in in a pool element, the
// element's last reference giving the frame's slot to GetResult, and GetResult's fmm block.
#include "app/workflows/workflow_fd_steps.h"

#include <cstring>

#include "app/dsp/ivf_fmm.h"
#include "app/dsp/wkfl_comm.h"
#include "platform/sdk/zvop_yuv.h"

namespace fd {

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
                o->f.param.OpReleaseData(o->f.param.service, seqOf(s->desc));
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
        releaseVideo(o, seqOf(e->desc));
        return 0;
    }
    s->flags = (s->recLen > kHead && headOf(s->buf)->faceNum > 0 && headOf(s->buf)->snap) ? 7u : 1u;
    putFull(o, s);
    return 0;
}

// The element-size word of the picture (its four bytes at 416).
static void setElemSize(zvivs_pic_v2_t* img) {
    static_assert(offsetof(zvivs_pic_v2_t, reserved5) == 416, "element size at 416");
    const uint32_t size = sizeof(Elem);
    std::memcpy(img->reserved5, &size, sizeof size);
}

// A frame of another size: the plug-in's video information follows it.
static int updateVideo(Fd* o, const WKFL_FRAME_REC* d) {
    if (d->width == o->videoW && d->height == o->videoH) return 0;
    zvivs_face_handle_t* h = o->alg.handle;
    o->videoW = d->width, o->videoH = d->height;
    zvivs_face_video_t v{};
    v.width = d->width, v.height = d->height, v.stride = d->stride, v.channel = 3,
    v.color_space = 15;
    v.uv_stride = d->stride, v.rate = static_cast<int32_t>(o->fps);
    int rc = h->common.UpdateVideoInfo != nullptr ? h->common.UpdateVideoInfo(&h->common, &v) : -1;
    if (rc != 0)
        FD_LOG(OSA_LOG_ERR, "UpdateVideoInfo() failed!\n\r");
    else
        FD_LOG(OSA_LOG_INFO, "face_fd_updateVideoInfo: UpdateVideoInfo success \n");
    return rc;
}

// The picture of the element: the frame's planes, the element as its context, the per-frame
// record with the frame's function mask.
static void fillImage(Fd* o, Elem* e, const WKFL_FRAME_REC* d, int cs) {
    zvivs_pic_v2_t& img = e->img;
    const uint64_t plane = static_cast<uint64_t>(d->stride) * d->height;
    img.width = d->width, img.height = d->height, img.stride = d->stride, img.channel = 3;
    img.color_space = cs, img.uv_stride = d->stride, img.camera_id = 0;
    img.fps = static_cast<int32_t>(o->fps) * 100;
    img.buffer_addr1.addr1 = reinterpret_cast<void*>(static_cast<uintptr_t>(d->virAddr));
    img.buffer_addr1.addr2 = reinterpret_cast<void*>(static_cast<uintptr_t>(d->virAddr + plane));
    img.buffer_addr2.addr1 = static_cast<uintptr_t>(d->phyAddr);
    img.buffer_addr2.addr2 = d->phyAddr != 0 ? static_cast<uintptr_t>(d->phyAddr + plane) : 0;
    img.priv = e;
    uint64_t mask = o->funMask;
    if (!o->livenessEnable) mask &= ~0x80ull;
    if (!o->featureEnable) mask &= ~0x10ull;
    if (!o->duplicateRemovalEn) mask &= ~0x800ull;
    if (!o->faceFeatureEnable && !o->duplicateRemovalEn && !o->supFc) mask &= ~0x20ull;
    e->ext.size = sizeof e->ext, e->ext.kind = 1, e->ext.mask = mask, e->ext.word16 = 1;
    img.per_frame_cfg = &e->ext;
    img.byte_size = 536;
    img.index = d->frmSeq;
    setElemSize(&img);
    e->list[0] = &img;
}

// The console's frame rate and picture lines.
static void printFrame(Fd* o, const Elem* e, const WKFL_FRAME_REC* d) {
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
    const zvivs_pic_v2_t& img = e->img;
    if (o->printcnt)
        FD_LOG(OSA_LOG_INFO,
               "[%u] process: freq %d, addr %p, phyaddr %p, height %d, width %d, stride %d, "
               "uv_stride %d, "
               "color_space %d, channel %d, camera_id %d, fps %d, byte_size %d\n",
               o->chn, static_cast<int>(d->frmSeq), img.buffer_addr1.addr1,
               reinterpret_cast<void*>(static_cast<uintptr_t>(img.buffer_addr2.addr1)), img.height,
               img.width, img.stride, img.uv_stride, img.color_space, img.channel,
               static_cast<int>(img.camera_id), img.fps, static_cast<int>(img.byte_size));
}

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
    std::memset(static_cast<void*>(e), 0, sizeof *e);
    e->o = o;
    e->tick = WKFL_frameNowMs();
    std::memcpy(e->desc, d, WKFL_FRAME_REC_SIZE);
    e->slot = s;
    OSA_TimeVal tv{};
    OSA_getTimeOfDay(&tv);
    e->sec = static_cast<uint32_t>(tv.tv_sec), e->usec = static_cast<uint32_t>(tv.tv_usec);
    int rc = updateVideo(o, d);
    int cs = d->format == ZVOP_YUV_FMT_NV21 ? 15 : (d->format == ZVOP_YUV_FMT_NV12 ? 12 : 0);
    if (rc == 0 && (cs == 0 || d->virAddr == 0)) {
        FD_LOG(OSA_LOG_ERR, "### ivs_vds's algorithm capture don't support this format[%u]!\n",
               d->format);
        FD_LOG(OSA_LOG_ERR, "face_fd_fillImgInfo failed\n");
        rc = -1;
    }
    if (rc == 0) {
        fillImage(o, e, d, cs);
        printFrame(o, e, d);
        zvivs_face_handle_t* h = o->alg.handle;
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
    const uint32_t seq = seqOf(s->desc);
    auto* b = static_cast<uint8_t*>(out);
    WKFL_frameNoResult(b);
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
                WKFL_frameResultHead(b, used);
            }
            if (WKFL_comm_fmmUnBind(fmm) != 0) {
                FD_LOG(OSA_LOG_ERR, "VKF_fmmUnBind failed\n");
                WKFL_frameNoResult(b);
            }
        }
    }
    s->flags = 0, s->recLen = 0;
    giveFree(o, s);
    return 0;
}

}  // namespace fd
