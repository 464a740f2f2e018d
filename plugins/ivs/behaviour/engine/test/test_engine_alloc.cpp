// The frame step takes no memory: every allocation of the process is counted (malloc, calloc and
// realloc of the linked libraries through the linker's wrapping, operator new here) while an
// engine with 8 rules judges 10,000 frames of 50 moving objects.
#include <execinfo.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "plugins/ivs/behaviour/engine/test/balg_engine_fixture.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
void count() {
    if (!g_counting.load(std::memory_order_relaxed)) return;
    if (g_allocations.fetch_add(1, std::memory_order_relaxed) < 6 &&
        std::getenv("BALG_ALLOC_TRACE")) {
        g_counting = false;
        void* frames[12];
        const int n = backtrace(frames, 12);
        backtrace_symbols_fd(frames, n, 2);
        g_counting = true;
    }
}
}  // namespace

extern "C" {
void* __real_malloc(size_t);
void* __real_calloc(size_t, size_t);
void* __real_realloc(void*, size_t);
void* __wrap_malloc(size_t n) {
    count();
    return __real_malloc(n);
}
void* __wrap_calloc(size_t n, size_t m) {
    count();
    return __real_calloc(n, m);
}
void* __wrap_realloc(void* p, size_t n) {
    count();
    return __real_realloc(p, n);
}
}

void* operator new(size_t n) {
    count();
    if (void* p = __real_malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) {
    return operator new(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

using balgtest::EngineFixture;
using balgtest::HostRule;
using balgtest::TrackedObject;

class BalgNoAllocation : public EngineFixture {};

TEST_F(BalgNoAllocation, tenThousandFramesOfFiftyObjectsAndEightRules) {
    ASSERT_EQ(0, createEngine());
    std::vector<HostRule> rules;
    for (uint32_t i = 0; i < 3; ++i)
        rules.push_back(HostRule::tripwire(i, static_cast<int16_t>(200 + 250 * i),
                                           static_cast<int16_t>(240 + 250 * i), 0x5));
    for (uint32_t i = 0; i < 3; ++i)
        rules.push_back(HostRule::crossLine(10 + i, static_cast<int16_t>(300 + 200 * i), 0x5));
    for (uint32_t i = 0; i < 2; ++i) rules.push_back(HostRule::regionRule(20 + i, 0x2 | 0x8));
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));
    std::vector<TrackedObject> objs;
    for (int i = 0; i < 50; ++i) objs.emplace_back(100 + i, 1 + (i % 2));
    std::vector<TrackedObject*> ptrs;
    for (TrackedObject& o : objs) ptrs.push_back(&o);
    const auto place = [&](int f) {
        for (int i = 0; i < 50; ++i) {
            // back and forth over the width, each object on its own row and phase
            const int span = balgtest::kWidth - 120;
            const int t = (f * (4 + i % 5) + i * 37) % (2 * span);
            const int x = t < span ? t : 2 * span - t;
            const int y = 20 * i;
            objs[i].at(static_cast<int16_t>(x), static_cast<int16_t>(y),
                       static_cast<int16_t>(x + 100), static_cast<int16_t>(y + 40));
        }
    };
    long failures = 0, alerts = 0;
    for (int f = 0; f < 200; ++f) {  // warm-up: the type filter needs history
        place(f);
        failures += frame(ptrs) != 0;
    }
    g_counting = true;
    for (int f = 200; f < 10200; ++f) {
        place(f);
        failures += frame(ptrs) != 0;
        alerts += output.alert_nr;
    }
    g_counting = false;
    EXPECT_EQ(0, failures);
    EXPECT_GT(alerts, 0);
    EXPECT_EQ(0, g_allocations.load());
}
