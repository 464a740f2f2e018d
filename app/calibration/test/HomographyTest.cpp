// Direct-linear-transform homographies and the RANSAC estimator, against known transforms and
// OpenCV's findHomography on the same correspondences.
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "app/calibration/CalibSupport.h"
#include "app/calibration/Homography.h"
#include "app/calibration/RansacHomography.h"

using namespace Calib;

namespace {

TEST(Homography, squareTranslationAndDegenerateSets) {
    const double x[4] = {0, 1, 1, 0}, y[4] = {0, 0, 1, 1};
    double H[9];
    ASSERT_EQ(HomographyEstimate(x, y, x, y, 4, H), 0);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(H[i], i % 4 == 0 ? 1 : 0, 1e-12);
    double u, v;
    ASSERT_EQ(HomographyApply(H, &u, &v, 0.3, 0.7), 0);
    EXPECT_NEAR(u, 0.3, 1e-12);
    EXPECT_NEAR(v, 0.7, 1e-12);
    const double sx[6] = {0, 10, 20, 5, 30, 12}, sy[6] = {0, 3, 17, 25, 8, 12};
    double tx[6], ty[6];
    for (int i = 0; i < 6; ++i) tx[i] = sx[i] + 5, ty[i] = sy[i] - 3;
    ASSERT_EQ(HomographyEstimate(sx, sy, tx, ty, 6, H), 0);
    const double expect[9] = {1, 0, 5, 0, 1, -3, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(H[i], expect[i], 1e-9);
    // Fewer than four points leave H untouched.
    double keep[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(HomographyEstimate(sx, sy, tx, ty, 3, keep), -2);
    EXPECT_EQ(keep[0], 7);
    // Four copies of one point leave the scale unknown: refused rather than an H of NaNs.
    const double px[4] = {1, 1, 1, 1}, py[4] = {2, 2, 2, 2};
    testing::internal::CaptureStderr();
    EXPECT_EQ(HomographyEstimate(px, py, px, py, 4, keep), -2);
    testing::internal::GetCapturedStderr();
    for (double h : keep) EXPECT_EQ(h, 7);
    // A point on the line at infinity is not mapped.
    const double toInf[9] = {1, 0, 0, 0, 1, 0, 1, 0, 0};
    u = v = 3;
    EXPECT_EQ(HomographyApply(toInf, &u, &v, 0, 5), -2);
    EXPECT_EQ(u, 3);
}

TEST(Homography, privateGeneratorRepeatsTheCLibrarySequence) {
    CalibRandom a(50), b(50), c(40);
    srand(50);
    for (int i = 0; i < 100; ++i) {
        int r = rand();
        EXPECT_EQ(a.next(), r);
        EXPECT_EQ(b.next(), r);
    }
    // Seeding a private generator leaves the process's sequence where it was.
    srand(7);
    int first = rand();
    srand(7);
    CalibRandom d(50);
    d.next();
    EXPECT_EQ(rand(), first);
    EXPECT_NE(c.next(), CalibRandom(50).next());
}

struct Correspondences {
    std::vector<Point2f> src, dst;
    std::vector<bool> truth;
};

// Points under a known homography, a fraction of them replaced by outliers.
Correspondences makeCorrespondences(const double H[9], int n, double outliers, unsigned seed,
                                    double noise = 0.3) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-400, 400);
    std::normal_distribution<float> jitter(0, static_cast<float>(noise));
    Correspondences c;
    for (int i = 0; i < n; ++i) {
        Point2f s{pos(rng), pos(rng)};
        double w = H[6] * s.x + H[7] * s.y + H[8];
        Point2f d{float((H[0] * s.x + H[1] * s.y + H[2]) / w) + jitter(rng),
                  float((H[3] * s.x + H[4] * s.y + H[5]) / w) + jitter(rng)};
        bool outlier = i < n * outliers;
        if (outlier) d = Point2f{pos(rng), pos(rng)};
        c.src.push_back(s);
        c.dst.push_back(d);
        c.truth.push_back(!outlier);
    }
    return c;
}

const double kTruth[9] = {0.9, 0.08, 30, -0.05, 1.1, -12, 1e-4, -2e-4, 1};

TEST(Ransac, outliersAreFoundAndRunsRepeat) {
    Correspondences c = makeCorrespondences(kTruth, 200, 0.3, 11);
    std::vector<uint8_t> mask;
    double H[9];
    ASSERT_TRUE(EstimateHomographyRansac(c.src, c.dst, &mask, H, 3));
    ASSERT_EQ(mask.size(), 200u);
    int agree = 0, inliers = 0;
    for (size_t i = 0; i < mask.size(); ++i) {
        agree += (mask[i] != 0) == c.truth[i];
        inliers += mask[i];
    }
    EXPECT_GE(agree, 195);
    EXPECT_GE(inliers, 130);
    // Repeatable: the same seed every time.
    std::vector<uint8_t> again;
    double H2[9];
    ASSERT_TRUE(EstimateHomographyRansac(c.src, c.dst, &again, H2, 3));
    EXPECT_EQ(again, mask);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(H2[i], H[i]);
    // Close to OpenCV's estimate on the same pairs (maps the same points to within a pixel).
    std::vector<cv::Point2f> cs, cd;
    for (int i = 0; i < 200; ++i)
        cs.emplace_back(c.src[i].x, c.src[i].y), cd.emplace_back(c.dst[i].x, c.dst[i].y);
    cv::Mat cvH = cv::findHomography(cs, cd, cv::RANSAC, 3, cv::noArray(), 20000, 0.995);
    ASSERT_FALSE(cvH.empty());
    for (const cv::Point2f& p :
         {cv::Point2f(-300, -300), cv::Point2f(0, 0), cv::Point2f(350, -100)}) {
        double w = H[6] * p.x + H[7] * p.y + 1,
               wc = cvH.at<double>(2, 0) * p.x + cvH.at<double>(2, 1) * p.y + cvH.at<double>(2, 2);
        double ux = (H[0] * p.x + H[1] * p.y + H[2]) / w;
        double cx =
            (cvH.at<double>(0, 0) * p.x + cvH.at<double>(0, 1) * p.y + cvH.at<double>(0, 2)) / wc;
        double vy = (H[3] * p.x + H[4] * p.y + H[5]) / w;
        double cy =
            (cvH.at<double>(1, 0) * p.x + cvH.at<double>(1, 1) * p.y + cvH.at<double>(1, 2)) / wc;
        EXPECT_NEAR(ux, cx, 1.0);
        EXPECT_NEAR(vy, cy, 1.0);
    }
}

// The first samples an estimation draws: the C library's sequence seeded with 50, each index a
// draw modulo n, an index already in its sample drawn again.
std::vector<std::vector<int>> firstSamples(int n, int count) {
    srand(50);
    std::vector<std::vector<int>> samples;
    for (int s = 0; s < count; ++s) {
        std::vector<int> idx;
        while (idx.size() < 4) {
            const int i = rand() % n;
            if (std::find(idx.begin(), idx.end(), i) == idx.end()) idx.push_back(i);
        }
        samples.push_back(idx);
    }
    srand(1);  // the process's sequence as at start
    return samples;
}

// Pairs in no common homography, except that a fifth pair agrees with the model of the second
// sample: the first sample's model passes its own four pairs, the second's five. So the mask
// tells which samples were drawn (the generator and its seed) and how many (the bound).
TEST(Ransac, samplesComeFromSeed50AndStopAtTheBound) {
    const int n = 24;
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> pos(-400, 400);
    std::vector<Point2f> src(n), dst(n);
    for (int i = 0; i < n; ++i) src[i] = {pos(rng), pos(rng)}, dst[i] = {pos(rng), pos(rng)};
    const std::vector<std::vector<int>> samples = firstSamples(n, 2);
    int extra = 0;
    while (std::count(samples[0].begin(), samples[0].end(), extra) ||
           std::count(samples[1].begin(), samples[1].end(), extra))
        ++extra;
    auto model = [&](const std::vector<int>& idx, double H[9]) {
        Point2f s[4], d[4];
        for (int i = 0; i < 4; ++i) s[i] = src[idx[i]], d[i] = dst[idx[i]];
        return HomographyKernel(s, d, 4, H);
    };
    double G[9];
    ASSERT_EQ(model(samples[1], G), 1);
    const Point2f q = src[extra];
    const double w = G[6] * q.x + G[7] * q.y + G[8];
    dst[extra] = {float((G[0] * q.x + G[1] * q.y + G[2]) / w),
                  float((G[3] * q.x + G[4] * q.y + G[5]) / w)};
    std::vector<uint8_t> first(n, 0), second(n, 0);
    for (int i : samples[0]) first[i] = 1;
    for (int i : samples[1]) second[i] = 1;
    second[extra] = 1;
    // The premise: each sample's model passes exactly the pairs above.
    std::vector<float> errors(n);
    std::vector<uint8_t> inliers(n);
    for (int s = 0; s < 2; ++s) {
        double H[9];
        ASSERT_EQ(model(samples[s], H), 1);
        ReprojectionInliers(src.data(), dst.data(), n, H, errors.data(), inliers.data(), 1.0);
        ASSERT_EQ(inliers, s == 0 ? first : second) << s;
    }

    std::vector<uint8_t> mask;
    double H[9];
    ASSERT_TRUE(RansacHomography(src, dst, &mask, H, 1, 1.0, 0.995));
    EXPECT_EQ(mask, first);  // one iteration: the first sample only
    EXPECT_EQ(H[8], 1);
    for (int i : samples[0]) {
        const double d = H[6] * src[i].x + H[7] * src[i].y + 1;
        EXPECT_NEAR((H[0] * src[i].x + H[1] * src[i].y + H[2]) / d, dst[i].x, 0.5);
        EXPECT_NEAR((H[3] * src[i].x + H[4] * src[i].y + H[5]) / d, dst[i].y, 0.5);
    }
    ASSERT_TRUE(RansacHomography(src, dst, &mask, H, 0, 1.0, 0.995));
    EXPECT_EQ(mask, first);  // no positive maximum: one iteration
    ASSERT_TRUE(RansacHomography(src, dst, &mask, H, 2, 1.0, 0.995));
    EXPECT_EQ(mask, second);  // the second sample passes more pairs and replaces the first
    // Without a mask of the caller's the estimate is still made.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(EstimateHomographyRansac(src, dst, nullptr, H, 1.0));
    testing::internal::GetCapturedStdout();

    // Of 13 pairs the sequence draws the sample's first index again before the sample is full:
    // it is drawn anew like any other repeat, and the sample's four pairs are its mask.
    srand(50);
    const int firstIndex = rand() % 13;
    bool drawnAgain = false;
    for (int i = 0; i < 8; ++i) drawnAgain = drawnAgain || rand() % 13 == firstIndex;
    srand(1);
    ASSERT_TRUE(drawnAgain);
    std::vector<Point2f> src13(src.begin(), src.begin() + 13), dst13(dst.begin(), dst.begin() + 13);
    std::vector<uint8_t> sample13(13, 0);
    const std::vector<std::vector<int>> first13 = firstSamples(13, 1);
    for (int i : first13[0]) sample13[i] = 1;
    ASSERT_TRUE(RansacHomography(src13, dst13, &mask, H, 1, 1.0, 0.995));
    EXPECT_EQ(mask, sample13);
}

TEST(Ransac, smallAndExactSets) {
    Correspondences four = makeCorrespondences(kTruth, 4, 0, 3, 0);
    std::vector<uint8_t> mask;
    double H[9];
    EXPECT_FALSE(EstimateHomographyRansac(four.src, four.dst, &mask, H, 3));
    for (double h : H) EXPECT_EQ(h, 0);
    EXPECT_EQ(mask, std::vector<uint8_t>(4, 0));
    // Five exact pairs: the first sample already has five inliers and its H reproduces them.
    Correspondences five = makeCorrespondences(kTruth, 5, 0, 5, 0);
    ASSERT_TRUE(EstimateHomographyRansac(five.src, five.dst, &mask, H, 1));
    EXPECT_EQ(mask, std::vector<uint8_t>(5, 1));
    for (int i = 0; i < 5; ++i) {
        double w = H[6] * five.src[i].x + H[7] * five.src[i].y + 1;
        EXPECT_NEAR((H[0] * five.src[i].x + H[1] * five.src[i].y + H[2]) / w, five.dst[i].x, 1e-2);
    }
    // Every sample degenerate (the sources on one vertical line): false and an empty mask.
    std::vector<Point2f> column = {{5, 0}, {5, 100}, {5, -40}, {5, 220}, {5, 17}, {5, -300}};
    std::vector<Point2f> spread = {{500, 20},  {-80, 410}, {33, -250},
                                   {-333, 12}, {90, 90},   {270, -300}};
    EXPECT_FALSE(RansacHomography(column, spread, &mask, H, 200, 0.5, 0.995));
    EXPECT_EQ(mask, std::vector<uint8_t>(6, 0));
    // Four sources on one line: every sample holds three collinear sources whose destinations are
    // not, so no model fits its own sample; the best ones pass three pairs, which is not enough.
    const std::vector<Point2f> onLine = {{0, 0}, {100, 0}, {200, 0}, {300, 0}, {0, 500}};
    const std::vector<Point2f> pentagon = {{0, 0}, {300, 40}, {420, 300}, {200, 480}, {-150, 260}};
    int32_t mostInliers = 0;
    for (int skip = 0; skip < 5; ++skip) {
        Point2f s[4], d[4];
        for (int i = 0, k = 0; i < 5; ++i)
            if (i != skip) s[k] = onLine[i], d[k++] = pentagon[i];
        double model[9];
        if (HomographyKernel(s, d, 4, model) == 0) continue;
        float errors[5];
        uint8_t inliers[5];
        mostInliers = std::max(mostInliers, ReprojectionInliers(onLine.data(), pentagon.data(), 5,
                                                                model, errors, inliers, 80));
    }
    ASSERT_EQ(mostInliers, 3);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(EstimateHomographyRansac(onLine, pentagon, &mask, H, 80));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(mask, std::vector<uint8_t>(5, 0));
    for (double h : H) EXPECT_EQ(h, 0);
    // The nine values are printed even when nothing was found.
    EXPECT_EQ(out,
              "\nH:H: 0.000000\n H: 0.000000\n H: 0.000000\n H: 0.000000\n H: 0.000000\n "
              "H: 0.000000\n H: 0.000000\n H: 0.000000\n H: 0.000000\n \n");
}

// A pair whose squared error equals the squared threshold still counts; the error is taken after
// the perspective division.
TEST(Ransac, inliersTakeTheThresholdItselfAfterTheDivision) {
    const double H[9] = {2, 0, 0, 0, 2, 0, 1, 0, 1};  // (2x, 2y) / (x + 1)
    const Point2f src[4] = {{1, 0}, {1, 0}, {1, 0}, {3, 2}};
    const Point2f dst[4] = {{4, 4}, {4, 4.01f}, {1, 0}, {1.5f, 1}};
    float errors[4];
    uint8_t mask[4];
    EXPECT_EQ(ReprojectionInliers(src, dst, 4, H, errors, mask, 5), 3);
    EXPECT_EQ(errors[0], 25.0f);  // (1, 0) maps to (1, 0): 3 and 4 away
    EXPECT_GT(errors[1], 25.0f);
    EXPECT_EQ(errors[2], 0.0f);
    EXPECT_EQ(errors[3], 0.0f);
    const uint8_t expect[4] = {1, 0, 1, 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mask[i], expect[i]) << i;
}

TEST(Ransac, iterationBoundAndEigenDecomposition) {
    EXPECT_EQ(RansacIterationBound(4, 20000, 0.995, 0), 0);  // every pair an inlier ends the search
    EXPECT_EQ(RansacIterationBound(4, 20000, 0.995, 1), 20000);
    int k = RansacIterationBound(4, 20000, 0.995, 0.5);
    EXPECT_EQ(k, static_cast<int>(std::log(0.005) / std::log(1 - std::pow(0.5, 4)) + 0.5));
    EXPECT_EQ(RansacIterationBound(4, 10, 0.995, 0.5), 10);
    // the bound rounds to the nearest count: 4.96 gives 5, 13.93 gives 14, 10.05 gives 10
    EXPECT_EQ(RansacIterationBound(4, 20000, 0.995, 0.1), 5);
    EXPECT_EQ(RansacIterationBound(4, 20000, 0.995, 0.25), 14);
    EXPECT_EQ(RansacIterationBound(4, 20000, 0.995, 0.2), 10);
    // A symmetric matrix with known eigenvalues, in decreasing order.
    double a[9] = {2, 1, 0, 1, 2, 0, 0, 0, 5}, w[3], v[9];
    SymmetricEigenJacobi(a, 3, w, v);
    EXPECT_NEAR(w[0], 5, 1e-12);
    EXPECT_NEAR(w[1], 3, 1e-12);
    EXPECT_NEAR(w[2], 1, 1e-12);
    EXPECT_NEAR(std::fabs(v[2]), 1, 1e-12);  // rows are the eigenvectors
    EXPECT_NEAR(std::fabs(v[6]), std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(v[6] + v[7], 0, 1e-12);
    // A degenerate sample is refused by the kernel.
    Point2f line[4] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}};
    double H[9] = {1};
    EXPECT_EQ(HomographyKernel(line, line, 4, H), 0);
    EXPECT_EQ(H[0], 0);
}

}  // namespace
