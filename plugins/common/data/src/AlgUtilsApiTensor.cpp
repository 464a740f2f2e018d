// The flat tensor operators: matrix product, top-N, softmax, ROI align, transpose, reduction and
// the vision-language and DETR heads.
#include "plugins/common/data/AlgUtilsPlatform.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_matrix.h"

namespace {

// Axis order handed to ZVOP_Matrix_CheckStorageOrder. NCHW keeps dimensions 0 to 3 in their
// natural sequence, while NHWC below places dimension 1 last. VL_Fusion_Head uses the pair to find
// out how the box tensors are laid out.
const int32_t order_NCHW[4] = {0, 1, 2, 3};
const int32_t order_NHWC[4] = {0, 2, 3, 1};

// A and B must be valid 2-D matrices; entry 0 and the later entries name themselves differently.
int checkShape(zvop_matrix_t m, const char* validText, const char* ndimsText) {
    ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(m), validText);
    ALG_CHECK_TEXT(ZVOP_Matrix_Ndims(m) == 2, ndimsText);
    return 0;
}

// Inner dimension of A wholly active; remembers the active length of its outer dimension.
int checkA(zvop_matrix_t a, bool trans, int32_t* lenA) {
    int32_t start, length;
    const int inner = trans ? 0 : 1;
    ZVOP_Matrix_GetActiveRange(a, inner, &start, &length);
    if (trans)
        ALG_CHECK_TEXT(length == ZVOP_Matrix_Rows(a), "length == rowA");
    else
        ALG_CHECK_TEXT(length == ZVOP_Matrix_Cols(a), "length == colA");
    ALG_CHECK(start == 0);
    int32_t s, l;
    // 1 - inner selects the other of the two dimensions. Its start is not restricted, so a window
    // over the outer dimension of A is accepted.
    ZVOP_Matrix_GetActiveRange(a, 1 - inner, &s, &l);
    *lenA = l;
    return 0;
}

// Unlike A, B has to be active over its full extent in both dimensions, so nothing about its range
// needs to be handed back. Both branches demand the same thing; the transpose flag changes which
// dimension is tested first and which expression is reported.
int checkB(zvop_matrix_t b, bool trans) {
    int32_t startB, lenB, start, length;
    if (!trans) {
        ZVOP_Matrix_GetActiveRange(b, 0, &startB, &lenB);
        ZVOP_Matrix_GetActiveRange(b, 1, &start, &length);
        ALG_CHECK_TEXT(lenB == ZVOP_Matrix_Rows(b), "lenB == rowB");
        ALG_CHECK_TEXT(length == ZVOP_Matrix_Cols(b), "length == colB");
    } else {
        ZVOP_Matrix_GetActiveRange(b, 1, &startB, &lenB);
        ZVOP_Matrix_GetActiveRange(b, 0, &start, &length);
        ALG_CHECK_TEXT(lenB == ZVOP_Matrix_Cols(b), "lenB == colB");
        ALG_CHECK_TEXT(length == ZVOP_Matrix_Rows(b), "length == rowB");
    }
    ALG_CHECK(startB == 0);
    ALG_CHECK(start == 0);
    return 0;
}

template <typename Config>
int checkBatchRange(const Config* config, int32_t batch, int32_t act_start, int32_t act_length) {
    ALG_CHECK(config->batch_group_size >= 0 && config->batch_group_size <= batch);
    // Either both fields are 0, or the requested window lies inside the active range. With
    // act_start 2 and act_length 6 the window must end at or before 8: start 3 with 4 entries ends
    // at 7 and passes, start 3 with 6 entries ends at 9 and is refused.
    ALG_CHECK((config->batch_current == 0 && config->batch_start == 0) ||
              (config->batch_current > 0 && config->batch_start >= act_start &&
               config->batch_start + config->batch_current <= act_start + act_length));
    for (int i = 0; i < 10; ++i)
        ALG_CHECK_TEXT(config->reserved[i] == 0, "config->reserved[i] == 0");
    return 0;
}

}  // namespace

// Expands to several statements and declares the local variable platform, which the final call of
// the function uses. It therefore belongs at function scope, once per function, and can't be the
// unbraced body of an if. The null test comes before the lookup.
#define HANDLE_CHECK(h)                                 \
    ALG_CHECK_TEXT((h) != NULL, "handle != NULL");      \
    AlgUtilsPlatform* platform = algUtilsPlatformOf(h); \
    ALG_CHECK_TEXT(platform != NULL, "handle is a live operator handle")

// Evaluates rc once and passes a nonzero result up unchanged. The do/while wrapper makes it a
// single statement, so it can be used under an if without braces.
#define RETURN_IF(rc)           \
    do {                        \
        int r_ = (rc);          \
        if (r_ != 0) return r_; \
    } while (0)

