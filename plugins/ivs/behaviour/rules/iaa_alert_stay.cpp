// Stay "iaa_alert_stay" (function type 0x10006): an object that has been inside the polygon for
// the threshold time, moving or not, alarms (status 0x100) and again at every repeat interval.
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/rules/balg_rule_frame.h"
#include "plugins/ivs/behaviour/rules/balg_rule_modules.h"
#include "plugins/ivs/behaviour/rules/balg_rule_region.h"

namespace {

#define IMPL_MODULE_NAME "iaa_alert_stay"
constexpr int32_t g_magic_num = 16;

// One record per object. is_in_region belongs to the current frame, while state and count build up
// over frames until the re-arm step.
typedef struct {
    int32_t state;
    int32_t count;
    int32_t is_in_region;
} rule_record_stay_t;

static_assert(sizeof(rule_record_stay_t) == 12, "stay record is 12 bytes");

const balg_rule_module_desc_t kDesc = {IMPL_MODULE_NAME,
                                       g_magic_num,
                                       ZVIVS_RULE_TYPE_REGION,
                                       sizeof(zvivs_alert_region_info_t),
                                       sizeof(zvivs_funcfg_iaa_suspicious_human_t),
                                       sizeof(rule_record_stay_t),
                                       1092,
                                       sizeof(balg_rule_handle_head_t),
                                       1,
                                       nullptr,
                                       nullptr,
                                       "sizeof(zvivs_alert_region_info_t)",
                                       "sizeof(zvivs_funcfg_iaa_suspicious_human_t)",
                                       nullptr,
                                       nullptr};

// Every object in the list must carry a record, since the loops use the pointer unchecked.
rule_record_stay_t* rec(rule_obj& o) {
    return static_cast<rule_record_stay_t*>(o.p_rule_record);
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
        rule_record_stay_t* r = rec(o);
        r->is_in_region = balg_region_point_inside(region, &o.traj_position_size[BALG_POS_CURRENT]);
        // Frames outside pause the count and do not reset it, so several short visits add up until
        // the record is cleared. With the stay bit off in alarm_status nothing is counted.
        if ((c->alarm_status & ZVIVS_IAA_ALARM_STATUS_STAY_REGION) && r->is_in_region)
            r->count += 1;
    }
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        rule_record_stay_t* r = rec(o);
        // Arming comes before the test below, which looks for an armed object with a count above
        // T.
        balg_dwell_arm(&r->state, r->count, T);
        // The geometry filter is not consulted, so movement does not hold an alarm back.
        // is_in_region is needed because an object that has just left still has its old count.
        if (o.filter[BALG_FILTER_TYPE] == 0 && o.filter[BALG_FILTER_SIZE] == 0 && r->is_in_region) {
            // With T = 100 and R = 50 the first decision comes at a count of 101, and repeats come
            // at 150, 200 and so on. An R of 0 turns repeats off, and the test for it must stand
            // before the modulo, which would otherwise divide by zero.
            if (r->state == BALG_RULE_STATE_ARMED && r->count > T)
                balg_dwell_decide(&o, &r->state);
            else if (r->state == BALG_RULE_STATE_ALERTED && R != 0 && (r->count - T) % R == 0)
                balg_dwell_decide(&o, &r->state);
        }
        BALG_RULE_LOGI(IMPL_MODULE_NAME,
                       "id:%d, filter:type-size::%d-%d,is_in_region[%d],count-state:%d-%d, "
                       "thresh_frame[%d,%d]\n",
                       o.id, o.filter[0], o.filter[1], r->is_in_region, r->count, r->state, T, R);
        balg_rule_print_position(o.traj_position_size, o.id);
    }
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        if (o.priority > 1) o.priority = balg_dwell_priority_steps(rec(o)->state, rec(o)->count, T);
    }
    // The count starts again at 0 before the first balg_dwell_output, so that alerts of an earlier
    // frame are not reported as new.
    out->alert_nr = 0;
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj* o = &in->p_rule_obj[i];
        if (o->p_tba_obj == nullptr || o->p_tba_obj->base_info.state > 2) continue;
        rule_record_stay_t* r = rec(*o);
        balg_dwell_output(&r->state, out, o->id, ZVIVS_IAA_ALARM_STATUS_STAY_REGION,
                          IMPL_MODULE_NAME);
        // An object that has not alarmed keeps its count when it leaves; only an alerted one is
        // checked for distance. The distance itself is not logged here, hence the nullptr.
        if (r->state != BALG_RULE_STATE_ALERTED || !balg_region_keep_away(o, region, nullptr))
            continue;
        // State and count both return to 0, so a returning object has to stay for the full time
        // again.
        std::memset(r, 0, sizeof *r);
        // A failed cut has said so; the frame goes on.
        (void)balg_region_rearm(o);
    }
    return 0;
}

}  // namespace

BALG_RULE_FRAME_MODULE(g_iaa_alert_stay, IMPL_MODULE_NAME, "iaa_alert_stay_destory", kDesc, nullptr,
                       judge);
