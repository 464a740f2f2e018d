// Accelerator units: the portable unit "C" and the NEON, VGS and IVE units. A unit runs the
// operators of its kind's record (AlgUnitOps) and the portable ones where its kind brings none.
#ifndef KV_PLUGIN_DATA_ALG_UTILS_ACC_UNIT_H
#define KV_PLUGIN_DATA_ALG_UTILS_ACC_UNIT_H

#include <map>
#include <string>
#include <vector>

#include "plugins/common/data/IAlgUtils.h"

// The platform block every unit points to: configuration copy, handle name and memory handle.
struct AlgUtilsPlatformCtx {
    zvivs_platform_config_t platform_config;
    std::string handle_name;
    void* mem_handle = nullptr;
};

using AlgCapabilityMap = std::map<std::string, bool>;

class AlgUtilsACCUnit : public IAlgUtils {
public:
    explicit AlgUtilsACCUnit(const AlgUtilsPlatformCtx* ctx);
    ~AlgUtilsACCUnit() override;

    // The unit factory: 0 "C", 1 "ARM", 18 "SD_VGS", 20 "SD_IVE"; null (with a warning) for other
    // types.
    static AlgUtilsACCUnit* create(uint32_t type, const AlgUtilsPlatformCtx* ctx);

    int get_capability_table(std::string&) override { return 0; }
    int set_return_accunit(int) override { return 0; }
    int test_algutils(int i) override;
    virtual const AlgCapabilityMap& get_capability_map();
    virtual void before_call() {}
    virtual void after_call() {}

    // Work memory shared by the operator calls of this unit: a buffer of at least `size` bytes, or
    // null.
    zvop_buffer_t update_zvop_buffer(uint64_t size);
    // Host scratch of at least `size` bytes (whole pages) that only grows; null when it cannot.
    uint8_t* update_scratch(size_t size);
    // Releases the word dictionary (a block of the platform's memory handle whose first word is
    // the dictionary's matrix): -1 when there is none, 0 when released, else the free's result,
    // the dictionary then staying set with its matrix already gone.
    int DictDestroy();

    uint32_t accunit_type = 0;
    std::string accunit_name;
    const AlgUtilsPlatformCtx* platform_ctx = nullptr;
    uint64_t run_count[kAlgOpCount] = {};
    double run_time[kAlgOpCount] = {};
    zvop_buffer_t work_buffer = nullptr;
    std::vector<uint8_t> scratch;
    void* dictionary = nullptr;

protected:
    void set_supported(const int* ids, size_t n);

private:
    // The registry of this unit's kind, taken when first asked (the kinds are registered at
    // start-up).
    AlgCapabilityMap m_capability;
};

class AlgUtilsACCUnit_ARM : public AlgUtilsACCUnit {
public:
    explicit AlgUtilsACCUnit_ARM(const AlgUtilsPlatformCtx* ctx);
};

class AlgUtilsACCUnit_SD_VGS : public AlgUtilsACCUnit {
public:
    explicit AlgUtilsACCUnit_SD_VGS(const AlgUtilsPlatformCtx* ctx);
    ~AlgUtilsACCUnit_SD_VGS() override;
    int engine_init(const AlgUtilsPlatformCtx*) { return 0; }
    int engine_deinit() { return 0; }
};

class AlgUtilsACCUnit_SD_IVE : public AlgUtilsACCUnit {
public:
    explicit AlgUtilsACCUnit_SD_IVE(const AlgUtilsPlatformCtx* ctx);
    ~AlgUtilsACCUnit_SD_IVE() override;
    int engine_init(const AlgUtilsPlatformCtx* ctx);
    int engine_deinit();

    // The engine's point-pair table of the affine warp (24 16-bit elements) and its
    // connected-component blob (3052 elements of type 4), both created on first use; the GMM2
    // frame counter, raised before every GMM2 image pair for the unit's lifetime.
    zvop_matrix_t point_pair_matrix = nullptr;
    zvop_matrix_t blob_matrix = nullptr;
    uint64_t gmm2_frame_count = 0;
};

// The registry of a unit type: every key with whether that kind brings its own implementation.
AlgCapabilityMap AlgUtils_BuildCapabilityMap(uint32_t unitType);

#endif
