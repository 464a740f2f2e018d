/*
 * Holds the settings of one context and answers which hardware units are switched on. A device
 * type is mapped through device_slots to an index, and the index selects one enable word in
 * platform_config; set_device writes that word and get_device_status reads it back. Until
 * accunit_select becomes 1 the words are ignored and built-in defaults apply. Chip, NPU type, mask
 * and scheduling setters change nothing: they accept at most the one value that already holds and
 * refuse others with a warning. The C entry points create an sdxxDevice, enter it in the handle
 * registry and check that registry again before destroying it.
 */
#include "plugins/common/nn/Context.h"

#include <cstring>
#include <new>

#include "plugins/common/data/src/HandleRegistry.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/zvop_nnx.h"

namespace ZVOP {
namespace NNX {

// These defaults last only for a context created without a configuration; ZVOP_NNX_Ctx_Create
// overwrites the whole structure, byte_size included. device[1] is the batch size, here 1. The -1
// slot makes the NPU count as present without giving it an enable word.
Context::Context() {
    std::memset(&platform_config, 0, sizeof platform_config);
    platform_config.byte_size = sizeof platform_config;
    platform_config.platform_type = kPlatformType;
    platform_config.device[0] = 0;
    platform_config.device[1] = 1;
    device_slots = {
        {NNX_DEVICE_ARM, 1}, {NNX_SPP_NPU, -1}, {NNX_DEVICE_VGS, 3}, {NNX_DEVICE_IVE, 5}};
}

Context::~Context() {
    device_slots.clear();
    magic = kContextMagicDead;
}

void Context::setEnableWord(int32_t index, uint32_t value) {
    zvivs_platform_config_t& c = platform_config;
    // The first write switches the context from implied to explicit units. All six words are
    // seeded first with the defaults get_device_status implies, so that changing one unit leaves
    // the rest as they were: setting index 3 to 0 on a new context turns VGS off while ARM and IVE
    // stay 1.
    if (c.accunit_select != 1) {
        c.accunit_select = 1;
        c.arm_enable = 1;
        c.unit5_enable = 0;
        c.vgs_enable = 1;
        c.unused0 = 0;
        c.ive_enable = 1;
        c.unit22_enable = 1;
    }
    uint32_t* words[7] = {nullptr,    &c.arm_enable, &c.unit5_enable, &c.vgs_enable,
                          &c.unused0, &c.ive_enable, &c.unit22_enable};
    // Entry 0 of the table is null, so the range test is what keeps it from being written through.
    // An index such as -1 writes no word, although the switch to explicit units above has already
    // taken place.
    if (index >= 1 && index <= 6) *words[index] = value;
}

int32_t Context::set_device(int32_t device_type, int32_t value) {
    setEnableWord(device_slots[device_type], static_cast<uint32_t>(value));
    return 0;
}

// Returns the masked bit itself and not 0 or 1: a word of 4 asked for core 2 gives 4, and core 31
// gives a negative number. Compare with 0 instead of 1. The NPU is answered before the lookup,
// because its slot has no word.
int32_t Context::get_device_status(int32_t device_type, int32_t core) {
    if (device_type == NNX_SPP_NPU) return 1;
    auto it = device_slots.find(device_type);
    if (it == device_slots.end()) {
        NNX_LOGW_FN("get_device_status", "platform %d not support device_type(%d), please check!\n",
                    static_cast<int>(platform_id), device_type);
        return ZVOP_NNX_EFAIL;
    }
    const zvivs_platform_config_t& c = platform_config;
    const bool explicit_units = c.accunit_select == 1;
    uint32_t w;
    switch (it->second) {
        case 1:
            w = explicit_units ? c.arm_enable : 1;
            break;
        case 2:
            // Slots 2 and 4 are off by default, whereas the other four count as 1, that is, on for
            // core 0 only.
            if (!explicit_units) return 0;
            w = c.unit5_enable;
            break;
        case 3:
            w = explicit_units ? c.vgs_enable : 1;
            break;
        case 4:
            if (!explicit_units) return 0;
            w = c.unused0;
            break;
        case 5:
            w = explicit_units ? c.ive_enable : 1;
            break;
        case 6:
            w = explicit_units ? c.unit22_enable : 1;
            break;
        default:
            w = 0xFFFFFFFFu;
            break;
    }
    // The mask keeps the shift below 32, since a larger shift would be undefined; core 33
    // therefore reads bit 1.
    return static_cast<int32_t>(w & (1u << (static_cast<uint32_t>(core) & 31u)));
}

int32_t Context::set_chip_id(uint32_t id) {
    if (id == 0) return 0;
    NNX_LOGW_FN("set_chip_id",
                "platform %d only support soc mode, so set chip id(%u) doesn't work\n",
                static_cast<int>(platform_id), id);
    return ZVOP_NNX_EFAIL;
}

int32_t Context::get_device_index() {
    return 0;
}

void Context::activate() {
    (void)get_device_index();  // device selection has nothing to do on this platform
}

int32_t Context::set_npu_type(int32_t type) {
    if (type == NNX_SPP_NPU) return 0;
    NNX_LOGW_FN("set_npu_type",
                "platform %d only have type NNX_SPP_NPU, so set npu-type (%d) doesn't work\n",
                static_cast<int>(platform_id), type);
    return ZVOP_NNX_EFAIL;
}

int32_t Context::set_npu_sched_policy(int32_t policy) {
    NNX_LOGW_FN("set_npu_sched_policy",
                "platform %d don't support setting sched mode , so set npu-sched-policy (%d) "
                "doesn't work\n",
                static_cast<int>(platform_id), policy);
    return ZVOP_NNX_EFAIL;
}

int32_t Context::set_npu_mask(uint32_t mask) {
    if (mask == 1) return 0;
    NNX_LOGW_FN("set_npu_mask",
                "platform %d only have one npu core , so set npu-mask(0x%x) doesn't work\n",
                static_cast<int>(platform_id), mask);
    return ZVOP_NNX_EFAIL;
}

int32_t sdxxDevice::set_device(int32_t device_type, int32_t value) {
    // A core mask of 0 passes the one-bit test in the overload below.
    return set_device(device_type, value, 0);
}

int32_t sdxxDevice::set_device(int32_t device_type, int32_t enable, uint32_t core_mask) {
    // Subtracting 1 and masking clears the lowest set bit, so the result is 0 for no bit or a
    // single one: 4 & 3 = 0 passes, 6 & 5 = 4 does not.
    const bool one_bit = (core_mask & (core_mask - 1)) == 0;
    if (!one_bit && device_type != NNX_DEVICE_DSP) {
        NNX_LOGE_FN("set_device",
                    "platform %d: core_mask(0x%x) can only set bit0 when device_type is not dsp\n",
                    static_cast<int>(platform_id), core_mask);
        return ZVOP_NNX_EFAIL;
    }
    switch (device_type) {
        case NNX_DEVICE_ARM:
        case NNX_DEVICE_VGS:
        case NNX_DEVICE_IVE:
        case NNX_DEVICE_1538:
            setEnableWord(device_slots[device_type], static_cast<uint32_t>(enable));
            return 0;
        case NNX_SPP_NPU:
            // The enable flag is ignored for the NPU; the call only puts device[0] back to 0.
            platform_config.device[0] = 0;
            return 0;
        case NNX_DEVICE_DSP:
            setEnableWord(device_slots[NNX_DEVICE_DSP], enable ? core_mask : 0);
            return 0;
        default:
            return 0;
    }
}

}  // namespace NNX
}  // namespace ZVOP

