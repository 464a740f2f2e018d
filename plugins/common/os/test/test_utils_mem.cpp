// Memory manager accounting (a leak shows in the counters), handle types and the region pool.
#include <chrono>
#include <thread>
#include <vector>

#include "plugins/common/os/src/zvu_mempool.h"
#include "plugins/common/os/test/osa_test_util.h"
#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/common/os/zvivs_utils_rbtree.h"

#include <malloc.h>

using namespace kvpos;

namespace {

class Mem_Handle : public OsaModules {
protected:
    void SetUp() override {
        ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Init());
        OsaModules::SetUp();
        ASSERT_EQ(0, ZVIVS_SDK_Utils_RbTreeInit());
    }
    void TearDown() override {
        EXPECT_EQ(0, ZVIVS_SDK_Utils_RbTreeDeInit());
        OsaModules::TearDown();
        EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_DeInit());
    }
    ZVIVS_SDK_Utils_MemHndl make(const char* name, int32_t type, int32_t track = 1,
                                 void* base = nullptr, int32_t size = 0) {
        zvivs_mem_cfg_t c{};
        c.track = track;
        snprintf(c.name, sizeof(c.name), "%s", name);
        c.memType = type;
        c.poolVirtBase = base;
        c.poolSize = size;
        ZVIVS_SDK_Utils_MemHndl h = nullptr;
        EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_Create(&h, &c));
        return h;
    }
    static ZVIVS_SDK_Utils_MemStat statOf(const char* name) {
        uint32_t n = 0;
        ZVIVS_SDK_Utils_Mem_GetDebugStats(nullptr, &n);
        std::vector<ZVIVS_SDK_Utils_MemStat> v(n);
        ZVIVS_SDK_Utils_Mem_GetDebugStats(v.data(), &n);
        for (uint32_t i = 0; i < n; ++i)
            if (std::string(v[i].name) == name) return v[i];
        return ZVIVS_SDK_Utils_MemStat{};
    }
};

struct PoolRegion {
    alignas(64) unsigned char bytes[1000];
};

}  // namespace

TEST_F(Mem_Handle, cpuHandleCountsUsableSizesAndShowsALeak) {
    ZVIVS_SDK_Utils_MemHndl h = make("tracker", ZVIVS_SDK_MEMORY_TYPE_HOST_CPU);
    void* a = ZVIVS_SDK_Utils_Mem_AllocCpu(h, 10);
    void* b = ZVIVS_SDK_Utils_Mem_CallocCpu(h, 100);
    void* c = ZVIVS_SDK_Utils_Mem_CallocAllignCpu(h, 200, 0);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(c) % 64);
    EXPECT_EQ(0, static_cast<unsigned char*>(b)[99]);
    size_t usable = malloc_usable_size(a) + malloc_usable_size(b) + malloc_usable_size(c);
    ZVIVS_SDK_Utils_MemStat s = statOf("tracker");
    EXPECT_EQ((int32_t)usable, s.allocBytes);
    EXPECT_GE(usable, 310u);
    EXPECT_EQ(3u, s.allocCnt);
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_FreeCpu(h, a));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_Free(h, b, 0));
    s = statOf("tracker");
    EXPECT_EQ((int32_t)malloc_usable_size(c), s.usingBytes)
        << "the block still held shows as using";
    EXPECT_EQ(2u, s.freeCnt);
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_FreeExt(h, c, 0, 0));
    EXPECT_EQ(0, statOf("tracker").usingBytes);
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_Delete(h));
}

TEST_F(Mem_Handle, releasingMemoryTheHandleNeverHandedOutIsRefused) {
    ZVIVS_SDK_Utils_MemHndl h = make("refuser", ZVIVS_SDK_MEMORY_TYPE_HOST_CPU);
    void* a = ZVIVS_SDK_Utils_Mem_AllocCpu(h, 32);
    ASSERT_NE(nullptr, a);
    unsigned char callers[64] = {7};
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_FreeCpu(h, callers)) << "memory of the caller";
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_FreeExt(h, static_cast<char*>(a) + 8, 0, 0))
        << "inside a block";
    EXPECT_EQ(7, callers[0]);
    EXPECT_EQ(1u, statOf("refuser").allocCnt);
    EXPECT_EQ(0u, statOf("refuser").freeCnt);
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_FreeCpu(h, a));
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_FreeCpu(h, a)) << "a second release";
    EXPECT_EQ(0, statOf("refuser").usingBytes);
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_Delete(h));
}

TEST_F(Mem_Handle, deletingAHandleThatStillOwnsMemoryIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ZVIVS_SDK_Utils_MemHndl h = make("leaky", ZVIVS_SDK_MEMORY_TYPE_HOST_CPU);
    void* p = ZVIVS_SDK_Utils_Mem_AllocCpu(h, 64);
    EXPECT_DEATH((logToStderr(), ZVIVS_SDK_Utils_Mem_Delete(h)), "leaky memleak\\[");
    ZVIVS_SDK_Utils_Mem_FreeCpu(h, p);
    ZVIVS_SDK_Utils_Mem_Delete(h);
}

