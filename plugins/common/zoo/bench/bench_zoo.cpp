// One 1080p NV12 frame through the detection service (ZV_OD_IVS_CNN_ProcessV1: conversion, the
// framework's pre-processing, the bright-square network on the NPU stand-in, YOLO decoding and
// the zoo's post-processing) against OpenCV on the same network and frame: blobFromImage,
// Net::forward, the v5 decoding of the three layers and NMSBoxes.
#include <benchmark/benchmark.h>

#include "bench/BenchCheck.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "plugins/common/imgproc/ImgProcRegister.h"
#include "plugins/common/kernels/KernelsRegister.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/soc/zv_sdk_mem.h"
#include "plugins/common/zoo/ModelKeys.h"
#include "plugins/common/zoo/zv_od_ivs_cnn.h"

namespace {

constexpr int kW = 1920, kH = 1080, kNet = 640;

std::string readKey() {
    std::ifstream f(std::string(KV_ZOO_TEST_MODELS_DIR) + "/model.key");
    std::string k((std::istreambuf_iterator<char>(f)), {});
    while (!k.empty() && (k.back() == '\n' || k.back() == '\r')) k.pop_back();
    return k;
}

std::vector<uint8_t> frame() {
    std::vector<uint8_t> nv12(static_cast<size_t>(kW) * kH * 3 / 2, 128);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool square = (x / 150) % 3 == 1 && (y / 150) % 3 == 1 && x % 150 < 90 && y % 150 < 90;
            nv12[static_cast<size_t>(y) * kW + x] = square ? 255 : 120;
        }
    return nv12;
}

// The plug-in's bring-up, once, in a camera root of the benchmark's own.
struct BringUp {
    BringUp() {
        static int (*volatile soc_init)(int32_t*) = &ZV_SDK_Init;
        (void)soc_init;
        char pattern[] = "/tmp/kestravo-zoo-bench-XXXXXX";
        root = mkdtemp(pattern) ? pattern : "/tmp";
        setenv("KESTRAVO_ROOT", root.c_str(), 1);
        std::filesystem::create_directories(root + "/app");
        ZVIVS_SDK_Init();
        const std::string ini = root + "/platform.ini";
        std::ofstream(ini) << "[3516dv500]\nwork_size = 0x10000\n";
        ZVIVS_SDK_PlatformInit(ini.c_str());
        ZVIVS_ImgProc_RegisterUnitOps();
        ZVIVS_Kernels_RegisterUnitOps();
        balg_ox_set_model_key(BALG_KEY_OD, readKey().c_str());
        ZV_OD_IVS_CNN_Init();
    }
    std::string root;
};

cv::dnn::Net peerNet();
size_t peerDetect(cv::dnn::Net& net, const cv::Mat& yuv);

void BM_Zoo_ProcessV1(benchmark::State& state) {
    static BringUp up;
    std::vector<uint8_t> nv12 = frame();
    zvivs_pic_t pic{};
    pic.image_info.width = kW;
    pic.image_info.height = kH;
    pic.image_info.stride = kW;
    pic.image_info.uv_stride = kW;
    pic.image_info.color_space = ZVIVS_COLORSPACE_NV12;
    pic.buffer_addr1.addr1 = nv12.data();
    pic.buffer_addr1.addr2 = nv12.data() + static_cast<size_t>(kW) * kH;
    zvivs_alg_scene_info_t scene{};
    scene.byte_size = 256;
    scene.func = 8;
    scene.sub_func = 1;
    scene.imagelight = 1;
    scene.channels = 1;
    zvivs_platform_config_t plat{};
    plat.byte_size = sizeof plat;
    plat.platform_type = 75;
    plat.device[1] = 1;
    const std::string dir = KV_ZOO_TEST_MODELS_DIR;
    zvivs_od_algorithm_info_t rec{};
    rec.byte_size = 176;
    rec.weight_path = dir.c_str();
    rec.platform_config_ptr = &plat;
    rec.scene = &scene;
    rec.max_det_num = 100;
    void* h = nullptr;
    if (ZV_OD_IVS_CNN_Create(&h, &rec) != 0) {
        state.SkipWithError("the detection handle cannot be created");
        return;
    }
    zvivs_od_result_v1_t result;
    int found = 0;
    for (auto _ : state) {
        if (ZV_OD_IVS_CNN_ProcessV1(h, &pic, &result, 1) != 0) {
            kvbench::fail(state, "ProcessV1 failed");
            break;
        }
        found = result.num;
    }
    state.counters["objects"] = found;
    ZV_OD_IVS_CNN_Destroy(h);
    if (state.error_occurred()) return;
    cv::dnn::Net net = peerNet();
    const size_t peer = peerDetect(net, cv::Mat(kH * 3 / 2, kW, CV_8UC1, nv12.data()));
    kvbench::expect(
        state, found > 0 && static_cast<size_t>(found) == peer,
        std::to_string(found) + " objects, OpenCV's road finds " + std::to_string(peer));
}
BENCHMARK(BM_Zoo_ProcessV1)->Unit(benchmark::kMillisecond);

