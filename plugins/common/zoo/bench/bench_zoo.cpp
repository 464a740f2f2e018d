// One 1080p NV12 frame through the detection service (ZV_OD_IVS_CNN_ProcessV1: conversion, the
// framework's pre-processing, the bright-square network on the NPU stand-in, YOLO decoding and
// the zoo's post-processing) against OpenCV on the same network and frame: blobFromImage,
// Net::forward, the v5 decoding of the three layers and NMSBoxes. And a plaza frame, at its own
// 4:3 and at 16:9, through the HOG people package against OpenCV's HOG people search alone on the
// same picture inside the letterbox.
#include <benchmark/benchmark.h>

#include "bench/BenchCheck.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <opencv2/videoio.hpp>

#include "plugins/common/imgproc/ImgProcRegister.h"
#include "plugins/common/kernels/KernelsRegister.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/soc/zv_sdk_mem.h"
#include "plugins/common/zoo/ModelKeys.h"
#include "plugins/common/zoo/zv_od_ivs_cnn.h"

namespace {

// The frame is three times as wide as the network input, so the letterbox scale is 1/3.
constexpr int kW = 1920, kH = 1080, kNet = 640;

// Reads the whole file and strips line ends from its tail, since they would otherwise become part
// of the key. A file that cannot be opened gives an empty string.
std::string readKey(const std::string& dir = KV_ZOO_TEST_MODELS_DIR) {
    std::ifstream f(dir + "/model.key");
    std::string k((std::istreambuf_iterator<char>(f)), {});
    while (!k.empty() && (k.back() == '\n' || k.back() == '\r')) k.pop_back();
    return k;
}

std::vector<uint8_t> frame() {
    // NV12 takes one and a half bytes per pixel. Filling everything with 128 leaves the chroma
    // neutral, so the loop writes luma only.
    std::vector<uint8_t> nv12(static_cast<size_t>(kW) * kH * 3 / 2, 128);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool square =
                (x / 150) % 3 == 1 && (y / 150) % 3 == 1 && x % 150 < 90 && y % 150 < 90;
            nv12[static_cast<size_t>(y) * kW + x] = square ? 255 : 120;
        }
    return nv12;
}

// The plug-in's bring-up, once, in a camera root of the benchmark's own.
struct BringUp {
    BringUp() {
        // Nothing here calls ZV_SDK_Init. Storing its address in a volatile pointer keeps a
        // reference to the symbol, so the linker has to bring it in.
        static int (*volatile soc_init)(int32_t*) = &ZV_SDK_Init;
        (void)soc_init;
        char pattern[] = "/tmp/kestravo-zoo-bench-XXXXXX";
        root = mkdtemp(pattern) ? pattern : "/tmp";
        // The root goes into the environment before the first SDK call, so whatever reads it from
        // there finds this run's folder.
        setenv("KESTRAVO_ROOT", root.c_str(), 1);
        std::filesystem::create_directories(root + "/app");
        ZVIVS_SDK_Init();
        const std::string ini = root + "/platform.ini";
        std::ofstream(ini) << "[3516dv500]\nwork_size = 0x10000\n";
        ZVIVS_SDK_PlatformInit(ini.c_str());
        ZVIVS_ImgProc_RegisterUnitOps();
        ZVIVS_Kernels_RegisterUnitOps();
        // The key is set before any detector is created; BM_Zoo_HogPeople swaps it for a while and
        // puts this one back.
        balg_ox_set_model_key(BALG_KEY_OD, readKey().c_str());
        ZV_OD_IVS_CNN_Init();
    }
    std::string root;
};

// Describes the caller's bytes without copying them, so the vector must outlive the picture and
// must not be resized meanwhile. It must hold at least w * h * 3 / 2 bytes.
zvivs_pic_t nv12Picture(std::vector<uint8_t>& nv12, int w, int h) {
    zvivs_pic_t pic{};
    pic.image_info.width = w;
    pic.image_info.height = h;
    pic.image_info.stride = w;
    // The chroma rows hold w / 2 interleaved pairs of two bytes, so their stride equals that of
    // the luma.
    pic.image_info.uv_stride = w;
    pic.image_info.color_space = ZVIVS_COLORSPACE_NV12;
    pic.buffer_addr1.addr1 = nv12.data();
    pic.buffer_addr1.addr2 = nv12.data() + static_cast<size_t>(w) * h;
    return pic;
}

