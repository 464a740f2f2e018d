/*
 * Checks a batch of source and destination matrix pairs for thresholding and runs one kernel,
 * chosen by element type, over all of them. img_thresh has collect describe each matrix and
 * spreads the results over parallel arrays of addresses, sizes and strides. The pairs are examined
 * before the parameters, because the range that check_thresh_param applies depends on the type the
 * pairs share. A failed check returns before a kernel is called.
 */
#include <cstdio>
#include <cstring>

#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/alg_utils_inner.h"
#include "plugins/common/data/zvop_matrix.h"

namespace {

// Describes the active region of one matrix. The step counts elements, not bytes, and addr and hw
// stay zero unless the matrix has two dimensions.
struct PairInfo {
    int32_t w, h, step, dims;
    uint32_t type;
    void* addr;
    uintptr_t hw;
};

// Fills the description from the active range, not the full size, so a matrix with a narrowed
// range is processed only inside it.
void collect(zvop_matrix_t m, bool hw, PairInfo* out) {
    int32_t s0 = 0, l0 = 0, s1 = 0, l1 = 0;
    out->dims = ZVOP_Matrix_Ndims(m);
    ZVOP_Matrix_GetActiveRange(m, 0, &s0, &l0);
    // A one-dimensional matrix has no range to ask for here, so its width stays 0.
    if (out->dims > 1) ZVOP_Matrix_GetActiveRange(m, 1, &s1, &l1);
    out->w = l1;
    out->h = l0;
    // Turns the byte stride into elements: 1920 bytes of 2-byte pixels become 960. An element size
    // of 0 gives a step of 0 instead of a division by zero.
    const int es = ZVOP_Matrix_ElementSize(m);
    out->step = es > 0 ? ZVOP_Matrix_Stepi(m, 0) / es : 0;
    out->type = static_cast<uint32_t>(ZVOP_Matrix_Type(m));
    out->addr = nullptr;
    out->hw = 0;
    // The address already points at the first active element, so a kernel needs no start offsets.
    if (out->dims == 2) {
        out->addr = ZVOP_Matrix_Ptr(m, s0, s1);
        if (hw) out->hw = reinterpret_cast<uintptr_t>(ZVOP_Matrix_Ptr_HW(m, s0, s1));
    }
}

}  // namespace

// Returns from the enclosing function. The logged text is passed apart from the condition, so the
// two have to be kept in step by hand.
#define THRESH_CHECK(cond, text)                                                               \
    do {                                                                                       \
        if (!(cond)) {                                                                         \
            ALG_LOG_AT_FN(1, "Error", "img_thresh", "check parameter \"%s\" failed!\n", text); \
            return ZVOP_EPARAM;                                                                \
        }                                                                                      \
    } while (0)

// Returns 0 when the values fit the mode and the range. Equal limits pass both order tests. The
// codes tell the failures apart, but img_thresh tests only for 0 and answers ZVOP_EPARAM for each
// of them.
int check_thresh_param(const zvivs_alg_utils_thresh_param_tag* p, float low, float high) {
    if (p->mode == 0 && p->max_value < p->min_value) {
        std::printf("ALG_UTILS_THRESH_MODE_BINARY require max %f > min %f\n", p->max_value,
                    p->min_value);
        return kThreshMaxBelowMin;
    }
    if (p->mode >= 3 && p->mode <= 7 && p->thresh_high < p->thresh_low) {
        std::printf("ALG_UTILS_THRESH_MODE_ORI_MID_ORI thres high %f > thresh low %f\n",
                    p->thresh_high, p->thresh_low);
        return kThreshHighBelowLow;
    }
    // All five values are checked whatever the mode, so each must be set within the range. For 0
    // to 255, a max_value of 300 gives ZVOP_EPARAM and a min_value of -1 gives ZVOP_EFAIL.
    const float values[5] = {p->thresh_high, p->thresh_low, p->min_value, p->max_value,
                             p->mid_value};
    for (float v : values) {
        if (v < low || v > high) {
            std::printf("value %f is not in [%f %f]\n", v, low, high);
            return v < low ? ZVOP_EFAIL : ZVOP_EPARAM;
        }
    }
    return 0;
}

