// The auxiliary sub-algorithm wrapper: it creates, runs and releases the sub-modules that
// third_module selects (classification before and after the rules, the host feature-database
// comparison, the own gallery, attribute features), then filters vehicle alarms by sub type.
#include "plugins/ivs/behaviour/engine/third/balg_tba_third.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/behaviour/engine/base/base_debug.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/engine/base/base_mem.h"
#include "plugins/ivs/behaviour/engine/third/balg_tba_db.h"
#include "plugins/ivs/behaviour/engine/third/balg_tba_models.h"

#define L3E(...) BALG_MLOGE(BALG_3RD_MODULE_NAME, __VA_ARGS__)
#define L3W(...) BALG_MLOGW(BALG_3RD_MODULE_NAME, __VA_ARGS__)
#define L3I(...) BALG_MLOGI(BALG_3RD_MODULE_NAME, __VA_ARGS__)
#define CHECK3(cond, text, msg) BALG_CHECK_M(BALG_3RD_MODULE_NAME, cond, text, msg, -15)
#define CALL3(expr, text) BALG_CALL_M(BALG_3RD_MODULE_NAME, expr, text)

namespace {

// Every switch is one aligned word, written by the console and read whole by every engine.
std::atomic<int32_t> g_debug[13];

constexpr int32_t kSubTypes[] = {42, 41, 22, 34, 39, 40, 21, 38, 31};
constexpr int32_t kReplacementSubType = 31;
constexpr uint32_t kDropAlarm = 110;
// The sub-modules in their create order; destroy follows the same order.
struct SubModule {
    int32_t bit;
    void* balg_3rd_handle::*slot;
    int32_t (*create)(void**, const tba_param_t*);
    int32_t (*destroy)(void*);
    const char* create_text;
    const char* destroy_text;
};

const SubModule kSubModules[] = {
    {BALG_3RD_BIT_RMOC, &balg_3rd_handle::p_rmoc_handle, balg_tba_rmoc_create,
     balg_tba_rmoc_destroy,
     "balg_tba_rmoc_create((void**)&p_3rd_handle->p_rmoc_handle, p_tba_param)",
     "balg_tba_rmoc_destroy(p_3rd_handle->p_rmoc_handle)"},
    {BALG_3RD_BIT_SDOC, &balg_3rd_handle::p_sdoc_handle, balg_tba_sdoc_create,
     balg_tba_sdoc_destroy,
     "balg_tba_sdoc_create((void**)&p_3rd_handle->p_sdoc_handle, p_tba_param)",
     "balg_tba_sdoc_destroy(p_3rd_handle->p_sdoc_handle)"},
    {BALG_3RD_BIT_DB, &balg_3rd_handle::p_db_handle, balg_tba_db_create, balg_tba_db_destroy,
     "balg_tba_db_create((void**)&p_3rd_handle->p_db_handle, p_tba_param)",
     "balg_tba_db_destroy(p_3rd_handle->p_db_handle)"},
    {BALG_3RD_BIT_RIOTER, &balg_3rd_handle::p_rioter_handle, balg_tba_db_create,
     balg_tba_db_destroy, "balg_tba_db_create((void**)&p_3rd_handle->p_rioter_handle, p_tba_param)",
     "balg_tba_db_destroy(p_3rd_handle->p_rioter_handle)"},
    {BALG_3RD_BIT_DBSELF, &balg_3rd_handle::p_dbself_handle, balg_tba_dbself_create,
     balg_tba_dbself_destroy,
     "balg_tba_dbself_create((void**)&p_3rd_handle->p_dbself_handle, p_tba_param)",
     "balg_tba_dbself_destroy(p_3rd_handle->p_dbself_handle)"},
    {BALG_3RD_BIT_ATTR, &balg_3rd_handle::p_attr_handle, balg_tba_attr_create,
     balg_tba_attr_destroy,
     "balg_tba_attr_create((void**)&p_3rd_handle->p_attr_handle, p_tba_param)",
     "balg_tba_attr_destroy(p_3rd_handle->p_attr_handle)"},
    {BALG_3RD_BIT_COMATTR, &balg_3rd_handle::p_comattr_handle, balg_tba_comattr_create,
     balg_tba_comattr_destroy,
     "balg_tba_comattr_create((void**)&p_3rd_handle->p_comattr_handle, p_tba_param)",
     "balg_tba_comattr_destroy(p_3rd_handle->p_comattr_handle)"},
};

// Gives back the sub-modules created so far and the block (a failed create takes nothing with it).
void releaseWrapper(balg_3rd_handle_t* h) {
    for (const SubModule& m : kSubModules) {
        if (h->*m.slot != nullptr) m.destroy(h->*m.slot);
        h->*m.slot = nullptr;
    }
    h->magic_param = 0;
    mem_handle_destroy_with_free(h->hMem, h->p_sys_mem);
}

const char* const kCommands[10] = {"help",     "verison", "loglevel", "time", "rm_off",
                                   "attr_off", "db_off",  "",         "",     ""};

int32_t check_handle(const balg_3rd_handle_t* h) {
    CHECK3(h != nullptr, "(p_3rd_handle != NULL)", "handle is null");
    CHECK3(h->magic_param == BALG_3RD_MAGIC,
           "(p_3rd_handle->magic_param == gs_3rd_module_magic_num)",
           "magic_param != gs_3rd_module_magic_num");
    CHECK3(h->p_mem_check_magic != nullptr && h->p_mem_check_magic[0] == BALG_3RD_MAGIC,
           "(p_3rd_handle->p_mem_check_magic[0] == gs_3rd_module_magic_num)",
           "mem_check_magic[0] != gs_3rd_module_magic_num");
    return 0;
}

int32_t third_module_update_debug_param(balg_3rd_debug_param_t* debug_param) {
    CHECK3(debug_param != nullptr, "(debug_param != NULL)",
           "third_module_update_debug_param debug_param");
    int32_t* w = reinterpret_cast<int32_t*>(debug_param);
    for (int i = 0; i < 13; ++i) w[i] = g_debug[i].load(std::memory_order_relaxed);
    return 0;
}

bool inSubTypeList(int32_t sub_type) {
    for (int32_t v : kSubTypes)
        if (v == sub_type) return true;
    return false;
}

void inner_debug_help_info(const char* module) {
    for (const char* c : kCommands)
        ZVIVS_SDK_Printf("\033[1;33m[help]%s support %s \n\033[m", module, c);
    for (const char* e : {"help", "loglevel 3/4", "time 1/0", "version"})
        ZVIVS_SDK_Printf(
            "\033[1;33m[help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg %s %s \n\033[m",
            module, e);
}

}  // namespace

