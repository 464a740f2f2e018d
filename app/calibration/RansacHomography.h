// Robust homography between two point sets of which many pairs may be wrong: random four-point
// samples fitted by a normalised direct linear transform (symmetric eigen-decomposition), scored
// by the pairs within the reprojection threshold, the iteration bound shrinking as the inlier
// ratio improves. Every estimation starts from the same seed, so results repeat.
#pragma once

#include <stdint.h>

#include <vector>

namespace Calib {

struct Point2f {
    float x, y;
};

// H (9 doubles, h8 = 1) is cleared first; prints the nine values. The mask (one byte a pair, 1 for
// an inlier) is written when given. True when a homography was found.
bool EstimateHomographyRansac(const std::vector<Point2f>& src, const std::vector<Point2f>& dst,
                              std::vector<uint8_t>* mask, double H[9], double threshold);
bool RansacHomography(const std::vector<Point2f>& src, const std::vector<Point2f>& dst,
                      std::vector<uint8_t>* mask, double H[9], int32_t maxIterations,
                      double threshold, double confidence);
// 1, or 0 with H all zero for a degenerate set.
int32_t HomographyKernel(const Point2f* src, const Point2f* dst, int32_t count, double H[9]);
int32_t ReprojectionInliers(const Point2f* src, const Point2f* dst, int32_t count,
                            const double H[9], float* errors, uint8_t* mask, double threshold);
int32_t RansacIterationBound(int32_t modelPoints, int32_t maxIterations, double confidence,
                             double outlierRatio);

// Jacobi eigen-decomposition of a symmetric n x n matrix (row-major, destroyed): eigenvalues in
// decreasing order, eigenvectors as the rows of vectors.
void SymmetricEigenJacobi(double* a, int32_t n, double* eigenvalues, double* vectors);
void MirrorUpperTriangle(double* a, int32_t n);
// C = A B (row-major), sums with fused multiply-add.
void MatrixProduct(const double* a, const double* b, double* c, int32_t rows, int32_t inner,
                   int32_t cols);

}  // namespace Calib
