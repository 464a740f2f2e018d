// SURF features and the image pair matcher on generated pictures and their warped copies, with
// the matcher's helpers against OpenCV where it has the same operation.
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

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
    float y[2] = {1, -1}, x[2] = {1, 1}, out[2];
    FastAtan2Array(y, x, out, 2, false);
    EXPECT_NEAR(out[0], 3.14159265f / 4, 1e-3);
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

}  // namespace
