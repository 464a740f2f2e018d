// The warn-event notifier's queue against a mutex and condition-variable deque, and the
// rule-statistics frame against a plain C loop writing the same bytes.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "app/analyser/IntelliFrameHandler.h"
#include "app/analyser/MsgQue.h"
#include "app/analyser/WarnEventNotifier.h"
#include "app/anls/VideoAnalysePacket.h"
#include "bench/BenchCheck.h"

namespace {

using Task = Zorvan::Intelli::CWarnEventNotifier::WarnEventNotifyTask;

// The baseline holds at most 1024 tasks, the same capacity the benchmarks give TMsgQue, so both
// queues work under the same bound.
class DequeQueue {
public:
    bool send(const Task& t) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A full queue refuses the task instead of waiting, so a producer that must not lose tasks
        // has to retry.
        if (m_queue.size() >= 1024) return false;
        m_queue.push_back(t);
        m_cond.notify_one();
        return true;
    }
    void recv(Task& t) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate is tested before sleeping and after each wake-up, so a notify sent before
        // the consumer waits is not lost and a spurious wake-up never reaches front() on an empty
        // deque.
        m_cond.wait(lock, [this] { return !m_queue.empty(); });
        t = m_queue.front();
        m_queue.pop_front();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<Task> m_queue;
};

// Both shared pointers stay null, so copying a sample costs mainly its string: 18 characters, more
// than the 15 that libstdc++ stores inline, hence a heap allocation per copy there.
Task sampleTask() {
    Task t;
    t.channel = 0;
    t.index = 0;
    t.code = "CrossLineDetection";
    t.action = 0;
    return t;
}

void BM_WarnQueue_SendRecv(benchmark::State& state) {
    Zorvan::Utils::TMsgQue<Task> queue(1024, 2);
    Task t = sampleTask(), out;
    int64_t wrong = 0;
    for (auto _ : state) {
        // Without the clear, a receive that delivered nothing would still hold the previous
        // iteration's text and pass the comparison below.
        out.code.clear();
        wrong += !queue.sendMessage(t, 0);
        queue.recvMessage(out, true, true);
        wrong += out.code != t.code;
    }
    kvbench::expect(state, wrong == 0, std::to_string(wrong) + " tasks refused or lost");
    state.SetItemsProcessed(state.iterations());
}

void BM_Deque_SendRecv(benchmark::State& state) {
    DequeQueue queue;
    Task t = sampleTask(), out;
    for (auto _ : state) {
        queue.send(t);
        queue.recv(out);
    }
    state.SetItemsProcessed(state.iterations());
}

