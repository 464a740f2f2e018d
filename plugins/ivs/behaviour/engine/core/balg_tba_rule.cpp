// The engine's rule store and a rule update: the old copies cleared, the valid new rules checked
// and copied, each split over the configuration's supported-module entries; the container of
// rule-module instances, its heap budget and the building of the instances.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/behaviour/engine/base/base_check.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_mem.h"
#include "plugins/ivs/behaviour/engine/base/base_rule.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_core.h"

namespace {

constexpr size_t kStoreHeader = 40;
constexpr int32_t kContainerBase = 1124;

int32_t support_func_ext(const tba_param_t* p) {
    return is_support_copy_ext_func(p->function_param.third_module);
}

// Walks the rule store's areas; a null cursor only adds sizes.
int32_t ruleWalk(tba_rule_store_t** out, const tba_param_t* p, uint8_t** cursor, size_t* size) {
    const int32_t n = p->cap_param.max_rule_num;
    const int32_t e = support_func_ext(p);
    if (cursor == nullptr) {
        *size = balg_align_size(*size) + kStoreHeader;
        BALG_CALL_T(base_rule_cfg_calc(nullptr, n, e, size),
                    "base_rule_cfg_calc(NULL, p_tba_param->cap_param.max_rule_num, "
                    "support_func_ext, &p_buf_tmp_use)");
        BALG_CALL_T(base_rule_rule_ext_ptr_calc(nullptr, n, size),
                    "base_rule_rule_ext_ptr_calc(NULL, p_tba_param->cap_param.max_rule_num, "
                    "&p_buf_tmp_use)");
        if (e)
            BALG_CALL_T(
                base_rule_func_ext_calc(nullptr, BALG_TBA_MAX_FUNC_EXT_DB_NR, size),
                "base_rule_func_ext_calc(NULL, BALG_TBA_MAX_FUNC_EXT_DB_NR, &p_buf_tmp_use)");
        return 0;
    }
    uint8_t* c = balg_align_ptr(*cursor);
    auto* store = reinterpret_cast<tba_rule_store_t*>(c);
    c += kStoreHeader;
    BALG_CALL_T(
        base_rule_cfg_alloc(&store->rules, n, e, &c),
        "base_rule_cfg_alloc((void**)&p_tba_rule->rules, p_tba_param->cap_param.max_rule_num, "
        "support_func_ext, &p_buf_tmp_use)");
    BALG_CALL_T(base_rule_rule_ext_ptr_alloc(&store->p_rule_ext_ptr, n, &c),
                "base_rule_rule_ext_ptr_alloc((void**)&p_tba_rule->p_rule_ext_ptr, "
                "p_tba_param->cap_param.max_rule_num, &p_buf_tmp_use)");
    store->func_ext_bak = nullptr;
    if (e)
        BALG_CALL_T(base_rule_func_ext_alloc(&store->func_ext_bak, BALG_TBA_MAX_FUNC_EXT_DB_NR, &c),
                    "base_rule_func_ext_alloc((ivs_void_t**)&p_tba_rule->func_ext_bak, "
                    "BALG_TBA_MAX_FUNC_EXT_DB_NR, "
                    "&p_buf_tmp_use)");
    store->num = 0;
    store->func_ext_valid = 0;
    *out = store;
    *cursor = c;
    return 0;
}

int32_t rule_config_old_rules_clear(zvivs_rule_cfg_t* rules, int32_t num,
                                    const tba_param_t* p_tba_param, void** p_rule_ext_ptr) {
    BALG_CHECK(rules != nullptr, "(rules != NULL)", "rule_config_old_rules_clear rules is null");
    BALG_CHECK(num <= p_tba_param->cap_param.max_rule_num,
               "(num <= p_tba_param->cap_param.max_rule_num)",
               "rule_config_old_rules_clear num <=  max_rule_num error");
    const int32_t e = support_func_ext(p_tba_param);
    for (int32_t i = 0; i < num; ++i) {
        zvivs_rule_cfg_t& r = rules[i];
        r.byte_size = sizeof(zvivs_rule_cfg_t);
        r.rule_id = 0;
        r.type = 0;
        r.rule_en = 0;
        r.function_nr = 0;
        r.alarm_pos = 0;
        r.camera_id = 0;
        std::memset(r.base_info, 0, static_cast<size_t>(base_info_max_size()));
        std::memset(r.function_info_ptr[0], 0, static_cast<size_t>(func_max_size()));
        if (e && r.function_info_ext != nullptr)
            BALG_CALL_T(balg_base_clear_func_ext(r.function_info_ext),
                        "balg_base_clear_func_ext(rule->function_info_ext)");
        if (!e)
            r.function_info_ext = nullptr;  // a shared host extension is not kept past the update
        std::memset(p_rule_ext_ptr[i], 0, static_cast<size_t>(rule_ext_ptr_size()));
    }
    return 0;
}

int32_t rule_config_new_rules_copy(zvivs_rule_cfg_t* rules, int32_t* num,
                                   const zvivs_alg_tba_rule_config_t* p_src,
                                   const tba_param_t* p_tba_param, void** p_rule_ext_ptr) {
    BALG_CHECK(
        p_src->num <= p_tba_param->cap_param.max_rule_num,
        "(p_src->num <= p_tba_param->cap_param.max_rule_num)",
        "rule_config_new_rules_copy p_src->num <= p_tba_param->cap_param.max_rule_num error");
    BALG_CHECK(p_src->num <= 0 || p_src->rule != nullptr, "(p_src->rule != NULL)",
               "rule_config_new_rules_copy p_src->rule is null");
    const int32_t e = support_func_ext(p_tba_param);
    int32_t rule_nr = 0;
    for (int32_t i = 0; i < p_src->num; ++i) {
        const zvivs_rule_cfg_t* src = &p_src->rule[i];
        if (!check_rule_enable(src)) {
            ZVIVS_SDK_Printf("\033[1;31m[balg_tba]preproc copy rule idx:%d\n\033[m", i);
            continue;
        }
        // The host's geometry and function block are checked before anything is copied from them.
        BALG_CALL_T(check_rule_base_info(src), "check_rule_base_info(&p_src->rule[i])");
        const uint32_t func_type = BALG_TBA_STRUCT_TYPE(src->function_info_ptr[0]);
        if (base_rule_func_copy_size(func_type) == 0) {
            BALG_LOGE("%s func_type un support zvivs_iaa_func_type_t(%d) :\n",
                      "rule_config_new_rules_copy", static_cast<int>(func_type));
            return BALG_TBA_EFUNCTYPE;
        }
        BALG_CALL_T(base_rule_copy_rule_cfg(&rules[rule_nr], src, e, p_rule_ext_ptr[rule_nr]),
                    "base_rule_copy_rule_cfg(&rules[rule_nr], &p_src->rule[i], "
                    "is_support_copy_ext_func(p_tba_param->function_param.third_module), "
                    "p_rule_ext_ptr[rule_nr])");
        ++rule_nr;
    }
    *num = rule_nr;
    return 0;
}

// check_rule_enable without its red lines: the copy step prints them once.
bool rule_is_valid(const zvivs_rule_cfg_t* rule) {
    return rule->rule_en != 0 && rule->function_nr == 1 && rule->function_info_ptr[0] != nullptr &&
           static_cast<const zvivs_iaa_func_head_t*>(rule->function_info_ptr[0])->func_en != 0;
}

bool sameType(uint32_t a, uint32_t b) {
    const auto norm = [](uint32_t t) {
        return t == ZVIVS_IAA_FUNC_TYPE_OBJECT_RIOTER_DETECTION ? 0x10007u : t;
    };
    return norm(a) == norm(b);
}

// Walks one rule's alarm states S over the entries of its function type, in configuration order.
// The first entry that serves some of them is the rule's own (`take` with m 0); each further one
// becomes the copy at *count (`take` with m > 0), while there is room for it. Returns the first
// failing status of `take`, else 0, with the states no entry served in *left.
template <class Take>
int32_t splitRule(uint32_t func_type, uint32_t S, const tba_config_t* p_tba_config, int32_t max,
                  bool quiet, int32_t* count, uint32_t* left, Take take) {
    uint32_t R = S;
    int32_t m = 0;
    for (int32_t j = 0; j < p_tba_config->lib_rule_nr; ++j) {
        const balg_lib_rule_t& lib = p_tba_config->lib_rules[j];
        if (!sameType(static_cast<uint32_t>(lib.iaa_func_type), func_type)) {
            if (!quiet)
                BALG_LOGI("[balg_tba] lib_name %s  rule func_type %d is not match\n", lib.name,
                          static_cast<int>(func_type));
            continue;
        }
        if (R == 0) break;
        const uint32_t X = R & lib.alarm_states;
        if (X == 0) continue;
        R -= X;
        if (m > 0 && *count >= max) {
            if (!quiet)
                BALG_LOGW("[balg_tba] modify_rule_num %d is large than max rule config num %d \n",
                          *count, max);
            break;
        }
        const int32_t ret = take(lib, X, m, *count);
        if (ret < 0) return ret;
        if (m > 0) ++*count;
        ++m;
    }
    *left = R;
    return 0;
}

void logUnserved(uint32_t S, uint32_t func_type) {
    BALG_LOGE(
        "[balg_tba] alarm_states[%d] or func_type[%d] is not match any sub lib maybe "
        "config rule func out "
        "lib over range please contact alg worker check lib & json version\n",
        static_cast<int>(S), static_cast<int>(func_type));
}

int32_t rule_config_split(zvivs_rule_cfg_t* rules, int32_t* num, const tba_config_t* p_tba_config,
                          const tba_param_t* p_tba_param) {
    BALG_CHECK(rules != nullptr, "(rules != NULL)",
               "rule_config_split assert rules != NULL is error");
    BALG_CHECK(p_tba_config != nullptr, "(p_tba_config != NULL)",
               "rule_config_split assert p_tba_config != NULL is error");
    const int32_t e = support_func_ext(p_tba_param);
    const int32_t max = p_tba_param->cap_param.max_rule_num;
    int32_t count = *num;
    for (int32_t i = 0; i < *num; ++i) {
        zvivs_rule_cfg_t& r = rules[i];
        BALG_CHECK(r.function_nr == 1, "(rules[i].function_nr==1)",
                   "function_nr not equal 1 is unsupport");
        void* p_func_ptr = r.function_info_ptr[0];
        const uint32_t func_type = BALG_TBA_STRUCT_TYPE(p_func_ptr);
        uint32_t S = 0;
        BALG_CALL_T(base_rule_get_alarm_status(p_func_ptr, func_type, &S),
                    "base_rule_get_alarm_status(p_func_ptr, func_type, alarm_states)");
        uint32_t R = 0;
        const auto take = [&](const balg_lib_rule_t& lib, uint32_t X, int32_t m, int32_t slot) {
            if (m == 0) {
                BALG_CALL_T(
                    base_rule_set_alarm_status(p_func_ptr, func_type, X),
                    "base_rule_set_alarm_status(p_func_ptr, func_type, match_alarm_status)");
                BALG_CALL_T(update_rule_by_json_config(&r, &lib),
                            "update_rule_by_json_config(&rules[i], &p_lib_rules[j])");
                return 0;
            }
            zvivs_rule_cfg_t& copy = rules[slot];
            BALG_CALL_T(base_rule_copy_rule_cfg(&copy, &r, e, nullptr),
                        "base_rule_copy_rule_cfg(&rules[modify_rule_num], &rules[i], "
                        "is_support_copy_ext_func(p_tba_param->function_param.third_module))");
            BALG_CALL_T(base_rule_set_alarm_status(copy.function_info_ptr[0], func_type, X),
                        "base_rule_set_alarm_status(rules[modify_rule_num].function_info_ptr[0]"
                        ", func_type, "
                        "match_alarm_status)");
            BALG_CALL_T(update_rule_by_json_config(&copy, &lib),
                        "update_rule_by_json_config(&rules[modify_rule_num], &p_lib_rules[j])");
            return 0;
        };
        const int32_t ret = splitRule(func_type, S, p_tba_config, max, false, &count, &R, take);
        if (ret < 0) return ret;
        if (R != 0) {
            logUnserved(S, func_type);
            return BALG_TBA_EPARAM;
        }
    }
    *num = count;
    return 0;
}

// The running instances judge the copies of the current set, so a new set is checked whole, with
// the tests its copy and split would make, before a single copy is cleared: a refused update then
// leaves the set in force untouched. *step names the step the refusal belongs to (1 copy, 2 split).
int32_t rule_config_new_rules_check(const zvivs_alg_tba_rule_config_t* p_src,
                                    const tba_config_t* p_tba_config,
                                    const tba_param_t* p_tba_param, int32_t* step) {
    *step = 1;
    const int32_t max = p_tba_param->cap_param.max_rule_num;
    BALG_CHECK(
        p_src->num <= max, "(p_src->num <= p_tba_param->cap_param.max_rule_num)",
        "rule_config_new_rules_copy p_src->num <= p_tba_param->cap_param.max_rule_num error");
    BALG_CHECK(p_src->num <= 0 || p_src->rule != nullptr, "(p_src->rule != NULL)",
               "rule_config_new_rules_copy p_src->rule is null");
    int32_t valid = 0;
    for (int32_t i = 0; i < p_src->num; ++i) {
        const zvivs_rule_cfg_t* src = &p_src->rule[i];
        if (!rule_is_valid(src)) continue;
        BALG_CALL_T(check_rule_base_info(src), "check_rule_base_info(&p_src->rule[i])");
        const uint32_t func_type = BALG_TBA_STRUCT_TYPE(src->function_info_ptr[0]);
        if (base_rule_func_copy_size(func_type) == 0) {
            BALG_LOGE("%s func_type un support zvivs_iaa_func_type_t(%d) :\n",
                      "rule_config_new_rules_copy", static_cast<int>(func_type));
            return BALG_TBA_EFUNCTYPE;
        }
        ++valid;
    }
    *step = 2;
    BALG_CHECK(p_tba_config != nullptr, "(p_tba_config != NULL)",
               "rule_config_split assert p_tba_config != NULL is error");
    int32_t count = valid;
    for (int32_t i = 0; i < p_src->num; ++i) {
        const zvivs_rule_cfg_t* src = &p_src->rule[i];
        if (!rule_is_valid(src)) continue;
        const void* p_func_ptr = src->function_info_ptr[0];
        const uint32_t func_type = BALG_TBA_STRUCT_TYPE(p_func_ptr);
        uint32_t S = 0, R = 0;
        BALG_CALL_T(base_rule_get_alarm_status(p_func_ptr, func_type, &S),
                    "base_rule_get_alarm_status(p_func_ptr, func_type, alarm_states)");
        splitRule(func_type, S, p_tba_config, max, true, &count, &R,
                  [](const balg_lib_rule_t&, uint32_t, int32_t, int32_t) { return 0; });
        if (R != 0) {
            logUnserved(S, func_type);
            return BALG_TBA_EPARAM;
        }
    }
    return 0;
}

// The module heap each entry asks for, through its memory query.
int32_t calc_sub_lib_memsize(const BalgTbaOperatorFunc* op, const tba_param_t* p_tba_param,
                             int32_t* size) {
    zvivs_tba_mem_cfg_t mem;
    std::memset(&mem, 0, sizeof mem);
    mem.byte_size = sizeof mem;
    sub_lib_param p_create_prm;
    std::memset(&p_create_prm, 0, sizeof p_create_prm);
    p_create_prm.p_tba_param = const_cast<tba_param_t*>(p_tba_param);
    p_create_prm.p_mem_cfg = &mem;
    BALG_CALL_T(op->Control(nullptr, ZVIVS_ALG_CMD_MEM, &p_create_prm),
                "operator_func->Control(NULL, ZVIVS_ALG_CMD_MEM, &p_create_prm)");
    *size = static_cast<int32_t>(mem.heap_size);
    return 0;
}

void addRule(sub_lib_rule* s, zvivs_rule_cfg_t* rule) {
    s->p_param->pp_rules[s->p_param->rule_nr++] = rule;
}

int32_t sub_lib_create(sub_rule_handle* h, sub_lib_rule* sub_lib_rule_p,
                       const tba_param_t* p_tba_param, const tba_config_t* p_tba_config) {
    sub_lib_param* p_param = sub_lib_rule_p->p_param;
    std::memcpy(p_param->p_tba_param, p_tba_param, sizeof(tba_param_t));
    BALG_CHECK(p_param->pp_rules[0]->function_nr == 1, "(p_param->pp_rules[0]->function_nr==1)",
               "function_nr not equal 1 is unsupport");
    const int32_t index =
        find_lib_index_by_func_ptr(p_tba_config->lib_rules, p_tba_config->lib_rule_nr,
                                   p_param->pp_rules[0]->function_info_ptr[0]);
    BALG_CHECK(index >= 0, "(index >=0)", "index must >=0");
    const balg_lib_rule_t& lib = p_tba_config->lib_rules[index];
    BALG_CHECK(GetOperatorFunc(lib.name, sub_lib_rule_p->p_operator) == 0, "(ret == ZVIVS_OK)",
               "rule json version(func) is not match lib version please check rule json");
    BalgTbaOperatorFunc* p_operator_func = sub_lib_rule_p->p_operator;
    std::memset(p_param->p_mem_cfg, 0, sizeof(zvivs_tba_mem_cfg_t));
    p_param->p_mem_cfg->byte_size = sizeof(zvivs_tba_mem_cfg_t);
    BALG_CALL_T(p_operator_func->Control(nullptr, ZVIVS_ALG_CMD_MEM, p_param),
                "p_operator_func->Control(NULL, ZVIVS_ALG_CMD_MEM, p_param)");
    const uint32_t heap_size = p_param->p_mem_cfg->heap_size;
    h->use_memsize += BALG_TBA_SUB_HEAP_GAP;
    if (static_cast<uint64_t>(static_cast<uint32_t>(h->use_memsize)) + heap_size >
        static_cast<uint32_t>(h->max_memsize)) {
        BALG_LOGE("out of memory in %s:%d heap_size:%d, use_memsize:%d, max_memsize:%d\n", __FILE__,
                  __LINE__, static_cast<int>(heap_size), h->use_memsize, h->max_memsize);
        return BALG_TBA_EFAIL;
    }
    uint8_t* heap = balg_align_ptr(h->p_mem + h->use_memsize);
    // The aligned start must still leave the whole heap inside the area.
    if (heap + heap_size > h->p_mem + h->max_memsize) {
        BALG_LOGE("out of memory in %s:%d heap_size:%d, use_memsize:%d, max_memsize:%d\n", __FILE__,
                  __LINE__, static_cast<int>(heap_size), h->use_memsize, h->max_memsize);
        return BALG_TBA_EFAIL;
    }
    p_param->p_mem_cfg->heap_addr = heap;
    h->use_memsize = static_cast<int32_t>(heap - h->p_mem) + static_cast<int32_t>(heap_size);
    BALG_CALL_T(p_operator_func->Create(&sub_lib_rule_p->p_handle, p_param, nullptr),
                "p_operator_func->Create(&sub_lib_rule->p_handle, p_param, NULL)");
    ZVIVS_SDK_Printf(
        "\033[0;32;32m[CRATE][%30s][    index(00)_rule_num(%d)]hepsize:%6d total[use(%d), "
        "max(%d)]\n\n\033[m",
        p_operator_func->name, p_param->rule_nr, static_cast<int>(heap_size), h->use_memsize,
        h->max_memsize);
    return 0;
}

}  // namespace

