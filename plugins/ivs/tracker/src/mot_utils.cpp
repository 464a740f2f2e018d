/*
 * Supplies the memory, list, matrix, filter, statistics and picture helpers on which a tracker is
 * built. Storage comes from a caller-supplied pool that only moves forward: lists, matrices and
 * filters are carved from it, and the matching CalcMem functions tell how much room to reserve. A
 * filter is created, filled in by its owner, classified once by MOT_Utils_KalmanNoteForm, and then
 * stepped by alternating predict and correct. Those steps either run the general matrix routines
 * or, for the recognised box model, shorter local forms that must yield the same bits. The point
 * statistics and picture conversions work on caller data alone and share no state with the rest.
 */
#include "plugins/ivs/tracker/src/mot_utils.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "plugins/common/imgproc/zvivs_imgpreproc.h"
#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/common/zvivs_vds_api.h"
#include "plugins/ivs/tracker/src/mot_log.h"
#include "plugins/ivs/tracker/zvivs_alg_mot.h"

namespace zvmot {

// ---- memory pool --------------------------------------------------------------------------------
void MOT_MemPoolInit(MOT_MemPool* pool, void* buffer, int64_t size) {
    if (!pool) {
        MOT_LOGE("pool cannot be NULL\n");
        return;
    }
    // A non-positive size is replaced by 1024 before the buffer is cleared, so even then the
    // buffer must really hold that many bytes. A null buffer is accepted here, but it leaves base
    // null and MemAlloc then refuses every request.
    if (size <= 0) size = 1024;
    if (buffer) std::memset(buffer, 0, static_cast<size_t>(size));
    pool->base = static_cast<uint8_t*>(buffer);
    pool->size = static_cast<uint32_t>(size);
    // The first block starts at the next 64-byte boundary of the address space.
    pool->used = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer) % 64u);
}

// Attaches the pool to memory whose fill level the caller already knows. Unlike MOT_MemPoolInit it
// neither clears the buffer nor works out a start offset, so blocks below used keep their contents
// and new ones follow them.
void MOT_MemPoolBind(MOT_MemPool* pool, void* buffer, uint32_t size, uint32_t used) {
    pool->base = static_cast<uint8_t*>(buffer);
    pool->size = size;
    pool->used = used;
}

// Bump allocator: it hands out the bytes at used and moves used on. The returned memory is not
// cleared, so callers that rely on zeros clear it themselves. The tag and line serve only the
// failure message.
void* MemAlloc(MOT_MemPool* pool, uint64_t bytes, const char* tag, int line) {
    if (!pool || !pool->base) return nullptr;
    // Rounds up to a multiple of 64, so that blocks keep the same offset modulo 64 as the first
    // one. A request for 100 bytes gives (100 + 63) with the low six bits cleared, which is 128; a
    // request for 64 stays 64.
    uint64_t need = (bytes + 63u) & ~uint64_t(63u);
    // The sum is formed in 64 bits, because a 32-bit sum could wrap round and let a large request
    // pass. A block that ends exactly at size still fits.
    if (static_cast<uint64_t>(pool->used) + need <= pool->size) {
        void* p = pool->base + pool->used;
        pool->used += static_cast<uint32_t>(need);
        return p;
    }
    MOT_LOGE(
        "MemAlloc >> MOT memory alloc failed,not enouch space,total %d, used %d, need %d, hMem %p "
        "called by "
        "%s:%d\n",
        static_cast<int>(pool->size), static_cast<int>(pool->used), static_cast<int>(need),
        static_cast<void*>(pool), tag ? tag : "", line);
    return nullptr;
}

// Single blocks are not given back: the pool has no record of them. Space becomes available again
// only when the pool itself is set up anew, so creating and destroying objects repeatedly on one
// pool uses it up.
void MOT_MemFree(MOT_MemPool*, void*) {}

// ---- doubly linked list -------------------------------------------------------------------------
mot_dlist_t* ZV_UTILS_DListCreate(uint32_t capacity, MOT_MemPool* pool) {
    auto* list =
        static_cast<mot_dlist_t*>(MemAlloc(pool, sizeof(mot_dlist_t), "ZV_UTILS_DListCreate", 248));
    if (!list) return nullptr;
    // The clearing matters beyond tidiness: ZV_UTILS_DListInit does not set used_head and
    // used_tail, so it depends on finding them null here.
    std::memset(list, 0, sizeof(*list));
    list->head_size = 64;
    list->pool = pool;
    list->capacity = capacity;
    // A capacity of 0 is allowed and gives a list without nodes, on which every acquire returns
    // null.
    if (capacity > 0) {
        list->nodes = static_cast<mot_dlist_node_t*>(MemAlloc(
            pool, uint64_t(capacity) * sizeof(mot_dlist_node_t), "ZV_UTILS_DListCreate", 255));
        if (!list->nodes) return nullptr;
        std::memset(list->nodes, 0, capacity * sizeof(mot_dlist_node_t));
    }
    return list;
}

// Ties each node to one element of the caller's buffer and chains all of them into the free list
// in index order. The buffer is not copied, so it must outlive the list and hold count elements of
// stride bytes.
void ZV_UTILS_DListInit(mot_dlist_t* list, void* buffer, uint64_t stride, uint32_t count) {
    if (!list) return;
    // Nodes exist only up to capacity, so a larger count is cut down to keep the loop inside the
    // array.
    if (count > list->capacity) count = list->capacity;
    list->count = count;
    list->stride = stride;
    auto* base = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < count; ++i) {
        mot_dlist_node_t* n = &list->nodes[i];
        n->node_size = 32;
        n->index = i;
        // The link between node and element is fixed here and survives acquire and release. With a
        // stride of 128, node 2 belongs to the bytes from base + 256 on.
        n->element = base + i * stride;
        n->prev = i > 0 ? &list->nodes[i - 1] : nullptr;
        n->next = i + 1 < count ? &list->nodes[i + 1] : nullptr;
    }
    list->free_head = count > 0 ? &list->nodes[0] : nullptr;
}

// Moves the first free node to the end of the used list, so walking from used_head visits nodes in
// the order they were acquired. Returns null when the list is exhausted. The element's bytes are
// left as its last user wrote them.
mot_dlist_node_t* ZV_UTILS_DListAcquire(mot_dlist_t* list) {
    if (!list || !list->free_head) return nullptr;
    mot_dlist_node_t* n = list->free_head;
    // The next free node must be read before n's links are overwritten below, or the rest of the
    // free list would be lost.
    list->free_head = n->next;
    if (list->free_head) list->free_head->prev = nullptr;
    n->prev = list->used_tail;
    n->next = nullptr;
    if (list->used_tail) {
        list->used_tail->next = n;
    } else {
        list->used_head = n;
    }
    list->used_tail = n;
    return n;
}

// Unlinks a node from the used list and puts it at the front of the free list, so the node
// released last is the first to be acquired again. The node must currently be on this list's used
// chain; that is not checked. The result is 0 in every case, also for null arguments.
int32_t ZV_UTILS_DListRelease(mot_dlist_t* list, mot_dlist_node_t* node) {
    if (!list || !node) return 0;
    // The sole used node is both head and tail, so both ends must be cleared together. The later
    // branches move just one end and assume that another node remains.
    if (node == list->used_head && node == list->used_tail) {
        list->used_head = list->used_tail = nullptr;
    } else if (node == list->used_head) {
        list->used_head = node->next;
        if (list->used_head) list->used_head->prev = nullptr;
    } else if (node == list->used_tail) {
        list->used_tail = node->prev;
        if (list->used_tail) list->used_tail->next = nullptr;
    } else {
        if (node->prev) node->prev->next = node->next;
        if (node->next) node->next->prev = node->prev;
    }
    node->prev = nullptr;
    // The node's next pointer is reused for the free list from here on. A caller walking the used
    // list must therefore fetch the following node before releasing the current one.
    node->next = list->free_head;
    if (list->free_head) list->free_head->prev = node;
    list->free_head = node;
    return 0;
}

