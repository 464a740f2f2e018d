// The frame memory manager. The control block sits in the last bytes of the caller's buffer and
// is local to whoever opened the block; everything inside the block is an offset from its start.
#include <cstddef>
#include <cstring>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf_fmm.h"

namespace {

#pragma pack(push, 1)
struct IVF_FMM_AHDR {
    uint32_t format;
    uint16_t type;
    uint16_t hdrLen;
    uint32_t maxShdr;
    uint32_t tblOffset;
};
struct IVF_FMM_SHDR {
    uint16_t id;
    uint16_t len;
    uint32_t offset;
    uint32_t dataLen;
};
#pragma pack(pop)
static_assert(sizeof(IVF_FMM_AHDR) == 16 && sizeof(IVF_FMM_SHDR) == 12, "fmm header sizes");

struct IVF_FMM_CTRL {
    uint32_t magic;
    uint16_t align;
    uint16_t count;  // 0xffff until the area header is written
    uint64_t base;
    uint32_t usable;
    uint32_t unused;
};
static_assert(sizeof(IVF_FMM_CTRL) == 24, "control block is 24 bytes");

IVF_FMM_CTRL* ctrlOf(IVF_FMM_HANDLE h) {
    auto* c = static_cast<IVF_FMM_CTRL*>(h);
    if (c == nullptr) {
        IVF_LOG(OSA_LOG_ERR, "param err !!!\n");
        return nullptr;
    }
    if (c->magic != IVF_FMM_MAGIC) {
        IVF_LOG(OSA_LOG_ERR, "magic err !!!\n");
        return nullptr;
    }
    return c;
}

uint8_t* baseOf(IVF_FMM_CTRL* c) {
    return reinterpret_cast<uint8_t*>(c->base);
}

IVF_FMM_AHDR* ahdrOf(IVF_FMM_CTRL* c) {
    auto* a = reinterpret_cast<IVF_FMM_AHDR*>(baseOf(c));
    if (a->format != IVF_FMM_FORMAT || a->hdrLen != 16 || a->tblOffset != 16) {
        DSP_ASSERT_LOG(DSP_MOD_IVF);
        return nullptr;
    }
    return a;
}

IVF_FMM_SHDR* tableOf(IVF_FMM_CTRL* c) {
    return reinterpret_cast<IVF_FMM_SHDR*>(baseOf(c) + 16);
}

// Offset right behind the last registered section, or behind the table.
uint32_t usedEnd(IVF_FMM_CTRL* c, IVF_FMM_AHDR* a) {
    if (c->count == 0 || c->count == 0xffff) return 16 + 12 * a->maxShdr;
    IVF_FMM_SHDR* last = &tableOf(c)[c->count - 1];
    return last->offset + last->dataLen;
}

}  // namespace

