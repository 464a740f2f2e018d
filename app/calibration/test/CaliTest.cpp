// The single-camera road-plane calibration: handle and slots, the codes of every path, and the
// mapping against OpenCV's perspective transform of the same rectangle.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "app/calibration/RoadPlaneCalibration.h"
#include "app/calibration/zvivs_cali.h"

namespace {

class Cali : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ZVIVS_CALI_Init(), 0);
        zvivs_cali_cap_t cap;
        std::memset(&cap, 0xAB, sizeof cap);
        ASSERT_EQ(ZVIVS_CALI_GetCap(&cap), 0);
        ASSERT_EQ(ZVIVS_CALI_CreateHandle(&m_h, &cap, nullptr), 0);
        ASSERT_NE(m_h, nullptr);
    }
    void TearDown() override {
        if (m_h != nullptr) {
            EXPECT_EQ(m_h->DestoryHandle(ci()), 0);
        }
        EXPECT_EQ(ZVIVS_CALI_Deinit(), 0);
    }
    void* ci() { return reinterpret_cast<char*>(m_h) + 8; }

    // A road-plane trapezoid (top-left, bottom-left, bottom-right, top-right) with a reference
    // line along the road.
    static zvivs_cali_info_t roadInfo() {
        zvivs_cali_info_t info{};
        info.size = sizeof info;
        info.type = 13;
        info.point_num = 4;
        const zvivs_cali_point_t pts[4] = {{420, 300}, {150, 900}, {880, 900}, {610, 300}};
        std::memcpy(info.points, pts, sizeof pts);
        const int16_t line1[4] = {300, 850, 380, 400};
        std::memcpy(info.line1, line1, sizeof line1);
        info.length1 = 1200;
        return info;
    }

    // The top-view rectangle the calibration builds for the info's points, through OpenCV.
    static cv::Matx33d oracle(const zvivs_cali_info_t& info) {
        const zvivs_cali_point_t* p = info.points;
        float w = (std::fabs(float(p[3].x - p[0].x)) + std::fabs(float(p[2].x - p[1].x))) / 4;
        float h = (std::fabs(float(p[1].y - p[0].y)) + std::fabs(float(p[2].y - p[3].y))) / 2;
        float left = std::max(512 - w / 2, 1.0f), right = left + w;
        float bottom = p[1].y * 2048.0f / 1024, top = std::max(bottom - h, 1.0f);
        std::vector<cv::Point2f> src,
            dst = {{left, top}, {left, bottom}, {right, bottom}, {right, top}};
        for (int i = 0; i < 4; ++i) src.emplace_back(p[i].x, p[i].y);
        return cv::Matx33d(cv::getPerspectiveTransform(src, dst));
    }
    static cv::Point2d map(const cv::Matx33d& H, double x, double y) {
        cv::Vec3d r = H * cv::Vec3d(x, y, 1);
        return {r[0] / r[2], r[1] / r[2]};
    }
    static int32_t lengthOf(const cv::Matx33d& H, const int16_t l[4], double scale) {
        cv::Point2d a = map(H, l[0], l[1]), b = map(H, l[2], l[3]);
        return static_cast<int32_t>(std::hypot(b.x - a.x, b.y - a.y) * scale);
    }

    void checkOffsetPoints(const zvivs_cali_info_t& info);

    zvivs_cali_handle_t* m_h = nullptr;
};

