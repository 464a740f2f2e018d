/*
 * Computes a homography from point pairs and applies one to a point. HomographyEstimate stacks two
 * linear equations per pair, takes the singular vector of the smallest singular value as the
 * solution and scales it so that the last element is 1. HomographyApply performs the projection
 * with its division by w.
 */
#include "app/calibration/Homography.h"

#include <cmath>

#include "app/calibration/CalibSupport.h"
#include "app/calibration/Matrix.h"

namespace Calib {

int32_t HomographyEstimate(const double* x, const double* y, const double* xp, const double* yp,
                           int32_t count, double H[9]) {
    if (count < 4 || x == nullptr || y == nullptr || xp == nullptr || yp == nullptr ||
        H == nullptr) {
        CalibDiagnostic("homography: point number < 4");
        return -2;
    }
    // MatrixSvd takes square matrices, so four points, which give 8 equations in 9 unknowns, get a
    // ninth row of zeros, and larger sets get zero columns past the ninth.
    const int32_t size = count == 4 ? 9 : 2 * count;
    Matrix* A = MatrixNew(size, size);
    Matrix* V = MatrixNew(size, size);
    Matrix* w = MatrixNewVector(size);
    int32_t rc = -2;
    if (A != nullptr && V != nullptr && w != nullptr) {
        for (int32_t i = 0; i < count; ++i) {
            double* r0 = A->data[2 * i];
            double* r1 = A->data[2 * i + 1];
            const double a0[9] = {xp[i] * x[i], xp[i] * y[i], xp[i], -x[i], -y[i], -1, 0, 0, 0};
            const double a1[9] = {yp[i] * x[i], yp[i] * y[i], yp[i], 0, 0, 0, -x[i], -y[i], -1};
            for (int k = 0; k < 9; ++k) {
                r0[k] = a0[k];
                r1[k] = a1[k];
            }
        }
        if (MatrixSvd(A, w, V) == 0) {
            // The singular values come back unsorted, hence the search; it stops at nine because
            // later columns of A are padding.
            int e = 0;
            for (int i = 1; i < 9; ++i)
                if (w->data[i][0] < w->data[e][0]) e = i;
            double g[9];
            for (int k = 0; k < 9; ++k) g[k] = V->data[k][e];
            // The unknowns are ordered (h6, h7, h8, h0, h1, h2, h3, h4, h5).
            const double h[9] = {g[3] / g[2], g[4] / g[2], g[5] / g[2],
                                 g[6] / g[2], g[7] / g[2], g[8] / g[2],
                                 g[0] / g[2], g[1] / g[2], 1};
            // If g[2] is zero, the divisions give infinity or NaN, and the function ends with rc
            // still at -2.
            bool finite = true;
            for (double v : h) finite = finite && std::isfinite(v);
            if (finite) {
                for (int k = 0; k < 9; ++k) H[k] = h[k];
                rc = 0;
            } else {
                CalibDiagnostic("homography: degenerate point configuration");
            }
        }
    }
    MatrixFree(&A);
    MatrixFree(&V);
    MatrixFree(&w);
    return rc;
}

int32_t HomographyApply(const double H[9], double* u, double* v, double x, double y) {
    if (H == nullptr || u == nullptr || v == nullptr) return -2;
    // A zero w shows up as a non-finite quotient in the test below.
    double w = H[6] * x + H[7] * y + H[8];
    double mu = (H[0] * x + H[1] * y + H[2]) / w, mv = (H[3] * x + H[4] * y + H[5]) / w;
    if (!std::isfinite(mu) || !std::isfinite(mv)) return -2;
    *u = mu;
    *v = mv;
    return 0;
}

}  // namespace Calib