// Pool bytes needed for a list of n nodes, with node array and header rounded separately because
// they are separate allocations. The extra 64 leave room for a pool start offset, which is below
// 64.
uint32_t ZV_UTILS_DListCalcMem(uint32_t n) {
    return align64(uint64_t(n) * sizeof(mot_dlist_node_t)) + align64(sizeof(mot_dlist_t)) + 64;
}

void ZV_UTILS_DListDestroy(mot_dlist_t** list) {
    if (!list || !*list) return;
    mot_dlist_t* l = *list;
    if (l->nodes) MOT_MemFree(l->pool, l->nodes);
    // The pool pointer lives inside the header that is about to be cleared, so it has to be saved
    // first.
    MOT_MemPool* pool = l->pool;
    std::memset(l, 0, sizeof(*l));
    MOT_MemFree(pool, l);
    *list = nullptr;
}

// ---- matrices -----------------------------------------------------------------------------------
static bool valid(const mot_matrix_t* m) {
    // Row pointers are not examined. That is enough for matrices from MOT_Utils_MatrixCreate,
    // which returns null if even one row could not be allocated.
    return m && m->rows && m->columns && m->data;
}

// Builds a matrix as a header, a table of row pointers and one separate block per row. Rows are
// therefore not one contiguous array, and code must go through data[i]. The elements are not
// initialised: the caller has to fill, clear or overwrite them before reading.
mot_matrix_t* MOT_Utils_MatrixCreate(MOT_MemPool* pool, uint32_t rows, uint32_t columns) {
    if (rows == 0 || columns == 0) {
        int saved = errno;
        std::fprintf(stderr, "Give me positive values for dimensions genius: %s\n",
                     std::strerror(saved));
        return nullptr;
    }
    auto* m = static_cast<mot_matrix_t*>(
        MemAlloc(pool, sizeof(mot_matrix_t), "MOT_Utils_MatrixCreate", 42));
    if (!m) return nullptr;
    m->rows = rows;
    m->columns = columns;
    m->data =
        static_cast<double**>(MemAlloc(pool, rows * sizeof(double*), "MOT_Utils_MatrixCreate", 47));
    // On failure the blocks taken so far are simply left behind, since the pool cannot take them
    // back.
    if (!m->data) return nullptr;
    for (uint32_t i = 0; i < rows; ++i) {
        m->data[i] = static_cast<double*>(
            MemAlloc(pool, columns * sizeof(double), "MOT_Utils_MatrixCreate", 47));
        if (!m->data[i]) return nullptr;
    }
    return m;
}

void MOT_Utils_MatrixDestroy(MOT_MemPool* pool, mot_matrix_t* m) {
    if (!m) return;
    if (m->data) {
        for (uint32_t i = 0; i < m->rows; ++i) MOT_MemFree(pool, m->data[i]);
        MOT_MemFree(pool, m->data);
    }
    MOT_MemFree(pool, m);
}

// Must mirror the allocations in MOT_Utils_MatrixCreate. Since each row is rounded up to 64 bytes
// on its own, a column of 8 numbers needs 8 row blocks of 64 bytes, just as much as an 8 x 8
// matrix.
uint32_t MOT_Utils_MatrixCalcMem(uint32_t rows, uint32_t columns) {
    return align64(rows * sizeof(double*)) + rows * align64(8u * columns) +
           align64(sizeof(mot_matrix_t));
}

// Computes dst = a·b with the loops bounded by dst and the inner sum by a's columns. Only the
// validity of each operand is tested, so the caller must pass matching shapes. dst must be neither
// a nor b, since it is written while they are still being read.
void MatrixMultiply(const mot_matrix_t* a, const mot_matrix_t* b, mot_matrix_t* dst) {
    if (!valid(a)) {
        MOT_LOGW("MatrixMultiply src1 check failed.\n");
        return;
    }
    if (!valid(b)) {
        MOT_LOGW("MatrixMultiply src2 check failed.\n");
        return;
    }
    if (!valid(dst)) {
        MOT_LOGW("MatrixMultiply dst check failed.\n");
        return;
    }
    for (uint32_t i = 0; i < dst->rows; ++i)
        for (uint32_t j = 0; j < dst->columns; ++j) {
            double s = 0.0;
            // Here product and sum are rounded separately, whereas MatrixGEMM fuses them. The box
            // steps reproduce this difference operation by operation, so changing one side changes
            // the bits of the other's counterpart.
            for (uint32_t k = 0; k < a->columns; ++k) s += a->data[i][k] * b->data[k][j];
            dst->data[i][j] = s;
        }
}

// Swaps rows and columns; dst must have src's shape turned round and must be a different matrix,
// since an element written early would be read again later.
void MatrixTranspose(const mot_matrix_t* src, mot_matrix_t* dst) {
    if (!valid(src)) {
        MOT_LOGW("MatrixTranspose src check failed.\n");
        return;
    }
    if (!valid(dst)) {
        MOT_LOGW("MatrixTranspose dst check failed.\n");
        return;
    }
    for (uint32_t i = 0; i < dst->rows; ++i)
        for (uint32_t j = 0; j < dst->columns; ++j) dst->data[i][j] = src->data[j][i];
}

// Computes dst = a·b + c after comparing all shapes; on a mismatch it logs and leaves dst as it
// was. c may be the same matrix as dst, because each element of c is read just before that element
// is written. MOT_Utils_KalmanPredict uses this to add the control term in place.
void MatrixMulAdd(const mot_matrix_t* a, const mot_matrix_t* b, const mot_matrix_t* c,
                  mot_matrix_t* dst) {
    if (!valid(a) || !valid(b) || !valid(c) || !valid(dst)) {
        MOT_LOGE("MatrixMulAdd Checking Failed.\n");
        return;
    }
    if (a->columns != b->rows) {
        MOT_LOGW("MatrixMulAdd: Incorrect dimensions for matrix multiplication.\n");
        return;
    }
    if (a->rows != c->rows) {
        MOT_LOGW("MatrixMulAdd: src1->rows != src3->rows.\n");
        return;
    }
    if (b->columns != c->columns) {
        MOT_LOGW("MatrixMulAdd: src2->columns != src3->columns.\n");
        return;
    }
    if (c->rows != dst->rows || c->columns != dst->columns) {
        MOT_LOGW("MatrixMulAdd: src3->rows != dst->rows or src3->columns != dst->columns.\n");
        return;
    }
    for (uint32_t i = 0; i < dst->rows; ++i)
        for (uint32_t j = 0; j < dst->columns; ++j) {
            double s = 0.0;
            for (uint32_t k = 0; k < a->columns; ++k) s += a->data[i][k] * b->data[k][j];
            dst->data[i][j] = s + c->data[i][j];
        }
}

void MatrixCopy(const mot_matrix_t* src, mot_matrix_t* dst) {
    if (!valid(src) || !valid(dst) || src->rows != dst->rows || src->columns != dst->columns) {
        MOT_LOGE("MatrixCopy Checking Failed.\n");
        return;
    }
    // Copied row by row, because the rows are separate blocks with possible padding between them.
    for (uint32_t i = 0; i < src->rows; ++i)
        std::memcpy(dst->data[i], src->data[i], src->columns * sizeof(double));
}

void MatrixClear(mot_matrix_t* m) {
    if (!valid(m)) {
        MOT_LOGW("MatrixClear matrix check failed");
        return;
    }
    // All-zero bytes are +0.0 in the floating-point format, and crossZero later looks for exactly
    // that bit pattern.
    for (uint32_t i = 0; i < m->rows; ++i) std::memset(m->data[i], 0, m->columns * sizeof(double));
}

