// The classification sub-modules: "balg_tba_rmoc" classifies one tracked object per frame before
// the rules and keeps running class statistics, "balg_tba_sdoc" gives alarm vehicles without a
// sub type the model's, "balg_tba_comattr" attaches a common attribute record to alarm objects.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/common/zoo/OcBase.h"
#include "plugins/ivs/behaviour/engine/base/base_convert.h"
#include "plugins/ivs/behaviour/engine/base/base_filter.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/engine/base/base_math.h"
#include "plugins/ivs/behaviour/engine/base/base_mem.h"
#include "plugins/ivs/behaviour/engine/third/balg_tba_models.h"
#include "plugins/ivs/behaviour/engine/third/balg_tba_oc_utils.h"
#include "plugins/ivs/behaviour/engine/third/balg_tba_third.h"

namespace {

// Each module writes its own magic number into the handle's first field and again into the block's
// last word. check compares both on entry, so a handle of another module, or one whose last word
// was overwritten, is turned away.
constexpr int32_t g_rmoc_magic_num = 400;
constexpr int32_t g_sdoc_magic_num = 441;
constexpr int32_t g_comattr_magic_num = 556;
// Upper limit of the count handed to math_update_mean. It grows with the object's classifications
// and then stays put: 3 on the third one, 5 on the fifth, still 5 on the twelfth.
constexpr int32_t kOcLastStatisticsCount = 5;
// Limit on how many classes of one model output are looked at. The statistics arrays have their
// own limit, BALG_TBA_MAX_OC_CLASS, and update_oc_statistcs_info applies both.
constexpr int32_t kMaxOcClass = 32;

// These values index kNames and g_debug, so a new kind needs its entry at the same position in
// both.
enum Kind { kRmoc, kSdoc, kComattr };

// Per module: its name, magic word, objects per model call, and the names its log lines use.
struct Names {
    const char* module;
    int32_t magic;
    // Sizes the input and output areas that create reserves; the calc and alloc passes must be
    // given the same number.
    int32_t objects;
    const char* short_name; /* rmoc, sdoc, comattr */
    const char* count_name; /* MAX_RMOC_OBJ_NUM ... */
    const char* module_macro;
};
// Ordered as enum Kind, because every lookup is kNames[k]. A swapped row would give a module the
// magic word and log name of another.
const Names kNames[] = {
    {RMOC_MODULE_NAME, g_rmoc_magic_num, 1, "rmoc", "MAX_RMOC_OBJ_NUM", "RMOC_MODULE_NAME"},
    {SDOC_MODULE_NAME, g_sdoc_magic_num, 10, "sdoc", "MAX_SDOC_OBJ_NUM", "SDOC_MODULE_NAME"},
    {COMATTR_MODULE_NAME, g_comattr_magic_num, 1, "comattr", "MAX_COMATTR_OBJ_NUM",
     "COMATTR_MODULE_NAME"}};

// A failed call's line, with the call's text made for the module.
template <class... A>
void failLine(Kind k, int32_t code, const char* format, A... args) {
    // The call's text is built first because its format differs per call, while the log line has a
    // fixed one. Text beyond 255 characters is cut off by snprintf.
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    BALG_MLOGE(kNames[k].module, "%s return error! code:%d\n", text, code);
}

// One row per Kind, handed to balg_3rd_module_debug by module_debug.
std::atomic<int32_t> g_debug[3][13];

// The handle behind all three modules, placed at the start of the one memory block that create
// reserves. The parameter area, both wrappers, the record pool and the trailing check word follow
// it in that block, so their pointers are never freed one by one and all end together in destroy.
// The model handle is the exception and has its own release call.
struct balg_oc_module_t {
    int32_t magic_num;
    int32_t kind;
    void* p_sys_mem;
    ZVIVS_SDK_Utils_MemHndl hMem;
    // A copy taken at create, so rmoc reads its priority mode and filter settings from here and
    // not from the caller's structure.
    tba_param_t tba_param;
    // Obtained from ZVIVS_BALG_OC_Create and not part of the block. It must be released before the
    // block is freed, since the pointer itself is stored there.
    void* p_oc_handle;
    zvivs_alg_oc_create_t* p_creat_param;
    zvivs_alg_oc_wrapper_t* p_input_vx;
    zvivs_alg_oc_wrapper_t* p_output_vx;
    balg_comattr_record_t* p_output_attr; /* comattr: the pool of max_alarm_num records */
    // Records handed out in the current comattr pass. It restarts at 0 on each process call and
    // stays at or below max_data_nr.
    int32_t data_nr;
    int32_t max_data_nr;
    // Points at the last word taken from the block. A write running past the areas before it would
    // change this word, which check then notices.
    int32_t* p_check_magic_num;
};

using balg_3rd_mem::take;
using balg_3rd_mem::up;

// The three handle checks, with the conditions of the module and the messages of the operation.
int32_t check(const balg_oc_module_t* h, Kind k, const char* op) {
    const char* m = kNames[k].module;
    const char* n = kNames[k].short_name;
    char cond[96], msg[96];
    const auto fail = [&](const char* c, const char* what) {
        // The short name is passed twice for the conditions that use it twice. The null condition
        // has a single %s, and printf formatting ignores the surplus argument.
        std::snprintf(cond, sizeof cond, c, n, n);
        std::snprintf(msg, sizeof msg, "%s %s", op, what);
        BALG_MLOGE(m, " %s failed. %s\n", cond, msg);
        return BALG_TBA_ECHECK;
    };
    if (!h) return fail("(p_%s_handle != NULL)", "handle is null");
    if (h->magic_num != kNames[k].magic || h->kind != k)
        return fail("(p_%s_handle->magic_num == g_%s_magic_num)", "magic_num !=");
    if (!h->p_check_magic_num || h->p_check_magic_num[0] != kNames[k].magic)
        return fail("(p_%s_handle->p_check_magic_num[0] == g_%s_magic_num)",
                    "p_check_magic_num [0] !=");
    return 0;
}

// The process functions fill the input with one object at a time, so the result is read from the
// first output entry. Its attribute list may be empty, so callers test attr_num and attr before
// using it.
zvivs_alg_oc_output_obj_t* firstOut(balg_oc_module_t* h) {
    return static_cast<zvivs_alg_oc_output_obj_t*>(h->p_output_vx->data);
}

// Works in two passes: the calc calls add up the size with no memory at hand, then the alloc calls
// cut the same areas from one block in the same order. A change to one pass must be made in the
// other too. Once the arguments are accepted, *pHandle is null until the last step, so a failed
// create leaves no handle behind.
int32_t create(void** pHandle, const tba_param_t* p, Kind k) {
    const char* m = kNames[k].module;
    const char* n = kNames[k].short_name;
    const int32_t objects = kNames[k].objects;
    BALG_CHECK_M(m, pHandle != nullptr && p != nullptr, "(p_tba_param != NULL)",
                 "create argument is null", BALG_TBA_ECHECK);
    *pHandle = nullptr;
    // Only comattr needs records, one for each possible alarm. A zero or negative max_alarm_num
    // gives an empty pool, and comattr then passes over every object it is offered.
    const int32_t pool =
        k == kComattr ? (p->cap_param.max_alarm_num > 0 ? p->cap_param.max_alarm_num : 0) : 0;
    uint64_t size = up(sizeof(balg_oc_module_t));
    int32_t r = alg_oc_create_calc(nullptr, &size);
    if (r < 0) {
        failLine(k, r, "alg_oc_create_calc(NULL, &p_buf_tmp_use)");
        return r;
    }
    r = alg_oc_inputvx_calc(nullptr, objects, m, &size);
    if (r < 0) {
        failLine(k, r, "alg_oc_inputvx_calc(NULL, %s, %s, &p_buf_tmp_use)", kNames[k].count_name,
                 kNames[k].module_macro);
        return r;
    }
    r = alg_oc_outputvx_calc(nullptr, objects, m, 0, &size);
    if (r < 0) {
        failLine(k, r, "alg_oc_outputvx_calc(NULL, %s, %s, 0, &p_buf_tmp_use)",
                 kNames[k].count_name, kNames[k].module_macro);
        return r;
    }
    // The product is formed in 64 bits, so a large alarm count cannot wrap before the limit test
    // below. For example, 50 alarms add 50 * 128 = 6400 bytes.
    size = up(size) + static_cast<uint64_t>(pool) * sizeof(balg_comattr_record_t);
    // Room for the 4-byte check word at the end, plus 64 spare bytes.
    size = up(size) + 4 + 64;
    // The size is later logged as a 32-bit signed value, so anything above its maximum is refused
    // before memory is requested.
    if (size > 0x7fffffff) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "balg_tba_%s_create error\n", n);
        BALG_MLOGE(m, " %s failed. %s\n", "(mem_size > 0)", msg);
        return BALG_TBA_ECHECK;
    }
    ZVIVS_SDK_Utils_MemHndl hMem = nullptr;
    auto* block = static_cast<uint8_t*>(mem_handle_create_with_calloc(&hMem, m, size));
    BALG_CHECK_M(m, block != nullptr, "(p_sys_mem != NULL)", "create malloc fail", BALG_TBA_ECHECK);
    // Later code relies on zeros here: data_nr is not set in create, and p_output_attr stays null
    // when the pool is empty.
    std::memset(block, 0, size);
    ZVIVS_SDK_Printf("\033[0;32;32m[%s]alloc_mem_size:%d, addr:%p\n\033[m", m,
                     static_cast<int32_t>(size), static_cast<void*>(block));
    uint8_t* cur = block;
    // From here on cur moves through the block, and every area is taken in the order in which its
    // size was added above.
    auto* h = take<balg_oc_module_t>(&cur, sizeof(balg_oc_module_t));
    h->magic_num = kNames[k].magic;
    h->kind = k;
    h->p_sys_mem = block;
    h->hMem = hMem;
    std::memcpy(&h->tba_param, p, sizeof h->tba_param);
    // Undoes the block for every failure after this point. The magic number is cleared first
    // because it lies inside the memory about to be freed. The model handle is not covered, so a
    // failure after the model exists must release it separately.
    const auto fail = [&](int32_t code) {
        h->magic_num = 0;
        mem_handle_destroy_with_free(hMem, block);
        return code;
    };
    r = alg_oc_create_alloc(&h->p_creat_param, &cur);
    if (r < 0) {
        failLine(k, r, "alg_oc_create_alloc((void**)&p_%s_handle->p_creat_param, &p_buf_tmp_use)",
                 n);
        return fail(r);
    }
    r = alg_oc_inputvx_alloc(&h->p_input_vx, objects, m, &cur);
    if (r < 0) {
        failLine(k, r,
                 "alg_oc_inputvx_alloc((void**)&p_%s_handle->p_input_vx, %s, %s, &p_buf_tmp_use)",
                 n, kNames[k].count_name, kNames[k].module_macro);
        return fail(r);
    }
    r = alg_oc_outputvx_alloc(&h->p_output_vx, objects, m, 0, &cur);
    if (r < 0) {
        failLine(k, r,
                 "alg_oc_outputvx_alloc((void**)&p_%s_handle->p_output_vx, %s, %s, 0, "
                 "&p_buf_tmp_use)",
                 n, kNames[k].count_name, kNames[k].module_macro);
        return fail(r);
    }
    if (pool > 0)
        h->p_output_attr = take<balg_comattr_record_t>(
            &cur, static_cast<uint64_t>(pool) * sizeof(balg_comattr_record_t));
    h->max_data_nr = pool;
    // Taken last so that it lies behind all other areas; check reads it on later calls.
    h->p_check_magic_num = take<int32_t>(&cur, 4);
    h->p_check_magic_num[0] = kNames[k].magic;
    // Hands over the final cursor with the block's start and size, so a mismatch between the calc
    // and alloc passes can be caught before the model is created.
    r = mem_buffer_check(cur, block, m, static_cast<int64_t>(size));
    if (r < 0) {
        failLine(k, r, "mem_buffer_check(buf_tmp_use, p_sys_mem, %s, mem_size)",
                 kNames[k].module_macro);
        return fail(r);
    }
    r = alg_oc_param_init(p, h->p_creat_param, m);
    if (r < 0) {
        failLine(k, r, "alg_oc_param_init(p_tba_param, p_%s_handle->p_creat_param, %s)", n,
                 kNames[k].module_macro);
        return fail(r);
    }
    // Comattr alone derives sub_func from func, and this has to happen before the model is created
    // from these parameters. The cast is needed because the parameters expose the scene as const.
    if (k == kComattr) {
        auto* s = const_cast<zvivs_alg_scene_info_t*>(h->p_creat_param->scene);
        update_subfunc_by_func(s->func, &s->sub_func);
    }
    r = ZVIVS_BALG_OC_Create(&h->p_oc_handle, h->p_creat_param);
    if (r < 0) {
        failLine(k, r,
                 "ZVIVS_BALG_OC_Create(&p_%s_handle->p_oc_handle, p_%s_handle->p_creat_param)", n,
                 n);
        return fail(r);
    }
    // The result area holds BALG_3RD_OC_MAX_GROUPS groups: a model with more is refused here.
    zvivs_balg_oc_output_vx_mem_t mem{};
    r = ZVIVS_BALG_OC_Control(h->p_oc_handle, ZVIVS_BALG_OC_CMD_GET_OUTPUT_MEM, &mem);
    if (r >= 0 && mem.mem.attr_num > BALG_3RD_OC_MAX_GROUPS) r = BALG_TBA_ECHECK;
    // Covers both a failed query and a model with too many groups, which was turned into
    // BALG_TBA_ECHECK just above. The model is released here because fail frees only the block.
    if (r < 0) {
        ZVIVS_BALG_OC_Release(h->p_oc_handle);
        failLine(
            k, r,
            "ZVIVS_BALG_OC_Control(p_%s_handle->p_oc_handle, ZVIVS_BALG_OC_CMD_GET_OUTPUT_MEM, "
            "&mem)",
            n);
        return fail(r);
    }
    *pHandle = h;
    return 0;
}

