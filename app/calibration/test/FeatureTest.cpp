// SURF features and the image pair matcher on generated pictures and their warped copies, with
// the matcher's helpers against OpenCV where it has the same operation.
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>
#include <set>
#include <string>

#include "app/calibration/FeatureMatch.h"
#include "app/calibration/Surf.h"
#include "app/calibration/test/CalibImages.h"

using namespace Calib;

namespace {

GrayImage view(const cv::Mat& m) {
    return GrayImage{m.data, m.cols, m.rows};
}

TEST(Feature, angleAndRoundingHelpers) {
    EXPECT_EQ(FastAtan2(0, 0), 0);
    EXPECT_NEAR(FastAtan2(1, 0), 90, 1e-4);
    EXPECT_NEAR(FastAtan2(0, -1), 180, 1e-4);
    EXPECT_NEAR(FastAtan2(-1, 0), 270, 1e-4);
    for (float a = 1; a < 360; a += 17) {
        float r = a * 3.14159265f / 180;
        EXPECT_NEAR(FastAtan2(std::sin(r), std::cos(r)), a, 0.02) << a;
    }
    float y[2] = {1, -1}, x[2] = {1, 1}, out[3] = {0, 0, -7};
    FastAtan2Array(y, x, out, 2, false);
    EXPECT_NEAR(out[0], 3.14159265f / 4, 1e-3);
    EXPECT_NEAR(out[1], 7 * 3.14159265f / 4, 1e-3);
    EXPECT_EQ(out[2], -7);  // nothing past the count
    FastAtan2Array(y, x, out, 1, true);
    EXPECT_NEAR(out[0], 45, 0.02);
    EXPECT_EQ(RoundHalfUp(-1.2), 0);
    EXPECT_EQ(RoundHalfUp(2.5), 3);
    EXPECT_EQ(CeilPlusOne(2.0), 3);
}

TEST(Feature, areaResizeMatchesOpenCv) {
    cv::Mat src = calibtest::texturedScene(53, 47, 2);
    for (int size : {21, 10, 7}) {
        cv::Mat ours(size, size, CV_8UC1), theirs;
        ResizeArea8u(src.data, src.cols, src.rows, ours.data, size, size);
        cv::resize(src, theirs, {size, size}, 0, 0, cv::INTER_AREA);
        double maxDiff = cv::norm(ours, theirs, cv::NORM_INF);
        EXPECT_LE(maxDiff, 1) << size;
    }
    std::vector<AreaWeight> table;
    ComputeAreaWeights(53, 21, table, 53.0 / 21);
    std::vector<double> perDest(21, 0);
    for (const AreaWeight& w : table) perDest[w.destination] += w.weight;
    for (double s : perDest) EXPECT_NEAR(s, 1, 1e-5);
}

TEST(Feature, nearestTwoSadEdgeCases) {
    std::vector<int32_t> q(64 * 2, 0), t(64 * 3, 0);
    std::vector<FeatureMatchRecord> out;
    // No train descriptors: first distance 1024, second -1024, so no ratio test passes.
    NearestTwoSad(q.data(), 2, t.data(), 0, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].distance, 1024);
    EXPECT_EQ(out[0].secondDistance, -1024);
    EXPECT_FALSE(out[0].distance < 0.7 * out[0].secondDistance);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(out[i].queryIdx, i);
        EXPECT_EQ(out[i].trainIdx, 0);
    }
    // Equal distances move the best to the later descriptor; the previous value is the best held
    // before the last improvement.
    for (int k = 0; k < 64; ++k) t[64 + k] = 1 << 20;  // farther
    NearestTwoSad(q.data(), 1, t.data(), 3, out);
    EXPECT_EQ(out[0].trainIdx, 2);
    EXPECT_EQ(out[0].distance, 0);
    EXPECT_EQ(out[0].secondDistance, 0);
    NearestTwoSad(q.data(), 1, t.data(), 1, out);
    EXPECT_EQ(out[0].secondDistance, 1024);  // the first improvement was the last
}

// Two feature sets whose keypoints correspond one to one: the same descriptor, the position moved
// by (15, -7).
std::vector<FeatureSet> shiftedPair(int n) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> value(-0.1f, 0.1f), x(0, 640), y(0, 480);
    std::vector<FeatureSet> sets(2);
    for (FeatureSet& s : sets) {
        s.width = 640, s.height = 480;
        s.descriptors.cols = 64;
        s.descriptors.rows = n;
    }
    for (int i = 0; i < n; ++i) {
        float px = x(rng), py = y(rng);
        sets[0].keypoints.push_back(SurfKeypoint{px, py, 9, 0, 1, 0, 1, 1});
        sets[1].keypoints.push_back(SurfKeypoint{px + 15, py - 7, 9, 0, 1, 0, 1, 1});
        for (int k = 0; k < 64; ++k) {
            float v = value(rng);
            sets[0].descriptors.data.push_back(v);
            sets[1].descriptors.data.push_back(v);
        }
    }
    return sets;
}

