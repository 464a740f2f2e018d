// The IVE unit on the engine stand-in: what it serves, what it declines to the next unit, and
// the background model through the public call.
#include <gtest/gtest.h>

#include <cstring>

#include <opencv2/imgproc.hpp>

#include "plugins/common/data/test/LogCapture.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/units/AlgUtilsEngineKernels.h"
#include "plugins/common/units/test/UnitsTestUtil.h"

namespace {

using kvut::Buffer;
using kvut::Handle;
using kvut::Mat;

// The motion detector's background-model settings: sensitivity global, learning per pixel.
zvivs_alg_utils_gmm2_ive_param_tag motionGmm2() {
    zvivs_alg_utils_gmm2_ive_param_tag c{};
    c.sns_factor_mode = ZVIVS_ALG_UTILS_GMM2_FACTOR_MODE_GLOBAL;
    c.life_update_factor_mode = ZVIVS_ALG_UTILS_GMM2_FACTOR_MODE_PIXEL;
    c.glb_life_update_factor = 4;
    c.life_thr = 5000;
    c.freq_init_val = 20000;
    c.freq_redu_factor = 0xFF70;
    c.freq_add_factor = 0x00FF;
    c.freq_thr = 12000;
    c.var_rate = 10;
    c.max_var = 160;
    c.min_var = 48;
    c.glb_sns_factor = 8;
    c.model_num = 3;
    return c;
}

struct Gmm2Scene {
    static constexpr int W = 128, H = 96, K = 3;
    Gmm2Scene()
        : src(H, W, ZVOP_MATRIX_8UC1),
          factor(H, W, ZVOP_MATRIX_16UC1),
          fg(H, W, ZVOP_MATRIX_8UC1),
          bg(H, W, ZVOP_MATRIX_8UC1),
          match(H, W, ZVOP_MATRIX_8UC1),
          model(W * H * K * 8) {
        factor.view().setTo(8 | (20 << 8));  // sensitivity 8, learning 20/256 per frame
    }
    int run(Handle& h, const cv::Mat& frame, const zvivs_alg_utils_gmm2_ive_param_tag& c) {
        frame.copyTo(src.view());
        return ZVIVS_ALG_Utils_GMM2_IVE(h.h, src.ref(), factor.ref(), 1, fg.ref(), bg.ref(),
                                        match.ref(), model.ref(), &c);
    }
    Mat src, factor, fg, bg, match;
    Buffer model;
};

TEST(UnitsIve_Gmm2, separatesMovingSquareThroughTheUnit) {
    Handle h;
    auto* ive = static_cast<AlgUtilsACCUnit_SD_IVE*>(h.unit(kAccUnitSDIVE));
    ASSERT_NE(ive, nullptr);
    Gmm2Scene g;
    const auto c = motionGmm2();
    constexpr int W = Gmm2Scene::W, H = Gmm2Scene::H;
    cv::Mat scene(H, W, CV_8UC1);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) scene.at<uint8_t>(y, x) = uint8_t(60 + (x + y) % 80);
    cv::RNG rng(5);
    double fgHit = 0, bgFalse = 0;
    for (int f = 0; f < 40; f++) {
        cv::Mat noise(H, W, CV_16SC1), frame;
        rng.fill(noise, cv::RNG::NORMAL, 0, 3);
        scene.convertTo(frame, CV_16S);
        frame += noise;
        frame.convertTo(frame, CV_8U);
        const cv::Rect square(10 + f * 2, 30, 20, 20);
        if (f >= 30) frame(square).setTo(250);
        ASSERT_EQ(0, g.run(h, frame, c)) << f;
        if (f >= 32) {
            fgHit += cv::countNonZero(g.fg.view()(square)) / double(square.area());
            cv::Mat outside = g.fg.view().clone();
            outside(cv::Rect(0, 20, W, 40)).setTo(0);  // the square's track
            bgFalse += cv::countNonZero(outside) / double(W * H - W * 40);
        }
    }
    EXPECT_GT(fgHit / 8, 0.95);
    EXPECT_LT(bgFalse / 8, 0.02);
    EXPECT_LT(
        cv::norm(g.bg.view()(cv::Rect(0, 70, W, 26)), scene(cv::Rect(0, 70, W, 26)), cv::NORM_L1) /
            (W * 26),
        3.0);
    EXPECT_EQ(ive->gmm2_frame_count, 40u) << "one frame counter per unit";
}

// The control asks for a per-pixel learning factor: the factor image's high byte, not the global
// factor, decides how fast the background follows the scene. Two runs that differ only there
// follow a scene brightening by a level every frame apart.
TEST(UnitsIve_Gmm2, thePerPixelLearningFactorIsTheFactorImages) {
    std::vector<cv::Mat> backgrounds;
    for (const int learn : {20, 200}) {
        Handle h;
        Gmm2Scene g;
        g.factor.view().setTo(8 | (learn << 8));
        const auto c = motionGmm2();
        for (int f = 0; f < 20; ++f) {
            cv::Mat frame(Gmm2Scene::H, Gmm2Scene::W, CV_8UC1, cv::Scalar(80 + f));
            ASSERT_EQ(0, g.run(h, frame, c)) << learn << " " << f;
        }
        backgrounds.push_back(g.bg.view().clone());
    }
    EXPECT_GT(cv::norm(backgrounds[0], backgrounds[1], cv::NORM_L1), 0.0);
}

TEST(UnitsIve_Gmm2, declinedCallsFailVisibly) {
    Handle h;
    auto* ive = static_cast<AlgUtilsACCUnit_SD_IVE*>(h.unit(kAccUnitSDIVE));
    Gmm2Scene g;
    cv::Mat frame(Gmm2Scene::H, Gmm2Scene::W, CV_8UC1, cv::Scalar(90));
    auto c = motionGmm2();
    c.model_num = 6;
    EXPECT_NE(0, g.run(h, frame, c)) << "six models per pixel";
    c.model_num = 0;
    EXPECT_NE(0, g.run(h, frame, c));
    EXPECT_EQ(ive->gmm2_frame_count, 0u) << "declined before any engine call";

    Mat small(32, 128, ZVOP_MATRIX_8UC1), sf(32, 128, ZVOP_MATRIX_16UC1),
        sfg(32, 128, ZVOP_MATRIX_8UC1), sbg(32, 128, ZVOP_MATRIX_8UC1),
        sm(32, 128, ZVOP_MATRIX_8UC1);
    c = motionGmm2();
    EXPECT_NE(0, ZVIVS_ALG_Utils_GMM2_IVE(h.h, small.ref(), sf.ref(), 1, sfg.ref(), sbg.ref(),
                                          sm.ref(), g.model.ref(), &c))
        << "32 rows are below the engine's 64";

    Handle portable(0);  // no IVE unit: the portable placeholder refuses
    EXPECT_EQ(-1, g.run(portable, frame, motionGmm2()));
}

