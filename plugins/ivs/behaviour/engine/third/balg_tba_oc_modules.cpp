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

constexpr int32_t g_rmoc_magic_num = 485;
constexpr int32_t g_sdoc_magic_num = 486;
constexpr int32_t g_comattr_magic_num = 487;
constexpr int32_t kOcLastStatisticsCount = 5;
constexpr int32_t kMaxOcClass = 32;

enum Kind { kRmoc, kSdoc, kComattr };

struct Names {
    const char* module;
    int32_t magic;
};
const Names kNames[] = {{RMOC_MODULE_NAME, g_rmoc_magic_num},
                        {SDOC_MODULE_NAME, g_sdoc_magic_num},
                        {COMATTR_MODULE_NAME, g_comattr_magic_num}};

std::atomic<int32_t> g_debug[3][13];

struct balg_oc_module_t {
    int32_t magic_num;
    int32_t kind;
    void* p_sys_mem;
    ZVIVS_SDK_Utils_MemHndl hMem;
    tba_param_t tba_param;
    void* p_oc_handle;
    zvivs_alg_oc_create_t* p_creat_param;
    zvivs_alg_oc_wrapper_t* p_input_vx;
    zvivs_alg_oc_wrapper_t* p_output_vx;
    balg_comattr_record_t* p_output_attr; /* comattr: the pool of max_alarm_num records */
    int32_t data_nr;
    int32_t max_data_nr;
    int32_t* p_check_magic_num;
};

using balg_3rd_mem::take;
using balg_3rd_mem::up;

int32_t check(const balg_oc_module_t* h, Kind k, const char* op) {
    const char* m = kNames[k].module;
    if (!h || h->magic_num != kNames[k].magic || h->kind != k || !h->p_check_magic_num ||
        h->p_check_magic_num[0] != kNames[k].magic) {
        BALG_MLOGE(m, " %s failed. %s\n",
                   !h ? "(handle != NULL)" : "(handle->magic_num == magic_num)",
                   !h ? "handle is null" : "magic_num !=");
        (void)op;
        return BALG_TBA_ECHECK;
    }
    return 0;
}

zvivs_alg_oc_output_obj_t* firstOut(balg_oc_module_t* h) {
    return static_cast<zvivs_alg_oc_output_obj_t*>(h->p_output_vx->data);
}

int32_t create(void** pHandle, const tba_param_t* p, Kind k) {
    const char* m = kNames[k].module;
    BALG_CHECK_M(m, pHandle != nullptr && p != nullptr, "(p_tba_param != NULL)",
                 "create argument is null", BALG_TBA_ECHECK);
    *pHandle = nullptr;
    const int32_t pool =
        k == kComattr ? (p->cap_param.max_alarm_num > 0 ? p->cap_param.max_alarm_num : 0) : 0;
    uint64_t size = up(sizeof(balg_oc_module_t));
    alg_oc_create_calc(nullptr, &size);
    alg_oc_inputvx_calc(nullptr, 1, m, &size);
    alg_oc_outputvx_calc(nullptr, 1, m, 0, &size);
    size = up(size) + static_cast<uint64_t>(pool) * sizeof(balg_comattr_record_t);
    size = up(size) + 4 + 64;
    BALG_CHECK_M(m, size > 0, "(mem_size > 0)", "balg_tba_oc_create error\n", BALG_TBA_ECHECK);
    ZVIVS_SDK_Utils_MemHndl hMem = nullptr;
    auto* block = static_cast<uint8_t*>(mem_handle_create_with_calloc(&hMem, m, size));
    BALG_CHECK_M(m, block != nullptr, "(p_sys_mem != NULL)", "create malloc fail", BALG_TBA_ECHECK);
    std::memset(block, 0, size);
    ZVIVS_SDK_Printf("\033[0;32;32m[%s]alloc_mem_size:%d, addr:%p\n\033[m", m,
                     static_cast<int32_t>(size), static_cast<void*>(block));
    uint8_t* cur = block;
    auto* h = take<balg_oc_module_t>(&cur, sizeof(balg_oc_module_t));
    h->magic_num = kNames[k].magic;
    h->kind = k;
    h->p_sys_mem = block;
    h->hMem = hMem;
    std::memcpy(&h->tba_param, p, sizeof h->tba_param);
    alg_oc_create_alloc(&h->p_creat_param, &cur);
    alg_oc_inputvx_alloc(&h->p_input_vx, 1, m, &cur);
    alg_oc_outputvx_alloc(&h->p_output_vx, 1, m, 0, &cur);
    if (pool > 0)
        h->p_output_attr = take<balg_comattr_record_t>(
            &cur, static_cast<uint64_t>(pool) * sizeof(balg_comattr_record_t));
    h->max_data_nr = pool;
    h->p_check_magic_num = take<int32_t>(&cur, 4);
    h->p_check_magic_num[0] = kNames[k].magic;
    auto fail = [&](int32_t r, const char* text) {
        BALG_MLOGE(m, "%s return error! code:%d\n", text, r);
        h->magic_num = 0;
        mem_handle_destroy_with_free(hMem, block);
        return r;
    };
    int32_t r = mem_buffer_check(cur, block, m, static_cast<int64_t>(size));
    if (r < 0) return fail(r, "mem_buffer_check(buf_tmp_use, p_sys_mem, module, mem_size)");
    r = alg_oc_param_init(p, h->p_creat_param, m);
    if (r < 0) return fail(r, "alg_oc_param_init(p_tba_param, p_creat_param, MODULE_NAME)");
    if (k == kComattr) {
        auto* s = const_cast<zvivs_alg_scene_info_t*>(h->p_creat_param->scene);
        update_subfunc_by_func(s->func, &s->sub_func);
    }
    r = ZVIVS_BALG_OC_Create(&h->p_oc_handle, h->p_creat_param);
    if (r < 0) return fail(r, "ZVIVS_BALG_OC_Create(&handle->p_oc_handle, handle->p_creat_param)");
    // The result area holds BALG_3RD_OC_MAX_GROUPS groups: a model with more is refused here.
    zvivs_balg_oc_output_vx_mem_t mem{};
    r = ZVIVS_BALG_OC_Control(h->p_oc_handle, ZVIVS_BALG_OC_CMD_GET_OUTPUT_MEM, &mem);
    if (r >= 0 && mem.mem.attr_num > BALG_3RD_OC_MAX_GROUPS) r = BALG_TBA_ECHECK;
    if (r < 0) {
        ZVIVS_BALG_OC_Release(h->p_oc_handle);
        return fail(
            r,
            "ZVIVS_BALG_OC_Control(handle->p_oc_handle, ZVIVS_BALG_OC_CMD_GET_OUTPUT_MEM, &mem)");
    }
    *pHandle = h;
    return 0;
}

