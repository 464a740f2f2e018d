// CNN input preparation through the operator framework's public entry on a portable-only handle,
// its placement steps, and the normalisation kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "plugins/common/data/SyncMatrix.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/imgproc/CnnPreProc_c.h"
#include "plugins/common/imgproc/ImgProcRegister.h"
#include "plugins/common/imgproc/test/ImgTestUtil.h"

using kvimgtest::OwnedPic;

namespace {

// A smooth 4:2:0 scene: luminance and chroma gradients with a soft disc (U first for nv12).
std::vector<uint8_t> scene420(int w, int h, bool vu = false) {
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
            const uint8_t u = static_cast<uint8_t>(128 + 60.0 * std::sin(x * 0.02));
            const uint8_t v = static_cast<uint8_t>(128 + 50.0 * std::cos(y * 0.03));
            uv[y * w + 2 * x] = vu ? v : u;
            uv[y * w + 2 * x + 1] = vu ? u : v;
        }
    return f;
}

zvivs_pic_t picture420(uint8_t* mem, int w, int h, uint32_t cs) {
    zvivs_pic_t pic;
    Image_Setup(&pic, w, h, cs, mem, 0);
    return pic;
}

struct Handle {
    Handle() {
        cfg.byte_size = sizeof cfg;
        ZVIVS_ALG_Utils_CreatePrm prm{};
        prm.platform_config = &cfg;
        ZVIVS_ALG_Utils_Create(&h, &prm);
    }
    ~Handle() { ZVIVS_ALG_Utils_Destroy(h); }
    zvivs_platform_config_t cfg{};  // platform type 0: the portable unit alone
    ZVIVS_ALG_UTILS_HANDLE h = nullptr;
};

struct Image {
    explicit Image(zvivs_pic_t pic) { ZVOP_Image_Create_FromZVivsPicImg(&img, &pic, 0x20); }
    ~Image() { ZVOP_Image_Destroy(img); }
    zvop_image_t img = nullptr;
};

struct Tensor {
    Tensor(std::vector<int32_t> sizes, uint32_t type) {
        ZVOP_Matrix_Create2(&m, static_cast<int32_t>(sizes.size()), sizes.data(), nullptr, type,
                            nullptr, nullptr, ZVOP_SYNC_HOST_MEMORY);
        ZVOP_Matrix_Write(m);
    }
    ~Tensor() { ZVOP_Matrix_Destroy(m); }
    template <typename T>
    T at(std::initializer_list<int32_t> idx) {
        ZVOP_Matrix_Read(m);
        auto* base = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(m, nullptr));
        const int32_t* st = ZVOP_Matrix_Steps(m);
        int64_t off = 0;
        int k = 0;
        for (int32_t i : idx) off += static_cast<int64_t>(i) * st[k++];
        T v;
        std::memcpy(&v, base + off, sizeof v);
        return v;
    }
    zvop_matrix_t m = nullptr;
};

struct Prep {
    Prep() {
        param.size = sizeof param;
        param.dest_data_type = CNN_PREPROCESS_DEST_FLOAT32;
        ctrl.dst_cs = ZVOP_IVS_COLORSPACE_RGBP;
        ctrl.disable_roi = 1;
        csc.size = sizeof csc;
        param.csc_param = &csc;
    }
    CNNPreProcessParam param{};
    zvivs_csc_param_t csc{};
    zvivs_alg_utils_cnnpre_param_tag ctrl{};
};

// Restores an environment variable when the test is over.
struct EnvGuard {
    explicit EnvGuard(const char* n) : name(n) {
        const char* v = std::getenv(n);
        had = v != nullptr;
        if (had) old = v;
    }
    ~EnvGuard() {
        if (had)
            setenv(name, old.c_str(), 1);
        else
            unsetenv(name);
    }
    const char* name;
    bool had = false;
    std::string old;
};

uint8_t yOf(int r, int g, int b, int mode) {
    const float(*M)[4] = zvivs_rgb2yuv_coeffs(mode);
    float t = static_cast<float>(g) * M[0][1];
    t = static_cast<float>(static_cast<double>(M[0][0]) * r + t);
    t = static_cast<float>(static_cast<double>(M[0][2]) * b + t);
    t += M[0][3];
    return static_cast<uint8_t>(t <= 0 ? 0 : (t >= 255 ? 255 : static_cast<int>(t)));
}

// Pads a 16 x 8 NV12 picture of bytes 1 around the rectangle (x, 2, w, 4) with 0x0000FF in BT601
// mode, where its U and V differ. On the rectangle's chroma row each byte outside [keptFrom,
// keptTo) holds its pair's U or V and each inside keeps 1: a pair an odd edge cuts is padded whole.
void expectChromaPaddedInPairs(int x, int w, int keptFrom, int keptTo) {
    OwnedPic uv(16, 8, 12, 1);
    ASSERT_EQ(fillFixedScalePadAreas(&uv.pic, x, 2, w, 4, 0x0000FF, 2, 0), 0);
    const uint8_t U = uv.plane(1)[0], V = uv.plane(1)[1];
    ASSERT_NE(U, V);
    const uint8_t* row = uv.plane(1) + 1 * 16;
    for (int b = 0; b < 16; ++b) {
        const bool pad = b < keptFrom || b >= keptTo;
        EXPECT_EQ(row[b], pad ? (b % 2 ? V : U) : 1) << "byte " << b;
    }
}

}  // namespace

TEST(CnnPreProcess_Oracle, nv12FrameMatchesOpenCvBlobFromImage) {
    const int W = 1280, H = 720, N = 640;
    std::vector<uint8_t> frame = scene420(W, H);
    // OpenCV converts first and then resizes; resizing first interpolates the chroma on its own
    // grid, which may differ by a few levels at chroma slopes.
    struct Order {
        int cvtFirst;
        double maxLevels, meanLevels;
    } orders[] = {{1, 2.5, 0.6}, {0, 6.0, 0.8}};
    for (const Order& order : orders) {
        SCOPED_TRACE(order.cvtFirst ? "convert first" : "resize first");
        Handle h;
        Prep s;
        s.param.norm_mode = 1;
        s.csc.is_cvt_first = order.cvtFirst;
        Image img(picture420(frame.data(), W, H, 12));
        Tensor input({1, 3, N, N}, ZVOP_MATRIX_32FC1);
        ASSERT_EQ(
            ZVIVS_ALG_Utils_CnnPreProcess(h.h, &img.img, nullptr, 1, input.m, &s.param, &s.ctrl),
            0);
        cv::Mat yuv(H * 3 / 2, W, CV_8UC1, frame.data()), bgr;
        cv::cvtColor(yuv, bgr, cv::COLOR_YUV2BGR_NV12);
        cv::Mat blob =
            cv::dnn::blobFromImage(bgr, 1.0 / 255, cv::Size(N, N), cv::Scalar(), true, false);
        ZVOP_Matrix_Read(input.m);
        const float* ours = static_cast<const float*>(ZVOP_Matrix_Ptr2(input.m, nullptr));
        const float* ref = blob.ptr<float>();
        double maxDiff = 0, sumDiff = 0;
        const size_t count = static_cast<size_t>(3) * N * N;
        for (size_t i = 0; i < count; ++i) {
            const double d = std::fabs(ours[i] - ref[i]);
            maxDiff = std::max(maxDiff, d);
            sumDiff += d;
        }
        EXPECT_LT(maxDiff, order.maxLevels / 255);
        EXPECT_LT(sumDiff / count, order.meanLevels / 255);
        int32_t start = -1, length = -1;
        ZVOP_Matrix_GetActiveRange(input.m, 0, &start, &length);
        EXPECT_EQ(start, 0);
        EXPECT_EQ(length, 1);
        EXPECT_EQ(s.ctrl.fixed_scale_status, 0u);
    }
}

TEST(CnnPreProcess_Oracle, bgrOrderWithMeansMatchesOpenCv) {
    const int W = 320, H = 240, N = 128;
    std::vector<uint8_t> frame = scene420(W, H);
    Handle h;
    Prep s;
    const float mean[3] = {10, 20, 30};  // given in R, G, B order
    s.param.mean_mode = 2;
    s.param.mean_value = mean;
    s.ctrl.dst_cs = ZVOP_IVS_COLORSPACE_BGRP;
    s.csc.is_cvt_first = 1;
    Image img(picture420(frame.data(), W, H, 12));
    Tensor input({2, 3, N, N}, ZVOP_MATRIX_32FC1);
    ASSERT_EQ(ZVIVS_ALG_Utils_CnnPreProcess(h.h, &img.img, nullptr, 1, input.m, &s.param, &s.ctrl),
              0);
    cv::Mat yuv(H * 3 / 2, W, CV_8UC1, frame.data()), bgr;
    cv::cvtColor(yuv, bgr, cv::COLOR_YUV2BGR_NV12);
    cv::Mat blob =
        cv::dnn::blobFromImage(bgr, 1.0, cv::Size(N, N), cv::Scalar(30, 20, 10), false, false);
    ZVOP_Matrix_Read(input.m);
    const float* ours = static_cast<const float*>(ZVOP_Matrix_Ptr2(input.m, nullptr));
    double maxDiff = 0;
    for (size_t i = 0; i < static_cast<size_t>(3) * N * N; ++i)
        maxDiff = std::max(maxDiff, static_cast<double>(std::fabs(ours[i] - blob.ptr<float>()[i])));
    EXPECT_LT(maxDiff, 3.0);
}

