// Region proposals of the portable unit: the handle's anchors shifted over the feature-map grid,
// decoded by the regression deltas, clipped, ordered by score (only the best pre_nms_topn
// settled), suppressed greedily and written with their image index.
#define KV_SOURCE_NAME "src/algutils/acc_unit/c/Proposal_c"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "plugins/common/data/AlgUtilsProposalHandle.h"
#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/KernelCommon.h"
#include "plugins/common/kernels/src/KernelRows.h"

namespace {

// One row of the table matrix, which is accessed directly as an array of Box. The layout must
// therefore stay five packed floats, which the assertion below checks.
struct Box {
    float x1, y1, x2, y2, score;
};
static_assert(sizeof(Box) == 20, "proposal table row");

// Steps are in bytes, so padded rows and planes are handled; copying the four bytes avoids relying
// on the address being aligned for float.
inline float at4(const uint8_t* base, int64_t a, int64_t b, int64_t c, int64_t d,
                 const int32_t* steps) {
    float v;
    std::memcpy(&v, base + a * steps[0] + b * steps[1] + c * steps[2] + d * steps[3], 4);
    return v;
}

// The grid decode of image i: every anchor shifted to every cell, moved by its regression deltas,
// clipped to the image and scored, into table row (y * W + x) * A + a.
void proposal_decode(Box* rows, int32_t i, int32_t H, int32_t W, int32_t A,
                     const AlgUtilsProposalHandle& hp, const float* anchor, const uint8_t* delta,
                     const int32_t* ds, const uint8_t* score, const int32_t* ss, float ih, float iw,
                     float sh, float sw) {
    const float fs = static_cast<float>(hp.feat_stride);
    const float minSize = static_cast<float>(hp.min_size);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            for (int32_t a = 0; a < A; ++a) {
                const float* an = anchor + a * 4;
                // Moves the anchor to the cell in image pixels: with a stride of 16, cell x = 3
                // shifts it by 48.
                const float sx = x * fs, sy = y * fs;
                const float X1 = sx + an[0], Y1 = sy + an[1], X2 = sx + an[2], Y2 = sy + an[3];
                // Corners are inclusive, so an anchor from 0 to 15 is 16 wide.
                const float w = X2 - X1 + 1, h = Y2 - Y1 + 1;
                const float tx = at4(delta, i, 4 * a, y, x, ds),
                            ty = at4(delta, i, 4 * a + 1, y, x, ds),
                            tw = at4(delta, i, 4 * a + 2, y, x, ds),
                            th = at4(delta, i, 4 * a + 3, y, x, ds);
                // The centre moves by a fraction of the anchor's size and the size grows
                // exponentially. For X1 = 0, w = 16, tx = 0.25 and tw = 0 the centre is 4 + 8 = 12
                // and the width 16, giving x1 = 4 and x2 = 20 before clipping.
                const float cx = std::fma(tx, w, std::fma(0.5f, w, X1));
                const float cy = std::fma(ty, h, std::fma(0.5f, h, Y1));
                const float pw = w * std::exp(tw), ph = h * std::exp(th);
                Box& b = rows[(static_cast<int64_t>(y) * W + x) * A + a];
                b.x1 = std::max(std::min(std::fma(-0.5f, pw, cx), iw - 1), 0.0f);
                b.y1 = std::max(std::min(std::fma(-0.5f, ph, cy), ih - 1), 0.0f);
                b.x2 = std::max(std::min(std::fma(0.5f, pw, cx), iw - 1), 0.0f);
                b.y2 = std::max(std::min(std::fma(0.5f, ph, cy), ih - 1), 0.0f);
                // Unless the scores hold the positive class only, the first A channels are
                // skipped: with A = 9, anchor 2 reads channel 11.
                const float object = at4(score, i, hp.only_positive ? a : A + a, y, x, ss);
                // A box that is too small after clipping keeps its row with score 0, so the table
                // always has H * W * A rows. A NaN corner fails the comparison and ends up the
                // same way.
                b.score = (b.x2 - b.x1 + 1 >= minSize * sw && b.y2 - b.y1 + 1 >= minSize * sh)
                              ? object
                              : 0.0f;
            }
}

// Descending quicksort that settles only the positions below `limit`. Sub-ranges are disjoint,
// so they may be sorted in any order: an explicit stack keeps deep ranges off the call stack.
void proposal_partial_sort(Box* rows, int64_t lo0, int64_t hi0, int64_t limit) {
    // Both ends are inclusive.
    struct Range {
        int64_t lo, hi;
    };
    std::vector<Range> pending;
    pending.push_back({lo0, hi0});
    while (!pending.empty()) {
        int64_t lo = pending.back().lo, hi = pending.back().hi;
        pending.pop_back();
        for (;;) {
            // The first row is the pivot. Scores 5, 9, 1, 7 become 5, 9, 7, 1 after one swap, then
            // 7, 9, 5, 1 once the pivot moves to j; everything before j is at least the pivot and
            // everything after at most. Equal scores may change places.
            const float pivot = rows[lo].score;
            int64_t i = lo + 1, j = hi;
            for (;;) {
                while (i <= hi && rows[i].score >= pivot) ++i;
                while (j > lo && rows[j].score <= pivot) --j;
                if (j < i) break;
                std::swap(rows[i], rows[j]);
                ++i;
                --j;
            }
            if (lo < j) std::swap(rows[lo], rows[j]);
            if (lo < j - 1) pending.push_back({lo, j - 1});
            // The right part is continued only if it starts below the limit and has more than one
            // row. Rows left unsorted there score no higher than those already settled before
            // them.
            if (!(j + 1 < std::min(limit, hi))) break;
            lo = j + 1;
        }
    }
}

// Intersection over union with inclusive corners, so boxes sharing just an edge pixel still
// overlap. Boxes 0,0,9,9 and 5,0,14,9 share 50 of 100 + 100 pixels, giving 50 / 150, about 0.33.
inline float overlap(const Box& p, const Box& q) {
    if (!(p.x1 <= q.x2 && p.y1 <= q.y2 && p.x2 >= q.x1 && p.y2 >= q.y1)) return 0.0f;
    const float iw = std::max(0.0f, std::min(p.x2, q.x2) - std::max(p.x1, q.x1) + 1);
    const float ih = std::max(0.0f, std::min(p.y2, q.y2) - std::max(p.y1, q.y1) + 1);
    const float inter = iw * ih;
    const float aq = (q.x2 - q.x1 + 1) * (q.y2 - q.y1 + 1);
    const float areas = std::fma(p.x2 - p.x1 + 1, p.y2 - p.y1 + 1, aq);
    return inter / (areas - inter);
}

}  // namespace

