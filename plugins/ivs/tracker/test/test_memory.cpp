// One block per handle: 5000 frames inside a block that ends at a guard page, with every heap
// allocation of the process counted while the frames run.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <tuple>

#include "plugins/ivs/tracker/test/mot_scene.h"

// A sanitizer runtime owns the C allocator (the thread sanitizer's calls it before this binary's
// thread-local state exists): the count holds for plain builds only, the guard page for all.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KV_MOT_NO_INTERPOSE 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KV_MOT_NO_INTERPOSE 1
#endif
#endif

namespace {
// Only the thread that runs the frames is counted: the utility layer's own threads keep their
// habits.
thread_local bool g_counting = false;
std::atomic<long> g_allocations{0};
}  // namespace

#ifndef KV_MOT_NO_INTERPOSE
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t n) {
    if (g_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(size_t a, size_t b) {
    if (g_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
    if (g_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
}
#endif

namespace mottest {
namespace {

// Sub-type, and fusion with relations on (1) or off (0).
class MotMemory : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(MotMemory, fiveThousandFramesAllocateNothingAndStayInTheirBlock) {
    SceneSpec spec;
    spec.seed = 99;
    const auto scene = makeScene(spec);
    Tracker::Options o;
    o.alg_sub_type = std::get<0>(GetParam());
    o.fuse = o.relation = std::get<1>(GetParam()) != 0;
    o.guard_page = true;
    Tracker t(o);
    ASSERT_TRUE(t.ok()) << t.createResult();
    std::vector<std::vector<Det>> frames;
    for (const Frame& f : scene) frames.push_back(f.dets);
    mot_output_t* out = nullptr;
    t.process(frames[0], &out);  // the first frame sets the picture up
    g_allocations = 0;
    g_counting = true;
    int32_t worst = 0;
    for (int i = 1; i < 5000; ++i) {
        const int32_t rc = t.process(frames[static_cast<size_t>(i) % frames.size()], &out);
        if (rc != 0) worst = rc;
        if (out && out->obj_trk_num > o.max_trk) worst = -1;
    }
    g_counting = false;
    EXPECT_EQ(0, worst);
#ifndef KV_MOT_NO_INTERPOSE
    EXPECT_EQ(0, g_allocations.load());
#endif
}

// The benchmark's crowd (50 pedestrians a frame, limits of 128) under the shipped configuration
// file: its passes over meeting pairs, candidate lists and solver lists live on the stack, not the
// heap.
TEST(MotMemoryCrowd, shippedConfigurationOverACrowdAllocatesNothing) {
    SceneSpec spec;
    spec.people = 50;
    spec.frames = 400;
    const auto scene = makeScene(spec);
    Tracker::Options o;
    o.max_det = 128;
    o.max_trk = 128;
    o.config_file = KV_MOT_CONFIG_DIR "/mot_init_config.json";
    o.guard_page = true;
    Tracker t(o);
    ASSERT_TRUE(t.ok()) << t.createResult();
    mot_output_t* out = nullptr;
    ASSERT_EQ(0, t.process(scene[0].dets, &out));
    g_allocations = 0;
    g_counting = true;
    int32_t worst = 0, most = 0;
    for (size_t i = 1; i < 2 * scene.size(); ++i) {
        const int32_t rc = t.process(scene[i % scene.size()].dets, &out);
        if (rc != 0) worst = rc;
        if (out && out->obj_trk_num > most) most = out->obj_trk_num;
    }
    g_counting = false;
    EXPECT_EQ(0, worst);
    EXPECT_GT(most, 30);  // the crowd is tracked
#ifndef KV_MOT_NO_INTERPOSE
    EXPECT_EQ(0, g_allocations.load());
#endif
}

INSTANTIATE_TEST_SUITE_P(Kinds, MotMemory,
                         ::testing::Combine(::testing::Values(7, 100), ::testing::Values(0, 1)));

}  // namespace
}  // namespace mottest
