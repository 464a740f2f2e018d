// Element-type conversion on the NEON unit: the common cases only, through the kit's plane
// conversions. Dimensions whose memory follows on from the next one are merged, so that most
// tensors convert in one kit call over one long row or one 2-D block.
#include <array>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>

#include "platform/carotene/carotene.h"
#include "plugins/common/units/AlgUtilsArmKernels.h"
#include "plugins/common/units/src/UnitCommon.h"

namespace {

// Bounds the arrays of Walk and the local sizes; a matrix with more dimensions is refused before
// any of them is filled.
constexpr int kMaxDims = 5;
// Bytes of one scalar, indexed by base type in the same order as the Scalar tuple. Both lists and
// the two 6 by 6 tables must change together.
const int kBaseBytes[6] = {1, 1, 2, 2, 4, 4};

using ConvertFn = void (*)(const kvcarotene::Size2D&, const void*, ptrdiff_t, void*, ptrdiff_t);
using ScaleFn = void (*)(const kvcarotene::Size2D&, const void*, ptrdiff_t, void*, ptrdiff_t,
                         double, double);

template <int B>
using Scalar =
    std::tuple_element_t<B, std::tuple<uint8_t, int8_t, uint16_t, int16_t, int32_t, float>>;

// Taking void pointers gives all type pairs one function signature, so they fit in one table.
// Strides stay in bytes, whatever the element type.
template <int S, int D>
void convertPlane(const kvcarotene::Size2D& size, const void* s, ptrdiff_t ss, void* d,
                  ptrdiff_t ds) {
    using TS = Scalar<S>;
    using TD = Scalar<D>;
    kvcarotene::convert(size, static_cast<const TS*>(s), ss, static_cast<TD*>(d), ds);
}

template <int S, int D>
void scalePlane(const kvcarotene::Size2D& size, const void* s, ptrdiff_t ss, void* d, ptrdiff_t ds,
                double alpha, double beta) {
    using TS = Scalar<S>;
    using TD = Scalar<D>;
    kvcarotene::convertScale(size, static_cast<const TS*>(s), ss, static_cast<TD*>(d), ds, alpha,
                             beta);
}

template <int S, size_t... D>
constexpr std::array<ConvertFn, 6> convertRow(std::index_sequence<D...>) {
    return {{&convertPlane<S, static_cast<int>(D)>...}};
}
template <int S, size_t... D>
constexpr std::array<ScaleFn, 6> scaleRow(std::index_sequence<D...>) {
    return {{&scalePlane<S, static_cast<int>(D)>...}};
}
template <size_t... S>
constexpr std::array<std::array<ConvertFn, 6>, 6> convertTable(std::index_sequence<S...>) {
    return {{convertRow<static_cast<int>(S)>(std::make_index_sequence<6>())...}};
}
template <size_t... S>
constexpr std::array<std::array<ScaleFn, 6>, 6> scaleTable(std::index_sequence<S...>) {
    return {{scaleRow<static_cast<int>(S)>(std::make_index_sequence<6>())...}};
}

// Filled at compile time as [source base][destination base]: kConvert[0][5] turns uint8_t into
// float.
constexpr auto kConvert = convertTable(std::make_index_sequence<6>());
constexpr auto kScale = scaleTable(std::make_index_sequence<6>());

// The merged shape, outermost dimension first. Steps are in bytes, and sizes[last] ends up
// counting scalars, channels included, while the sizes before it count whole steps.
struct Walk {
    int64_t sizes[kMaxDims];
    int64_t sstep[kMaxDims];
    int64_t dstep[kMaxDims];
    int last;
    int sb, db;
    int elem;  // source component bytes
    // Multiplier taken from the Q fields: source Q 4 and destination Q 7 give 2^3 = 8, so a stored
    // 5 becomes 40.
    float x;
};

// One kit call (or plain row copies) over a block of `height` rows of `width` scalars.
void block(const Walk& w, const uint8_t* s, ptrdiff_t ss, uint8_t* d, ptrdiff_t ds, size_t width,
           size_t height) {
    const kvcarotene::Size2D size{width, height};
    // An exact comparison is enough because x is a power of two: it equals 1 only when both Q
    // fields agree.
    if (w.x == 1.0f) {
        if (w.sb == w.db) {
            for (size_t y = 0; y < height; ++y)
                std::memcpy(d + static_cast<ptrdiff_t>(y) * ds, s + static_cast<ptrdiff_t>(y) * ss,
                            width * static_cast<size_t>(w.elem));
        } else {
            kConvert[w.sb][w.db](size, s, ss, d, ds);
        }
    } else {
        // Also taken for equal base types whose Q fields differ, since the values must then be
        // rescaled rather than copied.
        kScale[w.sb][w.db](size, s, ss, d, ds, static_cast<double>(w.x), 0.0);
    }
}

void convertLevel(const Walk& w, int depth, const uint8_t* s, uint8_t* d) {
    // Reached when everything merged into one dimension (last is 0). With a height of 1 no second
    // row is addressed, so zero strides do.
    if (depth >= w.last || depth >= kMaxDims - 1) {
        block(w, s, 0, d, 0, static_cast<size_t>(w.sizes[w.last]), 1);
        return;
    }
    // The two innermost dimensions go out as one 2-D block, the outer one's step serving as row
    // stride.
    if (depth == w.last - 1) {
        block(w, s, w.sstep[depth], d, w.dstep[depth], static_cast<size_t>(w.sizes[w.last]),
              static_cast<size_t>(w.sizes[depth]));
        return;
    }
    for (int64_t i = 0; i < w.sizes[depth]; ++i) {
        convertLevel(w, depth + 1, s, d);
        s += w.sstep[depth];
        d += w.dstep[depth];
    }
}

// Missing steps or differing dimension counts answer false, so the caller goes on to its full
// checks.
bool sameSteps(zvop_matrix_t a, zvop_matrix_t b) {
    const int n = ZVOP_Matrix_Ndims(a);
    const int32_t* sa = ZVOP_Matrix_Steps(a);
    const int32_t* sb = ZVOP_Matrix_Steps(b);
    if (!sa || !sb || ZVOP_Matrix_Ndims(b) != n) return false;
    for (int k = 0; k < n; ++k)
        if (sa[k] != sb[k]) return false;
    return true;
}

}  // namespace

