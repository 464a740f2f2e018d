// The GMM2 method. The IVE unit's own GMM2 body is not part of this build, so the tests give the
// IVE kind the running-Gaussian body of gmm2_test_double.h, recording what each call was handed;
// every other operator of the method runs on the portable kernels.
#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <mutex>
#include <random>
#include <string>

#include "plugins/ivs/motion/test/gmm2_test_double.h"
#include "plugins/ivs/motion/test/motion_test_util.h"

namespace kvmotion::test {
namespace {

struct Call {
    uint16_t glb_life;
    uint32_t life_mode;
    uint16_t freq_redu;
    uint16_t factor_at_probe;
    zvivs_alg_utils_gmm2_ive_param_tag ctrl;
};

std::mutex g_callsLock;
std::vector<Call> g_calls;
int g_probeX = 0, g_probeY = 0;

int standInGmm2(IAlgUtils*, zvop_matrix_t* src, zvop_matrix_t* factor, uint32_t num,
                zvop_matrix_t* fg, zvop_matrix_t* bg, zvop_matrix_t*, zvop_buffer_t* model,
                const zvivs_alg_utils_gmm2_ive_param_tag* ctrl) {
    for (uint32_t i = 0; i < num; ++i) {
        ZVOP_Matrix_Read(factor[i]);
        {
            std::lock_guard<std::mutex> g(g_callsLock);
            const uint16_t f =
                static_cast<const uint16_t*>(ZVOP_Matrix_Ptr(factor[i], g_probeY, 0))[g_probeX];
            g_calls.push_back({ctrl->glb_life_update_factor, ctrl->life_update_factor_mode,
                               ctrl->freq_redu_factor, f, *ctrl});
        }
        runningGaussianGmm2(src[i], fg[i], bg[i], model[i], ctrl);
    }
    return 0;
}

class MdGmm2 : public testing::Test {
protected:
    void SetUp() override {
        std::lock_guard<std::mutex> g(g_callsLock);
        g_calls.clear();
        g_probeX = g_probeY = 0;
    }

    // A textured ground: the edge foreground compares gradients against their picture mean.
    static void texture(Frame& f, int bright = 0) {
        std::mt19937 rng(7);
        for (int y = 0; y < f.height(); ++y)
            for (int x = 0; x < f.width(); ++x)
                f.at(x, y) = static_cast<uint8_t>(40 + (rng() % 40) + bright);
    }
    std::vector<Call> calls() {
        std::lock_guard<std::mutex> g(g_callsLock);
        return g_calls;
    }

    // The blinking-patch scenes share one set-up: a 192x144 run over the textured ground, and the
    // same ground with a bright 20-pixel patch at (40, 40) for the lit frames.
    static void startBlinkScene(MdRunner& md, Frame& plain, Frame& lit) {
        ASSERT_EQ(md.create(ZVIVS_MD_ALG_GMM2_IVE, 192, 144), 0);
        texture(plain);
        texture(lit);
        lit.draw({40, 40, 20, 230});
    }
    // The lighting-change scenes share one run: five frames of the textured ground, then two of
    // the whole picture `step` (40) brighter, with the factors probed at (50, 60).
    static void runLightingChange(MdRunner& md, Frame& f, int step = 40) {
        ASSERT_EQ(md.create(ZVIVS_MD_ALG_GMM2_IVE, 160, 120), 0);
        g_probeX = 50;
        g_probeY = 60;
        texture(f);
        for (int i = 0; i < 5; ++i) ASSERT_EQ(md.process(f), 0);
        texture(f, step);
        ASSERT_EQ(md.process(f), 0);
        ASSERT_EQ(md.process(f), 0);
    }
    // The foreground pixels inside a patch of the given side, 4 pixels in from its border, so that
    // the edge foreground at the border does not count.
    static int onInside(const MdRunner& md, int x0, int y0, int side) {
        int n = 0;
        for (int y = y0 + 4; y < y0 + side - 4; ++y)
            for (int x = x0 + 4; x < x0 + side - 4; ++x) n += md.fg()[y * 192 + x] == 255;
        return n;
    }

    ScopedGmm2Body m_body{&standInGmm2};
    ScopedEnv m_noType{"BALG_MD_ALG_TYPE", nullptr};
};

TEST_F(MdGmm2, MovingSquareGivesABinaryForegroundAndRectangles) {
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_GMM2_IVE, 320, 240), 0);
    ASSERT_EQ(md.desc().width, 192);
    ASSERT_EQ(md.desc().height, 144);
    Frame f(320, 240);
    texture(f);
    ASSERT_EQ(md.process(f), 0);
    EXPECT_EQ(md.out().md_det_num, 0);  // the first frame gives no rectangles
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(md.process(f), 0);
    }
    EXPECT_EQ(md.out().md_det_num, 0) << "still texture";
    int found = 0;
    for (int i = 0; i < 25; ++i) {
        Square s{40 + 6 * i, 90, 30, 230};
        texture(f);
        f.draw(s);
        ASSERT_EQ(md.process(f), 0);
        for (uint8_t v : md.fg()) ASSERT_TRUE(v == 0 || v == 255);
        if (hasRectAround(md.out().md_det, md.out().md_det_num, s, 10)) ++found;
        ASSERT_LE(md.out().md_det_num, md.rectCapacity());
    }
    EXPECT_GE(found, 20);
    EXPECT_EQ(md.out().bg_pic->width, 192);
    EXPECT_EQ(md.out().fg_pic->stride, 192);
}

