#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "shared/base/Log.h"
#include "shared/base/Packet.h"
#include "shared/base/PacketManager.h"

#include "shared/base/test/Capture.h"

using kv::test::captured;
using namespace Zorvan;
using namespace Zorvan::Memory;

// The packet manager is one per process and configured before its first use, so every case
// runs in a fresh process of its own.
#define IN_FRESH_PROCESS(...)                                     \
    do {                                                          \
        GTEST_FLAG_SET(death_test_style, "threadsafe");           \
        auto isolatedBody = [&] { __VA_ARGS__; };                 \
        EXPECT_EXIT(                                              \
            {                                                     \
                isolatedBody();                                   \
                std::exit(::testing::Test::HasFailure() ? 1 : 0); \
            },                                                    \
            testing::ExitedWithCode(0), "");                      \
    } while (0)

namespace {

void configurePool(PacketManagerInternal::Policy policy, uint64_t total, uint64_t chunk,
                   uint64_t align) {
    PacketManagerInternal::PoolParameter param = {total, chunk, align};
    PacketManagerInternal::config(policy, nullptr, &param);
}

int g_failureCode = 0;
void onFailure(int code) {
    g_failureCode = code;
}

int g_released = 0;
uint64_t g_releasedLength = 0;
void onRelease(uint8_t*, uint64_t length) {
    ++g_released;
    g_releasedLength = length;
}

}  // namespace

TEST(Packet_Pool, buddyRunsSplitAndMerge) {
    IN_FRESH_PROCESS({
        configurePool(PacketManagerInternal::policyPoolData, 0xC00000, 1024, 4);
        PacketManagerInternal* m = PacketManagerInternal::instance();
        EXPECT_EQ(m->freeBytes(), 0xC00000u);
        size_t size = 1;
        uint8_t* p = static_cast<uint8_t*>(m->Pool_Malloc(size));
        EXPECT_EQ(size, 1024u);
        // The 4 MiB run (from chunk 8192) is split down; its highest chunk is handed out.
        EXPECT_EQ(p - m->poolBase(), 12287 * 1024);
        size_t odd = 1025;  // rounded up to two chunks
        void* q = m->Pool_Malloc(odd);
        EXPECT_EQ(odd, 2048u);
        EXPECT_EQ(m->freeBytes(), 0xC00000u - 3072);
        m->Pool_Free(p);
        m->Pool_Free(q);
        // Merged back: one 8 MiB and one 4 MiB run, never one across the 8 MiB boundary.
        size_t eight = 8 << 20, four = 4 << 20, one = 1;
        void* a = m->Pool_Malloc(eight);
        void* b = m->Pool_Malloc(four);
        EXPECT_NE(a, nullptr);
        EXPECT_NE(b, nullptr);
        EXPECT_EQ(m->Pool_Malloc(one), nullptr);
        m->Pool_Free(a);
        m->Pool_Free(b);
        size_t twelve = 12 << 20;
        EXPECT_EQ(m->Pool_Malloc(twelve), nullptr);
        EXPECT_EQ(m->freeBytes(), 0xC00000u);
    });
}

