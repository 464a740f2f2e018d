// The portable element-type conversion. All 64 (source, destination) pairs are one template: a
// pair picks its walk over the dimensions and its element rule the same way, and only the rules
// that turn one source component into one destination component differ per pair.
//
// Walks: the accessor walk (multi-channel sources, and every pair on the scale-and-bias road)
// asks the matrix for the steps and extents of each level as it visits it and takes the extents
// from the source; the array walk (single-channel sources) gathers them once, from the
// destination. Integer destinations saturate before converting (a NaN stores 0); values are
// rounded to nearest with halves away from zero, except that integer sources truncate in the array
// walk when the power of two is not 1. Element arithmetic is single precision, double for a 64-bit
// float source where its rules keep it.
#include "plugins/common/convert/DataTypeConvert_c.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>

#include "plugins/common/convert/ConvertRegister.h"
#include "plugins/common/convert/Half.h"
#include "plugins/common/data/AlgUtilsOps.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/zvop_matrix.h"

// The conversion's error lines name the module's own source path, the one its log readers search
// for, whatever the build tree calls this file.
#define CONVERT_LOGE(fn, ...)                                                                  \
    do {                                                                                       \
        if (alg_log_get_base_level() > 1)                                                      \
            alg_log_print("AlgBaseFunc", "Error", "src/algutils/acc_unit/c/DataTypeConvert_c", \
                          __LINE__, fn, __VA_ARGS__);                                          \
    } while (0)

