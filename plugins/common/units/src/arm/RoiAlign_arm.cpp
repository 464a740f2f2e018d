// ROI align on the NEON unit, four channels per vector: each region's sampling tables are built
// once, each batch entry's feature planes are interleaved four channels at a time into one buffer
// shared by all of that entry's regions, and every cell is the mean of its bilinear samples
// (vertical sums first, fused multiply-adds, times the reciprocal of the sample count), so values
// may differ from the portable unit's in the last bits. Strides and the ROI list's active range
// are honoured; feature maps with a side of 1 and invalid batch indices are declined.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "plugins/common/units/AlgUtilsArmKernels.h"
#include "plugins/common/units/src/UnitCommon.h"

namespace {

struct Entry {
    int32_t offset;   // floats of the four-channel buffer
    float low, high;  // weights of the lower and the higher index
};

struct RoiTables {
    int32_t batch;
    int32_t gh, gw;
    Entry* y;  // pooled_h x gh
    Entry* x;  // pooled_w x gw
};

struct Geometry {
    float startW, startH, binW, binH;
    int32_t gh, gw;
};

// Cell geometry of a region, as the portable kernel forms it.
Geometry geometryOf(const float* b, const zvivs_alg_utils_roialign_param_tag* prm) {
    const float s = prm->spatial_scale;
    Geometry g;
    g.startW = b[0] * s;
    g.startH = b[1] * s;
    float roiW = std::fma(b[2], s, -g.startW);
    float roiH = b[3] * s - b[1] * s;
    if (!(roiW > 1.0f)) roiW = 1.0f;
    if (!(roiH > 1.0f)) roiH = 1.0f;
    g.binW = roiW / static_cast<float>(prm->pooled_w);
    g.binH = roiH / static_cast<float>(prm->pooled_h);
    g.gh = prm->sampling_ratio > 0 ? prm->sampling_ratio : static_cast<int32_t>(std::ceil(g.binH));
    g.gw = prm->sampling_ratio > 0 ? prm->sampling_ratio : static_cast<int32_t>(std::ceil(g.binW));
    return g;
}

// One axis's sampling table: per cell index p and sample i, the lower index's offset and the two
// weights; samples outside get no weight.
void axisTable(Entry* e, int32_t cells, int32_t grid, float start, float bin, int32_t size,
               int32_t unit) {
    for (int32_t p = 0; p < cells; ++p)
        for (int32_t i = 0; i < grid; ++i, ++e) {
            float v = std::fma(static_cast<float>(p), bin, start) +
                      ((static_cast<float>(i) + 0.5f) * bin) / static_cast<float>(grid);
            if (v < -1.0f || v > static_cast<float>(size)) {
                *e = {0, 0.0f, 0.0f};
                continue;
            }
            if (v <= 0) v = 0;
            const int32_t lo = static_cast<int32_t>(v);
            if (lo < size - 1)
                *e = {lo * unit, 1.0f - (v - static_cast<float>(lo)), v - static_cast<float>(lo)};
            else
                *e = {(size - 2) * unit, 0.0f, 1.0f};
        }
}

}  // namespace

