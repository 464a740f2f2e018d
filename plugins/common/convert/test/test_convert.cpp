// The portable conversion against a model written from the rule tables: all 64 pairs on both roads
// and in both walks, with the values at every bound; then the entry's decisions and the cases the
// rules single out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "plugins/common/convert/DataTypeConvert_c.h"
#include "plugins/common/convert/test/HalfOracle.h"
#include "plugins/common/data/AlgUtilsPlatform.h"
#include "plugins/common/data/InferenceUtils.h"
#include "plugins/common/data/SyncMatrix.h"
#include "plugins/common/data/test/LogCapture.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_matrix.h"

namespace {

// Both tables are indexed by the base code, the low four bits of a type word, so their order has
// to follow the codes 0 to 7. Codes 0 to 4 are the integers, which is what tests such as D <= 4
// rely on.
const char* const kBaseName[8] = {"U8", "S8", "U16", "S16", "S32", "F32", "F64", "F16"};
const int kSize[8] = {1, 1, 2, 2, 4, 4, 8, 2};

// Packs the base code into the low bits, channels - 1 from bit 4 and Q as eight bits from bit 12:
// typeOf(0, 3, 1) is 0x1020. The mask keeps a negative Q inside its field, so -100 is stored as
// 0x9C. With one channel and Q 0 the word equals the bare base code, which is why the cases below
// can write 0 or 5 as a whole type.
uint32_t typeOf(int base, int channels, int q) {
    return static_cast<uint32_t>(base) | (static_cast<uint32_t>(channels - 1) << 4) |
           ((static_cast<uint32_t>(q) & 0xFFu) << 12);
}

// A portable-only operator handle (platform type 0).
struct Handle {
    // The config is a member, not a local of the constructor, so the structure whose address goes
    // into prm lives as long as the handle does. Creation is checked with EXPECT because the
    // ASSERT macros return and cannot be used in a constructor.
    Handle() {
        cfg.byte_size = sizeof cfg;
        ZVIVS_ALG_Utils_CreatePrm prm{};
        prm.platform_config = &cfg;
        EXPECT_EQ(ZVIVS_ALG_Utils_Create(&h, &prm), 0);
    }
    ~Handle() { ZVIVS_ALG_Utils_Destroy(h); }
    zvivs_platform_config_t cfg{};
    ZVIVS_ALG_UTILS_HANDLE h = nullptr;
};

// An owned n-dimensional matrix with the given byte steps (dense when empty), filled with 0xA5.
class Mat {
public:
    // Steps are in bytes, outermost dimension first. When ptr is given the matrix lies over memory
    // that belongs to another Mat, which must be declared earlier so that it is destroyed later.
    Mat(const std::vector<int32_t>& sizes, uint32_t type, const std::vector<int32_t>& steps = {},
        void* ptr = nullptr) {
        EXPECT_EQ(
            ZVOP_Matrix_Create2(&m_m, static_cast<int32_t>(sizes.size()), sizes.data(),
                                steps.empty() ? nullptr : steps.data(), type, ptr, nullptr, 4),
            0);
        ZVOP_Matrix_Write(m_m);
        const int32_t* st = ZVOP_Matrix_Steps(m_m);
        // The outermost step times the outermost extent covers the whole block with its padding.
        // Two planes with a step of four rows give eight rows, even if only three rows of each
        // plane hold elements, so the padding checks can look at all of it.
        m_bytes = static_cast<size_t>(st[0]) * static_cast<size_t>(sizes[0]);
        // Memory passed in keeps its contents: the tests of overlapping matrices put values there
        // that the conversion is to read.
        if (!ptr) std::memset(bytes(), 0xA5, m_bytes);
    }
    ~Mat() { ZVOP_Matrix_Destroy(m_m); }
    // A copy would destroy the same matrix handle a second time in its destructor.
    Mat(const Mat&) = delete;
    Mat& operator=(const Mat&) = delete;
    zvop_matrix_t get() const { return m_m; }
    // The conversion takes arrays of handles, so the address of the single member serves as an
    // array of length one.
    zvop_matrix_t* ref() { return &m_m; }
    // The ReadWrite call comes before the pointer is fetched, and both are repeated at each use. A
    // test that must leave the CPU side out of a matrix therefore has to avoid this method.
    uint8_t* bytes() const {
        ZVOP_Matrix_ReadWrite(m_m);
        return static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(m_m, nullptr));
    }
    size_t size() const { return m_bytes; }
    // Writes straight into the matrix record. On a destination this selects the scale-and-bias
    // road; on the source of a pair that is not skipped it makes the entry refuse the call.
    void setScaleBias(float s, float b) {
        syncMatrixOf(m_m)->scale = s;
        syncMatrixOf(m_m)->bias = b;
    }

private:
    zvop_matrix_t m_m = nullptr;
    size_t m_bytes = 0;
};

// ---- The model: what the rule tables store for one component.

enum Kind { kCopyAcc, kSameArr, kFactorOneAcc, kFactorOneArr, kFactorAcc, kFactorArr, kScaleBias };

// One source component: its base code and its raw pattern in the low bytes of bits. The readers
// below interpret that pattern, and each one is meaningful only for its own base, so callers check
// base first. Keeping the pattern lets the copy rules return it without any floating-point step.
struct Src {
    int base;
    uint64_t bits;
    // The narrowing casts cut the pattern to its width and extend its sign: 0xFB is 251 for base 0
    // and -5 for base 1. Codes above 3 all end in the 32-bit default, so this must only be asked
    // for integer bases.
    int64_t integer() const {
        switch (base) {
            case 0:
                return static_cast<uint8_t>(bits);
            case 1:
                return static_cast<int8_t>(bits);
            case 2:
                return static_cast<uint16_t>(bits);
            case 3:
                return static_cast<int16_t>(bits);
            default:
                return static_cast<int32_t>(bits);
        }
    }
    float f32() const {
        float v;
        const uint32_t b = static_cast<uint32_t>(bits);
        std::memcpy(&v, &b, 4);
        return v;
    }
    double f64() const {
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    float f16() const {
        const uint16_t p = static_cast<uint16_t>(bits);
        // NaNs are handled before halfValue, which returns infinity for every pattern with a full
        // exponent. The ten fraction bits move to the top of the single's fraction, so sign and
        // payload survive: 0x7D01 becomes 0x7FA02000, and oracleToHalf turns that back into
        // 0x7D01.
        if (kvconvtest::isNanHalf(p)) {
            const uint32_t b = (static_cast<uint32_t>(p & 0x8000u) << 16) | 0x7F800000u |
                               (static_cast<uint32_t>(p & 0x3FFu) << 13);
            float v;
            std::memcpy(&v, &b, 4);
            return v;
        }
        // Every finite half value fits a single exactly, so this cast does not round.
        return static_cast<float>(kvconvtest::halfValue(p));
    }
    // The single-precision value the rules compute with (an S32 rounded, an F64 rounded).
    float single() const {
        // An S32 beyond 24 significant bits is rounded here: 16777217 becomes 16777216. The 8-bit
        // and 16-bit integers are exact.
        if (base <= 4) return static_cast<float>(integer());
        if (base == 5) return f32();
        // This first rounding is visible in later results: 0.49999999999999994 becomes 0.5, which
        // then rounds to 1 in an integer destination, and 1.0e300 becomes infinity.
        if (base == 6) return static_cast<float>(f64());
        return f16();
    }
};

// A working value: single precision (kept as a float, so that NaN payloads survive) or double.
struct Work {
    Work(float v) : s(v), v(v), dbl(false) {}
    // The unnamed bool only selects this overload; its value is not read. Leaving it out would
    // still compile, because a lone double converts to float and would silently lose its extra
    // precision.
    Work(double v, bool) : s(static_cast<float>(v)), v(v), dbl(true) {}
    float s;
    double v;
    // Tells storeValue which of the two members carries the result: for an F64 destination v is
    // stored if this is set, otherwise s is widened.
    bool dbl;
};

// Bounds by integer base code, 0 to 4 only. They are doubles because 2147483647 has no exact
// single: as a float it would become 2147483648.
const double kLo[5] = {0, -128, 0, -32768, -2147483648.0};
const double kHi[5] = {255, 127, 65535, 32767, 2147483647.0};

// Results are compared as patterns in a uint64_t with the unused upper bytes zero. Comparing
// floats instead would make a NaN differ from itself and -0.0 equal to 0.0.
uint64_t bitsOfFloat(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}
uint64_t bitsOfDouble(double v) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
}

