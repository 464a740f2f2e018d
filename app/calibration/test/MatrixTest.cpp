// The matrix library with its per-thread pool of temporaries, and the Levenberg-Marquardt
// optimiser built on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "app/calibration/LmSolver.h"
#include "app/calibration/Matrix.h"
#include "app/calibration/test/CalibTestSupport.h"

using namespace Calib;

namespace {

class Pool : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(TemporaryPoolCreate(4)); }
    void TearDown() override {
        TemporaryPoolDestroy();
        for (Matrix* m : m_made) MatrixFree(&m);
    }
    Matrix* make(int r, int c, std::initializer_list<double> values) {
        Matrix* m = MatrixNew(r, c);
        auto it = values.begin();
        for (int i = 1; i <= r; ++i)
            for (int j = 1; j <= c && it != values.end(); ++j) *MatrixAt(m, i, j) = *it++;
        m_made.push_back(m);
        return m;
    }
    std::vector<Matrix*> m_made;
    calibtest::DiagnosticRecorder m_diag;
};

TEST_F(Pool, solvesAndFactorises) {
    // A 1 x 1 system.
    Matrix* x = LinearSolve(make(1, 1, {4}), make(1, 1, {2}));
    ASSERT_NE(x, nullptr);
    EXPECT_DOUBLE_EQ(*MatrixAt(x, 1, 1), 0.5);
    Matrix* keep = make(1, 1, {0});
    EXPECT_EQ(MatrixCopy(x, keep), 1);
    EXPECT_EQ(TemporaryPoolInUse(), 0);
    // A 3 x 3 symmetric positive definite system against its known solution.
    Matrix* A = make(3, 3, {4, 2, 0.6, 2, 5, 1, 0.6, 1, 3});
    Matrix* b =
        make(3, 1, {4 * 1 + 2 * -2 + 0.6 * 3, 2 * 1 + 5 * -2 + 1 * 3, 0.6 * 1 + 1 * -2 + 3 * 3});
    x = LinearSolve(A, b);
    ASSERT_NE(x, nullptr);
    EXPECT_NEAR(*MatrixAt(x, 1, 1), 1, 1e-12);
    EXPECT_NEAR(*MatrixAt(x, 2, 1), -2, 1e-12);
    EXPECT_NEAR(*MatrixAt(x, 3, 1), 3, 1e-12);
    EXPECT_EQ(*MatrixAt(A, 1, 1), 4);  // persistent operands are never changed
    x->rows = x->cols = 0;
    // Not positive definite: the flag is 0 and the temporary operand's slot is free again.
    Matrix* t = MatrixScale(make(2, 2, {1, 2, 2, 1}), 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(TemporaryPoolInUse(), 1);
    int32_t flag = 7;
    EXPECT_EQ(MatrixCholesky(t, &flag), nullptr);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(m_diag.count("matrix cholesky fractorization:not positive definite"), 1);
    EXPECT_EQ(TemporaryPoolInUse(), 0);
    // A NaN pivot is not positive either.
    EXPECT_EQ(MatrixCholesky(make(1, 1, {std::numeric_limits<double>::quiet_NaN()}), &flag),
              nullptr);
    // Nor is a zero one: the test is strictly greater than 0.
    flag = 7;
    EXPECT_EQ(MatrixCholesky(make(2, 2, {1, 1, 1, 1}), &flag), nullptr);
    EXPECT_EQ(flag, 0);
    // A positive definite matrix: the flag is 1 and R is upper triangular with A = R'R.
    flag = 7;
    Matrix* r = MatrixCholesky(make(2, 2, {4, 2, 2, 5}), &flag);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(flag, 1);
    EXPECT_DOUBLE_EQ(*MatrixAt(r, 1, 1), 2);
    EXPECT_DOUBLE_EQ(*MatrixAt(r, 1, 2), 1);
    EXPECT_DOUBLE_EQ(*MatrixAt(r, 2, 2), 2);
}

TEST_F(Pool, dimensionsBoundsAndExhaustion) {
    EXPECT_EQ(MatrixMultiply(make(2, 3, {}), make(2, 3, {})), nullptr);
    EXPECT_EQ(m_diag.count("matrix multiply: wrong dimension"), 1);
    Matrix* m = make(2, 2, {1, 2, 3, 4});
    double* outside = MatrixAt(m, 0, 1);
    EXPECT_EQ(outside, &m->outside);
    EXPECT_EQ(MatrixAt(m, 3, 1), &m->outside);
    EXPECT_EQ(MatrixAt(m, 1, 0), &m->outside);
    EXPECT_EQ(MatrixAt(m, 1, 3), &m->outside);
    EXPECT_EQ(MatrixAt(m, 2, 2), &m->data[1][1]);
    EXPECT_EQ(m_diag.count("out of matrix bounds access"), 4);
    *outside = 99;
    EXPECT_EQ(*MatrixAt(m, 1, 1) + *MatrixAt(m, 1, 2) + *MatrixAt(m, 2, 1) + *MatrixAt(m, 2, 2),
              10);
    // Ten temporaries at once, then none more; nothing bigger than the pool's size.
    std::vector<Matrix*> held;
    for (int i = 0; i < 10; ++i) held.push_back(MatrixTranspose(m));
    for (Matrix* h : held) ASSERT_NE(h, nullptr);
    EXPECT_EQ(MatrixTranspose(m), nullptr);
    EXPECT_EQ(m_diag.count("New Temporary Matrix: no matrix to be returned"), 1);
    for (Matrix* h : held) h->rows = h->cols = 0;
    EXPECT_EQ(MatrixScale(make(5, 1, {}), 2), nullptr);
    EXPECT_EQ(m_diag.count("New Temporary Matrix: bigger than max size"), 1);
    // Copies between different sizes leave the destination alone.
    Matrix* d = make(1, 2, {5, 6});
    EXPECT_EQ(MatrixCopy(m, d), -1);
    EXPECT_EQ(*MatrixAt(d, 1, 1), 5);
    // A zero dimension never makes a valid matrix.
    Matrix* empty = MatrixNew(0, 3);
    EXPECT_EQ(m_diag.count("invalid matrix to be filled"), 1);
    ASSERT_NE(empty, nullptr);  // the record, not filled
    EXPECT_EQ(empty->rows, 0);
    EXPECT_EQ(MatrixScale(empty, 1), nullptr);
    MatrixFree(&empty);
    EXPECT_EQ(empty, nullptr);
    Matrix* noCols = MatrixNew(3, 0);
    ASSERT_NE(noCols, nullptr);
    EXPECT_EQ(MatrixTranspose(noCols), nullptr);
    MatrixFree(&noCols);
}

TEST_F(Pool, failingOperationsReleaseTheirTemporaryOperands) {
    Matrix* m23 = make(2, 3, {1, 2, 3, 4, 5, 6});
    Matrix* m22 = make(2, 2, {1, 2, 2, 1});  // not positive definite
    Matrix* m21 = make(2, 1, {1, 1});
    Matrix* m12 = make(1, 2, {0, 0});
    auto temp = [](Matrix* m) { return MatrixScale(m, 1); };
    const struct {
        const char* text;
        std::function<bool()> fails;
    } cases[] = {
        {"matrix multiply: wrong dimension",
         [&] { return MatrixMultiply(temp(m23), temp(m23)) == nullptr; }},
        {"matrix multiply with sysmetrical result: wrong dimension",
         [&] { return MatrixMultiplySym(temp(m23), temp(m23)) == nullptr; }},
        {"unvalid matrix to be added", [&] { return MatrixAdd(temp(m22), nullptr) == nullptr; }},
        {"linear equatoins solver:unvalid matrix or wrong dimension",
         [&] { return LinearSolve(temp(m23), temp(m21)) == nullptr; }},
        {"linear equatoins solver:cholesky Fractorize failed",
         [&] { return LinearSolve(temp(m22), temp(m21)) == nullptr; }},
        {"matrix copy: wrong dimension", [&] { return MatrixCopy(temp(m21), m12) == -1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(c.fails());
        EXPECT_EQ(m_diag.count(c.text), 1);
        EXPECT_EQ(TemporaryPoolInUse(), 0);
    }
}

TEST_F(Pool, symmetricProductAndTranspose) {
    Matrix* a = make(2, 3, {1, 2, 3, 4, 5, 6});
    Matrix* at = make(3, 2, {});
    MatrixStaticTranspose(a, at);
    Matrix* s = MatrixMultiplySym(a, at);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(*MatrixAt(s, 1, 1), 14);
    EXPECT_EQ(*MatrixAt(s, 1, 2), 32);
    EXPECT_EQ(*MatrixAt(s, 2, 1), 32);
    EXPECT_EQ(*MatrixAt(s, 2, 2), 77);
    // A temporary operand is consumed by the operation that reads it.
    Matrix* twice = MatrixScale(s, 2);
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(*MatrixAt(twice, 2, 2), 154);
    EXPECT_EQ(TemporaryPoolInUse(), 1);
    EXPECT_EQ(MatrixAdd(s, twice), nullptr);
    EXPECT_EQ(TemporaryPoolInUse(), 0);
}

TEST(Matrix, svdOfDiagonalAndGeneralMatrices) {
    Matrix* a = MatrixNew(3, 3);
    Matrix* w = MatrixNewVector(3);
    Matrix* v = MatrixNew(3, 3);
    *MatrixAt(a, 1, 1) = -3;
    *MatrixAt(a, 2, 2) = 0.5;
    *MatrixAt(a, 3, 3) = 2;
    ASSERT_EQ(MatrixSvd(a, w, v), 0);
    EXPECT_NEAR(*MatrixAt(w, 1, 1), 3, 1e-12);
    EXPECT_NEAR(*MatrixAt(w, 2, 1), 0.5, 1e-12);
    EXPECT_NEAR(*MatrixAt(w, 3, 1), 2, 1e-12);
    for (int c = 1; c <= 3; ++c) {
        double norm = 0;
        for (int r = 1; r <= 3; ++r) norm += *MatrixAt(v, r, c) * *MatrixAt(v, r, c);
        EXPECT_NEAR(norm, 1, 1e-12);
        EXPECT_NEAR(std::fabs(*MatrixAt(v, c, c)), 1, 1e-12);
    }
    // A general matrix is rebuilt from U diag(w) V^T, also one of small entries, whose rotations
    // take the hypotenuse of values below 1.
    const double g[4][4] = {{2, -1, 0, 3}, {1, 4, 2, -2}, {0, 1, 5, 1}, {3, 0, -1, 2}};
    Matrix* A = MatrixNew(4, 4);
    Matrix* W = MatrixNewVector(4);
    Matrix* V = MatrixNew(4, 4);
    for (double scale : {1.0, 0.01}) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) A->data[r][c] = scale * g[r][c];
        ASSERT_EQ(MatrixSvd(A, W, V), 0);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                double s = 0;
                for (int k = 0; k < 4; ++k) s += A->data[r][k] * W->data[k][0] * V->data[c][k];
                EXPECT_NEAR(s, scale * g[r][c], 1e-12 * scale) << scale;
            }
    }
    Matrix* wrong = MatrixNewVector(2);
    EXPECT_EQ(MatrixSvd(A, wrong, V), -2);
    for (Matrix* m : {a, w, v, A, W, V, wrong}) MatrixFree(&m);
}

TEST(Matrix, poolsBelongToTheirThreads) {
    ASSERT_TRUE(TemporaryPoolCreate(2));
    bool otherMade = false, otherSawNone = false;
    std::thread t([&] {
        otherSawNone = !TemporaryPoolInitialised();
        otherMade = TemporaryPoolCreate(3);
        TemporaryPoolDestroy();
    });
    t.join();
    EXPECT_TRUE(otherSawNone);
    EXPECT_TRUE(otherMade);
    EXPECT_TRUE(TemporaryPoolInitialised());
    TemporaryPoolDestroy();
    EXPECT_FALSE(TemporaryPoolInitialised());
    calibtest::DiagnosticRecorder diag;
    Matrix* m = MatrixNew(1, 1);
    EXPECT_EQ(MatrixScale(m, 2), nullptr);
    EXPECT_EQ(diag.count("New Temporary Matrix: not initialized"), 1);
    MatrixFree(&m);
}

// --- Levenberg-Marquardt ------------------------------------------------------------------------

struct Linear {
    double c[2];
    bool nanJacobian = false;
};

void evaluateLinear(Matrix* f, Matrix* x, Matrix* J, void* context) {
    auto* p = static_cast<Linear*>(context);
    for (int i = 0; i < 2; ++i) {
        f->data[i][0] = x->data[i][0] - p->c[i];
        J->data[i][i] = p->nanJacobian ? std::numeric_limits<double>::quiet_NaN() : 1;
    }
}

// Rosenbrock residuals: (1 - a, 10 (b - a^2)).
void evaluateRosenbrock(Matrix* f, Matrix* x, Matrix* J, void*) {
    double a = x->data[0][0], b = x->data[1][0];
    f->data[0][0] = 1 - a;
    f->data[1][0] = 10 * (b - a * a);
    J->data[0][0] = -1;
    J->data[1][0] = -20 * a;
    J->data[1][1] = 10;
}

TEST(Lm, linearStepOptimumAndFailures) {
    Linear p{{3, -1}};
    LmSolver lm = LmNew(2, 2, &p, evaluateLinear, 1);
    ASSERT_EQ(lm.m, 2);
    lm.x->data[0][0] = 1;
    lm.x->data[1][0] = 1;
    EXPECT_EQ(LmExecute(&lm), 1);
    EXPECT_EQ(lm.status, kLmRunning);
    EXPECT_NEAR(lm.x->data[0][0], 1 + (3 - 1) / 1.9, 1e-12);
    EXPECT_NEAR(lm.x->data[1][0], 1 + (-1 - 1) / 1.9, 1e-12);
    // Already optimal: every step is zero, the predicted decrease vanishes, status 5.
    lm.iterationLimit = 5;
    lm.x->data[0][0] = 3;
    lm.x->data[1][0] = -1;
    EXPECT_EQ(LmExecute(&lm), 1);
    EXPECT_EQ(lm.status, kLmSmallDecrease);
    EXPECT_EQ(lm.x->data[0][0], 3);
    // NaN derivatives make the damped normal matrix fail its definiteness test.
    p.nanJacobian = true;
    EXPECT_EQ(LmExecute(&lm), -1);
    EXPECT_EQ(lm.status, kLmStepNotSolvable);
    LmFree(&lm);
    EXPECT_EQ(lm.m, 0);
    EXPECT_EQ(lm.iterationLimit, 0);
    EXPECT_EQ(lm.context, nullptr);
    EXPECT_EQ(lm.evaluate, nullptr);
    EXPECT_EQ(LmExecute(&lm), -1);
    EXPECT_FALSE(TemporaryPoolInitialised());
}

// The predicted decrease of the second iteration of a linear problem off by e in both values is
// 2 (0.9 e / 1.9)^2 2.8 / 3.61: just above 1e-10 it updates the damping, below it is status 5.
TEST(Lm, aPredictedDecreaseWithin1e10LeavesTheDampingAlone) {
    const struct {
        double e;
        int32_t status;
        bool damped;
    } cases[] = {{3.79e-5, kLmRunning, true}, {1.2e-5, kLmSmallDecrease, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.e);
        Linear p{{3, -1}};
        LmSolver lm = LmNew(2, 2, &p, evaluateLinear, 2);
        ASSERT_EQ(lm.m, 2);
        lm.x->data[0][0] = 3 + c.e;
        lm.x->data[1][0] = -1 + c.e;
        EXPECT_EQ(LmExecute(&lm), 1);
        EXPECT_EQ(lm.status, c.status);
        EXPECT_EQ(lm.mu != 0.9, c.damped) << lm.mu;
        LmFree(&lm);
    }
}

// Hoards pool temporaries on its first call, leaving one: the normal matrix cannot be formed.
struct Hoarding {
    Linear linear{{1, 2}};
    std::vector<Matrix*> held;
};

void evaluateHoarding(Matrix* f, Matrix* x, Matrix* J, void* context) {
    auto* h = static_cast<Hoarding*>(context);
    evaluateLinear(f, x, J, &h->linear);
    while (h->held.size() < 9) h->held.push_back(MatrixScale(x, 1));
}

