// Overlaps for the suppression of oriented boxes: rotated rectangles with angles in whole degrees
// (separating axes, then the intersection polygon from edge crossings and enclosed corners) and
// convex polygons of up to four corners (signed triangle clipping).
#include <cmath>
#include <cstdlib>
#include <utility>

#include "plugins/common/imgproc/YoloPostProc_c.h"

namespace {

// Scores two boxes by intersection over union, giving 0 when they are apart or only touch. For
// rectangles, angles are reduced to whole degrees and folded below 90, so that one sine table
// serves sine and cosine; cheap rejections run first, and only then is the shared polygon built
// and measured with polygon_area_cw. For general polygons, polygon_overlap copies the corners,
// orients both outlines the same way and sums signed overlaps of triangles cut by
// polygon_clip_halfplane. That function and polygon_signed_area write a closing point behind the
// last corner, so their arrays need room for one point more.
struct SineTable {
    // Indexed by whole degrees from 0 to 90 inclusive. Cosine is read as t[90 - a], so an angle of
    // 0 needs the last entry.
    float t[91];
    SineTable() {
        for (int i = 0; i <= 90; ++i) t[i] = std::sin(static_cast<float>(i) * 3.1415927f / 180.0f);
    }
};

// Filled once, on first use, by one thread; every caller then reads the whole table.
const float* sines() {
    static const SineTable table;
    return table.t;
}

// The fraction is cut off toward zero and the result lies in 0 to 179, because a rectangle turned
// by 180 degrees covers the same area. For example -30.7 becomes -30 and then 150.
int degrees(float a) {
    int d = static_cast<int>(a) % 180;
    return d < 0 ? d + 180 : d;
}

// A rectangle with its angle folded into 0 to 89: X and Y are half sizes along its own axes, c and
// s the cosine and sine of a, both never negative.
struct Canon {
    float cx, cy, X, Y, c, s, area;
    int a;
};

Canon canonical(const float* r, const float* T) {
    Canon k;
    const int a = degrees(r[4]);
    k.cx = r[0];
    k.cy = r[1];
    // Turning by 90 degrees equals swapping the sides, so 40 by 10 at 120 degrees becomes a = 30
    // with X = 5 and Y = 20. Two rectangles at right angles to each other thus end up with the
    // same a.
    if (a >= 90) {
        k.a = a - 90;
        k.X = r[3] / 2;
        k.Y = r[2] / 2;
    } else {
        k.a = a;
        k.X = r[2] / 2;
        k.Y = r[3] / 2;
    }
    k.c = T[90 - k.a];
    k.s = T[k.a];
    k.area = r[2] * r[3];
    return k;
}

// A point where an edge of B meets a side of A, in A's frame. Side or edge k runs from corner k to
// corner k + 1, which makes side 0 x = -X, side 1 y = Y, side 2 x = X and side 3 y = -Y.
struct Crossing {
    float x, y;
    int side, edge;
};

bool within(float a, float b, float tol) {
    return std::fabs(a - b) <= tol;
}

}  // namespace

void rotated_rect_extents(const float rect[5], float out[4]) {
    const float* T = sines();
    const int a = degrees(rect[4]);
    const float hw = rect[2] / 2, hh = rect[3] / 2;
    float s, c;
    if (a < 90) {
        s = T[a];
        c = T[90 - a];
    } else {
        // Above 90 degrees the table gives the sine as T[180 - a] and the absolute cosine as T[a -
        // 90]; at 120 these are entries 60 and 30. The extents need only absolute values.
        s = T[180 - a];
        c = T[a - 90];
    }
    const float ex = hw * c + hh * s, ey = hw * s + hh * c;
    // The order is min x, max x, min y, max y.
    out[0] = rect[0] - ex;
    out[1] = rect[0] + ex;
    out[2] = rect[1] - ey;
    out[3] = rect[1] + ey;
}

float polygon_area_cw(const float* pts, int n) {
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        sum += pts[2 * i] * pts[2 * j + 1] - pts[2 * j] * pts[2 * i + 1];
    }
    // The shoelace sum is negative for the corner order used here, (-X,-Y), (-X,Y), (X,Y), (X,-Y),
    // so the sign is flipped to give a positive area.
    return -0.5f * sum;
}

