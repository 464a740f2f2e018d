// Rays, rotations and the five camera models; the models' Jacobians against central differences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/calibration/CameraGeometry.h"

using namespace Calib;

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(Geometry, rayAnglesFollowTheConvention) {
    struct {
        double x, y, z, pan, tilt;
    } cases[] = {{0, 0, 1, kPi / 2, kPi / 2},
                 {1, 0, 0, kPi, kPi / 2},
                 {0, 0, -1, 3 * kPi / 2, kPi / 2},
                 {0, 1, 0, 0, 0},
                 {-1, 0, 0, 0, kPi / 2}};
    for (const auto& c : cases) {
        Ray r = MakeRay(c.x, c.y, c.z);
        RaySetAngle(&r);
        EXPECT_NEAR(r.pan, c.pan, 1e-12) << c.x << c.y << c.z;
        EXPECT_NEAR(r.tilt, c.tilt, 1e-12);
    }
    Ray axis = RayFromAngles(kPi / 2, kPi / 2);
    EXPECT_NEAR(axis.x, 0, 1e-15);
    EXPECT_NEAR(axis.y, 0, 1e-15);
    EXPECT_NEAR(axis.z, 1, 1e-15);
    for (double p : {0.3, 1.7, 3.5, 5.9})
        for (double t : {0.2, 1.0, 2.9}) {
            Ray r = RayFromAngles(p, t);
            RaySetAngle(&r);
            EXPECT_NEAR(r.pan, p, 1e-9);
            EXPECT_NEAR(r.tilt, t, 1e-9);
        }
    // a ray 1e-4 rad off the y axis still has its pan; only sin(tilt) below 1e-7 (here 5e-8) gives
    // pan 0
    for (double p : {0.7, 4.0}) {
        Ray r = RayFromAngles(p, 1e-4);
        RaySetAngle(&r);
        EXPECT_NEAR(r.pan, p, 1e-6);
        r = RayFromAngles(p, 5e-8);
        RaySetAngle(&r);
        EXPECT_EQ(r.pan, 0);
    }
    Ray tiny = GetUnitRay(MakeRay(1e-8, 0, 0));
    EXPECT_EQ(tiny.degenerate, 1);
    EXPECT_EQ(tiny.x, 0);
    EXPECT_DOUBLE_EQ(tiny.length, 1e-8);  // the measured length stays for the caller
}

TEST(Geometry, rotationsAndQuaternions) {
    Rotation r = RotationIdentity();
    r.qw = 2;
    RotationUpdateMatrix(&r);
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(r.R[i], i % 4 == 0 ? 1 : 0);
    EXPECT_EQ(r.qw, 2);
    for (double a : {-2.0, -0.5, 0.4, 2.0}) {
        Rotation y = RotationAboutY(a);
        double q[4];
        QuaternionFromMatrix(y, q);
        EXPECT_NEAR(q[0], std::cos(a / 2), 1e-12);
        EXPECT_NEAR(q[1], 0, 1e-12);
        EXPECT_NEAR(q[2], -std::sin(a / 2), 1e-12);
        EXPECT_NEAR(q[3], 0, 1e-12);
        // The stored quaternions give the tabled matrices.
        for (Rotation e : {RotationAboutX(a), RotationAboutY(a), RotationAboutZ(a)}) {
            Rotation m = e;
            RotationUpdateMatrix(&m);
            for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.R[i], e.R[i], 1e-12);
        }
    }
    // Rotations past 2 pi/3 take the diagonal branches (largest element first, second, third)
    // and still give back their matrices.
    // The axes lean off x, y and z so that every off-diagonal element counts.
    const double axes[3][3] = {{0.93, 0.3, 0.2}, {0.3, 0.93, 0.2}, {0.2, 0.3, 0.93}};
    for (int b = 0; b < 3; ++b) {
        const double* n = axes[b];
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        Rotation big = RotationIdentity();
        const double half = std::sin(2.9 / 2) / len;
        big.qx = n[0] * half, big.qy = n[1] * half, big.qz = n[2] * half;
        big.qw = std::cos(2.9 / 2);
        RotationUpdateMatrix(&big);
        ASSERT_LT(big.R[0] + big.R[4] + big.R[8], 0) << b;
        ASSERT_EQ(big.R[4 * b], std::max(big.R[0], std::max(big.R[4], big.R[8]))) << b;
        double q[4];
        QuaternionFromMatrix(big, q);
        Rotation back = RotationIdentity();
        back.qw = q[0], back.qx = q[1], back.qy = q[2], back.qz = q[3];
        RotationUpdateMatrix(&back);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(back.R[i], big.R[i], 1e-12) << b << "," << i;
    }
}