TEST(Feature, matchedPairsCountOnceAndGiveTheirConfidence) {
    const struct {
        int mode, n;
        double confidence;
        size_t homographies;  // estimations printed: a second one refines on six or more inliers
    } cases[] = {
        {1, 5, 5 / 9.5, 1},    {1, 6, 6 / 9.8, 2}, {1, 20, 20 / 14.0, 2}, {2, 6, 6 / 9.8, 2},
        {2, 20, 20 / 14.0, 2}, {1, 300, 0, 2},  // 300 / 98 is above 3: two images that agree that
                                                // well say nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        SCOPED_TRACE(c.n);
        std::vector<FeatureSet> sets = shiftedPair(c.n);
        std::vector<PairResult> results;
        testing::internal::CaptureStdout();
        MatchFeatureSequence(sets, results, c.mode);
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(results.size(), 1u);
        const PairResult& r = results[0];
        EXPECT_EQ(r.srcIndex, 0);
        EXPECT_EQ(r.dstIndex, 1);
        // Forward and backward find the same pairs: each appears once.
        ASSERT_EQ(r.matches.size(), static_cast<size_t>(c.n));
        for (const FeatureMatchRecord& m : r.matches) EXPECT_EQ(m.queryIdx, m.trainIdx);
        EXPECT_EQ(r.inliers, c.n);
        EXPECT_NEAR(r.confidence, c.confidence, 1e-12);
        EXPECT_NEAR(r.H[2], 15, 0.01);
        EXPECT_NEAR(r.H[5], -7, 0.01);
        size_t estimations = 0;
        for (size_t at = out.find("\nH:"); at != std::string::npos; at = out.find("\nH:", at + 1))
            ++estimations;
        EXPECT_EQ(estimations, c.homographies);
        EXPECT_TRUE(sets[0].fixedDescriptors.empty());
    }
    // One keypoint moved off the shift: an inlier while it stays within the mode's threshold (10
    // pixels exhaustive, 3 with the KD-trees), an outlier beyond it.
    const struct {
        int mode;
        float offset;
        int32_t inliers;
    } moved[] = {{1, 9.5f, 20}, {1, 10.5f, 19}, {2, 2.5f, 20}, {2, 3.5f, 19}};
    for (const auto& c : moved) {
        SCOPED_TRACE(c.offset);
        std::vector<FeatureSet> sets = shiftedPair(20);
        sets[1].keypoints[0].x += c.offset;
        std::vector<PairResult> results;
        testing::internal::CaptureStdout();
        MatchFeatureSequence(sets, results, c.mode);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].inliers, c.inliers);
    }
    // One set gives no pair; another mode leaves the results alone.
    std::vector<FeatureSet> one = shiftedPair(3);
    one.resize(1);
    std::vector<PairResult> results(2);
    MatchFeatureSequence(one, results, 1);
    EXPECT_TRUE(results.empty());
    results.resize(2);
    std::vector<FeatureSet> two = shiftedPair(3);
    MatchFeatureSequence(two, results, 3);
    EXPECT_EQ(results.size(), 2u);
}

// The distances of mode 1 are sums of absolute differences of the descriptors in 20-bit fixed
// point, every value truncated toward zero: a lone pair matches at that distance, against the
// 1024 of "no other candidate".
TEST(Feature, exhaustiveDistancesAreFixedPointSumsOfAbsoluteDifferences) {
    std::vector<FeatureSet> sets(2);
    const float first[3] = {0.5f, 1.6e-6f, -2.9e-6f}, second[3] = {-0.25f, 0, 0};
    for (int s = 0; s < 2; ++s) {
        sets[s].width = 64, sets[s].height = 64;
        sets[s].descriptors.cols = 64;
        sets[s].descriptors.rows = 1;
        sets[s].descriptors.data.assign(64, 0.0f);
        for (int k = 0; k < 3; ++k) sets[s].descriptors.data[k] = (s == 0 ? first : second)[k];
        sets[s].keypoints.push_back(SurfKeypoint{10, 20, 9, 0, 1, 0, 1, 1});
    }
    std::vector<PairResult> results;
    testing::internal::CaptureStdout();
    MatchFeatureSequence(sets, results, 1);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].matches.size(), 1u);  // forward and backward: the same pair, once
    // 524288 + 262144, then 1.68 -> 1 and -3.04 -> -3.
    EXPECT_EQ(results[0].matches[0].distance, 786436.0f / 1048576.0f);
    EXPECT_EQ(results[0].matches[0].secondDistance, 1024.0f);
    EXPECT_EQ(results[0].inliers, 0);  // one match gives no homography
    EXPECT_EQ(results[0].confidence, 0);
}