TEST(Packet_Handle, lengthsCopiesAndReferences) {
    struct Case {
        PacketManagerInternal::Policy policy;
    } cases[] = {{PacketManagerInternal::policySystem},
                 {PacketManagerInternal::policyPool},
                 {PacketManagerInternal::policyPoolData}};
    for (const Case& c : cases) {
        IN_FRESH_PROCESS({
            configurePool(c.policy, 64 * 1024, 1024, 8);
            uint64_t before = 0;
            {
                CPacket packet(100, 0);
                ASSERT_TRUE(packet.valid());
                PacketManagerInternal* m = PacketManagerInternal::current();
                before = c.policy == PacketManagerInternal::policySystem ? 0 : m->freeBytes();
                EXPECT_EQ(packet.getLength(), 100u);
                EXPECT_EQ(packet.getExtraData(), nullptr);
                EXPECT_EQ(packet.getExtraSize(), 0u);
                EXPECT_GE(packet.getSize(), 100u);
                EXPECT_TRUE(packet.setLength(0));
                std::vector<uint8_t> bytes(150);
                for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
                uint64_t copied = packet.putBuffer(bytes.data(), bytes.size());
                EXPECT_EQ(copied, std::min<uint64_t>(150, packet.getSize()));
                EXPECT_EQ(packet.getLength(), copied);
                EXPECT_FALSE(packet.setLength(packet.getSize() + 1));
                EXPECT_EQ(packet.getLength(), copied);
                EXPECT_TRUE(packet.setLength(packet.getSize()));  // the whole area may be used
                EXPECT_EQ(packet.getLength(), packet.getSize());
                // A put goes behind the length, leaving what is before it (the same bytes go
                // back, so the copies below still see the whole run).
                EXPECT_TRUE(packet.setLength(10));
                const uint8_t more[3] = {10, 11, 12};
                EXPECT_EQ(packet.putBuffer(more, sizeof more), 3u);
                EXPECT_EQ(packet.getLength(), 13u);
                EXPECT_EQ(std::vector<uint8_t>(packet.getBuffer(), packet.getBuffer() + 13),
                          std::vector<uint8_t>(bytes.begin(), bytes.begin() + 13));
                EXPECT_TRUE(packet.setLength(copied));

                CPacket copy = packet;
                // Assignment shares the other record and lets go of the own one.
                CPacket assigned(10, 0);
                ASSERT_TRUE(assigned.valid());
                assigned = packet;
                EXPECT_EQ(assigned.getBuffer(), packet.getBuffer());
                assigned = assigned;  // itself: nothing changes
                EXPECT_EQ(assigned.getBuffer(), packet.getBuffer());
                packet.release();
                EXPECT_FALSE(packet.valid());
                EXPECT_EQ(std::memcmp(assigned.getBuffer(), bytes.data(), copied), 0);
                assigned.release();
                // An empty packet answers 0, null or false and changes nothing.
                EXPECT_EQ(packet.getBuffer(), nullptr);
                EXPECT_EQ(packet.getLength(), 0u);
                EXPECT_EQ(packet.getSize(), 0u);
                EXPECT_EQ(packet.getExtraData(), nullptr);
                EXPECT_EQ(packet.getExtraSize(), 0u);
                EXPECT_FALSE(packet.setLength(0));
                EXPECT_EQ(packet.putBuffer(bytes.data(), 1), 0u);
                EXPECT_EQ(std::memcmp(copy.getBuffer(), bytes.data(), copied), 0);

                CPacket withExtra(10, 24);
                ASSERT_TRUE(withExtra.valid());
                EXPECT_NE(withExtra.getExtraData(), nullptr);
                EXPECT_EQ(withExtra.getExtraSize(), 24u);
                std::memset(withExtra.getExtraData(), 0xAB, 24);
                std::memset(withExtra.getBuffer(), 0xCD, withExtra.getSize());
                EXPECT_EQ(withExtra.getExtraData()[23], 0xAB);

                // An extra size off the alignment still leaves the record its own bytes; the
                // last free byte of the data area takes one byte and no more.
                CPacket oddExtra(10, 9);
                ASSERT_TRUE(oddExtra.valid());
                std::memset(oddExtra.getExtraData(), 0xAB, 9);
                std::memset(oddExtra.getBuffer(), 0xCD, oddExtra.getSize());
                EXPECT_EQ(oddExtra.getExtraSize(), 9u);
                EXPECT_TRUE(oddExtra.setLength(oddExtra.getSize() - 1));
                EXPECT_EQ(oddExtra.putBuffer(bytes.data(), 2), 1u);
                EXPECT_EQ(oddExtra.getLength(), oddExtra.getSize());
                EXPECT_EQ(oddExtra.putBuffer(bytes.data(), 2), 0u);
            }
            if (c.policy != PacketManagerInternal::policySystem) {
                EXPECT_EQ(PacketManagerInternal::current()->freeBytes(), 64u * 1024);
            }
            (void)before;
        });
    }
}

