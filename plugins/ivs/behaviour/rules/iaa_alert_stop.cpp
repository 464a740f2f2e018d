// Stopped object "iaa_alert_stop" (function type 0x10003): an object that has stood still inside
// the polygon for the threshold time alarms (status 0x4000), with repeat alarms. The sensitivity
// of this module runs the other way round: it is turned over after every conversion.
#include <cstdio>
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/rules/balg_rule_frame.h"
#include "plugins/ivs/behaviour/rules/balg_rule_modules.h"
#include "plugins/ivs/behaviour/rules/balg_rule_region.h"

namespace {

#define IMPL_MODULE_NAME "iaa_alert_stop"
constexpr int32_t g_magic_num = 16;

typedef struct {
    int32_t state;
    // Frames in which the object was inside, still and past the type and size filters. judge only
    // ever adds to it.
    int32_t has_in_region_still_count;
    int32_t repeat_alarm_factor;
} rule_record_stop_t;

static_assert(sizeof(rule_record_stop_t) == 12, "stop record is 12 bytes");

// Mirrors the scale: 3 becomes 8, 5 becomes 6 and 10 becomes 1. 1 is a special case and becomes 9,
// the same as 2, where the formula would give 10. The value is changed in place, so a second call
// on the same conversion would turn it back, 3 to 8 to 3.
void vstop_custom_change_sensity(iaa_common* c) {
    c->sensity = c->sensity == 1 ? 9 : 11 - c->sensity;
    std::printf("[%s]sensity after:%d\n", "vstop_custom_change_sensity", c->sensity);
}

// vstop_custom_change_sensity is handed over here and is not called by judge, which does not read
// the sensitivity.
const balg_rule_module_desc_t kDesc = {IMPL_MODULE_NAME,
                                       g_magic_num,
                                       ZVIVS_RULE_TYPE_REGION,
                                       sizeof(zvivs_alert_region_info_t),
                                       sizeof(zvivs_funcfg_iaa_object_surveillance_t),
                                       sizeof(rule_record_stop_t),
                                       1092,
                                       sizeof(balg_rule_handle_head_t),
                                       1,
                                       vstop_custom_change_sensity,
                                       nullptr,
                                       "sizeof(zvivs_alert_region_info_t)",
                                       "sizeof(zvivs_funcfg_iaa_object_surveillance_t)",
                                       nullptr,
                                       nullptr};

rule_record_stop_t* rec(rule_obj& o) {
    return static_cast<rule_record_stop_t*>(o.p_rule_record);
}

int32_t judge(balg_rule_handle_head_t* hd, const rule_lib_input*, rule_lib_output*) {
    rule_input_t* in = hd->p_rule_input;
    rule_output_t* out = hd->p_rule_output;
    const iaa_common* c = hd->p_iaa_common;
    const auto* region =
        &static_cast<const zvivs_alert_region_info_t*>(c->p_base_info)->alert_region;
    const int32_t T = c->thresh_frame, R = c->repeat_frame;
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        rule_record_stop_t* r = rec(o);
        const int32_t inside =
            balg_region_point_inside(region, &o.traj_position_size[BALG_POS_CURRENT]);
        // The geometry entry is read the opposite way from the other two: 1 is what this rule
        // wants, since it marks the object as standing still, while type and size must be 0.
        const bool still = o.filter[BALG_FILTER_TYPE] == 0 && o.filter[BALG_FILTER_SIZE] == 0 &&
                           o.filter[BALG_FILTER_GEOMETRY] == 1;
        // A frame of movement or outside the region adds nothing but keeps what was collected, so
        // the still time need not be unbroken.
        if ((c->alarm_status & ZVIVS_IAA_ALARM_STATUS_VEHICLE_STOP) && inside && still)
            r->has_in_region_still_count += 1;
        const int32_t cnt = r->has_in_region_still_count;
        // The decision reads the count alone: the object may have moved or left in this frame.
        if (r->state == BALG_RULE_STATE_IDLE && cnt >= T) {
            // Arming takes a frame of its own. With T = 100, a count of 100 arms and a later frame
            // with 101 decides. If the object moves on at exactly 100, it stays armed until one
            // more still frame is counted.
            r->state = BALG_RULE_STATE_ARMED;
        } else if (r->state == BALG_RULE_STATE_ARMED && cnt > T) {
            balg_dwell_decide(&o, &r->state);
        } else if (r->state == BALG_RULE_STATE_ALERTED &&
                   balg_dwell_repeat_due(cnt, T, R, &r->repeat_alarm_factor)) {
            // repeat_alarm_factor is passed to the repeat test by address and kept in the record,
            // so it carries over from one frame to the next.
            balg_dwell_decide(&o, &r->state);
        }
        BALG_RULE_LOGI(IMPL_MODULE_NAME,
                       "[alert_stop]id:%d, filter type-size-still:%d-%d-%d, "
                       "has_in_region_still_count-state:%d-%d, "
                       "repeat_alarm_factor:%d\n",
                       o.id, o.filter[0], o.filter[1], o.filter[2], cnt, r->state,
                       r->repeat_alarm_factor);
    }
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        // Must follow the loop above, which settles state and count for this frame; a priority of
        // 1 or less is not changed.
        if (o.priority > 1)
            o.priority =
                balg_dwell_priority_thirds(rec(o)->state, rec(o)->has_in_region_still_count, T);
    }
    out->alert_nr = 0;
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj* o = &in->p_rule_obj[i];
        // Objects without tracker data, or with a tracker state above 2, are still counted and
        // decided above but give no output here.
        if (o->p_tba_obj == nullptr || o->p_tba_obj->base_info.state > 2) continue;
        // No step after this one clears the record, so an alerted object goes on from its old
        // count and alarms again through the repeat test, even after leaving and coming back.
        balg_dwell_output(&rec(*o)->state, out, o->id, ZVIVS_IAA_ALARM_STATUS_VEHICLE_STOP,
                          IMPL_MODULE_NAME);
    }
    return 0;
}

}  // namespace

BALG_RULE_FRAME_MODULE(g_iaa_alert_stop, IMPL_MODULE_NAME, "iaa_alert_stop_destory", kDesc, nullptr,
                       judge);
