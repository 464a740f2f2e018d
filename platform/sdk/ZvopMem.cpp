// Platform memory blocks on plain aligned memory; the live count lets tests see leaks.
#include <atomic>
#include <cstdlib>

#include "platform/sdk/zvop_mem.h"
#include "platform/sdk/zvop_scene.h"

namespace {
std::atomic<int> g_live{0};
}

extern "C" {

int ZVOP_MEM_blockAlloc(uint32_t size, uint32_t align, uint32_t flags, uint64_t* phyAddr,
                        void** virAddr) {
    (void)flags;
    if (size == 0 || phyAddr == nullptr || virAddr == nullptr) return -1;
    if (align < 16) align = 16;
    if ((align & (align - 1)) != 0) return -1;
    void* p = nullptr;
    if (posix_memalign(&p, align, size) != 0) return -1;
    *virAddr = p;
    *phyAddr = reinterpret_cast<uint64_t>(p);
    g_live++;
    return 0;
}

int ZVOP_MEM_blockFree(uint64_t phyAddr, void* virAddr) {
    if (virAddr == nullptr || phyAddr != reinterpret_cast<uint64_t>(virAddr)) return -1;
    std::free(virAddr);
    g_live--;
    return 0;
}

int ZVOP_SCENE_liveMemBlocks(void) {
    return g_live.load();
}

}  // extern "C"
