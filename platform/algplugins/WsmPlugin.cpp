// Stand-in of the work-suit monitoring plug-in. It keeps the rule records the host sends (they
// live in the host) and reports alarms on them from a frame's script entry:
// {"seq": n, "objects": [{"id": 5, "type": 1, "class": 5, "rect": [..]}],
//  "alarms": [{"rule": 3, "object": 5, "hat": {"value": 2, "color": 7}, "clothes": {"codes": [3],
//  "colors": 1, "color": 9}}]}
// A wear rule's alarm lists the rule's function record and its sub-rule records. With "boxes" it
// reports what the picture shows: every bright box is a worker (type 1) of the given class, and a
// worker seen in "after" analysed images raises one alarm of the rule, with the given hat and
// clothes attributes:
//   "boxes": {"rule": 1, "after": 10, "class": 5, "hat": {"value": 2}}
// When that rule is linked to work-suit databases (function 65618), the worker's suit
// (workSuitFeature of his box) is compared with the features of the rule's databases in the
// comparison handle the host handed on (0x2012, made by this library's comparison entries,
// QbicStore.h): a worker whose likest feature reaches its database's similarity (0x200e) wears a
// registered suit and raises nothing; any other raises the alarm. A rule that names no database
// alarms as any other.
// The alarm's function record is its own copy, whose legal flag (attr_type_legal) says the
// alarmed worker's suit is not legal.
// A handle made for single pictures (synchronous) is the library's work-suit feature extraction
// (WorkSuitFeatures.h): the camera's extraction of the work-suit library reads the monitoring
// scene's plug-in entry.
// KVWSM_rules and KVWSM_algInfo report what the host sent, for tests.
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/algplugins/AlgPluginKit.h"
#include "platform/algplugins/QbicStore.h"
#include "platform/algplugins/WorkSuitFeatures.h"

#define KV_WSM_EXPORT extern "C" __attribute__((visibility("default")))

namespace kv::algkit {
namespace {

std::mutex g_lock;
std::vector<uint32_t> g_rules;                 // the last rule set, flattened (see KVWSM_rules)
std::vector<std::vector<uint32_t>> g_algInfo;  // {code, word 16, word 8 or the word it points to}
std::vector<zvivs_rule_cfg_t*> g_live;         // the host's rule records
const void* g_compare = nullptr;               // the comparison handle of 0x2012
std::map<uint32_t, double> g_similarity;       // database -> similarity (0..1) of 0x200e
uint32_t g_sizeFilter[6] = {};                 // the first six words of the last 0x2001 block

constexpr uint32_t kLinkedDb = 65618;  // the function of a rule linked to work-suit databases
constexpr size_t kFeatureLen = 3180;

uint32_t at(const void* p, size_t off) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + off, 4);
    return v;
}
const uint8_t* ptrAt(const void* p, size_t off) {
    const uint8_t* v;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + off, sizeof v);
    return v;
}

class WsmPlugin : public KitPlugin {
public:
    explicit WsmPlugin(const cJSON* config)
        : m_boxes(cJSON_Duplicate(cJSON_GetObjectItemCaseSensitive(config, "boxes"), 1)) {}
    ~WsmPlugin() override { cJSON_Delete(m_boxes); }

