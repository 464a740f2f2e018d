// Plane-to-plane homographies from four or more correspondences by the direct linear transform
// (no normalisation), solved through the singular value decomposition of the matrix library.
#pragma once

#include <stdint.h>

namespace Calib {

// H (9 doubles, row-major, h8 = 1) maps (x, y) onto (xp, yp). 0, or -2 with fewer than four
// points or a configuration whose solution has no finite normalisation (H left untouched).
int32_t HomographyEstimate(const double* x, const double* y, const double* xp, const double* yp,
                           int32_t count, double H[9]);
// 0, or -2 (outputs untouched) for a point that maps to infinity.
int32_t HomographyApply(const double H[9], double* u, double* v, double x, double y);

}  // namespace Calib
