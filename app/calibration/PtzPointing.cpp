/*
 * Turns pixels into directions in the ball's base frame and those directions into pan, tilt and
 * zoom. Two paths meet in BallAnglesOfRay: boxToPtz starts from a main-camera box and the
 * calibrated rotation, BallBoxToPtz from the ball's own image and the pose held in the locator.
 * ZoomToFov sorts the locator's table in place, and FocalOfFov turns its result into the pinhole
 * scale. BallPixelTransfer takes a pixel out of one view and projects it into another.
 * PolynomialFit uses none of this state.
 */
#include "app/calibration/PtzPointing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/calibration/CalibSupport.h"

namespace Calib {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Takes lens directions to the ball base. PixelToPtzRay applies this rotation and
// BallPixelTransfer applies its inverse, so both depend on the same order of pan and tilt.
Rotation ballPose(double pan, double tilt) {
    return RotationCompose(RotationAboutY(pan), RotationAboutX(tilt));
}

// The main camera's ray of a pixel, rotated into the ball base by R.
Ray mainRayInBase(TwoCameraCalibration* cal, double u, double v) {
    ImagePoint p = {};
    p.u = u;
    p.v = v;
    CameraModel* main = cal->fit.screens[0]->main;
    return RotationApply(cal->R, main->pixelToRay(main, &p));
}

// Projection of a base direction into the ball at (pan, tilt) and zoom 1.
void projectIntoBall(const CameraModel& ball, const Ray& b, double pan, double tilt, double* u,
                     double* v) {
    // The inverse pose written out: pan is undone about Y first, then tilt about X, and the
    // pinhole division follows.
    double ax = std::cos(pan) * b.x + std::sin(pan) * b.z;
    double az = std::cos(pan) * b.z - std::sin(pan) * b.x;
    double cy = std::cos(tilt) * b.y - std::sin(tilt) * az;
    double cz = std::cos(tilt) * az + std::sin(tilt) * b.y;
    *u = ball.f * ax / cz + ball.cx;
    *v = ball.f * cy / cz + ball.cy;
}

// The centre of the box gives pan and tilt; its two corners, projected into the ball already
// turned to that pose, give the zoom. The angles must therefore be written before the corners are
// projected.
int32_t boxToPtz(TwoCameraCalibration* cal, const int32_t x[2], const int32_t y[2], double* pan,
                 double* tilt, double* zoom, double fill, bool gunBall) {
    if (cal == nullptr || cal->count < 1 || cal->screens == nullptr || x == nullptr ||
        y == nullptr || pan == nullptr || tilt == nullptr || zoom == nullptr)
        return -1;
    CameraModel* main = cal->fit.screens[0]->main;
    if (main->pixelToRay == nullptr) return -1;
    double minX = std::min(x[0], x[1]), maxX = std::max(x[0], x[1]);
    double minY = std::min(y[0], y[1]), maxY = std::max(y[0], y[1]);
    ImagePoint c = {};
    c.u = (minX + maxX) * 0.5;
    c.v = (minY + maxY) * 0.5;
    Ray m = main->pixelToRay(main, &c);
    // For a gun ball, *tilt is an input as well: it turns the main camera's ray about X before R
    // is applied, and is overwritten by the result below.
    if (gunBall) m = RotationApply(RotationAboutX(*tilt), m);
    Ray b = RotationApply(cal->R, m);
    RaySetAngle(&b);
    BallAnglesOfRay(b, pan, tilt);
    // A box without width or height still aims the ball, but leaves *zoom as the caller set it.
    if (x[0] == x[1] || y[0] == y[1]) return 0;
    double u0, v0, u1, v1;
    projectIntoBall(cal->ball, mainRayInBase(cal, minX, minY), *pan, *tilt, &u0, &v0);
    projectIntoBall(cal->ball, mainRayInBase(cal, maxX, maxY), *pan, *tilt, &u1, &v1);
    double z = 0;
    if (u0 != u1 && v0 != v1) {
        // Each ratio is the zoom at which the box would fill that dimension, and the smaller one
        // keeps both inside. With a 1920 by 1080 ball image and a projection of 192 by 216, the
        // ratios are 10 and 5, so a fill of 0.5 gives a zoom of 2.5.
        double zw = std::fabs(cal->ball.width / (u1 - u0)),
               zh = std::fabs(cal->ball.height / (v1 - v0));
        double zm = std::min(zw, zh);
        if (gunBall) CalibPrintf("z_width = %f,z_height = %f,z=%f\n", zw, zh, zm);
        z = fill * zm;
    }
    *zoom = std::isfinite(z) ? z : 0;
    return 0;
}

}  // namespace