int img_thresh(zvop_matrix_t* src, zvop_matrix_t* dst, int32_t num,
               const zvivs_alg_utils_thresh_block_t* param,
               const img_thresh_kernel_table_t& kernels, int32_t view) {
    // The arrays below hold kThreshMaxPairs entries, so this limit must be tested before the loop
    // fills them.
    if (num > kThreshMaxPairs) {
        std::printf("too many num %d,this num is larger than 32!\n", num);
        return ZVOP_EPARAM;
    }
    const bool hw = view == 2;
    void* src_addr[kThreshMaxPairs] = {};
    void* dst_addr[kThreshMaxPairs] = {};
    uintptr_t src_hw[kThreshMaxPairs] = {}, dst_hw[kThreshMaxPairs] = {};
    int32_t sw[kThreshMaxPairs] = {}, sh[kThreshMaxPairs] = {}, ss[kThreshMaxPairs] = {};
    int32_t dw[kThreshMaxPairs] = {}, dh[kThreshMaxPairs] = {}, ds[kThreshMaxPairs] = {};
    uint32_t flag_type = 0;
    for (int32_t i = 0; i < num; ++i) {
        if (hw)
            ZVOP_Matrix_Read_HW(src[i]);
        else
            ZVOP_Matrix_Read(src[i]);
        PairInfo s, d;
        collect(src[i], hw, &s);
        if (hw)
            ZVOP_Matrix_Write_HW(dst[i]);
        else
            ZVOP_Matrix_Write(dst[i]);
        collect(dst[i], hw, &d);
        THRESH_CHECK(s.type <= ZVOP_MATRIX_32F, "src.pix_type < ZVIVS_ALG_SYNCMAT_64F");
        THRESH_CHECK(s.w == d.w, "src.img_w == dst.img_w");
        THRESH_CHECK(s.h == d.h, "src.img_h == dst.img_h");
        // collect leaves the address null for other dimension counts, so such a matrix must be
        // turned away before its address is stored.
        THRESH_CHECK(s.dims == 2, "src.dims == 2");
        THRESH_CHECK(s.dims == d.dims, "src.dims == dst.dims");
        THRESH_CHECK(s.type == d.type, "src.pix_type == dst.pix_type");
        // One kernel call serves the whole batch, so the first pair sets the type and each later
        // pair must match it.
        if (i == 0)
            flag_type = s.type;
        else
            THRESH_CHECK(flag_type == s.type, "flag_type == src_type");
        src_addr[i] = s.addr;
        dst_addr[i] = d.addr;
        src_hw[i] = s.hw;
        dst_hw[i] = d.hw;
        sw[i] = s.w, sh[i] = s.h, ss[i] = s.step;
        dw[i] = d.w, dh[i] = d.h, ds[i] = d.step;
    }
    const zvivs_alg_utils_thresh_param_tag& base = param->base_param;
    if (base.mode > 7) {
        std::printf("not support thresh mode %d [%d -%d]\n", static_cast<int>(base.mode), 0, 7);
        THRESH_CHECK(false, "check_thresh_param(&(param.base_param), src_type) == 0");
    }
    const uint32_t src_type = flag_type;
    // Types without a line of their own, 32F among them, keep 0 to 32767. For 8S the lower limit
    // is -127, so -128 is refused.
    float low = 0, high = 32767;
    if (src_type == ZVOP_MATRIX_8U) high = 255;
    if (src_type == ZVOP_MATRIX_8S) low = -127, high = 127;
    if (src_type == ZVOP_MATRIX_16U) high = 65535;
    THRESH_CHECK(check_thresh_param(&base, low, high) == 0,
                 "check_thresh_param(&(param.base_param), src_type) == 0");
    // With no pairs, dst[0] must not be read, so the source type stands in for it.
    const uint32_t dst_type = num > 0 ? static_cast<uint32_t>(ZVOP_Matrix_Type(dst[0])) : src_type;
    if (dst_type != src_type) {
        ALG_LOG_AT_FN(1, "Error", "img_thresh", "src type %d and dst type %d not support!\n",
                      static_cast<int>(src_type), static_cast<int>(dst_type));
        return ZVOP_EFAIL;
    }
    // The type check in the loop bounds this index, and an empty table slot means that the type
    // has no kernel.
    img_thresh_kernel_t kernel = kernels[src_type];
    if (!kernel) return ZVOP_EFAIL;
    // The types are filled in on a copy, since the caller's block is const and stays as it was.
    zvivs_alg_utils_thresh_block_t copy = *param;
    copy.src_type = src_type;
    copy.dst_type = dst_type;
    return kernel(src_addr, dst_addr, src_hw, dst_hw, sw, sh, ss, dw, dh, ds, num, &copy);
}