// The intrusion function's universal visible-light detector from a package folder, or null.
void* detectorOf(const std::string& dir) {
    // The records are zeroed first, so each field not set below is 0. They and the folder's string
    // are only borrowed, and scene, plat and rec end with this function.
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
    zvivs_od_algorithm_info_t rec{};
    rec.byte_size = 176;
    rec.weight_path = dir.c_str();
    rec.platform_config_ptr = &plat;
    rec.scene = &scene;
    rec.max_det_num = 100;
    void* h = nullptr;
    // On success the caller owns the handle and has to pass it to ZV_OD_IVS_CNN_Destroy.
    return ZV_OD_IVS_CNN_Create(&h, &rec) == 0 ? h : nullptr;
}

// Declared early because the benchmark below checks its result against this road, which is defined
// further down.
cv::dnn::Net peerNet();
size_t peerDetect(cv::dnn::Net& net, const cv::Mat& yuv);

void BM_Zoo_ProcessV1(benchmark::State& state) {
    static BringUp up;
    std::vector<uint8_t> nv12 = frame();
    zvivs_pic_t pic = nv12Picture(nv12, kW, kH);
    void* h = detectorOf(KV_ZOO_TEST_MODELS_DIR);
    if (h == nullptr) {
        state.SkipWithError("the detection handle cannot be created");
        return;
    }
    zvivs_od_result_v1_t result;
    int found = 0;
    for (auto _ : state) {
        // A failure leaves the loop instead of returning, so the handle is still destroyed below.
        if (ZV_OD_IVS_CNN_ProcessV1(h, &pic, &result, 1) != 0) {
            kvbench::fail(state, "ProcessV1 failed");
            break;
        }
        found = result.num;
    }
    state.counters["objects"] = found;
    ZV_OD_IVS_CNN_Destroy(h);
    // Tested after the handle is released; a failed run has no object count worth comparing.
    if (state.error_occurred()) return;
    cv::dnn::Net net = peerNet();
    // Wraps the same bytes without a copy, in the layout cvtColor expects for NV12: 1620 rows of
    // 1920 bytes, luma first. The peer runs once here, outside the timing.
    const size_t peer = peerDetect(net, cv::Mat(kH * 3 / 2, kW, CV_8UC1, nv12.data()));
    // The counts must agree and be above zero, since two roads that both find nothing would also
    // agree.
    kvbench::expect(
        state, found > 0 && static_cast<size_t>(found) == peer,
        std::to_string(found) + " objects, OpenCV's road finds " + std::to_string(peer));
}
BENCHMARK(BM_Zoo_ProcessV1)->Unit(benchmark::kMillisecond);

float sigmoid(float v) {
    return 1.0f / (1.0f + std::exp(-v));
}

cv::dnn::Net peerNet() {
    cv::dnn::Net net =
        cv::dnn::readNetFromONNX(std::string(KV_ZOO_TEST_MODELS_DIR) + "/bright_square.onnx");
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    return net;
}