float rotated_rect_overlap(const float ra[5], const float rb[5]) {
    const float* T = sines();
    const Canon A = canonical(ra, T), B = canonical(rb, T);
    // Compares the centre distance with the sum of both half extents along x, then along y.
    // Equality counts as apart, so touching boxes give 0.
    if (std::fabs(A.cx - B.cx) >= A.s * A.Y + A.c * A.X + B.c * B.X + B.s * B.Y) return 0.0f;
    if (std::fabs(A.cy - B.cy) >= A.c * A.Y + A.s * A.X + B.s * B.X + B.c * B.Y) return 0.0f;
    const float dx = B.cx - A.cx, dy = B.cy - A.cy;
    // B's centre in A's axes. Below, xa and ya are A's centre in B's axes.
    const float u = dx * A.c + dy * A.s, v = dy * A.c - dx * A.s;
    // With equal folded angles both are upright in A's frame and the overlap is a plain rectangle.
    // Two 4 by 2 boxes shifted by 2 along x give ox = 2, oy = 2 and 4 / (8 + 8 - 4) = 0.33.
    if (A.a == B.a) {
        const float ox = std::fmin(u + B.X, A.X) - std::fmax(u - B.X, -A.X);
        if (ox <= 0) return 0.0f;
        const float oy = std::fmin(v + B.Y, A.Y) - std::fmax(v - B.Y, -A.Y);
        if (oy <= 0) return 0.0f;
        const float I = ox * oy;
        return I / (A.area + B.area - I);
    }
    // Here k is between 1 and 89 in size, so neither ck nor sk is 0 and the slopes below can
    // divide by both. The table has no negative angles, hence the sign is put back by hand: k =
    // -30 gives sk = -T[30].
    const int k = A.a - B.a;
    const float ck = T[90 - std::abs(k)];
    const float sk = k >= 0 ? T[k] : -T[-k];
    const float ask = std::fabs(sk);
    const float xa = -dx * B.c - dy * B.s, ya = dx * B.s - dy * B.c;
    // Separating axes: the first two tests project A onto B's axes, the next two B onto A's. One
    // gap or mere contact is enough for 0.
    if (ck * A.X + xa + ask * A.Y <= -B.X || xa - ck * A.X - ask * A.Y >= B.X) return 0.0f;
    if (ask * A.X + ya + ck * A.Y <= -B.Y || ya - ask * A.X - ck * A.Y >= B.Y) return 0.0f;
    if (ck * B.X + u + ask * B.Y <= -A.X || u - ck * B.X - ask * B.Y >= A.X) return 0.0f;
    if (ask * B.X + v + ck * B.Y <= -A.Y || v - ask * B.X - ck * B.Y >= A.Y) return 0.0f;

    // A's corners in B's frame, B's corners in A's frame.
    float ac[4][2] = {{xa - ck * A.X + sk * A.Y, ya - sk * A.X - ck * A.Y},
                      {xa - ck * A.X - sk * A.Y, ya - sk * A.X + ck * A.Y},
                      {xa + ck * A.X - sk * A.Y, ya + sk * A.X + ck * A.Y},
                      {xa + ck * A.X + sk * A.Y, ya + sk * A.X - ck * A.Y}};
    // Both corner lists keep the order (-X,-Y), (-X,Y), (X,Y), (X,-Y) of the owner's frame. The
    // side and edge numbers of the crossings and the corner links below depend on it.
    const float bc[4][2] = {{u - ck * B.X - sk * B.Y, v + sk * B.X - ck * B.Y},
                            {u - ck * B.X + sk * B.Y, v + sk * B.X + ck * B.Y},
                            {u + ck * B.X + sk * B.Y, v - sk * B.X + ck * B.Y},
                            {u + ck * B.X - sk * B.Y, v - sk * B.X - ck * B.Y}};
    // Widens the half sizes by about a millionth, so that a corner lying on the border still
    // counts as enclosed after rounding.
    const float tol = 1.000001f;
    // Corner states: 0 outside, 1 enclosed but not yet placed, 4 enclosed but equal to a crossing,
    // 256 + i to be emitted after crossing i, 768 + i the same but inherited from the previous
    // corner. In the last two, mark % 256 gives i.
    int markA[4], markB[4];
    int insideA = 0, insideB = 0;
    for (int j = 0; j < 4; ++j) {
        markA[j] = (-tol * B.X <= ac[j][0] && ac[j][0] <= tol * B.X && -tol * B.Y <= ac[j][1] &&
                    ac[j][1] <= tol * B.Y)
                       ? 1
                       : 0;
        markB[j] = (-tol * A.X <= bc[j][0] && bc[j][0] <= tol * A.X && -tol * A.Y <= bc[j][1] &&
                    bc[j][1] <= tol * A.Y)
                       ? 1
                       : 0;
        insideA += markA[j];
        insideB += markB[j];
    }
    // A lies wholly in B, so the intersection is A and the union is B.
    if (insideA == 4) return A.area / B.area;
    if (insideB == 4) return B.area / A.area;

    // Crossings of B's edges with A's sides, in A's frame.
    Crossing cr[16];
    int n = 0;
    for (int e = 0; e < 4; ++e) {
        const float x0 = bc[e][0], y0 = bc[e][1];
        const float x1 = bc[(e + 1) % 4][0], y1 = bc[(e + 1) % 4][1];
        const bool even = (e & 1) == 0;
        const float dydx = even ? ck / sk : -sk / ck;
        const float dxdy = even ? sk / ck : -ck / sk;
        const int first = n;
        for (int side : {0, 2}) {
            const float xs = side == 0 ? -A.X : A.X;
            // A product of at most 0 means the edge's ends lie on different sides of the line or
            // on it. A crossing at a corner of A can therefore be recorded twice, once for each
            // side that meets there.
            if ((xs - x1) * (xs - x0) <= 0) {
                const float y = y0 + (xs - x0) * dydx;
                if (-A.Y <= y && y <= A.Y && n < 16) cr[n++] = {xs, y, side, e};
            }
        }
        for (int side : {3, 1}) {
            const float ys = side == 3 ? -A.Y : A.Y;
            if ((ys - y1) * (ys - y0) <= 0) {
                const float x = x0 + (ys - y0) * dxdy;
                if (-A.X <= x && x <= A.X && n < 16) cr[n++] = {x, ys, side, e};
            }
        }
        // Along the edge from its start.
        for (int i = first; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (std::fabs(cr[j].x - x0) < std::fabs(cr[i].x - x0)) {
                    // No edge of B is vertical in A's frame, as sk and ck are not 0, so the
                    // distance in x ranks points along the edge. With edges taken in turn, the
                    // whole list then follows B's outline.
                    const Crossing t = cr[i];
                    cr[i] = cr[j];
                    cr[j] = t;
                }
    }
    float poly[32][2];
    int m = 0;
    // With no corner enclosed the crossings alone, already in outline order, form the polygon.
    if (insideA == 0 && insideB == 0) {
        for (int i = 0; i < n; ++i) {
            poly[m][0] = cr[i].x;
            poly[m][1] = cr[i].y;
            ++m;
        }
    } else {
        if (insideA > 0) {
            // A's corners were in B's frame for the enclosure test; from here they must be in A's
            // frame, like the crossings and B's corners.
            const float own[4][2] = {{-A.X, -A.Y}, {-A.X, A.Y}, {A.X, A.Y}, {A.X, -A.Y}};
            for (int j = 0; j < 4; ++j) {
                ac[j][0] = own[j][0];
                ac[j][1] = own[j][1];
            }
        }
        // Each enclosed corner follows the nearest crossing on the edge that ends at it.
        auto link = [&](int* mark, const float(*pts)[2], bool bySide) {
            for (int j = 0; j < 4 && n > 0; ++j) {
                if (mark[j] != 1) continue;
                float best = 1e16f;
                int at = -1;
                for (int i = 0; i < n; ++i) {
                    const int tag = bySide ? cr[i].side : cr[i].edge;
                    // Side or edge j - 1 ends at corner j, so only crossings on it can lead to
                    // that corner.
                    if ((tag + 1) % 4 != j) continue;
                    const float d = std::fabs(pts[j][0] - cr[i].x) + std::fabs(pts[j][1] - cr[i].y);
                    if (d < best) {
                        best = d;
                        at = i;
                    }
                }
                if (at >= 0) mark[j] = 256 + at;
            }
        };
        link(markA, ac, true);
        link(markB, bc, false);
        auto chain = [](int* mark) {
            // Two laps are needed when a run wraps past corner 3. If only corner 2 is linked and 3
            // and 0 are enclosed, corner 3 is set at step 3 and corner 0 at step 4.
            for (int step = 0; step < 8; ++step) {
                const int j = step % 4, prev = (j + 3) % 4;
                if (mark[j] == 1 && mark[prev] > 255) mark[j] = 768 + mark[prev] % 256;
            }
        };
        chain(markA);
        chain(markB);
        auto dropOnCrossings = [&](int* mark, const float(*pts)[2]) {
            for (int j = 0; j < 4; ++j) {
                if (mark[j] == 0) continue;
                for (int i = 0; i < n; ++i)
                    if (within(pts[j][0], cr[i].x, 1e-6f) && within(pts[j][1], cr[i].y, 1e-6f)) {
                        // 4 keeps the corner from being emitted twice, yet is not 0, so the walk
                        // in emitCorners goes on past it. This has to follow chain, which passes
                        // on only marks above 255.
                        mark[j] = 4;
                        break;
                    }
            }
        };
        dropOnCrossings(markA, ac);
        dropOnCrossings(markB, bc);
        int emittedCrossings = 0;
        for (int i = 0; i < n; ++i) {
            const bool dup =
                i > 0 &&
                std::fabs(cr[i].x - cr[i - 1].x) + std::fabs(cr[i].y - cr[i - 1].y) <= 2e-6f;
            // A repeated crossing is not emitted, but its corners still are below, since link may
            // have tied them to this index.
            if (!dup && m < 32) {
                poly[m][0] = cr[i].x;
                poly[m][1] = cr[i].y;
                ++m;
                ++emittedCrossings;
            }
            auto emitCorners = [&](const int* mark, const float(*pts)[2], int start) {
                for (int step = 0; step < 4; ++step) {
                    const int j = (start + step) % 4;
                    // The walk follows the outline from the crossing and ends at the first corner
                    // outside the other rectangle.
                    if (mark[j] == 0) break;
                    if (mark[j] > 255 && mark[j] % 256 == i && m < 32) {
                        poly[m][0] = pts[j][0];
                        poly[m][1] = pts[j][1];
                        ++m;
                    }
                }
            };
            emitCorners(markA, ac, (cr[i].side + 1) % 4);
            emitCorners(markB, bc, (cr[i].edge + 1) % 4);
        }
        // The loop compares neighbours only, so a last crossing equal to the first is handled here
        // by removing the first point. The count is tested first, which keeps cr[n - 1] from being
        // read when n is 0.
        if (emittedCrossings > 1 && within(cr[0].x, cr[n - 1].x, 1e-6f) &&
            within(cr[0].y, cr[n - 1].y, 1e-6f)) {
            for (int i = 1; i < m; ++i) {
                poly[i - 1][0] = poly[i][0];
                poly[i - 1][1] = poly[i][1];
            }
            --m;
        }
    }
    if (m < 3) return 0.0f;
    const float I = polygon_area_cw(&poly[0][0], m);
    return I / (A.area + B.area - I);
}

float polygon_signed_area(float* pts, int n) {
    // Closes the outline, so pts must hold n + 1 points. polygon_overlap also relies on this point
    // when it reads the end of the last edge.
    pts[2 * n] = pts[0];
    pts[2 * n + 1] = pts[1];
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += pts[2 * i] * pts[2 * i + 3] - pts[2 * i + 1] * pts[2 * i + 2];
    return 0.5f * sum;
}

void polygon_clip_halfplane(float* poly, int* count, float* work, const float p[2],
                            const float q[2]) {
    // Keeps the part to the left of the line from p to q, where sideValue is positive. Both poly
    // and work are overwritten; *count may drop to 0, and later calls then return at once.
    const int n = *count;
    if (n < 1) return;
    poly[2 * n] = poly[0];
    poly[2 * n + 1] = poly[1];
    auto sideValue = [&](const float* r) {
        return (q[0] - p[0]) * (r[1] - p[1]) - (r[0] - p[0]) * (q[1] - p[1]);
    };
    auto sign = [](float v) { return v > 1e-8f ? 1 : (v < -1e-8f ? -1 : 0); };
    int w = 0;
    for (int i = 0; i < n; ++i) {
        const float* r = poly + 2 * i;
        const float* r2 = poly + 2 * (i + 1);
        const float o = sideValue(r), c = sideValue(r2);
        if (o >= -1e-8f) {
            work[2 * w] = r[0];
            work[2 * w + 1] = r[1];
            ++w;
        }
        const int so = sign(o), sc = sign(c);
        // Only strictly opposite signs give a cut point. A corner on the line has sign 0 and was
        // kept above, so it is not added again.
        if (so * sc == -1) {
            // Linear interpolation by the side values: x from 0 to 4 with o = 2 and c = -2 gives
            // (0 - 8) / -4 = 2.
            work[2 * w] = (r[0] * c - r2[0] * o) / (c - o);
            work[2 * w + 1] = (c * r[1] - o * r2[1]) / (c - o);
            ++w;
        }
    }
    int m = 0;
    for (int i = 0; i < w; ++i) {
        if (i > 0 && std::fabs(work[2 * i] - work[2 * i - 2]) <= 1e-8f &&
            std::fabs(work[2 * i + 1] - work[2 * i - 1]) <= 1e-8f)
            continue;
        poly[2 * m] = work[2 * i];
        poly[2 * m + 1] = work[2 * i + 1];
        ++m;
    }
    // Removes points at the end that repeat the first one, but leaves at least one point.
    while (m >= 2 && std::fabs(poly[2 * (m - 1)] - poly[0]) <= 1e-8f &&
           std::fabs(poly[2 * (m - 1) + 1] - poly[1]) <= 1e-8f)
        --m;
    *count = m;
}

float polygon_overlap(const float* a, const float* b, int na, int nb, float, float) {
    // Four corners is the limit because A and B hold five points each, the fifth being the closing
    // one.
    if (na < 1 || nb < 1 || na > 4 || nb > 4) return 0.0f;
    auto box = [](const float* p, int n, float* o) {
        o[0] = o[1] = p[0];
        o[2] = o[3] = p[1];
        for (int i = 1; i < n; ++i) {
            o[0] = std::fmin(o[0], p[2 * i]);
            o[1] = std::fmax(o[1], p[2 * i]);
            o[2] = std::fmin(o[2], p[2 * i + 1]);
            o[3] = std::fmax(o[3], p[2 * i + 1]);
        }
    };
    float ba[4], bb[4];
    box(a, na, ba);
    box(b, nb, bb);
    if (ba[1] <= bb[0] || bb[2] >= ba[3] || ba[0] >= bb[1] || ba[2] >= bb[3]) return 0.0f;
    float A[10], B[10];
    for (int i = 0; i < 2 * na; ++i) A[i] = a[i];
    for (int i = 0; i < 2 * nb; ++i) B[i] = b[i];
    float SA = polygon_signed_area(A, na), SB = polygon_signed_area(B, nb);
    auto reverse = [](float* p, int n) {
        for (int i = 0, j = n - 1; i < j; ++i, --j) {
            std::swap(p[2 * i], p[2 * j]);
            std::swap(p[2 * i + 1], p[2 * j + 1]);
        }
        p[2 * n] = p[0];
        p[2 * n + 1] = p[1];
    };
    // Both outlines must have positive area, or the signed terms below would cancel wrongly.
    // Reversing changes the first point, so the closing point is written anew.
    if (SA < 0) reverse(A, na);
    if (SB < 0) reverse(B, nb);
    auto crossSign = [](const float* u, const float* v) {
        const float c = u[0] * v[1] - u[1] * v[0];
        return c > 1e-8f ? 1 : (c < -1e-8f ? -1 : 0);
    };
    const float origin[2] = {0.0f, 0.0f};
    // Each edge forms a triangle with the origin, and signed triangles add up to the polygon. For
    // corners (1,0), (2,0), (2,1), (1,1) the areas are 0, 1, 0.5 and -0.5, in total 1.
    float I = 0.0f;
    for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j) {
            const float* a0 = A + 2 * i;
            const float* a1 = A + 2 * (i + 1);
            const float* b0 = B + 2 * j;
            const float* b1 = B + 2 * (j + 1);
            const int sa = crossSign(a0, a1), sb = crossSign(b0, b1);
            if (sa == 0 || sb == 0) continue;
            // Each of three cuts adds at most one corner to a convex shape, so 3 corners grow to
            // at most 6, plus the closing point.
            float tri[16] = {0.0f, 0.0f};
            // Both triangles are put in positive order so that their inside is on the left of each
            // cutting line; the original direction survives in sa and sb.
            const float* p1 = sa > 0 ? a0 : a1;
            const float* p2 = sa > 0 ? a1 : a0;
            tri[2] = p1[0];
            tri[3] = p1[1];
            tri[4] = p2[0];
            tri[5] = p2[1];
            const float* q1 = sb > 0 ? b0 : b1;
            const float* q2 = sb > 0 ? b1 : b0;
            int cnt = 3;
            float work[32];
            polygon_clip_halfplane(tri, &cnt, work, origin, q1);
            polygon_clip_halfplane(tri, &cnt, work, q1, q2);
            polygon_clip_halfplane(tri, &cnt, work, q2, origin);
            if (cnt < 1) continue;
            float term = std::fabs(polygon_signed_area(tri, cnt));
            // Triangles of opposite direction count negatively, which removes the area between the
            // origin and the polygon.
            if (sa * sb == -1) term = -term;
            I += term;
        }
    return I / (std::fabs(SA) + std::fabs(SB) - I);
}
