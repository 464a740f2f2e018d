// ROI align of the portable unit: every region of a float feature map pooled into pooled_h x
// pooled_w cells, each the mean of bilinear samples; the sampling table of a region is computed
// once and used for every channel. The table lives in the unit's host scratch.
#define KV_SOURCE_NAME "src/algutils/acc_unit/c/RoiAlign_c"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/KernelCommon.h"
#include "plugins/common/kernels/src/KernelRows.h"

// Pools regions in two passes over the region list: the first only validates batch indices, the
// second computes. For each region the second pass fills a table of Sample entries, ordered by
// cell row, cell column, sample row and sample column, and then runs through it once per channel.
// Reader and writer share no index, only that order, so their loops must change together. The
// table pointer is fetched again for every region, since adaptive sampling can change the size
// needed.
#define ROI_LOGE(...)                                                                    \
    do {                                                                                 \
        if (alg_log_get_level("alg_basefunc") > 1)                                       \
            alg_log_print("alg_basefunc", "Error", KV_SOURCE_NAME, __LINE__, "RoiAlign", \
                          __VA_ARGS__);                                                  \
    } while (0)

namespace {

// Four offsets into one H x W plane and their weights. An all-zero entry stands for a sample
// outside the plane: it reads offset 0 with weight 0 and so adds 0 for a finite value there.
struct Sample {
    int32_t tl, tr, bl, br;
    float wtl, wtr, wbl, wbr;
};

// Corners as given in the region list, before spatial_scale is applied.
struct Roi {
    int32_t batch;
    float x1, y1, x2, y2;
};

// Only a width of exactly 5 carries a batch index in front; otherwise the first four values are
// the corners and the batch is 0. The float index is truncated, so 1.9 selects image 1.
Roi roiOf(const float* row, int32_t K) {
    if (K == 5) return {static_cast<int32_t>(row[0]), row[1], row[2], row[3], row[4]};
    return {0, row[0], row[1], row[2], row[3]};
}

// One axis of a sample: clamped low and high neighbours and the fraction towards the high one;
// false when the sample lies outside (it then adds 0 but still counts).
bool axis(float v, int32_t size, int32_t* low, int32_t* high, float* frac) {
    // Up to one element beyond the low edge is still accepted and clamped: with size 4, -0.6
    // becomes 0 and 4.0 becomes 3, while 4.1 is outside.
    if (v < -1.0f || v > static_cast<float>(size)) return false;
    // With negatives gone, the truncating cast below acts as a floor.
    if (v <= 0) v = 0;
    *low = static_cast<int32_t>(v);
    // On the last element there is no higher neighbour, so both are the same and the fraction is
    // 0. With size 4, 3.4 gives 3, 3 and 0, while 2.25 gives 2, 3 and 0.25.
    if (*low >= size - 1) {
        *low = *high = size - 1;
        v = static_cast<float>(*low);
    } else {
        *high = *low + 1;
    }
    *frac = v - static_cast<float>(*low);
    return true;
}

}  // namespace

