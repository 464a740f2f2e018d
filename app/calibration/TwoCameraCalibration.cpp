/*
 * Finds the rotation R, and the camera parameters freed by the options, that make the rays of
 * paired ball and main camera pixels agree on all screens. A create call builds the cameras and
 * the screens, which keep pointers to cal->ball, cal->main and cal->R, so cal must stay at its
 * address afterwards. The set-points calls store the pairs and the known pose of a screen; compute
 * then scales lengths down by 1000, numbers the residual rows and runs the solver stages. At each
 * evaluation every screen copies the solver's vector into those shared objects and fills its own
 * rows, so results arrive there directly.
 */
#include "app/calibration/TwoCameraCalibration.h"

#include <cstdlib>
#include <cstring>

#include "app/calibration/CalibSupport.h"
#include "app/calibration/LmSolver.h"

namespace Calib {

namespace {

// 0-based index of a 1-based screen parameter position.
constexpr int pos(int p) {
    return p - 1;
}

void ScreenPrepare(Screen* s);
void ScreenFinish(Screen* s);
void ScreenResidual(Screen* s);

// ScreenAssemble, compute and CalibrationRunStages reach these three steps through the pointers,
// so ScreenNew has to call this after its memset, which clears them.
void installFunctions(Screen* s) {
    s->residual = ScreenResidual;
    s->prepare = ScreenPrepare;
    s->finish = ScreenFinish;
}

// The cameras and shared are the same objects for all screens of a calibration, while rotation
// belongs to this screen alone. The screen borrows all four and owns just its two point arrays.
void ScreenNew(Screen* s, CameraModel* ball, CameraModel* main, Rotation* rotation,
               Rotation* shared, int32_t capacity) {
    std::memset(s, 0, sizeof *s);
    s->parameterCount = kScreenParameters;
    s->rowsPerPair = 3;
    s->normRows = 2;
    s->stageCount = 3;
    installFunctions(s);
    s->ball = ball;
    s->main = main;
    s->screenRotation = rotation;
    s->shared = shared;
    *rotation = RotationIdentity();
    shared->qx = shared->qy = shared->qz = 0;
    shared->qw = 1;
    RotationUpdateMatrix(shared);
    if (capacity > 0) {
        s->ballPoints = static_cast<ImagePoint*>(std::calloc(capacity, sizeof(ImagePoint)));
        s->mainPoints = static_cast<ImagePoint*>(std::calloc(capacity, sizeof(ImagePoint)));
        // A failed allocation does not fail the creation: the screen gets capacity 0, so setPoints
        // stores no pairs in it and it adds only its two norm rows to the fit.
        if (s->ballPoints == nullptr || s->mainPoints == nullptr) {
            std::free(s->ballPoints);
            std::free(s->mainPoints);
            s->ballPoints = s->mainPoints = nullptr;
            capacity = 0;
        }
    }
    s->capacity = capacity > 0 ? capacity : 0;
}

// Clearing the pointers and counts makes a second call harmless and stops setPoints from writing
// to freed arrays.
void ScreenFree(Screen* s) {
    std::free(s->ballPoints);
    std::free(s->mainPoints);
    s->ballPoints = s->mainPoints = nullptr;
    s->capacity = s->storedPairs = 0;
}

// Creation shared by both kinds; false when no screens could be made.
bool createScreens(TwoCameraCalibration* cal, int32_t count, int32_t capacity, bool report) {
    // fit.screens is a fixed array of kMaxScreens pointers, so a larger count would write past its
    // end. A count of 0 is accepted.
    if (count > kMaxScreens || count < 0) {
        if (report) CalibPrintf("The total number of screens exceeds 100. Failed to create\n");
        return false;
    }
    // At least one element is requested because calloc may return null for a size of 0, which the
    // check below would take for a lack of memory.
    cal->screens = static_cast<Screen*>(std::calloc(count > 0 ? count : 1, sizeof(Screen)));
    cal->screenRotations =
        static_cast<Rotation*>(std::calloc(count > 0 ? count : 1, sizeof(Rotation)));
    if (cal->screens == nullptr || cal->screenRotations == nullptr) {
        std::free(cal->screens);
        std::free(cal->screenRotations);
        cal->screens = nullptr;
        cal->screenRotations = nullptr;
        if (report) CalibPrintf("Failed to allocate memory. Failed to create\n");
        return false;
    }
    for (int32_t k = 0; k < count; ++k) {
        ScreenNew(&cal->screens[k], &cal->ball, &cal->main, &cal->screenRotations[k], &cal->R,
                  capacity);
        // These pointers lead into cal->screens and dangle once CalibrationFreeScreens has run;
        // compute then sets screenCount to 0 so that they are not followed.
        cal->fit.screens[k] = &cal->screens[k];
    }
    cal->count = count;
    cal->fit.screenCount = count;
    return true;
}

// Replaces the pairs and the pose of one screen. x and y are main camera pixels, u and v ball
// camera pixels; alpha and beta are the ball's pan and tilt there.
void setPoints(TwoCameraCalibration* cal, const int32_t* x, const int32_t* y, const int32_t* u,
               const int32_t* v, int32_t viewIndex, int32_t number, double alpha, double beta,
               bool gunBall) {
    // The zoom model is invalidated even when the call is then rejected for its index or number.
    if (gunBall) cal->mainZoom.valid = 0;
    if (viewIndex < 0 || viewIndex >= cal->count || cal->screens == nullptr) return;
    // The kinds differ for a negative number: gun-ball ignores the call, while sphere-ball goes
    // on, stores no pairs and still replaces the pose.
    if (gunBall ? number <= 0 : number == 0) return;
    Screen* s = &cal->screens[viewIndex];
    int32_t j = 0;
    if (x != nullptr && y != nullptr && u != nullptr && v != nullptr) {
        // Pairs beyond the capacity are dropped without an error: with capacity 20 and number 25,
        // storedPairs ends at 20.
        for (; j < number && j < s->capacity; ++j) {
            ImagePoint& b = s->ballPoints[j];
            ImagePoint& m = s->mainPoints[j];
            std::memset(&b, 0, sizeof b);
            std::memset(&m, 0, sizeof m);
            b.u = u[j];
            b.v = v[j];
            m.u = x[j];
            m.v = y[j];
            if (gunBall)
                CalibPrintf("u[i] = %d  v[i] = %d  x[i] = %d  y[i] = %d\n", u[j], v[j], x[j], y[j]);
            else
                CalibPrintf("0_ur:%f  0_vr:%f  1_ur:%f  1_vr:%f\n", b.u, b.v, m.u, m.v);
        }
    }
    // If one of the arrays is null, j is still 0 here, so the screen loses its earlier pairs but
    // gets the new pose.
    s->storedPairs = j;
    Rotation pose = RotationCompose(RotationAboutY(alpha), RotationAboutX(beta));
    double q[4];
    QuaternionFromMatrix(pose, q);
    Rotation* rk = s->screenRotation;
    // QuaternionFromMatrix puts w first, whereas Rotation and the parameter vector keep it last,
    // hence the shifted indices.
    rk->qx = q[1];
    rk->qy = q[2];
    rk->qz = q[3];
    rk->qw = q[0];
    RotationUpdateMatrix(rk);
    rk->alpha = alpha;
    rk->beta = beta;
}

// Only the lengths in pixels are scaled; the distortion coefficients c stay as they are. compute
// calls this with 1/1000 before the fit and with 1000 after it.
void scaleCamera(CameraModel* c, double k) {
    c->f *= k;
    c->cx *= k;
    c->cy *= k;
}

// Scales the points by the same 1/1000 that compute applies to the cameras, so both stay in one
// unit: a focal length of 1200 and a point at 960 become 1.2 and 0.96, with the same ratio. Every
// call needs one matching ScreenFinish, or the stored points stay scaled.
void ScreenPrepare(Screen* s) {
    installFunctions(s);
    for (int32_t i = 0; i < s->storedPairs; ++i) {
        ImagePoint& b = s->ballPoints[i];
        ImagePoint& m = s->mainPoints[i];
        b.u /= 1000, b.v /= 1000;
        m.u /= 1000, m.v /= 1000, m.ex /= 1000, m.ey /= 1000, m.ez /= 1000;
    }
    double* p = s->params;
    const CameraModel* ball = s->ball;
    const CameraModel* main = s->main;
    // The order defines positions 1 to 21 and must match pushParameters, the pos() columns in
    // ScreenResidual and the maps in writeStageMaps.
    const double values[kScreenParameters] = {ball->f,
                                              ball->cx,
                                              ball->cy,
                                              ball->c[0],
                                              ball->c[1],
                                              ball->c[2],
                                              s->screenRotation->qx,
                                              s->screenRotation->qy,
                                              s->screenRotation->qz,
                                              s->screenRotation->qw,
                                              main->f,
                                              main->cx,
                                              main->cy,
                                              main->c[0],
                                              main->c[1],
                                              main->c[2],
                                              s->shared->qx,
                                              s->shared->qy,
                                              s->shared->qz,
                                              s->shared->qw,
                                              s->angle};
    std::memcpy(p, values, sizeof values);
    s->pairCount = s->storedPairs;
    s->normBlocks = 1;
    s->firstRow = 1;
}

// Restores pixel units; the 3-D coordinates of a point-camera main model come back too, so a
// second computation starts from the same points.
void ScreenFinish(Screen* s) {
    for (int32_t i = 0; i < s->storedPairs; ++i) {
        ImagePoint& b = s->ballPoints[i];
        ImagePoint& m = s->mainPoints[i];
        b.u *= 1000, b.v *= 1000;
        m.u *= 1000, m.v *= 1000, m.ex *= 1000, m.ey *= 1000, m.ez *= 1000;
    }
}

// The inverse of the copy in ScreenPrepare. Fixed positions are written too, with their starting
// values. Only the quaternions change here, so the rotation matrices are stale until
// RotationUpdateMatrix runs.
void pushParameters(Screen* s) {
    const double* p = s->params;
    CameraModel* ball = s->ball;
    CameraModel* main = s->main;
    ball->f = p[0], ball->cx = p[1], ball->cy = p[2], ball->c[0] = p[3], ball->c[1] = p[4],
    ball->c[2] = p[5];
    s->screenRotation->qx = p[6], s->screenRotation->qy = p[7], s->screenRotation->qz = p[8];
    s->screenRotation->qw = p[9];
    main->f = p[10], main->cx = p[11], main->cy = p[12], main->c[0] = p[13], main->c[1] = p[14],
    main->c[2] = p[15];
    s->shared->qx = p[16], s->shared->qy = p[17], s->shared->qz = p[18], s->shared->qw = p[19];
    s->angle = p[20];
}

// (R J)[row][col] for the first six camera columns.
double RotatedCameraJacobian(const double R[9], const CameraModel* c, int row, int col) {
    return R[3 * row] * c->J[0][col] + R[3 * row + 1] * c->J[1][col] +
           R[3 * row + 2] * c->J[2][col];
}

// Computes either the three residuals of the current pair or the two of the norm block, with their
// derivatives for all 21 positions; ScreenAssemble picks the columns that the stage needs.
void ScreenResidual(Screen* s) {
    pushParameters(s);
    if (s->currentKind == 1) {
        const Rotation* qk = s->screenRotation;
        const Rotation* qr = s->shared;
        // A quaternion has four numbers for three degrees of freedom, so these rows pull its
        // length towards 1. For (0, 0, 0, 1.001) the residual is 1000 * (1.002001 - 1) = 2.001 and
        // the derivative for w is 2002.
        s->normResiduals[0] =
            1000 * (qk->qx * qk->qx + qk->qy * qk->qy + qk->qz * qk->qz + qk->qw * qk->qw - 1);
        s->normResiduals[1] =
            1000 * (qr->qx * qr->qx + qr->qy * qr->qy + qr->qz * qr->qz + qr->qw * qr->qw - 1);
        const double a[4] = {qk->qx, qk->qy, qk->qz, qk->qw},
                     b[4] = {qr->qx, qr->qy, qr->qz, qr->qw};
        for (int k = 0; k < 4; ++k) {
            s->normJacobian[0][pos(7) + k] = 2000 * a[k];
            s->normJacobian[1][pos(17) + k] = 2000 * b[k];
        }
        return;
    }
    Rotation* rk = s->screenRotation;
    Rotation* r = s->shared;
    RotationUpdateMatrix(rk);
    RotationUpdateMatrix(r);
    ImagePoint* bp = &s->ballPoints[s->currentPair];
    ImagePoint* mp = &s->mainPoints[s->currentPair];
    Ray b = s->ball->pixelToRay(s->ball, bp);
    Ray m = s->main->pixelToRay(s->main, mp);
    Ray rb = RotationApply(*rk, b), rm = RotationApply(*r, m);
    // Both rays are turned into the common base frame, where they should coincide. The factor 100
    // weights the pair rows against the 1000 of the norm rows and must appear in the derivatives
    // below as well.
    s->pairResiduals[0] = 100 * (rb.x - rm.x);
    s->pairResiduals[1] = 100 * (rb.y - rm.y);
    s->pairResiduals[2] = 100 * (rb.z - rm.z);
    RotationDerivative(rk, b);
    RotationDerivative(r, m);
    s->ball->jacobian(s->ball, bp);
    s->main->jacobian(s->main, mp);
    for (int j = 0; j < 3; ++j) {
        double* row = s->pairJacobian[j];
        // Six columns for each camera, in the order f, cx, cy, c[0], c[1], c[2]. The main camera's
        // ray is subtracted in the residual, so its columns are negative.
        for (int c = 0; c < 6; ++c) {
            row[pos(1) + c] = 100 * RotatedCameraJacobian(rk->R, s->ball, j, c);
            row[pos(11) + c] = -100 * RotatedCameraJacobian(r->R, s->main, j, c);
        }
        for (int c = 0; c < 4; ++c) {
            // dRv holds, for quaternion component c, the three coordinates of the derivative of
            // the rotated ray, so the component selects the block and the residual row j the
            // coordinate.
            row[pos(7) + c] = 100 * rk->dRv[3 * c + j];
            row[pos(17) + c] = -100 * r->dRv[3 * c + j];
        }
        row[pos(21)] = 0;
    }
}

// Copies the solver's vector into the mapped parameters, then writes this screen's block of f and
// J: three rows for each pair, followed by the two norm rows.
void ScreenAssemble(Matrix* f, Matrix* x, Matrix* J, Screen* s) {
    const int32_t* map = s->stageMaps[s->currentStage - 1];
    for (int p = 0; p < kScreenParameters; ++p)
        if (map[p] > 0) s->params[p] = x->data[map[p] - 1][0];
    int32_t row = s->firstRow;
    // The extra pass with i equal to pairCount is the norm block, so it runs even for a screen
    // without pairs.
    for (int32_t i = 0; i <= s->pairCount; ++i) {
        bool norm = i == s->pairCount;
        s->currentKind = norm ? 1 : 0;
        s->currentPair = norm ? 0 : i;
        double* res = norm ? s->normResiduals : s->pairResiduals;
        double(*jac)[kScreenParameters] = norm ? s->normJacobian : s->pairJacobian;
        int rows = norm ? s->normRows : s->rowsPerPair;
        // The norm branch sets just four of the 21 derivatives in each row, so the rest must be
        // zeroed here.
        std::memset(res, 0, sizeof(double) * rows);
        std::memset(jac, 0, sizeof(double) * kScreenParameters * rows);
        s->residual(s);
        for (int j = 0; j < rows; ++j, ++row) {
            if (row < 1 || row > f->rows) continue;
            for (int p = 0; p < kScreenParameters; ++p) {
                // A fixed position has no column in J. f is written inside this loop as well,
                // which works because the maps free the shared quaternion in every stage, so each
                // row has a mapped position.
                if (map[p] <= 0) continue;
                f->data[row - 1][0] = res[j];
                J->data[row - 1][map[p] - 1] = jac[j][p];
            }
        }
    }
}

void CalibrationEvaluate(Matrix* f, Matrix* x, Matrix* J, void* context) {
    auto* fit = static_cast<FitContext*>(context);
    for (int32_t k = 0; k < fit->screenCount; ++k) ScreenAssemble(f, x, J, fit->screens[k]);
}

// Stage 1 frees only the shared quaternion, stage 2 adds the focal lengths, and stage 3 also the
// main camera's c[0]. Any value <= 0 means fixed, so the negative numbers just switch a position
// off. The screen's own rotation and the other ball parameters stay fixed throughout.
void writeStageMaps(Screen* s, int32_t options) {
    for (auto& stage : s->stageMaps)
        for (int32_t& g : stage) g = -1;
    // The four components of the shared quaternion get global indices 6 to 9, the last four of
    // kFitParameters.
    for (auto& stage : s->stageMaps)
        for (int k = 0; k < 4; ++k) stage[pos(17) + k] = 6 + k;
    int32_t* s2 = s->stageMaps[1];
    s2[pos(1)] = 1;
    s2[pos(11)] = 2;
    if (options & 1) s2[pos(12)] = 3, s2[pos(13)] = -4;
    if (options & 4) s2[pos(11)] = -2;
    // Bit 0x10 comes after bit 1 and overrides it: options 0x11 first sets cy to -4, then to 4, so
    // both cx and cy are free. Bit 1 alone frees only cx.
    if (options & 0x10) s2[pos(12)] = 3, s2[pos(13)] = 4;
    if (options & 8) s2[pos(1)] = -1;
    int32_t* s3 = s->stageMaps[2];
    s3[pos(1)] = 1;
    s3[pos(11)] = 2;
    s3[pos(14)] = 5;
    if (options & 1) s3[pos(12)] = 3, s3[pos(13)] = -4;
    if (options & 2) s3[pos(14)] = -5;
    if (options & 4) s3[pos(11)] = -2;
    if (options & 8) s3[pos(1)] = -1;
    // With 0x10 the principal point is freed and c[0] is held fixed, whether or not bit 2 is set.
    if (options & 0x10) s3[pos(12)] = 3, s3[pos(13)] = 4, s3[pos(14)] = -5;
}

// Runs the stages on one solver, so each later stage starts from the parameters of the stage
// before. Each screen must have been prepared, since finish is called on both ways out.
int32_t CalibrationRunStages(FitContext* fit, int32_t iterations) {
    LmSolver lm = LmNew(fit->residualCount, kFitParameters, fit, CalibrationEvaluate, iterations);
    if (lm.m == 0) {
        // The points go back to pixels all the same, or the next computation would scale them
        // down a second time.
        fit->failed = 1;
        for (int32_t k = 0; k < fit->screenCount; ++k) fit->screens[k]->finish(fit->screens[k]);
        return 0;
    }
    // The screens write the same entries of x, with equal values because they share the cameras
    // and R. currentStage must be set before LmExecute, as ScreenAssemble selects its map by it.
    for (int32_t stage = 1; stage <= fit->stageCount; ++stage) {
        for (int32_t k = 0; k < fit->screenCount; ++k) {
            Screen* s = fit->screens[k];
            const int32_t* map = s->stageMaps[stage - 1];
            for (int p = 0; p < kScreenParameters; ++p)
                if (map[p] > 0 && map[p] <= kFitParameters)
                    lm.x->data[map[p] - 1][0] = s->params[p];
            s->currentStage = stage;
        }
        if (LmExecute(&lm) != 1) break;
    }
    // A status of 0 or less, or kLmSmallDecrease, counts as success; any other positive status is
    // a failure.
    fit->failed = lm.status > 0 && lm.status != kLmSmallDecrease ? 1 : 0;
    fit->bestCost = lm.bestCost;
    fit->lastCost = lm.cost;
    fit->meanChange = lm.change;
    for (int32_t k = 0; k < fit->screenCount; ++k) fit->screens[k]->finish(fit->screens[k]);
    LmFree(&lm);
    return fit->failed ? 0 : 1;
}

// Each run starts R from the identity but the cameras from their current values, so a second call
// continues from the focal lengths fitted by the first.
int32_t compute(TwoCameraCalibration* cal, int32_t iterations, int32_t options, bool sphere) {
    if (sphere) {
        CalibPrintf("ZVIVS_MultiCam_Sphere_Ball_Calibration_Compute\n");
        CalibPrintf("before_calculation ball param: %f %f %f\n", cal->ball.f, cal->ball.cx,
                    cal->ball.cy);
        CalibPrintf("before_calculation sphere param: %f %f %f\n", cal->main.f, cal->main.cx,
                    cal->main.cy);
    }
    scaleCamera(&cal->ball, 1.0 / 1000);
    scaleCamera(&cal->main, 1.0 / 1000);
    cal->R.qx = cal->R.qy = cal->R.qz = 0;
    cal->R.qw = 1;
    RotationUpdateMatrix(&cal->R);
    FitContext* fit = &cal->fit;
    // Sphere-ball stops after stage 2, so c[0] of its main camera is never fitted.
    fit->stageCount = sphere ? 2 : 3;
    fit->residualCount = 0;
    fit->parameterCount = kFitParameters;
    fit->screenCount = cal->screens != nullptr ? cal->count : 0;
    for (int32_t k = 0; k < fit->screenCount; ++k) {
        Screen* s = fit->screens[k];
        // prepare has to come first: it sets pairCount, which the row count needs, and resets
        // firstRow to 1. Two screens with 10 and 5 pairs start at rows 1 and 33 and give 32 + 17 =
        // 49 residuals.
        s->prepare(s);
        if (sphere)
            CalibPrintf("pointsNum in ZVIVS_MultiCam_Sphere_Ball_Calibration_Compute:%d\n",
                        s->pairCount);
        s->firstRow = fit->residualCount + 1;
        fit->residualCount += 3 * s->pairCount + 2 * 1;
        writeStageMaps(s, options);
    }
    int32_t ok = CalibrationRunStages(fit, iterations);
    // Runs after a failed fit too, so the cameras always return to pixels, though with whatever
    // values the fit left in them.
    scaleCamera(&cal->ball, 1000);
    scaleCamera(&cal->main, 1000);
    RotationUpdateMatrix(&cal->R);
    if (sphere) {
        CalibPrintf("after_calculation ball param: %f %f %f\n", cal->ball.f, cal->ball.cx,
                    cal->ball.cy);
        CalibPrintf("after_calculation sphere param: %f %f %f\n", cal->main.f, cal->main.cx,
                    cal->main.cy);
        CalibPrintf("rotation in ZVIVS_MultiCam_Sphere_Ball_Calibration_Compute:%f %f %f %f   \n",
                    cal->R.qx, cal->R.qy, cal->R.qz, cal->R.qw);
        const double* R = cal->R.R;
        CalibPrintf("%f %f %f\n%f %f %f\n%f %f %f\n", R[0], R[1], R[2], R[3], R[4], R[5], R[6],
                    R[7], R[8]);
    }
    return ok;
}

}  // namespace

void SphereBallCalibrationCreate(TwoCameraCalibration* cal, int32_t count, int32_t capacity,
                                 int32_t mainWidth, int32_t mainHeight, int32_t ballWidth,
                                 int32_t ballHeight, double mainRadius, double ballFocal) {
    cal->kind = kSphereBall;
    cal->main = CreateSphereCamera(mainWidth, mainHeight, mainRadius);
    cal->ball = CreatePerspectiveCamera(ballWidth, ballHeight, ballFocal);
    cal->R = RotationIdentity();
    if (createScreens(cal, count, capacity, true)) cal->sphereWords[0] = cal->sphereWords[1] = 0;
}

void GunBallCalibrationCreate(TwoCameraCalibration* cal, int32_t count, int32_t capacity,
                              int32_t mainWidth, int32_t mainHeight, int32_t ballWidth,
                              int32_t ballHeight, double mainFocal, double ballFocal) {
    cal->kind = kGunBall;
    cal->main = CreatePerspectiveCamera(mainWidth, mainHeight, mainFocal);
    cal->ball = CreatePerspectiveCamera(ballWidth, ballHeight, ballFocal);
    cal->R = RotationIdentity();
    createScreens(cal, count, capacity, false);
}

// The point arrays go first because their pointers are stored in the screens. cal->count keeps its
// value, so later calls rely on cal->screens being null.
void CalibrationFreeScreens(TwoCameraCalibration* cal) {
    if (cal->screens != nullptr)
        for (int32_t k = 0; k < cal->count; ++k) ScreenFree(&cal->screens[k]);
    std::free(cal->screens);
    std::free(cal->screenRotations);
    cal->screens = nullptr;
    cal->screenRotations = nullptr;
}

void ScreenSetPoints(TwoCameraCalibration* cal, const int32_t* x, const int32_t* y,
                     const int32_t* u, const int32_t* v, int32_t viewIndex, int32_t number,
                     double alpha, double beta) {
    setPoints(cal, x, y, u, v, viewIndex, number, alpha, beta, false);
}

void ScreenSetPointsGunBall(TwoCameraCalibration* cal, const int32_t* x, const int32_t* y,
                            const int32_t* u, const int32_t* v, int32_t viewIndex, int32_t number,
                            double alpha, double beta) {
    setPoints(cal, x, y, u, v, viewIndex, number, alpha, beta, true);
}

int32_t ZVIVS_MultiCam_Sphere_Ball_Calibration_Compute(TwoCameraCalibration* cal,
                                                       int32_t iterations, int32_t options) {
    return compute(cal, iterations, options, true);
}

int32_t GunBallCalibrationCompute(TwoCameraCalibration* cal, int32_t iterations, int32_t options) {
    return compute(cal, iterations, options, false);
}

}  // namespace Calib