void MatrixSetIdentity(mot_matrix_t* m) {
    if (!valid(m)) {
        MOT_LOGW("MatrixSetIdentity matrix check failed");
        return;
    }
    for (uint32_t i = 0; i < m->rows; ++i)
        for (uint32_t j = 0; j < m->columns; ++j) m->data[i][j] = i == j ? 1.0 : 0.0;
}

// Compares the shapes for one transposition mode and logs the first mismatch. In each mode the
// first test covers the inner dimension of the product, the next two the product against the third
// operand, and the last two that operand against dst.
static bool gemmChecks(const mot_matrix_t* a, const mot_matrix_t* b, const mot_matrix_t* c,
                       const mot_matrix_t* d, int mode) {
    struct Check {
        bool ok;
        const char* text;
    };
    // Every case must fill all five entries, because the loop at the end reads all of them.
    Check checks[5];
    switch (mode) {
        case _MatrixGEMM_A_T:
            checks[0] = {a->rows == b->rows, "_MatrixGEMM_A_T: src1->rows != src2->rows.\n"};
            checks[1] = {a->columns == c->rows, "_MatrixGEMM_A_T: src1->columns != src3->rows.\n"};
            checks[2] = {b->columns == c->columns,
                         "_MatrixGEMM_A_T: src2->columns != src3->columns.\n"};
            checks[3] = {c->rows == d->rows, "_MatrixGEMM_A_T: src3->rows != dst->rows.\n"};
            checks[4] = {c->columns == d->columns,
                         "_MatrixGEMM_A_T: src3->columns != dst->columns.\n"};
            break;
        case _MatrixGEMM_B_T:
            checks[0] = {a->columns == b->columns,
                         "_MatrixGEMM_B_T: src1->columns != src2->columns.\n"};
            checks[1] = {a->rows == c->rows, "_MatrixGEMM_B_T: src1->rows != src3->rows.\n"};
            checks[2] = {b->rows == c->columns, "_MatrixGEMM_B_T: src2->rows != src3->columns.\n"};
            checks[3] = {c->rows == d->rows, "_MatrixGEMM_B_T: src3->rows != dst->rows.\n"};
            checks[4] = {c->columns == d->columns,
                         "_MatrixGEMM_B_T: src3->columns != dst->columns.\n"};
            break;
        case _MatrixGEMM_C_T:
            checks[0] = {a->columns == b->rows, "_MatrixGEMM_C_T: src1->columns != src2->rows.\n"};
            checks[1] = {a->rows == c->columns, "_MatrixGEMM_C_T: src1->rows != src3->columns.\n"};
            checks[2] = {b->columns == c->rows, "_MatrixGEMM_C_T: src2->columns != src3->rows.\n"};
            checks[3] = {c->columns == d->rows, "_MatrixGEMM_C_T: src3->columns != dst->rows.\n"};
            checks[4] = {c->rows == d->columns, "_MatrixGEMM_C_T: src3->rows != dst->columns.\n"};
            break;
        default:
            checks[0] = {a->columns == b->rows, "_MatrixGEMM_NONE: src1->columns != src2->rows.\n"};
            checks[1] = {a->rows == c->rows, "_MatrixGEMM_NONE: src1->rows != src3->rows.\n"};
            checks[2] = {b->columns == c->columns,
                         "_MatrixGEMM_NONE: src2->columns != src3->columns.\n"};
            checks[3] = {c->rows == d->rows, "_MatrixGEMM_NONE: src3->rows != dst->rows.\n"};
            checks[4] = {c->columns == d->columns,
                         "_MatrixGEMM_NONE: src3->columns != dst->columns.\n"};
            break;
    }
    for (const Check& ch : checks)
        if (!ch.ok) {
            MOT_LOGW("%s", ch.text);
            return false;
        }
    return true;
}

// Computes dst = alpha·a·b + beta·c, where the mode transposes at most one of the three operands.
// dst is left unchanged when a check fails. It must not be a or b, nor c when c is transposed,
// since elements are still read after others have been written.
void MatrixGEMM(const mot_matrix_t* a, const mot_matrix_t* b, const mot_matrix_t* c,
                mot_matrix_t* dst, int mode, float alpha, float beta) {
    if (!valid(a)) {
        MOT_LOGW("MatrixGEMM src1 check failed.\n");
        return;
    }
    if (!valid(b)) {
        MOT_LOGW("MatrixGEMM src2 check failed.\n");
        return;
    }
    if (!valid(c)) {
        MOT_LOGW("MatrixGEMM src3 check failed.\n");
        return;
    }
    if (!valid(dst)) {
        MOT_LOGW("MatrixGEMM dst check failed.\n");
        return;
    }
    // An unknown mode is treated as no transposition, so the shape checks and loops below see one
    // of four known values.
    if (mode < 0 || mode > 3) mode = _MatrixGEMM_NONE;
    if (!gemmChecks(a, b, c, dst, mode)) return;
    const double al = alpha, be = beta;
    // The inner index runs along the dimension that a and b share. With a transposed, that is a's
    // row count: a of 3 x 2 and b of 3 x 4 give a 2 x 4 result, each element summed over 3
    // products.
    const uint32_t inner = mode == _MatrixGEMM_A_T ? a->rows : a->columns;
    for (uint32_t i = 0; i < dst->rows; ++i)
        for (uint32_t j = 0; j < dst->columns; ++j) {
            double s = 0.0;
            for (uint32_t k = 0; k < inner; ++k) {
                double x = mode == _MatrixGEMM_A_T ? a->data[k][i] : a->data[i][k];
                double y = mode == _MatrixGEMM_B_T ? b->data[j][k] : b->data[k][j];
                // One rounding per step instead of two. The order of k is also part of the result,
                // and the box steps keep it.
                s = std::fma(x, y, s);
            }
            double add = mode == _MatrixGEMM_C_T ? c->data[j][i] : c->data[i][j];
            dst->data[i][j] = al * s + be * add;
        }
}

// Subtracts f times column i from column j, first in inv and then in a.
static void columnStep(mot_matrix_t* a, mot_matrix_t* inv, uint32_t i, uint32_t j, double f) {
    // The factor f was computed by the caller before this call and is passed by value, so it stays
    // fixed although the step changes the very element it was derived from.
    for (uint32_t r = 0; r < inv->rows; ++r) inv->data[r][j] -= f * inv->data[r][i];
    for (uint32_t r = 0; r < a->rows; ++r) a->data[r][j] -= f * a->data[r][i];
}

// Inverts a by column operations applied to a and to an identity alike: once a has become the
// identity, inv holds the inverse. a is destroyed. For rows (4 2) and (2 3), subtracting 0.5 times
// column 0 from column 1, then column 1 from column 0, leaves the diagonal 4, 2; scaling by 1/4
// and 1/2 gives rows (0.375 -0.25) and (-0.25 0.5).
void MatrixInverse(mot_matrix_t* a, mot_matrix_t* inv) {
    if (!valid(a) || !valid(inv)) return;
    if (a->rows != a->columns || inv->rows != a->rows || inv->columns != a->columns) return;
    const uint32_t n = a->rows;
    MatrixSetIdentity(inv);
    for (uint32_t i = 0; i < n; ++i) {
        if (a->data[i][i] == 0.0) {
            // A zero pivot: bring in a later column with a usable diagonal, in both matrices so the
            // result stays an inverse. A singular matrix is left half-eliminated.
            for (uint32_t k = i + 1; k < n; ++k)
                if (a->data[k][k] != 0.0 && a->data[i][k] != 0.0) {
                    // The factor -1 turns the subtraction into an addition. The pivot was 0, so it
                    // becomes a[i][k], which is why that element must be non-zero too.
                    columnStep(a, inv, k, i, -1.0);
                    break;
                }
        }
        // Clears row i to the right of the diagonal. After the whole pass a is lower triangular.
        for (uint32_t j = i + 1; j < n; ++j)
            if (a->data[i][i] != 0.0) columnStep(a, inv, i, j, a->data[i][j] / a->data[i][i]);
    }
    // Works from the last row upwards to clear what is left of the diagonal. By the time row i is
    // handled, column i holds nothing but its diagonal, so the step does not disturb finished
    // rows. For a 1 x 1 matrix the loop does not run.
    for (uint32_t i = n - 1; i >= 1; --i) {
        // The index is signed and 64 bits wide because it has to reach -1 to end the loop.
        for (int64_t j = static_cast<int64_t>(i) - 1; j >= 0; --j)
            if (a->data[i][i] != 0.0)
                columnStep(a, inv, i, static_cast<uint32_t>(j), a->data[i][j] / a->data[i][i]);
    }
    for (uint32_t j = 0; j < n; ++j) {
        // A zero diagonal cannot be scaled to 1, so the column is left as it is rather than
        // divided by zero. The function has no return value to report this.
        if (a->data[j][j] == 0.0) continue;
        double s = 1.0 / a->data[j][j];
        for (uint32_t r = 0; r < n; ++r) inv->data[r][j] *= s;
        for (uint32_t r = 0; r < n; ++r) a->data[r][j] *= s;
    }
}

