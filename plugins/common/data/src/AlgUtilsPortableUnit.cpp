/*
 * Portable operator bodies in plain C++: a four-dimensional transpose of 4-byte elements, a scaled
 * mapping from 16-bit to 8-bit samples, and a background-model entry that only fails. They have
 * the signatures of operator slots, ignore the object passed first and keep no state between
 * calls. The first two go through num source and destination pairs in order, calling Read and
 * Write on a pair before taking its data pointers. An error in the transpose ends the call at once
 * and leaves earlier pairs converted.
 */
#include "plugins/common/data/src/AlgUtilsPortableUnit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/common/data/AlgUtilsACCUnit.h"
#include "plugins/common/data/SyncMatrix.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/zvop_buffer.h"
#include "plugins/common/data/zvop_matrix.h"

// Logs only while the alg_basefunc level is above 1, and evaluates the arguments only then. The
// do-while makes the macro a single statement.
#define BASEFUNC_LOGE(fn, ...)                                                           \
    do {                                                                                 \
        if (alg_log_get_level("alg_basefunc") > 1)                                       \
            alg_log_print("alg_basefunc", "Error", __FILE__, __LINE__, fn, __VA_ARGS__); \
    } while (0)

int Transpose_common(IAlgUtils*, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                     const uint32_t* axis) {
    const char* fn = "Transpose_common";
    for (uint32_t p = 0; p < num; ++p) {
        const int nd = ZVOP_Matrix_Ndims(src[p]);
        // An axis list that names a source dimension twice would walk that dimension twice over
        // and read past the source: only permutations are transposed.
        uint32_t seen = 0;
        // Each axis value sets one bit: {0, 2, 3, 1} gives 15, as four dimensions require, while
        // {0, 2, 2, 3} gives 13 and is refused.
        for (int k = 0; k < nd; ++k) seen |= 1u << axis[k];
        if (seen != (1u << nd) - 1) {
            BASEFUNC_LOGE(fn, "axis is not a permutation of the %d dimensions\n", nd);
            return ZVOP_EFAIL;
        }
        int32_t len[SyncMatrix::max_dim] = {};
        for (int j = 0; j < nd; ++j) {
            int32_t start = 0, length = 0;
            if (ZVOP_Matrix_GetActiveRange(src[p], j, &start, &length) != 0) {
                BASEFUNC_LOGE(fn, "Matrix_GetActivateRange failed\n");
                return ZVOP_EFAIL;
            }
            // The copy begins at the matrix's first element, so an active range that starts
            // elsewhere cannot be honoured.
            if (start != 0 || length > ZVOP_Matrix_Size(src[p], j)) {
                BASEFUNC_LOGE(fn, "i = %d, src_sizes[i]=%d, sizes[i]=%d\n", j,
                              ZVOP_Matrix_Size(src[p], j), length);
                return ZVOP_EFAIL;
            }
            len[j] = length;
        }
        // Lengths 2x3x4x5 with axis {0, 2, 3, 1} need a destination of at least 2x4x5x3.
        for (int k = 0; k < nd; ++k) {
            if (ZVOP_Matrix_Size(dst[p], k) < len[axis[k]]) {
                BASEFUNC_LOGE(fn, "Matrix_Size failed .dst matrix size = %d< sizes[axis[i] = %d\n",
                              ZVOP_Matrix_Size(dst[p], k), len[axis[k]]);
                return ZVOP_EFAIL;
            }
        }
        ZVOP_Matrix_Read(src[p]);
        ZVOP_Matrix_Write(dst[p]);
        if (nd != 4) {
            BASEFUNC_LOGE(fn, "ndims != 4, ndims = %d\n", nd);
            return ZVOP_EFAIL;
        }
        const int32_t* ss = ZVOP_Matrix_Steps(src[p]);
        const int32_t* ds = ZVOP_Matrix_Steps(dst[p]);
        auto* s = static_cast<const uint32_t*>(ZVOP_Matrix_Ptr2(src[p], nullptr));
        auto* d = static_cast<uint32_t*>(ZVOP_Matrix_Ptr2(dst[p], nullptr));
        if (!s || !d) return ZVOP_EFAIL;
        // Destination dimension k walks source dimension axis[k]; the loop over the dimension whose
        // source step is one element goes innermost.
        int inner = 3;
        for (int k = 0; k < 3; ++k)
            if (ss[axis[k]] == 4) {
                inner = k;
                break;
            }
        // A packed source with axis {0, 3, 1, 2} has its 4-byte step at k = 1, so the loops run in
        // the order 0, 2, 3, 1 and the innermost reads consecutive elements. If none of the first
        // three has that step, k = 3 stays innermost.
        int order[4], n = 0;
        for (int k = 0; k < 4; ++k)
            if (k != inner) order[n++] = k;
        order[3] = inner;
        int64_t sstep[4], dstep[4], count[4];
        for (int q = 0; q < 4; ++q) {
            const int k = order[q];
            // Steps are in bytes but the pointers count 4-byte elements, hence the division.
            sstep[q] = ss[axis[k]] / 4;
            dstep[q] = ds[k] / 4;
            count[q] = len[axis[k]];
        }
        for (int64_t a = 0; a < count[0]; ++a)
            for (int64_t b = 0; b < count[1]; ++b)
                for (int64_t c = 0; c < count[2]; ++c) {
                    const uint32_t* sp = s + a * sstep[0] + b * sstep[1] + c * sstep[2];
                    uint32_t* dp = d + a * dstep[0] + b * dstep[1] + c * dstep[2];
                    for (int64_t e = 0; e < count[3]; ++e) dp[e * dstep[3]] = sp[e * sstep[3]];
                }
        // The destination may be larger than the data, so its active range is set to the lengths
        // really copied.
        for (int k = 0; k < 4; ++k) ZVOP_Matrix_SetActiveRange(dst[p], k, 0, len[axis[k]]);
    }
    return 0;
}

