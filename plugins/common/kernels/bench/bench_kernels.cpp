// The portable kernels against OpenCV's same operation on the same 1920 x 1080 data, one thread:
// threshold, dilation and erosion, connected components, bilinear resize through the portable
// unit, affine warp, Sobel and the gradient magnitude, arithmetic, and CRC-32 against zlib.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "bench/BenchCheck.h"
#include "plugins/common/data/AlgUtilsPlatform.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_buffer.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/imgproc/ImgProcRegister.h"
#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/KernelsRegister.h"
#include "plugins/common/os/zvivs_osa_mutex.h"
#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/common/os/zvivs_utils_rbtree.h"
#include "plugins/common/soc/zv_sdk_mem.h"

namespace {

// Times the portable kernels beside the OpenCV or zlib call that does the same job, and checks the
// kernel's output against that reference through kvbench::expect. The bring-up runs during static
// initialisation, so the operators are registered before a benchmark creates its Handle. A picture
// benchmark draws a seeded scene, lays library matrices over the cv::Mat memory, counts bad
// returns in the timed loop, and computes the reference only after it. Its OpenCV twin draws the
// same input from the same seed, so the two times can be set side by side. The CRC pair shares one
// random buffer instead.
void* volatile g_mediaMemory = nullptr;

// The plug-in's bring-up: memory module, then the picture library's and the kernels' bodies.
const int g_ready = [] {
    // Storing the function's address in a volatile cannot be optimised away, so the program keeps
    // a reference to ZV_SDK_memAlloc and the linker has to bring in its definition.
    g_mediaMemory = reinterpret_cast<void*>(&ZV_SDK_memAlloc);
    cv::setNumThreads(1);
    ZVIVS_SDK_Osa_MutexInit();
    ZVIVS_SDK_Osa_TimeInit();
    ZVIVS_SDK_Utils_RbTreeInit();
    ZVIVS_SDK_Utils_Mem_Init();
    ZVIVS_SDK_Utils_Mem_Postinit();
    // The result is 0 only if both registrations returned 0. The operands of | may be evaluated in
    // either order, so neither registration may depend on the other having run.
    return ZVIVS_ImgProc_RegisterUnitOps() | ZVIVS_Kernels_RegisterUnitOps();
}();

constexpr int kW = 1920, kH = 1080;

// Owns one operator handle for the length of a benchmark. The handle is created from a pointer to
// cfg, so cfg is a member and outlives the Destroy call in the destructor. Keep it a plain local:
// a copy would destroy the same h a second time.
struct Handle {
    Handle() {
        // The remaining fields stay zero from the cfg{} initialiser, which runs before this body.
        cfg.byte_size = sizeof cfg;
        ZVIVS_ALG_Utils_CreatePrm prm{};
        prm.platform_config = &cfg;
        ZVIVS_ALG_Utils_Create(&h, &prm);
    }
    ~Handle() { ZVIVS_ALG_Utils_Destroy(h); }
    // Reaches behind the handle to its first unit, for operators called on a unit directly, as the
    // Sobel benchmark does.
    AlgUtilsACCUnit* unit() const { return algUtilsPlatformOf(h)->accunits[0]; }
    zvivs_platform_config_t cfg{};
    ZVIVS_ALG_UTILS_HANDLE h = nullptr;
};

// The fixed seed makes repeated calls return identical pixels, which the kernel and OpenCV
// benchmarks rely on. The upper bound 256 is exclusive, so the noise covers 0 to 255. The blur
// ties neighbouring pixels together and gathers the values around 127, so a threshold there splits
// the picture into two sizeable parts.
cv::Mat scene(int type, int seed = 1) {
    cv::Mat m(kH, kW, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(m, m, cv::Size(9, 9), 3);
    return m;
}

// Ours within `limit` of OpenCV's result on the same input; every call of ours returned 0.
void expectNear(benchmark::State& state, int64_t failures, const cv::Mat& ours,
                const cv::Mat& opencv, int limit) {
    // A failed call may have left the output unwritten, so the pixels are compared only when the
    // count is 0.
    if (!kvbench::expect(state, failures == 0, std::to_string(failures) + " calls failed")) return;
    // -1 stands for a size or type mismatch and fails the worst >= 0 test below, whatever the
    // limit.
    int worst = -1;
    if (ours.size() == opencv.size() && ours.type() == opencv.type()) {
        cv::Mat d;
        cv::absdiff(ours, opencv, d);
        double m = 0;
        // The largest absolute difference decides: 100 against 102 gives 2, which fails a limit of
        // 1. reshape(1) lays channels side by side, because minMaxLoc works on single-channel
        // data.
        cv::minMaxLoc(d.reshape(1), nullptr, &m);
        worst = static_cast<int>(m);
    }
    kvbench::expect(
        state, worst >= 0 && worst <= limit,
        "values " + std::to_string(worst) + " off OpenCV's, at most " + std::to_string(limit));
}

// A matrix of ours over the memory of a cv::Mat (the CPU copy is the valid one).
struct Over {
    // No pixels are copied, so the cv::Mat must outlive this object and must not be reallocated
    // meanwhile. The benchmarks declare the Mat first, and reverse destruction order then releases
    // the matrix before its memory. m.step passes the row stride in bytes, which may exceed the
    // width.
    Over(cv::Mat& m, uint32_t type) {
        ZVOP_Matrix_Create(&h, m.rows, m.cols, static_cast<int32_t>(m.step), type, m.data, nullptr,
                           ZVOP_SYNC_CPU_VALID | ZVOP_SYNC_HOST_MEMORY);
    }
    ~Over() { ZVOP_Matrix_Destroy(h); }
    zvop_matrix_t h = nullptr;
};

// A motion-detection mask: blobs of many sizes.
cv::Mat motionMask() {
    cv::Mat m = scene(CV_8UC1, 5), mask;
    // 140 lies above the scene's mean of about 127, so the set pixels are the minority and form
    // separate blobs rather than one connected sheet.
    cv::threshold(m, mask, 140, 255, cv::THRESH_BINARY);
    return mask;
}

// ---- Threshold, binary mode.

void BM_Thresh_Kernel(benchmark::State& state) {
    Handle h;
    cv::Mat src = scene(CV_8UC1), dst(kH, kW, CV_8UC1);
    Over s(src, ZVOP_MATRIX_8U), d(dst, ZVOP_MATRIX_8U);
    zvivs_alg_utils_thresh_param_tag c{};
    // With OpenCV's THRESH_BINARY the comparison is strict: 127 becomes 0 and 128 becomes 255. The
    // limit of 0 below holds the kernel to the same boundary.
    c.thresh_low = 127;
    c.max_value = 255;
    int64_t failures = 0;
    for (auto _ : state) failures += ZVIVS_ALG_Utils_Thresh(h.h, &s.h, 1, &d.h, &c) != 0;
    // The result is requested for CPU reading before dst, the memory under d, is compared.
    ZVOP_Matrix_Read(d.h);
    cv::Mat ref;
    cv::threshold(src, ref, 127, 255, cv::THRESH_BINARY);
    expectNear(state, failures, dst, ref, 0);
}
BENCHMARK(BM_Thresh_Kernel)->Unit(benchmark::kMicrosecond);

void BM_Thresh_OpenCv(benchmark::State& state) {
    cv::Mat src = scene(CV_8UC1), dst;
    // dst is allocated by the first iteration and reused afterwards, since OpenCV keeps an output
    // that already has the right size and type.
    for (auto _ : state) cv::threshold(src, dst, 127, 255, cv::THRESH_BINARY);
}
BENCHMARK(BM_Thresh_OpenCv)->Unit(benchmark::kMicrosecond);

// ---- Dilation and erosion, full rectangles (range(0): size; range(1): 1 dilate, 0 erode).

void BM_DilateErode_Kernel(benchmark::State& state) {
    Handle h;
    cv::Mat src = scene(CV_8UC1), dst(kH, kW, CV_8UC1);
    Over s(src, ZVOP_MATRIX_8U), d(dst, ZVOP_MATRIX_8U);
    zvivs_alg_utils_dilate_erode_param_tag c{};
    c.kernel_x = c.kernel_y = static_cast<int32_t>(state.range(0));
    // The reference uses OpenCV's default anchor, the centre of the rectangle, so -1 has to select
    // the centre here too for an exact match.
    c.point_x = c.point_y = -1;
    int64_t failures = 0;
    for (auto _ : state) {
        // The branch stays inside the timed loop in both versions, so its small cost falls on both
        // sides.
        if (state.range(1))
            failures += ZVIVS_ALG_Utils_Dilate(h.h, &s.h, 1, &d.h, &c) != 0;
        else
            failures += ZVIVS_ALG_Utils_Erode(h.h, &s.h, 1, &d.h, &c) != 0;
    }
    ZVOP_Matrix_Read(d.h);
    cv::Mat ref;
    const cv::Mat k =
        cv::Mat::ones(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)), CV_8U);
    if (state.range(1))
        cv::dilate(src, ref, k);
    else
        cv::erode(src, ref, k);
    // The limit of 0 covers the border rows and columns too, where OpenCV's default border lets
    // outside pixels have no influence on the result.
    expectNear(state, failures, dst, ref, 0);
}
BENCHMARK(BM_DilateErode_Kernel)
    ->Args({3, 1})
    ->Args({3, 0})
    ->Args({5, 1})
    ->Args({5, 0})
    ->Unit(benchmark::kMicrosecond);

