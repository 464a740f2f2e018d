// The YOLO post-processing operation: layer views, thresholds as logits, the work buffer, batch
// groups, the coordinate correction back to the source region, result rows and user data.
#define KV_SOURCE_NAME "src/algutils/acc_unit/c/YoloPostProc_c"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "plugins/common/data/AlgUtilsACCUnit.h"
#include "plugins/common/data/zvop_buffer.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/imgproc/src/YoloInner.h"

namespace kvyolo {

// Turns raw YOLO network layers into result rows of boxes or polygons. YoloPostProcess fills one
// Ctx with layer views, anchors, batch range and settings, carves one work buffer into arrays and
// passes both to the routine for the model family; input protocol 1 branches off before the buffer
// exists. Candidates travel as Cand records, which the correction functions map to the source
// region and the write functions pack into byte rows. fill_user_data then reads those rows back to
// find each one's source cell. Order matters: logits need the buffer, row writing needs
// openResult, and user data needs the final rows.
float halfToFloat(uint16_t h) {
    const uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
    uint32_t exp = (h >> 10) & 0x1Fu, man = h & 0x3FFu;
    uint32_t bits;
    if (exp == 0) {
        if (man == 0) {
            bits = sign;
        } else {  // subnormal: normalise
            // Starts at the exponent of the smallest normal half and drops by one per shift until
            // the implicit bit 0x400 appears. For man = 1 that takes ten shifts, so exp goes from
            // 113 to 103, which is 2^-24.
            exp = 127 - 15 + 1;
            while ((man & 0x400u) == 0) {
                man <<= 1;
                --exp;
            }
            bits = sign | (exp << 23) | ((man & 0x3FFu) << 13);
        }
    } else if (exp == 31) {
        // Infinity and NaN keep an all-ones exponent; a non-zero mantissa is carried over so that
        // a NaN stays a NaN.
        bits = sign | 0x7F800000u | (man << 13);
    } else {
        // Rebias from 15 to 127: 0x3C00 has exponent 15, which becomes 127 and gives 1.0.
        bits = sign | ((exp + 127 - 15) << 23) | (man << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

bool anchorFree(uint32_t f) {
    return f == V8 || f == V8OBB || f == V26 || f == V10;
}

namespace {

const int32_t kOrderNCHW[4] = {0, 1, 2, 3};
const int32_t kOrderNHWC[4] = {0, 2, 3, 1};

// The float data of a parameter matrix, with at least `need` floats in it.
const float* matrixFloats(const void* handle, int64_t need) {
    zvop_matrix_t m = const_cast<void*>(handle);
    if (ZVOP_Matrix_Is_Valid(m) != 1) return nullptr;
    int64_t count = 1;
    for (int k = 0; k < ZVOP_Matrix_Ndims(m); ++k) count *= ZVOP_Matrix_Size(m, k);
    // The size test is in bytes: a need of 80 floats asks for at least 320 bytes. Callers take
    // nullptr as failure.
    if (count * ZVOP_Matrix_ElementSize(m) < need * 4) return nullptr;
    ZVOP_Matrix_Read(m);
    return static_cast<const float*>(ZVOP_Matrix_Ptr2(m, nullptr));
}

bool openLayer(zvop_matrix_t m, Layer* L) {
    ZVOP_Matrix_Read(m);
    L->base = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(m, nullptr));
    const int32_t* st = ZVOP_Matrix_Steps(m);
    if (!L->base || !st || ZVOP_Matrix_Ndims(m) != 4) return false;
    for (int k = 0; k < 4; ++k) L->st[k] = st[k];
    L->N = ZVOP_Matrix_Size(m, 0);
    L->C = ZVOP_Matrix_Size(m, 1);
    L->H = ZVOP_Matrix_Size(m, 2);
    L->W = ZVOP_Matrix_Size(m, 3);
    L->type = static_cast<uint32_t>(ZVOP_Matrix_Type(m));
    const uint32_t base = ZVOP_MATRIX_TYPE_BASE(L->type);
    // The kind chosen here decides how stored elements are read as floats, and scale is set only
    // for the fixed-point kinds.
    if (L->type == ZVOP_MATRIX_32F || base == ZVOP_MATRIX_32F) {
        L->kind = kF32;
    } else if (L->type == ZVOP_MATRIX_32S_Q12) {
        L->kind = kQ12;
        L->scale = 1.0f / 4096.0f;
    } else if (base == ZVOP_MATRIX_16S) {
        L->kind = kS16;
        // A Q value in the type takes precedence: 8 gives a scale of 1/256. With 0 the matrix's
        // own scale is asked for, and 1 is used if that query fails.
        const int q = ZVOP_MATRIX_TYPE_QVAL(L->type);
        if (q != 0) {
            L->scale = std::ldexp(1.0f, -q);
        } else {
            float s = 1.0f, b = 0.0f;
            L->scale = ZVOP_Matrix_GetScaleAndBias(m, &s, &b) == 0 ? s : 1.0f;
        }
    } else if (base == ZVOP_MATRIX_16F) {
        L->kind = kF16;
    } else {
        L->kind = kUnsupported;
    }
    return true;
}

uint8_t* rowAt(const Ctx& ctx, int i) {
    return ctx.rows + static_cast<int64_t>(i) * ctx.rowStep;
}

float rowScore(const Ctx& ctx, int i) {
    float s;
    // The score follows the coordinates: eight floats (32 bytes) for a polygon, four (16 bytes)
    // for a box. This offset must match writeRow, since placeRow compares scores read back from
    // the rows.
    std::memcpy(&s, rowAt(ctx, i) + (ctx.isPoly() ? 32 : 16), 4);
    return s;
}

// Packs one row at fixed byte offsets. A polygon row is 32 bytes of corners, the score at 32 and
// five integers at 36; a box row is 16 bytes, the score at 16, the integers at 20 and an angle at
// 40. The user data offset comes next, at 56 or 44, and is left to fill_user_data. A change of
// layout has to be made in rowScore and fill_user_data too.
void writeRow(const Ctx& ctx, int i, const Cand& r, float score, int klass) {
    uint8_t* p = rowAt(ctx, i);
    const Layer& L = ctx.layers[r.layer];
    const int32_t ints[5] = {klass, r.batch, r.layer, L.cell(r.row, r.col), r.anchor};
    if (ctx.isPoly()) {
        std::memcpy(p, r.c, 32);
        std::memcpy(p + 32, &score, 4);
        std::memcpy(p + 36, ints, 20);
        return;
    }
    const float box[4] = {r.c[0], r.c[1], r.c[4], r.c[5]};
    std::memcpy(p, box, 16);
    std::memcpy(p + 16, &score, 4);
    std::memcpy(p + 20, ints, 20);
    float angle = 0.0f;
    // Radians to degrees, so 1.5708 is stored as about 90. V5R's value is stored unconverted, and
    // other box families get 0.
    if (ctx.family == V8OBB) angle = static_cast<float>(r.c[2] * 57.2957779);
    if (ctx.family == V5R) angle = r.c[2];
    std::memcpy(p + 40, &angle, 4);
}

// Appends while the group has room, else replaces its weakest row when strictly better.
void placeRow(Ctx& ctx, int base, int* count, int limit, const Cand& r, float score, int klass) {
    if (*count < limit) {
        writeRow(ctx, base + *count, r, score, klass);
        ++*count;
        return;
    }
    if (limit < 1) return;
    // The rows are unsorted, so a full group is scanned from end to end for each further
    // candidate. On equal scores the row already there stays.
    int weakest = base;
    float low = rowScore(ctx, base);
    for (int i = base + 1; i < base + limit; ++i) {
        const float s = rowScore(ctx, i);
        if (s < low) {
            low = s;
            weakest = i;
        }
    }
    if (score > low) writeRow(ctx, weakest, r, score, klass);
}

int groupLimit(const Ctx& ctx, int base) {
    // With 100 rows, 90 already used and a maximum of 50, the group may write 10. The outer max
    // turns a negative room into 0, which placeRow answers by writing nothing.
    const int room = ctx.rowCap - base;
    return std::max(0, std::min(ctx.cfg->maxObjectNum, room));
}

int64_t alignUp(int64_t v) {
    // Rounds up to a multiple of 16: 20 becomes 32, and 32 stays 32.
    return (v + 15) & ~static_cast<int64_t>(15);
}

}  // namespace

// Sets the thresholds, their logits and the switches derived from them. ctx.logits must already
// point at room for one float per class. The two texts are logged when a required matrix cannot be
// read.
int thresholdsAndSwitches(Ctx& ctx, const char* threshText, const char* nmsText) {
    const auto* cfg = ctx.cfg;
    ctx.thresh = cfg->thresh;
    ctx.nmsClass = cfg->nms_class;
    // Under protocol 2 the config fields hold matrix handles, not float arrays, so both pointers
    // are replaced by the matrices' data. thresh is required, while nms_class may be null.
    if (cfg->input_protocol == 2) {
        ctx.thresh = matrixFloats(cfg->thresh, ctx.classes);
        if (!ctx.thresh) {
            YOLO_LOGE("%s", threshText);
            return ZVOP_EFAIL;
        }
        if (cfg->nms_class) {
            ctx.nmsClass = matrixFloats(cfg->nms_class, ctx.classes);
            if (!ctx.nmsClass) {
                YOLO_LOGE("%s", nmsText);
                return ZVOP_EFAIL;
            }
        }
    }
    float u = 0.0f;
    for (int k = 0; k < ctx.classes; ++k) {
        float l = 0.0f;
        if (cfg->activate_type <= 1) {
            const float t = ctx.thresh[k];
            // The logit of 0 or 1 is not finite, so large constants stand in for it at both ends.
            // Between them 0.5 gives 0 and 0.25 gives about -1.1. Comparing raw values with logits
            // spares a sigmoid per value.
            if (t <= 0.0f)
                l = -1000000.0f;
            else if (t >= 1.0f)
                l = 1000000.0f;
            else
                l = std::log(t / (1.0f - t));
        }
        ctx.logits[k] = l;
        // Keeps the smallest logit: a raw value below it is below the threshold of every class.
        // With activate_type above 1 all logits, and so this minimum, are 0.
        u = k == 0 ? l : std::min(u, l);
    }
    ctx.u = u;
    bool all = true;
    if (ctx.nmsClass)
        for (int k = 0; k < ctx.classes; ++k) all = all && ctx.nmsClass[k] >= 0.999f;
    // Needs nms_all within 0.000001 of 1 and every per-class value at 0.999 or more. Without
    // per-class values, nms_all alone decides.
    ctx.skip = std::fabs(static_cast<double>(cfg->nms_all) - 1.0) < 0.000001 && all;
    ctx.multi = ctx.nmsClass && ctx.classes != 1 && cfg->multi_objects == 1;
    return 0;
}

// Prepares the result matrix and sets rowCap, rowStep and rows, on which rowAt and so every row
// access depends. checkStep only controls whether a negative step is logged; it fails either way.
int openResult(Ctx& ctx, bool checkStep) {
    zvop_matrix_t res = ctx.result;
    ctx.rowCap = ZVOP_Matrix_Rows(res);
    ctx.rowStep = ZVOP_Matrix_Step(res);
    if (ctx.rowStep < 0) {
        if (checkStep) YOLO_LOGE("Fatal Error: ZVOP_Matrix_Step(result) < 0");
        return ZVOP_EFAIL;
    }
    // The active range is opened to the full capacity before writing, since the final row count is
    // not known yet. fill_user_data narrows it at the end.
    ZVOP_Matrix_SetActiveRange(res, 0, 0, ctx.rowCap);
    ZVOP_Matrix_Discard(res);
    ZVOP_Matrix_Write(res);
    ctx.rows = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(res, 0, 0));
    return ctx.rows ? 0 : ZVOP_EFAIL;
}

namespace {

// Letterbox geometry of the correction: the padded axis, the scaled size and the padding.
struct Geometry {
    int axis;  // 0 same aspect, 1 height padded, 2 width padded
    float scaled, pad;
};

// Finds which axis of the network input was padded and by how much. For a 1920x1080 source and a
// 640x640 input, 640*1080 is less than 640*1920, so height is padded: scaled is 640*1080/1920 =
// 360 and the centred pad is (640-360)/2 = 140. The aspect test multiplies 64-bit integers, so no
// rounding can make equal aspects look different.
Geometry geometry(const zvivs_alg_utils_yolopost_config_tag* cfg, bool centred, bool usesFixed) {
    const int64_t ow = cfg->orig_width, oh = cfg->orig_height;
    const int64_t nw = cfg->net_width, nh = cfg->net_height;
    const int cas = cfg->correct_align_size;
    // A correct_align_size of 2 clears the lowest bit, keeping scaled sizes and pads even: 361
    // becomes 360. With values other than 1 and 2 the half gap keeps its fraction, so a gap of 281
    // gives 140.5 instead of 140.
    const int64_t mask = cas == 2 ? ~static_cast<int64_t>(1) : ~static_cast<int64_t>(0);
    const bool integral = cas == 1 || cas == 2;
    Geometry g{0, 0.0f, 0.0f};
    auto half = [&](int64_t gap) {
        return integral ? static_cast<float>((gap / 2) & mask) : static_cast<float>(gap) * 0.5f;
    };
    if (nw * oh == nh * ow) return g;
    const int fixed = usesFixed ? cfg->fixed_scale : 1;
    if (nw * oh < nh * ow) {
        const int64_t sh = (nw * oh / ow) & mask;
        g.axis = 1;
        g.scaled = static_cast<float>(sh);
        // For padded height, fixed_scale 0 or 1 means centred, 2 puts the whole gap before the
        // picture, and other values put none there.
        if (centred || fixed == 0 || fixed == 1)
            g.pad = half(nh - sh);
        else if (fixed == 2)
            g.pad = static_cast<float>(integral ? ((nh - sh) & mask) : nh - sh);
        else
            g.pad = 0.0f;
    } else {
        const int64_t sw = (nh * ow / oh) & mask;
        g.axis = 2;
        g.scaled = static_cast<float>(sw);
        // The width case differs from the height case: only fixed_scale 3 removes the leading pad,
        // and 2 is still centred.
        g.pad = (!centred && fixed == 3) ? 0.0f : half(nw - sw);
    }
    return g;
}

}  // namespace

// Maps records to fractions of the source region. Box centres arrive as fractions of the network
// input but sizes in its pixels, hence the division even when no axis is padded. Polygons hold
// eight fractions, alternating x and y, and only those on the padded axis change. With a pad of
// 140 in 640 and a scaled height of 360, y = 0.5 stays 0.5 and y = 0.21875 becomes 0.
void correct_boxes(const Ctx& ctx, Cand* recs, int n) {
    const auto* cfg = ctx.cfg;
    const float nw = static_cast<float>(cfg->net_width), nh = static_cast<float>(cfg->net_height);
    const Geometry g = geometry(cfg, false, true);
    const bool poly = ctx.isPoly();
    for (int i = 0; i < n; ++i) {
        Cand& r = recs[i];
        if (g.axis == 0) {
            if (poly) continue;
            r.c[4] /= nw;
            r.c[5] /= nh;
        } else if (g.axis == 1) {
            if (poly) {
                for (int k = 1; k < 8; k += 2) r.c[k] = (r.c[k] - g.pad / nh) * nh / g.scaled;
                continue;
            }
            r.c[1] = (r.c[1] - g.pad / nh) * nh / g.scaled;
            r.c[4] /= nw;
            r.c[5] /= g.scaled;
        } else {
            if (poly) {
                for (int k = 0; k < 8; k += 2) r.c[k] = (r.c[k] - g.pad / nw) * nw / g.scaled;
                continue;
            }
            r.c[0] = (r.c[0] - g.pad / nw) * nw / g.scaled;
            r.c[4] /= g.scaled;
            r.c[5] /= nh;
        }
    }
}

// Here sizes are already fractions of the network input, so they are only stretched along the
// padded axis: a height of 0.25 becomes 0.25*640/360, about 0.444. Padding counts as centred
// whatever fixed_scale says, and dimensions outside 2 to 65535 leave the records unchanged.
void correct_boxes_v2(const Ctx& ctx, Cand* recs, int n) {
    const auto* cfg = ctx.cfg;
    auto inRange = [](int v) { return v >= 2 && v <= 65535; };
    if (!inRange(cfg->orig_width) || !inRange(cfg->orig_height) || !inRange(cfg->net_width) ||
        !inRange(cfg->net_height))
        return;
    const Geometry g = geometry(cfg, true, false);
    if (g.axis == 0) return;
    const float nw = static_cast<float>(cfg->net_width), nh = static_cast<float>(cfg->net_height);
    for (int i = 0; i < n; ++i) {
        Cand& r = recs[i];
        if (g.axis == 1) {
            r.c[1] = (r.c[1] - g.pad / nh) * nh / g.scaled;
            r.c[5] *= nh / g.scaled;
        } else {
            r.c[0] = (r.c[0] - g.pad / nw) * nw / g.scaled;
            r.c[4] *= nw / g.scaled;
        }
    }
}

// Takes centres and sizes in network pixels, so both axes are divided even when nothing was
// padded. The pad is subtracted directly, without first being turned into a fraction.
void correct_boxes_rot180(const Ctx& ctx, Cand* recs, int n) {
    const auto* cfg = ctx.cfg;
    const float nw = static_cast<float>(cfg->net_width), nh = static_cast<float>(cfg->net_height);
    const Geometry g = geometry(cfg, true, false);
    for (int i = 0; i < n; ++i) {
        Cand& r = recs[i];
        if (g.axis == 1) {
            r.c[0] /= nw;
            r.c[4] /= nw;
            r.c[1] = (r.c[1] - g.pad) / g.scaled;
            r.c[5] /= g.scaled;
        } else if (g.axis == 2) {
            r.c[0] = (r.c[0] - g.pad) / g.scaled;
            r.c[4] /= g.scaled;
            r.c[1] /= nh;
            r.c[5] /= nh;
        } else {
            r.c[0] /= nw;
            r.c[4] /= nw;
            r.c[1] /= nh;
            r.c[5] /= nh;
        }
    }
}

// Writes one row per record with a positive score, starting at row base. The return value is the
// number of rows kept, which the caller adds to base for the next group.
int write_results(Ctx& ctx, const Cand* recs, int n, int base) {
    const int limit = groupLimit(ctx, base);
    int count = 0;
    for (int i = 0; i < n; ++i)
        if (recs[i].score > 0)
            placeRow(ctx, base, &count, limit, recs[i], recs[i].score, recs[i].klass);
    return count;
}

int write_results_multi(Ctx& ctx, const Cand* recs, int n, int base) {
    const int limit = groupLimit(ctx, base);
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const Cand& r = recs[i];
        // The negated test also drops a NaN score, which a plain "score <= 0" would let through.
        if (!(r.score > 0) || r.alive <= 0) continue;
        // One record may give several rows, one for each class with a positive score, so rows can
        // outnumber records and the limit applies to rows.
        for (int k = 0; k < ctx.classes; ++k)
            if (r.cls[k] > 0) placeRow(ctx, base, &count, limit, r, r.cls[k], k);
    }
    return count;
}

// Runs once all groups are written, because placeRow may still replace a row before that and the
// values must belong to the record finally kept.
void fill_user_data(Ctx& ctx, int n) {
    const int offsetAt = ctx.isPoly() ? 56 : 44;
    for (int i = 0; i < n; ++i) {
        uint8_t* p = rowAt(ctx, i);
        int32_t off = 0;
        if (ctx.user > 0) {
            int32_t w[5];
            std::memcpy(w, p + (ctx.isPoly() ? 36 : 20), 20);  // class, batch, layer, cell, anchor
            const int batch = w[1], layer = w[2], cell = w[3], anchor = w[4];
            if (layer < 0 || layer >= ctx.layerNum) continue;
            const Layer& L = ctx.layers[layer];
            // Columns per row are taken from the steps, so padding at the end of a row is counted.
            // With steps of 256 and 4 there are 64, and cell 130 is row 2, column 2.
            const int64_t per = L.st[3] != 0 ? L.st[2] / L.st[3] : L.W;
            const int row = per > 0 ? static_cast<int>(cell / per) : 0;
            const int col = per > 0 ? static_cast<int>(cell % per) : 0;
            // User channels come last in each anchor's block. With 4 coords, 80 classes, 2 user
            // channels and anchor 1, the first is 1*87 + 85 = 172.
            const int first =
                anchor * (ctx.coords + 1 + ctx.classes + ctx.user) + ctx.coords + 1 + ctx.classes;
            if (batch < 0 || batch >= L.N || row < 0 || row >= L.H || col < 0 || col >= L.W ||
                first < 0 || first + ctx.user > L.C)
                continue;
            for (int k = 0; k < ctx.user; ++k) {
                const float v = L.value(batch, first + k, row, col);
                std::memcpy(p + 76 + 4 * k, &v, 4);
            }
            // The values start 76 bytes into the row in both layouts; an offset of 0 marks a row
            // without user data.
            off = 76;
        }
        std::memcpy(p + offsetAt, &off, 4);
    }
    ZVOP_Matrix_SetActiveRange(ctx.result, 0, 0, n);
}

void copy_inner_rect(Cand* dst, const Cand* src, int classes) {
    if (!dst || !src) {
        YOLO_LOGE("Fatal error: pDst = %p  pSrc = %p\n", static_cast<void*>(dst),
                  static_cast<const void*>(src));
        return;
    }
    if (dst == src) return;
    // Each record owns its own stretch of class scores. The destination keeps its pointer and only
    // the scores are copied, otherwise two records would share one array.
    float* keep = dst->cls;
    std::memcpy(dst->c, src->c, sizeof dst->c);
    dst->score = src->score;
    dst->alive = src->alive;
    dst->klass = src->klass;
    dst->batch = src->batch;
    dst->layer = src->layer;
    dst->anchor = src->anchor;
    dst->col = src->col;
    dst->row = src->row;
    dst->cls = keep;
    if (keep && src->cls) std::memmove(keep, src->cls, sizeof(float) * classes);
}

// Moves the records with a positive score to the front, in their old order, and returns how many
// there are. m never passes i, so no record is overwritten before it has been read.
int compact(Cand* recs, int n, int classes) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
        if (!(recs[i].score > 0)) continue;
        if (m != i) copy_inner_rect(&recs[m], &recs[i], classes);
        ++m;
    }
    return m;
}

}  // namespace kvyolo

