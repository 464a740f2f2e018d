// Motion detection per 1080p NV12 frame (ViBe+, frame difference, GMM2) against OpenCV's resize and
// MOG2 background subtractor on the same frames, and the detection-motion fusion of object merging
// (20 detections, 10 motion rectangles) against its pass-through, single-threaded.
//
// GMM2's per-pixel model runs on the IVE unit, which this build does not carry: the GMM2 figure is
// the method's own work (resize, factor maps, edge foreground, mask operations, rectangles and
// tracks) around the running-Gaussian body the tests use in its place.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/background_segm.hpp>
#include <random>

#include "plugins/common/imgproc/ImgProcRegister.h"
#include "plugins/common/kernels/KernelsRegister.h"
#include "plugins/common/soc/zv_sdk_mem.h"
#include "plugins/ivs/motion/test/gmm2_test_double.h"
#include "plugins/ivs/motion/test/od_mov_test_util.h"

namespace kvmotion::test {
namespace {

constexpr int kW = 1920, kH = 1080, kFrames = 24;

// The utility layer and operator bodies, once per process, in a camera root of the benchmark's own.
class BenchEnv {
public:
    static BenchEnv& get() {
        static BenchEnv env;
        return env;
    }
    bool ok() const { return m_ok; }
    ~BenchEnv() {
        if (m_ok) ZVIVS_SDK_DeInit();
    }

private:
    BenchEnv() {
        m_media = reinterpret_cast<void*>(&ZV_SDK_memAlloc);
        m_ok = ZVIVS_SDK_Init() == 0 && ZVIVS_ImgProc_RegisterUnitOps() == 0 &&
               ZVIVS_Kernels_RegisterUnitOps() == 0;
        alg_log_set_level("MD", 0);
        alg_log_set_level("od_mov", 0);
    }
    kv::test::ScopedCameraRoot m_root;
    void* volatile m_media = nullptr;
    bool m_ok = false;
};

// A textured ground with sensor noise and three squares crossing it.
std::vector<std::unique_ptr<Frame>>& scene() {
    static std::vector<std::unique_ptr<Frame>> frames = [] {
        std::vector<std::unique_ptr<Frame>> v;
        std::mt19937 rng(11);
        std::vector<uint8_t> ground(static_cast<size_t>(kW) * kH);
        for (auto& p : ground) p = static_cast<uint8_t>(50 + rng() % 50);
        for (int i = 0; i < kFrames; ++i) {
            auto f = std::make_unique<Frame>(kW, kH);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    f->at(x, y) =
                        static_cast<uint8_t>(ground[static_cast<size_t>(y) * kW + x] + rng() % 5);
            f->draw({100 + 40 * i, 200, 160, 220});
            f->draw({1600 - 30 * i, 600, 120, 20});
            f->draw({900, 100 + 25 * i, 200, 240});
            v.push_back(std::move(f));
        }
        return v;
    }();
    return frames;
}

void runMd(benchmark::State& state, int32_t alg) {
    if (!BenchEnv::get().ok()) {
        state.SkipWithError("utility layer did not come up");
        return;
    }
    std::optional<ScopedGmm2Body> body;
    if (alg == ZVIVS_MD_ALG_GMM2_IVE) body.emplace();
    ScopedEnv noType("BALG_MD_ALG_TYPE", nullptr);
    MdRunner md;
    if (md.create(alg) != 0) {  // the default motion picture, 192 x 144
        state.SkipWithError("motion detection handle not created");
        return;
    }
    auto& frames = scene();
    // Two passes over the scene digested (foreground, background, rectangles) before the timing,
    // so that two builds can be compared frame for frame.
    uint64_t digest = 14695981039346656037ull;
    auto fold = [&digest](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t k = 0; k < n; ++k) digest = (digest ^ b[k]) * 1099511628211ull;
    };
    for (size_t k = 0; k < 2 * frames.size(); ++k) {
        if (md.process(*frames[k % frames.size()]) != 0) {
            state.SkipWithError("frame failed");
            return;
        }
        fold(md.fg().data(), md.fg().size());
        fold(md.bg().data(), md.bg().size());
        fold(&md.out().md_det_num, sizeof md.out().md_det_num);
        fold(md.out().md_det, sizeof(zvivs_md_rect_t) * static_cast<size_t>(md.out().md_det_num));
    }
    char label[32];
    std::snprintf(label, sizeof label, "digest %016llx", static_cast<unsigned long long>(digest));
    state.SetLabel(label);
    size_t i = 0;
    int64_t rects = 0;
    for (auto _ : state) {
        if (md.process(*frames[i++ % frames.size()]) != 0) {
            state.SkipWithError("frame failed");
            break;
        }
        rects += md.out().md_det_num;
    }
    state.counters["rects/frame"] =
        benchmark::Counter(static_cast<double>(rects), benchmark::Counter::kAvgIterations);
}

void BM_MdViBePlus(benchmark::State& s) {
    runMd(s, ZVIVS_MD_ALG_VIBEPLUS);
}
void BM_MdFrameDiff(benchmark::State& s) {
    runMd(s, ZVIVS_MD_ALG_FRAME_DIFF);
}
void BM_MdGmm2(benchmark::State& s) {
    runMd(s, ZVIVS_MD_ALG_GMM2_IVE);
}

// The peer: the luma plane resized to the same motion size, then MOG2.
void BM_OpenCvResizeMog2(benchmark::State& state) {
    auto& frames = scene();
    cv::setNumThreads(1);
    cv::Ptr<cv::BackgroundSubtractorMOG2> mog2 = cv::createBackgroundSubtractorMOG2();
    cv::Mat small, fg;
    size_t i = 0;
    for (auto _ : state) {
        Frame& f = *frames[i++ % frames.size()];
        cv::Mat luma(kH, kW, CV_8UC1, &f.at(0, 0));
        cv::resize(luma, small, cv::Size(ZVIVS_MD_DEFAULT_WIDTH, ZVIVS_MD_DEFAULT_HEIGHT), 0, 0,
                   cv::INTER_LINEAR);
        mog2->apply(small, fg);
        benchmark::DoNotOptimize(fg.data);
    }
}

// Object merging over one frame: 20 detections, 10 motion rectangles with their foreground.
void runOdMov(benchmark::State& state, int32_t sub_func) {
    if (!BenchEnv::get().ok()) {
        state.SkipWithError("utility layer did not come up");
        return;
    }
    OdMov m;
    if (m.create(makeScene(ZVIVS_ALG_FUNC_TYPE_IVS, sub_func), 50, 50) != 0) {
        state.SkipWithError("object merging handle not created");
        return;
    }
    FgBg md(ZVIVS_MD_DEFAULT_WIDTH, ZVIVS_MD_DEFAULT_HEIGHT, kSrcW, kSrcH);
    std::vector<zvivs_md_rect_t> rects;
    for (int r = 0; r < 10; ++r) {
        const int16_t x = static_cast<int16_t>(60 + 180 * r),
                      y = static_cast<int16_t>(100 + 60 * r);
        md.fg.fill(x, y, x + 150, y + 300);
        md.det[r] = {x, y, static_cast<int16_t>(x + 150), static_cast<int16_t>(y + 300)};
        md.trk[r] = md.det[r];
    }
    md.info.md_det_num = 10;
    md.info.md_track_num = 10;
    ObjList dets, out;
    for (int d = 0; d < 20; ++d) {
        const int16_t x = static_cast<int16_t>(40 + 90 * d), y = static_cast<int16_t>(80 + 40 * d);
        dets.objs[d] = makeObj(x, y, static_cast<int16_t>(x + 140), static_cast<int16_t>(y + 320),
                               0.4f + 0.02f * d, 1 + d % 2);
    }
    dets.list.count = 20;
    for (auto _ : state) {
        if (m.frame(dets, out, &md) != 0) {
            state.SkipWithError("frame failed");
            break;
        }
        benchmark::DoNotOptimize(out.list.count);
    }
}

void BM_OdMovFusion(benchmark::State& s) {
    runOdMov(s, 1);
}
void BM_OdMovPassThrough(benchmark::State& s) {
    runOdMov(s, 3);
}

BENCHMARK(BM_MdViBePlus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MdFrameDiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MdGmm2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvResizeMog2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OdMovFusion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OdMovPassThrough)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kvmotion::test
