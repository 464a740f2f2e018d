// The correlation-filter tracker and its use by the core to keep faces alive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "plugins/ivs/tracker/src/mot_modules.h"
#include "plugins/ivs/tracker/src/mot_relation.h"
#include "plugins/ivs/tracker/src/mot_sot.h"
#include "plugins/ivs/tracker/test/mot_scene.h"

namespace zvmot {
namespace {

class MotSot : public ::testing::Test {
protected:
    void SetUp() override { make(4); }
    void make(int32_t n) {
        mem_.assign(ZV_SOT_CalcMem(n), 0);
        MOT_MemPoolInit(&pool_, mem_.data(), static_cast<int64_t>(mem_.size()));
        sot_create_t c{n, W, H, &pool_};
        ASSERT_EQ(0, ZV_SOT_Create(&h_, &c));
    }
    // A working image of the picture size over the given pixels.
    static zvivs_pic_t pic(std::vector<uint8_t>& px) {
        zvivs_pic_t p;
        std::memset(&p, 0, sizeof(p));
        p.image_info.width = W;
        p.image_info.height = H;
        p.image_info.stride = W;
        p.buffer_addr1.addr1 = px.data();
        return p;
    }
    // Starts a tracker on the box of the given size at the centre of a blob centred at (320, 240);
    // the picture stays in blob_ and img_ for the steps that follow.
    void startOnCentralBlob(int16_t boxW, int16_t boxH, sot_tracker_t** t);
    // The second form's frame of the picture size over the given pixels (which the call only
    // reads).
    static zvivs_pic_v2_t frameOf(const std::vector<uint8_t>& px) {
        zvivs_pic_v2_t f;
        std::memset(&f, 0, sizeof(f));
        f.width = W;
        f.height = H;
        f.stride = W;
        f.buffer_addr1.addr1 = const_cast<uint8_t*>(px.data());
        return f;
    }
    static constexpr int32_t W = 640, H = 480;
    std::vector<uint8_t> blob_;
    sot_image_t img_{};
    std::vector<uint8_t> mem_;
    MOT_MemPool pool_;
    sot_handle_t* h_ = nullptr;
};

// A textured square of the given centre on a flat picture.
std::vector<uint8_t> blobImage(int32_t W, int32_t H, int32_t cx, int32_t cy) {
    std::vector<uint8_t> px(static_cast<size_t>(W * H), 128);
    for (int32_t y = cy - 14; y < cy + 14; ++y)
        for (int32_t x = cx - 14; x < cx + 14; ++x) {
            if (x < 0 || y < 0 || x >= W || y >= H) continue;
            const int32_t v = ((x - cx + 14) / 4 + (y - cy + 14) / 4) % 2 ? 230 : 20;
            px[static_cast<size_t>(y * W + x)] = static_cast<uint8_t>(v);
        }
    return px;
}

void MotSot::startOnCentralBlob(int16_t boxW, int16_t boxH, sot_tracker_t** t) {
    blob_ = blobImage(W, H, 320, 240);
    img_ = sot_image_t{W, H, W, blob_.data()};
    const int16_t box[4] = {320, 240, boxW, boxH};
    *t = SOT_TrackerInit(h_, box, &img_);
    ASSERT_NE(nullptr, *t);
}

TEST_F(MotSot, tablesByTheirRules) {
    EXPECT_EQ(2094528, SOT_HannWindow(32, 32));
    for (int32_t j = 0; j < 64; ++j) EXPECT_EQ(0, SOT_HannWindow(0, j));
    EXPECT_EQ(32768, SOT_GaussTarget(31, 31));
    int32_t nonzero = 0;
    for (int32_t r = 0; r < 64; ++r)
        for (int32_t c = 0; c < 64; ++c)
            if (SOT_GaussTarget(r, c) != 0) {
                ++nonzero;
                EXPECT_LE(std::abs(r - 31), 7);
                EXPECT_LE(std::abs(c - 31), 7);
            }
    EXPECT_EQ(185, nonzero);
    EXPECT_EQ(269568u + 52544u * 3u, ZV_SOT_CalcMem(3));
}

// The forward transform is the 2-D DFT (rows, then columns, laid out transposed); the inverse
// brings the input back.
TEST_F(MotSot, transformsAgainstTheDefinition) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-100.0f, 100.0f);
    std::vector<sot_fcomplex_t> x(4096), y;
    for (auto& v : x) v = {u(rng), 0.0f};
    y = x;
    SOT_FFT2D(h_, y.data());
    const double pi = 3.14159265358979323846;
    for (int32_t k : {0, 1, 5, 63})
        for (int32_t l : {0, 2, 31, 40}) {
            std::complex<double> s = 0;
            for (int32_t r = 0; r < 64; ++r)
                for (int32_t c = 0; c < 64; ++c)
                    s += double(x[static_cast<size_t>(r * 64 + c)].re) *
                         std::polar(1.0, -2 * pi * (double(c) * k + double(r) * l) / 64);
            const sot_fcomplex_t got = y[static_cast<size_t>(k * 64 + l)];
            EXPECT_NEAR(s.real(), got.re, 0.5) << k << "," << l;
            EXPECT_NEAR(s.imag(), got.im, 0.5) << k << "," << l;
        }
    SOT_IFFT2D(h_, y.data());
    for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i].re, y[i].re, 1e-2) << i;
}

TEST_F(MotSot, psrLeavesOutTheWindowAroundThePeak) {
    std::vector<int32_t> r(4096, 32768);
    // Peak at row 40, column 2: the window covers rows 35-45 and columns 0-7.
    for (int32_t y = 35; y <= 45; ++y)
        for (int32_t x = 0; x <= 7; ++x) r[static_cast<size_t>(y * 64 + x)] = 0;
    r[40 * 64 + 2] = 65536;
    // Outside the window every value is 1.0: mean 1, variance 0.
    EXPECT_NEAR(1.0 / std::sqrt(1e-7), SOT_CalcPSR(r.data(), 2, 40), 1.0);
}

// The statistics leave out the window of 5 cells around the peak, cut at the map's edges, and
// take every other cell: checked by the definition on a varied map for peaks near each edge.
TEST_F(MotSot, psrWindowsAtTheMapsEdges) {
    std::vector<int32_t> r(4096);
    for (size_t i = 0; i < r.size(); ++i)
        r[i] =
            static_cast<int32_t>((i * 7919u) % 40000u) - 8000 + static_cast<int32_t>(i % 64) * 300;
    const int32_t peaks[][2] = {{6, 6}, {5, 5}, {4, 40}, {57, 58}, {58, 57}, {0, 63}, {63, 0}};
    for (const auto& pk : peaks) {
        const int32_t pc = pk[0], pr = pk[1];
        std::vector<int32_t> m = r;
        m[static_cast<size_t>(pr * 64 + pc)] = 200000;
        int64_t s1 = 0, s2 = 0, k = 0;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                if (std::abs(y - pr) <= 5 && std::abs(x - pc) <= 5) continue;
                const int64_t v = m[static_cast<size_t>(y * 64 + x)];
                s1 += v;
                s2 += (v * v) >> 15;
                ++k;
            }
        const double mean = s1 / 32768.0 / k, var = s2 / 32768.0 / k - mean * mean;
        const double want = (200000 / 32768.0 - mean) / std::sqrt(var + 1e-7);
        EXPECT_NEAR(want, SOT_CalcPSR(m.data(), pc, pr), 2e-5 * std::fabs(want))
            << pc << "," << pr << " with " << k << " cells";
    }
}

TEST_F(MotSot, smallBoxesAreTrackedAsTheTemplateSize) {
    sot_tracker_t* t = nullptr;
    ASSERT_NO_FATAL_FAILURE(startOnCentralBlob(10, 10, &t));
    EXPECT_EQ(28, t->box_w);
    EXPECT_EQ(24, t->box_h);
    EXPECT_EQ(W, t->ws);
    EXPECT_EQ(H, t->hs);
    EXPECT_EQ(320, t->cx_s);
    EXPECT_EQ(240, t->cy_s);
}

// The template starts as the patch's smoothed centre: the same picture again finds the target in
// place and its template unchanged.
TEST_F(MotSot, theTemplateStartsFromThePatchCentre) {
    sot_tracker_t* t = nullptr;
    ASSERT_NO_FATAL_FAILURE(startOnCentralBlob(28, 24, &t));
    sot_image_t& img = img_;
    int nonzero = 0;
    for (int i = 0; i < 28 * 24; ++i) nonzero += t->T[i] != 0;
    EXPECT_GT(nonzero, 28 * 24 / 2);
    sot_result_t r;
    ASSERT_EQ(1, SOT_TrackerUpdate(h_, t, &img, 0, 1, nullptr, &r));
    EXPECT_EQ(320, r.cx);
    EXPECT_EQ(240, r.cy);
    EXPECT_FLOAT_EQ(0.0f, r.res);
}

// Cells of the patch outside the picture are zero, whatever an earlier target left in the step's
// scratch: a target in the corner of a flat picture learns nothing.
TEST_F(MotSot, cellsOutsideThePictureAreZero) {
    const auto blob = blobImage(W, H, 320, 240);
    sot_image_t img{W, H, W, blob.data()};
    const int16_t centre[4] = {320, 240, 28, 24};
    ASSERT_NE(nullptr, SOT_TrackerInit(h_, centre, &img));
    const std::vector<uint8_t> flat(static_cast<size_t>(W * H), 128);
    img.data = flat.data();
    const int16_t corner[4] = {5, 5, 28, 24};
    sot_tracker_t* t = SOT_TrackerInit(h_, corner, &img);
    ASSERT_NE(nullptr, t);
    int nonzero = 0;
    for (int i = 0; i < 64 * 64; ++i) nonzero += t->B[i] != 0 || t->A[i].re != 0 || t->A[i].im != 0;
    EXPECT_EQ(0, nonzero);
}

