// Reduce on the NEON unit: the position or value of the largest or smallest element of float
// sources, four lanes along a contiguous reduced dimension (merged to the first or last position
// of the extreme, as a scan from the start gives), or four neighbouring results side by side down
// a strided one. Other element types (-3) and the shapes it does not serve (-1) go to the next
// unit.
#include <cfloat>

#include "plugins/common/units/AlgUtilsArmKernels.h"
#include "plugins/common/units/src/UnitCommon.h"

namespace {

// Reduction choice and tie handling. With last set, the non-strict comparisons let a later equal
// element replace the kept one; otherwise strict ones keep the earlier. A comparison with NaN is
// false, so a NaN never displaces a kept value, and a NaN that seeds the scan stays.
struct Rule {
    bool wantMax, index, last;
    bool take(float v, float best) const {
        return wantMax ? (last ? v >= best : v > best) : (last ? v <= best : v < best);
    }
    // Lane-wise twin of take(): all ones where v replaces best. The two must use the same
    // comparisons, or vector and tail columns would break ties differently.
    uint32x4_t takeV(float32x4_t v, float32x4_t best) const {
        return wantMax ? (last ? vcgeq_f32(v, best) : vcgtq_f32(v, best))
                       : (last ? vcleq_f32(v, best) : vcltq_f32(v, best));
    }
};

// A contiguous run of L >= 4 floats: four lanes, merged, then the tail.
void reduceRun(const float* p, int64_t L, const Rule& r, float* value, int64_t* at) {
    // The first four elements seed the lanes, hence the need for L >= 4. Each lane then scans its
    // own elements, four apart, and pos holds the positions of the vector being loaded.
    float32x4_t best = vld1q_f32(p);
    const int32_t lane0[4] = {0, 1, 2, 3};
    int32x4_t idx = vld1q_s32(lane0);
    int32x4_t pos = idx;
    const int32x4_t four = vdupq_n_s32(4);
    int64_t k = 4;
    for (; k + 4 <= L; k += 4) {
        pos = vaddq_s32(pos, four);
        const float32x4_t v = vld1q_f32(p + k);
        const uint32x4_t m = r.takeV(v, best);
        // One mask drives both selects, so a lane's value and its position stay paired.
        best = vbslq_f32(m, v, best);
        idx = vbslq_s32(m, pos, idx);
    }
    float vals[4];
    int32_t ids[4];
    vst1q_f32(vals, best);
    vst1q_s32(ids, idx);
    // Strict comparisons skip NaN in lanes 1 to 3, but a NaN in lane 0 remains as b and equals no
    // lane below.
    float b = vals[0];
    for (int l = 1; l < 4; ++l)
        b = r.wantMax ? (vals[l] > b ? vals[l] : b) : (vals[l] < b ? vals[l] : b);
    int64_t pick = -1;
    // Several lanes may hold the extreme, so the position decides. For the maximum of {3, 1, 3, 0,
    // 3, 2}, lanes 0 and 2 tie: the first-index rule picks 0, the last-index rule 2, which the
    // tail then moves to 4.
    for (int l = 0; l < 4; ++l)
        if (vals[l] == b && (pick < 0 || (r.last ? ids[l] > pick : ids[l] < pick))) pick = ids[l];
    if (pick < 0) pick = ids[0];  // NaN lanes: the kept position of lane 0
    // Tail positions lie after those in the lanes, so take() carries on the scan order with the
    // same tie rule.
    for (; k < L; ++k)
        if (r.take(p[k], b)) {
            b = p[k];
            pick = k;
        }
    *value = b;
    *at = pick;
}

// The destination type decides what is stored: the value for float, the position for integers.
// reduce_arm_pair() makes sure that this agrees with the mode.
template <typename D>
inline void put(void* dst, int64_t o, float value, int64_t at, const Rule& r) {
    if constexpr (std::is_same_v<D, float>)
        static_cast<float*>(dst)[o] = value;
    else
        static_cast<D*>(dst)[o] = static_cast<D>(at);
    (void)r;
}

// Columns side by side: result i of block o from L positions `stride` elements apart.
template <typename D>
void reduceColumns(const float* base, int64_t L, int64_t stride, int64_t count, const Rule& r,
                   void* dst, int64_t first) {
    int64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        // Row 0 seeds the values with position 0, so the scan starts at k = 1. Four results
        // advance together, and no merge between lanes is needed.
        float32x4_t best = vld1q_f32(base + i);
        int32x4_t idx = vdupq_n_s32(0);
        for (int64_t k = 1; k < L; ++k) {
            const float32x4_t v = vld1q_f32(base + k * stride + i);
            const uint32x4_t m = r.takeV(v, best);
            best = vbslq_f32(m, v, best);
            idx = vbslq_s32(m, vdupq_n_s32(static_cast<int32_t>(k)), idx);
        }
        float vals[4];
        int32_t ids[4];
        vst1q_f32(vals, best);
        vst1q_s32(ids, idx);
        for (int l = 0; l < 4; ++l) put<D>(dst, first + i + l, vals[l], ids[l], r);
    }
    // The last count % 4 results, one at a time by the same rule.
    for (; i < count; ++i) {
        float b = base[i];
        int64_t at = 0;
        for (int64_t k = 1; k < L; ++k)
            if (r.take(base[k * stride + i], b)) {
                b = base[k * stride + i];
                at = k;
            }
        put<D>(dst, first + i, b, at, r);
    }
}