extern "C" {

// Validates every pair of matrices before anything is computed, then hands the untouched arguments
// to the platform object. A and B may have equal counts, or one side may have a single matrix that
// is reused against the whole other list. matC must hold as many entries as the longer list.
int ZVIVS_ALG_Utils_MatrixMultiply(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* matA,
                                   uint32_t numA, zvop_matrix_t* matB, uint32_t numB,
                                   zvop_matrix_t* matC,
                                   const zvivs_alg_utils_matrix_multiply_param_tag* ctrl) {
    HANDLE_CHECK(handle);
    ALG_CHECK(matA != NULL);
    ALG_CHECK(matB != NULL);
    ALG_CHECK(matC != NULL);
    ALG_CHECK_TEXT(ctrl != NULL, "ctrl != NULL");
    // Rules out lists that can't be paired, such as 2 against 3. Accepted are 1 against 3, 3
    // against 1 and 3 against 3.
    ALG_CHECK(numA == 1 || numB == 1 || numA == numB);
    ALG_CHECK(numA > 0 && numA <= 1024);
    ALG_CHECK(numB > 0 && numB <= 1024);
    ALG_CHECK(ctrl->transA == 0 || ctrl->transA == 1);
    ALG_CHECK(ctrl->transB == 0 || ctrl->transB == 1);
    for (int i = 0; i < 4; ++i) ALG_CHECK_TEXT(ctrl->reserved[i] == 0, "ctrl->reserved[i] == 0");
    const bool tA = ctrl->transA == 1, tB = ctrl->transB == 1;
    int32_t lenA = 0;
    // Entry 0 of both lists is checked ahead of the loop, because it takes part in the first pair
    // whatever the counts are. This also sets lenA before the first output is compared with it.
    RETURN_IF(
        checkShape(matA[0], "ZVOP_Matrix_Is_Valid(matA[0])", "ZVOP_Matrix_Ndims(matA[0]) == 2"));
    RETURN_IF(
        checkShape(matB[0], "ZVOP_Matrix_Is_Valid(matB[0])", "ZVOP_Matrix_Ndims(matB[0]) == 2"));
    RETURN_IF(checkA(matA[0], tA, &lenA));
    RETURN_IF(checkB(matB[0], tB));
    const uint32_t n = numA > numB ? numA : numB;
    uint32_t ia = 0, ib = 0;
    // The index of the longer list advances while a single-entry list stays at 0; with equal
    // counts both advance. For numA 1 and numB 3 the pairs are (0,0), (0,1), (0,2), and lenA keeps
    // the value taken from matA[0]. An entry is checked when its index is reached, so a reused
    // matrix is not checked again.
    for (uint32_t i = 0; i < n; ++i) {
        if (i > 0) {
            if (numA >= numB) {
                ++ia;
                RETURN_IF(checkShape(matA[ia], "ZVOP_Matrix_Is_Valid(matA[ia])",
                                     "ZVOP_Matrix_Ndims(matA[ia]) == 2"));
                RETURN_IF(checkA(matA[ia], tA, &lenA));
            }
            if (numB >= numA) {
                ++ib;
                RETURN_IF(checkShape(matB[ib], "ZVOP_Matrix_Is_Valid(matB[ib])",
                                     "ZVOP_Matrix_Ndims(matB[ib]) == 2"));
                RETURN_IF(checkB(matB[ib], tB));
            }
        }
        const int rowA = ZVOP_Matrix_Rows(matA[ia]), colA = ZVOP_Matrix_Cols(matA[ia]);
        const int rowB = ZVOP_Matrix_Rows(matB[ib]), colB = ZVOP_Matrix_Cols(matB[ib]);
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(matC[i]), "ZVOP_Matrix_Is_Valid(matC[i])");
        ALG_CHECK_TEXT(ZVOP_Matrix_Ndims(matC[i]) == 2, "ZVOP_Matrix_Ndims(matC[i]) == 2");
        const int rowC = ZVOP_Matrix_Rows(matC[i]), colC = ZVOP_Matrix_Cols(matC[i]);
        int32_t startC, lenC;
        // The active rows of C must match the active outer length of A, since one output row
        // belongs to one row (or column, when transposed) of A. The columns of C must be active in
        // full, as B is.
        ZVOP_Matrix_GetActiveRange(matC[i], 0, &startC, &lenC);
        ALG_CHECK(lenC == lenA);
        ZVOP_Matrix_GetActiveRange(matC[i], 1, &startC, &lenC);
        ALG_CHECK(startC == 0);
        ALG_CHECK(lenC == colC);
        // Shape rule of the product after the transpose flags are applied. With A 8x512, transA 0,
        // B 1000x512 and transB 1, C must be 8x1000 and the inner lengths are 512 and 512. These
        // tests use full sizes, not active lengths.
        ALG_CHECK((ctrl->transA == 0 ? rowA : colA) == rowC);
        ALG_CHECK((ctrl->transB == 0 ? colB : rowB) == colC);
        ALG_CHECK((ctrl->transA == 0 ? colA : rowA) == (ctrl->transB == 0 ? rowB : colB));
    }
    return platform->MatrixMultiply(matA, numA, matB, numB, matC, ctrl);
}

