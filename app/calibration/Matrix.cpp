/*
 * Provides dense double matrices whose operations can be nested without freeing the intermediate
 * results. A matrix from MatrixNew is persistent and lives until MatrixFree; an operation that
 * returns a matrix takes it from a fixed pool per thread and gives its own non-persistent operands
 * back to that pool. A pool matrix is free when its rows and cols are both 0. TemporaryPoolCreate
 * must therefore run before such an operation, and a temporary must not be used again once it has
 * been passed to one. MatrixSvd works on the caller's matrices and needs no pool.
 */
#include "app/calibration/Matrix.h"

#include <cmath>
#include <cstdlib>

#include "app/calibration/CalibSupport.h"

namespace Calib {

namespace {

// Limits how many temporaries may be alive at once in a thread. LinearSolve alone holds four near
// its end: x, the factor, its transpose and z.
constexpr int kPoolSlots = 10;

// maxRows and maxCols record the real storage of a slot, while the rows and cols of the slot
// change with use. The pool is thread-local, so it needs no lock, but a temporary belongs to the
// thread that made it.
struct TemporaryMatrixPool {
    int32_t initialised;
    Matrix* slots[kPoolSlots];
    int32_t maxRows;
    int32_t maxCols;
};

thread_local TemporaryMatrixPool t_pool = {};

// A released temporary has zero rows and cols, so it fails this test until its slot is handed out
// again.
bool valid(const Matrix* m) {
    return m != nullptr && m->data != nullptr && m->cols != 0 && m->rows != 0;
}

// Marks the slot as free and leaves its storage and contents alone. Null and persistent matrices
// pass through untouched, so operations can call this on their operands without checking.
void release(Matrix* m) {
    if (m != nullptr && m->persistent == 0) m->rows = m->cols = 0;
}

void release(Matrix* a, Matrix* b) {
    release(a);
    release(b);
}

// The slot keeps the values of its last use, so a caller has to write each element it will later
// read. A request may have any shape within the maximum, because rows and cols are just labels on
// the larger storage.
Matrix* NewTemporaryMatrix(int32_t rows, int32_t cols) {
    if (!t_pool.initialised) {
        CalibDiagnostic("New Temporary Matrix: not initialized");
        return nullptr;
    }
    if (rows > t_pool.maxRows || cols > t_pool.maxCols) {
        CalibDiagnostic("New Temporary Matrix: bigger than max size");
        return nullptr;
    }
    for (Matrix* m : t_pool.slots) {
        if (m != nullptr && m->rows == 0 && m->cols == 0) {
            m->rows = rows;
            m->cols = cols;
            return m;
        }
    }
    CalibDiagnostic("New Temporary Matrix: no matrix to be returned");
    return nullptr;
}

// Indices count from 0 and are unchecked, unlike those of MatrixAt.
inline double& at0(Matrix* m, int r, int c) {
    return m->data[r][c];
}

}  // namespace

// Rows are allocated one by one, so the elements do not form one contiguous block. The result is
// persistent and belongs to the caller, who ends it with MatrixFree.
Matrix* MatrixNew(int32_t rows, int32_t cols) {
    if (rows < 0 || cols < 0) {
        CalibDiagnostic("maxtrix new: malloc failed");
        return nullptr;
    }
    auto* m = static_cast<Matrix*>(std::calloc(1, sizeof(Matrix)));
    if (m == nullptr) {
        CalibDiagnostic("maxtrix new: malloc failed");
        return nullptr;
    }
    m->persistent = 1;
    // At least one element is requested, because calloc may return null for size zero, which would
    // look like a failure.
    m->data = static_cast<double**>(std::calloc(rows > 0 ? rows : 1, sizeof(double*)));
    if (m->data == nullptr) {
        CalibDiagnostic("maxtrix new: malloc failed");
        std::free(m);
        return nullptr;
    }
    for (int32_t r = 0; r < rows; ++r) {
        m->data[r] = static_cast<double*>(std::calloc(cols > 0 ? cols : 1, sizeof(double)));
        if (m->data[r] == nullptr) {
            CalibDiagnostic("maxtrix new: malloc failed");
            // MatrixFree releases as many rows as the field says, so it is set to the number
            // allocated so far; left at 0, those rows would leak.
            m->rows = r;
            MatrixFree(&m);
            return nullptr;
        }
    }
    m->rows = rows;
    m->cols = cols;
    // For a matrix without rows or columns this just reports a diagnostic, and the empty matrix is
    // still returned.
    MatrixFill(m, 0);
    return m;
}

Matrix* MatrixNewVector(int32_t n) {
    return MatrixNew(n, 1);
}

// The number of rows freed comes from the rows field, so a pool matrix needs its full row count
// restored first. The caller's pointer becomes null, which makes a second call do nothing.
void MatrixFree(Matrix** m) {
    if (m == nullptr || *m == nullptr) return;
    Matrix* x = *m;
    if (x->data != nullptr) {
        for (int32_t r = 0; r < x->rows; ++r) std::free(x->data[r]);
        std::free(x->data);
    }
    std::free(x);
    *m = nullptr;
}

// Indices count from 1: (1, 1) is data[0][0]. A position out of range yields the address of the
// spare field outside, so a stray write through the pointer does not hit an element.
double* MatrixAt(Matrix* m, int32_t r, int32_t c) {
    if (m == nullptr || m->data == nullptr) return nullptr;
    if (r < 1 || c < 1 || r > m->rows || c > m->cols) {
        CalibDiagnostic("out of matrix bounds access");
        return &m->outside;
    }
    return &m->data[r - 1][c - 1];
}

bool MatrixFill(Matrix* m, double value) {
    if (!valid(m)) {
        CalibDiagnostic("invalid matrix to be filled");
        return false;
    }
    for (int32_t r = 0; r < m->rows; ++r)
        for (int32_t c = 0; c < m->cols; ++c) m->data[r][c] = value;
    return true;
}

// The result has the shape of a. Operands are released on the error paths too, so a failed chain
// of nested calls does not use up the pool.
Matrix* MatrixAdd(Matrix* a, Matrix* b) {
    if (!valid(a) || !valid(b)) {
        CalibDiagnostic("unvalid matrix to be added");
        release(a, b);
        return nullptr;
    }
    Matrix* c = NewTemporaryMatrix(a->rows, a->cols);
    if (c == nullptr) {
        CalibDiagnostic("matrix add:failed to create result");
        release(a, b);
        return nullptr;
    }
    // Where the sizes differ, the elements B lacks keep A's values.
    for (int32_t i = 0; i < a->rows; ++i)
        for (int32_t j = 0; j < a->cols; ++j)
            at0(c, i, j) = at0(a, i, j) + (i < b->rows && j < b->cols ? at0(b, i, j) : 0.0);
    // Released after the loop, not before, since the result must not be given the slot of an
    // operand that is still being read.
    release(a, b);
    return c;
}

// An a of r x k and a b of k x c give r x c, and the pool has to hold that shape. fma rounds once
// per added term instead of twice.
Matrix* MatrixMultiply(Matrix* a, Matrix* b) {
    if (!valid(a) || !valid(b)) {
        CalibDiagnostic("unvalid matrix to be multiplied");
        release(a, b);
        return nullptr;
    }
    if (a->cols != b->rows) {
        CalibDiagnostic("matrix multiply: wrong dimension");
        release(a, b);
        return nullptr;
    }
    Matrix* c = NewTemporaryMatrix(a->rows, b->cols);
    if (c == nullptr) {
        CalibDiagnostic("matrix multiply:failed to create result");
        release(a, b);
        return nullptr;
    }
    for (int32_t i = 0; i < a->rows; ++i)
        for (int32_t j = 0; j < b->cols; ++j) {
            double s = 0;
            for (int32_t k = 0; k < a->cols; ++k) s = std::fma(at0(a, i, k), at0(b, k, j), s);
            at0(c, i, j) = s;
        }
    release(a, b);
    return c;
}

// Computes the upper triangle and mirrors it, which is right only when the product is symmetric,
// as Jt * J is. For 3 x 3 that takes six dot products instead of nine. The caller has to guarantee
// the symmetry; nothing here checks it.
Matrix* MatrixMultiplySym(Matrix* a, Matrix* b) {
    if (!valid(a) || !valid(b)) {
        CalibDiagnostic("unvalid matrix to be multiplyied with sysmetrical result");
        release(a, b);
        return nullptr;
    }
    if (a->cols != b->rows) {
        CalibDiagnostic("matrix multiply with sysmetrical result: wrong dimension");
        release(a, b);
        return nullptr;
    }
    Matrix* c = NewTemporaryMatrix(a->rows, b->cols);
    if (c == nullptr) {
        CalibDiagnostic("matrix multiply with sysmetrical result:failed to create result");
        release(a, b);
        return nullptr;
    }
    int32_t n = a->rows < b->cols ? a->rows : b->cols;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i; j < b->cols; ++j) {
            double s = 0;
            for (int32_t k = 0; k < a->cols; ++k) s = std::fma(at0(a, i, k), at0(b, k, j), s);
            at0(c, i, j) = s;
            // The bounds matter for a product that is not square, where the mirrored position may
            // lie outside c.
            if (j < c->rows && i < c->cols) at0(c, j, i) = s;
        }
    release(a, b);
    return c;
}

