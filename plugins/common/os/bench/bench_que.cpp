// Hand-over latency and throughput of the pointer queue against a mutex + condition variable queue.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "bench/BenchCheck.h"
#include "plugins/common/os/zvivs_osa.h"

namespace {

// Every hand-over of the OSA queue is bounded: a lost element fails the benchmark, never hangs it.
constexpr uint32_t kWaitMs = 10000;

struct Modules {
    Modules() {
        ZVIVS_SDK_Osa_MutexInit();
        ZVIVS_SDK_Osa_QueInit();
        ZVIVS_SDK_Osa_TimeInit();
    }
};

ZVIVS_SDK_Osa_QueHndl makeQue(uint32_t cap, const char* name) {
    static Modules modules;
    ZVIVS_SDK_Osa_QueAttr a{};
    a.capacity = cap;
    snprintf(a.name, sizeof(a.name), "%s", name);
    ZVIVS_SDK_Osa_QueHndl q = nullptr;
    ZVIVS_SDK_Osa_QueCreate(&q, &a);
    return q;
}

class StdQueue {
public:
    explicit StdQueue(size_t cap) : m_cap(cap) {}
    void put(void* p) {
        std::unique_lock<std::mutex> l(m_m);
        m_notFull.wait(l, [&] { return m_q.size() < m_cap; });
        m_q.push_back(p);
        m_notEmpty.notify_one();
    }
    void* get() {
        std::unique_lock<std::mutex> l(m_m);
        m_notEmpty.wait(l, [&] { return !m_q.empty(); });
        void* p = m_q.front();
        m_q.pop_front();
        m_notFull.notify_one();
        return p;
    }

private:
    size_t m_cap;
    std::mutex m_m;
    std::condition_variable m_notEmpty, m_notFull;
    std::deque<void*> m_q;
};

// Ping-pong between two threads: one round trip per iteration.
void BM_OsaQue_PingPong(benchmark::State& state) {
    ZVIVS_SDK_Osa_QueHndl ping = makeQue(1, "ping"), pong = makeQue(1, "pong");
    std::thread echo([&] {
        for (;;) {
            void* p = nullptr;
            if (ZVIVS_SDK_Osa_QueGet(ping, &p, kWaitMs) != 0) break;
            ZVIVS_SDK_Osa_QuePut(pong, p, kWaitMs);
            if (!p) break;
        }
    });
    int token = 1;
    int64_t wrong = 0;
    for (auto _ : state) {
        void* p = nullptr;
        const bool ok = ZVIVS_SDK_Osa_QuePut(ping, &token, kWaitMs) == 0 &&
                        ZVIVS_SDK_Osa_QueGet(pong, &p, kWaitMs) == 0 && p == &token;
        if (!ok) {
            ++wrong;
            break;
        }
    }
    void* p;
    ZVIVS_SDK_Osa_QuePut(ping, nullptr, kWaitMs);
    ZVIVS_SDK_Osa_QueGet(pong, &p, kWaitMs);
    echo.join();
    kvbench::expect(state, wrong == 0, "a round trip failed or came back with another element");
    ZVIVS_SDK_Osa_QueDelete(ping);
    ZVIVS_SDK_Osa_QueDelete(pong);
}
BENCHMARK(BM_OsaQue_PingPong)->UseRealTime();

void BM_StdQueue_PingPong(benchmark::State& state) {
    StdQueue ping(1), pong(1);
    std::thread echo([&] {
        for (;;) {
            void* p = ping.get();
            pong.put(p);
            if (!p) break;
        }
    });
    int token = 1;
    for (auto _ : state) {
        ping.put(&token);
        benchmark::DoNotOptimize(pong.get());
    }
    ping.put(nullptr);
    pong.get();
    echo.join();
}
BENCHMARK(BM_StdQueue_PingPong)->UseRealTime();

// One producer, one consumer, a bounded queue of range(0) slots.
void BM_OsaQue_Throughput(benchmark::State& state) {
    ZVIVS_SDK_Osa_QueHndl q = makeQue((uint32_t)state.range(0), "stream");
    constexpr int kItems = 10000;
    static char items[kItems];
    int64_t wrong = 0;
    for (auto _ : state) {
        // The consumer sees every element once, in the order put.
        std::thread consumer([&] {
            for (int i = 0; i < kItems; ++i) {
                void* p = nullptr;
                if (ZVIVS_SDK_Osa_QueGet(q, &p, kWaitMs) != 0 || p != &items[i]) {
                    ++wrong;
                    break;
                }
            }
        });
        for (int i = 0; i < kItems; ++i)
            if (ZVIVS_SDK_Osa_QuePut(q, &items[i], kWaitMs) != 0) {
                ++wrong;
                break;
            }
        consumer.join();
        state.SetItemsProcessed(state.items_processed() + kItems);
        if (wrong) break;
    }
    kvbench::expect(state, wrong == 0, "an element was lost, refused or out of order");
    ZVIVS_SDK_Osa_QueDelete(q);
}
BENCHMARK(BM_OsaQue_Throughput)->Arg(4)->Arg(64)->UseRealTime();

void BM_StdQueue_Throughput(benchmark::State& state) {
    StdQueue q((size_t)state.range(0));
    int token = 1;
    for (auto _ : state) {
        constexpr int kItems = 10000;
        std::thread consumer([&] {
            for (int i = 0; i < kItems; ++i) q.get();
        });
        for (int i = 0; i < kItems; ++i) q.put(&token);
        consumer.join();
        state.SetItemsProcessed(state.items_processed() + kItems);
    }
}
BENCHMARK(BM_StdQueue_Throughput)->Arg(4)->Arg(64)->UseRealTime();

}  // namespace
