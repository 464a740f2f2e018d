// Picture records: the colour-format table, layouts, creation over the memory manager, checks and
// unified views.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/soc/ss_mpi_sys.h"
#include "plugins/common/imgproc/test/ImgTestUtil.h"
#include "plugins/common/os/zvivs_utils_mem.h"

using kvimgtest::OwnedPic;

namespace {

// The sum of one counter of the "global" memory pool's debug statistics.
uint32_t globalCount(uint32_t ZVIVS_SDK_Utils_MemStat::*counter) {
    uint32_t n = 0;
    ZVIVS_SDK_Utils_Mem_GetDebugStats(nullptr, &n);
    std::vector<ZVIVS_SDK_Utils_MemStat> v(n);
    ZVIVS_SDK_Utils_Mem_GetDebugStats(v.data(), &n);
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (v[i].name && std::string(v[i].name) == "global") count += v[i].*counter;
    return count;
}

uint32_t globalFreeCount() {
    return globalCount(&ZVIVS_SDK_Utils_MemStat::freeCnt);
}

uint32_t globalAllocCount() {
    return globalCount(&ZVIVS_SDK_Utils_MemStat::allocCnt);
}

uintptr_t addr(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

}  // namespace

TEST(Image_Table, planesChannelsAndUnknownIds) {
    struct Case {
        uint32_t cs;
        int planes, channels;
    } cases[] = {{0, 3, 3},  {1, 3, 3},  {2, 0, 0},   {3, 1, 1},    {7, 3, 3},
                 {8, 1, 3},  {12, 2, 3}, {14, 1, 4},  {15, 2, 3},   {16, 3, 3},
                 {17, 1, 3}, {18, 3, 3}, {20, 1, 2},  {21, 1, 4},   {22, 1, 4},
                 {23, 1, 4}, {19, 0, 0}, {24, -1, 0}, {189, -1, 0}, {190, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cs);
        zvivs_pic_t p{};
        p.image_info.color_space = c.cs;
        LogCapture log;
        EXPECT_EQ(Image_Plane(&p), c.planes);
        EXPECT_EQ(Image_Channel(&p), c.channels);
        EXPECT_EQ(log.has("is not in s_cs_base_info"), c.planes == -1);
    }
    const s_cs_base_info_t* row = nullptr;
    ASSERT_EQ(Image_GetBaseInfo(14, &row), 0);
    EXPECT_STREQ(row->name, "rgb32");
}

TEST(Image_Layout, sizesStridesAndOffsetsPerColourSpace) {
    struct Case {
        uint32_t cs;
        int w, h;
        int64_t size;
        int32_t stride, uv;
        int64_t off1, off2;
    } cases[] = {
        {0, 640, 480, 460800, 640, 320, 307200, 76800},
        {1, 640, 480, 614400, 640, 320, 307200, 153600},
        {3, 640, 480, 307200, 640, 640, 0, 0},
        {7, 64, 8, 1536, 64, 64, 512, 512},
        {8, 64, 8, 1536, 192, 0, 0, 0},
        {12, 64, 8, 768, 64, 64, 512, 0},
        {14, 64, 8, 2048, 256, 0, 0, 0},
        {20, 64, 8, 1024, 128, 0, 0, 0},
        {19, 64, 8, 768, 64, 32, 512, 128},
        // One pixel wide or one line high is still a picture with a size.
        {3, 1, 5, 5, 1, 1, 0, 0},
        {8, 4, 1, 12, 12, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cs);
        EXPECT_EQ(Image_CalSize(c.cs, c.w, c.h), c.size);
        int32_t stride, uv;
        int64_t off1, off2;
        EXPECT_EQ(Image_CalStride_Offset_align(c.cs, c.w, 1, c.h, 1, &stride, &uv, &off1, &off2),
                  0);
        EXPECT_EQ(stride, c.stride);
        EXPECT_EQ(uv, c.uv);
        EXPECT_EQ(off1, c.off1);
        EXPECT_EQ(off2, c.off2);
    }
    // Aligned layout: widths to 16, heights to 4.
    int32_t stride, uv;
    int64_t off1, off2;
    Image_CalStride_Offset_align(0, 100, 16, 50, 4, &stride, &uv, &off1, &off2);
    EXPECT_EQ(stride, 112);
    EXPECT_EQ(uv, 64);
    EXPECT_EQ(off1, 112 * 52);
    EXPECT_EQ(off2, 64 * 26);
    LogCapture log;
    EXPECT_EQ(Image_CalSize(2, 64, 8), 0);
    EXPECT_TRUE(log.has("Not support color space:2"));
    EXPECT_EQ(Image_CalStride_Offset_align(6, 64, 1, 8, 1, &stride, &uv, &off1, &off2), 0);
    EXPECT_EQ(stride + uv + off1 + off2, 0);
    zvivs_pic_t p{};
    p.image_info.color_space = 6;
    p.image_info.stride = 99;
    int32_t s[3] = {1, 2, 3};
    EXPECT_EQ(Image_Stride(&p, s), 0);
    EXPECT_EQ(s[0] + s[1] + s[2], 0);
    EXPECT_TRUE(log.has("error color_space[6]"));
    // Ids without a full row still have strides: 19 as i420, 180 one plane.
    struct Strides {
        uint32_t cs;
        int32_t s0, s1, s2;
    } strides[] = {{19, 99, 40, 40}, {180, 99, 0, 0}};
    for (const Strides& c : strides) {
        p.image_info.color_space = c.cs;
        p.image_info.uv_stride = 40;
        EXPECT_EQ(Image_Stride(&p, s), 0);
        EXPECT_EQ(s[0], c.s0) << c.cs;
        EXPECT_EQ(s[1], c.s1) << c.cs;
        EXPECT_EQ(s[2], c.s2) << c.cs;
    }
}

TEST(Image_Layout, setupReplacesEveryFieldOfAStaleRecord) {
    // A record reused for a new layout keeps nothing of the old picture: no start point, no
    // planes where no base is given, no ownership flag.
    zvivs_pic_t p;
    std::memset(&p, 0x5a, sizeof p);
    std::vector<uint8_t> mem(64 * 8 * 3 / 2);
    ASSERT_EQ(Image_Setup(&p, 64, 8, 12, mem.data(), 0), 0);
    zvivs_pic_t expect{};
    expect.image_info.width = 64;
    expect.image_info.height = 8;
    expect.image_info.stride = 64;
    expect.image_info.channel = 3;
    expect.image_info.color_space = 12;
    expect.image_info.uv_stride = 64;
    expect.buffer_addr1 = {mem.data(), mem.data() + 512, nullptr};
    EXPECT_EQ(std::memcmp(&p, &expect, sizeof p), 0);
    std::memset(&p, 0x5a, sizeof p);
    ASSERT_EQ(Image_Setup(&p, 64, 8, 3, nullptr, 0x4000), 0);
    EXPECT_EQ(p.buffer_addr1.addr1, nullptr);
    EXPECT_EQ(p.buffer_addr2.addr1, 0x4000u);
    EXPECT_EQ(p.buffer_addr2.addr2, 0u);
    EXPECT_EQ(p.image_info.start_x, 0);
    EXPECT_EQ(p.priv, nullptr);
    // A one-plane layout has no second or third plane, CPU or hardware.
    ASSERT_EQ(Image_Setup(&p, 64, 8, 3, mem.data(), 0x4000), 0);
    EXPECT_EQ(p.buffer_addr1.addr1, mem.data());
    EXPECT_EQ(p.buffer_addr1.addr2, nullptr);
    EXPECT_EQ(p.buffer_addr1.addr3, nullptr);
    EXPECT_EQ(p.buffer_addr2.addr2, 0u);
    // Hardware planes follow each other like the CPU ones.
    ASSERT_EQ(Image_Setup(&p, 64, 8, 0, nullptr, 0x4000), 0);
    EXPECT_EQ(p.buffer_addr2.addr2, 0x4000u + 512);
    EXPECT_EQ(p.buffer_addr2.addr3, 0x4000u + 512 + 128);
}

TEST(Image_Create, i420LayoutAndOwnMemory) {
    const uint32_t before = globalAllocCount();
    zvivs_pic_t p{};
    ASSERT_EQ(ZVIVS_ImageCreateEmpty(&p, 640, 480, 0, 0), 0);
    EXPECT_EQ(globalAllocCount(), before + 1);
    EXPECT_EQ(p.image_info.stride, 640);
    EXPECT_EQ(p.image_info.uv_stride, 320);
    EXPECT_EQ(p.image_info.channel, 3);
    EXPECT_EQ(addr(p.buffer_addr1.addr2), addr(p.buffer_addr1.addr1) + 307200);
    EXPECT_EQ(addr(p.buffer_addr1.addr3), addr(p.buffer_addr1.addr2) + 76800);
    EXPECT_EQ(addr(p.buffer_addr1.addr1) % 128, 0u);
    EXPECT_EQ(p.buffer_addr2.addr1, 0u);
    EXPECT_EQ(p.priv, nullptr);
    std::memset(p.buffer_addr1.addr1, 1, 460800);  // the whole picture is ours to write
    EXPECT_EQ(ZVIVS_ImageDestroy(&p), 0);
    EXPECT_EQ(p.buffer_addr1.addr1, nullptr);
    EXPECT_EQ(p.image_info.width, 0);
    EXPECT_EQ(ZVIVS_ImageDestroy(nullptr), 0);
}

TEST(Image_Create, mediaMemoryCarriesHardwareAddresses) {
    // Bit 16 of the memory type asks for cached media memory.
    for (int32_t type : {1, 0x10001}) {
        SCOPED_TRACE(type);
        zvivs_pic_t p{};
        ASSERT_EQ(ZVIVS_ImageCreateEmpty(&p, 64, 32, 12, type), 0);
        EXPECT_NE(p.buffer_addr2.addr1, 0u);
        EXPECT_EQ(p.buffer_addr2.addr2, p.buffer_addr2.addr1 + 64 * 32);
        ot_sys_virt_mem_info info{};
        ASSERT_EQ(ss_mpi_sys_get_virt_mem_info(p.buffer_addr1.addr1, &info), 0);
        EXPECT_EQ(info.phys_addr, p.buffer_addr2.addr1);
        EXPECT_EQ(info.is_cached, type == 0x10001 ? 1 : 0);
        EXPECT_EQ(ZVIVS_ImageDestroy(&p), 0);
    }
}

TEST(Image_Create, refusedSizesAndColourSpaces) {
    const uint32_t before = globalAllocCount();
    LogCapture log;
    zvivs_pic_t p{};
    EXPECT_EQ(ZVIVS_ImageCreateEmpty(&p, 641, 480, 12, 0), -1);
    EXPECT_TRUE(log.has("for nv21,nv12 color space, width and height must be even"));
    EXPECT_EQ(ZVIVS_ImageCreateEmpty(&p, 640, 481, 15, 0), -1);
    EXPECT_EQ(globalAllocCount(), before);
    for (uint32_t cs : {2u, 4u, 5u, 6u, 9u, 10u, 11u}) {
        log.clear();
        EXPECT_EQ(ZVIVS_ImageCreateEmpty(&p, 64, 64, cs, 0), -1) << cs;
        EXPECT_TRUE(log.has("create image error. image size is 0")) << cs;
    }
    EXPECT_EQ(ZVIVS_ImageCreateEmpty(&p, 0, 64, 3, 0), -1);
    EXPECT_EQ(ZVIVS_ImageCreateEmpty(nullptr, 64, 64, 3, 0), -1);
    // Only nv12 and nv21 are checked for odd sizes here.
    ASSERT_EQ(ZVIVS_ImageCreateEmpty(&p, 641, 480, 0, 0), 0);
    EXPECT_EQ(ZVIVS_ImageDestroy(&p), 0);
}

TEST(Image_Create, callerMemoryIsNeverReleased) {
    std::vector<uint8_t> planes(64 * 48, 9);
    zvivs_pic_t p{};
    p.buffer_addr1.addr1 = planes.data();
    ASSERT_EQ(ZVIVS_ImageCreateEmpty(&p, 64, 48, 3, -1), 0);
    ASSERT_NE(p.priv, nullptr);
    EXPECT_EQ(*p.priv, 1);
    EXPECT_EQ(p.buffer_addr1.addr1, planes.data());
    EXPECT_EQ(ZVIVS_ImageDestroy(&p), 0);
    EXPECT_EQ(p.priv, nullptr);
    EXPECT_EQ(p.buffer_addr1.addr1, planes.data()) << "the record keeps the caller's planes";
    // A second destroy finds no flag: the memory manager refuses memory it never handed out.
    LogCapture log;
    EXPECT_NE(ZVIVS_ImageDestroy(&p), 0);
    EXPECT_EQ(planes[0], 9);
    EXPECT_EQ(p.buffer_addr1.addr1, nullptr);
}

TEST(Image_Create, callerMemoryKeepsItsHardwareAddress) {
    std::vector<uint8_t> planes(64 * 48 * 3 / 2);
    zvivs_pic_t p{};
    p.buffer_addr1.addr1 = planes.data();
    p.buffer_addr2.addr1 = 0x8000;
    ASSERT_EQ(ZVIVS_ImageCreateEmpty(&p, 64, 48, 12, -1), 0);
    EXPECT_EQ(p.buffer_addr2.addr1, 0x8000u);
    EXPECT_EQ(p.buffer_addr2.addr2, 0x8000u + 64 * 48);
    EXPECT_EQ(p.buffer_addr1.addr2, planes.data() + 64 * 48);
    EXPECT_EQ(ZVIVS_ImageDestroy(&p), 0);
    EXPECT_EQ(p.priv, nullptr);
}

TEST(Image_Create, aClearedOwnershipFlagHandsTheMemoryBack) {
    // A flag of 0 says the record owns its planes after all: they go back to the manager and
    // the record is cleared, not merely the flag freed.
    zvivs_pic_t p{};
    ASSERT_EQ(ZVIVS_ImageCreateEmpty(&p, 64, 48, 3, 0), 0);
    const uint32_t freed = globalFreeCount();
    int32_t* flag = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
    ASSERT_NE(flag, nullptr);
    *flag = 0;
    p.priv = flag;
    EXPECT_EQ(ZVIVS_ImageDestroy(&p), 0);
    EXPECT_EQ(globalFreeCount(), freed + 1);
    EXPECT_EQ(p.buffer_addr1.addr1, nullptr);
    EXPECT_EQ(p.image_info.width, 0);
    EXPECT_EQ(p.priv, nullptr);
    std::free(flag);
}

TEST(Image_Unified, regionsMovePlanesAndRoundYuvToEven) {
    OwnedPic nv12(32, 32, 12);
    zvivs_rect_tag r{{3, 5}, {11, 13}};  // 9 x 9 at (3, 5)
    zvivs_pic_t u;
    ASSERT_EQ(convert_to_unified_image(&nv12.pic, &r, &u), 0);
    EXPECT_EQ(u.image_info.width, 8);
    EXPECT_EQ(u.image_info.height, 8);
    EXPECT_EQ(u.image_info.start_x, 0);
    EXPECT_EQ(addr(u.buffer_addr1.addr1), addr(nv12.plane(0)) + 2 + 4 * 32);
    EXPECT_EQ(addr(u.buffer_addr1.addr2), addr(nv12.plane(1)) + 2 + 2 * 32);
    EXPECT_EQ(u.buffer_addr1.addr3, nullptr);
    EXPECT_EQ(u.buffer_addr2.addr1, 0u) << "no hardware planes, no hardware view";

    // i422 rounds only across: x and width, not y and height.
    OwnedPic i422(32, 32, 1);
    ASSERT_EQ(convert_to_unified_image(&i422.pic, &r, &u), 0);
    EXPECT_EQ(u.image_info.width, 8);
    EXPECT_EQ(u.image_info.height, 9);
    EXPECT_EQ(addr(u.buffer_addr1.addr1), addr(i422.plane(0)) + 2 + 5 * 32);
    EXPECT_EQ(addr(u.buffer_addr1.addr2), addr(i422.plane(1)) + 1 + 5 * 16);

    // Without a rectangle the picture's own start point counts; rgb24 is not rounded.
    OwnedPic rgb(16, 16, 8);
    rgb.pic.image_info.start_x = 3;
    rgb.pic.image_info.start_y = 1;
    rgb.pic.image_info.width = 5;
    ASSERT_EQ(convert_to_unified_image(&rgb.pic, nullptr, &u), 0);
    EXPECT_EQ(u.image_info.width, 5);
    EXPECT_EQ(addr(u.buffer_addr1.addr1), addr(rgb.plane(0)) + 9 + 48);
    // yuyv pixels: the U and V bytes of the pair.
    OwnedPic yuyv(8, 2, 20);
    void* a[3];
    ASSERT_EQ(Image_GetPlaneAddr(&yuyv.pic, 3, 1, a), 0);
    EXPECT_EQ(addr(a[0]), addr(yuyv.plane(0)) + 6 + 16);
    EXPECT_EQ(addr(a[1]), addr(a[0]) - 1);
    EXPECT_EQ(addr(a[2]), addr(a[0]) + 1);
    EXPECT_EQ(Image_GetPlaneAddr(&yuyv.pic, -1, 0, a), -1);
    EXPECT_EQ(Image_GetPlaneAddr(&yuyv.pic, 0, -1, a), -1);
    uintptr_t hw[3];
    EXPECT_EQ(Image_GetPlaneAddr_HW(&yuyv.pic, -1, 0, hw), -1);
    EXPECT_EQ(Image_GetPlaneAddr_HW(&yuyv.pic, 0, -1, hw), -1);
    EXPECT_EQ(convert_to_unified_image(nullptr, nullptr, &u), -1);
}

// The plane addresses of pixel (5, 3) in each plane layout, from the picture's own strides.
TEST(Image_Planes, addressesOfOnePixelInEveryLayout) {
    struct Case {
        uint32_t cs;
        int64_t off[3][2];  // per plane: bytes per x, then the row used (a y of 3 or of 3 / 2)
    } cases[] = {
        {0, {{5, 3}, {2, 1}, {2, 1}}},     // i420: chroma of the 2 x 2 block
        {1, {{5, 3}, {2, 3}, {2, 3}}},     // i422: chroma of the pair, every row
        {7, {{5, 3}, {5, 3}, {5, 3}}},     // i444
        {12, {{5, 3}, {4, 1}, {-1, 0}}},   // nv12: the pair's first byte; no third plane
        {16, {{5, 3}, {5, 3}, {5, 3}}},    // rgb24p
        {8, {{15, 3}, {15, 3}, {15, 3}}},  // rgb24: every address is the pixel's
    };
    for (const Case& c : cases) {
        OwnedPic pic(16, 8, c.cs);
        int32_t st[3] = {};
        ASSERT_EQ(Image_Stride(&pic.pic, st), 0) << c.cs;
        void* a[3];
        ASSERT_EQ(Image_GetPlaneAddr(&pic.pic, 5, 3, a), 0) << c.cs;
        for (int k = 0; k < 3; ++k) {
            if (c.off[k][0] < 0) {
                EXPECT_EQ(a[k], nullptr) << c.cs << " plane " << k;
                continue;
            }
            const int plane = (c.cs == 8) ? 0 : k;
            const int32_t stride = (c.cs == 8) ? st[0] : st[k];
            EXPECT_EQ(addr(a[k]), addr(pic.plane(plane)) + c.off[k][0] + c.off[k][1] * stride)
                << c.cs << " plane " << k;
        }
    }
}

// A view shares its source's ownership flag and moves the hardware planes like the CPU ones;
// nv21 rounds to even like nv12.
TEST(Image_Unified, hardwarePlanesAndTheFlagTravelWithTheView) {
    std::vector<uint8_t> mem(32 * 32 * 3 / 2);
    int32_t flag = 1;
    for (uint32_t cs : {12u, 15u}) {
        SCOPED_TRACE(cs);
        zvivs_pic_t p;
        ASSERT_EQ(Image_Setup(&p, 32, 32, cs, mem.data(), 0x10000), 0);
        p.priv = &flag;
        zvivs_rect_tag r{{3, 5}, {10, 12}};
        zvivs_pic_t u;
        ASSERT_EQ(convert_to_unified_image(&p, &r, &u), 0);
        EXPECT_EQ(u.image_info.width, 8);
        EXPECT_EQ(u.image_info.height, 8);
        EXPECT_EQ(addr(u.buffer_addr1.addr1), addr(mem.data()) + 2 + 4 * 32);
        EXPECT_EQ(u.buffer_addr2.addr1, 0x10000u + 2 + 4 * 32);
        EXPECT_EQ(u.buffer_addr2.addr2, 0x10000u + 32 * 32 + 2 + 2 * 32);
        EXPECT_EQ(u.buffer_addr2.addr3, 0u);
        EXPECT_EQ(u.priv, &flag);
        // The first pixel is a pixel like any other, on both kinds of address.
        uintptr_t hw[3];
        ASSERT_EQ(Image_GetPlaneAddr_HW(&p, 0, 0, hw), 0);
        EXPECT_EQ(hw[0], 0x10000u);
        EXPECT_EQ(hw[1], 0x10000u + 32 * 32);
        void* a[3];
        ASSERT_EQ(Image_GetPlaneAddr(&p, 0, 0, a), 0);
        EXPECT_EQ(a[0], mem.data());
    }
}

// Addresses cover a picture when every plane of its format has one; a format without planes
// needs none.
TEST(Image_Planes, addressesCoverThePlanesOfTheFormat) {
    uint8_t b[3];
    struct Case {
        uint32_t cs;
        int given;  // the first `given` addresses are set
        int expect;
    } cases[] = {{3, 0, 0}, {3, 1, 1}, {12, 1, 0}, {12, 2, 1}, {0, 2, 0},
                 {0, 3, 1}, {2, 0, 1}, {24, 0, 1}, {8, 1, 1},  {16, 2, 0}};
    for (const Case& c : cases) {
        zvivs_pic_t p{};
        p.image_info.color_space = c.cs;
        void* const addrs[3] = {c.given > 0 ? &b[0] : nullptr, c.given > 1 ? &b[1] : nullptr,
                                c.given > 2 ? &b[2] : nullptr};
        LogCapture log;
        EXPECT_EQ(Image_CheckBuffer(&p, addrs), c.expect) << c.cs << " " << c.given;
    }
}

// The memory manager takes 32-bit sizes: an empty or larger request is refused before it.
TEST(Image_Create, bufferSizesOutsideTheManagersRangeAreRefused) {
    const uint32_t before = globalAllocCount();
    LogCapture log;
    for (int64_t size : {int64_t{0}, int64_t{-4}, int64_t{INT32_MAX} + 1}) {
        void* cpu = nullptr;
        uintptr_t hw = 0;
        EXPECT_NE(Image_MallocBuffer(&cpu, &hw, size, 0), 0) << size;
        EXPECT_EQ(cpu, nullptr) << size;
    }
    EXPECT_EQ(globalAllocCount(), before);
    EXPECT_TRUE(log.has("alloc mem failed"));
}

TEST(Image_Unified, formatsWithoutPlaneRoutineGiveNoPlanes) {
    // A row without a plane routine (2) and an id without a row (24): no view, and the reason
    // logged as the plane lookups log it.
    struct Case {
        uint32_t cs;
        bool noRow;
    } cases[] = {{2, false}, {24, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cs);
        std::vector<uint8_t> mem(256, 1);
        zvivs_pic_t p{};
        p.image_info = {8, 8, 16, 0, c.cs, 16, 0, 0, 0, 0, 0};
        p.buffer_addr1 = {mem.data(), mem.data() + 128, mem.data() + 192};
        p.buffer_addr2 = {0x1000, 0x2000, 0x3000};
        LogCapture log;
        zvivs_pic_t u;
        ASSERT_EQ(convert_to_unified_image(&p, nullptr, &u), 0);
        EXPECT_EQ(u.buffer_addr1.addr1, nullptr);
        EXPECT_EQ(u.buffer_addr1.addr2, nullptr);
        EXPECT_EQ(u.buffer_addr1.addr3, nullptr);
        EXPECT_EQ(u.buffer_addr2.addr1 | u.buffer_addr2.addr2 | u.buffer_addr2.addr3, 0u);
        EXPECT_EQ(u.image_info.width, 8);
        EXPECT_TRUE(log.has("not support color space:" + std::to_string(c.cs)));
        EXPECT_EQ(log.has("is not in s_cs_base_info"), c.noRow);
    }
}

TEST(Image_ValidCheck, failuresInOrder) {
    struct Case {
        const char* what;
        int expect;
        const char* text;
        void (*spoil)(zvivs_pic_t& s, zvivs_pic_t& d);
    } cases[] = {
        {"fine", 0, "", [](zvivs_pic_t&, zvivs_pic_t&) {}},
        {"colour", -3, "not support color. src_color:190",
         [](zvivs_pic_t& s, zvivs_pic_t&) { s.image_info.color_space = 190; }},
        {"size", -4, "invalid size", [](zvivs_pic_t&, zvivs_pic_t& d) { d.image_info.height = 0; }},
        {"odd src", -4, "width/height must be even. src",
         [](zvivs_pic_t& s, zvivs_pic_t&) { s.image_info.width = 7; }},
        {"odd dst", -4, "width/height must be even. dst",
         [](zvivs_pic_t&, zvivs_pic_t& d) { d.image_info.height = 5; }},
        {"odd nv21 height", -4, "width/height must be even. src",
         [](zvivs_pic_t& s, zvivs_pic_t&) {
             s.image_info.color_space = 15;
             s.image_info.height = 7;
         }},
        {"odd i422 width", -4, "width/height must be even. src",
         [](zvivs_pic_t& s, zvivs_pic_t&) {
             s.image_info.color_space = 1;
             s.image_info.width = 7;
         }},
        {"odd width of colour space 2", -4, "width/height must be even. src",
         [](zvivs_pic_t& s, zvivs_pic_t&) {
             s.image_info.color_space = 2;
             s.image_info.stride = 16;
             s.image_info.width = 7;
         }},
        {"odd i422 height", 0, "",
         [](zvivs_pic_t& s, zvivs_pic_t&) {
             s.image_info.color_space = 1;
             s.image_info.height = 7;
         }},
        {"start", -5, "invalid start point",
         [](zvivs_pic_t& s, zvivs_pic_t&) { s.image_info.start_y = -2; }},
        {"stride", -5, "invalid stride",
         [](zvivs_pic_t&, zvivs_pic_t& d) { d.image_info.start_x = 2; }},
        {"stride one byte short of the start and width", -5, "invalid stride",
         [](zvivs_pic_t& s, zvivs_pic_t&) {
             s.image_info.start_x = 2;
             s.image_info.stride = 9;
         }},
        {"stride just covering the start and width", 0, "",
         [](zvivs_pic_t& s, zvivs_pic_t&) {
             s.image_info.start_x = 2;
             s.image_info.stride = 10;
         }},
        {"packed stride of three bytes a pixel", 0, "",
         [](zvivs_pic_t& s, zvivs_pic_t& d) {
             s.image_info.color_space = d.image_info.color_space = 8;
             s.image_info.stride = d.image_info.stride = 24;
         }},
        {"packed stride", -5, "invalid stride",
         [](zvivs_pic_t& s, zvivs_pic_t& d) {
             s.image_info.color_space = d.image_info.color_space = 8;
             s.image_info.stride = d.image_info.stride = 8;  // pixels, not bytes
         }},
        {"uv stride", -5, "invalid uv_stride",
         [](zvivs_pic_t& s, zvivs_pic_t&) { s.image_info.uv_stride = 3; }},
        {"uv stride of colour space 19", -5, "invalid uv_stride",
         [](zvivs_pic_t&, zvivs_pic_t& d) {
             d.image_info.color_space = 19;
             d.image_info.uv_stride = 3;
         }},
        {"src planes", -2, "invalid src buffer",
         [](zvivs_pic_t& s, zvivs_pic_t&) { s.buffer_addr1.addr3 = nullptr; }},
        {"dst planes", -2, "invalid dst buffer",
         [](zvivs_pic_t&, zvivs_pic_t& d) { d.buffer_addr1.addr1 = nullptr; }},
        {"format without planes needs no addresses", 0, "",
         [](zvivs_pic_t& s, zvivs_pic_t&) {
             s.image_info.color_space = 2;
             s.image_info.stride = 16;
             s.buffer_addr1 = {nullptr, nullptr, nullptr};
         }},
        {"hardware planes only", 0, "",
         [](zvivs_pic_t&, zvivs_pic_t& d) {
             d.buffer_addr2 = {addr(d.buffer_addr1.addr1), addr(d.buffer_addr1.addr2),
                               addr(d.buffer_addr1.addr3)};
             d.buffer_addr1 = {nullptr, nullptr, nullptr};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnedPic s(8, 8, 0), d(8, 8, 0);
        c.spoil(s.pic, d.pic);
        LogCapture log;
        EXPECT_EQ(image_valid_check(&s.pic, &d.pic), c.expect);
        EXPECT_TRUE(log.has(c.text));
    }
    OwnedPic s(8, 8, 0);
    EXPECT_EQ(image_valid_check(&s.pic, nullptr), -2);
}
