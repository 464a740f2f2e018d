// Stand-in for the SoC layer's media memory and NPU bring-up, so the hw_host memory type and
// the platform bring-up can be exercised without the chip.
#include "plugins/common/os/test/fake_soc.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace kvpos {

FakeSoc& FakeSoc::get() {
    static FakeSoc s;
    return s;
}

}  // namespace kvpos

extern "C" {

int ZV_SDK_memAlloc(uint64_t* phys, void** virt, uint32_t size, uint32_t cacheEn,
                    const char* name) {
    auto& s = kvpos::FakeSoc::get();
    if (!phys || !virt || size == 0) return -1;
    void* p = std::malloc(size);
    if (!p) return -1;
    *virt = p;
    *phys = reinterpret_cast<uintptr_t>(p) ^ 0x80000000ull;  // a distinct "physical" number
    std::lock_guard<std::mutex> g(s.mutex);
    s.lastName = name ? name : "";
    s.lastCache = cacheEn;
    s.live.insert(p);
    return 0;
}

int ZV_SDK_memFree(uint64_t phys, void* virt) {
    auto& s = kvpos::FakeSoc::get();
    std::lock_guard<std::mutex> g(s.mutex);
    if (!phys || !virt || !s.live.erase(virt)) return -1;
    std::free(virt);
    return 0;
}

int ZV_SDK_memFlush(uint64_t phys, void* virt, uint32_t size) {
    return (phys && virt && size) ? 0 : -1;
}

int ZV_SDK_Init(int32_t* workSizes) {
    auto& s = kvpos::FakeSoc::get();
    s.initCalls++;
    s.workSize0 = workSizes ? workSizes[0] : -99;
    s.workSize1 = workSizes ? workSizes[1] : -99;
    return s.initResult;
}

int ZV_SDK_DeInit(void) {
    kvpos::FakeSoc::get().deinitCalls++;
    return 0;
}
}
