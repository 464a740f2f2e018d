// Pictures over test-owned memory, generated scenes and the algorithm log capture of the
// picture library's tests.
#ifndef KV_PLUGIN_IMGPROC_TEST_UTIL_H
#define KV_PLUGIN_IMGPROC_TEST_UTIL_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "plugins/common/data/test/LogCapture.h"
#include "plugins/common/imgproc/zvivs_imgpreproc.h"

namespace kvimgtest {

// A picture laid out without gaps in memory the test owns.
struct OwnedPic {
    OwnedPic(int w, int h, uint32_t cs, uint8_t fill = 0) {
        const int64_t size = Image_CalSize(cs, w, h);
        mem.assign(static_cast<size_t>(size > 0 ? size : 16) + 64, fill);
        Image_Setup(&pic, w, h, cs, mem.data(), 0);
    }
    uint8_t* plane(int i) const {
        void* const a[3] = {pic.buffer_addr1.addr1, pic.buffer_addr1.addr2, pic.buffer_addr1.addr3};
        return static_cast<uint8_t*>(a[i]);
    }
    std::vector<uint8_t> mem;
    zvivs_pic_t pic{};
};

// A picture laid out by Image_Setup in exactly its Image_CalSize bytes, followed by guard bytes,
// so that a write past the picture, or any write at all, shows.
struct GuardedPic {
    static constexpr size_t kGuard = 16;
    GuardedPic(int w, int h, uint32_t cs)
        : size(static_cast<size_t>(Image_CalSize(cs, w, h))), mem(size + kGuard, 0x5A) {
        std::memset(mem.data() + size, 0xC3, kGuard);
        Image_Setup(&pic, w, h, cs, mem.data(), 0);
        before = mem;
    }
    bool guardIntact() const {
        for (size_t i = size; i < mem.size(); ++i)
            if (mem[i] != 0xC3) return false;
        return true;
    }
    bool untouched() const { return mem == before; }
    size_t size;
    std::vector<uint8_t> mem, before;
    zvivs_pic_t pic{};
};

// Smooth generated content with some detail, deterministic.
inline uint8_t sceneValue(int x, int y, int c, int w, int h) {
    const double fx = static_cast<double>(x) / w, fy = static_cast<double>(y) / h;
    double v = 40 + 120 * fx + 60 * std::sin(fy * 7 + c) + 25 * std::cos((fx + fy) * 23 + 2 * c);
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline void fillScene(uint8_t* p, int w, int h, int stride, int channels, int seed = 0) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                p[static_cast<size_t>(y) * stride + x * channels + c] =
                    sceneValue(x + seed, y, c, w, h);
}

inline void fillRandom(std::vector<uint8_t>& v, unsigned seed) {
    std::mt19937 rng(seed);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
}

}  // namespace kvimgtest

#endif
