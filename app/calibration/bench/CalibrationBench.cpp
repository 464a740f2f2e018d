// The calibration libraries against OpenCV on the same data, in one run: the four-point
// perspective transform, RANSAC homography estimation, and image-pair matching (SURF with the
// homography check against ORB with a FLANN matcher).
#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/flann.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "app/calibration/RansacHomography.h"
#include "app/calibration/RoadPlaneCalibration.h"
#include "app/calibration/Surf.h"
#include "app/calibration/test/CalibImages.h"
#include "bench/BenchCheck.h"

namespace {

const cv::Matx33d kTruth(1.05, 0.04, 12.0, -0.03, 0.98, -7.0, 2e-5, -1e-5, 1.0);

cv::Point2f apply(const cv::Matx33d& H, cv::Point2f p) {
    cv::Vec3d v = H * cv::Vec3d(p.x, p.y, 1.0);
    return {static_cast<float>(v[0] / v[2]), static_cast<float>(v[1] / v[2])};
}

// 500 correspondences on a 1920 x 1080 view, 30 % of them wrong.
struct Correspondences {
    // The same points in each library's own type. Entry i has to mean the same pair in all four
    // vectors.
    std::vector<Calib::Point2f> src, dst;
    std::vector<cv::Point2f> cvSrc, cvDst;
    Correspondences() {
        // The fixed seed gives each run the same points.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> x(0, 1920), y(0, 1080), noise(-0.5f, 0.5f);
        for (int i = 0; i < 500; ++i) {
            cv::Point2f a(x(rng), y(rng));
            // Remainders 0, 1 and 2 get a random partner: 150 wrong pairs and 350 true ones. The
            // noise moves a true point by at most about 0.71 pixels, well inside the 3-pixel
            // threshold used below.
            cv::Point2f b = i % 10 < 3 ? cv::Point2f(x(rng), y(rng))
                                       : apply(kTruth, a) + cv::Point2f(noise(rng), noise(rng));
            src.push_back({a.x, a.y});
            dst.push_back({b.x, b.y});
            cvSrc.push_back(a);
            cvDst.push_back(b);
        }
    }
};

// Built on first use and shared by both RANSAC benchmarks, which fetch it before their timed
// loops.
const Correspondences& correspondences() {
    static const Correspondences c;
    return c;
}

void BM_PerspectiveTransform_Ours(benchmark::State& state) {
    const float src[8] = {100, 100, 1800, 120, 1700, 1000, 150, 950};
    const float dst[8] = {0, 0, 3.5f, 0, 3.5f, 30, 0, 30};
    float h[9];
    for (auto _ : state) {
        Calib::cali_get_perspective_transform(src, dst, h);
        benchmark::DoNotOptimize(h);
    }
    // OpenCV's transform of the same four points, entry by entry.
    const cv::Point2f cs[4] = {{100, 100}, {1800, 120}, {1700, 1000}, {150, 950}};
    const cv::Point2f cd[4] = {{0, 0}, {3.5f, 0}, {3.5f, 30}, {0, 30}};
    const cv::Mat ref = cv::getPerspectiveTransform(cs, cd);
    double worst = 0;
    for (int i = 0; i < 9; ++i) {
        // Row-major index: i = 5 reads row 1, column 2. Comparing entries directly works because
        // both transforms are scaled to a last entry of 1.
        const double r = ref.at<double>(i / 3, i % 3);
        // The floor of 1e-3 keeps entries near zero from blowing up the ratio. For a reference of
        // 0, a difference of 1e-6 already reaches the limit.
        worst = std::max(worst, std::abs(h[i] - r) / std::max(1e-3, std::abs(r)));
    }
    kvbench::expect(state, worst < 1e-3,
                    "the transform is " + std::to_string(worst) + " (relative) off OpenCV's");
}
BENCHMARK(BM_PerspectiveTransform_Ours);

void BM_PerspectiveTransform_OpenCV(benchmark::State& state) {
    const cv::Point2f src[4] = {{100, 100}, {1800, 120}, {1700, 1000}, {150, 950}};
    const cv::Point2f dst[4] = {{0, 0}, {3.5f, 0}, {3.5f, 30}, {0, 30}};
    // Each call returns a new matrix, so its allocation is part of the measured time.
    for (auto _ : state) benchmark::DoNotOptimize(cv::getPerspectiveTransform(src, dst));
}
BENCHMARK(BM_PerspectiveTransform_OpenCV);

void BM_Ransac_Ours(benchmark::State& state) {
    const Correspondences& c = correspondences();
    std::vector<uint8_t> mask;
    double H[9];
    bool ok = true;
    for (auto _ : state) {
        // The call stands left of && so that it still runs after an earlier failure; the other way
        // round, later iterations would time nothing.
        ok = Calib::RansacHomography(c.src, c.dst, &mask, H, 20000, 3.0, 0.995) && ok;
        benchmark::DoNotOptimize(ok);
    }
    int inliers = 0;
    // Summing counts the inliers only as long as mask entries are 0 or 1.
    for (uint8_t m : mask) inliers += m;
    state.counters["inliers"] = inliers;
    // The best sample's homography, not re-fitted to its inliers: most of the 350 true
    // correspondences (of 500) and none of the wrong ones are its inliers, and its mask is the
    // pairs it maps within the threshold.
    size_t agree = 0;
    for (size_t i = 0; i < c.src.size() && i < mask.size(); ++i) {
        const double w = H[6] * c.src[i].x + H[7] * c.src[i].y + H[8];
        const double dx = (H[0] * c.src[i].x + H[1] * c.src[i].y + H[2]) / w - c.dst[i].x;
        const double dy = (H[3] * c.src[i].x + H[4] * c.src[i].y + H[5]) / w - c.dst[i].y;
        // The limit 9.0 is the 3-pixel threshold squared. Pairs within 0.01 of it count as
        // agreeing either way, since rounding can put them on either side.
        agree += (dx * dx + dy * dy <= 9.0 + 1e-3) == (mask[i] != 0) ||
                 std::abs(dx * dx + dy * dy - 9.0) < 1e-2;
    }
    // A mask shorter than the input also fails here, because the loop stops at its end and agree
    // cannot reach 500.
    kvbench::expect(state, ok && inliers >= 300 && inliers <= 360 && agree == c.src.size(),
                    std::to_string(inliers) + " inliers, " + std::to_string(agree) + " of " +
                        std::to_string(c.src.size()) + " mask entries agree with the homography");
}
BENCHMARK(BM_Ransac_Ours)->Unit(benchmark::kMicrosecond);

// Uses the same threshold, iteration limit and confidence as the run above, but only reports its
// inlier count.
void BM_Ransac_OpenCV(benchmark::State& state) {
    const Correspondences& c = correspondences();
    cv::Mat mask;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            cv::findHomography(c.cvSrc, c.cvDst, cv::RANSAC, 3.0, mask, 20000, 0.995));
    state.counters["inliers"] = cv::countNonZero(mask);
}
BENCHMARK(BM_Ransac_OpenCV)->Unit(benchmark::kMicrosecond);

