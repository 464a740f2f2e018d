// Pool, list, matrices, Kalman filter, point statistics and image helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "plugins/ivs/tracker/src/mot_utils.h"
#include "shared/vds/zvivs_vds_api.h"

namespace zvmot {
namespace {

TEST(MotUtils_Pool, carvesIn64ByteStepsAndRefusesWhatDoesNotFit) {
    alignas(64) static uint8_t buf[4096];
    MOT_MemPool pool;
    MOT_MemPoolInit(&pool, buf, 256);
    EXPECT_EQ(0u, pool.used);
    void* a = MemAlloc(&pool, 1, "t", 1);
    EXPECT_EQ(buf, a);
    EXPECT_EQ(64u, pool.used);
    EXPECT_NE(nullptr, MemAlloc(&pool, 192, "t", 2));  // ends exactly at the buffer's end
    EXPECT_EQ(256u, pool.used);
    EXPECT_EQ(nullptr, MemAlloc(&pool, 1, "t", 3));
    EXPECT_EQ(256u, pool.used);
    MOT_MemPoolInit(&pool, buf + 32, 0);
    EXPECT_EQ(1024u, pool.size);
    EXPECT_EQ(32u, pool.used);  // the first block starts at the next 64-byte boundary
    EXPECT_EQ(reinterpret_cast<uintptr_t>(MemAlloc(&pool, 8, "t", 4)) % 64, 0u);
    MOT_MemPoolInit(nullptr, buf, 64);  // reported, nothing happens
}

// A list takes no more elements than the nodes it was made with.
TEST(MotUtils_List, initTakesAtMostItsCapacity) {
    alignas(64) static uint8_t buf[8192];
    MOT_MemPool pool;
    MOT_MemPoolInit(&pool, buf, sizeof(buf));
    int elems[5] = {0, 1, 2, 3, 4};
    mot_dlist_t* l = ZV_UTILS_DListCreate(3, &pool);
    ASSERT_NE(nullptr, l);
    ZV_UTILS_DListInit(l, elems, sizeof(int), 5);
    EXPECT_EQ(3u, l->count);
    for (int i = 0; i < 3; ++i) ASSERT_NE(nullptr, ZV_UTILS_DListAcquire(l)) << i;
    EXPECT_EQ(nullptr, ZV_UTILS_DListAcquire(l));
    // A single element is one free node.
    mot_dlist_t* one = ZV_UTILS_DListCreate(1, &pool);
    ASSERT_NE(nullptr, one);
    ZV_UTILS_DListInit(one, elems, sizeof(int), 1);
    mot_dlist_node_t* n = ZV_UTILS_DListAcquire(one);
    ASSERT_NE(nullptr, n);
    EXPECT_EQ(&elems[0], n->element);
    EXPECT_EQ(nullptr, ZV_UTILS_DListAcquire(one));
}

TEST(MotUtils_List, handsOutNodesInIndexOrderAndReusesTheLastReleased) {
    alignas(64) static uint8_t buf[8192];
    MOT_MemPool pool;
    MOT_MemPoolInit(&pool, buf, sizeof(buf));
    int elems[4] = {0, 1, 2, 3};
    mot_dlist_t* l = ZV_UTILS_DListCreate(4, &pool);
    ASSERT_NE(nullptr, l);
    ZV_UTILS_DListInit(l, elems, sizeof(int), 4);
    mot_dlist_node_t* n[4];
    for (int i = 0; i < 4; ++i) {
        n[i] = ZV_UTILS_DListAcquire(l);
        ASSERT_NE(nullptr, n[i]);
        EXPECT_EQ(static_cast<uint32_t>(i), n[i]->index);
        EXPECT_EQ(&elems[i], n[i]->element);
    }
    EXPECT_EQ(nullptr, ZV_UTILS_DListAcquire(l));
    int order = 0;
    for (mot_dlist_node_t* it = ZV_UTILS_DListHead(l); it; it = it->next)
        EXPECT_EQ(order++, *static_cast<int*>(it->element));
    ZV_UTILS_DListRelease(l, n[2]);
    EXPECT_EQ(n[2], ZV_UTILS_DListAcquire(l));
    EXPECT_EQ(n[2], ZV_UTILS_DListTail(l));
    // Releasing the head, a middle node and the tail keeps the walk whole both ways; the free list
    // hands the released nodes back newest first.
    auto walk = [&] {
        std::vector<int> fwd;
        for (mot_dlist_node_t* it = ZV_UTILS_DListHead(l); it; it = it->next)
            fwd.push_back(*static_cast<int*>(it->element));
        std::vector<int> back;
        for (mot_dlist_node_t* it = ZV_UTILS_DListTail(l); it; it = it->prev)
            back.insert(back.begin(), *static_cast<int*>(it->element));
        EXPECT_EQ(fwd, back);
        return fwd;
    };
    EXPECT_EQ((std::vector<int>{0, 1, 3, 2}), walk());
    ZV_UTILS_DListRelease(l, n[0]);
    EXPECT_EQ((std::vector<int>{1, 3, 2}), walk());
    ZV_UTILS_DListRelease(l, n[3]);
    EXPECT_EQ((std::vector<int>{1, 2}), walk());
    ZV_UTILS_DListRelease(l, n[2]);
    EXPECT_EQ((std::vector<int>{1}), walk());
    ZV_UTILS_DListRelease(l, n[1]);
    EXPECT_EQ(std::vector<int>{}, walk());
    for (int want : {1, 2, 3, 0}) {
        mot_dlist_node_t* got = ZV_UTILS_DListAcquire(l);
        ASSERT_NE(nullptr, got);
        EXPECT_EQ(want, *static_cast<int*>(got->element));
    }
    EXPECT_EQ((std::vector<int>{1, 2, 3, 0}), walk());
    ZV_UTILS_DListRelease(l, nullptr);
    ZV_UTILS_DListDestroy(&l);
    EXPECT_EQ(nullptr, l);
    // Its size: the 32-byte nodes rounded up to 64, the 64-byte head and 64 more.
    EXPECT_EQ(320u + 64u + 64u, ZV_UTILS_DListCalcMem(10));
    EXPECT_EQ(64u + 64u + 64u, ZV_UTILS_DListCalcMem(1));
}

struct Pool {
    alignas(64) uint8_t buf[1 << 16];
    MOT_MemPool pool;
    Pool() { MOT_MemPoolInit(&pool, buf, sizeof(buf)); }
};

TEST(MotUtils_Matrix, gemmModesChecksAndInverse) {
    Pool p;
    EXPECT_EQ(nullptr, MOT_Utils_MatrixCreate(&p.pool, 0, 3));
    mot_matrix_t* a = MOT_Utils_MatrixCreate(&p.pool, 2, 3);
    mot_matrix_t* b = MOT_Utils_MatrixCreate(&p.pool, 3, 2);
    mot_matrix_t* c = MOT_Utils_MatrixCreate(&p.pool, 2, 2);
    mot_matrix_t* d = MOT_Utils_MatrixCreate(&p.pool, 2, 2);
    mot_matrix_t* e = MOT_Utils_MatrixCreate(&p.pool, 2, 2);
    EXPECT_EQ(0.0, a->data[1][2]);  // pool memory starts zeroed
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) {
            a->data[i][j] = i + j + 1;
            b->data[j][i] = 2 * j - i;
        }
    MatrixSetIdentity(c);
    MatrixGEMM(a, b, c, d, _MatrixGEMM_NONE, 2.0f, 3.0f);
    MatrixGEMM(a, b, c, e, 7, 2.0f, 3.0f);  // an unknown mode is mode 0
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += a->data[i][k] * b->data[k][j];
            EXPECT_DOUBLE_EQ(2 * s + 3 * (i == j), d->data[i][j]);
            EXPECT_DOUBLE_EQ(d->data[i][j], e->data[i][j]);
        }
    MatrixClear(e);
    MatrixGEMM(a, a, c, e, _MatrixGEMM_NONE, 1.0f, 1.0f);  // 2x3 . 2x3: refused, dst untouched
    EXPECT_EQ(0.0, e->data[0][0]);
    mot_matrix_t* s = MOT_Utils_MatrixCreate(&p.pool, 4, 4);
    mot_matrix_t* inv = MOT_Utils_MatrixCreate(&p.pool, 4, 4);
    mot_matrix_t* keep = MOT_Utils_MatrixCreate(&p.pool, 4, 4);
    const double m[4][4] = {{4, 1, 0, 0.5}, {1, 3, 0.2, 0}, {0, 0.2, 2, 0.1}, {0.5, 0, 0.1, 5}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) s->data[i][j] = keep->data[i][j] = m[i][j];
    MatrixInverse(s, inv);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double v = 0;
            for (int k = 0; k < 4; ++k) v += keep->data[i][k] * inv->data[k][j];
            EXPECT_NEAR(i == j ? 1.0 : 0.0, v, 1e-9);
        }
    MatrixClear(inv);
    MatrixInverse(a, inv);  // not square: untouched
    EXPECT_EQ(0.0, inv->data[0][0]);
}

// The transposing modes: the first operand transposed (1), the second (2), or the added one (3);
// each refuses the shapes its own checks name and then leaves dst as it was.
TEST(MotUtils_Matrix, gemmTransposingModes) {
    Pool p;
    auto make = [&](uint32_t r, uint32_t c, double base) {
        mot_matrix_t* m = MOT_Utils_MatrixCreate(&p.pool, r, c);
        for (uint32_t i = 0; i < r; ++i)
            for (uint32_t j = 0; j < c; ++j) m->data[i][j] = base + 3.0 * i + j;
        return m;
    };
    mot_matrix_t* a = make(2, 3, 1);   // 2x3
    mot_matrix_t* b = make(3, 2, -2);  // 3x2
    mot_matrix_t* c = make(2, 2, 5);   // 2x2, not symmetric
    mot_matrix_t* c32 = make(3, 2, 7);
    mot_matrix_t* b31 = make(3, 1, 2);
    mot_matrix_t* c12 = make(1, 2, -4);
    struct Case {
        int mode;
        const mot_matrix_t *s1, *s2, *s3;
        uint32_t rows, columns;
    } cases[] = {{_MatrixGEMM_A_T, a, c, c32, 3, 2},
                 {_MatrixGEMM_B_T, a, a, c, 2, 2},
                 {_MatrixGEMM_C_T, a, b, c, 2, 2},
                 {_MatrixGEMM_C_T, a, b31, c12, 2, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        mot_matrix_t* d = MOT_Utils_MatrixCreate(&p.pool, k.rows, k.columns);
        MatrixGEMM(k.s1, k.s2, k.s3, d, k.mode, 2.0f, 0.5f);
        for (uint32_t i = 0; i < k.rows; ++i)
            for (uint32_t j = 0; j < k.columns; ++j) {
                double sum = 0;
                const uint32_t inner = k.mode == _MatrixGEMM_A_T ? k.s1->rows : k.s1->columns;
                for (uint32_t q = 0; q < inner; ++q) {
                    const double x =
                        k.mode == _MatrixGEMM_A_T ? k.s1->data[q][i] : k.s1->data[i][q];
                    const double y =
                        k.mode == _MatrixGEMM_B_T ? k.s2->data[j][q] : k.s2->data[q][j];
                    sum += x * y;
                }
                const double add = k.mode == _MatrixGEMM_C_T ? k.s3->data[j][i] : k.s3->data[i][j];
                EXPECT_DOUBLE_EQ(2.0 * sum + 0.5 * add, d->data[i][j]) << i << " " << j;
            }
        // The same operands in plain mode 0 do not fit: refused, dst untouched.
        MatrixClear(d);
        MatrixGEMM(k.s1, k.s2, k.s3, d,
                   k.mode == _MatrixGEMM_C_T ? _MatrixGEMM_A_T : _MatrixGEMM_C_T, 1.0f, 1.0f);
        for (uint32_t i = 0; i < k.rows; ++i)
            for (uint32_t j = 0; j < k.columns; ++j) EXPECT_EQ(0.0, d->data[i][j]);
    }
    // A hand-worked element of each mode.
    mot_matrix_t* d32 = MOT_Utils_MatrixCreate(&p.pool, 3, 2);
    MatrixGEMM(a, c, c32, d32, _MatrixGEMM_A_T, 1.0f, 0.0f);
    EXPECT_DOUBLE_EQ(1 * 5 + 4 * 8, d32->data[0][0]);  // a[0][0]c[0][0] + a[1][0]c[1][0]
    mot_matrix_t* d22 = MOT_Utils_MatrixCreate(&p.pool, 2, 2);
    MatrixGEMM(a, b, c, d22, _MatrixGEMM_C_T, 0.0f, 1.0f);
    EXPECT_DOUBLE_EQ(8.0, d22->data[0][1]);  // c[1][0]
}

// A regular matrix is inverted by the plain column steps, bit for bit: forward and backward
// elimination with the pivot of each column, then each column scaled by its pivot.
TEST(MotUtils_Matrix, inverseIsThePlainColumnEliminationExactly) {
    Pool p;
    const int n = 3;
    const double m[n][n] = {{3, 1.7, 0.3}, {1.1, 2.9, 0.7}, {0.6, 0.45, 1.3}};
    mot_matrix_t* a = MOT_Utils_MatrixCreate(&p.pool, n, n);
    mot_matrix_t* inv = MOT_Utils_MatrixCreate(&p.pool, n, n);
    ASSERT_TRUE(a && inv);
    double ra[n][n], ri[n][n];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            a->data[i][j] = ra[i][j] = m[i][j];
            ri[i][j] = i == j;
        }
    auto step = [&](int i, int j) {
        const double f = ra[i][j] / ra[i][i];
        for (int r = 0; r < n; ++r) ri[r][j] -= f * ri[r][i];
        for (int r = 0; r < n; ++r) ra[r][j] -= f * ra[r][i];
    };
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) step(i, j);
    for (int i = n - 1; i >= 1; --i)
        for (int j = i - 1; j >= 0; --j) step(i, j);
    for (int j = 0; j < n; ++j) {
        const double s = 1.0 / ra[j][j];
        for (int r = 0; r < n; ++r) ri[r][j] *= s;
    }
    MatrixInverse(a, inv);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(0, std::memcmp(ri[i], inv->data[i], sizeof(ri[i]))) << "row " << i;
    // A zero pivot takes in a later column with a usable diagonal: still the inverse.
    mot_matrix_t* z = MOT_Utils_MatrixCreate(&p.pool, 2, 2);
    mot_matrix_t* zi = MOT_Utils_MatrixCreate(&p.pool, 2, 2);
    ASSERT_TRUE(z && zi);
    z->data[0][1] = z->data[1][0] = z->data[1][1] = 1;
    MatrixInverse(z, zi);
    const double want[2][2] = {{-1, 1}, {1, 0}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_NEAR(want[i][j], zi->data[i][j], 1e-12) << i << j;
}

// The filter's size is exactly what its creation carves, with and without a control input.
TEST(MotUtils_Kalman, sizeIsWhatCreationCarves) {
    for (int c : {0, 2}) {
        Pool p;
        const uint32_t before = p.pool.used;
        ASSERT_NE(nullptr, MOT_Utils_KalmanCreate(&p.pool, 8, 4, c));
        EXPECT_EQ(MOT_Utils_KalmanCalcMem(8, 4, c), p.pool.used - before) << c;
    }
}

TEST(MotUtils_Kalman, processNoiseFollowsTheHeight) {
    Pool p;
    mot_kalman_t* k = MOT_Utils_KalmanCreate(&p.pool, 8, 4, 0);
    ASSERT_NE(nullptr, k);
    EXPECT_EQ(nullptr, MOT_Utils_KalmanCreate(nullptr, 8, 4, 0));
    MatrixSetIdentity(k->F);
    k->x_corr->data[3][0] = 100;
    MOT_Utils_KalmanPredict(k, nullptr, 0);
    const float want[8] = {2.236068f, 2.236068f, 0.1f,          2.236068f,
                           0.790569f, 0.790569f, 0.0031622776f, 0.790569f};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(want[i], k->Q->data[i][i], 1e-6) << i;
    EXPECT_EQ(static_cast<double>(static_cast<float>(k->Q->data[0][0])), k->Q->data[0][0]);
    EXPECT_EQ(nullptr, MOT_Utils_KalmanPredict(nullptr, nullptr, 0));
    EXPECT_EQ(-1, MOT_Utils_KalmanCorrect(nullptr, nullptr, 0));
    // A measurement pulls the corrected state toward it.
    MatrixClear(k->H);
    for (int i = 0; i < 4; ++i) k->H->data[i][i] = 1;
    for (int i = 0; i < 4; ++i) k->z->data[i][0] = 10;
    MatrixSetIdentity(k->P_pred);
    MOT_Utils_KalmanCorrect(k, k->z, 0);
    EXPECT_GT(k->x_corr->data[0][0], 0.0);
    EXPECT_LT(k->x_corr->data[0][0], 10.0);
    // The measurement noise follows the predicted height, 0.31622776 on the aspect term; with a
    // unit covariance each coordinate moves by 1 / (1 + R) of its innovation.
    const float r[4] = {2.236068f, 2.236068f, 0.31622776f, 2.236068f};
    const double pred[4] = {0, 0, 0, 100};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(r[i], k->R->data[i][i], 1e-6) << i;
        EXPECT_NEAR(pred[i] + (10 - pred[i]) / (1 + r[i]), k->x_corr->data[i][0], 1e-5) << i;
    }
}