TEST_F(MotSot, aFlatPatchPutsThePeakInTheFirstCell) {
    std::vector<uint8_t> px(static_cast<size_t>(W * H), 128);
    sot_image_t img{W, H, W, px.data()};
    const int16_t box[4] = {320, 240, 28, 24};
    sot_tracker_t* t = SOT_TrackerInit(h_, box, &img);
    ASSERT_NE(nullptr, t);
    const int16_t still[2] = {0, 0};
    sot_result_t r;
    ASSERT_EQ(1, SOT_TrackerUpdate(h_, t, &img, 0, 1, still, &r));
    EXPECT_EQ(320 - 31, r.cx);
    EXPECT_EQ(240 - 31, r.cy);
    EXPECT_FLOAT_EQ(0.0f, r.psr);
    EXPECT_FLOAT_EQ(128.0f * 64 / 32768, r.intensity);
}

TEST_F(MotSot, followsAMovingTarget) {
    int32_t cx = 200, cy = 240;
    auto px = blobImage(W, H, cx, cy);
    sot_image_t img{W, H, W, px.data()};
    const int16_t box[4] = {static_cast<int16_t>(cx), static_cast<int16_t>(cy), 28, 24};
    sot_tracker_t* t = SOT_TrackerInit(h_, box, &img);
    ASSERT_NE(nullptr, t);
    sot_result_t r{};
    for (int32_t f = 0; f < 20; ++f) {
        cx += 3;
        px = blobImage(W, H, cx, cy);
        img.data = px.data();
        ASSERT_GE(SOT_TrackerUpdate(h_, t, &img, 0, 1, nullptr, &r), 1);
        EXPECT_NEAR(cx, r.cx, 3) << f;
        EXPECT_NEAR(cy, r.cy, 3) << f;
    }
    EXPECT_GT(r.psr, 4.5f);
}

// The model learns only with the update flag and a peak-to-sidelobe ratio within [0, 80]: the
// filter and the template change then, and the template change is reported; otherwise neither.
TEST_F(MotSot, theModelLearnsOnlyWhenAskedAndConfident) {
    for (int32_t update : {0, 1}) {
        int32_t cx = 200;
        auto px = blobImage(W, H, cx, 240);
        sot_image_t img{W, H, W, px.data()};
        const int16_t box[4] = {static_cast<int16_t>(cx), 240, 28, 24};
        sot_tracker_t* t = nullptr;
        ASSERT_EQ(8, SOT_TrackerReInit(h_, &t, box, &img, 0));
        const std::vector<int32_t> A0(reinterpret_cast<const int32_t*>(t->A),
                                      reinterpret_cast<const int32_t*>(t->A) + 2 * 64 * 64);
        const std::vector<int32_t> T0(t->T, t->T + 28 * 24);
        px = blobImage(W, H, cx + 4, 240);
        for (int32_t y = 240; y < 254; ++y)  // the lower half of the target looks different now
            for (int32_t x = cx - 10; x < cx + 18; x += 2) px[static_cast<size_t>(y * W + x)] = 128;
        img.data = px.data();
        sot_result_t r{};
        ASSERT_GE(SOT_TrackerUpdate(h_, t, &img, 0, update, nullptr, &r), 1);
        const bool confident = r.psr >= 0.0f && r.psr <= 80.0f;
        EXPECT_TRUE(confident) << r.psr;
        EXPECT_GT(r.psr, 10.0f);  // well inside the range, not at its edge
        const bool learnt = std::memcmp(A0.data(), t->A, A0.size() * sizeof(int32_t)) != 0 &&
                            std::memcmp(T0.data(), t->T, T0.size() * sizeof(int32_t)) != 0;
        EXPECT_EQ(update == 1, learnt) << update;
        EXPECT_EQ(update == 1, r.res > 0.0f) << update;
    }
}

// The confident range is [0, 80] in full: a step with a ratio of about 60 learns, one of about 99
// does not. A checked target on random texture, its next picture one or two pixels different.
TEST_F(MotSot, theConfidentRangeEndsAtEighty) {
    struct Case {
        int32_t changed;
        bool learns;
    } cases[] = {{2, true}, {1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changed);
        std::mt19937 rng(5);
        std::vector<uint8_t> px(static_cast<size_t>(W * H));
        for (auto& v : px) v = static_cast<uint8_t>(rng() % 256);
        for (int32_t y = 226; y < 254; ++y)
            for (int32_t x = 306; x < 334; ++x)
                px[static_cast<size_t>(y * W + x)] = ((x / 4 + y / 4) % 2) ? 230 : 20;
        sot_image_t img{W, H, W, px.data()};
        const int16_t box[4] = {320, 240, 28, 24};
        sot_tracker_t* t = nullptr;
        ASSERT_EQ(8, SOT_TrackerReInit(h_, &t, box, &img, 0));
        const std::vector<int32_t> T0(t->T, t->T + 28 * 24);
        std::vector<uint8_t> next = px;
        for (int32_t k = 0; k < c.changed; ++k)
            next[static_cast<size_t>((244 + k) * W + 316)] = 128;
        img.data = next.data();
        sot_result_t r;
        ASSERT_EQ(1, SOT_TrackerUpdate(h_, t, &img, 0, 1, nullptr, &r));
        EXPECT_EQ(320, r.cx);
        EXPECT_EQ(240, r.cy);
        if (c.learns) {
            EXPECT_GT(r.psr, 50.0f);
            EXPECT_LE(r.psr, 80.0f);
        } else {
            EXPECT_GT(r.psr, 80.0f);
        }
        EXPECT_EQ(c.learns, std::memcmp(T0.data(), t->T, T0.size() * sizeof(int32_t)) != 0);
        EXPECT_EQ(c.learns, r.res > 0.0f);
    }
}

// A confident step whose peak stays central learns from the new picture at the same place: the
// filter moves 0.15 of the way towards the new picture's own filter, the template 4915 / 32768 of
// the way towards its own template.
TEST_F(MotSot, aStepLearnsAtItsRates) {
    make(3);
    const int16_t box[4] = {200, 240, 28, 24};
    auto before = blobImage(W, H, 200, 240);
    auto after = before;
    for (int32_t y = 240; y < 254; ++y)  // the lower half of the target looks different now
        for (int32_t x = 190; x < 218; x += 2) after[static_cast<size_t>(y * W + x)] = 128;
    sot_image_t first{W, H, W, before.data()}, second{W, H, W, after.data()};
    sot_tracker_t* t = SOT_TrackerInit(h_, box, &first);
    sot_tracker_t* own = SOT_TrackerInit(h_, box, &second);  // the new picture's own model
    ASSERT_TRUE(t && own);
    const int32_t cells = 64 * 64;
    const std::vector<int32_t> A0(reinterpret_cast<const int32_t*>(t->A),
                                  reinterpret_cast<const int32_t*>(t->A) + 2 * cells);
    const std::vector<int32_t> B0(t->B, t->B + cells), T0(t->T, t->T + 28 * 24);
    const int16_t still[2] = {0, 0};
    sot_result_t r{};
    ASSERT_GE(SOT_TrackerUpdate(h_, t, &second, 0, 1, still, &r), 1);
    ASSERT_EQ(200, r.cx);  // the peak stayed central: the same patch is learnt from
    ASSERT_EQ(240, r.cy);
    ASSERT_GE(r.psr, 0.0f);
    ASSERT_LE(r.psr, 80.0f);
    const int32_t* A1 = reinterpret_cast<const int32_t*>(t->A);
    const int32_t* An = reinterpret_cast<const int32_t*>(own->A);
    // Apart from the truncations and single precision of the two ways.
    const auto off = [](double got, double want) {
        return std::fabs(got - want) > 2.0 + 1e-6 * std::fabs(want);
    };
    int32_t offCells = 0;
    for (int32_t i = 0; i < 2 * cells; ++i)
        offCells += off(A1[i], 0.85 * A0[static_cast<size_t>(i)] + 0.15 * An[i]);
    for (int32_t i = 0; i < cells; ++i)
        offCells += off(t->B[i], 0.85 * B0[static_cast<size_t>(i)] + 0.15 * own->B[i]);
    EXPECT_EQ(0, offCells);
    for (int32_t i = 0; i < 28 * 24; ++i) {
        const int64_t want =
            (4915LL * own->T[i] + (32768LL - 4915LL) * T0[static_cast<size_t>(i)]) >> 15;
        ASSERT_EQ(want, t->T[i]) << i;
    }
    // The template change: the lower half's squared differences over the target's intensity, which
    // a central peak leaves as it was (the mean grey of the box times 64).
    int64_t lower = 0;
    for (int32_t i = 12 * 28; i < 28 * 24; ++i) {
        const int64_t d = int64_t(own->T[i]) - T0[static_cast<size_t>(i)];
        lower += (d * d) >> 15;
    }
    ASSERT_GT(lower, 0);
    int64_t grey = 0;
    for (int32_t y = 228; y < 252; ++y)
        for (int32_t x = 186; x < 214; ++x) grey += before[static_cast<size_t>(y * W + x)];
    const int32_t intensity = static_cast<int32_t>(grey * 64 / (28 * 24));
    EXPECT_EQ(intensity, t->intensity);
    EXPECT_FLOAT_EQ(static_cast<float>(lower) / intensity, r.res);
    EXPECT_FLOAT_EQ(intensity / 32768.0f, r.intensity);
}

// The step's response is the target's filter on the new patch, regularised: per frequency
// (2 A / (B + 3277)) times the patch's spectrum, each part truncated, transformed back and
// truncated; its first largest cell is the peak, which moves the target and gives the PSR.
TEST_F(MotSot, theResponseIsTheRegularisedFilterOnTheNewPatch) {
    const auto before = blobImage(W, H, 200, 240);
    const auto after = blobImage(W, H, 204, 240);
    sot_image_t img{W, H, W, before.data()};
    const int16_t box[4] = {200, 240, 28, 24};  // one scaled cell a pixel
    sot_tracker_t* t = SOT_TrackerInit(h_, box, &img);
    ASSERT_NE(nullptr, t);
    ASSERT_EQ(W, t->ws);
    const std::vector<sot_complex_t> A(t->A, t->A + 64 * 64);
    const std::vector<int32_t> B(t->B, t->B + 64 * 64);
    // The patch around the target's centre in the new picture.
    std::vector<sot_fcomplex_t> f(64 * 64, sot_fcomplex_t{0.0f, 0.0f});
    for (int32_t r = 0; r < 64; ++r)
        for (int32_t c = 0; c < 64; ++c) {
            const int32_t x = 200 - 32 + c, y = 240 - 32 + r;
            const int32_t p = after[static_cast<size_t>(y * W + x)] - 128;
            f[static_cast<size_t>(r * 64 + c)].re =
                static_cast<float>((int64_t(SOT_HannWindow(r, c)) * p) >> 15);
        }
    SOT_FFT2D(h_, f.data());
    for (size_t i = 0; i < f.size(); ++i) {
        const float zr = static_cast<float>(static_cast<int32_t>(f[i].re));
        const float zi = static_cast<float>(static_cast<int32_t>(f[i].im));
        const float D = static_cast<float>(B[i]) + 3277.0f;
        const float qa = 2.0f * A[i].re / D, qb = 2.0f * A[i].im / D;
        f[i] = {static_cast<float>(static_cast<int32_t>(qa * zr - qb * zi)),
                static_cast<float>(static_cast<int32_t>(qa * zi + qb * zr))};
    }
    SOT_IFFT2D(h_, f.data());
    std::vector<int32_t> resp(64 * 64);
    int32_t best = 0;
    for (int32_t i = 0; i < 64 * 64; ++i) {
        resp[static_cast<size_t>(i)] = static_cast<int32_t>(f[static_cast<size_t>(i)].re);
        if (resp[static_cast<size_t>(i)] > resp[static_cast<size_t>(best)]) best = i;
    }
    const int32_t pr = best / 64, pc = best % 64;
    const float psr = SOT_CalcPSR(resp.data(), pc, pr);
    img.data = after.data();
    const int16_t still[2] = {0, 0};
    sot_result_t r{};
    ASSERT_EQ(1, SOT_TrackerUpdate(h_, t, &img, 0, 0, still, &r));
    EXPECT_EQ(200 + pc - 31, r.cx);
    EXPECT_EQ(240 + pr - 31, r.cy);
    EXPECT_EQ(r.cx - 200, r.dx);
    EXPECT_NEAR(204, r.cx, 1);
    EXPECT_NEAR(psr, r.psr, 1e-4 * psr);
    EXPECT_GT(psr, 10.0f);
}

// A confident step whose peak moved along one axis only learns from the patch at its new place:
// the template moves towards that place's own template and the intensity is that place's.
TEST_F(MotSot, aStepThatMovedLearnsAtTheNewPlace) {
    make(3);
    const auto before = blobImage(W, H, 200, 240);
    const auto after = blobImage(W, H, 204, 240);
    sot_image_t first{W, H, W, before.data()}, second{W, H, W, after.data()};
    const int16_t box[4] = {200, 240, 28, 24};
    const int16_t there[4] = {204, 240, 28, 24};
    sot_tracker_t* t = SOT_TrackerInit(h_, box, &first);
    sot_tracker_t* own = SOT_TrackerInit(h_, there, &second);
    ASSERT_TRUE(t && own);
    const std::vector<int32_t> T0(t->T, t->T + 28 * 24);
    const int16_t still[2] = {0, 0};
    sot_result_t r{};
    ASSERT_EQ(1, SOT_TrackerUpdate(h_, t, &second, 0, 1, still, &r));
    ASSERT_EQ(204, r.cx);
    ASSERT_EQ(240, r.cy);
    ASSERT_GE(r.psr, 0.0f);
    ASSERT_LE(r.psr, 80.0f);
    EXPECT_EQ(own->intensity, t->intensity);
    for (int32_t i = 0; i < 28 * 24; ++i) {
        const int64_t want =
            (4915LL * own->T[i] + (32768LL - 4915LL) * T0[static_cast<size_t>(i)]) >> 15;
        ASSERT_EQ(want, t->T[i]) << i;
    }
}

// A change that stays in the upper half of the template is no template change, though the template
// learns it.
TEST_F(MotSot, onlyTheLowerHalfOfTheTemplateCountsAsChange) {
    const int16_t box[4] = {200, 240, 28, 24};
    auto before = blobImage(W, H, 200, 240);
    auto after = before;
    for (int32_t y = 228; y < 239; ++y)  // template rows 0-10; smoothing reaches row 11
        for (int32_t x = 190; x < 218; x += 2) after[static_cast<size_t>(y * W + x)] = 128;
    sot_image_t first{W, H, W, before.data()}, second{W, H, W, after.data()};
    sot_tracker_t* t = SOT_TrackerInit(h_, box, &first);
    ASSERT_NE(nullptr, t);
    const std::vector<int32_t> T0(t->T, t->T + 28 * 24);
    const int16_t still[2] = {0, 0};
    sot_result_t r{};
    ASSERT_GE(SOT_TrackerUpdate(h_, t, &second, 0, 1, still, &r), 1);
    ASSERT_EQ(200, r.cx);
    ASSERT_EQ(240, r.cy);
    ASSERT_GE(r.psr, 0.0f);
    ASSERT_LE(r.psr, 80.0f);
    EXPECT_NE(0, std::memcmp(T0.data(), t->T, T0.size() * sizeof(int32_t)));
    EXPECT_FLOAT_EQ(0.0f, r.res);
}

// Without a prior the step takes the mean of the last (up to) three centre steps of the history,
// +0.5 and truncated, across the ring's wrap too; a flat picture then jumps the prediction by
// (-31, -31) cells, one cell a pixel for a 28 x 24 box.
TEST_F(MotSot, withoutAPriorTheHistoryGivesTheStep) {
    make(8);
    std::vector<uint8_t> px(static_cast<size_t>(W * H), 128);
    sot_image_t img{W, H, W, px.data()};
    const int16_t box[4] = {320, 240, 28, 24};
    const struct {
        std::vector<int32_t> xs;  // oldest first; the newest is the target's place
        int32_t newest;           // ring index of the newest entry
        int32_t dx;
    } rows[] = {
        {{320}, 0, 0},
        {{300, 320}, 1, 20},
        {{0, 290, 300, 310, 340}, 4, 17},  // (30 + 10 + 10) / 3, not the last two only
        {{327, 326, 325, 323}, 3, 0},      // -4 / 3 + 0.5 truncates to 0
        {{290, 300, 310, 320}, 1, 10},     // entries at 48, 49, 0 and 1
    };
    for (const auto& row : rows) {
        sot_tracker_t* t = SOT_TrackerInit(h_, box, &img);
        ASSERT_NE(nullptr, t);
        const int32_t n = static_cast<int32_t>(row.xs.size());
        for (int32_t k = 0; k < n; ++k) {
            const int32_t at = (row.newest - (n - 1 - k) + 50) % 50;
            t->hist[at][0] = row.xs[static_cast<size_t>(k)];
            t->hist[at][1] = 240;
        }
        t->hist_newest = row.newest;
        t->hist_oldest = (row.newest - n + 1 + 50) % 50;
        t->hist_count = n;
        sot_result_t r{};
        ASSERT_EQ(1, SOT_TrackerUpdate(h_, t, &img, 0, 0, nullptr, &r));
        EXPECT_EQ(320 + row.dx - 31, r.cx) << row.dx;
        EXPECT_EQ(240 - 31, r.cy) << row.dx;
    }
}

// The history keeps the last 50 centres: after 60 steps the ring is full, its newest entry at
// index 10 and its oldest at 11.
TEST_F(MotSot, theHistoryRingKeepsFiftyCentres) {
    const auto px = blobImage(W, H, 200, 240);
    sot_image_t img{W, H, W, px.data()};
    const int16_t box[4] = {200, 240, 28, 24};
    sot_tracker_t* t = SOT_TrackerInit(h_, box, &img);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(1, t->hist_count);
    const int16_t still[2] = {0, 0};
    for (int32_t f = 0; f < 60; ++f) {
        sot_result_t r{};
        ASSERT_EQ(1, SOT_TrackerUpdate(h_, t, &img, 0, 0, still, &r)) << f;
        ASSERT_EQ(200, r.cx) << f;
        EXPECT_EQ(f < 49 ? f + 2 : 50, t->hist_count) << f;
    }
    EXPECT_EQ(10, t->hist_newest);
    EXPECT_EQ(11, t->hist_oldest);
    EXPECT_EQ(200, t->hist[10][0]);
    EXPECT_EQ(240, t->hist[10][1]);
}

// The scaled frame in which the box measures 28 x 24: its width rounded up to a multiple of 4, its
// height truncated, the centre rounded half up.
TEST_F(MotSot, theScaledFrameByTheBox) {
    make(8);
    const auto px = blobImage(W, H, 320, 240);
    sot_image_t img{W, H, W, px.data()};
    const struct {
        int16_t box[4];
        int32_t ws, hs, cx_s, cy_s;
    } rows[] = {
        {{320, 240, 30, 25}, 600, 460, 299, 230},  // 597.3 -> 600, 460.8 -> 460
        {{321, 241, 56, 48}, 320, 240, 161, 121},  // 160.5 and 120.5 round up
        {{320, 240, 10, 10}, 640, 480, 320, 240},
        {{320, 240, 27, 23}, 640, 480, 320, 240},  // just under the template size on both sides
    };
    for (const auto& r : rows) {
        sot_tracker_t* t = SOT_TrackerInit(h_, r.box, &img);
        ASSERT_NE(nullptr, t) << r.box[2];
        EXPECT_EQ(r.ws, t->ws) << r.box[2];
        EXPECT_EQ(r.hs, t->hs) << r.box[2];
        EXPECT_EQ(r.cx_s, t->cx_s) << r.box[2];
        EXPECT_EQ(r.cy_s, t->cy_s) << r.box[2];
    }
}

// A target whose box lies off the picture is refused though its patch still reaches in; a box
// partly on the picture takes its intensity from the pixels it covers (the mean grey times 64).
TEST_F(MotSot, theTargetBoxMustTouchThePicture) {
    std::vector<uint8_t> px(static_cast<size_t>(W * H), 200);
    for (int32_t y = 0; y < H; ++y) px[static_cast<size_t>(y * W)] = 100;  // the first column
    sot_image_t img{W, H, W, px.data()};
    const int16_t off[4] = {-20, 240, 28, 24};   // box [-33, -5), patch [-51, 13)
    const int16_t edge[4] = {-10, 240, 28, 24};  // box [-23, 5)
    EXPECT_EQ(nullptr, SOT_TrackerInit(h_, off, &img));
    sot_tracker_t* t = SOT_TrackerInit(h_, edge, &img);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ((100 + 4 * 200) * 64 / 5, t->intensity);  // columns 0 to 4
    // The same on the right: a box starting at the frame's width is off it, one a column earlier
    // covers the last column only.
    const int16_t offRight[4] = {W + 14, 240, 28, 24};  // box [640, 668)
    const int16_t lastColumn[4] = {W + 13, 240, 28, 24};
    EXPECT_EQ(nullptr, SOT_TrackerInit(h_, offRight, &img));
    t = SOT_TrackerInit(h_, lastColumn, &img);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(200 * 64, t->intensity);
}

// A pool too small for the tracker's records makes no tracker.
TEST(MotSotCreate, aPoolTooSmallIsRefused) {
    for (uint32_t shortBy : {32768u, 200000u}) {
        std::vector<uint8_t> mem(ZV_SOT_CalcMem(2) - shortBy);
        MOT_MemPool pool;
        MOT_MemPoolInit(&pool, mem.data(), static_cast<int64_t>(mem.size()));
        sot_create_t c{2, 640, 480, &pool};
        sot_handle_t* h = nullptr;
        EXPECT_EQ(-1, ZV_SOT_Create(&h, &c)) << shortBy;
        EXPECT_EQ(nullptr, h) << shortBy;
    }
}

// A confident step that moves its target off the picture cannot take the patch again to learn:
// it fails; without learning the same step succeeds.
TEST_F(MotSot, aStepThatLeavesThePictureCannotLearn) {
    make(2);
    const std::vector<uint8_t> px(static_cast<size_t>(W * H), 128);
    sot_image_t img{W, H, W, px.data()};
    const int16_t box[4] = {16, 240, 28, 24};  // the flat picture moves it to -15: box [-29, -1)
    const int16_t still[2] = {0, 0};
    for (int32_t update : {1, 0}) {
        sot_tracker_t* t = SOT_TrackerInit(h_, box, &img);
        ASSERT_NE(nullptr, t);
        sot_result_t r{};
        EXPECT_EQ(update ? -10 : 1, SOT_TrackerUpdate(h_, t, &img, 0, update, still, &r)) << update;
    }
}

// A restart over a target retrains it in its own record when asked to keep it, and takes a new
// record otherwise; a restart off the picture fails and leaves the target as it was.
TEST_F(MotSot, aRestartKeepsTheRecordOnlyWhenAsked) {
    const auto px = blobImage(W, H, 200, 240);
    sot_image_t img{W, H, W, px.data()};
    const int16_t box[4] = {200, 240, 28, 24};
    sot_tracker_t* t = nullptr;
    ASSERT_EQ(8, SOT_TrackerReInit(h_, &t, box, &img, 1));  // none yet: a new one
    sot_tracker_t* first = t;
    EXPECT_EQ(1, h_->next_target);
    const int16_t moved[4] = {210, 250, 28, 24};
    EXPECT_EQ(8, SOT_TrackerReInit(h_, &t, moved, &img, 1));
    EXPECT_EQ(first, t);
    EXPECT_EQ(1, h_->next_target);
    EXPECT_EQ(210, t->cx);
    const int16_t outside[4] = {-2000, -2000, 28, 24};
    EXPECT_EQ(-10, SOT_TrackerReInit(h_, &t, outside, &img, 1));
    EXPECT_EQ(first, t);
    EXPECT_EQ(8, SOT_TrackerReInit(h_, &t, box, &img, 0));
    EXPECT_NE(first, t);
    EXPECT_EQ(2, h_->next_target);
}

// A target moving up by 20 pixels is rescaled only on the last step of its countdown.
TEST_F(MotSot, perspectiveRescaleByCountdownAndRise) {
    std::vector<uint8_t> px(static_cast<size_t>(W * H), 128);
    sot_image_t img{W, H, W, px.data()};
    const int16_t box[4] = {320, 240, 56, 48};
    const int16_t still[2] = {0, 0};
    // The countdown is 8 bits: from 0 it runs on from 255.
    struct Case {
        int32_t countdown, rise, rc, left;
    } cases[] = {{1, 20, 3, 6}, {3, 20, 1, 2}, {3, 31, 3, 6},   {3, 30, 1, 2},
                 {1, 15, 1, 0}, {1, 16, 3, 6}, {0, 20, 1, 255}, {0, 31, 3, 6}};
    for (const Case& c : cases) {
        sot_tracker_t* t = nullptr;
        ASSERT_EQ(8, SOT_TrackerReInit(h_, &t, box, &img, 0));
        t->countdown = static_cast<uint8_t>(c.countdown);
        // The flat picture moves the target by 31 scaled cells, 62 pixels at this size.
        t->ref_y = 240 - 62 + c.rise;
        sot_result_t r;
        EXPECT_EQ(c.rc, SOT_TrackerUpdate(h_, t, &img, 1, 0, still, &r))
            << c.countdown << "/" << c.rise;
        EXPECT_EQ(c.left, t->countdown) << c.countdown << "/" << c.rise;
        if (c.rc == 3) {
            EXPECT_EQ(6, t->countdown);
            EXPECT_FLOAT_EQ(56.0f * 0.92f, t->box_wf);  // a wide box keeps more of its height
            EXPECT_FLOAT_EQ(48.0f * 0.94f, t->box_hf);
            // The new scaled frame about the centre (258, 178) the step reached.
            ASSERT_EQ(258, r.cx);
            ASSERT_EQ(178, r.cy);
            EXPECT_EQ(52, t->box_w);  // 51.52
            EXPECT_EQ(45, t->box_h);  // 45.12
            EXPECT_EQ(348, t->ws);    // 347.8 rounded, then up to a multiple of 4
            EXPECT_EQ(255, t->hs);    // 255.3
            EXPECT_EQ(140, t->cx_s);  // 140.2 + 0.5 truncated
            EXPECT_EQ(95, t->cy_s);   // 94.7 + 0.5 truncated
            EXPECT_EQ(178, t->ref_y);
        }
        // Every case takes a record of its own.
        if (h_->next_target >= h_->n) make(4);
    }
}

// A rescale keeps the box at least the template size and rounds the new scaled frame to the
// nearest (its width then up to a multiple of 4).
TEST_F(MotSot, aRescaleKeepsTheTemplateSizeAndRoundsTheScaledFrame) {
    std::vector<uint8_t> px(static_cast<size_t>(W * H), 128);
    sot_image_t img{W, H, W, px.data()};
    const int16_t still[2] = {0, 0};
    struct Case {
        int16_t w, h;
        float wf, hf;
        int32_t boxW, boxH, ws, hs;
    } cases[] = {
        {40, 30, 40 * 0.92f, 30 * 0.94f, 37, 28, 488, 409},  // 486.96 and 408.51
        {28, 24, 28.0f, 24.0f, 28, 24, 640, 480},            // 25.76 and 22.56 held at 28 and 24
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        sot_tracker_t* t = nullptr;
        const int16_t box[4] = {320, 240, c.w, c.h};
        ASSERT_EQ(8, SOT_TrackerReInit(h_, &t, box, &img, 0));
        t->countdown = 1;
        t->ref_y = 10000;
        sot_result_t r;
        ASSERT_EQ(3, SOT_TrackerUpdate(h_, t, &img, 1, 0, still, &r));
        EXPECT_FLOAT_EQ(c.wf, t->box_wf);
        EXPECT_FLOAT_EQ(c.hf, t->box_hf);
        EXPECT_EQ(c.boxW, t->box_w);
        EXPECT_EQ(c.boxH, t->box_h);
        EXPECT_EQ(c.ws, t->ws);
        EXPECT_EQ(c.hs, t->hs);
    }
}

// A start leaves the countdown at 6, the reference height at the box centre, one centre in the
// history, and as template the central 28 x 24 of the windowed patch smoothed by a 3 x 3 mean
// (toward zero), its one-cell border 0.
TEST_F(MotSot, aStartSetsItsStateAndASmoothedTemplate) {
    sot_tracker_t* t = nullptr;
    ASSERT_NO_FATAL_FAILURE(startOnCentralBlob(28, 24, &t));
    const std::vector<uint8_t>& px = blob_;
    EXPECT_EQ(6, t->countdown);
    EXPECT_EQ(240, t->ref_y);
    EXPECT_EQ(1, t->hist_count);
    // The scaled frame is the picture itself: patch cell (r, c) is pixel (288 + c, 208 + r).
    auto feature = [&](int32_t r, int32_t c) {
        const int32_t v = px[static_cast<size_t>((208 + r) * W + 288 + c)] - 128;
        return static_cast<int32_t>((int64_t(SOT_HannWindow(r, c)) * v) >> 15);
    };
    int borderZero = 0, interiorMatch = 0;
    for (int32_t r = 0; r < 24; ++r)
        for (int32_t c = 0; c < 28; ++c) {
            const int32_t got = t->T[r * 28 + c];
            if (r == 0 || c == 0 || r == 23 || c == 27) {
                borderZero += got == 0;
                continue;
            }
            int64_t sum = 0;
            for (int32_t dr = -1; dr <= 1; ++dr)
                for (int32_t dc = -1; dc <= 1; ++dc) sum += feature(20 + r + dr, 18 + c + dc);
            interiorMatch += got == static_cast<int32_t>(sum / 9);
        }
    EXPECT_EQ(2 * 28 + 2 * 22, borderZero);
    EXPECT_EQ(22 * 26, interiorMatch);
}

// The first form restarts a target in its own record and learns on every tracking step.
TEST_F(MotSot, theFirstFormRestartsInPlaceAndLearnsWhenTracking) {
    auto px = blobImage(W, H, 200, 240);
    zvivs_pic_v2_t frame = frameOf(px);
    zvivs_pic_t cur = pic(px);
    sot_inout_t it;
    std::memset(&it, 0, sizeof(it));
    it.frame = &frame;
    it.cur_img = &cur;
    it.prev_img = &cur;
    const int16_t box[4] = {200, 240, 28, 24};
    std::memcpy(it.box, box, sizeof(it.box));
    sot_call_t call{1, &it};
    ASSERT_EQ(0, ZV_SOT_Process(h_, &call));
    ASSERT_EQ(0, it.failed);
    sot_tracker_t* const first = it.handle;
    ASSERT_NE(nullptr, first);
    const int32_t taken = h_->next_target;
    ASSERT_EQ(0, ZV_SOT_Process(h_, &call));  // a restart over the target
    EXPECT_EQ(0, it.failed);
    EXPECT_EQ(first, it.handle);
    EXPECT_EQ(taken, h_->next_target);
    // A tracking step on a picture whose target moved and changed its lower half.
    const std::vector<int32_t> A0(reinterpret_cast<const int32_t*>(first->A),
                                  reinterpret_cast<const int32_t*>(first->A) + 2 * 64 * 64);
    px = blobImage(W, H, 204, 240);
    for (int32_t y = 240; y < 254; ++y)
        for (int32_t x = 190; x < 218; x += 2) px[static_cast<size_t>(y * W + x)] = 128;
    cur.buffer_addr1.addr1 = px.data();
    it.mode = 1;
    ASSERT_EQ(0, ZV_SOT_Process(h_, &call));
    ASSERT_EQ(0, it.failed);
    ASSERT_TRUE(it.psr >= 0.0f && it.psr <= 80.0f) << it.psr;
    EXPECT_NE(0, std::memcmp(A0.data(), first->A, A0.size() * sizeof(int32_t)));
    EXPECT_GT(it.res, 0.0f);
}

TEST_F(MotSot, aFailedStartDoesNotUseUpARecord) {
    make(1);
    std::vector<uint8_t> px(static_cast<size_t>(W * H), 128);
    sot_image_t img{W, H, W, px.data()};
    const int16_t outside[4] = {-2000, -2000, 28, 24};
    EXPECT_EQ(nullptr, SOT_TrackerInit(h_, outside, &img));
    const int16_t inside[4] = {320, 240, 28, 24};
    EXPECT_NE(nullptr, SOT_TrackerInit(h_, inside, &img));
    EXPECT_EQ(nullptr, SOT_TrackerInit(h_, inside, &img));  // the one record is held
    sot_tracker_t* none = nullptr;                          // a restart that needs a new record
    EXPECT_EQ(-1, SOT_TrackerReInit(h_, &none, inside, &img, 0));
    EXPECT_EQ(nullptr, none);
    sot_call_t call{1, nullptr};
    EXPECT_EQ(-1, ZV_SOT_Process(nullptr, &call));
    EXPECT_EQ(-1, ZV_SOT_Process_V2(h_, nullptr));
}

// A prior step of 14 template cells or more either way is fast motion (a 28-wide target: one cell
// a pixel).
TEST_F(MotSot, aPriorOfFourteenCellsIsFastMotion) {
    make(8);
    auto px = blobImage(W, H, 200, 240);
    sot_image_t img{W, H, W, px.data()};
    const int16_t box[4] = {200, 240, 28, 24};
    const struct {
        int16_t dx;
        int32_t fast;
    } cases[] = {{13, 0}, {14, 1}, {-13, 0}, {-14, 1}};
    for (const auto& c : cases) {
        sot_tracker_t* t = SOT_TrackerInit(h_, box, &img);
        ASSERT_NE(nullptr, t);
        const int16_t prior[2] = {c.dx, 0};
        sot_result_t r{};
        ASSERT_GE(SOT_TrackerUpdate(h_, t, &img, 0, 0, prior, &r), 1) << c.dx;
        EXPECT_EQ(c.fast, r.fast) << c.dx;
    }
}

// Both call forms mark each item they cannot serve as failed and go on with the next: no
// picture, a box off the picture, an update without a target; the items they serve carry their
// target and results.
TEST_F(MotSot, processMarksTheItemsItCannotServe) {
    make(8);
    auto px = blobImage(W, H, 200, 240);
    zvivs_pic_v2_t frame = frameOf(px);
    zvivs_pic_t pic = MotSot::pic(px);
    const int16_t inside[4] = {200, 240, 28, 24};
    const int16_t outside[4] = {-2000, -2000, 28, 24};
    auto item = [&](int mode, const int16_t* box, bool pictures) {
        sot_inout_t it;
        std::memset(&it, 0, sizeof(it));
        it.frame = &frame;
        it.cur_img = pictures ? &pic : nullptr;
        it.prev_img = pictures ? &pic : nullptr;
        it.mode = mode;
        it.id = 7;
        it.reliable = 1;
        std::memcpy(it.box, box, sizeof(it.box));
        it.result_mode = -1;
        return it;
    };
    for (const bool v2 : {false, true}) {
        SCOPED_TRACE(v2 ? "second form" : "first form");
        std::vector<sot_inout_t> items = {
            item(0, inside, false),  // no picture
            item(0, outside, true),  // a start off the picture
            item(1, inside, true),   // an update without a target
            item(0, inside, true),   // a start
        };
        sot_call_t call{static_cast<int32_t>(items.size()), items.data()};
        ASSERT_EQ(0, v2 ? ZV_SOT_Process_V2(h_, &call) : ZV_SOT_Process(h_, &call));
        for (int k = 0; k < 3; ++k) EXPECT_EQ(1, items[k].failed) << k;
        EXPECT_EQ(nullptr, items[1].handle);
        EXPECT_EQ(0, items[3].failed);
        ASSERT_NE(nullptr, items[3].handle);
        EXPECT_EQ(7, items[3].result_id);
        EXPECT_EQ(v2 ? 1 : 0, items[3].result_mode);
        // The target followed on, and moved off the picture by a start over it.
        sot_inout_t next = item(1, inside, true);
        next.handle = items[3].handle;
        sot_inout_t restart = item(0, outside, true);
        restart.handle = items[3].handle;
        // A step whose prior moves the patch off the picture fails (the second form takes the
        // prior on a start over the target).
        sot_inout_t away = item(v2 ? 0 : 1, inside, true);
        away.handle = items[3].handle;
        away.prior[0] = away.prior[1] = -3000;
        std::vector<sot_inout_t> more = {next, restart, away};
        sot_call_t again{3, more.data()};
        ASSERT_EQ(0, v2 ? ZV_SOT_Process_V2(h_, &again) : ZV_SOT_Process(h_, &again));
        EXPECT_EQ(0, more[0].failed);
        EXPECT_EQ(1, more[0].result_mode);
        EXPECT_NEAR(200, more[0].out_cx, 3);
        EXPECT_NEAR(240, more[0].out_cy, 3);
        // The step's displacement from where the start left the target, and the box it tracks.
        const int32_t startX = v2 ? items[3].out_cx : 200, startY = v2 ? items[3].out_cy : 240;
        EXPECT_EQ(more[0].out_cx - startX, more[0].out_dx);
        EXPECT_EQ(more[0].out_cy - startY, more[0].out_dy);
        EXPECT_EQ(28, more[0].out_w);
        EXPECT_EQ(24, more[0].out_h);
        EXPECT_GT(more[0].psr, 0.0f);
        EXPECT_EQ(1, more[1].failed);
        EXPECT_EQ(1, more[2].failed);
    }
}

// The second form's tracking step learns only for a reliable item and reports the flag it used;
// its start learns in any case and reports 1.
TEST_F(MotSot, theSecondFormLearnsOnlyForReliableItems) {
    make(8);
    auto first = blobImage(W, H, 200, 240);
    auto second = blobImage(W, H, 203, 240);
    for (int32_t y = 240; y < 254; ++y)  // the lower half looks different: a step it trusts
        for (int32_t x = 193; x < 221; x += 2) second[static_cast<size_t>(y * W + x)] = 128;
    zvivs_pic_t a = pic(first), b = pic(second);
    for (int32_t reliable : {0, 1}) {
        sot_inout_t it;
        std::memset(&it, 0, sizeof(it));
        it.cur_img = &a;
        it.prev_img = &a;
        it.mode = 0;
        it.reliable = 0;
        it.box[0] = 200;
        it.box[1] = 240;
        it.box[2] = 28;
        it.box[3] = 24;
        sot_call_t call{1, &it};
        ASSERT_EQ(0, ZV_SOT_Process_V2(h_, &call));
        ASSERT_EQ(0, it.failed);
        EXPECT_EQ(1, it.reliable_used);
        const int32_t startX = it.out_cx;
        const auto* t = it.handle;
        const std::vector<int32_t> A0(reinterpret_cast<const int32_t*>(t->A),
                                      reinterpret_cast<const int32_t*>(t->A) + 2 * 64 * 64);
        it.mode = 1;
        it.reliable = reliable;
        it.cur_img = &b;
        ASSERT_EQ(0, ZV_SOT_Process_V2(h_, &call));
        ASSERT_EQ(0, it.failed);
        EXPECT_EQ(reliable, it.reliable_used);
        EXPECT_NEAR(203, it.out_cx, 2);
        EXPECT_EQ(it.out_cx - startX, it.out_dx);
        EXPECT_NE(0, it.out_dx);
        ASSERT_GE(it.psr, 0.0f);
        ASSERT_LE(it.psr, 80.0f);
        const bool learnt = std::memcmp(A0.data(), t->A, A0.size() * sizeof(int32_t)) != 0;
        EXPECT_EQ(reliable == 1, learnt) << reliable;
    }
}