// Checks that the inputs can be treated as one tensor joined along dimension 1, that the splits
// divide that dimension, and that result_mat can hold a row for every batch and split. The rows
// are read back with ZVIVS_ALG_Utils_TopN_result. aux is forwarded without being looked at.
int ZVIVS_ALG_Utils_TopN_process(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* in_data,
                                 uint32_t in_num, uint32_t split_num, const uint32_t* split_array,
                                 const uint32_t* top_number, const float* aux,
                                 zvop_matrix_t result_mat) {
    HANDLE_CHECK(handle);
    ALG_CHECK(in_num > 0 && in_num <= 1024);
    ALG_CHECK(split_num <= 1024);
    ALG_CHECK(in_data != NULL);
    uint64_t total_s1 = 0;
    for (uint32_t i = 0; i < in_num; ++i) {
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(in_data[i]), "ZVOP_Matrix_Is_Valid(in_data[i])");
        ALG_CHECK_TEXT(ZVOP_Matrix_Ndims(in_data[i]) <= 4 && ZVOP_Matrix_Ndims(in_data[i]) >= 2,
                       "ZVOP_Matrix_Ndims(in_data[i]) <= 4 && ZVOP_Matrix_Ndims(in_data[i]) >= 2");
        // Dimension 1 may differ between inputs, so its sizes are added up, in 64 bits because
        // there can be 1024 of them.
        total_s1 += static_cast<uint64_t>(ZVOP_Matrix_Size(in_data[i], 1));
    }
    int32_t start, s0;
    ZVOP_Matrix_GetActiveRange(in_data[0], 0, &start, &s0);
    ALG_CHECK(start == 0);
    // The first input sets the reference for the active length of dimension 0 and for the sizes of
    // dimensions 2 and 3. The loop below holds the remaining inputs to it.
    const int s2 = ZVOP_Matrix_Size(in_data[0], 2), s3 = ZVOP_Matrix_Size(in_data[0], 3);
    for (uint32_t i = 1; i < in_num; ++i) {
        int32_t h;
        ZVOP_Matrix_GetActiveRange(in_data[i], 0, &start, &h);
        ALG_CHECK(start == 0);
        ALG_CHECK(s0 == h);
        ALG_CHECK_TEXT(s2 == ZVOP_Matrix_Size(in_data[i], 2),
                       "s2 == ZVOP_Matrix_Size(in_data[i], 2)");
        ALG_CHECK_TEXT(s3 == ZVOP_Matrix_Size(in_data[i], 3),
                       "s3 == ZVOP_Matrix_Size(in_data[i], 3)");
    }
    // With 0 or 1 splits the array isn't read here, so it may be null as far as these checks go.
    // Otherwise the entries must be positive, which also keeps the divisor of the modulo below
    // from being zero.
    if (split_num > 1) {
        ALG_CHECK(split_array != NULL);
        uint64_t total_split = 0;
        for (uint32_t i = 0; i < split_num; ++i) {
            ALG_CHECK_TEXT(split_array[i] > 0, "split_array[i] > 0");
            total_split += split_array[i];
        }
        // The split pattern must fit a whole number of times into the joined dimension 1. Splits
        // of 2 and 4 add up to 6, so a total of 18 passes and 20 is refused.
        ALG_CHECK(total_s1 % total_split == 0);
    }
    // A count of 0 is treated as one split for sizing, so top_number needs at least one entry even
    // then. The platform call still receives the original split_num.
    const uint32_t splits = split_num == 0 ? 1 : split_num;
    ALG_CHECK(top_number != NULL);
    uint32_t max_top_num = 0;
    for (uint32_t i = 0; i < splits; ++i) {
        ALG_CHECK_TEXT(top_number[i] > 0, "top_number[i] > 0");
        if (top_number[i] > max_top_num) max_top_num = top_number[i];
    }
    ALG_CHECK(ZVOP_Matrix_Is_Valid(result_mat));
    ALG_CHECK(ZVOP_Matrix_Ndims(result_mat) == 2);
    // A result row has to hold four header integers plus an index and a score for each of the top
    // entries. The largest request decides, since all rows share one width: for a top count of 5
    // that is 5 * 8 + 16 = 56 bytes.
    ALG_CHECK_TEXT(
        static_cast<uint64_t>(static_cast<unsigned>(ZVOP_Matrix_Size(result_mat, 1)) *
                              static_cast<unsigned>(ZVOP_Matrix_ElementSize(result_mat))) >=
            static_cast<uint64_t>(max_top_num) * (sizeof(int) + sizeof(float)) + 4 * sizeof(int),
        "(unsigned)ZVOP_Matrix_Size(result_mat, 1) * ZVOP_Matrix_ElementSize(result_mat) >= "
        "max_top_num * "
        "(sizeof(int) + sizeof(float)) + 4 * sizeof(int)");
    // One row is needed per batch entry and split, for example 8 active entries with 3 splits need
    // 24 rows.
    ALG_CHECK_TEXT(static_cast<uint64_t>(static_cast<unsigned>(ZVOP_Matrix_Size(result_mat, 0))) >=
                       static_cast<uint64_t>(s0) * splits,
                   "(unsigned)ZVOP_Matrix_Size(result_mat, 0) >= s0 * split_num");
    return platform->TopN(in_data, in_num, split_num, split_array, top_number, aux, result_mat);
}