namespace {

enum : int { kU8 = 0, kS8, kU16, kS16, kS32, kF32, kF64, kF16 };

constexpr int kMaxDims = 8;

// Component types by base code; F16 components are their 16-bit patterns.
using ElemTypes = std::tuple<uint8_t, int8_t, uint16_t, int16_t, int32_t, float, double, uint16_t>;
template <int B>
using ElemT = std::tuple_element_t<B, ElemTypes>;

// The range of an integer destination.
template <int D>
struct Elem {
    static constexpr ElemT<D> lo = std::numeric_limits<ElemT<D>>::min();
    static constexpr ElemT<D> hi = std::numeric_limits<ElemT<D>>::max();
};

template <int B>
inline ElemT<B> load(const uint8_t* p) {
    ElemT<B> v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <int B>
inline void store(uint8_t* p, ElemT<B> v) {
    std::memcpy(p, &v, sizeof v);
}

// ---- Storing a working value.

// An integer destination from a single-precision value: the bounds first, then rounding (to
// nearest, halves away from zero) or truncation. The S32 upper bound is 2^31, the float nearest to
// its limit.
template <int D>
inline ElemT<D> saturateFloat(float y, bool round) {
    using T = ElemT<D>;
    if (y < static_cast<float>(Elem<D>::lo)) return Elem<D>::lo;
    if (D == kS32 ? y >= 2147483648.0f : y > static_cast<float>(Elem<D>::hi)) return Elem<D>::hi;
    if (y != y) return 0;
    return static_cast<T>(round ? std::round(y) : std::trunc(y));
}

template <int D>
inline ElemT<D> saturateDouble(double w) {
    using T = ElemT<D>;
    if (w < static_cast<double>(Elem<D>::lo)) return Elem<D>::lo;
    if (w > static_cast<double>(Elem<D>::hi)) return Elem<D>::hi;
    if (w != w) return 0;
    return static_cast<T>(std::round(w));
}

template <int D>
inline void storeFloat(uint8_t* dp, float y, bool round) {
    if constexpr (D <= kS32) {
        store<D>(dp, saturateFloat<D>(y, round));
    } else if constexpr (D == kF32) {
        store<D>(dp, y);
    } else if constexpr (D == kF64) {
        store<D>(dp, static_cast<double>(y));
    } else {
        store<D>(dp, kvhalf::floatToHalf(y));
    }
}

template <int D>
inline void storeDouble(uint8_t* dp, double w) {
    if constexpr (D <= kS32) {
        store<D>(dp, saturateDouble<D>(w));
    } else if constexpr (D == kF32) {
        store<D>(dp, static_cast<float>(w));
    } else if constexpr (D == kF64) {
        store<D>(dp, w);
    } else {
        store<D>(dp, kvhalf::floatToHalf(static_cast<float>(w)));
    }
}

// An integer destination from an integer value: the plain clamp to its range.
template <int D>
inline void storeClamped(uint8_t* dp, int64_t x) {
    const int64_t v = x < Elem<D>::lo ? Elem<D>::lo : (x > Elem<D>::hi ? Elem<D>::hi : x);
    store<D>(dp, static_cast<ElemT<D>>(v));
}

// The source component as a single-precision value (an S32 rounded to nearest, an F16 exactly).
template <int S>
inline float loadFloat(const uint8_t* sp) {
    if constexpr (S == kF16) {
        return kvhalf::halfToFloat(load<S>(sp));
    } else {
        return static_cast<float>(load<S>(sp));
    }
}

// ---- Element rules.

// Equal type words in the array walk: a copy, except that S32 and F64 pass through single
// precision and F16 through its single value.
template <int S>
inline void sameTypeRule(const uint8_t* sp, uint8_t* dp) {
    if constexpr (S == kS32) {
        store<S>(dp, saturateFloat<kS32>(static_cast<float>(load<S>(sp)), false));
    } else if constexpr (S == kF64) {
        store<S>(dp, static_cast<double>(static_cast<float>(load<S>(sp))));
    } else if constexpr (S == kF16) {
        store<S>(dp, kvhalf::floatToHalf(kvhalf::halfToFloat(load<S>(sp))));
    } else {
        std::memcpy(dp, sp, sizeof(ElemT<S>));
    }
}

// The power of two counts as 1 and the type words differ.
template <int S, int D, bool Accessor>
inline void factorOneRule(const uint8_t* sp, uint8_t* dp) {
    if constexpr (S <= kS16) {
        const int64_t x = load<S>(sp);
        if constexpr (D <= kS32) {
            storeClamped<D>(dp, x);
        } else {
            storeFloat<D>(dp, static_cast<float>(x), true);  // exact for every 16-bit value
        }
    } else if constexpr (S == kS32) {
        const int32_t x = load<S>(sp);
        const float xs = static_cast<float>(x);
        if constexpr (D <= kS16) {
            storeClamped<D>(dp, x);
        } else if constexpr (D == kS32) {
            store<D>(dp, Accessor ? x : saturateFloat<kS32>(xs, false));
        } else if constexpr (D == kF64) {
            store<D>(dp, Accessor ? static_cast<double>(x) : static_cast<double>(xs));
        } else {
            storeFloat<D>(dp, xs, true);
        }
    } else if constexpr (S == kF32) {
        if constexpr (D == kF32) {
            std::memcpy(dp, sp, 4);  // the pattern, NaNs and -0.0 included
        } else {
            storeFloat<D>(dp, load<S>(sp), true);
        }
    } else if constexpr (S == kF64) {
        const double x = load<S>(sp);
        if constexpr (Accessor && D == kF64) {
            std::memcpy(dp, sp, 8);
        } else if constexpr (Accessor) {
            storeDouble<D>(dp, x);
        } else {
            storeFloat<D>(dp, static_cast<float>(x), true);
        }
    } else {
        const uint16_t p = load<S>(sp);
        if constexpr (D == kF16) {
            store<D>(dp, Accessor ? p : kvhalf::floatToHalf(kvhalf::halfToFloat(p)));
        } else if constexpr (Accessor && D <= kS32) {
            // The half value rounded to an integral half converts exactly; the bounds are tested
            // on the value before rounding.
            const float xh = kvhalf::halfToFloat(p);
            if (xh < static_cast<float>(Elem<D>::lo)) {
                store<D>(dp, Elem<D>::lo);
            } else if (D == kS32 ? xh >= 2147483648.0f : xh > static_cast<float>(Elem<D>::hi)) {
                store<D>(dp, Elem<D>::hi);
            } else if (xh != xh) {
                store<D>(dp, 0);
            } else {
                store<D>(dp, static_cast<ElemT<D>>(kvhalf::halfToFloat(kvhalf::roundHalf(p))));
            }
        } else {
            storeFloat<D>(dp, kvhalf::halfToFloat(p), true);
        }
    }
}

// The power of two f is not 1. Integer sources truncate in the array walk; every other case
// rounds.
template <int S, int D, bool Accessor>
inline void factorRule(const uint8_t* sp, uint8_t* dp, float f) {
    if constexpr (S == kF64) {
        const double w = static_cast<double>(f) * load<S>(sp);
        if constexpr (Accessor) {
            storeDouble<D>(dp, w);
        } else {
            storeFloat<D>(dp, static_cast<float>(w), true);
        }
    } else {
        const float y = loadFloat<S>(sp) * f;
        storeFloat<D>(dp, y, Accessor || S >= kF32);
    }
}

// The destination's scale and bias: x / scale + bias as one fused multiply-add with inv = 1 /
// scale.
template <int S, int D>
inline void scaleBiasRule(const uint8_t* sp, uint8_t* dp, float inv, float bias) {
    if constexpr (S == kF64) {
        storeDouble<D>(dp,
                       std::fma(load<S>(sp), static_cast<double>(inv), static_cast<double>(bias)));
    } else {
        storeFloat<D>(dp, std::fma(loadFloat<S>(sp), inv, bias), true);
    }
}

// ---- Walks.

// One level of the accessor walk; the extents come from the source, dimension 0 from its active
// range (which must start at 0). Deeper levels always answer 0, so their results are not read.
template <int S, int D, typename Conv>
int accessorWalk(zvop_matrix_t src, zvop_matrix_t dst, int depth, int last, const uint8_t* sp,
                 uint8_t* dp, const Conv& conv) {
    const int64_t ss = ZVOP_Matrix_Stepi(src, depth);
    const int64_t ds = ZVOP_Matrix_Stepi(dst, depth);
    int32_t extent;
    if (depth == 0) {
        int32_t start = 0, length = 0;
        if (ZVOP_Matrix_GetActiveRange(src, 0, &start, &length) != 0 || start != 0)
            return ZVOP_EFAIL;
        extent = length;
    } else {
        extent = ZVOP_Matrix_Size(src, depth);
    }
    const int channels = ZVOP_MATRIX_TYPE_CHANNEL(ZVOP_Matrix_Type(src));
    constexpr int scomp = sizeof(ElemT<S>), dcomp = sizeof(ElemT<D>);
    for (int32_t i = 0; i < extent; ++i) {
        if (depth == last) {
            for (int j = 0; j < channels; ++j) conv(sp + j * scomp, dp + j * dcomp);
        } else {
            accessorWalk<S, D>(src, dst, depth + 1, last, sp, dp, conv);
        }
        sp += ss;
        dp += ds;
    }
    return 0;
}

// The accessor walk with the factor 1: a component copy when the two type words are equal, the
// factor-1 rule otherwise.
template <int S, int D, bool Copy>
int data_type_convert_recursive_scale1(zvop_matrix_t src, int depth, int last, const uint8_t* sp,
                                       uint8_t* dp, zvop_matrix_t dst) {
    if constexpr (Copy) {
        return accessorWalk<S, D>(src, dst, depth, last, sp, dp, [](const uint8_t* a, uint8_t* b) {
            std::memcpy(b, a, sizeof(ElemT<S>));
        });
    } else {
        return accessorWalk<S, D>(src, dst, depth, last, sp, dp, factorOneRule<S, D, true>);
    }
}

template <int S, int D>
int data_type_convert_recursive(zvop_matrix_t src, int depth, int last, const uint8_t* sp,
                                uint8_t* dp, zvop_matrix_t dst, float factor) {
    return accessorWalk<S, D>(
        src, dst, depth, last, sp, dp,
        [factor](const uint8_t* a, uint8_t* b) { factorRule<S, D, true>(a, b, factor); });
}

template <int S, int D>
int data_type_convert_recursive_ext(zvop_matrix_t src, int depth, int last, const uint8_t* sp,
                                    uint8_t* dp, zvop_matrix_t dst, float inv, float bias) {
    return accessorWalk<S, D>(
        src, dst, depth, last, sp, dp,
        [inv, bias](const uint8_t* a, uint8_t* b) { scaleBiasRule<S, D>(a, b, inv, bias); });
}

// One level of an array walk's element loop over the extents and steps gathered once.
template <typename Conv>
int arrayLoop(int depth, int last, const uint8_t* sp, uint8_t* dp, const int64_t* sstep,
              const int64_t* dstep, const int32_t* count, const Conv& conv) {
    const int32_t n = count[depth];
    const int64_t ss = sstep[depth], ds = dstep[depth];
    if (depth == last) {
        for (int32_t i = 0; i < n; ++i, sp += ss, dp += ds) conv(sp, dp);
        return 0;
    }
    for (int32_t i = 0; i < n; ++i, sp += ss, dp += ds)
        arrayLoop(depth + 1, last, sp, dp, sstep, dstep, count, conv);
    return 0;
}

template <int S, int D>
int data_type_convert_c1_recursive_scale1(int depth, int last, const uint8_t* sp, uint8_t* dp,
                                          const int64_t* sstep, const int64_t* dstep,
                                          const int32_t* count) {
    return arrayLoop(depth, last, sp, dp, sstep, dstep, count, factorOneRule<S, D, false>);
}

template <int S, int D>
int data_type_convert_c1_recursive(int depth, int last, const uint8_t* sp, uint8_t* dp,
                                   const int64_t* sstep, const int64_t* dstep, const int32_t* count,
                                   float factor) {
    return arrayLoop(
        depth, last, sp, dp, sstep, dstep, count,
        [factor](const uint8_t* a, uint8_t* b) { factorRule<S, D, false>(a, b, factor); });
}

// The extents and steps of an array walk: extents from the destination (dimension 0 from its
// active range, which must start at 0), steps from both.
struct ArrayExtents {
    int32_t count[kMaxDims];
    int64_t sstep[kMaxDims];
    int64_t dstep[kMaxDims];
    int last;
};

bool gatherArrayExtents(zvop_matrix_t src, zvop_matrix_t dst, ArrayExtents* e) {
    const int n = ZVOP_Matrix_Ndims(src);
    e->last = n - 1;
    for (int d = 0; d < n; ++d) {
        if (d == 0) {
            int32_t start = 0, length = 0;
            if (ZVOP_Matrix_GetActiveRange(dst, 0, &start, &length) != 0 || start != 0)
                return false;
            e->count[0] = length;
        } else {
            e->count[d] = ZVOP_Matrix_Size(dst, d);
        }
        e->sstep[d] = ZVOP_Matrix_Stepi(src, d);
        e->dstep[d] = ZVOP_Matrix_Stepi(dst, d);
    }
    return true;
}

const uint8_t* firstSource(zvop_matrix_t src) {
    return static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(src, nullptr));
}

uint8_t* firstDestination(zvop_matrix_t dst) {
    return static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(dst, nullptr));
}

