// The VGS unit on the scaler stand-in: the pairs it serves, the ones it declines to the next unit,
// and the CNN preparation's refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "plugins/common/data/test/LogCapture.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/units/AlgUtilsEngineKernels.h"
#include "plugins/common/units/test/UnitsTestUtil.h"

namespace {

using kvut::Handle;

// A media-memory image of random planes.
struct Img {
    Img(int w, int h, int cs, unsigned seed) {
        EXPECT_EQ(ZVOP_Image_Create(&im, w, h, cs, 0, nullptr, 0, 0), 0);
        std::mt19937 rng(seed);
        for (int k = 0; k < ZVOP_Image_MatrixNumber(im); ++k) {
            zvop_matrix_t m = ZVOP_Image_GetMatrix(im, k);
            ZVOP_Matrix_Write(m);
            for (int r = 0; r < ZVOP_Matrix_Rows(m); ++r) {
                auto* p = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(m, r, 0));
                for (int c = 0;
                     c < ZVOP_Matrix_Cols(m) * ZVOP_MATRIX_TYPE_CHANNEL(ZVOP_Matrix_Type(m)); ++c)
                    p[c] = static_cast<uint8_t>(96 + (r * 3 + c * 5) % 64 + rng() % 4);
            }
        }
    }
    ~Img() { ZVOP_Image_Destroy(im); }
    Img(const Img&) = delete;
    Img& operator=(const Img&) = delete;
    std::vector<uint8_t> plane0() const {
        zvop_matrix_t m = ZVOP_Image_GetMatrix(im, 0);
        ZVOP_Matrix_Read(m);
        std::vector<uint8_t> out;
        for (int r = 0; r < ZVOP_Matrix_Rows(m); ++r) {
            const auto* p = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr(m, r, 0));
            out.insert(out.end(), p, p + ZVOP_Matrix_Cols(m));
        }
        return out;
    }
    zvop_image_t im = nullptr;
};

TEST(UnitsVgs_Resize, servesGreyAndNv21AndDeclinesTheRest) {
    Handle h;
    AlgUtilsACCUnit* vgs = h.unit(kAccUnitSDVGS);
    ASSERT_NE(vgs, nullptr);
    struct Case {
        int sw, sh, scs, dw, dh, dcs, expect;
        const char* what;
    } cases[] = {
        {64, 48, ZVOP_IVS_COLORSPACE_Y, 32, 24, ZVOP_IVS_COLORSPACE_Y, 0, "grey"},
        // The unit lets an odd grey width through; the scaler wrapper's own limits refuse it (an
        // odd NV21 picture cannot be made: the image refuses odd sizes).
        {63, 48, ZVOP_IVS_COLORSPACE_Y, 32, 24, ZVOP_IVS_COLORSPACE_Y, -1, "grey of odd width"},
        {64, 48, ZVOP_IVS_COLORSPACE_YUV420SP_VU, 32, 24, ZVOP_IVS_COLORSPACE_YUV420SP_VU, 0,
         "NV21"},
        {64, 46, ZVOP_IVS_COLORSPACE_YUV420SP_VU, 32, 22, ZVOP_IVS_COLORSPACE_YUV420SP_VU, 0,
         "NV21 of heights not a multiple of 4"},
        {64, 48, ZVOP_IVS_COLORSPACE_YUV420SP, 32, 24, ZVOP_IVS_COLORSPACE_YUV420SP, -1,
         "NV12 to NV12"},
        {64, 48, ZVOP_IVS_COLORSPACE_YUV420SP, 32, 24, ZVOP_IVS_COLORSPACE_Y, 0,
         "NV12 luma to grey"},
        {64, 48, ZVOP_IVS_COLORSPACE_RGB, 32, 24, ZVOP_IVS_COLORSPACE_RGB, -1, "packed RGB"},
    };
    for (const Case& c : cases) {
        Img s(c.sw, c.sh, c.scs, 1), d(c.dw, c.dh, c.dcs, 2);
        EXPECT_EQ(c.expect, BilinearResize_sd_vgs(vgs, &s.im, 1, &d.im, 0, 0)) << c.what;
        if (c.expect != 0) continue;
        // The scaler's own arithmetic: close to the portable unit's resize of the same planes.
        Handle portable(0);
        Img ref(c.dw, c.dh, c.dcs, 3);
        ASSERT_EQ(0, ZVIVS_ALG_Utils_BilinearResize(portable.h, &s.im, 1, &ref.im, 0, 0)) << c.what;
        const auto got = d.plane0(), want = ref.plane0();
        double sum = 0;
        for (size_t i = 0; i < got.size(); ++i) sum += std::abs(got[i] - want[i]);
        EXPECT_LT(sum / static_cast<double>(got.size()), 3.0) << c.what;
    }
}

