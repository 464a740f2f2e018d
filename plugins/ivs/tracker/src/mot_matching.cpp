/*
 * Pairs the rows of a score table with its columns in repeated rounds: a round picks best entries,
 * records the pairs, and before the next round their rows and columns are overwritten with -1 so
 * they cannot win again. A table is created once from a memory pool and then cycles through reset,
 * filling of cost, and solving. The match arrays hold index plus one, so 0 means unpaired. CPU
 * loops and the operator framework's reduce work on the same arrays. The used-block counters link
 * the steps: writers and solvers raise them, and the reset restores just that block of cost and
 * marks.
 */
#include "plugins/ivs/tracker/src/mot_matching.h"

#include <cstdio>
#include <cstring>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ivs/tracker/src/mot_log.h"

namespace zvmot {

static const char kTag[] = "MatchingMatrixCreate";

// Adds up the blocks that MatchingMatrixCreate takes from the pool, each padded on its own, so a
// new or resized allocation there needs the same change here. The marks count as one padded block
// for each row because Create allocates the rows separately. The framework's matrix views and
// handles are not in the sum.
uint32_t MatchingMatrixCalcMem(int32_t rows, int32_t columns, int32_t use_zvop) {
    const uint64_t a = static_cast<uint64_t>(rows), b = static_cast<uint64_t>(columns);
    uint32_t s = align64(sizeof(mot_matching_matrix_t)) + align64(a * sizeof(uint8_t*)) +
                 static_cast<uint32_t>(a) * align64(b) + align64(2 * a) + align64(2 * b) +
                 align64(4 * a) + align64(4 * b) + align64(4 * a * b) +
                 align64(a * sizeof(mot_match_record_t)) + align64(b * sizeof(mot_match_record_t));
    // Index and marker arrays of the operator form: with 10 rows and 20 columns they take 40 + 80
    // + 20 + 40 bytes before padding.
    if (use_zvop) s += align64(4 * a) + align64(4 * b) + align64(2 * a) + align64(2 * b);
    return s;
}

// Builds the table in stages and returns null at the first stage that fails. Pool blocks taken by
// then are not handed back here. Views and handles of the framework are destroyed in the error
// branches themselves, since a caller that gets null has nothing to pass to MatchingMatrixDestory.
mot_matching_matrix_t* MatchingMatrixCreate(const void* platform, int32_t rows, int32_t columns,
                                            MOT_MemPool* pool, int32_t use_zvop) {
    if (rows <= 0 || columns <= 0) return nullptr;
    auto* m = static_cast<mot_matching_matrix_t*>(
        MemAlloc(pool, sizeof(mot_matching_matrix_t), kTag, 120));
    if (!m) return nullptr;
    // The zeroes are relied on later: use_zvop, the handles and the views must read as unset until
    // they exist, because the reset, the solver and the destroy function branch on them.
    std::memset(m, 0, sizeof(*m));
    m->pool = pool;
    m->rows = rows;
    m->columns = columns;
    const uint64_t a = static_cast<uint64_t>(rows), b = static_cast<uint64_t>(columns);
    m->cost = static_cast<float*>(MemAlloc(pool, 4 * a * b, kTag, 127));
    m->marks = static_cast<uint8_t**>(MemAlloc(pool, a * sizeof(uint8_t*), kTag, 128));
    if (!m->cost || !m->marks) return nullptr;
    for (int32_t r = 0; r < rows; ++r) {
        m->marks[r] = static_cast<uint8_t*>(MemAlloc(pool, b, kTag, 128));
        if (!m->marks[r]) return nullptr;
    }
    m->row_match = static_cast<int16_t*>(MemAlloc(pool, 2 * a, kTag, 130));
    m->col_match = static_cast<int16_t*>(MemAlloc(pool, 2 * b, kTag, 131));
    m->row_value = static_cast<float*>(MemAlloc(pool, 4 * a, kTag, 132));
    m->col_value = static_cast<float*>(MemAlloc(pool, 4 * b, kTag, 133));
    m->row_records =
        static_cast<mot_match_record_t*>(MemAlloc(pool, a * sizeof(mot_match_record_t), kTag, 135));
    m->col_records =
        static_cast<mot_match_record_t*>(MemAlloc(pool, b * sizeof(mot_match_record_t), kTag, 136));
    if (!m->row_match || !m->col_match || !m->row_value || !m->col_value || !m->row_records ||
        !m->col_records)
        return nullptr;
    if (use_zvop) {
        m->col_best_row = static_cast<int32_t*>(MemAlloc(pool, 4 * b, kTag, 151));
        m->row_best_col = static_cast<int32_t*>(MemAlloc(pool, 4 * a, kTag, 152));
        m->row_marker = static_cast<int16_t*>(MemAlloc(pool, 2 * a, kTag, 154));
        m->col_marker = static_cast<int16_t*>(MemAlloc(pool, 2 * b, kTag, 155));
        if (!m->col_best_row || !m->row_best_col || !m->row_marker || !m->col_marker)
            return nullptr;
        int32_t sizes2[2] = {rows, columns};
        // The view is laid over m->cost itself and not over a copy. The -1 values the solver
        // writes through cell() are therefore what the next reduce reads. The two result views
        // below sit in the same way on col_best_row and row_best_col, where the solver picks up
        // the winners.
        int ret = ZVOP_Matrix_Create2(&m->costMatrix, 2, sizes2, nullptr, ZVOP_MATRIX_32F, m->cost,
                                      nullptr, 1);
        if (ret != 0) {
            MOT_LOGE("MatchingMatrixCreate zvop_costMatrixFailed! ret: %d\n", ret);
            return nullptr;
        }
        int32_t sw[1] = {columns};
        ret = ZVOP_Matrix_Create2(&m->dstMatWidth, 1, sw, nullptr, ZVOP_MATRIX_32S, m->col_best_row,
                                  nullptr, 1);
        if (ret != 0) {
            MOT_LOGE("MatchingMatrixCreate dstMatWidth! ret: %d\n", ret);
            ZVOP_Matrix_Destroy(m->costMatrix);
            return nullptr;
        }
        int32_t sh[1] = {rows};
        ret = ZVOP_Matrix_Create2(&m->dstMatHeight, 1, sh, nullptr, ZVOP_MATRIX_32S,
                                  m->row_best_col, nullptr, 1);
        if (ret != 0) {
            MOT_LOGE("MatchingMatrixCreate dstMatHeight! ret: %d\n", ret);
            ZVOP_Matrix_Destroy(m->costMatrix);
            ZVOP_Matrix_Destroy(m->dstMatWidth);
            return nullptr;
        }
        void* memv = nullptr;
        ret = mot_mem_handle_create(&memv, "mot_zvop_maxtirx", ZVIVS_SDK_MEMORY_TYPE_ANY);
        auto mem = static_cast<ZVIVS_SDK_Utils_MemHndl>(memv);
        if (ret < 0 || !mem) {
            MOT_LOGE("[MatchingMatrixCreate] ZVIVS_SDK_Utils_Mem_Create Failed! ret=%d.\n", ret);
            ZVOP_Matrix_Destroy(m->costMatrix);
            ZVOP_Matrix_Destroy(m->dstMatWidth);
            ZVOP_Matrix_Destroy(m->dstMatHeight);
            return nullptr;
        }
        // A reference into the matrix, not a local: the memory handle stored here is the one
        // MatchingMatrixDestory deletes later.
        ZVIVS_ALG_Utils_CreatePrm& prm = m->zvop_prm;
        prm.platform_config = static_cast<const zvivs_platform_config_t*>(platform);
        prm.handle_name = "mot_zvop_maxtirx_utils";
        prm.mem_handle = mem;
        ZVIVS_ALG_UTILS_HANDLE h = nullptr;
        ret = ZVIVS_ALG_Utils_Create(&h, &prm);
        // By now three views and the memory handle exist, so all four are undone. The stored
        // handle is cleared as well, since it no longer refers to anything.
        if (ret < 0 || !h) {
            MOT_LOGE("ZVIVS_ALG_Utils_Create Failed! ret=%d.\n", ret);
            ZVOP_Matrix_Destroy(m->costMatrix);
            ZVOP_Matrix_Destroy(m->dstMatWidth);
            ZVOP_Matrix_Destroy(m->dstMatHeight);
            ZVIVS_SDK_Utils_Mem_Delete(mem);
            prm.mem_handle = nullptr;
            return nullptr;
        }
        m->zvop_handle = h;
        // Set last, so the flag is seen only on a matrix whose views, arrays and handles are
        // complete.
        m->use_zvop = 1;
    }
    // Claims the whole capacity as used, which makes the first reset fill every cell with the
    // absent pattern and clear every mark. Without it the reset would take the block as 0 by 0 and
    // leave the pool's old bytes in cost.
    m->used_rows = rows;
    m->used_cols = columns;
    MatchingMatrixReset(m);
    return m;
}

// Has to run between two independent fillings: the solvers leave -1 in cells they struck and do
// not replace a row match that is already set. Matches, values and records are cleared over the
// full capacity, cost and marks only over the used block.
void MatchingMatrixReset(mot_matching_matrix_t* m) {
    if (!m) return;
    const size_t a = static_cast<size_t>(m->rows), b = static_cast<size_t>(m->columns);
    std::memset(m->row_match, 0, 2 * a);
    std::memset(m->col_match, 0, 2 * b);
    std::memset(m->row_value, 0, 4 * a);
    std::memset(m->col_value, 0, 4 * b);
    std::memset(m->row_records, 0, a * sizeof(mot_match_record_t));
    std::memset(m->col_records, 0, b * sizeof(mot_match_record_t));
    const size_t ur = static_cast<size_t>(m->used_rows), uc = static_cast<size_t>(m->used_cols);
    for (size_t r = 0; r < ur; ++r) std::memset(m->marks[r], 0, uc);
    // With all columns used the rows lie back to back and one fill covers them. Otherwise each row
    // is filled by itself: at capacity 10 and a used block of 2 by 3, cells 0 to 2 and 10 to 12
    // are restored. The pattern is a large negative float, which the CPU rounds reject as below
    // -0.01.
    if (uc == b) {
        std::memset(m->cost, 0xCD, 4 * ur * b);
    } else {
        for (size_t r = 0; r < ur; ++r) std::memset(m->cost + r * b, 0xCD, 4 * uc);
    }
    m->used_rows = m->used_cols = 0;
    if (m->use_zvop) {
        std::memset(m->row_marker, 0, 2 * a);
        std::memset(m->col_marker, 0, 2 * b);
        std::memset(m->row_best_col, 0, 4 * a);
        std::memset(m->col_best_row, 0, 4 * b);
    }
}

// The solvers touch only the block they were given: it counts as written once, up front.
static void useBlock(mot_matching_matrix_t* m, int32_t rows, int32_t cols) {
    // Solvers write -1 through cell(), which does not count. If the block were not raised here, a
    // struck cell beyond the last mm_cell write would survive the next reset as -1 instead of
    // absent. The counters only grow between resets.
    if (rows > m->used_rows) m->used_rows = rows;
    if (cols > m->used_cols) m->used_cols = cols;
}

// The row step is the capacity, not the number of columns being solved: at capacity 10, cell (2,
// 3) is index 23.
static inline float& cell(mot_matching_matrix_t* m, int32_t r, int32_t c) {
    return m->cost[r * m->columns + c];
}

// Mode 1 prefers the smaller value, other modes the larger. The comparison is strict, so of equal
// scores the first one met stays the best, and on the CPU path a score equal to the threshold is
// not a candidate.
static bool better(float v, float ref, int32_t mode) {
    return mode == 1 ? v < ref : v > ref;
}

// The CPU rounds without records: the votes in two arrays instead of the marks. The first round
// lists the candidates in row-major order; later rounds walk that list, less the rows and columns
// struck out since (striking only ever removes candidates, and the list keeps each row's columns
// and each column's rows in increasing order, so every vote keeps its first best). Pairs fixed in
// one round share no row and no column, so fixing them row by row gives what the walk of the marks
// gives.
constexpr int32_t kVoteLines = 640;
// Bounds the candidate list on the stack: 2048 entries of 8 bytes are 16 KB. Going past it costs
// time, not correctness, because later rounds then scan the cost table again.
constexpr int32_t kVoteCells = 2048;

struct Candidate {
    int16_t r, c;
    float v;
};

// Needs rows and cols of at most kVoteLines, which cpuSolve checks first. Example in mode 0 with
// threshold 0.2 and rows {0.9, 0.8} and {0.85, 0.3}: in round one both rows vote for column 0 and
// both columns for row 0, so only (0, 0) is fixed. In round two 0.3 is the one candidate left and
// (1, 1) is fixed, giving row_match {1, 2}.
static void cpuSolveVotes(mot_matching_matrix_t* m, int32_t rows, int32_t cols, int32_t mode,
                          float thr) {
    int16_t rowVote[kVoteLines], colVote[kVoteLines];
    float rowBest[kVoteLines], colBest[kVoteLines];
    uint8_t struckRow[kVoteLines] = {}, struckCol[kVoteLines] = {};
    Candidate list[kVoteCells];
    int32_t n = 0;
    bool listed = true;
    for (int32_t round = 0; round < rows; ++round) {
        for (int32_t r = 0; r < rows; ++r) rowVote[r] = -1;
        for (int32_t c = 0; c < cols; ++c) colVote[c] = -1;
        auto vote = [&](int32_t r, int32_t c, float v) {
            // A vote of -1 is tested first, so the best arrays, which start uninitialised, are
            // read only after this round has written them.
            if (rowVote[r] < 0 || better(v, rowBest[r], mode)) {
                rowVote[r] = static_cast<int16_t>(c);
                rowBest[r] = v;
            }
            if (colVote[c] < 0 || better(v, colBest[c], mode)) {
                colVote[c] = static_cast<int16_t>(r);
                colBest[c] = v;
            }
        };
        // Once the list has overflowed, listed stays false and each later round comes through
        // here. That works because fixed rows and columns hold -1 in the table and fail the
        // candidate test below.
        if (round == 0 || !listed) {
            n = 0;
            for (int32_t r = 0; r < rows; ++r) {
                const float* row = &cell(m, r, 0);
                for (int32_t c = 0; c < cols; ++c) {
                    const float v = row[c];
                    // Written as a negated comparison so that NaN is dropped too. It also drops
                    // struck cells (-1) and absent ones, while 0 and tiny negative scores down to
                    // just above -0.01 remain possible.
                    if (!(v > -0.01f) || !better(v, thr, mode)) continue;
                    vote(r, c, v);
                    if (n < kVoteCells) {
                        list[n++] = {static_cast<int16_t>(r), static_cast<int16_t>(c), v};
                    } else {
                        listed = false;
                    }
                }
            }
        } else {
            int32_t kept = 0;
            for (int32_t k = 0; k < n; ++k) {
                const Candidate& x = list[k];
                // The list still holds the scores from round one, so the struck flags take over
                // the part the -1 cells play in a full scan. Entries that remain are moved forward
                // in place, which keeps their order.
                if (struckRow[x.r] || struckCol[x.c]) continue;
                vote(x.r, x.c, x.v);
                list[kept++] = x;
            }
            n = kept;
        }
        int32_t fixed = 0;
        for (int32_t r = 0; r < rows; ++r) {
            const int32_t c = rowVote[r];
            if (c < 0 || colVote[c] != r) continue;
            // The score must be read before the next two loops overwrite it along with its row and
            // column.
            const float v = cell(m, r, c);
            for (int32_t c2 = 0; c2 < cols; ++c2) cell(m, r, c2) = -1.0f;
            for (int32_t r2 = 0; r2 < rows; ++r2) cell(m, r2, c) = -1.0f;
            struckRow[r] = struckCol[c] = 1;
            // A match left by an earlier solve since the last reset is kept. Such a row is still
            // struck, but it does not count as progress.
            if (m->row_match[r] == 0) {
                m->row_match[r] = static_cast<int16_t>(c + 1);
                m->col_match[c] = static_cast<int16_t>(r + 1);
                m->row_value[r] = v;
                m->col_value[c] = v;
                ++fixed;
            }
        }
        // Without a new pair the rounds end. Since a round that goes on has matched at least one
        // more row, the number of rows is enough as the upper limit.
        if (fixed == 0) break;
    }
}

// The CPU rounds: every row and column votes for its first best candidate; mutual votes are fixed.
static void cpuSolve(mot_matching_matrix_t* m, int32_t rows, int32_t cols, int32_t mode,
                     bool records, float thr) {
    // Any mode other than 0 and 1 leaves the table and the matches untouched.
    if (mode != 0 && mode != 1) return;
    // The shorter form keeps no runner-up data and has fixed stack arrays, so calls that want
    // records, or blocks with more than 640 rows or columns, use the marks instead.
    if (!records && rows <= kVoteLines && cols <= kVoteLines) {
        cpuSolveVotes(m, rows, cols, mode, thr);
        return;
    }
    for (int32_t round = 0; round < rows; ++round) {
        for (int32_t r = 0; r < rows; ++r) std::memset(m->marks[r], 0, static_cast<size_t>(cols));
        // Each row votes over its columns, each column over its rows.
        auto vote = [&](int32_t lines, int32_t others, bool byRow) {
            for (int32_t a = 0; a < lines; ++a) {
                int32_t best = -1;
                float bv = 0.0f;
                for (int32_t b = 0; b < others; ++b) {
                    const float v = byRow ? cell(m, a, b) : cell(m, b, a);
                    if (!(v > -0.01f) || !better(v, thr, mode)) continue;
                    if (best < 0 || better(v, bv, mode)) {
                        best = b;
                        bv = v;
                    }
                }
                if (best >= 0) (byRow ? m->marks[a][best] : m->marks[best][a]) += 1;
            }
        };
        vote(rows, cols, true);
        vote(cols, rows, false);
        int32_t fixed = 0;
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < cols; ++c) {
                // A mark of 2 means that the row and the column voted for each other; a mark of 1
                // is a vote from one side. Two such cells cannot share a row or a column, as each
                // line votes once, so striking one pair here does not destroy the score of
                // another.
                if (m->marks[r][c] != 2) continue;
                float v = cell(m, r, c);
                if (records) {
                    m->row_records[r].best = static_cast<int16_t>(c + 1);
                    m->row_records[r].best_flag = 1;
                    m->row_records[r].best_value = v;
                    m->col_records[c].best = static_cast<int16_t>(r + 1);
                    m->col_records[c].best_flag = 1;
                    m->col_records[c].best_value = v;
                }
                for (int32_t c2 = 0; c2 < cols; ++c2) {
                    // The row's own vote went to c, so a 1 elsewhere in this row comes from a
                    // column that wanted the row and lost it. The highest of these becomes the
                    // row's second entry. It has to be taken before the cell is struck, and it
                    // must exceed second_value, which is 0 after a reset.
                    if (records && c2 != c && m->marks[r][c2] == 1 &&
                        cell(m, r, c2) > m->row_records[r].second_value) {
                        m->row_records[r].second = static_cast<int16_t>(c2 + 1);
                        m->row_records[r].second_flag = 1;
                        m->row_records[r].second_value = cell(m, r, c2);
                    }
                    cell(m, r, c2) = -1.0f;
                }
                for (int32_t r2 = 0; r2 < rows; ++r2) {
                    if (records && r2 != r && m->marks[r2][c] == 1 &&
                        cell(m, r2, c) > m->col_records[c].second_value) {
                        m->col_records[c].second = static_cast<int16_t>(r2 + 1);
                        m->col_records[c].second_flag = 1;
                        m->col_records[c].second_value = cell(m, r2, c);
                    }
                    cell(m, r2, c) = -1.0f;
                }
                if (m->row_match[r] == 0) {
                    m->row_match[r] = static_cast<int16_t>(c + 1);
                    m->col_match[c] = static_cast<int16_t>(r + 1);
                    m->row_value[r] = v;
                    m->col_value[c] = v;
                    ++fixed;
                }
            }
        if (fixed == 0) break;
    }
}