void BallAnglesOfRay(const Ray& ray, double* pan, double* tilt) {
    // One wrap is enough for a ray pan within a turn of zero: a ray pan of pi gives -pi/2, which
    // becomes 3 pi/2.
    double p = kPi / 2 - ray.pan;
    if (p < 0) p += 2 * kPi;
    if (p > 2 * kPi) p -= 2 * kPi;
    *pan = p;
    *tilt = kPi / 2 - ray.tilt;
}

double ZoomToFov(SingleBallLocator* model, double z) {
    double fov = z;
    int32_t n = model->tableLen < kViewAngleEntries ? model->tableLen : kViewAngleEntries;
    if (n > 0) {
        double* key = model->keys;
        double* val = model->values;
        // Orders the keys ascending and moves each value with its key. The caller's table is
        // changed, and entries beyond kViewAngleEntries are ignored.
        for (int32_t i = 0; i < n - 1; ++i)
            for (int32_t j = i + 1; j < n; ++j)
                if (key[j] < key[i]) {
                    std::swap(key[i], key[j]);
                    std::swap(val[i], val[j]);
                }
        // Equal or zero keys give the table's value instead of a division by zero.
        if (z <= key[0]) {
            // Outside the table the field of view scales in proportion to z from the nearest end
            // entry, so half the first key gives half the first value.
            fov = key[0] != 0 ? z * val[0] / key[0] : val[0];
        } else if (z >= key[n - 1]) {
            fov = key[n - 1] != 0 ? z * val[n - 1] / key[n - 1] : val[n - 1];
        } else {
            // Linear interpolation between neighbouring keys: keys 1 and 3 with values 1.0 and 0.5
            // give 0.75 for z = 2.
            for (int32_t k = 0; k < n - 1 && k < kViewAngleEntries - 1; ++k)
                if (key[k] <= z && z <= key[k + 1])
                    fov = key[k + 1] != key[k] ? val[k] + (val[k + 1] - val[k]) * (z - key[k]) /
                                                              (key[k + 1] - key[k])
                                               : val[k];
        }
    }
    // The negated comparison also replaces a NaN by the minimum.
    if (!(fov >= kMinFov)) fov = kMinFov;
    return fov;
}

// The lower limit on fov keeps the tangent away from zero. A field of view of pi/2 over 1920
// pixels gives 1920 / (2 * 1) = 960.
double FocalOfFov(double fov, int32_t width) {
    return width / (2 * std::tan(std::max(fov, kMinFov) / 2));
}

Ray PixelToPtzRay(int32_t width, int32_t height, double u, double v, double pan, double tilt,
                  double fov) {
    double F = FocalOfFov(fov, width);
    // The principal point is the image centre in whole pixels, and BallPixelTransfer adds the same
    // integer halves back. One focal length serves both axes.
    Ray r = GetUnitRay(MakeRay((u - width / 2) / F, (v - height / 2) / F, 1));
    Ray w = RotationApply(ballPose(pan, tilt), r);
    RaySetAngle(&w);
    return w;
}

int32_t BallBoxToPtz(SingleBallLocator* model, const int32_t x[2], const int32_t y[2],
                     double fill) {
    CameraModel* cam = model->camera;
    if (cam == nullptr || cam->pixelToRay == nullptr) return 0;
    double fov = ZoomToFov(model, model->zoom);
    // Writes the focal length of the current zoom into the shared camera model, because pixelToRay
    // reads the model on the next call.
    if (IsPerspectiveCamera(*cam)) cam->f = FocalOfFov(fov, model->width);
    ImagePoint c = {};
    // The sum is taken in 64 bits so that large coordinates cannot overflow, and the integer
    // halving drops a fraction: 10 and 13 give 11.
    c.u = static_cast<double>((static_cast<int64_t>(x[0]) + x[1]) / 2);
    c.v = static_cast<double>((static_cast<int64_t>(y[0]) + y[1]) / 2);
    Ray r = cam->pixelToRay(cam, &c);
    Rotation R = RotationCompose(ballPose(model->pan, model->tilt), RotationAboutZ(model->roll));
    Ray b = RotationApply(R, r);
    RaySetAngle(&b);
    BallAnglesOfRay(b, &model->targetPan, &model->targetTilt);
    // An empty box updates the target pan and tilt only; targetZoom keeps its earlier value and
    // the call still reports success with 1.
    if (x[0] == x[1] || y[0] == y[1]) return 1;
    double dx = std::fabs(static_cast<double>(x[1]) - x[0]),
           dy = std::fabs(static_cast<double>(y[1]) - y[0]);
    // This is a factor relative to the present view, whereas boxToPtz measures from the ball
    // model's own focal length. The smaller ratio is taken so that the box fits in both
    // directions.
    model->targetZoom = std::min(cam->width * fill / dx, cam->height * fill / dy);
    return 1;
}

