// Weighted sum of up to 32 float matrices of one shape into a destination, over their active
// windows and through their own steps. Sources are combined four at a time (a first group of 1 to
// 4, then groups of 4 added on), and trailing dimensions dense in every matrix form one run.
#define KV_SOURCE_NAME "src/algutils/acc_unit/c/WeightedSum_c"

#include <cmath>
#include <cstdint>

#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/KernelCommon.h"
#include "plugins/common/kernels/src/KernelRows.h"

namespace {

constexpr int kMaxSources = 32;

void combine(float* d, const float* const* s, const float* w, int n, int64_t count, bool first) {
    if (first) {
        for (int64_t i = 0; i < count; ++i) {
            float t = w[0] * s[0][i];
            for (int k = 1; k < n; ++k) t = std::fma(w[k], s[k][i], t);
            d[i] = t;
        }
        return;
    }
    for (int64_t i = 0; i < count; ++i) {
        float t = w[0] * s[0][i];
        t = std::fma(w[1], s[1][i], t);
        t = std::fma(w[2], s[2][i], t);
        t = std::fma(w[3], s[3][i], t);
        d[i] = d[i] + t;
    }
}

}  // namespace

int WeightedSum_c(IAlgUtils*, zvop_matrix_t* src, uint32_t src_num, zvop_matrix_t dst,
                  const float* weights, const uint32_t*) {
    const int nd = ZVOP_Matrix_Ndims(dst);
    if (nd < 1 || nd > 5 || src_num == 0 || src_num > kMaxSources) return ZVOP_EFAIL;
    int32_t start[5] = {}, len[5] = {};
    for (int d = 0; d < nd; ++d) ZVOP_Matrix_GetActiveRange(dst, d, &start[d], &len[d]);
    const int32_t* dsteps = ZVOP_Matrix_Steps(dst);
    if (src_num > 4)
        ZVOP_Matrix_ReadWrite(dst);
    else
        ZVOP_Matrix_Write(dst);
    auto* dbase = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(dst, start));
    // Walking order: steps from the largest down; equal steps keep their order.
    int order[5] = {0, 1, 2, 3, 4};
    for (int a = 0; a < nd; ++a)
        for (int b = 0; b + 1 < nd - a; ++b)
            if (dsteps[order[b]] < dsteps[order[b + 1]]) std::swap(order[b], order[b + 1]);
    const uint8_t* sbase[kMaxSources];
    const int32_t* ssteps[kMaxSources];
    for (uint32_t k = 0; k < src_num; ++k) {
        int32_t sstart[5] = {};
        for (int d = 0; d < nd; ++d) {
            int32_t l = 0;
            ZVOP_Matrix_GetActiveRange(src[k], d, &sstart[d], &l);
        }
        ZVOP_Matrix_Read(src[k]);
        sbase[k] = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(src[k], sstart));
        ssteps[k] = ZVOP_Matrix_Steps(src[k]);
    }
    if (ZVOP_Matrix_Type(src[0]) != ZVOP_MATRIX_32F || ZVOP_Matrix_Type(dst) != ZVOP_MATRIX_32F) {
        KERN_LOGE("WeightedSum", "Data type not supported.\n");
        return ZVOP_EFAIL;
    }
    // An empty window has no position to walk: nothing is written.
    for (int d = 0; d < nd; ++d)
        if (len[d] <= 0) return 0;
    if (!dbase || !dsteps) return ZVOP_EFAIL;
    for (uint32_t k = 0; k < src_num; ++k)
        if (!sbase[k] || !ssteps[k]) return ZVOP_EFAIL;
    // Trailing dimensions whose steps equal the run in every matrix join the run.
    int64_t run = 4;
    int outer = nd;
    while (outer > 0) {
        const int d = order[outer - 1];
        bool dense = dsteps[d] == run;
        for (uint32_t k = 0; k < src_num && dense; ++k) dense = ssteps[k][d] == run;
        if (!dense) break;
        run *= len[d];
        --outer;
    }
    const int64_t count = run / 4;
    const int f = static_cast<int>((src_num - 1) % 4);
    int32_t idx[5] = {};
    for (;;) {
        int64_t doff = 0, soff[kMaxSources];
        for (uint32_t k = 0; k < src_num; ++k) soff[k] = 0;
        for (int q = 0; q < outer; ++q) {
            const int d = order[q];
            doff += static_cast<int64_t>(idx[q]) * dsteps[d];
            for (uint32_t k = 0; k < src_num; ++k)
                soff[k] += static_cast<int64_t>(idx[q]) * ssteps[k][d];
        }
        float* dp = reinterpret_cast<float*>(dbase + doff);
        const float* sp[kMaxSources];
        for (uint32_t k = 0; k < src_num; ++k)
            sp[k] = reinterpret_cast<const float*>(sbase[k] + soff[k]);
        combine(dp, sp, weights, f + 1, count, true);
        for (uint32_t a = static_cast<uint32_t>(f) + 1; a < src_num; a += 4)
            combine(dp, sp + a, weights + a, 4, count, false);
        int q = outer - 1;
        for (; q >= 0; --q) {
            if (++idx[q] < len[order[q]]) break;
            idx[q] = 0;
        }
        if (q < 0) break;
    }
    return 0;
}

void kvkern::addWeightedSumRows(AlgUnitOps& ops) {
    ops.WeightedSum = &WeightedSum_c;
}
