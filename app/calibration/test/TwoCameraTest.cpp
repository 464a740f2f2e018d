// The two-camera calibration on a synthetic gun-ball rig: known rotation and focal lengths are
// recovered, and calibrations on two threads give what they give one after the other.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>

#include "app/calibration/Matrix.h"
#include "app/calibration/TwoCameraCalibration.h"
#include "app/calibration/test/SyntheticRig.h"

using namespace Calib;

namespace {

using calibtest::Rig;
using calibtest::trueRig;

// Reads one row of kPoses per screen, so cal->count must not exceed the four rows there. The pairs
// come from the rig's true focal lengths, whatever starting values cal was created with.
void fillScreens(TwoCameraCalibration* cal, const Rig& rig, unsigned seed) {
    for (int k = 0; k < cal->count; ++k) {
        const double* pose = calibtest::kPoses[k];
        // seed * 10 + k gives each screen its own random points: seed 1 uses 10 to 13 and seed 2
        // uses 20 to 23, so runs with different seeds share none.
        calibtest::PixelPairs p = calibtest::rigPairs(rig, pose[0], pose[1], seed * 10 + k, 25);
        // The pose passed here must be the one the pairs were projected with, or the points would
        // contradict the rotation being sought.
        ScreenSetPointsGunBall(cal, p.x.data(), p.y.data(), p.u.data(), p.v.data(), k, 25, pose[0],
                               pose[1]);
    }
}

// Holds plain copies only, so it stays valid after the calibration's screens are freed.
struct Outcome {
    double R[9];
    double mainFocal, ballFocal;
    double fixedCoefficients[5];  // ball c1..c3 and main c2, c3: no stage frees them
    double qNorm;                 // squared length of R's quaternion
    int32_t ok;
};

// Runs one calibration from create to free on a local record, which lets two threads call it at
// once. focalError scales only the starting focal lengths: 1.04 starts from 1248 and 1560, while
// the pairs still follow 1200 and 1500.
Outcome calibrate(const Rig& rig, unsigned seed, double focalError, int32_t options) {
    TwoCameraCalibration cal;
    // Zeroed first, so the create call never meets indeterminate fields.
    std::memset(&cal, 0, sizeof cal);
    GunBallCalibrationCreate(&cal, 4, 30, 1920, 1080, 1920, 1080, rig.mainFocal * focalError,
                             rig.ballFocal * focalError);
    fillScreens(&cal, rig, seed);
    Outcome o;
    o.ok = GunBallCalibrationCompute(&cal, 40, options);
    std::memcpy(o.R, cal.R.R, sizeof o.R);
    o.mainFocal = cal.main.f;
    o.ballFocal = cal.ball.f;
    const double fixedValues[5] = {cal.ball.c[0], cal.ball.c[1], cal.ball.c[2], cal.main.c[1],
                                   cal.main.c[2]};
    std::memcpy(o.fixedCoefficients, fixedValues, sizeof fixedValues);
    o.qNorm = cal.R.qx * cal.R.qx + cal.R.qy * cal.R.qy + cal.R.qz * cal.R.qz + cal.R.qw * cal.R.qw;
    // Comes after the last read of cal; everything returned is already copied into o.
    CalibrationFreeScreens(&cal);
    return o;
}

TEST(TwoCamera, gunBallRigIsRecovered) {
    // GoogleTest allows one stdout capture at a time, so each capture must be fetched before the
    // next one starts.
    testing::internal::CaptureStdout();
    Rig rig = trueRig();
    Outcome exact = calibrate(rig, 1, 1.0, 0);
    // Starting 4 % off, the focal lengths are fitted in the second stage.
    Outcome off = calibrate(rig, 2, 1.04, 0);
    testing::internal::GetCapturedStdout();
    for (const Outcome& o : {exact, off}) {
        EXPECT_EQ(o.ok, 1);
        // rigPairs rounds to whole pixels, so even the run with exact starting values recovers the
        // rotation only within a tolerance.
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(o.R[i], rig.R.R[i], 2e-3) << i;
        // Starting 4 % off means 48 pixels here and 60 for the ball camera, so a focal length that
        // was never fitted would miss the limit of 15.
        EXPECT_NEAR(o.mainFocal, 1200, 15);
        EXPECT_NEAR(o.ballFocal, 1500, 15);
        // Each parameter comes back from its own place, and the norm residual keeps R's
        // quaternion a unit one.
        for (double c : o.fixedCoefficients) EXPECT_EQ(c, 0);
        EXPECT_NEAR(o.qNorm, 1, 1e-6);
    }
    // Option bits 2 and 3 keep both focal lengths where they started.
    testing::internal::CaptureStdout();
    Outcome fixed = calibrate(rig, 3, 1.04, 4 | 8);
    testing::internal::GetCapturedStdout();
    // A held focal length is not refitted, so it must equal its starting value, not merely lie
    // near it.
    EXPECT_DOUBLE_EQ(fixed.mainFocal, 1200 * 1.04);
    EXPECT_DOUBLE_EQ(fixed.ballFocal, 1500 * 1.04);
}

// The two runs differ in seed, focal error and options, so state leaking from one thread into the
// other would show up as a changed result.
TEST(TwoCamera, twoThreadsGiveTheSequentialResults) {
    testing::internal::CaptureStdout();
    Rig rig = trueRig();
    Outcome a = calibrate(rig, 5, 1.02, 0), b = calibrate(rig, 6, 0.98, 1);
    Outcome ta{}, tb{};
    // Each thread writes its own Outcome and only reads rig; the results are read after both
    // joins, so no lock is needed.
    std::thread t1([&] { ta = calibrate(rig, 5, 1.02, 0); });
    std::thread t2([&] { tb = calibrate(rig, 6, 0.98, 1); });
    t1.join();
    t2.join();
    testing::internal::GetCapturedStdout();
    // Compares bits, so a difference in the last digit of one element already fails.
    EXPECT_EQ(std::memcmp(a.R, ta.R, sizeof a.R), 0);
    EXPECT_EQ(std::memcmp(b.R, tb.R, sizeof b.R), 0);
    EXPECT_EQ(a.mainFocal, ta.mainFocal);
    EXPECT_EQ(b.ballFocal, tb.ballFocal);
    EXPECT_EQ(ta.ok, 1);
    EXPECT_EQ(tb.ok, 1);
}

TEST(TwoCamera, screensCapacityPosesAndStageMaps) {
    testing::internal::CaptureStdout();
    TwoCameraCalibration cal;
    std::memset(&cal, 0, sizeof cal);
    SphereBallCalibrationCreate(&cal, 101, 10, 2000, 1000, 1920, 1080, 318, 1500);
    EXPECT_EQ(cal.screens, nullptr);
    EXPECT_EQ(cal.count, 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "The total number of screens exceeds 100. Failed to create"),
              std::string::npos);
    testing::internal::CaptureStdout();
    // 100 screens is the largest count accepted; each one holds up to three pairs.
    SphereBallCalibrationCreate(&cal, 100, 3, 2000, 1000, 1920, 1080, 318, 1500);
    ASSERT_EQ(cal.count, 100);
    const int32_t x[5] = {1, 2, 3, 4, 5};
    ScreenSetPoints(&cal, x, x, x, x, 7, 5, 0, 0);
    EXPECT_EQ(cal.screens[7].storedPairs, 3);  // the capacity
    const Rotation& q = *cal.screens[7].screenRotation;
    EXPECT_DOUBLE_EQ(q.qw, 1);
    EXPECT_DOUBLE_EQ(q.qx, 0);
    // Valid indices are 0 to 99, so 100 is the first one outside.
    ScreenSetPoints(&cal, x, x, x, x, 100, 5, 0.1, 0.2);  // out of range: nothing
    ScreenSetPoints(&cal, x, x, x, x, 8, 0, 0.1, 0.2);    // no pairs: nothing
    // Still 0 and not 0.1: a call with zero pairs returns before it sets the pose.
    EXPECT_EQ(cal.screens[8].screenRotation->alpha, 0);
    // A negative count is not "no pairs" in this form: the screen keeps none and takes its pose.
    ScreenSetPoints(&cal, x, x, x, x, 7, -1, 0.1, 0.2);
    EXPECT_EQ(cal.screens[7].storedPairs, 0);
    EXPECT_DOUBLE_EQ(cal.screens[7].screenRotation->alpha, 0.1);
    // Refills screen 7 after the negative count emptied it; the residual count below relies on its
    // three pairs.
    ScreenSetPoints(&cal, x, x, x, x, 7, 5, 0, 0);
    // Bits 0 and 4: stage 2 frees main cx and cy, bit 4 applied last.
    int32_t ok = ZVIVS_MultiCam_Sphere_Ball_Calibration_Compute(&cal, 2, 1 | 0x10);
    testing::internal::GetCapturedStdout();
    (void)ok;
    // Map indices are one less than parameter positions: s2[10] is position 11, the main focal
    // length. Bit 0 alone would leave s2[12] at -4; bit 4 turns it into 4.
    const int32_t* s2 = cal.screens[0].stageMaps[1];
    EXPECT_EQ(s2[0], 1);
    EXPECT_EQ(s2[10], 2);
    EXPECT_EQ(s2[11], 3);
    EXPECT_EQ(s2[12], 4);
    for (int p = 16; p < 20; ++p) EXPECT_EQ(cal.screens[0].stageMaps[0][p], p - 10);
    EXPECT_EQ(cal.screens[0].stageMaps[0][0], -1);
    // Screens without pairs contribute their two norm residuals only.
    EXPECT_EQ(cal.fit.residualCount, 3 * 3 + 100 * 2);
    CalibrationFreeScreens(&cal);
    EXPECT_EQ(cal.screens, nullptr);
}