// Looks up one batch and split in a matrix filled by the top-N operator, by a linear scan that
// stops at the first match. The returned pointers point into the matrix itself, so they are usable
// only while its memory stays in place and unchanged. No operator handle is needed.
int ZVIVS_ALG_Utils_TopN_result(zvop_matrix_t result_mat, int32_t batch_index, int32_t split_index,
                                int32_t* topNumber, const float** topValues,
                                const int32_t** topIndex) {
    ALG_CHECK(ZVOP_Matrix_Is_Valid(result_mat));
    ALG_CHECK(topNumber != NULL);
    ALG_CHECK(topValues != NULL);
    ALG_CHECK(topIndex != NULL);
    int32_t start = 0, num = 0;
    int s32Ret = ZVOP_Matrix_GetActiveRange(result_mat, 0, &start, &num);
    ALG_CHECK(s32Ret == 0 && num > 0);
    for (int32_t r = 0; r < num; ++r) {
        const auto* row = static_cast<const int32_t*>(ZVOP_Matrix_Ptr(result_mat, r, 0));
        // Word 0 holds the batch index, word 1 the split index and word 2 the entry count; the
        // indices start at word 4 and the scores follow directly after them. With a count of 5,
        // indices occupy words 4 to 8 and scores words 9 to 13. Because the scores start right
        // after the actual count, their position differs between rows. A row without a pointer is
        // skipped.
        if (!row || row[0] != batch_index || row[1] != split_index) continue;
        *topNumber = row[2];
        *topIndex = row + 4;
        *topValues = reinterpret_cast<const float*>(row + 4 + row[2]);
        return 0;
    }
    // Reached when no active row carries the requested pair. The three outputs have not been
    // written in this case, so the caller has to look at the return value first.
    ALG_LOGE("can't find the batchIndex:%d splitIndex:%d form mat:%p\n", batch_index, split_index,
             result_mat);
    return ZVOP_EFAIL;
}

// Requires each src and dst pair to be valid and of identical shape, with at most four dimensions,
// and then forwards the call. Element types are not compared here.
int ZVIVS_ALG_Utils_Approximate_SoftMax(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src,
                                        uint32_t num, zvop_matrix_t* dst, int32_t axis,
                                        int32_t mode) {
    HANDLE_CHECK(handle);
    ALG_CHECK(src != NULL);
    ALG_CHECK(dst != NULL);
    ALG_CHECK_TEXT(
        mode >= 0 && mode <= 2,
        "mode == ZVIVS_ALG_UTILS_SOFTMAX_EXACT_EXPF || mode == "
        "ZVIVS_ALG_UTILS_SOFTMAX_APPRO_N256 || mode == ZVIVS_ALG_UTILS_SOFTMAX_APPRO_POW2");
    ALG_CHECK(num > 0 && num <= 1024);
    for (uint32_t i = 0; i < num; ++i) {
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(src[i]), "ZVOP_Matrix_Is_Valid(src[i])");
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(dst[i]), "ZVOP_Matrix_Is_Valid(dst[i])");
        const int ndim = ZVOP_Matrix_Ndims(src[i]);
        ALG_CHECK(ndim <= 4);
        ALG_CHECK_TEXT(ZVOP_Matrix_Ndims(dst[i]) == ndim, "ZVOP_Matrix_Ndims(dst[i]) == ndim");
        // The single axis applies to the whole list but is tested against the rank of each pair. A
        // list mixing 4-D and 2-D tensors thus can't use axis 2 or 3.
        ALG_CHECK(axis < ndim && axis >= 0);
        for (int j = 0; j < ndim; ++j)
            ALG_CHECK_TEXT(ZVOP_Matrix_Size(src[i], j) == ZVOP_Matrix_Size(dst[i], j),
                           "ZVOP_Matrix_Size(src[i], j) == ZVOP_Matrix_Size(dst[i], j)");
    }
    return platform->Approximate_SoftMax(src, num, dst, axis, mode);
}

// src carries no count: two entries are read, so the caller must supply an array of at least two.
// The first must be 4-D and the second have two or more dimensions, and both, like dst, must be
// 32-bit float.
int ZVIVS_ALG_Utils_RoiAlign(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src, zvop_matrix_t dst,
                             const zvivs_alg_utils_roialign_param_tag* roi_align_param) {
    HANDLE_CHECK(handle);
    ALG_CHECK(src != NULL);
    ALG_CHECK(dst != NULL);
    ALG_CHECK(ZVOP_Matrix_Is_Valid(src[0]));
    ALG_CHECK(ZVOP_Matrix_Is_Valid(src[1]));
    ALG_CHECK(ZVOP_Matrix_Is_Valid(dst));
    ALG_CHECK_TEXT(roi_align_param != NULL, "roi_align_param != NULL");
    ALG_CHECK(4 == ZVOP_Matrix_Ndims(src[0]));
    ALG_CHECK(2 <= ZVOP_Matrix_Ndims(src[1]));
    ALG_CHECK(ZVOP_MATRIX_32F == ZVOP_Matrix_Type(src[0]));
    ALG_CHECK(ZVOP_MATRIX_32F == ZVOP_Matrix_Type(src[1]));
    ALG_CHECK(ZVOP_MATRIX_32F == ZVOP_Matrix_Type(dst));
    // Both limits are exclusive, so a pooled side may be 1 to 56. The scale below must lie
    // strictly between 0 and 1, which means exactly 1.0 is refused. A sampling ratio of 0 is
    // accepted besides the positive values below 10.
    ALG_CHECK(roi_align_param->pooled_h > 0 && roi_align_param->pooled_h < 57);
    ALG_CHECK(roi_align_param->pooled_w > 0 && roi_align_param->pooled_w < 57);
    ALG_CHECK(roi_align_param->spatial_scale > 0 && roi_align_param->spatial_scale < 1);
    ALG_CHECK(roi_align_param->sampling_ratio == 0 ||
              (roi_align_param->sampling_ratio > 0 && roi_align_param->sampling_ratio < 10));
    return platform->RoiAlign(src, dst, roi_align_param);
}