TEST(Geometry, derivativeOfTheRotatedVector) {
    Rotation r = RotationIdentity();
    r.qx = 0.1, r.qy = -0.3, r.qz = 0.2, r.qw = 0.9;
    Ray v = MakeRay(0.3, -0.5, 0.8);
    RotationDerivative(&r, v);
    // The formula is that of the unnormalised matrix (the fit keeps |q| = 1 by its own residual).
    auto rawApply = [&](const double q[4], double out[3]) {
        double x = q[0], y = q[1], z = q[2], w = q[3];
        const double R[9] = {
            1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
            2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
            2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
        for (int i = 0; i < 3; ++i)
            out[i] = R[3 * i] * v.x + R[3 * i + 1] * v.y + R[3 * i + 2] * v.z;
    };
    for (int c = 0; c < 4; ++c) {
        double qp[4] = {r.qx, r.qy, r.qz, r.qw}, qm[4] = {r.qx, r.qy, r.qz, r.qw}, a[3], b[3];
        qp[c] += 1e-6;
        qm[c] -= 1e-6;
        rawApply(qp, a);
        rawApply(qm, b);
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(r.dRv[3 * c + j], (a[j] - b[j]) / 2e-6, 1e-7) << c << j;
    }
}

TEST(Geometry, perspectiveFisheyeAndPanoramaModels) {
    CameraModel p = CreatePerspectiveCamera(1920, 1080, 1000);
    ImagePoint centre = {};
    centre.u = 960, centre.v = 540;
    Ray r = p.pixelToRay(&p, &centre);
    EXPECT_NEAR(r.x, 0, 1e-15);
    EXPECT_NEAR(r.z, 1, 1e-15);
    Ray behind = MakeRay(0, 0, -1);
    ImagePoint none = p.rayToPixel(&p, &behind);
    EXPECT_EQ(none.u, -1);
    EXPECT_EQ(none.v, -1);
    // Nearly in the image plane (z below 0.001) is not imaged either; z of 0.001 is.
    for (double z : {0.0009, 0.001}) {
        Ray grazing = MakeRay(0.3, 0.2, z);
        ImagePoint g = p.rayToPixel(&p, &grazing);
        if (z < 0.001) {
            EXPECT_EQ(g.u, -1);
            EXPECT_EQ(g.v, -1);
        } else {
            EXPECT_NEAR(g.u, 1000 * 0.3 / z + 960, 1e-6);
        }
    }
    // Round trips through both polynomial models.
    CameraModel f = CreateFisheyeCamera(1920, 1080, 700);
    for (CameraModel* m : {&p, &f}) {
        ImagePoint q = {};
        q.u = 1500, q.v = 200;
        Ray d = m->pixelToRay(m, &q);
        ImagePoint back = m->rayToPixel(m, &d);
        EXPECT_NEAR(back.u, 1500, 1e-9);
        EXPECT_NEAR(back.v, 200, 1e-9);
        Ray axisRay = MakeRay(0, 0, 1);
        ImagePoint a = m->rayToPixel(m, &axisRay);
        EXPECT_EQ(a.u, 960);
        EXPECT_EQ(a.v, 540);
    }
    // The fisheye centre pixel looks along the axis.
    Ray fc = f.pixelToRay(&f, &centre);
    EXPECT_EQ(fc.degenerate, 0);
    EXPECT_NEAR(fc.z, 1, 1e-15);
    EXPECT_EQ(fc.length, 1);
    CameraModel pano = CreatePanoramaCamera(10000);
    EXPECT_EQ(pano.width, 62828);
    EXPECT_EQ(pano.height, 31414);
    EXPECT_EQ(pano.cx, 31414);
    EXPECT_EQ(pano.cy, 15707);
    CameraModel small = CreatePanoramaCamera(5);
    EXPECT_EQ(small.pixelToRay, nullptr);
    EXPECT_EQ(small.width, 0);
    CameraModel sphere = CreateSphereCamera(2000, 1000, 318);
    ImagePoint sp = {};
    sp.u = 1200, sp.v = 300;
    Ray sr = sphere.pixelToRay(&sphere, &sp);
    ImagePoint sb = sphere.rayToPixel(&sphere, &sr);
    EXPECT_NEAR(sb.u, 1200, 1e-9);
    EXPECT_NEAR(sb.v, 300, 1e-9);
}

// The distortion polynomial on the way to the image, and the fields the models leave for the
// callers (offsets, scale, angles, size).
TEST(Geometry, distortionAndTheFieldsModelsFill) {
    CameraModel p = CreatePerspectiveCamera(1920, 1080, 1000);
    p.d[0] = 0.1;
    p.d[1] = -0.05;
    Ray ray = MakeRay(0.3, 0.2, 1);
    ImagePoint q = p.rayToPixel(&p, &ray);
    const double rho = std::sqrt(300.0 * 300 + 200.0 * 200), t = rho / 1000;
    const double rd = 1000 * (t + 0.1 * t * t - 0.05 * t * t * t);
    EXPECT_NEAR(q.sr, rho, 1e-9);
    EXPECT_NEAR(q.r, rd, 1e-9);
    EXPECT_NEAR(q.s, rho / rd, 1e-12);
    EXPECT_NEAR(q.u, 960 + 300 * rd / rho, 1e-9);
    EXPECT_NEAR(q.v, 540 + 200 * rd / rho, 1e-9);

    // Every coefficient counts in the undistortion, also one of exactly 1.
    CameraModel u = CreatePerspectiveCamera(1920, 1080, 1000);
    u.c[0] = 1;
    ImagePoint up = {};
    up.u = 1500, up.v = 540;
    Ray ur = u.pixelToRay(&u, &up);
    EXPECT_DOUBLE_EQ(up.s, 1.54);
    EXPECT_NEAR(ur.x / ur.z, 540 * 1.54 / 1000, 1e-12);

    // A fisheye ray off the axis but shorter than 1e-6 does not image.
    CameraModel f = CreateFisheyeCamera(1920, 1080, 700);
    Ray shortRay = MakeRay(5e-7, 0, 0);
    ImagePoint none = f.rayToPixel(&f, &shortRay);
    EXPECT_EQ(none.u, -1);
    EXPECT_EQ(none.v, -1);

    // The sphere model leaves the angles in the caller's ray.
    CameraModel sphere = CreateSphereCamera(2000, 1000, 318);
    Ray s = MakeRay(0, 0, 2);
    sphere.rayToPixel(&sphere, &s);
    EXPECT_NEAR(s.pan, kPi / 2, 1e-12);
    EXPECT_NEAR(s.tilt, kPi / 2, 1e-12);

    // The panorama model's offsets are the pixel itself.
    CameraModel pano = CreatePanoramaCamera(100);
    ImagePoint pp = {};
    pp.u = 12, pp.v = 9;
    pano.pixelToRay(&pano, &pp);
    EXPECT_EQ(pp.du, 12);
    EXPECT_EQ(pp.ex, 12);
    EXPECT_EQ(pp.dv, 9);
    EXPECT_EQ(pp.ey, 9);

    CameraModel pt = CreatePointCamera(1.6, 2.7, 3);
    EXPECT_EQ(pt.width, 3);
    EXPECT_EQ(pt.height, 5);
    EXPECT_EQ(pt.rayToPixel, nullptr);
}

// Central differences of a model's ray over its parameters (f, cx, cy, c1..c7).
void checkJacobian(CameraModel cam, double u, double v, int columns, double tol) {
    // In the fit's units (thousands of pixels), with a principal point near the points.
    if (cam.cx > 10) cam.cx /= 1000, cam.cy /= 1000;
    ImagePoint p = {};
    p.u = u, p.v = v;
    cam.pixelToRay(&cam, &p);
    cam.jacobian(&cam, &p);
    for (int col = 0; col < columns; ++col) {
        auto rayWith = [&](double delta) {
            CameraModel c = cam;
            double* param = col == 0 ? &c.f : col == 1 ? &c.cx : col == 2 ? &c.cy : &c.c[col - 3];
            *param += delta;
            ImagePoint q = {};
            q.u = u, q.v = v;
            return c.pixelToRay(&c, &q);
        };
        const double h = 1e-6;
        Ray a = rayWith(h), b = rayWith(-h);
        const double num[3] = {(a.x - b.x) / (2 * h), (a.y - b.y) / (2 * h), (a.z - b.z) / (2 * h)};
        for (int row = 0; row < 3; ++row)
            EXPECT_NEAR(cam.J[row][col], num[row], tol) << "column " << col;
    }
}

TEST(Geometry, jacobiansMatchDifferences) {
    // With zero coefficients, the focal column holds ex, ey fixed as the models define it.
    checkJacobian(CreatePerspectiveCamera(1920, 1080, 1.2), 1.4, 0.2, 10, 1e-6);
    checkJacobian(CreateFisheyeCamera(1920, 1080, 0.9), 1.3, 0.3, 10, 1e-6);
    checkJacobian(CreateSphereCamera(2000, 1000, 0.4), 1.2, 0.3, 10, 1e-6);
    CameraModel pano = CreatePanoramaCamera(10);
    checkJacobian(pano, 12, 9, 1, 1e-6);
    // The point camera: derivatives by its position.
    CameraModel pt = CreatePointCamera(1, 2, 3);
    ImagePoint p = {};
    p.ex = 4, p.ey = -1, p.ez = 7;
    pt.pixelToRay(&pt, &p);
    pt.jacobian(&pt, &p);
    for (int col = 0; col < 3; ++col) {
        auto rayWith = [&](double d) {
            CameraModel c = pt;
            (col == 0 ? c.f : col == 1 ? c.cx : c.cy) += d;
            ImagePoint q = p;
            return c.pixelToRay(&c, &q);
        };
        Ray a = rayWith(1e-6), b = rayWith(-1e-6);
        EXPECT_NEAR(pt.J[0][col], (a.x - b.x) / 2e-6, 1e-7);
        EXPECT_NEAR(pt.J[1][col], (a.y - b.y) / 2e-6, 1e-7);
        EXPECT_NEAR(pt.J[2][col], (a.z - b.z) / 2e-6, 1e-7);
    }
    // A point where the camera stands (closer than the ray's 1e-6) has a degenerate ray and no
    // derivatives.
    p.ex = 1 + 5e-7, p.ey = 2, p.ez = 3;
    EXPECT_EQ(1, pt.pixelToRay(&pt, &p).degenerate);
    pt.jacobian(&pt, &p);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 12; ++j) EXPECT_EQ(0.0, pt.J[i][j]) << i << "," << j;
}

