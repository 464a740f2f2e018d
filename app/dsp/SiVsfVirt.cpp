// The pour source: one picture buffer into which JPEG pictures poured with "SFEP" are decoded;
// the data thread takes the decoded picture from the busy queue.
#include <cstring>

#include "app/dsp/SiInternal.h"
#include "app/dsp/dsp_log.h"
#include "platform/sdk/zvop_mem.h"

namespace {

constexpr uint32_t kPicBytes = 3133440;  // 1920 x 1088 at 12 bits per pixel

struct YuvMemObj {
    YuvMemObj* next;
    YuvMemObj* prev;
    uint32_t seq;
    uint16_t width, height, stride, format;
    void* virAddr;
    uint64_t phyAddr;
    uint32_t size;
};

struct VirtChan {
    OSA_QueHndl freeQue;
    OSA_QueHndl busyQue;
    YuvMemObj inUse;  // list head
    OSA_MutexHndl lock;
    YuvMemObj obj;
};

void freeBlock(YuvMemObj* o) {
    if (o->virAddr == nullptr) return;
    int st = ZVOP_MEM_blockFree(o->phyAddr, o->virAddr);
    if (st != 0)
        DSP_LOG(OSA_LOG_ERR, "[%#x]ZVOP_MEM_blockFree failed\n", static_cast<unsigned>(st));
    o->virAddr = nullptr;
}

// Every buffer the queue holds goes back; a get that fails while some are counted stops it.
void drain(OSA_QueHndl q) {
    while (q != nullptr && OSA_queGetCount(q) > 0) {
        void* e = nullptr;
        if (OSA_queGet(q, &e, 0) != 0) {
            DSP_LOG(OSA_LOG_ERR, "failed to que get\n");
            return;
        }
        freeBlock(static_cast<YuvMemObj*>(e));
    }
}

int SI_virtChanCreate(SI_SERVICE* s, void** out) {
    if (s == nullptr || out == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid param input\n");
        return -1;
    }
    auto* c = static_cast<VirtChan*>(OSA_memUCallocAlign(sizeof(VirtChan), 0));
    if (c == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "failed to mem alloc\n");
        return -1;
    }
    c->inUse.next = c->inUse.prev = &c->inUse;
    auto fail = [&](const char* msg) {
        DSP_LOG(OSA_LOG_ERR, "%s", msg);
        drain(c->freeQue);
        drain(c->busyQue);
        freeBlock(&c->obj);
        if (c->freeQue) OSA_queDelete(c->freeQue);
        if (c->busyQue) OSA_queDelete(c->busyQue);
        if (c->lock) OSA_mutexDelete(c->lock);
        OSA_memUFree(c);
        return -1;
    };
    if (OSA_mutexCreate(0, &c->lock) != 0) return fail("failed to mutex create\n");
    OSA_QueAttrs qa{};
    qa.maxElems = 1;
    if (OSA_queCreate(&qa, &c->freeQue) != 0) return fail("failed to mem alloc\n");
    if (ZVOP_MEM_blockAlloc(kPicBytes, 16, 0, &c->obj.phyAddr, &c->obj.virAddr) != 0) {
        c->obj.virAddr = nullptr;
        return fail("failed to ZVOP_MEM_blockAlloc\n");
    }
    c->obj.size = kPicBytes;
    c->obj.next = c->obj.prev = &c->obj;
    if (OSA_quePut(c->freeQue, &c->obj, 0) != 0) return fail("failed to OSA_quePut\n");
    if (OSA_queCreate(&qa, &c->busyQue) != 0) return fail("failed to create hYuvQueBusy\n");
    *out = c;
    return 0;
}

int SI_virtChanSetFormat(void*, const SI_FORMAT_REQ*) {
    return 0;
}
int SI_virtChanAddRef(void*, uint32_t) {
    return 0;
}

int SI_virtChanGetData(void* vsf, ZVOP_YUV_FRAME* slot) {
    auto* c = static_cast<VirtChan*>(vsf);
    if (c == nullptr || slot == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid param\n");
        return -1;
    }
    void* e = nullptr;
    if (OSA_queGet(c->busyQue, &e, 0) != 0) return -1;
    auto* o = static_cast<YuvMemObj*>(e);
    std::memset(slot, 0, sizeof *slot);
    slot->frmSeq = o->seq;
    slot->width = o->width;
    slot->height = o->height;
    slot->stride = o->stride;
    slot->format = o->format;
    slot->phyAddr = o->phyAddr;
    slot->virAddr = reinterpret_cast<uint64_t>(o->virAddr);
    OSA_mutexLock(c->lock);
    o->prev = c->inUse.prev;
    o->next = &c->inUse;
    c->inUse.prev->next = o;
    c->inUse.prev = o;
    OSA_mutexUnlock(c->lock);
    return 0;
}