// Picks a kernel by shape. Two-dimensional sources may have padded rows; other shapes, and
// multi-axis calls, must be dense because they are walked as one flat array.
template <typename D>
int reduceTyped(zvop_matrix_t sm, void* dst, const zvivs_alg_utils_reduce_param_tag* c,
                const Rule& r) {
    const auto* s = static_cast<const float*>(ZVOP_Matrix_Ptr2(sm, nullptr));
    if (!s || !dst) return ZVOP_EFAIL;
    const int n = ZVOP_Matrix_Ndims(sm);
    const int a = c->axis;
    int64_t size[5];
    int32_t start = 0, len = 0;
    for (int k = 0; k < n; ++k) size[k] = ZVOP_Matrix_Size(sm, k);
    ZVOP_Matrix_GetActiveRange(sm, 0, &start, &len);
    // Dimension 0 counts only its active length, which shortens the outer loop or the reduced run.
    size[0] = len;
    const bool multi = c->use_multi_axis == 1;
    if (n == 2 && !multi) {
        ZVOP_Matrix_GetActiveRange(sm, 1, &start, &len);
        size[1] = len;
        // Steps are in bytes; the kernels count in floats.
        const int64_t rowStep = ZVOP_Matrix_Stepi(sm, 0) / 4;
        if (a == 1) {
            // reduceRun() loads four elements at once, so shorter rows are declined.
            if (size[1] < 4) return ZVOP_EFAIL;
            for (int64_t o = 0; o < size[0]; ++o) {
                float v;
                int64_t at;
                reduceRun(s + o * rowStep, size[1], r, &v, &at);
                put<D>(dst, o, v, at, r);
            }
        } else {
            // Reducing down the rows: size[0] positions rowStep floats apart, with one result per
            // active column.
            reduceColumns<D>(s, size[0], rowStep, size[1], r, dst, 0);
        }
        return 0;
    }
    // Dense and whole beyond dimension 0.
    for (int k = n - 1; k >= 1; --k) {
        int32_t st = 0, ln = 0;
        ZVOP_Matrix_GetActiveRange(sm, k, &st, &ln);
        if (ln != size[k]) return ZVOP_EFAIL;
        // A dimension's byte step must equal the full extent of the next one, which rules out
        // padding between them.
        if (k < n - 1 && ZVOP_Matrix_Stepi(sm, k) != size[k + 1] * ZVOP_Matrix_Stepi(sm, k + 1))
            return ZVOP_EFAIL;
    }
    // Checked with size[1], not size[0], so a shortened active length in dimension 0 is still
    // accepted.
    if (n >= 2 && ZVOP_Matrix_Stepi(sm, 0) != size[1] * ZVOP_Matrix_Stepi(sm, 1)) return ZVOP_EFAIL;
    if (ZVOP_Matrix_Stepi(sm, n - 1) != 4) return ZVOP_EFAIL;
    // Sizes {2, 3, 4, 5} with axis 2 give outer = 6, L = 4 and inner = 5: six blocks of 20 floats
    // with five results each.
    int64_t outer = 1, inner = 1;
    for (int k = 0; k < a; ++k) outer *= size[k];
    for (int k = a + 1; k < n; ++k) inner *= size[k];
    const int64_t L = size[a];
    // The axis and the dimensions after it merge into one run, and the position is flat within it.
    // For sizes {2, 3, 4} and axis 1 the runs are 12 long, and position 7 means index 1 on the
    // axis and 3 on the last dimension.
    if (multi) {
        if (inner <= 3) return ZVOP_EFAIL;
        for (int64_t o = 0; o < outer; ++o) {
            float v;
            int64_t at;
            reduceRun(s + o * inner * L, inner * L, r, &v, &at);
            put<D>(dst, o, v, at, r);
        }
        return 0;
    }
    // Reduced dimension innermost: its elements are adjacent, so each run is scanned directly.
    if (a == n - 1) {
        if (L < 4) return ZVOP_EFAIL;
        for (int64_t o = 0; o < outer; ++o) {
            float v;
            int64_t at;
            reduceRun(s + o * L, L, r, &v, &at);
            put<D>(dst, o, v, at, r);
        }
        return 0;
    }
    // Reduced dimension with others after it: neighbours along it are inner floats apart, and
    // block o fills results from o * inner on.
    for (int64_t o = 0; o < outer; ++o)
        reduceColumns<D>(s + o * L * inner, L, inner, inner, r, dst, o * inner);
    return 0;
}