TEST(CnnPreProcess_Letterbox, fullHdNv21IntoPlanarFillsTheBands) {
    const int W = 1920, H = 1080, N = 640;
    std::vector<uint8_t> frame = scene420(W, H, true);
    for (int order : {0, 1}) {
        SCOPED_TRACE(order ? "convert first" : "resize first");
        Handle h;
        Prep s;
        s.param.dest_data_type = CNN_PREPROCESS_DEST_INT8;
        s.csc.is_fixed_scale = 1;
        s.csc.fill_color = 0x727272;
        s.csc.is_cvt_first = order;
        Image img(picture420(frame.data(), W, H, 15));
        Tensor input({1, 3, N, N}, ZVOP_MATRIX_8UC1);
        ASSERT_EQ(
            ZVIVS_ALG_Utils_CnnPreProcess(h.h, &img.img, nullptr, 1, input.m, &s.param, &s.ctrl),
            0);
        EXPECT_EQ(s.ctrl.fixed_scale_status, order ? 1u : 2u);
        // The picture rows equal the picture library's own resize and conversion into 640x360.
        OwnedPic ref(N, 360, 16);
        zvivs_pic_t src = picture420(frame.data(), W, H, 15);
        ASSERT_EQ(
            ZVIVS_ImageResizeAndConvertExt(&src, nullptr, &ref.pic, nullptr, 1, s.csc, nullptr), 0);
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < N; y += 7)
                for (int x = 0; x < N; x += 13) {
                    const uint8_t got = input.at<uint8_t>({0, c, y, x});
                    if (y < 140 || y >= 500)
                        ASSERT_EQ(got, 114) << c << " " << y << " " << x;
                    else
                        ASSERT_EQ(got, ref.plane(c)[(y - 140) * N + x])
                            << c << " " << y << " " << x;
                }
    }
}

TEST(CnnPreProcess_Letterbox, yuvTensorsTakeTheFillAsYuv) {
    const int W = 320, H = 180, N = 160;
    EnvGuard env("IMAGE_DECODE_CSC_MODE");
    unsetenv("IMAGE_DECODE_CSC_MODE");
    OwnedPic bgr(W, H, 17);
    for (int i = 0; i < W * H; ++i) {
        bgr.plane(0)[3 * i] = 30;  // B
        bgr.plane(0)[3 * i + 1] = 150;
        bgr.plane(0)[3 * i + 2] = 60;
    }
    struct Case {
        const char* env;
        uint32_t fill;
        int bandY;
    } cases[] = {{nullptr, 0x1E32C8, yOf(200, 50, 30, 0)},
                 {"BT709", 0x1E32C8, yOf(200, 50, 30, 3)},
                 {nullptr, 0x808080, 128},
                 {nullptr, 0xFF808080, 128}};  // only the three colour bytes are compared
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env ? c.env : "no mode");
        if (c.env)
            setenv("IMAGE_DECODE_CSC_MODE", c.env, 1);
        else
            unsetenv("IMAGE_DECODE_CSC_MODE");
        Handle h;
        Prep s;
        s.param.dest_data_type = CNN_PREPROCESS_DEST_INT8;
        s.ctrl.dst_cs = ZVOP_IVS_COLORSPACE_YUV420SP;
        s.csc.is_fixed_scale = 1;
        s.csc.fill_color = c.fill;
        Image img(bgr.pic);
        Tensor input({1, 1, N * 3 / 2, N}, ZVOP_MATRIX_8UC1);
        ASSERT_EQ(
            ZVIVS_ALG_Utils_CnnPreProcess(h.h, &img.img, nullptr, 1, input.m, &s.param, &s.ctrl),
            0);
        EXPECT_EQ(input.at<uint8_t>({0, 0, 0, 5}), c.bandY);
        EXPECT_EQ(input.at<uint8_t>({0, 0, N - 1, 5}), c.bandY);
        // The picture itself converts in the record's mode, whatever the environment says.
        EXPECT_EQ(input.at<uint8_t>({0, 0, N / 2, N / 2}), yOf(60, 150, 30, 0));
        EXPECT_EQ(s.ctrl.fixed_scale_status, 1u) << "the source colour space is the reference";
    }
}

TEST(CnnPreProcess_Rects, destinationRectanglesFillAndPlace) {
    const int N = 32;
    OwnedPic gray(64, 64, 3, 200);
    Handle h;
    Image img(gray.pic);
    for (uint32_t fillFlag : {0u, 1u, 2u}) {
        SCOPED_TRACE(fillFlag);
        Prep s;
        s.param.dest_data_type = CNN_PREPROCESS_DEST_INT8;
        s.csc.fill_color = 0x1E140A;
        s.ctrl.dst_rect_flag = 1;
        s.ctrl.dst_fill_flag = fillFlag;
        Tensor input({1, 3, N, N}, ZVOP_MATRIX_8UC1);
        std::memset(ZVOP_Matrix_Ptr2(input.m, nullptr), 7, 3 * N * N);
        const ZVOP_Rect_t dst{{8, 4}, {23, 19}};
        ASSERT_EQ(ZVIVS_ALG_Utils_CnnPreProcess(h.h, &img.img, &dst, 1, input.m, &s.param, &s.ctrl),
                  0);
        const uint8_t inside = input.at<uint8_t>({0, 1, 10, 10});
        const uint8_t outside = input.at<uint8_t>({0, 1, 0, 0});
        EXPECT_EQ(inside, fillFlag == 2 ? 20 : 200);
        EXPECT_EQ(outside, fillFlag == 0 ? 7 : 20);
        EXPECT_EQ(input.at<uint8_t>({0, 2, 30, 30}), fillFlag == 0 ? 7 : 30);
    }
    {
        // dst_rect_flag 2: the source rectangles, then the destination rectangles.
        OwnedPic halves(64, 64, 3, 50);
        std::memset(halves.plane(0) + 32 * 64, 150, 32 * 64);  // the lower half
        Image two(halves.pic);
        Prep s;
        s.param.dest_data_type = CNN_PREPROCESS_DEST_INT8;
        s.ctrl.dst_rect_flag = 2;
        Tensor input({1, 3, N, N}, ZVOP_MATRIX_8UC1);
        std::memset(ZVOP_Matrix_Ptr2(input.m, nullptr), 7, 3 * N * N);
        const ZVOP_Rect_t rects[2] = {{{0, 32}, {63, 63}}, {{8, 4}, {23, 19}}};
        ASSERT_EQ(
            ZVIVS_ALG_Utils_CnnPreProcess(h.h, &two.img, rects, 1, input.m, &s.param, &s.ctrl), 0);
        EXPECT_EQ(input.at<uint8_t>({0, 0, 10, 10}), 150) << "from the source rectangle";
        EXPECT_EQ(input.at<uint8_t>({0, 0, 2, 2}), 7) << "outside the destination rectangle";
        EXPECT_EQ(input.at<uint8_t>({0, 0, 19, 23}), 150);
        EXPECT_EQ(input.at<uint8_t>({0, 0, 20, 24}), 7);
    }
    // A destination rectangle beyond the tensor's picture is refused, nothing written past it.
    Prep s;
    s.param.dest_data_type = CNN_PREPROCESS_DEST_INT8;
    s.ctrl.dst_rect_flag = 1;
    Tensor input({1, 3, N, N}, ZVOP_MATRIX_8UC1);
    const ZVOP_Rect_t beyond{{8, 4}, {40, 19}};
    LogCapture log;
    EXPECT_EQ(ZVIVS_ALG_Utils_CnnPreProcess(h.h, &img.img, &beyond, 1, input.m, &s.param, &s.ctrl),
              -1);
    EXPECT_TRUE(log.has("is out of dst image size[32,32]"));
}