uint64_t maskOf(int base) {
    // The eight-byte case stands apart because shifting a 64-bit value by 64 is undefined. For a
    // two-byte base the shift gives 0xFFFF.
    return kSize[base] == 8 ? ~0ull : ((1ull << (8 * kSize[base])) - 1);
}

uint64_t intBits(int D, int64_t v) {
    // Cuts the sign extension off, so that -5 for S8 is 0xFB, the same form readBits returns.
    return static_cast<uint64_t>(v) & maskOf(D);
}

// Stores a working value into destination base D. Integers take NaN as 0, saturate at their bounds
// and then round or truncate; floating destinations ignore round and take the single or the
// double.
uint64_t storeValue(int D, Work w, bool round) {
    if (D <= 4) {
        const double v = w.v;
        // Must come first: every comparison with NaN is false, so it would pass both bounds and
        // reach an integer conversion that is undefined for it.
        if (std::isnan(v)) return 0;
        // Saturating before rounding is enough, since the bounds are whole numbers and a value
        // between them cannot round past them. For U8, -0.7 already falls below 0 here and gives
        // 0.
        if (v < kLo[D]) return intBits(D, static_cast<int64_t>(kLo[D]));
        // For S32 a double can lie between 2147483647 and 2^31, such as 2147483647.4, and has to
        // saturate. A single cannot: the largest one below 2^31 is 2147483520, so testing it
        // against 2^31 is exact.
        const bool over = D == 4 ? (w.dbl ? v > 2147483647.0 : v >= 2147483648.0) : v > kHi[D];
        if (over) return intBits(D, static_cast<int64_t>(kHi[D]));
        // std::round takes ties away from zero, so 2.5 gives 3 and -2.5 gives -3; truncation gives
        // 2 and -2.
        const double r = round ? std::round(v) : std::trunc(v);
        return intBits(D, static_cast<int64_t>(r));
    }
    const float single = w.s;
    if (D == 5) return bitsOfFloat(single);
    // A single is widened as it stands, so 0.1 that went through single precision is stored as
    // 0.10000000149011612. Only a double working value keeps its full precision.
    if (D == 6) return bitsOfDouble(w.dbl ? w.v : static_cast<double>(single));
    // F16 is made from the single even if the work was done in double, so an F64 source rounds
    // twice. 1 + 2^-11 - 2^-40 first becomes 1 + 2^-11, a tie between two halves, and then goes
    // away from zero to 0x3C01; one direct rounding would give 0x3C00.
    return kvconvtest::oracleToHalf(single);
}

// Saturates in integers, for the pairs that need no floating-point step: 200 to S8 gives 127, -5
// to U16 gives 0.
int64_t clampTo(int D, int64_t x) {
    const int64_t lo = static_cast<int64_t>(kLo[D]), hi = static_cast<int64_t>(kHi[D]);
    return x < lo ? lo : (x > hi ? hi : x);
}

// Gives the destination pattern for one component. The Kind names the rule: Acc stands for the
// accessor walk of several channels, Arr for the array walk of one channel. f is the power-of-two
// factor, inv the reciprocal of the scale and b the bias; each Kind reads only the ones it needs.
uint64_t model(const Src& x, int D, Kind k, float f, float inv, float b) {
    const int S = x.base;
    const Work single(x.single());
    switch (k) {
        case kCopyAcc:
            return x.bits;
        case kSameArr:
            // Even between equal type words the array walk passes S32 and F64 through single
            // precision. 2147483647 rounds up to 2^31 on the way and is brought back by
            // saturation, while 16777217 comes out as 16777216.
            if (S == 4) return storeValue(4, single, false);
            if (S == 6) return bitsOfDouble(static_cast<double>(x.single()));
            // Widening and narrowing again returns the same half pattern, NaN payloads and -0.0
            // included, so this equals a copy although it goes through the oracle.
            if (S == 7) return kvconvtest::oracleToHalf(x.f16());
            return x.bits;
        case kFactorOneAcc:
        case kFactorOneArr: {
            const bool acc = k == kFactorOneAcc;
            // These pairs stay in integer arithmetic in both walks. S32 belongs here only with an
            // 8-bit or 16-bit destination; towards S32 and the floating types its result depends
            // on the walk and is settled below.
            if (S <= 3 || (S == 4 && D <= 3)) {
                if (D <= 4) return intBits(D, clampTo(D, x.integer()));
                // D is a floating base here and the source has at most 16 bits, so the value is
                // exact until storeValue narrows it. U16 65535 to F16 becomes infinity, because
                // everything from 65520 up does.
                return storeValue(D, Work(static_cast<double>(x.integer()), true), true);
            }
            if (S == 4) {
                // The accessor walk keeps all 32 bits and the array walk rounds through single.
                // The F64 destination on the next line splits the same way: 16777217 is exact with
                // several channels and becomes 16777216 with one.
                if (D == 4) return acc ? x.bits : storeValue(4, single, false);
                if (D == 6 && acc) return bitsOfDouble(static_cast<double>(x.integer()));
                return storeValue(D, single, true);
            }
            if (S == 5) return D == 5 ? x.bits : storeValue(D, single, true);
            if (S == 6) {
                // The array walk narrows F64 to single for every destination, F64 included. The
                // accessor walk works on the full double, so 16777217.0 to S32 gives 16777217
                // there and 16777216 here.
                if (!acc) return storeValue(D, single, true);
                return D == 6 ? x.bits : storeValue(D, Work(x.f64(), true), true);
            }
            if (D == 7) return acc ? x.bits : kvconvtest::oracleToHalf(x.f16());
            return storeValue(D, single, true);
        }
        case kFactorAcc:
        case kFactorArr: {
            const bool acc = k == kFactorAcc;
            if (S == 6) {
                // The product is formed in double in both walks; the array walk narrows only
                // afterwards. The order counts, since narrowing a source of 1.0e39 first would
                // already give infinity, before a factor of 1/4 could bring it back into range.
                const double w = static_cast<double>(f) * x.f64();
                return acc ? storeValue(D, Work(w, true), true)
                           : storeValue(D, Work(static_cast<float>(w)), true);
            }
            const float y = x.single() * f;
            // The array walk truncates for integer sources and rounds for floating ones; the
            // accessor walk rounds for both. U8 3 with a factor of 1/2 is 1.5 and gives 1 with one
            // channel but 2 with three.
            return storeValue(D, Work(y), acc || S >= 5);
        }
        case kScaleBias:
            if (S == 6)
                return storeValue(
                    D,
                    Work(std::fma(x.f64(), static_cast<double>(inv), static_cast<double>(b)), true),
                    true);
            // std::fma rounds once for product and sum together; a separate multiply and add could
            // lose the low bits the worked values ask for. With a scale of 0, inv is infinity: a
            // source of 0 gives NaN and is stored as 0 in an integer, while 7 gives infinity and
            // saturates.
            return storeValue(D, Work(std::fma(x.single(), inv, b)), true);
    }
    return 0;
}

