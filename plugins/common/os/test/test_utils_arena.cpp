// Arenas and arena pools: page and big-block accounting, reuse across resets, pool hand-out.
#include <atomic>
#include <thread>

#include "plugins/common/os/test/osa_test_util.h"
#include "plugins/common/os/zvivs_utils_arena.h"
#include "plugins/common/os/zvivs_utils_rbtree.h"

using namespace kvpos;

namespace {

class Arena_Frame : public OsaModules {
protected:
    void SetUp() override {
        ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Init());
        OsaModules::SetUp();
        ASSERT_EQ(0, ZVIVS_SDK_Utils_RbTreeInit());
        ASSERT_EQ(0, ZVIVS_SDK_Utils_Arena_Init());
        ASSERT_EQ(0, ZVIVS_SDK_Utils_ArenaPool_Init());
    }
    void TearDown() override {
        EXPECT_EQ(0, ZVIVS_SDK_Utils_Arena_DeInit());
        EXPECT_EQ(0, ZVIVS_SDK_Utils_ArenaPool_DeInit());
        EXPECT_EQ(0, ZVIVS_SDK_Utils_RbTreeDeInit());
        OsaModules::TearDown();
        EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_DeInit());
    }
    ZVIVS_SDK_Utils_ArenaHndl make(int32_t initSize) {
        ZVIVS_SDK_Utils_ArenaPrm p{};
        snprintf(p.name, sizeof(p.name), "frame");
        p.initSize = initSize;
        ZVIVS_SDK_Utils_ArenaHndl a = nullptr;
        EXPECT_EQ(0, ZVIVS_SDK_Utils_Arena_Create(&a, &p));
        return a;
    }
    // A pool "ids" of two arenas of `initSize`; null (with a failure) when it is refused.
    ZVIVS_SDK_Utils_ArenaPoolHndl makePool(int32_t initSize) {
        ZVIVS_SDK_Utils_ArenaPoolPrm p{};
        snprintf(p.name, sizeof(p.name), "ids");
        p.count = 2;
        p.initSize = initSize;
        ZVIVS_SDK_Utils_ArenaPoolHndl pool = nullptr;
        EXPECT_EQ(0, ZVIVS_SDK_Utils_ArenaPool_Create(&pool, &p));
        return pool;
    }
    // Prints the arena's page report (debug command 2) to the log, which the tests read.
    static void printPages(ZVIVS_SDK_Utils_ArenaHndl a) {
        ZVIVS_SDK_DebugPrm prm{};
        prm.cmd = 2;
        ZVIVS_SDK_Utils_Arena_Debug(a, &prm);
    }
    static ZVIVS_SDK_Utils_ArenaTotals totals(ZVIVS_SDK_Utils_ArenaHndl a) {
        ZVIVS_SDK_Utils_ArenaTotals t{};
        ZVIVS_SDK_DebugPrm prm{};
        prm.cmd = 1;
        prm.param = &t;
        ZVIVS_SDK_Utils_Arena_Debug(a, &prm);
        return t;
    }
};

}  // namespace

TEST_F(Arena_Frame, smallRequestsBumpAPageAndBigOnesGetTheirOwnBlock) {
    ZVIVS_SDK_Utils_ArenaHndl a = make(0);
    char* big = static_cast<char*>(ZVIVS_SDK_Utils_Arena_Alloc(a, 3000));
    char* s1 = static_cast<char*>(ZVIVS_SDK_Utils_Arena_Alloc(a, 100));
    ASSERT_TRUE(big && s1);
    ZVIVS_SDK_Utils_ArenaTotals t = totals(a);
    EXPECT_EQ(2u, t.totalCnt);
    EXPECT_EQ(3100u, t.totalUsing);
    EXPECT_EQ(3000u + 32u + 4096u, t.totalAlloc);
    char* s2 = static_cast<char*>(ZVIVS_SDK_Utils_Arena_Alloc(a, 1));
    char* s3 = static_cast<char*>(ZVIVS_SDK_Utils_Arena_Alloc(a, 2048));
    EXPECT_EQ(s1 + 104, s2) << "100 rounds up to 104";
    EXPECT_EQ(s2 + 8, s3) << "1 byte takes 8; 2048 is still small";
    EXPECT_EQ(2u, totals(a).totalCnt);
    for (int i = 0; i < 3000; ++i) EXPECT_EQ(0, big[i]);
    memset(big, 0x5A, 3000);
    memset(s1, 0x5A, 100);
    EXPECT_EQ(nullptr, ZVIVS_SDK_Utils_Arena_Alloc(a, 0));

    // After a reset the same big size comes back from the kept block, cleared.
    ZVIVS_SDK_Utils_Arena_Reset(a);
    EXPECT_EQ(0u, totals(a).totalUsing);
    char* again = static_cast<char*>(ZVIVS_SDK_Utils_Arena_Alloc(a, 3000));
    EXPECT_EQ(big, again);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(0, again[i]);
    char* s1b = static_cast<char*>(ZVIVS_SDK_Utils_Arena_Alloc(a, 100));
    EXPECT_EQ(s1, s1b);
    EXPECT_EQ(0, s1b[0]);
    EXPECT_EQ(2u, totals(a).totalCnt) << "no new page or block for the second frame";

    // Only a kept block of exactly the size asked for is reused: a smaller big request gets a
    // block of its own, and the kept one goes back whole at the next reset.
    ZVIVS_SDK_Utils_Arena_Reset(a);
    char* smaller = static_cast<char*>(ZVIVS_SDK_Utils_Arena_Alloc(a, 2500));
    EXPECT_NE(big, smaller);
    EXPECT_EQ(3u, totals(a).totalCnt);
    EXPECT_EQ(3000u + 32u + 2500u + 32u + 4096u, totals(a).totalAlloc);
    ZVIVS_SDK_Utils_Arena_Reset(a);
    EXPECT_EQ(2500u + 32u + 4096u, totals(a).totalAlloc);

    // A big block not asked for between two resets is given back at the second.
    ZVIVS_SDK_Utils_Arena_Reset(a);
    EXPECT_EQ(4096u, totals(a).totalAlloc);
    // It is really gone, not only uncounted: the same size now needs a block of its own.
    ASSERT_NE(nullptr, ZVIVS_SDK_Utils_Arena_Alloc(a, 2500));
    EXPECT_EQ(4u, totals(a).totalCnt);
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Arena_Destroy(a));
}

TEST_F(Arena_Frame, firstPageAndRetiredPages) {
    ZVIVS_SDK_Utils_ArenaHndl a = make(100);
    ZVIVS_SDK_Utils_ArenaTotals t = totals(a);
    EXPECT_EQ(136u, t.totalAlloc);
    EXPECT_EQ(1u, t.totalCnt);
    LogCapture log;
    printPages(a);
    EXPECT_TRUE(log.has("Arena PageBlockFree 0   :"));
    EXPECT_TRUE(log.has("Block Total bytes          =        136"));
    EXPECT_TRUE(log.has("Block Using bytes          =         32"));
    // 104 fit exactly; the next request retires the first page and opens a new one.
    EXPECT_NE(nullptr, ZVIVS_SDK_Utils_Arena_Alloc(a, 104));
    EXPECT_NE(nullptr, ZVIVS_SDK_Utils_Arena_Alloc(a, 8));
    log.clear();
    printPages(a);
    EXPECT_TRUE(log.has("Arena PageBlockFree 0   :"));
    EXPECT_TRUE(log.has("Arena PageBlockBusy 1   :"));
    EXPECT_EQ(2u, totals(a).totalCnt);
    ZVIVS_SDK_Utils_Arena_Destroy(a);
}

TEST_F(Arena_Frame, poolHandsOutArenasAndBlocksWhenAllAreTaken) {
    ZVIVS_SDK_Utils_ArenaPoolHndl pool = makePool(256);
    ASSERT_NE(nullptr, pool);
    ZVIVS_SDK_Utils_ArenaHndl a = nullptr, b = nullptr, c = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ArenaPool_Get(pool, &a));
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ArenaPool_Get(pool, &b));
    EXPECT_NE(a, b);
    ZVIVS_SDK_Utils_Arena_Alloc(a, 200);
    std::atomic<bool> got{false};
    std::thread third([&] {
        ZVIVS_SDK_Utils_ArenaPool_Get(pool, &c);
        got = true;
    });
    ZVIVS_SDK_Osa_Msleep(30);
    EXPECT_FALSE(got.load());
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ArenaPool_Put(pool, a));
    third.join();
    EXPECT_EQ(a, c) << "the most recently put arena comes out first";
    EXPECT_EQ(0u, totals(c).totalUsing) << "putting back resets";
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_ArenaPool_Put(pool, nullptr));

    LogCapture log;
    ZVIVS_SDK_DebugPrm prm{};
    prm.cmd = 0;
    ZVIVS_SDK_Utils_ArenaPool_Debug(pool, &prm);
    // count 2, 2 in use, put 3 (2 at creation), get 3, ok 3
    EXPECT_TRUE(log.has("|    2|    2|         3|         3|         3|")) << log.text();
    ZVIVS_SDK_Utils_ArenaPool_Put(pool, b);
    ZVIVS_SDK_Utils_ArenaPool_Put(pool, c);
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_ArenaPool_Put(pool, c)) << "an arena goes back only once";
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ArenaPool_Destroy(pool));
}

