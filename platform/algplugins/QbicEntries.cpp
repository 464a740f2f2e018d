// Stand-in of the feature-comparison entries of the work-suit comparison and face plug-ins
// ("ZVIVS_QBIC_*"): a comparison handle whose slots set the compare parameters (520), name a
// feature database (528) and load features into a database (536: 32-byte entries {id, length at
// 4, feature at 8}; operation 0 adds, 1 replaces, 2 removes, 2 without entries empties the
// database); Destroy at 112 takes the handle's interface part. The handle keeps the features it
// was given (QbicStore.h). KVQBIC_calls reports what the host did, for tests.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <map>
#include <set>

#include "platform/algplugins/AlgPluginKit.h"
#include "platform/algplugins/QbicStore.h"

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
int32_t g_createWords[2] = {-1, -1};  // the two numbers of the last CreateHandleWithCfg
std::string g_createCfg;              // and its configuration path
// The create record of the last CreateHandle: its words at 0, 4, 8, 12, 672, 676 and 680.
uint32_t g_createRecord[7] = {};

void record(const Call& c) {
    std::lock_guard<std::mutex> l(g_lock);
    if (g_calls.size() < 100000) g_calls.push_back(c);
}

struct QbicHandle {
    uint8_t table[928];
    std::map<uint32_t, std::map<uint32_t, std::vector<uint8_t>>> dbs;  // database -> id -> feature
};
std::set<const void*> g_handles;  // the live handles (under g_lock)

int32_t sDestroy(void* ci) {
    auto* h = reinterpret_cast<QbicHandle*>(static_cast<uint8_t*>(ci) - 8);
    record({5, 0, 0, 0, 0, 0});
    {
        std::lock_guard<std::mutex> l(g_lock);
        g_handles.erase(h);
    }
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
// The feature entries are the host's: read field by field, a null feature or a negative count
// taking nothing.
int32_t sExecute(void* self, int32_t op, int32_t dbId, const uint8_t* entries, int32_t count) {
    uint32_t firstId = 0, firstLen = 0;
    auto* h = static_cast<QbicHandle*>(self);
    {
        std::lock_guard<std::mutex> l(g_lock);
        auto& db = h->dbs[static_cast<uint32_t>(dbId)];
        if (op == 2 && (entries == nullptr || count <= 0)) db.clear();
        for (int32_t i = 0; entries != nullptr && i < count; ++i) {
            const uint8_t* e = entries + 32 * i;
            uint32_t id = 0;
            uint16_t len = 0;
            const uint8_t* feature = nullptr;
            std::memcpy(&id, e, 4), std::memcpy(&len, e + 4, 2),
                std::memcpy(&feature, e + 8, sizeof feature);
            if (i == 0) firstId = id, firstLen = len;
            if (op == 2)
                db.erase(id);
            else if (feature != nullptr)
                db[id].assign(feature, feature + len);
        }
    }
    record({3, static_cast<uint32_t>(op), static_cast<uint32_t>(dbId), static_cast<uint32_t>(count),
            firstId, firstLen});
    return 0;
}

double meanOf(const uint8_t* p, size_t n) {
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += p[i];
    return n == 0 ? 0 : static_cast<double>(sum) / static_cast<double>(n);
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
    std::lock_guard<std::mutex> l(g_lock);
    g_handles.insert(h);
    return 0;
}

}  // namespace

QbicMatch qbicBestMatch(const void* handle, const std::vector<uint32_t>& dbs,
                        const uint8_t* feature, size_t length) {
    QbicMatch best;
    if (feature == nullptr || length == 0) return best;
    const double mean = meanOf(feature, length);
    std::lock_guard<std::mutex> l(g_lock);
    if (g_handles.count(handle) == 0) return best;
    const auto* h = static_cast<const QbicHandle*>(handle);
    for (uint32_t db : dbs) {
        auto it = h->dbs.find(db);
        if (it == h->dbs.end()) continue;
        for (const auto& [id, f] : it->second) {
            double d = mean - meanOf(f.data(), f.size());
            double likeness = 1.0 - (d < 0 ? -d : d) / 64.0;
            if (likeness < 0) likeness = 0;
            if (likeness > best.likeness) best = {likeness, db, id};
        }
    }
    return best;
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
KV_QBIC_EXPORT int32_t ZVIVS_QBIC_CreateHandleWithCfg(void** h, void*, int32_t a, int32_t b,
                                                      const char* cfg) {
    {
        std::lock_guard<std::mutex> l(g_lock);
        g_createWords[0] = a, g_createWords[1] = b;
        g_createCfg = cfg != nullptr ? cfg : "(null)";
    }
    return create(h);
}
KV_QBIC_EXPORT int32_t ZVIVS_QBIC_CreateHandle(void** h, void* rec, int32_t, int32_t) {
    if (rec != nullptr) {
        std::lock_guard<std::mutex> l(g_lock);
        const size_t at[7] = {0, 4, 8, 12, 672, 676, 680};
        for (size_t i = 0; i < 7; ++i)
            std::memcpy(&g_createRecord[i], static_cast<const uint8_t*>(rec) + at[i], 4);
    }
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
// The words of the last CreateHandle's record (see g_createRecord).
KV_QBIC_EXPORT void KVQBIC_createRecord(uint32_t* out) {
    std::lock_guard<std::mutex> l(g_lock);
    std::memcpy(out, g_createRecord, sizeof g_createRecord);
}
// The two numbers and the configuration path of the last CreateHandleWithCfg (-1, -1 and "" before
// any).
KV_QBIC_EXPORT void KVQBIC_createArgs(int32_t* a, int32_t* b, char* cfg, int cap) {
    std::lock_guard<std::mutex> l(g_lock);
    *a = g_createWords[0], *b = g_createWords[1];
    std::snprintf(cfg, static_cast<size_t>(cap), "%s", g_createCfg.c_str());
}