Matrix* MatrixScale(Matrix* a, double s) {
    if (!valid(a)) {
        CalibDiagnostic("matrix scale:unvalid matrix");
        release(a);
        return nullptr;
    }
    Matrix* c = NewTemporaryMatrix(a->rows, a->cols);
    if (c == nullptr) {
        CalibDiagnostic("matrix scale:failed to create result");
        release(a);
        return nullptr;
    }
    for (int32_t i = 0; i < a->rows; ++i)
        for (int32_t j = 0; j < a->cols; ++j) at0(c, i, j) = s * at0(a, i, j);
    release(a);
    return c;
}

// The result needs a->cols rows, so both dimensions of a must fit either way round.
// MatrixStaticTranspose avoids that limit.
Matrix* MatrixTranspose(Matrix* a) {
    if (!valid(a)) {
        CalibDiagnostic("matrix transpose:unvalid matrix");
        release(a);
        return nullptr;
    }
    Matrix* c = NewTemporaryMatrix(a->cols, a->rows);
    if (c == nullptr) {
        CalibDiagnostic("matrix transpose:failed to create result");
        release(a);
        return nullptr;
    }
    for (int32_t i = 0; i < a->rows; ++i)
        for (int32_t j = 0; j < a->cols; ++j) at0(c, j, i) = at0(a, i, j);
    release(a);
    return c;
}