// The box model's own form of the steps against the general matrix steps, bit for bit: two filters
// with the same start, one noted as the box model, through a random walk of corrections and
// predictions (lost frames included), with and without fixed noise, plain or coupled transitions,
// from a dense start or from the tracker's own (each coordinate apart from the others).
TEST(MotUtils_Kalman, boxFormGivesTheGeneralStepsBits) {
    struct Case {
        double coupling;  // F[1][5]
        int fixed;
        bool dense;
    };
    for (const Case& c :
         {Case{1.0, 1, true}, Case{static_cast<double>(1.3f), 1, true}, Case{1.0, 0, true},
          Case{static_cast<double>(1.3f), 1, false}, Case{1.0, 0, false}}) {
        Pool p;
        mot_kalman_t* fast = MOT_Utils_KalmanCreate(&p.pool, 8, 4, 0);
        mot_kalman_t* slow = MOT_Utils_KalmanCreate(&p.pool, 8, 4, 0);
        ASSERT_TRUE(fast && slow);
        uint32_t seed = 12345;
        auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<double>(seed >> 8) / 16777216.0;
        };
        // A dense start (A·A' + I) and dense fixed noise: every fused sum has several terms, so a
        // plain multiply-add in place of a fused step shows.
        double A[8][8];
        for (auto& row : A)
            for (double& v : row) v = next() - 0.5;
        for (mot_kalman_t* k : {fast, slow}) {
            for (int i = 0; i < 8; ++i) k->F->data[i][i] = 1.0;
            for (int i = 0; i < 4; ++i) {
                k->F->data[i][i + 4] = 1.0;
                k->H->data[i][i] = 1.0;
            }
            k->F->data[1][5] = c.coupling;
            for (int i = 0; i < 8; ++i)
                for (int j = 0; j < 8; ++j) {
                    double s = i == j ? 1.0 : 0.0;
                    for (int q = 0; q < 8; ++q) s += A[i][q] * A[j][q];
                    // the tracker's start: a diagonal covariance, noise coupling a coordinate
                    // with its own velocity only
                    const bool own = i == j || i == j + 4 || j == i + 4;
                    k->P_corr->data[i][j] = c.dense ? s : (i == j ? 5.0 + A[i][i] : 0.0);
                    k->Q->data[i][j] = c.dense ? s * 1e-3 : (own ? 5e-5 * (1 + A[i][j]) : 0.0);
                }
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    k->R->data[i][j] = (i == j ? 0.1 : 0.0) + (c.dense ? A[i][j] * 0.01 : 0.0);
            const double start[4] = {300, 200, 0.41, 150};
            for (int i = 0; i < 4; ++i) k->x_corr->data[i][0] = start[i];
        }
        MOT_Utils_KalmanNoteForm(fast);
        ASSERT_EQ(c.dense ? 1 : 2, fast->box_form);
        ASSERT_EQ(0, slow->box_form);
        for (int step = 0; step < 300; ++step) {
            if (next() > 0.2) {  // a measured frame
                const double z[4] = {300 + step * 2.5 + next() * 6, 200 + next() * 4,
                                     0.4 + next() * 0.02, 150 + next() * 5};
                for (mot_kalman_t* k : {fast, slow})
                    for (int i = 0; i < 4; ++i) k->z->data[i][0] = z[i];
                ASSERT_EQ(0, MOT_Utils_KalmanCorrect(fast, fast->z, c.fixed));
                ASSERT_EQ(0, MOT_Utils_KalmanCorrect(slow, slow->z, c.fixed));
                for (int i = 0; i < 8; ++i)
                    ASSERT_EQ(0, std::memcmp(fast->P_corr->data[i], slow->P_corr->data[i], 64))
                        << "step " << step << " corrected P row " << i;
            }
            MOT_Utils_KalmanPredict(fast, nullptr, c.fixed);
            MOT_Utils_KalmanPredict(slow, nullptr, c.fixed);
            for (int i = 0; i < 8; ++i) {
                ASSERT_EQ(0, std::memcmp(&fast->x_pred->data[i][0], &slow->x_pred->data[i][0], 8))
                    << "step " << step << " x[" << i << "]";
                ASSERT_EQ(0, std::memcmp(fast->P_corr->data[i], slow->P_corr->data[i], 64))
                    << "step " << step << " P row " << i;
            }
        }
        EXPECT_NE(300.0, fast->x_corr->data[0][0]);
    }
    // Anything off the model's zeros keeps the general steps.
    Pool p;
    mot_kalman_t* k = MOT_Utils_KalmanCreate(&p.pool, 8, 4, 0);
    ASSERT_NE(nullptr, k);
    MatrixSetIdentity(k->F);
    for (int i = 0; i < 4; ++i) k->H->data[i][i] = 1.0;
    MOT_Utils_KalmanNoteForm(k);
    EXPECT_EQ(2, k->box_form);
    k->Q->data[0][1] = 1e-3;  // two coordinates coupled: no blocks
    MOT_Utils_KalmanNoteForm(k);
    EXPECT_EQ(1, k->box_form);
    k->Q->data[0][1] = 0.0;
    k->Q->data[0][5] = 1e-3;  // a coordinate with another one's velocity: no blocks either
    MOT_Utils_KalmanNoteForm(k);
    EXPECT_EQ(1, k->box_form);
    k->F->data[0][3] = 0.5;
    MOT_Utils_KalmanNoteForm(k);
    EXPECT_EQ(0, k->box_form);
    mot_kalman_t* other = MOT_Utils_KalmanCreate(&p.pool, 6, 3, 0);
    ASSERT_NE(nullptr, other);
    MOT_Utils_KalmanNoteForm(other);
    EXPECT_EQ(0, other->box_form);
}

