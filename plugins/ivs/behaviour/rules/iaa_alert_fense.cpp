// Tripwire "iaa_alert_fense" (function type 0x1000B, rule type 3): an object alarms when its recent
// movement crosses one wire in a configured direction and its box then keeps touching the other
// wire. Each direction alarms once per object; the object is re-armed once it has moved away from
// both wires.
#include <cstdlib>
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/engine/base/base_math.h"
#include "plugins/ivs/behaviour/rules/balg_rule_cross.h"
#include "plugins/ivs/behaviour/rules/balg_rule_frame.h"
#include "plugins/ivs/behaviour/rules/balg_rule_modules.h"

namespace {

#define IMPL_MODULE_NAME "iaa_alert_fense"
constexpr int32_t g_magic_num = 16;
constexpr int32_t kSnapshots = 15;

typedef struct {
    balg_cross_counts_t c;
    int32_t across_above_cnt;
    int32_t across_below_cnt;
    int32_t tripe_flag; /* 0 none, 1 upper wire crossed first, 2 lower wire first */
} rule_record_fense_t;

typedef struct {
    int32_t id;
    rule_record_fense_t record;
} fense_snapshot_t;

// A first-in first-out list of at most 15 snapshots.
typedef struct {
    int32_t num;
    fense_snapshot_t items[kSnapshots];
} fense_snapshot_queue_t;

typedef struct {
    balg_rule_handle_head_t head;
    struct {
        fense_snapshot_queue_t above;
        fense_snapshot_queue_t below;
    } extremeSensity_ele;
} fense_handle_t;

static_assert(sizeof(rule_record_fense_t) == 28, "tripwire record is 28 bytes");
static_assert(sizeof(fense_snapshot_t) == 32, "snapshot is 32 bytes");

const balg_rule_module_desc_t kDesc = {IMPL_MODULE_NAME,
                                       g_magic_num,
                                       ZVIVS_RULE_TYPE_FENSE,
                                       sizeof(zvivs_iaa_alert_fense_info_t),
                                       sizeof(zvivs_funcfg_iaa_fense_through_t),
                                       sizeof(rule_record_fense_t),
                                       1252,
                                       sizeof(fense_handle_t),
                                       1,
                                       nullptr,
                                       nullptr,
                                       "sizeof(zvivs_iaa_alert_fense_info_t)",
                                       "sizeof(zvivs_funcfg_iaa_fense_through_t)",
                                       nullptr,
                                       nullptr};
static_assert(sizeof(fense_handle_t) + 31 <= 1252, "the handle fits the module's base size");

void snapshotPush(fense_snapshot_queue_t* q, int32_t id, const rule_record_fense_t& rec) {
    while (q->num > kSnapshots - 1) {
        std::memmove(&q->items[0], &q->items[1],
                     sizeof(fense_snapshot_t) * static_cast<size_t>(q->num - 1));
        q->num -= 1;
    }
    q->items[q->num].id = id;
    q->items[q->num].record = rec;
    q->num += 1;
}

// The oldest snapshot of this object, taken out of the queue; other objects' snapshots stay.
bool snapshotTake(fense_snapshot_queue_t* q, int32_t id, rule_record_fense_t* out) {
    for (int32_t i = 0; i < q->num; ++i) {
        if (q->items[i].id != id) continue;
        *out = q->items[i].record;
        std::memmove(&q->items[i], &q->items[i + 1],
                     sizeof(fense_snapshot_t) * static_cast<size_t>(q->num - i - 1));
        q->num -= 1;
        return true;
    }
    return false;
}

balg_line_t moveOf(const rule_obj& o) {
    const point_size_t& s = o.traj_position_size[BALG_POS_START];
    const point_size_t& c = o.traj_position_size[BALG_POS_CURRENT];
    return balg_line_t{{s.x, s.y}, {c.x, c.y}};
}

int32_t fense_judge_alert_object(rule_obj* p_rule_obj, const iaa_common* p_iaa_commom) {
    auto* rec = static_cast<rule_record_fense_t*>(p_rule_obj->p_rule_record);
    const auto* p_base_info =
        static_cast<const zvivs_iaa_alert_fense_info_t*>(p_iaa_commom->p_base_info);
    const point_size_t* current = &p_rule_obj->traj_position_size[BALG_POS_CURRENT];
    const uint32_t status = p_iaa_commom->alarm_status;
    const balg_line_t alarm_obj_line = moveOf(*p_rule_obj);
    balg_line_t find_above_line{}, find_below_line{};
    int32_t intersect_above_flag = 0, intersect_below_flag = 0, intersect_above = 0,
            intersect_below = 0, dif = 0;
    BALG_CALL_T(
        math_get_line_intersect(&p_base_info->above_line, &alarm_obj_line, &find_above_line,
                                &intersect_above_flag),
        "math_get_line_intersect(&p_base_info->above_line, &alarm_obj_line, &find_above_line, "
        "&intersect_above_flag)");
    const bool both = (status & ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT) &&
                      (status & ZVIVS_IAA_ALARM_STATUS_RIGHT_TO_LEFT);
    if (both) {
        BALG_CALL_T(
            math_get_line_intersect(&p_base_info->below_line, &alarm_obj_line, &find_below_line,
                                    &intersect_below_flag),
            "math_get_line_intersect(&p_base_info->below_line, &alarm_obj_line, &find_below_line, "
            "&intersect_below_flag)");
        BALG_CALL_T(judge_obj_across_line(&p_base_info->above_line, current, &intersect_above),
                    "judge_obj_across_line(&p_base_info->above_line, traj_posi_size->current, "
                    "&intersect_above)");
    }
    BALG_CALL_T(judge_obj_across_line(&p_base_info->below_line, current, &intersect_below),
                "judge_obj_across_line(&p_base_info->below_line, traj_posi_size->current, "
                "&intersect_below)");
    if (intersect_above_flag) {
        BALG_CALL_T(
            balg_cross_direction(&alarm_obj_line, &find_above_line, &rec->c, status, &dif),
            "fense_judge_alert_object_inner(&alarm_obj_line, &find_above_line, p_rule_record, "
            "p_iaa_commom->alarm_status, &dif)");
        if (rec->tripe_flag == 0) {
            if (!dif) return 0;
            rec->tripe_flag = 1;
        }
    } else if (intersect_below_flag) {
        BALG_CALL_T(
            balg_cross_direction(&alarm_obj_line, &find_below_line, &rec->c, status, &dif),
            "fense_judge_alert_object_inner(&alarm_obj_line, &find_below_line, p_rule_record, "
            "p_iaa_commom->alarm_status, &dif)");
        if (rec->tripe_flag == 0) {
            if (dif) {
                rec->tripe_flag = 2;
                if (intersect_above) rec->across_above_cnt += 1;
            }
            return 0;
        }
    }
    if (rec->tripe_flag == 1 && intersect_below) rec->across_below_cnt += 1;
    if (rec->tripe_flag == 2 && intersect_above) rec->across_above_cnt += 1;
    return 0;
}

void logRecord(const rule_obj& o, const rule_record_fense_t& r) {
    BALG_RULE_LOGI(IMPL_MODULE_NAME,
                   "id:%4d ltor::cnt:%4d,state:%d, rtol::cnt:%4d,state:%d, across_above_cnt:%4d, "
                   "across_below_cnt:%4d, tripe_flag:%d \n",
                   o.id, r.c.left_to_right_cnt, r.c.left_to_right_state, r.c.right_to_left_cnt,
                   r.c.right_to_left_state, r.across_above_cnt, r.across_below_cnt, r.tripe_flag);
}

int32_t set_priority_objects(rule_input_t* p_rule_input, const iaa_common* p_iaa_commom) {
    for (int32_t i = 0; i < p_rule_input->rule_obj_nr; ++i) {
        rule_obj& o = p_rule_input->p_rule_obj[i];
        if (o.priority <= 1) continue;
        o.priority = balg_cross_priority(&static_cast<rule_record_fense_t*>(o.p_rule_record)->c,
                                         p_iaa_commom->thresh_frame);
    }
    return 0;
}

int32_t fense_convert_alert_object(rule_obj* p_rule_obj, rule_output_t* p_rule_output,
                                   const iaa_common* p_iaa_commom) {
    auto* rec = static_cast<rule_record_fense_t*>(p_rule_obj->p_rule_record);
    balg_cross_counts_t& c = rec->c;
    balg_cross_output(&c, p_rule_output, p_rule_obj->id, IMPL_MODULE_NAME,
                      "(p_rule_record->right_to_left_state !=ALARM_SUCCESS)");
    if (c.left_to_right_state == BALG_RULE_STATE_ALERTED ||
        c.right_to_left_state == BALG_RULE_STATE_ALERTED) {
        const point_size_t& alarm = p_rule_obj->traj_position_size[BALG_POS_ALARM];
        const point_size_t& cur = p_rule_obj->traj_position_size[BALG_POS_CURRENT];
        const int32_t dis = std::abs(alarm.x - cur.x) + std::abs(alarm.y - cur.y);
        const int32_t side = alarm.width > alarm.height ? alarm.width : alarm.height;
        const auto* base =
            static_cast<const zvivs_iaa_alert_fense_info_t*>(p_iaa_commom->p_base_info);
        if ((dis > 100 || side < 2 * dis) &&
            math_polyline_cross_rect(&base->above_line, &cur) == 1 &&
            math_polyline_cross_rect(&base->below_line, &cur) == 1) {
            BALG_RULE_LOGI(IMPL_MODULE_NAME,
                           "\033[1m\033[40;33m[line]id:%d, dis:%d, width:%d, height:%d is keep "
                           "away line\033[0m\n",
                           p_rule_obj->id, dis, alarm.width, alarm.height);
            p_rule_obj->traj_position_size[BALG_POS_START] = cur;
            BALG_CALL_T(loop_queue_set_front_index(p_rule_obj->p_rule_traj_que, 1),
                        "loop_queue_set_front_index(p_rule_obj->p_rule_traj_que)");
            std::memset(rec, 0, sizeof *rec);
            std::memset(&p_rule_obj->traj_position_size[BALG_POS_ALARM], 0, sizeof(point_size_t));
        }
    }
    return 0;
}

int32_t convert_alert_objects(rule_input_t* p_rule_input, rule_output_t* p_rule_output,
                              const iaa_common* p_iaa_commom) {
    p_rule_output->alert_nr = 0;
    for (int32_t i = 0; i < p_rule_input->rule_obj_nr; ++i) {
        rule_obj* o = &p_rule_input->p_rule_obj[i];
        if (o->p_tba_obj == nullptr || o->p_tba_obj->base_info.state > 2) continue;
        BALG_CALL_T(fense_convert_alert_object(o, p_rule_output, p_iaa_commom),
                    "fense_convert_alert_object(&p_rule_input->p_rule_obj[i], p_rule_output, "
                    "p_iaa_commom)");
    }
    return 0;
}

int32_t rule_run(rule_input_t* p_rule_input, rule_output_t* p_rule_output,
                 const iaa_common* p_iaa_commom) {
    BALG_CHECK(p_rule_input != nullptr, "(p_rule_input != NULL)", "rule_run p_rule_input is null");
    BALG_CHECK(p_rule_output != nullptr, "(p_rule_output!= NULL)",
               "rule_run p_rule_output is null");
    for (int32_t i = 0; i < p_rule_input->rule_obj_nr; ++i) {
        const int32_t ret = fense_judge_alert_object(&p_rule_input->p_rule_obj[i], p_iaa_commom);
        if (ret < 0) {
            BALG_REPORT_CALL("fense_judge_alert_object(&p_rule_input->p_rule_obj[i], p_iaa_commom)",
                             ret);
            BALG_REPORT_CALL("judge_alert_objects(p_rule_input, p_iaa_commom)", ret);
            return ret;
        }
    }
    const int32_t T = p_iaa_commom->thresh_frame;
    // The module's level is looked up once a frame, not once an object.
    const bool trace = g_balg_rule_log_ceiling.load(std::memory_order_relaxed) > 3 &&
                       balg_rule_log_get_level(IMPL_MODULE_NAME) > 3;
    for (int32_t i = 0; i < p_rule_input->rule_obj_nr; ++i) {
        rule_obj& o = p_rule_input->p_rule_obj[i];
        auto* rec = static_cast<rule_record_fense_t*>(o.p_rule_record);
        balg_cross_counts_t& c = rec->c;
        if (c.left_to_right_state == BALG_RULE_STATE_IDLE && c.left_to_right_cnt == T)
            c.left_to_right_state = BALG_RULE_STATE_ARMED;
        if (c.right_to_left_state == BALG_RULE_STATE_IDLE && c.right_to_left_cnt == T)
            c.right_to_left_state = BALG_RULE_STATE_ARMED;
        bool across = false;
        if (o.filter[BALG_FILTER_TYPE] == 0 && o.filter[BALG_FILTER_SIZE] == 0) {
            across = (rec->tripe_flag == 1 && rec->across_below_cnt > T) ||
                     (rec->tripe_flag == 2 && rec->across_above_cnt > T);
            if (across) {
                balg_cross_decide(&c, T, &o);
            }
        }
        if (trace) {
            BALG_RULE_LOGI(IMPL_MODULE_NAME,
                           "id:%d, filter:type-size::%d-%d,across_flag[%d],thresh_frame[%d]\n",
                           o.id, o.filter[BALG_FILTER_TYPE], o.filter[BALG_FILTER_SIZE],
                           across ? 1 : 0, T);
            logRecord(o, *rec);
            balg_rule_print_position(o.traj_position_size, o.id);
        }
    }
    BALG_CALL_T(set_priority_objects(p_rule_input, p_iaa_commom),
                "set_priority_objects(p_rule_input, p_iaa_commom)");
    BALG_CALL_T(convert_alert_objects(p_rule_input, p_rule_output, p_iaa_commom),
                "convert_alert_objects(p_rule_input, p_rule_output, p_iaa_commom)");
    return 0;
}

// The state rule of the extreme judgement: a direction at exactly `at` counts becomes armed.
bool armAt(balg_cross_counts_t& c, int32_t at) {
    bool set = false;
    if (c.left_to_right_cnt == at && c.left_to_right_state == BALG_RULE_STATE_IDLE) {
        c.left_to_right_state = BALG_RULE_STATE_ARMED;
        set = true;
        if (c.right_to_left_cnt == at && c.right_to_left_state == BALG_RULE_STATE_IDLE)
            c.right_to_left_state = BALG_RULE_STATE_ARMED;
    } else if (c.right_to_left_cnt == at && c.right_to_left_state == BALG_RULE_STATE_IDLE) {
        c.right_to_left_state = BALG_RULE_STATE_ARMED;
        set = true;
    }
    return set;
}

void takeOver(rule_record_fense_t* rec, const rule_record_fense_t& snap) {
    rec->c.left_to_right_state =
        snap.c.left_to_right_state == BALG_RULE_STATE_ARMED ? ALARM_SUCCESS : 0;
    rec->c.right_to_left_state =
        snap.c.right_to_left_state == BALG_RULE_STATE_ARMED ? ALARM_SUCCESS : 0;
    rec->c.left_to_right_cnt = snap.c.left_to_right_cnt;
}

int32_t extremeObject(rule_obj* o, const iaa_common* p_iaa_commom, fense_handle_t* h) {
    auto* rec = static_cast<rule_record_fense_t*>(o->p_rule_record);
    const auto* base = static_cast<const zvivs_iaa_alert_fense_info_t*>(p_iaa_commom->p_base_info);
    const uint32_t status = p_iaa_commom->alarm_status;
    const int32_t T = p_iaa_commom->thresh_frame;
    const balg_line_t alarm_obj_line = moveOf(*o);
    balg_line_t find_above_line{}, find_below_line{};
    int32_t above_flag = 0, below_flag = 0, dif = 0;
    BALG_CALL(
        math_get_line_intersect(&base->above_line, &alarm_obj_line, &find_above_line, &above_flag));
    if ((status & ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT) &&
        (status & ZVIVS_IAA_ALARM_STATUS_RIGHT_TO_LEFT))
        BALG_CALL(math_get_line_intersect(&base->below_line, &alarm_obj_line, &find_below_line,
                                          &below_flag));
    if (above_flag) {
        BALG_CALL(balg_cross_direction(&alarm_obj_line, &find_above_line, &rec->c, status, &dif));
        if (armAt(rec->c, T + 1)) snapshotPush(&h->extremeSensity_ele.above, o->id, *rec);
    }
    if (below_flag) {
        BALG_CALL(balg_cross_direction(&alarm_obj_line, &find_below_line, &rec->c, status, &dif));
        if (armAt(rec->c, T)) snapshotPush(&h->extremeSensity_ele.below, o->id, *rec);
        const point_size_t* cur = &o->traj_position_size[BALG_POS_CURRENT];
        int32_t touch_above = 0, touch_below = 0;
        BALG_CALL(judge_obj_across_line(&base->above_line, cur, &touch_above));
        BALG_CALL(judge_obj_across_line(&base->below_line, cur, &touch_below));
        rec->across_above_cnt += touch_above;
        rec->across_below_cnt += touch_below;
        rule_record_fense_t snap;
        if (rec->across_above_cnt >= T && snapshotTake(&h->extremeSensity_ele.below, o->id, &snap))
            takeOver(rec, snap);
        if (rec->across_below_cnt >= T && snapshotTake(&h->extremeSensity_ele.above, o->id, &snap))
            takeOver(rec, snap);
    }
    return 0;
}

int32_t rule_run_extreme(rule_input_t* p_rule_input, rule_output_t* p_rule_output,
                         const iaa_common* p_iaa_commom, fense_handle_t* h) {
    BALG_CHECK(p_rule_input != nullptr, "(p_rule_input != NULL)", "rule_run p_rule_input is null");
    BALG_CHECK(p_rule_output != nullptr, "(p_rule_output!= NULL)",
               "rule_run p_rule_output is null");
    for (int32_t i = 0; i < p_rule_input->rule_obj_nr; ++i) {
        rule_obj* o = &p_rule_input->p_rule_obj[i];
        const int32_t ret = extremeObject(o, p_iaa_commom, h);
        if (ret < 0)
            BALG_REPORT_CALL("fense_judge_alert_object_extreme(&p_rule_input->p_rule_obj[i])", ret);
        logRecord(*o, *static_cast<rule_record_fense_t*>(o->p_rule_record));
    }
    BALG_CALL_T(set_priority_objects(p_rule_input, p_iaa_commom),
                "set_priority_objects(p_rule_input, p_iaa_commom)");
    BALG_CALL_T(convert_alert_objects(p_rule_input, p_rule_output, p_iaa_commom),
                "convert_alert_objects(p_rule_input, p_rule_output, p_iaa_commom)");
    return 0;
}

int32_t impl_alert_fense_create(void** pHandle, sub_lib_param* param, void*) {
    balg_rule_handle_head_t* head = nullptr;
    BALG_CALL_T(balg_rule_frame_create(&kDesc, param, &head),
                "impl_alert_fense_create(pHandle, param)");
    *pHandle = head;
    return 0;
}

int32_t judge(balg_rule_handle_head_t* hd, const rule_lib_input*, rule_lib_output*) {
    auto* h = reinterpret_cast<fense_handle_t*>(hd);
    if (hd->p_iaa_common->sensity >= 90) {
        BALG_CALL_T(rule_run_extreme(hd->p_rule_input, hd->p_rule_output, hd->p_iaa_common, h),
                    "rule_run_extreme(p_rule_handle->p_rule_input, p_rule_handle->p_rule_output, "
                    "p_rule_handle->p_iaa_common, &p_rule_handle->extremeSensity_ele)");
        return 0;
    }
    return rule_run(hd->p_rule_input, hd->p_rule_output, hd->p_iaa_common);
}

int32_t impl_alert_fense_process(void* handle, rule_lib_input* p_input, rule_lib_output* p_output) {
    return balg_rule_frame_process(&kDesc, handle, p_input, p_output, nullptr, judge);
}

int32_t impl_alert_fense_destroy(void*) {
    return balg_rule_frame_destroy_as(&kDesc, "iaa_alert_fense_destory");
}

int32_t impl_alert_fense_control(void* handle, int32_t cmd, void* param) {
    return balg_rule_frame_control(&kDesc, handle, cmd, param);
}

}  // namespace

const BalgTbaOperatorFunc g_iaa_alert_fense = {IMPL_MODULE_NAME, impl_alert_fense_create,
                                               impl_alert_fense_process, impl_alert_fense_destroy,
                                               impl_alert_fense_control};