// Releases the model first, then clears the magic number, then frees the block that holds the
// handle itself. If the model's release fails, the function returns with the block untouched and
// the handle still passes check. After success the caller's pointer is stale and must be dropped.
int32_t destroy(void* handle, Kind k) {
    auto* h = static_cast<balg_oc_module_t*>(handle);
    const char* m = kNames[k].module;
    const char* n = kNames[k].short_name;
    char op[48];
    std::snprintf(op, sizeof op, "balg_tba_%s_destroy", n);
    BALG_CALL_M(m, check(h, k, op), "check_handle");
    int32_t r = ZVIVS_BALG_OC_Release(h->p_oc_handle);
    if (r < 0) {
        failLine(k, r, "ZVIVS_BALG_OC_Release(p_%s_handle->p_oc_handle)", n);
        return r;
    }
    h->magic_num = 0;
    r = mem_handle_destroy_with_free(h->hMem, h->p_sys_mem);
    if (r < 0) {
        failLine(k, r, "mem_handle_destroy_with_free(p_%s_handle->hMem, p_%s_handle->p_sys_mem)", n,
                 n);
        return r;
    }
    if (k == kSdoc)
        std::printf("[%s]balg_tba_sdoc_destroy success\n", m);
    else
        ZVIVS_SDK_Printf("\033[1;33m[%s]balg_tba_%s_destroy success\n\033[m", m, n);
    return 0;
}