template <int S, int D>
int data_type_convert_c1_scale1(zvop_matrix_t src, zvop_matrix_t dst) {
    ArrayExtents e;
    if (!gatherArrayExtents(src, dst, &e)) return ZVOP_EFAIL;
    return data_type_convert_c1_recursive_scale1<S, D>(
        0, e.last, firstSource(src), firstDestination(dst), e.sstep, e.dstep, e.count);
}

template <int S, int D>
int data_type_convert_c1(zvop_matrix_t src, zvop_matrix_t dst, float factor) {
    ArrayExtents e;
    if (!gatherArrayExtents(src, dst, &e)) return ZVOP_EFAIL;
    return data_type_convert_c1_recursive<S, D>(0, e.last, firstSource(src), firstDestination(dst),
                                                e.sstep, e.dstep, e.count, factor);
}

// Equal type words: the element loop applies the source type's own same-type rule.
template <int S>
int data_type_convert_c1_scale1_one_template(zvop_matrix_t src, zvop_matrix_t dst) {
    ArrayExtents e;
    if (!gatherArrayExtents(src, dst, &e)) return ZVOP_EFAIL;
    return arrayLoop(0, e.last, firstSource(src), firstDestination(dst), e.sstep, e.dstep, e.count,
                     sameTypeRule<S>);
}