TEST_F(Mem_Handle, argumentErrorsAreRefused) {
    LogCapture log;
    zvivs_mem_cfg_t c{};
    c.memType = 0;
    ZVIVS_SDK_Utils_MemHndl h = nullptr;
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_Create(&h, &c)) << "empty name";
    memset(c.name, 'n', sizeof(c.name));
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_Create(&h, &c)) << "128 characters";
    // The bounds themselves are names: one character, and 127.
    for (size_t len : {size_t(1), size_t(127)}) {
        zvivs_mem_cfg_t ok{};
        memset(ok.name, 'n', len);
        ZVIVS_SDK_Utils_MemHndl named = nullptr;
        ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Create(&named, &ok)) << len;
        ZVIVS_SDK_Utils_Mem_Delete(named);
    }
    snprintf(c.name, sizeof(c.name), "ok");
    for (int32_t bad : {4, -2}) {
        c.memType = bad;
        EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_Create(&h, &c)) << bad;
        EXPECT_TRUE(log.has("Invalid memTYPE :" + std::to_string(bad))) << bad;
    }
    c.memType = ZVIVS_SDK_MEMORY_TYPE_HW_SUB;
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_Create(&h, &c)) << "no hw_sub back-end";

    ZVIVS_SDK_Utils_MemHndl any = make("anyHandle", ZVIVS_SDK_MEMORY_TYPE_ANY);
    EXPECT_NE(nullptr, any->inner[0]);
    EXPECT_EQ(nullptr, any->inner[1]) << "pool is never part of ANY";
    ZVIVS_SDK_Utils_MemAllocPrm r{};
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_Alloc(any, &r));
    EXPECT_TRUE(log.has("unsupported size :0  0"));
    r.size = -1;
    r.size64 = 16;
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_Alloc(any, &r)) << "a negative size, whatever size64 says";
    EXPECT_TRUE(log.has("unsupported size :-1  16"));
    EXPECT_EQ(nullptr, r.virt);
    r.size64 = 0;
    r.size = 16;
    r.memType = 1;
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_Alloc(any, &r));
    EXPECT_TRUE(log.has("unsupported memTYPE :1"));
    r.memType = 0;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Alloc(any, &r));
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_Free(any, r.virt, 0));
    EXPECT_TRUE(log.has("please call ZVIVS_SDK_Utils_Mem_FreeExt"));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_FreeExt(any, r.virt, 0, 0));
    EXPECT_EQ(nullptr, ZVIVS_SDK_Utils_Mem_AllocCpu(any, 0));

    ZVIVS_SDK_Utils_MemHndl cpu = make("cpuOnly", 0);
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_FreeExt(cpu, nullptr, 0, 2));
    EXPECT_TRUE(log.has("type(2) is not the same with create type(0)"));
    char src[8] = "abcdefg", dst[8] = {0};
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_CopyExt(cpu, src, dst, 8, ZVIVS_SDK_COPY_DIRECT_HTOH, 0));
    EXPECT_STREQ("abcdefg", dst);
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_CopyExt(cpu, src, dst, 0, ZVIVS_SDK_COPY_DIRECT_HTOH, 0));
    log.clear();
    char other[8] = {0};
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_CopyExt(cpu, src, other, 8, ZVIVS_SDK_COPY_DIRECT_HTOH, 2));
    EXPECT_TRUE(log.has("type(2) is not the same with create type(0)"));
    EXPECT_EQ('\0', other[0]) << "nothing copied";
    ZVIVS_SDK_Utils_Mem_Delete(cpu);
    ZVIVS_SDK_Utils_Mem_Delete(any);
}

// A request without an option takes the handle's default option; one with an option keeps it.
TEST_F(Mem_Handle, requestWithoutOptionTakesTheHandlesDefault) {
    zvivs_mem_cfg_t c{};
    c.track = 1;
    snprintf(c.name, sizeof(c.name), "optioned");
    c.memType = 0;
    c.defaultOption = 7;
    ZVIVS_SDK_Utils_MemHndl h = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Create(&h, &c));
    for (int32_t asked : {0, 3}) {
        ZVIVS_SDK_Utils_MemAllocPrm r{};
        r.size = 32;
        r.option = asked;
        ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Alloc(h, &r));
        EXPECT_EQ(asked == 0 ? 7 : asked, r.option);
        EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_Free(h, r.virt, 0));
    }
    ZVIVS_SDK_Utils_Mem_Delete(h);
}

TEST_F(Mem_Handle, largeRequestsTravelInSize64) {
    ZVIVS_SDK_Utils_MemHndl h = make("big", 0, 0);
    ZVIVS_SDK_Utils_MemAllocPrm r{};
    r.size64 = 3ull << 30;  // reserved lazily by the heap, never touched
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Alloc(h, &r));
    ASSERT_NE(nullptr, r.virt);
    EXPECT_GE(malloc_usable_size(r.virt), 3ull << 30);
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_Free(h, r.virt, 0));
    // The convenience calls put a size beyond the signed 32-bit range into size64 themselves.
    void* big = ZVIVS_SDK_Utils_Mem_AllocCpu(h, 1ull << 31);
    ASSERT_NE(nullptr, big);
    EXPECT_GE(malloc_usable_size(big), 1ull << 31);
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_FreeCpu(h, big));
    ZVIVS_SDK_Utils_Mem_Delete(h);
}

// Without an alignment of its own the aligned allocation takes 64 bytes: every block, not only
// the ones the heap happens to place so.
TEST_F(Mem_Handle, alignedAllocationDefaultsToSixtyFourBytes) {
    ZVIVS_SDK_Utils_MemHndl h = make("aligned", 0);
    std::vector<void*> blocks;
    for (int i = 0; i < 16; ++i) {
        void* p = ZVIVS_SDK_Utils_Mem_CallocAllignCpu(h, 24, 0);
        ASSERT_NE(nullptr, p);
        blocks.push_back(p);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 64) << i;
    }
    for (void* p : blocks) EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_FreeCpu(h, p));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_Delete(h));
}

// The cleared allocation clears what the heap hands back, also a block it had before: here the
// block just freed, filled first.
TEST_F(Mem_Handle, clearedAllocationClearsAReusedBlock) {
    ZVIVS_SDK_Utils_MemHndl h = make("cleared", 0);
    for (int i = 0; i < 4; ++i) {
        unsigned char* used = static_cast<unsigned char*>(ZVIVS_SDK_Utils_Mem_AllocCpu(h, 200));
        ASSERT_NE(nullptr, used);
        memset(used, 0xAB, 200);
        EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_FreeCpu(h, used));
        unsigned char* c = static_cast<unsigned char*>(ZVIVS_SDK_Utils_Mem_CallocCpu(h, 200));
        ASSERT_NE(nullptr, c);
        for (int k = 0; k < 200; ++k) ASSERT_EQ(0, c[k]) << k;
        EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_FreeCpu(h, c));
    }
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_Delete(h));
}