TEST(CnnPreProcess_Sizes, picturesBelowTwoPixelsAreRefusedByStep) {
    // Each resize step names the picture it checks with the destination: the source of a plain
    // resize, the converted source of convert-first, the resized temporary of resize-first. A
    // tensor one pixel wide is refused by each of them.
    OwnedPic gray(16, 16, 3, 90);
    Handle h;
    Image img(gray.pic);
    struct Case {
        const char* text;
        uint32_t dstCs;
        int cvtFirst;
    } cases[] = {
        {"src_img width,height[16:16], dst_img width,height[1:8]", ZVOP_IVS_COLORSPACE_Y, 0},
        {"convert_dst_img width,height[16:16], dst_img width,height[1:8]", ZVOP_IVS_COLORSPACE_RGBP,
         1},
        {"resize_dst_img width,height[1:8], dst_img width,height[1:8]", ZVOP_IVS_COLORSPACE_RGBP,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Prep s;
        s.param.dest_data_type = CNN_PREPROCESS_DEST_INT8;
        s.ctrl.dst_cs = c.dstCs;
        s.csc.is_cvt_first = c.cvtFirst;
        const int32_t channels = c.dstCs == ZVOP_IVS_COLORSPACE_Y ? 1 : 3;
        Tensor input({1, channels, 8, 1}, ZVOP_MATRIX_8UC1);
        LogCapture log;
        EXPECT_EQ(
            ZVIVS_ALG_Utils_CnnPreProcess(h.h, &img.img, nullptr, 1, input.m, &s.param, &s.ctrl),
            -1);
        EXPECT_TRUE(log.has(std::string(c.text) + ", must be greater than or equal to 2"))
            << log.text();
    }
}

// A 4:2:0 source resized first needs an even destination: an odd tensor width or height is
// refused before anything is written.
TEST(CnnPreProcess_Sizes, oddTensorsRefusedWhereAlignmentIsNeeded) {
    std::vector<uint8_t> frame = scene420(32, 32);
    Image img(picture420(frame.data(), 32, 32, 12));
    Handle h;
    for (const auto& [height, width] : {std::pair<int32_t, int32_t>{15, 16}, {16, 15}}) {
        SCOPED_TRACE(std::to_string(height) + "x" + std::to_string(width));
        Prep s;
        s.param.dest_data_type = CNN_PREPROCESS_DEST_INT8;
        Tensor input({1, 3, height, width}, ZVOP_MATRIX_8UC1);
        std::memset(ZVOP_Matrix_Ptr2(input.m, nullptr), 7, static_cast<size_t>(3 * height * width));
        LogCapture log;
        EXPECT_EQ(
            ZVIVS_ALG_Utils_CnnPreProcess(h.h, &img.img, nullptr, 1, input.m, &s.param, &s.ctrl),
            -1);
        EXPECT_TRUE(log.has("dst matrix is not even aligned with color space 5"));
        EXPECT_EQ(input.at<uint8_t>({0, 0, 0, 0}), 7);
    }
}

// Without conversion settings, default_fixed_scale 1 keeps the ratio with a grey fill; the
// tensor's active batch range becomes the pictures placed.
TEST(CnnPreProcess_Letterbox, defaultFixedScaleFillsGreyAndSetsTheBatchRange) {
    OwnedPic wide(64, 32, 3, 200);
    Image a(wide.pic), b(wide.pic);
    zvop_image_t imgs[2] = {a.img, b.img};
    Handle h;
    Prep s;
    s.param.csc_param = nullptr;
    s.param.fixed_scale = 1;
    s.param.dest_data_type = CNN_PREPROCESS_DEST_INT8;
    Tensor input({4, 3, 32, 32}, ZVOP_MATRIX_8UC1);
    ASSERT_EQ(ZVIVS_ALG_Utils_CnnPreProcess(h.h, imgs, nullptr, 2, input.m, &s.param, &s.ctrl), 0);
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(input.at<uint8_t>({n, 0, 0, 0}), 128) << n;
        EXPECT_EQ(input.at<uint8_t>({n, 2, 31, 31}), 128) << n;
        EXPECT_EQ(input.at<uint8_t>({n, 1, 16, 16}), 200) << n;
    }
    int32_t start = -1, len = -1;
    ASSERT_EQ(ZVOP_Matrix_GetActiveRange(input.m, 0, &start, &len), 0);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(s.ctrl.fixed_scale_status, 1u);
}

// A YUV source into a luma tensor uses its luma plane alone, as a grey picture: resized, the
// tensor holds what the same plane as a grey source gives.
TEST(CnnPreProcess_Sizes, aYuvSourceIntoALumaTensorIsItsGreyPlane) {
    const int W = 10, H = 8;
    auto run = [](const zvivs_pic_t& pic, std::vector<uint8_t>* out) {
        Handle h;
        Prep s;
        s.param.dest_data_type = CNN_PREPROCESS_DEST_INT8;
        s.ctrl.dst_cs = ZVOP_IVS_COLORSPACE_Y;
        Image img(pic);
        Tensor input({1, 1, 4, 6}, ZVOP_MATRIX_8UC1);
        ASSERT_EQ(
            ZVIVS_ALG_Utils_CnnPreProcess(h.h, &img.img, nullptr, 1, input.m, &s.param, &s.ctrl),
            0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) out->push_back(input.at<uint8_t>({0, 0, y, x}));
    };
    OwnedPic grey(W, H, 3);
    const int gs = static_cast<int>(grey.pic.image_info.stride);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            grey.plane(0)[y * gs + x] = static_cast<uint8_t>((y * W + x) * 37 % 251);
    std::vector<uint8_t> want;
    run(grey.pic, &want);
    for (uint32_t cs : {0u, 12u, 15u}) {
        SCOPED_TRACE(cs);
        OwnedPic yuv(W, H, cs, 90);
        for (int y = 0; y < H; ++y)
            std::memcpy(yuv.plane(0) + y * yuv.pic.image_info.stride, grey.plane(0) + y * gs, W);
        std::vector<uint8_t> got;
        run(yuv.pic, &got);
        EXPECT_EQ(got, want);
    }
}

// An array of tensors: a semi-planar tensor pair takes the luma and the chroma plane, and a
// one-tensor array is still an array and not a single tensor.
TEST(CnnPreProcess_Tensors, arraysOfTensors) {
    Handle h;
    OwnedPic nv12(16, 16, 12);
    std::memset(nv12.plane(0), 50, 16 * 16);
    for (int i = 0; i < 8 * 8; ++i) {
        nv12.plane(1)[2 * i] = 100;
        nv12.plane(1)[2 * i + 1] = 150;
    }
    Image yuv(nv12.pic);
    Prep s;
    s.param.dest_data_type = CNN_PREPROCESS_DEST_INT8;
    s.ctrl.dst_cs = ZVOP_IVS_COLORSPACE_YUV420SP;
    s.ctrl.dst_matrix_num = 2;
    Tensor luma({1, 1, 16, 16}, ZVOP_MATRIX_8UC1), chroma({1, 1, 8, 16}, ZVOP_MATRIX_8UC1);
    zvop_matrix_t pair[2] = {luma.m, chroma.m};
    ASSERT_EQ(ZVIVS_ALG_Utils_CnnPreProcess(h.h, &yuv.img, nullptr, 1, pair, &s.param, &s.ctrl), 0);
    EXPECT_EQ(luma.at<uint8_t>({0, 0, 15, 15}), 50);
    EXPECT_EQ(chroma.at<uint8_t>({0, 0, 7, 14}), 100);
    EXPECT_EQ(chroma.at<uint8_t>({0, 0, 7, 15}), 150);

    OwnedPic gray(32, 32, 3, 90);
    Image img(gray.pic);
    Prep p;
    p.param.dest_data_type = CNN_PREPROCESS_DEST_INT8;
    Tensor one({1, 3, 16, 16}, ZVOP_MATRIX_8UC1);
    zvop_matrix_t single[1] = {one.m};
    p.ctrl.dst_matrix_num = 1;
    ASSERT_EQ(ZVIVS_ALG_Utils_CnnPreProcess(h.h, &img.img, nullptr, 1, single, &p.param, &p.ctrl),
              0);
    EXPECT_EQ(one.at<uint8_t>({0, 2, 8, 8}), 90);
}

TEST(CnnPreProcess_Types, q12FollowAndQuantisedOutputs) {
    const int N = 48;
    std::vector<uint8_t> frame = scene420(96, 96);
    Image img(picture420(frame.data(), 96, 96, 12));
    Handle h;
    Prep s;
    s.param.norm_mode = 2;
    const float mean[1] = {128};
    s.param.mean_mode = 1;
    s.param.mean_value = mean;
    Tensor f({1, 3, N, N}, ZVOP_MATRIX_32FC1), q({1, 3, N, N}, ZVOP_MATRIX_32S_Q12);
    ASSERT_EQ(ZVIVS_ALG_Utils_CnnPreProcess(h.h, &img.img, nullptr, 1, f.m, &s.param, &s.ctrl), 0);
    s.param.dest_data_type = CNN_PREPROCESS_DEST_Q12;
    ASSERT_EQ(ZVIVS_ALG_Utils_CnnPreProcess(h.h, &img.img, nullptr, 1, q.m, &s.param, &s.ctrl), 0);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < N; y += 5)
            for (int x = 0; x < N; x += 3)
                ASSERT_EQ(q.at<int32_t>({0, c, y, x}),
                          static_cast<int32_t>(f.at<float>({0, c, y, x}) * 4096.0f));
    // 255 with an 8-bit tensor of scale 1 and bias 0: the pixels themselves.
    Tensor u({1, 3, N, N}, ZVOP_MATRIX_8UC1), pix({1, 3, N, N}, ZVOP_MATRIX_8UC1);
    s.param.dest_data_type = CNN_PREPROCESS_DEST_FOLLOW;
    ASSERT_EQ(ZVIVS_ALG_Utils_CnnPreProcess(h.h, &img.img, nullptr, 1, u.m, &s.param, &s.ctrl), 0);
    for (int y = 0; y < N; y += 4)
        EXPECT_EQ(u.at<uint8_t>({0, 0, y, y}),
                  static_cast<uint8_t>(f.at<float>({0, 0, y, y}) / 0.0078125f + 128.0f));
    // A quantised 8-bit tensor is re-quantised in place with its own scale and bias; either of
    // the two alone is enough.
    s.param.dest_data_type = CNN_PREPROCESS_DEST_INT8;
    s.param.norm_mode = 0;
    s.param.mean_mode = 0;
    const float scaleBias[][2] = {{0.5f, 3.0f}, {1.0f, 3.0f}, {0.5f, 0.0f}};
    for (const auto& sb : scaleBias) {
        SCOPED_TRACE(std::to_string(sb[0]) + " " + std::to_string(sb[1]));
        syncMatrixOf(pix.m)->scale = sb[0];
        syncMatrixOf(pix.m)->bias = sb[1];
        ASSERT_EQ(
            ZVIVS_ALG_Utils_CnnPreProcess(h.h, &img.img, nullptr, 1, pix.m, &s.param, &s.ctrl), 0);
        for (int y = 0; y < N; y += 4) {
            const int p = u.at<uint8_t>({0, 0, y, y});
            EXPECT_EQ(pix.at<uint8_t>({0, 0, y, y}), static_cast<uint8_t>(p * sb[0] + sb[1])) << y;
        }
    }
    // Half floats would receive raw bytes on this unit: refused.
    Tensor half({1, 3, N, N}, ZVOP_MATRIX_16F);
    s.param.dest_data_type = CNN_PREPROCESS_DEST_FLOAT16;
    EXPECT_EQ(ZVIVS_ALG_Utils_CnnPreProcess(h.h, &img.img, nullptr, 1, half.m, &s.param, &s.ctrl),
              -1);
}