// One axis array serves all matrices in the list. Source and destination must agree in rank and
// type, and elements must be 4 bytes wide, whatever their type.
int ZVIVS_ALG_Utils_TransPose(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src, uint32_t num,
                              zvop_matrix_t* dst, const uint32_t* axis) {
    HANDLE_CHECK(handle);
    ALG_CHECK(src != NULL);
    ALG_CHECK(axis != NULL);
    ALG_CHECK(dst != NULL);
    ALG_CHECK(num > 0 && num <= 1024);
    for (uint32_t i = 0; i < num; ++i) {
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(src[i]), "ZVOP_Matrix_Is_Valid(src[i])");
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(dst[i]), "ZVOP_Matrix_Is_Valid(dst[i])");
        const int ndim = ZVOP_Matrix_Ndims(src[i]);
        ALG_CHECK(ndim > 0 && ndim <= 4);
        // As many axis entries are read as the source has dimensions, so the array must be at
        // least as long as the highest rank in the list. For a 3-D source, axis[0] to axis[2] are
        // read and each must be below 3.
        for (int j = 0; j < ndim; ++j)
            ALG_CHECK_TEXT(axis[j] < static_cast<uint32_t>(ndim), "axis[j] < (ivs_uint32_t)ndim");
        ALG_CHECK_TEXT(ZVOP_Matrix_Ndims(dst[i]) == ndim, "ZVOP_Matrix_Ndims(dst[i]) == ndim");
        ALG_CHECK_TEXT(ZVOP_Matrix_Type(dst[i]) == ZVOP_Matrix_Type(src[i]),
                       "ZVOP_Matrix_Type(dst[i]) == ZVOP_Matrix_Type(src[i])");
        ALG_CHECK_TEXT(4 == ZVOP_Matrix_ElementSize(src[i]),
                       "4 == ZVOP_Matrix_ElementSize(src[i])");
    }
    return platform->Transpose(src, num, dst, axis);
}

