// Image-mode crowd groups "img_mode_rioter_adapter" (logs as "img_mode_rioter_adapter_adapter",
// function type 0x10007): the crowd finder on each picture's detections; every picture with a
// crowd alarms, one alert per crowd and one per member.
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_convert.h"
#include "plugins/ivs/behaviour/engine/base/base_filter.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/rules/balg_rule_crowd.h"
#include "plugins/ivs/behaviour/rules/balg_rule_image.h"
#include "plugins/ivs/behaviour/rules/balg_rule_modules.h"

namespace {

#define IMPL_MODULE_NAME "img_mode_rioter_adapter_adapter"

// The head must stay the first member: judge gets a pointer to the head and casts it to this type
// to reach own.
typedef struct {
    balg_rule_handle_head_t head;
    balg_crowd_own_t own;
} image_adapter_handle_t;

// This sizes the scratch memory that judge carves out of p_extra on each picture, so the capacity
// used here must cover the max_obj_num used there.
size_t workSize(const tba_param_t* p) {
    return balg_crowd_work_size(p->cap_param.max_ot_obj_num);
}

// Each rule object gets a balg_crowd_record_t as its record, which judge reaches through
// p_rule_record and clears by that same size.
const balg_rule_module_desc_t kDesc = {IMPL_MODULE_NAME,
                                       BALG_RULE_IMAGE_MAGIC,
                                       ZVIVS_RULE_TYPE_REGION,
                                       sizeof(zvivs_alert_region_info_t),
                                       sizeof(zvivs_funcfg_iaa_rioter_detect_t),
                                       sizeof(balg_crowd_record_t),
                                       3376,
                                       sizeof(image_adapter_handle_t),
                                       1,
                                       nullptr,
                                       workSize,
                                       "sizeof(zvivs_alert_region_info_t)",
                                       "sizeof(zvivs_funcfg_iaa_rioter_detect_t)",
                                       nullptr,
                                       nullptr};
// Rounding an address up to a 32-byte boundary can skip as many as 31 bytes, so the handle may
// take at most 3345 of the 3376. A handle grown past that stops the build.
static_assert(sizeof(image_adapter_handle_t) + 31 <= 3376,
              "the handle fits the module's base size");

// This is the context balg_crowd_fill hands back to memberDetection as its user pointer. It lives
// on judge's stack and is good only during that call.
struct Frame {
    const tba_input_store_t* in;
    balg_image_size_t img;
};

// The object's id serves as an index into the picture's detections, not as a tracking id, hence
// the range check before the array is read. A failed conversion is returned as BALG_TBA_ECHECK.
int32_t memberDetection(const rule_obj* o, zvivs_pub_obj_info_t* pub, void* user) {
    const Frame* f = static_cast<const Frame*>(user);
    BALG_CHECK(o->id >= 0 && o->id < f->in->det_nr, "(obj_index < det_nr)",
               "fill_alert_out_info detection is gone");
    return convert_rule_to_pub_obj_info(pub, &f->in->p_det_info[o->id], &f->img) < 0
               ? BALG_TBA_ECHECK
               : 0;
}

int32_t judge(balg_rule_handle_head_t* hd, const rule_lib_input* p_input, rule_lib_output*) {
    rule_input_t* in = hd->p_rule_input;
    rule_output_t* out = hd->p_rule_output;
    const iaa_common* c = hd->p_iaa_common;
    balg_crowd_own_t& own = reinterpret_cast<image_adapter_handle_t*>(hd)->own;
    // The work pointers are set anew on each picture, before balg_crowd_find uses them.
    balg_crowd_work_carve(&own.work, static_cast<uint8_t*>(hd->p_extra), in->max_obj_num);
    const tba_input_store_t* frame = p_input->p_tba_input;
    BALG_CALL_T(balg_rule_input_convert_img(frame, in, hd->img_size, ZVIVS_ALARM_TRIGGER_CENTER),
                "balg_rule_input_convert_img(p_input->p_tba_input, p_rule_handle->p_rule_input, "
                "p_rule_handle->img_size, ZVIVS_ALARM_TRIGGER_CENTER)");
    // Object j is paired with detection j by position, so this loop depends on the conversion
    // above keeping the detections' order and skipping none.
    for (int32_t j = 0; j < in->rule_obj_nr; ++j) {
        rule_obj& o = in->p_rule_obj[j];
        zvivs_pub_obj_info_t pub;
        std::memset(&pub, 0, sizeof pub);
        convert_rule_to_pub_obj_info(&pub, &frame->p_det_info[j], &hd->img_size);
        // The configured count is capped so that the type filter is not told of more extra types
        // than ZVIVS_IAA_MAX_EXT_TYPE_NR.
        const int32_t ext =
            c->ext_typ_nr > ZVIVS_IAA_MAX_EXT_TYPE_NR ? ZVIVS_IAA_MAX_EXT_TYPE_NR : c->ext_typ_nr;
        o.filter[BALG_FILTER_TYPE] =
            obj_type_filter(pub.type, c->iaa_type, c->ext_type, ext) != 0 ? 1 : 0;
        // No size test is made in this mode; the entry is still written so that no earlier value
        // is left in it.
        o.filter[BALG_FILTER_SIZE] = 0;
        // A cleared record means nothing is carried over from the previous picture. Ids are only
        // positions in one picture's detections, so history kept under them would mix different
        // people.
        std::memset(o.p_rule_record, 0, sizeof(balg_crowd_record_t));
    }
    // From here on a failure is logged and the frame still succeeds with what it has.
    out->alert_nr = 0;
    // With alert_nr already 0, a failed search or a picture without crowds leaves no alerts
    // behind.
    const int32_t found = balg_crowd_find(in, c, &own, IMPL_MODULE_NAME);
    if (found < 0) {
        BALG_REPORT_CALL("balg_crowd_find(in, c, &own, IMPL_MODULE_NAME)", found);
        return 0;
    }
    if (own.mini_rect_num == 0) return 0;
    // The alerts are laid out first and their objects filled in afterwards, with memberDetection
    // supplying each member's public record from its detection.
    balg_crowd_alerts(in, &own, out, 0);
    Frame f{frame, hd->img_size};
    const int32_t filled = balg_crowd_fill(out, in, &own, memberDetection, &f);
    // A failed fill is only logged: alert_nr keeps the value it has by then and the picture still
    // returns 0.
    if (filled < 0)
        BALG_REPORT_CALL(
            "fill_alert_out_info(p_rule_output, p_rule_input, image_size, "
            "p_rule_own_record->fusion_obj_info, p_rule_own_record->mini_rect_num, 1, p_tba_input)",
            filled);
    return 0;
}

}  // namespace

BALG_RULE_IMAGE_MODULE(g_img_mode_rioter_adapter, "img_mode_rioter_adapter",
                       "img_mode_rioter_adapter_destory", kDesc, judge);