TEST(UnitsIve_Arithmetic, weightedAddUsesTheEngineProportions) {
    Handle h;
    AlgUtilsACCUnit* ive = h.unit(kAccUnitSDIVE);
    Mat a(kvut::randomMat(64, 64, CV_8UC1, 0, 256, 1), ZVOP_MATRIX_8UC1);
    Mat b(kvut::randomMat(64, 64, CV_8UC1, 0, 256, 2), ZVOP_MATRIX_8UC1);
    Mat d(64, 64, ZVOP_MATRIX_8UC1);
    zvivs_alg_utils_arithmetic_param_tag p{};
    p.mode = ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ADD_WEIGHTED;
    p.alpha = 0.25f;
    p.beta = 0.25f;
    ASSERT_EQ(0, Arithmetic_sd_ive(ive, a.ref(), b.ref(), 1, d.ref(), &p));
    cv::Mat avg;
    cv::addWeighted(a.view(), 0.5, b.view(), 0.5, 0, avg);
    cv::Mat diff;
    cv::absdiff(avg, d.view(), diff);
    double maxDiff = 0;
    cv::minMaxLoc(diff, nullptr, &maxDiff);
    EXPECT_LE(maxDiff, 1.0) << "weights 32767 and 32768 are about the plain average";

    // The weights are the 16-bit proportions x = alpha / (alpha + beta) * 65535 and 65535 - x;
    // a zero sum gives x = 0.
    struct Weighted {
        float alpha, beta;
        uint8_t a, b, out;
    } weighted[] = {
        {1, 0, 255, 0, 255},
        {0, 1, 0, 200, 200},
        {0.75f, 0.25f, 200, 40, 160},
        {0, 0, 10, 90, 90},
        // x = 32767 (32767.5 truncated), y = 32768: 255 alone on either side lands apart.
        {0.25f, 0.25f, 255, 0, 127},
        {0.25f, 0.25f, 0, 255, 128}};
    for (const Weighted& w : weighted) {
        a.view().setTo(w.a);
        b.view().setTo(w.b);
        p.alpha = w.alpha;
        p.beta = w.beta;
        ASSERT_EQ(0, Arithmetic_sd_ive(ive, a.ref(), b.ref(), 1, d.ref(), &p));
        EXPECT_EQ(w.out, d.view().at<uint8_t>(7, 9)) << w.alpha << " " << w.beta;
    }

    for (uint32_t mode : {0u, 2u, 11u}) {
        p.mode = mode;
        EXPECT_EQ(-1, Arithmetic_sd_ive(ive, a.ref(), b.ref(), 1, d.ref(), &p)) << mode;
    }
    Mat tiny(32, 64, ZVOP_MATRIX_8UC1);
    p.mode = ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITXOR;
    EXPECT_EQ(-1, Arithmetic_sd_ive(ive, tiny.ref(), tiny.ref(), 1, tiny.ref(), &p));
    // The absolute difference only into 8-bit destinations; the bit operations take any.
    Mat wide(64, 64, ZVOP_MATRIX_16SC1);
    p.mode = ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ABS_DIFF;
    EXPECT_EQ(-1, Arithmetic_sd_ive(ive, a.ref(), b.ref(), 1, wide.ref(), &p));
    EXPECT_EQ(0, Arithmetic_sd_ive(ive, a.ref(), b.ref(), 1, d.ref(), &p));
    Mat a16(64, 64, ZVOP_MATRIX_16UC1);
    p.mode = ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITOR;
    EXPECT_EQ(-1, Arithmetic_sd_ive(ive, a16.ref(), a16.ref(), 1, a16.ref(), &p)) << "16-bit";
    // Absolute difference, and, or, xor on the engine.
    a.view().setTo(0xF0);
    b.view().setTo(0x3C);
    const struct {
        uint32_t mode;
        uint8_t out;
    } bits[] = {{ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ABS_DIFF, 0xF0 - 0x3C},
                {ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITAND, 0x30},
                {ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITOR, 0xFC},
                {ZVIVS_ALG_UTILS_ARITHMETIC_MODE_BITXOR, 0xCC}};
    for (const auto& k : bits) {
        p.mode = k.mode;
        ASSERT_EQ(0, Arithmetic_sd_ive(ive, a.ref(), b.ref(), 1, d.ref(), &p)) << k.mode;
        EXPECT_EQ(d.view().at<uint8_t>(5, 6), k.out) << k.mode;
    }
}

TEST(UnitsIve_Morphology, servesKernelsWithinTwoPixelsOfTheAnchor) {
    Handle h;
    AlgUtilsACCUnit* ive = h.unit(kAccUnitSDIVE);
    cv::Mat img(64, 64, CV_8UC1, cv::Scalar(0));
    img.at<uint8_t>(30, 30) = 255;
    Mat s(img, ZVOP_MATRIX_8UC1), d(64, 64, ZVOP_MATRIX_8UC1);
    struct Case {
        int kx, ky, px, py;
        uint32_t binary;
        int expect;
    } cases[] = {
        {3, 3, -1, -1, 255, 0},   // default anchors
        {3, 3, 0, 1, 255, -2},    // anchor at the kernel's edge: the wrapper's check refuses it
        {7, 1, -1, -1, 255, -1},  // wider than two pixels on a side
        {1, 4, 0, 0, 255, -1},    // three rows below the anchor
        {4, 1, 0, 0, 255, -1},    // three columns right of it
        {3, 3, -1, -1, 0, -1},    // not a binary image
    };
    for (const Case& c : cases) {
        zvivs_alg_utils_dilate_erode_param_tag p{};
        p.kernel_x = c.kx;
        p.kernel_y = c.ky;
        p.point_x = c.px;
        p.point_y = c.py;
        p.binary_value = c.binary;
        EXPECT_EQ(c.expect, DilateErode_sd_ive(ive, s.ref(), 1, d.ref(), &p, 1))
            << c.kx << "x" << c.ky << " anchor " << c.px << "," << c.py;
    }
    zvivs_alg_utils_dilate_erode_param_tag p{};
    p.kernel_x = p.kernel_y = 3;
    p.point_x = p.point_y = -1;
    p.binary_value = 255;
    ASSERT_EQ(0, DilateErode_sd_ive(ive, s.ref(), 1, d.ref(), &p, 1));
    EXPECT_EQ(9, cv::countNonZero(d.view()));
    EXPECT_EQ(255, d.view().at<uint8_t>(29, 29));

    // Every pair, the first one too, must be 8-bit and within 64..1024 rows and 64..1920 columns.
    Mat shortRows(32, 64, ZVOP_MATRIX_8UC1), wide16(64, 64, ZVOP_MATRIX_16UC1);
    zvop_matrix_t firstShort[2] = {shortRows.get(), s.get()},
                  firstWide[2] = {wide16.get(), s.get()};
    zvop_matrix_t dsts[2] = {d.get(), d.get()};
    EXPECT_EQ(-1, DilateErode_sd_ive(ive, firstShort, 2, dsts, &p, 1)) << "32 rows";
    EXPECT_EQ(-1, DilateErode_sd_ive(ive, firstWide, 2, dsts, &p, 1)) << "16-bit";
}