// Same goal as the CPU rounds, but two reduce calls find the best column of each row and the best
// row of each column. Returns the first non-zero framework result, and pairs fixed in earlier
// rounds then stay in the match arrays.
static int32_t zvopSolve(mot_matching_matrix_t* m, int32_t rows, int32_t cols, int32_t mode,
                         bool records, float thr) {
    MOT_LOGI("[MatchingMatrixWBSolved] use_zvop_matrix to optimize cost-time \n");
    // Markers steer the rounds: 0 is still open, -1 is out of play, and a positive number is the
    // round in which the line was paired.
    std::memset(m->row_marker, 0, 2 * static_cast<size_t>(m->rows));
    std::memset(m->col_marker, 0, 2 * static_cast<size_t>(m->columns));
    // The view spans the whole capacity; the active ranges pick the top-left block.
    ZVOP_Matrix_SetActiveRange(m->costMatrix, 0, 0, rows);
    ZVOP_Matrix_SetActiveRange(m->costMatrix, 1, 0, cols);
    ZVOP_Matrix_SetActiveRange(m->dstMatHeight, 0, 0, rows);
    ZVOP_Matrix_SetActiveRange(m->dstMatWidth, 0, 0, cols);
    if (rows == 0) return 0;
    zvivs_alg_utils_reduce_param_tag ctrl;
    std::memset(&ctrl, 0, sizeof(ctrl));
    ctrl.mode = mode == 1 ? ZVIVS_ALG_UTILS_REDUCE_ARG_MIN : ZVIVS_ALG_UTILS_REDUCE_ARG_MAX;
    for (int32_t g = 1; g <= rows; ++g) {
        // Axis 1 leaves one column index for each row, axis 0 one row index for each column. Both
        // run before any strike, so their answers describe the same state of the table.
        ctrl.axis = 1;
        int ret =
            ZVIVS_ALG_Utils_Reduce(m->zvop_handle, &m->costMatrix, 1, &m->dstMatHeight, &ctrl);
        if (ret != 0) return ret;
        ctrl.axis = 0;
        ret = ZVIVS_ALG_Utils_Reduce(m->zvop_handle, &m->costMatrix, 1, &m->dstMatWidth, &ctrl);
        if (ret != 0) return ret;
        int32_t fixed = 0;
        for (int32_t r = 0; r < rows; ++r) {
            if (m->row_marker[r] != 0) continue;
            int32_t c = m->row_best_col[r];
            if (c < 0 || c >= cols) {
                m->row_marker[r] = -1;
                continue;
            }
            float v = cell(m, r, c);
            if (mode == 1) {
                if (v > thr) {
                    m->row_marker[r] = -1;
                    continue;
                }
                if (m->col_marker[c] == 0) {
                    m->row_match[r] = static_cast<int16_t>(c + 1);
                    m->col_match[c] = static_cast<int16_t>(r + 1);
                    m->row_value[r] = m->col_value[c] = v;
                    m->row_marker[r] = m->col_marker[c] = static_cast<int16_t>(g);
                    ++fixed;
                }
                continue;
            }
            // v is the row's largest remaining score, so once it is below the threshold no other
            // cell of the row can reach it and the row is closed for good. A score equal to the
            // threshold passes.
            if (v < thr) {
                m->row_marker[r] = -1;
                continue;
            }
            int32_t br = m->col_best_row[c];
            // Compares scores and not row indexes, so a row that ties with the column's reported
            // best is accepted as well. The marker test further down still gives the column to one
            // row only.
            float colBest = (br >= 0 && br < rows) ? cell(m, br, c) : v;
            if (!(v >= colBest)) continue;
            if (records) {
                m->row_records[r] = {static_cast<int16_t>(c + 1),
                                     1,
                                     v,
                                     m->row_records[r].second,
                                     m->row_records[r].second_flag,
                                     m->row_records[r].second_value};
                m->col_records[c] = {static_cast<int16_t>(r + 1),
                                     1,
                                     v,
                                     m->col_records[c].second,
                                     m->col_records[c].second_flag,
                                     m->col_records[c].second_value};
                for (int32_t c2 = 0; c2 < cols; ++c2) {
                    float v2 = cell(m, r, c2);
                    if (c2 != c && m->col_best_row[c2] == r && v2 > thr &&
                        v2 > m->row_records[r].second_value) {
                        m->row_records[r].second = static_cast<int16_t>(c2 + 1);
                        m->row_records[r].second_flag = 1;
                        m->row_records[r].second_value = v2;
                    }
                }
                for (int32_t r2 = 0; r2 < rows; ++r2) {
                    float v2 = cell(m, r2, c);
                    if (r2 != r && m->row_best_col[r2] == c && v2 > thr &&
                        v2 > m->col_records[c].second_value) {
                        m->col_records[c].second = static_cast<int16_t>(r2 + 1);
                        m->col_records[c].second_flag = 1;
                        m->col_records[c].second_value = v2;
                    }
                }
            }
            if (m->col_marker[c] == 0) {
                m->row_match[r] = static_cast<int16_t>(c + 1);
                m->col_match[c] = static_cast<int16_t>(r + 1);
                m->row_value[r] = m->col_value[c] = v;
                m->row_marker[r] = m->col_marker[c] = static_cast<int16_t>(g);
                ++fixed;
            }
        }
        // Leaves before any strike, since an unchanged table would give the same answer next
        // round.
        if (fixed == 0) break;
        for (int32_t c = 0; c < cols; ++c) {
            if (m->col_marker[c] != 0) continue;
            int32_t br = m->col_best_row[c];
            if (br >= 0 && br < rows && better(thr, cell(m, br, c), mode)) m->col_marker[c] = -1;
        }
        bool rowsDone = true, colsDone = true;
        for (int32_t r = 0; r < rows; ++r)
            if (m->row_marker[r] == 0) rowsDone = false;
        for (int32_t c = 0; c < cols; ++c)
            if (m->col_marker[c] == 0) colsDone = false;
        // When either side has no open line, no further pair is possible. The pairs of this last
        // round are then not struck, so cost keeps their scores.
        if (rowsDone || colsDone) break;
        // Striking waits until the row loop is over, because that loop reads scores at indexes the
        // reduce computed from the unstruck table. Only lines paired in round g are handled;
        // earlier ones already hold -1.
        for (int32_t r = 0; r < rows; ++r) {
            if (m->row_marker[r] != g) continue;
            int32_t c = m->row_best_col[r];
            for (int32_t c2 = 0; c2 < cols; ++c2) cell(m, r, c2) = -1.0f;
            if (c >= 0 && c < cols)
                for (int32_t r2 = 0; r2 < rows; ++r2) cell(m, r2, c) = -1.0f;
        }
    }
    return 0;
}