struct Pair {
    cv::Mat a, b;
    // The second picture is warped from the first, so a must stay declared before b: members are
    // initialised in declaration order.
    Pair() : a(calibtest::texturedScene(1920, 1080, 11)), b(calibtest::warped(a, kTruth)) {}
};

const Pair& picturePair() {
    static const Pair p;
    return p;
}

void BM_PairMatch_OursSurf(benchmark::State& state) {
    const Pair& p = picturePair();
    // Only pointer, width and height are passed, with no row stride, so the rows must lie in
    // memory without padding.
    Calib::GrayImage a{p.a.data, p.a.cols, p.a.rows}, b{p.b.data, p.b.cols, p.b.rows};
    std::vector<Calib::MatchedPair> pairs;
    int64_t failures = 0;
    for (auto _ : state) failures += Calib::MatchImagePair(a, b, pairs, 1) < 0;
    state.counters["inliers"] = static_cast<double>(pairs.size());
    // The pairs follow the true warp of the second picture.
    size_t near = 0;
    for (const Calib::MatchedPair& m : pairs)
        near += cv::norm(apply(kTruth, cv::Point2f(m.x1, m.y1)) - cv::Point2f(m.x2, m.y2)) < 3.0;
    // Nine tenths in whole numbers: 50 pairs need 45 near the warp. The minimum of 50 is needed
    // because an empty result would pass the ratio as 0 >= 0.
    kvbench::expect(
        state, failures == 0 && pairs.size() >= 50 && near * 10 >= pairs.size() * 9,
        std::to_string(near) + " of " + std::to_string(pairs.size()) + " pairs follow the warp");
}
BENCHMARK(BM_PairMatch_OursSurf)->Unit(benchmark::kMillisecond);

void BM_PairMatch_OpenCVOrbFlann(benchmark::State& state) {
    const Pair& p = picturePair();
    cv::Ptr<cv::ORB> orb = cv::ORB::create(2000);
    // ORB descriptors are binary, so the matcher needs an LSH index instead of its default
    // KD-trees, which work on float data.
    cv::FlannBasedMatcher matcher(cv::makePtr<cv::flann::LshIndexParams>(6, 12, 1));
    int inliers = 0;
    for (auto _ : state) {
        std::vector<cv::KeyPoint> ka, kb;
        cv::Mat da, db;
        orb->detectAndCompute(p.a, cv::noArray(), ka, da);
        orb->detectAndCompute(p.b, cv::noArray(), kb, db);
        std::vector<std::vector<cv::DMatch>> knn;
        matcher.knnMatch(da, db, knn, 2);
        std::vector<cv::Point2f> sa, sb;
        for (const auto& m : knn)
            if (m.size() == 2 && m[0].distance < 0.8f * m[1].distance) {
                // Kept only if clearly better than the runner-up: distances 40 and 60 pass (40 <
                // 48), 50 and 60 do not. The size test comes first because LSH can return fewer
                // than two neighbours.
                sa.push_back(ka[m[0].queryIdx].pt);
                sb.push_back(kb[m[0].trainIdx].pt);
            }
        cv::Mat mask;
        // A homography needs four pairs. With fewer, the mask stays empty and the count becomes 0.
        if (sa.size() >= 4) cv::findHomography(sa, sb, cv::RANSAC, 3.0, mask);
        inliers = mask.empty() ? 0 : cv::countNonZero(mask);
    }
    state.counters["inliers"] = inliers;
}
BENCHMARK(BM_PairMatch_OpenCVOrbFlann)->Unit(benchmark::kMillisecond);

}  // namespace
