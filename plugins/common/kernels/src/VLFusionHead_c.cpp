// Vision-language fusion head of the portable unit: token logits per feature-map position become
// class scores by the configured aggregation, the best positions per layer and image are kept,
// their boxes decoded from anchors and deltas, mapped into normalised image coordinates (the
// letterbox undone), suppressed, and at most maxObjectNum written per group of images.
#define KV_SOURCE_NAME "src/algutils/acc_unit/c/VLFusionHead_c"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/KernelCommon.h"
#include "plugins/common/kernels/src/KernelRows.h"
#include "plugins/common/kernels/src/OverlapSuppress.h"

namespace {

constexpr int kMaxLayers = 30;
constexpr int kMaxLists = 16;
constexpr int32_t kListEnd = -5555;
const int32_t kOrderNCHW[4] = {0, 1, 2, 3};
const int32_t kOrderNHWC[4] = {0, 2, 3, 1};

struct Candidate {
    float cx, cy, w, h, score;
    int16_t cls, image, layer, x, y;
    int16_t pad;
};
static_assert(sizeof(Candidate) == 32, "candidate record");

inline float logistic(float v) {
    return 1.0f / (1.0f + std::exp(-v));
}

inline float readF(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

inline int32_t readI(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Row r, column c of a 1- or 2-row float matrix.
struct Rows {
    const uint8_t* base = nullptr;
    int64_t rowStep = 0, colStep = 4;
    int32_t rows = 0, cols = 0;
    float at(int r, int c) const { return readF(base + r * rowStep + c * colStep); }
};

Rows rowsOf(zvop_matrix_t m) {
    Rows r;
    ZVOP_Matrix_Read(m);
    r.base = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(m, nullptr));
    if (ZVOP_Matrix_Ndims(m) > 1) {
        r.rows = ZVOP_Matrix_Size(m, 0);
        r.cols = ZVOP_Matrix_Size(m, 1);
        r.rowStep = ZVOP_Matrix_Stepi(m, 0);
        r.colStep = ZVOP_Matrix_Stepi(m, 1);
    } else {
        r.rows = 1;
        r.cols = ZVOP_Matrix_Size(m, 0);
        r.colStep = ZVOP_Matrix_Stepi(m, 0);
    }
    return r;
}

inline int32_t evenDown(int32_t v, bool even) {
    return even ? (v & ~1) : v;
}

struct TokenLists {
    int32_t count = 0;
    int32_t len[kMaxLists] = {};
    const uint8_t* tokens[kMaxLists] = {};
    int64_t tokenStep = 4;
};

// The token lists of class id `id`: list j is (id, j, 0..) up to -5555 or the end; an empty list
// ends them.
TokenLists listsOf(zvop_matrix_t lists, int32_t id) {
    TokenLists t;
    if (ZVOP_Matrix_Ndims(lists) != 3 || id < 0 || id >= ZVOP_Matrix_Size(lists, 0)) return t;
    const auto* base = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(lists, nullptr));
    if (!base) return t;
    const int64_t s0 = ZVOP_Matrix_Stepi(lists, 0), s1 = ZVOP_Matrix_Stepi(lists, 1);
    t.tokenStep = ZVOP_Matrix_Stepi(lists, 2);
    const int32_t nl = ZVOP_Matrix_Size(lists, 1), nt = ZVOP_Matrix_Size(lists, 2);
    for (int32_t j = 0; j < nl && t.count < kMaxLists; ++j) {
        const uint8_t* p = base + id * s0 + j * s1;
        int32_t n = 0;
        while (n < nt && readI(p + n * t.tokenStep) != kListEnd) ++n;
        if (n == 0) break;
        t.tokens[t.count] = p;
        t.len[t.count++] = n;
    }
    return t;
}

struct Scoring {
    const zvivs_alg_utils_vl_fusion_head_config_t* cfg;
    const float* logitThresh;  // row 0 as logits
    Rows thresh;
};

// The class score of one position, or a negative value when the position is dropped.
float scorePosition(const Scoring& sc, const TokenLists& lists, const uint8_t* logits, int64_t p,
                    int32_t T, int32_t c, const uint8_t* center) {
    auto logitOf = [&](int list, int k) {
        const int32_t token = readI(lists.tokens[list] + k * lists.tokenStep);
        if (token < 0 || token >= T) return -INFINITY;
        return readF(logits + (p * T + token) * 4);
    };
    const float thr0 = sc.thresh.at(0, c);
    const float thr1 = sc.thresh.at(sc.thresh.rows > 1 ? 1 : 0, c);
    float score = 0.0f;
    bool finalRoot = true, withCenter = true;
    switch (sc.cfg->score_agg) {
        case ZVIVS_ALG_UTILS_VL_SCORE_AGG_MEAN:
        case ZVIVS_ALG_UTILS_VL_SCORE_AGG_SUM:
        case ZVIVS_ALG_UTILS_VL_SCORE_AGG_POWER:
        case ZVIVS_ALG_UTILS_VL_SCORE_AGG_MAX:
        case ZVIVS_ALG_UTILS_VL_SCORE_AGG_NONZERO: {
            const int n = lists.len[0];
            const int agg = sc.cfg->score_agg;
            float acc = agg == ZVIVS_ALG_UTILS_VL_SCORE_AGG_POWER ? 1.0f : 0.0f;
            for (int k = 0; k < n; ++k) {
                const float pr = logistic(logitOf(0, k));
                if (agg == ZVIVS_ALG_UTILS_VL_SCORE_AGG_POWER)
                    acc *= pr;
                else if (agg == ZVIVS_ALG_UTILS_VL_SCORE_AGG_MAX ||
                         agg == ZVIVS_ALG_UTILS_VL_SCORE_AGG_NONZERO)
                    acc = k == 0 || pr > acc ? pr : acc;
                else
                    acc += pr;
            }
            if (agg == ZVIVS_ALG_UTILS_VL_SCORE_AGG_MEAN) acc /= static_cast<float>(n);
            if (agg == ZVIVS_ALG_UTILS_VL_SCORE_AGG_POWER) acc = std::pow(acc, 1.0f / n);
            score = acc;
            if (!(score >= thr0)) return -1.0f;
            if (agg == ZVIVS_ALG_UTILS_VL_SCORE_AGG_NONZERO) {
                score = 1.0f;
                finalRoot = withCenter = false;
            }
            break;
        }
        case ZVIVS_ALG_UTILS_VL_SCORE_AGG_POWER2: {
            float first;
            if (lists.len[0] == 1) {
                const float v = logitOf(0, 0);
                if (!(v >= sc.logitThresh[c])) return -1.0f;
                first = logistic(v);
            } else {
                float acc = 0.0f;
                for (int k = 0; k < lists.len[0]; ++k) acc += logistic(logitOf(0, k));
                first = acc / static_cast<float>(lists.len[0]);
                if (!(first >= thr0)) return -1.0f;
            }
            score = first;
            if (lists.count > 1) {
                double product = 1.0;
                for (int l = 1; l < lists.count; ++l) {
                    float acc = 0.0f;
                    for (int k = 0; k < lists.len[l]; ++k) acc += logistic(logitOf(l, k));
                    const float mean = acc / static_cast<float>(lists.len[l]);
                    if (!(mean >= thr1)) return -1.0f;
                    product *= mean;
                }
                const double geo = std::pow(product, 1.0 / (lists.count - 1));
                score = static_cast<float>(std::sqrt(static_cast<double>(first) * geo));
            }
            finalRoot = false;
            break;
        }
        default:
            score = 0.0f;
            break;
    }
    if (withCenter && center) score *= logistic(readF(center));
    return finalRoot ? std::sqrt(score) : score;
}

// The inputs one run reads: per layer the logits, box deltas, anchors and centerness, and the
// class ids with their token lists.
struct HeadInputs {
    zvop_matrix_t* logits;  // the alternative logits when given, else the dot-product ones
    zvop_matrix_t* boxes;
    zvop_matrix_t* anchors;
    zvop_matrix_t* centerness;
    bool altLogits;
    const uint8_t* idBase;
    int64_t idStep;
    int32_t prompts;
    zvop_matrix_t tokenLists;
};

// Keeps the candidate of score `s` among at most `cpl` of one layer and image (from `firstKept`
// on in the table): a new slot while there is room, else the weakest when `s` beats it.
void keepCandidate(Candidate* table, int64_t& n, int64_t firstKept, int64_t cpl, float s, int32_t c,
                   int32_t b, uint32_t L, int32_t x, int32_t y) {
    int64_t at = n;
    if (n - firstKept < cpl) {
        ++n;
    } else {
        if (cpl == 0) return;
        at = firstKept;
        for (int64_t q = firstKept + 1; q < n; ++q)
            if (table[q].score < table[at].score) at = q;
        if (!(s > table[at].score)) return;
    }
    table[at] = Candidate{0,
                          0,
                          0,
                          0,
                          s,
                          static_cast<int16_t>(c),
                          static_cast<int16_t>(b),
                          static_cast<int16_t>(L),
                          static_cast<int16_t>(x),
                          static_cast<int16_t>(y),
                          0};
}

// Scores every position of layer L of image b for every prompted class and keeps the best.
void collectCandidates(const Scoring& sc, const HeadInputs& in, uint32_t L, int32_t b, int64_t cpl,
                       Candidate* table, int64_t& n) {
    const auto* cfg = sc.cfg;
    zvop_matrix_t lm = in.logits[L];
    zvop_matrix_t br = in.boxes[L];
    const int nd = ZVOP_Matrix_Ndims(lm);
    const int32_t T =
        nd == 4 && ZVOP_Matrix_Size(lm, 3) != 1 ? ZVOP_Matrix_Size(lm, 3) : ZVOP_Matrix_Size(lm, 2);
    const int64_t imageOffset = static_cast<int64_t>(b) * (in.altLogits ? ZVOP_Matrix_Stepi(br, 0)
                                                                        : ZVOP_Matrix_Stepi(lm, 0));
    const auto* logits = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(lm, nullptr)) + imageOffset;
    const int32_t H = ZVOP_Matrix_Size(br, 2), W = ZVOP_Matrix_Size(br, 3);
    const int64_t R = ZVOP_Matrix_Stepi(br, 2) / ZVOP_Matrix_Stepi(br, 3);
    const uint8_t* center = nullptr;
    if (in.centerness)
        center = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(in.centerness[L], nullptr)) +
                 static_cast<int64_t>(b) * ZVOP_Matrix_Stepi(in.centerness[L], 0);
    const int64_t firstKept = n;
    for (int32_t k = 0; k < in.prompts; ++k) {
        const int32_t id = readI(in.idBase + k * in.idStep);
        const int32_t c = cfg->zero_based_class_id == 0 ? id - 1 : id;
        if (c < 0 || c >= cfg->classes) continue;
        const TokenLists lists = listsOf(in.tokenLists, id);
        if (lists.count == 0) continue;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const int64_t p = static_cast<int64_t>(y) * W + x;
                const float s = scorePosition(sc, lists, logits, p, T, c,
                                              center ? center + (y * R + x) * 4 : nullptr);
                if (s < 0) continue;
                keepCandidate(table, n, firstKept, cpl, s, c, b, L, x, y);
            }
    }
}