// Clamps the block to the capacity and solves it with the framework if the matrix was created for
// it, else on the CPU. Zero rows are accepted and produce no pairs. Records are kept only when the
// low byte of running_mode is 4. The result is 0 on each path, so outcomes are read from the match
// arrays.
int32_t MatchingMatrixWBSolved(mot_matching_matrix_t* m, int32_t rows, int32_t cols, int32_t mode,
                               int32_t running_mode, float thr) {
    if (!m) return 0;
    if (rows > m->rows) rows = m->rows;
    if (cols > m->columns) cols = m->columns;
    if (rows < 0 || cols <= 0) return 0;
    const bool records = (running_mode & 0xff) == 4;
    useBlock(m, rows, cols);
    if (m->use_zvop && m->zvop_handle) {
        int32_t ret = zvopSolve(m, rows, cols, mode, records, thr);
        if (ret == 0) return 0;
        MOT_LOGE("[MatchingMatrixWBSolved] reduce failed, ret: %d\n", ret);
        return 0;
    }
    cpuSolve(m, rows, cols, mode, records, thr);
    return 0;
}

// Uses the CPU rounds without records even on a matrix built for the framework. Like the other
// solver it adds to the matches already present and overwrites cost.
int32_t MatchingMatrixMutualBest(mot_matching_matrix_t* m, int32_t rows, int32_t cols, int32_t mode,
                                 float thr) {
    if (!m) return 0;
    if (rows > m->rows) rows = m->rows;
    if (cols > m->columns) cols = m->columns;
    if (rows <= 0 || cols <= 0) return 0;
    useBlock(m, rows, cols);
    cpuSolve(m, rows, cols, mode, false, thr);
    return 0;
}

