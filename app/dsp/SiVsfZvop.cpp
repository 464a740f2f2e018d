// The polling video source: frames from the platform's video input for the service's channel,
// each kept until every user has released it. 32 frame records, recycled through a free queue.
#include <cstring>
#include <new>

#include "app/dsp/SiInternal.h"
#include "app/dsp/dsp_log.h"

namespace {

constexpr int kRecords = 32;

struct ZvopFrameRec {
    ZvopFrameRec* next;
    ZvopFrameRec* prev;
    uint32_t refCnt;
    ZVOP_YUV_FRAME frame;
};

struct ZvopChan {
    ZVOP_YUV_HANDLE handle;
    uint16_t chn;
    ZvopFrameRec inUse;  // list head
    OSA_QueHndl freeQue;
    OSA_MutexHndl lock;
    ZvopFrameRec recs[kRecords];
};

void listAppend(ZvopFrameRec& head, ZvopFrameRec* r) {
    r->prev = head.prev;
    r->next = &head;
    head.prev->next = r;
    head.prev = r;
}

void listRemove(ZvopFrameRec* r) {
    r->prev->next = r->next;
    r->next->prev = r->prev;
    r->next = r->prev = r;
}

ZvopFrameRec* listFind(ZvopFrameRec& head, uint32_t seq) {
    for (ZvopFrameRec* r = head.next; r != &head; r = r->next)
        if (r->frame.frmSeq == seq) return r;
    return nullptr;
}

int SI_zvopChanGetCaps(int chn, ZVOP_YUV_CHN_CAPS* caps) {
    int st = ZVOP_YUV_getChnCaps(chn, caps);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "[%#x,chan=%d]ZVOP_YUV_getChnCaps failed\n", static_cast<unsigned>(st),
                chn);
        return -1;
    }
    DSP_LOG(OSA_LOG_INFO,
            "[chan=%d,maxWidth=%d,maxHeight=%d,minWidth=%d,minHeight=%d,alignWidth=%d,alignHeight=%"
            "d,maxFps=%d,fmtMask=%d,maxDepth=%d]\n",
            chn, caps->maxWidth, caps->maxHeight, caps->minWidth, caps->minHeight, caps->alignWidth,
            caps->alignHeight, caps->maxFps, caps->fmtMask, caps->maxDepth);
    return 0;
}

const ZVOP_YUV_CHN_CAPS& capsOf(const ZvopChan* c) {
    return SI_core().caps[c->chn < SI_CAPS_CHANNELS ? c->chn : 0];
}

int SI_zvopChanCreate(SI_SERVICE* s, void** out) {
    if (s == nullptr || out == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid param input\n");
        return -1;
    }
    uint32_t chn = s->srvId >> 16;
    if (static_cast<int>(chn) >= SI_core().chnNum) {
        DSP_LOG(OSA_LOG_ERR, "ITS_ResDesc param wrong chnId:%d.\n", static_cast<int>(chn));
        return -1;
    }
    if (chn >= SI_CAPS_CHANNELS) {
        // Capabilities are kept for six channels; a further channel has nowhere to keep them.
        DSP_LOG(OSA_LOG_ERR, "ITS_ResDesc param wrong chnId:%d.\n", static_cast<int>(chn));
        return -1;
    }
    int st = SI_zvopChanGetCaps(static_cast<int>(chn), &SI_core().caps[chn]);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "SI_zvopChanGetCaps fail, status:%d.\n", st);
        return -1;
    }
    void* mem = OSA_memUCallocAlign(sizeof(ZvopChan), 0);
    if (mem == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "mem alloc fail.\n");
        return -1;
    }
    auto* c = static_cast<ZvopChan*>(mem);
    c->chn = static_cast<uint16_t>(chn);
    c->inUse.next = c->inUse.prev = &c->inUse;
    auto fail = [&](const char* msg, int status) {
        DSP_LOG(OSA_LOG_ERR, msg, status);
        if (c->lock) OSA_mutexDelete(c->lock);
        if (c->freeQue) OSA_queDelete(c->freeQue);
        OSA_memUFree(c);
        return -1;
    };
    if (OSA_mutexCreate(0, &c->lock) != 0) return fail("failed to mutex create\n", 0);
    OSA_QueAttrs qa{};
    qa.maxElems = kRecords;
    if (OSA_queCreate(&qa, &c->freeQue) != 0) return fail("create yuv buffer que fail.\n", 0);
    for (auto& r : c->recs) {
        r.next = r.prev = &r;
        if (OSA_quePut(c->freeQue, &r, 0) != 0) return fail("OSA_quePut fail.\n", 0);
    }
    ZVOP_YUV_OPEN_PARAM op{};
    op.chn = static_cast<uint8_t>(chn);
    st = ZVOP_YUV_open(&op, &c->handle);
    if (st != 0) return fail("ZVOP_YUV_open fail, status:%d.\n", st);
    *out = c;
    return 0;
}