// Mask bytes 0, 1 and 255 are the engine's and the operator's alike; any other value, which the
// operator leaves out and the engine would take in, declines the call.
TEST(UnitsIve_Morphology, masksWithOtherByteValuesAreDeclined) {
    Handle h;
    AlgUtilsACCUnit* ive = h.unit(kAccUnitSDIVE);
    cv::Mat img(64, 64, CV_8UC1, cv::Scalar(0));
    img.at<uint8_t>(30, 30) = 255;
    Mat s(img, ZVOP_MATRIX_8UC1), d(64, 64, ZVOP_MATRIX_8UC1);
    struct Case {
        uint8_t corner, rest;
        int expect, members;
    } cases[] = {{0, 1, 0, 8}, {255, 255, 0, 9}, {128, 1, -1, 0}, {0, 2, -1, 0}};
    for (const Case& c : cases) {
        uint8_t mask[9];
        std::fill(mask, mask + 9, c.rest);
        mask[0] = c.corner;
        zvivs_alg_utils_dilate_erode_param_tag p{};
        p.templates = mask;
        p.kernel_x = p.kernel_y = 3;
        p.point_x = p.point_y = -1;
        p.binary_value = 255;
        d.view().setTo(0);
        EXPECT_EQ(c.expect, DilateErode_sd_ive(ive, s.ref(), 1, d.ref(), &p, 1))
            << int(c.corner) << " " << int(c.rest);
        if (c.expect == 0) {
            EXPECT_EQ(c.members, cv::countNonZero(d.view()));
        }
    }
}

TEST(UnitsIve_Thresh, modeAboveSevenIsAParameterError) {
    Handle h;
    AlgUtilsACCUnit* ive = h.unit(kAccUnitSDIVE);
    Mat s(kvut::randomMat(64, 64, CV_8UC1, 0, 256, 3), ZVOP_MATRIX_8UC1),
        d(64, 64, ZVOP_MATRIX_8UC1);
    zvivs_alg_utils_thresh_param_tag p{};
    p.mode = 8;
    LogCapture log;
    EXPECT_EQ(-2, img_thresh_base_sd_ive(ive, s.ref(), 1, d.ref(), &p));
    EXPECT_NE(log.text().find("check parameter \"0\" failed!"), std::string::npos) << log.text();

    p.mode = ZVIVS_ALG_UTILS_THRESH_MODE_BINARY;
    p.thresh_low = 100;
    p.thresh_high = 100;
    p.min_value = 0;
    p.max_value = 255;
    ASSERT_EQ(0, img_thresh_base_sd_ive(ive, s.ref(), 1, d.ref(), &p));
    cv::Mat want;
    cv::threshold(s.view(), want, 100, 255, cv::THRESH_BINARY);
    EXPECT_EQ(0, cv::norm(want, d.view(), cv::NORM_INF));

    // Three zones: the low and the high threshold each bound their own zone, as the portable
    // unit draws them.
    p.mode = ZVIVS_ALG_UTILS_THRESH_MODE_MIN_MID_MAX;
    p.thresh_low = 60;
    p.thresh_high = 180;
    p.min_value = 10;
    p.mid_value = 128;
    p.max_value = 250;
    ASSERT_EQ(0, img_thresh_base_sd_ive(ive, s.ref(), 1, d.ref(), &p));
    Handle portable(0);
    Mat ref(64, 64, ZVOP_MATRIX_8UC1);
    ASSERT_EQ(0, ZVIVS_ALG_Utils_Thresh(portable.h, s.ref(), 1, ref.ref(), &p));
    EXPECT_EQ(0, cv::norm(ref.view(), d.view(), cv::NORM_INF));

    Mat s16(64, 64, ZVOP_MATRIX_16SC1), d16(64, 64, ZVOP_MATRIX_16SC1);
    EXPECT_EQ(-1, img_thresh_base_sd_ive(ive, s16.ref(), 1, d16.ref(), &p))
        << "no 16-bit engine threshold";
}