// A region whose batch index lies outside the feature map is refused before anything is written
// (the index would address memory outside it).
int RoiAlign_c(IAlgUtils* self, zvop_matrix_t* src, zvop_matrix_t dst,
               const zvivs_alg_utils_roialign_param_tag* prm) {
    zvop_matrix_t fm = src[0], rois = src[1];
    const int32_t N = ZVOP_Matrix_Size(fm, 0), C = ZVOP_Matrix_Size(fm, 1),
                  H = ZVOP_Matrix_Size(fm, 2), W = ZVOP_Matrix_Size(fm, 3);
    int32_t start = 0, R = 0;
    if (ZVOP_Matrix_GetActiveRange(rois, 0, &start, &R) != 0) {
        ROI_LOGE("Matrix_GetActiveRange failed\n");
        return ZVOP_EFAIL;
    }
    const int32_t K = ZVOP_Matrix_Size(rois, 1);
    ZVOP_Matrix_Read(fm);
    ZVOP_Matrix_Read(rois);
    ZVOP_Matrix_Write(dst);
    const auto* feature = static_cast<const float*>(ZVOP_Matrix_Ptr2(fm, nullptr));
    const auto* list = static_cast<const float*>(ZVOP_Matrix_Ptr2(rois, nullptr));
    auto* out = static_cast<float*>(ZVOP_Matrix_Ptr2(dst, nullptr));
    // Tested before the pointers, so an empty region list succeeds with an empty destination even
    // when a pointer is null.
    if (R <= 0) {
        ZVOP_Matrix_SetActiveRange(dst, 0, 0, 0);
        return 0;
    }
    if (!feature || !list || !out || K < 4) return ZVOP_EFAIL;
    for (int32_t r = 0; r < R; ++r) {
        const Roi roi = roiOf(list + static_cast<ptrdiff_t>(r) * K, K);
        if (roi.batch < 0 || roi.batch >= N) {
            ROI_LOGE("[RoiAlign] Invalid ROI batch!\n");
            return ZVOP_EFAIL;
        }
    }
    ZVOP_Matrix_SetActiveRange(dst, 0, 0, R);
    const int32_t PH = prm->pooled_h, PW = prm->pooled_w;
    const float s = prm->spatial_scale;
    AlgUtilsACCUnit* unit = kvkern::unitOf(self);
    const size_t plane = static_cast<size_t>(H) * W;
    for (int32_t r = 0; r < R; ++r) {
        const Roi roi = roiOf(list + static_cast<ptrdiff_t>(r) * K, K);
        const float startW = roi.x1 * s, startH = roi.y1 * s;
        // The fused form rounds once, whereas the height below rounds both products first. The
        // last bits can differ, so making the two alike changes results.
        float roiW = std::fma(roi.x2, s, -startW);
        float roiH = roi.y2 * s - roi.y1 * s;
        // Written as a negated comparison so that NaN also becomes 1. At scale 0.0625, x from 16
        // to 24 is 0.5 wide and is widened to 1.
        if (!(roiW > 1.0f)) roiW = 1.0f;
        if (!(roiH > 1.0f)) roiH = 1.0f;
        const float binW = roiW / static_cast<float>(PW), binH = roiH / static_cast<float>(PH);
        // Without a fixed ratio, about one sample per feature element: a height of 20 over 7 cells
        // gives binH 2.86 and 3 rows of samples. The minimum extent of 1 keeps the ceiling at 1 or
        // more.
        const int32_t gh =
            prm->sampling_ratio > 0 ? prm->sampling_ratio : static_cast<int32_t>(std::ceil(binH));
        const int32_t gw =
            prm->sampling_ratio > 0 ? prm->sampling_ratio : static_cast<int32_t>(std::ceil(binW));
        // Widened before multiplying so the product is formed in 64 bits: 7 x 7 cells of 2 x 2
        // samples make 196 entries.
        const uint64_t entries = static_cast<uint64_t>(PH) * PW * gh * gw;
        auto* table = reinterpret_cast<Sample*>(unit->update_scratch(entries * sizeof(Sample)));
        if (!table) {
            ROI_LOGE("sampling table of %llu entries failed\n",
                     static_cast<unsigned long long>(entries));
            return ZVOP_EFAIL;
        }
        // Samples outside the map are skipped without being written, and the scratch may still
        // hold the previous region's entries.
        std::memset(table, 0, entries * sizeof(Sample));
        Sample* e = table;
        for (int32_t ph = 0; ph < PH; ++ph)
            for (int32_t pw = 0; pw < PW; ++pw)
                for (int32_t iy = 0; iy < gh; ++iy) {
                    // Samples sit at the centres of equal parts of the cell: with startH 2, binH
                    // 2, gh 2 and ph 1 they fall at 4.5 and 5.5.
                    const float y =
                        std::fma(static_cast<float>(ph), binH, startH) +
                        ((static_cast<float>(iy) + 0.5f) * binH) / static_cast<float>(gh);
                    for (int32_t ix = 0; ix < gw; ++ix, ++e) {
                        const float x =
                            std::fma(static_cast<float>(pw), binW, startW) +
                            ((static_cast<float>(ix) + 0.5f) * binW) / static_cast<float>(gw);
                        int32_t yl, yh, xl, xh;
                        float ly, lx;
                        // The loop header advances e, so a skipped sample still takes up its entry
                        // and the table stays aligned with the reader.
                        if (!axis(y, H, &yl, &yh, &ly) || !axis(x, W, &xl, &xh, &lx)) continue;
                        const float hy = 1.0f - ly, hx = 1.0f - lx;
                        e->tl = yl * W + xl;
                        e->tr = yl * W + xh;
                        e->bl = yh * W + xl;
                        e->br = yh * W + xh;
                        // The four weights sum to 1: ly 0.25 and lx 0.5 give 0.375, 0.375, 0.125
                        // and 0.125.
                        e->wtl = hy * hx;
                        e->wtr = hy * lx;
                        e->wbl = ly * hx;
                        e->wbr = ly * lx;
                    }
                }
        const int32_t count = gh * gw;
        const float div = static_cast<float>(count);
        for (int32_t c = 0; c < C; ++c) {
            // Images and channels are taken as packed planes: batch 1 and channel 3 of 256 is
            // plane 259.
            const float* p = feature + (static_cast<size_t>(roi.batch) * C + c) * plane;
            float* o = out + (static_cast<size_t>(r) * C + c) * PH * PW;
            // Each channel restarts the table; t then moves on through all cells without being
            // reset.
            const Sample* t = table;
            for (int32_t cell = 0; cell < PH * PW; ++cell) {
                float acc = 0.0f;
                for (int32_t k = 0; k < count; ++k, ++t) {
                    // The order of the four terms and the fused steps fix the rounding, so
                    // reordering them can change the last bits.
                    float v = p[t->tr] * t->wtr;
                    v = std::fma(t->wtl, p[t->tl], v);
                    v = std::fma(t->wbl, p[t->bl], v);
                    v = std::fma(t->wbr, p[t->br], v);
                    acc = acc + v;
                }
                o[cell] = acc / div;
            }
        }
    }
    return 0;
}

void kvkern::addRoiAlignRows(AlgUnitOps& ops) {
    ops.RoiAlign = &RoiAlign_c;
}