float sigmoid(float v) { return 1.0f / (1.0f + std::exp(-v)); }

cv::dnn::Net peerNet() {
    cv::dnn::Net net = cv::dnn::readNetFromONNX(std::string(KV_ZOO_TEST_MODELS_DIR) + "/bright_square.onnx");
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    return net;
}

// The peer's objects on the frame: letterbox, blob, forward, decode and suppression.
size_t peerDetect(cv::dnn::Net& net, const cv::Mat& yuv) {
    const std::vector<std::string> outs = {"out8", "out16", "out32"};
    const int strides[3] = {8, 16, 32};
    cv::Mat rgb, boxed(kNet, kNet, CV_8UC3, cv::Scalar(128, 128, 128));
    cv::cvtColor(yuv, rgb, cv::COLOR_YUV2RGB_NV12);
    // The package letterboxes: the frame keeps its aspect ratio, centred.
    const float scale = static_cast<float>(kNet) / kW;
    const int h = static_cast<int>(kH * scale), top = (kNet - h) / 2;
    cv::resize(rgb, boxed(cv::Rect(0, top, kNet, h)), cv::Size(kNet, h));
    cv::Mat blob = cv::dnn::blobFromImage(boxed, 1.0 / 48.0, cv::Size(), cv::Scalar(160, 160, 160),
                                          false, false);
    net.setInput(blob, "images");
    std::vector<cv::Mat> layers;
    net.forward(layers, outs);
    std::vector<cv::Rect> boxes;
    std::vector<float> scores;
    for (size_t l = 0; l < layers.size(); ++l) {
        const int g = kNet / strides[l];
        const float* d = layers[l].ptr<float>();
        const size_t plane = static_cast<size_t>(g) * g;
        for (int r = 0; r < g; ++r)
            for (int c = 0; c < g; ++c) {
                const size_t at = static_cast<size_t>(r) * g + c;
                const float score = sigmoid(d[4 * plane + at]) * sigmoid(d[5 * plane + at]);
                if (score <= 0.5f) continue;
                const float cx = ((sigmoid(d[at]) - 0.5f) * 2.0f + c + 0.5f) * strides[l];
                const float cy = ((sigmoid(d[plane + at]) - 0.5f) * 2.0f + r + 0.5f) * strides[l];
                const float sw = 2.0f * sigmoid(d[2 * plane + at]),
                            sh = 2.0f * sigmoid(d[3 * plane + at]);
                const float w = 32.0f * sw * sw, hh = 32.0f * sh * sh;
                boxes.emplace_back(static_cast<int>((cx - w / 2) / scale),
                                   static_cast<int>((cy - hh / 2 - top) / scale),
                                   static_cast<int>(w / scale), static_cast<int>(hh / scale));
                scores.push_back(score);
            }
    }
    std::vector<int> keep;
    cv::dnn::NMSBoxes(boxes, scores, 0.5f, 0.45f, keep);
    return keep.size();
}

void BM_OpenCv_BlobForwardNms(benchmark::State& state) {
    cv::dnn::Net net = peerNet();
    std::vector<uint8_t> nv12 = frame();
    const cv::Mat yuv(kH * 3 / 2, kW, CV_8UC1, nv12.data());
    size_t found = 0;
    for (auto _ : state) {
        found = peerDetect(net, yuv);
        benchmark::DoNotOptimize(found);
    }
    state.counters["objects"] = static_cast<double>(found);
}
BENCHMARK(BM_OpenCv_BlobForwardNms)->Unit(benchmark::kMillisecond);

}  // namespace