TEST(CnnPreProcess_FiveD, picturesGoToBatchAndDepth) {
    const int N = 16, D = 2;
    std::vector<OwnedPic> pics;
    std::vector<Image*> imgs;
    std::vector<zvop_image_t> handles;
    for (int i = 0; i < 4; ++i) {
        pics.emplace_back(32, 32, 3, static_cast<uint8_t>(10 * (i + 1)));
    }
    for (auto& p : pics) {
        imgs.push_back(new Image(p.pic));
        handles.push_back(imgs.back()->img);
    }
    Handle h;
    Prep s;
    Tensor t({2, 3, D, N, N}, ZVOP_MATRIX_32FC1);
    ASSERT_EQ(
        ZVIVS_ALG_Utils_CnnPreProcess(h.h, handles.data(), nullptr, 4, t.m, &s.param, &s.ctrl), 0);
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(t.at<float>({i / D, c, i % D, 5, 7}), 10.0f * (i + 1)) << i << " " << c;
    for (Image* p : imgs) delete p;
}

TEST(CnnPreProcess_Steps, alignmentPlacementCropAndPadType) {
    struct Align {
        int s, d, cvt, even, need;
    } aligns[] = {{0, 1, 0, 0, 0}, {4, 5, 1, 0, 0}, {2, 5, 1, 1, 0}, {5, 2, 1, 1, 1},
                  {3, 6, 0, 1, 1}, {4, 2, 0, 0, 1}, {6, 7, 0, 0, 0}, {101, 5, 0, 0, 0}};
    for (const Align& a : aligns) {
        int32_t even = -1, need = -1;
        getAlignFlags(&even, &need, a.s, a.d, a.cvt);
        EXPECT_EQ(even, a.even) << a.s << "->" << a.d;
        EXPECT_EQ(need, a.need) << a.s << "->" << a.d;
    }
    struct Fit {
        int mode, need, w, h, W, H, x, y, ow, oh;
    } fits[] = {{0, 0, 1920, 1080, 640, 640, 0, 0, 640, 640},
                {1, 1, 1920, 1080, 640, 640, 0, 140, 640, 360},
                {2, 1, 1920, 1080, 640, 640, 0, 280, 640, 360},
                {1, 1, 1080, 1920, 640, 640, 140, 0, 360, 640},
                {1, 1, 101, 50, 99, 99, 0, 24, 99, 48},
                {1, 0, 101, 50, 99, 99, 0, 25, 99, 49},
                {3, 0, 1080, 1920, 640, 640, 0, 0, 360, 640}};
    for (const Fit& f : fits) {
        int32_t x, y, w, hh;
        getFixedScaleRect(f.mode, f.need, f.w, f.h, f.W, f.H, &x, &y, &w, &hh);
        EXPECT_EQ(x, f.x);
        EXPECT_EQ(y, f.y);
        EXPECT_EQ(w, f.ow);
        EXPECT_EQ(hh, f.oh);
    }
    // Source rectangles: the given one, else the whole image (disable_roi) or its own region.
    {
        OwnedPic pic(32, 16, 3);
        Image img(pic.pic);
        const int32_t roi[4] = {4, 2, 19, 9};
        ASSERT_EQ(ZVOP_Image_SetROI(img.img, roi), 0);
        const ZVOP_Rect_t given[1] = {{{3, 1}, {12, 8}}};
        struct Src {
            const ZVOP_Rect_t* rects;
            int disable, even;
            ZVOP_Rect_t expect;
        } srcs[] = {{given, 1, 0, {{3, 1}, {12, 8}}},
                    {given, 0, 1, {{2, 0}, {11, 7}}},
                    {nullptr, 1, 0, {{0, 0}, {31, 15}}},
                    {nullptr, 0, 0, {{4, 2}, {19, 9}}}};
        for (const Src& c : srcs) {
            ZVOP_Rect_t out{};
            getSrcRect(&out, &img.img, c.rects, 0, c.disable, c.even);
            EXPECT_EQ(out.ul.x, c.expect.ul.x) << c.disable << c.even;
            EXPECT_EQ(out.ul.y, c.expect.ul.y) << c.disable << c.even;
            EXPECT_EQ(out.lr.x, c.expect.lr.x) << c.disable << c.even;
            EXPECT_EQ(out.lr.y, c.expect.lr.y) << c.disable << c.even;
        }
    }
    ZVOP_Rect_t r{{3, 5}, {10, 12}};
    int32_t x, y, w, hh;
    alignRectToSize(&r, 1, &x, &y, &w, &hh);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(hh, 8);
    // Crop moves both address groups by the colour space's offsets.
    OwnedPic i420(32, 16, 0);
    zvivs_pic_t p = i420.pic;
    p.buffer_addr2.addr1 = 0x1000;
    p.buffer_addr2.addr2 = 0x2000;
    p.buffer_addr2.addr3 = 0x3000;
    cropPicToRect(&p, 4, 2, 8, 6);
    EXPECT_EQ(p.buffer_addr1.addr1, i420.plane(0) + 4 + 2 * 32);
    EXPECT_EQ(p.buffer_addr1.addr3, i420.plane(2) + 2 + 16);
    EXPECT_EQ(p.buffer_addr2.addr2, 0x2000u + 2 + 16);
    EXPECT_EQ(p.image_info.width, 8);
    // The packed and planar layouts: bytes per pixel of plane 0, and the planes that move.
    struct Crop {
        uint32_t cs;
        int bpp, planes;
    } crops[] = {{3, 1, 1},  {8, 3, 1},  {17, 3, 1}, {16, 1, 3}, {18, 1, 3},
                 {12, 1, 2}, {14, 4, 1}, {21, 4, 1}, {22, 4, 1}, {23, 4, 1}};
    for (const Crop& c : crops) {
        OwnedPic pic(32, 16, c.cs);
        zvivs_pic_t q = pic.pic;
        cropPicToRect(&q, 4, 2, 8, 6);
        const int32_t S = pic.pic.image_info.stride, U = pic.pic.image_info.uv_stride;
        EXPECT_EQ(q.buffer_addr1.addr1, pic.plane(0) + 4 * c.bpp + 2 * S) << c.cs;
        if (c.planes == 3) {
            EXPECT_EQ(q.buffer_addr1.addr3, pic.plane(2) + 4 + 2 * S) << c.cs;
        }
        if (c.planes == 2) {
            EXPECT_EQ(q.buffer_addr1.addr2, pic.plane(1) + 4 + 1 * U) << c.cs;
        }
        EXPECT_EQ(q.image_info.height, 6) << c.cs;
    }
    OwnedPic yuyv(16, 4, 20);
    zvivs_pic_t q = yuyv.pic;
    cropPicToRect(&q, 2, 2, 4, 2);
    EXPECT_EQ(q.buffer_addr1.addr1, yuyv.plane(0)) << "only the size changes";
    // A fill in abgr is not supported.
    OwnedPic abgr(8, 8, 22);
    LogCapture log;
    EXPECT_EQ(fillFixedScalePadAreas(&abgr.pic, 0, 0, 4, 4, 0x102030, 0, 0), -300);
    EXPECT_TRUE(log.has("not support fill color : 22 only support 11 colors"));
    OwnedPic nv12(8, 8, 12);
    EXPECT_EQ(fillFixedScalePadAreas(&nv12.pic, 0, 0, 4, 4, 0x102030, 7, 0), -1);
    EXPECT_TRUE(log.has("not support csc mode: 7"));
}