namespace {
// Waits (bounded) until the millisecond clock has passed `t`.
void waitPast(int64_t t) {
    for (int i = 0; i < 100000 && ZVIVS_SDK_Osa_GetCurMsTime() <= t; ++i) ZVIVS_SDK_Osa_Msleep(1);
}
}  // namespace

// Consume is the time since the handle's previous report or statistics read: each of the two
// starts it again. Checked against clock readings taken around the calls, never against a speed.
TEST_F(Mem_Handle, reportAndStatisticsEachStartTheConsumeTimeAgain) {
    TempDir dir;
    ZVIVS_SDK_Utils_MemHndl h = make("timed", 0);
    waitPast(ZVIVS_SDK_Osa_GetCurMsTime() + 30);
    const int64_t beforeReport = ZVIVS_SDK_Osa_GetCurMsTime();
    int32_t what = 0;
    const std::string path = dir.file("timed.txt");  // the record keeps its text's address
    ZVIVS_SDK_DebugPrm prm = reportTo(path);
    prm.param = &what;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Debug(h, &prm));
    ZVIVS_SDK_Utils_MemStat s = statOf("timed");
    const int64_t afterRead = ZVIVS_SDK_Osa_GetCurMsTime();
    EXPECT_LE((int64_t)s.consumeMs, afterRead - beforeReport) << "started again by the report";

    waitPast(afterRead + 30);
    const int64_t beforeReads = ZVIVS_SDK_Osa_GetCurMsTime();
    statOf("timed");
    s = statOf("timed");
    const int64_t afterReads = ZVIVS_SDK_Osa_GetCurMsTime();
    EXPECT_LE((int64_t)s.consumeMs, afterReads - beforeReads) << "started again by the read";
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_Delete(h));
}

TEST_F(Mem_Handle, statsListEveryHandleThenDefault) {
    ZVIVS_SDK_Utils_MemHndl a = make("first", 0);
    ZVIVS_SDK_Utils_MemHndl b = make("second", 0, 0);
    uint32_t n = 0;
    ZVIVS_SDK_Utils_Mem_GetDebugStats(nullptr, &n);
    EXPECT_EQ(3u, n);
    std::vector<ZVIVS_SDK_Utils_MemStat> v(n);
    ZVIVS_SDK_Utils_Mem_GetDebugStats(v.data(), &n);
    ASSERT_EQ(3u, n);
    EXPECT_STREQ("first", v[0].name);
    EXPECT_STREQ("second", v[1].name);
    EXPECT_STREQ("Default", v[2].name);
    EXPECT_GT(v[2].allocBytes, 0) << "the library's own records are counted since the module start";
    EXPECT_EQ(v[2].allocBytes - v[2].freeBytes, v[2].usingBytes);
    EXPECT_GT(v[2].usingBytes, 0) << "the two handles' records are still held";

    // The report lists the same rows.
    TempDir dir;
    std::string path = dir.file("mem.txt");
    int32_t what = 0;
    ZVIVS_SDK_DebugPrm prm = reportTo(path);
    prm.param = &what;
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_Debug(nullptr, &prm));
    std::string text = readFile(path);
    EXPECT_NE(std::string::npos, text.find("Utils Debug Start:mem"));
    EXPECT_NE(std::string::npos, text.find("Default|     cpu|     1|"));
    EXPECT_NE(std::string::npos, text.find("first|     cpu|     1|"));
    EXPECT_NE(std::string::npos, text.find("second|     cpu|     0|"));
    EXPECT_NE(std::string::npos, text.find("TOTAL|     all|"));
    EXPECT_EQ(std::string::npos, text.find("TOTAL|    pool|")) << "no pool memory yet";

    // A type that has only allocated so far still has its total row.
    auto region = std::make_unique<PoolRegion>();
    ZVIVS_SDK_Utils_MemHndl pool =
        make("pooled", ZVIVS_SDK_MEMORY_TYPE_POOL, 1, region->bytes, 1000);
    ZVIVS_SDK_Utils_MemAllocPrm r{};
    r.size = 64;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Alloc(pool, &r));
    std::string pooled = dir.file("pooled.txt");
    ZVIVS_SDK_DebugPrm again = reportTo(pooled);
    again.param = &what;
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_Debug(nullptr, &again));
    EXPECT_NE(std::string::npos, readFile(pooled).find("TOTAL|    pool|     1|"))
        << readFile(pooled);
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_Free(pool, r.virt, r.phys));
    ZVIVS_SDK_Utils_Mem_Delete(pool);
    prm.cmd = 1;
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_Debug(nullptr, &prm));
    ZVIVS_SDK_Utils_Mem_Delete(a);
    ZVIVS_SDK_Utils_Mem_Delete(b);
}

TEST_F(Mem_Handle, internalAllocatorCountsOnlyAfterTheModuleStart) {
    ZVIVS_SDK_MemAllocStat before, after;
    ZVIVS_SDK_MemAllocGetStat(&before);
    void* p = ZVIVS_SDK_MemAlloc(100);
    ZVIVS_SDK_MemAllocGetStat(&after);
    EXPECT_EQ(before.allocCnt + 1, after.allocCnt);
    EXPECT_EQ(before.allocBytes + malloc_usable_size(p), after.allocBytes);
    const size_t usable = malloc_usable_size(p);
    ZVIVS_SDK_MemFree(p);
    ZVIVS_SDK_MemAllocGetStat(&after);
    EXPECT_EQ(before.freeCnt + 1, after.freeCnt);
    EXPECT_EQ(before.freeBytes + usable, after.freeBytes);
    auto* zeroed = static_cast<unsigned char*>(ZVIVS_SDK_MemCalloc(100));
    ASSERT_NE(nullptr, zeroed);
    EXPECT_EQ(std::vector<unsigned char>(100, 0), std::vector<unsigned char>(zeroed, zeroed + 100));
    ZVIVS_SDK_MemFree(zeroed);
    LogCapture log;
    EXPECT_EQ(nullptr, ZVIVS_SDK_MemAlloc(0));
    EXPECT_TRUE(log.has("Invalid Size:0"));
    EXPECT_EQ(nullptr, ZVIVS_SDK_MemCalloc(0));
    EXPECT_TRUE(log.has("unsupported size :0"));
}

