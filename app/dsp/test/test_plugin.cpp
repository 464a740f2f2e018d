// A VDS plug-in written for the tests: the five entry points the binding resolves, with a
// reference-counted initialisation, and a detector of bright boxes on a dark background.
#include <cstdint>
#include <cstring>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int g_initCount = 0;
char g_cfgPath[1024];
struct Handle {
    uint32_t magic;
};
Handle g_handle{0x504c5547u};
}  // namespace

EXPORT int ZVIVS_VDS_SetCfgFile(const char* path) {
    if (path == nullptr) {
        g_cfgPath[0] = '\0';
        return 0;
    }
    size_t n = std::strlen(path);
    if (n == 0 || n >= sizeof g_cfgPath) return -2;
    std::memcpy(g_cfgPath, path, n + 1);
    return 0;
}

EXPORT int ZVIVS_VDS_Init(void) {
    ++g_initCount;
    return 0;
}

EXPORT int ZVIVS_VDS_UnInit(void) {
    if (g_initCount > 0) --g_initCount;
    return 0;
}

EXPORT int ZVIVS_VDS_GetCap(void* caps) {
    if (caps == nullptr || g_initCount == 0) return -2;
    auto* c = static_cast<uint8_t*>(caps);
    uint32_t size = 1024, sched = 1, maxChn = 4;
    std::memcpy(c, &size, 4);
    std::memcpy(c + 4, &sched, 4);
    std::memcpy(c + 16, &maxChn, 4);
    return 0;
}

EXPORT int ZVIVS_VDS_CreateHandle(void** handle, void* caps) {
    if (handle == nullptr || caps == nullptr || g_initCount == 0) return -2;
    *handle = &g_handle;
    return 0;
}

// The tests' detector: the bounding box of the pixels brighter than the threshold.
EXPORT int DSP_TEST_detect(const uint8_t* luma, int width, int height, int stride, int threshold, int32_t box[4]) {
    int l = width, t = height, r = -1, b = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (luma[y * stride + x] > threshold) {
                if (x < l) l = x;
                if (x > r) r = x;
                if (y < t) t = y;
                if (y > b) b = y;
            }
    if (r < 0) return 0;
    box[0] = l, box[1] = t, box[2] = r + 1, box[3] = b + 1;
    return 1;
}

EXPORT int DSP_TEST_initCount(void) { return g_initCount; }
EXPORT const char* DSP_TEST_cfgPath(void) { return g_cfgPath; }