int SI_virtChanReleaseData(void* vsf, uint32_t seq) {
    auto* c = static_cast<VirtChan*>(vsf);
    if (c == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid param\n");
        return -1;
    }
    OSA_mutexLock(c->lock);
    for (YuvMemObj* o = c->inUse.next; o != &c->inUse; o = o->next)
        if (o->seq == seq) {
            o->prev->next = o->next;
            o->next->prev = o->prev;
            o->next = o->prev = o;
            if (OSA_quePut(c->freeQue, o, 0) != 0) DSP_LOG(OSA_LOG_ERR, "failed to que put\n");
            break;
        }
    OSA_mutexUnlock(c->lock);
    return 0;
}

int SI_virtChanDelete(void* vsf) {
    auto* c = static_cast<VirtChan*>(vsf);
    if (c == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "invalid param\n");
        return -1;
    }
    drain(c->busyQue);
    drain(c->freeQue);
    OSA_mutexLock(c->lock);
    while (c->inUse.next != &c->inUse) {
        YuvMemObj* o = c->inUse.next;
        o->prev->next = o->next;
        o->next->prev = o->prev;
        freeBlock(o);
    }
    OSA_mutexUnlock(c->lock);
    OSA_queDelete(c->busyQue);
    OSA_queDelete(c->freeQue);
    OSA_mutexDelete(c->lock);
    OSA_memUFree(c);
    return 0;
}

const SI_CHAN_OPT kPour = {SI_virtChanCreate,      SI_virtChanSetFormat, SI_virtChanGetData,
                           SI_virtChanReleaseData, SI_virtChanDelete,    SI_virtChanAddRef};

}  // namespace

const SI_CHAN_OPT* SI_pourChanOpt() {
    return &kPour;
}

int SI_cmdSfepFunc(SI_SERVICE* s, void* payload) {
    auto* cmd = static_cast<IVF_CMD_HDR*>(payload);
    auto* body = reinterpret_cast<SI_SFEP_BODY*>(cmd + 1);
    auto* c = static_cast<VirtChan*>(s->vsf);
    auto failed = [&] {
        DSP_LOG(OSA_LOG_ERR, "SI_cmdSfepFunc failed!\n");
        cmd->result = -1;
        return -1;
    };
    if (SI_core().decoder == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "Decoder is not created!\n");
        return failed();
    }
    if (cmd->bodyLen < sizeof(SI_SFEP_BODY)) return failed();
    if (body->picSize > kPicBytes || body->picSize > SI_SFEP_PIC_MAX) {
        uint32_t limit = body->picSize > SI_SFEP_PIC_MAX ? SI_SFEP_PIC_MAX : kPicBytes;
        DSP_LOG(OSA_LOG_ERR, "imageSize(%u) > %u, do not decode!!!\n", body->picSize, limit);
        return failed();
    }
    void* e = nullptr;
    int st = OSA_queGet(c->freeQue, &e, 0);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "get pYuvMemObj fail, status:%d\n", st);
        return failed();
    }
    auto* o = static_cast<YuvMemObj*>(e);
    COMMON_DEC_REQ req{};
    req.jpeg = body->picture;
    req.jpegLen = body->picSize;
    req.out = static_cast<uint8_t*>(o->virAddr);
    req.outSize = o->size;
    req.evenSize = body->decMode == 1 ? 0 : 1;
    bool ok = false;
    if (COMMON_decProcess(SI_core().decoder, &req) != 0) {
        DSP_LOG(OSA_LOG_ERR, "COMMON_decProcess failed!\n");
    } else if (req.width == 0 || req.height == 0) {
        DSP_LOG(OSA_LOG_ERR, "decode err, outputWidth:%u outputHeight:%u\n", req.width, req.height);
    } else {
        o->seq = SI_core().decSeq.fetch_add(1);
        o->width = req.width;
        o->height = req.height;
        o->stride = req.stride;
        o->format = req.layoutCode;
        st = OSA_quePut(c->busyQue, o, 0);
        if (st == 0)
            ok = true;
        else
            DSP_LOG(OSA_LOG_ERR, "put pYuvMemObj to busy que fail, status:%d\n", st);
    }
    if (!ok) {
        st = OSA_quePut(c->freeQue, o, 0);
        if (st != 0) DSP_LOG(OSA_LOG_ERR, "put pYuvMemObj to free que fail, status:%d\n", st);
        return failed();
    }
    cmd->result = 0;
    return 0;
}