TEST_F(Cali, capabilityHandleAndSlots) {
    zvivs_cali_cap_t cap;
    std::memset(&cap, 0xAB, sizeof cap);
    ASSERT_EQ(ZVIVS_CALI_GetCap(&cap), 0);
    EXPECT_EQ(cap.capability, 5700u);
    EXPECT_EQ(cap.handle_type, 13u);
    for (uint8_t b : cap.reserved) ASSERT_EQ(b, 0);
    // A pointer that holds a handle is refused and left alone; so is another handle type.
    zvivs_cali_handle_t* held = m_h;
    EXPECT_EQ(ZVIVS_CALI_CreateHandle(&held, &cap, nullptr), -7014);
    EXPECT_EQ(held, m_h);
    zvivs_cali_handle_t* other = nullptr;
    cap.handle_type = 12;
    EXPECT_EQ(ZVIVS_CALI_CreateHandle(&other, &cap, nullptr), -2);
    EXPECT_EQ(other, nullptr);
    // The slots the workflows check, the type queries and the unsupported slots.
    EXPECT_NE(m_h->UpdateVideoInfo, nullptr);
    EXPECT_NE(m_h->UpdateAlgorithmInfo, nullptr);
    EXPECT_EQ(m_h->QueryType11(m_h), -19);
    EXPECT_EQ(m_h->QueryType11Alt(m_h), -19);
    EXPECT_EQ(m_h->QueryType12(m_h), -19);
    EXPECT_EQ(m_h->QueryType11(nullptr), -6);
    EXPECT_EQ(m_h->UnsupportedA(m_h), -6);
    EXPECT_EQ(m_h->UnsupportedB(m_h), -6);
    // Every other word of the table is zero.
    const auto* words = reinterpret_cast<const uint64_t*>(m_h);
    const size_t used[] = {0, 8, 72, 112, 520, 528, 536, 544, 552, 560, 568};
    for (size_t off = 0; off < sizeof(zvivs_cali_handle_t); off += 8)
        if (std::find(std::begin(used), std::end(used), off) == std::end(used)) {
            ASSERT_EQ(words[off / 8], 0u) << off;
        }
    EXPECT_EQ(m_h->UpdateVideoInfo(ci(), nullptr), -2);
    int dummy = 0;
    EXPECT_EQ(m_h->UpdateVideoInfo(ci(), &dummy), 0);
    EXPECT_EQ(m_h->DestoryHandle(nullptr), -2);
}

TEST_F(Cali, uncalibratedHandlesAnswerZeroWithMinusTwo) {
    const int16_t line[4] = {100, 100, 200, 300};
    int32_t len = 77;
    // A fresh handle maps through a zero homography: every denominator is zero.
    EXPECT_EQ(m_h->GetLineLength(m_h, line, &len), -2);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(m_h->GetLineLength(nullptr, line, &len), -2);
    zvivs_cali_info_t info = roadInfo();
    ASSERT_EQ(m_h->UpdateAlgorithmInfo(ci(), &info), 0);
    len = 0;
    EXPECT_EQ(m_h->GetLineLength(m_h, line, &len), 0);
    EXPECT_GT(len, 0);
    // An update without calibration data marks the handle not calibrated until a valid one.
    zvivs_cali_info_t empty{};
    EXPECT_EQ(m_h->UpdateAlgorithmInfo(ci(), &empty), -2);
    len = 77;
    EXPECT_EQ(m_h->GetLineLength(m_h, line, &len), -2);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(m_h->GetLineLength(m_h, line, nullptr), -2);
    ASSERT_EQ(m_h->UpdateAlgorithmInfo(ci(), &info), 0);
    EXPECT_EQ(m_h->GetLineLength(m_h, line, &len), 0);
    EXPECT_GT(len, 0);
    EXPECT_EQ(m_h->GetLineLength(m_h, line, nullptr), 0);
    // A reference line of no length in the top view gives no scale.
    zvivs_cali_info_t flat = roadInfo();
    const int16_t point[4] = {300, 850, 300, 850};
    std::memcpy(flat.line1, point, sizeof point);
    EXPECT_EQ(m_h->UpdateAlgorithmInfo(ci(), &flat), -2);
    EXPECT_EQ(m_h->GetLineLength(m_h, line, &len), -2);
    // The same for a second line of no length, and a missing record is a null argument.
    zvivs_cali_info_t flat2 = roadInfo();
    std::memcpy(flat2.line2, point, sizeof point);
    flat2.length2 = 350;
    ASSERT_EQ(m_h->UpdateAlgorithmInfo(ci(), &info), 0);
    EXPECT_EQ(m_h->UpdateAlgorithmInfo(ci(), &flat2), -2);
    EXPECT_EQ(m_h->GetLineLength(m_h, line, &len), -2);
    EXPECT_EQ(m_h->UpdateAlgorithmInfo(ci(), nullptr), -2);
}