// Builds an upper triangular R with R^T R = a, row by row, reading just the upper triangle of a.
// For rows (4, 2) and (2, 5) it gives r00 = 2, r01 = 2 / 2 = 1 and r11 = sqrt(5 - 1) = 2. Elements
// below the diagonal of R are not written and hold old values, so users must not read them.
Matrix* MatrixCholesky(Matrix* a, int32_t* flag) {
    if (flag != nullptr) *flag = 0;
    if (!valid(a) || a->rows != a->cols) {
        CalibDiagnostic("matrix cholesky fractorization:not valid or square matrix");
        release(a);
        return nullptr;
    }
    const int32_t n = a->rows;
    Matrix* r = NewTemporaryMatrix(n, n);
    if (r == nullptr) {
        CalibDiagnostic("matrix cholesky fractorization:failed to create result");
        release(a);
        return nullptr;
    }
    for (int32_t i = 0; i < n; ++i) {
        double s = 0;
        for (int32_t k = 0; k < i; ++k) s = std::fma(at0(r, k, i), at0(r, k, i), s);
        double d = at0(a, i, i) - s;
        // Written as a negated comparison so that NaN is rejected as well as zero and negative
        // values.
        if (!(d > 0)) {
            CalibDiagnostic("matrix cholesky fractorization:not positive definite");
            release(a, r);
            return nullptr;
        }
        double rii = std::sqrt(d);
        at0(r, i, i) = rii;
        for (int32_t k = i + 1; k < n; ++k) {
            double t = 0;
            for (int32_t m = 0; m < i; ++m) t = std::fma(at0(r, m, i), at0(r, m, k), t);
            at0(r, i, k) = (at0(a, i, k) - t) / rii;
        }
    }
    if (flag != nullptr) *flag = 1;
    release(a);
    return r;
}

