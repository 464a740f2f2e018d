// One frame of the line, region, wander and crowd-group modules with 50 tracked objects, each
// against a plain loop making the same geometry tests on the same positions; and the left/taken
// sub-algorithm's picture work (the 192 x 128 copy, the edge sums) against OpenCV on the same
// planes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "plugins/common/imgproc/zvivs_imgpreproc.h"
#include "plugins/ivs/behaviour/engine/base/base_math.h"
#include "plugins/ivs/behaviour/rules/balg_rule_crowd.h"
#include "plugins/ivs/behaviour/rules/balg_rule_toa.h"
#include "plugins/ivs/behaviour/rules/test/rule_world.h"

using namespace rulestest;

namespace {

constexpr int kObjects = 50;

// 50 people walking to and fro across the middle of the picture; the walk repeats every 120 frames.
constexpr int kPeriod = 120;

std::vector<Track> crowdAt(int f) {
    std::vector<Track> t;
    for (int i = 0; i < kObjects; ++i) {
        const int phase = (f + i * 7) % kPeriod;
        const int step = phase < 60 ? phase : kPeriod - phase;
        t.push_back(Track{i + 1, 150 + (i % 10) * 75, 150 + (i / 10) * 150 + step * 5});
    }
    return t;
}

// Frame f of the walk, made once: neither the modules' nor the plain loops' figures include it.
const std::vector<Track>& crowd(int f) {
    static const std::vector<std::vector<Track>> frames = [] {
        std::vector<std::vector<Track>> v;
        for (int k = 0; k < kPeriod; ++k) v.push_back(crowdAt(k));
        return v;
    }();
    return frames[static_cast<size_t>(((f % kPeriod) + kPeriod) % kPeriod)];
}

RuleSpec lineRule() {
    RuleSpec s = standardRule(ZVIVS_RULE_TYPE_LINE, sizeof(zvivs_alert_line_info_t),
                              ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION,
                              sizeof(zvivs_funcfg_iaa_alert_line_t), 0x5);
    s.geo<zvivs_alert_line_info_t>()->alert_line = polyline({{50, 512}, {500, 530}, {980, 512}});
    return s;
}

RuleSpec regionRule(uint32_t func_type, size_t func_bytes, uint32_t status) {
    RuleSpec s = standardRule(ZVIVS_RULE_TYPE_REGION, sizeof(zvivs_alert_region_info_t), func_type,
                              func_bytes, status);
    s.geo<zvivs_alert_region_info_t>()->alert_region =
        polyline({{200, 200}, {800, 220}, {850, 600}, {600, 850}, {180, 700}});
    return s;
}

RuleSpec crowdRule() {
    RuleSpec s = standardRule(ZVIVS_RULE_TYPE_REGION, sizeof(zvivs_alert_region_info_t),
                              ZVIVS_IAA_FUNC_TYPE_RIOTER_DETECTION,
                              sizeof(zvivs_funcfg_iaa_rioter_detect_t), 0);
    s.geo<zvivs_alert_region_info_t>()->alert_region =
        polyline({{50, 50}, {970, 50}, {970, 970}, {50, 970}});
    s.fn<zvivs_funcfg_iaa_rioter_detect_t>()->min_detect_region = zvivs_rect_t{};
    s.fn<zvivs_funcfg_iaa_rioter_detect_t>()->min_object_num = 5;
    return s;
}

// The module's frames; the engine's object records of each frame are made outside the timing (the
// peers get their positions made too). A digest of the alerts of 480 frames before the timing lets
// two builds be compared.
void runModule(benchmark::State& state, const char* name, RuleSpec spec) {
    ModuleRun run(name, spec, 64, 64);
    if (run.create() != 0) {
        state.SkipWithError("create failed");
        return;
    }
    RuleLevel quiet(name, 0);
    int f = 0;
    for (; f < 60; ++f) run.frame(crowd(f));
    uint64_t digest = 14695981039346656037ull;
    int64_t alerts = 0;
    auto fold = [&digest](uint32_t v) {
        for (int b = 0; b < 4; ++b) digest = (digest ^ ((v >> (8 * b)) & 0xff)) * 1099511628211ull;
    };
    for (; f < 540; ++f) {
        if (run.frame(crowd(f)) != 0) {
            state.SkipWithError("frame failed");
            return;
        }
        fold(static_cast<uint32_t>(run.alerts()));
        for (int a = 0; a < run.alerts(); ++a) {
            fold(static_cast<uint32_t>(run.alertId(a)));
            fold(run.status(a));
        }
        alerts += run.alerts();
    }
    // Only the module's call is timed, by the clock itself: pausing the benchmark's timer costs
    // two reads of the process's CPU clock (system calls) per iteration, more than the call.
    for (auto _ : state) {
        run.prepare(crowd(f++));
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(run.process());
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["alerts"] = static_cast<double>(alerts);
    char label[32];
    std::snprintf(label, sizeof label, "digest %016llx", static_cast<unsigned long long>(digest));
    state.SetLabel(label);
}

void BM_LineModule(benchmark::State& s) {
    runModule(s, "iaa_alert_line", lineRule());
}
void BM_RegionModule(benchmark::State& s) {
    runModule(s, "iaa_alert_region",
              regionRule(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION,
                         sizeof(zvivs_funcfg_iaa_alert_region_t), 0x2a));
}
void BM_WanderModule(benchmark::State& s) {
    runModule(s, "iaa_alert_wander",
              regionRule(ZVIVS_IAA_FUNC_TYPE_SUSPICIOUS_HUMAN_DETECTION,
                         sizeof(zvivs_funcfg_iaa_suspicious_human_t),
                         ZVIVS_IAA_ALARM_STATUS_WANDER_REGION));
}
void BM_CrowdGroupModule(benchmark::State& s) {
    runModule(s, "iaa_alert_rioter_adapter", crowdRule());
}

// The plain loops: the same tests on positions 14 frames apart, without any bookkeeping.
void BM_PlainLine(benchmark::State& state) {
    const zvivs_polyline_t line = polyline({{50, 512}, {500, 530}, {980, 512}});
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
    const zvivs_polyline_t region =
        polyline({{200, 200}, {800, 220}, {850, 600}, {600, 850}, {180, 700}});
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
    for (auto _ : state) benchmark::DoNotOptimize(ZVIVS_ImageResize(&s, &d, 1, nullptr));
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

void BM_ToaEdgeSums(benchmark::State& state) {
    std::vector<uint8_t> p = workPlane();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            balg_toa_edge_energy(p.data(), 0, 0, BALG_TOA_WORK_W - 1, BALG_TOA_WORK_H - 1));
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
BENCHMARK(BM_PlainCrowdLinks);
BENCHMARK(BM_PlainCrowdLinksXY);
BENCHMARK(BM_ToaResize);
BENCHMARK(BM_CvResize);
BENCHMARK(BM_ToaEdgeSums);
BENCHMARK(BM_CvSobelSums);