TEST_F(MdGmm2, LearningScheduleAndRebuild) {
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_GMM2_IVE, 100, 80), 0);  // stride 112, not the width
    Frame f(200, 160);
    texture(f);
    for (int i = 0; i < 101; ++i) ASSERT_EQ(md.process(f), 0);
    std::vector<Call> c = calls();
    ASSERT_EQ(c.size(), 101u);
    EXPECT_EQ(c[0].glb_life, 65535);
    EXPECT_EQ(c[1].glb_life, 32767);
    EXPECT_EQ(c[2].glb_life, 21845);
    EXPECT_EQ(c[98].glb_life, 65535 / 99);
    EXPECT_EQ(c[99].glb_life, 65535 / 99) << "frame 100 keeps the factor of frame 99";
    EXPECT_EQ(c[100].life_mode, 1u);
    // The rest of the engine's control as set at create.
    const zvivs_alg_utils_gmm2_ive_param_tag& g = c[0].ctrl;
    EXPECT_EQ(
        std::vector<uint32_t>({g.sns_factor_mode, g.life_update_factor_mode, g.life_thr,
                               g.freq_init_val, g.freq_redu_factor, g.freq_add_factor, g.freq_thr,
                               g.var_rate, g.max_var, g.min_var, g.glb_sns_factor, g.model_num}),
        std::vector<uint32_t>({0, 1, 5000, 20000, 0xFF70, 0xFF, 12000, 10, 160, 48, 8, 3}));
    EXPECT_EQ(c[0].factor_at_probe, 8 | (20 << 8));
    ASSERT_EQ(ZVIVS_ALG_MOTDECT_Control(md.handle(), ZVIVS_MD_CMD_REBUILD_BG, nullptr), 0);
    ASSERT_EQ(md.process(f), 0);
    c = calls();
    EXPECT_EQ(c.back().glb_life, 65535);
    // The copy into the caller's pictures keeps the width as the row length.
    EXPECT_EQ(md.out().fg_pic->stride, 100);
}

TEST_F(MdGmm2, GlobalLightingChangeRaisesTheFactors) {
    MdRunner md;
    Frame f(160, 120);
    ASSERT_NO_FATAL_FAILURE(runLightingChange(md, f));
    const std::vector<Call> c = calls();
    ASSERT_GE(c.size(), 7u);
    EXPECT_EQ(c[4].factor_at_probe, 8 | (20 << 8));
    EXPECT_EQ(c[6].factor_at_probe, 50 | (200 << 8));
}

// A pixel changes when its difference is above 10: the whole picture 10 brighter is no lighting
// change, 11 brighter is.
TEST_F(MdGmm2, ALightingChangeNeedsADifferenceAbove10) {
    for (int step : {10, 11}) {
        SCOPED_TRACE(step);
        SetUp();
        MdRunner md;
        Frame f(160, 120);
        ASSERT_NO_FATAL_FAILURE(runLightingChange(md, f, step));
        const std::vector<Call> c = calls();
        ASSERT_GE(c.size(), 7u);
        EXPECT_EQ(c[6].factor_at_probe == (50 | (200 << 8)), step == 11);
    }
}

// A region that stays foreground while its gradient stops changing gets the steady factors.
TEST_F(MdGmm2, StillForegroundRegionGetsTheSteadyFactors) {
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_GMM2_IVE, 192, 144), 0);
    g_probeX = 60;
    g_probeY = 50;
    Frame f(192, 144);
    texture(f);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(md.process(f), 0);
    f.draw({50, 40, 24, 230});  // appears, then stands still
    for (int i = 0; i < 3; ++i) ASSERT_EQ(md.process(f), 0);
    const std::vector<Call> c = calls();
    ASSERT_EQ(c.size(), 8u);
    EXPECT_EQ(c[5].factor_at_probe, 8 | (20 << 8));
    EXPECT_EQ(c[7].factor_at_probe, 16 | (200 << 8));
    // The patch goes: the factors fall back by 1 and 2 a frame to their floors 8 and 20.
    Frame g(192, 144);
    texture(g);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(md.process(g), 0);
    const std::vector<Call> after = calls();
    ASSERT_EQ(after.size(), 108u);
    EXPECT_EQ(after.back().factor_at_probe, 8 | (20 << 8));
}

