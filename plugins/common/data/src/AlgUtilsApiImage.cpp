// The remaining flat image operators: weighted sum, threshold, labelling, linear mapping, plate
// grey edge, contours and the GMM2 background model.
#include <cmath>

#include "plugins/common/data/AlgUtilsPlatform.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_buffer.h"
#include "plugins/common/data/zvop_matrix.h"

namespace {

// Checks the arguments of the C entry points for a set of image operators and passes them on to
// the platform object behind the handle, where the pixel work is done. Each entry point resolves
// the handle first, then tests pointers and counts, then the matrices and buffers one by one, and
// last returns what the platform call returns. The order matters, because later checks read arrays
// and control blocks that earlier ones have tested for null, and loops run up to counts that have
// already been bounded. No state is kept here between calls, so everything an operator needs comes
// from its arguments and the handle.
constexpr uint32_t kCclRecordSize = sizeof(zvivs_alg_utils_CCL_output_label_info_t);

// The count is narrowed to a signed value for the library call, so callers bound it first. Thresh,
// the one user, has already limited it to 1024, far below the point where the cast would turn
// negative.
bool hasActive(zvop_matrix_t* list, uint32_t num) {
    return ZVOP_Matrix_HasSubRange(list, static_cast<int32_t>(num)) != 0;
}

}  // namespace

// Expands to several statements and declares the local variable platform, which the closing call
// of each operator uses. It therefore belongs once at the top of a function body, and cannot stand
// under an if or for without braces. The null test comes before the lookup, and the lookup result
// is tested too, since a non-null handle may still have no platform.
#define HANDLE_CHECK(h)                                 \
    ALG_CHECK_TEXT((h) != NULL, "handle != NULL");      \
    AlgUtilsPlatform* platform = algUtilsPlatformOf(h); \
    ALG_CHECK_TEXT(platform != NULL, "handle is a live operator handle")

extern "C" {

// Takes its sources as an array but the destination as a single matrix, which serves as the
// reference: number of dimensions and active ranges of each source are compared with those of dst.
int ZVIVS_ALG_Utils_WeightedSum(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src, uint32_t src_num,
                                zvop_matrix_t dst, const float* weights, const uint32_t* ctrl) {
    HANDLE_CHECK(handle);
    ALG_CHECK(src != NULL);
    // From 1 to 32 sources are accepted. This has to precede the loops below, which index src up
    // to src_num, and the weights array is passed on with that same count.
    ALG_CHECK(src_num > 0 && src_num <= 32);
    ALG_CHECK(ZVOP_Matrix_Is_Valid(dst));
    ALG_CHECK(weights != NULL);
    ALG_CHECK(ctrl != NULL);
    // The control argument is an array of eight reserved words here. Callers must clear all of
    // them, as one nonzero word is enough to refuse the call.
    for (int i = 0; i < 8; ++i) ALG_CHECK_TEXT(ctrl[i] == 0, "ctrl->reserved[i] == 0");
    ALG_CHECK(ZVOP_Matrix_Type(dst) == ZVOP_MATRIX_32F);
    // Read only after dst has passed its validity check, because this value bounds the loop over
    // dimensions further down.
    const int ndim = ZVOP_Matrix_Ndims(dst);
    for (uint32_t i = 0; i < src_num; ++i) {
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(src[i]), "ZVOP_Matrix_Is_Valid(src[i])");
        ALG_CHECK_TEXT(ZVOP_Matrix_Ndims(src[i]) == ndim, "ZVOP_Matrix_Ndims(src[i]) == ndim");
        ALG_CHECK_TEXT(ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_32F,
                       "ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_32F");
    }
    // Runs as a second pass so that each source is already known to be valid and to have ndim
    // dimensions before its ranges are queried.
    for (int d = 0; d < ndim; ++d) {
        int32_t dst_start, dst_len;
        ZVOP_Matrix_GetActiveRange(dst, d, &dst_start, &dst_len);
        for (uint32_t i = 0; i < src_num; ++i) {
            int32_t src_start, src_len;
            ZVOP_Matrix_GetActiveRange(src[i], d, &src_start, &src_len);
            ALG_CHECK(src_len == dst_len);
            // Equal length is not enough, the windows must also start at the same index. If dst is
            // active from 16 for 64 elements, a source active from 0 for 64 passes the length
            // check and is refused here.
            ALG_CHECK(src_start == dst_start);
        }
    }
    return platform->WeightedSum(src, src_num, dst, weights, ctrl);
}

