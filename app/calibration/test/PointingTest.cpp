// PTZ pointing: the view-angle table, box centring, pixel transfer between poses, the two-camera
// box location and the polynomial fit of the zoom models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/calibration/PtzPointing.h"

using namespace Calib;

namespace {

constexpr double kPi = 3.14159265358979323846;

SingleBallLocator locator(double fov) {
    static CameraModel camera;
    camera = CreatePerspectiveCamera(1920, 1080, 0);
    SingleBallLocator l;
    std::memset(&l, 0, sizeof l);
    l.camera = &camera;
    l.width = 1920, l.height = 1080, l.cx = 960, l.cy = 540;
    l.zoom = fov;
    return l;
}

TEST(Pointing, viewAngleTable) {
    SingleBallLocator l = locator(1);
    EXPECT_EQ(ZoomToFov(&l, 0.5), 0.5);
    EXPECT_EQ(ZoomToFov(&l, 0), kMinFov);
    l.tableLen = 2;
    l.keys[0] = 2, l.values[0] = 0.5;  // unsorted: sorted in place by the first lookup
    l.keys[1] = 1, l.values[1] = 1.0;
    EXPECT_DOUBLE_EQ(ZoomToFov(&l, 1.5), 0.75);
    EXPECT_EQ(l.keys[0], 1);
    EXPECT_EQ(l.values[0], 1.0);
    EXPECT_DOUBLE_EQ(ZoomToFov(&l, 4), 1.0);
    EXPECT_DOUBLE_EQ(ZoomToFov(&l, 0.5), 0.5);
    // Repeated keys take the table's value instead of dividing by their difference.
    l.tableLen = 3;
    l.keys[2] = 2, l.values[2] = 0.25;
    EXPECT_TRUE(std::isfinite(ZoomToFov(&l, 2)));
    l.tableLen = 250;  // at most the 100 entries
    EXPECT_TRUE(std::isfinite(ZoomToFov(&l, 1.5)));
    // A zero key takes its value instead of scaling by it.
    l.tableLen = 2;
    l.keys[0] = 0, l.values[0] = 0.9;
    l.keys[1] = 2, l.values[1] = 0.5;
    EXPECT_EQ(ZoomToFov(&l, 0), 0.9);
    EXPECT_DOUBLE_EQ(ZoomToFov(&l, 1), 0.7);
}

TEST(Pointing, locatorWithoutCameraLeavesItsTargets) {
    SingleBallLocator l = locator(1.0);
    l.camera = nullptr;  // the main-sensor locator
    l.targetPan = 1, l.targetTilt = 2, l.targetZoom = 3;
    const int32_t x[2] = {100, 300}, y[2] = {100, 200};
    EXPECT_EQ(BallBoxToPtz(&l, x, y, 0.5), 0);
    EXPECT_EQ(l.targetPan, 1);
    EXPECT_EQ(l.targetTilt, 2);
    EXPECT_EQ(l.targetZoom, 3);
}

// A pixel carried from one pose and zoom to another still looks along the same world direction,
// and carrying it back gives the pixel again.
TEST(Pointing, transferBetweenPosesKeepsTheWorldDirection) {
    struct Case {
        double p1, t1, z1, p2, t2, z2, u, v;
    };
    const Case cases[] = {
        {0.3, 0.2, 1.0, 0.5, -0.15, 0.6, 700, 400},
        {5.9, -0.3, 0.8, 0.1, 0.25, 1.2, 1200, 800},
        {1.2, 0.4, 0.5, 1.0, 0.5, 0.5, 960, 540},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p1);
        SingleBallLocator l = locator(1.0);
        double u = c.u, v = c.v;
        ASSERT_EQ(BallPixelTransfer(&l, c.p1, c.p2, c.t1, c.t2, c.z1, c.z2, &u, &v), 0);
        Ray from = PixelToPtzRay(1920, 1080, c.u, c.v, c.p1, c.t1, c.z1);
        Ray to = PixelToPtzRay(1920, 1080, u, v, c.p2, c.t2, c.z2);
        EXPECT_NEAR(to.x, from.x, 1e-9);
        EXPECT_NEAR(to.y, from.y, 1e-9);
        EXPECT_NEAR(to.z, from.z, 1e-9);
        ASSERT_EQ(BallPixelTransfer(&l, c.p2, c.p1, c.t2, c.t1, c.z2, c.z1, &u, &v), 0);
        EXPECT_NEAR(u, c.u, 1e-6);
        EXPECT_NEAR(v, c.v, 1e-6);
    }
}