// A patch that blinks every frame (lit on the odd frames) is foreground up to frame 400; from frame
// 401 on its disturbance count (5 a change) keeps it out, while a patch that arrives and stays is
// still seen.
TEST_F(MdGmm2, BlinkingForegroundIsRemovedAfterFrame400) {
    MdRunner md;
    Frame plain(192, 144), lit(192, 144);
    ASSERT_NO_FATAL_FAILURE(startBlinkScene(md, plain, lit));
    auto shareIn = [&](int x0, int y0, int side) {
        return static_cast<double>(onInside(md, x0, y0, side)) / ((side - 8) * (side - 8));
    };
    for (int n = 1; n <= 420; ++n) {
        const bool on = n > 1 && n % 2 == 1;  // lit on odd frames, from the third
        ASSERT_EQ(md.process(on ? lit : plain), 0);
        if (on && (n == 101 || n == 399)) {
            EXPECT_GT(shareIn(40, 40, 20), 0.9) << "frame " << n;
        }
        if (on && n > 400) {
            EXPECT_EQ(shareIn(40, 40, 20), 0.0) << "frame " << n;
        }
    }
    lit.draw({120, 80, 20, 230});
    for (int n = 0; n < 3; ++n) ASSERT_EQ(md.process(lit), 0);
    EXPECT_GT(shareIn(120, 80, 20), 0.9);
}

TEST_F(MdGmm2, RectangleCountStaysWithinTheCapacity) {
    for (int32_t cap : {2, 4}) {
        MdRunner md;
        ASSERT_EQ(md.create(ZVIVS_MD_ALG_GMM2_IVE, 192, 144, makeScene(), cap), 0);
        Frame f(192, 144);
        texture(f);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(md.process(f), 0);
        for (int i = 0; i < 6; ++i) {
            texture(f);
            for (int k = 0; k < 6; ++k) f.draw({10 + 28 * k, 20 + 10 * i, 14, 250});
            ASSERT_EQ(md.process(f), 0) << cap << " frame " << i;
            if (i >= 2) {
                ASSERT_EQ(md.out().md_det_num, cap) << "frame " << i;
            }
        }
    }
}

// An engine whose foreground is a given set of boxes and whose background is either the picture
// itself (no edge foreground then) or one flat value; it keeps the factors it was handed.
struct Box {
    int x, y, w, h;
};
struct Gmm2Script {
    std::vector<Box> fg;
    int bg = -1;  // -1: the background is the picture
    std::vector<uint16_t> factors;
    int cols = 0;
};
Gmm2Script g_script;

int scriptedGmm2(IAlgUtils*, zvop_matrix_t* src, zvop_matrix_t* factor, uint32_t num,
                 zvop_matrix_t* fg, zvop_matrix_t* bg, zvop_matrix_t*, zvop_buffer_t*,
                 const zvivs_alg_utils_gmm2_ive_param_tag*) {
    for (uint32_t i = 0; i < num; ++i) {
        const int rows = ZVOP_Matrix_Rows(src[i]), cols = ZVOP_Matrix_Cols(src[i]);
        ZVOP_Matrix_Read(src[i]);
        ZVOP_Matrix_Read(factor[i]);
        ZVOP_Matrix_Write(fg[i]);
        ZVOP_Matrix_Write(bg[i]);
        std::lock_guard<std::mutex> g(g_callsLock);
        g_script.cols = cols;
        g_script.factors.assign(static_cast<size_t>(rows) * cols, 0);
        for (int y = 0; y < rows; ++y) {
            const auto* s = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr(src[i], y, 0));
            const auto* fa = static_cast<const uint16_t*>(ZVOP_Matrix_Ptr(factor[i], y, 0));
            auto* f = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(fg[i], y, 0));
            auto* b = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(bg[i], y, 0));
            for (int x = 0; x < cols; ++x) {
                bool on = false;
                for (const Box& r : g_script.fg)
                    on = on || (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h);
                f[x] = on ? 255 : 0;
                b[x] = g_script.bg < 0 ? s[x] : static_cast<uint8_t>(g_script.bg);
                g_script.factors[static_cast<size_t>(y) * cols + x] = fa[x];
            }
        }
    }
    return 0;
}

class MdGmm2Scripted : public MdGmm2 {
protected:
    void SetUp() override {
        MdGmm2::SetUp();
        std::lock_guard<std::mutex> g(g_callsLock);
        g_script = Gmm2Script{};
    }
    void TearDown() override {
        std::lock_guard<std::mutex> g(g_callsLock);
        g_script = Gmm2Script{};
    }
    static uint16_t factorAt(int x, int y) {
        std::lock_guard<std::mutex> g(g_callsLock);
        return g_script.factors.at(static_cast<size_t>(y) * g_script.cols + x);
    }
    // The banded-region cases share one run: the region (40, 40, 20, 10 unless given) over a flat
    // picture for two frames, then two frames with the given rows brightened across the whole
    // picture; the factor is the one at (45, 41) after them.
    static void factorAfterBands(std::initializer_list<int> rows, uint16_t& factor,
                                 Box region = {40, 40, 20, 10}) {
        {
            std::lock_guard<std::mutex> g(g_callsLock);
            g_script.fg = {region};
        }
        MdRunner md;
        ASSERT_EQ(md.create(ZVIVS_MD_ALG_GMM2_IVE, 192, 144), 0);
        Frame f(192, 144, 100);
        for (int i = 0; i < 2; ++i) ASSERT_EQ(md.process(f), 0);
        for (int y : rows)
            for (int x = 0; x < 192; ++x) f.at(x, y) = 140;
        ASSERT_EQ(md.process(f), 0);
        ASSERT_EQ(md.process(f), 0);
        factor = factorAt(45, 41);
    }
    ScopedGmm2Body m_scripted{&scriptedGmm2};
};