// Source values at the bounds of every destination, per source base, as bit patterns.
std::vector<uint64_t> edgeValues(int S, std::mt19937& rng) {
    // The generator is taken by reference, so each source base continues its sequence and gets
    // other random values than the one before.
    std::vector<uint64_t> v;
    auto f32 = [&](float x) { v.push_back(bitsOfFloat(x)); };
    auto f64 = [&](double x) { v.push_back(bitsOfDouble(x)); };
    // Masks to the width of the source, which lets the lists below give signed values and half
    // patterns as plain integers.
    auto i = [&](int64_t x) { v.push_back(static_cast<uint64_t>(x) & maskOf(S)); };
    switch (S) {
        case 0:
            for (int x : {0, 1, 2, 3, 5, 10, 100, 127, 128, 200, 254, 255}) i(x);
            break;
        case 1:
            for (int x : {-128, -127, -5, -3, -1, 0, 1, 3, 100, 127}) i(x);
            break;
        case 2:
            // 2049 lies midway between the half values 2048 and 2050. 65504 is the largest finite
            // half, and 65519 and 65520 stand on either side of the point where rounding reaches
            // infinity.
            for (int x : {0, 1, 3, 5, 255, 256, 511, 600, 2049, 32767, 32768, 40000, 65504, 65519,
                          65520, 65535})
                i(x);
            break;
        case 3:
            for (int x : {-32768, -32767, -129, -128, -3, -1, 0, 1, 3, 127, 128, 255, 256, 32767})
                i(x);
            break;
        case 4:
            // 16777217 is the first positive integer a single cannot hold. 2147483583 is just
            // below the midpoint of 2147483520 and 2^31, so it rounds down and does not saturate.
            // 24, 40 and 2040 become ties when divided by 16.
            for (int64_t x :
                 {-2147483648LL, -2147483647LL, -16777217LL, -40000LL,     -24LL,
                  -7LL,          -5LL,          -1LL,        0LL,          1LL,
                  24LL,          40LL,          300LL,       2040LL,       6144LL,
                  70000LL,       16777216LL,    16777217LL,  2147483583LL, 2147483647LL})
                i(x);
            break;
        case 5:
            // The fractions ending in .5 tell rounding from truncation, and those next to 127, 255
            // and -128 show whether saturation comes before it. 1 + 2^-11 is a tie between two
            // half values.
            for (float x : {NAN,           INFINITY, -INFINITY, -0.0f,
                            0.0f,          0.5f,     -0.5f,     1.5f,
                            2.5f,          -2.5f,    2.9f,      -0.7f,
                            3.3f,          127.5f,   127.6f,    -128.5f,
                            -129.0f,       254.5f,   255.4f,    255.5f,
                            300.5f,        65504.0f, 65519.99f, 65520.0f,
                            -40000.0f,     3.0e9f,   -3.0e9f,   2147483520.0f,
                            2147483648.0f, 1.0e-10f, -1.0e-10f, 1.0f + std::ldexp(1.0f, -11),
                            524288.0f,     -0.0001f, 1.0e-40f})
                f32(x);
            // Added as a pattern instead of through f32, so that passing it as a float cannot set
            // its quiet bit.
            v.push_back(0x7F800001u);  // a signalling NaN
            break;
        case 6:
            // Besides the bounds, this holds doubles whose result changes if they go through a
            // single first: 0.49999999999999994, 16777217.0 and the last entry, just below a tie
            // between two half values.
            for (double x : {static_cast<double>(NAN),
                             static_cast<double>(INFINITY),
                             -static_cast<double>(INFINITY),
                             -0.0,
                             0.1,
                             0.5,
                             -0.5,
                             2.5,
                             254.5,
                             255.4,
                             -127.5,
                             -128.5,
                             -200.0,
                             127.5,
                             -40000.0,
                             16777217.0,
                             0.49999999999999994,
                             2147483647.4,
                             2147483646.6,
                             -2147483648.4,
                             3.0e9,
                             -3.0e9,
                             1.0e300,
                             1.0e39,
                             65519.99,
                             65520.0,
                             1.0e-10,
                             -1.0e-10,
                             3.3,
                             1.0 + std::ldexp(1.0, -11) - std::ldexp(1.0, -40)})
                f64(x);
            break;
        default:
            for (int x : {0x0000, 0x8000, 0x0001, 0x3800, 0xB800, 0x3C00, 0x4100, 0x5BF8,
                          0x5BFC, 0x5C00, 0x7BFF, 0x7C00, 0xFC00, 0x7E00, 0x7D01, 0xD804,
                          0xD808, 0xF801, 0x7801, 0xBC00, 0xFBFF, 0x429A, 0x37FF, 0xB4CD})
                i(x);
            break;
    }
    // Random patterns and, for the float bases, random values across the integer ranges.
    for (int k = 0; k < 24; ++k) {
        // Drawn on every pass, also when a distribution then supplies the value. For the floating
        // bases a raw pattern may be a NaN, an infinity or a subnormal, and all of these are valid
        // input to the model.
        const uint64_t r = (static_cast<uint64_t>(rng()) << 32) | rng();
        // Raw float patterns mostly lie far outside the integer ranges or close to zero. Every
        // second value is therefore taken from -70000 to 70000, which covers the 8-bit and 16-bit
        // ranges and goes a little past them.
        if (S == 5 && (k & 1))
            f32(std::uniform_real_distribution<float>(-70000.0f, 70000.0f)(rng));
        else if (S == 6 && (k & 1))
            f64(std::uniform_real_distribution<double>(-70000.0, 70000.0)(rng));
        else
            v.push_back(r & maskOf(S));
    }
    return v;
}

// Copies the component into the low bytes of a zeroed word, which assumes a little-endian host, as
// do the copies that write the sources. memcpy also makes any alignment acceptable.
uint64_t readBits(const uint8_t* p, int base) {
    uint64_t v = 0;
    std::memcpy(&v, p, static_cast<size_t>(kSize[base]));
    return v;
}

// One way through the conversion, applied to the base pairs. The factor is 2^(qd - qs), so Q 2 to
// Q 0 is 1/4 and Q 0 to Q 3 is 8. Roads without scaleBias still carry a scale of 1, because the
// test forms its reciprocal for every road.
struct Road {
    const char* name;
    int channels;
    int qs, qd;      // Q values of source and destination
    bool sameType;   // the destination takes the source's type word
    bool scaleBias;  // the destination has a scale and bias
    float scale, bias;
};

// Scale and bias win over the Q values: the road with scale 3 has a source Q of 4, and that factor
// is not applied. After that the channel count picks the walk. sameWords compares whole type
// words, so S8 to S8 on a plain factor 1 road counts as a copy too.
Kind kindOf(const Road& r, bool sameWords, float factor) {
    if (r.scaleBias) return kScaleBias;
    const bool one = factor == 1.0f;
    if (r.channels > 1) return !one ? kFactorAcc : (sameWords ? kCopyAcc : kFactorOneAcc);
    return !one ? kFactorArr : (sameWords ? kSameArr : kFactorOneArr);
}

}  // namespace