TEST(CnnPreProcess_PadAreas, onlyOutsideTheRectangle) {
    // i420 chroma keeps the rectangle's chroma block; nv12 pads whole pairs.
    OwnedPic i420(16, 8, 0, 1);
    ASSERT_EQ(fillFixedScalePadAreas(&i420.pic, 4, 2, 8, 4, 0x808080, 0, 0), 0);
    EXPECT_EQ(i420.plane(0)[2 * 16 + 3], 128);
    EXPECT_EQ(i420.plane(0)[2 * 16 + 4], 1);
    EXPECT_EQ(i420.plane(0)[6 * 16 + 4], 128);
    EXPECT_EQ(i420.plane(1)[1 * 8 + 2], 1) << "inside the rectangle's chroma";
    EXPECT_EQ(i420.plane(1)[1 * 8 + 4], 1);
    EXPECT_EQ(i420.plane(1)[1 * 8 + 5], 128) << "the rectangle's last chroma column is filled";
    EXPECT_EQ(i420.plane(1)[2 * 8 + 3], 128) << "and its last chroma row";
    EXPECT_EQ(i420.plane(1)[1 * 8 + 1], 128);
    EXPECT_EQ(i420.plane(2)[0], 128);
    OwnedPic nv12(16, 8, 12, 1);
    ASSERT_EQ(fillFixedScalePadAreas(&nv12.pic, 4, 2, 8, 4, 0x808080, 0, 0), 0);
    EXPECT_EQ(nv12.plane(1)[1 * 16 + 3], 128);
    EXPECT_EQ(nv12.plane(1)[1 * 16 + 4], 1);
    EXPECT_EQ(nv12.plane(1)[3 * 16 + 4], 128);
    // An odd top edge: the chroma row it cuts (luma rows 2 and 3) is left to the picture.
    OwnedPic oddTop(16, 8, 12, 1);
    ASSERT_EQ(fillFixedScalePadAreas(&oddTop.pic, 0, 3, 16, 4, 0x808080, 0, 0), 0);
    EXPECT_EQ(oddTop.plane(1)[0], 128);
    EXPECT_EQ(oddTop.plane(1)[1 * 16], 1);
    EXPECT_EQ(oddTop.plane(1)[2 * 16], 1);
    EXPECT_EQ(oddTop.plane(1)[3 * 16], 128);
    EXPECT_EQ(oddTop.plane(0)[2 * 16], 128);
    EXPECT_EQ(oddTop.plane(0)[3 * 16], 1);
    // The fill's YUV is clamped: white in JPEG mode gives 255 (not 254).
    OwnedPic g(4, 4, 3, 7);
    ASSERT_EQ(fillFixedScalePadAreas(&g.pic, 0, 0, 4, 2, 0xFFFFFF, 2, 0), 0);
    EXPECT_EQ(g.plane(0)[3 * 4], 255);
    EXPECT_EQ(g.plane(0)[0], 7);
    // Different U and V: the chroma rows beside the rectangle are padded in whole pairs, so the
    // pair that the rectangle's odd right edge (11) cuts is filled too.
    ASSERT_NO_FATAL_FAILURE(expectChromaPaddedInPairs(4, 7, 4, 10));
    OwnedPic argb(8, 4, 14, 1);
    ASSERT_EQ(fillFixedScalePadAreas(&argb.pic, 0, 0, 8, 2, 0x030201, 0, 0), 0);
    EXPECT_EQ(argb.plane(0)[2 * 32 + 0], 0);
    EXPECT_EQ(argb.plane(0)[2 * 32 + 1], 1);
    EXPECT_EQ(argb.plane(0)[2 * 32 + 3], 3);
    EXPECT_EQ(argb.plane(0)[1 * 32 + 1], 1) << "inside";
}

// The fill's three bytes in each format's channel order (alpha 0), planar formats per plane;
// "abgr" takes no fill.
TEST(CnnPreProcess_PadAreas, eachFormatTakesTheFillInItsChannelOrder) {
    const uint32_t fill = 0x030201;  // bytes 1, 2, 3
    const struct {
        uint32_t cs;
        std::vector<uint8_t> pixel;  // packed: the bytes of a pixel; planar: plane 0, 1, 2
        bool planar;
    } cases[] = {
        {8, {1, 2, 3}, false},     {17, {3, 2, 1}, false},    {16, {1, 2, 3}, true},
        {18, {3, 2, 1}, true},     {14, {0, 1, 2, 3}, false}, {21, {1, 2, 3, 0}, false},
        {23, {3, 2, 1, 0}, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.cs);
        const int W = 4, H = 2;
        OwnedPic pic(W, H, k.cs, 9);
        ASSERT_EQ(fillFixedScalePadAreas(&pic.pic, 0, 0, 2, 1, fill, 0, 1), 0);
        for (int i = 0; i < W * H; ++i) {
            if (k.planar) {
                for (int c = 0; c < 3; ++c) ASSERT_EQ(pic.plane(c)[i], k.pixel[c]) << i;
            } else {
                const size_t n = k.pixel.size();
                for (size_t c = 0; c < n; ++c) ASSERT_EQ(pic.plane(0)[i * n + c], k.pixel[c]) << i;
            }
        }
    }
    OwnedPic abgr(4, 2, 22, 9);
    EXPECT_EQ(fillFixedScalePadAreas(&abgr.pic, 0, 0, 2, 1, fill, 0, 1), -300);
    EXPECT_EQ(abgr.plane(0)[0], 9);
}

// IMAGE_DECODE_CSC_MODE names the mode that turns the fill into YUV; an unknown name leaves the
// caller's mode. Different U and V are padded in whole pairs, so the pair that an odd left edge
// cuts is filled too.
TEST(CnnPreProcess_PadAreas, theEnvironmentNamesTheFillsModeAndChromaGoesInPairs) {
    EnvGuard env("IMAGE_DECODE_CSC_MODE");
    const struct {
        const char* value;
        int mode;
        uint8_t y;
    } cases[] = {{"JPEG", 0, yOf(255, 0, 0, 2)},
                 {"BT601", 2, yOf(255, 0, 0, 1)},
                 {"BT709", 0, yOf(255, 0, 0, 3)},
                 {"bt709", 2, yOf(255, 0, 0, 2)}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        setenv("IMAGE_DECODE_CSC_MODE", k.value, 1);
        OwnedPic g(4, 4, 3, 7);
        ASSERT_EQ(fillFixedScalePadAreas(&g.pic, 0, 0, 4, 2, 0x0000FF, k.mode, 0), 0);
        EXPECT_EQ(g.plane(0)[3 * 4], k.y);
        EXPECT_EQ(g.plane(0)[0], 7);
    }
    unsetenv("IMAGE_DECODE_CSC_MODE");
    ASSERT_NO_FATAL_FAILURE(expectChromaPaddedInPairs(5, 6, 6, 10));
}

// A rectangle at the top of an i420 picture keeps only the chroma rows above its last one; black
// in JPEG mode is luma 0 (a component not above 0 is 0).
TEST(CnnPreProcess_PadAreas, aTopRectangleAndABlackFill) {
    OwnedPic i420(16, 8, 0, 1);
    ASSERT_EQ(fillFixedScalePadAreas(&i420.pic, 0, 0, 16, 4, 0x000000, 2, 0), 0);
    const int us = static_cast<int>(i420.pic.image_info.uv_stride);
    EXPECT_EQ(i420.plane(0)[3 * 16], 1);
    EXPECT_EQ(i420.plane(0)[4 * 16], 0) << "black's luma";
    EXPECT_EQ(i420.plane(1)[0], 1) << "the rectangle's chroma row";
    EXPECT_EQ(i420.plane(1)[1 * us], 128) << "the rectangle's last chroma row is filled";
    EXPECT_EQ(i420.plane(2)[3 * us + 7], 128);
}