// A still region gets the steady factors when its box (right and bottom exclusive) covers more
// than 9 cells: 2 x 5 does, 3 x 3 does not. Regions of more than 4 pixels become rectangles,
// scaled from the motion picture to the source.
TEST_F(MdGmm2Scripted, RegionBoxesDecideTheFactorsAndTheRectangles) {
    g_script.fg = {{20, 30, 2, 5}, {60, 30, 3, 3}, {100, 30, 2, 2}, {140, 30, 1, 5}};
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_GMM2_IVE, 192, 144), 0);
    Frame f(384, 288);
    texture(f);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(md.process(f), 0);
    EXPECT_EQ(factorAt(20, 30), 16 | (200 << 8));
    EXPECT_EQ(factorAt(21, 33), 16 | (200 << 8));
    EXPECT_EQ(factorAt(60, 30), 8 | (20 << 8)) << "a 3 x 3 box is left to relax";
    EXPECT_EQ(factorAt(30, 30), 8 | (20 << 8));
    std::vector<std::vector<int>> rects;
    for (int i = 0; i < md.out().md_det_num; ++i) {
        const zvivs_md_rect_t& r = md.out().md_det[i];
        rects.push_back({r.x0, r.y0, r.x1, r.y1});
    }
    std::sort(rects.begin(), rects.end());
    EXPECT_EQ(rects, (std::vector<std::vector<int>>{
                         {40, 60, 44, 70}, {120, 60, 126, 66}, {280, 60, 282, 70}}));
}

// The picture as a whole has changed when more than two thirds of its pixels differ by more than
// 10 from the previous one: those pixels, the border columns too, get (50, 200) and the region rule
// waits. Two thirds exactly is not enough: the region rule runs and the changed pixels only relax.
TEST_F(MdGmm2Scripted, GlobalChangeNeedsMoreThanTwoThirdsOfThePixels) {
    const struct {
        int extra;  // changed pixels beyond the top 96 of 144 rows
        uint16_t changed, region;
    } cases[] = {{0, 8 | (20 << 8), 16 | (200 << 8)}, {1, 50 | (200 << 8), 8 | (20 << 8)}};
    for (const auto& c : cases) {
        {
            std::lock_guard<std::mutex> g(g_callsLock);
            g_script.fg.clear();
        }
        MdRunner md;
        ASSERT_EQ(md.create(ZVIVS_MD_ALG_GMM2_IVE, 192, 144), 0);
        Frame f(192, 144);
        texture(f);
        for (int i = 0; i < 2; ++i) ASSERT_EQ(md.process(f), 0);
        {
            std::lock_guard<std::mutex> g(g_callsLock);
            g_script.fg = {{20, 120, 2, 5}};
        }
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 192; ++x) f.at(x, y) += 40;
        for (int x = 0; x < c.extra; ++x) f.at(100 + x, 100) += 40;
        ASSERT_EQ(md.process(f), 0);
        ASSERT_EQ(md.process(f), 0);
        EXPECT_EQ(factorAt(0, 0), c.changed) << c.extra;
        EXPECT_EQ(factorAt(191, 95), c.changed) << c.extra;
        EXPECT_EQ(factorAt(96, 50), c.changed) << c.extra;
        EXPECT_EQ(factorAt(20, 120), c.region) << c.extra;
        EXPECT_EQ(factorAt(150, 130), 8 | (20 << 8)) << c.extra;
    }
}

// A still region keeps the steady factors while fewer than half of its mask pixels see their
// gradient change: a two-row band across the region changes the gradient on rows 42 to 45 (80 of
// its 200 pixels), under half, so the factors are set again; a second band that changes three more
// rows (140 of 200) makes the region move, and its factors only relax.
TEST_F(MdGmm2Scripted, RegionMovesOnceHalfItsMaskPixelsChangeGradient) {
    const struct {
        bool second;  // a second band, rows 48 and 49, changes region rows 47 to 49 as well
        uint16_t factor;
    } cases[] = {{false, 16 | (200 << 8)}, {true, 15 | (198 << 8)}};
    for (const auto& c : cases) {
        uint16_t factor = 0;
        if (c.second) {
            ASSERT_NO_FATAL_FAILURE(factorAfterBands({43, 44, 48, 49}, factor));
        } else {
            ASSERT_NO_FATAL_FAILURE(factorAfterBands({43, 44}, factor));
        }
        EXPECT_EQ(factor, c.factor) << c.second;
    }
}