TEST(TwoCamera, aComputationWithoutSolverLeavesThePointsInPixels) {
    TwoCameraCalibration cal;
    std::memset(&cal, 0, sizeof cal);
    GunBallCalibrationCreate(&cal, 2, 4, 1920, 1080, 1920, 1080, 1200, 1500);
    const int32_t x[2] = {100, 900}, y[2] = {200, 700}, u[2] = {300, 1500}, v[2] = {400, 1000};
    testing::internal::CaptureStdout();
    ScreenSetPointsGunBall(&cal, x, y, u, v, 0, 2, 0.1, 0.2);
    testing::internal::GetCapturedStdout();
    // A pool of this thread already exists, so the optimiser cannot be made.
    ASSERT_TRUE(TemporaryPoolCreate(9));
    EXPECT_EQ(GunBallCalibrationCompute(&cal, 5, 0), 0);
    // The pool belongs to this thread; left in place, it would make later calibrations on the
    // thread fail the same way.
    TemporaryPoolDestroy();
    EXPECT_EQ(cal.fit.failed, 1);
    const Screen& s = cal.screens[0];
    for (int i = 0; i < 2; ++i) {
        // A coordinate left relative to the image centre would read 100 - 960 = -860 here.
        EXPECT_DOUBLE_EQ(s.mainPoints[i].u, x[i]);
        EXPECT_DOUBLE_EQ(s.mainPoints[i].v, y[i]);
        EXPECT_DOUBLE_EQ(s.ballPoints[i].u, u[i]);
        EXPECT_DOUBLE_EQ(s.ballPoints[i].v, v[i]);
    }
    EXPECT_DOUBLE_EQ(cal.main.f, 1200);
    CalibrationFreeScreens(&cal);
}

