// The operator handle: a platform that owns the accelerator units of this camera and sends every
// operator to the preferred or first capable unit, the portable unit last.
#ifndef KV_PLUGIN_DATA_ALG_UTILS_PLATFORM_H
#define KV_PLUGIN_DATA_ALG_UTILS_PLATFORM_H

#include <map>
#include <string>
#include <vector>

#include "plugins/common/data/AlgUtilsACCUnit.h"
#include "plugins/common/data/alg_log.h"

class AlgUtilsPlatform : public IAlgUtils {
public:
    static AlgUtilsPlatform* create(const ZVIVS_ALG_Utils_CreatePrm& prm);
    ~AlgUtilsPlatform() override;

    int get_capability_table(std::string& table) override;
    int set_return_accunit(int value) override;
    int test_algutils(int i) override;
    virtual int set_accunit_type(int op, int type);
    virtual int set_accunit(const char* op_name, const char* unit_name);
    virtual int is_accunit_enabled(const ZVIVS_ALG_Utils_CreatePrm& prm, uint32_t type);

    // The two dispatch forms of the operator bodies.
    template <typename Attempt>
    int dispatch_TRY(int id, const char* name, Attempt attempt);
    template <typename Attempt>
    int dispatch_PREF(int id, const char* name, Attempt attempt);
    AlgUtilsACCUnit* find_accunit(int id);
    // A proposal handle prepares its operator's slots when it is made, before its first call.
    void ensure_Proposal() {
        if (!m_slots.Proposal) init_slot(kAlgOp_Proposal);
    }

    std::vector<AlgUtilsACCUnit*> accunits;
    std::map<int, std::vector<int>> preferred_accunits;
    std::string platform_name;
    AlgUtilsPlatformCtx platform_ctx;
    int own_mem_handle = 0;
    int return_accunit_type = 0;
    int run_stat = 0;
    int time_avgnum = 0;
    int stat_call_count = 0;
    double start_time_ms = 0;
    char cost_text[320] = {};

protected:
    AlgUtilsPlatform() = default;
    void init(const ZVIVS_ALG_Utils_CreatePrm& prm, const std::vector<uint32_t>& types,
              const std::map<int, std::vector<uint32_t>>& preferred);
    void deinit();
    void init_slot(int id) override;

private:
    void start_unit_call();
    void flush_run_statistic(AlgUtilsACCUnit* unit, int id);
    void print_run_statistic();
    void print_run_time_average();
};

class AlgUtilsPlatform_NONE : public AlgUtilsPlatform {
public:
    ~AlgUtilsPlatform_NONE() override { deinit(); }

private:
    friend class AlgUtilsPlatform;
};

class AlgUtilsPlatform_SDXX : public AlgUtilsPlatform {
public:
    ~AlgUtilsPlatform_SDXX() override { deinit(); }
    int is_accunit_enabled(const ZVIVS_ALG_Utils_CreatePrm& prm, uint32_t type) override;

private:
    friend class AlgUtilsPlatform;
};

// The platform behind a live operator handle, or null.
AlgUtilsPlatform* algUtilsPlatformOf(void* handle);

template <typename Attempt>
int AlgUtilsPlatform::dispatch_TRY(int id, const char* name, Attempt attempt) {
    uint32_t tried = 0;
    auto run = [&](int index) -> bool {
        AlgUtilsACCUnit* u = accunits[index];
        start_unit_call();
        u->before_call();
        int rc = attempt(u);
        u->after_call();
        if (rc != 0) return false;
        flush_run_statistic(u, id);
        return true;
    };
    auto done = [&](int index) {
        return return_accunit_type ? static_cast<int>(accunits[index]->accunit_type) : 0;
    };
    auto it = preferred_accunits.find(id);
    if (it != preferred_accunits.end()) {
        for (int index : it->second) {
            tried |= 1u << index;
            if (run(index)) return done(index);
        }
    }
    for (int index = 0; index < static_cast<int>(accunits.size()); ++index) {
        if (tried & (1u << index)) continue;
        AlgUtilsACCUnit* u = accunits[index];
        if (!u->op_supported[id] && u->accunit_type != kAccUnitC) continue;
        if (run(index)) return done(index);
    }
    ALG_LOG_AT_FN(1, "Error", name, "TRYALL_ACCUnit_CALL failed.\n");
    return ZVOP_EFAIL;
}

template <typename Attempt>
int AlgUtilsPlatform::dispatch_PREF(int id, const char* name, Attempt attempt) {
    (void)name;
    AlgUtilsACCUnit* u = find_accunit(id);
    if (!u) return ZVOP_EFAIL;
    start_unit_call();
    u->before_call();
    int rc = attempt(u);
    u->after_call();
    flush_run_statistic(u, id);
    if (rc < 0) return rc;
    return return_accunit_type ? static_cast<int>(u->accunit_type) : 0;
}

#endif