// The peer's objects on the frame: letterbox, blob, forward, decode and suppression.
size_t peerDetect(cv::dnn::Net& net, const cv::Mat& yuv) {
    // The names are in the same order as the strides, because forward returns the layers in the
    // order asked for and the decoding pairs them by index.
    const std::vector<std::string> outs = {"out8", "out16", "out32"};
    const int strides[3] = {8, 16, 32};
    // The gray of 128 remains visible in the bands above and below the picture.
    cv::Mat rgb, boxed(kNet, kNet, CV_8UC3, cv::Scalar(128, 128, 128));
    cv::cvtColor(yuv, rgb, cv::COLOR_YUV2RGB_NV12);
    // The package letterboxes: the frame keeps its aspect ratio, centred.
    const float scale = static_cast<float>(kNet) / kW;
    // With scale 1/3 the picture is 360 rows high and starts at row 140.
    const int h = static_cast<int>(kH * scale), top = (kNet - h) / 2;
    // The target is a view into boxed that already has the requested size and type, so resize
    // writes in place. With another size it would allocate a new image and boxed would stay gray.
    cv::resize(rgb, boxed(cv::Rect(0, top, kNet, h)), cv::Size(kNet, h));
    // Each value becomes (v - 160) / 48, so the gray bands turn into about -0.67 and white into
    // about 1.98. The channels are not swapped because the conversion above already gave RGB.
    cv::Mat blob = cv::dnn::blobFromImage(boxed, 1.0 / 48.0, cv::Size(), cv::Scalar(160, 160, 160),
                                          false, false);
    net.setInput(blob, "images");
    std::vector<cv::Mat> layers;
    net.forward(layers, outs);
    std::vector<cv::Rect> boxes;
    std::vector<float> scores;
    for (size_t l = 0; l < layers.size(); ++l) {
        // The grids are 80, 40 and 20 cells wide.
        const int g = kNet / strides[l];
        // The data is read plane by plane, g * g values each: 0 and 1 give the centre, 2 and 3 the
        // size, 4 and 5 the two factors of the score.
        const float* d = layers[l].ptr<float>();
        const size_t plane = static_cast<size_t>(g) * g;
        for (int r = 0; r < g; ++r)
            for (int c = 0; c < g; ++c) {
                const size_t at = static_cast<size_t>(r) * g + c;
                const float score = sigmoid(d[4 * plane + at]) * sigmoid(d[5 * plane + at]);
                if (score <= 0.5f) continue;
                // The centre can move from half a cell before its cell to half a cell past it. A
                // raw 0 gives a sigmoid of 0.5 and lands in the middle: column 10 at stride 8
                // gives 10.5 * 8 = 84.
                const float cx = ((sigmoid(d[at]) - 0.5f) * 2.0f + c + 0.5f) * strides[l];
                const float cy = ((sigmoid(d[plane + at]) - 0.5f) * 2.0f + r + 0.5f) * strides[l];
                // Squaring twice the sigmoid keeps the size between 0 and 128 network pixels; a
                // raw 0 gives 32.
                const float sw = 2.0f * sigmoid(d[2 * plane + at]),
                            sh = 2.0f * sigmoid(d[3 * plane + at]);
                const float w = 32.0f * sw * sw, hh = 32.0f * sh * sh;
                // Undoes the letterbox: the band is taken off y alone, then everything is divided
                // by the scale. A box 32 wide centred at x 84 starts at (84 - 16) * 3 = 204 and is
                // 96 wide; centred at y 236 it starts near (236 - 16 - 140) * 3 = 240.
                boxes.emplace_back(static_cast<int>((cx - w / 2) / scale),
                                   static_cast<int>((cy - hh / 2 - top) / scale),
                                   static_cast<int>(w / scale), static_cast<int>(hh / scale));
                scores.push_back(score);
            }
    }
    std::vector<int> keep;
    // Boxes from all three layers are suppressed together, so an object seen on two grids counts
    // once if its boxes overlap by more than 0.45.
    cv::dnn::NMSBoxes(boxes, scores, 0.5f, 0.45f, keep);
    return keep.size();
}

void BM_OpenCv_BlobForwardNms(benchmark::State& state) {
    // The network is loaded outside the timed loop, so just the work per frame is measured.
    cv::dnn::Net net = peerNet();
    std::vector<uint8_t> nv12 = frame();
    // A view, not a copy: nv12 has to live as long as yuv.
    const cv::Mat yuv(kH * 3 / 2, kW, CV_8UC1, nv12.data());
    size_t found = 0;
    for (auto _ : state) {
        found = peerDetect(net, yuv);
        benchmark::DoNotOptimize(found);
    }
    state.counters["objects"] = static_cast<double>(found);
}
BENCHMARK(BM_OpenCv_BlobForwardNms)->Unit(benchmark::kMillisecond);

// The plaza's frame 41 (its people drawn by eye in the detector's fixture) at its own 768 x 576
// and stretched to 864 x 496, the size whose letterbox in the 640 x 640 input the pre-processing
// rounds to bands of 136 and 138 rows; in NV12, as the gray picture the HOG package's input holds
// inside its letterbox, and the fixture's people in the frame's pixels.
constexpr int kPlazaFrame = 41;