// Pairs are handled in order and a refusal returns at once, so the destinations of earlier pairs
// may already be written.
int DataTypeConvert_arm(IAlgUtils*, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst) {
    for (uint32_t i = 0; i < num; ++i) {
        if (src[i] == dst[i]) continue;
        ZVOP_Matrix_Read(src[i]);
        ZVOP_Matrix_Write(dst[i]);
        const uint32_t ts = static_cast<uint32_t>(ZVOP_Matrix_Type(src[i]));
        const uint32_t td = static_cast<uint32_t>(ZVOP_Matrix_Type(dst[i]));
        const auto* ps = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(src[i], nullptr));
        auto* pd = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(dst[i], nullptr));
        // Same type, memory and layout: the data already is the result.
        if (ts == td && ps == pd && sameSteps(src[i], dst[i])) continue;
        float scale = 1.0f, bias = 0.0f;
        ZVOP_Matrix_GetScaleAndBias(src[i], &scale, &bias);
        // A scale or bias on the source gives ZVOP_EFAIL, one on the destination ZVOP_ENOTSERVED;
        // keep the two codes apart.
        if (scale != 1.0f || bias != 0.0f) return ZVOP_EFAIL;
        ZVOP_Matrix_GetScaleAndBias(dst[i], &scale, &bias);
        if (scale != 1.0f || bias != 0.0f) return ZVOP_ENOTSERVED;
        Walk w;
        // 2^(Qd - Qs), exact for every difference of the 8-bit Q fields.
        w.x = std::ldexp(1.0f, ZVOP_MATRIX_TYPE_QVAL(td) - ZVOP_MATRIX_TYPE_QVAL(ts));
        w.sb = static_cast<int>(ZVOP_MATRIX_TYPE_BASE(ts));
        w.db = static_cast<int>(ZVOP_MATRIX_TYPE_BASE(td));
        // Must come before the base types index kBaseBytes and the function tables, which have six
        // entries a side.
        if (w.sb > 5 || w.db > 5) return ZVOP_ENOTSERVED;
        if (!ps || !pd) return ZVOP_EFAIL;
        const int n = ZVOP_Matrix_Ndims(src[i]);
        const int c = ZVOP_MATRIX_TYPE_CHANNEL(ts);
        const int32_t* sizes = ZVOP_Matrix_Sizes(src[i]);
        const int32_t* ss = ZVOP_Matrix_Steps(src[i]);
        const int32_t* ds = ZVOP_Matrix_Steps(dst[i]);
        if (n < 1 || n > kMaxDims || !sizes || !ss || !ds) return ZVOP_EFAIL;
        w.elem = kBaseBytes[w.sb];
        // The destination's own channel count is not consulted: everything is sized from the
        // source.
        if (ss[n - 1] != c * w.elem || ds[n - 1] != c * kBaseBytes[w.db]) return ZVOP_EFAIL;
        int32_t start = 0, length = 0;
        if (ZVOP_Matrix_GetActiveRange(src[i], 0, &start, &length) != 0 || start != 0)
            return ZVOP_EFAIL;
        int32_t sz[kMaxDims];
        for (int k = 0; k < n; ++k) sz[k] = sizes[k];
        // Only the active part of dimension 0 is converted. The sizes were copied so that this
        // does not alter the matrix's own array.
        sz[0] = length;
        if (length == 0) continue;
        // Merge a dimension into the one before it when its memory follows on in both matrices.
        int k = 0;
        w.sizes[0] = sz[0];
        w.sstep[0] = ss[0];
        w.dstep[0] = ds[0];
        // Both matrices must be contiguous, as one walk moves both pointers. For sizes 2x4x5 of
        // single bytes with source steps 32, 5, 1, dimension 1 stays apart (32 is not 4 * 5), but
        // dimension 2 joins it (5 is 5 * 1), leaving 2 rows of 20.
        for (int j = 1; j < n; ++j) {
            const bool merge =
                static_cast<int64_t>(ss[j - 1]) == static_cast<int64_t>(sz[j]) * ss[j] &&
                static_cast<int64_t>(ds[j - 1]) == static_cast<int64_t>(sz[j]) * ds[j];
            if (merge) {
                w.sizes[k] *= sz[j];
            } else {
                ++k;
                w.sizes[k] = sz[j];
            }
            // After a merge the run advances by the inner step, which the next comparison and the
            // walk rely on.
            w.sstep[k] = ss[j];
            w.dstep[k] = ds[j];
        }
        // Elements become scalars only after merging, because the steps compared above cover whole
        // elements: 20 elements of 3 channels make 60 scalars.
        w.sizes[k] *= c;
        w.last = k;
        convertLevel(w, 0, ps, pd);
    }
    return 0;
}