TEST(MotUtils_Points, fitsAndRegionMean) {
    mot_point_t same[3] = {{5, 1}, {5, 2}, {5, 3}};
    mot_polyfit_t f{};
    MOT_Utils_PolyFit(1, 3, &f, same);
    EXPECT_EQ(0, f.valid);
    mot_point_t line[4] = {{0, 1}, {1, 3}, {2, 5}, {3, 7}};
    MOT_Utils_PolyFit(1, 4, &f, line);
    EXPECT_EQ(1, f.valid);
    EXPECT_FLOAT_EQ(2.0f, f.A);
    EXPECT_FLOAT_EQ(1.0f, f.B);
    mot_polyfit_t g{7, 1, 2, 3};
    MOT_Utils_PolyFit(3, 4, &g, line);
    EXPECT_EQ(7, g.valid);
    EXPECT_NEAR(1.0f, MOT_Utils_PointsCorrelation(4, line), 1e-6);
    EXPECT_EQ(0.0f, MOT_Utils_PointsCorrelation(3, same));  // no spread in x
    mot_point_t flat[3] = {{1, 4}, {2, 4}, {3, 4}};
    EXPECT_EQ(0.0f, MOT_Utils_PointsCorrelation(3, flat));  // no spread in y
    mot_polyfit_t h{1, 1, 1, 1};
    MOT_Utils_PolyFit(2, 3, &h, same);  // one x: no parabola
    EXPECT_EQ(0, h.valid);
    uint8_t plane[9];
    std::memset(plane, 9, sizeof(plane));
    const int16_t r[4] = {0, 0, 2, 2};
    EXPECT_EQ(4, MOT_Utils_RegionMean(r, plane, 3));  // 36 / 9
    EXPECT_EQ(0, MOT_Utils_RegionMean(nullptr, plane, 3));
}

