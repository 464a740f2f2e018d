// Approximate softmax of the portable unit over the trailing dimensions from `axis` on, with the
// exponential exact, as (1 + x / 256)^256, or assembled in the bits of a float. Each group is
// gathered into the unit's work buffer, computed there and scattered back.
#define KV_SOURCE_NAME "src/algutils/acc_unit/c/Softmax_c"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/KernelCommon.h"
#include "plugins/common/kernels/src/KernelRows.h"

namespace {

// Computes a softmax group by group, each group being all elements from the axis on, taken
// together. Approximate_SoftMax_c checks the types of every pair first, then walk gathers a group
// into one half of the work buffer, the exponentials go into the other half, and a second walk
// scatters them. Both walks must visit elements in the same order, since the running index alone
// links an element to its result. The group's maximum is subtracted first, so exponential gets no
// x above 0.
inline float exponential(float x, int32_t mode) {
    switch (mode) {
        case ZVIVS_ALG_UTILS_SOFTMAX_APPRO_N256: {
            // The cutoff is needed because the power is even: past -256 the base turns negative
            // and the result would grow again, -512 giving 1.
            if (x <= -128.0f) return 0.0f;
            float t = std::fma(x, 0.00390625f, 1.0f);
            // Eight squarings raise the base to the 256th power: for x = -1, 255/256 becomes about
            // 0.3672, against 0.3679 for the exact value.
            for (int k = 0; k < 8; ++k) t = t * t;
            return t;
        }
        case ZVIVS_ALG_UTILS_SOFTMAX_APPRO_POW2: {
            if (x <= -64.0f) return 0.0f;
            // Converting NaN to an integer below would be undefined.
            if (std::isnan(x)) return x;
            const float y = std::fma(x, 1.442695f, 126.94202f);
            // Multiplying by 2^23 puts the whole part of y in the exponent field and its fraction
            // in the mantissa. For x = 0, y is 126.94202, read back as 0.5 x 1.94202, about 0.971;
            // a factor common to the group cancels when dividing by the sum.
            const float scaled = y * 8388608.0f;
            const uint32_t u = scaled <= 0.0f ? 0u : static_cast<uint32_t>(scaled);
            float e;
            std::memcpy(&e, &u, sizeof e);
            return e;
        }
        default:
            return std::exp(x);
    }
}

// Walks the elements of dimensions from..nd-1 in row-major order, calling f(byte offset of src,
// byte offset of dst, index).
template <typename F>
void walk(int from, int nd, const int32_t* sizes, const int32_t* ss, const int32_t* ds,
          int64_t sbase, int64_t dbase, F f) {
    int32_t idx[5] = {};
    int64_t n = 0;
    // f runs before any size is tested, so every dimension walked needs at least one element; the
    // caller skips empty matrices.
    for (;;) {
        int64_t so = sbase, doff = dbase;
        for (int d = from; d < nd; ++d) {
            so += static_cast<int64_t>(idx[d]) * ss[d];
            doff += static_cast<int64_t>(idx[d]) * ds[d];
        }
        f(so, doff, n++);
        int d = nd - 1;
        // Counts like an odometer, last dimension fastest: with sizes 2 x 3, (0, 2) is followed by
        // (1, 0). When every digit has wrapped, d falls below from and the walk ends.
        for (; d >= from; --d) {
            if (++idx[d] < sizes[d]) break;
            idx[d] = 0;
        }
        if (d < from) return;
    }
}

bool sourceType(int t) {
    return t == ZVOP_MATRIX_32F || t == static_cast<int>(ZVOP_MATRIX_32S_Q12);
}

}  // namespace