TEST(Pointing, boxCentringAndTransfer) {
    SingleBallLocator l = locator(1.0);
    const int32_t cx[2] = {860, 1060}, cy[2] = {490, 590};
    ASSERT_EQ(BallBoxToPtz(&l, cx, cy, 0.5), 1);
    EXPECT_NEAR(l.targetPan, 0, 1e-12);
    EXPECT_NEAR(l.targetTilt, 0, 1e-12);
    EXPECT_NEAR(l.targetZoom, std::min(1920 * 0.5 / 200, 1080 * 0.5 / 100), 1e-12);
    // Kept pose for a centred box elsewhere; a box to one side turns the ball by its angle.
    l.pan = 1.0, l.tilt = 0.3;
    ASSERT_EQ(BallBoxToPtz(&l, cx, cy, 0.5), 1);
    EXPECT_NEAR(l.targetPan, 1.0, 1e-12);
    EXPECT_NEAR(l.targetTilt, 0.3, 1e-12);
    l.pan = l.tilt = 0;
    const int32_t side[2] = {1500, 1500}, mid[2] = {540, 540};
    double zoomBefore = l.targetZoom;
    ASSERT_EQ(BallBoxToPtz(&l, side, mid, 0.5), 1);
    double F = 1920 / (2 * std::tan(0.5));
    EXPECT_NEAR(l.targetPan, 2 * kPi - std::atan(540 / F), 1e-12);  // to the right: pan goes down
    EXPECT_EQ(l.targetZoom, zoomBefore);                            // a box without width keeps it
    // Transfer between identical poses gives the pixel back; a point behind the second view fails.
    double u = 300, v = 200;
    EXPECT_EQ(BallPixelTransfer(&l, 0.4, 0.4, 0.1, 0.1, 1.0, 1.0, &u, &v), 0);
    EXPECT_NEAR(u, 300, 1e-9);
    EXPECT_NEAR(v, 200, 1e-9);
    u = 960, v = 540;
    EXPECT_EQ(BallPixelTransfer(&l, 0, kPi, 0, 0, 1.0, 1.0, &u, &v), -1);
    EXPECT_EQ(u, -1);
    EXPECT_EQ(v, -1);
    // Turning by the angle of a pixel brings it to the centre.
    u = 1500, v = 540;
    EXPECT_EQ(BallPixelTransfer(&l, 0, 2 * kPi - std::atan(540 / F), 0, 0, 1.0, 1.0, &u, &v), 0);
    EXPECT_NEAR(u, 960, 1e-6);
    EXPECT_NEAR(v, 540, 1e-6);
}