// Reduces along one axis, or along that axis and all later ones when use_multi_axis is 1. Most
// checks here concern memory layout: where the source may have gaps between rows, and that the
// destination is packed. Further checks cover the destination shape and whether its type can
// represent the reduced length.
int ZVIVS_ALG_Utils_Reduce(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* ssrc, uint32_t num,
                           zvop_matrix_t* dst, const zvivs_alg_utils_reduce_param_tag* ctrl) {
    HANDLE_CHECK(handle);
    ALG_CHECK(ssrc != NULL);
    ALG_CHECK(dst != NULL);
    ALG_CHECK_TEXT(ctrl != NULL, "ctrl != NULL");
    ALG_CHECK(num > 0 && num <= 1024);
    ALG_CHECK_TEXT(ctrl->mode <= 3,
                   "ctrl->mode == ZVIVS_ALG_UTILS_REDUCE_ARG_MAX || ctrl->mode == "
                   "ZVIVS_ALG_UTILS_REDUCE_ARG_MIN || ctrl->mode == ZVIVS_ALG_UTILS_REDUCE_MAX || "
                   "ctrl->mode == ZVIVS_ALG_UTILS_REDUCE_MIN");
    ALG_CHECK(ctrl->select_last_index == 0 || ctrl->select_last_index == 1);
    ALG_CHECK(ctrl->use_multi_axis == 0 || ctrl->use_multi_axis == 1);
    const bool multi = ctrl->use_multi_axis == 1;
    for (uint32_t i = 0; i < num; ++i) {
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(ssrc[i]), "ZVOP_Matrix_Is_Valid(ssrc[i])");
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(dst[i]), "ZVOP_Matrix_Is_Valid(dst[i])");
        const int src_ndim = ZVOP_Matrix_Ndims(ssrc[i]), dst_ndim = ZVOP_Matrix_Ndims(dst[i]);
        const int32_t* src_sizes = ZVOP_Matrix_Sizes(ssrc[i]);
        const int32_t* src_steps = ZVOP_Matrix_Steps(ssrc[i]);
        const int32_t* dst_sizes = ZVOP_Matrix_Sizes(dst[i]);
        const int32_t* dst_steps = ZVOP_Matrix_Steps(dst[i]);
        int32_t start, length, src_length;
        // src_length keeps the active length of dimension 0 for the destination size check near
        // the end; start and length are overwritten by the later queries.
        ZVOP_Matrix_GetActiveRange(ssrc[i], 0, &start, &src_length);
        ALG_CHECK(start == 0);
        // A 2-D source reduced along one axis may have fewer active columns than its full width,
        // as long as they begin at 0. In the other cases with more than one dimension, the
        // dimensions after the first must be active in full.
        if (src_ndim == 2 && !multi) {
            ZVOP_Matrix_GetActiveRange(ssrc[i], 1, &start, &length);
            ALG_CHECK(start == 0);
        } else if (src_ndim > 1) {
            for (int j = 1; j < src_ndim; ++j) {
                ZVOP_Matrix_GetActiveRange(ssrc[i], j, &start, &length);
                ALG_CHECK(length == src_sizes[j]);
            }
            if (src_ndim >= 3) {
                bool seenAxis = false;
                // Walks from the innermost pair of dimensions outwards. Dimension j is dense when
                // the next one fills its step exactly: a 2x3x4 float tensor with steps 48, 16, 4
                // gives 4 * 4 = 16 and 3 * 16 = 48, so there is no padding. The product is taken
                // in 64 bits to avoid overflow.
                for (int j = src_ndim - 2; j >= 0; --j) {
                    const bool dense =
                        static_cast<int64_t>(src_sizes[j + 1]) * src_steps[j + 1] == src_steps[j];
                    if (multi) {
                        // Multi-axis mode allows no gap at any level, so for three or more
                        // dimensions the source must be one contiguous block.
                        ALG_CHECK_TEXT(dense,
                                       "src_sizes[j + 1] * src_steps[j + 1] == src_steps[j]");
                        continue;
                    }
                    if (dense) continue;
                    // The innermost gap must be at the reduced axis; a further one only where j +
                    // axis is 1.
                    ALG_CHECK_TEXT(seenAxis ? j + ctrl->axis == 1 : j == ctrl->axis,
                                   "src_sizes[j + 1] * src_steps[j + 1] == src_steps[j]");
                    // Once the gap at the reduced axis has been seen, one more can pass only for
                    // axis 1 at j 0. For axis 2 the later values of j are 1 and 0, giving sums of
                    // 3 and 2, so a second gap is refused.
                    seenAxis = true;
                }
            } else if (multi && ctrl->axis == 0) {
                // Reducing a 2-D source over both dimensions treats it as one run of elements, so
                // there may be no padding between its rows.
                ALG_CHECK(src_sizes[1] * src_steps[1] == src_steps[0]);
            }
        }
        // The destination has to be packed from its last dimension up to dimension 1. The step of
        // dimension 0 is not compared, so with two or more dimensions padding between the
        // outermost rows is accepted.
        if (dst_ndim > 1) {
            ZVOP_Matrix_GetActiveRange(dst[i], 0, &start, &length);
            ALG_CHECK(start == 0);
            for (int j = dst_ndim - 1; j >= 1; --j) {
                ZVOP_Matrix_GetActiveRange(dst[i], j, &start, &length);
                ALG_CHECK(length == dst_sizes[j]);
                if (j == dst_ndim - 1)
                    ALG_CHECK_TEXT(ZVOP_Matrix_ElementSize(dst[i]) == dst_steps[j],
                                   "ZVOP_Matrix_ElementSize(dst[i]) == dst_steps[j]");
                else
                    ALG_CHECK(dst_sizes[j + 1] * dst_steps[j + 1] == dst_steps[j]);
            }
        } else {
            ALG_CHECK_TEXT(ZVOP_Matrix_ElementSize(dst[i]) == dst_steps[0],
                           "ZVOP_Matrix_ElementSize(dst[i]) == dst_steps[0]");
        }
        // This bound has to hold before the axis is used to index src_sizes below.
        ALG_CHECK(ctrl->axis >= 0 && ctrl->axis < src_ndim);
        int64_t sum_size = 1;
        // Counts the elements folded into one result and fixes the rank of the destination. For a
        // source of 8x3x4x5 and axis 2, multi-axis mode gives rank 2 and 4 * 5 = 20 elements,
        // single-axis mode gives rank 3 and 4 elements. Multi-axis with axis 0 folds all 480 and
        // needs a 1-D destination.
        if (multi) {
            if (ctrl->axis == 0)
                ALG_CHECK(dst_ndim == 1);
            else
                ALG_CHECK(dst_ndim == ctrl->axis);
            for (int j = ctrl->axis; j < src_ndim; ++j) sum_size *= src_sizes[j];
        } else {
            ALG_CHECK(src_ndim == dst_ndim + 1);
            sum_size = src_sizes[ctrl->axis];
        }
        // Limits the reduced length by what a narrow destination type can count, as an index
        // result must fit in it. The mode is not consulted, so reducing 300 elements into an 8U
        // destination is refused for maximum and minimum values as well. Other types have no limit
        // here.
        const uint32_t dt = static_cast<uint32_t>(ZVOP_Matrix_Type(dst[i]));
        if (dt == ZVOP_MATRIX_8U) ALG_CHECK(sum_size <= 255);
        if (dt == ZVOP_MATRIX_8S) ALG_CHECK(sum_size <= 127);
        if (dt == ZVOP_MATRIX_16S) ALG_CHECK(sum_size <= 32768);
        if (dt == ZVOP_MATRIX_16U) ALG_CHECK(sum_size <= 65535);
        if (multi) {
            // With a nonzero axis, dimension 0 survives, so the destination needs room for the
            // active source rows. With axis 0 there is a single result, and one active element is
            // enough.
            if (ctrl->axis != 0) {
                ALG_CHECK(dst_sizes[0] >= src_length);
            } else {
                ZVOP_Matrix_GetActiveRange(dst[i], 0, &start, &length);
                ALG_CHECK(length >= 1);
            }
            for (int j = 1; j < dst_ndim; ++j) ALG_CHECK(src_sizes[j] == dst_sizes[j]);
        } else {
            // Picks the first dimension that survives the reduction: dimension 1 when axis 0 is
            // removed, otherwise dimension 0. Its active length must fit into dimension 0 of the
            // destination, which may be larger.
            ZVOP_Matrix_GetActiveRange(ssrc[i], ctrl->axis == 0 && src_ndim > 1 ? 1 : 0, &start,
                                       &length);
            ALG_CHECK(length <= dst_sizes[0]);
            // The comparison adds 1 to the source index from the reduced axis onwards, skipping
            // the removed dimension. For a source of 8x3x4x5 and axis 2, destination dimension 1
            // is matched with source dimension 1 (3) and destination dimension 2 with source
            // dimension 3 (5).
            for (int j = 1; j < dst_ndim; ++j)
                ALG_CHECK(src_sizes[j + (j >= ctrl->axis)] == dst_sizes[j]);
        }
    }
    return platform->Reduce(ssrc, num, dst, ctrl);
}