TEST_F(Cali, lineLengthsFollowTheTopViewOfOpenCvsTransform) {
    zvivs_cali_info_t info = roadInfo();
    ASSERT_EQ(m_h->UpdateAlgorithmInfo(ci(), &info), 0);
    cv::Matx33d H = oracle(info);
    // The reference line measures its own length.
    int32_t len = 0;
    ASSERT_EQ(m_h->GetLineLength(m_h, info.line1, &len), 0);
    EXPECT_NEAR(len, 1200, 1);
    cv::Point2d a = map(H, info.line1[0], info.line1[1]), b = map(H, info.line1[2], info.line1[3]);
    double scale = 1200 / std::hypot(b.x - a.x, b.y - a.y);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(200, 900);
    for (int i = 0; i < 50; ++i) {
        const int16_t line[4] = {int16_t(coord(rng)), int16_t(coord(rng)), int16_t(coord(rng)),
                                 int16_t(coord(rng))};
        ASSERT_EQ(m_h->GetLineLength(m_h, line, &len), 0);
        int32_t expected = lengthOf(H, line, scale);
        EXPECT_NEAR(len, expected, 1 + expected * 2e-4) << i;
    }
}

// Only the given calibration points are taken; the corners beyond the count are zero, whatever
// the record holds there. A line that is not given is refused.
TEST_F(Cali, pointsBeyondTheCountAreZeroAndALineMustBeGiven) {
    const int16_t probe[4] = {300, 600, 700, 800};
    int32_t withFourth = -1, withoutFourth = -1;
    zvivs_cali_info_t info = roadInfo();
    info.point_num = 3;
    ASSERT_EQ(m_h->UpdateAlgorithmInfo(ci(), &info), 0);
    ASSERT_EQ(m_h->GetLineLength(m_h, probe, &withFourth), 0);
    info.points[3] = {0, 0};
    ASSERT_EQ(m_h->UpdateAlgorithmInfo(ci(), &info), 0);
    ASSERT_EQ(m_h->GetLineLength(m_h, probe, &withoutFourth), 0);
    EXPECT_EQ(withFourth, withoutFourth);
    info = roadInfo();
    ASSERT_EQ(m_h->UpdateAlgorithmInfo(ci(), &info), 0);
    int32_t four = -1;
    ASSERT_EQ(m_h->GetLineLength(m_h, probe, &four), 0);
    EXPECT_NE(four, withFourth);  // the fourth corner counts once it is given
    int32_t len = 77;
    EXPECT_EQ(m_h->GetLineLength(m_h, nullptr, &len), -2);
}

TEST_F(Cali, secondLineScalesTheAcrossDirection) {
    zvivs_cali_info_t info = roadInfo();
    const int16_t across[4] = {300, 850, 700, 850};
    std::memcpy(info.line2, across, sizeof across);
    info.length2 = 350;
    ASSERT_EQ(m_h->UpdateAlgorithmInfo(ci(), &info), 0);
    int32_t len = 0;
    ASSERT_EQ(m_h->GetLineLength(m_h, across, &len), 0);
    EXPECT_NEAR(len, 350, 1);
    ASSERT_EQ(m_h->GetLineLength(m_h, info.line1, &len), 0);
    cv::Matx33d H = oracle(info);
    cv::Point2d a = map(H, 300, 850), b = map(H, 380, 400), c = map(H, 700, 850);
    double along = 1200 / std::hypot(b.x - a.x, b.y - a.y),
           acrossScale = 350 / std::hypot(c.x - a.x, c.y - a.y);
    EXPECT_NEAR(len, std::hypot((b.x - a.x) * acrossScale, (b.y - a.y) * along), 1);
    // Line 2 is used only when both lengths are positive.
    info.length1 = 0;
    info.length2 = 350;
    ASSERT_EQ(m_h->UpdateAlgorithmInfo(ci(), &info), 0);
    EXPECT_EQ(m_h->GetLineLength(m_h, across, &len), 0);
    EXPECT_EQ(len, 0);  // length 1 of 0 gives a scale of 0
    // The smallest positive length 1 already brings line 2 in: across, it measures its own length.
    info.length1 = 1;
    ASSERT_EQ(m_h->UpdateAlgorithmInfo(ci(), &info), 0);
    ASSERT_EQ(m_h->GetLineLength(m_h, across, &len), 0);
    EXPECT_NEAR(len, 350, 1);
}

