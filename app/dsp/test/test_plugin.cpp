// A VDS plug-in written for the tests: the five entry points the binding resolves, with a
// reference-counted initialisation, and a detector of bright boxes on a dark background.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int g_initCount = 0;
int g_failCreate = 0;  // 1: CreateHandle refuses
char g_cfgPath[1024];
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

EXPORT int DSP_TEST_createVdsHandle(void** handle, void* caps);

// A handle with the interface table; the bare marker handle remains for callers that only bind.
EXPORT int ZVIVS_VDS_CreateHandle(void** handle, void* caps) {
    if (handle == nullptr || caps == nullptr || g_initCount == 0) return -2;
    if (g_failCreate) return -5;
    return DSP_TEST_createVdsHandle(handle, caps);
}

EXPORT void DSP_TEST_setFailCreate(int fail) {
    g_failCreate = fail;
}

// The tests' detector: the bounding box of the pixels brighter than the threshold.
EXPORT int DSP_TEST_detect(const uint8_t* luma, int width, int height, int stride, int threshold,
                           int32_t box[4]) {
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

EXPORT int DSP_TEST_initCount(void) {
    return g_initCount;
}
EXPORT const char* DSP_TEST_cfgPath(void) {
    return g_cfgPath;
}

// ---- the handle -------------------------------------------------------------------------------
#include <cstdlib>
#include <deque>
#include <mutex>
#include <vector>

#include "app/dsp/zvivs_handle.h"

namespace {

struct PluginState {
    std::mutex m;
    int handles = 0;
    int hold = 0;  // 1: images are kept until DSP_TEST_releaseHeld
    std::vector<uint32_t> cmds;
    std::vector<uint32_t> cmdWords;  // the word at byte 8 of each command
    std::vector<uint32_t> cmdSizes;  // the byte size each command gives itself
    uint8_t region[24] = {};         // head of the last region record (command 0x2002)
    std::string console;
    int enable = -1;
    int releasedResults = 0;  // results the host gave back
    int failProcess = 0;      // what ProcessImageMulti answers when not 0
};
PluginState g_state;

struct PHandle {
    void* table[ZVIVS_HANDLE_SIZE / sizeof(void*)];
    ZVIVS_CB_PAIR done{}, release{}, signal{}, select{};
    uint8_t caps[1024];
    std::mutex m;
    std::deque<ZVIVS_RESULT_S*> pending;
    std::vector<ZVIVS_IMAGE_S*> held;
};

PHandle* fromCi(void* ci) {
    return reinterpret_cast<PHandle*>(static_cast<uint8_t*>(ci) - 8);
}
PHandle* fromH(void* h) {
    return static_cast<PHandle*>(h);
}

uint32_t schedOf(PHandle* p) {
    uint32_t v;
    std::memcpy(&v, p->caps + ZVIVS_CAPS_SCHEDULE_MODE, 4);
    return v;
}

void releaseImages(PHandle* p, std::vector<ZVIVS_IMAGE_S*> imgs) {
    if (imgs.empty() || p->release.fn == nullptr) return;
    reinterpret_cast<ZVIVS_ReleaseImageCb>(p->release.fn)(p->release.ctx, imgs.data(),
                                                          static_cast<int>(imgs.size()));
}

int hSetEnable(void* ci, int en) {
    (void)ci;
    std::lock_guard<std::mutex> l(g_state.m);
    g_state.enable = en;
    return 0;
}
int hConsole(void*, const char* text) {
    std::lock_guard<std::mutex> l(g_state.m);
    g_state.console = text;
    return 0;
}
int hUpdate(void*, void* cmd) {
    uint32_t code, word;
    std::memcpy(&code, static_cast<uint8_t*>(cmd) + 4, 4);
    std::memcpy(&word, static_cast<uint8_t*>(cmd) + 8, 4);
    uint32_t size;
    std::memcpy(&size, cmd, 4);
    std::lock_guard<std::mutex> l(g_state.m);
    g_state.cmds.push_back(code);
    g_state.cmdWords.push_back(word);
    g_state.cmdSizes.push_back(size);
    if (code == 0x2002) {
        void* region;
        std::memcpy(&region, static_cast<uint8_t*>(cmd) + 8, sizeof region);
        if (region != nullptr) std::memcpy(g_state.region, region, sizeof g_state.region);
    }
    return 0;
}
int hDestroy(void* ci) {
    PHandle* p = fromCi(ci);
    for (auto* r : p->pending) delete r;
    delete p;
    std::lock_guard<std::mutex> l(g_state.m);
    g_state.handles--;
    return 0;
}
int hProcess(void* h, int count, ZVIVS_IMAGE_S** images, ZVIVS_RESULT_S* result) {
    PHandle* p = fromH(h);
    {
        std::lock_guard<std::mutex> l(g_state.m);
        if (g_state.failProcess != 0) return g_state.failProcess;
    }
    if (schedOf(p) != 2) {
        if (result != nullptr) result->image = images[0];
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        auto* r = new ZVIVS_RESULT_S();
        r->image = images[i];
        std::lock_guard<std::mutex> l(p->m);
        p->pending.push_back(r);
    }
    if (p->done.fn != nullptr) reinterpret_cast<ZVIVS_ProcessDoneCb>(p->done.fn)(p->done.ctx);
    return 0;
}
int hRegDone(void* h, const ZVIVS_CB_PAIR* cb) {
    return cb ? (fromH(h)->done = *cb, 0) : -2;
}
int hRegRelease(void* h, const ZVIVS_CB_PAIR* cb) {
    return cb ? (fromH(h)->release = *cb, 0) : -2;
}
int hRegSignal(void* h, const ZVIVS_CB_PAIR* cb) {
    return cb ? (fromH(h)->signal = *cb, 0) : -2;
}
int hRegSp(void* h, const void* rec) {
    if (rec == nullptr) return -2;
    std::memcpy(&fromH(h)->select, rec, sizeof(ZVIVS_CB_PAIR));
    return 0;
}
int hGetResults(void* h, int* count, ZVIVS_RESULT_S** results, int* endFlag) {
    PHandle* p = fromH(h);
    std::lock_guard<std::mutex> l(p->m);
    if (p->pending.empty()) {
        *count = 0;
        return -107;
    }
    results[0] = p->pending.front();
    p->pending.pop_front();
    *count = 1;
    *endFlag = p->pending.empty() ? 1 : 0;
    return 0;
}
int hReleaseResults(void* h, int count, ZVIVS_RESULT_S** results) {
    PHandle* p = fromH(h);
    std::vector<ZVIVS_IMAGE_S*> imgs;
    for (int i = 0; i < count; ++i) {
        if (results[i]->image != nullptr) imgs.push_back(results[i]->image);
        delete results[i];
    }
    int hold;
    {
        std::lock_guard<std::mutex> l(g_state.m);
        hold = g_state.hold;
        g_state.releasedResults += count;
    }
    if (hold) {
        std::lock_guard<std::mutex> l(p->m);
        p->held.insert(p->held.end(), imgs.begin(), imgs.end());
        return 0;
    }
    releaseImages(p, imgs);
    return 0;
}

PHandle* g_last = nullptr;

}  // namespace

EXPORT int DSP_TEST_createVdsHandle(void** handle, void* caps) {
    auto* p = new PHandle();
    std::memset(p->table, 0, sizeof p->table);
    std::memcpy(p->caps, caps, sizeof p->caps);
    auto set = [&](size_t off, void* fn) {
        std::memcpy(reinterpret_cast<uint8_t*>(p->table) + off, &fn, sizeof fn);
    };
    set(ZVIVS_SLOT_SET_ENABLE, reinterpret_cast<void*>(hSetEnable));
    set(ZVIVS_SLOT_SET_PARAM_CONSOLE, reinterpret_cast<void*>(hConsole));
    set(ZVIVS_SLOT_UPDATE_ALG_INFO, reinterpret_cast<void*>(hUpdate));
    set(ZVIVS_SLOT_DESTROY, reinterpret_cast<void*>(hDestroy));
    set(ZVIVS_SLOT_PROCESS_IMAGE_MULTI, reinterpret_cast<void*>(hProcess));
    set(ZVIVS_SLOT_REG_PROCESS_DONE, reinterpret_cast<void*>(hRegDone));
    set(ZVIVS_SLOT_REG_RELEASE_IMAGE, reinterpret_cast<void*>(hRegRelease));
    set(ZVIVS_SLOT_REG_INPUT_SIGNAL, reinterpret_cast<void*>(hRegSignal));
    set(ZVIVS_SLOT_RELEASE_RESULTS, reinterpret_cast<void*>(hReleaseResults));
    set(ZVIVS_SLOT_GET_RESULTS_V2, reinterpret_cast<void*>(hGetResults));
    set(ZVIVS_SLOT_REG_INPUT_SP, reinterpret_cast<void*>(hRegSp));
    *handle = p;
    g_last = p;
    std::lock_guard<std::mutex> l(g_state.m);
    g_state.handles++;
    return 0;
}

EXPORT int DSP_TEST_handleCount(void) {
    std::lock_guard<std::mutex> l(g_state.m);
    return g_state.handles;
}
EXPORT void DSP_TEST_setHold(int hold) {
    std::lock_guard<std::mutex> l(g_state.m);
    g_state.hold = hold;
}
EXPORT int DSP_TEST_commands(uint32_t* codes, uint32_t* words, int max) {
    std::lock_guard<std::mutex> l(g_state.m);
    int n = 0;
    for (; n < max && n < static_cast<int>(g_state.cmds.size()); ++n)
        codes[n] = g_state.cmds[n], words[n] = g_state.cmdWords[n];
    return n;
}
EXPORT int DSP_TEST_commandSizes(uint32_t* sizes, int max) {
    std::lock_guard<std::mutex> l(g_state.m);
    int n = 0;
    for (; n < max && n < static_cast<int>(g_state.cmdSizes.size()); ++n)
        sizes[n] = g_state.cmdSizes[n];
    return n;
}
EXPORT void DSP_TEST_region(uint8_t* out) {
    std::lock_guard<std::mutex> l(g_state.m);
    std::memcpy(out, g_state.region, sizeof g_state.region);
}
// Asks the last handle's host to judge a picture of the channel named in the record.
EXPORT int DSP_TEST_selectPicture(uint32_t chn, void* arg, int* flag) {
    if (g_last == nullptr || g_last->select.fn == nullptr) return -100;
    uint8_t rec[128] = {};
    std::memcpy(rec + 64, &chn, 4);
    return reinterpret_cast<ZVIVS_SelectPicCb>(g_last->select.fn)(g_last->select.ctx, rec, arg,
                                                                  flag);
}
EXPORT void DSP_TEST_console(char* out, int cap) {
    std::lock_guard<std::mutex> l(g_state.m);
    std::snprintf(out, cap, "%s", g_state.console.c_str());
}
EXPORT int DSP_TEST_enableState(void) {
    std::lock_guard<std::mutex> l(g_state.m);
    return g_state.enable;
}
// Hands the last handle's host a result for an image of the given camera id that the host never
// submitted (its host-private pointer is null), as a confused library would.
EXPORT int DSP_TEST_pushForeignResult(uint32_t cameraId) {
    static ZVIVS_IMAGE_S foreign;
    if (g_last == nullptr || g_last->done.fn == nullptr) return -100;
    std::memset(&foreign, 0, sizeof foreign);
    foreign.cameraId = cameraId;
    auto* r = new ZVIVS_RESULT_S();
    r->image = &foreign;
    {
        std::lock_guard<std::mutex> l(g_last->m);
        g_last->pending.push_back(r);
    }
    return reinterpret_cast<ZVIVS_ProcessDoneCb>(g_last->done.fn)(g_last->done.ctx);
}
EXPORT int DSP_TEST_releasedResults(void) {
    std::lock_guard<std::mutex> l(g_state.m);
    return g_state.releasedResults;
}
// Gives the last handle's held images back to its host.
EXPORT void DSP_TEST_releaseHeld(void) {
    if (g_last == nullptr) return;
    std::vector<ZVIVS_IMAGE_S*> imgs;
    {
        std::lock_guard<std::mutex> l(g_last->m);
        imgs.swap(g_last->held);
    }
    releaseImages(g_last, imgs);
}
EXPORT void DSP_TEST_setFailProcess(int status) {
    std::lock_guard<std::mutex> l(g_state.m);
    g_state.failProcess = status;
}
