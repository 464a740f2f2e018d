/*
 * Fits a homography to point pairs of which some may be wrong matches. EstimateHomographyRansac
 * clears the result and calls RansacHomography, which draws four pairs at a time, has
 * HomographyKernel solve them and ReprojectionInliers count the pairs that agree, and shortens its
 * loop through RansacIterationBound. The kernel gathers a 9 by 9 normal matrix and takes its
 * solution from SymmetricEigenJacobi. Matrices are row-major, and the inlier count relies on the
 * kernel having scaled H[8] to 1.
 */
#include "app/calibration/RansacHomography.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "app/calibration/CalibSupport.h"

namespace Calib {

// HomographyKernel sums only the entries on and above the diagonal; this copies them below it, in
// place.
void MirrorUpperTriangle(double* a, int32_t n) {
    for (int32_t i = 1; i < n; ++i)
        for (int32_t j = 0; j < i; ++j) a[i * n + j] = a[j * n + i];
}

// The output must not overlap either input, since entries of c are written while a and b are still
// being read.
void MatrixProduct(const double* a, const double* b, double* c, int32_t rows, int32_t inner,
                   int32_t cols) {
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < cols; ++j) {
            double s = 0;
            for (int32_t k = 0; k < inner; ++k) s = std::fma(a[i * inner + k], b[k * cols + j], s);
            c[i * cols + j] = s;
        }
}

// Repeatedly rotates away the largest recorded off-diagonal entry. On return w holds the
// eigenvalues in descending order and row i of v the eigenvector of w[i]. The contents of a are
// used up: the diagonal lives in w, and only the triangle above it is read and changed.
void SymmetricEigenJacobi(double* a, int32_t n, double* w, double* v) {
    const double eps = std::ldexp(1.0, -52);
    // indR[k] is the column of the largest entry right of the diagonal in row k, and indC[k] the
    // row of the largest one above it in column k. They spare a full matrix search before each
    // rotation.
    std::vector<int32_t> indR(n, 0), indC(n, 0);
    for (int32_t i = 0; i < n; ++i) {
        w[i] = a[i * n + i];
        for (int32_t j = 0; j < n; ++j) v[i * n + j] = i == j ? 1 : 0;
    }
    // Each refresh keeps to its own table: a row past the last has no pivot to its right and a
    // column outside 1..n-1 none above it, so no index can write past indR or indC.
    auto refreshRow = [&](int32_t k) {
        if (k < 0 || k >= n - 1) return;
        int32_t m = k + 1;
        double mv = std::fabs(a[k * n + m]);
        for (int32_t j = k + 2; j < n; ++j) {
            double val = std::fabs(a[k * n + j]);
            if (mv < val) mv = val, m = j;
        }
        indR[k] = m;
    };
    auto refreshColumn = [&](int32_t k) {
        if (k <= 0 || k >= n) return;
        int32_t m = 0;
        double mv = std::fabs(a[k]);
        for (int32_t i = 1; i < k; ++i) {
            double val = std::fabs(a[i * n + k]);
            if (mv < val) mv = val, m = i;
        }
        indC[k] = m;
    };
    for (int32_t k = 0; k < n; ++k) {
        refreshRow(k);
        refreshColumn(k);
    }
    if (n > 1) {
        // The cap bounds the work if the entries do not fall below eps; for n = 9 it is 2430
        // rotations.
        for (int32_t iter = 0; iter < n * n * 30; ++iter) {
            int32_t k = 0;
            double mv = std::fabs(a[indR[0]]);
            for (int32_t i = 1; i < n - 1; ++i) {
                double val = std::fabs(a[i * n + indR[i]]);
                if (mv < val) mv = val, k = i;
            }
            int32_t l = indR[k];
            // The column records may hold a larger entry than the row records. In both cases k <
            // l, which the three loops over a below need to stay above the diagonal.
            for (int32_t i = 1; i < n; ++i) {
                double val = std::fabs(a[indC[i] * n + i]);
                if (mv < val) mv = val, k = indC[i], l = i;
            }
            double p = a[k * n + l];
            if (std::fabs(p) <= eps) break;
            // Rotation that zeroes a[k][l]. With w[k] = w[l] = 2 and p = 1, y is 0, c and s are
            // both about 0.707 and t is 1, so the eigenvalues become 1 and 3. As p is not zero
            // here, neither division has a zero divisor.
            double y = (w[l] - w[k]) * 0.5;
            double t = std::fabs(y) + std::hypot(p, y);
            double s = std::hypot(p, t);
            double c = t / s;
            s = p / s;
            t = p * p / t;
            if (y < 0) s = -s, t = -t;
            a[k * n + l] = 0;
            w[k] -= t;
            w[l] += t;
            auto rotate = [&](double& x0, double& y0) {
                double a0 = x0, b0 = y0;
                x0 = a0 * c - b0 * s;
                y0 = a0 * s + b0 * c;
            };
            // Three ranges of i are needed because an entry's place above the diagonal depends on
            // whether i lies before k, between k and l, or after l.
            for (int32_t i = 0; i < k; ++i) rotate(a[i * n + k], a[i * n + l]);
            for (int32_t i = k + 1; i < l; ++i) rotate(a[k * n + i], a[i * n + l]);
            for (int32_t i = l + 1; i < n; ++i) rotate(a[k * n + i], a[l * n + i]);
            for (int32_t i = 0; i < n; ++i) rotate(v[k * n + i], v[l * n + i]);
            // The off-diagonal entries that changed all lie in row or column k or l, so only these
            // records are searched again.
            for (int32_t j : {k, l}) {
                refreshRow(j);
                refreshColumn(j);
            }
        }
    }
    // Sorts the eigenvalues in descending order together with their rows, which is why the kernel
    // finds its solution in the last row of v.
    for (int32_t k = 0; k < n - 1; ++k) {
        int32_t m = k;
        for (int32_t i = k + 1; i < n; ++i)
            if (w[m] < w[i]) m = i;
        if (k != m) {
            std::swap(w[m], w[k]);
            for (int32_t i = 0; i < n; ++i) std::swap(v[m * n + i], v[k * n + i]);
        }
    }
}