int32_t update_subfunc_by_func(int32_t func_type, int32_t* sub_func_type) {
    if (sub_func_type == nullptr) return 0;
    if (func_type == ZVIVS_ALG_FUNC_TYPE_IVS)
        *sub_func_type = 128;
    else if (func_type == ZVIVS_ALG_FUNC_TYPE_IVEA)
        *sub_func_type = 144;
    else
        L3W("[BALG_TBA][%s] func_type:%d unsupport,  dafult sub_func_type:%d\n",
            "update_subfunc_by_func", func_type, *sub_func_type);
    return 0;
}

int32_t BALG_TBA_THIRD_Create(balg_3rd_handle_t** pHandle, const tba_param_t* p_tba_param) {
    CHECK3(pHandle != nullptr && p_tba_param != nullptr, "(pHandle != NULL)",
           "BALG_TBA_THIRD_Create prm is null");
    ZVIVS_SDK_Printf(
        "\033[1;31m----------------------3rd_module_start_create----------------------\n\033[m");
    ZVIVS_SDK_Utils_MemHndl hMem = nullptr;
    auto* block = static_cast<uint8_t*>(
        mem_handle_create_with_calloc(&hMem, BALG_3RD_MODULE_NAME, BALG_3RD_BLOCK_BYTES));
    CHECK3(block != nullptr, "(p_sys_mem != NULL)", "BALG_TBA_THIRD_Create malloc fail");
    std::memset(block, 0, BALG_3RD_BLOCK_BYTES);
    ZVIVS_SDK_Printf("\033[0;32;32m[%s]alloc_mem_size:%d, addr:%p\n\033[m", BALG_3RD_MODULE_NAME,
                     BALG_3RD_BLOCK_BYTES, static_cast<void*>(block));
    uint8_t* p = balg_align_ptr(block);
    auto* h = reinterpret_cast<balg_3rd_handle_t*>(p);
    p += sizeof *h;
    h->magic_param = BALG_3RD_MAGIC;
    h->p_sys_mem = block;
    h->hMem = hMem;
    h->p_tba_param = reinterpret_cast<tba_param_t*>(p);
    std::memcpy(h->p_tba_param, p_tba_param, sizeof(tba_param_t));
    p += sizeof(tba_param_t);
    h->debug_param = reinterpret_cast<balg_3rd_debug_param_t*>(p);
    p += sizeof(balg_3rd_debug_param_t);
    const int32_t bits = p_tba_param->function_param.third_module;
    h->p_mem_check_magic = reinterpret_cast<uint32_t*>(p);
    h->p_mem_check_magic[0] = BALG_3RD_MAGIC;
    p += sizeof(uint32_t);
    for (const SubModule& m : kSubModules) {
        if ((bits & m.bit) == 0) continue;
        const int32_t ret = m.create(&(h->*m.slot), p_tba_param);
        if (ret < 0) {
            L3E("%s return error! code:%d\n", m.create_text, ret);
            releaseWrapper(h);
            return ret;
        }
    }
    const int32_t r = mem_buffer_check(p, block, BALG_3RD_MODULE_NAME, BALG_3RD_BLOCK_BYTES);
    if (r < 0) {
        L3E("%s return error! code:%d\n",
            "mem_buffer_check(buf_tmp_use, p_sys_mem, BALG_3RD_MODULE_NAME, mem_size)", r);
        releaseWrapper(h);
        return r;
    }
    *pHandle = h;
    ZVIVS_SDK_Printf(
        "\033[1;31m----------------------3rd_module_end_create------------------------\n\033[m");
    return 0;
}