TEST(UnitsVgs_CnnPreProcess, refusesOtherSourcesAndConversionFirst) {
    Handle h;
    AlgUtilsACCUnit* vgs = h.unit(kAccUnitSDVGS);
    const int32_t sizes[4] = {1, 3, 32, 32};
    zvop_matrix_t dst = nullptr;
    ASSERT_EQ(0,
              ZVOP_Matrix_Create2(&dst, 4, sizes, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr, 0));
    CNNPreProcessParam param{};
    param.size = sizeof param;
    zvivs_csc_param_t csc{};
    zvivs_alg_utils_cnnpre_param_tag ctrl{};
    ctrl.dst_cs = ZVOP_IVS_COLORSPACE_RGBP;

    // Grey and NV21 are the only sources: every other space is refused by its own code.
    for (int cs : {ZVOP_IVS_COLORSPACE_RGB, ZVOP_IVS_COLORSPACE_YUV420SP,
                   ZVOP_IVS_COLORSPACE_YUV420, ZVOP_IVS_COLORSPACE_RGBP}) {
        Img other(64, 48, cs, 4);
        EXPECT_EQ(-7, CnnPreProcess_sd_vgs(vgs, &other.im, nullptr, 1, dst, &param, &ctrl))
            << "source space " << cs;
    }

    Img nv21(64, 48, ZVOP_IVS_COLORSPACE_YUV420SP_VU, 5);
    csc.is_cvt_first = 1;
    param.csc_param = &csc;
    EXPECT_EQ(-8, CnnPreProcess_sd_vgs(vgs, &nv21.im, nullptr, 1, dst, &param, &ctrl))
        << "conversion first";

    ctrl.dst_cs = ZVOP_IVS_COLORSPACE_RGB;
    csc.is_cvt_first = 0;
    EXPECT_EQ(-1, CnnPreProcess_sd_vgs(vgs, &nv21.im, nullptr, 1, dst, &param, &ctrl))
        << "packed RGB output";

    ctrl.dst_cs = ZVOP_IVS_COLORSPACE_RGBP;
    ctrl.dst_matrix_num = 1;
    EXPECT_EQ(-1, CnnPreProcess_sd_vgs(vgs, &nv21.im, nullptr, 1, &dst, &param, &ctrl))
        << "an array of destination matrices";
    // Refused by the count alone, before the matrix is looked at.
    EXPECT_EQ(-1, CnnPreProcess_sd_vgs(vgs, &nv21.im, nullptr, 1, dst, &param, &ctrl))
        << "a count of one with one matrix";
    ctrl.dst_matrix_num = 0;
    const int32_t five[5] = {1, 3, 32, 32, 1};
    zvop_matrix_t grouped = nullptr;
    ASSERT_EQ(
        0, ZVOP_Matrix_Create2(&grouped, 5, five, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr, 0));
    EXPECT_EQ(-1, CnnPreProcess_sd_vgs(vgs, &nv21.im, nullptr, 1, grouped, &param, &ctrl))
        << "a five-dimensional destination";
    ZVOP_Matrix_Destroy(grouped);
    ZVOP_Matrix_Destroy(dst);
}

