// Crowd gathering "iaa_alert_rioter" (function type 0x10007): when the number of people inside the
// region has stayed at or above the crowd size for the configured time, one alarm carries one
// crowd object whose box encloses the people inside.
#include <algorithm>
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_convert.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/rules/balg_rule_crowd.h"
#include "plugins/ivs/behaviour/rules/balg_rule_frame.h"
#include "plugins/ivs/behaviour/rules/balg_rule_modules.h"
#include "plugins/ivs/behaviour/rules/balg_rule_region.h"

namespace {

#define IMPL_MODULE_NAME "iaa_alert_rioter"
constexpr int32_t g_magic_num = 16;
constexpr int32_t kFusedId = 10000;
// The crowd size of the top sensitivity, 10.
constexpr int32_t kSmallestCrowd = 3;

typedef balg_count_record_t rule_record_rioter_t;

// State of the rule as a whole, kept between frames in the handle and not per object: the crowd is
// judged as one, so one state and one pair of counters serve the whole region.
typedef struct {
    int32_t state;
    int32_t rioter_count;
    int32_t no_rioter_count;
    int32_t in_region_obj_num;
    int32_t repeat_alarm_factor;
    int32_t obj_num_filter;
    zvivs_pub_obj_info_t fusion_obj_info;
} rioter_own_t;

// head must stay the first member, because judge gets a pointer to it and casts that pointer to
// the whole handle.
typedef struct {
    balg_rule_handle_head_t head;
    rioter_own_t own;
} rioter_handle_t;

static_assert(sizeof(rule_record_rioter_t) == 16, "crowd record is 16 bytes");

const balg_rule_module_desc_t kDesc = {IMPL_MODULE_NAME,
                                       g_magic_num,
                                       ZVIVS_RULE_TYPE_REGION,
                                       sizeof(zvivs_alert_region_info_t),
                                       256,
                                       sizeof(rule_record_rioter_t),
                                       1400,
                                       sizeof(rioter_handle_t),
                                       1,
                                       nullptr,
                                       nullptr,
                                       "sizeof(zvivs_alert_region_info_t)",
                                       "256",
                                       nullptr,
                                       nullptr};

rule_record_rioter_t* rec(rule_obj& o) {
    return static_cast<rule_record_rioter_t*>(o.p_rule_record);
}

int32_t judge(balg_rule_handle_head_t* hd, const rule_lib_input*, rule_lib_output* p_output) {
    rule_input_t* in = hd->p_rule_input;
    rule_output_t* out = hd->p_rule_output;
    const iaa_common* c = hd->p_iaa_common;
    rioter_own_t& own = reinterpret_cast<rioter_handle_t*>(hd)->own;
    const auto* region =
        &static_cast<const zvivs_alert_region_info_t*>(c->p_base_info)->alert_region;
    // The number of people is counted afresh in each frame; time is measured by rioter_count and
    // no_rioter_count, which carry over.
    own.in_region_obj_num = 0;
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        rule_record_rioter_t* r = rec(o);
        // The flag is stored for objects outside as well, so none keeps a 1 from an earlier frame.
        r->in_region_flag =
            balg_region_point_inside(region, &o.traj_position_size[BALG_POS_CURRENT]);
        if (!r->in_region_flag) continue;
        r->in_region_count += 1;
        // in_region_count takes every object inside, but the crowd number takes only those that
        // pass the type and size filters, and it stays 0 while the rioter bit is off in
        // alarm_status.
        if ((c->alarm_status & ZVIVS_IAA_ALARM_STATUS_RIOTER) && !o.filter[BALG_FILTER_TYPE] &&
            !o.filter[BALG_FILTER_SIZE])
            own.in_region_obj_num += 1;
    }
    // A sensitivity past the top of its scale would make the crowd size 0 or less, so that an
    // empty region is a crowd: it is held at the crowd size of the top sensitivity.
    const int32_t threshold = c->min_object_num > 0
                                  ? c->min_object_num
                                  : std::max(balg_crowd_threshold(c), kSmallestCrowd);
    BALG_RULE_LOGI(IMPL_MODULE_NAME, "roiter::threshold:%d\n", threshold);
    // With a threshold of 3, two people make a miss and three make a hit. A miss leaves
    // rioter_count as it is, so a short dip in numbers only pauses the time already collected.
    if (own.in_region_obj_num < threshold) {
        own.obj_num_filter = 1;
        own.no_rioter_count += 1;
    } else {
        own.obj_num_filter = 0;
        own.rioter_count += 1;
        own.no_rioter_count = 0;
    }
    // A hit sets no_rioter_count to 0, so only misses in a row get here. At 25 frames a second the
    // 26th such miss drops the state and all the time collected.
    if (own.no_rioter_count > hd->fps) {
        own.state = own.rioter_count = own.no_rioter_count = own.in_region_obj_num =
            own.repeat_alarm_factor = 0;
    }
    // Runs in every frame and before the alarm step, which copies own.fusion_obj_info. A negative
    // result ends the frame here, after the counters have already moved.
    const int32_t fused = balg_fuse_inside(in, hd->img_size, kFusedId, 1, &own.fusion_obj_info);
    if (fused < 0) {
        BALG_REPORT_CALL(
            "fusion_obj_utils(p_rule_own_record->fusion_obj_info, p_cur_rule_info, "
            "&first_fusion_flag, image_size)",
            fused);
        BALG_REPORT_CALL(
            "get_alert_objects(p_rule_input, p_iaa_commom, p_rule_own_record, image_size)", fused);
        return fused;
    }
    const int32_t t = c->thresh_frame, u = c->repeat_frame;
    // The chain makes at most one step a frame. With t = 50, a count of 50 arms and 51 alarms; a
    // count held at 50 by misses just arms again.
    if (own.rioter_count == t)
        own.state = BALG_RULE_STATE_ARMED;
    else if (own.state == BALG_RULE_STATE_ARMED && own.rioter_count > t)
        own.state = ALARM_SUCCESS;
    else if (own.state == BALG_RULE_STATE_ALERTED &&
             balg_dwell_repeat_due(own.rioter_count, t, u, &own.repeat_alarm_factor))
        own.state = ALARM_SUCCESS;
    out->alert_nr = 0;
    if (own.state == ALARM_SUCCESS) {
        out->p_alert_id[0] = kFusedId;
        out->p_alert_status[0] = static_cast<int32_t>(ZVIVS_IAA_ALARM_STATUS_RIOTER);
        out->alert_nr = 1;
        // ALARM_SUCCESS lasts only within this frame. Moving on to ALERTED keeps the same alarm
        // from going out again in the next frame, until a repeat falls due or the rule is reset.
        own.state = BALG_RULE_STATE_ALERTED;
    }
    BALG_RULE_LOGI(
        IMPL_MODULE_NAME,
        "in_region_obj::num:%4d,obj_num_filter:%d,state:%d,rioter::count:%d,no_rioter::count:%d,"
        "repeat_alarm::factor:%d\n",
        own.in_region_obj_num, own.obj_num_filter, own.state, own.rioter_count, own.no_rioter_count,
        own.repeat_alarm_factor);
    if (out->alert_nr == 1) {
        zvivs_pub_obj_info_t* slot = nullptr;
        BALG_CALL_T(balg_rule_alert_head(out, 0, 0, ZVIVS_IAA_ALARM_STATUS_RIOTER, 1, &slot),
                    "fill_alert_out_info(p_rule_output, p_rule_own_record->fusion_obj_info)");
        *slot = own.fusion_obj_info;
    }
    // This rule passes its result on to p_output itself, and the return value tells the caller so.
    balg_rule_output_result(out, p_output);
    return BALG_RULE_OUTPUT_FILLED;
}

}  // namespace

BALG_RULE_FRAME_MODULE(g_iaa_alert_rioter, IMPL_MODULE_NAME, "iaa_alert_rioter_destory", kDesc,
                       nullptr, judge);