// After frame 400 a foreground pixel is dropped once its disturbance count is above 80, not at
// 80. A still pixel's count runs 5, 4, ... 0, 5 (a count of 0 counts as a change); on plain frames
// up to 391 it ends at 5, and fifteen changes from frame 392 on bring the lit frame 406 to exactly
// 80: it stays. Two changes later (90, lit) it goes.
TEST_F(MdGmm2, DisturbedPixelGoesOnlyAboveACountOf80) {
    MdRunner md;
    Frame plain(192, 144), lit(192, 144);
    ASSERT_NO_FATAL_FAILURE(startBlinkScene(md, plain, lit));
    auto shareIn = [&]() { return static_cast<double>(onInside(md, 40, 40, 20)) / 144; };
    for (int n = 1; n <= 391; ++n) ASSERT_EQ(md.process(plain), 0);
    for (int n = 392; n <= 406; ++n) ASSERT_EQ(md.process(n % 2 == 0 ? lit : plain), 0);
    EXPECT_GT(shareIn(), 0.9) << "a count of 80 keeps the pixel";
    ASSERT_EQ(md.process(plain), 0);
    ASSERT_EQ(md.process(lit), 0);
    EXPECT_EQ(shareIn(), 0.0) << "a count of 90 drops it";
}

// A still pixel's count reaches 0 before it climbs again (5, 4, ... 1, 0, 5): at frame 396 it is
// 0, so fifteen changes from frame 397 on leave the lit frame 411 at 75 and the pixel stays (a
// count that turned at 1 would be at 81 and drop it).
TEST_F(MdGmm2, DisturbanceCountRunsDownToZero) {
    MdRunner md;
    Frame plain(192, 144), lit(192, 144);
    ASSERT_NO_FATAL_FAILURE(startBlinkScene(md, plain, lit));
    for (int n = 1; n <= 396; ++n) ASSERT_EQ(md.process(plain), 0);
    for (int n = 397; n <= 411; ++n) ASSERT_EQ(md.process(n % 2 == 1 ? lit : plain), 0);
    EXPECT_GT(onInside(md, 40, 40, 20), 130);
}

// A count that climbs to 81 after frame 400 drops the pixel, on the picture's top row and first
// column as well:
// the count is 0 at frame 384, sixteen changes (the last one dark) bring it to 80 at frame 400,
// four dark frames to 76 and the lit frame 405 to 81.
TEST_F(MdGmm2, ACountOf81DropsThePixelOnEveryRow) {
    MdRunner md;
    Frame plain(192, 144), lit(192, 144);
    ASSERT_NO_FATAL_FAILURE(startBlinkScene(md, plain, lit));
    lit.draw({100, 0, 20, 230});
    lit.draw({0, 100, 20, 230});
    for (int n = 1; n <= 384; ++n) ASSERT_EQ(md.process(plain), 0);
    for (int n = 385; n <= 400; ++n) ASSERT_EQ(md.process(n % 2 == 1 ? lit : plain), 0);
    for (int n = 401; n <= 404; ++n) ASSERT_EQ(md.process(plain), 0);
    ASSERT_EQ(md.process(lit), 0);
    int top = 0;
    for (int x = 104; x < 116; ++x) top += md.fg()[x] == 255;
    int left = 0;
    for (int y = 104; y < 116; ++y) left += md.fg()[y * 192] == 255;
    EXPECT_EQ(onInside(md, 40, 40, 20), 0);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(left, 0) << "and on the first column";
}

// The count saturates at 255: a patch blinking until frame 225 holds 255, 175 quiet frames bring
// it to 80 at frame 400, and the change at frame 401 to 85, which drops the pixel (a count held at
// 250 would be at 80 then and keep it).
TEST_F(MdGmm2, DisturbanceCountSaturatesAt255) {
    MdRunner md;
    Frame plain(192, 144), lit(192, 144);
    ASSERT_NO_FATAL_FAILURE(startBlinkScene(md, plain, lit));
    for (int n = 1; n <= 225; ++n) ASSERT_EQ(md.process(n > 1 && n % 2 == 0 ? lit : plain), 0);
    for (int n = 226; n <= 400; ++n) ASSERT_EQ(md.process(plain), 0);
    ASSERT_EQ(md.process(lit), 0);
    EXPECT_EQ(onInside(md, 40, 40, 20), 0);
}

// From frame 401 on, not at 400, the disturbed pixels are dropped: a patch lit on the even frames
// is still seen at frame 400 and gone at 402.
TEST_F(MdGmm2, BlinkingForegroundStaysAtFrame400) {
    MdRunner md;
    Frame plain(192, 144), lit(192, 144);
    ASSERT_NO_FATAL_FAILURE(startBlinkScene(md, plain, lit));
    int seen400 = 0, seen402 = 0;
    for (int n = 1; n <= 402; ++n) {
        ASSERT_EQ(md.process(n > 1 && n % 2 == 0 ? lit : plain), 0);
        const int on = onInside(md, 40, 40, 20);
        if (n == 400) seen400 = on;
        if (n == 402) seen402 = on;
    }
    EXPECT_GT(seen400, 130);
    EXPECT_EQ(seen402, 0);
}