void BM_DilateErode_OpenCv(benchmark::State& state) {
    cv::Mat src = scene(CV_8UC1), dst;
    const cv::Mat k =
        cv::Mat::ones(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)), CV_8U);
    for (auto _ : state) {
        if (state.range(1))
            cv::dilate(src, dst, k);
        else
            cv::erode(src, dst, k);
    }
}
BENCHMARK(BM_DilateErode_OpenCv)
    ->Args({3, 1})
    ->Args({3, 0})
    ->Args({5, 1})
    ->Args({5, 0})
    ->Unit(benchmark::kMicrosecond);

// ---- Connected components with statistics, 8-connected, 32-bit labels.

void BM_CCL2_Kernel(benchmark::State& state) {
    Handle h;
    // The labels start at 0: the kernel writes only the components' pixels.
    cv::Mat mask = motionMask(), labels = cv::Mat::zeros(kH, kW, CV_32S);
    Over s(mask, ZVOP_MATRIX_8U), l(labels, ZVOP_MATRIX_32S);
    zvop_buffer_t stats = nullptr;
    // One 2 MiB buffer is allocated outside the loop and overwritten by each iteration, so
    // allocation is not timed.
    ZVOP_Buffer_Create(&stats, 32 * 65536, nullptr, nullptr, 4);
    zvivs_alg_utils_ccl2_param_tag c{8, 1, 1, 0, kW * kH};
    int64_t failures = 0;
    // Only a negative return counts as a failure here, unlike the != 0 test of the other
    // operators.
    for (auto _ : state) failures += ZVIVS_ALG_Utils_CCL2(h.h, &s.h, 1, &l.h, &stats, &c) < 0;
    ZVOP_Buffer_Destroy(stats);
    ZVOP_Matrix_Read(l.h);
    // The same components as OpenCV's: as many, and the same pixels together (each label of
    // ours stands for exactly one of OpenCV's).
    cv::Mat ref, st, ce;
    // n includes the background as label 0. The kernel's labels must therefore run from 0 to top
    // without gaps, so that top + 1 equals n.
    const int n = cv::connectedComponentsWithStats(mask, ref, st, ce, 8, CV_32S);
    double top = 0;
    cv::minMaxLoc(labels, nullptr, &top);
    // Maps each of our labels to the OpenCV label first seen with it, -1 meaning not seen yet. If
    // our label 2 meets OpenCV's 2 and later 3, two components were merged and the check fails. A
    // component split in two would give us an extra label, which the count comparison catches.
    std::vector<int32_t> theirsOf(static_cast<size_t>(top) + 1, -1);
    bool same = static_cast<int>(top) + 1 == n;
    for (int i = 0; same && i < kW * kH; ++i) {
        // Indexing the whole picture from the first row needs continuous storage, which both
        // freshly allocated matrices have.
        const int32_t a = labels.ptr<int32_t>()[i], b = ref.ptr<int32_t>()[i];
        // Tested before the lookup, because a negative label would index outside theirsOf.
        if (a < 0 || a > top)
            same = false;
        else if (theirsOf[static_cast<size_t>(a)] < 0)
            theirsOf[static_cast<size_t>(a)] = b;
        else
            same = theirsOf[static_cast<size_t>(a)] == b;
    }
    if (kvbench::expect(state, failures == 0, std::to_string(failures) + " calls failed"))
        kvbench::expect(state, same,
                        std::to_string(static_cast<int>(top) + 1) + " labels, OpenCV finds " +
                            std::to_string(n) + " (or the pixels differ)");
}
BENCHMARK(BM_CCL2_Kernel)->Unit(benchmark::kMicrosecond);

