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
#include <string>
#include <vector>

#include "app/workflows/workflow_cdm.h"
#include "app/workflows/workflow_pc.h"
#include "app/workflows/workflow_ptd.h"
#include "bench/BenchCheck.h"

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
    int64_t area = 0;
    for (auto _ : st) {
        area =
            WKFL_cdmUnionArea(reinterpret_cast<const int16_t(*)[4]>(b.data()), 2000, scratch.get());
        benchmark::DoNotOptimize(area);
    }
    // The pixels the boxes cover, as OpenCV's mask of the same boxes counts them.
    cv::Mat mask(1024, 1100, CV_8UC1, cv::Scalar(0));
    for (size_t i = 0; i < b.size(); i += 4)
        cv::rectangle(mask, cv::Rect(b[i], b[i + 1], b[i + 2] - b[i], b[i + 3] - b[i + 1]), 255,
                      cv::FILLED);
    const int64_t want = cv::countNonZero(mask);
    kvbench::expect(
        st, area == want,
        "union area " + std::to_string(area) + ", OpenCV's mask " + std::to_string(want));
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
    WKFL_REGION30 region{};
    std::vector<cv::Point> contour;
    std::vector<cv::Point2f> points;
    RegionData() {
        const uint32_t n = 30;
        region.num = n;
        for (uint32_t i = 0; i < n; ++i) {
            const double a = 6.283185307 * i / n, r = i % 2 ? 200 : 450;
            region.pts[i] = WKFL_POINT16{static_cast<int16_t>(512 + r * std::cos(a)),
                                         static_cast<int16_t>(512 + r * std::sin(a))};
            contour.emplace_back(region.pts[i].x, region.pts[i].y);
        }
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> p(0, 1023);
        for (int i = 0; i < 1000; ++i)
            points.emplace_back(static_cast<float>(p(rng)), static_cast<float>(p(rng)));
    }
};

void BM_PtdRegionTest1000(benchmark::State& st) {
    RegionData d;
    int in = 0;
    for (auto _ : st) {
        in = 0;
        for (const auto& q : d.points)
            in += WKFL_ptdInRegion(&d.region, static_cast<int>(q.x), static_cast<int>(q.y));
        benchmark::DoNotOptimize(in);
    }
    // The points OpenCV's test finds inside (a point on an edge may count or not).
    int inside = 0, edge = 0;
    for (const auto& q : d.points) {
        const double t = cv::pointPolygonTest(d.contour, q, false);
        inside += t > 0;
        edge += t == 0;
    }
    kvbench::expect(st, in >= inside && in <= inside + edge && inside > 0,
                    std::to_string(in) + " points inside, OpenCV finds " + std::to_string(inside) +
                        " (and " + std::to_string(edge) + " on the edge)");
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

// One people-counting result of 13 rules with 120 persons each (graph-generation rules, no
// person manager), packed by the workflow's packer against a plain loop that writes the same
// head, records and entries.
struct PcData {
    std::vector<zvivs_pub_obj_info_t> objs;
    std::vector<zvivs_rule_cfg_t> rules;
    std::vector<std::vector<zvivs_pub_obj_info_t*>> lists;
    std::vector<zvivs_alert_info_t> alerts;
    zvivs_vds_result_t rec{};
    PcData() : objs(13 * 120), rules(13), lists(13), alerts(13) {
        for (size_t i = 0; i < objs.size(); ++i) {
            zvivs_pub_obj_info_t& o = objs[i];
            std::memset(&o, 0, sizeof o);
            o.id = static_cast<uint32_t>(i + 1), o.state = 2, o.type = 1, o.sub_type = 2;
            o.rect[0] = static_cast<int16_t>(i % 900), o.rect[1] = 10;
            o.rect[2] = static_cast<int16_t>(i % 900 + 20), o.rect[3] = 60;
        }
        for (size_t r = 0; r < 13; ++r) {
            std::memset(&rules[r], 0, sizeof rules[r]);
            rules[r].rule_id = static_cast<uint32_t>(r + 1);
            for (size_t k = 0; k < 120; ++k) lists[r].push_back(&objs[r * 120 + k]);
            std::memset(&alerts[r], 0, sizeof alerts[r]);
            alerts[r].alarm = 1, alerts[r].rule = &rules[r];
            alerts[r].obj_nr_ext = 120, alerts[r].obj_info_ext = lists[r].data();
        }
        rec.alert_nr = 13, rec.alert_info_ptr = alerts.data();
    }
};

void BM_PcPack13x120(benchmark::State& st) {
    PcData d;
    WKFL_PC_PACKER* p = WKFL_pcPackerCreate(13, 2000, 25, 0);
    for (uint8_t r = 1; r <= 13; ++r) WKFL_pcPackerAddRule(p, r, 169);
    std::vector<uint8_t> buf(WKFL_pcCapacity(13));
    int64_t failures = 0;
    uint32_t alerts = 0;
    for (auto _ : st) {
        alerts = 0;
        failures += pc_packResult(p, &d.rec, 1, buf.data(), static_cast<uint32_t>(buf.size()),
                                  &alerts) <= 0;
    }
    WKFL_pcPackerDelete(p);
    // Every frame packs its 13 alerts (the peer's records are of a simpler layout: their bytes
    // are not compared).
    kvbench::expect(
        st, failures == 0 && alerts == 13,
        std::to_string(failures) + " packs failed, " + std::to_string(alerts) + " alerts");
}
BENCHMARK(BM_PcPack13x120);

// The peer: the same alert records written by a plain loop.
void plainPack(const PcData& d, uint8_t* out) {
    std::memset(out, 0, PC_HEAD_BYTES);
    uint32_t off = PC_HEAD_BYTES;
    for (const zvivs_alert_info_t& a : d.alerts) {
        uint8_t* h = out + off;
        std::memset(h, 0, PC_ALERT_HEAD_BYTES);
        h[0] = static_cast<uint8_t>(a.rule->rule_id), h[1] = 169;
        const uint32_t n = static_cast<uint32_t>(a.obj_nr_ext);
        std::memcpy(h + 4, &n, 4);
        for (uint32_t k = 0; k < n; ++k) {
            const zvivs_pub_obj_info_t* o = a.obj_info_ext[k];
            uint8_t* e = h + PC_ALERT_HEAD_BYTES + PC_ENTRY_BYTES * k;
            std::memset(e, 0, PC_ENTRY_BYTES);
            std::memcpy(e, &o->id, 4);
            std::memcpy(e + 8, &o->state, 4);
            std::memcpy(e + 16, o->rect, 8);
        }
        off += PC_ALERT_HEAD_BYTES + PC_ENTRY_BYTES * n;
    }
}

void BM_PlainLoop13x120(benchmark::State& st) {
    PcData d;
    std::vector<uint8_t> buf(WKFL_pcCapacity(13));
    for (auto _ : st) {
        plainPack(d, buf.data());
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainLoop13x120);

}  // namespace
