#include "plugins/ivs/behaviour/engine/base/base_check.h"

#include <cstdio>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"

int32_t check_tba_create_prm(const zvivs_alg_tba_create_t* prm) {
    BALG_CHECK(prm != nullptr, "(prm != NULL)", "check_tba_create_prm prm is null");
    BALG_CHECK(prm->byte_size == sizeof(zvivs_alg_tba_create_t),
               "(prm->byte_size == sizeof(zvivs_alg_tba_create_t))",
               "check_tba_create_prm prm->byte_size not equal sizoef(zvivs_alg_tba_create_t) ");
    if (prm->p_mem_cfg == nullptr || prm->platform_config == nullptr ||
        prm->pvideo_info == nullptr || prm->scene == nullptr || prm->capability == nullptr) {
        BALG_LOGE(
            "[balg_tba]check_tba_create_prm input prm "
            "data(mem,paltform,video_info,scene,capability) is error "
            "in %s:%d \n",
            __FILE__, __LINE__);
        return BALG_TBA_EPARAM;
    }
    if (prm->p_mem_cfg->byte_size != sizeof(zvivs_tba_mem_cfg_t)) {
        BALG_LOGE(
            "[balg_tba] check_tba_create_prm zvivs_mem_cfg_t head file version is not equal %s:%d "
            "\n",
            __FILE__, __LINE__);
        return BALG_TBA_EPARAM;
    }
    if (*static_cast<const uint32_t*>(prm->platform_config) != 112) {
        BALG_LOGE(
            "[balg_tba] check_tba_create_prm zvivs_platform_config_t head file version is not "
            "equal %s:%d \n",
            __FILE__, __LINE__);
        return BALG_TBA_EPARAM;
    }
    if (prm->scene->byte_size != sizeof(zvivs_alg_scene_info_t)) {
        BALG_LOGE(
            "[balg_tba] check_tba_create_prm zvivs_alg_scene_info_t head file version is not equal "
            "%s:%d \n",
            __FILE__, __LINE__);
        return BALG_TBA_EPARAM;
    }
    return 0;
}

int32_t check_rule_base_info(const zvivs_rule_cfg_t* rule) {
    BALG_CHECK(rule != nullptr, "(rule != NULL)", "check_rule_base_info rule is null");
    const void* p_base_info = rule->base_info;
    switch (rule->type) {
        case ZVIVS_RULE_TYPE_LINE: {
            BALG_CHECK(p_base_info != nullptr, "(p_base_info != NULL)",
                       "zvivs_alert_line_info_t check_rules_base_info p_base_info is null");
            const auto* b = static_cast<const zvivs_alert_line_info_t*>(p_base_info);
            BALG_CHECK(static_cast<int32_t>(b->alert_line.point_num) >= 2,
                       "(p_base_info->alert_line.point_num >= 2)",
                       "zvivs_alert_line_info_t check_rules_base_info "
                       "p_base_info->alert_line.point_num < 2 error");
            BALG_CHECK(b->alert_line.point_num <= ZVIVS_POLYLINE_MAX_POINTS,
                       "(p_base_info->alert_line.point_num <= 30)",
                       "zvivs_alert_line_info_t check_rules_base_info "
                       "p_base_info->alert_line.point_num > 30 error");
            return 0;
        }
        case ZVIVS_RULE_TYPE_REGION: {
            BALG_CHECK(p_base_info != nullptr, "(p_base_info != NULL)",
                       "zvivs_alert_region_info_t check_rules_base_info p_base_info is null");
            const auto* b = static_cast<const zvivs_alert_region_info_t*>(p_base_info);
            BALG_CHECK(static_cast<int32_t>(b->alert_region.point_num) >= 3,
                       "(p_base_info->alert_region.point_num >= 3)",
                       "zvivs_alert_region_info_t check_rules_base_info "
                       "p_base_info->alert_region.point_num < 3 error");
            BALG_CHECK(b->alert_region.point_num <= ZVIVS_POLYLINE_MAX_POINTS,
                       "(p_base_info->alert_region.point_num <= 30)",
                       "zvivs_alert_region_info_t check_rules_base_info "
                       "p_base_info->alert_region.point_num > 30 error");
            return 0;
        }
        case ZVIVS_RULE_TYPE_FENSE: {
            BALG_CHECK(p_base_info != nullptr, "(p_base_info != NULL)",
                       "zvivs_iaa_alert_fense_info_t check_rules_base_info p_base_info is null");
            const auto* b = static_cast<const zvivs_iaa_alert_fense_info_t*>(p_base_info);
            BALG_CHECK(static_cast<int32_t>(b->above_line.point_num) >= 2,
                       "(p_base_info->above_line.point_num >= 2)",
                       "zvivs_iaa_alert_fense_info_t check_rules_base_info "
                       "p_base_info->above_line.point_num < 2 error");
            BALG_CHECK(static_cast<int32_t>(b->below_line.point_num) >= 2,
                       "(p_base_info->below_line.point_num >= 2)",
                       "zvivs_iaa_alert_fense_info_t check_rules_base_info "
                       "p_base_info->below_line.point_num < 2 error");
            BALG_CHECK(b->above_line.point_num <= ZVIVS_POLYLINE_MAX_POINTS &&
                           b->below_line.point_num <= ZVIVS_POLYLINE_MAX_POINTS,
                       "(p_base_info->above_line.point_num <= 30) && "
                       "(p_base_info->below_line.point_num <= 30)",
                       "zvivs_iaa_alert_fense_info_t check_rules_base_info point_num > 30 error");
            return 0;
        }
        default:
            BALG_LOGE("%s rule_type un support zvivs_iaa_func_type_t(%d) :\n",
                      "check_rule_base_info", static_cast<int>(rule->type));
            return BALG_TBA_ERULETYPE;
    }
}

