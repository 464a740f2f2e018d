// Non-maximum suppression of the YOLO paths: one overlap measure and one pair rule, applied in
// collection order (nothing is sorted) over all pairs, or over grid neighbours when candidates are
// dense.
#include <algorithm>
#include <cmath>

#include "plugins/common/imgproc/src/YoloInner.h"

namespace kvyolo {

namespace {

// Tells the caller which side lost. The inner loop has to stop when i is gone, and nms_near also
// treats values 1 and 2 of i differently.
struct PairOutcome {
    int i = 0;  // 0 untouched, 1 removed by the overlap of all classes, 2 emptied by class overlaps
    bool jGone = false;
};

// Changes the loser in place and never moves a record. The overlap of all classes is tested first
// and ignores the class; the thresholds per class count only below it. On equal scores b loses,
// which in the pair loops is the later candidate.
PairOutcome pairRule(Cand& a, Cand& b, float o, float nmsAll, const float* nmsClass, int classes,
                     bool multi) {
    PairOutcome out;
    // A NaN overlap ends here too, and both records stay as they are.
    if (!(o > 0)) return out;
    if (o > nmsAll) {
        if (b.score > a.score) {
            a.score = 0;
            if (multi) a.alive = 0;
            out.i = 1;
        } else {
            b.score = 0;
            if (multi) b.alive = 0;
            out.jGone = true;
        }
        return out;
    }
    if (multi) {
        // Each class is decided on its own and only where both boxes still score. With overlap
        // 0.5, thresholds 0.45, a = {0.9, 0.2} and b = {0.6, 0.5}, a keeps class 0 and b keeps
        // class 1, so both stay alive with one class each.
        for (int k = 0; k < classes; ++k) {
            if (!(o > nmsClass[k]) || !(a.cls[k] > 0) || !(b.cls[k] > 0)) continue;
            if (b.cls[k] > a.cls[k]) {
                a.cls[k] = 0;
                --a.alive;
            } else {
                b.cls[k] = 0;
                --b.alive;
            }
        }
        // A record without any class left gets score 0, the same mark of removal that the other
        // branches use.
        if (b.alive <= 0) {
            b.score = 0;
            out.jGone = true;
        }
        if (a.alive <= 0) {
            a.score = 0;
            out.i = 2;
        }
        return out;
    }
    // In single class mode only boxes of the same class compete. A null nmsClass leaves just the
    // overlap of all classes in force, and a klass of -1 never matches.
    if (nmsClass && a.klass >= 0 && a.klass == b.klass && o > nmsClass[a.klass]) {
        if (b.score > a.score) {
            a.score = 0;
            out.i = 1;
        } else {
            b.score = 0;
            out.jGone = true;
        }
    }
    return out;
}

// Treats each turned box as a two-dimensional Gaussian and derives the overlap from the
// Bhattacharyya distance of the two. This needs no polygon clipping and changes smoothly with the
// angle.
double obbOverlap(const Cand& p, const Cand& q) {
    auto cov = [](const Cand& r, double* A, double* B, double* C) {
        // A side of length w has variance w * w / 12, as for a uniform spread: a side of 12 gives
        // 12.
        const double a = static_cast<double>(r.c[4]) * r.c[4] / 12.0;
        const double b = static_cast<double>(r.c[5]) * r.c[5] / 12.0;
        const double c = std::cos(static_cast<double>(r.c[2])),
                     s = std::sin(static_cast<double>(r.c[2]));
        *A = a * c * c + b * s * s;
        *B = a * s * s + b * c * c;
        *C = (a - b) * c * s;
    };
    double A1, B1, C1, A2, B2, C2;
    cov(p, &A1, &B1, &C1);
    cov(q, &A2, &B2, &C2);
    // The covariances are added, not averaged. The factors 0.25 and 0.5 and the division by 4
    // below make up for the missing half, so they have to change together.
    const double A = A1 + A2, B = B1 + B2, C = C1 + C2;
    const double dx = static_cast<double>(p.c[0]) - q.c[0],
                 dy = static_cast<double>(p.c[1]) - q.c[1];
    const double D = A * B - C * C;
    const double t1 = (A * dy * dy + B * dx * dx) / (D + 0.0000001) * 0.25;
    const double t2 = (C * (static_cast<double>(q.c[0]) - p.c[0]) * dy) / (D + 0.0000001) * 0.5;
    // Rounding can push the determinant of a very thin box below zero, so it is clamped before the
    // square root. The small addends keep the quotient and the logarithm finite.
    const double t3 = 0.5 * std::log(D / (4.0 * std::sqrt(std::max(A1 * B1 - C1 * C1, 0.0) *
                                                          std::max(A2 * B2 - C2 * C2, 0.0)) +
                                          0.0000001) +
                                     0.0000001);
    // The clamp bounds both ends. Identical boxes come out just below 1; boxes far apart reach 100
    // and give a tiny negative value, which pairRule treats as no overlap.
    const double bd = std::min(100.0, std::max(0.0000001, t1 + t2 + t3));
    return 1.0 - std::sqrt(1.0 - std::exp(-bd) + 0.0000001);
}

// Extents are ordered min x, max x, min y, max y. The strict comparisons mean that boxes sharing
// only an edge do not overlap.
bool extentsOverlap(const float* a, const float* b) {
    return a[0] < b[1] && a[1] > b[0] && a[2] < b[3] && a[3] > b[2];
}

// Leaves each record with one class, the one in klass, so bestClass must have run before. Records
// with fewer than two live classes are not touched.
void reduceToBestClass(Cand* recs, int n, int classes) {
    for (int i = 0; i < n; ++i) {
        Cand& r = recs[i];
        if (r.alive < 2) continue;
        for (int k = 0; k < classes; ++k)
            if (k != r.klass) r.cls[k] = 0;
        r.alive = 1;
    }
}

void bestClass(Cand& r, int classes) {
    int k = 0;
    for (int j = 1; j < classes; ++j)
        if (r.cls[j] > r.cls[k]) k = j;
    r.klass = static_cast<int16_t>(k);
    r.score = r.cls[k];
}

// Offsets are row, then column. The first table is the direct ring around a cell. The second
// covers two rings, the outer 16 cells before the inner 8. Suppression depends on visiting order,
// so reordering an entry can change which boxes survive.
const int kRing8[8][2] = {{0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}};
const int kRing24[24][2] = {{0, -2}, {-1, -2}, {-2, -2}, {-2, -1}, {-2, 0}, {-2, 1},
                            {-2, 2}, {-1, 2},  {0, 2},   {1, 2},   {2, 2},  {2, 1},
                            {2, 0},  {2, -1},  {2, -2},  {1, -2},  {0, -1}, {-1, -1},
                            {-1, 0}, {-1, 1},  {0, 1},   {1, 1},   {1, 0},  {1, -1}};

}  // namespace

float inner_rect_iou(const Cand& a, const Cand& b, int angleRange, uint32_t family) {
    if (family == V8OBB) return static_cast<float>(obbOverlap(a, b));
    if (family == Poly) return polygon_overlap(a.c, b.c, 4, 4, 0.0f, 0.0f);
    if (angleRange == 180) {
        const float ra[5] = {a.c[0], a.c[1], a.c[4], a.c[5], a.c[2]};
        const float rb[5] = {b.c[0], b.c[1], b.c[4], b.c[5], b.c[2]};
        return rotated_rect_overlap(ra, rb);
    }
    const float w1 = a.c[4], h1 = a.c[5], w2 = b.c[4], h2 = b.c[5];
    // Half the summed widths minus the centre distance is the overlap of two intervals unless one
    // lies inside the other. Widths 10 and 4 on one centre give 7, so the result is capped at the
    // smaller width, 4, below.
    float ow = (w1 + w2) / 2 - std::fabs(a.c[0] - b.c[0]);
    if (ow <= 0) return 0.0f;
    float oh = (h1 + h2) / 2 - std::fabs(a.c[1] - b.c[1]);
    if (oh <= 0) return 0.0f;
    ow = std::min(ow, std::min(w1, w2));
    oh = std::min(oh, std::min(h1, h2));
    const float I = ow * oh;
    return I / (w1 * h1 + w2 * h2 - I);
}

// Writes four floats per record, so ext needs room for 4 * n. Turned boxes get the bounds of their
// corners, which may be larger than the box but never miss an overlap.
void inner_rect_extents(const Cand* recs, float* ext, int n, int angleRange, uint32_t family) {
    for (int i = 0; i < n; ++i) {
        const Cand& r = recs[i];
        float* e = ext + 4 * i;
        if (family == Poly || family == V8OBB) {
            float px[4], py[4];
            if (family == Poly) {
                for (int k = 0; k < 4; ++k) {
                    px[k] = r.c[2 * k];
                    py[k] = r.c[2 * k + 1];
                }
            } else {
                const float c = std::cos(r.c[2]), s = std::sin(r.c[2]);
                const float hw = r.c[4] / 2, hh = r.c[5] / 2;
                // The sign pairs walk around the four corners; each half side is rotated by the
                // angle before the centre is added.
                const float sx[4] = {1, 1, -1, -1}, sy[4] = {1, -1, -1, 1};
                for (int k = 0; k < 4; ++k) {
                    px[k] = r.c[0] + sx[k] * hw * c - sy[k] * hh * s;
                    py[k] = r.c[1] + sx[k] * hw * s + sy[k] * hh * c;
                }
            }
            e[0] = *std::min_element(px, px + 4);
            e[1] = *std::max_element(px, px + 4);
            e[2] = *std::min_element(py, py + 4);
            e[3] = *std::max_element(py, py + 4);
        } else if (angleRange == 180) {
            const float rr[5] = {r.c[0], r.c[1], r.c[4], r.c[5], r.c[2]};
            rotated_rect_extents(rr, e);
        } else {
            e[0] = r.c[0] - r.c[4] / 2;
            e[1] = r.c[0] + r.c[4] / 2;
            e[2] = r.c[1] - r.c[5] / 2;
            e[3] = r.c[1] + r.c[5] / 2;
        }
    }
}

void nms_single_class(Cand* recs, int n, const float* nmsClass, int classes, int angleRange,
                      uint32_t family, float nmsAll, float* ext) {
    inner_rect_extents(recs, ext, n, angleRange, family);
    // The smallest threshold in use. An overlap at or below it can trigger no branch of pairRule,
    // so such pairs are skipped before the call.
    float m = nmsAll;
    if (nmsClass)
        for (int k = 0; k < classes; ++k) m = std::min(m, nmsClass[k]);
    for (int i = 0; i + 1 < n; ++i) {
        if (recs[i].score == 0) continue;
        for (int j = i + 1; j < n; ++j) {
            if (recs[j].score == 0) continue;
            if (!extentsOverlap(ext + 4 * i, ext + 4 * j)) continue;
            const float o = inner_rect_iou(recs[i], recs[j], angleRange, family);
            if (o <= m) continue;
            // Once record i is removed it may not suppress anything more, so its inner loop ends.
            if (pairRule(recs[i], recs[j], o, nmsAll, nmsClass, classes, false).i != 0) break;
        }
    }
}

void nms_multi_class(Cand* recs, int n, const float* nmsClass, int classes, int angleRange,
                     uint32_t family, float nmsAll) {
    for (int i = 0; i < n; ++i) bestClass(recs[i], classes);
    for (int i = 0; i + 1 < n; ++i) {
        if (recs[i].alive == 0) continue;
        for (int j = i + 1; j < n; ++j) {
            if (recs[j].alive == 0) continue;
            const float o = inner_rect_iou(recs[i], recs[j], angleRange, family);
            if (pairRule(recs[i], recs[j], o, nmsAll, nmsClass, classes, true).i != 0) break;
        }
    }
    // With an overlap limit below 1 for all classes, each surviving box is reported for one class
    // only.
    if (nmsAll < 1) reduceToBestClass(recs, n, classes);
}

// Serves dense candidates whose slot number encodes layer, image, anchor and cell, so neighbours
// are found by arithmetic. Boxes compete inside a cell, then with nearby cells, and after the
// survivors are packed to the front, within vertical strips. The return value is the packed count.
int nms_near(Cand* recs, int n, const float* nmsClass, int classes, int angleRange, uint32_t family,
             uint8_t* marks, const Ctx& ctx, float nmsAll, float* ext, const int* blockStart) {
    for (int s = 0; s < n; ++s)
        if (marks[s]) bestClass(recs[s], classes);
    int coarsest = 0;
    for (int li = 1; li < ctx.layerNum; ++li)
        if (ctx.layers[li].H < ctx.layers[coarsest].H) coarsest = li;
    // Clears the marks together with the records, since the grid passes look only at marks to tell
    // which slots are still in play.
    auto rule = [&](int i, int j) {
        const float o = inner_rect_iou(recs[i], recs[j], angleRange, family);
        const PairOutcome out = pairRule(recs[i], recs[j], o, nmsAll, nmsClass, classes, true);
        if (out.jGone) marks[j] = 0;
        if (out.i != 0) marks[i] = 0;
        return out.i;
    };
    for (int li = 0; li < ctx.layerNum; ++li) {
        const Layer& L = ctx.layers[li];
        const int A = static_cast<int>(ctx.numboxes[li]);
        const int per = A * L.H * L.W;
        if (per == 0) continue;
        // Depending on the data order, anchors are whole planes apart or interleaved per cell. On
        // a 20 by 20 layer with 3 anchors, anchor 2 at row 1, column 4 is slot 24 + 800 = 824 in
        // order 1 and 24 * 3 + 2 = 74 otherwise.
        const int posStride = ctx.dataOrder == 1 ? 1 : A;
        const int anchorStride = ctx.dataOrder == 1 ? L.H * L.W : 1;
        // Each block holds one full grid of per slots. The end of a layer is the start of the
        // next, so blockStart needs layerNum + 1 entries.
        for (int block = blockStart[li]; block < blockStart[li + 1]; block += per) {
            auto idx = [&](int a, int r, int c) {
                return block + (r * L.W + c) * posStride + a * anchorStride;
            };
            auto nextMarked = [&](int r, int c, int from) {
                for (int a = from; a < A; ++a)
                    if (marks[idx(a, r, c)]) return a;
                return -1;
            };
            if (li != coarsest) {
                for (int r = 0; r < L.H; ++r)
                    for (int c = 0; c < L.W; ++c) {
                        int aR = nextMarked(r, c, 0);
                        // aR is the anchor that currently defends the cell. When it loses, the
                        // next marked anchor takes over and the scan restarts behind it.
                        for (int a = aR + 1; aR >= 0 && a < A; ++a) {
                            if (!marks[idx(a, r, c)]) continue;
                            if (rule(idx(aR, r, c), idx(a, r, c)) != 0) {
                                aR = nextMarked(r, c, aR + 1);
                                if (aR < 0) break;
                                a = aR;
                            }
                        }
                    }
            }
            const bool ring = li == coarsest;
            const int pairs = ring ? 8 : 24;
            for (int r = 0; r < L.H; ++r)
                for (int c = 0; c < L.W; ++c) {
                    int aR = nextMarked(r, c, 0);
                    if (aR < 0) continue;
                    bool done = false;
                    for (int q = 0; !done && std::max(q, aR) < A; ++q) {
                        for (int t = 0; t < pairs; ++t) {
                            const int dr = ring ? kRing8[t][0] : kRing24[t][0];
                            const int dc = ring ? kRing8[t][1] : kRing24[t][1];
                            // Neighbours beyond the border are clamped to the edge, so at row 0 an
                            // offset of -1 stays in row 0. The target may then be the cell itself,
                            // which is why j == i is skipped.
                            const int nr = std::min(std::max(r + dr, 0), L.H - 1);
                            const int nc = std::min(std::max(c + dc, 0), L.W - 1);
                            const int j = idx(q, nr, nc), i = idx(aR, r, c);
                            if (!marks[j] || j == i) continue;
                            const int gone = rule(i, j);
                            // A box beaten as a whole ends the work for this cell. A box that
                            // merely ran out of classes hands over to the next marked anchor,
                            // which goes on with the following q.
                            if (gone == 1) {
                                done = true;
                                break;
                            }
                            if (gone == 2) {
                                aR = nextMarked(r, c, aR + 1);
                                if (aR < 0) done = true;
                                break;
                            }
                        }
                    }
                }
        }
    }
    int m = 0;
    for (int s = 0; s < n; ++s) {
        if (!marks[s] && !(recs[s].score > 0)) continue;
        // m never exceeds s, so packing forward cannot overwrite a record that is still to be
        // read.
        if (m != s) copy_inner_rect(&recs[m], &recs[s], classes);
        ++m;
    }
    // The packed records have new indices, so the extents are built only now.
    inner_rect_extents(recs, ext, m, angleRange, family);
    // The strip comes from the left edge alone. Boxes starting at 0.24 and 0.26 fall into strips 1
    // and 2 and are not compared in this pass, however much they overlap.
    auto strip = [&](int i) {
        const float x = ext[4 * i];
        return x < 0.25f ? 1 : (x < 0.5f ? 2 : (x < 0.75f ? 3 : 4));
    };
    for (int i = 0; i + 1 < m; ++i) {
        if (recs[i].alive == 0) continue;
        for (int j = i + 1; j < m; ++j) {
            if (recs[j].alive == 0 || strip(j) != strip(i)) continue;
            if (!extentsOverlap(ext + 4 * i, ext + 4 * j)) continue;
            const float o = inner_rect_iou(recs[i], recs[j], angleRange, family);
            if (pairRule(recs[i], recs[j], o, nmsAll, nmsClass, classes, true).i != 0) break;
        }
    }
    if (nmsAll < 1) reduceToBestClass(recs, m, classes);
    return m;
}

}  // namespace kvyolo