// Decodes the candidate's box from its anchor and deltas, clipped to the image; false (and the
// score cleared) for a box with crossed corners or under the minimum size, and for a layer whose
// deltas are not stored plane by plane (they would be read from the wrong places).
bool decodeBox(const zvivs_alg_utils_vl_fusion_head_config_t* cfg, const HeadInputs& in,
               Candidate& cd) {
    zvop_matrix_t br = in.boxes[cd.layer], am = in.anchors[cd.layer];
    if (!ZVOP_Matrix_CheckStorageOrder(br, kOrderNCHW)) {
        const int order = ZVOP_Matrix_CheckStorageOrder(br, kOrderNHWC) ? 2 : 0;
        KERN_LOGE("VL_Fusion_Head", "data_order = %d is not supported.\n", order);
        cd.score = 0;
        return false;
    }
    const auto* bb = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(br, nullptr));
    const auto* ab = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(am, nullptr));
    const int64_t R = ZVOP_Matrix_Stepi(br, 2) / ZVOP_Matrix_Stepi(br, 3);
    const int64_t pos = cd.y * R + cd.x;
    float t[4], an[4];
    for (int k = 0; k < 4; ++k) {
        t[k] = readF(bb + cd.image * ZVOP_Matrix_Stepi(br, 0) + k * ZVOP_Matrix_Stepi(br, 1) +
                     pos * 4);
        an[k] = readF(ab + k * ZVOP_Matrix_Stepi(am, 0) + pos * 4);
    }
    const float tx = t[0] * 0.1f, ty = t[1] * 0.1f;
    const float tw = std::fmin(t[2] * 0.2f, 4.1351666f), th = std::fmin(t[3] * 0.2f, 4.1351666f);
    const float aw = (an[2] - an[0]) + 1, ah = (an[3] - an[1]) + 1;
    const float cx = (an[0] + an[2]) * 0.5f + tx * aw, cy = (an[1] + an[3]) * 0.5f + ty * ah;
    const float pw = std::exp(tw) * aw - 1, ph = std::exp(th) * ah - 1;
    float x1 = cx - pw * 0.5f, x2 = cx + pw * 0.5f, y1 = cy - ph * 0.5f, y2 = cy + ph * 0.5f;
    if (!(x1 <= x2 && y1 <= y2)) {
        cd.score = 0;
        return false;
    }
    const float mw = static_cast<float>(cfg->orig_width - 1),
                mh = static_cast<float>(cfg->orig_height - 1);
    x1 = std::fmin(std::fmax(x1, 0.0f), mw);
    x2 = std::fmin(std::fmax(x2, 0.0f), mw);
    y1 = std::fmin(std::fmax(y1, 0.0f), mh);
    y2 = std::fmin(std::fmax(y2, 0.0f), mh);
    const float bw = x2 - x1 + 1, bh = y2 - y1 + 1;
    if (bw < cfg->min_box_width || bh < cfg->min_box_height) {
        cd.score = 0;
        return false;
    }
    cd.cx = (x1 + x2) / 2, cd.cy = (y1 + y2) / 2, cd.w = bw, cd.h = bh;
    return true;
}