// The edge foreground takes the pixels whose gradient change reaches the mean gradient of the
// whole picture: one step edge at the left border (gradient 100 on two of 192 columns) makes the
// mean 1, so only the edge is added.
TEST_F(MdGmm2Scripted, EdgeForegroundThresholdIsTheMeanOverEveryPixel) {
    g_script.bg = 100;
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_GMM2_IVE, 192, 144), 0);
    Frame f(192, 144, 100);
    for (int y = 0; y < 144; ++y) f.at(0, y) = 0;
    ASSERT_EQ(md.process(f), 0);
    for (uint8_t v : md.fg()) ASSERT_EQ(v, 0) << "no edge foreground on the first frame";
    ASSERT_EQ(md.process(f), 0);
    for (int y = 8; y < 136; ++y) {
        EXPECT_EQ(md.fg()[y * 192 + 1], 255) << y;
        for (int x = 4; x < 192; ++x) ASSERT_EQ(md.fg()[y * 192 + x], 0) << x << "," << y;
    }
}

// The IVE unit's connected components fail with their own code (the unit is picked for the
// operator, so the code comes back as it is).
int failingCcl2(IAlgUtils*, zvop_matrix_t*, uint32_t, zvop_matrix_t*, zvop_buffer_t*,
                const zvivs_alg_utils_ccl2_param_tag*) {
    return -9;
}

// A failing labelling in the factor adjustment fails the frame with its code; the log names the
// labelling, the gradient rule and the adjustment, one line each.
TEST_F(MdGmm2, FailingLabellingInTheFactorAdjustmentIsTheFrameResult) {
    AlgUnitOps ops = *AlgUtils_GetUnitOps(kAccUnitSDIVE);
    ops.CCL2 = &failingCcl2;
    const AlgUnitOps* old = AlgUtils_SetUnitOps(kAccUnitSDIVE, &ops);
    struct Restore {
        const AlgUnitOps* ops;
        ~Restore() { AlgUtils_SetUnitOps(kAccUnitSDIVE, ops); }
    } restore{old};
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_GMM2_IVE, 96, 64), 0);
    Frame f(96, 64);
    texture(f);
    ASSERT_EQ(md.process(f), 0) << "the first frame labels nothing";
    LogCapture log;
    EXPECT_EQ(md.process(f), -9);
    const std::string& text = log.text();
    size_t lines = 0;
    for (size_t at = text.find("return error code:-9"); at != std::string::npos;
         at = text.find("return error code:-9", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u) << text;
    EXPECT_TRUE(log.has("[MD]ZVIVS_ALG_Utils_CCL2(")) << text;
    EXPECT_TRUE(log.has("[MD]g_ChgFactorByGrad(pIVEBGHandle) return error code:-9")) << text;
    EXPECT_TRUE(log.has("[MD]g_AdjustmentFactor(pIVEBGHandle) return error code:-9")) << text;
    EXPECT_LT(text.find("g_ChgFactorByGrad"), text.find("g_AdjustmentFactor")) << text;
}

// The method on its own: a create record without a scene is refused (and what was made so far is
// given back); a frame without its picture is refused before the engine runs.
TEST_F(MdGmm2, MissingSceneOrPictureIsRefused) {
    zvivs_platform_config_t platform = makePlatform();
    zvivs_alg_scene_info_t scene = makeScene();
    zvivs_alg_motion_dect_prm_t prm{};
    prm.platform_config = &platform;
    md_bg_control_t control{};
    control.bg_width = 96;
    control.bg_height = 64;
    control.src_width = 96;
    control.src_height = 64;
    control.max_rect_num = 4;
    control.prm = &prm;
    int64_t size = 0;
    void* unused = nullptr;
    ASSERT_EQ(libive_function_ptr.calc_memory_by_alg(&unused, &size, &control), 0);
    std::vector<uint8_t> block(static_cast<size_t>(size) + 64, 0);
    {
        LogCapture log;
        uint8_t* cursor = block.data();
        void* handle = nullptr;
        EXPECT_EQ(libive_function_ptr.alocate_memory_to_ivs_by_ivs(&handle, &cursor, &control), -2);
        EXPECT_TRUE(log.has("[gmm_ive] scene is null, please check it !!!!\n")) << log.text();
        EXPECT_EQ(handle, nullptr);
    }
    prm.scene = &scene;
    uint8_t* cursor = block.data();
    void* handle = nullptr;
    ASSERT_EQ(libive_function_ptr.alocate_memory_to_ivs_by_ivs(&handle, &cursor, &control), 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_LE(cursor - block.data(), size + 32);
    md_bg_input_t input{};
    zvivs_bg_process_result_t result{};
    {
        LogCapture log;
        EXPECT_EQ(libive_function_ptr.bg_process_by_alg(handle, &input, &result, &control), -2);
        EXPECT_TRUE(log.has("[MD-GMM_IVE] input_pic's ptr is NULL, please check it !\n"))
            << log.text();
    }
    EXPECT_TRUE(calls().empty()) << "the engine did not run";
    EXPECT_EQ(libive_function_ptr.release_memory_by_alg(handle), 0);
}

// The regions are the 8-connected parts of the mask after a closing with a 3 x 3 square: a gap of
// two rows between two boxes is closed, one of three is not, and boxes touching only at a corner
// (which the closing leaves apart) are one region.
TEST_F(MdGmm2Scripted, RegionsAreTheEightConnectedPartsOfTheClosedMask) {
    const struct {
        std::vector<Box> fg;
        int rects;
    } cases[] = {{{{40, 40, 10, 5}, {40, 47, 10, 5}}, 1},
                 {{{40, 40, 10, 5}, {40, 48, 10, 5}}, 2},
                 {{{40, 40, 5, 5}, {45, 45, 5, 5}}, 1}};
    for (const auto& c : cases) {
        {
            std::lock_guard<std::mutex> g(g_callsLock);
            g_script.fg = c.fg;
        }
        MdRunner md;
        ASSERT_EQ(md.create(ZVIVS_MD_ALG_GMM2_IVE, 192, 144), 0);
        Frame f(192, 144);
        texture(f);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(md.process(f), 0);
        EXPECT_EQ(md.out().md_det_num, c.rects) << c.fg[1].y;
    }
}

// The first frame after create reports the mask as create left it, empty, whatever the engine
// found; the next one reports the engine's foreground.
TEST_F(MdGmm2Scripted, TheFirstFrameReportsTheEmptyMask) {
    {
        std::lock_guard<std::mutex> g(g_callsLock);
        g_script.fg = {{40, 40, 10, 10}};
    }
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_GMM2_IVE, 192, 144), 0);
    Frame f(192, 144);
    texture(f);
    ASSERT_EQ(md.process(f), 0);
    EXPECT_EQ(std::count(md.fg().begin(), md.fg().end(), 0), 192 * 144);
    ASSERT_EQ(md.process(f), 0);
    EXPECT_EQ(md.fg()[45 * 192 + 45], 255);
    EXPECT_EQ(std::count(md.fg().begin(), md.fg().end(), 255), 100);
}

