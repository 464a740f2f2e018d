// The NEON unit against the portable unit: random calls of every served operator over random
// sizes and row steps give the same bytes, but where a kernel documents a difference.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "platform/cpu/cpu_caps.h"
#include "plugins/common/data/AlgUtilsOps.h"
#include "plugins/common/data/SyncMatrix.h"
#include "plugins/common/data/test/LogCapture.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/imgproc/CnnPreProc_c.h"
#include "plugins/common/imgproc/zvivs_imgpreproc_arm.h"
#include "plugins/common/kernels/AlgCheckRegistry.h"
#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/units/AlgUtilsArmKernels.h"
#include "plugins/common/units/test/UnitsTestUtil.h"

namespace {

using kvut::Handle;

int elemSize(uint32_t type) {
    static const int base[8] = {1, 1, 2, 2, 4, 4, 8, 2};
    return base[ZVOP_MATRIX_TYPE_BASE(type)] * ZVOP_MATRIX_TYPE_CHANNEL(type);
}

// Host-memory matrix of random content with an optional padded row step.
struct HMat {
    HMat(int rows, int cols, uint32_t type, int pad, std::mt19937& rng) {
        const int elem = elemSize(type);
        const int step = cols * elem + pad * elem;
        EXPECT_EQ(
            ZVOP_Matrix_Create(&m, rows, cols, step, type, nullptr, nullptr, ZVOP_SYNC_HOST_MEMORY),
            0);
        ZVOP_Matrix_Write(m);
        auto* p = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(m, 0, 0));
        for (int i = 0; i < rows * step; ++i) p[i] = static_cast<uint8_t>(rng());
    }
    ~HMat() { ZVOP_Matrix_Destroy(m); }
    HMat(const HMat&) = delete;
    HMat& operator=(const HMat&) = delete;
    // The active bytes of every row.
    std::vector<uint8_t> bytes() const {
        ZVOP_Matrix_Read(m);
        const int rows = ZVOP_Matrix_Rows(m);
        const size_t row = static_cast<size_t>(ZVOP_Matrix_Cols(m)) *
                           elemSize(static_cast<uint32_t>(ZVOP_Matrix_Type(m)));
        std::vector<uint8_t> out;
        for (int r = 0; r < rows; ++r) {
            const auto* p = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr(m, r, 0));
            out.insert(out.end(), p, p + row);
        }
        return out;
    }
    void copyFrom(const HMat& o) {
        ZVOP_Matrix_Read(o.m);
        ZVOP_Matrix_Write(m);
        for (int r = 0; r < ZVOP_Matrix_Rows(m); ++r)
            std::memcpy(ZVOP_Matrix_Ptr(m, r, 0), ZVOP_Matrix_Ptr(o.m, r, 0),
                        static_cast<size_t>(ZVOP_Matrix_Cols(m)) *
                            elemSize(static_cast<uint32_t>(ZVOP_Matrix_Type(m))));
    }
    zvop_matrix_t m = nullptr;
};

struct Pair {
    Handle arm{1}, portable{0};
    AlgUtilsACCUnit* unit() const { return arm.unit(kAccUnitARM); }
};

// Writes the first elements of a signed 8-bit host matrix, row after row.
void fillBytes(zvop_matrix_t m, std::initializer_list<int8_t> v) {
    ZVOP_Matrix_Write(m);
    int i = 0;
    const int cols = ZVOP_Matrix_Cols(m);
    for (int8_t x : v) {
        *static_cast<int8_t*>(ZVOP_Matrix_Ptr(m, i / cols, i % cols)) = x;
        ++i;
    }
}

int randomIn(std::mt19937& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// Rows and columns of one random call: mostly small, now and then up to 300.
void randomShape(std::mt19937& rng, int* rows, int* cols) {
    const bool big = rng() % 50 == 0;
    *rows = randomIn(rng, 1, big ? 300 : 24);
    *cols = randomIn(rng, 1, big ? 300 : 70);
}

TEST(UnitsArm_Arithmetic, equalsThePortableUnitOnRandomCalls) {
    Pair p;
    ASSERT_NE(p.unit(), nullptr);
    std::mt19937 rng(1);
    const uint32_t types[] = {ZVOP_MATRIX_8UC1,  ZVOP_MATRIX_MAKETYPE(ZVOP_MATRIX_8U, 2),
                              ZVOP_MATRIX_8SC1,  ZVOP_MATRIX_16UC1,
                              ZVOP_MATRIX_16SC1, ZVOP_MATRIX_32S};
    const uint32_t modes[] = {0, 1, 2, 3, 6, 7};
    int served = 0;
    for (int call = 0; call < 10000; ++call) {
        int rows, cols;
        randomShape(rng, &rows, &cols);
        const uint32_t type = types[rng() % 6];
        zvivs_alg_utils_arithmetic_param_tag c{};
        c.mode = modes[rng() % 6];
        c.alpha = static_cast<float>(randomIn(rng, 0, 256)) / 256.0f;  // the public call needs
        c.beta = 1.0f - c.alpha;                                       // alpha + beta == 1
        HMat a(rows, cols, type, rng() % 3, rng), b(rows, cols, type, rng() % 3, rng);
        HMat d1(rows, cols, type, rng() % 3, rng), d2(rows, cols, type, 0, rng);
        const int rc = Arithmetic_arm(p.unit(), &a.m, &b.m, 1, &d1.m, &c);
        if (rc != 0) continue;  // declined: the portable unit serves it
        ++served;
        ASSERT_EQ(0, ZVIVS_ALG_Utils_Arithmetic(p.portable.h, &a.m, &b.m, 1, &d2.m, &c));
        ASSERT_EQ(d1.bytes(), d2.bytes()) << "call " << call << " mode " << c.mode << " type "
                                          << type << " " << rows << "x" << cols;
    }
    EXPECT_GT(served, 9000);
}

TEST(UnitsArm_Morphology, equalsThePortableUnitOnRandomCalls) {
    Pair p;
    std::mt19937 rng(2);
    int served = 0;
    for (int call = 0; call < 10000; ++call) {
        int rows, cols;
        randomShape(rng, &rows, &cols);
        zvivs_alg_utils_dilate_erode_param_tag c{};
        c.kernel_x = 2 * randomIn(rng, 0, 3) + 1;  // the public call takes odd sizes
        c.kernel_y = 2 * randomIn(rng, 0, 3) + 1;
        c.point_x = rng() % 2 ? -1 : randomIn(rng, 0, c.kernel_x - 1);
        c.point_y = rng() % 2 ? -1 : randomIn(rng, 0, c.kernel_y - 1);
        c.binary_value = 255;
        HMat s(rows, cols, ZVOP_MATRIX_8UC1, rng() % 3, rng);
        HMat d1(rows, cols, ZVOP_MATRIX_8UC1, rng() % 3, rng),
            d2(rows, cols, ZVOP_MATRIX_8UC1, 0, rng);
        const int dilate = static_cast<int>(rng() % 2);
        if (DilateErode_arm(p.unit(), &s.m, 1, &d1.m, &c, dilate) != 0) continue;
        ++served;
        ASSERT_EQ(0, dilate ? ZVIVS_ALG_Utils_Dilate(p.portable.h, &s.m, 1, &d2.m, &c)
                            : ZVIVS_ALG_Utils_Erode(p.portable.h, &s.m, 1, &d2.m, &c));
        ASSERT_EQ(d1.bytes(), d2.bytes())
            << "call " << call << " " << rows << "x" << cols << " kernel " << c.kernel_x << "x"
            << c.kernel_y << " dilate " << dilate;
    }
    EXPECT_GT(served, 9000);
}

// The widest windows the public calls admit (15 with the anchor at either end: a reach of 14 on
// one side) and even sizes with explicit anchors, over widths below, at and across the 64-column
// blocks.
TEST(UnitsArm_Morphology, widestAndEvenWindowsEqualThePortableUnit) {
    Pair p;
    std::mt19937 rng(22);
    struct Case {
        int32_t kx, ky, px, py;
    } cases[] = {{15, 1, 0, 0}, {15, 1, 14, 0}, {1, 15, 0, 14}, {1, 15, 0, 0}, {15, 15, -1, -1},
                 {4, 1, 0, 0},  {14, 2, 13, 1}, {2, 14, 1, 0},  {15, 3, 14, 2}};
    for (const Case& k : cases)
        for (int cols : {10, 64, 130}) {
            zvivs_alg_utils_dilate_erode_param_tag c{};
            c.kernel_x = k.kx;
            c.kernel_y = k.ky;
            c.point_x = k.px;
            c.point_y = k.py;
            HMat s(20, cols, ZVOP_MATRIX_8UC1, 3, rng);
            for (int dilate : {1, 0}) {
                HMat d1(20, cols, ZVOP_MATRIX_8UC1, 0, rng), d2(20, cols, ZVOP_MATRIX_8UC1, 0, rng);
                ASSERT_EQ(0, DilateErode_arm(p.unit(), &s.m, 1, &d1.m, &c, dilate));
                ASSERT_EQ(0, dilate ? ZVIVS_ALG_Utils_Dilate(p.portable.h, &s.m, 1, &d2.m, &c)
                                    : ZVIVS_ALG_Utils_Erode(p.portable.h, &s.m, 1, &d2.m, &c));
                EXPECT_EQ(d1.bytes(), d2.bytes())
                    << k.kx << "x" << k.ky << " anchor " << k.px << "," << k.py << " cols " << cols
                    << " dilate " << dilate;
            }
        }
}

// A mask is served only when it is a full rectangle (bytes 1 and 255); one with a byte that
// leaves its position out (0, or any other value) is declined, and through the public call every
// mask gives the portable unit's answer.
TEST(UnitsArm_Morphology, masksThatLeavePositionsOutAreDeclined) {
    Pair p;
    std::mt19937 rng(21);
    struct Case {
        uint8_t first, rest;
        int rc;
    } cases[] = {{1, 1, 0}, {255, 1, 0}, {0, 1, -1}, {128, 255, -1}, {2, 2, -1}};
    for (const Case& k : cases) {
        uint8_t mask[9];
        std::fill(mask, mask + 9, k.rest);
        mask[4] = k.first;  // the centre
        zvivs_alg_utils_dilate_erode_param_tag c{};
        c.templates = mask;
        c.kernel_x = c.kernel_y = 3;
        c.point_x = c.point_y = -1;
        HMat s(9, 20, ZVOP_MATRIX_8UC1, 0, rng);
        HMat viaArm(9, 20, ZVOP_MATRIX_8UC1, 0, rng), mixed(9, 20, ZVOP_MATRIX_8UC1, 0, rng),
            portable(9, 20, ZVOP_MATRIX_8UC1, 0, rng);
        for (int dilate : {1, 0}) {
            EXPECT_EQ(DilateErode_arm(p.unit(), &s.m, 1, &viaArm.m, &c, dilate), k.rc)
                << int(k.first) << " " << int(k.rest);
            ASSERT_EQ(0, dilate ? ZVIVS_ALG_Utils_Dilate(p.arm.h, &s.m, 1, &mixed.m, &c)
                                : ZVIVS_ALG_Utils_Erode(p.arm.h, &s.m, 1, &mixed.m, &c));
            ASSERT_EQ(0, dilate ? ZVIVS_ALG_Utils_Dilate(p.portable.h, &s.m, 1, &portable.m, &c)
                                : ZVIVS_ALG_Utils_Erode(p.portable.h, &s.m, 1, &portable.m, &c));
            EXPECT_EQ(mixed.bytes(), portable.bytes()) << int(k.first) << " dilate " << dilate;
            if (k.rc == 0) {
                EXPECT_EQ(viaArm.bytes(), portable.bytes()) << int(k.first);
            }
        }
    }
}

TEST(UnitsArm_Thresh, equalsThePortableUnitOnRandomCalls) {
    Pair p;
    std::mt19937 rng(3);
    int served = 0;
    LogCapture log;  // the refused value combinations log their rule
    for (int call = 0; call < 10000; ++call) {
        int rows, cols;
        randomShape(rng, &rows, &cols);
        zvivs_alg_utils_thresh_param_tag c{};
        c.mode = rng() % 8;
        c.thresh_low = static_cast<float>(randomIn(rng, 0, 255));
        c.thresh_high = std::min(255.0f, c.thresh_low + static_cast<float>(randomIn(rng, 0, 100)));
        c.min_value = static_cast<float>(randomIn(rng, 0, 255));
        c.mid_value = static_cast<float>(randomIn(rng, 0, 255));
        c.max_value = static_cast<float>(randomIn(rng, 0, 255));
        HMat s(rows, cols, ZVOP_MATRIX_8UC1, rng() % 3, rng);
        HMat d1(rows, cols, ZVOP_MATRIX_8UC1, rng() % 3, rng),
            d2(rows, cols, ZVOP_MATRIX_8UC1, 0, rng);
        // Both units check the values against the mode alike.
        const int rc = img_thresh_base_arm(p.unit(), &s.m, 1, &d1.m, &c);
        ASSERT_EQ(rc != 0, ZVIVS_ALG_Utils_Thresh(p.portable.h, &s.m, 1, &d2.m, &c) != 0) << call;
        if (rc != 0) continue;
        ++served;
        ASSERT_EQ(d1.bytes(), d2.bytes()) << "call " << call << " mode " << c.mode;
    }
    EXPECT_GT(served, 3000);
    HMat f(4, 4, ZVOP_MATRIX_32FC1, 0, rng), fd(4, 4, ZVOP_MATRIX_32FC1, 0, rng);
    zvivs_alg_utils_thresh_param_tag c{};
    EXPECT_NE(0, img_thresh_base_arm(p.unit(), &f.m, 1, &fd.m, &c)) << "32F is the portable unit's";
}

// The other integer types take the portable unit's routines on this unit too: in every mode the
// zones, the fixed values and the source values copied outside the middle zone are the same
// (signed 16- and 32-bit thresholds lie in [0, 32767], the executor's range for them).
TEST(UnitsArm_Thresh, otherIntegerTypesEqualThePortableUnitInEveryMode) {
    Pair p;
    std::mt19937 rng(23);
    struct Type {
        uint32_t type;
        float lo, hi;
    } types[] = {{ZVOP_MATRIX_8SC1, -20, 40},
                 {ZVOP_MATRIX_16UC1, 20000, 40000},
                 {ZVOP_MATRIX_16SC1, 5000, 20000},
                 {ZVOP_MATRIX_32S, 1000, 30000}};
    for (const Type& t : types)
        for (int32_t mode = 0; mode < 8; ++mode) {
            SCOPED_TRACE(testing::Message() << "type " << t.type << " mode " << mode);
            zvivs_alg_utils_thresh_param_tag c{};
            c.mode = mode;
            c.thresh_low = t.lo;
            c.thresh_high = t.hi;
            c.min_value = 1;
            c.mid_value = 2;
            c.max_value = 3;
            HMat s(3, 21, t.type, 1, rng), viaArm(3, 21, t.type, 0, rng),
                portable(3, 21, t.type, 2, rng);
            ASSERT_EQ(0, img_thresh_base_arm(p.unit(), &s.m, 1, &viaArm.m, &c));
            ASSERT_EQ(0, ZVIVS_ALG_Utils_Thresh(p.portable.h, &s.m, 1, &portable.m, &c));
            EXPECT_EQ(viaArm.bytes(), portable.bytes());
        }
}

// Fractional fields take their floor: a low threshold of 100.7 puts 100 in the lower zone and 101
// in the upper one, and a minimum of 10.7 writes 10, as on the portable unit.
TEST(UnitsArm_Thresh, fractionalFieldsTakeTheirFloor) {
    Pair p;
    std::mt19937 rng(13);
    HMat s(1, 4, ZVOP_MATRIX_8UC1, 0, rng), d1(1, 4, ZVOP_MATRIX_8UC1, 0, rng),
        d2(1, 4, ZVOP_MATRIX_8UC1, 0, rng);
    ZVOP_Matrix_Write(s.m);
    const uint8_t row[4] = {100, 101, 0, 255};
    std::memcpy(ZVOP_Matrix_Ptr(s.m, 0, 0), row, 4);
    zvivs_alg_utils_thresh_param_tag c{};
    c.mode = ZVIVS_ALG_UTILS_THRESH_MODE_BINARY;
    c.thresh_low = 100.7f;
    c.min_value = 10.7f;
    c.max_value = 200.2f;
    ASSERT_EQ(0, img_thresh_base_arm(p.unit(), &s.m, 1, &d1.m, &c));
    EXPECT_EQ(d1.bytes(), (std::vector<uint8_t>{10, 200, 10, 200}));
    ASSERT_EQ(0, ZVIVS_ALG_Utils_Thresh(p.portable.h, &s.m, 1, &d2.m, &c));
    EXPECT_EQ(d1.bytes(), d2.bytes());
}

TEST(UnitsArm_Crc32, declinesWithoutTheInstructionsAndMatchesZlibWithThem) {
    Pair p;
    std::mt19937 rng(4);
    std::vector<uint8_t> buf(8192 + 64);
    for (auto& b : buf) b = static_cast<uint8_t>(rng());
    uint32_t crc = 0x1234;
    kv_cpu_test_restore_hwcap();
#if !defined(__aarch64__)
    EXPECT_EQ(-1, CRC32_arm(p.unit(), buf.data(), 100, &crc));
    EXPECT_EQ(0x1234u, crc) << "running value untouched";
#endif
    kv_cpu_test_set_hwcap(KV_HWCAP_CRC32);
    // Up to 8192 bytes the block path runs several 2048-byte blocks in a row.
    for (uint64_t len : {0ull, 1ull, 7ull, 63ull, 2047ull, 2048ull, 3001ull, 3071ull, 3072ull,
                         4096ull, 5120ull, 8192ull}) {
        for (size_t offset : {0u, 3u}) {
            uint32_t c = 0;
            ASSERT_EQ(0, CRC32_arm(p.unit(), buf.data() + offset, len, &c));
            EXPECT_EQ(c,
                      static_cast<uint32_t>(crc32(0, buf.data() + offset, static_cast<uInt>(len))))
                << len << " at " << offset;
        }
    }
    // A running value goes on: two calls over the halves give the whole buffer's CRC.
    uint32_t run = 0;
    ASSERT_EQ(0, CRC32_arm(p.unit(), buf.data(), 1000, &run));
    ASSERT_EQ(0, CRC32_arm(p.unit(), buf.data() + 1000, 4120, &run));
    EXPECT_EQ(run, static_cast<uint32_t>(crc32(0, buf.data(), 5120)));
    kv_cpu_test_restore_hwcap();
}

// A dense n-dimensional host matrix; floats uniform in [-8, 8), other types random bytes.
struct NMat {
    NMat(const std::vector<int32_t>& sizes, uint32_t type, std::mt19937& rng) {
        EXPECT_EQ(ZVOP_Matrix_Create2(&m, static_cast<int32_t>(sizes.size()), sizes.data(), nullptr,
                                      type, nullptr, nullptr, ZVOP_SYNC_HOST_MEMORY),
                  0);
        ZVOP_Matrix_Write(m);
        size_t n = 1;
        for (int32_t v : sizes) n *= static_cast<size_t>(v);
        bytes = n * static_cast<size_t>(elemSize(type));
        auto* p = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(m, nullptr));
        if (ZVOP_MATRIX_TYPE_BASE(type) == ZVOP_MATRIX_32F) {
            std::uniform_real_distribution<float> u(-8, 8);
            for (size_t i = 0; i < n * ZVOP_MATRIX_TYPE_CHANNEL(type); ++i)
                reinterpret_cast<float*>(p)[i] = u(rng);
        } else {
            for (size_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(rng());
        }
    }
    ~NMat() { ZVOP_Matrix_Destroy(m); }
    NMat(const NMat&) = delete;
    NMat& operator=(const NMat&) = delete;
    std::vector<uint8_t> data() const {
        ZVOP_Matrix_Read(m);
        const auto* p = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(m, nullptr));
        return std::vector<uint8_t>(p, p + bytes);
    }
    const float* floats() const {
        ZVOP_Matrix_Read(m);
        return static_cast<const float*>(ZVOP_Matrix_Ptr2(m, nullptr));
    }
    zvop_matrix_t m = nullptr;
    size_t bytes = 0;
};

template <typename T>
void fill(NMat& m, std::initializer_list<T> v) {
    ZVOP_Matrix_Write(m.m);
    std::copy(v.begin(), v.end(), static_cast<T*>(ZVOP_Matrix_Ptr2(m.m, nullptr)));
}

template <typename T>
std::vector<T> values(const NMat& m) {
    const std::vector<uint8_t> b = m.data();
    std::vector<T> out(b.size() / sizeof(T));
    std::memcpy(out.data(), b.data(), b.size());
    return out;
}

TEST(UnitsArm_Transpose, equalsThePortableUnitOnRandomCalls) {
    Pair p;
    std::mt19937 rng(5);
    int fast = 0;
    for (int call = 0; call < 2000; ++call) {
        std::vector<int32_t> sizes(4);
        for (auto& v : sizes) v = randomIn(rng, 1, 9);
        uint32_t perm[4] = {0, 1, 2, 3};
        std::shuffle(perm, perm + 4, rng);
        std::vector<int32_t> out(4);
        for (int k = 0; k < 4; ++k) out[k] = sizes[perm[k]];
        const uint32_t type = rng() % 2 ? ZVOP_MATRIX_32FC1 : ZVOP_MATRIX_8UC1;
        NMat s(sizes, type, rng), d1(out, type, rng), d2(out, type, rng);
        const bool common = type == ZVOP_MATRIX_32FC1 && perm[3] != 3;
        // A call whose every pair misses the common case is declined to the next unit.
        ASSERT_EQ(common ? 0 : -1, Transpose_arm(p.unit(), &s.m, 1, &d1.m, perm)) << call;
        if (!common) continue;
        ASSERT_EQ(0, ZVIVS_ALG_Utils_TransPose(p.portable.h, &s.m, 1, &d2.m, perm)) << call;
        ASSERT_EQ(d1.data(), d2.data()) << "call " << call;
        ++fast;
    }
    EXPECT_GT(fast, 500);
}

// The vector lanes sum in another order, so results may differ in the last bits.
// Pairs that look like the common case but are not (an innermost gap in the source or in the
// destination, an active range not starting at 0) go to the portable kernel in the same call,
// next to one that the kernel copies itself; a shorter active part of dimension 0 is copied alone
// and becomes the destination's active range.
TEST(UnitsArm_Transpose, nearMissesGoToThePortableKernelInTheSameCall) {
    Pair p;
    std::mt19937 rng(57);
    const uint32_t perm[4] = {0, 3, 1, 2};
    const int32_t sizes[4] = {3, 2, 4, 5}, out[4] = {3, 5, 2, 4};
    const int32_t gapped[4] = {3 * 2 * 4 * 5 * 8, 4 * 5 * 8, 5 * 8, 8};
    const int32_t outGapped[4] = {5 * 2 * 4 * 8, 2 * 4 * 8, 4 * 8, 8};
    auto make = [&](const int32_t* sz, const int32_t* steps) {
        zvop_matrix_t m = nullptr;
        EXPECT_EQ(0, ZVOP_Matrix_Create2(&m, 4, sz, steps, ZVOP_MATRIX_32FC1, nullptr, nullptr, 0));
        ZVOP_Matrix_Write(m);
        auto* f = static_cast<float*>(ZVOP_Matrix_Ptr2(m, nullptr));
        const int32_t n = sz[0] * (steps ? steps[0] : sz[1] * sz[2] * sz[3] * 4) / 4;
        for (int32_t i = 0; i < n; ++i) f[i] = static_cast<float>(static_cast<int>(rng() % 1000));
        return m;
    };
    struct Case {
        bool srcGap, dstGap;
        int32_t dim, start, length;  // an active range of the source
        const char* what;
    } cases[] = {
        {true, false, 0, 0, 3, "innermost gap in the source"},
        {false, true, 0, 0, 3, "innermost gap in the destination"},
        {false, false, 1, 1, 1, "active range of dimension 1 from 1"},
        {false, false, 0, 0, 2, "shorter active part of dimension 0"},
    };
    for (const Case& k : cases) {
        zvop_matrix_t plainS = make(sizes, nullptr);
        zvop_matrix_t s = make(sizes, k.srcGap ? gapped : nullptr);
        ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(s, k.dim, k.start, k.length));
        zvop_matrix_t d[2][2];  // [unit][pair]
        for (auto& row : d) {
            row[0] = make(out, nullptr);
            row[1] = make(out, k.dstGap ? outGapped : nullptr);
        }
        // The same starting bytes for both units.
        for (int j = 0; j < 2; ++j) {
            ZVOP_Matrix_Read(d[0][j]);
            ZVOP_Matrix_Write(d[1][j]);
            const int32_t* st = ZVOP_Matrix_Steps(d[0][j]);
            std::memcpy(ZVOP_Matrix_Ptr2(d[1][j], nullptr), ZVOP_Matrix_Ptr2(d[0][j], nullptr),
                        static_cast<size_t>(out[0]) * st[0]);
        }
        zvop_matrix_t src[2] = {plainS, s};
        const int rc = ZVIVS_ALG_Utils_TransPose(p.portable.h, src, 2, d[1], perm);
        // The portable kernel's answer, whatever it is, is the call's.
        EXPECT_EQ(rc, Transpose_arm(p.unit(), src, 2, d[0], perm)) << k.what;
        for (int j = 0; j < 2 && rc == 0; ++j) {
            const int32_t* st = ZVOP_Matrix_Steps(d[0][j]);
            const size_t bytes = static_cast<size_t>(out[0]) * st[0];
            ZVOP_Matrix_Read(d[0][j]);
            ZVOP_Matrix_Read(d[1][j]);
            const auto* a = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(d[0][j], nullptr));
            const auto* b = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(d[1][j], nullptr));
            EXPECT_EQ(std::vector<uint8_t>(a, a + bytes), std::vector<uint8_t>(b, b + bytes))
                << k.what << " pair " << j;
        }
        if (k.length != sizes[k.dim] && k.start == 0) {  // copied by the kernel itself
            int32_t st = -1, len = -1;
            ZVOP_Matrix_GetActiveRange(d[0][1], 0, &st, &len);
            EXPECT_EQ(std::make_pair(st, len), std::make_pair(0, k.length)) << k.what;
        }
        for (zvop_matrix_t m : {plainS, s, d[0][0], d[0][1], d[1][0], d[1][1]})
            ZVOP_Matrix_Destroy(m);
    }
}

// A destination smaller than what the permutation brings into one of its dimensions is never
// copied by the kernel itself: alone in the call it is declined, and nothing is written.
TEST(UnitsArm_Transpose, aDestinationTooSmallForTheSourceIsDeclined) {
    Pair p;
    std::mt19937 rng(58);
    const uint32_t perm[4] = {0, 3, 1, 2};
    NMat s({3, 2, 4, 5}, ZVOP_MATRIX_32FC1, rng);
    for (const std::vector<int32_t>& out :
         {std::vector<int32_t>{3, 4, 2, 4}, std::vector<int32_t>{2, 5, 2, 4}}) {
        NMat d(out, ZVOP_MATRIX_32FC1, rng);
        const std::vector<uint8_t> before = d.data();
        EXPECT_EQ(-1, Transpose_arm(p.unit(), &s.m, 1, &d.m, perm)) << out[0] << " " << out[1];
        EXPECT_EQ(d.data(), before) << out[0] << " " << out[1];
    }
}