// Checks counts, mode and shapes only. Element types are not examined at this level, so the
// platform kernel receives them as the caller set them.
int ZVIVS_ALG_Utils_Thresh(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src, uint32_t num,
                           zvop_matrix_t* dst, const zvivs_alg_utils_thresh_param_tag* ctrl) {
    HANDLE_CHECK(handle);
    ALG_CHECK(src != NULL);
    ALG_CHECK(dst != NULL);
    ALG_CHECK(ctrl != NULL);
    // Must stay ahead of the active range checks, which hand num to the library as a signed count,
    // and ahead of the loop that indexes both arrays.
    ALG_CHECK(num > 0 && num <= 1024);
    ALG_CHECK_TEXT(ctrl->mode <= ZVIVS_ALG_UTILS_THRESH_MODE_ORI_MID_ORI,
                   "ctrl->mode >= ZVIVS_ALG_UTILS_THRESH_MODE_BINARY && ctrl->mode <= "
                   "ZVIVS_ALG_UTILS_THRESH_MODE_ORI_MID_ORI");
    // Matrices narrowed to an active sub-range are refused for both input and output, so the
    // shapes compared below describe whole matrices.
    ALG_CHECK_TEXT(!hasActive(src, num), "Matrix_Has_Active((zvop_matrix_t *)src, num) == false");
    ALG_CHECK_TEXT(!hasActive(dst, num), "Matrix_Has_Active((zvop_matrix_t *)dst, num) == false");
    for (uint32_t i = 0; i < num; ++i) {
        // An invalid matrix answers -2 to both questions; the matrices are checked by the kernels.
        int src_cols = ZVOP_Matrix_Cols(src[i]), dst_cols = ZVOP_Matrix_Cols(dst[i]);
        ALG_CHECK(src_cols == dst_cols);
        ALG_CHECK_TEXT(ZVOP_Matrix_Rows(src[i]) == ZVOP_Matrix_Rows(dst[i]),
                       "src_rols == dst_rols");
    }
    return platform->img_thresh_base(src, num, dst, ctrl);
}