// A region whose gradient changes on exactly half of its mask pixels moves: a two-row band changes
// region rows 42 to 45 and a one-row band at its last row changes row 48, 100 of its 200 pixels,
// and its factors only relax.
// Fewer than 10 moving pixels leave a region still even where they are half its mask: the band at
// rows 38 and 39 changes the gradient of the region's top row only, 9 of a 9 x 2 region (still),
// 10 of a 10 x 2 region (moving).
TEST_F(MdGmm2Scripted, ARegionNeedsTenMovingPixelsToMove) {
    for (const auto& c : {std::pair<int, uint16_t>{9, 16 | (200 << 8)}, {10, 15 | (198 << 8)}}) {
        uint16_t factor = 0;
        ASSERT_NO_FATAL_FAILURE(factorAfterBands({38, 39}, factor, {40, 40, c.first, 2}));
        EXPECT_EQ(factor, c.second) << c.first;
    }
}

// A difference of exactly 10 is no change: a picture 10 brighter everywhere is no global change,
// so the region rule still gives the still region its steady factors; and in a global change a
// pixel 10 brighter is not raised while those above 10 get (50, 200).
TEST_F(MdGmm2Scripted, ADifferenceOf10IsNoChange) {
    g_script.fg = {{40, 40, 20, 10}};
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_GMM2_IVE, 192, 144), 0);
    Frame f(192, 144, 100), brighter(192, 144, 110);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(md.process(f), 0);
    ASSERT_EQ(md.process(brighter), 0);
    ASSERT_EQ(md.process(brighter), 0);
    EXPECT_EQ(factorAt(45, 41), 16 | (200 << 8));

    g_script.fg.clear();
    MdRunner global;
    ASSERT_EQ(global.create(ZVIVS_MD_ALG_GMM2_IVE, 192, 144), 0);
    Frame lit(192, 144, 140);
    for (int y = 100; y < 110; ++y)
        for (int x = 100; x < 110; ++x) lit.at(x, y) = 110;
    for (int i = 0; i < 2; ++i) ASSERT_EQ(global.process(f), 0);
    ASSERT_EQ(global.process(lit), 0);
    ASSERT_EQ(global.process(lit), 0);
    EXPECT_EQ(factorAt(20, 20), 50 | (200 << 8));
    EXPECT_NE(factorAt(105, 105), 50 | (200 << 8));
}

TEST_F(MdGmm2Scripted, ARegionWithHalfItsPixelsChangingGradientMoves) {
    uint16_t factor = 0;
    ASSERT_NO_FATAL_FAILURE(factorAfterBands({43, 44, 49}, factor));
    EXPECT_EQ(factor, 15 | (198 << 8));
}

// A rebuild restarts the engine's model and the factors: the factors a lighting change raised are
// (8, 20) again at the engine's next call, and the new lighting, learnt afresh, is no foreground
// on the frame after.
TEST_F(MdGmm2, RebuildRestartsTheModelAndTheFactors) {
    MdRunner md;
    Frame f(160, 120);
    ASSERT_NO_FATAL_FAILURE(runLightingChange(md, f));
    EXPECT_GT(std::count(md.fg().begin(), md.fg().end(), 255), 160 * 120 / 2);
    ASSERT_EQ(ZVIVS_ALG_MOTDECT_Control(md.handle(), ZVIVS_MD_CMD_REBUILD_BG, nullptr), 0);
    ASSERT_EQ(md.process(f), 0);
    ASSERT_EQ(md.process(f), 0);
    const std::vector<Call> c = calls();
    ASSERT_EQ(c.size(), 9u);
    EXPECT_EQ(c[6].factor_at_probe, 50 | (200 << 8));
    EXPECT_EQ(c[7].factor_at_probe, 8 | (20 << 8));
    EXPECT_EQ(std::count(md.fg().begin(), md.fg().end(), 255), 0);
}