TEST(UnitsVgs_CnnPreProcess, aDestinationRectangleWiderThanTheInputIsRefused) {
    Handle h;
    AlgUtilsACCUnit* vgs = h.unit(kAccUnitSDVGS);
    const int32_t sizes[4] = {1, 1, 32, 32};
    zvop_matrix_t dst = nullptr;
    ASSERT_EQ(0,
              ZVOP_Matrix_Create2(&dst, 4, sizes, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr, 0));
    CNNPreProcessParam param{};
    param.size = sizeof param;
    param.dest_data_type = CNN_PREPROCESS_DEST_FOLLOW;
    zvivs_alg_utils_cnnpre_param_tag ctrl{};
    ctrl.dst_cs = ZVOP_IVS_COLORSPACE_Y;
    ctrl.dst_rect_flag = 1;
    const ZVOP_Rect_t rect{{0, 0}, {47, 15}};
    Img grey(64, 48, ZVOP_IVS_COLORSPACE_Y, 6);
    LogCapture log;
    EXPECT_EQ(-1, CnnPreProcess_sd_vgs(vgs, &grey.im, &rect, 1, dst, &param, &ctrl));
    EXPECT_TRUE(log.has("is crossed by the image dst")) << log.text();

    // Of the destination's size but lying partly outside it: the engine would write past the
    // picture.
    for (const ZVOP_Rect_t crossing :
         {ZVOP_Rect_t{{20, 0}, {35, 15}}, ZVOP_Rect_t{{0, 24}, {15, 39}},
          ZVOP_Rect_t{{-2, 0}, {13, 15}}}) {
        log.clear();
        EXPECT_EQ(-1, CnnPreProcess_sd_vgs(vgs, &grey.im, &crossing, 1, dst, &param, &ctrl))
            << crossing.ul.x << "," << crossing.ul.y;
        EXPECT_TRUE(log.has("is crossed by the image dst")) << log.text();
    }

    // Inside the destination: the engine scales the picture into the rectangle.
    const ZVOP_Rect_t inside{{0, 0}, {15, 15}};
    EXPECT_EQ(0, CnnPreProcess_sd_vgs(vgs, &grey.im, &inside, 1, dst, &param, &ctrl));
    ZVOP_Matrix_Destroy(dst);
}

// A network input tensor [1, C, 32, 32] in media memory, its elements as numbers.
struct Tensor {
    Tensor(int channels, uint32_t type, int batch = 1) : floats(type == ZVOP_MATRIX_32FC1) {
        const int32_t sizes[4] = {batch, channels, 32, 32};
        EXPECT_EQ(0, ZVOP_Matrix_Create2(&m, 4, sizes, nullptr, type, nullptr, nullptr, 0));
        count = static_cast<size_t>(batch) * channels * 32 * 32;
        fill(-1);
    }
    ~Tensor() { ZVOP_Matrix_Destroy(m); }
    Tensor(const Tensor&) = delete;
    Tensor& operator=(const Tensor&) = delete;
    void fill(double v) {
        ZVOP_Matrix_Write(m);
        void* p = ZVOP_Matrix_Ptr2(m, nullptr);
        for (size_t i = 0; i < count; ++i) {
            if (floats)
                static_cast<float*>(p)[i] = static_cast<float>(v);
            else
                static_cast<uint8_t*>(p)[i] = static_cast<uint8_t>(v);
        }
    }
    std::vector<double> values() const {
        ZVOP_Matrix_Read(m);
        const void* p = ZVOP_Matrix_Ptr2(m, nullptr);
        std::vector<double> out(count);
        for (size_t i = 0; i < count; ++i)
            out[i] = floats ? static_cast<const float*>(p)[i] : static_cast<const uint8_t*>(p)[i];
        return out;
    }
    zvop_matrix_t m = nullptr;
    bool floats;
    size_t count = 0;
};

