// Region intrusion "iaa_alert_region" (function type 0x10002, rule type 1): an object that enters
// the polygon (status 2), one first seen inside it (appear, 32) and one that leaves it after having
// been inside (leave, 8). One alert per object and event; an object is re-armed once it has lain
// wholly outside the region, away from its alarm position, in three frames.
#include <cstdlib>
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/rules/balg_rule_frame.h"
#include "plugins/ivs/behaviour/rules/balg_rule_modules.h"
#include "plugins/ivs/behaviour/rules/balg_rule_region.h"

namespace {

// Follows each tracked object through counters of frames inside and outside a polygon and raises
// alerts from them. The shared balg_rule_frame functions handle creation, input and control from
// kDesc, and call back into judge, which leads to rule_run. There the objects go through four
// passes: countObject updates the counters, decideObject moves the judgements from idle through
// armed to ALARM_SUCCESS, priorityOf ranks the object, and region_convert_alert_object writes the
// alerts and re-arms. The passes communicate through the record attached to each object, so their
// order matters.
#define IMPL_MODULE_NAME "iaa_alert_region"
constexpr int32_t g_magic_num = 17;

// Kept per object from frame to frame. Enter and appear share one state and one counter, and
// start_intersect_flag tells them apart, so an object has one of the two judgements, not both.
typedef struct {
    int32_t in_appear_state;
    int32_t exit_state;
    // Frames inside the region, counted whatever events the rule asks for, because the leave
    // judgement depends on it.
    int32_t in_count;
    int32_t in_appear_count;
    int32_t exit_count;
    // Handed to balg_region_delayed_away_boxed by address, so the count of frames spent away lasts
    // between calls.
    int32_t delay_clear_alarm_count;
    int32_t start_intersect_flag;
    int32_t current_intersect_flag;
} rule_record_region_t;

// head must remain the first member: impl_create casts the pointer to it into a pointer to the
// whole handle.
typedef struct {
    balg_rule_handle_head_t head;
    // Borrowed from the creation parameters, not copied, so it has to stay valid while frames are
    // processed.
    tba_param_t* p_tba_param;
} region_handle_t;

// Eight 32-bit fields; adding one means changing this number too.
static_assert(sizeof(rule_record_region_t) == 32, "region record is 32 bytes");

// Filled by position, so the order must match balg_rule_module_desc_t. The record and handle sizes
// are taken from the types above and follow their changes.
const balg_rule_module_desc_t kDesc = {IMPL_MODULE_NAME,
                                       g_magic_num,
                                       ZVIVS_RULE_TYPE_REGION,
                                       sizeof(zvivs_alert_region_info_t),
                                       sizeof(zvivs_funcfg_iaa_alert_region_t),
                                       sizeof(rule_record_region_t),
                                       1124,
                                       sizeof(region_handle_t),
                                       1,
                                       nullptr,
                                       nullptr,
                                       "sizeof(zvivs_alert_region_info_t)",
                                       "sizeof(zvivs_funcfg_iaa_alert_region_t)",
                                       nullptr,
                                       nullptr};

// An object passes only if all four filters are 0; the log in decideObject names them type, size,
// still and mot_motion.
bool passes(const rule_obj& o) {
    return o.filter[0] == 0 && o.filter[1] == 0 && o.filter[2] == 0 && o.filter[3] == 0;
}

rule_record_region_t* recordOf(rule_obj& o) {
    return static_cast<rule_record_region_t*>(o.p_rule_record);
}

// Updates the counters for one frame. A counter moves only if the rule's mask asks for its event,
// apart from in_count.
void countObject(rule_obj& o, const balg_region_box_t* region, uint32_t mask) {
    rule_record_region_t* r = recordOf(o);
    r->start_intersect_flag = balg_region_box_inside(region, &o.traj_position_size[BALG_POS_START]);
    r->current_intersect_flag =
        balg_region_box_inside(region, &o.traj_position_size[BALG_POS_CURRENT]);
    if (r->current_intersect_flag) {
        r->in_count += 1;
        // The two conditions exclude each other through the start flag, so the counter grows by at
        // most one per frame.
        if (r->start_intersect_flag && (mask & ZVIVS_IAA_ALARM_STATUS_APPER_REGION))
            r->in_appear_count += 1;
        if (!r->start_intersect_flag && (mask & ZVIVS_IAA_ALARM_STATUS_ENTER_REGION))
            r->in_appear_count += 1;
    } else if ((mask & ZVIVS_IAA_ALARM_STATUS_EXIT_REGION) && r->in_count > 2) {
        // Needs at least three frames inside first, so an object that only brushed the region for
        // two frames does not start a leave. Coming back inside pauses the count without clearing
        // it.
        r->exit_count += 1;
    }
}

// A judgement is armed from idle once its count has reached the threshold; with a threshold of 0
// an object counted from its first frame is armed as well.
void decideObject(rule_obj& o, int32_t T) {
    rule_record_region_t* r = recordOf(o);
    // Arming takes T frames and the alarm one more: with T = 10 the judgement is armed at count 10
    // and alarms at 11. With T = 0 it is armed at count 0 and alarms at 1.
    if (r->in_appear_state == BALG_RULE_STATE_IDLE && r->in_appear_count >= T)
        r->in_appear_state = BALG_RULE_STATE_ARMED;
    if (r->exit_state == BALG_RULE_STATE_IDLE && r->exit_count >= T)
        r->exit_state = BALG_RULE_STATE_ARMED;
    // The filters hold back only the alarm, not the counting or arming. An object that passes late
    // alarms at once if its count is already above T and it is on the right side of the border.
    if (passes(o)) {
        if (r->in_appear_state == BALG_RULE_STATE_ARMED && r->in_appear_count > T &&
            r->current_intersect_flag) {
            r->in_appear_state = ALARM_SUCCESS;
            // Remembers where the alarm happened; the re-arming step works with this position.
            o.traj_position_size[BALG_POS_ALARM] = o.traj_position_size[BALG_POS_CURRENT];
        }
        if (r->exit_state == BALG_RULE_STATE_ARMED && r->exit_count > T &&
            !r->current_intersect_flag) {
            r->exit_state = ALARM_SUCCESS;
            o.traj_position_size[BALG_POS_ALARM] = o.traj_position_size[BALG_POS_CURRENT];
        }
    }
    BALG_RULE_LOGI(
        IMPL_MODULE_NAME,
        "id:%d, filter:type-size-still-mot_motion::%d-%d-%d(%d)-%d, in_appear[count_%d,state:%d],"
        "exit[count_%d,state:%d],intersect_flag[start:%d,cur:%d]thresh_frame[%d]\n",
        o.id, o.filter[0], o.filter[1], o.filter[2],
        o.p_tba_obj ? o.p_tba_obj->attr_info.geometry_motion_state : 0, o.filter[3],
        r->in_appear_count, r->in_appear_state, r->exit_count, r->exit_state,
        r->start_intersect_flag, r->current_intersect_flag, T);
}

void priorityOf(rule_obj& o, int32_t T) {
    // A priority of 1 or less is left alone.
    if (o.priority <= 1) return;
    const rule_record_region_t* r = recordOf(o);
    // For an object counted inside from its first frame, with T = 10, count 1 gives 4, count 2
    // gives 5, counts 3 to 9 give the base 3, count 10 gives 6, and the alarm gives 1. If a filter
    // holds the alarm back beyond count 10, it returns to the base.
    const int32_t base = r->in_count > 0 ? 3 : 2;
    const auto done = [](int32_t s) { return s == BALG_RULE_STATE_ALERTED || s == ALARM_SUCCESS; };
    if (done(r->in_appear_state) || done(r->exit_state))
        o.priority = 1;
    else if (r->in_appear_state == BALG_RULE_STATE_ARMED || r->exit_state == BALG_RULE_STATE_ARMED)
        o.priority = (r->in_appear_count == T || r->exit_count == T) ? 6 : base;
    else if (r->exit_count == 1 && r->in_appear_count != 2)
        o.priority = 4;
    else if (r->exit_count == 2 || r->in_appear_count == 2)
        o.priority = 5;
    else if (r->in_appear_count == 1)
        o.priority = 4;
    else
        o.priority = base;
}

// Turns a successful judgement into an alert, then checks whether the object has gone far enough
// to start again.
int32_t region_convert_alert_object(rule_obj* o, rule_output_t* out,
                                    const balg_region_box_t* region) {
    rule_record_region_t* r = recordOf(*o);
    if (r->in_appear_state == ALARM_SUCCESS) {
        const uint32_t status = r->start_intersect_flag ? ZVIVS_IAA_ALARM_STATUS_APPER_REGION
                                                        : ZVIVS_IAA_ALARM_STATUS_ENTER_REGION;
        // The state moves on only when the alert is taken; otherwise it stays at ALARM_SUCCESS and
        // is offered again on a later frame.
        if (balg_rule_decide_alert(out, o->id, status, IMPL_MODULE_NAME))
            r->in_appear_state = BALG_RULE_STATE_ALERTED;
    }
    if (r->exit_state == ALARM_SUCCESS &&
        balg_rule_decide_alert(out, o->id, ZVIVS_IAA_ALARM_STATUS_EXIT_REGION, IMPL_MODULE_NAME))
        r->exit_state = BALG_RULE_STATE_ALERTED;
    // An object that has not been inside has nothing to re-arm.
    if ((r->in_appear_state > 0 || r->exit_state > 0) && r->in_count > 0) {
        int32_t dis = 0;
        const point_size_t& alarm = o->traj_position_size[BALG_POS_ALARM];
        if (balg_region_delayed_away_boxed(o, region, &r->delay_clear_alarm_count, &dis)) {
            // Only a judgement that has alarmed starts again: an armed leave judgement (the
            // object has just left after its enter alarm) keeps its counts and alarms.
            if (r->in_appear_state > 0) {
                // in_count is left as it is here, since a leave judgement still under way needs
                // it.
                r->in_appear_state = 0;
                r->in_appear_count = 0;
            }
            if (r->exit_state == BALG_RULE_STATE_ALERTED) {
                // Clearing in_count as well means the object must again spend three frames inside
                // before a new leave is counted.
                r->exit_state = 0;
                r->in_count = 0;
                r->exit_count = 0;
            }
            BALG_RULE_LOGI(IMPL_MODULE_NAME,
                           "\033[1m\033[40;33m[line]id:%d, dis:%d, width:%d, height:%d is "
                           "keep_away_from_polygon\033[0m\n",
                           o->id, dis, alarm.width, alarm.height);
            BALG_CALL(balg_region_rearm(o));
        }
    }
    return 0;
}

// Runs the passes for one frame. Priorities are set before the conversion, while a fresh alarm is
// still marked ALARM_SUCCESS.
int32_t rule_run(rule_input_t* in, rule_output_t* out, const iaa_common* c) {
    BALG_CHECK(in != nullptr, "(p_rule_input != NULL)", "rule_run p_rule_input is null");
    BALG_CHECK(out != nullptr, "(p_rule_output!= NULL)", "rule_run p_rule_output is null");
    BALG_CHECK(c != nullptr, "(p_iaa_commom != NULL)", "rule_run p_iaa_commom is null");
    const auto* region =
        &static_cast<const zvivs_alert_region_info_t*>(c->p_base_info)->alert_region;
    // Built once per call and shared by the inside tests and the re-arming test, so both judge the
    // same region.
    balg_region_box_t box;
    balg_region_box(region, &box);
    for (int32_t i = 0; i < in->rule_obj_nr; ++i)
        countObject(in->p_rule_obj[i], &box, c->alarm_status);
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) decideObject(in->p_rule_obj[i], c->thresh_frame);
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) priorityOf(in->p_rule_obj[i], c->thresh_frame);
    // The list starts empty for each frame, before the conversion adds to it.
    out->alert_nr = 0;
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj* o = &in->p_rule_obj[i];
        // Such objects have been counted and judged above, but they neither alert nor re-arm in
        // this frame.
        if (o->p_tba_obj == nullptr || o->p_tba_obj->base_info.state > 2) continue;
        const int32_t ret = region_convert_alert_object(o, out, &box);
        // A failure ends the loop, and the remaining objects are not converted in this frame.
        if (ret < 0) {
            BALG_REPORT_CALL(
                "region_convert_alert_object(&p_rule_input->p_rule_obj[i], p_rule_output, "
                "p_iaa_commom)",
                ret);
            BALG_REPORT_CALL("convert_alert_objects(p_rule_input, p_rule_output, p_iaa_commom)",
                             ret);
            return ret;
        }
    }
    return 0;
}