TEST(Lm, aNormalMatrixThatCannotBeFormedOrNoEvaluationEndsTheRun) {
    calibtest::DiagnosticRecorder diag;
    Hoarding h;
    LmSolver lm = LmNew(2, 2, &h, evaluateHoarding, 3);
    ASSERT_EQ(lm.m, 2);
    EXPECT_EQ(LmExecute(&lm), -1);
    EXPECT_EQ(lm.status, kLmNormalMatrixFailed);
    EXPECT_EQ(diag.count("LM execuse: failed to create A"), 1);
    EXPECT_EQ(lm.x->data[0][0], 0) << "no step was taken";
    for (Matrix* t : h.held) MatrixCopy(t, lm.delta);  // an operand goes back to the pool
    EXPECT_EQ(TemporaryPoolInUse(), 0);
    LmFree(&lm);
    // A run of no iterations evaluates nothing and has no change to report.
    int calls = 0;
    lm = LmNew(
        2, 2, &calls, [](Matrix*, Matrix*, Matrix*, void* c) { ++*static_cast<int*>(c); }, 0);
    ASSERT_EQ(lm.m, 2);
    lm.change = 7;
    EXPECT_EQ(LmExecute(&lm), 1);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(lm.change, 0);
    LmFree(&lm);
    // A solver made without an evaluation function runs nothing.
    lm = LmNew(2, 2, nullptr, nullptr, 3);
    ASSERT_EQ(lm.m, 2);
    EXPECT_EQ(LmExecute(&lm), -1);
    EXPECT_EQ(diag.count("LM execuse:NULL LM"), 1);
    LmFree(&lm);
}

TEST(Lm, oneSolverPerThreadAndTheFirstKeepsItsPool) {
    calibtest::DiagnosticRecorder diag;
    Linear p{{1, 2}};
    LmSolver first = LmNew(2, 2, &p, evaluateLinear, 3);
    ASSERT_EQ(first.m, 2);
    LmSolver second = LmNew(2, 2, &p, evaluateLinear, 3);
    EXPECT_EQ(second.m, 0);
    EXPECT_EQ(diag.count("Initializing Temporary Matrix Again"), 1);
    EXPECT_EQ(diag.count("LM new:failed to create temporary matrices pool"), 1);
    EXPECT_TRUE(TemporaryPoolInitialised());
    EXPECT_EQ(LmExecute(&first), 1);
    // Another thread has a pool of its own.
    std::thread t([&] {
        LmSolver other = LmNew(2, 2, &p, evaluateLinear, 3);
        EXPECT_EQ(other.m, 2);
        EXPECT_EQ(LmExecute(&other), 1);
        LmFree(&other);
    });
    t.join();
    EXPECT_EQ(LmExecute(&first), 1);
    LmFree(&first);
    // Freeing a freed solver again leaves the pool of the solver made since alone.
    LmSolver again = LmNew(2, 2, &p, evaluateLinear, 3);
    ASSERT_EQ(again.m, 2);
    LmFree(&first);
    EXPECT_TRUE(TemporaryPoolInitialised());
    EXPECT_EQ(LmExecute(&again), 1);
    LmFree(&again);
    LmSolver none = LmNew(0, 2, &p, evaluateLinear, 3);
    EXPECT_EQ(none.m, 0);
    EXPECT_EQ(diag.count("LM new:failed to create matrices"), 1);
    // An unusable solver keeps neither the limit nor the caller's context and function.
    EXPECT_EQ(none.iterationLimit, 0);
    EXPECT_EQ(none.context, nullptr);
    EXPECT_EQ(none.evaluate, nullptr);
}

