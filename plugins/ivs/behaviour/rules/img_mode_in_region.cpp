// Image-mode in-region "img_mode_in_region" (region block 0x10002): every detection of the picture
// inside the region that passes the type and size filters alarms at once (status 16), as far as
// the alert records reach.
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/rules/balg_rule_image.h"
#include "plugins/ivs/behaviour/rules/balg_rule_modules.h"

namespace {

// Judges each detection of one picture on its own, with no record, counter or state carried
// between calls. A helper fills a verdict per detection, judge combines its flags, and a detection
// that qualifies takes the next alert slot. Slots are filled without gaps, because alert_nr
// advances only after a slot has been completed.
const char* const kCopyText = kBalgRuleImageCopyText;
const char* const kStatusText = kBalgRuleImageStatusText;

// The record size is 0 because nothing is remembered per object.
const balg_rule_module_desc_t kDesc = {"img_mode_in_region",
                                       BALG_RULE_IMAGE_MAGIC,
                                       ZVIVS_RULE_TYPE_REGION,
                                       sizeof(zvivs_alert_region_info_t),
                                       sizeof(zvivs_funcfg_iaa_alert_region_t),
                                       0,
                                       1092,
                                       sizeof(balg_rule_handle_head_t),
                                       1,
                                       nullptr,
                                       nullptr,
                                       "sizeof(zvivs_alert_region_info_t)",
                                       "sizeof(zvivs_funcfg_iaa_alert_region_t)",
                                       nullptr,
                                       nullptr};

int32_t judge(balg_rule_handle_head_t* hd, const rule_lib_input* p_input, rule_lib_output*) {
    const tba_input_store_t* in = p_input->p_tba_input;
    rule_output_t* out = hd->p_rule_output;
    // A missing detection list counts as an empty picture, whatever det_nr says.
    const int32_t n = in->p_det_info != nullptr ? in->det_nr : 0;
    for (int32_t i = 0; i < n; ++i) {
        balg_image_det_t d;
        // A detection that cannot be judged is skipped and does not stop the others.
        if (balg_image_judge_det(&in->p_det_info[i], hd->img_size, hd->p_iaa_common,
                                 out->rule->alarm_pos, 1, &d) < 0)
            continue;
        // The type filter applies in every case. The size and region results count only when
        // point_ok is set; without it, passing the type filter is enough.
        const bool qualifies =
            !d.type_filtered && (!d.point_ok || (!d.size_filtered && !d.outside));
        if (!qualifies) continue;
        // Tested after the filters, so a full list matters only once another detection qualifies.
        // The number logged includes this one and those not yet judged: with 10 detections and i
        // at 7 it is 3.
        if (out->alert_nr >= out->max_alarm_num) {
            // The alert records are full: the remaining detections of this picture are left out.
            BALG_RULE_LOGW(kDesc.name,
                           "[%s]alerts reach max_alarm_num(%d), %d detections left out\n",
                           kDesc.name, out->max_alarm_num, n - i);
            break;
        }
        zvivs_pub_obj_info_t* slot = nullptr;
        // On failure alert_nr stays put, so the next qualifying detection uses the same slot.
        if (balg_rule_alert_head_texts(out, out->alert_nr, out->alert_nr,
                                       ZVIVS_IAA_ALARM_STATUS_IN_REGION, 1, &slot, kCopyText,
                                       kStatusText) != 0)
            continue;
        *slot = d.pub;
        out->alert_nr += 1;
    }
    return 0;
}

}  // namespace

BALG_RULE_IMAGE_MODULE(g_img_mode_in_region, "img_mode_in_region", "img_mode_in_region_destory",
                       kDesc, judge);