// Solves a x = b for a symmetric positive definite a through the Cholesky factor. Temporary
// operands are used up, and x is the one slot still held on return, so it should go to another
// operation, as LmExecute does with MatrixCopy.
Matrix* LinearSolve(Matrix* a, Matrix* b) {
    if (!valid(a) || b == nullptr || b->data == nullptr || b->cols == 0 || b->rows == 0 ||
        a->rows < b->rows || a->cols != b->rows) {
        CalibDiagnostic("linear equatoins solver:unvalid matrix or wrong dimension");
        release(a, b);
        return nullptr;
    }
    const int32_t n = b->rows;
    Matrix* x = NewTemporaryMatrix(n, 1);
    if (x == nullptr) {
        CalibDiagnostic("linear equatoins solver:failed to create result");
        release(a, b);
        return nullptr;
    }
    int32_t flag = 0;
    Matrix* r = MatrixCholesky(a, &flag);
    if (r == nullptr) {
        CalibDiagnostic("linear equatoins solver:cholesky Fractorize failed");
        // a is missing from this cleanup because MatrixCholesky has already released it, on
        // failure as well as on success.
        release(x, b);
        return nullptr;
    }
    r->persistent = 1;  // the transpose must not release the factor
    Matrix* c = MatrixTranspose(r);
    r->persistent = 0;
    if (c == nullptr) {
        CalibDiagnostic("linear equatoins solver:failed to create CT");
        release(x, r);
        release(b);
        return nullptr;
    }
    Matrix* z = NewTemporaryMatrix(n, 1);
    if (z == nullptr) {
        CalibDiagnostic("linear equatoins solver:failed to create z");
        release(x, r);
        release(c, b);
        return nullptr;
    }
    // Forward substitution in R^T z = b. With the factor (2, 1; 0, 2) and b = (6, 7), z0 = 6 / 2 =
    // 3 and z1 = (7 - 3) / 2 = 2. The divisors are square roots of positive numbers.
    for (int32_t j = 0; j < n; ++j) {
        double s = 0;
        for (int32_t k = 0; k < j; ++k) s = std::fma(at0(c, j, k), at0(z, k, 0), s);
        at0(z, j, 0) = (at0(b, j, 0) - s) / at0(c, j, j);
    }
    // Back substitution in R x = z has to run from the last row upwards, since row i needs the x
    // values after it. Continuing the example, x1 = 2 / 2 = 1 and x0 = (3 - 1) / 2 = 1.
    for (int32_t i = n - 1; i >= 0; --i) {
        double s = 0;
        for (int32_t l = n - 1; l > i; --l) s = std::fma(at0(r, i, l), at0(x, l, 0), s);
        at0(x, i, 0) = (at0(z, i, 0) - s) / at0(r, i, i);
    }
    release(b, r);
    release(c, z);
    return x;
}

// Moves a result from the pool into a matrix that lasts: s is released if temporary, while d keeps
// its status. The shapes must agree exactly, as d is not resized.
int32_t MatrixCopy(Matrix* s, Matrix* d) {
    if (!valid(s)) {
        CalibDiagnostic("unvalid matrix to be copied");
        return -1;
    }
    if (!valid(d)) {
        CalibDiagnostic("unvalid matrix to be copied as result");
        release(s);
        return -1;
    }
    if (s->rows != d->rows || s->cols != d->cols) {
        CalibDiagnostic("matrix copy: wrong dimension");
        release(s);
        return -1;
    }
    if (s != d)
        for (int32_t i = 0; i < s->rows; ++i)
            for (int32_t j = 0; j < s->cols; ++j) at0(d, i, j) = at0(s, i, j);
    release(s);
    return 1;
}

// Writes into a matrix supplied by the caller, so the size is not bound by the pool; LmExecute
// needs this for an n x m Jacobian with n above m. s and d must be different matrices, or elements
// would be overwritten before they are read.
void MatrixStaticTranspose(Matrix* s, Matrix* d) {
    if (!valid(s)) {
        CalibDiagnostic("matrix static transpose:unvalid matrix");
        return;
    }
    if (!valid(d) || s->rows != d->cols || s->cols != d->rows) {
        CalibDiagnostic("matrix static transpose:wrong dimension");
        return;
    }
    for (int32_t i = 0; i < s->rows; ++i)
        for (int32_t j = 0; j < s->cols; ++j) at0(d, j, i) = at0(s, i, j);
    release(s);
}