TEST_F(Arena_Frame, refusedParametersCreateNothing) {
    ZVIVS_SDK_Utils_ArenaHndl a = nullptr;
    LogCapture log;
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Arena_Create(&a, nullptr));
    EXPECT_TRUE(log.has("param is null"));
    EXPECT_EQ(nullptr, a);
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Arena_Destroy(nullptr));

    ZVIVS_SDK_Utils_ArenaPoolPrm p{};
    snprintf(p.name, sizeof(p.name), "empty");
    ZVIVS_SDK_Utils_ArenaPoolHndl pool = nullptr;
    for (int32_t count : {0, -3}) {
        p.count = count;
        EXPECT_EQ(-1, ZVIVS_SDK_Utils_ArenaPool_Create(&pool, &p)) << count;
        EXPECT_EQ(nullptr, pool) << count;
    }
    // Nothing was left behind: the teardown's leak checks would fail otherwise.
}

TEST_F(Arena_Frame, liveArenasAtStopAreALeak) {
    ZVIVS_SDK_Utils_ArenaHndl a = make(0);
    LogCapture log;
    // A second user of the module: its stop only lowers the count, leak or not.
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Arena_Init());
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Arena_DeInit());
    EXPECT_TRUE(log.has("pModule->refCnt:1"));
    EXPECT_FALSE(log.has("Arean leak, pls check..."));
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_Arena_DeInit());
    EXPECT_TRUE(log.has("Arean leak, pls check..."));
    EXPECT_TRUE(log.has("frame                    Arena:"));
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Arena_Init());
    ZVIVS_SDK_Utils_Arena_Destroy(a);
}

// A reset gives every retired page back to allocation: the next frame starts again in the first
// page instead of opening new ones.
TEST_F(Arena_Frame, resetReturnsRetiredPagesToAllocation) {
    ZVIVS_SDK_Utils_ArenaHndl a = make(100);
    char* first = static_cast<char*>(ZVIVS_SDK_Utils_Arena_Alloc(a, 104));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1u, totals(a).totalCnt) << "104 bytes fill the first page exactly";
    memset(first, 0x33, 104);
    ASSERT_NE(nullptr, ZVIVS_SDK_Utils_Arena_Alloc(a, 8));  // retires the first page
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Arena_Reset(a));
    LogCapture log;
    printPages(a);
    EXPECT_FALSE(log.has("PageBlockBusy")) << log.text();
    EXPECT_TRUE(log.has("Arena PageBlockFree 1   :")) << log.text();
    EXPECT_EQ(2u, log.count("Block Using bytes          =         32")) << "both pages empty";
    char* again = static_cast<char*>(ZVIVS_SDK_Utils_Arena_Alloc(a, 104));
    EXPECT_EQ(first, again);
    EXPECT_EQ(0, again[0]);
    EXPECT_EQ(0, again[103]);
    EXPECT_EQ(2u, totals(a).totalCnt);
    ZVIVS_SDK_Utils_Arena_Destroy(a);
}