// Mode 2 keeps a match whose nearest squared distance is below half the second one, strictly,
// and scales both by the largest second distance of the pair.
TEST(Feature, kdTreeRatioTestIsStrictAndDistancesAreScaled) {
    const float s = 1.0f / 1024;  // 1024 in fixed point
    std::vector<FeatureSet> sets(2);
    const std::vector<std::vector<float>> values[2] = {
        {{0, 0}, {3 * s, s}},  // A
        {{s, s}, {s, 0}},      // B: 2 s^2 against 4 s^2 (exactly half), s^2 against 5 s^2
    };
    for (int k = 0; k < 2; ++k) {
        sets[k].width = 64, sets[k].height = 64;
        sets[k].descriptors.cols = 64;
        sets[k].descriptors.rows = 2;
        for (const std::vector<float>& d : values[k]) {
            std::vector<float> row(64, 0.0f);
            std::copy(d.begin(), d.end(), row.begin());
            sets[k].descriptors.data.insert(sets[k].descriptors.data.end(), row.begin(), row.end());
            sets[k].keypoints.push_back(SurfKeypoint{10, 20, 9, 0, 1, 0, 1, 1});
        }
    }
    std::vector<PairResult> results;
    testing::internal::CaptureStdout();
    MatchFeatureSequence(sets, results, 2);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].matches.size(), 1u);
    const FeatureMatchRecord& m = results[0].matches[0];
    EXPECT_EQ(m.queryIdx, 0);
    EXPECT_EQ(m.trainIdx, 1);
    EXPECT_FLOAT_EQ(m.distance, 1.0f / 5);
    EXPECT_FLOAT_EQ(m.secondDistance, 1.0f);
}

// The exhaustive ratio test is 0.7, strict, both ways: two equal descriptors of A see B's two at
// 7 and then 5 (5/7 fails), at 10 and then 6 (0.6 passes); backwards each B descriptor sees A's
// two at one distance (ratio 1).
TEST(Feature, exhaustiveRatioTestIsSevenTenths) {
    const float s = 1.0f / 1024;
    for (int nearer : {5, 6}) {
        SCOPED_TRACE(nearer);
        const int farther = nearer == 5 ? 7 : 10;
        std::vector<FeatureSet> sets(2);
        const std::vector<std::vector<float>> values[2] = {
            {{0, 0}, {0, 0}},
            {{0, farther * s}, {0, nearer * s}},
        };
        for (int k = 0; k < 2; ++k) {
            sets[k].width = 64, sets[k].height = 64;
            sets[k].descriptors.cols = 64;
            sets[k].descriptors.rows = 2;
            for (const std::vector<float>& d : values[k]) {
                std::vector<float> row(64, 0.0f);
                std::copy(d.begin(), d.end(), row.begin());
                sets[k].descriptors.data.insert(sets[k].descriptors.data.end(), row.begin(),
                                                row.end());
                sets[k].keypoints.push_back(SurfKeypoint{10, 20, 9, 0, 1, 0, 1, 1});
            }
        }
        std::vector<PairResult> results;
        testing::internal::CaptureStdout();
        MatchFeatureSequence(sets, results, 1);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(results.size(), 1u);
        if (nearer == 5) {
            EXPECT_TRUE(results[0].matches.empty());
            continue;
        }
        ASSERT_EQ(results[0].matches.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(results[0].matches[size_t(i)].queryIdx, i);
            EXPECT_EQ(results[0].matches[size_t(i)].trainIdx, 1);
        }
    }
}