// Without the memory module the library's own allocations work but are not counted; freeing
// nothing is a broken contract.
TEST(Mem_Internal, allocatorDoesNotCountWithoutTheMemoryModule) {
    // Also not after the module has been up and gone down again.
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Init());
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_DeInit());
    ZVIVS_SDK_MemAllocStat before, after;
    ZVIVS_SDK_MemAllocGetStat(&before);
    void* p = ZVIVS_SDK_MemAlloc(100);
    ASSERT_NE(nullptr, p);
    void* q = ZVIVS_SDK_MemCalloc(50);
    ASSERT_NE(nullptr, q);
    ZVIVS_SDK_MemFree(p);
    ZVIVS_SDK_MemFree(q);
    ZVIVS_SDK_MemAllocGetStat(&after);
    EXPECT_EQ(before.allocCnt, after.allocCnt);
    EXPECT_EQ(before.allocBytes, after.allocBytes);
    EXPECT_EQ(before.freeCnt, after.freeCnt);
    EXPECT_EQ(before.freeBytes, after.freeBytes);
}

// A handle made before the memory module has started ends in the assertion, not in a handle
// without a back-end.
TEST(Mem_HandleDeath, createBeforeTheModuleStartsIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zvivs_mem_cfg_t c{};
    c.track = 1;
    snprintf(c.name, sizeof(c.name), "early");
    c.memType = ZVIVS_SDK_MEMORY_TYPE_HOST_CPU;
    ZVIVS_SDK_Utils_MemHndl h = nullptr;
    EXPECT_DEATH((logToStderr(), ZVIVS_SDK_Utils_Mem_Create(&h, &c)), "Call ZVIVS_SDK_Init First");
}

TEST(Mem_InternalDeath, freeingNothingIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH((logToStderr(), ZVIVS_SDK_MemFree(nullptr)), "ASSERT \\(ZVIVS_SDK_MemFree");
}

