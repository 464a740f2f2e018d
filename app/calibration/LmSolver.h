// Levenberg-Marquardt least squares over analytic derivatives: minimises 1/2 sum f_i(x)^2 for
// residuals and a Jacobian supplied together by the caller's evaluation function. A solver owns
// the calling thread's temporary matrix pool while it exists, so one solver per thread at a time.
#pragma once

#include <stdint.h>

#include "app/calibration/Matrix.h"

namespace Calib {

// Reads x (m x 1), writes the residuals into f (n x 1) and df_i/dx_j into J (n x m); f and J are
// zero on entry.
using LmEvaluateFn = void (*)(Matrix* f, Matrix* x, Matrix* J, void* context);

enum LmStatus : int32_t {
    kLmRunning = 0,
    kLmStepNotSolvable = 2,
    kLmNormalMatrixFailed = 4,
    kLmSmallDecrease = 5,
};

struct LmSolver {
    int32_t n;
    int32_t m;  // 0: not usable
    Matrix* f;
    Matrix* x;
    Matrix* J;
    Matrix* Jt;
    Matrix* I;
    Matrix* delta;
    Matrix* g;
    double cost;
    double previousCost;
    double change;
    int32_t iterationLimit;
    int32_t bestIteration;
    double bestCost;
    Matrix* bestX;  // the parameters right after the step of the best iteration
    void* context;
    LmEvaluateFn evaluate;
    double mu;
    double nu;
    int32_t status;
    bool ownsPool;
};

LmSolver LmNew(int32_t n, int32_t m, void* context, LmEvaluateFn evaluate, int32_t iterationLimit);
// One run from the current x with fresh damping: 1 when it ended with status 0 or 5, else -1.
int32_t LmExecute(LmSolver* solver);
void LmFree(LmSolver* solver);

}  // namespace Calib
