// Move detection "iaa_alert_move" (function type 0x10049): a moving object inside the polygon for
// the threshold number of frames alarms (status 0x8000000) and again at every repeat interval
// while it stays inside, optionally only while the number of unfiltered objects lies within
// bounds. In the engine's scan mode the geometry-motion filter is off.
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_param.h"
#include "plugins/ivs/behaviour/rules/balg_rule_frame.h"
#include "plugins/ivs/behaviour/rules/balg_rule_modules.h"
#include "plugins/ivs/behaviour/rules/balg_rule_region.h"

namespace {

// Counts the frames each object spends inside a polygon and alarms when the count passes a
// threshold, then again at fixed intervals. For each frame, prepare puts the scan mode into the
// rule input, and judge makes four passes over the objects: count, decide, set priorities, then
// output and re-arm. The decision pass relies on the object total from the first one, so the two
// cannot be merged. Frame count and alarm state persist in each object's record until the object
// has moved away.
#define IMPL_MODULE_NAME "iaa_alert_move"
constexpr int32_t g_magic_num = 18;

typedef struct {
    int32_t state;
    // Frames inside the polygon in total. It stands still while the object is outside and goes
    // back to 0 only on re-arm.
    int32_t cnt;
    int32_t delay_clear_alarm_count;
    // Refreshed each frame for the log line; no decision in judge depends on it.
    int32_t start_intersect_flag;
    int32_t current_intersect_flag;
} rule_record_move_t;

static_assert(sizeof(rule_record_move_t) == 20, "move record is 20 bytes");

const balg_rule_module_desc_t kDesc = {IMPL_MODULE_NAME,
                                       g_magic_num,
                                       ZVIVS_RULE_TYPE_REGION,
                                       sizeof(zvivs_alert_region_info_t),
                                       sizeof(zvivs_funcfg_iaa_move_detection_t),
                                       sizeof(rule_record_move_t),
                                       1092,
                                       sizeof(balg_rule_handle_head_t),
                                       1,
                                       nullptr,
                                       nullptr,
                                       "sizeof(zvivs_alert_region_info_t)",
                                       "sizeof(zvivs_funcfg_iaa_move_detection_t)",
                                       "rule_run(p_rule_handle->p_rule_input, "
                                       "p_rule_handle->p_rule_output, p_rule_handle->p_iaa_commom)",
                                       "common_objects_filter(p_rule_handle->p_rule_input, "
                                       "p_rule_handle->p_iaa_commom, p_rule_handle->img_size)"};

rule_record_move_t* rec(rule_obj& o) {
    return static_cast<rule_record_move_t*>(o.p_rule_record);
}

// True only if none of the four filters is set. Both the object total and the alarm decision use
// it, so an object that cannot alarm does not count towards the bounds either.
bool passes(const rule_obj& o) {
    return !o.filter[0] && !o.filter[1] && !o.filter[2] && !o.filter[3];
}

void prepare(balg_rule_handle_head_t* hd, const rule_lib_input* p_input) {
    // Without a debug block the mode is 0, and flag is written either way, so a scan setting from
    // an earlier frame does not linger.
    const int32_t scan = p_input->p_debug_param ? p_input->p_debug_param->scan_enable : 0;
    hd->p_rule_input->flag = scan;
    if (scan) BALG_RULE_LOGI(IMPL_MODULE_NAME, "now mode is scan!!!!!!!!\n");
}

int32_t judge(balg_rule_handle_head_t* hd, const rule_lib_input*, rule_lib_output*) {
    rule_input_t* in = hd->p_rule_input;
    rule_output_t* out = hd->p_rule_output;
    const iaa_common* c = hd->p_iaa_common;
    const auto* region =
        &static_cast<const zvivs_alert_region_info_t*>(c->p_base_info)->alert_region;
    const int32_t T = c->thresh_frame, R = c->repeat_frame;
    int32_t obj_num = 0;
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        rule_record_move_t* r = rec(o);
        r->start_intersect_flag =
            balg_region_point_inside(region, &o.traj_position_size[BALG_POS_START]);
        r->current_intersect_flag =
            balg_region_point_inside(region, &o.traj_position_size[BALG_POS_CURRENT]);
        // Filters are not looked at here, so a filtered object keeps counting and may alarm as
        // soon as it passes, if its count is already above T.
        if ((c->alarm_status & ZVIVS_IAA_ALARM_STATUS_OBJECT_MOVE) && r->current_intersect_flag)
            r->cnt += 1;
        // Counts passing objects wherever they are, inside the polygon or not.
        if (passes(o)) ++obj_num;
        BALG_RULE_LOGI(
            IMPL_MODULE_NAME,
            "id:%4d move::cnt:%4d,state:%d,start_intersect_flag:%d,current_intersect_flag:%d,"
            "delay_clear_alarm_count:%d\n",
            o.id, r->cnt, r->state, r->start_intersect_flag, r->current_intersect_flag,
            r->delay_clear_alarm_count);
    }
    int32_t num_filter = 0;
    // Two zero bounds switch the check off. Otherwise both ends are inclusive: with 1 and 3,
    // totals of 1 to 3 pass, while 0 and 4 block every alarm this frame.
    if (c->min_object_num != 0 || c->max_object_num != 0) {
        num_filter = (obj_num < c->min_object_num || obj_num > c->max_object_num) ? 1 : 0;
        BALG_RULE_LOGI(IMPL_MODULE_NAME,
                       "valid_obj_num:%d, min_object_num:%d, max_object_num:%d\n\n", obj_num,
                       c->min_object_num, c->max_object_num);
    }
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        rule_record_move_t* r = rec(o);
        balg_dwell_arm(&r->state, r->cnt, T);
        // The inside test also keeps repeats apart: cnt stands still outside, so an object that
        // left on a repeat count would otherwise be decided again in every frame.
        if (passes(o) && !num_filter && r->current_intersect_flag) {
            if (r->state == BALG_RULE_STATE_ARMED && r->cnt > T)
                balg_dwell_decide(&o, &r->state);
            else if (r->state == BALG_RULE_STATE_ALERTED &&
                     (R == 0 ? r->cnt == T : (r->cnt - T) % R == 0))
                balg_dwell_decide(&o, &r->state);
        }
        BALG_RULE_LOGI(
            IMPL_MODULE_NAME,
            "id:%d, filter:type-size-still-mot_motion::%d-%d-%d(%d)-%d, obj_num_filter:%d,"
            "thresh_frame[%d,%d]\n",
            o.id, o.filter[0], o.filter[1], o.filter[2],
            o.p_tba_obj ? o.p_tba_obj->attr_info.geometry_motion_state : 0, o.filter[3], num_filter,
            T, R);
    }
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        // Runs before the re-arm below, so an object cleared in this frame still gets its priority
        // from the old state and count.
        if (o.priority > 1) o.priority = balg_dwell_priority_steps(rec(o)->state, rec(o)->cnt, T);
    }
    out->alert_nr = 0;
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj* o = &in->p_rule_obj[i];
        // Objects skipped here are neither output nor re-armed, and keep their records unchanged.
        if (o->p_tba_obj == nullptr || o->p_tba_obj->base_info.state > 2) continue;
        rule_record_move_t* r = rec(*o);
        balg_dwell_output(&r->state, out, o->id, ZVIVS_IAA_ALARM_STATUS_OBJECT_MOVE,
                          IMPL_MODULE_NAME);
        if (r->state != BALG_RULE_STATE_ALERTED || r->cnt == 0) continue;
        if (!balg_region_delayed_away(o, region, &r->delay_clear_alarm_count, nullptr)) continue;
        // Clearing both makes the object serve the full threshold again before its next alarm;
        // with the count left above T, it would not have to wait.
        r->state = 0;
        r->cnt = 0;
        const int32_t ret = balg_region_rearm_or_report(
            o,
            "move_convert_alert_object(&p_rule_input->p_rule_obj[i], p_rule_output, "
            "p_iaa_commom)");
        // Stops the frame on a failed re-arm, so later objects in the list get no output this
        // time.
        if (ret < 0) return ret;
    }
    return 0;
}

}  // namespace

BALG_RULE_FRAME_MODULE(g_iaa_alert_move, IMPL_MODULE_NAME, "iaa_alert_move_destory", kDesc, prepare,
                       judge);
