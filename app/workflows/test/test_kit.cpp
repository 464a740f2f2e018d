// The stand-in plug-in kit at its handle: results handed into the caller's array.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "shared/vds/zvivs_vds_api.h"

namespace {

// Loads the plug-in library at run time, looks up its four entry points and runs one handle from
// init to uninit. Three pictures go in, and their results are collected in batches through the
// caller's array and then released. The plug-in's callbacks bump the shared atomic counters, which
// the test polls, so the callbacks may run on another thread. Results are fetched only after three
// done calls, and the handle is destroyed only after the releases are counted.
struct Counts {
    std::atomic<int> done{0}, released{0};
};

int32_t onDone(void* user) {
    static_cast<Counts*>(user)->done++;
    return 0;
}
// Adds count rather than one, so a single call that hands back several pictures is counted in
// full.
int32_t onRelease(void* user, zvivs_pic_v2_t**, int32_t count) {
    static_cast<Counts*>(user)->released += count;
    return 0;
}

// Gives up after ten seconds. A value above want also passes, so an exact total needs its own
// check.
bool waitFor(const std::atomic<int>& v, int want) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (v.load() < want && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return v.load() >= want;
}

TEST(Kit_Handle, getResultsV2FillsTheCallersArrayAndSaysWhenNothingIsLeft) {
    void* lib = ::dlopen(WKFL_TEST_IVS_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    auto init = reinterpret_cast<ZVIVS_VDS_InitFn>(::dlsym(lib, "ZVIVS_VDS_Init"));
    auto getCap = reinterpret_cast<ZVIVS_VDS_GetCapFn>(::dlsym(lib, "ZVIVS_VDS_GetCap"));
    auto create =
        reinterpret_cast<ZVIVS_VDS_CreateHandleFn>(::dlsym(lib, "ZVIVS_VDS_CreateHandle"));
    auto unInit = reinterpret_cast<ZVIVS_VDS_UnInitFn>(::dlsym(lib, "ZVIVS_VDS_UnInit"));
    ASSERT_TRUE(init && getCap && create && unInit);
    ASSERT_EQ(init(), 0);
    zvivs_caps_t caps{};
    ASSERT_EQ(getCap(&caps), 0);
    EXPECT_EQ(caps.byte_size, sizeof caps);
    ivs_handle_t* h = nullptr;
    ASSERT_EQ(create(&h, &caps), 0);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->GetResultsV2, nullptr);

    Counts counts;
    zvivs_cb_info_t done{reinterpret_cast<void*>(&onDone), &counts};
    zvivs_cb_info_t release{reinterpret_cast<void*>(&onRelease), &counts};
    ASSERT_EQ(h->RegProcessDoneCallBack(h, &done), 0);
    ASSERT_EQ(h->RegReleaseImageCallBack(h, &release), 0);

    // NV12 takes 64 * 64 = 4096 luma bytes plus half as many for chroma, 6144 in all; the three
    // pictures share this buffer.
    std::vector<uint8_t> pixels(64 * 64 * 3 / 2, 0);
    zvivs_pic_v2_t pics[3] = {};
    for (int i = 0; i < 3; ++i) {
        zvivs_pic_v2_t& p = pics[i];
        p.width = p.height = p.stride = p.uv_stride = 64;
        p.color_space = ZVIVS_COLORSPACE_NV12;
        p.fps = 2500;
        p.buffer_addr1.addr1 = pixels.data();
        p.buffer_addr1.addr2 = pixels.data() + 64 * 64;
        p.byte_size = sizeof p;
        p.index = static_cast<uint32_t>(i + 1);
        zvivs_pic_v2_t* list[1] = {&p};
        ASSERT_EQ(h->ProcessImageMulti(h, 1, list, nullptr), 0);
    }
    ASSERT_TRUE(waitFor(counts.done, 3));

    zvivs_vds_result_t* first[2] = {};
    // nums goes in as the array's capacity and comes back as the number filled; end starts at -1
    // so that the 0 expected below must have been written by the call.
    int32_t nums = 2, end = -1;
    ASSERT_EQ(h->GetResultsV2(h, &nums, first, &end), 0);
    EXPECT_EQ(nums, 2);
    EXPECT_EQ(end, 0);  // one more is waiting
    zvivs_vds_result_t* second[2] = {};
    int32_t nums2 = 2;
    ASSERT_EQ(h->GetResultsV2(h, &nums2, second, &end), 0);
    EXPECT_EQ(nums2, 1);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(second[1], nullptr);  // the caller's array is filled no further
    for (zvivs_vds_result_t* r : {first[0], first[1], second[0]}) {
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->byte_size, sizeof *r);
        ASSERT_NE(r->image, nullptr);
    }
    EXPECT_EQ(first[0]->image->index, 1u);
    EXPECT_EQ(second[0]->image->index, 3u);
    // Nothing left, and a wrong argument is refused.
    int32_t none = 2;
    // second still holds the third result, which is released further down, so this empty fetch
    // must leave its first slot alone.
    ASSERT_EQ(h->GetResultsV2(h, &none, second, &end), 0);
    EXPECT_EQ(none, 0);
    EXPECT_EQ(end, 1);
    int32_t zero = 0;
    EXPECT_EQ(h->GetResultsV2(h, &zero, second, &end), -2);

    ASSERT_EQ(h->ReleaseResults(h, nums, first), 0);
    ASSERT_EQ(h->ReleaseResults(h, nums2, second), 0);
    EXPECT_TRUE(waitFor(counts.released, 3));
    ASSERT_EQ(h->common.Destroy(&h->common), 0);
    EXPECT_EQ(counts.released.load(), 3);  // each picture handed back once
    EXPECT_EQ(unInit(), 0);
    ::dlclose(lib);
}

}  // namespace
