// The IDS build's portable pair resize of a 1080p NV12 frame to 640 x 360 against OpenCV's
// bilinear resize of the same two planes, single-threaded, in the same run.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "bench/BenchCheck.h"
#include "platform/path/TestRoot.h"
#include "plugins/common/imgproc/ImgProcRegister.h"
#include "plugins/common/imgproc/zvivs_imgpreproc.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/soc/zv_sdk_mem.h"

namespace {

// Times ZVIVS_ImageResize_c on an NV12 picture and OpenCV on the same kind of planes. Set-up runs
// during static initialisation, before the benchmarks. Each Nv12 owns the memory its picture
// points into, and cv::Mat headers laid over that memory let OpenCV read and write the planes
// without copying. Only the library's benchmark checks its result.
void* volatile g_mediaMemory = nullptr;

const int g_ready = [] {
    // The volatile store keeps a strong reference to the allocator, so the linker has to bring it
    // in.
    g_mediaMemory = reinterpret_cast<void*>(&ZV_SDK_memAlloc);
    cv::setNumThreads(1);
    static kv::test::ScopedCameraRoot root;
    ZVIVS_SDK_Init();
    return ZVIVS_ImgProc_RegisterUnitOps();
}();

struct Nv12 {
    // The picture points into mem, so the vector must not be resized afterwards.
    Nv12(int w, int h) : mem(static_cast<size_t>(Image_CalSize(12, w, h))) {
        cv::Mat m(1, static_cast<int>(mem.size()), CV_8U, mem.data());
        cv::randu(m, 0, 256);
        Image_Setup(&pic, w, h, 12, mem.data(), 0);
    }
    std::vector<uint8_t> mem;
    zvivs_pic_t pic{};
};

void BM_ImageResizeIds_nv12_1080p(benchmark::State& state) {
    Nv12 src(1920, 1080), dst(640, 360);
    int64_t failures = 0;
    for (auto _ : state) {
        failures += ZVIVS_ImageResize_c(&src.pic, &dst.pic, 1) != 0;
        // Makes the compiler treat the written pixels as observed, so the work cannot be dropped.
        benchmark::ClobberMemory();
    }
    if (!kvbench::expect(state, failures == 0, std::to_string(failures) + " resizes failed"))
        return;
    // Each plane within 2 of OpenCV's bilinear resize of it, as the library's tests hold it.
    const cv::Mat sy(1080, 1920, CV_8UC1, src.pic.buffer_addr1.addr1);
    // Two channels of 960 columns: U and V are interpolated apart.
    const cv::Mat suv(540, 960, CV_8UC2, src.pic.buffer_addr1.addr2);
    const cv::Mat dy(360, 640, CV_8UC1, dst.pic.buffer_addr1.addr1);
    const cv::Mat duv(180, 320, CV_8UC2, dst.pic.buffer_addr1.addr2);
    cv::Mat ry, ruv, d;
    cv::resize(sy, ry, dy.size(), 0, 0, cv::INTER_LINEAR);
    cv::resize(suv, ruv, duv.size(), 0, 0, cv::INTER_LINEAR);
    double my = 0, muv = 0;
    cv::absdiff(ry, dy, d);
    cv::minMaxLoc(d, nullptr, &my);
    cv::absdiff(ruv, duv, d);
    // The U and V differences are laid out as one channel, so the maximum covers both.
    cv::minMaxLoc(d.reshape(1), nullptr, &muv);
    kvbench::expect(
        state, my <= 2 && muv <= 2,
        "planes " + std::to_string(my) + " / " + std::to_string(muv) + " off OpenCV's, at most 2");
}
BENCHMARK(BM_ImageResizeIds_nv12_1080p);

void BM_OpenCv_nv12_1080p(benchmark::State& state) {
    Nv12 src(1920, 1080), dst(640, 360);
    const cv::Mat sy(1080, 1920, CV_8UC1, src.pic.buffer_addr1.addr1);
    const cv::Mat suv(540, 960, CV_8UC2, src.pic.buffer_addr1.addr2);
    cv::Mat dy(360, 640, CV_8UC1, dst.pic.buffer_addr1.addr1);
    cv::Mat duv(180, 320, CV_8UC2, dst.pic.buffer_addr1.addr2);
    for (auto _ : state) {
        // dy already has the requested size, so OpenCV writes into the picture's plane and
        // allocates nothing.
        cv::resize(sy, dy, dy.size(), 0, 0, cv::INTER_LINEAR);
        cv::resize(suv, duv, duv.size(), 0, 0, cv::INTER_LINEAR);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OpenCv_nv12_1080p);

}  // namespace
