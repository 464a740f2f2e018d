#include "plugins/common/data/src/DataMem.h"

#include <atomic>
#include <cstdlib>

namespace kvdata {

namespace {
std::atomic<long> g_live{0};
char g_globalToken;
} // namespace

void* globalMemHandle()
{
    return &g_globalToken;
}

void* allocCpu(void*, size_t size)
{
    if (size == 0) return nullptr;
    // Views are handed to vector kernels: 64-byte alignment, rounded size as aligned_alloc wants.
    size_t rounded = (size + 63u) & ~static_cast<size_t>(63u);
    void* p = std::aligned_alloc(64, rounded);
    if (p) g_live.fetch_add(1, std::memory_order_relaxed);
    return p;
}

int freeCpu(void*, void* ptr)
{
    if (!ptr) return -1;
    std::free(ptr);
    g_live.fetch_sub(1, std::memory_order_relaxed);
    return 0;
}

long liveBlocks()
{
    return g_live.load(std::memory_order_relaxed);
}

} // namespace kvdata

#include <string>

namespace kvdata {

namespace {
struct NamedHandle {
    std::string name;
};
} // namespace

void* createMemHandle(const char* name)
{
    return new NamedHandle{name ? name : ""};
}

int deleteMemHandle(void* handle)
{
    if (!handle || handle == &g_globalToken) return -1;
    delete static_cast<NamedHandle*>(handle);
    return 0;
}

const char* memHandleName(const void* handle)
{
    if (!handle) return nullptr;
    if (handle == &g_globalToken) return "global";
    return static_cast<const NamedHandle*>(handle)->name.c_str();
}

} // namespace kvdata