// The pixel in *u and *v is both input and output. It becomes a base direction through the first
// view, is turned back by the second pose and is projected with the second focal length. The
// locator's roll takes no part.
int32_t BallPixelTransfer(SingleBallLocator* model, double p1, double p2, double t1, double t2,
                          double z1, double z2, double* u, double* v) {
    Ray r = PixelToPtzRay(model->width, model->height, *u, *v, p1, t1, ZoomToFov(model, z1));
    Rotation R2 = ballPose(p2, t2);
    const double* m = R2.R;
    // The adjugate, which for a rotation is its inverse.
    const double adj[9] = {
        m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
        m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
        m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
    double cx = adj[0] * r.x + adj[1] * r.y + adj[2] * r.z;
    double cy = adj[3] * r.x + adj[4] * r.y + adj[5] * r.z;
    double cz = adj[6] * r.x + adj[7] * r.y + adj[8] * r.z;
    // A direction in the image plane of the second view never reaches its image either.
    if (!(cz > 0)) {
        *u = *v = -1;
        return -1;
    }
    double F2 = FocalOfFov(ZoomToFov(model, z2), model->width);
    *u = F2 * cx / cz + model->width / 2;
    *v = F2 * cy / cz + model->height / 2;
    return 0;
}

int32_t SphereBallBoxToPtz(TwoCameraCalibration* cal, const int32_t x[2], const int32_t y[2],
                           double* pan, double* tilt, double* zoom, double fill) {
    return boxToPtz(cal, x, y, pan, tilt, zoom, fill, false);
}

int32_t GunBallBoxToPtz(TwoCameraCalibration* cal, const int32_t x[2], const int32_t y[2],
                        double* pan, double* tilt, double* zoom, double fill) {
    return boxToPtz(cal, x, y, pan, tilt, zoom, fill, true);
}

namespace {

// Forward elimination of a k-row augmented system, without pivoting; a zero pivot contributes
// nothing (the back substitution rejects it).
void GaussianEliminate(double M[3][4], int32_t k) {
    for (int j = 0; j < k - 1; ++j)
        for (int i = j + 1; i < k; ++i) {
            // Column k holds the right-hand side, so the row update below runs up to and including
            // it.
            double mult = M[j][j] != 0 ? M[i][j] / M[j][j] : 0;
            for (int c = j; c <= k; ++c) M[i][c] -= mult * M[j][c];
        }
}

}  // namespace

// Least squares through the normal equations. For the points (0,1), (1,3), (2,5) and k = 2 the
// rows are 3 3 | 9 and 3 5 | 13; elimination leaves 0 2 | 4, so the slope is 2 and the constant is
// (9 - 3 * 2) / 3 = 1. Two points with the same x leave a zero second pivot and the result is -1.
int32_t PolynomialFit(const double* x, const double* y, int32_t n, int32_t k,
                      double* coefficients) {
    if (x == nullptr || y == nullptr || coefficients == nullptr || k < 1 || k > 3 || n < 1)
        return -1;
    double M[3][4] = {};
    for (int r = 0; r < k; ++r) {
        for (int c = 0; c < k; ++c) {
            double s = 0;
            for (int32_t j = 0; j < n; ++j) s += std::pow(x[j], r + c);
            M[r][c] = s;
        }
        double s = 0;
        for (int32_t j = 0; j < n; ++j) s += std::pow(x[j], r) * y[j];
        M[r][k] = s;
    }
    GaussianEliminate(M, k);
    // A zero pivot leaves the system unsolved rather than dividing by it.
    for (int i = 0; i < k; ++i)
        if (M[i][i] == 0 || !std::isfinite(M[i][i])) return -1;
    // Solved into a local array from the last row upwards, so the caller's coefficients stay
    // untouched until the finiteness check has passed.
    double c[3];
    c[k - 1] = M[k - 1][k] / M[k - 1][k - 1];
    for (int i = k - 2; i >= 0; --i) {
        double s = M[i][k];
        for (int j = i + 1; j < k; ++j) s -= M[i][j] * c[j];
        c[i] = s / M[i][i];
    }
    for (int i = 0; i < k; ++i)
        if (!std::isfinite(c[i])) return -1;
    for (int i = 0; i < k; ++i) coefficients[i] = c[i];
    return 0;
}

}  // namespace Calib