// Every pixel relaxes by one step a frame, those of the first column too: after a change of the
// whole picture set (50, 200), one quiet frame leaves (49, 198) everywhere.
TEST_F(MdGmm2Scripted, FactorsRelaxOnceAFrameInEveryColumn) {
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_GMM2_IVE, 192, 144), 0);
    Frame dark(192, 144), bright(192, 144);
    texture(dark);
    texture(bright, 60);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(md.process(dark), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(md.process(bright), 0);
    for (int x : {0, 1, 95, 191}) EXPECT_EQ(factorAt(x, 60), 49 | (198 << 8)) << x;
}

// A NEON body for the arithmetic (a NEON operator the method calls every frame) that only counts
// its calls and fails; installed for the scope, before the handles are made.
std::atomic<int> g_neonCalls{0};
int countingNeonArithmetic(IAlgUtils*, zvop_matrix_t*, zvop_matrix_t*, uint32_t, zvop_matrix_t*,
                           const zvivs_alg_utils_arithmetic_param_tag*) {
    ++g_neonCalls;
    return -1;
}
class ScopedNeonArithmetic {
public:
    ScopedNeonArithmetic() : m_old(AlgUtils_GetUnitOps(kAccUnitARM)) {
        m_ops = m_old ? *m_old : AlgUnitOps{};
        m_ops.Arithmetic = &countingNeonArithmetic;
        AlgUtils_SetUnitOps(kAccUnitARM, &m_ops);
        g_neonCalls = 0;
    }
    ~ScopedNeonArithmetic() { AlgUtils_SetUnitOps(kAccUnitARM, m_old); }
    ScopedNeonArithmetic(const ScopedNeonArithmetic&) = delete;
    ScopedNeonArithmetic& operator=(const ScopedNeonArithmetic&) = delete;

private:
    const AlgUnitOps* m_old;
    AlgUnitOps m_ops{};
};

// The method's operators are offered the IVE unit and not the NEON unit, even where the caller's
// platform leaves every unit on: no frame reaches the NEON body, and every frame succeeds.
TEST_F(MdGmm2, ItsOperatorsLeaveTheNeonUnitOut) {
    ScopedNeonArithmetic neon;
    MdRunner md;
    ASSERT_EQ(md.create(ZVIVS_MD_ALG_GMM2_IVE, 96, 72), 0);
    Frame f(96, 72);
    texture(f);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(md.process(f), 0);
    EXPECT_EQ(calls().size(), 3u) << "the engine's GMM2 ran on the IVE unit";
    EXPECT_EQ(g_neonCalls.load(), 0);

    // A platform that names its units itself, NEON on and IVE off, still gives the method the IVE
    // unit and not the NEON unit.
    zvivs_platform_config_t named = makePlatform();
    named.accunit_select = 1;
    named.arm_enable = 1;
    named.ive_enable = 0;
    MdRunner own;
    ASSERT_EQ(own.create(ZVIVS_MD_ALG_GMM2_IVE, 96, 72, makeScene(), 100, 75, &named), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(own.process(f), 0);
    EXPECT_EQ(calls().size(), 6u);
    EXPECT_EQ(g_neonCalls.load(), 0);
}

// The method's share of the block, as the sizing rule adds it up from a running count that is
// not on a 32-byte boundary.
TEST(MdGmm2Sizing, MemoryNeedFollowsThePictureAndTheCapacity) {
    const struct {
        int32_t w, h, rects;
        int64_t start;
    } cases[] = {{192, 144, 100, 5}, {64, 64, 1, 64}, {96, 72, 300, 1000}};
    for (const auto& c : cases) {
        md_bg_control_t ctrl{};
        ctrl.bg_width = c.w;
        ctrl.bg_height = c.h;
        ctrl.max_rect_num = c.rects;
        const int64_t A = static_cast<int64_t>(c.w) * c.h, R = c.rects;
        int64_t want = (c.start + 31) & ~int64_t{31};
        for (int64_t add :
             {26 * A + 607, A + 63, A + 31, A + 31, 8 * R + 31, 216 * R + 31, 8 * R + 31})
            want = (want + add) & ~int64_t{31};
        want += 8 * R;
        int64_t size = c.start;
        void* unused = nullptr;
        ASSERT_EQ(libive_function_ptr.calc_memory_by_alg(&unused, &size, &ctrl), 0);
        EXPECT_EQ(size, want) << c.w << "x" << c.h << " R " << c.rects;
    }
}

}  // namespace
}  // namespace kvmotion::test