const char* const kCmds[] = {"help", "version", "loglevel", "time"};

// The module is a template argument because the console callback receives only argc and argv,
// which leaves no place for a Kind. A command whose first word is not this module's name is
// refused with BALG_TBA_EPARAM.
template <int K>
int32_t module_debug(int32_t argc, char** argv) {
    if (argc < 1 || !argv || !argv[0] || std::strcmp(argv[0], kNames[K].module) != 0) {
        BALG_MLOGE(kNames[K].module, "please check debug cmd \n");
        return BALG_TBA_EPARAM;
    }
    balg_3rd_module_debug(argc, argv, kCmds, 4, g_debug[K]);
    return 0;
}

// Debug registration does not touch the handle, so it also works with a null one. The image type
// update needs a valid handle and is passed on to the model for rmoc and sdoc; comattr answers it,
// like any unknown command, with BALG_TBA_EPARAM.
int32_t control(void* handle, int32_t cmd, void* prm, Kind k) {
    const char* m = kNames[k].module;
    if (cmd == ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC) {
        auto* reg = static_cast<const zvivs_alg_debugcmd_reg_t*>(prm);
        if (reg == nullptr) {
            BALG_MLOGE(m, " %s failed. %s\n", "(debug_reg !=NULL )",
                       k == kRmoc   ? "balg_tba_rmoc_control debug_reg is null"
                       : k == kSdoc ? "balg_tba_sdoc_control debug_reg is null"
                                    : "balg_tba_comattr_control debug_reg is null");
            return BALG_TBA_ECHECK;
        }
        // Without a callback the module registers no console function of its own, but the request
        // still goes on to the classification library below.
        if (reg->cbFunc) {
            BALG_CALL_M(m,
                        balg_console_register(reg, m,
                                              k == kRmoc   ? module_debug<kRmoc>
                                              : k == kSdoc ? module_debug<kSdoc>
                                                           : module_debug<kComattr>),
                        "debug_reg->cbFunc(&balg_rule_callback)");
        }
        BALG_CALL_M(m, ZVIVS_BALG_OC_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, prm),
                    "ZVIVS_BALG_OC_Control(NULL, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, prm)");
        return 0;
    }
    if (cmd == ZVIVS_BALG_CMD_UPDATE_IMAGE_TYPE && k != kComattr) {
        auto* h = static_cast<balg_oc_module_t*>(handle);
        BALG_CALL_M(m, check(h, k, k == kRmoc ? "balg_tba_rmoc_control" : "balg_tba_sdoc_control"),
                    "check_handle");
        const int32_t r = ZVIVS_BALG_OC_Control(h->p_oc_handle, cmd, prm);
        if (r < 0) {
            failLine(k, r,
                     "ZVIVS_BALG_OC_Control(p_%s_handle->p_oc_handle, "
                     "ZVIVS_BALG_CMD_UPDATE_IMAGE_TYPE, prm)",
                     kNames[k].short_name);
            return r;
        }
        return 0;
    }
    BALG_MLOGE(m, "un support ZVIVS_ALG_CMD(%d)\n", cmd);
    return BALG_TBA_EPARAM;
}

