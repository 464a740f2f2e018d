// DETR output decoding of the portable unit: the queries whose score reaches their class's
// threshold become centre-size boxes in the source image's normalised coordinates (the letterbox
// undone), optionally suppressed, at most maxObjectNum per group of batch entries, the best ones.
#define KV_SOURCE_NAME "src/algutils/acc_unit/c/Detr_c"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/KernelCommon.h"
#include "plugins/common/kernels/src/KernelRows.h"
#include "plugins/common/kernels/src/OverlapSuppress.h"

namespace {

struct Record {
    float cx, cy, w, h, score;
    int16_t cls, batch;
};
static_assert(sizeof(Record) == 24, "DETR record");

// One float per class, dimension 1 of a 1-row matrix (or the elements of a 1-D one).
struct ClassValues {
    const uint8_t* base = nullptr;
    int64_t step = 4;
    float operator[](int c) const {
        float v;
        std::memcpy(&v, base + c * step, 4);
        return v;
    }
};

ClassValues classValues(zvop_matrix_t m) {
    ClassValues v;
    v.base = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(m, nullptr));
    v.step = ZVOP_Matrix_Ndims(m) > 1 ? ZVOP_Matrix_Stepi(m, 1) : ZVOP_Matrix_Stepi(m, 0);
    return v;
}

inline int32_t evenDown(int32_t v, bool even) {
    return even ? (v & ~1) : v;
}

}  // namespace