int SI_zvopChanSetFormat(void* vsf, const SI_FORMAT_REQ* req) {
    auto* c = static_cast<ZvopChan*>(vsf);
    if (c == nullptr || req == nullptr) return -1;
    const ZVOP_YUV_CHN_CAPS& caps = capsOf(c);
    uint16_t fps = req->fps;
    if (fps == 0 || fps > caps.maxFps) fps = 12;
    if ((caps.fmtMask & (1u << (req->format % 32))) == 0) {
        DSP_LOG(OSA_LOG_ERR, "format:%u not support, fmtMask:%u.\n", req->format, caps.fmtMask);
        return -1;
    }
    uint16_t w = req->width, h = req->height;
    if (w < caps.minWidth || w > caps.maxWidth || h < caps.minHeight || h > caps.maxHeight) {
        DSP_LOG(OSA_LOG_WARN,
                "ZVOP set yuv Format wrong, format:%d, width:%d, height:%d, fps:%d.\n", req->format,
                w, h, fps);
        w = caps.maxWidth;
        h = caps.maxHeight;
    }
    DSP_LOG(OSA_LOG_INFO, "%s, [format: %d][imgWidth: %d][imgHeight: %d][fixedFps: %d]\n",
            "SI_zvopChanSetFormat", req->format, w, h, fps);
    ZVOP_YUV_FORMAT f{};
    f.fps = fps;
    f.width = w;
    f.height = h;
    f.format = req->format;
    int st = ZVOP_YUV_setFormat(c->handle, &f);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "ZVOP_YUV_setFormat fail, status:%d.\n", st);
        return -1;
    }
    ZVOP_YUV_OPTION o{};
    o.size = sizeof o;
    o.enable = 1;
    st = ZVOP_YUV_setOption(c->handle, &o);
    if (st != 0)
        DSP_LOG(OSA_LOG_WARN, "[%#x,chan=%d]ZVOP_YUV_setOption failed\n", static_cast<unsigned>(st),
                c->chn);
    return 0;
}

int SI_zvopChanGetData(void* vsf, ZVOP_YUV_FRAME* slot) {
    auto* c = static_cast<ZvopChan*>(vsf);
    if (c == nullptr || slot == nullptr) return -1;
    void* e = nullptr;
    if (OSA_queGet(c->freeQue, &e, 1000) != 0) {
        DSP_LOG(OSA_LOG_WARN, "Zvop get yuv data, OSA_queGet fail.\n");
        return -1;
    }
    auto* r = static_cast<ZvopFrameRec*>(e);
    if (r == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "pYuvFrame is Null.\n");
        return -1;
    }
    std::memset(&r->frame, 0, sizeof r->frame);
    r->refCnt = 0;
    int st = ZVOP_YUV_getFrame(c->handle, &r->frame);
    if (st != 0) {
        DSP_LOG(OSA_LOG_DBG, "ZVOP_YUV_getFrame fail, status:%#x.\n", static_cast<unsigned>(st));
        if (OSA_quePut(c->freeQue, r, 0) != 0) DSP_LOG(OSA_LOG_ERR, "OSA_quePut fail.\n");
        return -1;
    }
    r->refCnt = 1;
    *slot = r->frame;
    OSA_mutexLock(c->lock);
    listAppend(c->inUse, r);
    OSA_mutexUnlock(c->lock);
    return 0;
}