// Through the engine path (grey) and the RGB path (NV21 scaled by the engine, converted on the
// CPU), letterboxed or not, into 8-bit or float tensors: the picture is close to the portable
// unit's, the letterbox margins are exactly its fill, and the status word tells the letterbox.
TEST(UnitsVgs_CnnPreProcess, scalesPlacesAndConvertsLikeThePortableUnit) {
    Handle h, portable(0);
    AlgUtilsACCUnit* vgs = h.unit(kAccUnitSDVGS);
    struct Case {
        int scs, dcs, channels;
        int fixed;  // the parameter's fixed_scale: only 1 letterboxes
        bool toFloat;
        const char* what;
    } cases[] = {
        {ZVOP_IVS_COLORSPACE_Y, ZVOP_IVS_COLORSPACE_Y, 1, false, false, "grey"},
        {ZVOP_IVS_COLORSPACE_Y, ZVOP_IVS_COLORSPACE_Y, 1, true, false, "grey letterboxed"},
        {ZVOP_IVS_COLORSPACE_Y, ZVOP_IVS_COLORSPACE_Y, 1, 2, false, "grey, fixed_scale 2"},
        {ZVOP_IVS_COLORSPACE_Y, ZVOP_IVS_COLORSPACE_Y, 1, false, true, "grey into floats"},
        {ZVOP_IVS_COLORSPACE_YUV420SP_VU, ZVOP_IVS_COLORSPACE_RGBP, 3, false, false, "RGBP"},
        {ZVOP_IVS_COLORSPACE_YUV420SP_VU, ZVOP_IVS_COLORSPACE_RGBP, 3, true, false,
         "RGBP letterboxed"},
        {ZVOP_IVS_COLORSPACE_YUV420SP_VU, ZVOP_IVS_COLORSPACE_BGRP, 3, true, true,
         "BGRP letterboxed into floats"},
    };
    for (const Case& c : cases) {
        Img src(64, 48, c.scs, 7);  // 64 x 48 into 32 x 32: letterboxed to 32 x 24 at row 4
        const uint32_t type = c.toFloat ? ZVOP_MATRIX_32FC1 : ZVOP_MATRIX_8UC1;
        Tensor got(c.channels, type), want(c.channels, type);
        CNNPreProcessParam param{};
        param.size = sizeof param;
        param.dest_data_type = c.toFloat ? CNN_PREPROCESS_DEST_FLOAT32 : CNN_PREPROCESS_DEST_FOLLOW;
        param.fixed_scale = c.fixed;
        zvivs_alg_utils_cnnpre_param_tag ctrl{};
        ctrl.dst_cs = static_cast<uint32_t>(c.dcs);
        ctrl.fixed_scale_status = 7;
        ASSERT_EQ(0, CnnPreProcess_sd_vgs(vgs, &src.im, nullptr, 1, got.m, &param, &ctrl))
            << c.what;
        EXPECT_EQ(ctrl.fixed_scale_status, c.fixed == 1 ? 2u : 0u) << c.what;
        zvivs_alg_utils_cnnpre_param_tag ref{};
        ref.dst_cs = static_cast<uint32_t>(c.dcs);
        ASSERT_EQ(
            0, ZVIVS_ALG_Utils_CnnPreProcess(portable.h, &src.im, nullptr, 1, want.m, &param, &ref))
            << c.what;
        const auto a = got.values(), b = want.values();
        double sum = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            sum += std::abs(a[i] - b[i]);
            const int row = static_cast<int>(i / 32) % 32;
            if (c.fixed == 1 && (row < 4 || row >= 28)) {
                ASSERT_EQ(a[i], b[i]) << c.what << ": margin row " << row;
            }
        }
        EXPECT_LT(sum / static_cast<double>(a.size()), 3.0) << c.what;
    }
}

