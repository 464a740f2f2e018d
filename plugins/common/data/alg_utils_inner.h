// Inner services of the operator library shared by the accelerator units: the threshold executor
// with its per-type kernels, and matrix borders for the filter kernels.
#ifndef KV_PLUGIN_DATA_ALG_UTILS_INNER_H
#define KV_PLUGIN_DATA_ALG_UTILS_INNER_H

#include <cstdint>

#include "plugins/common/data/zvivs_alg_utils.h"

// The 128-byte block a unit hands to img_thresh: the caller's record, then the type pair.
struct zvivs_alg_utils_thresh_block_t {
    zvivs_alg_utils_thresh_param_tag base_param;
    uint32_t src_type;
    uint32_t dst_type;
    uint8_t zero[72];
};
static_assert(sizeof(zvivs_alg_utils_thresh_block_t) == 128, "threshold block layout");

constexpr int kThreshMaxPairs = 32;

using img_thresh_kernel_t = int (*)(void* const* src_addr, void* const* dst_addr,
                                    const uintptr_t* src_hw_addr, const uintptr_t* dst_hw_addr,
                                    const int32_t* src_width, const int32_t* src_height,
                                    const int32_t* src_step, const int32_t* dst_width,
                                    const int32_t* dst_height, const int32_t* dst_step, int32_t num,
                                    const zvivs_alg_utils_thresh_block_t* param);

// One kernel per source element type 0..5 (8U, 8S, 16U, 16S, 32S, 32F); entries may be null.
using img_thresh_kernel_table_t = img_thresh_kernel_t[6];

// view 2: the hardware view; anything else: the CPU view.
int img_thresh(zvop_matrix_t* src, zvop_matrix_t* dst, int32_t num,
               const zvivs_alg_utils_thresh_block_t* param,
               const img_thresh_kernel_table_t& kernels, int32_t view);
// 0 when the record fits [low, high]; the two order faults have codes of their own.
constexpr int kThreshMaxBelowMin = -1000;   // binary mode: the maximum value below the minimum
constexpr int kThreshHighBelowLow = -1001;  // modes 3-7: the high threshold below the low one
int check_thresh_param(const zvivs_alg_utils_thresh_param_tag* param, float low, float high);

#define ZVIVS_ALG_BORDER_CONSTANT 0
#define ZVIVS_ALG_BORDER_REPLICATE 1
#define ZVIVS_ALG_BORDER_REFLECT 2
#define ZVIVS_ALG_BORDER_WRAP 3
#define ZVIVS_ALG_BORDER_REFLECT_101 4

int borderInterpolate(int p, int len, int border_type);
int copyMakeBorder(const zvop_matrix_t* src, zvop_matrix_t* dst_out, int top, int bottom, int left,
                   int right, int border_type, const void* value);

#endif