// Maps a decoded box from network pixels into normalised image coordinates, the letterbox's
// padding (of the configured fix mode and alignment) taken off.
void undoLetterbox(const zvivs_alg_utils_vl_fusion_head_config_t* cfg, Candidate& cd) {
    const int64_t A = static_cast<int64_t>(cfg->orig_width) * cfg->net_height;
    const int64_t B = static_cast<int64_t>(cfg->orig_height) * cfg->net_width;
    const bool even = cfg->correct_align_size == 2;
    const bool intOffsets = cfg->correct_align_size == 1 || cfg->correct_align_size == 2;
    const float netW = static_cast<float>(cfg->net_width),
                netH = static_cast<float>(cfg->net_height);
    if (A == B) {
        cd.cx /= netW, cd.w /= netW, cd.cy /= netH, cd.h /= netH;
    } else if (A < B) {
        const int32_t nw = evenDown(static_cast<int32_t>(A / cfg->orig_height), even);
        float off = 0.0f;
        if (cfg->fix_mode != 3)
            off = (intOffsets ? static_cast<float>(evenDown((cfg->net_width - nw) / 2, even))
                              : static_cast<float>(cfg->net_width - nw) / 2.0f) /
                  netW;
        cd.w /= static_cast<float>(nw);
        cd.h /= netH;
        cd.cy /= netH;
        cd.cx = (netW / static_cast<float>(nw)) * (cd.cx / netW - off);
    } else {
        const int32_t nh = evenDown(static_cast<int32_t>(B / cfg->orig_width), even);
        float off = 0.0f;
        const int32_t pad = cfg->net_height - nh;
        if (cfg->fix_mode == 0 || cfg->fix_mode == 1)
            off = intOffsets ? static_cast<float>(evenDown(pad / 2, even)) : pad / 2.0f;
        else if (cfg->fix_mode == 2)
            off = intOffsets ? static_cast<float>(evenDown(pad, even)) : static_cast<float>(pad);
        off /= netH;
        cd.h /= static_cast<float>(nh);
        cd.cy = (netH / static_cast<float>(nh)) * (cd.cy / netH - off);
        cd.cx /= netW;
        cd.w /= netW;
    }
}