TEST(CnnPreProcess_Normalize, kernelValues) {
    auto tensor = [](int c, uint32_t type) { return Tensor({1, c, 1, 2}, type); };
    CNNPreProcessParam p{};
    p.size = sizeof p;
    // norm_mode 1: slightly above 1/255.
    Tensor src = tensor(1, ZVOP_MATRIX_8UC1), dst = tensor(1, ZVOP_MATRIX_32FC1);
    static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(src.m, nullptr))[0] = 255;
    p.norm_mode = 1;
    p.dest_data_type = CNN_PREPROCESS_DEST_FLOAT32;
    ASSERT_EQ(subMeanAndNormalizeU8toF32(src.m, dst.m, 1, &p, ZVOP_IVS_COLORSPACE_Y), 0);
    EXPECT_EQ(dst.at<float>({0, 0, 0, 0}), 1.00000024f);
    // Q12 with norm_mode 2 and a mean of 128.
    uint8_t* s8 = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(src.m, nullptr));
    s8[0] = 0;
    s8[1] = 255;
    Tensor q = tensor(1, ZVOP_MATRIX_32S_Q12);
    const float m128[1] = {128};
    p.norm_mode = 2;
    p.mean_mode = 1;
    p.mean_value = m128;
    p.dest_data_type = CNN_PREPROCESS_DEST_Q12;
    ASSERT_EQ(subMeanAndNormalizeU8toS32(src.m, q.m, 1, &p, ZVOP_IVS_COLORSPACE_Y), 0);
    EXPECT_EQ(q.at<int32_t>({0, 0, 0, 0}), -4096);
    EXPECT_EQ(q.at<int32_t>({0, 0, 0, 1}), 4064);
    // 8-bit with a normalisation value of 2: the lowest 8 bits stay.
    s8[0] = 100;
    s8[1] = 200;
    const float two[1] = {2};
    p.norm_mode = 3;
    p.norm_value = two;
    p.mean_mode = 0;
    p.dest_data_type = CNN_PREPROCESS_DEST_INT8;
    Tensor u8 = tensor(1, ZVOP_MATRIX_8UC1);
    ASSERT_EQ(subMeanAndNormalizeAndQuantizeU8toU8(src.m, u8.m, 1, &p, ZVOP_IVS_COLORSPACE_Y), 0);
    EXPECT_EQ(u8.at<uint8_t>({0, 0, 0, 0}), 200);
    EXPECT_EQ(u8.at<uint8_t>({0, 0, 0, 1}), 144);
    // BGR tensors take the means in R, G, B order: the first value of a pixel loses the third.
    Tensor packed({1, 1, 1, 2}, ZVOP_MATRIX_8UC3),
        out({1, 1, 1, 2}, ZVOP_MATRIX_MAKETYPE(ZVOP_MATRIX_32F, 3));
    std::memset(ZVOP_Matrix_Ptr2(packed.m, nullptr), 100, 6);
    const float means[3] = {10, 20, 30};
    p.mean_mode = 2;
    p.mean_value = means;
    p.norm_mode = 0;
    p.dest_data_type = CNN_PREPROCESS_DEST_FLOAT32;
    ASSERT_EQ(subMeanAndNormalizeU8toF32(packed.m, out.m, 1, &p, ZVOP_IVS_COLORSPACE_BGR), 0);
    ZVOP_Matrix_Read(out.m);
    const float* o = static_cast<const float*>(ZVOP_Matrix_Ptr2(out.m, nullptr));
    EXPECT_EQ(o[0], 70.0f);
    EXPECT_EQ(o[1], 80.0f);
    EXPECT_EQ(o[2], 90.0f);
    EXPECT_EQ(o[3], 70.0f);
    // A 5-D tensor with D = 4 and a count of 8: N-indices 0 and 1, D-indices 0 to 3 each, every
    // row of H = 2 and W = 3 in place.
    Tensor s5({2, 1, 4, 2, 3}, ZVOP_MATRIX_8UC1), d5({3, 1, 4, 2, 3}, ZVOP_MATRIX_32FC1);
    auto* b5 = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(s5.m, nullptr));
    for (int i = 0; i < 48; ++i) b5[i] = static_cast<uint8_t>(i + 1);
    std::memset(ZVOP_Matrix_Ptr2(d5.m, nullptr), 0, 72 * 4);
    p.mean_mode = 0;
    ASSERT_EQ(subMeanAndNormalizeU8toF32(s5.m, d5.m, 8, &p, ZVOP_IVS_COLORSPACE_Y), 0);
    for (int n = 0; n < 3; ++n)
        for (int d = 0; d < 4; ++d)
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                    EXPECT_EQ(d5.at<float>({n, 0, d, y, x}),
                              n < 2 ? static_cast<float>(((n * 4 + d) * 2 + y) * 3 + x + 1) : 0.0f)
                        << n << " " << d << " " << y << " " << x;
    LogCapture log;
    EXPECT_EQ(subMeanAndNormalizeU8toF32(src.m, dst.m, 1, &p, ZVOP_IVS_COLORSPACE_YUV420), -2);
    EXPECT_TRUE(log.has("Not support color space:0"));
    Tensor flat({1, 2, 2}, ZVOP_MATRIX_8UC1), flatOut({1, 2, 2}, ZVOP_MATRIX_32FC1);
    EXPECT_EQ(subMeanAndNormalizeU8toF32(flat.m, flatOut.m, 1, &p, ZVOP_IVS_COLORSPACE_Y), -2)
        << "a tensor of three dimensions";
    // Values beyond the integer range saturate: 2^31 in int32, 2^32 in 8 bits (lowest 8 bits).
    s8[0] = 1;
    s8[1] = 0;
    const float big31[1] = {2147483648.0f}, big32[1] = {4294967296.0f};
    p.norm_mode = 3;
    p.norm_value = big31;
    p.dest_data_type = CNN_PREPROCESS_DEST_FLOAT32;  // no Q12 factor
    ASSERT_EQ(subMeanAndNormalizeU8toS32(src.m, q.m, 1, &p, ZVOP_IVS_COLORSPACE_Y), 0);
    EXPECT_EQ(q.at<int32_t>({0, 0, 0, 0}), INT32_MAX);
    p.norm_value = big32;
    p.dest_data_type = CNN_PREPROCESS_DEST_INT8;
    ASSERT_EQ(subMeanAndNormalizeAndQuantizeU8toU8(src.m, u8.m, 1, &p, ZVOP_IVS_COLORSPACE_Y), 0);
    EXPECT_EQ(u8.at<uint8_t>({0, 0, 0, 0}), 255);
    EXPECT_EQ(u8.at<uint8_t>({0, 0, 0, 1}), 0);
    // Below the ranges: the int32 limit, and 0 for 8 bits (a pixel of 1 under a mean of 3).
    const float three[1] = {3}, down[1] = {-3000000000.0f}, one[1] = {1};
    p.mean_mode = 0;
    p.norm_value = down;
    p.dest_data_type = CNN_PREPROCESS_DEST_FLOAT32;
    ASSERT_EQ(subMeanAndNormalizeU8toS32(src.m, q.m, 1, &p, ZVOP_IVS_COLORSPACE_Y), 0);
    EXPECT_EQ(q.at<int32_t>({0, 0, 0, 0}), INT32_MIN);
    p.mean_mode = 1;
    p.mean_value = three;
    p.norm_value = one;
    p.dest_data_type = CNN_PREPROCESS_DEST_INT8;
    ASSERT_EQ(subMeanAndNormalizeAndQuantizeU8toU8(src.m, u8.m, 1, &p, ZVOP_IVS_COLORSPACE_Y), 0);
    EXPECT_EQ(u8.at<uint8_t>({0, 0, 0, 0}), 0) << "1 - 3 is below 0";
    // int32 truncates toward zero: 1.5 gives 1 and -0.75 gives 0.
    s8[0] = 3;
    s8[1] = 0;
    const float threeQuarters[1] = {0.75f};
    p.mean_value = one;
    p.norm_value = threeQuarters;
    p.dest_data_type = CNN_PREPROCESS_DEST_FLOAT32;
    ASSERT_EQ(subMeanAndNormalizeU8toS32(src.m, q.m, 1, &p, ZVOP_IVS_COLORSPACE_Y), 0);
    EXPECT_EQ(q.at<int32_t>({0, 0, 0, 0}), 1);
    EXPECT_EQ(q.at<int32_t>({0, 0, 0, 1}), 0);
    // Re-quantising into another tensor uses the source's scale and bias: 0.5 x (3 - 1) + 4.
    syncMatrixOf(src.m)->scale = 0.5f;
    syncMatrixOf(src.m)->bias = 4.0f;
    p.norm_value = one;
    p.dest_data_type = CNN_PREPROCESS_DEST_INT8;
    ASSERT_EQ(subMeanAndNormalizeAndQuantizeU8toU8(src.m, u8.m, 1, &p, ZVOP_IVS_COLORSPACE_Y), 0);
    EXPECT_EQ(u8.at<uint8_t>({0, 0, 0, 0}), 5);
    EXPECT_EQ(u8.at<uint8_t>({0, 0, 0, 1}), 3) << "0.5 x (0 - 1) + 4";
}

