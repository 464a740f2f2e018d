// Line crossing "iaa_alert_line" (function type 0x10001, rule type 0): an object alarms when its
// recent movement crosses the line in a configured direction in more frames than the threshold
// while it passes all four object filters. Each direction alarms once per object; the object is
// re-armed after two seconds' worth of frames clear of the line.
#include <cstdlib>
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/engine/base/base_math.h"
#include "plugins/ivs/behaviour/rules/balg_rule_cross.h"
#include "plugins/ivs/behaviour/rules/balg_rule_frame.h"
#include "plugins/ivs/behaviour/rules/balg_rule_modules.h"

namespace {

// Counts, per object and direction, the frames in which the object's movement from its start
// position to its current one crosses a configured polyline, and turns those counts into alarms.
// rule_run drives each frame: it tests all movements, arms and decides each direction, updates
// priorities, then outputs alarms and re-arms objects that have moved away. Counts and states live
// in the object's record between frames, so the re-arm step must clear them and shorten the
// tracked movement together. The create and process wrappers also carry a parameter pointer in the
// handle for the shared rule frame.
#define IMPL_MODULE_NAME "iaa_alert_line"
constexpr int32_t g_magic_num = 16;

typedef struct {
    balg_cross_counts_t c;
    // Counts frames towards re-arming. A frame that fails the distance or line test leaves it as
    // it is, so the frames need not be consecutive; only the re-arm sets it back to 0.
    int32_t delay_clear_info_count;
} rule_record_line_t;

typedef struct {
    // Must stay the first member: the frame code deals in balg_rule_handle_head_t pointers, and
    // create casts one to line_handle_t.
    balg_rule_handle_head_t head;
    tba_param_t* p_tba_param;
} line_handle_t;

static_assert(sizeof(rule_record_line_t) == 20, "line record is 20 bytes");

const balg_rule_module_desc_t kDesc = {
    IMPL_MODULE_NAME,
    g_magic_num,
    ZVIVS_RULE_TYPE_LINE,
    sizeof(zvivs_alert_line_info_t),
    sizeof(zvivs_funcfg_iaa_alert_line_t),
    sizeof(rule_record_line_t),
    1124,
    sizeof(line_handle_t),
    1,
    nullptr,
    nullptr,
    "sizeof(zvivs_alert_line_info_t)",
    "sizeof(zvivs_funcfg_iaa_alert_line_t)",
    "rule_run(p_rule_handle->p_rule_input, p_rule_handle->p_rule_output, "
    "p_rule_handle->p_iaa_common, p_rule_handle->fps)",
    nullptr};
// Leaves room for a line_handle_t of up to 1093 bytes (1124 - 31); a larger one stops the build
// here.
static_assert(sizeof(line_handle_t) + 31 <= 1124, "the handle fits the module's base size");

// The line's extent, made once a frame: a movement whose box lies apart from it along x meets no
// segment, and one apart along y neither, unless the line has a vertical segment (the segment test
// takes a movement on the same vertical as meeting it whatever their y). A line the test refuses
// is left to it, to fail the frame as it says.
struct LineExtent {
    explicit LineExtent(const zvivs_polyline_t* line) {
        const uint32_t n = line->point_num;
        // Checked before any point is read, so a bad point_num cannot lead the loop past the
        // points array.
        usable = n >= 2 && n <= ZVIVS_POLYLINE_MAX_POINTS;
        if (!usable) return;
        x0 = x1 = line->points[0].x;
        y0 = y1 = line->points[0].y;
        for (uint32_t i = 1; i < n; ++i) {
            const zvivs_point_t& q = line->points[i];
            x0 = q.x < x0 ? q.x : x0;
            x1 = q.x > x1 ? q.x : x1;
            y0 = q.y < y0 ? q.y : y0;
            y1 = q.y > y1 ? q.y : y1;
            // Two equal neighbouring points also set this. That only switches off the shortcut
            // along y, so it costs time but cannot hide a crossing.
            vertical = vertical || q.x == line->points[i - 1].x;
        }
    }
    // The movement meets no segment.
    bool apart(const balg_line_t& m) const {
        // Answering false sends the movement on to math_get_line_intersect, which then deals with
        // the unusable line itself.
        if (!usable) return false;
        const int32_t mx0 = m.start.x < m.end.x ? m.start.x : m.end.x;
        const int32_t mx1 = m.start.x < m.end.x ? m.end.x : m.start.x;
        // The comparisons are strict, so boxes that merely touch go on to the full test. For a
        // line spanning x 100 to 300, a movement from x 10 to 90 is apart, but one ending at x 100
        // is not.
        if (mx1 < x0 || mx0 > x1) return true;
        const int32_t my0 = m.start.y < m.end.y ? m.start.y : m.end.y;
        const int32_t my1 = m.start.y < m.end.y ? m.end.y : m.start.y;
        return !vertical && (my1 < y0 || my0 > y1);
    }
    bool usable = false, vertical = false;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Adds this frame's crossing, if there is one, to the object's direction counts. The object
// filters are not consulted here, so a filtered object still collects crossings; the filters only
// hold back the decision in rule_run.
int32_t line_judge_alert_object(rule_obj* p_rule_obj, const iaa_common* p_iaa_commom,
                                const LineExtent& extent) {
    auto* rec = static_cast<rule_record_line_t*>(p_rule_obj->p_rule_record);
    const auto* p_base_info =
        static_cast<const zvivs_alert_line_info_t*>(p_iaa_commom->p_base_info);
    const point_size_t& s = p_rule_obj->traj_position_size[BALG_POS_START];
    const point_size_t& c = p_rule_obj->traj_position_size[BALG_POS_CURRENT];
    // Runs from START to CURRENT rather than over the last step, so one passage over the line can
    // count in many frames for as long as START stays on the far side.
    const balg_line_t alarm_obj_line{{s.x, s.y}, {c.x, c.y}};
    // Without a crossing the direction is not looked at.
    if (extent.apart(alarm_obj_line)) return 0;
    balg_line_t find_line{};
    int32_t intersect_flag = 0, dif = 0;
    BALG_CALL_T(math_get_line_intersect(&p_base_info->alert_line, &alarm_obj_line, &find_line,
                                        &intersect_flag),
                "math_get_line_intersect(&p_base_info->alert_line, &alarm_obj_line, &find_line, "
                "&intersect_flag)");
    if (intersect_flag)
        BALG_CALL_T(balg_cross_direction(&alarm_obj_line, &find_line, &rec->c,
                                         p_iaa_commom->alarm_status, &dif),
                    "line_judge_alert_object_inner(&alarm_obj_line, &find_line, p_rule_record, "
                    "p_iaa_commom->alarm_status)");
    return 0;
}

// Outputs the object's pending alarm and then checks whether an object with a direction state
// above 0 has moved far enough to start over. Output comes first because the re-arm wipes the
// states it works from.
int32_t line_convert_alert_object(rule_obj* o, rule_output_t* p_rule_output,
                                  const iaa_common* p_iaa_commom, int32_t fps) {
    auto* rec = static_cast<rule_record_line_t*>(o->p_rule_record);
    balg_cross_counts_t& c = rec->c;
    balg_cross_output(&c, p_rule_output, o->id, IMPL_MODULE_NAME,
                      "(right_to_left_state !=ALARM_SUCCESS)");
    if (c.left_to_right_state > 0 || c.right_to_left_state > 0) {
        const point_size_t& alarm = o->traj_position_size[BALG_POS_ALARM];
        const point_size_t& cur = o->traj_position_size[BALG_POS_CURRENT];
        const int32_t dis = std::abs(alarm.x - cur.x) + std::abs(alarm.y - cur.y);
        const int32_t side = alarm.width > alarm.height ? alarm.width : alarm.height;
        const auto* base = static_cast<const zvivs_alert_line_info_t*>(p_iaa_commom->p_base_info);
        // The distance is the sum of the x and y offsets from the alarm position. It must exceed
        // 100, or exceed half the longer side of the box at the alarm: for an 80 by 160 box, 81 is
        // enough (160 < 162) and 80 is not. The limit thus shrinks for small boxes and never rises
        // above 100.
        if ((dis > 100 || side < 2 * dis) &&
            math_polyline_cross_rect(&base->alert_line, &cur) == 1) {
            rec->delay_clear_info_count += 1;
            BALG_RULE_LOGI(IMPL_MODULE_NAME, "[line]id:%d, delay_clear_info_count:%d, fps:%d \n",
                           o->id, rec->delay_clear_info_count, fps);
            // At 25 fps this takes 50 counted frames.
            if (rec->delay_clear_info_count >= 2 * fps) {
                BALG_RULE_LOGI(IMPL_MODULE_NAME,
                               "\033[1m\033[40;33m[line]id:%d, dis:%d, width:%d, height:%d is keep "
                               "away line\033[0m\n",
                               o->id, dis, alarm.width, alarm.height);
                // Makes the current position the new start, so the stretch that crossed the line
                // drops out of the movement and is not counted again after the record is cleared.
                o->traj_position_size[BALG_POS_START] = cur;
                const int32_t ret = loop_queue_set_front_index(o->p_rule_traj_que, 1);
                if (ret < 0) {
                    // The failure is reported but does not fail the frame. The record is left
                    // uncleared with its count at or above the limit, so the next frame that
                    // passes the tests above tries again.
                    BALG_REPORT_CALL("loop_queue_set_front_index(p_rule_obj->p_rule_traj_que)",
                                     ret);
                    return 0;
                }
                // Clears both directions at once, along with the delay count, so even a direction
                // that had not alarmed loses the crossings it had collected.
                std::memset(rec, 0, sizeof *rec);
                std::memset(&o->traj_position_size[BALG_POS_ALARM], 0, sizeof(point_size_t));
            }
        }
    }
    return 0;
}

int32_t rule_run(rule_input_t* p_rule_input, rule_output_t* p_rule_output,
                 const iaa_common* p_iaa_commom, int32_t fps) {
    // The frame reports the failure with this call's text.
    const auto check = [&](bool ok, const char* cond, const char* msg) {
        if (ok) return true;
        BALG_LOGE(" %s failed. %s\n", cond, msg);
        return false;
    };
    // The checks stop at the first null pointer, so only that one is logged.
    if (!check(p_rule_input != nullptr, "(p_rule_input != NULL)",
               "rule_run p_rule_input is null") ||
        !check(p_rule_output != nullptr, "(p_rule_output!= NULL)",
               "rule_run p_rule_output is null") ||
        !check(p_iaa_commom != nullptr, "(p_iaa_commom != NULL)", "rule_run p_iaa_commom is null"))
        return BALG_TBA_ECHECK;
    // Built once here and shared by all objects, because the line does not change within the
    // frame.
    const LineExtent extent(
        &static_cast<const zvivs_alert_line_info_t*>(p_iaa_commom->p_base_info)->alert_line);
    for (int32_t i = 0; i < p_rule_input->rule_obj_nr; ++i) {
        const int32_t ret =
            line_judge_alert_object(&p_rule_input->p_rule_obj[i], p_iaa_commom, extent);
        if (ret < 0) {
            BALG_REPORT_CALL("line_judge_alert_object(&p_rule_input->p_rule_obj[i], p_iaa_commom)",
                             ret);
            BALG_REPORT_CALL("judge_alert_objects(p_rule_input, p_iaa_commom)", ret);
            // Leaves before any object is decided or output, so one failed line test costs the
            // whole frame its alarms.
            return ret;
        }
    }
    const int32_t T = p_iaa_commom->thresh_frame;
    for (int32_t i = 0; i < p_rule_input->rule_obj_nr; ++i) {
        rule_obj& o = p_rule_input->p_rule_obj[i];
        balg_cross_counts_t& c = static_cast<rule_record_line_t*>(o.p_rule_record)->c;
        balg_rule_print_filter(o.filter, o.id);
        // Equality, not "at least", keeps a direction whose count has passed T from being set back
        // to ARMED after its alarm. With T = 3 the direction is armed at count 3, and from 4 on
        // this line leaves its state alone.
        if (c.left_to_right_cnt == T) c.left_to_right_state = BALG_RULE_STATE_ARMED;
        if (c.right_to_left_cnt == T) c.right_to_left_state = BALG_RULE_STATE_ARMED;
        // A single set filter holds back the decision for this frame only; the counts and the
        // armed states above are kept.
        if (o.filter[0] == 0 && o.filter[1] == 0 && o.filter[2] == 0 && o.filter[3] == 0) {
            balg_cross_decide(&c, T, &o);
        }
        BALG_RULE_LOGI(IMPL_MODULE_NAME, "id:%4d ltor::cnt:%4d,state:%d, rtol::cnt:%4d,state:%d\n",
                       o.id, c.left_to_right_cnt, c.left_to_right_state, c.right_to_left_cnt,
                       c.right_to_left_state);
        balg_rule_print_position(o.traj_position_size, o.id);
    }
    for (int32_t i = 0; i < p_rule_input->rule_obj_nr; ++i) {
        rule_obj& o = p_rule_input->p_rule_obj[i];
        if (o.priority > 1)
            o.priority =
                balg_cross_priority(&static_cast<rule_record_line_t*>(o.p_rule_record)->c, T);
    }
    p_rule_output->alert_nr = 0;
    for (int32_t i = 0; i < p_rule_input->rule_obj_nr; ++i) {
        rule_obj* o = &p_rule_input->p_rule_obj[i];
        if (o->p_tba_obj == nullptr || o->p_tba_obj->base_info.state > 2) continue;
        line_convert_alert_object(o, p_rule_output, p_iaa_commom, fps);
    }
    return 0;
}

int32_t impl_alert_line_create(void** pHandle, sub_lib_param* param, void*) {
    balg_rule_handle_head_t* head = nullptr;
    BALG_CALL_T(balg_rule_frame_create(&kDesc, param, &head),
                "impl_alert_line_create(pHandle, param)");
    // Only the pointer is kept, so what it points to must stay valid for as long as the handle is
    // processed.
    reinterpret_cast<line_handle_t*>(head)->p_tba_param = param->p_tba_param;
    *pHandle = head;
    return 0;
}

int32_t judge(balg_rule_handle_head_t* hd, const rule_lib_input*, rule_lib_output*) {
    return rule_run(hd->p_rule_input, hd->p_rule_output, hd->p_iaa_common, hd->fps);
}

int32_t impl_alert_line_process(void* handle, rule_lib_input* p_input, rule_lib_output* p_output) {
    auto* h = static_cast<line_handle_t*>(handle);
    // A null handle is passed on to the frame function instead of being dereferenced here.
    return balg_rule_frame_process(&kDesc, handle, p_input, p_output, h ? h->p_tba_param : nullptr,
                                   judge);
}

int32_t impl_alert_line_destroy(void*) {
    return balg_rule_frame_destroy_as(&kDesc, "iaa_alert_line_destory");
}

int32_t impl_alert_line_control(void* handle, int32_t cmd, void* param) {
    return balg_rule_frame_control(&kDesc, handle, cmd, param);
}

}  // namespace

const BalgTbaOperatorFunc g_iaa_alert_line = {IMPL_MODULE_NAME, impl_alert_line_create,
                                              impl_alert_line_process, impl_alert_line_destroy,
                                              impl_alert_line_control};
