// Motion detection per 1080p NV12 frame (ViBe+, frame difference, GMM2) against OpenCV's resize and
// MOG2 background subtractor on the same frames, and the detection-motion fusion of object merging
// (20 detections, 10 motion rectangles) against its pass-through, single-threaded. Each checks its
// outputs before the timing against the digests a test pins (md_scene.h) and fails on a difference.
//
// GMM2's per-pixel model runs on the IVE unit, which this build does not carry: the GMM2 figure is
// the method's own work (resize, factor maps, edge foreground, mask operations, rectangles and
// tracks) around the running-Gaussian body the tests use in its place.
#include <benchmark/benchmark.h>

#include <memory>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/background_segm.hpp>
#include <optional>
#include <string>

#include "bench/BenchCheck.h"
#include "plugins/common/imgproc/ImgProcRegister.h"
#include "plugins/common/kernels/KernelsRegister.h"
#include "plugins/common/soc/zv_sdk_mem.h"
#include "plugins/ivs/motion/test/gmm2_test_double.h"
#include "plugins/ivs/motion/test/md_scene.h"
#include "plugins/ivs/motion/test/od_mov_test_util.h"

namespace kvmotion::test {
namespace {

constexpr int kW = MdScene::kW, kH = MdScene::kH;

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

std::vector<std::unique_ptr<Frame>>& scene() {
    return MdScene::frames();
}

// The two passes before the timing are the scene a test pins (md_scene.h): outputs that differ,
// or a frame that fails, fail the benchmark.
void runMd(benchmark::State& state, int32_t alg) {
    if (!kvbench::expect(state, BenchEnv::get().ok(), "utility layer did not come up")) return;
    const MdPinned* pinned = mdPinned(alg);
    if (!kvbench::expect(state, pinned != nullptr, "no pinned outputs for this method")) return;
    std::optional<ScopedGmm2Body> body;
    if (alg == ZVIVS_MD_ALG_GMM2_IVE) body.emplace();
    ScopedEnv noType("BALG_MD_ALG_TYPE", nullptr);
    MdRunner md;
    // the default motion picture, 192 x 144
    if (!kvbench::expect(state, md.create(alg) == 0, "motion detection handle not created")) return;
    uint64_t digest = 0;
    int64_t pinnedRects = 0, foreground = 0;
    if (!kvbench::expect(state, MdScene::digest(md, &digest, &pinnedRects, &foreground),
                         "a frame before the timing failed") ||
        !kvbench::expect(state, pinnedRects == pinned->rects && foreground == pinned->foreground,
                         std::to_string(pinnedRects) + " rectangles and " +
                             std::to_string(foreground) + " foreground pixels, the test pins " +
                             std::to_string(pinned->rects) + " and " +
                             std::to_string(pinned->foreground)) ||
        !kvbench::expectDigest(state, digest, pinned->digest, "the method's outputs"))
        return;
    auto& frames = scene();
    size_t i = 0;
    int64_t rects = 0, failures = 0;
    for (auto _ : state) {
        failures += md.process(*frames[i++ % frames.size()]) != 0;
        rects += md.out().md_det_num;
    }
    kvbench::expect(state, failures == 0, std::to_string(failures) + " timed frames failed");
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

// Object merging over one frame: 20 detections, 10 motion rectangles with their foreground; the
// first frame's merged list is the one a test pins.
void runOdMov(benchmark::State& state, int32_t sub_func) {
    if (!kvbench::expect(state, BenchEnv::get().ok(), "utility layer did not come up")) return;
    const MergePinned* pinned = mergePinned(sub_func);
    if (!kvbench::expect(state, pinned != nullptr, "no pinned list for this sub-function")) return;
    OdMov m;
    if (!kvbench::expect(state, m.create(makeScene(ZVIVS_ALG_FUNC_TYPE_IVS, sub_func), 50, 50) == 0,
                         "object merging handle not created"))
        return;
    MergeScene merge;
    ObjList out;
    if (!kvbench::expect(state, m.frame(merge.dets, out, &merge.md) == 0,
                         "the frame before the timing failed") ||
        !kvbench::expect(state, MergeScene::fusionTracks(m) == pinned->tracks,
                         std::to_string(MergeScene::fusionTracks(m)) +
                             " fusion tracks, the test pins " + std::to_string(pinned->tracks)) ||
        !kvbench::expectDigest(state, MergeScene::digest(out), pinned->digest, "the merged list"))
        return;
    int64_t failures = 0;
    for (auto _ : state) {
        failures += m.frame(merge.dets, out, &merge.md) != 0;
        benchmark::DoNotOptimize(out.list.count);
    }
    kvbench::expect(state, failures == 0, std::to_string(failures) + " timed frames failed");
    kvbench::expectDigest(state, MergeScene::digest(out), pinned->digest,
                          "the last timed frame's merged list");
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