// Takes layer_num logits, box and anchor tensors as parallel arrays. Layer 0 supplies the batch
// size, data type, active range and box layout, and later layers must agree with it. aux1 and aux2
// are forwarded without any check.
int ZVIVS_ALG_Utils_VL_Fusion_Head(ZVIVS_ALG_UTILS_HANDLE handle, const void* configRecord,
                                   zvop_matrix_t* dot_product_logits, void* aux1,
                                   zvop_matrix_t* box_regression, void* aux2, zvop_matrix_t* anchor,
                                   uint32_t layer_num, zvop_matrix_t result) {
    HANDLE_CHECK(handle);
    ALG_CHECK_TEXT(configRecord != NULL, "config != NULL");
    ALG_CHECK(dot_product_logits != NULL);
    ALG_CHECK(box_regression != NULL);
    ALG_CHECK(anchor != NULL);
    ALG_CHECK(layer_num > 0 && layer_num <= 32);
    ALG_CHECK(ZVOP_Matrix_Is_Valid(result));
    // The record arrives as an untyped pointer, so the caller must make sure that it really points
    // to this config struct.
    const auto* config = static_cast<const zvivs_alg_utils_vl_fusion_head_config_t*>(configRecord);
    int32_t act_start = 0, act_length = 0, batch = 0;
    uint32_t data_type = 0;
    int data_order = 0;
    for (uint32_t i = 0; i < layer_num; ++i) {
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(dot_product_logits[i]) == 1,
                       "ZVOP_Matrix_Is_Valid(dot_product_logits[i]) == 1");
        const int nd = ZVOP_Matrix_Ndims(dot_product_logits[i]);
        ALG_CHECK_TEXT(nd == 3 || nd == 4,
                       "ZVOP_Matrix_Ndims(dot_product_logits[i]) == 3 || "
                       "ZVOP_Matrix_Ndims(dot_product_logits[i]) == 4");
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(box_regression[i]) == 1,
                       "ZVOP_Matrix_Is_Valid(box_regression[i]) == 1");
        ALG_CHECK_TEXT(ZVOP_Matrix_Ndims(box_regression[i]) == 4,
                       "ZVOP_Matrix_Ndims(box_regression[i]) == 4");
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(anchor[i]) == 1,
                       "ZVOP_Matrix_Is_Valid(anchor[i]) == 1");
        ALG_CHECK_TEXT(ZVOP_Matrix_Ndims(anchor[i]) == 2, "ZVOP_Matrix_Ndims(anchor[i]) == 2");
        ALG_CHECK_TEXT(ZVOP_Matrix_Size(anchor[i], 0) % 4 == 0,
                       "ZVOP_Matrix_Size(anchor[i], 0) % 4 == 0");
        if (i == 0) {
            data_type = static_cast<uint32_t>(ZVOP_Matrix_Type(dot_product_logits[0]));
            // The first layer must have exactly the 32-bit float type. Later layers are compared
            // by base type only.
            ALG_CHECK(data_type == ZVOP_MATRIX_32F);
            ALG_CHECK_TEXT(
                ZVOP_Matrix_GetActiveRange(dot_product_logits[i], 0, &act_start, &act_length) == 0,
                "ZVOP_Matrix_GetActiveRange(dot_product_logits[i], 0, &act_start, &act_length) == "
                "0");
            batch = ZVOP_Matrix_Size(dot_product_logits[0], 0);
            // Stores 1 for NCHW, 2 for NHWC and 0 for neither, which is refused. NCHW is tried
            // first, so a tensor accepted by both orders counts as NCHW, and the later layers are
            // then tested against that order.
            data_order = ZVOP_Matrix_CheckStorageOrder(box_regression[0], order_NCHW)   ? 1
                         : ZVOP_Matrix_CheckStorageOrder(box_regression[0], order_NHWC) ? 2
                                                                                        : 0;
            ALG_CHECK(data_order == 1 || data_order == 2);
        } else {
            ALG_CHECK_TEXT(ZVOP_Matrix_Size(dot_product_logits[i], 0) == batch,
                           "ZVOP_Matrix_Size(dot_product_logits[i], 0) == batch");
            ALG_CHECK_TEXT(ZVOP_MATRIX_TYPE_BASE(data_type) ==
                               ZVOP_MATRIX_TYPE_BASE(ZVOP_Matrix_Type(dot_product_logits[i])),
                           "ZVOP_MATRIX_TYPE_BASE(data_type) == "
                           "ZVOP_MATRIX_TYPE_BASE(ZVOP_Matrix_Type(dot_product_logits[i]))");
            int32_t act_start_1, act_length_1;
            ALG_CHECK_TEXT(ZVOP_Matrix_GetActiveRange(dot_product_logits[i], 0, &act_start_1,
                                                      &act_length_1) == 0,
                           "ZVOP_Matrix_GetActiveRange(dot_product_logits[i], 0, &act_start_1, "
                           "&act_length_1) == 0");
            // The batch window must be the same in all layers, because the group and window checks
            // after the loop use the values from layer 0.
            ALG_CHECK(act_start == act_start_1 && act_length == act_length_1);
            if (data_order == 1)
                ALG_CHECK_TEXT(ZVOP_Matrix_CheckStorageOrder(box_regression[i], order_NCHW),
                               "ZVOP_Matrix_CheckStorageOrder(box_regression[i], order_NCHW)");
            else
                ALG_CHECK_TEXT(ZVOP_Matrix_CheckStorageOrder(box_regression[i], order_NHWC),
                               "ZVOP_Matrix_CheckStorageOrder(box_regression[i], order_NHWC)");
        }
    }
    ALG_CHECK(config->nms_all >= 0.0f);
    ALG_CHECK(config->orig_width > 0 && config->orig_height > 0 && config->net_width > 0 &&
              config->net_height > 0);
    ALG_CHECK(config->classes >= 1);
    ALG_CHECK(config->thresh != NULL);
    ALG_CHECK(config->maxObjectNum >= 1);
    RETURN_IF(checkBatchRange(config, act_length, act_start, act_length));
    ALG_CHECK(ZVOP_Matrix_Ndims(result) == 2);
    // A group size of 0 means one group covering all active entries. The count is rounded up: 10
    // entries in groups of 4 give (10 + 3) / 4 = 3 groups, so with maxObjectNum 100 the result
    // needs 300 rows. The G > 0 test avoids a division by zero when nothing is active.
    const int32_t G = config->batch_group_size ? config->batch_group_size : act_length;
    const int64_t group_num = G > 0 ? (act_length + G - 1) / G : 0;
    ALG_CHECK_TEXT(ZVOP_Matrix_Rows(result) >= config->maxObjectNum * group_num,
                   "ZVOP_Matrix_Rows(result) >= config->maxObjectNum * group_num");
    // Empties the active row range so that rows from an earlier run don't count as results of this
    // one. This happens after the last check, so a call refused by a check leaves the range as it
    // was.
    ZVOP_Matrix_SetActiveRange(result, 0, 0, 0);
    return platform->VL_Fusion_Head(configRecord, dot_product_logits, aux1, box_regression, aux2,
                                    anchor, layer_num, result);
}