using ZVOP::NNX::Context;

extern "C" int32_t ZVOP_NNX_Ctx_Create(zvop_ctx_t* ctx, zvivs_platform_config_t* config) {
    const char* fn = "ZVOP_NNX_Ctx_Create";
    if (!ctx || !config) return ZVOP_NNX_EFAIL;
    // Rewrites the caller's own structure, so a caller that must keep its value has to pass a
    // copy.
    if (config->platform_type == 10) config->platform_type = 9;
    // A different platform type only draws a warning; the context is still created and keeps that
    // type in platform_id.
    if (config->platform_type != ZVOP::NNX::kPlatformType)
        NNX_LOGW_FN(fn, "platform_config.platform_type:%d is not equal to PLATFORM_TYPE:%d\n",
                    static_cast<int>(config->platform_type),
                    static_cast<int>(ZVOP::NNX::kPlatformType));
    Context* c = new (std::nothrow) ZVOP::NNX::sdxxDevice;
    if (!c) {
        NNX_LOGE_FN(fn, "Construct Context obj failed\n");
        return ZVOP_NNX_EFAIL;
    }
    c->platform_config = *config;
    c->platform_id = config->platform_type;
    c->device_param = config->device[1];
    kvdata::registerHandle(c, kvdata::HandleKind::NnContext);
    *ctx = c;
    return 0;
}

extern "C" int32_t ZVOP_NNX_Ctx_Destroy(zvop_ctx_t ctx) {
    // Looked up before it is read: a foreign or freed pointer is never dereferenced.
    Context* c = static_cast<Context*>(ctx);
    if (!kvdata::isLiveHandle(c, kvdata::HandleKind::NnContext) || !c->isValid()) {
        NNX_LOGE_FN("ZVOP_NNX_Ctx_Destroy", "param platform_context is null or invalid\n");
        return ZVOP_NNX_EFAIL;
    }
    // Taken out of the registry before the memory is freed, so a second destroy of the same
    // pointer fails at the lookup.
    kvdata::unregisterHandle(c);
    delete c;
    return 0;
}
