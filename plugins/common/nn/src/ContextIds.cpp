// The IDS build's context entry points and section reader (KV_NNX_IDS_CONTEXT); the other build
// compiles this file empty.
#ifdef KV_NNX_IDS_CONTEXT

#include <cstring>
#include <new>

#include "plugins/common/data/src/HandleRegistry.h"
#include "plugins/common/nn/Context.h"
#include "plugins/common/nn/ModelParser.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/zvop_nnx_ids.h"
#include "plugins/common/os/zvivs_utils_mem.h"

using ZVOP::NNX::Context;

namespace {

// A live context of this framework, or null after the error line.
Context* contextOf(zvop_ctx_t ctx, const char* fn) {
    auto* c = static_cast<Context*>(ctx);
    // The order matters: isValid reads the object, so it may run only after the registry has
    // confirmed that the pointer is live.
    if (!c || !kvdata::isLiveHandle(c, kvdata::HandleKind::NnContext) || !c->isValid()) {
        NNX_LOGE_FN(fn, "input ctx is null\n");
        return nullptr;
    }
    return c;
}

// Asks for presence only. The NPU's slot value is -1 and still counts as present.
bool hasDevice(const Context& c, int32_t device) {
    return c.device_slots.count(device) != 0;
}

}  // namespace

extern "C" int32_t ZVOP_NNX_Ctx_CreateDefault(zvop_ctx_t* ctx) {
    if (!ctx) return ZVOP_NNX_EFAIL;
    // The configuration stays as the constructor set it, with a batch size of 1. It has to be an
    // sdxxDevice, because ZVOP_NNX_Ctx_SetDevice casts to that type without a check.
    Context* c = new (std::nothrow) ZVOP::NNX::sdxxDevice;
    if (!c) {
        NNX_LOGE_FN("ZVOP_NNX_Ctx_CreateDefault", "Construct Context obj failed\n");
        return ZVOP_NNX_EFAIL;
    }
    kvdata::registerHandle(c, kvdata::HandleKind::NnContext);
    *ctx = c;
    return 0;
}

// Hands out a pointer into the context, not a copy: writes take effect in the context directly,
// and the pointer dies with it. A batch size written this way leaves device_param unchanged, so
// ZVOP_NNX_Ctx_SetBatchSize is the way to change it.
extern "C" zvivs_platform_config_t* ZVOP_NNX_Ctx_GetCfg(zvop_ctx_t ctx) {
    Context* c = contextOf(ctx, "ZVOP_NNX_Ctx_GetCfg");
    return c ? &c->platform_config : nullptr;
}

extern "C" int32_t ZVOP_NNX_Ctx_SetBatchSize(zvop_ctx_t ctx, int32_t batch_size) {
    const char* fn = "ZVOP_NNX_Ctx_SetBatchSize";
    Context* c = contextOf(ctx, fn);
    if (!c) return ZVOP_NNX_EFAIL;
    if (batch_size <= 0) {
        NNX_LOGE_FN(fn, "param batch_size:%d <= 0\n", batch_size);
        return ZVOP_NNX_EFAIL;
    }
    // The batch size is kept in two places that must agree, as ZVOP_NNX_Ctx_Create also leaves
    // them. An engine copies platform_config when it is created, so a later change here does not
    // reach an existing engine.
    c->platform_config.device[1] = static_cast<uint32_t>(batch_size);
    c->device_param = static_cast<uint32_t>(batch_size);
    return 0;
}

extern "C" int32_t ZVOP_NNX_Ctx_SetDevice(zvop_ctx_t ctx, int32_t device, int32_t switch_flag,
                                          uint32_t arg) {
    const char* fn = "ZVOP_NNX_Ctx_SetDevice";
    Context* c = contextOf(ctx, fn);
    if (!c) return ZVOP_NNX_EFAIL;
    if (device == ZVOP_NNX_SPP_NPU) {
        // Without an NPU the request counts as done, whatever the flag, and nothing is changed.
        if (!hasDevice(*c, ZVOP_NNX_SPP_NPU)) return 0;
        // With a single NPU, switching it off is refused, since no second one could take over.
        if (!hasDevice(*c, ZVOP_NNX_SPP_NPU1) && switch_flag == 0) {
            NNX_LOGE_FN(fn, "platform only support 1 npu , not support switch_flag==0\n");
            return ZVOP_NNX_EFAIL;
        }
    }
    // Must come before set_device, which indexes device_slots with operator[] and would add an
    // entry for a type the map lacks.
    if (!hasDevice(*c, device)) return ZVOP_NNX_EFAIL;
    if (switch_flag != 0 && switch_flag != 1) {
        NNX_LOGE_FN(fn, "switch_flag is %d which only support 0/1\n", switch_flag);
        return ZVOP_NNX_EFAIL;
    }
    // The cast holds because both create functions build an sdxxDevice. It is needed to reach the
    // overload with a third argument, where arg serves as the core mask.
    return static_cast<ZVOP::NNX::sdxxDevice*>(c)->set_device(device, switch_flag, arg);
}

extern "C" int32_t ZVOP_NNX_Ctx_SetChipId(zvop_ctx_t ctx, uint32_t chip_id) {
    Context* c = contextOf(ctx, "ZVOP_NNX_Ctx_SetChipId");
    return c ? c->set_chip_id(chip_id) : ZVOP_NNX_EFAIL;
}

