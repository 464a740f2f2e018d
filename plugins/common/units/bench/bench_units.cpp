// The NEON unit (through SIMDe away from an Arm core: the figures compare relatively only)
// against the portable unit and OpenCV on the same data, one thread: dilation 3 x 3, threshold,
// absolute difference, resize 1080p to 640 x 640, affine warp, NV12 to RGBP network input,
// matrix multiply and element-type conversion of a 3 x 640 x 640 tensor.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "bench/BenchCheck.h"
#include "plugins/common/convert/ConvertRegister.h"
#include "plugins/common/data/AlgUtilsPlatform.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/imgproc/ImgProcRegister.h"
#include "plugins/common/kernels/KernelsRegister.h"
#include "plugins/common/os/zvivs_osa_mutex.h"
#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/common/os/zvivs_utils_rbtree.h"
#include "plugins/common/soc/zv_sdk_mem.h"
#include "plugins/common/units/AlgUtilsArmKernels.h"
#include "plugins/common/units/UnitsRegister.h"

namespace {

// The volatile store keeps a reference to ZV_SDK_memAlloc in the program although nothing here
// reads it, so the linker must bring in the object that defines that function.
void* volatile g_mediaMemory = nullptr;

// This initialiser runs before main and so before a benchmark body can build a Handle, which is
// what the registration functions require: operators are registered first, handles are created
// afterwards.
const int g_ready = [] {
    g_mediaMemory = reinterpret_cast<void*>(&ZV_SDK_memAlloc);
    // OpenCV would otherwise spread its calls over several threads, and its rows could not be
    // compared with the single-threaded unit rows.
    cv::setNumThreads(1);
    ZVIVS_SDK_Osa_MutexInit();
    ZVIVS_SDK_Osa_TimeInit();
    ZVIVS_SDK_Utils_RbTreeInit();
    ZVIVS_SDK_Utils_Mem_Init();
    ZVIVS_SDK_Utils_Mem_Postinit();
    // The bitwise or makes all four registrations run whatever the others return; a logical or
    // would stop at the first non-zero result. The language fixes no order between them, so they
    // must not depend on one another.
    return ZVIVS_ImgProc_RegisterUnitOps() | ZVIVS_Kernels_RegisterUnitOps() |
           ZVIVS_Convert_RegisterUnitOps() | ZVIVS_Units_RegisterUnitOps();
}();

// An NV12 frame of this size has 1080 luma rows and 540 chroma rows of 1920 bytes, which is where
// kH * 3 / 2 = 1620 rows come from below.
constexpr int kW = 1920, kH = 1080;

// platform 0: the portable unit alone; 1: every unit (the NEON kernels are called directly).
struct Handle {
    // The configuration is a member because the create call receives a pointer to it; it stays
    // valid as long as the handle does, while prm is needed for the call alone.
    explicit Handle(uint32_t type) {
        cfg.byte_size = sizeof cfg;
        cfg.platform_type = type;
        ZVIVS_ALG_Utils_CreatePrm prm{};
        prm.platform_config = &cfg;
        ZVIVS_ALG_Utils_Create(&h, &prm);
    }
    ~Handle() { ZVIVS_ALG_Utils_Destroy(h); }
    // Finds the NEON unit among the platform's units, so that a benchmark can call a kernel on it
    // directly, without the public call's choice of unit. The result is null when the platform has
    // no such unit, so only the type 1 handle is asked for it.
    AlgUtilsACCUnit* arm() const {
        for (AlgUtilsACCUnit* u : algUtilsPlatformOf(h)->accunits)
            if (u->accunit_type == kAccUnitARM) return u;
        return nullptr;
    }
    zvivs_platform_config_t cfg{};
    ZVIVS_ALG_UTILS_HANDLE h = nullptr;
};

// Noise from 0 to 255 (the upper bound 256 is exclusive), smoothed so that neighbouring pixels are
// related as in a picture. The same seed gives the same picture on each call, which makes runs
// repeatable; two different inputs need two seeds.
cv::Mat scene(int rows, int cols, int type, int seed = 1) {
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(m, m, cv::Size(9, 9), 3);
    return m;
}

// A matrix of ours over the memory of a cv::Mat (the CPU copy is the valid one).
struct Over {
    // The step is passed on in bytes as OpenCV has it. The cv::Mat must keep its buffer while this
    // object lives: OpenCV calls that write into it may only do so with the same size and type,
    // since otherwise they would allocate a new one.
    Over(cv::Mat& m, uint32_t type) {
        ZVOP_Matrix_Create(&h, m.rows, m.cols, static_cast<int32_t>(m.step), type, m.data, nullptr,
                           ZVOP_SYNC_CPU_VALID | ZVOP_SYNC_HOST_MEMORY);
    }
    // The form for tensors: {3, 640, 640} lies over the 1,228,800 elements of a one-row cv::Mat,
    // so data must hold the product of the sizes.
    Over(std::vector<int32_t> sizes, uint32_t type, void* data) {
        ZVOP_Matrix_Create2(&h, static_cast<int32_t>(sizes.size()), sizes.data(), nullptr, type,
                            data, nullptr, ZVOP_SYNC_CPU_VALID | ZVOP_SYNC_HOST_MEMORY);
    }
    // Each Over is declared after the cv::Mat it covers, so it is destroyed first, while the
    // memory still exists.
    ~Over() { ZVOP_Matrix_Destroy(h); }
    zvop_matrix_t h = nullptr;
};

// The values are the first benchmark argument and match the label arm0_c1_opencv2; reordering them
// would put the figures under the wrong names.
enum Peer { kArm, kC, kOpenCv };

// The NEON or portable unit's result within `limit` of OpenCV's on the same input (its calls all
// returned 0); OpenCV's own rows check nothing.
void expectNear(benchmark::State& st, Peer peer, int64_t failures, const cv::Mat& ours,
                const cv::Mat& opencv, double limit) {
    if (peer == kOpenCv) return;
    // After a failed call the output means nothing, so the comparison is skipped and the failure
    // count is the only message.
    if (!kvbench::expect(st, failures == 0, std::to_string(failures) + " calls failed")) return;
    // Stays at -1 when size or type differ, and the check for worst >= 0 below then fails instead
    // of passing a comparison that never took place.
    double worst = -1;
    if (ours.size() == opencv.size() && ours.type() == opencv.type()) {
        cv::Mat d;
        cv::absdiff(ours, opencv, d);
        // minMaxLoc takes a single channel when no mask is given, so the channels are laid side by
        // side first.
        cv::minMaxLoc(d.reshape(1), nullptr, &worst);
    }
    kvbench::expect(
        st, worst >= 0 && worst <= limit,
        "values " + std::to_string(worst) + " off OpenCV's, at most " + std::to_string(limit));
}

// ---- Dilation 3 x 3.
void BM_Dilate3x3(benchmark::State& st) {
    const Peer peer = static_cast<Peer>(st.range(0));
    // Both handles are built for every row, outside the timed loop, so their creation is in none
    // of the figures.
    Handle arm(1), c(0);
    cv::Mat s = scene(kH, kW, CV_8UC1), d(kH, kW, CV_8UC1);
    Over os(s, ZVOP_MATRIX_8UC1), od(d, ZVOP_MATRIX_8UC1);
    zvivs_alg_utils_dilate_erode_param_tag p{};
    p.kernel_x = p.kernel_y = 3;
    // The anchor -1, -1 has to mean the kernel's centre, as it does by default in cv::dilate, or
    // the exact comparison at the end would fail.
    p.point_x = p.point_y = -1;
    p.binary_value = 255;
    const cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    int64_t failures = 0;
    for (auto _ : st) {
        // The NEON row calls the kernel itself, where the last argument 1 selects dilation; the
        // portable row goes through the public call, so its figure includes the dispatch.
        if (peer == kArm)
            failures += DilateErode_arm(arm.arm(), &os.h, 1, &od.h, &p, 1) != 0;
        else if (peer == kC)
            failures += ZVIVS_ALG_Utils_Dilate(c.h, &os.h, 1, &od.h, &p) != 0;
        else
            cv::dilate(s, d, k);
        benchmark::DoNotOptimize(d.data);
    }
    // The result is synchronised for the CPU before OpenCV reads the same memory through d, which
    // knows nothing of the matrix's state.
    ZVOP_Matrix_Read(od.h);
    cv::Mat ref;
    cv::dilate(s, ref, k);
    // Dilation only picks existing pixel values, without rounding, so a correct result equals
    // OpenCV's exactly and the limit is 0.
    expectNear(st, peer, failures, d, ref, 0);
}
BENCHMARK(BM_Dilate3x3)
    ->ArgName("arm0_c1_opencv2")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMicrosecond);