// Sum of the absolute mean velocities along both axes, not the Euclidean length: means of -3 and 4
// give 7. It serves only to compare objects in the rmoc choice.
float velocity(const tba_mot_obj& o) {
    const balg_geometry_stat_t& g = o.statistics_info.geomotry_pack.global_geometry_stat;
    return std::fabs(g.velocity_x_mean) + std::fabs(g.velocity_y_mean);
}

}  // namespace

// Reads the first attribute group only. An output without a group counts as a classification with
// no classes: oc_count rises, oc_num becomes 0, and an earlier credible type is kept.
int32_t update_oc_statistcs_info(zvivs_alg_oc_output_obj_t* o, balg_oc_statistics_t* s) {
    const zvivs_alg_oc_attr_t* g = o->attr_num > 0 ? o->attr : nullptr;
    const int32_t n = g ? (g->class_num < kMaxOcClass ? g->class_num : kMaxOcClass) : 0;
    // Raised before the loop so that the count given to the mean starts at 1 for an object's first
    // classification.
    s->oc_count += 1;
    bool valid = true;
    // The range test is written as a negated conjunction so that NaN fails it as well. It covers
    // all n classes, including those beyond the statistics arrays.
    for (int32_t k = 0; k < n; ++k)
        if (!(g->out_conf[k] >= 0.0f && g->out_conf[k] <= 1.0f)) valid = false;
    float best = 0.0f;
    int32_t bi = 0;
    // After two classifications c is 2; after nine it is limited to 5.
    const int32_t c = s->oc_count < kOcLastStatisticsCount ? s->oc_count : kOcLastStatisticsCount;
    for (int32_t k = 0; k < n && k < BALG_TBA_MAX_OC_CLASS; ++k) {
        BALG_CALL_M(RMOC_MODULE_NAME, math_update_mean(&s->oc_score[k], c, g->out_conf[k]),
                    "math_update_mean(&p_oc_statistics->score_mat[i], MIN(p_oc_statistics->count, "
                    "OC_LAST_STATISTICS_COUNT), objects->output_info->out_confidence[i])");
        s->oc_class[k] = g->out_type[k];
        s->oc_sub_class[k] = g->out_sub_type[k];
        BALG_MLOGI(RMOC_MODULE_NAME,
                   "[rmoc]%d mean:%9.6f, score:%9.6f, bold_type:%d, sub_type:%d\n", k,
                   static_cast<double>(s->oc_score[k]), static_cast<double>(g->out_conf[k]),
                   g->out_type[k], g->out_sub_type[k]);
        // The strict comparison keeps the lower index on a tie. If no mean is above 0, best stays
        // 0 and bi stays 0.
        if (s->oc_score[k] > best) {
            best = s->oc_score[k];
            bi = k;
        }
    }
    // The number of leading entries that belong to the latest output. Entries behind it may still
    // hold values from an earlier output with more classes.
    s->oc_num = n < BALG_TBA_MAX_OC_CLASS ? n : BALG_TBA_MAX_OC_CLASS;
    BALG_MLOGI(RMOC_MODULE_NAME,
               "[rmoc]output id:%d, mean(max):%9.6f, bold_type:%d sub_type:%d, oc_count:%d \n",
               o->id, static_cast<double>(best), s->oc_class[bi], s->oc_sub_class[bi], s->oc_count);
    // Three outcomes: an out-of-range confidence withdraws the credible flag but leaves the stored
    // type; a best mean above 0.99 from the fourth classification on sets or refreshes it;
    // anything else leaves the previous state. With a mean of 0.995, a count of 3 changes nothing
    // and a count of 4 makes the type credible. A later drop to 0.8 does not withdraw it.
    if (!valid) {
        s->credible_oc = 0;
    } else if (best > 0.99f && s->oc_count > 3) {
        s->credible_oc = 1;
        s->credible_type = s->oc_class[bi];
        s->credible_sub_type = s->oc_sub_class[bi];
        s->credible_conf = best;
        BALG_MLOGI(RMOC_MODULE_NAME,
                   "update credible_info:score:(%9.6f)>thresh(%9.6f) count(%d)>th_count(%d) "
                   "bold_type(%d) sub_type(%d), confidence:%9.6f\n",
                   static_cast<double>(best), 0.99, s->oc_count, 3, s->credible_type,
                   s->credible_sub_type, static_cast<double>(best));
    }
    BALG_MLOGI(RMOC_MODULE_NAME,
               "credible_oc enable(%d) obj_type(%d) sub_type(%d) conf(%f) count(%d)\n",
               s->credible_oc, s->credible_type, s->credible_sub_type,
               static_cast<double>(s->credible_conf), s->oc_count);
    return 0;
}