int SI_zvopChanAddRef(void* vsf, uint32_t seq) {
    auto* c = static_cast<ZvopChan*>(vsf);
    if (c == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "param is invalid \n");
        return -1;
    }
    OSA_mutexLock(c->lock);
    if (ZvopFrameRec* r = listFind(c->inUse, seq)) {
        r->refCnt++;
        DSP_LOG(OSA_LOG_DBG, "frmSeq:%d, ref=%d\n", static_cast<int>(seq),
                static_cast<int>(r->refCnt));
    }
    OSA_mutexUnlock(c->lock);
    return 0;
}

int SI_zvopChanReleaseData(void* vsf, uint32_t seq) {
    auto* c = static_cast<ZvopChan*>(vsf);
    if (c == nullptr) return -1;
    ZvopFrameRec* done = nullptr;
    OSA_mutexLock(c->lock);
    if (ZvopFrameRec* r = listFind(c->inUse, seq)) {
        r->refCnt--;
        DSP_LOG(OSA_LOG_DBG2, "frmSeq:%d, ref=%d\n", static_cast<int>(seq),
                static_cast<int>(r->refCnt));
        if (r->refCnt == 0) {
            listRemove(r);
            done = r;
        }
    }
    OSA_mutexUnlock(c->lock);
    if (done != nullptr) {
        DSP_LOG(OSA_LOG_DBG2, "ZVOP release data: frmSeq:%d, virAddr:%p, phyAddr:%p.\n",
                static_cast<int>(seq), reinterpret_cast<void*>(done->frame.virAddr),
                reinterpret_cast<void*>(done->frame.phyAddr));
        int st = ZVOP_YUV_releaseFrame(c->handle, &done->frame);
        if (st != 0)
            DSP_LOG(OSA_LOG_ERR, "ZVOP_YUV_releaseFrame fail, status:%#x, frmSeq:%d\n",
                    static_cast<unsigned>(st), static_cast<int>(seq));
        if (OSA_quePut(c->freeQue, done, 0) != 0) DSP_LOG(OSA_LOG_ERR, "OSA_quePut fail.\n");
    }
    return 0;
}

int SI_zvopChanDelete(void* vsf) {
    auto* c = static_cast<ZvopChan*>(vsf);
    if (c == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "param is invalied \n");
        return -1;
    }
    DSP_LOG(OSA_LOG_INFO, "ITS_zvopChanCleanVideoList!\n");
    OSA_mutexLock(c->lock);
    while (c->inUse.next != &c->inUse) {
        ZvopFrameRec* r = c->inUse.next;
        listRemove(r);
        DSP_LOG(OSA_LOG_INFO,
                "clean video list, release data: frmSeq:%d, virAddr:%p, phyAddr:%p.\n",
                static_cast<int>(r->frame.frmSeq), reinterpret_cast<void*>(r->frame.virAddr),
                reinterpret_cast<void*>(r->frame.phyAddr));
        int st = ZVOP_YUV_releaseFrame(c->handle, &r->frame);
        if (st != 0) DSP_LOG(OSA_LOG_ERR, "ZVOP_YUV_releaseFrame fail, status:%d.\n", st);
        if (OSA_quePut(c->freeQue, r, 0) != 0) DSP_LOG(OSA_LOG_ERR, "OSA_quePut fail.\n");
    }
    OSA_mutexUnlock(c->lock);
    int st = ZVOP_YUV_close(&c->handle);
    if (st != 0) DSP_LOG(OSA_LOG_ERR, "ZVOP_YUV_Close fail, status:%d.\n", st);
    OSA_mutexDelete(c->lock);
    OSA_queDelete(c->freeQue);
    OSA_memUFree(c);
    return 0;
}

const SI_CHAN_OPT kPolling = {SI_zvopChanCreate,      SI_zvopChanSetFormat, SI_zvopChanGetData,
                              SI_zvopChanReleaseData, SI_zvopChanDelete,    SI_zvopChanAddRef};

}  // namespace

const SI_CHAN_OPT* SI_pollingChanOpt() {
    return &kPolling;
}
