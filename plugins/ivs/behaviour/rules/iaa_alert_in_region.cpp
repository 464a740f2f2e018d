// In-region "iaa_alert_in_region" (function type 0x10002 with the in-region state): an object that
// has been inside the polygon for the threshold time alarms (status 16) and again every repeat
// interval while it stays, as long as the number of objects inside lies within the rule's bounds.
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/rules/balg_rule_frame.h"
#include "plugins/ivs/behaviour/rules/balg_rule_modules.h"
#include "plugins/ivs/behaviour/rules/balg_rule_region.h"

namespace {

// Judges how long each tracked object has stayed inside a polygon and raises alarms from that
// count. Each frame, judge walks the object list four times: it counts objects and frames inside,
// decides alarms, updates priorities, then outputs alarms and re-arms objects that have moved
// away. The order matters, because a decision needs the finished count of objects inside. What
// must survive between frames sits in each object's own record, while the count of objects is
// rebuilt in the handle each frame.
#define IMPL_MODULE_NAME "iaa_alert_in_region"
constexpr int32_t g_magic_num = 16;

typedef struct {
    int32_t state;
    // Total of counted frames, not an unbroken run: a frame outside the polygon adds nothing but
    // does not clear it, so 30 frames inside, a short exit and 21 more make 51.
    int32_t in_region_count;
    int32_t unused0;
    int32_t repeat_times;
    int32_t unused1;
    int32_t current_intersect;
    int32_t delay_clear_alarm_count;
} rule_record_in_region_t;

typedef struct {
    int32_t obj_num_in_region;
    int32_t filter_obj_num;
} in_region_own_record_t;

typedef struct {
    // Must stay the first member, because judge casts the head pointer it receives back to
    // in_region_handle_t.
    balg_rule_handle_head_t head;
    in_region_own_record_t own; /* the module's per-frame record */
} in_region_handle_t;

static_assert(sizeof(rule_record_in_region_t) == 28, "in-region record is 28 bytes");

const balg_rule_module_desc_t kDesc = {
    IMPL_MODULE_NAME,
    g_magic_num,
    ZVIVS_RULE_TYPE_REGION,
    sizeof(zvivs_alert_region_info_t),
    sizeof(zvivs_funcfg_iaa_alert_region_t),
    sizeof(rule_record_in_region_t),
    1160,
    sizeof(in_region_handle_t),
    1,
    nullptr,
    nullptr,
    "sizeof(zvivs_alert_region_info_t)",
    "sizeof(zvivs_funcfg_iaa_alert_region_t)",
    "rule_run(p_rule_handle->p_rule_input, p_rule_handle->p_rule_output, "
    "p_rule_handle->p_iaa_common, p_rule_handle->p_rule_own_record)",
    nullptr};

rule_record_in_region_t* rec(rule_obj& o) {
    return static_cast<rule_record_in_region_t*>(o.p_rule_record);
}

int32_t judge(balg_rule_handle_head_t* hd, const rule_lib_input*, rule_lib_output*) {
    rule_input_t* in = hd->p_rule_input;
    rule_output_t* out = hd->p_rule_output;
    const iaa_common* c = hd->p_iaa_common;
    in_region_own_record_t& own = reinterpret_cast<in_region_handle_t*>(hd)->own;
    const auto* region =
        &static_cast<const zvivs_alert_region_info_t*>(c->p_base_info)->alert_region;
    const int32_t T = c->thresh_frame, R = c->repeat_frame;
    // The handle outlives the frame, so last frame's total has to be cleared before counting.
    own.obj_num_in_region = 0;
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        rule_record_in_region_t* r = rec(o);
        r->current_intersect =
            balg_region_point_inside(region, &o.traj_position_size[BALG_POS_CURRENT]);
        if (r->current_intersect && o.filter[BALG_FILTER_TYPE] == 0 &&
            o.filter[BALG_FILTER_SIZE] == 0) {
            own.obj_num_in_region += 1;
            // Until the first alarm a frame counts only if both motion filters pass. Once the
            // object is alerted they no longer matter, so an object that stops moving inside still
            // builds up towards its repeat alarm.
            if (r->state == BALG_RULE_STATE_ALERTED ||
                (o.filter[BALG_FILTER_GEOMETRY] == 0 && o.filter[BALG_FILTER_MOT] == 0))
                r->in_region_count += 1;
        }
    }
    // Both bounds are inclusive: with a minimum of 2 and a maximum of 4, totals of 2, 3 and 4 give
    // 0, while 1 and 5 give 1 and hold back every object's alarm this frame.
    own.filter_obj_num =
        (own.obj_num_in_region < c->min_object_num || own.obj_num_in_region > c->max_object_num)
            ? 1
            : 0;
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        rule_record_in_region_t* r = rec(o);
        balg_dwell_arm(&r->state, r->in_region_count, T);
        // The motion filters are not tested here, since they act only through in_region_count.
        // With T = 50 the first alarm can be decided at count 51 at the earliest; if the object
        // total is out of bounds then, the object keeps counting and can alarm in a later frame.
        if (own.filter_obj_num == 0 && r->current_intersect && o.filter[BALG_FILTER_TYPE] == 0 &&
            o.filter[BALG_FILTER_SIZE] == 0) {
            if (r->state == BALG_RULE_STATE_ARMED && r->in_region_count > T)
                balg_dwell_decide(&o, &r->state);
            else if (r->state == BALG_RULE_STATE_ALERTED &&
                     balg_dwell_repeat_due(r->in_region_count, T, R, &r->repeat_times))
                balg_dwell_decide(&o, &r->state);
        }
        BALG_RULE_LOGI(
            IMPL_MODULE_NAME,
            "[in_region]id:%d, state:%d, obj_num_in_region:%d, "
            "filter_obj_num-type-size-still-mot_motion:%d-%d-%d-%d-%d, in_region_count:%d, "
            "current_intersect:%d\n",
            o.id, r->state, own.obj_num_in_region, own.filter_obj_num, o.filter[0], o.filter[1],
            o.filter[2], o.filter[3], r->in_region_count, r->current_intersect);
    }
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        if (o.priority > 1)
            o.priority = balg_dwell_priority_thirds(rec(o)->state, rec(o)->in_region_count, T);
    }
    out->alert_nr = 0;
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj* o = &in->p_rule_obj[i];
        // Objects skipped here give no alarm and are not re-armed; their records stay as they are.
        if (o->p_tba_obj == nullptr || o->p_tba_obj->base_info.state > 2) continue;
        rule_record_in_region_t* r = rec(*o);
        balg_dwell_output(&r->state, out, o->id, ZVIVS_IAA_ALARM_STATUS_IN_REGION,
                          IMPL_MODULE_NAME);
        // Tested after balg_dwell_output, which takes the state by pointer, so an alarm is output
        // before its record can be cleared.
        if (r->state != BALG_RULE_STATE_ALERTED || r->in_region_count <= 0) continue;
        int32_t dis = 0;
        if (!balg_region_delayed_away(o, region, &r->delay_clear_alarm_count, &dis)) continue;
        const point_size_t& alarm = o->traj_position_size[BALG_POS_ALARM];
        // State, frame count and repeat count are cleared together, so an object that comes back
        // must serve the full threshold again and its repeats start afresh.
        r->state = 0;
        r->in_region_count = 0;
        r->repeat_times = 0;
        BALG_RULE_LOGI(IMPL_MODULE_NAME,
                       "\033[1m\033[40;33m[in_region]id:%d, dis:%d, width:%d, height:%d is "
                       "keep_away_from_polygon\033[0m\n",
                       o->id, dis, alarm.width, alarm.height);
        const int32_t ret = balg_region_rearm_or_report(
            o,
            "in_region_convert_alert_object(&p_rule_input->p_rule_obj[i], p_rule_output, "
            "p_iaa_commom)");
        // A negative result ends the frame at once, leaving the objects after this one without
        // output.
        if (ret < 0) return ret;
    }
    return 0;
}

}  // namespace

BALG_RULE_FRAME_MODULE(g_iaa_alert_in_region, IMPL_MODULE_NAME, "iaa_alert_in_region_destory",
                       kDesc, nullptr, judge);
