#include <gtest/gtest.h>

#include <list>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "app/infra/MemPool.h"
#include "app/infra/PoolAllocator.h"

using namespace Zorvan::Memory;

TEST(MemPool_Chunks, growByChunksAndReuse) {
    Detail::CMemPool pool(112, 64);
    EXPECT_EQ(pool.chunkCount(), 0u);
    std::vector<void*> held;
    for (int i = 0; i < 64; ++i) held.push_back(pool.allocate());
    EXPECT_EQ(pool.chunkCount(), 1u);
    held.push_back(pool.allocate());  // the 65th outstanding node
    EXPECT_EQ(pool.chunkCount(), 2u);
    EXPECT_EQ(std::set<void*>(held.begin(), held.end()).size(), held.size());  // all distinct

    void* last = held.back();
    pool.deallocate(last);
    EXPECT_EQ(pool.allocate(), last);  // last freed, first reused
    void* a = held[3];
    void* b = held[7];
    pool.deallocate(a);
    pool.deallocate(b);
    EXPECT_EQ(pool.allocate(), b);
    EXPECT_EQ(pool.allocate(), a);
    EXPECT_EQ(pool.chunkCount(), 2u);

    Detail::CMemPool tiny(4, 64);
    EXPECT_EQ(tiny.elementSize(), 8u);

    // No elements per chunk would hand out an element of an empty chunk: one each instead.
    Detail::CMemPool single(16, 0);
    void* first = single.allocate();
    void* second = single.allocate();
    EXPECT_NE(first, second);
    EXPECT_EQ(single.chunkCount(), 2u);

    // A chunk's elements are handed out in address order, each its own (pointer-aligned) size
    // apart: an odd size never makes two elements overlap.
    Detail::CMemPool odd(9, 4);
    EXPECT_EQ(odd.elementSize(), 16u);
    char* previous = static_cast<char*>(odd.allocate());
    for (int i = 1; i < 4; ++i) {
        char* next = static_cast<char*>(odd.allocate());
        EXPECT_EQ(next - previous, 16) << i;
        previous = next;
    }
}

TEST(MemPool_Chunks, sharedByThreads) {
    Detail::CMemPool pool(32, 64);
    auto work = [&] {
        for (int round = 0; round < 200; ++round) {
            std::vector<void*> mine;
            for (int i = 0; i < 50; ++i) {
                void* p = pool.allocate();
                *static_cast<int*>(p) = i;
                mine.push_back(p);
            }
            for (int i = 0; i < 50; ++i) {
                EXPECT_EQ(*static_cast<int*>(mine[i]), i);
                pool.deallocate(mine[i]);
            }
        }
    };
    std::thread t1(work), t2(work), t3(work);
    t1.join();
    t2.join();
    t3.join();
    EXPECT_LE(pool.chunkCount(), 3u);  // at most 150 nodes were out at once
}

TEST(PoolAllocator_Containers, nodeContainers) {
    struct Message {
        int id;
        char text[100];
    };
    std::list<Message, TPoolAllocator<Message>> queue;
    for (int i = 0; i < 100; ++i) queue.push_back(Message{i, {}});
    int expected = 0;
    for (const Message& m : queue) EXPECT_EQ(m.id, expected++);
    queue.clear();
    std::map<int, int, std::less<int>, TPoolAllocator<std::pair<const int, int>>> table;
    for (int i = 0; i < 10; ++i) table[i] = i * i;
    EXPECT_EQ(table[9], 81);
    TPoolAllocator<Message> allocator;
    // The dying child is a fresh run of this binary, not a fork of a process with threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(allocator.allocate(2), "assertion \\(n == 1\\)");
}

// Behind the allocator of one type: one pool whose chunks hold 64 nodes, a freed node given out
// again first, and a count other than one refused when freeing as when allocating.
TEST(PoolAllocator_Containers, onePoolOfSixtyFourNodeChunksPerType) {
    struct Node {
        char bytes[112];
    };
    TPoolAllocator<Node> allocator;
    Detail::CMemPool* pool = TPoolAllocator<Node>::pool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool, (TPoolAllocator<Node>::pool()));
    // Earlier runs of this case left their nodes free in the pool: fill it first.
    const uint32_t chunks = pool->chunkCount();
    std::vector<Node*> held;
    for (uint32_t i = 0; i < chunks * 64; ++i) held.push_back(allocator.allocate(1));
    EXPECT_EQ(pool->chunkCount(), chunks);
    held.push_back(allocator.allocate(1));
    EXPECT_EQ(pool->chunkCount(), chunks + 1);
    for (int i = 0; i < 63; ++i) held.push_back(allocator.allocate(1));
    EXPECT_EQ(pool->chunkCount(), chunks + 1);
    held.push_back(allocator.allocate(1));
    EXPECT_EQ(pool->chunkCount(), chunks + 2);

    Node* last = held.back();
    allocator.deallocate(last, 1);
    EXPECT_EQ(allocator.allocate(1), last);
    for (Node* node : held) allocator.deallocate(node, 1);
    EXPECT_EQ(pool->chunkCount(), chunks + 2);  // the pool never shrinks

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(allocator.deallocate(allocator.allocate(1), 2), "assertion \\(n == 1\\)");
}
