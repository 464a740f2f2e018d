/*
 * Handles single pictures for rule modules, on top of the common frame's create and memory query.
 * Create sets the rate to one frame per second, and processing adopts the size of whatever picture
 * arrives instead of refusing a new one. The judge leaves its alerts in the handle's output
 * record, from which the result is written; it can call the detection helper here to test one
 * detection against the rule's type, region and size limits.
 */
#include "plugins/ivs/behaviour/rules/balg_rule_image.h"

#include <cstdio>
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_convert.h"
#include "plugins/ivs/behaviour/engine/base/base_filter.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/rules/balg_rule_region.h"

int32_t balg_rule_image_create(const balg_rule_module_desc_t* d, void** pHandle,
                               sub_lib_param* param) {
    BALG_CALL(balg_rule_frame_create_handle(d, pHandle, param));
    auto* h = static_cast<balg_rule_handle_head_t*>(*pHandle);
    h->fps = 1;
    // The common create has already converted the rule with the video's rate. It is converted
    // again with 1 because a single picture has no frame rate to count time by.
    const int32_t ret =
        common_funcfg_iaa_alert_convert(h->p_rule_output->rule->function_info_ptr[0],
                                        h->p_rule_output->rule->base_info, h->p_iaa_common, 1);
    if (ret < 0) {
        BALG_REPORT_CALL(
            "common_funcfg_iaa_alert_convert(param->pp_rules[0]->function_info_ptr[0], "
            "param->pp_rules[0]->base_info, p_rule_handle->p_iaa_common, 1)",
            ret);
        *pHandle = nullptr;
        return ret;
    }
    return 0;
}

int32_t balg_rule_image_destroy(const balg_rule_module_desc_t* d, const char* destroy_name) {
    std::printf("[%s] function:%s free success ! \n", d->name, destroy_name);
    return 0;
}

// Unlike the common control, an unknown command is logged and answered with 0. That includes the
// video update, which is not needed here since processing takes the size from the picture.
int32_t balg_rule_image_control(const balg_rule_module_desc_t* d, const char* reg_name,
                                void* handle, int32_t cmd, void* param) {
    char text[96];
    std::snprintf(text, sizeof text, "%s_control is null", reg_name);
    BALG_CHECK(param != nullptr, "(param !=NULL)", text);
    switch (cmd) {
        case ZVIVS_ALG_CMD_MEM:
        case ZVIVS_BLAG_TBA_INNER_CMD_GET_LOG_MODULE:
            return balg_rule_frame_control(d, handle, cmd, param);
        // No objects are carried from picture to picture, so a flush has nothing to clear and just
        // checks the handle.
        case ZVIVS_ALG_CMD_FLUSH:
            BALG_CALL_T(
                balg_rule_check_handle(static_cast<balg_rule_handle_head_t*>(handle), d->magic),
                "check_handle(p_rule_handle)");
            return 0;
        default:
            BALG_RULE_LOGW(d->name, "[%s]cmd %d not support!\n", d->name, cmd);
            return 0;
    }
}

// A missing input or picture gives 0 by 0, which lets the caller cover missing and empty pictures
// with one test for sizes above zero.
balg_image_size_t balg_image_size_of(const tba_input_store_t* in) {
    balg_image_size_t s{0, 0};
    if (in != nullptr && in->pic_v2 != nullptr) {
        s.width = in->pic_v2->width;
        s.height = in->pic_v2->height;
    }
    return s;
}