// ---- Kalman filter ------------------------------------------------------------------------------
mot_kalman_t* MOT_Utils_KalmanCreate(MOT_MemPool* pool, int32_t n, int32_t m, int32_t c) {
    if (!pool) return nullptr;
    auto* k = static_cast<mot_kalman_t*>(
        MemAlloc(pool, sizeof(mot_kalman_t), "MOT_Utils_KalmanCreate", 58));
    if (!k) return nullptr;
    // Leaves B null when there is no control input, and box_form at 0, so that an unclassified
    // filter takes the general steps.
    std::memset(k, 0, sizeof(*k));
    k->m = m;
    k->n = n;
    k->c = c;
    const uint32_t un = static_cast<uint32_t>(n), um = static_cast<uint32_t>(m);
    k->x_pred = MOT_Utils_MatrixCreate(pool, un, 1);
    k->x_corr = MOT_Utils_MatrixCreate(pool, un, 1);
    k->F = MOT_Utils_MatrixCreate(pool, un, un);
    if (c > 0) k->B = MOT_Utils_MatrixCreate(pool, un, static_cast<uint32_t>(c));
    k->H = MOT_Utils_MatrixCreate(pool, um, un);
    k->Q = MOT_Utils_MatrixCreate(pool, un, un);
    k->R = MOT_Utils_MatrixCreate(pool, um, um);
    k->P_pred = MOT_Utils_MatrixCreate(pool, un, un);
    k->K = MOT_Utils_MatrixCreate(pool, un, um);
    k->P_corr = MOT_Utils_MatrixCreate(pool, un, un);
    k->z = MOT_Utils_MatrixCreate(pool, um, 1);
    k->T1 = MOT_Utils_MatrixCreate(pool, un, un);
    k->T2 = MOT_Utils_MatrixCreate(pool, um, un);
    k->S = MOT_Utils_MatrixCreate(pool, um, um);
    k->S_inv = MOT_Utils_MatrixCreate(pool, um, um);
    k->T3 = MOT_Utils_MatrixCreate(pool, um, un);
    k->y = MOT_Utils_MatrixCreate(pool, um, 1);
    // Failures are collected and tested once here instead of after each creation. B is tested
    // separately, since a null B is normal when c is 0.
    mot_matrix_t* all[] = {k->x_pred, k->x_corr, k->F,  k->H,  k->Q, k->R,     k->P_pred, k->K,
                           k->P_corr, k->z,      k->T1, k->T2, k->S, k->S_inv, k->T3,     k->y};
    for (mot_matrix_t* mm : all)
        if (!mm) return nullptr;
    if (c > 0 && !k->B) return nullptr;
    return k;
}

// Adds up the same matrices that MOT_Utils_KalmanCreate allocates. A matrix added there needs its
// term here as well, or a pool sized by this function runs out.
uint32_t MOT_Utils_KalmanCalcMem(int32_t n, int32_t m, int32_t c) {
    const uint32_t un = static_cast<uint32_t>(n), um = static_cast<uint32_t>(m);
    uint32_t s = align64(sizeof(mot_kalman_t));
    s += 2 * align64(MOT_Utils_MatrixCalcMem(un, 1));                                // x-, x+
    s += align64(MOT_Utils_MatrixCalcMem(un, un));                                   // F
    if (c > 0) s += align64(MOT_Utils_MatrixCalcMem(un, static_cast<uint32_t>(c)));  // B
    s += align64(MOT_Utils_MatrixCalcMem(um, un));                                   // H
    s += align64(MOT_Utils_MatrixCalcMem(un, un));                                   // Q
    s += align64(MOT_Utils_MatrixCalcMem(um, um));                                   // R
    s += align64(MOT_Utils_MatrixCalcMem(un, un));                                   // P-
    s += align64(MOT_Utils_MatrixCalcMem(un, um));                                   // K
    s += align64(MOT_Utils_MatrixCalcMem(un, un));                                   // P+
    s += align64(MOT_Utils_MatrixCalcMem(um, 1));                                    // z
    s += align64(MOT_Utils_MatrixCalcMem(un, un));                                   // T1
    s += align64(MOT_Utils_MatrixCalcMem(um, un));                                   // T2
    s += 2 * align64(MOT_Utils_MatrixCalcMem(um, um));                               // S, S^-1
    s += align64(MOT_Utils_MatrixCalcMem(um, un));                                   // T3
    s += align64(MOT_Utils_MatrixCalcMem(um, 1));                                    // y
    return s;
}

static double single(double v) {
    // Rounds to float and widens again, so the noise entries carry float precision although the
    // matrices hold doubles: single(0.1) is 0.1f widened and differs from the double 0.1.
    return static_cast<double>(static_cast<float>(v));
}

// Sets Q's diagonal from the last measured component of the corrected state, which must not be
// negative or the roots become NaN. For n = 8, m = 4 and a component of 80, entries 0, 1 and 3
// become about sqrt(0.05·80) = 2, and 4, 5 and 7 about sqrt(0.00625·80) = 0.707. Elements off the
// diagonal are not touched.
void MOT_Utils_KalmanSetProcessNoise(mot_kalman_t* k) {
    const int m = k->m, n = k->n;
    const double h = k->x_corr->data[m - 1][0];
    const double f05 = static_cast<double>(0.05f), f00625 = static_cast<double>(0.00625f);
    for (int i = 0; i < m; ++i) k->Q->data[i][i] = single(std::sqrt(f05 * h));
    // The loop before it filled this entry too, so the fixed value has to be written afterwards.
    // The same holds for entry n - 2 below.
    if (m > 1) k->Q->data[m - 2][m - 2] = single(0.1);
    for (int i = m; i < n; ++i) k->Q->data[i][i] = single(std::sqrt(f00625 * h));
    k->Q->data[n - 2][n - 2] = single(0.0031622776);
}

// The counterpart for R, scaled by the predicted state instead of the corrected one. It therefore
// belongs after a prediction and before R enters S. With a component of 80, the scaled entries are
// again about 2.
void MOT_Utils_KalmanSetMeasureNoise(mot_kalman_t* k) {
    const int m = k->m;
    const double h = k->x_pred->data[m - 1][0];
    const double f05 = static_cast<double>(0.05f);
    for (int i = 0; i < m; ++i) k->R->data[i][i] = single(std::sqrt(f05 * h));
    if (m > 1) k->R->data[m - 2][m - 2] = single(0.31622776);
}