TEST(Feature, surfKeypointsAndDescriptors) {
    cv::Mat uniform(240, 320, CV_8UC1, cv::Scalar(128));
    std::vector<SurfKeypoint> kps;
    SurfDescriptors d;
    SurfExtract(view(uniform), kps, d, 1);
    EXPECT_TRUE(kps.empty());
    EXPECT_EQ(d.rows, 0);
    SurfExtract(view(uniform), kps, d, 3);  // describes nothing that is not there
    EXPECT_TRUE(kps.empty());
    std::vector<MatchedPair> pairs;
    EXPECT_EQ(MatchImagePair(view(uniform), view(uniform), pairs, 1), -1);

    cv::Mat scene = calibtest::texturedScene(480, 360, 5);
    for (int type : {1, 2}) {
        kps.clear();
        SurfExtract(view(scene), kps, d, type);
        ASSERT_GT(kps.size(), 20u) << type;
        ASSERT_EQ(d.cols, 64);
        ASSERT_EQ(d.rows, static_cast<int32_t>(kps.size()));
        for (int r = 0; r < d.rows; ++r) {
            double s = 0;
            for (int c = 0; c < 64; ++c) s += d.data[r * 64 + c] * d.data[r * 64 + c];
            ASSERT_NEAR(s, 1, 1e-4);
            ASSERT_GE(kps[r].angle, 0);
            ASSERT_LT(kps[r].angle, 360);
        }
        for (size_t i = 1; i < kps.size(); ++i)
            ASSERT_FALSE(KeypointOrder(kps[i], kps[i - 1])) << i;
    }
    SurfKeypoint a{10, 5, 9, -1, 100, 0, 1, 1}, b = a;
    b.x = 20;
    EXPECT_TRUE(KeypointOrder(a, b));  // equal otherwise: smaller x first
    // A keypoint at the very corner has no orientation samples: dropped with its row.
    std::vector<SurfKeypoint> corner = {SurfKeypoint{-200, -200, 9, -1, 1, 0, 1, 1}};
    SurfExtract(view(scene), corner, d, 3);
    EXPECT_TRUE(corner.empty());
    EXPECT_EQ(d.rows, 0);
}

// The warp is recovered from the pairs to within a couple of pixels over the picture.
void expectWarpRecovered(const std::vector<MatchedPair>& pairs, const cv::Matx33d& H) {
    std::vector<cv::Point2f> a, b;
    for (const MatchedPair& p : pairs) a.emplace_back(p.x1, p.y1), b.emplace_back(p.x2, p.y2);
    int good = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        cv::Vec3d m = H * cv::Vec3d(a[i].x, a[i].y, 1);
        good += std::hypot(m[0] / m[2] - b[i].x, m[1] / m[2] - b[i].y) < 3;
    }
    EXPECT_GE(good, static_cast<int>(a.size() * 9 / 10));
    cv::Mat est = cv::findHomography(a, b, 0);
    ASSERT_FALSE(est.empty());
    for (cv::Point2d p : {cv::Point2d(100, 100), cv::Point2d(380, 90), cv::Point2d(240, 300)}) {
        cv::Vec3d t = H * cv::Vec3d(p.x, p.y, 1), e = cv::Matx33d(est) * cv::Vec3d(p.x, p.y, 1);
        EXPECT_NEAR(e[0] / e[2], t[0] / t[2], 2);
        EXPECT_NEAR(e[1] / e[2], t[1] / t[2], 2);
    }
}

TEST(Feature, pictureAndItsWarpedCopyAreMatched) {
    cv::Mat scene = calibtest::texturedScene(480, 360, 9);
    const cv::Matx33d H(std::cos(0.1) * 1.05, -std::sin(0.1), 25, std::sin(0.1),
                        std::cos(0.1) * 1.05, -10, 2e-5, -1e-5, 1);
    cv::Mat copy = calibtest::warped(scene, H);
    testing::internal::CaptureStdout();
    for (int mode : {1, 2}) {
        std::vector<MatchedPair> pairs;
        ASSERT_EQ(MatchImagePair(view(scene), view(copy), pairs, mode), 1) << mode;
        EXPECT_GE(pairs.size(), 10u) << mode;
        expectWarpRecovered(pairs, H);
    }
    // Mode 2 refuses fewer than ten pairs: a picture against an unrelated one.
    cv::Mat other = calibtest::texturedScene(480, 360, 77);
    std::vector<MatchedPair> pairs;
    int rc = MatchImagePair(view(scene), view(other), pairs, 2);
    std::string out = testing::internal::GetCapturedStdout();
    if (rc == -1) {
        EXPECT_TRUE(pairs.empty());
        EXPECT_NE(out.find("Matchpts ="), std::string::npos);
    } else {
        EXPECT_GE(pairs.size(), 10u);
    }
}

// A small picture of three tilted elliptical blobs: their Hessians have large mixed terms, so the
// weight of Dxy shows in every response. A shift puts their centres between pixels.
cv::Mat tiltedBlobs(double shiftX = 0, double shiftY = 0) {
    cv::Mat img(96, 96, CV_8UC1);
    const struct {
        double cx, cy, a, b, angle, amplitude;
    } blobs[] = {{30, 34, 7, 3, 0.6, 120}, {66, 30, 6, 2.5, -0.8, -80}, {48, 68, 8, 3.5, 2.2, 100}};
    for (int y = 0; y < img.rows; ++y)
        for (int x = 0; x < img.cols; ++x) {
            double v = 100;
            for (const auto& b : blobs) {
                double dx = x - b.cx - shiftX, dy = y - b.cy - shiftY;
                double u = dx * std::cos(b.angle) + dy * std::sin(b.angle);
                double w = -dx * std::sin(b.angle) + dy * std::cos(b.angle);
                v += b.amplitude * std::exp(-(u * u / (b.a * b.a) + w * w / (b.b * b.b)));
            }
            img.at<uint8_t>(y, x) = static_cast<uint8_t>(std::lround(std::min(255.0, v)));
        }
    return img;
}

