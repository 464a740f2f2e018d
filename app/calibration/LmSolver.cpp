/*
 * Runs a damped Gauss-Newton iteration on matrices that the solver owns. LmNew allocates them
 * together with the thread's temporary pool, LmExecute repeats evaluation, solve, step and damping
 * update, and LmFree gives both back. Nested matrix calls hand temporaries to each other: a
 * failing call returns null and the next one passes it on, so one check at the end of a chain is
 * enough. Start values go into x between LmNew and LmExecute.
 */
#include "app/calibration/LmSolver.h"

#include <cmath>
#include <cstring>

#include "app/calibration/CalibSupport.h"

namespace Calib {

namespace {

bool valid(const Matrix* m) {
    return m != nullptr && m->data != nullptr && m->rows != 0 && m->cols != 0;
}

void freeMatrices(LmSolver* s) {
    MatrixFree(&s->f);
    MatrixFree(&s->J);
    MatrixFree(&s->Jt);
    MatrixFree(&s->x);
    MatrixFree(&s->bestX);
    MatrixFree(&s->I);
    MatrixFree(&s->delta);
    MatrixFree(&s->g);
}

}  // namespace

// The result is a shallow copy whose pointers own the matrices, so just one copy may go to LmFree.
// m stays 0 until the allocations checked here and the pool have succeeded, and LmExecute refuses
// a solver with m = 0.
LmSolver LmNew(int32_t n, int32_t m, void* context, LmEvaluateFn evaluate, int32_t iterationLimit) {
    LmSolver s;
    std::memset(&s, 0, sizeof s);
    s.iterationLimit = iterationLimit;
    s.context = context;
    s.evaluate = evaluate;
    s.mu = 0.9;
    s.nu = 2.0;
    s.status = kLmRunning;
    s.f = MatrixNewVector(n);
    s.J = MatrixNew(n, m);
    s.Jt = MatrixNew(m, n);
    s.x = MatrixNewVector(m);
    s.bestX = MatrixNewVector(m);
    s.I = MatrixNew(m, m);
    if (valid(s.I)) {
        for (int32_t i = 0; i < m; ++i) s.I->data[i][i] = 1;
    } else {
        CalibDiagnostic("eye maxtrix create failed");
    }
    s.delta = MatrixNewVector(m);
    s.g = MatrixNewVector(m);
    if (!valid(s.f) || !valid(s.J) || !valid(s.x) || !valid(s.bestX)) {
        CalibDiagnostic("LM new:failed to create matrices");
        freeMatrices(&s);
        s.n = s.m = 0;
        s.iterationLimit = 0;
        s.context = nullptr;
        s.evaluate = nullptr;
        return s;
    }
    // Size m is enough for the pool because the temporaries are at most m x m; n x m data such as
    // J stays in the solver's own matrices.
    if (!TemporaryPoolCreate(m)) {
        // A pool that exists already belongs to another solver of this thread and stays.
        CalibDiagnostic("LM new:failed to create temporary matrices pool");
        LmFree(&s);
        return s;
    }
    s.ownsPool = true;
    s.n = n;
    s.m = m;
    return s;
}

int32_t LmExecute(LmSolver* s) {
    if (s == nullptr || s->m == 0 || s->evaluate == nullptr) {
        CalibDiagnostic("LM execuse:NULL LM");
        return -1;
    }
    s->change = 0;
    s->status = kLmRunning;
    s->mu = 0.9;
    s->nu = 2.0;
    for (int32_t it = 0; it < s->iterationLimit; ++it) {
        MatrixFill(s->J, 0);
        MatrixFill(s->f, 0);
        s->evaluate(s->f, s->x, s->J, s->context);
        MatrixStaticTranspose(s->J, s->Jt);
        Matrix* a = MatrixAdd(MatrixMultiplySym(s->Jt, s->J), MatrixScale(s->I, s->mu));
        if (a == nullptr) {
            CalibDiagnostic("LM execuse: failed to create A");
            s->status = kLmNormalMatrixFailed;
            break;
        }
        // Negating Jt after the normal matrix is formed makes g = -Jt f without flipping the sign
        // of Jt J.
        for (int32_t i = 0; i < s->Jt->rows; ++i)
            for (int32_t j = 0; j < s->Jt->cols; ++j) s->Jt->data[i][j] = -s->Jt->data[i][j];
        MatrixCopy(MatrixMultiply(s->Jt, s->f), s->g);
        Matrix* step = LinearSolve(a, s->g);
        if (step == nullptr) {
            CalibDiagnostic("LM execuse: failed to create xt");
            s->status = kLmStepNotSolvable;
            break;
        }
        // The step is always taken; no step is rejected or retried.
        MatrixCopy(step, s->delta);
        MatrixCopy(MatrixAdd(s->x, s->delta), s->x);
        // The cost is that of the parameters evaluated above, before the step; the best vector
        // is the result of the best iteration, its parameters after the step.
        double cost = 0;
        for (int32_t i = 0; i < s->n; ++i) {
            double fi = s->f->data[i][0];
            cost = std::fma(0.5 * fi, fi, cost);
        }
        s->cost = cost;
        if (it == 0 || cost < s->bestCost) {
            s->bestIteration = it;
            s->bestCost = cost;
            MatrixCopy(s->x, s->bestX);
        }
        if (it == 0) {
            s->previousCost = cost;
            continue;
        }
        // p is twice the decrease that the linear model predicts for delta, hence the factor 2 in
        // rho.
        double p = 0;
        Matrix* pm = MatrixMultiply(MatrixTranspose(s->delta),
                                    MatrixAdd(MatrixScale(s->delta, s->mu), s->g));
        if (pm != nullptr) {
            p = pm->data[0][0];
            // No later call consumes pm, so its pool slot is given back by hand.
            pm->rows = pm->cols = 0;
        }
        // Dividing by such a small p would make rho meaningless. The iterations go on with mu
        // unchanged, and this status still counts as success.
        if (p > -1e-10 && p < 1e-10) {
            s->status = kLmSmallDecrease;
            continue;
        }
        double rho = 2 * (s->previousCost - cost) / p;
        s->change += (cost - s->previousCost) * (cost - s->previousCost);
        s->previousCost = cost;
        if (rho > 0) {
            // rho = 1 gives d = 0 and mu shrinks to a third; rho = 0.5 leaves mu as it is; rho =
            // 0.1 gives d = 1.512 and mu grows.
            double t = 2 * rho - 1, d = 1 - t * t * t;
            s->mu = d > 1.0 / 3 ? d * s->mu : s->mu / 3;
            s->nu = 2;
        } else {
            // Failures in a row raise mu by 2, then 4, then 8, until the limit below resets nu.
            s->mu = s->nu * s->mu;
            s->nu = 2 * s->nu;
        }
        if (s->mu > 100) {
            s->mu = 100;
            s->nu = 2;
        } else if (s->mu < 0.001) {
            s->mu = 0.001;
        }
    }
    // Without iterations there is nothing to average.
    s->change = s->iterationLimit > 0 ? s->change / s->iterationLimit : 0;
    return s->status == kLmRunning || s->status == kLmSmallDecrease ? 1 : -1;
}

void LmFree(LmSolver* s) {
    if (s == nullptr) return;
    freeMatrices(s);
    s->n = s->m = 0;
    s->iterationLimit = 0;
    s->context = nullptr;
    s->evaluate = nullptr;
    if (s->ownsPool) TemporaryPoolDestroy();
    s->ownsPool = false;
}

}  // namespace Calib
