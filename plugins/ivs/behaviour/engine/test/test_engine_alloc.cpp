// The engine's memory: the frame step takes none (every allocation of the process is counted:
// malloc, calloc and realloc of the linked libraries through the linker's wrapping, operator new
// here) while 8 rules judge 10,000 frames of 50 moving objects; and the engine stays inside the
// blocks it sized (each large block ends at an inaccessible page).
#include <execinfo.h>
#include <sys/mman.h>
#include <unistd.h>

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
// Guarded blocks: a large request ends flush against a page that cannot be touched.
constexpr size_t kGuardFrom = 64 * 1024;
struct Guarded {
    void* ptr;
    uint8_t* map;
    size_t map_len;
    size_t size;
};
std::atomic<bool> g_guarding{false};
std::atomic<int> g_guarded_served{0};
Guarded g_guarded[256];
std::atomic<int> g_guarded_n{0};

void* guardedAlloc(size_t n) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t size = (n + 15) & ~size_t{15};
    const size_t body = (size + page - 1) / page * page;
    const int slot = g_guarded_n.fetch_add(1);
    if (slot >= 256) return nullptr;
    auto* map = static_cast<uint8_t*>(
        ::mmap(nullptr, body + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (map == MAP_FAILED) return nullptr;
    ::mprotect(map + body, page, PROT_NONE);
    void* p = map + body - size;
    g_guarded[slot] = {p, map, body + page, n};
    g_guarded_served.fetch_add(1);
    return p;
}
Guarded* findGuarded(void* p) {
    const int n = g_guarded_n.load() < 256 ? g_guarded_n.load() : 256;
    for (int i = 0; i < n; ++i)
        if (g_guarded[i].ptr == p && p != nullptr) return &g_guarded[i];
    return nullptr;
}

}  // namespace

extern "C" {
void* __real_malloc(size_t);
void* __real_calloc(size_t, size_t);
void* __real_realloc(void*, size_t);
void __real_free(void*);
size_t __real_malloc_usable_size(void*);
void* __wrap_malloc(size_t n) {
    count();
    if (g_guarding.load() && n >= kGuardFrom)
        if (void* p = guardedAlloc(n)) return p;
    return __real_malloc(n);
}
void* __wrap_calloc(size_t n, size_t m) {
    count();
    if (g_guarding.load() && m != 0 && n <= SIZE_MAX / m && n * m >= kGuardFrom)
        if (void* p = guardedAlloc(n * m)) return p;  // mapped pages are zero
    return __real_calloc(n, m);
}
void* __wrap_realloc(void* p, size_t n) {
    count();
    if (Guarded* g = findGuarded(p)) {
        void* q = __real_malloc(n);
        if (q != nullptr) std::memcpy(q, p, n < g->size ? n : g->size);
        ::munmap(g->map, g->map_len);
        g->ptr = nullptr;
        return q;
    }
    return __real_realloc(p, n);
}
void __wrap_free(void* p) {
    if (Guarded* g = findGuarded(p)) {
        ::munmap(g->map, g->map_len);
        g->ptr = nullptr;
        return;
    }
    __real_free(p);
}
size_t __wrap_malloc_usable_size(void* p) {
    if (Guarded* g = findGuarded(p)) return g->size;
    return __real_malloc_usable_size(p);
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
// The no-throw forms come from the same heap, so that a sanitizer's own forms never pair with
// the frees above.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    count();
    return __real_malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t& tag) noexcept {
    return operator new(n, tag);
}
void operator delete(void* p) noexcept {
    __wrap_free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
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
    std::vector<HostRule> rules = balgtest::eightRules();
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));
    std::vector<TrackedObject> objs;
    for (int i = 0; i < 50; ++i) objs.emplace_back(100 + i, 1 + (i % 2));
    std::vector<TrackedObject*> ptrs;
    for (TrackedObject& o : objs) ptrs.push_back(&o);
    const auto place = [&](int f) { balgtest::backAndForth(objs, f, 20); };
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

// The benchmark's frame: 100 objects, rows 10 pixels apart, the same eight rules; the identity
// indexes and queue reads of the frame step live on the stack.
TEST_F(BalgNoAllocation, theBenchmarksHundredObjects) {
    ASSERT_EQ(0, createEngine());
    std::vector<HostRule> rules = balgtest::eightRules();
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));
    std::vector<TrackedObject> objs;
    for (int i = 0; i < 100; ++i) objs.emplace_back(100 + i, 1 + (i % 2));
    std::vector<TrackedObject*> ptrs;
    for (TrackedObject& o : objs) ptrs.push_back(&o);
    long failures = 0, alerts = 0;
    for (int f = 0; f < 200; ++f) {
        balgtest::backAndForth(objs, f, 10);
        failures += frame(ptrs) != 0;
    }
    g_counting = true;
    for (int f = 200; f < 2200; ++f) {
        balgtest::backAndForth(objs, f, 10);
        failures += frame(ptrs) != 0;
        alerts += output.alert_nr;
    }
    g_counting = false;
    EXPECT_EQ(0, failures);
    EXPECT_GT(alerts, 0);
    EXPECT_EQ(0, g_allocations.load());
}

TEST_F(BalgNoAllocation, theEngineStaysInsideItsBlocks) {
    g_guarding = true;
    const int served = g_guarded_served.load();
    ASSERT_EQ(0, createEngine());
    EXPECT_GT(g_guarded_served.load(), served);  // the engine's block, the module container
    std::vector<HostRule> rules;
    for (uint32_t i = 0; i < 8; ++i)
        rules.push_back(i % 2 ? HostRule::regionRule(i, 0x2 | 0x8 | 0x20)
                              : HostRule::tripwire(i, static_cast<int16_t>(100 + 100 * i),
                                                   static_cast<int16_t>(140 + 100 * i), 0x5));
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));
    // the store full: as many objects as the scene file allows, each with the longest trajectory
    std::vector<TrackedObject> objs;
    for (int i = 0; i < 128; ++i) objs.emplace_back(1 + i, 1 + (i % 3 == 0));
    std::vector<TrackedObject*> ptrs;
    for (TrackedObject& o : objs) ptrs.push_back(&o);
    for (int f = 0; f < 300; ++f) {
        for (int i = 0; i < 128; ++i) {
            const int x = (f * 7 + i * 13) % (balgtest::kWidth - 60);
            const int y = (i * 8) % (balgtest::kHeight - 60);
            objs[i].at(static_cast<int16_t>(x), static_cast<int16_t>(y),
                       static_cast<int16_t>(x + 50), static_cast<int16_t>(y + 50));
        }
        ASSERT_EQ(0, frame(ptrs));
        ASSERT_LE(output.alert_nr, 128);
    }
    uint8_t flush[128] = {0};
    EXPECT_EQ(0, ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_CMD_FLUSH, flush));
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));
    ASSERT_EQ(0, frame(ptrs));
    EXPECT_EQ(0, ZVIVS_ALG_TBA_Release(handle));
    handle = nullptr;
    g_guarding = false;
}