int32_t BALG_TBA_THIRD_Process(balg_3rd_handle_t* pHandle, tba_input_store_t* p_tba_input) {
    CALL3(check_handle(pHandle), "check_handle(pHandle)");
    CALL3(third_module_update_debug_param(pHandle->debug_param),
          "third_module_update_debug_param(debug_param)");
    if (pHandle->p_tba_param->function_param.third_module & BALG_3RD_BIT_RMOC)
        CALL3(balg_tba_rmoc_process(pHandle->p_rmoc_handle, p_tba_input),
              "balg_tba_rmoc_process(p_3rd_handle->p_rmoc_handle, p_tba_input)");
    return 0;
}

int32_t BALG_TBA_THIRD_Process_After(balg_3rd_handle_t* pHandle, tba_input_store_t* p_tba_input,
                                     tba_output_store_t* p_tba_output) {
    CALL3(check_handle(pHandle), "check_handle(pHandle)");
    CALL3(third_module_update_debug_param(pHandle->debug_param),
          "third_module_update_debug_param(debug_param)");
    const int32_t bits = pHandle->p_tba_param->function_param.third_module;
    if (bits & BALG_3RD_BIT_SDOC)
        CALL3(balg_tba_sdoc_process(pHandle->p_sdoc_handle, p_tba_input, p_tba_output),
              "balg_tba_sdoc_process(p_3rd_handle->p_sdoc_handle, p_tba_input, p_tba_output)");
    if (bits & BALG_3RD_BIT_DB)
        CALL3(balg_tba_db_process(pHandle->p_db_handle, p_tba_input, p_tba_output),
              "balg_tba_db_process(p_3rd_handle->p_db_handle, p_tba_input, p_tba_output)");
    if (bits & BALG_3RD_BIT_RIOTER)
        CALL3(
            balg_tba_db_process_rioter(pHandle->p_rioter_handle, p_tba_input, p_tba_output),
            "balg_tba_db_process_rioter(p_3rd_handle->p_rioter_handle, p_tba_input, p_tba_output)");
    if (bits & BALG_3RD_BIT_DBSELF)
        CALL3(balg_tba_dbself_process(pHandle->p_dbself_handle, p_tba_input, p_tba_output),
              "balg_tba_dbself_process(p_3rd_handle->p_dbself_handle, p_tba_input, p_tba_output)");
    if (bits & BALG_3RD_BIT_ATTR)
        CALL3(balg_tba_attr_process(pHandle->p_attr_handle, p_tba_input, p_tba_output),
              "balg_tba_attr_process(p_3rd_handle->p_attr_handle, p_tba_input, p_tba_output)");
    if (bits & BALG_3RD_BIT_COMATTR)
        CALL3(
            balg_tba_comattr_process(pHandle->p_comattr_handle, p_tba_input, p_tba_output),
            "balg_tba_comattr_process(p_3rd_handle->p_comattr_handle, p_tba_input, p_tba_output)");
    CALL3(EC_subtype_filter(pHandle->p_tba_param, p_tba_output),
          "EC_subtype_filter(p_3rd_handle->p_tba_param, p_tba_output)");
    return 0;
}