// The second form's start learns on the current image whatever the item's reliable flag: its
// filter is no longer the one a bare start on the previous image makes.
TEST_F(MotSot, theSecondFormsStartLearnsForAnUnreliableItemToo) {
    make(8);
    auto first = blobImage(W, H, 200, 240);
    auto second = blobImage(W, H, 203, 240);
    for (int32_t y = 240; y < 254; ++y)
        for (int32_t x = 193; x < 221; x += 2) second[static_cast<size_t>(y * W + x)] = 128;
    zvivs_pic_t a = pic(first), b = pic(second);
    const int16_t box[4] = {200, 240, 28, 24};
    const sot_image_t prev{W, H, W, first.data()};
    const sot_tracker_t* bare = SOT_TrackerInit(h_, box, &prev);
    ASSERT_NE(nullptr, bare);
    sot_inout_t it;
    std::memset(&it, 0, sizeof(it));
    it.cur_img = &b;
    it.prev_img = &a;
    it.mode = 0;
    it.reliable = 0;
    std::memcpy(it.box, box, sizeof box);
    sot_call_t call{1, &it};
    ASSERT_EQ(0, ZV_SOT_Process_V2(h_, &call));
    ASSERT_EQ(0, it.failed);
    EXPECT_EQ(1, it.reliable_used);
    EXPECT_EQ(1, it.result_mode);
    ASSERT_GE(it.psr, 0.0f);
    ASSERT_LE(it.psr, 80.0f);
    EXPECT_NE(0, std::memcmp(bare->A, it.handle->A, sizeof(sot_complex_t) * 64 * 64))
        << "the start's step updated the filter";
    EXPECT_NE(0, std::memcmp(bare->T, it.handle->T, sizeof(int32_t) * 28 * 24))
        << "and blended the template";
}

// Each call form reads the pictures its steps name: the first starts on the frame picture; the
// second starts on the previous working image and follows into the current one, where its
// tracking step takes the history's step, not the item's prior; an item of another mode is left
// alone but reports its reliable flag as 1.
TEST_F(MotSot, eachFormReadsThePicturesItsStepsName) {
    make(8);
    auto there = blobImage(W, H, 200, 240);
    auto moved = blobImage(W, H, 204, 240);
    std::vector<uint8_t> flat(static_cast<size_t>(W * H), 128);
    zvivs_pic_t atThere = pic(there), atMoved = pic(moved), blank = pic(flat);
    zvivs_pic_v2_t frame = frameOf(there);
    auto item = [](int32_t mode, const void* f, const zvivs_pic_t* cur, const zvivs_pic_t* prev) {
        sot_inout_t it;
        std::memset(&it, 0, sizeof(it));
        it.frame = f;
        it.cur_img = cur;
        it.prev_img = prev;
        it.mode = mode;
        it.box[0] = 200;
        it.box[1] = 240;
        it.box[2] = 28;
        it.box[3] = 24;
        return it;
    };
    // First form: started on the frame picture (the working image is blank), then followed.
    sot_inout_t first = item(0, &frame, &blank, nullptr);
    sot_call_t call{1, &first};
    ASSERT_EQ(0, ZV_SOT_Process(h_, &call));
    ASSERT_EQ(0, first.failed);
    first.mode = 1;
    first.cur_img = &atThere;
    ASSERT_EQ(0, ZV_SOT_Process(h_, &call));
    ASSERT_EQ(0, first.failed);
    EXPECT_EQ(200, first.out_cx);
    EXPECT_EQ(240, first.out_cy);
    EXPECT_GT(first.psr, 10.0f);
    // Second form: a new start and a start over a target both learn on the previous image and
    // find the target moved in the current one.
    sot_inout_t second = item(0, nullptr, &atMoved, &atThere);
    sot_call_t call2{1, &second};
    for (int32_t round = 0; round < 2; ++round) {
        ASSERT_EQ(0, ZV_SOT_Process_V2(h_, &call2)) << round;
        ASSERT_EQ(0, second.failed) << round;
        ASSERT_NE(nullptr, second.handle) << round;
        EXPECT_EQ(204, second.out_cx) << round;
        EXPECT_EQ(240, second.out_cy) << round;
    }
    // Its tracking step ignores the item's prior, which would take the patch off the picture.
    second.mode = 1;
    second.prior[0] = second.prior[1] = -3000;
    ASSERT_EQ(0, ZV_SOT_Process_V2(h_, &call2));
    EXPECT_EQ(0, second.failed);
    EXPECT_NEAR(204, second.out_cx, 2);
    // Without its previous image the second form serves no item, not even a tracking step.
    second.prior[0] = second.prior[1] = 0;
    second.prev_img = nullptr;
    ASSERT_EQ(0, ZV_SOT_Process_V2(h_, &call2));
    EXPECT_EQ(1, second.failed);
    // Another mode: nothing happens to the item but its reliable flag as used.
    sot_inout_t other = item(2, nullptr, &atMoved, &atThere);
    other.result_mode = -1;
    sot_call_t call3{1, &other};
    ASSERT_EQ(0, ZV_SOT_Process_V2(h_, &call3));
    EXPECT_EQ(1, other.reliable_used);
    EXPECT_EQ(0, other.failed);
    EXPECT_EQ(-1, other.result_mode);
    EXPECT_EQ(nullptr, other.handle);
}

// The patch is filled only inside the scaled frame: the row below its last row and the column
// right of its last column stay 0 though the sampling could still reach the picture's last
// pixels. A picture flat but for its last row and column shows it in the smoothed template.
TEST_F(MotSot, thePatchStopsAtTheScaledFrame) {
    make(2);
    std::vector<uint8_t> px(static_cast<size_t>(W * H), 128);
    for (int32_t x = 0; x < W; ++x) px[static_cast<size_t>((H - 1) * W + x)] = 228;
    for (int32_t y = 0; y < H; ++y) px[static_cast<size_t>(y * W + W - 1)] = 228;
    sot_image_t img{W, H, W, px.data()};
    // One scaled cell a pixel; the template is patch rows 20-43 and columns 18-45.
    const int16_t low[4] = {320, 470, 28, 24};    // the frame's row 480 is patch row 42
    const int16_t right[4] = {630, 240, 28, 24};  // the frame's column 640 is patch column 42
    for (const int16_t* box : {low, right}) {
        sot_tracker_t* t = SOT_TrackerInit(h_, box, &img);
        ASSERT_NE(nullptr, t) << box[0];
        ASSERT_EQ(W, t->ws);
        ASSERT_EQ(H, t->hs);
        std::vector<int64_t> f(64 * 64, 0);
        for (int32_t r = 0; r < 64; ++r)
            for (int32_t c = 0; c < 64; ++c) {
                const int32_t x = box[0] - 32 + c, y = box[1] - 32 + r;
                if (x < 0 || y < 0 || x >= W || y >= H) continue;
                f[static_cast<size_t>(r * 64 + c)] =
                    (int64_t(SOT_HannWindow(r, c)) * (px[static_cast<size_t>(y * W + x)] - 128)) >>
                    15;
            }
        for (int32_t r = 1; r < 23; ++r)
            for (int32_t c = 1; c < 27; ++c) {
                int64_t sum = 0;
                for (int32_t dr = -1; dr <= 1; ++dr)
                    for (int32_t dc = -1; dc <= 1; ++dc)
                        sum += f[static_cast<size_t>((20 + r + dr) * 64 + 18 + c + dc)];
                ASSERT_EQ(sum / 9, t->T[r * 28 + c]) << box[0] << ": " << r << "," << c;
            }
    }
}

// A call serves its count of items and not one more.
TEST_F(MotSot, aCallServesItsCountOfItems) {
    const auto px = blobImage(W, H, 200, 240);
    zvivs_pic_t pic;
    std::memset(&pic, 0, sizeof(pic));
    pic.image_info.width = W;
    pic.image_info.height = H;
    pic.image_info.stride = W;
    pic.buffer_addr1.addr1 = const_cast<uint8_t*>(px.data());
    zvivs_pic_v2_t frame = frameOf(px);
    for (const bool v2 : {false, true}) {
        sot_inout_t items[2];
        std::memset(items, 0, sizeof(items));
        for (sot_inout_t& it : items) {
            it.frame = &frame;
            it.cur_img = &pic;
            it.prev_img = &pic;
            it.id = 9;
            it.box[0] = 200;
            it.box[1] = 240;
            it.box[2] = 28;
            it.box[3] = 24;
        }
        sot_call_t call{1, items};
        ASSERT_EQ(0, v2 ? ZV_SOT_Process_V2(h_, &call) : ZV_SOT_Process(h_, &call));
        EXPECT_NE(nullptr, items[0].handle) << v2;
        EXPECT_EQ(nullptr, items[1].handle) << v2;
        EXPECT_EQ(0, items[1].result_id) << v2;
    }
}

TEST(MotSotInput, boxesDoubleNarrowTracksAndClampWithoutResize) {
    mot_tracker_t t;
    std::memset(&t, 0, sizeof(t));
    struct Case {
        int16_t w, h;
        int16_t ew, eh;
    } cases[] = {{400, 40, 58, 53}, {100, 40, 58, 53}, {10, 10, 40, 32}, {24, 20, 48, 40}};
    for (const Case& c : cases) {
        t.box[0] = 500;
        t.box[1] = 300;
        t.box[2] = c.w;
        t.box[3] = c.h;
        int16_t b[4];
        calcSotInputBox(&t, 1920, 1080, false, 1.0f, 1.0f, b);
        EXPECT_EQ(c.ew, b[2]) << c.w;
        EXPECT_EQ(c.eh, b[3]) << c.w;
        EXPECT_EQ(500, b[0]);
        EXPECT_EQ(300, b[1]);
    }
    // Plates of the special kinds keep their size.
    t.plate_type = 128;
    t.box[2] = 400;
    int16_t b[4];
    calcSotInputBox(&t, 1920, 1080, false, 1.0f, 1.0f, b);
    EXPECT_EQ(400, b[2]);
}

}  // namespace
}  // namespace zvmot