// One producer, one consumer thread: 1000 tasks per iteration.
template <class Send, class Recv>
void producerConsumer(benchmark::State& state, Send send, Recv recv) {
    Task t = sampleTask();
    for (auto _ : state) {
        // The consumer is created and joined inside the timed loop, so each iteration also pays
        // for one thread start and one join, spread over 1000 tasks.
        std::thread consumer([&] {
            Task out;
            for (int i = 0; i < 1000; ++i) recv(out);
        });
        // Retrying until the queue accepts keeps the counts equal: a dropped task would leave the
        // consumer waiting for its 1000th and join() would not return.
        for (int i = 0; i < 1000; ++i)
            while (!send(t)) std::this_thread::yield();
        consumer.join();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_WarnQueue_Threads(benchmark::State& state) {
    Zorvan::Utils::TMsgQue<Task> queue(1024, 2);
    producerConsumer(
        state, [&](const Task& t) { return queue.sendMessage(t, 0); },
        [&](Task& out) { queue.recvMessage(out, true, true); });
}

void BM_Deque_Threads(benchmark::State& state) {
    DequeQueue queue;
    producerConsumer(
        state, [&](const Task& t) { return queue.send(t); }, [&](Task& out) { queue.recv(out); });
}

// packet.events points into the object's own array, so a copied StatPacket would still refer to
// the source's events; pass it by reference.
struct StatPacket {
    VideoAnalysePacket packet;
    VideoAnalyseEvent events[16];
    StatPacket() {
        std::memset(&packet, 0, sizeof packet);
        std::memset(events, 0, sizeof events);
        for (int i = 0; i < 16; ++i) {
            // Rule ids run from 1 to 16, so a swapped, repeated or zeroed record shows up in the
            // byte comparison.
            events[i].ruleId = static_cast<uint8_t>(i + 1);
            events[i].ruleType = 197;
        }
        packet.events = events;
        packet.eventNum = 16;
        packet.utc = 1623752430;
    }
};

// Declared ahead of its definition because the check in BM_RuleStatFrame needs it too.
void cFrame(const StatPacket& p, uint32_t sequence, uint8_t* frame);

void BM_RuleStatFrame(benchmark::State& state) {
    Zorvan::Intelli::Frame::CIntelliFrameHandler handler(0);
    StatPacket p;
    Zorvan::Intelli::Frame::IntelliFrameResult result;
    for (auto _ : state) {
        handler.makeRuleStatFrame(result, &p.packet);
        benchmark::DoNotOptimize(result.pieces.front().getBuffer());
    }
    state.SetItemsProcessed(state.iterations());
    // The last frame is byte for byte the plain loop's with the same sequence number, but for
    // the header's time and checksum, which the loop leaves out.
    uint8_t want[16 * 16 + 40];
    // The result object is reused by all iterations, so this holds only if each call replaces the
    // earlier pieces; the expected length is 16 * 16 + 40 = 296.
    const bool one = result.pieces.size() == 1 && result.pieces.front().getLength() == sizeof want;
    uint32_t sequence = 0;
    // The handler numbers its frames itself, so the number is read back from offset 8 for the
    // plain loop to repeat.
    if (one) std::memcpy(&sequence, result.pieces.front().getBuffer() + 8, 4);
    cFrame(p, sequence, want);
    const uint8_t* got = one ? result.pieces.front().getBuffer() : want;
    // Bytes 0 to 15 and 24 to 295 are compared, 288 of the 296; `one` comes first so that a
    // missing or short piece is never read.
    kvbench::expect(state,
                    one && std::memcmp(got, want, 16) == 0 &&
                        std::memcmp(got + 24, want + 24, sizeof want - 24) == 0,
                    "the rule-statistics frame differs from the plain loop's bytes");
}

// The same 296 bytes written by a loop into one buffer.
void cFrame(const StatPacket& p, uint32_t sequence, uint8_t* frame) {
    // For 16 events this gives 296: 24 header bytes, 8 of block head, 256 of records and 8 of
    // trailer.
    uint32_t count = p.packet.eventNum, length = 16 * count + 40;
    std::memset(frame, 0, 24);
    std::memcpy(frame, "ZVAV", 4);
    frame[4] = 0xF1;
    frame[5] = 0x15;
    std::memcpy(frame + 8, &sequence, 4);
    std::memcpy(frame + 12, &length, 4);
    // The sum covers bytes 0 to 22 and keeps the low eight bits, so it has to follow the sequence
    // and length copies.
    unsigned sum = 0;
    for (int i = 0; i < 23; ++i) sum += frame[i];
    frame[23] = static_cast<uint8_t>(sum);
    uint8_t* b = frame + 24;
    b[0] = 0x51;
    b[1] = b[2] = b[3] = 0;
    // The block length counts its own 8-byte head and the records but not the trailer: 264 for 16
    // events.
    uint32_t blockLength = 16 * count + 8;
    std::memcpy(b + 4, &blockLength, 4);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* r = b + 8 + 16 * i;
        std::memset(r, 0, 16);
        r[0] = 16;
        r[3] = p.events[i].ruleId;
        r[4] = p.events[i].ruleType;
    }
    // With 16 events the trailer starts at frame offset 288 and repeats the total length at 292,
    // ending exactly at 296.
    std::memcpy(b + 8 + 16 * count, "zvav", 4);
    std::memcpy(b + 12 + 16 * count, &length, 4);
}

void BM_RuleStatFrame_CLoop(benchmark::State& state) {
    StatPacket p;
    static uint8_t frame[16 * 16 + 40];
    uint32_t sequence = 0;
    for (auto _ : state) {
        cFrame(p, sequence++, frame);
        benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations());
}
}  // namespace

BENCHMARK(BM_WarnQueue_SendRecv);
BENCHMARK(BM_Deque_SendRecv);
// Half the work runs on the consumer thread, which the main thread's CPU time would leave out, so
// the rate is taken from wall-clock time.
BENCHMARK(BM_WarnQueue_Threads)->UseRealTime();
BENCHMARK(BM_Deque_Threads)->UseRealTime();
BENCHMARK(BM_RuleStatFrame);
BENCHMARK(BM_RuleStatFrame_CLoop);
