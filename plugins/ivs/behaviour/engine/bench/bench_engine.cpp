// One frame of the engine with 100 tracked objects and 8 rules (3 tripwires, 3 crossing lines, 2
// regions), against a plain loop that makes the same polygon and segment tests on the same
// trajectories: what the engine's bookkeeping costs on top of the geometry.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchCheck.h"
#include "platform/path/TestRoot.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ivs/behaviour/engine/test/balg_engine_records.h"

using balgtest::HostRule;
using balgtest::TrackedObject;

namespace {

using balgtest::HundredObjects;
constexpr int kObjects = HundredObjects::kObjects;

void place(std::vector<TrackedObject>& objs, int f) {
    balgtest::backAndForth(objs, f, 10);
}

std::vector<TrackedObject> makeObjects() {
    return HundredObjects().objs;
}

// The engine on the scene a test pins (HundredObjects), from its first frame: made with the root's
// model directory, the rules sent. Released when it goes.
struct EnginePass {
    explicit EnginePass(const std::string& dir) : modelDir(dir) {
        // The engine's model path "./" is the program's directory, which the program runs in; the
        // bench runs elsewhere, so it names the root's app/ directly (the scene-change module's
        // tracker opens its settings there as given).
        session.create.article_weight_path = modelDir.c_str();
        made = session.createEngine() == 0;
    }
    ~EnginePass() {
        if (session.handle != nullptr) ZVIVS_ALG_TBA_Release(session.handle);
    }
    EnginePass(const EnginePass&) = delete;
    EnginePass& operator=(const EnginePass&) = delete;