extern "C" int32_t ZVOP_NNX_Ctx_SetNpuType(zvop_ctx_t ctx, int32_t npu_type) {
    Context* c = contextOf(ctx, "ZVOP_NNX_Ctx_SetNpuType");
    if (!c) return ZVOP_NNX_EFAIL;
    // Asking for the NPU on a context that has none is accepted as a no-op; other types go on to
    // the context, which refuses them.
    if (npu_type == ZVOP_NNX_SPP_NPU && !hasDevice(*c, ZVOP_NNX_SPP_NPU)) return 0;
    return c->set_npu_type(npu_type);
}

extern "C" int32_t ZVOP_NNX_Ctx_SetNpuSchedPolicy(zvop_ctx_t ctx, int32_t policy) {
    const char* fn = "ZVOP_NNX_Ctx_SetNpuSchedPolicy";
    Context* c = contextOf(ctx, fn);
    if (!c) return ZVOP_NNX_EFAIL;
    if (!hasDevice(*c, ZVOP_NNX_SPP_NPU)) {
        NNX_LOGW_FN(fn, "This chip doesn't support npu sched_policy setting!!!\n");
        return ZVOP_NNX_EFAIL;
    }
    return c->set_npu_sched_policy(policy);
}

extern "C" int32_t ZVOP_NNX_Ctx_SetNpuMask(zvop_ctx_t ctx, uint32_t core_mask) {
    const char* fn = "ZVOP_NNX_Ctx_SetNpuMask";
    Context* c = contextOf(ctx, fn);
    if (!c) return ZVOP_NNX_EFAIL;
    // Tested here so that a context without an NPU gets its own message; with one, the context
    // accepts only mask 1.
    if (!hasDevice(*c, ZVOP_NNX_SPP_NPU)) {
        NNX_LOGW_FN(fn, "This chip doesn't support npu core_mask setting!!!\n");
        return ZVOP_NNX_EFAIL;
    }
    return c->set_npu_mask(core_mask);
}

namespace ZVOP {
namespace NNX {

// Copies length bytes from offset into a new 64-byte aligned buffer. If both sources are given,
// the file wins and mem is ignored. On success the caller owns the buffer and frees it through the
// same allocator; on failure *out is left untouched.
int32_t allocAndReadFile(void* allocator, FILE* file, const void* mem, uint64_t mem_size,
                         uint64_t offset, uint64_t length, void** out) {
    const char* fn = "allocAndReadFile";
    if (!file && !mem) {
        NNX_LOGE_FN(fn, "input file handle is NULL  and  mem is NULL\n");
        return ZVOP_NNX_EFAIL;
    }
    uint64_t size = mem_size;
    if (file) {
        // The file's size is measured by seeking to its end, so mem_size plays no part for a file.
        // The caller's file position is lost.
        if (fseeko(file, 0, SEEK_END) != 0) {
            NNX_LOGE_FN(fn, "fseek end failed\n");
            return ZVOP_NNX_EFAIL;
        }
        const off_t end = ftello(file);
        if (end <= 0) {
            NNX_LOGE_FN(fn, "file size is illegal\n");
            return ZVOP_NNX_EFAIL;
        }
        size = static_cast<uint64_t>(end);
    }
    // Checked before anything is taken, without overflow of offset + length.
    if (offset > size || length > size - offset) {
        // With a size of 100 and an offset of 90, a length of 10 passes and a length of 20 is
        // refused, because only 10 bytes remain.
        NNX_LOGE_FN(fn,
                    "offset(%llu) + size(%llu) is over than file size(%lld), suggestion:1.you can "
                    "try to check whether the key file is right!2.check whether has bound "
                    "violation problems\n",
                    static_cast<unsigned long long>(offset),
                    static_cast<unsigned long long>(length), static_cast<long long>(size));
        return ZVOP_NNX_EFAIL;
    }
    // The size measurement left the position at the end of the file, so it has to be moved back
    // before the read.
    if (file && fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) {
        NNX_LOGE_FN(fn, "offset(%llu) is out of file size\n",
                    static_cast<unsigned long long>(offset));
        return ZVOP_NNX_EFAIL;
    }
    auto h = static_cast<ZVIVS_SDK_Utils_MemHndl>(allocator);
    // Where size_t has 32 bits, a 64-bit length would be cut by the cast and give too small a
    // buffer. Such a length takes the same path as a failed allocation.
    void* buf = length <= SIZE_MAX
                    ? ZVIVS_SDK_Utils_Mem_CallocAllignCpu(h, static_cast<size_t>(length), 64)
                    : nullptr;
    if (!buf) {
        NNX_LOGE_FN(fn, "alloc bytes(%llu) failed\n", static_cast<unsigned long long>(length));
        return ZVOP_NNX_EFAIL;
    }
    if (!file) {
        // The range check above guarantees that these bytes lie within mem_size.
        std::memcpy(buf, static_cast<const uint8_t*>(mem) + offset, static_cast<size_t>(length));
        *out = buf;
        return 0;
    }
    const size_t got = std::fread(buf, 1, static_cast<size_t>(length), file);
    // The file can still deliver less than its measured size, for instance on a read error. A
    // partial section is freed and never handed out.
    if (got != length) {
        NNX_LOGE_FN(fn, "Read %lld bytes which is expected %llu bytes \n",
                    static_cast<long long>(got), static_cast<unsigned long long>(length));
        ZVIVS_SDK_Utils_Mem_FreeCpu(h, buf);
        return ZVOP_NNX_EFAIL;
    }
    *out = buf;
    return 0;
}

}  // namespace NNX
}  // namespace ZVOP

#endif  // KV_NNX_IDS_CONTEXT
