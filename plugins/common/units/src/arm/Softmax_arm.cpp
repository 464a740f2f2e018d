// Approximate softmax on the NEON unit: each slice (the elements of dimensions axis..last) is
// gathered into the unit's work buffer, its exponentials formed in four-lane vectors (groups of
// 16, then of 4, then one by one) and normalised by one division, then scattered back. Mode 0's
// vector body uses a polynomial exponential, so its values may differ from the portable unit's
// in the last bits; the approximated modes avoid the exponential entirely.
#include <cmath>
#include <cstring>

#include "plugins/common/units/AlgUtilsArmKernels.h"
#include "plugins/common/units/src/UnitCommon.h"

namespace {

// exp(d) for d <= 0 by range reduction and a degree-5 polynomial.
inline float32x4_t expPoly(float32x4_t d) {
    d = vminq_f32(vmaxq_f32(d, vdupq_n_f32(-88.37626f)), vdupq_n_f32(88.37626f));
    float32x4_t fk = vmlaq_f32(vdupq_n_f32(0.5f), d, vdupq_n_f32(1.442695f));
    int32x4_t k = vcvtq_s32_f32(fk);
    // Toward zero, less one where the converted value exceeds its input: the floor.
    const uint32x4_t over = vcgtq_f32(vcvtq_f32_s32(k), fk);
    k = vsubq_s32(k, vreinterpretq_s32_u32(vandq_u32(over, vdupq_n_u32(1))));
    fk = vcvtq_f32_s32(k);
    float32x4_t r = vmlsq_f32(d, fk, vdupq_n_f32(0.6933594f));
    r = vmlaq_f32(r, fk, vdupq_n_f32(0.00021219444f));
    float32x4_t p = vdupq_n_f32(0.00019875691f);
    p = vmlaq_f32(vdupq_n_f32(0.0013981999f), p, r);
    p = vmlaq_f32(vdupq_n_f32(0.008333452f), p, r);
    p = vmlaq_f32(vdupq_n_f32(0.041665796f), p, r);
    p = vmlaq_f32(vdupq_n_f32(0.16666666f), p, r);
    p = vmlaq_f32(vdupq_n_f32(0.5f), p, r);
    const float32x4_t r2 = vmulq_f32(r, r);
    const float32x4_t y = vaddq_f32(vmlaq_f32(r, p, r2), vdupq_n_f32(1.0f));
    const int32x4_t pow2 = vshlq_n_s32(vaddq_s32(k, vdupq_n_s32(127)), 23);
    return vmulq_f32(y, vreinterpretq_f32_s32(pow2));
}

inline float32x4_t expN256(float32x4_t d) {
    float32x4_t t = vfmaq_f32(vdupq_n_f32(1.0f), d, vdupq_n_f32(0.00390625f));
    for (int k = 0; k < 8; ++k) t = vmulq_f32(t, t);
    return vbslq_f32(vcleq_f32(d, vdupq_n_f32(-128.0f)), vdupq_n_f32(0.0f), t);
}

inline float32x4_t expPow2(float32x4_t d, bool fused) {
    const float32x4_t y =
        fused ? vfmaq_f32(vdupq_n_f32(126.94202f), d, vdupq_n_f32(1.442695f))
              : vaddq_f32(vmulq_f32(d, vdupq_n_f32(1.442695f)), vdupq_n_f32(126.94202f));
    const uint32x4_t bits = vcvtq_u32_f32(vmulq_f32(y, vdupq_n_f32(8388608.0f)));
    return vbslq_f32(vcleq_f32(d, vdupq_n_f32(-64.0f)), vdupq_n_f32(0.0f),
                     vreinterpretq_f32_u32(bits));
}

inline float expOne(float d, int32_t mode) {
    switch (mode) {
        case 1: {
            if (d <= -128.0f) return 0.0f;
            float t = std::fma(d, 0.00390625f, 1.0f);
            for (int k = 0; k < 8; ++k) t = t * t;
            return t;
        }
        case 2: {
            if (d <= -64.0f) return 0.0f;
            const float y = std::fma(d, 1.442695f, 126.94202f) * 8388608.0f;
            // As the vector conversion: toward zero, saturating, NaN 0.
            const uint32_t u =
                !(y > 0.0f) ? 0u : (y >= 4294967296.0f ? UINT32_MAX : static_cast<uint32_t>(y));
            float e;
            std::memcpy(&e, &u, sizeof e);
            return e;
        }
        default:
            return std::exp(d);
    }
}

// e[i] = exp(x[i] - m) by the mode; returns the sum (vector lanes, then the lanes in order, then
// the rest in order).
float exponentials(const float* x, float* e, int64_t n, float m, int32_t mode) {
    const float32x4_t vm = vdupq_n_f32(m);
    float32x4_t acc = vdupq_n_f32(0.0f);
    int64_t i = 0;
    if (mode >= 0 && mode <= 2) {
        auto one = [&](int64_t at, bool group16) {
            const float32x4_t d = vsubq_f32(vld1q_f32(x + at), vm);
            const float32x4_t v = mode == 0   ? expPoly(d)
                                  : mode == 1 ? expN256(d)
                                              : expPow2(d, !group16);
            vst1q_f32(e + at, v);
            acc = vaddq_f32(acc, v);
        };
        for (; i + 16 <= n; i += 16)
            for (int k = 0; k < 16; k += 4) one(i + k, true);
        for (; i + 4 <= n; i += 4) one(i, false);
    }
    float s = vgetq_lane_f32(acc, 0);
    s = s + vgetq_lane_f32(acc, 1);
    s = s + vgetq_lane_f32(acc, 2);
    s = s + vgetq_lane_f32(acc, 3);
    for (; i < n; ++i) {
        e[i] = expOne(x[i] - m, mode);
        s = s + e[i];
    }
    return s;
}

struct Slice {
    int from, nd;
    const int32_t* sizes;
    const int32_t* steps;
};

// Calls f(byte offset, first index, run length) for every innermost run of the slice's elements:
// whole runs when the innermost step is one element, single elements otherwise.
template <typename F>
void forRuns(const Slice& s, F f) {
    const int last = s.nd - 1;
    if (s.from > last) {
        f(0, 0, 1);
        return;
    }
    const bool dense = s.steps[last] == 4;
    int32_t idx[5] = {};
    int64_t n = 0;
    for (;;) {
        int64_t off = 0;
        for (int k = s.from; k < last; ++k) off += static_cast<int64_t>(idx[k]) * s.steps[k];
        if (dense) {
            f(off, n, s.sizes[last]);
        } else {
            for (int32_t j = 0; j < s.sizes[last]; ++j)
                f(off + static_cast<int64_t>(j) * s.steps[last], n + j, 1);
        }
        n += s.sizes[last];
        int k = last - 1;
        for (; k >= s.from; --k) {
            if (++idx[k] < s.sizes[k]) break;
            idx[k] = 0;
        }
        if (k < s.from) return;
    }
}

bool sourceType(int t) {
    return t == ZVOP_MATRIX_32F || t == static_cast<int>(ZVOP_MATRIX_32S_Q12);
}

}  // namespace