// Every pair on every road: a 3-D source of [2][3][positions] with padded rows, converted through
// the public call, every component against the model and every padding byte left alone.
TEST(Convert_Pairs, everyPairRoadAndWalkAgainstTheModel) {
    Handle h;
    // Together these reach every Kind at least once; a new Kind needs a road of its own here, or
    // this test would not exercise it.
    const Road roads[] = {
        {"factor 1, one channel", 1, 0, 0, false, false, 1, 0},
        {"factor 1, three channels", 3, 0, 0, false, false, 1, 0},
        {"factor 1/4, one channel", 1, 2, 0, false, false, 1, 0},
        {"factor 1/4, three channels", 3, 2, 0, false, false, 1, 0},
        {"factor 8, one channel", 1, 0, 3, false, false, 1, 0},
        {"factor 8, two channels", 2, 0, 3, false, false, 1, 0},
        {"scale 0.5 bias 10", 1, 0, 0, false, true, 0.5f, 10.0f},
        {"scale 3 bias -0.25, three channels", 3, 4, 0, false, true, 3.0f, -0.25f},
        {"scale 0, two channels", 2, 0, 0, false, true, 0.0f, 0.0f},
        {"same type, one channel", 1, 0, 0, true, false, 1, 0},
        {"same type, three channels", 3, 0, 0, true, false, 1, 0},
    };
    // A fixed seed lets a failing value come back on the next run.
    std::mt19937 rng(30);
    for (int S = 0; S < 8; ++S) {
        const std::vector<uint64_t> values = edgeValues(S, rng);
        for (int D = 0; D < 8; ++D) {
            for (const Road& road : roads) {
                // The destination takes over the source's type word here, so other bases would
                // only repeat the same pair.
                if (road.sameType && S != D) continue;
                const int c = road.channels;
                // Rounded up so that every value has a place: 36 values on three channels need 12
                // positions. If the division leaves a remainder, the last components wrap round to
                // the start of the list.
                const int positions = static_cast<int>(values.size() + c - 1) / c;
                const uint32_t ts = typeOf(S, c, road.qs);
                const uint32_t td = road.sameType ? ts : typeOf(D, c, road.qd);
                // Rows padded by one element on both sides; the planes by one row more.
                const int32_t sRow = (positions + 1) * c * kSize[S];
                // The destination rows have two spare positions where the source rows have one.
                // The row steps thus differ even between equal types, and a walk that used one
                // matrix's steps for the other would miss its elements.
                const int32_t dRow = (positions + 2) * c * kSize[D];
                Mat src({2, 3, positions}, ts, {4 * sRow, sRow, c * kSize[S]});
                Mat dst({2, 3, positions}, td, {4 * dRow, dRow, c * kSize[D]});
                if (road.scaleBias) dst.setScaleBias(road.scale, road.bias);
                // Taken before the call as the reference for the padding bytes, which must come
                // out unchanged.
                std::vector<uint8_t> before(dst.bytes(), dst.bytes() + dst.size());
                uint8_t* sp = src.bytes();
                for (int a = 0; a < 2; ++a)
                    for (int r = 0; r < 3; ++r)
                        for (int k = 0; k < positions * c; ++k) {
                            // Each row starts at another place in the list (0, 3, 6, 7, 10, 13),
                            // so a walk that mixes up rows or planes yields values that do not
                            // match. Each row is still long enough to hold the whole list.
                            const uint64_t v = values[(a * 7 + r * 3 + k) % values.size()];
                            std::memcpy(sp + a * 4 * sRow + r * sRow + k * kSize[S], &v,
                                        static_cast<size_t>(kSize[S]));
                        }
                ASSERT_EQ(ZVIVS_ALG_Utils_DataTypeConvert(h.h, src.ref(), 1, dst.ref()), 0)
                    << kBaseName[S] << "->" << kBaseName[D] << " " << road.name;
                const float factor = road.sameType ? 1.0f : std::ldexp(1.0f, road.qd - road.qs);
                const Kind kind = kindOf(road, ts == td, factor);
                const uint8_t* dp = dst.bytes();
                int wrong = 0;
                // Goes over the destination byte by byte instead of by element, so that the spare
                // positions and the fourth row of each plane are visited as well.
                for (size_t off = 0; off < dst.size(); ++off) {
                    const size_t a = off / (4 * dRow), rem = off % (4 * dRow);
                    const size_t r = rem / dRow, col = rem % dRow;
                    const bool inside =
                        r < 3 && col < static_cast<size_t>(positions * c * kSize[D]);
                    if (!inside) {
                        if (dp[off] != before[off]) ++wrong;
                        continue;
                    }
                    // A component is compared as a whole at its first byte; the remaining bytes
                    // are skipped.
                    if (col % kSize[D] != 0) continue;
                    const size_t k = col / kSize[D];
                    const Src x{S, readBits(sp + a * 4 * sRow + r * sRow + k * kSize[S], S)};
                    const uint64_t want = model(x, D, kind, factor, 1.0f / road.scale, road.bias);
                    const uint64_t got = readBits(dp + off, D);
                    // Every mismatch is counted but only the first three are printed. Damaged
                    // padding raises the same counter without a message of its own, so the check
                    // after the loop is the one that reports it.
                    if (got != want && ++wrong <= 3)
                        ADD_FAILURE() << kBaseName[S] << "->" << kBaseName[D] << " " << road.name
                                      << ": source 0x" << std::hex << x.bits << " gave 0x" << got
                                      << ", the rules give 0x" << want;
                }
                EXPECT_EQ(wrong, 0) << kBaseName[S] << "->" << kBaseName[D] << " " << road.name;
            }
        }
    }
}

namespace {

// One component through a one-element-per-position matrix pair: {positions} single channel or
// {positions} with c channels; returns the destination patterns.
struct One {
    // The type words of source and destination, then the destination's scale and bias. {0, 1}
    // reads as U8 to S8, one channel, Q 0, without scale or bias.
    uint32_t ts, td;
    float scale = 1, bias = 0;
};

// Both matrices are dense and must have the same channel count, since the result is read back as
// in.size() consecutive components. The number of inputs has to be a multiple of that count, or
// the division drops a position.
std::vector<uint64_t> convertValues(Handle& h, const One& o, const std::vector<uint64_t>& in) {
    const int S = ZVOP_MATRIX_TYPE_BASE(o.ts), D = ZVOP_MATRIX_TYPE_BASE(o.td);
    const int c = ZVOP_MATRIX_TYPE_CHANNEL(o.ts);
    const int n = static_cast<int>(in.size()) / c;
    Mat src({n}, o.ts), dst({n}, o.td);
    // The record is left alone for a scale of 1 and a bias of 0, which keeps those cases on the
    // power-of-two road.
    if (o.scale != 1 || o.bias != 0) dst.setScaleBias(o.scale, o.bias);
    for (size_t k = 0; k < in.size(); ++k)
        std::memcpy(src.bytes() + k * kSize[S], &in[k], static_cast<size_t>(kSize[S]));
    EXPECT_EQ(ZVIVS_ALG_Utils_DataTypeConvert(h.h, src.ref(), 1, dst.ref()), 0);
    std::vector<uint64_t> out;
    for (size_t k = 0; k < in.size(); ++k) out.push_back(readBits(dst.bytes() + k * kSize[D], D));
    return out;
}

uint64_t f32b(float v) {
    return bitsOfFloat(v);
}
uint64_t f64b(double v) {
    return bitsOfDouble(v);
}
// These helpers give an expected integer in the zero-extended form of readBits: i8(-5) is 0xFB and
// i16(-256) is 0xFF00.
uint64_t i8(int v) {
    return static_cast<uint8_t>(v);
}
uint64_t i16(int v) {
    return static_cast<uint16_t>(v);
}
uint64_t i32(int64_t v) {
    return static_cast<uint32_t>(v);
}

}  // namespace