// Four-dimensional copy of 32-bit elements (F32 to F32, equal type words).
int data_type_copy_4d_32bit(zvop_matrix_t src, zvop_matrix_t dst) {
    int32_t start = 0, n0 = 0;
    if (ZVOP_Matrix_GetActiveRange(dst, 0, &start, &n0) != 0 || start != 0) return ZVOP_EFAIL;
    const int32_t n1 = ZVOP_Matrix_Size(dst, 1), n2 = ZVOP_Matrix_Size(dst, 2),
                  n3 = ZVOP_Matrix_Size(dst, 3);
    int64_t s[4], d[4];
    for (int k = 0; k < 4; ++k) {
        s[k] = ZVOP_Matrix_Stepi(src, k) / 4;
        d[k] = ZVOP_Matrix_Stepi(dst, k) / 4;
    }
    const auto* in = reinterpret_cast<const uint32_t*>(firstSource(src));
    auto* out = reinterpret_cast<uint32_t*>(firstDestination(dst));
    for (int32_t i0 = 0; i0 < n0; ++i0)
        for (int32_t i1 = 0; i1 < n1; ++i1)
            for (int32_t i2 = 0; i2 < n2; ++i2) {
                const uint32_t* a = in + i0 * s[0] + i1 * s[1] + i2 * s[2];
                uint32_t* b = out + i0 * d[0] + i1 * d[1] + i2 * d[2];
                if (s[3] == 1 && d[3] == 1) {
                    std::memcpy(b, a, static_cast<size_t>(n3) * 4);
                } else {
                    for (int32_t i3 = 0; i3 < n3; ++i3) b[i3 * d[3]] = a[i3 * s[3]];
                }
            }
    return 0;
}