// ---- Binary threshold.
void BM_Threshold(benchmark::State& st) {
    const Peer peer = static_cast<Peer>(st.range(0));
    Handle arm(1), c(0);
    cv::Mat s = scene(kH, kW, CV_8UC1), d(kH, kW, CV_8UC1);
    Over os(s, ZVOP_MATRIX_8UC1), od(d, ZVOP_MATRIX_8UC1);
    zvivs_alg_utils_thresh_param_tag p{};
    p.mode = ZVIVS_ALG_UTILS_THRESH_MODE_BINARY;
    // The comparison is strict in OpenCV: 128 gives 0 and 129 gives 255. With a limit of 0, a unit
    // that counted 128 as above the threshold would fail the check.
    p.thresh_low = p.thresh_high = 128;
    p.max_value = 255;
    int64_t failures = 0;
    for (auto _ : st) {
        if (peer == kArm)
            failures += img_thresh_base_arm(arm.arm(), &os.h, 1, &od.h, &p) != 0;
        else if (peer == kC)
            failures += ZVIVS_ALG_Utils_Thresh(c.h, &os.h, 1, &od.h, &p) != 0;
        else
            cv::threshold(s, d, 128, 255, cv::THRESH_BINARY);
        benchmark::DoNotOptimize(d.data);
    }
    ZVOP_Matrix_Read(od.h);
    cv::Mat ref;
    cv::threshold(s, ref, 128, 255, cv::THRESH_BINARY);
    expectNear(st, peer, failures, d, ref, 0);
}
BENCHMARK(BM_Threshold)
    ->ArgName("arm0_c1_opencv2")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMicrosecond);