int32_t is_support_copy_ext_func(int32_t third_module) {
    return (third_module & 0x110) ? 1 : 0;
}

int32_t balg_tba_rule_calc(void*, const tba_param_t* p_tba_param, size_t* size) {
    return ruleWalk(nullptr, p_tba_param, nullptr, size);
}

int32_t balg_tba_rule_alloc(tba_rule_store_t** out, const tba_param_t* p_tba_param,
                            uint8_t** cursor) {
    return ruleWalk(out, p_tba_param, cursor, nullptr);
}

int32_t update_rule_by_json_config(zvivs_rule_cfg_t* rule, const balg_lib_rule_t* lib_rule) {
    if (lib_rule->alarm_position != 0 && rule->alarm_pos == 0)
        rule->alarm_pos = static_cast<uint32_t>(lib_rule->alarm_position);
    zvivs_iaa_size_filter_t* L = BALG_TBA_STRUCT_SIZE_FILTER(rule->function_info_ptr[0]);
    if (L != nullptr && lib_rule->size_filter.mode != 0) {
        const bool unset =
            L->mode == 0 || (L->mode == 1 && L->method == 1 && L->filter_rect.ul.x == 0 &&
                             L->filter_rect.ul.y == 0 && L->filter_rect.lr.x == 1023 &&
                             L->filter_rect.lr.y == 1023);
        if (unset) *L = lib_rule->size_filter;
    }
    return 0;
}

