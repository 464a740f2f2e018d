// Crowd density "iaa_alert_density" (function type 0x10002 with the in-region state): when the
// number of people counted inside the region has stayed within the rule's bounds for the
// configured frames, an alarm lists them (status 16), repeating while the number stays within the
// bounds; in the every-frame mode a frame with nobody counted gives an empty alarm.
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/rules/balg_rule_frame.h"
#include "plugins/ivs/behaviour/rules/balg_rule_modules.h"
#include "plugins/ivs/behaviour/rules/balg_rule_region.h"

namespace {

#define IMPL_MODULE_NAME "iaa_alert_density"
constexpr int32_t g_magic_num = 16;

typedef struct {
    int32_t in_region_alarm_state;
    int32_t in_region_frames;
    int32_t in_region_count;
    int32_t unused;
    int32_t in_region_flag;
} rule_record_density_t;

typedef struct {
    int32_t state;
    int32_t frame_count;
    int32_t obj_num;
    int32_t obj_num_filter;
} density_own_t;

typedef struct {
    balg_rule_handle_head_t head;
    density_own_t own;
} density_handle_t;

static_assert(sizeof(rule_record_density_t) == 20, "density record is 20 bytes");

const balg_rule_module_desc_t kDesc = {IMPL_MODULE_NAME,
                                       g_magic_num,
                                       ZVIVS_RULE_TYPE_REGION,
                                       sizeof(zvivs_alert_region_info_t),
                                       sizeof(zvivs_funcfg_iaa_alert_region_t),
                                       sizeof(rule_record_density_t),
                                       1168,
                                       sizeof(density_handle_t),
                                       1,
                                       nullptr,
                                       nullptr,
                                       "sizeof(zvivs_alert_region_info_t)",
                                       "sizeof(zvivs_funcfg_iaa_alert_region_t)",
                                       nullptr,
                                       nullptr};

rule_record_density_t* rec(rule_obj& o) {
    return static_cast<rule_record_density_t*>(o.p_rule_record);
}

bool live(const rule_obj& o) {
    return o.p_tba_obj != nullptr && o.p_tba_obj->base_info.state <= 2;
}

void markAlarmObjects(rule_input_t* in) {
    if (in->rule_obj_nr > 0 && in->p_rule_obj == nullptr) {
        // The frame goes on without marking.
        BALG_LOGE(" %s failed. %s\n", "(p_rule_input->p_rule_obj != NULL)",
                  "p_rule_input->p_rule_obj is null");
        BALG_REPORT_CALL("get_alarm_object(p_rule_input)", BALG_TBA_ECHECK);
        return;
    }
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        rule_record_density_t* r = rec(o);
        if (!r->in_region_flag || o.filter[BALG_FILTER_TYPE] || o.filter[BALG_FILTER_SIZE])
            continue;
        r->in_region_alarm_state = ALARM_SUCCESS;
        BALG_RULE_LOGI(IMPL_MODULE_NAME,
                       "[id:%d]in_region:%d in_region_count:%d in_region_alarm_state:%d.\n", o.id,
                       r->in_region_frames, r->in_region_count, r->in_region_alarm_state);
    }
}