// Works on num independent triples: src[i], labels[i] and stats[i] belong together, so all three
// arrays need at least num entries.
int ZVIVS_ALG_Utils_CCL2(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src, uint32_t num,
                         zvop_matrix_t* labels, zvop_buffer_t* stats,
                         const zvivs_alg_utils_ccl2_param_tag* ctrl) {
    HANDLE_CHECK(handle);
    ALG_CHECK(src != NULL);
    ALG_CHECK(labels != NULL);
    ALG_CHECK(stats != NULL);
    ALG_CHECK(num > 0 && num <= 1024);
    ALG_CHECK_TEXT(ctrl != NULL, "ctrl != NULL");
    // Together the two conditions order the limits as 0 <= min_area <= max_area. Equal limits are
    // allowed and admit a single area value.
    ALG_CHECK(ctrl->max_area >= ctrl->min_area && ctrl->min_area >= 0);
    ALG_CHECK(ctrl->connectivity == 4 || ctrl->connectivity == 8);
    ALG_CHECK_TEXT(ctrl->ccl_step >= 1, "ctrl->ccl_step >= 1 && ctrl->ccl_step <= 65535");
    ALG_CHECK_TEXT(ctrl->init_area > 0, "ctrl->init_area > 0 && ctrl->init_area <= 65535");
    for (uint32_t i = 0; i < num; ++i) {
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(src[i]), "ZVOP_Matrix_Is_Valid(src[i])");
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(labels[i]), "ZVOP_Matrix_Is_Valid(labels[i])");
        ALG_CHECK_TEXT(ZVOP_Buffer_Is_Valid(stats[i]), "ZVOP_Buffer_Is_Valid(stats[i])");
        ALG_CHECK_TEXT(ZVOP_Matrix_Ndims(src[i]) == 2, "ZVOP_Matrix_Ndims(src[i]) == 2");
        // The product is formed in 64 bits because it can exceed a 32-bit int: 65536 x 65536 is
        // 4294967296. For a 1920 x 1080 source the largest max_area allowed is 2073600. As the
        // test is made per image, the smallest image in the batch sets the limit.
        ALG_CHECK_TEXT(
            static_cast<int64_t>(ctrl->max_area) <=
                static_cast<int64_t>(ZVOP_Matrix_Rows(src[i])) * ZVOP_Matrix_Cols(src[i]),
            "ctrl->max_area <= (ZVOP_Matrix_Rows(src[i]) * ZVOP_Matrix_Cols(src[i]))");
        const int src_type = ZVOP_Matrix_Type(src[i]), labels_type = ZVOP_Matrix_Type(labels[i]);
        ALG_CHECK(src_type == ZVOP_MATRIX_8U);
        // Three label widths are allowed, and the width chosen decides how large the statistics
        // buffer may be, see the end of this loop.
        ALG_CHECK(labels_type == ZVOP_MATRIX_32S || labels_type == ZVOP_MATRIX_16U ||
                  labels_type == ZVOP_MATRIX_8U);
        // The row step must be a whole number of elements, so that a row offset can be expressed
        // in elements. The same rule for labels means that a 32-bit label image with a step of 130
        // bytes is refused, since 130 % 4 is 2.
        ALG_CHECK_TEXT(ZVOP_Matrix_Step(src[i]) % ZVOP_Matrix_ElementSize(src[i]) == 0,
                       "ZVOP_Matrix_Step(src[i]) % ZVOP_Matrix_ElementSize(src[i]) == 0");
        ALG_CHECK_TEXT(ZVOP_Matrix_Step(labels[i]) % ZVOP_Matrix_ElementSize(labels[i]) == 0,
                       "ZVOP_Matrix_Step(labels[i]) % ZVOP_Matrix_ElementSize(labels[i]) == 0");
        const uint64_t buffer_size = ZVOP_Buffer_Size(stats[i]);
        // The buffer is an array of label records, and a size that would leave a partial record at
        // the end is refused.
        ALG_CHECK_TEXT(buffer_size % kCclRecordSize == 0,
                       "buffer_size % sizeof(zvivs_alg_utils_CCL_output_label_info_t) == 0");
        // The label row step, counted in elements, may not exceed the source width, so padded
        // label rows are refused. With a source 1920 wide and 16-bit labels, a step of 3840 bytes
        // gives 1920 and passes, while 3904 gives 1952 and fails.
        ALG_CHECK_TEXT(((ZVOP_Matrix_Step(labels[i]) / ZVOP_Matrix_ElementSize(labels[i])) <=
                        ZVOP_Matrix_Cols(src[i])) &&
                           (ZVOP_Matrix_Step(labels[i]) > 0),
                       "((ZVOP_Matrix_Step(labels[i]) / ZVOP_Matrix_ElementSize(labels[i])) <= "
                       "ZVOP_Matrix_Cols(src[i])) && (ZVOP_Matrix_Step(labels[i]) > 0)");
        // An 8-bit label has 255 nonzero values, so the buffer may hold at most 255 records. The
        // 16-bit case below follows the same reasoning with 65535, and 32-bit labels get no such
        // limit here.
        if (labels_type == ZVOP_MATRIX_8U)
            ALG_CHECK_TEXT(buffer_size <= 255 * kCclRecordSize,
                           "buffer_size <= 255 * sizeof(zvivs_alg_utils_CCL_output_label_info_t)");
        if (labels_type == ZVOP_MATRIX_16U)
            ALG_CHECK_TEXT(
                buffer_size <= 65535 * kCclRecordSize,
                "buffer_size <= 65535 * sizeof(zvivs_alg_utils_CCL_output_label_info_t)");
    }
    return platform->CCL2(src, num, labels, stats, ctrl);
}