TEST(UnitsArm_Softmax, closeToThePortableUnitInEveryMode) {
    Pair p;
    std::mt19937 rng(6);
    for (int call = 0; call < 1000; ++call) {
        const int nd = randomIn(rng, 1, 4);
        std::vector<int32_t> sizes(nd);
        for (auto& v : sizes) v = randomIn(rng, 1, 12);
        const int axis = randomIn(rng, 0, nd - 1);
        const int mode = randomIn(rng, 0, 2);
        NMat s(sizes, ZVOP_MATRIX_32FC1, rng), d1(sizes, ZVOP_MATRIX_32FC1, rng),
            d2(sizes, ZVOP_MATRIX_32FC1, rng);
        ASSERT_EQ(0, Approximate_SoftMax_arm(p.unit(), &s.m, 1, &d1.m, axis, mode)) << call;
        ASSERT_EQ(0, ZVIVS_ALG_Utils_Approximate_SoftMax(p.portable.h, &s.m, 1, &d2.m, axis, mode))
            << call;
        const float *a = d1.floats(), *b = d2.floats();
        for (size_t i = 0; i < d1.bytes / 4; ++i) {
            ASSERT_NEAR(a[i], b[i], 2e-6f + 1e-5f * std::fabs(b[i]))
                << call << " mode " << mode << " at " << i;
        }
    }
}

TEST(UnitsArm_MatrixMultiply, floatIsCloseAndEightBitIsExact) {
    Pair p;
    std::mt19937 rng(7);
    for (int call = 0; call < 500; ++call) {
        const int M = randomIn(rng, 1, 40), N = randomIn(rng, 1, 40), K = randomIn(rng, 1, 60);
        zvivs_alg_utils_matrix_multiply_param_tag c{};
        c.transA = rng() % 2;
        c.transB = rng() % 2;
        c.alpha = 1.0f;
        c.beta = rng() % 2 ? 0.0f : 0.5f;
        const bool i8 = rng() % 2;
        const uint32_t in = i8 ? ZVOP_MATRIX_8SC1 : ZVOP_MATRIX_32FC1;
        const uint32_t outT = i8 ? ZVOP_MATRIX_32S : ZVOP_MATRIX_32FC1;
        if (i8) c.beta = 0.0f;
        NMat a(c.transA ? std::vector<int32_t>{K, M} : std::vector<int32_t>{M, K}, in, rng);
        NMat b(c.transB ? std::vector<int32_t>{N, K} : std::vector<int32_t>{K, N}, in, rng);
        NMat c1({M, N}, outT, rng), c2({M, N}, outT, rng);
        ZVOP_Matrix_Write(c2.m);
        std::memcpy(ZVOP_Matrix_Ptr2(c2.m, nullptr), c1.data().data(), c1.bytes);
        ASSERT_EQ(0, MatrixMultiply_arm(p.unit(), &a.m, 1, &b.m, 1, &c1.m, &c)) << call;
        ASSERT_EQ(0, ZVIVS_ALG_Utils_MatrixMultiply(p.portable.h, &a.m, 1, &b.m, 1, &c2.m, &c))
            << call;
        if (i8) {
            ASSERT_EQ(c1.data(), c2.data()) << call << " (sums below 2^24 are exact in float too)";
        } else {
            const float *x = c1.floats(), *y = c2.floats();
            for (int i = 0; i < M * N; ++i)
                ASSERT_NEAR(x[i], y[i], 1e-3f * (1 + std::fabs(y[i]))) << call;
        }
    }
}

// With alpha 1 and beta 0 the product is written as it is: the old C is never read (a NaN there
// stays out of the result) and signed 8-bit sums beyond 2^24 are exact.
TEST(UnitsArm_MatrixMultiply, plainProductIgnoresTheOldResultAndSumsExactly) {
    Pair p;
    std::mt19937 rng(18);
    zvivs_alg_utils_matrix_multiply_param_tag c{};
    c.alpha = 1.0f;
    c.beta = 0.0f;
    NMat af({1, 2}, ZVOP_MATRIX_32FC1, rng), bf({2, 2}, ZVOP_MATRIX_32FC1, rng),
        cf({1, 2}, ZVOP_MATRIX_32FC1, rng);
    fill<float>(af, {1.0f, 2.0f});
    fill<float>(bf, {3.0f, 4.0f, 5.0f, 6.0f});
    fill<float>(cf, {std::nanf(""), 1.0f});
    ASSERT_EQ(0, MatrixMultiply_arm(p.unit(), &af.m, 1, &bf.m, 1, &cf.m, &c));
    EXPECT_EQ(values<float>(cf), (std::vector<float>{13.0f, 16.0f}));
    const int K = 1101;
    NMat a8({1, K}, ZVOP_MATRIX_8SC1, rng), b8({K, 1}, ZVOP_MATRIX_8SC1, rng),
        c32({1, 1}, ZVOP_MATRIX_32S, rng);
    ZVOP_Matrix_Write(a8.m);
    ZVOP_Matrix_Write(b8.m);
    auto* pa = static_cast<int8_t*>(ZVOP_Matrix_Ptr2(a8.m, nullptr));
    auto* pb = static_cast<int8_t*>(ZVOP_Matrix_Ptr2(b8.m, nullptr));
    int64_t exact = 0;
    for (int k = 0; k < K; ++k) {
        pa[k] = 127;
        pb[k] = static_cast<int8_t>(k % 2 ? 127 : 125);
        exact += 127 * pb[k];
    }
    ASSERT_GT(exact, int64_t{1} << 24);
    ASSERT_EQ(0, MatrixMultiply_arm(p.unit(), &a8.m, 1, &b8.m, 1, &c32.m, &c));
    EXPECT_EQ(values<int32_t>(c32), (std::vector<int32_t>{static_cast<int32_t>(exact)}));
}

// Alpha 1 and beta 1 add the product to the old C: saturating for 32-bit integers.
TEST(UnitsArm_MatrixMultiply, alphaAndBetaOfOneAddToTheOldResult) {
    Pair p;
    std::mt19937 rng(16);
    zvivs_alg_utils_matrix_multiply_param_tag c{};
    c.alpha = c.beta = 1.0f;
    NMat a8({1, 2}, ZVOP_MATRIX_8SC1, rng), b8({2, 2}, ZVOP_MATRIX_8SC1, rng);
    NMat c32({1, 2}, ZVOP_MATRIX_32S, rng);
    fill<int8_t>(a8, {127, 127});
    fill<int8_t>(b8, {127, 1, 127, 2});
    fill<int32_t>(c32, {INT32_MAX - 100, 5});
    ASSERT_EQ(0, MatrixMultiply_arm(p.unit(), &a8.m, 1, &b8.m, 1, &c32.m, &c));
    EXPECT_EQ(values<int32_t>(c32), (std::vector<int32_t>{INT32_MAX, 127 * 3 + 5}));
    NMat af({1, 2}, ZVOP_MATRIX_32FC1, rng), bf({2, 1}, ZVOP_MATRIX_32FC1, rng);
    NMat cf({1, 1}, ZVOP_MATRIX_32FC1, rng);
    fill<float>(af, {1.0f, 2.0f});
    fill<float>(bf, {3.0f, 4.0f});
    fill<float>(cf, {0.5f});
    ASSERT_EQ(0, MatrixMultiply_arm(p.unit(), &af.m, 1, &bf.m, 1, &cf.m, &c));
    EXPECT_EQ(values<float>(cf), std::vector<float>{11.5f});
}

TEST(UnitsArm_WarpAffine, equalsThePortableUnitOnRandomCalls) {
    Pair p;
    std::mt19937 rng(8);
    const uint32_t types[] = {ZVOP_MATRIX_8UC1, ZVOP_MATRIX_MAKETYPE(ZVOP_MATRIX_8U, 2),
                              ZVOP_MATRIX_8UC3};
    int served = 0;
    for (int call = 0; call < 3000; ++call) {
        int rows, cols;
        randomShape(rng, &rows, &cols);
        rows = std::max(rows, 2);
        cols = std::max(cols, 2);
        const uint32_t type = types[rng() % 3];
        HMat s(rows, cols, type, rng() % 3, rng);
        const int dr = randomIn(rng, 1, 60), dc = randomIn(rng, 1, 60);
        HMat d1(dr, dc, type, rng() % 3, rng), d2(dr, dc, type, 0, rng);
        std::uniform_real_distribution<double> u(-1.5, 1.5);
        double m[6] = {u(rng), u(rng), u(rng) * 10, u(rng), u(rng), u(rng) * 10};
        if (rng() % 4 == 0) {  // an integer translation
            m[0] = m[4] = 1;
            m[1] = m[3] = 0;
            m[2] = randomIn(rng, -5, 5);
            m[5] = randomIn(rng, -5, 5);
        }
        HMat mat(2, 3, ZVOP_MATRIX_64FC1, 0, rng);
        ZVOP_Matrix_Write(mat.m);
        for (int r = 0; r < 2; ++r) std::memcpy(ZVOP_Matrix_Ptr(mat.m, r, 0), m + 3 * r, 24);
        zvivs_alg_utils_warp_param_tag c{};
        c.flags = rng() % 2 ? ZVIVS_ALG_UTILS_WARP_INVERSE_MAP : 0;
        c.borderType = rng() % 2;
        for (double& v : c.borderValue) v = randomIn(rng, 0, 255);
        if (WarpAffine_arm(p.unit(), &s.m, 1, &mat.m, &d1.m, &c) != 0) continue;
        ++served;
        ASSERT_EQ(0, ZVIVS_ALG_Utils_WarpAffine(p.portable.h, &s.m, 1, &mat.m, &d2.m, &c)) << call;
        ASSERT_EQ(d1.bytes(), d2.bytes())
            << "call " << call << " " << rows << "x" << cols << " type " << type;
    }
    EXPECT_GT(served, 2500);
}

// Only a pure whole-pixel translation whose window lies inside the source is copied; a shear, a
// fraction, a negative shift or a window past the source's edge is warped, with the same bytes as
// the portable unit.
TEST(UnitsArm_WarpAffine, onlyWholeTranslationsInsideTheSourceAreCopied) {
    Pair p;
    std::mt19937 rng(47);
    const uint32_t type = ZVOP_MATRIX_MAKETYPE(ZVOP_MATRIX_8U, 2);
    const struct {
        double m[6];
        bool window;
        const char* what;
    } cases[] = {
        {{1, 0, 5, 0, 1, 7}, true, "a translation inside the source"},
        {{1, 0, 10, 0, 1, 10}, true, "a window ending at the source's corner"},
        {{1, 0, 5, 0.5, 1, 7}, false, "a vertical shear"},
        {{1, 0.5, 5, 0, 1, 7}, false, "a horizontal shear"},
        {{1, 0, 5.5, 0, 1, 7}, false, "half a pixel"},
        {{1, 0, -1, 0, 1, 7}, false, "a negative shift"},
        {{1, 0, 5, 0, 1, 11}, false, "one row past the source"},
        {{1, 0, 11, 0, 1, 7}, false, "one column past the source"},
        {{2, 0, 5, 0, 1, 7}, false, "twice the width"},
        {{1, 0, 5, 0, 2, 3}, false, "twice the height"},
    };
    for (const auto& k : cases) {
        HMat s(20, 20, type, 1, rng), d1(10, 10, type, 0, rng), d2(10, 10, type, 0, rng);
        HMat mat(2, 3, ZVOP_MATRIX_64FC1, 0, rng);
        ZVOP_Matrix_Write(mat.m);
        for (int r = 0; r < 2; ++r) std::memcpy(ZVOP_Matrix_Ptr(mat.m, r, 0), k.m + 3 * r, 24);
        zvivs_alg_utils_warp_param_tag c{};
        c.flags = ZVIVS_ALG_UTILS_WARP_INVERSE_MAP;
        c.borderType = ZVIVS_ALG_UTILS_BORDER_CONSTANT;
        c.borderValue[0] = c.borderValue[1] = 128;
        ASSERT_EQ(0, WarpAffine_arm(p.unit(), &s.m, 1, &mat.m, &d1.m, &c)) << k.what;
        ASSERT_EQ(0, ZVIVS_ALG_Utils_WarpAffine(p.portable.h, &s.m, 1, &mat.m, &d2.m, &c));
        const std::vector<uint8_t> out = d1.bytes();
        EXPECT_EQ(out, d2.bytes()) << k.what;
        if (!k.window) continue;
        ZVOP_Matrix_Read(s.m);
        for (int y = 0; y < 10; ++y) {
            const auto* row = static_cast<const uint8_t*>(
                ZVOP_Matrix_Ptr(s.m, y + static_cast<int>(k.m[5]), static_cast<int>(k.m[2])));
            EXPECT_TRUE(std::equal(row, row + 20, out.begin() + 20 * y)) << k.what << " row " << y;
        }
    }
}

// Single-precision matrices take the float branch of the coordinates; the last case puts the row
// term b * y + c of row 17 just below a rounding edge, where one fused multiply-add and a rounded
// product then a sum give source positions 1/32 pixel apart.
TEST(UnitsArm_WarpAffine, singlePrecisionMatricesEqualThePortableUnit) {
    Pair p;
    std::mt19937 rng(9);
    const uint32_t types[] = {ZVOP_MATRIX_8UC1, ZVOP_MATRIX_MAKETYPE(ZVOP_MATRIX_8U, 2),
                              ZVOP_MATRIX_8UC3};
    auto warpBoth = [&](int rows, int cols, uint32_t type, int dr, int dc, const float m[6],
                        uint32_t flags, uint32_t border) {
        HMat s(rows, cols, type, 1, rng);
        HMat d1(dr, dc, type, 0, rng), d2(dr, dc, type, 0, rng);
        HMat mat(2, 3, ZVOP_MATRIX_32FC1, 0, rng);
        ZVOP_Matrix_Write(mat.m);
        for (int r = 0; r < 2; ++r) std::memcpy(ZVOP_Matrix_Ptr(mat.m, r, 0), m + 3 * r, 12);
        zvivs_alg_utils_warp_param_tag c{};
        c.flags = flags;
        c.borderType = border;
        for (double& v : c.borderValue) v = 77;
        ASSERT_EQ(0, WarpAffine_arm(p.unit(), &s.m, 1, &mat.m, &d1.m, &c));
        ASSERT_EQ(0, ZVIVS_ALG_Utils_WarpAffine(p.portable.h, &s.m, 1, &mat.m, &d2.m, &c));
        EXPECT_EQ(d1.bytes(), d2.bytes())
            << rows << "x" << cols << " type " << type << " into " << dr << "x" << dc;
    };
    std::uniform_real_distribution<float> u(-1.5f, 1.5f);
    for (int call = 0; call < 400; ++call) {
        const float m[6] = {u(rng), u(rng), u(rng) * 10, u(rng), u(rng), u(rng) * 10};
        warpBoth(randomIn(rng, 2, 50), randomIn(rng, 2, 50), types[rng() % 3], randomIn(rng, 1, 45),
                 randomIn(rng, 1, 45), m, rng() % 2 ? ZVIVS_ALG_UTILS_WARP_INVERSE_MAP : 0,
                 rng() % 2);
        if (HasFailure()) return;
    }
    const float edge[6] = {0, 0x1.fc757p-2f, -0x1.ff44c8p+2f, 0, 1, 0};
    for (uint32_t type : types)
        for (uint32_t border : {0u, 1u})
            warpBoth(40, 40, type, 40, 40, edge, ZVIVS_ALG_UTILS_WARP_INVERSE_MAP, border);
}

TEST(UnitsArm_LinearMapping, equalsThePortableUnitOnRandomCalls) {
    Pair p;
    std::mt19937 rng(9);
    int served = 0;
    LogCapture log;  // the refused combinations log their rule
    for (int call = 0; call < 10000; ++call) {
        int rows, cols;
        randomShape(rng, &rows, &cols);
        zvivs_alg_utils_linear_mapping_param_tag c{};
        // Integral values: non-integral ones convert toward zero here (a documented difference).
        c.scale = static_cast<float>(randomIn(rng, -4, 4));
        c.bias = static_cast<float>(randomIn(rng, -300, 300));
        c.wrap_mode = rng() % 3;
        HMat s(rows, cols, ZVOP_MATRIX_8UC1, rng() % 3, rng);
        HMat d1(rows, cols, ZVOP_MATRIX_8UC1, rng() % 3, rng),
            d2(rows, cols, ZVOP_MATRIX_8UC1, 0, rng);
        const bool masked = rng() % 3 == 0;
        HMat mask(rows, cols, ZVOP_MATRIX_8UC1, 0, rng);
        // The public call checks the values first; the kernel relies on that.
        if (ZVIVS_ALG_Utils_LinearMapping(p.portable.h, &s.m, 1, masked ? &mask.m : nullptr,
                                          masked ? 1 : 0, &d2.m, &c) != 0)
            continue;
        ASSERT_EQ(0, LinearMapping_arm(p.unit(), &s.m, 1, masked ? &mask.m : nullptr,
                                       masked ? 1 : 0, &d1.m, &c));
        ++served;
        ASSERT_EQ(d1.bytes(), d2.bytes())
            << "call " << call << " scale " << c.scale << " bias " << c.bias << " wrap "
            << c.wrap_mode << " masked " << masked;
    }
    EXPECT_GT(served, 1000);
}

// With one mask per picture, each picture of the batch keeps to its own mask.
TEST(UnitsArm_LinearMapping, eachPictureOfABatchTakesItsOwnMask) {
    Pair p;
    std::mt19937 rng(21);
    zvivs_alg_utils_linear_mapping_param_tag c{};
    c.scale = -1.0f;  // the public call takes a mask with a scale of 1 or -1 only
    c.bias = 200.0f;
    HMat s0(12, 40, ZVOP_MATRIX_8UC1, 0, rng), s1(12, 40, ZVOP_MATRIX_8UC1, 0, rng);
    HMat m0(12, 40, ZVOP_MATRIX_8UC1, 0, rng), m1(12, 40, ZVOP_MATRIX_8UC1, 0, rng);
    HMat a0(12, 40, ZVOP_MATRIX_8UC1, 0, rng), a1(12, 40, ZVOP_MATRIX_8UC1, 0, rng);
    HMat b0(12, 40, ZVOP_MATRIX_8UC1, 0, rng), b1(12, 40, ZVOP_MATRIX_8UC1, 0, rng);
    zvop_matrix_t src[2] = {s0.m, s1.m}, masks[2] = {m0.m, m1.m};
    zvop_matrix_t armOut[2] = {a0.m, a1.m}, portableOut[2] = {b0.m, b1.m};
    ASSERT_EQ(0, ZVIVS_ALG_Utils_LinearMapping(p.portable.h, src, 2, masks, 2, portableOut, &c));
    ASSERT_EQ(0, LinearMapping_arm(p.unit(), src, 2, masks, 2, armOut, &c));
    EXPECT_EQ(a0.bytes(), b0.bytes());
    EXPECT_EQ(a1.bytes(), b1.bytes()) << "the second picture under the second mask";
}

// Zigzag on the 16-bit lanes holds up to |v| 32767, beyond the public call's limits: called
// directly, every byte equals the portable kernel's reflection. Beyond that (a bias past 32767,
// or 255 * scale + bias past it) the lanes would wrap, so the call is the portable kernel's.
TEST(UnitsArm_LinearMapping, zigzagOfLargeValuesEqualsThePortableKernel) {
    Pair p;
    std::mt19937 rng(14);
    HMat s(1, 256, ZVOP_MATRIX_8UC1, 0, rng), d1(1, 256, ZVOP_MATRIX_8UC1, 0, rng),
        d2(1, 256, ZVOP_MATRIX_8UC1, 0, rng);
    ZVOP_Matrix_Write(s.m);
    for (int x = 0; x < 256; ++x) static_cast<uint8_t*>(ZVOP_Matrix_Ptr(s.m, 0, 0))[x] = x;
    const float cases[][2] = {{1, 1000},   {-1, -3000}, {3, 20000}, {-100, 25000},
                              {1, 40000},  {200, 0},    {-200, 0},  {-1, 33000},
                              {1, -33000}, {1, 3e9f},   {1, -3e9f}};
    for (const auto& k : cases) {
        zvivs_alg_utils_linear_mapping_param_tag c{};
        c.scale = k[0];
        c.bias = k[1];
        c.wrap_mode = ZVIVS_ALG_UTILS_DATA_WRAP_MODE_ZIGZAG;
        ASSERT_EQ(0, LinearMapping_arm(p.unit(), &s.m, 1, nullptr, 0, &d1.m, &c));
        ASSERT_EQ(0, LinearMapping_c(p.portable.unit(kAccUnitC), &s.m, 1, nullptr, 0, &d2.m, &c));
        EXPECT_EQ(d1.bytes(), d2.bytes()) << "scale " << k[0] << " bias " << k[1];
    }
    // A wrap mode beyond the three row routines is the portable kernel's to answer.
    zvivs_alg_utils_linear_mapping_param_tag c{};
    c.scale = 1;
    c.wrap_mode = 3;
    LogCapture log;
    EXPECT_EQ(LinearMapping_c(p.portable.unit(kAccUnitC), &s.m, 1, nullptr, 0, &d2.m, &c),
              LinearMapping_arm(p.unit(), &s.m, 1, nullptr, 0, &d1.m, &c));
}

// A fractional scale or bias runs the float lanes: the mapped value is converted toward zero
// before the wrap, in the 16-element blocks and in the row tail alike (37 columns: two blocks
// and a tail of 5). Where the mask byte is 0 the source byte stays, a whole block or one lane.
TEST(UnitsArm_LinearMapping, fractionalValuesConvertTowardZeroBeforeTheWrap) {
    Pair p;
    std::mt19937 rng(18);
    const float nan = std::nanf("");
    struct Case {
        uint32_t wrap;
        float scale, bias;
        uint8_t x, want;
    } cases[] = {
        {ZVIVS_ALG_UTILS_DATA_WRAP_MODE_SATURATE, 0.5f, 0.25f, 255, 127},
        {ZVIVS_ALG_UTILS_DATA_WRAP_MODE_SATURATE, -0.5f, 0.0f, 100, 0},
        {ZVIVS_ALG_UTILS_DATA_WRAP_MODE_SATURATE, 2.5f, 0.0f, 200, 255},
        {ZVIVS_ALG_UTILS_DATA_WRAP_MODE_SATURATE, nan, 0.0f, 200, 0},
        {ZVIVS_ALG_UTILS_DATA_WRAP_MODE_SATURATE, 1.0f, -0.5f, 100, 99},  // 99.5, not 100 + 0
        {ZVIVS_ALG_UTILS_DATA_WRAP_MODE_TRUNCATE, 1.0f, -0.5f, 0, 0},     // the C unit gives 255
        {ZVIVS_ALG_UTILS_DATA_WRAP_MODE_TRUNCATE, 1.5f, 0.0f, 255, 126},  // 382.5 -> 382
        {ZVIVS_ALG_UTILS_DATA_WRAP_MODE_TRUNCATE, -1.5f, 0.0f, 3, 252},   // -4.5 -> -4
        {ZVIVS_ALG_UTILS_DATA_WRAP_MODE_ZIGZAG, 1.0f, 0.5f, 255, 255},    // the C unit gives 254
        {ZVIVS_ALG_UTILS_DATA_WRAP_MODE_ZIGZAG, 1.5f, 0.25f, 255, 128},   // 382 folds to 128
        {ZVIVS_ALG_UTILS_DATA_WRAP_MODE_ZIGZAG, -1.5f, 0.0f, 100, 150},
        {ZVIVS_ALG_UTILS_DATA_WRAP_MODE_ZIGZAG, 100.5f, 0.0f, 255, 127},  // 25627.5 -> 25627 % 510
    };
    const int rows = 2, cols = 37;
    for (const Case& k : cases) {
        zvivs_alg_utils_linear_mapping_param_tag c{};
        c.scale = k.scale;
        c.bias = k.bias;
        c.wrap_mode = k.wrap;
        HMat s(rows, cols, ZVOP_MATRIX_8UC1, 3, rng), d(rows, cols, ZVOP_MATRIX_8UC1, 1, rng),
            mask(rows, cols, ZVOP_MATRIX_8UC1, 0, rng);
        ZVOP_Matrix_Write(s.m);
        ZVOP_Matrix_Write(mask.m);
        for (int r = 0; r < rows; ++r) {
            std::memset(ZVOP_Matrix_Ptr(s.m, r, 0), k.x, cols);
            auto* m = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(mask.m, r, 0));
            for (int x = 0; x < cols; ++x) m[x] = x < 16 || x % 3 == 0 ? 0 : 9;
        }
        ASSERT_EQ(0, LinearMapping_arm(p.unit(), &s.m, 1, nullptr, 0, &d.m, &c));
        EXPECT_EQ(d.bytes(), std::vector<uint8_t>(rows * cols, k.want))
            << "wrap " << k.wrap << " scale " << k.scale << " bias " << k.bias;
        ASSERT_EQ(0, LinearMapping_arm(p.unit(), &s.m, 1, &mask.m, 1, &d.m, &c));
        const auto got = d.bytes();
        for (int i = 0; i < rows * cols; ++i) {
            const int x = i % cols;
            ASSERT_EQ(got[i], x < 16 || x % 3 == 0 ? k.x : k.want)
                << "masked, column " << x << " wrap " << k.wrap << " scale " << k.scale;
        }
    }
}

// Integral scale and bias run in 16-bit lanes even beyond them: under saturation the lanes wrap
// modulo 2^16 before the clamp (scale 200: 163 gives 255, 164 and 255 give 0). A batch holding a
// source of another element type is the portable kernel's, whole.
TEST(UnitsArm_LinearMapping, integralLanesWrapAndOtherTypesGoToThePortableKernel) {
    Pair p;
    std::mt19937 rng(15);
    HMat s(1, 256, ZVOP_MATRIX_8UC1, 0, rng), d(1, 256, ZVOP_MATRIX_8UC1, 0, rng);
    ZVOP_Matrix_Write(s.m);
    for (int x = 0; x < 256; ++x) static_cast<uint8_t*>(ZVOP_Matrix_Ptr(s.m, 0, 0))[x] = x;
    zvivs_alg_utils_linear_mapping_param_tag c{};
    c.scale = 200;
    c.bias = 0;
    c.wrap_mode = ZVIVS_ALG_UTILS_DATA_WRAP_MODE_SATURATE;
    ASSERT_EQ(0, LinearMapping_arm(p.unit(), &s.m, 1, nullptr, 0, &d.m, &c));
    const auto got = d.bytes();
    for (int x = 0; x < 256; ++x) {
        const int v = static_cast<int16_t>(static_cast<uint16_t>(200 * x));
        ASSERT_EQ(got[x], v < 0 ? 0 : (v > 255 ? 255 : v)) << x;
    }
    EXPECT_EQ(got[163], 255);
    EXPECT_EQ(got[164], 0);
    HMat wide(2, 40, ZVOP_MATRIX_16UC1, 0, rng), d1(2, 40, ZVOP_MATRIX_16UC1, 0, rng),
        d2(2, 40, ZVOP_MATRIX_16UC1, 0, rng), d8(1, 256, ZVOP_MATRIX_8UC1, 0, rng);
    c.scale = 1;
    c.bias = 10;
    c.wrap_mode = ZVIVS_ALG_UTILS_DATA_WRAP_MODE_TRUNCATE;
    zvop_matrix_t src[2] = {s.m, wide.m}, armDst[2] = {d.m, d1.m}, cDst[2] = {d8.m, d2.m};
    LogCapture log;
    const int rc = LinearMapping_c(p.portable.unit(kAccUnitC), src, 2, nullptr, 0, cDst, &c);
    EXPECT_EQ(rc, LinearMapping_arm(p.unit(), src, 2, nullptr, 0, armDst, &c));
    EXPECT_EQ(d.bytes(), d8.bytes());
    EXPECT_EQ(d1.bytes(), d2.bytes());
}