TEST(Geometry, distortionCoefficientsInTheJacobian) {
    // With a coefficient, the columns of cx, cy and c1..c3 follow the undistortion.
    CameraModel p = CreatePerspectiveCamera(1920, 1080, 1.0);
    p.c[0] = 0.05;
    p.c[1] = -0.02;
    p.cx = 0.96, p.cy = 0.54;
    ImagePoint q = {};
    q.u = 1.5, q.v = 0.2;
    p.pixelToRay(&p, &q);
    p.jacobian(&p, &q);
    for (int col = 1; col < 6; ++col) {
        auto rayWith = [&](double d) {
            CameraModel c = p;
            (col == 1 ? c.cx : col == 2 ? c.cy : c.c[col - 3]) += d;
            ImagePoint r = {};
            r.u = 1.5, r.v = 0.2;
            return c.pixelToRay(&c, &r);
        };
        Ray a = rayWith(1e-6), b = rayWith(-1e-6);
        EXPECT_NEAR(p.J[0][col], (a.x - b.x) / 2e-6, 1e-6) << col;
        EXPECT_NEAR(p.J[1][col], (a.y - b.y) / 2e-6, 1e-6) << col;
        EXPECT_NEAR(p.J[2][col], (a.z - b.z) / 2e-6, 1e-6) << col;
    }
}

}  // namespace