TEST(UnitsIve_Ccl2, smallLabelBufferKeepsTheLargestRegions) {
    Handle h;
    AlgUtilsACCUnit* ive = h.unit(kAccUnitSDIVE);
    cv::Mat img(64, 128, CV_8UC1, cv::Scalar(0));
    const int sides[5] = {3, 9, 5, 11, 7};
    for (int i = 0; i < 5; ++i) img(cv::Rect(4 + i * 24, 10, sides[i], sides[i])).setTo(255);
    Mat s(img, ZVOP_MATRIX_8UC1), labels(64, 128, ZVOP_MATRIX_8UC1);
    Buffer stats(64, 4);  // room for two records
    zvivs_alg_utils_ccl2_param_tag p{};
    p.connectivity = 8;
    p.ccl_step = 2;
    p.init_area = 4;
    ASSERT_EQ(0, CCL2_sd_ive(ive, s.ref(), 1, labels.ref(), stats.ref(), &p));
    ASSERT_EQ(64u, ZVOP_Buffer_Size(*stats.ref()));
    const auto* r = stats.data<zvivs_alg_utils_CCL_output_label_info_t>();
    std::vector<int> areas = {r[0].area, r[1].area};
    std::sort(areas.begin(), areas.end());
    EXPECT_EQ(areas, (std::vector<int>{81, 121}));

    // With room to spare the buffer's active range shrinks to the records written.
    Buffer roomy(8 * 32, 4);
    ASSERT_EQ(0, CCL2_sd_ive(ive, s.ref(), 1, labels.ref(), roomy.ref(), &p));
    uint64_t start = 1, length = 0;
    ZVOP_Buffer_GetActiveRange(*roomy.ref(), &start, &length);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(length, 5u * 32u);

    // Served sizes: up to 1280 columns and 720 rows; below 64 on either side the engine's wrapper
    // refuses (the unit's own floor of 16 lies below it).
    const struct {
        int rows, cols, rc;
    } sizes[] = {{64, 64, 0},    {63, 64, -1},  {64, 63, -1},
                 {720, 1280, 0}, {721, 64, -1}, {64, 1281, -1}};
    for (const auto& z : sizes) {
        cv::Mat blob(z.rows, z.cols, CV_8UC1, cv::Scalar(0));
        blob(cv::Rect(2, 2, 6, 6)).setTo(255);
        Mat src(blob, ZVOP_MATRIX_8UC1), lab(z.rows, z.cols, ZVOP_MATRIX_8UC1);
        Buffer out(8 * 32, 4);
        EXPECT_EQ(z.rc, CCL2_sd_ive(ive, src.ref(), 1, lab.ref(), out.ref(), &p))
            << z.rows << " x " << z.cols;
    }
}

// A media-memory image of a smooth pattern.
struct Picture {
    Picture(int w, int h, int cs) {
        EXPECT_EQ(ZVOP_Image_Create(&im, w, h, cs, 0, nullptr, 0, 0), 0);
        for (int k = 0; im && k < ZVOP_Image_MatrixNumber(im); ++k) {
            zvop_matrix_t m = ZVOP_Image_GetMatrix(im, k);
            ZVOP_Matrix_Write(m);
            for (int r = 0; r < ZVOP_Matrix_Rows(m); ++r) {
                auto* p = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(m, r, 0));
                for (int c = 0;
                     c < ZVOP_Matrix_Cols(m) * ZVOP_MATRIX_TYPE_CHANNEL(ZVOP_Matrix_Type(m)); ++c)
                    p[c] = static_cast<uint8_t>(40 + (r * 2 + c) % 150);
            }
        }
    }
    ~Picture() {
        if (im) ZVOP_Image_Destroy(im);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    cv::Mat luma() const {
        zvop_matrix_t m = ZVOP_Image_GetMatrix(im, 0);
        ZVOP_Matrix_ReadWrite(m);
        return cv::Mat(ZVOP_Matrix_Rows(m), ZVOP_Matrix_Cols(m), CV_8UC1, ZVOP_Matrix_Ptr(m, 0, 0),
                       static_cast<size_t>(ZVOP_Matrix_Step(m)));
    }
    zvop_image_t im = nullptr;
};

TEST(UnitsIve_Resize, servesRatiosUpToSixteenAndDeclinesTheRest) {
    Handle h;
    AlgUtilsACCUnit* ive = h.unit(kAccUnitSDIVE);
    struct Case {
        int sw, sh, scs, dw, dh, dcs, expect;
        const char* what;
    } cases[] = {
        // (Rows of 16 bytes: the engine needs strides of a multiple of 16.)
        {16, 16, ZVOP_IVS_COLORSPACE_Y, 256, 256, ZVOP_IVS_COLORSPACE_Y, 0, "ratio exactly 16"},
        {16, 16, ZVOP_IVS_COLORSPACE_Y, 258, 256, ZVOP_IVS_COLORSPACE_Y, -1,
         "16 is below 258 / 16"},
        {16, 16, ZVOP_IVS_COLORSPACE_Y, 256, 258, ZVOP_IVS_COLORSPACE_Y, -1,
         "16 rows are below 258 / 16"},
        {64, 48, ZVOP_IVS_COLORSPACE_YUV420SP_VU, 32, 24, ZVOP_IVS_COLORSPACE_Y, 0,
         "NV21 luma to grey"},
        {64, 48, ZVOP_IVS_COLORSPACE_Y, 33, 24, ZVOP_IVS_COLORSPACE_Y, -1, "odd width"},
        {256, 256, ZVOP_IVS_COLORSPACE_Y, 16, 16, ZVOP_IVS_COLORSPACE_Y, 0, "down by exactly 16"},
        {272, 256, ZVOP_IVS_COLORSPACE_Y, 16, 16, ZVOP_IVS_COLORSPACE_Y, -1,
         "272 is above 16 x 16"},
        {64, 48, ZVOP_IVS_COLORSPACE_RGBP, 32, 24, ZVOP_IVS_COLORSPACE_RGBP, 0, "planar RGB"},
        {64, 48, ZVOP_IVS_COLORSPACE_RGB, 32, 24, ZVOP_IVS_COLORSPACE_RGB, -1, "packed RGB"},
    };
    for (const Case& c : cases) {
        Picture s(c.sw, c.sh, c.scs), d(c.dw, c.dh, c.dcs);
        EXPECT_EQ(c.expect, BilinearResize_sd_ive(ive, &s.im, 1, &d.im, 0, 0)) << c.what;
        if (c.expect != 0) continue;
        cv::Mat want;
        cv::resize(s.luma(), want, cv::Size(c.dw, c.dh), 0, 0, cv::INTER_LINEAR);
        cv::Mat diff;
        cv::absdiff(want, d.luma(), diff);
        EXPECT_LT(cv::mean(diff)[0], 2.0) << c.what;
    }
}

// (An inverted region cannot be set on an image: the image refuses it before the unit sees it.)
// A grey picture over rows of 72 bytes (a multiple of 8, not of 16) is refused by the unit's own
// check before the engine is asked.
TEST(UnitsIve_Resize, aStrideNotAMultipleOfSixteenIsDeclined) {
    Handle h;
    AlgUtilsACCUnit* ive = h.unit(kAccUnitSDIVE);
    zvop_matrix_t m = nullptr;
    ASSERT_EQ(0, ZVOP_Matrix_Create(&m, 48, 64, 72, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4));
    zvop_image_t padded = nullptr;
    ASSERT_EQ(0, ZVOP_Image_Create(&padded, 64, 48, ZVOP_IVS_COLORSPACE_Y, 0, &m, 1, 1));
    Picture d(32, 24, ZVOP_IVS_COLORSPACE_Y);
    EXPECT_EQ(-1, BilinearResize_sd_ive(ive, &padded, 1, &d.im, 0, 0));
    ZVOP_Image_Destroy(padded);
}

