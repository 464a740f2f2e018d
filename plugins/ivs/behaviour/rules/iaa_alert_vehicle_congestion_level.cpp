// Vehicle congestion level "iaa_alert_vehicle_congestion_level" (logs as "iaa_alert_v_c_l",
// function type 0x10097): the vehicles inside the region are counted and the number is tested
// against the rule's numeric alarm entries; an entry matching on enough frames gives one alarm
// with its level, the number as value and one object enclosing the vehicles.
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/rules/balg_rule_crowd.h"
#include "plugins/ivs/behaviour/rules/balg_rule_frame.h"
#include "plugins/ivs/behaviour/rules/balg_rule_modules.h"
#include "plugins/ivs/behaviour/rules/balg_rule_region.h"

namespace {

// Judges the scene as a whole rather than single objects: one state in the module's own handle
// block is driven by how many frames matched an entry. Each frame counts the filtered objects
// inside the region, looks for the first matching entry, refreshes the enclosing object, and then
// moves the state on. An alarm passes through the output lists to one alert slot, into which the
// enclosing object and then level and value are written. Short gaps without a match leave the
// progress intact, while a gap longer than hd->fps frames clears it.
#define IMPL_MODULE_NAME "iaa_alert_v_c_l"
constexpr int32_t g_magic_num = 16;
// Serves both as the id given to the enclosing object and as the id in the alert list, so the two
// agree.
constexpr int32_t kFusedId = 10000;
constexpr uint32_t kNumericStatus = 16;

// The per-object record: the crowd modules' count record.
typedef balg_count_record_t rule_record_vehicle_congestion_level_t;

// Lives across frames, one per rule handle. The counters and the state carry the progress,
// in_region_obj_num is recounted each frame, and alarm_level and alarm_value keep the values of
// the latest matching frame.
typedef struct {
    int32_t state;
    int32_t congestion_count;
    int32_t no_congestion_count;
    int32_t in_region_obj_num;
    int32_t repeat_alarm_factor;
    int32_t obj_num_filter;
    int32_t alarm_level;
    int32_t alarm_value;
    zvivs_pub_obj_info_t fusion_obj_info;
} congestion_own_t;

// head has to stay the first member: judge receives a pointer to it and casts that back to the
// whole struct to reach own. kDesc gives this struct's size as the handle size, which is what
// makes room for own.
typedef struct {
    balg_rule_handle_head_t head;
    congestion_own_t own;
} congestion_handle_t;

const balg_rule_module_desc_t kDesc = {IMPL_MODULE_NAME,
                                       g_magic_num,
                                       ZVIVS_RULE_TYPE_REGION,
                                       sizeof(zvivs_alert_region_info_t),
                                       sizeof(zvivs_funcfg_iaa_numeric_analysis_rule_t),
                                       sizeof(rule_record_vehicle_congestion_level_t),
                                       1432,
                                       sizeof(congestion_handle_t),
                                       1,
                                       nullptr,
                                       nullptr,
                                       "sizeof(zvivs_alert_region_info_t)",
                                       "sizeof(zvivs_funcfg_iaa_numeric_analysis_rule_t)",
                                       "rule_run(p_rule_handle->p_rule_input, "
                                       "p_rule_handle->p_rule_output, p_rule_handle->p_iaa_common, "
                                       "p_rule_handle->p_rule_own_record, p_rule_handle->fps, "
                                       "&p_rule_handle->img_size)",
                                       nullptr};

// An unknown mode returns false and also clears *valid, so a caller can tell it from a comparison
// that failed. Modes 3 and 4 compare floats exactly: n is a whole number here, so a threshold of
// 5.5 never equals it.
bool compare(int32_t mode, float n, float t, bool* valid) {
    *valid = true;
    switch (mode) {
        case 1:
            return n > t;
        case 2:
            return n < t;
        case 3:
            return n != t;
        case 4:
            return n == t;
        case 5:
            return n >= t;
        case 6:
            return n <= t;
        default:
            *valid = false;
            return false;
    }
}

// Combines one or two comparisons. With "mode 5, threshold 5" and "mode 2, threshold 10" joined by
// second_mode_enable 1, the numbers 5 to 9 match and 10 does not.
bool entryMatches(const zvivs_numeric_alarm_t& e, float n) {
    bool first_valid = true, second_valid = true;
    const bool first = compare(e.first_compare_mode, n, e.first_num_threshold, &first_valid);
    // An unknown first mode rules the entry out, except under second_mode_enable 2, where the
    // second comparison may still match alone. An unknown second mode needs no such test: its
    // false fails the "and" and leaves the "or" to the first.
    if (!first_valid && e.second_mode_enable != 2) return false;
    const bool second = compare(e.second_compare_mode, n, e.second_num_threshold, &second_valid);
    switch (e.second_mode_enable) {
        case 0:
            return first;
        case 1:
            return first && second;
        case 2:
            return first || second;
        default:
            return false;
    }
}

// Writes the result into an alert's function block. pDst is untyped, so the function type is
// checked before the cast. The value is stored as a float.
int32_t set_alarm_level_value(void* pDst, uint32_t func_type, int32_t level, int32_t value) {
    BALG_CHECK(pDst != nullptr, "(pDst != NULL)", "set_alarm_level_value pDst is NUll");
    BALG_CHECK(
        func_type == ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE,
        "(ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE == func_type)",
        "set_alarm_level_value func_type is not  ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE\n ");
    auto* b = static_cast<zvivs_funcfg_iaa_numeric_analysis_rule_t*>(pDst);
    b->alarm_level = level;
    b->alarm_value = static_cast<float>(value);
    return 0;
}

int32_t judge(balg_rule_handle_head_t* hd, const rule_lib_input*, rule_lib_output* p_output) {
    rule_input_t* in = hd->p_rule_input;
    rule_output_t* out = hd->p_rule_output;
    const iaa_common* c = hd->p_iaa_common;
    // Valid because hd is the first member of congestion_handle_t.
    congestion_own_t& own = reinterpret_cast<congestion_handle_t*>(hd)->own;
    const auto* region =
        &static_cast<const zvivs_alert_region_info_t*>(c->p_base_info)->alert_region;
    own.in_region_obj_num = 0;
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        auto* r = static_cast<rule_record_vehicle_congestion_level_t*>(o.p_rule_record);
        r->in_region_flag =
            balg_region_point_inside(region, &o.traj_position_size[BALG_POS_CURRENT]);
        if (!r->in_region_flag) continue;
        // The object's own count includes filtered objects; the number tested against the entries
        // takes only those that pass the type and size filters.
        r->in_region_count += 1;
        if (!o.filter[BALG_FILTER_TYPE] && !o.filter[BALG_FILTER_SIZE]) own.in_region_obj_num += 1;
    }
    const float n = static_cast<float>(own.in_region_obj_num);
    // Caps the index at MAX_NUMERIC_ALARM_NR whatever number is configured; a zero or negative
    // number gives no match.
    const int32_t entries =
        c->numeric_alarm_nr < MAX_NUMERIC_ALARM_NR ? c->numeric_alarm_nr : MAX_NUMERIC_ALARM_NR;
    bool matched = false;
    // The first matching entry wins, so their order decides the level. With "more than 3" listed
    // before "more than 10", 12 vehicles get the level of the first. The count rises by one per
    // matching frame whichever entry matched, so a change of level does not restart it.
    for (int32_t k = 0; k < entries && !matched; ++k) {
        if (!entryMatches(c->numeric_alarm[k], n)) continue;
        matched = true;
        own.congestion_count += 1;
        own.no_congestion_count = 0;
        own.obj_num_filter = 0;
        own.alarm_level = c->numeric_alarm[k].alarm_level;
        own.alarm_value = own.in_region_obj_num;
    }
    if (!matched) {
        own.no_congestion_count += 1;
        own.obj_num_filter = 1;
    }
    // Takes effect after more than fps non-matching frames in a row: at 25, the 26th clears the
    // progress. A match before that has set no_congestion_count back to 0. The number n was taken
    // earlier, so clearing in_region_obj_num does not change this frame's match.
    if (own.no_congestion_count > hd->fps)
        own.state = own.congestion_count = own.no_congestion_count = own.in_region_obj_num =
            own.repeat_alarm_factor = 0;
    BALG_RULE_LOGI(IMPL_MODULE_NAME, "alarm_threshold_frame:%d,repeat_alarm_frame:%d  \n",
                   c->thresh_frame, c->repeat_frame);
    // Run on every frame, alarm or not, so the enclosing object is current when an alarm is due. A
    // failure returns before the state is moved on.
    const int32_t fused = balg_fuse_inside(in, hd->img_size, kFusedId, 2, &own.fusion_obj_info);
    if (fused < 0) {
        BALG_REPORT_CALL(
            "fusion_obj_utils(p_rule_own_record->fusion_obj_info, p_cur_rule_info, "
            "&first_fusion_flag, image_size)",
            fused);
        BALG_REPORT_CALL(
            "get_alert_objects(p_rule_input, p_iaa_commom, p_rule_own_record, image_size)", fused);
        return fused;
    }
    const int32_t T = c->thresh_frame, R = c->repeat_frame;
    // With T 10 the 10th matching frame arms and the 11th gives the alarm. The count stands still
    // on frames without a match, so an armed state simply waits through a short gap.
    if (own.congestion_count == T)
        own.state = BALG_RULE_STATE_ARMED;
    else if (own.state == BALG_RULE_STATE_ARMED && own.congestion_count > T)
        own.state = ALARM_SUCCESS;
    else if (own.state == BALG_RULE_STATE_ALERTED &&
             balg_dwell_repeat_due(own.congestion_count, T, R, &own.repeat_alarm_factor))
        own.state = ALARM_SUCCESS;
    out->alert_nr = 0;
    // A negative max_alarm_num would turn into a huge size_t in the memset lengths, so it is taken
    // as 0.
    const size_t listed = static_cast<size_t>(out->max_alarm_num > 0 ? out->max_alarm_num : 0);
    std::memset(out->p_alert_id, 0, listed * sizeof *out->p_alert_id);
    std::memset(out->p_alert_status, 0, listed * sizeof *out->p_alert_status);
    if (own.state == ALARM_SUCCESS) {
        out->p_alert_id[0] = kFusedId;
        out->p_alert_status[0] = static_cast<int32_t>(kNumericStatus);
        out->alert_nr = 1;
        // ALARM_SUCCESS lasts only within this call. Moving on to ALERTED at once keeps the next
        // frame from sending the same alarm again; later ones come through the repeat test.
        own.state = BALG_RULE_STATE_ALERTED;
    }
    BALG_RULE_LOGI(
        IMPL_MODULE_NAME,
        "in_region_obj::num:%d,obj_num_filter:%d,state:%d,vehicle_congestion_level::count:%d,"
        "no_vehicle_congestion_level::count:%d,repeat_alarm::factor:%d\n",
        own.in_region_obj_num, own.obj_num_filter, own.state, own.congestion_count,
        own.no_congestion_count, own.repeat_alarm_factor);
    if (out->alert_nr == 1) {
        zvivs_pub_obj_info_t* slot = nullptr;
        BALG_CALL_T(balg_rule_alert_head_texts(
                        out, 0, 0, kNumericStatus, 1, &slot,
                        "base_rule_copy_func(p_rule_output->pp_function_info_ptr[alert_nr], "
                        "p_rule_output->rule->function_info_ptr[0], "
                        "(zvivs_iaa_func_type_t)BALG_TBA_STRUCT_TYPE(p_rule_output->rule->"
                        "function_info_ptr[0]))",
                        nullptr),
                    "fill_alert_out_info(p_rule_output, p_rule_own_record->fusion_obj_info, "
                    "p_rule_own_record->alarm_level, p_rule_own_record->alarm_value)");
        *slot = own.fusion_obj_info;
        // Follows the head call, whose copy text names the same function block as its destination,
        // so that the configured values do not replace this level and value.
        BALG_CALL_T(set_alarm_level_value(out->pp_function_info_ptr[0],
                                          ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE,
                                          own.alarm_level, own.alarm_value),
                    "set_alarm_level_value(p_rule_output->pp_function_info_ptr[alert_nr], "
                    "(zvivs_iaa_func_type_t)BALG_TBA_STRUCT_TYPE(p_rule_output->rule->function_"
                    "info_ptr[0]), "
                    "alarm_level, alarm_value)");
    }
    // Done with or without an alert. This rule passes its result to p_output itself and reports
    // that through the return value.
    balg_rule_output_result(out, p_output);
    return BALG_RULE_OUTPUT_FILLED;
}

}  // namespace

BALG_RULE_FRAME_MODULE(g_iaa_alert_vehicle_congestion_level, "iaa_alert_vehicle_congestion_level",
                       "iaa_alert_vehicle_congestion_level_destory", kDesc, nullptr, judge);