TEST_F(Mem_Handle, poolCarvesSplitsAndMergesItsRegion) {
    auto region = std::make_unique<PoolRegion>();
    ZVIVS_SDK_Utils_MemHndl h = make("pool", ZVIVS_SDK_MEMORY_TYPE_POOL, 1, region->bytes, 1000);
    // The back-end itself, on a second region, where its largest free block can be read.
    ZvuMemPool* pool = nullptr;
    auto region2 = std::make_unique<PoolRegion>();
    ASSERT_EQ(0, zvu_mempool_create(&pool, region2->bytes, 0, 1000));
    EXPECT_EQ(968, zvu_mempool_max_free(pool));

    struct Step {
        int32_t size;
        uint32_t align;
        uint32_t waitMs;
        int32_t result;
        int32_t maxFreeAfter;
    } steps[] = {
        {968, 1, 0, 0, 0},  // takes the whole block
        {8, 1, 0, -1, 0},   // nothing left, no wait
        {8, 1, 30, -2, 0},  // a bounded wait times out
        {8, 1, 1, -2, 0},   // the shortest one too
    };
    ZVIVS_SDK_Utils_MemAllocPrm whole{};
    for (const Step& s : steps) {
        ZVIVS_SDK_Utils_MemAllocPrm r{};
        r.size = s.size;
        r.align = s.align;
        r.waitMs = s.waitMs;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(s.result, zvu_mempool_alloc(pool, &r)) << s.size;
        // A bounded wait lasts at least its time-out, counted from the call.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(s.waitMs))
            << s.size;
        EXPECT_EQ(s.maxFreeAfter, zvu_mempool_max_free(pool));
        if (s.result == 0) whole = r;
    }
    EXPECT_EQ(0u, whole.phys) << "a region known only by its virtual range has no physical one";
    EXPECT_EQ(0, zvu_mempool_free(pool, whole.virt, 0));
    EXPECT_EQ(968, zvu_mempool_max_free(pool));

    // 960 leaves 8 bytes, 944 24, 936 just a header's 32: too few for a header and a payload, so
    // the block stays whole. 928 leaves room for a free block of 8.
    for (const auto& split : {std::make_pair(960, 0), std::make_pair(944, 0),
                              std::make_pair(936, 0), std::make_pair(928, 8)}) {
        ZVIVS_SDK_Utils_MemAllocPrm r{};
        r.size = split.first;
        ASSERT_EQ(0, zvu_mempool_alloc(pool, &r));
        EXPECT_EQ(split.second, zvu_mempool_max_free(pool)) << split.first;
        zvu_mempool_free(pool, r.virt, 0);
        EXPECT_EQ(968, zvu_mempool_max_free(pool)) << split.first;
    }

    // A remainder of just a header's size is not split off: the block stays whole, so all of
    // its 968 bytes count as used when the next request is refused.
    {
        ZVIVS_SDK_Utils_MemAllocPrm r{}, more{};
        r.size = 936;
        ASSERT_EQ(0, zvu_mempool_alloc(pool, &r));
        more.size = 8;
        LogCapture log;
        EXPECT_EQ(-1, zvu_mempool_alloc(pool, &more));
        EXPECT_TRUE(log.has("total size 1000, used 968,alloc size 8, mem pool max free size :0"))
            << log.text();
        EXPECT_EQ(0, zvu_mempool_free(pool, r.virt, 0));
    }

    // Two blocks freed in either order merge back.
    for (int order = 0; order < 2; ++order) {
        ZVIVS_SDK_Utils_MemAllocPrm a{}, b{};
        a.size = 104;
        b.size = 200;
        ASSERT_EQ(0, zvu_mempool_alloc(pool, &a));
        ASSERT_EQ(0, zvu_mempool_alloc(pool, &b));
        EXPECT_EQ(968 - 104 - 32 - 200 - 32, zvu_mempool_max_free(pool));
        zvu_mempool_free(pool, order ? a.virt : b.virt, 0);
        zvu_mempool_free(pool, order ? b.virt : a.virt, 0);
        EXPECT_EQ(968, zvu_mempool_max_free(pool));
    }

    // A size off the 8-byte grid still leaves the next header on it.
    ZVIVS_SDK_Utils_MemAllocPrm odd{};
    odd.size = 13;
    ASSERT_EQ(0, zvu_mempool_alloc(pool, &odd));
    EXPECT_EQ(968 - 16 - 32, zvu_mempool_max_free(pool));
    zvu_mempool_free(pool, odd.virt, 0);

    // Probing answers without taking; alignment is honoured; foreign addresses are refused.
    ZVIVS_SDK_Utils_MemAllocPrm probe{};
    probe.size = 500;
    probe.probe = 1;
    EXPECT_EQ(0, zvu_mempool_alloc(pool, &probe));
    EXPECT_EQ(968, zvu_mempool_max_free(pool));
    ZVIVS_SDK_Utils_MemAllocPrm al{};
    al.size = 64;
    al.align = 256;
    ASSERT_EQ(0, zvu_mempool_alloc(pool, &al));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(al.virt) % 256);
    LogCapture log;
    int outside = 0;
    EXPECT_EQ(-1, zvu_mempool_free(pool, &outside, 0));
    EXPECT_EQ(-1, zvu_mempool_free(pool, static_cast<char*>(al.virt) + 8, 0))
        << "not a block start";
    EXPECT_TRUE(log.has("AV free point illegal"));
    EXPECT_EQ(0, zvu_mempool_free(pool, al.virt, 0));

    // An aligned block behind a used one: the gap joins the used block, and freeing both gives
    // the pool back whole.
    const int32_t wholeFree = zvu_mempool_max_free(pool);
    ZVIVS_SDK_Utils_MemAllocPrm front{};
    front.size = 8;
    ASSERT_EQ(0, zvu_mempool_alloc(pool, &front));
    ZVIVS_SDK_Utils_MemAllocPrm behind{};
    behind.size = 64;
    behind.align = 128;
    ASSERT_EQ(0, zvu_mempool_alloc(pool, &behind));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(behind.virt) % 128);
    EXPECT_EQ(0, zvu_mempool_free(pool, front.virt, 0));
    EXPECT_EQ(0, zvu_mempool_free(pool, behind.virt, 0));
    EXPECT_EQ(wholeFree, zvu_mempool_max_free(pool));

    // A waiter, unbounded or within its time-out, is served by a free from another thread.
    for (uint32_t waitMs : {static_cast<uint32_t>(ZVIVS_SDK_WAIT_FOREVER), 60000u}) {
        ZVIVS_SDK_Utils_MemAllocPrm all{};
        all.size = zvu_mempool_max_free(pool);
        ASSERT_EQ(0, zvu_mempool_alloc(pool, &all));
        int32_t waited = 1;
        std::thread waiter([&] {
            ZVIVS_SDK_Utils_MemAllocPrm w{};
            w.size = 16;
            w.waitMs = waitMs;
            waited = zvu_mempool_alloc(pool, &w);
            if (waited == 0) zvu_mempool_free(pool, w.virt, 0);
        });
        ZVIVS_SDK_Osa_Msleep(20);
        zvu_mempool_free(pool, all.virt, 0);
        waiter.join();
        EXPECT_EQ(0, waited) << waitMs;
    }
    EXPECT_EQ(0, zvu_mempool_destroy(pool));

    // A region known by both its addresses: each block's physical address keeps its offset, and
    // a refused request leaves none behind.
    ZvuMemPool* mapped = nullptr;
    const uint64_t phys = 0x40000000ull;
    ASSERT_EQ(0, zvu_mempool_create(&mapped, region2->bytes, phys, 1000));
    ZVIVS_SDK_Utils_MemAllocPrm m1{}, m2{}, refused{};
    m1.size = 100;
    m2.size = 100;
    ASSERT_EQ(0, zvu_mempool_alloc(mapped, &m1));
    ASSERT_EQ(0, zvu_mempool_alloc(mapped, &m2));
    for (const auto* m : {&m1, &m2})
        EXPECT_EQ(
            phys + static_cast<uint64_t>(static_cast<unsigned char*>(m->virt) - region2->bytes),
            m->phys);
    EXPECT_EQ(static_cast<unsigned char*>(m2.virt),
              static_cast<unsigned char*>(m1.virt) + 104 + 32);
    refused.size = zvu_mempool_max_free(mapped);  // fits by size, not at this alignment
    refused.align = 1u << 20;
    refused.phys = 7;
    EXPECT_EQ(-1, zvu_mempool_alloc(mapped, &refused));
    EXPECT_EQ(0u, refused.phys);
    EXPECT_EQ(0, zvu_mempool_free(mapped, m1.virt, m1.phys));
    EXPECT_EQ(0, zvu_mempool_free(mapped, m2.virt, m2.phys));
    EXPECT_EQ(0, zvu_mempool_destroy(mapped));

    // A region known only by its physical range: blocks come as physical addresses, a free is
    // told the physical one, and the alignment gap in front of the first block stays lost.
    ZvuMemPool* physOnly = nullptr;
    const uint64_t physBase = reinterpret_cast<uintptr_t>(region2->bytes);  // flat-mapped
    ASSERT_EQ(0, zvu_mempool_create(&physOnly, nullptr, physBase, 1000));
    ZVIVS_SDK_Utils_MemAllocPrm p1{};
    p1.size = 100;
    p1.align = 64;  // the region is 64-aligned: the first data address lies 32 bytes off
    p1.virt = region2.get();
    ASSERT_EQ(0, zvu_mempool_alloc(physOnly, &p1));
    EXPECT_EQ(nullptr, p1.virt);
    EXPECT_EQ(physBase + 64, p1.phys);
    EXPECT_EQ(-1, zvu_mempool_free(physOnly, reinterpret_cast<void*>(p1.phys), 0))
        << "the virtual address is not looked at";
    EXPECT_EQ(0, zvu_mempool_free(physOnly, nullptr, p1.phys));
    EXPECT_EQ(968 - 32, zvu_mempool_max_free(physOnly));
    EXPECT_EQ(0, zvu_mempool_destroy(physOnly));

    // An aligned request in a freed block that has a used block behind it: the header moves by
    // the gap, the block behind it knows the new place, and no header is put where the payload
    // has no room for one.
    ZvuMemPool* gapped = nullptr;
    ASSERT_EQ(0, zvu_mempool_create(&gapped, region2->bytes, 0, 1000));
    ZVIVS_SDK_Utils_MemAllocPrm first{}, second{}, aligned{};
    first.size = 64;
    second.size = 64;
    ASSERT_EQ(0, zvu_mempool_alloc(gapped, &first));
    ASSERT_EQ(0, zvu_mempool_alloc(gapped, &second));
    ASSERT_EQ(0, zvu_mempool_free(gapped, first.virt, 0));
    aligned.size = 16;
    aligned.align = 64;  // the freed block's data lies 32 bytes off: its header moves by 32
    ASSERT_EQ(0, zvu_mempool_alloc(gapped, &aligned));
    EXPECT_EQ(region2->bytes + 64, aligned.virt);
    // Freeing the block behind merges it with the free rest only: 1000 - 128 bytes.
    EXPECT_EQ(0, zvu_mempool_free(gapped, second.virt, 0));
    EXPECT_EQ(1000 - 128, zvu_mempool_max_free(gapped));
    EXPECT_EQ(0, zvu_mempool_free(gapped, aligned.virt, 0));
    EXPECT_EQ(968 - 32, zvu_mempool_max_free(gapped));
    EXPECT_EQ(0, zvu_mempool_destroy(gapped));

    // A request the region's 32-bit size field does not carry (only in size64) or a size of
    // nothing is refused at once, even when it may wait: a block of no payload handed out for it
    // would have the caller write over the next header.
    for (uint32_t waitMs : {0u, static_cast<uint32_t>(ZVIVS_SDK_WAIT_FOREVER)}) {
        ZVIVS_SDK_Utils_MemAllocPrm wide{};
        wide.size64 = 100;
        wide.waitMs = waitMs;
        EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_Alloc(h, &wide)) << waitMs;
        EXPECT_EQ(nullptr, wide.virt);
        ZvuMemPool* direct = nullptr;
        ASSERT_EQ(0, zvu_mempool_create(&direct, region2->bytes, 0, 1000));
        for (int32_t size : {0, -8}) {  // a negative size would put a header before the data
            ZVIVS_SDK_Utils_MemAllocPrm nothing{};
            nothing.size = size;
            nothing.waitMs = waitMs;
            EXPECT_EQ(-1, zvu_mempool_alloc(direct, &nothing)) << waitMs << " " << size;
            EXPECT_EQ(968, zvu_mempool_max_free(direct)) << waitMs << " " << size;
        }
        EXPECT_EQ(0, zvu_mempool_destroy(direct));
    }
    EXPECT_EQ(0, statOf("pool").usingBytes);

    // Through a pool handle: the tracked sizes are the requested ones.
    ZVIVS_SDK_Utils_MemAllocPrm hr{};
    hr.size = 300;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Alloc(h, &hr));
    EXPECT_EQ(300, statOf("pool").allocBytes);
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_Free(h, hr.virt, hr.phys));
    EXPECT_EQ(0, statOf("pool").usingBytes);
    ZVIVS_SDK_Utils_Mem_Delete(h);
}