TEST_F(Cali, perspectiveTransformMatchesOpenCv) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> jitter(-60, 60);
    for (int t = 0; t < 20; ++t) {
        float s[8] = {100 + jitter(rng), 100 + jitter(rng), 120 + jitter(rng), 800 + jitter(rng),
                      900 + jitter(rng), 820 + jitter(rng), 880 + jitter(rng), 90 + jitter(rng)};
        float d[8] = {10, 10, 10, 1500, 600, 1500, 600, 10};
        float h[9];
        Calib::cali_get_perspective_transform(s, d, h);
        std::vector<cv::Point2f> cs, cd;
        for (int i = 0; i < 4; ++i)
            cs.emplace_back(s[2 * i], s[2 * i + 1]), cd.emplace_back(d[2 * i], d[2 * i + 1]);
        cv::Matx33d H(cv::getPerspectiveTransform(cs, cd));
        for (int i = 0; i < 4; ++i) {
            float x = s[2 * i], y = s[2 * i + 1], w = h[6] * x + h[7] * y + h[8];
            EXPECT_NEAR((h[0] * x + h[1] * y + h[2]) / w, d[2 * i], 0.05) << t;
            EXPECT_NEAR((h[3] * x + h[4] * y + h[5]) / w, d[2 * i + 1], 0.05) << t;
            cv::Point2d o = map(H, 500 + 40 * i, 400 + 30 * i);
            float X = 500 + 40 * i, Y = 400 + 30 * i;
            w = h[6] * X + h[7] * Y + h[8];
            EXPECT_NEAR((h[0] * X + h[1] * Y + h[2]) / w, o.x, 0.05);
            EXPECT_NEAR((h[3] * X + h[4] * Y + h[5]) / w, o.y, 0.05);
        }
    }
}

// Points on one image column leave three columns of the system zero: the transform is then the
// least-squares solution of smallest norm, as an SVD solve gives it, with h0, h3 and h6 zero.
TEST_F(Cali, perspectiveTransformOfADegenerateQuadIsTheLeastSquaresSolution) {
    const float s[3][8] = {{0, 593, 0, 1064, 0, 945, 0, 145},
                           {0, 407, 0, 814, 0, 695, 0, 816},
                           {0, 100, 0, 900, 0, 900, 0, 100}};
    const float d[3][8] = {{430, 111, 871, 310, 546, 904, -6, 1},
                           {879, 140, 350, 785, 744, 357, 360, 964},
                           {10, 10, 10, 1500, 600, 1500, 600, 10}};
    for (int t = 0; t < 3; ++t) {
        SCOPED_TRACE(t);
        cv::Mat A = cv::Mat::zeros(8, 8, CV_64F), b(8, 1, CV_64F), x;
        for (int i = 0; i < 4; ++i) {
            double X = s[t][2 * i], Y = s[t][2 * i + 1], U = d[t][2 * i], V = d[t][2 * i + 1];
            const double r0[8] = {X, Y, 1, 0, 0, 0, -X * U, -Y * U};
            const double r1[8] = {0, 0, 0, X, Y, 1, -X * V, -Y * V};
            for (int j = 0; j < 8; ++j) A.at<double>(i, j) = r0[j], A.at<double>(i + 4, j) = r1[j];
            b.at<double>(i) = U, b.at<double>(i + 4) = V;
        }
        cv::solve(A, b, x, cv::DECOMP_SVD);
        float h[9];
        Calib::cali_get_perspective_transform(s[t], d[t], h);
        for (int j = 0; j < 8; ++j)
            EXPECT_NEAR(h[j], x.at<double>(j), 1e-3 * (1 + std::fabs(x.at<double>(j)))) << j;
        EXPECT_EQ(h[0], 0);
        EXPECT_EQ(h[3], 0);
        EXPECT_EQ(h[6], 0);
        EXPECT_EQ(h[8], 1);
    }
}