int32_t destroy(void* handle, Kind k) {
    auto* h = static_cast<balg_oc_module_t*>(handle);
    const char* m = kNames[k].module;
    BALG_CALL_M(m, check(h, k, "destroy"), "check_handle");
    BALG_CALL_M(m, ZVIVS_BALG_OC_Release(h->p_oc_handle),
                "ZVIVS_BALG_OC_Release(handle->p_oc_handle)");
    h->magic_num = 0;
    BALG_CALL_M(m, mem_handle_destroy_with_free(h->hMem, h->p_sys_mem),
                "mem_handle_destroy_with_free(handle->hMem, handle->p_sys_mem)");
    ZVIVS_SDK_Printf("\033[1;33m[%s]%s_destroy success\n\033[m", m, m);
    return 0;
}

const char* const kCmds[] = {"help", "version", "loglevel", "time"};

template <int K>
int32_t module_debug(int32_t argc, char** argv) {
    if (argc < 1 || !argv || !argv[0] || std::strcmp(argv[0], kNames[K].module) != 0) {
        BALG_MLOGE(kNames[K].module, "please check debug cmd \n");
        return BALG_TBA_EPARAM;
    }
    balg_3rd_module_debug(argc, argv, kCmds, 4, g_debug[K]);
    return 0;
}

int32_t control(void* handle, int32_t cmd, void* prm, Kind k) {
    const char* m = kNames[k].module;
    if (cmd == ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC) {
        auto* reg = static_cast<const zvivs_alg_debugcmd_reg_t*>(prm);
        BALG_CHECK_M(m, reg != nullptr, "(debug_reg !=NULL )", "control debug_reg is null",
                     BALG_TBA_ECHECK);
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
        BALG_CALL_M(m, check(h, k, "control"), "check_handle");
        BALG_CALL_M(
            m, ZVIVS_BALG_OC_Control(h->p_oc_handle, cmd, prm),
            "ZVIVS_BALG_OC_Control(handle->p_oc_handle, ZVIVS_BALG_CMD_UPDATE_IMAGE_TYPE, prm)");
        return 0;
    }
    BALG_MLOGE(m, "un support ZVIVS_ALG_CMD(%d)\n", cmd);
    return BALG_TBA_EPARAM;
}

float velocity(const tba_mot_obj& o) {
    const balg_geometry_stat_t& g = o.statistics_info.geomotry_pack.global_geometry_stat;
    return std::fabs(g.velocity_x_mean) + std::fabs(g.velocity_y_mean);
}