int reduce_arm_pair(zvop_matrix_t sm, zvop_matrix_t dm, const zvivs_alg_utils_reduce_param_tag* c) {
    const int dt = ZVOP_Matrix_Type(dm);
    // A mode that is not one of the two maximum modes reduces to the minimum, and one that is not
    // an ARG mode yields values.
    const Rule r{
        c->mode == ZVIVS_ALG_UTILS_REDUCE_ARG_MAX || c->mode == ZVIVS_ALG_UTILS_REDUCE_MAX,
        c->mode == ZVIVS_ALG_UTILS_REDUCE_ARG_MAX || c->mode == ZVIVS_ALG_UTILS_REDUCE_ARG_MIN,
        c->select_last_index == 1};
    void* d = ZVOP_Matrix_Ptr2(dm, nullptr);
    int rc;
    // Positions into float, and values into integers (this kernel computes only positions in its
    // integer paths), go to the portable unit.
    if (r.index == (dt == ZVOP_MATRIX_32F)) {
        // Kept in rc rather than returned, so the destination's active range below is set for a
        // declined pair too.
        rc = ZVOP_EFAIL;
    } else {
        switch (dt) {
            case ZVOP_MATRIX_8U:
                rc = reduceTyped<uint8_t>(sm, d, c, r);
                break;
            case ZVOP_MATRIX_16U:
                rc = reduceTyped<uint16_t>(sm, d, c, r);
                break;
            case ZVOP_MATRIX_32S:
                rc = reduceTyped<int32_t>(sm, d, c, r);
                break;
            default:
                rc = reduceTyped<float>(sm, d, c, r);
                break;
        }
    }
    int32_t start = 0, len0 = 0, len1 = 0;
    ZVOP_Matrix_GetActiveRange(sm, 0, &start, &len0);
    if (ZVOP_Matrix_Ndims(sm) > 1) ZVOP_Matrix_GetActiveRange(sm, 1, &start, &len1);
    // The destination loses the reduced axis, so with axis 0 its first dimension is the source's
    // dimension 1. A multi-axis reduction from axis 0 leaves one result, and the range is not
    // touched.
    if (c->use_multi_axis == 0)
        ZVOP_Matrix_SetActiveRange(dm, 0, 0, c->axis == 0 ? len1 : len0);
    else if (c->axis != 0)
        ZVOP_Matrix_SetActiveRange(dm, 0, 0, len0);
    return rc;
}

}  // namespace

int Reduce_arm(IAlgUtils*, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
               const zvivs_alg_utils_reduce_param_tag* ctrl) {
    // Pairs run in order and the first nonzero code ends the call, so earlier pairs have already
    // been written when a later one is declined.
    for (uint32_t i = 0; i < num; ++i) {
        ZVOP_Matrix_Read(src[i]);
        ZVOP_Matrix_Write(dst[i]);
        const int dt = ZVOP_Matrix_Type(dst[i]);
        if (ZVOP_Matrix_Type(src[i]) != ZVOP_MATRIX_32F ||
            (dt != ZVOP_MATRIX_8U && dt != ZVOP_MATRIX_16U && dt != ZVOP_MATRIX_32S &&
             dt != ZVOP_MATRIX_32F))
            return ZVOP_ENOTSERVED;
        const int rc = reduce_arm_pair(src[i], dst[i], ctrl);
        if (rc != 0) return rc;
    }
    return 0;
}