void BM_CCL2_OpenCv(benchmark::State& state) {
    cv::Mat mask = motionMask(), labels, stats, centroids;
    for (auto _ : state)
        cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
}
BENCHMARK(BM_CCL2_OpenCv)->Unit(benchmark::kMicrosecond);

// ---- Bilinear resize of a grey 1080p picture to 640 x 360 through the portable unit.

void BM_BilinearResize_Kernel(benchmark::State& state) {
    Handle h;
    cv::Mat src = scene(CV_8UC1), dst(360, 640, CV_8UC1);
    Over s(src, ZVOP_MATRIX_8U), d(dst, ZVOP_MATRIX_8U);
    // The images are built on the matrices, so they are destroyed before s and d go out of scope.
    zvop_image_t si = nullptr, di = nullptr;
    ZVOP_Image_Create(&si, kW, kH, ZVOP_IVS_COLORSPACE_Y, ZVOP_MATRIX_8U, &s.h, 1, 0);
    ZVOP_Image_Create(&di, 640, 360, ZVOP_IVS_COLORSPACE_Y, ZVOP_MATRIX_8U, &d.h, 1, 0);
    int64_t failures = 0;
    for (auto _ : state) failures += ZVIVS_ALG_Utils_BilinearResize(h.h, &si, 1, &di, 0, 0) != 0;
    ZVOP_Image_Destroy(si);
    ZVOP_Image_Destroy(di);
    ZVOP_Matrix_Read(d.h);
    cv::Mat ref;
    // Both axes shrink by exactly 3. With OpenCV's pixel centres, output x samples source 3x + 1:
    // x = 0 gives 0.5 * 3 - 0.5 = 1.
    cv::resize(src, ref, cv::Size(640, 360), 0, 0, cv::INTER_LINEAR);
    expectNear(state, failures, dst, ref, 1);
}
BENCHMARK(BM_BilinearResize_Kernel)->Unit(benchmark::kMicrosecond);