// The worked values of the rule tables, single-channel (array walk) and three-channel (accessor
// walk) where the two differ.
TEST(Convert_Pairs, workedValuesOfTheRules) {
    Handle h;
    // Inputs and results are patterns, written by hand from the rules and not taken from the
    // model, so an error shared by model and conversion would still show. For S32 Q8 to S8 Q4 the
    // factor is 1/16: 24 becomes 1.5, stored as 1 by the array walk and 2 by the accessor walk,
    // and 2040 becomes 127.5 and ends at 127 in both.
    const struct {
        const char* what;
        One one;
        std::vector<uint64_t> in, want;
    } cases[] = {
        {"U8 200 to every type", {0, 1}, {200}, {i8(127)}},
        {"U8 200 to F16", {0, 7}, {200}, {0x5A40}},
        {"S8 -5 to U16 is 0, not 65531", {1, 2}, {i8(-5)}, {0}},
        {"S8 -128 to F16", {1, 7}, {i8(-128)}, {0xD800}},
        {"U8 factor 2", {0, typeOf(0, 1, 1)}, {255}, {255}},
        {"S8 -128 factor 2 to S16", {1, typeOf(3, 1, 1)}, {i8(-128)}, {i16(-256)}},
        {"U8 3 factor 1/2, one channel truncates", {typeOf(0, 1, 1), 0}, {3, 255}, {1, 127}},
        {"U8 3 factor 1/2, three channels round",
         {typeOf(0, 3, 1), typeOf(0, 3, 0)},
         {3, 255, 3},
         {2, 128, 2}},
        {"S8 -3 factor 1/2", {typeOf(1, 1, 1), 1}, {i8(-3), i8(-1)}, {i8(-1), 0}},
        {"U8 to S8 bias -128", {0, 1, 1.0f, -128.0f}, {0, 255}, {i8(-128), i8(127)}},
        {"U8 scale 2", {0, 0, 2.0f, 0.0f}, {3, 10}, {2, 5}},
        {"U8 scale 0.5 bias 3", {0, 0, 0.5f, 3.0f}, {10}, {23}},
        {"U8 to F64 scale 10", {0, 6, 10.0f, 0.0f}, {1}, {f64b(0.10000000149011612)}},
        {"U8 scale 0", {0, 0, 0.0f, 0.0f}, {0, 7}, {0, 255}},
        {"U8 scale 0 to S32", {0, 4, 0.0f, 0.0f}, {7}, {i32(2147483647)}},
        {"U16 65535 to F16",
         {2, 7},
         {65535, 65504, 65519, 65520, 2049},
         {0x7C00, 0x7BFF, 0x7BFF, 0x7C00, 0x6801}},
        {"U16 40000 to S16", {2, 3}, {40000}, {i16(32767)}},
        {"U16 factor 1/2", {typeOf(2, 1, 1), 0}, {3, 5, 511}, {1, 2, 255}},
        {"U16 factor 65536 to S32",
         {2, typeOf(4, 1, 16)},
         {65535, 32768},
         {i32(2147483647), i32(2147483647)}},
        {"S16 -32768 factor 65536", {3, typeOf(4, 1, 16)}, {i16(-32768)}, {i32(-2147483648LL)}},
        {"U16 scale 2 bias 0.5", {2, 0, 2.0f, 0.5f}, {1, 2, 600}, {1, 2, 255}},
        // 3 x (1/3 in single precision) is 1 + 2^-25: rounded once with the bias, the sum keeps it.
        {"U16 scale 3 bias -1 rounds once",
         {2, 5, 3.0f, -1.0f},
         {3},
         {f32b(std::ldexp(1.0f, -25))}},
        {"S16 to F64 scale 3 bias 1 rounds once",
         {3, 6, 3.0f, 1.0f},
         {i16(-3)},
         {f64b(-std::ldexp(1.0, -25))}},
        {"S32 16777217 to F32", {4, 5}, {16777217}, {f32b(16777216.0f)}},
        {"S32 one channel to S32 Q0 with another word",
         {4, typeOf(4, 1, 0) | 0x100000u},
         {16777217, 2147483647, i32(-16777217), 2147483583},
         {16777216, 2147483647, i32(-16777216), i32(2147483520)}},
        {"S32 two channels to S32 Q0 with another word keeps all bits",
         {typeOf(4, 2, 0), typeOf(4, 2, 0) | 0x100000u},
         {16777217, i32(-16777217)},
         {16777217, i32(-16777217)}},
        {"S32 to U8 and S8", {4, 1}, {i32(-200), 5}, {i8(-128), 5}},
        {"S32 Q8 to S8 Q4, one channel",
         {typeOf(4, 1, 8), typeOf(1, 1, 4)},
         {24, i32(-24), 40, 2040},
         {1, i8(-1), 2, 127}},
        {"S32 Q8 to S8 Q4, two channels",
         {typeOf(4, 2, 8), typeOf(1, 2, 4)},
         {24, i32(-24), 40, 2040},
         {2, i8(-2), 3, 127}},
        {"Q12 to F32", {ZVOP_MATRIX_32S_Q12, 5}, {6144, 16777217}, {f32b(1.5f), f32b(4096.0f)}},
        {"F32 to Q12",
         {5, ZVOP_MATRIX_32S_Q12},
         {f32b(1.5f), f32b(-0.0001f), f32b(524288.0f)},
         {6144, 0, i32(2147483647)}},
        {"F32 to U8",
         {5, 0},
         {f32b(2.5f), f32b(0.5f), f32b(254.5f), f32b(255.4f), f32b(-0.7f), f32b(INFINITY),
          f32b(-INFINITY), f32b(NAN)},
         {3, 1, 255, 255, 0, 255, 0, 0}},
        {"F32 to S8",
         {5, 1},
         {f32b(-0.5f), f32b(-2.5f), f32b(-128.5f), f32b(-1000.0f), f32b(127.6f)},
         {i8(-1), i8(-3), i8(-128), i8(-128), 127}},
        {"F32 to S32",
         {5, 4},
         {f32b(3.0e9f), f32b(-3.0e9f), f32b(2147483520.0f), f32b(2147483648.0f), f32b(NAN)},
         {i32(2147483647), i32(-2147483648LL), i32(2147483520), i32(2147483647), 0}},
        {"F32 scale 0.5 bias 10", {5, 0, 0.5f, 10.0f}, {f32b(3.3f)}, {17}},
        {"S32 to F64 scale 3", {4, 6, 3.0f, 0.0f}, {1}, {f64b(0.3333333432674408)}},
        {"F64 to S32, one channel",
         {6, 4},
         {f64b(16777217.0), f64b(0.49999999999999994), f64b(2147483647.4)},
         {16777216, 1, i32(2147483647)}},
        {"F64 to S32, two channels",
         {typeOf(6, 2, 0), typeOf(4, 2, 0)},
         {f64b(16777217.0), f64b(0.49999999999999994)},
         {16777217, 0}},
        {"F64 to F64, one channel",
         {6, 6 | 0x100000u},
         {f64b(0.1), f64b(1.0e300)},
         {f64b(0.10000000149011612), f64b(static_cast<double>(INFINITY))}},
        {"F64 to F16",
         {6, 7},
         {f64b(1.0 + std::ldexp(1.0, -11) - std::ldexp(1.0, -40)), f64b(65519.99), f64b(65520.0),
          f64b(1.0e-10), f64b(-1.0e-10)},
         {0x3C01, 0x7BFF, 0x7C00, 0x0000, 0x8000}},
        {"F16 to U8",
         {7, 0},
         {0x3800, 0xB800, 0x5BF8, 0x5C00, 0xFC00, 0x7E00},
         {1, 0, 255, 255, 0, 0}},
        {"F16 to S8", {7, 1}, {0xB800, 0xD804, 0xD808, 0x7C00}, {i8(-1), i8(-128), i8(-128), 127}},
        {"F16 to S16 and S32", {7, 3}, {0xF801, 0x7801}, {i16(-32768), i16(32767)}},
        {"F16 to S32",
         {7, 4},
         {0x7C00, 0xFC00, 0xFBFF},
         {i32(2147483647), i32(-2147483648LL), i32(-65504)}},
        {"F16 to F32", {7, 5}, {0x0001, 0x8000}, {f32b(std::ldexp(1.0f, -24)), f32b(-0.0f)}},
        {"F16 factor 2", {typeOf(7, 1, 0), typeOf(7, 1, 1)}, {0x7BFF}, {0x7C00}},
        {"F16 scale 0.5 bias 10", {7, 0, 0.5f, 10.0f}, {0x429A}, {17}},
        {"F32 NaN to F16 stays a NaN",
         {5, 7},
         {0x7F800001u, 0xFF800001u, 0x7FC00000u},
         {0x7E00, 0xFE00, 0x7E00}},
    };
    for (const auto& c : cases) EXPECT_EQ(convertValues(h, c.one, c.in), c.want) << c.what;
}

// NaN patterns, -0.0 and signalling NaNs survive the copies of equal types.
TEST(Convert_Pairs, copiesKeepPatterns) {
    Handle h;
    const std::vector<uint64_t> f32 = {0x7F800001u, 0xFFC00001u, 0x80000000u, 0x3F800000u};
    for (uint32_t t : {typeOf(5, 1, 0), typeOf(5, 2, 0)})
        EXPECT_EQ(convertValues(h, {t, t}, f32), f32) << t;
    // The extra bit lies just above the Q field. The words then differ while base, channels and Q
    // agree, which leads to the factor-1 rule instead of the same-type rule.
    EXPECT_EQ(convertValues(h, {typeOf(5, 1, 0), typeOf(5, 1, 0) | 0x100000u}, f32), f32);
    const std::vector<uint64_t> f16 = {0x7D01, 0xFE01, 0x8000, 0x0001};
    for (uint32_t t : {typeOf(7, 1, 0), typeOf(7, 2, 0)})
        EXPECT_EQ(convertValues(h, {t, t}, f16), f16) << t;
    // Type words that differ in a flag alone take the factor-1 rule, which keeps the pattern too.
    for (uint32_t t : {typeOf(7, 1, 0), typeOf(7, 2, 0)})
        EXPECT_EQ(convertValues(h, {t, t | 0x100000u}, f16), f16) << t;
    // 0.1 has no exact single, so any detour through single precision changes its pattern; -0.0
    // checks that the sign of zero is kept.
    const std::vector<uint64_t> f64 = {f64b(0.1), f64b(-0.0)};
    EXPECT_EQ(convertValues(h, {typeOf(6, 2, 0), typeOf(6, 2, 0)}, f64), f64) << "kept exactly";
    // A flag apart, the factor-1 rule of the accessor walk keeps the full double too.
    EXPECT_EQ(convertValues(h, {typeOf(6, 2, 0), typeOf(6, 2, 0) | 0x100000u}, f64), f64)
        << "factor 1, kept exactly";
    EXPECT_EQ(convertValues(h, {6, 6}, f64),
              (std::vector<uint64_t>{f64b(0.10000000149011612), f64b(-0.0)}))
        << "one channel passes through single precision";
}

