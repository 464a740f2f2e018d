// One instance mask of 160 x 160 prototypes (a disc with a notch) to its polygon, against OpenCV's
// morphologyEx + findContours + approxPolyDP on the same binary mask at the same doubled size.
#include <benchmark/benchmark.h>

#include "bench/BenchCheck.h"

#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugins/common/imgproc/ImgProcRegister.h"
#include "plugins/common/kernels/KernelsRegister.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/zoo/MaskPolygon.h"

namespace {

// The mask and the box share this side, so the box covers the whole mask.
constexpr int kProto = 160;

// Builds signed scores, not a 0/1 mask: 2 inside, -1 outside, with the cut at zero. The disc has
// radius 50 around (80, 80). Pixel (60, 80) gets 2, while (100, 80) lies in the disc but also in
// the notch and stays at -1.
std::vector<float> notchedDisc() {
    std::vector<float> m(kProto * kProto, -1.0f);
    for (int y = 0; y < kProto; ++y)
        for (int x = 0; x < kProto; ++x) {
            const int dx = x - 80, dy = y - 80;
            // Strict bounds leave rows 73 to 87, 15 rows, or about 30 at the doubled size. A
            // closing with a 5 x 5 kernel bridges only gaps of up to four pixels, so the notch
            // survives.
            const bool notch = x > 80 && y > 72 && y < 88;
            if (dx * dx + dy * dy <= 50 * 50 && !notch)
                m[static_cast<size_t>(y) * kProto + x] = 2.0f;
        }
    return m;
}

struct Utils {
    Utils() {
        // mkdtemp writes the final name into its argument, so this must be a writable array. It
        // returns null on failure, and /tmp then serves as the root.
        char pattern[] = "/tmp/kestravo-zoo-maskbench-XXXXXX";
        const std::string root = mkdtemp(pattern) ? pattern : "/tmp";
        setenv("KESTRAVO_ROOT", root.c_str(), 1);
        ZVIVS_SDK_Init();
        const std::string ini = root + "/platform.ini";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is passed on.
        std::ofstream(ini) << "[3516dv500]\nwork_size = 0x10000\n";
        ZVIVS_SDK_PlatformInit(ini.c_str());
        ZVIVS_ImgProc_RegisterUnitOps();
        ZVIVS_Kernels_RegisterUnitOps();
        cfg.byte_size = sizeof cfg;
        ZVIVS_ALG_Utils_CreatePrm prm{};
        prm.platform_config = &cfg;
        // The mask state needs the handle, so && skips it when the handle fails; ok then stays
        // false and the benchmark is skipped.
        ok = ZVIVS_ALG_Utils_Create(&handle, &prm) == 0 &&
             mask_polygon_state_create(&state, kProto, kProto, handle) == 0;
    }
    // A member, so that the address passed in prm stays valid as long as the handle.
    zvivs_platform_config_t cfg{};
    ZVIVS_ALG_UTILS_HANDLE handle = nullptr;
    balg_mask_polygon_state_t state{};
    bool ok = false;
};

void BM_Zoo_MaskToPolygon(benchmark::State& state) {
    // The library may call this function several times while it settles the iteration count; the
    // static keeps the setup to one run, outside the timed loop.
    static Utils u;
    if (!u.ok) {
        state.SkipWithError("operator handle not created");
        return;
    }
    const std::vector<float> mask = notchedDisc();
    const zvivs_rect_tag box{{0, 0}, {kProto, kProto}};
    uint32_t points = 0;
    for (auto _ : state) {
        const zvivs_alg_polygon_t p0 = closing_morphology_delete_vertex(
            &u.state, mask.data(), kProto, kProto, box, kProto, kProto, 0);
        // The validation takes both the raw and the repaired polygon, which is why p0 is kept by
        // name.
        const zvivs_alg_polygon_t p =
            validate_fixed_polygon(p0, greedy_fix_self_intersection(p0), kProto, kProto);
        points = p.point_num;
        benchmark::DoNotOptimize(p);
    }
    // The notched disc comes out as one polygon of at most ten corners, as OpenCV's does.
    kvbench::expect(state, points >= 3 && points <= 10,
                    "a polygon of " + std::to_string(points) + " points");
    state.counters["points"] = points;
}
BENCHMARK(BM_Zoo_MaskToPolygon)->Unit(benchmark::kMicrosecond);

void BM_OpenCV_MaskToPolygon(benchmark::State& state) {
    const std::vector<float> mask = notchedDisc();
    const cv::Mat kernel = cv::Mat::ones(5, 5, CV_8U);
    size_t points = 0;
    for (auto _ : state) {
        cv::Mat bin(kProto, kProto, CV_8U);
        // Thresholding is timed too, because the other benchmark also starts from the float mask.
        // The flat index relies on a freshly allocated Mat having no gaps between rows.
        for (int i = 0; i < kProto * kProto; ++i)
            bin.data[i] = mask[static_cast<size_t>(i)] > 0 ? 255 : 0;
        cv::Mat big;
        // Linear interpolation leaves values between 0 and 255 along the rim; findContours counts
        // every nonzero pixel as foreground.
        cv::resize(bin, big, cv::Size(2 * kProto, 2 * kProto), 0, 0, cv::INTER_LINEAR);
        for (int r = 0; r < 10; ++r)
            cv::morphologyEx(big, big, cv::MORPH_CLOSE, kernel, cv::Point(2, 2));
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(big, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_TC89_L1);
        std::vector<cv::Point> best;
        double best_area = 0;
        for (const auto& c : contours) {
            std::vector<cv::Point> a;
            // The tolerance grows by one pixel, 5, 6, 7 and so on, until at most ten corners
            // remain. Each try starts again from the full contour c, so errors do not add up.
            for (double eps = 5.0;; eps += 1.0) {
                cv::approxPolyDP(c, a, eps, true);
                if (a.size() <= 10) break;
            }
            const double area = cv::contourArea(a);
            // The empty test lets the first contour in even when its simplified area is 0; on
            // equal areas the earlier one stays.
            if (best.empty() || area > best_area) {
                best_area = area;
                best = a;
            }
        }
        points = best.size();
        benchmark::DoNotOptimize(best);
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_OpenCV_MaskToPolygon)->Unit(benchmark::kMicrosecond);

}  // namespace