// Writes the group's surviving candidates from row `written` on, at most maxObjectNum (the
// weakest written row gives way to a stronger one); the rows placed, or -1 without a row.
int32_t writeGroup(const zvivs_alg_utils_vl_fusion_head_config_t* cfg, zvop_matrix_t result,
                   int32_t written, const Candidate* table, int64_t n) {
    int32_t placed = 0;
    auto rowOf = [&](int32_t k) {
        return static_cast<float*>(ZVOP_Matrix_Ptr(result, written + k, 0));
    };
    for (int64_t i = 0; i < n; ++i) {
        const Candidate& cd = table[i];
        if (!(cd.score > 0)) continue;
        int32_t at = placed;
        if (placed < cfg->maxObjectNum) {
            ++placed;
        } else {
            at = 0;
            for (int32_t k = 1; k < cfg->maxObjectNum; ++k)
                if (rowOf(k)[4] < rowOf(at)[4]) at = k;
            if (!(cd.score > rowOf(at)[4])) continue;
        }
        float* row = rowOf(at);
        if (!row) return -1;
        row[0] = cd.cx, row[1] = cd.cy, row[2] = cd.w, row[3] = cd.h, row[4] = cd.score;
        const int32_t ids[3] = {cfg->zero_based_class_id == 0 ? cd.cls + 1 : cd.cls, cd.image,
                                cd.layer};
        std::memcpy(row + 5, ids, sizeof ids);
    }
    return placed;
}