// Per-channel means and scales are given in R, G, B order: a BGR or BGRP tensor takes both the
// third mean and the third scale for its first channel, in every output type.
TEST(CnnPreProcess_Normalize, perChannelMeansAndScalesFollowTheChannelOrder) {
    const float means[3] = {10, 20, 30}, scales[3] = {1, 2, 3};
    CNNPreProcessParam p{};
    p.size = sizeof p;
    p.mean_mode = 2;
    p.mean_value = means;
    p.norm_mode = 4;
    p.norm_value = scales;
    struct Layout {
        int32_t cs;
        bool planar;
        int first;  // the parameter index that channel 0 takes
    } layouts[] = {{ZVOP_IVS_COLORSPACE_RGB, false, 0},
                   {ZVOP_IVS_COLORSPACE_BGR, false, 2},
                   {ZVOP_IVS_COLORSPACE_RGBP, true, 0},
                   {ZVOP_IVS_COLORSPACE_BGRP, true, 2}};
    struct Kind {
        uint32_t dest, base;
        double factor;
    } kinds[] = {{CNN_PREPROCESS_DEST_FLOAT32, ZVOP_MATRIX_32F, 1},
                 {CNN_PREPROCESS_DEST_Q12, ZVOP_MATRIX_32S, 4096},
                 {CNN_PREPROCESS_DEST_INT8, ZVOP_MATRIX_8U, 1}};
    for (const Layout& l : layouts)
        for (const Kind& k : kinds) {
            SCOPED_TRACE(testing::Message() << "colour space " << l.cs << " type " << k.dest);
            const std::vector<int32_t> sizes =
                l.planar ? std::vector<int32_t>{1, 3, 1, 2} : std::vector<int32_t>{1, 1, 1, 2};
            const int ch = l.planar ? 1 : 3;
            Tensor src(sizes, ZVOP_MATRIX_MAKETYPE(ZVOP_MATRIX_8U, ch)),
                dst(sizes, ZVOP_MATRIX_MAKETYPE(k.base, ch));
            std::memset(ZVOP_Matrix_Ptr2(src.m, nullptr), 100, 6);
            p.dest_data_type = k.dest;
            int rc = -9;
            if (k.dest == CNN_PREPROCESS_DEST_FLOAT32)
                rc = subMeanAndNormalizeU8toF32(src.m, dst.m, 1, &p, l.cs);
            else if (k.dest == CNN_PREPROCESS_DEST_Q12)
                rc = subMeanAndNormalizeU8toS32(src.m, dst.m, 1, &p, l.cs);
            else
                rc = subMeanAndNormalizeAndQuantizeU8toU8(src.m, dst.m, 1, &p, l.cs);
            ASSERT_EQ(rc, 0);
            ZVOP_Matrix_Read(dst.m);
            const auto* base = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(dst.m, nullptr));
            const int32_t* st = ZVOP_Matrix_Steps(dst.m);
            const int es = ZVOP_Matrix_ElementSize(dst.m) / ch;
            for (int x = 0; x < 2; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int from = l.first == 0 ? c : 2 - c;
                    const double want = (100 - means[from]) * scales[from] * k.factor;
                    const uint8_t* at = base + x * st[3] + (l.planar ? c * st[1] : c * es);
                    double got = 0;
                    if (k.base == ZVOP_MATRIX_32F) {
                        float f;
                        std::memcpy(&f, at, 4);
                        got = f;
                    } else if (k.base == ZVOP_MATRIX_32S) {
                        int32_t i;
                        std::memcpy(&i, at, 4);
                        got = i;
                    } else {
                        got = *at;
                    }
                    EXPECT_EQ(got, want) << "pixel " << x << " channel " << c;
                }
        }
}

// A single mean or scale serves all three channels.
TEST(CnnPreProcess_Normalize, singleValuesServeEveryChannel) {
    const float ten[1] = {10}, two[1] = {2};
    float third;
    const uint32_t bits = 0x3B808083u;
    std::memcpy(&third, &bits, sizeof third);
    struct Case {
        int32_t meanMode, normMode;
        const float *mean, *norm;
        float want;  // for a pixel of 100
    } cases[] = {
        {1, 0, ten, nullptr, 90.0f},
        {0, 1, nullptr, nullptr, 100.0f * third},
        {0, 2, nullptr, nullptr, 100.0f / 128},
        {0, 3, nullptr, two, 200.0f},
        {1, 3, ten, two, 180.0f},
    };
    for (const Case& k : cases) {
        CNNPreProcessParam p{};
        p.size = sizeof p;
        p.dest_data_type = CNN_PREPROCESS_DEST_FLOAT32;
        p.mean_mode = k.meanMode;
        p.mean_value = k.mean;
        p.norm_mode = k.normMode;
        p.norm_value = k.norm;
        for (int32_t cs : {ZVOP_IVS_COLORSPACE_RGBP, ZVOP_IVS_COLORSPACE_BGRP}) {
            Tensor src({1, 3, 1, 1}, ZVOP_MATRIX_8UC1), dst({1, 3, 1, 1}, ZVOP_MATRIX_32FC1);
            std::memset(ZVOP_Matrix_Ptr2(src.m, nullptr), 100, 3);
            ASSERT_EQ(subMeanAndNormalizeU8toF32(src.m, dst.m, 1, &p, cs), 0);
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(dst.at<float>({0, c, 0, 0}), k.want)
                    << "mean mode " << k.meanMode << " norm mode " << k.normMode << " colour space "
                    << cs << " channel " << c;
        }
    }
}

// The kernels hand their source over for the CPU's reading and their destination for its writing:
// a source last written on the hardware side is read as written there, and what they write is
// what a later reader on the hardware side sees (and what a CPU reader still sees).
TEST(CnnPreProcess_Normalize, sourceAndDestinationAreHandedOver) {
    CNNPreProcessParam p{};
    p.size = sizeof p;
    p.norm_mode = 2;
    p.dest_data_type = CNN_PREPROCESS_DEST_FLOAT32;
    Tensor src({1, 1, 2, 3}, ZVOP_MATRIX_8UC1), dst({1, 1, 2, 3}, ZVOP_MATRIX_32FC1);
    std::memset(ZVOP_Matrix_Ptr2(src.m, nullptr), 0, 6);
    ZVOP_Matrix_Write_HW(src.m);
    auto* hwSrc = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2_HW(src.m, nullptr));
    ASSERT_NE(hwSrc, nullptr);
    for (int i = 0; i < 6; ++i) hwSrc[i] = static_cast<uint8_t>(16 * (i + 1));
    ZVOP_Matrix_Write_HW(dst.m);
    auto* hwDst = static_cast<float*>(ZVOP_Matrix_Ptr2_HW(dst.m, nullptr));
    ASSERT_NE(hwDst, nullptr);
    for (int i = 0; i < 6; ++i) hwDst[i] = -7.0f;
    ASSERT_EQ(subMeanAndNormalizeU8toF32(src.m, dst.m, 1, &p, ZVOP_IVS_COLORSPACE_Y), 0);
    ZVOP_Matrix_Read_HW(dst.m);
    hwDst = static_cast<float*>(ZVOP_Matrix_Ptr2_HW(dst.m, nullptr));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(hwDst[i], 16.0f * (i + 1) / 128) << i;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(dst.at<float>({0, 0, i / 3, i % 3}), 16.0f * (i + 1) / 128);
}

// A grey image of the framework, every pixel set, with an optional region of interest.
zvop_image_t greyImage(int w, int h, uint8_t fill, const int32_t* roi = nullptr) {
    zvop_image_t img = nullptr;
    EXPECT_EQ(ZVOP_Image_Create(&img, w, h, ZVOP_IVS_COLORSPACE_Y, 0, nullptr, 0, 0), 0);
    zvop_matrix_t m = ZVOP_Image_GetMatrix(img, 0);
    ZVOP_Matrix_Write(m);
    std::memset(ZVOP_Matrix_Ptr(m, 0, 0), fill, static_cast<size_t>(w) * h);
    if (roi) {
        EXPECT_EQ(ZVOP_Image_SetROI(img, roi), 0);
    }
    return img;
}

uint8_t greyAt(zvop_image_t img, int y, int x) {
    zvop_matrix_t m = ZVOP_Image_GetMatrix(img, 0);
    ZVOP_Matrix_Read(m);
    return *static_cast<const uint8_t*>(ZVOP_Matrix_Ptr(m, y, x));
}

// The ROI flags choose whether the resize reads only the source region and writes only the
// destination region; without them the whole images are used.
TEST(CnnPreProcess_UnitOps, bilinearResizeKeepsToTheRegionsItIsTold) {
    Handle h;
    const int32_t leftHalf[4] = {0, 0, 7, 7}, rightHalf[4] = {8, 0, 15, 7};
    zvop_image_t src = greyImage(16, 8, 200, leftHalf);
    zvop_matrix_t sm = ZVOP_Image_GetMatrix(src, 0);
    for (int y = 0; y < 8; ++y) std::memset(ZVOP_Matrix_Ptr(sm, y, 0), 50, 8);
    for (uint32_t srcRoi : {0u, 1u})
        for (uint32_t dstRoi : {0u, 1u}) {
            zvop_image_t dst = greyImage(16, 8, 0, rightHalf);
            ASSERT_EQ(ZVIVS_ALG_Utils_BilinearResize(h.h, &src, 1, &dst, srcRoi, dstRoi), 0);
            const std::string at =
                "src_roi " + std::to_string(srcRoi) + " dst_roi " + std::to_string(dstRoi);
            // Left edge and right edge of the written area.
            const int first = dstRoi ? 8 : 0;
            EXPECT_EQ(greyAt(dst, 4, first), 50) << at;
            EXPECT_EQ(greyAt(dst, 4, 15), srcRoi ? 50 : 200) << at;
            if (dstRoi) {
                EXPECT_EQ(greyAt(dst, 4, 7), 0) << at << ": outside the region";
            }
            ZVOP_Image_Destroy(dst);
        }
    ZVOP_Image_Destroy(src);

    // A pair the picture resize refuses (semi-planar pictures under 4 x 4) is the call's failure.
    zvop_image_t tiny = nullptr;
    ASSERT_EQ(ZVOP_Image_Create(&tiny, 2, 2, ZVOP_IVS_COLORSPACE_YUV420SP, 0, nullptr, 0, 0), 0);
    LogCapture log;
    EXPECT_EQ(ZVIVS_ALG_Utils_BilinearResize(h.h, &tiny, 1, &tiny, 0, 0), -1);
    EXPECT_TRUE(log.has("BilinearResize c failed, ret:-1")) << log.text();
    ZVOP_Image_Destroy(tiny);
}