// Sources other than 32F and 32S_Q12, and destinations other than 32F, are refused before any
// pair is written: the kernel reads and writes 4-byte floats.
int Approximate_SoftMax_c(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                          int32_t axis, int32_t mode) {
    for (uint32_t i = 0; i < num; ++i) {
        const int st = ZVOP_Matrix_Type(src[i]), dt = ZVOP_Matrix_Type(dst[i]);
        if (!sourceType(st) || dt != ZVOP_MATRIX_32F) {
            KERN_LOGE("Approximate_SoftMax", "data_type = %d is not supported.\n",
                      sourceType(st) ? dt : st);
            return ZVOP_EFAIL;
        }
    }
    AlgUtilsACCUnit* unit = kvkern::unitOf(self);
    for (uint32_t i = 0; i < num; ++i) {
        const int nd = ZVOP_Matrix_Ndims(src[i]);
        const int32_t* sizes = ZVOP_Matrix_Sizes(src[i]);
        const int32_t* ss = ZVOP_Matrix_Steps(src[i]);
        const int32_t* ds = ZVOP_Matrix_Steps(dst[i]);
        // Only the source's sizes are read and they drive both walks, so the destination must have
        // the same shape; its steps may differ.
        if (!sizes || !ss || !ds || axis < 0 || axis >= nd) return ZVOP_EFAIL;
        ZVOP_Matrix_Read(src[i]);
        ZVOP_Matrix_Write(dst[i]);
        const auto* s = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(src[i], nullptr));
        auto* d = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(dst[i], nullptr));
        if (!s || !d) return ZVOP_EFAIL;
        int64_t v = 1, groups = 1;
        // For 2 x 3 x 4 on axis 1, v is 12 and there are 2 groups.
        for (int k = axis; k < nd; ++k) v *= sizes[k];
        for (int k = 0; k < axis; ++k) groups *= sizes[k];
        if (v <= 0 || groups <= 0) continue;
        // Eight bytes per element: v floats of input followed by v floats of output.
        auto* work = static_cast<float*>(kvkern::workArea(unit, static_cast<uint64_t>(v) * 8));
        if (!work) return ZVOP_EFAIL;
        float* in = work;
        float* outv = work + v;
        const bool q12 = ZVOP_Matrix_Type(src[i]) != ZVOP_MATRIX_32F;
        auto runGroup = [&](int64_t sbase, int64_t dbase) {
            walk(axis, nd, sizes, ss, ds, sbase, dbase, [&](int64_t so, int64_t, int64_t n) {
                if (q12) {
                    int32_t q;
                    std::memcpy(&q, s + so, 4);
                    // The factor is 1/4096, so a stored 6144 becomes 1.5.
                    in[n] = static_cast<float>(q) * 0.000244140625f;
                } else {
                    std::memcpy(&in[n], s + so, 4);
                }
            });
            // A lone element is 1 whatever its value, without calling exponential.
            if (v == 1) {
                outv[0] = 1.0f;
            } else {
                // Subtracting the maximum prevents overflow and, for finite input, gives at least
                // one term near 1, so the sum cannot be 0.
                float m = in[0];
                for (int64_t n = 1; n < v; ++n)
                    if (in[n] > m) m = in[n];
                float sum = 0.0f;
                for (int64_t n = 0; n < v; ++n) {
                    outv[n] = exponential(in[n] - m, mode);
                    sum = sum + outv[n];
                }
                const float r = 1.0f / sum;
                for (int64_t n = 0; n < v; ++n) outv[n] = outv[n] * r;
            }
            walk(axis, nd, sizes, ss, ds, sbase, dbase,
                 [&](int64_t, int64_t doff, int64_t n) { std::memcpy(d + doff, &outv[n], 4); });
        };
        if (axis == 0) {
            runGroup(0, 0);
            continue;
        }
        // The groups in row-major order of the leading dimensions.
        int32_t lead[5] = {};
        for (int64_t g = 0; g < groups; ++g) {
            int64_t sb = 0, db = 0;
            for (int k = 0; k < axis; ++k) {
                sb += static_cast<int64_t>(lead[k]) * ss[k];
                db += static_cast<int64_t>(lead[k]) * ds[k];
            }
            runGroup(sb, db);
            // Advances the leading indices after each group, the one just before the axis fastest.
            for (int k = axis - 1; k >= 0; --k) {
                if (++lead[k] < sizes[k]) break;
                lead[k] = 0;
            }
        }
    }
    return 0;
}

// Sets only the Approximate_SoftMax entry of ops.
void kvkern::addSoftmaxRows(AlgUnitOps& ops) {
    ops.Approximate_SoftMax = &Approximate_SoftMax_c;
}