// A box filter of the detector's patterns at the picture's top left corner (x, y), from the
// pixels themselves: boxes (x0, y0, x1, y1, weight) of base size `base` scaled to `size`.
float directBoxResponse(const cv::Mat& img, int x, int y, const int (*boxes)[5], int count,
                        int base, int size) {
    const float ratio = static_cast<float>(size) / base;
    double d = 0;
    for (int k = 0; k < count; ++k) {
        int x0 = RoundHalfUp(ratio * boxes[k][0]), y0 = RoundHalfUp(ratio * boxes[k][1]);
        int x1 = RoundHalfUp(ratio * boxes[k][2]), y1 = RoundHalfUp(ratio * boxes[k][3]);
        double sum = 0;
        for (int r = y + y0; r < y + y1; ++r)
            for (int c = x + x0; c < x + x1; ++c) sum += img.at<uint8_t>(r, c);
        d += static_cast<float>(boxes[k][4]) / ((x1 - x0) * (y1 - y0)) * sum;
    }
    return static_cast<float>(d);
}

const int kDxx[3][5] = {{0, 2, 3, 7, 1}, {3, 2, 6, 7, -2}, {6, 2, 9, 7, 1}};
const int kDyy[3][5] = {{2, 0, 7, 3, 1}, {2, 3, 7, 6, -2}, {2, 6, 7, 9, 1}};
const int kDxy[4][5] = {{1, 1, 4, 4, 1}, {5, 1, 8, 4, -1}, {1, 5, 4, 8, -1}, {5, 5, 8, 8, 1}};
const int kHaarX[2][5] = {{0, 0, 2, 4, -1}, {2, 0, 4, 4, 1}};
const int kHaarY[2][5] = {{0, 0, 4, 2, 1}, {0, 2, 4, 4, -1}};

// The refinement puts a keypoint found at sample (cx, cy) of layer `size` on the vertex of the
// quadratic through the 27 determinants around it (layers size - 6, size, size + 6), solved here
// with OpenCV in double precision.
void expectRefinedToTheVertex(const cv::Mat& img, const SurfKeypoint& kp, int cx, int cy,
                              int size) {
    double n[3][9];
    for (int l = 0; l < 3; ++l) {
        const int s = size + 6 * (l - 1);
        for (int k = 0; k < 9; ++k) {
            const int x = cx + k % 3 - 1 - s / 2, y = cy + k / 3 - 1 - s / 2;
            if (x < 0 || y < 0 || x + s > img.cols || y + s > img.rows) return;
            float dxx = directBoxResponse(img, x, y, kDxx, 3, 9, s);
            float dyy = directBoxResponse(img, x, y, kDyy, 3, 9, s);
            float dxy = directBoxResponse(img, x, y, kDxy, 4, 9, s);
            n[l][k] = dxx * dyy - 0.81f * dxy * dxy;
        }
    }
    const double dxs = (n[2][5] - n[2][3] - n[0][5] + n[0][3]) / 4,
                 dys = (n[2][7] - n[2][1] - n[0][7] + n[0][1]) / 4,
                 dxy = (n[1][8] - n[1][6] - n[1][2] + n[1][0]) / 4;
    const cv::Matx33d H(n[1][3] - 2 * n[1][4] + n[1][5], dxy, dxs, dxy,
                        n[1][1] - 2 * n[1][4] + n[1][7], dys, dxs, dys,
                        n[0][4] - 2 * n[1][4] + n[2][4]);
    const cv::Vec3d b(-(n[1][5] - n[1][3]) / 2, -(n[1][7] - n[1][1]) / 2, -(n[2][4] - n[0][4]) / 2);
    cv::Vec3d offset;
    ASSERT_TRUE(cv::solve(H, b, offset));
    EXPECT_NEAR(kp.x, cx + offset[0], 1e-3) << cx << "," << cy;
    EXPECT_NEAR(kp.y, cy + offset[1], 1e-3) << cx << "," << cy;
    EXPECT_NEAR(kp.size, size + 6 * offset[2], 0.5 + 1e-3) << cx << "," << cy;
}