int32_t balg_tba_rule_preprocess(tba_rule_store_t* p_tba_rule,
                                 const zvivs_alg_tba_rule_config_t* src,
                                 const tba_config_t* p_tba_config, const tba_param_t* p_tba_param) {
    BALG_CHECK(p_tba_rule != nullptr && src != nullptr, "(p_tba_rule != NULL)",
               "balg_tba_rule_preprocess rule is null");
    const char* env = std::getenv("BALG_RULE_INPUT_RULE_INFO");
    const bool print = env != nullptr && std::strtol(env, nullptr, 10) == 1;
    const char* blue =
        "\033[0;32;34m-------------------------------------------------BALG_RULE_INPUT_RULE_INFO"
        "------------------------------------------------\n\033[m";
    if (print) {
        ZVIVS_SDK_Printf("%s", blue);
        if (src->rule != nullptr) base_rule_print_rules(src->rule, src->num);
        ZVIVS_SDK_Printf("%s", blue);
    }
    int32_t step = 0;
    const int32_t checked = rule_config_new_rules_check(src, p_tba_config, p_tba_param, &step);
    if (checked < 0) {
        BALG_REPORT_CALL(step == 1
                             ? "rule_config_new_rules_copy(p_tba_rule->rules, p_tba_rule->num, "
                               "src, p_tba_param, p_tba_rule->p_rule_ext_ptr)"
                             : "rule_config_split(p_tba_rule->rules, p_tba_rule->num, "
                               "p_tba_config, p_tba_param)",
                         checked);
        return checked;
    }
    BALG_CALL_T(rule_config_old_rules_clear(p_tba_rule->rules, p_tba_rule->num, p_tba_param,
                                            p_tba_rule->p_rule_ext_ptr),
                "rule_config_old_rules_clear(p_tba_rule->rules, p_tba_rule->num, p_tba_param, "
                "p_tba_rule->p_rule_ext_ptr)");
    p_tba_rule->num = 0;
    BALG_CALL_T(rule_config_new_rules_copy(p_tba_rule->rules, &p_tba_rule->num, src, p_tba_param,
                                           p_tba_rule->p_rule_ext_ptr),
                "rule_config_new_rules_copy(p_tba_rule->rules, p_tba_rule->num, src, p_tba_param, "
                "p_tba_rule->p_rule_ext_ptr)");
    BALG_CALL_T(rule_config_split(p_tba_rule->rules, &p_tba_rule->num, p_tba_config, p_tba_param),
                "rule_config_split(p_tba_rule->rules, p_tba_rule->num, p_tba_config, p_tba_param)");
    if (support_func_ext(p_tba_param) && p_tba_rule->func_ext_valid == 1)
        BALG_CALL_T(
            base_rule_update_func_ext(p_tba_rule->rules, p_tba_rule->num, p_tba_rule->func_ext_bak),
            "base_rule_update_func_ext(p_tba_rule->rules, p_tba_rule->num, func_ext)");
    if (print)
        BALG_CALL_T(base_rule_print_rules(p_tba_rule->rules, p_tba_rule->num),
                    "base_rule_print_rules(p_tba_rule->rules, p_tba_rule->num)");
    return 0;
}

