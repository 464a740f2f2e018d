// Element-wise arithmetic of the portable unit: sums, differences, products, quotients, bitwise
// operations, absolute value with type conversion and multiply-accumulate, one row loop per mode
// and type with the mode chosen outside the loops.
#define KV_SOURCE_NAME "src/algutils/acc_unit/c/Arithmetic_c"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/KernelCommon.h"
#include "plugins/common/kernels/src/KernelRows.h"

namespace {

using kvkern::Plane;

// Applies one arithmetic mode to a batch of matrix pairs, element by element. Arithmetic_c hands
// each pair to onePair, which requests CPU access, describes the matrices as planes and picks the
// element type from the first source. Integer and float types then go to their own mode switch,
// where a small lambda per mode is passed to a row driver; absolute value branches off earlier,
// because its source and destination types may differ. An unsupported mode or type is logged and
// returned as ZVOP_EPARAM without touching the pixels.
template <typename T>
constexpr int64_t kMin = static_cast<int64_t>(std::numeric_limits<T>::min());
// Both limits are held as int64_t, which represents the range of every integer type used here,
// signed or unsigned.
template <typename T>
constexpr int64_t kMax = static_cast<int64_t>(std::numeric_limits<T>::max());

// W must be able to hold both limits of T, and v must already be exact in W. For uint8_t, 300
// becomes 255 and -5 becomes 0.
template <typename T, typename W>
inline T clampInt(W v) {
    constexpr W lo = static_cast<W>(kMin<T>), hi = static_cast<W>(kMax<T>);
    return static_cast<T>(v < lo ? lo : (v > hi ? hi : v));
}

// Float to integer toward zero, saturated to T; NaN gives 0.
template <typename T>
inline T truncSat(float v) {
    // NaN has to go first: it compares false with both limits and would reach the integer cast,
    // which is undefined for it.
    if (std::isnan(v)) return 0;
    // Double holds the 32-bit limits exactly, while 2147483647 as a float would round up to 2^31.
    const double d = v;
    if (d <= static_cast<double>(kMin<T>)) return static_cast<T>(kMin<T>);
    if (d >= static_cast<double>(kMax<T>)) return static_cast<T>(kMax<T>);
    // Here d lies strictly between the limits, so the cast is in range and just drops the
    // fraction: 254.9 gives 254 and -3.7 gives -3.
    return static_cast<T>(static_cast<int64_t>(d));
}

// Halves away from zero; the quotient is stored without clamping (it wraps like a narrowing
// store); a zero divisor stores 0.
template <typename T>
inline T divRound(T a, T b) {
    if (b == 0) return 0;
    // 8- and 16-bit operands are exact in float; 32-bit ones beyond 2^24 are rounded before the
    // division.
    const float q = static_cast<float>(a) / static_cast<float>(b);
    // 7 / 2 = 3.5 becomes 4 and -7 / 2 becomes -4. For int16_t, -32768 / -1 = 32768 is stored as
    // -32768.
    const float r = std::round(q);
    return static_cast<T>(static_cast<int64_t>(r));
}

// Runs op over a.rows rows and cols elements; b and d must cover that area, as their own sizes are
// not consulted. cols is a parameter because two-channel bytes pass twice a.cols. Each lambda is
// its own type, so each mode gets its own loop with op open to inlining. d may be the same plane
// as a or b, since an element is read before it is written.
template <typename T, typename Op>
KV_ROW_CLONES void binaryRows(const Plane& a, const Plane& b, const Plane& d, int cols, Op op) {
    for (int y = 0; y < a.rows; ++y) {
        const T* pa = a.row<T>(y);
        const T* pb = b.row<T>(y);
        T* pd = d.row<T>(y);
        for (int x = 0; x < cols; ++x) pd[x] = op(pa[x], pb[x]);
    }
}

// Like binaryRows, but op also receives the destination's old value, so d must hold valid data on
// entry.
template <typename T, typename Op>
KV_ROW_CLONES void ternaryRows(const Plane& a, const Plane& b, const Plane& d, int cols, Op op) {
    for (int y = 0; y < a.rows; ++y) {
        const T* pa = a.row<T>(y);
        const T* pb = b.row<T>(y);
        T* pd = d.row<T>(y);
        for (int x = 0; x < cols; ++x) pd[x] = op(pa[x], pb[x], pd[x]);
    }
}

// Takes no second source, which lets the bitwise NOT run when src2 is absent.
template <typename T, typename Op>
KV_ROW_CLONES void unaryRows(const Plane& a, const Plane& d, int cols, Op op) {
    for (int y = 0; y < a.rows; ++y) {
        const T* pa = a.row<T>(y);
        T* pd = d.row<T>(y);
        for (int x = 0; x < cols; ++x) pd[x] = op(pa[x]);
    }
}

// Chooses the name that prefixes log messages. Type 16 shares the u8 name because it runs through
// the byte routine. The default stands for 32F: onePair refuses higher types, 16 aside, before
// calling this.
const char* routineName(int type) {
    switch (type) {
        case ZVOP_MATRIX_8U:
        case 16:
            return "arithmetic_operation_u8";
        case ZVOP_MATRIX_8S:
            return "arithmetic_operation_s8";
        case ZVOP_MATRIX_16U:
            return "arithmetic_operation_u16";
        case ZVOP_MATRIX_16S:
            return "arithmetic_operation_s16";
        case ZVOP_MATRIX_32S:
            return "arithmetic_operation_s32";
        default:
            return "arithmetic_operation_f32";
    }
}

// The integer routines (8U and 8UC2 as bytes, 8S, 16U, 16S, 32S).
template <typename T>
int integerOperation(const char* fn, uint32_t mode, const Plane& a, const Plane& b, const Plane& d,
                     int cols, float alpha, float beta) {
    // 8-bit elements have no multiply or divide; those cases break out to the error at the end.
    constexpr bool is8 = sizeof(T) == 1;
    // Sums and differences of 8- and 16-bit values are exact in 32 bits, which keeps the row loops
    // in the vectoriser's reach.
    using Wide = typename std::conditional<(sizeof(T) < 4), int32_t, int64_t>::type;
    // Modes not handled in this block fall through to the general switch, whose add, subtract and
    // absolute difference cases therefore run for signed types only.
    if constexpr (std::is_unsigned<T>::value) {
        // Unsigned saturation in the element width: a wrapped sum below an operand overflowed,
        // a wrapped difference above the minuend went below 0. Same values, no widening.
        switch (mode) {
            case ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ADD:
                binaryRows<T>(a, b, d, cols, [](T p, T q) {
                    // For uint8_t, 200 + 100 = 300 wraps to 44, which is below 200, so 255 is
                    // stored. The sum can wrap at most once, so this test catches every overflow.
                    const T r = static_cast<T>(p + q);
                    return r < p ? std::numeric_limits<T>::max() : r;
                });
                return 0;
            case ZVIVS_ALG_UTILS_ARITHMETIC_MODE_SUBTRACT:
                binaryRows<T>(a, b, d, cols, [](T p, T q) {
                    // 10 - 20 wraps to 246, which is above 10, so 0 is stored.
                    const T r = static_cast<T>(p - q);
                    return r > p ? static_cast<T>(0) : r;
                });
                return 0;
            case ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ABS_DIFF:
                binaryRows<T>(a, b, d, cols, [](T p, T q) {
                    // Taking the smaller from the larger cannot go below 0, so no clamp is needed.
                    return static_cast<T>((p > q ? p : q) - (p > q ? q : p));
                });
                return 0;
            default:
                break;
        }
    }
    switch (mode) {
        case ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ADD:
            // The widened sum cannot overflow before the clamp: for int8_t, 100 + 100 = 200 is
            // held exactly and stored as 127.
            binaryRows<T>(a, b, d, cols,
                          [](T p, T q) { return clampInt<T>(static_cast<Wide>(p) + q); });
            return 0;
        case ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ADD_WEIGHTED:
            binaryRows<T>(a, b, d, cols, [alpha, beta](T p, T q) {
                const float t = beta * static_cast<float>(q);
                // The fused step rounds once, after the addition. The fraction is then cut, not
                // rounded: weights of 0.5 on 100 and 101 give 100.5, stored as 100.
                const float r = std::fma(alpha, static_cast<float>(p), t);
                // Truncated to 32 bits (64 for 32S, whose range the float then exceeds only at
                // 2^31, where both saturate alike), then clamped.
                return clampInt<T>(truncSat<int32_t>(r));
            });
            return 0;
        case ZVIVS_ALG_UTILS_ARITHMETIC_MODE_SUBTRACT:
            binaryRows<T>(a, b, d, cols,
                          [](T p, T q) { return clampInt<T>(static_cast<Wide>(p) - q); });
            return 0;
        case ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ABS_DIFF:
            binaryRows<T>(a, b, d, cols, [](T p, T q) {
                // The widened difference can be negated without overflow. For int8_t, -128 - 127 =
                // -255 becomes 255 and is clamped to 127.
                const Wide v = static_cast<Wide>(p) - q;
                return clampInt<T>(v < 0 ? -v : v);
            });
            return 0;
        case ZVIVS_ALG_UTILS_ARITHMETIC_MODE_MULTIPLY:
            if (is8) break;
            binaryRows<T>(a, b, d, cols, [](T p, T q) {
                // 64 bits are needed even for 16-bit data: 65535 * 65535 = 4294836225 exceeds
                // int32_t. A product of two 32-bit values fits as well.
                return clampInt<T>(static_cast<int64_t>(p) * static_cast<int64_t>(q));
            });
            return 0;
        case ZVIVS_ALG_UTILS_ARITHMETIC_MODE_DIVIDE:
            if (is8) break;
            binaryRows<T>(a, b, d, cols, [](T p, T q) { return divRound<T>(p, q); });
            return 0;
        case ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITAND:
            binaryRows<T>(a, b, d, cols, [](T p, T q) { return static_cast<T>(p & q); });
            return 0;
        case ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITOR:
            binaryRows<T>(a, b, d, cols, [](T p, T q) { return static_cast<T>(p | q); });
            return 0;
        case ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITXOR:
            binaryRows<T>(a, b, d, cols, [](T p, T q) { return static_cast<T>(p ^ q); });
            return 0;
        case ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITNOT:
            // ~ promotes a byte to int and sets the high bits, so the cast keeps only the
            // element's own: 0x0F becomes 0xF0.
            unaryRows<T>(a, d, cols, [](T p) { return static_cast<T>(~p); });
            return 0;
        case ZVIVS_ALG_UTILS_ARITHMETIC_MODE_MULTIPLY_ACCUMULATE:
            // Computes alpha * p * q + beta * old. With both factors 1, 10 * 20 + 100 = 300 is
            // stored as 255 in uint8_t. Unlike plain multiplication, this mode also serves 8-bit
            // data.
            ternaryRows<T>(a, b, d, cols, [alpha, beta](T p, T q, T old) {
                const float s = alpha * static_cast<float>(p);
                const float t = beta * static_cast<float>(old);
                float r = std::fma(s, static_cast<float>(q), t);
                // 32S clamps to [-2^31, 2^31] and then saturates; the others to their range.
                const float hi = sizeof(T) == 4 ? 2147483648.0f : static_cast<float>(kMax<T>);
                const float lo = static_cast<float>(kMin<T>);
                // NaN passes through this clamp unchanged, and truncSat turns it into 0.
                r = r < lo ? lo : (r > hi ? hi : r);
                return truncSat<T>(r);
            });
            return 0;
        default:
            break;
    }
    // Reached by unknown modes and by 8-bit multiply or divide; no row loop has run, so d is
    // unchanged.
    KERN_LOGE(fn, "mode = %d is not supported.\n", static_cast<int>(mode));
    return ZVOP_EPARAM;
}

// Results are stored as computed, with no clamping, so overflow gives infinity and NaN propagates.
// The bitwise modes are refused, each with its own message.
int floatOperation(uint32_t mode, const Plane& a, const Plane& b, const Plane& d, int cols,
                   float alpha, float beta) {
    const char* fn = "arithmetic_operation_f32";
    switch (mode) {
        case ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ADD:
            binaryRows<float>(a, b, d, cols, [](float p, float q) { return p + q; });
            return 0;
        case ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ADD_WEIGHTED:
            binaryRows<float>(a, b, d, cols, [alpha, beta](float p, float q) {
                return std::fma(alpha, p, beta * q);
            });
            return 0;
        case ZVIVS_ALG_UTILS_ARITHMETIC_MODE_SUBTRACT:
            binaryRows<float>(a, b, d, cols, [](float p, float q) { return p - q; });
            return 0;
        case ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ABS_DIFF:
            binaryRows<float>(a, b, d, cols, [](float p, float q) { return std::fabs(p - q); });
            return 0;
        case ZVIVS_ALG_UTILS_ARITHMETIC_MODE_MULTIPLY:
            binaryRows<float>(a, b, d, cols, [](float p, float q) { return p * q; });
            return 0;
        case ZVIVS_ALG_UTILS_ARITHMETIC_MODE_DIVIDE:
            // Follows floating-point rules, not the integer routine's zero: 1 / 0 gives infinity
            // and 0 / 0 gives NaN.
            binaryRows<float>(a, b, d, cols, [](float p, float q) { return p / q; });
            return 0;
        case ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITAND:
            KERN_LOGE(fn,
                      "data_type = ZVOP_MATRIX_32F && mode = "
                      "ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITAND is not supported.\n");
            return ZVOP_EPARAM;
        case ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITOR:
            KERN_LOGE(fn,
                      "data_type = ZVOP_MATRIX_32F && mode = "
                      "ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITOR is not supported.\n");
            return ZVOP_EPARAM;
        case ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITXOR:
            KERN_LOGE(fn,
                      "data_type = ZVOP_MATRIX_32F && mode = "
                      "ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITXOR is not supported.\n");
            return ZVOP_EPARAM;
        case ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITNOT:
            KERN_LOGE(fn,
                      "data_type = ZVOP_MATRIX_32F && mode = "
                      "ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITNOT is not supported.\n");
            return ZVOP_EPARAM;
        case ZVIVS_ALG_UTILS_ARITHMETIC_MODE_MULTIPLY_ACCUMULATE:
            ternaryRows<float>(a, b, d, cols, [alpha, beta](float p, float q, float old) {
                return std::fma(alpha * p, q, beta * old);
            });
            return 0;
        default:
            KERN_LOGE(fn, "mode = %d is not supported.\n", static_cast<int>(mode));
            return ZVOP_EPARAM;
    }
}

// ---- Mode 10: |a| converted to the destination type, saturating at the destination's maximum.

// The exact magnitude of an integer source, or of a float one.
template <typename S>
inline double magnitude(S v) {
    // Double is exact for every 32-bit integer and also holds |-2147483648| = 2147483648, which
    // int32_t cannot.
    return std::fabs(static_cast<double>(v));
}

template <typename D>
inline D fromMagnitude(double m) {
    // A float destination turns infinity into the largest finite float, while NaN fails the
    // comparison and is stored as NaN.
    if constexpr (std::is_floating_point<D>::value) {
        const double top = std::numeric_limits<float>::max();
        return static_cast<D>(m > top ? top : m);
    } else {
        // m is never negative, so only NaN and the upper limit need handling. An int16_t -200
        // going to int8_t gives 200 and is stored as 127.
        if (std::isnan(m)) return 0;
        // 32S keeps a ceiling of 2^31 before its saturating conversion; either way the result is
        // the destination's maximum from there on.
        if (m >= static_cast<double>(kMax<D>)) return static_cast<D>(kMax<D>);
        return static_cast<D>(static_cast<int64_t>(m));
    }
}

// Source and destination have separate element types, and each row pointer comes from its own
// plane, so the strides may differ. d must cover a.rows by a.cols elements.
template <typename S, typename D>
void absRows(const Plane& a, const Plane& d) {
    for (int y = 0; y < a.rows; ++y) {
        const S* pa = a.row<S>(y);
        D* pd = d.row<D>(y);
        for (int x = 0; x < a.cols; ++x) {
            if constexpr (std::is_floating_point<S>::value) {
                // Float sources: the magnitude is taken in single precision.
                const float m = std::fabs(static_cast<float>(pa[x]));
                pd[x] = fromMagnitude<D>(static_cast<double>(m));
            } else {
                pd[x] = fromMagnitude<D>(magnitude(pa[x]));
            }
        }
    }
}

// Second half of a double dispatch: absConvert has fixed the source type S, and this switch picks
// the destination, giving one loop for each pair of types.
template <typename S>
int absToDst(const Plane& a, const Plane& d) {
    switch (d.type) {
        case ZVOP_MATRIX_8U:
            absRows<S, uint8_t>(a, d);
            return 0;
        case ZVOP_MATRIX_8S:
            absRows<S, int8_t>(a, d);
            return 0;
        case ZVOP_MATRIX_16U:
            absRows<S, uint16_t>(a, d);
            return 0;
        case ZVOP_MATRIX_16S:
            absRows<S, int16_t>(a, d);
            return 0;
        case ZVOP_MATRIX_32S:
            absRows<S, int32_t>(a, d);
            return 0;
        case ZVOP_MATRIX_32F:
            absRows<S, float>(a, d);
            return 0;
        default:
            return ZVOP_EPARAM;
    }
}

// The range test relies on the type numbers from 8U to 32F being contiguous. A new value between
// them would pass here and be read as float by the default case in absConvert.
bool servedType(int t) {
    return t >= ZVOP_MATRIX_8U && t <= ZVOP_MATRIX_32F;
}

int absConvert(const Plane& a, const Plane& d) {
    if (!servedType(a.type) || !servedType(d.type)) {
        // Names the source type if that one is unsupported, otherwise the destination's.
        KERN_LOGE("Arithmetic", "data_type = %d is not supported.\n",
                  servedType(a.type) ? d.type : a.type);
        return ZVOP_EPARAM;
    }
    switch (a.type) {
        case ZVOP_MATRIX_8U:
            return absToDst<uint8_t>(a, d);
        case ZVOP_MATRIX_8S:
            return absToDst<int8_t>(a, d);
        case ZVOP_MATRIX_16U:
            return absToDst<uint16_t>(a, d);
        case ZVOP_MATRIX_16S:
            return absToDst<int16_t>(a, d);
        case ZVOP_MATRIX_32S:
            return absToDst<int32_t>(a, d);
        default:
            return absToDst<float>(a, d);
    }
}

// Handles one pair in a fixed order: access requests, planes, the absolute value shortcut, type
// checks, then the routine for the element type. The return value is 0 or the error that
// Arithmetic_c passes on.
int onePair(zvop_matrix_t s1, zvop_matrix_t s2, zvop_matrix_t dm,
            const zvivs_alg_utils_arithmetic_param_tag* ctrl) {
    const uint32_t mode = ctrl->mode;
    const bool unary = mode == ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITNOT ||
                       mode == ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ABS;
    ZVOP_Matrix_Read(s1);
    if (!unary && s2) ZVOP_Matrix_Read(s2);
    // Multiply-accumulate reads the old destination values, so they must be requested too; the
    // other modes only write.
    if (mode == ZVIVS_ALG_UTILS_ARITHMETIC_MODE_MULTIPLY_ACCUMULATE)
        ZVOP_Matrix_ReadWrite(dm);
    else
        ZVOP_Matrix_Write(dm);
    Plane a = kvkern::planeOf(s1);
    Plane d = kvkern::planeOf(dm);
    // Stays default-constructed when the mode is unary or src2 is missing; the b.data check
    // further down turns the missing case into an error.
    Plane b;
    if (!unary && s2) b = kvkern::planeOf(s2);
    // Leaves before the checks on a.type, because absConvert validates both types itself. From
    // here on a.type alone decides how all three planes are read, so src2 and dst must share it.
    if (mode == ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ABS) return absConvert(a, d);

    int cols = a.cols;
    // The doubled count makes 960 two-channel pixels run as 1920 bytes, which is valid because the
    // byte operations treat each channel independently.
    if (a.type == 16) {
        // Two-channel bytes are walked as single bytes.
        cols *= 2;
        a.step = ZVOP_Matrix_Step(s1);
        d.step = ZVOP_Matrix_Step(dm);
        if (s2) b.step = ZVOP_Matrix_Step(s2);
    } else if (a.type > ZVOP_MATRIX_32F) {
        KERN_LOGE("Arithmetic", "data_type = %d is not supported.\n", a.type);
        return ZVOP_EPARAM;
    }
    const char* fn = routineName(a.type);
    // Bitwise NOT is exempt, since it has no second source to check.
    if (!unary) {
        if (!a.data) {
            KERN_LOGE(fn, "check parameter \"%s\" failed!\n", "src_1 != NULL");
            return ZVOP_EPARAM;
        }
        if (!b.data) {
            KERN_LOGE(fn, "check parameter \"%s\" failed!\n", "src_2 != NULL");
            return ZVOP_EPARAM;
        }
    }
    const float alpha = ctrl->alpha, beta = ctrl->beta;
    switch (a.type) {
        case ZVOP_MATRIX_8U:
        case 16:
            return integerOperation<uint8_t>(fn, mode, a, b, d, cols, alpha, beta);
        case ZVOP_MATRIX_8S:
            return integerOperation<int8_t>(fn, mode, a, b, d, cols, alpha, beta);
        case ZVOP_MATRIX_16U:
            return integerOperation<uint16_t>(fn, mode, a, b, d, cols, alpha, beta);
        case ZVOP_MATRIX_16S:
            return integerOperation<int16_t>(fn, mode, a, b, d, cols, alpha, beta);
        case ZVOP_MATRIX_32S:
            return integerOperation<int32_t>(fn, mode, a, b, d, cols, alpha, beta);
        case ZVOP_MATRIX_32F:
            return floatOperation(mode, a, b, d, cols, alpha, beta);
        default:
            KERN_LOGE("Arithmetic", "data_type = %d is not supported.\n", a.type);
            return ZVOP_EPARAM;
    }
}

}  // namespace

// Every pair is computed; a pair that fails leaves its destination unwritten, and the call reports
// the first failure even when later pairs succeed, so that the framework does not take a partly
// done call for a finished one.
int Arithmetic_c(IAlgUtils*, zvop_matrix_t* src1, zvop_matrix_t* src2, uint32_t num,
                 zvop_matrix_t* dst, const zvivs_alg_utils_arithmetic_param_tag* ctrl) {
    int status = 0;
    for (uint32_t i = 0; i < num; ++i) {
        // src2 may be a null array, as the unary modes do not need it; a mode with two sources
        // then fails inside onePair for each pair.
        const int rc = onePair(src1[i], src2 ? src2[i] : nullptr, dst[i], ctrl);
        // Only the first error is kept: results 0, error, 0 still return the error.
        if (rc != 0 && status == 0) status = rc;
    }
    return status;
}

// Fills the Arithmetic slot of the operator table, through which the otherwise unreferenced entry
// point above is reached.
void kvkern::addArithmeticRows(AlgUnitOps& ops) {
    ops.Arithmetic = &Arithmetic_c;
}