int32_t check_rules_base_info(zvivs_rule_cfg_t* const* pp_rules, int32_t num) {
    BALG_CHECK(num >= 1, "(num >= 1)", "impl_alert_XXX_create check_rules_base_info num < 1 error");
    BALG_CHECK(pp_rules != nullptr, "(rule !=NULL)",
               "check_sub_lib_param param->pp_rules  is null");
    for (int32_t i = 0; i < num; ++i) {
        BALG_CHECK(pp_rules[i] != nullptr, "(rule[i] !=NULL)",
                   "check_sub_lib_param param->pp_rules[i]  is null");
        BALG_CALL_T(check_rule_base_info(pp_rules[i]), "check_rule_base_info(rule[i])");
    }
    return 0;
}

int32_t check_sub_lib_param(const sub_lib_param* param, int32_t rule_nr) {
    BALG_CHECK(param != nullptr, "(param!=NULL)", "check_sub_lib_param param is null");
    BALG_CHECK(param->p_mem_cfg != nullptr, "(param->p_mem_cfg !=NULL)",
               "check_sub_lib_param param->p_mem_cfg is null");
    BALG_CHECK(param->p_mem_cfg->heap_size != 0, "(param->p_mem_cfg->heap_size !=0)",
               "check_sub_lib_param param->p_mem_cfg->heap_size is 0");
    BALG_CHECK(param->p_mem_cfg->heap_addr != nullptr, "(param->p_mem_cfg->heap_addr !=NULL)",
               "check_sub_lib_param param->p_mem_cfg heap_addr is null");
    BALG_CHECK(param->p_tba_param != nullptr, "(param->p_tba_param !=NULL)",
               "check_sub_lib_param param->p_tba_param is null");
    BALG_CHECK(param->rule_nr <= rule_nr, "(param->rule_nr <= rule_nr)",
               "check_sub_lib_param aram->rule_nr > rule_nr");
    BALG_CALL_T(check_rules_base_info(param->pp_rules, param->rule_nr),
                "check_rules_base_info(param->pp_rules, param->rule_nr)");
    return 0;
}

int32_t check_rule_enable(const zvivs_rule_cfg_t* rule) {
    const char* reason = nullptr;
    if (rule == nullptr || rule->rule_en == 0)
        reason = "rule disable";
    else if (rule->function_nr != 1)
        reason = "rule->function_nr not equ 1";
    else if (rule->function_info_ptr[0] == nullptr ||
             static_cast<const zvivs_iaa_func_head_t*>(rule->function_info_ptr[0])->func_en == 0)
        reason = "rule->function_info_ptr[0] disable";
    if (reason == nullptr) return 1;
    ZVIVS_SDK_Printf("\33[1;31m%s\n\n\33[m", reason);
    return 0;
}