int32_t calc_total_sub_lib_memsize(const tba_config_t* p_tba_config, const tba_param_t* p_tba_param,
                                   int32_t print) {
    BALG_CHECK(p_tba_config != nullptr, "(p_tba_config != NULL)",
               "sub_lib_rule_get_memsize p_tba_config is null");
    BALG_CHECK(p_tba_param != nullptr, "(p_tba_param != NULL)",
               "sub_lib_rule_get_memsize p_tba_param is null");
    int64_t M = 0, S = 0;
    for (int32_t i = 0; i < p_tba_config->lib_rule_nr; ++i) {
        const balg_lib_rule_t& e = p_tba_config->lib_rules[i];
        BalgTbaOperatorFunc operator_func;
        BALG_CHECK(GetOperatorFunc(e.name, &operator_func) == 0, "(ret == ZVIVS_OK)",
                   "rule json version(func) is not match lib version please check rule json");
        int32_t h = 0;
        BALG_CALL_T(calc_sub_lib_memsize(&operator_func, p_tba_param, &h),
                    "calc_sub_lib_memsize(&operator_func, p_tba_param, &sub_mem_size)");
        if (print) ZVIVS_SDK_Printf("\033[0;32;32m[balg_tba][sub_rule]%25s: %d\n\033[m", e.name, h);
        if (e.multi_handle == 1) {
            if (h > M) M = h;
            continue;
        }
        bool seen = false;
        for (int32_t k = 0; k < i && !seen; ++k)
            seen = p_tba_config->lib_rules[k].multi_handle != 1 &&
                   std::strcmp(p_tba_config->lib_rules[k].name, e.name) == 0;
        if (!seen) S += h;
    }
    const int64_t rules =
        p_tba_param->cap_param.max_rule_num > 0 ? p_tba_param->cap_param.max_rule_num : 0;
    const int64_t total = S + rules * (M + BALG_TBA_SUB_HEAP_GAP);
    if (print) {
        ZVIVS_SDK_Printf(
            "\033[0;32;32m[balg_tba] max_rule_num:%d,  multi_handle_memsize:%d, "
            "single_handle_memsize:%d\n\033[m",
            static_cast<int>(rules), static_cast<int>(M), static_cast<int>(S));
        ZVIVS_SDK_Printf("\033[0;32;32m[balg_tba] %s :%d\n\033[m", "calc_total_sub_lib_memsize",
                         static_cast<int>(total));
    }
    if (total > 0x7fffffff) {
        BALG_LOGE(" %s failed. %s\n", "(total_memsize <= INT32_MAX)",
                  "calc_total_sub_lib_memsize too large");
        return BALG_TBA_EFAIL;
    }
    return static_cast<int32_t>(total);
}