// F32 to F32 of four dimensions takes the 32-bit copy; three and five take the array walk: the
// same bytes, through padded steps.
TEST(Convert_Walks, fourDimensionalCopyAndOtherRanks) {
    Handle h;
    for (const std::vector<int32_t>& sizes :
         {std::vector<int32_t>{2, 3, 4}, std::vector<int32_t>{2, 3, 4, 5},
          std::vector<int32_t>{2, 1, 3, 4, 5}}) {
        const int n = static_cast<int>(sizes.size());
        std::vector<int32_t> sSteps(n), dSteps(n);
        // The source is dense in its innermost dimension and the destination is not, so the
        // elements of a row cannot be moved as one block.
        sSteps[n - 1] = 4;
        dSteps[n - 1] = 8;  // every other element
        // Works outwards, adding 4 spare bytes per level in the source and 12 in the destination.
        // For sizes {2, 3, 4} the steps are 64, 20, 4 and 144, 44, 8.
        for (int k = n - 2; k >= 0; --k) {
            sSteps[k] = sSteps[k + 1] * sizes[k + 1] + 4;
            dSteps[k] = dSteps[k + 1] * sizes[k + 1] + 12;
        }
        Mat src(sizes, ZVOP_MATRIX_32F, sSteps), dst(sizes, ZVOP_MATRIX_32F, dSteps);
        std::vector<uint8_t> before(dst.bytes(), dst.bytes() + dst.size());
        auto* s = src.bytes();
        // Fills the padding too, with a different word at each offset, so that reading from a
        // wrong place is noticed. All of these words are signalling NaNs, and arithmetic on the
        // way would change them.
        for (size_t k = 0; k + 4 <= src.size(); k += 4) {
            const uint32_t v = static_cast<uint32_t>(0x7F800001u + k);
            std::memcpy(s + k, &v, 4);
        }
        ASSERT_EQ(ZVIVS_ALG_Utils_DataTypeConvert(h.h, src.ref(), 1, dst.ref()), 0);
        std::vector<int32_t> idx(n, 0);
        int count = 0;
        std::vector<bool> written(dst.size(), false);
        // Counts through all index tuples like an odometer and computes both offsets from the
        // steps alone, independent of how the conversion walks. The carry leaves k at -1 after the
        // last tuple, which ends the loop.
        for (;;) {
            int64_t so = 0, doff = 0;
            for (int k = 0; k < n; ++k) {
                so += idx[k] * sSteps[k];
                doff += idx[k] * dSteps[k];
            }
            EXPECT_EQ(0, std::memcmp(s + so, dst.bytes() + doff, 4));
            for (int b = 0; b < 4; ++b) written[doff + b] = true;
            ++count;
            int k = n - 1;
            while (k >= 0 && ++idx[k] == sizes[k]) idx[k--] = 0;
            if (k < 0) break;
        }
        // The bytes not marked as written are the gaps between elements and the padding at the
        // ends of rows and planes; a copy of whole rows would overwrite them.
        for (size_t b = 0; b < dst.size(); ++b) {
            if (written[b]) continue;
            ASSERT_EQ(dst.bytes()[b], before[b]) << "padding written at " << b;
        }
        EXPECT_GT(count, 0);
    }
}

// The 32-bit copy is for F32 alone: S32 to S32 of four dimensions is 32-bit too, yet it takes the
// array walk and passes through single precision like every other rank (2^24 + 1 loses its low
// bit, a value below 2^24 stays).
TEST(Convert_Walks, fourDimensionalS32TakesTheArrayWalk) {
    Handle h;
    for (const std::vector<int32_t>& sizes :
         {std::vector<int32_t>{1, 1, 1, 2}, std::vector<int32_t>{1, 1, 2}}) {
        SCOPED_TRACE(sizes.size());
        Mat src(sizes, ZVOP_MATRIX_32S), dst(sizes, ZVOP_MATRIX_32S);
        const int32_t v[2] = {16777217, 1234567};
        std::memcpy(src.bytes(), v, sizeof v);
        ASSERT_EQ(ZVIVS_ALG_Utils_DataTypeConvert(h.h, src.ref(), 1, dst.ref()), 0);
        int32_t back[2];
        std::memcpy(back, dst.bytes(), sizeof back);
        EXPECT_EQ(back[0], 16777216);
        EXPECT_EQ(back[1], 1234567);
    }
}

// Dimension 0 converts its active length only; a one-channel source into a three-channel
// destination writes one component per position.
TEST(Convert_Walks, activeLengthAndChannelsFromTheSource) {
    Handle h;
    Mat src({6, 2}, 0), dst({6, 2}, 5);
    for (int k = 0; k < 12; ++k) src.bytes()[k] = static_cast<uint8_t>(k + 1);
    // The range is set on both matrices because the walks differ in which one they read. Four of
    // the six rows are active, so 8 of the 12 elements are converted and element 8 is the first to
    // keep its fill.
    ASSERT_EQ(ZVOP_Matrix_SetActiveRange(src.get(), 0, 0, 4), 0);
    ASSERT_EQ(ZVOP_Matrix_SetActiveRange(dst.get(), 0, 0, 4), 0);
    ASSERT_EQ(ZVIVS_ALG_Utils_DataTypeConvert(h.h, src.ref(), 1, dst.ref()), 0);
    const auto* d = reinterpret_cast<const float*>(dst.bytes());
    for (int k = 0; k < 8; ++k) EXPECT_EQ(d[k], k + 1.0f);
    // Compared as bits, since the point is that the fill bytes are still there and not what they
    // are worth as a float.
    uint32_t untouched;
    std::memcpy(&untouched, &d[8], 4);
    EXPECT_EQ(untouched, 0xA5A5A5A5u);

    Mat one({4}, 0), three({4}, typeOf(0, 3, 0));
    for (int k = 0; k < 4; ++k) one.bytes()[k] = static_cast<uint8_t>(10 + k);
    ASSERT_EQ(ZVIVS_ALG_Utils_DataTypeConvert(h.h, one.ref(), 1, three.ref()), 0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(three.bytes()[3 * k], 10 + k);
        EXPECT_EQ(three.bytes()[3 * k + 1], 0xA5) << "other components keep their contents";
    }

    // A two-channel source into a three-channel destination of each base type (the accessor
    // walk's factor-1 rule): two components per position, the third keeps its bytes.
    for (int base = 0; base < 8; ++base) {
        SCOPED_TRACE(base);
        static const int kSize[8] = {1, 1, 2, 2, 4, 4, 8, 2};
        // Here c is the size of one component in bytes, not a channel count as in the functions
        // above.
        const int c = kSize[base];
        Mat two({4}, typeOf(base, 2, 0)), wide({4}, typeOf(base, 3, 0));
        // Zero converts to all-zero bytes in each of the eight bases, so written components stand
        // out clearly from the 0xA5 fill.
        std::memset(two.bytes(), 0, two.size());
        ASSERT_EQ(ZVIVS_ALG_Utils_DataTypeConvert(h.h, two.ref(), 1, wide.ref()), 0);
        for (int k = 0; k < 4; ++k) {
            for (int b = 0; b < 2 * c; ++b) EXPECT_EQ(wide.bytes()[3 * c * k + b], 0);
            for (int b = 2 * c; b < 3 * c; ++b)
                EXPECT_EQ(wide.bytes()[3 * c * k + b], 0xA5) << "position " << k << " byte " << b;
        }
    }

    // An extent of 0 writes nothing.
    ASSERT_EQ(ZVOP_Matrix_SetActiveRange(src.get(), 0, 0, 0), 0);
    ASSERT_EQ(ZVOP_Matrix_SetActiveRange(dst.get(), 0, 0, 0), 0);
    // The earlier conversion has already written into this matrix, so it is refilled with another
    // byte before checking that nothing is written.
    std::memset(dst.bytes(), 0x5A, dst.size());
    EXPECT_EQ(ZVIVS_ALG_Utils_DataTypeConvert(h.h, src.ref(), 1, dst.ref()), 0);
    EXPECT_EQ(dst.bytes()[0], 0x5A);
}