// A grey media image whose rows are padded to a multiple of 16 bytes, so that only the sizes
// themselves decide what the engine serves.
struct PaddedGrey {
    PaddedGrey(int w, int h) {
        zvop_matrix_t m = nullptr;
        EXPECT_EQ(0, ZVOP_Matrix_Create(&m, h, w, (w + 15) / 16 * 16, ZVOP_MATRIX_8UC1, nullptr,
                                        nullptr, 4));
        EXPECT_EQ(0, ZVOP_Image_Create(&im, w, h, ZVOP_IVS_COLORSPACE_Y, 0, &m, 1, 1));
        ZVOP_Matrix_Write(m);
        for (int r = 0; r < h; ++r) {
            auto* p = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(m, r, 0));
            for (int c = 0; c < w; ++c) p[c] = static_cast<uint8_t>(40 + (r * 2 + c) % 150);
        }
    }
    ~PaddedGrey() {
        if (im) ZVOP_Image_Destroy(im);
    }
    PaddedGrey(const PaddedGrey&) = delete;
    PaddedGrey& operator=(const PaddedGrey&) = delete;
    zvop_image_t im = nullptr;
};

TEST(UnitsIve_Resize, sizesFromFourToEightThousandOneHundredNinetyTwo) {
    Handle h;
    AlgUtilsACCUnit* ive = h.unit(kAccUnitSDIVE);
    struct Case {
        int sw, sh, dw, dh, expect;  // 0: left to the engine
        const char* what;
    } cases[] = {
        {4, 4, 64, 64, 0, "the smallest side, ratio exactly 16"},
        {4, 4, 66, 64, -1, "4 is below 66 x 0.0625"},
        {2, 4, 4, 4, -1, "two columns"},
        {8192, 4, 514, 4, 0, "the widest source"},
        {8194, 4, 514, 4, -1, "wider than 8192, within the ratio"},
    };
    for (const Case& c : cases) {
        PaddedGrey s(c.sw, c.sh), d(c.dw, c.dh);
        // Within the unit's limits the engine answers by its own code; outside them the unit
        // declines first.
        const int rc = BilinearResize_sd_ive(ive, &s.im, 1, &d.im, 0, 0);
        if (c.expect == 0)
            EXPECT_NE(-1, rc) << c.what;
        else
            EXPECT_EQ(-1, rc) << c.what;
    }
}

// With the source-region flag only the source window is resized into the destination.
TEST(UnitsIve_Resize, theSourceRegionFlagResizesTheWindow) {
    Handle h;
    AlgUtilsACCUnit* ive = h.unit(kAccUnitSDIVE);
    Picture s(64, 48, ZVOP_IVS_COLORSPACE_Y), d(32, 16, ZVOP_IVS_COLORSPACE_Y);
    const int32_t window[4] = {16, 8, 47, 23};
    ASSERT_EQ(0, ZVOP_Image_SetROI(s.im, window));
    ASSERT_EQ(0, BilinearResize_sd_ive(ive, &s.im, 1, &d.im, 1, 0));
    EXPECT_EQ(0, cv::norm(s.luma()(cv::Rect(16, 8, 32, 16)), d.luma(), cv::NORM_INF));
}

TEST(UnitsIve_ImageCopy, copiesWholeImages) {
    Handle h;
    AlgUtilsACCUnit* ive = h.unit(kAccUnitSDIVE);
    Picture s(64, 32, ZVOP_IVS_COLORSPACE_Y), d(64, 32, ZVOP_IVS_COLORSPACE_Y);
    d.luma().setTo(0);
    ASSERT_EQ(0, ImageCopy_sd_ive(ive, &s.im, 1, &d.im));
    EXPECT_EQ(0, cv::norm(s.luma(), d.luma(), cv::NORM_INF));
    // A region of each: the source window lands in the destination window.
    Picture r(64, 32, ZVOP_IVS_COLORSPACE_Y), rd(64, 32, ZVOP_IVS_COLORSPACE_Y);
    rd.luma().setTo(0);
    const int32_t from[4] = {8, 4, 39, 19}, to[4] = {16, 8, 47, 23};
    ASSERT_EQ(0, ZVOP_Image_SetROI(r.im, from));
    ASSERT_EQ(0, ZVOP_Image_SetROI(rd.im, to));
    ASSERT_EQ(0, ImageCopy_sd_ive(ive, &r.im, 1, &rd.im));
    EXPECT_EQ(0, cv::norm(r.luma()(cv::Rect(8, 4, 32, 16)), rd.luma()(cv::Rect(16, 8, 32, 16)),
                          cv::NORM_INF));
    EXPECT_EQ(0, cv::countNonZero(rd.luma()(cv::Rect(0, 0, 64, 8)))) << "outside the window";
    Picture nv12(64, 32, ZVOP_IVS_COLORSPACE_YUV420SP), nv12d(64, 32, ZVOP_IVS_COLORSPACE_YUV420SP);
    EXPECT_EQ(-2, ImageCopy_sd_ive(ive, &nv12.im, 1, &nv12d.im))
        << "NV12 is not copied by this unit";
    // NV21 is: both planes arrive.
    Picture nv21(64, 32, ZVOP_IVS_COLORSPACE_YUV420SP_VU),
        nv21d(64, 32, ZVOP_IVS_COLORSPACE_YUV420SP_VU);
    for (int k = 0; k < 2; ++k) {
        zvop_matrix_t m = ZVOP_Image_GetMatrix(nv21d.im, k);
        ZVOP_Matrix_Write(m);
        std::memset(ZVOP_Matrix_Ptr(m, 0, 0), 0,
                    static_cast<size_t>(ZVOP_Matrix_Step(m) * ZVOP_Matrix_Rows(m)));
    }
    ASSERT_EQ(0, ImageCopy_sd_ive(ive, &nv21.im, 1, &nv21d.im));
    for (int k = 0; k < 2; ++k) {
        zvop_matrix_t a = ZVOP_Image_GetMatrix(nv21.im, k), b = ZVOP_Image_GetMatrix(nv21d.im, k);
        ZVOP_Matrix_Read(a);
        ZVOP_Matrix_Read(b);
        EXPECT_EQ(0, std::memcmp(ZVOP_Matrix_Ptr(a, 0, 0), ZVOP_Matrix_Ptr(b, 0, 0),
                                 static_cast<size_t>(ZVOP_Matrix_Step(a) * ZVOP_Matrix_Rows(a))))
            << "plane " << k;
    }
}