int Bit16ToBit8_c(IAlgUtils*, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst,
                  uint32_t src_max, uint32_t scale, int32_t bias) {
    // src_max must not be 0. With scale 255 and src_max 1023 the factor is about 0.2493, so 512
    // maps to 127.6 and is stored as 128.
    const float f = static_cast<float>(static_cast<double>(scale) / static_cast<double>(src_max));
    for (uint32_t p = 0; p < num; ++p) {
        ZVOP_Matrix_Read(src[p]);
        ZVOP_Matrix_Write(dst[p]);
        // A source type other than 16SC1 is read as unsigned 16-bit, and a destination type other
        // than 8SC1 is written as unsigned bytes.
        const bool srcSigned = ZVOP_Matrix_Type(src[p]) == ZVOP_MATRIX_16SC1;
        const bool dstSigned = ZVOP_Matrix_Type(dst[p]) == ZVOP_MATRIX_8SC1;
        if (!srcSigned && dstSigned) continue;  // no mapping is defined for this pair
        const int rows = ZVOP_Matrix_Rows(src[p]), cols = ZVOP_Matrix_Cols(src[p]);
        for (int y = 0; y < rows; ++y) {
            // Pointers are fetched for each row, so padding between rows does no harm.
            const void* in = ZVOP_Matrix_Ptr(src[p], y, 0);
            void* out = ZVOP_Matrix_Ptr(dst[p], y, 0);
            for (int x = 0; x < cols; ++x) {
                const float xv = srcSigned ? static_cast<const int16_t*>(in)[x]
                                           : static_cast<const uint16_t*>(in)[x];
                if (dstSigned) {
                    float v = xv * f;
                    // The limits are tested before the cast, because converting a float beyond the
                    // range of int is undefined.
                    int r = v < -128 ? -128 : (v > 127 ? 127 : static_cast<int>(v + 0.5f));
                    static_cast<int8_t*>(out)[x] = static_cast<int8_t>(r);
                    continue;
                }
                // The bias applies only to signed sources mapped onto bytes.
                float v = !srcSigned  ? xv * f
                          : bias == 0 ? std::fabs(xv * f)
                                      : xv * f + static_cast<float>(bias);
                // For a signed source and a factor of 0.25, -300 is stored as 75 when bias is 0
                // and as 53 when bias is 128.
                int r = v < 0 ? 0 : (v > 255 ? 255 : static_cast<int>(v + 0.5f));
                static_cast<uint8_t*>(out)[x] = static_cast<uint8_t>(r);
            }
        }
    }
    return 0;
}

// The background model runs on the IVE engine only: without an IVE unit the call fails visibly
// instead of leaving the outputs as they were with a success.
int GMM2_IVE_placeholder(IAlgUtils*, zvop_matrix_t*, zvop_matrix_t*, uint32_t, zvop_matrix_t*,
                         zvop_matrix_t*, zvop_matrix_t*, zvop_buffer_t*,
                         const zvivs_alg_utils_gmm2_ive_param_tag*) {
    // The built-in table holds this function, so init_slot uses it for GMM2_IVE when neither the
    // unit nor a registered portable table brings a body.
    std::printf("now not support!!!\n");
    return ZVOP_EFAIL;
}
