/*
 * Calibrates a road plane from four image points and one or two lines of known length, then
 * measures lengths and shifts points in real units. CaliUpdateAlgorithmInfo fits a homography onto
 * a rectangle in a top view and derives scales from the reference lines, leaving both in the
 * context that the other calls read. CaliContextInit has to run first, since it sets the handle
 * type those calls check. Lengths are measured by mapping end points forward; offsets are applied
 * in the top view and then mapped back into the image.
 */
#include "app/calibration/RoadPlaneCalibration.h"

#include <cmath>
#include <cstring>

#include "app/calibration/CalibSupport.h"

namespace Calib {

namespace {

// Also serves as the smallest usable top-view length, line scale and determinant, so changing it
// moves those cut-offs too.
constexpr float kMinDenominator = 1e-6f;

// Callers' 1024-based frame -> working frame and back.
int16_t toWork(int32_t v, int32_t size) {
    // Adding half of 1024 rounds non-negative input to the nearest integer: with size 512, v = 301
    // gives (154112 + 512) / 1024 = 151. At the size of 1024 set by calibration such values come
    // through unchanged.
    return static_cast<int16_t>((v * size + 512) / 1024);
}
// The size is zero in a context that was initialised but never calibrated, hence the guard before
// the division.
int32_t toCaller(int32_t u, int32_t size) {
    return size == 0 ? 0 : (u * 1024 + (size >> 1)) / size;
}

// Maps (x, y) through the homography; false when the denominator is too small to divide by.
bool mapPoint(const float h[9], float x, float y, float* X, float* Y) {
    // A perspective denominator varies over the image and vanishes along one line, whose points
    // have no finite place in the top view.
    float d = h[6] * x + h[7] * y + h[8];
    if (std::fabs(d) < kMinDenominator) return false;
    *X = (h[0] * x + h[1] * y + h[2]) / d;
    *Y = (h[3] * x + h[4] * y + h[5]) / d;
    return true;
}

// A line's end points in the working frame, mapped; an end point that cannot be mapped counts
// as (0, 0), as the calibration does.
void mapLine(const float h[9], const int16_t line[4], float top[4]) {
    for (int e = 0; e < 2; ++e)
        if (!mapPoint(h, line[2 * e], line[2 * e + 1], &top[2 * e], &top[2 * e + 1]))
            top[2 * e] = top[2 * e + 1] = 0;
}

float lineLength(const float t[4]) {
    return std::sqrt((t[2] - t[0]) * (t[2] - t[0]) + (t[3] - t[1]) * (t[3] - t[1]));
}

}  // namespace

// Each point pair gives two linear equations once the denominator is multiplied out and h8 is
// fixed at 1: h0 x + h1 y + h2 - h6 x X - h7 y X = X, and the same with h3 to h5 for Y. One-sided
// Jacobi rotations make the columns of A orthogonal, which yields its singular value
// decomposition, and the solution is assembled from that. Source and destination points correspond
// by index.
void cali_get_perspective_transform(const float src[8], const float dst[8], float h[9]) {
    constexpr int n = 8;
    // Column-major copy of A: col[j][i] is A(i, j), so the rotations work on contiguous columns.
    float col[n][n] = {};
    float b[n];
    for (int i = 0; i < 4; ++i) {
        float x = src[2 * i], y = src[2 * i + 1], X = dst[2 * i], Y = dst[2 * i + 1];
        const float r0[n] = {x, y, 1, 0, 0, 0, -x * X, -y * X};
        const float r1[n] = {0, 0, 0, x, y, 1, -x * Y, -y * Y};
        for (int j = 0; j < n; ++j) {
            col[j][i] = r0[j];
            col[j][i + 4] = r1[j];
        }
        b[i] = X;
        b[i + 4] = Y;
    }
    float v[n][n] = {};  // rows of V: the right singular vectors
    // Holds squared column lengths during the sweeps; they become singular values only at the
    // square root after them.
    double w[n];
    for (int j = 0; j < n; ++j) {
        v[j][j] = 1;
        double s = 0;
        for (int k = 0; k < n; ++k) s += static_cast<double>(col[j][k]) * col[j][k];
        w[j] = s;
    }
    const double eps = std::ldexp(1.0, -22);
    for (int sweep = 0; sweep < 30; ++sweep) {
        bool changed = false;
        for (int i = 0; i < n - 1; ++i) {
            for (int j = i + 1; j < n; ++j) {
                double a = w[i], bb = w[j], p = 0;
                for (int k = 0; k < n; ++k) p += static_cast<double>(col[i][k]) * col[j][k];
                // Columns count as orthogonal once their dot product is tiny beside the product of
                // their lengths. A zero column passes this test, so p is nonzero below and gamma
                // can be divided by.
                if (std::fabs(p) <= eps * std::sqrt(a * bb)) continue;
                p *= 2;
                double beta = a - bb, gamma = std::hypot(p, beta);
                float c, s;
                // The square root goes to whichever of c and s is at least 0.707, so the other is
                // never found by dividing by a small number. With a = bb = 1 and p = 0.5, p
                // doubles to 1, beta is 0, gamma is 1 and c = s = 0.707, which turns the squared
                // lengths into 1.5 and 0.5.
                if (beta < 0) {
                    s = static_cast<float>(std::sqrt((gamma - beta) / (2 * gamma)));
                    c = static_cast<float>(p / (2 * gamma * s));
                } else {
                    c = static_cast<float>(std::sqrt((gamma + beta) / (2 * gamma)));
                    s = static_cast<float>(p / (2 * gamma * c));
                }
                // Squared lengths are summed afresh from the rotated values, so rounding errors do
                // not pile up in w.
                a = bb = 0;
                for (int k = 0; k < n; ++k) {
                    float t0 = c * col[i][k] + s * col[j][k];
                    float t1 = -s * col[i][k] + c * col[j][k];
                    col[i][k] = t0;
                    col[j][k] = t1;
                    a += static_cast<double>(t0) * t0;
                    bb += static_cast<double>(t1) * t1;
                }
                w[i] = a;
                w[j] = bb;
                // V takes the same rotation as the columns; otherwise columns times V transposed
                // would no longer equal A.
                for (int k = 0; k < n; ++k) {
                    float t0 = c * v[i][k] + s * v[j][k];
                    float t1 = -s * v[i][k] + c * v[j][k];
                    v[i][k] = t0;
                    v[j][k] = t1;
                }
                changed = true;
            }
        }
        // A sweep without a rotation means every pair is orthogonal. The limit of 30 bounds the
        // time if rounding keeps some pair above eps.
        if (!changed) break;
    }
    for (int j = 0; j < n; ++j) w[j] = std::sqrt(w[j]);
    // Selection sort into decreasing order; a column and its row of V travel with their singular
    // value, so index i stays one matching triple.
    for (int i = 0; i < n - 1; ++i) {
        int m = i;
        for (int j = i + 1; j < n; ++j)
            if (w[m] < w[j]) m = j;
        if (m != i) {
            std::swap(w[i], w[m]);
            for (int k = 0; k < n; ++k) {
                std::swap(col[i][k], col[m][k]);
                std::swap(v[i][k], v[m][k]);
            }
        }
    }
    for (int j = 0; j < n; ++j) {
        if (w[j] == 0) continue;
        float inv = static_cast<float>(1 / w[j]);
        for (int k = 0; k < n; ++k) col[j][k] *= inv;
    }
    double sum = 0;
    for (int j = 0; j < n; ++j) sum += w[j];
    const double threshold = std::ldexp(1.0, -51) * sum;
    double x[n] = {};
    for (int i = 0; i < n; ++i) {
        // Directions with a negligible singular value add nothing to x, which avoids dividing by
        // almost zero when the points do not determine the transform.
        if (!(w[i] > threshold)) continue;
        double ub = 0;
        for (int k = 0; k < n; ++k) ub += static_cast<double>(col[i][k]) * b[k];
        ub /= w[i];
        for (int k = 0; k < n; ++k) x[k] += ub * v[i][k];
    }
    for (int k = 0; k < n; ++k) h[k] = static_cast<float>(x[k]);
    h[8] = 1;
}

// Zeroing h makes every denominator zero, so before a calibration CaliGetLineLength fails and
// CaliGetOffsetPoints hands each point c back as it came.
void CaliContextInit(cali_context_t* ctx) {
    std::memset(ctx, 0, sizeof *ctx);
    ctx->handleType = ZVIVS_CALI_HANDLE_TYPE;
    ctx->acrossScale = ctx->alongScale = ctx->line1Scale = 1.0f;
}

int32_t CaliUpdateAlgorithmInfo(cali_context_t* ctx, const zvivs_cali_info_t* info) {
    if (ctx == nullptr || info == nullptr) return -2;
    if (info->length1 == 0 && info->point_num == 0 && info->line1[0] == 0 && info->line1[1] == 0 &&
        info->line1[2] == 0 && info->line1[3] == 0) {
        ctx->notCalibrated = 1;
        return -2;
    }
    ctx->notCalibrated = 0;
    ctx->width = ctx->height = 1024;
    if (ctx->handleType != ZVIVS_CALI_HANDLE_TYPE) return -19;
    const int32_t W = ctx->width, H = ctx->height;
    for (int e = 0; e < 2; ++e) {
        ctx->line1[2 * e] = toWork(info->line1[2 * e], W);
        ctx->line1[2 * e + 1] = toWork(info->line1[2 * e + 1], H);
    }
    ctx->length1 = info->length1;
    ctx->secondLine = 0;
    if (info->length1 > 0 && info->length2 > 0) {
        for (int e = 0; e < 2; ++e) {
            ctx->line2[2 * e] = toWork(info->line2[2 * e], W);
            ctx->line2[2 * e + 1] = toWork(info->line2[2 * e + 1], H);
        }
        ctx->length2 = info->length2;
        ctx->secondLine = 1;
    }
    ctx->topWidth = 1024;
    ctx->topHeight = 2048;
    // Points beyond the given count stay at zero.
    float s[8] = {};
    uint32_t count = static_cast<uint32_t>(info->point_num);
    for (uint32_t i = 0; i < count && i < 4; ++i) {
        std::memcpy(&ctx->rawPoints[i], &info->points[i], sizeof(uint32_t));
        s[2 * i] = toWork(info->points[i].x, W);
        s[2 * i + 1] = toWork(info->points[i].y, H);
    }
    // The destination rectangle in the top view, kept off the left and top edges.
    float w = (std::fabs(s[6] - s[0]) + std::fabs(s[4] - s[2])) / 4;
    // Points are taken in the order of d: top left, bottom left, bottom right, top right. For
    // (400, 300), (300, 700), (700, 700), (600, 300) the width is (200 + 400) / 4 = 150 and the
    // height (400 + 400) / 2 = 400, giving left 437, right 587, bottom 1400 and top 1000.
    float hgt = (std::fabs(s[3] - s[1]) + std::fabs(s[5] - s[7])) / 2;
    float left = std::max(512 - w / 2, 1.0f), right = left + w;
    float bottom = s[3] * 2048 / 1024, top = std::max(bottom - hgt, 1.0f);
    const float d[8] = {left, top, left, bottom, right, bottom, right, top};
    cali_get_perspective_transform(s, d, ctx->h);

    float t1[4];
    mapLine(ctx->h, ctx->line1, t1);
    for (int k = 0; k < 4; ++k) ctx->line1Top[k] = TruncToInt16(t1[k]);
    // A reference line without length in the top view cannot give a scale.
    float len1 = lineLength(t1);
    // Written as a negation so that a NaN length is refused as well.
    if (!(len1 >= kMinDenominator)) {
        ctx->notCalibrated = 1;
        return -2;
    }
    // Real units per top-view pixel: a length of 300 over 150 pixels gives 2.
    ctx->line1Scale = static_cast<float>(ctx->length1) / len1;
    if (ctx->secondLine) {
        ctx->alongScale = ctx->line1Scale;
        float t2[4];
        mapLine(ctx->h, ctx->line2, t2);
        for (int k = 0; k < 4; ++k) ctx->line2Top[k] = TruncToInt16(t2[k]);
        float len2 = lineLength(t2);
        if (!(len2 >= kMinDenominator)) {
            ctx->notCalibrated = 1;
            return -2;
        }
        ctx->acrossScale = static_cast<float>(ctx->length2) / len2;
    }
    return 0;
}

int32_t CaliGetLineLength(const cali_context_t* ctx, const int16_t line[4], int32_t* length) {
    if (ctx == nullptr) return -2;
    if (ctx->notCalibrated) {
        if (length != nullptr) *length = 0;
        return -2;
    }
    if (ctx->handleType != ZVIVS_CALI_HANDLE_TYPE) return -19;
    if (line == nullptr) return -2;
    float X[2], Y[2];
    for (int e = 0; e < 2; ++e) {
        float x = toWork(line[2 * e], ctx->width), y = toWork(line[2 * e + 1], ctx->height);
        // Unlike the reference lines during calibration, an end point that cannot be mapped fails
        // the whole call.
        if (!mapPoint(ctx->h, x, y, &X[e], &Y[e])) {
            if (length != nullptr) *length = 0;
            return -2;
        }
    }
    if (length == nullptr) return 0;
    float dX = X[1] - X[0], dY = Y[1] - Y[0];
    // For a top-view difference of (30, 40), scales of 2 across and 1 along give sqrt(60 * 60 + 40
    // * 40), about 72.1; a single line scale of 2 gives 50 * 2 = 100.
    if (ctx->secondLine) {
        float ax = dX * ctx->acrossScale, ay = dY * ctx->alongScale;
        float sum = ax * ax + ay * ay;
        *length = TruncToInt32(std::sqrt(static_cast<double>(sum)));
    } else {
        *length = TruncToInt32(std::sqrt(dX * dX + dY * dY) * ctx->line1Scale);
    }
    return 0;
}

// Moves each point c by the record's distance along the top-view direction from a to b. Only
// out[i].a is written, after its record has been read, so in and out may be the same array.
int32_t CaliGetOffsetPoints(const cali_context_t* ctx, const zvivs_cali_offset_t* in,
                            zvivs_cali_offset_t* out, int32_t count) {
    if (ctx == nullptr) return -2;
    if (ctx->handleType != ZVIVS_CALI_HANDLE_TYPE) return -19;
    if (count <= 0) return 0;
    if (in == nullptr || out == nullptr) return -2;
    const float* h = ctx->h;
    for (int32_t i = 0; i < count; ++i) {
        const zvivs_cali_offset_t& r = in[i];
        // A record that cannot be mapped leaves its point where it was.
        zvivs_cali_point_t result = r.c;
        float ax, ay, bx, by, cx, cy;
        bool mapped =
            mapPoint(h, toWork(r.a.x, ctx->width), toWork(r.a.y, ctx->height), &ax, &ay) &&
            mapPoint(h, toWork(r.b.x, ctx->width), toWork(r.b.y, ctx->height), &bx, &by) &&
            mapPoint(h, toWork(r.c.x, ctx->width), toWork(r.c.y, ctx->height), &cx, &cy);
        float dx = bx - ax, dy = by - ay;
        float dist = mapped ? std::sqrt(dx * dx + dy * dy) : 0;
        if (mapped && dist >= kMinDenominator && std::fabs(ctx->line1Scale) >= kMinDenominator) {
            float k = static_cast<float>(r.distance) / ctx->line1Scale;
            float ux = std::fabs(dx) / dist * (dx > 0 ? 1.0f : -1.0f);
            float uy = std::fabs(dy) / dist * (dy > 0 ? 1.0f : -1.0f);
            float X = cx + k * ux, Y = cy + k * uy;
            // Goes back to the working frame without inverting h. Multiplying X = (h0 x + h1 y +
            // h2) / (h6 x + h7 y + h8) by its denominator and gathering x and y gives one linear
            // equation, Y gives the other, and Cramer's rule solves the pair.
            float a11 = h[0] - X * h[6], a12 = h[1] - X * h[7], b1 = X * h[8] - h[2];
            float a21 = h[3] - Y * h[6], a22 = h[4] - Y * h[7], b2 = Y * h[8] - h[5];
            float det = a11 * a22 - a12 * a21;
            if (std::fabs(det) >= kMinDenominator) {
                int16_t x = TruncToInt16((b1 * a22 - a12 * b2) / det);
                int16_t y = TruncToInt16((a11 * b2 - b1 * a21) / det);
                result.x = static_cast<int16_t>(toCaller(x, ctx->width));
                result.y = static_cast<int16_t>(toCaller(y, ctx->height));
            }
        }
        out[i].a = result;
    }
    return 0;
}

}  // namespace Calib
