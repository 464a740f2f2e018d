// Transpose on the NEON unit: the common four-dimensional case of 32-bit elements whose innermost
// axis moves is copied here; every other pair goes to the portable kernel within the same call.
#include <cstring>

#include "plugins/common/units/AlgUtilsArmKernels.h"
#include "plugins/common/units/src/UnitCommon.h"

namespace {

// Splits a batch into pairs that can be copied directly and pairs that cannot. fastPath tests one
// pair and fills a FastPair, which copyFast then relies on without checking again, so the two must
// run in that order. Pairs that do not fit are gathered in their original order and sent to the
// portable kernel in one call at the end. A batch in which no pair fits returns ZVOP_EFAIL with
// nothing copied.
struct FastPair {
    int32_t len[4];  // active lengths of the source dimensions
    int d;           // the destination position that takes the source's innermost axis
};

bool fastPath(zvop_matrix_t src, zvop_matrix_t dst, const uint32_t* perm, FastPair* f) {
    if (ZVOP_Matrix_Ndims(src) != 4 || ZVOP_Matrix_Ndims(dst) != 4) return false;
    uint32_t seen = 0;
    for (int k = 0; k < 4; ++k) {
        if (perm[k] > 3) return false;
        seen |= 1u << perm[k];
    }
    // The bit set proves that perm is a permutation: {0, 1, 1, 2} gives 0x7 and is refused. With
    // perm[3] != 3 as well, one of the first three positions must hold axis 3, so the search for d
    // below succeeds.
    if (seen != 0xFu || perm[3] == 3) return false;
    for (int k = 0; k < 4; ++k) {
        int32_t start = 0, length = 0;
        // copyFast adds no start offset to the source pointer, so a range that begins past zero
        // cannot be served.
        if (ZVOP_Matrix_GetActiveRange(src, k, &start, &length) != 0 || start != 0) return false;
        f->len[k] = length;
    }
    for (int j = 0; j < 4; ++j)
        if (ZVOP_Matrix_Size(dst, j) < f->len[perm[j]]) return false;
    if (ZVOP_Matrix_Stepi(src, 3) != 4 || ZVOP_Matrix_Stepi(dst, 3) != 4) return false;
    f->d = -1;
    for (int j = 0; j < 3; ++j)
        if (perm[j] == 3) f->d = j;
    return f->d >= 0;
}

void copyFast(zvop_matrix_t src, zvop_matrix_t dst, const uint32_t* perm, const FastPair& f) {
    ZVOP_Matrix_Read(src);
    ZVOP_Matrix_Write(dst);
    const auto* s = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(src, nullptr));
    auto* o = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(dst, nullptr));
    if (!s || !o) return;
    const int32_t* ss = ZVOP_Matrix_Steps(src);
    const int32_t* ds = ZVOP_Matrix_Steps(dst);
    int pos[2], n = 0;
    for (int j = 0; j < 3; ++j)
        if (j != f.d) pos[n++] = j;
    const int a = pos[0], b = pos[1], d = f.d;
    // perm[j] is the source axis that lands at destination position j. With perm {0, 2, 3, 1}, d
    // is 2, a and b are 0 and 1, and na, nb, nd and n3 are the lengths of source axes 0, 2, 3 and
    // 1.
    const int32_t na = f.len[perm[a]], nb = f.len[perm[b]], nd = f.len[perm[d]],
                  n3 = f.len[perm[3]];
    // Source distance, in 32-bit elements, between neighbours along the destination's innermost
    // axis. A packed 1x3x4x5 source under perm {0, 2, 3, 1} has byte steps 240, 80, 20 and 4, so
    // inner is 80 / 4 = 20.
    const ptrdiff_t inner = ss[perm[3]] / 4;
    for (int32_t ia = 0; ia < na; ++ia)
        for (int32_t ib = 0; ib < nb; ++ib)
            for (int32_t id = 0; id < nd; ++id) {
                const auto* sp =
                    reinterpret_cast<const uint32_t*>(s + static_cast<int64_t>(ia) * ss[perm[a]] +
                                                      static_cast<int64_t>(ib) * ss[perm[b]] +
                                                      static_cast<int64_t>(id) * ss[perm[d]]);
                auto* dp = reinterpret_cast<uint32_t*>(o + static_cast<int64_t>(ia) * ds[a] +
                                                       static_cast<int64_t>(ib) * ds[b] +
                                                       static_cast<int64_t>(id) * ds[d]);
                int32_t k = 0;
                for (; k + 2 <= n3; k += 2) {
                    dp[k] = sp[k * inner];
                    dp[k + 1] = sp[(k + 1) * inner];
                }
                if (k < n3) dp[k] = sp[k * inner];
            }
    // The destination may be larger than the data, so its active ranges are set to the lengths
    // copied.
    for (int k = 0; k < 4; ++k) ZVOP_Matrix_SetActiveRange(dst, k, 0, f.len[perm[k]]);
}

}  // namespace

int Transpose_arm(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                  const uint32_t* axis) {
    // The pairs left for the portable kernel are listed in the unit's host scratch (the portable
    // transpose takes no scratch of its own).
    auto* lists = reinterpret_cast<zvop_matrix_t*>(kvunits::unitOf(self)->update_scratch(
        2 * static_cast<size_t>(num) * sizeof(zvop_matrix_t)));
    if (!lists) return ZVOP_EFAIL;
    zvop_matrix_t* restSrc = lists;
    zvop_matrix_t* restDst = lists + num;
    uint32_t rest = 0;
    for (uint32_t i = 0; i < num; ++i) {
        FastPair f;
        if (fastPath(src[i], dst[i], axis, &f)) {
            copyFast(src[i], dst[i], axis, f);
        } else {
            restSrc[rest] = src[i];
            restDst[rest++] = dst[i];
        }
    }
    if (rest == 0) return 0;
    if (rest == num) return ZVOP_EFAIL;
    return kvunits::portableOps().Transpose(self, restSrc, rest, restDst, axis);
}