// One residual with derivative 1 whose values follow a script, call by call, whatever x is.
struct Scripted {
    std::vector<double> values;
    size_t calls = 0;
};

void evaluateScripted(Matrix* f, Matrix*, Matrix* J, void* context) {
    auto* s = static_cast<Scripted*>(context);
    f->data[0][0] = s->values[std::min(s->calls++, s->values.size() - 1)];
    J->data[0][0] = 1;
}

TEST(Lm, dampingFollowsTheGainRatio) {
    // With J = 1 and mu = 0.9 the second iteration predicts a decrease of f1^2 * 2.8 / 3.61, so
    // f0^2 = 1 + 0.75 * 2.8 / 3.61 gives a gain ratio of 0.75: mu times 1 - (2 * 0.75 - 1)^3.
    std::vector<double> shrinking;
    for (int k = 0; k < 9; ++k) shrinking.push_back(std::pow(10.0, 6 - k));
    const struct {
        const char* name;
        std::vector<double> values;
        double mu, nu;
        double change;  // mean squared cost change per iteration; < 0: not checked
    } cases[] = {
        {"moderate gain",
         {std::sqrt(1 + 0.75 * 2.8 / 3.61), 1},
         0.9 * 0.875,
         2,
         std::pow(2.1 / 3.61 / 2, 2) / 2},
        // A gain ratio of (1 + 0.7^(1/3)) / 2 gives d = 0.3, not above 1/3: mu / 3, not d mu.
        {"gain just short of the d rule",
         {std::sqrt(1 + (1 + std::cbrt(0.7)) / 2 * 2.8 / 3.61), 1},
         0.3,
         2,
         std::pow((1 + std::cbrt(0.7)) / 2 * 2.8 / 3.61 / 2, 2) / 2},
        {"cost rises", {1, 2}, 1.8, 4, 1.5 * 1.5 / 2},
        // No gain at all (ratio 0) counts as a rise: mu doubles and so does nu.
        {"cost unchanged", {1, 1}, 1.8, 4, 0},
        // The rise doubles mu to 1.8 and nu to 4; the gain after it (ratio 1.75 / (2.8 * 1.5^2 /
        // 2.8^2 + 1.5^2 / 2.8)) is large, so mu falls to a third and nu is back at 2.
        {"a gain after a rise", {1, 2, 1.5}, 0.6, 2, (1.5 * 1.5 + 0.875 * 0.875) / 3},
        {"cost keeps rising past the bound", {1, 2, 3, 4, 5}, 100, 2, 41.0 / 5},
        {"large gains down to the bound", shrinking, 0.001, 2, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scripted script{c.values};
        LmSolver lm = LmNew(1, 1, &script, evaluateScripted, static_cast<int32_t>(c.values.size()));
        ASSERT_EQ(lm.m, 1);
        EXPECT_EQ(LmExecute(&lm), 1);
        EXPECT_EQ(lm.status, kLmRunning);
        EXPECT_NEAR(lm.mu, c.mu, 1e-9);
        EXPECT_EQ(lm.nu, c.nu);
        if (c.change >= 0) {
            EXPECT_NEAR(lm.change, c.change, 1e-12);
        }
        LmFree(&lm);
    }
}

// A run on a solver that ran before starts with the damping and the status of a fresh one.
TEST(Lm, everyRunStartsAfresh) {
    Scripted script{{1, 2}};
    LmSolver lm = LmNew(1, 1, &script, evaluateScripted, 2);
    ASSERT_EQ(lm.m, 1);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        script.calls = 0;
        EXPECT_EQ(LmExecute(&lm), 1);
        EXPECT_NEAR(lm.mu, 1.8, 1e-12);
        EXPECT_EQ(lm.nu, 4);
        EXPECT_NEAR(lm.change, 1.5 * 1.5 / 2, 1e-12);
    }
    LmFree(&lm);

    // A run that met a vanishing predicted decrease does not hand its status to the next run.
    Linear p{{3, -1}};
    lm = LmNew(2, 2, &p, evaluateLinear, 3);
    ASSERT_EQ(lm.m, 2);
    lm.x->data[0][0] = 3;
    lm.x->data[1][0] = -1;
    EXPECT_EQ(LmExecute(&lm), 1);
    EXPECT_EQ(lm.status, kLmSmallDecrease);
    lm.iterationLimit = 1;
    lm.x->data[0][0] = 1;
    EXPECT_EQ(LmExecute(&lm), 1);
    EXPECT_EQ(lm.status, kLmRunning);
    EXPECT_NEAR(lm.x->data[0][0], 1 + 2 / 1.9, 1e-12);
    LmFree(&lm);
}