// ---- the box model's own form -------------------------------------------------------------------
// Every track's filter is the constant-velocity box model: n = 8, m = 4, no control, F zero but
// for its diagonal and one coefficient per position row coupling that position's velocity, H zero
// but for its diagonal. The general triple loops spend nearly all their time on products with
// those zeros. The form below leaves exactly those products out and keeps every other operation,
// its operands and its order: a sum that starts at +0 is never -0, adding a zero product to it
// leaves it unchanged, and a product or fused step with the factor 1 is the plain operand or sum,
// so for finite values both forms give the same bits. The temporaries (T1, T2, S, S^-1, T3, K, y)
// stay in local arrays: nothing reads them outside a step.
// The fused steps run as fused instructions where the processor has them and as the library's
// correctly rounded fma elsewhere: the same bits either way. The library is built without
// contraction, so no other operation becomes a fused one.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define MOT_FMA_CLONES __attribute__((target_clones("fma", "default")))
#else
#define MOT_FMA_CLONES
#endif
// Helpers of the cloned steps are inlined into each clone, so their fused steps are instructions.
#define MOT_STEP_INLINE inline __attribute__((always_inline))

// Whether every element coupling two different coordinates (i and j apart, not four apart) is +0:
// then each coordinate with its velocity is a 2 x 2 block of its own. The tracker's filters start
// so and stay so (F, H, Q and R keep the coordinates apart); each cross element of every product
// is then +0 again, and the steps reduce to the blocks' elements, computed as the general steps
// compute them.
static MOT_STEP_INLINE bool crossZero(double* const* M) {
    // Works on the bit patterns instead of comparing with 0.0, because -0.0 compares equal to zero
    // yet would break the bit-for-bit match. ORing all of them finds a single set bit anywhere
    // without branching.
    uint64_t any = 0;
    for (int i = 0; i < 8; ++i) {
        uint64_t v[8];
        std::memcpy(v, M[i], sizeof v);
        // Masks the two columns that belong to row i's own coordinate. For row 5 these are columns
        // 1 and 5; the other six must be +0.
        v[i & 3] = 0;
        v[(i & 3) + 4] = 0;
        any |= (v[0] | v[1]) | (v[2] | v[3]) | (v[4] | v[5]) | (v[6] | v[7]);
    }
    return any == 0;
}

// The same bitwise test for R, which has one row per coordinate, so only its diagonal may be
// non-zero.
static MOT_STEP_INLINE bool offDiagonalZero4(double* const* M) {
    uint64_t any = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            if (i == j) continue;
            uint64_t bits;
            std::memcpy(&bits, &M[i][j], sizeof bits);
            any |= bits;
        }
    return any == 0;
}

// Decides which steps the filter may use: 0 for the general routines, 1 for the box model, 2 for
// the box model split into independent coordinates. Call it after all matrices are filled, and
// again after any change to the pattern of F or H, because the box steps read only the expected
// coefficients and would ignore others.
void MOT_Utils_KalmanNoteForm(mot_kalman_t* k) {
    if (!k) return;
    k->box_form = 0;
    // The box steps use arrays of fixed size 8 and 4 and have no control term, so other dimensions
    // must stay with the general routines.
    if (k->n != 8 || k->m != 4 || k->c != 0) return;
    const mot_matrix_t* all[] = {k->x_pred, k->x_corr, k->F,      k->H, k->Q,  k->R,
                                 k->P_pred, k->K,      k->P_corr, k->z, k->T1, k->T2,
                                 k->S,      k->S_inv,  k->T3,     k->y};
    for (const mot_matrix_t* m : all)
        if (!valid(m)) return;
    // F may be non-zero at [i][i], and in the first four rows at [i][i + 4], where a position
    // takes in its velocity. Anything else rules the box form out.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            if (j != i && !(i < 4 && j == i + 4) && k->F->data[i][j] != 0.0) return;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j)
            if (j != i && k->H->data[i][j] != 0.0) return;
    // Set before the stricter test, so a filter whose covariances mix the coordinates still gets
    // the box form, with full 8 x 8 covariances.
    k->box_form = 1;
    // The noise setters write diagonals only, and the steps keep the blocks: once in blocks, the
    // filter stays in blocks.
    if (crossZero(k->P_corr->data) && crossZero(k->P_pred->data) && crossZero(k->Q->data) &&
        offDiagonalZero4(k->R->data))
        k->box_form = 2;
}

// MatrixInverse on the 4 x 4 innovation covariance, step for step, in local arrays.
static void boxColumnStep(double (*a)[4], double (*inv)[4], int i, int j, double f) {
    for (int r = 0; r < 4; ++r) inv[r][j] -= f * inv[r][i];
    for (int r = 0; r < 4; ++r) a[r][j] -= f * a[r][i];
}

// Keep this in step with MatrixInverse, down to the order of the operations: both paths are
// expected to give identical results. Like that function it destroys a.
static void boxInverse(double (*a)[4], double (*inv)[4]) {
    // A diagonal S (every other element +0, the diagonal non-zero), as the tracker's filters have
    // it: every column step then has the factor ±0 and changes nothing, only the scaling is left.
    bool diagonal = true;
    // The sign test is needed beside the comparison, since -0.0 != 0.0 is false and a negative
    // zero would otherwise count as clean.
    for (int i = 0; i < 4 && diagonal; ++i)
        for (int j = 0; j < 4; ++j)
            if (i == j ? a[i][j] == 0.0 : (a[i][j] != 0.0 || std::signbit(a[i][j]))) {
                diagonal = false;
                break;
            }
    if (diagonal) {
        for (int j = 0; j < 4; ++j) {
            const double s = 1.0 / a[j][j];
            for (int r = 0; r < 4; ++r) {
                // The zeros are multiplied by s instead of being written as 0.0, because a
                // negative s turns them into -0.0, just as the scaling at the end of the general
                // path does.
                inv[r][j] = (r == j ? 1.0 : 0.0) * s;
                a[r][j] *= s;
            }
        }
        return;
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) inv[i][j] = i == j ? 1.0 : 0.0;
    for (int i = 0; i < 4; ++i) {
        if (a[i][i] == 0.0) {
            for (int q = i + 1; q < 4; ++q)
                if (a[q][q] != 0.0 && a[i][q] != 0.0) {
                    boxColumnStep(a, inv, q, i, -1.0);
                    break;
                }
        }
        for (int j = i + 1; j < 4; ++j)
            if (a[i][i] != 0.0) boxColumnStep(a, inv, i, j, a[i][j] / a[i][i]);
    }
    for (int i = 3; i >= 1; --i)
        for (int j = i - 1; j >= 0; --j)
            if (a[i][i] != 0.0) boxColumnStep(a, inv, i, j, a[i][j] / a[i][i]);
    for (int j = 0; j < 4; ++j) {
        if (a[j][j] == 0.0) continue;
        const double s = 1.0 / a[j][j];
        for (int r = 0; r < 4; ++r) inv[r][j] *= s;
        for (int r = 0; r < 4; ++r) a[r][j] *= s;
    }
}

// F's diagonal and the coupling of each position row with its velocity; H's diagonal.
struct BoxModel {
    double fd[8], fc[4], hd[4];
};

// Collects the 20 coefficients that can be non-zero into local arrays. Reading them on every step
// means that changed values of F and H take effect at once, provided their pattern is the one
// already classified.
static MOT_STEP_INLINE void boxModel(const mot_kalman_t* k, BoxModel* b) {
    for (int i = 0; i < 8; ++i) b->fd[i] = k->F->data[i][i];
    for (int i = 0; i < 4; ++i) {
        b->fc[i] = k->F->data[i][i + 4];
        b->hd[i] = k->H->data[i][i];
    }
}

// The blocks' elements of an 8 x 8 matrix (its cross elements are +0 already).
static MOT_STEP_INLINE void storeBlocks(const double (*B)[2][2], double* const* M) {
    for (int i = 0; i < 8; ++i) {
        const int c = i & 3, r = i >> 2;
        M[i][c] = B[c][r][0];
        M[i][c + 4] = B[c][r][1];
    }
}

