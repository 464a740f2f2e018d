// The workflows' common helpers, pools, protocol conversions and the object manager.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/dsp/com_objmag.h"
#include "app/dsp/ivf.h"
#include "app/dsp/test/DspTestSupport.h"
#include "app/dsp/utils_conv.h"
#include "app/dsp/utils_pool.h"
#include "app/dsp/wkfl_comm.h"

namespace dsptest {
namespace {

struct Poly {
    uint32_t n;
    WKFL_POINT p[8];
};

TEST(Wkfl_Comm, pointInRegionSegmentsAndAngles) {
    Poly square{4, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}};
    auto* sq = reinterpret_cast<const WKFL_POLYGON*>(&square);
    struct Case {
        WKFL_POINT pt;
        int in;
    } cases[] = {{{50, 50}, 1},  {{150, 50}, 0}, {{0, 0}, 1},   {{50, 0}, 1},
                 {{50, 100}, 1}, {{-5, 50}, 0},  {{100, 50}, 0}};  // the right edge meets the
                                                                   // crossing segment: even count
    for (const Case& c : cases)
        EXPECT_EQ(SDCom_isPointInRegion(&c.pt, sq), c.in) << c.pt.x << "," << c.pt.y;
    // A point at the height of a vertex of slanted edges: an edge counts only when its vertex at
    // that height lies left of the point and its other end lies below.
    Poly diamond{4, {{50, 0}, {100, 50}, {50, 100}, {0, 50}}};
    for (const Case& c : {Case{{60, 50}, 1}, Case{{120, 50}, 0}, Case{{50, 30}, 1}})
        EXPECT_EQ(SDCom_isPointInRegion(&c.pt, reinterpret_cast<const WKFL_POLYGON*>(&diamond)),
                  c.in)
            << c.pt.x << "," << c.pt.y;
    Poly empty{0, {}};
    WKFL_POINT centre{50, 50};
    EXPECT_EQ(SDCom_isPointInRegion(&centre, reinterpret_cast<const WKFL_POLYGON*>(&empty)), 0);
    uint8_t flag = 9;
    EXPECT_EQ(WKFL_comm_isPointInRegion(&centre, sq, &flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(WKFL_comm_isPointInRegion(&centre, sq, nullptr), -1);
    EXPECT_EQ(SDCom_isPointInRegion(nullptr, sq), 0);
    EXPECT_EQ(SDCom_isPointInRegion(&centre, nullptr), 0);

    WKFL_POINT a1{0, 0}, a2{10, 10}, b1{0, 10}, b2{10, 0}, c1{11, 11}, c2{20, 20}, t{10, 10};
    EXPECT_EQ(WKFL_comm_isSegmentCross(&a1, &a2, &b1, &b2), 1);
    EXPECT_EQ(WKFL_comm_isSegmentCross(&a1, &a2, &c1, &c2), 0);
    EXPECT_EQ(WKFL_comm_isSegmentCross(&a1, &a2, &t, &c2), 1);  // touching counts
    EXPECT_EQ(WKFL_comm_isSegmentCross(&t, &c2, &a1, &a2), 1);  // and the other way round
    WKFL_POINT m{5, 5}, e{10, 0};
    EXPECT_EQ(WKFL_comm_isSegmentCross(&a1, &a2, &m, &e), 1);  // B1 on A, B2 off it
    EXPECT_EQ(WKFL_comm_isSegmentCross(&m, &e, &a1, &a2), 1);  // A1 on B, A2 off it
    EXPECT_EQ(WKFL_comm_isSegmentCross(nullptr, &a2, &t, &c2), -1);
    // Coordinates across the whole 16-bit range: the cross products do not fit 32 bits.
    const struct {
        WKFL_POINT a1, a2, b1, b2;
        int meet;
    } wide[] = {{{-32768, -32768}, {32767, -32768}, {0, 32767}, {-20000, -32768}, 1},
                {{32767, 20000}, {-32768, 32767}, {-1, 20000}, {20000, -20000}, 0}};
    for (const auto& w : wide)
        EXPECT_EQ(WKFL_comm_isSegmentCross(&w.a1, &w.a2, &w.b1, &w.b2), w.meet) << w.a1.x;

    struct {
        uint32_t n;
        WKFL_POINT32 p[3];
    } tri{3, {{0, 0}, {10, 0}, {0, 10}}};
    WKFL_POINT32 in{2, 2}, out{8, 8};
    EXPECT_EQ(WKFL_comm_isPointInPolygon(&in, reinterpret_cast<const WKFL_POLYGON32*>(&tri)), 1);
    EXPECT_EQ(WKFL_comm_isPointInPolygon(&out, reinterpret_cast<const WKFL_POLYGON32*>(&tri)), 0);
    // The crossing x is rounded up, and each edge holds the lower end of its height range only.
    const struct {
        WKFL_POINT32 p[3];
        WKFL_POINT32 pt;
        int in;
    } crossings[] = {{{{0, 0}, {9, 0}, {0, 10}}, {4, 5}, 1},  // crossing at 4.5
                     {{{0, 0}, {9, 0}, {0, 10}}, {5, 5}, 0},
                     {{{0, 0}, {10, 5}, {0, 10}}, {5, 5}, 1},  // at the height of the tip
                     {{{0, 0}, {10, 5}, {0, 10}}, {-1, 5}, 0}};
    for (const auto& c : crossings) {
        struct {
            uint32_t n;
            WKFL_POINT32 p[3];
        } poly{3, {c.p[0], c.p[1], c.p[2]}};
        EXPECT_EQ(WKFL_comm_isPointInPolygon(&c.pt, reinterpret_cast<const WKFL_POLYGON32*>(&poly)),
                  c.in)
            << c.pt.x << "," << c.pt.y << " in a polygon with " << c.p[1].x << "," << c.p[1].y;
    }

    WKFL_POINT32 o{0, 0}, right{5, 0}, left{-5, 0}, up{0, -5}, down{0, 5};
    EXPECT_DOUBLE_EQ(WKFL_comm_vectorAngle(&o, &right), 0.0);
    EXPECT_DOUBLE_EQ(WKFL_comm_vectorAngle(&o, &left), 180.0);
    EXPECT_NEAR(WKFL_comm_vectorAngle(&o, &up), 90.0, 1e-4);
    EXPECT_NEAR(WKFL_comm_vectorAngle(&o, &down), 270.0, 1e-4);
    // Degrees are taken with pi as 3.141593, as the rules that compare directions expect.
    EXPECT_NEAR(WKFL_comm_vectorAngle(&o, &up), 90.0 * 3.14159265358979 / 3.141593, 1e-9);
    // The same directions from a start away from the origin.
    const struct {
        WKFL_POINT32 end;
        double angle;
    } fromElsewhere[] = {
        {{15, 20}, 0.0},  {{10, 15}, 90.0}, {{5, 20}, 180.0}, {{10, 25}, 270.0},
        {{15, 15}, 45.0}, {{5, 25}, 225.0}, {{10, 20}, 0.0}};  // the last of no length: 0
    const WKFL_POINT32 start{10, 20};
    for (const auto& c : fromElsewhere)
        EXPECT_NEAR(WKFL_comm_vectorAngle(&start, &c.end), c.angle, 1e-4)
            << c.end.x << "," << c.end.y;

    EXPECT_EQ(SDCom_crc32c("", 0), 0u);
    EXPECT_EQ(SDCom_crc32c("123456789", 9), 0xE3069283u);
}

TEST(Wkfl_Comm, resultBlocksQueuesTaskAndImages) {
    IVF_INIT_PARAM ip{0, 0, 0, 1, 4};
    ASSERT_EQ(IVF_init(&ip), 0);
    std::vector<uint8_t> buf(256, 0xee);
    IVF_FMM_HANDLE h = nullptr;
    ASSERT_EQ(WKFL_comm_fmmBind(&h, buf.data(), 256, 1, 3), 0);
    auto* a = static_cast<uint8_t*>(WKFL_comm_fmmGet(h, 16, 5));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a[15], 0);  // zero-filled
    LogRecorder log;
    EXPECT_EQ(WKFL_comm_fmmGet(h, 16, 6), nullptr);  // more sections than the header holds
    EXPECT_EQ(log.count("IVF_fmmAddShdr fail! ret:-1.\n"), 1);
    EXPECT_EQ(WKFL_comm_fmmUnBind(h), 0);
    // An area header with more sections than the buffer holds: the bind fails.
    IVF_FMM_HANDLE small = nullptr;
    EXPECT_EQ(WKFL_comm_fmmBind(&small, buf.data(), 64, 1000, 3), -1);
    EXPECT_EQ(log.count("IVF_fmmAddAhdr failed\n"), 1);

    WKFL_COMM_BASE base{};
    ASSERT_EQ(WKFL_comm_frameQueInit(&base, 4), 0);
    EXPECT_NE(base.hFrameQueFree, nullptr);
    EXPECT_EQ(WKFL_comm_frameQueDeinit(&base), 0);
    EXPECT_EQ(base.hFrameQueFull, nullptr);
    EXPECT_NE(WKFL_comm_frameQueInit(&base, 0), 0);  // a queue of no room cannot be made
    EXPECT_EQ(base.hFrameQueFree, nullptr);
    EXPECT_EQ(WKFL_comm_fini(&base), 0);  // never started: nothing to stop
    EXPECT_EQ(WKFL_comm_frameQueInit(nullptr, 4), -1);
    EXPECT_EQ(WKFL_comm_frameQueDeinit(nullptr), -1);
    EXPECT_EQ(WKFL_comm_fini(nullptr), -1);
    EXPECT_EQ(log.count("result task exit success!\n"), 1);
    EXPECT_EQ(WKFL_comm_ctrlVideoData(&base, 1), -1);

    WKFL_FRAME_DESC f{7, 64, 32, 64, 4, 0x1000, 0x2000};
    ZVIVS_IMAGE_S img{};
    ASSERT_EQ(WKFL_comm_frameToImage(&f, &img), 0);
    EXPECT_EQ(img.imgFormat, 15u);
    EXPECT_EQ(
        (std::vector<uint64_t>{img.width, img.height, img.stride, img.uvStride, img.virAddr[0],
                               img.virAddr[1], img.phyAddr[0], img.phyAddr[1]}),
        (std::vector<uint64_t>{64, 32, 64, 64, 0x2000, 0x2000 + 64 * 32, 0x1000,
                               0x1000 + 64 * 32}));
    f.format = 1;
    EXPECT_EQ(WKFL_comm_frameToImage(&f, &img), -1);
    IVF_deInit();
}

// A result task that never clears its running flag is waited for ten times, then let go.
TEST(Wkfl_Comm, aResultTaskThatNeverEndsIsWaitedForTenTimes) {
    WKFL_COMM_BASE base{};
    base.resultTask.running = 1;
    LogRecorder log;
    EXPECT_EQ(WKFL_comm_fini(&base), 0);
    EXPECT_EQ(log.count("Wait result task exit...\n"), 10);
    EXPECT_EQ(log.count("result task exit success!\n"), 1);
    EXPECT_EQ(base.resultTask.quit, 1);
}

// A result task as the workflows run it: it waits on its semaphore until the stop posts it.
struct ResultTask {
    WKFL_COMM_BASE* base;
    std::atomic<int> pend{1};  // what its wait answered: 0 when posted, -1 after its time-out
    std::atomic<bool> sawQuit{false};
};
int resultTaskEntry(void* user) {
    auto* t = static_cast<ResultTask*>(user);
    t->pend = OSA_semPend(t->base->resultTask.hSem, 20000);
    t->sawQuit = __atomic_load_n(&t->base->resultTask.quit, __ATOMIC_ACQUIRE) != 0;
    __atomic_store_n(&t->base->resultTask.running, 0, __ATOMIC_RELEASE);
    return 0;
}

// The stop of a running result task wakes it, lets it end and releases its thread and semaphore;
// the control pass-through hands the command to the service's operation with its user pointer;
// a dump file is written afresh, an appended one grows.
TEST(Wkfl_Comm, resultTaskStopControlAndFiles) {
    WKFL_COMM_BASE base{};
    ASSERT_EQ(OSA_semCreate(0, &base.resultTask.hSem), 0);
    ResultTask task{&base};
    base.resultTask.running = 1;
    OSA_ThrCreate c{};
    c.entry = resultTaskEntry;
    c.user = &task;
    c.name = "result_task";
    ASSERT_EQ(OSA_thrCreateEx(&c, &base.resultTask.hThr), 0);
    EXPECT_EQ(WKFL_comm_fini(&base), 0);
    EXPECT_EQ(task.pend.load(), 0) << "woken by the stop, not by its time-out";
    EXPECT_TRUE(task.sawQuit.load());
    EXPECT_EQ(base.resultTask.hThr, nullptr);
    EXPECT_EQ(base.resultTask.hSem, nullptr);

    static std::vector<std::pair<void*, uint32_t>> calls;
    calls.clear();
    int user = 0;
    base.ctrlUser = &user;
    base.OpControl = [](void* u, uint32_t cmd) {
        calls.emplace_back(u, cmd);
        return cmd == 9 ? -1 : 0;
    };
    EXPECT_EQ(WKFL_comm_ctrlVideoData(&base, 5), 0);
    EXPECT_EQ(WKFL_comm_ctrlVideoData(&base, 9), -1);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, &user);
    EXPECT_EQ(calls[0].second, 5u);
    EXPECT_EQ(WKFL_comm_ctrlVideoData(nullptr, 5), -1);