// A quadratic fit recovers its parabola; a line fit's residuals give their mean and spread, and a
// point's score is its residual less the mean in units of the spread. No valid fit, no score.
TEST(MotUtils_Points, quadraticFitResidualsAndScore) {
    mot_point_t parabola[5] = {{0, 1}, {1, 0}, {2, 3}, {3, 10}, {4, 21}};  // 2x^2 - 3x + 1
    mot_polyfit_t q{};
    MOT_Utils_PolyFit(2, 5, &q, parabola);
    ASSERT_EQ(1, q.valid);
    EXPECT_NEAR(2.0f, q.A, 1e-4);
    EXPECT_NEAR(-3.0f, q.B, 1e-4);
    EXPECT_NEAR(1.0f, q.C, 1e-4);
    const float spread4[2] = {0, 4};
    EXPECT_NEAR(1.0f, MOT_Utils_PolyFitScore(2, {5, 40}, &q, spread4), 1e-3);  // f(5) = 36
    mot_point_t line[4] = {{0, 0}, {1, 2}, {2, 2}, {3, 4}};  // y = 1.2x + 0.2 with residuals
    mot_polyfit_t f{};
    MOT_Utils_PolyFit(1, 4, &f, line);
    ASSERT_EQ(1, f.valid);
    float stats[2] = {9, 9};
    MOT_Utils_PolyFitResidual(1, 4, &f, line, stats);
    EXPECT_NEAR(0.0f, stats[0], 1e-5);
    EXPECT_NEAR(std::sqrt(0.2f), stats[1], 1e-5);
    const float given[2] = {0.5f, 2.0f};
    EXPECT_NEAR(0.95f, MOT_Utils_PolyFitScore(1, {2, 5}, &f, given), 1e-5);  // (5 - 2.6 - 0.5) / 2
    EXPECT_EQ(0.0f, MOT_Utils_PolyFitScore(3, {2, 5}, &f, given));
    mot_polyfit_t none{};
    EXPECT_EQ(0.0f, MOT_Utils_PolyFitScore(1, {2, 5}, &none, given));
    float untouched[2] = {7, 7};
    MOT_Utils_PolyFitResidual(1, 4, &none, line, untouched);
    EXPECT_EQ(7.0f, untouched[0]);
    EXPECT_EQ(7.0f, untouched[1]);
}

