// Crowd gathering by groups "iaa_alert_rioter_adapter" (function type 0x10007): the people inside
// the region are grouped into crowds of people standing close together (up to ten a frame); when
// crowds have been present for the configured time, one alarm per crowd and one per member.
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_convert.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/rules/balg_rule_crowd.h"
#include "plugins/ivs/behaviour/rules/balg_rule_frame.h"
#include "plugins/ivs/behaviour/rules/balg_rule_modules.h"
#include "plugins/ivs/behaviour/rules/balg_rule_region.h"

namespace {

#define IMPL_MODULE_NAME "iaa_alert_rioter_adapter"
constexpr int32_t g_magic_num = 16;

// judge reaches own by casting the pointer to head, which works only while head is the first
// member.
typedef struct {
    balg_rule_handle_head_t head;
    balg_crowd_own_t own;
} adapter_handle_t;

// Sizes the extra memory from the configured object limit. judge later divides p_extra by
// in->max_obj_num, so that number must not be larger than max_ot_obj_num.
size_t workSize(const tba_param_t* p) {
    return balg_crowd_work_size(p->cap_param.max_ot_obj_num);
}

const balg_rule_module_desc_t kDesc = {IMPL_MODULE_NAME,
                                       g_magic_num,
                                       ZVIVS_RULE_TYPE_REGION,
                                       sizeof(zvivs_alert_region_info_t),
                                       sizeof(zvivs_funcfg_iaa_rioter_detect_t),
                                       sizeof(balg_crowd_record_t),
                                       3408,
                                       sizeof(adapter_handle_t),
                                       1,
                                       nullptr,
                                       workSize,
                                       "sizeof(zvivs_alert_region_info_t)",
                                       "sizeof(zvivs_funcfg_iaa_rioter_detect_t)",
                                       nullptr,
                                       nullptr};
// At least 31 bytes stay spare behind the handle, so it may grow to 3377 bytes at most. A field
// that breaks this needs a larger base size in kDesc.
static_assert(sizeof(adapter_handle_t) + 31 <= 3408, "the handle fits the module's base size");

// Callback handed to balg_crowd_fill. user must point to a balg_image_size_t, as judge passes
// &hd->img_size. An object with no p_tba_obj leaves pub untouched and still returns 0.
int32_t memberObject(const rule_obj* o, zvivs_pub_obj_info_t* pub, void* user) {
    if (o->p_tba_obj != nullptr)
        convert_base_to_pub_obj_info(pub, o->p_tba_obj,
                                     static_cast<const balg_image_size_t*>(user));
    return 0;
}

int32_t judge(balg_rule_handle_head_t* hd, const rule_lib_input*, rule_lib_output* p_output) {
    rule_input_t* in = hd->p_rule_input;
    rule_output_t* out = hd->p_rule_output;
    const iaa_common* c = hd->p_iaa_common;
    balg_crowd_own_t& own = reinterpret_cast<adapter_handle_t*>(hd)->own;
    // Must come before balg_crowd_find, which is given own with this work area in it. The area is
    // laid out again over p_extra in each frame.
    balg_crowd_work_carve(&own.work, static_cast<uint8_t*>(hd->p_extra), in->max_obj_num);
    BALG_CALL(balg_crowd_find(in, c, &own, IMPL_MODULE_NAME));
    // One crowd is enough for a hit, and more do not speed up the count: a frame with three crowds
    // adds 1, like a frame with one.
    if (own.mini_rect_num > 0) {
        own.no_rioter_count = 0;
        own.rioter_count += 1;
    } else {
        own.no_rioter_count += 1;
    }
    // A gap of up to fps misses in a row keeps the collected time. At 15 frames a second the 16th
    // miss clears it, along with the state and the crowd numbers.
    if (own.no_rioter_count > hd->fps)
        own.state = own.rioter_count = own.mini_rect_num = own.valid_box_num = own.no_rioter_count =
            own.repeat_alarm_factor = 0;
    const int32_t t = c->thresh_frame, u = c->repeat_frame;
    // Arming and alarm fall in separate frames: with t = 30, a count of 30 arms and 31 alarms.
    if (own.rioter_count == t)
        own.state = BALG_RULE_STATE_ARMED;
    else if (own.state == BALG_RULE_STATE_ARMED && own.rioter_count > t)
        own.state = ALARM_SUCCESS;
    else if (own.state == BALG_RULE_STATE_ALERTED &&
             balg_dwell_repeat_due(own.rioter_count, t, u, &own.repeat_alarm_factor))
        own.state = ALARM_SUCCESS;
    out->alert_nr = 0;
    if (own.state == ALARM_SUCCESS) {
        // The alerts are entered while own still holds the crowds of this frame, and they have to
        // be in out before balg_crowd_fill is given it.
        balg_crowd_alerts(in, &own, out, 1);
        own.state = BALG_RULE_STATE_ALERTED;
    }
    BALG_RULE_LOGI(
        IMPL_MODULE_NAME,
        "state:%d,rioter::count:%d,no_rioter::count:%d,repeat_alarm::factor:%d, valid_box_num:%d, "
        "mini_rect_num:%d\n",
        own.state, own.rioter_count, own.no_rioter_count, own.repeat_alarm_factor,
        own.valid_box_num, own.mini_rect_num);
    BALG_CALL_T(balg_crowd_fill(out, in, &own, memberObject, &hd->img_size),
                "fill_alert_out_info(p_rule_output, p_rule_input, image_size, "
                "p_rule_own_record->fusion_obj_info, "
                "p_rule_own_record->mini_rect_num)");
    balg_rule_output_result(out, p_output);
    return BALG_RULE_OUTPUT_FILLED;
}

}  // namespace

BALG_RULE_FRAME_MODULE(g_iaa_alert_rioter_adapter, IMPL_MODULE_NAME,
                       "iaa_alert_rioter_adapter_destory", kDesc, nullptr, judge);