TEST_F(Mem_Handle, backtraceToggleRecordsEveryAllocationAndFree) {
    TempDir dir;
    ZVIVS_SDK_Utils_MemHndl h = make("traced", 0);
    std::string path = dir.file("bt.txt");
    int32_t what = 1;
    ZVIVS_SDK_DebugPrm prm = reportTo(path);
    prm.param = &what;
    LogCapture log;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Debug(h, &prm));
    EXPECT_TRUE(log.has("traced set print backtrace:1"));
    void* p = ZVIVS_SDK_Utils_Mem_AllocCpu(h, 24);
    ZVIVS_SDK_Utils_Mem_FreeCpu(h, p);
    ZVIVS_SDK_Utils_Mem_Debug(h, &prm);  // off again
    void* q = ZVIVS_SDK_Utils_Mem_AllocCpu(h, 48);
    ZVIVS_SDK_Utils_Mem_FreeCpu(h, q);
    std::string text = log.text();
    EXPECT_NE(std::string::npos, text.find("Alloc 24 Bytes, addr_virt"));
    EXPECT_NE(std::string::npos, text.find("Free addr_virt"));
    EXPECT_EQ(std::string::npos, text.find("Alloc 48 Bytes")) << "toggled off";
    ZVIVS_SDK_Utils_Mem_Delete(h);
}