// Box form of the prediction. Like the general path it stores the result in the predicted and in
// the corrected state and covariance.
MOT_FMA_CLONES static void boxPredict(mot_kalman_t* k) {
    BoxModel b;
    boxModel(k, &b);
    double x[8];
    // Copied first, because x_corr is overwritten below with the prediction.
    for (int i = 0; i < 8; ++i) x[i] = k->x_corr->data[i][0];
    // x- = F·x+ (MatrixMultiply).
    double xp[8];
    // With fd = 1, fc = 1, position 10 and velocity 2, the new position is 12 and the velocity
    // stays 2. The leading 0.0 stands for the start of the general sum and turns a product of -0.0
    // into +0.0, so it must not be simplified away.
    for (int i = 0; i < 4; ++i) xp[i] = (0.0 + b.fd[i] * x[i]) + b.fc[i] * x[i + 4];
    for (int i = 4; i < 8; ++i) xp[i] = 0.0 + b.fd[i] * x[i];
    for (int i = 0; i < 8; ++i) {
        k->x_pred->data[i][0] = xp[i];
        k->x_corr->data[i][0] = xp[i];
    }
    double* const* Pc = k->P_corr->data;
    double* const* Q = k->Q->data;
    if (k->box_form == 2) {
        double Pp[4][2][2];
        // Each coordinate is handled as a 2 x 2 block. With all factors 1, Q zero and P+ of rows
        // (2 1) and (1 3), t has rows (3 4) and (1 3), and P- becomes (7 4) and (4 3).
        for (int c = 0; c < 4; ++c) {
            const int a = c, v = c + 4;
            // T1 = F·P+: the position row takes its velocity row in.
            const double t[2][2] = {{(0.0 + b.fd[a] * Pc[a][a]) + b.fc[c] * Pc[v][a],
                                     (0.0 + b.fd[a] * Pc[a][v]) + b.fc[c] * Pc[v][v]},
                                    {0.0 + b.fd[v] * Pc[v][a], 0.0 + b.fd[v] * Pc[v][v]}};
            // P- = T1·F' + Q.
            for (int r = 0; r < 2; ++r) {
                const int i = r == 0 ? a : v;
                // The position product is the inner fused step and the velocity product the outer
                // one, matching the rising inner index of MatrixGEMM. Swapping them could change
                // the last bit.
                Pp[c][r][0] =
                    1.0 * __builtin_fma(t[r][1], b.fc[c], __builtin_fma(t[r][0], b.fd[a], 0.0)) +
                    1.0 * Q[i][a];
                Pp[c][r][1] = 1.0 * __builtin_fma(t[r][1], b.fd[v], 0.0) + 1.0 * Q[i][v];
            }
        }
        storeBlocks(Pp, k->P_pred->data);
        storeBlocks(Pp, Pc);
        return;
    }
    // Without the block structure the full covariance is needed. Only the known zeros of F are
    // skipped here, not any zeros of P.
    double P[8][8], T1[8][8], Pp[8][8];
    for (int i = 0; i < 8; ++i) std::memcpy(P[i], Pc[i], sizeof P[i]);
    // T1 = F·P+ (MatrixMultiply).
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j) T1[i][j] = (0.0 + b.fd[i] * P[i][j]) + b.fc[i] * P[i + 4][j];
    for (int i = 4; i < 8; ++i)
        for (int j = 0; j < 8; ++j) T1[i][j] = 0.0 + b.fd[i] * P[i][j];
    // P- = T1·F' + Q (GEMM mode 2, alpha 1, beta 1).
    for (int i = 0; i < 8; ++i) {
        const double* q = k->Q->data[i];
        for (int j = 0; j < 4; ++j)
            Pp[i][j] =
                1.0 * __builtin_fma(T1[i][j + 4], b.fc[j], __builtin_fma(T1[i][j], b.fd[j], 0.0)) +
                1.0 * q[j];
        for (int j = 4; j < 8; ++j)
            Pp[i][j] = 1.0 * __builtin_fma(T1[i][j], b.fd[j], 0.0) + 1.0 * q[j];
    }
    for (int i = 0; i < 8; ++i) {
        std::memcpy(k->P_pred->data[i], Pp[i], sizeof Pp[i]);
        std::memcpy(Pc[i], Pp[i], sizeof Pp[i]);
    }
}

// The correction on the blocks; false (nothing written) when S has a zero on its diagonal.
static MOT_STEP_INLINE bool boxCorrectBlocks(mot_kalman_t* k, const BoxModel& b,
                                             const mot_matrix_t* z) {
    double* const* Pp = k->P_pred->data;
    double* const* R = k->R->data;
    // All four coordinates pass through this loop before anything is stored. That lets the caller
    // fall back to the full computation with the filter still intact.
    double T2[4][2], si[4];
    for (int c = 0; c < 4; ++c) {
        // T2 = H·P-; S = T2·H' + R is diagonal, its inverse the scaling by 1/S[c][c].
        T2[c][0] = 0.0 + b.hd[c] * Pp[c][c];
        T2[c][1] = 0.0 + b.hd[c] * Pp[c][c + 4];
        const double S = 1.0 * __builtin_fma(T2[c][0], b.hd[c], 0.0) + 1.0 * R[c][c];
        if (S == 0.0) return false;
        si[c] = 1.0 * (1.0 / S);
    }
    double Pc[4][2][2];
    // With hd = 1, R = 1, P- of rows (7 4) and (4 3), state (12, 2) and measurement 15: S is 8,
    // the gains are 0.875 and 0.5, and y is 3. The state becomes (14.625, 3.5) and P+ gets rows
    // (0.875 0.5) and (0.5 1).
    for (int c = 0; c < 4; ++c) {
        const int a = c, v = c + 4;
        // T3 = S^-1·T2, K = T3': the gains of the position and of its velocity.
        const double K[2] = {0.0 + si[c] * T2[c][0], 0.0 + si[c] * T2[c][1]};
        const double x[2] = {k->x_pred->data[a][0], k->x_pred->data[v][0]};
        const double y = -1.0 * __builtin_fma(b.hd[c], x[0], 0.0) + 1.0 * z->data[c][0];
        k->x_corr->data[a][0] = (0.0 + K[0] * y) + x[0];
        k->x_corr->data[v][0] = (0.0 + K[1] * y) + x[1];
        for (int r = 0; r < 2; ++r) {
            const int i = r == 0 ? a : v;
            Pc[c][r][0] = -1.0 * __builtin_fma(K[r], T2[c][0], 0.0) + 1.0 * Pp[i][a];
            Pc[c][r][1] = -1.0 * __builtin_fma(K[r], T2[c][1], 0.0) + 1.0 * Pp[i][v];
        }
    }
    storeBlocks(Pc, k->P_corr->data);
    return true;
}