TEST(Feature, keypointResponsesAreTheHessianDeterminantsOfTheirSample) {
    const cv::Mat img = tiltedBlobs(0.4, -0.3);
    std::vector<SurfKeypoint> kps;
    SurfDescriptors d;
    SurfExtract(view(img), kps, d, 1);
    ASSERT_GE(kps.size(), 3u);
    int strongMixed = 0;
    for (const SurfKeypoint& kp : kps) {
        // the refinement moves a keypoint by at most one sample and its size by at most one
        // layer step (6) from the sample and layer whose determinant it carries
        bool found = false;
        for (int size : {15, 21, 27, 33}) {
            if (std::fabs(kp.size - size) > 6.5f) continue;
            for (int i = int(std::floor(kp.y)) - 1; i <= int(std::ceil(kp.y)) + 1 && !found; ++i)
                for (int j = int(std::floor(kp.x)) - 1; j <= int(std::ceil(kp.x)) + 1; ++j) {
                    const int x = j - size / 2, y = i - size / 2;
                    if (x < 0 || y < 0 || x + size > img.cols || y + size > img.rows) continue;
                    float dxx = directBoxResponse(img, x, y, kDxx, 3, 9, size);
                    float dyy = directBoxResponse(img, x, y, kDyy, 3, 9, size);
                    float dxy = directBoxResponse(img, x, y, kDxy, 4, 9, size);
                    float det = dxx * dyy - 0.81f * dxy * dxy;
                    if (std::fabs(det - kp.response) <= 1e-4f * std::fabs(kp.response)) {
                        found = true;
                        strongMixed += 0.81f * dxy * dxy > 0.05f * std::fabs(det);
                        EXPECT_EQ(kp.laplacian, (dxx + dyy > 0) - (dxx + dyy < 0));
                        expectRefinedToTheVertex(img, kp, j, i, size);
                        break;
                    }
                }
        }
        EXPECT_TRUE(found) << kp.x << "," << kp.y << " size " << kp.size << " response "
                           << kp.response;
    }
    EXPECT_GE(strongMixed, 2);  // the fixture shows the mixed term
}

// The blobs, and a textured picture whose many keypoints include sectors that wrap around 0.
TEST(Feature, orientationIsTheStrongestSixtyDegreeSectorOfHaarResponses) {
    for (const cv::Mat& img : {tiltedBlobs(), calibtest::texturedScene(240, 180, 5)}) {
        std::vector<SurfKeypoint> kps;
        SurfDescriptors d;
        SurfExtract(view(img), kps, d, 1);
        ASSERT_GE(kps.size(), 3u);
        // Gaussian weights of the 13 offsets, sigma 2.5, summing to 1
        double g[13], gs = 0;
        for (int k = -6; k <= 6; ++k) gs += g[k + 6] = std::exp(-0.08 * k * k);
        for (double& v : g) v /= gs;
        for (const SurfKeypoint& kp : kps) {
            const float s = kp.size * 1.2f / 9.0f;
            const int w = 2 * RoundHalfUp(2 * s);
            std::vector<float> X, Y;
            for (int i = -6; i <= 6; ++i)
                for (int j = -6; j <= 6; ++j) {
                    if (i * i + j * j > 36) continue;
                    int px = RoundHalfUp(kp.x + i * s - (w - 1) / 2.0f);
                    int py = RoundHalfUp(kp.y + j * s - (w - 1) / 2.0f);
                    if (px < 0 || px >= img.cols + 1 - w || py < 0 || py >= img.rows + 1 - w)
                        continue;
                    const float weight =
                        static_cast<float>(g[i + 6]) * static_cast<float>(g[j + 6]);
                    X.push_back(directBoxResponse(img, px, py, kHaarX, 2, 4, w) * weight);
                    Y.push_back(directBoxResponse(img, px, py, kHaarY, 2, 4, w) * weight);
                }
            ASSERT_FALSE(X.empty());
            float bestX = 0, bestY = 0, bestMod = 0;
            for (int dir = 0; dir < 360; dir += 5) {
                float sx = 0, sy = 0;
                for (size_t q = 0; q < X.size(); ++q) {
                    int diff = std::abs(RoundHalfUp(FastAtan2(Y[q], X[q])) - dir);
                    if (diff < 30 || diff > 330) sx += X[q], sy += Y[q];
                }
                if (sx * sx + sy * sy > bestMod)
                    bestMod = sx * sx + sy * sy, bestX = sx, bestY = sy;
            }
            EXPECT_NEAR(kp.angle, FastAtan2(-bestY, bestX), 1e-3) << kp.x << "," << kp.y;
        }
    }
}

