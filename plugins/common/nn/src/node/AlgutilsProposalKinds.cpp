// The Algutils op's two-stage kinds: the best proposals spread over four pyramid levels
// ("proposal_map_level"), the best boxes over several box sets ("proposal_box_topN"), and the
// per-level pooled features put back into proposal order ("roialign_feature_concat_with_level").
#define KV_SOURCE_NAME "src/node/AlgutilsNode"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/src/node/AlgutilsOp.h"
#include "plugins/common/nn/src/node/NodeUtil.h"

namespace ZVOP {
namespace NNX {
namespace algutils {

namespace {

// Outputs 0 to 3 of the map-level kind take one level each and output 4 takes the index list,
// which is why MP_Create insists on exactly 5 outputs.
constexpr int32_t kLevels = 4;

// Rows of at least `floats` dense float32 values, at most `rows` of them.
bool floatRows(zvop_matrix_t m, int32_t floats) {
    if (!m || ZVOP_Matrix_Type(m) != ZVOP_MATRIX_32F) return false;
    // rowOf addresses with four coordinates, so more than four dimensions are refused here.
    const int32_t n = ZVOP_Matrix_Ndims(m);
    if (n < 1 || n > 4) return false;
    // Values per row are the product of all dimensions after the first. A [n, 5, 1, 1] matrix
    // gives 5; a one-dimensional one gives 1, so it can serve as scores but never as boxes.
    int64_t per_row = 1;
    for (int32_t d = 1; d < n; ++d) per_row *= ZVOP_Matrix_Size(m, d);
    // A row read as one run must be dense from its start.
    return per_row >= floats && (n == 1 || ZVOP_Matrix_Stepi(m, n - 1) == 4) &&
           ZVOP_Matrix_Stepi(m, 0) >= floats * 4;
}

// Goes through the matrix's own addressing, so rows may lie further apart than their values need.
// Callers that write cast the const away.
const float* rowOf(zvop_matrix_t m, int32_t r) {
    const int32_t at[4] = {r, 0, 0, 0};
    return static_cast<const float*>(ZVOP_Matrix_Ptr2(m, at));
}

// The candidates of every pair: scores into `score`, rows of `keep` box values (from value
// `first` of each box row) into `box`. -1 after the line on a failure.
int32_t gather(RegisterNodeShare* s, Handle* h, const char* fn, const char* kind, int32_t first,
               int32_t keep, int32_t* count) {
    // Also the write offset into the work blocks: pairs of 1000 and 300 candidates fill positions
    // 0 to 999 and 1000 to 1299. After this only the position counts; which pair a candidate came
    // from is not kept.
    int32_t total = 0;
    // Boxes sit at even inputs and their scores right after. A last input without a partner is
    // ignored.
    for (int32_t p = 0; p + 1 < s->input_num; p += 2) {
        zvop_matrix_t boxes = s->input_blob[p], scores = s->input_blob[p + 1];
        int32_t start = 0, n = 0;
        if (!boxes || ZVOP_Matrix_GetActiveRange(boxes, 0, &start, &n) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        ZVOP_Matrix_Read(boxes);
        ZVOP_Matrix_Read(scores);
        if (!ZVOP_Matrix_Ptr2(boxes, nullptr)) {
            NNX_LOGE_FN(fn, "%s p_shared->input_blob[%d] ptr is NULL\n", kind, p);
            return ZVOP_NNX_EFAIL;
        }
        if (!ZVOP_Matrix_Ptr2(scores, nullptr)) {
            NNX_LOGE_FN(fn, "%s p_shared->input_blob[%d] ptr is NULL\n", kind, p + 1);
            return ZVOP_NNX_EFAIL;
        }
        // The active range is asked of the boxes alone and then applied to the scores too, so both
        // must have at least start + n rows. An empty pair (n = 0) still has to pass the type and
        // layout checks.
        if (!floatRows(boxes, 5) || !floatRows(scores, 1) ||
            ZVOP_Matrix_Size(boxes, 0) < start + n || ZVOP_Matrix_Size(scores, 0) < start + n) {
            NNX_LOGE_FN(fn, "pair %d: boxes of 5 and scores of 1 float32 a row expected\n", p / 2);
            return ZVOP_NNX_EFAIL;
        }
        // Must come before the copy loop, since score and box have room for 2100 candidates
        // whatever topN is. With 2000 gathered, a pair of 100 still fits and one of 101 fails the
        // whole run.
        if (static_cast<int64_t>(total) + n > kMaxCandidates) {
            NNX_LOGE_FN(fn, "%d candidates exceed the %d the work blocks hold\n", total + n,
                        kMaxCandidates);
            return ZVOP_NNX_EFAIL;
        }
        for (int32_t r = 0; r < n; ++r) {
            // Score and box land at the same position, which is how pick's indices later find the
            // box. The box block is packed by `keep`: 5 values a row for MP_Process, 4 for
            // BT_Process, and both must index it with the same width.
            h->score[static_cast<size_t>(total + r)] = *rowOf(scores, start + r);
            std::memcpy(&h->box[static_cast<size_t>(total + r) * keep],
                        rowOf(boxes, start + r) + first, static_cast<size_t>(keep) * 4);
        }
        total += n;
    }
    *count = total;
    return 0;
}

// Positions of the best scores, highest first, each candidate once and only when positive;
// equal scores go to the lowest index first.
int32_t pick(Handle* h, int32_t n, int32_t limit, std::vector<int32_t>* picked) {
    // The sorted copy only gives the order of the values; score keeps its original order so that a
    // value can be traced back to its candidate. For scores 0.3, 0.9, 0.9, 0 the copy becomes 0,
    // 0.3, 0.9, 0.9 and the picks are 1, 2, 0.
    std::copy(h->score, h->score + n, h->in_temp);
    std::sort(h->in_temp, h->in_temp + n);
    picked->clear();
    // Walks from the largest value down and searches score for each one, so the cost grows with n
    // times the number of values visited. Zero and negative values find no match and add nothing,
    // so the result can be shorter than both n and limit. With n = 0 or limit 0 it is empty.
    for (int32_t pos = n - 1; pos >= 0 && static_cast<int32_t>(picked->size()) < limit; --pos) {
        const float want = h->in_temp[static_cast<size_t>(pos)];
        for (int32_t j = 0; j < n; ++j) {
            float& sc = h->score[static_cast<size_t>(j)];
            if (sc > 0.0f && sc == want) {
                // The pick's score is stored at its rank, so this must precede the push_back that
                // changes the size. s_dst needs room for min(n, limit) values.
                h->s_dst[picked->size()] = want;
                picked->push_back(j);
                // Marks the candidate as used, so an equal score further down matches the next
                // index instead of this one. This destroys score, so gather has to refill it
                // before another pick.
                sc = -1.0f;
                break;
            }
        }
    }
    return static_cast<int32_t>(picked->size());
}

}  // namespace

// Makes what MP_Process needs so that a run allocates nothing. Level outputs the caller already
// supplied are kept, and only those made here are counted.
int32_t MP_Create(RegisterNodeShare* s, Handle* h, uint64_t* host, uint64_t* dev) {
    const char* fn = "MP_Create";
    if (s->output_num != 5) {
        NNX_LOGE_FN(fn, "%s\n", "p_shared->output_num == 5");
        return ZVOP_NNX_EFAIL;
    }
    const int32_t topN = static_cast<int32_t>(h->topN);
    for (int32_t k = 0; k < kLevels; ++k) {
        if (s->output_blob[k]) continue;
        int32_t start = 0, L = 0;
        if (ZVOP_Matrix_GetActiveRange(s->input_blob[0], 1, &start, &L) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        // Each level gets room for all topN picks, because they may all fall into one level. The
        // row width follows dimension 1 of the first box input.
        const int32_t sizes[4] = {topN, L, 1, 1};
        if (makeFloat(h, 4, sizes, ZVOP_MATRIX_32F, &s->output_blob[k]) != 0) {
            NNX_LOGE_FN(fn, "create matrix failed!!!!\n");
            return ZVOP_NNX_EFAIL;
        }
        countMatrix(s->output_blob[k], host, dev);
    }
    // The element type is an argument of makeFloat, so despite its name it makes an int32 list
    // here, one entry per pick.
    const int32_t isizes[4] = {topN, 1, 1, 1};
    if (makeFloat(h, 4, isizes, ZVOP_MATRIX_32S, &s->output_blob[4]) != 0) {
        NNX_LOGE_FN(fn, "create MapLevelNode matrix failed!!!!\n");
        return ZVOP_NNX_EFAIL;
    }
    countMatrix(s->output_blob[4], host, dev);
    const size_t n = static_cast<size_t>(topN);
    // Per pick these take 4 + 20 + 4 + 4 = 32 bytes, and the candidate blocks take 2100 * (4 + 4 +
    // 20) = 58800. The sum added to the host count below repeats these figures, so change both
    // together. The 20 is a row of 5 floats.
    const struct {
        void** block;
        size_t bytes;
        const char* name;
    } blocks[] = {
        {reinterpret_cast<void**>(&h->s_dst), n * 4, "s_dst"},
        {reinterpret_cast<void**>(&h->b_dst), n * 20, "b_dst"},
        {reinterpret_cast<void**>(&h->score), kMaxCandidates * 4, "score"},
        {reinterpret_cast<void**>(&h->in_temp), kMaxCandidates * 4, "in_temp"},
        {reinterpret_cast<void**>(&h->box), kMaxCandidates * 20, "box"},
        {reinterpret_cast<void**>(&h->box_idx), n * 4, "box_idx"},
        {reinterpret_cast<void**>(&h->levels), n * 4, "levels"},
    };
    // A block that already exists is kept, so calling create again does not allocate it twice.
    for (const auto& b : blocks)
        if (!*b.block && !(*b.block = allocBlock(s, b.bytes, fn, b.name))) return ZVOP_NNX_EFAIL;
    // gather admits at most 2100 candidates and pick at most topN, so the smaller of the two
    // bounds the list and push_back never has to grow it during a run.
    h->max_rect_index.reserve(static_cast<size_t>(std::min(topN, kMaxCandidates)));
    *host += 32ull * static_cast<uint64_t>(topN) + 58800ull;
    return 0;
}

// Gathers all candidates, picks the best topN, gives each pick a level from its box size, then
// writes the picks out level by level together with their ranks. Without candidates the outputs
// are still given a length of 0. A failure midway leaves the earlier levels already written.
int32_t MP_Process(RegisterNodeShare* s, Handle* h) {
    const char* fn = "MP_Process";
    const char* kind = "proposal_map_level";
    int32_t n = 0;
    if (s->input_num >= 2 && gather(s, h, fn, kind, 0, 5, &n) != 0) return ZVOP_NNX_EFAIL;
    const int32_t topN = static_cast<int32_t>(h->topN);
    std::vector<int32_t>& picked = h->max_rect_index;  // reserved at create
    const int32_t count = pick(h, n, topN, &picked);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t j = picked[static_cast<size_t>(i)];
        // b_dst holds the picks in rank order, which the later index list refers to. Value 0 of a
        // row is carried along unused; values 1 to 4 are the corners.
        std::memcpy(&h->b_dst[static_cast<size_t>(i) * 5], &h->box[static_cast<size_t>(j) * 5], 20);
        const float* b = &h->b_dst[static_cast<size_t>(i) * 5];
        const float x1 = b[1], y1 = b[2], x2 = b[3], y2 = b[4];
        // Corners are inclusive, hence the + 1: a box from 0 to 223 is 224 wide. The root of the
        // area is the side of an equal square, measured against s0.
        const float q = std::sqrt((x2 - x1 + 1.0f) * (y2 - y1 + 1.0f)) / h->s0;
        // Each doubling of the side moves a box up one level. With s0 = 224 and 5 outputs, a 224
        // square gives q = 1 and v = 4, a 112 square gives 3 and a 448 square gives 5. The small
        // addend keeps the logarithm finite at q = 0 and exact powers of two from falling just
        // below their level.
        float v = std::floor(std::log2(static_cast<float>(static_cast<double>(q) + 0.000001)) +
                             static_cast<float>(s->output_num - 1));
        // After the clamp the level counts from kmin: with kmin = 2 and kmax = 5, v = 4 becomes
        // level 2. Only levels 0 to 3 are written below, so kmax - kmin must not exceed 3 or picks
        // would be dropped.
        v = std::min(std::max(v, h->kmin), h->kmax);
        h->levels[static_cast<size_t>(i)] = static_cast<int32_t>(v - h->kmin);
    }
    // Runs on across the levels, while `written` restarts for each one. If ranks 0, 1, 2 have
    // levels 2, 0, 2, output 0 gets rank 1, output 2 gets ranks 0 and 2, and the list reads 1, 0,
    // 2. FC_Process reads such a list as the target row of each block, which restores rank order.
    int32_t index = 0;
    for (int32_t L = 0; L < kLevels; ++L) {
        zvop_matrix_t out = s->output_blob[L];
        ZVOP_Matrix_Write(out);
        if (!ZVOP_Matrix_Ptr2(out, nullptr)) {
            NNX_LOGE_FN(fn, "%s p_shared->output_blob[%d] ptr is NULL\n", kind, L);
            return ZVOP_NNX_EFAIL;
        }
        if (!floatRows(out, 5)) {
            NNX_LOGE_FN(fn, "output %d holds no rows of 5 float32\n", L);
            return ZVOP_NNX_EFAIL;
        }
        const int32_t rows = ZVOP_Matrix_Size(out, 0);
        int32_t written = 0;
        for (int32_t i = 0; i < count; ++i) {
            if (h->levels[static_cast<size_t>(i)] != L) continue;
            // Outputs made by MP_Create have topN rows and cannot fill up early; a supplied one
            // may be smaller.
            if (written >= rows) {
                NNX_LOGE_FN(fn, "level %d holds %d rows\n", L, rows);
                return ZVOP_NNX_EFAIL;
            }
            std::memcpy(const_cast<float*>(rowOf(out, written)),
                        &h->b_dst[static_cast<size_t>(i) * 5], 20);
            h->box_idx[static_cast<size_t>(index++)] = i;
            ++written;
        }
        // Done for empty levels as well, so a count from an earlier run does not stay in force.
        if (nodeutil::setBatch(out, written) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "ret == 0");
            return ZVOP_NNX_EFAIL;
        }
    }
    zvop_matrix_t idx = s->output_blob[4];
    ZVOP_Matrix_Write(idx);
    int32_t* dst = static_cast<int32_t*>(ZVOP_Matrix_Ptr2(idx, nullptr));
    if (!dst) {
        NNX_LOGE_FN(fn, "%s p_shared->output_blob[%d] ptr is NULL\n", kind, 4);
        return ZVOP_NNX_EFAIL;
    }
    // Each entry is addressed separately, as the list's entries need not lie 4 bytes apart.
    for (int32_t i = 0; i < index; ++i) {
        const int32_t at[4] = {i, 0, 0, 0};
        *static_cast<int32_t*>(ZVOP_Matrix_Ptr2(idx, at)) = h->box_idx[static_cast<size_t>(i)];
    }
    if (nodeutil::setBatch(idx, index) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "(ret == 0)");
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

// Makes the single output of topN rows of 4 values unless one is supplied, and the four work
// blocks BT_Process uses.
int32_t BT_Create(RegisterNodeShare* s, Handle* h, uint64_t* host, uint64_t* dev) {
    const char* fn = "BT_Create";
    if (s->output_num != 1) {
        NNX_LOGE_FN(fn, "%s\n", "p_shared->output_num == 1");
        return ZVOP_NNX_EFAIL;
    }
    const int32_t topN = static_cast<int32_t>(h->topN);
    if (!s->output_blob[0]) {
        const int32_t sizes[4] = {topN, 4, 1, 1};
        if (makeFloat(h, 4, sizes, ZVOP_MATRIX_32F, &s->output_blob[0]) != 0) return ZVOP_NNX_EFAIL;
        countMatrix(s->output_blob[0], host, dev);
    }
    h->m_result_mat = s->output_blob[0];
    const struct {
        void** block;
        const char* name;
    } blocks[] = {
        {reinterpret_cast<void**>(&h->score), "temp_fs"},
        {reinterpret_cast<void**>(&h->in_temp), "s_s"},
        {reinterpret_cast<void**>(&h->box), "temp_fb"},
        {reinterpret_cast<void**>(&h->s_dst), "s_sort"},
    };
    // Matched to the blocks above by position, so both lists must keep the same order. The sizes
    // add up to 2100 * (4 + 4 + 16 + 16) = 84000, the figure added to the host count below.
    const size_t bytes[] = {kMaxCandidates * 4, kMaxCandidates * 4, kMaxCandidates * 16,
                            kMaxCandidates * 16};
    for (size_t i = 0; i < 4; ++i)
        if (!*blocks[i].block && !(*blocks[i].block = allocBlock(s, bytes[i], fn, blocks[i].name)))
            return ZVOP_NNX_EFAIL;
    h->max_rect_index.reserve(static_cast<size_t>(std::min(topN, kMaxCandidates)));
    *host += 84000;
    return 0;
}

// Works like MP_Process without the levels: the picked boxes go to one output, best score first.
// The scores themselves are not output.
int32_t BT_Process(RegisterNodeShare* s, Handle* h) {
    const char* fn = "BT_Process";
    zvop_matrix_t out = h->m_result_mat;
    ZVOP_Matrix_Write(out);
    if (!ZVOP_Matrix_Ptr2(out, nullptr)) {
        NNX_LOGE_FN(fn, "proposal_box_topN bt_Handle->m_result_mat ptr is NULL\n");
        return ZVOP_NNX_EFAIL;
    }
    if (!floatRows(out, 4)) {
        NNX_LOGE_FN(fn, "the output holds no rows of 4 float32\n");
        return ZVOP_NNX_EFAIL;
    }
    int32_t n = 0;
    // Skipping value 0 and keeping 4 leaves just the corners, so box rows are 16 bytes here, not
    // 20.
    if (gather(s, h, fn, "proposal_box_topN", 1, 4, &n) != 0) return ZVOP_NNX_EFAIL;
    // A supplied output with fewer than topN rows shortens the result rather than failing the run.
    const int32_t limit = std::min(static_cast<int32_t>(h->topN), ZVOP_Matrix_Size(out, 0));
    std::vector<int32_t>& picked = h->max_rect_index;
    const int32_t count = pick(h, n, limit, &picked);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t j = picked[static_cast<size_t>(i)];
        std::memcpy(const_cast<float*>(rowOf(out, i)), &h->box[static_cast<size_t>(j) * 4], 16);
    }
    if (nodeutil::setBatch(out, count) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

// Sizes the result from the features' active lengths at create time. The last input is the index
// list, so it is left out of the sum. A supplied output is taken as it is; FC_Process checks its
// layout on each run.
int32_t FC_Create(RegisterNodeShare* s, Handle* h, uint64_t* host, uint64_t* dev) {
    const char* fn = "FC_Create";
    if (s->output_num != 1) {
        NNX_LOGE_FN(fn, "%s\n", "p_shared->output_num == 1");
        return ZVOP_NNX_EFAIL;
    }
    int64_t sum = 0;
    for (int32_t j = 0; j + 1 < s->input_num; ++j) {
        int32_t start = 0, n = 0;
        if (ZVOP_Matrix_GetActiveRange(s->input_blob[j], 0, &start, &n) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        sum += n;
    }
    if (s->output_blob[0]) {
        h->m_result_mat = s->output_blob[0];
        return 0;
    }
    int32_t start = 0, C = 0, H = 0, W = 0;
    if (ZVOP_Matrix_GetActiveRange(s->input_blob[0], 1, &start, &C) != 0 ||
        ZVOP_Matrix_GetActiveRange(s->input_blob[0], 2, &start, &H) != 0 ||
        ZVOP_Matrix_GetActiveRange(s->input_blob[0], 3, &start, &W) != 0 || sum > INT32_MAX) {
        NNX_LOGE_FN(fn, "%s\n", "ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    // With no active blocks yet, one row is still made so that the matrix has no zero dimension.
    const int32_t sizes[4] = {static_cast<int32_t>(std::max<int64_t>(sum, 1)), C, H, W};
    if (makeFloat(h, 4, sizes, ZVOP_MATRIX_32F, &s->output_blob[0]) != 0) {
        NNX_LOGE_FN(fn, "create roialign_feature_concat_with_level matrix failed!!!!\n");
        return ZVOP_NNX_EFAIL;
    }
    countMatrix(s->output_blob[0], host, dev);
    h->m_result_mat = s->output_blob[0];
    return 0;
}

// Copies each feature block to the result row its list entry names. Blocks are numbered through
// all feature inputs in order, so the inputs must come in the order the list was built in.
int32_t FC_Process(RegisterNodeShare* s, Handle* h) {
    const char* fn = "FC_Process";
    const char* kind = "roialign_feature_concat_with_level";
    int32_t start = 0, C = 0, H = 0, W = 0, dummy = 0;
    // The shape is read anew on each run and every matrix is checked against it. For input 1 only
    // a failure of the query matters; its length is not used.
    if (ZVOP_Matrix_GetActiveRange(s->input_blob[0], 1, &start, &C) != 0 ||
        ZVOP_Matrix_GetActiveRange(s->input_blob[0], 2, &start, &H) != 0 ||
        ZVOP_Matrix_GetActiveRange(s->input_blob[0], 3, &start, &W) != 0 ||
        ZVOP_Matrix_GetActiveRange(s->input_blob[1], 1, &start, &dummy) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    zvop_matrix_t res = h->m_result_mat;
    const int32_t last = s->input_num - 1;
    zvop_matrix_t list = s->input_blob[last];
    ZVOP_Matrix_Write(res);
    ZVOP_Matrix_Read(list);
    if (!ZVOP_Matrix_Ptr2(res, nullptr)) {
        NNX_LOGE_FN(fn, "%s fc_Handle->m_result_mat ptr is NULL\n", kind);
        return ZVOP_NNX_EFAIL;
    }
    int32_t list_len = 0;
    if (ZVOP_Matrix_GetActiveRange(list, 0, &start, &list_len) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    if (!ZVOP_Matrix_Ptr2(list, nullptr)) {
        NNX_LOGE_FN(fn, "%s  p_shared->input_blob[%d] ptr is NULL\n", kind, last);
        return ZVOP_NNX_EFAIL;
    }
    const int64_t block = static_cast<int64_t>(C) * H * W;
    const int32_t blocks = ZVOP_Matrix_Size(res, 0);
    // The result and the features are copied block by block: each block must be dense there.
    auto dense = [&](zvop_matrix_t m) {
        // Steps are in bytes: for C = 256 and H = W = 7 they must be 4, 28 and 196, which makes a
        // block one run of 12544 floats. The step between blocks is free, since each block's
        // address is looked up.
        return ZVOP_Matrix_Type(m) == ZVOP_MATRIX_32F && ZVOP_Matrix_Ndims(m) == 4 &&
               ZVOP_Matrix_Size(m, 1) == C && ZVOP_Matrix_Size(m, 2) == H &&
               ZVOP_Matrix_Size(m, 3) == W && ZVOP_Matrix_Stepi(m, 3) == 4 &&
               ZVOP_Matrix_Stepi(m, 2) == 4 * W && ZVOP_Matrix_Stepi(m, 1) == 4 * W * H;
    };
    if (!dense(res) || ZVOP_Matrix_Type(list) != ZVOP_MATRIX_32S) {
        NNX_LOGE_FN(fn, "result of [n, %d, %d, %d] float32 and an int32 index list expected\n", C,
                    H, W);
        return ZVOP_NNX_EFAIL;
    }
    // Never reset between inputs: if the first has 3 active blocks, the first block of the second
    // is number 3.
    int32_t p = 0;
    for (int32_t j = 0; j < last; ++j) {
        zvop_matrix_t f = s->input_blob[j];
        ZVOP_Matrix_Read(f);
        int32_t n = 0;
        if (ZVOP_Matrix_GetActiveRange(f, 0, &start, &n) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "ret == 0");
            return ZVOP_NNX_EFAIL;
        }
        if (!ZVOP_Matrix_Ptr2(f, nullptr)) {
            NNX_LOGE_FN(fn, "%s  p_shared->input_blob[%d] ptr is NULL\n", kind, j);
            return ZVOP_NNX_EFAIL;
        }
        if (!dense(f)) {
            NNX_LOGE_FN(fn, "feature input %d is no dense [n, %d, %d, %d] float32\n", j, C, H, W);
            return ZVOP_NNX_EFAIL;
        }
        for (int32_t b = 0; b < n; ++b, ++p) {
            const int32_t lat[4] = {p, 0, 0, 0};
            // A list shorter than the blocks yields -1, which the range check below rejects;
            // surplus entries are ignored. Entries should not repeat, since a later block would
            // overwrite an earlier one and leave another row with old data.
            const int32_t to =
                p < list_len ? *static_cast<const int32_t*>(ZVOP_Matrix_Ptr2(list, lat)) : -1;
            if (to < 0 || to >= blocks) {
                NNX_LOGE_FN(fn, "index %d of block %d is outside the %d result blocks\n", to, p,
                            blocks);
                return ZVOP_NNX_EFAIL;
            }
            // The source row counts from this input's active start, while the target row is
            // absolute in the result.
            const int32_t from[4] = {start + b, 0, 0, 0}, at[4] = {to, 0, 0, 0};
            std::memcpy(ZVOP_Matrix_Ptr2(res, at), ZVOP_Matrix_Ptr2(f, from),
                        static_cast<size_t>(block) * 4);
        }
    }
    if (nodeutil::setBatch(res, p) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    zvop_matrix_t out = s->output_blob[0];
    // FC_Create took the result from this same slot, so the two differ only if the slot has been
    // given another matrix since.
    if (out != res) {
        ZVOP_Matrix_Read(res);
        ZVOP_Matrix_Write(out);
        if (!ZVOP_Matrix_Ptr2(out, nullptr)) {
            NNX_LOGE_FN(fn, "%s  p_shared->output_blob[0] ptr is NULL\n", kind);
            return ZVOP_NNX_EFAIL;
        }
        std::memcpy(ZVOP_Matrix_Ptr2(out, nullptr), ZVOP_Matrix_Ptr2(res, nullptr),
                    static_cast<size_t>(p) * static_cast<size_t>(block) * 4);
    }
    return 0;
}

}  // namespace algutils
}  // namespace NNX
}  // namespace ZVOP