TEST(MotUtils_Picture, convertsVersion2PictureFieldsBothWays) {
    zvivs_pic_v2_t p;
    std::memset(&p, 0, sizeof(p));
    p.width = 640;
    p.height = 360;
    p.stride = 704;
    p.color_space = 12;
    p.index = 77;
    uint8_t y[16];
    p.buffer_addr1.addr1 = y;
    zvivs_pic_t img;
    ASSERT_EQ(0, MOT_Utils_PicV2ToImage(&p, &img));
    EXPECT_EQ(640, img.image_info.width);
    EXPECT_EQ(704, img.image_info.stride);
    EXPECT_EQ(77, img.image_info.index);
    EXPECT_EQ(y, img.buffer_addr1.addr1);
    zvivs_pic_v2_t back;
    std::memset(&back, 0, sizeof(back));
    ASSERT_EQ(0, MOT_Utils_ImageToPicV2(&img, &back));
    EXPECT_EQ(360, back.height);
    EXPECT_EQ(77u, back.index);
    EXPECT_EQ(y, back.buffer_addr1.addr1);
    EXPECT_EQ(704, back.stride);
    EXPECT_EQ(12, back.color_space);
    EXPECT_EQ(-1002, MOT_Utils_PicV2ToImage(nullptr, &img));
}

}  // namespace
}  // namespace zvmot