int64_t balg_tba_subrule_calc(const tba_config_t* p_tba_config, const tba_param_t* p_tba_param) {
    size_t size = kContainerBase;
    const balg_cap_param_t& c = p_tba_param->cap_param;
    const int32_t ret =
        sub_lib_rule_calc(nullptr, c.max_sub_lib_num, c.max_rule_num, c.max_ot_obj_num, &size);
    if (ret < 0) {
        BALG_REPORT_CALL(
            "sub_lib_rule_calc(p_sub_lib, p_tba_param->cap_param.max_sub_lib_num, "
            "p_tba_param->cap_param.max_rule_num, p_tba_param->cap_param.max_ot_obj_num, "
            "&buf_tmp_use)",
            ret);
        return ret;
    }
    size = balg_align_size(size);
    const int32_t total = calc_total_sub_lib_memsize(p_tba_config, p_tba_param, 1);
    if (total < 1) return total < 0 ? total : BALG_TBA_EFAIL;
    return static_cast<int64_t>(size) + total + 32;
}

int32_t balg_tba_subrule_createhdl(sub_rule_handle** out, const tba_config_t* p_tba_config,
                                   const tba_param_t* p_tba_param, ZVIVS_SDK_Utils_MemHndl hMem) {
    BALG_CHECK(out != nullptr && p_tba_config != nullptr && p_tba_param != nullptr,
               "(p_sub_handle != NULL)", "balg_tba_subrule_createhdl argument is null");
    const int64_t mem_size = balg_tba_subrule_calc(p_tba_config, p_tba_param);
    BALG_CHECK_CODE(mem_size > 0, "(mem_size > 0)", "balg_tba_subrule_createhdl mem_size <= 0",
                    BALG_TBA_EFAIL);
    auto* block = static_cast<uint8_t*>(mem_malloc(hMem, static_cast<size_t>(mem_size)));
    BALG_CHECK_CODE(block != nullptr, "(p_sys_mem != NULL)",
                    "balg_tba_subrule_createhdl malloc fail", BALG_TBA_EFAIL);
    auto* h = reinterpret_cast<sub_rule_handle*>(balg_align_ptr(block));
    h->magic = BALG_TBA_SUBRULE_MAGIC;
    h->hMem = hMem;
    h->p_sys_mem = block;
    h->magic2 = BALG_TBA_SUBRULE_MAGIC;
    h->p_mem_check_magic = &h->magic2;
    uint8_t* buf_tmp_use = reinterpret_cast<uint8_t*>(h) + sizeof(sub_rule_handle);
    const balg_cap_param_t& c = p_tba_param->cap_param;
    int32_t ret = sub_lib_rule_alloc(&h->p_sub_lib, c.max_sub_lib_num, c.max_rule_num,
                                     c.max_ot_obj_num, &buf_tmp_use);
    if (ret < 0) {
        BALG_REPORT_CALL(
            "sub_lib_rule_alloc((ivs_void_t **)&p_sub_handle->p_sub_lib, "
            "p_tba_param->cap_param.max_sub_lib_num, p_tba_param->cap_param.max_rule_num, "
            "p_tba_param->cap_param.max_ot_obj_num, &buf_tmp_use)",
            ret);
        mem_free(hMem, block);
        return ret;
    }
    h->max_memsize = calc_total_sub_lib_memsize(p_tba_config, p_tba_param, 0);
    if (h->max_memsize <= 0) {
        const int32_t status = h->max_memsize < 0 ? h->max_memsize : BALG_TBA_EFAIL;
        mem_free(hMem, block);
        return status;
    }
    h->p_mem = balg_align_ptr(buf_tmp_use);
    buf_tmp_use = h->p_mem + h->max_memsize;
    ret = mem_buffer_check(buf_tmp_use, block, "sub_rule_handle", mem_size);
    if (ret < 0) {
        BALG_REPORT_CALL("mem_buffer_check(buf_tmp_use, p_sys_mem, \"sub_rule_handle\", mem_size)",
                         ret);
        mem_free(hMem, block);
        return BALG_TBA_EFAIL;
    }
    h->sub_lib_num = 0;
    h->use_memsize = 0;
    *out = h;
    return 0;
}