// Whether one layer's logits (when `checkLogits`), anchor and centerness hold every position of
// its deltas: H x W positions of T logits per image, and (H - 1) x R + W per plane.
bool positionsHeld(zvop_matrix_t logits, bool checkLogits, zvop_matrix_t boxes,
                   zvop_matrix_t anchor, zvop_matrix_t centerness) {
    const int64_t H = ZVOP_Matrix_Size(boxes, 2), W = ZVOP_Matrix_Size(boxes, 3);
    if (H <= 0 || W <= 0) return true;
    const int64_t R = ZVOP_Matrix_Stepi(boxes, 2) / ZVOP_Matrix_Stepi(boxes, 3);
    const int64_t plane = (H - 1) * R + W;
    auto perImage = [](zvop_matrix_t m) {
        int64_t n = 1;
        for (int d = 1; d < ZVOP_Matrix_Ndims(m); ++d) n *= ZVOP_Matrix_Size(m, d);
        return n;
    };
    if (checkLogits) {
        const int nd = ZVOP_Matrix_Ndims(logits);
        const int64_t T = nd == 4 && ZVOP_Matrix_Size(logits, 3) != 1 ? ZVOP_Matrix_Size(logits, 3)
                                                                      : ZVOP_Matrix_Size(logits, 2);
        if (perImage(logits) < H * W * T) return false;
    }
    if (ZVOP_Matrix_Ndims(anchor) != 2 || ZVOP_Matrix_Size(anchor, 1) < plane) return false;
    return !centerness || perImage(centerness) >= plane;
}

// Whether alternative logits hold the last image of the range: image b of them starts b batch
// steps of the deltas in and has H x W positions of T logits.
bool alternativeHeld(zvop_matrix_t alt, zvop_matrix_t boxes, int32_t end) {
    const int64_t H = ZVOP_Matrix_Size(boxes, 2), W = ZVOP_Matrix_Size(boxes, 3);
    if (end <= 0 || H <= 0 || W <= 0) return true;
    const int nd = ZVOP_Matrix_Ndims(alt);
    const int64_t T = nd == 4 && ZVOP_Matrix_Size(alt, 3) != 1 ? ZVOP_Matrix_Size(alt, 3)
                                                               : ZVOP_Matrix_Size(alt, 2);
    const int64_t bytes =
        static_cast<int64_t>(ZVOP_Matrix_Size(alt, 0)) * ZVOP_Matrix_Stepi(alt, 0);
    return (end - 1) * ZVOP_Matrix_Stepi(boxes, 0) + H * W * T * 4 <= bytes;
}

}  // namespace