// The entry's decisions: skipped pairs, the refusals and what they leave, the first failure as
// the result, the roads by the destination's scale and bias.
TEST(Convert_Entry, skipsRefusalsAndResults) {
    Handle h;
    // A count of 0 succeeds without the handle or either array being present.
    EXPECT_EQ(DataTypeConvert_c(nullptr, nullptr, 0, nullptr), 0);

    Mat a({4}, 0), b({4}, 5);
    for (int k = 0; k < 4; ++k) a.bytes()[k] = static_cast<uint8_t>(k);
    zvop_matrix_t pair[2] = {a.get(), b.get()};
    EXPECT_EQ(DataTypeConvert_c(nullptr, pair, 2, pair), 0) << "one array for both sides";
    EXPECT_EQ(b.bytes()[0], 0xA5);

    // The same handle, and another handle over the same memory with the same type and steps.
    Mat alias({4}, 0, {}, a.bytes());
    // The pair to be converted comes last, which shows that a skipped pair does not end the call.
    zvop_matrix_t srcs[3] = {a.get(), a.get(), a.get()};
    zvop_matrix_t dsts[3] = {a.get(), alias.get(), b.get()};
    EXPECT_EQ(DataTypeConvert_c(nullptr, srcs, 3, dsts), 0);
    EXPECT_EQ(reinterpret_cast<const float*>(b.bytes())[3], 3.0f);
    EXPECT_EQ(a.bytes()[3], 3);

    // A skipped pair is not converted onto itself: an S32 value past 2^24 keeps its low bit
    // (the array walk's same-type rule would round it through single precision), and a scale on
    // the matrix is never read, so it refuses nothing.
    {
        Mat big({2}, 4);
        Mat alias2({2}, 4, {}, big.bytes());
        const int32_t v[2] = {16777217, -16777217};
        std::memcpy(big.bytes(), v, sizeof v);
        big.setScaleBias(0.5f, 1.0f);
        alias2.setScaleBias(0.5f, 1.0f);
        zvop_matrix_t s3[2] = {big.get(), big.get()};
        zvop_matrix_t d3[2] = {big.get(), alias2.get()};
        EXPECT_EQ(DataTypeConvert_c(nullptr, s3, 2, d3), 0);
        int32_t back[2];
        std::memcpy(back, big.bytes(), sizeof back);
        EXPECT_EQ(back[0], 16777217);
        EXPECT_EQ(back[1], -16777217);
    }

    // The same memory and type with other steps is converted there: every other byte is packed
    // to the front.
    {
        // The destination lies over its own source. Going forward this works, because byte k is
        // written from byte 2k and so lands only on bytes that have already been read.
        Mat spread({4}, 0, {2});
        for (int k = 0; k < 8; ++k) spread.bytes()[k] = static_cast<uint8_t>(k);
        Mat packed({4}, 0, {}, spread.bytes());
        zvop_matrix_t from[1] = {spread.get()}, to[1] = {packed.get()};
        EXPECT_EQ(DataTypeConvert_c(nullptr, from, 1, to), 0);
        const uint8_t* out = spread.bytes();
        EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0, 2, 4, 6}));
    }

    // Another type over the same memory is converted there: U16 60000 becomes S16 32767.
    {
        Mat u({2}, ZVOP_MATRIX_16U);
        // Declared after u, whose memory it uses, so it is destroyed first.
        Mat s16({2}, ZVOP_MATRIX_16S, {}, u.bytes());
        const uint16_t v[2] = {60000, 7};
        std::memcpy(u.bytes(), v, sizeof v);
        zvop_matrix_t from[1] = {u.get()}, to[1] = {s16.get()};
        EXPECT_EQ(DataTypeConvert_c(nullptr, from, 1, to), 0);
        int16_t back[2];
        std::memcpy(back, s16.bytes(), sizeof back);
        EXPECT_EQ(back[0], 32767);
        EXPECT_EQ(back[1], 7);
    }

    // A source with a bias ends the call at once; later pairs stay untouched.
    {
        LogCapture log;
        Mat biased({4}, 0), later({4}, 5), later2({4}, 0), out({4}, 5);
        // A bias alone is enough for the refusal, even with a scale of 1. Unlike the refusals
        // further down, this one stops the remaining pairs, which is why out keeps its fill.
        biased.setScaleBias(1.0f, 0.5f);
        zvop_matrix_t s2[2] = {biased.get(), later2.get()};
        zvop_matrix_t d2[2] = {later.get(), out.get()};
        EXPECT_EQ(ZVIVS_ALG_Utils_DataTypeConvert(h.h, s2, 2, d2), -1);
        EXPECT_TRUE(log.has("Not support scale with src matrix!"));
        EXPECT_EQ(out.bytes()[0], 0xA5);
    }

    // A refused pair followed by a converted one: the call reports the refusal, the later pair
    // is still converted.
    {
        LogCapture log;
        // One channel: the array walk reads the destination's range; three channels: the
        // accessor walk reads the source's.
        Mat s0({4}, 0), d0({4}, 5), s1({4}, 0), d1({4}, 5);
        Mat s3({4}, typeOf(0, 3, 0)), d3({4}, typeOf(5, 3, 0));
        for (int k = 0; k < 4; ++k) s1.bytes()[k] = static_cast<uint8_t>(7);
        ASSERT_EQ(ZVOP_Matrix_SetActiveRange(d0.get(), 0, 1, 3), 0);
        ASSERT_EQ(ZVOP_Matrix_SetActiveRange(s3.get(), 0, 1, 3), 0);
        // Two refused pairs, one for each walk, stand before the good one, so the call has to
        // carry on past both of them.
        zvop_matrix_t s2[3] = {s0.get(), s3.get(), s1.get()};
        zvop_matrix_t d2[3] = {d0.get(), d3.get(), d1.get()};
        EXPECT_EQ(DataTypeConvert_c(nullptr, s2, 3, d2), -1) << "dimension 0 not starting at 0";
        EXPECT_EQ(d0.bytes()[0], 0xA5);
        EXPECT_EQ(d3.bytes()[0], 0xA5);
        EXPECT_EQ(reinterpret_cast<const float*>(d1.bytes())[0], 7.0f);
    }

    // Of two refused pairs the first one's code is the call's result.
    {
        LogCapture log;
        Mat s0({4}, 0), d0({4}, 5), s1({4}, 0), d1({4}, 5);
        // Gives the first pair the code -3 while the second fails with -1. With different codes
        // the result shows that the first failure is kept and not overwritten by the last.
        syncMatrixOf(s0.get())->type = 9;
        ASSERT_EQ(ZVOP_Matrix_SetActiveRange(d1.get(), 0, 1, 3), 0);
        zvop_matrix_t s2[2] = {s0.get(), s1.get()};
        zvop_matrix_t d2[2] = {d0.get(), d1.get()};
        EXPECT_EQ(DataTypeConvert_c(nullptr, s2, 2, d2), -3);
    }

    // Each walk refuses a dimension 0 that does not start at 0 with -1 of its own, writing
    // nothing: the array walk and the four-dimensional copy read the destination's range, the
    // accessor walk the source's.
    {
        struct Case {
            const char* name;
            std::vector<int32_t> sizes;
            uint32_t srcType, dstType;
            bool onSource;
        };
        const Case cases[] = {
            {"array walk", {4}, 0, 5, false},
            {"accessor walk", {4}, typeOf(0, 3, 0), typeOf(5, 3, 0), true},
            {"four-dimensional copy", {2, 1, 1, 2}, 5, 5, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Mat s(c.sizes, c.srcType), d(c.sizes, c.dstType);
            // A zero source would turn the destination bytes into 0, so even a single element
            // written before the refusal would be seen.
            std::memset(s.bytes(), 0, s.size());
            ASSERT_EQ(ZVOP_Matrix_SetActiveRange(c.onSource ? s.get() : d.get(), 0, 1, 1), 0);
            zvop_matrix_t sv[1] = {s.get()};
            zvop_matrix_t dv[1] = {d.get()};
            EXPECT_EQ(DataTypeConvert_c(nullptr, sv, 1, dv), -1);
            for (size_t k = 0; k < d.size(); ++k) EXPECT_EQ(d.bytes()[k], 0xA5);
        }
    }

    // The scale-and-bias road: x + 3, and x * 2 for a scale of 0.5.
    EXPECT_EQ(convertValues(h, {0, 5, 1.0f, 3.0f}, {4}), (std::vector<uint64_t>{f32b(7.0f)}));
    EXPECT_EQ(convertValues(h, {0, 5, 0.5f, 0.0f}, {4}), (std::vector<uint64_t>{f32b(8.0f)}));
}

