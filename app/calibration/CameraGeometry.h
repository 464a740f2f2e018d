// Rays with their pan/tilt angles, quaternion rotations with their matrices, and the five camera
// models of the multi-camera calibration. Angles are radians. Image: u right, v down. Camera
// frame: x right, y down, z forward. The angles of a direction of length L: tilt = acos(y / L)
// from +y; pan = acos(-(x / L) / sin(tilt)), replaced by 2 pi - pan when z < 0 (pan 0 along -x,
// pi/2 along +z, pi along +x).
#pragma once

#include <stdint.h>

namespace Calib {

struct Ray {
    double pan;
    double tilt;
    double x, y, z;
    double length;
    int32_t degenerate;  // the direction was shorter than 1e-6
};

struct Rotation {
    double qx, qy, qz, qw;  // need not be normalised
    double alpha, beta;     // the angles a screen pose was built from
    double R[9];            // row-major
    double dRv[12];         // d(R v)/dqx, dqy, dqz, dqw
};

struct ImagePoint {
    double u, v;
    double du, dv;  // offset from the principal point
    double r;       // radius of the offset
    double s;       // undistortion factor
    double sr;      // scaled radius
    double ex, ey;  // undistorted offsets; x, y of a 3-D point for the point camera
    double ez;      // z of a 3-D point for the point camera
};

struct CameraModel;
using PixelToRayFn = Ray (*)(CameraModel* camera, ImagePoint* point);
using RayToPixelFn = ImagePoint (*)(CameraModel* camera, Ray* ray);
using JacobianFn = void (*)(CameraModel* camera, const ImagePoint* point);

struct CameraModel {
    double f;       // focal length (pixels), pixels per radian, or position x (point camera)
    double cx, cy;  // principal point; position y and z for the point camera
    int32_t width, height;
    PixelToRayFn pixelToRay;
    RayToPixelFn rayToPixel;  // u = v = -1 when the ray does not image
    JacobianFn jacobian;      // follows a pixelToRay of the same point
    double c[7];              // undistortion coefficients c1..c7
    double d[6];              // distortion coefficients d1..d6
    double P[2][11];          // d(ex, ey) / d(c1..c7, -, -, du, dv)
    double J[3][12];          // d(ray) / d(f, cx, cy, c1..c7, -, -)
};

Ray GetUnitRay(const Ray& in);
Ray MakeRay(double x, double y, double z);
void RaySetAngle(Ray* ray);
Ray RayFromAngles(double pan, double tilt);
void RayMeasure(Ray* ray);

void RotationUpdateMatrix(Rotation* r);
Rotation RotationCompose(const Rotation& a, const Rotation& b);
Ray RotationApply(const Rotation& r, const Ray& ray);
void RotationDerivative(Rotation* r, const Ray& v);
void RotationTranspose(const double source[9], Rotation* r);
// Returns (w, x, y, z).
void QuaternionFromMatrix(const Rotation& r, double out[4]);
Rotation RotationIdentity();
Rotation RotationAboutX(double a);
Rotation RotationAboutY(double a);
Rotation RotationAboutZ(double a);

CameraModel CreatePerspectiveCamera(int32_t width, int32_t height, double f);
CameraModel CreateFisheyeCamera(int32_t width, int32_t height, double f);
CameraModel CreateSphereCamera(int32_t width, int32_t height, double R);
CameraModel CreatePanoramaCamera(double R);
CameraModel CreatePointCamera(double a, double b, double c);

// The panorama model's projection on any record's parameters (used with other models' values).
ImagePoint PanoramaRayToPixel(CameraModel* camera, Ray* ray);
Ray PanoramaPixelToRay(CameraModel* camera, ImagePoint* point);
bool IsPerspectiveCamera(const CameraModel& camera);

}  // namespace Calib