// The work buffer's growth is looked at (the call fails without it), a decoded box with its
// corners crossed is dropped like an undersized one, class ids outside the class count or the
// token lists are skipped rather than read past, and a batch range beyond a layer's images,
// logits (alternative ones included), anchors or centerness of fewer positions than the deltas, or
// threshold rows shorter than the class count are refused.
int VL_Fusion_Head_c(IAlgUtils* self, const void* config, zvop_matrix_t* dot_product_logits,
                     void* alt_logits, zvop_matrix_t* box_regression, void* centerness_arg,
                     zvop_matrix_t* anchor, uint32_t layer_num, zvop_matrix_t result) {
    const char* fn = "VL_Fusion_Head";
    const auto* cfg = static_cast<const zvivs_alg_utils_vl_fusion_head_config_t*>(config);
    auto* alt = static_cast<zvop_matrix_t*>(alt_logits);
    auto* centerness = static_cast<zvop_matrix_t*>(centerness_arg);
    if (layer_num > kMaxLayers) {
        KERN_LOGE(fn, "layer_num = %d > MAX_DET_LAYER_NUM = %d ,is not supported.\n",
                  static_cast<int>(layer_num), kMaxLayers);
        return ZVOP_EFAIL;
    }
    if (ZVOP_Matrix_Size(anchor[0], 0) != 4) {
        KERN_LOGE(fn, "anchor c:%d != 4\n", ZVOP_Matrix_Size(anchor[0], 0));
        return ZVOP_EFAIL;
    }
    const int dataType = ZVOP_Matrix_Type(box_regression[0]);
    const int order = ZVOP_Matrix_CheckStorageOrder(box_regression[0], kOrderNCHW)   ? 1
                      : ZVOP_Matrix_CheckStorageOrder(box_regression[0], kOrderNHWC) ? 2
                                                                                     : 0;
    int32_t first = 0, length = 0;
    ZVOP_Matrix_GetActiveRange(box_regression[0], 0, &first, &length);
    if (cfg->batch_current != 0) first = cfg->batch_start, length = cfg->batch_current;
    // Every layer's logits, deltas and centerness must hold the range, else they would be read,
    // and the candidates written, past their ends.
    for (uint32_t L = 0; L < layer_num; ++L) {
        const int32_t end = first + length;
        if (ZVOP_Matrix_Size(box_regression[L], 0) < end ||
            (!alt && ZVOP_Matrix_Size(dot_product_logits[L], 0) < end) ||
            (centerness && ZVOP_Matrix_Size(centerness[L], 0) < end)) {
            KERN_LOGE(fn, "batch %d..%d beyond the images of layer %u\n", first, first + length - 1,
                      L);
            return ZVOP_EFAIL;
        }
    }
    const Rows thresh = rowsOf(cfg->thresh);
    if (!thresh.base) {
        KERN_LOGE(fn, "thresh is NULL\n");
        return ZVOP_EFAIL;
    }
    if (thresh.rows != 1 && thresh.rows != 2) {
        KERN_LOGE(fn, "thresh_size:%d is != 1 or 2\n", thresh.rows);
        return ZVOP_EFAIL;
    }
    // One value per class: a shorter row would be read past its end.
    if (thresh.cols < cfg->classes) {
        KERN_LOGE(fn, "thresh holds %d of %d classes\n", thresh.cols, cfg->classes);
        return ZVOP_EFAIL;
    }
    Rows nmsClass;
    if (cfg->nms_class) {
        nmsClass = rowsOf(cfg->nms_class);
        if (!nmsClass.base) {
            KERN_LOGE(fn, "nms_class is NULL\n");
            return ZVOP_EFAIL;
        }
        if (nmsClass.cols < cfg->classes) {
            KERN_LOGE(fn, "nms_class holds %d of %d classes\n", nmsClass.cols, cfg->classes);
            return ZVOP_EFAIL;
        }
    }
    for (uint32_t L = 0; L < layer_num; ++L) {
        const int nd = ZVOP_Matrix_Ndims(alt ? alt[L] : dot_product_logits[L]);
        if (nd != 3 && nd != 4) {
            KERN_LOGE(fn, "dot_product ndims is err\n");
            return ZVOP_EFAIL;
        }
        // Every position of the deltas is read in the logits, the anchor and the centerness:
        // inputs of fewer positions would be read past their ends.
        if (!positionsHeld(alt ? alt[L] : dot_product_logits[L], !alt, box_regression[L], anchor[L],
                           centerness ? centerness[L] : nullptr) ||
            (alt && !alternativeHeld(alt[L], box_regression[L], first + length))) {
            KERN_LOGE(fn, "layer %u holds fewer positions than its box deltas\n", L);
            return ZVOP_EFAIL;
        }
    }
    const int32_t batchSize = ZVOP_Matrix_Size(box_regression[0], 0);
    const int32_t G = cfg->batch_group_size > 0 && cfg->batch_group_size < batchSize
                          ? cfg->batch_group_size
                          : batchSize;
    const int64_t cpl = cfg->candidates_per_layer > 0 ? cfg->candidates_per_layer : 0;
    const uint64_t words = layer_num + layer_num * cpl * static_cast<uint64_t>(G > 0 ? G : 1) * 8 +
                           static_cast<uint64_t>(cfg->classes) * 3 + 8;
    auto* work = static_cast<float*>(kvkern::workArea(kvkern::unitOf(self), words * 4));
    if (!work) {
        KERN_LOGE(fn, "work buffer of %llu words failed\n", static_cast<unsigned long long>(words));
        return ZVOP_EFAIL;
    }
    float* logitThresh = work + layer_num;
    auto* table = reinterpret_cast<Candidate*>(work + layer_num + cfg->classes * 3);
    for (int c = 0; c < cfg->classes; ++c) {
        const float p = thresh.at(0, c);
        logitThresh[c] =
            p > 0 && p < 1 ? std::log(p / (1 - p)) : (p >= 1 ? 1000000.0f : -1000000.0f);
    }
    for (uint32_t L = 0; L < layer_num; ++L) {
        ZVOP_Matrix_Read(alt ? alt[L] : dot_product_logits[L]);
        ZVOP_Matrix_Read(box_regression[L]);
        ZVOP_Matrix_Read(anchor[L]);
        if (centerness) ZVOP_Matrix_Read(centerness[L]);
    }
    zvop_matrix_t classIds = cfg->token_map ? cfg->token_map[0] : nullptr;
    zvop_matrix_t tokenLists = cfg->token_map ? cfg->token_map[1] : nullptr;
    int32_t prompts = 0, unused = 0;
    if (classIds) {
        ZVOP_Matrix_Read(classIds);
        ZVOP_Matrix_Read(tokenLists);
        ZVOP_Matrix_GetActiveRange(classIds, 0, &unused, &prompts);
    }
    const HeadInputs in{
        alt ? alt : dot_product_logits,
        box_regression,
        anchor,
        centerness,
        alt != nullptr,
        classIds ? static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(classIds, nullptr)) : nullptr,
        classIds ? ZVOP_Matrix_Stepi(classIds, 0) : 4,
        prompts,
        tokenLists};
    ZVOP_Matrix_SetActiveRange(result, 0, 0, ZVOP_Matrix_Rows(result));
    ZVOP_Matrix_Discard(result);
    ZVOP_Matrix_Write(result);
    const Scoring sc{cfg, logitThresh, thresh};
    const int32_t end = first + length;
    const int32_t step = cfg->batch_group_size > 0 ? cfg->batch_group_size : length;
    int32_t written = 0;
    for (int32_t g0 = first; g0 < end && step > 0; g0 += step) {
        const int32_t g1 = g0 + step < end ? g0 + step : end;
        int64_t n = 0;
        for (uint32_t L = 0; L < layer_num; ++L)
            for (int32_t b = g0; b < g1; ++b) {
                if (dataType != ZVOP_MATRIX_32F) {
                    KERN_LOGE(fn, "data_type = %d is not supported.\n", dataType);
                    continue;
                }
                if (order != 1) {
                    KERN_LOGE(fn, "data_order = %d is not supported for data_type %d.\n", order,
                              dataType);
                    continue;
                }
                collectCandidates(sc, in, L, b, cpl, table, n);
            }
        for (int64_t i = 0; i < n; ++i)
            if (decodeBox(cfg, in, table[i])) undoLetterbox(cfg, table[i]);
        // Over the group, images of the group included.
        kvkern::suppressOverlaps(
            table, n, cfg->nms_all, cfg->nms_class != nullptr,
            [&](int c) { return nmsClass.at(0, c); }, kvkern::UnorderedScores::ClearLater);
        const int32_t placed = writeGroup(cfg, result, written, table, n);
        if (placed < 0) return ZVOP_EFAIL;
        written += placed;
    }
    ZVOP_Matrix_SetActiveRange(result, 0, 0, written);
    return 0;
}

void kvkern::addVlFusionHeadRows(AlgUnitOps& ops) {
    ops.VL_Fusion_Head = &VL_Fusion_Head_c;
}
