// Reverse movement "iaa_alert_reverse" (function type 0x10004): an object inside the polygon whose
// movement since its start position points against the rule's direction (more than 120 degrees)
// on enough frames alarms once (status 0x40000000); it is re-armed once it has left the region
// away from its alarm position.
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/engine/base/base_math.h"
#include "plugins/ivs/behaviour/rules/balg_rule_frame.h"
#include "plugins/ivs/behaviour/rules/balg_rule_modules.h"
#include "plugins/ivs/behaviour/rules/balg_rule_region.h"

namespace {

#define IMPL_MODULE_NAME "iaa_alert_reverse"
constexpr int32_t g_magic_num = 16;
constexpr uint32_t kReverseStatus = 0x40000000u;

// One record per object, kept across frames behind p_rule_record. The three flags are rewritten in
// every frame, while state and reverse_count carry over until the re-arm step clears the whole
// record.
typedef struct {
    int32_t state;
    int32_t reverse_flag;
    int32_t reverse_count;
    int32_t current_intersect_flag;
    int32_t start_intersect_flag;
} rule_record_reverse_t;

static_assert(sizeof(rule_record_reverse_t) == 20, "reverse record is 20 bytes");

// The record size given here must stay that of rule_record_reverse_t, because rec() casts
// p_rule_record to that type without a check.
const balg_rule_module_desc_t kDesc = {IMPL_MODULE_NAME,
                                       g_magic_num,
                                       ZVIVS_RULE_TYPE_REGION,
                                       sizeof(zvivs_alert_region_info_t),
                                       sizeof(zvivs_funcfg_iaa_reverse_move_t),
                                       sizeof(rule_record_reverse_t),
                                       1092,
                                       sizeof(balg_rule_handle_head_t),
                                       1,
                                       nullptr,
                                       nullptr,
                                       "sizeof(zvivs_alert_region_info_t)",
                                       "sizeof(zvivs_funcfg_iaa_reverse_move_t)",
                                       nullptr,
                                       nullptr};

rule_record_reverse_t* rec(rule_obj& o) {
    return static_cast<rule_record_reverse_t*>(o.p_rule_record);
}

int32_t judge(balg_rule_handle_head_t* hd, const rule_lib_input*, rule_lib_output*) {
    rule_input_t* in = hd->p_rule_input;
    rule_output_t* out = hd->p_rule_output;
    const iaa_common* c = hd->p_iaa_common;
    const auto* region =
        &static_cast<const zvivs_alert_region_info_t*>(c->p_base_info)->alert_region;
    balg_line_t direction;
    // The direction is taken byte for byte, so value8 must hold a complete balg_line_t.
    std::memcpy(&direction, c->value8, sizeof direction);
    const int32_t T = c->thresh_frame;
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        rule_record_reverse_t* r = rec(o);
        const point_size_t& s = o.traj_position_size[BALG_POS_START];
        const point_size_t& cur = o.traj_position_size[BALG_POS_CURRENT];
        r->start_intersect_flag = balg_region_point_inside(region, &s);
        r->current_intersect_flag = balg_region_point_inside(region, &cur);
        const balg_line_t movement{{s.x, s.y}, {cur.x, cur.y}};
        // A cosine below -0.5 is an angle wider than 120 degrees. With a direction pointing right,
        // movement straight left gives -1 and sets the flag, while movement straight up gives 0
        // and does not; exactly -0.5 does not count either.
        r->reverse_flag = math_line_cosine(&movement, &direction) < -0.5f ? 1 : 0;
        // The count adds up matching frames and is not reset by a frame that fails the test, so
        // these frames need not be consecutive.
        if (r->reverse_flag && r->start_intersect_flag && r->current_intersect_flag)
            r->reverse_count += 1;
        BALG_RULE_LOGI(IMPL_MODULE_NAME, "id:%4d  state:%d\n", o.id, r->state);
    }
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        rule_record_reverse_t* r = rec(o);
        // Armed when the count equals the threshold: a count, which only grows from 0, never
        // equals a negative threshold (negative seconds), so such a rule never alarms.
        if (r->reverse_count == T) r->state = BALG_RULE_STATE_ARMED;
        // Arming happens at a count of T and the decision needs a higher one, so with T = 25 the
        // 25th counted frame arms and the 26th is the first that can alarm. Since the count is
        // then past T, the equality test above cannot set a decided object back to armed.
        if (!o.filter[0] && !o.filter[1] && !o.filter[2] && !o.filter[3] &&
            r->state == BALG_RULE_STATE_ARMED && r->reverse_count > T && r->start_intersect_flag &&
            r->current_intersect_flag && r->reverse_flag)
            balg_dwell_decide(&o, &r->state);
        balg_rule_print_filter(o.filter, o.id);
        balg_rule_print_position(o.traj_position_size, o.id);
        BALG_RULE_LOGI(IMPL_MODULE_NAME, "id:%4d  state:%d\n", o.id, r->state);
    }
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        // Runs after the decision loop so that the priority follows the state just reached.
        // Priorities of 1 or less are left alone.
        if (o.priority > 1)
            o.priority = balg_dwell_priority_steps(rec(o)->state, rec(o)->reverse_count, T);
    }
    out->alert_nr = 0;
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj* o = &in->p_rule_obj[i];
        // Without a tracked object, or with a tracker state above 2, the object gets neither
        // output nor re-arming in this frame, and its record stays as it is.
        if (o->p_tba_obj == nullptr || o->p_tba_obj->base_info.state > 2) continue;
        rule_record_reverse_t* r = rec(*o);
        // The state goes in by address, so the ALERTED test below has to read it after this call,
        // not before.
        balg_dwell_output(&r->state, out, o->id, kReverseStatus, IMPL_MODULE_NAME);
        int32_t dis = 0;
        if (r->state != BALG_RULE_STATE_ALERTED || !balg_region_keep_away(o, region, &dis))
            continue;
        const point_size_t alarm = o->traj_position_size[BALG_POS_ALARM];
        // Clearing the record sets reverse_count back to 0, so the object must again collect more
        // than T matching frames before another alarm.
        std::memset(r, 0, sizeof *r);
        BALG_RULE_LOGI(IMPL_MODULE_NAME,
                       "\033[1m\033[40;33m[line]id:%d, dis:%d, width:%d, height:%d is "
                       "keep_away_from_polygon\033[0m\n",
                       o->id, dis, alarm.width, alarm.height);
        // A failed cut has said so; the object keeps its alarm entry and the frame goes on.
        (void)balg_region_rearm(o);
    }
    return 0;
}

}  // namespace

BALG_RULE_FRAME_MODULE(g_iaa_alert_reverse, IMPL_MODULE_NAME, "iaa_alert_reverse_destory", kDesc,
                       nullptr, judge);
