/* The frame of the image-mode modules, which judge each picture's detections on their own: no
 * tracking, no frame rate (the rule is converted with a rate of 1, so times count pictures), a
 * picture of another size is taken as it comes, and commands they have nothing to do for are
 * answered with 0. */
#ifndef KV_IVS_BEHAVIOUR_RULES_BALG_RULE_IMAGE_H
#define KV_IVS_BEHAVIOUR_RULES_BALG_RULE_IMAGE_H

#include <stdint.h>

#include "plugins/ivs/behaviour/rules/balg_rule_frame.h"

#define BALG_RULE_IMAGE_MAGIC 116

/* The call texts of an image-mode module's alert head (its copy of the rule's function record and
 * the alarm status it sets), for balg_rule_alert_head_texts. */
inline constexpr char kBalgRuleImageCopyText[] =
    "base_rule_copy_func(p_rule_output->pp_function_info_ptr[alert_nr], "
    "p_rule_output->rule->function_info_ptr[0], "
    "(zvivs_iaa_func_type_t)BALG_TBA_STRUCT_TYPE(p_rule_output->rule->function_info_ptr[0]))";
inline constexpr char kBalgRuleImageStatusText[] =
    "base_rule_set_alarm_status(p_rule_output->pp_function_info_ptr[alert_nr], "
    "(zvivs_iaa_func_type_t)BALG_TBA_STRUCT_TYPE(p_rule_output->rule->function_info_ptr[0]), 16)";

int32_t balg_rule_image_create(const balg_rule_module_desc_t* d, void** pHandle,
                               sub_lib_param* param);
/* `reg_name`: the registry name, which the control's texts carry (a module's log name may differ
 * from it); `destroy_name`: the destroy entry as the free line names it. */
int32_t balg_rule_image_control(const balg_rule_module_desc_t* d, const char* reg_name,
                                void* handle, int32_t cmd, void* param);
int32_t balg_rule_image_destroy(const balg_rule_module_desc_t* d, const char* destroy_name);
/* Checks, the judgement (which fills the output record) and the result. A judgement logs and skips
 * what fails inside it and answers 0; a negative answer (a step it cannot go on without) is the
 * frame's result, with no alerts handed over. */
int32_t balg_rule_image_process(const balg_rule_module_desc_t* d, void* handle,
                                rule_lib_input* p_input, rule_lib_output* p_output,
                                balg_rule_judge_fn judge);

/* One detection as the image-mode rules see it: its public record and the three tests. */
typedef struct {
    zvivs_pub_obj_info_t pub;
    int32_t type_filtered;
    int32_t size_filtered;
    int32_t outside;
    int32_t point_ok; /* 0 when the alarm position gives no point (the mask position) */
} balg_image_det_t;

int32_t balg_image_judge_det(const zvivs_alg_tba_det_t* det, balg_image_size_t img,
                             const iaa_common* c, uint32_t alarm_position, int32_t explicit_types,
                             balg_image_det_t* out);
/* The picture size of a frame. */
balg_image_size_t balg_image_size_of(const tba_input_store_t* in);

#define BALG_RULE_IMAGE_MODULE(record, name, destroy_name, desc, judge)                            \
    namespace {                                                                                    \
    int32_t record##_create(void** h, sub_lib_param* p, void*) {                                   \
        return balg_rule_image_create(&(desc), h, p);                                              \
    }                                                                                              \
    int32_t record##_process(void* h, rule_lib_input* in, rule_lib_output* out) {                  \
        return balg_rule_image_process(&(desc), h, in, out, judge);                                \
    }                                                                                              \
    int32_t record##_destroy(void*) {                                                              \
        return balg_rule_image_destroy(&(desc), destroy_name);                                     \
    }                                                                                              \
    int32_t record##_control(void* h, int32_t cmd, void* p) {                                      \
        return balg_rule_image_control(&(desc), name, h, cmd, p);                                  \
    }                                                                                              \
    }                                                                                              \
    const BalgTbaOperatorFunc record = {name, record##_create, record##_process, record##_destroy, \
                                        record##_control}

#endif