// The registry's check function: every source 8-bit, and only for zigzag the two bounds, on the
// float values themselves (inclusive of +-32767); the same rules written out as text.
TEST(UnitsArm_LinearMapping, checkFunctionOfTheRegistry) {
    std::mt19937 rng(44);
    auto fn = reinterpret_cast<decltype(&linear_mapping_arm_constraints)>(
        AlgUtils_ArmCheckRegistry().find("LinearMapping"));
    ASSERT_EQ(fn, &linear_mapping_arm_constraints);
    HMat a(4, 4, ZVOP_MATRIX_8UC1, 0, rng), w(4, 4, ZVOP_MATRIX_16UC1, 0, rng);
    zvop_matrix_t src[2] = {a.m, w.m}, dst[2] = {a.m, a.m};
    const char* kBias = "ctrl->bias >= -SHRT_MAX && ctrl->bias <= SHRT_MAX";
    const char* kEnd =
        "(ctrl->scale*255+ctrl->bias) >= -SHRT_MAX && (ctrl->scale*255+ctrl->bias) <= SHRT_MAX";
    const uint32_t kSat = ZVIVS_ALG_UTILS_DATA_WRAP_MODE_SATURATE,
                   kZig = ZVIVS_ALG_UTILS_DATA_WRAP_MODE_ZIGZAG;
    struct Case {
        uint32_t num, wrap;
        float scale, bias;
        const char* failed;  // null: passes
    } cases[] = {
        {1, kSat, 1, -40000, nullptr},  // the bounds are read for zigzag only
        {1, kZig, 1, -40000, kBias},
        {1, kZig, 0, 32767, nullptr},
        {1, kZig, 0, 32767.5f, kBias},  // the kernel's own admission takes it (32767)
        {1, kZig, 0, -32767, nullptr},
        {1, kZig, 0, -32767.5f, kBias},  // below the bound as a float, whatever the kernel takes
        {1, kZig, -1, -32512, nullptr},  // -255 - 32512 = -32767
        {1, kZig, -1, -32513, kEnd},
        {1, kZig, 200, 0, kEnd},       // 255 * 200 = 51000
        {1, kZig, 1, 32512, nullptr},  // 255 + 32512 = 32767
        {1, kZig, 1, 32513, kEnd},
        {1, kZig, 0, std::nanf(""), kBias},
        {2, kSat, 1, 0, "ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_8U"},
    };
    for (const Case& k : cases) {
        zvivs_alg_utils_linear_mapping_param_tag c{};
        c.scale = k.scale;
        c.bias = k.bias;
        c.wrap_mode = k.wrap;
        testing::internal::CaptureStdout();
        const int rc = fn(nullptr, 0, src, k.num, nullptr, 0, dst, &c);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, k.failed ? -2 : 0) << k.scale << " " << k.bias << " " << out;
        EXPECT_EQ(out, k.failed ? std::string("Check: ") + k.failed + "\n" : std::string())
            << k.scale << " " << k.bias;
    }
    std::string text;
    zvivs_alg_utils_linear_mapping_param_tag c{};
    c.bias = -40000;
    c.wrap_mode = kZig;
    // Only the flag's low byte asks for the text: 0x100 still checks.
    testing::internal::CaptureStdout();
    EXPECT_EQ(-2, fn(&text, 0x100, src, 1, nullptr, 0, dst, &c));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("Check: ") + kBias + "\n");
    EXPECT_EQ(text, "");
    // describing reads nothing
    EXPECT_EQ(0, fn(&text, 0x100 | 1, nullptr, 0, nullptr, 0, nullptr, &c));
    EXPECT_EQ(text, std::string("for i in range(num):\n"
                                "    ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_8U\n"
                                "if ctrl->wrap_mode == ZVIVS_ALG_UTILS_DATA_WRAP_MODE_ZIGZAG:\n"
                                "    ") +
                        kBias + "\n    " + kEnd + "\n");
}

// The kernel hands its matrices over before touching them: a source and a mask last written on
// the hardware side are read as written there, and the result reaches the hardware side.
TEST(UnitsArm_LinearMapping, handsItsMatricesOver) {
    Pair p;
    auto media = [](uint8_t cpu, uint8_t hw) {
        zvop_matrix_t m = nullptr;
        EXPECT_EQ(0, ZVOP_Matrix_Create(&m, 3, 40, 0, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4));
        ZVOP_Matrix_Write(m);
        std::memset(ZVOP_Matrix_Ptr(m, 0, 0), cpu, 3 * 40);
        ZVOP_Matrix_Write_HW(m);
        std::memset(ZVOP_Matrix_Ptr_HW(m, 0, 0), hw, 3 * 40);
        return m;
    };
    for (uint32_t maskNum : {1u, 2u}) {
        zvop_matrix_t s = media(0, 100), mask[2] = {media(0, 1), media(0, 1)}, d = media(0, 0);
        zvivs_alg_utils_linear_mapping_param_tag c{};
        c.scale = 1;
        c.bias = 10;
        ASSERT_EQ(0, LinearMapping_arm(p.unit(), &s, 1, mask, maskNum, &d, &c));
        ZVOP_Matrix_Read_HW(d);
        const auto* hw = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr_HW(d, 0, 0));
        EXPECT_EQ(std::vector<uint8_t>(hw, hw + 3 * 40), std::vector<uint8_t>(3 * 40, 110))
            << "mask_num " << maskNum;
        for (zvop_matrix_t m : {s, mask[0], mask[1], d}) ZVOP_Matrix_Destroy(m);
    }
}

TEST(UnitsArm_DataTypeConvert, equalsThePortableUnitButTruncatesFloats) {
    Pair p;
    std::mt19937 rng(10);
    const uint32_t bases[] = {ZVOP_MATRIX_8U,  ZVOP_MATRIX_8S,  ZVOP_MATRIX_16U,
                              ZVOP_MATRIX_16S, ZVOP_MATRIX_32S, ZVOP_MATRIX_32F};
    int served = 0;
    for (int call = 0; call < 3000; ++call) {
        const int nd = randomIn(rng, 1, 4);
        std::vector<int32_t> sizes(nd);
        for (auto& v : sizes) v = randomIn(rng, 1, 9);
        const uint32_t sb = bases[rng() % 6], db = bases[rng() % 6];
        NMat s(sizes, sb, rng), d1(sizes, db, rng), d2(sizes, db, rng);
        if (sb == ZVOP_MATRIX_32F) {  // integral floats, where truncation and rounding agree
            ZVOP_Matrix_Write(s.m);
            auto* f = static_cast<float*>(ZVOP_Matrix_Ptr2(s.m, nullptr));
            for (size_t i = 0; i < s.bytes / 4; ++i) f[i] = std::trunc(f[i] * 40.0f);
        }
        if (sb == ZVOP_MATRIX_32S) {  // within 2^24: the portable unit's same-type rule goes
                                      // through float
            ZVOP_Matrix_Write(s.m);
            auto* v = static_cast<int32_t*>(ZVOP_Matrix_Ptr2(s.m, nullptr));
            for (size_t i = 0; i < s.bytes / 4; ++i) v[i] >>= 8;
        }
        if (DataTypeConvert_arm(p.unit(), &s.m, 1, &d1.m) != 0) continue;
        ++served;
        ASSERT_EQ(0, ZVIVS_ALG_Utils_DataTypeConvert(p.portable.h, &s.m, 1, &d2.m)) << call;
        ASSERT_EQ(d1.data(), d2.data()) << "call " << call << " " << sb << " -> " << db;
    }
    EXPECT_GT(served, 2500);
    // Elements of two and three channels: every component is converted.
    served = 0;
    for (int call = 0; call < 300; ++call) {
        const int nd = randomIn(rng, 1, 3);
        std::vector<int32_t> sizes(nd);
        for (auto& v : sizes) v = randomIn(rng, 1, 7);
        const uint32_t ch = static_cast<uint32_t>(randomIn(rng, 2, 3)) - 1;
        const uint32_t sb = bases[rng() % 5] | ch << 4, db = bases[rng() % 6] | ch << 4;
        NMat s(sizes, sb, rng), d1(sizes, db, rng), d2(sizes, db, rng);
        if ((sb & 0xF) == ZVOP_MATRIX_32S) {
            ZVOP_Matrix_Write(s.m);
            auto* v = static_cast<int32_t*>(ZVOP_Matrix_Ptr2(s.m, nullptr));
            for (size_t i = 0; i < s.bytes / 4; ++i) v[i] >>= 8;
        }
        if (DataTypeConvert_arm(p.unit(), &s.m, 1, &d1.m) != 0) continue;
        ++served;
        ASSERT_EQ(0, ZVIVS_ALG_Utils_DataTypeConvert(p.portable.h, &s.m, 1, &d2.m)) << call;
        ASSERT_EQ(d1.data(), d2.data()) << "call " << call << " " << sb << " -> " << db;
    }
    EXPECT_GT(served, 250);
    // The documented difference: 2.7 becomes 2 here, 3 on the portable unit.
    NMat s({4}, ZVOP_MATRIX_32FC1, rng), d({4}, ZVOP_MATRIX_8UC1, rng);
    ZVOP_Matrix_Write(s.m);
    const float v[4] = {2.7f, -0.5f, 254.6f, 1.5f};
    std::memcpy(ZVOP_Matrix_Ptr2(s.m, nullptr), v, sizeof v);
    ASSERT_EQ(0, DataTypeConvert_arm(p.unit(), &s.m, 1, &d.m));
    EXPECT_EQ(d.data(), (std::vector<uint8_t>{2, 0, 254, 1}));
}

// What the NEON conversion leaves to the portable unit, by code and before writing, and the pairs
// it passes over: the same handle, or a second handle of the same type over the same memory.
TEST(UnitsArm_DataTypeConvert, declinesByCodeAndSkipsPairsWithNothingToDo) {
    Pair p;
    std::mt19937 rng(31);
    auto quantise = [](zvop_matrix_t m, float scale, float bias) {
        syncMatrixOf(m)->scale = scale;
        syncMatrixOf(m)->bias = bias;
    };
    struct Case {
        uint32_t st, dt;
        float sScale, sBias, dScale, dBias;
        int rc;
        const char* what;
    } cases[] = {
        {ZVOP_MATRIX_32FC1, ZVOP_MATRIX_8UC1, 0.5f, 0, 1, 0, -1, "source scale"},
        {ZVOP_MATRIX_32FC1, ZVOP_MATRIX_8UC1, 1, 3, 2, 0, -1, "source bias before destination"},
        {ZVOP_MATRIX_32FC1, ZVOP_MATRIX_8UC1, 1, 0, 2, 0, -3, "destination scale"},
        {ZVOP_MATRIX_32FC1, ZVOP_MATRIX_8UC1, 1, 0, 1, 0.5f, -3, "destination bias"},
        {ZVOP_MATRIX_16F, ZVOP_MATRIX_32FC1, 1, 0, 1, 0, -3, "half source"},
        {ZVOP_MATRIX_16F, ZVOP_MATRIX_32FC1, 2, 0, 1, 0, -1, "half source of a scale"},
        {ZVOP_MATRIX_8UC1, ZVOP_MATRIX_64F, 1, 0, 1, 0, -3, "double destination"},
        {ZVOP_MATRIX_64F, ZVOP_MATRIX_32FC1, 1, 0, 1, 0, -3, "double source"},
        {ZVOP_MATRIX_32FC1, ZVOP_MATRIX_16F, 1, 0, 1, 0, -3, "half destination"},
    };
    for (const Case& k : cases) {
        NMat good({6}, ZVOP_MATRIX_8UC1, rng), goodOut({6}, ZVOP_MATRIX_16UC1, rng);
        NMat s({2, 5}, k.st, rng), d({2, 5}, k.dt, rng);
        quantise(s.m, k.sScale, k.sBias);
        quantise(d.m, k.dScale, k.dBias);
        const auto before = d.data();
        zvop_matrix_t src[2] = {good.m, s.m}, dst[2] = {goodOut.m, d.m};
        EXPECT_EQ(k.rc, DataTypeConvert_arm(p.unit(), src, 2, dst)) << k.what;
        EXPECT_EQ(d.data(), before) << k.what;
    }
    // An innermost dimension with gaps, in the source or in the destination.
    for (int padded = 0; padded < 2; ++padded) {
        const int32_t sizes[2] = {3, 4}, gaps[2] = {16, 2};
        zvop_matrix_t s = nullptr, d = nullptr;
        ASSERT_EQ(0, ZVOP_Matrix_Create2(&s, 2, sizes, padded ? nullptr : gaps, ZVOP_MATRIX_8UC1,
                                         nullptr, nullptr, 0));
        ASSERT_EQ(0, ZVOP_Matrix_Create2(&d, 2, sizes, padded ? gaps : nullptr, ZVOP_MATRIX_8UC1,
                                         nullptr, nullptr, 0));
        EXPECT_EQ(-1, DataTypeConvert_arm(p.unit(), &s, 1, &d)) << "gaps in " << padded;
        ZVOP_Matrix_Destroy(s);
        ZVOP_Matrix_Destroy(d);
    }
    // Nothing to do: the same handle, or a view of the same type over the same memory (even one
    // carrying a scale, which a real conversion would decline).
    NMat s({2, 5}, ZVOP_MATRIX_16SC1, rng);
    const auto before = s.data();
    zvop_matrix_t view = nullptr;
    const int32_t sizes[2] = {2, 5};
    ASSERT_EQ(0, ZVOP_Matrix_Create2(&view, 2, sizes, nullptr, ZVOP_MATRIX_16SC1,
                                     ZVOP_Matrix_Ptr2(s.m, nullptr), nullptr, 0));
    quantise(view, 2.0f, 0.0f);
    EXPECT_EQ(0, DataTypeConvert_arm(p.unit(), &s.m, 1, &s.m));
    EXPECT_EQ(0, DataTypeConvert_arm(p.unit(), &s.m, 1, &view));
    EXPECT_EQ(s.data(), before);
    // The same memory seen as another type is converted (and so declined for the scale).
    zvop_matrix_t other = nullptr;
    ASSERT_EQ(0, ZVOP_Matrix_Create2(&other, 2, sizes, nullptr, ZVOP_MATRIX_16UC1,
                                     ZVOP_Matrix_Ptr2(s.m, nullptr), nullptr, 0));
    quantise(other, 2.0f, 0.0f);
    EXPECT_EQ(-3, DataTypeConvert_arm(p.unit(), &s.m, 1, &other));
    ZVOP_Matrix_Destroy(view);
    ZVOP_Matrix_Destroy(other);
}

// Five dimensions whose memory never follows on walk every level down to one 2-D block per
// outer index; the shorter active part of dimension 0 is all that is written; a destination that
// the hardware wrote last is handed over before the CPU writes it.
TEST(UnitsArm_DataTypeConvert, walksGappedTensorsAndHandsTheDestinationOver) {
    Pair p;
    std::mt19937 rng(32);
    const int32_t sizes[5] = {3, 2, 2, 2, 3}, gapped[5] = {60, 28, 12, 4, 1};
    zvop_matrix_t s = nullptr;
    ASSERT_EQ(0, ZVOP_Matrix_Create2(&s, 5, sizes, gapped, ZVOP_MATRIX_8UC1, nullptr, nullptr, 0));
    ZVOP_Matrix_Write(s);
    auto* sp = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(s, nullptr));
    for (int k = 0; k < 3 * 60; ++k) sp[k] = static_cast<uint8_t>(k);
    ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(s, 0, 0, 2));
    NMat d({3, 2, 2, 2, 3}, ZVOP_MATRIX_16UC1, rng);
    ZVOP_Matrix_Write(d.m);
    std::memset(ZVOP_Matrix_Ptr2(d.m, nullptr), 0x5A, d.bytes);
    ZVOP_Matrix_Write_HW(d.m);
    std::memset(ZVOP_Matrix_Ptr2_HW(d.m, nullptr), 0x5A, d.bytes);
    ASSERT_EQ(0, DataTypeConvert_arm(p.unit(), &s, 1, &d.m));
    const auto out = d.data();
    const auto* v = reinterpret_cast<const uint16_t*>(out.data());
    int i = 0;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 2; ++b)
            for (int c = 0; c < 2; ++c)
                for (int e = 0; e < 2; ++e)
                    for (int f = 0; f < 3; ++f, ++i)
                        ASSERT_EQ(v[i], a < 2 ? a * 60 + b * 28 + c * 12 + e * 4 + f : 0x5A5A)
                            << a << b << c << e << f;
    ZVOP_Matrix_Destroy(s);
}

// Twelve fraction bits scale by 2^-12 one way and 2^12 the other, truncated and saturated.
TEST(UnitsArm_DataTypeConvert, q12ScalesByPowersOfTwo) {
    Pair p;
    std::mt19937 rng(12);
    NMat q({3}, ZVOP_MATRIX_32S_Q12, rng), f({3}, ZVOP_MATRIX_32FC1, rng);
    fill<int32_t>(q, {4096, -8192, 6144});
    ASSERT_EQ(0, DataTypeConvert_arm(p.unit(), &q.m, 1, &f.m));
    EXPECT_EQ(values<float>(f), (std::vector<float>{1.0f, -2.0f, 1.5f}));
    fill<float>(f, {1.5f, -0.25f, 1.0e6f});
    ASSERT_EQ(0, DataTypeConvert_arm(p.unit(), &f.m, 1, &q.m));
    EXPECT_EQ(values<int32_t>(q), (std::vector<int32_t>{6144, -1024, INT32_MAX}));
}

// Between twelve fraction bits and none on the same 32-bit base the values are rescaled, not
// copied: by 2^-12 one way, truncated toward zero, and by 2^12 the other, saturated.
TEST(UnitsArm_DataTypeConvert, q12AndPlainIntegersOfTheSameBaseAreRescaled) {
    Pair p;
    std::mt19937 rng(13);
    NMat q({4}, ZVOP_MATRIX_32S_Q12, rng), s({4}, ZVOP_MATRIX_32S, rng);
    fill<int32_t>(q, {8192, 6144, -6144, 4095});
    ASSERT_EQ(0, DataTypeConvert_arm(p.unit(), &q.m, 1, &s.m));
    EXPECT_EQ(values<int32_t>(s), (std::vector<int32_t>{2, 1, -1, 0}));
    fill<int32_t>(s, {3, -2, 1 << 20, 0});
    ASSERT_EQ(0, DataTypeConvert_arm(p.unit(), &s.m, 1, &q.m));
    EXPECT_EQ(values<int32_t>(q), (std::vector<int32_t>{12288, -8192, INT32_MAX, 0}));
}

// A packed source into a destination whose rows have gaps: the rows are not run together, each
// lands at its own step and the gaps keep their bytes. A source whose dimension 0 is active from
// a row other than 0 is declined before anything is written.
TEST(UnitsArm_DataTypeConvert, gappedDestinationRowsAndAnActiveRangeNotFromRowZero) {
    Pair p;
    std::mt19937 rng(33);
    NMat s({3, 4}, ZVOP_MATRIX_8UC1, rng);
    ZVOP_Matrix_Write(s.m);
    auto* sp = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(s.m, nullptr));
    for (int k = 0; k < 12; ++k) sp[k] = static_cast<uint8_t>(k + 1);
    const int32_t sizes[2] = {3, 4}, gapped[2] = {12, 2};  // rows of 8 bytes, 4 bytes of gap each
    zvop_matrix_t d = nullptr;
    ASSERT_EQ(0, ZVOP_Matrix_Create2(&d, 2, sizes, gapped, ZVOP_MATRIX_16UC1, nullptr, nullptr, 0));
    ZVOP_Matrix_Write(d);
    std::memset(ZVOP_Matrix_Ptr2(d, nullptr), 0x5A, 3 * 12);
    ASSERT_EQ(0, DataTypeConvert_arm(p.unit(), &s.m, 1, &d));
    ZVOP_Matrix_Read(d);
    const auto* dp = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(d, nullptr));
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            uint16_t v = 0;
            std::memcpy(&v, dp + r * 12 + c * 2, 2);
            EXPECT_EQ(v, r * 4 + c + 1) << r << " " << c;
        }
        for (int g = 8; g < 12; ++g) EXPECT_EQ(dp[r * 12 + g], 0x5A) << r << " " << g;
    }
    ZVOP_Matrix_Destroy(d);

    NMat from({4, 3}, ZVOP_MATRIX_8UC1, rng), out({4, 3}, ZVOP_MATRIX_16UC1, rng);
    ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(from.m, 0, 1, 2));
    const auto before = out.data();
    EXPECT_EQ(-1, DataTypeConvert_arm(p.unit(), &from.m, 1, &out.m));
    EXPECT_EQ(out.data(), before);
}

TEST(UnitsArm_Reduce, equalsThePortableUnitOnRandomCalls) {
    Pair p;
    std::mt19937 rng(11);
    LogCapture log;
    int served = 0;
    for (int call = 0; call < 3000; ++call) {
        const int nd = randomIn(rng, 1, 3);
        std::vector<int32_t> sizes(nd);
        for (auto& v : sizes) v = randomIn(rng, 1, 13);
        zvivs_alg_utils_reduce_param_tag c{};
        c.mode = rng() % 4;
        c.axis = randomIn(rng, 0, nd - 1);
        c.use_multi_axis = rng() % 2;
        c.select_last_index = rng() % 2;
        std::vector<int32_t> out;
        for (int k = 0; k < nd; ++k)
            if (k < c.axis || (!c.use_multi_axis && k > c.axis)) out.push_back(sizes[k]);
        if (out.empty()) out.push_back(1);
        const uint32_t dt =
            c.mode >= 2 ? ZVOP_MATRIX_32FC1 : (rng() % 2 ? ZVOP_MATRIX_32S : ZVOP_MATRIX_16UC1);
        NMat s(sizes, ZVOP_MATRIX_32FC1, rng), d1(out, dt, rng), d2(out, dt, rng);
        {  // ties, so that the first or last extreme matters
            ZVOP_Matrix_Write(s.m);
            auto* f = static_cast<float*>(ZVOP_Matrix_Ptr2(s.m, nullptr));
            for (size_t i = 0; i < s.bytes / 4; ++i) f[i] = std::round(f[i]);
        }
        ZVOP_Matrix_Write(d2.m);
        std::memcpy(ZVOP_Matrix_Ptr2(d2.m, nullptr), d1.data().data(), d1.bytes);
        // A range left by an earlier call, which the kernels set anew.
        ZVOP_Matrix_SetActiveRange(d1.m, 0, 0, 1);
        ZVOP_Matrix_SetActiveRange(d2.m, 0, 0, 1);
        if (ZVIVS_ALG_Utils_Reduce(p.portable.h, &s.m, 1, &d2.m, &c) != 0) continue;
        // Declined: a short reduced run (a 2-D row, the last axis) or a short inner block.
        int64_t inner = 1;
        for (int k = c.axis + 1; k < nd; ++k) inner *= sizes[k];
        const bool declined = c.use_multi_axis ? inner <= 3
                              : nd == 2        ? c.axis == 1 && sizes[1] < 4
                                               : c.axis == nd - 1 && sizes[c.axis] < 4;
        const int rc = Reduce_arm(p.unit(), &s.m, 1, &d1.m, &c);
        ASSERT_EQ(rc, declined ? -1 : 0) << "call " << call << " axis " << c.axis << " multi "
                                         << c.use_multi_axis << " of " << nd << " dimensions";
        if (rc != 0) continue;  // the portable unit's
        ++served;
        ASSERT_EQ(d1.data(), d2.data())
            << "call " << call << " mode " << c.mode << " axis " << c.axis << " multi "
            << c.use_multi_axis << " last " << c.select_last_index;
        int32_t s1 = -1, l1 = -1, s2 = -2, l2 = -2;
        ZVOP_Matrix_GetActiveRange(d1.m, 0, &s1, &l1);
        ZVOP_Matrix_GetActiveRange(d2.m, 0, &s2, &l2);
        ASSERT_EQ(std::make_pair(s1, l1), std::make_pair(s2, l2)) << "call " << call;
    }
    EXPECT_GT(served, 1000);
}

// An owned image of random planes.
struct Img {
    Img(int w, int h, int cs, std::mt19937& rng) {
        EXPECT_EQ(ZVOP_Image_Create(&im, w, h, cs, 0, nullptr, 0, 0), 0);
        for (int k = 0; k < ZVOP_Image_MatrixNumber(im); ++k) {
            zvop_matrix_t m = ZVOP_Image_GetMatrix(im, k);
            ZVOP_Matrix_Write(m);
            for (int r = 0; r < ZVOP_Matrix_Rows(m); ++r) {
                auto* p = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(m, r, 0));
                for (int c = 0;
                     c < ZVOP_Matrix_Cols(m) * ZVOP_MATRIX_TYPE_CHANNEL(ZVOP_Matrix_Type(m)); ++c)
                    p[c] = static_cast<uint8_t>(rng());
            }
        }
    }
    ~Img() { ZVOP_Image_Destroy(im); }
    Img(const Img&) = delete;
    Img& operator=(const Img&) = delete;
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        for (int k = 0; k < ZVOP_Image_MatrixNumber(im); ++k) {
            zvop_matrix_t m = ZVOP_Image_GetMatrix(im, k);
            ZVOP_Matrix_Read(m);
            const size_t row = static_cast<size_t>(ZVOP_Matrix_Cols(m)) *
                               ZVOP_MATRIX_TYPE_CHANNEL(ZVOP_Matrix_Type(m));
            for (int r = 0; r < ZVOP_Matrix_Rows(m); ++r) {
                const auto* p = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr(m, r, 0));
                out.insert(out.end(), p, p + row);
            }
        }
        return out;
    }
    zvop_image_t im = nullptr;
};

// The NEON resize's own arithmetic, plane by plane: single-precision source positions, 12-bit
// weights, rounding half up.
std::vector<uint8_t> resizeModel(const Img& src, const Img& dst) {
    std::vector<uint8_t> out;
    for (int k = 0; k < ZVOP_Image_MatrixNumber(src.im); ++k) {
        zvop_matrix_t sm = ZVOP_Image_GetMatrix(src.im, k), dm = ZVOP_Image_GetMatrix(dst.im, k);
        ZVOP_Matrix_Read(sm);
        const int w = ZVOP_Matrix_Cols(sm), h = ZVOP_Matrix_Rows(sm), W = ZVOP_Matrix_Cols(dm),
                  H = ZVOP_Matrix_Rows(dm);
        const int c = ZVOP_MATRIX_TYPE_CHANNEL(ZVOP_Matrix_Type(sm));
        auto axis = [](int n, int N, int i, int* lo, uint32_t* wt) {
            const float x = std::fma(static_cast<float>(n) / static_cast<float>(N),
                                     static_cast<float>(i) + 0.5f, -0.5f);
            if (x <= 0) {
                *lo = 0;
                *wt = 0;
            } else if (x >= static_cast<float>(n - 1)) {
                *lo = n - 2;
                *wt = 4096;
            } else {
                *lo = static_cast<int>(x);
                *wt = static_cast<uint32_t>(std::fma(x - static_cast<float>(*lo), 4096.0f, 0.5f));
            }
        };
        for (int j = 0; j < H; ++j) {
            int y0;
            uint32_t wy;
            axis(h, H, j, &y0, &wy);
            const auto* r0 = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr(sm, y0, 0));
            const auto* r1 = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr(sm, y0 + 1, 0));
            for (int i = 0; i < W; ++i) {
                int x0;
                uint32_t wx;
                axis(w, W, i, &x0, &wx);
                for (int ch = 0; ch < c; ++ch) {
                    const uint32_t p00 = r0[x0 * c + ch], p01 = r0[(x0 + 1) * c + ch];
                    const uint32_t p10 = r1[x0 * c + ch], p11 = r1[(x0 + 1) * c + ch];
                    const uint32_t S = (4096 - wy) * (p00 * (4096 - wx) + p01 * wx) +
                                       wy * (p10 * (4096 - wx) + p11 * wx);
                    out.push_back(static_cast<uint8_t>((S + (1u << 23)) >> 24));
                }
            }
        }
    }
    return out;
}