// The expected descriptor of a 25 x 25 window of a horizontal ramp: the Gaussian-weighted
// sums of the horizontal differences of its 21 x 21 resampling, brought to unit length.
std::vector<double> rampDescriptor(const cv::Mat& window) {
    uint8_t patch[21][21];
    ResizeArea8u(window.data, window.cols, window.rows, &patch[0][0], 21, 21);
    double h[20], hs = 0;
    for (int k = 0; k < 20; ++k)
        hs += h[k] = std::exp(-0.045913683604188356 * (k - 9.5) * (k - 9.5));
    std::vector<double> expect(64, 0.0);
    double square = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int r = 5 * i; r < 5 * i + 5; ++r)
                for (int c = 5 * j; c < 5 * j + 5; ++c)
                    sum += 2.0 * (patch[r][c + 1] - patch[r][c]) * (h[r] / hs) * (h[c] / hs);
            expect[(i * 4 + j) * 4] = expect[(i * 4 + j) * 4 + 2] = sum;
            square += 2 * sum * sum;
        }
    for (double& v : expect) v /= std::sqrt(square);
    return expect;
}

// A horizontal ramp seen by an upright keypoint: every vertical difference of the patch is 0, so
// the descriptor holds only the sums of the horizontal ones, weighted by the 3.3-sigma Gaussian of
// the 20 x 20 gradients and brought to unit length.
TEST(Feature, descriptorOfARampIsItsWeightedHorizontalDifferences) {
    cv::Mat img(64, 64, CV_8UC1);
    for (int y = 0; y < img.rows; ++y)
        for (int x = 0; x < img.cols; ++x) img.at<uint8_t>(y, x) = static_cast<uint8_t>(60 + 2 * x);
    std::vector<SurfKeypoint> kps = {SurfKeypoint{32, 32, 9, -1, 1000, 0, 1, 1}};
    SurfDescriptors d;
    SurfExtract(view(img), kps, d, 3);
    ASSERT_EQ(kps.size(), 1u);
    ASSERT_EQ(d.rows, 1);
    EXPECT_EQ(kps[0].angle, 0);
    // window: n = trunc(21 * 1.2) = 25 pixels from x - 12, resampled to 21 x 21
    const int n = 25;
    const std::vector<double> expect =
        rampDescriptor(img(cv::Rect(32 - 12, 32 - 12, n, n)).clone());
    for (int k = 0; k < 64; ++k) EXPECT_NEAR(d.data[k], expect[k], 1e-5) << k;

    // Half a pixel from the right edge region: the window's columns fall between pixels, each
    // the rounded bilinear mean of its two neighbours, up to the last column, which takes the
    // nearest pixel of the picture (63) instead.
    kps = {SurfKeypoint{51.5f, 32, 9, -1, 1000, 0, 1, 1}};
    SurfExtract(view(img), kps, d, 3);
    ASSERT_EQ(kps.size(), 1u);
    EXPECT_EQ(kps[0].angle, 0);
    cv::Mat window(n, n, CV_8UC1);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const int ix = 39 + c;  // px = 39.5 + c
            window.at<uint8_t>(r, c) =
                static_cast<uint8_t>(ix < 63 ? 61 + 2 * ix : img.at<uint8_t>(32, 63));
        }
    const std::vector<double> edge = rampDescriptor(window);
    for (int k = 0; k < 64; ++k) EXPECT_NEAR(d.data[k], edge[k], 1e-5) << k;
}

