// CNN input preparation of a 1080p NV12 frame into a 640x640 planar float input, against OpenCV's
// conversion plus blobFromImage; CRC-32 against zlib.
#include <benchmark/benchmark.h>

#include <zlib.h>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/os/zvivs_osa_mutex.h"
#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/common/os/zvivs_utils_rbtree.h"

namespace {

// The plug-in brings its memory module up before any algorithm library runs.
const int g_memory = [] {
    ZVIVS_SDK_Osa_MutexInit();
    ZVIVS_SDK_Osa_TimeInit();
    ZVIVS_SDK_Utils_RbTreeInit();
    ZVIVS_SDK_Utils_Mem_Init();
    return ZVIVS_SDK_Utils_Mem_Postinit();
}();

constexpr int kW = 1920, kH = 1080, kN = 640;

std::vector<uint8_t> frame() {
    std::vector<uint8_t> f(static_cast<size_t>(kW) * kH * 3 / 2);
    std::mt19937 rng(1);
    for (auto& b : f) b = static_cast<uint8_t>(rng());
    return f;
}

struct Handle {
    Handle() {
        cfg.byte_size = sizeof cfg;
        ZVIVS_ALG_Utils_CreatePrm prm{};
        prm.platform_config = &cfg;
        ZVIVS_ALG_Utils_Create(&h, &prm);
    }
    ~Handle() { ZVIVS_ALG_Utils_Destroy(h); }
    zvivs_platform_config_t cfg{};
    ZVIVS_ALG_UTILS_HANDLE h = nullptr;
};

void BM_CnnPreProcess_Nv12To640(benchmark::State& state) {
    std::vector<uint8_t> f = frame();
    zvivs_pic_t pic{};
    pic.image_info = {kW, kH, kW, 0, ZVIVS_COLORSPACE_NV12, 0, 0, 0, 0, 0, 0};
    pic.buffer_addr1.addr1 = f.data();
    pic.buffer_addr1.addr2 = f.data() + static_cast<size_t>(kW) * kH;
    Handle h;
    zvop_image_t img = nullptr;
    ZVOP_Image_Create_FromZVivsPicImg(&img, &pic, 0x20);
    zvop_matrix_t input = nullptr;
    const int32_t sizes[4] = {1, 3, kN, kN};
    ZVOP_Matrix_Create2(&input, 4, sizes, nullptr, ZVOP_MATRIX_32FC1, nullptr, nullptr, 4);
    CNNPreProcessParam param{};
    param.size = sizeof param;
    param.norm_mode = 1;
    param.dest_data_type = CNN_PREPROCESS_DEST_FLOAT32;
    zvivs_alg_utils_cnnpre_param_tag ctrl{};
    ctrl.dst_cs = ZVOP_IVS_COLORSPACE_RGBP;
    ctrl.disable_roi = 1;
    for (auto _ : state) {
        int rc = ZVIVS_ALG_Utils_CnnPreProcess(h.h, &img, nullptr, 1, input, &param, &ctrl);
        benchmark::DoNotOptimize(rc);
    }
    ZVOP_Matrix_Destroy(input);
    ZVOP_Image_Destroy(img);
}
BENCHMARK(BM_CnnPreProcess_Nv12To640)->Unit(benchmark::kMillisecond);

void BM_OpenCv_Nv12To640Blob(benchmark::State& state) {
    std::vector<uint8_t> f = frame();
    cv::Mat yuv(kH * 3 / 2, kW, CV_8UC1, f.data()), bgr, blob;
    for (auto _ : state) {
        cv::cvtColor(yuv, bgr, cv::COLOR_YUV2BGR_NV12);
        blob = cv::dnn::blobFromImage(bgr, 1.0 / 255, cv::Size(kN, kN), cv::Scalar(), true, false);
        benchmark::DoNotOptimize(blob.data);
    }
}
BENCHMARK(BM_OpenCv_Nv12To640Blob)->Unit(benchmark::kMillisecond);

void BM_Crc32(benchmark::State& state) {
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0x5A);
    Handle h;
    for (auto _ : state) {
        uint32_t crc = 0;
        ZVIVS_ALG_Utils_CRC32_u64(h.h, data.data(), data.size(), &crc);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_ZlibCrc32(benchmark::State& state) {
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        uLong crc = crc32(0, data.data(), static_cast<uInt>(data.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ZlibCrc32)->Arg(64)->Arg(4096)->Arg(1 << 20);

}  // namespace

namespace {

// The cost of one checked accessor call (live-handle look-up plus magic test).
void BM_MatrixAccessor(benchmark::State& state) {
    zvop_matrix_t m = nullptr;
    ZVOP_Matrix_Create(&m, 4, 4, 0, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4);
    for (auto _ : state) benchmark::DoNotOptimize(ZVOP_Matrix_Rows(m));
    ZVOP_Matrix_Destroy(m);
}
BENCHMARK(BM_MatrixAccessor)->ThreadRange(1, 8);

}  // namespace
