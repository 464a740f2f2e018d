#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "plugins/common/data/test/LogCapture.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"

namespace {

// A smooth NV12 scene: luminance and chroma gradients with a soft disc.
std::vector<uint8_t> sceneNv12(int w, int h) {
    std::vector<uint8_t> f(static_cast<size_t>(w) * h * 3 / 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double d = std::hypot(x - w * 0.4, y - h * 0.5) / (h * 0.3);
            f[static_cast<size_t>(y) * w + x] =
                static_cast<uint8_t>(40 + 150.0 * x / w + 50 * std::exp(-d * d));
        }
    uint8_t* uv = f.data() + static_cast<size_t>(w) * h;
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) {
            uv[y * w + 2 * x] = static_cast<uint8_t>(128 + 60.0 * std::sin(x * 0.02));
            uv[y * w + 2 * x + 1] = static_cast<uint8_t>(128 + 50.0 * std::cos(y * 0.03));
        }
    return f;
}

zvivs_pic_t picture(uint8_t* mem, int w, int h) {
    zvivs_pic_t pic{};
    pic.image_info.width = w;
    pic.image_info.height = h;
    pic.image_info.stride = w;
    pic.image_info.color_space = ZVIVS_COLORSPACE_NV12;
    pic.buffer_addr1.addr1 = mem;
    pic.buffer_addr1.addr2 = mem + static_cast<size_t>(w) * h;
    return pic;
}

struct Fixture {
    Fixture() {
        cfg.byte_size = sizeof cfg;
        ZVIVS_ALG_Utils_CreatePrm prm{};
        prm.platform_config = &cfg;
        ZVIVS_ALG_Utils_Create(&handle, &prm);
        param.size = sizeof param;
        param.norm_mode = 1;
        param.dest_data_type = CNN_PREPROCESS_DEST_FLOAT32;
        ctrl.dst_cs = ZVOP_IVS_COLORSPACE_RGBP;
        ctrl.disable_roi = 1;
    }
    ~Fixture() { ZVIVS_ALG_Utils_Destroy(handle); }
    zvivs_platform_config_t cfg{};
    ZVIVS_ALG_UTILS_HANDLE handle = nullptr;
    CNNPreProcessParam param{};
    zvivs_alg_utils_cnnpre_param_tag ctrl{};
};

}  // namespace

TEST(CnnPreProcess_Oracle, nv12FrameMatchesOpenCvBlobFromImage) {
    const int W = 1280, H = 720, N = 640;
    std::vector<uint8_t> frame = sceneNv12(W, H);
    zvivs_pic_t pic = picture(frame.data(), W, H);
    // OpenCV converts first and then resizes; the default order resizes the 4:2:0 planes first,
    // whose chroma is then interpolated on its own grid, so it may differ by a few levels at chroma
    // slopes.
    struct Order {
        uint32_t cvtFirst;
        double maxLevels, meanLevels;
    } orders[] = {{1, 2.5, 0.6}, {0, 6.0, 0.6}};
    for (const Order& order : orders) {
        SCOPED_TRACE(order.cvtFirst ? "convert first" : "resize first");
        Fixture fx;
        zvivs_csc_param_t csc{};
        csc.size = sizeof csc;
        csc.is_cvt_first = order.cvtFirst;
        fx.param.csc_param = &csc;
        zvop_image_t img = nullptr;
        ASSERT_EQ(ZVOP_Image_Create_FromZVivsPicImg(&img, &pic, 0x20), 0);
        zvop_matrix_t input = nullptr;
        const int32_t sizes[4] = {1, 3, N, N};
        ASSERT_EQ(
            ZVOP_Matrix_Create2(&input, 4, sizes, nullptr, ZVOP_MATRIX_32FC1, nullptr, nullptr, 4),
            0);
        ASSERT_EQ(
            ZVIVS_ALG_Utils_CnnPreProcess(fx.handle, &img, nullptr, 1, input, &fx.param, &fx.ctrl),
            0);

        cv::Mat yuv(H * 3 / 2, W, CV_8UC1, frame.data()), bgr;
        cv::cvtColor(yuv, bgr, cv::COLOR_YUV2BGR_NV12);
        cv::Mat blob =
            cv::dnn::blobFromImage(bgr, 1.0 / 255, cv::Size(N, N), cv::Scalar(), true, false);
        ZVOP_Matrix_Read(input);
        const float* ours = static_cast<const float*>(ZVOP_Matrix_Ptr2(input, nullptr));
        const float* ref = blob.ptr<float>();
        double maxDiff = 0, sumDiff = 0;
        const size_t count = static_cast<size_t>(3) * N * N;
        for (size_t i = 0; i < count; ++i) {
            double d = std::fabs(ours[i] - ref[i]);
            maxDiff = std::max(maxDiff, d);
            sumDiff += d;
        }
        EXPECT_LT(maxDiff, order.maxLevels / 255);
        EXPECT_LT(sumDiff / count, order.meanLevels / 255);
        ZVOP_Matrix_Destroy(input);
        ZVOP_Image_Destroy(img);
    }
}