    int updateRuleInfo(KitHandle&, int32_t count, zvivs_rule_cfg_t* rules) override {
        std::lock_guard<std::mutex> l(g_lock);
        g_rules.assign(1, static_cast<uint32_t>(count));
        g_live.clear();
        for (int32_t i = 0; i < count; ++i) {
            zvivs_rule_cfg_t* r = &rules[i];
            g_live.push_back(r);
            const uint8_t* fn = static_cast<const uint8_t*>(r->function_info_ptr[0]);
            std::vector<uint32_t> w(16, 0);
            w[0] = r->rule_id, w[1] = fn != nullptr ? at(fn, 4) : 0;
            if (fn != nullptr) {
                switch (w[1]) {
                    case 65618:
                        w[2] = at(fn, 228), w[3] = at(fn, 224), w[4] = at(fn, 180);
                        if (const uint8_t* ids = ptrAt(fn, 232)) w[5] = at(ids, 0);
                        break;
                    case 65612:
                        w[2] = at(fn, 180), w[3] = at(fn, 184), w[4] = at(fn, 176);
                        break;
                    case 65617:
                        w[2] = at(fn, 28), w[3] = at(fn, 32), w[4] = at(fn, 24);
                        break;
                    case 65619: {
                        w[2] = at(fn, 280);
                        const uint8_t* tbl = ptrAt(fn, 272);
                        for (uint32_t k = 0; k < w[2] && k < 4 && tbl != nullptr; ++k) {
                            const uint8_t* sr = ptrAt(tbl, 8 * k);
                            const uint8_t* attr = sr != nullptr ? ptrAt(sr, 32) : nullptr;
                            if (attr == nullptr) continue;
                            const uint8_t* sub = ptrAt(attr, 16);
                            const uint8_t* colors = ptrAt(attr, 32);
                            w[3 + 3 * k] = at(attr, 4);
                            w[4 + 3 * k] = sub != nullptr ? at(sub, 0) : 0xffffffffu;
                            w[5 + 3 * k] =
                                colors != nullptr && at(attr, 28) > 0 ? at(colors, 0) : 0xffffffffu;
                        }
                        break;
                    }
                    default:
                        break;
                }
            }
            g_rules.insert(g_rules.end(), w.begin(), w.end());
        }
        return 0;
    }
    int updateAlgorithmInfo(KitHandle&, zvivs_vds_algorithm_cmd_t& cmd) override {
        std::lock_guard<std::mutex> l(g_lock);
        const uint8_t* p = ptrAt(&cmd, 8);
        uint64_t word8 = 0;
        std::memcpy(&word8, reinterpret_cast<const uint8_t*>(&cmd) + 8, 8);
        // The active databases' first id; the region filter's number of regions.
        const uint32_t first = cmd.head.type == 0x200e && p != nullptr ? at(p, 4)
                               : cmd.head.type == 0x2002 && p != nullptr
                                   ? at(p, 0)
                                   : static_cast<uint32_t>(word8);
        if (g_algInfo.size() < 10000) g_algInfo.push_back({cmd.head.type, at(&cmd, 16), first});
        if (cmd.head.type == 0x2001 && p != nullptr)
            for (size_t i = 0; i < 6; ++i) g_sizeFilter[i] = at(p, 4 * i);
        if (cmd.head.type == 0x2012)
            g_compare = reinterpret_cast<const void*>(static_cast<uintptr_t>(word8));
        if (cmd.head.type == 0x200e) {
            g_similarity.clear();
            for (uint32_t i = 0; p != nullptr && i < at(&cmd, 16) && i < 5; ++i) {
                float sim = 0;
                std::memcpy(&sim, p + 128 * i + 8, 4);
                g_similarity[at(p + 128 * i, 4)] = sim;
            }
        }
        return 0;
    }
    void analyse(KitHandle&, const KitFrame& frame, KitResult& out) override {
        if (m_boxes != nullptr) sceneBoxes(frame, out);
        const cJSON* s = frame.script;
        if (s == nullptr) return;
        // a script may list more objects than the workflow takes, to show its limit
        out.reserveObjects(256);
        const cJSON* e = nullptr;
        cJSON_ArrayForEach(e, cJSON_GetObjectItemCaseSensitive(s, "objects")) {
            int16_t r[4] = {100, 100, 200, 300};
            kitRect(cJSON_GetObjectItemCaseSensitive(e, "rect"), r);
            worker(out, static_cast<uint32_t>(kitInt(e, "id", 1)),
                   static_cast<uint32_t>(kitInt(e, "type", 1)), r,
                   static_cast<uint32_t>(kitInt(e, "class", 5)));
        }
        cJSON_ArrayForEach(e, cJSON_GetObjectItemCaseSensitive(s, "alarms")) {
            const uint32_t oid = static_cast<uint32_t>(kitInt(e, "object", 0));
            zvivs_pub_obj_info_t* target = nullptr;
            for (zvivs_pub_obj_info_t& o : out.objects())
                if (o.id == oid) target = &o;
            raise(out, static_cast<uint32_t>(kitInt(e, "rule", 0)), target,
                  cJSON_GetObjectItemCaseSensitive(e, "hat"),
                  cJSON_GetObjectItemCaseSensitive(e, "clothes"));
        }
    }

private:
    static zvivs_pub_obj_info_t* worker(KitResult& out, uint32_t id, uint32_t type,
                                        const int16_t r[4], uint32_t cls) {
        zvivs_pub_obj_info_t* o = out.addObject(id, type, r, 2);
        if (o != nullptr) std::memcpy(reinterpret_cast<uint8_t*>(o) + 28, &cls, 4);
        return o;
    }