// The exported functions only fix the Kind; the shared versions above do the work.
int32_t balg_tba_rmoc_create(void** h, const tba_param_t* p) {
    return create(h, p, kRmoc);
}
int32_t balg_tba_sdoc_create(void** h, const tba_param_t* p) {
    return create(h, p, kSdoc);
}
int32_t balg_tba_comattr_create(void** h, const tba_param_t* p) {
    return create(h, p, kComattr);
}
int32_t balg_tba_rmoc_destroy(void* h) {
    return destroy(h, kRmoc);
}
int32_t balg_tba_sdoc_destroy(void* h) {
    return destroy(h, kSdoc);
}
int32_t balg_tba_comattr_destroy(void* h) {
    return destroy(h, kComattr);
}
int32_t balg_tba_rmoc_control(void* h, int32_t cmd, void* prm) {
    return control(h, cmd, prm, kRmoc);
}
int32_t balg_tba_sdoc_control(void* h, int32_t cmd, void* prm) {
    return control(h, cmd, prm, kSdoc);
}
int32_t balg_tba_comattr_control(void* h, int32_t cmd, void* prm) {
    return control(h, cmd, prm, kComattr);
}

// Finds the one object most in need of classification, runs the model on it and folds the result
// into that object's statistics. The raised oc_count feeds back into the next choice: in mode 2,
// two objects of equal priority that both start at 0 take turns, because the one just classified
// now has the higher count.
int32_t balg_tba_rmoc_process(void* handle, tba_input_store_t* in) {
    auto* h = static_cast<balg_oc_module_t*>(handle);
    BALG_CALL_M(RMOC_MODULE_NAME, check(h, kRmoc, "balg_tba_rmoc_process"), "check_handle");
    if (!in || in->tba_obj_nr == 0 || !in->p_tba_obj) return 0;
    // Decides which key follows the priority: the lower classification count in mode 2, otherwise
    // the higher motion state. Take A (priority 2, count 0, motion 0) and B (priority 2, count 3,
    // motion 1): mode 2 chooses A, the other modes choose B.
    const bool mode2 = h->tba_param.custom_param.priority_mode == 2;
    int32_t best = -1, bp = 0, bc = -1, bm = 0;
    float bv = 0.0f;
    // Only the live objects: the slots behind them keep the records of removed ones.
    for (int32_t i = 0; i < in->tba_obj_nr && i < in->max_obj_num; ++i) {
        const tba_mot_obj& o = in->p_tba_obj[i];
        // A true result means the object is left out of the choice.
        if (rmoc_choice_filter(&o, &h->tba_param)) {
            BALG_MLOGI(RMOC_MODULE_NAME, "rmoc:filter pass\n");
            continue;
        }
        const int32_t p = o.attr_info.rm_priority, c = o.statistics_info.oc_statistics.oc_count,
                      m = o.attr_info.geometry_motion_state;
        const float v = velocity(o);
        // Keys in order; the first that differs decides; only a strictly better one replaces.
        // The start's count of -1 is below every real one, so an object that beats the start on
        // none of the keys before the count (priority 0, in mode 2) is never chosen.
        int32_t d = 0;
        if (p != bp) d = p > bp ? 1 : -1;
        if (mode2) {
            if (d == 0 && c != bc) d = c < bc ? 1 : -1;
            if (d == 0 && m != bm) d = m > bm ? 1 : -1;
        } else {
            if (d == 0 && m != bm) d = m > bm ? 1 : -1;
            if (d == 0 && c != bc) d = c < bc ? 1 : -1;
        }
        // Last key, reached only when priority, count and motion state are all equal. If the
        // velocity is equal too, the earlier object stays chosen.
        if (d == 0 && v != bv) d = v > bv ? 1 : -1;
        if (d > 0) {
            best = i;
            bp = p;
            bc = c;
            bm = m;
            bv = v;
        }
    }
    if (best < 0) {
        BALG_MLOGI(RMOC_MODULE_NAME, "[rmoc]no object chosen\n");
        return 0;
    }
    tba_mot_obj& o = in->p_tba_obj[best];
    BALG_MLOGI(
        RMOC_MODULE_NAME,
        "\033[1;33m[rmoc]choice best id:%d, pri:%d, motion:%d, count:%d velocity:%6.3f\033[m\n",
        o.id, bp, bm, bc, static_cast<double>(bv));
    // Outside mode 2 an object of priority 0 can beat the start through its motion state. It wins
    // only if no candidate has a positive priority, and then the model is not run in this frame.
    if (o.attr_info.rm_priority == 0) {
        BALG_MLOGI(RMOC_MODULE_NAME, "[rmoc]rm_oc_priority lost oc process pass!\n");
        return 0;
    }
    BALG_CALL_M(RMOC_MODULE_NAME, alg_oc_inputvx_init(h->p_input_vx, in->pic_v2, &o),
                "alg_oc_inputvx_init(p_rmoc_handle->p_input_vx, p_tba_input->pic_v2, "
                "&p_tba_obj[best_index])");
    BALG_CALL_M(RMOC_MODULE_NAME,
                ZVIVS_BALG_OC_ProcessVx(h->p_oc_handle, h->p_input_vx, h->p_output_vx),
                "ZVIVS_BALG_OC_ProcessVx(p_rmoc_handle->p_oc_handle, p_rmoc_handle->p_input_vx, "
                "p_rmoc_handle->p_output_vx)");
    // Written through the reference into the input store, so the result stays with the tracked
    // object itself.
    BALG_CALL_M(RMOC_MODULE_NAME,
                update_oc_statistcs_info(firstOut(h), &o.statistics_info.oc_statistics),
                "update_oc_statistcs_info(p_rmoc_handle->p_output_vx, "
                "&p_tba_obj[best_index].statistics_info.oc_statistics)");
    return 0;
}