// A base code outside the eight is refused on either road with its own line, naming the module's
// source and the entry; the pair is left untouched, a later pair is still converted and the refusal
// is the call's result.
// The newest values of a source are the hardware side's when it wrote last: the conversion takes
// them over before it reads, and its destination's values are the CPU side's afterwards.
TEST(Convert_Entry, aSourceTheHardwareWroteLastIsReadAfterItsHandover) {
    Handle h;
    Mat a({4}, 0), b({4}, 3);
    // The values go in through the hardware-side calls alone. a.bytes() is avoided before the
    // conversion, because it makes a CPU-side call itself and the handover would no longer be left
    // to the conversion.
    ZVOP_Matrix_Write_HW(a.get());
    auto* hw = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2_HW(a.get(), nullptr));
    for (int k = 0; k < 4; ++k) hw[k] = static_cast<uint8_t>(10 + k);
    zvop_matrix_t s[1] = {a.get()}, d[1] = {b.get()};
    ASSERT_EQ(DataTypeConvert_c(nullptr, s, 1, d), 0);
    const auto* out = reinterpret_cast<const int16_t*>(b.bytes());
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], 10 + k) << k;
}

TEST(Convert_Entry, unknownBaseCodes) {
    struct Case {
        const char* name;
        uint32_t srcType, dstType;
        float dstScale, dstBias;
        const char* line;
    };
    // The name is more than a label: if it starts with "source", the source gets the code 9,
    // otherwise the destination gets 12. The expected lines of the two roads differ in a space
    // before the newline, so they also show which road refused the pair.
    const Case cases[] = {
        {"source 9, power of two", 0, 5, 1.0f, 0.0f,
         "invalid src data type: 9 or dst data type 5.\n"},
        {"destination 12, power of two", 5, 0, 1.0f, 0.0f,
         "invalid src data type: 5 or dst data type 12.\n"},
        {"source 9, scale and bias", 0, 5, 2.0f, 1.0f,
         "invalid src data type: 9 or dst data type 5. \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // Created with valid types, so the matrices have proper sizes and steps; only the record
        // is changed afterwards.
        Mat s0({4}, c.srcType), d0({4}, c.dstType), s1({4}, 0), d1({4}, 5);
        // Only the record's word changes: no matrix is created with such a code.
        if (std::string(c.name).find("source") == 0)
            syncMatrixOf(s0.get())->type = 9;
        else
            syncMatrixOf(d0.get())->type = 12;
        d0.setScaleBias(c.dstScale, c.dstBias);
        for (int k = 0; k < 4; ++k) s1.bytes()[k] = static_cast<uint8_t>(9);
        zvop_matrix_t s[2] = {s0.get(), s1.get()};
        zvop_matrix_t d[2] = {d0.get(), d1.get()};
        EXPECT_EQ(DataTypeConvert_c(nullptr, s, 2, d), -3);
        EXPECT_TRUE(log.has(c.line)) << log.text();
        EXPECT_TRUE(log.has("src/algutils/acc_unit/c/DataTypeConvert_c:")) << log.text();
        EXPECT_TRUE(log.has(" in DataTypeConvert] ")) << log.text();
        for (size_t k = 0; k < d0.size(); ++k) EXPECT_EQ(d0.bytes()[k], 0xA5);
        EXPECT_EQ(reinterpret_cast<const float*>(d1.bytes())[3], 9.0f);
    }
}

// A Q difference beyond 30 is still an exact power of two.
TEST(Convert_Entry, largeQDifferences) {
    Handle h;
    // The source Q of -100 gives a factor of 2^100, which no integer shift could form. The cases
    // below use 2^-40 and 2^31, the latter just outside a signed 32-bit integer.
    EXPECT_EQ(convertValues(h, {typeOf(0, 1, -100), typeOf(5, 1, 0)}, {3}),
              (std::vector<uint64_t>{f32b(std::ldexp(3.0f, 100))}));
    EXPECT_EQ(convertValues(h, {typeOf(5, 1, 40), typeOf(5, 1, 0)}, {f32b(std::ldexp(1.0f, 41))}),
              (std::vector<uint64_t>{f32b(2.0f)}));
    EXPECT_EQ(convertValues(h, {typeOf(4, 1, 0), typeOf(5, 1, 31)}, {1}),
              (std::vector<uint64_t>{f32b(std::ldexp(1.0f, 31))}));
}

namespace {

// The sync callback receives nothing but the matrix, so its record lives at namespace scope. It
// must be cleared before each call that is checked.
std::vector<zvop_matrix_t> g_inferenceSynced;
int recordInferenceSync(zvop_matrix_t m) {
    g_inferenceSynced.push_back(m);
    return 0;
}

}  // namespace

// An inference engine's caller matrices of another element type than the runtime's: before the
// run the caller's input is converted into the engine's own matrix (which is then the one synced
// for the runtime), after it the engine's output into the caller's; only the run's batch moves.
TEST(Convert_Inference, callerMatricesOfAnotherTypeAreConvertedAroundTheRun) {
    Handle h;
    iat::InferenceUtils u;
    u.algutils_handle = h.h;
    // Stands in for handing a caller's buffer directly to the runtime. With differing element
    // types that must not happen, so being called at all is a failure.
    auto redirect = [](const std::string&, void*, int) {
        ADD_FAILURE() << "a buffer of another type went to the runtime";
        return 0;
    };
    const std::vector<int32_t> sizes = {4, 3, 4};  // room for a batch of four, a run of two
    const size_t perBatch = 3 * 4;
    Mat callerIn(sizes, ZVOP_MATRIX_8U), ownIn(sizes, ZVOP_MATRIX_32FC1);
    // Only the two batches of the run get values, 1 to 24; the rest of the caller's matrix keeps
    // its fill.
    for (size_t i = 0; i < 2 * perBatch; ++i) callerIn.bytes()[i] = static_cast<uint8_t>(i + 1);
    // The engine's own matrix comes first in the pair and the caller's second, for input and
    // output alike.
    u.in_matrix_map["in"] = {ownIn.get(), callerIn.get()};
    g_inferenceSynced.clear();
    ASSERT_EQ(u.set_in_matrix_map(2, u.in_matrix_map, &recordInferenceSync, "npu", redirect), 0);
    EXPECT_EQ(g_inferenceSynced, std::vector<zvop_matrix_t>{ownIn.get()});
    const auto* in = reinterpret_cast<const float*>(ownIn.bytes());
    for (size_t i = 0; i < 2 * perBatch; ++i) ASSERT_EQ(in[i], static_cast<float>(i + 1)) << i;
    // Looks at the first byte of each float past the run's 24 elements; the fill there shows that
    // the conversion followed the batch of two and not the full extent of four.
    for (size_t i = 2 * perBatch; i < 4 * perBatch; ++i) ASSERT_EQ(ownIn.bytes()[4 * i], 0xA5) << i;
    for (size_t i = 0; i < 2 * perBatch; ++i)
        ASSERT_EQ(callerIn.bytes()[i], static_cast<uint8_t>(i + 1)) << "the caller's input stays";

    Mat ownOut(sizes, ZVOP_MATRIX_32FC1), callerOut(sizes, ZVOP_MATRIX_32S);
    auto* out = reinterpret_cast<float*>(ownOut.bytes());
    // All four batches are filled, so converting too many would visibly change the caller's
    // matrix. The values are whole numbers from -40 upwards, so the step to S32 is exact and
    // covers negative ones.
    for (size_t i = 0; i < 4 * perBatch; ++i) out[i] = 3.0f * static_cast<float>(i) - 40.0f;
    u.out_matrix_map["out"] = {ownOut.get(), callerOut.get()};
    g_inferenceSynced.clear();
    ASSERT_EQ(u.set_out_matrix_map(2, u.out_matrix_map, &recordInferenceSync, "npu", redirect), 0);
    EXPECT_EQ(g_inferenceSynced, std::vector<zvop_matrix_t>{ownOut.get()});
    // The output is converted only here, after the point where the runtime would have run;
    // set_out_matrix_map before it just syncs the engine's own matrix.
    ASSERT_EQ(u.out_matrix_map_post_proc(2, u.out_matrix_map), 0);
    const auto* got = reinterpret_cast<const int32_t*>(callerOut.bytes());
    for (size_t i = 0; i < 2 * perBatch; ++i)
        ASSERT_EQ(got[i], 3 * static_cast<int32_t>(i) - 40) << i;
    for (size_t i = 2 * perBatch; i < 4 * perBatch; ++i)
        ASSERT_EQ(callerOut.bytes()[4 * i], 0xA5) << "past the run's batch: " << i;
    out = reinterpret_cast<float*>(ownOut.bytes());
    EXPECT_EQ(out[5], 3.0f * 5 - 40.0f) << "the engine's output stays";
}
