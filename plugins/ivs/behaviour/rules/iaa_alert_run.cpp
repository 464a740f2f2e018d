// Running "iaa_alert_run" (function type 0x10005): an object fast enough inside the polygon for
// the threshold number of frames alarms (status 0x20000), with repeat alarms. A calibrated object
// is judged by its real speed, another by how little its successive boxes overlap.
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/engine/base/base_math.h"
#include "plugins/ivs/behaviour/rules/balg_rule_frame.h"
#include "plugins/ivs/behaviour/rules/balg_rule_modules.h"
#include "plugins/ivs/behaviour/rules/balg_rule_region.h"

namespace {

#define IMPL_MODULE_NAME "iaa_alert_run"
constexpr int32_t g_magic_num = 16;

// One record per object. count holds the frames that were both inside and fast enough,
// in_region_count those inside at whatever speed.
typedef struct {
    int32_t state;
    int32_t count;
    int32_t in_region_count;
    int32_t repeat_factor;
    int32_t unused;
    // 1 means too slow to alarm, 0 means fast enough.
    int32_t speed_filter;
    int32_t delay_clear_alarm_count;
} rule_record_run_t;

static_assert(sizeof(rule_record_run_t) == 28, "run record is 28 bytes");

const balg_rule_module_desc_t kDesc = {IMPL_MODULE_NAME,
                                       g_magic_num,
                                       ZVIVS_RULE_TYPE_REGION,
                                       sizeof(zvivs_alert_region_info_t),
                                       sizeof(zvivs_funcfg_iaa_exception_run_t),
                                       sizeof(rule_record_run_t),
                                       1092,
                                       sizeof(balg_rule_handle_head_t),
                                       1,
                                       nullptr,
                                       nullptr,
                                       "sizeof(zvivs_alert_region_info_t)",
                                       "sizeof(zvivs_funcfg_iaa_exception_run_t)",
                                       nullptr,
                                       nullptr};

rule_record_run_t* rec(rule_obj& o) {
    return static_cast<rule_record_run_t*>(o.p_rule_record);
}

// Turns the sensitivity into the least box change that counts as running; a higher sensitivity
// gives a lower threshold. Values of 1 to 10 index the table directly and larger ones are divided
// by 10, so 7 and 70 both give 0.15, while 11 becomes 1 and gives 0.98. 0 is read as 5 (0.4), a
// negative value as 1 (0.98), and 250 is held at 10 (0.01). Entry 0 of the table is never reached.
float uncalibratedThreshold(int32_t u) {
    static const float kTable[11] = {0.0f, 0.98f, 0.7f, 0.6f,  0.5f, 0.4f,
                                     0.3f, 0.15f, 0.1f, 0.05f, 0.01f};
    int32_t i;
    if (u == 0)
        i = 5;
    else if (u < 0)
        i = 1;
    else if (u <= 10)
        i = u;
    else
        i = u / 10 > 10 ? 10 : u / 10;
    return kTable[i];
}

// Gives the speed limit before the factor of 100 that the caller applies. Values above 10 are
// divided by 10 first, so 5 and 50 both give 3.0, and 15 becomes 1 and gives 9.0.
float calibratedThreshold(int32_t u) {
    const int32_t v = u > 10 ? u / 10 : u;
    if (v == 0) return 3.0f;
    // The straight part runs from 9.0 at 1 to 4.5 at 4. A negative sensitivity takes it too and
    // ends up higher, -1 giving 12.0.
    if (v <= 4) return 10.5f - 1.5f * static_cast<float>(v);
    switch (v) {
        case 5:
            return 3.0f;
        case 6:
            return 2.5f;
        case 7:
            return 2.0f;
        case 8:
            return 1.8f;
        case 9:
            return 1.2f;
        case 10:
            return 0.8f;
        // Reached when v is above 10: a sensitivity of 110 becomes 11 and gets the middle value,
        // not the lowest one.
        default:
            return 3.0f;
    }
}

// The position is the centre of the box. Halving drops the remainder, so x = 100 with a width of 5
// gives 98 to 102. The corners must fit in int16_t.
zvivs_rect_t boxOf(const point_size_t& p) {
    const int32_t hw = p.width / 2, hh = p.height / 2;
    zvivs_rect_t r;
    r.ul.x = static_cast<int16_t>(p.x - hw);
    r.ul.y = static_cast<int16_t>(p.y - hh);
    r.lr.x = static_cast<int16_t>(p.x + hw);
    r.lr.y = static_cast<int16_t>(p.y + hh);
    return r;
}

int32_t object_speed_filter(rule_obj& o, const iaa_common* c, int32_t fps) {
    rule_record_run_t* r = rec(o);
    BALG_CHECK(r != nullptr, "(p_rule_record_t != NULL)",
               "object_speed_filter p_rule_record_t is null");
    BALG_CHECK(o.p_rule_traj_que != nullptr, "(p_rule_traj_que != NULL)",
               "object_speed_filter p_rule_traj_que is null");
    const balg_attr_info_t* attr = o.p_tba_obj ? &o.p_tba_obj->attr_info : nullptr;
    float speed = 0.0f, thresh;
    // Both real sizes must be non-zero. An object with no tracker data, or with only one of the
    // sizes, is judged by overlap.
    const bool calibrated = attr != nullptr && attr->truth_w != 0.0f && attr->truth_h != 0.0f;
    if (calibrated) {
        speed = attr->truth_speed;
        thresh = calibratedThreshold(c->sensity) * 100.0f;
    } else {
        const int32_t n = loop_queue_get_size(o.p_rule_traj_que);
        const int32_t W = 2 * fps;
        // Only the last 2 * fps positions are used. With fps 25 and 60 entries, first is 11 and
        // the loop compares 49 neighbouring pairs, from 11 and 12 up to 59 and 60.
        const int32_t first = n <= W ? 1 : n - W + 1;
        int32_t pairs = 0;
        float sum = 0.0f;
        if (W > 0 && n > 1) {
            for (int32_t k = first; k <= n - 1; ++k) {
                impl_rule_traj a, b;
                // A pair that cannot be read is left out of both sum and pairs, so it does not
                // pull the average down.
                if (LOOP_QUEUE_GET_K(o.p_rule_traj_que, &a, k) != 0 ||
                    LOOP_QUEUE_GET_K(o.p_rule_traj_que, &b, k + 1) != 0)
                    continue;
                const zvivs_rect_t ra = boxOf(a.point_size), rb = boxOf(b.point_size);
                // The change between two frames shrinks as the frame rate grows, so it is scaled
                // to 12 frames a second. At 24 an overlap of 0.7 gives 0.3 * 24 / 12 = 0.6, which
                // passes the 0.4 of sensitivity 5.
                sum += (1.0f - math_rect_overlap(&ra, &rb, 1)) * static_cast<float>(fps) / 12.0f;
                ++pairs;
            }
        }
        // With no usable pair the speed is 0, which is below every threshold the table can return,
        // so the object counts as too slow.
        speed = pairs > 0 ? sum / static_cast<float>(pairs) : 0.0f;
        thresh = uncalibratedThreshold(c->sensity);
    }
    r->speed_filter = speed < thresh ? 1 : 0;
    BALG_RULE_LOGI(
        IMPL_MODULE_NAME,
        "[alert_run]id:%d,state:%d,fps:%d,speed:%f,thresh:%f,speed_filter:%d,cali_type2:%d\n", o.id,
        r->state, fps, static_cast<double>(speed), static_cast<double>(thresh), r->speed_filter,
        calibrated ? 1 : 0);
    return 0;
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
        BALG_CALL_T(object_speed_filter(o, c, hd->fps),
                    "judge_alert_objects(p_rule_input, p_iaa_commom, fps)");
        rule_record_run_t* r = rec(o);
        if (balg_region_point_inside(region, &o.traj_position_size[BALG_POS_CURRENT])) {
            r->in_region_count += 1;
            // A slow frame pauses count and does not reset it, so the running time may be made up
            // of separate stretches.
            if (r->speed_filter == 0) r->count += 1;
        }
    }
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        rule_record_run_t* r = rec(o);
        balg_dwell_arm(&r->state, r->count, T);
        if (!o.filter[0] && !o.filter[1] && !o.filter[2] && !o.filter[3] && r->speed_filter == 0) {
            if (r->state == BALG_RULE_STATE_ARMED && r->count > T)
                balg_dwell_decide(&o, &r->state);
            else if (r->state == BALG_RULE_STATE_ALERTED &&
                     balg_dwell_repeat_due(r->count, T, R, &r->repeat_factor))
                balg_dwell_decide(&o, &r->state);
        }
        // With a repeat interval of 0 the last value printed is 0, which avoids dividing by it.
        BALG_RULE_LOGI(IMPL_MODULE_NAME,
                       "id:%d, filter:type-size-still-mot_motion-speed::%d-%d-%d(%d)-%d-%d, "
                       "count-state:%d-%d, "
                       "thresh_frame[%d,%d],repeat_factor[%d,%d]\n",
                       o.id, o.filter[0], o.filter[1], o.filter[2],
                       o.p_tba_obj ? o.p_tba_obj->attr_info.geometry_motion_state : 0, o.filter[3],
                       r->speed_filter, r->count, r->state, T, R, r->repeat_factor,
                       R ? (r->count - T) / R : 0);
    }
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        // Uses the state left by the loop above, and touches only priorities greater than 1.
        if (o.priority > 1)
            o.priority = balg_dwell_priority_thirds(rec(o)->state, rec(o)->count, T);
    }
    out->alert_nr = 0;
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj* o = &in->p_rule_obj[i];
        if (o->p_tba_obj == nullptr || o->p_tba_obj->base_info.state > 2) continue;
        rule_record_run_t* r = rec(*o);
        balg_dwell_output(&r->state, out, o->id, ZVIVS_IAA_ALARM_STATUS_EXCEPTION_RUN,
                          IMPL_MODULE_NAME);
        int32_t dis = 0;
        // The order of the tests matters: balg_region_delayed_away gets the delay counter by
        // address, and it is not called for an object that is not in alarm.
        if (r->state != BALG_RULE_STATE_ALERTED || r->count <= 0 ||
            !balg_region_delayed_away(o, region, &r->delay_clear_alarm_count, &dis))
            continue;
        const point_size_t alarm = o->traj_position_size[BALG_POS_ALARM];
        // The fields are cleared one by one, so delay_clear_alarm_count keeps its value;
        // speed_filter is worked out afresh in the next frame anyway.
        r->state = 0;
        r->count = 0;
        r->in_region_count = 0;
        r->repeat_factor = 0;
        BALG_RULE_LOGI(IMPL_MODULE_NAME,
                       "\033[1m\033[40;33m[run]id:%d, dis:%d, width:%d, height:%d is "
                       "keep_away_from_polygon\033[0m\n",
                       o->id, dis, alarm.width, alarm.height);
        const int32_t ret = balg_region_rearm_or_report(
            o,
            "run_convert_alert_object(&p_rule_input->p_rule_obj[i], p_rule_output, "
            "p_iaa_commom)");
        // A failed re-arm ends the frame with its error, so objects later in the list get no
        // output in this frame.
        if (ret < 0) return ret;
    }
    return 0;
}

}  // namespace

BALG_RULE_FRAME_MODULE(g_iaa_alert_run, IMPL_MODULE_NAME, "iaa_alert_run_destory", kDesc, nullptr,
                       judge);