// Serves two different operations chosen by bit16_to_bit8_mode. A nonzero mode converts 16-bit
// images to 8-bit and returns early through Bit16ToBit8; zero maps 8-bit images to 8-bit,
// optionally with masks, through LinearMapping. The limits on scale, bias and masks differ between
// the two, so a change to one branch does not carry over to the other.
int ZVIVS_ALG_Utils_LinearMapping(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src, uint32_t num,
                                  zvop_matrix_t* mask, uint32_t mask_num, zvop_matrix_t* dst,
                                  const zvivs_alg_utils_linear_mapping_param_tag* ctrl) {
    HANDLE_CHECK(handle);
    ALG_CHECK(src != NULL);
    ALG_CHECK(dst != NULL);
    ALG_CHECK_TEXT(ctrl != NULL, "ctrl != NULL");
    ALG_CHECK(num > 0 && num <= 1024);
    for (int i = 0; i < 4; ++i) ALG_CHECK_TEXT(ctrl->reserved[i] == 0, "ctrl->reserved[i] == 0");
    const float bias = ctrl->bias;
    const uint32_t maskNum = mask_num;
    // Only this branch forbids masks altogether. wrap_mode is neither checked nor passed on here,
    // so it has no effect on the conversion.
    if (ctrl->bit16_to_bit8_mode != 0) {
        // The range is tested before the conversion: a NaN or a bias outside int has no int value.
        ALG_CHECK_TEXT(bias >= -128 && bias <= 127 && (int)bias == bias,
                       "(int)bias == bias && bias >= -128 && bias <= 127");
        ALG_CHECK(mask == NULL);
        ALG_CHECK(maskNum == 0);
        for (uint32_t i = 0; i < num; ++i) {
            ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(src[i]), "ZVOP_Matrix_Is_Valid(src[i])");
            ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(dst[i]), "ZVOP_Matrix_Is_Valid(dst[i])");
            const int st = ZVOP_Matrix_Type(src[i]), dt = ZVOP_Matrix_Type(dst[i]);
            // Source and destination signedness are tested separately, so each of the four
            // combinations of signed and unsigned is accepted.
            ALG_CHECK_TEXT(st == ZVOP_MATRIX_16SC1 || st == ZVOP_MATRIX_16UC1,
                           "ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_16SC1 || "
                           "ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_16UC1");
            ALG_CHECK_TEXT(dt == ZVOP_MATRIX_8SC1 || dt == ZVOP_MATRIX_8UC1,
                           "ZVOP_Matrix_Type(dst[i]) == ZVOP_MATRIX_8SC1 || "
                           "ZVOP_Matrix_Type(dst[i]) == ZVOP_MATRIX_8UC1");
            ALG_CHECK_TEXT(ZVOP_Matrix_Rows(src[i]) == ZVOP_Matrix_Rows(dst[i]),
                           "ZVOP_Matrix_Rows(src[i]) == ZVOP_Matrix_Rows(dst[i])");
            ALG_CHECK_TEXT(ZVOP_Matrix_Cols(src[i]) == ZVOP_Matrix_Cols(dst[i]),
                           "ZVOP_Matrix_Cols(src[i]) == ZVOP_Matrix_Cols(dst[i])");
        }
        // The scale is a plain unsigned factor here; negative or fractional scales have no meaning.
        // A NaN or a scale beyond the unsigned range has no unsigned value at all: refused.
        ALG_CHECK_TEXT(!std::isnan(ctrl->scale) && ctrl->scale < 4294967296.0f,
                       "ctrl->scale == ctrl->scale && ctrl->scale <= UINT32_MAX");
        // Negative scales become 0 before the unsigned cast, which is undefined for values of -1
        // and below. The cast then drops the fraction: 2.7 is passed on as 2, 0.5 as 0 and -3 as
        // 0.
        const float s = ctrl->scale < 0 ? 0.0f : ctrl->scale;
        return platform->Bit16ToBit8(src, num, dst, ctrl->bit16_to_bit8_mode,
                                     static_cast<uint32_t>(s), static_cast<int32_t>(bias));
    }
    // From here on the 8-bit mapping applies. The scale only selects the sign, so the exact float
    // comparison is intended to admit just these two values, and a NaN fails both.
    ALG_CHECK(ctrl->scale == 1.0f || ctrl->scale == -1.0f);
    // Same whole number rule as in the conversion branch, but with the wider span of -255 to 255.
    ALG_CHECK_TEXT(bias >= -255 && bias <= 255 && (int)bias == bias,
                   "(int)bias == bias && bias >= -255 && bias <= 255");
    // No mask, one mask shared by all images, or one mask per image. With num = 8 the accepted
    // counts are 0, 1 and 8.
    ALG_CHECK(maskNum == 0 || maskNum == 1 || maskNum == num);
    const uint32_t wrap_mode = ctrl->wrap_mode;
    ALG_CHECK_TEXT(wrap_mode <= 2,
                   "wrap_mode == ZVIVS_ALG_UTILS_DATA_WRAP_MODE_SATURATE || wrap_mode == "
                   "ZVIVS_ALG_UTILS_DATA_WRAP_MODE_TRUNCATE || wrap_mode == "
                   "ZVIVS_ALG_UTILS_DATA_WRAP_MODE_ZIGZAG");
    if (maskNum != 0) ALG_CHECK(mask != NULL);
    // Source and destination are settled before any mask is looked at, so the mask checks below
    // can compare with src[i] alone; dst[i] is known to have the same size.
    for (uint32_t i = 0; i < num; ++i) {
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(src[i]), "ZVOP_Matrix_Is_Valid(src[i])");
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(dst[i]), "ZVOP_Matrix_Is_Valid(dst[i])");
        ALG_CHECK_TEXT(ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_8U,
                       "ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_8U");
        ALG_CHECK_TEXT(ZVOP_Matrix_Type(dst[i]) == ZVOP_MATRIX_8U,
                       "ZVOP_Matrix_Type(dst[i]) == ZVOP_MATRIX_8U");
        ALG_CHECK_TEXT(ZVOP_Matrix_Ndims(src[i]) == 2, "ZVOP_Matrix_Ndims(src[i]) == 2");
        ALG_CHECK_TEXT(ZVOP_Matrix_Ndims(dst[i]) == 2, "ZVOP_Matrix_Ndims(dst[i]) == 2");
        ALG_CHECK_TEXT(ZVOP_Matrix_Rows(src[i]) == ZVOP_Matrix_Rows(dst[i]),
                       "ZVOP_Matrix_Rows(src[i]) == ZVOP_Matrix_Rows(dst[i])");
        ALG_CHECK_TEXT(ZVOP_Matrix_Cols(src[i]) == ZVOP_Matrix_Cols(dst[i]),
                       "ZVOP_Matrix_Cols(src[i]) == ZVOP_Matrix_Cols(dst[i])");
    }
    // Also taken when num is 1, where shared and per-image masks mean the same thing. The mask
    // itself is validated once, then its size is compared with each source, so a shared mask
    // requires that all images in the batch have equal dimensions.
    if (maskNum == 1) {
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(mask[0]), "ZVOP_Matrix_Is_Valid(mask[0])");
        ALG_CHECK_TEXT(ZVOP_Matrix_Type(mask[0]) == ZVOP_MATRIX_8U,
                       "ZVOP_Matrix_Type(mask[0]) == ZVOP_MATRIX_8U");
        ALG_CHECK_TEXT(ZVOP_Matrix_Ndims(mask[0]) == 2, "ZVOP_Matrix_Ndims(mask[0]) == 2");
        const int mask_width = ZVOP_Matrix_Cols(mask[0]), mask_height = ZVOP_Matrix_Rows(mask[0]);
        for (uint32_t i = 0; i < num; ++i) {
            ALG_CHECK_TEXT(mask_width == ZVOP_Matrix_Cols(src[i]),
                           "mask_width == ZVOP_Matrix_Cols(src[i])");
            ALG_CHECK_TEXT(mask_height == ZVOP_Matrix_Rows(src[i]),
                           "mask_height == ZVOP_Matrix_Rows(src[i])");
        }
    } else if (maskNum == num && maskNum != 0) {
        // With one mask per image, mask[i] is paired with src[i], so the images may differ in size
        // from one another as long as each mask matches its own image.
        for (uint32_t i = 0; i < num; ++i) {
            ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(mask[i]), "ZVOP_Matrix_Is_Valid(mask[i])");
            ALG_CHECK_TEXT(ZVOP_Matrix_Type(mask[i]) == ZVOP_MATRIX_8U,
                           "ZVOP_Matrix_Type(mask[i]) == ZVOP_MATRIX_8U");
            ALG_CHECK_TEXT(ZVOP_Matrix_Ndims(mask[i]) == 2, "ZVOP_Matrix_Ndims(mask[i]) == 2");
            const int mask_width = ZVOP_Matrix_Cols(mask[i]),
                      mask_height = ZVOP_Matrix_Rows(mask[i]);
            ALG_CHECK_TEXT(mask_width == ZVOP_Matrix_Cols(src[i]),
                           "mask_width == ZVOP_Matrix_Cols(src[i])");
            ALG_CHECK_TEXT(mask_height == ZVOP_Matrix_Rows(src[i]),
                           "mask_height == ZVOP_Matrix_Rows(src[i])");
        }
    } else if (maskNum == 0) {
        // A mask pointer with a count of zero is refused instead of being ignored, so pointer and
        // count must agree in both directions.
        ALG_CHECK(mask == NULL);
    }
    return platform->LinearMapping(src, num, mask, mask_num, dst, ctrl);
}

