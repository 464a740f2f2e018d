// The geometry of the scene workflows against OpenCV on the same data: the CDM workflow's union
// area of 2000 boxes (edge sweep with a segment tree) against filling the boxes into a mask and
// counting its pixels, and the PTD workflow's region test against pointPolygonTest.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "app/workflows/workflow_cdm.h"
#include "app/workflows/workflow_ptd.h"

namespace {

std::vector<int16_t> boxes2000() {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pos(0, 980), size(4, 60);
    std::vector<int16_t> b;
    for (int i = 0; i < 2000; ++i) {
        int x = pos(rng), y = pos(rng);
        b.insert(b.end(),
                 {static_cast<int16_t>(x), static_cast<int16_t>(y),
                  static_cast<int16_t>(x + size(rng)), static_cast<int16_t>(y + size(rng))});
    }
    return b;
}

void BM_CdmUnion2000(benchmark::State& st) {
    const auto b = boxes2000();
    auto scratch = std::make_unique<WKFL_CDM_UNION>();
    for (auto _ : st)
        benchmark::DoNotOptimize(WKFL_cdmUnionArea(reinterpret_cast<const int16_t(*)[4]>(b.data()),
                                                   2000, scratch.get()));
}
BENCHMARK(BM_CdmUnion2000);

void BM_OpenCvMaskUnion2000(benchmark::State& st) {
    const auto b = boxes2000();
    cv::Mat mask(1024, 1100, CV_8UC1);
    for (auto _ : st) {
        mask.setTo(0);
        for (size_t i = 0; i < b.size(); i += 4)
            cv::rectangle(mask, cv::Rect(b[i], b[i + 1], b[i + 2] - b[i], b[i + 3] - b[i + 1]), 255,
                          cv::FILLED);
        benchmark::DoNotOptimize(cv::countNonZero(mask));
    }
}
BENCHMARK(BM_OpenCvMaskUnion2000);

// A 30-point star and 1000 test points.
struct RegionData {
    uint8_t region[124];
    std::vector<cv::Point> contour;
    std::vector<cv::Point2f> points;
    RegionData() {
        std::memset(region, 0, sizeof region);
        const uint32_t n = 30;
        std::memcpy(region, &n, 4);
        for (uint32_t i = 0; i < n; ++i) {
            const double a = 6.283185307 * i / n, r = i % 2 ? 200 : 450;
            const int16_t xy[2] = {static_cast<int16_t>(512 + r * std::cos(a)),
                                   static_cast<int16_t>(512 + r * std::sin(a))};
            std::memcpy(region + 4 + 4 * i, xy, 4);
            contour.emplace_back(xy[0], xy[1]);
        }
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> p(0, 1023);
        for (int i = 0; i < 1000; ++i)
            points.emplace_back(static_cast<float>(p(rng)), static_cast<float>(p(rng)));
    }
};

void BM_PtdRegionTest1000(benchmark::State& st) {
    RegionData d;
    for (auto _ : st) {
        int in = 0;
        for (const auto& q : d.points)
            in += WKFL_ptdInRegion(d.region, static_cast<int>(q.x), static_cast<int>(q.y));
        benchmark::DoNotOptimize(in);
    }
}
BENCHMARK(BM_PtdRegionTest1000);

void BM_OpenCvPointPolygonTest1000(benchmark::State& st) {
    RegionData d;
    for (auto _ : st) {
        int in = 0;
        for (const auto& q : d.points) in += cv::pointPolygonTest(d.contour, q, false) > 0;
        benchmark::DoNotOptimize(in);
    }
}
BENCHMARK(BM_OpenCvPointPolygonTest1000);

}  // namespace
