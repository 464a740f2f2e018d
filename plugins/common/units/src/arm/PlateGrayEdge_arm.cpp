// Plate grey edge on the NEON unit: central-difference gradient magnitudes of the grey (or luma)
// plane, normalised by their minimum and maximum over the interior, with a frame of zeros. The
// 8-bit path squares and sums in integer lanes, eight columns a step, and takes the square root in
// float lanes; its bytes are the portable unit's. The float path's magnitudes in vector lanes may
// differ from the portable unit's in their last bit (the lanes fuse the other square), and the
// normalised values with them. Packed RGB and ARGB sources go to the next unit.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "plugins/common/units/AlgUtilsArmKernels.h"
#include "plugins/common/units/src/UnitCommon.h"

namespace {

struct Planes {
    uint8_t* base = nullptr;
    int64_t imageStep = 0, planeStep = 0, rowStep = 0;  // bytes
    uint8_t* plane(int64_t n, int64_t c) const { return base + n * imageStep + c * planeStep; }
};

Planes planesOf(zvop_matrix_t m) {
    return {static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(m, nullptr)), ZVOP_Matrix_Stepi(m, 0),
            ZVOP_Matrix_Stepi(m, 1), ZVOP_Matrix_Stepi(m, 2)};
}

bool flat(float mn, float mx) {
    return static_cast<double>(mx) - static_cast<double>(mn) < 1e-5;
}

template <typename T>
void zeroFrame(uint8_t* plane, int64_t rowStep, int W, int H) {
    for (int r = 0; r < H; ++r) {
        T* row = reinterpret_cast<T*>(plane + r * rowStep);
        if (r == 0 || r == H - 1) {
            for (int c = 0; c < W; ++c) row[c] = 0;
        } else if (W > 0) {
            row[0] = 0;
            row[W - 1] = 0;
        }
    }
}

// The 8-bit plane's interior magnitudes into work (W floats a row), their minimum and maximum.
void byteMagnitudes(const uint8_t* g, int64_t rs, int W, int H, float* work, float* mn, float* mx) {
    float32x4_t vmn = vdupq_n_f32(FLT_MAX), vmx = vdupq_n_f32(0.0f);
    float smn = FLT_MAX, smx = 0.0f;
    for (int r = 1; r < H - 1; ++r) {
        const uint8_t* up = g + (r - 1) * rs;
        const uint8_t* mid = g + r * rs;
        const uint8_t* down = g + (r + 1) * rs;
        float* out = work + static_cast<int64_t>(r) * W;
        int c = 1;
        for (; c + 8 <= W - 1; c += 8) {
            const int16x8_t left = vreinterpretq_s16_u16(vmovl_u8(vld1_u8(mid + c - 1)));
            const int16x8_t right = vreinterpretq_s16_u16(vmovl_u8(vld1_u8(mid + c + 1)));
            const int16x8_t top = vreinterpretq_s16_u16(vmovl_u8(vld1_u8(up + c)));
            const int16x8_t bottom = vreinterpretq_s16_u16(vmovl_u8(vld1_u8(down + c)));
            const int16x8_t h = vsubq_s16(left, right), v = vsubq_s16(top, bottom);
            for (int half = 0; half < 2; ++half) {
                const int16x4_t hh = half ? vget_high_s16(h) : vget_low_s16(h);
                const int16x4_t vv = half ? vget_high_s16(v) : vget_low_s16(v);
                const int32x4_t s = vmlal_s16(vmull_s16(hh, hh), vv, vv);
                const float32x4_t m = vsqrtq_f32(vcvtq_f32_s32(s));
                vst1q_f32(out + c + 4 * half, m);
                vmn = vminq_f32(vmn, m);
                vmx = vmaxq_f32(vmx, m);
            }
        }
        for (; c < W - 1; ++c) {
            const int h = mid[c - 1] - mid[c + 1], v = up[c] - down[c];
            const float m = std::sqrt(static_cast<float>(h * h + v * v));
            out[c] = m;
            if (m < smn) smn = m;
            if (m > smx) smx = m;
        }
    }
    *mn = std::fmin(smn, vminvq_f32(vmn));
    *mx = std::fmax(smx, vmaxvq_f32(vmx));
}