    std::string modelDir;
    balgtest::EngineSession session;
    HundredObjects scene;
    bool made = false;
};

// The scene a test pins, checked whole before the timing: a frame whose outputs differ, or that
// fails, fails the benchmark. Every timed frame is a frame of that scene: after its last frame
// the engine starts again and runs the warm-up frames, both outside the time, and every frame's
// outputs, timed or not, must be those of the checked run.
void BM_EngineProcess(benchmark::State& state) {
    kv::test::ScopedCameraRoot root;
    std::filesystem::copy_file(std::string(KV_BALG_CONFIG_DIR) + "/balg_tba_normal.json",
                               root.path() + "/app/balg_tba_normal.json");
    // The scene-change module sizes its tracker from the tracker's settings beside the scene file.
    std::filesystem::copy_file(KV_MOT_SHIPPED_CONFIG, root.path() + "/app/mot_init_config.json");
    ZVIVS_SDK_Init();
    ZVIVS_ALG_TBA_Init();
    const std::string modelDir = root.path() + "/app/";
    std::vector<uint64_t> want;  // each frame's outputs in the checked run
    const bool checked = [&] {
        EnginePass pass(modelDir);
        uint64_t digest = 0;
        int64_t alerts = 0;
        if (!kvbench::expect(state, pass.made, "create failed") ||
            !kvbench::expect(state, pass.scene.run(pass.session, &digest, &alerts, &want),
                             "a frame before the timing failed"))
            return false;
        state.counters["alerts"] = static_cast<double>(alerts);
        return kvbench::expect(state, alerts == HundredObjects::kAlerts,
                               std::to_string(alerts) + " alerts, the test pins " +
                                   std::to_string(HundredObjects::kAlerts)) &&
               kvbench::expectDigest(state, digest, HundredObjects::kDigest,
                                     "the engine's outputs");
    }();
    if (checked) {
        // Only the engine's call is timed, by the clock itself: the scene's own step (the
        // objects' trajectory arrays moved along) is the host's work.
        std::unique_ptr<EnginePass> pass;
        int64_t failures = 0, differing = 0;
        int firstDiffering = -1;
        auto compare = [&] {
            const int f = pass->scene.next - 1;
            if (balgtest::outputDigest(pass->session.output, 0) == want[static_cast<size_t>(f)])
                return;
            if (differing++ == 0) firstDiffering = f;
        };
        for (auto _ : state) {
            if (!pass || pass->scene.next == HundredObjects::kFrames) {
                kvbench::MutedStdout quiet;  // the engine's lines of its first start were shown
                pass.reset();                // one engine at a time
                pass = std::make_unique<EnginePass>(modelDir);
                std::vector<HostRule> rules = balgtest::eightRules();
                if (!pass->made || balgtest::sendRules(pass->session.handle, rules) != 0) {
                    kvbench::fail(state, "a new start of the engine failed");
                    break;
                }
                while (pass->scene.next < HundredObjects::kWarmUp) {
                    failures += pass->scene.step(pass->session) != 0;
                    compare();
                }
            }
            pass->scene.advance();
            const auto t0 = std::chrono::steady_clock::now();
            failures += pass->session.frame(pass->scene.ptrs) != 0;
            const auto t1 = std::chrono::steady_clock::now();
            state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
            compare();
        }
        pass.reset();
        if (kvbench::expect(state, failures == 0, std::to_string(failures) + " frames failed") &&
            kvbench::expect(state, differing == 0,
                            std::to_string(differing) +
                                " frames' outputs differ from the checked run's, the first frame " +
                                std::to_string(firstDiffering) + " of the scene"))
            state.counters["per_object"] = benchmark::Counter(
                static_cast<double>(kObjects),
                benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
    ZVIVS_ALG_TBA_DeInit();
    ZVIVS_SDK_DeInit();
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_EngineProcess)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- the same tests as a plain loop ------------------------------------------------------------
struct P {
    int x, y;
};

long cross(P a, P b, P c) {
    return static_cast<long>(b.x - a.x) * (c.y - a.y) - static_cast<long>(b.y - a.y) * (c.x - a.x);
}

bool segmentsCross(P a, P b, P c, P d) {
    const long d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}

bool inside(const zvivs_polyline_t& poly, P p) {
    bool in = false;
    for (uint32_t i = 0, j = poly.point_num - 1; i < poly.point_num; j = i++) {
        const P a{poly.points[i].x, poly.points[i].y}, b{poly.points[j].x, poly.points[j].y};
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

int crossings(const zvivs_polyline_t& line, P from, P to) {
    int n = 0;
    for (uint32_t k = 0; k + 1 < line.point_num; ++k)
        n += segmentsCross(from, to, {line.points[k].x, line.points[k].y},
                           {line.points[k + 1].x, line.points[k + 1].y});
    return n;
}

// The alarm point of an object's trajectory entry k in the 1024 space.
P alarmPoint(const TrackedObject& o, int k) {
    return {o.points[k].x * 1024 / balgtest::kWidth, o.points[k].y * 1024 / balgtest::kHeight};
}

void BM_PlainGeometryLoop(benchmark::State& state) {
    std::vector<HostRule> rules = balgtest::eightRules();
    for (HostRule& r : rules) r.relink();
    std::vector<TrackedObject> objs = makeObjects();
    int f = 0;
    for (; f < 200; ++f) place(objs, f);
    for (auto _ : state) {
        place(objs, f++);
        long hits = 0;
        for (const TrackedObject& o : objs) {
            // the object's movement over the trajectory window the modules keep
            const int newest = o.len - 1, oldest = o.len > 15 ? o.len - 15 : 0;
            const P from = alarmPoint(o, oldest), to = alarmPoint(o, newest);
            for (const HostRule& r : rules) {
                if (r.rule.type == 3)
                    hits += crossings(r.fence.above_line, from, to) +
                            crossings(r.fence.below_line, from, to);
                else if (r.rule.type == 0)
                    hits += crossings(r.line.alert_line, from, to);
                else
                    for (int k = oldest; k <= newest; ++k)
                        hits += inside(r.region.alert_region, alarmPoint(o, k));
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PlainGeometryLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
