// Wander "iaa_alert_wander" (function type 0x10006): an object that has spent the threshold time
// inside the polygon and kept moving there for a large enough share of it alarms (status 0x80),
// repeating while it goes on moving inside.
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/rules/balg_rule_frame.h"
#include "plugins/ivs/behaviour/rules/balg_rule_modules.h"
#include "plugins/ivs/behaviour/rules/balg_rule_region.h"

namespace {

// Keeps two counters per object, frames inside the region and frames inside that also count as
// wandering, and compares their share with a limit that depends on the threshold. The first pass
// updates the counters and counts the objects that pass the filters, the second arms and decides,
// the third sets priorities, and the last writes alerts and clears objects that have left.
// Priorities are set before the last pass because that one may zero the records they are computed
// from.
#define IMPL_MODULE_NAME "iaa_alert_wander"
constexpr int32_t g_magic_num = 29;

// wander_count rises only together with region_count, and both are zeroed together, so the share
// of the two stays between 0 and 1.
typedef struct {
    int32_t state;
    int32_t region_count;
    int32_t wander_count;
    int32_t current_intersect;
} rule_record_wander_t;

static_assert(sizeof(rule_record_wander_t) == 16, "wander record is 16 bytes");

const balg_rule_module_desc_t kDesc = {IMPL_MODULE_NAME,
                                       g_magic_num,
                                       ZVIVS_RULE_TYPE_REGION,
                                       sizeof(zvivs_alert_region_info_t),
                                       sizeof(zvivs_funcfg_iaa_suspicious_human_t),
                                       sizeof(rule_record_wander_t),
                                       1092,
                                       sizeof(balg_rule_handle_head_t),
                                       1,
                                       nullptr,
                                       nullptr,
                                       "sizeof(zvivs_alert_region_info_t)",
                                       "sizeof(zvivs_funcfg_iaa_suspicious_human_t)",
                                       nullptr,
                                       nullptr};

rule_record_wander_t* rec(rule_obj& o) {
    return static_cast<rule_record_wander_t*>(o.p_rule_record);
}

// The share of moving frames an object needs, by the threshold.
float wanderRatio(int32_t T) {
    // The limits are inclusive and tested upwards: T 12 needs a share above 0.5, T 13 above 0.4,
    // and from 145 on 0.1 is the limit.
    if (T <= 12) return 0.5f;
    if (T <= 24) return 0.4f;
    if (T <= 48) return 0.3f;
    if (T <= 72) return 0.2f;
    if (T <= 144) return 0.15f;
    return 0.1f;
}

int32_t judge(balg_rule_handle_head_t* hd, const rule_lib_input*, rule_lib_output*) {
    rule_input_t* in = hd->p_rule_input;
    rule_output_t* out = hd->p_rule_output;
    const iaa_common* c = hd->p_iaa_common;
    const auto* region =
        &static_cast<const zvivs_alert_region_info_t*>(c->p_base_info)->alert_region;
    const int32_t T = c->thresh_frame, R = c->repeat_frame;
    int32_t obj_num = 0;
    balg_region_box_t box;
    // Built once per frame and shared by the inside test and the keep-away test, so both judge
    // against the same shape.
    balg_region_box(region, &box);
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        rule_record_wander_t* r = rec(o);
        r->current_intersect =
            balg_region_box_inside(&box, &o.traj_position_size[BALG_POS_CURRENT]);
        if ((c->alarm_status & ZVIVS_IAA_ALARM_STATUS_WANDER_REGION) && r->current_intersect) {
            r->region_count += 1;
            // Before the alarm, the geometry filter decides whether a frame counts as wandering.
            // Once alerted, each counted frame inside the region adds one, so repeats no longer
            // depend on that filter.
            if (r->state == BALG_RULE_STATE_ALERTED || o.filter[BALG_FILTER_GEOMETRY] == 0)
                r->wander_count += 1;
        }
        if (o.filter[BALG_FILTER_TYPE] == 0 && o.filter[BALG_FILTER_SIZE] == 0) ++obj_num;
    }
    int32_t num_filter = 0;
    if (c->min_object_num != 0 || c->max_object_num != 0) {
        // Only the lower limit is compared; both limits at 0 skip the test.
        num_filter = obj_num < c->min_object_num ? 1 : 0;
        BALG_RULE_LOGI(IMPL_MODULE_NAME, "valid_obj_num:%d, min_object_num:%d\n\n", obj_num,
                       c->min_object_num);
    }
    const float ratio = wanderRatio(T);
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        rule_record_wander_t* r = rec(o);
        balg_rule_print_filter(o.filter, o.id);
        // An object that has not been counted inside yet gets share 0, which avoids a division by
        // zero.
        const double share = r->region_count > 0 ? static_cast<double>(r->wander_count) /
                                                       static_cast<double>(r->region_count)
                                                 : 0.0;
        // Arming needs the time inside and a share strictly above the limit. With T 20 the limit
        // is 0.4: 9 wandering frames of 20 arm, 8 of 20 do not. An armed object stays armed even
        // if its share falls later.
        if (r->state == BALG_RULE_STATE_IDLE && r->region_count >= T &&
            share > static_cast<double>(ratio))
            r->state = BALG_RULE_STATE_ARMED;
        BALG_RULE_LOGI(
            IMPL_MODULE_NAME,
            "region_count:%d, wander_count:%d, ratio:%f, (wander_count / region_count):%f\n",
            r->region_count, r->wander_count, static_cast<double>(ratio), share);
        if (o.filter[BALG_FILTER_TYPE] == 0 && o.filter[BALG_FILTER_SIZE] == 0 && !num_filter &&
            r->current_intersect) {
            // Arming is not yet an alarm: wander_count itself must also reach T. The object armed
            // at 9 of 20 waits until its 20th wandering frame. With R 10 repeats then fall on 30,
            // 40 and so on; the test for R 0 avoids a modulo by zero.
            if (r->state == BALG_RULE_STATE_ARMED && r->wander_count >= T)
                balg_dwell_decide(&o, &r->state);
            else if (r->state == BALG_RULE_STATE_ALERTED && R != 0 &&
                     (r->wander_count - T) % R == 0)
                balg_dwell_decide(&o, &r->state);
        }
        balg_rule_print_position(o.traj_position_size, o.id);
    }
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        // Priorities below 2 are left as they are.
        if (o.priority >= 2)
            o.priority = balg_dwell_priority_steps(rec(o)->state, rec(o)->wander_count, T);
    }
    out->alert_nr = 0;
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj* o = &in->p_rule_obj[i];
        if (o->p_tba_obj == nullptr || o->p_tba_obj->base_info.state > 2) continue;
        rule_record_wander_t* r = rec(*o);
        if (balg_dwell_output(&r->state, out, o->id, ZVIVS_IAA_ALARM_STATUS_WANDER_REGION,
                              IMPL_MODULE_NAME))
            BALG_RULE_LOGI(IMPL_MODULE_NAME, "[wander]id:%d, status:%d\n\n", o->id,
                           static_cast<int>(ZVIVS_IAA_ALARM_STATUS_WANDER_REGION));
        // An object is cleared only after its alert has been handed to the output above, and only
        // from the alerted state.
        if (r->state != BALG_RULE_STATE_ALERTED || !balg_region_keep_away_boxed(o, &box, nullptr))
            continue;
        // Zeroes state and both counters, so a returning object starts from nothing. Arming asks
        // for BALG_RULE_STATE_IDLE, so that constant has to be 0 for the object to arm again.
        std::memset(r, 0, sizeof *r);
        // A failed cut has said so; the frame goes on.
        (void)balg_region_rearm(o);
    }
    return 0;
}

}  // namespace

// The module reaches the code above through judge, which leaves its alerts in hd->p_rule_output.
BALG_RULE_FRAME_MODULE(g_iaa_alert_wander, IMPL_MODULE_NAME, "iaa_alert_wander_destory", kDesc,
                       nullptr, judge);