// The pool's arenas carry the pool's name and their index, and the all-arena report lists every
// live arena, newest first, with the sums.
TEST_F(Arena_Frame, poolArenaNamesAndTheAllArenaReport) {
    ZVIVS_SDK_Utils_ArenaPoolHndl pool = makePool(100);
    ASSERT_NE(nullptr, pool);
    ZVIVS_SDK_Utils_ArenaHndl top = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_ArenaPool_Get(pool, &top));
    LogCapture log;
    ZVIVS_SDK_DebugPrm prm{};
    prm.cmd = 0;
    // The only live pool has id 0.
    ZVIVS_SDK_Utils_ArenaPool_Debug(pool, &prm);
    EXPECT_TRUE(log.has("|     0|ids ")) << log.text();
    // An arena without a handle makes its own, named after it.
    ZVIVS_SDK_Utils_ArenaHndl own = make(0);
    EXPECT_TRUE(log.has("module[frame_arena]")) << log.text();
    ASSERT_NE(nullptr, ZVIVS_SDK_Utils_Arena_Alloc(own, 3000));
    log.clear();
    ZVIVS_SDK_Utils_Arena_Debug(top, &prm);
    EXPECT_TRUE(log.has("ids_arenapool_1          Arena:")) << "the last pushed comes out first";
    log.clear();
    prm.cmd = 3;
    ZVIVS_SDK_Utils_Arena_Debug(nullptr, &prm);
    const std::string text = log.text();
    const size_t frame = text.find("frame                    Arena:");
    const size_t second = text.find("ids_arenapool_1");
    const size_t first = text.find("ids_arenapool_0");
    ASSERT_NE(std::string::npos, frame) << text;
    ASSERT_NE(std::string::npos, second) << text;
    ASSERT_NE(std::string::npos, first) << text;
    EXPECT_LT(frame, second);
    EXPECT_LT(second, first);
    // 3 blocks: two first pages of 136 bytes and one big block of 3032.
    EXPECT_TRUE(
        log.has("Total        3 Cnts,           3304 Bytes allocs,         3000 Bytes in used"))
        << text;
    ZVIVS_SDK_Utils_Arena_Destroy(own);
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ArenaPool_Put(pool, top));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ArenaPool_Destroy(pool));
}

// A new page holds exactly its 4064 payload bytes: what is left after the first request fits
// once, and the next byte opens another page. A busy big block reports all of it in use.
TEST_F(Arena_Frame, aNewPageHoldsItsPayloadAndABusyBlockIsAllInUse) {
    ZVIVS_SDK_Utils_ArenaHndl a = make(0);
    char* first = static_cast<char*>(ZVIVS_SDK_Utils_Arena_Alloc(a, 2048));
    char* rest = static_cast<char*>(ZVIVS_SDK_Utils_Arena_Alloc(a, 4064 - 2048));
    EXPECT_EQ(first + 2048, rest);
    EXPECT_EQ(1u, totals(a).totalCnt);
    EXPECT_NE(nullptr, ZVIVS_SDK_Utils_Arena_Alloc(a, 1));
    EXPECT_EQ(2u, totals(a).totalCnt) << "the first page is full";
    ASSERT_NE(nullptr, ZVIVS_SDK_Utils_Arena_Alloc(a, 3000));
    LogCapture log;
    printPages(a);
    EXPECT_TRUE(log.has("Arena BigBlock 2   :")) << log.text();
    EXPECT_TRUE(log.has("Block Using bytes          =       3032")) << log.text();
    ZVIVS_SDK_Utils_Arena_Destroy(a);
}

// Each pool is numbered by the live pools at its creation, and the report of all pools lists the
// newest first.
TEST_F(Arena_Frame, poolsAreNumberedInCreationOrderAndReportedNewestFirst) {
    ZVIVS_SDK_Utils_ArenaPoolHndl older = makePool(0);
    ZVIVS_SDK_Utils_ArenaPoolHndl newer = makePool(0);
    ASSERT_TRUE(older && newer);
    LogCapture log;
    ZVIVS_SDK_DebugPrm prm{};
    prm.cmd = 0;
    ZVIVS_SDK_Utils_ArenaPool_Debug(nullptr, &prm);
    const std::string text = log.text();
    EXPECT_TRUE(log.has("cnt:2")) << text;
    const size_t one = text.find("|     1|ids ");
    const size_t zero = text.find("|     0|ids ");
    ASSERT_NE(std::string::npos, one) << text;
    ASSERT_NE(std::string::npos, zero) << text;
    EXPECT_LT(one, zero);
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ArenaPool_Destroy(newer));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_ArenaPool_Destroy(older));
}

// Any first size above 0 makes a first page: the size plus its header, rounded up to 8 bytes.
TEST_F(Arena_Frame, theSmallestFirstSizeStillMakesAPage) {
    struct Case {
        int32_t initSize;
        uint64_t pageBytes, cnt;
    } cases[] = {{0, 0, 0}, {1, 40, 1}, {8, 40, 1}, {9, 48, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initSize);
        ZVIVS_SDK_Utils_ArenaHndl a = make(c.initSize);
        ASSERT_NE(nullptr, a);
        EXPECT_EQ(c.pageBytes, totals(a).totalAlloc);
        EXPECT_EQ(c.cnt, totals(a).totalCnt);
        ZVIVS_SDK_Utils_Arena_Destroy(a);
    }
}