TEST(UnitsArm_Resize, followsItsFixedPointModelAndStaysWithinOneOfThePortableUnit) {
    Pair p;
    std::mt19937 rng(12);
    const int spaces[] = {ZVOP_IVS_COLORSPACE_Y, ZVOP_IVS_COLORSPACE_YUV420SP,
                          ZVOP_IVS_COLORSPACE_YUV420SP_VU, ZVOP_IVS_COLORSPACE_RGB,
                          ZVOP_IVS_COLORSPACE_BGRP};
    int served = 0;
    for (int call = 0; call < 600; ++call) {
        const int cs = spaces[rng() % 5];
        const bool even =
            cs == ZVOP_IVS_COLORSPACE_YUV420SP || cs == ZVOP_IVS_COLORSPACE_YUV420SP_VU;
        int sw = randomIn(rng, 4, 200), sh = randomIn(rng, 4, 120), dw = randomIn(rng, 4, 200),
            dh = randomIn(rng, 4, 120);
        if (even) {
            sw &= ~1;
            sh &= ~1;
            dw &= ~1;
            dh &= ~1;
        }
        Img s(sw, sh, cs, rng), d1(dw, dh, cs, rng), d2(dw, dh, cs, rng);
        ASSERT_EQ(0, ImageResize_arm(p.unit(), &s.im, 1, &d1.im, 0, 0)) << call;
        ++served;
        const auto got = d1.bytes();
        if (sw == dw && sh == dh) {
            ASSERT_EQ(got, s.bytes()) << "equal sizes copy";
            continue;
        }
        ASSERT_EQ(got, resizeModel(s, d1)) << "call " << call << " cs " << cs << " " << sw << "x"
                                           << sh << " -> " << dw << "x" << dh;
        ASSERT_EQ(0, ZVIVS_ALG_Utils_BilinearResize(p.portable.h, &s.im, 1, &d2.im, 0, 0)) << call;
        const auto ref = d2.bytes();
        ASSERT_EQ(got.size(), ref.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_LE(std::abs(got[i] - ref[i]), 1) << call << " at " << i;
    }
    // 0 and 255 with weight 2048: 127.5 rounds up.
    Img a(2, 2, ZVOP_IVS_COLORSPACE_Y, rng), b(3, 2, ZVOP_IVS_COLORSPACE_Y, rng);
    zvop_matrix_t am = ZVOP_Image_GetMatrix(a.im, 0);
    ZVOP_Matrix_Write(am);
    for (int r = 0; r < 2; ++r) {
        auto* row = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(am, r, 0));
        row[0] = 0;
        row[1] = 255;
    }
    ASSERT_EQ(0, ImageResize_arm(p.unit(), &a.im, 1, &b.im, 0, 0));
    EXPECT_EQ(b.bytes()[1], 128);
}

TEST(UnitsArm_Identity, typeNameAndTheFifteenKernels) {
    Pair p;
    AlgUtilsACCUnit* arm = p.unit();
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(arm->accunit_type, kAccUnitARM);
    EXPECT_EQ(arm->accunit_name, "ARM");
    const AlgUnitOps* ops = AlgUtils_GetUnitOps(kAccUnitARM);
    ASSERT_NE(ops, nullptr);
    int own = 0;
#define KV_COUNT_OWN(name, id, kind, params, args) own += ops->name != nullptr;
    KV_ALG_OPS(KV_COUNT_OWN)
#undef KV_COUNT_OWN
    EXPECT_EQ(own, 15);
    EXPECT_EQ(ops->CRC32, &CRC32_arm);
    EXPECT_EQ(ops->Transpose, &Transpose_arm);
    EXPECT_EQ(ops->GMM2_IVE, nullptr) << "the engine's operator stays with the engine unit";
    const AlgUnitOps* ive = AlgUtils_GetUnitOps(kAccUnitSDIVE);
    ASSERT_NE(ive, nullptr);
    EXPECT_NE(ive->GMM2_IVE, nullptr);
}

TEST(UnitsArm_PlateGrayEdge, edgeCasesOfTheBytePath) {
    Pair p;
    std::mt19937 rng(13);
    zvivs_alg_utils_plate_gray_edge_param_tag c{};
    c.src_cs = ZVOP_IVS_COLORSPACE_Y;
    const int H = 9, W = 21;
    NMat s({1, 1, H, W}, ZVOP_MATRIX_8UC1, rng), d({1, 1, H, W}, ZVOP_MATRIX_8UC1, rng);
    auto fill = [&](auto f) {
        ZVOP_Matrix_Write(s.m);
        auto* v = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(s.m, nullptr));
        for (int r = 0; r < H; ++r)
            for (int x = 0; x < W; ++x) v[r * W + x] = static_cast<uint8_t>(f(r, x));
    };
    fill([](int, int x) { return 10 + x; });  // every interior magnitude 2: flat, 510 & 255
    ASSERT_EQ(0, PlateGrayEdge_arm(p.unit(), s.m, d.m, &c));
    auto out = d.data();
    for (int r = 0; r < H; ++r)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(out[r * W + x], (r == 0 || x == 0 || r == H - 1 || x == W - 1) ? 0 : 254)
                << r << "," << x;
    fill([](int, int) { return 77; });
    ASSERT_EQ(0, PlateGrayEdge_arm(p.unit(), s.m, d.m, &c));
    out = d.data();
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 0; }));

    // Random planes equal the portable unit.
    for (int call = 0; call < 300; ++call) {
        const int h = randomIn(rng, 2, 40), w = randomIn(rng, 1, 60);
        NMat rs({1, 1, h, w}, ZVOP_MATRIX_8UC1, rng), d1({1, 1, h, w}, ZVOP_MATRIX_8UC1, rng),
            d2({1, 1, h, w}, ZVOP_MATRIX_8UC1, rng);
        ASSERT_EQ(0, PlateGrayEdge_arm(p.unit(), rs.m, d1.m, &c));
        ASSERT_EQ(0, ZVIVS_ALG_Utils_PlateGrayEdge(p.portable.h, rs.m, d2.m, &c));
        ASSERT_EQ(d1.data(), d2.data()) << call << " " << h << "x" << w;
    }
    c.src_cs = ZVOP_IVS_COLORSPACE_RGB;
    NMat rgb({1, 1, H, W}, ZVOP_MATRIX_8UC3, rng), rd({1, 1, H, W}, ZVOP_MATRIX_8UC1, rng);
    EXPECT_EQ(-1, PlateGrayEdge_arm(p.unit(), rgb.m, rd.m, &c))
        << "packed RGB is the portable unit's";
    c.src_cs = ZVOP_IVS_COLORSPACE_ARGB;
    NMat argb({1, 1, H, W}, ZVOP_MATRIX_8UC4, rng);
    EXPECT_EQ(-1, PlateGrayEdge_arm(p.unit(), argb.m, rd.m, &c)) << "and so is ARGB";
}

// Only the active images of the source are worked, each at its own place in the batch, and the
// source's row and plane steps are its own: a padded source gives the bytes of the portable unit,
// the images outside the range keep their bytes, and an empty range writes nothing.
TEST(UnitsArm_PlateGrayEdge, activeImagesOfAPaddedSource) {
    Pair p;
    std::mt19937 rng(61);
    const int N = 3, H = 6, W = 19, RS = W + 13;  // bytes of a padded source row
    struct Case {
        uint32_t type, cs;
        int32_t srcC, dstC, elem;
    } cases[] = {{ZVOP_MATRIX_8UC1, ZVOP_IVS_COLORSPACE_Y, 1, 1, 1},
                 {ZVOP_MATRIX_32FC1, ZVOP_IVS_COLORSPACE_RGBP, 3, 4, 4}};
    for (const Case& k : cases) {
        const int32_t rs = RS * k.elem;
        const int32_t sizes[4] = {N, k.srcC, H, W},
                      steps[4] = {k.srcC * H * rs, H * rs, rs, k.elem};
        zvop_matrix_t src = nullptr;
        ASSERT_EQ(0, ZVOP_Matrix_Create2(&src, 4, sizes, steps, k.type, nullptr, nullptr, 0));
        ZVOP_Matrix_Write(src);
        auto* sp = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(src, nullptr));
        for (int32_t i = 0; i < N * steps[0] / k.elem; ++i) {
            if (k.elem == 1)
                sp[i] = static_cast<uint8_t>(rng());
            else
                reinterpret_cast<float*>(sp)[i] = static_cast<float>(randomIn(rng, -99, 99)) / 8;
        }
        zvivs_alg_utils_plate_gray_edge_param_tag c{};
        c.src_cs = k.cs;
        NMat mine({N, k.dstC, H, W}, k.type, rng), theirs({N, k.dstC, H, W}, k.type, rng);
        ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(src, 0, 1, 0));
        const auto untouched = mine.data();
        EXPECT_EQ(0, PlateGrayEdge_arm(p.unit(), src, mine.m, &c)) << k.type;
        EXPECT_EQ(mine.data(), untouched) << "an empty range writes nothing";
        ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(src, 0, 1, 1));
        ASSERT_EQ(0, PlateGrayEdge_arm(p.unit(), src, mine.m, &c));
        ASSERT_EQ(0, ZVIVS_ALG_Utils_PlateGrayEdge(p.portable.h, src, theirs.m, &c));
        const auto a = mine.data(), b = theirs.data();
        const size_t image = a.size() / N;
        EXPECT_TRUE(std::equal(a.begin(), a.begin() + image, untouched.begin())) << k.type;
        EXPECT_TRUE(std::equal(a.begin() + 2 * image, a.end(), untouched.begin() + 2 * image));
        if (k.elem == 1) {
            EXPECT_TRUE(std::equal(a.begin() + image, a.begin() + 2 * image, b.begin() + image));
        } else {
            const float *x = mine.floats() + image / 4, *y = theirs.floats() + image / 4;
            for (size_t i = 0; i < image / 4; ++i) ASSERT_NEAR(x[i], y[i], 2e-5f) << i;
        }
        ZVOP_Matrix_Destroy(src);
    }
}

TEST(UnitsArm_RoiAlign, closeToThePortableUnitAndDeclinesSidesOfOne) {
    Pair p;
    std::mt19937 rng(14);
    int served = 0;
    for (int call = 0; call < 300; ++call) {
        const int N = randomIn(rng, 1, 2), C = randomIn(rng, 1, 9), H = randomIn(rng, 2, 20),
                  W = randomIn(rng, 2, 20);
        const int K = randomIn(rng, 1, 5);
        zvivs_alg_utils_roialign_param_tag prm{};
        prm.pooled_h = randomIn(rng, 1, 4);
        prm.pooled_w = randomIn(rng, 1, 4);
        prm.spatial_scale = 0.5f;
        prm.sampling_ratio = randomIn(rng, 0, 2);
        NMat feat({N, C, H, W}, ZVOP_MATRIX_32FC1, rng), rois({K, 5}, ZVOP_MATRIX_32FC1, rng);
        {
            ZVOP_Matrix_Write(rois.m);
            auto* r = static_cast<float*>(ZVOP_Matrix_Ptr2(rois.m, nullptr));
            std::uniform_real_distribution<float> ux(0, 2.0f * W), uy(0, 2.0f * H);
            for (int k = 0; k < K; ++k) {
                r[k * 5] = static_cast<float>(randomIn(rng, 0, N - 1));
                float x0 = ux(rng), x1 = ux(rng), y0 = uy(rng), y1 = uy(rng);
                r[k * 5 + 1] = std::min(x0, x1);
                r[k * 5 + 2] = std::min(y0, y1);
                r[k * 5 + 3] = std::max(x0, x1);
                r[k * 5 + 4] = std::max(y0, y1);
            }
        }
        NMat o1({K, C, prm.pooled_h, prm.pooled_w}, ZVOP_MATRIX_32FC1, rng),
            o2({K, C, prm.pooled_h, prm.pooled_w}, ZVOP_MATRIX_32FC1, rng);
        zvop_matrix_t src[2] = {feat.m, rois.m};
        if (ZVIVS_ALG_Utils_RoiAlign(p.portable.h, src, o2.m, &prm) != 0) continue;
        ASSERT_EQ(0, RoiAlign_arm(p.unit(), src, o1.m, &prm)) << call;
        ++served;
        const float *a = o1.floats(), *b = o2.floats();
        for (size_t i = 0; i < o1.bytes / 4; ++i)
            ASSERT_NEAR(a[i], b[i], 1e-4f * (1 + std::fabs(b[i]))) << call;
    }
    EXPECT_GT(served, 250);
    // A feature map with a side of 1, and an ROI that is valid in it: declined all the same.
    zvivs_alg_utils_roialign_param_tag prm{2, 2, 1.0f, 1};
    const std::vector<int32_t> flat[2] = {{1, 4, 1, 8}, {1, 4, 8, 1}};
    for (const auto& sizes : flat) {
        NMat feat(sizes, ZVOP_MATRIX_32FC1, rng), rois({1, 5}, ZVOP_MATRIX_32FC1, rng),
            out({1, 4, 2, 2}, ZVOP_MATRIX_32FC1, rng);
        fill<float>(rois, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
        zvop_matrix_t src[2] = {feat.m, rois.m};
        EXPECT_EQ(-1, RoiAlign_arm(p.unit(), src, out.m, &prm)) << sizes[2] << "x" << sizes[3];
    }
}

// Only the ROI list's active range is read and written (the rows outside it may hold anything),
// and the output takes that range; the batch index is taken toward zero and must lie in [0, N).
TEST(UnitsArm_RoiAlign, activeRangeAndBatchIndex) {
    Pair p;
    std::mt19937 rng(19);
    const int N = 2, C = 6, H = 6, W = 6;
    zvivs_alg_utils_roialign_param_tag prm{2, 2, 1.0f, 2};
    NMat feat({N, C, H, W}, ZVOP_MATRIX_32FC1, rng);
    {  // batch b holds 10 * (b + 1) + channel everywhere
        ZVOP_Matrix_Write(feat.m);
        auto* f = static_cast<float*>(ZVOP_Matrix_Ptr2(feat.m, nullptr));
        for (int i = 0; i < N * C * H * W; ++i)
            f[i] = static_cast<float>(10 * (i / (C * H * W) + 1) + (i / (H * W)) % C);
    }
    auto run = [&](const std::vector<float>& batches, int start, int len, NMat& out) {
        const int R = static_cast<int>(batches.size());
        NMat rois({R, 5}, ZVOP_MATRIX_32FC1, rng);
        ZVOP_Matrix_Write(rois.m);
        auto* r = static_cast<float*>(ZVOP_Matrix_Ptr2(rois.m, nullptr));
        for (int k = 0; k < R; ++k) {
            const float row[5] = {batches[k], 1, 1, 4, 4};
            std::memcpy(r + 5 * k, row, sizeof row);
        }
        ZVOP_Matrix_SetActiveRange(rois.m, 0, start, len);
        ZVOP_Matrix_Write(out.m);
        auto* o = static_cast<float*>(ZVOP_Matrix_Ptr2(out.m, nullptr));
        for (size_t i = 0; i < out.bytes / 4; ++i) o[i] = -7.0f;
        zvop_matrix_t src[2] = {feat.m, rois.m};
        return RoiAlign_arm(p.unit(), src, out.m, &prm);
    };
    {  // rows 0 and 5 carry batch indices no call could take: outside the range they are not read
        const std::vector<float> batches = {9.0f, 1.7f, -0.5f, 1.0f, 0.0f, -3.0f};
        NMat out({6, C, 2, 2}, ZVOP_MATRIX_32FC1, rng);
        testing::internal::CaptureStdout();
        ASSERT_EQ(0, run(batches, 1, 4, out));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        int32_t start = -1, len = -1;
        ZVOP_Matrix_GetActiveRange(out.m, 0, &start, &len);
        EXPECT_EQ(start, 1);
        EXPECT_EQ(len, 4);
        const float* o = out.floats();
        const int batchOf[6] = {-1, 1, 0, 1, 0, -1};
        for (int m = 0; m < 6; ++m)
            for (int c = 0; c < C; ++c)
                for (int cell = 0; cell < 4; ++cell)
                    ASSERT_FLOAT_EQ(
                        o[(m * C + c) * 4 + cell],
                        batchOf[m] < 0 ? -7.0f : static_cast<float>(10 * (batchOf[m] + 1) + c))
                        << "row " << m << " channel " << c;
    }
    {  // the portable kernel reads the list's active length from row 0 and gives the output (0, R)
        NMat rois({6, 5}, ZVOP_MATRIX_32FC1, rng), out({6, C, 2, 2}, ZVOP_MATRIX_32FC1, rng);
        ZVOP_Matrix_Write(rois.m);
        auto* r = static_cast<float*>(ZVOP_Matrix_Ptr2(rois.m, nullptr));
        for (int k = 0; k < 6; ++k) {
            const float row[5] = {static_cast<float>(k % 2), 1, 1, 4, 4};
            std::memcpy(r + 5 * k, row, sizeof row);
        }
        ZVOP_Matrix_SetActiveRange(rois.m, 0, 0, 4);
        zvop_matrix_t src[2] = {feat.m, rois.m};
        ASSERT_EQ(0, RoiAlign_c(p.portable.unit(kAccUnitC), src, out.m, &prm));
        int32_t start = -1, len = -1;
        ZVOP_Matrix_GetActiveRange(out.m, 0, &start, &len);
        EXPECT_EQ(start, 0);
        EXPECT_EQ(len, 4);
        EXPECT_FLOAT_EQ(out.floats()[(3 * C + 2) * 4], 22.0f) << "row 3 samples batch 1";
    }
    for (float bad : {2.0f, 2.5f, -1.0f, std::nanf("")}) {
        NMat out({3, C, 2, 2}, ZVOP_MATRIX_32FC1, rng);
        testing::internal::CaptureStdout();
        EXPECT_EQ(-1, run({0.0f, bad, 1.0f}, 0, 3, out)) << bad;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "[RoiAlign] Invalid ROI batch!\n") << bad;
        const float* o = out.floats();
        for (size_t i = 0; i < out.bytes / 4; ++i) ASSERT_EQ(o[i], -7.0f) << bad;
    }
}

// A list of four floats per row holds boxes of batch entry 0; rows of six floats are declined.
// A sample exactly on -1 or on the far side (H, W) still counts: it takes the first or the last
// row or column, as on the portable unit; only beyond them it adds nothing.
TEST(UnitsArm_RoiAlign, samplesOnTheLimitsOfTheMapStillCount) {
    Pair p;
    std::mt19937 rng(25);
    const int C = 3, H = 5, W = 7;
    zvivs_alg_utils_roialign_param_tag prm{1, 1, 0.5f, 1};
    NMat feat({1, C, H, W}, ZVOP_MATRIX_32FC1, rng);
    {  // 100 * channel + 10 * row + column
        ZVOP_Matrix_Write(feat.m);
        auto* f = static_cast<float*>(ZVOP_Matrix_Ptr2(feat.m, nullptr));
        for (int i = 0; i < C * H * W; ++i)
            f[i] = static_cast<float>(100 * (i / (H * W)) + 10 * ((i / W) % H) + i % W);
    }
    // One sample per region at (x1 + bin / 2, y1 + bin / 2) in map units, with bins of 2 (the
    // regions are given at twice the map's scale): on y = H, y = -1, x = W, x = -1, and just
    // beyond y = H.
    struct Case {
        float x1, y1;
        float value;  // channel 0; -1: the portable unit's only
    } cases[] = {
        {2, H - 1, 10 * (H - 1) + 3},
        {2, -2, 3},
        {W - 1, 1, 10 * 2 + (W - 1)},
        {-2, 1, 10 * 2},
        {2, H - 0.75f, 0},
    };
    for (const Case& k : cases) {
        NMat roi({1, 4}, ZVOP_MATRIX_32FC1, rng);
        fill<float>(roi, {2 * k.x1, 2 * k.y1, 2 * k.x1 + 4, 2 * k.y1 + 4});
        NMat o1({1, C, 1, 1}, ZVOP_MATRIX_32FC1, rng), o2({1, C, 1, 1}, ZVOP_MATRIX_32FC1, rng);
        zvop_matrix_t src[2] = {feat.m, roi.m};
        ASSERT_EQ(0, RoiAlign_arm(p.unit(), src, o1.m, &prm));
        ASSERT_EQ(0, ZVIVS_ALG_Utils_RoiAlign(p.portable.h, src, o2.m, &prm));
        EXPECT_EQ(values<float>(o1), values<float>(o2)) << k.x1 << "," << k.y1;
        EXPECT_FLOAT_EQ(values<float>(o1)[0], k.value) << k.x1 << "," << k.y1;
    }
}

TEST(UnitsArm_RoiAlign, rowsOfFourAreBatchZeroAndRowsOfSixAreDeclined) {
    Pair p;
    std::mt19937 rng(24);
    const int N = 2, C = 5, H = 6, W = 6;
    zvivs_alg_utils_roialign_param_tag prm{2, 2, 1.0f, 2};
    NMat feat({N, C, H, W}, ZVOP_MATRIX_32FC1, rng);
    {  // batch b holds 10 * (b + 1) + channel everywhere
        ZVOP_Matrix_Write(feat.m);
        auto* f = static_cast<float*>(ZVOP_Matrix_Ptr2(feat.m, nullptr));
        for (int i = 0; i < N * C * H * W; ++i)
            f[i] = static_cast<float>(10 * (i / (C * H * W) + 1) + (i / (H * W)) % C);
    }
    NMat four({2, 4}, ZVOP_MATRIX_32FC1, rng), six({2, 6}, ZVOP_MATRIX_32FC1, rng);
    fill<float>(four, {1, 1, 4, 4, 0, 2, 3, 5});
    fill<float>(six, {1, 1, 1, 4, 4, 0, 1, 0, 2, 3, 5, 0});
    NMat out({2, C, 2, 2}, ZVOP_MATRIX_32FC1, rng);
    zvop_matrix_t src[2] = {feat.m, four.m};
    ASSERT_EQ(0, RoiAlign_arm(p.unit(), src, out.m, &prm));
    const float* o = out.floats();
    for (int m = 0; m < 2; ++m)
        for (int c = 0; c < C; ++c)
            for (int cell = 0; cell < 4; ++cell)
                ASSERT_FLOAT_EQ(o[(m * C + c) * 4 + cell], static_cast<float>(10 + c))
                    << "row " << m << " channel " << c;
    src[1] = six.m;
    NMat other({2, C, 2, 2}, ZVOP_MATRIX_32FC1, rng);
    const auto before = other.data();
    EXPECT_EQ(-1, RoiAlign_arm(p.unit(), src, other.m, &prm));
    EXPECT_EQ(other.data(), before);
    // An output whose sizes are not (rows, channels, pooled_h, pooled_w) is declined untouched.
    src[1] = four.m;
    const std::vector<int32_t> wrong[] = {
        {3, C, 2, 2}, {2, C + 1, 2, 2}, {2, C, 3, 2}, {2, C, 2, 1}, {2, C, 2, 2, 1}};
    for (const auto& sizes : wrong) {
        NMat bad(sizes, ZVOP_MATRIX_32FC1, rng);
        const auto kept = bad.data();
        EXPECT_EQ(-1, RoiAlign_arm(p.unit(), src, bad.m, &prm)) << sizes[0] << "," << sizes[1];
        EXPECT_EQ(bad.data(), kept);
    }
}

// A copy of a dense float matrix with a gap after every element and after every row, plane and
// image; the gaps hold -7. `at` gives each element's float index in the copy.
struct GappedF32 {
    GappedF32(const NMat& dense, const std::vector<int32_t>& sizes) : sizes(sizes) {
        const int d = static_cast<int>(sizes.size());
        steps.assign(sizes.size(), 8);
        for (int k = d - 2; k >= 0; --k) steps[k] = steps[k + 1] * sizes[k + 1] + 12;
        EXPECT_EQ(0, ZVOP_Matrix_Create2(&m, d, sizes.data(), steps.data(), ZVOP_MATRIX_32FC1,
                                         nullptr, nullptr, 0));
        total = static_cast<size_t>(sizes[0]) * steps[0] / 4;
        ZVOP_Matrix_Write(m);
        auto* f = static_cast<float*>(ZVOP_Matrix_Ptr2(m, nullptr));
        std::fill(f, f + total, -7.0f);
        const float* src = dense.floats();
        for (size_t i = 0; i < dense.bytes / 4; ++i) f[at(i)] = src[i];
    }
    ~GappedF32() { ZVOP_Matrix_Destroy(m); }
    GappedF32(const GappedF32&) = delete;
    GappedF32& operator=(const GappedF32&) = delete;
    // Float index in the copy of the dense element i.
    size_t at(size_t i) const {
        size_t off = 0;
        for (int k = static_cast<int>(sizes.size()) - 1; k >= 0; --k) {
            off += (i % sizes[k]) * static_cast<size_t>(steps[k]) / 4;
            i /= sizes[k];
        }
        return off;
    }
    const float* floats() const {
        ZVOP_Matrix_Read(m);
        return static_cast<const float*>(ZVOP_Matrix_Ptr2(m, nullptr));
    }
    std::vector<int32_t> sizes, steps;
    size_t total = 0;
    zvop_matrix_t m = nullptr;
};

// The feature map, the ROI list and the output are each read and written through their own steps:
// with gaps in every dimension the cells are those of dense matrices, and the gaps of the output
// stay as they were.
TEST(UnitsArm_RoiAlign, gapsInEveryDimensionGiveTheDenseResult) {
    Pair p;
    std::mt19937 rng(33);
    const int32_t N = 2, C = 6, H = 7, W = 9, R = 3;
    zvivs_alg_utils_roialign_param_tag prm{};
    prm.pooled_h = 2;
    prm.pooled_w = 3;
    prm.spatial_scale = 0.5f;
    prm.sampling_ratio = 0;
    const std::vector<int32_t> fs = {N, C, H, W}, rs = {R, 5}, os = {R, C, 2, 3};
    NMat feat(fs, ZVOP_MATRIX_32FC1, rng), rois(rs, ZVOP_MATRIX_32FC1, rng);
    fill<float>(rois, {1, 2, 1, 15, 11, 0, 0, 3, 9, 13, 1, 4, 0, 17, 6});
    NMat dense(os, ZVOP_MATRIX_32FC1, rng);
    zvop_matrix_t src[2] = {feat.m, rois.m};
    ASSERT_EQ(0, RoiAlign_arm(p.unit(), src, dense.m, &prm));

    GappedF32 gFeat(feat, fs), gRois(rois, rs), gOut(dense, os);
    {  // the output's elements start as -7 as well, so every written cell shows
        ZVOP_Matrix_Write(gOut.m);
        auto* f = static_cast<float*>(ZVOP_Matrix_Ptr2(gOut.m, nullptr));
        std::fill(f, f + gOut.total, -7.0f);
    }
    zvop_matrix_t gSrc[2] = {gFeat.m, gRois.m};
    ASSERT_EQ(0, RoiAlign_arm(p.unit(), gSrc, gOut.m, &prm));
    const float *want = dense.floats(), *got = gOut.floats();
    std::vector<bool> element(gOut.total, false);
    for (size_t i = 0; i < dense.bytes / 4; ++i) {
        element[gOut.at(i)] = true;
        ASSERT_EQ(got[gOut.at(i)], want[i]) << "cell " << i;
    }
    for (size_t i = 0; i < gOut.total; ++i)
        ASSERT_TRUE(element[i] || got[i] == -7.0f) << "gap " << i << " holds " << got[i];
}