// Finds H that maps M to m by the normalised direct linear method. Returns 1 with H[8] = 1, or 0
// with H all zero. count must be at least 1, as the means divide by it.
int32_t HomographyKernel(const Point2f* M, const Point2f* m, int32_t count, double H[9]) {
    double cMx = 0, cMy = 0, cmx = 0, cmy = 0, sMx = 0, sMy = 0, smx = 0, smy = 0;
    for (int32_t i = 0; i < count; ++i) {
        cMx += M[i].x, cMy += M[i].y;
        cmx += m[i].x, cmy += m[i].y;
    }
    cMx /= count, cMy /= count, cmx /= count, cmy /= count;
    for (int32_t i = 0; i < count; ++i) {
        sMx += std::fabs(M[i].x - cMx), sMy += std::fabs(M[i].y - cMy);
        smx += std::fabs(m[i].x - cmx), smy += std::fabs(m[i].y - cmy);
    }
    const double eps = std::ldexp(1.0, -52);
    // Points that share one x or one y have no spread on that axis, and the scale below would
    // divide by zero.
    if (std::fabs(sMx) < eps || std::fabs(sMy) < eps || std::fabs(smx) < eps ||
        std::fabs(smy) < eps) {
        std::memset(H, 0, sizeof(double) * 9);
        return 0;
    }
    // Scales each axis to a mean absolute deviation of 1: x values 0, 0, 4, 4 have mean 2 and
    // deviation sum 8, so the scale is 0.5 and they become -1, -1, 1, 1. This keeps the products
    // in LtL of similar size.
    sMx = count / sMx, sMy = count / sMy, smx = count / smx, smy = count / smy;
    double LtL[81] = {};
    for (int32_t i = 0; i < count; ++i) {
        double X = (M[i].x - cMx) * sMx, Y = (M[i].y - cMy) * sMy;
        double x = (m[i].x - cmx) * smx, y = (m[i].y - cmy) * smy;
        // The two equations of a pair, from multiplying x = (h0 X + h1 Y + h2) / (h6 X + h7 Y +
        // h8), and likewise y, by the denominator.
        const double Lx[9] = {X, Y, 1, 0, 0, 0, -x * X, -x * Y, -x};
        const double Ly[9] = {0, 0, 0, X, Y, 1, -y * X, -y * Y, -y};
        for (int j = 0; j < 9; ++j)
            for (int k = j; k < 9; ++k) LtL[j * 9 + k] += Lx[j] * Lx[k] + Ly[j] * Ly[k];
    }
    MirrorUpperTriangle(LtL, 9);
    double w[9], v[81];
    SymmetricEigenJacobi(LtL, 9, w, v);
    // The eigenvector of the smallest eigenvalue is the unit vector that minimises the summed
    // squared equations. Four pairs give eight equations for nine entries, so a solution up to
    // scale exists.
    const double* H0 = v + 8 * 9;
    // T normalises a source point and invN undoes the normalisation of the destination, so invN *
    // H0 * T works on the original coordinates.
    const double invN[9] = {1 / smx, 0, cmx, 0, 1 / smy, cmy, 0, 0, 1};
    const double T[9] = {sMx, 0, -cMx * sMx, 0, sMy, -cMy * sMy, 0, 0, 1};
    double tmp[9], out[9];
    MatrixProduct(invN, H0, tmp, 3, 3, 3);
    MatrixProduct(tmp, T, out, 3, 3, 3);
    // A model that sends the origin to infinity cannot be normalised.
    if (!(std::fabs(out[8]) > eps) || !std::isfinite(out[8])) {
        std::memset(H, 0, sizeof(double) * 9);
        return 0;
    }
    for (int k = 0; k < 9; ++k) H[k] = out[k] / out[8];
    return 1;
}