// Handles a single image, not a batch. Of the result pointer only non-null is required here, and
// it is passed to the platform call together with the buffer.
int ZVIVS_ALG_Utils_FindContours(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t src,
                                 zvop_buffer_t buf,
                                 const zvivs_alg_utils_find_contours_param_tag* param,
                                 zvivs_alg_utils_find_contours_result_tag* result) {
    HANDLE_CHECK(handle);
    ALG_CHECK(src != NULL);
    ALG_CHECK(buf != NULL);
    ALG_CHECK_TEXT(param != NULL, "param != NULL");
    ALG_CHECK(result != NULL);
    for (int i = 0; i < 4; ++i) ALG_CHECK_TEXT(param->reserved[i] == 0, "param->reserved[i] == 0");
    // The upper bound is exclusive here, so modes 0 to 3 pass and 4 is refused. The method check
    // below starts at 1 and includes 4.
    ALG_CHECK_TEXT(param->mode >= 0 && param->mode < 4,
                   "param->mode >= ZVIVS_ALG_UTILS_CONTOUR_RETR_EXTERNAL && param->mode < "
                   "ZVIVS_ALG_UTILS_CONTOUR_RETR_FLOODFILL");
    ALG_CHECK_TEXT(param->method >= 1 && param->method <= 4,
                   "param->method >= ZVIVS_ALG_UTILS_CONTOUR_APPROX_NONE && param->method <= "
                   "ZVIVS_ALG_UTILS_CONTOUR_APPROX_TC89_KCOS");
    ALG_CHECK(ZVOP_Matrix_Is_Valid(src));
    ALG_CHECK(ZVOP_Matrix_Type(src) == ZVOP_MATRIX_8UC1);
    ALG_CHECK(ZVOP_Buffer_Is_Valid(buf));
    return platform->FindContours(src, buf, param, result);
}