    void sceneBoxes(const KitFrame& frame, KitResult& out) {
        const uint32_t after = static_cast<uint32_t>(kitInt(m_boxes, "after", 10));
        for (const KitBox& b : frame.boxes) {
            if (b.state == 3) {
                m_seen.erase(b.id);
                continue;
            }
            zvivs_pub_obj_info_t* o =
                worker(out, b.id, 1, b.rect, static_cast<uint32_t>(kitInt(m_boxes, "class", 5)));
            if (o == nullptr) break;
            // Once the worker was seen long enough, as soon as the host's rules are there (the
            // first pictures may come before them).
            uint32_t& seen = m_seen[b.id];
            if (seen < after) ++seen;
            if (seen != after) continue;
            const int suit = wearsRegisteredSuit(frame, b);
            if (suit == 1) seen = after + 1;
            if (suit < 0 && raise(out, static_cast<uint32_t>(kitInt(m_boxes, "rule", 1)), o,
                                  cJSON_GetObjectItemCaseSensitive(m_boxes, "hat"),
                                  cJSON_GetObjectItemCaseSensitive(m_boxes, "clothes")))
                seen = after + 1;
        }
    }

    // For the rule linked to work-suit databases: 1 when the worker's suit is one of its
    // databases', 0 while that cannot be told yet (the databases came without the comparison
    // handle), -1 otherwise and for a rule without databases (which alarms on the worker as he is).
    int wearsRegisteredSuit(const KitFrame& frame, const KitBox& b) {
        const uint32_t ruleId = static_cast<uint32_t>(kitInt(m_boxes, "rule", 1));
        std::vector<uint32_t> dbs;
        const void* handle = nullptr;
        std::map<uint32_t, double> similarity;
        {
            std::lock_guard<std::mutex> l(g_lock);
            const uint8_t* fn = nullptr;
            for (zvivs_rule_cfg_t* r : g_live)
                if (r->rule_id == ruleId) fn = static_cast<const uint8_t*>(r->function_info_ptr[0]);
            if (fn == nullptr || at(fn, 4) != kLinkedDb) return -1;
            const uint8_t* ids = ptrAt(fn, 232);
            for (uint32_t i = 0; ids != nullptr && i < at(fn, 228) && i < 5; ++i)
                dbs.push_back(at(ids, 4 * i));
            handle = g_compare, similarity = g_similarity;
        }
        if (dbs.empty()) return -1;  // linked to no database (yet): as any other rule
        if (handle == nullptr) return 0;
        if (frame.image == nullptr) return -1;
        const std::vector<uint8_t> suit = workSuitFeature(*frame.image, b.rect, kFeatureLen);
        const QbicMatch m = qbicBestMatch(handle, dbs, suit.data(), suit.size());
        if (m.likeness < 0) return -1;  // nothing registered: no registered suit on him
        auto it = similarity.find(m.db);
        const double need = it != similarity.end() ? it->second : 0.67;
        return m.likeness >= need ? 1 : -1;
    }