TEST(Pointing, calibratedPairBoxLocation) {
    TwoCameraCalibration cal;
    std::memset(&cal, 0, sizeof cal);
    GunBallCalibrationCreate(&cal, 1, 4, 1920, 1080, 1920, 1080, 1000, 1000);
    // Identical cameras on one axis: a centred main box gives pan 0, tilt 0 and zoom 1/fill.
    const int32_t x[2] = {480, 1440}, y[2] = {270, 810};
    double pan = 9, tilt = 0, zoom = 0;
    testing::internal::CaptureStdout();
    ASSERT_EQ(GunBallBoxToPtz(&cal, x, y, &pan, &tilt, &zoom, 0.5), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("z_width = "), std::string::npos);
    EXPECT_NEAR(pan, 0, 1e-12);
    EXPECT_NEAR(tilt, 0, 1e-12);
    EXPECT_NEAR(zoom, 0.5 * 2, 1e-9);
    // The gun-ball form turns the centre ray by the tilt it is given; the sphere-ball form does
    // not.
    tilt = 0.2;
    testing::internal::CaptureStdout();
    ASSERT_EQ(GunBallBoxToPtz(&cal, x, y, &pan, &tilt, &zoom, 0.5), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(pan, 0, 1e-12);
    EXPECT_NEAR(tilt, 0.2, 1e-12);
    tilt = 0.2;
    ASSERT_EQ(SphereBallBoxToPtz(&cal, x, y, &pan, &tilt, &zoom, 0.5), 0);
    EXPECT_NEAR(tilt, 0, 1e-12);
    // A box given corner-first in either axis locates like the same box in order.
    const int32_t ox[2] = {300, 1100}, oy[2] = {200, 700};
    double wantPan = 0, wantTilt = 0, wantZoom = 0;
    ASSERT_EQ(SphereBallBoxToPtz(&cal, ox, oy, &wantPan, &wantTilt, &wantZoom, 0.5), 0);
    const int32_t rx[2] = {1100, 300}, ry[2] = {700, 200};
    const int32_t* orders[][2] = {{rx, oy}, {ox, ry}, {rx, ry}};
    for (const auto& o : orders) {
        pan = tilt = zoom = 0;
        ASSERT_EQ(SphereBallBoxToPtz(&cal, o[0], o[1], &pan, &tilt, &zoom, 0.5), 0);
        EXPECT_DOUBLE_EQ(pan, wantPan);
        EXPECT_DOUBLE_EQ(tilt, wantTilt);
        EXPECT_DOUBLE_EQ(zoom, wantZoom);
    }
    zoom = 7;
    const int32_t flat[2] = {600, 600};
    ASSERT_EQ(SphereBallBoxToPtz(&cal, flat, y, &pan, &tilt, &zoom, 0.5), 0);
    EXPECT_EQ(zoom, 7);  // a degenerate box leaves the zoom
    ASSERT_EQ(SphereBallBoxToPtz(&cal, x, flat, &pan, &tilt, &zoom, 0.5), 0);
    EXPECT_EQ(zoom, 7);  // of no height as of no width
    TwoCameraCalibration none;
    std::memset(&none, 0, sizeof none);
    EXPECT_EQ(SphereBallBoxToPtz(&none, x, y, &pan, &tilt, &zoom, 0.5), -1);
    CalibrationFreeScreens(&cal);
}

// The roll turns the camera ray about the optical axis before the pose: rolled half a turn, a
// box to the right lies to the left. Halves of an odd image size are integer halves.
TEST(Pointing, rollAndIntegerHalves) {
    SingleBallLocator l = locator(1.0);
    l.roll = kPi;
    const int32_t side[2] = {1500, 1500}, mid[2] = {540, 540};
    ASSERT_EQ(BallBoxToPtz(&l, side, mid, 0.5), 1);
    const double F = 1920 / (2 * std::tan(0.5));
    EXPECT_NEAR(l.targetPan, std::atan(540 / F), 1e-12);
    EXPECT_NEAR(l.targetTilt, 0, 1e-12);

    Ray axis = PixelToPtzRay(1921, 1081, 960, 540, 0, 0, 1.0);
    EXPECT_EQ(axis.x, 0);
    EXPECT_EQ(axis.y, 0);
    EXPECT_EQ(axis.z, 1);
    SingleBallLocator odd = locator(1.0);
    odd.width = 1921, odd.height = 1081;
    double u = 960, v = 540;  // the centre stays the centre at another zoom
    ASSERT_EQ(BallPixelTransfer(&odd, 0.7, 0.7, 0.2, 0.2, 1.0, 0.4, &u, &v), 0);
    EXPECT_NEAR(u, 960, 1e-9);
    EXPECT_NEAR(v, 540, 1e-9);
}

// A box off the main camera's centre: the ball turns so that its axis looks along the box
// centre's direction, and the zoom makes the box's corners, seen by the ball in that pose, fill
// the given share of its image (a wide box by its width, a tall one by its height).
TEST(Pointing, calibratedPairOffCentreBox) {
    TwoCameraCalibration cal;
    std::memset(&cal, 0, sizeof cal);
    GunBallCalibrationCreate(&cal, 1, 4, 1920, 1080, 1920, 1080, 1000, 1000);
    CameraModel* main = cal.fit.screens[0]->main;
    auto baseRay = [&](double u, double v) {
        ImagePoint p = {};
        p.u = u, p.v = v;
        Ray r = RotationApply(cal.R, main->pixelToRay(main, &p));
        return GetUnitRay(r);
    };
    const struct {
        int32_t x[2], y[2];
    } boxes[] = {{{1600, 1200}, {300, 700}}, {{1700, 900}, {150, 250}}};
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.x[1]);
        double pan = 0, tilt = 0, zoom = 0;
        ASSERT_EQ(SphereBallBoxToPtz(&cal, box.x, box.y, &pan, &tilt, &zoom, 0.8), 0);
        const double minX = std::min(box.x[0], box.x[1]), maxX = std::max(box.x[0], box.x[1]);
        const double minY = std::min(box.y[0], box.y[1]), maxY = std::max(box.y[0], box.y[1]);
        const Ray centre = baseRay((minX + maxX) / 2, (minY + maxY) / 2);
        const Ray look = RotationApply(RotationCompose(RotationAboutY(pan), RotationAboutX(tilt)),
                                       MakeRay(0, 0, 1));
        EXPECT_NEAR(look.x, centre.x, 1e-12);
        EXPECT_NEAR(look.y, centre.y, 1e-12);
        EXPECT_NEAR(look.z, centre.z, 1e-12);
        const Rotation seen = RotationCompose(RotationAboutX(-tilt), RotationAboutY(-pan));
        double pu[2], pv[2];
        const double corners[2][2] = {{minX, minY}, {maxX, maxY}};
        for (int k = 0; k < 2; ++k) {
            const Ray c = RotationApply(seen, baseRay(corners[k][0], corners[k][1]));
            pu[k] = cal.ball.f * c.x / c.z + cal.ball.cx;
            pv[k] = cal.ball.f * c.y / c.z + cal.ball.cy;
        }
        const double want = 0.8 * std::min(std::fabs(cal.ball.width / (pu[1] - pu[0])),
                                           std::fabs(cal.ball.height / (pv[1] - pv[0])));
        EXPECT_NEAR(zoom, want, 1e-9);
    }
    CalibrationFreeScreens(&cal);
}