int32_t balg_3rd_compact_alerts(zvivs_alg_tba_output_t* result, uint32_t drop) {
    if (result == nullptr || result->alert_info_ptr == nullptr) return 0;
    int32_t kept = 0;
    for (int32_t i = 0; i < result->alert_nr; ++i) {
        zvivs_alert_info_t& src = result->alert_info_ptr[i];
        if (src.alarm == drop) continue;
        if (kept != i) {
            zvivs_alert_info_t& dst = result->alert_info_ptr[kept];
            zvivs_pub_obj_info_t** own = dst.obj_info_ext;
            zvivs_pub_obj_info_t** from = src.obj_info_ext;
            const int32_t n_ext = src.obj_nr_ext;
            std::memcpy(&dst, &src, sizeof dst);
            dst.obj_info_ext = own;  // every slot keeps its own list storage
            if (own != nullptr && from != nullptr && n_ext > 0)
                std::memmove(own, from, static_cast<size_t>(n_ext) * sizeof(*own));
            else
                dst.obj_nr_ext = own != nullptr ? n_ext : 0;
        }
        ++kept;
    }
    result->alert_nr = kept;
    return kept;
}

int32_t EC_subtype_filter(const tba_param_t* p, tba_output_store_t* p_tba_output) {
    CHECK3(p != nullptr && p_tba_output != nullptr, "(p_tba_output != NULL)",
           "EC_subtype_filter prm is null");
    const balg_basic_param_t& b = p->basic_param;
    const int32_t mode = p->custom_param.EC_mode;
    L3I("[%s][%d] func_type:%d, sub_func_type:%d, EC_mode:%d \n", "EC_subtype_filter", 322,
        b.func_type, b.sub_func_type, mode);
    if (b.func_type != 8 || b.sub_func_type != 7 || mode == 0) return 0;
    zvivs_alg_tba_output_t* result = p_tba_output->result;
    CHECK3(result != nullptr, "(p_tba_output->result != NULL)", "EC_subtype_filter result is null");
    if (result->alert_info_ptr == nullptr || result->alert_nr <= 0) return 0;
    const int32_t max_alarm = p->cap_param.max_alarm_num;
    const int32_t policy = p_tba_output->policy_type;
    if (policy == 0) {
        for (int32_t i = 0; i < result->alert_nr && i < max_alarm; ++i) {
            zvivs_alert_info_t& a = result->alert_info_ptr[i];
            zvivs_pub_obj_info_t* o = a.obj_info[0];
            if (o == nullptr) continue;
            L3I("[%s][%d]policy_type:%d,obj_info:type_%d, sub_type_%d \n", "EC_subtype_filter", 0,
                policy, o->type, o->sub_type);
            if (o->type != 2) continue;
            if (inSubTypeList(o->sub_type)) {
                if (mode == 2) o->sub_type = kReplacementSubType;
            } else {
                a.alarm = kDropAlarm;
                L3I("[%s][%d]policy_type:%d,obj_info:type_%d, sub_type_%d, alarm:set 110\n",
                    "EC_subtype_filter", 0, policy, o->type, o->sub_type);
            }
        }
    } else {
        const int64_t budget = static_cast<int64_t>(max_alarm) * max_alarm;
        int64_t seen = 0;
        for (int32_t i = 0; i < result->alert_nr && i < max_alarm; ++i) {
            zvivs_alert_info_t& a = result->alert_info_ptr[i];
            bool keep = false;
            for (int32_t k = 0; a.obj_info_ext != nullptr && k < a.obj_nr_ext; ++k) {
                if (seen >= budget) {
                    BALG_MLOGW(BALG_3RD_MODULE_NAME, "[%s] now_alarm_obj_num >= max_alarm_num.\n",
                               "EC_subtype_filter");
                    continue;
                }
                ++seen;
                zvivs_pub_obj_info_t* o = a.obj_info_ext[k];
                if (o == nullptr) continue;
                L3I("[%s][%d]policy_type:%d,obj_info:type_%d,sub_type_%d\n", "EC_subtype_filter", 0,
                    policy, o->type, o->sub_type);
                if (o->type != 2) {
                    keep = true;
                } else if (inSubTypeList(o->sub_type)) {
                    keep = true;
                    if (mode == 2) o->sub_type = kReplacementSubType;
                }
            }
            if (!keep) {
                a.alarm = kDropAlarm;
                L3I("[%s][%d]policy_type:%d  alarm:set 110 (multi)\n", "EC_subtype_filter", 0,
                    policy);
            }
        }
    }
    L3I("[EC_subtype_filter][before_delete]alert_nr:%d\n", result->alert_nr);
    balg_3rd_compact_alerts(result, kDropAlarm);
    return 0;
}