    const std::string path = ::testing::TempDir() + "wkfl_comm_dump.bin";
    auto content = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_EQ(WKFL_comm_saveFile(path.c_str(), "0123456789", 10), 0);
    ASSERT_EQ(WKFL_comm_saveFile(path.c_str(), "ab", 2), 0);
    EXPECT_EQ(content(), "ab");
    ASSERT_EQ(SDCom_appendFile(path.c_str(), "cd", 2), 0);
    EXPECT_EQ(content(), "abcd");
    EXPECT_EQ(SDCom_appendFile(path.c_str(), nullptr, 0), 0);  // nothing to add
    EXPECT_EQ(content(), "abcd");
    EXPECT_EQ(WKFL_comm_saveFile(nullptr, "ab", 2), -1);
    EXPECT_EQ(WKFL_comm_saveFile((::testing::TempDir() + "no/such/dir/f").c_str(), "ab", 2), -1);
    EXPECT_EQ(SDCom_appendFile((::testing::TempDir() + "no/such/dir/f").c_str(), "ab", 2), -1);
    // A device that takes no byte: the append fails, though the write itself was buffered.
    const std::string full = ::testing::TempDir() + "wkfl_comm_full";
    std::remove(full.c_str());
    if (symlink("/dev/full", full.c_str()) == 0) {
        EXPECT_EQ(SDCom_appendFile(full.c_str(), "cd", 2), -1);
        EXPECT_EQ(WKFL_comm_saveFile(full.c_str(), "ab", 2), -1);  // the close still succeeds
        std::remove(full.c_str());
    }
    std::remove(path.c_str());