namespace {

// Length of (a, b) without squaring the larger value, which could overflow. For 3e200 and 4e200 it
// computes 4e200 * sqrt(1 + 0.5625) = 5e200. Two zeros return 0 instead of dividing 0 by 0.
double pythag(double a, double b) {
    double fa = std::fabs(a), fb = std::fabs(b);
    if (fa > fb) return fa * std::sqrt(1 + (b / a) * (b / a));
    if (fb > 0) return fb * std::sqrt(1 + (a / b) * (a / b));
    return 0;
}

double withSign(double magnitude, double sign) {
    return sign >= 0 ? std::fabs(magnitude) : -std::fabs(magnitude);
}

// Golub-Reinsch on a square n x n matrix: Householder bidiagonalisation, accumulation of both
// transformations, then implicit-shift QR on the bidiagonal form.
void golubReinsch(double** a, int n, double* w, double** v, double* rv1) {
    // On return the columns of a are the left vectors, those of v the right vectors (v itself, not
    // its transpose), and w holds the singular values in no particular order. During the work w is
    // the diagonal and rv1 the superdiagonal of the bidiagonal form, with rv1[0] = 0.
    double g = 0, scale = 0, anorm = 0, s, f, h;
    int l = 0;
    for (int i = 0; i < n; ++i) {
        l = i + 1;
        // Stores the superdiagonal element left in scale and g by the row reflection of the
        // previous pass.
        rv1[i] = scale * g;
        g = s = scale = 0;
        // Dividing by the sum of magnitudes keeps the squares from overflowing or underflowing. A
        // column of zeros needs no reflection and is skipped.
        for (int k = i; k < n; ++k) scale += std::fabs(a[k][i]);
        if (scale != 0) {
            for (int k = i; k < n; ++k) {
                a[k][i] /= scale;
                s += a[k][i] * a[k][i];
            }
            f = a[i][i];
            // g takes the sign opposite to f, so f - g adds magnitudes and loses no digits. For a
            // column (3, 4), scale is 7 and g is -5/7, so w[i] becomes -5, the column's length
            // with a sign that is corrected later.
            g = -withSign(std::sqrt(s), f);
            h = f * g - s;
            a[i][i] = f - g;
            for (int j = l; j < n; ++j) {
                s = 0;
                for (int k = i; k < n; ++k) s += a[k][i] * a[k][j];
                f = s / h;
                for (int k = i; k < n; ++k) a[k][j] += f * a[k][i];
            }
            for (int k = i; k < n; ++k) a[k][i] *= scale;
        }
        w[i] = scale * g;
        g = s = scale = 0;
        if (i != n - 1) {
            for (int k = l; k < n; ++k) scale += std::fabs(a[i][k]);
            if (scale != 0) {
                for (int k = l; k < n; ++k) {
                    a[i][k] /= scale;
                    s += a[i][k] * a[i][k];
                }
                f = a[i][l];
                g = -withSign(std::sqrt(s), f);
                h = f * g - s;
                a[i][l] = f - g;
                // rv1 from l on serves as scratch space here; its lasting entries are written as
                // later passes reach them.
                for (int k = l; k < n; ++k) rv1[k] = a[i][k] / h;
                for (int j = l; j < n; ++j) {
                    s = 0;
                    for (int k = l; k < n; ++k) s += a[j][k] * a[i][k];
                    for (int k = l; k < n; ++k) a[j][k] += s * rv1[k];
                }
                for (int k = l; k < n; ++k) a[i][k] *= scale;
            }
        }
        // Yardstick for the tests below that decide whether an element is negligible.
        anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
    }
    // Builds v from the last reflection back to the first. g and l still carry the values for i +
    // 1 from the pass before, so the updates at the end of the loop body must stay there.
    for (int i = n - 1; i >= 0; --i) {
        if (i < n - 1) {
            if (g != 0) {
                // Dividing twice avoids the product a[i][l] * g, which could underflow.
                for (int j = l; j < n; ++j) v[j][i] = (a[i][j] / a[i][l]) / g;
                for (int j = l; j < n; ++j) {
                    s = 0;
                    for (int k = l; k < n; ++k) s += a[i][k] * v[k][j];
                    for (int k = l; k < n; ++k) v[k][j] += s * v[k][i];
                }
            }
            for (int j = l; j < n; ++j) v[i][j] = v[j][i] = 0;
        }
        v[i][i] = 1;
        g = rv1[i];
        l = i;
    }
    // Turns the column reflections stored in a into the left vectors in place, again from the last
    // to the first. Where w[i] is 0 there is no reflection to apply, and the column becomes a unit
    // vector through the final + 1.
    for (int i = n - 1; i >= 0; --i) {
        l = i + 1;
        g = w[i];
        for (int j = l; j < n; ++j) a[i][j] = 0;
        if (g != 0) {
            g = 1 / g;
            for (int j = l; j < n; ++j) {
                s = 0;
                for (int k = l; k < n; ++k) s += a[k][i] * a[k][j];
                f = (s / a[i][i]) * g;
                for (int k = i; k < n; ++k) a[k][j] += f * a[k][i];
            }
            for (int j = i; j < n; ++j) a[j][i] *= g;
        } else {
            for (int j = i; j < n; ++j) a[j][i] = 0;
        }
        a[i][i] += 1;
    }
    for (int k = n - 1; k >= 0; --k) {
        // Each singular value gets at most 30 passes before the loop moves on to the next one.
        for (int its = 0; its < 30; ++its) {
            bool cancel = true;
            int nm = 0;
            // Looks upwards for the start l of a block that can be treated alone. An element
            // counts as zero when adding it leaves anorm unchanged in double precision. With a
            // finite anorm, rv1[0] = 0 ends the scan at l = 0, before w[nm] would be read at index
            // -1.
            for (l = k; l >= 0; --l) {
                nm = l - 1;
                if (std::fabs(rv1[l]) + anorm == anorm) {
                    cancel = false;
                    break;
                }
                if (std::fabs(w[nm]) + anorm == anorm) break;
            }
            double c, y, z, x;
            // A negligible w[nm] allows rv1[l] to be rotated away. The rotations run along the row
            // up to k and are repeated on columns nm and i of a, so that the product of the
            // factors is preserved.
            if (cancel) {
                c = 0;
                s = 1;
                for (int i = l; i <= k; ++i) {
                    f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) + anorm == anorm) break;
                    g = w[i];
                    h = pythag(f, g);
                    w[i] = h;
                    h = 1 / h;
                    c = g * h;
                    s = -f * h;
                    for (int j = 0; j < n; ++j) {
                        y = a[j][nm];
                        z = a[j][i];
                        a[j][nm] = y * c + z * s;
                        a[j][i] = z * c - y * s;
                    }
                }
            }
            z = w[k];
            // The block has shrunk to one element, so w[k] is final. Negating column k of v along
            // with w[k] keeps the product the same and makes the singular value non-negative.
            if (l == k) {
                if (z < 0) {
                    w[k] = -z;
                    for (int j = 0; j < n; ++j) v[j][k] = -v[j][k];
                }
                break;
            }
            // Derives the shift from the lower end of the block, which speeds up the convergence
            // of w[k].
            x = w[l];
            nm = k - 1;
            y = w[nm];
            g = rv1[nm];
            h = rv1[k];
            f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2 * h * y);
            g = pythag(f, 1);
            f = ((x - z) * (x + z) + h * ((y / (f + withSign(g, f))) - h)) / x;
            c = s = 1;
            // Chases the element that the shift introduces down the block. In each step the first
            // rotation acts on columns j and i of v, and the second on the same columns of a.
            for (int j = l; j <= nm; ++j) {
                int i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = pythag(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (int jj = 0; jj < n; ++jj) {
                    x = v[jj][j];
                    z = v[jj][i];
                    v[jj][j] = x * c + z * s;
                    v[jj][i] = z * c - x * s;
                }
                z = pythag(f, h);
                w[j] = z;
                // If z is 0, both f and h are 0 and any rotation will do, so the c and s of the
                // first rotation stay in use.
                if (z != 0) {
                    z = 1 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (int jj = 0; jj < n; ++jj) {
                    y = a[jj][j];
                    z = a[jj][i];
                    a[jj][j] = y * c + z * s;
                    a[jj][i] = z * c - y * s;
                }
            }
            // Clears the entry above the block again, which also keeps rv1[0] at 0 for the scan.
            rv1[l] = 0;
            rv1[k] = f;
            w[k] = x;
        }
    }
}

}  // namespace