// Single-level counterpart of VL_Fusion_Head: one class, one box and one score tensor in place of
// layer arrays, with the same config, batch window and result size rules. Classes must be 32-bit
// integers, boxes and scores 32-bit floats.
int ZVIVS_ALG_Utils_Detr(ZVIVS_ALG_UTILS_HANDLE handle, const void* configRecord, zvop_matrix_t cls,
                         zvop_matrix_t box, zvop_matrix_t cls_score, zvop_matrix_t result) {
    HANDLE_CHECK(handle);
    ALG_CHECK_TEXT(configRecord != NULL, "config != NULL");
    ALG_CHECK(cls != NULL);
    ALG_CHECK(box != NULL);
    ALG_CHECK(cls_score != NULL);
    ALG_CHECK(ZVOP_Matrix_Is_Valid(result));
    ALG_CHECK(ZVOP_Matrix_Is_Valid(cls) == 1);
    ALG_CHECK(ZVOP_Matrix_Ndims(cls) >= 2);
    ALG_CHECK(ZVOP_Matrix_Is_Valid(box) == 1);
    ALG_CHECK(ZVOP_Matrix_Ndims(box) >= 3);
    ALG_CHECK(ZVOP_Matrix_Is_Valid(cls_score) == 1);
    ALG_CHECK(ZVOP_Matrix_Ndims(cls_score) >= 2);
    const int cls_data_type = ZVOP_Matrix_Type(cls), box_data_type = ZVOP_Matrix_Type(box),
              cls_score_data_type = ZVOP_Matrix_Type(cls_score);
    ALG_CHECK(cls_data_type == ZVOP_MATRIX_32S);
    ALG_CHECK(box_data_type == ZVOP_MATRIX_32F);
    ALG_CHECK(cls_score_data_type == ZVOP_MATRIX_32F);
    const auto* config = static_cast<const zvivs_alg_utils_detr_config_t*>(configRecord);
    ALG_CHECK(config->nms_all >= 0.0f);
    ALG_CHECK(config->orig_width > 0 && config->orig_height > 0 && config->net_width > 0 &&
              config->net_height > 0);
    ALG_CHECK(config->classes >= 1);
    ALG_CHECK(config->thresh != NULL);
    int32_t act_start = 0, act_length = 0;
    // The batch window is taken from the class tensor alone; the group and row calculations below
    // rest on it.
    ALG_CHECK(ZVOP_Matrix_GetActiveRange(cls, 0, &act_start, &act_length) == 0);
    ALG_CHECK(config->maxObjectNum >= 1);
    RETURN_IF(checkBatchRange(config, act_length, act_start, act_length));
    ALG_CHECK(ZVOP_Matrix_Ndims(result) == 2);
    // Same rounding as in VL_Fusion_Head: 5 active entries in groups of 2 make 3 groups, and the
    // result needs maxObjectNum rows for each of them.
    const int32_t G = config->batch_group_size ? config->batch_group_size : act_length;
    const int64_t group_num = G > 0 ? (act_length + G - 1) / G : 0;
    ALG_CHECK_TEXT(ZVOP_Matrix_Rows(result) >= config->maxObjectNum * group_num,
                   "ZVOP_Matrix_Rows(result) >= config->maxObjectNum * group_num");
    // Clears the active rows once all checks have passed, so the operator starts with an empty
    // result.
    ZVOP_Matrix_SetActiveRange(result, 0, 0, 0);
    return platform->Detr(configRecord, cls, box, cls_score, result);
}

}  // extern "C"
