// Start of movement "iaa_alert_vcod" (function type 0x10049, state 0x80000000): an object inside
// the polygon that has started to move away from where it first appeared alarms. A young object
// must have left its first box and show foreground inside its box; an older one is judged by the
// tracker's motion status.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/engine/base/base_math.h"
#include "plugins/ivs/behaviour/rules/balg_rule_frame.h"
#include "plugins/ivs/behaviour/rules/balg_rule_modules.h"
#include "plugins/ivs/behaviour/rules/balg_rule_region.h"

namespace {

// Keeps one small record per object and turns a running count of moving frames into alarms, one
// frame per call. judgeFrame makes three passes over the objects. The first sets the region flags
// and decides whether the object moves in this frame, the second arms and decides on the count,
// and the third writes alerts and clears objects that have gone away. The order matters, because
// the second pass trusts flags set by the first, and the object count compared with the rule's
// limits must be complete before a decision is taken. The count survives pauses in the movement
// and drops to zero when an alerted object is cleared.
#define IMPL_MODULE_NAME "iaa_alert_vcod"
constexpr int32_t g_magic_num = 18;
constexpr uint32_t kVcodStatus = 0x80000000u;

// Persists between frames for one object. move_cnt is cumulative: a frame without movement leaves
// it where it was, so moving frames need not be consecutive. The two intersect flags and
// current_vcod_flag are rewritten in each frame's first pass and carry nothing over.
typedef struct {
    int32_t state;
    int32_t move_cnt;
    int32_t delay_clear_alarm_count;
    int32_t start_intersect_flag;
    int32_t current_intersect_flag;
    int32_t current_vcod_flag;
} rule_record_vcod_t;

// Six 4-byte fields make 24, so adding a field stops the build until the number here is changed
// too.
static_assert(sizeof(rule_record_vcod_t) == 24, "start-of-movement record is 24 bytes");

// The entries are positional. The record size given here is the one rec() relies on, and the two
// sizeof texts name the same structs as the sizeof entries, so each pair has to be changed
// together.
const balg_rule_module_desc_t kDesc = {IMPL_MODULE_NAME,
                                       g_magic_num,
                                       ZVIVS_RULE_TYPE_REGION,
                                       sizeof(zvivs_alert_region_info_t),
                                       sizeof(zvivs_funcfg_iaa_move_detection_t),
                                       sizeof(rule_record_vcod_t),
                                       1092,
                                       sizeof(balg_rule_handle_head_t),
                                       1,
                                       nullptr,
                                       nullptr,
                                       "sizeof(zvivs_alert_region_info_t)",
                                       "sizeof(zvivs_funcfg_iaa_move_detection_t)",
                                       nullptr,
                                       nullptr};

// The cast is unchecked: p_rule_record must point to a block of at least
// sizeof(rule_record_vcod_t), the size announced in kDesc.
rule_record_vcod_t* rec(rule_obj& o) {
    return static_cast<rule_record_vcod_t*>(o.p_rule_record);
}

bool allZero(const zvivs_rect_t& r) {
    return r.ul.x == 0 && r.ul.y == 0 && r.lr.x == 0 && r.lr.y == 0;
}

// Compares the current box with the first one, with tolerances that loosen as the track grows. One
// sign is enough: motion status 1, too little overlap, or a centre shift beyond a share of the box
// size. For a track of length 10 and a box 100 wide, D is 0.4, th_iou is 0.864 and th_x is 14, so
// a horizontal centre shift of 15 counts as moved.
int32_t vcod_judge_first_move(const tba_mot_obj& t) {
    const zvivs_rect_t& c = t.base_info.rect;
    const zvivs_rect_t& f = t.base_info.start_rect;
    float D = static_cast<float>(t.base_info.val_traj_len) / 25.0f;
    // From length 25 on D stays at 1, which limits the tolerances to an overlap of 0.81 and a
    // shift of 20% of the box side; at length 0 they are 0.9 and 10%.
    D = D < 0.0f ? 0.0f : D > 1.0f ? 1.0f : D;
    const float iou = math_rect_overlap(&c, &f, 1);
    const int32_t dx = std::abs((c.ul.x + c.lr.x) / 2 - (f.ul.x + f.lr.x) / 2);
    const int32_t dy = std::abs((c.ul.y + c.lr.y) / 2 - (f.ul.y + f.lr.y) / 2);
    const float th_iou = 0.9f * (1.0f - 0.1f * D);
    // The +1 treats the corners as inclusive pixels, so a box from 10 to 109 is 100 wide. The
    // thresholds follow the current box, not the first one.
    const float th_x = 0.1f * (1.0f + D) * static_cast<float>(c.lr.x - c.ul.x + 1);
    const float th_y = 0.1f * (1.0f + D) * static_cast<float>(c.lr.y - c.ul.y + 1);
    const int32_t moved =
        t.base_info.motion_status == 1 ||
        (iou < th_iou || static_cast<float>(dx) > th_x || static_cast<float>(dy) > th_y);
    BALG_RULE_LOGI(
        IMPL_MODULE_NAME,
        "id:%d, first_move_flag:%d, first_move:%d(iou:%.2f, th_iou:%.2f, dx:%d, th_x:%.2f, dy:%d, "
        "th_y:%.2f), cur_move:%d, traj_len:%d\n",
        t.id, moved, moved, static_cast<double>(iou), static_cast<double>(th_iou), dx,
        static_cast<double>(th_x), dy, static_cast<double>(th_y), t.base_info.motion_status,
        t.base_info.val_traj_len);
    return moved;
}

// Start of a span over n cells, held within 0 to n - 2 so that at least one cell can follow it.
// With n 176 a start of 200 becomes 174; with n 1 the result is 0.
int32_t clampLow(int32_t v, int32_t n) {
    if (v < 0) return 0;
    if (v >= n - 1) return n - 2 < 0 ? 0 : n - 2;
    return v;
}
// Exclusive end of a span, held within 1 to n - 1. Together with clampLow a box wholly off one
// side still gives one cell: with n 176, both ends at 200 become 174 and 175, and both ends at -5
// become 0 and 1. For n 1 the end stays 1, so the single cell is covered.
int32_t clampHigh(int32_t v, int32_t n) {
    if (v < 1) v = 1;
    if (v >= n) v = n - 1 > 0 ? n - 1 : 1;
    return v;
}

// The foreground test of one object; `needed` 0: only its checks (every object's frame needs the
// foreground record), not the count.
int32_t fgMove(const tba_input_store_t* in, const tba_mot_obj& t, int32_t needed, int32_t* flag) {
    *flag = 0;
    BALG_CHECK(in->fgbg_info != nullptr, "(p_tba_input->fgbg_info != NULL)",
               "vcod_judge_fg_move p_tba_input->fgbg_info is NULL");
    const zvivs_alg_fgbg_info_t* fg = in->fgbg_info;
    // With no usable foreground the flag is set rather than cleared, so a young object is then
    // judged on its box movement alone. This return comes before the picture and mask checks,
    // which therefore do not apply to an invalid record.
    if (fg->is_invalid == 1) {
        *flag = 1;
        BALG_RULE_LOGI(IMPL_MODULE_NAME,
                       "p_tba_input->fgbg_info->is_invalid:%d, vcod_judge_fg_move flag set to %d\n",
                       fg->is_invalid, 1);
        return 0;
    }
    const char* inner =
        "vcod_judge_fg_move_inner(p_rule_obj, p_tba_input->pic_v2, &fg_image, &fg_flag)";
    const zvivs_pic_v2_t* ori = in->pic_v2;
    if (ori == nullptr) {
        BALG_LOGE(" %s failed. %s\n", "(ori != NULL)", "vcod_judge_fg_move_inner ori is null");
        BALG_REPORT_CALL(inner, BALG_TBA_ECHECK);
        return BALG_TBA_ECHECK;
    }
    // The sizes are checked along with the pointer because the picture size is a divisor in scale
    // and the mask size bounds the loops below.
    if (fg->fg_data == nullptr || fg->width <= 0 || fg->height <= 0 || ori->width <= 0 ||
        ori->height <= 0) {
        BALG_LOGE(" %s failed. %s\n", "(pic->buffer_addr1.addr1 != NULL)",
                  "vcod_judge_fg_move_inner pic->buffer_addr1.addr1 is null");
        BALG_REPORT_CALL(inner, BALG_TBA_ECHECK);
        return BALG_TBA_ECHECK;
    }
    if (!needed) return 0;
    const int32_t Wm = fg->width, Hm = fg->height;
    const zvivs_rect_t& c = t.base_info.rect;
    // Maps picture coordinates to mask coordinates. Going through double avoids an int32 overflow
    // in the product, and the cast back drops the fraction: with a picture 1920 wide and a mask
    // 480 wide, x 1003 gives 250.75 and then 250.
    const auto scale = [](int32_t v, int32_t to, int32_t from) {
        return static_cast<int32_t>(static_cast<double>(v) * to / from);
    };
    const int32_t x0 = clampLow(scale(c.ul.x, Wm, ori->width), Wm);
    const int32_t x1 = clampHigh(scale(c.lr.x, Wm, ori->width), Wm);
    const int32_t y0 = clampLow(scale(c.ul.y, Hm, ori->height), Hm);
    const int32_t y1 = clampHigh(scale(c.lr.y, Hm, ori->height), Hm);
    int32_t count = 0;
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t* row = fg->fg_data + static_cast<size_t>(y) * static_cast<size_t>(Wm);
        // Both 255 and 1 count as foreground; other values do not.
        for (int32_t x = x0; x < x1; ++x) count += (row[x] == 255 || row[x] == 1) ? 1 : 0;
    }
    // The flag needs strictly more than a quarter of the area: of 400 cells, 100 are not enough
    // and 101 are. A box so small that both ends scale to the same cell has area 0 and count 0,
    // which gives flag 0.
    const int32_t area = (x1 - x0) * (y1 - y0);
    *flag = area < 4 * count ? 1 : 0;
    BALG_RULE_LOGI(IMPL_MODULE_NAME, "id:%d, fg_move_flag:%d, area:%d, count:%d\n", t.id, *flag,
                   area, count);
    return 0;
}