// Every plane of a semi-planar image whose contents the hardware left in its hardware view, and a
// destination whose planes the hardware last held with other bytes: the copy and the resize read
// the hardware's planes and what the CPU reads back afterwards is their result. The planes are
// matrices with a separate hardware copy, so a hand-over left out shows.
TEST(CnnPreProcess_UnitOps, resizeAndCopyHandEveryPlaneOver) {
    Handle h;
    const uint8_t fill[2] = {7, 9};  // luma, chroma
    struct Planar {
        zvop_matrix_t m[2] = {};
        zvop_image_t img = nullptr;
        Planar() {
            EXPECT_EQ(ZVOP_Matrix_Create(&m[0], 8, 16, 0, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4),
                      0);
            EXPECT_EQ(ZVOP_Matrix_Create(&m[1], 4, 8, 0, ZVOP_MATRIX_8UC2, nullptr, nullptr, 4), 0);
            EXPECT_EQ(ZVOP_Image_Create(&img, 16, 8, ZVOP_IVS_COLORSPACE_YUV420SP, 0, m, 2, 0), 0);
        }
        ~Planar() {
            ZVOP_Image_Destroy(img);
            for (zvop_matrix_t x : m) ZVOP_Matrix_Destroy(x);
        }
    };
    auto onHardware = [](zvop_matrix_t m, uint8_t hw, int cpu) {
        ZVOP_Matrix_Write_HW(m);
        const size_t bytes = static_cast<size_t>(ZVOP_Matrix_Rows(m)) * ZVOP_Matrix_Step(m);
        std::memset(ZVOP_Matrix_Ptr_HW(m, 0, 0), hw, bytes);
        if (cpu >= 0) std::memset(ZVOP_Matrix_Ptr(m, 0, 0), cpu, bytes);
    };
    struct Case {
        const char* what;
        int (*call)(ZVIVS_ALG_UTILS_HANDLE, zvop_image_t*, zvop_image_t*);
    } cases[] = {
        {"copy", [](ZVIVS_ALG_UTILS_HANDLE hh, zvop_image_t* s,
                    zvop_image_t* d) { return ZVIVS_ALG_Utils_ImageCopy(hh, s, 1, d); }},
        {"resize",
         [](ZVIVS_ALG_UTILS_HANDLE hh, zvop_image_t* s, zvop_image_t* d) {
             return ZVIVS_ALG_Utils_BilinearResize(hh, s, 1, d, 0, 0);
         }},
        {"resize within the whole-image regions",
         [](ZVIVS_ALG_UTILS_HANDLE hh, zvop_image_t* s, zvop_image_t* d) {
             return ZVIVS_ALG_Utils_BilinearResize(hh, s, 1, d, 1, 1);
         }},
    };
    for (const Case& c : cases) {
        Planar src, dst;
        for (int k = 0; k < 2; ++k) {
            onHardware(src.m[k], fill[k], 0xEE);  // stale CPU view
            onHardware(dst.m[k], 0x33, -1);
        }
        ASSERT_EQ(c.call(h.h, &src.img, &dst.img), 0) << c.what;
        for (int k = 0; k < 2; ++k) {
            ZVOP_Matrix_Read(dst.m[k]);
            const auto* p = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr(dst.m[k], 0, 0));
            int wrong = 0;
            for (int i = 0; i < 16 * (k ? 4 : 8); ++i) wrong += p[i] != fill[k];
            EXPECT_EQ(wrong, 0) << c.what << ", plane " << k;
        }
    }
}

// A pair the operator cannot take ends the call with its failure after the pairs before it are
// done: a space the copy or the resize has no layout for, and an image without planes, which no
// picture can describe.
TEST(CnnPreProcess_UnitOps, resizeAndCopyStopAtTheFirstPairTheyCannotTake) {
    Handle h;
    struct Case {
        const char* what;
        bool copy;
        int cs;
    } cases[] = {
        {"copy, planar chroma of half height", true, 114},
        {"copy, no planes", true, 116},
        {"resize, planar chroma of half height", false, 114},
        {"resize, no planes", false, 116},
    };
    for (const Case& c : cases) {
        zvop_image_t good = greyImage(8, 8, 40), out = greyImage(8, 8, 0);
        zvop_image_t odd = nullptr, oddOut = nullptr;
        ASSERT_EQ(ZVOP_Image_Create(&odd, 8, 8, c.cs, 0, nullptr, 0, 0), 0) << c.what;
        ASSERT_EQ(ZVOP_Image_Create(&oddOut, 8, 8, c.cs, 0, nullptr, 0, 0), 0) << c.what;
        zvop_image_t src[2] = {good, odd}, dst[2] = {out, oddOut};
        const int rc = c.copy ? ZVIVS_ALG_Utils_ImageCopy(h.h, src, 2, dst)
                              : ZVIVS_ALG_Utils_BilinearResize(h.h, src, 2, dst, 0, 0);
        EXPECT_NE(rc, 0) << c.what;
        EXPECT_EQ(greyAt(out, 3, 3), 40) << c.what << ": the first pair is done";
        for (zvop_image_t img : {good, out, odd, oddOut}) ZVOP_Image_Destroy(img);
    }
}

TEST(CnnPreProcess_UnitOps, resizeAndCopyOperatorsOfThePortableUnit) {
    Handle h;
    // Bilinear resize of framework images equals the picture library's resize.
    OwnedPic big(64, 32, 12), small(32, 16, 12, 0), ref(32, 16, 12, 0);
    kvimgtest::fillRandom(big.mem, 4);
    Image a(big.pic), b(small.pic);
    ASSERT_EQ(ZVIVS_ALG_Utils_BilinearResize(h.h, &a.img, 1, &b.img, 0, 0), 0);
    ASSERT_EQ(ZVIVS_ImageResize(&big.pic, &ref.pic, 1, nullptr), 0);
    EXPECT_EQ(std::memcmp(small.plane(0), ref.plane(0), 32 * 16 * 3 / 2), 0);
    // The image copy moves the source ROI into the destination ROI, every plane.
    zvop_image_t x = nullptr, y = nullptr;
    ASSERT_EQ(ZVOP_Image_Create(&x, 16, 8, ZVOP_IVS_COLORSPACE_YUV420SP, 0, nullptr, 0, 0), 0);
    ASSERT_EQ(ZVOP_Image_Create(&y, 16, 8, ZVOP_IVS_COLORSPACE_YUV420SP, 0, nullptr, 0, 0), 0);
    zvop_matrix_t yx = ZVOP_Image_GetMatrix(x, 0), yy = ZVOP_Image_GetMatrix(y, 0);
    ZVOP_Matrix_Write(yx);
    std::memset(ZVOP_Matrix_Ptr(yx, 0, 0), 7, 16 * 8);
    ZVOP_Matrix_Write(ZVOP_Image_GetMatrix(x, 1));
    std::memset(ZVOP_Matrix_Ptr(ZVOP_Image_GetMatrix(x, 1), 0, 0), 9, 16 * 4);
    ZVOP_Matrix_Write(yy);
    std::memset(ZVOP_Matrix_Ptr(yy, 0, 0), 0, 16 * 8);
    const int32_t from[4] = {0, 0, 3, 3}, to[4] = {8, 4, 11, 7};
    ZVOP_Image_SetROI(x, from);
    ZVOP_Image_SetROI(y, to);
    ASSERT_EQ(ZVIVS_ALG_Utils_ImageCopy(h.h, &x, 1, &y), 0);
    ZVOP_Matrix_Read(yy);
    EXPECT_EQ(*static_cast<uint8_t*>(ZVOP_Matrix_Ptr(yy, 4, 8)), 7);
    EXPECT_EQ(*static_cast<uint8_t*>(ZVOP_Matrix_Ptr(yy, 7, 11)), 7);
    EXPECT_EQ(*static_cast<uint8_t*>(ZVOP_Matrix_Ptr(yy, 3, 8)), 0);
    EXPECT_EQ(*static_cast<uint8_t*>(ZVOP_Matrix_Ptr(yy, 4, 12)), 0);
    EXPECT_EQ(static_cast<uint8_t*>(ZVOP_Matrix_Ptr(ZVOP_Image_GetMatrix(y, 1), 2, 4))[0], 9);
    ZVOP_Image_Destroy(x);
    ZVOP_Image_Destroy(y);
    // Registering again changes nothing.
    EXPECT_EQ(ZVIVS_ImgProc_RegisterUnitOps(), 0);
}