    WKFL_FRAME_DESC f{7, 64, 32, 64, 3, 0x1000, 0x2000};
    ZVIVS_IMAGE_S img{};
    ASSERT_EQ(WKFL_comm_frameToImage(&f, &img), 0);
    EXPECT_EQ(img.imgFormat, 12u);
}

int g_released = 0;
void* g_releasedData = nullptr;
uint64_t g_releasedUser = 0;
int onRelease(void* data, uint64_t user) {
    g_releasedData = data;
    g_releasedUser = user;
    return ++g_released, 0;
}

TEST(Utils_Pool, blockPoolReferencesAndLimits) {
    g_released = 0;
    ASSERT_EQ(UTILS_blkInit(), 0);
    UTILS_BLK_POOL_PARAM p{};
    std::strcpy(p.name, "test");
    p.blockSize = 64;
    p.releaseCb = onRelease;
    p.user = 0x5eed;
    UTILS_BLK_POOL* pool = nullptr;
    for (uint32_t bad : {0u, 129u}) {
        p.blockCnt = bad;
        EXPECT_EQ(UTILS_blkCreatePool(&p, &pool), -1);
    }
    p.blockCnt = 128;
    ASSERT_EQ(UTILS_blkCreatePool(&p, &pool), 0);
    UTILS_blkDeletePool(pool);
    p.blockCnt = 16;
    ASSERT_EQ(UTILS_blkCreatePool(&p, &pool), 0);
    UTILS_BLK* b = nullptr;
    ASSERT_EQ(UTILS_blkGet(pool, &b, 0), 0);
    ASSERT_EQ(UTILS_blkRef(b), 0);
    void* data = UTILS_blkGetPtr(b);
    UTILS_BLK* back = nullptr;
    ASSERT_EQ(UTILS_blkPtr2Handle(data, &back), 0);
    EXPECT_EQ(back, b);
    EXPECT_EQ(UTILS_blkPut(b), 0);
    EXPECT_EQ(g_released, 0);
    EXPECT_EQ(UTILS_blkPutPtr(data), 0);
    EXPECT_EQ(g_released, 1);
    EXPECT_EQ(g_releasedData, data);  // the callback gets the block's data and the user data
    EXPECT_EQ(g_releasedUser, 0x5eedu);
    EXPECT_EQ(UTILS_blkFreeCount(pool), 16);
    LogRecorder log;
    EXPECT_EQ(UTILS_blkPut(b), -1);
    EXPECT_EQ(log.count("refCnt already 0!\n"), 1);
    EXPECT_EQ(UTILS_blkFreeCount(pool), 16);
    char other[64] = {};
    EXPECT_EQ(UTILS_blkPtr2Handle(other + 32, &back), -1);
    EXPECT_EQ(back, nullptr);
    EXPECT_EQ(UTILS_blkPtr2Handle(nullptr, &back), -1);
    EXPECT_EQ(UTILS_blkPtr2Handle(data, nullptr), -1);
    EXPECT_EQ(UTILS_blkPutPtr(nullptr), -1);
    EXPECT_EQ(UTILS_blkFreeCount(pool), 16);
    std::vector<UTILS_BLK*> taken(14);
    for (auto& t : taken) ASSERT_EQ(UTILS_blkGet(pool, &t, 0), 0);
    log.clear();
    UTILS_BLK* low = nullptr;
    ASSERT_EQ(UTILS_blkGet(pool, &low, 0), 0);  // 2 free: the low-free line
    EXPECT_EQ(log.count("UTILS_blkGet queCnt=2 \n"), 1);
    UTILS_blkDeletePool(pool);
    EXPECT_EQ(UTILS_blkDeInit(), 0);
}

// The dump walks the blocks in index order and stops at the first callback that refuses; a pool
// left at the registry's end keeps the registry, and the pool goes on working.
std::vector<void*> g_dumped;
int onDump(void* data, uint64_t user) {
    g_dumped.push_back(data);
    return g_dumped.size() == user ? 1 : 0;
}

TEST(Utils_Pool, dumpAndARegistryThatCannotEnd) {
    g_dumped.clear();
    ASSERT_EQ(UTILS_blkInit(), 0);
    UTILS_BLK_POOL_PARAM p{};
    std::strcpy(p.name, "dumped");
    p.blockCnt = 4;
    p.blockSize = 16;
    p.dumpCb = onDump;
    p.user = 99;  // never refuses
    UTILS_BLK_POOL* pool = nullptr;
    ASSERT_EQ(UTILS_blkCreatePool(&p, &pool), 0);
    UTILS_BLK *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_EQ(UTILS_blkGet(pool, &a, 0), 0);
    ASSERT_EQ(UTILS_blkGet(pool, &b, 0), 0);
    ASSERT_EQ(UTILS_blkGet(pool, &c, 0), 0);
    LogRecorder log;
    EXPECT_EQ(UTILS_blkDump(pool), 0);
    EXPECT_EQ(log.count("BlockPool[dumped] blockCnt:4, inUse:3\n"), 1);
    ASSERT_EQ(g_dumped.size(), 4u);
    for (size_t i = 1; i < g_dumped.size(); ++i)  // index order: ascending addresses
        EXPECT_LT(g_dumped[i - 1], g_dumped[i]);
    for (size_t i = 1; i < g_dumped.size(); ++i)  // back to back: a 32-byte header before each
        EXPECT_EQ(static_cast<char*>(g_dumped[i]) - static_cast<char*>(g_dumped[i - 1]), 16 + 32);
    UTILS_blkDeletePool(pool);
    p.user = 2;  // the second block refuses
    p.blockCnt = 2;
    ASSERT_EQ(UTILS_blkCreatePool(&p, &pool), 0);
    g_dumped.clear();
    EXPECT_EQ(UTILS_blkDump(pool), -1);
    EXPECT_EQ(g_dumped.size(), 2u);
    log.clear();
    EXPECT_EQ(UTILS_blkDeInit(), 0);
    EXPECT_EQ(log.count("cannot deInit, poolCnt=1 \n"), 1);
    ASSERT_EQ(UTILS_blkGet(pool, &a, 0), 0);  // still usable
    EXPECT_EQ(UTILS_blkPut(a), 0);
    UTILS_blkDeletePool(pool);
    p.dumpCb = nullptr;
    ASSERT_EQ(UTILS_blkCreatePool(&p, &pool), 0);
    EXPECT_EQ(UTILS_blkDump(pool), -1);
    EXPECT_EQ(log.count("blkDumpCb is NULL!\n"), 1);
    UTILS_blkDeletePool(pool);
    EXPECT_EQ(UTILS_blkDeInit(), 0);
}

// The registry comes up once: a second init does nothing, and a pool made without any init
// brings the registry up itself.
TEST(Utils_Pool, theRegistryComesUpOnceAndOnItsOwn) {
    ASSERT_EQ(UTILS_blkDeInit(), 0);  // no pool is left: the registry ends
    {
        LogRecorder log;
        ASSERT_EQ(UTILS_blkInit(), 0);
        ASSERT_EQ(UTILS_blkInit(), 0);
        EXPECT_EQ(log.count("UTILS_BlkInit OK\n"), 1);
    }
    ASSERT_EQ(UTILS_blkDeInit(), 0);
    UTILS_BLK_POOL_PARAM p{};
    std::strcpy(p.name, "early");
    p.blockCnt = 2;
    p.blockSize = 8;
    UTILS_BLK_POOL* pool = nullptr;
    {
        LogRecorder log;
        ASSERT_EQ(UTILS_blkCreatePool(&p, &pool), 0);
        EXPECT_EQ(log.count("UTILS_BlkInit OK\n"), 1);
    }
    UTILS_BLK* b = nullptr;
    ASSERT_EQ(UTILS_blkGet(pool, &b, 0), 0);
    EXPECT_EQ(UTILS_blkPut(b), 0);
    EXPECT_EQ(UTILS_blkFreeCount(pool), 2);
    EXPECT_EQ(UTILS_blkDeletePool(pool), 0);
    EXPECT_EQ(UTILS_blkDeInit(), 0);
}

TEST(Utils_Pool, memoryPoolExhaustionAndForeignPointers) {
    UTILS_MEMPOOL_PARAM p{32, 2, {0, 0}};
    UTILS_MEMPOOL *a = nullptr, *b = nullptr;
    ASSERT_EQ(UTILS_memPoolCreate(&p, &a), 0);
    ASSERT_EQ(UTILS_memPoolCreate(&p, &b), 0);
    void *x, *y, *z;
    ASSERT_EQ(UTILS_memPoolGet(a, &x), 0);
    ASSERT_EQ(UTILS_memPoolGet(a, &y), 0);
    EXPECT_EQ(UTILS_memPoolGet(a, &z), -1);
    EXPECT_EQ(UTILS_memPoolGetCnt(a), 0);
    EXPECT_EQ(UTILS_memPoolPut(b, x), -1);
    EXPECT_EQ(UTILS_memPoolPut(a, x), 0);
    EXPECT_EQ(UTILS_memPoolGetCnt(a), 1);
    EXPECT_EQ(UTILS_memPoolGet(nullptr, &z), -1);
    UTILS_memPoolDel(a);
    UTILS_memPoolDel(b);
}

TEST(Utils_Conv, tables) {
    struct {
        uint32_t in, out;
    } obj[] = {{15, 15},   {2050, 91}, {3000, 3000}, {257, 20},   {2077, 118},  {0, 0},
               {16, 18},   {17, 19},   {18, 26},     {19, 28},    {20, 29},     {41, 130},
               {42, 44},   {43, 45},   {46, 131},    {47, 49},    {50, 132},    {60, 133},
               {61, 134},  {62, 48},   {70, 120},    {80, 135},   {128, 128},   {129, 129},
               {258, 21},  {259, 22},  {260, 23},    {261, 24},   {262, 25},    {263, 0},
               {266, 0},   {513, 60},  {514, 61},    {769, 50},   {770, 51},    {1025, 30},
               {1026, 31}, {1537, 76}, {1538, 77},   {1539, 78},  {1540, 83},   {1541, 84},
               {1793, 80}, {1794, 81}, {1795, 82},   {2049, 90},  {2048, 2048}, {2078, 2078},
               {264, 0},   {265, 0},   {130, 130},   {1796, 1796}};
    for (auto& c : obj) EXPECT_EQ(UTILS_convObjType(c.in), c.out) << c.in;
    EXPECT_EQ(UTILS_convVehicleType(0), 0u);
    EXPECT_EQ(UTILS_convVehicleType(38), 200u);
    EXPECT_EQ(UTILS_convVehicleTypeBack(200), 38u);
    EXPECT_EQ(UTILS_convVehicleTypeBack(215), 0u);
    EXPECT_EQ(UTILS_convAlgObjType(80), 56u);
    EXPECT_EQ(UTILS_convAlgObjType(99), 0u);
    const uint32_t subTypes[][2] = {{1, 153}, {2, 154}, {6, 155}, {7, 156}, {3, 0}};
    for (const auto& t : subTypes) EXPECT_EQ(UTILS_convAlgSubType(t[0]), t[1]) << t[0];
    EXPECT_EQ(UTILS_convPosType(3), 4u);
    EXPECT_EQ(UTILS_convPosType(9), 6u);
    uint8_t rgb[3];
    ASSERT_EQ(UTILS_plateColorToRgb(8, rgb), 0);
    EXPECT_EQ(rgb[1], 69);
    UTILS_plateColorToRgb(1, rgb);
    EXPECT_EQ(rgb[2], 255);
    UTILS_NONMOTOR_HAT hat{0xffff, 0};
    ASSERT_EQ(UTILS_setNonMotorHat(3, &hat), 0);
    EXPECT_EQ((hat.attr >> 6) & 0xf, 10);
    EXPECT_EQ(hat.attr & ~(0xf << 6) & 0xffff, 0xffff & ~(0xf << 6));
    EXPECT_EQ(hat.hatType, 2);
    std::vector<UTILS_POINT32> pts(40, UTILS_POINT32{70000, -3});
    UTILS_POLYGON32_REF src{40, pts.data()};
    UTILS_POLYGON16 dst{};
    ASSERT_EQ(UTILS_copyPolygon(&dst, &src), 0);
    EXPECT_EQ(dst.pointNum, 30u);
    EXPECT_EQ(dst.points[29].x, static_cast<int16_t>(70000));
}

// The whole hat table: field in bits 6-9 of the attribute word (the other bits kept) and type.
TEST(Utils_Conv, everyHatCodeAndPositionCode) {
    const struct {
        uint32_t code;
        uint16_t field;
        uint8_t type;
    } hats[] = {{0, 5, 0}, {1, 6, 1}, {2, 6, 3}, {3, 10, 2}, {4, 6, 4},
                {5, 6, 5}, {6, 6, 6}, {7, 0, 0}, {99, 0, 0}};
    for (const auto& h : hats) {
        UTILS_NONMOTOR_HAT hat{0xa005, 0x77};
        ASSERT_EQ(UTILS_setNonMotorHat(h.code, &hat), 0) << h.code;
        EXPECT_EQ((hat.attr >> 6) & 0xf, h.field) << h.code;
        EXPECT_EQ(hat.attr & ~(0xf << 6) & 0xffff, 0xa005 & ~(0xf << 6)) << h.code;
        EXPECT_EQ(hat.hatType, h.type) << h.code;
    }
    EXPECT_EQ(UTILS_setNonMotorHat(1, nullptr), -1);
    const uint32_t positions[] = {6, 0, 0, 4, 2, 3, 6, 5, 6};  // codes 0 to 8
    for (uint32_t code = 0; code < 9; ++code)
        EXPECT_EQ(UTILS_convPosType(code), positions[code]) << code;
}

// The vehicle table both ways (the first matching row wins, so the backward-only rows give 0
// and protocol 0 gives algorithm 0) and every plate colour.
TEST(Utils_Conv, everyVehicleTypeAndPlateColour) {
    const uint32_t forward[][2] = {{0, 0},   {28, 12}, {35, 36}, {36, 41},   {37, 53},  {38, 200},
                                   {39, 40}, {40, 39}, {41, 38}, {42, 37},   {53, 20},  {58, 0},
                                   {59, 0},  {60, 0},  {61, 0},  {62, 0},    {63, 0},   {64, 0},
                                   {65, 0},  {66, 0},  {208, 0}, {209, 0},   {210, 0},  {211, 0},
                                   {214, 0}, {1, 1},   {43, 43}, {212, 212}, {215, 215}};
    for (const auto& v : forward) EXPECT_EQ(UTILS_convVehicleType(v[0]), v[1]) << v[0];
    const uint32_t backward[][2] = {{0, 0},   {12, 28}, {36, 35},  {41, 36}, {53, 37}, {200, 38},
                                    {40, 39}, {39, 40}, {38, 41},  {37, 42}, {20, 53}, {35, 0},
                                    {42, 0},  {58, 0},  {59, 0},   {60, 0},  {214, 0}, {215, 0},
                                    {216, 0}, {1, 1},   {217, 217}};
    for (const auto& v : backward) EXPECT_EQ(UTILS_convVehicleTypeBack(v[0]), v[1]) << v[0];

    const uint8_t colours[][4] = {{0, 0, 0, 255},     {1, 0, 0, 255},  {2, 255, 255, 0},
                                  {3, 255, 255, 255}, {4, 0, 255, 0},  {5, 0, 0, 0},
                                  {6, 144, 238, 144}, {7, 255, 0, 0},  {8, 255, 69, 0},
                                  {9, 127, 255, 0},   {10, 0, 0, 255}, {200, 0, 0, 255}};
    for (const auto& c : colours) {
        uint8_t rgb[3] = {9, 9, 9};
        ASSERT_EQ(UTILS_plateColorToRgb(c[0], rgb), 0) << int(c[0]);
        EXPECT_EQ(rgb[0], c[1]) << int(c[0]);
        EXPECT_EQ(rgb[1], c[2]) << int(c[0]);
        EXPECT_EQ(rgb[2], c[3]) << int(c[0]);
    }
    EXPECT_EQ(UTILS_plateColorToRgb(2, nullptr), -1);
}

// Every algorithm object type the application knows, and sub types beside them; a count of 31
// points is already cut to 30; both coordinates are narrowed, each from its own word.
TEST(Utils_Conv, everyAlgObjectTypeAndPolygonCounts) {
    const uint32_t types[][2] = {{1, 1},  {2, 2},   {5, 5},  {17, 17}, {27, 56}, {80, 56},
                                 {28, 0}, {178, 0}, {0, 0},  {3, 0},   {4, 0},   {18, 0},
                                 {26, 0}, {56, 0},  {81, 0}, {179, 0}};
    for (const auto& t : types) EXPECT_EQ(UTILS_convAlgObjType(t[0]), t[1]) << t[0];

    std::vector<UTILS_POINT32> pts(40);
    for (size_t i = 0; i < pts.size(); ++i)
        pts[i] = UTILS_POINT32{static_cast<int32_t>(i), 65536 + 100 + static_cast<int32_t>(i)};
    const uint32_t counts[][2] = {{0, 0}, {1, 1}, {29, 29}, {30, 30}, {31, 30}, {0xffffffffu, 30}};
    for (const auto& c : counts) {
        UTILS_POLYGON16 dst{};
        UTILS_POLYGON32_REF src{c[0], pts.data()};
        ASSERT_EQ(UTILS_copyPolygon(&dst, &src), 0) << c[0];
        EXPECT_EQ(dst.pointNum, c[1]) << c[0];
        for (uint32_t i = 0; i < dst.pointNum; ++i) {
            EXPECT_EQ(dst.points[i].x, static_cast<int16_t>(i)) << c[0] << "/" << i;
            EXPECT_EQ(dst.points[i].y, static_cast<int16_t>(100 + i)) << c[0] << "/" << i;
        }
    }
}

TEST(Com_ObjMag, lifecycleOfObjects) {
    IVF_INIT_PARAM ip{0, 0, 0, 1, 4};
    ASSERT_EQ(IVF_init(&ip), 0);
    COM_OBJMAG_PARAM p{};
    p.maxNum = 2;
    p.serialMode = 1;
    p.lostThreshold = 2;
    p.privSize = 8;
    COM_OBJMAG* m = nullptr;
    ASSERT_EQ(COM_objMagCreate(&p, &m), 0);
    COM_OBJ_NODE* n = nullptr;
    {
        // A missing argument is refused with the operation's name.
        LogRecorder log;
        COM_OBJ_NODE** list = nullptr;
        uint32_t cnt = 0;
        COM_OBJMAG* none = nullptr;
        const struct {
            int rc;
            const char* name;
        } refusals[] = {
            {COM_objMagCreate(nullptr, &none), "COM_objMagCreate"},
            {COM_objMagNodeUpdate(m, 1, nullptr), "COM_objMagNodeUpdate"},
            {COM_objMagNodeUpdate(nullptr, 1, &n), "COM_objMagNodeUpdate"},
            {COM_objMagCheckLost(m, nullptr, &cnt), "COM_objMagCheckLost"},
            {COM_objMagCheckLost(m, &list, nullptr), "COM_objMagCheckLost"},
            {COM_objMagGetNodeById(m, 1, nullptr), "COM_objMagGetNodeById"},
            {COM_objMagStateReset(nullptr), "COM_objMagStateReset"},
            {COM_objMagReset(nullptr), "COM_objMagReset"},
            {COM_objMagDelete(nullptr), "COM_objMagDelete"},
        };
        for (const auto& r : refusals) {
            EXPECT_EQ(r.rc, -1) << r.name;
            EXPECT_GE(log.count(std::string(r.name) + " input param error!!!\n"), 1) << r.name;
        }
        EXPECT_EQ(n, nullptr);
    }
    ASSERT_EQ(COM_objMagNodeUpdate(m, 10, &n), 0);
    EXPECT_EQ(n->state, COM_OBJ_NEW);
    EXPECT_EQ(n->serial, 0u);
    ASSERT_EQ(COM_objMagNodeUpdate(m, 11, &n), 0);
    EXPECT_EQ(n->serial, 1u);
    EXPECT_EQ(COM_objMagNodeUpdate(m, 12, &n), -1);  // every slot in use
    COM_OBJ_NODE** lost = nullptr;
    uint32_t lostCnt = 0;
    // Object 10 is seen every frame; object 11 is missed three times.
    for (int frame = 0; frame < 3; ++frame) {
        COM_objMagStateReset(m);
        COM_objMagNodeUpdate(m, 10, &n);
        ASSERT_EQ(COM_objMagCheckLost(m, &lost, &lostCnt), 0);
        if (frame < 2) {
            EXPECT_EQ(lostCnt, 0u);
        }
    }
    ASSERT_EQ(lostCnt, 1u);
    EXPECT_EQ(lost[0]->objId, 11u);
    EXPECT_EQ(lost[0]->state, COM_OBJ_LOST);
    EXPECT_EQ(COM_objMagCheckLost(m, &lost, &lostCnt), -1);  // the lost list was not released
    ASSERT_EQ(COM_objMagStateReset(m), 0);
    ASSERT_EQ(COM_objMagNodeUpdate(m, 11, &n), 0);
    EXPECT_EQ(n->state, COM_OBJ_NEW);  // reported again after its release: a new object
    EXPECT_EQ(n->serial, 2u);
    // Seen again after two misses: the missed frames count.
    COM_objMagStateReset(m);
    COM_objMagCheckLost(m, &lost, &lostCnt);
    COM_objMagStateReset(m);
    COM_objMagCheckLost(m, &lost, &lostCnt);
    COM_objMagStateReset(m);
    ASSERT_EQ(COM_objMagNodeUpdate(m, 10, &n), 0);
    EXPECT_EQ(n->state, COM_OBJ_SEEN);
    EXPECT_EQ(n->frameCnt, 4u + 2u + 1u);
    ASSERT_EQ(COM_objMagReset(m), 0);
    ASSERT_EQ(COM_objMagNodeUpdate(m, 99, &n), 0);
    EXPECT_EQ(n->serial, 0u);
    EXPECT_EQ(COM_objMagDelete(m), 0);
    IVF_deInit();
}

// A count the allocator cannot serve is refused whole, with nothing left made; the 32-bit byte
// counts of the slot and private areas must not wrap to a small block.
TEST(Com_ObjMag, creationRefusesAreasItCannotHave) {
    IVF_INIT_PARAM ip{0, 0, 0, 1, 4};
    ASSERT_EQ(IVF_init(&ip), 0);
    const struct {
        uint32_t maxNum, privSize;
        const char* line;
    } cases[] = {
        {0, 0, "Invalid param, maxNum:0\n"},
        {0x08000000, 0, "alloc ObjBase failed\n"},         // 6 GiB of slots
        {0x10000, 0x10000, "alloc UsrPrivBase failed\n"},  // 4 GiB: 0 in 32 bits
    };
    for (const auto& c : cases) {
        LogRecorder log;
        COM_OBJMAG_PARAM p{};
        p.maxNum = c.maxNum;
        p.privSize = c.privSize;
        COM_OBJMAG* m = reinterpret_cast<COM_OBJMAG*>(&p);
        EXPECT_EQ(COM_objMagCreate(&p, &m), -1) << c.line;
        EXPECT_EQ(m, nullptr) << c.line;
        EXPECT_EQ(log.count(c.line), 1) << c.line;
    }
    IVF_deInit();
}

// A broken active list fails the lookup instead of reading as "no such object".
TEST(Com_ObjMag, aNullLinkFailsTheLookup) {
    IVF_INIT_PARAM ip{0, 0, 0, 1, 4};
    ASSERT_EQ(IVF_init(&ip), 0);
    COM_OBJMAG_PARAM p{};
    p.maxNum = 2;
    COM_OBJMAG* m = nullptr;
    ASSERT_EQ(COM_objMagCreate(&p, &m), 0);
    COM_OBJ_NODE* first = nullptr;
    COM_OBJ_NODE* found = nullptr;
    ASSERT_EQ(COM_objMagNodeUpdate(m, 7, &first), 0);
    EXPECT_EQ(COM_objMagGetNodeById(m, 7, &found), 0);
    EXPECT_EQ(found, first);
    found = nullptr;
    EXPECT_EQ(COM_objMagGetNodeById(m, 8, &found), 0);  // absent: no node, no failure
    EXPECT_EQ(found, nullptr);
    COM_OBJ_NODE* next = first->next;
    first->next = nullptr;
    {
        LogRecorder log;
        EXPECT_EQ(COM_objMagGetNodeById(m, 8, &found), -1);
        EXPECT_EQ(log.count("OSA_listForEach pObjInfo is NULL\n"), 1);
    }
    first->next = next;
    EXPECT_EQ(COM_objMagDelete(m), 0);
    IVF_deInit();
}

// A slot freed by a lost object and taken by a new one gives it a zeroed private area.
TEST(Com_ObjMag, aReusedSlotStartsWithZeroedPrivateData) {
    IVF_INIT_PARAM ip{0, 0, 0, 1, 4};
    ASSERT_EQ(IVF_init(&ip), 0);
    COM_OBJMAG_PARAM p{};
    p.maxNum = 1;
    p.lostThreshold = 0;
    p.privSize = 16;
    COM_OBJMAG* m = nullptr;
    ASSERT_EQ(COM_objMagCreate(&p, &m), 0);
    COM_OBJ_NODE* n = nullptr;
    ASSERT_EQ(COM_objMagNodeUpdate(m, 5, &n), 0);
    ASSERT_NE(n->priv, nullptr);
    std::memset(n->priv, 0xab, 16);
    COM_OBJ_NODE** lost = nullptr;
    uint32_t lostCnt = 0;
    ASSERT_EQ(COM_objMagStateReset(m), 0);
    ASSERT_EQ(COM_objMagCheckLost(m, &lost, &lostCnt), 0);  // missed once: past threshold 0
    ASSERT_EQ(lostCnt, 1u);
    ASSERT_EQ(COM_objMagStateReset(m), 0);
    ASSERT_EQ(COM_objMagNodeUpdate(m, 6, &n), 0);
    EXPECT_EQ(n->state, COM_OBJ_NEW);
    const auto* bytes = static_cast<const uint8_t*>(n->priv);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(COM_objMagDelete(m), 0);
    IVF_deInit();
}

// A full manager refuses a new id even when its slot memory held other bytes before: the search
// for a free slot stops at the last slot, whatever lies behind it.
TEST(Com_ObjMag, aFullManagerOnRecycledMemoryRefusesANewId) {
    IVF_INIT_PARAM ip{0, 0, 0, 1, 4};
    ASSERT_EQ(IVF_init(&ip), 0);
    constexpr uint32_t kSlots = 9;
    // A block of one slot more, dirtied and given back: the allocator's size classes hand it to
    // the slot area next, so the bytes just behind the last slot are not zero.
    constexpr uint32_t kDirty = (kSlots + 1) * sizeof(COM_OBJ_NODE);
    void* used = IVF_memAlloc(kDirty);
    ASSERT_NE(used, nullptr);
    std::memset(used, 0xff, kDirty);
    ASSERT_EQ(IVF_memFree(used), 0);
    COM_OBJMAG_PARAM p{};
    p.maxNum = kSlots;
    COM_OBJMAG* m = nullptr;
    ASSERT_EQ(COM_objMagCreate(&p, &m), 0);
    COM_OBJ_NODE* n = nullptr;
    for (uint32_t id = 1; id <= kSlots; ++id) ASSERT_EQ(COM_objMagNodeUpdate(m, id, &n), 0) << id;
    EXPECT_EQ(COM_objMagNodeUpdate(m, 100, &n), -1);
    for (uint32_t id = 1; id <= kSlots; ++id) {
        COM_OBJ_NODE* found = nullptr;
        ASSERT_EQ(COM_objMagGetNodeById(m, id, &found), 0);
        ASSERT_NE(found, nullptr) << id;
        EXPECT_EQ(found->frameCnt, 1u) << id;  // the others stay untouched
    }
    EXPECT_EQ(COM_objMagDelete(m), 0);
    IVF_deInit();
}

}  // namespace
}  // namespace dsptest
