// Conversions between the model zoo's records (pictures of both forms, OD inputs and frame
// results, create records into model parameters, public into algorithm object types), the clear
// of model output records, the region settings applied to a model's input, and the console dumps
// of the services' debug switches.
#ifndef KV_PLUGIN_ZOO_CONVERSIONS_H
#define KV_PLUGIN_ZOO_CONVERSIONS_H

#include <cstdint>

#include "plugins/common/zoo/ZooRecords.h"

int32_t base_conver_picv1tov2(const zvivs_pic_t* image_v1, zvivs_pic_v2_t* image_v2, int32_t num);
int32_t base_conver_picv2topicv1(zvivs_pic_t* dst_picv1, const zvivs_pic_v2_t* src_picv2,
                                 int32_t num);
int32_t base_conver_picv1toodinputv2(zvivs_od_input_v2_t* dst_inputv2, const zvivs_pic_t* src_picv1,
                                     int32_t num);
int32_t base_conver_outputv2toresult(zvivs_od_result_v1_t* dst_resultv1,
                                     const zvivs_od_output_v2_t* src_outputv2, int32_t num,
                                     int32_t max_obj_num);
// alg: "od", "oc", "os" or "clip" (the create record's kind).
int32_t base_conver_alg_param_to_nnx(const void* create_prm, const char* alg,
                                     balg_ox_param_t* p_nnx_param);
int32_t base_conver_pubtype_to_algtype(int32_t src_type);
int32_t base_conver_debug_roi(const balg_debug_roi_t* roi, int32_t width, int32_t height,
                              zvivs_rect_tag* rect, int32_t* enable);
int32_t resert_roi_rect(const zvivs_od_roi_rects_t* roi_rects, int32_t width, int32_t height,
                        int32_t camera_id, zvivs_rect_tag* rect, int32_t* enable);
int32_t polygon_to_rect1024(const zvivs_alg_polygon_t* polygon, zvivs_rect_tag* rect);

namespace balg_ox {
// Empties the results of bs model output records before a post-processing run.
int32_t clear(balg_ox_nnx_output_t* outputs, int32_t bs);
}  // namespace balg_ox

// ---- console dumps (those with a switch print only when it is non-zero) ----
int32_t print_pic_v2(const zvivs_pic_v2_t* pic_v2);
int32_t base_io_od_inputv2(const zvivs_od_input_v2_t* input, int32_t num, int32_t s_witch);
int32_t base_io_od_outputv2(const zvivs_od_output_v2_t* result, int32_t num, int32_t s_witch);
int32_t base_io_before_business(const balg_ox_nnx_output_t* outputs, int32_t bs);
int32_t base_io_os_before_business(const balg_ox_nnx_output_t* outputs, int32_t bs);
int32_t base_io_nnx_param(const balg_ox_param_t* param, int32_t s_witch, const char* title);
int32_t base_io_oc_input(const zvivs_alg_oc_wrapper_t* input, int32_t s_witch);
int32_t base_io_oc_output(const zvivs_alg_oc_wrapper_t* output, int32_t s_witch);

// The local time "%02d-%02d-%02d %02d:%02d:%02d.%03ld.%03ld" in a per-thread buffer.
const char* get_time_string();
// The library's build-information text, built once and printed on every call.
const char* balg_ox_version_text();

#endif