bool tooManyDims(int n, const char* fn) {
    if (n <= kMaxDims) return false;
    CONVERT_LOGE(fn, "matrix of %d dimensions, at most %d are converted\n", n, kMaxDims);
    return true;
}

// ---- Pair functions.

// The power-of-two road of one (source, destination) pair.
template <int S, int D>
int data_type_convert_srcT_dstY(zvop_matrix_t src, zvop_matrix_t dst, float factor) {
    const uint8_t* sp = firstSource(src);
    uint8_t* dp = firstDestination(dst);
    const uint32_t ts = static_cast<uint32_t>(ZVOP_Matrix_Type(src));
    const uint32_t td = static_cast<uint32_t>(ZVOP_Matrix_Type(dst));
    const int n = ZVOP_Matrix_Ndims(src);
    if (tooManyDims(n, "data_type_convert_srcT_dstY")) return ZVOP_EFAIL;
    const bool one = std::fabs(static_cast<double>(factor) - 1.0) <= 9.999999747378752e-06;
    if (ZVOP_MATRIX_TYPE_CHANNEL(ts) > 1) {
        if (one && ts == td)
            return data_type_convert_recursive_scale1<S, D, true>(src, 0, n - 1, sp, dp, dst);
        if (one) return data_type_convert_recursive_scale1<S, D, false>(src, 0, n - 1, sp, dp, dst);
        return data_type_convert_recursive<S, D>(src, 0, n - 1, sp, dp, dst, factor);
    }
    if (one && ts == td) {
        if (ts == ZVOP_MATRIX_32F && n == 4) return data_type_copy_4d_32bit(src, dst);
        return data_type_convert_c1_scale1_one_template<S>(src, dst);
    }
    if (one) return data_type_convert_c1_scale1<S, D>(src, dst);
    return data_type_convert_c1<S, D>(src, dst, factor);
}