// Overwrites a with the left vectors, so a caller that still needs the matrix has to copy it
// first. The singular values go to the first column of w unsorted, and column i of v belongs to
// w[i]. Unlike the pool operations, this releases none of its arguments.
int32_t MatrixSvd(Matrix* a, Matrix* w, Matrix* v) {
    // Only a square A is decomposed: the routine addresses it as n x n.
    if (!valid(a) || !valid(w) || !valid(v) || a->rows != a->cols) {
        CalibDiagnostic("matrix svd: wrong input dimension");
        return -2;
    }
    const int32_t n = a->rows;
    if (v->rows != n || v->cols != n || w->rows != n) {
        CalibDiagnostic("matrix svd: wrong input dimension");
        return -2;
    }
    // The routine wants the singular values in one contiguous array, while each row of w is a
    // separate allocation, hence the copy through wv.
    auto* rv1 = static_cast<double*>(std::malloc(sizeof(double) * n));
    auto* wv = static_cast<double*>(std::malloc(sizeof(double) * n));
    if (rv1 == nullptr || wv == nullptr) {
        // free accepts null, so this covers the failure of either allocation or of both.
        std::free(rv1);
        std::free(wv);
        CalibDiagnostic("matrix svd: wrong input dimension");
        return -2;
    }
    golubReinsch(a->data, n, wv, v->data, rv1);
    for (int32_t i = 0; i < n; ++i) w->data[i][0] = wv[i];
    std::free(rv1);
    std::free(wv);
    return 0;
}