void byteImage(const uint8_t* g, int64_t rs, uint8_t* edge, int64_t es, int W, int H, float* work) {
    float mn = FLT_MAX, mx = 0.0f;
    if (H > 2) byteMagnitudes(g, rs, W, H, work, &mn, &mx);
    float offset = mn, scale;
    if (H <= 2 || flat(mn, mx)) {
        offset = 0.0f;
        scale = 255.0f;
    } else {
        scale = 255.0f / (mx - mn);
    }
    const float32x4_t vo = vdupq_n_f32(offset), vs = vdupq_n_f32(scale);
    for (int r = 1; r < H - 1; ++r) {
        uint8_t* row = edge + r * es;
        const float* m = work + static_cast<int64_t>(r) * W;
        int c = 1;
        for (; c + 8 <= W - 1; c += 8) {
            const int32x4_t a = vcvtq_s32_f32(vmulq_f32(vsubq_f32(vld1q_f32(m + c), vo), vs));
            const int32x4_t b = vcvtq_s32_f32(vmulq_f32(vsubq_f32(vld1q_f32(m + c + 4), vo), vs));
            // The low eight bits of the value toward zero.
            const uint16x8_t w = vcombine_u16(vmovn_u32(vreinterpretq_u32_s32(a)),
                                              vmovn_u32(vreinterpretq_u32_s32(b)));
            vst1_u8(row + c, vmovn_u16(w));
        }
        for (; c < W - 1; ++c) {
            const float v = (m[c] - offset) * scale;
            row[c] = std::isfinite(v) ? static_cast<uint8_t>(static_cast<int64_t>(v)) : 0;
        }
    }
    zeroFrame<uint8_t>(edge, es, W, H);
}

inline float grayOf(float r, float g, float b) {
    float t = g * 0.587f;
    t = std::fma(r, 0.299f, t);
    return std::fma(b, 0.114f, t);
}