TEST(TwoCamera, screenPoseIsPanAboutYThenTiltAboutX) {
    TwoCameraCalibration cal;
    std::memset(&cal, 0, sizeof cal);
    GunBallCalibrationCreate(&cal, 1, 2, 1920, 1080, 1920, 1080, 1200, 1500);
    const int32_t x[1] = {10};
    testing::internal::CaptureStdout();
    // Both angles are non-zero because the order of the two turns matters only then; with one at
    // zero, either order gives the same matrix.
    ScreenSetPointsGunBall(&cal, x, x, x, x, 0, 1, 0.6, -0.4);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "u[i] = 10  v[i] = 10  x[i] = 10  y[i] = 10\n");
    const Rotation& rk = *cal.screens[0].screenRotation;
    const Rotation expected = RotationCompose(RotationAboutY(0.6), RotationAboutX(-0.4));
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(rk.R[i], expected.R[i], 1e-12) << i;
    EXPECT_EQ(rk.alpha, 0.6);
    EXPECT_EQ(rk.beta, -0.4);
    CalibrationFreeScreens(&cal);
}

// In the maps a positive entry numbers a free parameter and a negative one marks it as held. With
// 0x1f all five bits are set, and bit 4 wins over bits 0 and 1: cy is 4 and c1 in stage 3 is -5.
TEST(TwoCamera, stageMapsFollowTheOptionBits) {
    // Positions 1 (ball f), 11-14 (main f, cx, cy, c1) in stages 2 and 3; -1 elsewhere.
    const struct {
        int32_t options;
        int32_t stage2[5];  // positions 1, 11, 12, 13, 14
        int32_t stage3[5];
    } cases[] = {
        {0, {1, 2, -1, -1, -1}, {1, 2, -1, -1, 5}},
        {1, {1, 2, 3, -4, -1}, {1, 2, 3, -4, 5}},
        {2, {1, 2, -1, -1, -1}, {1, 2, -1, -1, -5}},
        {4, {1, -2, -1, -1, -1}, {1, -2, -1, -1, 5}},
        {8, {-1, 2, -1, -1, -1}, {-1, 2, -1, -1, 5}},
        {0x10, {1, 2, 3, 4, -1}, {1, 2, 3, 4, -5}},
        {0x1f, {-1, -2, 3, 4, -1}, {-1, -2, 3, 4, -5}},
    };
    const int positions[5] = {1, 11, 12, 13, 14};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        TwoCameraCalibration cal;
        std::memset(&cal, 0, sizeof cal);
        // The screen gets no pairs; the expected maps depend on the option bits alone.
        GunBallCalibrationCreate(&cal, 1, 2, 1920, 1080, 1920, 1080, 1200, 1500);
        GunBallCalibrationCompute(&cal, 1, c.options);
        const Screen& s = cal.screens[0];
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(s.stageMaps[1][positions[k] - 1], c.stage2[k]) << positions[k];
            EXPECT_EQ(s.stageMaps[2][positions[k] - 1], c.stage3[k]) << positions[k];
        }
        for (int stage = 0; stage < 3; ++stage)
            for (int p = 17; p <= 20; ++p) EXPECT_EQ(s.stageMaps[stage][p - 1], p - 11);
        // With positions 1, 11 to 14 and 17 to 20 checked above, this covers 1 to 21 in stage 2.
        for (int p : {2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 16, 21})
            EXPECT_EQ(s.stageMaps[1][p - 1], -1) << p;
        CalibrationFreeScreens(&cal);
    }
}

}  // namespace