extern "C" {

int IVF_fmmCreate(const IVF_FMM_DESC* desc, IVF_FMM_HANDLE* handle) {
    if (desc == nullptr || handle == nullptr || desc->addr == nullptr) {
        IVF_LOG(OSA_LOG_ERR, "param err !!!\n");
        return -1;
    }
    if (desc->size <= 39) {
        IVF_LOG(OSA_LOG_ERR, "mem size err !!!\n");
        return -1;
    }
    uintptr_t start = reinterpret_cast<uintptr_t>(desc->addr);
    uintptr_t ctrl = (start + desc->size - sizeof(IVF_FMM_CTRL)) & ~static_cast<uintptr_t>(7);
    auto* c = reinterpret_cast<IVF_FMM_CTRL*>(ctrl);
    c->magic = IVF_FMM_MAGIC;
    c->align = 8;
    c->count = 0xffff;
    c->base = start;
    c->usable = static_cast<uint32_t>(ctrl - start);
    *handle = c;
    return 0;
}

int IVF_fmmDelete(IVF_FMM_HANDLE handle) {
    IVF_FMM_CTRL* c = ctrlOf(handle);
    if (c == nullptr) return -1;
    c->magic = 0;
    c->align = 0;
    c->count = 0;
    c->base = 0;
    c->usable = 0;
    return 0;
}

int IVF_fmmAddAhdr(IVF_FMM_HANDLE handle, const IVF_FMM_AHDR_INFO* info) {
    IVF_FMM_CTRL* c = ctrlOf(handle);
    if (c == nullptr || info == nullptr) return -1;
    uint64_t need = 16 + 12ull * info->maxShdr;
    if (c->usable < need) {
        IVF_LOG(OSA_LOG_ERR, "mem is not enough !!!\n");
        return -1;
    }
    auto* a = reinterpret_cast<IVF_FMM_AHDR*>(baseOf(c));
    *a = IVF_FMM_AHDR{IVF_FMM_FORMAT, info->type, 16, info->maxShdr, 16};
    std::memset(tableOf(c), 0xff, 12 * info->maxShdr);
    c->count = 0;
    return 0;
}

int IVF_fmmGetAhdr(IVF_FMM_HANDLE handle, IVF_FMM_AHDR_INFO* info) {
    IVF_FMM_CTRL* c = ctrlOf(handle);
    if (c == nullptr || info == nullptr) return -1;
    IVF_FMM_AHDR* a = ahdrOf(c);
    if (a == nullptr) return -1;
    info->type = a->type;
    info->reserved = 0;
    info->maxShdr = a->maxShdr;
    return 0;
}

void* IVF_fmmGetShdrMem(IVF_FMM_HANDLE handle, uint32_t len) {
    IVF_FMM_CTRL* c = ctrlOf(handle);
    if (c == nullptr) return nullptr;
    IVF_FMM_AHDR* a = ahdrOf(c);
    if (a == nullptr || c->count == 0xffff) return nullptr;
    uint32_t cand = usedEnd(c, a);
    uint64_t need = static_cast<uint64_t>(cand) + c->align + len;
    if (need > c->usable) {
        IVF_LOG(OSA_LOG_ERR, "shdr len:%u need:%llu usable:%u\n", len,
                static_cast<unsigned long long>(need), c->usable);
        return nullptr;
    }
    if (c->count >= a->maxShdr || len == 0) return baseOf(c) + cand;
    uint32_t off = (cand + c->align - 1) & ~static_cast<uint32_t>(c->align - 1);
    IVF_FMM_SHDR* e = &tableOf(c)[c->count];
    e->id = 0;
    e->len = 0;
    e->offset = off;
    e->dataLen = len;
    return baseOf(c) + off;
}

int IVF_fmmAddShdr(IVF_FMM_HANDLE handle, const IVF_FMM_SHDR_INFO* info) {
    IVF_FMM_CTRL* c = ctrlOf(handle);
    if (c == nullptr || info == nullptr) return -1;
    IVF_FMM_AHDR* a = ahdrOf(c);
    if (a == nullptr || c->count == 0xffff || c->count >= a->maxShdr) return -1;
    IVF_FMM_SHDR* e = &tableOf(c)[c->count];
    uint64_t off = static_cast<uint64_t>(static_cast<uint8_t*>(info->addr) - baseOf(c));
    if (e->offset != off || e->dataLen < info->len || e->len != 0) {
        DSP_ASSERT_LOG(DSP_MOD_IVF);
        return -1;
    }
    e->id = info->id;
    e->len = 12;
    e->dataLen = info->len;
    c->count++;
    return 0;
}

int IVF_fmmGetShdr(IVF_FMM_HANDLE handle, uint32_t index, IVF_FMM_SHDR_INFO* info) {
    IVF_FMM_CTRL* c = ctrlOf(handle);
    if (c == nullptr || info == nullptr) return -1;
    IVF_FMM_AHDR* a = ahdrOf(c);
    if (a == nullptr) return -1;
    if (index >= a->maxShdr) {
        IVF_LOG(OSA_LOG_ERR, "index err !!!\n");
        return -1;
    }
    IVF_FMM_SHDR* e = &tableOf(c)[index];
    info->id = e->id;
    info->addr = baseOf(c) + e->offset;
    info->len = e->dataLen;
    if (e->id == 0xffff) info->addr = nullptr;  // never registered
    return 0;
}

void* IVF_fmmGetBase(IVF_FMM_HANDLE handle) {
    IVF_FMM_CTRL* c = ctrlOf(handle);
    return c == nullptr ? nullptr : baseOf(c);
}

uint32_t IVF_fmmCalcSize(uint32_t n) {
    return 20 * n + 48;
}

uint32_t IVF_fmmGetTailSize(IVF_FMM_HANDLE handle) {
    auto* c = static_cast<IVF_FMM_CTRL*>(handle);
    return (c != nullptr && c->magic == IVF_FMM_MAGIC ? c->align : 8) + 24;
}

}  // extern "C"