// Two pictures through the RGB path, letterboxed by the conversion record's own fixed-scale switch
// and fill colour: each batch entry has its own intermediate picture and matches the portable
// unit's preparation of its picture.
TEST(UnitsVgs_CnnPreProcess, aBatchLetterboxedByTheConversionRecord) {
    Handle h, portable(0);
    AlgUtilsACCUnit* vgs = h.unit(kAccUnitSDVGS);
    Img a(64, 48, ZVOP_IVS_COLORSPACE_YUV420SP_VU, 21),
        b(64, 48, ZVOP_IVS_COLORSPACE_YUV420SP_VU, 22);
    zvop_image_t images[2] = {a.im, b.im};
    Tensor got(3, ZVOP_MATRIX_8UC1, 2), want(3, ZVOP_MATRIX_8UC1, 2);
    zvivs_csc_param_t csc{};
    csc.size = sizeof csc;
    csc.is_fixed_scale = 1;
    csc.fill_color = 0x404040;
    CNNPreProcessParam param{};
    param.size = sizeof param;
    param.dest_data_type = CNN_PREPROCESS_DEST_FOLLOW;
    param.csc_param = &csc;
    zvivs_alg_utils_cnnpre_param_tag ctrl{};
    ctrl.dst_cs = ZVOP_IVS_COLORSPACE_RGBP;
    ASSERT_EQ(0, CnnPreProcess_sd_vgs(vgs, images, nullptr, 2, got.m, &param, &ctrl));
    EXPECT_EQ(2u, ctrl.fixed_scale_status);
    zvivs_alg_utils_cnnpre_param_tag ref{};
    ref.dst_cs = ZVOP_IVS_COLORSPACE_RGBP;
    ASSERT_EQ(0,
              ZVIVS_ALG_Utils_CnnPreProcess(portable.h, images, nullptr, 2, want.m, &param, &ref));
    const auto x = got.values(), y = want.values();
    for (int entry = 0; entry < 2; ++entry) {
        SCOPED_TRACE(entry);
        double sum = 0;
        const size_t per = 3 * 32 * 32;
        for (size_t i = entry * per; i < (entry + 1) * per; ++i) {
            sum += std::abs(x[i] - y[i]);
            const int row = static_cast<int>(i / 32) % 32;
            if (row < 4 || row >= 28) {
                ASSERT_EQ(0x40, x[i]) << "margin row " << row;
            }
        }
        EXPECT_LT(sum / static_cast<double>(per), 3.0);
    }
}

// An NV21 picture into an RGBP rectangle at odd coordinates: the rectangle is aligned for the
// NV21 intermediate exactly as the portable unit aligns it, so both give the same tensor.
TEST(UnitsVgs_CnnPreProcess, anOddRectangleOnTheRgbPathIsAlignedLikeThePortableUnit) {
    Handle h, portable(0);
    AlgUtilsACCUnit* vgs = h.unit(kAccUnitSDVGS);
    Img src(64, 48, ZVOP_IVS_COLORSPACE_YUV420SP_VU, 23);
    const ZVOP_Rect_t rect = {{5, 7}, {26, 24}};
    Tensor got(3, ZVOP_MATRIX_8UC1), want(3, ZVOP_MATRIX_8UC1);
    got.fill(9);
    want.fill(9);
    CNNPreProcessParam param{};
    param.size = sizeof param;
    param.dest_data_type = CNN_PREPROCESS_DEST_FOLLOW;
    zvivs_alg_utils_cnnpre_param_tag ctrl{};
    ctrl.dst_cs = ZVOP_IVS_COLORSPACE_RGBP;
    ctrl.dst_rect_flag = 1;
    ASSERT_EQ(0, CnnPreProcess_sd_vgs(vgs, &src.im, &rect, 1, got.m, &param, &ctrl));
    zvivs_alg_utils_cnnpre_param_tag ref = ctrl;
    ASSERT_EQ(0,
              ZVIVS_ALG_Utils_CnnPreProcess(portable.h, &src.im, &rect, 1, want.m, &param, &ref));
    const auto a = got.values(), b = want.values();
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        sum += std::abs(a[i] - b[i]);
        const int x = static_cast<int>(i % 32), y = static_cast<int>(i / 32) % 32;
        if (x < 4 || x > 27 || y < 6 || y > 25) {
            ASSERT_EQ(a[i], b[i]) << "outside the rectangle at " << x << "," << y;
            ASSERT_EQ(9, a[i]) << "left as it was at " << x << "," << y;
        }
    }
    EXPECT_LT(sum / static_cast<double>(a.size()), 3.0);
}

// A destination rectangle on the engine path: flag 1 fills the picture around it with the fill
// colour, 0 and 2 leave the margins; a rectangle of the whole picture is taken as it is.
TEST(UnitsVgs_CnnPreProcess, fillFlagsAroundTheDestinationRectangle) {
    Handle h;
    AlgUtilsACCUnit* vgs = h.unit(kAccUnitSDVGS);
    Img grey(64, 48, ZVOP_IVS_COLORSPACE_Y, 11);
    struct Case {
        uint32_t fillFlag;
        ZVOP_Rect_t rect;
        int margin;  // the bytes around the rectangle afterwards
    } cases[] = {
        {1, {{4, 8}, {27, 23}}, 0x80},
        {0, {{4, 8}, {27, 23}}, 3},
        {2, {{4, 8}, {27, 23}}, 3},
        {1, {{0, 0}, {31, 31}}, -1},
    };
    for (const Case& c : cases) {
        const int32_t sizes[4] = {1, 1, 32, 32};
        zvop_matrix_t dst = nullptr;
        ASSERT_EQ(
            0, ZVOP_Matrix_Create2(&dst, 4, sizes, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr, 0));
        ZVOP_Matrix_Write(dst);
        auto* p = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(dst, nullptr));
        std::memset(p, 3, 32 * 32);
        CNNPreProcessParam param{};
        param.size = sizeof param;
        param.dest_data_type = CNN_PREPROCESS_DEST_FOLLOW;
        zvivs_alg_utils_cnnpre_param_tag ctrl{};
        ctrl.dst_cs = ZVOP_IVS_COLORSPACE_Y;
        ctrl.dst_rect_flag = 1;
        ctrl.dst_fill_flag = c.fillFlag;
        EXPECT_EQ(0, CnnPreProcess_sd_vgs(vgs, &grey.im, &c.rect, 1, dst, &param, &ctrl))
            << c.fillFlag;
        ZVOP_Matrix_Read(dst);
        int inside3 = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool in =
                    x >= c.rect.ul.x && x <= c.rect.lr.x && y >= c.rect.ul.y && y <= c.rect.lr.y;
                const uint8_t v = p[y * 32 + x];
                if (!in) {
                    ASSERT_EQ(v, c.margin) << "flag " << c.fillFlag << " at " << x << "," << y;
                }
                inside3 += in && v == 3;
            }
        EXPECT_LT(inside3, 8) << "the engine drew the picture into the rectangle";
        ZVOP_Matrix_Destroy(dst);
    }
}