TEST_F(Cali, destinationRectangleKeepsOffTheEdges) {
    // A quadrilateral wider than the top view and taller than twice its bottom: left and top
    // become 1.
    zvivs_cali_info_t info{};
    info.point_num = 4;
    const zvivs_cali_point_t pts[4] = {{0, -100}, {-1000, 20}, {4000, 20}, {1000, 10}};
    std::memcpy(info.points, pts, sizeof pts);
    const int16_t line[4] = {0, 15, 500, 15};
    std::memcpy(info.line1, line, sizeof line);
    info.length1 = 100;
    ASSERT_EQ(m_h->UpdateAlgorithmInfo(ci(), &info), 0);
    auto* ctx = static_cast<Calib::cali_context_t*>(m_h->context);
    // P1 (bottom-left) maps to (left, bottom) = (1, 40); P0 to (left, top) = (1, 1).
    auto mapped = [&](float x, float y, float* X, float* Y) {
        const float* h = ctx->h;
        float d = h[6] * x + h[7] * y + h[8];
        *X = (h[0] * x + h[1] * y + h[2]) / d;
        *Y = (h[3] * x + h[4] * y + h[5]) / d;
    };
    float X, Y;
    mapped(-999, 20, &X, &Y);  // -1000 in the working frame
    EXPECT_NEAR(X, 1, 0.01);
    EXPECT_NEAR(Y, 40, 0.01);
    mapped(0, -99, &X, &Y);  // -100 in the working frame
    EXPECT_NEAR(X, 1, 0.01);
    EXPECT_NEAR(Y, 1, 0.01);
    EXPECT_EQ(ctx->topWidth, 1024);
    EXPECT_EQ(ctx->topHeight, 2048);
}

TEST_F(Cali, offsetPointsMoveAlongTheDirection) {
    zvivs_cali_info_t info = roadInfo();
    ASSERT_EQ(m_h->UpdateAlgorithmInfo(ci(), &info), 0);
    zvivs_cali_offset_t in[3] = {}, out[3];
    std::memset(out, 0x5A, sizeof out);
    // Nothing is written for a count of 0.
    zvivs_cali_offset_t before[3];
    std::memcpy(before, out, sizeof out);
    EXPECT_EQ(m_h->GetOffsetPoints(m_h, in, out, 0), 0);
    EXPECT_EQ(std::memcmp(before, out, sizeof out), 0);
    // No count: no records are looked at, so none need be given.
    EXPECT_EQ(m_h->GetOffsetPoints(m_h, nullptr, nullptr, 0), 0);
    EXPECT_EQ(m_h->GetOffsetPoints(m_h, nullptr, nullptr, -3), 0);
    EXPECT_EQ(m_h->GetOffsetPoints(m_h, nullptr, out, 1), -2);
    // Along the reference line, 300 units from its start.
    in[0].a = {300, 850};
    in[0].b = {380, 400};
    in[0].c = {300, 850};
    in[0].distance = 300;
    // Across the road from another point.
    in[1].a = {400, 700};
    in[1].b = {600, 700};
    in[1].c = {450, 650};
    in[1].distance = 200;
    // No direction: the point stays where it was.
    in[2].a = {500, 500};
    in[2].b = {500, 500};
    in[2].c = {510, 520};
    in[2].distance = 100;
    ASSERT_EQ(m_h->GetOffsetPoints(m_h, in, out, 3), 0);
    for (int i = 0; i < 2; ++i) {
        const int16_t line[4] = {in[i].c.x, in[i].c.y, out[i].a.x, out[i].a.y};
        int32_t len = 0;
        ASSERT_EQ(m_h->GetLineLength(m_h, line, &len), 0);
        EXPECT_NEAR(len, in[i].distance, in[i].distance * 0.03 + 3) << i;
    }
    EXPECT_LT(out[0].a.y, 850);  // toward B
    EXPECT_GT(out[1].a.x, 450);
    EXPECT_EQ(out[2].a.x, 510);
    EXPECT_EQ(out[2].a.y, 520);
    EXPECT_EQ(std::memcmp(&before[0].b, &out[0].b, sizeof(zvivs_cali_offset_t) - 4),
              0);  // only the point
}