int Approximate_SoftMax_arm(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                            int32_t axis, int32_t mode) {
    // Other element types are not gathered: the call goes to the next unit before anything is
    // written.
    for (uint32_t i = 0; i < num; ++i)
        if (!sourceType(ZVOP_Matrix_Type(src[i])) || ZVOP_Matrix_Type(dst[i]) != ZVOP_MATRIX_32F)
            return ZVOP_EFAIL;
    AlgUtilsACCUnit* unit = kvunits::unitOf(self);
    for (uint32_t i = 0; i < num; ++i) {
        ZVOP_Matrix_Read(src[i]);
        ZVOP_Matrix_Write(dst[i]);
        const int nd = ZVOP_Matrix_Ndims(src[i]);
        const int32_t* sizes = ZVOP_Matrix_Sizes(src[i]);
        const int32_t* ss = ZVOP_Matrix_Steps(src[i]);
        const int32_t* ds = ZVOP_Matrix_Steps(dst[i]);
        const auto* s = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(src[i], nullptr));
        auto* d = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(dst[i], nullptr));
        if (!sizes || !ss || !ds || !s || !d || axis < 0) return ZVOP_EFAIL;
        const int from = axis < nd ? axis : nd;
        int64_t len = 1, slices = 1;
        for (int k = from; k < nd; ++k) len *= sizes[k];
        for (int k = 0; k < from; ++k) slices *= sizes[k];
        if (len <= 0 || slices <= 0) continue;
        auto* work = static_cast<float*>(kvunits::workArea(unit, static_cast<uint64_t>(len) * 8));
        if (!work) return ZVOP_EFAIL;
        float* in = work;
        float* ex = work + len;
        const bool q12 = ZVOP_Matrix_Type(src[i]) != ZVOP_MATRIX_32F;
        const Slice sSlice{from, nd, sizes, ss}, dSlice{from, nd, sizes, ds};
        int32_t lead[5] = {};
        for (int64_t g = 0; g < slices; ++g) {
            int64_t sb = 0, db = 0;
            for (int k = 0; k < from; ++k) {
                sb += static_cast<int64_t>(lead[k]) * ss[k];
                db += static_cast<int64_t>(lead[k]) * ds[k];
            }
            forRuns(sSlice, [&](int64_t off, int64_t at, int64_t n) {
                if (!q12) {
                    std::memcpy(in + at, s + sb + off, static_cast<size_t>(n) * 4);
                    return;
                }
                const auto* q = reinterpret_cast<const int32_t*>(s + sb + off);
                for (int64_t j = 0; j < n; ++j) in[at + j] = static_cast<float>(q[j]) / 4096.0f;
            });
            float m = in[0];
            for (int64_t k = 1; k < len; ++k)
                if (in[k] > m) m = in[k];
            const float r = 1.0f / exponentials(in, ex, len, m, mode);
            int64_t k = 0;
            const float32x4_t vr = vdupq_n_f32(r);
            for (; k + 4 <= len; k += 4) vst1q_f32(ex + k, vmulq_f32(vld1q_f32(ex + k), vr));
            for (; k < len; ++k) ex[k] = ex[k] * r;
            forRuns(dSlice, [&](int64_t off, int64_t at, int64_t n) {
                std::memcpy(d + db + off, ex + at, static_cast<size_t>(n) * 4);
            });
            for (int k2 = from - 1; k2 >= 0; --k2) {
                if (++lead[k2] < sizes[k2]) break;
                lead[k2] = 0;
            }
        }
    }
    return 0;
}
