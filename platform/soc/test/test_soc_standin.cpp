// The media-memory, buffer-pool, IVE and VGS stand-ins, driven directly.
#include "platform/soc/ss_mpi_ive.h"
#include "platform/soc/ss_mpi_sys.h"
#include "platform/soc/ss_mpi_vgs.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstring>

namespace {

// Holds one cached media-memory block for the length of a scope. A failed allocation is recorded
// by EXPECT and does not stop the test. The destructor frees the pair it holds, so the helpers
// below take a Block by reference: a copy would free the same addresses a second time.
struct Block {
    uint64_t pa = 0;
    void* va = nullptr;
    explicit Block(uint32_t size, const char* name = "test") {
        EXPECT_EQ(0, ss_mpi_sys_mmz_alloc_cached(&pa, &va, name, nullptr, size));
    }
    ~Block() { ss_mpi_sys_mmz_free(pa, va); }
    uint8_t* bytes() { return static_cast<uint8_t*>(va); }
};

TEST(SocStandin_Memory, allocLookupMapAndFree) {
    // Later counts are compared with this baseline, so blocks held elsewhere in the process do not
    // matter.
    uint32_t before = kv_soc_live_blocks();
    uint64_t pa = 0;
    void* va = nullptr;
    ASSERT_EQ(0, ss_mpi_sys_mmz_alloc(&pa, &va, "blk", nullptr, 1000));
    EXPECT_EQ(before + 1, kv_soc_live_blocks());
    // Offset 999 is the last byte of the 1000-byte block: the lookup must accept interior
    // addresses, not just the start.
    EXPECT_STREQ("blk", kv_soc_block_name(pa + 999));

    ot_sys_virt_mem_info info{};
    // Translation keeps the offset into the block, and the uncached allocation call must be
    // reported as such.
    ASSERT_EQ(0, ss_mpi_sys_get_virt_mem_info(static_cast<uint8_t*>(va) + 6, &info));
    EXPECT_EQ(pa + 6, info.phys_addr);
    EXPECT_EQ(0, info.is_cached);
    int outside = 0;
    EXPECT_NE(0, ss_mpi_sys_get_virt_mem_info(&outside, &info));

    // 16 + 100 = 116 stays inside the 1000 bytes, while the second request would end at 1016.
    void* m = ss_mpi_sys_mmap(pa + 16, 100);
    EXPECT_EQ(static_cast<uint8_t*>(va) + 16, m);
    EXPECT_EQ(nullptr, ss_mpi_sys_mmap(pa + 16, 1000));  // runs past the block
    EXPECT_EQ(0, ss_mpi_sys_munmap(m, 100));
    EXPECT_NE(0, ss_mpi_sys_munmap(m, 100));  // no longer mapped

    // The whole block is the longest range accepted; one byte more, or a length of zero, is
    // refused.
    EXPECT_EQ(0, ss_mpi_sys_flush_cache(pa, va, 1000));
    EXPECT_NE(0, ss_mpi_sys_flush_cache(pa, va, 1001));
    EXPECT_NE(0, ss_mpi_sys_flush_cache(pa + 1, va, 10));  // addresses not paired
    EXPECT_NE(0, ss_mpi_sys_flush_cache(pa, va, 0));

    // Freeing takes the exact start address. The refused call must leave the block live, or the
    // next free would fail.
    EXPECT_NE(0, ss_mpi_sys_mmz_free(pa + 1, va));
    EXPECT_EQ(0, ss_mpi_sys_mmz_free(pa, va));
    EXPECT_NE(0, ss_mpi_sys_mmz_free(pa, va));
    EXPECT_EQ(before, kv_soc_live_blocks());
    EXPECT_NE(0, ss_mpi_sys_mmz_alloc(&pa, &va, "zero", nullptr, 0));

    // The injected failure is used up by one allocation, so the identical second request succeeds.
    kv_soc_fail_next_allocs(1);
    EXPECT_NE(0, ss_mpi_sys_mmz_alloc(&pa, &va, "x", nullptr, 16));
    ASSERT_EQ(0, ss_mpi_sys_mmz_alloc(&pa, &va, "x", nullptr, 16));
    ss_mpi_sys_mmz_free(pa, va);

    ot_mpp_version v{};
    EXPECT_EQ(0, ss_mpi_sys_get_version(&v));
    EXPECT_NE(0u, std::strlen(v.version));
}

TEST(SocStandin_Memory, poolBlocksKnowTheirPool) {
    ot_vb_pool pool = ss_mpi_vb_create_pool(4096, 2);
    ASSERT_NE(OT_VB_INVALID_POOL_ID, pool);
    ot_vb_blk blk = ss_mpi_vb_get_blk(pool, 4096, nullptr);
    ASSERT_NE(OT_VB_INVALID_HANDLE, blk);
    uint64_t pa = ss_mpi_vb_handle_to_phys_addr(blk);
    // An address inside the block resolves to the same handle as its start.
    EXPECT_EQ(blk, ss_mpi_vb_phys_addr_to_handle(pa + 100));
    EXPECT_EQ(pool, ss_mpi_vb_handle_to_pool_id(blk));
    // Valid media memory that came from no pool has no block handle.
    Block plain(64);
    EXPECT_EQ(OT_VB_INVALID_HANDLE, ss_mpi_vb_phys_addr_to_handle(plain.pa));
    EXPECT_EQ(0, ss_mpi_vb_release_blk(blk));
    EXPECT_EQ(0, ss_mpi_vb_destroy_pool(pool));
    // Once its pool is destroyed, the old handle no longer resolves.
    EXPECT_EQ(OT_VB_INVALID_POOL_ID, ss_mpi_vb_handle_to_pool_id(blk));
}

// Describes b as a single-plane 8-bit image. Nothing is checked against the block's size, so the
// caller must allocate enough and may pass deliberately illegal geometry.
ot_svp_img u8Image(Block& b, uint32_t w, uint32_t h, uint32_t stride) {
    ot_svp_img img{};
    img.phys_addr[0] = b.pa;
    img.virt_addr[0] = reinterpret_cast<uintptr_t>(b.va);
    img.stride[0] = stride;
    img.width = w;
    img.height = h;
    img.type = OT_SVP_IMG_TYPE_U8C1;
    return img;
}

TEST(SocStandin_Ive, refusesWhatTheChipRefuses) {
    // 2,200,000 bytes hold even the 1920x1080 case (2,073,600), so the refusals below come from
    // geometry and not from short memory.
    Block a(2000 * 1100), b(2000 * 1100), d(2000 * 1100);
    ot_ive_handle h = -1;
    struct Case {
        uint32_t w, h, stride;
        int32_t expected;
    } cases[] = {
        {64, 64, 64, 0},
        {1920, 1080, 1920, 0},
        {64, 64, 72, OT_ERR_IVE_ILLEGAL_PARAM},      // stride not a multiple of 16
        {64, 64, 48, OT_ERR_IVE_ILLEGAL_PARAM},      // stride below the width
        {1936, 64, 1936, OT_ERR_IVE_ILLEGAL_PARAM},  // wider than the engine takes
        {64, 1082, 64, OT_ERR_IVE_ILLEGAL_PARAM},    // taller than the engine takes
        {48, 64, 64, OT_ERR_IVE_ILLEGAL_PARAM},      // narrower than the operator takes
    };
    for (const auto& c : cases) {
        ot_svp_img x = u8Image(a, c.w, c.h, c.stride), y = u8Image(b, c.w, c.h, c.stride),
                   z = u8Image(d, c.w, c.h, c.stride);
        EXPECT_EQ(c.expected, ss_mpi_ive_and(&h, &x, &y, &z, 1))
            << c.w << "x" << c.h << " s" << c.stride;
    }
    ot_svp_img x = u8Image(a, 64, 64, 64), y = u8Image(b, 64, 64, 64), z = u8Image(d, 64, 64, 64);
    // Only the physical address changes; the virtual one still points into b.
    y.phys_addr[0] = 0x10;  // not media memory
    EXPECT_EQ(OT_ERR_IVE_ILLEGAL_PARAM, ss_mpi_ive_or(&h, &x, &y, &z, 1));
    int32_t done = 0;
    EXPECT_EQ(0, ss_mpi_ive_query(h, &done, 1));
    EXPECT_EQ(1, done);

    // 64 x 4 = 256 bytes, matching the fill below; byte 255 is the last one copied.
    ot_svp_data s{a.pa, 0, 64, 64, 4}, t{b.pa, 0, 64, 64, 4};
    ot_ive_dma_ctrl dc{};
    std::memset(a.va, 7, 256);
    EXPECT_EQ(0, ss_mpi_ive_dma(&h, &s, &t, &dc, 1));
    EXPECT_EQ(7, b.bytes()[255]);
    s.width = t.width = 16;  // narrower than a DMA slice
    EXPECT_EQ(OT_ERR_IVE_ILLEGAL_PARAM, ss_mpi_ive_dma(&h, &s, &t, &dc, 1));
}

TEST(SocStandin_Ive, gmm2RefusesSmallModelMemory) {
    // The factor image has two-byte elements, hence its doubled block. The model gets 1000 bytes
    // for 64 x 64 = 4096 pixels, less than one byte per pixel even before three models are
    // counted.
    Block src(64 * 64), fac(64 * 64 * 2), fg(64 * 64), bg(64 * 64), mm(64 * 64), model(1000);
    ot_svp_img s = u8Image(src, 64, 64, 64), f = u8Image(fac, 64, 64, 64),
               o = u8Image(fg, 64, 64, 64), b = u8Image(bg, 64, 64, 64),
               m = u8Image(mm, 64, 64, 64);
    f.type = OT_SVP_IMG_TYPE_U16C1;
    ot_svp_mem_info mem{model.pa, 0, 1000};
    ot_ive_gmm2_ctrl c{};
    c.model_num = 3;
    ot_ive_handle h;
    EXPECT_EQ(OT_ERR_IVE_ILLEGAL_PARAM, ss_mpi_ive_gmm2(&h, &s, &f, &o, &b, &m, &mem, &c, 1));
}

// A null c yields a luma-only frame with no second plane address. Both planes share one stride
// because a half-width row of two-byte chroma pairs is as long as a luma row.
ot_video_frame frame(Block& y, Block* c, uint32_t w, uint32_t h, uint32_t stride) {
    ot_video_frame f{};
    f.width = w;
    f.height = h;
    f.field = OT_VIDEO_FIELD_FRAME;
    f.pixel_format = c ? OT_PIXEL_FORMAT_YVU_SEMIPLANAR_420 : OT_PIXEL_FORMAT_YUV_400;
    f.stride[0] = f.stride[1] = stride;
    f.phys_addr[0] = y.pa;
    f.phys_addr[1] = c ? c->pa : 0;
    return f;
}

TEST(SocStandin_Vgs, jobScalesBilinearAndCancelTouchesNothing) {
    Block sy(128 * 96), sc(128 * 48), dy(64 * 48), dc(64 * 24);
    // These matrices are views of the blocks, so the random fill writes straight into the source
    // frame.
    cv::Mat luma(96, 128, CV_8UC1, sy.va), chroma(48, 64, CV_8UC2, sc.va);
    cv::randu(luma, 0, 255);
    cv::randu(chroma, 0, 255);
    ot_vgs_task_attr task{};
    task.img_in.video_frame = frame(sy, &sc, 128, 96, 128);
    task.img_out.video_frame = frame(dy, &dc, 64, 48, 64);

    ot_vgs_handle job;
    ASSERT_EQ(0, ss_mpi_vgs_begin_job(&job));
    ASSERT_EQ(0, ss_mpi_vgs_add_scale_task(job, &task, 0));
    // Relies on a new block reading as zero; the bytes are unsigned, so a zero sum means both are
    // zero.
    EXPECT_EQ(0, dy.bytes()[0] + dy.bytes()[1]);  // nothing moves before the job ends
    ASSERT_EQ(0, ss_mpi_vgs_end_job(job));
    cv::Mat ey, ec;
    cv::resize(luma, ey, cv::Size(64, 48), 0, 0, cv::INTER_LINEAR);
    cv::resize(chroma, ec, cv::Size(32, 24), 0, 0, cv::INTER_LINEAR);
    // A zero infinity norm means that no byte differs from OpenCV's bilinear result. Chroma is
    // compared as two-channel pixels, so its components are scaled separately.
    EXPECT_EQ(0, cv::norm(ey, cv::Mat(48, 64, CV_8UC1, dy.va), cv::NORM_INF));
    EXPECT_EQ(0, cv::norm(ec, cv::Mat(24, 32, CV_8UC2, dc.va), cv::NORM_INF));

    // Clears the first job's output, which would otherwise be mistaken for work done by the
    // cancelled job.
    std::memset(dy.va, 0, 64 * 48);
    ASSERT_EQ(0, ss_mpi_vgs_begin_job(&job));
    ASSERT_EQ(0, ss_mpi_vgs_add_scale_task(job, &task, 0));
    EXPECT_EQ(0, ss_mpi_vgs_cancel_job(job));
    // Cancelling finishes the handle, so it can no longer be ended.
    EXPECT_NE(0, ss_mpi_vgs_end_job(job));
    EXPECT_EQ(0, cv::countNonZero(cv::Mat(48, 64, CV_8UC1, dy.va)));

    ASSERT_EQ(0, ss_mpi_vgs_begin_job(&job));
    task.img_out.video_frame.stride[0] = 72;  // not a multiple of 16
    EXPECT_EQ(OT_ERR_VGS_ILLEGAL_PARAM, ss_mpi_vgs_add_scale_task(job, &task, 0));
    // The refused task leaves the job open, so it is cancelled here.
    ss_mpi_vgs_cancel_job(job);
}

}  // namespace