// The moved point against the text's construction done in double precision through OpenCV's
// transform: step along the top-view direction, map back with the inverse, truncate. Directions
// include a top-view difference between 0 and 1 (a positive difference, so its sign is +1) and
// a zero one (taken as -1).
TEST_F(Cali, offsetPointsAreTheTopViewStepMappedBack) {
    // The road as calibrated, and a camera looking at it from the side, whose mapping has a
    // strong x term in its denominator.
    zvivs_cali_info_t skewed = roadInfo();
    const zvivs_cali_point_t side[4] = {{300, 250}, {100, 900}, {900, 980}, {650, 320}};
    std::memcpy(skewed.points, side, sizeof side);
    for (const zvivs_cali_info_t& info : {roadInfo(), skewed}) {
        SCOPED_TRACE(info.points[0].x);
        checkOffsetPoints(info);
    }
}

void Cali::checkOffsetPoints(const zvivs_cali_info_t& info) {
    ASSERT_EQ(m_h->UpdateAlgorithmInfo(ci(), &info), 0);
    const cv::Matx33d H = oracle(info), back = H.inv();
    const int16_t* l1 = info.line1;
    cv::Point2d l1a = map(H, l1[0], l1[1]), l1b = map(H, l1[2], l1[3]);
    const double scale = info.length1 / std::hypot(l1b.x - l1a.x, l1b.y - l1a.y);

    std::vector<zvivs_cali_offset_t> in;
    auto add = [&](zvivs_cali_point_t a, zvivs_cali_point_t b, zvivs_cali_point_t c, int d) {
        zvivs_cali_offset_t r{};
        r.a = a;
        r.b = b;
        r.c = c;
        r.distance = d;
        in.push_back(r);
    };
    add({300, 850}, {380, 400}, {300, 850}, 300);  // along the reference line
    add({400, 700}, {600, 700}, {450, 650}, 200);  // across the road
    add({700, 800}, {200, 300}, {650, 500}, 500);  // both differences negative
    // Short image steps, found on a grid, whose top-view difference in one axis lies strictly
    // between 0 and 1 (for y only where the mapping slants image rows).
    auto addTinyStep = [&](int axis) {
        const int16_t steps[4][2] = {{0, -1}, {0, 1}, {1, 0}, {-1, 0}};
        for (int16_t y = 400; y <= 900; y += 20) {
            for (int16_t x = 150; x <= 850; x += 20) {
                for (const auto& s : steps) {
                    for (int16_t d = 1; d <= 6; ++d) {
                        zvivs_cali_point_t a{x, y};
                        zvivs_cali_point_t b{static_cast<int16_t>(x + s[0] * d),
                                             static_cast<int16_t>(y + s[1] * d)};
                        cv::Point2d ta = map(H, a.x, a.y), tb = map(H, b.x, b.y);
                        double diff = axis == 0 ? tb.x - ta.x : tb.y - ta.y;
                        if (diff > 0.2 && diff < 0.8) {
                            add(a, b, {500, 600}, 300);
                            return true;
                        }
                    }
                }
            }
        }
        return false;
    };
    ASSERT_TRUE(addTinyStep(0));
    bool slanted = addTinyStep(1);
    if (info.points[0].x != roadInfo().points[0].x) {
        ASSERT_TRUE(slanted);
    }
    add({500, 400}, {500, 800}, {300, 700}, 250);  // on the centre line: zero x difference

    std::vector<zvivs_cali_offset_t> out(in.size());
    ASSERT_EQ(m_h->GetOffsetPoints(m_h, in.data(), out.data(), static_cast<int32_t>(in.size())), 0);
    for (size_t i = 0; i < in.size(); ++i) {
        const zvivs_cali_offset_t& r = in[i];
        cv::Point2d a = map(H, r.a.x, r.a.y), b = map(H, r.b.x, r.b.y), c = map(H, r.c.x, r.c.y);
        double dx = b.x - a.x, dy = b.y - a.y, dist = std::hypot(dx, dy), k = r.distance / scale;
        double nx = c.x + k * std::fabs(dx) / dist * (dx > 0 ? 1 : -1);
        double ny = c.y + k * std::fabs(dy) / dist * (dy > 0 ? 1 : -1);
        cv::Point2d p = map(back, nx, ny);
        EXPECT_NEAR(out[i].a.x, std::trunc(p.x), 1) << i;
        EXPECT_NEAR(out[i].a.y, std::trunc(p.y), 1) << i;
    }
}