// Walks the alarm objects and runs the model once for each one that qualifies, reusing the same
// input and output wrappers. Each result must therefore be read before the next object is
// processed.
int32_t balg_tba_sdoc_process(void* handle, tba_input_store_t* in, tba_output_store_t* out) {
    auto* h = static_cast<balg_oc_module_t*>(handle);
    BALG_CALL_M(SDOC_MODULE_NAME, check(h, kSdoc, "balg_tba_sdoc_process"), "check_handle");
    const auto sdoc_process_obj_info = [&](zvivs_pub_obj_info_t* obj) -> int32_t {
        BALG_CHECK_M(SDOC_MODULE_NAME, obj != nullptr, "(obj_info!=NULL)", "ojb_info is null",
                     BALG_TBA_ECHECK);
        BALG_MLOGI(SDOC_MODULE_NAME, "[sdoc]type:%d, sub_type:%d\n", obj->type, obj->sub_type);
        // Only types 2 and 24 are handled, and only while sub_type is 0, so a sub type that is
        // already set is never replaced.
        if ((obj->type != 2 && obj->type != 24) || obj->sub_type != 0) return 0;
        BALG_CALL_M(
            SDOC_MODULE_NAME, alg_oc_inputvx_init_v2(h->p_input_vx, in->pic_v2, obj),
            "alg_oc_inputvx_init_v2(p_sdoc_handle->p_input_vx, p_tba_input->pic_v2, obj_info)");
        BALG_CALL_M(SDOC_MODULE_NAME,
                    ZVIVS_BALG_OC_ProcessVx(h->p_oc_handle, h->p_input_vx, h->p_output_vx),
                    "ZVIVS_BALG_OC_ProcessVx(p_sdoc_handle->p_oc_handle, "
                    "p_sdoc_handle->p_input_vx, p_sdoc_handle->p_output_vx)");
        // The model reports its classes in the algorithm's type numbering, so the object's public
        // type is converted before the two are compared.
        const int32_t a = convert_pubtype_to_alg(obj->type, static_cast<int32_t>(obj->id));
        const zvivs_alg_oc_output_obj_t* o = firstOut(h);
        // Stays 0 when no class matches the object's type or the output has no group. The missing
        // group is logged, but the object still returns 0 and is not reported as failed.
        int32_t sub = 0;
        if (o->attr_num < 1 || !o->attr) {
            BALG_MLOGE(SDOC_MODULE_NAME, " %s failed. %s\n", "(p_oc_obj_info != NULL)",
                       "get_obj_type_sub_type p_oc_obj_info is null");
        } else {
            const zvivs_alg_oc_attr_t& g = o->attr[0];
            // Starting below 0 lets a matching class with confidence 0 win. Only classes of the
            // object's own type compete: given (a, 0.3, sub 5), (b, 0.9, sub 7) and (a, 0.6, sub
            // 6) for an object of type a, the result is 6.
            float best = -1.0f;
            for (int32_t k = 0; k < g.class_num && k < kMaxOcClass; ++k)
                if (g.out_type[k] == a && g.out_conf[k] > best) {
                    best = g.out_conf[k];
                    sub = g.out_sub_type[k];
                }
        }
        obj->sub_type = sub;
        BALG_MLOGI(SDOC_MODULE_NAME, "[sdoc]sub_type:%d\n", sub);
        return 0;
    };
    return balg_3rd_for_alarm_objects(out, [&](zvivs_alert_info_t&, zvivs_pub_obj_info_t* obj) {
        const int32_t r = sdoc_process_obj_info(obj);
        if (r < 0)
            BALG_MLOGE(SDOC_MODULE_NAME, "%s return error! code:%d\n",
                       "sdoc_process_obj_info(handle, p_tba_input, obj_info)", r);
        return r;
    });
}

