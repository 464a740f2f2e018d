// The matching matrix: a score table of fixed capacity, refilled every frame, and the iterated
// mutual-best solver that pairs rows with columns (CPU form, and the operator framework's form that
// finds the per-row and per-column best with its reduce operator).
#pragma once

#include <stdint.h>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_types.h"
#include "plugins/ivs/tracker/src/mot_utils.h"

namespace zvmot {

constexpr float MOT_MATRIX_ABSENT = -431602080.0f;  // every byte 0xCD

struct mot_match_record_t {
    int16_t best;
    int16_t best_flag;
    float best_value;
    int16_t second;
    int16_t second_flag;
    float second_value;
};

struct mot_matching_matrix_t {
    MOT_MemPool* pool;
    int32_t rows;
    int32_t columns;
    uint8_t** marks;
    int16_t* row_match;
    int16_t* col_match;
    float* row_value;
    float* col_value;
    float* cost;
    int32_t use_zvop;
    void* zvop_handle;
    ZVIVS_ALG_Utils_CreatePrm zvop_prm;  // its memory handle is the matrix's own
    zvop_matrix_t costMatrix;
    zvop_matrix_t dstMatWidth;
    zvop_matrix_t dstMatHeight;
    int32_t* col_best_row;
    int32_t* row_best_col;
    int16_t* row_marker;
    int16_t* col_marker;
    mot_match_record_t* row_records;
    mot_match_record_t* col_records;
    // The block of cells (and marks) written since the last reset: the reset restores only it,
    // every cell outside holds the absent pattern. Writers go through mm_cell.
    int32_t used_rows;
    int32_t used_cols;
};

mot_matching_matrix_t* MatchingMatrixCreate(const void* platform, int32_t rows, int32_t columns,
                                            MOT_MemPool* pool, int32_t use_zvop);
uint32_t MatchingMatrixCalcMem(int32_t rows, int32_t columns, int32_t use_zvop);
void MatchingMatrixReset(mot_matching_matrix_t* m);
int32_t MatchingMatrixWBSolved(mot_matching_matrix_t* m, int32_t rows, int32_t columns,
                               int32_t mode, int32_t running_mode, float threshold);
int32_t MatchingMatrixMutualBest(mot_matching_matrix_t* m, int32_t rows, int32_t columns,
                                 int32_t mode, float threshold);
int32_t MatchingMatrixDestory(mot_matching_matrix_t* m);

inline float& mm_cell(mot_matching_matrix_t* m, int32_t r, int32_t c) {
    if (r >= m->used_rows) m->used_rows = r + 1;
    if (c >= m->used_cols) m->used_cols = c + 1;
    return m->cost[r * m->columns + c];
}

}  // namespace zvmot