void balg_tba_third_set_switch(balg_3rd_handle_t* h, int32_t which, int32_t disabled) {
    if (check_handle(h) < 0) return;
    if (which == BALG_3RD_SWITCH_SMD_ATTR)
        h->p_tba_param->cap_param.attr_feat_disabled = disabled;
    else if (which == BALG_3RD_SWITCH_DB_COMPARE)
        h->p_tba_param->cap_param.db_compare_disabled = disabled;
}

int32_t balg_3rd_module_debug(int32_t argc, char** argv, const char* const* table, int32_t n,
                              void* record) {
    auto* words = static_cast<std::atomic<int32_t>*>(record);
    const char* m = argc >= 1 && argv != nullptr && argv[0] != nullptr ? argv[0] : "";
    const auto third_debug_help = [&]() {
        for (int32_t i = 0; i < n; ++i)
            ZVIVS_SDK_Printf("\033[1;33m[help]%s support %s \n\033[m", m, table[i]);
        for (const char* e : {"help", "loglevel 3/4", "time 1/0", "version"})
            ZVIVS_SDK_Printf(
                "\033[1;33m[help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg %s %s "
                "\n\033[m",
                m, e);
    };
    if (argc < 2 || argv[1] == nullptr) {
        third_debug_help();
        ZVIVS_SDK_Printf("\033[1;31mdebug cmd argc must >2\n\033[m");
        return BALG_TBA_EPARAM;
    }
    const char* cmd = argv[1];
    const char* val = argc > 2 ? argv[2] : nullptr;
    if (std::strcmp(cmd, "help") == 0) {
        third_debug_help();
        return 0;
    }
    if (std::strcmp(cmd, "version") == 0) {
        ZVIVS_SDK_Printf("\033[1;33m[version][%15s][V%d.%d.%d][%s][%s][%d]\n\033[m", m, 2, 12, 0,
                         __DATE__, __TIME__, 0);
        return 0;
    }
    int32_t v = 0;
    if (val != nullptr && std::strcmp(cmd, "loglevel") == 0) {
        if (std::strcmp(val, "help") == 0) {
            ZVIVS_SDK_Printf(
                "\033[1;33m[help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg %s help "
                "\n\033[m",
                m);
            ZVIVS_SDK_Printf(
                "\033[1;33m[help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg %s loglevel "
                "5/4/3 \n\033[m",
                m);
            return 0;
        }
        if (!balg_parse_int(val, &v) || v < 0 || v > 6) {
            ZVIVS_SDK_Printf("\033[1;31m[%s]invalid loglevel %d\n\033[m", m, v);
            return BALG_TBA_EPARAM;
        }
        std::printf("----------------------------------------------------\n");
        alg_log_set_level(m, v);
        ZVIVS_SDK_Printf("\033[1;33m[loglevel][%s]set loglevel:%d\n\033[m", m, v);
        std::printf("----------------------------------------------------\n");
        return 0;
    }
    if (val != nullptr && std::strcmp(cmd, "time") == 0 && balg_parse_int(val, &v) &&
        words != nullptr) {
        words[0].store(v);
        words[12].store(1);
        ZVIVS_SDK_Printf("\033[1;33m[time][%15s]debug set timeswitch:%d\n\033[m", m, v);
        return 0;
    }
    third_debug_help();
    ZVIVS_SDK_Printf("\033[1;31mplease check debug cmd \n\033[m");
    return BALG_TBA_EPARAM;
}

