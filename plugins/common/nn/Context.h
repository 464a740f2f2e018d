// The NN device context: which SoC platform the framework runs on and which of its compute
// devices may be used. The only context class of this build is sdxxDevice (one NPU core), whose
// setters accept the one value the platform has and refuse the rest with a warning.
#ifndef KV_PLUGIN_NN_CONTEXT_H
#define KV_PLUGIN_NN_CONTEXT_H

#include <cstdint>
#include <map>

#include "plugins/common/data/zvivs_alg_utils.h"

namespace ZVOP {
namespace NNX {

constexpr uint32_t kContextMagic = 0xFE14AA33u;
constexpr uint32_t kContextMagicDead = 0x01EB55CCu;
// The SoC this copy of the framework is built for: the IDS plug-in's build runs on its own one.
#ifdef KV_NNX_IDS_CONTEXT
constexpr uint32_t kPlatformType = 74;
#else
constexpr uint32_t kPlatformType = 75;
#endif

enum DeviceType : int32_t {
    NNX_DEVICE_ARM = 256,
    NNX_DEVICE_DSP = 768,
    NNX_SPP_NPU = 1280,
    NNX_DEVICE_VGS = 1536,
    NNX_DEVICE_IVE = 1537,
    NNX_DEVICE_1538 = 1538,
};

class Context {
public:
    Context();
    virtual ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    virtual int32_t set_device(int32_t device_type, int32_t value);
    virtual int32_t get_device_status(int32_t device_type, int32_t core);
    virtual int32_t set_chip_id(uint32_t id);
    virtual int32_t get_device_index();
    virtual void activate();
    virtual int32_t set_npu_type(int32_t type);
    virtual int32_t set_npu_sched_policy(int32_t policy);
    virtual int32_t set_npu_mask(uint32_t mask);

    bool isValid() const { return magic == kContextMagic; }
    // The batch the platform configuration asks for (its fourth word); only > 0 counts.
    int32_t platformBatch() const { return static_cast<int32_t>(platform_config.device[1]); }

    zvivs_platform_config_t platform_config;
    uint32_t platform_id = kPlatformType;
    uint32_t device_param = 1;
    std::map<int32_t, int32_t> device_slots;
    uint32_t magic = kContextMagic;

protected:
    // Writes an enable word, switching to explicit unit selection first.
    void setEnableWord(int32_t index, uint32_t value);
};

class sdxxDevice : public Context {
public:
    int32_t set_device(int32_t device_type, int32_t value) override;
    int32_t set_device(int32_t device_type, int32_t enable, uint32_t core_mask);
};

}  // namespace NNX
}  // namespace ZVOP

#endif