int32_t update_oc_statistcs_info(zvivs_alg_oc_output_obj_t* o, balg_oc_statistics_t* s) {
    const zvivs_alg_oc_attr_t* g = o->attr_num > 0 ? o->attr : nullptr;
    const int32_t n = g ? (g->class_num < kMaxOcClass ? g->class_num : kMaxOcClass) : 0;
    s->oc_count += 1;
    bool valid = true;
    for (int32_t k = 0; k < n; ++k)
        if (!(g->out_conf[k] >= 0.0f && g->out_conf[k] <= 1.0f)) valid = false;
    float best = 0.0f;
    int32_t bi = 0;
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
        if (s->oc_score[k] > best) {
            best = s->oc_score[k];
            bi = k;
        }
    }
    s->oc_num = n < BALG_TBA_MAX_OC_CLASS ? n : BALG_TBA_MAX_OC_CLASS;
    BALG_MLOGI(RMOC_MODULE_NAME,
               "[rmoc]output id:%d, mean(max):%9.6f, bold_type:%d sub_type:%d, oc_count:%d \n",
               o->id, static_cast<double>(best), s->oc_class[bi], s->oc_sub_class[bi], s->oc_count);
    if (!valid) {
        s->credible_oc = 0;
    } else if (best > 0.99f && s->oc_count > 3) {
        s->credible_oc = 1;
        s->credible_type = s->oc_class[bi];
        s->credible_sub_type = s->oc_sub_class[bi];
        s->credible_conf = best;
    }
    BALG_MLOGI(RMOC_MODULE_NAME,
               "credible_oc enable(%d) obj_type(%d) sub_type(%d) conf(%f) count(%d)\n",
               s->credible_oc, s->credible_type, s->credible_sub_type,
               static_cast<double>(s->credible_conf), s->oc_count);
    return 0;
}

}  // namespace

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

