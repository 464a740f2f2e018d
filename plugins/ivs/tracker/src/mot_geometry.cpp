/*
 * Turns configured regions and parking rules from a 1024-step grid into pixel geometry, and
 * measures how boxes, rectangles and points lie to each other. MOT_SetInputRegions fills the
 * region table that create_line_function reads to place a horizontal line, while
 * MOT_SetParkingRule stores a rule and derives a line from its two end points; MOT_LineDistance
 * then measures against either line and keeps the largest distance seen in it. MOT_BerthExpandArea
 * and MOT_ParkingProjThreshold work from the stored rule, so that has to be set first. The box and
 * rectangle measures hold no state, but differ in whether touching edges count and in what they
 * divide by.
 */
#include "plugins/ivs/tracker/src/mot_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/ivs/tracker/src/mot_log.h"
#include "plugins/ivs/tracker/src/mot_types.h"

namespace zvmot {

// Grid coordinates run over 1024 steps per image side, and the result is cut toward zero: 512 on a
// side of 1920 gives 960. A value of 1024 gives 1920 itself, one past the last pixel column.
static int32_t gridToPixel(int32_t v, int32_t side) {
    return static_cast<int32_t>(static_cast<double>(v) * side * (1.0 / 1024.0));
}

// ---- regions and lines
// ---------------------------------------------------------------------------
void MOT_SetInputRegions(mot_enviro_t* env, const mot_region_cfg_prm_t* prm) {
    // The image size in env must be set before this call, since the points are scaled with it here
    // and only the pixel values are stored.
    if (!env || !prm) return;
    mot_region_cfg_t& cfg = env->region_cfg;
    cfg.words[0] = static_cast<uint32_t>(prm->reserved & 0xffffffffu);
    cfg.words[1] = static_cast<uint32_t>(prm->reserved >> 32);
    int32_t num = prm->region_num;
    if (num < 0) num = 0;
    // The table has ten records of thirty points each, so both counts are clamped before they
    // drive a loop. A missing region array counts as zero regions.
    if (num > 10) num = 10;
    if (!prm->regions) num = 0;
    cfg.region_num = num;
    if (!cfg.regions) {
        MOT_LOGE("[MOT_ERRROR]: region in region_cfg is NULL!\n");
        return;
    }
    for (int32_t i = 0; i < num; ++i) {
        const mot_region_t& in = prm->regions[i];
        mot_region_rec_t& out = cfg.regions[i];
        // Clearing the whole record removes points of an earlier, longer polygon and zeroes the
        // fields that are not assigned below.
        std::memset(&out, 0, sizeof(out));
        out.words[1] = in.reserved0;
        out.enable = in.enable;
        out.camera_id = in.camera_id;
        out.region_id = in.region_id;
        out.region_type = in.region_type;
        int32_t pn = in.point_num;
        if (pn < 0) pn = 0;
        if (pn > 30) pn = 30;
        out.point_num = pn;
        for (int32_t k = 0; k < pn; ++k) {
            out.points[k].x = static_cast<int16_t>(gridToPixel(in.points[k].x, env->image_width));
            out.points[k].y = static_cast<int16_t>(gridToPixel(in.points[k].y, env->image_height));
        }
    }
    // The log shows the caller's input: the region count before clamping and the points in grid
    // units, not the scaled pixels that were stored.
    std::printf(
        "[MOT Warning] ------------------------------------------------------------------\n");
    std::printf(
        "[MOT Warning] Input Region Parameters. All_region_num: %d image_width: %d image_height: "
        "%d \n",
        prm->region_num, env->image_width, env->image_height);
    for (int32_t i = 0; i < num; ++i) {
        const mot_region_t& in = prm->regions[i];
        std::printf("[MOT Warning]       regionIndex: %d enable: %d \n", i, in.enable);
        if (in.enable == 1)
            for (int32_t k = 0; k < cfg.regions[i].point_num; ++k)
                std::printf("[MOT Warning]               pointIndex: %2d point: (%4d %4d) \n", k,
                            in.points[k].x, in.points[k].y);
    }
}

// Places a horizontal line at the smallest y found among the points of type 1 regions. The points
// must already be in pixels, as MOT_SetInputRegions leaves them.
int32_t create_line_function(const mot_region_cfg_t* regions, mot_line_t* line,
                             int32_t image_height) {
    if (image_height <= 0) {
        MOT_LOGE("[create_line_function] image_height (%d) < 0 \n", image_height);
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    if (!line) {
        MOT_LOGE("[create_line_function] line is NULL \n");
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    if (!regions) {
        MOT_LOGE("[create_line_function] region_info is NULL \n");
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    int32_t m = image_height;
    int32_t found = 0;
    float c = 0.0f;
    if (regions->regions)
        for (int32_t i = 0; i < regions->region_num && i < 10; ++i) {
            const mot_region_rec_t& r = regions->regions[i];
            if (r.region_type != 1 || r.point_num == 0) continue;
            for (int32_t k = 0; k < r.point_num && k < 30; ++k) {
                if (r.points[k].y < m) m = r.points[k].y;
                // m carries the smallest y across all type 1 regions, and C takes it only while it
                // lies strictly between 0 and image_height. At height 1080, rows 700, 540 and 900
                // end with C = 540. If no row qualifies, found stays 0 and C becomes 0.
                if (m > 0 && m < image_height) {
                    c = static_cast<float>(m);
                    found = 1;
                }
            }
        }
    // This is the line -y + C = 0. With D = 1, MOT_LineDistance returns |C - y|, a plain vertical
    // pixel distance. E is not written here.
    line->A = 0.0f;
    line->B = -1.0f;
    line->C = found ? c : 0.0f;
    line->D = 1.0f;
    line->max_distance = 0;
    std::printf(
        "[MOT Warning] PointNum: %d MinY: %d Init Leaving Line A: %.3f B: %.3f C: %.3f D: %.3f "
        "MaxDistance: "
        "%d.\n",
        found, m, line->A, line->B, line->C, line->D, line->max_distance);
    return 0;
}

// D holds the ready-made divisor for the point-to-line formula, so no root is taken per point. The
// call also changes the line: max_distance only grows until one of the set-up functions resets it
// to 0.
int32_t MOT_LineDistance(uint32_t packed, mot_line_t* line) {
    // 10000 stands for "no line" and leaves max_distance alone. A line with D = 0, as
    // MOT_SetParkingRule writes for an all-zero leaving line, ends here instead of dividing by
    // zero.
    if (!line || std::fabs(line->D) < 1e-6f) return 10000;
    // The halves of a packed point are unsigned bits, and the cast to int16_t brings negative
    // coordinates back.
    float x = static_cast<int16_t>(packed & 0xffff);
    float y = static_cast<int16_t>(packed >> 16);
    float d = std::fabs(line->A * x + line->B * y + line->C) / line->D;
    if (static_cast<float>(line->max_distance) < d) line->max_distance = static_cast<int32_t>(d);
    return static_cast<int32_t>(d);
}

// Stores the rule and resets the line in one step. A null line stops everything, so the stored
// rule is then left unchanged too.
void MOT_SetParkingRule(mot_parking_store_t* stored, mot_line_t* line, int32_t width,
                        int32_t height, const mot_parking_rule_t* rule) {
    if (!line) {
        MOT_LOGW("Unable to get the region line info\n");
        return;
    }
    if (!stored || !rule) return;
    std::memset(stored, 0, sizeof(*stored));
    stored->record_size = 256;
    stored->camera_id = rule->camera_id;
    stored->leaving_line_slope = rule->leaving_line_slope;
    int32_t pn = rule->point_num;
    if (pn < 0) pn = 0;
    if (pn > 30) pn = 30;
    stored->point_num = pn;
    for (int32_t i = 0; i < pn; ++i) {
        // Polygon points are stored in pixels, but the leaving line below is stored in grid units.
        // MOT_BerthExpandArea relies on this difference and scales only the leaving line.
        stored->points[i].x = static_cast<int16_t>(gridToPixel(rule->points[i].x, width));
        stored->points[i].y = static_cast<int16_t>(gridToPixel(rule->points[i].y, height));
    }
    for (int i = 0; i < 2; ++i) {
        stored->leaving_line[i].x = rule->leaving_line[2 * i];
        stored->leaving_line[i].y = rule->leaving_line[2 * i + 1];
    }
    stored->parking_area_type = rule->parking_area_type;
    stored->camera_height_fix_type = rule->camera_height_fix_type;
    stored->parking_map_sensity = rule->parking_map_sensity;
    stored->set = 1;
    const int16_t* s = rule->leaving_line;
    // Four zeros mean that no leaving line is given. Only the configured slope is kept, in E, and
    // D = 0 makes MOT_LineDistance answer 10000.
    if (s[0] == 0 && s[1] == 0 && s[2] == 0 && s[3] == 0) {
        line->A = line->B = line->C = line->D = 0.0f;
        line->E = rule->leaving_line_slope;
        line->max_distance = 0;
        return;
    }
    double x0 = gridToPixel(s[0], width), y0 = gridToPixel(s[1], height);
    double x1 = gridToPixel(s[2], width), y1 = gridToPixel(s[3], height);
    // Line through both end points as A x + B y + C = 0. Ends (0, 512) and (1024, 512) in a 1920 x
    // 1080 image become (0, 540) and (1920, 540), which gives A = 0, B = -1920 and C = 1036800.
    double A = y1 - y0, B = x0 - x1, C = x1 * y0 - x0 * y1;
    line->A = static_cast<float>(A);
    line->B = static_cast<float>(B);
    line->C = static_cast<float>(C);
    // The added 1 keeps D at 1 or more even when both ends fall on the same pixel, so the line
    // still passes the zero test in MOT_LineDistance.
    line->D = static_cast<float>(std::sqrt(A * A + B * B + 1.0));
    // E is the slope dy/dx; a vertical line has none and gets 99999 instead.
    line->E = B == 0.0 ? 99999.0f : static_cast<float>(-A / B);
    line->max_distance = 0;
}

// The absolute value makes opposite directions equal, so the result says how parallel two vectors
// are: 1 for parallel, 0 for perpendicular.
float MOT_VectorCos(const float a[2], const float b[2]) {
    float la = std::sqrt(a[0] * a[0] + a[1] * a[1]);
    float lb = std::sqrt(b[0] * b[0] + b[1] * b[1]);
    float den = la * lb;
    if (den <= 0.0f) return 0.0f;  // a degenerate edge is never the front edge
    return std::fabs(a[0] * b[0] + a[1] * b[1]) / den;
}

// Solves the two line equations by Cramer's rule in double precision. Parallel lines return 0,
// which is also the packed form of point (0, 0), so a caller cannot tell the two apart.
uint32_t MOT_LineIntersect(const float l1[3], const float l2[3]) {
    double e = double(l1[0]) * l2[1] - double(l2[0]) * l1[1];
    if (e == 0.0) return 0;
    double x = (double(l1[1]) * l2[2] - double(l2[1]) * l1[2]) / e;
    double y = (double(l2[0]) * l1[2] - double(l1[0]) * l2[2]) / e;
    return mot_pack_point(static_cast<int32_t>(x), static_cast<int32_t>(y));
}

static void lineThrough(mot_line_t* l, mot_point16_t corner, mot_point16_t neighbour) {
    double dx = double(neighbour.x) - corner.x, dy = double(neighbour.y) - corner.y;
    // With equal x the slope is replaced by a huge number, which sends the line to the vertical
    // form x = corner.x. Two identical points end there as well.
    double s = dx == 0.0 ? 1e300 : dy / dx;
    if (std::fabs(s) > 1000000.0) {
        l->A = 1.0f;
        l->B = 0.0f;
        l->C = static_cast<float>(-corner.x);
    } else {
        l->A = static_cast<float>(s);
        l->B = -1.0f;
        l->C = static_cast<float>(neighbour.y - s * neighbour.x);
    }
}

// Signed cosine of the angle at o between the directions to a and b; unlike MOT_VectorCos it tells
// a sharp angle from a wide one. A zero-length side counts as angle 0.
static float cosAt(mot_point16_t o, mot_point16_t a, mot_point16_t b) {
    float va[2] = {float(a.x - o.x), float(a.y - o.y)};
    float vb[2] = {float(b.x - o.x), float(b.y - o.y)};
    float la = std::sqrt(va[0] * va[0] + va[1] * va[1]),
          lb = std::sqrt(vb[0] * vb[0] + vb[1] * vb[1]);
    if (la * lb <= 0.0f) return 1.0f;
    return (va[0] * vb[0] + va[1] * vb[1]) / (la * lb);
}

// Extends a segment to the top and bottom rows of the image. The segment (300, 200)-(400, 400) has
// A = 2 and C = -400, so at height 1080 it reaches from (200, 0) to (740, 1080).
static void sideLine(mot_line_t* l, mot_point16_t* expd, const mot_point16_t* seg, int32_t height) {
    if (seg[0].x == seg[1].x) {
        l->A = 1.0f;
        l->B = 0.0f;
        l->C = static_cast<float>(-seg[0].x);
        expd[0] = {seg[0].x, 0};
        expd[1] = {seg[0].x, static_cast<int16_t>(height)};
        return;
    }
    double A = (double(seg[0].y) - seg[1].y) / (double(seg[0].x) - seg[1].x);
    l->A = static_cast<float>(A);
    l->B = -1.0f;
    l->C = static_cast<float>(seg[0].y - A * seg[0].x);
    // A horizontal segment never reaches the top or bottom row, and dividing by A would fail, so
    // the segment itself is returned.
    if (A == 0.0) {
        expd[0] = seg[0];
        expd[1] = seg[1];
        return;
    }
    expd[0] = {static_cast<int16_t>(-l->C / A), 0};
    expd[1] = {static_cast<int16_t>((height - l->C) / A), static_cast<int16_t>(height)};
}

// Finds the quadrilateral's edge that runs along the leaving line, then describes the berth by
// that edge, the opposite one and the two sides joining them. Rules with other than four or five
// points leave area unchanged.
void MOT_BerthExpandArea(mot_berth_area_t* area, int32_t width, int32_t height,
                         const mot_parking_store_t* rule) {
    if (!area || !rule) return;
    mot_point16_t P[4];
    if (rule->point_num == 4) {
        for (int i = 0; i < 4; ++i) P[i] = rule->points[i];
    } else if (rule->point_num == 5) {
        // Five points are reduced to four by dropping the later one of the closest pair. The start
        // value is 1024 squared, so only pairs less than 1024 pixels apart compete; if there are
        // none, the last point goes.
        int64_t best = 1048576;
        int drop = -1;
        for (int k = 0; k < 5; ++k)
            for (int l = k + 1; l < 5; ++l) {
                int64_t dx = rule->points[k].x - rule->points[l].x,
                        dy = rule->points[k].y - rule->points[l].y;
                int64_t d = dx * dx + dy * dy;
                if (d < best) {
                    best = d;
                    drop = l;
                }
            }
        if (drop < 0) drop = 4;
        int j = 0;
        for (int k = 0; k < 5; ++k)
            if (k != drop) P[j++] = rule->points[k];
    } else {
        return;
    }
    // The leaving line is still in grid units, so its direction is scaled here; width and height
    // differ, and an unscaled direction would have the wrong angle.
    float v[2] = {static_cast<float>(static_cast<int32_t>(
                      width * (rule->leaving_line[1].x - rule->leaving_line[0].x) / 1024.0)),
                  static_cast<float>(static_cast<int32_t>(
                      height * (rule->leaving_line[1].y - rule->leaving_line[0].y) / 1024.0))};
    float bestCos = -1.0f;
    int f = 0;
    for (int k = 0; k < 4; ++k) {
        mot_point16_t a = P[k], b = P[(k + 1) % 4];
        float e[2] = {float(a.x - b.x), float(a.y - b.y)};
        float c = MOT_VectorCos(v, e);
        // Strictly greater means that the first edge wins a tie. With a zero-length leaving line
        // every cosine is 0 and edge 0 is taken, since bestCos starts at -1.
        if (c > bestCos) {
            bestCos = c;
            f = k;
        }
    }
    int e = (f + 1) % 4;
    int rest[2], n = 0;
    for (int k = 0; k < 4; ++k)
        if (k != f && k != e) rest[n++] = k;
    int i = rest[0], h = rest[1];
    int nf, ne;  // neighbours of P_f and P_e
    // Seen from P[f], the true neighbour makes a wider angle with the front edge than the diagonal
    // corner does, hence the smaller cosine. In a square that is 90 against 45 degrees, or 0
    // against about 0.71.
    if (cosAt(P[f], P[i], P[e]) < cosAt(P[f], P[h], P[e])) {
        nf = i;
        ne = h;
    } else {
        nf = h;
        ne = i;
    }
    lineThrough(&area->t_line, P[f], P[nf]);
    lineThrough(&area->d_line, P[e], P[ne]);
    // Each segment starts with its upper end, matching the extended segments, whose first point
    // lies on row 0 unless the edge is horizontal.
    auto ordered = [](mot_point16_t a, mot_point16_t b, mot_point16_t* seg) {
        if (a.y <= b.y) {
            seg[0] = a;
            seg[1] = b;
        } else {
            seg[0] = b;
            seg[1] = a;
        }
    };
    int maxFront = P[f].x > P[e].x ? P[f].x : P[e].x;
    int maxRest = P[i].x > P[h].x ? P[i].x : P[h].x;
    // The edge reaching less far to the right becomes the left segment; on a tie the front edge
    // becomes the right one.
    if (maxFront < maxRest) {
        ordered(P[f], P[e], area->left_seg);
        ordered(P[i], P[h], area->right_seg);
    } else {
        ordered(P[i], P[h], area->left_seg);
        ordered(P[f], P[e], area->right_seg);
    }
    sideLine(&area->left, area->exp_left_seg, area->left_seg, height);
    sideLine(&area->right, area->exp_right_seg, area->right_seg, height);
    MOT_LOGW("\n");
    MOT_LOGW(">Roadside Parking Berth Expand Area:\n");
    MOT_LOGW("[OriArea L-line]: start: (%d %d) end: (%d %d)\n", area->left_seg[0].x,
             area->left_seg[0].y, area->left_seg[1].x, area->left_seg[1].y);
    MOT_LOGW("[OriArea R-line]: start: (%d %d) end: (%d %d)\n", area->right_seg[0].x,
             area->right_seg[0].y, area->right_seg[1].x, area->right_seg[1].y);
    MOT_LOGW("[ExpArea L-line]: start: (%d %d) end: (%d %d)\n", area->exp_left_seg[0].x,
             area->exp_left_seg[0].y, area->exp_left_seg[1].x, area->exp_left_seg[1].y);
    MOT_LOGW("[ExpArea R-line]: start: (%d %d) end: (%d %d)\n", area->exp_right_seg[0].x,
             area->exp_right_seg[0].y, area->exp_right_seg[1].x, area->exp_right_seg[1].y);
    MOT_LOGW("L-Line (AX+BY+C = 0) A: %.4f B: %.4f C: %.4f \n", area->left.A, area->left.B,
             area->left.C);
    MOT_LOGW("R-Line (AX+BY+C = 0) A: %.4f B: %.4f C: %.4f \n", area->right.A, area->right.B,
             area->right.C);
    MOT_LOGW("T-Line (AX+BY+C = 0) A: %.4f B: %.4f C: %.4f \n", area->t_line.A, area->t_line.B,
             area->t_line.C);
    MOT_LOGW("D-Line (AX+BY+C = 0) A: %.4f B: %.4f C: %.4f \n", area->d_line.A, area->d_line.B,
             area->d_line.C);
    MOT_LOGW("\n");
}

float MOT_ParkingProjThreshold(const mot_parking_store_t* rule) {
    if (!rule) return 0.4f;
    int32_t s = rule->parking_map_sensity;
    // Sensitivity 1 to 100 adds 0.003 per step, and any other value falls back to the threshold of
    // sensitivity 50. For type 1 with fix 0, 80 gives 0.39, while 0 gives 0.3 = 0.15 + 0.003 * 50.
    bool in = s >= 1 && s <= 100;
    int32_t type = rule->parking_area_type, fix = rule->camera_height_fix_type;
    if (type == 1) {
        if (fix == 0) return in ? 0.15f + 0.003f * s : 0.3f;
        if (fix == 1) return in ? 0.1f + 0.003f * s : 0.25f;
        return 0.4f;
    }
    if (type == 4 || fix == 0) return in ? 0.25f + 0.003f * s : 0.4f;
    if (fix == 1) return in ? 0.2f + 0.003f * s : 0.35f;
    return 0.4f;
}

// Builds a slanted box inside a rectangle. Corners 0, 1, 5 and 4 form the top, with slope b along
// 0-1 and 5-4 and slope c along 1-5 and 0-4; corners 3, 2, 6 and 7 lie below them. t is the share
// of the height by which corner 1 drops below corner 0.
int32_t MOT_ProjectBox3D(const int16_t* rc, mot_point16_t out[8], float t, float b, float c) {
    int32_t x0 = rc[0], y0 = rc[1], x1 = rc[2], y1 = rc[3];
    int32_t r = y0 + static_cast<int32_t>(std::abs(y1 - y0) * t);
    // The sign of b picks the starting side, so that the edge 0-1 runs downwards into the
    // rectangle.
    int32_t g = b < 0 ? x1 : x0;
    out[0] = {static_cast<int16_t>(g), static_cast<int16_t>(y0)};
    auto xAt = [&](int32_t row) -> int32_t {
        if (b == 0.0f) return g;
        return static_cast<int32_t>((row - (y0 - b * g)) / b);
    };
    int32_t X = xAt(r);
    // Corner 1 would fall outside the rectangle, so its row is recomputed to put it about 80 per
    // cent of the width away. For (0, 0, 100, 200) with b = 0.5 and t = 0.4, row 80 would need x =
    // 160; row 40 gives x = 80. A rectangle of zero height is left out because the ratio divides
    // by it.
    if (x1 - x0 < std::abs(X - g) && y1 != y0) {
        r = y0 + static_cast<int32_t>(std::abs(y1 - y0) * (float(x1 - x0) / float(y1 - y0)) *
                                      (std::fabs(b) * 0.8f));
        X = xAt(r);
    }
    out[1] = {static_cast<int16_t>(X), static_cast<int16_t>(r)};
    out[2] = {static_cast<int16_t>(X), static_cast<int16_t>(y1)};
    out[3] = {static_cast<int16_t>(g),
              static_cast<int16_t>(static_cast<int32_t>(y1 + b * (g - X)))};
    int32_t xp = b < 0 ? x0 : x1;
    out[5] = {static_cast<int16_t>(xp),
              static_cast<int16_t>(static_cast<int32_t>(c * xp + r - c * X))};
    // Line of slope b through P5 and of slope c through P0, as a x + b' y + c' = 0 with b' = -1.
    float l1[3] = {b, -1.0f, out[5].y - b * out[5].x};
    float l2[3] = {c, -1.0f, out[0].y - c * out[0].x};
    // If b equals c the lines are parallel, and corner 4 and the return value come out as 0.
    uint32_t p4 = MOT_LineIntersect(l1, l2);
    out[4] = {static_cast<int16_t>(p4 & 0xffff), static_cast<int16_t>(p4 >> 16)};
    out[6] = {static_cast<int16_t>(xp), static_cast<int16_t>(out[5].y + std::abs(y1 - r))};
    out[7] = {out[4].x, static_cast<int16_t>(out[4].y + std::abs(out[3].y - y0))};
    return out[4].x;
}

// ---- boxes and rectangles
// ------------------------------------------------------------------------
void MOT_RectToBox(const int16_t* r, int16_t* b) {
    // The sums are formed in int, so they cannot overflow 16 bits; an odd sum loses its half
    // pixel.
    b[0] = static_cast<int16_t>((r[0] + r[2]) >> 1);
    b[1] = static_cast<int16_t>((r[1] + r[3]) >> 1);
    b[2] = static_cast<int16_t>(r[2] - r[0]);
    b[3] = static_cast<int16_t>(r[3] - r[1]);
}

void MOT_BoxToRect(const int16_t* b, int16_t* r) {
    // Half sizes are cut to whole pixels, so odd sizes do not survive a round trip: x from 10 to
    // 15 becomes centre 12 and width 5, and comes back as 10 to 14.
    r[0] = static_cast<int16_t>(b[0] - (b[2] >> 1));
    r[2] = static_cast<int16_t>(b[0] + (b[2] >> 1));
    r[1] = static_cast<int16_t>(b[1] - (b[3] >> 1));
    r[3] = static_cast<int16_t>(b[1] + (b[3] >> 1));
}

int32_t MOT_BoxArea(const int16_t* b) {
    return (b[2] >= 1 && b[3] >= 1) ? int32_t(b[2]) * b[3] : 0;
}

// The edges are halves of 16-bit values, never NaN: a plain comparison is fmin and fmax here, and
// keeps the library calls out of the pairwise loops that run this.
static inline float minOf(float x, float y) {
    return y < x ? y : x;
}
static inline float maxOf(float x, float y) {
    return y > x ? y : x;
}

// Shared area of two centre boxes; boxes that only touch give 0.
static float boxIntersection(const int16_t* a, const int16_t* b) {
    float ax0 = a[0] - a[2] * 0.5f, ax1 = a[0] + a[2] * 0.5f, ay0 = a[1] - a[3] * 0.5f,
          ay1 = a[1] + a[3] * 0.5f;
    float bx0 = b[0] - b[2] * 0.5f, bx1 = b[0] + b[2] * 0.5f, by0 = b[1] - b[3] * 0.5f,
          by1 = b[1] + b[3] * 0.5f;
    float w = minOf(ax1, bx1) - maxOf(ax0, bx0);
    float h = minOf(ay1, by1) - maxOf(ay0, by0);
    if (w <= 0.0f || h <= 0.0f) return 0.0f;
    return w * h;
}

// e must hold n entries. An early return leaves start_ and partners_ unset, so begin and end may
// be used only when ok() is true. With n = 0 the lists are empty and ok() is true.
MOT_MeetingPairs::MOT_MeetingPairs(const mot_edges_t* e, int32_t n) {
    if (n < 0 || n > MOT_MAX_PAIR_BOXES) return;
    int16_t order[MOT_MAX_PAIR_BOXES];
    for (int32_t i = 0; i < n; ++i) order[i] = static_cast<int16_t>(i);
    std::sort(order, order + n, [e](int16_t a, int16_t b) { return e[a].x0 < e[b].x0; });
    // Degrees first, then the partners into each box's range.
    int16_t degree[MOT_MAX_PAIR_BOXES] = {};
    int32_t total = 0;
    auto sweep = [&](auto&& pair) {
        for (int32_t a = 0; a < n; ++a) {
            const int32_t i = order[a];
            // Boxes are visited by rising left edge, so the first one starting at or beyond this
            // box's right edge ends the search: no later box can meet it.
            for (int32_t b = a + 1; b < n && e[order[b]].x0 < e[i].x1; ++b)
                if (MOT_EdgesMeet(e[i], e[order[b]])) pair(i, order[b]);
        }
    };
    sweep([&](int32_t i, int32_t j) {
        ++degree[i];
        ++degree[j];
        total += 2;
    });
    // total counts every pair from both sides, so up to 2048 pairs fit. The test must come before
    // the second sweep, which writes without bounds checks.
    if (total > kPartners) return;
    start_[0] = 0;
    // Running sums of the degrees mark where each list starts: degrees 2, 1, 1 give starts 0, 2,
    // 3, 4. The extra last entry closes the final list.
    for (int32_t i = 0; i < n; ++i) start_[i + 1] = static_cast<int16_t>(start_[i] + degree[i]);
    int16_t fill[MOT_MAX_PAIR_BOXES];
    for (int32_t i = 0; i < n; ++i) fill[i] = start_[i];
    sweep([&](int32_t i, int32_t j) {
        partners_[fill[i]++] = static_cast<int16_t>(j);
        partners_[fill[j]++] = static_cast<int16_t>(i);
    });
    // The sweep adds partners in left-edge order, and this sort restores the index order that
    // callers depend on.
    for (int32_t i = 0; i < n; ++i) std::sort(partners_ + start_[i], partners_ + start_[i + 1]);
    ok_ = true;
}

// Percentages are rounded down. Two 10 x 10 boxes shifted by 5 share 50, which gives 50, 50 and an
// IoU of 50 / 150 = 33. Boxes without area give zeros, which also keeps the divisors above 0.
void MOT_BoxOverlapRatiosMet(const int16_t* a, const int16_t* b, int16_t out[3]) {
    out[0] = out[1] = out[2] = 0;
    int32_t aa = MOT_BoxArea(a), ab = MOT_BoxArea(b);
    if (aa == 0 || ab == 0) return;
    float inter = boxIntersection(a, b);
    if (inter <= 0.0f) return;
    out[0] = static_cast<int16_t>(std::floor(100.0f * inter / aa));
    out[1] = static_cast<int16_t>(std::floor(100.0f * inter / ab));
    out[2] = static_cast<int16_t>(std::floor(100.0f * inter / (aa + ab - inter)));
}

void MOT_BoxIoU(const int16_t* a, const int16_t* b, float* out) {
    *out = 0.0f;
    int32_t aa = MOT_BoxArea(a), ab = MOT_BoxArea(b);
    if (aa == 0 || ab == 0) return;
    float inter = boxIntersection(a, b);
    if (inter <= 0.0f) return;
    *out = inter / (aa + ab - inter);
}

// Equal edges count as contained, so a rectangle contains itself.
int32_t MOT_RectContains(const int16_t* a, const int16_t* b) {
    return b[0] >= a[0] && b[1] >= a[1] && a[2] >= b[2] && a[3] >= b[3];
}

// Touching rectangles count as overlapping with an extent of 0, unlike in MOT_RectIntersect. On
// false, iw and ih are not written.
static bool rectOverlap(const int16_t* a, const int16_t* b, int32_t* iw, int32_t* ih) {
    int32_t x0 = a[0] > b[0] ? a[0] : b[0], x1 = a[2] < b[2] ? a[2] : b[2];
    int32_t y0 = a[1] > b[1] ? a[1] : b[1], y1 = a[3] < b[3] ? a[3] : b[3];
    if (x1 < x0 || y0 > y1) return false;
    *iw = x1 - x0;
    *ih = y1 - y0;
    return true;
}

// Returns 1 only for a shared area above zero; otherwise out keeps its old content.
int32_t MOT_RectIntersect(const int16_t* a, const int16_t* b, int16_t* out) {
    int32_t x0 = a[0] > b[0] ? a[0] : b[0], x1 = a[2] < b[2] ? a[2] : b[2];
    int32_t y0 = a[1] > b[1] ? a[1] : b[1], y1 = a[3] < b[3] ? a[3] : b[3];
    if (x1 <= x0 || y1 <= y0) return 0;
    out[0] = static_cast<int16_t>(x0);
    out[1] = static_cast<int16_t>(y0);
    out[2] = static_cast<int16_t>(x1);
    out[3] = static_cast<int16_t>(y1);
    return 1;
}

// The return value is the reverse of MOT_RectIntersect: 0 means an intersection, touching edges
// included, and 1 means none, with out zeroed. Because out is cleared first, it must not share
// memory with a or b.
int32_t MOT_RectIntersection(const int16_t* a, const int16_t* b, int16_t* out) {
    out[0] = out[1] = out[2] = out[3] = 0;
    int32_t x0 = a[0] > b[0] ? a[0] : b[0], x1 = a[2] < b[2] ? a[2] : b[2];
    int32_t y0 = a[1] > b[1] ? a[1] : b[1], y1 = a[3] < b[3] ? a[3] : b[3];
    if (x0 <= x1 && y0 <= y1) {
        out[0] = static_cast<int16_t>(x0);
        out[1] = static_cast<int16_t>(y0);
        out[2] = static_cast<int16_t>(x1);
        out[3] = static_cast<int16_t>(y1);
        return 0;
    }
    return 1;
}

// Percentage of a's area that b covers, so the order of arguments matters.
int32_t MOT_RectCoverage(const int16_t* a, const int16_t* b) {
    int32_t iw, ih;
    if (!rectOverlap(a, b, &iw, &ih)) return 0;
    int64_t area = int64_t(a[2] - a[0]) * (a[3] - a[1]);
    if (area == 0) return 0;
    return static_cast<int32_t>(std::llabs(int64_t(100) * iw * ih / area));
}

int32_t MOT_RectMinAreaOverlap(const int16_t* a, const int16_t* b) {
    int32_t iw, ih;
    if (!rectOverlap(a, b, &iw, &ih)) return 0;
    int64_t aa = int64_t(a[2] - a[0]) * (a[3] - a[1]), ab = int64_t(b[2] - b[0]) * (b[3] - b[1]);
    if (aa <= 0 || ab <= 0) return 0;
    // Dividing by the smaller area makes the measure symmetric: a small rectangle lying fully
    // inside a large one scores 100.
    return static_cast<int32_t>(int64_t(100) * iw * ih / (aa < ab ? aa : ab));
}

int32_t MOT_TopAlignedOverlap(const int16_t* a, const int16_t* b) {
    int32_t iw, ih;
    if (!rectOverlap(a, b, &iw, &ih)) return 0;
    int64_t area = int64_t(a[2] - a[0]) * (a[3] - a[1]);
    if (area == 0) return 0;
    // The overlap is reduced by a strip as wide as a and as high as the gap between the top edges.
    // For (0, 0, 10, 10) and (0, 2, 10, 12) that is 80 - 20 of 100, so 60; negative results become
    // 0.
    int64_t v = 100 * (int64_t(iw) * ih - int64_t(std::abs(a[1] - b[1])) * (a[2] - a[0])) / area;
    return v > 0 ? static_cast<int32_t>(v) : 0;
}

int32_t MOT_RectOverlap1D(const int16_t* a, const int16_t* b, int32_t mode) {
    // Both end pixels count here: spans 0 to 9 and 5 to 14 share 5 pixels out of 10, which is 50
    // per cent.
    int32_t ox = (a[2] < b[2] ? a[2] : b[2]) - (a[0] > b[0] ? a[0] : b[0]) + 1;
    int32_t oy = (a[3] < b[3] ? a[3] : b[3]) - (a[1] > b[1] ? a[1] : b[1]) + 1;
    int32_t wa = a[2] - a[0], wb = b[2] - b[0], ha = a[3] - a[1], hb = b[3] - b[1];
    int32_t den;
    switch (mode) {
        case 0:
            if (ox <= 0) return 0;
            den = (wa < wb ? wa : wb) + 1;
            return den == 0 ? 0 : 100 * ox / den;
        case 1:
            if (oy <= 0) return 0;
            den = (ha < hb ? ha : hb) + 1;
            return den == 0 ? 0 : 100 * oy / den;
        // Modes 2 and 3 divide by a's own extent and, unlike modes 0 and 1, turn negative for
        // spans apart: 0 to 9 against 15 to 24 gives -50.
        case 2:
            den = wa + 1;
            return den == 0 ? 0 : 100 * ox / den;
        case 3:
            den = ha + 1;
            return den == 0 ? 0 : 100 * oy / den;
        default:
            MOT_LOGW("Unsupported cal mode: %d\n", mode);
            return 100;
    }
}

// The comparisons are strict, so an edge lying exactly on the margin is not yet near the border.
int32_t MOT_RectNearBorder(const int16_t* r, int32_t w, int32_t h, int32_t mx, int32_t my) {
    return r[0] < mx || r[2] > w - mx || r[1] < my || r[3] > h - my;
}
int32_t MOT_RectNearBorderX(const int16_t* r, int32_t w, int32_t, int32_t mx, int32_t) {
    return r[0] < mx || r[2] > w - mx;
}
int32_t MOT_RectNearBorderY(const int16_t* r, int32_t, int32_t h, int32_t, int32_t my) {
    return r[1] < my || r[3] > h - my;
}

// Tells by its sign on which side of the line a-b point c lies. Products of 16-bit differences can
// exceed 32 bits, hence int64_t.
static int64_t cross(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t cx, int64_t cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Counts the polygon edges crossed by a horizontal ray from p to x = -50; an odd count means
// inside. The last point connects back to the first, so the polygon need not be closed by the
// caller.
int32_t MOT_PointInPolygon(mot_point16_t p, int32_t count, const mot_point16_t* pts) {
    if (count <= 0 || !pts) return 0;
    int32_t crossings = 0;
    const int32_t sx = -50;
    for (int32_t i = 0; i < count; ++i) {
        mot_point16_t a = pts[i], b = pts[(i + 1) % count];
        if (a.x == p.x && a.y == p.y) return 1;
        if (a.x == p.x && a.y == b.y) continue;
        if (a.y == b.y) {
            int32_t lo = a.x < b.x ? a.x : b.x, hi = a.x < b.x ? b.x : a.x;
            if (p.y == a.y && p.x >= lo && p.x <= hi) return 1;
            continue;
        }
        if (a.y == p.y) {
            // A vertex on the ray's row counts only for an edge whose other end has a smaller y. A
            // boundary passing through the row there is counted once, and a mere tip twice or not
            // at all, so the parity stays right.
            if (a.x < p.x && b.y < p.y) ++crossings;
            continue;
        }
        if (b.y == p.y) {
            if (a.y < p.y && b.x < p.x) ++crossings;
            continue;
        }
        int32_t ex0 = a.x < b.x ? a.x : b.x, ex1 = a.x < b.x ? b.x : a.x;
        int32_t ey0 = a.y < b.y ? a.y : b.y, ey1 = a.y < b.y ? b.y : a.y;
        int32_t segMax = p.x > sx ? p.x : sx, segMin = p.x < sx ? p.x : sx;
        if (!(segMax >= ex0 && ex1 >= segMin && ey0 <= p.y && p.y <= ey1)) continue;
        int64_t c1 = cross(a.x, a.y, b.x, b.y, sx, p.y), c2 = cross(a.x, a.y, b.x, b.y, p.x, p.y);
        int64_t d1 = int64_t(a.y) - p.y, d2 = int64_t(b.y) - p.y;
        // The edge is crossed when the ray's two ends lie on different sides of it and the edge's
        // two ends lie on different sides of the ray's row.
        if (((c1 <= 0 && c2 >= 0) || (c1 >= 0 && c2 <= 0)) &&
            ((d1 <= 0 && d2 >= 0) || (d1 >= 0 && d2 <= 0)))
            ++crossings;
    }
    return crossings & 1;
}

int32_t MOT_PointDistance(uint32_t a, uint32_t b) {
    double dx = double(static_cast<int16_t>(a & 0xffff)) - static_cast<int16_t>(b & 0xffff);
    double dy = double(static_cast<int16_t>(a >> 16)) - static_cast<int16_t>(b >> 16);
    return static_cast<int32_t>(std::sqrt(dx * dx + dy * dy));
}

// Squared distance between the top centres, measured in widths of a: offsets of 30 down and 40
// across at width 50 give 2500 / 2500 = 1. A result of -1 means the pair was rejected, so callers
// must test for it before looking for the smallest value.
float MOT_TopCentreDistance(const int16_t* a_box, const int16_t* b_box, int32_t image_height,
                            int32_t min_overlap) {
    int16_t a[4], b[4];
    MOT_BoxToRect(a_box, a);
    MOT_BoxToRect(b_box, b);
    float d = static_cast<float>(b[1] - a[1]);
    // b's height sets the limit: tops more than 1.25 times that apart are rejected.
    if (b_box[3] * 1.25f < std::fabs(d)) return -1.0f;
    // A box starting in the top tenth of the image is rejected once b covers more than 40 per cent
    // of it.
    if (MOT_RectCoverage(a, b) > 40 && a[1] < 0.1f * image_height) return -1.0f;
    if (MOT_RectMinAreaOverlap(b, a) < min_overlap) return -1.0f;
    float w = static_cast<float>(a[2] - a[0]);
    if (w == 0.0f) return -1.0f;
    float dc = static_cast<float>(b_box[0] - a_box[0]);
    return (d * d + dc * dc) / (w * w);
}

// Takes corner rectangles, unlike MOT_BoxIoU, and cuts the result to a whole percentage; touching
// rectangles give 0.
int32_t mot_box_iou_pct(const int16_t* a, const int16_t* b) {
    int32_t x0 = a[0] > b[0] ? a[0] : b[0], x1 = a[2] < b[2] ? a[2] : b[2];
    int32_t y0 = a[1] > b[1] ? a[1] : b[1], y1 = a[3] < b[3] ? a[3] : b[3];
    if (x1 <= x0 || y1 <= y0) return 0;
    float areaA = float(a[2] - a[0]) * float(a[3] - a[1]),
          areaB = float(b[2] - b[0]) * float(b[3] - b[1]);
    if (areaA <= 0.0f || areaB <= 0.0f) return 0;
    float inter = float(x1 - x0) * float(y1 - y0);
    return static_cast<int32_t>(inter * 100.0f / (areaA + areaB - inter));
}

}  // namespace zvmot