int32_t ReprojectionInliers(const Point2f* src, const Point2f* dst, int32_t count,
                            const double H[9], float* errors, uint8_t* mask, double threshold) {
    const float h0 = static_cast<float>(H[0]), h1 = static_cast<float>(H[1]),
                h2 = static_cast<float>(H[2]);
    const float h3 = static_cast<float>(H[3]), h4 = static_cast<float>(H[4]),
                h5 = static_cast<float>(H[5]);
    const float h6 = static_cast<float>(H[6]), h7 = static_cast<float>(H[7]);
    for (int32_t i = 0; i < count; ++i) {
        float X = src[i].x, Y = src[i].y;
        // The constant 1 stands in for H[8]. If the denominator is zero, the error becomes
        // infinite or NaN and fails the comparison with a finite limit, so the pair counts as an
        // outlier.
        float w = 1.0f / (h6 * X + h7 * Y + 1.0f);
        float dx = (h0 * X + h1 * Y + h2) * w - dst[i].x;
        float dy = (h3 * X + h4 * Y + h5) * w - dst[i].y;
        errors[i] = dx * dx + dy * dy;
    }
    // Errors stay squared, so the threshold is squared too: with a threshold of 3, an offset of
    // (2, 2) gives 8 against 9 and is an inlier.
    const float t2 = static_cast<float>(threshold * threshold);
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        mask[i] = errors[i] <= t2 ? 1 : 0;
        n += mask[i];
    }
    return n;
}