// Runs the model on alarm objects while records are left and hangs a record from the module's pool
// on an object's attribute list. The list receives a pointer, not a copy, so the module keeps
// ownership.
int32_t balg_tba_comattr_process(void* handle, tba_input_store_t* in, tba_output_store_t* out) {
    auto* h = static_cast<balg_oc_module_t*>(handle);
    BALG_CALL_M(COMATTR_MODULE_NAME, check(h, kComattr, "balg_tba_comattr_process"),
                "check_handle");
    // Makes the whole pool available again. Records attached by the previous call are overwritten
    // from here on, so their readers must be done before the next call, and also before destroy.
    h->data_nr = 0;
    const auto comattr_process_obj_info = [&](zvivs_pub_obj_info_t* obj) -> int32_t {
        BALG_CHECK_M(COMATTR_MODULE_NAME, obj != nullptr, "(obj_info!=NULL)", "ojb_info is null",
                     BALG_TBA_ECHECK);
        BALG_CALL_M(COMATTR_MODULE_NAME, alg_oc_inputvx_init_v2(h->p_input_vx, in->pic_v2, obj),
                    "alg_oc_inputvx_init_v2(p_comattr_handle->p_input_vx, p_tba_input->pic_v2, "
                    "obj_info)");
        BALG_CALL_M(COMATTR_MODULE_NAME,
                    ZVIVS_BALG_OC_ProcessVx(h->p_oc_handle, h->p_input_vx, h->p_output_vx),
                    "ZVIVS_BALG_OC_ProcessVx(p_comattr_handle->p_oc_handle, "
                    "p_comattr_handle->p_input_vx, p_comattr_handle->p_output_vx)");
        const zvivs_alg_oc_output_obj_t* o = firstOut(h);
        const char* convert_text =
            "oc_output_info_to_obj_attr(p_comattr_handle->p_output_attr, "
            "p_comattr_handle->p_output_vx->objects, obj_info)";
        if (o == nullptr) {
            BALG_MLOGE(COMATTR_MODULE_NAME, " %s failed. %s\n", "(oc_obj_info != NULL)",
                       "oc_output_info_to_obj_attr oc_obj_info is null");
            BALG_MLOGE(COMATTR_MODULE_NAME, "%s return error! code:%d\n", convert_text,
                       BALG_TBA_ECHECK);
            return BALG_TBA_ECHECK;
        }
        // Unlike in sdoc, an output without a group is an error for the object here.
        if (o->attr_num < 1 || !o->attr) {
            BALG_MLOGE(COMATTR_MODULE_NAME, " %s failed. %s\n",
                       "(oc_obj_info->output_info != NULL)",
                       "oc_output_info_to_obj_attr oc_obj_info->output_info is null");
            BALG_MLOGE(COMATTR_MODULE_NAME, "%s return error! code:%d\n", convert_text,
                       BALG_TBA_ECHECK);
            return BALG_TBA_ECHECK;
        }
        // A full attribute list is no failure: the object keeps what it has, no record is used up,
        // and 0 is returned. The same holds, without a message, when the group's reserved0 is not
        // 272.
        if (obj->attr_num >= ZVIVS_OBJ_ATTR_MAX) {
            ZVIVS_SDK_Printf(
                "\033[1;33mobj_info->attr_num(%d) >= ZVIVS_MAX_ATTR_NUM_PER_OBJ(%d)\n\033[m",
                obj->attr_num, ZVIVS_OBJ_ATTR_MAX);
        } else if (o->attr[0].reserved0 == 272) {
            // The walk takes an object only while a record is left; the pool is checked again
            // where a record is taken.
            if (h->data_nr >= h->max_data_nr) {
                ZVIVS_SDK_Printf("\033[1;31mdata_nr(%d) >= max_data_nr(%d)\n\033[m", h->data_nr,
                                 h->max_data_nr);
                BALG_MLOGE(COMATTR_MODULE_NAME, " %s failed. %s\n", "(attr_ship_cargo!=NULL)",
                           "attr_ship_cargo is null");
                BALG_MLOGE(COMATTR_MODULE_NAME, "%s return error! code:%d\n", convert_text,
                           BALG_TBA_ECHECK);
                return BALG_TBA_ECHECK;
            }
            // The index moves on only here, after both the list and the pool were found to have
            // room, so each record serves one object at most.
            balg_comattr_record_t& r = h->p_output_attr[h->data_nr++];
            // The full size of the record: three 4-byte fields and 116 reserved bytes.
            r.byte_size = 128;
            r.kind = BALG_COMATTR_KIND;
            r.result = o->attr[0].bold_type;
            // The record is stored under the list's general attribute type; its leading byte_size
            // and kind fields tell what it really is.
            obj->attr_data[obj->attr_num++] = reinterpret_cast<zvivs_obj_attr_t*>(&r);
        }
        BALG_MLOGI(COMATTR_MODULE_NAME, "[comattr] obj_info->attr_num:%d\n", obj->attr_num);
        return 0;
    };
    return balg_3rd_for_alarm_objects(out, [&](zvivs_alert_info_t&, zvivs_pub_obj_info_t* obj) {
        // Tested before the model runs, so no inference is spent on an object that could not get a
        // record. Such an object is passed over with a warning and returns 0.
        if (h->data_nr >= h->max_data_nr) {
            BALG_MLOGW(COMATTR_MODULE_NAME, out->policy_type ? "check_nr false continue(multi) \n"
                                                             : "check_nr false continue \n");
            return 0;
        }
        const int32_t r = comattr_process_obj_info(obj);
        if (r < 0)
            BALG_MLOGE(COMATTR_MODULE_NAME, "%s return error! code:%d\n",
                       "comattr_process_obj_info(handle, p_tba_input, obj_info)", r);
        return r;
    });
}
