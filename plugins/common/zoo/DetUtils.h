// Stateless functions on rectangles and OD object lists that the detectors and other model
// classes share: area, overlap ratios, enlargement about the centre, object copy, marking and
// removing objects that overlap objects of another type, and the best class of a strided score
// array. Log module "_common-od".
#ifndef KV_PLUGIN_ZOO_DET_UTILS_H
#define KV_PLUGIN_ZOO_DET_UTILS_H

#include <cstdint>

#include "plugins/common/zoo/ZooRecords.h"

// Objects of type_b are the ones that get marked.
struct balg_merge_info_t {
    int32_t type_a;
    int32_t type_b;
    int32_t mode;  // overlap mode of utils_rect_overlap_ratio
    float thresh;
};

// The counts of utils_get_max_cls_with_stride: after a field not used here, C blocks of R rows of
// N scores.
struct balg_cls_size_t {
    int32_t reserved;
    int32_t c;
    int32_t r;
    int32_t n;
};

int32_t utils_zvivs_rect_area(const zvivs_rect_tag* rect);
float utils_rect_overlap_ratio(const zvivs_rect_tag* a, const zvivs_rect_tag* b, uint32_t mode);
int32_t utils_pad_rect(int32_t mode, float rw, float rh, const zvivs_rect_tag* src,
                       zvivs_rect_tag* dst, int32_t W, int32_t H);
int32_t balg_utils_copy_obj_info_v2(zvivs_od_object_t* dst, const zvivs_od_object_t* src);
int32_t utils_merge_object_match_flag(const zvivs_od_output_v2_t* output,
                                      const balg_merge_info_t* merge_info, int32_t* flags);
int32_t utils_merge_two_object(zvivs_od_output_v2_t* output, const balg_merge_info_t* merge_info);
int32_t utils_get_max_cls_with_stride(const float* src, const balg_cls_size_t* size, float* dst,
                                      int32_t stride);

#endif