int32_t judgeFrame(balg_rule_handle_head_t* hd, const tba_input_store_t* frame) {
    rule_input_t* in = hd->p_rule_input;
    rule_output_t* out = hd->p_rule_output;
    const iaa_common* c = hd->p_iaa_common;
    const auto* region =
        &static_cast<const zvivs_alert_region_info_t*>(c->p_base_info)->alert_region;
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        rule_record_vcod_t* r = rec(o);
        // The flags are set before the checks that skip an object, so an object without a tracker
        // entry or first box still gets fresh region flags and a cleared current_vcod_flag.
        // Without the clearing, the decision pass could act on the previous frame's movement.
        r->start_intersect_flag =
            balg_region_point_inside(region, &o.traj_position_size[BALG_POS_START]);
        r->current_intersect_flag =
            balg_region_point_inside(region, &o.traj_position_size[BALG_POS_CURRENT]);
        r->current_vcod_flag = 0;
        if (o.p_tba_obj == nullptr) continue;
        const tba_mot_obj& t = *o.p_tba_obj;
        if (allZero(t.base_info.start_rect)) {
            // Without a first box the object cannot be judged; the others still can.
            BALG_RULE_LOGW(IMPL_MODULE_NAME, "id:%d first_rect[%d %d %d %d] invalid\n", t.id,
                           t.base_info.start_rect.ul.x, t.base_info.start_rect.ul.y,
                           t.base_info.start_rect.lr.x, t.base_info.start_rect.lr.y);
            continue;
        }
        // Both tests run for every object (the foreground record is checked for each); the
        // foreground is counted only where the answer is used: a young object that left its box.
        const int32_t young = t.base_info.val_traj_len <= 24;
        const int32_t first = vcod_judge_first_move(t);
        int32_t fg_flag = 0;
        const int32_t ret = fgMove(frame, t, young && first, &fg_flag);
        // A failed foreground check ends the whole frame, not just this object. The reports go
        // from the innermost call text outwards.
        if (ret < 0) {
            BALG_REPORT_CALL("vcod_judge_fg_move(p_tba_input, p_rule_obj, &flag2)", ret);
            BALG_REPORT_CALL("vcod_judge_move_status(p_tba_input, p_rule_obj, &alarm_flag)", ret);
            BALG_REPORT_CALL(
                "vcod_judge_alert_object(p_tba_input, &p_rule_input->p_rule_obj[i], p_iaa_commom)",
                ret);
            BALG_REPORT_CALL("judge_alert_objects(p_tba_input, p_rule_input, p_iaa_commom)", ret);
            return ret;
        }
        // For a track length up to 24 both tests must agree; from 25 on any non-zero motion status
        // is enough, and the first-box result no longer counts.
        const int32_t moves = young ? (first && fg_flag) : (t.base_info.motion_status != 0);
        if ((c->alarm_status & kVcodStatus) && r->current_intersect_flag && moves) {
            r->current_vcod_flag = 1;
            r->move_cnt += 1;
        }
    }
    // Objects are counted over the whole frame, inside the region or not, as long as they pass the
    // type and size filters.
    int32_t obj_num = 0;
    for (int32_t i = 0; i < in->rule_obj_nr; ++i)
        if (in->p_rule_obj[i].filter[BALG_FILTER_TYPE] == 0 &&
            in->p_rule_obj[i].filter[BALG_FILTER_SIZE] == 0)
            ++obj_num;
    // Both limits at 0 switch this test off. With limits 1 and 3, four objects set out_of_bounds,
    // which holds back decisions but not the counting above, so a waiting object can be decided as
    // soon as the number fits again.
    int32_t out_of_bounds = 0;
    if ((c->min_object_num != 0 || c->max_object_num != 0) &&
        (obj_num > c->max_object_num || obj_num < c->min_object_num)) {
        out_of_bounds = 1;
        BALG_RULE_LOGI(IMPL_MODULE_NAME,
                       "valid_obj_num:%d, min_object_num:%d, max_object_num:%d\n\n", obj_num,
                       c->min_object_num, c->max_object_num);
    }
    // A configured threshold of 3 is run as 1, so a decision can come from a move_cnt of 2 instead
    // of 4.
    const int32_t T = c->thresh_frame == 3 ? 1 : c->thresh_frame, R = c->repeat_frame;
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        rule_record_vcod_t* r = rec(o);
        // Done for filtered and outside objects as well, and before the tests below, which read
        // the state.
        balg_dwell_arm(&r->state, r->move_cnt, T);
        if (o.filter[BALG_FILTER_TYPE] == 0 && o.filter[BALG_FILTER_SIZE] == 0 &&
            r->current_vcod_flag && !out_of_bounds && r->current_intersect_flag) {
            // The comparison is "greater than" rather than "equal to T + 1", so an armed object
            // held back by a filter or the object limits is not missed and can be decided on a
            // later moving frame.
            if (r->state == BALG_RULE_STATE_ARMED && r->move_cnt > T)
                balg_dwell_decide(&o, &r->state);
            else if (r->state == BALG_RULE_STATE_ALERTED && R != 0 && (r->move_cnt - T) % R == 0)
                balg_dwell_decide(&o, &r->state);
        }
        BALG_RULE_LOGI(
            IMPL_MODULE_NAME,
            "id:%4d move_cnt:%4d, state:%d, start_intersect_flag:%d, current_intersect_flag:%d, "
            "current_vcod_flag:%d, delay_clear_alarm_count:%d\n",
            o.id, r->move_cnt, r->state, r->start_intersect_flag, r->current_intersect_flag,
            r->current_vcod_flag, r->delay_clear_alarm_count);
    }
    out->alert_nr = 0;
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj* o = &in->p_rule_obj[i];
        // Objects without a tracker entry, or with a tracker state above 2, neither alert nor get
        // cleared here.
        if (o->p_tba_obj == nullptr || o->p_tba_obj->base_info.state > 2) continue;
        rule_record_vcod_t* r = rec(*o);
        balg_dwell_output(&r->state, out, o->id, kVcodStatus, IMPL_MODULE_NAME);
        // The order of the tests matters: the helper receives the delay counter by pointer, so it
        // is reached only for an alerted object with a non-zero count.
        if (r->state != BALG_RULE_STATE_ALERTED || r->move_cnt == 0 ||
            !balg_region_delayed_away(o, region, &r->delay_clear_alarm_count, nullptr))
            continue;
        // State and count are cleared together, so the object has to collect the full number of
        // moving frames again before its next alarm.
        r->state = 0;
        r->move_cnt = 0;
        const int32_t ret = balg_region_rearm_or_report(
            o,
            "vcod_convert_alert_object(&p_rule_input->p_rule_obj[i], p_rule_output, "
            "p_iaa_commom)");
        if (ret < 0) return ret;
    }
    return 0;
}

// The alerts stay in hd->p_rule_output; the rule_lib_output argument is not touched.
int32_t judge(balg_rule_handle_head_t* hd, const rule_lib_input* p_input, rule_lib_output*) {
    BALG_CALL_T(
        judgeFrame(hd, p_input->p_tba_input),
        "rule_run(p_input->p_tba_input, p_rule_handle->p_rule_input, p_rule_handle->p_rule_output, "
        "p_rule_handle->p_iaa_commom)");
    return 0;
}

}  // namespace

// The functions above live in an unnamed namespace, so they are reached through the judge pointer
// handed over here.
BALG_RULE_FRAME_MODULE(g_iaa_alert_vcod, IMPL_MODULE_NAME, "iaa_alert_vcod_destory", kDesc, nullptr,
                       judge);