// The length is truncated, not rounded: lines whose top-view length lies well between two whole
// numbers answer the lower one.
TEST_F(Cali, lineLengthsAreTruncated) {
    zvivs_cali_info_t info = roadInfo();
    ASSERT_EQ(m_h->UpdateAlgorithmInfo(ci(), &info), 0);
    cv::Matx33d H = oracle(info);
    cv::Point2d a = map(H, info.line1[0], info.line1[1]), b = map(H, info.line1[2], info.line1[3]);
    const double scale = 1200 / std::hypot(b.x - a.x, b.y - a.y);
    int checked = 0;
    for (int16_t x = 200; x <= 900 && checked < 10; x += 7) {
        const int16_t line[4] = {300, 800, x, 500};
        cv::Point2d p = map(H, line[0], line[1]), q = map(H, line[2], line[3]);
        const double exact = std::hypot(q.x - p.x, q.y - p.y) * scale;
        const double fraction = exact - std::floor(exact);
        if (fraction < 0.6 || fraction > 0.9) continue;
        int32_t len = 0;
        ASSERT_EQ(m_h->GetLineLength(m_h, line, &len), 0);
        EXPECT_EQ(len, static_cast<int32_t>(std::floor(exact))) << x << " " << exact;
        ++checked;
    }
    EXPECT_EQ(checked, 10);
}

// Offset points do not look at the not-calibrated mark: after an update without data they still
// answer through the last calibration. A point moved beyond the left edge comes back through
// (u * 1024 + 512) / 1024, which rounds a negative working value toward zero.
TEST_F(Cali, offsetPointsKeepTheLastCalibrationAndRoundNegativeResults) {
    zvivs_cali_info_t info = roadInfo();
    ASSERT_EQ(m_h->UpdateAlgorithmInfo(ci(), &info), 0);
    const cv::Matx33d H = oracle(info), back = H.inv();
    cv::Point2d l1a = map(H, info.line1[0], info.line1[1]),
                l1b = map(H, info.line1[2], info.line1[3]);
    const double scale = 1200 / std::hypot(l1b.x - l1a.x, l1b.y - l1a.y);
    // Leftwards across the road from a point near the left edge.
    zvivs_cali_offset_t r{};
    r.a = {600, 700};
    r.b = {300, 700};
    r.c = {200, 700};
    bool found = false;
    double x = 0;
    for (int32_t d = 100; d < 3000 && !found; d += 3) {
        cv::Point2d A = map(H, r.a.x, r.a.y), B = map(H, r.b.x, r.b.y), C = map(H, r.c.x, r.c.y);
        double dx = B.x - A.x, dy = B.y - A.y, dist = std::hypot(dx, dy), k = d / scale;
        x = map(back, C.x + k * std::fabs(dx) / dist * (dx > 0 ? 1 : -1),
                C.y + k * std::fabs(dy) / dist * (dy > 0 ? 1 : -1))
                .x;
        const double fraction = std::ceil(x) - x;
        if (x < -20 && fraction > 0.3 && fraction < 0.7) {
            r.distance = d;
            found = true;
        }
    }
    ASSERT_TRUE(found);
    zvivs_cali_offset_t out{};
    ASSERT_EQ(m_h->GetOffsetPoints(m_h, &r, &out, 1), 0);
    EXPECT_EQ(out.a.x, static_cast<int16_t>(std::trunc(x)) + 1) << x;
    zvivs_cali_info_t empty{};
    ASSERT_EQ(m_h->UpdateAlgorithmInfo(ci(), &empty), -2);
    zvivs_cali_offset_t again{};
    ASSERT_EQ(m_h->GetOffsetPoints(m_h, &r, &again, 1), 0);
    EXPECT_EQ(again.a.x, out.a.x);
    EXPECT_EQ(again.a.y, out.a.y);
}

}  // namespace