int32_t balg_tba_subrule_create(sub_rule_handle* p_sub_handle, const tba_config_t* p_tba_config,
                                const tba_param_t* p_tba_param, tba_rule_store_t* p_tba_rule) {
    ZVIVS_SDK_Printf(
        "\033[1;31m-----------------balg_sub_rule_start_create-----------------\n\033[m");
    const char* build = "build_sub_lib_info(p_sub_handle, p_tba_rule, p_tba_config)";
    if (p_sub_handle == nullptr || p_tba_rule == nullptr) {
        BALG_LOGE(" %s failed. %s\n",
                  p_sub_handle == nullptr ? "(p_sub_handle != NULL)" : "(p_tba_rule != NULL)",
                  p_sub_handle == nullptr
                      ? "build_sub_lib_info assert p_sub_handle != NULL is error"
                      : "build_sub_lib_info assert p_tba_rule != NULL is error");
        BALG_REPORT_CALL(build, BALG_TBA_ECHECK);
        return BALG_TBA_ECHECK;
    }
    const int32_t cap = p_tba_param->cap_param.max_sub_lib_num;
    p_sub_handle->sub_lib_num = 0;
    int32_t n = 0;
    // One instance per rule of an entry with multi_handle 1.
    for (int32_t i = 0; i < p_tba_rule->num; ++i) {
        zvivs_rule_cfg_t& r = p_tba_rule->rules[i];
        BALG_CHECK(r.function_nr == 1, "(p_tba_rule->rules[i].function_nr==1)",
                   "function_nr not equal 1 is unsupport");
        const int32_t index = find_lib_index_by_func_ptr(
            p_tba_config->lib_rules, p_tba_config->lib_rule_nr, r.function_info_ptr[0]);
        if (index < 0) {
            BALG_LOGE(" %s failed. %s\n", "(index >=0)", "index must >=0");
            BALG_REPORT_CALL("find_multi_handle_sub_lib(p_sub_handle, p_tba_rule, p_tba_config)",
                             BALG_TBA_ECHECK);
            return BALG_TBA_ECHECK;
        }
        if (p_tba_config->lib_rules[index].multi_handle != 1) continue;
        BALG_CHECK(
            n < cap, "(p_sub_handle->sub_lib_num <= p_tba_param->cap_param.max_sub_lib_num)",
            "balg_tba_subrule_create assert p_sub_handle->sub_lib_num<= max_sub_lib_num is error");
        p_sub_handle->p_sub_lib[n].p_param->rule_nr = 0;
        addRule(&p_sub_handle->p_sub_lib[n], &r);
        ++n;
    }
    // Shared instances: per entry (multi_handle not 1), every rule whose entry shares its id.
    for (int32_t k = 0; k < p_tba_config->lib_rule_nr; ++k) {
        const balg_lib_rule_t& ek = p_tba_config->lib_rules[k];
        if (ek.multi_handle == 1) continue;
        int32_t gathered = 0;
        for (int32_t i = 0; i < p_tba_rule->num; ++i) {
            zvivs_rule_cfg_t& r = p_tba_rule->rules[i];
            BALG_CHECK(r.function_nr == 1, "(p_tba_rule->rules[i].function_nr==1)",
                       "function_nr not equal 1 is unsupport");
            const int32_t index = find_lib_index_by_func_ptr(
                p_tba_config->lib_rules, p_tba_config->lib_rule_nr, r.function_info_ptr[0]);
            BALG_CHECK(index >= 0, "(index >=0)",
                       "find_lib_index_by_func_ptr assert index >=0 is error");
            const balg_lib_rule_t& ei = p_tba_config->lib_rules[index];
            if (ei.multi_handle != 0 || ei.id != ek.id) continue;
            if (gathered == 0) {
                BALG_CHECK(n < cap,
                           "(p_sub_handle->sub_lib_num <= p_tba_param->cap_param.max_sub_lib_num)",
                           "balg_tba_subrule_create assert p_sub_handle->sub_lib_num<= "
                           "max_sub_lib_num is error");
                p_sub_handle->p_sub_lib[n].p_param->rule_nr = 0;
            }
            if (p_sub_handle->p_sub_lib[n].p_param->rule_nr < p_tba_param->cap_param.max_rule_num)
                addRule(&p_sub_handle->p_sub_lib[n], &r);
            ++gathered;
        }
        if (gathered > 0) ++n;
    }
    p_sub_handle->sub_lib_num = n;
    ZVIVS_SDK_Printf("\033[1;33m[balg_tba]TBA get %d handle \n\033[m", n);
    p_sub_handle->use_memsize = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t ret =
            sub_lib_create(p_sub_handle, &p_sub_handle->p_sub_lib[i], p_tba_param, p_tba_config);
        if (ret < 0) {
            BALG_REPORT_CALL(
                "sub_lib_create(&p_sub_handle->p_sub_lib[i], p_mem, p_tba_param, p_tba_config)",
                ret);
            return ret;
        }
    }
    ZVIVS_SDK_Printf(
        "\033[1;31m-----------------balg_sub_rule_end_create-----------------\n\033[m");
    return 0;
}