namespace mottest {
namespace {

void paintBlob(uint8_t* plane, int W, int H, int cx, int cy) {
    std::memset(plane, 128, static_cast<size_t>(W * H));
    for (int y = cy - 30; y < cy + 30; ++y)
        for (int x = cx - 24; x < cx + 24; ++x) {
            if (x < 0 || y < 0 || x >= W || y >= H) continue;
            plane[y * W + x] =
                static_cast<uint8_t>(((x - cx + 24) / 6 + (y - cy + 30) / 6) % 2 ? 235 : 15);
        }
}

int stateOf(const mot_output_t* out, int id) {
    for (int i = 0; out && i < out->obj_trk_num; ++i)
        if (out->obj_trk[i].major_obj && out->obj_trk[i].major_obj->obj_id == id)
            return out->obj_trk[i].major_obj->state;
    return -1;
}

int firstId(const mot_output_t* out) {
    for (int i = 0; out && i < out->obj_trk_num; ++i)
        if (out->obj_trk[i].major_obj && out->obj_trk[i].major_obj->obj_id < 200000000)
            return out->obj_trk[i].major_obj->obj_id;
    return -1;
}

// The core's single-object tracking model over a textured 1920 x 1080 frame and a track container,
// released whatever a test's end.
class MotSotModel : public ::testing::Test {
protected:
    using mot_enviro_t = zvmot::mot_enviro_t;
    using mot_sot_model_t = zvmot::mot_sot_model_t;
    using mot_trackerlets_t = zvmot::mot_trackerlets_t;
    bool make(uint32_t tracks_cap) {
        using namespace zvmot;
        rec_ = std::make_unique<mottest::CoreRecord>(1u << 25, tracks_cap, tracks_cap);
        rec_->configure("\"EnableSOT\": true");
        static const uint8_t kPlatform[112] = {112};
        rec_->prm.platform = kPlatform;
        env = ZV_MOT_EnviroCreate(&rec_->prm, 0);
        if (!env) return false;
        m = Model_SOTCreate(env);
        if (!m) return false;
        luma_.resize(1920 * 1080);
        for (size_t i = 0; i < luma_.size(); ++i)
            luma_[i] = static_cast<uint8_t>((i * 7 + i / 1920 * 3) % 251);
        pic = rec_->pic;
        pic.stride = 1920;
        pic.color_space = 12;
        pic.buffer_addr1.addr1 = luma_.data();
        if (Model_SOTImage(m, &pic) != 0) return false;
        tracks = ZV_MOT_TrackerletsCreate(env);
        return tracks != nullptr;
    }
    void TearDown() override {
        using namespace zvmot;
        if (tracks) {
            MOT_FOR_EACH_TRACK(tracks, t) t->merge_info = nullptr;
            ZV_MOT_TrackerletsRelease(&tracks);
        }
        if (m) {
            EXPECT_EQ(0, Model_SOTRelease(&m));
        }
        if (env) ZV_MOT_EnviroRelease(env);
    }
    std::unique_ptr<mottest::CoreRecord> rec_;
    std::vector<uint8_t> luma_;
    mot_enviro_t* env = nullptr;
    mot_sot_model_t* m = nullptr;
    mot_trackerlets_t* tracks = nullptr;
    zvivs_pic_v2_t pic{};
};

// The working images of the core's single-object tracking. With scaled frames (the traffic kind
// (3, 6) scales by 4) each frame's luma is scaled into a current image of its own; without, the
// current image takes the frame's plane, and a frame of another size is refused. The previous
// image always has pixels of its own. The model takes its share of the core's block: the items,
// the tracker's memory and 448 bytes.
TEST_F(MotSotModel, workingImagesByTheFrameScale) {
    using namespace zvmot;
    for (const bool resize : {true, false}) {
        SCOPED_TRACE(resize ? "scaled" : "as the frame");
        mottest::CoreRecord rec(1u << 24, 32, 32);
        rec.configure(std::string("\"AlgorithomType\": 3, \"AlgorithmSubType\": 6, ") +
                      "\"EnableSOT\": true, \"EnableImageResize\": " + (resize ? "1" : "0"));
        static const uint8_t kPlatform[112] = {112};
        rec.prm.platform = kPlatform;
        mot_enviro_t* env = ZV_MOT_EnviroCreate(&rec.prm, 0);
        ASSERT_NE(nullptr, env);
        EXPECT_EQ(align64(32u * 120) + align64(ZV_SOT_CalcMem(32)) + 448, Model_SOTCalcMem(env));
        mot_sot_model_t* m = Model_SOTCreate(env);
        ASSERT_NE(nullptr, m);
        const int32_t w = resize ? 480 : 1920, h = resize ? 270 : 1080;
        EXPECT_EQ(w, m->prev_img_pic.image_info.width);
        EXPECT_EQ(h, m->prev_img_pic.image_info.height);
        EXPECT_NE(nullptr, m->prev_img_pic.buffer_addr1.addr1);
        EXPECT_EQ(resize, m->cur_img_pic.buffer_addr1.addr1 != nullptr);
        std::vector<uint8_t> luma(1920 * 1080, 40);
        for (int y = 0; y < 1080; ++y) std::memset(luma.data() + y * 1920 + 960, 200, 960);
        zvivs_pic_v2_t pic = rec.pic;
        pic.stride = 1920;
        pic.color_space = 12;
        pic.index = 17;
        pic.buffer_addr1.addr1 = luma.data();
        ASSERT_EQ(0, Model_SOTImage(m, &pic));
        EXPECT_GT(0, Model_SOTImage(nullptr, &pic));
        EXPECT_GT(0, Model_SOTImage(m, nullptr));
        EXPECT_EQ(17, m->cur_img_pic.image_info.index);
        const auto* cur = static_cast<const uint8_t*>(m->cur_img_pic.buffer_addr1.addr1);
        ASSERT_NE(nullptr, cur);
        if (resize) {
            EXPECT_NE(luma.data(), cur);
            const int32_t stride = m->cur_img_pic.image_info.stride;
            EXPECT_EQ(40, cur[100 * stride + 10]);
            EXPECT_EQ(200, cur[100 * stride + 470]);
        } else {
            EXPECT_EQ(luma.data(), cur);
        }
        // Tracking on the previous image: the step keeps the current image's pixels, row by
        // row, as the next frame's previous image, also when it tracks nothing.
        env->switch_sot_prev_img = 1;
        mot_trackerlets_t* tracks = ZV_MOT_TrackerletsCreate(env);
        ASSERT_NE(nullptr, tracks);
        EXPECT_EQ(0, MOT_SOTProcess(m, &pic, tracks));
        const auto* prev = static_cast<const uint8_t*>(m->prev_img_pic.buffer_addr1.addr1);
        const int32_t cs = m->cur_img_pic.image_info.stride, ps = m->prev_img_pic.image_info.stride;
        for (const int32_t row : {0, 100, h - 1})
            for (const int32_t col : {10, w - 10})
                EXPECT_EQ(cur[row * cs + col], prev[row * ps + col]) << row << "," << col;
        EXPECT_EQ(17, m->prev_index);
        ZV_MOT_TrackerletsRelease(&tracks);
        env->switch_sot_prev_img = 0;
        if (!resize) {
            pic.width = 1280;
            EXPECT_EQ(MOT_RET_INVALID_ENVIRO, Model_SOTImage(m, &pic));
        }
        EXPECT_EQ(0, Model_SOTRelease(&m));
        EXPECT_EQ(nullptr, m);
        ZV_MOT_EnviroRelease(env);
    }
}

// The core's selection for the correlation tracker: at most `max_sot_num` tracks a frame, in list
// order; each with its short velocity clamped to 120 across and 200 down as the prior, and the
// filter updated while the track is young (fewer than 11 frames), its last peak ratio was not
// above 30 or it went 5 frames without an update. A first start gives the track the tracker's
// starting measures.
TEST_F(MotSotModel, theTracksTakenAndWhatTheyCarry) {
    using namespace zvmot;
    ASSERT_TRUE(make(40));
    ASSERT_EQ(20, env->max_sot_num);
    std::vector<mot_tracker_t*> ts;
    for (int k = 0; k < 30; ++k) {
        mot_tracker_t* t = Trackerlets_Acquire(tracks);
        ASSERT_NE(nullptr, t);
        t->type = 6;
        t->state = 4;
        t->is_reliable = 1;
        t->matched = 1;
        t->track_id = 100 + k;
        const int16_t box[4] = {int16_t(150 + (k % 10) * 160), int16_t(200 + (k / 10) * 300), 40,
                                40};
        std::memcpy(t->box, box, sizeof(box));
        t->activeTrackFrmNum = 11;
        t->sot_prev_psr = 40.0f;
        ts.push_back(t);
    }
    const struct {
        int16_t vx, vy;
        int16_t active, noupdate;
        float psr;
        int16_t px, py;
        int32_t reliable;
    } rows[] = {
        {150, 250, 11, 0, 40.0f, 120, 200, 0}, {-150, -250, 11, 0, 40.0f, -120, -200, 0},
        {119, 199, 10, 0, 40.0f, 119, 199, 1}, {0, 0, 11, 4, 40.0f, 0, 0, 0},
        {0, 0, 11, 5, 40.0f, 0, 0, 1},         {0, 0, 11, 0, 30.0f, 0, 0, 1},
    };
    for (size_t k = 0; k < sizeof(rows) / sizeof(rows[0]); ++k) {
        mot_tracker_t* t = ts[k];
        t->vel_short_x = rows[k].vx;
        t->vel_short_y = rows[k].vy;
        t->activeTrackFrmNum = rows[k].active;
        t->sot_noupdate = rows[k].noupdate;
        t->sot_prev_psr = rows[k].psr;
    }
    ASSERT_EQ(0, MOT_SOTProcess(m, &pic, tracks));
    for (size_t k = 0; k < sizeof(rows) / sizeof(rows[0]); ++k) {
        SCOPED_TRACE(k);
        const sot_inout_t& it = m->items[k];
        EXPECT_EQ(ts[k], it.track);
        EXPECT_EQ(rows[k].px, it.prior[0]);
        EXPECT_EQ(rows[k].py, it.prior[1]);
        EXPECT_EQ(rows[k].reliable, it.reliable);
    }
    for (int k = 0; k < 30; ++k) {
        SCOPED_TRACE(k);
        mot_tracker_t* t = ts[static_cast<size_t>(k)];
        EXPECT_EQ(k < 20, t->sot_handle != nullptr);
        if (k >= 20) continue;
        EXPECT_EQ(0, m->items[k].failed);
        EXPECT_FLOAT_EQ(500.0f, t->sot_prev_psr);
        EXPECT_FLOAT_EQ(0.5f, t->sot_intensity);
        EXPECT_EQ(0, std::memcmp(m->items[k].box, t->sot_box, sizeof(t->sot_box)));
    }
}

// A face or plate followed by the correlation tracker counts its followed frames (a plate whose
// merge record is paired stops counting at 50); a plate's lost count grows by two; the mark of
// being in the detection region follows the region: a marked track above its lower line leaves
// it, an unmarked one between its lines enters it, other values stay.
TEST_F(MotSotModel, aPairedPlateCountsItsFollowedFramesUpTo50) {
    using namespace zvmot;
    ASSERT_TRUE(make(8));
    const struct {
        int32_t type;
        bool paired;
        uint16_t before, after;
        int32_t region, regionAfter;
    } rows[] = {{13, true, 50, 50, 1, 0},
                {13, true, 49, 50, 0, 1},
                {13, false, 50, 51, 2, 2},
                {6, true, 50, 51, 1, 0}};
    env->its.reg_top = 400;  // every track's centre row, 500, lies between the lines
    env->its.reg_bottom = 600;
    const size_t n = sizeof(rows) / sizeof(rows[0]);
    mot_merge_info_t merges[n];
    std::memset(merges, 0, sizeof(merges));
    std::vector<mot_tracker_t*> ts;
    for (size_t k = 0; k < n; ++k) {
        mot_tracker_t* t = Trackerlets_Acquire(tracks);
        ASSERT_NE(nullptr, t);
        t->type = rows[k].type;
        t->state = 4;
        t->is_reliable = 1;
        t->matched = 1;
        t->track_id = static_cast<int32_t>(10 + k);
        const int16_t box[4] = {int16_t(300 + 400 * k), 500, 60, 40};
        std::memcpy(t->box, box, sizeof(box));
        merges[k].paired = rows[k].paired;
        t->merge_info = &merges[k];
        ts.push_back(t);
    }
    ASSERT_EQ(0, MOT_SOTProcess(m, &pic, tracks));  // started on their boxes
    for (size_t k = 0; k < n; ++k) {
        ASSERT_NE(nullptr, ts[k]->sot_handle) << k;
        ts[k]->matched = 0;
        ts[k]->moss_pro_num = rows[k].before;
        ts[k]->in_det_region = rows[k].region;
        ts[k]->m_lost_frame_num = 3;
    }
    ASSERT_EQ(0, MOT_SOTProcess(m, &pic, tracks));  // followed on the same picture
    for (size_t k = 0; k < n; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(MOT_STATE_SOT, ts[k]->state) << ts[k]->sot_psr;
        EXPECT_EQ(rows[k].after, ts[k]->moss_pro_num);
        EXPECT_EQ(rows[k].regionAfter, ts[k]->in_det_region);
        EXPECT_EQ(rows[k].type == 13 ? 5 : 3, ts[k]->m_lost_frame_num);
        ts[k]->merge_info = nullptr;
    }
}

// Which faces and plates the correlation tracker takes, and how. Started on the current frame (V1):
// a matched track is started on its box, an unmatched one with a target followed; lost, deleted or
// unconfirmed tracks, tracks the status word marks lost and other types are left out. Started on
// the previous frame (V2): only unmatched tracks, started in their first lost frame and followed
// afterwards.
TEST_F(MotSotModel, whichTracksTheCorrelationTrackerTakes) {
    using namespace zvmot;
    ASSERT_TRUE(make(16));
    const auto taken = [&](const mot_tracker_t* t) {
        for (int32_t k = 0; k < m->max_sot_num; ++k)
            if (m->items[k].track == t) return m->items[k].mode;
        return -1;
    };
    const auto make = [&](int32_t type, int16_t x) {
        mot_tracker_t* t = Trackerlets_Acquire(tracks);
        EXPECT_NE(nullptr, t);
        t->type = type;
        t->state = 4;
        t->is_reliable = 1;
        t->matched = 1;
        const int16_t box[4] = {x, 500, 60, 40};
        std::memcpy(t->box, box, sizeof(box));
        return t;
    };
    mot_tracker_t* face = make(6, 200);
    mot_tracker_t* plate = make(13, 400);
    mot_tracker_t* lost = make(6, 600);
    lost->state = MOT_STATE_LOST;
    mot_tracker_t* unsure = make(6, 800);
    unsure->is_reliable = 0;
    mot_tracker_t* marked = make(6, 1000);
    marked->obj_state = 16;
    mot_tracker_t* car = make(2, 1200);
    ASSERT_EQ(0, MOT_SOTProcess(m, &pic, tracks));
    EXPECT_EQ(0, taken(face));
    EXPECT_EQ(0, taken(plate));
    EXPECT_EQ(-1, taken(lost));
    EXPECT_EQ(-1, taken(unsure));
    EXPECT_EQ(-1, taken(marked));
    EXPECT_EQ(-1, taken(car));
    ASSERT_NE(nullptr, face->sot_handle);
    ASSERT_NE(nullptr, plate->sot_handle);
    face->state = plate->state = 4;

    // V1 follows an unmatched track with a target.
    face->matched = 0;
    ASSERT_EQ(0, MOT_SOTProcess(m, &pic, tracks));
    EXPECT_EQ(1, taken(face));
    EXPECT_EQ(0, taken(plate));

    // V2: a matched track is left out; an unmatched one is started in its first lost frame (also
    // with a target) and followed after it.
    env->switch_sot_prev_img = 1;
    face->state = plate->state = 4;
    face->matched = 0;
    face->lostFrmNum = 1;
    plate->matched = 1;
    mot_tracker_t* fresh = make(6, 1400);
    fresh->matched = 0;
    ASSERT_EQ(0, MOT_SOTProcess(m, &pic, tracks));
    EXPECT_EQ(0, taken(face));
    EXPECT_EQ(-1, taken(plate));
    EXPECT_EQ(0, taken(fresh));
    face->state = 4;
    face->lostFrmNum = 2;
    ASSERT_EQ(0, MOT_SOTProcess(m, &pic, tracks));
    EXPECT_EQ(1, taken(face));
    env->switch_sot_prev_img = 0;
}

// A face whose detections stop: with the correlation tracker it is carried on (output state 2),
// without it the track is lost (3); on a flat picture near the border it is deleted.
TEST(MotSotCore, facesAreCarriedThroughMissedDetections) {
    for (int sot : {1, 0}) {
        Tracker::Options o;
        o.luma = true;
        o.extra_json = sot ? "\"EnableSOT\": true" : "\"EnableSOT\": false";
        Tracker t(o);
        ASSERT_TRUE(t.ok()) << t.createResult();
        int cx = 900;
        const int cy = 500;
        mot_output_t* out = nullptr;
        for (int f = 0; f < 6; ++f, cx += 2) {
            paintBlob(t.plane(), 1920, 1080, cx, cy);
            std::vector<Det> d{
                {{float(cx - 24), float(cy - 30), float(cx + 24), float(cy + 30)}, 0.9f, 1, 6, 0}};
            ASSERT_EQ(0, t.process(d, &out));
        }
        const int id = firstId(out);
        ASSERT_GT(id, 0);
        paintBlob(t.plane(), 1920, 1080, cx, cy);
        ASSERT_EQ(0, t.process({}, &out));
        EXPECT_EQ(sot ? 2 : 3, stateOf(out, id)) << "sot " << sot;
    }
}

// A face the detector stops seeing: while its picture is still there the correlation filter keeps
// it (output state 2) for `max_sot_frame_num` (12) frames, then it is lost; a face whose picture
// is gone is lost at once inside the picture's inner frame and ends at its border.
TEST(MotSotCore, aMissedFaceIsHeldLostOrEndedByTheFilter) {
    const struct {
        const char* what;
        int cx;
        bool stays;
        int held, after;  // frames in output state 2, then the output state
    } cases[] = {
        {"the face stays", 900, true, 12, 3},
        {"the face is gone inside", 900, false, 0, 3},
        // The flat picture moves the filter's answer some 60 pixels left: still inside the inner
        // frame (from 240).
        {"the face is gone near the inner frame", 350, false, 0, 3},
        {"the face is gone at the border", 200, false, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tracker::Options o;
        o.luma = true;
        o.extra_json = "\"EnableSOT\": true";
        Tracker t(o);
        ASSERT_TRUE(t.ok()) << t.createResult();
        const int cy = 500;
        mot_output_t* out = nullptr;
        for (int f = 0; f < 6; ++f) {
            paintBlob(t.plane(), 1920, 1080, c.cx, cy);
            std::vector<Det> d{
                {{float(c.cx - 24), float(cy - 30), float(c.cx + 24), float(cy + 30)},
                 0.9f,
                 1,
                 6,
                 0}};
            ASSERT_EQ(0, t.process(d, &out));
        }
        const int id = firstId(out);
        ASSERT_GT(id, 0);
        if (!c.stays) std::memset(t.plane(), 128, 1920 * 1080);
        int held = 0, state = 2;
        for (int f = 0; f < 30 && state == 2; ++f) {
            ASSERT_EQ(0, t.process({}, &out));
            state = stateOf(out, id);
            if (state == 2) ++held;
        }
        EXPECT_EQ(c.held, held);
        EXPECT_EQ(c.after, state);
    }
}

}  // namespace
}  // namespace mottest