// The scale-and-bias road of one pair: always the accessor walk.
template <int S, int D>
int data_type_convert_srcT_dstY_ext(zvop_matrix_t src, zvop_matrix_t dst, float scale, float bias) {
    const int n = ZVOP_Matrix_Ndims(src);
    if (tooManyDims(n, "data_type_convert_srcT_dstY_ext")) return ZVOP_EFAIL;
    const float inv = 1.0f / scale;
    return data_type_convert_recursive_ext<S, D>(src, 0, n - 1, firstSource(src),
                                                 firstDestination(dst), dst, inv, bias);
}

// ---- Dispatch: the source base picks the source type's dispatcher, which picks the pair by the
// destination base. The entry refuses base codes 8 to 15 first; the checks here only guard the
// tables.

using PairFn = int (*)(zvop_matrix_t, zvop_matrix_t, float);
using PairExtFn = int (*)(zvop_matrix_t, zvop_matrix_t, float, float);

template <int S, size_t... D>
constexpr std::array<PairFn, 8> pairRow(std::index_sequence<D...>) {
    return {{&data_type_convert_srcT_dstY<S, static_cast<int>(D)>...}};
}
template <int S, size_t... D>
constexpr std::array<PairExtFn, 8> pairExtRow(std::index_sequence<D...>) {
    return {{&data_type_convert_srcT_dstY_ext<S, static_cast<int>(D)>...}};
}

bool dstBaseKnown(int dst_base, const char* fn) {
    if (dst_base >= 0 && dst_base <= 7) return true;
    CONVERT_LOGE(fn, "invalid dst data type: %d.\n", dst_base);
    return false;
}

bool srcBaseKnown(int src_base, const char* fn) {
    if (src_base >= 0 && src_base <= 7) return true;
    CONVERT_LOGE(fn, "invalid src data type: %d.\n", src_base);
    return false;
}

template <int S>
int data_type_convert_srcT_dstp(zvop_matrix_t src, zvop_matrix_t dst, int dst_base, float f) {
    static constexpr auto kRow = pairRow<S>(std::make_index_sequence<8>());
    if (!dstBaseKnown(dst_base, "data_type_convert_srcT_dstp")) return ZVOP_ENOTSERVED;
    return kRow[dst_base](src, dst, f);
}

template <int S>
int data_type_convert_srcT_dstp_ext(zvop_matrix_t src, zvop_matrix_t dst, int dst_base, float scale,
                                    float bias) {
    static constexpr auto kRow = pairExtRow<S>(std::make_index_sequence<8>());
    if (!dstBaseKnown(dst_base, "data_type_convert_srcT_dstp_ext")) return ZVOP_ENOTSERVED;
    return kRow[dst_base](src, dst, scale, bias);
}

using SourceFn = int (*)(zvop_matrix_t, zvop_matrix_t, int, float);
using SourceExtFn = int (*)(zvop_matrix_t, zvop_matrix_t, int, float, float);

template <size_t... S>
constexpr std::array<SourceFn, 8> sourceTable(std::index_sequence<S...>) {
    return {{&data_type_convert_srcT_dstp<static_cast<int>(S)>...}};
}
template <size_t... S>
constexpr std::array<SourceExtFn, 8> sourceExtTable(std::index_sequence<S...>) {
    return {{&data_type_convert_srcT_dstp_ext<static_cast<int>(S)>...}};
}

constexpr auto kSources = sourceTable(std::make_index_sequence<8>());
constexpr auto kSourcesExt = sourceExtTable(std::make_index_sequence<8>());

int data_type_convert_srcp_dstp(zvop_matrix_t src, int src_base, zvop_matrix_t dst, int dst_base,
                                float f) {
    if (!srcBaseKnown(src_base, "data_type_convert_srcp_dstp")) return ZVOP_ENOTSERVED;
    return kSources[src_base](src, dst, dst_base, f);
}

int data_type_convert_srcp_dstp_ext(zvop_matrix_t src, int src_base, zvop_matrix_t dst,
                                    int dst_base, float scale, float bias) {
    if (!srcBaseKnown(src_base, "data_type_convert_srcp_dstp_ext")) return ZVOP_ENOTSERVED;
    return kSourcesExt[src_base](src, dst, dst_base, scale, bias);
}

