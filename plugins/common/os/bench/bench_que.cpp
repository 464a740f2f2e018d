// Hand-over latency and throughput of the pointer queue against a mutex + condition variable queue.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "plugins/common/os/zvivs_osa.h"

namespace {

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
            void* p;
            ZVIVS_SDK_Osa_QueGet(ping, &p, ZVIVS_SDK_WAIT_FOREVER);
            ZVIVS_SDK_Osa_QuePut(pong, p, ZVIVS_SDK_WAIT_FOREVER);
            if (!p) break;
        }
    });
    int token = 1;
    for (auto _ : state) {
        void* p;
        ZVIVS_SDK_Osa_QuePut(ping, &token, ZVIVS_SDK_WAIT_FOREVER);
        ZVIVS_SDK_Osa_QueGet(pong, &p, ZVIVS_SDK_WAIT_FOREVER);
        benchmark::DoNotOptimize(p);
    }
    void* p;
    ZVIVS_SDK_Osa_QuePut(ping, nullptr, ZVIVS_SDK_WAIT_FOREVER);
    ZVIVS_SDK_Osa_QueGet(pong, &p, ZVIVS_SDK_WAIT_FOREVER);
    echo.join();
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
    int token = 1;
    for (auto _ : state) {
        constexpr int kItems = 10000;
        std::thread consumer([&] {
            for (int i = 0; i < kItems; ++i) {
                void* p;
                ZVIVS_SDK_Osa_QueGet(q, &p, ZVIVS_SDK_WAIT_FOREVER);
            }
        });
        for (int i = 0; i < kItems; ++i) ZVIVS_SDK_Osa_QuePut(q, &token, ZVIVS_SDK_WAIT_FOREVER);
        consumer.join();
        state.SetItemsProcessed(state.items_processed() + kItems);
    }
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
