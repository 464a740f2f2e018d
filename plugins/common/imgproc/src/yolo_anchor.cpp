// Anchor-based YOLO decoding (V2 to V7, X, the Gaussian families and Poly): candidates by
// objectness in the raw domain, logistic or softmax scores, boxes from anchors, and the
// grid-indexed variant that keeps every candidate at its grid slot.
#include <algorithm>
#include <cmath>

#include "plugins/common/imgproc/src/YoloInner.h"

namespace kvyolo {

namespace {

// Turns raw YOLO outputs into boxes in stages: a scan keeps positions whose raw objectness passes
// the threshold, gatherChannels reads their channels, scoreRecord applies the class thresholds and
// decodeBox computes geometry for those that still score above 0. Correction, optional suppression
// and writing follow. anchorBasedGroup packs candidates one after another in w.recs, while
// yolo_fast gives each grid position a fixed slot and tracks it in w.marks. Records are passed on
// in place, so startRecord must come first and each later stage runs once per record.
bool logisticFamily(uint32_t f) {
    return f == V3 || f == V3G || f == V4 || f == V5 || f == V5R || f == V7 || f == X || f == Poly;
}

// Converts the threshold once per layer into the layer's raw integer units, so u = -1.5 in kQ12
// becomes -6144. Floor matters for negative values, where a plain cast would round up: an integer
// exceeds x exactly when it exceeds floor(x).
int64_t rawThreshold(const Layer& L, float u) {
    if (L.kind == kQ12) return static_cast<int64_t>(std::floor(static_cast<double>(u) * 4096.0));
    if (L.kind == kS16) return static_cast<int64_t>(std::floor(static_cast<double>(u) / L.scale));
    // Other kinds get 0 here; callers hand both u and this integer to above.
    return 0;
}

// A layer the candidate scan can read, else its line (and no candidates from it).
bool layerUsable(const Ctx& ctx, const Layer& L) {
    // A refused layer is logged and skipped by the caller, while the remaining layers are still
    // scanned.
    if (L.kind == kUnsupported) {
        YOLO_LOGE("data_type = %d is not supported.\n", static_cast<int>(L.type));
        return false;
    }
    if (ctx.dataOrder != 1 && ctx.dataOrder != 2) {
        if (L.kind == kS16 || L.kind == kF16)
            YOLO_LOGE("data_order = %d is not supported for data_type = %d.\n", ctx.dataOrder,
                      static_cast<int>(L.type));
        else
            YOLO_LOGE("data_order = %d is not supported for data_type %d.\n", ctx.dataOrder,
                      static_cast<int>(L.type));
        return false;
    }
    return true;
}

// Visits the positions of one (layer, batch) block in storage order with their slot index.
template <typename Visit>
void forEachPosition(const Ctx& ctx, const Layer& L, int A, Visit visit) {
    // The index runs without gaps from 0 in both orders. With A = 3, H = 2, W = 4, the position a
    // = 1, r = 1, c = 2 has index (1 * 2 + 1) * 4 + 2 = 14 in order 1 and (1 * 4 + 2) * 3 + 1 = 19
    // in order 2.
    if (ctx.dataOrder == 1) {
        for (int a = 0; a < A; ++a)
            for (int r = 0; r < L.H; ++r)
                for (int c = 0; c < L.W; ++c) visit(a, r, c, (a * L.H + r) * L.W + c);
    } else {
        for (int r = 0; r < L.H; ++r)
            for (int c = 0; c < L.W; ++c)
                for (int a = 0; a < A; ++a) visit(a, r, c, (r * L.W + c) * A + a);
    }
}

void startRecord(Cand& r, float obj, int b, int layer, int a, int row, int col, float* cls) {
    // Families that fill only some of the eight words rely on the others being 0.
    for (float& v : r.c) v = 0.0f;
    // Holds the raw objectness until scoreRecord replaces it with the final score.
    r.score = obj;
    r.cls = cls;
    r.alive = 0;
    r.klass = -1;
    // The indices are stored in 16 bits and must fit. gatherChannels and decodeBox find the
    // record's data through them.
    r.batch = static_cast<int16_t>(b);
    r.layer = static_cast<int16_t>(layer);
    r.anchor = static_cast<int16_t>(a);
    r.col = static_cast<int16_t>(col);
    r.row = static_cast<int16_t>(row);
}

// One minus the mean of the four uncertainties, which gatherChannels puts into words 2, 3, 6 and 7
// as raw values. Four raw zeros give 1 - 0.25 * 2 = 0.5.
float gaussFactor(const Cand& r) {
    return 1.0f - 0.25f * (sigmoid(r.c[2]) + sigmoid(r.c[3]) + sigmoid(r.c[6]) + sigmoid(r.c[7]));
}

// On a tie the lowest index wins.
int argmax(const float* v, int n) {
    int k = 0;
    for (int j = 1; j < n; ++j)
        if (v[j] > v[k]) k = j;
    return k;
}

void correctGroup(const Ctx& ctx, Cand* recs, int n) {
    // V5R gets only its centre scaled to the network size here, ahead of suppression;
    // correct_boxes_rot180 runs after it.
    if (ctx.family == V5R) {
        for (int i = 0; i < n; ++i) {
            recs[i].c[0] *= static_cast<float>(ctx.cfg->net_width);
            recs[i].c[1] *= static_cast<float>(ctx.cfg->net_height);
        }
    } else if (ctx.family == V2 || ctx.family == V2G) {
        correct_boxes_v2(ctx, recs, n);
    } else {
        correct_boxes(ctx, recs, n);
    }
}

}  // namespace

void gatherChannels(const Ctx& ctx, Cand& r) {
    const Layer& L = ctx.layers[r.layer];
    // An anchor's channels are contiguous: the coordinates, the objectness at ctx.coords, the
    // classes and, for V5R, 180 angle channels.
    const int base = r.anchor * ctx.perAnchor();
    auto ch = [&](int k) { return L.value(r.batch, base + k, r.row, r.col); };
    if (ctx.family == V2G || ctx.family == V3G) {
        // tx ux ty uy tw uw th uh into words 1 3 2 4 5 7 6 8.
        static const int slot[8] = {0, 2, 1, 3, 4, 6, 5, 7};
        // Places the centre in words 0 and 1 and the size in 4 and 5, as for the plain families,
        // so decodeBox can treat both alike.
        for (int k = 0; k < 8; ++k) r.c[slot[k]] = ch(k);
    } else if (ctx.family == Poly) {
        for (int k = 0; k < 8; ++k) r.c[k] = ch(k);
    } else {
        // Words 2, 3, 6 and 7 stay 0 from startRecord, except that V5R stores its angle in word 2
        // below.
        r.c[0] = ch(0);
        r.c[1] = ch(1);
        r.c[4] = ch(2);
        r.c[5] = ch(3);
    }
    for (int k = 0; k < ctx.classes; ++k) r.cls[k] = ch(ctx.coords + 1 + k);
    if (ctx.family == V5R) {
        // The strongest of the 180 angle channels is chosen on raw values, as only their order
        // counts. Its index, 0 to 179, is the angle, and a tie keeps the smaller one.
        const int first = ctx.coords + 1 + ctx.classes;
        int best = 0;
        float top = ch(first);
        for (int k = 1; k < 180; ++k) {
            const float v = ch(first + k);
            if (v > top) {
                top = v;
                best = k;
            }
        }
        r.c[2] = static_cast<float>(best);
    }
}

void scoreRecord(const Ctx& ctx, Cand& r) {
    const int K = ctx.classes;
    // Reads the raw objectness from r.score, which is overwritten further down, so a second call
    // on the same record would apply the sigmoid twice.
    const float obj = sigmoid(r.score);
    const uint32_t f = ctx.family;
    const float* t = ctx.thresh;
    if (logisticFamily(f)) {
        if (!ctx.multi) {
            const int k = argmax(r.cls, K);
            float score = 0.0f;
            if (f == V7 && K == 1) {
                // One class: the objectness is the score, whatever the class channel holds.
                score = obj;
            } else if (r.cls[k] > ctx.logits[k]) {
                score = obj * sigmoid(r.cls[k]);
                // The factor is at most 1, so it cannot rescue a score that already failed. A
                // score of 0.6 against a threshold of 0.5 with factor 0.7 drops to 0.42 and is
                // rejected by the test that follows.
                if (f == V3G && score > t[k]) score *= gaussFactor(r);
            }
            // A score of 0 is the mark of a rejected record; the callers decode only those above
            // 0.
            r.klass = static_cast<int16_t>(score > t[k] ? k : -1);
            r.score = score > t[k] ? score : 0.0f;
            return;
        }
        bool any = false;
        for (int k = 0; k < K; ++k) {
            // Comparing the raw value first spares the sigmoid for classes that fail. From here
            // r.cls holds probabilities instead of raw values.
            const bool pass = r.cls[k] > ctx.logits[k];
            r.cls[k] = pass ? sigmoid(r.cls[k]) : 0.0f;
            any = any || pass;
        }
        if (!any) {
            r.score = 0.0f;
            return;
        }
        // The Gaussian factor goes into the class scores only; r.score keeps the plain objectness.
        const float o = f == V3G ? obj * gaussFactor(r) : obj;
        r.score = obj;
        int alive = 0;
        for (int k = 0; k < K; ++k) {
            const float s = o * r.cls[k];
            r.cls[k] = (r.cls[k] > 0 && s > t[k]) ? s : 0.0f;
            alive += r.cls[k] > 0 ? 1 : 0;
        }
        // The number of classes still above their thresholds; with none left the whole record is
        // rejected.
        r.alive = static_cast<int16_t>(alive);
        if (alive == 0) r.score = 0.0f;
        return;
    }
    // Softmax families (V2, V2_Gaussian, V3_Softmax).
    if (!ctx.multi) {
        int k = 0;
        float score;
        // Softmax over a single class is always 1, so the objectness is the whole score.
        if (K == 1) {
            score = obj;
        } else {
            k = argmax(r.cls, K);
            float sum = 0.0f;
            // Dividing by this sum equals multiplying by the winner's softmax. Every exponent is
            // at most 0, so exp cannot overflow. Logits 2 and 1 give 1 + 0.368 = 1.368, and an
            // objectness of 0.8 becomes 0.585.
            for (int j = 0; j < K; ++j) sum += std::exp(r.cls[j] - r.cls[k]);
            score = obj / sum;
        }
        if (f == V2G && score > t[k]) score *= gaussFactor(r);
        r.klass = static_cast<int16_t>(score > t[k] ? k : -1);
        r.score = score > t[k] ? score : 0.0f;
        return;
    }
    const int k = argmax(r.cls, K);
    // The maximum needs its own copy, because the loop overwrites r.cls[k] with 1 while later
    // classes still have to subtract it.
    const float mx = r.cls[k];
    float sum = 0.0f;
    for (int j = 0; j < K; ++j) {
        r.cls[j] = std::exp(r.cls[j] - mx);
        sum += r.cls[j];
    }
    const float o = f == V2G ? obj * gaussFactor(r) : obj;
    r.score = obj;
    int alive = 0;
    for (int j = 0; j < K; ++j) {
        const float s = o * (r.cls[j] / sum);
        r.cls[j] = s > t[j] ? s : 0.0f;
        alive += r.cls[j] > 0 ? 1 : 0;
    }
    r.alive = static_cast<int16_t>(alive);
    if (alive == 0) r.score = 0.0f;
}

void decodeBox(const Ctx& ctx, Cand& r) {
    const Layer& L = ctx.layers[r.layer];
    const float W = static_cast<float>(L.W), H = static_cast<float>(L.H);
    const float c = static_cast<float>(r.col), row = static_cast<float>(r.row);
    // Each anchor is a width and height pair in its layer's list.
    const float* anchor = ctx.anchors[r.layer] + 2 * r.anchor;
    const float aw = anchor[0], ah = anchor[1];
    const uint32_t f = ctx.family;
    const bool smooth = ctx.cfg->activate_type == ZVIVS_ALG_UTILS_YOLOPOST_ACT_SMOOTH_LOGISTIC;
    switch (f) {
        case V2:
        case V2G:
            // The centre becomes a fraction of the grid: raw 0 in column 6 of 13 gives 6.5 / 13 =
            // 0.5. The size is divided by the grid as well, so these anchors are in units of
            // cells.
            r.c[0] = (sigmoid(r.c[0]) + c) / W;
            r.c[1] = (sigmoid(r.c[1]) + row) / H;
            r.c[4] = std::exp(r.c[4]) * aw / W;
            r.c[5] = std::exp(r.c[5]) * ah / H;
            return;
        case X:
            // The offset is used without a sigmoid and no anchor takes part. The size is scaled by
            // the cell's size in network pixels: raw 0 with a net width of 640 and W = 80 gives 8.
            r.c[0] = (r.c[0] + c) / W;
            r.c[1] = (r.c[1] + row) / H;
            r.c[4] = std::exp(r.c[4]) * static_cast<float>(ctx.cfg->net_width) / W;
            r.c[5] = std::exp(r.c[5]) * static_cast<float>(ctx.cfg->net_height) / H;
            return;
        case Poly:
            // The eight words are four x and y pairs, each a plain offset from the cell, scaled to
            // fractions of the grid.
            for (int k = 0; k < 8; k += 2) {
                r.c[k] = (r.c[k] + c) / W;
                r.c[k + 1] = (r.c[k + 1] + row) / H;
            }
            return;
        default:
            break;
    }
    if (smooth) {
        // Stretches the offset to the range -0.5 to 1.5 around the cell's origin, so a centre can
        // reach into neighbouring cells. Raw 0 in column 3 gives 3.5. The constants make this
        // double arithmetic, rounded to float once at the end.
        r.c[0] = static_cast<float>(((sigmoid(r.c[0]) - 0.5) * 2.0 + c + 0.5) / W);
        r.c[1] = static_cast<float>(((sigmoid(r.c[1]) - 0.5) * 2.0 + row + 0.5) / H);
    } else {
        r.c[0] = (sigmoid(r.c[0]) + c) / W;
        r.c[1] = (sigmoid(r.c[1]) + row) / H;
    }
    if (f == V3 || f == V3G || f == V3S) {
        r.c[4] = aw * std::exp(r.c[4]);
        r.c[5] = ah * std::exp(r.c[5]);
    } else if (f == V4) {
        // The factor lies between 0 and 4, and a raw 0 gives exactly the anchor's size. This
        // branch stays in float, so merging it with the next one could change the last bits of
        // results.
        const float sw = 2.0f * sigmoid(r.c[4]), sh = 2.0f * sigmoid(r.c[5]);
        r.c[4] = aw * (sw * sw);
        r.c[5] = ah * (sh * sh);
    } else {  // V5, V5_Rot180, V7: the square in double
        const double sw = 2.0 * sigmoid(r.c[4]), sh = 2.0 * sigmoid(r.c[5]);
        r.c[4] = static_cast<float>(aw * (sw * sw));
        r.c[5] = static_cast<float>(ah * (sh * sh));
    }
}

int anchorBasedGroup(Ctx& ctx, Work& w, int b0, int b1, int base) {
    int n = 0;
    for (int li = 0; li < ctx.layerNum; ++li) {
        const Layer& L = ctx.layers[li];
        if (!layerUsable(ctx, L)) continue;
        // Computed per layer because it depends on the layer's kind and scale.
        const int64_t uInt = rawThreshold(L, ctx.u);
        const int A = static_cast<int>(ctx.numboxes[li]);
        const int S = ctx.perAnchor();
        for (int b = b0; b < b1; ++b)
            forEachPosition(ctx, L, A, [&](int a, int r, int c, int) {
                const int ch = a * S + ctx.coords;
                // The return leaves only the visit of this position. Once the records are used up
                // the scan goes on, but later candidates are dropped.
                if (!L.above(b, ch, r, c, ctx.u, uInt) || n >= w.capacity) return;
                // Record n owns the class scores from n * classes onward; the product is widened
                // to 64 bits before it can overflow an int.
                startRecord(w.recs[n], L.value(b, ch, r, c), b, li, a, r, c,
                            w.clsScores + static_cast<int64_t>(n) * ctx.classes);
                ++n;
            });
    }
    if (n == 0) return 0;
    for (int i = 0; i < n; ++i) {
        Cand& r = w.recs[i];
        gatherChannels(ctx, r);
        scoreRecord(ctx, r);
        // Rejected records are not decoded, which saves the exponentials.
        if (r.score > 0) decodeBox(ctx, r);
    }
    n = compact(w.recs, n, ctx.classes);
    correctGroup(ctx, w.recs, n);
    // Passed as 0 for families without an angle.
    const int angleRange = ctx.family == V5R ? 180 : 0;
    if (!ctx.skip) {
        if (ctx.multi)
            nms_multi_class(w.recs, n, ctx.nmsClass, ctx.classes, angleRange, ctx.family,
                            ctx.cfg->nms_all);
        else
            nms_single_class(w.recs, n, ctx.nmsClass, ctx.classes, angleRange, ctx.family,
                             ctx.cfg->nms_all, w.ext);
    }
    if (ctx.family == V5R) correct_boxes_rot180(ctx, w.recs, n);
    return ctx.multi ? write_results_multi(ctx, w.recs, n, base)
                     : write_results(ctx, w.recs, n, base);
}

int yolo_fast(Ctx& ctx, Work& w) {
    // Checked once for the whole call, before the result is opened, so the layer loop below only
    // has to test the data type.
    if (ctx.dataOrder != 1 && ctx.dataOrder != 2) {
        YOLO_LOGE("not support data_order:%d\n", ctx.dataOrder);
        return ZVOP_EFAIL;
    }
    if (openResult(ctx, true) != 0) return ZVOP_EFAIL;
    const int angleRange = ctx.family == V5R ? 180 : 0;
    int base = 0;
    // The last group may be shorter: 5 batches in groups of 2 run as 0 to 2, 2 to 4 and 4 to 5.
    // groupSize must be above 0 for the loop to advance.
    for (int b0 = ctx.batchStart; b0 < ctx.batchStart + ctx.batchCount; b0 += ctx.groupSize) {
        const int b1 = std::min(b0 + ctx.groupSize, ctx.batchStart + ctx.batchCount);
        // Every grid position of the group has its slot; blocks by layer, then batch index.
        int blockStart[MAX_YOLO_LAYER_NUM * 2 + 1] = {};
        int slots = 0;
        for (int li = 0; li < ctx.layerNum; ++li) {
            // Running start of each layer's slots. One batch with 3 anchors on grids of 13 by 13
            // and 26 by 26 gives starts 0 and 507 and a total of 2535.
            blockStart[li] = slots;
            slots += (b1 - b0) * static_cast<int>(ctx.numboxes[li]) * ctx.layers[li].H *
                     ctx.layers[li].W;
        }
        blockStart[ctx.layerNum] = slots;
        if (slots > w.capacity) return ZVOP_EFAIL;
        // Marks and records are reused between groups, so both are reset before the scan.
        std::fill(w.marks, w.marks + slots, 0);
        for (int s = 0; s < slots; ++s) {
            startRecord(w.recs[s], 0.0f, 0, 0, 0, 0, 0,
                        w.clsScores + static_cast<int64_t>(s) * ctx.classes);
            std::fill(w.recs[s].cls, w.recs[s].cls + ctx.classes, 0.0f);
        }
        for (int li = 0; li < ctx.layerNum; ++li) {
            const Layer& L = ctx.layers[li];
            // The layer still owns its slots, so the starts of the others hold; its own slots just
            // stay unmarked.
            if (L.kind == kUnsupported) {
                YOLO_LOGE("data_type = %d is not supported.\n", static_cast<int>(L.type));
                continue;
            }
            const int64_t uInt = rawThreshold(L, ctx.u);
            const int A = static_cast<int>(ctx.numboxes[li]);
            const int S = ctx.perAnchor();
            const int per = A * L.H * L.W;
            for (int b = b0; b < b1; ++b) {
                // Each batch takes one run of per slots in the layer's stretch, and
                // forEachPosition supplies the offset within it.
                const int block = blockStart[li] + (b - b0) * per;
                forEachPosition(ctx, L, A, [&](int a, int r, int c, int idx) {
                    const int ch = a * S + ctx.coords;
                    if (!L.above(b, ch, r, c, ctx.u, uInt)) return;
                    w.marks[block + idx] = 1;
                    // The slot keeps the class score storage it was given in the reset above.
                    startRecord(w.recs[block + idx], L.value(b, ch, r, c), b, li, a, r, c,
                                w.recs[block + idx].cls);
                });
            }
        }
        int marked = 0;
        for (int s = 0; s < slots; ++s) {
            if (!w.marks[s]) continue;
            Cand& r = w.recs[s];
            gatherChannels(ctx, r);
            scoreRecord(ctx, r);
            if (r.score > 0) {
                decodeBox(ctx, r);
                ++marked;
            } else {
                // Clearing the mark keeps the rule that a marked slot has a score above 0, on
                // which the steps below depend.
                w.marks[s] = 0;
            }
        }
        // Corrections of the marked slots only.
        for (int s = 0; s < slots; ++s)
            if (w.marks[s]) correctGroup(ctx, &w.recs[s], 1);
        int n;
        auto keepMarked = [&]() {
            int m = 0;
            for (int s = 0; s < slots; ++s) {
                if (!w.marks[s]) continue;
                // m never exceeds s, so a record is moved only onto a slot already dealt with. The
                // marks are not moved along and no longer match the records afterwards.
                if (m != s) copy_inner_rect(&w.recs[m], &w.recs[s], ctx.classes);
                ++m;
            }
            return m;
        };
        if (ctx.multi) {
            if (ctx.skip) {
                n = keepMarked();
            } else {
                // Surviving candidates per network input pixel, over the whole group. At 416 by
                // 416 the limit falls between 1730 and 1731: up to 1730 the records are packed and
                // compared as a list, from 1731 the grid variant runs.
                const float density = static_cast<float>(marked) /
                                      static_cast<float>(ctx.cfg->net_width * ctx.cfg->net_height);
                if (density < 0.01f) {
                    n = keepMarked();
                    nms_multi_class(w.recs, n, ctx.nmsClass, ctx.classes, angleRange, ctx.family,
                                    ctx.cfg->nms_all);
                } else {
                    // Needs the records still in their slots, with marks and block starts, so
                    // keepMarked must not run before it.
                    n = nms_near(w.recs, slots, ctx.nmsClass, ctx.classes, angleRange, ctx.family,
                                 w.marks, ctx, ctx.cfg->nms_all, w.ext, blockStart);
                }
            }
            if (ctx.family == V5R) correct_boxes_rot180(ctx, w.recs, n);
            // Advances by the number the writer returns, so the next group's results follow this
            // one's.
            base += write_results_multi(ctx, w.recs, n, base);
        } else {
            n = keepMarked();  // after scoring a slot is marked exactly when its score is above 0
            if (!ctx.skip)
                nms_single_class(w.recs, n, ctx.nmsClass, ctx.classes, angleRange, ctx.family,
                                 ctx.cfg->nms_all, w.ext);
            if (ctx.family == V5R) correct_boxes_rot180(ctx, w.recs, n);
            base += write_results(ctx, w.recs, n, base);
        }
    }
    // Runs after the last group, when base holds the total.
    fill_user_data(ctx, base);
    return 0;
}

}  // namespace kvyolo