// Treats num streams at once, with entry i of each of the six arrays describing one of them. The
// per-stream model_info buffer is checked for validity but not for size.
int ZVIVS_ALG_Utils_GMM2_IVE(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src,
                             zvop_matrix_t* factor, uint32_t num, zvop_matrix_t* fg,
                             zvop_matrix_t* bg, zvop_matrix_t* match_model,
                             zvop_buffer_t* model_info,
                             const zvivs_alg_utils_gmm2_ive_param_tag* ctrl) {
    HANDLE_CHECK(handle);
    ALG_CHECK(src != NULL);
    ALG_CHECK(factor != NULL);
    ALG_CHECK(fg != NULL);
    ALG_CHECK(bg != NULL);
    ALG_CHECK(match_model != NULL);
    ALG_CHECK(model_info != NULL);
    ALG_CHECK(num > 0 && num <= 1024);
    ALG_CHECK(ctrl != NULL);
    // The model count is read as the byte at offset 27 of the control block, not through a named
    // field. This line depends on the layout of the struct: if fields move, the offset has to
    // follow or the check looks at a different byte.
    const uint8_t model_num = reinterpret_cast<const uint8_t*>(ctrl)[27];
    // For an unsigned byte the quoted condition comes down to being nonzero. No upper limit is
    // applied at this level.
    ALG_CHECK_TEXT(model_num != 0, "(ctrl->model_num >= 1 || ctrl->model_num >= 5)");
    for (uint32_t i = 0; i < num; ++i) {
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(src[i]), "ZVOP_Matrix_Is_Valid(src[i])");
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(factor[i]), "ZVOP_Matrix_Is_Valid(factor[i])");
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(fg[i]), "ZVOP_Matrix_Is_Valid(fg[i])");
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(bg[i]), "ZVOP_Matrix_Is_Valid(bg[i])");
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(match_model[i]),
                       "ZVOP_Matrix_Is_Valid(match_model[i])");
        ALG_CHECK_TEXT(ZVOP_Buffer_Is_Valid(model_info[i]), "ZVOP_Buffer_Is_Valid(model_info[i])");
        // The factor matrix is the only one of the five with 16-bit elements; the others hold one
        // unsigned byte per pixel.
        ALG_CHECK_TEXT(ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_8UC1,
                       "ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_8UC1");
        ALG_CHECK_TEXT(ZVOP_Matrix_Type(factor[i]) == ZVOP_MATRIX_16UC1,
                       "ZVOP_Matrix_Type(factor[i]) == ZVOP_MATRIX_16UC1");
        ALG_CHECK_TEXT(ZVOP_Matrix_Type(fg[i]) == ZVOP_MATRIX_8UC1,
                       "ZVOP_Matrix_Type(fg[i]) == ZVOP_MATRIX_8UC1");
        ALG_CHECK_TEXT(ZVOP_Matrix_Type(bg[i]) == ZVOP_MATRIX_8UC1,
                       "ZVOP_Matrix_Type(bg[i]) == ZVOP_MATRIX_8UC1");
        ALG_CHECK_TEXT(ZVOP_Matrix_Type(match_model[i]) == ZVOP_MATRIX_8UC1,
                       "ZVOP_Matrix_Type(match_model[i]) == ZVOP_MATRIX_8UC1");
        const int src_width = ZVOP_Matrix_Cols(src[i]), src_height = ZVOP_Matrix_Rows(src[i]);
        // The three tables are parallel: index k selects a matrix array and the matching failure
        // texts, so k = 2 is bg in all of them. Entries must be added or reordered in all three
        // together, or a failed check would report the wrong matrix.
        zvop_matrix_t* others[4] = {factor, fg, bg, match_model};
        const char* cols[4] = {"src_width == ZVOP_Matrix_Cols(factor[i])",
                               "src_width == ZVOP_Matrix_Cols(fg[i])",
                               "src_width == ZVOP_Matrix_Cols(bg[i])",
                               "src_width == ZVOP_Matrix_Cols(match_model[i])"};
        const char* rows[4] = {"src_height == ZVOP_Matrix_Rows(factor[i])",
                               "src_height == ZVOP_Matrix_Rows(fg[i])",
                               "src_height == ZVOP_Matrix_Rows(bg[i])",
                               "src_height == ZVOP_Matrix_Rows(match_model[i])"};
        for (int k = 0; k < 4; ++k) {
            ALG_CHECK_TEXT(src_width == ZVOP_Matrix_Cols(others[k][i]), cols[k]);
            ALG_CHECK_TEXT(src_height == ZVOP_Matrix_Rows(others[k][i]), rows[k]);
        }
    }
    return platform->GMM2_IVE(src, factor, num, fg, bg, match_model, model_info, ctrl);
}

}  // extern "C"

