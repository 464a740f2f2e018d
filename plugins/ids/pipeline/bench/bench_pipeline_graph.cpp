// A packet copy and a queue push/pop by the packets' leave order, against std::shared_ptr copies
// and a std::priority_queue of records with the same fields and the same comparison.
#include <cstdint>
#include <memory>
#include <queue>
#include <vector>

#include <benchmark/benchmark.h>

#include "plugins/ids/pipeline/Packet.h"

using namespace zvpipe;

namespace {

// The plain counterpart to Packet: copying one raises the payload's reference count and also
// allocates whenever indices is not empty.
struct Record {
    std::shared_ptr<OperatorIO> payload;
    int64_t value = 0;
    uint32_t epoch = 0;
    int32_t camera = 0;
    uint32_t frame = 0;
    int32_t priority = 0;
    std::vector<int32_t> indices;
    uint64_t batch_id = 0;
    uint32_t batch_num = 1, batch_index = 0;
};

// A priority_queue puts its greatest element on top, so this order lets the higher priority leave
// first, then, within an epoch, the smaller value: of (priority 4, value 7) and (priority 4, value
// 9) the 7 leaves first. For equal values the lower batch_index leaves first; across epochs the
// larger value does.
struct RecordLess {
    bool operator()(const Record& a, const Record& b) const {
        if (a.priority != b.priority) return a.priority < b.priority;
        if (a.value == b.value) return a.batch_index > b.batch_index;
        if (a.epoch == b.epoch) return a.value > b.value;
        return a.value < b.value;
    }
};

void BM_PacketCopy(benchmark::State& state) {
    Packet p = Adopt(new OperatorIO());
    // Two indices, the same 0 and 2 as in the record below, so both copies carry equal content.
    p.InsertOutputIndex(0);
    p.InsertOutputIndex(2);
    for (auto _ : state) {
        Packet copy(p);
        // Keeps the compiler from dropping the unused copy. Its destruction is part of the
        // iteration too.
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_PacketCopy);

void BM_SharedPtrRecordCopy(benchmark::State& state) {
    Record r;
    r.payload = std::make_shared<OperatorIO>();
    r.indices = {0, 2};
    for (auto _ : state) {
        Record copy(r);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_SharedPtrRecordCopy);

// The bare pointer copy shows how much of the record's cost is reference counting alone.
void BM_SharedPtrCopy(benchmark::State& state) {
    auto sp = std::make_shared<OperatorIO>();
    for (auto _ : state) {
        std::shared_ptr<OperatorIO> copy(sp);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_SharedPtrCopy);

// 64 queued packets of three priorities; each round pushes one and pops the top.
void BM_PacketQueuePushPop(benchmark::State& state) {
    std::priority_queue<Packet, std::vector<Packet>, PacketPriorityLess> q;
    Packet base = Adopt(new OperatorIO());
    int64_t ts = 0;
    // Priorities cycle through 0, 4 and 8 while timestamps keep rising.
    for (int i = 0; i < 64; ++i) q.push(base.WithTimestamp(ts++, 0).SetPriority(i % 3 * 4));
    for (auto _ : state) {
        // Worked out before ts++ so that priority and timestamp come from the same number.
        const int32_t priority = static_cast<int32_t>(ts % 3 * 4);
        q.push(base.WithTimestamp(ts++, 0).SetPriority(priority));
        // top() returns a reference into the queue, so the packet is copied before pop() destroys
        // it.
        Packet top = q.top();
        q.pop();
        benchmark::DoNotOptimize(top);
    }
}
BENCHMARK(BM_PacketQueuePushPop);

void BM_RecordQueuePushPop(benchmark::State& state) {
    std::priority_queue<Record, std::vector<Record>, RecordLess> q;
    Record base;
    base.payload = std::make_shared<OperatorIO>();
    int64_t ts = 0;
    // Same 64 entries as in the packet queue. The first timed round pushes value 64 with priority
    // 4 and pops priority 8, value 2.
    for (int i = 0; i < 64; ++i) {
        Record r = base;
        r.value = ts++;
        r.priority = i % 3 * 4;
        q.push(r);
    }
    for (auto _ : state) {
        Record r = base;
        r.priority = static_cast<int32_t>(ts % 3 * 4);
        r.value = ts++;
        q.push(r);
        Record top = q.top();
        q.pop();
        benchmark::DoNotOptimize(top);
    }
}
BENCHMARK(BM_RecordQueuePushPop);

}  // namespace