// Each type detects with its own octaves, layers and threshold: type 1 keeps octave 0 and reaches
// the sizes of its fourth layer (33, refined up to 39), type 2 reaches octave 3; the weakest
// keypoint of each lies just above the type's threshold.
TEST(Feature, detectionOctavesLayersAndThresholdOfEachType) {
    const cv::Mat scene = calibtest::texturedScene(480, 360, 5);
    const struct {
        int type;
        float threshold;
        int lastOctave;
    } cases[] = {{1, 300, 0}, {2, 700, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        std::vector<SurfKeypoint> kps;
        SurfDescriptors d;
        SurfExtract(view(scene), kps, d, c.type);
        ASSERT_FALSE(kps.empty());
        float weakest = kps[0].response, largest = 0;
        std::set<int> octaves;
        for (const SurfKeypoint& kp : kps) {
            weakest = std::min(weakest, kp.response);
            largest = std::max(largest, kp.size);
            octaves.insert(kp.octave);
        }
        EXPECT_GT(weakest, c.threshold);
        EXPECT_LT(weakest, c.threshold * 1.1f);
        EXPECT_EQ(*octaves.begin(), 0);
        EXPECT_EQ(*octaves.rbegin(), c.lastOctave);
        EXPECT_EQ(octaves.size(), static_cast<size_t>(c.lastOctave + 1));
        if (c.type == 1) {
            EXPECT_GT(largest, 33);
        }
    }
}

// A keypoint turned a quarter turn reads its window along the turned rows and columns: a vertical
// ramp with a bright bar 10 to 12 pixels to one side of the keypoint (outside the orientation
// samples, inside the window) gives the descriptor of the same picture upright.
TEST(Feature, aTurnedKeypointReadsItsWindowTurned) {
    cv::Mat upright(64, 64, CV_8UC1);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) upright.at<uint8_t>(y, x) = static_cast<uint8_t>(60 + 2 * x);
    // below the keypoint in the upright picture: outside the orientation samples (9 pixels)
    upright(cv::Rect(28, 42, 8, 3)).setTo(250);
    std::vector<SurfKeypoint> a = {SurfKeypoint{32, 32, 9, -1, 1000, 0, 1, 1}};
    SurfDescriptors da;
    SurfExtract(view(upright), a, da, 3);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(a[0].angle, 0);
    for (int turn : {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_90_COUNTERCLOCKWISE}) {
        SCOPED_TRACE(turn);
        cv::Mat turned;
        cv::rotate(upright, turned, turn);
        // pixel (32, 32) goes to (31, 32) clockwise and to (32, 31) counter-clockwise
        const float x = turn == cv::ROTATE_90_CLOCKWISE ? 31 : 32;
        const float y = turn == cv::ROTATE_90_CLOCKWISE ? 32 : 31;
        std::vector<SurfKeypoint> b = {SurfKeypoint{x, y, 9, -1, 1000, 0, 1, 1}};
        SurfDescriptors db;
        SurfExtract(view(turned), b, db, 3);
        ASSERT_EQ(b.size(), 1u);
        EXPECT_NEAR(b[0].angle, turn == cv::ROTATE_90_CLOCKWISE ? 90 : 270, 0.5);
        double diff = 0;
        for (int k = 0; k < 64; ++k)
            diff = std::max(diff, double(std::fabs(db.data[k] - da.data[k])));
        EXPECT_LT(diff, 0.02);
    }
    // A picture only a little larger than the window: the keypoint is still described.
    cv::Mat small = upright(cv::Rect(16, 16, 32, 32)).clone();
    std::vector<SurfKeypoint> c = {SurfKeypoint{16, 16, 9, -1, 1000, 0, 1, 1}};
    SurfExtract(view(small), c, da, 3);
    EXPECT_EQ(c.size(), 1u);
    EXPECT_EQ(da.rows, 1);
}

// The pairs of a match list: only the matches the homography check kept, in their order; mode 2
// asks for at least ten of them.
TEST(Feature, pairsAreTheKeptMatchesAndModeTwoNeedsTen) {
    std::vector<SurfKeypoint> a, b;
    for (int k = 0; k < 16; ++k) {
        a.push_back(SurfKeypoint{float(k), float(100 + k), 9, 0, 1, 0, 1, 1});
        b.push_back(SurfKeypoint{float(200 + k), float(300 + k), 9, 0, 1, 0, 1, 1});
    }
    const struct {
        int mode, kept, rc;
    } cases[] = {{2, 9, -1}, {2, 10, 1}, {2, 0, -1}, {2, 14, 1}, {1, 0, 1}, {1, 9, 1}};
    for (const auto& c : cases) {
        PairResult r;
        // a dropped match before every kept one; matches pair keypoint k of the first image with
        // keypoint 15 - k of the second
        for (int k = 0; k < c.kept; ++k) {
            r.matches.push_back(FeatureMatchRecord{15 - k, k, 0, 0});
            r.mask.push_back(0);
            r.matches.push_back(FeatureMatchRecord{k, 15 - k, 0, 0});
            r.mask.push_back(1);
        }
        std::vector<MatchedPair> pairs = {MatchedPair{1, 2, 3, 4}};
        testing::internal::CaptureStdout();
        int32_t rc = CollectMatchedPairs(a, b, r, c.mode, pairs);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, c.rc) << c.mode << " " << c.kept;
        if (c.rc == -1) {
            EXPECT_TRUE(pairs.empty());
            EXPECT_EQ(out, "Matchpts =" + std::to_string(c.kept) + " < 10,return -1\n");
            continue;
        }
        EXPECT_EQ(out, "");
        ASSERT_EQ(pairs.size(), static_cast<size_t>(c.kept));
        for (int k = 0; k < c.kept; ++k) {
            EXPECT_EQ(pairs[k].x1, k);
            EXPECT_EQ(pairs[k].y1, 100 + k);
            EXPECT_EQ(pairs[k].x2, 200 + 15 - k);
            EXPECT_EQ(pairs[k].y2, 300 + 15 - k);
        }
    }
}

}  // namespace