// Decodes and converts everything in the constructor. If the video ends or cannot be opened, it
// returns early with all members empty, which is what the benchmarks test for.
struct PlazaFrame {
    PlazaFrame(int w, int h) {
        cv::VideoCapture video(KV_VTEST_VIDEO, cv::CAP_FFMPEG);
        cv::Mat bgr, sized, i420, gray;
        // Reading 41 times leaves the 41st picture in bgr, so frames are counted from 1.
        for (int n = 0; n < kPlazaFrame; ++n)
            if (!video.read(bgr)) return;
        cv::resize(bgr, sized, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
        cv::cvtColor(sized, i420, cv::COLOR_BGR2YUV_I420);
        // I420 stores luma, then a full U plane, then a full V plane, each a quarter of the luma
        // size. At 768 x 576 that is 442368 bytes and twice 110592.
        const size_t luma = size_t(w) * h, q = luma / 4;
        nv12.assign(i420.data, i420.data + luma);
        nv12.resize(luma + 2 * q);
        // NV12 wants the same chroma as U, V pairs, so the two planes are interleaved.
        for (size_t i = 0; i < q; ++i) {
            nv12[luma + 2 * i] = i420.data[luma + i];
            nv12[luma + 2 * i + 1] = i420.data[luma + q + i];
        }
        cv::cvtColor(sized, gray, cv::COLOR_BGR2GRAY);
        // True when the width is the side that fills the input. 768 x 576 gives 853 > 640, so the
        // picture becomes 640 x 480.
        const bool wide = w * kNet / h > kNet;
        cv::resize(gray, inside, wide ? cv::Size(kNet, kNet * h / w) : cv::Size(kNet * w / h, kNet),
                   0, 0, cv::INTER_LINEAR);
        cv::FileStorage fs(KV_ZOO_PEOPLE_FIXTURE,
                           cv::FileStorage::READ | cv::FileStorage::FORMAT_JSON);
        // The fixture's corners are in pixels of the decoded frame, so they are scaled by the same
        // stretch. At 864 wide the factor is 1.125, and x 100 becomes 112 after truncation.
        const double kx = w / double(bgr.cols), ky = h / double(bgr.rows);
        for (const cv::FileNode& f : fs["frames"])
            if (int(f["frame"]) == kPlazaFrame)
                for (const cv::FileNode& b : f["people"])
                    people.emplace_back(cv::Point(int(int(b[0]) * kx), int(int(b[1]) * ky)),
                                        cv::Point(int(int(b[2]) * kx), int(int(b[3]) * ky)));
    }
    std::vector<uint8_t> nv12;
    cv::Mat inside;
    std::vector<cv::Rect> people;
};

// Decodes once per size and keeps the result, failed decodes included. Returning a reference is
// sound because later insertions into a std::map do not move its elements.
const PlazaFrame& plazaFrame(int w, int h) {
    static std::map<std::pair<int, int>, PlazaFrame> frames;
    auto it = frames.find({w, h});
    if (it == frames.end()) it = frames.emplace(std::make_pair(w, h), PlazaFrame(w, h)).first;
    return it->second;
}

// Disjoint boxes have an empty intersection and give 0, and the guard avoids dividing by zero for
// two empty boxes. Two 10 x 10 boxes shifted by 5 in x share 50 of 150, about 0.33.
double iou(const cv::Rect& a, const cv::Rect& b) {
    const double i = (a & b).area(), u = a.area() + b.area() - i;
    return u > 0 ? i / u : 0.0;
}

// The HOG package on the plaza frame, at state.range(0) x state.range(1). Its boxes at the middle
// score are checked against the frame's people: none where nobody is, and most people found.
void BM_Zoo_HogPeople(benchmark::State& state) {
    static BringUp up;
    const int w = int(state.range(0)), h = int(state.range(1));
    const PlazaFrame& frame = plazaFrame(w, h);
    if (frame.nv12.empty() || frame.people.empty()) {
        state.SkipWithError("cannot decode " KV_VTEST_VIDEO " or read " KV_ZOO_PEOPLE_FIXTURE);
        return;
    }
    // A copy, because the frame is cached as const and nv12Picture needs a writable buffer.
    std::vector<uint8_t> nv12 = frame.nv12;
    zvivs_pic_t pic = nv12Picture(nv12, w, h);
    // The key is shared state, so this package's key is in place only while its detector is
    // created. The default one goes back before the null test, and so also when creation failed.
    balg_ox_set_model_key(BALG_KEY_OD, readKey(KV_ZOO_DETECTOR_PACKAGES_DIR).c_str());
    void* handle = detectorOf(std::string(KV_ZOO_DETECTOR_PACKAGES_DIR) + "/hog");
    balg_ox_set_model_key(BALG_KEY_OD, readKey().c_str());
    if (handle == nullptr) {
        state.SkipWithError("the HOG package cannot be opened");
        return;
    }
    // Zeroed, so the counting below sees no objects if the first call fails.
    zvivs_od_result_v1_t result{};
    for (auto _ : state) {
        if (ZV_OD_IVS_CNN_ProcessV1(handle, &pic, &result, 1) != 0) {
            state.SkipWithError("ProcessV1 failed");
            break;
        }
    }
    ZV_OD_IVS_CNN_Destroy(handle);
    int found = 0, wrong = 0;
    for (int i = 0; i < result.num; ++i) {
        if (result.objects[i].confidence < 0.5f) continue;
        const zvivs_rect_tag& b = result.objects[i].rect;
        const cv::Rect box(cv::Point(b.ul.x, b.ul.y), cv::Point(b.lr.x, b.lr.y));
        bool person = false;
        // A box counts as found when it overlaps at least one of the fixture's people by 0.3 or
        // more, a loose bound since those boxes were drawn by eye.
        for (const cv::Rect& p : frame.people) person = person || iou(p, box) >= 0.3;
        (person ? found : wrong)++;
    }
    state.counters["people"] = found;
    state.counters["false"] = wrong;
    // The second test is found < 2/3 of the people in whole numbers. With nine people, six boxes
    // pass (18 < 18 is false) and five fail (15 < 18). One box away from everybody is enough to
    // fail.
    if (wrong > 0 || 3 * found < 2 * int(frame.people.size()))
        state.SkipWithError("the package's boxes are not the frame's people");
}
BENCHMARK(BM_Zoo_HogPeople)->Args({768, 576})->Args({864, 496})->Unit(benchmark::kMillisecond);

// OpenCV's HOG people search alone on the same picture inside the letterbox: the people SVM on
// cells of 4 pixels, pyramid step 1.1, margins from -0.65, OpenCV's grouping at margin -0.15.
void BM_OpenCv_HogPeople(benchmark::State& state) {
    const cv::Mat& inside = plazaFrame(int(state.range(0)), int(state.range(1))).inside;
    if (inside.empty()) {
        state.SkipWithError("cannot decode " KV_VTEST_VIDEO);
        return;
    }
    // Window, block, stride and cell are half the default sizes, which leaves the descriptor
    // length unchanged: 7 x 15 blocks of 4 cells with 9 bins are 3780 values. The default people
    // SVM, trained on 64 x 128 windows, therefore fits this 32 x 64 one.
    cv::HOGDescriptor hog(cv::Size(32, 64), cv::Size(8, 8), cv::Size(4, 4), cv::Size(4, 4), 9);
    hog.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
    size_t found = 0;
    for (auto _ : state) {
        std::vector<cv::Rect> windows, people;
        std::vector<double> margins;
        // The final 0.0 switches off the built-in grouping, so windows and margins stay raw and
        // match by index for the filter below.
        hog.detectMultiScale(inside, windows, margins, -0.65, cv::Size(4, 4), cv::Size(0, 0), 1.1,
                             0.0);
        // The search keeps windows from -0.65, but only those from -0.15 go on to grouping; one at
        // -0.4 is found and then dropped.
        for (size_t i = 0; i < windows.size(); ++i)
            if (margins[i] >= -0.15) people.push_back(windows[i]);
        // A cluster needs more than two similar windows to survive, so isolated hits vanish and
        // each remaining cluster becomes one rectangle.
        cv::groupRectangles(people, 2, 0.2);
        found = people.size();
    }
    state.counters["people"] = double(found);
}
BENCHMARK(BM_OpenCv_HogPeople)->Args({768, 576})->Args({864, 496})->Unit(benchmark::kMillisecond);

}  // namespace