TEST(CnnPreProcess_Oracle, bgrOrderWithMeansMatchesOpenCv) {
    const int W = 320, H = 240, N = 128;
    std::vector<uint8_t> frame = sceneNv12(W, H);
    zvivs_pic_t pic = picture(frame.data(), W, H);
    Fixture fx;
    const float mean[3] = {10, 20, 30};  // given in R, G, B order
    fx.param.mean_mode = 2;
    fx.param.mean_value = mean;
    fx.param.norm_mode = 0;
    fx.ctrl.dst_cs = ZVOP_IVS_COLORSPACE_BGRP;
    zvop_image_t img = nullptr;
    ASSERT_EQ(ZVOP_Image_Create_FromZVivsPicImg(&img, &pic, 0x20), 0);
    zvop_matrix_t input = nullptr;
    const int32_t sizes[4] = {2, 3, N, N};
    ASSERT_EQ(
        ZVOP_Matrix_Create2(&input, 4, sizes, nullptr, ZVOP_MATRIX_32FC1, nullptr, nullptr, 4), 0);
    ASSERT_EQ(
        ZVIVS_ALG_Utils_CnnPreProcess(fx.handle, &img, nullptr, 1, input, &fx.param, &fx.ctrl), 0);

    cv::Mat yuv(H * 3 / 2, W, CV_8UC1, frame.data()), bgr;
    cv::cvtColor(yuv, bgr, cv::COLOR_YUV2BGR_NV12);
    cv::Mat blob =
        cv::dnn::blobFromImage(bgr, 1.0, cv::Size(N, N), cv::Scalar(30, 20, 10), false, false);
    ZVOP_Matrix_Read(input);
    const float* ours = static_cast<const float*>(ZVOP_Matrix_Ptr2(input, nullptr));
    double maxDiff = 0;
    for (size_t i = 0; i < static_cast<size_t>(3) * N * N; ++i)
        maxDiff = std::max(maxDiff, static_cast<double>(std::fabs(ours[i] - blob.ptr<float>()[i])));
    EXPECT_LT(maxDiff, 6.0);
    ZVOP_Matrix_Destroy(input);
    ZVOP_Image_Destroy(img);
}