// A pair whose source and destination are one memory with one type and one layout.
bool sameStorage(zvop_matrix_t src, zvop_matrix_t dst) {
    const int n = ZVOP_Matrix_Ndims(src);
    if (n <= 0) return true;
    const int32_t* a = ZVOP_Matrix_Steps(src);
    const int32_t* b = ZVOP_Matrix_Steps(dst);
    if (!a || !b || ZVOP_Matrix_Ndims(dst) < n) return false;
    for (int k = 0; k < n; ++k)
        if (a[k] != b[k]) return false;
    return true;
}

const char* kFn = "DataTypeConvert";

}  // namespace

int DataTypeConvert_c(IAlgUtils*, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst) {
    if (num == 0 || src == dst) return 0;
    // The first refused pair decides the result, so that a later pair's success cannot hide it;
    // the later pairs are still converted.
    int result = 0;
    auto note = [&result](int rc) {
        if (rc != 0 && result == 0) result = rc;
    };
    for (uint32_t i = 0; i < num; ++i) {
        ZVOP_Matrix_Read(src[i]);
        ZVOP_Matrix_Write(dst[i]);
        const uint32_t ts = static_cast<uint32_t>(ZVOP_Matrix_Type(src[i]));
        const uint32_t td = static_cast<uint32_t>(ZVOP_Matrix_Type(dst[i]));
        void* ps = ZVOP_Matrix_Ptr2(src[i], nullptr);
        void* pd = ZVOP_Matrix_Ptr2(dst[i], nullptr);
        if (ps && ts == td && ps == pd && sameStorage(src[i], dst[i])) continue;
        float sscale = 1.0f, sbias = 0.0f, dscale = 1.0f, dbias = 0.0f;
        int rc = ZVOP_Matrix_GetScaleAndBias(src[i], &sscale, &sbias);
        if (rc != 0) {
            CONVERT_LOGE(kFn, "Get src matrix scale and bias failed! ret = %d \n", rc);
            return rc;
        }
        rc = ZVOP_Matrix_GetScaleAndBias(dst[i], &dscale, &dbias);
        if (rc != 0) {
            CONVERT_LOGE(kFn, "Get dst matrix scale and bias failed! ret = %d \n", rc);
            return rc;
        }
        if (sscale != 1.0f || sbias != 0.0f) {
            CONVERT_LOGE(kFn, "Not support scale with src matrix! \n");
            return ZVOP_EFAIL;
        }
        if (!ps || !pd) {
            CONVERT_LOGE(kFn, "pair %u has no CPU memory\n", i);
            note(ZVOP_EFAIL);
            continue;
        }
        const int sb = static_cast<int>(ZVOP_MATRIX_TYPE_BASE(ts));
        const int db = static_cast<int>(ZVOP_MATRIX_TYPE_BASE(td));
        if (dscale == 1.0f && dbias == 0.0f) {
            if ((ts & 8u) || (td & 8u)) {
                CONVERT_LOGE(kFn, "invalid src data type: %d or dst data type %d.\n", sb, db);
                note(ZVOP_ENOTSERVED);
                continue;
            }
            // 2^(Qd - Qs), exact for every difference of the 8-bit Q fields.
            const float factor =
                std::ldexp(1.0f, ZVOP_MATRIX_TYPE_QVAL(td) - ZVOP_MATRIX_TYPE_QVAL(ts));
            note(data_type_convert_srcp_dstp(src[i], sb, dst[i], db, factor));
        } else {
            if ((ts & 8u) || (td & 8u)) {
                CONVERT_LOGE(kFn, "invalid src data type: %d or dst data type %d. \n", sb, db);
                note(ZVOP_ENOTSERVED);
                continue;
            }
            note(data_type_convert_srcp_dstp_ext(src[i], sb, dst[i], db, dscale, dbias));
        }
    }
    return result;
}

int ZVIVS_Convert_RegisterUnitOps() {
    static const AlgUnitOps rows = [] {
        AlgUnitOps ops;
        ops.DataTypeConvert = &DataTypeConvert_c;
        return ops;
    }();
    return AlgUtils_MergeUnitOps(kAccUnitC, &rows);
}