// ---- PTZ information blocks ------------------------------------------------------------------

int32_t balg_tba_ptzinfo_calc(void*, size_t* size) {
    *size = balg_align_size(*size) + BALG_TBA_PTZ_DATA_BYTES;
    return 0;
}

int32_t balg_tba_ptzinfo_alloc(tba_ptzinfo_t** out, uint8_t** cursor) {
    uint8_t* p = balg_align_ptr(*cursor);
    auto* info = reinterpret_cast<tba_ptzinfo_t*>(p);
    info->p_sys_mem = nullptr;
    info->hMem = nullptr;
    info->data = p + 32;
    *out = info;
    *cursor = p + BALG_TBA_PTZ_DATA_BYTES;
    return 0;
}

int32_t balg_tba_ptzinfo_calloccpu(tba_ptzinfo_t** out) {
    BALG_CHECK(out != nullptr, "(p_tba_ptzinfo != NULL)",
               "balg_tba_ptzinfo_calloccpu slot is null");
    ZVIVS_SDK_Utils_MemHndl h = nullptr;
    void* block = mem_handle_create_with_calloc(&h, "balg_tba_scan", BALG_TBA_SCAN_BLOCK_BYTES);
    BALG_CHECK(block != nullptr, "(p_sys_mem != NULL)", "balg_tba_ptzinfo_calloccpu malloc fail");
    ZVIVS_SDK_Printf("\033[0;32;32m[%s]alloc_mem_size:%d, addr:%p\n\033[m", "balg_tba_scan",
                     BALG_TBA_SCAN_BLOCK_BYTES, block);
    uint8_t* p = balg_align_ptr(static_cast<uint8_t*>(block));
    auto* info = reinterpret_cast<tba_ptzinfo_t*>(p);
    info->p_sys_mem = block;
    info->hMem = h;
    info->data = p + 32;
    *out = info;
    return 0;
}

int32_t balg_tba_ptzinfo_destory(tba_ptzinfo_t** slot) {
    if (slot == nullptr) return BALG_TBA_EPARAM;
    if (*slot != nullptr && (*slot)->hMem != nullptr)
        BALG_CALL_T(mem_handle_destroy_with_free((*slot)->hMem, (*slot)->p_sys_mem),
                    "mem_handle_destroy_with_free(p_tba_ptzinfo_handle->hMem, "
                    "p_tba_ptzinfo_handle->p_sys_mem)");
    *slot = nullptr;
    return 0;
}