// Through the public call on the camera platform: what the NEON unit declines ends on the
// portable unit, as the run statistics count it.
TEST(UnitsArm_Dispatch, declinedCallsEndOnThePortableUnit) {
    Handle h(1);
    AlgUtilsPlatform* platform = algUtilsPlatformOf(h.h);
    platform->run_stat = 1 << 30;  // count, never print
    AlgUtilsACCUnit* arm = h.unit(kAccUnitARM);
    AlgUtilsACCUnit* c = h.unit(kAccUnitC);
    ASSERT_NE(c, nullptr);
    std::mt19937 rng(15);
    int onArm = 0, onC = 0;
    const int id = 16;  // Arithmetic
    const uint64_t arm0 = arm->run_count[id], c0 = c->run_count[id];
    for (int call = 0; call < 200; ++call) {
        zvivs_alg_utils_arithmetic_param_tag p{};
        p.mode = rng() % 2 ? ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ABS_DIFF
                           : ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITXOR;
        // 40 x 40: below the engine's 64, so the IVE unit declines whatever the NEON unit declines.
        HMat a(40, 40, ZVOP_MATRIX_8UC1, 0, rng), b(40, 40, ZVOP_MATRIX_8UC1, 0, rng),
            d(40, 40, ZVOP_MATRIX_8UC1, 0, rng);
        ASSERT_EQ(0, ZVIVS_ALG_Utils_Arithmetic(h.h, &a.m, &b.m, 1, &d.m, &p)) << call;
        (p.mode == ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITXOR ? onC : onArm) += 1;
    }
    EXPECT_EQ(arm->run_count[id] - arm0, static_cast<uint64_t>(onArm));
    EXPECT_EQ(c->run_count[id] - c0, static_cast<uint64_t>(onC));
    platform->run_stat = 0;
}

// The network input from camera pictures: the NEON colour conversion and resize stay within a
// few levels of the portable unit's (their rounding differs).
TEST(UnitsArm_CnnPreProcess, closeToThePortableUnit) {
    Pair p;
    std::mt19937 rng(16);
    struct Case {
        int cs, dcs, channels;
    } cases[] = {{ZVOP_IVS_COLORSPACE_YUV420SP, ZVOP_IVS_COLORSPACE_RGBP, 3},
                 {ZVOP_IVS_COLORSPACE_YUV420SP_VU, ZVOP_IVS_COLORSPACE_BGRP, 3},
                 {ZVOP_IVS_COLORSPACE_Y, ZVOP_IVS_COLORSPACE_Y, 1}};
    for (const Case& c : cases) {
        Img s(96, 64, c.cs, rng);
        {  // smooth content: a gradient with a little noise
            for (int k = 0; k < ZVOP_Image_MatrixNumber(s.im); ++k) {
                zvop_matrix_t m = ZVOP_Image_GetMatrix(s.im, k);
                ZVOP_Matrix_Write(m);
                for (int r = 0; r < ZVOP_Matrix_Rows(m); ++r) {
                    auto* row = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(m, r, 0));
                    for (int x = 0;
                         x < ZVOP_Matrix_Cols(m) * ZVOP_MATRIX_TYPE_CHANNEL(ZVOP_Matrix_Type(m));
                         ++x)
                        row[x] = static_cast<uint8_t>(60 + r + x / 2 + rng() % 3);
                }
            }
        }
        NMat d1({1, c.channels, 40, 56}, ZVOP_MATRIX_8UC1, rng),
            d2({1, c.channels, 40, 56}, ZVOP_MATRIX_8UC1, rng);
        CNNPreProcessParam param{};
        param.size = sizeof param;
        param.dest_data_type = CNN_PREPROCESS_DEST_FOLLOW;
        zvivs_alg_utils_cnnpre_param_tag ctrl{};
        ctrl.dst_cs = static_cast<uint32_t>(c.dcs);
        ASSERT_EQ(0, CnnPreProcess_arm(p.unit(), &s.im, nullptr, 1, d1.m, &param, &ctrl)) << c.cs;
        zvivs_alg_utils_cnnpre_param_tag ctrl2{};
        ctrl2.dst_cs = static_cast<uint32_t>(c.dcs);
        ASSERT_EQ(
            0, ZVIVS_ALG_Utils_CnnPreProcess(p.portable.h, &s.im, nullptr, 1, d2.m, &param, &ctrl2))
            << c.cs;
        const auto a = d1.data(), b = d2.data();
        int worst = 0;
        double sum = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            worst = std::max(worst, std::abs(a[i] - b[i]));
            sum += std::abs(a[i] - b[i]);
        }
        EXPECT_LE(worst, 3) << c.cs;
        EXPECT_LT(sum / static_cast<double>(a.size()), 1.0) << c.cs;
    }
    Img rgb(32, 32, ZVOP_IVS_COLORSPACE_RGB, rng);
    NMat d({1, 3, 16, 16}, ZVOP_MATRIX_8UC1, rng);
    CNNPreProcessParam param{};
    param.size = sizeof param;
    param.dest_data_type = CNN_PREPROCESS_DEST_FOLLOW;
    zvivs_csc_param_t csc{};
    csc.resize_mode = 1;  // the area resize is the portable unit's
    param.csc_param = &csc;
    zvivs_alg_utils_cnnpre_param_tag ctrl{};
    ctrl.dst_cs = ZVOP_IVS_COLORSPACE_RGBP;
    EXPECT_EQ(-1, CnnPreProcess_arm(p.unit(), &rgb.im, nullptr, 1, d.m, &param, &ctrl));
}

// Same-size pictures of different colour spaces take the NEON conversion where it is allowed
// (the result is that conversion's) and the portable one otherwise (the portable unit's result,
// without a NEON attempt and its lines).
TEST(UnitsArm_CnnPreProcess, neonConversionOnlyForTheAllowedPairs) {
    Pair p;
    std::mt19937 rng(21);
    struct Case {
        int scs, dcs, channels;
        bool neon;
    } cases[] = {
        {ZVOP_IVS_COLORSPACE_YUV420SP, ZVOP_IVS_COLORSPACE_RGBP, 3, true},
        {ZVOP_IVS_COLORSPACE_YUV420SP_VU, ZVOP_IVS_COLORSPACE_BGRP, 3, true},
        {ZVOP_IVS_COLORSPACE_RGB, ZVOP_IVS_COLORSPACE_RGBP, 3, true},
        {ZVOP_IVS_COLORSPACE_RGB, ZVOP_IVS_COLORSPACE_Y, 1, false},
        {ZVOP_IVS_COLORSPACE_RGBP, ZVOP_IVS_COLORSPACE_Y, 1, false},
        {ZVOP_IVS_COLORSPACE_BGR, ZVOP_IVS_COLORSPACE_Y, 1, false},
        {ZVOP_IVS_COLORSPACE_BGRP, ZVOP_IVS_COLORSPACE_Y, 1, false},
        {ZVOP_IVS_COLORSPACE_YUV420SP, ZVOP_IVS_COLORSPACE_RGBA, 4, false},
        {ZVOP_IVS_COLORSPACE_YUV420SP, ZVOP_IVS_COLORSPACE_BGRA, 4, false},
    };
    for (const Case& c : cases) {
        Img s(32, 32, c.scs, rng);
        NMat got({1, c.channels, 32, 32}, ZVOP_MATRIX_8UC1, rng),
            want({1, c.channels, 32, 32}, ZVOP_MATRIX_8UC1, rng);
        // Both start alike: a fourth plane (alpha) is left as it was by either conversion.
        ZVOP_Matrix_Write(want.m);
        std::memcpy(ZVOP_Matrix_Ptr2(want.m, nullptr), got.data().data(), got.bytes);
        CNNPreProcessParam param{};
        param.size = sizeof param;
        param.dest_data_type = CNN_PREPROCESS_DEST_FOLLOW;
        zvivs_alg_utils_cnnpre_param_tag ctrl{};
        ctrl.dst_cs = static_cast<uint32_t>(c.dcs);
        LogCapture log;
        ASSERT_EQ(0, CnnPreProcess_arm(p.unit(), &s.im, nullptr, 1, got.m, &param, &ctrl))
            << c.scs << " -> " << c.dcs;
        EXPECT_EQ(log.text(), "") << c.scs << " -> " << c.dcs;
        if (c.neon) {
            zvivs_pic_t sp, dp;
            ASSERT_EQ(0, ZVOP_Image_Construct_ZvivsPicImg(s.im, &sp, 1, 0));
            ASSERT_EQ(0,
                      ZVOP_MatrixArray_Construct_ZvivsPicImg_Index4d(&want.m, 1, &dp, 1, 0, c.dcs));
            zvivs_csc_param_t csc{};
            csc.size = sizeof csc;
            ZVOP_Matrix_Write(want.m);
            ASSERT_EQ(0, ZVIVS_ImageConvertExt_arm(&sp, nullptr, &dp, nullptr, 1, &csc, nullptr));
        } else {
            zvivs_alg_utils_cnnpre_param_tag ref{};
            ref.dst_cs = static_cast<uint32_t>(c.dcs);
            ASSERT_EQ(0, ZVIVS_ALG_Utils_CnnPreProcess(p.portable.h, &s.im, nullptr, 1, want.m,
                                                       &param, &ref));
        }
        EXPECT_EQ(got.data(), want.data()) << c.scs << " -> " << c.dcs;
    }
}

// A picture of the destination's colour space that keeps its width or its height is still
// resized (by the NEON resize here), not copied.
TEST(UnitsArm_CnnPreProcess, keepingOneSideIsStillAResize) {
    Pair p;
    std::mt19937 rng(22);
    Img s(32, 24, ZVOP_IVS_COLORSPACE_Y, rng);
    const int sides[2][2] = {{32, 12}, {16, 24}};
    for (const auto& wh : sides) {
        NMat got({1, 1, wh[1], wh[0]}, ZVOP_MATRIX_8UC1, rng),
            want({1, 1, wh[1], wh[0]}, ZVOP_MATRIX_8UC1, rng);
        CNNPreProcessParam param{};
        param.size = sizeof param;
        param.dest_data_type = CNN_PREPROCESS_DEST_FOLLOW;
        zvivs_alg_utils_cnnpre_param_tag ctrl{};
        ctrl.dst_cs = ZVOP_IVS_COLORSPACE_Y;
        ASSERT_EQ(0, CnnPreProcess_arm(p.unit(), &s.im, nullptr, 1, got.m, &param, &ctrl));
        zvivs_pic_t sp, dp;
        ASSERT_EQ(0, ZVOP_Image_Construct_ZvivsPicImg(s.im, &sp, 1, 0));
        ASSERT_EQ(0, ZVOP_MatrixArray_Construct_ZvivsPicImg_Index4d(&want.m, 1, &dp, 1, 0,
                                                                    ZVOP_IVS_COLORSPACE_Y));
        ZVOP_Matrix_Write(want.m);
        ASSERT_EQ(0, BilinearResizeBatch_arm(&sp, &dp, 1));
        EXPECT_EQ(got.data(), want.data()) << wh[0] << "x" << wh[1];
    }
}

// Resizing first, the picture is resized in the source's colour space: an NV12 source into a
// BGRA tensor is resized as NV12, then converted by the portable conversion (the NEON one does
// not serve NV12 to BGRA).
TEST(UnitsArm_CnnPreProcess, resizeFirstResizesInTheSourceColourSpace) {
    Pair p;
    std::mt19937 rng(23);
    Img s(40, 24, ZVOP_IVS_COLORSPACE_YUV420SP, rng);
    const uint32_t bgra = ZVOP_MATRIX_MAKETYPE(ZVOP_MATRIX_8U, 4);
    NMat got({1, 1, 16, 16}, bgra, rng), want({1, 1, 16, 16}, bgra, rng);
    zvivs_csc_param_t csc{};
    csc.size = sizeof csc;
    CNNPreProcessParam param{};
    param.size = sizeof param;
    param.dest_data_type = CNN_PREPROCESS_DEST_FOLLOW;
    param.csc_param = &csc;
    zvivs_alg_utils_cnnpre_param_tag ctrl{};
    ctrl.dst_cs = ZVOP_IVS_COLORSPACE_BGRA;
    ASSERT_EQ(0, CnnPreProcess_arm(p.unit(), &s.im, nullptr, 1, got.m, &param, &ctrl));
    Img tmp(16, 16, ZVOP_IVS_COLORSPACE_YUV420SP, rng);
    for (int k = 0; k < ZVOP_Image_MatrixNumber(tmp.im); ++k)
        ZVOP_Matrix_Write(ZVOP_Image_GetMatrix(tmp.im, k));
    zvivs_pic_t sp, tp, dp;
    ASSERT_EQ(0, ZVOP_Image_Construct_ZvivsPicImg(s.im, &sp, 1, 0));
    ASSERT_EQ(0, ZVOP_Image_Construct_ZvivsPicImg(tmp.im, &tp, 1, 0));
    ASSERT_EQ(0, ZVOP_MatrixArray_Construct_ZvivsPicImg_Index4d(&want.m, 1, &dp, 1, 0,
                                                                ZVOP_IVS_COLORSPACE_BGRA));
    ZVOP_Matrix_Write(want.m);
    ASSERT_EQ(0, BilinearResizeBatch_arm(&sp, &tp, 1));
    ASSERT_EQ(0, ZVIVS_ImageConvertExt_c(&tp, nullptr, &dp, nullptr, 1, &csc, nullptr));
    EXPECT_EQ(got.data(), want.data());
}

// The NEON resize serves the colour spaces up to planar BGR, taken in the space the picture is
// resized in: the destination's when converting first. A 32-bit picture is resized by the
// portable resize.
TEST(UnitsArm_CnnPreProcess, neonResizeForTheSpacesUpToPlanarBgr) {
    Pair p;
    std::mt19937 rng(24);
    const uint32_t rgba = ZVOP_MATRIX_MAKETYPE(ZVOP_MATRIX_8U, 4);
    struct Case {
        int scs, dcs;
        int cvtFirst;
        bool neon;
    } cases[] = {
        {ZVOP_IVS_COLORSPACE_BGRP, ZVOP_IVS_COLORSPACE_BGRP, 0, true},
        {ZVOP_IVS_COLORSPACE_RGB, ZVOP_IVS_COLORSPACE_RGBA, 1, false},
        {ZVOP_IVS_COLORSPACE_RGBA, ZVOP_IVS_COLORSPACE_RGBA, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scs << " -> " << c.dcs << " first " << c.cvtFirst);
        Img s(40, 30, c.scs, rng);
        const bool packed = c.dcs == ZVOP_IVS_COLORSPACE_RGBA;
        const std::vector<int> shape =
            packed ? std::vector<int>{1, 1, 16, 24} : std::vector<int>{1, 3, 16, 24};
        const uint32_t type = packed ? rgba : ZVOP_MATRIX_8UC1;
        NMat got(shape, type, rng), want(shape, type, rng);
        zvivs_csc_param_t csc{};
        csc.size = sizeof csc;
        csc.is_cvt_first = c.cvtFirst;
        CNNPreProcessParam param{};
        param.size = sizeof param;
        param.dest_data_type = CNN_PREPROCESS_DEST_FOLLOW;
        param.csc_param = &csc;
        zvivs_alg_utils_cnnpre_param_tag ctrl{};
        ctrl.dst_cs = static_cast<uint32_t>(c.dcs);
        ASSERT_EQ(0, CnnPreProcess_arm(p.unit(), &s.im, nullptr, 1, got.m, &param, &ctrl));
        zvivs_pic_t sp, dp;
        ASSERT_EQ(0, ZVOP_Image_Construct_ZvivsPicImg(s.im, &sp, 1, 0));
        ASSERT_EQ(0, ZVOP_MatrixArray_Construct_ZvivsPicImg_Index4d(&want.m, 1, &dp, 1, 0, c.dcs));
        ZVOP_Matrix_Write(want.m);
        if (!c.neon) {
            zvivs_alg_utils_cnnpre_param_tag ref{};
            ref.dst_cs = static_cast<uint32_t>(c.dcs);
            ASSERT_EQ(0, ZVIVS_ALG_Utils_CnnPreProcess(p.portable.h, &s.im, nullptr, 1, want.m,
                                                       &param, &ref));
        } else if (c.scs == c.dcs) {
            ASSERT_EQ(0, BilinearResizeBatch_arm(&sp, &dp, 1));
        } else {
            Img tmp(40, 30, c.dcs, rng);
            for (int k = 0; k < ZVOP_Image_MatrixNumber(tmp.im); ++k)
                ZVOP_Matrix_Write(ZVOP_Image_GetMatrix(tmp.im, k));
            zvivs_pic_t tp;
            ASSERT_EQ(0, ZVOP_Image_Construct_ZvivsPicImg(tmp.im, &tp, 1, 0));
            if (ZVIVS_ImageConvertExt_arm(&sp, nullptr, &tp, nullptr, 1, &csc, nullptr) != 0) {
                ASSERT_EQ(0, ZVIVS_ImageConvertExt_c(&sp, nullptr, &tp, nullptr, 1, &csc, nullptr));
            }
            ASSERT_EQ(0, BilinearResizeBatch_arm(&tp, &dp, 1));
        }
        EXPECT_EQ(got.data(), want.data());
    }
}

// The NEON preparation answers a failure with -1 and no line of its own: the portable unit, which
// the framework runs next, logs the same failure.
TEST(UnitsArm_CnnPreProcess, failuresAreSilentWhereThePortableUnitLogsThem) {
    Pair p;
    std::mt19937 rng(20);
    AlgUtilsACCUnit* portable = p.portable.unit(kAccUnitC);
    struct Case {
        int scs, dcs, channels, side;
        uint32_t rectFlag;
        ZVOP_Rect_t rect;
        const char* text;
    } cases[] = {
        // a picture of one row and column is not resized into
        {ZVOP_IVS_COLORSPACE_Y,
         ZVOP_IVS_COLORSPACE_Y,
         1,
         1,
         0,
         {{0, 0}, {31, 31}},
         "must be greater than or equal to 2"},
        // an NV12 source resized first needs an even destination
        {ZVOP_IVS_COLORSPACE_YUV420SP,
         ZVOP_IVS_COLORSPACE_RGBP,
         3,
         15,
         0,
         {{0, 0}, {31, 31}},
         "is not even aligned"},
        // a destination rectangle beyond the tensor's picture
        {ZVOP_IVS_COLORSPACE_Y,
         ZVOP_IVS_COLORSPACE_Y,
         1,
         16,
         1,
         {{8, 8}, {23, 23}},
         "is out of dst image size"},
    };
    for (const Case& c : cases) {
        Img s(32, 32, c.scs, rng);
        NMat d({1, c.channels, c.side, c.side}, ZVOP_MATRIX_8UC1, rng);
        CNNPreProcessParam param{};
        param.size = sizeof param;
        param.dest_data_type = CNN_PREPROCESS_DEST_FOLLOW;
        zvivs_alg_utils_cnnpre_param_tag ctrl{};
        ctrl.dst_cs = static_cast<uint32_t>(c.dcs);
        ctrl.dst_rect_flag = c.rectFlag;
        LogCapture log;
        EXPECT_EQ(-1, CnnPreProcess_arm(p.unit(), &s.im, &c.rect, 1, d.m, &param, &ctrl)) << c.text;
        EXPECT_EQ(log.text(), "") << c.text;
        EXPECT_EQ(-1, CnnPreProcess(portable, &s.im, &c.rect, 1, d.m, &param, &ctrl)) << c.text;
        EXPECT_TRUE(log.has(c.text)) << log.text();
    }
}

// What the kernels leave to the next unit where their tables or lanes would not hold.
TEST(UnitsArm_Limits, declinesWhatItsTablesCannotHold) {
    Pair p;
    std::mt19937 rng(17);
    {  // a row step of 32768 bytes or more: the portable unit warps it
        HMat s(4, 40, ZVOP_MATRIX_8UC1, 32768 - 40, rng), d(4, 40, ZVOP_MATRIX_8UC1, 0, rng);
        const double m[6] = {1, 0, 0.5, 0, 1, 0};
        HMat mat(2, 3, ZVOP_MATRIX_64FC1, 0, rng);
        ZVOP_Matrix_Write(mat.m);
        for (int r = 0; r < 2; ++r) std::memcpy(ZVOP_Matrix_Ptr(mat.m, r, 0), m + 3 * r, 24);
        zvivs_alg_utils_warp_param_tag c{};
        EXPECT_EQ(-2, WarpAffine_arm(p.unit(), &s.m, 1, &mat.m, &d.m, &c));
    }
    {  // width x channels of 65536 or more does not fit the 16-bit column offsets
        Img s(21846, 2, ZVOP_IVS_COLORSPACE_RGB, rng), d(100, 2, ZVOP_IVS_COLORSPACE_RGB, rng);
        EXPECT_EQ(-1, ImageResize_arm(p.unit(), &s.im, 1, &d.im, 0, 0));
        Img g(65536, 2, ZVOP_IVS_COLORSPACE_Y, rng), gd(100, 2, ZVOP_IVS_COLORSPACE_Y, rng);
        EXPECT_EQ(-1, ImageResize_arm(p.unit(), &g.im, 1, &gd.im, 0, 0)) << "exactly 65536";
    }
    {  // the largest value into an integer destination
        NMat s({4, 6}, ZVOP_MATRIX_32FC1, rng), d({4}, ZVOP_MATRIX_32S, rng);
        zvivs_alg_utils_reduce_param_tag c{};
        c.mode = ZVIVS_ALG_UTILS_REDUCE_MAX;
        c.axis = 1;
        EXPECT_NE(0, Reduce_arm(p.unit(), &s.m, 1, &d.m, &c));
    }
    {  // an 8-bit edge plane needs its source
        NMat d({1, 1, 8, 8}, ZVOP_MATRIX_8UC1, rng);
        zvivs_alg_utils_plate_gray_edge_param_tag c{};
        c.src_cs = ZVOP_IVS_COLORSPACE_Y;
        EXPECT_EQ(-2, PlateGrayEdge_arm(p.unit(), nullptr, d.m, &c));
    }
}

// Every pair of a call is computed (each with its own type); a pair refused after others leaves
// those written; the result reaches a destination whose hardware side was written last.
TEST(UnitsArm_Arithmetic, everyPairOfACallAndARefusalAfterSome) {
    Pair p;
    std::mt19937 rng(43);
    zvivs_alg_utils_arithmetic_param_tag c{};
    c.mode = ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ADD;
    HMat a0(3, 21, ZVOP_MATRIX_8UC1, 0, rng), b0(3, 21, ZVOP_MATRIX_8UC1, 1, rng),
        d0(3, 21, ZVOP_MATRIX_8UC1, 2, rng), e0(3, 21, ZVOP_MATRIX_8UC1, 0, rng);
    HMat a1(2, 9, ZVOP_MATRIX_16SC1, 1, rng), b1(2, 9, ZVOP_MATRIX_16SC1, 0, rng),
        d1(2, 9, ZVOP_MATRIX_16SC1, 0, rng), e1(2, 9, ZVOP_MATRIX_16SC1, 0, rng);
    ASSERT_EQ(0, ZVIVS_ALG_Utils_Arithmetic(p.portable.h, &a0.m, &b0.m, 1, &e0.m, &c));
    ASSERT_EQ(0, ZVIVS_ALG_Utils_Arithmetic(p.portable.h, &a1.m, &b1.m, 1, &e1.m, &c));
    zvop_matrix_t a[2] = {a0.m, a1.m}, b[2] = {b0.m, b1.m}, d[2] = {d0.m, d1.m};
    ASSERT_EQ(0, Arithmetic_arm(p.unit(), a, b, 2, d, &c));
    EXPECT_EQ(e0.bytes(), d0.bytes());
    EXPECT_EQ(e1.bytes(), d1.bytes());
    HMat f0(3, 21, ZVOP_MATRIX_8UC1, 0, rng), x1(2, 9, ZVOP_MATRIX_32FC1, 0, rng),
        y1(2, 9, ZVOP_MATRIX_32FC1, 0, rng), z1(2, 9, ZVOP_MATRIX_32FC1, 0, rng);
    const auto untouched = z1.bytes();
    zvop_matrix_t a2[2] = {a0.m, x1.m}, b2[2] = {b0.m, y1.m}, d2[2] = {f0.m, z1.m};
    EXPECT_EQ(-1, Arithmetic_arm(p.unit(), a2, b2, 2, d2, &c));
    EXPECT_EQ(e0.bytes(), f0.bytes());
    EXPECT_EQ(untouched, z1.bytes());
    // A destination the hardware wrote last keeps the result: it is made current for writing.
    HMat g0(3, 21, ZVOP_MATRIX_8UC1, 2, rng);
    ZVOP_Matrix_Write_HW(g0.m);
    std::memset(ZVOP_Matrix_Ptr2_HW(g0.m, nullptr), 0x5A, 3 * 23);
    ASSERT_EQ(0, Arithmetic_arm(p.unit(), &a0.m, &b0.m, 1, &g0.m, &c));
    EXPECT_EQ(e0.bytes(), g0.bytes());
}

// What the arithmetic kernel leaves to the next unit: other element types and channel counts, and
// the modes it has no routine for; the absolute value before any pair is touched.
TEST(UnitsArm_Arithmetic, declinesOtherTypesAndModes) {
    Pair p;
    std::mt19937 rng(41);
    struct Case {
        uint32_t type, mode;
    } cases[] = {
        {ZVOP_MATRIX_32FC1, 0},
        {ZVOP_MATRIX_8UC3, 0},
        {ZVOP_MATRIX_MAKETYPE(ZVOP_MATRIX_16U, 2), 2},
        {ZVOP_MATRIX_8UC1, ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITXOR},
        {ZVOP_MATRIX_8UC1, ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITNOT},
        {ZVOP_MATRIX_8UC1, ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ABS},
        {ZVOP_MATRIX_16SC1, ZVIVS_ALG_UTILS_ARITHMETIC_MODE_MULTIPLY_ACCUMULATE},
        {ZVOP_MATRIX_32S, 12},
    };
    for (const Case& k : cases) {
        HMat a(3, 20, k.type, 0, rng), b(3, 20, k.type, 0, rng), d(3, 20, k.type, 0, rng);
        const auto before = d.bytes();
        zvivs_alg_utils_arithmetic_param_tag c{};
        c.mode = k.mode;
        EXPECT_EQ(-1, Arithmetic_arm(p.unit(), &a.m, &b.m, 1, &d.m, &c))
            << "type " << k.type << " mode " << k.mode;
        EXPECT_EQ(d.bytes(), before) << "type " << k.type << " mode " << k.mode;
    }
    // The absolute value needs no second source and is still declined.
    HMat a(3, 20, ZVOP_MATRIX_8UC1, 0, rng), d(3, 20, ZVOP_MATRIX_8UC1, 0, rng);
    zvivs_alg_utils_arithmetic_param_tag c{};
    c.mode = ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ABS;
    EXPECT_EQ(-1, Arithmetic_arm(p.unit(), &a.m, nullptr, 1, &d.m, &c));
}