// Number of draws after which a sample of p pairs without outliers has turned up with the given
// confidence. For p = 4, confidence 0.995 and half outliers, log(0.005) / log(0.9375) is about
// 82.1, which gives 82. The result does not exceed maxIterations.
int32_t RansacIterationBound(int32_t p, int32_t maxIterations, double confidence,
                             double outlierRatio) {
    confidence = std::max(0.0, std::min(1.0, confidence));
    outlierRatio = std::max(0.0, std::min(1.0, outlierRatio));
    double num = std::max(1 - confidence, DBL_MIN);
    double denom = 1 - std::pow(1 - outlierRatio, p);
    // Without outliers one sample is enough, and 0 ends the caller's loop at once.
    if (denom < DBL_MIN) return 0;
    num = std::log(num);
    denom = std::log(denom);
    // Covers outliers only, where the logarithm is 0, and compares by multiplication before the
    // quotient is converted to an integer.
    if (denom >= 0 || -num >= maxIterations * (-denom)) return maxIterations;
    return static_cast<int32_t>(num / denom + 0.5);
}

// The model returned is that of the best four-pair sample, with the mask of its inliers; no refit
// over all inliers follows. H is written only when a sample is accepted, so a failed call leaves
// it as it was.
bool RansacHomography(const std::vector<Point2f>& src, const std::vector<Point2f>& dst,
                      std::vector<uint8_t>* mask, double H[9], int32_t maxIterations,
                      double threshold, double confidence) {
    const int32_t n = static_cast<int32_t>(std::min(src.size(), dst.size()));
    std::vector<uint8_t> localMask;
    std::vector<uint8_t>& best = mask != nullptr ? *mask : localMask;
    best.assign(n, 0);
    if (n <= 4) {
        CalibPrintf("ransac point input num <= 4, return false.\n");
        return false;
    }
    if (maxIterations <= 0) maxIterations = 1;
    CalibRandom rng(50);
    int32_t bestCount = 0;
    std::vector<float> errors(n);
    std::vector<uint8_t> current(n);
    double model[9];
    for (int32_t iter = 0; iter < maxIterations; ++iter) {
        int32_t idx[4];
        // Draws again until the four indices differ, since a repeated pair would add no equations.
        // With at least five pairs there is a free index left for each draw.
        for (int i = 0; i < 4; ++i) {
            for (;;) {
                idx[i] = rng.next() % n;
                bool repeated = false;
                for (int j = 0; j < i; ++j) repeated = repeated || idx[j] == idx[i];
                if (!repeated) break;
            }
        }
        Point2f ms[4], md[4];
        for (int i = 0; i < 4; ++i) ms[i] = src[idx[i]], md[i] = dst[idx[i]];
        if (HomographyKernel(ms, md, 4, model) == 0) continue;
        int32_t m = ReprojectionInliers(src.data(), dst.data(), n, model, errors.data(),
                                        current.data(), threshold);
        // A model needs at least four inliers and strictly more than the best so far, so on a tie
        // the earlier one stays.
        if (m > std::max(bestCount, 3)) {
            bestCount = m;
            best.assign(current.begin(), current.end());
            std::memcpy(H, model, sizeof model);
            // The limit tightens with each better model: 50 inliers of 100 pairs bring it down to
            // 82 rounds, counted from the start of the loop.
            maxIterations =
                RansacIterationBound(4, maxIterations, confidence, static_cast<double>(n - m) / n);
        }
    }
    if (bestCount > 0) {
        H[8] = 1;
        return true;
    }
    std::fill(best.begin(), best.end(), 0);
    return false;
}

bool EstimateHomographyRansac(const std::vector<Point2f>& src, const std::vector<Point2f>& dst,
                              std::vector<uint8_t>* mask, double H[9], double threshold) {
    // Cleared first so that a failed search hands back nine zeros; the mask is then all zeros too.
    std::memset(H, 0, sizeof(double) * 9);
    std::vector<uint8_t> inliers;
    bool found = RansacHomography(src, dst, &inliers, H, 20000, threshold, 0.995);
    CalibPrintf("\nH:");
    for (int k = 0; k < 9; ++k) CalibPrintf("H: %f\n ", H[k]);
    CalibPrintf("\n");
    if (mask != nullptr) *mask = inliers;
    return found;
}

}  // namespace Calib