// A class index outside 0..classes-1 (negative ones too, which would index before the thresholds)
// is logged and skipped.
int Detr_c(IAlgUtils* self, const void* configRecord, zvop_matrix_t cls, zvop_matrix_t box,
           zvop_matrix_t cls_score, zvop_matrix_t result) {
    const char* fn = "Detr";
    const auto* cfg = static_cast<const zvivs_alg_utils_detr_config_t*>(configRecord);
    int32_t first = cfg->batch_start, length = cfg->batch_current;
    if (cfg->batch_current == 0) ZVOP_Matrix_GetActiveRange(cls, 0, &first, &length);
    const int32_t end = first + length;
    const int32_t g = cfg->batch_group_size ? cfg->batch_group_size : length;
    const int32_t Q = ZVOP_Matrix_Size(cls, 1), batch = ZVOP_Matrix_Size(cls, 0);
    const int32_t G =
        cfg->batch_group_size > 0 && cfg->batch_group_size < batch ? cfg->batch_group_size : batch;
    auto* records = static_cast<Record*>(kvkern::workArea(
        kvkern::unitOf(self), static_cast<uint64_t>(Q > 0 ? Q : 1) * (G > 0 ? G : 1) * 24));
    if (!records) return ZVOP_EFAIL;
    ZVOP_Matrix_Read(cfg->thresh);
    const ClassValues thresh = classValues(cfg->thresh);
    if (!thresh.base) {
        KERN_LOGE(fn, "thresh is NULL\n");
        return ZVOP_EFAIL;
    }
    if (ZVOP_Matrix_Size(cfg->thresh, 0) != 1) {
        KERN_LOGE(fn, "thresh_size:%d is != 1 or 2\n", ZVOP_Matrix_Size(cfg->thresh, 0));
        return ZVOP_EFAIL;
    }
    ClassValues nmsClass;
    if (cfg->nms_class) {
        ZVOP_Matrix_Read(cfg->nms_class);
        nmsClass = classValues(cfg->nms_class);
        if (!nmsClass.base) {
            KERN_LOGE(fn, "nms_class is NULL\n");
            return ZVOP_EFAIL;
        }
    }
    bool suppress = false;
    if (cfg->nms_class) {
        suppress = std::fabs(cfg->nms_all - 1.0f) >= 1e-6f;
        for (int c = 0; c < cfg->classes && !suppress; ++c) suppress = nmsClass[c] < 0.999f;
    }
    ZVOP_Matrix_Read(cls);
    ZVOP_Matrix_Read(box);
    ZVOP_Matrix_Read(cls_score);
    ZVOP_Matrix_SetActiveRange(result, 0, 0, ZVOP_Matrix_Size(result, 0));
    ZVOP_Matrix_Discard(result);
    ZVOP_Matrix_Write(result);
    const auto* cbase = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(cls, nullptr));
    const auto* bbase = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(box, nullptr));
    const auto* sbase = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(cls_score, nullptr));
    if (!cbase || !bbase || !sbase) return ZVOP_EFAIL;
    const int64_t c0 = ZVOP_Matrix_Stepi(cls, 0), c1 = ZVOP_Matrix_Stepi(cls, 1);
    const int64_t s0 = ZVOP_Matrix_Stepi(cls_score, 0), s1 = ZVOP_Matrix_Stepi(cls_score, 1);
    const int64_t b0 = ZVOP_Matrix_Stepi(box, 0), b1 = ZVOP_Matrix_Stepi(box, 1),
                  b2 = ZVOP_Matrix_Stepi(box, 2);
    const float W = static_cast<float>(cfg->net_width), H = static_cast<float>(cfg->net_height);
    const int64_t w0 = cfg->orig_width, h0 = cfg->orig_height;
    const int64_t Wi = cfg->net_width, Hi = cfg->net_height;
    const bool even = cfg->correct_align_size == 2;
    const bool intOffsets = cfg->correct_align_size == 1 || cfg->correct_align_size == 2;
    const int32_t maxObjects = cfg->maxObjectNum;
    int32_t written = 0;
    for (int32_t s = first; s < end && g > 0; s += g) {
        const int32_t stop = s + g < end ? s + g : end;
        int32_t n = 0;
        for (int32_t b = s; b < stop; ++b)
            for (int32_t j = 0; j < Q; ++j) {
                int32_t c;
                std::memcpy(&c, cbase + b * c0 + j * c1, 4);
                if (c >= cfg->classes || c < 0) {
                    KERN_LOGE("getRect_cls_INT32", "[%d] tmp_cls:%d is >= class_num:%d\n", j, c,
                              cfg->classes);
                    continue;
                }
                float score;
                std::memcpy(&score, sbase + b * s0 + j * s1, 4);
                if (score < thresh[c]) continue;
                float q[4];
                for (int k = 0; k < 4; ++k) std::memcpy(&q[k], bbase + b * b0 + j * b1 + k * b2, 4);
                Record& r = records[n++];
                r.cx = std::fma(W, q[2], W * q[0]) * 0.5f;
                r.cy = std::fma(H, q[3], H * q[1]) * 0.5f;
                r.w = std::fma(W, q[2], -(W * q[0]));
                r.h = std::fma(H, q[3], -(H * q[1]));
                r.score = score;
                r.cls = static_cast<int16_t>(c);
                r.batch = static_cast<int16_t>(b);
            }
        // Letterbox correction.
        const float rW = 1.0f / W, rH = 1.0f / H;
        for (int32_t i = 0; i < n; ++i) {
            Record& r = records[i];
            if (Hi * w0 == Wi * h0) {
                r.cx *= rW, r.cy *= rH, r.w *= rW, r.h *= rH;
            } else if (Wi * h0 < Hi * w0) {
                const int32_t ch = evenDown(static_cast<int32_t>(Wi * h0 / w0), even);
                const int32_t p = static_cast<int32_t>(Hi) - ch;
                float o = 0.0f;
                if (cfg->scale_mode == 0 || cfg->scale_mode == 1)
                    o = intOffsets ? static_cast<float>(evenDown(p / 2, even)) * rH : 0.5f * p * rH;
                else if (cfg->scale_mode == 2)
                    o = intOffsets ? static_cast<float>(evenDown(p, even)) * rH : p * rH;
                const float rch = 1.0f / static_cast<float>(ch);
                r.h *= rch;
                r.cy = (H * rch) * (r.cy * rH - o);
                r.w *= rW;
                r.cx *= rW;
            } else {
                const int32_t cw = evenDown(static_cast<int32_t>(Hi * w0 / h0), even);
                const int32_t p = static_cast<int32_t>(Wi) - cw;
                float o = 0.0f;
                if (cfg->scale_mode != 3)
                    o = intOffsets ? static_cast<float>(evenDown(p / 2, even)) * rW : 0.5f * p * rW;
                const float rcw = 1.0f / static_cast<float>(cw);
                r.w *= rcw;
                r.cx = (W * rcw) * (r.cx * rW - o);
                r.h *= rH;
                r.cy *= rH;
            }
        }
        if (suppress)
            kvkern::suppressOverlaps(
                records, n, cfg->nms_all, true, [&](int c) { return nmsClass[c]; },
                kvkern::UnorderedScores::ClearEarlier);
        // The group's best maxObjectNum, in the order they were placed.
        int32_t placed = 0;
        auto rowOf = [&](int32_t k) {
            return static_cast<float*>(ZVOP_Matrix_Ptr(result, written + k, 0));
        };
        for (int32_t i = 0; i < n; ++i) {
            const Record& r = records[i];
            if (!(r.score > 0)) continue;
            int32_t at = placed;
            if (placed < maxObjects) {
                ++placed;
            } else {
                at = 0;
                for (int32_t k = 1; k < maxObjects; ++k)
                    if (rowOf(k)[4] < rowOf(at)[4]) at = k;
                if (!(r.score > rowOf(at)[4])) continue;
            }
            float* row = rowOf(at);
            if (!row) return ZVOP_EFAIL;
            row[0] = r.cx, row[1] = r.cy, row[2] = r.w, row[3] = r.h, row[4] = r.score;
            const int32_t ids[2] = {r.cls, r.batch};
            std::memcpy(row + 5, ids, sizeof ids);
        }
        written += placed;
    }
    ZVOP_Matrix_SetActiveRange(result, 0, 0, written);
    return 0;
}

void kvkern::addDetrRows(AlgUnitOps& ops) {
    ops.Detr = &Detr_c;
}