void floatImage(const Planes& from, const Planes& d, int64_t n, int C, int W, int H, uint32_t cs,
                uint32_t range, bool copyPlanes, const Planes& s) {
    if (copyPlanes)
        for (int k = 0; k < 3; ++k)
            for (int r = 0; r < H; ++r)
                std::memcpy(d.plane(n, k) + r * d.rowStep, s.plane(n, k) + r * s.rowStep,
                            static_cast<size_t>(W) * 4);
    const int ri = cs == ZVOP_IVS_COLORSPACE_RGBP ? 0 : 2, bi = 2 - ri;
    const uint8_t *pr = from.plane(n, ri), *pg = from.plane(n, 1), *pb = from.plane(n, bi);
    const int64_t rs = from.rowStep;
    auto gray = [&](int r, int c) {
        return grayOf(reinterpret_cast<const float*>(pr + r * rs)[c],
                      reinterpret_cast<const float*>(pg + r * rs)[c],
                      reinterpret_cast<const float*>(pb + r * rs)[c]);
    };
    uint8_t* edgePlane = d.plane(n, C - 1);
    auto* edge = reinterpret_cast<float*>(edgePlane);
    const int64_t es = d.rowStep / 4;
    float mn = FLT_MAX, mx = 0.0f;
    float32x4_t vmn = vdupq_n_f32(FLT_MAX), vmx = vdupq_n_f32(0.0f);
    for (int r = 1; r < H - 1; ++r) {
        int c = 1;
        // Four columns a step while the two grey vectors of columns [c - 1, c + 7) fit the row;
        // the lanes fuse the other square (v * v + h * h), so a magnitude's last bit may differ
        // from the scalar columns' (and from the portable unit's).
        for (; c + 7 <= W; c += 4) {
            float hs[4], vs[4];
            for (int k = 0; k < 4; ++k) {
                hs[k] = gray(r, c + k - 1) - gray(r, c + k + 1);
                vs[k] = gray(r - 1, c + k) - gray(r + 1, c + k);
            }
            const float32x4_t h = vld1q_f32(hs), v = vld1q_f32(vs);
            const float32x4_t m = vsqrtq_f32(vfmaq_f32(vmulq_f32(h, h), v, v));
            vst1q_f32(edge + r * es + c, m);
            vmn = vminq_f32(vmn, m);
            vmx = vmaxq_f32(vmx, m);
        }
        for (; c < W - 1; ++c) {
            const float h = gray(r, c - 1) - gray(r, c + 1);
            const float v = gray(r - 1, c) - gray(r + 1, c);
            const float m = std::sqrt(std::fma(h, h, v * v));
            edge[r * es + c] = m;
            if (m < mn) mn = m;
            if (m > mx) mx = m;
        }
    }
    mn = std::fmin(mn, vminvq_f32(vmn));
    mx = std::fmax(mx, vmaxvq_f32(vmx));
    if (H <= 2 || flat(mn, mx)) {
        mn = 0.0f;
        mx = 1.0f;
    }
    float offset = 0.0f, scale = 0.0f;
    if (range == 0) offset = (mn + mx) * 0.5f, scale = 2.0f / (mx - mn);
    if (range == 1) offset = mn, scale = 1.0f / (mx - mn);
    for (int r = 1; r < H - 1; ++r)
        for (int c = 1; c < W - 1; ++c) edge[r * es + c] = (edge[r * es + c] - offset) * scale;
    zeroFrame<float>(edgePlane, d.rowStep, W, H);
}

}  // namespace

int PlateGrayEdge_arm(IAlgUtils* self, zvop_matrix_t src, zvop_matrix_t dst,
                      const zvivs_alg_utils_plate_gray_edge_param_tag* ctrl) {
    const uint32_t cs = ctrl->src_cs;
    if (cs == ZVOP_IVS_COLORSPACE_RGB || cs == ZVOP_IVS_COLORSPACE_ARGB) return ZVOP_EFAIL;
    const int W = ZVOP_Matrix_Size(dst, 3), H = ZVOP_Matrix_Size(dst, 2),
              C = ZVOP_Matrix_Size(dst, 1);
    if (W < 0 || H < 0 || C < 1) return ZVOP_EFAIL;
    const bool floatPath = ZVOP_Matrix_Type(dst) != ZVOP_MATRIX_8U;
    // The 8-bit path reads its pixels from the source: without one the call is refused.
    if (!floatPath && !src) return ZVOP_EPARAM;
    int32_t start = 0, count = 0;
    ZVOP_Matrix_GetActiveRange(src ? src : dst, 0, &start, &count);
    if (count <= 0) return 0;
    if (src) {
        ZVOP_Matrix_Read(src);
        ZVOP_Matrix_Write(dst);
    } else {
        ZVOP_Matrix_ReadWrite(dst);
    }
    const Planes s = src ? planesOf(src) : Planes{};
    const Planes d = planesOf(dst);
    if (!d.base || (src && !s.base)) return ZVOP_EFAIL;
    float* work = nullptr;
    if (!floatPath) {
        work = static_cast<float*>(kvunits::workArea(
            kvunits::unitOf(self), static_cast<uint64_t>(W) * static_cast<uint64_t>(H) * 4));
        if (!work) return ZVOP_EFAIL;
    }
    for (int64_t n = start; n < static_cast<int64_t>(start) + count; ++n) {
        if (floatPath)
            floatImage(src ? s : d, d, n, C, W, H, cs, ctrl->normalize_range, src && C == 4, s);
        else
            byteImage(s.plane(n, 0), s.rowStep, d.plane(n, 0), d.rowStep, W, H, work);
    }
    return 0;
}