int32_t balg_tba_rmoc_process(void* handle, tba_input_store_t* in) {
    auto* h = static_cast<balg_oc_module_t*>(handle);
    BALG_CALL_M(RMOC_MODULE_NAME, check(h, kRmoc, "balg_tba_rmoc_process"), "check_handle");
    if (!in || in->tba_obj_nr == 0 || !in->p_tba_obj) return 0;
    const bool mode2 = h->tba_param.custom_param.priority_mode == 2;
    int32_t best = -1, bp = 0, bc = -1, bm = 0;
    float bv = 0.0f;
    for (int32_t i = 0; i < in->max_obj_num; ++i) {
        const tba_mot_obj& o = in->p_tba_obj[i];
        if (o.id < 0) continue;
        if (rmoc_choice_filter(&o, &h->tba_param)) {
            BALG_MLOGI(RMOC_MODULE_NAME, "rmoc:filter pass\n");
            continue;
        }
        const int32_t p = o.attr_info.rm_priority, c = o.statistics_info.oc_statistics.oc_count,
                      m = o.attr_info.geometry_motion_state;
        const float v = velocity(o);
        // Keys in order; the first that differs decides; only a strictly better one replaces.
        int32_t d = 0;
        if (p != bp) d = p > bp ? 1 : -1;
        if (mode2) {
            if (d == 0 && c != bc) d = (bc < 0 || c < bc) ? 1 : -1;
            if (d == 0 && m != bm) d = m > bm ? 1 : -1;
        } else {
            if (d == 0 && m != bm) d = m > bm ? 1 : -1;
            if (d == 0 && c != bc) d = (bc < 0 || c < bc) ? 1 : -1;
        }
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
    BALG_CALL_M(RMOC_MODULE_NAME,
                update_oc_statistcs_info(firstOut(h), &o.statistics_info.oc_statistics),
                "update_oc_statistcs_info(p_rmoc_handle->p_output_vx, "
                "&p_tba_obj[best_index].statistics_info.oc_statistics)");
    return 0;
}

int32_t balg_tba_sdoc_process(void* handle, tba_input_store_t* in, tba_output_store_t* out) {
    auto* h = static_cast<balg_oc_module_t*>(handle);
    BALG_CALL_M(SDOC_MODULE_NAME, check(h, kSdoc, "balg_tba_sdoc_process"), "check_handle");
    return balg_3rd_for_alarm_objects(
        out, [&](zvivs_alert_info_t&, zvivs_pub_obj_info_t* obj) -> int32_t {
            BALG_CHECK_M(SDOC_MODULE_NAME, obj != nullptr, "(obj_info!=NULL)", "ojb_info is null",
                         BALG_TBA_ECHECK);
            BALG_MLOGI(SDOC_MODULE_NAME, "[sdoc]type:%d, sub_type:%d\n", obj->type, obj->sub_type);
            if ((obj->type != 2 && obj->type != 24) || obj->sub_type != 0) return 0;
            BALG_CALL_M(
                SDOC_MODULE_NAME, alg_oc_inputvx_init_v2(h->p_input_vx, in->pic_v2, obj),
                "alg_oc_inputvx_init_v2(p_sdoc_handle->p_input_vx, p_tba_input->pic_v2, obj_info)");
            BALG_CALL_M(SDOC_MODULE_NAME,
                        ZVIVS_BALG_OC_ProcessVx(h->p_oc_handle, h->p_input_vx, h->p_output_vx),
                        "ZVIVS_BALG_OC_ProcessVx(p_sdoc_handle->p_oc_handle, "
                        "p_sdoc_handle->p_input_vx, p_sdoc_handle->p_output_vx)");
            const int32_t a = convert_pubtype_to_alg(obj->type, static_cast<int32_t>(obj->id));
            const zvivs_alg_oc_output_obj_t* o = firstOut(h);
            int32_t sub = 0;
            if (o->attr_num < 1 || !o->attr) {
                BALG_MLOGE(SDOC_MODULE_NAME, " %s failed. %s\n", "(p_oc_obj_info != NULL)",
                           "get_obj_type_sub_type p_oc_obj_info is null");
            } else {
                const zvivs_alg_oc_attr_t& g = o->attr[0];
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
        });
}

int32_t balg_tba_comattr_process(void* handle, tba_input_store_t* in, tba_output_store_t* out) {
    auto* h = static_cast<balg_oc_module_t*>(handle);
    BALG_CALL_M(COMATTR_MODULE_NAME, check(h, kComattr, "balg_tba_comattr_process"),
                "check_handle");
    h->data_nr = 0;
    return balg_3rd_for_alarm_objects(
        out, [&](zvivs_alert_info_t&, zvivs_pub_obj_info_t* obj) -> int32_t {
            if (h->data_nr >= h->max_data_nr) {
                BALG_MLOGW(COMATTR_MODULE_NAME, out->policy_type
                                                    ? "check_nr false continue(multi) \n"
                                                    : "check_nr false continue \n");
                return 0;
            }
            BALG_CHECK_M(COMATTR_MODULE_NAME, obj != nullptr, "(obj_info!=NULL)",
                         "ojb_info is null", BALG_TBA_ECHECK);
            BALG_CALL_M(COMATTR_MODULE_NAME, alg_oc_inputvx_init_v2(h->p_input_vx, in->pic_v2, obj),
                        "alg_oc_inputvx_init_v2(p_comattr_handle->p_input_vx, p_tba_input->pic_v2, "
                        "obj_info)");
            BALG_CALL_M(COMATTR_MODULE_NAME,
                        ZVIVS_BALG_OC_ProcessVx(h->p_oc_handle, h->p_input_vx, h->p_output_vx),
                        "ZVIVS_BALG_OC_ProcessVx(p_comattr_handle->p_oc_handle, "
                        "p_comattr_handle->p_input_vx, p_comattr_handle->p_output_vx)");
            const zvivs_alg_oc_output_obj_t* o = firstOut(h);
            if (o->attr_num < 1 || !o->attr) {
                BALG_MLOGE(COMATTR_MODULE_NAME, " %s failed. %s\n",
                           "(oc_obj_info->output_info != NULL)",
                           "oc_output_info_to_obj_attr oc_obj_info->output_info is null");
                return BALG_TBA_ECHECK;
            }
            if (obj->attr_num >= ZVIVS_OBJ_ATTR_MAX) {
                ZVIVS_SDK_Printf(
                    "\033[1;33mobj_info->attr_num(%d) >= ZVIVS_MAX_ATTR_NUM_PER_OBJ(%d)\n\033[m",
                    obj->attr_num, ZVIVS_OBJ_ATTR_MAX);
            } else if (o->attr[0].reserved0 == 272) {
                balg_comattr_record_t& r = h->p_output_attr[h->data_nr++];
                r.byte_size = 128;
                r.kind = BALG_COMATTR_KIND;
                r.result = o->attr[0].bold_type;
                obj->attr_data[obj->attr_num++] = reinterpret_cast<zvivs_obj_attr_t*>(&r);
            }
            BALG_MLOGI(COMATTR_MODULE_NAME, "[comattr] obj_info->attr_num:%d\n", obj->attr_num);
            return 0;
        });
}