// The pair routines on plain rows: a negative anchor stands for the window's centre, pixels outside
// the picture add nothing, and an even window reaches from its explicit anchor.
TEST(UnitsArm_Morphology, thePairRoutinesOnPlainRows) {
    using Pair4 = std::array<uint8_t, 16>;
    Pair4 corner{};
    corner[0] = 200;
    Pair4 ramp{};
    for (int i = 0; i < 16; ++i) ramp[static_cast<size_t>(i)] = static_cast<uint8_t>(10 * i);
    Pair4 full;
    full.fill(255);
    const struct {
        const char* what;
        const Pair4* src;
        bool dilate;
        int32_t kx, ky, ax, ay;
        Pair4 want;
    } cases[] = {
        {"3x3 dilation about the centre",
         &corner,
         true,
         3,
         3,
         -1,
         -1,
         {200, 200, 0, 0, 200, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"3x3 erosion about the centre", &corner, false, 3, 3, -1, -1, {}},
        {"5x5 erosion of white", &full, false, 5, 5, -1, -2, full},
        {"4x1 from the left",
         &ramp,
         true,
         4,
         1,
         0,
         0,
         {30, 30, 30, 30, 70, 70, 70, 70, 110, 110, 110, 110, 150, 150, 150, 150}},
        {"1x1 copies", &ramp, false, 1, 1, -1, -1, ramp},
    };
    for (const auto& k : cases) {
        Pair4 out;
        out.fill(7);
        (k.dilate ? dilate_rect_u8 : erode_rect_u8)(k.src->data(), 4, out.data(), 4, 4, 4, k.kx,
                                                    k.ky, k.ax, k.ay);
        EXPECT_EQ(k.want, out) << k.what;
    }
}

// The check function of the NEON unit's registry: stricter than the kernel (no mask at all), every
// source 8-bit, and the same rules written out as text.
TEST(UnitsArm_Morphology, checkFunctionOfTheRegistry) {
    std::mt19937 rng(42);
    auto fn = reinterpret_cast<decltype(&dilate_erode_arm_constraints)>(
        AlgUtils_ArmCheckRegistry().find("DilateErode"));
    ASSERT_EQ(fn, &dilate_erode_arm_constraints);
    HMat a(4, 4, ZVOP_MATRIX_8UC1, 0, rng), w(4, 4, ZVOP_MATRIX_16UC1, 0, rng);
    zvop_matrix_t src[2] = {a.m, w.m}, dst[2] = {a.m, a.m};
    uint8_t mask[9];
    std::fill(mask, mask + 9, 255);
    struct Case {
        const uint8_t* templates;
        uint32_t num;
        const char* failed;  // null: passes
    } cases[] = {
        {nullptr, 1, nullptr},
        {mask, 1, "ctrl->templates == NULL"},
        {nullptr, 2, "ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_8U"},
    };
    for (const Case& k : cases) {
        zvivs_alg_utils_dilate_erode_param_tag c{};
        c.templates = k.templates;
        c.kernel_x = c.kernel_y = 3;
        int rc = 0;
        testing::internal::CaptureStdout();
        rc = fn(nullptr, 0, src, k.num, dst, &c);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, k.failed ? -2 : 0) << out;
        EXPECT_EQ(out, k.failed ? std::string("Check: ") + k.failed + "\n" : std::string());
    }
    std::string text;
    zvivs_alg_utils_dilate_erode_param_tag c{};
    c.templates = mask;  // describing reads nothing
    EXPECT_EQ(0, fn(&text, 0x100 | 1, nullptr, 0, nullptr, &c));
    EXPECT_EQ(text,
              "ctrl->templates == NULL\n"
              "for i in range(num):\n"
              "    ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_8U\n");
    text.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(-2, fn(&text, 0x100, src, 1, dst, &c)) << "only the low eight bits describe";
    testing::internal::GetCapturedStdout();
}

// A second source of another type ends the call at that pair: the first one is already filtered
// here, and the next unit then filters both.
TEST(UnitsArm_Morphology, aLaterPairOfAnotherTypeIsDeclinedAfterTheEarlierOnes) {
    Pair p;
    std::mt19937 rng(43);
    HMat s0(6, 70, ZVOP_MATRIX_8UC1, 0, rng), s1(6, 70, ZVOP_MATRIX_16UC1, 0, rng);
    HMat d0(6, 70, ZVOP_MATRIX_8UC1, 0, rng), d1(6, 70, ZVOP_MATRIX_16UC1, 0, rng);
    HMat want(6, 70, ZVOP_MATRIX_8UC1, 0, rng);
    const auto untouched = d1.bytes();
    zvivs_alg_utils_dilate_erode_param_tag c{};
    c.kernel_x = c.kernel_y = 3;
    c.point_x = c.point_y = -1;
    zvop_matrix_t src[2] = {s0.m, s1.m}, dst[2] = {d0.m, d1.m};
    EXPECT_EQ(-1, DilateErode_arm(p.unit(), src, 2, dst, &c, 1));
    ASSERT_EQ(0, ZVIVS_ALG_Utils_Dilate(p.portable.h, &s0.m, 1, &want.m, &c));
    EXPECT_EQ(d0.bytes(), want.bytes());
    EXPECT_EQ(d1.bytes(), untouched);
}

// The threshold's own refusals come first, each with its text; a float pair finds no routine and
// is declined silently without writing; a NaN low threshold counts as 0 on 8-bit data.
TEST(UnitsArm_Thresh, refusalsAndANanThreshold) {
    Pair p;
    std::mt19937 rng(44);
    HMat s(2, 20, ZVOP_MATRIX_8UC1, 0, rng), d(2, 20, ZVOP_MATRIX_8UC1, 0, rng);
    const auto before = d.bytes();
    zvivs_alg_utils_thresh_param_tag c{};
    c.max_value = 255;
    struct Case {
        bool src, dst;
        uint32_t num;
        bool ctrl;
        uint32_t mode;
        const char* text;
    } cases[] = {
        {false, true, 1, true, 0, "srcImage != NULL"},
        {true, false, 1, true, 0, "dstImage != NULL"},
        {true, true, 0, true, 0, "num > 0"},
        {true, true, 1, false, 0, "ctrl != NULL"},
        {true, true, 1, true, 8, "0"},
    };
    for (const Case& k : cases) {
        LogCapture log;
        c.mode = k.mode;
        EXPECT_EQ(-2, img_thresh_base_arm(p.unit(), k.src ? &s.m : nullptr, k.num,
                                          k.dst ? &d.m : nullptr, k.ctrl ? &c : nullptr))
            << k.text;
        EXPECT_TRUE(log.has(checkText(k.text))) << log.text();
        EXPECT_TRUE(log.has("src/algutils/acc_unit/arm/ImgThresh_arm")) << log.text();
        EXPECT_EQ(d.bytes(), before) << k.text;
    }
    {
        LogCapture log;
        HMat f(2, 20, ZVOP_MATRIX_32FC1, 0, rng), fd(2, 20, ZVOP_MATRIX_32FC1, 0, rng);
        const auto fbefore = fd.bytes();
        c.mode = 0;
        EXPECT_EQ(-1, img_thresh_base_arm(p.unit(), &f.m, 1, &fd.m, &c));
        EXPECT_EQ(fd.bytes(), fbefore);
        EXPECT_EQ(log.text(), "");
    }
    ZVOP_Matrix_Write(s.m);
    auto* px = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(s.m, 0, 0));
    for (int i = 0; i < 20; ++i) px[i] = static_cast<uint8_t>(i * 13);
    c.mode = ZVIVS_ALG_UTILS_THRESH_MODE_BINARY;
    c.thresh_low = std::nanf("");
    c.min_value = 7;
    ASSERT_EQ(0, img_thresh_base_arm(p.unit(), &s.m, 1, &d.m, &c));
    const auto out = d.bytes();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(out[i], i == 0 ? 7 : 255) << i;
}

// The warp's border bytes come from the border values toward zero, keeping their low byte; sources
// it cannot sample or address, and element types of its own, send the call to the next unit before
// any destination is written.
TEST(UnitsArm_WarpAffine, borderBytesAndWhatGoesToTheNextUnit) {
    Pair p;
    std::mt19937 rng(45);
    auto matrix = [&](const double(&m)[6]) {
        auto mat = std::make_unique<HMat>(2, 3, ZVOP_MATRIX_64FC1, 0, rng);
        ZVOP_Matrix_Write(mat->m);
        for (int r = 0; r < 2; ++r) std::memcpy(ZVOP_Matrix_Ptr(mat->m, r, 0), m + 3 * r, 24);
        return mat;
    };
    zvivs_alg_utils_warp_param_tag c{};
    c.flags = ZVIVS_ALG_UTILS_WARP_INVERSE_MAP;
    c.borderType = ZVIVS_ALG_UTILS_BORDER_CONSTANT;
    c.borderValue[0] = 300.0;
    c.borderValue[1] = -5.0;
    c.borderValue[2] = 256.0;
    {  // far outside the source: every pixel the border bytes 44, 0, 0
        auto far = matrix({1, 0, 1000, 0, 1, 1000});
        HMat s(10, 10, ZVOP_MATRIX_8UC3, 0, rng), d(9, 37, ZVOP_MATRIX_8UC3, 0, rng);
        ASSERT_EQ(0, WarpAffine_arm(p.unit(), &s.m, 1, &far->m, &d.m, &c));
        const auto out = d.bytes();
        for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i % 3 == 0 ? 44 : 0) << i;
    }
    {  // beyond the 32-bit range the value saturates: its low byte is 255
        auto far = matrix({1, 0, 1000, 0, 1, 1000});
        zvivs_alg_utils_warp_param_tag big = c;
        big.borderValue[0] = 1e10;
        HMat s(10, 10, ZVOP_MATRIX_8UC1, 0, rng), d(3, 9, ZVOP_MATRIX_8UC1, 0, rng);
        ASSERT_EQ(0, WarpAffine_arm(p.unit(), &s.m, 1, &far->m, &d.m, &big));
        EXPECT_EQ(d.bytes(), std::vector<uint8_t>(27, 255));
    }
    auto half = matrix({1, 0, 0.5, 0, 1, 0});
    struct Case {
        int rows, cols;
        uint32_t type;
        const char* what;
    } cases[] = {
        {5, 1, ZVOP_MATRIX_8UC1, "one column"},     {1, 5, ZVOP_MATRIX_8UC1, "one row"},
        {32768, 2, ZVOP_MATRIX_8UC1, "32768 rows"}, {5, 5, ZVOP_MATRIX_32FC1, "float"},
        {5, 5, ZVOP_MATRIX_16UC1, "16-bit"},
    };
    for (const Case& k : cases) {
        HMat s0(6, 6, ZVOP_MATRIX_8UC1, 0, rng), s1(k.rows, k.cols, k.type, 0, rng);
        HMat d0(4, 4, ZVOP_MATRIX_8UC1, 0, rng), d1(4, 4, k.type, 0, rng);
        const auto b0 = d0.bytes(), b1 = d1.bytes();
        zvop_matrix_t src[2] = {s0.m, s1.m}, dst[2] = {d0.m, d1.m}, M[2] = {half->m, half->m};
        EXPECT_EQ(-2, WarpAffine_arm(p.unit(), src, 2, M, dst, &c)) << k.what;
        EXPECT_EQ(d0.bytes(), b0) << k.what;
        EXPECT_EQ(d1.bytes(), b1) << k.what;
    }
    // A transform of another shape than 2 x 3 yields no coefficients.
    HMat s(6, 6, ZVOP_MATRIX_8UC1, 0, rng), d(4, 4, ZVOP_MATRIX_8UC1, 0, rng),
        square(3, 3, ZVOP_MATRIX_64FC1, 0, rng);
    const auto before = d.bytes();
    EXPECT_EQ(-2, WarpAffine_arm(p.unit(), &s.m, 1, &square.m, &d.m, &c));
    EXPECT_EQ(d.bytes(), before);
}

// Half a pixel past the source's last column (or row) a constant border weighs as much as the
// edge pixel, while the replicated border repeats the edge: a tile reaching just past the edge
// is sampled per neighbour, not clamped like a tile inside the source.
TEST(UnitsArm_WarpAffine, halfAPixelPastTheEdgeBlendsTheEdgeWithTheBorder) {
    Pair p;
    std::mt19937 rng(48);
    const uint32_t types[] = {ZVOP_MATRIX_8UC1, ZVOP_MATRIX_MAKETYPE(ZVOP_MATRIX_8U, 2),
                              ZVOP_MATRIX_8UC3};
    const double shifts[2][6] = {{1, 0, 0.5, 0, 1, 0}, {1, 0, 0, 0, 1, 0.5}};
    for (uint32_t type : types)
        for (int axis = 0; axis < 2; ++axis)
            for (uint32_t border : {0u, 1u}) {
                SCOPED_TRACE(::testing::Message()
                             << "type " << type << " axis " << axis << " border " << border);
                const int cn = ZVOP_MATRIX_TYPE_CHANNEL(type);
                const int rows = 8, cols = 16;
                HMat s(rows, cols, type, 0, rng), d1(rows, cols, type, 0, rng),
                    d2(rows, cols, type, 0, rng);
                ZVOP_Matrix_Write(s.m);
                std::memset(ZVOP_Matrix_Ptr(s.m, 0, 0), 200, static_cast<size_t>(rows) * cols * cn);
                HMat mat(2, 3, ZVOP_MATRIX_64FC1, 0, rng);
                ZVOP_Matrix_Write(mat.m);
                for (int r = 0; r < 2; ++r)
                    std::memcpy(ZVOP_Matrix_Ptr(mat.m, r, 0), shifts[axis] + 3 * r, 24);
                zvivs_alg_utils_warp_param_tag c{};
                c.flags = ZVIVS_ALG_UTILS_WARP_INVERSE_MAP;
                c.borderType = border;
                for (double& v : c.borderValue) v = 100;
                ASSERT_EQ(0, WarpAffine_arm(p.unit(), &s.m, 1, &mat.m, &d1.m, &c));
                ASSERT_EQ(0, ZVIVS_ALG_Utils_WarpAffine(p.portable.h, &s.m, 1, &mat.m, &d2.m, &c));
                const auto out = d1.bytes();
                EXPECT_EQ(out, d2.bytes());
                for (int y = 0; y < rows; ++y)
                    for (int x = 0; x < cols; ++x) {
                        const bool edge = axis == 0 ? x == cols - 1 : y == rows - 1;
                        const int want = border == 0 && edge ? 150 : 200;
                        for (int k = 0; k < cn; ++k)
                            ASSERT_EQ(out[(static_cast<size_t>(y) * cols + x) * cn + k], want)
                                << x << "," << y;
                    }
            }
}

// The float path: three colour planes in the stored order R, G, B (RGBP) or B, G, R (other codes)
// carried in front of the edge plane, which is normalised to [-1, 1], [0, 1] or 0; close to the
// portable unit (the vector lanes may differ in a last bit).
TEST(UnitsArm_PlateGrayEdge, floatPathCarriesThePlanesAndNormalises) {
    Pair p;
    std::mt19937 rng(46);
    for (int call = 0; call < 200; ++call) {
        const int h = randomIn(rng, 2, 20), w = randomIn(rng, 2, 40);
        zvivs_alg_utils_plate_gray_edge_param_tag c{};
        c.src_cs = rng() % 2 ? ZVOP_IVS_COLORSPACE_RGBP : ZVOP_IVS_COLORSPACE_BGRP;
        c.normalize_range = static_cast<int32_t>(rng() % 3);  // 2 (zeros) only here
        NMat s({1, 3, h, w}, ZVOP_MATRIX_32FC1, rng), d1({1, 4, h, w}, ZVOP_MATRIX_32FC1, rng),
            d2({1, 4, h, w}, ZVOP_MATRIX_32FC1, rng);
        ASSERT_EQ(0, PlateGrayEdge_arm(p.unit(), s.m, d1.m, &c));
        zvivs_alg_utils_plate_gray_edge_param_tag pc = c;
        pc.normalize_range = c.normalize_range == 2 ? 0 : c.normalize_range;
        ASSERT_EQ(0, ZVIVS_ALG_Utils_PlateGrayEdge(p.portable.h, s.m, d2.m, &pc));
        const float *a = d1.floats(), *b = d2.floats(), *in = s.floats();
        const size_t plane = static_cast<size_t>(h) * w;
        for (size_t i = 0; i < 3 * plane; ++i) ASSERT_EQ(a[i], in[i]) << call << " plane copy";
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x) {
                const float e = a[3 * plane + r * w + x];
                if (r == 0 || x == 0 || r == h - 1 || x == w - 1 || c.normalize_range == 2) {
                    ASSERT_EQ(e, 0.0f) << call << " at " << r << "," << x;
                    continue;
                }
                ASSERT_NEAR(e, b[3 * plane + r * w + x], 2e-5f) << call << " at " << r << "," << x;
                ASSERT_GE(e, c.normalize_range == 0 ? -1.0001f : -0.0001f) << call;
                ASSERT_LE(e, 1.0001f) << call;
            }
    }
    // The same planes stored in the other order under the other code give the same edge plane;
    // in place, the colour planes stay and the edge comes from them.
    const int h = 7, w = 13;
    NMat rgb({1, 4, h, w}, ZVOP_MATRIX_32FC1, rng), bgr({1, 4, h, w}, ZVOP_MATRIX_32FC1, rng);
    const std::vector<uint8_t> planes = rgb.data();
    ZVOP_Matrix_Write(bgr.m);
    auto* q = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(bgr.m, nullptr));
    const size_t pb = static_cast<size_t>(h) * w * 4;
    for (int k = 0; k < 3; ++k) std::memcpy(q + (2 - k) * pb, planes.data() + k * pb, pb);
    zvivs_alg_utils_plate_gray_edge_param_tag c{};
    c.src_cs = ZVOP_IVS_COLORSPACE_RGBP;
    ASSERT_EQ(0, PlateGrayEdge_arm(p.unit(), nullptr, rgb.m, &c));
    c.src_cs = ZVOP_IVS_COLORSPACE_BGRP;
    ASSERT_EQ(0, PlateGrayEdge_arm(p.unit(), nullptr, bgr.m, &c));
    const auto x = rgb.data(), y = bgr.data();
    EXPECT_TRUE(std::equal(x.begin(), x.begin() + 3 * pb, planes.begin()));
    EXPECT_TRUE(std::equal(x.begin() + 3 * pb, x.end(), y.begin() + 3 * pb));
    // A constant picture is flat: -1 inside for [-1, 1], 0 for [0, 1].
    for (int32_t range : {0, 1}) {
        NMat flat({1, 3, h, w}, ZVOP_MATRIX_32FC1, rng), e({1, 1, h, w}, ZVOP_MATRIX_32FC1, rng);
        ZVOP_Matrix_Write(flat.m);
        std::fill_n(static_cast<float*>(ZVOP_Matrix_Ptr2(flat.m, nullptr)), 3 * h * w, 42.0f);
        c.normalize_range = range;
        ASSERT_EQ(0, PlateGrayEdge_arm(p.unit(), flat.m, e.m, &c));
        const auto v = values<float>(e);
        for (int r = 0; r < h; ++r)
            for (int xx = 0; xx < w; ++xx) {
                const bool border = r == 0 || xx == 0 || r == h - 1 || xx == w - 1;
                ASSERT_EQ(v[r * w + xx], border ? 0.0f : (range == 0 ? -1.0f : 0.0f)) << range;
            }
    }
}

// Softmax sources of 32-bit integers with 12 fraction bits are divided by 4096, and a source
// whose innermost step is not one element is gathered element by element: both give the results
// of the dense float source holding the same values.
// The power-of-two mode bit for bit: groups of 16 form d * log2(e) + 126.94202 as a product and a
// sum, groups of 4 and the single elements as one fused step; the sum adds the lanes, then the
// lanes in order, then the rest; one reciprocal scales the slice. Slices of 23 take all three.
TEST(UnitsArm_Softmax, powerOfTwoModeBitForBit) {
    Pair p;
    std::mt19937 rng(47);
    const int rows = 8, n = 23;
    NMat s({rows, n}, ZVOP_MATRIX_32FC1, rng), d({rows, n}, ZVOP_MATRIX_32FC1, rng);
    std::vector<float> x(rows * n);
    std::uniform_real_distribution<float> u(-20.0f, 3.0f);
    for (float& v : x) v = u(rng);
    x[7] = -80.0f;  // 64 or more below the maximum: 0
    ZVOP_Matrix_Write(s.m);
    std::memcpy(ZVOP_Matrix_Ptr2(s.m, nullptr), x.data(), x.size() * sizeof(float));
    ASSERT_EQ(0, Approximate_SoftMax_arm(p.unit(), &s.m, 1, &d.m, 1, 2));
    std::vector<float> want(rows * n);
    for (int row = 0; row < rows; ++row) {
        const float* xr = x.data() + row * n;
        const float m = *std::max_element(xr, xr + n);
        std::vector<float> e(n);
        for (int i = 0; i < n; ++i) {
            const float dd = xr[i] - m;
            float y;
            if (i < 16) {
                const float prod = dd * 1.442695f;
                y = prod + 126.94202f;
            } else {
                y = std::fma(dd, 1.442695f, 126.94202f);
            }
            const float scaled = y * 8388608.0f;
            const uint32_t bits = scaled > 0.0f ? static_cast<uint32_t>(scaled) : 0u;
            std::memcpy(&e[i], &bits, sizeof bits);
            if (dd <= -64.0f) e[i] = 0.0f;
        }
        float lane[4] = {0, 0, 0, 0};
        for (int i = 0; i < 20; ++i) lane[i % 4] = lane[i % 4] + e[i];
        float sum = lane[0];
        for (int l = 1; l < 4; ++l) sum = sum + lane[l];
        for (int i = 20; i < n; ++i) sum = sum + e[i];
        const float r = 1.0f / sum;
        for (int i = 0; i < n; ++i) want[row * n + i] = e[i] * r;
    }
    EXPECT_EQ(values<float>(d), want);
    EXPECT_EQ(values<float>(d)[7], 0.0f);
}

// The exact mode to its polynomial, the N256 mode bit for bit. Exact: the vector body (groups of
// 16, then of 4) clamps d to +-88.37626, takes k = floor(d log2(e) + 0.5), reduces r = d - k
// 0.6933594 + k 0.00021219444 and scales (p r^2 + r + 1) by 2^k; the elements after it take expf.
// N256: (1 + d / 256)^256 with one fused step, 0 from 128 below the maximum. Slices of 23 take the
// three loops, slices of 5 show the fifth element exact. Any other mode takes expf throughout.
TEST(UnitsArm_Softmax, exactModeFollowsItsPolynomialAndN256IsBitForBit) {
    auto poly = [](float d) {
        d = std::min(std::max(d, -88.37626f), 88.37626f);
        float fk = 0.5f + d * 1.442695f;
        int32_t k = static_cast<int32_t>(fk);
        if (static_cast<float>(k) > fk) k -= 1;
        fk = static_cast<float>(k);
        float r = d - fk * 0.6933594f;
        r = r + fk * 0.00021219444f;
        float q = 0.00019875691f;
        for (float c : {0.0013981999f, 0.008333452f, 0.041665796f, 0.16666666f, 0.5f})
            q = c + q * r;
        const float y = (r + q * (r * r)) + 1.0f;
        const uint32_t bits = static_cast<uint32_t>(k + 127) << 23;
        float scale;
        std::memcpy(&scale, &bits, sizeof scale);
        return y * scale;
    };
    auto n256 = [](float d) {
        if (d <= -128.0f) return 0.0f;
        float t = std::fma(d, 0.00390625f, 1.0f);
        for (int k = 0; k < 8; ++k) t = t * t;
        return t;
    };
    struct Case {
        int mode, n;
    } cases[] = {{0, 23}, {0, 5}, {1, 23}, {1, 5}, {3, 23}};
    Pair p;
    std::mt19937 rng(49);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", slices of " << c.n);
        const int rows = 6, n = c.n;
        NMat s({rows, n}, ZVOP_MATRIX_32FC1, rng), d({rows, n}, ZVOP_MATRIX_32FC1, rng);
        std::vector<float> x(rows * n);
        std::uniform_real_distribution<float> u(-12.0f, 4.0f);
        for (float& v : x) v = u(rng);
        x[1] = 4.0f;        // the maximum of row 0: 1 before the normalisation
        x[2] = -700.0f;     // far below it: 0 in N256, not (1 - 2.7)^256; clamped in the exact mode
        x[n + 4] = -30.0f;  // the fifth element of row 1
        x[3 * n - 1] = -700.0f;  // the same after the vector body
        ZVOP_Matrix_Write(s.m);
        std::memcpy(ZVOP_Matrix_Ptr2(s.m, nullptr), x.data(), x.size() * sizeof(float));
        ASSERT_EQ(0, Approximate_SoftMax_arm(p.unit(), &s.m, 1, &d.m, 1, c.mode));
        std::vector<float> want(rows * n);
        const int body = c.mode <= 2 ? n / 4 * 4 : 0;  // other modes: no vector code
        for (int row = 0; row < rows; ++row) {
            const float* xr = x.data() + row * n;
            const float m = *std::max_element(xr, xr + n);
            std::vector<float> e(n);
            for (int i = 0; i < n; ++i) {
                const float dd = xr[i] - m;
                e[i] = c.mode == 1 ? n256(dd) : (i < body ? poly(dd) : std::exp(dd));
            }
            float lane[4] = {0, 0, 0, 0};
            for (int i = 0; i < body; ++i) lane[i % 4] = lane[i % 4] + e[i];
            float sum = lane[0];
            for (int l = 1; l < 4; ++l) sum = sum + lane[l];
            for (int i = body; i < n; ++i) sum = sum + e[i];
            const float r = 1.0f / sum;
            for (int i = 0; i < n; ++i) want[row * n + i] = e[i] * r;
        }
        // The vector multiply-adds may be fused where the unit's build has the instruction: the
        // exact mode within a few units in the last place, N256 bit for bit.
        const std::vector<float> got = values<float>(d);
        for (size_t q = 0; q < got.size(); ++q) {
            if (c.mode == 0)
                EXPECT_NEAR(got[q], want[q], 5e-7f * want[q]) << q;
            else
                EXPECT_EQ(got[q], want[q]) << q;
        }
        if (c.mode == 1) {
            EXPECT_EQ(got[2], 0.0f);
        }
    }
}

// An axis at or past the last dimension makes every element a slice of its own: every result is 1
// (e times 1 / e), and nothing after the matrices is read into a slice or written.
TEST(UnitsArm_Softmax, anAxisPastTheDimensionsMakesSlicesOfOneElement) {
    Pair p;
    const int32_t sizes[2] = {3, 5};
    for (int mode : {0, 1, 2, 3}) {
        std::vector<float> src(15 + 4, 7.0f), dst(15 + 4, 7.0f);
        for (int i = 0; i < 15; ++i) src[i] = static_cast<float>(i) - 6.5f;
        zvop_matrix_t s = nullptr, d = nullptr;
        ASSERT_EQ(0, ZVOP_Matrix_Create2(&s, 2, sizes, nullptr, ZVOP_MATRIX_32FC1, src.data(),
                                         nullptr, ZVOP_SYNC_HOST_MEMORY));
        ASSERT_EQ(0, ZVOP_Matrix_Create2(&d, 2, sizes, nullptr, ZVOP_MATRIX_32FC1, dst.data(),
                                         nullptr, ZVOP_SYNC_HOST_MEMORY));
        for (int32_t axis : {2, 5}) {
            ASSERT_EQ(0, Approximate_SoftMax_arm(p.unit(), &s, 1, &d, axis, mode));
            ZVOP_Matrix_Read(d);
            for (int i = 0; i < 15; ++i)
                EXPECT_NEAR(dst[i], 1.0f, 1e-6f) << "mode " << mode << " at " << i;
            for (int i = 15; i < 19; ++i) EXPECT_EQ(dst[i], 7.0f) << "mode " << mode << " after";
        }
        ZVOP_Matrix_Destroy(s);
        ZVOP_Matrix_Destroy(d);
    }
}