// Each slot gets size x size storage, so any smaller shape fits later. A second call in the same
// thread fails and leaves the existing pool as it is.
bool TemporaryPoolCreate(int32_t size) {
    if (t_pool.initialised) {
        CalibDiagnostic("Initializing Temporary Matrix Again");
        return false;
    }
    // Clearing the slots first lets the cleanup below tell the matrices made so far from the rest.
    for (Matrix*& m : t_pool.slots) m = nullptr;
    for (Matrix*& m : t_pool.slots) {
        m = MatrixNew(size, size);
        if (m == nullptr) {
            for (Matrix*& made : t_pool.slots) {
                // Finished slots already have rows set to 0, so the real count is put back for
                // MatrixFree to release their rows.
                if (made != nullptr) made->rows = size;
                MatrixFree(&made);
            }
            t_pool.maxRows = t_pool.maxCols = 0;
            t_pool.initialised = 0;
            return false;
        }
        // From here on the matrix counts as a free temporary: release acts on it, and the zero
        // sizes let NewTemporaryMatrix pick it.
        m->persistent = 0;
        m->rows = m->cols = 0;
    }
    t_pool.maxRows = t_pool.maxCols = size;
    t_pool.initialised = 1;
    return true;
}

// Pointers to temporaries of this thread are invalid afterwards, including results not yet copied.
// Without a pool the slots are null and the call changes nothing.
void TemporaryPoolDestroy() {
    for (Matrix*& m : t_pool.slots) {
        // The storage is size x size whatever the matrix was last resized to.
        if (m != nullptr) m->rows = t_pool.maxRows;
        MatrixFree(&m);
    }
    t_pool.maxRows = t_pool.maxCols = 0;
    t_pool.initialised = 0;
}

bool TemporaryPoolInitialised() {
    return t_pool.initialised != 0;
}

// Counts slots not yet released. A count above 0 after the last result has been consumed means
// that some temporary was never handed back.
int32_t TemporaryPoolInUse() {
    int32_t n = 0;
    for (Matrix* m : t_pool.slots)
        if (m != nullptr && (m->rows != 0 || m->cols != 0)) ++n;
    return n;
}

}  // namespace Calib