TEST(CnnPreProcess_Checks, refusesBadArguments) {
    Fixture fx;
    zvop_image_t img = nullptr;
    ASSERT_EQ(ZVOP_Image_Create(&img, 16, 16, ZVOP_IVS_COLORSPACE_YUV420SP, 0, nullptr, 0, 0), 0);
    zvop_matrix_t yuvIn = nullptr, rgbIn = nullptr, odd = nullptr;
    const int32_t yuvSizes[4] = {1, 1, 360, 320}, rgbSizes[4] = {1, 3, 8, 8},
                  oddSizes[4] = {1, 1, 361, 320};
    ASSERT_EQ(
        ZVOP_Matrix_Create2(&yuvIn, 4, yuvSizes, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4),
        0);
    ASSERT_EQ(
        ZVOP_Matrix_Create2(&rgbIn, 4, rgbSizes, nullptr, ZVOP_MATRIX_32FC1, nullptr, nullptr, 4),
        0);
    ASSERT_EQ(
        ZVOP_Matrix_Create2(&odd, 4, oddSizes, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4), 0);
    LogCapture log;
    EXPECT_EQ(
        ZVIVS_ALG_Utils_CnnPreProcess(fx.handle, &img, nullptr, 513, rgbIn, &fx.param, &fx.ctrl),
        -2);
    EXPECT_TRUE(log.has(checkText("src_num > 0 && src_num <= 512")));

    fx.ctrl.dst_cs = ZVOP_IVS_COLORSPACE_YUV420SP;
    fx.param.dest_data_type = CNN_PREPROCESS_DEST_INT8;
    int rc = ZVIVS_ALG_Utils_CnnPreProcess(fx.handle, &img, nullptr, 1, yuvIn, &fx.param, &fx.ctrl);
    EXPECT_NE(rc, -2) << "a 360-row YUV input (240 luminance rows) passes the checks";
    EXPECT_EQ(ZVIVS_ALG_Utils_CnnPreProcess(fx.handle, &img, nullptr, 1, odd, &fx.param, &fx.ctrl),
              -2);
    EXPECT_TRUE(log.has(checkText("(dst_height * 3 / 2) == dst_height15 && dst_height % 2 == 0")));

    fx.ctrl.dst_cs = ZVOP_IVS_COLORSPACE_RGBP;
    fx.param.dest_data_type = CNN_PREPROCESS_DEST_DEFAULT;
    EXPECT_EQ(
        ZVIVS_ALG_Utils_CnnPreProcess(fx.handle, &img, nullptr, 1, rgbIn, &fx.param, &fx.ctrl), -2);
    EXPECT_TRUE(log.has(checkText("param->dest_data_type != CNN_PREPROCESS_DEST_DEFAULT")));
    fx.param.dest_data_type = CNN_PREPROCESS_DEST_FLOAT32;
    fx.param.size = 64;
    EXPECT_EQ(
        ZVIVS_ALG_Utils_CnnPreProcess(fx.handle, &img, nullptr, 1, rgbIn, &fx.param, &fx.ctrl), -2);
    EXPECT_TRUE(log.has(checkText("param->size == sizeof(*param)")));
    fx.param.size = sizeof fx.param;

    ZVOP_Rect_t rects[2] = {{{0, 0}, {7, 7}}, {{0, 0}, {3, 3}}};
    fx.ctrl.dst_rect_flag = 2;
    EXPECT_EQ(ZVIVS_ALG_Utils_CnnPreProcess(fx.handle, &img, rects, 1, rgbIn, &fx.param, &fx.ctrl),
              -1)
        << "destination rectangles come from the second half; the portable body does not place "
           "them";
    rects[1] = {{3, 3}, {3, 3}};
    EXPECT_EQ(ZVIVS_ALG_Utils_CnnPreProcess(fx.handle, &img, rects, 1, rgbIn, &fx.param, &fx.ctrl),
              -2);
    EXPECT_TRUE(log.has(
        checkText("dst_rect[i].ul.x < dst_rect[i].lr.x && dst_rect[i].ul.y < dst_rect[i].lr.y")));
    fx.ctrl.dst_rect_flag = 0;
    fx.ctrl.reserved[9] = 1;
    EXPECT_EQ(
        ZVIVS_ALG_Utils_CnnPreProcess(fx.handle, &img, nullptr, 1, rgbIn, &fx.param, &fx.ctrl), -2);
    ZVOP_Matrix_Destroy(yuvIn);
    ZVOP_Matrix_Destroy(rgbIn);
    ZVOP_Matrix_Destroy(odd);
    ZVOP_Image_Destroy(img);
}