TEST(Packet_Pool, exhaustionGivesEmptyPackets) {
    IN_FRESH_PROCESS({
        Infra::setLogLevel(4);
        configurePool(PacketManagerInternal::policyPool, 4096, 1024, 8);
        PacketManagerInternal::setPacketFailureCallback(Infra::TFunction1<void, int>(&onFailure));
        std::vector<CPacket> held;
        std::string out = captured([&] {
            for (int i = 0; i < 8; ++i) {
                CPacket p(512, 0);
                if (!p.valid()) break;
                held.push_back(p);
            }
        });
        EXPECT_EQ(held.size(), 4u);
        EXPECT_NE(out.find("CPacket No Free Space, totalSize:4096, freeSize:0 \n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("PacketInternal::create(): NO enough, need size:512 ext:0\n"),
                  std::string::npos);
        EXPECT_EQ(g_failureCode, 0x1000000D);
        held.pop_back();
        EXPECT_TRUE(CPacket(512, 0).valid());  // a released run is reused
    });
    // The start-up's policy takes only the data area from the pool: the same refusal.
    IN_FRESH_PROCESS({
        Infra::setLogLevel(4);
        configurePool(PacketManagerInternal::policyPoolData, 4096, 1024, 8);
        PacketManagerInternal::setPacketFailureCallback(Infra::TFunction1<void, int>(&onFailure));
        CPacket whole(4096, 16);
        ASSERT_TRUE(whole.valid());
        std::string out = captured([&] { EXPECT_FALSE(CPacket(1, 16).valid()); });
        EXPECT_NE(out.find("PacketInternal::create(): 2 NO enough, need size:1 ext:16\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(g_failureCode, 0x1000000D);
        EXPECT_TRUE(CPacket(0, 16).valid());  // no data area, nothing from the pool
        whole.release();
        EXPECT_TRUE(CPacket(1, 16).valid());
    });
}

TEST(Packet_Config, onlyBeforeTheFirstPacket) {
    IN_FRESH_PROCESS({
        Infra::setLogLevel(4);
        configurePool(PacketManagerInternal::policyPool, 8192, 1024, 8);
        configurePool(PacketManagerInternal::policyPool, 16384, 2048, 16);  // overrides
        CPacket first(1, 0);
        PacketManagerInternal* m = PacketManagerInternal::current();
        ASSERT_NE(m, nullptr);
        // The second configuration's 2 KiB chunks: data, then the record, aligned to 16.
        uint64_t record = (sizeof(OldPacketInternal) + 15) & ~15ULL;
        EXPECT_EQ(first.getSize(), 2048u - record);
        std::string out =
            captured([] { configurePool(PacketManagerInternal::policySystem, 4096, 1024, 8); });
        EXPECT_NE(out.find("Packet Manager has been configured!\n"), std::string::npos) << out;
        EXPECT_EQ(m->policy(), PacketManagerInternal::policyPool);
        EXPECT_EQ(m->alignment(), 16u);
    });
}

// Policy 1 takes packets from the heap, without a pool; a pool of three chunks is two runs, one of
// two chunks and one of one.
TEST(Packet_Config, systemPolicyAndAnOddChunkCount) {
    IN_FRESH_PROCESS({
        Infra::setLogLevel(4);
        std::string out = captured([] {
            configurePool(PacketManagerInternal::policySystem, 4096, 1024, 8);
            EXPECT_TRUE(CPacket(100, 0).valid());
        });
        EXPECT_NE(out.find("CPacketManager: System Policy\n"), std::string::npos) << out;
        PacketManagerInternal* m = PacketManagerInternal::current();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->policy(), PacketManagerInternal::policySystem);
        EXPECT_EQ(m->freeBytes(), 0u);
    });
    IN_FRESH_PROCESS({
        configurePool(PacketManagerInternal::policyPool, 3 * 1024, 1024, 8);
        PacketManagerInternal* m = PacketManagerInternal::instance();
        EXPECT_EQ(m->freeBytes(), 3u * 1024);
        size_t two = 2048, one = 1024;
        EXPECT_NE(m->Pool_Malloc(two), nullptr);
        EXPECT_NE(m->Pool_Malloc(one), nullptr);
    });
}

// A packet that wraps memory of its own makes the manager: configuration is over from then on.
TEST(Packet_Config, aWrappingPacketMakesTheManager) {
    IN_FRESH_PROCESS({
        Infra::setLogLevel(4);
        uint8_t mine[4] = {};
        CPacket wrapped(mine, sizeof mine, OldPacketInternal::ReleaseProc());
        EXPECT_NE(PacketManagerInternal::current(), nullptr);
        std::string out =
            captured([] { configurePool(PacketManagerInternal::policySystem, 4096, 1024, 8); });
        EXPECT_NE(out.find("Packet Manager has been configured!\n"), std::string::npos) << out;
    });
}

TEST(Packet_Config, policyNoneStillWraps) {
    IN_FRESH_PROCESS({
        Infra::setLogLevel(6);
        PacketManagerInternal::config(PacketManagerInternal::policyNone, nullptr, nullptr);
        std::string out = captured([] { EXPECT_FALSE(CPacket(16, 0).valid()); });
        EXPECT_NE(out.find("tracepoint:\n"), std::string::npos);
        uint8_t mine[8] = {1, 2, 3};
        {
            CPacket wrapped(mine, sizeof mine, OldPacketInternal::ReleaseProc(&onRelease));
            EXPECT_EQ(wrapped.getBuffer(), mine);
            EXPECT_EQ(wrapped.getSize(), 8u);
            EXPECT_TRUE(wrapped.setLength(3));
            CPacket copy(wrapped);
        }
        EXPECT_EQ(g_released, 1);
        EXPECT_EQ(g_releasedLength, 3u);
    });
}

namespace {
// A memory operator that counts its calls.
int g_mallocs = 0, g_frees = 0, g_memcpys = 0;
void* countedMalloc(size_t size) {
    ++g_mallocs;
    return std::malloc(size);
}
void countedFree(void* p) {
    ++g_frees;
    std::free(p);
}
void* countedMemcpy(void* d, const void* s, size_t n) {
    ++g_memcpys;
    return std::memcpy(d, s, n);
}
void* refusingMalloc(size_t) {
    return nullptr;
}
void makeManagerWithoutMemory() {
    PacketManagerInternal::MemoryOperator memop = {
        Infra::TFunction1<void*, size_t>(&refusingMalloc),
        Infra::TFunction1<void, void*>(&countedFree),
        Infra::TFunction3<void*, void*, const void*, size_t>(&countedMemcpy)};
    PacketManagerInternal::config(PacketManagerInternal::policyPool, &memop, nullptr);
    PacketManagerInternal::instance();
}
void configureCounted(PacketManagerInternal::Policy policy) {
    PacketManagerInternal::MemoryOperator memop = {
        Infra::TFunction1<void*, size_t>(&countedMalloc),
        Infra::TFunction1<void, void*>(&countedFree),
        Infra::TFunction3<void*, void*, const void*, size_t>(&countedMemcpy)};
    PacketManagerInternal::PoolParameter param = {64 * 1024, 1024, 8};
    PacketManagerInternal::config(policy, &memop, &param);
}
}  // namespace

// The configured memory operator: per packet under policy 1, for the pool block under policy 2
// (copies use it only from pool to pool), and for every copy where there is no pool.
TEST(Packet_Config, memoryOperatorServesItsPolicy) {
    IN_FRESH_PROCESS({
        configureCounted(PacketManagerInternal::policySystem);
        uint8_t bytes[64] = {7};
        {
            CPacket p(100, 0);
            ASSERT_TRUE(p.valid());
            EXPECT_EQ(g_mallocs, 1);
            EXPECT_TRUE(p.setLength(0));
            EXPECT_EQ(p.putBuffer(bytes, sizeof bytes), sizeof bytes);
            EXPECT_EQ(g_memcpys, 1);
            EXPECT_EQ(g_frees, 0);
        }
        EXPECT_EQ(g_frees, 1);
    });
    IN_FRESH_PROCESS({
        configureCounted(PacketManagerInternal::policyPool);
        PacketManagerInternal::instance();
        EXPECT_EQ(g_mallocs, 1);  // the pool block, once
        uint8_t bytes[64] = {7};
        CPacket p(100, 0), q(100, 0);
        EXPECT_EQ(g_mallocs, 1);
        EXPECT_TRUE(p.setLength(0));
        EXPECT_EQ(p.putBuffer(bytes, sizeof bytes), sizeof bytes);
        EXPECT_EQ(g_memcpys, 0);  // from outside the pool: the C library's
        EXPECT_TRUE(q.setLength(0));
        EXPECT_EQ(q.putBuffer(p.getBuffer(), 64), 64u);
        EXPECT_EQ(g_memcpys, 1);  // pool to pool
        EXPECT_EQ(q.getBuffer()[0], 7);
    });
    IN_FRESH_PROCESS({
        configureCounted(PacketManagerInternal::policyPool);
        // One packet over the whole pool starts at its base: a copy there is still in the pool.
        PacketManagerInternal* m = PacketManagerInternal::instance();
        CPacket whole(32 * 1024 + 1, 0);
        ASSERT_TRUE(whole.valid());
        ASSERT_EQ(whole.getBuffer(), m->poolBase());
        std::memset(whole.getBuffer(), 9, 200);
        EXPECT_TRUE(whole.setLength(0));
        EXPECT_EQ(whole.putBuffer(whole.getBuffer() + 100, 50), 50u);
        EXPECT_EQ(g_memcpys, 1);
    });
    IN_FRESH_PROCESS({
        configureCounted(PacketManagerInternal::policyNone);
        uint8_t mine[8] = {}, bytes[4] = {1, 2, 3, 4};
        CPacket wrapped(mine, sizeof mine, OldPacketInternal::ReleaseProc());
        EXPECT_TRUE(wrapped.setLength(0));
        EXPECT_EQ(wrapped.putBuffer(bytes, sizeof bytes), 4u);
        EXPECT_EQ(g_memcpys, 1);
        EXPECT_EQ(mine[3], 4);
        EXPECT_EQ(g_mallocs, 0);
    });
}

TEST(Packet_Pool, adviseReturnsLargeFreeRuns) {
    IN_FRESH_PROCESS({
        Infra::setLogLevel(5);
        configurePool(PacketManagerInternal::policyPoolData, 12 * 1024, 1024, 8);
        PacketManagerInternal* m = PacketManagerInternal::instance();
        std::string out = captured([&] { m->advise(0); });
        // One 8 KiB run (advised: its whole pages) and one 4 KiB run (skipped).
        size_t at = out.find("free: 0x3000, advise: ");
        ASSERT_NE(at, std::string::npos) << out;
        unsigned long advised = std::strtoul(out.c_str() + at + 22, nullptr, 16);
        EXPECT_TRUE(advised == 4096 || advised == 8192) << advised;
    });
    IN_FRESH_PROCESS({
        Infra::setLogLevel(5);
        // With 8 KiB chunks even a run of one chunk is large enough: 16 KiB + 8 KiB, whole pages
        // (the pool base is chunk-aligned).
        configurePool(PacketManagerInternal::policyPoolData, 3 * 8192, 8192, 8);
        PacketManagerInternal* m = PacketManagerInternal::instance();
        std::string out = captured([&] { m->advise(0); });
        EXPECT_NE(out.find("free: 0x6000, advise: 0x6000\n"), std::string::npos) << out;
    });
}

// Under policy 3 a packet of size 0 has no data area, only its extra area.
TEST(Packet_Pool, sizeZeroHasNoDataArea) {
    IN_FRESH_PROCESS({
        configurePool(PacketManagerInternal::policyPoolData, 64 * 1024, 1024, 8);
        CPacket p(0, 16);
        ASSERT_TRUE(p.valid());
        EXPECT_EQ(p.getBuffer(), nullptr);
        EXPECT_EQ(p.getSize(), 0u);
        EXPECT_EQ(p.getLength(), 0u);
        EXPECT_EQ(p.putBuffer("x", 1), 0u);
        ASSERT_NE(p.getExtraData(), nullptr);
        std::memset(p.getExtraData(), 0x5A, 16);
        EXPECT_EQ(PacketManagerInternal::current()->freeBytes(), 64u * 1024);  // no run taken
    });
}

TEST(Packet_Pool, recordBlocksAreReused) {
    IN_FRESH_PROCESS({
        configurePool(PacketManagerInternal::policyPoolData, 64 * 1024, 1024, 4);
        uint8_t* firstExtra = nullptr;
        uint8_t* firstData = nullptr;
        {
            CPacket p(300, 16);
            firstExtra = p.getExtraData();
            firstData = p.getBuffer();
        }
        for (int i = 0; i < 3; ++i) {
            CPacket again(300, 16);  // the same run and the same record block, no new memory
            EXPECT_EQ(again.getExtraData(), firstExtra);
            EXPECT_EQ(again.getBuffer(), firstData);
        }
    });
}

// The first packets of a process come from several threads at once: each thread finds the one
// manager made by whichever came first, with its pool whole.
TEST(Packet_Pool, firstPacketsFromManyThreadsShareOneWholeManager) {
    IN_FRESH_PROCESS({
        configurePool(PacketManagerInternal::policyPoolData, 256 * 1024, 1024, 8);
        const int kThreads = 4, kPackets = 50;
        std::atomic<bool> go{false};
        std::atomic<int> ready{0}, bad{0};
        std::vector<PacketManagerInternal*> seen(kThreads, nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                ++ready;
                while (!go.load()) std::this_thread::yield();
                for (int i = 0; i < kPackets; ++i) {
                    CPacket p(100, 0);
                    if (!p.valid() || p.getSize() < 100) {
                        ++bad;
                        continue;
                    }
                    std::memset(p.getBuffer(), t, 100);
                    if (p.getBuffer()[99] != t) ++bad;
                }
                seen[t] = PacketManagerInternal::current();
            });
        }
        while (ready.load() < kThreads) std::this_thread::yield();
        go = true;
        for (std::thread& th : threads) th.join();
        EXPECT_EQ(bad.load(), 0);
        ASSERT_NE(seen[0], nullptr);
        for (PacketManagerInternal* m : seen) EXPECT_EQ(m, seen[0]);
    });
}