TEST(UnitsIve_WarpAffine, pointPairsWithAReplicatedBorderOnly) {
    Handle h;
    AlgUtilsACCUnit* ive = h.unit(kAccUnitSDIVE);
    Mat s(kvut::randomMat(64, 64, CV_8UC1, 0, 256, 6), ZVOP_MATRIX_8UC1),
        d(64, 64, ZVOP_MATRIX_8UC1), big(300, 300, ZVOP_MATRIX_8UC1);
    cv::Mat pairs = (cv::Mat_<float>(3, 4) << 0, 0, 0, 0, 63, 0, 63, 0, 0, 63, 0, 63);  // identity
    Mat m(pairs, ZVOP_MATRIX_32FC1);
    zvivs_alg_utils_warp_param_tag c{};
    c.flags = ZVIVS_ALG_UTILS_WARP_POINT_PAIRS;
    c.borderType = ZVIVS_ALG_UTILS_BORDER_REPLICATE;
    EXPECT_EQ(0, WarpAffine_sd_ive(ive, s.ref(), 1, m.ref(), d.ref(), &c));
    cv::Mat diff;
    cv::absdiff(s.view(), d.view(), diff);
    EXPECT_LE(cv::mean(diff)[0], 1.0) << "the identity pairs";
    // Three pairs that shift by (10, 10): every one of them counts.
    cv::Mat shift = (cv::Mat_<float>(3, 4) << 10, 10, 0, 0, 50, 10, 40, 0, 10, 50, 0, 40);
    Mat sm(shift, ZVOP_MATRIX_32FC1), small(32, 32, ZVOP_MATRIX_8UC1);
    ASSERT_EQ(0, WarpAffine_sd_ive(ive, s.ref(), 1, sm.ref(), small.ref(), &c));
    cv::absdiff(s.view()(cv::Rect(10, 10, 32, 32)), small.view(), diff);
    EXPECT_LE(cv::mean(diff)[0], 1.0) << "the shifted pairs";
    // The same pairs in double precision are narrowed and give the same picture.
    cv::Mat shift64;
    shift.convertTo(shift64, CV_64F);
    Mat sm64(shift64, ZVOP_MATRIX_64FC1), small64(32, 32, ZVOP_MATRIX_8UC1);
    ASSERT_EQ(0, WarpAffine_sd_ive(ive, s.ref(), 1, sm64.ref(), small64.ref(), &c));
    EXPECT_EQ(0, cv::norm(small.view(), small64.view(), cv::NORM_INF)) << "64-bit pairs";
    Mat three(cv::Mat_<float>(3, 3, 0.0f), ZVOP_MATRIX_32FC1);
    EXPECT_EQ(-2, WarpAffine_sd_ive(ive, s.ref(), 1, three.ref(), d.ref(), &c)) << "3 x 3 matrix";
    EXPECT_EQ(-2, WarpAffine_sd_ive(ive, s.ref(), 1, m.ref(), big.ref(), &c)) << "300 x 300";
    // The unit's limits, each at its edge: sources 20 to 1080 rows and 20 to 1920 columns,
    // destinations 20 to 256 each way.
    struct Limit {
        int sr, sc, dr, dc, rc;
    } limits[] = {{64, 64, 256, 256, 0},   {64, 64, 257, 256, -2}, {64, 64, 256, 257, -2},
                  {64, 64, 20, 20, 0},     {64, 64, 19, 64, -2},   {64, 64, 64, 19, -2},
                  {1080, 1920, 64, 64, 0}, {1081, 64, 64, 64, -2}, {64, 1921, 64, 64, -2},
                  {20, 20, 64, 64, 0},     {19, 64, 64, 64, -2},   {64, 19, 64, 64, -2}};
    for (const Limit& k : limits) {
        Mat ls(kvut::randomMat(k.sr, k.sc, CV_8UC1, 0, 256, 7), ZVOP_MATRIX_8UC1),
            ld(k.dr, k.dc, ZVOP_MATRIX_8UC1);
        // Inside the limits the engine itself answers (it may still refuse these pairs, by its
        // own code); outside them the unit refuses first.
        const int rc = WarpAffine_sd_ive(ive, ls.ref(), 1, m.ref(), ld.ref(), &c);
        if (k.rc == 0) {
            EXPECT_NE(-2, rc) << k.sr << "x" << k.sc << " into " << k.dr << "x" << k.dc;
        } else {
            EXPECT_EQ(-2, rc) << k.sr << "x" << k.sc << " into " << k.dr << "x" << k.dc;
        }
    }
    c.borderType = ZVIVS_ALG_UTILS_BORDER_CONSTANT;
    EXPECT_EQ(-2, WarpAffine_sd_ive(ive, s.ref(), 1, m.ref(), d.ref(), &c)) << "constant border";
    c.borderType = ZVIVS_ALG_UTILS_BORDER_REPLICATE;
    c.flags = 0;
    EXPECT_EQ(-2, WarpAffine_sd_ive(ive, s.ref(), 1, m.ref(), d.ref(), &c)) << "a 2 x 3 matrix";
    c.flags = ZVIVS_ALG_UTILS_WARP_POINT_PAIRS;
    Mat wide(64, 64, ZVOP_MATRIX_16UC1), wideOut(64, 64, ZVOP_MATRIX_16UC1);
    EXPECT_EQ(-2, WarpAffine_sd_ive(ive, wide.ref(), 1, m.ref(), wideOut.ref(), &c))
        << "16-bit elements";
}

