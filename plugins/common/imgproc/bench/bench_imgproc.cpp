// The picture library against OpenCV in the same run, single-threaded: bilinear and area resize,
// NV12 to RGB, CNN input preparation of a 1080p frame, and YOLO decoding with suppression.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchCheck.h"
#include "platform/path/TestRoot.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/imgproc/ImgProcRegister.h"
#include "plugins/common/imgproc/YoloPostProc_c.h"
#include "plugins/common/imgproc/zvivs_imgpreproc.h"
#include "plugins/common/imgproc/zvivs_imgpreproc_arm.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/soc/zv_sdk_mem.h"

namespace {

// Times the library's resize, NV12 conversion, CNN input and YOLO routines beside OpenCV calls for
// the same work on synthetic input. Static initialisation sets up the library before main hands
// over to the benchmarks. A library benchmark builds its input ahead of the timed loop, counts
// non-zero results inside it and checks them afterwards; the picture benchmarks then also compare
// the last output with an OpenCV reference. The OpenCV benchmarks only give times. Nv12Frame,
// Handle and YoloCase hold the buffers and handles, so these live as long as the benchmark
// function that declares them.
void* volatile g_mediaMemory = nullptr;

// The plug-in's bring-up: utility layer with the SoC layer's media memory (reached through a weak
// reference), then this library's operator bodies.
const int g_ready = [] {
    // Storing the address in a volatile object is a use the compiler must keep, which makes a
    // strong reference to the symbol. A weak reference alone would not pull its object file out of
    // a static library.
    g_mediaMemory = reinterpret_cast<void*>(&ZV_SDK_memAlloc);
    // OpenCV would otherwise spread its work over several threads, and its times could not be set
    // beside single-threaded ones.
    cv::setNumThreads(1);
    // Static, so the object outlives this lambda and is still there while the benchmarks run. It
    // is made before ZVIVS_SDK_Init so that the call runs with it in place.
    static kv::test::ScopedCameraRoot root;
    ZVIVS_SDK_Init();
    return ZVIVS_ImgProc_RegisterUnitOps();
}();

// Both sides are even, as 4:2:0 chroma needs: the NV12 frame has 1080 luma rows and 540 chroma
// rows, 1620 rows of 1920 bytes.
constexpr int kW = 1920, kH = 1080;

// The upper bound of randu is exclusive, so the noise covers 0 to 255. The blur ties neighbouring
// pixels together; on raw noise a tiny difference in interpolation weights would give large sample
// differences, and the limits passed to expectNear would mean little.
cv::Mat scene(int w, int h, int type) {
    cv::Mat m(h, w, type);
    cv::randu(m, 0, 256);
    cv::GaussianBlur(m, m, cv::Size(9, 9), 3);
    return m;
}

// The largest difference of two pictures' samples (-1 for pictures of other shapes).
int maxDiff(const cv::Mat& a, const cv::Mat& b) {
    // Tested first because cv::absdiff throws on pictures of different shape, which would end the
    // whole run instead of failing one benchmark.
    if (a.size() != b.size() || a.type() != b.type()) return -1;
    cv::Mat d;
    cv::absdiff(a, b, d);
    double m = 0;
    // Reshaping to one channel turns each channel's sample into a column of its own, so the
    // maximum covers all channels: 640 three-channel pixels become 1920 columns.
    cv::minMaxLoc(d.reshape(1), nullptr, &m);
    return static_cast<int>(m);
}

// Ours within `limit` of OpenCV's result on the same input, the bound the library's tests hold.
void expectNear(benchmark::State& state, const cv::Mat& ours, const cv::Mat& opencv, int limit) {
    // A shape mismatch arrives here as -1, which the lower bound below turns into a failure;
    // testing only the upper limit would let it pass.
    const int d = maxDiff(ours, opencv);
    kvbench::expect(
        state, d >= 0 && d <= limit,
        "samples " + std::to_string(d) + " off OpenCV's, at most " + std::to_string(limit));
}

struct Handle {
    Handle() {
        cfg.byte_size = sizeof cfg;
        ZVIVS_ALG_Utils_CreatePrm prm{};
        prm.platform_config = &cfg;
        ZVIVS_ALG_Utils_Create(&h, &prm);
    }
    ~Handle() { ZVIVS_ALG_Utils_Destroy(h); }
    // A member and not a local of the constructor, because the creation parameters carry a pointer
    // to it; this way it stays valid until the handle has been destroyed.
    zvivs_platform_config_t cfg{};
    ZVIVS_ALG_UTILS_HANDLE h = nullptr;
};

// ---- Bilinear resize of a 1080p RGB plane (range(0): destination width; 640 -> 640 x 640).

cv::Size target(int64_t w) {
    // The two targets shrink by different amounts: 640 x 640 by 3 across and 1.6875 down, 192 x
    // 144 by 10 across and 7.5 down. Any argument other than 640 selects the small one.
    return w == 640 ? cv::Size(640, 640) : cv::Size(192, 144);
}

void BM_Bilinear_Portable(benchmark::State& state) {
    cv::Mat src = scene(kW, kH, CV_8UC3), dst(target(state.range(0)), CV_8UC3), ref;
    int64_t failures = 0;
    for (auto _ : state)
        failures += ResizeBilinear_c(src.data, kW, kH, src.step, dst.data, dst.cols, dst.rows,
                                     dst.step, 3) != 0;
    // After a failed call the destination may hold no result, so the function leaves before
    // comparing it.
    if (!kvbench::expect(state, failures == 0, "a resize failed")) return;
    // The reference is computed after the timed loop, so its cost stays out of the measurement.
    cv::resize(src, ref, dst.size(), 0, 0, cv::INTER_LINEAR);
    expectNear(state, dst, ref, 1);
}
BENCHMARK(BM_Bilinear_Portable)->Arg(640)->Arg(192)->Unit(benchmark::kMillisecond);

void BM_Bilinear_Neon(benchmark::State& state) {
    cv::Mat src = scene(kW, kH, CV_8UC3), dst(target(state.range(0)), CV_8UC3), ref;
    int64_t failures = 0;
    for (auto _ : state)
        failures += ResizeBilinear_Single_armv8(src.data, kW, kH, src.step, dst.data, dst.cols,
                                                dst.rows, dst.step, 3) != 0;
    if (!kvbench::expect(state, failures == 0, "a resize failed")) return;
    cv::resize(src, ref, dst.size(), 0, 0, cv::INTER_LINEAR);
    // The NEON resize is allowed 4 grey levels, where the portable one is held to 1.
    expectNear(state, dst, ref, 4);
}
BENCHMARK(BM_Bilinear_Neon)->Arg(640)->Arg(192)->Unit(benchmark::kMillisecond);

void BM_Bilinear_OpenCv(benchmark::State& state) {
    cv::Mat src = scene(kW, kH, CV_8UC3), dst;
    // The first pass allocates dst; later passes find the size and type already right and reuse
    // the memory.
    for (auto _ : state) cv::resize(src, dst, target(state.range(0)), 0, 0, cv::INTER_LINEAR);
}
BENCHMARK(BM_Bilinear_OpenCv)->Arg(640)->Arg(192)->Unit(benchmark::kMillisecond);

// ---- Area resize 1080p -> 640 x 360, one channel.

void BM_Area_Portable(benchmark::State& state) {
    // cv::Mat takes rows before columns. The factor is exactly 3 both ways, so each destination
    // pixel stands for a 3 x 3 block of the source.
    cv::Mat src = scene(kW, kH, CV_8UC1), dst(360, 640, CV_8UC1), ref;
    int64_t failures = 0;
    for (auto _ : state)
        failures += ResizeArea(src.data, kW, kH, src.step, dst.data, 640, 360, dst.step, 1) != 0;
    if (!kvbench::expect(state, failures == 0, "a resize failed")) return;
    cv::resize(src, ref, dst.size(), 0, 0, cv::INTER_AREA);
    expectNear(state, dst, ref, 1);
}
BENCHMARK(BM_Area_Portable)->Unit(benchmark::kMillisecond);

void BM_Area_OpenCv(benchmark::State& state) {
    cv::Mat src = scene(kW, kH, CV_8UC1), dst;
    for (auto _ : state) cv::resize(src, dst, cv::Size(640, 360), 0, 0, cv::INTER_AREA);
}
BENCHMARK(BM_Area_OpenCv)->Unit(benchmark::kMillisecond);

// ---- NV12 to RGB, 1080p.

struct Nv12Frame {
    // The chroma rows follow the luma rows in one matrix, the layout cv::cvtColor expects for
    // NV12, so library and OpenCV read the same bytes. The src and dst pictures only point into
    // yuv and rgb, which must not be reallocated while they are in use.
    Nv12Frame() : yuv(scene(kW, kH * 3 / 2, CV_8UC1)), rgb(kH, kW, CV_8UC3) {
        Image_Setup(&src, kW, kH, ZVIVS_COLORSPACE_NV12, yuv.data, 0);
        Image_Setup(&dst, kW, kH, ZVIVS_COLORSPACE_RGB24, rgb.data, 0);
    }
    cv::Mat yuv, rgb;
    zvivs_pic_t src, dst;
    zvivs_csc_param_t param{};
};

void BM_Nv12ToRgb_Portable(benchmark::State& state) {
    Nv12Frame f;
    int64_t failures = 0;
    for (auto _ : state)
        failures +=
            ZVIVS_ImageConvertExt_c(&f.src, nullptr, &f.dst, nullptr, 1, &f.param, nullptr) != 0;
    if (!kvbench::expect(state, failures == 0, "a conversion failed")) return;
    cv::Mat ref;
    cv::cvtColor(f.yuv, ref, cv::COLOR_YUV2RGB_NV12);
    expectNear(state, f.rgb, ref, 2);
}
BENCHMARK(BM_Nv12ToRgb_Portable)->Unit(benchmark::kMillisecond);

void BM_Nv12ToRgb_Neon(benchmark::State& state) {
    Nv12Frame f;
    int64_t failures = 0;
    for (auto _ : state)
        failures +=
            ZVIVS_ImageConvertExt_arm(&f.src, nullptr, &f.dst, nullptr, 1, &f.param, nullptr) != 0;
    if (!kvbench::expect(state, failures == 0, "a conversion failed")) return;
    cv::Mat ref;
    cv::cvtColor(f.yuv, ref, cv::COLOR_YUV2RGB_NV12);
    expectNear(state, f.rgb, ref, 2);
}
BENCHMARK(BM_Nv12ToRgb_Neon)->Unit(benchmark::kMillisecond);

void BM_Nv12ToRgb_OpenCv(benchmark::State& state) {
    Nv12Frame f;
    // f.rgb already has the result's size and type, so no allocation falls into the timed loop.
    for (auto _ : state) cv::cvtColor(f.yuv, f.rgb, cv::COLOR_YUV2RGB_NV12);
}
BENCHMARK(BM_Nv12ToRgb_OpenCv)->Unit(benchmark::kMillisecond);

// ---- CNN input: 1080p NV12 letterboxed into 640 x 640 float RGB planes.

void BM_CnnPreProcess_Letterbox(benchmark::State& state) {
    Nv12Frame f;
    Handle h;
    zvop_image_t img = nullptr;
    ZVOP_Image_Create_FromZVivsPicImg(&img, &f.src, 0x20);
    zvop_matrix_t input = nullptr;
    // Batch, channels, rows, columns: one image in three float planes, the same order as the blob
    // that blobFromImage returns.
    const int32_t sizes[4] = {1, 3, 640, 640};
    ZVOP_Matrix_Create2(&input, 4, sizes, nullptr, ZVOP_MATRIX_32FC1, nullptr, nullptr,
                        ZVOP_SYNC_HOST_MEMORY);
    zvivs_csc_param_t csc{};
    csc.size = sizeof csc;
    // Keeps the aspect ratio: 1920 x 1080 goes into 640 x 640 as 640 x 360, which leaves 280 rows
    // to fill, 140 above and 140 below in the reference.
    csc.is_fixed_scale = 1;
    // Each byte is 0x72, which is 114, the grey the OpenCV reference paints its border with. The
    // two must change together or the border alone fails the comparison.
    csc.fill_color = 0x727272;
    // 0 resizes the NV12 planes and converts the small picture; 1 converts the full frame and then
    // resizes.
    csc.is_cvt_first = static_cast<int32_t>(state.range(0));
    CNNPreProcessParam param{};
    param.size = sizeof param;
    param.norm_mode = 1;
    param.csc_param = &csc;
    param.dest_data_type = CNN_PREPROCESS_DEST_FLOAT32;
    zvivs_alg_utils_cnnpre_param_tag ctrl{};
    ctrl.dst_cs = ZVOP_IVS_COLORSPACE_RGBP;
    // With no rectangles passed, this selects the whole frame, corners (0, 0) to (1919, 1079),
    // rather than the image's region of interest.
    ctrl.disable_roi = 1;
    int64_t failures = 0;
    for (auto _ : state)
        failures += ZVIVS_ALG_Utils_CnnPreProcess(h.h, &img, nullptr, 1, input, &param, &ctrl) != 0;
    if (kvbench::expect(state, failures == 0, "a preparation failed")) {
        // OpenCV's letterbox of the same frame as float planes of 0...1: converted then resized
        // (the peer below), or with the conversion last, the frame's planes resized first.
        cv::Mat rgb, small, boxed(640, 640, CV_8UC3, cv::Scalar::all(114)), blob;
        // The two orders round and interpolate differently, so the reference follows the same
        // order as the measured call.
        if (csc.is_cvt_first) {
            cv::cvtColor(f.yuv, rgb, cv::COLOR_YUV2RGB_NV12);
            cv::resize(rgb, small, cv::Size(640, 360), 0, 0, cv::INTER_LINEAR);
        } else {
            cv::Mat luma, chroma, yuv(540, 640, CV_8UC1);
            cv::resize(f.yuv(cv::Rect(0, 0, kW, kH)), luma, cv::Size(640, 360), 0, 0,
                       cv::INTER_LINEAR);
            // Wraps the chroma rows, which start 1920 * 1080 bytes in, as 960 x 540 two-channel
            // pixels. With two channels U is interpolated only with U and V only with V.
            cv::resize(cv::Mat(kH / 2, kW / 2, CV_8UC2, f.yuv.data + kW * kH), chroma,
                       cv::Size(320, 180), 0, 0, cv::INTER_LINEAR);
            luma.copyTo(yuv(cv::Rect(0, 0, 640, 360)));
            // 320 pairs of two bytes make 640 bytes a row, so 180 rows fill exactly the space
            // behind the 640 x 360 luma. One copy is enough because a matrix that resize has just
            // allocated has no gaps between its rows.
            std::memcpy(yuv.data + 640 * 360, chroma.data, 640 * 180);
            cv::cvtColor(yuv, small, cv::COLOR_YUV2RGB_NV12);
        }
        small.copyTo(boxed(cv::Rect(0, 140, 640, 360)));
        blob = cv::dnn::blobFromImage(boxed, 1.0 / 255, cv::Size(), cv::Scalar(), false, false);
        ZVOP_Matrix_Read(input);
        const auto* ours = static_cast<const float*>(ZVOP_Matrix_Ptr2(input, nullptr));
        const auto* theirs = reinterpret_cast<const float*>(blob.data);
        float worst = 0;
        // A null pointer skips the loop and leaves worst at 0, which is why the check below tests
        // the pointer as well.
        for (size_t i = 0; ours != nullptr && i < 3u * 640 * 640; ++i)
            worst = std::max(worst, std::abs(ours[i] - theirs[i]));
        kvbench::expect(state, ours != nullptr && worst <= 3.0f / 255,
                        "the prepared input is " + std::to_string(worst * 255) +
                            " grey levels off OpenCV's letterbox");
    }
    // Released only now, because the comparison above reads the tensor's memory through a plain
    // pointer.
    ZVOP_Matrix_Destroy(input);
    ZVOP_Image_Destroy(img);
}
BENCHMARK(BM_CnnPreProcess_Letterbox)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CnnPreProcess_OpenCv(benchmark::State& state) {
    Nv12Frame f;
    cv::Mat rgb, small, boxed(640, 640, CV_8UC3), blob;
    for (auto _ : state) {
        cv::cvtColor(f.yuv, rgb, cv::COLOR_YUV2RGB_NV12);
        cv::resize(rgb, small, cv::Size(640, 360), 0, 0, cv::INTER_LINEAR);
        // The border is painted again in each pass, since filling it is part of the work being
        // timed. Converting the full frame first makes this the peer of the library run with
        // argument 1.
        boxed.setTo(cv::Scalar::all(114));
        small.copyTo(boxed(cv::Rect(0, 140, 640, 360)));
        blob = cv::dnn::blobFromImage(boxed, 1.0 / 255, cv::Size(), cv::Scalar(), false, false);
        benchmark::DoNotOptimize(blob.data);
    }
}
BENCHMARK(BM_CnnPreProcess_OpenCv)->Unit(benchmark::kMillisecond);

// ---- YOLO: v5 at 80/40/20 with 80 classes, and v8 at the same grids.

struct YoloCase {
    explicit YoloCase(bool v8) : v8(v8) {
        // The fixed seed gives each construction the same numbers, so the library's decoder and
        // the OpenCV benchmark work on identical layers.
        std::mt19937 rng(3);
        // A logit of -4 is a probability of about 0.018, far below the 0.4 threshold, so no value
        // drawn from low becomes a candidate.
        std::uniform_real_distribution<float> low(-12, -4), any(-3, 3);
        for (int g : {80, 40, 20}) {
            // For v8, 64 box channels and then 80 class channels make 144; for v5, three anchors
            // of 4 box values, 1 objectness and 80 classes make 255.
            const int C = v8 ? 80 + 64 : 3 * 85;
            const int32_t sizes[4] = {1, C, g, g};
            zvop_matrix_t m = nullptr;
            ZVOP_Matrix_Create2(&m, 4, sizes, nullptr, ZVOP_MATRIX_32FC1, nullptr, nullptr,
                                ZVOP_SYNC_HOST_MEMORY);
            ZVOP_Matrix_Write(m);
            auto* p = static_cast<float*>(ZVOP_Matrix_Ptr2(m, nullptr));
            for (int64_t i = 0; i < static_cast<int64_t>(C) * g * g; ++i) p[i] = any(rng);
            // Objectness (or class) logits low but for a few hundred candidates in clusters.
            const int objFirst = v8 ? 64 : 4;
            for (int a = 0; a < (v8 ? 1 : 3); ++a)
                for (int k = 0; k < (v8 ? 80 : 1); ++k)
                    for (int i = 0; i < g * g; ++i)
                        p[(static_cast<int64_t>(a) * 85 + objFirst + k) * g * g + i] = low(rng);
            // One cluster per 64 cells gives 100, 25 and 6 clusters on the three grids, with up to
            // three neighbouring cells each, so at most 393 raised cells.
            for (int n = 0; n < g * g / 64; ++n) {
                const int cell = static_cast<int>(rng() % static_cast<unsigned>(g * g));
                // The bound keeps a cluster that starts near the last cell from writing into the
                // next channel. A logit of 3 is a probability of about 0.95. For v5 the cells go
                // to the second anchor's objectness, for v8 to class n % 80.
                for (int d = 0; d < 3 && cell + d < g * g; ++d)
                    p[(static_cast<int64_t>(v8 ? 0 : 85) + objFirst + (v8 ? n % 80 : 0)) * g * g +
                      cell + d] = 3.0f;
            }
            layers.push_back(m);
            grids.push_back(g);
        }
        thresh.assign(80, 0.4f);
        cfg.proc_type = v8 ? ZVIVS_ALG_UTILS_YOLOPOST_YoloV8 : ZVIVS_ALG_UTILS_YOLOPOST_YoloV5;
        cfg.activate_type = v8 ? 0 : 1;
        cfg.coords = 4;
        cfg.classes = 80;
        cfg.nms_all = 0.45f;
        cfg.thresh = thresh.data();
        cfg.orig_width = 1920;
        cfg.orig_height = 1080;
        cfg.net_width = cfg.net_height = 640;
        cfg.maxObjectNum = 300;
        cfg.fixed_scale = 1;
        ZVOP_Matrix_Create(&result, 300, 76, 76, ZVOP_MATRIX_8UC1, nullptr, nullptr,
                           ZVOP_SYNC_HOST_MEMORY);
        // These pointers lead into this object's own anchors, and cfg.thresh into its own vector,
        // so a YoloCase must be used where it was built and not copied.
        for (int i = 0; i < 3; ++i) bias.push_back(anchors[i]);
        numboxes.assign(3, v8 ? 1u : 3u);
    }
    ~YoloCase() {
        for (zvop_matrix_t m : layers) ZVOP_Matrix_Destroy(m);
        ZVOP_Matrix_Destroy(result);
    }
    bool v8;
    std::vector<zvop_matrix_t> layers;
    std::vector<int> grids;
    std::vector<float> thresh;
    std::vector<const void*> bias;
    std::vector<uint32_t> numboxes;
    const float anchors[3][6] = {
        {10, 13, 16, 30, 33, 23}, {30, 61, 62, 45, 59, 119}, {116, 90, 156, 198, 373, 326}};
    zvivs_alg_utils_yolopost_config_tag cfg{};
    zvop_matrix_t result = nullptr;
};

void BM_Yolo_Decode(benchmark::State& state) {
    YoloCase y(state.range(0) == 8);
    Handle h;
    int64_t failures = 0;
    for (auto _ : state)
        failures += ZVIVS_ALG_Utils_YoloPostProcess(h.h, &y.cfg, y.layers.data(), y.bias.data(), 3,
                                                    y.numboxes.data(), y.result) != 0;
    kvbench::expect(state, failures == 0, "a decoding failed");
}
BENCHMARK(BM_Yolo_Decode)->Arg(5)->Arg(8)->Unit(benchmark::kMicrosecond);

// OpenCV's suppression on the candidates the same layers give, after a plain scan and decode.
void BM_Yolo_OpenCvNms(benchmark::State& state) {
    YoloCase y(state.range(0) == 8);
    // The logit of 0.4, about -0.405. Comparing raw logits with it selects the same cells as
    // comparing probabilities with 0.4, and only the survivors pay for an exponential.
    const float logit = std::log(0.4f / 0.6f);
    for (auto _ : state) {
        std::vector<cv::Rect2d> boxes;
        std::vector<float> scores;
        for (size_t li = 0; li < y.layers.size(); ++li) {
            const int g = y.grids[li];
            ZVOP_Matrix_Read(y.layers[li]);
            const auto* p = static_cast<const float*>(ZVOP_Matrix_Ptr2(y.layers[li], nullptr));
            for (int a = 0; a < (y.v8 ? 1 : 3); ++a)
                for (int i = 0; i < g * g; ++i) {
                    const int base = y.v8 ? 0 : a * 85;
                    float best = -1e9f;
                    for (int k = 0; k < (y.v8 ? 80 : 1); ++k)
                        best = std::max(
                            best,
                            p[(static_cast<int64_t>(base) + (y.v8 ? 64 : 4) + k) * g * g + i]);
                    if (best <= logit) continue;
                    // The centre of the cell in units of the picture; the box channels are not
                    // decoded. With a fixed side of 0.04, neighbours on the 80 grid lie 0.0125
                    // apart and overlap by 0.0275 / 0.0525 = 0.52, above the 0.45 limit, while on
                    // the 40 grid they overlap by 0.23 and both stay.
                    const float cx = (i % g + 0.5f) / g, cy = (i / g + 0.5f) / g;
                    boxes.emplace_back(cx - 0.02, cy - 0.02, 0.04, 0.04);
                    scores.push_back(1.0f / (1.0f + std::exp(-best)));
                }
        }
        std::vector<int> keep;
        cv::dnn::NMSBoxes(boxes, scores, 0.4f, 0.45f, keep);
        benchmark::DoNotOptimize(keep.data());
    }
}
BENCHMARK(BM_Yolo_OpenCvNms)->Arg(5)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace
