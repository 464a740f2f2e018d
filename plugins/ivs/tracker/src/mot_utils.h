// Small services every tracker module stands on: the linear pool that carves the caller's block,
// a doubly linked list over a fixed element array, a dense double matrix with the operations the
// Kalman filter needs, the Kalman filter, point statistics and image helpers. Nothing here
// allocates from the system or locks.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "shared/vds/zvivs_pic.h"

namespace zvmot {

// ---- memory pool --------------------------------------------------------------------------------
struct MOT_MemPool {
    uint32_t used;
    uint32_t size;
    uint8_t* base;
};

inline uint32_t align64(uint64_t v) {
    return static_cast<uint32_t>((v + 63u) & ~uint64_t(63u));
}

void MOT_MemPoolInit(MOT_MemPool* pool, void* buffer, int64_t size);
// Binds without zeroing: for a pool that continues a block a parent already zeroed.
void MOT_MemPoolBind(MOT_MemPool* pool, void* buffer, uint32_t size, uint32_t used);
void* MemAlloc(MOT_MemPool* pool, uint64_t bytes, const char* tag, int line);
void MOT_MemFree(MOT_MemPool* pool, void* addr);

#define MOT_ALLOC(pool, bytes, tag) ::zvmot::MemAlloc((pool), (bytes), (tag), __LINE__)

// ---- doubly linked list -------------------------------------------------------------------------
struct mot_dlist_node_t {
    uint32_t node_size;
    uint32_t index;
    mot_dlist_node_t* prev;
    mot_dlist_node_t* next;
    void* element;
};

struct mot_dlist_t {
    uint32_t head_size;
    MOT_MemPool* pool;
    uint32_t count;
    uint32_t capacity;
    uint64_t stride;
    mot_dlist_node_t* nodes;
    mot_dlist_node_t* used_head;
    mot_dlist_node_t* used_tail;
    mot_dlist_node_t* free_head;
};

mot_dlist_t* ZV_UTILS_DListCreate(uint32_t capacity, MOT_MemPool* pool);
void ZV_UTILS_DListInit(mot_dlist_t* list, void* buffer, uint64_t stride, uint32_t count);
mot_dlist_node_t* ZV_UTILS_DListAcquire(mot_dlist_t* list);
int32_t ZV_UTILS_DListRelease(mot_dlist_t* list, mot_dlist_node_t* node);
inline mot_dlist_node_t* ZV_UTILS_DListHead(const mot_dlist_t* list) {
    return list->used_head;
}
inline mot_dlist_node_t* ZV_UTILS_DListTail(const mot_dlist_t* list) {
    return list->used_tail;
}
uint32_t ZV_UTILS_DListCalcMem(uint32_t n);
void ZV_UTILS_DListDestroy(mot_dlist_t** list);

// ---- matrices -----------------------------------------------------------------------------------
struct mot_matrix_t {
    uint32_t rows;
    uint32_t columns;
    double** data;
};

mot_matrix_t* MOT_Utils_MatrixCreate(MOT_MemPool* pool, uint32_t rows, uint32_t columns);
void MOT_Utils_MatrixDestroy(MOT_MemPool* pool, mot_matrix_t* m);
uint32_t MOT_Utils_MatrixCalcMem(uint32_t rows, uint32_t columns);
void MatrixMultiply(const mot_matrix_t* a, const mot_matrix_t* b, mot_matrix_t* dst);
void MatrixTranspose(const mot_matrix_t* src, mot_matrix_t* dst);
void MatrixMulAdd(const mot_matrix_t* a, const mot_matrix_t* b, const mot_matrix_t* c,
                  mot_matrix_t* dst);
void MatrixCopy(const mot_matrix_t* src, mot_matrix_t* dst);
void MatrixClear(mot_matrix_t* m);
void MatrixSetIdentity(mot_matrix_t* m);
enum { _MatrixGEMM_NONE = 0, _MatrixGEMM_A_T = 1, _MatrixGEMM_B_T = 2, _MatrixGEMM_C_T = 3 };
void MatrixGEMM(const mot_matrix_t* a, const mot_matrix_t* b, const mot_matrix_t* c,
                mot_matrix_t* dst, int mode, float alpha, float beta);
void MatrixInverse(mot_matrix_t* a, mot_matrix_t* inv);

// ---- Kalman filter ------------------------------------------------------------------------------
struct mot_kalman_t {
    int32_t m;
    int32_t n;
    int32_t c;
    // 1 while F and H have the box model's zeros (MOT_Utils_KalmanNoteForm): the steps then skip
    // the products with them; 2 when besides every coordinate is apart from the others in P, Q and
    // R: the steps then work on each coordinate's block. Lives in the record's padding.
    int32_t box_form;
    mot_matrix_t* x_pred;
    mot_matrix_t* x_corr;
    mot_matrix_t* F;
    mot_matrix_t* B;
    mot_matrix_t* H;
    mot_matrix_t* Q;
    mot_matrix_t* R;
    mot_matrix_t* P_pred;
    mot_matrix_t* K;
    mot_matrix_t* P_corr;
    mot_matrix_t* z;
    mot_matrix_t* T1;
    mot_matrix_t* T2;
    mot_matrix_t* S;
    mot_matrix_t* S_inv;
    mot_matrix_t* T3;
    mot_matrix_t* y;
};

mot_kalman_t* MOT_Utils_KalmanCreate(MOT_MemPool* pool, int32_t n, int32_t m, int32_t c);
uint32_t MOT_Utils_KalmanCalcMem(int32_t n, int32_t m, int32_t c);
const mot_matrix_t* MOT_Utils_KalmanPredict(mot_kalman_t* k, const mot_matrix_t* u, int fixed);
int32_t MOT_Utils_KalmanCorrect(mot_kalman_t* k, const mot_matrix_t* z, int fixed);
void MOT_Utils_KalmanSetProcessNoise(mot_kalman_t* k);
// To be called whenever F, H, Q, R or a covariance was written other than by the filter's own steps
// and noise setters: notes which form they have.
void MOT_Utils_KalmanNoteForm(mot_kalman_t* k);
void MOT_Utils_KalmanSetMeasureNoise(mot_kalman_t* k);

// ---- point statistics ---------------------------------------------------------------------------
struct mot_point_t {
    int16_t x;
    int16_t y;
};
struct mot_polyfit_t {
    int32_t valid;
    float A;
    float B;
    float C;
};
float MOT_Utils_PointsCorrelation(int32_t count, const mot_point_t* points);
void MOT_Utils_PolyFit(int32_t degree, int32_t count, mot_polyfit_t* result,
                       const mot_point_t* points);
void MOT_Utils_PolyFitResidual(int32_t degree, int32_t count, const mot_polyfit_t* fit,
                               const mot_point_t* points, float out[2]);
float MOT_Utils_PolyFitScore(int32_t degree, mot_point_t point, const mot_polyfit_t* fit,
                             const float stats[2]);

// ---- memory handles of the utility layer --------------------------------------------------------
// A tracked memory handle named `name` of memory type `mem_type`; the handle's creation result.
int32_t mot_mem_handle_create(void** out, const char* name, int32_t mem_type);

// ---- image helpers ------------------------------------------------------------------------------
struct zvivs_pic_v2;  // plugins/common/zvivs_vds_api.h
int32_t MOT_Utils_PicV2ToImage(const void* pic_v2, zvivs_pic_t* image);
int32_t MOT_Utils_ImageToPicV2(const zvivs_pic_t* image, void* pic_v2);
int32_t MOT_Utils_ImageResize(const zvivs_pic_t* src, const zvivs_rect_tag* src_rect,
                              zvivs_pic_t* dst, uint32_t ignored, int32_t vectorised);
int32_t MOT_Utils_RegionMean(const int16_t* rect, const uint8_t* plane, int32_t stride);

}  // namespace zvmot