void BM_BilinearResize_OpenCv(benchmark::State& state) {
    cv::Mat src = scene(CV_8UC1), dst;
    for (auto _ : state) cv::resize(src, dst, cv::Size(640, 360), 0, 0, cv::INTER_LINEAR);
}
BENCHMARK(BM_BilinearResize_OpenCv)->Unit(benchmark::kMicrosecond);

// ---- Affine warp of a grey 1080p picture: rotation and scale, constant border.

const cv::Mat& warpMap() {
    // Built on the first call and shared, so both warp benchmarks use the same 2 x 3 matrix of
    // doubles, turning by 12 degrees about the centre (960, 540) at scale 0.9.
    static const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(kW / 2.0f, kH / 2.0f), 12.0, 0.9);
    return m;
}

void BM_WarpAffine_Kernel(benchmark::State& state) {
    Handle h;
    // The map is cloned because Over takes a writable Mat, and the shared static one must stay
    // unchanged.
    cv::Mat src = scene(CV_8UC1), dst(kH, kW, CV_8UC1), m = warpMap().clone();
    Over s(src, ZVOP_MATRIX_8U), d(dst, ZVOP_MATRIX_8U), M(m, ZVOP_MATRIX_64FC1);
    zvivs_alg_utils_warp_param_tag c{};
    int64_t failures = 0;
    for (auto _ : state) failures += ZVIVS_ALG_Utils_WarpAffine(h.h, &s.h, 1, &M.h, &d.h, &c) != 0;
    ZVOP_Matrix_Read(d.h);
    cv::Mat ref;
    cv::warpAffine(src, ref, warpMap(), src.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    // One grey level of difference is allowed, as in the resize, for rounding of the interpolated
    // values.
    expectNear(state, failures, dst, ref, 1);
}
BENCHMARK(BM_WarpAffine_Kernel)->Unit(benchmark::kMicrosecond);

void BM_WarpAffine_OpenCv(benchmark::State& state) {
    cv::Mat src = scene(CV_8UC1), dst;
    for (auto _ : state)
        cv::warpAffine(src, dst, warpMap(), src.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
}
BENCHMARK(BM_WarpAffine_OpenCv)->Unit(benchmark::kMicrosecond);

// ---- Sobel 3 x 3 (x derivative) and the L1 gradient magnitude.

void BM_Sobel3_Kernel(benchmark::State& state) {
    Handle h;
    // 16-bit signed output is needed: the 3 x 3 derivative of 8-bit data reaches 4 * 255 = 1020 in
    // either direction.
    cv::Mat src = scene(CV_8UC1), dst(kH, kW, CV_16S);
    Over s(src, ZVOP_MATRIX_8U), d(dst, ZVOP_MATRIX_16S);
    // The values mirror the reference call: size 3, scale 1, offset 0 and border 2, which is
    // OpenCV's number for BORDER_REFLECT.
    const zvivs_alg_utils_sobel_param_tag c{3, 1.0f, 0.0f, 2};
    int64_t failures = 0;
    for (auto _ : state) failures += Sobel(h.unit(), &s.h, 1, &d.h, 1, 0, &c) != 0;
    ZVOP_Matrix_Read(d.h);
    cv::Mat ref;
    cv::Sobel(src, ref, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REFLECT);
    expectNear(state, failures, dst, ref, 0);
}
BENCHMARK(BM_Sobel3_Kernel)->Unit(benchmark::kMicrosecond);

void BM_Sobel3_OpenCv(benchmark::State& state) {
    cv::Mat src = scene(CV_8UC1), dst;
    for (auto _ : state) cv::Sobel(src, dst, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REFLECT);
}
BENCHMARK(BM_Sobel3_OpenCv)->Unit(benchmark::kMicrosecond);

void BM_MagAndAng_Kernel(benchmark::State& state) {
    Handle h;
    cv::Mat src = scene(CV_8UC1), mag(kH, kW, CV_16U);
    Over s(src, ZVOP_MATRIX_8U), m(mag, ZVOP_MATRIX_16UC1);
    zvivs_alg_utils_mag_and_ang_param_tag c{0, 3, 0, 0};
    int64_t failures = 0;
    for (auto _ : state)
        failures += ZVIVS_ALG_Utils_MagAndAng(h.h, &s.h, 1, &m.h, nullptr, &c) != 0;
    ZVOP_Matrix_Read(m.h);
    cv::Mat gx, gy, ref;
    cv::Sobel(src, gx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REFLECT);
    cv::Sobel(src, gy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REFLECT);
    // The sum is at most 1020 + 1020 = 2040, so nothing saturates. CV_16U is requested because
    // expectNear treats a type different from mag's as a mismatch.
    cv::add(cv::abs(gx), cv::abs(gy), ref, cv::noArray(), CV_16U);
    expectNear(state, failures, mag, ref, 0);
}
BENCHMARK(BM_MagAndAng_Kernel)->Unit(benchmark::kMicrosecond);

void BM_MagAndAng_OpenCv(benchmark::State& state) {
    cv::Mat src = scene(CV_8UC1), gx, gy, ax, ay, mag;
    for (auto _ : state) {
        cv::Sobel(src, gx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REFLECT);
        cv::Sobel(src, gy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REFLECT);
        ax = cv::abs(gx);
        ay = cv::abs(gy);
        cv::add(ax, ay, mag, cv::noArray(), CV_16U);
    }
}
BENCHMARK(BM_MagAndAng_OpenCv)->Unit(benchmark::kMicrosecond);

// ---- Arithmetic on 8-bit planes (range(0): mode 0 add, 2 subtract, 3 absolute difference).

void BM_Arithmetic_Kernel(benchmark::State& state) {
    Handle h;
    // Different seeds keep the planes apart; equal ones would make both difference modes return
    // only zeros.
    cv::Mat a = scene(CV_8UC1, 1), b = scene(CV_8UC1, 2), d(kH, kW, CV_8UC1);
    Over sa(a, ZVOP_MATRIX_8U), sb(b, ZVOP_MATRIX_8U), sd(d, ZVOP_MATRIX_8U);
    zvivs_alg_utils_arithmetic_param_tag c{};
    c.mode = static_cast<uint32_t>(state.range(0));
    int64_t failures = 0;
    for (auto _ : state)
        failures += ZVIVS_ALG_Utils_Arithmetic(h.h, &sa.h, &sb.h, 1, &sd.h, &c) != 0;
    ZVOP_Matrix_Read(sd.h);
    cv::Mat ref;
    // OpenCV saturates 8-bit results, so 150 + 120 gives 255 and 100 - 120 gives 0. Both planes
    // average about 127, so sums fall on either side of 255 and the clamp is exercised.
    if (state.range(0) == 0) cv::add(a, b, ref);
    if (state.range(0) == 2) cv::subtract(a, b, ref);
    if (state.range(0) == 3) cv::absdiff(a, b, ref);
    expectNear(state, failures, d, ref, 0);
}
BENCHMARK(BM_Arithmetic_Kernel)->Arg(0)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_Arithmetic_OpenCv(benchmark::State& state) {
    cv::Mat a = scene(CV_8UC1, 1), b = scene(CV_8UC1, 2), d;
    for (auto _ : state) {
        if (state.range(0) == 0) cv::add(a, b, d);
        if (state.range(0) == 2) cv::subtract(a, b, d);
        if (state.range(0) == 3) cv::absdiff(a, b, d);
    }
}
BENCHMARK(BM_Arithmetic_OpenCv)->Arg(0)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// ---- CRC-32 of 8 MiB.

std::vector<uint8_t>& crcData() {
    // Filled once, on first use, so generating the 8,388,608 bytes stays outside the timed loops
    // and both CRC benchmarks read the same data.
    static std::vector<uint8_t> d = [] {
        std::vector<uint8_t> v(8 << 20);
        cv::RNG rng(3);
        for (auto& b : v) b = static_cast<uint8_t>(rng.next());
        return v;
    }();
    return d;
}

void BM_Crc32_Kernel(benchmark::State& state) {
    Handle h;
    std::vector<uint8_t>& d = crcData();
    uint32_t crc = 0;
    for (auto _ : state) {
        // Each iteration starts again from 0, so the final value is the checksum of one pass and
        // can be compared with a single zlib call.
        crc = 0;
        ZVIVS_ALG_Utils_CRC32_u64(h.h, d.data(), d.size(), &crc);
        benchmark::DoNotOptimize(crc);
    }
    const uLong zcrc = crc32(0, d.data(), static_cast<uInt>(d.size()));
    kvbench::expect(state, crc == zcrc, "the CRC differs from zlib's");
    // Turns the timing into a throughput: iterations times 8 MiB.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(d.size()));
}
BENCHMARK(BM_Crc32_Kernel)->Unit(benchmark::kMicrosecond);

void BM_Crc32_Zlib(benchmark::State& state) {
    std::vector<uint8_t>& d = crcData();
    for (auto _ : state) {
        uLong crc = crc32(0, d.data(), static_cast<uInt>(d.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(d.size()));
}
BENCHMARK(BM_Crc32_Zlib)->Unit(benchmark::kMicrosecond);

}  // namespace