TEST(UnitsArm_Softmax, q12AndStridedSourcesEqualTheDenseFloatOne) {
    Pair p;
    std::mt19937 rng(47);
    for (int call = 0; call < 100; ++call) {
        const int rows = randomIn(rng, 1, 5), cols = randomIn(rng, 1, 23);
        const int axis = randomIn(rng, 0, 1), mode = randomIn(rng, 0, 3);
        std::vector<int32_t> q(static_cast<size_t>(rows) * cols);
        for (auto& v : q) v = randomIn(rng, -40000, 40000);
        NMat f({rows, cols}, ZVOP_MATRIX_32FC1, rng), qm({rows, cols}, ZVOP_MATRIX_32S_Q12, rng);
        ZVOP_Matrix_Write(f.m);
        ZVOP_Matrix_Write(qm.m);
        auto* fp = static_cast<float*>(ZVOP_Matrix_Ptr2(f.m, nullptr));
        std::memcpy(ZVOP_Matrix_Ptr2(qm.m, nullptr), q.data(), q.size() * 4);
        for (size_t i = 0; i < q.size(); ++i) fp[i] = static_cast<float>(q[i]) / 4096.0f;
        // The same floats every other element of a wider buffer.
        const int32_t sizes[2] = {rows, cols}, steps[2] = {cols * 8, 8};
        std::vector<float> wide(q.size() * 2, 1e9f);
        for (size_t i = 0; i < q.size(); ++i) wide[2 * i] = fp[i];
        zvop_matrix_t strided = nullptr;
        ASSERT_EQ(0, ZVOP_Matrix_Create2(&strided, 2, sizes, steps, ZVOP_MATRIX_32FC1, wide.data(),
                                         nullptr, ZVOP_SYNC_HOST_MEMORY));
        NMat d0({rows, cols}, ZVOP_MATRIX_32FC1, rng), d1({rows, cols}, ZVOP_MATRIX_32FC1, rng),
            d2({rows, cols}, ZVOP_MATRIX_32FC1, rng);
        ASSERT_EQ(0, Approximate_SoftMax_arm(p.unit(), &f.m, 1, &d0.m, axis, mode));
        ASSERT_EQ(0, Approximate_SoftMax_arm(p.unit(), &qm.m, 1, &d1.m, axis, mode));
        ASSERT_EQ(0, Approximate_SoftMax_arm(p.unit(), &strided, 1, &d2.m, axis, mode));
        EXPECT_EQ(d1.data(), d0.data()) << call << " Q12, mode " << mode << " axis " << axis;
        EXPECT_EQ(d2.data(), d0.data()) << call << " strided, mode " << mode << " axis " << axis;
        ZVOP_Matrix_Destroy(strided);
    }
}

// The planar 4:2:0 picture resizes its two chroma planes at half size with their own stride, and
// no destination byte beyond a row's width is written.
TEST(UnitsArm_Resize, planarChromaAndNothingBeyondTheRows) {
    Pair p;
    std::mt19937 rng(48);
    for (int call = 0; call < 40; ++call) {
        const int sw = 2 * randomIn(rng, 2, 60), sh = 2 * randomIn(rng, 2, 40),
                  dw = 2 * randomIn(rng, 2, 60), dh = 2 * randomIn(rng, 2, 40);
        Img s(sw, sh, ZVOP_IVS_COLORSPACE_YUV420, rng), d(dw, dh, ZVOP_IVS_COLORSPACE_YUV420, rng);
        ASSERT_EQ(0, ImageResize_arm(p.unit(), &s.im, 1, &d.im, 0, 0)) << call;
        if (sw == dw && sh == dh) continue;
        ASSERT_EQ(d.bytes(), resizeModel(s, d))
            << call << " " << sw << "x" << sh << " -> " << dw << "x" << dh;
    }
    for (const uint32_t type : {ZVOP_MATRIX_8UC1, ZVOP_MATRIX_8UC3}) {
        const int cs = type == ZVOP_MATRIX_8UC1 ? ZVOP_IVS_COLORSPACE_Y : ZVOP_IVS_COLORSPACE_RGB;
        const int cn = type == ZVOP_MATRIX_8UC1 ? 1 : 3, W = 13, H = 5, pad = 7;
        Img s(20, 9, cs, rng);
        kvut::Mat plane(H, W, type, W * cn + pad);
        cv::Mat all(H, W * cn + pad, CV_8UC1, ZVOP_Matrix_Ptr(plane.get(), 0, 0));
        ZVOP_Matrix_Write(plane.get());
        all.setTo(0xEE);
        zvop_matrix_t m = plane.get();
        zvop_image_t dst = nullptr;
        ASSERT_EQ(0, ZVOP_Image_Create(&dst, W, H, cs, 0, &m, 1, 0));
        ASSERT_EQ(0, ImageResize_arm(p.unit(), &s.im, 1, &dst, 0, 0));
        ZVOP_Matrix_Read(plane.get());
        for (int r = 0; r < H; ++r)
            for (int x = W * cn; x < W * cn + pad; ++x)
                ASSERT_EQ(all.at<uint8_t>(r, x), 0xEE) << cn << " channels, row " << r;
        ZVOP_Image_Destroy(dst);
    }
    // Pictures below the sizes the layouts need are refused.
    Img tiny(2, 2, ZVOP_IVS_COLORSPACE_YUV420SP_VU, rng),
        nv(8, 8, ZVOP_IVS_COLORSPACE_YUV420SP_VU, rng);
    Img one(1, 6, ZVOP_IVS_COLORSPACE_Y, rng), grey(8, 8, ZVOP_IVS_COLORSPACE_Y, rng);
    Img four(4, 4, ZVOP_IVS_COLORSPACE_YUV420SP_VU, rng);
    EXPECT_EQ(0, ImageResize_arm(p.unit(), &four.im, 1, &nv.im, 0, 0)) << "4 x 4 is enough";
    EXPECT_EQ(-1, ImageResize_arm(p.unit(), &tiny.im, 1, &nv.im, 0, 0));
    EXPECT_EQ(-1, ImageResize_arm(p.unit(), &one.im, 1, &grey.im, 0, 0));
}

// A source laid out otherwise than its destination (packed RGB into grey) is refused with its line
// before anything is written: its three-byte rows would run past the destination's rows.
// The size floors: 4 on every side when the destination is a 4:2:0 space, 2 otherwise (also for
// a grey destination drawn from a 4:2:0 source's luma).
TEST(UnitsArm_Resize, sizeFloorsByDestinationSpace) {
    Pair p;
    std::mt19937 rng(56);
    struct Case {
        int sw, sh, scs, dw, dh, dcs, rc;
    } cases[] = {
        {8, 8, ZVOP_IVS_COLORSPACE_YUV420SP_VU, 4, 4, ZVOP_IVS_COLORSPACE_YUV420SP_VU, 0},
        {8, 8, ZVOP_IVS_COLORSPACE_YUV420SP_VU, 3, 6, ZVOP_IVS_COLORSPACE_YUV420SP_VU, -1},
        {8, 8, ZVOP_IVS_COLORSPACE_YUV420SP_VU, 6, 3, ZVOP_IVS_COLORSPACE_YUV420SP_VU, -1},
        {3, 8, ZVOP_IVS_COLORSPACE_YUV420SP_VU, 8, 8, ZVOP_IVS_COLORSPACE_YUV420SP_VU, -1},
        {8, 8, ZVOP_IVS_COLORSPACE_YUV420SP_VU, 3, 3, ZVOP_IVS_COLORSPACE_Y, 0},
        {8, 8, ZVOP_IVS_COLORSPACE_Y, 3, 2, ZVOP_IVS_COLORSPACE_Y, 0},
        {8, 8, ZVOP_IVS_COLORSPACE_Y, 3, 1, ZVOP_IVS_COLORSPACE_Y, -1},
    };
    for (const Case& k : cases) {
        // The pictures as regions of even-sized images (4:2:0 images are even).
        Img s((k.sw + 1) & ~1, (k.sh + 1) & ~1, k.scs, rng),
            d((k.dw + 1) & ~1, (k.dh + 1) & ~1, k.dcs, rng);
        const int32_t sr[4] = {0, 0, k.sw - 1, k.sh - 1}, dr[4] = {0, 0, k.dw - 1, k.dh - 1};
        ASSERT_EQ(0, ZVOP_Image_SetROI(s.im, sr));
        ASSERT_EQ(0, ZVOP_Image_SetROI(d.im, dr));
        const std::vector<uint8_t> before = d.bytes();
        EXPECT_EQ(k.rc, ImageResize_arm(p.unit(), &s.im, 1, &d.im, 1, 1))
            << k.sw << "x" << k.sh << " into " << k.dw << "x" << k.dh << " space " << k.dcs;
        if (k.rc != 0) {
            EXPECT_EQ(d.bytes(), before) << k.dw << "x" << k.dh;
        }
    }
}

TEST(UnitsArm_Resize, aDestinationOfAnotherLayoutIsRefused) {
    Pair p;
    std::mt19937 rng(53);
    Img s(20, 9, ZVOP_IVS_COLORSPACE_RGB, rng), d(13, 5, ZVOP_IVS_COLORSPACE_Y, rng);
    const std::vector<uint8_t> before = d.bytes();
    LogCapture log;
    EXPECT_EQ(-1, ImageResize_arm(p.unit(), &s.im, 1, &d.im, 0, 0));
    EXPECT_TRUE(log.has("Not support color space")) << log.text();
    EXPECT_EQ(d.bytes(), before);
}

// A picture record over planes of its own: w x h of the colour space at origin 0, plane 0 rows of
// `stride` bytes, the chroma rows (interleaved for 12 and 15) of `uvStride` bytes.
struct RawPic {
    RawPic(uint32_t code, int w, int h, int stride, int uvStride, std::mt19937& rng) {
        p[0].resize(static_cast<size_t>(stride) * h);
        if (code == 12 || code == 15) p[1].resize(static_cast<size_t>(uvStride) * (h / 2));
        for (auto& v : p)
            for (auto& b : v) b = static_cast<uint8_t>(rng());
        pic.image_info.width = w;
        pic.image_info.height = h;
        pic.image_info.stride = stride;
        pic.image_info.uv_stride = uvStride;
        pic.image_info.color_space = code;
        pic.buffer_addr1.addr1 = p[0].data();
        pic.buffer_addr1.addr2 = p[1].empty() ? nullptr : p[1].data();
    }
    std::vector<uint8_t> p[2];
    zvivs_pic_t pic{};
};

// Refused pairs log their line and write nothing: a 4:2:0 destination below 4 on a side, any other
// below 2, a colour space the resize does not serve. A grey destination of width 3 is resized, and
// pictures of equal size are copied whatever their size, one pixel too.
TEST(UnitsArm_Resize, refusalsWriteNothingAndEqualSizesCopyEvenOnePixel) {
    std::mt19937 rng(57);
    const int level = alg_log_get_level("alg_basefunc");
    alg_log_set_level("alg_basefunc", 4);  // the size lines are information
    struct Case {
        uint32_t scs, dcs;
        int dw, dh, rc;
        const char* line;
    } cases[] = {
        {15, 15, 3, 6, -1, "must be greater than or equal to 4"},
        {12, 12, 6, 3, -1, "must be greater than or equal to 4"},
        {3, 3, 3, 6, 0, nullptr},
        {3, 3, 1, 6, -1, "must be greater than or equal to 2"},
        {3, 3, 6, 1, -1, "must be greater than or equal to 2"},
        {4, 4, 6, 6, -1, "Not support color space:4"},
    };
    for (const Case& c : cases) {
        RawPic src(c.scs, 8, 8, 8, 8, rng), dst(c.dcs, c.dw, c.dh, c.dw, c.dw, rng);
        const std::vector<uint8_t> before = dst.p[0];
        LogCapture log;
        EXPECT_EQ(c.rc, AlgUtilsImageResize_arm(&src.pic, &dst.pic, 1))
            << c.dcs << " " << c.dw << "x" << c.dh;
        if (c.line) {
            EXPECT_TRUE(log.has(c.line)) << log.text();
            EXPECT_EQ(dst.p[0], before) << c.dcs << " " << c.dw << "x" << c.dh;
        } else {
            EXPECT_NE(dst.p[0], before);
        }
    }
    alg_log_set_level("alg_basefunc", level);

    Pair p;
    for (const int w : {1, 3}) {
        Img a(w, 1, ZVOP_IVS_COLORSPACE_Y, rng), b(w, 1, ZVOP_IVS_COLORSPACE_Y, rng);
        ASSERT_EQ(0, ImageResize_arm(p.unit(), &a.im, 1, &b.im, 0, 0)) << w;
        EXPECT_EQ(b.bytes(), a.bytes()) << w;
    }
}

// A picture record without the chroma planes its colour space needs is refused, whichever plane
// is missing.
TEST(UnitsArm_Resize, aMissingPlaneIsRefused) {
    for (const uint32_t code : {0u, 12u, 15u, 16u, 18u}) {
        std::vector<uint8_t> s0(16 * 16), s1(16 * 16), d0(8 * 8), d1(8 * 8);
        for (int missing = 1; missing < (code == 12 || code == 15 ? 2 : 3); ++missing) {
            zvivs_pic_t src{}, dst{};
            for (zvivs_pic_t* p : {&src, &dst}) {
                const int n = p == &src ? 16 : 8;
                p->image_info.width = p->image_info.height = n;
                p->image_info.stride = n;
                p->image_info.uv_stride = code == 0 ? n / 2 : n;
                p->image_info.color_space = code;
            }
            // Every plane of the source shares one buffer; the destination lacks one plane.
            src.buffer_addr1.addr1 = s0.data();
            src.buffer_addr1.addr2 = s1.data();
            src.buffer_addr1.addr3 = s1.data();
            dst.buffer_addr1.addr1 = d0.data();
            dst.buffer_addr1.addr2 = missing == 1 ? nullptr : d1.data();
            dst.buffer_addr1.addr3 = missing == 2 ? nullptr : d1.data();
            EXPECT_EQ(-1, AlgUtilsImageResize_arm(&src, &dst, 1)) << code << " plane " << missing;
        }
    }
}

// The interleaved chroma of NV12 and NV21 steps by its own rows: a chroma plane whose rows are
// longer (or shorter) than the luma rows resizes as the same picture laid out tightly, and no
// byte of a destination chroma row's padding is written.
TEST(UnitsArm_Resize, interleavedChromaStepsByItsOwnStride) {
    std::mt19937 rng(58);
    for (const uint32_t code : {12u, 15u}) {
        const int w = 20, h = 12, W = 14, H = 8;
        RawPic tight(code, w, h, w, w, rng), padded(code, w, h, w, w + 6, rng);
        padded.p[0] = tight.p[0];
        for (int r = 0; r < h / 2; ++r)
            std::memcpy(&padded.p[1][static_cast<size_t>(r) * (w + 6)],
                        &tight.p[1][static_cast<size_t>(r) * w], w);
        // The destination's luma rows padded, its chroma rows tight: the other way round.
        RawPic d1(code, W, H, W, W, rng), d2(code, W, H, W + 4, W, rng);
        for (auto& b : d2.p[0]) b = 0xEE;
        ASSERT_EQ(0, AlgUtilsImageResize_arm(&tight.pic, &d1.pic, 1)) << code;
        ASSERT_EQ(0, AlgUtilsImageResize_arm(&padded.pic, &d2.pic, 1)) << code;
        for (int r = 0; r < H; ++r) {
            const uint8_t* row = &d2.p[0][static_cast<size_t>(r) * (W + 4)];
            EXPECT_EQ(std::vector<uint8_t>(row, row + W),
                      std::vector<uint8_t>(d1.p[0].begin() + r * W, d1.p[0].begin() + (r + 1) * W))
                << code << " luma row " << r;
            for (int x = W; x < W + 4; ++x) EXPECT_EQ(row[x], 0xEE) << code << " row " << r;
        }
        EXPECT_EQ(d2.p[1], d1.p[1]) << code << " chroma";
    }
}

// A picture whose origin lies inside its planes (start_x, start_y) resizes as the window cut out of
// them: plane 0 at (x, y), 4:2:0 chroma at (x / 2, y / 2) and interleaved chroma at byte x of row
// y / 2, each with its plane's stride.
TEST(UnitsArm_Resize, pictureOriginsInsideTheirPlanes) {
    std::mt19937 rng(49);
    struct Planes {
        std::vector<uint8_t> p[3];
        zvivs_pic_t pic{};
    };
    // Planes of fullW x fullH (chroma as the code lays it out), the picture w x h at (x, y).
    auto make = [&](uint32_t code, int fullW, int fullH, int x, int y, int w, int h) {
        auto out = std::make_unique<Planes>();
        const int cn = code == 8 ? 3 : 1;
        out->p[0].resize(static_cast<size_t>(fullW) * cn * fullH);
        if (code == 12) out->p[1].resize(static_cast<size_t>(fullW) * fullH / 2);
        if (code == 0)
            for (int k = 1; k < 3; ++k)
                out->p[k].resize(static_cast<size_t>(fullW / 2) * fullH / 2);
        if (code == 16 || code == 18)
            for (int k = 1; k < 3; ++k) out->p[k].resize(static_cast<size_t>(fullW) * fullH);
        for (auto& v : out->p)
            for (auto& b : v) b = static_cast<uint8_t>(rng());
        zvivs_pic_t& pic = out->pic;
        pic.image_info.width = w;
        pic.image_info.height = h;
        pic.image_info.stride = fullW * cn;
        pic.image_info.uv_stride = code == 0 ? fullW / 2 : fullW;
        pic.image_info.color_space = code;
        pic.image_info.start_x = static_cast<int16_t>(x);
        pic.image_info.start_y = static_cast<int16_t>(y);
        pic.buffer_addr1.addr1 = out->p[0].data();
        pic.buffer_addr1.addr2 = out->p[1].empty() ? nullptr : out->p[1].data();
        pic.buffer_addr1.addr3 = out->p[2].empty() ? nullptr : out->p[2].data();
        return out;
    };
    // The window of `from` copied into planes of its own size, origin 0.
    auto cut = [&](const Planes& from, uint32_t code) {
        const zvivs_pic_info_t& i = from.pic.image_info;
        auto out = make(code, i.width, i.height, 0, 0, i.width, i.height);
        const int cn = code == 8 ? 3 : 1;
        for (int r = 0; r < i.height; ++r)
            std::memcpy(&out->p[0][static_cast<size_t>(r) * i.width * cn],
                        &from.p[0][static_cast<size_t>(i.start_y + r) * i.stride + i.start_x * cn],
                        static_cast<size_t>(i.width) * cn);
        if (code == 16 || code == 18)
            for (int k = 1; k < 3; ++k)
                for (int r = 0; r < i.height; ++r)
                    std::memcpy(
                        &out->p[k][static_cast<size_t>(r) * i.width],
                        &from.p[k][static_cast<size_t>(i.start_y + r) * i.stride + i.start_x],
                        static_cast<size_t>(i.width));
        for (int r = 0; r < i.height / 2; ++r) {
            const size_t row = static_cast<size_t>(i.start_y / 2 + r) * i.uv_stride;
            if (code == 12)
                std::memcpy(&out->p[1][static_cast<size_t>(r) * i.width],
                            &from.p[1][row + i.start_x], static_cast<size_t>(i.width));
            if (code == 0)
                for (int k = 1; k < 3; ++k)
                    std::memcpy(&out->p[k][static_cast<size_t>(r) * (i.width / 2)],
                                &from.p[k][row + i.start_x / 2], static_cast<size_t>(i.width / 2));
        }
        return out;
    };
    for (uint32_t code : {3u, 8u, 12u, 0u, 16u, 18u}) {
        auto whole = make(code, 64, 40, 6, 4, 30, 22);
        auto window = cut(*whole, code);
        auto d1 = make(code, 18, 14, 0, 0, 18, 14), d2 = make(code, 18, 14, 0, 0, 18, 14);
        ASSERT_EQ(0, AlgUtilsImageResize_arm(&whole->pic, &d1->pic, 1)) << code;
        ASSERT_EQ(0, AlgUtilsImageResize_arm(&window->pic, &d2->pic, 1)) << code;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(d1->p[k], d2->p[k]) << "code " << code << " plane " << k;
    }
}

// Results pair up by the counts: as many A as B pair one to one, one A serves every B and one B
// every A; only the active rows of A and C take part, the other rows of C keep their content.
// A transposed A whose active range lies in its columns starts at that column; alpha and beta of
// one add in integers, where a sum through float would lose the low bits above 2^24.
TEST(UnitsArm_MatrixMultiply, transposedActiveColumnsAndExactSumsOfOne) {
    Pair p;
    std::mt19937 rng(51);
    const int K = 4, M = 3, N = 5;
    for (float beta : {0.0f, 1.0f}) {
        zvivs_alg_utils_matrix_multiply_param_tag c{};
        c.transA = 1;
        c.alpha = 1.0f;
        c.beta = beta;
        NMat a({K, M + 4}, ZVOP_MATRIX_32FC1, rng), b({K, N}, ZVOP_MATRIX_32FC1, rng);
        ZVOP_Matrix_Write(a.m);
        auto* pa = static_cast<float*>(ZVOP_Matrix_Ptr2(a.m, nullptr));
        for (int i = 0; i < K * (M + 4); ++i) pa[i] = static_cast<float>(i % 7 - 3);
        ZVOP_Matrix_Write(b.m);
        auto* pb = static_cast<float*>(ZVOP_Matrix_Ptr2(b.m, nullptr));
        for (int i = 0; i < K * N; ++i) pb[i] = static_cast<float>(i % 5 - 2);
        ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(a.m, 1, 2, M));
        // C has A's column count of rows, of which the same three are active.
        NMat c1({M + 4, N}, ZVOP_MATRIX_32FC1, rng), c2({M + 4, N}, ZVOP_MATRIX_32FC1, rng);
        for (NMat* m : {&c1, &c2}) {
            ZVOP_Matrix_Write(m->m);
            auto* pc = static_cast<float*>(ZVOP_Matrix_Ptr2(m->m, nullptr));
            std::fill(pc, pc + (M + 4) * N, 0.25f);
            ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(m->m, 0, 2, M));
        }
        ASSERT_EQ(0, MatrixMultiply_arm(p.unit(), &a.m, 1, &b.m, 1, &c1.m, &c));
        ASSERT_EQ(0, ZVIVS_ALG_Utils_MatrixMultiply(p.portable.h, &a.m, 1, &b.m, 1, &c2.m, &c));
        EXPECT_EQ(values<float>(c1), values<float>(c2)) << "beta " << beta;
        // Element (2, 0): column 2 of A's rows times column 0 of B; row 0 is not active.
        float expect = beta * 0.25f;
        for (int k = 0; k < K; ++k) expect += pa[k * (M + 4) + 2] * pb[k * N];
        EXPECT_EQ(values<float>(c1)[2 * N], expect) << "beta " << beta;
        EXPECT_EQ(values<float>(c1)[0], 0.25f);
    }
    zvivs_alg_utils_matrix_multiply_param_tag c{};
    c.alpha = c.beta = 1.0f;
    NMat a8({1, 2}, ZVOP_MATRIX_8SC1, rng), b8({2, 1}, ZVOP_MATRIX_8SC1, rng);
    NMat c32({1, 1}, ZVOP_MATRIX_32S, rng);
    fill<int8_t>(a8, {127, 127});
    fill<int8_t>(b8, {1, 2});
    fill<int32_t>(c32, {(1 << 30) + 1});
    ASSERT_EQ(0, MatrixMultiply_arm(p.unit(), &a8.m, 1, &b8.m, 1, &c32.m, &c));
    EXPECT_EQ(values<int32_t>(c32), std::vector<int32_t>{(1 << 30) + 1 + 381});
}

TEST(UnitsArm_MatrixMultiply, batchPairingAndActiveRows) {
    Pair p;
    std::mt19937 rng(50);
    const int M = 6, K = 5, N = 7;
    zvivs_alg_utils_matrix_multiply_param_tag c{};
    c.alpha = 1.0f;
    struct Case {
        uint32_t numA, numB;
    } cases[] = {{2, 2}, {3, 1}, {1, 3}};
    for (const Case& k : cases) {
        std::vector<std::unique_ptr<NMat>> as, bs, c1, c2;
        for (uint32_t i = 0; i < k.numA; ++i)
            as.push_back(std::make_unique<NMat>(std::vector<int32_t>{M, K}, ZVOP_MATRIX_8SC1, rng));
        for (uint32_t i = 0; i < k.numB; ++i)
            bs.push_back(std::make_unique<NMat>(std::vector<int32_t>{K, N}, ZVOP_MATRIX_8SC1, rng));
        const uint32_t n = std::max(k.numA, k.numB);
        std::vector<zvop_matrix_t> A, B, C1, C2;
        for (auto& a : as) {
            ZVOP_Matrix_SetActiveRange(a->m, 0, 2, 3);
            A.push_back(a->m);
        }
        for (auto& b : bs) B.push_back(b->m);
        for (uint32_t i = 0; i < n; ++i) {
            c1.push_back(std::make_unique<NMat>(std::vector<int32_t>{M, N}, ZVOP_MATRIX_32S, rng));
            c2.push_back(std::make_unique<NMat>(std::vector<int32_t>{M, N}, ZVOP_MATRIX_32S, rng));
            ZVOP_Matrix_Write(c2.back()->m);
            std::memcpy(ZVOP_Matrix_Ptr2(c2.back()->m, nullptr), c1.back()->data().data(),
                        c1.back()->bytes);
            for (auto* m : {c1.back().get(), c2.back().get()})
                ZVOP_Matrix_SetActiveRange(m->m, 0, 2, 3);
            C1.push_back(c1.back()->m);
            C2.push_back(c2.back()->m);
        }
        std::vector<std::vector<uint8_t>> before;
        for (auto& m : c1) before.push_back(m->data());
        ASSERT_EQ(0,
                  MatrixMultiply_arm(p.unit(), A.data(), k.numA, B.data(), k.numB, C1.data(), &c));
        ASSERT_EQ(0, ZVIVS_ALG_Utils_MatrixMultiply(p.portable.h, A.data(), k.numA, B.data(),
                                                    k.numB, C2.data(), &c));
        for (uint32_t i = 0; i < n; ++i) {
            const auto got = c1[i]->data();
            EXPECT_EQ(got, c2[i]->data()) << k.numA << " x " << k.numB << " result " << i;
            const size_t row = N * 4;
            EXPECT_TRUE(std::equal(got.begin(), got.begin() + 2 * row, before[i].begin()))
                << "rows before the active ones, result " << i;
            EXPECT_TRUE(std::equal(got.begin() + 5 * row, got.end(), before[i].begin() + 5 * row))
                << "rows after the active ones, result " << i;
        }
    }
}

// Padded rows: every operand is read with its own row step (in elements), and the result is
// written with C's, in the plain product and in the blend alike.
TEST(UnitsArm_MatrixMultiply, paddedRowStepsOfEveryOperand) {
    Pair p;
    std::mt19937 rng(53);
    const int M = 3, K = 4, N = 5;
    for (float alpha : {1.0f, 2.0f}) {
        zvivs_alg_utils_matrix_multiply_param_tag c{};
        c.alpha = alpha;
        c.beta = alpha == 1.0f ? 0.0f : 1.0f;
        HMat a(M, K, ZVOP_MATRIX_8SC1, 3, rng), b(K, N, ZVOP_MATRIX_8SC1, 5, rng);
        HMat r(M, N, ZVOP_MATRIX_32S, 2, rng);
        ZVOP_Matrix_Write(r.m);
        for (int i = 0; i < M; ++i)
            for (int j = 0; j < N; ++j)
                *static_cast<int32_t*>(ZVOP_Matrix_Ptr(r.m, i, j)) = 1000 * i + j;
        ASSERT_EQ(0, MatrixMultiply_arm(p.unit(), &a.m, 1, &b.m, 1, &r.m, &c));
        ZVOP_Matrix_Read(a.m);
        ZVOP_Matrix_Read(b.m);
        ZVOP_Matrix_Read(r.m);
        for (int i = 0; i < M; ++i)
            for (int j = 0; j < N; ++j) {
                int32_t sum = 0;
                for (int k = 0; k < K; ++k)
                    sum += *static_cast<const int8_t*>(ZVOP_Matrix_Ptr(a.m, i, k)) *
                           *static_cast<const int8_t*>(ZVOP_Matrix_Ptr(b.m, k, j));
                const int32_t expect =
                    c.beta == 0.0f ? sum : static_cast<int32_t>(alpha) * sum + 1000 * i + j;
                EXPECT_EQ(*static_cast<const int32_t*>(ZVOP_Matrix_Ptr(r.m, i, j)), expect)
                    << "alpha " << alpha << " element " << i << "," << j;
            }
    }
}