// The source is optional for some colour spaces, and the checks are arranged so that a missing one
// can still pass through the shared comparisons. The colour space code then selects the rules for
// element type, channel count and height.
extern "C" int ZVIVS_ALG_Utils_PlateGrayEdge(
    ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t src, zvop_matrix_t dst,
    const zvivs_alg_utils_plate_gray_edge_param_tag* ctrl) {
    HANDLE_CHECK(handle);
    ALG_CHECK_TEXT(ctrl != NULL, "ctrl != NULL");
    const uint32_t cs = ctrl->src_cs;
    // Codes 0 to 5, 7 and 101 are accepted, and each has a branch below. A new code needs both an
    // entry here and its own branch, otherwise it would reach the platform with no layout checks.
    ALG_CHECK_TEXT(cs <= 5 || cs == 7 || cs == 101,
                   "ctrl->src_cs == ZVOP_IVS_COLORSPACE_Y || ctrl->src_cs == "
                   "ZVOP_IVS_COLORSPACE_YUV420 || ctrl->src_cs "
                   "== ZVOP_IVS_COLORSPACE_YUV420SP || ctrl->src_cs == "
                   "ZVOP_IVS_COLORSPACE_YUV420SP_VU || ctrl->src_cs "
                   "== ZVOP_IVS_COLORSPACE_RGBP || ctrl->src_cs == ZVOP_IVS_COLORSPACE_BGRP || "
                   "ctrl->src_cs == "
                   "ZVOP_IVS_COLORSPACE_RGB || ctrl->src_cs == ZVOP_IVS_COLORSPACE_ARGB");
    for (int i = 0; i < 6; ++i) ALG_CHECK_TEXT(ctrl->reserved[i] == 0, "ctrl->reserved[i] == 0");
    ALG_CHECK(src == NULL || ZVOP_Matrix_Is_Valid(src));
    ALG_CHECK(ZVOP_Matrix_Is_Valid(dst));
    // The four sizes are used below as batch, channels, height and width, in that order. This
    // check has to come before dst_sizes is indexed up to 3.
    ALG_CHECK(ZVOP_Matrix_Ndims(dst) == 4);
    const int32_t* dst_sizes = ZVOP_Matrix_Sizes(dst);
    const uint32_t dst_type = static_cast<uint32_t>(ZVOP_Matrix_Type(dst));
    // Without a source the destination type stands in for it, so the type checks in the branches
    // below then apply to dst.
    const uint32_t src_type = src ? static_cast<uint32_t>(ZVOP_Matrix_Type(src)) : dst_type;
    const int32_t* src_sizes = src ? ZVOP_Matrix_Sizes(src) : nullptr;
    // Gives src_sizes four readable zeros when there is no source, so that indexing it never goes
    // through a null pointer.
    const int32_t none[4] = {0, 0, 0, 0};
    if (!src_sizes) src_sizes = none;
    if (src) {
        // Compares the source's element type without its channel count, so an 8UC3 source goes
        // with a plain 8U destination.
        ALG_CHECK(ZVOP_MATRIX_TYPE_BASE(src_type) == dst_type);
        ALG_CHECK(src_sizes[0] == dst_sizes[0]);
        ALG_CHECK(src_sizes[3] == dst_sizes[3]);
    } else {
        // Here src_type equals dst_type, so the comparison demands that the destination type is
        // itself a base type with no packed channels.
        ALG_CHECK_TEXT(ZVOP_MATRIX_TYPE_BASE(src_type) == dst_type,
                       "ZVOP_MATRIX_TYPE_BASE(src_type) == dst_type");
        // Codes 0 to 3 cannot run without a source. The branch that follows relies on this when it
        // reads the source sizes.
        if (cs <= 3) ALG_CHECK(src != NULL);
    }
    if (cs <= 3) {
        ALG_CHECK(src_type == ZVOP_MATRIX_8U);
        ALG_CHECK(src_sizes[1] == 1 && dst_sizes[1] == 1);
        ALG_CHECK(ctrl->normalize_range == 0);
        // A luma-only image has the height of the output. The 4:2:0 layouts store half as many
        // chroma rows below the luma, so the source is one and a half times as tall: for an output
        // height of 100 the source needs 150, as 150 * 2 = 100 * 3. The multiplied form avoids
        // rounding an odd height. The if and else without braces need ALG_CHECK to be a single
        // statement.
        if (cs == ZVOP_IVS_COLORSPACE_Y)
            ALG_CHECK(src_sizes[2] == dst_sizes[2]);
        else
            ALG_CHECK(src_sizes[2] * 2 == dst_sizes[2] * 3);
    } else if (cs == 5 || cs == 7) {
        ALG_CHECK((src_type == ZVOP_MATRIX_32F) || (src_type == ZVOP_MATRIX_8U));
        ALG_CHECK(ctrl->normalize_range == 0 || ctrl->normalize_range == 1);
        // With a source of three planes the output may have 1 or 4 channels. Without one, only the
        // 4-channel output is accepted.
        if (src) {
            ALG_CHECK(src_sizes[1] == 3);
            ALG_CHECK(dst_sizes[1] == 1 || dst_sizes[1] == 4);
            ALG_CHECK(src_sizes[2] == dst_sizes[2]);
        } else {
            ALG_CHECK(dst_sizes[1] == 4);
        }
    } else if (cs == 4) {
        ALG_CHECK(src_type == ZVOP_MATRIX_8U || src_type == ZVOP_MATRIX_8UC3);
        if (src) {
            // Three channels may come packed in the element type, with a channel dimension of 1,
            // or as three separate 8U planes. Accepting both at once would mean nine channels,
            // hence the choice by type.
            if (src_type == ZVOP_MATRIX_8UC3)
                ALG_CHECK(src_sizes[1] == 1);
            else
                ALG_CHECK(src_sizes[1] == 3);
        }
        ALG_CHECK(dst_sizes[1] == 1);
        ALG_CHECK(src_sizes[2] == dst_sizes[2]);
    } else if (cs == 101) {
        ALG_CHECK(src != NULL);
        ALG_CHECK(ZVOP_MATRIX_TYPE_BASE(src_type) == ZVOP_MATRIX_8U);
        // Four channels in either form: four planes of one channel, or one plane of four-channel
        // elements. The base type test above leaves the channel count open for this reason.
        ALG_CHECK((src_sizes[1] == 4 && ZVOP_MATRIX_TYPE_CHANNEL(src_type) == 1) ||
                  (src_sizes[1] == 1 && ZVOP_MATRIX_TYPE_CHANNEL(src_type) == 4));
        ALG_CHECK(src_sizes[2] == dst_sizes[2]);
    }
    return platform->PlateGrayEdge(src, dst, ctrl);
}
