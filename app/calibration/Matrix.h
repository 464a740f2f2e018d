// Dense double matrices addressed from 1, with a pool of temporary matrices that keeps the
// optimiser's iterations free of allocation. An operation that returns a matrix returns a pool
// matrix, and every operation releases its operands that are pool matrices, whether it succeeds
// or fails; persistent matrices come from MatrixNew and are never changed by being operands.
// The pool belongs to the thread that created it (LmNew), so calibrations on different threads
// never share or refuse each other's temporaries.
#pragma once

#include <stdint.h>

namespace Calib {

struct Matrix {
    double** data;  // rows pointers to rows of cols doubles
    int32_t cols;
    int32_t rows;
    int32_t persistent;  // 1 from MatrixNew, 0 for a pool matrix
    double outside;      // target of out-of-range element accesses
};

Matrix* MatrixNew(int32_t rows, int32_t cols);
Matrix* MatrixNewVector(int32_t n);
void MatrixFree(Matrix** m);
double* MatrixAt(Matrix* m, int32_t r, int32_t c);
// Sets every element; false (with its text) for an invalid matrix.
bool MatrixFill(Matrix* m, double value);

Matrix* MatrixAdd(Matrix* a, Matrix* b);
Matrix* MatrixMultiply(Matrix* a, Matrix* b);
Matrix* MatrixMultiplySym(Matrix* a, Matrix* b);
Matrix* MatrixScale(Matrix* a, double s);
Matrix* MatrixTranspose(Matrix* a);
Matrix* MatrixCholesky(Matrix* a, int32_t* flag);
Matrix* LinearSolve(Matrix* a, Matrix* b);

int32_t MatrixCopy(Matrix* s, Matrix* d);
void MatrixStaticTranspose(Matrix* s, Matrix* d);
// A = U diag(w) V^T for a square A: A becomes U, w's first column the singular values (not
// sorted), V the right singular vectors. 0, or -2 for wrong dimensions.
int32_t MatrixSvd(Matrix* a, Matrix* w, Matrix* v);

// The calling thread's pool of ten size x size temporaries.
bool TemporaryPoolCreate(int32_t size);
void TemporaryPoolDestroy();
bool TemporaryPoolInitialised();
int32_t TemporaryPoolInUse();

}  // namespace Calib