// ---- Absolute difference.
void BM_AbsDiff(benchmark::State& st) {
    const Peer peer = static_cast<Peer>(st.range(0));
    Handle arm(1), c(0);
    // Different seeds, because two equal pictures would give a difference of zero everywhere and
    // hide a wrong result.
    cv::Mat a = scene(kH, kW, CV_8UC1, 1), b = scene(kH, kW, CV_8UC1, 2), d(kH, kW, CV_8UC1);
    Over oa(a, ZVOP_MATRIX_8UC1), ob(b, ZVOP_MATRIX_8UC1), od(d, ZVOP_MATRIX_8UC1);
    zvivs_alg_utils_arithmetic_param_tag p{};
    p.mode = ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ABS_DIFF;
    int64_t failures = 0;
    for (auto _ : st) {
        if (peer == kArm)
            failures += Arithmetic_arm(arm.arm(), &oa.h, &ob.h, 1, &od.h, &p) != 0;
        else if (peer == kC)
            failures += ZVIVS_ALG_Utils_Arithmetic(c.h, &oa.h, &ob.h, 1, &od.h, &p) != 0;
        else
            cv::absdiff(a, b, d);
        benchmark::DoNotOptimize(d.data);
    }
    ZVOP_Matrix_Read(od.h);
    cv::Mat ref;
    cv::absdiff(a, b, ref);
    expectNear(st, peer, failures, d, ref, 0);
}
BENCHMARK(BM_AbsDiff)->ArgName("arm0_c1_opencv2")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// ---- Resize of a 1080p grey picture to 640 x 640.
void BM_Resize1080pTo640(benchmark::State& st) {
    const Peer peer = static_cast<Peer>(st.range(0));
    Handle arm(1), c(0);
    zvop_image_t s = nullptr, d = nullptr;
    // These images are created without a buffer of the caller's, so the picture is written into
    // their own memory and the row step is whatever the library chose.
    ZVOP_Image_Create(&s, kW, kH, ZVOP_IVS_COLORSPACE_Y, 0, nullptr, 0, 0);
    ZVOP_Image_Create(&d, 640, 640, ZVOP_IVS_COLORSPACE_Y, 0, nullptr, 0, 0);
    zvop_matrix_t sm = ZVOP_Image_GetMatrix(s, 0);
    ZVOP_Matrix_Write(sm);
    // The view takes the image's own step, which may be larger than 1920. copyTo keeps a
    // destination of matching size and type, so the picture lands in the image itself.
    cv::Mat view(kH, kW, CV_8UC1, ZVOP_Matrix_Ptr(sm, 0, 0),
                 static_cast<size_t>(ZVOP_Matrix_Step(sm)));
    scene(kH, kW, CV_8UC1).copyTo(view);
    // OpenCV works on a copy of the same pixels, so both sides resize identical data.
    cv::Mat cs = view.clone(), cd;
    int64_t failures = 0;
    for (auto _ : st) {
        if (peer == kArm)
            failures += ImageResize_arm(arm.arm(), &s, 1, &d, 0, 0) != 0;
        else if (peer == kC)
            failures += ZVIVS_ALG_Utils_BilinearResize(c.h, &s, 1, &d, 0, 0) != 0;
        else
            cv::resize(cs, cd, cv::Size(640, 640), 0, 0, cv::INTER_LINEAR);
    }
    zvop_matrix_t dm = ZVOP_Image_GetMatrix(d, 0);
    ZVOP_Matrix_Read(dm);
    // A view and not a copy: it must be compared before the image is destroyed below.
    const cv::Mat out(640, 640, CV_8UC1, ZVOP_Matrix_Ptr(dm, 0, 0),
                      static_cast<size_t>(ZVOP_Matrix_Step(dm)));
    cv::Mat ref;
    // The scales differ, 1920 / 640 = 3 across and 1080 / 640 = 1.6875 down. With OpenCV's pixel
    // centres, output column 0 falls on source column 0.5 * 3 - 0.5 = 1 exactly, while row 0 falls
    // at 0.34375, so the blending is vertical.
    cv::resize(cs, ref, cv::Size(640, 640), 0, 0, cv::INTER_LINEAR);
    // The NEON kernel is allowed 4 grey levels of difference, the portable one 1.
    expectNear(st, peer, failures, out, ref, peer == kArm ? 4 : 1);
    ZVOP_Image_Destroy(s);
    ZVOP_Image_Destroy(d);
}
BENCHMARK(BM_Resize1080pTo640)
    ->ArgName("arm0_c1_opencv2")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMicrosecond);