MOT_FMA_CLONES static void boxCorrect(mot_kalman_t* k, const mot_matrix_t* z) {
    BoxModel b;
    boxModel(k, &b);
    if (k->box_form == 2) {
        if (boxCorrectBlocks(k, b, z)) return;
        // The downgrade lasts: later steps of this filter use the 8 x 8 form until
        // MOT_Utils_KalmanNoteForm classifies it again.
        k->box_form = 1;  // a zero on S's diagonal: the general inverse, not the scaling
    }
    double Pp[8][8], T2[4][8], S[4][4], Si[4][4], T3[4][8], K[8][4], y[4], x[8];
    for (int i = 0; i < 8; ++i) {
        std::memcpy(Pp[i], k->P_pred->data[i], sizeof Pp[i]);
        x[i] = k->x_pred->data[i][0];
    }
    // T2 = H·P- (MatrixMultiply); S = T2·H' + R (GEMM mode 2).
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j) T2[i][j] = 0.0 + b.hd[i] * Pp[i][j];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            S[i][j] = 1.0 * __builtin_fma(T2[i][j], b.hd[j], 0.0) + 1.0 * k->R->data[i][j];
    // S is consumed by the inversion, which is fine because only its inverse is read afterwards.
    boxInverse(S, Si);
    // T3 = S^-1·T2 (MatrixMultiply); K = T3'.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j) {
            double s = 0.0;
            for (int q = 0; q < 4; ++q) s += Si[i][q] * T2[q][j];
            T3[i][j] = s;
        }
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) K[i][j] = T3[j][i];
    // y = z - H·x- (GEMM mode 0, alpha -1, beta 1).
    for (int i = 0; i < 4; ++i)
        y[i] = -1.0 * __builtin_fma(b.hd[i], x[i], 0.0) + 1.0 * z->data[i][0];
    // x+ = K·y + x- (MatrixMulAdd).
    for (int i = 0; i < 8; ++i) {
        double s = 0.0;
        for (int q = 0; q < 4; ++q) s += K[i][q] * y[q];
        k->x_corr->data[i][0] = s + x[i];
    }
    // P+ = P- - K·T2 (GEMM mode 0, alpha -1, beta 1).
    for (int i = 0; i < 8; ++i) {
        double Pc[8];
        for (int j = 0; j < 8; ++j) {
            double s = 0.0;
            for (int q = 0; q < 4; ++q) s = __builtin_fma(K[i][q], T2[q][j], s);
            Pc[j] = -1.0 * s + 1.0 * Pp[i][j];
        }
        std::memcpy(k->P_corr->data[i], Pc, sizeof Pc);
    }
}

// Advances the filter by one step and returns its own x_pred, which the next prediction
// overwrites; copy it to keep it. A non-zero fixed leaves Q as the owner set it. The control input
// u has an effect only when the filter was created with c above 0.
const mot_matrix_t* MOT_Utils_KalmanPredict(mot_kalman_t* k, const mot_matrix_t* u, int fixed) {
    if (!k) {
        MOT_LOGE("handle cannot be NULL \n");
        return nullptr;
    }
    // Has to come first: it reads the corrected state of the previous step, which the prediction
    // replaces.
    if (!fixed) MOT_Utils_KalmanSetProcessNoise(k);
    if (k->box_form) {
        boxPredict(k);
        return k->x_pred;
    }
    MatrixMultiply(k->F, k->x_corr, k->x_pred);
    if (u && k->c > 0) MatrixMulAdd(k->B, u, k->x_pred, k->x_pred);
    MatrixMultiply(k->F, k->P_corr, k->T1);
    MatrixGEMM(k->T1, k->F, k->Q, k->P_pred, _MatrixGEMM_B_T, 1.0f, 1.0f);
    // The prediction also becomes the corrected state. If no measurement arrives, the next
    // prediction simply continues from here, and a correction overwrites both copies' targets.
    MatrixCopy(k->x_pred, k->x_corr);
    MatrixCopy(k->P_pred, k->P_corr);
    return k->x_pred;
}

// Blends the measurement z, a column of m values, into the last prediction. It starts from x_pred
// and P_pred and leaves them alone, so a second correction without a new prediction replaces the
// first instead of adding to it.
int32_t MOT_Utils_KalmanCorrect(mot_kalman_t* k, const mot_matrix_t* z, int fixed) {
    if (!k) {
        MOT_LOGE("handle cannot be NULL \n");
        return MOT_RET_FAIL;
    }
    if (!fixed) MOT_Utils_KalmanSetMeasureNoise(k);
    // The box step reads four values from z directly, so it is entered only when z has them. Other
    // shapes go to the general routines, which compare dimensions themselves.
    if (k->box_form && valid(z) && z->rows == 4) {
        boxCorrect(k, z);
        return 0;
    }
    MatrixMultiply(k->H, k->P_pred, k->T2);
    MatrixGEMM(k->T2, k->H, k->R, k->S, _MatrixGEMM_B_T, 1.0f, 1.0f);
    // The inversion ruins S, so S must not be needed after this line.
    MatrixInverse(k->S, k->S_inv);
    MatrixMultiply(k->S_inv, k->T2, k->T3);
    // The gain P-·H'·S^-1 is obtained as the transpose of S^-1·H·P-. This relies on P- and S being
    // symmetric, and it lets T2 be reused for the covariance below.
    MatrixTranspose(k->T3, k->K);
    // The factors -1 and 1 make this z - H·x-, the gap between measurement and prediction.
    MatrixGEMM(k->H, k->x_pred, z, k->y, _MatrixGEMM_NONE, -1.0f, 1.0f);
    MatrixMulAdd(k->K, k->y, k->x_pred, k->x_corr);
    MatrixGEMM(k->K, k->T2, k->P_pred, k->P_corr, _MatrixGEMM_NONE, -1.0f, 1.0f);
    return 0;
}