TEST(UnitsIve_Bit16ToBit8, engineModeFollowsTheTypes) {
    Handle h;
    AlgUtilsACCUnit* ive = h.unit(kAccUnitSDIVE);
    cv::Mat v(64, 64, CV_16SC1);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) v.at<int16_t>(r, c) = static_cast<int16_t>((r - 32) * 40 + c);
    Mat s(v, ZVOP_MATRIX_16SC1), u8(64, 64, ZVOP_MATRIX_8UC1), s8(64, 64, ZVOP_MATRIX_8SC1);
    // 16S to 8U without bias: engine mode 1 (absolute value, scaled); to 8S: mode 0 (signed,
    // scaled).
    ASSERT_EQ(0, Bit16ToBit8_sd_ive(ive, s.ref(), 1, u8.ref(), 10, 1, 0));
    ASSERT_EQ(0, Bit16ToBit8_sd_ive(ive, s.ref(), 1, s8.ref(), 10, 1, 0));
    EXPECT_GE(u8.view().at<uint8_t>(0, 0), 100) << "|-1280| / 10 saturates high";
    EXPECT_LT(s8.view().at<int8_t>(0, 0), 0) << "the signed mode keeps the sign";
    EXPECT_EQ(s8.view().at<int8_t>(31, 0), -4) << "-40 / 10, signed";
    EXPECT_EQ(u8.view().at<uint8_t>(31, 0), 4) << "|-40| / 10";
    // With a bias: mode 2, signed source plus the bias, clamped to [0, 255].
    ASSERT_EQ(0, Bit16ToBit8_sd_ive(ive, s.ref(), 1, u8.ref(), 10, 1, 10));
    EXPECT_EQ(u8.view().at<uint8_t>(0, 0), 0) << "-128 + 10 clamps to 0";
    EXPECT_EQ(u8.view().at<uint8_t>(63, 0), 134) << "1240 / 10 + 10";
}

// The CNN input preparation on the engine only resizes: another destination type, another colour
// space, a destination rectangle outside the picture and a fill without drawing go to the next
// unit; a served call reports whether it kept the aspect ratio.
TEST(UnitsIve_CnnPreProcess, resizesOnlyAndDeclinesTheRest) {
    Handle h;
    AlgUtilsACCUnit* ive = h.unit(kAccUnitSDIVE);
    const int32_t sizes[4] = {1, 1, 32, 32};
    zvop_matrix_t dst = nullptr;
    ASSERT_EQ(0,
              ZVOP_Matrix_Create2(&dst, 4, sizes, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr, 0));
    const int32_t planar[4] = {1, 3, 32, 32};
    zvop_matrix_t dst3 = nullptr;
    ASSERT_EQ(
        0, ZVOP_Matrix_Create2(&dst3, 4, planar, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr, 0));
    Picture grey(64, 48, ZVOP_IVS_COLORSPACE_Y), nv21(64, 48, ZVOP_IVS_COLORSPACE_YUV420SP_VU);
    // With rectangle flag 1 the one rectangle is the destination's; with 2 the source
    // rectangles come first, then the destination ones.
    const ZVOP_Rect_t rects[2] = {{{0, 0}, {63, 47}}, {{0, 0}, {47, 15}}};
    const ZVOP_Rect_t& wide = rects[1];
    struct Case {
        Picture* src;
        uint32_t destType, dstCs, rectFlag, fillFlag, fixedScale;
        int expect;
        uint32_t status;     // fixed_scale_status afterwards (it starts at 7)
        const char* logged;  // null: no line
    } cases[] = {
        {&grey, CNN_PREPROCESS_DEST_FOLLOW, ZVOP_IVS_COLORSPACE_Y, 0, 0, 0, 0, 0, nullptr},
        {&grey, CNN_PREPROCESS_DEST_DEFAULT, ZVOP_IVS_COLORSPACE_Y, 0, 0, 1, 0, 2, nullptr},
        {&nv21, CNN_PREPROCESS_DEST_INT8, ZVOP_IVS_COLORSPACE_Y, 0, 0, 0, 0, 0, nullptr},
        {&grey, CNN_PREPROCESS_DEST_FLOAT32, ZVOP_IVS_COLORSPACE_Y, 0, 0, 0, -1, 7,
         "dest data type(1) is supported, only supoort:2,0,255"},
        {&nv21, CNN_PREPROCESS_DEST_FOLLOW, ZVOP_IVS_COLORSPACE_RGBP, 0, 0, 0, -1, 7,
         "CnnpreProc IVE only do resize, src cs:15, dst cs:16"},
        {&grey, CNN_PREPROCESS_DEST_FOLLOW, ZVOP_IVS_COLORSPACE_Y, 1, 0, 0, -1, 7,
         "is crossed by the image dst"},
        {&grey, CNN_PREPROCESS_DEST_FOLLOW, ZVOP_IVS_COLORSPACE_Y, 2, 0, 0, -1, 7,
         "dst_rect 48x16 is crossed by the image dst 32x32"},
        {&grey, CNN_PREPROCESS_DEST_FOLLOW, ZVOP_IVS_COLORSPACE_Y, 0, 2, 0, -1, 0, nullptr},
        // The picture's own checks come before the fill is left to the next unit.
        {&nv21, CNN_PREPROCESS_DEST_FOLLOW, ZVOP_IVS_COLORSPACE_RGBP, 0, 2, 0, -1, 7,
         "CnnpreProc IVE only do resize"},
    };
    for (const Case& k : cases) {
        CNNPreProcessParam param{};
        param.size = sizeof param;
        param.dest_data_type = k.destType;
        param.fixed_scale = k.fixedScale;
        zvivs_alg_utils_cnnpre_param_tag ctrl{};
        ctrl.dst_cs = k.dstCs;
        ctrl.dst_rect_flag = k.rectFlag;
        ctrl.dst_fill_flag = k.fillFlag;
        ctrl.fixed_scale_status = 7;
        LogCapture log;
        EXPECT_EQ(k.expect, CnnPreProcess_sd_ive(
                                ive, &k.src->im,
                                k.rectFlag == 1 ? &wide : (k.rectFlag == 2 ? rects : nullptr), 1,
                                k.dstCs == ZVOP_IVS_COLORSPACE_Y ? dst : dst3, &param, &ctrl))
            << log.text();
        EXPECT_EQ(k.status, ctrl.fixed_scale_status) << log.text();
        if (k.logged)
            EXPECT_TRUE(log.has(k.logged)) << log.text();
        else
            EXPECT_EQ(log.text(), "");
        if (k.expect != 0) continue;
        if (k.fixedScale) {
            // 64 x 48 kept in ratio: 32 x 24 centred, four rows of the fill colour above and
            // below.
            ZVOP_Matrix_Read(dst);
            const cv::Mat got(32, 32, CV_8UC1, ZVOP_Matrix_Ptr2(dst, nullptr));
            for (int r : {0, 3, 28, 31})
                EXPECT_EQ(cv::countNonZero(got.row(r) != 128), 0) << "row " << r;
            EXPECT_GT(cv::countNonZero(got.row(16) != 128), 0) << "the picture in the middle";
            continue;
        }
        // The resized luma, close to OpenCV's.
        ZVOP_Matrix_Read(dst);
        const cv::Mat got(32, 32, CV_8UC1, ZVOP_Matrix_Ptr2(dst, nullptr));
        cv::Mat want, diff;
        cv::resize(k.src->luma(), want, cv::Size(32, 32), 0, 0, cv::INTER_LINEAR);
        cv::absdiff(want, got, diff);
        EXPECT_LT(cv::mean(diff)[0], 2.0);
    }
    ZVOP_Matrix_Destroy(dst);
    ZVOP_Matrix_Destroy(dst3);
}