int32_t balg_rule_image_process(const balg_rule_module_desc_t* d, void* handle,
                                rule_lib_input* p_input, rule_lib_output* p_output,
                                balg_rule_judge_fn judge) {
    BALG_RULE_LOGI(d->name, "---------------------sub_lib_start(%s)----------------------\n",
                   d->name);
    auto* h = static_cast<balg_rule_handle_head_t*>(handle);
    const auto check = [](bool ok, const char* cond, const char* msg) {
        if (ok) return true;
        BALG_LOGE(" %s failed. %s\n", cond, msg);
        BALG_REPORT_CALL("check_handle_input(p_rule_handle, p_input)", BALG_TBA_ECHECK);
        return false;
    };
    // The || chain stops at the first failure, so the handle and input pointers are tested before
    // the later conditions read through them.
    if (!check(h != nullptr, "(p_rule_handle !=NULL)", "check_handle_input handle is null") ||
        !check(h->magic_num == d->magic, "(p_rule_handle->magic_num == g_magic_num)",
               "check_handle_input p_rule_handle->magic_num == g_magic_num") ||
        !check(h->p_recheck_magic_num != nullptr && h->p_recheck_magic_num[0] == d->magic,
               "(p_rule_handle->p_recheck_magic_num[0] == g_magic_num)",
               "check_handle_input p_recheck_magic_num[0] == g_magic_num") ||
        !check(p_input != nullptr, "(p_input != NULL)", "check_handle_input input is null") ||
        !check(p_input->p_tba_input != nullptr, "(p_input->p_tba_input != NULL)",
               "check_handle_input p_input->p_tba_input is null"))
        return BALG_TBA_ECHECK;
    BALG_CHECK(p_output != nullptr && p_output->result != nullptr, "(p_output != NULL)",
               "process p_output is null");
    const balg_image_size_t pic = balg_image_size_of(p_input->p_tba_input);
    BALG_CHECK(pic.width > 0 && pic.height > 0, "(pic_v2 != NULL)",
               "check_handle_input picture is missing");
    if (pic.width != h->img_size.width || pic.height != h->img_size.height) {
        BALG_RULE_LOGW(
            d->name,
            "check_handle_input img_width != width || check_handle_input img_height != height\n");
        // The new size stays in the handle: after one 1280x720 picture on a 1920x1080 handle,
        // further 1280x720 pictures pass without the warning.
        h->img_size = pic;
    }
    // The record outlives the frame, so without this reset a judge that finds nothing would hand
    // over the previous picture's alerts.
    h->p_rule_output->alert_nr = 0;
    const int32_t ret = judge(h, p_input, p_output);
    if (ret < 0) {
        // A step the judgement cannot go on without failed: the frame fails with that step's code
        // and hands over no alerts, rather than passing for a picture without an alarm.
        BALG_REPORT_CALL("rule_run(p_rule_handle, p_input)", ret);
        h->p_rule_output->alert_nr = 0;
        balg_rule_output_result(h->p_rule_output, p_output);
        return ret;
    }
    balg_rule_output_result(h->p_rule_output, p_output);
    BALG_RULE_LOGI(d->name, "----------------------sub_lib_end(%s)-----------------------\n",
                   d->name);
    return 0;
}

// Runs the tests without stopping at the first that rejects, so the caller can see every reason.
// It returns 0 even when no alarm point could be made, so point_ok has to be read first: without
// it, outside and size_filtered are just the zeros of the memset.
int32_t balg_image_judge_det(const zvivs_alg_tba_det_t* det, balg_image_size_t img,
                             const iaa_common* c, uint32_t alarm_position, int32_t explicit_types,
                             balg_image_det_t* out) {
    std::memset(out, 0, sizeof *out);
    convert_rule_to_pub_obj_info(&out->pub, det, &img);
    // The count is capped at ZVIVS_IAA_MAX_EXT_TYPE_NR, so a larger one in the record is cut to
    // that limit; without explicit_types it is 0 and the extra types play no part.
    const int32_t ext = explicit_types
                            ? (c->ext_typ_nr > ZVIVS_IAA_MAX_EXT_TYPE_NR ? ZVIVS_IAA_MAX_EXT_TYPE_NR
                                                                         : c->ext_typ_nr)
                            : 0;
    out->type_filtered = obj_type_filter(out->pub.type, c->iaa_type, c->ext_type, ext) != 0 ? 1 : 0;
    zvivs_rect_t r;
    std::memcpy(&r, out->pub.rect, sizeof r);
    point_size_t p;
    const int32_t conv = convert_rect_to_point_size(&r, &p, alarm_position);
    if (conv < 0) {
        BALG_REPORT_CALL("convert_rect_to_point_size(&obj_info->rect, &point_size, alarm_position)",
                         conv);
        return 0;
    }
    out->point_ok = 1;
    // The cast holds only for modules whose geometry block is a zvivs_alert_region_info_t; another
    // layout would be read as a region.
    const auto* region =
        &static_cast<const zvivs_alert_region_info_t*>(c->p_base_info)->alert_region;
    out->outside = balg_region_point_inside(region, &p) ? 0 : 1;
    const int32_t size = obj_size_filter(&c->size_filter, p.width, p.height, 0, 0,
                                         zvivs_point_t{p.x, p.y}, out->pub.type);
    out->size_filtered = size != 0 ? 1 : 0;
    return 0;
}
