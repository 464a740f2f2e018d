/*
 * Runs algorithm operators on the compute units that a platform handle owns. create builds the
 * platform, and init makes its units and turns preferred unit types into positions in accunits. An
 * operator method fills its function slot on first use through init_slot; the platform's slot
 * leads to a dispatch function, which goes on to the same operator's slot in a unit. find_accunit
 * holds the rule for choosing a unit, and set_accunit and set_accunit_type change its first
 * choice. Call counts and times are kept per unit and operator and reported while calls go by and
 * again in deinit.
 */
#include "plugins/common/data/AlgUtilsPlatform.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>

#include "plugins/common/data/AlgUtilsOperatorTable.h"
#include "plugins/common/data/src/DataMem.h"
#include "plugins/common/data/src/HandleRegistry.h"

namespace {

// Portable bodies that no library brought yet: the unit cannot run the operator.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define KV_ALG_NOT_SUPPORTED(name, id, kind, params, args)                     \
    __attribute__((noipa)) int notSupported_##name KV_ALG_SELF_PARAMS params { \
        (void)self;                                                            \
        return ZVOP_EFAIL;                                                     \
    }                                                                          \
    __attribute__((noipa)) int incorrect_##name KV_ALG_SELF_PARAMS params {    \
        (void)self;                                                            \
        return ZVOP_EFAIL;                                                     \
    }
// The two failing bodies of an operator do the same, yet their addresses must differ: the operator
// methods recognise incorrect_ by its address, and noipa keeps the compiler from folding both into
// one function.
KV_ALG_OPS(KV_ALG_NOT_SUPPORTED)
#undef KV_ALG_NOT_SUPPORTED
#pragma GCC diagnostic pop

#define KV_ALG_UNIT_ARGS(...) (u, __VA_ARGS__)
#define KV_ALG_DISPATCH(name, id, kind, params, args)                                              \
    int dispatch_##name KV_ALG_SELF_PARAMS params {                                                \
        auto* p = static_cast<AlgUtilsPlatform*>(self);                                            \
        return p->dispatch_##kind(                                                                 \
            id, #name, [&](AlgUtilsACCUnit* u) { return u->m_slots.name KV_ALG_UNIT_ARGS args; }); \
    }
KV_ALG_OPS(KV_ALG_DISPATCH)
#undef KV_ALG_DISPATCH

double nowMs() {
    // Wall-clock time in milliseconds: 2 s and 500000 ns give 2000.5. The statistics below use the
    // difference of two readings.
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec * 0.000001;
}

int envInt(const char* name) {
    // An unset variable and a text that does not start with a number both give 0, which init takes
    // as switched off.
    const char* v = std::getenv(name);
    return v ? static_cast<int>(std::strtol(v, nullptr, 10)) : 0;
}

const std::vector<uint32_t> kUnitsNone = {0};
// The order matters: find_accunit takes the first unit that supports an operator and otherwise the
// last one, so type 0, which the SDXX settings cannot disable, stands at the end.
const std::vector<uint32_t> kUnitsSdxx = {18, 5, 20, 21, 1, 0};
const std::map<int, std::vector<uint32_t>> kPreferredNone = {};
// Operator id to unit types, best first. init drops types that have no unit: with units 18, 20, 1
// and 0 created in this order, id 16 with {5, 1, 20} becomes the positions {2, 1}, and
// find_accunit picks the unit of type 1.
const std::map<int, std::vector<uint32_t>> kPreferredSdxx = {
    {0, {18}},        {5, {22, 1}},  {6, {22, 1}},     {7, {1}},         {8, {1}},
    {9, {5, 20}},     {13, {1}},     {15, {1, 20}},    {16, {5, 1, 20}}, {18, {1, 20}},
    {20, {5, 1, 20}}, {22, {1, 20}}, {23, {5, 1, 20}}, {24, {5, 1, 20}}, {26, {18, 5, 20}},
    {28, {18, 5}},    {33, {1}},     {34, {1, 20}},    {38, {1, 20}},    {40, {22, 1}},
    {41, {1, 20}},    {42, {1}},     {48, {0}},        {67, {1, 20}},    {68, {20}},
    {69, {20}},       {70, {20, 0}}, {71, {20}},       {72, {20, 0}},    {73, {20, 0}},
    {87, {20}},
};