// ---- Affine warp (rotation and scale) of a 1080p grey picture.
void BM_WarpAffine(benchmark::State& st) {
    const Peer peer = static_cast<Peer>(st.range(0));
    Handle arm(1), c(0);
    cv::Mat s = scene(kH, kW, CV_8UC1), d(kH, kW, CV_8UC1);
    // Turns by 12 degrees about the picture's centre (1920 / 2, 1080 / 2) and shrinks to 0.9, so
    // the output corners show the border. The matrix maps source to destination; cv::warpAffine
    // inverts it itself, and the units are given the same forward matrix.
    cv::Mat M = cv::getRotationMatrix2D(cv::Point2f(960, 540), 12.0, 0.9);
    Over os(s, ZVOP_MATRIX_8UC1), od(d, ZVOP_MATRIX_8UC1), om(M, ZVOP_MATRIX_64FC1);
    // The zeroed parameters have to give what OpenCV is asked for, bilinear sampling and a
    // constant border of 0, for the results to stay within 1.
    zvivs_alg_utils_warp_param_tag p{};
    int64_t failures = 0;
    for (auto _ : st) {
        if (peer == kArm)
            failures += WarpAffine_arm(arm.arm(), &os.h, 1, &om.h, &od.h, &p) != 0;
        else if (peer == kC)
            failures += ZVIVS_ALG_Utils_WarpAffine(c.h, &os.h, 1, &om.h, &od.h, &p) != 0;
        else
            cv::warpAffine(s, d, M, d.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(d.data);
    }
    ZVOP_Matrix_Read(od.h);
    cv::Mat ref;
    cv::warpAffine(s, ref, M, d.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    expectNear(st, peer, failures, d, ref, 1);
}
BENCHMARK(BM_WarpAffine)
    ->ArgName("arm0_c1_opencv2")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMicrosecond);

// ---- NV12 1080p to a 640 x 640 RGBP network input (colour conversion and resize).
void BM_Nv12ToRgbpInput(benchmark::State& st) {
    const Peer peer = static_cast<Peer>(st.range(0));
    Handle arm(1), c(0);
    zvop_image_t s = nullptr;
    ZVOP_Image_Create(&s, kW, kH, ZVOP_IVS_COLORSPACE_YUV420SP, 0, nullptr, 0, 0);
    for (int k = 0; k < ZVOP_Image_MatrixNumber(s); ++k) {
        zvop_matrix_t m = ZVOP_Image_GetMatrix(s, k);
        ZVOP_Matrix_Write(m);
        // Each row has one value, from 100 in row 0 to 149 in row 49 and 100 again in row 50, and
        // the chroma plane gets equal U and V bytes. The whole step is filled, padding included.
        for (int r = 0; r < ZVOP_Matrix_Rows(m); ++r)
            std::memset(ZVOP_Matrix_Ptr(m, r, 0), 100 + r % 50,
                        static_cast<size_t>(ZVOP_Matrix_Step(m)));
    }
    const int32_t sizes[4] = {1, 3, 640, 640};
    zvop_matrix_t d = nullptr;
    ZVOP_Matrix_Create2(&d, 4, sizes, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr,
                        ZVOP_SYNC_HOST_MEMORY);
    CNNPreProcessParam param{};
    param.size = sizeof param;
    param.dest_data_type = CNN_PREPROCESS_DEST_FOLLOW;
    zvivs_alg_utils_cnnpre_param_tag ctrl{};
    ctrl.dst_cs = ZVOP_IVS_COLORSPACE_RGBP;
    // This picture only serves OpenCV's timed loop. The comparison below uses the frame the units
    // were given, which is rebuilt in `same`.
    cv::Mat nv12 = scene(kH * 3 / 2, kW, CV_8UC1), rgb, small;
    int64_t failures = 0;
    for (auto _ : st) {
        if (peer == kArm) {
            failures += CnnPreProcess_arm(arm.arm(), &s, nullptr, 1, d, &param, &ctrl) != 0;
        } else if (peer == kC) {
            failures += ZVIVS_ALG_Utils_CnnPreProcess(c.h, &s, nullptr, 1, d, &param, &ctrl) != 0;
        } else {
            // Converts at full size, 2,073,600 pixels, and then scales three channels, the usual
            // order with OpenCV; the split is timed too because the network input is planar.
            cv::cvtColor(nv12, rgb, cv::COLOR_YUV2RGB_NV12);
            cv::resize(rgb, small, cv::Size(640, 640), 0, 0, cv::INTER_LINEAR);
            std::vector<cv::Mat> planes;
            cv::split(small, planes);
            benchmark::DoNotOptimize(planes.data());
        }
    }
    // OpenCV's conversion and resize of the same frame, plane by plane.
    cv::Mat same(kH * 3 / 2, kW, CV_8UC1), ref, planes[3];
    // The row counter runs on from one plane to the next, so 1080 luma and 540 chroma rows end up
    // as one packed frame. Copying kW bytes drops the padding; a chroma row is 960 pairs, also
    // 1920 bytes.
    for (int k = 0, row = 0; k < ZVOP_Image_MatrixNumber(s); ++k) {
        zvop_matrix_t m = ZVOP_Image_GetMatrix(s, k);
        ZVOP_Matrix_Read(m);
        for (int r = 0; r < ZVOP_Matrix_Rows(m) && row < same.rows; ++r, ++row)
            std::memcpy(same.ptr(row), ZVOP_Matrix_Ptr(m, r, 0), kW);
    }
    // (the unit resizes the planes first and converts the small picture)
    cv::Mat luma, chroma, small420(960, 640, CV_8UC1);
    cv::resize(same(cv::Rect(0, 0, kW, kH)), luma, cv::Size(640, 640), 0, 0, cv::INTER_LINEAR);
    // Two channels, so that U is blended with U and V with V; as single bytes the two would mix.
    cv::resize(cv::Mat(kH / 2, kW / 2, CV_8UC2, same.ptr(kH)), chroma, cv::Size(320, 320), 0, 0,
               cv::INTER_LINEAR);
    luma.copyTo(small420(cv::Rect(0, 0, 640, 640)));
    // 320 rows of 320 pairs make 640 * 320 bytes below the 640 luma rows. One copy is enough
    // because both matrices are freshly allocated and have no gaps between rows.
    std::memcpy(small420.ptr(640), chroma.data, 640 * 320);
    cv::cvtColor(small420, ref, cv::COLOR_YUV2RGB_NV12);
    cv::split(ref, planes);
    ZVOP_Matrix_Read(d);
    const auto* out = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(d, nullptr));
    // The tensor's three planes are read as one picture of 1920 rows by 640, in the order R, G, B
    // that the stacked OpenCV planes have.
    cv::Mat ours(3 * 640, 640, CV_8UC1, const_cast<uint8_t*>(out)), theirs;
    cv::vconcat(planes, 3, theirs);
    // The resizes' bounds (1, and 4 for the NEON one) grow through the colour conversion, whose
    // own bound is 2.
    expectNear(st, peer, failures, ours, theirs, peer == kArm ? 8 : 4);
    ZVOP_Matrix_Destroy(d);
    ZVOP_Image_Destroy(s);
}
BENCHMARK(BM_Nv12ToRgbpInput)
    ->ArgName("arm0_c1_opencv2")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMicrosecond);

