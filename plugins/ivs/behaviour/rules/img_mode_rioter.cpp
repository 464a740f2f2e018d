// Image-mode crowd gathering "img_mode_rioter" (function type 0x1001A) and "img_mode_obj_rioter"
// (region block 0x10002): each picture whose detections inside the region that pass the filters
// reach the crowd size gives one alarm with an object enclosing them. One source, as the two
// differ only in their filters, threshold and crowd object type.
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/rules/balg_rule_crowd.h"
#include "plugins/ivs/behaviour/rules/balg_rule_image.h"
#include "plugins/ivs/behaviour/rules/balg_rule_modules.h"

namespace {

const char* const kCopyText = kBalgRuleImageCopyText;
const char* const kStatusText = kBalgRuleImageStatusText;

// The enclosing object stands for no single detection, so both modules give it this fixed id in
// every alarm.
constexpr int32_t kFusedId = 10000;

// The handle is the bare common head: judgeCrowd keeps nothing of its own from one picture to the
// next. The function block's size and the text naming it must change together, here and in
// kObjRioter.
const balg_rule_module_desc_t kRioter = {"img_mode_rioter",
                                         BALG_RULE_IMAGE_MAGIC,
                                         ZVIVS_RULE_TYPE_REGION,
                                         sizeof(zvivs_alert_region_info_t),
                                         sizeof(zvivs_funcfg_iaa_object_rioter_detect_t),
                                         0,
                                         1092,
                                         sizeof(balg_rule_handle_head_t),
                                         1,
                                         nullptr,
                                         nullptr,
                                         "sizeof(zvivs_alert_region_info_t)",
                                         "sizeof(zvivs_funcfg_iaa_object_rioter_detect_t)",
                                         nullptr,
                                         nullptr};
const balg_rule_module_desc_t kObjRioter = {"img_mode_obj_rioter",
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

// One pass over the detections counts those that pass and grows a single box around them; the
// alarm is decided after the loop. The result is 0 on every path, so a picture without a crowd, or
// one whose alert could not be set up, still succeeds.
int32_t judgeCrowd(balg_rule_handle_head_t* hd, const rule_lib_input* p_input, bool obj_rioter) {
    const tba_input_store_t* in = p_input->p_tba_input;
    rule_output_t* out = hd->p_rule_output;
    const iaa_common* c = hd->p_iaa_common;
    const char* name = obj_rioter ? kObjRioter.name : kRioter.name;
    // A min_object_num of 1 or more is taken as it is, but only for img_mode_rioter: 3 gives a
    // threshold of 3, while 0 falls back to balg_crowd_threshold. img_mode_obj_rioter uses
    // balg_crowd_threshold whatever min_object_num holds.
    const int32_t threshold =
        (!obj_rioter && c->min_object_num >= 1) ? c->min_object_num : balg_crowd_threshold(c);
    zvivs_pub_obj_info_t fused;
    std::memset(&fused, 0, sizeof fused);
    int32_t count = 0;
    // Without a detection array det_nr is ignored and the loop runs zero times.
    const int32_t n = in->p_det_info != nullptr ? in->det_nr : 0;
    for (int32_t i = 0; i < n; ++i) {
        balg_image_det_t d;
        if (balg_image_judge_det(&in->p_det_info[i], hd->img_size, c, out->rule->alarm_pos,
                                 obj_rioter ? 1 : 0, &d) < 0)
            continue;
        // The type result applies to every detection; the region and size results are consulted
        // only when point_ok is set. Size matters only to img_mode_obj_rioter: a detection of the
        // right type inside the region but with size_filtered set counts for img_mode_rioter and
        // not for the other.
        bool counted = !d.type_filtered;
        if (d.point_ok) counted = counted && !d.outside && (!obj_rioter || !d.size_filtered);
        if (obj_rioter)
            BALG_RULE_LOGI(name, "filter::type-size-in_region:%d-%d-%d\n", d.type_filtered,
                           d.size_filtered, d.outside);
        if (!counted) continue;
        // The first counted box is taken whole, because fused starts as zeros and a minimum
        // against 0 would pin the left and top edges there. Boxes (100, 200, 300, 400) and (250,
        // 150, 500, 350) give (100, 150, 500, 400).
        if (count == 0 || d.pub.rect[0] < fused.rect[0]) fused.rect[0] = d.pub.rect[0];
        if (count == 0 || d.pub.rect[1] < fused.rect[1]) fused.rect[1] = d.pub.rect[1];
        if (count == 0 || d.pub.rect[2] > fused.rect[2]) fused.rect[2] = d.pub.rect[2];
        if (count == 0 || d.pub.rect[3] > fused.rect[3]) fused.rect[3] = d.pub.rect[3];
        fused.byte_size = sizeof fused;
        fused.id = kFusedId;
        fused.type = obj_rioter ? 0x10000 : 1;
        fused.state = 2;
        ++count;
    }
    // Reaching the threshold is enough: with 5, five counted detections alarm and four do not.
    // Standing after the loop, this adds at most one alert per picture.
    if (count >= threshold) {
        zvivs_pub_obj_info_t* slot = nullptr;
        // The alert is built at index alert_nr, and slot is written only when the call returns 0.
        // The count goes up last, so a failed call leaves the number of alerts unchanged.
        if (balg_rule_alert_head_texts(out, out->alert_nr, out->alert_nr,
                                       ZVIVS_IAA_ALARM_STATUS_IN_REGION, 1, &slot, kCopyText,
                                       kStatusText) == 0) {
            *slot = fused;
            out->alert_nr += 1;
        }
    }
    BALG_RULE_LOGI(name, "in_region::cnt:%4d,in_region::thre:%4d\n", count, threshold);
    return 0;
}

// The third parameter stays unnamed because the alerts go out through the handle's p_rule_output.
int32_t judgeRioter(balg_rule_handle_head_t* hd, const rule_lib_input* p_input, rule_lib_output*) {
    return judgeCrowd(hd, p_input, false);
}
int32_t judgeObjRioter(balg_rule_handle_head_t* hd, const rule_lib_input* p_input,
                       rule_lib_output*) {
    return judgeCrowd(hd, p_input, true);
}

}  // namespace

BALG_RULE_IMAGE_MODULE(g_img_mode_rioter, "img_mode_rioter", "img_mode_rioter_destory", kRioter,
                       judgeRioter);
BALG_RULE_IMAGE_MODULE(g_img_mode_obj_rioter, "img_mode_obj_rioter", "img_mode_obj_rioter_destory",
                       kObjRioter, judgeObjRioter);
