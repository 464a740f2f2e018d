// Stand-in of the traffic-facility plug-in "libzvivs_sdk_tfom_debug.so": the multi-data slots
// (zvivs_tfom.h) on the kit's handle. Each frame's data list is analysed on the plug-in's own
// worker; the result reports what the configuration scripts for the live frame's sequence:
//   "script": [{"seq": 10, "alarms": [{"rule": 1, "repeat": 1, "objNr": -1, "nullRule": false,
//               "objects": [{"id": 5, "type": 4, "rect": [l, t, r, b], "state": 2}]}],
//               "objects": [...], "many": 0, "objNr": -1}]   ("from"/"to" for a range)
// "hold": {"max": 20, "seed": 7} keeps each frame 0..max further released results after its own.
// Every frame goes back exactly once through the host's release-multi callback, at the latest
// when the handle is destroyed. KVTFOM_stats / KVTFOM_frames report to tests.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/algplugins/AlgPluginKit.h"
#include "platform/algplugins/zvivs_tfom.h"

#define KV_TFOM_EXPORT extern "C" __attribute__((visibility("default")))

namespace kv::algkit {
namespace {

struct FrameInfo {
    uint32_t seq, kind, rules, baseW, baseH, baseStride;
    uint64_t baseHash;
};

// Guards the g_ variables below, which all handles in the process share. Where both locks are
// needed, a plug-in's m_m is taken first and this one second; the reverse order could deadlock.
std::mutex g_statLock;
uint64_t g_stats[5];  // accepted, released, doubles, most held, results
std::vector<FrameInfo> g_frames;
// The first rule of the last list seen per kind (18, 19): its rule, region and parameter records.
constexpr size_t kRuleRecBytes = 224, kRegionRecBytes = 160, kParamRecBytes = 512;
constexpr size_t kRuleSnapBytes = kRuleRecBytes + kRegionRecBytes + kParamRecBytes;
uint8_t g_rule[2][kRuleSnapBytes];
bool g_ruleSeen[2];

// Records are plain bytes addressed by offset, so memcpy moves the values in native byte order
// without alignment or aliasing demands.
void wr32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}
uint32_t rd32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void wrPtr(uint8_t* p, const void* v) {
    std::memcpy(p, &v, sizeof v);
}
const uint8_t* rdPtr(const uint8_t* p) {
    const uint8_t* v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// One result and all the memory it points to: item points to data, and data to alarms, objs and
// blobs. Because these addresses lie inside the object, it is passed around by unique_ptr and not
// moved itself. The host's frame in head is only referenced.
struct Out {
    alignas(8) uint8_t item[16] = {};
    alignas(8) uint8_t data[ZVIVS_TFOM_RES_BYTES] = {};
    std::vector<uint8_t> alarms, objs;
    // A deque, because appending leaves the existing buffers where they are, so pointers already
    // written into records stay valid.
    std::deque<std::vector<uint8_t>> blobs;
    void* head = nullptr;
    uint8_t* blob(size_t n) {
        blobs.emplace_back(n, 0);
        return blobs.back().data();
    }
};

// An accepted frame moves from m_jobs through the worker to m_ready, with getMulti to m_out, with
// releaseMulti to m_held or straight to giveBack. It stays in m_inside all the way, including the
// times when the worker has it and no queue does. m_m guards these containers but is let go during
// analysis and around host callbacks.
class TfomPlugin : public KitPlugin {
public:
    TfomPlugin(KitHandle& h, const cJSON* config)
        : m_h(h), m_script(cJSON_Duplicate(cJSON_GetObjectItemCaseSensitive(config, "script"), 1)) {
        const cJSON* hold = cJSON_GetObjectItemCaseSensitive(config, "hold");
        m_holdMax = static_cast<int>(std::max<int64_t>(0, kitInt(hold, "max", 0)));
        // The lowest bit is forced on because the generator in next() would stay at zero forever
        // from a zero state. An even seed thus gives the same sequence as the next odd one: 6 and
        // 7 both start from 7.
        m_rand = static_cast<uint32_t>(kitInt(hold, "seed", 1)) | 1u;
        // Started last, since the worker may run at once and uses the members set above.
        m_thread = std::thread([this] { worker(); });
    }
    ~TfomPlugin() override {
        {
            std::lock_guard<std::mutex> l(m_m);
            m_quit = true;
        }
        m_cv.notify_all();
        // After the join no frame is in the worker's hands, so the four containers together hold
        // what is still to be returned.
        m_thread.join();
        std::vector<void*> rest(m_jobs.begin(), m_jobs.end());
        for (auto& o : m_ready) rest.push_back(o->head);
        for (auto& [k, o] : m_out) rest.push_back(o->head);
        for (auto& hd : m_held) rest.push_back(hd.first);
        // The results are freed before the callbacks run; the frame pointers in rest refer to host
        // memory and outlive them.
        m_jobs.clear(), m_ready.clear(), m_out.clear(), m_held.clear();
        for (void* hd : rest) giveBack(hd);
        cJSON_Delete(m_script);
    }
    void analyse(KitHandle&, const KitFrame&, KitResult&) override {}

    int processMulti(int32_t count, void** heads) {
        if (count != 1 || heads == nullptr || heads[0] == nullptr) return -2;
        // A configured failure ends the call before anything is queued, so a refused frame is not
        // passed to the release callback.
        if (int f = m_h.failOf("ProcessMultiData")) return f;
        {
            std::lock_guard<std::mutex> l(m_m);
            m_jobs.push_back(heads[0]);
            m_inside.insert(heads[0]);
            std::lock_guard<std::mutex> s(g_statLock);
            g_stats[0]++;
            g_stats[3] = std::max<uint64_t>(g_stats[3], m_inside.size());
        }
        m_cv.notify_all();
        return 0;
    }
    // On entry *count is the room in items, on return the number written. With room 4 and two
    // results ready, two are written and *count becomes 2.
    int getMulti(int32_t* count, void** items) {
        if (count == nullptr || items == nullptr) return -2;
        if (int f = m_h.failOf("GetMultiResults")) return f;
        std::lock_guard<std::mutex> l(m_m);
        int32_t n = 0;
        while (n < *count && !m_ready.empty()) {
            std::unique_ptr<Out> o = std::move(m_ready.front());
            m_ready.pop_front();
            items[n++] = o->item;
            // std::move is only a cast here, so the key is still read from o before the assignment
            // takes it over. From now on m_out keeps the result alive until the host releases this
            // item address.
            m_out[o->item] = std::move(o);
        }
        *count = n;
        std::lock_guard<std::mutex> s(g_statLock);
        g_stats[4] += static_cast<uint64_t>(n);
        return 0;
    }
    int releaseMulti(int32_t count, void** items) {
        if (count < 0 || (count > 0 && items == nullptr)) return -2;
        std::vector<void*> back;
        {
            std::lock_guard<std::mutex> l(m_m);
            for (int32_t i = 0; i < count; ++i) {
                auto it = m_out.find(items[i]);
                // Unknown items, or items released before, are skipped without an error.
                if (it == m_out.end()) continue;
                void* hd = it->second->head;
                // This frees the item and all records behind it, so the frame pointer had to be
                // read first.
                m_out.erase(it);
                // Counts down per released result, not per call. A frame kept with 2 is at 1 after
                // the next release and goes back at the second, even if both come in one call.
                for (auto& h : m_held) --h.second;
                // With "max" 20 the remainder by 21 gives 0 to 20. A frame that draws 0 is picked
                // up by the sweep below in this same call.
                const int keep = m_holdMax > 0 ? static_cast<int>(next() % (m_holdMax + 1)) : 0;
                m_held.emplace_back(hd, keep);
            }
            for (auto it = m_held.begin(); it != m_held.end();) {
                if (it->second <= 0) {
                    back.push_back(it->first);
                    it = m_held.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // Done after the lock is dropped, as giveBack takes m_m itself and the mutex is not
        // recursive.
        for (void* hd : back) giveBack(hd);
        return 0;
    }
    int regRelease(const zvivs_cb_info_t* cb) {
        if (cb == nullptr) return -2;
        std::lock_guard<std::mutex> l(m_m);
        m_release = *cb;
        return 0;
    }

private:
    uint32_t next() {
        m_rand ^= m_rand << 13, m_rand ^= m_rand >> 17, m_rand ^= m_rand << 5;
        return m_rand;
    }
    // The caller must not hold m_m and must already have taken the frame out of its queue. The
    // callback runs with no lock held, so it may call back into the plug-in.
    void giveBack(void* head) {
        zvivs_cb_info_t cb;
        {
            std::lock_guard<std::mutex> l(m_m);
            cb = m_release;
            // A head that is no longer inside was returned before: it is counted as a double and
            // not passed to the host again.
            const bool inside = m_inside.erase(head) > 0;
            std::lock_guard<std::mutex> s(g_statLock);
            if (!inside) {
                g_stats[2]++;
                return;
            }
            // Counted even if no callback is registered.
            g_stats[1]++;
        }
        void* list[1] = {head};
        if (cb.fn != nullptr) reinterpret_cast<ZVIVS_TFOM_ReleaseCb>(cb.fn)(cb.user, list, 1);
    }
    // The first matching entry wins. An entry with a non-negative "seq" ignores its range, and one
    // with neither "seq" nor "to" matches nothing, because the fallback range 1 to 0 is empty.
    const cJSON* scriptFor(uint32_t seq) const {
        const cJSON* e = nullptr;
        cJSON_ArrayForEach(e, m_script) {
            const int64_t s = kitInt(e, "seq", -1);
            if (s == static_cast<int64_t>(seq)) return e;
            if (s < 0 && seq >= kitInt(e, "from", 1) && seq <= kitInt(e, "to", 0)) return e;
        }
        return nullptr;
    }
    // Expects a zeroed record, since only id, rectangle, type and state are written. The rectangle
    // is four 16-bit values, hence the 8 bytes.
    static void object(uint8_t* o, const cJSON* j, uint32_t id) {
        int16_t r[4] = {100, 100, 200, 200};
        kitRect(cJSON_GetObjectItemCaseSensitive(j, "rect"), r);
        wr32(o + 4, static_cast<uint32_t>(kitInt(j, "id", id)));
        std::memcpy(o + 8, r, 8);
        wr32(o + 16, static_cast<uint32_t>(kitInt(j, "type", 4)));
        wr32(o + 20, static_cast<uint32_t>(kitInt(j, "state", 2)));
    }
    // Runs on the worker without m_m, so the host can queue and fetch meanwhile. It reads the
    // frame's memory in place, which must stay valid until the frame is given back.
    std::unique_ptr<Out> analyseOne(void* head) {
        auto out = std::make_unique<Out>();
        out->head = head;
        const auto* hd = static_cast<const uint8_t*>(head);
        const uint8_t* elems = rdPtr(hd + ZVIVS_TFOM_HEAD_FIRST);
        const uint32_t n = std::min<uint32_t>(rd32(hd + ZVIVS_TFOM_HEAD_COUNT), 3);
        // Fields whose element is missing from the list stay 0, so a frame without a live element
        // is looked up as sequence 0.
        FrameInfo fi{};
        for (uint32_t i = 0; elems != nullptr && i < n; ++i) {
            const uint8_t* e = elems + i * ZVIVS_TFOM_ELEM_BYTES;
            const uint8_t* rec = rdPtr(e + ZVIVS_TFOM_ELEM_REC);
            const uint32_t type = rd32(e + ZVIVS_TFOM_ELEM_TYPE);
            if (rec == nullptr) continue;
            if (type == ZVIVS_TFOM_DATA_ALG) {
                const uint8_t* kind = rdPtr(rec + ZVIVS_TFOM_ALG_KIND);
                const uint8_t* list = rdPtr(rec + ZVIVS_TFOM_ALG_RULES);
                fi.kind = kind != nullptr ? rd32(kind + 8) : 0;
                fi.rules = list != nullptr ? rd32(list + ZVIVS_TFOM_LIST_COUNT) : 0;
                const uint8_t* rule =
                    list != nullptr ? rdPtr(list + ZVIVS_TFOM_LIST_RULES) : nullptr;
                if (rule != nullptr && fi.rules > 0 && (fi.kind == 18 || fi.kind == 19)) {
                    std::lock_guard<std::mutex> s(g_statLock);
                    uint8_t* snap = g_rule[fi.kind - 18];
                    std::memcpy(snap, rule, kRuleRecBytes);
                    const uint8_t* region = rdPtr(rule + 16);
                    const uint8_t* param = rdPtr(rule + 32);
                    // Cleared first, so that a rule without a region or parameter record does not
                    // show those of an earlier rule.
                    std::memset(snap + kRuleRecBytes, 0, kRegionRecBytes + kParamRecBytes);
                    if (region != nullptr)
                        std::memcpy(snap + kRuleRecBytes, region, kRegionRecBytes);
                    if (param != nullptr)
                        std::memcpy(snap + kRuleRecBytes + kRegionRecBytes, param, kParamRecBytes);
                    g_ruleSeen[fi.kind - 18] = true;
                }
            } else if (type == ZVIVS_TFOM_DATA_LIVE) {
                fi.seq = rd32(rec + 412);
            } else if (type == ZVIVS_TFOM_DATA_BASE) {
                fi.baseW = rd32(rec), fi.baseH = rd32(rec + 4), fi.baseStride = rd32(rec + 8);
                const uint8_t* y = rdPtr(rec + 128);
                // The hash takes in only the visible width of each row. With width 1920 and stride
                // 2048, row 1 starts at byte 2048 and the 128 padding bytes before it do not
                // count. A null luma pointer leaves this start value, while a frame without a base
                // element reports 0.
                uint64_t hsh = 1469598103934665603ull;
                for (uint32_t r = 0; y != nullptr && r < fi.baseH; ++r)
                    for (uint32_t c = 0; c < fi.baseW; ++c)
                        hsh = (hsh ^ y[static_cast<size_t>(r) * fi.baseStride + c]) *
                              1099511628211ull;
                fi.baseHash = hsh;
            }
        }
        {
            std::lock_guard<std::mutex> s(g_statLock);
            if (g_frames.size() < 100000) g_frames.push_back(fi);
        }
        wrPtr(out->item + ZVIVS_TFOM_ITEM_DATA, out->data);
        wrPtr(out->data + ZVIVS_TFOM_RES_FRAME, head);
        const cJSON* sc = scriptFor(fi.seq);
        // An unscripted frame still yields a result with zero counts, so it takes the same way
        // back to the host.
        if (sc == nullptr) return out;
        // objects of the frame
        std::vector<const cJSON*> objs;
        const cJSON* o = nullptr;
        cJSON_ArrayForEach(o, cJSON_GetObjectItemCaseSensitive(sc, "objects")) objs.push_back(o);
        const int64_t many = kitInt(sc, "many", 0);
        // "many" adds filler objects after the scripted ones. Two scripted and "many" 3 give 5
        // records, the fillers with ids 1002 to 1004.
        const size_t total = objs.size() + static_cast<size_t>(std::max<int64_t>(0, many));
        // Sized once in full; growing it later would invalidate the pointer stored in the result
        // below.
        out->objs.assign(total * ZVIVS_TFOM_OBJ_BYTES, 0);
        for (size_t i = 0; i < total; ++i)
            object(out->objs.data() + i * ZVIVS_TFOM_OBJ_BYTES, i < objs.size() ? objs[i] : nullptr,
                   static_cast<uint32_t>(1000 + i));
        // The announced count can differ from the records present: "objNr" -1 is written as
        // 0xFFFFFFFF.
        wr32(out->data + ZVIVS_TFOM_RES_OBJ_NR,
             static_cast<uint32_t>(kitInt(sc, "objNr", static_cast<int64_t>(total))));
        wrPtr(out->data + ZVIVS_TFOM_RES_OBJS, total > 0 ? out->objs.data() : nullptr);
        // alarms
        std::vector<const cJSON*> al;
        const cJSON* a = nullptr;
        cJSON_ArrayForEach(a, cJSON_GetObjectItemCaseSensitive(sc, "alarms")) {
            // A "repeat" of 0 or less still reports the alarm once; 3 gives three records, each
            // with its own rule and objects.
            for (int64_t r = std::max<int64_t>(1, kitInt(a, "repeat", 1)); r > 0; --r)
                al.push_back(a);
        }
        out->alarms.assign(al.size() * ZVIVS_TFOM_ALARM_BYTES, 0);
        for (size_t i = 0; i < al.size(); ++i) {
            uint8_t* rec = out->alarms.data() + i * ZVIVS_TFOM_ALARM_BYTES;
            // With "nullRule" the rule pointer keeps the zero from the assign above.
            if (!cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(al[i], "nullRule"))) {
                uint8_t* rule = out->blob(ZVIVS_TFOM_RULE_BYTES);
                wr32(rule, ZVIVS_TFOM_RULE_BYTES);
                wr32(rule + 4, static_cast<uint32_t>(kitInt(al[i], "rule", 1)));
                wrPtr(rec + ZVIVS_TFOM_ALARM_RULE, rule);
            }
            uint32_t k = 0;
            const cJSON* ob = nullptr;
            cJSON_ArrayForEach(ob, cJSON_GetObjectItemCaseSensitive(al[i], "objects")) {
                if (k >= ZVIVS_TFOM_ALARM_OBJ_MAX) break;
                uint8_t* obj = out->blob(ZVIVS_TFOM_OBJ_BYTES);
                object(obj, ob, 1);
                wrPtr(rec + ZVIVS_TFOM_ALARM_OBJS + 8 * k++, obj);
            }
            wr32(rec + ZVIVS_TFOM_ALARM_OBJ_NR, static_cast<uint32_t>(kitInt(al[i], "objNr", k)));
        }
        // "alarmNr" in the script entry overrides the announced number of alarms in the same way
        // as "objNr" does for objects.
        wr32(out->data + ZVIVS_TFOM_RES_ALARM_NR,
             static_cast<uint32_t>(kitInt(sc, "alarmNr", static_cast<int64_t>(al.size()))));
        wrPtr(out->data + ZVIVS_TFOM_RES_ALARMS, al.empty() ? nullptr : out->alarms.data());
        return out;
    }
    void worker() {
        std::unique_lock<std::mutex> l(m_m);
        while (!m_quit) {
            if (m_jobs.empty()) {
                // while idle, held frames go back one at a time so a host never starves
                if (m_cv.wait_for(l, std::chrono::milliseconds(20)) == std::cv_status::timeout &&
                    m_jobs.empty() && !m_held.empty()) {
                    // Reached only after a full 20 ms without a wake-up. Popping under the lock
                    // keeps releaseMulti from returning the same frame.
                    void* hd = m_held.front().first;
                    m_held.pop_front();
                    l.unlock();
                    giveBack(hd);
                    l.lock();
                }
                continue;
            }
            void* head = m_jobs.front();
            m_jobs.pop_front();
            l.unlock();
            std::unique_ptr<Out> out = analyseOne(head);
            l.lock();
            m_ready.push_back(std::move(out));
            zvivs_cb_info_t done = m_h.done;
            l.unlock();
            // Called after the result is queued and with the lock dropped, so the host can fetch
            // it from inside the callback.
            if (done.fn != nullptr) reinterpret_cast<zvivs_process_done_fn>(done.fn)(done.user);
            l.lock();
        }
    }

    KitHandle& m_h;
    cJSON* m_script;
    int m_holdMax = 0;
    uint32_t m_rand = 1;
    std::mutex m_m;
    std::condition_variable m_cv;
    std::deque<void*> m_jobs;
    std::deque<std::unique_ptr<Out>> m_ready;
    // Results the host has fetched and not yet released, by item address.
    std::map<void*, std::unique_ptr<Out>> m_out;
    // Released frames not yet given back, each with the number of further releases to wait for.
    std::deque<std::pair<void*, int>> m_held;
    std::set<void*> m_inside;
    zvivs_cb_info_t m_release{};
    bool m_quit = false;
    std::thread m_thread;
};

// The cast is unchecked; it holds because kitCreatePlugin below creates no other plug-in type.
TfomPlugin* pluginOf(void* h) {
    auto* kh = static_cast<KitHandle*>(static_cast<ivs_handle_t*>(h)->obj);
    return static_cast<TfomPlugin*>(kh->plugin());
}

int32_t sProcessMulti(void* h, int32_t count, void** heads, void*) {
    return pluginOf(h)->processMulti(count, heads);
}
int32_t sReleaseMulti(void* h, int32_t count, void** items) {
    return pluginOf(h)->releaseMulti(count, items);
}
int32_t sGetMulti(void* h, int32_t* count, void** items, void*) {
    return pluginOf(h)->getMulti(count, items);
}
int32_t sRegRelease(void* h, const zvivs_cb_info_t* cb) {
    return pluginOf(h)->regRelease(cb);
}

bool omitted(const cJSON* config, const char* name) {
    const cJSON* e = nullptr;
    cJSON_ArrayForEach(e, cJSON_GetObjectItemCaseSensitive(config, "omitSlots")) {
        if (cJSON_IsString(e) && std::strcmp(e->valuestring, name) == 0) return true;
    }
    return false;
}

template <typename F>
void setSlot(ivs_handle_t& t, size_t off, F fn) {
    // The slot is addressed by byte offset, so the pointer's bytes are copied in rather than
    // assigned to a typed member.
    void* p = reinterpret_cast<void*>(fn);
    std::memcpy(reinterpret_cast<uint8_t*>(&t) + off, &p, sizeof p);
}

}  // namespace

std::unique_ptr<KitPlugin> kitCreatePlugin(KitHandle& handle, const cJSON* config) {
    const struct {
        const char* name;
        size_t off;
        void* fn;
    } kSlots[] = {
        {"ProcessMultiData", ZVIVS_TFOM_SLOT_PROCESS_MULTI, reinterpret_cast<void*>(sProcessMulti)},
        {"ReleaseMultiResults", ZVIVS_TFOM_SLOT_RELEASE_MULTI,
         reinterpret_cast<void*>(sReleaseMulti)},
        {"GetMultiResults", ZVIVS_TFOM_SLOT_GET_MULTI, reinterpret_cast<void*>(sGetMulti)},
        {"RegReleaseMultiCallBack", ZVIVS_TFOM_SLOT_REG_RELEASE,
         reinterpret_cast<void*>(sRegRelease)},
    };
    // A slot named in "omitSlots" keeps whatever the table held before, so a host can be tried
    // against a plug-in without it.
    for (const auto& s : kSlots)
        if (!omitted(config, s.name)) setSlot(handle.table, s.off, s.fn);
    return std::make_unique<TfomPlugin>(handle, config);
}

}  // namespace kv::algkit

using namespace kv::algkit;

// {accepted, released, doubles, most held at once, results}.
KV_TFOM_EXPORT int KVTFOM_stats(uint64_t out[5]) {
    if (out == nullptr) return -1;
    std::lock_guard<std::mutex> l(g_statLock);
    std::memcpy(out, g_stats, sizeof g_stats);
    return 0;
}

// What the plug-in saw per analysed frame: {seq, kind, rule count, base w, h, stride} and the
// hash of the base picture's luma; returns the number written (at most max).
KV_TFOM_EXPORT int KVTFOM_frames(uint32_t* rec6, uint64_t* hashes, int max) {
    std::lock_guard<std::mutex> l(g_statLock);
    int n = 0;
    for (const FrameInfo& f : g_frames) {
        if (n >= max) break;
        const uint32_t v[6] = {f.seq, f.kind, f.rules, f.baseW, f.baseH, f.baseStride};
        if (rec6 != nullptr) std::memcpy(rec6 + 6 * n, v, sizeof v);
        if (hashes != nullptr) hashes[n] = f.baseHash;
        ++n;
    }
    return n;
}

// The first rule of the last list of kind 18 or 19 as it reached the plug-in: its 224-byte rule
// record, 160-byte region record and 512-byte parameter record in a row; -1 when none was seen.
KV_TFOM_EXPORT int KVTFOM_rule(uint32_t kind, uint8_t* out, uint32_t size) {
    // The kind is checked before it is used as an index, and size must be at least 224 + 160 + 512
    // = 896 bytes.
    if ((kind != 18 && kind != 19) || out == nullptr || size < kRuleSnapBytes) return -1;
    std::lock_guard<std::mutex> l(g_statLock);
    if (!g_ruleSeen[kind - 18]) return -1;
    std::memcpy(out, g_rule[kind - 18], kRuleSnapBytes);
    return 0;
}

// Clears only the shared records, not the frames a live plug-in holds. A frame accepted before the
// reset and returned after it counts as released but not as accepted.
KV_TFOM_EXPORT void KVTFOM_reset(void) {
    std::lock_guard<std::mutex> l(g_statLock);
    std::memset(g_stats, 0, sizeof g_stats);
    g_frames.clear();
    std::memset(g_rule, 0, sizeof g_rule);
    std::memset(g_ruleSeen, 0, sizeof g_ruleSeen);
}