// With processing parameters the keep-ratio choice and the fill colour are theirs, whatever the
// parameter's own fixed-scale field says.
TEST(UnitsIve_CnnPreProcess, processingParametersDecideFixedScaleAndFill) {
    Handle h;
    AlgUtilsACCUnit* ive = h.unit(kAccUnitSDIVE);
    // Room for two batch entries, one image given.
    const int32_t sizes[4] = {2, 1, 32, 32};
    zvop_matrix_t dst = nullptr;
    ASSERT_EQ(0,
              ZVOP_Matrix_Create2(&dst, 4, sizes, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr, 0));
    Picture grey(64, 48, ZVOP_IVS_COLORSPACE_Y);
    zvivs_csc_param_t csc{};
    csc.size = sizeof csc;
    csc.is_fixed_scale = 1;
    csc.fill_color = 0x000040;
    CNNPreProcessParam param{};
    param.size = sizeof param;
    param.dest_data_type = CNN_PREPROCESS_DEST_FOLLOW;
    param.fixed_scale = 0;
    param.csc_param = &csc;
    zvivs_alg_utils_cnnpre_param_tag ctrl{};
    ctrl.dst_cs = ZVOP_IVS_COLORSPACE_Y;
    ASSERT_EQ(0, CnnPreProcess_sd_ive(ive, &grey.im, nullptr, 1, dst, &param, &ctrl));
    EXPECT_EQ(2u, ctrl.fixed_scale_status);
    int32_t start = -1, length = -1;
    ASSERT_EQ(0, ZVOP_Matrix_GetActiveRange(dst, 0, &start, &length));
    EXPECT_EQ(0, start);
    EXPECT_EQ(1, length) << "the batch holds the one image prepared";
    ZVOP_Matrix_Read(dst);
    const cv::Mat got(32, 32, CV_8UC1, ZVOP_Matrix_Ptr2(dst, nullptr));
    // The fill colour is an RGB value turned into luma: one value, not the default grey.
    const uint8_t pad = got.at<uint8_t>(0, 0);
    EXPECT_NE(128, pad);
    for (int r : {0, 3, 28, 31}) EXPECT_EQ(cv::countNonZero(got.row(r) != pad), 0) << "row " << r;
    EXPECT_GT(cv::countNonZero(got.row(16) != pad), 0) << "the picture in the middle";
    ZVOP_Matrix_Destroy(dst);
}

// Gradient magnitude (and angle) on the engine within its limits, the first source's size deciding.
TEST(UnitsIve_MagAndAng, servesWithinTheEngineLimits) {
    Handle h;
    AlgUtilsACCUnit* ive = h.unit(kAccUnitSDIVE);
    cv::Mat ramp(64, 64, CV_8UC1);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c) ramp.at<uint8_t>(r, c) = static_cast<uint8_t>(c * 3);
    Mat s(ramp, ZVOP_MATRIX_8UC1), mag(64, 64, ZVOP_MATRIX_16UC1), ang(64, 64, ZVOP_MATRIX_8UC1);
    zvivs_alg_utils_mag_and_ang_param_tag c{};
    c.ksize = 3;
    ASSERT_EQ(0, MagAndAng_sd_ive(ive, s.ref(), 1, mag.ref(), nullptr, &c));
    EXPECT_GT(mag.view().at<uint16_t>(32, 32), 0) << "a horizontal ramp has a gradient";
    mag.view().setTo(0);
    ang.view().setTo(77);
    ASSERT_EQ(0, MagAndAng_sd_ive(ive, s.ref(), 1, mag.ref(), ang.ref(), &c));
    EXPECT_GT(mag.view().at<uint16_t>(32, 32), 0);
    EXPECT_NE(77, ang.view().at<uint8_t>(32, 32)) << "the angles are written when wanted";
    // A vertical step of 100 at column 32: the centred 3 x 3 derivative sees it at columns 31
    // and 32 only, 4 x 100 each.
    cv::Mat step(64, 64, CV_8UC1, cv::Scalar(0));
    step.colRange(32, 64).setTo(100);
    Mat st(step, ZVOP_MATRIX_8UC1);
    ASSERT_EQ(0, MagAndAng_sd_ive(ive, st.ref(), 1, mag.ref(), nullptr, &c));
    const cv::Mat m = mag.view();
    EXPECT_EQ(m.at<uint16_t>(32, 30), 0);
    EXPECT_EQ(m.at<uint16_t>(32, 31), 400);
    EXPECT_EQ(m.at<uint16_t>(32, 32), 400);
    EXPECT_EQ(m.at<uint16_t>(32, 33), 0);
    Mat narrow(64, 63, ZVOP_MATRIX_8UC1), nmag(64, 63, ZVOP_MATRIX_16UC1),
        low(63, 64, ZVOP_MATRIX_8UC1), lmag(63, 64, ZVOP_MATRIX_16UC1);
    EXPECT_EQ(-1, MagAndAng_sd_ive(ive, narrow.ref(), 1, nmag.ref(), nullptr, &c));
    EXPECT_EQ(-1, MagAndAng_sd_ive(ive, low.ref(), 1, lmag.ref(), nullptr, &c));
    Mat tall(1040, 64, ZVOP_MATRIX_8UC1), tmag(1040, 64, ZVOP_MATRIX_16UC1);
    EXPECT_EQ(-1, MagAndAng_sd_ive(ive, tall.ref(), 1, tmag.ref(), nullptr, &c)) << "1040 rows";
}

}  // namespace