// A feature map with more proposals than the handle's table holds, or more kept proposals than
// the outputs have rows, is refused (-1) rather than written past their ends.
int Proposal_c(IAlgUtils* self, void* proposal, zvop_matrix_t bottom_score,
               zvop_matrix_t bottom_anchor, zvop_matrix_t bottom_im_info, zvop_matrix_t top_roi,
               void* top_score_arg, zvop_matrix_t anchors, zvop_matrix_t keep,
               zvop_matrix_t table) {
    const char* fn = "Proposal";
    const auto* hp = static_cast<const AlgUtilsProposalHandle*>(proposal);
    auto top_score = static_cast<zvop_matrix_t>(top_score_arg);
    int32_t start = 0, L = 0, A = 0;
    ZVOP_Matrix_GetActiveRange(bottom_score, 0, &start, &L);
    ZVOP_Matrix_GetActiveRange(anchors, 0, &start, &A);
    const int32_t H = ZVOP_Matrix_Size(bottom_anchor, 2), W = ZVOP_Matrix_Size(bottom_anchor, 3);
    for (zvop_matrix_t m : {bottom_score, bottom_anchor, bottom_im_info, anchors})
        ZVOP_Matrix_Read(m);
    ZVOP_Matrix_ReadWrite(keep);
    ZVOP_Matrix_ReadWrite(table);
    ZVOP_Matrix_Write(top_roi);
    if (top_score) ZVOP_Matrix_Write(top_score);
    const auto* score = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(bottom_score, nullptr));
    const auto* delta = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(bottom_anchor, nullptr));
    const auto* info = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(bottom_im_info, nullptr));
    const auto* anchor = static_cast<const float*>(ZVOP_Matrix_Ptr2(anchors, nullptr));
    auto* keepList = static_cast<int32_t*>(ZVOP_Matrix_Ptr2(keep, nullptr));
    auto* rows = static_cast<Box*>(ZVOP_Matrix_Ptr2(table, nullptr));
    auto* roi = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(top_roi, nullptr));
    auto* out = top_score ? static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(top_score, nullptr)) : nullptr;
    // Everything but the score output is required; that one may be absent, but if given it must
    // have data.
    if (!score || !delta || !info || !anchor || !keepList || !rows || !roi || (top_score && !out))
        return ZVOP_EFAIL;
    const int32_t* ss = ZVOP_Matrix_Steps(bottom_score);
    const int32_t* ds = ZVOP_Matrix_Steps(bottom_anchor);
    const int64_t infoStep = ZVOP_Matrix_Stepi(bottom_im_info, 0);
    const int32_t infoLen =
        ZVOP_Matrix_Ndims(bottom_im_info) > 1 ? ZVOP_Matrix_Size(bottom_im_info, 1) : 1;
    const int64_t roiStep = ZVOP_Matrix_Stepi(top_roi, 0);
    const int64_t outStep = top_score ? ZVOP_Matrix_Stepi(top_score, 0) : 0;
    const int64_t roiRows = ZVOP_Matrix_Size(top_roi, 0);
    const int64_t outRows = top_score ? ZVOP_Matrix_Size(top_score, 0) : 0;
    // Computed in 64 bits before comparing with the table's rows. The signs of H and W are tested
    // separately, since two negative sizes would give a positive product.
    const int64_t P = static_cast<int64_t>(H) * W * A;
    if (H < 0 || W < 0 || P > ZVOP_Matrix_Size(table, 0)) {
        KERN_LOGE(fn, "feature map %d x %d with %d anchors exceeds the proposal table of %d rows\n",
                  W, H, A, ZVOP_Matrix_Size(table, 0));
        return ZVOP_EFAIL;
    }
    // Number of best rows that enter suppression, never more than exist; a negative pre_nms_topn
    // counts as 0.
    const int64_t E = std::max<int64_t>(0, std::min<int64_t>(P, hp->pre_nms_topn));
    // Output rows written so far over all images; each image appends after the previous one.
    int64_t n = 0;
    for (int32_t i = 0; i < L; ++i) {
        // The -1 marks a missing fourth value, and the copy is limited to the values present and
        // to this array's four.
        float im[4] = {0, 0, 0, -1};
        std::memcpy(im, info + i * infoStep, static_cast<size_t>(std::min(infoLen, 4)) * 4);
        const float ih = im[0], iw = im[1], sh = im[2];
        // With four values the last is the horizontal scale; with fewer, or a negative one, the
        // third serves both directions.
        const float sw = infoLen == 4 && im[3] >= 0 ? im[3] : sh;
        auto* flags = static_cast<uint8_t*>(
            kvkern::workArea(kvkern::unitOf(self), static_cast<uint64_t>(E > 0 ? E : 1)));
        if (!flags) return ZVOP_EFAIL;
        if (P > 0) ZVOP_Matrix_SetActiveRange(table, 0, 0, static_cast<int32_t>(P));
        // The table is refilled for each image, so an image's kept boxes must be copied to the
        // outputs before the next pass.
        proposal_decode(rows, i, H, W, A, *hp, anchor, delta, ds, score, ss, ih, iw, sh, sw);
        if (P > 1) proposal_partial_sort(rows, 0, P - 1, hp->pre_nms_topn);
        // Suppress.
        std::memset(flags, 0, static_cast<size_t>(E));
        int64_t kept = 0;
        // Rows are in descending score order here, so a surviving box only needs to suppress the
        // ones after it.
        for (int64_t k = 0; k < E; ++k) {
            if (flags[k]) continue;
            keepList[kept++] = static_cast<int32_t>(k);
            // Tested after the box is added, so a post_nms_topn of 0 or less never matches and
            // sets no limit.
            if (kept == hp->post_nms_topn || k == E - 1) break;
            for (int64_t m = k + 1; m < E; ++m)
                if (!flags[m] && overlap(rows[k], rows[m]) > hp->nms_thresh) flags[m] = 1;
        }
        // Checked before any row of this image is written; rows of earlier images are already in
        // the outputs when the call fails here.
        if (n + kept > roiRows || (top_score && n + kept > outRows)) {
            KERN_LOGE(fn, "%lld proposals do not fit the output rows\n",
                      static_cast<long long>(n + kept));
            return ZVOP_EFAIL;
        }
        for (int64_t r = 0; r < kept; ++r) {
            const Box& b = rows[keepList[r]];
            // The output row starts with the image index as a float, followed by the four corners.
            const float v[5] = {static_cast<float>(i), b.x1, b.y1, b.x2, b.y2};
            std::memcpy(roi + (n + r) * roiStep, v, sizeof v);
            if (out) std::memcpy(out + (n + r) * outStep, &b.score, 4);
        }
        n += kept;
    }
    // Narrows the outputs to the rows written. With no proposals at all the box output's range is
    // left as it was, while the score output's is set with length 0.
    if (n != 0) ZVOP_Matrix_SetActiveRange(top_roi, 0, 0, static_cast<int32_t>(n));
    if (top_score) ZVOP_Matrix_SetActiveRange(top_score, 0, 0, static_cast<int32_t>(n));
    return 0;
}

void kvkern::addProposalRows(AlgUnitOps& ops) {
    ops.Proposal = &Proposal_c;
}