void timeCost(char* buffer, int size, bool stop) {
    if (size <= 0) return;
    // The tail of the buffer keeps the clock readings between the start call and the stop call, so
    // both must pass the same buffer and size, and the tail must stay untouched in between.
    uintptr_t end = reinterpret_cast<uintptr_t>(buffer) + static_cast<uintptr_t>(size);
    uintptr_t recAddr = (end - 128) & ~static_cast<uintptr_t>(15);
    // Text may fill only the part before the readings. A 256-byte buffer on a 16-byte boundary has
    // 128 bytes for text; one of 128 bytes or fewer has none.
    int textLen = static_cast<int>(recAddr - reinterpret_cast<uintptr_t>(buffer));
    if (textLen <= 0) {
        std::snprintf(buffer, static_cast<size_t>(size), "buffer is small");
        return;
    }
    auto* rec = reinterpret_cast<timespec*>(recAddr);
    const clockid_t clocks[3] = {CLOCK_REALTIME, CLOCK_PROCESS_CPUTIME_ID, CLOCK_THREAD_CPUTIME_ID};
    // Start readings go to even entries and stop readings to odd ones, so each clock has its pair
    // side by side.
    for (int c = 0; c < 3; ++c) clock_gettime(clocks[c], &rec[c * 2 + (stop ? 1 : 0)]);
    if (!stop) {
        std::snprintf(buffer, static_cast<size_t>(textLen), "clock started");
        return;
    }
    // The nanosecond difference may be negative and the sum still holds: from 1.9 s to 2.1 s it is
    // 1000 - 800 = 200 ms.
    double ms[3];
    for (int c = 0; c < 3; ++c)
        ms[c] = (rec[c * 2 + 1].tv_sec - rec[c * 2].tv_sec) * 1000.0 +
                (rec[c * 2 + 1].tv_nsec - rec[c * 2].tv_nsec) * 0.000001;
    std::snprintf(buffer, static_cast<size_t>(textLen),
                  "real: %.6lf ms, proc: %.6lf ms, thrd: %.6lf ms", ms[0], ms[1], ms[2]);
}

const char* operatorName(int id) {
    // The result goes into a %s of the log calls, so it must not be null.
    const char* n = AlgUtils_OperatorName(id);
    return n ? n : "Unknown Operator";
}

}  // namespace

#define STAT_LOG(fn, ...) \
    alg_log_print("AlgBaseFunc", "Statistic", __FILE__, __LINE__, fn, __VA_ARGS__)

IAlgUtils::IAlgUtils() {
    // No operator counts as supported until its flag is set; the scan in find_accunit passes over
    // units whose flag is not 1.
    std::memset(op_supported, 0, sizeof op_supported);
}

IAlgUtils::~IAlgUtils() = default;

