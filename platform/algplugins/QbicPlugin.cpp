// Stand-in of the feature-comparison entries of the work-suit comparison and face plug-ins
// ("ZVIVS_QBIC_*"): a comparison handle whose slots set the compare parameters (520), name a
// feature database (528) and load features into a database (536); Destroy at 112 takes the
// handle's interface part. KVQBIC_calls reports what the host did, for tests.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/algplugins/AlgPluginKit.h"

#define KV_QBIC_EXPORT extern "C" __attribute__((visibility("default")))

namespace kv::algkit {
namespace {

struct Call {
    uint32_t what;  // 1 compare params, 2 set database, 3 execute, 4 create, 5 destroy
    uint32_t a, b, count, firstId, firstLen;
};
std::mutex g_lock;
std::vector<Call> g_calls;
std::string g_env;
int g_inits = 0;

void record(const Call& c) {
    std::lock_guard<std::mutex> l(g_lock);
    if (g_calls.size() < 100000) g_calls.push_back(c);
}

struct QbicHandle {
    uint8_t table[928];
};

int32_t sDestroy(void* ci) {
    auto* h = reinterpret_cast<QbicHandle*>(static_cast<uint8_t*>(ci) - 8);
    record({5, 0, 0, 0, 0, 0});
    delete h;
    return 0;
}
int32_t sSetCompareParams(void*, const uint32_t* rec) {
    record({1, rec != nullptr ? rec[0] : 0, 0, 0, 0, 0});
    return 0;
}
int32_t sSetFeaturedb(void*, void* db, int32_t value) {
    if (db == nullptr) return -1;
    record({2, static_cast<uint32_t>(value), 0, 0, 0, 0});
    return 0;
}
int32_t sExecute(void*, int32_t op, int32_t dbId, const uint8_t* entries, int32_t count) {
    uint32_t id = 0, len = 0;
    if (entries != nullptr && count > 0) {
        std::memcpy(&id, entries, 4);
        uint16_t l16 = 0;
        std::memcpy(&l16, entries + 4, 2);
        len = l16;
    }
    record({3, static_cast<uint32_t>(op), static_cast<uint32_t>(dbId), static_cast<uint32_t>(count),
            id, len});
    return 0;
}

int32_t create(void** out) {
    if (out == nullptr) return -1;
    auto* h = new QbicHandle{};
    auto put = [&](size_t off, auto fn) {
        void* p = reinterpret_cast<void*>(fn);
        std::memcpy(h->table + off, &p, sizeof p);
    };
    put(112, sDestroy);
    put(520, sSetCompareParams);
    put(528, sSetFeaturedb);
    put(536, sExecute);
    *out = h;
    record({4, 0, 0, 0, 0, 0});
    return 0;
}

class NoAnalysis : public KitPlugin {
public:
    void analyse(KitHandle&, const KitFrame&, KitResult&) override {}
};

}  // namespace

std::unique_ptr<KitPlugin> kitCreatePlugin(KitHandle&, const cJSON*) {
    return std::make_unique<NoAnalysis>();
}

}  // namespace kv::algkit

using namespace kv::algkit;

KV_QBIC_EXPORT int32_t ZVIVS_QBIC_Init(void) {
    std::lock_guard<std::mutex> l(g_lock);
    const char* e = std::getenv("IVS_CFG_FILE");
    g_env = e != nullptr ? e : "";
    ++g_inits;
    return 0;
}
KV_QBIC_EXPORT int32_t ZVIVS_QBIC_GetCap(uint8_t* caps) {
    if (caps == nullptr) return -1;
    const uint32_t w[4] = {3180, 1000, 4096, 1};
    std::memcpy(caps + 668, w, sizeof w);
    return 0;
}
KV_QBIC_EXPORT int32_t ZVIVS_QBIC_CreateHandleWithCfg(void** h, void*, int32_t, int32_t,
                                                      const char*) {
    return create(h);
}
KV_QBIC_EXPORT int32_t ZVIVS_QBIC_CreateHandle(void** h, void*, int32_t, int32_t) {
    return create(h);
}
KV_QBIC_EXPORT int32_t ZVIVS_QBIC_Deinit(void) {
    std::lock_guard<std::mutex> l(g_lock);
    --g_inits;
    return 0;
}
// Copies up to max calls as {what, a, b, count, firstId, firstLen} and clears them; the total.
KV_QBIC_EXPORT int KVQBIC_calls(uint32_t (*out)[6], int max) {
    std::lock_guard<std::mutex> l(g_lock);
    const int n = static_cast<int>(g_calls.size());
    for (int i = 0; i < n && i < max; ++i) {
        const Call& c = g_calls[static_cast<size_t>(i)];
        const uint32_t v[6] = {c.what, c.a, c.b, c.count, c.firstId, c.firstLen};
        std::memcpy(out[i], v, sizeof v);
    }
    g_calls.clear();
    return n;
}
// The value of IVS_CFG_FILE at the last Init.
KV_QBIC_EXPORT int KVQBIC_env(char* out, int cap) {
    std::lock_guard<std::mutex> l(g_lock);
    std::snprintf(out, static_cast<size_t>(cap), "%s", g_env.c_str());
    return g_inits;
}
