// Top-N selection of the portable unit: the pieces of each batch row are joined into one row of
// candidates in the unit's work buffer, cut into consecutive splits, and each split keeps its N
// best scores at or above its threshold, with their positions within the split.
#define KV_SOURCE_NAME "src/algutils/acc_unit/c/TopN_c"

#include <cstdint>
#include <cstring>

#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/KernelCommon.h"
#include "plugins/common/kernels/src/KernelRows.h"

namespace {

// IEEE 754 half to single precision, exactly.
float halfToFloat(uint16_t h) {
    // Moves the sign from bit 15 to bit 31.
    const uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
    uint32_t exp = (h >> 10) & 0x1Fu, man = h & 0x3FFu, bits;
    if (exp == 0) {
        if (man == 0) {
            bits = sign;
        } else {
            // A subnormal half is normal in single precision, so the mantissa is shifted until its
            // leading one reaches bit 10, and e ends one below the number of shifts. The smallest,
            // man = 1, takes 10 shifts: e is 9 and the exponent field 103, which is 2^-24.
            int e = -1;
            do {
                ++e;
                man <<= 1;
            } while ((man & 0x400u) == 0);
            bits = sign | static_cast<uint32_t>(127 - 15 - e) << 23 | (man & 0x3FFu) << 13;
        }
    } else if (exp == 31) {
        // Infinity and NaN keep the all-ones exponent, with the NaN payload moved up.
        bits = sign | 0x7F800000u | man << 13;
    } else {
        // Changes the exponent bias from 15 to 127: 0x3C00 has field 15, becomes 127 and gives
        // 1.0.
        bits = sign | (exp + 127 - 15) << 23 | man << 13;
    }
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline float scoreAt(const uint8_t* p, bool half) {
    if (half) {
        uint16_t h;
        // Copied bytewise, so p need not be aligned for its type.
        std::memcpy(&h, p, 2);
        return halfToFloat(h);
    }
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// Appends the candidates of batch row l of every score matrix to row.
int merge_data_func(zvop_matrix_t* in, uint32_t n, int32_t l, bool half, float* row) {
    // Runs on across the matrices, so a candidate's place is set by matrix, then dimension 1, 2
    // and 3. TopN_c sizes row with the trailing dimensions of the first matrix, so the others must
    // have the same ones.
    size_t at = 0;
    for (uint32_t m = 0; m < n; ++m) {
        const int nd = ZVOP_Matrix_Ndims(in[m]);
        if (nd < 2 || nd > 4) {
            KERN_LOGE("merge_data_func", "Matrix dims count %d not supported.\n", nd);
            return ZVOP_EFAIL;
        }
        const int32_t* sizes = ZVOP_Matrix_Sizes(in[m]);
        const int32_t* steps = ZVOP_Matrix_Steps(in[m]);
        const auto* base = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(in[m], nullptr));
        if (!base || !sizes || !steps) return ZVOP_EFAIL;
        // Absent trailing dimensions count as one element, which lets one loop nest serve 2 to 4
        // dimensions.
        const int32_t s2 = nd > 2 ? sizes[2] : 1, s3 = nd > 3 ? sizes[3] : 1;
        for (int32_t d = 0; d < sizes[1]; ++d) {
            const uint8_t* p =
                base + static_cast<int64_t>(l) * steps[0] + static_cast<int64_t>(d) * steps[1];
            for (int32_t a = 0; a < s2; ++a)
                for (int32_t b = 0; b < s3; ++b) {
                    const uint8_t* q = p + (nd > 2 ? static_cast<int64_t>(a) * steps[2] : 0) +
                                       (nd > 3 ? static_cast<int64_t>(b) * steps[3] : 0);
                    row[at++] = scoreAt(q, half);
                }
        }
    }
    return 0;
}

}  // namespace

// The work buffer's growth is looked at: without it the call fails (-1) instead of writing
// through a missing buffer.
int TopN_c(IAlgUtils* self, zvop_matrix_t* in_data, uint32_t in_num, uint32_t split_num,
           const uint32_t* split_array, const uint32_t* top_number, const float* threshold,
           zvop_matrix_t result_mat) {
    const char* fn = "TopN";
    int32_t start = 0, rows = 0;
    ZVOP_Matrix_GetActiveRange(in_data[0], 0, &start, &rows);
    const int nd0 = ZVOP_Matrix_Ndims(in_data[0]);
    // Candidates per entry of dimension 1, taken from the first matrix alone.
    const int64_t E = static_cast<int64_t>(nd0 > 2 ? ZVOP_Matrix_Size(in_data[0], 2) : 1) *
                      (nd0 > 3 ? ZVOP_Matrix_Size(in_data[0], 3) : 1);
    uint64_t S1 = 0;
    for (uint32_t i = 0; i < in_num; ++i) {
        S1 += static_cast<uint64_t>(ZVOP_Matrix_Size(in_data[i], 1));
        ZVOP_Matrix_Read(in_data[i]);
    }
    // With fewer than two splits the whole row is one split and split_array is not read, but
    // top_number still needs one entry.
    const uint32_t splits = split_num < 2 ? 1 : split_num;
    uint64_t T = 0;
    uint32_t maxN = 0;
    for (uint32_t m = 0; m < splits; ++m) {
        T += split_num >= 2 ? split_array[m] : 0;
        if (top_number[m] > maxN) maxN = top_number[m];
    }
    // Makes the single split's share below come out as all candidates.
    if (split_num < 2) T = S1;
    const uint64_t candidates = S1 * static_cast<uint64_t>(E);
    auto* work = static_cast<uint8_t*>(
        kvkern::workArea(kvkern::unitOf(self), candidates * 4 + static_cast<uint64_t>(maxN) * 8));
    if (!work) {
        KERN_LOGE(fn, "work buffer of %llu candidates failed\n",
                  static_cast<unsigned long long>(candidates));
        return ZVOP_EFAIL;
    }
    // The buffer holds the joined row, then maxN scores, then maxN positions; the largest N is
    // enough because each split starts its list afresh.
    auto* row = reinterpret_cast<float*>(work);
    auto* best = reinterpret_cast<float*>(work + candidates * 4);
    auto* pos = reinterpret_cast<int32_t*>(best + maxN);
    ZVOP_Matrix_Write(result_mat);
    // One result row per batch row and split, including splits that keep nothing.
    ZVOP_Matrix_SetActiveRange(result_mat, 0, 0, static_cast<int32_t>(splits) * rows);
    const int type = ZVOP_Matrix_Type(in_data[0]);
    for (uint32_t i = 1; i < in_num; ++i) {
        if (ZVOP_Matrix_Type(in_data[i]) != type) {
            KERN_LOGE(fn, "Matrix data type not equal (%d != %d).\n", ZVOP_Matrix_Type(in_data[i]),
                      type);
            return ZVOP_EFAIL;
        }
    }
    if (type != ZVOP_MATRIX_32F && type != ZVOP_MATRIX_16F) {
        KERN_LOGE(fn, "Matrix data type(%d) not supported.\n", type);
        return ZVOP_EFAIL;
    }
    const bool half = type == ZVOP_MATRIX_16F;
    for (int32_t l = 0; l < rows; ++l) {
        if (merge_data_func(in_data, in_num, l, half, row) != 0) {
            KERN_LOGE(fn, "Matrix merge failed.\n");
            return ZVOP_EFAIL;
        }
        uint64_t first = 0;
        for (uint32_t m = 0; m < splits; ++m) {
            const uint64_t size = split_num >= 2 ? split_array[m] : S1;
            // Split sizes are in units of dimension 1 and are scaled to candidates: with 24
            // candidates, sizes 2 and 4 and T = 6, the splits get 8 and 16. Multiplying before
            // dividing avoids losing the fraction early, and the test on T avoids dividing by
            // zero.
            const uint64_t count = T ? candidates * size / T : 0;
            const uint32_t N = top_number[m];
            uint32_t kept = 0;
            for (uint64_t p = 0; p < count; ++p) {
                const float x = row[first + p];
                // A null threshold keeps every score; one equal to the threshold passes.
                if (threshold && x < threshold[m]) continue;
                // Finds the place in a list kept in descending order. Equal scores are stepped
                // over, so the earlier candidate stays in front.
                uint32_t slot = 0;
                while (slot < kept && !(best[slot] < x)) ++slot;
                // Also catches N = 0, so N - 1 on the next line cannot wrap around.
                if (slot >= N) continue;
                const uint32_t last = kept < N ? kept : N - 1;
                // Shifts weaker entries back, the last one dropping out when the list is full:
                // with N = 3, inserting 8 into 9 7 4 leaves 9 8 7. Scores and positions must move
                // together.
                for (uint32_t k = last; k > slot; --k) {
                    best[k] = best[k - 1];
                    pos[k] = pos[k - 1];
                }
                best[slot] = x;
                pos[slot] = static_cast<int32_t>(p);
                if (kept < N) ++kept;
            }
            // The next split begins here, while its stored positions restart at 0.
            first += count;
            // Splits of one batch row are adjacent: l = 2 and m = 1 with 3 splits is row 7.
            const int32_t j = l * static_cast<int32_t>(splits) + static_cast<int32_t>(m);
            auto* out = static_cast<int32_t*>(ZVOP_Matrix_Ptr(result_mat, j, 0));
            if (!out) return ZVOP_EFAIL;
            // Four integers lead the row: batch row, split, number kept and N. Positions follow,
            // and scores come directly after the kept positions, at 4 + kept and not 4 + N, so a
            // reader needs out[2] to find them. A full row takes 4 + 2N words.
            out[0] = l;
            out[1] = static_cast<int32_t>(m);
            out[2] = static_cast<int32_t>(kept);
            out[3] = static_cast<int32_t>(N);
            std::memcpy(out + 4, pos, kept * sizeof(int32_t));
            std::memcpy(out + 4 + kept, best, kept * sizeof(float));
        }
    }
    // row, best and pos all point into this buffer and are not used after this.
    ZVOP_Buffer_Discard(kvkern::unitOf(self)->work_buffer);
    return 0;
}

// Sets only the TopN entry of ops.
void kvkern::addTopNRows(AlgUnitOps& ops) {
    ops.TopN = &TopN_c;
}