// ---- point statistics ---------------------------------------------------------------------------
float MOT_Utils_PointsCorrelation(int32_t count, const mot_point_t* p) {
    if (count <= 1 || !p) return 0.0f;
    double mx = 0, my = 0;
    for (int32_t i = 0; i < count; ++i) {
        mx += p[i].x;
        my += p[i].y;
    }
    mx /= count;
    my /= count;
    double sxx = 0, syy = 0, sxy = 0;
    for (int32_t i = 0; i < count; ++i) {
        double dx = p[i].x - mx, dy = p[i].y - my;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    // With almost no spread in x or y the quotient would be meaningless or divide by zero, so such
    // data counts as uncorrelated.
    if (sxx < 1e-6 || syy < 1e-6) return 0.0f;
    return static_cast<float>(sxy / (std::sqrt(syy) * std::sqrt(sxx)));
}

// Least-squares fit of y = A·x + B or y = A·x² + B·x + C, solved from the means of powers and
// products. Arguments rejected by the first test leave r untouched, valid included, so callers
// should set valid beforehand.
void MOT_Utils_PolyFit(int32_t degree, int32_t count, mot_polyfit_t* r, const mot_point_t* p) {
    if (!r || !p || count <= 0 || (degree != 1 && degree != 2)) return;
    double mx = 0, my = 0, mx2 = 0, mxy = 0, mx3 = 0, mx4 = 0, mx2y = 0;
    for (int32_t i = 0; i < count; ++i) {
        // Taken as doubles before multiplying, since the fourth power of a coordinate would soon
        // exceed an integer.
        double x = p[i].x, y = p[i].y;
        mx += x;
        my += y;
        mx2 += x * x;
        mxy += x * y;
        mx3 += x * x * x;
        mx4 += x * x * x * x;
        mx2y += x * x * y;
    }
    mx /= count;
    my /= count;
    mx2 /= count;
    mxy /= count;
    mx3 /= count;
    mx4 /= count;
    mx2y /= count;
    // The spread of x. It is zero when all points share one x, and then no line of the form y =
    // A·x + B can be determined.
    double varx = mx2 - mx * mx;
    if (degree == 1) {
        if (std::fabs(varx) < 1e-6) {
            r->valid = 0;
            return;
        }
        r->A = static_cast<float>((mxy - mx * my) / varx);
        r->B = static_cast<float>(my - r->A * mx);
        r->valid = 1;
        return;
    }
    double cov3 = mx3 - mx2 * mx;
    // Zero up to rounding when there are fewer than three distinct x values, as a parabola needs
    // three. For (0,0), (1,1), (2,4): varx is 2/3, cov3 is 4/3 and det is -4/27, which leads to A
    // = 1, B = 0, C = 0.
    double det = cov3 * cov3 - varx * (mx4 - mx2 * mx2);
    if (std::fabs(det) < 1e-8) {
        r->valid = 0;
        return;
    }
    double covxy = mxy - mx * my;
    r->A = static_cast<float>((covxy * cov3 - (mx2y - mx2 * my) * varx) / det);
    if (std::fabs(varx) < 1e-8) {
        r->valid = 0;
        return;
    }
    r->B = static_cast<float>((covxy - cov3 * r->A) / varx);
    r->C = static_cast<float>(my - r->A * mx2 - r->B * mx);
    r->valid = 1;
}

// The degree must be the one used for the fit, because a line keeps its constant in B and a
// parabola in C.
static float polyValue(int32_t degree, const mot_polyfit_t* f, float x) {
    if (degree == 1) return f->A * x + f->B;
    return f->A * x * x + f->B * x + f->C;
}

// Writes the mean of the residuals to out[0] and their standard deviation, divided by count and
// not count - 1, to out[1]. Both are later the stats of MOT_Utils_PolyFitScore. If the fit is
// invalid or count is not positive, out is not written.
void MOT_Utils_PolyFitResidual(int32_t degree, int32_t count, const mot_polyfit_t* fit,
                               const mot_point_t* p, float out[2]) {
    if (!fit || !fit->valid || !p || !out || count <= 0) return;
    double sum = 0;
    for (int32_t i = 0; i < count; ++i) sum += p[i].y - polyValue(degree, fit, p[i].x);
    double mean = sum / count;
    double var = 0;
    for (int32_t i = 0; i < count; ++i) {
        double d = p[i].y - polyValue(degree, fit, p[i].x) - mean;
        var += d * d;
    }
    out[0] = static_cast<float>(mean);
    out[1] = static_cast<float>(std::sqrt(var / count));
}

// Tells how many standard deviations the point lies above (positive) or below (negative) the
// fitted curve, after removing the mean residual. With a curve value of 10, mean 1 and deviation
// 2, a point at y = 15 scores 2. The deviation in stats[1] must not be zero.
float MOT_Utils_PolyFitScore(int32_t degree, mot_point_t pt, const mot_polyfit_t* fit,
                             const float stats[2]) {
    if (!fit || !fit->valid || (degree != 1 && degree != 2) || !stats) return 0.0f;
    if (degree == 1) std::printf("(%d %d)\n", pt.x, pt.y);
    float f = polyValue(degree, fit, pt.x);
    return (pt.y - f - stats[0]) / stats[1];
}

// ---- memory handles -----------------------------------------------------------------------------
int32_t mot_mem_handle_create(void** out, const char* name, int32_t mem_type) {
    *out = nullptr;
    zvivs_mem_cfg_t cfg;
    std::memset(&cfg, 0, sizeof(cfg));
    cfg.track = 1;
    // A name too long for the field is cut off but still terminated.
    std::snprintf(cfg.name, sizeof(cfg.name), "%s", name);
    cfg.memType = mem_type;
    ZVIVS_SDK_Utils_MemHndl mem = nullptr;
    const int32_t rc = ZVIVS_SDK_Utils_Mem_Create(&mem, &cfg);
    if (rc == 0 && mem) *out = mem;
    // Keeps an error code from the library, and turns a reported success without a handle into -1.
    // So a result of 0 means that *out is set, and otherwise *out is null.
    return rc != 0 ? rc : (mem ? 0 : -1);
}

// ---- image helpers ------------------------------------------------------------------------------
int32_t MOT_Utils_PicV2ToImage(const void* pic_v2, zvivs_pic_t* image) {
    if (!pic_v2 || !image) {
        MOT_LOGE("input param is null! image_v2:%p, image:%p\n", pic_v2, static_cast<void*>(image));
        return MOT_RET_INVALID_PRM;
    }
    const auto* p = static_cast<const zvivs_pic_v2_t*>(pic_v2);
    std::memset(image, 0, sizeof(*image));
    image->image_info.width = p->width;
    image->image_info.height = p->height;
    image->image_info.stride = p->stride;
    image->image_info.channel = p->channel;
    image->image_info.color_space = static_cast<uint32_t>(p->color_space);
    image->image_info.uv_stride = p->uv_stride;
    // The signed and unsigned views keep the same bits, so 0xFFFFFFFF becomes -1 here and turns
    // back in MOT_Utils_ImageToPicV2.
    image->image_info.camera_id = static_cast<int32_t>(p->camera_id);
    // The rotation flags travel in the reserved field, where the reverse conversion picks them up
    // again.
    image->image_info.reserved = p->rotate_flags;
    image->image_info.start_x = p->start_x;
    image->image_info.start_y = p->start_y;
    image->image_info.index = static_cast<int32_t>(p->index);
    image->buffer_addr1.addr1 = p->buffer_addr1.addr1;
    image->buffer_addr1.addr2 = p->buffer_addr1.addr2;
    image->buffer_addr1.addr3 = p->buffer_addr1.addr3;
    image->buffer_addr2.addr1 = p->buffer_addr2.addr1;
    image->buffer_addr2.addr2 = p->buffer_addr2.addr2;
    image->buffer_addr2.addr3 = p->buffer_addr2.addr3;
    image->timestamp_low = p->timestamp_low;
    image->timestamp_high = p->timestamp_hight;
    return 0;
}

// The reverse direction, again sharing the pixel memory. The target is not cleared first, so
// fields that are not assigned here keep what the caller had in them.
int32_t MOT_Utils_ImageToPicV2(const zvivs_pic_t* image, void* pic_v2) {
    if (!pic_v2 || !image) {
        MOT_LOGE("input param is null! image_v2:%p, image:%p\n", pic_v2,
                 static_cast<const void*>(image));
        return MOT_RET_INVALID_PRM;
    }
    auto* p = static_cast<zvivs_pic_v2_t*>(pic_v2);
    p->width = image->image_info.width;
    p->height = image->image_info.height;
    p->stride = image->image_info.stride;
    p->channel = image->image_info.channel;
    p->color_space = static_cast<int32_t>(image->image_info.color_space);
    p->uv_stride = image->image_info.uv_stride;
    p->camera_id = static_cast<uint32_t>(image->image_info.camera_id);
    p->rotate_flags = image->image_info.reserved;
    p->start_x = image->image_info.start_x;
    p->start_y = image->image_info.start_y;
    p->index = static_cast<uint32_t>(image->image_info.index);
    p->buffer_addr1.addr1 = image->buffer_addr1.addr1;
    p->buffer_addr1.addr2 = image->buffer_addr1.addr2;
    p->buffer_addr1.addr3 = image->buffer_addr1.addr3;
    p->buffer_addr2.addr1 = image->buffer_addr2.addr1;
    p->buffer_addr2.addr2 = image->buffer_addr2.addr2;
    p->buffer_addr2.addr3 = image->buffer_addr2.addr3;
    return 0;
}

int32_t MOT_Utils_ImageResize(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect,
                              zvivs_pic_t* dst, uint32_t, int32_t vectorised) {
    zvivs_csc_param_t prm;
    std::memset(&prm, 0, sizeof(prm));
    prm.is_fixed_scale = 1;
    prm.fill_color = 0xFFFFFF;
    // Static, so that the address handed to the resize call does not refer to a stack slot. A zero
    // vectorised passes null in its place.
    static const int kPlatformWord = 1;
    return ZVIVS_ImageResizeExt(src, src_rect, dst, nullptr, 1, prm,
                                vectorised ? &kPlatformWord : nullptr);
}

// The region is given as left, top, right, bottom, and the caller must keep it inside the plane,
// as no bounds are checked. stride is the distance between rows in elements of the plane. Without
// a plane the sum stays 0.
int32_t MOT_Utils_RegionMean(const int16_t* r, const uint8_t* plane, int32_t stride) {
    if (!r) return 0;
    int64_t sum = 0;
    if (plane) {
        for (int32_t y = r[1]; y < r[3]; ++y)
            for (int32_t x = r[0]; x < r[2]; ++x)
                sum += plane[static_cast<int64_t>(y) * stride + x];
    }
    int64_t area = static_cast<int64_t>(r[2] - r[0] + 1) * (r[3] - r[1] + 1);
    // Guards the division: an inverted rectangle can make the area zero or negative.
    if (area <= 0) return static_cast<int32_t>(sum);
    return static_cast<int32_t>(sum / area);
}

}  // namespace zvmot