// Policy 0 and null arguments keep what an earlier call set; the alignment is the largest power
// of two not above the configured one.
TEST(Packet_Config, policyZeroAndNullArgumentsKeepTheEarlierSetting) {
    IN_FRESH_PROCESS({
        configurePool(PacketManagerInternal::policyPool, 8192, 2048, 12);
        PacketManagerInternal::config(static_cast<PacketManagerInternal::Policy>(0), nullptr,
                                      nullptr);
        CPacket first(1, 0);
        ASSERT_TRUE(first.valid());
        PacketManagerInternal* m = PacketManagerInternal::current();
        EXPECT_EQ(m->policy(), PacketManagerInternal::policyPool);
        EXPECT_EQ(m->alignment(), 8u);
        EXPECT_EQ(m->freeBytes(), 8192u - 2048);  // one 2 KiB chunk of an 8 KiB pool
    });
}

// Parameters that break the pool's rules end the process before anything is stored.
TEST(Packet_ConfigDeathTest, parametersOutsideTheRulesEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        uint64_t total, chunk, align;
        const char* text;
    } cases[] = {
        {4096, 512, 8, "param->chunkSize >= 1024"},
        {4096 + 1024, 2048, 8, "param->totalSize % param->chunkSize == 0"},
        {4096, 1024, 2, "param->alignSize >= 4"},
    };
    for (const Case& c : cases)
        EXPECT_DEATH(configurePool(PacketManagerInternal::policyPool, c.total, c.chunk, c.align),
                     c.text)
            << c.chunk << " " << c.align;
}

// A freed run goes to the front of its list, so the next request of its size takes it again.
TEST(Packet_Pool, theRunFreedLastIsHandedOutFirst) {
    IN_FRESH_PROCESS({
        configurePool(PacketManagerInternal::policyPool, 4096, 1024, 8);
        PacketManagerInternal* m = PacketManagerInternal::instance();
        uint8_t* chunk[4] = {};
        for (int i = 3; i >= 1; --i) {
            size_t one = 1;
            chunk[i] = static_cast<uint8_t*>(m->Pool_Malloc(one));
            ASSERT_EQ(chunk[i] - m->poolBase(), i * 1024) << i;
        }
        // Chunk 0 is free; freeing 3 (its buddy 2 in use) puts 3 before it.
        m->Pool_Free(chunk[3]);
        size_t one = 1;
        EXPECT_EQ(m->Pool_Malloc(one), chunk[3]);
    });
}

// Without memory for the pool the manager cannot be made: the process ends.
TEST(Packet_ConfigDeathTest, noMemoryForThePoolEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(makeManagerWithoutMemory(), "assertion \\(0\\) failed in .*PacketManagerInternal");
}
