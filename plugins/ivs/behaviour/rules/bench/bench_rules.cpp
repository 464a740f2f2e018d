// One frame of the line, region, wander and crowd-group modules with 100 tracked objects, each
// against a plain loop making the same geometry tests on the same positions; the engine's
// conversion of the objects' boxes that every module of a frame reads; and the left/taken
// sub-algorithm's picture work (the 192 x 128 copy, the edge sums) against OpenCV on the same
// planes. Each module's outputs over the walk are checked against the ones a test pins
// (rulestest::kWalkModules), and so is every frame it times, the picture work against OpenCV's
// results; a difference fails the benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "bench/BenchCheck.h"
#include "plugins/common/imgproc/zvivs_imgpreproc.h"
#include "plugins/ivs/behaviour/engine/base/base_convert.h"
#include "plugins/ivs/behaviour/engine/base/base_math.h"
#include "plugins/ivs/behaviour/rules/balg_rule_crowd.h"
#include "plugins/ivs/behaviour/rules/balg_rule_toa.h"
#include "plugins/ivs/behaviour/rules/test/rule_walk.h"

using namespace rulestest;

namespace {

constexpr int kObjects = Walk::kObjects;

const std::vector<Track>& crowd(int f) {
    return Walk::frame(f);
}

// The module's frames as the engine runs them: the engine's object records of each frame and the
// objects' public boxes, which the engine converts once a frame for all its rules and hands every
// module (BM_EngineBoxes times that step), are made outside the timing (the peers get their
// positions made too). Every timed frame is a frame of the walk the test pins: after its last
// frame the module starts again and runs the warm-up frames, both outside the time, and every
// frame's outputs, timed or not, must be those of the checked run.
void runModule(benchmark::State& state, const char* name) {
    const WalkModule* m = walkModule(name);
    if (!kvbench::expect(state, m != nullptr, std::string("no pinned outputs for ") + name)) return;
    RuleLevel quiet(name, 0);
    std::vector<uint64_t> want;  // each frame's outputs in the checked run
    {
        ModuleRun run(name, m->rule(), kWalkAlarms, kWalkCapacity);
        if (!kvbench::expect(state, run.create() == 0, "create failed")) return;
        uint64_t digest = 0;
        int64_t alerts = 0;
        if (!kvbench::expect(state, Walk::run(run, &digest, &alerts, true, &want),
                             "a frame before the timing failed"))
            return;
        state.counters["alerts"] = static_cast<double>(alerts);
        if (!kvbench::expect(
                state, alerts == m->alerts,
                std::to_string(alerts) + " alerts, the test pins " + std::to_string(m->alerts)) ||
            !kvbench::expectDigest(state, digest, m->digest, std::string(name) + "'s outputs"))
            return;
    }
    // Only the module's call is timed, by the clock itself: pausing the benchmark's timer costs
    // two reads of the process's CPU clock (system calls) per iteration, more than the call.
    std::unique_ptr<ModuleRun> run;
    int f = Walk::kFrames;
    int64_t failures = 0, differing = 0;
    int firstDiffering = -1;
    auto compare = [&] {
        if (Walk::frameDigest(*run) == want[static_cast<size_t>(f)]) return;
        if (differing++ == 0) firstDiffering = f;
    };
    for (auto _ : state) {
        if (f == Walk::kFrames) {
            kvbench::MutedStdout quiet;  // the module's lines of its first start were shown
            run = std::make_unique<ModuleRun>(name, m->rule(), kWalkAlarms, kWalkCapacity);
            if (run->create() != 0) {
                kvbench::fail(state, "a new start of the module failed");
                break;
            }
            for (f = 0; f < Walk::kWarmUp; ++f) {
                failures += run->frame(crowd(f), true) != 0;
                compare();
            }
        }
        run->prepare(crowd(f), true);
        const auto t0 = std::chrono::steady_clock::now();
        failures += run->process() != 0;
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        compare();
        ++f;
    }
    if (!kvbench::expect(state, failures == 0, std::to_string(failures) + " frames failed") ||
        !kvbench::expect(state, differing == 0,
                         std::to_string(differing) +
                             " frames' outputs differ from the checked run's, the first frame " +
                             std::to_string(firstDiffering) + " of the walk"))
        return;
    state.counters["per_object"] = benchmark::Counter(
        kObjects, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LineModule(benchmark::State& s) {
    runModule(s, "iaa_alert_line");
}
void BM_RegionModule(benchmark::State& s) {
    runModule(s, "iaa_alert_region");
}
void BM_WanderModule(benchmark::State& s) {
    runModule(s, "iaa_alert_wander");
}
void BM_CrowdGroupModule(benchmark::State& s) {
    runModule(s, "iaa_alert_rioter_adapter");
}

// The engine's step before its modules run, once a frame whatever the number of rules: the 100
// objects' boxes in the public space. Each box must be the one a module alone converts for itself
// (whose outputs the test pins with either).
void BM_EngineBoxes(benchmark::State& state) {
    ObjectWorld world(kWalkCapacity);
    tba_input_store_t* in = world.frame(crowd(Walk::kWarmUp));
    for (auto _ : state) {
        world.engineBoxes();
        benchmark::DoNotOptimize(in->p_pub_rect[0]);
    }
    int wrong = in->pub_rect_w == kWidth && in->pub_rect_h == kHeight ? 0 : kObjects;
    const balg_image_size_t size{kWidth, kHeight};
    for (int i = 0; i < in->tba_obj_nr && wrong == 0; ++i) {
        point_size_t alone{}, handed{};
        convert_image_rect_to_pub_point_size_with_position(&in->p_tba_obj[i].base_info.rect, size,
                                                           &alone, 0);
        convert_rect_to_point_size(&in->p_pub_rect[i], &handed, 0);
        wrong += std::memcmp(&alone, &handed, sizeof alone) != 0;
    }
    if (!kvbench::expect(state, in->tba_obj_nr == kObjects && wrong == 0,
                         std::to_string(wrong) + " boxes differ from the modules' own"))
        return;
    state.counters["per_object"] = benchmark::Counter(
        kObjects, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The plain loops: the same tests on positions 14 frames apart, without any bookkeeping.
void BM_PlainLine(benchmark::State& state) {
    const zvivs_polyline_t line = Walk::line();
    int f = 60;
    for (auto _ : state) {
        const std::vector<Track>&now = crowd(f), &then = crowd(f - 14);
        int hits = 0;
        for (int i = 0; i < kObjects; ++i) {
            const balg_line_t move{
                {static_cast<int16_t>(then[i].cx), static_cast<int16_t>(then[i].cy)},
                {static_cast<int16_t>(now[i].cx), static_cast<int16_t>(now[i].cy)}};
            balg_line_t found;
            int32_t flag = 0;
            math_get_line_intersect(&line, &move, &found, &flag);
            hits += flag;
        }
        benchmark::DoNotOptimize(hits);
        ++f;
    }
}

void BM_PlainRegion(benchmark::State& state) {
    const zvivs_polyline_t region = Walk::region();
    int f = 60;
    for (auto _ : state) {
        const std::vector<Track>&now = crowd(f), &then = crowd(f - 14);
        int inside = 0;
        for (int i = 0; i < kObjects; ++i) {
            inside += math_point_in_polygon(now[i].cx, now[i].cy, region.points, 5);
            inside += math_point_in_polygon(then[i].cx, then[i].cy, region.points, 5);
        }
        benchmark::DoNotOptimize(inside);
        ++f;
    }
}

void BM_PlainCrowdLinks(benchmark::State& state) {
    int f = 60;
    for (auto _ : state) {
        const std::vector<Track>& now = crowd(f);
        int links = 0;
        for (int i = 0; i < kObjects; ++i)
            for (int j = i + 1; j < kObjects; ++j) {
                const int32_t a[4] = {now[i].cx - 20, now[i].cy - 40, now[i].cx + 20,
                                      now[i].cy + 40};
                const int32_t b[4] = {now[j].cx - 20, now[j].cy - 40, now[j].cx + 20,
                                      now[j].cy + 40};
                links += balg_crowd_giou(a, b) >= -0.5f;
            }
        benchmark::DoNotOptimize(links);
        ++f;
    }
}

// The crowd finder's own pair test as a plain loop: each box moved onto the other's centre along
// x, then (when that one holds) along y, both generalised overlaps against the limit, as the
// module tests its pairs.
void BM_PlainCrowdLinksXY(benchmark::State& state) {
    int f = 60;
    for (auto _ : state) {
        const std::vector<Track>& now = crowd(f);
        int links = 0;
        for (int i = 0; i < kObjects; ++i)
            for (int j = i + 1; j < kObjects; ++j) {
                const int32_t a[4] = {now[i].cx - 20, now[i].cy - 40, now[i].cx + 20,
                                      now[i].cy + 40};
                const int32_t b[4] = {now[j].cx - 20, now[j].cy - 40, now[j].cx + 20,
                                      now[j].cy + 40};
                const int32_t x[4] = {now[j].cx - 20, a[1], now[j].cx + 20, a[3]};
                if (!(balg_crowd_giou(x, b) >= -0.5f)) continue;
                const int32_t y[4] = {a[0], now[j].cy - 40, a[2], now[j].cy + 40};
                links += balg_crowd_giou(y, b) >= -0.5f;
            }
        benchmark::DoNotOptimize(links);
        ++f;
    }
}

// A 1920 x 1080 grey picture with some structure.
std::vector<uint8_t> picture() {
    std::vector<uint8_t> p(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            p[static_cast<size_t>(y) * kWidth + x] =
                static_cast<uint8_t>((x * 7 + y * 3) ^ (x / 16));
    return p;
}

// The work plane through OpenCV's bilinear resize, which the picture library's tests hold ours to
// within one grey level.
cv::Mat cvWork(const std::vector<uint8_t>& src) {
    cv::Mat s(kHeight, kWidth, CV_8UC1, const_cast<uint8_t*>(src.data())), d;
    cv::resize(s, d, cv::Size(BALG_TOA_WORK_W, BALG_TOA_WORK_H), 0, 0, cv::INTER_LINEAR);
    return d;
}

void BM_ToaResize(benchmark::State& state) {
    std::vector<uint8_t> src = picture(), dst(BALG_TOA_WORK_W * BALG_TOA_WORK_H);
    zvivs_pic_t s{}, d{};
    s.image_info = {kWidth, kHeight, kWidth, 1, ZVIVS_COLORSPACE_GRAY, 0, 0, 0, 0, 0, 0};
    s.buffer_addr1.addr1 = src.data();
    d.image_info = {BALG_TOA_WORK_W,
                    BALG_TOA_WORK_H,
                    BALG_TOA_WORK_W,
                    1,
                    ZVIVS_COLORSPACE_GRAY,
                    0,
                    0,
                    0,
                    0,
                    0,
                    0};
    d.buffer_addr1.addr1 = dst.data();
    int64_t failures = 0;
    for (auto _ : state) failures += ZVIVS_ImageResize(&s, &d, 1, nullptr) != 0;
    if (!kvbench::expect(state, failures == 0, std::to_string(failures) + " resizes failed"))
        return;
    const cv::Mat ref = cvWork(src);
    int worst = 0;
    for (int i = 0; i < BALG_TOA_WORK_W * BALG_TOA_WORK_H; ++i)
        worst = std::max(worst, std::abs(static_cast<int>(dst[i]) - ref.data[i]));
    kvbench::expect(state, worst <= 1,
                    "the work plane is " + std::to_string(worst) + " grey levels off OpenCV's");
}

void BM_CvResize(benchmark::State& state) {
    std::vector<uint8_t> src = picture();
    cv::Mat s(kHeight, kWidth, CV_8UC1, src.data()), d;
    for (auto _ : state) {
        cv::resize(s, d, cv::Size(BALG_TOA_WORK_W, BALG_TOA_WORK_H), 0, 0, cv::INTER_LINEAR);
        benchmark::DoNotOptimize(d.data);
    }
}

std::vector<uint8_t> workPlane() {
    std::vector<uint8_t> p(BALG_TOA_WORK_W * BALG_TOA_WORK_H);
    for (int y = 0; y < BALG_TOA_WORK_H; ++y)
        for (int x = 0; x < BALG_TOA_WORK_W; ++x)
            p[static_cast<size_t>(y) * BALG_TOA_WORK_W + x] =
                static_cast<uint8_t>((x * 13) ^ (y * 5));
    return p;
}

// The edge energy of the whole plane from OpenCV's 3 x 3 Sobel gradients: each interior pixel's
// |gx| and |gy|, each divided by the pixel's value + 1.
int64_t cvEdgeEnergy(const std::vector<uint8_t>& p) {
    cv::Mat m(BALG_TOA_WORK_H, BALG_TOA_WORK_W, CV_8UC1, const_cast<uint8_t*>(p.data())), gx, gy;
    cv::Sobel(m, gx, CV_16S, 1, 0, 3);
    cv::Sobel(m, gy, CV_16S, 0, 1, 3);
    int64_t sum = 0;
    for (int y = 1; y <= BALG_TOA_WORK_H - 3; ++y)
        for (int x = 1; x <= BALG_TOA_WORK_W - 3; ++x) {
            const int v = m.at<uint8_t>(y, x) + 1;
            sum += std::abs(gx.at<int16_t>(y, x)) / v + std::abs(gy.at<int16_t>(y, x)) / v;
        }
    return sum;
}

void BM_ToaEdgeSums(benchmark::State& state) {
    std::vector<uint8_t> p = workPlane();
    int64_t sum = 0;
    for (auto _ : state) {
        sum = balg_toa_edge_energy(p.data(), 0, 0, BALG_TOA_WORK_W - 1, BALG_TOA_WORK_H - 1);
        benchmark::DoNotOptimize(sum);
    }
    const int64_t ref = cvEdgeEnergy(p);
    kvbench::expect(
        state, sum == ref,
        "edge energy " + std::to_string(sum) + ", from OpenCV's gradients " + std::to_string(ref));
}

void BM_CvSobelSums(benchmark::State& state) {
    std::vector<uint8_t> p = workPlane();
    cv::Mat m(BALG_TOA_WORK_H, BALG_TOA_WORK_W, CV_8UC1, p.data()), gx, gy;
    for (auto _ : state) {
        cv::Sobel(m, gx, CV_16S, 1, 0, 3);
        cv::Sobel(m, gy, CV_16S, 0, 1, 3);
        benchmark::DoNotOptimize(cv::norm(gx, cv::NORM_L1) + cv::norm(gy, cv::NORM_L1));
    }
}

}  // namespace

BENCHMARK(BM_LineModule)->UseManualTime();
BENCHMARK(BM_PlainLine);
BENCHMARK(BM_RegionModule)->UseManualTime();
BENCHMARK(BM_PlainRegion);
BENCHMARK(BM_WanderModule)->UseManualTime();
BENCHMARK(BM_CrowdGroupModule)->UseManualTime();
BENCHMARK(BM_EngineBoxes);
BENCHMARK(BM_PlainCrowdLinks);
BENCHMARK(BM_PlainCrowdLinksXY);
BENCHMARK(BM_ToaResize);
BENCHMARK(BM_CvResize);
BENCHMARK(BM_ToaEdgeSums);
BENCHMARK(BM_CvSobelSums);
