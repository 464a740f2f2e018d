// Anchor-free YOLO decoding: V8, V8_OBB and V26 boxes as four distances from the cell centre
// (optionally as distributions over bins), the V10 two-stage top-K without suppression, and the
// pico protocol whose boxes the network head has decoded already.
#include <algorithm>
#include <cmath>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/imgproc/src/YoloInner.h"

namespace kvyolo {

namespace {

// The four side distances of a cell: the raw channel, or the expectation over its bins.
void distances(const Layer& L, int b, int chBase, int r, int c, int regMax, bool raw, float* d) {
    // The bins of one side lie next to each other, so side s starts at chBase + s * regMax: with
    // 16 bins and chBase 0, side 2 reads channels 32 to 47. The results follow the order left,
    // top, right, bottom that boxOf relies on.
    for (int side = 0; side < 4; ++side) {
        const int first = chBase + side * regMax;
        if (raw || regMax == 1) {
            d[side] = L.value(b, first, r, c);
            continue;
        }
        // The largest bin is subtracted before the exponential. The greatest exponent is then
        // exp(0) = 1, so finite inputs cannot overflow and sum is at least 1, which keeps the
        // division below defined.
        float mx = L.value(b, first, r, c);
        for (int j = 1; j < regMax; ++j) mx = std::max(mx, L.value(b, first + j, r, c));
        float sum = 0.0f, ex = 0.0f;
        for (int j = 0; j < regMax; ++j) {
            const float p = std::exp(L.value(b, first + j, r, c) - mx);
            sum += p;
            // Weighting each bin index by its share gives a fractional distance in cells, between
            // 0 and regMax - 1. When bins 3 and 4 are equal and the others are far lower, the
            // result is close to 3.5.
            ex += static_cast<float>(j) * p;
        }
        d[side] = ex / sum;
    }
}

// Turns the distances of one cell into a centre given as a fraction of the grid and a size in
// network input pixels. The batch, row and col of rec must be set first, and only the box fields
// written here change, so initRecord has to run before it.
void boxOf(const Ctx& ctx, const Layer& L, Cand& rec, int regMax, int chBase) {
    const float W = static_cast<float>(L.W), H = static_cast<float>(L.H);
    const float nw = static_cast<float>(ctx.cfg->net_width),
                nh = static_cast<float>(ctx.cfg->net_height);
    float d[4];
    distances(L, rec.batch, chBase, rec.row, rec.col, regMax, ctx.family == V26, d);
    if (ctx.family == V8OBB) {
        // The angle sits in the single channel behind the box bins and the class channels, the one
        // that checkLayers adds for this family.
        const double a = L.value(rec.batch, chBase + 4 * regMax + ctx.classes, rec.row, rec.col);
        // The raw value is an angle in half turns, shifted by a quarter: 0.25 gives 0 radians and
        // 0.75 gives half of pi.
        const double theta = (a - 0.25) * 3.1415927410125732;
        // The distances are measured along the sides of the turned box, so its centre is off the
        // cell centre by half the difference of opposite sides, and that offset has to be rotated.
        // Distances {1, 1, 3, 1} give dx = 1 and dy = 0: one cell along x at angle 0, one cell
        // along y at a quarter turn.
        const double dx = (d[2] - d[0]) / 2.0, dy = (d[3] - d[1]) / 2.0;
        rec.c[0] =
            static_cast<float>((rec.col + std::cos(theta) * dx - std::sin(theta) * dy + 0.5) / W);
        rec.c[1] =
            static_cast<float>((rec.row + std::sin(theta) * dx + std::cos(theta) * dy + 0.5) / H);
        // Opposite distances add up to the side length whatever the angle is, so the size needs no
        // rotation.
        rec.c[4] = (d[0] + d[2]) * nw / W;
        rec.c[5] = (d[1] + d[3]) * nh / H;
        // The overlap and extent code in yolo_nms.cpp reads the angle from c[2], in radians.
        rec.c[2] = static_cast<float>(theta);
        return;
    }
    // With an 80 cell wide layer, a 640 pixel wide network and column 10, the centre is 10.5.
    // Distances of 1.5 to the left and 2.5 to the right put the edges at 9 and 13, so c[0] is 11 /
    // 80 = 0.1375 and c[4] is 4 * 640 / 80 = 32.
    const float cx = static_cast<float>(rec.col) + 0.5f, cy = static_cast<float>(rec.row) + 0.5f;
    const float x1 = cx - d[0], y1 = cy - d[1], x2 = cx + d[2], y2 = cy + d[3];
    rec.c[0] = (x1 + x2) * 0.5f / W;
    rec.c[1] = (y1 + y2) * 0.5f / H;
    rec.c[4] = (x2 - x1) * nw / W;
    rec.c[5] = (y2 - y1) * nh / H;
}

// Resets every field, because the records are reused from one batch group to the next and would
// otherwise carry old boxes and scores. The cls pointer is only borrowed, and paths that keep no
// score per class pass null. The indices are narrowed to 16 bits, so grid sizes and batch numbers
// must fit in that range.
void initRecord(Cand& r, int b, int layer, int a, int row, int col, float* cls) {
    for (float& v : r.c) v = 0.0f;
    r.score = 0.0f;
    r.cls = cls;
    r.alive = 0;
    r.klass = -1;
    r.batch = static_cast<int16_t>(b);
    r.layer = static_cast<int16_t>(layer);
    r.anchor = static_cast<int16_t>(a);
    r.col = static_cast<int16_t>(col);
    r.row = static_cast<int16_t>(row);
}

// The channel layout of the anchor-free families, checked for every layer.
int checkLayers(const Ctx& ctx, int regMax, bool v10) {
    if (ctx.user != 0) {
        YOLO_LOGE("userNum = %d  is not supported\n", ctx.user);
        return ZVOP_EFAIL;
    }
    for (int i = 0; i < ctx.layerNum; ++i) {
        const Layer& L = ctx.layers[i];
        if (L.kind != kF32) {
            YOLO_LOGE("data_type = %d is not supported\n", static_cast<int>(L.type));
            return ZVOP_EFAIL;
        }
        // For 80 classes, 16 bins and 4 coords this is 80 + 64 = 144 channels. An oriented layer
        // with 15 classes needs 15 + 64 + 1 = 80. The decoders compute channel offsets without
        // further checks, so an exact match is what keeps their reads inside the layer.
        const int want = ctx.classes + regMax * ctx.coords + (ctx.family == V8OBB ? 1 : 0);
        // One block of channels per cell: anchors beyond the first would be read past the layer.
        // V10 reads no anchors, so its anchor counts do not matter.
        if (L.C != want || (!v10 && ctx.numboxes[i] != 1)) {
            if (ctx.family == V8OBB && !v10)
                YOLO_LOGE(
                    "[v8_obb] layer(%d): reg_max|channel|coords|classes(%d_%d_%d_%d) is not "
                    "supported\n",
                    i, regMax, L.C, ctx.coords, ctx.classes);
            else
                YOLO_LOGE(
                    "layer(%d): reg_max|channel|coords|classes(%d_%d_%d_%d) is not "
                    "supported\n",
                    i, regMax, L.C, ctx.coords, ctx.classes);
            return ZVOP_EFAIL;
        }
    }
    return 0;
}

// The append-or-replace rule of the V10 lists.
struct Entry {
    // The score stays the raw channel value while the lists are built; sigmoid is applied only
    // when the final records are made.
    float score;
    // In list 2, source is the index of the cell's entry in list 1. List 1 itself stores 0 there
    // and does not use it.
    int klass, source, batch, layer, col, row;
};

// Keeps the limit strongest entries without sorting them. A full list gives up its weakest entry
// only to a strictly higher score, so the earlier entry wins a tie. With limit 2 and scores 5 and
// 3 held, an offer of 3 is dropped and an offer of 4 replaces the 3.
void offer(Entry* list, int* count, int limit, const Entry& e) {
    if (*count < limit) {
        list[(*count)++] = e;
        return;
    }
    // With a limit of zero there is no entry to compare with, and the scan below would touch
    // list[0].
    if (limit < 1) return;
    int weakest = 0;
    for (int i = 1; i < limit; ++i)
        if (list[i].score < list[weakest].score) weakest = i;
    if (e.score > list[weakest].score) list[weakest] = e;
}

}  // namespace

// Runs the checks before the result is opened, then handles one batch group at a time: collect
// candidates from all layers, correct their boxes, suppress, and append the rows. All images of a
// group share one candidate list, and the pair rule does not look at the batch number. The
// groupSize must be positive, or the loop would not advance.
int yolov8_inner_process(Ctx& ctx, Work& w, int regMax) {
    if (checkLayers(ctx, regMax, false) != 0) return ZVOP_EFAIL;
    if (thresholdsAndSwitches(ctx, "thresh ptr is NULL\n", "nms_class ptr is NULL\n") != 0)
        return ZVOP_EFAIL;
    if (openResult(ctx, true) != 0) return ZVOP_EFAIL;
    const int A = ctx.activeClasses;
    const int clsBase = 4 * regMax;
    int base = 0;
    for (int b0 = ctx.batchStart; b0 < ctx.batchStart + ctx.batchCount; b0 += ctx.groupSize) {
        const int b1 = std::min(b0 + ctx.groupSize, ctx.batchStart + ctx.batchCount);
        int n = 0;
        for (int li = 0; li < ctx.layerNum; ++li) {
            const Layer& L = ctx.layers[li];
            if (ctx.dataOrder != 1 && ctx.dataOrder != 2) {
                YOLO_LOGE("data_order = %d is not supported for data_type %d.\n", ctx.dataOrder,
                          static_cast<int>(L.type));
                continue;
            }
            for (int b = b0; b < b1; ++b) {
                // In this order a class forms a whole plane, so the maximum is built plane by
                // plane along memory. For the other order it is computed per cell further down.
                if (!ctx.multi && ctx.dataOrder == 1) {
                    // The per-cell maximum over the active classes, one class plane at a time
                    // (float rows, the layers' only element type here).
                    for (int k = 0; k < A; ++k)
                        for (int r = 0; r < L.H; ++r) {
                            // The plane buffer serves each layer and image in turn. Class 0
                            // overwrites it and later classes only raise it, so it must hold the
                            // largest layer, and no clearing is needed between uses.
                            float* mx = w.plane + r * L.W;
                            const uint8_t* row = L.at(b, clsBase + k, r, 0);
                            for (int c = 0; c < L.W; ++c) {
                                float v;
                                std::memcpy(&v, row + c * L.st[3], 4);
                                mx[c] = k == 0 ? v : std::max(mx[c], v);
                            }
                        }
                }
                for (int r = 0; r < L.H; ++r)
                    for (int c = 0; c < L.W; ++c) {
                        // A full record buffer ends this row, and each later row stops at its
                        // first cell. Further candidates are dropped without an error.
                        if (n >= w.capacity) break;
                        Cand& rec = w.recs[n];
                        // Each record index owns a slot of ctx.classes floats. A rejected cell
                        // does not advance n, so the next one reuses its slot. The 64 bit product
                        // keeps large candidate counts from overflowing.
                        float* cls = w.clsScores + static_cast<int64_t>(n) * ctx.classes;
                        if (!ctx.multi) {
                            float m;
                            if (ctx.dataOrder == 1) {
                                m = w.plane[r * L.W + c];
                            } else {
                                m = L.value(b, clsBase, r, c);
                                for (int k = 1; k < A; ++k)
                                    m = std::max(m, L.value(b, clsBase + k, r, c));
                            }
                            int k = 0;
                            // Exact comparison works because m is a copy of one of these values.
                            // On a tie the lowest class index wins.
                            for (int j = 0; j < A; ++j)
                                if (L.value(b, clsBase + j, r, c) == m) {
                                    k = j;
                                    break;
                                }
                            // The test is made on raw channel values, so sigmoid runs only for
                            // cells that pass. Written in this negated form, it also rejects a NaN
                            // maximum.
                            if (!(m > ctx.u && m > ctx.logits[k])) continue;
                            initRecord(rec, b, li, 0, r, c, cls);
                            rec.score = sigmoid(m);
                            rec.klass = static_cast<int16_t>(k);
                        } else {
                            bool any = false;
                            // Looks for one passing class first, so that an empty cell costs no
                            // record reset and no sigmoid.
                            for (int j = 0; j < A; ++j)
                                any = any || L.value(b, clsBase + j, r, c) > ctx.logits[j];
                            if (!any) continue;
                            initRecord(rec, b, li, 0, r, c, cls);
                            int alive = 0;
                            float last = 0.0f;
                            // Runs over all classes, not just the active ones, because suppression
                            // later walks the full width and the slot may still hold scores of an
                            // earlier candidate.
                            for (int j = 0; j < ctx.classes; ++j) {
                                const float v = L.value(b, clsBase + j, r, c);
                                cls[j] = (j < A && v > ctx.logits[j]) ? sigmoid(v) : 0.0f;
                                // The alive count must equal the number of positive entries, since
                                // the pair rule lowers it by one for each entry it clears.
                                if (cls[j] > 0) {
                                    ++alive;
                                    last = cls[j];
                                }
                            }
                            rec.alive = static_cast<int16_t>(alive);
                            // This is the last passing score, not the best one. With 0.9 and 0.6
                            // it holds 0.6 until bestClass replaces it with 0.9 during
                            // suppression.
                            rec.score = last;
                        }
                        boxOf(ctx, L, rec, regMax, 0);
                        ++n;
                    }
            }
        }
        // Correction comes before suppression, so the overlaps are measured on the corrected
        // boxes.
        correct_boxes(ctx, w.recs, n);
        if (!ctx.skip) {
            if (ctx.multi)
                nms_multi_class(w.recs, n, ctx.nmsClass, ctx.classes, 0, ctx.family,
                                ctx.cfg->nms_all);
            else
                nms_single_class(w.recs, n, ctx.nmsClass, ctx.classes, 0, ctx.family,
                                 ctx.cfg->nms_all, w.ext);
        }
        // The writers return how many rows they added, and base makes the next group continue
        // behind them.
        base += ctx.multi ? write_results_multi(ctx, w.recs, n, base)
                          : write_results(ctx, w.recs, n, base);
    }
    const int zero = 0;
    // Clears the four bytes at offset 44 of each written row, so a row must be at least 48 bytes
    // long.
    for (int i = 0; i < base; ++i) std::memcpy(ctx.rows + i * ctx.rowStep + 44, &zero, 4);
    ZVOP_Matrix_SetActiveRange(ctx.result, 0, 0, base);
    return 0;
}

// Selects in two stages and runs no suppression. Stage one keeps the strongest cells by their best
// class, stage two picks the final class entries from those cells only, and boxes are decoded just
// for the entries that are left.
int yolov10_inner_process(Ctx& ctx, Work& w, int regMax) {
    if (ctx.dataOrder != 1) {
        YOLO_LOGE("data_order = %d is not supported\n", ctx.dataOrder == 2 ? 2 : 0);
        return ZVOP_EFAIL;
    }
    if (checkLayers(ctx, regMax, true) != 0) return ZVOP_EFAIL;
    if (thresholdsAndSwitches(ctx, "thresh ptr is NULL\n", "nms_class ptr is NULL\n") != 0)
        return ZVOP_EFAIL;
    if (openResult(ctx, true) != 0) return ZVOP_EFAIL;
    const int A = ctx.activeClasses;
    const int limit = ctx.cfg->maxObjectNum;
    const int clsBase = 4 * regMax;
    // Both lists live in the record area of the work buffer.
    auto* list1 = reinterpret_cast<Entry*>(w.recs);
    Entry* list2 = list1 + limit;
    // The two lists must fit into the record area before anything is written to it. An Entry takes
    // 28 bytes with 4 byte ints, so a limit of 300 needs 16800 bytes.
    if (static_cast<int64_t>(2) * limit * static_cast<int64_t>(sizeof(Entry)) >
        static_cast<int64_t>(w.capacity) * static_cast<int64_t>(sizeof(Cand)))
        return ZVOP_EFAIL;
    int base = 0;
    for (int b0 = ctx.batchStart; b0 < ctx.batchStart + ctx.batchCount; b0 += ctx.groupSize) {
        const int b1 = std::min(b0 + ctx.groupSize, ctx.batchStart + ctx.batchCount);
        // Both lists start empty for each group, so the limit applies per group and not to the
        // whole batch.
        int n1 = 0, n2 = 0;
        for (int li = 0; li < ctx.layerNum; ++li) {
            const Layer& L = ctx.layers[li];
            for (int b = b0; b < b1; ++b)
                for (int r = 0; r < L.H; ++r)
                    for (int c = 0; c < L.W; ++c) {
                        int k = 0;
                        float m = L.value(b, clsBase, r, c);
                        for (int j = 1; j < A; ++j) {
                            const float v = L.value(b, clsBase + j, r, c);
                            if (v > m) {
                                m = v;
                                k = j;
                            }
                        }
                        // A score equal to ctx.u still enters here, while the class thresholds of
                        // the second stage need a strictly higher score.
                        if (m >= ctx.u) offer(list1, &n1, limit, Entry{m, k, 0, b, li, c, r});
                    }
        }
        for (int i = 0; i < n1; ++i) {
            const Entry& e = list1[i];
            // In single class mode a cell offers at most its best class, so list 2 can never hold
            // more entries than list 1.
            if (!ctx.multi) {
                if (e.score > ctx.logits[e.klass]) {
                    Entry o = e;
                    o.source = i;
                    offer(list2, &n2, limit, o);
                }
                continue;
            }
            const Layer& L = ctx.layers[e.layer];
            // Here one cell may fill several rows. With limit 2, a cell scoring 3 and 2 followed
            // by a cell scoring 1 and 0.5 leaves both places to the first cell.
            for (int j = 0; j < A; ++j) {
                const float v = L.value(e.batch, clsBase + j, e.row, e.col);
                if (v > ctx.logits[j])
                    offer(list2, &n2, limit, Entry{v, j, i, e.batch, e.layer, e.col, e.row});
            }
        }
        // The records of list 2 go after both lists in the record area.
        Cand* recs = reinterpret_cast<Cand*>(list2 + limit);
        // Counts the whole records that fit behind the lists; entries beyond that are dropped. The
        // lists take 56 * limit bytes, a multiple of eight, so the records keep the alignment of
        // their cls pointer. A change to Entry has to preserve that.
        const int room = static_cast<int>(
            (static_cast<int64_t>(w.capacity) * static_cast<int64_t>(sizeof(Cand)) -
             2 * static_cast<int64_t>(limit) * static_cast<int64_t>(sizeof(Entry))) /
            static_cast<int64_t>(sizeof(Cand)));
        const int n = std::min(n2, room);
        for (int i = 0; i < n; ++i) {
            const Entry& e = list2[i];
            const Entry& src = list1[e.source];
            // Each record already stands for a single class, so it needs no score table, and
            // write_results serves both modes.
            initRecord(recs[i], src.batch, src.layer, 0, src.row, src.col, nullptr);
            recs[i].score = sigmoid(e.score);
            recs[i].klass = static_cast<int16_t>(e.klass);
            boxOf(ctx, ctx.layers[src.layer], recs[i], regMax, 0);
        }
        correct_boxes(ctx, recs, n);
        base += write_results(ctx, recs, n, base);
    }
    const int zero = 0;
    for (int i = 0; i < base; ++i) std::memcpy(ctx.rows + i * ctx.rowStep + 44, &zero, 4);
    ZVOP_Matrix_SetActiveRange(ctx.result, 0, 0, base);
    return 0;
}

namespace {

// Accepts only the listed families, and V5 only with the smooth logistic activation. The check
// touches neither layers nor result.
int pico_param_check(const Ctx& ctx) {
    const uint32_t f = ctx.family;
    if (f != V3 && f != V4 && f != V5 && f != V7 && f != V8) {
        YOLO_LOGE("pico yolo proc_type:%d not supported\n", static_cast<int>(f));
        return ZVOP_EFAIL;
    }
    if (f == V5 && ctx.cfg->activate_type != ZVIVS_ALG_UTILS_YOLOPOST_ACT_SMOOTH_LOGISTIC) {
        YOLO_LOGE("pico yolov5 not support activation type:%d\n",
                  static_cast<int>(ctx.cfg->activate_type));
        return ZVOP_EFAIL;
    }
    return 0;
}

}  // namespace

// Layer 0 holds box counts. Layer 1 holds one box per column, with x1, y1, x2, y2, score and class
// in rows 0 to 5. Nothing is suppressed here; the strongest boxes are kept up to the row limit.
int pico_inner_process(Ctx& ctx) {
    if (pico_param_check(ctx) != 0) return ZVOP_EFAIL;
    if (ctx.layerNum < 2) {
        YOLO_LOGE("pico needs a count layer and a box layer, got %d\n", ctx.layerNum);
        return ZVOP_EFAIL;
    }
    const Layer& counts = ctx.layers[0];
    const Layer& boxes = ctx.layers[1];
    const int b = ctx.cfg->batch_start;
    // The batch must exist in both layers, and six rows are needed because the loop below reads
    // rows 0 to 5 directly.
    if (b < 0 || b >= counts.N || b >= boxes.N || boxes.C < 1 || boxes.H < 6 ||
        counts.kind == kUnsupported || boxes.kind == kUnsupported) {
        YOLO_LOGE("pico layers cannot hold batch %d\n", b);
        return ZVOP_EFAIL;
    }
    int64_t n = 0;
    // Counts along the width are added up, so entries 3, 0 and 2 mean five boxes, read from
    // consecutive columns.
    for (int x = 0; x < counts.W; ++x) n += static_cast<int64_t>(counts.value(b, 0, 0, x));
    // The counts come with the model output: the boxes read stay inside the box layer.
    n = std::max<int64_t>(0, std::min<int64_t>(n, boxes.W));
    if (openResult(ctx, true) != 0) return ZVOP_EFAIL;
    // Rows are bounded by the configured maximum and by what the result can hold. A negative value
    // becomes 0, and then no row is written.
    const int limit = std::max(0, std::min(ctx.cfg->maxObjectNum, ctx.rowCap));
    const float nw = static_cast<float>(ctx.cfg->net_width),
                nh = static_cast<float>(ctx.cfg->net_height);
    int count = 0;
    for (int j = 0; j < n; ++j) {
        const float x1 = boxes.value(b, 0, 0, j), y1 = boxes.value(b, 0, 1, j);
        const float x2 = boxes.value(b, 0, 2, j), y2 = boxes.value(b, 0, 3, j);
        Cand r;
        initRecord(r, b, 0, 0, 0, 0, nullptr);
        // Gives the record the units that boxOf produces: size in network pixels, centre as a
        // fraction. With a network width of 640, edges 100 and 164 give width 64 and centre 132 /
        // 640 = 0.20625.
        r.c[4] = x2 - x1;
        r.c[5] = y2 - y1;
        r.c[0] = (x1 + x2) * 0.5f / nw;
        r.c[1] = (y1 + y2) * 0.5f / nh;
        correct_boxes(ctx, &r, 1);
        const float score = boxes.value(b, 0, 4, j);
        // This form skips a NaN score as well as zero and negative ones.
        if (!(score > 0)) continue;
        const int32_t klass = static_cast<int32_t>(boxes.value(b, 0, 5, j));
        // Writes one row: four box floats, the score at byte 16, the class at 20, the batch at 24
        // and a zero at 44. The replacement search below reads the score back from byte 16, so the
        // two must agree.
        auto put = [&](int row) {
            uint8_t* p = ctx.rows + row * ctx.rowStep;
            const float box[5] = {r.c[0], r.c[1], r.c[4], r.c[5], score};
            const int32_t zero = 0;
            std::memcpy(p, box, 20);
            std::memcpy(p + 20, &klass, 4);
            std::memcpy(p + 24, &b, 4);
            std::memcpy(p + 44, &zero, 4);
        };
        if (count < limit) {
            put(count++);
            continue;
        }
        if (limit < 1) continue;
        // Once the rows are full, the weakest one is found by scanning the written rows
        // themselves. Only a strictly higher score replaces it, so earlier boxes win ties.
        int weakest = 0;
        float low;
        std::memcpy(&low, ctx.rows + 16, 4);
        for (int i = 1; i < limit; ++i) {
            float s;
            std::memcpy(&s, ctx.rows + i * ctx.rowStep + 16, 4);
            if (s < low) {
                low = s;
                weakest = i;
            }
        }
        if (score > low) put(weakest);
    }
    ZVOP_Matrix_SetActiveRange(ctx.result, 0, 0, count);
    return 0;
}

}  // namespace kvyolo