// The report of one handle holds its rows only, with what it still uses; the toggle without a
// handle reaches the library's own allocator and every handle.
TEST_F(Mem_Handle, reportOfOneHandleAndTheToggleOfAll) {
    TempDir dir;
    ZVIVS_SDK_Utils_MemHndl h = make("solo", 0);
    void* p = ZVIVS_SDK_Utils_Mem_AllocCpu(h, 100);
    void* q = ZVIVS_SDK_Utils_Mem_AllocCpu(h, 300);
    ASSERT_TRUE(p && q);
    const size_t held = malloc_usable_size(p), freed = malloc_usable_size(q);
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_FreeCpu(h, q));
    std::string path = dir.file("solo.txt");
    int32_t what = 0;
    ZVIVS_SDK_DebugPrm prm = reportTo(path);
    prm.param = &what;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Debug(h, &prm));
    const std::string text = readFile(path);
    char row[200];
    snprintf(row, sizeof(row), "solo|     cpu|     1|%32zu|%32zu|%32zu|         2|         1|",
             held + freed, freed, held);
    EXPECT_NE(std::string::npos, text.find(row)) << text;
    EXPECT_EQ(std::string::npos, text.find("Default|")) << "no row of the library's own";

    LogCapture log;
    what = 1;
    prm.path = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Debug(nullptr, &prm));
    EXPECT_TRUE(log.has("Default set print backtrace:1"));
    EXPECT_TRUE(log.has("solo set print backtrace:1"));
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Debug(nullptr, &prm));  // off again
    EXPECT_TRUE(log.has("solo set print backtrace:0"));

    // Switched on, the library's own allocator records its frees too, as frees.
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Debug(nullptr, &prm));
    void* mine = ZVIVS_SDK_MemAlloc(8);
    ASSERT_NE(nullptr, mine);
    char freed8[64];
    snprintf(freed8, sizeof(freed8), "Free addr_virt %p, addr_phy (nil)!", mine);
    ZVIVS_SDK_MemFree(mine);
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Debug(nullptr, &prm));  // off again
    EXPECT_TRUE(log.has(freed8)) << log.text();
    ZVIVS_SDK_Utils_Mem_FreeCpu(h, p);
    ZVIVS_SDK_Utils_Mem_Delete(h);
}

// A second bring-up only counts; the module stays up until the last teardown.
TEST_F(Mem_Handle, bringUpIsCountedAndTheGlobalHandleLivesBetweenPostAndPreDeinit) {
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Init());
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_DeInit());
    ZVIVS_SDK_Utils_MemHndl h = make("stillUp", 0);  // fatal were the module down
    ASSERT_NE(nullptr, h);
    ZVIVS_SDK_Utils_Mem_Delete(h);

    LogCapture log;
    ZVIVS_SDK_Utils_MemHndl global = nullptr;
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_GetGlobalHdl(&global));
    EXPECT_TRUE(log.has("please call ZVIVS_SDK_Init first"));
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_GetGlobalHdl(nullptr));
    EXPECT_TRUE(log.has("hndl is NULL"));
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Postinit());
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Postinit());  // once only
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_GetGlobalHdl(&global));
    ASSERT_NE(nullptr, global);
    EXPECT_EQ(ZVIVS_SDK_MEMORY_TYPE_ANY, global->type);
    EXPECT_NE(nullptr, global->inner[0]);
    EXPECT_EQ(nullptr, global->inner[1]);
    EXPECT_EQ(1u, log.count("global mem handle created"));
    const ZVIVS_SDK_Utils_MemStat s = statOf("global");
    EXPECT_EQ(1u, s.track) << "the global handle is tracked";
    EXPECT_EQ(0u, s.memType);
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_PreDeinit());
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_GetGlobalHdl(&global)) << "forgotten";
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_PreDeinit());
}

// Without the module: the global handle's calls and a teardown too many are refused.
TEST(Mem_Internal, callsOfADownModuleAreRefused) {
    LogCapture log;
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_DeInit());
    EXPECT_TRUE(log.has("invalid refCnt:0"));
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_Postinit());
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_PreDeinit());
    ZVIVS_SDK_Utils_MemHndl global = nullptr;
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_GetGlobalHdl(&global));
    EXPECT_EQ(3u, log.count("mem module is not inited"));
}

// Requests a handle cannot serve are refused with their message, and nothing is counted.
TEST_F(Mem_Handle, requestsAHandleCannotServeAreRefused) {
    auto region = std::make_unique<PoolRegion>();
    ZVIVS_SDK_Utils_MemHndl pool =
        make("poolOnly", ZVIVS_SDK_MEMORY_TYPE_POOL, 1, region->bytes, 1000);
    ZVIVS_SDK_Utils_MemHndl cpu = make("cpuAligned", 0);
    LogCapture log;
    EXPECT_EQ(nullptr, ZVIVS_SDK_Utils_Mem_AllocCpu(pool, 16));
    EXPECT_TRUE(log.has("unsupported memTYPE :0"));
    int local = 0;
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_FreeCpu(pool, &local));
    EXPECT_TRUE(log.has("unsupported memTYPE of cpu"));
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_FreeExt(cpu, &local, 0, 4));
    EXPECT_TRUE(log.has("type(4) is not the same with create type(0)"));
    ZVIVS_SDK_Utils_MemHndl any = make("anyRange", ZVIVS_SDK_MEMORY_TYPE_ANY);
    log.clear();
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_FreeExt(any, &local, 0, 4));
    EXPECT_TRUE(log.has("Invalid memTYPE :4"));
    ZVIVS_SDK_Utils_MemAllocPrm wide{};
    wide.size = 16;
    wide.memType = 4;
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Mem_Alloc(any, &wide));
    // An alignment that is no power of two: the heap's error, no block, nothing counted.
    ZVIVS_SDK_Utils_MemAllocPrm odd{};
    odd.size = 64;
    odd.align = 3;
    EXPECT_EQ(EINVAL, ZVIVS_SDK_Utils_Mem_Alloc(cpu, &odd));
    EXPECT_EQ(nullptr, odd.virt);
    EXPECT_EQ(0u, statOf("cpuAligned").allocCnt);
    EXPECT_EQ(0u, statOf("poolOnly").allocCnt);
    ZVIVS_SDK_Utils_Mem_Delete(any);
    ZVIVS_SDK_Utils_Mem_Delete(cpu);
    ZVIVS_SDK_Utils_Mem_Delete(pool);
}