int32_t judge(balg_rule_handle_head_t* hd, const rule_lib_input*, rule_lib_output* p_output) {
    rule_input_t* in = hd->p_rule_input;
    rule_output_t* out = hd->p_rule_output;
    const iaa_common* c = hd->p_iaa_common;
    density_own_t& own = reinterpret_cast<density_handle_t*>(hd)->own;
    const auto* region =
        &static_cast<const zvivs_alert_region_info_t*>(c->p_base_info)->alert_region;
    own.obj_num = 0;
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        rule_record_density_t* r = rec(o);
        r->in_region_flag =
            balg_region_point_inside(region, &o.traj_position_size[BALG_POS_CURRENT]);
        if (!r->in_region_flag) continue;
        r->in_region_frames += 1;
        if ((c->alarm_status & ZVIVS_IAA_ALARM_STATUS_IN_REGION) && !o.filter[BALG_FILTER_TYPE] &&
            !o.filter[BALG_FILTER_SIZE] && live(o)) {
            r->in_region_alarm_state = ALARM_SUCCESS;
            r->in_region_count += 1;
            own.obj_num += 1;
        }
    }
    if (own.obj_num < c->min_object_num || own.obj_num > c->max_object_num) {
        own.frame_count = 0;
        own.obj_num_filter = 1;
    } else {
        own.obj_num_filter = 0;
        own.frame_count += 1;
    }
    int32_t T = c->thresh_frame == 0 ? 3 : c->thresh_frame;
    int32_t R = c->thresh_frame == 0 ? 0 : c->repeat_frame;
    if (c->every_flag == 1) T = R = 1;
    BALG_RULE_LOGI(IMPL_MODULE_NAME,
                   "alarm_threshold_frame:%d,repeat_alarm_frame:%d,every_frame_alarm_flag:%d \n", T,
                   R, c->every_flag);
    if (own.frame_count == T) {
        own.state = BALG_RULE_STATE_ARMED;
    } else if (own.frame_count > T && own.obj_num_filter == 0) {
        if (own.state == BALG_RULE_STATE_ARMED) {
            own.state = ALARM_SUCCESS;
            markAlarmObjects(in);
        } else if (own.state == BALG_RULE_STATE_ALERTED &&
                   balg_dwell_repeat_due(own.frame_count, T, R, nullptr)) {
            own.state = ALARM_SUCCESS;
            markAlarmObjects(in);
        }
    }
    for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
        rule_obj& o = in->p_rule_obj[i];
        if (o.priority < 2) continue;
        const int32_t t = c->thresh_frame, cnt = own.frame_count;
        const int32_t base = rec(o)->in_region_frames > 0 ? 3 : 2;
        const int32_t first = t >= 6 ? t / 3 : 1;
        const int32_t second = t >= 3 ? 2 * t / 3 : first;
        if (own.state == BALG_RULE_STATE_IDLE)
            o.priority = cnt == second ? 5 : cnt == first ? 4 : base;
        else if (own.state == BALG_RULE_STATE_ARMED)
            o.priority = cnt == t ? 6 : base;
        else if (own.state == BALG_RULE_STATE_ALERTED || own.state == ALARM_SUCCESS)
            o.priority = 1;
        else
            o.priority = base;
    }
    out->alert_nr = 0;
    if (own.state == ALARM_SUCCESS) {
        own.state = BALG_RULE_STATE_ALERTED;
        for (int32_t i = 0; i < in->rule_obj_nr; ++i) {
            rule_obj* o = &in->p_rule_obj[i];
            if (!live(*o)) continue;
            rule_record_density_t* r = rec(*o);
            // A full list leaves the object marked: the next alarm lists it.
            if (r->in_region_alarm_state == ALARM_SUCCESS &&
                balg_rule_decide_alert(out, o->id, ZVIVS_IAA_ALARM_STATUS_IN_REGION,
                                       IMPL_MODULE_NAME))
                r->in_region_alarm_state = BALG_RULE_STATE_ALERTED;
            if (r->in_region_alarm_state != BALG_RULE_STATE_ALERTED || r->in_region_frames <= 0 ||
                !balg_region_keep_away(o, region, nullptr))
                continue;
            std::memset(r, 0, sizeof *r);
            // A failed cut has said so; the loop goes on.
            (void)balg_region_rearm(o);
        }
    }
    BALG_RULE_LOGI(IMPL_MODULE_NAME,
                   "rule_own: obj_num:%d,obj_num_filter:%d,alarm_state:%d,frame_count:%d \n",
                   own.obj_num, own.obj_num_filter, own.state, own.frame_count);
    BALG_CALL_T(balg_rule_output_fill(out, in, hd->img_size, p_output),
                "balg_rule_output_fill(p_rule_handle->p_rule_output, p_rule_handle->p_rule_input, "
                "&p_rule_handle->img_size, p_output)");
    if (own.obj_num == 0 && c->every_flag == 1) {
        BALG_CALL_T(balg_rule_alert_head(out, 0, 0, ZVIVS_IAA_ALARM_STATUS_IN_REGION, 0, nullptr),
                    "density_output_fill_empty_alarm(p_rule_handle->p_rule_output, p_output)");
        out->alert_nr = 1;
        balg_rule_output_result(out, p_output);
    }
    return BALG_RULE_OUTPUT_FILLED;
}

}  // namespace

BALG_RULE_FRAME_MODULE(g_iaa_alert_density, IMPL_MODULE_NAME, "iaa_alert_density_destory", kDesc,
                       nullptr, judge);