// The kernel hands its matrices over before touching them: operands and an old result last
// written on the hardware side are read as written there.
TEST(UnitsArm_MatrixMultiply, handsItsMatricesOver) {
    Pair p;
    auto media = [](int rows, int cols, uint32_t type, int8_t hw) {
        zvop_matrix_t m = nullptr;
        EXPECT_EQ(0, ZVOP_Matrix_Create(&m, rows, cols, 0, type, nullptr, nullptr, 4));
        const size_t bytes = static_cast<size_t>(rows) * cols * elemSize(type);
        ZVOP_Matrix_Write(m);
        std::memset(ZVOP_Matrix_Ptr(m, 0, 0), 0, bytes);
        ZVOP_Matrix_Write_HW(m);
        std::memset(ZVOP_Matrix_Ptr_HW(m, 0, 0), hw, bytes);
        return m;
    };
    zvop_matrix_t a = media(2, 3, ZVOP_MATRIX_8SC1, 1), b = media(3, 2, ZVOP_MATRIX_8SC1, 2);
    zvop_matrix_t c = media(2, 2, ZVOP_MATRIX_32S, 1);
    zvivs_alg_utils_matrix_multiply_param_tag ctrl{};
    ctrl.alpha = ctrl.beta = 1.0f;
    ASSERT_EQ(0, MatrixMultiply_arm(p.unit(), &a, 1, &b, 1, &c, &ctrl));
    ZVOP_Matrix_Read(c);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<const int32_t*>(ZVOP_Matrix_Ptr(c, 0, 0))[i], 6 + 0x01010101) << i;
    for (zvop_matrix_t m : {a, b, c}) ZVOP_Matrix_Destroy(m);
}

// A call with more results than a fixed list would hold computes every one of them, those of
// the library and the deferred ones alike.
TEST(UnitsArm_MatrixMultiply, everyResultOfALargeBatchIsComputed) {
    Pair p;
    std::mt19937 rng(54);
    const uint32_t n = 1100;
    zvivs_alg_utils_matrix_multiply_param_tag c{};
    c.alpha = 1.0f;
    for (uint32_t resultType : {uint32_t{ZVOP_MATRIX_32S}, uint32_t{ZVOP_MATRIX_8SC1}}) {
        HMat a(1, 2, ZVOP_MATRIX_8SC1, 0, rng);
        fillBytes(a.m, {3, 4});
        std::vector<std::unique_ptr<HMat>> bs, cs;
        std::vector<zvop_matrix_t> B, C;
        for (uint32_t i = 0; i < n; ++i) {
            bs.push_back(std::make_unique<HMat>(2, 1, ZVOP_MATRIX_8SC1, 0, rng));
            fillBytes(bs.back()->m, {static_cast<int8_t>(i % 5), 1});
            cs.push_back(std::make_unique<HMat>(1, 1, resultType, 0, rng));
            B.push_back(bs.back()->m);
            C.push_back(cs.back()->m);
        }
        ASSERT_EQ(0, MatrixMultiply_arm(p.unit(), &a.m, 1, B.data(), n, C.data(), &c));
        for (uint32_t i = 0; i < n; ++i) {
            ZVOP_Matrix_Read(C[i]);
            const int32_t got = resultType == ZVOP_MATRIX_32S
                                    ? *static_cast<const int32_t*>(ZVOP_Matrix_Ptr(C[i], 0, 0))
                                    : *static_cast<const int8_t*>(ZVOP_Matrix_Ptr(C[i], 0, 0));
            ASSERT_EQ(got, static_cast<int32_t>(3 * (i % 5) + 4)) << "result " << i;
        }
    }
}

// Results the NEON product does not compute (signed 8-bit into 8-bit) are the portable unit's,
// computed within the same call after the ones it does compute.
TEST(UnitsArm_MatrixMultiply, otherTypesAreComputedByThePortableKernelInTheSameCall) {
    Pair p;
    std::mt19937 rng(51);
    zvivs_alg_utils_matrix_multiply_param_tag c{};
    c.alpha = 1.0f;
    NMat af({3, 4}, ZVOP_MATRIX_32FC1, rng), bf({4, 5}, ZVOP_MATRIX_32FC1, rng);
    NMat a8({3, 4}, ZVOP_MATRIX_8SC1, rng), b8({4, 5}, ZVOP_MATRIX_8SC1, rng);
    // Small 8-bit values, so that the 8-bit results need no saturation.
    for (NMat* m : {&a8, &b8}) {
        ZVOP_Matrix_Write(m->m);
        auto* v = static_cast<int8_t*>(ZVOP_Matrix_Ptr2(m->m, nullptr));
        for (size_t i = 0; i < m->bytes; ++i) v[i] = static_cast<int8_t>(randomIn(rng, -3, 3));
    }
    NMat cf1({3, 5}, ZVOP_MATRIX_32FC1, rng), c81({3, 5}, ZVOP_MATRIX_8SC1, rng);
    NMat cf2({3, 5}, ZVOP_MATRIX_32FC1, rng), c82({3, 5}, ZVOP_MATRIX_8SC1, rng);
    zvop_matrix_t A[2] = {af.m, a8.m}, B[2] = {bf.m, b8.m}, C1[2] = {cf1.m, c81.m},
                  C2[2] = {cf2.m, c82.m};
    ASSERT_EQ(0, MatrixMultiply_arm(p.unit(), A, 2, B, 2, C1, &c));
    ASSERT_EQ(0, ZVIVS_ALG_Utils_MatrixMultiply(p.portable.h, A, 2, B, 2, C2, &c));
    EXPECT_EQ(c81.data(), c82.data());
    const float *x = cf1.floats(), *y = cf2.floats();
    for (int i = 0; i < 15; ++i) EXPECT_NEAR(x[i], y[i], 1e-4f * (1 + std::fabs(y[i]))) << i;
    ASSERT_EQ(0, MatrixMultiply_arm(p.unit(), &a8.m, 1, &b8.m, 1, &c81.m, &c));
    EXPECT_EQ(c81.data(), c82.data()) << "a call of deferred results only";
}

// The weighted sum of 32-bit integers saturates where the float result reaches 2^31, in the
// vector blocks and in the row's tail alike.
TEST(UnitsArm_Arithmetic, weightedSumOfLargeIntegersSaturates) {
    Pair p;
    std::mt19937 rng(52);
    HMat a(1, 11, ZVOP_MATRIX_32S, 0, rng), b(1, 11, ZVOP_MATRIX_32S, 0, rng),
        d(1, 11, ZVOP_MATRIX_32S, 0, rng);
    for (int32_t v : {INT32_MAX, INT32_MIN}) {
        for (HMat* m : {&a, &b}) {
            ZVOP_Matrix_Write(m->m);
            std::fill_n(static_cast<int32_t*>(ZVOP_Matrix_Ptr(m->m, 0, 0)), 11, v);
        }
        zvivs_alg_utils_arithmetic_param_tag c{};
        c.mode = ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ADD_WEIGHTED;
        c.alpha = c.beta = 0.5f;
        ASSERT_EQ(0, Arithmetic_arm(p.unit(), &a.m, &b.m, 1, &d.m, &c));
        ZVOP_Matrix_Read(d.m);
        const auto* out = static_cast<const int32_t*>(ZVOP_Matrix_Ptr(d.m, 0, 0));
        for (int i = 0; i < 11; ++i) EXPECT_EQ(out[i], v) << i;
    }
}

// Every kernel hands its matrices over before touching them: sources last written on the hardware
// side are read as written there, and the results reach the hardware side.
TEST(UnitsArm_HandOver, kernelsReadAndWriteThroughTheHandOvers) {
    Pair p;
    auto media = [](uint8_t hw) {
        zvop_matrix_t m = nullptr;
        EXPECT_EQ(0, ZVOP_Matrix_Create(&m, 4, 40, 0, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4));
        ZVOP_Matrix_Write(m);
        std::memset(ZVOP_Matrix_Ptr(m, 0, 0), 0, 4 * 40);
        ZVOP_Matrix_Write_HW(m);
        std::memset(ZVOP_Matrix_Ptr_HW(m, 0, 0), hw, 4 * 40);
        return m;
    };
    std::mt19937 rng(53);
    HMat identity(2, 3, ZVOP_MATRIX_64FC1, 0, rng);
    {
        const double m[6] = {1, 0, 0, 0, 1, 0};
        ZVOP_Matrix_Write(identity.m);
        for (int r = 0; r < 2; ++r) std::memcpy(ZVOP_Matrix_Ptr(identity.m, r, 0), m + 3 * r, 24);
    }
    struct Case {
        const char* what;
        uint8_t want;
        std::function<int(zvop_matrix_t*, zvop_matrix_t*, zvop_matrix_t*)> run;
    } cases[] = {
        {"arithmetic", 120,
         [&](zvop_matrix_t* a, zvop_matrix_t* b, zvop_matrix_t* d) {
             zvivs_alg_utils_arithmetic_param_tag c{};
             return Arithmetic_arm(p.unit(), a, b, 1, d, &c);
         }},
        {"dilation", 100,
         [&](zvop_matrix_t* a, zvop_matrix_t*, zvop_matrix_t* d) {
             zvivs_alg_utils_dilate_erode_param_tag c{};
             c.kernel_x = c.kernel_y = 3;
             c.point_x = c.point_y = -1;
             return DilateErode_arm(p.unit(), a, 1, d, &c, 1);
         }},
        {"threshold", 255,
         [&](zvop_matrix_t* a, zvop_matrix_t*, zvop_matrix_t* d) {
             zvivs_alg_utils_thresh_param_tag c{};
             c.thresh_low = 50;
             c.max_value = 255;
             return img_thresh_base_arm(p.unit(), a, 1, d, &c);
         }},
        {"warp", 100,
         [&](zvop_matrix_t* a, zvop_matrix_t*, zvop_matrix_t* d) {
             zvivs_alg_utils_warp_param_tag c{};
             c.flags = ZVIVS_ALG_UTILS_WARP_INVERSE_MAP;
             return WarpAffine_arm(p.unit(), a, 1, &identity.m, d, &c);
         }},
    };
    for (const Case& k : cases) {
        zvop_matrix_t a = media(100), b = media(20), d = media(0);
        ASSERT_EQ(0, k.run(&a, &b, &d)) << k.what;
        ZVOP_Matrix_Read_HW(d);
        const auto* hw = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr_HW(d, 0, 0));
        EXPECT_EQ(std::vector<uint8_t>(hw, hw + 4 * 40), std::vector<uint8_t>(4 * 40, k.want))
            << k.what;
        for (zvop_matrix_t m : {a, b, d}) ZVOP_Matrix_Destroy(m);
    }
}

// Every pair of a batch is reduced, not only the first.
// Beyond the 2-D row walk the lanes read the source as one dense block: the gaps the public call
// admits at the reduced axis (and dimension 0's) are left to the portable unit, which the public
// call then reaches with the same result.
TEST(UnitsArm_Reduce, gappedSourcesBeyondTwoDimensionsAreDeclined) {
    Pair p;
    std::mt19937 rng(55);
    struct Case {
        int nd;
        int32_t sizes[3], steps[3];
        int32_t axis, multi;
        const char* what;
    } cases[] = {
        {3, {2, 3, 8}, {120, 40, 4}, 1, 0, "dimension 1 gapped, axis 1"},
        {3, {2, 3, 8}, {128, 40, 4}, 1, 0, "dimensions 0 and 1 gapped, axis 1"},
        {3, {2, 3, 8}, {128, 32, 4}, 0, 0, "dimension 0 gapped, axis 0"},
        {3, {3, 2, 5}, {48, 20, 4}, 0, 0, "dimension 0 gapped, a row of five"},
    };
    for (const Case& k : cases) {
        zvop_matrix_t s = nullptr;
        ASSERT_EQ(0, ZVOP_Matrix_Create2(&s, k.nd, k.sizes, k.steps, ZVOP_MATRIX_32FC1, nullptr,
                                         nullptr, 0))
            << k.what;
        ZVOP_Matrix_Write(s);
        auto* f = static_cast<float*>(ZVOP_Matrix_Ptr2(s, nullptr));
        for (int32_t i = 0; i < k.sizes[0] * k.steps[0] / 4; ++i)
            f[i] = static_cast<float>(static_cast<int>(rng() % 50));
        zvivs_alg_utils_reduce_param_tag c{};
        c.mode = ZVIVS_ALG_UTILS_REDUCE_ARG_MAX;
        c.axis = k.axis;
        c.use_multi_axis = k.multi;
        std::vector<int32_t> out;  // the sizes that are not reduced
        for (int j = 0; j < k.nd; ++j)
            if (j < k.axis || (!k.multi && j > k.axis)) out.push_back(k.sizes[j]);
        if (out.empty()) out.push_back(1);
        NMat d1(out, ZVOP_MATRIX_32S, rng), d2(out, ZVOP_MATRIX_32S, rng);
        EXPECT_EQ(-1, Reduce_arm(p.unit(), &s, 1, &d1.m, &c)) << k.what;
        ASSERT_EQ(0, ZVIVS_ALG_Utils_Reduce(p.arm.h, &s, 1, &d1.m, &c)) << k.what;
        ASSERT_EQ(0, ZVIVS_ALG_Utils_Reduce(p.portable.h, &s, 1, &d2.m, &c)) << k.what;
        EXPECT_EQ(d1.data(), d2.data()) << k.what;
        ZVOP_Matrix_Destroy(s);
    }
}

// A 2-D source whose active ranges select rows and columns of a larger, padded matrix (as the
// tracker's assignment solver passes it): every index and value destination gives the portable
// unit's results over the active part only, and dimension 0 of the destination gets the active
// length of the dimension that is kept.
TEST(UnitsArm_Reduce, activeRangesOfAPaddedSource) {
    Pair p;
    std::mt19937 rng(61);
    const int rows = 6, cols = 12, pad = 5, activeRows = 4, activeCols = 10;
    HMat s(rows, cols, ZVOP_MATRIX_32FC1, pad, rng);
    ZVOP_Matrix_Write(s.m);
    for (int r = 0; r < rows; ++r) {
        auto* f = static_cast<float*>(ZVOP_Matrix_Ptr(s.m, r, 0));
        // Outside the active part the largest and smallest values of all, and ties inside it.
        for (int x = 0; x < cols + pad; ++x)
            f[x] = r >= activeRows || x >= activeCols ? (x % 2 ? 1e6f : -1e6f)
                                                      : static_cast<float>(rng() % 4);
    }
    ZVOP_Matrix_SetActiveRange(s.m, 0, 0, activeRows);
    ZVOP_Matrix_SetActiveRange(s.m, 1, 0, activeCols);
    const uint32_t types[] = {ZVOP_MATRIX_8UC1, ZVOP_MATRIX_16UC1, ZVOP_MATRIX_32S,
                              ZVOP_MATRIX_32FC1};
    int served = 0;
    for (int32_t axis : {0, 1})
        for (uint32_t mode = 0; mode < 4; ++mode)
            for (int32_t last : {0, 1})
                for (uint32_t dt : types) {
                    if ((mode < 2) == (dt == ZVOP_MATRIX_32FC1)) continue;  // declined (below)
                    const int32_t n = axis == 0 ? activeCols : activeRows;
                    NMat d1({n}, dt, rng), d2({n}, dt, rng);
                    ZVOP_Matrix_SetActiveRange(d1.m, 0, 0, 1);
                    zvivs_alg_utils_reduce_param_tag c{};
                    c.mode = mode;
                    c.axis = axis;
                    c.select_last_index = last;
                    ASSERT_EQ(0, Reduce_arm(p.unit(), &s.m, 1, &d1.m, &c))
                        << "axis " << axis << " mode " << mode << " type " << dt;
                    ASSERT_EQ(0, ZVIVS_ALG_Utils_Reduce(p.portable.h, &s.m, 1, &d2.m, &c));
                    EXPECT_EQ(d1.data(), d2.data()) << "axis " << axis << " mode " << mode
                                                    << " last " << last << " type " << dt;
                    int32_t st = -1, len = -1;
                    ZVOP_Matrix_GetActiveRange(d1.m, 0, &st, &len);
                    EXPECT_EQ(std::make_pair(st, len), std::make_pair(0, n)) << "axis " << axis;
                    ++served;
                }
    EXPECT_EQ(served, 32);
}

// Direct calls: the results the kernel serves and the calls it declines (-1 a shape or mode,
// -3 an element type), the latter left to the next unit.
TEST(UnitsArm_Reduce, servedAndDeclinedCalls) {
    Pair p;
    std::mt19937 rng(62);
    const uint32_t kArgMax = ZVIVS_ALG_UTILS_REDUCE_ARG_MAX,
                   kArgMin = ZVIVS_ALG_UTILS_REDUCE_ARG_MIN, kMax = ZVIVS_ALG_UTILS_REDUCE_MAX;
    struct Case {
        const char* what;
        std::vector<int32_t> sizes, out;
        uint32_t srcType, dstType, mode;
        int32_t axis, multi, last;
        int rc;
        std::vector<float> want;  // empty: not looked at
    } cases[] = {
        {"first of equal minima",
         {3, 6},
         {3},
         ZVOP_MATRIX_32FC1,
         ZVOP_MATRIX_8UC1,
         kArgMin,
         1,
         0,
         0,
         0,
         {1, 1, 1}},
        {"last of equal minima",
         {3, 6},
         {3},
         ZVOP_MATRIX_32FC1,
         ZVOP_MATRIX_8UC1,
         kArgMin,
         1,
         0,
         1,
         0,
         {5, 5, 5}},
        {"rows of three columns",
         {3, 3},
         {3},
         ZVOP_MATRIX_32FC1,
         ZVOP_MATRIX_32S,
         kArgMin,
         1,
         0,
         0,
         -1,
         {}},
        {"a position into floats",
         {3, 6},
         {3},
         ZVOP_MATRIX_32FC1,
         ZVOP_MATRIX_32FC1,
         kArgMax,
         1,
         0,
         0,
         -1,
         {}},
        {"a 16-bit signed destination",
         {3, 6},
         {3},
         ZVOP_MATRIX_32FC1,
         ZVOP_MATRIX_16SC1,
         kArgMax,
         1,
         0,
         0,
         -3,
         {}},
        {"an 8-bit source",
         {3, 6},
         {3},
         ZVOP_MATRIX_8UC1,
         ZVOP_MATRIX_32S,
         kArgMax,
         1,
         0,
         0,
         -3,
         {}},
        {"blocks of twelve",
         {2, 3, 4},
         {2},
         ZVOP_MATRIX_32FC1,
         ZVOP_MATRIX_32S,
         kArgMin,
         1,
         1,
         0,
         0,
         {5, 11}},
        {"blocks of three",
         {4, 1, 3},
         {4},
         ZVOP_MATRIX_32FC1,
         ZVOP_MATRIX_32S,
         kArgMin,
         1,
         1,
         0,
         -1,
         {}},
        {"runs of seven",
         {2, 3, 5, 7},
         {2, 3, 5},
         ZVOP_MATRIX_32FC1,
         ZVOP_MATRIX_32FC1,
         kMax,
         3,
         0,
         0,
         0,
         {}},
    };
    for (const Case& k : cases) {
        NMat s(k.sizes, k.srcType, rng), d(k.out, k.dstType, rng);
        const auto before = d.data();
        size_t n = 1;
        for (int32_t v : k.sizes) n *= static_cast<size_t>(v);
        std::vector<float> f(n);
        for (size_t i = 0; i < n; ++i) f[i] = static_cast<float>(100 - static_cast<int>(i % 50));
        const float kRow[6] = {5, 1, 7, 1, 9, 1};
        if (k.sizes == std::vector<int32_t>{3, 6})
            for (size_t i = 0; i < n; ++i) f[i] = kRow[i % 6];
        if (k.sizes == std::vector<int32_t>{2, 3, 4}) {
            f[5] = -1;
            f[12 + 11] = -2;
        }
        if (k.srcType == ZVOP_MATRIX_32FC1) {
            ZVOP_Matrix_Write(s.m);
            std::memcpy(ZVOP_Matrix_Ptr2(s.m, nullptr), f.data(), n * 4);
        }
        zvivs_alg_utils_reduce_param_tag c{};
        c.mode = k.mode;
        c.axis = k.axis;
        c.use_multi_axis = k.multi;
        c.select_last_index = k.last;
        ASSERT_EQ(k.rc, Reduce_arm(p.unit(), &s.m, 1, &d.m, &c)) << k.what;
        if (k.rc == -3) {
            EXPECT_EQ(d.data(), before) << k.what;
        }
        if (k.rc != 0) continue;
        std::vector<float> got, want = k.want;
        const auto bytes = d.data();
        const int size = elemSize(k.dstType);
        for (size_t i = 0; i < bytes.size() / size; ++i) {
            const uint8_t* b = bytes.data() + i * size;
            uint16_t v16 = 0;
            int32_t v32 = 0;
            float vf = 0;
            if (size == 2) std::memcpy(&v16, b, 2);
            if (size == 4) std::memcpy(&v32, b, 4), std::memcpy(&vf, b, 4);
            got.push_back(size == 1                        ? b[0]
                          : size == 2                      ? v16
                          : k.dstType == ZVOP_MATRIX_32FC1 ? vf
                                                           : static_cast<float>(v32));
        }
        if (k.sizes.size() == 4)  // each the largest of its run
            for (size_t o = 0; o < n / 7; ++o)
                want.push_back(*std::max_element(f.begin() + 7 * o, f.begin() + 7 * o + 7));
        EXPECT_EQ(got, want) << k.what;
    }
}

// The destination's active range after a call: set from the source's kept dimension also when a
// shape or mode is declined (the next unit sets it anew), left alone for a flattened block from
// axis 0 and for an element type the kernel does not take.
TEST(UnitsArm_Reduce, destinationRangeAfterServedAndDeclinedCalls) {
    Pair p;
    std::mt19937 rng(64);
    struct Case {
        const char* what;
        std::vector<int32_t> sizes;
        uint32_t dstType, mode;
        int32_t axis, multi;
        int rc;
        int32_t len;  // the range length dimension 0 of the destination holds after the call
    } cases[] = {
        {"rows of three columns",
         {5, 3},
         ZVOP_MATRIX_32S,
         ZVIVS_ALG_UTILS_REDUCE_ARG_MIN,
         1,
         0,
         -1,
         5},
        {"a position into floats",
         {3, 6},
         ZVOP_MATRIX_32FC1,
         ZVIVS_ALG_UTILS_REDUCE_ARG_MAX,
         1,
         0,
         -1,
         3},
        {"blocks of three",
         {4, 1, 3},
         ZVOP_MATRIX_32S,
         ZVIVS_ALG_UTILS_REDUCE_ARG_MIN,
         1,
         1,
         -1,
         4},
        {"a run of three on the last axis",
         {2, 2, 3},
         ZVOP_MATRIX_32S,
         ZVIVS_ALG_UTILS_REDUCE_ARG_MAX,
         2,
         0,
         -1,
         2},
        {"one block from axis 0",
         {2, 3, 4},
         ZVOP_MATRIX_32S,
         ZVIVS_ALG_UTILS_REDUCE_ARG_MAX,
         0,
         1,
         0,
         1},
        {"a 16-bit signed destination",
         {3, 6},
         ZVOP_MATRIX_16SC1,
         ZVIVS_ALG_UTILS_REDUCE_ARG_MAX,
         1,
         0,
         -3,
         1},
    };
    for (const Case& k : cases) {
        NMat s(k.sizes, ZVOP_MATRIX_32FC1, rng), d({8}, k.dstType, rng);
        ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(d.m, 0, 0, 1)) << k.what;
        zvivs_alg_utils_reduce_param_tag c{};
        c.mode = k.mode;
        c.axis = k.axis;
        c.use_multi_axis = k.multi;
        EXPECT_EQ(k.rc, Reduce_arm(p.unit(), &s.m, 1, &d.m, &c)) << k.what;
        int32_t st = -1, len = -1;
        ZVOP_Matrix_GetActiveRange(d.m, 0, &st, &len);
        EXPECT_EQ(std::make_pair(st, len), std::make_pair(0, k.len)) << k.what;
    }
}

// The kernel hands its matrices over before reading them: a source last written on the hardware
// side is read as written there.
TEST(UnitsArm_Reduce, readsASourceLastWrittenOnTheHardwareSide) {
    Pair p;
    std::mt19937 rng(63);
    zvop_matrix_t s = nullptr;
    ASSERT_EQ(0, ZVOP_Matrix_Create(&s, 2, 8, 0, ZVOP_MATRIX_32FC1, nullptr, nullptr, 4));
    ZVOP_Matrix_Write(s);
    std::memset(ZVOP_Matrix_Ptr(s, 0, 0), 0, 2 * 8 * 4);
    ZVOP_Matrix_Write_HW(s);
    auto* hw = static_cast<float*>(ZVOP_Matrix_Ptr_HW(s, 0, 0));
    for (int i = 0; i < 16; ++i) hw[i] = i % 8 == 6 ? 9.0f : 1.0f;
    NMat d({2}, ZVOP_MATRIX_32S, rng);
    zvivs_alg_utils_reduce_param_tag c{};
    c.mode = ZVIVS_ALG_UTILS_REDUCE_ARG_MAX;
    c.axis = 1;
    ASSERT_EQ(0, Reduce_arm(p.unit(), &s, 1, &d.m, &c));
    const auto bytes = d.data();
    int32_t at[2];
    std::memcpy(at, bytes.data(), 8);
    EXPECT_EQ(at[0], 6);
    EXPECT_EQ(at[1], 6);
    ZVOP_Matrix_Destroy(s);
}

TEST(UnitsArm_Reduce, everyPairOfABatch) {
    Pair p;
    std::mt19937 rng(54);
    NMat s0({3, 8}, ZVOP_MATRIX_32FC1, rng), s1({3, 8}, ZVOP_MATRIX_32FC1, rng);
    NMat d0({3}, ZVOP_MATRIX_32S, rng), d1({3}, ZVOP_MATRIX_32S, rng),
        e0({3}, ZVOP_MATRIX_32S, rng), e1({3}, ZVOP_MATRIX_32S, rng);
    zvivs_alg_utils_reduce_param_tag c{};
    c.mode = ZVIVS_ALG_UTILS_REDUCE_ARG_MAX;
    c.axis = 1;
    zvop_matrix_t src[2] = {s0.m, s1.m}, a[2] = {d0.m, d1.m}, b[2] = {e0.m, e1.m};
    ASSERT_EQ(0, Reduce_arm(p.unit(), src, 2, a, &c));
    ASSERT_EQ(0, ZVIVS_ALG_Utils_Reduce(p.portable.h, src, 2, b, &c));
    EXPECT_EQ(d0.data(), e0.data());
    EXPECT_EQ(d1.data(), e1.data());
}

}  // namespace