int32_t balg_tba_3rd_debug(int32_t argc, char** argv) {
    const char* m = BALG_3RD_MODULE_NAME;
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) {
        inner_debug_help_info(m);
        L3E("debug cmd argc must >2\n");
        return BALG_TBA_EPARAM;
    }
    const char* cmd = argv[1];
    const char* val = argc > 2 ? argv[2] : nullptr;
    const bool helpVal = val == nullptr || std::strcmp(val, "help") == 0;
    if (std::strcmp(cmd, "help") == 0) {
        inner_debug_help_info(m);
        return 0;
    }
    if (std::strcmp(cmd, "version") == 0) {
        ZVIVS_SDK_Printf("\033[1;33m[version][%15s][V%d.%d.%d][%s][%s][%d]\n\033[m", m, 2, 12, 0,
                         __DATE__, __TIME__, 0);
        return 0;
    }
    if (std::strcmp(cmd, "loglevel") == 0) {
        if (helpVal) {
            ZVIVS_SDK_Printf(
                "\033[1;33m[help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg %s help "
                "\n\033[m",
                m);
            ZVIVS_SDK_Printf(
                "\033[1;33m[help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg %s loglevel "
                "5/4/3 \n\033[m",
                m);
            return 0;
        }
        int32_t level = -1;
        if (!balg_parse_int(val, &level) || level < 0 || level > 6) {
            L3E("[%s]invalid loglevel %d\n", m, level);
            return BALG_TBA_EPARAM;
        }
        alg_log_set_level(m, level);
        std::printf("****************************************************\n");
        ZVIVS_SDK_Printf("\033[1;33m[loglevel][%s]debug set rule common loglevel:%d\n\033[m", m,
                         level);
        std::printf("****************************************************\n");
        return 0;
    }
    static const struct {
        const char* name;
        int word;
    } kSwitches[] = {{"rm_off", 5}, {"attr_off", 6}, {"db_off", 7}};
    for (const auto& s : kSwitches) {
        if (std::strcmp(cmd, s.name) != 0) continue;
        if (helpVal) {
            std::printf("support *** %s  \n", s.name);
            std::printf("support *** %s help \n", s.name);
            std::printf("support *** %s 1/0 ;  1:disable   0:default \n", s.name);
            return 0;
        }
        int32_t v = 0;
        if (!balg_parse_int(val, &v)) {
            inner_debug_help_info(m);
            L3E("please check debug cmd \n");
            return BALG_TBA_EPARAM;
        }
        g_debug[s.word].store(v);
        g_debug[12].store(1);
        std::printf("****************************************************\n");
        std::printf("eg: alg %s %s 1/0 ;  1:disable   0:default\n", m, s.name);
        ZVIVS_SDK_Printf("\033[1m\033[40;33m [%s][%s]debug set %s:%d\033[0m\n", s.name, m, s.name,
                         v);
        std::printf("****************************************************\n");
        return 0;
    }
    int32_t v = 0;
    if (std::strcmp(cmd, "time") == 0 && val != nullptr && balg_parse_int(val, &v)) {
        g_debug[0].store(v);
        g_debug[12].store(1);
        ZVIVS_SDK_Printf("\033[1;33m[time][%15s]debug set timeswitch:%d\n\033[m", m, v);
        return 0;
    }
    inner_debug_help_info(m);
    L3E("please check debug cmd \n");
    return BALG_TBA_EPARAM;
}

