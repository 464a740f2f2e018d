// Reduction of the portable unit: the position or value of the largest or smallest element along
// one axis (or the axis and every later one as one line), one line reducer per source and
// destination type. Comparisons are made in the source type; floating-point comparisons are
// ordered, so NaN never replaces the kept extreme.
#define KV_SOURCE_NAME "src/algutils/acc_unit/c/Reduce_c"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/KernelCommon.h"
#include "plugins/common/kernels/src/KernelRows.h"

namespace {

// Turns each source and destination pair into lines that reduceLines can scan without knowing the
// matrix layout. Reduce_c hands each pair to reducePair, which checks types and axis and folds the
// dimensions into one Shape; two nested switches then fix the source type and the destination
// type. Shape is filled once per pair and only read afterwards. Results are written densely, outer
// x inner of them, and the destination's active range is set last, once the reduction has
// succeeded.
struct Shape {
    // The products of the sizes before, at and after the axis. A packed 2 x 3 x 4 source reduced
    // on axis 1 gives outer 2, len 3, inner 4, lineStep 4 and outerStep 12.
    int64_t outer, len, inner;
    int64_t lineStep;   // elements between consecutive elements of a line
    int64_t outerStep;  // elements between consecutive outer blocks
};

// Integers narrow as stored; floats to integers saturate (NaN gives 0).
template <typename D, typename S>
inline D convert(S v) {
    // Converting an out-of-range float to an integer is undefined in C++, so the limits are
    // applied before the cast. For uint8_t, 300.7 gives 255, -3.2 gives 0 and 12.9 gives 12.
    if constexpr (std::is_floating_point<S>::value && !std::is_floating_point<D>::value) {
        if (std::isnan(v)) return 0;
        // A double holds the int32_t limits exactly, while a float would round 2147483647 up to
        // 2147483648.
        const double d = static_cast<double>(v);
        if (d <= static_cast<double>(std::numeric_limits<D>::min()))
            return std::numeric_limits<D>::min();
        if (d >= static_cast<double>(std::numeric_limits<D>::max()))
            return std::numeric_limits<D>::max();
        return static_cast<D>(d);
    } else {
        // Positions come through here too as int64_t, so index 300 stored as uint8_t becomes 44.
        return static_cast<D>(v);
    }
}

template <typename S, typename D>
void reduceLines(const S* src, D* dst, const Shape& sh, const zvivs_alg_utils_reduce_param_tag* c) {
    // A mode that is not one of the two maximum modes takes the minimum comparisons.
    const bool wantMax =
        c->mode == ZVIVS_ALG_UTILS_REDUCE_ARG_MAX || c->mode == ZVIVS_ALG_UTILS_REDUCE_MAX;
    const bool index =
        c->mode == ZVIVS_ALG_UTILS_REDUCE_ARG_MAX || c->mode == ZVIVS_ALG_UTILS_REDUCE_ARG_MIN;
    // Decides ties: for 3 7 7 with a maximum mode the index is 1 normally and 2 when this is set.
    const bool last = c->select_last_index == 1;
    for (int64_t o = 0; o < sh.outer; ++o) {
        for (int64_t i = 0; i < sh.inner; ++i) {
            const S* line = src + o * sh.outerStep + i;
            // Needs len of at least 1, which reducePair ensures. A NaN here is kept with index 0,
            // because no later comparison against it is true.
            S best = line[0];
            int64_t at = 0;
            for (int64_t k = 1; k < sh.len; ++k) {
                const S v = line[k * sh.lineStep];
                const bool take =
                    wantMax ? (last ? v >= best : v > best) : (last ? v <= best : v < best);
                if (take) {
                    best = v;
                    at = k;
                }
            }
            // Ignores the destination's own steps: with inner 4, block 1 and column 2 land in
            // element 6.
            dst[o * sh.inner + i] = index ? convert<D>(at) : convert<D>(best);
        }
    }
}

// S is already fixed by reducePair's switch; the pointer cast in each case lets reduceLines deduce
// D.
template <typename S>
int reduce_st_dp(const S* src, void* dst, int dstType, const Shape& sh,
                 const zvivs_alg_utils_reduce_param_tag* c) {
    switch (dstType) {
        case ZVOP_MATRIX_8U:
            reduceLines(src, static_cast<uint8_t*>(dst), sh, c);
            return 0;
        case ZVOP_MATRIX_8S:
            reduceLines(src, static_cast<int8_t*>(dst), sh, c);
            return 0;
        case ZVOP_MATRIX_16U:
            reduceLines(src, static_cast<uint16_t*>(dst), sh, c);
            return 0;
        case ZVOP_MATRIX_16S:
            reduceLines(src, static_cast<int16_t*>(dst), sh, c);
            return 0;
        case ZVOP_MATRIX_32S:
            reduceLines(src, static_cast<int32_t*>(dst), sh, c);
            return 0;
        case ZVOP_MATRIX_32F:
            reduceLines(src, static_cast<float*>(dst), sh, c);
            return 0;
        case ZVOP_MATRIX_64F:
            reduceLines(src, static_cast<double*>(dst), sh, c);
            return 0;
        default:
            KERN_LOGE("reduce_st_dp", "dst_data_type = %d is not supported.\n", dstType);
            return ZVOP_ENOTSERVED;
    }
}

// Depends on the numeric order of the type codes. A source code inside this range but without a
// case in reducePair's switch would be read as double.
bool servedType(int t) {
    return t >= ZVOP_MATRIX_8U && t <= ZVOP_MATRIX_64F;
}

int reducePair(zvop_matrix_t sm, zvop_matrix_t dm, const zvivs_alg_utils_reduce_param_tag* c) {
    ZVOP_Matrix_Read(sm);
    ZVOP_Matrix_Write(dm);
    const int stype = ZVOP_Matrix_Type(sm), dtype = ZVOP_Matrix_Type(dm);
    if (!servedType(stype)) {
        KERN_LOGE("Reduce", "src_data_type = %d is not supported.\n", stype);
        return ZVOP_ENOTSERVED;
    }
    if (!servedType(dtype)) {
        KERN_LOGE("reduce_st_dp", "dst_data_type = %d is not supported.\n", dtype);
        return ZVOP_ENOTSERVED;
    }
    const int n = ZVOP_Matrix_Ndims(sm);
    const int a = c->axis;
    // A negative axis is refused, not counted from the end.
    if (n < 1 || a < 0 || a >= n) return ZVOP_ENOTSERVED;
    // Room for five dimensions; the ones keep unused entries neutral in the products below.
    int64_t size[5] = {1, 1, 1, 1, 1}, step[5] = {1, 1, 1, 1, 1};
    const int es = ZVOP_Matrix_ElementSize(sm);
    int32_t start = 0, len0 = 0, len1 = 0;
    ZVOP_Matrix_GetActiveRange(sm, 0, &start, &len0);
    if (n > 1) ZVOP_Matrix_GetActiveRange(sm, 1, &start, &len1);
    for (int d = 0; d < n; ++d) {
        size[d] = ZVOP_Matrix_Size(sm, d);
        // Steps arrive in bytes and are kept in elements, because reduceLines does typed pointer
        // arithmetic.
        step[d] = es > 0 ? ZVOP_Matrix_Stepi(sm, d) / es : 0;
    }
    size[0] = len0;
    // The second dimension's active length counts only for 2-D sources; with more dimensions its
    // full size is used.
    if (n == 2) size[1] = len1;
    Shape sh{1, size[a], 1, step[a], a > 0 ? step[a - 1] : 0};
    for (int d = 0; d < a; ++d) sh.outer *= size[d];
    for (int d = a + 1; d < n; ++d) sh.inner *= size[d];
    // For 2 x 3 x 4 on axis 1 the line grows to 12 elements read one apart, leaving one result per
    // outer block. An index then counts through the joined line: 7 is row 1, column 3.
    if (c->use_multi_axis == 1) {
        sh.len *= sh.inner;
        sh.lineStep = 1;
        sh.inner = 1;
    }
    const void* s = ZVOP_Matrix_Ptr2(sm, nullptr);
    void* d = ZVOP_Matrix_Ptr2(dm, nullptr);
    // An empty line has no first element to start from, so it is refused; an empty outer or inner
    // count just writes nothing.
    if (!s || !d || sh.len <= 0) return ZVOP_ENOTSERVED;
    int rc = 0;
    switch (stype) {
        case ZVOP_MATRIX_8U:
            rc = reduce_st_dp(static_cast<const uint8_t*>(s), d, dtype, sh, c);
            break;
        case ZVOP_MATRIX_8S:
            rc = reduce_st_dp(static_cast<const int8_t*>(s), d, dtype, sh, c);
            break;
        case ZVOP_MATRIX_16U:
            rc = reduce_st_dp(static_cast<const uint16_t*>(s), d, dtype, sh, c);
            break;
        case ZVOP_MATRIX_16S:
            rc = reduce_st_dp(static_cast<const int16_t*>(s), d, dtype, sh, c);
            break;
        case ZVOP_MATRIX_32S:
            rc = reduce_st_dp(static_cast<const int32_t*>(s), d, dtype, sh, c);
            break;
        case ZVOP_MATRIX_32F:
            rc = reduce_st_dp(static_cast<const float*>(s), d, dtype, sh, c);
            break;
        default:
            rc = reduce_st_dp(static_cast<const double*>(s), d, dtype, sh, c);
            break;
    }
    if (rc != 0) return rc;
    // The destination's valid extent follows the source's active rows.
    if (c->use_multi_axis == 0)
        ZVOP_Matrix_SetActiveRange(dm, 0, 0, a == 0 ? len1 : len0);
    else if (a != 0)
        ZVOP_Matrix_SetActiveRange(dm, 0, 0, len0);
    return 0;
}

}  // namespace

// Every pair is reduced; the call reports the first pair that failed, not the last one's status.
int Reduce_c(IAlgUtils*, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
             const zvivs_alg_utils_reduce_param_tag* ctrl) {
    int status = 0;
    for (uint32_t i = 0; i < num; ++i) {
        const int rc = reducePair(src[i], dst[i], ctrl);
        if (rc != 0 && status == 0) status = rc;
    }
    return status;
}

// Sets only the Reduce entry of ops.
void kvkern::addReduceRows(AlgUnitOps& ops) {
    ops.Reduce = &Reduce_c;
}