// ---- Float matrix multiply 256 x 512 by 512 x 256.
void BM_Gemm(benchmark::State& st) {
    const Peer peer = static_cast<Peer>(st.range(0));
    Handle arm(1), c(0);
    cv::Mat a(256, 512, CV_32F), b(512, 256, CV_32F), out(256, 256, CV_32F);
    cv::randu(a, -1, 1);
    cv::randu(b, -1, 1);
    Over oa(a, ZVOP_MATRIX_32FC1), ob(b, ZVOP_MATRIX_32FC1), oc(out, ZVOP_MATRIX_32FC1);
    zvivs_alg_utils_matrix_multiply_param_tag p{};
    // Only alpha is set; the rest stays zero, matching OpenCV's call with a factor of 1 and no
    // added matrix.
    p.alpha = 1;
    int64_t failures = 0;
    for (auto _ : st) {
        if (peer == kArm)
            failures += MatrixMultiply_arm(arm.arm(), &oa.h, 1, &ob.h, 1, &oc.h, &p) != 0;
        else if (peer == kC)
            failures += ZVIVS_ALG_Utils_MatrixMultiply(c.h, &oa.h, 1, &ob.h, 1, &oc.h, &p) != 0;
        else
            cv::gemm(a, b, 1.0, cv::noArray(), 0.0, out);
        benchmark::DoNotOptimize(out.data);
    }
    ZVOP_Matrix_Read(oc.h);
    cv::Mat ref;
    cv::gemm(a, b, 1.0, cv::noArray(), 0.0, ref);
    // Each element is a sum of 512 products, and the order of summation changes the float
    // rounding, so the results are close but need not be equal bit by bit.
    expectNear(st, peer, failures, out, ref, 1e-3);
}
BENCHMARK(BM_Gemm)->ArgName("arm0_c1_opencv2")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// ---- Conversion of a 3 x 640 x 640 tensor: F32 to U8 and U8 to F32 (ARM, C, convertTo),
// F32 to F16 (C, convertFp16; the NEON unit leaves half precision to the portable unit).
void BM_Convert(benchmark::State& st) {
    const Peer peer = static_cast<Peer>(st.range(0));
    const int pair = static_cast<int>(st.range(1));  // 0 F32->U8, 1 U8->F32, 2 F32->F16
    Handle arm(1), c(0);
    const int n = 3 * 640 * 640;
    cv::Mat f(1, n, CV_32F), u(1, n, CV_8U), h(1, n, CV_16F);
    cv::randu(f, 0, 255);
    cv::randu(u, 0, 255);
    Over of({3, 640, 640}, ZVOP_MATRIX_32FC1, f.data), ou({3, 640, 640}, ZVOP_MATRIX_8UC1, u.data),
        oh({3, 640, 640}, ZVOP_MATRIX_16F, h.data);
    // The three buffers are shared by all pairs: pair 0 goes from f to u, pair 1 from u to f, pair
    // 2 from f to h.
    zvop_matrix_t* src = pair == 1 ? &ou.h : &of.h;
    zvop_matrix_t* dst = pair == 0 ? &ou.h : (pair == 1 ? &of.h : &oh.h);
    // The timed loop overwrites u in pair 0 and f in pair 1, so the references are computed from
    // copies taken before it.
    const cv::Mat f0 = f.clone(), u0 = u.clone();
    int64_t failures = 0;
    for (auto _ : st) {
        if (peer == kArm)
            failures += DataTypeConvert_arm(arm.arm(), src, 1, dst) != 0;
        else if (peer == kC)
            failures += ZVIVS_ALG_Utils_DataTypeConvert(c.h, src, 1, dst) != 0;
        else if (pair == 0)
            f.convertTo(u, CV_8U);
        else if (pair == 1)
            u.convertTo(f, CV_32F);
        else
            f.convertTo(h, CV_16F);
        benchmark::DoNotOptimize(u.data);
    }
    ZVOP_Matrix_Read(*dst);
    cv::Mat ref;
    if (pair == 0) {
        f0.convertTo(ref, CV_8U);
        // One step is allowed for the rounding rule: 100.6 is 101 when rounded and 100 when cut
        // off.
        expectNear(st, peer, failures, u, ref, 1);
    } else if (pair == 1) {
        u0.convertTo(ref, CV_32F);
        // Every value from 0 to 255 has an exact float, so no difference is accepted.
        expectNear(st, peer, failures, f, ref, 0);
    } else {
        // values below 256: one step of half precision is at most 1/8 (the rounding the
        // conversion follows is not always OpenCV's)
        f0.convertTo(ref, CV_16F);
        // Both half-precision results are widened to float, which is exact, so that the difference
        // is taken in a type the comparison can handle.
        cv::Mat a, b;
        h.convertTo(a, CV_32F);
        ref.convertTo(b, CV_32F);
        expectNear(st, peer, failures, a, b, 0.125);
    }
}
// The NEON unit leaves half precision to the portable unit: no such row.
BENCHMARK(BM_Convert)
    ->ArgNames({"arm0_c1_opencv2", "f32u8_u8f32_f32f16"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({2, 2})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