// A slot is resolved on the first call and then kept, so a function table registered later no
// longer reaches that operator on this object. A slot that is still empty or holds incorrect_ is
// logged and fails here, before any unit is involved.
#define KV_ALG_METHOD_BODY(name, id, kind, params, args)                      \
    int IAlgUtils::name params {                                              \
        if (!m_slots.name) init_slot(id);                                     \
        IAlgUtils* self = this;                                               \
        if (!m_slots.name || m_slots.name == &incorrect_##name) {             \
            ALG_LOG_AT_FN(1, "Error", #name, "Incorrect function pointer\n"); \
            return ZVOP_EFAIL;                                                \
        }                                                                     \
        return m_slots.name KV_ALG_SELF_ARGS args;                            \
    }
KV_ALG_OPS(KV_ALG_METHOD_BODY)
#undef KV_ALG_METHOD_BODY

void AlgUtilsPlatform::init_slot(int id) {
    // Fills one operator's slot in the platform and in all its units together, so a unit's slot is
    // ready when dispatch reaches it. platform_name must be set by then: under another name the
    // platform slot becomes incorrect_ and stays so, because the methods resolve only empty slots.
    const AlgUnitOps& builtin = AlgUtils_BuiltinPortableOps();
    const AlgUnitOps* portableOverride = AlgUtils_GetUnitOps(kAccUnitC);
    const bool known = platform_name == "SDXX" || platform_name == "NONE";
    // The portable body is the registered one, else the built-in one, else notSupported_. ARM,
    // SDVGS and SDIVE units use their own body first and fall back on the portable one; a unit of
    // a further kind gets incorrect_. CRC32 on an ARM unit, with nothing registered for it,
    // therefore ends in the built-in body.
    switch (id) {
#define KV_ALG_INIT(name, opid, kind, params, args)                                                \
    case opid: {                                                                                   \
        m_slots.name = known ? &dispatch_##name : &incorrect_##name;                               \
        name##_fn portable = (portableOverride && portableOverride->name) ? portableOverride->name \
                             : builtin.name                               ? builtin.name           \
                                                                          : &notSupported_##name;                                \
        for (AlgUtilsACCUnit * u : accunits) {                                                     \
            uint32_t t = u->accunit_type;                                                          \
            if (t == kAccUnitC) {                                                                  \
                u->m_slots.name = portable;                                                        \
            } else if (t == kAccUnitARM || t == kAccUnitSDVGS || t == kAccUnitSDIVE) {             \
                const AlgUnitOps* own = AlgUtils_GetUnitOps(t);                                    \
                u->m_slots.name = (own && own->name) ? own->name : portable;                       \
            } else {                                                                               \
                u->m_slots.name = &incorrect_##name;                                               \
            }                                                                                      \
        }                                                                                          \
        break;                                                                                     \
    }
        KV_ALG_OPS(KV_ALG_INIT)
#undef KV_ALG_INIT
        default:
            break;
    }
}

// Any non-zero platform_type selects SDXX. platform_config must not be null, as it is read at
// once. Registration comes last, after init and the platform name, so the handle is not announced
// before the platform can take calls.
AlgUtilsPlatform* AlgUtilsPlatform::create(const ZVIVS_ALG_Utils_CreatePrm& prm) {
    AlgUtilsPlatform* p;
    const bool sdxx = prm.platform_config->platform_type != 0;
    if (sdxx)
        p = new AlgUtilsPlatform_SDXX();
    else
        p = new AlgUtilsPlatform_NONE();
    try {
        p->init(prm, sdxx ? kUnitsSdxx : kUnitsNone, sdxx ? kPreferredSdxx : kPreferredNone);
    } catch (...) {
        // The variants' destructors run deinit; a half-built platform has nothing it must report.
        for (AlgUtilsACCUnit* u : p->accunits) delete u;
        // Emptied so that deinit does not delete the same units again. own_mem_handle stays as it
        // is, so deinit still frees a memory handle that init had made.
        p->accunits.clear();
        p->run_stat = p->time_avgnum = 0;
        delete p;
        throw;
    }
    p->platform_name = sdxx ? "SDXX" : "NONE";
    kvdata::registerHandle(p, kvdata::HandleKind::AlgUtils);
    return p;
}

AlgUtilsPlatform::~AlgUtilsPlatform() {
    kvdata::unregisterHandle(this);
}

// Turns a raw handle back into its platform. The address is looked up in the registry before the
// object is touched, and the result is null unless it is registered there as a live AlgUtils
// handle.
AlgUtilsPlatform* algUtilsPlatformOf(void* handle) {
    if (!kvdata::isLiveHandle(handle, kvdata::HandleKind::AlgUtils)) return nullptr;
    return static_cast<AlgUtilsPlatform*>(static_cast<IAlgUtils*>(handle));
}

void AlgUtilsPlatform::init(const ZVIVS_ALG_Utils_CreatePrm& prm,
                            const std::vector<uint32_t>& types,
                            const std::map<int, std::vector<uint32_t>>& preferred) {
    // The units are created with the address of platform_ctx, so its fields are filled before the
    // first unit is made.
    std::memcpy(&platform_ctx.platform_config, prm.platform_config,
                sizeof platform_ctx.platform_config);
    if (prm.handle_name) platform_ctx.handle_name = prm.handle_name;
    platform_ctx.mem_handle = prm.mem_handle;
    // A memory handle from the caller is used but not owned; only one made here sets
    // own_mem_handle, which tells deinit to delete it. Its name has at most 13 + 114 = 127
    // characters, with spaces turned into underscores.
    if (!platform_ctx.mem_handle) {
        std::string name = "AlgUtilsHndl_" + platform_ctx.handle_name.substr(0, 114);
        for (char& c : name)
            if (c == ' ') c = '_';
        platform_ctx.mem_handle = kvdata::createMemHandle(name.c_str());
        if (platform_ctx.mem_handle) own_mem_handle = 1;
    }
    // A 0 in prm leaves the decision to the environment, so passing 0 does not switch the report
    // off while the variable is set.
    run_stat = prm.run_stat ? static_cast<int>(prm.run_stat) : envInt("ZVIVS_ALG_UTILS_RUN_STAT");
    time_avgnum =
        prm.time_avgnum ? static_cast<int>(prm.time_avgnum) : envInt("ZVIVS_ALG_UTILS_TIME_AVGNUM");
    // A repeated init keeps the units and preferences it finds; the stored positions would not fit
    // a changed list.
    if (!accunits.empty()) return;
    for (uint32_t t : types) {
        if (!is_accunit_enabled(prm, t)) continue;
        AlgUtilsACCUnit* u = AlgUtilsACCUnit::create(t, &platform_ctx);
        // A null unit is simply skipped, since delete ignores null; a unit beyond the 32nd is
        // deleted right away.
        if (u && accunits.size() < 32)
            accunits.push_back(u);
        else
            delete u;
    }
    for (const auto& entry : preferred) {
        std::vector<int> indices;
        for (uint32_t t : entry.second) {
            for (size_t i = 0; i < accunits.size(); ++i) {
                if (accunits[i]->accunit_type == t) {
                    indices.push_back(static_cast<int>(i));
                    break;
                }
            }
        }
        // An operator whose preferred types all lack a unit gets no entry and is left to the scan
        // in find_accunit.
        if (!indices.empty()) preferred_accunits[entry.first] = indices;
    }
}

// The reports read the units' counters, so they come before the deletes. The units go before the
// memory handle, because the context they were given holds it. Clearing accunits and
// own_mem_handle leaves a second call nothing to free.
void AlgUtilsPlatform::deinit() {
    if (run_stat) print_run_statistic();
    if (time_avgnum) print_run_time_average();
    for (AlgUtilsACCUnit* u : accunits) delete u;
    accunits.clear();
    if (own_mem_handle == 1) {
        if (kvdata::deleteMemHandle(platform_ctx.mem_handle) != 0)
            ALG_LOG_AT_FN(1, "Error", "deinit", "SDK_Utils_Mem_Delete Failed.\n");
        platform_ctx.mem_handle = nullptr;
        own_mem_handle = 0;
    }
}

int AlgUtilsPlatform::is_accunit_enabled(const ZVIVS_ALG_Utils_CreatePrm&, uint32_t) {
    return 1;
}

// With accunit_select at 1 the caller's flags decide; with other values types 1, 18, 20 and 22 are
// on and 5 is off. Type 0 is on either way, which keeps a unit to fall back on, and unlisted types
// are off. By default the SDXX list thus shrinks to 18, 20, 1 and 0.
int AlgUtilsPlatform_SDXX::is_accunit_enabled(const ZVIVS_ALG_Utils_CreatePrm& prm, uint32_t type) {
    const zvivs_platform_config_t& c = *prm.platform_config;
    const bool select = c.accunit_select == 1;
    switch (type) {
        case 0:
            return 1;
        case 1:
            return select ? c.arm_enable != 0 : 1;
        case 5:
            return select ? c.unit5_enable != 0 : 0;
        case 18:
            return select ? c.vgs_enable != 0 : 1;
        case 20:
            return select ? c.ive_enable != 0 : 1;
        case 22:
            return select ? c.unit22_enable != 0 : 1;
        default:
            return 0;
    }
}

int AlgUtilsPlatform::set_return_accunit(int value) {
    return_accunit_type = value;
    return 0;
}

int AlgUtilsPlatform::test_algutils(int i) {
    for (AlgUtilsACCUnit* u : accunits) u->test_algutils(i);
    return 0;
}

// Pins an operator to the first unit of the given type, replacing its whole preference list. The
// position stays right because units are added only in init and removed only at teardown.
int AlgUtilsPlatform::set_accunit_type(int op, int type) {
    for (size_t i = 0; i < accunits.size(); ++i) {
        if (accunits[i]->accunit_type == static_cast<uint32_t>(type)) {
            preferred_accunits[op] = {static_cast<int>(i)};
            return 0;
        }
    }
    std::printf("platform not support accunit_type:%d\n", type);
    return ZVOP_EFAIL;
}

int AlgUtilsPlatform::set_accunit(const char* op_name, const char* unit_name) {
    if (!op_name || !unit_name) return ZVOP_EFAIL;
    int id = AlgUtils_OperatorId(op_name);
    if (id < 0) {
        ALG_LOG_AT_FN(1, "Error", "set_accunit", "Failed to find operator %s\n", op_name);
        return ZVOP_EFAIL;
    }
    for (size_t i = 0; i < accunits.size(); ++i) {
        AlgUtilsACCUnit* u = accunits[i];
        if (u->accunit_name != unit_name) continue;
        // init_slot gives the portable unit a body for each operator, so its flags are not asked;
        // another unit must have the operator marked as supported.
        if (u->accunit_type != kAccUnitC && u->op_supported[id] == 0) {
            ALG_LOG_AT_FN(1, "Error", "set_accunit",
                          "Operator %s is not optimized for accunit %s\n", op_name, unit_name);
            return ZVOP_EFAIL;
        }
        preferred_accunits[id] = {static_cast<int>(i)};
        return 0;
    }
    // On an unknown unit name the log lists the names this handle does have, joined by slashes.
    std::string names;
    for (size_t i = 0; i < accunits.size(); ++i)
        names += (i ? "/" : "") + accunits[i]->accunit_name;
    ALG_LOG_AT_FN(1, "Error", "set_accunit", "Failed to find accunit %s in handle %s\n", unit_name,
                  platform_ctx.handle_name.c_str());
    ALG_LOG_AT_FN(1, "Error", "set_accunit", "Now Supported accunits: %s.\n", names.c_str());
    return ZVOP_EFAIL;
}

// Appends comma-separated text to what the string already holds: one column per unit and one row
// per operator in the first unit's map. Without units the string stays as it was and the result is
// still 0.
int AlgUtilsPlatform::get_capability_table(std::string& table) {
    if (accunits.empty()) return 0;
    table += "Function,";
    for (AlgUtilsACCUnit* u : accunits) table += u->accunit_name + ",";
    table += "\n";
    const AlgCapabilityMap& keys = accunits[0]->get_capability_map();
    for (const auto& entry : keys) {
        table += entry.first + ",";
        for (AlgUtilsACCUnit* u : accunits) {
            const AlgCapabilityMap& own = u->get_capability_map();
            auto it = own.find(entry.first);
            // The portable unit counts as implementing each row; for other units a missing key
            // counts the same as false.
            bool implemented = u->accunit_type == kAccUnitC || (it != own.end() && it->second);
            table += implemented ? "\"Implemented\"," : "\xA1\xC1,";
        }
        table += "\n";
    }
    return 0;
}

// Ids run from 0 to 98, the last position in the full operator list. The first stored preference
// wins, then a sole unit, then the first unit that supports the operator, then the last unit.
// Later entries of a preference list are not consulted.
AlgUtilsACCUnit* AlgUtilsPlatform::find_accunit(int id) {
    if (id > 98 || id < 0 || accunits.empty()) return nullptr;
    auto it = preferred_accunits.find(id);
    if (it != preferred_accunits.end() && !it->second.empty() &&
        it->second[0] < static_cast<int>(accunits.size()))
        return accunits[it->second[0]];
    if (accunits.size() == 1) return accunits[0];
    // The last unit is not asked for support, as it is the answer anyway once the others decline.
    for (size_t i = 0; i + 1 < accunits.size(); ++i)
        if (accunits[i]->op_supported[id] == 1) return accunits[i];
    return accunits.back();
}

// Belongs before the unit's work, with flush_run_statistic after it. Both share start_time_ms and
// cost_text, so a start needs its flush before the next start.
void AlgUtilsPlatform::start_unit_call() {
    if (time_avgnum == 0) return;
    start_time_ms = nowMs();
    if (time_avgnum == 1) timeCost(cost_text, sizeof cost_text, false);
}

void AlgUtilsPlatform::flush_run_statistic(AlgUtilsACCUnit* unit, int id) {
    if (run_stat == 0 && time_avgnum == 0) return;
    // Counted even when only timing is on, because the averaging below goes by this number.
    unit->run_count[id] += 1;
    // stat_call_count runs across all units and operators: with run_stat at 100 the report comes
    // after each 100th call. Its figures are running totals, since run_count is not cleared.
    if (++stat_call_count == run_stat) {
        print_run_statistic();
        stat_call_count = 0;
    }
    if (time_avgnum == 0) return;
    unit->run_time[id] += nowMs() - start_time_ms;
    if (time_avgnum == 1) timeCost(cost_text, sizeof cost_text, true);
    // With time_avgnum at 1 the remainder is 0 each time, so every call is logged; at 10, the
    // 10th, 20th and so on of this operator on this unit are.
    if (unit->run_count[id] % static_cast<uint64_t>(static_cast<int64_t>(time_avgnum)) != 0) return;
    const char* name = operatorName(id);
    if (time_avgnum > 1) {
        STAT_LOG("flush_run_statistic", "%s on %s: avg = %lf ms(%d times)\n", name,
                 unit->accunit_name.c_str(), unit->run_time[id] / time_avgnum, time_avgnum);
        // Only the time starts afresh; run_count goes on, as the call statistics need the total.
        unit->run_time[id] = 0;
    } else {
        STAT_LOG("flush_run_statistic", "%s on %s cost: %s\n", name, unit->accunit_name.c_str(),
                 cost_text);
    }
}

void AlgUtilsPlatform::print_run_statistic() {
    STAT_LOG("print_run_statistic", "AlgUtils call statistics for handle %s\n",
             platform_ctx.handle_name.c_str());
    for (const auto& entry : AlgUtils_OperatorTable()) {
        // Building the text allocates and may throw. Caught per row, a failure costs one line of
        // the report and does not leave the destructor that runs deinit.
        try {
            std::string text;
            long long total = 0;
            for (AlgUtilsACCUnit* u : accunits) {
                uint64_t n = u->run_count[entry.second];
                if (!n) continue;
                text += u->accunit_name + "=" + std::to_string(n) + ", ";
                total += static_cast<long long>(n);
            }
            if (total)
                STAT_LOG("print_run_statistic", "    %s called %lld times: %s\n",
                         entry.first.c_str(), total, text.c_str());
        } catch (const std::exception& e) {
            if (alg_log_get_level("alg_basefunc") > 1)
                alg_log_print("alg_basefunc", "Error", __FILE__, __LINE__, "print_run_statistic",
                              "Standard exception: %s\n", e.what());
        }
    }
}

void AlgUtilsPlatform::print_run_time_average() {
    for (const auto& entry : AlgUtils_OperatorTable()) {
        for (AlgUtilsACCUnit* u : accunits) {
            int n = static_cast<int>(static_cast<uint32_t>(u->run_count[entry.second]));
            // Full groups were already reported and their time cleared, so only the rest counts:
            // 23 calls with time_avgnum at 10 leave n = 3. At 1 the time is never cleared, and the
            // average covers all calls.
            if (time_avgnum > 1) n %= time_avgnum;
            if (n)
                STAT_LOG("print_run_time_average", "%s on %s: avg = %lf ms(%d times)\n",
                         entry.first.c_str(), u->accunit_name.c_str(),
                         u->run_time[entry.second] / n, n);
        }
    }
}