// Rosenbrock, remembering the parameters and the cost of every evaluation.
struct Recorded {
    std::vector<std::vector<double>> seen;
    std::vector<double> costs;
    bool zeroOnEntry = true;
};

void evaluateRecordedRosenbrock(Matrix* f, Matrix* x, Matrix* J, void* context) {
    auto* r = static_cast<Recorded*>(context);
    for (int i = 0; i < 2; ++i) {
        r->zeroOnEntry = r->zeroOnEntry && f->data[i][0] == 0;
        for (int j = 0; j < 2; ++j) r->zeroOnEntry = r->zeroOnEntry && J->data[i][j] == 0;
    }
    evaluateRosenbrock(f, x, J, nullptr);
    r->seen.push_back({x->data[0][0], x->data[1][0]});
    double c = 0;
    for (int i = 0; i < 2; ++i) c = std::fma(0.5 * f->data[i][0], f->data[i][0], c);
    r->costs.push_back(c);
}

TEST(Lm, dampingBoundsAndTheBestIteration) {
    const struct {
        const char* name;
        int32_t limit;
    } cases[] = {{"converged", 60}, {"cut short", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorded rec;
        LmSolver lm = LmNew(2, 2, &rec, evaluateRecordedRosenbrock, c.limit);
        ASSERT_EQ(lm.m, 2);
        lm.x->data[0][0] = -1.2;
        lm.x->data[1][0] = 1;
        EXPECT_EQ(LmExecute(&lm), 1);
        ASSERT_EQ(rec.costs.size(), static_cast<size_t>(c.limit));
        EXPECT_TRUE(rec.zeroOnEntry);
        EXPECT_GE(lm.mu, 0.001);
        EXPECT_LE(lm.mu, 100);
        // The reported cost is the last evaluation's; x is one step past it.
        EXPECT_EQ(lm.cost, rec.costs.back());
        if (c.limit == 4) {
            EXPECT_NE(lm.x->data[0][0], rec.seen.back()[0]);
        }
        // The best iteration is the first with the lowest cost, and its vector is the one the
        // step of that iteration produced: what the next evaluation saw, or x after the last.
        size_t best = std::min_element(rec.costs.begin(), rec.costs.end()) - rec.costs.begin();
        EXPECT_EQ(lm.bestIteration, static_cast<int32_t>(best));
        EXPECT_EQ(lm.bestCost, rec.costs[best]);
        std::vector<double> after = best + 1 < rec.seen.size()
                                        ? rec.seen[best + 1]
                                        : std::vector<double>{lm.x->data[0][0], lm.x->data[1][0]};
        EXPECT_EQ(lm.bestX->data[0][0], after[0]);
        EXPECT_EQ(lm.bestX->data[1][0], after[1]);
        if (c.limit == 60) {
            EXPECT_NEAR(lm.x->data[0][0], 1, 1e-6);
            EXPECT_NEAR(lm.x->data[1][0], 1, 1e-6);
        }
        LmFree(&lm);
    }
}

}  // namespace