int RoiAlign_arm(IAlgUtils* self, zvop_matrix_t* src, zvop_matrix_t dst,
                 const zvivs_alg_utils_roialign_param_tag* prm) {
    zvop_matrix_t fm = src[0], rois = src[1];
    const int32_t N = ZVOP_Matrix_Size(fm, 0), C = ZVOP_Matrix_Size(fm, 1),
                  H = ZVOP_Matrix_Size(fm, 2), W = ZVOP_Matrix_Size(fm, 3);
    const int32_t R = ZVOP_Matrix_Size(rois, 0), K = ZVOP_Matrix_Size(rois, 1);
    const int32_t PH = prm->pooled_h, PW = prm->pooled_w;
    // A side of 1 would address the row or column before the map.
    if (N <= 0 || C <= 0 || H < 2 || W < 2 || (K != 4 && K != 5)) return ZVOP_EFAIL;
    if (ZVOP_Matrix_Ndims(dst) != 4 || ZVOP_Matrix_Size(dst, 0) != R ||
        ZVOP_Matrix_Size(dst, 1) != C || ZVOP_Matrix_Size(dst, 2) != PH ||
        ZVOP_Matrix_Size(dst, 3) != PW)
        return ZVOP_EFAIL;
    int32_t fs[4], os[4];
    for (int k = 0; k < 4; ++k) {
        fs[k] = ZVOP_Matrix_Stepi(fm, k) / 4;
        os[k] = ZVOP_Matrix_Stepi(dst, k) / 4;
    }
    const int32_t rs0 = ZVOP_Matrix_Stepi(rois, 0) / 4, rs1 = ZVOP_Matrix_Stepi(rois, 1) / 4;
    ZVOP_Matrix_Read(fm);
    ZVOP_Matrix_Read(rois);
    ZVOP_Matrix_Write(dst);
    const auto* feature = static_cast<const float*>(ZVOP_Matrix_Ptr2(fm, nullptr));
    const auto* list = static_cast<const float*>(ZVOP_Matrix_Ptr2(rois, nullptr));
    auto* out = static_cast<float*>(ZVOP_Matrix_Ptr2(dst, nullptr));
    if (!feature || !list || !out) return ZVOP_EFAIL;
    int32_t start = 0, len = 0;
    ZVOP_Matrix_GetActiveRange(rois, 0, &start, &len);
    ZVOP_Matrix_SetActiveRange(dst, 0, start, len);
    if (len <= 0) return 0;
    // Sizes of the tables, then one block of the unit's host scratch for everything.
    int64_t entries = 0;
    for (int32_t m = start; m < start + len; ++m) {
        const float* row = list + static_cast<int64_t>(m) * rs0;
        float box[4];
        for (int k = 0; k < 4; ++k) box[k] = row[(K - 4 + k) * rs1];
        if (K == 5) {
            // Toward zero it must lie in [0, N): -0.5 is batch 0.
            const float b = row[0];
            if (!(b > -1.0f && b < static_cast<float>(N))) {
                std::printf("[RoiAlign] Invalid ROI batch!\n");
                return ZVOP_EFAIL;
            }
        }
        const Geometry g = geometryOf(box, prm);
        entries += static_cast<int64_t>(PH) * g.gh + static_cast<int64_t>(PW) * g.gw;
    }
    const size_t bytes =
        sizeof(RoiTables) * static_cast<size_t>(len) +
        sizeof(Entry) * static_cast<size_t>(entries) +
        sizeof(float) * (static_cast<size_t>(H) * W * 4 + static_cast<size_t>(PH) * PW * 4) + 64;
    uint8_t* mem = kvunits::unitOf(self)->update_scratch(bytes);
    if (!mem) return ZVOP_EFAIL;
    auto* interleaved =
        reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(mem) + 15) & ~uintptr_t{15});
    float* cells = interleaved + static_cast<size_t>(H) * W * 4;
    auto* tables = reinterpret_cast<RoiTables*>(cells + static_cast<size_t>(PH) * PW * 4);
    auto* entry = reinterpret_cast<Entry*>(tables + len);
    for (int32_t m = 0; m < len; ++m) {
        const float* row = list + static_cast<int64_t>(start + m) * rs0;
        float box[4];
        for (int k = 0; k < 4; ++k) box[k] = row[(K - 4 + k) * rs1];
        RoiTables& t = tables[m];
        t.batch = K == 5 ? static_cast<int32_t>(row[0]) : 0;
        const Geometry g = geometryOf(box, prm);
        t.gh = g.gh;
        t.gw = g.gw;
        t.y = entry;
        entry += static_cast<int64_t>(PH) * g.gh;
        t.x = entry;
        entry += static_cast<int64_t>(PW) * g.gw;
        axisTable(t.y, PH, g.gh, g.startH, g.binH, H, W * 4);
        axisTable(t.x, PW, g.gw, g.startW, g.binW, W, 4);
    }
    for (int32_t b = 0; b < N; ++b) {
        bool any = false;
        for (int32_t m = 0; m < len && !any; ++m) any = tables[m].batch == b;
        if (!any) continue;
        for (int32_t c0 = 0; c0 < C; c0 += 4) {
            // Four channel planes interleaved per pixel; missing lanes repeat the last channel.
            for (int32_t lane = 0; lane < 4; ++lane) {
                const int32_t ch = c0 + lane < C ? c0 + lane : C - 1;
                const float* plane =
                    feature + static_cast<int64_t>(b) * fs[0] + static_cast<int64_t>(ch) * fs[1];
                for (int32_t y = 0; y < H; ++y) {
                    const float* r = plane + static_cast<int64_t>(y) * fs[2];
                    float* o = interleaved + (static_cast<size_t>(y) * W) * 4 + lane;
                    for (int32_t x = 0; x < W; ++x) o[4 * x] = r[x * fs[3]];
                }
            }
            for (int32_t m = 0; m < len; ++m) {
                const RoiTables& t = tables[m];
                if (t.batch != b) continue;
                const float32x4_t inv = vdupq_n_f32(1.0f / static_cast<float>(t.gh * t.gw));
                const bool one = t.gh * t.gw == 1;
                for (int32_t ph = 0; ph < PH; ++ph)
                    for (int32_t pw = 0; pw < PW; ++pw) {
                        float32x4_t acc = vdupq_n_f32(0.0f);
                        for (int32_t iy = 0; iy < t.gh; ++iy) {
                            const Entry& ey = t.y[ph * t.gh + iy];
                            const float32x4_t wy0 = vdupq_n_f32(ey.low), wy1 = vdupq_n_f32(ey.high);
                            for (int32_t ix = 0; ix < t.gw; ++ix) {
                                const Entry& ex = t.x[pw * t.gw + ix];
                                const float* p = interleaved + ey.offset + ex.offset;
                                const float* q = p + static_cast<size_t>(W) * 4;
                                // Vertical sums first, then across.
                                const float32x4_t left =
                                    vfmaq_f32(vmulq_f32(wy0, vld1q_f32(p)), wy1, vld1q_f32(q));
                                const float32x4_t right = vfmaq_f32(
                                    vmulq_f32(wy0, vld1q_f32(p + 4)), wy1, vld1q_f32(q + 4));
                                const float32x4_t wx0 = vdupq_n_f32(ex.low),
                                                  wx1 = vdupq_n_f32(ex.high);
                                acc = one ? vfmaq_f32(vmulq_f32(wx0, left), wx1, right)
                                          : vfmaq_f32(vfmaq_f32(acc, wx0, left), wx1, right);
                            }
                        }
                        vst1q_f32(cells + (ph * PW + pw) * 4, one ? acc : vmulq_f32(acc, inv));
                    }
                const int32_t lanes = C - c0 < 4 ? C - c0 : 4;
                for (int32_t lane = 0; lane < lanes; ++lane) {
                    float* o = out + static_cast<int64_t>(start + m) * os[0] +
                               static_cast<int64_t>(c0 + lane) * os[1];
                    for (int32_t ph = 0; ph < PH; ++ph)
                        for (int32_t pw = 0; pw < PW; ++pw)
                            o[ph * os[2] + pw * os[3]] = cells[(ph * PW + pw) * 4 + lane];
                }
            }
        }
    }
    return 0;
}
