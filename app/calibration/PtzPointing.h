// Aiming a ball (PTZ) camera: zoom to field of view through the view-angle table, the pan, tilt
// and zoom factor that centre a box of the ball's own image or of a calibrated main camera's
// image, carrying a pixel from one pan/tilt/zoom to another, and the small polynomial fit of the
// zoom models. A ball at pan = tilt = 0 looks along +z; its pan is pi/2 minus the ray pan of a
// direction (kept in [0, 2 pi]), its tilt pi/2 minus the ray tilt.
#pragma once

#include <stdint.h>

#include "app/calibration/CameraGeometry.h"
#include "app/calibration/TwoCameraCalibration.h"

namespace Calib {

constexpr int32_t kViewAngleEntries = 100;
constexpr double kMinFov = 0.00017453292519943296;  // 0.01 degree

struct SingleBallLocator {
    CameraModel* camera;  // null for the main-sensor locator
    int32_t width, height;
    int32_t cx, cy;
    double roll;
    double keys[kViewAngleEntries];
    double values[kViewAngleEntries];
    int32_t tableLen;
    double zoom;  // request: looked up in the table; with an empty table the field of view itself
    double pan, tilt;
    double targetPan, targetTilt, targetZoom;
};

double ZoomToFov(SingleBallLocator* model, double z);
// Pinhole focal length of a field of view over an image width.
double FocalOfFov(double fov, int32_t width);
Ray PixelToPtzRay(int32_t width, int32_t height, double u, double v, double pan, double tilt,
                  double fov);
int32_t BallBoxToPtz(SingleBallLocator* model, const int32_t x[2], const int32_t y[2], double fill);
int32_t BallPixelTransfer(SingleBallLocator* model, double p1, double p2, double t1, double t2,
                          double z1, double z2, double* u, double* v);
// 0, or -1 for a calibration without screens.
int32_t SphereBallBoxToPtz(TwoCameraCalibration* cal, const int32_t x[2], const int32_t y[2],
                           double* pan, double* tilt, double* zoom, double fill);
int32_t GunBallBoxToPtz(TwoCameraCalibration* cal, const int32_t x[2], const int32_t y[2],
                        double* pan, double* tilt, double* zoom, double fill);
// K (1..3) coefficients, constant term first. 0, or -1 for a bad count or a zero pivot
// (coefficients not written).
int32_t PolynomialFit(const double* x, const double* y, int32_t n, int32_t k, double* coefficients);

// The ball pan and tilt of a direction whose ray angles are set.
void BallAnglesOfRay(const Ray& ray, double* pan, double* tilt);

}  // namespace Calib
