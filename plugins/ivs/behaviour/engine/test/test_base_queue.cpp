// Loop queue: the ring keeps length - 1 records, k = 1 is the newest, an empty queue reads zeros.
#include <cstring>
#include <vector>

#include "plugins/ivs/behaviour/engine/base/base_loop_queue.h"
#include "plugins/ivs/behaviour/engine/test/balg_test_util.h"

namespace {

struct Queue {
    explicit Queue(int32_t length, int32_t stride = 4)
        : data(static_cast<size_t>(length * stride)) {
        q.stride = stride;
        q.length = length;
        q.buffer = data.data();
    }
    int32_t get(int32_t k) {
        int32_t v = -1;
        EXPECT_EQ(0, LOOP_QUEUE_GET_K(&q, &v, k));
        return v;
    }
    std::vector<uint8_t> data;
    loop_queue_t q{};
};

}  // namespace

TEST(BalgLoopQueue, keepsTheNewestLengthMinusOne) {
    Queue t(4);
    for (int32_t v = 1; v <= 5; ++v) ASSERT_EQ(0, loop_queue_push(&t.q, &v));
    EXPECT_EQ(3, loop_queue_get_size(&t.q));
    EXPECT_EQ(5, t.get(1));
    EXPECT_EQ(4, t.get(2));
    EXPECT_EQ(3, t.get(3));
    int32_t front = 0;
    EXPECT_EQ(0, loop_queue_get_front_data(&t.q, &front));
    EXPECT_EQ(3, front);

    EXPECT_EQ(0, loop_queue_set_front_index(&t.q, 1));
    EXPECT_EQ(1, loop_queue_get_size(&t.q));
    EXPECT_EQ(0, loop_queue_get_front_data(&t.q, &front));
    EXPECT_EQ(5, front);
}

TEST(BalgLoopQueue, nullPushIntoAFullQueueStillDropsTheOldest) {
    Queue t(4);
    for (int32_t v = 1; v <= 3; ++v) loop_queue_push(&t.q, &v);
    EXPECT_EQ(-15, loop_queue_push(&t.q, nullptr));
    EXPECT_EQ(2, loop_queue_get_size(&t.q));
    int32_t front = 0;
    loop_queue_get_front_data(&t.q, &front);
    EXPECT_EQ(2, front);
}

TEST(BalgLoopQueue, emptyAndLengthOneQueuesReadZeros) {
    balgtest::LogCapture log;
    Queue one(1);
    int32_t v = 7;
    ASSERT_EQ(0, loop_queue_push(&one.q, &v));
    EXPECT_EQ(0, loop_queue_get_size(&one.q));
    int32_t out = 9;
    EXPECT_EQ(0, LOOP_QUEUE_GET_K(&one.q, &out, 1));
    EXPECT_EQ(0, out);
    EXPECT_TRUE(
        log.has("[common]call file_name:loop_queue, line:10086, loop_queue_get_k_curr_data queue "
                "is empty"));
    EXPECT_EQ(-15, LOOP_QUEUE_GET_K(&one.q, nullptr, 1));
}

TEST(BalgLoopQueue, copyNeedsEqualShapesAndMemsetEmpties) {
    Queue a(4, 16), b(4, 32), c(4, 16);
    uint8_t rec[16] = {1, 2, 3};
    loop_queue_push(&a.q, rec);
    EXPECT_EQ(-15, loop_queue_memcpy(&b.q, &a.q));
    EXPECT_EQ(0, loop_queue_get_size(&b.q));
    ASSERT_EQ(0, loop_queue_memcpy(&c.q, &a.q));
    EXPECT_EQ(1, loop_queue_get_size(&c.q));
    uint8_t got[16] = {};
    LOOP_QUEUE_GET_K(&c.q, got, 1);
    EXPECT_EQ(0, std::memcmp(rec, got, 16));
    ASSERT_EQ(0, loop_queue_memset(&c.q));
    EXPECT_EQ(0, loop_queue_get_size(&c.q));
    loop_queue_t zero{};
    EXPECT_EQ(-15, loop_queue_memset(&zero));
    EXPECT_EQ(-15, loop_queue_set_front_index(&zero, 1));
    loop_queue_t zero2{};
    EXPECT_EQ(-15, loop_queue_memcpy(&zero2, &zero));  // equal shapes, but nothing to copy
    EXPECT_EQ(0, loop_queue_get_size(&zero));

    // Lengths must agree as well as strides.
    Queue longer(8, 16);
    EXPECT_EQ(-15, loop_queue_memcpy(&longer.q, &a.q));
    EXPECT_EQ(0, loop_queue_get_size(&longer.q));

    // A queue that wrapped round (front past slot 0) is empty again after memset: both indexes
    // go back to 0, so a read finds nothing.
    Queue w(4);
    for (int32_t v = 1; v <= 6; ++v) ASSERT_EQ(0, loop_queue_push(&w.q, &v));
    ASSERT_NE(0, w.q.front);
    ASSERT_EQ(0, loop_queue_memset(&w.q));
    EXPECT_EQ(0, w.q.front);
    EXPECT_EQ(0, w.q.rear);
    for (const uint8_t byte : w.data) EXPECT_EQ(0, byte);
    EXPECT_EQ(0, loop_queue_get_size(&w.q));
    EXPECT_EQ(0, w.get(1));
}

// The oldest element of an empty queue reads as zeros too, with the warning that names no
// caller; a null destination is refused.
TEST(BalgLoopQueue, frontOfAnEmptyQueueReadsZeros) {
    balgtest::LogCapture log;
    Queue t(4);
    int32_t out = 9;
    EXPECT_EQ(0, loop_queue_get_front_data(&t.q, &out));
    EXPECT_EQ(0, out);
    EXPECT_TRUE(log.has("loop_queue_get_k_curr_data queue is empty"));
    EXPECT_FALSE(log.has("call file_name"));
    EXPECT_EQ(-15, loop_queue_get_front_data(&t.q, nullptr));
}

// A copy of a queue that wrapped round (front past slot 0) holds the same records in the same
// order, oldest to newest, and goes on from there as the source would.
TEST(BalgLoopQueue, aCopyOfAWrappedQueueReadsTheSame) {
    Queue src(4), dst(4);
    for (int32_t v = 1; v <= 6; ++v) ASSERT_EQ(0, loop_queue_push(&src.q, &v));
    ASSERT_NE(0, src.q.front);
    ASSERT_EQ(0, loop_queue_memcpy(&dst.q, &src.q));
    EXPECT_EQ(3, loop_queue_get_size(&dst.q));
    int32_t front = 0;
    EXPECT_EQ(0, loop_queue_get_front_data(&dst.q, &front));
    EXPECT_EQ(4, front);
    for (int32_t k = 1; k <= 3; ++k) EXPECT_EQ(7 - k, dst.get(k)) << k;
    const int32_t next = 7;
    ASSERT_EQ(0, loop_queue_push(&dst.q, &next));
    EXPECT_EQ(0, loop_queue_get_front_data(&dst.q, &front));
    EXPECT_EQ(5, front);
    EXPECT_EQ(7, dst.get(1));
}