int32_t BALG_TBA_THIRD_Control(balg_3rd_handle_t* pHandle, int32_t cmd, void* prm) {
    switch (cmd) {
        case ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC: {
            auto* debug_reg = static_cast<zvivs_alg_debugcmd_reg_t*>(prm);
            CHECK3(debug_reg != nullptr, "(debug_reg !=NULL )",
                   "zvivs_balg_rule_regfunc debug_reg is null");
            CHECK3(debug_reg->cbFunc != nullptr, "(debug_reg->cbFunc != NULL)",
                   "zvivs_balg_rule_regfunc cbFunc is null");
            CALL3(balg_console_register(debug_reg, BALG_3RD_MODULE_NAME, balg_tba_3rd_debug),
                  "debug_reg->cbFunc(&balg_rule_callback)");
            CALL3(balg_tba_rmoc_control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, prm),
                  "balg_tba_rmoc_control(NULL, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, prm)");
            CALL3(balg_tba_sdoc_control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, prm),
                  "balg_tba_sdoc_control(NULL, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, prm)");
            CALL3(balg_tba_db_control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, prm),
                  "balg_tba_db_control(NULL, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, prm)");
            CALL3(balg_tba_dbself_control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, prm),
                  "balg_tba_dbself_control(NULL, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, prm)");
            CALL3(balg_tba_attr_control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, prm),
                  "balg_tba_attr_control(NULL, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, prm)");
            CALL3(balg_tba_comattr_control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, prm),
                  "balg_tba_comattr_control(NULL, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, prm)");
            return 0;
        }
        case ZVIVS_ALG_GET_FEATURE_VERSION:
            CALL3(check_handle(pHandle), "check_handle(pHandle)");
            return 0;
        case ZVIVS_ALG_TBA_CMD_UPDATE_QBIC_HANDLE:
        case ZVIVS_ALG_TBA_CMD_UPDATE_EXTRACT_FEATURE_HANDLE: {
            CALL3(check_handle(pHandle), "check_handle(pHandle)");
            const int32_t bits = pHandle->p_tba_param->function_param.third_module;
            const bool disabled = pHandle->p_tba_param->cap_param.db_compare_disabled != 0;
            if (bits & BALG_3RD_BIT_DB) {
                if (disabled) return 0;
                CALL3(balg_tba_db_control(pHandle->p_db_handle, cmd, prm),
                      "balg_tba_db_control(p_3rd_handle->p_db_handle, cmd, prm)");
            }
            if ((bits & BALG_3RD_BIT_RIOTER) && !disabled)
                CALL3(balg_tba_db_control(pHandle->p_rioter_handle, cmd, prm),
                      "balg_tba_db_control(p_3rd_handle->p_rioter_handle, cmd, prm)");
            return 0;
        }
        case ZVIVS_BALG_CMD_UPDATE_IMAGE_TYPE: {
            CALL3(check_handle(pHandle), "check_handle(pHandle)");
            const int32_t bits = pHandle->p_tba_param->function_param.third_module;
            if (bits & BALG_3RD_BIT_RMOC)
                CALL3(balg_tba_rmoc_control(pHandle->p_rmoc_handle, cmd, prm),
                      "balg_tba_rmoc_control(p_3rd_handle->p_rmoc_handle, "
                      "ZVIVS_BALG_CMD_UPDATE_IMAGE_TYPE, prm)");
            if (bits & BALG_3RD_BIT_SDOC)
                CALL3(balg_tba_sdoc_control(pHandle->p_sdoc_handle, cmd, prm),
                      "balg_tba_sdoc_control(p_3rd_handle->p_sdoc_handle, "
                      "ZVIVS_BALG_CMD_UPDATE_IMAGE_TYPE, prm)");
            return 0;
        }
        default:
            L3E("un support ZVIVS_ALG_CMD(%d)\n", cmd);
            return BALG_TBA_EPARAM;
    }
}

int32_t BALG_TBA_THIRD_Destroy(balg_3rd_handle_t* pHandle) {
    CALL3(check_handle(pHandle), "check_handle(pHandle)");
    const int32_t bits = pHandle->p_tba_param->function_param.third_module;
    for (const SubModule& m : kSubModules) {
        if ((bits & m.bit) && pHandle->*m.slot != nullptr)
            CALL3(m.destroy(pHandle->*m.slot), m.destroy_text);
        pHandle->*m.slot = nullptr;
    }
    pHandle->magic_param = 0;
    CALL3(mem_handle_destroy_with_free(pHandle->hMem, pHandle->p_sys_mem),
          "mem_handle_destroy_with_free(p_3rd_handle->hMem, p_3rd_handle->p_sys_mem)");
    std::printf("[%s] BALG_TBA_THIRD_Destroy Success\n", BALG_3RD_MODULE_NAME);
    return 0;
}