int32_t impl_create(void** pHandle, sub_lib_param* param, void*) {
    balg_rule_handle_head_t* head = nullptr;
    BALG_CALL_T(balg_rule_frame_create(&kDesc, param, &head),
                "iaa_alert_region_create(pHandle, param)");
    // Valid because head is the first member and kDesc asked for the size of the whole
    // region_handle_t.
    reinterpret_cast<region_handle_t*>(head)->p_tba_param = param->p_tba_param;
    *pHandle = head;
    return 0;
}

// Adapts rule_run to the callback form of the shared frame; the frame's input and output go unused
// here, as rule_run works on the handle's own.
int32_t judge(balg_rule_handle_head_t* hd, const rule_lib_input*, rule_lib_output*) {
    return rule_run(hd->p_rule_input, hd->p_rule_output, hd->p_iaa_common);
}

int32_t impl_process(void* handle, rule_lib_input* p_input, rule_lib_output* p_output) {
    auto* h = static_cast<region_handle_t*>(handle);
    // A null handle is passed on for the frame function to deal with; the test here only keeps
    // p_tba_param from being read through it.
    return balg_rule_frame_process(&kDesc, handle, p_input, p_output, h ? h->p_tba_param : nullptr,
                                   judge);
}

int32_t impl_destroy(void*) {
    return balg_rule_frame_destroy_as(&kDesc, "iaa_alert_region_destory");
}

// Adds no command of its own: the answers come from the shared control function and kDesc.
int32_t impl_control(void* handle, int32_t cmd, void* param) {
    return balg_rule_frame_control(&kDesc, handle, cmd, param);
}

}  // namespace

// The entries are positional: name, create, process, destroy, control.
const BalgTbaOperatorFunc g_iaa_alert_region = {IMPL_MODULE_NAME, impl_create, impl_process,
                                                impl_destroy, impl_control};