// Gives back what the framework created. The pool blocks, the matrix structure among them, are
// left to the pool.
int32_t MatchingMatrixDestory(mot_matching_matrix_t* m) {
    if (!m) return 0;
    if (m->use_zvop) {
        ZVOP_Matrix_Destroy(m->costMatrix);
        ZVOP_Matrix_Destroy(m->dstMatWidth);
        ZVOP_Matrix_Destroy(m->dstMatHeight);
        m->costMatrix = m->dstMatWidth = m->dstMatHeight = nullptr;
        // The operator handle goes first: it may still hold blocks of the memory handle.
        if (m->zvop_handle) {
            int32_t ret = ZVIVS_ALG_Utils_Destroy(m->zvop_handle);
            // An error returns at once with this handle and use_zvop still set, and the memory
            // handle is not deleted while the operator handle may depend on it.
            if (ret < 0) {
                MOT_LOGE("[MatchingMatrixDestory] ZVIVS_ALG_Utils_Destroy Failed! ret=%d.\n", ret);
                return ret;
            }
            m->zvop_handle = nullptr;
        }
        if (m->zvop_prm.mem_handle) {
            int32_t ret = ZVIVS_SDK_Utils_Mem_Delete(
                static_cast<ZVIVS_SDK_Utils_MemHndl>(m->zvop_prm.mem_handle));
            if (ret < 0) {
                MOT_LOGE("[MatchingMatrixDestory] ZVIVS_SDK_Utils_Mem_Delete Failed! ret=%d.\n",
                         ret);
                return ret;
            }
            m->zvop_prm.mem_handle = nullptr;
        }
        m->use_zvop = 0;
    }
    return 0;
}

}  // namespace zvmot