TEST(Pointing, polynomialFit) {
    const double x[5] = {-1, 0, 1, 2, 3.5};
    double y[5];
    for (int i = 0; i < 5; ++i) y[i] = 1 + 2 * x[i] + 3 * x[i] * x[i];
    double c[5] = {0, 0, 0, 7, 7};
    ASSERT_EQ(PolynomialFit(x, y, 5, 3, c), 0);
    EXPECT_NEAR(c[0], 1, 1e-9);
    EXPECT_NEAR(c[1], 2, 1e-9);
    EXPECT_NEAR(c[2], 3, 1e-9);
    EXPECT_EQ(c[3], 7);  // only the K coefficients are written
    // K = 2 fits a line, and leaves the third place alone.
    double line[5];
    for (int i = 0; i < 5; ++i) line[i] = 4 - 0.5 * x[i];
    double l[3] = {0, 0, 9};
    ASSERT_EQ(PolynomialFit(x, line, 5, 2, l), 0);
    EXPECT_NEAR(l[0], 4, 1e-12);
    EXPECT_NEAR(l[1], -0.5, 1e-12);
    EXPECT_EQ(l[2], 9);
    // All samples at 0: a zero pivot, and the coefficients are not written.
    const double zeros[3] = {0, 0, 0};
    double keep[3] = {7, 7, 7};
    EXPECT_EQ(PolynomialFit(zeros, y, 3, 3, keep), -1);
    EXPECT_EQ(keep[0], 7);
    EXPECT_EQ(PolynomialFit(x, y, 5, 4, keep), -1);
    EXPECT_EQ(PolynomialFit(x, y, 0, 3, keep), -1);  // no point
    EXPECT_EQ(keep[0], 7);
}

}  // namespace
