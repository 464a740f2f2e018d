// The fixed rotation R between a main camera and the base of a ball (PTZ) camera, with the focal
// lengths, the main principal point and its first distortion coefficient when freed, fitted from
// point pairs collected on up to 100 screens (the ball at a known pan alpha and tilt beta on each):
// R_k ray_ball(u, v) = R ray_main(x, y). Sphere-ball: a sphere, panorama or point main camera;
// gun-ball: a perspective main camera. The fit runs staged Levenberg-Marquardt on one thread.
#pragma once

#include <stdint.h>

#include "app/calibration/CameraGeometry.h"

namespace Calib {

constexpr int32_t kMaxScreens = 100;
constexpr int32_t kScreenParameters = 21;
constexpr int32_t kFitParameters = 9;

struct Screen;
using ScreenResidualFn = void (*)(Screen* screen);
using ScreenPrepareFn = void (*)(Screen* screen);
using ScreenFinishFn = void (*)(Screen* screen);

struct Screen {
    int32_t parameterCount;                   // 21
    double params[kScreenParameters];         // positions 1..21 at indices 0..20
    int32_t stageMaps[3][kScreenParameters];  // 1-based global index, <= 0 fixed
    int32_t rowsPerPair;                      // 3
    int32_t pairCount;
    double pairResiduals[3];
    double pairJacobian[3][kScreenParameters];
    int32_t normRows;  // 2
    int32_t normBlocks;
    double normResiduals[2];
    double normJacobian[2][kScreenParameters];
    int32_t currentPair;
    int32_t currentKind;  // 0 pair, 1 norm block
    int32_t firstRow;     // 1-based
    ScreenResidualFn residual;
    ScreenPrepareFn prepare;
    ScreenFinishFn finish;
    int32_t currentStage;
    int32_t stageCount;
    CameraModel* ball;
    CameraModel* main;
    Rotation* screenRotation;
    Rotation* shared;
    double angle;
    ImagePoint* ballPoints;
    ImagePoint* mainPoints;
    int32_t storedPairs;
    int32_t capacity;
};

struct FitContext {
    Screen* screens[kMaxScreens];
    int32_t screenCount;
    int32_t residualCount;
    int32_t parameterCount;
    int32_t stageCount;
    int32_t failed;
    double bestCost;
    double lastCost;
    double meanChange;
};

// Image scale against zoom: qx(z) = ax z^2 + bx z + cx about the centre (u0, v0), qy likewise.
struct ZoomModel {
    double u0, v0;
    double ax, bx, cx;
    double ay, by, cy;
    int32_t valid;
};

enum CalibrationKind : int32_t { kSphereBall = 1, kGunBall = 2 };

struct TwoCameraCalibration {
    int32_t kind;
    CameraModel main;
    CameraModel ball;
    Screen* screens;
    Rotation* screenRotations;
    Rotation R;
    int32_t count;
    int64_t sphereWords[2];
    FitContext fit;
    ZoomModel mainZoom;
    ZoomModel ballZoom;
    int32_t locationsPerScreen;  // set by the main-sub point collection
};

void SphereBallCalibrationCreate(TwoCameraCalibration* cal, int32_t count, int32_t capacity,
                                 int32_t mainWidth, int32_t mainHeight, int32_t ballWidth,
                                 int32_t ballHeight, double mainRadius, double ballFocal);
void GunBallCalibrationCreate(TwoCameraCalibration* cal, int32_t count, int32_t capacity,
                              int32_t mainWidth, int32_t mainHeight, int32_t ballWidth,
                              int32_t ballHeight, double mainFocal, double ballFocal);
void CalibrationFreeScreens(TwoCameraCalibration* cal);

void ScreenSetPoints(TwoCameraCalibration* cal, const int32_t* x, const int32_t* y,
                     const int32_t* u, const int32_t* v, int32_t viewIndex, int32_t number,
                     double alpha, double beta);
void ScreenSetPointsGunBall(TwoCameraCalibration* cal, const int32_t* x, const int32_t* y,
                            const int32_t* u, const int32_t* v, int32_t viewIndex, int32_t number,
                            double alpha, double beta);

// 1 when the fit ran without failure, else 0; the outcome is in cal->fit, R and the cameras.
int32_t ZVIVS_MultiCam_Sphere_Ball_Calibration_Compute(TwoCameraCalibration* cal,
                                                       int32_t iterations, int32_t options);
int32_t GunBallCalibrationCompute(TwoCameraCalibration* cal, int32_t iterations, int32_t options);

}  // namespace Calib