// Pool blocks print no backtrace record; the totals of a report start again at the next one.
TEST_F(Mem_Handle, poolBlocksHaveNoBacktraceAndTotalsStartAgainEachReport) {
    auto region = std::make_unique<PoolRegion>();
    ZVIVS_SDK_Utils_MemHndl pool =
        make("tracedPool", ZVIVS_SDK_MEMORY_TYPE_POOL, 1, region->bytes, 1000);
    TempDir dir;
    int32_t what = 1;
    const std::string bt = dir.file("bt.txt");  // the record keeps the path's pointer
    ZVIVS_SDK_DebugPrm toggle = reportTo(bt);
    toggle.param = &what;
    {
        LogCapture log;
        ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Debug(pool, &toggle));
        ZVIVS_SDK_Utils_MemAllocPrm r{};
        r.size = 64;
        ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Alloc(pool, &r));
        ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Free(pool, r.virt, r.phys));
        ZVIVS_SDK_Utils_Mem_Debug(pool, &toggle);  // off again
        EXPECT_EQ(std::string::npos, log.text().find("Alloc 64 Bytes"));
        EXPECT_EQ(std::string::npos, log.text().find("Free addr_virt"));
    }
    what = 0;
    std::string first = dir.file("first.txt"), second = dir.file("second.txt");
    ZVIVS_SDK_DebugPrm a = reportTo(first), b = reportTo(second);
    a.param = &what;
    b.param = &what;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Debug(pool, &a));
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Debug(pool, &b));
    char total[200];
    snprintf(total, sizeof(total), "TOTAL|    pool|     1|%32zu|%32zu|", size_t(64), size_t(64));
    EXPECT_NE(std::string::npos, readFile(first).find(total)) << readFile(first);
    EXPECT_NE(std::string::npos, readFile(second).find(total)) << readFile(second);
    ZVIVS_SDK_Utils_Mem_Delete(pool);
}

// The report sets the library's own memory against the baseline taken after the bring-up:
// while up what the application uses now, at the last teardown what it left.
TEST_F(Mem_Handle, reportSetsTheLibrarysMemoryAgainstItsBaseline) {
    // The baseline holds freed records too.
    ZVIVS_SDK_MemFree(ZVIVS_SDK_MemAlloc(300));
    ZVIVS_SDK_Utils_Mem_TakeCoreBaseline();
    ZVIVS_SDK_MemAllocStat base;
    ZVIVS_SDK_MemAllocGetStat(&base);
    ASSERT_GT(base.allocBytes, base.freeBytes) << "the fixture's own records are held";
    void* kept = ZVIVS_SDK_MemAlloc(1000);
    void* gone = ZVIVS_SDK_MemAlloc(500);
    ASSERT_TRUE(kept && gone);
    const size_t k = malloc_usable_size(kept), g = malloc_usable_size(gone);
    ZVIVS_SDK_MemFree(gone);
    TempDir dir;
    std::string path = dir.file("base.txt");
    int32_t what = 0;
    ZVIVS_SDK_DebugPrm prm = reportTo(path);
    prm.param = &what;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Debug(nullptr, &prm));
    const std::string text = readFile(path);
    char line[300];
    snprintf(line, sizeof(line),
             "Core using[%10zu byte]: alloc:%10zu  free:%10zu Bytes, allocCnt:%6u freeCnt:%6u",
             size_t(base.allocBytes - base.freeBytes), size_t(base.allocBytes),
             size_t(base.freeBytes), unsigned(base.allocCnt), unsigned(base.freeCnt));
    EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;
    snprintf(line, sizeof(line),
             "APP  using[%10zu byte]: alloc:%10zu  free:%10zu Bytes, allocCnt:%6u freeCnt:%6u", k,
             k + g, g, 2u, 1u);
    EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;
    // Without handles the grand total is the library's own row.
    auto figures = [&text](const char* rowStart) {
        const size_t at = text.find(rowStart);
        if (at == std::string::npos) return std::string("missing");
        const size_t from = text.find("|     1|", at);
        return text.substr(from, 8 + 3 * 33 + 2 * 11);  // Debug, bytes and counts
    };
    EXPECT_EQ(figures("Default|     cpu|"), figures("TOTAL|     all|"));
    EXPECT_EQ(figures("Default|     cpu|"), figures("TOTAL|     cpu|"));

    // The last teardown: the module's other users go first, then the figures are taken.
    ZVIVS_SDK_MemFree(kept);
    ASSERT_EQ(0, ZVIVS_SDK_Utils_RbTreeDeInit());
    OsaModules::TearDown();
    ZVIVS_SDK_MemAllocStat end;
    ZVIVS_SDK_MemAllocGetStat(&end);
    ZVIVS_SDK_Utils_Mem_TakeAppDelta();
    std::string last;
    {
        LogCapture log;
        ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_DeInit());
        last = log.text();
    }
    const uint64_t appFree = end.freeBytes - base.freeBytes;
    snprintf(line, sizeof(line),
             "Core Maybe memleak[%10zu byte]: alloc:%10zu  free:%10zu Bytes, allocCnt:%6u "
             "freeCnt:%6u",
             size_t(base.allocBytes - (end.freeBytes - appFree)), size_t(base.allocBytes),
             size_t(end.freeBytes - appFree), unsigned(base.allocCnt),
             unsigned(end.freeCnt - (end.freeCnt - base.freeCnt)));
    EXPECT_NE(std::string::npos, last.find(line)) << line << "\n" << last;
    snprintf(line, sizeof(line),
             "APP  Maybe memleak[%10zu byte]: alloc:%10zu  free:%10zu Bytes, allocCnt:%6u "
             "freeCnt:%6u",
             size_t(end.allocBytes - end.freeBytes - (base.allocBytes - base.freeBytes)),
             size_t(end.allocBytes - base.allocBytes), size_t(appFree),
             unsigned(end.allocCnt - base.allocCnt), unsigned(end.freeCnt - base.freeCnt));
    EXPECT_NE(std::string::npos, last.find(line)) << line << "\n" << last;
    // Up again for the fixture's own teardown.
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Init());
    OsaModules::SetUp();
    ASSERT_EQ(0, ZVIVS_SDK_Utils_RbTreeInit());
}