using namespace kvyolo;

namespace {

#ifdef KV_IMGPROC_IDS_YOLO
// The IDS plug-in's older form: only V8 takes the anchor-free path.
constexpr bool kIdsForm = true;
#else
constexpr bool kIdsForm = false;
#endif

}  // namespace

int YoloPostProcess(AlgUtilsACCUnit* unit, const zvivs_alg_utils_yolopost_config_tag* cfg,
                    zvop_matrix_t* layer_data, const void* const* layer_bias, uint32_t layer_num,
                    const void* numboxes, zvop_matrix_t result) {
    if (layer_num > MAX_YOLO_LAYER_NUM) {
        YOLO_LOGE("layer_num = %d > MAX_YOLO_LAYER_NUM = %d ,is not supported.\n",
                  static_cast<int>(layer_num), MAX_YOLO_LAYER_NUM);
        return ZVOP_EFAIL;
    }
    if (!unit || layer_num < 1) return ZVOP_EFAIL;
    Ctx ctx;
    ctx.cfg = cfg;
    ctx.family = cfg->proc_type;
    ctx.classes = cfg->classes;
    ctx.coords = cfg->coords;
    ctx.user = cfg->user_data_chn_num;
    ctx.activeClasses = cfg->active_class_num > 0 ? cfg->active_class_num : cfg->classes;
    ctx.layerNum = static_cast<int>(layer_num);
    ctx.result = result;
    const uint32_t* counts = static_cast<const uint32_t*>(numboxes);
    if (cfg->input_protocol == 2) {
        zvop_matrix_t m = const_cast<void*>(numboxes);
        // An invalid handle leaves have at 0, which ends the size loop at once and makes the count
        // test below fail.
        int64_t have = ZVOP_Matrix_Is_Valid(m) == 1 ? 1 : 0;
        for (int k = 0; have && k < ZVOP_Matrix_Ndims(m); ++k) have *= ZVOP_Matrix_Size(m, k);
        ZVOP_Matrix_Read(m);
        counts = have >= layer_num && ZVOP_Matrix_ElementSize(m) == 4
                     ? static_cast<const uint32_t*>(ZVOP_Matrix_Ptr2(m, nullptr))
                     : nullptr;
        if (!counts) {
            YOLO_LOGE("numboxes is NULL\n");
            return ZVOP_EFAIL;
        }
    }
    for (uint32_t i = 0; i < layer_num; ++i) {
        ctx.numboxes[i] = counts[i];
        if (!openLayer(layer_data[i], &ctx.layers[i])) {
            YOLO_LOGE("layer %d cannot be read\n", static_cast<int>(i));
            return ZVOP_EFAIL;
        }
        if (cfg->input_protocol == 2) {
            ctx.anchors[i] = matrixFloats(layer_bias[i], 2 * static_cast<int64_t>(counts[i]));
            if (!ctx.anchors[i]) {
                YOLO_LOGE("layer_bias %d is NULL\n", static_cast<int>(i));
                return ZVOP_EFAIL;
            }
        } else {
            ctx.anchors[i] = static_cast<const float*>(layer_bias[i]);
        }
    }
    // This path leaves before the storage order, batch range and work buffer are set up, so it
    // cannot rely on those fields.
    if (cfg->input_protocol == 1) return pico_inner_process(ctx);

    const Layer& L0 = ctx.layers[0];
    ctx.dataOrder = ZVOP_Matrix_CheckStorageOrder(layer_data[0], kOrderNCHW)   ? 1
                    : ZVOP_Matrix_CheckStorageOrder(layer_data[0], kOrderNHWC) ? 2
                                                                               : 0;
    // Batch range and groups; every index must lie inside every layer.
    if (cfg->batch_current > 0) {
        ctx.batchStart = cfg->batch_start;
        ctx.batchCount = cfg->batch_current;
    } else {
        int32_t s = 0, len = 0;
        ZVOP_Matrix_GetActiveRange(layer_data[0], 0, &s, &len);
        ctx.batchStart = s;
        ctx.batchCount = len;
    }
    for (int i = 0; i < ctx.layerNum; ++i)
        if (ctx.batchStart < 0 || ctx.batchStart + ctx.batchCount > ctx.layers[i].N) {
            YOLO_LOGE("batch range [%d, %d) is outside layer %d of %d\n", ctx.batchStart,
                      ctx.batchStart + ctx.batchCount, i, ctx.layers[i].N);
            return ZVOP_EFAIL;
        }
    // The minimum of 1 keeps the group loop advancing. Without a configured size, the whole batch
    // range forms one group.
    ctx.groupSize = cfg->batch_group_size > 0 ? cfg->batch_group_size : std::max(1, ctx.batchCount);
    const int sizingGroup =
        (cfg->batch_group_size >= 1 && cfg->batch_group_size < L0.N) ? cfg->batch_group_size : L0.N;
    int64_t G = 0, maxHW = 0;
    for (int i = 0; i < ctx.layerNum; ++i) {
        const Layer& L = ctx.layers[i];
        // One record per anchor box and cell for a single group, as the buffer is reused between
        // groups. One image with 3 boxes on 80x80, 40x40 and 20x20 layers needs 3*8400 = 25200.
        G += static_cast<int64_t>(sizingGroup) * ctx.numboxes[i] * L.H * L.W;
        maxHW = std::max<int64_t>(maxHW, static_cast<int64_t>(L.H) * L.W);
    }
    if (kIdsForm && (ctx.family == V8OBB || ctx.family == V26)) {
        // Their layers have no anchor-based layout: decoding them that way would read garbage.
        YOLO_LOGE("proc_type:%d is not supported in this build\n", static_cast<int>(ctx.family));
        return ZVOP_EFAIL;
    }
    const bool v8 = ctx.family == V8 || ctx.family == V8OBB || ctx.family == V26;
    int regMax = 0;
    if (v8 || ctx.family == V10) {
        // The channels left after the classes, and after one more for V8OBB, are shared by four
        // box sides: 144 channels with 80 classes give 16.
        regMax = ctx.family == V8OBB ? (L0.C - ctx.classes - 1) / 4 : (L0.C - ctx.classes) / 4;
        if (ctx.family == V26 && regMax != 1) {
            YOLO_LOGE("yolov26 only support reg_max is 1, now c:%d classNum:%d reg_max:%d\n", L0.C,
                      ctx.classes, regMax);
            return ZVOP_EFAIL;
        }
        if (regMax < 1) {
            YOLO_LOGE("layer(%d): reg_max|channel|coords|classes(%d_%d_%d_%d) is not supported\n",
                      0, regMax, L0.C, ctx.coords, ctx.classes);
            return ZVOP_EFAIL;
        }
    }
    // The work buffer: logits, records, their class scores and extents, marks and a class plane.
    const int64_t recs = ctx.family == V10 ? 2 * static_cast<int64_t>(cfg->maxObjectNum) : G;
    // Each term matches one take() call below, with the same rounding. A new array needs both, or
    // the later ones would run past the buffer.
    const int64_t bytes = alignUp(4 * static_cast<int64_t>(ctx.classes)) +
                          alignUp(recs * static_cast<int64_t>(sizeof(Cand))) +
                          alignUp(recs * ctx.classes * 4) + alignUp(recs * 16) + alignUp(recs) +
                          alignUp(maxHW * 4) + 64;
    // The record count must fit an int because w.capacity is one.
    if (recs > INT32_MAX || bytes > (static_cast<int64_t>(1) << 31)) {
        YOLO_LOGE("work buffer of %lld bytes is not supported\n", static_cast<long long>(bytes));
        return ZVOP_EFAIL;
    }
    zvop_buffer_t buf = unit->update_zvop_buffer(static_cast<uint64_t>(bytes));
    if (!buf) return ZVOP_EFAIL;
    ZVOP_Buffer_Discard(buf);
    ZVOP_Buffer_ReadWrite(buf);
    auto* mem = static_cast<uint8_t*>(ZVOP_Buffer_Ptr(buf));
    if (!mem) return ZVOP_EFAIL;
    auto take = [&](int64_t n) {
        uint8_t* p = mem;
        mem += alignUp(n);
        return p;
    };
    Work w;
    ctx.logits = reinterpret_cast<float*>(take(4 * static_cast<int64_t>(ctx.classes)));
    w.recs = reinterpret_cast<Cand*>(take(recs * static_cast<int64_t>(sizeof(Cand))));
    w.clsScores = reinterpret_cast<float*>(take(recs * ctx.classes * 4));
    w.ext = reinterpret_cast<float*>(take(recs * 16));
    w.marks = take(recs);
    w.plane = reinterpret_cast<float*>(take(maxHW * 4));
    w.capacity = static_cast<int>(recs);

    if (v8) return yolov8_inner_process(ctx, w, regMax);
    if (ctx.family == V10) return yolov10_inner_process(ctx, w, regMax);
    const bool fast = cfg->opt_mode == 1;
    // Must follow the carving of the buffer, since it writes through ctx.logits.
    if (thresholdsAndSwitches(ctx, fast ? "thresh ptr is NULL\n" : "thresh is NULL\n",
                              fast ? "nms_class ptr is NULL\n" : "nms_class is NULL\n") != 0)
        return ZVOP_EFAIL;
    if (fast) return yolo_fast(ctx, w);
    if (openResult(ctx, false) != 0) return ZVOP_EFAIL;
    int base = 0;
    // Five batches in groups of 2 run as [0,2), [2,4) and [4,5). Each group's rows follow those of
    // the previous one, and the object limit applies to each group separately.
    for (int b0 = ctx.batchStart; b0 < ctx.batchStart + ctx.batchCount; b0 += ctx.groupSize) {
        const int b1 = std::min(b0 + ctx.groupSize, ctx.batchStart + ctx.batchCount);
        base += anchorBasedGroup(ctx, w, b0, b1, base);
    }
    fill_user_data(ctx, base);
    return 0;
}