    // One alarm of a rule the host sent, on an object of this result when there is one; false
    // when the host has no such rule (yet).
    static bool raise(KitResult& out, uint32_t ruleId, zvivs_pub_obj_info_t* target,
                      const cJSON* hat, const cJSON* clothes) {
        std::lock_guard<std::mutex> l(g_lock);
        zvivs_rule_cfg_t* rule = nullptr;
        for (zvivs_rule_cfg_t* r : g_live)
            if (r->rule_id == ruleId) rule = r;
        if (rule == nullptr) return false;
        zvivs_alert_info_t* a = out.addAlert();
        a->alarm = 1;
        a->rule = rule;
        a->function_info_ptr[0] = rule->function_info_ptr[0];
        a->function_nr = 1;
        const uint8_t* fn = static_cast<const uint8_t*>(rule->function_info_ptr[0]);
        // An alarm carries its own copy of the function record, with the verdict on the alarmed
        // worker: for a rule linked to work-suit databases, his suit is of no legal type.
        if (fn != nullptr && at(fn, 4) == kLinkedDb && at(fn, 0) >= 180 && at(fn, 0) <= 512) {
            auto* copy = static_cast<uint8_t*>(out.addBlob(at(fn, 0)));
            std::memcpy(copy, fn, at(fn, 0));
            const uint32_t notLegal = 0;
            std::memcpy(copy + 176, &notLegal, 4);
            a->function_info_ptr[0] = copy;
        }
        if (fn != nullptr && at(fn, 4) == 65619) {
            const uint8_t* tbl = ptrAt(fn, 272);
            for (uint32_t k = 0;
                 k < at(fn, 280) && a->function_nr < ZVIVS_RULE_FUNC_MAX && tbl != nullptr; ++k)
                a->function_info_ptr[a->function_nr++] = const_cast<uint8_t*>(ptrAt(tbl, 8 * k));
        }
        if (target == nullptr) return true;
        zvivs_pub_obj_info_t& o = *target;
        a->obj_nr = 1;
        a->obj_info[0] = &o;
        if (hat != nullptr) {
            auto* at55 = static_cast<uint8_t*>(out.addAttr(&o, 55, 128));
            const uint32_t v = static_cast<uint32_t>(kitInt(hat, "value", 0)),
                           c = static_cast<uint32_t>(kitInt(hat, "color", 0));
            const uint32_t has = cJSON_GetObjectItemCaseSensitive(hat, "color") != nullptr;
            std::memcpy(at55 + 8, &v, 4), std::memcpy(at55 + 24, &has, 4),
                std::memcpy(at55 + 28, &c, 4);
        }
        if (clothes != nullptr) {
            auto* at60 = static_cast<uint8_t*>(out.addAttr(&o, 60, 384));
            uint32_t n = 0;
            const cJSON* code = nullptr;
            cJSON_ArrayForEach(code, cJSON_GetObjectItemCaseSensitive(clothes, "codes")) {
                const uint32_t v = static_cast<uint32_t>(static_cast<int64_t>(code->valuedouble));
                std::memcpy(at60 + 168 + 4 * n++, &v, 4);
            }
            const uint32_t colors = static_cast<uint32_t>(kitInt(clothes, "colors", 0)),
                           c = static_cast<uint32_t>(kitInt(clothes, "color", 0));
            std::memcpy(at60 + 164, &n, 4), std::memcpy(at60 + 320, &colors, 4),
                std::memcpy(at60 + 324, &c, 4);
        }
        return true;
    }

    cJSON* m_boxes;
    std::map<uint32_t, uint32_t> m_seen;  // worker id -> analysed images it was in
};

}  // namespace

std::unique_ptr<KitPlugin> kitCreatePlugin(KitHandle& handle, const cJSON* config) {
    if (handle.caps.schedule_mode == ZVIVS_SCHEDULE_SYNC)
        return makeWorkSuitExtraction(handle, config);
    return std::make_unique<WsmPlugin>(config);
}

}  // namespace kv::algkit

using namespace kv::algkit;

// {count, then 16 words per rule: rule id, function type, fields}; the number of words.
KV_WSM_EXPORT int KVWSM_rules(uint32_t* out, int cap) {
    std::lock_guard<std::mutex> l(g_lock);
    const int n = static_cast<int>(g_rules.size());
    for (int i = 0; i < n && i < cap; ++i) out[i] = g_rules[static_cast<size_t>(i)];
    return n;
}
// The first six words of the last size-filter block, then cleared.
KV_WSM_EXPORT void KVWSM_sizeFilter(uint32_t* out) {
    std::lock_guard<std::mutex> l(g_lock);
    std::memcpy(out, g_sizeFilter, sizeof g_sizeFilter);
    std::memset(g_sizeFilter, 0, sizeof g_sizeFilter);
}
// {code, word 16, first word} of each algorithm-information record since the last call.
KV_WSM_EXPORT int KVWSM_algInfo(uint32_t (*out)[3], int max) {
    std::lock_guard<std::mutex> l(g_lock);
    return kitDrainRecords(g_algInfo, out, max);
}