// With rectangle flag 2 the list holds the source rectangles, then the destination rectangles:
// each image's region is scaled into its rectangle and nothing outside it is written.
TEST(UnitsVgs_CnnPreProcess, sourceRectanglesThenDestinationRectangles) {
    Handle h, portable(0);
    AlgUtilsACCUnit* vgs = h.unit(kAccUnitSDVGS);
    Img a(64, 48, ZVOP_IVS_COLORSPACE_Y, 9), b(64, 48, ZVOP_IVS_COLORSPACE_Y, 10);
    zvop_image_t images[2] = {a.im, b.im};
    const ZVOP_Rect_t rects[4] = {{{8, 4}, {47, 35}},
                                  {{0, 0}, {63, 47}},  // sources
                                  {{0, 0}, {15, 11}},
                                  {{10, 16}, {29, 31}}};  // destinations
    auto run = [&](bool onVgs, std::vector<uint8_t>* out) {
        const int32_t sizes[4] = {2, 1, 32, 32};
        zvop_matrix_t dst = nullptr;
        EXPECT_EQ(
            0, ZVOP_Matrix_Create2(&dst, 4, sizes, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr, 0));
        ZVOP_Matrix_Write(dst);
        std::memset(ZVOP_Matrix_Ptr2(dst, nullptr), 3, 2 * 32 * 32);
        CNNPreProcessParam param{};
        param.size = sizeof param;
        param.dest_data_type = CNN_PREPROCESS_DEST_FOLLOW;
        zvivs_alg_utils_cnnpre_param_tag ctrl{};
        ctrl.dst_cs = ZVOP_IVS_COLORSPACE_Y;
        ctrl.dst_rect_flag = 2;
        const int rc =
            onVgs ? CnnPreProcess_sd_vgs(vgs, images, rects, 2, dst, &param, &ctrl)
                  : ZVIVS_ALG_Utils_CnnPreProcess(portable.h, images, rects, 2, dst, &param, &ctrl);
        ZVOP_Matrix_Read(dst);
        const auto* p = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(dst, nullptr));
        out->assign(p, p + 2 * 32 * 32);
        ZVOP_Matrix_Destroy(dst);
        return rc;
    };
    std::vector<uint8_t> got, want;
    ASSERT_EQ(0, run(true, &got));
    ASSERT_EQ(0, run(false, &want));
    double sum = 0;
    int inside = 0;
    for (int i = 0; i < 2 * 32 * 32; ++i) {
        const int n = i / 1024, y = i / 32 % 32, x = i % 32;
        const ZVOP_Rect_t& r = rects[2 + n];
        if (x < r.ul.x || x > r.lr.x || y < r.ul.y || y > r.lr.y) {
            ASSERT_EQ(got[i], 3) << n << ": " << x << "," << y << " lies outside its rectangle";
            continue;
        }
        ++inside;
        sum += std::abs(got[i] - want[i]);
    }
    EXPECT_LT(sum / inside, 3.0);
}

// A failed engine call still runs the conversions that follow it (the NV21 batch into the RGB
// tensor, the 8-bit staging into the float tensor): they take what the work buffer holds, here
// the previous call's pictures, and the call answers the engine's error.
TEST(UnitsVgs_CnnPreProcess, aFailedEngineCallStillConverts) {
    struct Case {
        int scs, dcs, channels;
        uint32_t type;
        const char* what;
    } cases[] = {
        {ZVOP_IVS_COLORSPACE_Y, ZVOP_IVS_COLORSPACE_Y, 1, ZVOP_MATRIX_32FC1, "staging"},
        {ZVOP_IVS_COLORSPACE_YUV420SP_VU, ZVOP_IVS_COLORSPACE_RGBP, 3, ZVOP_MATRIX_8UC1,
         "RGB path"},
    };
    for (const Case& c : cases) {
        Handle h;
        AlgUtilsACCUnit* vgs = h.unit(kAccUnitSDVGS);
        Img src(64, 48, c.scs, 8);
        Tensor first(c.channels, c.type), second(c.channels, c.type);
        CNNPreProcessParam param{};
        param.size = sizeof param;
        param.dest_data_type =
            c.type == ZVOP_MATRIX_32FC1 ? CNN_PREPROCESS_DEST_FLOAT32 : CNN_PREPROCESS_DEST_FOLLOW;
        zvivs_alg_utils_cnnpre_param_tag ctrl{};
        ctrl.dst_cs = static_cast<uint32_t>(c.dcs);
        ASSERT_EQ(0, CnnPreProcess_sd_vgs(vgs, &src.im, nullptr, 1, first.m, &param, &ctrl));
        // Six columns: the engine takes no source narrower than eight.
        const ZVOP_Rect_t narrow{{0, 0}, {5, 47}};
        ctrl.fixed_scale_status = 7;
        EXPECT_NE(0, CnnPreProcess_sd_vgs(vgs, &src.im, &narrow, 1, second.m, &param, &ctrl))
            << c.what;
        EXPECT_EQ(ctrl.fixed_scale_status, 7u)
            << c.what << ": a failed call leaves the status word";
        EXPECT_EQ(second.values(), first.values()) << c.what;
    }
}

}  // namespace
